// HTML Help on its folder back end and MAPISendMail on xdg-email, each with a fake program
// on PATH that records what it was started with.
#include "ScopedEnv.h"
#include "platform/win/CodePage.h"
#include "platform/win/HtmlHelp.h"
#include "platform/win/Mapi.h"
#include "platform/win/Windows.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace win;
namespace fs = std::filesystem;

namespace {

// A folder per test with bin/ first on PATH; bin/<program> records each start as one line
// of arguments in <>, into <program>.log, and ends with the exit code in bin/<program>.rc.
class FakeProgramTest : public ::testing::Test {
protected:
    // The process id in the name keeps test programs running side by side out of each other's
    // folder. Removing it first clears whatever an aborted run with the same id left behind, above
    // all old logs that Started would count.
    void SetUp() override {
        Dir = (fs::temp_directory_path() / ("help-mail-" + std::to_string(::getpid()))).string();
        fs::remove_all(Dir);
        Bin = Dir + "/bin";
        fs::create_directories(Bin);
        const char* old = std::getenv("PATH");
        // The previous PATH stays behind bin/, so a program without a fake is still found where it
        // normally is.
        Path.emplace("PATH", Bin + ":" + (old ? old : "/usr/bin:/bin"));
    }
    void TearDown() override {
        // The PATH override ends before the folder it points into is deleted.
        Path.reset();
        fs::remove_all(Dir);
    }
    // The script logs beside itself, because $0 is its full path when it was found through PATH:
    // bin/xdg-open writes bin/xdg-open.log. Arguments a and "b c" give the line <a><b c>, and a
    // start without arguments still leaves an empty line, so lines can be counted as starts. The
    // exit code is written into the script text.
    void Fake(const std::string& Program, int ExitCode = 0) {
        // The temporary stream closes at the end of its statement, so the script is complete
        // before it is made executable and started.
        std::string file = Bin + "/" + Program;
        // One write per start: detached starts run side by side and must not mix their lines.
        std::ofstream(file) << "#!/bin/sh\n"
                               "line=''; for a in \"$@\"; do line=\"$line<$a>\"; done\n"
                               "printf '%s\\n' \"$line\" >> \"$0.log\"\n"
                               "exit "
                            << ExitCode << "\n";
        ::chmod(file.c_str(), 0755);
    }
    // The recorded lines; the opener is started detached, so this waits (a guard, not a
    // timing) until there are Count of them.
    std::vector<std::string> Started(const std::string& Program, size_t Count = 1) const {
        std::vector<std::string> lines;
        // 3000 rounds of 10 ms give about 30 seconds. After that the lines found so far are
        // returned, so a missing start fails in the caller's comparison instead of hanging the
        // test.
        for (int i = 0; i < 3000; ++i) {
            lines.clear();
            // The log is read from its beginning in each round; before the first start there is no
            // file, which simply gives no lines.
            std::ifstream in(Bin + "/" + Program + ".log");
            for (std::string line; std::getline(in, line);)
                lines.push_back(line);
            if (lines.size() >= Count)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return lines;
    }
    static void Write(const std::string& File, const std::string& Text) {
        fs::create_directories(fs::path(File).parent_path());
        std::ofstream(File) << Text;
    }

    std::string Dir, Bin;
    // Optional, so that the override can begin in SetUp, once Bin is known, and end in TearDown.
    std::optional<ScopedEnv> Path;
};

using HtmlHelpFolder = FakeProgramTest;

} // namespace

// The .chm file is there, but not the folder of the same name beside it, and the file alone must
// not start the opener.
TEST_F(HtmlHelpFolder, WithoutTheFolderEveryDisplayAnswersZero) {
    Fake("xdg-open");
    const std::string file = Dir + "/brevalunde.chm";
    Write(file, "");
    EXPECT_EQ(HtmlHelpA(0, file.c_str(), HH_DISPLAY_TOPIC, 0), 0u);
    EXPECT_EQ(HtmlHelpA(0, file.c_str(), HH_HELP_CONTEXT, 9420), 0u);
    // The first start creates the log, so no log means that no start has been recorded.
    EXPECT_FALSE(fs::exists(Bin + "/xdg-open.log"));
}

// No .chm file is written here: its path without the extension names the folder, and that folder
// is enough.
TEST_F(HtmlHelpFolder, TheTopicAndMappedContextsOpenTheirPagesInsideTheFolder) {
    Fake("xdg-open");
    const std::string file = Dir + "/brevalunde.chm";
    const std::string folder = Dir + "/brevalunde";
    Write(folder + "/index.html", "<p>Inhalt</p>");
    Write(folder + "/adressen/suche.html", "<p>Suche</p>");
    // This page really exists, so context 66 can only be refused because it lies outside the
    // folder, not because the page is missing.
    Write(Dir + "/geheim.html", "<p>draussen</p>");
    // The map mixes a comment line, CRLF line ends and entries with and without blanks around the
    // equals sign. Only 9420 leads to an existing page inside the folder.
    Write(folder + "/context.map", "; Kontexte\r\n9420 = adressen/suche.html\r\n77=fehlt.html\r\n"
                                   "66=../geheim.html\r\n55=/etc/passwd\r\n");
    DWORD cookie = 0;
    // The address of the cookie travels in the data argument; the value stored there is handed
    // back with HH_UNINITIALIZE at the end.
    HtmlHelpA(0, nullptr, HH_INITIALIZE, reinterpret_cast<DWORD_PTR>(&cookie));
    EXPECT_NE(cookie, 0u);
    HWND topic = HtmlHelpA(0, file.c_str(), HH_DISPLAY_TOPIC, 0);
    ASSERT_NE(topic, 0u);
    EXPECT_TRUE(IsWindow(topic));
    char name[32] = {};
    GetClassNameA(topic, name, sizeof name);
    EXPECT_STREQ(name, "HH Parent");
    // The second display answers with the same handle: the open help window is reused.
    EXPECT_EQ(HtmlHelpA(0, file.c_str(), HH_HELP_CONTEXT, 9420), topic);
    // Unmapped, missing and outside pages open nothing.
    for (DWORD_PTR context : {DWORD_PTR(1), DWORD_PTR(77), DWORD_PTR(66), DWORD_PTR(55)})
        EXPECT_EQ(HtmlHelpA(0, file.c_str(), HH_HELP_CONTEXT, context), 0u) << context;
    // The two detached openers may end in either order.
    auto lines = Started("xdg-open", 2);
    std::sort(lines.begin(), lines.end());
    // Sorted, "adressen" comes before "index". Comparing the whole list also shows that the four
    // refused contexts added no line.
    EXPECT_EQ(lines, (std::vector<std::string>{"<" + folder + "/adressen/suche.html>", "<" + folder + "/index.html>"}));
    HtmlHelpA(0, nullptr, HH_CLOSE_ALL, 0);
    EXPECT_FALSE(IsWindow(topic));
    HtmlHelpA(0, nullptr, HH_UNINITIALIZE, cookie);
}

TEST(HtmlHelpBackEnd, ARecorderTakesTheCallsUntilTheFolderComesBack) {
    struct Recorder : THtmlHelpBackEnd {
        HWND Command(HWND, const std::string& File, UINT Command, DWORD_PTR Data) override {
            Calls.push_back(File + ":" + std::to_string(Command) + ":" + std::to_string(Data));
            // An arbitrary handle, to show that the back end's answer reaches the caller
            // unchanged.
            return 0x12345;
        }
        std::vector<std::string> Calls;
    } recorder;
    SetHtmlHelpBackEnd(&recorder);
    EXPECT_EQ(HtmlHelpA(0, "x.chm", HH_HELP_CONTEXT, 15), 0x12345u);
    // The recorder lives on the stack of this test, so it has to be taken out before the test
    // ends. Null brings the folder back end back, which finds no folder for the next call and
    // answers 0.
    SetHtmlHelpBackEnd(nullptr);
    EXPECT_EQ(HtmlHelpA(0, "/nirgends/x.chm", HH_HELP_CONTEXT, 15), 0u);
    // In "x.chm:15:15" the first 15 is the value of HH_HELP_CONTEXT and the second is the context
    // passed as data. The list holds one entry, so the later call did not come here.
    EXPECT_EQ(recorder.Calls, std::vector<std::string>{"x.chm:15:15"});
}

// ---- MAPISendMail ------------------------------------------------------------------------

namespace {

class SendMail : public FakeProgramTest {
protected:
    // The message structures hold plain pointers to writable text, so the texts are copied into
    // local strings that outlive the call. Files is taken by value for the same reason.
    ULONG Send(const char* Address, std::vector<std::string> Files, const char* Subject = "Fehlerreport E-Mail",
               const char* Body = "Siehe Anhang.") {
        std::string address = Address;
        MapiRecipDesc to;
        to.lpszName = address.data();
        to.lpszAddress = address.data();
        std::vector<MapiFileDesc> files(Files.size());
        for (size_t i = 0; i < Files.size(); ++i)
            files[i].lpszPathName = Files[i].data();
        std::string subject = Subject, body = Body;
        MapiMessage message;
        message.lpszSubject = subject.data();
        message.lpszNoteText = body.data();
        message.nRecipCount = 1;
        message.lpRecips = &to;
        message.nFileCount = ULONG(files.size());
        message.lpFiles = files.data();
        return MAPISendMail(0, 0, &message, MAPI_DIALOG | MAPI_LOGON_UI, 0);
    }
};

} // namespace

TEST_F(SendMail, TheMessageGoesToXdgEmailAsAnArgumentVector) {
    Fake("xdg-email");
    Write(Dir + "/Fehlerreport.txt", "Bericht");
    Write(Dir + "/screenshot.jpg", "jpg");
    // Subject texts reach the program as they are: nothing is read by a shell.
    ULONG rc = Send("SMTP:support@example.org", {Dir + "/Fehlerreport.txt", Dir + "/screenshot.jpg"},
                    "Fehler $(id) `id` \"q\" 'x'; \xDC");
    EXPECT_EQ(rc, SUCCESS_SUCCESS);
    auto lines = Started("xdg-email");
    ASSERT_EQ(lines.size(), 1u);
    // The prefix "SMTP:" is gone, and the byte DC from the ANSI subject has become the UTF-8 pair
    // C3 9C, matching --utf8. Each file follows its own --attach, and the address comes last.
    EXPECT_EQ(lines[0], "<--utf8><--subject><Fehler $(id) `id` \"q\" 'x'; \xC3\x9C><--body><Siehe Anhang.>"
                        "<--attach><" + Dir + "/Fehlerreport.txt><--attach><" + Dir + "/screenshot.jpg>"
                        "<support@example.org>");
}

TEST_F(SendMail, FailuresAreReportedAndNothingIsStartedForABadMessage) {
    Fake("xdg-email", 3);
    Write(Dir + "/a.txt", "a");
    // The fake ends with 3, so the program is started and its exit code turns into the failure.
    // The send therefore has to wait for the program.
    EXPECT_EQ(Send("support@example.org", {Dir + "/a.txt"}), MAPI_E_FAILURE);
    EXPECT_EQ(Started("xdg-email").size(), 1u);
    EXPECT_EQ(Send("support@example.org", {Dir + "/fehlt.txt"}), MAPI_E_ATTACHMENT_NOT_FOUND);
    // In turn: a leading dash that would read as an option, a question mark that would begin mail
    // link parameters, two addresses in one, and a text without an at sign.
    for (const char* address : {"-x@example.org", "a@b.org?attach=/etc/passwd", "a@b.org b@c.org", "kein"})
        EXPECT_EQ(Send(address, {}), MAPI_E_UNKNOWN_RECIPIENT) << address;
    // Still the single line from the first send: the missing attachment and the bad addresses were
    // refused before any start.
    EXPECT_EQ(Started("xdg-email").size(), 1u);
    // Without xdg-email on PATH.
    ScopedEnv path("PATH", Dir + "/leer");
    // The folder "leer" is never created, so the search along PATH finds no program at all.
    EXPECT_EQ(Send("support@example.org", {}), MAPI_E_FAILURE);
}
