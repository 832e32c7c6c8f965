// Settings reads and writes through TkxRegistry beside the bare registry calls under it.
#include "Runtime/kxRegistry.h"
#include "platform/win/Registry.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace win;

namespace {

namespace fs = std::filesystem;

constexpr const char* kSettingsKey = "Software\\Velanti\\Klingelwarte\\4.0";

// Hives in a folder of their own for the whole run, removed at the end.
class RegistryScratch {
public:
    // The location is set before the first TkxRegistry is created, so that the values below land
    // in the scratch folder and not in the user's own hives.
    RegistryScratch() {
        char pattern[] = "/tmp/kx-bench-kxregistry-XXXXXX";
        FDir = ::mkdtemp(pattern) ? pattern : "/tmp/kx-bench-kxregistry";
        RegistryLocation loc;
        loc.UserDir = FDir + "/user";
        loc.MachineDir = FDir + "/machine";
        SetRegistryLocation(loc);
        TkxRegistry reg;
        // The key is opened with true only here; the benchmarks pass false and rely on what this
        // constructor has written.
        reg.OpenKey(kSettingsKey, true);
        // The filler values make TapiDevice one of 22 values under the key, so a read has to pick
        // it out from others.
        for (int i = 0; i < 20; ++i)
            reg.WriteString("Wert" + std::to_string(i), "Einstellung " + std::to_string(i));
        reg.WriteString("TapiDevice", "Leitung 1");
        reg.WriteInteger("Zaehler", 0);
    }
    // The only instance is a static, so the folder goes at program exit, after the benchmarks have
    // run.
    ~RegistryScratch() { fs::remove_all(FDir); }

private:
    std::string FDir;
};

// The scratch registry is set up on the first call and shared from then on. Each benchmark calls
// this before it touches the registry; otherwise it would work on whatever location was set
// before.
void UseScratch() {
    static RegistryScratch scratch;
}

// A settings read as the programs do it: open the key, read a text, close.
void kxRegistryRead_kx(benchmark::State& state) {
    UseScratch();
    for (auto _ : state) {
        // Object and key are created anew in each pass, so opening and closing count as part of
        // the read.
        TkxRegistry reg(KEY_READ);
        reg.OpenKey(kSettingsKey, false);
        benchmark::DoNotOptimize(reg.ReadString("TapiDevice", ""));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(kxRegistryRead_kx)->Name("kxRegistryRead/kx");

void kxRegistryRead_ref(benchmark::State& state) {
    UseScratch();
    char buffer[256];
    for (auto _ : state) {
        HKEY key = nullptr;
        RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key);
        // size goes in as the room in the buffer and comes back as the length of the data, 10
        // bytes for "Leitung 1" with its zero byte. It must be reset for every pass, or the next
        // call would be offered only that much room.
        DWORD size = sizeof buffer, type = 0;
        RegQueryValueExA(key, "TapiDevice", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
        RegCloseKey(key);
        // The copy into a std::string matches the kx side, which also yields a string.
        benchmark::DoNotOptimize(std::string(buffer));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(kxRegistryRead_ref)->Name("kxRegistryRead/ref");

// The one-call reader.
void kxRegReadString_kx(benchmark::State& state) {
    UseScratch();
    for (auto _ : state)
        benchmark::DoNotOptimize(RegReadString(HKEY_CURRENT_USER, kSettingsKey, "TapiDevice", ""));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(kxRegReadString_kx)->Name("kxRegReadString/kx");

// The one-call reader is measured against the same open, query and close; the separate name gives
// it a partner in the results.
void kxRegReadString_ref(benchmark::State& state) {
    kxRegistryRead_ref(state);
}
BENCHMARK(kxRegReadString_ref)->Name("kxRegReadString/ref");

// Writes on an open key.
void kxRegistryWrite_kx(benchmark::State& state) {
    UseScratch();
    TkxRegistry reg;
    // The key is opened before the loop, so only the writes are timed.
    reg.OpenKey(kSettingsKey, false);
    int32_t n = 0;
    // The number changes with every pass, so no write repeats the value of the pass before.
    for (auto _ : state)
        reg.WriteInteger("Zaehler", ++n);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(kxRegistryWrite_kx)->Name("kxRegistryWrite/kx");

void kxRegistryWrite_ref(benchmark::State& state) {
    UseScratch();
    HKEY key = nullptr;
    RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_ALL_ACCESS, &key);
    DWORD n = 0;
    for (auto _ : state) {
        // Counting up matches the kx variant; the 4 in the call below is the size of the DWORD
        // that n holds.
        ++n;
        RegSetValueExA(key, "Zaehler", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n), 4);
    }
    RegCloseKey(key);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(kxRegistryWrite_ref)->Name("kxRegistryWrite/ref");

} // namespace
