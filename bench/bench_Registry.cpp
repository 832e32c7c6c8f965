// Registry reads and writes, and ini reads of a 5,000-line file, each beside a plain
// reference: a bare SQLite prepared statement, and a std::ifstream scan of the file.
#include "platform/win/Profile.h"
#include "platform/win/Registry.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

using namespace win;

namespace {

namespace fs = std::filesystem;

// One folder for the whole run, removed at the end.
class Scratch {
public:
    Scratch() {
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/kx-bench-registry-XXXXXX";
        FDir = ::mkdtemp(pattern) ? pattern : "/tmp";
        RegistryLocation loc;
        loc.UserDir = FDir + "/user";
        loc.MachineDir = FDir + "/machine";
        // Must come before makeSettings: from here on the registry calls work on the scratch
        // folder's user and machine directories.
        SetRegistryLocation(loc);
        makeSettings();
        makeIni();
    }
    ~Scratch() { fs::remove_all(FDir); }
    const std::string& dir() const { return FDir; }
    std::string ini() const { return FDir + "/Brevalunde.ini"; }

private:
    void makeSettings() {
        HKEY key = nullptr;
        RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Velanti\\Klingelwarte\\4.0", 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr);
        for (int i = 0; i < 20; ++i) {
            std::string value = "Einstellung " + std::to_string(i);
            // The size of a REG_SZ value counts the terminating null, hence the + 1: "Einstellung
            // 0" has 13 characters and is stored with 14 bytes.
            RegSetValueExA(key, ("Wert" + std::to_string(i)).c_str(), 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(value.c_str()), DWORD(value.size() + 1));
        }
        const char tapi[] = "Leitung 1";
        // sizeof of the array includes the null as well, 10 bytes for "Leitung 1".
        RegSetValueExA(key, "TapiDevice", 0, REG_SZ, reinterpret_cast<const BYTE*>(tapi), sizeof tapi);
        RegCloseKey(key);
    }
    // 50 sections of 99 keys: 5,000 lines.
    void makeIni() {
        // Binary mode writes the line ends exactly as given below. The last line is
        // "Schluessel98=Wert 49/98" in section Arbeitsplatz49, the one the ini benchmarks ask for,
        // so a scan from the top has to pass the whole file.
        std::ofstream out(ini(), std::ios::binary);
        for (int s = 0; s < 50; ++s) {
            out << "[Arbeitsplatz" << s << "]\r\n";
            for (int k = 0; k < 99; ++k)
                out << "Schluessel" << k << "=Wert " << s << "/" << k << "\r\n";
        }
    }

    std::string FDir;
};

Scratch& scratch() {
    // Built on the first call and destroyed at exit, so whichever benchmark runs first pays for
    // the set-up, before its loop starts.
    static Scratch s;
    return s;
}

// ---- Registry reads ---------------------------------------------------------------------

// A settings read as the settings classes do it: open, query, close.
void RegistryRead_kx(benchmark::State& state) {
    // Called for its effect only: the registry location and the key must exist before the loop
    // opens them.
    scratch();
    char buffer[256];
    for (auto _ : state) {
        HKEY key = nullptr;
        RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Velanti\\Klingelwarte\\4.0", 0, KEY_READ, &key);
        // Set again in each pass, because the query replaces size with the length it returned.
        // Left alone, the next call would see that length as the buffer's capacity.
        DWORD size = sizeof buffer, type = 0;
        RegQueryValueExA(key, "TapiDevice", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
        RegCloseKey(key);
        benchmark::DoNotOptimize(buffer);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RegistryRead_kx)->Name("RegistryRead/kx");

// A flat table of (path, name) → data in a database of its own, one prepared select.
class FlatStore {
public:
    explicit FlatStore(const std::string& file) {
        sqlite3_open(file.c_str(), &FDb);
        // Wait up to 10 seconds for a lock instead of failing at once.
        sqlite3_busy_timeout(FDb, 10000);
        // Can be run again on an existing file: the table is created only if absent and the row
        // replaced. That matters because the read and the write reference both open flat.db.
        sqlite3_exec(FDb,
                     "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                     "CREATE TABLE IF NOT EXISTS v(path BLOB, name BLOB, data BLOB, PRIMARY KEY(path, name));"
                     "INSERT OR REPLACE INTO v VALUES('SOFTWARE\\VELANTI\\KLINGELWARTE\\4.0', 'TAPIDEVICE',"
                     " 'Leitung 1');",
                     nullptr, nullptr, nullptr);
        // Prepared after the table has been created, since SQLite resolves the table name at this
        // point.
        sqlite3_prepare_v2(FDb, "SELECT data FROM v WHERE path=?1 AND name=?2", -1, &FSelect, nullptr);
        sqlite3_prepare_v2(FDb, "INSERT OR REPLACE INTO v VALUES(?1, ?2, ?3)", -1, &FUpsert, nullptr);
    }
    ~FlatStore() {
        // Both statements go before the connection; sqlite3_close refuses to close while a
        // statement is still open.
        sqlite3_finalize(FSelect);
        sqlite3_finalize(FUpsert);
        sqlite3_close(FDb);
    }
    int read(std::string_view path, std::string_view name) {
        // SQLITE_STATIC means SQLite keeps the pointer without copying, so the caller's text must
        // stay in place until the step is done. Each call binds anew before it steps.
        sqlite3_bind_blob(FSelect, 1, path.data(), int(path.size()), SQLITE_STATIC);
        sqlite3_bind_blob(FSelect, 2, name.data(), int(name.size()), SQLITE_STATIC);
        // Returns the length of the data, or 0 when there is no row.
        int n = sqlite3_step(FSelect) == SQLITE_ROW ? sqlite3_column_bytes(FSelect, 0) : 0;
        // Makes the statement ready for the next call and ends its read transaction.
        sqlite3_reset(FSelect);
        return n;
    }
    void write(std::string_view path, std::string_view name, std::string_view data) {
        // Takes the write lock at the start, and each value has a transaction of its own, so the
        // cost of a commit is part of every write measured.
        sqlite3_exec(FDb, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_bind_blob(FUpsert, 1, path.data(), int(path.size()), SQLITE_STATIC);
        sqlite3_bind_blob(FUpsert, 2, name.data(), int(name.size()), SQLITE_STATIC);
        sqlite3_bind_blob(FUpsert, 3, data.data(), int(data.size()), SQLITE_STATIC);
        sqlite3_step(FUpsert);
        sqlite3_reset(FUpsert);
        sqlite3_exec(FDb, "COMMIT", nullptr, nullptr, nullptr);
    }

private:
    sqlite3* FDb = nullptr;
    sqlite3_stmt* FSelect = nullptr;
    sqlite3_stmt* FUpsert = nullptr;
};

void RegistryRead_ref(benchmark::State& state) {
    // Opened and prepared outside the loop; only binding, stepping and resetting are timed.
    FlatStore store(scratch().dir() + "/flat.db");
    for (auto _ : state)
        benchmark::DoNotOptimize(store.read("SOFTWARE\\VELANTI\\KLINGELWARTE\\4.0", "TAPIDEVICE"));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RegistryRead_ref)->Name("RegistryRead/ref");

// ---- Registry writes --------------------------------------------------------------------

void RegistryWrite_kx(benchmark::State& state) {
    scratch();
    HKEY key = nullptr;
    // Opened once, unlike in the read benchmark, so the loop times the setting of the value alone.
    RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Velanti\\Klingelwarte\\4.0", 0, KEY_ALL_ACCESS, &key);
    DWORD n = 0;
    for (auto _ : state) {
        // The number changes with each pass, so no write repeats the value already stored.
        ++n;
        RegSetValueExA(key, "Zaehler", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n), 4);
    }
    RegCloseKey(key);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RegistryWrite_kx)->Name("RegistryWrite/kx");

void RegistryWrite_ref(benchmark::State& state) {
    FlatStore store(scratch().dir() + "/flat.db");
    DWORD n = 0;
    for (auto _ : state) {
        ++n;
        // The four raw bytes of the number, the same data that RegistryWrite_kx stores.
        store.write("SOFTWARE\\VELANTI\\KLINGELWARTE\\4.0", "ZAEHLER",
                    std::string_view(reinterpret_cast<const char*>(&n), 4));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RegistryWrite_ref)->Name("RegistryWrite/ref");

// ---- Ini reads --------------------------------------------------------------------------

// A key of the last section, as the suite connection reads its workstation section.
void IniRead_kx(benchmark::State& state) {
    const std::string file = scratch().ini();
    char buffer[256];
    for (auto _ : state)
        benchmark::DoNotOptimize(
            GetPrivateProfileStringA("Arbeitsplatz49", "Schluessel98", "", buffer, sizeof buffer, file.c_str()));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(IniRead_kx)->Name("IniRead/kx");

// The plain way: read the file line by line until the key of the section turns up.
std::string scanIni(const std::string& file, const std::string& section, const std::string& key) {
    std::ifstream in(file, std::ios::binary);
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        // The stream is binary and getline removes only the line feed, so the carriage return is
        // taken off here.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] == '[') {
            // Set anew at each header, so the keys of a later section no longer count once the
            // wanted one has ended.
            inSection = line == "[" + section + "]";
            continue;
        }
        // The "=" is part of the comparison, so looking for "Schluessel9" doesn't stop at
        // "Schluessel98=".
        if (inSection && line.compare(0, key.size() + 1, key + "=") == 0)
            return line.substr(key.size() + 1);
    }
    // A missing key gives the same empty text as a key without a value.
    return {};
}

void IniRead_ref(benchmark::State& state) {
    const std::string file = scratch().ini();
    for (auto _ : state)
        benchmark::DoNotOptimize(scanIni(file, "Arbeitsplatz49", "Schluessel98"));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(IniRead_ref)->Name("IniRead/ref");

// A read after another program changed the file: the file is parsed again.
void IniReadChanged_kx(benchmark::State& state) {
    const std::string file = scratch().ini();
    char buffer[256];
    long tick = 0;
    for (auto _ : state) {
        // The changing of the time stamp is kept out of the measurement.
        state.PauseTiming();
        // The access time is left as it is. The modification time moves on by a second with each
        // pass, 1000000001, then 1000000002, so the file looks changed although its content stays
        // the same.
        timespec times[2] = {{0, UTIME_OMIT}, {1000000000 + ++tick, 0}};
        ::utimensat(AT_FDCWD, file.c_str(), times, 0);
        state.ResumeTiming();
        benchmark::DoNotOptimize(
            GetPrivateProfileStringA("Arbeitsplatz49", "Schluessel98", "", buffer, sizeof buffer, file.c_str()));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(IniReadChanged_kx)->Name("IniReadChanged/kx");

void IniReadChanged_ref(benchmark::State& state) {
    // The scan keeps nothing between calls and reads the file anew each time, so a changed file
    // costs it the same. The loop is reused to give this case a reference of its own.
    IniRead_ref(state);
}
BENCHMARK(IniReadChanged_ref)->Name("IniReadChanged/ref");

} // namespace
