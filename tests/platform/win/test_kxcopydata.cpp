// The command-line sender: its usage errors, a window that is not there, and one message to
// a window of this process with the reply printed.
#include "test_WindowsSupport.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using testsupport::Unique;

namespace {

// ExitCode keeps -1 when the pipes or the process could not be made, or when a signal ended the
// tool, so such a run matches none of the expected codes 0, 1 and 2.
struct ToolRun {
    int ExitCode = -1;
    std::string Out;
    std::string Err;
};

// Takes what the pipe holds at the moment. The descriptor has to be non-blocking: on an empty pipe
// read then returns -1 and ends the loop instead of waiting for the tool.
void Drain(int fd, std::string& into) {
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0)
        into.append(buf, size_t(n));
}

// Runs the tool and serves this process's windows until it ends.
ToolRun RunTool(std::vector<std::string> args) {
    int out[2], err[2];
    ToolRun run;
    if (::pipe2(out, O_CLOEXEC | O_NONBLOCK) != 0 || ::pipe2(err, O_CLOEXEC | O_NONBLOCK) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    args.insert(args.begin(), KX_COPYDATA);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const bool started = posix_spawn(&pid, KX_COPYDATA, &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    int status = 0;
    // The tool's message is answered by a window of this process, so a blocking waitpid here would
    // keep the reply from going out. Both pipes are emptied in each round, so a tool with much
    // output does not stall on a full pipe.
    while (started) {
        Drain(out[0], run.Out);
        Drain(err[0], run.Err);
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        win::PumpMessagesWait(10);
    }
    // The tool may have written between the last drain and its end; that text is still in the
    // pipes.
    Drain(out[0], run.Out);
    Drain(err[0], run.Err);
    ::close(out[0]);
    ::close(err[0]);
    if (started && WIFEXITED(status))
        run.ExitCode = WEXITSTATUS(status);
    return run;
}

class CopyDataTool : public ::testing::Test {
protected:
    void SetUp() override { testsupport::EnsureCoreApplication(); }
};

} // namespace

TEST_F(CopyDataTool, WrongUsageIsRefusedWithItsForm) {
    // In turn: no arguments, no code, a code that is no number, a wait time that is no number, and
    // one argument too many.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {"TApplication", "Titel"}, {"TApplication", "Titel", "zwölf"}, {"--wait", "x", "A", "B", "1"},
             {"A", "B", "1", "text", "more"}}) {
        const ToolRun run = RunTool(args);
        EXPECT_EQ(run.ExitCode, 2) << args.size() << " arguments";
        EXPECT_NE(run.Err.find("usage: kxcopydata"), std::string::npos) << run.Err;
    }
}

TEST_F(CopyDataTool, AWindowThatIsNotThereIsNamed) {
    const std::string title = Unique("Keiner");
    const ToolRun run = RunTool({"TApplication", title, "1025"});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Err.find("no window \"" + title + "\""), std::string::npos) << run.Err;
    EXPECT_TRUE(run.Out.empty());
}

TEST_F(CopyDataTool, TheTextGoesWithItsZeroByteAndTheReplyIsPrinted) {
    const std::string cls = Unique("TApplication");
    uint64_t code = 0;
    std::string bytes;
    // The handler runs inside RunTool, while that pumps messages, and writes to the locals by
    // reference; the window is destroyed before they go out of scope.
    win::HWND own = win::CreateTopLevelWindow(cls, "Empfänger", [&](win::HWND, win::UINT msg, win::WPARAM,
                                                                     win::LPARAM lp) -> win::LRESULT {
        if (msg != win::WM_COPYDATA)
            return 0;
        const auto* data = reinterpret_cast<const win::COPYDATASTRUCT*>(lp);
        code = data->dwData;
        bytes.assign(static_cast<const char*>(data->lpData), data->cbData);
        return -7;
    });
    const ToolRun run = RunTool({"--wait", "5", cls, "Empfänger", "0x402", "Grüße; SRC:a.html"});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, "-7\n");
    EXPECT_EQ(code, 0x402u);
    // sizeof counts the literal's closing zero, so the expected string ends in a zero byte, as the
    // received cbData bytes must.
    EXPECT_EQ(bytes, std::string("Grüße; SRC:a.html", sizeof("Grüße; SRC:a.html")));
    win::DestroyWindow(own);
}
