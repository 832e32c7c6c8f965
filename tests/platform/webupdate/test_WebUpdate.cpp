// The web-update component against a loopback HTTPS server: a signed update with a
// cabinet installs completely, and every fault of signature, file, cabinet name, transfer
// or install leaves the program folder as it was.
#include "tests/fixtures/CaseName.h"
#include "tests/fixtures/webupdate/UpdateSite.h"

#include "platform/webupdate/WebUpdate.h"
#include "platform/win/CodePage.h"
#include "platform/win/User.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace {

using namespace updatetest;
using webupdate::TWebUpdate;

// Status texts arrive in the ANSI code page while the literals here are UTF-8. Without the
// conversion a text with an umlaut would never be found.
std::string Ansi(const char* utf8) {
    return win::Utf8ToAnsi(utf8);
}

bool Contains(const std::vector<std::string>& lines, const std::string& part) {
    for (const auto& l : lines)
        if (l.find(part) != std::string::npos)
            return true;
    return false;
}

// Sets up a site and a TWebUpdate whose events write down what they are told. A test publishes a
// control file, calls DoUpdate and then compares these records and the program folder. KeepGoing
// and Answer decide how the events reply.
class WebUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        Site.UseForUpdates();
        // A file no update names; it must survive both a successful and a refused run.
        WriteFile(Site.AppDir() / "data" / "keep.dat", "kept");
        Update.SetURL(Site.Url("update.ini"));
        Update.SetTargetDirectory(Site.AppDir().string());
        // Text and code are stored together, so the last entries of Status and Codes belong to the
        // same report.
        Update.OnStatus = [this](vcl::TObject*, const std::string& text, int32_t code, int32_t) {
            Status.push_back(text);
            Codes.push_back(code);
        };
        // The index counts from 0, although the sections of the control file start at File1.
        Update.OnBeforeFileDownload = [this](vcl::TObject*, int32_t idx, const std::string& descr, std::string&) {
            Downloads.push_back(std::to_string(idx) + ":" + descr);
        };
        // Keeps just the latest report, so after a complete run it shows the last file with
        // position and size equal.
        Update.OnFileProgress = [this](vcl::TObject*, const std::string& name, int64_t pos, int64_t size) {
            LastProgress = name + " " + std::to_string(pos) + "/" + std::to_string(size);
        };
        // The answer goes back through res; false ends the update before the question is asked.
        Update.OnDownloadedWhatsNew = [this](vcl::TObject*, const std::string& text, bool& res) {
            WhatsNew = text;
            res = KeepGoing;
        };
        // Notes the value offered, then declines, so that the test program is not restarted.
        Update.OnAppRestart = [this](vcl::TObject*, bool& allow) {
            RestartAsked = allow;
            allow = false;
        };
        // Serves the question as well as the error box; the type tells them apart.
        Update.OnMessageBox = [this](vcl::TObject*, const std::string& text, uint32_t type) {
            Boxes.push_back(text);
            BoxTypes.push_back(type);
            return Answer;
        };
    }

    // The good update: a cabinet over the program folder and a plain file in a new folder.
    std::vector<TFileSpec> GoodFiles() {
        // prog.bin replaces a file that exists, lib/helper.dat needs a new folder, so undoing the
        // install has to cover both.
        const std::string cab = Site.Cabinet({{"prog.bin", "new program"}, {"lib/helper.dat", "helper"}});
        Site.Put("app.cab", cab);
        Site.Put("readme.txt", "read me");
        // The order matters: the spoilers change files[0] as the cabinet and files[1] as the
        // readme.
        return {{"app.cab", ".", cab, true, "Programmdateien"}, {"readme.txt", "doc/readme.txt", "read me", false, "Hilfe"}};
    }
    // Publishes the text and returns the control-file lines that describe it, here with a size of
    // 28 bytes (12 + 16, line ends included). Restart=1 is what leads to the restart event.
    std::string WhatsNewLines() {
        const std::string text = "Neu: alles\r\nBesser: vieles\r\n";
        Site.Put("whatsnew.txt", text);
        return "WhatsNew=whatsnew.txt\r\nWhatsNewSize=" + std::to_string(text.size()) +
               "\r\nWhatsNewSHA256=" + Sha256(text) + "\r\nRestart=1\r\n";
    }

    // Compares the complete listing of the program folder, so a leftover .old or .new file or an
    // empty new folder fails the test as well. It also looks outside the folder for the file that
    // the climbing names would create.
    void ExpectUnchanged() {
        EXPECT_EQ(ReadFile(Site.AppDir() / "prog.bin"), "old program");
        EXPECT_EQ(ReadFile(Site.AppDir() / "data" / "keep.dat"), "kept");
        std::vector<std::string> left;
        for (const auto& e : fs::recursive_directory_iterator(Site.AppDir()))
            left.push_back(fs::relative(e.path(), Site.AppDir()).string());
        // The directory iterator promises no order.
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"data", "data/keep.dat", "prog.bin"}));
        EXPECT_FALSE(fs::exists(Site.Dir() / "evil.txt"));
    }
    // True when something whose name begins with "webupdate-" lies at any depth below TMPDIR,
    // which has to be set.
    static bool TempFoldersLeft() {
        for (const auto& e : fs::recursive_directory_iterator(std::getenv("TMPDIR")))
            if (e.path().filename().string().rfind("webupdate-", 0) == 0)
                return true;
        return false;
    }

    // Declared before Update, so the site is built first and is still there when Update is
    // destroyed.
    TUpdateSite Site;
    TWebUpdate Update{nullptr};
    std::vector<std::string> Status, Downloads, Boxes;
    std::vector<int32_t> Codes;
    std::vector<uint32_t> BoxTypes;
    std::string WhatsNew, LastProgress;
    bool KeepGoing = true;
    bool RestartAsked = false;
    int32_t Answer = win::IDYES;
};

TEST_F(WebUpdateTest, InstallsASignedUpdateWithItsCabinetAndReportsEachStep) {
    // GoodFiles and WhatsNewLines put their files on the site while the arguments are built, so
    // everything is in place before the run starts.
    Site.Publish(TUpdateSite::Control(GoodFiles(), WhatsNewLines()));
    Update.SetUpdateConnect(webupdate::wucConnectSilent);

    EXPECT_TRUE(Update.DoUpdate());

    EXPECT_EQ(ReadFile(Site.AppDir() / "prog.bin"), "new program");
    EXPECT_EQ(ReadFile(Site.AppDir() / "lib" / "helper.dat"), "helper");
    EXPECT_EQ(ReadFile(Site.AppDir() / "doc" / "readme.txt"), "read me");
    // The replaced file's old and new copies are gone once the install is complete.
    EXPECT_FALSE(fs::exists(Site.AppDir() / "prog.bin.old"));
    EXPECT_FALSE(fs::exists(Site.AppDir() / "prog.bin.new"));
    EXPECT_FALSE(TempFoldersLeft());
    EXPECT_EQ(WhatsNew, "Neu: alles\r\nBesser: vieles\r\n");
    EXPECT_EQ(Downloads, (std::vector<std::string>{"0:Programmdateien", "1:Hilfe"}));
    // "read me" has 7 bytes, and readme.txt is the last file fetched.
    EXPECT_EQ(LastProgress, "readme.txt 7/7");
    ASSERT_EQ(Boxes.size(), 1u); // asked once
    EXPECT_NE(Boxes[0].find("4.0.1.0"), std::string::npos);
    EXPECT_EQ(BoxTypes[0], win::MB_YESNO | win::MB_ICONQUESTION);
    EXPECT_TRUE(RestartAsked);
    // The dial-up mode only writes its line; the run ends with its completion line.
    EXPECT_EQ(Codes.front(), webupdate::wusConnect);
    EXPECT_NE(Status.front().find(Ansi("Einwahl (still)")), std::string::npos);
    EXPECT_EQ(Codes.back(), webupdate::wusDone);
    EXPECT_TRUE(Contains(Status, Site.Url("update.ini")));
    // The signature follows the control file directly, before anything the control file names is
    // requested. The text of the news comes next, and the files follow in their listed order.
    EXPECT_EQ(Site.Requests(), (std::vector<std::string>{"/update.ini", "/update.ini.sig", "/whatsnew.txt", "/app.cab",
                                                         "/readme.txt"}));
}

using Spoiler = std::function<void(TUpdateSite&, std::vector<TFileSpec>&)>;

// A way to spoil the good update (before its control file is published, or after), and a
// part of the reason the component gives.
struct RefusalCase {
    // Before changes the specs or files while the control file is still to be written, so the
    // signature fits the spoilt update. After changes the site behind a finished signature. Either
    // may be nullptr.
    const char* Name;
    Spoiler Before;
    Spoiler After;
    const char* Reason; // UTF-8
};

// Takes the whole fixture along, so a case starts with a site and a program folder of its own.
class Refusals : public WebUpdateTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusals, InstallNothing) {
    auto files = GoodFiles();
    // A std::function made from nullptr is empty and must not be called.
    if (GetParam().Before)
        GetParam().Before(Site, files);
    Site.Publish(TUpdateSite::Control(files));
    if (GetParam().After)
        GetParam().After(Site, files);

    EXPECT_FALSE(Update.DoUpdate());

    ExpectUnchanged();
    EXPECT_FALSE(TempFoldersLeft());
    ASSERT_FALSE(Status.empty());
    // The last report counts: other steps may have been reported before the failure, and the
    // question may have been asked before the error box.
    EXPECT_EQ(Codes.back(), webupdate::wusFailed);
    EXPECT_NE(Status.back().find(Ansi(GetParam().Reason)), std::string::npos) << Status.back();
    ASSERT_FALSE(Boxes.empty());
    EXPECT_EQ(BoxTypes.back(), win::MB_OK | win::MB_ICONERROR);
}

// A cabinet whose one entry's name is patched after gcab made it (same length).
void PatchedName(TUpdateSite& site, std::vector<TFileSpec>& files, const std::string& name) {
    // aaaevil.txt holds the place for the patched name and is as long as the names used below:
    // "../evil.txt" has 11 characters too.
    std::string cab = site.Cabinet({{"prog.bin", "new program"}, {"aaaevil.txt", "evil"}});
    const size_t at = cab.find("aaaevil.txt");
    // ASSERT leaves this function alone, not the test that called it.
    ASSERT_NE(at, std::string::npos);
    // Another length would shift the bytes behind the name, and the cabinet would be broken for a
    // different reason than its name.
    ASSERT_EQ(name.size(), 11u);
    cab.replace(at, name.size(), name);
    site.Put("app.cab", cab);
    // Size and checksum in the control file now fit the patched cabinet, so the refusal has to
    // come from the entry's name and not from the checksum.
    files[0].Bytes = cab;
}

// The faults are kept apart by their reasons. "read mE" has the right 7 bytes, so the checksum
// alone can tell; "read me!" has 8 and "read" 4, and these fail over their size. Names that leave
// the program folder are tried as a file's target and as a cabinet entry, with slashes,
// backslashes, a root and a drive.
INSTANTIATE_TEST_SUITE_P(
    Faults, Refusals,
    ::testing::Values(
        RefusalCase{"TamperedFile", nullptr, [](TUpdateSite& s, auto&) { s.Put("readme.txt", "read mE"); },
                    "Prüfsumme"},
        RefusalCase{"LongerFile", nullptr, [](TUpdateSite& s, auto&) { s.Put("readme.txt", "read me!"); }, "größer"},
        RefusalCase{"ShorterFile", nullptr, [](TUpdateSite& s, auto&) { s.Put("readme.txt", "read"); }, "Größe"},
        RefusalCase{"MissingFile", nullptr, [](TUpdateSite& s, auto&) { fs::remove(s.Root() / "readme.txt"); },
                    "404"},
        RefusalCase{"ControlFileChangedAfterSigning", nullptr,
                    [](TUpdateSite& s, auto&) { s.Put("update.ini", ReadFile(s.Root() / "update.ini") + "\r\n"); },
                    "Signatur"},
        RefusalCase{"SignedByAnotherKey", nullptr,
                    [](TUpdateSite& s, auto& f) {
                        // The signature itself is correct here, but it was made with a key other
                        // than the one the program knows.
                        Run("openssl genpkey -algorithm ed25519 -out " + Quoted(s.Dir() / "other.pem"));
                        s.Publish(TUpdateSite::Control(f), s.Dir() / "other.pem");
                    },
                    "Signatur"},
        RefusalCase{"NoSignature", nullptr, [](TUpdateSite& s, auto&) { fs::remove(s.Root() / "update.ini.sig"); },
                    "404"},
        RefusalCase{"UntrustedServer", nullptr, [](TUpdateSite&, auto&) { unsetenv("KX_CA_FILE"); }, "Übertragung"},
        RefusalCase{"NoPublicKey", nullptr, [](TUpdateSite& s, auto&) { fs::remove(s.KeyFile()); }, "Schlüssel"},
        RefusalCase{"FileAddressOfAnotherScheme", [](TUpdateSite&, auto& f) { f[1].Url = "file:///etc/hostname"; },
                    nullptr, "Protokoll"},
        RefusalCase{"TargetClimbsOut", [](TUpdateSite&, auto& f) { f[1].Target = "../evil.txt"; }, nullptr, "Target"},
        RefusalCase{"EntryClimbsOut", [](TUpdateSite& s, auto& f) { PatchedName(s, f, "../evil.txt"); }, nullptr,
                    "unzulässigen Dateinamen"},
        RefusalCase{"EntryClimbsOutBehindAFolder",
                    [](TUpdateSite& s, auto& f) { PatchedName(s, f, "sub\\..\\..\\x"); }, nullptr,
                    "unzulässigen Dateinamen"},
        RefusalCase{"AbsoluteEntry", [](TUpdateSite& s, auto& f) { PatchedName(s, f, "/tmp/ev.txt"); }, nullptr,
                    "unzulässigen Dateinamen"},
        RefusalCase{"EntryOnADrive", [](TUpdateSite& s, auto& f) { PatchedName(s, f, "C:\\evil.txt"); }, nullptr,
                    "unzulässigen Dateinamen"},
        // The second file's target is a folder: the cabinet's files, installed first, go
        // back (the replaced program gets its old content, the new folder goes).
        RefusalCase{"SecondFileFailsToInstall", [](TUpdateSite&, auto& f) { f[1].Target = "data"; }, nullptr,
                    "keine Datei"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Declining at either question installs nothing and is no failure.
TEST_F(WebUpdateTest, ADeclinedQuestionOrWhatsNewInstallsNothing) {
    // Published once; both runs below use the same site.
    Site.Publish(TUpdateSite::Control(GoodFiles(), WhatsNewLines()));
    Answer = win::IDNO;
    EXPECT_FALSE(Update.DoUpdate());
    ExpectUnchanged();
    // Declining is reported as cancelled, not as failed.
    EXPECT_EQ(Codes.back(), webupdate::wusCancelled);

    Answer = win::IDYES;
    KeepGoing = false;
    // Drops the question of the first run, so that the empty list below speaks for the second run
    // alone.
    Boxes.clear();
    EXPECT_FALSE(Update.DoUpdate());
    ExpectUnchanged();
    // The news come before the question: whoever declines them is not asked any more.
    EXPECT_TRUE(Boxes.empty());
    EXPECT_EQ(Codes.back(), webupdate::wusCancelled);
}

TEST_F(WebUpdateTest, ASecondUpdateOfTheSameFolderIsRefusedWhileOneRuns) {
    Site.Publish(TUpdateSite::Control(GoodFiles()));
    {
        // Stands for the other running update. The lock holds even against a second taker in the
        // same process.
        webupdate::TFolderLock running(Site.AppDir().string());
        ASSERT_TRUE(running.Locked());
        EXPECT_FALSE(Update.DoUpdate());
        // Checked while the lock is held, so the lock leaves no file in the program folder.
        ExpectUnchanged();
        // The refusal comes before the first request to the server.
        EXPECT_TRUE(Site.Requests().empty());
    }
    Status.clear();
    // With the lock gone at the end of the block, the same object can run the update.
    EXPECT_TRUE(Update.DoUpdate());
    EXPECT_EQ(ReadFile(Site.AppDir() / "prog.bin"), "new program");
}

TEST(ControlFile, NamesItsFilesAndRefusesMalformedEntries) {
    const auto control = webupdate::ParseControlFile(
        "; comment\r\n[update]\r\nversion=4.1\r\nFILES=1\r\nRestart=1\r\n[File1]\r\nURL=a.cab\r\n"
        "Target=bin\\tools\\\r\nSize=3\r\nSHA256=" +
        std::string(64, 'A') + "\r\nCAB=1\r\n");
    EXPECT_EQ(control.Version.Text(), "4.1.0.0");
    EXPECT_TRUE(control.Restart);
    ASSERT_EQ(control.Files.size(), 1u);
    EXPECT_EQ(control.Files[0].Target, "bin/tools");
    EXPECT_EQ(control.Files[0].SHA256, std::string(64, 'a'));
    EXPECT_TRUE(control.Files[0].Cabinet);
    // In turn: no version, a version that is not a number, one file announced without its section,
    // and a file with a negative size.
    for (const char* bad : {"[Update]\r\nFiles=0\r\n", "[Update]\r\nVersion=4.x\r\nFiles=0\r\n",
                            "[Update]\r\nVersion=4\r\nFiles=1\r\n",
                            "[Update]\r\nVersion=4\r\nFiles=1\r\n[File1]\r\nURL=a\r\nTarget=a\r\nSize=-1\r\n"})
        EXPECT_THROW(webupdate::ParseControlFile(bad), webupdate::UpdateError) << bad;
}

struct PathCase {
    const char* Name;
    const char* Path;
    const char* Normalised; // nullptr: refused
};

class RelativePaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(RelativePaths, AreNormalisedOrRefused) {
    const auto result = webupdate::NormaliseRelativePath(GetParam().Path);
    // A refused path gives no value at all. The program folder "." is a valid path and gives an
    // empty string, so the two must not be confused.
    if (GetParam().Normalised) {
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, GetParam().Normalised);
    } else {
        // The streamed value is evaluated only when the check fails, so the empty result is not
        // read.
        EXPECT_FALSE(result.has_value()) << *result;
    }
}

// Two dots count as the parent only when they are a whole part of the path: "a..b" stays. A colon
// is refused behind a drive letter and inside a name alike.
INSTANTIATE_TEST_SUITE_P(Names, RelativePaths,
                         ::testing::Values(PathCase{"Plain", "a.txt", "a.txt"},
                                           PathCase{"Backslashes", "lib\\x\\a.dll", "lib/x/a.dll"},
                                           PathCase{"DotsAndDoubleDelimiters", "./lib//./a", "lib/a"},
                                           PathCase{"ProgramFolder", ".", ""},
                                           PathCase{"DotsInANameStay", "a..b", "a..b"},
                                           PathCase{"Parent", "..", nullptr},
                                           PathCase{"ParentInside", "lib/../../a", nullptr},
                                           PathCase{"Absolute", "/etc/passwd", nullptr},
                                           PathCase{"AbsoluteBackslash", "\\a", nullptr},
                                           PathCase{"Drive", "C:a", nullptr},
                                           PathCase{"StreamName", "a:b", nullptr},
                                           PathCase{"ControlCharacter", "a\nb", nullptr}),
                         [](const auto& info) { return std::string(info.param.Name); });

// The query and the last part of the control file's address give way to the file name:
// /u/update.ini?x=1 becomes /u/a.cab. A bare host gets the missing slash, and an address with its
// own scheme stays as it is. The scheme is compared without regard to case.
TEST(Addresses, ResolveAgainstTheControlFilesFolderAndAllowOnlyTheirSchemes) {
    EXPECT_EQ(webupdate::ResolveAddress("https://h/u/update.ini?x=1", "a.cab"), "https://h/u/a.cab");
    EXPECT_EQ(webupdate::ResolveAddress("https://h", "a.cab"), "https://h/a.cab");
    EXPECT_EQ(webupdate::ResolveAddress("https://h/u/update.ini", "ftp://o/a.cab"), "ftp://o/a.cab");
    EXPECT_TRUE(webupdate::IsAllowedAddress("HTTPS://h/a"));
    EXPECT_TRUE(webupdate::IsAllowedAddress("ftp://h/a"));
    EXPECT_FALSE(webupdate::IsAllowedAddress("file:///a"));
    EXPECT_FALSE(webupdate::IsAllowedAddress("gopher://h/a"));
}

} // namespace
