// The exception report's text and the mail's files: the head of the exception being
// handled, the sections, the full report, the JPEG quality for the mail and the files made
// under the first free name.
#include "DatabaseFixture.h"

#include "Runtime/kxException.h"
#include "database/DVExceptionfrm.h"
#include "platform/jcl/JclSysInfo.h"
#include "database/prgdataobj.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/fixtures/CaseName.h"

#include <sys/stat.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <vector>

namespace {

// Kept out of line so the throw has a stack frame of its own. The stack section test searches the
// trace for this function's name, which would be lost if the body were merged into the calling
// lambda.
__attribute__((noinline)) void thrower_for_test(const std::string& Message) {
    throw EkxRegistryError(Message);
}

// A second throw site with another exception class, so that two captured exceptions differ in both
// class and throw address.
__attribute__((noinline)) void other_thrower_for_test() {
    throw vcl::EConvertError("other");
}

// Throws through the hook while the tracking is on and gives the exception back.
template <class F> std::exception_ptr thrown(F Throw) {
    try {
        Throw();
    } catch (...) {
        // The pointer keeps the exception object alive after the handler ends, so its stack list
        // can still be looked up by that pointer later in the test.
        return std::current_exception();
    }
    // Reached only when Throw returned normally; the null pointer then makes the caller's later
    // checks fail.
    return nullptr;
}

// Copied into a vector so that one EXPECT_EQ compares the count, the order and the text of the
// lines together and prints the whole list on a mismatch.
std::vector<std::string> linesOf(const vcl::TStrings& Lines) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < Lines.Count(); ++i)
        out.push_back(Lines[i]);
    return out;
}

// Upper-case digits padded with zeros to 16 places, the form the report uses for addresses:
// 0x7F12AB becomes 00000000007F12AB. With 64-bit pointers that is at most 16 digits and the
// terminator, well inside the buffer.
std::string hex16(const void* Address) {
    char text[32];
    std::snprintf(text, sizeof text, "%016" PRIXPTR, reinterpret_cast<uintptr_t>(Address));
    return text;
}

// Tracking has to run before a test throws, because the stack lists are collected at the throw. It
// starts after the base set-up and stops before the base tear-down.
class ReportTextTest : public SuiteFolders {
protected:
    void SetUp() override {
        SuiteFolders::SetUp();
        jcl::JclStartExceptionTracking();
    }
    void TearDown() override {
        jcl::JclStopExceptionTracking();
        // Tests put fixed lambdas in place of the system information and the clock. Both are set
        // back here because the sources outlive the test object, and GoogleTest calls TearDown
        // even after a failed ASSERT.
        jcl::SetSystemInfoSource({});
        vcl::SetNowSource({});
        SuiteFolders::TearDown();
    }
};

// One message as it was raised and the text the report must show for it.
struct MessageCase {
    const char* Message;
    const char* Shown;
};

class ReportMessageTest : public ::testing::TestWithParam<MessageCase> {};

TEST_P(ReportMessageTest, EndsWithAFullStopAndCrLfLineBreaks) {
    EXPECT_EQ(ReportMessageText(GetParam().Message), GetParam().Shown);
}

// The last case mixes line breaks: the CR LF pair stays one break, the lone CR becomes CR LF, and
// the full stop already there is not doubled. The empty message still gets its full stop.
// GoogleTest accepts only unique, non-empty names of letters, digits and underscores, so the
// messages go through a helper instead of being used as names directly.
INSTANTIATE_TEST_SUITE_P(Messages, ReportMessageTest,
                         ::testing::Values(MessageCase{"msg", "msg."}, MessageCase{"msg.", "msg."},
                                           MessageCase{"", "."}, MessageCase{"a\nb", "a\r\nb."},
                                           MessageCase{"a\r\nb\rc.", "a\r\nb\r\nc."}),
                         [](const auto& info) { return testnames::Text(info.param.Message); });

TEST_F(ReportTextTest, TheHeadNamesClassAndAddressOfTheExceptionBeingHandled) {
    // Captured in this order so that the other exception is the latest one when the head is
    // written for the first. Code that used the latest trace would show the wrong address.
    const std::exception_ptr first = thrown([] { thrower_for_test("first"); });
    const std::exception_ptr second = thrown([] { other_thrower_for_test(); });
    const jcl::TJclStackInfoListPtr stack = jcl::JclExceptStackList(first);
    ASSERT_TRUE(stack);

    vcl::TStringList lines;
    AddReportHead(&lines, first, nullptr);
    EXPECT_EQ(linesOf(lines), (std::vector<std::string>{"Exception class: EkxRegistryError",
                                                         "Exception address: " + hex16(stack->Items(0)),
                                                         std::string(100, '-')}))
        << "the address is the first exception's own, not the last one thrown";
    // Guards the check above: if both throws had the same address, the comparison could not tell
    // whose address was printed.
    EXPECT_NE(stack->Items(0), jcl::JclExceptStackList(second)->Items(0));
}

TEST_F(ReportTextTest, AWorkersExceptionNamesItsThreadInsteadOfTheAddress) {
    // Passing this record as the third argument switches the second line of the head from the
    // address to the thread. The class still comes from the exception itself.
    jcl::TJclThreadExceptionInfo info;
    info.ThreadID = 4711;
    info.ThreadName = "TCapiThread";
    info.Exception = thrown([] { thrower_for_test("in a worker"); });

    vcl::TStringList lines;
    AddReportHead(&lines, info.Exception, &info);
    EXPECT_EQ(linesOf(lines), (std::vector<std::string>{"Exception class: EkxRegistryError",
                                                         "Thread: ID 4711, name TCapiThread", std::string(100, '-')}));
}

TEST_F(ReportTextTest, TheStackSectionNamesTheThrowingFunctionAndItsTime) {
    // The clock is fixed before the throw, so the expected time holds whether it is taken at the
    // throw or when the section is written.
    vcl::SetNowSource([] { return vcl::EncodeDate(2024, 3, 15) + vcl::EncodeTime(10, 20, 30, 0); });
    const std::exception_ptr e = thrown([] { thrower_for_test("x"); });
    vcl::TStringList lines;
    AddStackSection(&lines, jcl::JclExceptStackList(e));
    // Heading, at least one frame and the closing line. The ASSERT also keeps the indexes below in
    // range.
    ASSERT_GE(lines.Count(), 3);
    EXPECT_EQ(lines[0], "Stack list, generated 15.03.2024 10:20:30");
    // Only the function name is searched for, since addresses and offsets in a frame line change
    // from build to build.
    EXPECT_NE(lines[1].find("thrower_for_test"), std::string::npos) << lines.Text();
    EXPECT_EQ(lines[lines.Count() - 1], std::string(100, '-'));

    vcl::TStringList none;
    AddStackSection(&none, nullptr);
    EXPECT_EQ(none.Count(), 0) << "without a stack the section is left out";
}

TEST_F(ReportTextTest, TheSystemSectionNamesTheRealSystemProcessorAndDisplay) {
    jcl::TJclSystemInfoSource source;
    source.ReadTextFile = [](const std::string& path) -> std::optional<std::string> {
        if (path == "/etc/os-release")
            return "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n";
        if (path == "/proc/cpuinfo")
            return "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Xeon(R) CPU\n"
                   "cpu MHz\t\t: 2893.204\nflags\t\t: fpu mmx sse\n";
        // Every other path counts as unreadable, so nothing from the test machine's own files can
        // slip into the result through this reader.
        return std::nullopt;
    };
    source.Uname = [] {
        return jcl::TJclUname{"Linux", "6.1.27-18-amd64", "#1 SMP PREEMPT_DYNAMIC Debian 6.1.76-1", "x86_64"};
    };
    jcl::SetSystemInfoSource(source);

    vcl::TStringList lines;
    AddSystemSection(&lines);
    EXPECT_EQ(linesOf(lines),
              (std::vector<std::string>{
                  "System   : Debian GNU/Linux 12 (bookworm) Linux 6.1.27-18-amd64 x86_64, Version: 6.1, Build: 1B, "
                  "\"#1 SMP PREEMPT_DYNAMIC Debian 6.1.76-1\"",
                  "Processor: GenuineIntel, Intel(R) Xeon(R) CPU, 2893 MHz MMX", "Display  : 1024x768 pixels, 32 bpp",
                  std::string(100, '-')}));
}

// A module takes two lines: an opening bracket, 16 hexadecimal digits, a closing bracket, a blank
// and the path from column 19; then 11 blanks and the version. The modules differ between
// machines, so the test checks layout and order for all of them and versions for just two.
TEST_F(ReportTextTest, ModulesAreSortedByAddressWithTheirVersionLines) {
    vcl::TStringList lines;
    AddModulesSection(&lines);
    ASSERT_GE(lines.Count(), 4);
    EXPECT_EQ(lines[0], "List of loaded modules:");
    EXPECT_EQ(lines[lines.Count() - 1], std::string(100, '-'));

    std::vector<uint64_t> addresses;
    std::map<std::string, std::string> versionOf;
    // The heading and the closing line are left out, which also keeps the access to line i + 1 in
    // range.
    for (int32_t i = 1; i < lines.Count() - 1; ++i) {
        if (lines[i][0] != '[')
            continue;
        // Proves that the line has at least 19 characters. Without that, reading column 17 or
        // taking the text from column 19 could run past its end.
        ASSERT_EQ(lines[i].substr(0, 1 + 16 + 2).size(), 19u);
        EXPECT_EQ(lines[i][17], ']') << "addresses have all 16 digits: " << lines[i];
        // Parsing starts behind the opening bracket and stops by itself at the closing one.
        addresses.push_back(std::strtoull(lines[i].c_str() + 1, nullptr, 16));
        const std::string file = std::filesystem::path(lines[i].substr(19)).filename().string();
        EXPECT_EQ(lines[i + 1].substr(0, 11), std::string(11, ' '));
        // Keyed by the bare file name, so the lookups below do not depend on the folders of the
        // build or the system.
        versionOf[file] = lines[i + 1].substr(11);
    }
    EXPECT_TRUE(std::is_sorted(addresses.begin(), addresses.end()));
    // The map's index operator adds an empty text for a module that was not listed, so a missing
    // module fails here as a mismatch.
    EXPECT_EQ(versionOf["test_database"], "4.0.1.255 - 4.0.1.255");
    EXPECT_EQ(versionOf["libc.so.6"], "(no version info)");
}

TEST_F(ReportTextTest, ActiveControlsAreListedUpToTheForm) {
    // The form owns both controls and frees them. The report follows the parents, not the owner:
    // the edit's parent is the scroll box and the box's parent is the form, so the innermost
    // control comes first.
    vcl::TForm form(nullptr);
    form.SetName("MainForm");
    auto* panel = new vcl::TScrollBox(&form);
    panel->SetName("sbxTop");
    panel->SetParent(&form);
    auto* edit = new vcl::TEdit(&form);
    edit->SetName("edtCaller");
    edit->SetParent(panel);

    vcl::TStringList lines;
    AddActiveControlsSection(&lines, edit);
    EXPECT_EQ(linesOf(lines), (std::vector<std::string>{"Active Controls hierarchy:", "TEdit \"edtCaller\"",
                                                         "TScrollBox \"sbxTop\"", "TForm \"MainForm\"",
                                                         std::string(100, '-')}));
    vcl::TStringList none;
    AddActiveControlsSection(&none, nullptr);
    EXPECT_EQ(none.Count(), 0);
}

TEST_F(ReportTextTest, TheFullReportHasTheDateAndTheProgramVersionAboveTheReport) {
    vcl::SetNowSource([] { return vcl::EncodeDate(2024, 3, 15) + vcl::EncodeTime(10, 20, 30, 0); });
    // The build date is read from the program data, so the expectation holds for any build. The
    // report text comes without a final line break and gets one.
    EXPECT_EQ(FullReportText("Text.\r\n\r\nDetails"), "Fehlerreport vom 15.03.2024 10:20:30:\r\n"
                                                     "Programmversion: " +
                                                         vcl::DateToStr(PrgData()->BuildDate) +
                                                         "\r\nText.\r\n\r\nDetails\r\n");
}

TEST_F(ReportTextTest, TheSupportAddressIsAnInstallationSettingEmptyByDefault) {
    EXPECT_EQ(SupportMailAddress(), "");
    // Written between two calls in the same process: the second must give the new address, so the
    // earlier empty answer may not be kept.
    Write(root + "/settings.ini", "[Report]\r\nSupportMailAddress=support@example.org\r\n");
    EXPECT_EQ(SupportMailAddress(), "support@example.org");
}

// ---- The screenshot's JPEG quality ----

struct QualityCase {
    const char* Name;
    std::map<int32_t, size_t> Sizes; // quality -> bytes; missing qualities are too large
    // The quality that must be chosen. When nothing fits it is 20, and that picture is returned
    // although it is above the limit.
    int32_t Kept;
};

class ScreenshotQualityTest : public ::testing::TestWithParam<QualityCase> {};

TEST_P(ScreenshotQualityTest, KeepsTheHighestQualityThatFitsEncodingEachOnce) {
    const QualityCase& c = GetParam();
    std::vector<int32_t> encoded;
    const TScreenshotJPEG fit = FitScreenshotJPEG([&](int32_t quality) {
        encoded.push_back(quality);
        auto found = c.Sizes.find(quality);
        return std::string(found == c.Sizes.end() ? MaxScreenshotBytes + 1 : found->second, char(quality));
    });
    EXPECT_EQ(fit.Quality, c.Kept);
    EXPECT_EQ(fit.Bytes, std::string(fit.Bytes.size(), char(c.Kept))) << "the bytes are the kept quality's";
    // The limit is checked only for a quality with a listed size; in the NeverFits case the kept
    // picture is too large by design.
    if (c.Sizes.count(c.Kept)) {
        EXPECT_LE(fit.Bytes.size(), MaxScreenshotBytes);
    }
    std::vector<int32_t> unique = encoded;
    // std::unique finds only neighbouring duplicates, so the list is sorted first. The order of
    // the calls is therefore not tested, only that none repeats.
    std::sort(unique.begin(), unique.end());
    EXPECT_EQ(std::unique(unique.begin(), unique.end()), unique.end()) << "a quality was encoded twice";
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ScreenshotQualityTest,
    ::testing::Values(QualityCase{"FitsAt90And95", {{90, 150000}, {95, 200000}}, 95},
                      QualityCase{"FitsAt90Only", {{90, 150000}, {95, 250000}}, 90},
                      QualityCase{"FitsExactlyAtTheLimit", {{90, MaxScreenshotBytes}}, 90},
                      QualityCase{"FirstFitsAt70", {{70, 190000}, {65, 160000}}, 70},
                      QualityCase{"NeverFits", {}, 20}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---- The mail's files ----

class ReportFileTest : public SuiteFolders {};

TEST_F(ReportFileTest, AFileIsMadeUnderTheFirstFreeNameForTheOwnerOnly) {
    const std::string folder = root + "/tmp";
    std::filesystem::create_directories(folder);
    // Occupies the plain name, so the first new file must take number 1 and the next one number 2.
    // The text report below still gets its plain name, because numbering starts afresh for each
    // base name and extension.
    Write(folder + "/screenshot.jpg", "old");

    const std::string first = CreateReportFile(folder, "screenshot", ".jpg", "new picture");
    EXPECT_EQ(first, folder + "/screenshot1.jpg");
    EXPECT_EQ(Read(first), "new picture");
    EXPECT_EQ(Read(folder + "/screenshot.jpg"), "old") << "an existing file is never replaced";
    EXPECT_EQ(CreateReportFile(folder, "screenshot", ".jpg", "x"), folder + "/screenshot2.jpg");
    EXPECT_EQ(CreateReportFile(folder, "Fehlerreport", ".txt", "r"), folder + "/Fehlerreport.txt");
    struct stat info {};
    ASSERT_EQ(::stat(first.c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for group and others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(ReportFileTest, AFolderThatCannotTakeTheFileRaises) {
    // A missing folder is an error and is not created on the way. An empty folder name must fail
    // too, since joining it with a slash would give a path in the root folder.
    EXPECT_THROW(CreateReportFile(root + "/missing", "screenshot", ".jpg", "x"), vcl::EFCreateError);
    EXPECT_THROW(CreateReportFile("", "screenshot", ".jpg", "x"), vcl::EFCreateError) << "never the root folder";
}

} // namespace
