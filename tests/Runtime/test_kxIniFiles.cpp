// The ini-file classes on real files in a fresh folder per test.
#include "Runtime/kxIniFiles.h"

#include "Runtime/kxMsgHook.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/File.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Returns an empty folder named after the running test, so it must be called from within a test.
// Any content of an earlier run is deleted first; nothing is deleted at the end, so the files of
// the last run stay.
fs::path TestFolder() {
    const char* home = std::getenv("HOME");
    fs::path root = (home && *home) ? fs::path(home) : fs::temp_directory_path();
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // The names of parameterized tests contain slashes, which would otherwise create nested
    // folders.
    for (char& c : name)
        if (c == '/')
            c = '_';
    fs::path dir = root / "kxIniFiles" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Binary mode keeps CR LF exactly as given. The unnamed stream is closed before the function
// returns, so the ini classes see the complete file.
void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Copies the strings into a vector, so that a whole list can be compared and printed in one
// expectation.
std::vector<std::string> LinesOf(const vcl::TStrings& strings) {
    std::vector<std::string> lines;
    for (int32_t i = 0; i < strings.Count(); ++i)
        lines.push_back(strings[i]);
    return lines;
}

using Lines = std::vector<std::string>;

// What a message box was asked to show.
struct Shown {
    std::string Text;
    std::string Caption;
    uint32_t Flags;
};

// Records every message box and answers OK, for the life of the object.
class MessageRecorder {
public:
    // The hook keeps a pointer to this object, which is why the class cannot be copied and why the
    // hook has to go before the object does.
    MessageRecorder() {
        SetMessageBoxHook([this](const std::string& text, const std::string& caption, uint32_t flags) {
            Boxes.push_back({text, caption, flags});
            return 1;
        });
    }
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;
    // Removes the hook altogether; one that was set earlier does not come back, so recorders must
    // not be nested.
    ~MessageRecorder() { SetMessageBoxHook(nullptr); }

    std::vector<Shown> Boxes;
};

// Refuses the named profile call on every file for the life of the object.
class RefusedCall {
public:
    // The name is captured by value, because the fault function outlives this constructor's
    // parameter. It returns an error code to refuse a call and 0 to let it through.
    explicit RefusedCall(std::string call) {
        win::SetFileFault([call](std::string_view c, const std::string&) { return c == call ? EACCES : 0; });
    }
    RefusedCall(const RefusedCall&) = delete;
    RefusedCall& operator=(const RefusedCall&) = delete;
    // Clears the fault for the whole process, so two of these objects cannot be in use at the same
    // time.
    ~RefusedCall() { win::SetFileFault(nullptr); }
};

// The text of the vcl::Exception that Body raises; "" when it raises none.
std::string ErrorOf(const std::function<void()>& Body) {
    // Only vcl::Exception and its descendants become text. Anything else passes through and fails
    // the test. Since "" means no error, an exception with an empty message would look the same.
    try {
        Body();
    } catch (const vcl::Exception& e) {
        return e.Message();
    }
    return "";
}

// Each test gets an empty folder and the path of one ini file in it. The file does not exist until
// Given or a write creates it.
class kxIniFiles : public testing::Test {
protected:
    void SetUp() override {
        FDir = TestFolder();
        FFile = (FDir / "suite.ini").string();
        // The settings are global and decide how dates and decimals are written, so they are fixed
        // here instead of being taken from the machine.
        vcl::FormatSettings() = vcl::TFormatSettings::German();
    }
    void TearDown() override { vcl::FormatSettings() = vcl::TFormatSettings::German(); }

    // Replaces the whole file, line ends included.
    void Given(const std::string& text) { WriteFile(FFile, text); }
    std::string Text() const { return ReadFile(FFile); }

    fs::path FDir;
    std::string FFile;
};

// ---- Candidate reads and writes -----------------------------------------------------

TEST_F(kxIniFiles, CandidateReadTakesTheFirstPairPresent) {
    // K exists only in B, X in both sections, and E is present but empty. These three situations
    // are what the table below tells apart.
    Given("[A]\r\nX=ax\r\nE=\r\n[B]\r\nK=bk\r\nX=bx\r\n");
    struct Case {
        TkxIniNames Sections;
        TkxIniNames Idents;
        // When set, a key that is present but empty gives the default, as if it were missing.
        bool EmptyIsDefault;
        const char* Default;
        const char* Result;
    };
    // Sections are the outer loop and keys the inner one: with A, B and K, X the result is "ax",
    // because A is searched for both keys before B is looked at. Names match regardless of case,
    // and an empty list of sections or keys finds nothing and gives the default.
    const Case cases[] = {
        {{"A", "B"}, {"K"}, false, "d", "bk"},
        {{"A", "B"}, {"Z"}, false, "d", "d"},
        {{"A", "B"}, {"X"}, false, "d", "ax"},
        {{"B", "A"}, {"X"}, false, "d", "bx"},
        {{"A", "B"}, {"Z", "K"}, false, "d", "bk"},
        {{"A", "B"}, {"K", "X"}, false, "d", "ax"},
        {{"a", "b"}, {"k"}, false, "d", "bk"},
        {{"A"}, {"E"}, false, "d", ""},
        {{"A"}, {"E"}, true, "d", "d"},
        {{"A"}, {"E"}, true, "", ""},
        {{"Missing"}, {"K"}, true, "d", "d"},
        {{}, {"K"}, false, "d", "d"},
        {{"A"}, {}, false, "d", "d"},
    };
    TkxIniFile ini(FFile);
    for (const Case& c : cases) {
        EXPECT_EQ(ini.ReadString(c.Sections, c.Idents, c.Default, c.EmptyIsDefault), c.Result)
            << c.Sections.size() << " sections, " << c.Idents.size() << " keys, default " << c.Default;
        // The overloads that take a single name must agree with the list form, so the same rows
        // are run through them.
        if (c.Idents.size() == 1) {
            EXPECT_EQ(ini.ReadString(c.Sections, c.Idents[0], c.Default, c.EmptyIsDefault), c.Result);
        }
        if (c.Sections.size() == 1 && c.Idents.size() == 1) {
            EXPECT_EQ(ini.ReadString(c.Sections[0], c.Idents[0], c.Default, c.EmptyIsDefault), c.Result);
        }
    }
}

TEST_F(kxIniFiles, CandidateWriteGoesToTheFirstPairPresentElseTheFirstPair) {
    Given("[A]\r\nX=1\r\n[B]\r\nK=2\r\n");
    TkxIniFile ini(FFile);
    // A has no K, so B's existing K is changed and no new key appears in A.
    ini.WriteString(TkxIniNames{"A", "B"}, "K", "neu");
    // Neither key exists in A or B. The write then goes to the first section with the first key
    // and adds N to A.
    ini.WriteString(TkxIniNames{"A", "B"}, TkxIniNames{"N", "M"}, "erst");
    // B is searched first but has neither Z nor X. The next match is X in A, which becomes 5.
    ini.WriteInteger(TkxIniNames{"B", "A"}, TkxIniNames{"Z", "X"}, 5);
    // C does not exist yet, so B's K is found. It is written a second time and ends as 1, the
    // stored form of true.
    ini.WriteBool(TkxIniNames{"C", "B"}, "K", true);
    // With no match at all, the first pair is used even though its section has to be created.
    ini.WriteInteger(TkxIniNames{"C"}, "I", 7);
    EXPECT_EQ(Text(), "[A]\r\nX=5\r\nN=erst\r\n[B]\r\nK=1\r\n[C]\r\nI=7\r\n");
}

TEST_F(kxIniFiles, CandidateWriteWithoutAnyPairFollowsTheErrorMode) {
    TkxIniFile ini(FFile);
    // An empty list leaves no pair to write to. That counts as a failed write and raises in the
    // default mode.
    EXPECT_EQ(ErrorOf([&] { ini.WriteString(TkxIniNames{}, "K", "v"); }),
              "Nach " + FFile + " kann nicht geschrieben werden.");
    ini.SetErrorMode(0);
    ini.WriteString(TkxIniNames{"A"}, TkxIniNames{}, "v");
    // In mode 0 the write is dropped quietly, and the file is not created on the way.
    EXPECT_FALSE(fs::exists(FFile));
}

TEST_F(kxIniFiles, BooleanReads) {
    // A's values are mostly unusable as booleans and B holds proper numbers, which shows when the
    // search moves on to the next section.
    Given("[A]\r\nX=x\r\nM=98989898\r\nY=yes\r\nT=-1\r\n[B]\r\nX=1\r\nM=0\r\nY=0\r\n");
    struct Case {
        TkxIniNames Sections;
        TkxIniNames Idents;
        bool Default;
        bool Result;
    };
    const Case cases[] = {
        {{"A", "B"}, {"X"}, false, true},   // "x" is no number: B decides
        {{"A", "B"}, {"M"}, true, false},   // 98989898 counts as missing
        {{"A", "B"}, {"Q"}, true, true},    // nowhere: the default
        {{"A"}, {"Y", "T"}, false, true},   // "yes" skipped, -1 is true
        {{"A", "B"}, {"Y"}, true, false},   // B's 0
        {{"Missing"}, {"X"}, false, false}, // nowhere
    };
    TkxIniFile ini(FFile);
    // A candidate whose value is no number is skipped like a missing one. For Y over A and B,
    // "yes" is passed over and B's 0 gives false, although the default is true.
    for (const Case& c : cases) {
        EXPECT_EQ(ini.ReadBool(c.Sections, c.Idents, c.Default), c.Result) << c.Sections[0] << " " << c.Idents[0];
        if (c.Idents.size() == 1) {
            EXPECT_EQ(ini.ReadBool(c.Sections, c.Idents[0], c.Default), c.Result);
        }
    }
    EXPECT_TRUE(ini.ReadBool("A", "Y", true)) << "a value that is no number gives the default";
    EXPECT_FALSE(ini.ReadBool("A", "Y", false));
    // Any number other than 0 counts as true, here -1.
    EXPECT_TRUE(ini.ReadBool("A", "T", false));
    EXPECT_FALSE(ini.ReadBool("B", "M", true));
    ini.WriteBool("W", "T", true);
    ini.WriteBool("W", "F", false);
    EXPECT_EQ(ini.ReadString("W", "T", ""), "1");
    EXPECT_EQ(ini.ReadString("W", "F", ""), "0");
}

// ---- Sub-sections -------------------------------------------------------------------

TEST_F(kxIniFiles, SubSections) {
    // AB\C must not turn up below A, since sharing the first letter is not enough and the
    // separator has to follow. a\D does belong to A, because case is ignored.
    Given("[A]\r\nk=1\r\n[A\\B]\r\nk=1\r\n[A\\B\\C]\r\nk=1\r\n[AB\\C]\r\nk=1\r\n[X]\r\nk=1\r\n[a\\D]\r\nk=1\r\n");
    struct Case {
        const char* Section;
        bool Relative;
        bool Recurse;
        Lines Result;
    };
    // Relative cuts the parent and its separator off the names, and Recurse adds the deeper
    // levels. AB has a sub-section without having a section of its own. An empty parent stands for
    // the whole file: without Recurse it gives only names that contain no separator.
    const Case cases[] = {
        {"A", false, true, {"A\\B", "A\\B\\C", "a\\D"}},
        {"A", true, false, {"B", "D"}},
        {"A", true, true, {"B", "B\\C", "D"}},
        {"A", false, false, {"A\\B", "a\\D"}},
        {"A\\B", true, true, {"C"}},
        {"AB", true, true, {"C"}},
        {"", true, false, {"A", "X"}},
        {"", false, true, {"A", "A\\B", "A\\B\\C", "AB\\C", "X", "a\\D"}},
        {"X", false, true, {}},
    };
    TkxIniFile ini(FFile);
    for (const Case& c : cases) {
        // A new list for every row, because ReadSubSections appends to what is there.
        vcl::TStringList list;
        ini.ReadSubSections(c.Section, &list, c.Relative, c.Recurse);
        EXPECT_EQ(LinesOf(list), c.Result) << c.Section << " " << c.Relative << c.Recurse;
    }
    vcl::TStringList list;
    list.Add("vorher");
    ini.ReadSubSections("A", &list);
    EXPECT_EQ(LinesOf(list), (Lines{"vorher", "A\\B", "A\\B\\C", "a\\D"})) << "full names, recursive, not cleared";
    list.Clear();
    // The names come back relative although false is passed, so this argument does not have the
    // meaning of the third one in the call with four arguments.
    ini.ReadSubSections("A", &list, false);
    EXPECT_EQ(LinesOf(list), (Lines{"B", "D"})) << "relative";
}

TEST_F(kxIniFiles, EveryConstructorResetsTheSubSectionSeparator) {
    Given("[A]\r\nk=1\r\n[A/B]\r\nk=1\r\n[A\\C]\r\nk=1\r\n");
    TkxIniFile ini(FFile);
    // The separator is one value shared by all objects, not a property of ini. With "/" the
    // section A\C is no longer below A.
    SubSectionSeparator() = "/";
    vcl::TStringList list;
    ini.ReadSubSections("A", &list, true, true);
    EXPECT_EQ(LinesOf(list), (Lines{"B"}));
    // Creating this object is the step under test: it puts the separator back to a backslash, and
    // that changes the results of the older object too.
    TkxIniFile other(FFile);
    EXPECT_EQ(SubSectionSeparator(), "\\");
    list.Clear();
    ini.ReadSubSections("A", &list, true, true);
    EXPECT_EQ(LinesOf(list), (Lines{"C"}));
}

// ---- Typed values -------------------------------------------------------------------

TEST_F(kxIniFiles, NumbersAndRectangles) {
    // R holds only two of the four numbers of a rectangle, and Big does not fit into 32 bits.
    Given("[N]\r\nHex=0x10\r\nBlank= 12 \r\nText=abc\r\nBig=9000000000\r\nR=10;20\r\n");
    TkxIniFile ini(FFile);
    EXPECT_EQ(ini.ReadInteger("N", "Hex", -1), 16);
    EXPECT_EQ(ini.ReadInteger("N", "Blank", -1), 12);
    EXPECT_EQ(ini.ReadInteger("N", "Text", -1), -1);
    EXPECT_EQ(ini.ReadInteger("N", "Missing", -1), -1);
    EXPECT_EQ(ini.ReadInteger(TkxIniNames{"X", "N"}, "Hex", -1), 16);
    EXPECT_EQ(ini.ReadInt64("N", "Big", -1), 9000000000);
    EXPECT_EQ(ini.ReadInt64(TkxIniNames{"X", "N"}, "Big", -1), 9000000000);
    EXPECT_EQ(ini.ReadInt64("N", "Text", -1), -1);
    // Parts that are missing come from the same place in the default: 10 and 20 are read, 3 and 4
    // are filled in.
    EXPECT_EQ(ini.ReadRect("N", "R", TRect{1, 2, 3, 4}), (TRect{10, 20, 3, 4}));
    ini.WriteInteger("W", "I", -5);
    ini.WriteInt64("W", "L", -9000000000);
    ini.WriteRect("W", "R", TRect{0, 0, 640, 480});
    EXPECT_EQ(ini.ReadString("W", "I", ""), "-5");
    EXPECT_EQ(ini.ReadString("W", "L", ""), "-9000000000");
    EXPECT_EQ(ini.ReadString("W", "R", ""), "0;0;640;480");
}

TEST_F(kxIniFiles, DatesTimesAndFloatsInTheDefaultFormats) {
    Given("[D]\r\nBad=kein Datum\r\nEmpty=\r\n");
    TkxIniFile ini(FFile);
    // A leap day, so that an invalid calendar calculation would not go unnoticed.
    const double date = vcl::EncodeDate(2012, 2, 29);
    const double time = vcl::EncodeTime(13, 5, 9, 0);
    ini.WriteDate("W", "Date", date);
    ini.WriteTime("W", "Time", time);
    ini.WriteDateTime("W", "DT", date + time);
    ini.WriteFloat("W", "F", 1.5);
    EXPECT_EQ(ini.ReadString("W", "Date", ""), "29.02.2012");
    EXPECT_EQ(ini.ReadString("W", "Time", ""), "13:05:09");
    EXPECT_EQ(ini.ReadString("W", "DT", ""), "29.02.2012 13:05:09");
    // The decimal comma comes from the German settings made in SetUp. Reading relies on the same
    // settings, so a file written under others may not be read back.
    EXPECT_EQ(ini.ReadString("W", "F", ""), "1,5");
    // A date is a whole number of days and can be compared exactly. A time is a fraction of a day,
    // so the checks on times allow a small difference.
    EXPECT_EQ(ini.ReadDate("W", "Date", 0), date);
    EXPECT_NEAR(ini.ReadTime("W", "Time", 0), time, 1e-9);
    EXPECT_NEAR(ini.ReadDateTime("W", "DT", 0), date + time, 1e-9);
    EXPECT_EQ(ini.ReadFloat("W", "F", 0), 1.5);

    // An unreadable text, an empty value and a missing key all lead to the default, and none of
    // them raises.
    for (const char* key : {"Bad", "Empty", "Missing"}) {
        EXPECT_EQ(ini.ReadDate("D", key, -1), -1) << key;
        EXPECT_EQ(ini.ReadTime("D", key, -1), -1) << key;
        EXPECT_EQ(ini.ReadDateTime("D", key, -1), -1) << key;
        EXPECT_EQ(ini.ReadFloat("D", key, -1), -1) << key;
    }
}

// ---- Binary values ------------------------------------------------------------------

TEST_F(kxIniFiles, BinaryStringsAsUpperCaseHexadecimal) {
    Given("[B]\r\nLower=0aff\r\nBad=0G12\r\nOdd=ABC\r\nEmpty=\r\n");
    TkxIniFile ini(FFile);
    // The length is given explicitly because the first byte is zero; without it the string would
    // be empty.
    ini.WriteBinaryString("W", "Bytes", std::string("\x00\x01\xAB\xFF", 4));
    ini.WriteBinaryString("W", "None", "");
    EXPECT_EQ(ini.ReadString("W", "Bytes", "?"), "0001ABFF");
    EXPECT_EQ(ini.ReadString("W", "None", "?"), "");
    // Writing no bytes still creates the key, which keeps "empty" and "missing" apart when
    // reading.
    EXPECT_TRUE(ini.ValueExists("W", "None"));
    EXPECT_EQ(ini.ReadBinaryString("W", "Bytes"), std::string("\x00\x01\xAB\xFF", 4));
    EXPECT_EQ(ini.ReadBinaryString("B", "Lower"), "\x0A\xFF");
    EXPECT_EQ(ini.ReadBinaryString("B", "Odd"), "\xAB") << "the last single digit is dropped";
    // The default is for a missing key only. A value that is present but no hexadecimal gives an
    // empty result instead.
    EXPECT_EQ(ini.ReadBinaryString("B", "Bad", "d"), "") << "no hexadecimal: no bytes";
    EXPECT_EQ(ini.ReadBinaryString("B", "Empty", "d"), "");
    EXPECT_EQ(ini.ReadBinaryString("B", "Missing", "d"), "d");
}

TEST_F(kxIniFiles, BinaryStreams) {
    Given("[B]\r\nV=414243\r\nBad=41ZZ\r\n");
    TkxIniFile ini(FFile);

    // A memory stream gets the bytes at its position and keeps the position.
    vcl::TStringStream memory("0123456789");
    // Two bytes are left behind position 8 and three arrive: "89" is overwritten and the stream
    // grows to 11 bytes.
    memory.SetPosition(8);
    EXPECT_EQ(ini.ReadBinaryStream("B", "V", &memory), 3);
    EXPECT_EQ(memory.Position(), 8);
    EXPECT_EQ(memory.DataString(), "01234567ABC");
    // In the middle, the three bytes replace "234" and what follows stays.
    memory.SetPosition(2);
    EXPECT_EQ(ini.ReadBinaryStream("B", "V", &memory), 3);
    EXPECT_EQ(memory.DataString(), "01ABC567ABC");
    // 41 would be a valid first byte, but the value as a whole is refused: nothing is written and
    // the count is 0.
    EXPECT_EQ(ini.ReadBinaryStream("B", "Bad", &memory), 0);
    EXPECT_EQ(ini.ReadBinaryStream("B", "Missing", &memory), 0);
    EXPECT_EQ(memory.DataString(), "01ABC567ABC");

    // Any other stream gets them written at its position.
    const fs::path path = FDir / "data.bin";
    WriteFile(path, "xyz");
    {
        // The inner scope closes the file, so that its content is complete when it is read back
        // below.
        vcl::TFileStream file(path.string(), vcl::fmOpenReadWrite);
        file.SetPosition(1);
        EXPECT_EQ(ini.ReadBinaryStream("B", "V", &file), 3);
        // Unlike the memory stream, this one has moved on by the three bytes written, from 1 to 4.
        EXPECT_EQ(file.Position(), 4);
    }
    EXPECT_EQ(ReadFile(path), "xABC");

    // Writing takes the bytes from the position to the end.
    vcl::TStringStream source("..\x01\x02");
    source.SetPosition(2);
    ini.WriteBinaryStream("W", "S", &source);
    EXPECT_EQ(ini.ReadString("W", "S", ""), "0102");
    // The write before has left the stream at its end, so no bytes remain and an empty value is
    // stored.
    ini.WriteBinaryStream("W", "E", &source);
    EXPECT_EQ(ini.ReadString("W", "E", "?"), "");
}

// ---- Limits -------------------------------------------------------------------------

TEST_F(kxIniFiles, NothingIsCutAtTheOldBufferSizes) {
    const std::string longValue(5000, 'v');
    std::string text = "[Lang]\r\nV=" + longValue + "\r\n";
    std::vector<std::string> keys;
    // The key names are numbered, so the last of them shows whether the list was read to its end.
    for (int i = 0; i < 1500; ++i) {
        keys.push_back("Schluessel" + std::to_string(i));
        text += keys.back() + "=" + std::to_string(i) + "\r\n";
    }
    Given(text); // about 20 KiB of key names
    TkxIniFile ini(FFile);
    EXPECT_EQ(ini.ReadString("Lang", "V", ""), longValue);
    EXPECT_EQ(ini.ReadString(TkxIniNames{"X", "Lang"}, "V", ""), longValue);
    // The routine that takes the file name must return the long value in full as well.
    EXPECT_EQ(IniReadString(FFile, "Lang", "V", "", false, 2), longValue);

    vcl::TStringList names;
    ini.ReadSection("Lang", &names);
    // V and the 1500 numbered keys.
    ASSERT_EQ(names.Count(), 1501);
    EXPECT_EQ(names[1500], keys.back());
    EXPECT_TRUE(ini.ValueExists("Lang", keys.back()));

    // The candidate write finds the last key and writes no second one.
    ini.WriteString(TkxIniNames{"Lang"}, TkxIniNames{"Fehlt", keys.back()}, "neu");
    // ReadSection empties the list first, so the count is again that of the section alone and a
    // doubled key would give 1502.
    ini.ReadSection("Lang", &names);
    EXPECT_EQ(names.Count(), 1501);
    EXPECT_EQ(ini.ReadString("Lang", keys.back(), ""), "neu");

    // Longer than 65535 characters, the most that a 16-bit length can express.
    const std::string longer(70000, 'w');
    ini.WriteString("Lang", "W", longer);
    EXPECT_EQ(ini.ReadString("Lang", "W", ""), longer);
}

// ---- Sections -----------------------------------------------------------------------

TEST_F(kxIniFiles, SectionsAndKeys) {
    Given("; Kommentar\r\n[Eins]\r\nA=1\r\nb=\r\nC=3\r\n[Leer]\r\n[Zwei]\r\nZ=\"in Anf\xFChrung\"\r\n");
    TkxIniFile ini(FFile);
    vcl::TStringList list;
    // Must be gone after the next call, as ReadSections replaces the content of the list.
    list.Add("alt");
    ini.ReadSections(&list);
    EXPECT_EQ(LinesOf(list), (Lines{"Eins", "Leer", "Zwei"}));
    ini.ReadSection("Eins", &list);
    EXPECT_EQ(LinesOf(list), (Lines{"A", "b", "C"}));
    ini.ReadSection("Missing", &list);
    EXPECT_EQ(list.Count(), 0);

    // Section names are compared without regard to case, and so are key names, as with "B" and "b"
    // below.
    EXPECT_TRUE(ini.SectionExists("eins"));
    EXPECT_FALSE(ini.SectionExists("Leer")) << "a section counts when it holds a key";
    EXPECT_FALSE(ini.SectionExists("Missing"));
    EXPECT_TRUE(ini.ValueExists("Eins", "B"));
    EXPECT_TRUE(ini.ValueExists("Eins", "b"));
    EXPECT_FALSE(ini.ValueExists("Eins", "D"));
    // The surrounding quotation marks are not part of the value, and the byte FC comes through
    // unchanged.
    EXPECT_EQ(ini.ReadString("Zwei", "Z", ""), "in Anf\xFChrung");
    // Trailing blanks are removed even from the default that the caller passes in.
    EXPECT_EQ(ini.ReadRaw("Eins", "Missing", "Vorgabe  "), "Vorgabe");

    list.Clear();
    list.Add("Vorher=x");
    // false adds to the list and true, as in the second call, clears it first.
    ini.ReadSectionValues("Eins", &list, false);
    EXPECT_EQ(LinesOf(list), (Lines{"Vorher=x", "A=1", "C=3"})) << "the empty value gives no line";
    ini.ReadSectionValues("Eins", &list, true);
    EXPECT_EQ(LinesOf(list), (Lines{"A=1", "C=3"}));

    ini.DeleteKey("Eins", "A");
    EXPECT_FALSE(ini.ValueExists("Eins", "A"));
    ini.EraseSection("Eins");
    // Erasing a section that does not exist is no error and changes nothing.
    ini.EraseSection("Missing");
    EXPECT_EQ(Text(), "; Kommentar\r\n[Leer]\r\n[Zwei]\r\nZ=\"in Anf\xFChrung\"\r\n");
    ini.UpdateFile();
}

TEST_F(kxIniFiles, WriteSectionReplacesTheContent) {
    Given("[S]\r\nAlt=1\r\n[T]\r\nt=1\r\n");
    TkxIniFile ini(FFile);
    vcl::TStringList lines;
    lines.Add("Neu=2");
    // A key named like the section itself. It must not reach the file, as the text below shows.
    lines.Add("S=weg");
    lines.Add("Leer=");
    ini.WriteSection("S", &lines);
    // S now stands behind T: the old section was removed and written anew at the end, so its place
    // in the file is not kept.
    EXPECT_EQ(Text(), "[T]\r\nt=1\r\n[S]\r\nNeu=2\r\nLeer=\r\n")
        << "the old lines go, and a key named like the section is removed";
    EXPECT_EQ(ErrorOf([&] { ini.WriteSection("S", nullptr); }), "TStrings sind nicht initialisiert");
    // A missing list is raised in mode 0 as well; the error mode covers failed writes, not this.
    ini.SetErrorMode(0);
    EXPECT_EQ(ErrorOf([&] { ini.WriteSection("S", nullptr); }), "TStrings sind nicht initialisiert");
}

TEST_F(kxIniFiles, RenameSectionMergesRawLines) {
    // The old section has an empty value, a key without an equals sign, a quoted value, a key that
    // the target also has, and A twice. Copying by parsed values would lose or change several of
    // these.
    Given("[Alt]\r\nA=1\r\nLeer=\r\nNackt\r\nQ=\"x y\"\r\nB=alt\r\nA=doppelt\r\n[Neu]\r\nB=neu\r\n[Rest]\r\nr=1\r\n");
    TkxIniFile ini(FFile);
    ini.RenameSection("Alt", "Neu");
    EXPECT_FALSE(ini.SectionExists("Alt"));
    vcl::TStringList keys;
    ini.ReadSection("Neu", &keys);
    // The lines taken over stand before the target's own B. A appears once, with the value of its
    // first line.
    EXPECT_EQ(LinesOf(keys), (Lines{"A", "Leer", "Nackt", "Q", "B"}));
    EXPECT_EQ(ini.ReadString("Neu", "A", ""), "1");
    EXPECT_EQ(ini.ReadString("Neu", "Leer", "?"), "") << "keys with empty values stay";
    EXPECT_TRUE(ini.ValueExists("Neu", "Nackt"));
    EXPECT_EQ(ini.ReadString("Neu", "Q", ""), "x y");
    EXPECT_EQ(ini.ReadString("Neu", "B", ""), "neu") << "the target's own values win";
    EXPECT_EQ(ini.ReadString("Rest", "r", ""), "1");
    EXPECT_NE(Text().find("Q=\"x y\""), std::string::npos) << "lines are copied as they stand";
}

TEST_F(kxIniFiles, RenameSectionToItsOwnNameKeepsIt) {
    const std::string text = "[Abschnitt]\r\nA=1\r\nLeer=\r\n";
    Given(text);
    TkxIniFile ini(FFile);
    // Differences in case and surrounding blanks still name the same section. Without that check,
    // moving the lines and deleting the source would destroy the section.
    for (const char* name : {"Abschnitt", "ABSCHNITT", " abschnitt "}) {
        ini.RenameSection("Abschnitt", name);
        EXPECT_EQ(Text(), text) << name;
    }
    // With no source there is nothing to move, and the target must stay as it is.
    ini.RenameSection("Missing", "Abschnitt");
    EXPECT_EQ(ini.ReadString("Abschnitt", "A", ""), "1");
    EXPECT_TRUE(ini.ValueExists("Abschnitt", "Leer"));
}

// ---- Error modes --------------------------------------------------------------------

TEST_F(kxIniFiles, FailedWritesFollowTheErrorMode) {
    Given("[S]\r\nK=alt\r\n");
    const std::string message = "Nach " + FFile + " kann nicht geschrieben werden.";
    struct Case {
        const char* What;
        std::function<void(TkxIniFile&)> Write;
    };
    // One entry for each way of writing, so that all of them are shown to report a failure alike.
    const Case cases[] = {
        {"WriteString", [](TkxIniFile& ini) { ini.WriteString("S", "K", "neu"); }},
        {"WriteInteger", [](TkxIniFile& ini) { ini.WriteInteger("S", "K", 1); }},
        {"WriteBool", [](TkxIniFile& ini) { ini.WriteBool(TkxIniNames{"S"}, "K", true); }},
        {"DeleteKey", [](TkxIniFile& ini) { ini.DeleteKey("S", "K"); }},
    };
    // Stays active until the end of the test. Reading is not affected, as only the call with this
    // name is refused.
    RefusedCall refused("WritePrivateProfileStringA");
    for (const Case& c : cases) {
        // New for each case, so the count of boxes starts at 0 and belongs to this case alone.
        MessageRecorder boxes;
        TkxIniFile ini(FFile);
        EXPECT_EQ(ini.ErrorMode(), 2) << "raising is the default";
        EXPECT_EQ(ErrorOf([&] { c.Write(ini); }), message) << c.What;
        ini.SetErrorMode(0);
        EXPECT_EQ(ErrorOf([&] { c.Write(ini); }), "") << c.What;
        // A mode outside 0 to 2 acts like 0: neither an exception nor a box.
        ini.SetErrorMode(7);
        EXPECT_EQ(ErrorOf([&] { c.Write(ini); }), "") << c.What;
        EXPECT_TRUE(boxes.Boxes.empty()) << c.What;
        // Mode 1 shows the message and then returns normally, so the caller does not learn of the
        // failure.
        ini.SetErrorMode(1);
        EXPECT_EQ(ErrorOf([&] { c.Write(ini); }), "") << c.What;
        ASSERT_EQ(boxes.Boxes.size(), 1u) << c.What;
        EXPECT_EQ(boxes.Boxes[0].Text, message);
        EXPECT_EQ(boxes.Boxes[0].Caption, "");
        // 0x40000 for topmost plus 0x10 for the error icon.
        EXPECT_EQ(boxes.Boxes[0].Flags, 0x40010u);
    }
    // Every attempt was refused, whatever the mode, so the old value has to be there still.
    EXPECT_EQ(Text(), "[S]\r\nK=alt\r\n");
}

TEST_F(kxIniFiles, EraseSectionAlwaysRaises) {
    Given("[S]\r\nK=1\r\n");
    RefusedCall refused("WritePrivateProfileStringA");
    // Unlike the other writes, this one raises in modes 0 and 1 too and never shows a box.
    for (uint8_t mode : {uint8_t(0), uint8_t(1), uint8_t(2)}) {
        MessageRecorder boxes;
        TkxIniFile ini(FFile);
        ini.SetErrorMode(mode);
        EXPECT_EQ(ErrorOf([&] { ini.EraseSection("S"); }), "Nach " + FFile + " kann nicht geschrieben werden.")
            << int(mode);
        EXPECT_TRUE(boxes.Boxes.empty());
    }
}

TEST_F(kxIniFiles, WritesIntoAPathThatCannotBeAFile) {
    // An ordinary file takes the place of the folder, so nothing can be created below it, whatever
    // rights the user has.
    WriteFile(FDir / "datei", "kein Ordner");
    const std::string file = (FDir / "datei" / "x.ini").string();
    TkxIniFile ini(file);
    EXPECT_EQ(ErrorOf([&] { ini.WriteString("S", "K", "v"); }), "Nach " + file + " kann nicht geschrieben werden.");
    ini.SetErrorMode(0);
    ini.WriteString("S", "K", "v");
    // Reading from a path that cannot exist gives the default and raises nothing.
    EXPECT_EQ(ini.ReadString("S", "K", "d"), "d");
}

TEST_F(kxIniFiles, HandleErrorByMode) {
    TkxIniFile ini(FFile);
    MessageRecorder boxes;
    // HandleError is called inside the catch block because mode 2 raises the current exception
    // again. The outer handlers then tell which type arrives, so the derived one has to come
    // first.
    auto raise = [&](uint8_t mode) -> std::string {
        ini.SetErrorMode(mode);
        try {
            try {
                throw vcl::EConvertError("kaputt");
            } catch (const vcl::Exception& e) {
                ini.HandleError(e);
            }
        } catch (const vcl::EConvertError& e) {
            return "EConvertError " + e.Message();
        } catch (const vcl::Exception& e) {
            return "other " + e.Message();
        }
        return "";
    };
    // Getting EConvertError back, not plain vcl::Exception, shows that the object was not copied
    // into its base type on the way.
    EXPECT_EQ(raise(2), "EConvertError kaputt") << "raised again as it was";
    EXPECT_EQ(raise(0), "");
    EXPECT_TRUE(boxes.Boxes.empty());
    EXPECT_EQ(raise(1), "");
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Text, "kaputt");
    EXPECT_EQ(boxes.Boxes[0].Flags, MB_TOPMOST | MB_ICONERROR);
}

// ---- One-call routines --------------------------------------------------------------

TEST_F(kxIniFiles, OneCallRoutines) {
    // The last argument is the error mode, with the same meaning as in TkxIniFile.
    IniWriteString(FFile, "S", "K", "Wert", 2);
    EXPECT_EQ(IniReadString(FFile, "S", "K", "d", false, 2), "Wert");
    IniWriteString(FFile, "S", "E", "", 2);
    EXPECT_EQ(IniReadString(FFile, "S", "E", "d", false, 2), "");
    // The same empty value as above; only the flag that treats empty as missing differs.
    EXPECT_EQ(IniReadString(FFile, "S", "E", "d", true, 2), "d");
    IniDeleteKey(FFile, "S", "K", 2);
    EXPECT_EQ(IniReadString(FFile, "S", "K", "d", false, 2), "d");
    EXPECT_EQ(IniReadString((FDir / "missing.ini").string(), "S", "K", "d", false, 2), "d");

    // Placed after the successful calls, because it refuses every write from here on.
    RefusedCall refused("WritePrivateProfileStringA");
    EXPECT_EQ(ErrorOf([&] { IniWriteString(FFile, "S", "K", "v", 2); }),
              "Nach " + FFile + " kann nicht geschrieben werden.");
    EXPECT_EQ(ErrorOf([&] { IniWriteString(FFile, "S", "K", "v", 0); }), "");
    // Deleting goes through the same profile call as writing, so the fault hits it as well, and
    // mode 0 keeps it quiet.
    EXPECT_EQ(ErrorOf([&] { IniDeleteKey(FFile, "S", "E", 0); }), "");
}

TEST_F(kxIniFiles, ReadBoolOverSeveralFilesLetsTheLastWin) {
    const std::string first = (FDir / "eins.ini").string(), second = (FDir / "zwei.ini").string();
    // Neither can supply a value: one path does not exist and the other is a folder.
    const std::string missing = (FDir / "fehlt.ini").string(), folder = FDir.string();
    WriteFile(first, "[S]\r\nB=1\r\nNur=1\r\n");
    WriteFile(second, "[S]\r\nB=0\r\n");
    struct Case {
        TkxIniNames Files;
        const char* Ident;
        bool Default;
        bool Result;
    };
    // Every file that holds the key overrides the ones before it, so first, second gives B=0 and
    // the reverse order gives 1. Files without the key leave the result alone, and the default
    // remains when none has it.
    const Case cases[] = {
        {{first, second}, "B", true, false},   {{first, missing}, "B", false, true},
        {{first, folder}, "B", false, true},   {{second, first}, "B", false, true},
        {{first, second}, "Nur", false, true}, // the second file does not hold it
        {{missing}, "B", true, true},          {{}, "B", false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IniReadBool(c.Files, "S", c.Ident, c.Default, 2), c.Result) << c.Files.size() << " " << c.Ident;
    // The overload for a single file.
    EXPECT_TRUE(IniReadBool(first, "S", "B", false, 2));
}

// ---- In-memory ini ------------------------------------------------------------------

TEST_F(kxIniFiles, HashedMemIniDeletesByName) {
    TkxHashedMemIni ini("A=1\r\nB=2\r\nC=3\r\n");
    // The name is found in spite of its different case.
    ini.DeleteName("b");
    EXPECT_EQ(ini.Text(), "A=1\r\nC=3\r\n");
    // An unknown name is ignored, and the count stays at 2.
    ini.DeleteName("Missing");
    EXPECT_EQ(ini.Count(), 2);
    // C moved from index 2 to 1 when B went. An index kept from before the deletion would point
    // past the end.
    EXPECT_EQ(ini.IndexOfName("C"), 1) << "the hash follows the deletion";
}

} // namespace
