#include "platform/win/Profile.h"

#include "platform/win/CodePage.h"
#include "platform/win/File.h"
#include "platform/win/Kernel.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace win {

namespace {

// ---- Text ---------------------------------------------------------------------------

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// One pair of matching quotes around a value goes, as the Windows reader does it.
std::string unquoted(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

// ---- The parsed file ----------------------------------------------------------------

enum class Encoding { Ansi, Utf8, Utf16LE, Utf16BE };

struct Entry {
    std::string key; // as written, without blanks
    std::string value;
    size_t line;
};

struct Section {
    std::string name;
    size_t header; // line of "[name]"
    size_t end;    // first line after the section
    std::vector<Entry> entries;
};

enum class LineKind { Blank, Comment, Header, Key, Other };

struct LineInfo {
    LineKind kind = LineKind::Other;
    std::string_view name;  // section or key
    std::string_view value; // key lines only
};

// The parts of a line; they point into the line.
LineInfo classify(std::string_view line) {
    LineInfo info;
    std::string_view t = trim(line);
    if (t.empty()) {
        info.kind = LineKind::Blank;
    } else if (t[0] == ';') {
        info.kind = LineKind::Comment;
    } else if (t[0] == '[') {
        size_t close = t.find(']');
        info.kind = LineKind::Header;
        info.name = trim(t.substr(1, close == t.npos ? t.npos : close - 1));
    } else {
        size_t eq = t.find('=');
        info.name = trim(t.substr(0, eq));
        if (eq != t.npos)
            info.value = trim(t.substr(eq + 1));
        info.kind = info.name.empty() ? LineKind::Other : LineKind::Key;
    }
    return info;
}

// How a line ends.
enum class LineEnd : uint8_t { None, Lf, CrLf };

std::string_view endBytes(LineEnd end) {
    return end == LineEnd::CrLf ? "\r\n" : end == LineEnd::Lf ? "\n" : "";
}

// A profile file as lines in its own 8-bit form (Windows-1252, or UTF-8 for files with a
// Unicode byte-order mark), with each line's end kept so that untouched lines are written
// back as they were. Names and values are handed out in Windows-1252.
class IniText {
public:
    static IniText parse(std::string bytes) {
        IniText t;
        std::string text;
        if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            t.FEncoding = Encoding::Utf8;
            text = bytes.substr(3);
        } else if (bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0) {
            t.FEncoding = bytes[0] == '\xFF' ? Encoding::Utf16LE : Encoding::Utf16BE;
            std::u16string wide;
            for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
                auto lo = static_cast<unsigned char>(bytes[i]), hi = static_cast<unsigned char>(bytes[i + 1]);
                wide += t.FEncoding == Encoding::Utf16LE ? char16_t(lo | hi << 8) : char16_t(hi | lo << 8);
            }
            text = WideToUtf8(wide);
        } else {
            text = std::move(bytes);
        }
        t.FText = std::make_shared<const std::string>(std::move(text));
        const std::string_view all = *t.FText;
        const size_t count = size_t(std::count(all.begin(), all.end(), '\n')) + 1;
        t.FLines.reserve(count);
        t.FEnds.reserve(count);
        bool newlineSeen = false;
        size_t start = 0;
        while (start < all.size()) {
            size_t nl = all.find('\n', start);
            if (nl == std::string_view::npos) {
                t.FLines.push_back(all.substr(start));
                t.FEnds.push_back(LineEnd::None);
                break;
            }
            bool cr = nl > start && all[nl - 1] == '\r';
            t.FLines.push_back(all.substr(start, nl - start - (cr ? 1 : 0)));
            t.FEnds.push_back(cr ? LineEnd::CrLf : LineEnd::Lf);
            if (!newlineSeen)
                t.FNewline = t.FEnds.back();
            newlineSeen = true;
            start = nl + 1;
        }
        t.index();
        return t;
    }

    std::string serialize() const {
        std::string text;
        for (size_t i = 0; i < FLines.size(); ++i)
            text.append(FLines[i]).append(endBytes(FEnds[i]));
        switch (FEncoding) {
        case Encoding::Ansi:
            return text;
        case Encoding::Utf8:
            return "\xEF\xBB\xBF" + text;
        case Encoding::Utf16LE:
        case Encoding::Utf16BE: {
            std::string out = FEncoding == Encoding::Utf16LE ? "\xFF\xFE" : "\xFE\xFF";
            for (char16_t c : Utf8ToWide(text)) {
                char lo = char(c & 0xFF), hi = char(c >> 8);
                out += FEncoding == Encoding::Utf16LE ? std::string{lo, hi} : std::string{hi, lo};
            }
            return out;
        }
        }
        return text;
    }

    // ---- Reads

    std::vector<std::string> sectionNames() const {
        std::vector<std::string> names;
        for (size_t i = 0; i < FSections.size(); ++i)
            if (firstSection(UpperCase1252(FSections[i].name)) == &FSections[i])
                names.push_back(FSections[i].name);
        return names;
    }
    const Section* section(std::string_view name) const { return firstSection(UpperCase1252(trim(name))); }
    // Sections are short: a scan costs less than building an index at every parse.
    const Entry* entry(const Section& s, std::string_view key) const {
        key = trim(key);
        for (const auto& e : s.entries)
            if (SameText1252(e.key, key))
                return &e;
        return nullptr;
    }
    std::vector<std::string> keyNames(const Section& s) const {
        std::vector<std::string> names;
        std::unordered_set<std::string> seen;
        for (const auto& e : s.entries)
            if (seen.insert(UpperCase1252(e.key)).second)
                names.push_back(e.key);
        return names;
    }
    std::vector<std::string> sectionLines(const Section& s) const {
        std::vector<std::string> result;
        for (const auto& e : s.entries) {
            bool hasEq = FLines[e.line].find('=') != std::string_view::npos;
            result.push_back(hasEq ? e.key + "=" + e.value : e.key);
        }
        return result;
    }

    // ---- Changes; each answers whether the text changed.

    bool setValue(std::string_view sectionName, std::string_view key, std::string_view value) {
        const std::string line = std::string(trim(key)) + "=" + std::string(value);
        const Section* s = section(sectionName);
        if (!s) {
            append({"[" + std::string(trim(sectionName)) + "]", line});
            return true;
        }
        if (const Entry* e = entry(*s, key)) {
            FLines[e->line] = own(fromAnsi(e->key + "=" + std::string(value)));
        } else {
            insert(afterLastLine(*s), {line});
        }
        index();
        return true;
    }

    bool deleteKey(std::string_view sectionName, std::string_view key) {
        const Section* s = section(sectionName);
        if (!s)
            return false;
        const std::string up = UpperCase1252(trim(key));
        std::vector<size_t> doomed;
        for (const auto& e : s->entries)
            if (UpperCase1252(e.key) == up)
                doomed.push_back(e.line);
        for (auto it = doomed.rbegin(); it != doomed.rend(); ++it)
            erase(*it, *it + 1);
        index();
        return !doomed.empty();
    }

    bool deleteSection(std::string_view sectionName) {
        const std::string up = UpperCase1252(trim(sectionName));
        bool changed = false;
        for (size_t i = FSections.size(); i-- > 0;) {
            if (UpperCase1252(FSections[i].name) != up)
                continue;
            erase(FSections[i].header, FSections[i].end);
            changed = true;
        }
        index();
        return changed;
    }

    bool replaceSection(std::string_view sectionName, const std::vector<std::string>& lines) {
        const Section* s = section(sectionName);
        if (!s) {
            std::vector<std::string> all{"[" + std::string(trim(sectionName)) + "]"};
            all.insert(all.end(), lines.begin(), lines.end());
            append(all);
            return true;
        }
        // Blank lines before the next section stay as they were.
        size_t last = afterLastLine(*s);
        size_t header = s->header;
        erase(header + 1, last);
        insert(header + 1, lines);
        index();
        return true;
    }

private:
    // A line in Windows-1252: itself, or converted into scratch.
    std::string_view ansiLine(size_t i, std::string& scratch) const {
        if (FEncoding == Encoding::Ansi)
            return FLines[i];
        scratch = Utf8ToAnsi(FLines[i]);
        return scratch;
    }
    std::string fromAnsi(const std::string& text) const {
        return FEncoding == Encoding::Ansi ? text : AnsiToUtf8(text);
    }

    const Section* firstSection(const std::string& up) const {
        auto it = FByName.find(up);
        return it == FByName.end() ? nullptr : &FSections[it->second];
    }

    size_t afterLastLine(const Section& s) const {
        size_t pos = s.header + 1;
        for (size_t i = s.header + 1; i < s.end; ++i)
            if (!trim(FLines[i]).empty())
                pos = i + 1;
        return pos;
    }

    void insert(size_t at, const std::vector<std::string>& lines) {
        if (at > 0 && FEnds[at - 1] == LineEnd::None)
            FEnds[at - 1] = FNewline;
        for (size_t i = 0; i < lines.size(); ++i) {
            FLines.insert(FLines.begin() + long(at + i), own(fromAnsi(lines[i])));
            FEnds.insert(FEnds.begin() + long(at + i), FNewline);
        }
    }
    void append(const std::vector<std::string>& lines) {
        insert(FLines.size(), lines);
        index();
    }
    void erase(size_t from, size_t to) {
        FLines.erase(FLines.begin() + long(from), FLines.begin() + long(to));
        FEnds.erase(FEnds.begin() + long(from), FEnds.begin() + long(to));
    }

    void index() {
        FSections.clear();
        FByName.clear();
        std::string scratch;
        for (size_t i = 0; i < FLines.size(); ++i) {
            LineInfo info = classify(ansiLine(i, scratch));
            if (info.kind == LineKind::Header) {
                if (!FSections.empty())
                    FSections.back().end = i;
                FSections.push_back({std::string(info.name), i, FLines.size(), {}});
                FByName.try_emplace(UpperCase1252(info.name), FSections.size() - 1);
            } else if (info.kind == LineKind::Key && !FSections.empty()) {
                FSections.back().entries.push_back({std::string(info.name), std::string(info.value), i});
            }
        }
    }

    Encoding FEncoding = Encoding::Ansi;
    // The lines point into the file's text, or into the texts of lines written since.
    std::string_view own(std::string line) {
        FOwned.push_back(std::make_unique<std::string>(std::move(line)));
        return *FOwned.back();
    }

    std::shared_ptr<const std::string> FText;
    std::vector<std::unique_ptr<std::string>> FOwned;
    std::vector<std::string_view> FLines;
    std::vector<LineEnd> FEnds;
    LineEnd FNewline = LineEnd::CrLf;
    std::vector<Section> FSections;
    std::unordered_map<std::string, size_t> FByName;
};

// ---- Files --------------------------------------------------------------------------

struct Stamp {
    dev_t dev;
    ino_t ino;
    off_t size;
    timespec mtime, ctime;
    bool operator==(const Stamp& o) const {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

Stamp stampOf(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

std::optional<std::string> readAll(int fd) {
    std::string data;
    char chunk[65536];
    while (true) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return data;
        data.append(chunk, size_t(n));
    }
}

bool writeAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

DWORD writeError(int err) {
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    default:
        return ErrorFromErrno(err);
    }
}

// Parsed files, kept while the file's stamp is unchanged.
class ParseCache {
public:
    std::shared_ptr<const IniText> get(const std::string& path) {
        struct stat st;
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return nullptr;
        const Stamp stamp = stampOf(st);
        {
            std::lock_guard<std::mutex> lock(FMutex);
            auto it = FFiles.find(path);
            if (it != FFiles.end() && it->second.stamp == stamp)
                return it->second.text;
        }
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return nullptr;
        struct stat opened;
        auto bytes = ::fstat(fd, &opened) == 0 ? readAll(fd) : std::nullopt;
        ::close(fd);
        if (!bytes)
            return nullptr;
        auto text = std::make_shared<const IniText>(IniText::parse(std::move(*bytes)));
        std::lock_guard<std::mutex> lock(FMutex);
        if (FFiles.size() >= 64)
            FFiles.clear();
        FFiles[path] = {stampOf(opened), text};
        return text;
    }

    void forget(const std::string& path) {
        std::lock_guard<std::mutex> lock(FMutex);
        FFiles.erase(path);
    }

private:
    struct Cached {
        Stamp stamp;
        std::shared_ptr<const IniText> text;
    };
    std::mutex FMutex;
    std::unordered_map<std::string, Cached> FFiles;
};

ParseCache& cache() {
    static ParseCache* c = new ParseCache; // lives to the end of the process
    return *c;
}

// The file that a write replaces: a symbolic link's target, so that the link stays.
std::string writeTarget(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            std::string target = real;
            std::free(real);
            return target;
        }
    }
    return path;
}

// An exclusive flock on the file that the name names when the lock is granted.
class FileLock {
public:
    FileLock() = default;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock() {
        if (FFd >= 0)
            ::close(FFd);
    }

    // 0 on success, else the errno; ENOENT without create when the file is missing.
    int acquire(const std::string& path, bool create) {
        while (true) {
            FFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            FCreated = false;
            if (FFd < 0 && errno == ENOENT && create) {
                FFd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
                FCreated = FFd >= 0;
                if (FFd < 0 && errno == EEXIST)
                    continue; // made by another writer meanwhile
            }
            if (FFd < 0)
                return errno;
            while (::flock(FFd, LOCK_EX) != 0)
                if (errno != EINTR)
                    return errno;
            struct stat byName;
            if (::fstat(FFd, &FStat) != 0)
                return errno;
            if (::stat(path.c_str(), &byName) == 0 && byName.st_dev == FStat.st_dev && byName.st_ino == FStat.st_ino)
                return S_ISREG(FStat.st_mode) ? 0 : EISDIR;
            ::close(FFd); // replaced meanwhile: lock the new file
            FFd = -1;
        }
    }

    int fd() const { return FFd; }
    const struct stat& status() const { return FStat; }
    // The lock made the file (empty); a failed write takes it away again.
    bool created() const { return FCreated; }

private:
    int FFd = -1;
    bool FCreated = false;
    struct stat FStat {};
};

std::string randomSuffix() {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(rng()));
    return buf;
}

// Rewrites the locked file in place: for folders that the process may not write.
DWORD rewriteInPlace(const std::string& path, const std::string& data) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return writeError(errno);
    bool ok = ::ftruncate(fd, 0) == 0 && writeAll(fd, data) && ::fsync(fd) == 0;
    int err = errno;
    ok = ::close(fd) == 0 && ok;
    return ok ? ERROR_SUCCESS : writeError(err);
}

// Replaces the locked file atomically: a temporary file beside it, then a rename.
DWORD replaceFile(const std::string& path, const FileLock& lock, const std::string& data) {
    size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string temp = dir + "/." + base + "." + randomSuffix() + ".tmp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return (errno == EACCES || errno == EPERM) ? rewriteInPlace(path, data) : writeError(errno);
    const struct stat& st = lock.status();
    bool ok = writeAll(fd, data) && ::fchmod(fd, st.st_mode & 07777) == 0;
    if (ok && (st.st_uid != ::geteuid() || st.st_gid != ::getegid()))
        (void)!::fchown(fd, st.st_uid, st.st_gid); // only root can give a file back; others keep theirs
    ok = ok && ::fsync(fd) == 0;
    int err = errno;
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temp.c_str(), path.c_str()) == 0)
        return ERROR_SUCCESS;
    err = errno ? errno : err;
    ::unlink(temp.c_str());
    return writeError(err);
}

// The file's name for the system calls, through the file layer's path mapping.
std::optional<std::string> systemName(std::string_view fileName) {
    std::string native;
    if (!MapPath(fileName, native))
        return std::nullopt;
    return AnsiToUtf8(native);
}

// Reads, changes and writes back one file under its lock. A change that finds nothing to
// do on a missing file leaves the file missing.
BOOL modifyFile(const char* call, LPCSTR fileName, bool create, const std::function<bool(IniText&)>& change) {
    std::string native;
    if (!MapPath(fileName, native)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    if (int err = InjectedFault(call, native)) {
        SetLastError(writeError(err));
        return FALSE;
    }
    const std::string given = AnsiToUtf8(native);
    const std::string path = writeTarget(given);
    FileLock lock;
    if (int err = lock.acquire(path, create)) {
        if (err == ENOENT && !create) {
            SetLastError(ERROR_SUCCESS);
            return TRUE;
        }
        SetLastError(writeError(err));
        return FALSE;
    }
    if (::access(path.c_str(), W_OK) != 0) {
        SetLastError(writeError(errno));
        return FALSE;
    }
    auto bytes = readAll(lock.fd());
    if (!bytes) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    IniText text = IniText::parse(std::move(*bytes));
    if (!change(text)) {
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    DWORD result = replaceFile(path, lock, text.serialize());
    if (result != ERROR_SUCCESS && lock.created())
        ::unlink(path.c_str());
    cache().forget(given);
    SetLastError(result);
    return result == ERROR_SUCCESS ? TRUE : FALSE;
}

constexpr const char* kWriteString = "WritePrivateProfileStringA";
constexpr const char* kWriteSection = "WritePrivateProfileSectionA";

bool hasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

bool validSection(std::string_view s) {
    return !hasLineBreak(s) && s.find(']') == std::string_view::npos;
}

bool validKey(std::string_view k) {
    std::string_view t = trim(k);
    return !t.empty() && !hasLineBreak(k) && k.find('=') == std::string_view::npos && t[0] != '[' && t[0] != ';';
}

// ---- Buffers ------------------------------------------------------------------------

DWORD copyValue(const std::string& value, LPSTR buffer, DWORD size) {
    if (size == 0)
        return 0;
    size_t n = std::min<size_t>(value.size(), size - 1);
    std::memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
    SetLastError(n < value.size() ? ERROR_MORE_DATA : ERROR_SUCCESS);
    return DWORD(n);
}

DWORD copyList(const std::vector<std::string>& items, LPSTR buffer, DWORD size) {
    if (size == 0)
        return 0;
    if (size == 1) {
        buffer[0] = '\0';
        SetLastError(items.empty() ? ERROR_SUCCESS : ERROR_MORE_DATA);
        return 0;
    }
    size_t pos = 0;
    for (const auto& item : items) {
        if (pos + item.size() + 2 > size) {
            size_t room = pos + 2 <= size ? size - 2 - pos : 0;
            std::memcpy(buffer + pos, item.data(), std::min(room, item.size()));
            buffer[size - 2] = '\0';
            buffer[size - 1] = '\0';
            SetLastError(ERROR_MORE_DATA);
            return size - 2;
        }
        std::memcpy(buffer + pos, item.data(), item.size());
        pos += item.size();
        buffer[pos++] = '\0';
    }
    buffer[pos] = '\0';
    if (pos == 0)
        buffer[1] = '\0';
    SetLastError(ERROR_SUCCESS);
    return DWORD(pos);
}

std::shared_ptr<const IniText> load(std::string_view fileName) {
    auto name = systemName(fileName);
    auto text = name ? cache().get(*name) : nullptr;
    SetLastError(text ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
    return text;
}

std::optional<std::string> lookup(std::string_view section, std::string_view key, std::string_view fileName) {
    auto text = load(fileName);
    if (!text)
        return std::nullopt;
    const Section* s = text->section(section);
    const Entry* e = s ? text->entry(*s, key) : nullptr;
    if (!e)
        return std::nullopt;
    return unquoted(e->value);
}

std::string defaultOf(LPCSTR value) {
    std::string_view d = value ? value : "";
    while (!d.empty() && d.back() == ' ')
        d.remove_suffix(1);
    return std::string(d);
}

} // namespace

std::string ProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                          std::string_view fileName) {
    auto value = lookup(section, key, fileName);
    return value ? *value : std::string(defaultValue);
}

std::vector<std::string> ProfileSectionNames(std::string_view fileName) {
    auto text = load(fileName);
    return text ? text->sectionNames() : std::vector<std::string>{};
}

std::vector<std::string> ProfileKeyNames(std::string_view section, std::string_view fileName) {
    auto text = load(fileName);
    const Section* s = text ? text->section(section) : nullptr;
    return s ? text->keyNames(*s) : std::vector<std::string>{};
}

std::vector<std::string> ProfileSection(std::string_view section, std::string_view fileName) {
    auto text = load(fileName);
    const Section* s = text ? text->section(section) : nullptr;
    return s ? text->sectionLines(*s) : std::vector<std::string>{};
}

DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                               DWORD nSize, LPCSTR lpFileName) {
    if (!lpReturnedString || !lpFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!lpAppName)
        return copyList(ProfileSectionNames(lpFileName), lpReturnedString, nSize);
    if (!lpKeyName)
        return copyList(ProfileKeyNames(lpAppName, lpFileName), lpReturnedString, nSize);
    auto value = lookup(lpAppName, lpKeyName, lpFileName);
    DWORD error = GetLastError();
    DWORD n = copyValue(value ? *value : defaultOf(lpDefault), lpReturnedString, nSize);
    if (GetLastError() == ERROR_SUCCESS)
        SetLastError(error);
    return n;
}

UINT GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, int nDefault, LPCSTR lpFileName) {
    if (!lpAppName || !lpKeyName || !lpFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return UINT(nDefault);
    }
    auto value = lookup(lpAppName, lpKeyName, lpFileName);
    if (!value || value->empty())
        return UINT(nDefault);
    std::string_view v = trim(*value);
    bool negative = !v.empty() && v[0] == '-';
    if (!v.empty() && (v[0] == '-' || v[0] == '+'))
        v.remove_prefix(1);
    uint64_t n = 0;
    for (char c : v) {
        if (c < '0' || c > '9')
            break;
        n = std::min<uint64_t>(n * 10 + uint64_t(c - '0'), uint64_t(UINT_MAX) + 1);
    }
    return negative ? UINT(0u - uint32_t(n)) : UINT(uint32_t(n));
}

DWORD GetPrivateProfileSectionA(LPCSTR lpAppName, LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName) {
    if (!lpAppName || !lpReturnedString || !lpFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return copyList(ProfileSection(lpAppName, lpFileName), lpReturnedString, nSize);
}

DWORD GetPrivateProfileSectionNamesA(LPSTR lpszReturnBuffer, DWORD nSize, LPCSTR lpFileName) {
    if (!lpszReturnBuffer || !lpFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return copyList(ProfileSectionNames(lpFileName), lpszReturnBuffer, nSize);
}

BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName) {
    if (!lpAppName && !lpKeyName && !lpString) {
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    if (!lpAppName || !lpFileName || !validSection(lpAppName) || (lpKeyName && !validKey(lpKeyName)) ||
        (lpString && hasLineBreak(lpString))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string section = lpAppName;
    if (!lpKeyName)
        return modifyFile(kWriteString, lpFileName, false, [&](IniText& t) { return t.deleteSection(section); });
    const std::string key = lpKeyName;
    if (!lpString)
        return modifyFile(kWriteString, lpFileName, false, [&](IniText& t) { return t.deleteKey(section, key); });
    const std::string value = lpString;
    return modifyFile(kWriteString, lpFileName, true, [&](IniText& t) { return t.setValue(section, key, value); });
}

BOOL WritePrivateProfileSectionA(LPCSTR lpAppName, LPCSTR lpString, LPCSTR lpFileName) {
    if (!lpAppName || !lpFileName || !validSection(lpAppName)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string section = lpAppName;
    if (!lpString)
        return modifyFile(kWriteSection, lpFileName, false, [&](IniText& t) { return t.deleteSection(section); });
    std::vector<std::string> lines;
    for (const char* item = lpString; *item; item += std::strlen(item) + 1) {
        std::string_view rest = item;
        while (!rest.empty()) {
            size_t br = rest.find_first_of("\r\n");
            std::string_view line = rest.substr(0, br);
            if (!trim(line).empty()) {
                if (trim(line)[0] == '[') {
                    SetLastError(ERROR_INVALID_PARAMETER);
                    return FALSE;
                }
                lines.emplace_back(line);
            }
            if (br == std::string_view::npos)
                break;
            rest.remove_prefix(br + 1);
        }
    }
    return modifyFile(kWriteSection, lpFileName, true, [&](IniText& t) { return t.replaceSection(section, lines); });
}

} // namespace win
