/*
 * Checks command line splitting, the last error, interlocked counters, the main thread's identity
 * and debugger detection. The command line and the main thread are state of the whole process,
 * which tests here set and leave set. The question of who is the main thread before anyone has
 * said so therefore gets a fresh process, and the tracer check a forked child.
 */
#include "platform/win/Kernel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace win;

// Quotes group blanks and then vanish, even inside a word: x"a b"y becomes "xa by". An empty pair
// gives no argument, and an open quote runs to the end of the line.
TEST(Kernel, SplitCommandLineFollowsThePlatformRules) {
    struct Case {
        const char* line;
        std::vector<std::string> args;
    } cases[] = {
        {"prog a b", {"prog", "a", "b"}},
        {"  prog\t a  ", {"prog", "a"}},
        {"prog \"a b\" c", {"prog", "a b", "c"}},
        {"prog x\"a b\"y", {"prog", "xa by"}},
        {"prog \"\" c", {"prog", "c"}},
        {"prog \"unterminated rest", {"prog", "unterminated rest"}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.line;
}

TEST(Kernel, CommandLineFromArgvRoundTrips) {
    const char* argv[] = {"/usr/bin/prog", "/Handle", "with blank", "Gr\xFC\xDF"};
    SetCommandLine(4, argv);
    EXPECT_EQ(SplitCommandLine(GetCommandLineA()),
              (std::vector<std::string>{"/usr/bin/prog", "/Handle", "with blank", "Gr\xFC\xDF"}));
}

TEST(Kernel, LastErrorIsPerThread) {
    SetLastError(ERROR_ACCESS_DENIED);
    // Starts at 1, so the expected 0 must really have come from the new thread.
    DWORD other = 1;
    std::thread([&] { other = GetLastError(); }).join();
    EXPECT_EQ(other, ERROR_SUCCESS);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(ErrorFromErrno(ENOENT), ERROR_FILE_NOT_FOUND);
}

TEST(Kernel, InterlockedCountersReturnTheNewValue) {
    LONG n = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i)
                InterlockedIncrement(n);
        });
    for (auto& t : threads)
        t.join();
    // Four threads of 10000 steps each; a single lost update would leave less than 40000.
    EXPECT_EQ(n, 40000);
    EXPECT_EQ(InterlockedDecrement(n), 39999);
    EXPECT_EQ(InterlockedIncrement(n), 40000);
}

TEST(Kernel, MainThreadIsTheOneThatSetItself) {
    SetMainThread();
    EXPECT_EQ(MainThreadId(), GetCurrentThreadId());
    DWORD seen = 0;
    std::thread([&] { seen = GetCurrentThreadId(); }).join();
    EXPECT_NE(seen, MainThreadId());
}

namespace {

// In a process where no thread has been named the main thread yet: 0 when a worker that
// asks first is not taken for the main thread and the first thread is.
int MainThreadOfAFreshProcess() {
    DWORD seenByWorker = 0;
    DWORD workerId = 0;
    std::thread([&] {
        seenByWorker = MainThreadId();
        workerId = GetCurrentThreadId();
    }).join();
    // The first thread asks only after the worker has finished; asking earlier could settle the
    // answer before the worker's turn.
    return seenByWorker != workerId && MainThreadId() == GetCurrentThreadId() ? 0 : 1;
}

} // namespace

TEST(KernelDeathTest, AWorkerAskingFirstIsNotTheMainThread) {
    // The threadsafe style runs the statement in a freshly started copy of this program.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // _Exit passes the result on as exit code without running exit handlers or static destructors.
    EXPECT_EXIT(std::_Exit(MainThreadOfAFreshProcess()), ::testing::ExitedWithCode(0), "");
}

TEST(Kernel, IsDebuggerPresentSeesATracer) {
    EXPECT_EQ(IsDebuggerPresent(), FALSE);
    // A child that asks its parent to trace it sees a tracer.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child answers by exit code, as a failed expectation there would not reach the parent: 2
    // for tracing refused, 1 for a tracer seen, 0 for none seen. With _exit it never returns into
    // the test runner.
    if (child == 0) {
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            ::_exit(2);
        ::_exit(IsDebuggerPresent() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2)
        GTEST_SKIP() << "tracing is not allowed here";
    EXPECT_EQ(WEXITSTATUS(status), 1);
}
