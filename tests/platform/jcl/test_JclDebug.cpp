// Stacks taken at throw time and kept with the thrown object, their text, the ignore list
// and a worker thread's exception handed to the user-interface thread.
#include "platform/jcl/JclDebug.h"
#include "platform/win/Kernel.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace jcl;

namespace {

// Follows exceptions from the throw to the stack recorded for them, on the test's own thread and
// on a worker. The fixture switches tracking on before each test and off afterwards, and StackText
// turns a recorded list into text that can be searched. This constant is the line of the throw
// statement, three below its own, so nothing may be added or removed between the two without
// changing the offset.
constexpr int kThrowLine = __LINE__ + 3;

__attribute__((noinline)) void ThrowFromNamedFunction() {
    throw std::runtime_error("named");
}

// It stays out of line so that it has a frame of its own, which a newly taken stack would show. It
// may only be called inside a handler: a bare throw with no exception in flight ends the program.
__attribute__((noinline)) void RethrowFromHelper() {
    throw;
}

std::string StackText(const TJclStackInfoListPtr& stack) {
    vcl::TStringList lines;
    stack->AddToStrings(&lines, false, true, true, false);
    return lines.Text();
}

class JclDebugTest : public ::testing::Test {
protected:
    void SetUp() override { JclStartExceptionTracking(); }
    void TearDown() override { JclStopExceptionTracking(); }
};

// A class of the test's own, so putting its name on the ignore list touches no other exception.
class EIgnoredHere : public vcl::Exception {
public:
    using vcl::Exception::Exception;
};

} // namespace

TEST_F(JclDebugTest, TheStackNamesTheThrowingFunction) {
    const vcl::TDateTime before = vcl::Now();
    try {
        ThrowFromNamedFunction();
    } catch (const std::exception&) {
        TJclStackInfoListPtr stack = JclLastExceptStackList();
        ASSERT_NE(stack, nullptr);
        EXPECT_EQ(stack->ThreadID(), win::GetCurrentThreadId());
        // TDateTime counts in days, so 1e-6 allows a little under a tenth of a second for
        // rounding.
        EXPECT_GE(stack->TimeStamp(), before - 1e-6);
        const std::string text = StackText(stack);
        EXPECT_NE(text.find("ThrowFromNamedFunction()"), std::string::npos) << text;
        EXPECT_NE(text.find("test_JclDebug.cpp"), std::string::npos) << text;
        EXPECT_NE(text.find("(Line " + std::to_string(kThrowLine) + ", "), std::string::npos) << text;
        EXPECT_EQ(text.find("__cxa_throw"), std::string::npos) << text; // the thrower's frame comes first
    }
    // Outside a handler: the thread's last thrown object.
    ASSERT_NE(JclLastExceptStackList(), nullptr);
    EXPECT_NE(StackText(JclLastExceptStackList()).find("ThrowFromNamedFunction"), std::string::npos);
}

TEST_F(JclDebugTest, ARethrowKeepsTheFirstStack) {
    std::exception_ptr caught;
    try {
        try {
            ThrowFromNamedFunction();
        } catch (...) {
            RethrowFromHelper();
        }
    } catch (...) {
        // The pointer keeps the exception object alive after the handlers end, so its stack can
        // still be looked up.
        caught = std::current_exception();
    }
    ASSERT_NE(JclExceptStackList(caught), nullptr);
    const std::string text = StackText(JclExceptStackList(caught));
    EXPECT_NE(text.find("ThrowFromNamedFunction"), std::string::npos) << text;
    EXPECT_EQ(text.find("RethrowFromHelper"), std::string::npos) << text;
}

TEST_F(JclDebugTest, NoStackForAnObjectNeverThrownOrThrownWithoutTracking) {
    // The object is made without a throw, so no stack belongs to it. Throwing it below with
    // rethrow_exception does not add one, although tracking is on.
    const std::exception_ptr made = std::make_exception_ptr(std::runtime_error("made"));
    EXPECT_EQ(JclExceptStackList(made), nullptr);
    try {
        std::rethrow_exception(made);
    } catch (...) {
        EXPECT_EQ(JclLastExceptStackList(), nullptr);
    }
    // Tracking is stopped in mid-test, so TearDown stops it a second time.
    JclStopExceptionTracking();
    try {
        ThrowFromNamedFunction();
    } catch (...) {
        EXPECT_EQ(JclLastExceptStackList(), nullptr);
    }
}

TEST_F(JclDebugTest, ClassNamesAndTheIgnoreList) {
    const auto abort = std::make_exception_ptr(vcl::EAbort("still"));
    const auto own = std::make_exception_ptr(EIgnoredHere("own"));
    const auto foreign = std::make_exception_ptr(std::out_of_range("foreign"));
    EXPECT_EQ(ExceptionClassName(own), "EIgnoredHere");
    EXPECT_EQ(ExceptionClassName(foreign), "out_of_range");
    EXPECT_EQ(ExceptionClassName(std::make_exception_ptr(42)), "int");
    // EAbort is ignored without having been added to the list.
    EXPECT_TRUE(IsIgnoredException(abort));
    EXPECT_FALSE(IsIgnoredException(own));
    AddIgnoredException("EIgnoredHere");
    EXPECT_TRUE(IsIgnoredException(own));
    EXPECT_FALSE(IsIgnoredException(foreign));
    // The name is taken off again, so the list is left as it was found for later tests.
    RemoveIgnoredException("EIgnoredHere");
    EXPECT_FALSE(IsIgnoredException(own));
}

namespace {

class TFailingWorker : public vcl::TThread {
protected:
    // The exception is not caught here and leaves Execute, which is what sets off the hand-over to
    // the main thread.
    void Execute() override { ThrowFromNamedFunction(); }
};

} // namespace

TEST_F(JclDebugTest, AWorkersExceptionIsHandledOnTheUserInterfaceThread) {
    TJclThreadExceptionInfo seen;
    uint32_t handledOn = 0;
    // The handler writes to locals of this test, so it has to be removed again before they go out
    // of scope.
    JclDebugThreadList()->SetOnSyncException([&](const TJclThreadExceptionInfo& info) {
        seen = info;
        handledOn = win::GetCurrentThreadId();
    });
    TFailingWorker worker;
    worker.Start();
    worker.WaitFor(); // the main thread carries out the hand-over while it waits
    JclDebugThreadList()->SetOnSyncException({});
    EXPECT_EQ(handledOn, win::MainThreadId());
    EXPECT_EQ(seen.ThreadID, worker.ThreadID());
    EXPECT_EQ(seen.ThreadName, "TFailingWorker");
    EXPECT_EQ(ExceptionClassName(seen.Exception), "runtime_error");
    ASSERT_NE(seen.StackList, nullptr);
    EXPECT_EQ(seen.StackList->ThreadID(), worker.ThreadID());
    // The stack was taken on the worker, so Execute appears in it as a caller of the throwing
    // function.
    EXPECT_NE(StackText(seen.StackList).find("TFailingWorker::Execute"), std::string::npos);
    EXPECT_EQ(JclDebugThreadList()->IsRegistered(worker.ThreadID()), false); // left the list at its end
}
