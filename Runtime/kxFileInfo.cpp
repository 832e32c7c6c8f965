/*
 * Reads the version information of a program file in two ways. The free functions load the version
 * block through the Windows calls and ask the system for its fixed part, reporting failure by
 * their result. TkxFileVersionInfo walks the raw block itself: its constructors fill FData, and
 * ExtractData then checks the root block and hands the child blocks to ProcessStringInfo and
 * ProcessVarInfo, with GetHeader decoding each block. A block whose sizes do not fit raises
 * EkxFileVersionInfoError out of the constructor, while an unexpected table or child only ends the
 * walk and keeps what was read so far. The accessors at the end work on the stored results.
 */
#include "Runtime/kxFileInfo.h"

#include "Runtime/kxStr.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/CodePage.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

TkxVersion GetFileinfoVersion(const std::string& FileName) {
    win::VS_FIXEDFILEINFO Info{};
    if (!VersionFixedFileInfo(FileName, Info))
        return TkxVersion();
    // Each 32-bit half carries two numbers, the high word first: dwFileVersionMS 0x00020005 gives
    // 2 and 5. The casts drop the upper 16 bits.
    return Version(static_cast<uint16_t>(Info.dwFileVersionMS >> 16), static_cast<uint16_t>(Info.dwFileVersionMS),
                   static_cast<uint16_t>(Info.dwFileVersionLS >> 16), static_cast<uint16_t>(Info.dwFileVersionLS));
}

// Info is written only on success, so a caller's preset value survives a false result. Running out
// of memory for the block counts as failure too and does not raise.
bool VersionFixedFileInfo(const std::string& FileName, win::VS_FIXEDFILEINFO& Info) {
    win::DWORD Handle = 0;
    const win::DWORD Size = win::GetFileVersionInfoSizeA(FileName.c_str(), &Handle);
    if (Size == 0)
        return false;
    std::vector<win::BYTE> Block;
    try {
        Block.resize(Size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!win::GetFileVersionInfoA(FileName.c_str(), Handle, Size, Block.data()))
        return false;
    void* Buffer = nullptr;
    uint32_t Length = 0;
    // "\" names the root block, whose value is the fixed information. The exact length test
    // ensures that the copy below reads a complete structure.
    if (!VerQueryValue(Block.data(), "\\", Buffer, Length) || Buffer == nullptr ||
        Length != sizeof(win::VS_FIXEDFILEINFO))
        return false;
    // Buffer points into Block, which is freed on return, so the structure has to be copied out
    // here.
    std::memcpy(&Info, Buffer, sizeof Info);
    return true;
}

// Buffer and Length change only when the result is true. Buffer then points into Block and is
// valid only as long as the caller keeps Block alive and unchanged.
bool VerQueryValue(const void* Block, const std::string& SubBlock, void*& Buffer, uint32_t& Length) {
    if (Block == nullptr)
        return false;
    try {
        win::UINT Len = 0;
        win::LPVOID Ptr = nullptr;
        if (!win::VerQueryValueA(Block, SubBlock.c_str(), &Ptr, &Len))
            return false;
        Buffer = Ptr;
        Length = Len;
        return true;
    } catch (...) {
        return false;
    }
}

// ---- The version resource reader of the service build ---------------------------------

namespace {

const vcl::TResStringRec SNoVersionInfo{"Die Datei beinhaltet keine Versionsinformation"};
const vcl::TResStringRec SVersionFile{"Datei"};

[[noreturn]] void raiseNoVersionInfo() {
    throw EkxFileVersionInfoError(vcl::LoadResString(SNoVersionInfo));
}

// The text of a key: hexadecimal digits only, every "0x" removed first.
std::string FixKeyValue(std::string Key) {
    // The search restarts at the beginning after each removal, so a "0x" formed by the removal
    // itself goes as well. "0x040704E4" gives "040704E4".
    for (size_t I; (I = Key.find("0x")) != std::string::npos;)
        Key.erase(I, 2);
    std::string Result;
    for (char C : Key)
        if (CharIsHex(C) && static_cast<uint8_t>(C) < 0x80)
            Result += C;
    return Result;
}

} // namespace

// One block: where it starts and ends, its value and key.
struct TkxFileVersionInfo::TBlock {
    size_t Start = 0;
    size_t End = 0; // Start + total length
    // For wide text (Type 1) this counts 16-bit characters; elsewhere it is used as a count of
    // bytes.
    uint16_t ValueLength = 0;
    // Narrow blocks have no type field, so they keep this 1 and their values are read as text.
    uint16_t Type = 1;
    std::string Key;
    size_t Value = 0; // behind the key and its padding
};

// A size alone is not enough: the result is true only when the block can also be loaded.
bool VersionResourceAvailable(const std::string& FileName) {
    win::DWORD Handle = 0;
    const win::DWORD Size = win::GetFileVersionInfoSizeA(FileName.c_str(), &Handle);
    if (Size == 0)
        return false;
    try {
        std::vector<win::BYTE> Block(Size);
        return win::GetFileVersionInfoA(FileName.c_str(), Handle, Size, Block.data()) != 0;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

TkxFileVersionInfo::TkxFileVersionInfo(const std::string& FileName) {
    win::DWORD Handle = 0;
    const win::DWORD Size = win::GetFileVersionInfoSizeA(FileName.c_str(), &Handle);
    if (Size == 0) {
        // The system's message is fetched first, before the calls that build the text can change
        // the last error.
        const std::string Error = LastSysErrorMessage();
        throw EkxFileVersionInfoError(vcl::LoadResString(SNoVersionInfo) + "\r\n" + vcl::LoadResString(SVersionFile) +
                                      ": \"" + FileName + "\"\r\n" + Error);
    }
    FData.resize(Size);
    if (!win::GetFileVersionInfoA(FileName.c_str(), Handle, Size, FData.data()))
        vcl::RaiseLastOSError();
    ExtractData();
}

TkxFileVersionInfo::TkxFileVersionInfo(std::vector<uint8_t> Data) : FData(std::move(Data)) {
    ExtractData();
}

// Rounds up to the next multiple of 4, counted from the start of FData: 38 becomes 40, 40 stays.
void TkxFileVersionInfo::Padding(size_t& Pos) const {
    Pos = (Pos + 3) & ~size_t(3);
}

// Limit is the end of the parent block, or of FData for the root. As each End is checked against
// its Limit, nested blocks can never reach beyond FData. The length must cover at least the 4 or 6
// header bytes, so End is always greater than Start and the callers' loops move forward with every
// block.
TkxFileVersionInfo::TBlock TkxFileVersionInfo::GetHeader(size_t Pos, size_t Limit) const {
    const auto word = [&](size_t At) -> uint16_t {
        if (At + 2 > Limit)
            throw EkxFileVersionInfoError(vcl::LoadResString(SNoVersionInfo));
        return static_cast<uint16_t>(FData[At] | (FData[At + 1] << 8));
    };
    TBlock Block;
    Block.Start = Pos;
    const uint16_t Length = word(Pos);
    Block.ValueLength = word(Pos + 2);
    size_t At = Pos + 4;
    if (FWide) {
        Block.Type = word(At);
        At += 2;
    }
    // A block must hold its own header and lie inside its parent.
    Block.End = Pos + Length;
    if (Length < At - Pos || Block.End > Limit)
        throw EkxFileVersionInfoError(vcl::LoadResString(SNoVersionInfo));
    if (FWide) {
        std::u16string Key;
        for (;; At += 2) {
            const uint16_t C = word(At);
            if (C == 0)
                break;
            Key += static_cast<char16_t>(C);
        }
        At += 2;
        Block.Key = win::WideToAnsi(Key);
    } else {
        for (;; ++At) {
            if (At >= Limit)
                throw EkxFileVersionInfoError(vcl::LoadResString(SNoVersionInfo));
            if (FData[At] == 0)
                break;
            Block.Key += static_cast<char>(FData[At]);
        }
        ++At;
    }
    Padding(At);
    Block.Value = At;
    return Block;
}

void TkxFileVersionInfo::ExtractData() {
    if (FData.size() < 6)
        raiseNoVersionInfo();
    // Wide blocks hold the type, 0 or 1, at offset 4. Narrow blocks have their key there, and "VS"
    // reads as 0x5356, so a value below 2 means wide. The size test above makes both bytes
    // readable.
    FWide = (FData[4] | (FData[5] << 8)) < 2;
    const TBlock Root = GetHeader(0, FData.size());
    if (!SameText(Root.Key, "VS_VERSION_INFO", false) || Root.ValueLength != sizeof(win::VS_FIXEDFILEINFO) ||
        Root.Value + sizeof(win::VS_FIXEDFILEINFO) > Root.End)
        raiseNoVersionInfo();
    std::memcpy(&FFixedFileInfo, FData.data() + Root.Value, sizeof FFixedFileInfo);
    if (FFixedFileInfo.dwSignature != win::VS_FFI_SIGNATURE)
        raiseNoVersionInfo();
    // Only flags that the mask declares valid count, and of these the lowest six bits are kept.
    const uint32_t Flags = FFixedFileInfo.dwFileFlags & FFixedFileInfo.dwFileFlagsMask;
    FFileFlags = TkxFileFlags(Flags & 0x3F);

    // In a wide block the root header takes 6 bytes and the key with its terminator 32, so the
    // value starts at 40 after padding. With the 52 bytes of fixed information the first child is
    // at 92.
    size_t Pos = Root.Value + sizeof(win::VS_FIXEDFILEINFO);
    Padding(Pos);
    bool Go = true;
    while (Go && Pos < Root.End) {
        const TBlock Child = GetHeader(Pos, Root.End);
        if (Child.End <= Child.Start)
            break;
        // A false result from ProcessStringInfo or an unknown key ends the walk, so a VarFileInfo
        // block behind it is not read.
        if (SameText(Child.Key, "StringFileInfo", false))
            Go = ProcessStringInfo(Child);
        else if (SameText(Child.Key, "VarFileInfo", false))
            ProcessVarInfo(Child);
        else
            break;
        Pos = Child.End;
        Padding(Pos);
    }
    // Only the lines of the table numbered FLanguageIndex go into FItemList, the list ItemByIndex
    // searches.
    for (const TkxVersionItem& Item : FItems)
        if (Item.Table == FLanguageIndex)
            FItemList.push_back(Item.Line);
}

// Each table gets the next index in FLanguageGenerator, and its items carry that index in FItems.
// False means an unexpected table or item; items stored before it remain.
bool TkxFileVersionInfo::ProcessStringInfo(const TBlock& Info) {
    size_t Pos = Info.Value;
    while (Pos < Info.End) {
        const TBlock Table = GetHeader(Pos, Info.End);
        const std::string Key = FixKeyValue(Table.Key);
        // Eight hexadecimal digits are needed for the two conversions below: four for the
        // language, four for the code page.
        if (Table.ValueLength != 0 || Key.size() != 8)
            return false;
        const uint32_t Language = static_cast<uint32_t>(std::stoul(Key.substr(0, 4), nullptr, 16));
        const uint32_t CodePage = static_cast<uint32_t>(std::stoul(Key.substr(4), nullptr, 16));
        const int32_t Index = static_cast<int32_t>(FLanguageGenerator.size());
        // Language in the low word, code page in the high word: "040704E4" is stored as
        // 0x04E40407.
        FLanguageGenerator.push_back(Language | (CodePage << 16));
        size_t At = Table.Value;
        while (At < Table.End) {
            const TBlock Item = GetHeader(At, Table.End);
            if (Item.End <= Item.Start)
                return false;
            std::string Value;
            const size_t Room = Item.End - Item.Value;
            if (Item.Type == 1) {
                if (FWide) {
                    const size_t Chars = std::min<size_t>(Item.ValueLength, Room / 2);
                    std::u16string Text;
                    for (size_t K = 0; K < Chars; ++K)
                        Text += static_cast<char16_t>(FData[Item.Value + 2 * K] | (FData[Item.Value + 2 * K + 1] << 8));
                    Value = win::WideToAnsi(Text);
                } else {
                    Value.assign(reinterpret_cast<const char*>(FData.data() + Item.Value),
                                 std::min<size_t>(Item.ValueLength, Room));
                }
                StrResetLength(Value);
            } else if (Item.Type == 0) {
                if (Item.ValueLength >= 1 && Item.ValueLength <= 4) {
                    if (Item.ValueLength > Room)
                        throw EkxFileVersionInfoError(vcl::LoadResString(SNoVersionInfo));
                    uint32_t Number = 0;
                    for (size_t K = 0; K < Item.ValueLength; ++K)
                        Number |= uint32_t(FData[Item.Value + K]) << (8 * K);
                    // The bytes are joined lowest first and shown with two digits per byte, so the
                    // two bytes 34 12 give "$1234" and 05 00 give "$0005".
                    Value = vcl::Format("$%.*x", {int(Item.ValueLength) * 2, int64_t(Number)});
                } else if (Item.ValueLength != 0 && FWide) {
                    // The length of a binary value counts bytes, hence the division by 2, unlike
                    // the text case above. Longer narrow values and empty ones leave Value empty,
                    // but the item is still stored as "key=".
                    const size_t Chars = std::min<size_t>(Item.ValueLength / 2, Room / 2);
                    std::u16string Text;
                    for (size_t K = 0; K < Chars; ++K)
                        Text += static_cast<char16_t>(FData[Item.Value + 2 * K] | (FData[Item.Value + 2 * K + 1] << 8));
                    Value = win::WideToAnsi(Text);
                    StrResetLength(Value);
                }
            } else {
                return false;
            }
            FItems.push_back({vcl::Format("%s=%s", {Item.Key, Value}), Index});
            At = Item.End;
            Padding(At);
        }
        Pos = Table.End;
        Padding(Pos);
    }
    return true;
}

void TkxFileVersionInfo::ProcessVarInfo(const TBlock& Info) {
    size_t Pos = Info.Value;
    while (Pos < Info.End) {
        const TBlock Var = GetHeader(Pos, Info.End);
        if (Var.End <= Var.Start)
            return;
        if (SameText(Var.Key, "Translation", false)) {
            // A translation is 4 bytes long; an incomplete one at the end is ignored.
            const size_t Count = std::min<size_t>(Var.ValueLength, Var.End - Var.Value) / 4;
            for (size_t K = 0; K < Count; ++K) {
                uint32_t V = 0;
                std::memcpy(&V, FData.data() + Var.Value + 4 * K, 4);
                FTranslations.push_back(V);
            }
        }
        Pos = Var.End;
        Padding(Pos);
    }
}

std::string TkxFileVersionInfo::FileVersionText() const {
    const win::VS_FIXEDFILEINFO& F = FFixedFileInfo;
    return vcl::Format("%u.%u.%u.%u", {unsigned(F.dwFileVersionMS >> 16), unsigned(F.dwFileVersionMS & 0xFFFF),
                                       unsigned(F.dwFileVersionLS >> 16), unsigned(F.dwFileVersionLS & 0xFFFF)});
}

std::string TkxFileVersionInfo::ItemByIndex(int32_t Index) const {
    if (Index < 0 || Index >= 12)
        return {};
    // The "=" belongs to the prefix so that a name cannot match a longer one beginning with it.
    // The first matching line wins, and an empty result can mean a bad index, a missing item or an
    // empty value.
    const std::string Name = std::string(VersionItemNames[Index]) + "=";
    for (const std::string& Line : FItemList)
        if (StartsText(Name, Line, false))
            return Line.substr(Name.size());
    return {};
}
