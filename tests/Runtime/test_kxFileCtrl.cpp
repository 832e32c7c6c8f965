// The text rules of the file unit: path pieces, valid names, unique-name counters and the
// comparison of names that do not exist.
#include "Runtime/kxFileCtrl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

namespace {

// Path keeps the delimiter it ends with. Dir drops it, except where the rest would no longer name
// the same place, as with "C:\\" and "/".
struct PathCase {
    std::string FileName;
    std::string Path;
    std::string Dir;
};

// Names taken from a fixed set, or every name.
class FakeNames : public vcl::TInterfacedObject, public IkxUniqueFilenameCallback {
public:
    // With All set, every name counts as taken and the set no longer matters.
    explicit FakeNames(std::set<std::string> Taken, bool All = false) : FTaken(std::move(Taken)), FAll(All) {}
    bool NameInUse(const std::string& FileName) override {
        // Counts every question, including the first one about the unchanged name, so tests can
        // check how long a search went on.
        ++Calls;
        return FAll || FTaken.count(FileName) > 0;
    }
    int64_t Calls = 0;

private:
    std::set<std::string> FTaken;
    bool FAll;
};

} // namespace

TEST(kxFileCtrlPaths, PathAndFolderOfWindowsAndNativeNames) {
    // The last delimiter of either kind ends the path, so mixed names such as "C:\\Daten/sub\\a"
    // work. In "C:a.txt" the colon is a drive delimiter and stays in both results. The doubled
    // slash of "a//b" is kept whole.
    const PathCase cases[] = {
        {"C:\\Daten\\a.txt", "C:\\Daten\\", "C:\\Daten"},
        {"C:\\a.txt", "C:\\", "C:\\"},
        {"a.txt", "", ""},
        {"C:a.txt", "C:", "C:"},
        {"\\\\server\\share\\a.txt", "\\\\server\\share\\", "\\\\server\\share"},
        {"Daten\\", "Daten\\", "Daten"},
        {"/home/user/a.txt", "/home/user/", "/home/user"},
        {"/a.txt", "/", "/"},
        {"C:\\Daten/sub\\a", "C:\\Daten/sub\\", "C:\\Daten/sub"},
        {"a//b", "a//", "a//"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExtractFilePath(c.FileName), c.Path) << c.FileName;
        EXPECT_EQ(ExtractFileDir(c.FileName), c.Dir) << c.FileName;
    }
}

TEST(kxFileCtrlPaths, OtherDelimitersAreTakenAsGiven) {
    EXPECT_EQ(ExtractFilePath("a|b|c", '|', '|'), "a|b|");
    EXPECT_EQ(ExtractFileDir("a|b|c", '|', '|'), "a|b");
    // "/" is a delimiter only where a path delimiter is asked for.
    EXPECT_EQ(ExtractFilePath("x/y|z", '|', '|'), "x/y|");
    // Neither "|" nor "#" occurs in the name and "/" does not count here, so there is no folder
    // part.
    EXPECT_EQ(ExtractFilePath("x/y", '|', '#'), "");
    // Only the second delimiter is dropped from the folder.
    EXPECT_EQ(ExtractFileDir("ab:cd", ':', '\\'), "ab:");
}

TEST(kxFileCtrlPaths, ExtensionsFollowTheLastDotOfTheName) {
    // A dot in a folder name starts no extension, so "C:\\x.y\\a" stays whole. In ".bashrc" the
    // only dot is also the last one, which leaves an empty name.
    const std::pair<std::string, std::string> cases[] = {
        {"a.txt", "a"}, {"a.b.c", "a.b"}, {"C:\\x.y\\a", "C:\\x.y\\a"}, {"/x.y/a", "/x.y/a"}, {".bashrc", ""},
        {"a.", "a"},    {"", ""},         {"/d/a.tar.gz", "/d/a.tar"},  {"C:a.b", "C:a"},
    };
    for (const auto& [name, cut] : cases)
        EXPECT_EQ(CutExtension(name), cut) << name;
    // The base name " a " loses its outer blanks before the addition is put between it and the
    // extension: "a" + "_1" + ".txt".
    EXPECT_EQ(AddToBasename(" a .txt", "_1"), "a_1.txt");
    EXPECT_EQ(AddToBasename("/d/a.txt", "-x"), "/d/a-x.txt");
    EXPECT_EQ(AddToBasename("name", "2"), "name2");
}

TEST(kxFileCtrlNames, ValidFileNames) {
    // At 304 characters this name is too long: its base is cut to 20 characters and the extension
    // is kept. A name of exactly 255 characters passes unchanged.
    const std::string longName = std::string(300, 'a') + ".txt";
    const std::pair<std::string, std::string> cases[] = {
        {"a?b*c.txt", "a b c.txt"},
        {"a??b", "a b"},
        {"Caf\xE9 \xE4\xF6\xFC\xDF\xC4\xD6\xDC.txt", "Caf \xE4\xF6\xFC\xDF\xC4\xD6\xDC.txt"},
        {"...hidden", "hidden"},
        {"C:\\Daten\\a.txt", "C Daten a.txt"},
        {"a<b>c|d\"e", "a b c d e"},
        // Folders cannot sneak in: every delimiter becomes a blank.
        {"../../etc/passwd", " .. etc passwd"},
        {"a\x01\x7F\x80\x81\xA0z", "a\x80z"},
        {"\xA0 x \xA0", "x"},
        {"a\tb", "ab"},
        {"???", ""},
        {longName, std::string(20, 'a') + ".txt"},
        {std::string(255, 'b'), std::string(255, 'b')},
    };
    for (const auto& [name, valid] : cases)
        EXPECT_EQ(GetValidFilename(name), valid) << name;
}

TEST(kxFileCtrlNames, ValidPathNames) {
    // Unlike a file name, a long path is not shortened: the 300-character folder comes back whole.
    const std::string longPath = "/srv/" + std::string(300, 'd') + "/x.log";
    // Only the colon of the drive survives; a later one vanishes without a blank, so "Daten:Neu"
    // becomes "DatenNeu". Path delimiters are kept here, while other forbidden marks still turn
    // into blanks.
    const std::pair<std::string, std::string> cases[] = {
        {"C:\\Daten:Neu\\x", "C:\\DatenNeu\\x"},
        {"C:\\a|b\\c?d", "C:\\a b\\c d"},
        {"/home/user/Da*ten", "/home/user/Da ten"},
        {"/ab:c/d", "/abc/d"},
        // A relative path stays relative.
        {"./logs", "./logs"},
        {"../logs", "../logs"},
        {".hidden/x", "hidden/x"},
        {longPath, longPath},
    };
    for (const auto& [name, valid] : cases)
        EXPECT_EQ(GetValidPathname(name), valid) << name;
    // From list position 6 on only quotes, angle brackets and bars go.
    EXPECT_EQ(GetValidName("a*b\"c:d", 6), "a*b c:d");
}

TEST(kxFileCtrlNames, NamesThatDoNotExistCompareWithoutCase) {
    EXPECT_TRUE(SameFileName("C:\\Daten\\A.TXT", "c:\\daten\\a.txt"));
    // \xC4 and \xE4 are the capital and small a-umlaut in Windows-1252, so ignoring case has to
    // reach beyond ASCII.
    EXPECT_TRUE(SameFileName("/nowhere/\xC4rger.txt", "/NOWHERE/\xE4RGER.TXT"));
    EXPECT_FALSE(SameFileName("/nowhere/a.txt", "/nowhere/b.txt"));
}

TEST(kxFileCtrlNames, EnvironmentExpansionHasNoLengthLimit) {
    // The value has 401 characters and must come through whole.
    const std::string value = "/" + std::string(400, 'v');
    ::setenv("KXFILE_LONG", value.c_str(), 1);
    EXPECT_EQ(ReplaceEnvironmentVars("%KXFILE_LONG%/x"), value + "/x");
    // An unknown variable stays in the text with its percent signs instead of becoming empty.
    EXPECT_EQ(ReplaceEnvironmentVars("%KXFILE_NOT_SET_ANYWHERE%/x"), "%KXFILE_NOT_SET_ANYWHERE%/x");
    ::unsetenv("KXFILE_LONG");
}

TEST(kxFileCtrlUnique, CountersInBracketsAndAfterSeparators) {
    // Two characters in Brackets enclose the counter, one stands in front of it, and an empty text
    // puts the counter straight after the name. Zero padding is kept: "a_007" gives "a_008", while
    // "a_999" grows to "a_1000". Brackets without a number are replaced, so "a[x]" gives "a[1]",
    // but "a_x" is kept and gives "a_x_1". The separator is found without regard to case and
    // written as given: "aX5" with "x" gives "ax6".
    struct Case {
        std::string FileName;
        std::string Brackets;
        std::set<std::string> Taken;
        std::string Result;
        int32_t Counter;
    } cases[] = {
        {"a.txt", "[]", {"a.txt"}, "a[1].txt", 1},
        {"a.txt", "[]", {"a.txt", "a[1].txt"}, "a[2].txt", 2},
        {"a[7].txt", "[]", {"a[7].txt"}, "a[8].txt", 8},
        {"a[x].txt", "[]", {"a[x].txt"}, "a[1].txt", 1},
        {"b (3).doc", "()", {"b (3).doc"}, "b (4).doc", 4},
        {"a", "[]", {"a"}, "a[1]", 1},
        {"a_007.txt", "_", {"a_007.txt"}, "a_008.txt", 8},
        {"a_099.txt", "_", {"a_099.txt"}, "a_100.txt", 100},
        {"a_999.txt", "_", {"a_999.txt"}, "a_1000.txt", 1000},
        {"a.txt", "_", {"a.txt", "a_1.txt"}, "a_2.txt", 2},
        {"a_x.txt", "_", {"a_x.txt"}, "a_x_1.txt", 1},
        {"aX5.txt", "x", {"aX5.txt"}, "ax6.txt", 6},
        {"a09.txt", "", {"a09.txt"}, "a10.txt", 10},
        {"a.txt", "", {"a.txt"}, "a1.txt", 1},
        // Only the name carries a counter; the folder stays as it is.
        {"C:\\Programme (x86)\\a.txt", "()", {"C:\\Programme (x86)\\a.txt"}, "C:\\Programme (x86)\\a(1).txt", 1},
        {"/srv/data[1]/a.txt", "[]", {"/srv/data[1]/a.txt"}, "/srv/data[1]/a[1].txt", 1},
        {"/srv/run_5/a.txt", "_", {"/srv/run_5/a.txt"}, "/srv/run_5/a_1.txt", 1},
    };
    for (const auto& c : cases) {
        FakeNames names(c.Taken);
        // No row expects -5, so a counter that was never set shows up as a failure.
        int32_t counter = -5;
        EXPECT_EQ(GetUniqueFilename(c.FileName, c.Brackets, counter, &names), c.Result) << c.FileName;
        EXPECT_EQ(counter, c.Counter) << c.FileName;
    }
}

TEST(kxFileCtrlUnique, AFreeNameIsKeptWithItsCounter) {
    FakeNames names({});
    // A free name ends the search before it starts: the counter keeps the caller's 99 and does not
    // take the 3 from the name.
    int32_t counter = 99;
    EXPECT_EQ(GetUniqueFilename("a[3].txt", "[]", counter, &names), "a[3].txt");
    EXPECT_EQ(counter, 99);
}

TEST(kxFileCtrlUnique, TheSearchEndsWhenEveryNameIsTaken) {
    FakeNames all({}, true);
    int32_t counter = 0;
    EXPECT_EQ(GetUniqueFilename("a.txt", "[]", counter, &all), "");
    // One question is for the name itself, the others are the numbered tries. The sum is made in
    // 64 bits so that it cannot overflow, whatever the limit is.
    EXPECT_EQ(all.Calls, 1 + int64_t(kMaxUniqueFilenameTries));

    // A counter at the top of its range cannot go on.
    FakeNames top({"a[2147483647].txt"});
    // 2147483647 is the largest 32-bit signed value and has no successor. The search gives up
    // after the one question about the name itself.
    EXPECT_EQ(GetUniqueFilename("a[2147483647].txt", "[]", counter, &top), "");
    EXPECT_EQ(top.Calls, 1);
}

namespace {

// Name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct ReplaceExtCase {
    const char* Name;
    const char* FileName;
    const char* Extension;
    const char* Expected;
};

class ReplaceFileExtensionCases : public testing::TestWithParam<ReplaceExtCase> {};

TEST_P(ReplaceFileExtensionCases, Give) {
    EXPECT_EQ(ReplaceFileExtension(GetParam().FileName, GetParam().Extension), GetParam().Expected);
}

// The extension may come with or without its dot. The dot in the folder "a.b" must not be taken
// for one, and a blank extension leaves the old one in place instead of removing it.
INSTANTIATE_TEST_SUITE_P(
    kxFileCtrl, ReplaceFileExtensionCases,
    testing::Values(ReplaceExtCase{"Replaced", "Report.exe", ".lnk", "Report.lnk"},
                    ReplaceExtCase{"DotPutInFront", "Report.exe", "lnk", "Report.lnk"},
                    ReplaceExtCase{"NoExtensionYet", "C:\\a.b\\Report", ".lnk", "C:\\a.b\\Report.lnk"},
                    ReplaceExtCase{"BlankExtensionKeepsTheName", "Report.exe", "  ", "Report.exe"},
                    ReplaceExtCase{"EmptyNameStaysEmpty", "", ".lnk", ""}),
    [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace
