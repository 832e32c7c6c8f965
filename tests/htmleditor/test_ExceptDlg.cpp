// The silent exception log: real exceptions through the application's handler, written
// as text or XMP, newest first, with the report's sections in their order.
#include "htmleditor/ExceptDlg.h"

#include "Runtime/kxFileCtrl.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/SysUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Compared for full equality with whole log lines, so it must match the line that closes a report
// section character for character.
const std::string kSeparator(100, '-');

// Only a full CR LF pair splits; a lone line feed stays inside its line. The rest after the last
// pair is added too, so an empty text gives one empty line and a text ending in CR LF gives an
// empty last one.
std::vector<std::string> splitCrLf(const std::string& Text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at; (at = Text.find("\r\n", start)) != std::string::npos; start = at + 2)
        lines.push_back(Text.substr(start, at - start));
    lines.push_back(Text.substr(start));
    return lines;
}

// compare() clamps the length to what Text holds, so a Text shorter than Start simply compares
// unequal and nothing is read past its end.
bool startsWith(const std::string& Text, const std::string& Start) {
    return Text.compare(0, Start.size(), Start) == 0;
}

class SilentLog : public ::testing::Test {
protected:
    // Handler, log folder, silent flag, build date and clock are shared by the whole process, so
    // each test sets them afresh. Silent sends exceptions to the log file instead of a dialog that
    // would wait for an answer.
    void SetUp() override {
        // Two levels below the home folder, kept apart by process id. Neither is created here, so
        // writing the first entry has to make both; cleaning up removes the upper one and with it
        // the lower.
        FDir = (fs::path(std::getenv("HOME")) / ("exceptlog-" + std::to_string(getpid())) / "tief").string();
        fs::remove_all(fs::path(FDir).parent_path());
        SetApplicationLogPath(FDir);
        InitializeHandler();
        TkxExceptionHandler::Silent = true;
        // The seconds are not zero on purpose: the header test can then tell a build time cut to
        // the minute from one written in full.
        TkxExceptionHandler::BuildDate = vcl::EncodeDate(2013, 11, 20) + vcl::EncodeTime(16, 10, 7, 0);
        SetClock(2026, 3, 4, 5, 6, 7);
    }
    void TearDown() override {
        UnInitializeHandler();
        TkxExceptionHandler::Silent = false;
        vcl::SetNowSource(nullptr);
        SetApplicationLogPath("");
        fs::remove_all(fs::path(FDir).parent_path());
    }
    // The clock stands still until the next call, which is what makes the stamps in the log
    // predictable. The lambda holds the time by value because it outlives this function.
    static void SetClock(int Y, int M, int D, int h, int m, int s) {
        const vcl::TDateTime at = vcl::EncodeDate(uint16_t(Y), uint16_t(M), uint16_t(D)) +
                                  vcl::EncodeTime(uint16_t(h), uint16_t(m), uint16_t(s), 0);
        vcl::SetNowSource([at] { return at; });
    }
    // A real throw, handled the way the run loop handles it.
    static void Raise(const std::string& Message) {
        // HandleException gets no exception object, only a null sender, so it has to be called
        // inside the catch block, while the thrown exception is still the current one.
        try {
            throw vcl::Exception(Message);
        } catch (...) {
            vcl::Application->HandleException(nullptr);
        }
    }
    // Read as binary because the tests compare CR LF pairs exactly. A missing file gives an empty
    // text, which then fails the caller's checks.
    std::string Log(const std::string& Name) const {
        std::ifstream in(FDir + "/" + Name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::string FDir;
};

TEST_F(SilentLog, TextEntriesComeNewestFirstWithTheSectionsInOrder) {
    TkxExceptionHandler::SetLogFileName("Fehler.log"); // no folder: the log folder, made on demand
    // One message without and one with a full stop: both must be logged with exactly one.
    Raise("Erster Fehler");
    SetClock(2026, 3, 4, 5, 7, 8);
    Raise("Zweiter Fehler.");

    const std::string log = Log("Fehler.log");
    const std::vector<std::string> lines = splitCrLf(log);
    ASSERT_GT(lines.size(), 10u) << log;
    EXPECT_EQ(lines[0], "2026-03-04 05:07:08");
    // The underline is as long as the stamp above it: ten characters of date, a blank and eight of
    // time make 19.
    EXPECT_EQ(lines[1], std::string(19, '='));
    EXPECT_EQ(lines[2], "Zweiter Fehler.");
    EXPECT_EQ(lines[3], std::string(100, '='));
    EXPECT_TRUE(startsWith(lines[4], vcl::Application->Title() + " vom ")) << lines[4];
    EXPECT_NE(lines[4].find("16:10"), std::string::npos) << lines[4];
    EXPECT_EQ(lines[4].find("16:10:07"), std::string::npos) << lines[4];
    EXPECT_EQ(lines[5], kSeparator);

    // Header, stack, system, modules: each ends with a separator, in this order.
    const std::vector<std::string> heads{"Stackliste, erzeugt am 04.03.2026 05:07", "System:     ", "Liste geladener Module:"};
    size_t at = 6;
    for (const std::string& head : heads) {
        ASSERT_LT(at, lines.size());
        EXPECT_TRUE(startsWith(lines[at], head)) << "expected " << head << " at line " << at << ": " << lines[at];
        // Skips the body of the section and then its separator, which leaves the index on the next
        // heading. If a separator is missing, the index runs past the end and the ASSERT_LT of the
        // next round stops the test before it reads there.
        while (at < lines.size() && lines[at] != kSeparator)
            ++at;
        ++at;
    }
    const size_t system = std::find(lines.begin(), lines.end(), heads[2]) - lines.begin() - 4;
    EXPECT_TRUE(startsWith(lines[system + 1], "Prozessor:  ")) << lines[system + 1];
    EXPECT_TRUE(startsWith(lines[system + 2], "Bildschirm: ")) << lines[system + 2];
    // GoogleTest builds a class name from the suite and test names, and that name shows up in the
    // symbols of the logged stack.
    EXPECT_NE(log.find("SilentLog_TextEntriesComeNewestFirst"), std::string::npos) << "the throwing test is on the stack";
    EXPECT_EQ(log.find("Hierarchie aktiver Controls:"), std::string::npos) << "no active control";

    // Then the separator of stars and the first entry unchanged.
    const std::string stars = "\r\n\r\n\r\n" + std::string(100, '*') + "\r\n\r\n\r\n";
    const size_t star = log.find(stars);
    ASSERT_NE(star, std::string::npos);
    // The stars begin six characters into the match, after three CR LF pairs. A search from 103 on
    // meets only the last three of them, so it can find nothing but a second separator.
    EXPECT_EQ(log.find(std::string(100, '*'), star + 3 + 100), std::string::npos) << "two entries, one separator";
    const std::string first = log.substr(star + stars.size());
    EXPECT_TRUE(startsWith(first, "2026-03-04 05:06:07\r\n" + std::string(19, '=') + "\r\nErster Fehler.\r\n")) << first;
    EXPECT_EQ(first.substr(first.size() - 4), "\r\n\r\n");
    EXPECT_EQ(fs::directory_iterator(FDir)->path().filename(), "Fehler.log") << "no temporary file left";
}

TEST_F(SilentLog, XmpEntriesAreInsertedAfterTheHead) {
    // The extension selects the XMP form, here in mixed case to show that case does not matter.
    // The name without extension reappears in the comment of the head.
    TkxExceptionHandler::SetLogFileName(FDir + "/Dienst.XmP");
    // Angle brackets in a message would read as tags, so the log must carry them as parentheses.
    Raise("Wert <leer>");
    SetClock(2026, 3, 4, 5, 7, 8);
    Raise("Zweiter");

    const std::string log = Log("Dienst.XmP");
    const std::string head =
        "<?xmp version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<!-- Dienst Logfile -->\r\n<XMP>\r\n  <Exceptions>\r\n";
    ASSERT_TRUE(startsWith(log, head)) << log;
    // The second entry has to follow the head directly, so a new entry goes in between the head
    // and the older entries, not at either end of the file.
    EXPECT_TRUE(startsWith(log.substr(head.size()), "  <Exception>\r\n    <Date type=\"timestamp\">2026-03-04 05:07:08</Date>\r\n"
                                                    "    <Message type=\"plain\">\r\n    Zweiter.\r\n    </Message>\r\n"
                                                    "    <Program type=\"plain\">\r\n    "))
        << log;
    EXPECT_EQ(log.find("<?xmp", 1), std::string::npos) << "one head";
    EXPECT_LT(log.find("05:07:08"), log.find("05:06:07"));
    EXPECT_NE(log.find("    Wert (leer).\r\n"), std::string::npos);
    EXPECT_NE(log.find("    <StackDump type=\"plain\">\r\n    <!-- Stackliste, erzeugt am"), std::string::npos);
    EXPECT_NE(log.find("    </StackDump>\r\n    <System type=\"plain\">\r\n    System:     "), std::string::npos);
    EXPECT_NE(log.find("    </System>\r\n    <Modules type=\"plain\">\r\n    <!-- Liste geladener Module -->\r\n"),
              std::string::npos);
    // No active control: the last separator opens the controls tag, which stays unclosed.
    EXPECT_NE(log.find("    </Modules>\r\n    <Controls type=\"plain\">\r\n  </Exception>\r\n"), std::string::npos);
    EXPECT_EQ(log.find("</Controls>"), std::string::npos);
    const std::string end = "  </Exceptions>\r\n</XMP>";
    EXPECT_EQ(log.substr(log.size() - end.size()), end);
    // The first closing tag found is already the one at the end, two blanks into the last lines,
    // so adding the second entry left no earlier one behind.
    EXPECT_EQ(log.find("</Exceptions>"), log.size() - end.size() + 2) << "closed once";
}

TEST_F(SilentLog, TheReportListsTheActiveControlUpThroughItsParents) {
    vcl::TForm form(nullptr);
    form.SetName("frmDienst");
    // The form owns the edit and frees it, so the test must not delete it.
    auto* edit = new vcl::TEdit(&form);
    edit->SetName("edtText");
    edit->SetParent(&form);

    vcl::TStringList lines;
    // An old line that must be gone afterwards: the count of four leaves no room for it, so
    // CreateReport replaces the content of the list instead of adding to it.
    lines.Add("alt");
    CreateReport(&lines, edit, erControls);
    ASSERT_EQ(lines.Count(), 4);
    EXPECT_EQ(lines[0], "Hierarchie aktiver Controls:");
    EXPECT_EQ(lines[1], "TEdit \"edtText\"");
    EXPECT_EQ(lines[2], "TForm \"frmDienst\"");
    EXPECT_EQ(lines[3], kSeparator);
}

// Runs without the fixture, so it sets the log folder itself and resets it at the end. Only names
// are compared; no exception is raised and no log written.
TEST(ExceptionLogName, AnEmptyNameIsTheDefaultAndABareNameLiesInTheLogFolder) {
    SetApplicationLogPath("/tmp/kx-logs-" + std::to_string(getpid()));
    TkxExceptionHandler::SetLogFileName("");
    EXPECT_EQ(TkxExceptionHandler::LogFileName(), ApplicationLogPath(false) + "Error.log");
    TkxExceptionHandler::SetLogFileName("Seitenwirt.log");
    EXPECT_EQ(TkxExceptionHandler::LogFileName(), ApplicationLogPath(false) + "Seitenwirt.log");
    TkxExceptionHandler::SetLogFileName("/var/x/a.log");
    EXPECT_EQ(TkxExceptionHandler::LogFileName(), "/var/x/a.log");
    SetApplicationLogPath("");
}

// Name becomes the suffix of the generated test name, so it must be unique and made of letters,
// digits or underscores.
struct MessageCase {
    const char* Name;
    const char* Message;
    const char* Logged;
};

class ExceptionMessage : public ::testing::TestWithParam<MessageCase> {};

// Text that is empty after trimming stays empty and gets no full stop of its own. A lone line feed
// becomes CR LF, and the stop goes only to the end of the whole text, not to each line.
TEST_P(ExceptionMessage, IsTrimmedAndEndsWithAFullStop) {
    EXPECT_EQ(ExceptionMessageText(GetParam().Message), GetParam().Logged);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExceptionMessage,
                         ::testing::Values(MessageCase{"NoStop", "Datei fehlt", "Datei fehlt."},
                                           MessageCase{"Stop", "Datei fehlt.", "Datei fehlt."},
                                           MessageCase{"Empty", "", ""}, MessageCase{"Blanks", "  \t", ""},
                                           MessageCase{"Trimmed", "  Fehler  ", "Fehler."},
                                           MessageCase{"LineBreaks", "Zeile 1\nZeile 2", "Zeile 1\r\nZeile 2."}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Indent replaces the brackets itself, so its callers need not call XMPValidate first. An empty
// text still counts as one line and yields the bare indent.
TEST(XmpText, AngleBracketsBecomeParenthesesAndIndentFollowsEveryLine) {
    EXPECT_EQ(XMPValidate("a<b>c"), "a(b)c");
    EXPECT_EQ(Indent(4, "x<y>\r\nz"), "    x(y)\r\n    z");
    EXPECT_EQ(Indent(2, ""), "  ");
}

} // namespace
