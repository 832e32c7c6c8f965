#include "platform/win/Session.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace win {

namespace {

// Creates the folder and its missing parents; folders made here get mode 0700.
bool makeDirectories(const std::string& path) {
    if (path.empty())
        return false;
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos != path.size() && path[pos] != '/')
            continue;
        std::string part = path.substr(0, pos);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

// A usable session folder is a real folder (no link) of the user, closed to everyone else.
bool secureDirectory(const std::string& path, std::string& why) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        why = std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        why = "not a folder";
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        why = "owned by another user";
        return false;
    }
    if ((st.st_mode & 07777) != 0700 && ::chmod(path.c_str(), 0700) != 0) {
        why = std::strerror(errno);
        return false;
    }
    return true;
}

uint64_t fnv1a(const std::string& text, uint64_t seed) {
    uint64_t h = seed;
    for (unsigned char c : text) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    return h;
}

} // namespace

std::string ResolveSessionDirectory(const char* sessionDir, const char* runtimeDir, const std::string& tmpRoot) {
    std::string dir;
    if (sessionDir && *sessionDir)
        dir = sessionDir;
    else if (runtimeDir && *runtimeDir)
        dir = std::string(runtimeDir) + "/velanti";
    else
        dir = tmpRoot + "/velanti-" + std::to_string(::geteuid());
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    std::string why;
    if (!makeDirectories(dir)) {
        why = std::strerror(errno);
    } else if (secureDirectory(dir, why)) {
        return dir;
    }
    std::fprintf(stderr, "velanti: session folder %s cannot be used: %s\n", dir.c_str(), why.c_str());
    return {};
}

const std::string& SessionDirectory() {
    // Chosen once: every window, socket and named object of the process lives in one folder.
    static const std::string dir =
        ResolveSessionDirectory(std::getenv("KX_SESSION_DIR"), std::getenv("XDG_RUNTIME_DIR"), "/tmp");
    return dir;
}

namespace {

// Reads the state letter and the start time of a process from /proc.
bool readStat(DWORD pid, char& state, uint64_t& startTime) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return false;
    // The command name in brackets may hold blanks and brackets: fields follow the last ")".
    size_t close = line.rfind(')');
    if (close == std::string::npos)
        return false;
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    // Field 3 (state) is the first after the name; the start time is field 22.
    for (int index = 3; index <= 22; ++index) {
        if (!(fields >> field))
            return false;
        if (index == 3)
            state = field.empty() ? '?' : field[0];
    }
    startTime = std::strtoull(field.c_str(), nullptr, 10);
    return true;
}

uint64_t startTimeOf(DWORD pid) {
    char state = 0;
    uint64_t start = 0;
    return readStat(pid, state, start) ? start : 0;
}

} // namespace

ProcessIdentity CurrentProcessIdentity() {
    static const ProcessIdentity self{DWORD(::getpid()), startTimeOf(DWORD(::getpid()))};
    if (self.pid != DWORD(::getpid())) // a forked child is a process of its own
        return {DWORD(::getpid()), startTimeOf(DWORD(::getpid()))};
    return self;
}

bool ProcessAlive(const ProcessIdentity& process) {
    if (process.pid == 0)
        return false;
    if (::kill(pid_t(process.pid), 0) != 0 && errno == ESRCH)
        return false;
    char state = 0;
    uint64_t start = 0;
    if (!readStat(process.pid, state, start))
        return process.startTime == 0; // no /proc to ask: the process id alone decides
    // An exited process that was not yet reaped is dead; a new process may have the old id.
    if (state == 'Z' || state == 'X')
        return false;
    return process.startTime == 0 || start == process.startTime;
}

std::string EncodeObjectName(const std::string& name) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : name) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    if (out.size() <= 120)
        return out;
    char buf[40];
    std::snprintf(buf, sizeof buf, "~%016llx%016llx", (unsigned long long)fnv1a(name, 0xcbf29ce484222325ULL),
                  (unsigned long long)fnv1a(name, 0x84222325cbf29ce4ULL));
    return buf;
}

} // namespace win
