// libFuzzer target of the version-resource reader: the bytes are written as a file and
// read as a program file (the PE resource walk, or our ELF programs' version record), then
// the block is queried for its fixed record, its translations and a text. Every failure is
// an answer of 0 or false; crashes, over-reads and undefined behaviour are what the fuzzer
// looks for. fuzz/seeds/version_resource.exe (a minimal PE with a version resource) is a
// good first corpus entry: from nothing the fuzzer seldom finds the resource tree.
#include "Runtime/kxFileInfo.h"

#include "platform/win/Module.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string& fileName() {
    static std::string name;
    return name;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* folder = std::getenv("TMPDIR");
    std::string pattern = std::string(folder && *folder ? folder : "/tmp") + "/kxversion-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        std::abort();
    ::close(fd);
    fileName() = pattern;
    std::atexit([] { std::remove(fileName().c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    std::FILE* f = std::fopen(fileName().c_str(), "wb");
    if (f == nullptr)
        std::abort();
    std::fwrite(Data, 1, Size, f);
    std::fclose(f);

    GetFileinfoVersion(fileName());
    win::DWORD handle = 0;
    const win::DWORD size = win::GetFileVersionInfoSizeA(fileName().c_str(), &handle);
    if (size == 0)
        return 0;
    std::vector<win::BYTE> block(size);
    if (!win::GetFileVersionInfoA(fileName().c_str(), handle, size, block.data()))
        return 0;
    for (const char* sub : {"\\", "\\VarFileInfo\\Translation", "\\StringFileInfo\\040704E4\\FileVersion",
                            "\\StringFileInfo\\040904B0\\ProductName", "\\StringFileInfo"}) {
        void* buffer = nullptr;
        uint32_t length = 0;
        VerQueryValue(block.data(), sub, buffer, length);
    }
    return 0;
}
