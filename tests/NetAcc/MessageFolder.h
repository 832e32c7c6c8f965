// A fresh folder under the test's HOME for stored attachments.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

inline std::string FreshFolder(const std::string& Name) {
    std::filesystem::path folder = std::filesystem::path(std::getenv("HOME") ? std::getenv("HOME") : "/tmp") / Name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder.string();
}
