// Shell execution with real programs started without a shell, a recording xdg-open first
// on PATH, and the German errors of the result codes.
#include "Runtime/kxShellAPI.h"
#include "test_kxFileSupport.h"

#include "Runtime/kxException.h"
#include "platform/win/CodePage.h"
#include "platform/win/Shell.h"

#include <cerrno>

using namespace kxfiletest;

namespace {

// Adds nothing to FileTest; it gives the tests below their suite name while they share the base's
// FDir, FBin and FEnv.
class kxShellAPI : public FileTest {};

// The message HandleShellExecute raises for a code, or nothing.
std::optional<std::string> MessageOf(int32_t Code, const std::string& FileName) {
    // Only EkxShellExecError is caught. Any other exception leaves this helper and fails the
    // calling test, so an empty result means that the code raised nothing at all.
    try {
        HandleShellExecute(Code, FileName);
    } catch (const EkxShellExecError& e) {
        return e.Message();
    }
    return std::nullopt;
}

} // namespace

// A plain TEST without the fixture, because HandleShellExecute is given just a number and a name
// here and C:\a.txt need not exist.
TEST(kxShellAPIErrors, EveryFailingCodeHasItsText) {
    struct Case {
        int32_t Code;
        const char* Named; // UTF-8, with the name C:\a.txt
        // Expected text when the file name is empty. It equals Named for codes whose message never
        // mentions the file, such as 0, 8 or 29.
        const char* Plain;
    } cases[] = {
        {0, "Das Betriebssystem hat nicht genügend Speicher zur Verfügung.",
         "Das Betriebssystem hat nicht genügend Speicher zur Verfügung."},
        {2, "Die Datei \"C:\\a.txt\" konnte nicht gefunden werden.", "Die Datei konnte nicht gefunden werden."},
        {3, "Der Verzeichnispfad von \"C:\\a.txt\" konnte nicht gefunden werden.",
         "Der Verzeichnispfad konnte nicht gefunden werden."},
        {5, "Das Betriebssystem verweigert den Zugriff auf die Datei \"C:\\a.txt\".",
         "Das Betriebssystem verweigert den Zugriff."},
        {8, "Es ist nicht genügend Arbeitsspeicher verfügbar.", "Es ist nicht genügend Arbeitsspeicher verfügbar."},
        {11, "Die EXE-Datei ist keine gültige Win32-Anwendung.", "Die EXE-Datei ist keine gültige Win32-Anwendung."},
        {26, "Die Datei \"C:\\a.txt\" kann nicht durch mehrere Benutzer geöffnet werden.",
         "Die Datei kann nicht durch mehrere Benutzer geöffnet werden."},
        {27, "Die Programmverknüpfung ist unvollständig oder ungültig.",
         "Die Programmverknüpfung ist unvollständig oder ungültig."},
        {28, "Die DDE Transaktion konnte nicht vollständig ausgeführt werden. Request timed out.",
         "Die DDE Transaktion konnte nicht vollständig ausgeführt werden. Request timed out."},
        {29, "Die DDE Transaktion schlug fehl.", "Die DDE Transaktion schlug fehl."},
        {30,
         "Die DDE Transaktion kann nicht vollständig ausgeführt werden, weil andere DDE Transaktionen bearbeitet "
         "werden.",
         "Die DDE Transaktion kann nicht vollständig ausgeführt werden, weil andere DDE Transaktionen bearbeitet "
         "werden."},
        {31, "Mit der Datei \"C:\\a.txt\" ist kein Programm zum Öffnen verknüpft.",
         "Mit dieser Datei ist kein Programm zum Öffnen verknüpft."},
        {32, "Die DLL \"C:\\a.txt\" wurde nicht gefunden.", "Die DLL wurde nicht gefunden."},
    };
    for (const auto& c : cases) {
        // The table is UTF-8 but messages are raised in the ANSI code page, so the expected text
        // is converted first; otherwise rows with umlauts, such as code 0, would not match.
        EXPECT_EQ(MessageOf(c.Code, "C:\\a.txt"), win::Utf8ToAnsi(c.Named)) << c.Code;
        EXPECT_EQ(MessageOf(c.Code, ""), win::Utf8ToAnsi(c.Plain)) << c.Code;
    }
    // Being 32 or less is not enough to raise: 1, 4 and 25 lie in gaps between the known codes and
    // stay silent, just like 33 and above or a negative value.
    for (int32_t code : {1, 4, 25, 33, 42, 1000, -1})
        EXPECT_EQ(MessageOf(code, "C:\\a.txt"), std::nullopt) << code;
}

TEST_F(kxShellAPI, ProgramsGetTheirParametersAsSplitArguments) {
    RecordingProgram(FBin / "kxrecorder");
    fs::create_directories(FDir / "work");
    // Results above 32 mean success, as with the Windows ShellExecute; 32 itself is still an error
    // code.
    EXPECT_GT(ShellExec(0, "open", (FBin / "kxrecorder").string(), "a \"b c\" $HOME;touch X", (FDir / "work").string(),
                        win::SW_SHOW),
              32);
    // The quotes group b and c into one argument and are dropped, while $HOME and the semicolon
    // arrive literally. A shell would have expanded the variable and ended the command at the
    // semicolon.
    EXPECT_EQ(RecordedLines(FBin / "kxrecorder", 1), std::vector<std::string>{"run <a> <b c> <$HOME;touch> <X>"});
    // A shell would have run "touch X" in the working directory, so the file's absence there
    // confirms that none was involved.
    EXPECT_FALSE(fs::exists(FDir / "work/X"));
}

TEST_F(kxShellAPI, DocumentsGoToTheDesktopOpener) {
    RecordingProgram(FBin / "xdg-open");
    WriteFile(FDir / "Brief an M\xC3\xBCller.txt", "x");
    // The path goes in as ANSI, yet the recorder must see the UTF-8 name that exists on disk, so
    // this covers the conversion back.
    EXPECT_GT(ShellExec(win::Utf8ToAnsi((FDir / "Brief an M\xC3\xBCller.txt").string())), 32);
    EXPECT_EQ(RecordedLines(FBin / "xdg-open", 1),
              std::vector<std::string>{"run <" + (FDir / "Brief an M\xC3\xBCller.txt").string() + ">"});
}

TEST_F(kxShellAPI, AnExistingFileWithoutProgramGetsTheOpenWithRequest) {
    RecordingProgram(FBin / "kxrecorder");
    const std::string program = (FBin / "kxrecorder").string();
    // The program exists, but the system reports it as not found: the open-with request
    // follows, and there is no open-with dialog here.
    win::SetFileFault([](std::string_view call, const std::string&) { return call == "ShellExecuteA" ? ENOENT : 0; });
    EXPECT_EQ(ShellExec(program), win::SE_ERR_NOASSOC);
    // A file that is really missing stays "not found".
    EXPECT_EQ(ShellExec((FDir / "missing.txt").string()), win::SE_ERR_FNF);
    // Here the parent folder is missing too, which gives the path error instead of the file error.
    EXPECT_EQ(ShellExec((FDir / "nofolder/missing.txt").string()), win::SE_ERR_PNF);
    // The fault must be cleared before the next checks, or their launches would fail with ENOENT
    // and prove nothing about verbs or openers.
    win::SetFileFault({});
    // No program for the verb.
    WriteFile(FDir / "note.txt", "x");
    EXPECT_EQ(ShellExec("print", (FDir / "note.txt").string(), win::SW_SHOW), win::SE_ERR_NOASSOC);
    // No desktop opener at all.
    FEnv.Set("PATH", FBin.string());
    EXPECT_EQ(ShellExec((FDir / "note.txt").string()), win::SE_ERR_NOASSOC);
    // No log means that the program was never started, not even by the faulted launch at the top.
    EXPECT_FALSE(fs::exists(FBin / "kxrecorder.log"));
}

TEST_F(kxShellAPI, HandleShellExecRaisesForFailures) {
    RecordingProgram(FBin / "xdg-open");
    const std::string missing = (FDir / "missing.txt").string();
    EXPECT_THROW(
        {
            try {
                // The inner handler checks the text and rethrows, so that EXPECT_THROW can still
                // check the type. If nothing is raised, the outer macro fails.
                HandleShellExec(missing);
            } catch (const EkxShellExecError& e) {
                EXPECT_EQ(e.Message(), "Die Datei \"" + missing + "\" konnte nicht gefunden werden.");
                throw;
            }
        },
        EkxShellExecError);
    WriteFile(FDir / "note.txt", "x");
    EXPECT_NO_THROW(HandleShellExec(0, "open", (FDir / "note.txt").string(), "", win::SW_SHOW));
    // The recorder was in place before both calls, so a single line shows that the missing file
    // never reached the opener and note.txt did so once.
    EXPECT_EQ(RecordedLines(FBin / "xdg-open", 1).size(), 1u);
}
