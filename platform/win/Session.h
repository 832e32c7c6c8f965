// The per-user session folder that the window directory, the message sockets, named
// mutexes and file mappings live in, and the identity of a process in it.
#pragma once

#include "platform/win/Types.h"

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace win {

// The session folder as a native path, or an empty text when no safe folder can be had.
// Chosen once per process: KX_SESSION_DIR, else $XDG_RUNTIME_DIR/velanti, else
// /tmp/velanti-<uid>. The folder is created when missing, must be a real folder owned by
// the user and is kept at mode 0700, so that no other user can enter or forge entries.
const std::string& SessionDirectory();

// The rule behind SessionDirectory, with the environment and the temporary root given.
// Null or empty texts count as unset.
std::string ResolveSessionDirectory(const char* sessionDir, const char* runtimeDir, const std::string& tmpRoot);

// A process as the session knows it: its id and its start time (clock ticks since boot,
// from /proc), so that a reused process id is not taken for the old process.
struct ProcessIdentity {
    DWORD pid = 0;
    uint64_t startTime = 0;
};

ProcessIdentity CurrentProcessIdentity();
// Whether the process still runs. A start time of 0 checks the process id alone.
bool ProcessAlive(const ProcessIdentity& process);

// A file name for an object name of any bytes: letters, digits, "-" and "_" stay, every
// other byte becomes %XX; an overlong result becomes a fixed-length hash form.
std::string EncodeObjectName(const std::string& name);

} // namespace win
