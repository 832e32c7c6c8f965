/*
 * Checks the FindWindow filters and SetWindowPos, first on windows this process makes itself and
 * then on a window of a separate peer program. The fixture creates its windows in a fixed order,
 * and where several windows match, the expected result is the first one created. The cross-process
 * test drives the peer line by line over two pipes and waits for its answer before it searches,
 * because a search made earlier could miss the change.
 */
#include "Runtime/kxSysUtils.h"

#include "platform/win/Kernel.h"
#include "platform/win/Windows.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// Tests of several processes share the session's window directory, so every name and
// mark here carries this process's id.
std::string Own(const std::string& Name) {
    return Name + std::to_string(::getpid());
}

// Marks of this process; four per process id, so that test processes running side by side
// (with neighbouring ids) never share one.
int32_t OwnMark(int32_t Offset = 0) {
    // The shift by two leaves the low bits free for Offset, which must therefore stay between 0
    // and 3. Process id 5 gives 0x10000014, and Offset 1 gives 0x10000015. The mask keeps the
    // shifted id below the 0x10000000 bit, and that bit keeps a mark from being 0, which the
    // search takes as no mark filter.
    return int32_t(0x10000000 | ((::getpid() & 0x00FFFFFF) << 2)) + Offset;
}

class kxSysUtilsWindowsTest : public ::testing::Test {
protected:
    const std::string Mdi = Own("TfrmMdiParent");
    const std::string App = Own("TApplication");
    const std::string Title = "Velanti Brevalunde 4.0 #" + std::to_string(::getpid());
    // Longer than 300 characters, so that a search which cut titles at a shorter fixed length
    // would fail both the whole comparison and the one on the end.
    const std::string LongTitle = std::string(300, 'X') + std::to_string(::getpid());
    win::HWND AppWnd = 0, MainWnd = 0, OtherWnd = 0, ExactWnd = 0, LongWnd = 0, UntitledWnd = 0;
    std::vector<win::HWND> All;

    // Notes the handle in All even when creation failed, so that SetUp can check the handles
    // together. A UserData of 0 leaves the window unmarked.
    win::HWND Make(const std::string& ClassName, const std::string& Text, int32_t UserData) {
        const win::HWND Wnd = win::CreateTopLevelWindow(ClassName, Text, nullptr);
        if (UserData != 0)
            win::SetWindowLongA(Wnd, win::GWL_USERDATA, UserData);
        All.push_back(Wnd);
        return Wnd;
    }

    void SetUp() override {
        // In the order of creation, which is the order of the search.
        AppWnd = Make(App, Title, OwnMark());                       // right mark, other class
        MainWnd = Make(Mdi, Title + " - [Posteingang]", OwnMark()); // the mail product's main form
        OtherWnd = Make(Mdi, "Anderes Programm", 0);
        ExactWnd = Make(Mdi, Title, OwnMark(1));
        LongWnd = Make(Mdi, LongTitle, 0);
        UntitledWnd = Make(Mdi, "", 0);
        for (win::HWND Wnd : All)
            ASSERT_NE(Wnd, 0u);
    }
    void TearDown() override {
        for (win::HWND Wnd : All)
            win::DestroyWindow(Wnd);
        // The placement test installs a handler that captures its own locals by reference. They
        // are gone by now, so the handler must not outlive the test.
        SetWindowPosHandler(nullptr);
    }
};

// In this five-argument search an empty class, an empty title and a mark of 0 each switch their
// filter off, and the filters that remain must all match. "title as prefix" passes over AppWnd for
// its class and stops at MainWnd, although ExactWnd would match too.
TEST_F(kxSysUtilsWindowsTest, SearchPassesEveryGivenFilter) {
    // Lower case and without the leading "T" of Mdi, so it matches as a contained text or as an
    // ending, provided that case is ignored.
    const std::string LowerPart = "frmmdiparent" + std::to_string(::getpid());
    const struct {
        const char* Name;
        std::string ClassName, WindowName;
        TkxCompareKind ClassCompare, NameCompare;
        int32_t UserData;
        // 0 stands for no match.
        win::HWND Expected;
    } Cases[] = {
        {"class alone gives the first of the class", Mdi, "", ckEqual, ckEqual, 0, MainWnd},
        {"mark with a class skips the other class", Mdi, "", ckEqual, ckEqual, OwnMark(), MainWnd},
        {"mark alone", "", "", ckEqual, ckEqual, OwnMark(), AppWnd},
        {"other mark alone", "", "", ckEqual, ckEqual, OwnMark(1), ExactWnd},
        {"title alone", "", Title, ckEqual, ckEqual, 0, AppWnd},
        {"class and title", Mdi, Title, ckEqual, ckEqual, 0, ExactWnd},
        {"title as prefix", Mdi, Title, ckEqual, ckStartsWith, 0, MainWnd},
        {"prefix and mark", Mdi, Title, ckEqual, ckStartsWith, OwnMark(), MainWnd},
        {"equal title with the wrong mark", Mdi, Title, ckEqual, ckEqual, OwnMark(), 0},
        {"class contained, any case", LowerPart, "", ckContains, ckEqual, 0, MainWnd},
        {"class prefix, title suffix", "tfrmMDI", "#" + std::to_string(::getpid()) + " - [posteingang]", ckStartsWith,
         ckEndsWith, 0, MainWnd},
        {"class suffix", LowerPart, "Anderes", ckEndsWith, ckStartsWith, 0, OtherWnd},
        {"long title compared whole", "", LongTitle, ckEqual, ckEqual, 0, LongWnd},
        {"end of a long title", "", "X" + std::to_string(::getpid()), ckEqual, ckEndsWith, 0, LongWnd},
        {"unknown class", Own("TUnbekannt"), "", ckEqual, ckEqual, 0, 0},
        {"unknown mark", Mdi, "", ckEqual, ckEqual, OwnMark(2), 0},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(FindWindow(C.ClassName, C.WindowName, C.ClassCompare, C.NameCompare, C.UserData), C.Expected)
            << C.Name;
}

// The two-argument search has no way to leave a filter out. With Mdi and an empty title it gives
// UntitledWnd, where the five-argument search gives MainWnd.
TEST_F(kxSysUtilsWindowsTest, PlainSearchTakesEmptyTextsLiterally) {
    EXPECT_EQ(FindWindow(Mdi, Title), ExactWnd);
    EXPECT_EQ(FindWindow(App, Title), AppWnd);
    EXPECT_EQ(FindWindow(Mdi, ""), UntitledWnd); // an empty title, not any title
    EXPECT_EQ(FindWindow("", Title), 0u);        // no window has an empty class name
}

TEST_F(kxSysUtilsWindowsTest, WindowPlacementGoesToTheGuiLayer) {
    // With no handler installed, placing an existing window simply succeeds.
    EXPECT_TRUE(SetWindowPos(MainWnd, win::HWND_TOP, 1, 2, 3, 4, 0));
    // Cleared first, so that the code read below can only come from the failing call.
    win::SetLastError(0);
    EXPECT_FALSE(SetWindowPos(0x7FFFFFF0u, win::HWND_TOP, 1, 2, 3, 4, 0));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_WINDOW_HANDLE);

    struct {
        win::HWND Wnd, After;
        int32_t X, Y, CX, CY;
        uint32_t Flags;
    } Got{};
    // The handler answers false, the opposite of the result without a handler, which proves that
    // its answer is what SetWindowPos returns.
    SetWindowPosHandler(
        [&](win::HWND Wnd, win::HWND After, int32_t X, int32_t Y, int32_t CX, int32_t CY, uint32_t Flags) {
            Got = {Wnd, After, X, Y, CX, CY, Flags};
            return false;
        });
    // These flags tell the receiver to ignore size and position, yet the numbers must still arrive
    // unchanged.
    const uint32_t Flags = win::SWP_NOSIZE | win::SWP_NOMOVE | win::SWP_NOACTIVATE;
    EXPECT_FALSE(SetWindowPos(MainWnd, win::HWND_TOPMOST, 10, 20, 300, 400, Flags));
    EXPECT_EQ(Got.Wnd, MainWnd);
    EXPECT_EQ(Got.After, win::HWND_TOPMOST);
    EXPECT_EQ(Got.X, 10);
    EXPECT_EQ(Got.Y, 20);
    EXPECT_EQ(Got.CX, 300);
    EXPECT_EQ(Got.CY, 400);
    EXPECT_EQ(Got.Flags, Flags);
}

// ---- Across processes ---------------------------------------------------------------

// The window layer's peer program with its standard input and output on pipes.
class Peer {
public:
    // Takes Args by value because the program path is put in front. If a pipe or the spawn fails,
    // the object still exists and Read gives an empty line, so a test notices at its first read.
    explicit Peer(std::vector<std::string> Args) {
        int In[2], Out[2];
        // Close-on-exec keeps this process's pipe ends out of the peer. The copies made by dup2
        // lack the flag and survive as its standard input and output.
        if (::pipe2(In, O_CLOEXEC) != 0 || ::pipe2(Out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t Actions;
        posix_spawn_file_actions_init(&Actions);
        posix_spawn_file_actions_adddup2(&Actions, In[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&Actions, Out[1], STDOUT_FILENO);
        Args.insert(Args.begin(), KX_WIN_PEER);
        std::vector<char*> Argv;
        // The pointers lead into the strings of Args, so they are taken after the insertion, which
        // may move those strings.
        for (auto& A : Args)
            Argv.push_back(A.data());
        Argv.push_back(nullptr);
        if (posix_spawn(&FPid, KX_WIN_PEER, &Actions, nullptr, Argv.data(), environ) != 0)
            FPid = -1;
        // The peer's ends are closed here too. If this process kept the write end of the output,
        // Read would block for good after the peer ended.
        posix_spawn_file_actions_destroy(&Actions);
        ::close(In[0]);
        ::close(Out[1]);
        FIn = In[1];
        FOut = Out[0];
    }
    ~Peer() {
        if (FIn >= 0)
            ::close(FIn);
        // The test for a positive id matters: kill with -1 would signal every process this user
        // may signal. Waiting after the kill reaps the child.
        if (FPid > 0) {
            ::kill(FPid, SIGKILL);
            ::waitpid(FPid, nullptr, 0);
        }
        if (FOut >= 0)
            ::close(FOut);
    }

    void Say(const std::string& Line) const {
        const std::string Text = Line + "\n";
        [[maybe_unused]] ssize_t N = ::write(FIn, Text.data(), Text.size());
    }
    // The next line of output; empty when the peer has ended.
    std::string Read() {
        std::string Line;
        char C;
        // Reads single bytes, so nothing behind the newline is taken from the pipe and lost to the
        // next call.
        while (::read(FOut, &C, 1) == 1) {
            if (C == '\n')
                return Line;
            Line += C;
        }
        return Line;
    }

private:
    pid_t FPid = -1;
    int FIn = -1, FOut = -1;
};

TEST(kxSysUtilsWindowsProcesses, SearchFindsTheWindowOfAnotherProgram) {
    const std::string Mdi = Own("TfrmMdiParent");
    const std::string Title = "Velanti Brevalunde 4.0 #" + std::to_string(::getpid());
    Peer Other({"--no-qt", "window", Mdi, Title + " - [Posteingang]"});
    const std::string Ready = Other.Read();
    ASSERT_EQ(Ready.rfind("ready ", 0), 0u) << Ready;
    // The handle follows "ready ", which is six characters long. Base 0 accepts decimal as well as
    // 0x notation.
    const win::HWND Wnd = win::HWND(std::strtoul(Ready.c_str() + 6, nullptr, 0));

    EXPECT_EQ(FindWindow(Mdi, Title, ckEqual, ckStartsWith, OwnMark()), 0u); // no mark yet
    Other.Say("userdata " + std::to_string(OwnMark()));
    ASSERT_EQ(Other.Read(), "ok");
    EXPECT_EQ(FindWindow(Mdi, Title, ckEqual, ckStartsWith, OwnMark()), Wnd);
    EXPECT_EQ(FindWindow("", "", ckEqual, ckEqual, OwnMark()), Wnd);

    // A renamed window no longer passes the title filter, whatever its mark.
    Other.Say("title Velanti Brevalunde 5.0");
    ASSERT_EQ(Other.Read(), "ok");
    EXPECT_EQ(FindWindow(Mdi, Title, ckEqual, ckStartsWith, OwnMark()), 0u);
    EXPECT_EQ(FindWindow(Mdi, "", ckEqual, ckEqual, OwnMark()), Wnd);
    Other.Say("quit");
}

} // namespace
