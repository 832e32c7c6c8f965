/*
 * Carries out Windows file calls on a Linux file system. A caller's Windows-1252 path goes through
 * MapPath, which replaces a drive letter or share by its root from the drive table; sys then
 * recodes the result to UTF-8 for the system call, and FileErrorFromErrno turns a failing errno
 * into the last error. Many calls first ask an installed fault hook whether to fail instead. The
 * drive table, the hook, the open searches and the write cuts are shared by all threads, each
 * behind its own mutex. Searches work on a list taken at FindFirstFileA, which FindClose releases.
 */
#include "platform/win/File.h"

#include "platform/win/CodePage.h"
#include "platform/win/Kernel.h"
#include "platform/win/Synch.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <vector>

// POSIX leaves this declaration to the program. loadEnvironment walks the list because getenv
// cannot search by prefix.
extern char** environ;

namespace win {

namespace {

// ---- Drive table ----

std::string upperKey(std::string_view key) {
    // Storing and looking up both use this key form, so spelling differences do not matter:
    // "//srv/Pub/" and "\\SRV\pub" both give "\\SRV\PUB".
    std::string out;
    out.reserve(key.size());
    for (char c : key)
        out += c == '/' ? '\\' : char(CharUpper1252(static_cast<unsigned char>(c)));
    // Trailing separators go, but two characters stay: "c:/" becomes "C:\" and then "C:".
    while (out.size() > 2 && out.back() == '\\')
        out.pop_back();
    return out;
}

struct DriveTable {
    std::mutex mutex;
    // Empty until the first use, which reads the environment. ResetDriveMappings empties it again,
    // so the next use reads afresh.
    std::optional<std::map<std::string, std::string>> entries;

    // The caller holds the mutex. The new map is built aside and replaces the old entries as a
    // whole.
    void loadEnvironment() {
        std::map<std::string, std::string> m;
        for (char** e = environ; e && *e; ++e) {
            std::string_view entry(*e);
            constexpr std::string_view drivePrefix = "KX_DRIVE_";
            // In "KX_DRIVE_C=/data" the letter is at index 9, the equals sign at 10 and the root
            // starts at 11. The size test demands at least one character of root, so an empty
            // value defines no drive.
            if (entry.substr(0, drivePrefix.size()) == drivePrefix && entry.size() > drivePrefix.size() + 2 &&
                entry[drivePrefix.size() + 1] == '=') {
                char letter = entry[drivePrefix.size()];
                if ((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z'))
                    m[upperKey(std::string(1, letter) + ":")] = Utf8ToAnsi(entry.substr(drivePrefix.size() + 2));
            }
        }
        if (const char* shares = std::getenv("KX_UNC_SHARES")) {
            std::string_view list(shares);
            // Items look like "\\srv\pub=/mnt/pub" and are parted by semicolons. An item with no
            // equals sign or with an empty side is skipped, and the last of two items with the
            // same key wins.
            while (!list.empty()) {
                size_t end = std::min(list.find(';'), list.size());
                std::string_view item = list.substr(0, end);
                // The last item has no semicolon behind it, so end + 1 would pass the end of the
                // list, which remove_prefix does not allow.
                list.remove_prefix(std::min(end + 1, list.size()));
                size_t eq = item.find('=');
                if (eq != std::string_view::npos && eq > 0 && eq + 1 < item.size())
                    m[upperKey(Utf8ToAnsi(item.substr(0, eq)))] = Utf8ToAnsi(item.substr(eq + 1));
            }
        }
        entries = std::move(m);
    }

    // Returns a copy of the root, so the caller can use it after the lock is gone and another
    // thread changes the table.
    std::optional<std::string> lookup(const std::string& key) {
        std::lock_guard lock(mutex);
        if (!entries)
            loadEnvironment();
        auto it = entries->find(key);
        if (it == entries->end())
            return std::nullopt;
        return it->second;
    }
};

DriveTable& driveTable() {
    // Built on first use, so a call made while other static objects are being constructed finds it
    // ready.
    static DriveTable table;
    return table;
}

// Leaves one slash at the joint: "/data/" and "//a" give "/data/a". A root of "/" is handled
// apart, or the result would start with two slashes.
std::string joinRoot(std::string root, std::string_view rest) {
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    if (rest.empty())
        return root;
    while (!rest.empty() && rest.front() == '/')
        rest.remove_prefix(1);
    if (root == "/")
        return "/" + std::string(rest);
    return root + "/" + std::string(rest);
}

bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// ---- Fault hook ----

std::mutex& faultMutex() {
    static std::mutex m;
    return m;
}

// Read and replaced under faultMutex.
FileFault& faultHook() {
    static FileFault hook;
    return hook;
}

// ---- System-call helpers ----

std::string sys(const std::string& native) {
    // Paths are held as Windows-1252 text and recoded just before a system call. Without this step
    // a name with a byte from 0x80 up would reach the system under a different spelling.
    return AnsiToUtf8(native);
}

// The false result lets a BOOL function set the error and leave in one statement.
bool fail(DWORD error) {
    SetLastError(error);
    return false;
}

// Maps a caller's path; on failure the last error is set.
bool mapArgument(LPCSTR path, std::string& native) {
    if (path == nullptr || *path == '\0') {
        // A null pointer is a bad argument, while an empty string is a path that leads nowhere;
        // callers can tell them apart by the error.
        SetLastError(path == nullptr ? ERROR_INVALID_PARAMETER : ERROR_PATH_NOT_FOUND);
        return false;
    }
    return MapPath(path, native);
}

// True means the calling function must give up at once; the last error is then already set. It
// takes the mapped path, so mapArgument has to run before it.
bool injected(std::string_view call, const std::string& native) {
    int err = InjectedFault(call, native);
    if (err == 0)
        return false;
    SetLastError(FileErrorFromErrno(err, native));
    return true;
}

// "/a/b/" gives "/a", "/a" gives "/" and "name" gives ".". Both "/" and "." are their own parents,
// which is where code that climbs upwards has to stop.
std::string parentOf(const std::string& native) {
    size_t end = native.size();
    while (end > 1 && native[end - 1] == '/')
        --end;
    size_t slash = native.rfind('/', end - 1);
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return native.substr(0, slash);
}

// Trailing slashes do not count, so "/a/b/" gives "b". The root gives an empty name.
std::string baseNameOf(const std::string& native) {
    size_t end = native.size();
    while (end > 1 && native[end - 1] == '/')
        --end;
    size_t slash = native.rfind('/', end - 1);
    return native.substr(slash == std::string::npos ? 0 : slash + 1,
                         end - (slash == std::string::npos ? 0 : slash + 1));
}

bool isFolder(const std::string& native) {
    // stat follows links, so a link to a folder counts as one. A path that cannot be examined
    // counts as no folder.
    struct stat st {};
    return ::stat(sys(native).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Read-only follows the owner's write bit alone, whoever runs the program. A leading dot means
// hidden, except for the entries "." and "..". The normal attribute stands only when no other
// applies.
DWORD attributesOf(const struct stat& st, const std::string& name) {
    DWORD a = 0;
    if (S_ISDIR(st.st_mode))
        a |= FILE_ATTRIBUTE_DIRECTORY;
    if (!(st.st_mode & S_IWUSR))
        a |= FILE_ATTRIBUTE_READONLY;
    if (name.size() > 1 && name[0] == '.' && name != "..")
        a |= FILE_ATTRIBUTE_HIDDEN;
    return a == 0 ? FILE_ATTRIBUTE_NORMAL : a;
}

FILETIME toFileTime(const timespec& ts) {
    return FileTimeFromUnix(int64_t(ts.tv_sec), ts.tv_nsec);
}

struct FileInfo {
    DWORD attributes = 0;
    FILETIME created{}, accessed{}, written{};
    uint64_t size = 0;
};

// stat with the birth time where the file system keeps one.
bool statFile(const std::string& native, FileInfo& info, int& err) {
    struct statx sx {};
    std::string path = sys(native);
    // With no flags statx follows links, so a dangling link fails here. The errno goes out through
    // err, since later calls could overwrite it.
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
        err = errno;
        return false;
    }
    // attributesOf reads nothing but the mode, so the other fields can stay zero.
    struct stat st {};
    st.st_mode = sx.stx_mode;
    info.attributes = attributesOf(st, baseNameOf(native));
    auto ts = [](const statx_timestamp& t) { return timespec{time_t(t.tv_sec), long(t.tv_nsec)}; };
    info.written = toFileTime(ts(sx.stx_mtime));
    info.accessed = toFileTime(ts(sx.stx_atime));
    // The mask tells whether the file system supplied a birth time; without one, the last write
    // time stands in.
    info.created = (sx.stx_mask & STATX_BTIME) ? toFileTime(ts(sx.stx_btime)) : info.written;
    info.size = S_ISDIR(sx.stx_mode) ? 0 : sx.stx_size;
    return true;
}

int closeChecked(int fd) {
    // Linux has released the descriptor even when close reports EINTR, so a second close could hit
    // a descriptor that another thread has just opened. The interruption counts as success.
    return ::close(fd) == 0 || errno == EINTR ? 0 : errno;
}

// Copies the contents of one open file to another.
int copyContents(int in, int out) {
    // Returns 0 or an errno value and leaves both descriptors open.
    std::vector<char> buffer(1 << 16);
    for (;;) {
        ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return 0;
        // write may take fewer bytes than offered, so the loop goes on from the first byte not yet
        // written.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out, buffer.data() + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                return errno;
            done += w;
        }
    }
}

// Renames, refusing to replace an existing target when asked to.
int renameFile(const std::string& from, const std::string& to, bool replace) {
    std::string a = sys(from), b = sys(to);
    // rename swaps the target in one step, so other processes see the old file or the new one.
    if (replace)
        return ::rename(a.c_str(), b.c_str()) == 0 ? 0 : errno;
    // The flag makes the existence test and the rename one step inside the kernel.
    if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // These two values mean that the flag is unsupported. Others, such as EEXIST, are real answers
    // and end the attempt.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without RENAME_NOREPLACE: check, then rename.
    struct stat st {};
    // lstat makes even a dangling link count as an existing target, as the flag does.
    if (::lstat(b.c_str(), &st) == 0)
        return EEXIST;
    return ::rename(a.c_str(), b.c_str()) == 0 ? 0 : errno;
}

std::string randomHex(size_t digits) {
    std::string out;
    // Each random byte yields one digit from its low four bits, so a round gives up to 16 digits.
    while (out.size() < digits) {
        unsigned char bytes[16];
        ssize_t n = ::getrandom(bytes, sizeof(bytes), 0);
        // Without kernel randomness the bytes come from a linear generator seeded with the tick
        // count and process id. Its top byte is used because the low bits of such a generator
        // repeat soonest. copyFile and GetTempFileNameA create with O_EXCL, so a repeated name
        // does not overwrite a file.
        if (n <= 0) {
            n = sizeof(bytes);
            uint64_t mix = uint64_t(GetTickCount()) * 0x9E3779B97F4A7C15ull ^ uint64_t(::getpid());
            for (auto& b : bytes) {
                mix = mix * 6364136223846793005ull + 1442695040888963407ull;
                b = static_cast<unsigned char>(mix >> 56);
            }
        }
        static const char hex[] = "0123456789ABCDEF";
        for (ssize_t i = 0; i < n && out.size() < digits; ++i)
            out += hex[bytes[i] & 0xF];
    }
    return out;
}

// Returns 0 or an errno value. The target keeps its old contents until the last rename, so a
// failure on the way does not leave a half-written target.
int copyFile(const std::string& from, const std::string& to, bool failIfExists) {
    std::string src = sys(from);
    // Refuses anything but a regular file, with EISDIR for a folder and ENXIO for a pipe or
    // device.
    int in = OpenRegularFile(src, O_RDONLY);
    if (in < 0)
        return errno;
    struct stat st {};
    if (::fstat(in, &st) != 0) {
        // Saved first, because close may change errno.
        int err = errno;
        ::close(in);
        return err;
    }
    struct stat target {};
    if (::stat(sys(to).c_str(), &target) == 0) {
        if (S_ISDIR(target.st_mode) || (failIfExists)) {
            ::close(in);
            return S_ISDIR(target.st_mode) ? EISDIR : EEXIST;
        }
        // Same device and inode mean the two paths reach one file, perhaps through a link. Callers
        // see this as a sharing violation.
        if (target.st_dev == st.st_dev && target.st_ino == st.st_ino) {
            ::close(in);
            return EBUSY;
        }
    }
    // The copy goes to a hidden file beside the target and is renamed into place.
    std::string temp = parentOf(to) + "/.kxcopy-" + randomHex(12);
    // O_EXCL refuses a name already in use. The owner alone can read the copy until the source's
    // mode is put on it below.
    int out = ::open(sys(temp).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        int err = errno;
        ::close(in);
        return err;
    }
    int err = copyContents(in, out);
    ::close(in);
    // Set on the descriptor, so the process umask does not take bits away as it would at open.
    if (err == 0 && ::fchmod(out, st.st_mode & 07777) != 0)
        err = errno;
    // The times come after the contents, since each write would move the modification time again.
    timespec times[2] = {st.st_atim, st.st_mtim};
    if (err == 0 && ::futimens(out, times) != 0)
        err = errno;
    // A write error can surface as late as close, so the close comes before the rename and its
    // result counts. An earlier error takes precedence.
    int closeErr = closeChecked(out);
    if (err == 0)
        err = closeErr;
    // With failIfExists the rename refuses a target that appeared after the check above.
    if (err == 0)
        err = renameFile(temp, to, !failIfExists);
    // The temporary name is still there after a failed rename too, so every failure from here back
    // to its creation removes it.
    if (err != 0)
        ::unlink(sys(temp).c_str());
    return err;
}

// ---- Finding ----

struct FindEntry {
    std::string name;
    FileInfo info;
};

// A finished list and the index of the entry to hand out next. Files created or deleted during a
// search do not change it.
struct FindState {
    std::vector<FindEntry> entries;
    size_t next = 0;
};

std::mutex& findMutex() {
    static std::mutex m;
    return m;
}

// Owns the open searches. The key is the address of the FindState itself, and findMutex guards the
// map.
std::map<HANDLE, std::unique_ptr<FindState>>& findHandles() {
    static std::map<HANDLE, std::unique_ptr<FindState>> handles;
    return handles;
}

void fillFindData(const FindEntry& e, WIN32_FIND_DATAA* data) {
    // The zero fill also supplies the terminator of cFileName, as the copy below stops one byte
    // short of MAX_PATH.
    std::memset(data, 0, sizeof(*data));
    data->dwFileAttributes = e.info.attributes;
    data->ftCreationTime = e.info.created;
    data->ftLastAccessTime = e.info.accessed;
    data->ftLastWriteTime = e.info.written;
    // The size is split into two 32-bit halves: 5 GiB is 0x140000000, so high is 1 and low
    // 0x40000000.
    data->nFileSizeHigh = DWORD(e.info.size >> 32);
    data->nFileSizeLow = DWORD(e.info.size & 0xFFFFFFFFu);
    // A Linux name has at most 255 bytes, so it always fits.
    std::memcpy(data->cFileName, e.name.data(), std::min(e.name.size(), size_t(MAX_PATH - 1)));
}

bool hasWildcards(std::string_view s) {
    return s.find_first_of("*?") != std::string_view::npos;
}

unsigned char up(char c) {
    return CharUpper1252(static_cast<unsigned char>(c));
}

// Pattern match with the DOS rules: "?" matches one character, or none at the end of the
// name or before a dot.
bool matchFrom(std::string_view name, size_t n, std::string_view pattern, size_t p) {
    // Compares the name from n with the pattern from p, and calls itself where a wildcard leaves
    // more than one way to go on.
    while (p < pattern.size()) {
        char pc = pattern[p];
        if (pc == '*') {
            // A run of stars means the same as one; taking it whole keeps the recursion from
            // branching for each star.
            while (p < pattern.size() && pattern[p] == '*')
                ++p;
            if (p == pattern.size())
                return true;
            // The star tries each length, up to taking the whole rest. That last try matters for
            // "ab*?" against "ab", where the question mark then stands for nothing.
            for (size_t k = n; k <= name.size(); ++k)
                if (matchFrom(name, k, pattern, p))
                    return true;
            return false;
        }
        if (pc == '?') {
            if (n < name.size() && name[n] != '.' && matchFrom(name, n + 1, pattern, p + 1))
                return true;
            if (n < name.size() && name[n] == '.' && matchFrom(name, n + 1, pattern, p + 1))
                return true;
            // A "?" may stand for nothing at the end of the name or before its dot.
            return (n == name.size() || name[n] == '.') && matchFrom(name, n, pattern, p + 1);
        }
        if (n >= name.size() || up(name[n]) != up(pc))
            return false;
        ++n;
        ++p;
    }
    // A name with characters left over does not match: "ab" fails against "a".
    return n == name.size();
}

} // namespace

// Knows three forms: a drive letter, a share, and anything else, which passes with its backslashes
// turned. It does not test whether the result exists. On failure the last error is set and native
// keeps its old value.
bool MapPath(std::string_view path, std::string& native) {
    std::string p(path);
    std::replace(p.begin(), p.end(), '\\', '/');
    if (p.size() >= 2 && isLetter(p[0]) && p[1] == ':') {
        auto root = driveTable().lookup(upperKey(p.substr(0, 2)));
        if (!root)
            return fail(ERROR_PATH_NOT_FOUND);
        // With C: mapped to "/data", "C:\dir\" becomes "/data/dir/". "C:a.txt" becomes
        // "/data/a.txt" as well, since no current folder is kept for each drive.
        native = joinRoot(*root, std::string_view(p).substr(2));
        if (p.size() > 2 && p.back() == '/' && native.back() != '/')
            native += '/';
        return true;
    }
    // Exactly two leading slashes mark a share; three or more are taken as a native path.
    if (p.size() > 2 && p[0] == '/' && p[1] == '/' && p[2] != '/') {
        size_t serverEnd = p.find('/', 2);
        size_t shareEnd = serverEnd == std::string::npos ? std::string::npos : p.find('/', serverEnd + 1);
        // A server with no share after it, such as "\\srv" or "\\srv\", cannot be mapped.
        if (serverEnd == std::string::npos || serverEnd + 1 >= p.size())
            return fail(ERROR_BAD_NETPATH);
        // For "\\srv\pub\a.txt" the key is "\\SRV\PUB" and the rest "/a.txt". Without a slash
        // after the share, shareEnd is npos and the whole path is the key.
        std::string key = upperKey(p.substr(0, shareEnd));
        auto root = driveTable().lookup(key);
        if (!root)
            return fail(ERROR_BAD_NETPATH);
        native =
            joinRoot(*root, shareEnd == std::string::npos ? std::string_view() : std::string_view(p).substr(shareEnd));
        if (shareEnd != std::string::npos && p.back() == '/' && native.back() != '/')
            native += '/';
        return true;
    }
    native = std::move(p);
    return true;
}

std::string NativePath(std::string_view path) {
    std::string native;
    // An empty result means failure, with the last error set by MapPath.
    return MapPath(path, native) ? native : std::string();
}

void SetDriveMapping(std::string_view drive, std::string_view root) {
    DriveTable& t = driveTable();
    std::lock_guard lock(t.mutex);
    // The environment is loaded first, so that this mapping overrides it. An empty root removes
    // the key, even one that came from the environment.
    if (!t.entries)
        t.loadEnvironment();
    std::string key = upperKey(drive);
    if (root.empty())
        t.entries->erase(key);
    else
        (*t.entries)[key] = std::string(root);
}

// Also forgets what SetDriveMapping added, since the next use starts from the environment alone.
void ResetDriveMappings() {
    DriveTable& t = driveTable();
    std::lock_guard lock(t.mutex);
    t.entries.reset();
}

void SetFileFault(FileFault fault) {
    std::lock_guard lock(faultMutex());
    faultHook() = std::move(fault);
}

int InjectedFault(std::string_view call, const std::string& nativePath) {
    FileFault hook;
    {
        // The hook is copied under the lock and called outside it, so it may itself call
        // SetFileFault or a file function without a deadlock. A result of 0 means carry on.
        std::lock_guard lock(faultMutex());
        hook = faultHook();
    }
    return hook ? hook(call, nativePath) : 0;
}

// Picks out the errno values where a file call needs its own answer; the rest go to
// ErrorFromErrno.
DWORD FileErrorFromErrno(int err, const std::string& nativePath) {
    switch (err) {
    case ENOENT:
        // ENOENT does not say which part is missing, so the parent is looked up: if "/a" is a
        // folder, "/a/b.txt" is a missing file, otherwise a missing path.
        return isFolder(parentOf(nativePath)) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case EXDEV:
        return ERROR_NOT_SAME_DEVICE;
    case ELOOP:
        return ERROR_PATH_NOT_FOUND;
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    // OpenRegularFile gives this value for pipes, devices and the like.
    case ENXIO:
        return ERROR_CANT_ACCESS_FILE;
    case EBUSY:
    case ETXTBSY:
        return ERROR_SHARING_VIOLATION;
    default:
        return ErrorFromErrno(err);
    }
}

DWORD CopyToBuffer(std::string_view text, LPSTR buffer, DWORD size) {
    // Two kinds of result: "abc" needs 4 bytes, so a size of 4 returns 3, the length without
    // terminator, while a size of 3 returns 4 and leaves the buffer alone.
    if (buffer == nullptr || size <= text.size())
        return DWORD(text.size() + 1);
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return DWORD(text.size());
}

// A FILETIME counts steps of 100 nanoseconds, so finer parts are dropped: 250 nanoseconds become 2
// steps.
FILETIME FileTimeFromUnix(int64_t seconds, long nanoseconds) {
    constexpr int64_t kEpochDifference = 11644473600; // 1601-01-01 to 1970-01-01 in seconds
    uint64_t ticks = uint64_t(seconds + kEpochDifference) * 10000000u + uint64_t(nanoseconds / 100);
    return FILETIME{DWORD(ticks & 0xFFFFFFFFu), DWORD(ticks >> 32)};
}

void UnixFromFileTime(const FILETIME& time, int64_t& seconds, long& nanoseconds) {
    uint64_t ticks = (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    // The remainder is never negative, so a moment half a second before 1970 comes out as seconds
    // -1 and nanoseconds 500000000.
    seconds = int64_t(ticks / 10000000u) - 11644473600;
    nanoseconds = long(ticks % 10000000u) * 100;
}

DWORD GetFileAttributesA(LPCSTR fileName) {
    std::string native;
    if (!mapArgument(fileName, native) || injected("GetFileAttributesA", native))
        return INVALID_FILE_ATTRIBUTES;
    struct stat st {};
    // stat follows links, so the attributes are those of the target, while hidden is judged by the
    // name as given.
    if (::stat(sys(native).c_str(), &st) != 0) {
        SetLastError(FileErrorFromErrno(errno, native));
        return INVALID_FILE_ATTRIBUTES;
    }
    return attributesOf(st, baseNameOf(native));
}

BOOL SetFileAttributesA(LPCSTR fileName, DWORD attributes) {
    std::string native;
    if (!mapArgument(fileName, native) || injected("SetFileAttributesA", native))
        return FALSE;
    std::string path = sys(native);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return fail(FileErrorFromErrno(errno, native));
    mode_t mode = st.st_mode & 07777;
    // Read-only is the one attribute that has an effect. Setting it takes the write bit from
    // everyone, clearing it gives it back to the owner: 0666 becomes 0444 and then 0644.
    mode = (attributes & FILE_ATTRIBUTE_READONLY) ? mode_t(mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH))
                                                  : mode_t(mode | S_IWUSR);
    // No chmod when nothing changes, so the call succeeds even for a user who may not change the
    // mode.
    if (mode != (st.st_mode & 07777) && ::chmod(path.c_str(), mode) != 0)
        return fail(FileErrorFromErrno(errno, native));
    return TRUE;
}

BOOL GetFileAttributesExA(LPCSTR fileName, GET_FILEEX_INFO_LEVELS level, LPVOID info) {
    if (level != GetFileExInfoStandard || info == nullptr)
        return fail(ERROR_INVALID_PARAMETER);
    std::string native;
    if (!mapArgument(fileName, native) || injected("GetFileAttributesExA", native))
        return FALSE;
    FileInfo fi;
    int err = 0;
    if (!statFile(native, fi, err))
        return fail(FileErrorFromErrno(err, native));
    auto* data = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(info);
    data->dwFileAttributes = fi.attributes;
    data->ftCreationTime = fi.created;
    data->ftLastAccessTime = fi.accessed;
    data->ftLastWriteTime = fi.written;
    data->nFileSizeHigh = DWORD(fi.size >> 32);
    data->nFileSizeLow = DWORD(fi.size & 0xFFFFFFFFu);
    return TRUE;
}

namespace {

// A file opened by CreateFileA, closed with its handle.
class FileObject : public KernelObject {
public:
    // Takes over the descriptor, which from then on lives as long as the handle and must not be
    // closed by others.
    explicit FileObject(int fd) : Fd(fd) {}
    ~FileObject() override { ::close(Fd); }
    const int Fd;
};

} // namespace

HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD, LPVOID, DWORD creationDisposition,
                   DWORD flagsAndAttributes, HANDLE) {
    // Reading an existing file is the only supported use. The share mode, security and template
    // arguments have no effect.
    if (desiredAccess != GENERIC_READ || creationDisposition != OPEN_EXISTING) {
        fail(ERROR_NOT_SUPPORTED);
        return INVALID_HANDLE_VALUE;
    }
    std::string native;
    if (!mapArgument(fileName, native) || injected("CreateFileA", native))
        return INVALID_HANDLE_VALUE;
    int fd = ::open(sys(native).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        fail(FileErrorFromErrno(errno, native));
        return INVALID_HANDLE_VALUE;
    }
    struct stat st {};
    // Linux opens a folder for reading without complaint, so the type has to be checked after the
    // open.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        fail(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // Just a hint for read-ahead; its result does not matter.
    if (flagsAndAttributes & FILE_FLAG_SEQUENTIAL_SCAN)
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    SetLastError(ERROR_SUCCESS);
    return RegisterHandle(std::make_unique<FileObject>(fd));
}

int FileDescriptorOfHandle(HANDLE file) {
    // A handle of another kind or an unknown object gives -1. The descriptor still belongs to the
    // handle.
    auto* object = dynamic_cast<FileObject*>(ObjectOfHandle(file));
    return object ? object->Fd : -1;
}

DWORD GetFileSize(HANDLE file, DWORD* fileSizeHigh) {
    int fd = FileDescriptorOfHandle(file);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        fail(ERROR_INVALID_HANDLE);
        return INVALID_FILE_SIZE;
    }
    uint64_t size = uint64_t(st.st_size);
    if (fileSizeHigh)
        *fileSizeHigh = DWORD(size >> 32);
    // The low half of a real size can equal INVALID_FILE_SIZE, as for 0x1FFFFFFFF bytes. Clearing
    // the last error lets the caller tell that size from a failure.
    SetLastError(ERROR_SUCCESS);
    return DWORD(size);
}

BOOL DeleteFileA(LPCSTR fileName) {
    std::string native;
    if (!mapArgument(fileName, native) || injected("DeleteFileA", native))
        return FALSE;
    std::string path = sys(native);
    struct stat st {};
    // lstat looks at the link itself, so a link to a folder can be deleted here while a folder
    // cannot.
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return fail(ERROR_ACCESS_DENIED);
    if (::unlink(path.c_str()) != 0)
        return fail(FileErrorFromErrno(errno, native));
    return TRUE;
}

// Tries a rename first and copies only across file systems. With MOVEFILE_REPLACE_EXISTING
// missing, an existing target stops the move.
BOOL MoveFileExA(LPCSTR existingName, LPCSTR newName, DWORD flags) {
    if (flags & MOVEFILE_DELAY_UNTIL_REBOOT)
        return fail(ERROR_NOT_SUPPORTED);
    std::string from, to;
    if (!mapArgument(existingName, from) || !mapArgument(newName, to) || injected("MoveFileExA", from) ||
        injected("MoveFileExA", to))
        return FALSE;
    struct stat src {};
    // A link is moved as a link, so it is the link that must exist and not its target.
    if (::lstat(sys(from).c_str(), &src) != 0)
        return fail(FileErrorFromErrno(errno, from));
    bool replace = (flags & MOVEFILE_REPLACE_EXISTING) != 0;
    struct stat dst {};
    if (::stat(sys(to).c_str(), &dst) == 0) {
        if (!replace)
            return fail(ERROR_ALREADY_EXISTS);
        // An existing folder is not replaced, unless source and target are the same folder under
        // two spellings.
        if (S_ISDIR(dst.st_mode) && !(dst.st_dev == src.st_dev && dst.st_ino == src.st_ino))
            return fail(ERROR_ACCESS_DENIED);
    }
    int err = renameFile(from, to, replace);
    // A rename cannot cross file systems. The copy needs the caller's permission and does not
    // cover folders.
    if (err == EXDEV && (flags & MOVEFILE_COPY_ALLOWED) && !S_ISDIR(src.st_mode)) {
        err = copyFile(from, to, !replace);
        // The source goes only after the copy is complete. If it cannot be removed, both files
        // remain and the call reports the error.
        if (err == 0 && ::unlink(sys(from).c_str()) != 0)
            err = errno;
    }
    if (err == EEXIST)
        return fail(ERROR_ALREADY_EXISTS);
    // The source was found above, so ENOENT is put down to the target's folder and judged by that
    // path.
    if (err != 0)
        return fail(FileErrorFromErrno(err, err == ENOENT ? to : from));
    // sync flushes all file systems, not just the moved file.
    if (flags & MOVEFILE_WRITE_THROUGH)
        ::sync();
    return TRUE;
}

BOOL MoveFileA(LPCSTR existingName, LPCSTR newName) {
    // Allows the copy across file systems but no replacement of an existing target.
    return MoveFileExA(existingName, newName, MOVEFILE_COPY_ALLOWED);
}

BOOL CopyFileA(LPCSTR existingName, LPCSTR newName, BOOL failIfExists) {
    std::string from, to;
    if (!mapArgument(existingName, from) || !mapArgument(newName, to) || injected("CopyFileA", from) ||
        injected("CopyFileA", to))
        return FALSE;
    int err = copyFile(from, to, failIfExists != FALSE);
    if (err == EEXIST)
        return fail(ERROR_FILE_EXISTS);
    if (err == ENOENT) {
        // ENOENT may come from either side. If the source can be found, the target's folder is the
        // missing one.
        struct stat st {};
        return fail(FileErrorFromErrno(err, ::stat(sys(from).c_str(), &st) == 0 ? to : from));
    }
    if (err != 0)
        return fail(FileErrorFromErrno(err, from));
    return TRUE;
}

BOOL CreateDirectoryA(LPCSTR pathName, LPVOID) {
    std::string native;
    if (!mapArgument(pathName, native) || injected("CreateDirectoryA", native))
        return FALSE;
    // Only the last level is created, so ENOENT means a missing parent, whatever
    // FileErrorFromErrno would make of the path.
    if (::mkdir(sys(native).c_str(), 0777) != 0)
        return fail(errno == ENOENT ? ERROR_PATH_NOT_FOUND : FileErrorFromErrno(errno, native));
    return TRUE;
}

BOOL RemoveDirectoryA(LPCSTR pathName) {
    std::string native;
    if (!mapArgument(pathName, native) || injected("RemoveDirectoryA", native))
        return FALSE;
    if (::rmdir(sys(native).c_str()) != 0) {
        int err = errno;
        // POSIX allows either value for a folder with contents; they are made one so that both
        // report ERROR_DIR_NOT_EMPTY.
        if (err == EEXIST)
            err = ENOTEMPTY;
        return fail(err == ENOTDIR ? ERROR_DIRECTORY : FileErrorFromErrno(err, native));
    }
    return TRUE;
}

bool MatchesFilePattern(std::string_view name, std::string_view pattern) {
    // "*.*" also takes names without a dot, which the general matcher would refuse.
    if (pattern == "*.*" || pattern == "*")
        return true;
    if (!pattern.empty() && pattern.back() == '.' && pattern.find_first_not_of('.') != std::string_view::npos) {
        // "name." and "*." ask for names without an extension.
        if (name.find('.') != std::string_view::npos && name != "." && name != "..")
            return false;
        // Only the last dot is dropped, so "read*." goes on as "read*" and finds "readme".
        pattern.remove_suffix(1);
    }
    return matchFrom(name, 0, pattern, 0);
}

HANDLE FindFirstFileA(LPCSTR fileName, WIN32_FIND_DATAA* findData) {
    std::string native;
    if (findData == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (!mapArgument(fileName, native) || injected("FindFirstFileA", native))
        return INVALID_HANDLE_VALUE;
    // A trailing slash leaves no name to search for.
    if (!native.empty() && native.back() == '/') {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    size_t slash = native.rfind('/');
    // "/x" splits into "/" and "x", and a bare name is looked up in ".".
    std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : native.substr(0, slash));
    std::string pattern = slash == std::string::npos ? native : native.substr(slash + 1);
    auto state = std::make_unique<FindState>();
    // A plain name needs one look instead of a folder scan, and the result repeats the caller's
    // spelling.
    if (!hasWildcards(pattern)) {
        FindEntry e{pattern, {}};
        int err = 0;
        if (!statFile(native, e.info, err)) {
            SetLastError(FileErrorFromErrno(err, native));
            return INVALID_HANDLE_VALUE;
        }
        state->entries.push_back(std::move(e));
    } else {
        DIR* dir = ::opendir(sys(folder).c_str());
        if (dir == nullptr) {
            int err = errno;
            // A missing folder is a path error here. FileErrorFromErrno would call it a missing
            // file whenever its own parent exists.
            SetLastError(err == ENOENT || err == ENOTDIR ? ERROR_PATH_NOT_FOUND : FileErrorFromErrno(err, folder));
            return INVALID_HANDLE_VALUE;
        }
        // readdir also yields "." and "..", and "*" keeps them, as Windows callers expect.
        while (dirent* d = ::readdir(dir)) {
            std::string name = Utf8ToAnsi(d->d_name);
            if (!MatchesFilePattern(name, pattern))
                continue;
            FindEntry e{name, {}};
            int err = 0;
            std::string full = (folder == "/" ? "/" : folder + "/") + name;
            if (!statFile(full, e.info, err))
                e.info.attributes = FILE_ATTRIBUTE_NORMAL; // a dangling link still has a name
            state->entries.push_back(std::move(e));
        }
        ::closedir(dir);
        // readdir has no fixed order. Names are sorted with case ignored, and names that differ in
        // case alone fall back to their bytes, so the order is the same on every run.
        std::sort(state->entries.begin(), state->entries.end(), [](const FindEntry& a, const FindEntry& b) {
            std::string ua = a.name, ub = b.name;
            for (char& c : ua)
                c = char(up(c));
            for (char& c : ub)
                c = char(up(c));
            return ua != ub ? ua < ub : a.name < b.name;
        });
    }
    if (state->entries.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    fillFindData(state->entries[0], findData);
    state->next = 1;
    // Taken before the move, after which state is null. The object itself stays where it is, so
    // its address remains good as the handle.
    HANDLE handle = state.get();
    std::lock_guard lock(findMutex());
    findHandles().emplace(handle, std::move(state));
    return handle;
}

BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* findData) {
    // Held to the end, so that FindClose on another thread cannot free the state while it is read.
    std::lock_guard lock(findMutex());
    auto it = findHandles().find(find);
    if (it == findHandles().end())
        return fail(ERROR_INVALID_HANDLE);
    if (findData == nullptr)
        return fail(ERROR_INVALID_PARAMETER);
    FindState& state = *it->second;
    if (state.next >= state.entries.size())
        return fail(ERROR_NO_MORE_FILES);
    fillFindData(state.entries[state.next++], findData);
    return TRUE;
}

BOOL FindClose(HANDLE find) {
    std::lock_guard lock(findMutex());
    // Erasing the map entry also frees the list.
    if (findHandles().erase(find) == 0)
        return fail(ERROR_INVALID_HANDLE);
    return TRUE;
}

namespace {

// Creates a folder (and missing parents) for the user alone; an existing one must be a
// real folder of the user and is made private.
bool ensurePrivateFolder(const std::string& native) {
    std::string path = sys(native);
    struct stat st {};
    // lstat keeps a link from passing as a folder: it fails the type test below.
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT)
            return false;
        std::string parent = parentOf(native);
        // The comparison ends the climb at "/" or ".". Parents that already exist keep their mode
        // and owner; missing ones are made private as well.
        if (parent != native && !isFolder(parent) && !ensurePrivateFolder(parent))
            return false;
        // Another process may have created the folder in the meantime. EEXIST is therefore
        // accepted, and the second lstat lets the checks below judge what is there.
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (::lstat(path.c_str(), &st) != 0)
            return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0)
        return false;
    return true;
}

std::string environmentText(const char* name) {
    // A variable set to nothing counts as unset.
    const char* v = std::getenv(name);
    return v && *v ? Utf8ToAnsi(v) : std::string();
}

std::string tempFolder() {
    // An explicit folder wins, then the cache folder, then the cache below the home folder. The
    // last resort under /tmp carries the user id, so that two users get different folders.
    std::string folder = environmentText("KX_TEMP_DIR");
    if (folder.empty()) {
        std::string cache = environmentText("XDG_CACHE_HOME");
        if (cache.empty()) {
            std::string home = environmentText("HOME");
            if (!home.empty())
                cache = home + "/.cache";
        }
        folder = cache.empty() ? "/tmp/velanti-tmp-" + std::to_string(::geteuid()) : cache + "/velanti/tmp";
    }
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// Works on the text alone: links are not resolved and nothing needs to exist. "/a/../b/./c/"
// becomes "/b/c/", and ".." at the root is dropped.
std::string lexicallyNormal(const std::string& absolute) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < absolute.size()) {
        size_t j = absolute.find('/', i);
        if (j == std::string::npos)
            j = absolute.size();
        std::string part = absolute.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        i = j + 1;
    }
    std::string out;
    for (const auto& p : parts)
        out += "/" + p;
    if (out.empty())
        out = "/";
    if (absolute.size() > 1 && absolute.back() == '/' && out != "/")
        out += '/';
    return out;
}

std::string currentFolder() {
    std::vector<char> buffer(4096);
    // ERANGE means the buffer is too small, so it doubles until the path fits. Other errors give
    // an empty text, and GetCurrentDirectoryA then reads errno.
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE)
            return {};
        buffer.resize(buffer.size() * 2);
    }
    return Utf8ToAnsi(buffer.data());
}

} // namespace

std::string TempPath() {
    std::string folder = tempFolder();
    // The folder is created or checked on each call, so a caller gets a path that was usable a
    // moment ago, or an empty text.
    if (InjectedFault("GetTempPathA", folder) != 0 || !ensurePrivateFolder(folder))
        return {};
    return folder == "/" ? folder : folder + "/";
}

DWORD GetTempPathA(DWORD bufferLength, LPSTR buffer) {
    std::string path = TempPath();
    if (path.empty()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    return CopyToBuffer(path, buffer, bufferLength);
}

// A nonzero number just forms the name and creates nothing. With zero a free number is searched
// and its file is left behind, empty, to hold the name.
UINT GetTempFileNameA(LPCSTR pathName, LPCSTR prefixString, UINT unique, LPSTR tempFileName) {
    std::string folder;
    if (tempFileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!mapArgument(pathName, folder))
        return 0;
    if (folder.back() != '/')
        folder += '/';
    std::string prefix = prefixString ? std::string(prefixString).substr(0, 3) : std::string();
    auto nameOf = [&](UINT n) {
        char hex[8];
        // At most four hex digits and the terminator, so eight bytes are enough.
        std::snprintf(hex, sizeof(hex), "%X", n & 0xFFFFu);
        return folder + prefix + hex + ".TMP";
    };
    // The longest name must fit, so that no created file is left unnamed.
    if (nameOf(unique != 0 ? unique : 0xFFFF).size() >= MAX_PATH) {
        SetLastError(ERROR_BUFFER_OVERFLOW);
        return 0;
    }
    // Copies the terminator too. The length check above is what keeps this within the caller's
    // buffer of MAX_PATH bytes.
    auto deliver = [&](const std::string& name) { std::memcpy(tempFileName, name.c_str(), name.size() + 1); };
    if (unique != 0) {
        deliver(nameOf(unique));
        return unique & 0xFFFFu;
    }
    if (injected("GetTempFileNameA", folder))
        return 0;
    // A random start makes it unlikely that processes working in one folder try the same numbers.
    UINT start = UINT(std::strtoul(randomHex(4).c_str(), nullptr, 16));
    for (UINT i = 0; i < 0x10000; ++i) {
        // Wraps round at 16 bits: after 0xFFFF comes 0, which is skipped because a result of 0
        // means failure, and then 1.
        UINT n = (start + i) & 0xFFFFu;
        if (n == 0)
            continue;
        std::string name = nameOf(n);
        // O_EXCL tests and creates in one step, so two callers cannot get the same name.
        int fd = ::open(sys(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            deliver(name);
            return n;
        }
        // A name in use leads to the next number; any other error would meet the next name as
        // well.
        if (errno != EEXIST) {
            SetLastError(FileErrorFromErrno(errno, name));
            return 0;
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}

std::string FullPathName(std::string_view fileName) {
    std::string native;
    if (fileName.empty() || !MapPath(fileName, native))
        return {};
    // A relative path is placed below the current folder. Normalizing needs an absolute path.
    if (native.front() != '/') {
        std::string cwd = currentFolder();
        if (cwd.empty())
            return {};
        native = cwd + "/" + native;
    }
    return lexicallyNormal(native);
}

DWORD GetFullPathNameA(LPCSTR fileName, DWORD bufferLength, LPSTR buffer, LPSTR* filePart) {
    if (fileName == nullptr || *fileName == '\0') {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    std::string full = FullPathName(fileName);
    if (full.empty())
        return 0;
    DWORD n = CopyToBuffer(full, buffer, bufferLength);
    // Equality means the text fitted; a larger n is the needed size, and then the buffer holds no
    // path to point into.
    if (filePart && n == full.size()) {
        size_t slash = full.rfind('/');
        *filePart = full.back() == '/' ? nullptr : buffer + slash + 1;
    }
    return n;
}

DWORD GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer) {
    std::string cwd = currentFolder();
    if (cwd.empty()) {
        SetLastError(ErrorFromErrno(errno));
        return 0;
    }
    return CopyToBuffer(cwd, buffer, bufferLength);
}

DWORD GetShortPathNameA(LPCSTR longPath, LPSTR shortPath, DWORD bufferLength) {
    std::string native;
    if (!mapArgument(longPath, native))
        return 0;
    // Gives the absolute path with links resolved, so the file must exist. No 8.3 short names are
    // made. realpath allocates the result, hence the free below.
    char* real = ::realpath(sys(native).c_str(), nullptr);
    if (real == nullptr) {
        SetLastError(FileErrorFromErrno(errno, native));
        return 0;
    }
    std::string canonical = Utf8ToAnsi(real);
    std::free(real);
    return CopyToBuffer(canonical, shortPath, bufferLength);
}

UINT DriveTypeOfFileSystem(int64_t fileSystemType, std::string_view nativePath) {
    // The type field may be signed, and a number such as 0xFF534D42 could arrive sign-extended.
    // Cutting it to 32 bits lets it match its label.
    switch (uint32_t(fileSystemType)) {
    case 0x6969:     // NFS
    case 0x517B:     // SMB
    case 0xFF534D42: // CIFS
    case 0xFE534D42: // SMB2
    case 0x564C:     // NCP
    case 0x5346414F: // AFS
    case 0x73757245: // Coda
    case 0x01021997: // 9P
    case 0x00C36400: // Ceph
        return DRIVE_REMOTE;
    case 0x9660:     // ISO 9660
    case 0x15013346: // UDF
        return DRIVE_CDROM;
    case 0x01021994: // tmpfs
    case 0x858458F6: // ramfs
        return DRIVE_RAMDISK;
    default:
        break;
    }
    // The file system type does not show that a disk can be unplugged, so the usual mount folders
    // decide.
    if (nativePath.starts_with("/media/") || nativePath.starts_with("/run/media/"))
        return DRIVE_REMOVABLE;
    return DRIVE_FIXED;
}

namespace {

// The drive part of a path from outside ("C:" or "\\server\share"), empty for a native path.
std::string drivePart(std::string_view path) {
    if (path.size() >= 2 && isLetter(path[0]) && path[1] == ':')
        return std::string(path.substr(0, 2));
    bool unc = path.size() > 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/');
    if (!unc)
        return {};
    size_t server = path.find_first_of("\\/", 2);
    // A server alone names no drive; "\\srv\pub\x" gives "\\srv\pub".
    if (server == std::string_view::npos)
        return {};
    size_t share = path.find_first_of("\\/", server + 1);
    return std::string(path.substr(0, share));
}

} // namespace

UINT GetDriveTypeA(LPCSTR rootPathName) {
    std::string native;
    std::string drive = rootPathName ? drivePart(rootPathName) : std::string();
    // Null or empty asks about the current folder.
    if (rootPathName == nullptr || *rootPathName == '\0')
        native = currentFolder();
    else if (!MapPath(rootPathName, native))
        return DRIVE_NO_ROOT_DIR;
    if (native.empty())
        return DRIVE_NO_ROOT_DIR;
    if (native.front() != '/')
        native = FullPathName(native);
    // The nearest existing folder decides, but not above the mapped root of a drive.
    std::string root = drive.empty() ? "/" : FullPathName(NativePath(drive));
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    std::string probe = native;
    struct statfs fs {};
    // statfs needs an existing path. With the root at "/data", "C:\x\y" tries "/data/x/y",
    // "/data/x" and "/data", then gives up, so a drive whose root is missing is not mistaken for
    // the disk above it.
    while (::statfs(sys(probe).c_str(), &fs) != 0) {
        if (probe.size() <= root.size() || probe == "/")
            return DRIVE_NO_ROOT_DIR;
        probe = parentOf(probe);
    }
    // A drive letter with its colon has two characters, so anything longer is a share.
    if (drive.size() > 2)
        return DRIVE_REMOTE; // a share, wherever it is mapped to
    return DriveTypeOfFileSystem(int64_t(fs.f_type), native);
}

std::string RandomHex(size_t digits) {
    return randomHex(digits);
}

int OpenRegularFile(const std::string& systemPath, int flags, mode_t mode) {
    // O_NONBLOCK keeps the open of a pipe from waiting for its other end. The path is already in
    // the system's encoding.
    int fd = ::open(systemPath.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0)
        return -1; // a FIFO without a reader refuses a writer with ENXIO already
    struct stat st {};
    int err = ::fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
    // The flag is taken off again unless the caller asked for it, so later reads and writes behave
    // as usual.
    if (err == 0 && !(flags & O_NONBLOCK) && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        err = errno;
    if (err != 0) {
        ::close(fd);
        // Set after close, which may have changed it.
        errno = err;
        return -1;
    }
    return fd;
}

// Reads from the current position to the end and leaves the descriptor open. On failure errno
// tells why.
std::optional<std::string> ReadOpenFile(int fd, size_t limit) {
    std::string data;
    char chunk[65536];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return data;
        // data never grows past limit, so the subtraction cannot wrap, whereas a sum could. With a
        // limit of 10, ten bytes pass and the eleventh gives EFBIG.
        if (size_t(n) > limit - data.size()) {
            errno = EFBIG;
            return std::nullopt;
        }
        data.append(chunk, size_t(n));
    }
}

namespace {

std::mutex& cutMutex() {
    static std::mutex m;
    return m;
}

std::map<std::string, size_t, std::less<>>& writeCuts() {
    // Not destroyed at exit, so writes made by late destructors still find the map. std::less<>
    // allows a search by string_view without building a string.
    static auto* cuts = new std::map<std::string, size_t, std::less<>>;
    return *cuts;
}

std::optional<size_t> writeCutOf(std::string_view call) {
    std::lock_guard lock(cutMutex());
    auto it = writeCuts().find(call);
    return it == writeCuts().end() ? std::nullopt : std::optional<size_t>(it->second);
}

} // namespace

// No value removes the cut for that call. A cut of 0 is a real one and lets no byte through.
void SetWriteCut(std::string_view call, std::optional<size_t> bytes) {
    std::lock_guard lock(cutMutex());
    if (bytes)
        writeCuts()[std::string(call)] = *bytes;
    else if (auto it = writeCuts().find(call); it != writeCuts().end())
        writeCuts().erase(it);
}

// Writes all of data or returns false with errno set. A cut of 10 on 25 bytes writes the first 10
// and then fails, which imitates a disk that fills up midway.
bool WriteOpenFile(int fd, std::string_view data, std::string_view call, const std::string& nativePath) {
    std::optional<size_t> cut = writeCutOf(call);
    std::string_view part = cut ? data.substr(0, std::min(*cut, data.size())) : data;
    while (!part.empty()) {
        ssize_t n = ::write(fd, part.data(), part.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A result of 0 sets no errno and retrying could go on for ever, so it is treated as a
            // full disk.
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        part.remove_prefix(size_t(n));
    }
    // A cut at or beyond the end of the data changes nothing.
    if (cut && *cut < data.size()) {
        // The hook is asked under the call's name with ":cut" added and may choose the error;
        // otherwise it is ENOSPC. errno is set after the hook has run, since the hook may change
        // it.
        int err = InjectedFault(std::string(call) + ":cut", nativePath);
        errno = err ? err : ENOSPC;
        return false;
    }
    return true;
}

// Compares the last part of the path alone; the folder must be spelled right. Unless exactly one
// name fits, the path comes back as given.
std::string FindFileIgnoringCase(std::string_view path) {
    std::string native;
    if (!MapPath(path, native) || native.empty() || native.back() == '/')
        return std::string(path);
    struct stat st {};
    // An exact match wins, even if other spellings stand beside it.
    if (::lstat(sys(native).c_str(), &st) == 0)
        return std::string(path);
    const size_t cut = native.rfind('/');
    const std::string folder = cut == std::string::npos ? std::string() : native.substr(0, cut + 1);
    const std::string wanted = UpperCase1252(native.substr(cut == std::string::npos ? 0 : cut + 1));
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(sys(folder.empty() ? "." : folder).c_str()), ::closedir);
    if (!dir)
        return std::string(path);
    std::string found;
    int matches = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = Utf8ToAnsi(entry->d_name);
        // The first match is kept and the rest are only counted, since two candidates such as
        // "A.txt" and "a.TXT" leave no clear answer.
        if (UpperCase1252(name) == wanted && ++matches == 1)
            found = name;
    }
    // A hit is returned as a native path: with C: at "/data", "C:\readme.TXT" can become
    // "/data/ReadMe.txt".
    return matches == 1 ? folder + found : std::string(path);
}

} // namespace win
