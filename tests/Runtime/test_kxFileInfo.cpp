/*
 * Builds small PE images in memory, writes them into a temporary folder and reads their version
 * back through the path-based routines. VersionBlock makes the version resource, BuildPe wraps it
 * in headers and a resource tree, and the fixture's Write turns the bytes into a file whose path
 * goes to GetFileinfoVersion and VersionFixedFileInfo. Inputs without a usable record must give a
 * zero version and false instead of an error. The running program is read as well, so the numbers
 * in its version record and in the test of its own version have to change together.
 */
#include "Runtime/kxFileInfo.h"
#include "Runtime/kxSysUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <unistd.h>
#include <vector>

// The test program carries a version record, as every program of ours does.
KX_VERSION_RECORD("FileVersion=4.0.3.17\n"
                  "ProductVersion=4.0.0.0\n");

namespace {

using Bytes = std::vector<win::BYTE>;

// Stores the low byte first, as PE files do, and grows the buffer when the value would end past
// it. 0x014C becomes 4C 01.
void Put16(Bytes& B, size_t At, uint16_t V) {
    if (B.size() < At + 2)
        B.resize(At + 2);
    B[At] = win::BYTE(V);
    B[At + 1] = win::BYTE(V >> 8);
}

// Low half first, so 0x80000018 is stored as 18 00 00 80.
void Put32(Bytes& B, size_t At, uint32_t V) {
    Put16(B, At, uint16_t(V));
    Put16(B, At + 2, uint16_t(V >> 16));
}

// A 32-bit PE image with one .rsrc section whose tree holds the version block as
// RT_VERSION / 1 / German.
Bytes BuildPe(const Bytes& VersionBlock) {
    // The headers fill exactly 0x200 bytes, because the section's raw data is announced at that
    // file offset and appended right behind them.
    Bytes Pe(0x200, 0);
    Pe[0] = 'M';
    Pe[1] = 'Z';
    Put32(Pe, 0x3C, 0x40);
    std::memcpy(Pe.data() + 0x40, "PE\0\0", 4);
    // 224 is 96 bytes of fixed fields plus 16 directories of 8 bytes. The section header therefore
    // starts at 0x58 + 0xE0 = 0x138.
    const size_t Coff = 0x44, Opt = Coff + 20, OptSize = 224;
    Put16(Pe, Coff, 0x14C);
    Put16(Pe, Coff + 2, 1);
    Put16(Pe, Coff + 16, OptSize);
    Put16(Pe, Coff + 18, 0x102);
    Put16(Pe, Opt, 0x10B);
    Put32(Pe, Opt + 92, 16); // data directories
    const size_t Dirs = Opt + 96;

    // Three directories of 16 + 8 bytes lie at 0, 0x18 and 0x30, for type, name and language. The
    // 16-byte data entry follows at 0x48, so the version block begins at 0x58.
    Bytes Rsrc(0x58, 0);
    Put16(Rsrc, 14, 1);
    Put32(Rsrc, 16, 16); // RT_VERSION
    // The high bit says that the offset leads to another directory. The language entry below has
    // it clear and so leads to the data entry.
    Put32(Rsrc, 20, 0x80000000u | 0x18);
    Put16(Rsrc, 0x18 + 14, 1);
    Put32(Rsrc, 0x18 + 16, 1);
    Put32(Rsrc, 0x18 + 20, 0x80000000u | 0x30);
    Put16(Rsrc, 0x30 + 14, 1);
    Put32(Rsrc, 0x30 + 16, 0x0407);
    Put32(Rsrc, 0x30 + 20, 0x48);
    // The data entry holds an address in the loaded image, not an offset in the section, hence the
    // added 0x1000.
    Put32(Rsrc, 0x48, 0x1000 + 0x58);
    Put32(Rsrc, 0x48 + 4, uint32_t(VersionBlock.size()));
    Rsrc.insert(Rsrc.end(), VersionBlock.begin(), VersionBlock.end());
    while (Rsrc.size() % 0x200)
        Rsrc.push_back(0);

    // Directory 2 is the resource directory. Its address must match the section's virtual address
    // below.
    Put32(Pe, Dirs + 2 * 8, 0x1000);
    Put32(Pe, Dirs + 2 * 8 + 4, uint32_t(Rsrc.size()));
    const size_t Section = Opt + OptSize;
    std::memcpy(Pe.data() + Section, ".rsrc\0\0\0", 8);
    Put32(Pe, Section + 8, uint32_t(Rsrc.size()));
    Put32(Pe, Section + 12, 0x1000);
    Put32(Pe, Section + 16, uint32_t(Rsrc.size()));
    Put32(Pe, Section + 20, 0x200);
    Pe.insert(Pe.end(), Rsrc.begin(), Rsrc.end());
    return Pe;
}

Bytes VersionBlock(uint16_t A, uint16_t B, uint16_t C, uint16_t D) {
    win::VersionInfoData Data;
    const uint16_t File[] = {A, B, C, D};
    std::copy(std::begin(File), std::end(File), Data.FileVersion);
    // Differs from the file versions used in the tests, so mixing up the two would show.
    Data.ProductVersion[0] = 9;
    Data.ProductVersion[1] = 8;
    Data.Strings = {{"FileVersion", "egal"}};
    return win::BuildVersionInfo(Data);
}

class kxFileInfoTest : public ::testing::Test {
protected:
    std::filesystem::path Dir;

    void SetUp() override {
        const char* Home = std::getenv("HOME");
        std::string Template = std::string(Home && *Home ? Home : "/tmp") + "/fileinfo-XXXXXX";
        // mkdtemp replaces the X characters in the string itself, so Template holds the real
        // folder name afterwards.
        ASSERT_NE(::mkdtemp(Template.data()), nullptr);
        Dir = Template;
    }
    void TearDown() override {
        std::error_code Ec;
        std::filesystem::remove_all(Dir, Ec);
    }

    std::string Write(const std::string& Name, const Bytes& Content) const {
        const std::string Path = (Dir / Name).string();
        // The unnamed stream is closed at the end of this statement, so the bytes are on disk
        // before the path is returned.
        std::ofstream(Path, std::ios::binary)
            .write(reinterpret_cast<const char*>(Content.data()), std::streamsize(Content.size()));
        return Path;
    }
};

TEST_F(kxFileInfoTest, FileVersionOfAProgramFile) {
    const std::string Path = Write("prog.exe", BuildPe(VersionBlock(4, 0, 1, 2)));
    EXPECT_EQ(GetFileinfoVersion(Path), Version(4, 0, 1, 2));

    win::VS_FIXEDFILEINFO Info{};
    ASSERT_TRUE(VersionFixedFileInfo(Path, Info));
    EXPECT_EQ(Info.dwSignature, win::VS_FFI_SIGNATURE);
    EXPECT_EQ(Info.dwFileVersionMS, (4u << 16) | 0u);
    EXPECT_EQ(Info.dwFileVersionLS, (1u << 16) | 2u);
    EXPECT_EQ(Info.dwProductVersionMS, (9u << 16) | 8u);
}

TEST_F(kxFileInfoTest, PartsUseTheWholeWord) {
    // 40000 and 65534 do not fit a signed 16-bit number, so reading a part as signed would fail
    // here.
    const std::string Path = Write("big.exe", BuildPe(VersionBlock(65535, 1, 40000, 65534)));
    EXPECT_EQ(GetFileinfoVersion(Path), Version(65535, 1, 40000, 65534));
}

TEST_F(kxFileInfoTest, FilesWithoutUsableVersionGiveZero) {
    Bytes Good = BuildPe(VersionBlock(4, 0, 1, 2));
    // A fixed record that claims 48 bytes instead of 52.
    Bytes ShortRecord = VersionBlock(4, 0, 1, 2);
    Put16(ShortRecord, 2, 48);
    // Keeps the headers and 0x30 bytes of resources: the first two directories are whole, the
    // language directory at 0x30 is gone.
    Bytes Cut(Good.begin(), Good.begin() + 0x230);
    const std::string Text = "Nur ein Text, keine Versionsinformation.\r\n";

    const struct {
        const char* Name;
        Bytes Content;
    } Cases[] = {
        {"short-record.exe", BuildPe(ShortRecord)},
        {"cut.exe", Cut},
        {"text.txt", Bytes(Text.begin(), Text.end())},
        {"empty.exe", Bytes()},
    };
    for (const auto& C : Cases) {
        const std::string Path = Write(C.Name, C.Content);
        EXPECT_EQ(GetFileinfoVersion(Path), TkxVersion()) << C.Name;
        win::VS_FIXEDFILEINFO Info{};
        EXPECT_FALSE(VersionFixedFileInfo(Path, Info)) << C.Name;
    }
    EXPECT_EQ(GetFileinfoVersion((Dir / "missing.exe").string()), TkxVersion());
    EXPECT_EQ(GetFileinfoVersion(""), TkxVersion());
}

TEST_F(kxFileInfoTest, OwnProgramReadsItsEmbeddedRecord) {
    // The expected numbers are those of KX_VERSION_RECORD at the top.
    EXPECT_EQ(GetFileinfoVersion(GetModulePath(nullptr)), Version(4, 0, 3, 17));
}

TEST(kxFileInfo, VerQueryValueOfNoBlockFails) {
    // The variable holds its own address, a value that shows at once whether the call has written
    // to it.
    void* Buffer = &Buffer;
    uint32_t Length = 99;
    EXPECT_FALSE(VerQueryValue(nullptr, "\\", Buffer, Length));
    EXPECT_EQ(Buffer, &Buffer); // left alone
    EXPECT_EQ(Length, 99u);
}

} // namespace
