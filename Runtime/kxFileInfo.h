// The fixed version information of a program file, as a version record.
#pragma once

#include "Runtime/kxException.h"
#include "Runtime/kxTypes.h"

#include "platform/win/Module.h"

#include <cstdint>
#include <bitset>
#include <string>
#include <string_view>
#include <vector>

// The file version (high and low word of the most significant double word, then of the
// least significant one); 0.0.0.0 when the file has none or it cannot be read.
TkxVersion GetFileinfoVersion(const std::string& FileName);

// True only when the root block of the file's version information is exactly one fixed
// file information record (52 bytes); Info then holds a copy of it.
bool VersionFixedFileInfo(const std::string& FileName, win::VS_FIXEDFILEINFO& Info);

// The system's query of a version block; false for a null block and when the query fails
// or raises.
bool VerQueryValue(const void* Block, const std::string& SubBlock, void*& Buffer, uint32_t& Length);

// ---- The version resource reader of the service build ---------------------------------

class EkxFileVersionInfoError : public EkxException {
public:
    using EkxException::EkxException;
};

// Flags of the fixed block, by their bit in VS_FIXEDFILEINFO (bit 0 debug ...).
enum TkxFileFlag : uint8_t {
    ffDebug = 0,
    ffPreRelease = 1,
    ffPatched = 2,
    ffPrivateBuild = 3,
    ffInfoInferred = 4,
    ffSpecialBuild = 5,
};
using TkxFileFlags = std::bitset<6>;

// A string item of a string table: "Key=Value" and the table's index.
struct TkxVersionItem {
    std::string Line;
    int32_t Table = 0;
};

// Names of ItemByIndex, by index.
inline constexpr const char* VersionItemNames[12] = {
    "Comments",    "CompanyName",      "FileDescription",  "FileVersion",  "InternalName", "LegalCopyright",
    "LegalTradeMarks", "OriginalFilename", "ProductName", "ProductVersion", "SpecialBuild", "PrivateBuild"};

// True when the file's version information has a size and can be read.
bool VersionResourceAvailable(const std::string& FileName);

// The version resource of a file, parsed. Every read stays inside the block that holds
// it; a damaged block raises EkxFileVersionInfoError, while a string table with a bad key
// or a block of an unknown kind only ends the parsing (what was read stays).
class TkxFileVersionInfo {
public:
    // Raises EkxFileVersionInfoError for a file without version information, the system's
    // error when the read fails.
    explicit TkxFileVersionInfo(const std::string& FileName);
    // Parses a raw VS_VERSIONINFO block.
    explicit TkxFileVersionInfo(std::vector<uint8_t> Data);

    const std::vector<uint8_t>& Data() const { return FData; }
    const win::VS_FIXEDFILEINFO& FixedFileInfo() const { return FFixedFileInfo; }
    const TkxFileFlags& FileFlags() const { return FFileFlags; }
    const std::vector<TkxVersionItem>& Items() const { return FItems; }
    // The "Key=Value" lines of the selected string table.
    const std::vector<std::string>& ItemList() const { return FItemList; }
    // Language in the low word, code page in the high word.
    const std::vector<uint32_t>& LanguageGenerator() const { return FLanguageGenerator; }
    int32_t LanguageIndex() const { return FLanguageIndex; }
    const std::vector<uint32_t>& Translations() const { return FTranslations; }

    // "major.minor.release.build" of the file version.
    std::string FileVersionText() const;
    // The value of the item VersionItemNames[Index] in the selected table; empty when absent.
    std::string ItemByIndex(int32_t Index) const;

private:
    struct TBlock;
    void ExtractData();
    bool ProcessStringInfo(const TBlock& Block);
    void ProcessVarInfo(const TBlock& Block);
    TBlock GetHeader(size_t Pos, size_t Limit) const;
    void Padding(size_t& Pos) const;

    std::vector<uint8_t> FData;
    win::VS_FIXEDFILEINFO FFixedFileInfo{};
    TkxFileFlags FFileFlags;
    std::vector<TkxVersionItem> FItems;
    std::vector<std::string> FItemList;
    std::vector<uint32_t> FLanguageGenerator;
    int32_t FLanguageIndex = 0;
    std::vector<uint32_t> FTranslations;
    bool FWide = true;
};
