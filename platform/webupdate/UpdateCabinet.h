// Cabinet files of an update, unpacked by libmspack. Every entry name is normalised
// (backslashes, "." parts) and refused when it is absolute, names a drive, climbs with ".."
// or holds a control character, so an entry can only land inside its target folder.
#pragma once

#include <string>
#include <vector>

namespace webupdate {

struct TCabinetEntry {
    std::string Name;     // normalised relative name, native (UTF-8)
    std::string FileName; // where it was unpacked
    bool Executable = false;
};

// Unpacks every entry of the cabinet into Folder (numbered files, not the entries' names)
// and answers the entries in cabinet order. UpdateError for a damaged cabinet, a cabinet of
// a set spanning several files, a refused or repeated name.
std::vector<TCabinetEntry> ExtractCabinet(const std::string& CabinetFile, const std::string& Folder);

} // namespace webupdate
