// Reads of a 5,000-line ini file through TkxIniFile beside a plain line-by-line scan.
#include "Runtime/kxIniFiles.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// 50 sections of 99 keys: 5,000 lines, in a folder removed at the end of the run.
class IniScratch {
public:
    IniScratch() {
        char pattern[] = "/tmp/kx-bench-kxinifiles-XXXXXX";
        FDir = ::mkdtemp(pattern) ? pattern : "/tmp/kx-bench-kxinifiles";
        std::ofstream out(File(), std::ios::binary);
        for (int s = 0; s < 50; ++s) {
            out << "[Arbeitsplatz" << s << "]\r\n";
            for (int k = 0; k < 99; ++k)
                out << "Schluessel" << k << "=Wert " << s << "/" << k << "\r\n";
        }
    }
    ~IniScratch() { fs::remove_all(FDir); }
    std::string File() const { return FDir + "/Brevalunde.ini"; }

private:
    std::string FDir;
};

const std::string& IniFile() {
    static IniScratch scratch;
    static const std::string file = scratch.File();
    return file;
}

// One key of the last section, as the suite settings read their workstation section.
void kxIniRead_kx(benchmark::State& state) {
    TkxIniFile ini(IniFile());
    for (auto _ : state)
        benchmark::DoNotOptimize(ini.ReadString("Arbeitsplatz49", "Schluessel98", ""));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(kxIniRead_kx)->Name("kxIniRead/kx");

// The plain way: read the file line by line until the key of the section turns up.
std::string ScanIni(const std::string& file, const std::string& section, const std::string& key) {
    std::ifstream in(file, std::ios::binary);
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] == '[') {
            inSection = line == "[" + section + "]";
            continue;
        }
        if (inSection && line.compare(0, key.size() + 1, key + "=") == 0)
            return line.substr(key.size() + 1);
    }
    return {};
}

void kxIniRead_ref(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(ScanIni(IniFile(), "Arbeitsplatz49", "Schluessel98"));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(kxIniRead_ref)->Name("kxIniRead/ref");

// A pair read that misses in the product section and finds the key in the plain one.
void kxIniCandidateRead_kx(benchmark::State& state) {
    TkxIniFile ini(IniFile());
    const TkxIniNames sections{"Arbeitsplatz49.Brevalunde", "Arbeitsplatz49"};
    const TkxIniNames idents{"Fehlt", "Schluessel98"};
    for (auto _ : state)
        benchmark::DoNotOptimize(ini.ReadString(sections, idents, ""));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(kxIniCandidateRead_kx)->Name("kxIniCandidateRead/kx");

void kxIniCandidateRead_ref(benchmark::State& state) {
    kxIniRead_ref(state);
}
BENCHMARK(kxIniCandidateRead_ref)->Name("kxIniCandidateRead/ref");

// The one-call reader: a new object for every read.
void kxIniOneCallRead_kx(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(IniReadString(IniFile(), "Arbeitsplatz49", "Schluessel98", "", false, 2));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(kxIniOneCallRead_kx)->Name("kxIniOneCallRead/kx");

void kxIniOneCallRead_ref(benchmark::State& state) {
    kxIniRead_ref(state);
}
BENCHMARK(kxIniOneCallRead_ref)->Name("kxIniOneCallRead/ref");

} // namespace
