// The package's timer component and the delayed calls on top of it. A timer ticks either
// from a window timer of its hidden window or from a worker thread that only waits and
// measures; every OnTimer call runs on the user-interface thread that made the timer.
#pragma once

#include "platform/vcl/Classes.h"
#include "platform/win/Windows.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>


// Where the timers take their time from. The system's clock runs window timers on Qt's
// timers of the calling thread and waits on the steady clock; tests install a clock that
// they move by hand, so that no test depends on real time.
class TkxTimerClock {
public:
    virtual ~TkxTimerClock() = default;
    // A repeating WM_TIMER with the identifier to a window of the calling thread every
    // Interval milliseconds; false when no timer can be had. Setting it again restarts it.
    virtual bool SetTimer(win::HWND Wnd, uintptr_t IDEvent, uint32_t Interval) = 0;
    virtual void KillTimer(win::HWND Wnd, uintptr_t IDEvent) = 0;
    // Milliseconds, wrapping at 2^32.
    virtual uint32_t TickCount() = 0;
    // Waits on Cond (Lock held) until Ready() holds (true) or Milliseconds have passed on
    // this clock (false). Called by worker threads.
    virtual bool WaitFor(std::unique_lock<std::mutex>& Lock, std::condition_variable& Cond, uint32_t Milliseconds,
                         const std::function<bool()>& Ready) = 0;
};

// The clock that timers made from now on use.
TkxTimerClock& TimerClock();
// Installs a clock (not owned; null brings back the system's) and returns the previous
// one. Timers keep the clock they were made with.
TkxTimerClock* SetTimerClock(TkxTimerClock* Clock);

class TkxCustomThreadTimer;

// The worker of a threaded timer: it waits on its wake-up event for the interval, hands
// the tick to the user-interface thread and waits until it has run there, and takes the
// time that took off the next wait. Stop only signals; the destructor stops and joins, so
// that no worker outlives its timer.
class TkxTimerThread {
public:
    explicit TkxTimerThread(TkxCustomThreadTimer* Timer);
    ~TkxTimerThread();
    TkxTimerThread(const TkxTimerThread&) = delete;
    TkxTimerThread& operator=(const TkxTimerThread&) = delete;

    // Marks the thread terminated and wakes it; does not wait for it.
    void Stop();

private:
    friend class TkxCustomThreadTimer;
    struct TShared;

    static void Execute(std::shared_ptr<TShared> Shared);
    // The hand-over of one tick has run on the user-interface thread.
    static void TickDone(TShared& Shared);
    uint32_t Serial() const;

    std::shared_ptr<TShared> FShared;
    std::thread FThread;
};

class TkxCustomThreadTimer : public vcl::TComponent {
public:
    explicit TkxCustomThreadTimer(vcl::TComponent* AOwner);
    TkxCustomThreadTimer(vcl::TComponent* AOwner, bool AEnabled, uint32_t AInterval, vcl::TNotifyEvent AOnTimer);
    ~TkxCustomThreadTimer() override;

    bool Enabled() const { return FEnabled; }
    virtual void SetEnabled(bool Value);
    uint32_t Interval() const { return FInterval; }
    void SetInterval(uint32_t Value);
    bool Threaded() const { return FThreaded; }
    void SetThreaded(bool Value);
    // Given to the worker thread when it starts.
    vcl::TThreadPriority ThreadPriority() const { return FThreadPriority; }
    void SetThreadPriority(vcl::TThreadPriority Value) { FThreadPriority = Value; }
    const vcl::TNotifyEvent& OnTimer() const { return FOnTimer; }
    void SetOnTimer(vcl::TNotifyEvent Value);

protected:
    void Loaded() override;
    // Calls OnTimer; an exception goes to the application's exception handler.
    virtual void Timer();

private:
    friend class TkxTimerThread;

    win::LRESULT WndProc(win::HWND Wnd, win::UINT Msg, win::WPARAM WParam, win::LPARAM LParam);
    void UpdateTimer();
    void StopRunning();

    bool FEnabled = false;
    bool FEnabledWhileLoading = false;
    uint32_t FInterval = 1000;
    bool FThreaded = false;
    vcl::TThreadPriority FThreadPriority = vcl::tpNormal;
    vcl::TNotifyEvent FOnTimer;
    TkxTimerClock* FClock;
    win::HWND FWindowHandle = 0;
    bool FWindowTimerSet = false;
    std::unique_ptr<TkxTimerThread> FTimerThread;
    // Cleared by the destructor: a handler may free its timer.
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

// The dial-up manager's timer: the same timer, threaded by default, that ticks only while
// enabled. Its ticks always run on the user-interface thread; ZuzeEvent False (the
// handler on the worker thread) is kept as a setting only.
class TkxTimer : public TkxCustomThreadTimer {
public:
    explicit TkxTimer(vcl::TComponent* AOwner);

    bool ZuzeEvent() const { return FZuzeEvent; }
    void SetZuzeEvent(bool Value) { FZuzeEvent = Value; }

protected:
    void Timer() override;

private:
    bool FZuzeEvent = true;
};

class TkxSelfReleasingTimerContainer;

using TkxTimerMethod = std::function<void()>;
using TkxTimerDoneMethod = std::function<void(TkxSelfReleasingTimerContainer* Container, bool& Done)>;
using TkxTimerInt64Method = std::function<void(int64_t Value)>;

// One delayed call: a window timer that calls its target's method and then frees itself.
// Freeing the container first cancels the call; so does the destruction of a target that
// is a component.
class TkxSelfReleasingTimerContainer : public vcl::TObject {
public:
    TkxSelfReleasingTimerContainer(uint32_t Delay, TkxTimerMethod Method, vcl::TObject* Target);
    TkxSelfReleasingTimerContainer(uint32_t Delay, TkxTimerDoneMethod Method, vcl::TObject* Target);
    TkxSelfReleasingTimerContainer(uint32_t Delay, int64_t Value, TkxTimerInt64Method Method, vcl::TObject* Target);
    ~TkxSelfReleasingTimerContainer() override;

    TkxCustomThreadTimer* Timer() const { return FTimer.get(); }
    vcl::TObject* Target() const { return FTarget; }

private:
    class TTargetWatch;

    void Start(uint32_t Delay);
    void Expired(vcl::TObject* Sender);
    void TargetGone();

    std::unique_ptr<TkxCustomThreadTimer> FTimer;
    TkxTimerMethod FMethod;
    TkxTimerDoneMethod FDoneMethod;
    TkxTimerInt64Method FInt64Method;
    std::string FValue;
    vcl::TObject* FTarget;
    std::unique_ptr<TTargetWatch> FWatch;
    // Cleared by the destructor, so that a call during which the container is freed does
    // not touch it afterwards.
    std::shared_ptr<bool> FAlive;
};

// Each returns the new container, which the caller need not keep.
TkxSelfReleasingTimerContainer* ExecuteTimerDelayed(uint32_t Delay, TkxTimerMethod Method, vcl::TObject* Target);
TkxSelfReleasingTimerContainer* ExecuteTimerDelayed(uint32_t Delay, TkxTimerDoneMethod Method, vcl::TObject* Target);
TkxSelfReleasingTimerContainer* ExecuteTimerDelayed(uint32_t Delay, int64_t Value, TkxTimerInt64Method Method,
                                                    vcl::TObject* Target);
