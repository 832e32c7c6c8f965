/*
 * Checks how components share one stack, how they report work in nested levels, and when the
 * anti-freeze hook runs. Components are made and destroyed against the fake stack, while GStack
 * and GInstanceCount show whether the shared stack is created, kept and released at the right
 * moments. The work cases run a short series of calls and compare the raised events as one text.
 * The anti-freeze cases go through static calls that reach whichever instance is registered in
 * GAntiFreeze. All of this is process-wide state, so each test has to leave no component or
 * anti-freeze behind.
 */
#include "FakeStack.h"

#include "NetAcc/kxAntiFreeze.h"
#include "NetAcc/kxBase.h"
#include "Runtime/kxException.h"

#include <gtest/gtest.h>

#include <ostream>

#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

class StackCounting : public testing::Test {
protected:
    void SetUp() override {
        TFakeStack::Created = 0;
        TFakeStack::Destroyed = 0;
    }
    // Built with the fixture and destroyed after the test body's locals, so components in the body
    // are gone before the former stack class returns.
    TStackClassScope FScope{&TFakeStack::New};
};

TEST_F(StackCounting, TheFirstComponentMakesTheStackAndTheLastFreesIt) {
    auto first = std::make_unique<TkxNetAccComponent>(nullptr);
    TkxStack* stack = GStack;
    ASSERT_NE(stack, nullptr);
    auto second = std::make_unique<TkxNetAccComponent>(nullptr);
    EXPECT_EQ(GStack, stack);
    EXPECT_EQ(TFakeStack::Created, 1);
    // One component is still alive, so the stack must survive; only the second reset brings the
    // count to zero and frees it.
    first.reset();
    EXPECT_EQ(GStack, stack);
    second.reset();
    EXPECT_EQ(GStack, nullptr);
    EXPECT_EQ(TFakeStack::Destroyed, 1);
    // After a complete release the next component has to build a new stack, hence Created goes
    // from 1 to 2.
    TkxNetAccComponent third(nullptr);
    EXPECT_NE(GStack, nullptr);
    EXPECT_EQ(TFakeStack::Created, 2);
}

TEST_F(StackCounting, AFailingStackLeavesTheCountAndNoStack) {
    // Hides the fixture's fake class for this test only; its destructor puts TFakeStack::New back.
    TStackClassScope failing([]() -> TkxStack* { throw EkxWinsockStubError("no stack"); });
    EXPECT_THROW(TkxNetAccComponent(nullptr), EkxWinsockStubError);
    // The component never came to life, so its destructor will not lower the count. The
    // constructor itself must undo its increment, or later components would believe a stack
    // exists.
    EXPECT_EQ(GInstanceCount, 0);
    EXPECT_EQ(GStack, nullptr);
}

TEST_F(StackCounting, AMissingStackClassFailsWithTheAssertion) {
    TStackClassScope none(nullptr);
    try {
        TkxNetAccComponent component(nullptr);
        FAIL() << "no exception";
    } catch (const vcl::EAssertionFailed& e) {
        EXPECT_EQ(e.Message(), "StackClass has to be assigned!");
    }
    EXPECT_EQ(GInstanceCount, 0);
}

// 20 threads make 50 components each, 1000 in all. How many stacks that takes depends on how the
// lifetimes overlap, so the test compares created with destroyed instead of expecting a fixed
// number.
TEST_F(StackCounting, ComponentsOfManyThreadsEndWithNoStack) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 20; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 50; ++i) {
                TkxNetAccComponent component(nullptr);
                // Holds at every moment of the component's life, even while other threads release
                // theirs.
                EXPECT_NE(GStack, nullptr);
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(GInstanceCount, 0);
    EXPECT_EQ(GStack, nullptr);
    EXPECT_EQ(TFakeStack::Created, TFakeStack::Destroyed);
}

// The events a component raised, as text.
struct WorkRecorder {
    // The handlers keep a pointer to this recorder, so it must stay in place and alive as long as
    // the component can raise events. Modes are logged as numbers, 0 for wmRead and 1 for wmWrite,
    // and each entry ends with a space that the expected texts must contain as well.
    explicit WorkRecorder(TkxNetAccComponent& c) {
        c.OnWorkBegin = [this](vcl::TObject*, TkxWorkMode m, int32_t max) {
            Log += "begin" + std::to_string(m) + ":" + std::to_string(max) + " ";
        };
        c.OnWork = [this](vcl::TObject*, TkxWorkMode m, int32_t n) {
            Log += "work" + std::to_string(m) + ":" + std::to_string(n) + " ";
        };
        c.OnWorkEnd = [this](vcl::TObject*, TkxWorkMode m) { Log += "end" + std::to_string(m) + " "; };
    }
    std::string Log;
};

struct WorkCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* Name;
    std::function<void(TkxNetAccComponent&)> Calls;
    const char* Events;
};

// GoogleTest finds this by argument type, so it has to stay in the namespace of WorkCase; without
// it a failure would show the struct's raw bytes.
void PrintTo(const WorkCase& c, std::ostream* os) {
    *os << c.Name;
}

class WorkEvents : public testing::TestWithParam<WorkCase> {
protected:
    TStackClassScope FScope{&TFakeStack::New};
};

TEST_P(WorkEvents, RaiseAsTheLevelsSay) {
    TkxNetAccComponent component(nullptr);
    WorkRecorder recorder(component);
    GetParam().Calls(component);
    EXPECT_EQ(recorder.Log, GetParam().Events);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, WorkEvents,
    testing::Values(WorkCase{"nested_begin_gives_one_event_with_the_outer_maximum",
                             [](TkxNetAccComponent& c) {
                                 c.BeginWork(wmRead, 100);
                                 // Only raises the level to 2: no event, and its maximum of 5 is
                                 // dropped. The first EndWork goes back to 1 silently, the second
                                 // reaches 0 and raises the end.
                                 c.BeginWork(wmRead, 5);
                                 c.DoWork(wmRead, 10);
                                 c.EndWork(wmRead);
                                 c.EndWork(wmRead);
                             },
                             "begin0:100 work0:10 end0 "},
                    WorkCase{"work_without_begin_does_nothing", [](TkxNetAccComponent& c) { c.DoWork(wmWrite, 7); },
                             ""},
                    WorkCase{"the_modes_count_apart",
                             [](TkxNetAccComponent& c) {
                                 c.BeginWork(wmRead, 1);
                                 c.BeginWork(wmWrite, 2);
                                 c.DoWork(wmRead, 3);
                                 c.DoWork(wmWrite, 4);
                                 // OnWork carries the running total of its mode, so this second 3
                                 // is reported as 6, untouched by the 4 written in between.
                                 // Reading is never ended here, so no end0 appears.
                                 c.DoWork(wmRead, 3);
                                 c.EndWork(wmWrite);
                             },
                             "begin0:1 begin1:2 work0:3 work1:4 work0:6 end1 "},
                    WorkCase{"an_unmatched_end_stops_at_level_zero",
                             [](TkxNetAccComponent& c) {
                                 // Were the level to fall to -2 here, the BeginWork below would
                                 // only reach -1 and raise nothing.
                                 c.EndWork(wmRead);
                                 c.EndWork(wmRead);
                                 c.BeginWork(wmRead, 9);
                                 c.DoWork(wmRead, 1);
                             },
                             "begin0:9 work0:1 "}),
    [](const testing::TestParamInfo<WorkCase>& info) { return std::string(info.param.Name); });

// Constructing one registers it in GAntiFreeze, and destroying it clears the place for the next
// case.
class RecordingAntiFreeze : public TkxAntiFreezeBase {
public:
    using TkxAntiFreezeBase::TkxAntiFreezeBase;
    void Process() override { ++Calls; }
    int Calls = 0;
};

struct FreezeCase {
    const char* Name;
    bool Active;
    bool OnlyWhenIdle;
    bool Idle;
    // Stands in for Idle when OnlyWhenIdle is set; it does not overrule Active or the thread
    // check.
    bool Override;
    bool OnWorker;
    int Calls;
};

void PrintTo(const FreezeCase& c, std::ostream* os) {
    *os << c.Name;
}

class AntiFreeze : public testing::TestWithParam<FreezeCase> {};

TEST_P(AntiFreeze, ProcessRunsOnlyWhenAllowed) {
    const FreezeCase& c = GetParam();
    RecordingAntiFreeze freeze(nullptr);
    freeze.Active = c.Active;
    freeze.OnlyWhenIdle = c.OnlyWhenIdle;
    // The join comes before Calls is read, so the plain int needs no lock.
    if (c.OnWorker)
        std::thread([&] { TkxAntiFreezeBase::DoProcess(c.Idle, c.Override); }).join();
    else
        TkxAntiFreezeBase::DoProcess(c.Idle, c.Override);
    EXPECT_EQ(freeze.Calls, c.Calls);
}

// The second and third rows differ only in Override, which turns 0 calls into 1. The last two rows
// have everything else in favour of a call, so Active alone, or the worker thread alone, must be
// what stops it.
INSTANTIATE_TEST_SUITE_P(Matrix, AntiFreeze,
                         testing::Values(FreezeCase{"idle_only_and_idle", true, true, true, false, false, 1},
                                         FreezeCase{"idle_only_not_idle", true, true, false, false, false, 0},
                                         FreezeCase{"idle_only_override", true, true, false, true, false, 1},
                                         FreezeCase{"always", true, false, false, false, false, 1},
                                         FreezeCase{"inactive", false, false, true, true, false, 0},
                                         FreezeCase{"worker_thread", true, false, true, true, true, 0}),
                         [](const testing::TestParamInfo<FreezeCase>& info) { return std::string(info.param.Name); });

TEST(AntiFreezeRegistration, NoneRegisteredDoesNothingAndASecondIsRefused) {
    EXPECT_FALSE(TkxAntiFreezeBase::ShouldUse());
    // Must simply return when nothing is registered, even with both arguments true.
    TkxAntiFreezeBase::DoProcess(true, true);
    auto first = std::make_unique<RecordingAntiFreeze>(nullptr);
    try {
        RecordingAntiFreeze second(nullptr);
        FAIL() << "a second anti-freeze was accepted";
    } catch (const EkxException& e) {
        EXPECT_EQ(e.Message(), "Pro Anwendung kann es nur ein TQzAntiFreeze geben.");
    }
    // The refused second instance must not have displaced or cleared the first on its way out.
    EXPECT_EQ(GAntiFreeze, first.get());
    first.reset();
    EXPECT_EQ(GAntiFreeze, nullptr);
    RecordingAntiFreeze third(nullptr);
    EXPECT_EQ(GAntiFreeze, &third);
}

} // namespace
