// A writer that ends at a named step of its write, as a program killed there would: the
// file layer's fault hook ends the process when the step's name comes by.
//
//   stopped_writer save <registry folder> <file> <bytes>   RegSaveKeyA ends after <bytes>
//   stopped_writer ini <file> <step>                       WritePrivateProfileStringA ends at <step>
//
// The export holds HKEY_CURRENT_USER\Software\Export, which the program fills first.
#include "platform/win/File.h"
#include "platform/win/Profile.h"
#include "platform/win/Registry.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace win;

namespace {

constexpr int kStopped = 42;

void stopAt(const std::string& step) {
    SetFileFault([step](std::string_view call, const std::string&) {
        if (call == step)
            ::_exit(kStopped);
        return 0;
    });
}

int save(const std::string& dir, const std::string& file, size_t bytes) {
    RegistryLocation loc;
    loc.UserDir = dir;
    loc.MachineDir = dir;
    SetRegistryLocation(loc);
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Export", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return 1;
    for (int i = 0; i < 20; ++i) {
        const std::string name = "Wert" + std::to_string(i);
        const DWORD value = DWORD(i);
        RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
    }
    SetWriteCut("RegSaveKeyA", bytes);
    stopAt("RegSaveKeyA:cut");
    RegSaveKeyA(key, file.c_str(), nullptr);
    return 0; // the cut lies beyond the end: the save went through
}

int ini(const std::string& file, const std::string& step) {
    if (step.ends_with(":cut"))
        SetWriteCut(step.substr(0, step.size() - 4), 5);
    stopAt(step);
    return WritePrivateProfileStringA("Abschnitt", "Neu", "Wert", file.c_str()) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "save" && argc == 5)
        return save(argv[2], argv[3], size_t(std::strtoul(argv[4], nullptr, 10)));
    if (mode == "ini" && argc == 4)
        return ini(argv[2], argv[3]);
    std::fprintf(stderr, "usage: stopped_writer save DIR FILE BYTES | ini FILE STEP\n");
    return 2;
}
