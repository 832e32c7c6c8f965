// libFuzzer target of the profile (ini) functions: the bytes are written as an ini file,
// every section and key is read back through the buffer calls and the list readers, and
// one key is written, which rewrites the file around the lines it does not touch. Crashes,
// over-reads and undefined behaviour are what the fuzzer looks for.
#include "platform/win/Profile.h"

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
    std::string pattern = std::string(folder && *folder ? folder : "/tmp") + "/kxprofile-XXXXXX";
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

    const std::string& file = fileName();
    char small[7];
    win::GetPrivateProfileSectionNamesA(small, sizeof small, file.c_str());
    for (const std::string& section : win::ProfileSectionNames(file)) {
        win::GetPrivateProfileStringA(section.c_str(), nullptr, "", small, sizeof small, file.c_str());
        win::GetPrivateProfileSectionA(section.c_str(), small, sizeof small, file.c_str());
        win::ProfileSection(section, file);
        for (const std::string& key : win::ProfileKeyNames(section, file)) {
            win::ProfileString(section, key, "", file);
            win::GetPrivateProfileStringA(section.c_str(), key.c_str(), "", small, sizeof small, file.c_str());
            win::GetPrivateProfileIntA(section.c_str(), key.c_str(), 0, file.c_str());
        }
    }
    win::WritePrivateProfileStringA("Fuzz", "Key", "Value", file.c_str());
    win::WritePrivateProfileStringA("Fuzz", nullptr, nullptr, file.c_str());
    return 0;
}
