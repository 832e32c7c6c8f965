/*
 * Checks a timer component that ticks either through window timers or through a worker thread, its
 * dial-up variant, and one-shot calls built on top of it. Most tests run on a manual clock, so
 * expected times are exact numbers counted from its start at 1000. In window mode, advancing the
 * clock runs the handler directly. In threaded mode a test first waits until the worker sleeps,
 * moves the clock to the time the worker waits for, then pumps messages so that the tick reaches
 * the calling thread. Two tests run on the real clock instead, and the last one drives a
 * class-library timer and a delayed call from one shared time.
 */
#include "controls/kxThreadTimer.h"

#include "tests/fixtures/gui/ManualTimerClock.h"
#include "platform/vcl/Forms.h"
#include "platform/win/Kernel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// The hidden windows of this process: every timer has one while it lives.
int UtilWindows() {
    struct Count {
        int N = 0;
    } count;
    // The callback captures nothing, since it has to convert to a plain function pointer, so the
    // counter travels through the LPARAM.
    win::EnumWindows(
        [](win::HWND Wnd, win::LPARAM Data) -> win::BOOL {
            char name[64] = {};
            win::DWORD pid = 0;
            win::GetWindowThreadProcessId(Wnd, &pid);
            win::GetClassNameA(Wnd, name, sizeof name);
            // The enumeration also meets windows of other processes, which may use the same class
            // name, so both the process id and the class have to match.
            if (pid == win::GetCurrentProcessId() && std::strcmp(name, win::kUtilWindowClass) == 0)
                ++reinterpret_cast<Count*>(Data)->N;
            // A non-zero result keeps the enumeration going; returning 0 would end it at this
            // window and the count would be short.
            return 1;
        },
        reinterpret_cast<win::LPARAM>(&count));
    return count.N;
}

class ThreadTimerTest : public ::testing::Test {
protected:
    TManualTimerClock Clock{1000};
    std::vector<uint64_t> Ticks; // the clock's time at each OnTimer

    vcl::TNotifyEvent Recorder(uint32_t Cost = 0) {
        return [this, Cost](vcl::TObject*) {
            // The time is stored before the clock moves on, so an entry is the start of a tick and
            // not its end. The closure holds the fixture's address, so a timer using it must not
            // outlive the fixture.
            Ticks.push_back(Clock.Now());
            Clock.Advance(Cost); // the handler "takes" that long
        };
    }
};

// ---- Window-timer mode ----

TEST_F(ThreadTimerTest, DefaultsAndTheTicksOfAWindowTimer) {
    TkxCustomThreadTimer timer(nullptr);
    EXPECT_FALSE(timer.Enabled());
    EXPECT_EQ(timer.Interval(), 1000u);
    EXPECT_FALSE(timer.Threaded());
    EXPECT_EQ(timer.ThreadPriority(), vcl::tpNormal);

    timer.SetInterval(100);
    timer.SetOnTimer(Recorder());
    timer.SetEnabled(true);
    Clock.Advance(99);
    EXPECT_TRUE(Ticks.empty());
    Clock.Advance(1);
    // One advance that spans two periods yields two ticks, and each handler sees its own due time,
    // 1200 and then 1300, rather than the end of the advance.
    Clock.Advance(200);
    EXPECT_EQ(Ticks, (std::vector<uint64_t>{1100, 1200, 1300}));
}

// The timer runs only when enabled, with a handler and a non-zero interval.
TEST_F(ThreadTimerTest, RunsOnlyWhenEnabledWithHandlerAndInterval) {
    struct Case {
        bool Enabled;
        bool Handler;
        uint32_t Interval;
        bool Runs;
    };
    const Case cases[] = {
        {true, true, 100, true}, {false, true, 100, false}, {true, false, 100, false},
        {true, true, 0, false},  {false, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.Enabled << c.Handler << c.Interval);
        TkxCustomThreadTimer timer(nullptr);
        timer.SetInterval(c.Interval);
        if (c.Handler)
            timer.SetOnTimer([](vcl::TObject*) {});
        timer.SetEnabled(c.Enabled);
        // Counting the clock's window timers shows whether the timer is running without waiting
        // for a tick, so the case with an interval of 0 needs no special treatment.
        EXPECT_EQ(Clock.WindowTimers(), c.Runs ? 1u : 0u);
    }
    EXPECT_EQ(Clock.WindowTimers(), 0u); // a destroyed timer leaves none behind
}

TEST_F(ThreadTimerTest, IntervalZeroStopsAndAPositiveOneRestarts) {
    TkxCustomThreadTimer timer(nullptr, true, 100, Recorder());
    Clock.Advance(100);
    timer.SetInterval(0);
    Clock.Advance(1000);
    EXPECT_EQ(Ticks.size(), 1u);
    // The clock stands at 2100 here: 1000, plus 100 for the first tick, plus 1000 while stopped.
    // The new period counts from this moment, giving 2150 and 2200, and the time spent stopped is
    // not made up.
    timer.SetInterval(50);
    Clock.Advance(100);
    EXPECT_EQ(Ticks, (std::vector<uint64_t>{1100, 2150, 2200}));
}

TEST_F(ThreadTimerTest, ClearingTheHandlerStopsAndSettingItRestarts) {
    TkxCustomThreadTimer timer(nullptr, true, 100, Recorder());
    timer.SetOnTimer(nullptr);
    EXPECT_EQ(Clock.WindowTimers(), 0u);
    // Enabled is not set again: clearing the handler stops the ticks but leaves the timer enabled,
    // so a new handler alone is enough to restart it.
    timer.SetOnTimer(Recorder());
    Clock.Advance(100);
    EXPECT_EQ(Ticks.size(), 1u);
}

TEST_F(ThreadTimerTest, EnabledSetWhileLoadingTakesEffectAfterLoading) {
    TkxCustomThreadTimer timer(nullptr);
    timer.SetInterval(100);
    timer.SetOnTimer(Recorder());
    timer.BeginLoading();
    timer.SetEnabled(true);
    // While loading, the getter still reports the old state; the requested value is held back and
    // applied by EndLoading. The first tick is then due 100 after EndLoading, not 100 after
    // SetEnabled.
    EXPECT_FALSE(timer.Enabled());
    Clock.Advance(500);
    EXPECT_TRUE(Ticks.empty());
    timer.EndLoading();
    EXPECT_TRUE(timer.Enabled());
    Clock.Advance(100);
    EXPECT_EQ(Ticks.size(), 1u);
}

TEST_F(ThreadTimerTest, NoWindowTimerRaisesOutOfResources) {
    Clock.RefuseTimers(true);
    TkxCustomThreadTimer timer(nullptr);
    timer.SetOnTimer([](vcl::TObject*) {});
    try {
        // The timer is requested inside the setter, so the exception reaches the caller of
        // SetEnabled and not some later tick.
        timer.SetEnabled(true);
        FAIL() << "no exception";
    } catch (const vcl::EOutOfResources& E) {
        // The text is compared as single bytes, where FC is the u umlaut. The letter g after each
        // escape is no hex digit, so the escape ends where it should.
        EXPECT_EQ(E.Message(), "Nicht gen\xFCgend Timer verf\xFCgbar");
    }
}

// The application's handler gets the exception (and the timer as sender); the timer goes
// on. A handler that frees its timer before it raises is reported without a sender.
TEST_F(ThreadTimerTest, AnExceptionInTheHandlerGoesToTheApplication) {
    // Remembers whether an application object already existed, so that the end of the test tears
    // down only one that was created here.
    const bool ownApplication = !vcl::Application;
    vcl::InitApplication();
    const vcl::TExceptionEvent previous = vcl::Application->OnException;
    std::vector<std::pair<vcl::TObject*, std::string>> reported;
    vcl::Application->OnException = [&](vcl::TObject* Sender, const vcl::Exception& E) {
        reported.emplace_back(Sender, E.Message());
    };
    int calls = 0;
    TkxCustomThreadTimer timer(nullptr, true, 100, [&](vcl::TObject*) {
        ++calls;
        throw vcl::Exception("handler failed");
    });
    EXPECT_NO_THROW(Clock.Advance(300));
    EXPECT_EQ(calls, 3);
    ASSERT_EQ(reported.size(), 3u);
    EXPECT_EQ(reported[0].first, &timer);
    EXPECT_EQ(reported[0].second, "handler failed");

    auto* doomed = new TkxCustomThreadTimer(nullptr);
    doomed->SetInterval(50);
    // The handler captures nothing and uses neither the timer nor its own state after the delete,
    // because the closure may go away together with the timer that holds it.
    doomed->SetOnTimer([](vcl::TObject* Sender) {
        delete Sender;
        throw vcl::Exception("gone");
    });
    // With the first timer stopped at 1300, the fourth report can only come from the second one,
    // which is due at 1350.
    timer.SetEnabled(false);
    doomed->SetEnabled(true);
    Clock.Advance(50);
    ASSERT_EQ(reported.size(), 4u);
    EXPECT_EQ(reported[3].first, nullptr);
    vcl::Application->OnException = previous;
    if (ownApplication)
        vcl::DoneApplication();
}

TEST_F(ThreadTimerTest, AHandlerMayFreeItsTimer) {
    for (bool threaded : {false, true}) {
        SCOPED_TRACE(threaded ? "threaded" : "window timer");
        auto* timer = new TkxCustomThreadTimer(nullptr);
        int calls = 0;
        timer->SetThreaded(threaded);
        timer->SetInterval(100);
        timer->SetOnTimer([&](vcl::TObject* Sender) {
            ++calls;
            delete static_cast<TkxCustomThreadTimer*>(Sender);
        });
        timer->SetEnabled(true);
        if (threaded) {
            // The clock is shared by both rounds and stands at 1500 when the threaded one begins,
            // so the due time is taken from the worker instead of being written as a number.
            Clock.AdvanceTo(Clock.WaitForSleeper());
            ASSERT_TRUE(PumpUntil([&] { return calls == 1; }));
        }
        // In window mode the first and only tick happens inside this advance. In threaded mode it
        // has already run, and a surviving timer would have five more periods in which to show
        // itself.
        Clock.Advance(500);
        PumpPending();
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(Clock.WindowTimers(), 0u);
    }
}

TEST_F(ThreadTimerTest, AnOwnerFreesItsTimer) {
    const int before = UtilWindows();
    {
        vcl::TComponent owner(nullptr);
        // The result is dropped on purpose: the owner deletes the timer when its scope ends.
        new TkxCustomThreadTimer(&owner, true, 100, Recorder());
        EXPECT_EQ(UtilWindows(), before + 1);
    }
    EXPECT_EQ(UtilWindows(), before);
    EXPECT_EQ(Clock.WindowTimers(), 0u);
}

// ---- Threaded mode ----

TEST_F(ThreadTimerTest, ThreadedTicksRunOnTheUserInterfaceThread) {
    std::thread::id where;
    int calls = 0;
    TkxCustomThreadTimer timer(nullptr);
    timer.SetThreaded(true);
    timer.SetInterval(100);
    timer.SetOnTimer([&](vcl::TObject*) {
        where = std::this_thread::get_id();
        ++calls;
    });
    timer.SetEnabled(true);
    EXPECT_EQ(Clock.WindowTimers(), 0u);
    // The worker starts on its own, so the clock may move only once it sleeps. The returned value
    // is the time it waits for, here 1100.
    Clock.AdvanceTo(Clock.WaitForSleeper());
    ASSERT_TRUE(PumpUntil([&] { return calls == 1; }));
    EXPECT_EQ(where, std::this_thread::get_id());
}

// The worker takes the handler's time off the next wait: the period stays the interval,
// and a handler slower than the interval is followed by the next tick at once. The clock
// also runs across the wrap of the 32-bit tick count.
TEST_F(ThreadTimerTest, TheWorkerKeepsThePeriodSteady) {
    // With interval 100 and cost 30 the ticks start at 1100, 1200, 1300, so the wait after a
    // handler is only 70. With cost 130 they start at 1100, 1230, 1360. The start 0xFFFFFF00 lies
    // 256 before the 32-bit wrap, so the third tick, at 300 past the start, is the first one
    // beyond it.
    struct Case {
        uint64_t Start;
        uint32_t Interval;
        uint32_t Cost;
    };
    const Case cases[] = {
        {1000, 100, 30}, {1000, 1000, 300}, {1000, 100, 0}, {0xFFFFFF00ull, 100, 30}, {1000, 100, 130}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.Start << "/" << c.Interval << "/" << c.Cost);
        // Each case needs its own starting time and so its own clock. It is declared before the
        // timer, which is therefore destroyed first and cannot outlive the clock it uses.
        TManualTimerClock clock(c.Start);
        std::vector<uint64_t> ticks;
        TkxCustomThreadTimer timer(nullptr);
        timer.SetThreaded(true);
        timer.SetInterval(c.Interval);
        timer.SetOnTimer([&](vcl::TObject*) {
            ticks.push_back(clock.Now());
            clock.Advance(c.Cost);
        });
        timer.SetEnabled(true);
        std::vector<uint64_t> expected;
        uint64_t at = c.Start;
        for (int i = 0; i < 10; ++i) {
            // The next tick is due one interval after the last one started, or at once
            // when the handler took longer than that.
            at = i == 0 ? at + c.Interval : std::max(at + c.Interval, at + c.Cost);
            expected.push_back(at);
            // For a slow handler only the first tick needs the clock moved from here. After that,
            // the handler's own advance has already carried the time past the next due time.
            if (c.Cost < c.Interval || i == 0) {
                EXPECT_EQ(clock.WaitForSleeper(), at);
                clock.AdvanceTo(at);
            }
            // A slow handler's ticks follow each other without the clock moving.
            ASSERT_TRUE(PumpUntil([&] { return ticks.size() >= size_t(i + 1); }));
        }
        timer.SetEnabled(false);
        // A slow handler can tick more than ten times before the timer stops, so the surplus is
        // cut off. The assertion in the loop guarantees at least ten entries, so resizing does not
        // pad the list with zeros.
        ticks.resize(expected.size());
        EXPECT_EQ(ticks, expected);
    }
}

// A tick that the worker handed over just before the timer stopped never runs.
TEST_F(ThreadTimerTest, ATickInFlightIsDroppedWhenTheTimerStops) {
    for (bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "disabled");
        int calls = 0;
        auto timer = std::make_unique<TkxCustomThreadTimer>(nullptr);
        timer->SetThreaded(true);
        timer->SetInterval(100);
        timer->SetOnTimer([&](vcl::TObject*) { ++calls; });
        timer->SetEnabled(true);
        const uint32_t reads = Clock.TickReads();
        Clock.AdvanceTo(Clock.WaitForSleeper());
        // The worker reads the clock right before it hands the tick over.
        ASSERT_TRUE(WaitUntil([&] { return Clock.TickReads() != reads; }));
        if (destroy)
            timer.reset();
        else
            timer->SetEnabled(false);
        // Messages are pumped only after the stop, so a tick that is already queued gets its
        // chance to run here; pumping earlier would let it run legitimately.
        PumpPending();
        EXPECT_EQ(calls, 0);
    }
}

TEST_F(ThreadTimerTest, SwitchingTheModeMovesTheTicks) {
    int calls = 0;
    TkxCustomThreadTimer timer(nullptr, true, 100, [&](vcl::TObject*) { ++calls; });
    EXPECT_EQ(Clock.WindowTimers(), 1u);
    timer.SetThreaded(true);
    EXPECT_EQ(Clock.WindowTimers(), 0u);
    // The timer is switched while running and needs no new SetEnabled. The worker's first tick is
    // due at 1100, and the window timer made by switching back is due at 1200.
    Clock.AdvanceTo(Clock.WaitForSleeper());
    ASSERT_TRUE(PumpUntil([&] { return calls == 1; }));
    timer.SetThreaded(false);
    EXPECT_EQ(Clock.WindowTimers(), 1u);
    Clock.Advance(100);
    EXPECT_EQ(calls, 2);
}

// Threaded timers made and freed while their ticks are in flight, on the real clock.
TEST(ThreadTimerStress, TimersComeAndGoWhileTicksAreInFlight) {
    int calls = 0;
    for (int i = 0; i < 200; ++i) {
        auto timer = std::make_unique<TkxCustomThreadTimer>(nullptr);
        timer->SetThreaded(true);
        timer->SetInterval(1);
        timer->SetOnTimer([&](vcl::TObject*) { ++calls; });
        timer->SetEnabled(true);
        // Pumping in only some rounds varies the state in which a timer dies: with ticks already
        // delivered, still queued, or not yet sent.
        if (i % 3 == 0)
            win::PumpMessagesWait(1);
        if (i % 5 == 0)
            timer->SetInterval(2); // a new worker while the old one's ticks may be queued
    }
    PumpPending();
    // How many ticks run depends on the machine's speed, so no number is expected; the test passes
    // by getting through all rounds.
    SUCCEED() << calls << " ticks ran";
}

// Both modes on the system's clock: Qt's timers and the steady clock deliver the ticks.
TEST(ThreadTimerSystemClock, BothModesTick) {
    for (bool threaded : {false, true}) {
        SCOPED_TRACE(threaded ? "threaded" : "window timer");
        int calls = 0;
        TkxCustomThreadTimer timer(nullptr);
        timer.SetThreaded(threaded);
        timer.SetInterval(1);
        timer.SetOnTimer([&](vcl::TObject*) { ++calls; });
        timer.SetEnabled(true);
        // On the real clock further ticks may arrive before the condition is checked, hence at
        // least three and not exactly three.
        EXPECT_TRUE(PumpUntil([&] { return calls >= 3; }));
    }
}

// ---- The dial-up manager's timer ----

TEST_F(ThreadTimerTest, TheDialUpTimersDefaults) {
    TkxTimer timer(nullptr);
    EXPECT_FALSE(timer.Enabled());
    EXPECT_EQ(timer.Interval(), 1000u);
    EXPECT_TRUE(timer.Threaded());
    EXPECT_TRUE(timer.ZuzeEvent());
    EXPECT_EQ(timer.ThreadPriority(), vcl::tpNormal);
}

// Its ticks run on the user-interface thread whatever ZuzeEvent says.
TEST_F(ThreadTimerTest, TheDialUpTimerTicksOnTheUserInterfaceThread) {
    for (bool threaded : {false, true}) {
        for (bool zuze : {true, false}) {
            SCOPED_TRACE(::testing::Message() << threaded << zuze);
            TkxTimer timer(nullptr);
            std::thread::id where;
            int calls = 0;
            timer.SetThreaded(threaded);
            timer.SetZuzeEvent(zuze);
            timer.SetInterval(100);
            timer.SetOnTimer([&](vcl::TObject*) {
                where = std::this_thread::get_id();
                ++calls;
            });
            timer.SetEnabled(true);
            // Window mode has no worker to wait for, so the clock is moved by one interval
            // directly, and the condition below already holds when it is first checked.
            if (threaded)
                Clock.AdvanceTo(Clock.WaitForSleeper());
            else
                Clock.Advance(100);
            ASSERT_TRUE(PumpUntil([&] { return calls == 1; }));
            EXPECT_EQ(where, std::this_thread::get_id());
        }
    }
}

// ---- Delayed calls ----

class DelayedCallTest : public ThreadTimerTest {
protected:
    // The baseline is taken after the fixture's clock is built, so any window that exists by then
    // is not mistaken for a leftover container.
    void SetUp() override { FWindowsBefore = UtilWindows(); }
    // Every container has freed itself, with its timer and hidden window.
    void ExpectAllGone() {
        EXPECT_EQ(UtilWindows(), FWindowsBefore);
        EXPECT_EQ(Clock.WindowTimers(), 0u);
    }

private:
    int FWindowsBefore = 0;
};

TEST_F(DelayedCallTest, OnceAfterTheDelayAndThenGone) {
    int calls = 0;
    ExecuteTimerDelayed(
        5000, [&] { ++calls; }, nullptr);
    Clock.Advance(4999);
    EXPECT_EQ(calls, 0);
    Clock.Advance(1);
    EXPECT_EQ(calls, 1);
    ExpectAllGone();
    // Four more delays pass, enough to expose a container that kept its timer running.
    Clock.Advance(20000);
    EXPECT_EQ(calls, 1);
}

TEST_F(DelayedCallTest, RepeatsWhileTheMethodClearsDone) {
    std::vector<uint64_t> calls;
    TkxSelfReleasingTimerContainer* container = ExecuteTimerDelayed(
        50,
        [&](TkxSelfReleasingTimerContainer* Sender, bool& Done) {
            // The closure refers to the variable that receives the result of this very call. That
            // works because no tick runs until the clock advances, and by then it is assigned.
            EXPECT_EQ(Sender, container);
            EXPECT_TRUE(Done);
            calls.push_back(Clock.Now());
            // Done arrives as true, so a method that ignores it is called once. Here it becomes
            // false at 1050 and 1100 and true at 1150, which ends the repetition although the
            // advance has room for twenty calls.
            Done = calls.size() == 3;
        },
        nullptr);
    Clock.Advance(1000);
    EXPECT_EQ(calls, (std::vector<uint64_t>{1050, 1100, 1150}));
    ExpectAllGone();
}

TEST_F(DelayedCallTest, PassesTheInt64Value) {
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so a detour through floating point
    // would change it. The initial 42 is not among the values, so a call that did not happen shows
    // up as well.
    for (int64_t value : {int64_t(0), int64_t(-1), int64_t(9007199254740993), INT64_MAX, INT64_MIN}) {
        int64_t got = 42;
        ExecuteTimerDelayed(
            10, value, [&](int64_t V) { got = V; }, nullptr);
        Clock.Advance(10);
        EXPECT_EQ(got, value);
    }
    ExpectAllGone();
}

TEST_F(DelayedCallTest, FreeingTheContainerCancelsTheCall) {
    int calls = 0;
    delete ExecuteTimerDelayed(
        100, [&] { ++calls; }, nullptr);
    Clock.Advance(1000);
    EXPECT_EQ(calls, 0);
    ExpectAllGone();
}

TEST_F(DelayedCallTest, TheTargetsDestructionCancelsTheCall) {
    int calls = 0;
    auto target = std::make_unique<vcl::TComponent>(nullptr);
    ExecuteTimerDelayed(
        100, [&] { ++calls; }, target.get());
    ExecuteTimerDelayed(
        100, int64_t(7), [&](int64_t) { ++calls; }, target.get());
    // One destruction has to cancel both pending calls, the plain one and the one carrying a
    // value, before their time comes.
    target.reset();
    ExpectAllGone();
    Clock.Advance(1000);
    EXPECT_EQ(calls, 0);
}

// Whatever the method frees (its container, or the target and with it the container),
// the container is freed once.
TEST_F(DelayedCallTest, TheMethodMayFreeItsContainerOrTarget) {
    // Clearing Done asks for another call, yet the container is already gone when the method
    // returns, so the request must have no effect. Done is written before the delete, while the
    // container still exists.
    ExecuteTimerDelayed(
        10, [](TkxSelfReleasingTimerContainer* Sender, bool& Done) { Done = false, delete Sender; }, nullptr);
    auto* target = new vcl::TComponent(nullptr);
    ExecuteTimerDelayed(
        10, [&] { delete target; }, target);
    Clock.Advance(100);
    ExpectAllGone();
}

TEST_F(DelayedCallTest, AFailingCallIsNotRepeatedAndLeavesNothingBehind) {
    int calls = 0;
    ExecuteTimerDelayed(
        10,
        [&](TkxSelfReleasingTimerContainer*, bool& Done) {
            ++calls;
            // Done is cleared before the throw, so only the exception can be what ends the
            // repetition; otherwise the advance would allow ten calls.
            Done = false;
            throw vcl::Exception("failed");
        },
        nullptr);
    EXPECT_NO_THROW(Clock.Advance(100));
    EXPECT_EQ(calls, 1);
    ExpectAllGone();
}

} // namespace

namespace {

// A TTimer of the class library and a delayed call of the thread timer under one manual
// time: each fires when the time reaches it, in the order of the time.
TEST(ManualTime, MovesTheGuiTimersAndTheThreadTimersTogether) {
    // This time starts at 0, so the numbers in the expected strings equal the intervals. It is
    // declared before the timer and so outlives it.
    guitest::TManualTime time;
    std::vector<std::string> fired;
    vcl::TTimer timer(nullptr);
    timer.SetInterval(30);
    timer.OnTimer = [&](vcl::TObject*) { fired.push_back("timer@" + std::to_string(time.Now())); };
    timer.SetEnabled(true);
    ExecuteTimerDelayed(50, [&] { fired.push_back("delayed@" + std::to_string(time.Now())); }, nullptr);
    time.Advance(100);
    // The timer's fourth tick would be due at 120, beyond the advance to 100. Each handler reads
    // the time as it fires, so the strings prove both the order and the moment.
    EXPECT_EQ(fired, (std::vector<std::string>{"timer@30", "delayed@50", "timer@60", "timer@90"}));
    EXPECT_EQ(time.Now(), 100u);
    EXPECT_EQ(time.Thread().Now(), 100u);
    EXPECT_EQ(time.Thread().WindowTimers(), 0u);
}

} // namespace
