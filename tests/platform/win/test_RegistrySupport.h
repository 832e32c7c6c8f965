// Helpers of the registry and profile tests: a fresh folder per test, environment
// variables set for one test, registry hives in the test's folder, and small readers.
#pragma once

#include "platform/win/Registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

// Handed to posix_spawn, so started programs inherit what ScopedEnv has set.
extern "C" char** environ;

namespace regtest {

namespace fs = std::filesystem;

// A new, empty folder for the running test below the test program's registry folder.
inline fs::path TestFolder() {
    // An empty KX_REGISTRY_DIR counts as unset. The function may only be called while a test runs,
    // because current_test_info returns null outside one.
    const char* base = std::getenv("KX_REGISTRY_DIR");
    fs::path root = (base && *base) ? fs::path(base) : fs::temp_directory_path() / "kx-registry-tests";
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    // Parameterized tests have slashes in both names, which would create nested folders.
    // "Hives/HiveWritersTest" and "AReaderDoesNotHoldUpAWriter/User" become
    // "Hives_HiveWritersTest.AReaderDoesNotHoldUpAWriter_User".
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
        if (c == '/')
            c = '_';
    fs::path dir = root / name;
    // Whatever an earlier run left under the same name is deleted here, at the start, so the files
    // of a finished test stay available until its next run.
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Replaces the content of an existing file. The temporary stream is closed at the end of its
// statement, so the bytes are written out when the function returns.
inline void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Sets environment variables for the life of the object.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv() {
        // Restores in reverse order so that a variable set twice gets its first state back. If it
        // was unset and then set to "1" and "2", the saved entries are nullopt and "1"; going
        // backwards restores "1" and then unsets it.
        for (auto it = FSaved.rbegin(); it != FSaved.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
    }
    void Set(const std::string& name, const std::string& value) {
        // The old value is copied into a string before setenv runs, since setenv may invalidate
        // the pointer from getenv. nullopt marks a variable that was not set, as opposed to one
        // set to empty text.
        const char* old = std::getenv(name.c_str());
        FSaved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name.c_str(), value.c_str(), 1);
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> FSaved;
};

// Both hives in the test's own folder; the machine's computed content types come from no
// system file.
inline win::RegistryLocation LocationIn(const fs::path& dir) {
    // Only the two folders are filled in and the other fields keep their defaults. Tests change
    // single fields, such as BusyMilliseconds, in the returned copy before they set it.
    win::RegistryLocation loc;
    loc.UserDir = (dir / "user").string();
    loc.MachineDir = (dir / "machine").string();
    return loc;
}

class RegistryTest : public testing::Test {
protected:
    // Derived fixtures that override this must call it first, because FDir is empty until then.
    void SetUp() override {
        FDir = TestFolder();
        win::SetRegistryLocation(LocationIn(FDir));
    }
    // Replaces any location the test chose itself, so its special settings do not reach the next
    // test.
    void TearDown() override { win::SetRegistryLocation(LocationIn(FDir)); }

    fs::path FDir;
};

// A key opened or created for one test, closed at its end.
class Key {
public:
    Key() = default;
    explicit Key(win::HKEY key) : FKey(key) {}
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    // The source is set to null, so exactly one of the two objects closes the handle.
    Key(Key&& other) noexcept : FKey(other.FKey) { other.FKey = nullptr; }
    ~Key() {
        if (FKey)
            win::RegCloseKey(FKey);
    }
    win::HKEY get() const { return FKey; }
    // For the open and create calls to fill in. A handle already held would be overwritten without
    // being closed, so use it on an empty Key.
    win::HKEY* out() { return &FKey; }
    // Lets a Key stand wherever the API wants an HKEY. In SetDword(Create(...), ...) the temporary
    // lives until the end of the full expression, so the key is still open during the call.
    operator win::HKEY() const { return FKey; }

private:
    win::HKEY FKey = nullptr;
};

// Also opens a key that already exists. A failure is reported but does not end the test, and the
// Key is returned either way.
inline Key Create(win::HKEY root, const char* path, win::REGSAM access = win::KEY_ALL_ACCESS) {
    Key key;
    EXPECT_EQ(win::RegCreateKeyExA(root, path, 0, nullptr, 0, access, nullptr, key.out(), nullptr), win::ERROR_SUCCESS)
        << path;
    return key;
}

// Returns the code instead of checking it, because some tests expect opening to fail.
inline win::LONG Open(win::HKEY root, const char* path, win::REGSAM access, Key& key) {
    return win::RegOpenKeyExA(root, path, 0, access, key.out());
}

inline void SetString(win::HKEY key, const char* name, const std::string& text, win::DWORD type = win::REG_SZ) {
    // The registry counts the terminating zero as part of a string's data, so "ab" is stored as
    // three bytes.
    std::string data = text + '\0';
    EXPECT_EQ(win::RegSetValueExA(key, name, 0, type, reinterpret_cast<const win::BYTE*>(data.data()),
                                  win::DWORD(data.size())),
              win::ERROR_SUCCESS);
}

inline void SetDword(win::HKEY key, const char* name, win::DWORD value) {
    EXPECT_EQ(win::RegSetValueExA(key, name, 0, win::REG_DWORD, reinterpret_cast<const win::BYTE*>(&value), 4),
              win::ERROR_SUCCESS);
}

// The initial -1 keeps a Read that was never filled from looking like ERROR_SUCCESS.
struct Read {
    win::LONG result = -1;
    win::DWORD type = 0;
    std::string data;
};

inline Read Query(win::HKEY key, const char* name) {
    Read r;
    win::DWORD size = 0;
    // The first call has no buffer and only asks for type and size; the second one fetches the
    // data. A missing value returns here with its error code and empty data.
    r.result = win::RegQueryValueExA(key, name, nullptr, &r.type, nullptr, &size);
    if (r.result != win::ERROR_SUCCESS)
        return r;
    r.data.resize(size);
    r.result = win::RegQueryValueExA(key, name, nullptr, &r.type, reinterpret_cast<win::BYTE*>(r.data.data()), &size);
    // The second call reports how many bytes it really delivered, so the buffer is cut to that
    // length.
    r.data.resize(size);
    return r;
}

// A string value without its terminating zero; nullopt when it cannot be read.
inline std::optional<std::string> QueryString(win::HKEY root, const char* path, const char* name) {
    Key key;
    if (Open(root, path, win::KEY_READ, key) != win::ERROR_SUCCESS)
        return std::nullopt;
    Read r = Query(key, name);
    if (r.result != win::ERROR_SUCCESS)
        return std::nullopt;
    // Removes one zero at most, and only at the end, so data stored without a terminator comes
    // back unchanged.
    if (!r.data.empty() && r.data.back() == '\0')
        r.data.pop_back();
    return r.data;
}

inline std::vector<std::string> SubKeys(win::HKEY key) {
    std::vector<std::string> names;
    for (win::DWORD i = 0;; ++i) {
        char name[1024];
        // Must be set again in each round: the call takes the buffer size here and replaces it
        // with the length of the name. A stale length would make the buffer look too small for the
        // next, longer name.
        win::DWORD size = sizeof name;
        if (win::RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != win::ERROR_SUCCESS)
            break;
        names.emplace_back(name, size);
    }
    return names;
}

inline std::vector<std::string> ValueNames(win::HKEY key) {
    std::vector<std::string> names;
    // Indexes run from 0 until the first result other than success, so the key must not be changed
    // during the loop.
    for (win::DWORD i = 0;; ++i) {
        char name[1024];
        win::DWORD size = sizeof name;
        if (win::RegEnumValueA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != win::ERROR_SUCCESS)
            break;
        names.emplace_back(name, size);
    }
    return names;
}

// The whole tree below a key as "path|name|type|hex data" lines, for comparisons.
inline void Dump(win::HKEY key, const std::string& path, std::vector<std::string>& out) {
    // Values come before subkeys, and each subkey is followed by its own content. Read from the
    // root, a REG_DWORD of 1 named Wert in Software\Lesen gives "\Software\Lesen|Wert|4|1,0,0,0,"
    // on a little-endian machine. The order is that of the enumeration and is not sorted.
    for (win::DWORD i = 0;; ++i) {
        char name[1024];
        win::DWORD nameSize = sizeof name, type = 0, dataSize = 0;
        if (win::RegEnumValueA(key, i, name, &nameSize, nullptr, &type, nullptr, &dataSize) != win::ERROR_SUCCESS)
            break;
        Read r = Query(key, std::string(name, nameSize).c_str());
        std::ostringstream hex;
        for (unsigned char c : r.data)
            hex << std::hex << int(c) << ",";
        out.push_back(path + "|" + std::string(name, nameSize) + "|" + std::to_string(type) + "|" + hex.str());
    }
    for (const auto& sub : SubKeys(key)) {
        // Written before the key is opened, so an empty key, or one that cannot be opened, still
        // shows up in a comparison.
        out.push_back(path + "\\" + sub);
        Key child;
        if (Open(key, sub.c_str(), win::KEY_READ, child) == win::ERROR_SUCCESS)
            Dump(child, path + "\\" + sub, out);
    }
}

inline std::vector<std::string> Dump(win::HKEY key) {
    std::vector<std::string> out;
    Dump(key, "", out);
    return out;
}

// Runs writer programs side by side: each gets its arguments, all start writing together
// once every one is running, and the exit codes come back in order.
inline std::vector<int> RunWriters(const fs::path& dir, const std::vector<std::vector<std::string>>& writers) {
    // The folder must not contain this file yet; a second call with the same folder would find it
    // there and the writers would not wait for each other.
    const fs::path start = dir / "start";
    ScopedEnv env;
    env.Set("KX_WRITER_START", start.string());
    std::vector<pid_t> pids;
    for (const auto& args : writers) {
        std::vector<std::string> all{KX_CONCURRENT_WRITER};
        all.insert(all.end(), args.begin(), args.end());
        // These pointers refer to the strings in all, which must not change until the program has
        // been started. The array has to end with a null pointer.
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        if (posix_spawn(&pid, KX_CONCURRENT_WRITER, nullptr, nullptr, argv.data(), environ) != 0)
            pid = -1;
        // A failed start is kept as -1, so the codes stay in the order of the writers.
        pids.push_back(pid);
    }
    WriteFile(start, "go");
    std::vector<int> codes;
    for (pid_t pid : pids) {
        int status = 0;
        // The check for pid > 0 matters because waitpid(-1) would wait for any child and could
        // take another writer's status. A writer ended by a signal also gives -1.
        codes.push_back(pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
    return codes;
}

// Runs a helper program to its end and returns its exit code (-1 when it did not exit).
inline int RunProgram(const char* program, std::vector<std::string> args) {
    // args is a copy, so the program name can be put in front as argv[0].
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, program, nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The names in a folder, sorted.
inline std::vector<std::string> FolderEntries(const fs::path& dir) {
    std::vector<std::string> names;
    // Not recursive, and it throws when the folder does not exist. The iterator's order is
    // unspecified, hence the sort.
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace regtest
