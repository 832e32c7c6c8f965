/*
 * Runs timer ticks on the user-interface thread, from a Qt timer or from a worker thread, and
 * builds one-time delayed calls on them. Changing a setting leads to UpdateTimer, which stops what
 * runs and starts anew if the timer is active. A worker posts WM_KXTHREADTICK with its serial to
 * the hidden window and waits; WndProc runs the handler through Timer and releases the worker with
 * TickDone. Worker and timer share a TShared block that outlives either of them. Handlers may free
 * the timer or the container they run from, so both keep an FAlive flag that is copied before the
 * call.
 */
#include "controls/kxThreadTimer.h"

#include "platform/vcl/Forms.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/Kernel.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QObject>
#include <QTimerEvent>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

const vcl::TResStringRec SNoTimers("Nicht genügend Timer verfügbar");

// Each timer has a hidden window of its own, so one fixed identifier is enough.
constexpr uintptr_t kTimerID = 1;
// A tick that a worker thread hands to the user-interface thread; WParam is the serial
// of the thread that sent it, so that ticks of a stopped thread are dropped.
constexpr win::UINT WM_KXTHREADTICK = win::WM_USER + 0x0B15;

// ---- The system's clock ----

// The Qt timers of one thread, each turned into WM_TIMER for its window.
class TQtTimerHost : public QObject {
public:
    bool Set(win::HWND Wnd, uintptr_t IDEvent, uint32_t Interval) {
        // Dropping the old entry first makes a second Set restart the timer and keeps at most one
        // entry for a window and identifier.
        Kill(Wnd, IDEvent);
        if (!QCoreApplication::instance() || !QAbstractEventDispatcher::instance())
            return false;
        // startTimer takes an int, so longer intervals are capped: 0xFFFFFFFF becomes 0x7FFFFFFF
        // rather than a negative number.
        const int id = startTimer(int(std::min<uint32_t>(Interval, 0x7FFFFFFF)), Qt::PreciseTimer);
        if (id == 0)
            return false;
        FTimers[id] = {Wnd, IDEvent};
        return true;
    }

    void Kill(win::HWND Wnd, uintptr_t IDEvent) {
        for (auto it = FTimers.begin(); it != FTimers.end(); ++it)
            if (it->second.Wnd == Wnd && it->second.IDEvent == IDEvent) {
                killTimer(it->first);
                FTimers.erase(it);
                return;
            }
    }

protected:
    void timerEvent(QTimerEvent* Event) override {
        auto it = FTimers.find(Event->timerId());
        if (it == FTimers.end())
            return;
        // A copy, because the handler may stop its timer during SendMessageA and so erase the
        // entry that the iterator points to.
        const TTarget target = it->second;
        // Nothing may leave into Qt's loop; the timer's own tick already hands its
        // exceptions on, so this catches only what the window layer itself throws.
        try {
            win::SendMessageA(target.Wnd, win::WM_TIMER, target.IDEvent, 0);
        } catch (const std::exception& E) {
            std::fprintf(stderr, "window timer: %s\n", E.what());
        } catch (...) {
            std::fprintf(stderr, "window timer: unknown exception\n");
        }
    }

private:
    struct TTarget {
        win::HWND Wnd;
        uintptr_t IDEvent;
    };
    // Keyed by Qt's timer id, the only thing timerEvent gets to find the window with.
    std::map<int, TTarget> FTimers;
};

class TSystemTimerClock : public TkxTimerClock {
public:
    bool SetTimer(win::HWND Wnd, uintptr_t IDEvent, uint32_t Interval) override {
        return Host().Set(Wnd, IDEvent, Interval);
    }
    void KillTimer(win::HWND Wnd, uintptr_t IDEvent) override { Host().Kill(Wnd, IDEvent); }
    uint32_t TickCount() override {
        using namespace std::chrono;
        // The cast keeps the low 32 bits, so the count starts again at 0 after 2^32 milliseconds;
        // callers may only use differences.
        return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
    bool WaitFor(std::unique_lock<std::mutex>& Lock, std::condition_variable& Cond, uint32_t Milliseconds,
                 const std::function<bool()>& Ready) override {
        return Cond.wait_for(Lock, std::chrono::milliseconds(Milliseconds), Ready);
    }

private:
    // One host per thread, made on first use and kept to the end: window timers belong
    // to the thread of their window.
    static TQtTimerHost& Host() {
        thread_local TQtTimerHost* host = new TQtTimerHost();
        return *host;
    }
};

TSystemTimerClock systemClock;
// Null stands for systemClock; TimerClock and SetTimerClock both translate it, so callers never
// see a null clock.
std::atomic<TkxTimerClock*> currentClock{nullptr};

// Raised by one for each new worker, so a replaced worker and its successor carry different
// serials.
std::atomic<uint32_t> threadSerials{0};

int NiceOf(vcl::TThreadPriority Priority) {
    static constexpr int nice[] = {19, 10, 5, 0, -5, -10, -20};
    // The index is capped at the last entry: priority 3 gives nice 0, and 9 is read as 6 and gives
    // -20.
    return nice[std::min<size_t>(Priority, std::size(nice) - 1)];
}

// Hands the exception of a tick to the application's handler; without an application it
// is written out rather than lost.
void HandleTickException(vcl::TObject* Sender) {
    // Must be called from inside a catch block, since both current_exception and the bare throw
    // below take the exception being handled.
    if (vcl::Application) {
        vcl::Application->HandleException(Sender, std::current_exception());
        return;
    }
    try {
        throw;
    } catch (const vcl::EAbort&) {
        // the silent exception ends the handler and nothing more
    } catch (const std::exception& E) {
        std::fprintf(stderr, "%s: %s\n", Sender ? Sender->ClassName().c_str() : "timer", E.what());
    } catch (...) {
        std::fprintf(stderr, "%s: unknown exception\n", Sender ? Sender->ClassName().c_str() : "timer");
    }
}

} // namespace

TkxTimerClock& TimerClock() {
    TkxTimerClock* clock = currentClock.load();
    return clock ? *clock : systemClock;
}

TkxTimerClock* SetTimerClock(TkxTimerClock* Clock) {
    TkxTimerClock* previous = currentClock.exchange(Clock);
    return previous ? previous : &systemClock;
}

// ---- TkxTimerThread ----

struct TkxTimerThread::TShared {
    // Guards Signalled, Terminated and Handled. The fields from Interval on are written before the
    // thread starts and only read afterwards, so they need no lock; a new interval therefore needs
    // a new thread.
    std::mutex Mutex;
    // Serves both the wait for the interval and the wait for the tick to finish; each checks its
    // own condition after waking.
    std::condition_variable Cond;
    bool Signalled = false; // the wake-up event (automatic reset)
    bool Terminated = false;
    bool Handled = false; // the tick handed over has run
    uint32_t Interval;
    uint32_t Serial;
    win::HWND Window;
    vcl::TThreadPriority Priority;
    TkxTimerClock* Clock;
};

TkxTimerThread::TkxTimerThread(TkxCustomThreadTimer* Timer) : FShared(std::make_shared<TShared>()) {
    FShared->Interval = Timer->Interval();
    FShared->Serial = ++threadSerials;
    FShared->Window = Timer->FWindowHandle;
    FShared->Priority = Timer->ThreadPriority();
    FShared->Clock = Timer->FClock;
    try {
        // The thread receives its own shared_ptr, so the block stays valid for as long as Execute
        // runs. All fields must be filled before this line.
        FThread = std::thread(&TkxTimerThread::Execute, FShared);
    } catch (const std::system_error& E) {
        vcl::RaiseLastOSError(win::ErrorFromErrno(E.code().value()));
    }
}

// May run inside the very tick the worker is waiting for, when a handler stops or frees its timer.
// Stop ends that wait through Terminated, so the join does not wait for the handler to return.
TkxTimerThread::~TkxTimerThread() {
    Stop();
    if (FThread.joinable())
        FThread.join();
}

void TkxTimerThread::Stop() {
    {
        // The flags change under the lock, so the worker cannot miss them between testing its
        // condition and going to sleep.
        std::lock_guard<std::mutex> lock(FShared->Mutex);
        FShared->Terminated = true;
        FShared->Signalled = true;
    }
    FShared->Cond.notify_all();
}

// Takes the shared block instead of a thread object, because the handler may have destroyed that
// object by now.
void TkxTimerThread::TickDone(TShared& Shared) {
    {
        std::lock_guard<std::mutex> lock(Shared.Mutex);
        Shared.Handled = true;
    }
    Shared.Cond.notify_all();
}

uint32_t TkxTimerThread::Serial() const {
    return FShared->Serial;
}

void TkxTimerThread::Execute(std::shared_ptr<TShared> Shared) {
    // Best effort: raising the priority needs rights the process may not have.
    ::setpriority(PRIO_PROCESS, pid_t(::syscall(SYS_gettid)), NiceOf(Shared->Priority));
    TkxTimerClock& clock = *Shared->Clock;
    uint32_t wait = Shared->Interval;
    std::unique_lock<std::mutex> lock(Shared->Mutex);
    for (;;) {
        const bool woken = clock.WaitFor(lock, Shared->Cond, wait, [&] { return Shared->Signalled; });
        // Signalled is set by Stop alone, so being woken before the time is up means the end of
        // the thread.
        if (woken || Shared->Terminated)
            break;
        const uint32_t t0 = clock.TickCount();
        // Reset before posting: the tick may finish before this thread has the lock again, and a
        // later reset would erase its answer.
        Shared->Handled = false;
        // The lock is released while posting, so that Stop and TickDone can take it on the other
        // thread.
        lock.unlock();
        // Posting does not wait for the receiver, which may be blocked in the join at this moment.
        // If posting fails, no answer will come, so the wait below is skipped and the next
        // interval tries again.
        const bool posted = win::PostMessageA(Shared->Window, WM_KXTHREADTICK, Shared->Serial, 0);
        lock.lock();
        // The tick runs on the user-interface thread; a stop releases the wait.
        if (posted)
            Shared->Cond.wait(lock, [&] { return Shared->Handled || Shared->Terminated; });
        if (Shared->Terminated)
            break;
        // Unsigned subtraction stays right across the wrap: from 0xFFFFFFF0 to 0x10 gives 32.
        const uint32_t elapsed = clock.TickCount() - t0; // modulo 2^32
        // With an interval of 1000, a tick that took 300 leaves a wait of 700. One that took 1500
        // leaves 0, so the next follows at once, but the missed time is not made up by extra
        // ticks.
        wait = elapsed < Shared->Interval ? Shared->Interval - elapsed : 0;
    }
}

// ---- TkxCustomThreadTimer ----

TkxCustomThreadTimer::TkxCustomThreadTimer(vcl::TComponent* AOwner) : vcl::TComponent(AOwner), FClock(&TimerClock()) {
    // The callback holds a bare this pointer, so the window must not outlive the timer; the
    // destructor frees it.
    FWindowHandle = win::AllocateHWnd([this](win::HWND Wnd, win::UINT Msg, win::WPARAM WParam, win::LPARAM LParam) {
        return WndProc(Wnd, Msg, WParam, LParam);
    });
    if (FWindowHandle == 0)
        vcl::RaiseLastOSError();
}

TkxCustomThreadTimer::TkxCustomThreadTimer(vcl::TComponent* AOwner, bool AEnabled, uint32_t AInterval,
                                           vcl::TNotifyEvent AOnTimer)
    : TkxCustomThreadTimer(AOwner) {
    // Enabling comes last, so the first two setters find the timer inactive and it starts just
    // once, with interval and handler in place. If that start throws, the destructor still runs,
    // because the delegated constructor has completed.
    SetInterval(AInterval);
    SetOnTimer(std::move(AOnTimer));
    SetEnabled(AEnabled);
}

TkxCustomThreadTimer::~TkxCustomThreadTimer() {
    *FAlive = false;
    // Sets csDestroying, after which UpdateTimer starts nothing and Timer calls no handler.
    Destroying();
    FEnabled = false;
    // Joins the worker before the window goes, so nothing is posted to a freed handle.
    StopRunning();
    win::DeallocateHWnd(FWindowHandle);
}

void TkxCustomThreadTimer::SetEnabled(bool Value) {
    // During loading the value is only noted, since interval and handler may not have been read
    // yet; Loaded applies it.
    if (ComponentState() & vcl::csLoading) {
        FEnabledWhileLoading = Value;
        return;
    }
    if (Value == FEnabled)
        return;
    FEnabled = Value;
    UpdateTimer();
}

void TkxCustomThreadTimer::SetInterval(uint32_t Value) {
    if (Value == FInterval)
        return;
    // A new value restarts the wait from its beginning; 0 stops the ticks while Enabled stays
    // true.
    FInterval = Value;
    UpdateTimer();
}

void TkxCustomThreadTimer::SetThreaded(bool Value) {
    if (Value == FThreaded)
        return;
    FThreaded = Value;
    UpdateTimer();
}

void TkxCustomThreadTimer::SetOnTimer(vcl::TNotifyEvent Value) {
    // Handlers have no identity to compare: any assignment other than none over none
    // counts as a new one.
    const bool changed = Value || FOnTimer;
    FOnTimer = std::move(Value);
    if (changed)
        UpdateTimer();
}

void TkxCustomThreadTimer::Loaded() {
    // The base call has to come first: it clears csLoading, without which SetEnabled would only
    // note the value again.
    vcl::TComponent::Loaded();
    SetEnabled(FEnabledWhileLoading);
}

void TkxCustomThreadTimer::StopRunning() {
    // Both, whatever the mode: the mode may just have changed.
    FTimerThread.reset();
    // A tick message already in the queue can still arrive after this; WndProc drops it by this
    // flag or by the thread's serial.
    if (FWindowTimerSet) {
        FClock->KillTimer(FWindowHandle, kTimerID);
        FWindowTimerSet = false;
    }
}

void TkxCustomThreadTimer::UpdateTimer() {
    if (ComponentState() & (vcl::csLoading | vcl::csDesigning | vcl::csDestroying))
        return;
    // Enabled alone is not enough: without a handler or with interval 0 no timer or thread is
    // held.
    const bool active = FEnabled && FOnTimer && FInterval != 0;
    StopRunning();
    if (!active)
        return;
    if (FThreaded) {
        FTimerThread = std::make_unique<TkxTimerThread>(this);
        return;
    }
    if (!FClock->SetTimer(FWindowHandle, kTimerID, FInterval))
        throw vcl::EOutOfResources(SNoTimers);
    // Set only after success, so a failed SetTimer leaves nothing for StopRunning to kill.
    FWindowTimerSet = true;
}

void TkxCustomThreadTimer::Timer() {
    if ((ComponentState() & vcl::csDestroying) || !FOnTimer)
        return;
    // Copies: the handler may free the timer, and with it the event it runs from.
    const vcl::TNotifyEvent handler = FOnTimer;
    const std::shared_ptr<bool> alive = FAlive;
    try {
        handler(this);
    } catch (...) {
        // If the handler freed the timer before throwing, this is no longer valid and the
        // exception is reported without a sender.
        HandleTickException(*alive ? this : nullptr);
    }
}

win::LRESULT TkxCustomThreadTimer::WndProc(win::HWND Wnd, win::UINT Msg, win::WPARAM WParam, win::LPARAM LParam) {
    if (Msg == win::WM_TIMER && WParam == kTimerID) {
        if (FWindowTimerSet)
            Timer();
        return 0;
    }
    if (Msg == WM_KXTHREADTICK) {
        // Suppose worker 4 posted a tick and was then replaced by worker 5: the message carries 4
        // and is dropped. Worker 4 needs no TickDone, as Stop has already released it.
        if (FTimerThread && FTimerThread->Serial() == uint32_t(WParam)) {
            // The thread may be replaced, and the timer freed, while the handler runs.
            const auto shared = FTimerThread->FShared;
            Timer();
            // Uses only the local copy, because the timer itself may be gone after Timer returns.
            TkxTimerThread::TickDone(*shared);
        }
        return 0;
    }
    return win::DefWindowProcA(Wnd, Msg, WParam, LParam);
}

// ---- TkxTimer ----

TkxTimer::TkxTimer(vcl::TComponent* AOwner) : TkxCustomThreadTimer(AOwner) {
    // Starts no thread yet, as there is no handler at this point; it only selects the mode for
    // later.
    SetThreaded(true);
}

void TkxTimer::Timer() {
    if (Enabled())
        TkxCustomThreadTimer::Timer();
}

// ---- Delayed calls ----

// Learns of the destruction of a target that is a component.
class TkxSelfReleasingTimerContainer::TTargetWatch : public vcl::TComponent {
public:
    TTargetWatch(TkxSelfReleasingTimerContainer* Container, vcl::TComponent* Target)
        : vcl::TComponent(nullptr), FContainer(Container), FTarget(Target) {
        // Asks the target to report its destruction through Notification; the destructor withdraws
        // this while the target still lives.
        FTarget->FreeNotification(this);
    }
    ~TTargetWatch() override {
        if (FTarget)
            FTarget->RemoveFreeNotification(this);
    }

protected:
    void Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) override {
        vcl::TComponent::Notification(AComponent, Operation);
        if (Operation == vcl::opRemove && AComponent == FTarget) {
            // Cleared before TargetGone, which deletes the container and this watch with it. The
            // destructor then leaves the dying target alone, and nothing here may be touched after
            // the call.
            FTarget = nullptr;
            FContainer->TargetGone();
        }
    }

private:
    TkxSelfReleasingTimerContainer* FContainer;
    vcl::TComponent* FTarget;
};

TkxSelfReleasingTimerContainer::TkxSelfReleasingTimerContainer(uint32_t Delay, TkxTimerMethod Method,
                                                               vcl::TObject* Target)
    : FMethod(std::move(Method)), FTarget(Target) {
    Start(Delay);
}

TkxSelfReleasingTimerContainer::TkxSelfReleasingTimerContainer(uint32_t Delay, TkxTimerDoneMethod Method,
                                                               vcl::TObject* Target)
    : FDoneMethod(std::move(Method)), FTarget(Target) {
    Start(Delay);
}

TkxSelfReleasingTimerContainer::TkxSelfReleasingTimerContainer(uint32_t Delay, int64_t Value,
                                                               TkxTimerInt64Method Method, vcl::TObject* Target)
    : FInt64Method(std::move(Method)), FValue(std::to_string(Value)), FTarget(Target) {
    Start(Delay);
}

TkxSelfReleasingTimerContainer::~TkxSelfReleasingTimerContainer() {
    *FAlive = false;
    // Ends the registration with a living target before the timer goes, so no notification can
    // reach a half-destroyed container.
    FWatch.reset();
    FTimer.reset();
}

void TkxSelfReleasingTimerContainer::Start(uint32_t Delay) {
    FAlive = std::make_shared<bool>(true);
    // A null target or one that is not a component gives null here and gets no watch; its owner
    // must then free the container to cancel the call.
    if (auto* component = dynamic_cast<vcl::TComponent*>(FTarget))
        FWatch = std::make_unique<TTargetWatch>(this, component);
    FTimer =
        std::make_unique<TkxCustomThreadTimer>(nullptr, true, Delay, [this](vcl::TObject* Sender) { Expired(Sender); });
}

void TkxSelfReleasingTimerContainer::TargetGone() {
    // Requires a container made with new, as the ExecuteTimerDelayed functions do.
    delete this;
}

void TkxSelfReleasingTimerContainer::Expired(vcl::TObject*) {
    // The method may free the container (or its target, which frees it too).
    const std::shared_ptr<bool> alive = FAlive;
    // A done method that leaves the flag alone ends the container after one call; setting it to
    // false keeps the timer running, so the method is called again after each further Delay.
    bool done = true;
    try {
        if (FDoneMethod) {
            // The copy keeps the function object alive if the method frees the container that
            // stores it.
            const TkxTimerDoneMethod method = FDoneMethod;
            method(this, done);
        } else {
            // Stopped before the call, so a method that runs its own message loop is not called a
            // second time from there.
            FTimer->SetEnabled(false);
            if (FInt64Method) {
                const TkxTimerInt64Method method = FInt64Method;
                method(std::stoll(FValue));
            } else if (FMethod) {
                const TkxTimerMethod method = FMethod;
                method();
            }
        }
    } catch (...) {
        // A failed call is not repeated, and its container does not stay behind.
        if (*alive)
            delete this;
        // Goes on to the Timer method that called this one. Its timer was freed with the
        // container, so the exception is reported there without a sender.
        throw;
    }
    // The flag is tested first, because a method that freed the container has left nothing to stop
    // or delete.
    if (*alive && done) {
        FTimer->SetEnabled(false);
        delete this;
    }
}

// The container frees itself after the call, so a kept pointer may be used to cancel only until
// then.
TkxSelfReleasingTimerContainer* ExecuteTimerDelayed(uint32_t Delay, TkxTimerMethod Method, vcl::TObject* Target) {
    return new TkxSelfReleasingTimerContainer(Delay, std::move(Method), Target);
}

// Chosen by a method that takes the container and the Done flag, the only form that can repeat.
TkxSelfReleasingTimerContainer* ExecuteTimerDelayed(uint32_t Delay, TkxTimerDoneMethod Method, vcl::TObject* Target) {
    return new TkxSelfReleasingTimerContainer(Delay, std::move(Method), Target);
}

TkxSelfReleasingTimerContainer* ExecuteTimerDelayed(uint32_t Delay, int64_t Value, TkxTimerInt64Method Method,
                                                    vcl::TObject* Target) {
    return new TkxSelfReleasingTimerContainer(Delay, Value, std::move(Method), Target);
}
