// The default web browser from the registry, and Navigate with a recording browser and
// xdg-open first on PATH.
#include "Runtime/kxWebUtils.h"
#include "test_kxFileSupport.h"

#include "platform/win/CodePage.h"

#include <cerrno>
#include <climits>

using namespace kxfiletest;

namespace {

// Fixture that builds a small desktop in the test's own home folder. Recording programs stand in
// for the browser and for xdg-open, and tests read from their logs what was started and with which
// arguments.
class kxWebUtils : public FileTest {
protected:
    // The desktop's http handler is a recording program named testbrowser.
    void InstallBrowser() {
        RecordingProgram(FBin / "testbrowser");
        // Two files are needed: this list names the handler for http, and the desktop entry below
        // gives the command line behind that name.
        WriteFile(FHome / ".config/mimeapps.list", "[Default Applications]\n"
                                                   "x-scheme-handler/http=testbrowser.desktop;\n");
        WriteFile(FHome / ".local/share/applications/testbrowser.desktop",
                  "[Desktop Entry]\nName=Test\nExec=testbrowser --new-window %u\nType=Application\n");
    }

    // Nothing but our own programs on PATH, so that no browser of the machine is found.
    void OnlyOurPrograms() { FEnv.Set("PATH", FBin.string()); }

    // Writes the unnamed value of a key, creating the key if needed. The assertions leave only
    // this helper, so a failure is reported but the calling test runs on.
    static void SetDefault(win::HKEY root, const std::string& key, const std::string& value) {
        win::HKEY k = nullptr;
        ASSERT_EQ(win::RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, win::KEY_ALL_ACCESS, nullptr, &k, nullptr),
                  win::ERROR_SUCCESS)
            << key;
        // The size includes the terminating zero, as REG_SZ data is stored with it.
        ASSERT_EQ(win::RegSetValueExA(k, "", 0, win::REG_SZ, reinterpret_cast<const win::BYTE*>(value.c_str()),
                                      win::DWORD(value.size() + 1)),
                  win::ERROR_SUCCESS);
        win::RegCloseKey(k);
    }

    fs::path Opener() const { return FBin / "xdg-open"; }
    fs::path Browser() const { return FBin / "testbrowser"; }
};

} // namespace

TEST_F(kxWebUtils, TheDesktopsBrowserIsTheDefault) {
    InstallBrowser();
    OnlyOurPrograms();
    StartRegistry();
    EXPECT_EQ(DefaultWebbrowser(), Browser().string());
    // From here on the lookup runs as on release 5.1, which reads another registry key than 6.1
    // does. The desktop's browser has to come out either way.
    SetRelease(5, 1, 2600);
    EXPECT_EQ(DefaultWebbrowser(), Browser().string());
}

// The result is an empty text, not an error, on both releases.
TEST_F(kxWebUtils, WithoutABrowserThereIsNone) {
    OnlyOurPrograms();
    StartRegistry();
    EXPECT_EQ(DefaultWebbrowser(), "");
    SetRelease(5, 1, 2600);
    EXPECT_EQ(DefaultWebbrowser(), "");
}

// Release 5.1 takes the command from the http class, release 6.1 from the registered internet
// clients. Either way the program is the quoted part, or the first word if there are no quotes,
// and a missing closing quote means up to the end.
TEST_F(kxWebUtils, TheProgramIsTakenFromTheCommandLine) {
    OnlyOurPrograms();
    StartRegistry();
    SetRelease(5, 1, 2600);
    const std::pair<std::string, std::string> before[] = {
        {"\"/opt/my browser/b\" -new \"%1\"", "/opt/my browser/b"},
        {"/usr/bin/b --x %1", "/usr/bin/b"},
        {"  /usr/bin/b  ", "/usr/bin/b"},
        {"\"/usr/bin/unterminated", "/usr/bin/unterminated"},
        {"", ""},
    };
    for (const auto& [command, program] : before) {
        SetDefault(win::HKEY_CLASSES_ROOT, "http\\shell\\open\\command", command);
        EXPECT_EQ(DefaultWebbrowser(), program) << command;
    }

    SetRelease(6, 1, 7601);
    // The unnamed value of this key names one of its subkeys, and that subkey's Shell\Open\Command
    // holds the command line. With "machine" as the value, the program is /opt/m/b.
    const std::string clients = "Software\\Clients\\StartMenuInternet";
    SetDefault(win::HKEY_LOCAL_MACHINE, clients + "\\machine\\Shell\\Open\\Command", "\"/opt/m/b\" --y");
    SetDefault(win::HKEY_LOCAL_MACHINE, clients + "\\user\\Shell\\Open\\Command", " \"/opt/u/b\" ");
    SetDefault(win::HKEY_LOCAL_MACHINE, clients, "machine");
    EXPECT_EQ(DefaultWebbrowser(), "/opt/m/b");
    // The user's choice comes first.
    SetDefault(win::HKEY_CURRENT_USER, clients, " user ");
    EXPECT_EQ(DefaultWebbrowser(), "/opt/u/b");
    // A user's choice that names no registered client gives an empty result. It does not fall back
    // to the machine's choice.
    SetDefault(win::HKEY_CURRENT_USER, clients, "unregistered");
    EXPECT_EQ(DefaultWebbrowser(), "");
}

// The address is in Windows-1252 and arrives as UTF-8, so FC becomes C3 BC. Blanks, quotes and the
// semicolon must neither split the argument nor reach a command interpreter.
TEST_F(kxWebUtils, AnAddressReachesTheOpenerAsOneArgument) {
    RecordingProgram(Opener());
    const std::string url = "https://example.org/suche?q=Max M\xFCller&x=\"1\";touch X";
    EXPECT_TRUE(Navigate(url, false));
    EXPECT_EQ(RecordedLines(Opener(), 1),
              std::vector<std::string>{"run <https://example.org/suche?q=Max M\xC3\xBCller&x=\"1\";touch X>"});
    EXPECT_TRUE(Navigate("mailto:info@example.org", false));
    EXPECT_EQ(RecordedLines(Opener(), 2).back(), "run <mailto:info@example.org>");
}

TEST_F(kxWebUtils, TheDefaultBrowserGetsTheAddressAsOneArgument) {
    InstallBrowser();
    RecordingProgram(Opener());
    StartRegistry();
    EXPECT_TRUE(Navigate("https://example.org/a b?x=\"1\" --kiosk", true));
    // Here the quotes arrive as %22, whereas the opener in the test above gets them unchanged. The
    // blank stays, and "--kiosk" remains part of the address instead of becoming an option.
    EXPECT_EQ(RecordedLines(Browser(), 1), std::vector<std::string>{"run <https://example.org/a b?x=%221%22 --kiosk>"});
    // A name without scheme goes through the shell, which takes "www." for the web.
    EXPECT_TRUE(Navigate("www.example.org", true));
    EXPECT_EQ(RecordedLines(Opener(), 1), std::vector<std::string>{"run <http://www.example.org>"});
    // Still the one line from the first call, so the browser was not started for the name without
    // a scheme.
    EXPECT_EQ(RecordedLines(Browser(), 1).size(), 1u);
}

// The refusal must hold on both routes, through the opener and through the default browser.
TEST_F(kxWebUtils, OnlyWebAndMailAddressesAreOpened) {
    InstallBrowser();
    RecordingProgram(Opener());
    StartRegistry();
    for (const char* url : {"javascript:alert(1)", "file:///etc/passwd", "ftp://example.org/", "ms-settings:privacy",
                            "vbscript:x", "FILE:C:\\a.txt"}) {
        EXPECT_FALSE(Navigate(url, false)) << url;
        EXPECT_FALSE(Navigate(url, true)) << url;
    }
    // A recording program creates its log when it runs, so a missing log shows that nothing was
    // started.
    EXPECT_FALSE(fs::exists(Opener().string() + ".log"));
    EXPECT_FALSE(fs::exists(Browser().string() + ".log"));
    // Upper-case schemes are the same schemes.
    EXPECT_TRUE(Navigate("HTTPS://example.org/", false));
    EXPECT_EQ(RecordedLines(Opener(), 1), std::vector<std::string>{"run <HTTPS://example.org/>"});
}

TEST_F(kxWebUtils, UnderscoresOfALocalNameAreTriedAsBlanks) {
    RecordingProgram(Opener());
    WriteFile(FDir / "Mein Dokument.txt", "x");
    WriteFile(FDir / "echt_mit_strich.txt", "x");
    // Relative names, since every underscore of the name is replaced, the folder's too.
    char old[PATH_MAX];
    // The working directory belongs to the whole process. The calls up to the change back use
    // EXPECT, so a failing one cannot leave later tests in this folder.
    ASSERT_NE(::getcwd(old, sizeof(old)), nullptr);
    ASSERT_EQ(::chdir(FDir.c_str()), 0);
    EXPECT_TRUE(Navigate("Mein_Dokument.txt", false));
    // A file that really has underscores in its name must still be found under that name.
    EXPECT_TRUE(Navigate("echt_mit_strich.txt", false));
    EXPECT_FALSE(Navigate("gibt_es_nicht.txt", false));
    ASSERT_EQ(::chdir(old), 0);
    // The opener receives full paths, although the names were given relative to the folder.
    EXPECT_EQ(RecordedLines(Opener(), 2),
              (std::vector<std::string>{"run <" + (FDir / "Mein Dokument.txt").string() + ">",
                                        "run <" + (FDir / "echt_mit_strich.txt").string() + ">"}));
}

TEST_F(kxWebUtils, AnAddressIsNeverChangedForARetry) {
    RecordingProgram(Opener());
    int starts = 0;
    // The opener cannot be started: the shell reports "not found".
    win::SetFileFault([&](std::string_view call, const std::string&) {
        // Returning 0 lets other calls run normally, so the fault hits the start of the opener
        // alone.
        if (call != "ShellExecuteA")
            return 0;
        ++starts;
        return ENOENT;
    });
    // The address contains underscores, so a retry with blanks, as local names get, would raise
    // the count to 2.
    EXPECT_FALSE(Navigate("https://my_site.example/a_b", false));
    EXPECT_EQ(starts, 1);
}
