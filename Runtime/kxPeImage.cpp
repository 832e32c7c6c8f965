/*
 * Locates and reads PE headers in a block of memory without leaving its bounds. The address forms
 * measure the block with ReadableExtent and pass it to the span forms, which meet in ntHeaders for
 * the bounds and signature checks. Get_PeMapImgNtHeaders first settles the target from the machine
 * field, then fetches headers of the matching size, and PeMapImgPreferredBase relies on that
 * result.
 */
#include "Runtime/kxPeImage.h"

#include <cstdio>
#include <cstring>

namespace {

const void* ntHeaders(const void* Base, size_t Extent, size_t HeadersSize) {
    if (Base == nullptr || Extent < 64)
        return nullptr;
    const auto* Bytes = static_cast<const uint8_t*>(Base);
    uint16_t DosSignature = 0;
    std::memcpy(&DosSignature, Bytes, 2);
    if (DosSignature != IMAGE_DOS_SIGNATURE)
        return nullptr;
    // Bytes 60 to 63 end the 64-byte DOS header, so the first size test covers this read.
    // Subtracting Offset from Extent, after checking it is no larger, cannot wrap: with 1000 bytes
    // and 248 needed, offset 752 passes and 753 fails.
    int32_t Offset = 0;
    std::memcpy(&Offset, Bytes + 60, 4);
    // The offset is a signed long in the DOS header: a negative one lies outside.
    if (Offset <= 0 || size_t(Offset) > Extent || Extent - size_t(Offset) < HeadersSize)
        return nullptr;
    uint32_t Signature = 0;
    std::memcpy(&Signature, Bytes + Offset, 4);
    if (Signature != IMAGE_NT_SIGNATURE)
        return nullptr;
    return Bytes + Offset;
}

uint16_t machineOf(const void* Headers) {
    uint16_t Machine = 0;
    // The machine field directly follows the 4-byte signature in both header layouts.
    std::memcpy(&Machine, static_cast<const uint8_t*>(Headers) + 4, 2);
    return Machine;
}

} // namespace

const void* PeMapImgNtHeaders32(const void* Base, size_t Extent) {
    return ntHeaders(Base, Extent, sizeof(TImageNtHeaders32));
}

const void* PeMapImgNtHeaders64(const void* Base, size_t Extent) {
    return ntHeaders(Base, Extent, sizeof(TImageNtHeaders64));
}

uint8_t PeMapImgTarget(const void* Base, size_t Extent) {
    // The smaller 32-bit size serves both kinds here, because signature and machine field sit at
    // the same offsets.
    const void* Headers = PeMapImgNtHeaders32(Base, Extent);
    if (Headers == nullptr)
        return taUnknown;
    switch (machineOf(Headers)) {
    case IMAGE_FILE_MACHINE_I386:
        return ta32bit;
    case IMAGE_FILE_MACHINE_AMD64:
        return ta64bit;
    default:
        return taUnknown;
    }
}

bool Get_PeMapImgNtHeaders(const void* Base, size_t Extent, TPeMapImgNtHeadersInfo& Info) {
    Info = TPeMapImgNtHeadersInfo();
    Info.Target = PeMapImgTarget(Base, Extent);
    if (Info.Target == ta32bit)
        Info.Headers = PeMapImgNtHeaders32(Base, Extent);
    else if (Info.Target == ta64bit)
        Info.Headers = PeMapImgNtHeaders64(Base, Extent);
    // A 64-bit image with only 248 to 263 bytes left gets Target 2 but no headers, and so is not
    // valid.
    Info.Valid = Info.Headers != nullptr;
    return Info.Valid;
}

const void* PeMapImgNtHeaders32(const void* Base) {
    return PeMapImgNtHeaders32(Base, ReadableExtent(Base));
}

const void* PeMapImgNtHeaders64(const void* Base) {
    return PeMapImgNtHeaders64(Base, ReadableExtent(Base));
}

uint8_t PeMapImgTarget(const void* Base) {
    return PeMapImgTarget(Base, ReadableExtent(Base));
}

bool Get_PeMapImgNtHeaders(const void* Base, TPeMapImgNtHeadersInfo& Info) {
    return Get_PeMapImgNtHeaders(Base, ReadableExtent(Base), Info);
}

uint64_t PeMapImgPreferredBase(const TPeMapImgNtHeadersInfo& Info) {
    if (!Info.Valid)
        return 0;
    const auto* Headers = static_cast<const uint8_t*>(Info.Headers);
    if (Info.Target == ta32bit) {
        uint32_t Base32 = 0;
        // The base lies at 24 + 28 = 52 here and at 24 + 24 = 48 in the 64-bit layout. Copying
        // avoids a misaligned read.
        std::memcpy(&Base32, Headers + offsetof(TImageNtHeaders32, OptionalHeader) +
                                 offsetof(TImageOptionalHeader32, ImageBase), 4);
        return Base32;
    }
    uint64_t Base64 = 0;
    std::memcpy(&Base64, Headers + offsetof(TImageNtHeaders64, OptionalHeader) +
                             offsetof(TImageOptionalHeader64, ImageBase), 8);
    return Base64;
}

// Walks the process's memory map. If 0x1000-0x3000 and 0x3000-0x4000 are readable, address 0x1500
// gives 0x2b00. The answer holds only while those mappings stay as they are.
size_t ReadableExtent(const void* Address) {
    if (Address == nullptr)
        return 0;
    const uintptr_t At = reinterpret_cast<uintptr_t>(Address);
    FILE* Maps = std::fopen("/proc/self/maps", "r");
    if (Maps == nullptr)
        return 0;
    // Readable mappings that follow one another without a gap count as one range.
    uintptr_t RangeEnd = 0;
    bool Inside = false;
    char Line[512];
    while (std::fgets(Line, sizeof Line, Maps) != nullptr) {
        unsigned long long Start = 0, End = 0;
        char Perms[5] = {0};
        if (std::sscanf(Line, "%llx-%llx %4s", &Start, &End, Perms) != 3)
            continue;
        // A line longer than the buffer leaves its tail for the next read: skip it.
        if (std::strchr(Line, '\n') == nullptr) {
            int C;
            while ((C = std::fgetc(Maps)) != EOF && C != '\n') {
            }
        }
        const bool Readable = Perms[0] == 'r';
        if (!Inside) {
            if (Readable && At >= Start && At < End) {
                Inside = true;
                RangeEnd = End;
            }
        } else if (Readable && Start == RangeEnd) {
            RangeEnd = End;
        } else {
            // The map is sorted by address, so the first gap or unreadable mapping ends the range.
            break;
        }
    }
    std::fclose(Maps);
    return Inside ? size_t(RangeEnd - At) : 0;
}
