// A timer clock that moves only when a test moves it, so that intervals, delays and the
// worker thread's period are tested without real time. Window timers fire from Advance on
// the calling (user-interface) thread; worker threads sleeping in WaitFor wake when the
// time reaches their deadline.
#pragma once

#include "controls/kxThreadTimer.h"
#include "platform/vcl/Messages.h"
#include "platform/win/Windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

class TManualTimerClock : public TkxTimerClock {
public:
    explicit TManualTimerClock(uint64_t Start = 0) : FNow(Start) { FPrevious = SetTimerClock(this); }
    ~TManualTimerClock() override { SetTimerClock(FPrevious); }

    uint64_t Now() const { return FNow.load(); }

    // Moves the time on, firing every window timer that falls due on the way, in order.
    void Advance(uint64_t Milliseconds) { AdvanceTo(Now() + Milliseconds); }
    void AdvanceTo(uint64_t Target) {
        for (;;) {
            TWindowTimer due{};
            {
                std::lock_guard<std::mutex> lock(FMutex);
                auto it = std::min_element(FTimers.begin(), FTimers.end(),
                                           [](const auto& a, const auto& b) { return a.Due < b.Due; });
                if (it == FTimers.end() || it->Due > Target)
                    break;
                FNow = std::max(FNow.load(), it->Due);
                it->Due += std::max<uint32_t>(it->Interval, 1);
                due = *it;
            }
            win::SendMessageA(due.Wnd, win::WM_TIMER, due.IDEvent, 0);
        }
        FNow = std::max(FNow.load(), Target);
    }

    // Window timers running now.
    size_t WindowTimers() const {
        std::lock_guard<std::mutex> lock(FMutex);
        return FTimers.size();
    }
    void RefuseTimers(bool Value) { FRefuse = Value; }

    // Waits for a worker thread to sleep, and answers the earliest deadline of the
    // sleepers. The bound only keeps a broken build from hanging.
    uint64_t WaitForSleeper() {
        std::unique_lock<std::mutex> lock(FMutex);
        if (!FSleeperCond.wait_for(lock, std::chrono::seconds(30), [&] { return !FDeadlines.empty(); })) {
            ADD_FAILURE() << "no worker thread went to sleep";
            return Now();
        }
        return *FDeadlines.begin();
    }
    // How often a worker has read the tick count.
    uint32_t TickReads() const { return FTickReads.load(); }

    bool SetTimer(win::HWND Wnd, uintptr_t IDEvent, uint32_t Interval) override {
        if (FRefuse)
            return false;
        KillTimer(Wnd, IDEvent);
        std::lock_guard<std::mutex> lock(FMutex);
        FTimers.push_back({Wnd, IDEvent, Interval, Now() + Interval});
        return true;
    }
    void KillTimer(win::HWND Wnd, uintptr_t IDEvent) override {
        std::lock_guard<std::mutex> lock(FMutex);
        std::erase_if(FTimers, [&](const TWindowTimer& t) { return t.Wnd == Wnd && t.IDEvent == IDEvent; });
    }
    uint32_t TickCount() override {
        ++FTickReads;
        return uint32_t(Now());
    }
    bool WaitFor(std::unique_lock<std::mutex>& Lock, std::condition_variable& Cond, uint32_t Milliseconds,
                 const std::function<bool()>& Ready) override {
        if (Ready())
            return true;
        if (Milliseconds == 0)
            return false;
        const uint64_t deadline = Now() + Milliseconds;
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FDeadlines.insert(deadline);
        }
        FSleeperCond.notify_all();
        bool ready = false;
        for (;;) {
            if ((ready = Ready()) || Now() >= deadline)
                break;
            // Polls the manual time; real time only paces the polling.
            Cond.wait_for(Lock, std::chrono::milliseconds(1));
        }
        std::lock_guard<std::mutex> lock(FMutex);
        FDeadlines.erase(FDeadlines.find(deadline));
        return ready;
    }

private:
    struct TWindowTimer {
        win::HWND Wnd;
        uintptr_t IDEvent;
        uint32_t Interval;
        uint64_t Due;
    };

    std::atomic<uint64_t> FNow;
    mutable std::mutex FMutex;
    std::condition_variable FSleeperCond;
    std::vector<TWindowTimer> FTimers;
    std::multiset<uint64_t> FDeadlines;
    std::atomic<uint32_t> FTickReads{0};
    bool FRefuse = false;
    TkxTimerClock* FPrevious;
};

// Pumps the calling thread's messages until Done() holds. The bound only keeps a broken
// build from hanging; it is no statement about speed.
inline bool PumpUntil(const std::function<bool()>& Done) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!Done()) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        win::PumpMessagesWait(5);
    }
    return true;
}

// Waits (without pumping) until Done() holds; bounded like PumpUntil.
inline bool WaitUntil(const std::function<bool()>& Done) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!Done()) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// Pumps what is pending a few times over.
inline void PumpPending() {
    for (int i = 0; i < 5; ++i)
        win::PumpMessages();
}
