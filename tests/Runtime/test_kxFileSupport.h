// Fixtures of the file, shell and browser tests: a fresh folder per test, environment
// variables set for the life of a test, a registry in the test's folder, the reported
// Windows release, and recording programs that stand in for xdg-open and a browser.
#pragma once

#include "Runtime/kxSysUtils.h"
#include "platform/win/File.h"
#include "platform/win/Registry.h"
#include "platform/win/SysInfo.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kxfiletest {

namespace fs = std::filesystem;

// Sets environment variables and restores them at the end.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv() {
        for (auto it = FOld.rbegin(); it != FOld.rend(); ++it)
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
    }
    void Set(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        FOld.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name.c_str(), value.c_str(), 1);
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> FOld;
};

inline void WriteFile(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

inline std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A shell script that appends one line per start to "<itself>.log": every argument in <>.
// The line is written with one write, so that a reader never sees half of it.
inline void RecordingProgram(const fs::path& file) {
    WriteFile(file, "#!/bin/sh\n"
                    "line=run; for a in \"$@\"; do line=\"$line <$a>\"; done\n"
                    "printf '%s\\n' \"$line\" >> \"$0.log\"\n");
    ::chmod(file.c_str(), 0755);
}

// The lines a recording program wrote, once there are at least `count` complete ones (a
// line still being written does not count). The programs run detached, so the log is
// polled (a bound on the waiting, not a timing).
inline std::vector<std::string> RecordedLines(const fs::path& program, size_t count) {
    std::vector<std::string> lines;
    for (int i = 0; i < 1000; ++i) {
        lines.clear();
        std::ifstream in(program.string() + ".log", std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        if (lines.size() >= count)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return lines;
}

// A fresh folder with a home of its own (XDG folders inside it, no system data folders),
// a private temporary folder, a bin/ folder first on PATH and a registry of its own. The
// Windows release is Windows 7 unless a test sets another.
class FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* base = std::getenv("HOME");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/kxfile-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        FDir = tmpl;
        FHome = FDir / "home";
        FBin = FDir / "bin";
        fs::create_directories(FHome);
        fs::create_directories(FBin);
        FEnv.Set("HOME", FHome.string());
        FEnv.Set("XDG_CONFIG_HOME", (FHome / ".config").string());
        FEnv.Set("XDG_DATA_HOME", (FHome / ".local/share").string());
        FEnv.Set("XDG_CACHE_HOME", (FHome / ".cache").string());
        FEnv.Set("XDG_STATE_HOME", (FHome / ".local/state").string());
        FEnv.Set("XDG_CONFIG_DIRS", (FDir / "etc-xdg").string());
        FEnv.Set("XDG_DATA_DIRS", (FDir / "usr-share").string());
        FEnv.Set("KX_TEMP_DIR", (FDir / "tmp").string());
        FEnv.Set("KX_COMMON_DIR", (FDir / "common").string());
        const char* path = std::getenv("PATH");
        FEnv.Set("PATH", FBin.string() + ":" + (path ? path : "/usr/bin:/bin"));
        for (const char* v : {"XDG_DESKTOP_DIR", "XDG_DOCUMENTS_DIR", "XDG_PICTURES_DIR"})
            FEnv.Set(v, "");
        FLocation.UserDir = (FDir / "registry").string();
        FLocation.MachineDir = (FDir / "registry").string();
        SetRelease(6, 1, 7601);
    }

    void TearDown() override {
        win::SetFileFault({});
        win::ResetDriveMappings();
        win::ResetWindowsRelease();
        ResetWindowsVersionCache();
        win::SetRegistryLocation(win::DefaultRegistryLocation());
        std::error_code ec;
        fs::remove_all(FDir, ec);
    }

    // Opens the registry of this test; the computed values are gathered from the
    // environment as it is now.
    void StartRegistry() { win::SetRegistryLocation(FLocation); }

    void SetRelease(win::DWORD major, win::DWORD minor, win::DWORD build) {
        win::WindowsRelease release;
        release.Major = major;
        release.Minor = minor;
        release.Build = build;
        win::SetWindowsRelease(release);
        ResetWindowsVersionCache();
    }

    fs::path FDir, FHome, FBin;
    ScopedEnv FEnv;
    win::RegistryLocation FLocation;
};

} // namespace kxfiletest
