// The version resource reader on blocks built here, in both layouts, and the PE header
// check on buffers and mapped memory.
#include "Runtime/kxFileInfo.h"
#include "Runtime/kxPeImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A version block: header, key, padding, value, padding, children.
struct Block {
    // Written as UTF-16 in the 32-bit layout and as single bytes in the 16-bit one; write() adds
    // the terminator.
    std::string Key;
    Bytes Value;
    // Kept apart from Value.size(), so that a test can store a length that does not fit the bytes.
    uint16_t ValueLength = 0; // as stored (characters for texts of the 32-bit layout)
    // 1 marks text and 0 binary data. Only the 32-bit layout stores it; the 16-bit header has no
    // such field.
    uint16_t Type = 1;
    std::vector<Block> Children;
    int LengthDelta = 0; // added to the stored total length (damaged blocks)
};

// Pads relative to the start of the buffer. That works for nested blocks too, because write()
// inserts each child at a multiple of 4.
void pad(Bytes& B) {
    while (B.size() % 4)
        B.push_back(0);
}

// Writes a block and, by recursion, its children. Each child is built in a buffer of its own and
// then copied behind the parent's value, so every level calculates its own total length.
Bytes write(const Block& K, bool Wide) {
    // Room for the header: total length, value length and, in the 32-bit layout, the type. It is
    // filled in last, when the size is known.
    Bytes B(Wide ? 6 : 4, 0);
    if (Wide)
        for (unsigned char C : K.Key) {
            // The key's character is the low byte of a 16-bit unit, with zero as the high byte;
            // that is enough for the plain ASCII keys used here.
            B.push_back(C);
            B.push_back(0);
        }
    else
        for (unsigned char C : K.Key)
            B.push_back(C);
    B.push_back(0);
    if (Wide)
        B.push_back(0);
    pad(B);
    B.insert(B.end(), K.Value.begin(), K.Value.end());
    for (const Block& Child : K.Children) {
        // Padding goes in front of a child, never behind the last one, so the stored length of a
        // block does not count trailing padding.
        pad(B);
        Bytes C = write(Child, Wide);
        B.insert(B.end(), C.begin(), C.end());
    }
    // Measured after the children have been added, since the total covers them. LengthDelta then
    // falsifies only this block's field; the parents still store their true size.
    const uint16_t Length = uint16_t(int(B.size()) + K.LengthDelta);
    B[0] = uint8_t(Length);
    B[1] = uint8_t(Length >> 8);
    B[2] = uint8_t(K.ValueLength);
    B[3] = uint8_t(K.ValueLength >> 8);
    if (Wide) {
        B[4] = uint8_t(K.Type);
        B[5] = 0;
    }
    return B;
}

Bytes fixedInfo(uint32_t Flags = 0, uint32_t Mask = 0x3F) {
    win::VS_FIXEDFILEINFO F{};
    F.dwSignature = win::VS_FFI_SIGNATURE;
    F.dwStrucVersion = win::VS_FFI_STRUCVERSION;
    F.dwFileVersionMS = (4u << 16) | 0;
    F.dwFileVersionLS = (3u << 16) | 17;
    F.dwFileFlagsMask = Mask;
    F.dwFileFlags = Flags;
    Bytes B(sizeof F);
    std::memcpy(B.data(), &F, sizeof F);
    return B;
}

Block text(const std::string& Key, const std::string& Value, bool Wide) {
    Block K{Key, {}, 0, 1, {}, 0};
    for (unsigned char C : Value) {
        K.Value.push_back(C);
        if (Wide)
            K.Value.push_back(0);
    }
    if (!Value.empty()) {
        K.Value.push_back(0);
        if (Wide)
            K.Value.push_back(0);
    }
    K.ValueLength = uint16_t(Value.empty() ? 0 : Value.size() + 1);
    return K;
}

// 52 is the size of VS_FIXEDFILEINFO, 13 fields of 4 bytes. The type is 0 because the value is
// binary.
Block root(std::vector<Block> Children, uint32_t Flags = 0) {
    return Block{"VS_VERSION_INFO", fixedInfo(Flags), 52, 0, std::move(Children), 0};
}

Block stringInfo(std::vector<Block> Tables) {
    return Block{"StringFileInfo", {}, 0, 1, std::move(Tables), 0};
}

// The key is the language and the code page in hexadecimal, such as 040704E4. A table has no value
// of its own, only strings as children.
Block table(const std::string& Key, std::vector<Block> Strings) {
    return Block{Key, {}, 0, 1, std::move(Strings), 0};
}

// Each value is stored low byte first: 0x04E40407 becomes 07 04 E4 04, which is language 0x0407
// followed by code page 0x04E4.
Block translation(std::vector<uint32_t> Values) {
    Block T{"Translation", {}, uint16_t(Values.size() * 4), 0, {}, 0};
    for (uint32_t V : Values)
        for (int I = 0; I < 4; ++I)
            T.Value.push_back(uint8_t(V >> (8 * I)));
    return Block{"VarFileInfo", {}, 0, 1, {T}, 0};
}

// The parameter selects the layout: true for the 32-bit one with UTF-16 texts, false for the
// 16-bit one with single bytes.
class kxFileVersionInfoLayouts : public testing::TestWithParam<bool> {};

TEST_P(kxFileVersionInfoLayouts, StringTablesTranslationsAndFlags) {
    const bool Wide = GetParam();
    // The second table writes its key as 0x04090x04E4, with a prefix on both halves. It must be
    // read like the plain eight-digit form.
    TkxFileVersionInfo Info(write(root({stringInfo({table("040704E4", {text("CompanyName", "Velanti GmbH", Wide),
                                                                      text("FileVersion", "4.0.3.17", Wide),
                                                                      text("Comments", "", Wide)}),
                                                     table("0x04090x04E4", {text("CompanyName", "Velanti Inc", Wide)})}),
                                         translation({0x04E40407, 0x04E40409})},
                                        0x2B),
                                   Wide));
    EXPECT_EQ(Info.FileVersionText(), "4.0.3.17");
    // These come from the table keys. The key names the language first, but the language ends up
    // in the low half, so 040704E4 reads as 0x04E40407.
    EXPECT_EQ(Info.LanguageGenerator(), (std::vector<uint32_t>{0x04E40407, 0x04E40409}));
    EXPECT_EQ(Info.Translations(), (std::vector<uint32_t>{0x04E40407, 0x04E40409}));
    // Only the first table is listed here, and an empty value keeps its line. Items() below covers
    // both tables, which makes 3 + 1 entries.
    EXPECT_EQ(Info.ItemList(), (std::vector<std::string>{"CompanyName=Velanti GmbH", "FileVersion=4.0.3.17", "Comments="}));
    ASSERT_EQ(Info.Items().size(), 4u);
    EXPECT_EQ(Info.Items()[3].Line, "CompanyName=Velanti Inc");
    // Tables count from 0, so this entry belongs to the second one.
    EXPECT_EQ(Info.Items()[3].Table, 1);
    // The index names a kind of entry, not a position: CompanyName is at 1 and FileVersion at 3,
    // although they are the first two strings of the table. The value comes from the first table.
    EXPECT_EQ(Info.ItemByIndex(1), "Velanti GmbH");
    EXPECT_EQ(Info.ItemByIndex(3), "4.0.3.17");
    EXPECT_EQ(Info.ItemByIndex(8), "");
    EXPECT_EQ(Info.ItemByIndex(12), "");
    // 0x2B: debug, pre-release, private build, special build.
    EXPECT_TRUE(Info.FileFlags()[ffDebug]);
    // 0x2B is 1 + 2 + 8 + 32. The missing bits 4 and 16 are the patched and inferred flags, which
    // must stay clear.
    EXPECT_TRUE(Info.FileFlags()[ffPreRelease]);
    EXPECT_FALSE(Info.FileFlags()[ffPatched]);
    EXPECT_TRUE(Info.FileFlags()[ffPrivateBuild]);
    EXPECT_FALSE(Info.FileFlags()[ffInfoInferred]);
    EXPECT_TRUE(Info.FileFlags()[ffSpecialBuild]);
}

INSTANTIATE_TEST_SUITE_P(kxFileInfo, kxFileVersionInfoLayouts, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& Info) {
                             // Gives the two runs readable names in place of 0 and 1.
                             return std::string(Info.param ? "Layout32" : "Layout16");
                         });

TEST(kxFileInfo, FlagsAreMaskedByTheFlagsMask) {
    TkxFileVersionInfo Info(write(root({}, 0x3F), true));
    EXPECT_EQ(Info.FileFlags().count(), 6u);
    Bytes Data = write(root({}, 0x3F), true);
    // The mask lies at byte 40 + 24 of the fixed block: only debug and patched remain.
    TkxFileVersionInfo Masked(write(Block{"VS_VERSION_INFO", fixedInfo(0x3F, 0x05), 52, 0, {}, 0}, true));
    // 0x3F and 0x05 leave 0x05, that is bits 0 and 2.
    EXPECT_EQ(Masked.FileFlags(), TkxFileFlags(0x05));
}

TEST(kxFileInfo, ASevenDigitTableKeyEndsTheParsingAndKeepsWhatWasRead) {
    // The bad key is in the second table, so the first one has been read completely by then. Its
    // product name must survive and "lost" must not appear.
    TkxFileVersionInfo Info(write(root({stringInfo({table("040704E4", {text("ProductName", "Brevalunde", true)}),
                                                     table("04704E4", {text("ProductName", "lost", true)})}),
                                         translation({0x04E40407})}),
                                  true));
    EXPECT_EQ(Info.ItemList(), std::vector<std::string>{"ProductName=Brevalunde"});
    EXPECT_EQ(Info.LanguageGenerator().size(), 1u);
    EXPECT_TRUE(Info.Translations().empty()); // the parsing ended before VarFileInfo
}

TEST(kxFileInfo, DataValuesBecomeHexadecimalTexts) {
    // Binary values of 1, 2 and 4 bytes become a number with two digits per byte. The bytes are
    // low first, so 07 04 gives $0407 and 78 56 34 12 gives $12345678.
    Block Two{"Lang", {0x07, 0x04}, 2, 0, {}, 0};
    Block Four{"Word", {0x78, 0x56, 0x34, 0x12}, 4, 0, {}, 0};
    Block One{"Byte", {0x0A}, 1, 0, {}, 0};
    // Marked as binary, but its six bytes are UTF-16 text with a terminator, and it is expected to
    // come back as the text "hi".
    Block Wide{"Wide", {'h', 0, 'i', 0, 0, 0}, 6, 0, {}, 0};
    Block Empty{"None", {}, 0, 0, {}, 0};
    TkxFileVersionInfo Info(write(root({stringInfo({table("040704E4", {Two, Four, One, Wide, Empty})})}), true));
    EXPECT_EQ(Info.ItemList(),
              (std::vector<std::string>{"Lang=$0407", "Word=$12345678", "Byte=$0A", "Wide=hi", "None="}));
}

TEST(kxFileInfo, AnUnknownTypeOrTableWithAValueEndsTheParsing) {
    // Type 7 is neither binary nor text. The entry stands between A and B, so the result shows
    // that A is kept and B is not reached.
    Block Odd{"Odd", {1, 2}, 2, 7, {}, 0};
    TkxFileVersionInfo Info(
        write(root({stringInfo({table("040704E4", {text("A", "1", true), Odd, text("B", "2", true)})})}), true));
    EXPECT_EQ(Info.ItemList(), std::vector<std::string>{"A=1"});
    Block Valued = table("040704E4", {text("A", "1", true)});
    // Only the stored length says that there is a value; no bytes are added. That is enough to
    // stop before the table's strings are read.
    Valued.ValueLength = 2;
    TkxFileVersionInfo None(write(root({stringInfo({Valued})}), true));
    EXPECT_TRUE(None.Items().empty());
}

TEST(kxFileInfo, AnUnknownChildEndsTheParsing) {
    // The unknown block comes first, so even the well-formed string table behind it yields no
    // items. The constructor still does not raise.
    TkxFileVersionInfo Info(
        write(root({Block{"Other", {}, 0, 1, {}, 0}, stringInfo({table("040704E4", {text("A", "1", true)})})}), true));
    EXPECT_TRUE(Info.Items().empty());
}

TEST(kxFileInfo, DamagedBlocksRaise) {
    // True only when the error's text begins with the expected sentence. Any other kind of
    // exception leaves the lambda and fails the test.
    const auto raises = [](const Bytes& Data) {
        try {
            TkxFileVersionInfo Info(Data);
        } catch (const EkxFileVersionInfoError& E) {
            return std::string(E.Message()).find("Die Datei beinhaltet keine Versionsinformation") == 0;
        }
        return false;
    };
    EXPECT_TRUE(raises({}));
    // The key differs from the right one only in its last letter.
    EXPECT_TRUE(raises(write(Block{"VS_VERSION_INFX", fixedInfo(), 52, 0, {}, 0}, true)));
    // The fixed block is complete, but its stored length is 50 instead of 52.
    EXPECT_TRUE(raises(write(Block{"VS_VERSION_INFO", fixedInfo(), 50, 0, {}, 0}, true)));
    Bytes BadSignature = write(root({}), true);
    // The fixed block starts at byte 40: 6 bytes of header plus 32 of key with terminator make 38,
    // padded to 40. This damages the first byte of its signature.
    BadSignature[40] ^= 0xFF;
    EXPECT_TRUE(raises(BadSignature));
    // A total length beyond the data, and a child that reaches out of its parent.
    Block Long = root({});
    Long.LengthDelta = 8;
    EXPECT_TRUE(raises(write(Long, true)));
    Block Child = stringInfo({table("040704E4", {text("A", "1", true)})});
    // Lengthens the innermost string entry only. It then claims 40 bytes more than it has, which
    // takes it past the end of its table.
    Child.Children[0].Children[0].LengthDelta = 40;
    EXPECT_TRUE(raises(write(root({Child}), true)));
    // Cut anywhere, the block never reads outside the data.
    const Bytes Full = write(root({stringInfo({table("040704E4", {text("A", "1", true)})})}), true);
    // The root still stores the full length, so even losing only the last byte has to be noticed.
    // Size 0 is the empty input.
    for (size_t Size = 0; Size < Full.size(); ++Size)
        EXPECT_TRUE(raises(Bytes(Full.begin(), Full.begin() + long(Size)))) << Size;
}

TEST(kxFileInfo, OurOwnProgramsVersionRecordReadsThroughTheSystemCalls) {
    const std::string Self = "/proc/self/exe";
    // Skipped, not failed, since the record depends on how the program was built.
    if (!VersionResourceAvailable(Self))
        GTEST_SKIP() << "the test program carries no version record";
    TkxFileVersionInfo Info(Self);
    EXPECT_FALSE(Info.FileVersionText().empty());
}

TEST(kxFileInfo, AFileWithoutVersionInformationRaisesWithItsName) {
    EXPECT_FALSE(VersionResourceAvailable("/etc/hostname"));
    try {
        TkxFileVersionInfo Info("/etc/hostname");
        FAIL();
    } catch (const EkxFileVersionInfoError& E) {
        const std::string Message = E.Message();
        // The text must start this way; more may follow after the line with the file name.
        EXPECT_EQ(Message.find("Die Datei beinhaltet keine Versionsinformation\r\nDatei: \"/etc/hostname\"\r\n"), 0u)
            << Message;
    }
}

// ---- PE headers ---------------------------------------------------------------------

Bytes peImage(uint16_t Machine, uint32_t NtOffset = 0x80, uint64_t ImageBase = 0x400000) {
    // 264 bytes hold the 64-bit headers: 4 of signature, 20 of file header and 240 of optional
    // header. The 32-bit ones need only 248, so the buffer serves both.
    Bytes B(NtOffset + 264 + 16, 0);
    B[0] = 'M';
    B[1] = 'Z';
    // Copied bytewise because NtOffset may be odd, which would leave the fields behind it
    // misaligned.
    std::memcpy(&B[60], &NtOffset, 4);
    std::memcpy(&B[NtOffset], "PE\0\0", 4);
    std::memcpy(&B[NtOffset + 4], &Machine, 2);
    // The optional header begins 24 bytes after the signature. Its image base has 8 bytes at
    // offset 24 in the 64-bit form and 4 bytes at offset 28 in the 32-bit form.
    if (Machine == IMAGE_FILE_MACHINE_AMD64)
        std::memcpy(&B[NtOffset + 24 + 24], &ImageBase, 8);
    else {
        const uint32_t Base32 = uint32_t(ImageBase);
        std::memcpy(&B[NtOffset + 24 + 28], &Base32, 4);
    }
    return B;
}

TEST(kxPeImage, TargetsAndHeadersByMachine) {
    const struct {
        const char* Name;
        uint16_t Machine;
        uint8_t Target;
    } Cases[] = {{"i386", 332, 1}, {"AMD64", 34404, 2}, {"ARM64", 0xAA64, 0}};
    // ARM64 is a valid machine but not a supported one: target 0, no headers and a base of 0 are
    // expected.
    for (const auto& C : Cases) {
        const Bytes B = peImage(C.Machine, 0x81); // an odd offset is read by copying
        EXPECT_EQ(PeMapImgTarget(B.data(), B.size()), C.Target) << C.Name;
        TPeMapImgNtHeadersInfo Info;
        EXPECT_EQ(Get_PeMapImgNtHeaders(B.data(), B.size(), Info), C.Target != 0) << C.Name;
        EXPECT_EQ(Info.Target, C.Target) << C.Name;
        EXPECT_EQ(Info.Headers, C.Target ? B.data() + 0x81 : nullptr) << C.Name;
        EXPECT_EQ(PeMapImgPreferredBase(Info), C.Target ? 0x400000u : 0u) << C.Name;
    }
    // This base needs more than 32 bits; reading only four bytes would give 0x40000000.
    const Bytes Wide = peImage(34404, 0x40, 0x140000000ull);
    TPeMapImgNtHeadersInfo Info;
    ASSERT_TRUE(Get_PeMapImgNtHeaders(Wide.data(), Wide.size(), Info));
    EXPECT_EQ(PeMapImgPreferredBase(Info), 0x140000000ull);
}

TEST(kxPeImage, NothingOutsideTheRangeIsRead) {
    const Bytes B = peImage(34404);
    // One byte less than the 64-byte DOS header, whose last field is the offset at byte 60.
    EXPECT_EQ(PeMapImgNtHeaders32(B.data(), 63), nullptr);
    EXPECT_EQ(PeMapImgNtHeaders32(B.data(), 0x80 + 247), nullptr);
    // The image is a 64-bit one, yet the 32-bit lookup accepts it: it checks the signature and the
    // room, not the machine. Choosing by machine is left to Get_PeMapImgNtHeaders.
    EXPECT_NE(PeMapImgNtHeaders32(B.data(), 0x80 + 248), nullptr);
    EXPECT_EQ(PeMapImgNtHeaders64(B.data(), 0x80 + 263), nullptr);
    EXPECT_NE(PeMapImgNtHeaders64(B.data(), 0x80 + 264), nullptr);
    // A 32-bit-sized range of a 64-bit image: the machine says 64 bits, whose headers
    // do not fit, so none are found.
    TPeMapImgNtHeadersInfo Info;
    EXPECT_FALSE(Get_PeMapImgNtHeaders(B.data(), 0x80 + 250, Info));
    // The target is reported even though the call returned false, so callers must go by the result
    // and not by the target alone.
    EXPECT_EQ(Info.Target, 2);
    EXPECT_EQ(PeMapImgNtHeaders32(nullptr, 1000), nullptr);

    Bytes Damaged = B;
    Damaged[0] = 'Z';
    EXPECT_EQ(PeMapImgNtHeaders32(Damaged.data(), Damaged.size()), nullptr);
    Damaged = B;
    // Offset 0 would make the DOS header its own PE header.
    std::memset(&Damaged[60], 0, 4);
    EXPECT_EQ(PeMapImgNtHeaders32(Damaged.data(), Damaged.size()), nullptr);
    Damaged = B;
    std::memset(&Damaged[60], 0xFF, 4); // negative offset
    EXPECT_EQ(PeMapImgNtHeaders32(Damaged.data(), Damaged.size()), nullptr);
    Damaged = B;
    // The third signature byte must be zero; "PE" alone is not enough.
    Damaged[0x80 + 2] = 'X';
    EXPECT_EQ(PeMapImgNtHeaders32(Damaged.data(), Damaged.size()), nullptr);
}

TEST(kxPeImage, TheAddressFormStopsAtTheEndOfReadableMemory) {
    // Two pages are mapped and the second is made unreadable, so any read past the end of the
    // first stops the program instead of going unnoticed.
    const size_t Page = size_t(::sysconf(_SC_PAGESIZE));
    void* Map = ::mmap(nullptr, 2 * Page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(Map, MAP_FAILED);
    // From here on Bytes is this pointer and hides the vector type, which is therefore written
    // ::Bytes below.
    auto* Bytes = static_cast<uint8_t*>(Map);
    ASSERT_EQ(::mprotect(Bytes + Page, Page, PROT_NONE), 0);
    // The image starts 300 bytes before the guard page: its 32-bit headers at offset 64
    // need 312 bytes.
    const ::Bytes Image = peImage(332, 64);
    uint8_t* Start = Bytes + Page - 300;
    std::memcpy(Start, Image.data(), 300);
    // The extent counts from the given address to the protected page, not from the start of the
    // mapping.
    EXPECT_EQ(ReadableExtent(Start), 300u);
    EXPECT_EQ(PeMapImgNtHeaders32(Start), nullptr);
    EXPECT_EQ(PeMapImgTarget(Start), 0);
    uint8_t* Fits = Bytes + Page - 400;
    std::memcpy(Fits, Image.data(), 400);
    EXPECT_EQ(PeMapImgNtHeaders32(Fits), Fits + 64);
    TPeMapImgNtHeadersInfo Info;
    EXPECT_TRUE(Get_PeMapImgNtHeaders(Fits, Info));
    // An address that cannot be read at all has an extent of 0 and causes no fault.
    EXPECT_EQ(ReadableExtent(Bytes + Page), 0u);
    ::munmap(Map, 2 * Page);
    // Our own modules are ELF images.
    EXPECT_EQ(PeMapImgTarget(reinterpret_cast<const void*>(&ReadableExtent)), 0);
}

} // namespace
