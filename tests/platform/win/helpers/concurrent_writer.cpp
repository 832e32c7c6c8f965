// The second writer of the two-process registry and profile tests: writes many values
// while the test's other process writes its own, and reports the first failure.
//
//   concurrent_writer registry <user hive folder> <machine hive folder> <prefix> <count> [HKLM]
//   concurrent_writer ini <file> <prefix> <count>
//
// Both processes wait for the file "<start file>" named by KX_WRITER_START to appear, so
// that their writes overlap.
#include "platform/win/Profile.h"
#include "platform/win/Registry.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

using namespace win;

namespace {

void waitForStart() {
    const char* start = std::getenv("KX_WRITER_START");
    if (!start)
        return;
    for (int i = 0; i < 3000 && ::access(start, F_OK) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

int failed(const std::string& what, long code) {
    std::fprintf(stderr, "%s failed: %ld\n", what.c_str(), code);
    return 1;
}

// Each value in its own short open-write-close, as settings code does it; every tenth
// also makes a sub-key, so that both processes add keys below one parent.
int writeRegistry(HKEY root, const std::string& prefix, int count) {
    for (int i = 0; i < count; ++i) {
        HKEY key = nullptr;
        LONG rc = RegCreateKeyExA(root, "Software\\Concurrent", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &key, nullptr);
        if (rc != ERROR_SUCCESS)
            return failed("RegCreateKeyExA", rc);
        const std::string name = prefix + std::to_string(i);
        const DWORD value = DWORD(i);
        rc = RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
        if (rc != ERROR_SUCCESS)
            return failed("RegSetValueExA " + name, rc);
        if (i % 10 == 0) {
            HKEY sub = nullptr;
            rc = RegCreateKeyExA(key, ("Keys\\" + name).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr);
            if (rc != ERROR_SUCCESS)
                return failed("RegCreateKeyExA sub-key " + name, rc);
            RegCloseKey(sub);
        }
        RegCloseKey(key);
    }
    return 0;
}

int writeIni(const std::string& file, const std::string& prefix, int count) {
    for (int i = 0; i < count; ++i) {
        const std::string key = prefix + std::to_string(i);
        if (!WritePrivateProfileStringA("Mandanten", key.c_str(), std::to_string(i).c_str(), file.c_str()))
            return failed("WritePrivateProfileStringA " + key, 0);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "registry" && (argc == 6 || argc == 7)) {
        RegistryLocation loc;
        loc.UserDir = argv[2];
        loc.MachineDir = argv[3];
        SetRegistryLocation(loc);
        waitForStart();
        HKEY root = argc == 7 && std::string(argv[6]) == "HKLM" ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
        return writeRegistry(root, argv[4], std::atoi(argv[5]));
    }
    if (mode == "ini" && argc == 5) {
        waitForStart();
        return writeIni(argv[2], argv[3], std::atoi(argv[4]));
    }
    std::fprintf(stderr, "usage: concurrent_writer registry USERDIR MACHINEDIR PREFIX COUNT [HKLM] | ini FILE PREFIX COUNT\n");
    return 2;
}
