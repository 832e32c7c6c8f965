// The HTML editing service as a process: its commands by WM_COPYDATA through the window
// directory, its replies, and the single instance.
#include "htmleditor/SeitenwirtMain.h"
#include "htmleditor/SeitenwirtMutex.h"
#include "htmleditor/kxHtmlCmds.h"
#include "Runtime/kxRegistry.h"
#include "platform/win/User.h"
#include "platform/win/Windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Starts the service as a child process, sends it commands through its window and judges each one
// by the reply, the files it writes and the registry values it leaves. The fixture holds a folder
// per test process, the child's pid and the window handle. Running() has to succeed before a
// command is sent, because it finds the handle that Send uses. TearDown closes and reaps the child
// recorded in FPid, so a test that ends the service itself sets FPid back to 0. The last test
// calls the value decoder directly and starts no child.
class SeitenwirtProcess : public ::testing::Test {
protected:
    void SetUp() override {
        // The pid keeps test processes running side by side out of each other's folders; a
        // leftover from an earlier process with the same pid is removed first.
        FDir = (fs::path(std::getenv("HOME")) / ("seitenwirt-" + std::to_string(getpid()))).string();
        fs::remove_all(FDir);
        fs::create_directories(FDir);
    }
    void TearDown() override {
        if (FPid > 0) {
            // The close command has to come before Exit, which blocks until the child has ended.
            Send(WMCD_HTML_CLOSE, "");
            Exit(FPid);
        }
        fs::remove_all(FDir);
    }
    static pid_t Start() {
        const pid_t pid = fork();
        if (pid == 0) {
            // execl returns only when it fails. The child then leaves by _exit, which skips the
            // exit handlers and buffers inherited from the test process, and 127 tells Exit's
            // caller that the binary did not start.
            execl(KX_SEITENWIRT, KX_SEITENWIRT, nullptr);
            _exit(127);
        }
        return pid;
    }
    static int Exit(pid_t pid) {
        int status = 0;
        waitpid(pid, &status, 0);
        // A child killed by a signal has no exit code; -1 cannot be mistaken for one, since those
        // run from 0 to 255.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The service, once it answers.
    bool Running() {
        // Recorded before the first poll, so that TearDown also ends a child that never answered.
        FPid = Start();
        // 3000 rounds with pauses of 10 ms give the service about 30 seconds. Finding the window
        // is not enough; it must also answer the alive command with 1.
        for (int i = 0; i < 3000; ++i) {
            FWindow = win::FindWindowA("TApplication", kSeitenwirtTitle);
            if (FWindow && Send(WMCD_HTML_ALIVE, "") == 1)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    int64_t SendBytes(uint64_t code, const void* bytes, size_t size) {
        win::COPYDATASTRUCT data{};
        data.dwData = code;
        data.cbData = win::DWORD(size);
        data.lpData = const_cast<void*>(bytes);
        // The reply is cut to 32 bits and sign-extended, so 0xFFFFFFFF arrives as -1. SendMessageA
        // returns after the command was handled, which is why the record may live on this stack.
        return int32_t(win::SendMessageA(FWindow, win::WM_COPYDATA, 0, win::LPARAM(&data)));
    }
    // The terminating null is counted, so an empty text still travels as one byte.
    int64_t Send(uint64_t code, const std::string& text) { return SendBytes(code, text.c_str(), text.size() + 1); }
    static std::string PageSetup(const std::string& name) {
        return RegReadString(win::HKEY_CURRENT_USER, IEPageSetupKey, name, "<none>");
    }
    std::string File(const std::string& name, const std::string& content) {
        const std::string path = FDir + "/" + name;
        // The temporary stream closes at the end of the statement, so the content is on disk
        // before the path is handed to the service.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::string FDir;
    pid_t FPid = 0;
    win::HWND FWindow = 0;
};

TEST_F(SeitenwirtProcess, AnswersItsCommandsAndASecondStartEndsAtOnce) {
    ASSERT_TRUE(Running());
    EXPECT_EQ(Send(1040, ""), int64_t(int32_t(FWindow))); // not a command: the window's handle
    EXPECT_EQ(Send(WMCD_HTML_OPEN, FDir + "/fehlt.html"), -1);
    const std::string page = File("brief.html", "<html><body><p>Hallo Welt</p></body></html>");
    EXPECT_EQ(Send(WMCD_HTML_OPEN, page), 1);

    // The text of a page, into a file of its own; names in lower case are found too.
    EXPECT_EQ(Send(WMCD_HTML_TOTEXT, "dst:" + FDir + "/brief.txt;src:" + page), 1);
    EXPECT_NE(Read(FDir + "/brief.txt").find("Hallo Welt"), std::string::npos);
    // A source that does not exist is answered with -1, as it is when opening a page.
    EXPECT_EQ(Send(WMCD_HTML_TOTEXT, "SRC:" + FDir + "/fehlt.html"), -1);

    // Bold over the whole document, then saved.
    EXPECT_EQ(Send(WMCD_HTML_OPEN, page), 1);
    // Zeroing the record leaves type 0 in Value, a command without an argument. Number 6 is the
    // one IdentToCmd names Bold.
    THtmlExecCommandData bold{};
    bold.CmdID = 6;
    EXPECT_EQ(SendBytes(WMCD_HTML_EXECCOMMAND, &bold, sizeof bold), 1);
    THtmlExecCommandData pointer = bold;
    pointer.Value[0] = 8; // a text: its data live in the sender's memory
    EXPECT_EQ(SendBytes(WMCD_HTML_EXECCOMMAND, &pointer, sizeof pointer), -1);
    EXPECT_EQ(SendBytes(WMCD_HTML_EXECCOMMAND, &bold, 10), -1); // cut short
    const std::string saved = FDir + "/fett.html";
    EXPECT_EQ(Send(WMCD_HTML_SAVE, saved), 1);
    const std::string html = Read(saved);
    // The engine may express bold as a tag or as a style; either will do.
    EXPECT_TRUE(html.find("<b>") != std::string::npos || html.find("bold") != std::string::npos) << html;

    // Text at the start; UTF-8 with a combining diaeresis comes in precomposed.
    EXPECT_EQ(Send(WMCD_HTML_INSERTTEXT_START, "Gr\x61\xCC\x88\xC3\x9F" "e "), 1);
    EXPECT_EQ(Send(WMCD_HTML_SAVE, saved), 1);
    EXPECT_NE(Read(saved).find("Gr\xE4\xDF" "e"), std::string::npos) << Read(saved);

    THtmlFormPos pos{kHtmlFormPosUnchanged, 100};
    EXPECT_EQ(SendBytes(WMCD_HTML_SETPOS, &pos, sizeof pos), 1);
    // The page-setup values: 0.75 inch on the metric machine too, and nothing when the
    // key's default value names the caller.
    TkxRegistry().DeleteKey(std::string("\\") + IEPageSetupKey);
    // The reply is 0 here and also in the refused case below, so only the registry shows whether
    // the values were written.
    EXPECT_EQ(Send(WMCD_HTML_PRINTVALUES, "Brevalunde"), 0);
    EXPECT_EQ(PageSetup("margin_left"), "0.75000");
    EXPECT_EQ(PageSetup("margin_bottom"), "0.75000");
    EXPECT_EQ(PageSetup("header"), "&u&b&d");
    EXPECT_EQ(PageSetup("footer"), "&w&bSeite &p von &P");
    // The empty name addresses the key's default value. It matches the caller's name although the
    // case differs, so the header stays as it is.
    RegWriteString(win::HKEY_CURRENT_USER, IEPageSetupKey, "", "BREVALUNDE");
    RegWriteString(win::HKEY_CURRENT_USER, IEPageSetupKey, "header", "eigen");
    EXPECT_EQ(Send(WMCD_HTML_PRINTVALUES, "Brevalunde"), 0);
    EXPECT_EQ(PageSetup("header"), "eigen");
    EXPECT_EQ(Send(WMCD_HTML_PRINTFILES, ""), 1);

    // A second start ends at once while the first runs.
    EXPECT_EQ(Exit(Start()), 0);
    EXPECT_EQ(Send(WMCD_HTML_ALIVE, ""), 1);

    EXPECT_EQ(Send(WMCD_HTML_CLOSE, ""), 1);
    EXPECT_EQ(Exit(FPid), 0);
    // The child is already reaped; TearDown must neither send to it nor wait for it again.
    FPid = 0;
}

TEST_F(SeitenwirtProcess, APrintListSkipsMissingFilesAndTakesTheNamesAsTheyStand) {
    const std::string prints = FDir + "/prints";
    fs::create_directories(prints);
    setenv("KX_PRINT_FOLDER", prints.c_str(), 1); // the service's prints become PDF files
    // The child inherits the variable when it is forked. The result is kept until after unsetenv,
    // because a failing ASSERT_TRUE leaves the test at once and later tests would inherit the
    // folder.
    const bool running = Running();
    unsetenv("KX_PRINT_FOLDER");
    ASSERT_TRUE(running);
    const std::string first = File("eins.html", "<html><head><title>Eins</title></head><body>1</body></html>");
    const std::string third = File("drei.html", "<html><head><title>Drei</title></head><body>3</body></html>");
    // The middle file is missing; " " + first names another (missing) file.
    EXPECT_EQ(Send(WMCD_HTML_PRINTFILES, first + "," + FDir + "/fehlt.html, " + first + "," + third + ","), 1);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(prints))
        names.push_back(e.path().filename().string());
    // A directory iterator gives no particular order.
    std::sort(names.begin(), names.end());
    // The names come from the page titles. Had the blank before the third entry been trimmed, Eins
    // would have been printed twice.
    EXPECT_EQ(names, (std::vector<std::string>{"Drei.pdf", "Eins.pdf"}));
}

TEST_F(SeitenwirtProcess, APrintThatFailsAnswersMinusOne) {
    setenv("KX_PRINT_FOLDER", (FDir + "/fehlt").c_str(), 1); // a folder that is not there
    const bool running = Running();
    unsetenv("KX_PRINT_FOLDER");
    ASSERT_TRUE(running);
    const std::string page = File("eins.html", "<html><body>1</body></html>");
    EXPECT_EQ(Send(WMCD_HTML_PRINTFILES, FDir + "/nicht.html"), 1); // missing files are skipped
    // The missing entry is passed over as before; the existing page cannot be written to the
    // absent folder, and that alone turns the reply into -1.
    EXPECT_EQ(Send(WMCD_HTML_PRINTFILES, FDir + "/nicht.html," + page), -1);
    EXPECT_EQ(Send(WMCD_HTML_ALIVE, ""), 1);
}

TEST_F(SeitenwirtProcess, ACommandsExceptionGoesSilentlyIntoTheLogOfTheMinute) {
    const std::string common = FDir + "/common";
    fs::create_directories(common + "/Documents");
    setenv("KX_COMMON_DIR", common.c_str(), 1); // the log folder lies below it
    const bool running = Running();
    unsetenv("KX_COMMON_DIR");
    ASSERT_TRUE(running);
    THtmlExecCommandData pointer{};
    pointer.CmdID = 6;
    pointer.Value[0] = 8; // a text: its data live in the sender's memory
    EXPECT_EQ(SendBytes(WMCD_HTML_EXECCOMMAND, &pointer, sizeof pointer), -1);
    // The second failure gives the log a second entry, which the line of asterisks checked below
    // depends on.
    EXPECT_EQ(SendBytes(WMCD_HTML_EXECCOMMAND, &pointer, sizeof pointer), -1);
    EXPECT_EQ(Send(WMCD_HTML_ALIVE, ""), 1) << "the service goes on";

    std::vector<fs::path> logs;
    for (const auto& e : fs::recursive_directory_iterator(common))
        if (e.path().filename().string().rfind("Seitenwirt ", 0) == 0)
            logs.push_back(e.path());
    ASSERT_FALSE(logs.empty());
    EXPECT_EQ(logs[0].parent_path().filename(), "Brevalunde 4.0");
    std::string log;
    for (const fs::path& path : logs)
        log += Read(path.string());
    const std::string message = "Der Wert des Befehls zeigt in den Speicher des Absenders.\r\n" + std::string(100, '=') +
                                "\r\n" + kSeitenwirtTitle + " vom ";
    EXPECT_NE(log.find(message), std::string::npos) << log.substr(0, 2000);
    EXPECT_NE(log.find("16:10\r\n" + std::string(100, '-') + "\r\nStackliste, erzeugt am "), std::string::npos);
    EXPECT_NE(log.find("ExecCommand"), std::string::npos) << "the throwing command is on the stack";
    EXPECT_NE(log.find("Liste geladener Module:"), std::string::npos);
    EXPECT_NE(log.find(std::string(100, '*')), std::string::npos) << "two entries";
}

// The 16 bytes follow the layout of a VARIANT: the type in the first two bytes, low byte first,
// and the value from byte 8. Types that hold a pointer are refused, since the address means
// nothing in another process.
TEST(SeitenwirtValue, OnlyValuesWhollyInsideTheRecordAreTaken) {
    uint8_t value[16] = {};
    QVariant out;
    value[0] = 3; // VT_I4
    const int32_t n = -7;
    std::memcpy(value + 8, &n, 4);
    ASSERT_TRUE(DecodeCommandValue(value, out));
    EXPECT_EQ(out.toInt(), -7);
    value[0] = 11; // VT_BOOL
    // True is the 16-bit value -1 in this type, so both bytes are set.
    value[8] = 0xFF;
    value[9] = 0xFF;
    ASSERT_TRUE(DecodeCommandValue(value, out));
    EXPECT_TRUE(out.toBool());
    for (uint8_t type : {8, 9, 13, 12}) { // text, dispatch, unknown, variant
        value[0] = type;
        EXPECT_FALSE(DecodeCommandValue(value, out)) << int(type);
    }
    value[0] = 3;
    // The type now reads 0x4003: the integer accepted above has become the address of one.
    value[1] = 0x40; // by reference
    EXPECT_FALSE(DecodeCommandValue(value, out));
}

} // namespace
