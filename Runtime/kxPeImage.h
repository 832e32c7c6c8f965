// The NT headers of a PE image in memory. Every read range is checked first: the address
// forms find the readable memory that starts at Base, the span forms take it as given, and
// nothing outside it is ever read. The loaded modules of this system are ELF, so for them
// no headers are found.
#pragma once

#include <cstddef>
#include <cstdint>

struct TImageFileHeader {
    uint16_t Machine;
    uint16_t NumberOfSections;
    uint32_t TimeDateStamp;
    uint32_t PointerToSymbolTable;
    uint32_t NumberOfSymbols;
    uint16_t SizeOfOptionalHeader;
    uint16_t Characteristics;
};
static_assert(sizeof(TImageFileHeader) == 20);

// The optional headers up to the image base; the rest is not read here.
struct TImageOptionalHeader32 {
    uint16_t Magic;
    uint8_t MajorLinkerVersion;
    uint8_t MinorLinkerVersion;
    uint32_t SizeOfCode;
    uint32_t SizeOfInitializedData;
    uint32_t SizeOfUninitializedData;
    uint32_t AddressOfEntryPoint;
    uint32_t BaseOfCode;
    uint32_t BaseOfData;
    uint32_t ImageBase;
    uint8_t Rest[192];
};
static_assert(sizeof(TImageOptionalHeader32) == 224);

struct TImageOptionalHeader64 {
    uint16_t Magic;
    uint8_t MajorLinkerVersion;
    uint8_t MinorLinkerVersion;
    uint32_t SizeOfCode;
    uint32_t SizeOfInitializedData;
    uint32_t SizeOfUninitializedData;
    uint32_t AddressOfEntryPoint;
    uint32_t BaseOfCode;
    uint64_t ImageBase;
    uint8_t Rest[208];
};
static_assert(sizeof(TImageOptionalHeader64) == 240);

struct TImageNtHeaders32 {
    uint32_t Signature;
    TImageFileHeader FileHeader;
    TImageOptionalHeader32 OptionalHeader;
};
static_assert(sizeof(TImageNtHeaders32) == 248);

struct TImageNtHeaders64 {
    uint32_t Signature;
    TImageFileHeader FileHeader;
    TImageOptionalHeader64 OptionalHeader;
};
static_assert(sizeof(TImageNtHeaders64) == 264);

constexpr uint16_t IMAGE_DOS_SIGNATURE = 23117; // "MZ"
constexpr uint32_t IMAGE_NT_SIGNATURE = 17744;  // "PE\0\0"
constexpr uint16_t IMAGE_FILE_MACHINE_I386 = 332;
constexpr uint16_t IMAGE_FILE_MACHINE_AMD64 = 34404;

// 0 not recognised, 1 a 32-bit image, 2 a 64-bit image.
enum TPeTarget : uint8_t { taUnknown = 0, ta32bit = 1, ta64bit = 2 };

struct TPeMapImgNtHeadersInfo {
    bool Valid = false;
    uint8_t Target = taUnknown;
    // The NT headers inside the image (not necessarily aligned: read them by copying).
    const void* Headers = nullptr;
};

// The NT headers, or null when the DOS header (64 bytes) or the NT headers (248 / 264
// bytes) do not lie inside the readable range, the DOS signature is not "MZ", the offset at
// byte 60 is 0 or the NT signature is not "PE\0\0".
const void* PeMapImgNtHeaders32(const void* Base, size_t Extent);
const void* PeMapImgNtHeaders64(const void* Base, size_t Extent);
// By the machine field: 332 gives 1, 34404 gives 2, anything else (and no headers) 0.
uint8_t PeMapImgTarget(const void* Base, size_t Extent);
bool Get_PeMapImgNtHeaders(const void* Base, size_t Extent, TPeMapImgNtHeadersInfo& Info);

// The same on an address of this process, the range being the readable memory mapped from
// Base on.
const void* PeMapImgNtHeaders32(const void* Base);
const void* PeMapImgNtHeaders64(const void* Base);
uint8_t PeMapImgTarget(const void* Base);
bool Get_PeMapImgNtHeaders(const void* Base, TPeMapImgNtHeadersInfo& Info);

// The preferred image base of the optional header: 32 bits for target 1, 64 for target 2;
// 0 when Info is not valid.
uint64_t PeMapImgPreferredBase(const TPeMapImgNtHeadersInfo& Info);
// How many bytes from Address on are readable memory of this process (0 when none).
size_t ReadableExtent(const void* Address);
