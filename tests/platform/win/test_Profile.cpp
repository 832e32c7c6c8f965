/*
 * Tests how the Windows profile calls read and write INI files, down to the exact bytes in the
 * file and in the caller's buffer. The reading tests mostly share one sample text and go through
 * both the Windows functions, with their buffer rules, and the helpers that return strings or
 * lists. The writing tests are a table of file contents before and after one call. Each test works
 * in a folder from TestFolder, and the injected file fault, which is shared by the process, is
 * cleared after each test.
 */
#include "test_RegistrySupport.h"

#include "platform/win/File.h"
#include "platform/win/Kernel.h"
#include "platform/win/Profile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

using namespace win;
using namespace regtest;

namespace {

class ProfileTest : public testing::Test {
protected:
    void SetUp() override { FDir = TestFolder(); }
    // Removes the fault hook even after a failed test. The hook may refer to variables of the test
    // body, which are gone by now, so it must not stay installed.
    void TearDown() override { SetFileFault({}); }

    std::string File(const std::string& name, const std::string& content) {
        WriteFile(FDir / name, content);
        return (FDir / name).string();
    }

    fs::path FDir;
};

// The string is built from the returned length and not up to the first zero, so a wrong count
// fails the comparison as well as wrong text. Values must stay below 256 characters.
std::string readValue(const char* section, const char* key, const char* def, const std::string& file) {
    char buffer[256];
    DWORD n = GetPrivateProfileStringA(section, key, def, buffer, sizeof buffer, file.c_str());
    return std::string(buffer, n);
}

// A zero-separated list as the buffer holds it.
std::vector<std::string> splitList(const char* buffer, DWORD length) {
    // An item counts only once its zero is seen, so length must include the last item's zero but
    // not the extra one that ends the list. "A\0Second\0" with length 9 gives two items;
    // characters without a zero behind them are dropped.
    std::vector<std::string> items;
    std::string item;
    for (DWORD i = 0; i < length; ++i) {
        if (buffer[i] == '\0') {
            items.push_back(item);
            item.clear();
        } else {
            item += buffer[i];
        }
    }
    return items;
}

// Each odd line stands for one rule of reading: blanks around names and values, paired and
// unpaired quotes, a line without "=", a comment, a repeated key and a repeated section. The order
// matters, because the tests expect the first of two keys and the first of two sections to win.
const std::string kSample = "; Datenbankverbindung\r\n"
                            "[Net]\r\n"
                            "DBServer = srv1 \r\n"
                            "DBName=\"C:\\Daten\\db.fdb\"\r\n"
                            "Quoted='x'\r\n"
                            "Half=\"abc\r\n"
                            "Inner=a\"b\"\r\n"
                            "Empty=\r\n"
                            "Bare line\r\n"
                            "  Spaced Key  =  a b  \r\n"
                            ";DBServer=comment\r\n"
                            "DBServer=second\r\n"
                            "\r\n"
                            "[net]\r\n"
                            "DBServer=duplicate section\r\n"
                            "Only=in the second\r\n"
                            "[MD-Firma]\r\n"
                            "DBName=firma.fdb\r\n"
                            "[ Leer ]\r\n";

} // namespace

// ---- Reading ----------------------------------------------------------------------------

TEST_F(ProfileTest, ValuesAreReadAsWindowsReadsThem) {
    const std::string file = File("Data.ini", kSample);
    struct Case {
        const char* section;
        const char* key;
        const char* def;
        std::string value;
        // Tells a value that was found from a default that was returned. The text alone cannot
        // show it: "Empty" and "Bare line" are found with empty values, and so is a missing key
        // with a null default.
        bool found;
    } cases[] = {
        {"Net", "DBServer", "-", "srv1", true}, // blanks go, the first of two wins
        {"NET", "dbserver", "-", "srv1", true},
        {"Net", "DBName", "-", "C:\\Daten\\db.fdb", true}, // one pair of quotes goes
        {"Net", "Quoted", "-", "x", true},
        {"Net", "Half", "-", "\"abc", true},
        {"Net", "Inner", "-", "a\"b\"", true},
        {"Net", "Empty", "-", "", true},
        {"Net", "Bare line", "-", "", true},
        {"Net", "Spaced Key", "-", "a b", true},
        {"Net", "Only", "-", "-", false}, // the second section of the same name is not read
        {"MD-Firma", "DBName", "-", "firma.fdb", true},
        {"Leer", "x", "-", "-", false},
        {"Net", "Missing", "default", "default", false},
        {"Net", "Missing", "trailing  ", "trailing", false},
        {"Net", "Missing", nullptr, "", false},
        {"Nowhere", "DBName", "d", "d", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readValue(c.section, c.key, c.def, file), c.value) << c.section << "/" << c.key;
        // "?" occurs nowhere as a value, so getting it back proves that the key was not found.
        EXPECT_EQ(ProfileString(c.section, c.key, "?", file), c.found ? c.value : "?") << c.section << "/" << c.key;
    }
}

TEST_F(ProfileTest, AMissingFileGivesTheDefault) {
    const std::string file = (FDir / "missing.ini").string();
    EXPECT_EQ(readValue("A", "k", "def", file), "def");
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(ProfileSectionNames(file).empty());
    // Filled with x so that the two zeros checked below must come from the call. Even without a
    // file the buffer has to hold a valid empty list.
    char buffer[8] = "xxxxxxx";
    EXPECT_EQ(GetPrivateProfileSectionNamesA(buffer, sizeof buffer, file.c_str()), 0u);
    EXPECT_EQ(std::string(buffer, 2), std::string("\0\0", 2));
    EXPECT_EQ(readValue("A", "k", "def", FDir.string()), "def"); // a folder is no file
}

// Name lists keep the spelling and order of first appearance and leave out repeats. The key list
// stops with the first [Net], so "Only" from the second is missing.
TEST_F(ProfileTest, SectionAndKeyListsHoldEachNameOnce) {
    const std::string file = File("Data.ini", kSample);
    EXPECT_EQ(ProfileSectionNames(file), (std::vector<std::string>{"Net", "MD-Firma", "Leer"}));
    EXPECT_EQ(ProfileKeyNames("net", file), (std::vector<std::string>{"DBServer", "DBName", "Quoted", "Half", "Inner",
                                                                      "Empty", "Bare line", "Spaced Key"}));
    EXPECT_TRUE(ProfileKeyNames("Leer", file).empty());
    EXPECT_TRUE(ProfileKeyNames("Nowhere", file).empty());
    char buffer[512];
    // A null section asks for the section names and a null key for the key names; the other
    // arguments keep their meaning, except that the key is ignored here.
    DWORD n = GetPrivateProfileStringA(nullptr, "ignored", "def", buffer, sizeof buffer, file.c_str());
    EXPECT_EQ(splitList(buffer, n), (std::vector<std::string>{"Net", "MD-Firma", "Leer"}));
    // n leaves out the second zero, which ends the list, so it is found exactly at this place.
    EXPECT_EQ(buffer[n], '\0');
    n = GetPrivateProfileStringA("MD-Firma", nullptr, "def", buffer, sizeof buffer, file.c_str());
    EXPECT_EQ(splitList(buffer, n), std::vector<std::string>{"DBName"});
    // Unlike the key list, the section text keeps repeated keys and the quotes around values.
    // Comments and blank lines go, and so do the blanks around "=": "DBServer = srv1 " becomes
    // "DBServer=srv1".
    n = GetPrivateProfileSectionA("Net", buffer, sizeof buffer, file.c_str());
    EXPECT_EQ(splitList(buffer, n),
              (std::vector<std::string>{"DBServer=srv1", "DBName=\"C:\\Daten\\db.fdb\"", "Quoted='x'", "Half=\"abc",
                                        "Inner=a\"b\"", "Empty=", "Bare line", "Spaced Key=a b", "DBServer=second"}));
}

TEST_F(ProfileTest, BuffersAreFilledByTheWindowsRules) {
    const std::string file = File("x.ini", "[A]\r\nk=abcdef\r\n[Second]\r\n");
    // The size counts the closing zero. "abcdef" needs 7: with 6 the result is 5 characters and
    // ERROR_MORE_DATA, with 7 it fits and the error is ERROR_SUCCESS.
    struct ValueCase {
        DWORD size;
        DWORD result;
        std::string text;
        DWORD error;
    } values[] = {
        {1, 0, "", ERROR_MORE_DATA},     {4, 3, "abc", ERROR_MORE_DATA},   {6, 5, "abcde", ERROR_MORE_DATA},
        {7, 6, "abcdef", ERROR_SUCCESS}, {64, 6, "abcdef", ERROR_SUCCESS},
    };
    for (const auto& c : values) {
        char buffer[64];
        // With x in every byte, a missing closing zero shows up as extra text in the comparison.
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(GetPrivateProfileStringA("A", "k", "", buffer, c.size, file.c_str()), c.result) << c.size;
        EXPECT_EQ(std::string(buffer), c.text) << c.size;
        EXPECT_EQ(GetLastError(), c.error) << c.size;
    }
    // With a size of 0 there is no room even for the closing zero, so nothing may be written.
    char untouched = 'x';
    EXPECT_EQ(GetPrivateProfileStringA("A", "k", "", &untouched, 0, file.c_str()), 0u);
    EXPECT_EQ(untouched, 'x');
    // "A\0Second\0\0" needs 10 characters.
    struct ListCase {
        // A list that is cut still ends in two zeros, so the result is the size less 2: size 9
        // keeps the 7 characters "A\0Secon", size 3 keeps only "A". The row with size 11 ends in x
        // to show that nothing is written past the end of the list.
        DWORD size;
        DWORD result;
        std::string bytes;
    } lists[] = {
        {11, 9, std::string("A\0Second\0\0x", 11)},
        {10, 9, std::string("A\0Second\0\0", 10)},
        {9, 7, std::string("A\0Secon\0\0", 9)},
        {5, 3, std::string("A\0S\0\0", 5)},
        {3, 1, std::string("A\0\0", 3)},
        {2, 0, std::string("\0\0", 2)},
        {1, 0, std::string("\0", 1)},
    };
    for (const auto& c : lists) {
        char buffer[64];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(GetPrivateProfileSectionNamesA(buffer, c.size, file.c_str()), c.result) << c.size;
        EXPECT_EQ(std::string(buffer, c.size), c.bytes) << c.size;
    }
}

// Uses a value of 100000 characters and 3001 keys, the long one and 3000 numbered ones, to show
// that neither reading, listing nor writing has a fixed limit in this range.
TEST_F(ProfileTest, NothingIsCutAtTheOldBufferSizes) {
    std::string content = "[Big]\r\nLong=" + std::string(100000, 'v') + "\r\n";
    for (int i = 0; i < 3000; ++i)
        content += "Schluessel" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
    const std::string file = File("big.ini", content);
    EXPECT_EQ(ProfileString("Big", "Long", "", file).size(), 100000u);
    std::vector<std::string> keys = ProfileKeyNames("Big", file);
    ASSERT_EQ(keys.size(), 3001u);
    EXPECT_EQ(keys.back(), "Schluessel2999");
    // Roomy on purpose: the key names with their zeros come to 43895 characters, so a short list
    // could not be blamed on the buffer.
    std::vector<char> buffer(200000);
    DWORD n = GetPrivateProfileStringA("Big", nullptr, "", buffer.data(), DWORD(buffer.size()), file.c_str());
    EXPECT_EQ(splitList(buffer.data(), n).size(), 3001u);
    const std::string longValue(50000, 'w');
    ASSERT_TRUE(WritePrivateProfileStringA("Big", "Written", longValue.c_str(), file.c_str()));
    EXPECT_EQ(ProfileString("Big", "Written", "", file), longValue);
}

// The default 77 is used for a missing key and for an empty value, while text without a leading
// number gives 0. Reading stops at the first character that is no digit, so " 17 Aepfel" gives 17;
// a minus sign wraps into the unsigned result, and quotes are removed first.
TEST_F(ProfileTest, IntegersAreTheLeadingDecimalNumber) {
    const std::string file = File("int.ini", "[N]\r\na=42\r\nb= 17 Aepfel\r\nc=-5\r\nd=abc\r\ne=\r\nf=+8\r\n"
                                             "g=\"12\"\r\nh=99999999999\r\n");
    struct Case {
        const char* key;
        UINT value;
    } cases[] = {
        {"a", 42}, {"b", 17}, {"c", UINT(-5)}, {"d", 0}, {"e", 77}, {"f", 8}, {"g", 12}, {"missing", 77},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetPrivateProfileIntA("N", c.key, 77, file.c_str()), c.value) << c.key;
}

// ---- Writing ----------------------------------------------------------------------------

struct WriteCase {
    // Becomes part of the test's name through the generator at the end of the table, so it has to
    // be unique and made of letters and digits.
    const char* name;
    std::string before; // empty: no file
    // Gets only the path, so a row can use any of the writing calls.
    std::function<BOOL(const char*)> write;
    std::string after; // empty: still no file
};

class ProfileWrite : public ProfileTest, public testing::WithParamInterface<WriteCase> {};

// Compares the whole file byte for byte, so an unwanted change to a comment, blank line or line
// end elsewhere fails as well. An empty before text creates no file, and an empty after text
// demands that none exists.
TEST_P(ProfileWrite, ChangesOnlyWhatItWrites) {
    const WriteCase& c = GetParam();
    const fs::path path = FDir / "w.ini";
    if (!c.before.empty())
        WriteFile(path, c.before);
    EXPECT_TRUE(c.write(path.string().c_str())) << GetLastError();
    if (c.after.empty())
        EXPECT_FALSE(fs::exists(path));
    else
        EXPECT_EQ(ReadFile(path), c.after);
}

// Puts the file first to keep the rows short. The nulls are passed on and carry meaning: a null
// value deletes the key, a null key deletes the section, and all three null is a flush.
BOOL set(const char* file, const char* section, const char* key, const char* value) {
    return WritePrivateProfileStringA(section, key, value, file);
}

// New keys go in front of the blank lines that close a section, and an updated line keeps the
// spelling of its key but loses its blanks: "  X = 1  " becomes "X=neu". Line ends follow the
// file, so an LF file gets no CR. Section texts are lists ended by two zeros; the literals write
// one zero and the compiler adds the other.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileWrite,
    testing::Values(
        WriteCase{"NewFile", "", [](const char* f) { return set(f, "S", "k", "v"); }, "[S]\r\nk=v\r\n"},
        WriteCase{"AppendToSection", "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n",
                  [](const char* f) { return set(f, "a", "z", "3"); }, "[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\ny=2\r\n"},
        WriteCase{"UpdateKeepsPlaceAndName", "[A]\r\n  X = 1  \r\ny=2\r\n",
                  [](const char* f) { return set(f, "A", "x", "neu"); }, "[A]\r\nX=neu\r\ny=2\r\n"},
        WriteCase{"LineEndsOfTheFile", "[A]\nx=1\n", [](const char* f) { return set(f, "A", "y", "2"); },
                  "[A]\nx=1\ny=2\n"},
        WriteCase{"LastLineWithoutEnd", "[A]\r\nx=1", [](const char* f) { return set(f, "B", "y", "2"); },
                  "[A]\r\nx=1\r\n[B]\r\ny=2\r\n"},
        WriteCase{"CommentsAndPreambleStay", "; Kopf\r\nfrei=1\r\n[A]\r\n;c\r\nx=1\r\n",
                  [](const char* f) { return set(f, "A", "x", "9"); }, "; Kopf\r\nfrei=1\r\n[A]\r\n;c\r\nx=9\r\n"},
        WriteCase{"DeleteKeyAndItsDuplicates", "[A]\r\nx=1\r\ny=2\r\nX=3\r\n[B]\r\nx=4\r\n",
                  [](const char* f) { return set(f, "A", "x", nullptr); }, "[A]\r\ny=2\r\n[B]\r\nx=4\r\n"},
        WriteCase{"DeleteEverySectionOfTheName", "[A]\r\nx=1\r\n[B]\r\ny=2\r\n[a]\r\nz=3\r\n",
                  [](const char* f) { return set(f, "A", nullptr, nullptr); }, "[B]\r\ny=2\r\n"},
        WriteCase{"DeleteMissingKeyChangesNothing", "[A]\r\nx = 1\r\n",
                  [](const char* f) { return set(f, "A", "y", nullptr); }, "[A]\r\nx = 1\r\n"},
        WriteCase{"DeleteOnMissingFileMakesNoFile", "", [](const char* f) { return set(f, "A", "x", nullptr); }, ""},
        WriteCase{"FlushMakesNoFile", "", [](const char* f) { return set(f, nullptr, nullptr, nullptr); }, ""},
        WriteCase{"ReplaceSection", "[A]\r\nold=1\r\n;c\r\n\r\n[B]\r\n",
                  [](const char* f) { return WritePrivateProfileSectionA("A", "n1=1\0n2=2\0", f); },
                  "[A]\r\nn1=1\r\nn2=2\r\n\r\n[B]\r\n"},
        WriteCase{"ReplaceSectionWithLinesJoinedByCrLf", "[A]\r\nold=1\r\n",
                  [](const char* f) { return WritePrivateProfileSectionA("A", "a=1\r\nb=2\r\n\0", f); },
                  "[A]\r\na=1\r\nb=2\r\n"},
        WriteCase{"ReplaceMissingSectionAppends", "[A]\r\nx=1\r\n",
                  [](const char* f) { return WritePrivateProfileSectionA("B", "y=2\0", f); },
                  "[A]\r\nx=1\r\n[B]\r\ny=2\r\n"},
        WriteCase{"NullSectionTextDeletes", "[A]\r\nx=1\r\n[B]\r\n",
                  [](const char* f) { return WritePrivateProfileSectionA("A", nullptr, f); }, "[B]\r\n"}),
    [](const testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

// Each of these would change its meaning when read again: "a=b" would become key "a", "[B]" a
// section, ";k" a comment, a line break would split the value, and "A]x" would end the section
// name too early.
TEST_F(ProfileTest, WritesThatCouldNotBeReadBackAreRefused) {
    const std::string before = "[A]\r\nx=1\r\n";
    const std::string file = File("r.ini", before);
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"A", "a=b", "v"},    {"A", "", "v"},     {"A", "  ", "v"},  {"A", "[B]", "v"},  {"A", ";k", "v"},
        {"A", "k", "a\r\nb"}, {"A", "k", "a\nb"}, {"A]x", "k", "v"}, {"A\nB", "k", "v"}, {nullptr, "k", "v"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(WritePrivateProfileStringA(c.section, c.key, c.value, file.c_str())) << (c.key ? c.key : "");
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    // The same rule holds inside a section's text, where a line "[B]" would start a new section.
    EXPECT_FALSE(WritePrivateProfileSectionA("A", "x=1\0[B]\0", file.c_str()));
    // One comparison at the end covers all the refused calls, since nothing restores the file
    // between them.
    EXPECT_EQ(ReadFile(file), before);
}

TEST_F(ProfileTest, WriteFailuresAreReported) {
    const std::string blocker = File("blocker", "a regular file");
    // A missing folder and a regular file used as a folder both count as a bad path, while a
    // folder in the place of the file itself is a refused access.
    EXPECT_FALSE(WritePrivateProfileStringA("A", "k", "v", (FDir / "missing" / "x.ini").string().c_str()));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(WritePrivateProfileStringA("A", "k", "v", (blocker + "/x.ini").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(WritePrivateProfileStringA("A", "k", "v", FDir.string().c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // As root no permission refuses, so the refusal is injected.
    const std::string file = File("locked.ini", "[A]\r\nk=alt\r\n");
    // The hook returns an errno value to make a call fail, or 0 to let it go on. It picks one call
    // and one file, so the ProfileString check below still reads normally. It holds file by
    // reference and must not be called once the body has ended.
    SetFileFault([&](std::string_view call, const std::string& path) {
        return call == "WritePrivateProfileStringA" && path == file ? EACCES : 0;
    });
    EXPECT_FALSE(WritePrivateProfileStringA("A", "k", "neu", file.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // The refused write must leave the old value in the file.
    EXPECT_EQ(ProfileString("A", "k", "", file), "alt");
}

TEST_F(ProfileTest, FileNamesGoThroughThePathMapping) {
    const std::string folder = FDir.string();
    std::string windowsStyle = folder;
    // Turns every separator of the real folder into a backslash, so the calls below work only if
    // the path is mapped before the file is opened.
    std::replace(windowsStyle.begin(), windowsStyle.end(), '/', '\\');
    ASSERT_TRUE(WritePrivateProfileStringA("A", "k", "v", (windowsStyle + "\\mapped.ini").c_str()));
    EXPECT_TRUE(fs::exists(FDir / "mapped.ini"));
    // Reading has to map the name the same way as writing, or it would miss the file just made.
    EXPECT_EQ(ProfileString("A", "k", "", windowsStyle + "\\mapped.ini"), "v");
    // A file name in Windows-1252 is a UTF-8 name on the disk.
    ASSERT_TRUE(WritePrivateProfileStringA("A", "k", "v",
                                           (folder + "/Gr\xF6\xDF"
                                                     "e.ini")
                                               .c_str()));
    // The two Windows-1252 bytes F6 and DF become the UTF-8 pairs C3 B6 and C3 9F. The literal is
    // split because the "e" behind the escape would be read as one more hex digit.
    EXPECT_TRUE(fs::exists(FDir / "Gr\xC3\xB6\xC3\x9F"
                                  "e.ini"));
}
