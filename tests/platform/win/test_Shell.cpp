/*
 * Checks starting programs, opening documents and addresses, expanding environment variables and
 * finding special folders, with Windows calls answered by the means of a Linux desktop. The
 * fixture builds a private folder with two recording scripts, puts it first on PATH, and the tests
 * then read the scripts' logs to see what was really started. Started programs run detached, so a
 * test must wait for log lines before it compares them. PATH, the working folder and the injected
 * file fault belong to the whole process and have to be put back for the next test. Text goes in
 * as Windows-1252 and is expected as UTF-8 by the programs and in file names.
 */
#include "ScopedEnv.h"
#include "platform/win/File.h"
#include "platform/win/Kernel.h"
#include "platform/win/Shell.h"
#include "platform/win/SysInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace win;
namespace fs = std::filesystem;

namespace {

// A fresh folder per test with a recording program and a fake xdg-open in bin/, which is
// put first on PATH; both write what they were started with.
class ShellTest : public ::testing::Test {
protected:
    std::string dir, bin;
    // Optional, so that PATH can be changed once bin is known and restored at a chosen point in
    // TearDown.
    std::optional<ScopedEnv> path;

    void SetUp() override {
        const char* home = std::getenv("HOME");
        std::string tmpl = std::string(home && *home ? home : "/tmp") + "/shell-XXXXXX";
        // mkdtemp replaces the X characters in the string itself, so dir may only be taken from
        // tmpl afterwards.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        bin = dir + "/bin";
        fs::create_directory(bin);
        // Each start appends one line in one write (a reader never sees half of it): the
        // working folder, then every argument in <>.
        const char* record = "#!/bin/sh\n"
                             "line=\"$(pwd)\"; for a in \"$@\"; do line=\"$line <$a>\"; done\n"
                             "printf '%s\\n' \"$line\" >> \"$0.log\"\n";
        // Both scripts have the same text but log to "$0.log", which keeps them apart:
        // bin/kxrecorder.log and bin/xdg-open.log.
        script(bin + "/kxrecorder", record);
        script(bin + "/xdg-open", record);
        const char* old = std::getenv("PATH");
        // Standing first, the fake xdg-open hides an installed one, so no test opens a real
        // browser or viewer.
        path.emplace("PATH", bin + ":" + (old ? old : "/usr/bin:/bin"));
    }

    void TearDown() override {
        // Cleared first, so that a fault set by a test affects neither the clean-up nor later
        // tests.
        SetFileFault({});
        path.reset();
        std::error_code ec;
        // The overload with an error code does not throw, so a leftover file cannot turn a passed
        // test into a failure.
        fs::remove_all(dir, ec);
    }

    static void script(const std::string& file, const std::string& text) {
        std::ofstream(file) << text;
        ::chmod(file.c_str(), 0755);
    }

    // The lines a recorder wrote, once there are at least `count` (a guard, not a timing).
    static std::vector<std::string> waitForLines(const std::string& log, size_t count) {
        std::vector<std::string> lines;
        // At most 1000 rounds of 10 ms, about ten seconds. After that it returns what is there,
        // and the caller's check of the size fails instead of the test hanging.
        for (int i = 0; i < 1000; ++i) {
            // The log is read from its start in each round, so the earlier lines are dropped. A
            // log that does not exist yet simply gives no lines.
            lines.clear();
            std::ifstream in(log);
            for (std::string line; std::getline(in, line);)
                lines.push_back(line);
            if (lines.size() >= count)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return lines;
    }

    std::vector<std::string> opened(size_t count) const { return waitForLines(bin + "/xdg-open.log", count); }
};

} // namespace

TEST_F(ShellTest, ProgramsStartWithoutAShellFromTheSharedSplitter) {
    fs::create_directory(dir + "/work");
    // Double quotes group "b c" into one argument, while $HOME, the semicolon, the backquotes and
    // the single quotes must arrive as plain text. The literal is split before the last e because
    // \xDF followed by e would be read as one longer hex escape.
    INT_PTR code = ShellExecuteA(0, "open", (bin + "/kxrecorder").c_str(),
                                 "a \"b c\" $HOME;touch INJECTED `id` 'q' Gr\xFC\xDF"
                                 "e",
                                 (dir + "/work").c_str(), SW_SHOW);
    // ShellExecute reports success as any value above 32; the values up to 32 are error codes.
    EXPECT_GT(code, 32);
    auto lines = waitForLines(bin + "/kxrecorder.log", 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], dir + "/work <a> <b c> <$HOME;touch> <INJECTED> <`id`> <'q'> <Gr\xC3\xBC\xC3\x9F"
                              "e>");
    // A shell would have run touch in the working folder and left this file there.
    EXPECT_FALSE(fs::exists(dir + "/work/INJECTED"));
    // The program was started detached: no exited child of ours is left unreaped.
    EXPECT_LE(::waitpid(-1, nullptr, WNOHANG), 0);
}

TEST_F(ShellTest, ProgramsAreFoundOnThePath) {
    EXPECT_GT(ShellExecuteA(0, nullptr, "kxrecorder", "one", nullptr, SW_SHOW), 32);
    // The verb is accepted in any case, and the name with .exe must find the script called
    // kxrecorder. The call above shows that a null verb means open.
    EXPECT_GT(ShellExecuteA(0, "OPEN", "kxrecorder.exe", "two", nullptr, SW_SHOW), 32); // the Windows name
    auto lines = waitForLines(bin + "/kxrecorder.log", 2);
    ASSERT_EQ(lines.size(), 2u);
    // The two programs run independently and may log in either order. Both lines begin with the
    // same working folder, so sorting puts <one> before <two>.
    std::sort(lines.begin(), lines.end());
    EXPECT_NE(lines[0].find(" <one>"), std::string::npos);
    EXPECT_NE(lines[1].find(" <two>"), std::string::npos);
}

TEST_F(ShellTest, FailuresKeepTheWindowsResultCodes) {
    // These files exist, so the codes expected for them come from their kind or the verb and not
    // from a missing file.
    std::ofstream(dir + "/app.exe") << "MZ\x90";
    std::ofstream(dir + "/batch.BAT") << "echo hi";
    std::ofstream(dir + "/note.txt") << "x";
    fs::create_directory(dir + "/folder");
    // A missing file in an existing folder gives SE_ERR_FNF, while a missing folder, a missing
    // working folder or an unmapped drive gives SE_ERR_PNF. Windows programs are a bad format, and
    // verbs or schemes that are not supported have no association.
    struct Case {
        const char* verb;
        std::string file;
        const char* parameters;
        std::string directory;
        INT_PTR code;
    } cases[] = {
        {"open", dir + "/missing", "", "", SE_ERR_FNF},
        {"open", dir + "/nofolder/missing", "", "", SE_ERR_PNF},
        {"open", "", "", "", SE_ERR_FNF},
        {"open", bin + "/kxrecorder", "", dir + "/nofolder", SE_ERR_PNF},
        {"open", dir + "/app.exe", "", "", INT_PTR(ERROR_BAD_FORMAT)},
        {"open", dir + "/batch.BAT", "", "", INT_PTR(ERROR_BAD_FORMAT)},
        {"print", dir + "/note.txt", "", "", SE_ERR_NOASSOC},
        {"explore", dir + "/note.txt", "", "", SE_ERR_NOASSOC},
        {"OPEN", "rundll32.exe", "shell32.dll,OpenAs_RunDLL C:\\a.txt", "", SE_ERR_NOASSOC},
        {"open", "javascript:alert(1)", "", "", SE_ERR_NOASSOC},
        {"open", "vbscript:x", "", "", SE_ERR_NOASSOC},
        {"open", "ms-settings:privacy", "", "", SE_ERR_NOASSOC},
        {"print", "https://example.org/", "", "", SE_ERR_NOASSOC},
        {"open", "Q:\\unmapped\\a.txt", "", "", SE_ERR_PNF},
    };
    // An empty directory in the table is passed as null, so only the row that names a working
    // folder tests one.
    for (const auto& c : cases)
        EXPECT_EQ(ShellExecuteA(0, c.verb, c.file.c_str(), c.parameters,
                                c.directory.empty() ? nullptr : c.directory.c_str(), SW_SHOW),
                  c.code)
            << c.verb << " " << c.file;
    EXPECT_FALSE(fs::exists(bin + "/xdg-open.log")); // none of them reached the opener

    // A refused start, injected because the tests run as root.
    SetFileFault([](std::string_view call, const std::string&) { return call == "ShellExecuteA" ? EACCES : 0; });
    // The recorder exists and may be executed, as the first test shows, so the refusal comes from
    // the injected EACCES alone. A fault function returns an errno value, or 0 to let the call go
    // on.
    EXPECT_EQ(ShellExecuteA(0, "open", (bin + "/kxrecorder").c_str(), "", nullptr, SW_SHOW), SE_ERR_ACCESSDENIED);
}

TEST_F(ShellTest, DocumentsFoldersAndAddressesGoToTheDesktopOpenerAsOneArgument) {
    std::ofstream(dir + "/Gr\xC3\xBC\xC3\x9F"
                        "e.txt")
        << "x";
    std::ofstream(dir + "/report.pdf") << "%PDF";
    ::chmod((dir + "/report.pdf").c_str(), 0755); // execute bits as on a share: still a document
    fs::create_directory(dir + "/folder");
    // Kept because the test changes the working folder of the whole process, which it needs to
    // look up the relative name report.pdf.
    std::string cwd = fs::current_path().string();
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    struct Case {
        const char* verb;
        std::string target;
        std::string argument;
    } cases[] = {
        {"open",
         dir + "/Gr\xFC\xDF"
               "e.txt",
         dir + "/Gr\xC3\xBC\xC3\x9F"
               "e.txt"},
        {nullptr, "report.pdf", dir + "/report.pdf"},
        {"explore", dir + "/folder/", dir + "/folder"},
        {"open", "https://example.org/a b?x=\"1\"&y=$(id)", "https://example.org/a b?x=\"1\"&y=$(id)"},
        {"open", "mailto:info@example.org?subject=Hallo Welt", "mailto:info@example.org?subject=Hallo Welt"},
        {"open", "www.example.org/Suche?nr=0049", "http://www.example.org/Suche?nr=0049"},
        {"open", "file:///tmp/x.html", "file:///tmp/x.html"},
    };
    // The log grows by one line per case. Waiting for line n before the next start keeps the order
    // fixed, so lines.back() belongs to the current case.
    size_t n = 0;
    for (const auto& c : cases) {
        EXPECT_GT(ShellExecuteA(0, c.verb, c.target.c_str(), "--ignored", nullptr, SW_SHOW), 32) << c.target;
        auto lines = opened(++n);
        ASSERT_EQ(lines.size(), n) << c.target;
        // Compares the whole line, which proves that the target came as a single argument and that
        // --ignored was not passed on.
        EXPECT_EQ(lines.back(), dir + " <" + c.argument + ">") << c.target;
    }
    EXPECT_EQ(::chdir(cwd.c_str()), 0);
}

TEST_F(ShellTest, WithoutDesktopOpenerNothingIsAssociated) {
    std::ofstream(dir + "/note.txt") << "x";
    // Only the test's own folder is searched now, and the fake opener lies one level deeper in
    // bin. This object is destroyed before TearDown runs, so the two changes to PATH are undone in
    // the right order.
    ScopedEnv noOpener("PATH", dir);
    EXPECT_EQ(ShellExecuteA(0, "open", (dir + "/note.txt").c_str(), nullptr, nullptr, SW_SHOW), SE_ERR_NOASSOC);
    EXPECT_EQ(ShellExecuteA(0, "open", "https://example.org", nullptr, nullptr, SW_SHOW), SE_ERR_NOASSOC);
}

// Schemes are compared without regard to case. A drive letter, a path with a colon in it and a
// bare www name have no scheme and are refused as well.
TEST(Shell, AllowedSchemes) {
    struct Case {
        const char* target;
        bool allowed;
    } cases[] = {
        {"http://x", true},   {"HTTPS://x", true},     {"mailto:a@b", true},        {"file:///x", true},
        {"ftp://x", true},    {"javascript:x", false}, {"data:text/html,x", false}, {"C:\\x", false},
        {"/home/x:y", false}, {"www.x.de", false},     {"callto:123", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsAllowedUrlScheme(c.target), c.allowed) << c.target;
}

// The scheme comes back in lower case, or empty when there is none. It must start with a letter,
// and a single letter before the colon is taken as a drive, so C:\x gives an empty text.
TEST(Shell, SchemeOfAnAddress) {
    struct Case {
        const char *target, *scheme;
    } cases[] = {
        {"HTTPS://x", "https"}, {"mailto:a@b", "mailto"}, {"a+b-c.d:x", "a+b-c.d"}, {"C:\\x", ""},
        {"/home/x:y", ""},      {"1http://x", ""},        {"www.x.de", ""},         {":x", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UrlScheme(c.target), c.scheme) << c.target;
}

TEST_F(ShellTest, EnvironmentExpansionWithWindowsNames) {
    ScopedEnv a("KXTEST_A", "alpha");
    ScopedEnv b("KXTEST_B", std::string(5000, 'b'));
    std::string tempDir = TempPath();
    ASSERT_FALSE(tempDir.empty());
    // The table adds "\\log" itself, and the expected text has to contain the folder exactly as
    // %TEMP% expands.
    tempDir.pop_back(); // without the trailing delimiter
    // An unknown name stays as it is, and its closing percent sign may open the next name. In
    // "%NO_SUCH_VAR%KXTEST_A%" the text up to the second sign is kept, then %KXTEST_A% is
    // replaced, which gives "%NO_SUCH_VARalpha".
    struct Case {
        const char* text;
        std::string expanded;
    } cases[] = {
        {"%KXTEST_A%", "alpha"},
        {"x%kxtest_a%y", "xalphay"}, // names without regard to case
        {"%KXTEST_A%%KXTEST_A%", "alphaalpha"},
        {"%NO_SUCH_VAR%\\x", "%NO_SUCH_VAR%\\x"},
        {"%NO_SUCH_VAR%KXTEST_A%", "%NO_SUCH_VARalpha"},
        {"100% sicher", "100% sicher"},
        {"%%", "%%"},
        {"%TEMP%\\log", tempDir + "\\log"},
        {"%COMPUTERNAME%", ComputerName()},
        {"%USERPROFILE%", std::getenv("HOME")},
        {"%KXTEST_B%", std::string(5000, 'b')}, // no length limit
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExpandEnvironmentStrings(c.text), c.expanded) << c.text;

    char small[4] = "zzz";
    // "alpha" needs five characters and the terminating zero, so 6 is returned both when the
    // buffer is too small and when it fits. The caller has to compare the result with its buffer
    // size.
    EXPECT_EQ(ExpandEnvironmentStringsA("%KXTEST_A%", small, sizeof(small)), 6u);
    EXPECT_STREQ(small, "zzz"); // too small: the needed size, nothing written
    char fits[6];
    EXPECT_EQ(ExpandEnvironmentStringsA("%KXTEST_A%", fits, sizeof(fits)), 6u);
    EXPECT_STREQ(fits, "alpha");
}

TEST_F(ShellTest, EnvironmentVariables) {
    ASSERT_TRUE(SetEnvironmentVariableA("KXTEST_C", "Gr\xFC\xDF"
                                                    "e"));
    EXPECT_STREQ(std::getenv("KXTEST_C"), "Gr\xC3\xBC\xC3\x9F"
                                          "e"); // UTF-8 for the programs we start
    char buffer[16];
    // On success the length comes without the zero, here 5. With the buffer of 3 below, the needed
    // size comes with it, 6. Both count Windows-1252 characters, although the variable itself
    // holds 7 bytes of UTF-8.
    EXPECT_EQ(GetEnvironmentVariableA("KXTEST_C", buffer, sizeof(buffer)), 5u);
    EXPECT_STREQ(buffer, "Gr\xFC\xDF"
                         "e");
    EXPECT_EQ(GetEnvironmentVariableA("KXTEST_C", buffer, 3), 6u);
    // A null value deletes the variable. Reading it then returns 0, and only the last error tells
    // this from a variable that is empty.
    ASSERT_TRUE(SetEnvironmentVariableA("KXTEST_C", nullptr));
    EXPECT_EQ(GetEnvironmentVariableA("KXTEST_C", buffer, sizeof(buffer)), 0u);
    EXPECT_EQ(GetLastError(), ERROR_ENVVAR_NOT_FOUND);
    // An equals sign separates name and value in the environment block, so a name containing one
    // is refused, as is an empty name.
    EXPECT_FALSE(SetEnvironmentVariableA("A=B", "x"));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(SetEnvironmentVariableA("", "x"));

    // A program we start sees what we set.
    ASSERT_TRUE(SetEnvironmentVariableA("KXTEST_D", "passed on"));
    script(bin + "/kxenv", "#!/bin/sh\necho \"$KXTEST_D\" > \"$0.log\"\n");
    EXPECT_GT(ShellExecuteA(0, "open", (bin + "/kxenv").c_str(), nullptr, nullptr, SW_SHOW), 32);
    EXPECT_EQ(waitForLines(bin + "/kxenv.log", 1), std::vector<std::string>{"passed on"});
    // Removed by hand, since it was set through the tested function and no ScopedEnv restores it.
    SetEnvironmentVariableA("KXTEST_D", nullptr);
}

TEST_F(ShellTest, SpecialFoldersComeFromTheXdgFolders) {
    // The home folder lies inside the test's folder, so the folders created below never touch the
    // real one and TearDown removes them.
    std::string h = dir + "/home";
    fs::create_directories(h + "/cfg");
    // One entry uses $HOME and the other an absolute path, as both forms have to be understood.
    std::ofstream(h + "/cfg/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
                                                "XDG_PICTURES_DIR=\"" +
                                                    dir + "/Bilder\"\n";
    ScopedEnv home("HOME", h);
    ScopedEnv config("XDG_CONFIG_HOME", h + "/cfg");
    ScopedEnv data("XDG_DATA_HOME", nullptr);
    // The XDG rules demand absolute paths, so this value must be ignored and the default .cache
    // below the home folder used.
    ScopedEnv cache("XDG_CACHE_HOME", "relative/ignored");
    ScopedEnv state("XDG_STATE_HOME", nullptr);
    // The slash at the end must not show up in the results, which are expected as common and
    // common/Documents.
    ScopedEnv common("KX_COMMON_DIR", dir + "/common/");
    ScopedEnv templates("XDG_TEMPLATES_DIR", h + "/Vorlagen");
    ScopedEnv music("XDG_MUSIC_DIR", nullptr);
    // The create flag does not change which path is returned. An empty folder means that the id is
    // known but has no counterpart here.
    struct Case {
        int csidl;
        std::string folder;
    } cases[] = {
        {CSIDL_PERSONAL, h + "/Dokumente"},
        {CSIDL_MYPICTURES, dir + "/Bilder"},
        {CSIDL_DESKTOP, h + "/Desktop"},
        {CSIDL_DESKTOP | CSIDL_FLAG_CREATE, h + "/Desktop"},
        {CSIDL_TEMPLATES, h + "/Vorlagen"}, // from the variable
        {CSIDL_MYMUSIC, h},                 // unset: the home folder, as xdg-user-dir answers
        {CSIDL_APPDATA, h + "/cfg"},
        {CSIDL_LOCAL_APPDATA, h + "/.local/share"},
        {CSIDL_INTERNET_CACHE, h + "/.cache"},
        {CSIDL_HISTORY, h + "/.local/state"},
        {CSIDL_STARTUP, h + "/cfg/autostart"},
        {CSIDL_SENDTO, h + "/.local/share/velanti/SendTo"},
        {CSIDL_COMMON_APPDATA, dir + "/common"},
        {CSIDL_COMMON_DOCUMENTS, dir + "/common/Documents"},
        {CSIDL_PROGRAM_FILES, "/opt"},
        {CSIDL_PROGRAM_FILES_COMMON, "/usr/share"},
        {CSIDL_NETWORK, ""},
        {CSIDL_COOKIES, ""},
        {CSIDL_ADMINTOOLS, ""},
        {CSIDL_COMMON_ADMINTOOLS, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SpecialFolderPath(c.csidl), c.folder) << c.csidl;

    // Starts with text in it, so the empty string expected below shows that the call cleared the
    // buffer.
    char path[MAX_PATH] = "x";
    EXPECT_EQ(SHGetFolderPathA(0, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, path), S_FALSE); // not there yet
    EXPECT_STREQ(path, "");
    // The same id gives S_FALSE before the folder exists and S_OK once the flag has created it.
    // The order of these three calls is therefore part of the test.
    EXPECT_EQ(SHGetFolderPathA(0, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
    EXPECT_EQ(std::string(path), h + "/Dokumente");
    EXPECT_TRUE(fs::is_directory(h + "/Dokumente"));
    EXPECT_EQ(SHGetFolderPathA(0, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
    EXPECT_EQ(SHGetFolderPathA(0, CSIDL_NETWORK, nullptr, SHGFP_TYPE_CURRENT, path), E_FAIL);
    // An unknown id is an invalid argument, whereas CSIDL_NETWORK above is known and merely has no
    // folder, which gives E_FAIL.
    EXPECT_EQ(SHGetFolderPathA(0, 0x99, nullptr, SHGFP_TYPE_CURRENT, path), E_INVALIDARG);
    EXPECT_TRUE(SHGetSpecialFolderPathA(0, path, CSIDL_APPDATA, TRUE));
    EXPECT_EQ(std::string(path), h + "/cfg");

    // A folder that cannot be created (refused, injected as the tests run as root).
    SetFileFault([](std::string_view call, const std::string&) { return call == "SHGetFolderPathA" ? EACCES : 0; });
    // Vorlagen has not been created so far, so the call has to try it and meets the injected
    // refusal. The errno value comes back as the matching Windows error wrapped in an HRESULT.
    EXPECT_EQ(SHGetFolderPathA(0, CSIDL_TEMPLATES | CSIDL_FLAG_CREATE, nullptr, 0, path),
              HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(fs::exists(h + "/Vorlagen"));

    // 300 characters are more than the 260 of MAX_PATH, so the path cannot fit the buffer that the
    // C call assumes.
    std::string deep = dir + "/" + std::string(300, 'x');
    ScopedEnv longCommon("KX_COMMON_DIR", deep);
    EXPECT_EQ(SHGetFolderPathA(0, CSIDL_COMMON_APPDATA, nullptr, 0, path), E_NOT_SUFFICIENT_BUFFER);
    EXPECT_EQ(SpecialFolderPath(CSIDL_COMMON_APPDATA), deep); // the C++ form has no limit
}

TEST(Shell, ShellFolderValueNames) {
    struct Case {
        const char* name;
        int csidl;
    } cases[] = {
        {"Personal", CSIDL_PERSONAL},
        {"AppData", CSIDL_APPDATA},
        {"Local AppData", CSIDL_LOCAL_APPDATA},
        {"Common Documents", CSIDL_COMMON_DOCUMENTS},
        {"common appdata", CSIDL_COMMON_APPDATA},
        {"SendTo", CSIDL_SENDTO},
        {"My Pictures", CSIDL_MYPICTURES},
        {"Desktop", CSIDL_DESKTOP},
        {"Local Settings", -1},
        {"Unknown", -1},
    };
    // Names are matched without regard to case, and -1 stands for a name that has no folder id.
    for (const auto& c : cases)
        EXPECT_EQ(ShellFolderCsidl(c.name), c.csidl) << c.name;
}

// Runs without the fixture and its fake opener, so each case must be one that is refused before
// anything starts.
TEST(ShellExecuteEx, OnlyExistingNamesAndTheOpenVerbsAreHandedOn) {
    const struct {
        const char* Name;
        const char* Verb;
        const char* File;
        DWORD Mask;
        INT_PTR Result;
    } Cases[] = {
        {"missing folder", "explore", "/no/such/folder", SEE_MASK_CLASSNAME, SE_ERR_FNF},
        {"find", "find", "/tmp", 0, SE_ERR_NOASSOC},
        {"id list only", "explore", nullptr, SEE_MASK_IDLIST, SE_ERR_NOASSOC},
        {"other verb", "print", "/tmp", 0, SE_ERR_NOASSOC},
    };
    for (const auto& C : Cases) {
        // Zeroed first, so the fields a case does not use are null, and then cbSize is set, which
        // the call requires.
        SHELLEXECUTEINFOA Info{};
        Info.cbSize = sizeof Info;
        Info.lpVerb = C.Verb;
        Info.lpFile = C.File;
        Info.fMask = C.Mask;
        EXPECT_FALSE(ShellExecuteExA(&Info)) << C.Name;
        // The function itself only returns FALSE; the code that tells why is left in hInstApp.
        EXPECT_EQ(Info.hInstApp, C.Result) << C.Name;
    }
    // A structure whose cbSize is still 0 is refused, and so is a null pointer.
    SHELLEXECUTEINFOA Wrong{};
    EXPECT_FALSE(ShellExecuteExA(&Wrong));
    EXPECT_FALSE(ShellExecuteExA(nullptr));
}
