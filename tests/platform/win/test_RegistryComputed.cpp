// The values that Windows computes, answered from Linux's own sources.
#include "test_RegistrySupport.h"

#include "platform/win/Shell.h"
#include "platform/win/SysInfo.h"

#include <sys/stat.h>

using namespace win;
using namespace regtest;

namespace {

// A home of its own, XDG folders inside it and no system data folders.
class ComputedTest : public testing::Test {
protected:
    // The registry location is built here but not yet installed, so a test can still write desktop
    // files or change FLocation before it calls Start(). Home, XDG, PATH and common folders all
    // lie below FDir, which keeps the settings of the machine running the tests out of the
    // expected paths.
    void SetUp() override {
        FDir = TestFolder();
        FHome = FDir / "home";
        fs::create_directories(FHome);
        FEnv.Set("HOME", FHome.string());
        FEnv.Set("XDG_CONFIG_HOME", (FHome / ".config").string());
        FEnv.Set("XDG_DATA_HOME", (FHome / ".local/share").string());
        FEnv.Set("XDG_CACHE_HOME", (FHome / ".cache").string());
        FEnv.Set("XDG_STATE_HOME", (FHome / ".local/state").string());
        FEnv.Set("XDG_CONFIG_DIRS", (FDir / "etc-xdg").string());
        FEnv.Set("XDG_DATA_DIRS", (FDir / "usr-share").string());
        FEnv.Set("PATH", (FDir / "bin").string());
        FEnv.Set("KX_COMMON_DIR", (FDir / "common").string());
        // These three could be exported by the session that runs the tests, and would then compete
        // with the user-dirs.dirs file and the defaults that the shell folder test expects.
        for (const char* v : {"XDG_DESKTOP_DIR", "XDG_DOCUMENTS_DIR", "XDG_PICTURES_DIR"})
            FEnv.Set(v, "");
        FLocation = LocationIn(FDir);
    }
    // Installs a fresh location for the same folder, which drops whatever a test changed in
    // FLocation, such as its MIME file lists. It runs before the fixture's members are destroyed,
    // so FEnv still holds the test's environment at this point.
    void TearDown() override { SetRegistryLocation(LocationIn(FDir)); }

    // Call this after the test's files are written and FLocation is final, and before the first
    // registry call. The tests here keep to that order, so the answers do not depend on whether a
    // source is read at once or on first use.
    void Start() { SetRegistryLocation(FLocation); }

    // An executable file (the browser the desktop names).
    fs::path Program(const std::string& name) {
        // This is the one folder that PATH names, so a program made here can be found by its bare
        // name. The mode is set after the write because the file has to exist first, and the
        // execute bits are what make it count as a program.
        fs::path p = FDir / "bin" / name;
        WriteFile(p, "#!/bin/sh\n");
        ::chmod(p.c_str(), 0755);
        return p;
    }

    fs::path FDir, FHome;
    ScopedEnv FEnv;
    // Holds the test's pending location; changes to it are meant to be made before Start() hands
    // it over.
    RegistryLocation FLocation;
};

// Gives the raw bytes of a DWORD in the machine's own order, for comparison with the data of a
// query. The length is passed explicitly because the bytes may contain zeros: on a little-endian
// machine 1252 is 0x04E4 and gives E4 04 00 00.
std::string dword(DWORD v) {
    return std::string(reinterpret_cast<const char*>(&v), 4);
}

} // namespace

TEST_F(ComputedTest, ComputerNameIsTheSystemsAndReadOnly) {
    Start();
    const char* key = "SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName";
    EXPECT_EQ(QueryString(HKEY_LOCAL_MACHINE, key, "ComputerName"), ComputerName());
    // The comparison above would also hold if both sides were empty, so the name is checked on its
    // own.
    EXPECT_FALSE(ComputerName().empty());
    Key all;
    // KEY_ALL_ACCESS includes the write rights, and the open must fail as a whole rather than hand
    // back a key with fewer rights.
    EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, key, KEY_ALL_ACCESS, all), ERROR_ACCESS_DENIED);
    Key created;
    // The new key is addressed from the root, so the refusal has to come from the path itself and
    // not from the rights of a handle opened earlier.
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, (std::string(key) + "\\Sub").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, created.out(), nullptr),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, key), ERROR_ACCESS_DENIED);
    // Its parents are ordinary keys that show it.
    Key control;
    ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\ComputerName", KEY_READ, control),
              ERROR_SUCCESS);
    // The exact list also shows that the refused delete above left the computed key in place.
    EXPECT_EQ(SubKeys(control), std::vector<std::string>{"ComputerName"});
}

TEST_F(ComputedTest, ShellFoldersComeFromTheXdgFolders) {
    // One folder is given relative to $HOME and one as an absolute path, so both forms are
    // covered. The desktop and template folders are left out on purpose of the cases below: they
    // must fall back to home/Desktop and to the home folder itself.
    WriteFile(FHome / ".config/user-dirs.dirs", "# written by xdg-user-dirs-update\n"
                                                "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
                                                "XDG_PICTURES_DIR=\"/srv/bilder\"\n");
    Start();
    const char* user = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
    const std::string home = FHome.string();
    struct Case {
        const char* name;
        std::string path;
    } cases[] = {
        {"Personal", home + "/Dokumente"},
        {"My Pictures", "/srv/bilder"},
        {"Desktop", home + "/Desktop"},
        {"Templates", home},
        {"AppData", home + "/.config"},
        {"Local AppData", home + "/.local/share"},
        {"Cache", home + "/.cache"},
        {"SendTo", home + "/.local/share/velanti/SendTo"},
        {"Startup", home + "/.config/autostart"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QueryString(HKEY_CURRENT_USER, user, c.name), c.path) << c.name;
    // A folder without a counterpart has no value at all; an empty string here would fail the
    // comparison.
    EXPECT_EQ(QueryString(HKEY_CURRENT_USER, user, "Cookies"), std::nullopt);
    Key expand;
    ASSERT_EQ(Open(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders",
                   KEY_READ, expand),
              ERROR_SUCCESS);
    // The sibling key offers the same folder name, but its type must be the expandable string,
    // which callers pass through environment expansion.
    EXPECT_EQ(Query(expand, "Personal").type, REG_EXPAND_SZ);
    // Reading them for write is refused; the Explorer key beside them stays writable.
    Key write;
    EXPECT_EQ(Open(HKEY_CURRENT_USER, user, KEY_SET_VALUE, write), ERROR_ACCESS_DENIED);
    SetString(Create(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Eigenes"), "x", "1");

    const char* common = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
    // Both paths follow from KX_COMMON_DIR, which SetUp points at FDir/common.
    EXPECT_EQ(QueryString(HKEY_LOCAL_MACHINE, common, "Common AppData"), (FDir / "common").string());
    EXPECT_EQ(QueryString(HKEY_LOCAL_MACHINE, common, "Common Documents"), (FDir / "common/Documents").string());
    // Every value is the shell's folder of the same name.
    for (const auto& [root, path] : {std::pair(HKEY_CURRENT_USER, user), std::pair(HKEY_LOCAL_MACHINE, common)}) {
        Key key;
        ASSERT_EQ(Open(root, path, KEY_READ, key), ERROR_SUCCESS);
        std::vector<std::string> names = ValueNames(key);
        // Without this check an empty enumeration would skip the loop below and let the test pass.
        EXPECT_FALSE(names.empty());
        // Goes from the enumerated name to its folder number and on to the shell's path, so a
        // value added to either key is covered without a change here.
        for (const auto& name : names)
            EXPECT_EQ(QueryString(root, path, name.c_str()), SpecialFolderPath(ShellFolderCsidl(name))) << name;
    }
}

TEST_F(ComputedTest, ProgramFoldersAreReadOnlyValuesOfAnOrdinaryKey) {
    Start();
    const char* key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
    // These two are fixed system paths and do not move with the test's folder.
    EXPECT_EQ(QueryString(HKEY_LOCAL_MACHINE, key, "ProgramFilesDir"), "/opt");
    EXPECT_EQ(QueryString(HKEY_LOCAL_MACHINE, key, "CommonFilesDir"), "/usr/share");
    // Creating the key succeeds although it holds computed values: here the protection applies to
    // single values, not to the key as in the tests above.
    Key k = Create(HKEY_LOCAL_MACHINE, key);
    SetString(k, "Eigener Wert", "ja");
    EXPECT_EQ(QueryString(HKEY_LOCAL_MACHINE, key, "Eigener Wert"), "ja");
    const BYTE b[] = {1};
    // The handle may write, as the value set just before shows, so this refusal depends on the
    // value's name. The delete below uses lower case because value names are compared without
    // regard to case.
    EXPECT_EQ(RegSetValueExA(k, "ProgramFilesDir", 0, REG_BINARY, b, 1), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueA(k, "programfilesdir"), ERROR_ACCESS_DENIED);
    Create(k, "Uninstall\\Velanti");
    std::vector<std::string> names = ValueNames(k);
    // Computed values come first and stored ones after them. The exact list also shows that the
    // refused write and delete neither hid a computed value nor stored a second one under its
    // name.
    EXPECT_EQ(names, (std::vector<std::string>{"ProgramFilesDir", "CommonFilesDir", "Eigener Wert"}));
    // An export leaves the computed values out.
    const std::string file = (FDir / "cv.export").string();
    ASSERT_EQ(RegSaveKeyA(k, file.c_str(), nullptr), ERROR_SUCCESS);
    EXPECT_EQ(ReadFile(file).find("ProgramFilesDir"), std::string::npos);
    // Shows that the export has content, so the missing name above is not just the result of an
    // empty file. Only the first word is searched for, since a space separates the fields of an
    // exported value line.
    EXPECT_NE(ReadFile(file).find("Eigener"), std::string::npos);
}

TEST_F(ComputedTest, TheDefaultBrowserIsTheDesktopsHttpHandler) {
    // The Exec line below gives only a bare name, and the expected command holds the full path, so
    // the program has to be present in the PATH folder.
    const fs::path browser = Program("testbrowser");
    // The text/html entry must not be taken for the http handler, and missing.desktop has no file,
    // so the search has to move on to the second name in the list.
    WriteFile(FHome / ".config/mimeapps.list", "[Default Applications]\n"
                                               "text/html=other.desktop\n"
                                               "x-scheme-handler/http=missing.desktop;testbrowser.desktop;\n");
    WriteFile(FHome / ".local/share/applications/testbrowser.desktop",
              "[Desktop Entry]\nName=Test\nExec=testbrowser --new-window %u\nType=Application\n");
    Start();
    // The expected command quotes the resolved path, keeps the option and turns the desktop's %u
    // into a quoted %1, the placeholder Windows programs replace with the address.
    const std::string command = "\"" + browser.string() + "\" --new-window \"%1\"";
    EXPECT_EQ(QueryString(HKEY_CLASSES_ROOT, "http\\shell\\open\\command", nullptr), command);
    EXPECT_EQ(QueryString(HKEY_CURRENT_USER, "Software\\Clients\\StartMenuInternet", nullptr), "testbrowser");
    // The default value is asked for with an empty name here and with a null one above; both forms
    // must find it.
    EXPECT_EQ(
        QueryString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Clients\\StartMenuInternet\\testbrowser\\Shell\\Open\\Command", ""),
        command);
    Key write;
    EXPECT_EQ(Open(HKEY_CLASSES_ROOT, "http\\shell\\open\\command", KEY_SET_VALUE, write), ERROR_ACCESS_DENIED);
}

TEST_F(ComputedTest, WithoutADesktopHandlerTheDebianAlternativeAnswers) {
    // No mimeapps.list is written in this test, so the program's presence in PATH is the only
    // source for an answer. The command then has no options, just the quoted path and "%1".
    const fs::path alternative = Program("x-www-browser");
    Start();
    EXPECT_EQ(QueryString(HKEY_CLASSES_ROOT, "http\\shell\\open\\command", nullptr),
              "\"" + alternative.string() + "\" \"%1\"");
}

TEST_F(ComputedTest, WithoutAnyBrowserTheKeysAreMissing) {
    // PATH names only the test's bin folder, where no program was put, so a browser installed on
    // the machine cannot answer.
    Start();
    EXPECT_EQ(QueryString(HKEY_CLASSES_ROOT, "http\\shell\\open\\command", nullptr), std::nullopt);
    EXPECT_EQ(QueryString(HKEY_CURRENT_USER, "Software\\Clients\\StartMenuInternet", nullptr), std::nullopt);
}

TEST_F(ComputedTest, ContentTypesMapToTheirWindowsExtension) {
    // The table covers a type with several extensions, one with a single clear first choice (prb
    // before probe) and one with no extension at all.
    WriteFile(FDir / "mime.types", "# comment line\n"
                                   "image/jpeg\t\t\t\tjpeg jpg jpe\n"
                                   "application/x-probe\t\tprb probe\n"
                                   "application/no-extension\n"
                                   "text/plain\t\t\t\tasc txt text\n");
    // Each line holds a weight, a type and a pattern. x-probe also stands in mime.types, which
    // must win over *.other, and *.[ab] is a pattern from which no single extension can be taken.
    WriteFile(FDir / "globs2", "# shared-mime-info\n"
                               "50:application/x-probe:*.other\n"
                               "50:application/x-glob:*.glb\n"
                               "50:application/x-pattern:*.[ab]\n");
    // Replaces both file lists before Start(), so the results come from the two small tables above
    // and not from the MIME tables of the machine.
    FLocation.MimeTypesFiles = {(FDir / "mime.types").string()};
    FLocation.MimeGlobsFiles = {(FDir / "globs2").string()};
    Start();
    struct Case {
        const char* type;
        std::optional<std::string> extension;
    } cases[] = {
        {"image/jpeg", ".jpg"}, // Windows' choice, not the first in mime.types
        {"IMAGE/JPEG", ".jpg"},
        {"text/plain", ".txt"},
        {"application/x-probe", ".prb"}, // mime.types before globs2
        {"application/x-glob", ".glb"},
        {"application/x-pattern", std::nullopt},
        {"application/no-extension", std::nullopt},
        {"application/unknown", std::nullopt},
    };
    // QueryString gives nullopt for each type without an extension, so the loop does not tell a
    // missing key from a key that lacks the value.
    for (const auto& c : cases)
        EXPECT_EQ(QueryString(HKEY_CLASSES_ROOT, (std::string("MIME\\Database\\Content Type\\") + c.type).c_str(),
                              "Extension"),
                  c.extension)
            << c.type;
    Key types;
    ASSERT_EQ(Open(HKEY_CLASSES_ROOT, "MIME\\Database\\Content Type", KEY_READ, types), ERROR_SUCCESS);
    std::vector<std::string> names = SubKeys(types);
    // The names come from two files, so the order has to hold across both; x-glob stands only in
    // globs2 and shows that its types are listed too.
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_NE(std::find(names.begin(), names.end(), "application/x-glob"), names.end());
    Key write;
    EXPECT_EQ(Open(HKEY_CLASSES_ROOT, "MIME\\Database\\Content Type\\image/jpeg", KEY_ALL_ACCESS, write),
              ERROR_ACCESS_DENIED);
}

TEST_F(ComputedTest, CharsetsGiveTheirCodePageOrTheirAlias) {
    Start();
    struct Case {
        const char* charset;
        const char* valueName;
        std::optional<std::string> data;
    } cases[] = {
        {"iso-8859-1", "InternetEncoding", dword(28591)},
        {"iso-8859-1", "Codepage", dword(1252)},
        {"ISO-8859-15", "InternetEncoding", dword(28605)},
        {"utf-8", "InternetEncoding", dword(65001)},
        {"iso-2022-jp", "InternetEncoding", dword(50220)},
        {"windows-1250", "Codepage", dword(1250)},
        {"latin1", "AliasForCharset", std::string("iso-8859-1\0", 11)},
        {"latin1", "InternetEncoding", std::nullopt},
        {"x-nothing", "InternetEncoding", std::nullopt},
    };
    for (const auto& c : cases) {
        Key key;
        std::string path = std::string("MIME\\Database\\Charset\\") + c.charset;
        // An unknown character set has no key, so the open fails and the case must expect nothing.
        // latin1 does open, and its missing InternetEncoding shows up only in the query below.
        if (Open(HKEY_CLASSES_ROOT, path.c_str(), KEY_QUERY_VALUE, key) != ERROR_SUCCESS) {
            EXPECT_EQ(c.data, std::nullopt) << c.charset;
            continue;
        }
        Read r = Query(key, c.valueName);
        // Compares the raw data, so a string's closing zero counts: the alias iso-8859-1 has 10
        // characters and 11 bytes.
        EXPECT_EQ(r.result == ERROR_SUCCESS ? std::optional(r.data) : std::nullopt, c.data)
            << c.charset << " " << c.valueName;
    }
}

// Every alias leads, in one step, to a character set with its code pages: a reader that
// follows aliases ends.
TEST_F(ComputedTest, EveryCharsetAliasNamesACharsetWithCodePages) {
    Start();
    Key charsets;
    ASSERT_EQ(Open(HKEY_CLASSES_ROOT, "MIME\\Database\\Charset", KEY_READ, charsets), ERROR_SUCCESS);
    std::vector<std::string> names = SubKeys(charsets);
    // Makes sure the whole table is listed, since the loop below would pass on an empty one.
    EXPECT_GT(names.size(), 100u);
    for (const auto& name : names) {
        auto alias = QueryString(charsets, name.c_str(), "AliasForCharset");
        // A key without an alias is a character set in its own right and must carry both code
        // pages as DWORD values.
        if (!alias) {
            Key key;
            ASSERT_EQ(Open(charsets, name.c_str(), KEY_READ, key), ERROR_SUCCESS);
            EXPECT_EQ(Query(key, "InternetEncoding").type, REG_DWORD) << name;
            EXPECT_EQ(Query(key, "Codepage").type, REG_DWORD) << name;
            continue;
        }
        Key target;
        ASSERT_EQ(Open(charsets, alias->c_str(), KEY_READ, target), ERROR_SUCCESS) << name << " -> " << *alias;
        // This is what rules out chains and loops: an alias whose target offered only another
        // alias would have no InternetEncoding and fail here.
        EXPECT_EQ(Query(target, "InternetEncoding").result, ERROR_SUCCESS) << name << " -> " << *alias;
    }
}
