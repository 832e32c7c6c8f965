// ini files after a writer that died part-way, and UTF-16 files that are not quite UTF-16.
#include "test_RegistrySupport.h"

#include "platform/win/File.h"
#include "platform/win/Profile.h"

#include <cerrno>

using namespace win;
using namespace regtest;

namespace {

// Each row becomes one run of the test. The step text goes to the child program as it stands, and
// the two flags choose which content the test expects afterwards.
struct StopCase {
    const char* name;
    const char* step;
    bool existing;       // the file is there before the write
    bool writeLanded;    // the stopped write had already replaced the file
};

void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

// Five steps, each run without and with an earlier file. Only the "replaced" rows expect new
// content: up to "written" the new text is not yet under the file's own name, so the old state
// must show.
const StopCase kStops[] = {
    {"LockedNewFile", "WritePrivateProfileStringA:locked", false, false},
    {"TemporaryMadeNewFile", "WritePrivateProfileStringA:temporary", false, false},
    {"HalfWrittenNewFile", "WritePrivateProfileStringA:cut", false, false},
    {"WrittenNewFile", "WritePrivateProfileStringA:written", false, false},
    {"ReplacedNewFile", "WritePrivateProfileStringA:replaced", false, true},
    {"LockedExistingFile", "WritePrivateProfileStringA:locked", true, false},
    {"TemporaryMadeExistingFile", "WritePrivateProfileStringA:temporary", true, false},
    {"HalfWrittenExistingFile", "WritePrivateProfileStringA:cut", true, false},
    {"WrittenExistingFile", "WritePrivateProfileStringA:written", true, false},
    {"ReplacedExistingFile", "WritePrivateProfileStringA:replaced", true, true},
};

class StoppedIniWriteTest : public testing::TestWithParam<StopCase> {
protected:
    void SetUp() override { FDir = TestFolder(); }
    fs::path FDir;
};

} // namespace

TEST_P(StoppedIniWriteTest, LeavesNoEmptyFileAndNothingForTheNextWrite) {
    const StopCase& c = GetParam();
    const fs::path file = FDir / "kx.ini";
    const std::string before = "[Abschnitt]\r\nAlt=1\r\n";
    if (c.existing)
        WriteFile(file, before);
    // The write runs in a second program because stopping must end the whole process, with no
    // cleanup by this one. Any exit code but 42 ends the test here, before the folder is judged.
    ASSERT_EQ(RunProgram(KX_STOPPED_WRITER, {"ini", file.string(), c.step}), 42);

    // With an earlier file this gives "[Abschnitt]", "Alt=1", "Neu=Wert"; without one, the section
    // line comes straight before the new key.
    const std::string landed = (c.existing ? before : "[Abschnitt]\r\n") + "Neu=Wert\r\n";
    if (c.writeLanded)
        EXPECT_EQ(ReadFile(file), landed);
    else if (c.existing)
        EXPECT_EQ(ReadFile(file), before);
    else
        EXPECT_FALSE(fs::exists(file)) << "an empty file made for the write's lock";

    // The folder is listed only after this second write: a temporary file may lie there until
    // then, and the next write has to clear it away and not be held up by it.
    ASSERT_TRUE(WritePrivateProfileStringA("Abschnitt", "Danach", "2", file.string().c_str()));
    EXPECT_EQ(FolderEntries(FDir), std::vector<std::string>{"kx.ini"});
    EXPECT_EQ(ProfileString("Abschnitt", "Danach", "", file.string()), "2");
    // The default is empty, so a key that was never there reads as "" and an old key lost by
    // either write would too.
    EXPECT_EQ(ProfileString("Abschnitt", "Alt", "", file.string()), c.existing ? "1" : "");
}

INSTANTIATE_TEST_SUITE_P(Steps, StoppedIniWriteTest, testing::ValuesIn(kStops),
                         [](const testing::TestParamInfo<StopCase>& info) { return info.param.name; });

namespace {

class ProfileFaultTest : public testing::Test {
protected:
    void SetUp() override { FDir = TestFolder(); }
    // A fault stays set until it is replaced, so it is cleared here as well, even when a test ends
    // early.
    void TearDown() override { SetFileFault({}); }
    fs::path FDir;
};

} // namespace

// A write that fails at one of its steps inside the process cleans up after itself.
TEST_F(ProfileFaultTest, AWriteFailingAtAStepLeavesTheFileAsItWas) {
    const fs::path file = FDir / "kx.ini";
    const std::string before = "[Abschnitt]\r\nAlt=1\r\n";
    // All three steps come before the new content takes the file's name, so a failure at any of
    // them must leave the old bytes or no file.
    for (const char* step : {"locked", "temporary", "written"}) {
        for (bool existing : {false, true}) {
            fs::remove(file);
            if (existing)
                WriteFile(file, before);
            const std::string failing = std::string("WritePrivateProfileStringA:") + step;
            // The hook is asked by call name and answers with an errno value, 0 meaning go on. It
            // holds its own copy of the name and fails just the one step.
            SetFileFault([failing](std::string_view call, const std::string&) { return call == failing ? EIO : 0; });
            EXPECT_FALSE(WritePrivateProfileStringA("Abschnitt", "Neu", "x", file.string().c_str())) << step;
            SetFileFault({});
            // Without an earlier file the folder must end up empty: neither a temporary file nor
            // an empty ini file may stay.
            EXPECT_EQ(FolderEntries(FDir), existing ? std::vector<std::string>{"kx.ini"} : std::vector<std::string>{})
                << step;
            if (existing) {
                EXPECT_EQ(ReadFile(file), before) << step;
            }
        }
    }
}

// Temporary files of another ini file in the folder, or of another naming, are not ours.
TEST_F(ProfileFaultTest, OnlyTheFilesOwnLeftoversAreRemoved) {
    const fs::path file = FDir / "kx.ini";
    // Each name misses the leftover pattern in one way: another ini file's name, four digits where
    // sixteen belong, no leading dot and no .tmp, and a G, which is no hex digit, in the last
    // place.
    const std::vector<std::string> others{".andere.ini.0123456789ABCDEF.tmp", ".kx.ini.0123.tmp", "kx.ini.bak",
                                          ".kx.ini.0123456789ABCDEG.tmp"};
    for (const auto& name : others)
        WriteFile(FDir / name, "x");
    // This one fits: a dot, the ini file's name, sixteen hex digits and .tmp. The digits are in
    // lower case, which must count too.
    WriteFile(FDir / ".kx.ini.0123456789abcdef.tmp", "[halb");
    ASSERT_TRUE(WritePrivateProfileStringA("A", "B", "C", file.string().c_str()));
    std::vector<std::string> expected = others;
    expected.push_back("kx.ini");
    // The lists are compared in order, and "kx.ini" belongs before "kx.ini.bak", not at the end
    // where it was added.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FolderEntries(FDir), expected);
}

namespace {

// Works on single code units and never joins surrogates, so a lone 0xD800 comes out as the bytes
// 00 D8. The mark is not added here.
std::string le(std::u16string_view text) {
    std::string out;
    for (char16_t c : text) {
        out += char(c & 0xFF);
        out += char(c >> 8);
    }
    return out;
}

std::string be(std::u16string_view text) {
    std::string out;
    for (char16_t c : text) {
        out += char(c >> 8);
        out += char(c & 0xFF);
    }
    return out;
}

struct Utf16Case {
    const char* name;
    std::string before;   // the untouched part of the file
    std::string appended; // the key the write adds, in the file's encoding
};

void PrintTo(const Utf16Case& c, std::ostream* os) {
    *os << c.name;
}

// The first text has a high surrogate followed by "!" and then a low one before a high one, so no
// two units form a pair. The second holds a proper pair, U+1F600.
const std::u16string kLoneHigh = u"[A]\r\nX=\xD800!\r\nY=\xDFFF\xD800\r\n";
const std::u16string kPair = u"[A]\r\nEmoji=\xD83D\xDE00\r\n";

// Built from the two strings above when the program starts, so they must stay defined before it in
// this file.
const Utf16Case kUtf16Cases[] = {
    {"LoneSurrogatesLittleEndian", "\xFF\xFE" + le(kLoneHigh), le(u"Neu=1\r\n")},
    {"LoneSurrogatesBigEndian", "\xFE\xFF" + be(kLoneHigh), be(u"Neu=1\r\n")},
    {"SurrogatePair", "\xFF\xFE" + le(kPair), le(u"Neu=1\r\n")},
};

class Utf16UntouchedTest : public testing::TestWithParam<Utf16Case> {
protected:
    void SetUp() override { FDir = TestFolder(); }
    fs::path FDir;
};

} // namespace

TEST_P(Utf16UntouchedTest, UntouchedLinesStayByteForByte) {
    const Utf16Case& c = GetParam();
    const fs::path file = FDir / "wide.ini";
    WriteFile(file, c.before);
    ASSERT_TRUE(WritePrivateProfileStringA("A", "Neu", "1", file.string().c_str()));
    // A decoder that put U+FFFD in place of a lone surrogate would alter lines the write had no
    // business with; the byte comparison shows that.
    EXPECT_EQ(ReadFile(file), c.before + c.appended);
}

INSTANTIATE_TEST_SUITE_P(Files, Utf16UntouchedTest, testing::ValuesIn(kUtf16Cases),
                         [](const testing::TestParamInfo<Utf16Case>& info) { return info.param.name; });

// The odd byte stays the file's last.
TEST_F(ProfileFaultTest, AnOddFinalByteOfAUtf16FileStaysLast) {
    const fs::path file = FDir / "odd.ini";
    const std::string body = "\xFF\xFE" + le(u"[A]\r\nX=1\r\n");
    // The body is 22 bytes, two for the mark and twenty for ten characters, so this byte makes the
    // length odd.
    WriteFile(file, body + "\x41");
    ASSERT_TRUE(WritePrivateProfileStringA("B", "Y", "2", file.string().c_str()));
    // The new section goes in before the odd byte. Placed after it, every following code unit
    // would be shifted by one byte and unreadable.
    EXPECT_EQ(ReadFile(file), body + le(u"[B]\r\nY=2\r\n") + "\x41");
}
