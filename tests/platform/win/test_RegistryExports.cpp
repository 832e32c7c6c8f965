// Sub-tree exports that were cut off, written by a program that died, or made to harm.
#include "test_RegistrySupport.h"

#include "platform/win/File.h"

#include <unistd.h>

using namespace win;
using namespace regtest;

namespace {

class RegistryExportTest : public RegistryTest {
protected:
    // The base fixture goes first, since the keys below need its registry. The source mixes a
    // default value, a name with spaces, a byte outside ASCII, a number, an expandable string, a
    // nested key and an empty one, so that an export has to carry each of them.
    void SetUp() override {
        RegistryTest::SetUp();
        Key src = Create(HKEY_CURRENT_USER, "Software\\Quelle");
        SetString(src, nullptr, "standard");
        SetString(src, "Name mit Leerzeichen", "M\xFCller");
        SetDword(src, "Zahl", 7);
        SetString(Create(src, "Unter\\Tiefer"), "Pfad", "C:\\Programme", REG_EXPAND_SZ);
        Create(src, "Leer");
        // The target starts with content the source lacks, so a partial restore shows in its dump
        // and a full one has to remove it.
        Key target = Create(HKEY_CURRENT_USER, "Software\\Ziel");
        SetString(target, "bleibt", "ja");
        Create(target, "Alter Schluessel");
    }
    // The cut is cleared here and not in the test, because a failed ASSERT leaves the test body
    // early and the cut could reach later saves.
    void TearDown() override {
        SetWriteCut("RegSaveKeyA", std::nullopt);
        RegistryTest::TearDown();
    }

    // Uses EXPECT because ASSERT can only be used in functions that return void; a failed save is
    // reported and the file's content is returned all the same.
    std::string SaveSource(const fs::path& file) {
        Key src;
        EXPECT_EQ(Open(HKEY_CURRENT_USER, "Software\\Quelle", KEY_READ, src), ERROR_SUCCESS);
        EXPECT_EQ(RegSaveKeyA(src, file.string().c_str(), nullptr), ERROR_SUCCESS);
        return ReadFile(file);
    }
    // Hands the result back unchecked, since most callers expect a refusal.
    LONG RestoreTarget(const fs::path& file) {
        Key target;
        EXPECT_EQ(Open(HKEY_CURRENT_USER, "Software\\Ziel", KEY_ALL_ACCESS, target), ERROR_SUCCESS);
        return RegRestoreKeyA(target, file.string().c_str(), 0);
    }
    std::vector<std::string> TargetDump() {
        Key target;
        EXPECT_EQ(Open(HKEY_CURRENT_USER, "Software\\Ziel", KEY_READ, target), ERROR_SUCCESS);
        return Dump(target);
    }
};

} // namespace

TEST_F(RegistryExportTest, EveryCutOfAnExportIsRefusedAndChangesNothing) {
    const std::string whole = SaveSource(FDir / "export.reg");
    ASSERT_GT(whole.size(), 100u);
    const std::vector<std::string> before = TargetDump();
    const fs::path cut = FDir / "cut.reg";
    // Tries each proper prefix, from the empty file up to one byte short of the whole. ASSERT ends
    // the loop at the first wrong length, which keeps one fault from being reported for hundreds
    // of cuts.
    for (size_t length = 0; length < whole.size(); ++length) {
        WriteFile(cut, whole.substr(0, length));
        ASSERT_EQ(RestoreTarget(cut), ERROR_REGISTRY_CORRUPT) << "cut after " << length << " bytes";
        ASSERT_EQ(TargetDump(), before) << "cut after " << length << " bytes";
    }
    WriteFile(cut, whole + "K :extra\n");
    EXPECT_EQ(RestoreTarget(cut), ERROR_REGISTRY_CORRUPT) << "lines after the end mark";
    // Changes one letter of a value name and keeps the length, so the line is still well formed
    // and only a check over the content can notice it.
    std::string flipped = whole;
    flipped[flipped.find("Zahl")] = 'z';
    WriteFile(cut, flipped);
    EXPECT_EQ(RestoreTarget(cut), ERROR_REGISTRY_CORRUPT) << "a changed byte";

    ASSERT_EQ(RestoreTarget(FDir / "export.reg"), ERROR_SUCCESS);
    Key src;
    ASSERT_EQ(Open(HKEY_CURRENT_USER, "Software\\Quelle", KEY_READ, src), ERROR_SUCCESS);
    // Equality with the source means that the target's earlier value and key are gone, not merged
    // with the restored ones.
    EXPECT_EQ(TargetDump(), Dump(src));
}

TEST_F(RegistryExportTest, ExportsWithoutTheEndMarkAreStillRead) {
    // A value line holds name, type and data in hex: type 4 with 07000000 is the number 7, low
    // byte first, and the nameless value of type 1 is "ja" with its closing zero.
    WriteFile(FDir / "old.reg", "VELANTI-REGISTRY 1\nK :\nV :Zahl 4 =07000000\nK :Unter\nV : 1 =6A6100\n");
    ASSERT_EQ(RestoreTarget(FDir / "old.reg"), ERROR_SUCCESS);
    EXPECT_EQ(TargetDump(), (std::vector<std::string>{"|Zahl|4|7,0,0,0,", "\\Unter", "\\Unter||1|6a,61,0,"}));
}

// A save whose write stops part-way, as on a full disk, leaves neither the file nor its
// temporary file.
TEST_F(RegistryExportTest, ASaveThatFailsPartWayLeavesNothing) {
    const size_t size = SaveSource(FDir / "whole.reg").size();
    // The folder is used for nothing else, so any entry found after a failed save was left by that
    // save.
    const fs::path saves = FDir / "saves";
    fs::create_directories(saves);
    // The lengths cover nothing written, a first byte, the middle and the last byte missing; at
    // the full size there would be no failure to see.
    for (size_t bytes : {size_t(0), size_t(1), size / 2, size - 1}) {
        SetWriteCut("RegSaveKeyA", bytes);
        Key src;
        ASSERT_EQ(Open(HKEY_CURRENT_USER, "Software\\Quelle", KEY_READ, src), ERROR_SUCCESS);
        EXPECT_EQ(RegSaveKeyA(src, (saves / "export.reg").string().c_str(), nullptr), ERROR_DISK_FULL) << bytes;
        EXPECT_EQ(FolderEntries(saves), std::vector<std::string>{}) << bytes;
    }
}

// A program that dies in the middle of a save leaves nothing under the file's name.
TEST_F(RegistryExportTest, ASaveEndedPartWayLeavesNoFileUnderTheName) {
    const fs::path hive = FDir / "writer";
    const fs::path file = FDir / "export.reg";
    for (const char* bytes : {"0", "30", "200"}) {
        // The save runs in a process of its own because it has to die midway. Exit code 42 marks a
        // run that ended at the cut, which tells it from one that failed earlier.
        ASSERT_EQ(RunProgram(KX_STOPPED_WRITER, {"save", hive.string(), file.string(), bytes}), 42) << bytes;
        EXPECT_FALSE(fs::exists(file)) << bytes;
    }
    // With a limit far above the export's size the same call completes, so the missing files above
    // are due to the cut and not to wrong arguments.
    ASSERT_EQ(RunProgram(KX_STOPPED_WRITER, {"save", hive.string(), file.string(), "1000000"}), 0);
    EXPECT_TRUE(fs::exists(file));
}

namespace {

struct HostileCase {
    // Becomes part of the test's name, so it must be unique and consist of letters, digits and
    // underscores.
    const char* name;
    std::string text; // an export of the first form, which has no checksum to get past
    LONG expected;
};

// Builds one key path with the given number of levels below the restored key: 3 gives k\k\k. With
// the target's own two levels, 510 makes 512 and is accepted, while 511 makes 513 and is refused.
std::string deepExport(size_t levels) {
    std::string text = "VELANTI-REGISTRY 1\nK :\nK :";
    for (size_t i = 0; i < levels; ++i)
        text += i ? "\\k" : "k";
    return text + "\n";
}

// Has to be defined before the table below, which joins it into its texts during start-up; within
// one source file such objects are set up in order of definition.
const std::string kHeader = "VELANTI-REGISTRY 1\nK :\n";

// The target key lies two levels below the hive's root.
const HostileCase kHostileCases[] = {
    {"KeyNameOfTheLongestLength", kHeader + "K :" + std::string(255, 'k') + "\n", ERROR_SUCCESS},
    {"KeyNameTooLong", kHeader + "K :" + std::string(256, 'k') + "\n", ERROR_REGISTRY_CORRUPT},
    {"ValueNameOfTheLongestLength", kHeader + "V :" + std::string(16383, 'v') + " 4 =00000000\n", ERROR_SUCCESS},
    {"ValueNameTooLong", kHeader + "V :" + std::string(16384, 'v') + " 4 =00000000\n", ERROR_REGISTRY_CORRUPT},
    {"DeepestKey", deepExport(510), ERROR_SUCCESS},
    {"KeyTooDeep", deepExport(511), ERROR_REGISTRY_CORRUPT},
    {"TenThousandLevels", deepExport(10000), ERROR_REGISTRY_CORRUPT},
    {"ZeroInKeyName", kHeader + "K :a%00b\n", ERROR_REGISTRY_CORRUPT},
    {"ZeroInValueName", kHeader + "V :a%00b 4 =00000000\n", ERROR_REGISTRY_CORRUPT},
};

// GoogleTest finds this by the argument's type and prints the case's name instead of the bytes of
// the structure.
void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.name;
}

class HostileExportTest : public RegistryExportTest, public testing::WithParamInterface<HostileCase> {};

} // namespace

TEST_P(HostileExportTest, IsRefusedWholeBeforeAnythingChanges) {
    const HostileCase& c = GetParam();
    const std::vector<std::string> before = TargetDump();
    // Good keys and values first: a refusal must not have begun to restore them.
    WriteFile(FDir / "hostile.reg", c.text + "K :gut\nV :gut 4 =01000000\n");
    EXPECT_EQ(RestoreTarget(FDir / "hostile.reg"), c.expected);
    // The accepted cases sit exactly on a limit, such as 255 characters for a key name, and must
    // change the target; the refused ones must leave it as it was.
    if (c.expected != ERROR_SUCCESS)
        EXPECT_EQ(TargetDump(), before);
    else
        EXPECT_NE(TargetDump(), before);
}

INSTANTIATE_TEST_SUITE_P(Exports, HostileExportTest, testing::ValuesIn(kHostileCases),
                         [](const testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

TEST_F(RegistryExportTest, AnExportAboveTheSizeBoundIsRefusedUnread) {
    const fs::path file = FDir / "huge.reg";
    WriteFile(file, "VELANTI-REGISTRY 1\nK :\n");
    // Growing the file makes it one byte larger than 64 MiB without building that much text. Its
    // start is a valid header, and the error differs from the one for corrupt content, so the size
    // has to be judged before the content.
    fs::resize_file(file, (size_t(64) << 20) + 1);
    const std::vector<std::string> before = TargetDump();
    EXPECT_EQ(RestoreTarget(file), ERROR_FILE_TOO_LARGE);
    EXPECT_EQ(TargetDump(), before);
}
