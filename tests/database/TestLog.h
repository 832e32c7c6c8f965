// The diagnosis log of one test in a folder of its own: the process's one log starts afresh
// there and is closed again at the end.
#pragma once

#include "database/diagnosysobj.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// The log folder of this test process: every test logs there unless it sets one of its own
// (the environment of TestLog.cpp makes it, and the program data, before the first test).
std::string ProcessLogFolder();

class TestLog {
public:
    TestLog() {
        std::string pattern = std::string(std::getenv("HOME")) + "/dgs-XXXXXX";
        FFolder = ::mkdtemp(pattern.data());
        DGSFinalization();
        TDiagnosys::SetLogFolder(FFolder);
    }
    ~TestLog() {
        DGSFinalization();
        TDiagnosys::SetLogFolder(ProcessLogFolder());
        std::filesystem::remove_all(FFolder);
    }
    TestLog(const TestLog&) = delete;
    TestLog& operator=(const TestLog&) = delete;

    // Closes the file (its root element ends).
    void Close() { DGSFinalization(); }
    // All that the log files of the folder hold (empty when none was made).
    std::string Text() const {
        std::string text;
        for (const auto& entry : std::filesystem::directory_iterator(FFolder)) {
            std::ifstream in(entry.path(), std::ios::binary);
            text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return text;
    }
    // How often Part occurs in the log.
    int Count(const std::string& Part) const {
        const std::string text = Text();
        int n = 0;
        for (size_t at = text.find(Part); at != std::string::npos; at = text.find(Part, at + Part.size()))
            ++n;
        return n;
    }

private:
    std::string FFolder;
};
