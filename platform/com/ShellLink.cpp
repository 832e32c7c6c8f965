/*
 * Stores a link as three key lines below a header line and reads it back. Save writes a temporary
 * file and renames it over the target; Load skips keys it does not know.
 */
#include "platform/com/ShellLink.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace com {
namespace {

constexpr const char* kHeader = "[ShellLink]";

// Values are single lines: a line break would start a new entry.
std::string OneLine(const std::string& s) {
    std::string r = s;
    for (char& c : r)
        if (c == '\r' || c == '\n')
            c = ' ';
    return r;
}

} // namespace

bool TShellLink::Save(const std::string& linkFile) const {
    // Staying in the target's directory keeps the rename within one file system; the process id
    // keeps two writing processes apart.
    const std::string temporary = linkFile + ".tmp" + std::to_string(getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out << kHeader << "\r\nPath=" << OneLine(Path) << "\r\nArguments=" << OneLine(Arguments)
            << "\r\nDescription=" << OneLine(Description) << "\r\n";
        // Flushing brings buffered write errors, such as a full disk, to light before the check.
        out.flush();
        if (!out) {
            out.close();
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), linkFile.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

bool TShellLink::Load(const std::string& linkFile) {
    std::ifstream in(linkFile, std::ios::binary);
    std::string line;
    // Only the start is compared, as the line still ends in a carriage return. The fields are
    // cleared after this test, so a failed Load leaves them unchanged.
    if (!std::getline(in, line) || line.rfind(kHeader, 0) != 0)
        return false;
    *this = {};
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The first '=' splits, so "Arguments=a=b" gives "a=b".
        auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "Path")
            Path = value;
        else if (key == "Arguments")
            Arguments = value;
        else if (key == "Description")
            Description = value;
    }
    return true;
}

} // namespace com
