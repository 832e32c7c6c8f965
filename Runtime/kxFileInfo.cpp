#include "Runtime/kxFileInfo.h"

#include <cstring>
#include <new>
#include <vector>

TkxVersion GetFileinfoVersion(const std::string& FileName) {
    win::VS_FIXEDFILEINFO Info{};
    if (!VersionFixedFileInfo(FileName, Info))
        return TkxVersion();
    return Version(static_cast<uint16_t>(Info.dwFileVersionMS >> 16), static_cast<uint16_t>(Info.dwFileVersionMS),
                   static_cast<uint16_t>(Info.dwFileVersionLS >> 16), static_cast<uint16_t>(Info.dwFileVersionLS));
}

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
    if (!VerQueryValue(Block.data(), "\\", Buffer, Length) || Buffer == nullptr ||
        Length != sizeof(win::VS_FIXEDFILEINFO))
        return false;
    std::memcpy(&Info, Buffer, sizeof Info);
    return true;
}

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
