// The shell's link object: a link file of our own format (a small ini text: target,
// arguments, description) under the name the caller gives, written to a temporary file
// and renamed into place so that a reader never sees half a link.
#pragma once

#include <string>

namespace com {

struct TShellLink {
    std::string Path;
    std::string Arguments;
    std::string Description;
    // False when the file cannot be written; nothing is left behind then.
    bool Save(const std::string& linkFile) const;
    // Reads a link written by Save; false for a missing or foreign file.
    bool Load(const std::string& linkFile);
};

} // namespace com
