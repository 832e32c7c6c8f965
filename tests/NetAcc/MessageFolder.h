// A fresh folder under the test's HOME for stored attachments. Its name carries the process id:
// ctest runs the cases of one executable side by side, each in a process of its own.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

inline std::string FreshFolder(const std::string& Name) {
    std::filesystem::path folder = std::filesystem::path(std::getenv("HOME") ? std::getenv("HOME") : "/tmp") / (Name + "_" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder.string();
}
