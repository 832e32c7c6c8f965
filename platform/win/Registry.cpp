/*
 * Answers the Windows registry calls from two SQLite files, one for the user and one for the
 * machine, merged with read-only keys computed from Linux's own settings. Apart from a few refused
 * calls, a call runs inside guarded, which holds one process-wide lock and turns a thrown
 * RegFailure into the result and the last error. A handle leads to a View of one or two Sides,
 * each naming a key in a Hive. Reads put computed entries before stored ones; writes pick one side
 * and run in inTransaction. Hives open at first use, and SetRegistryLocation drops them with all
 * handles.
 */
#include "platform/win/Registry.h"

#include "platform/win/CodePage.h"
#include "platform/win/File.h"
#include "platform/win/Kernel.h"
#include "platform/win/Shell.h"
#include "platform/win/SysInfo.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <type_traits>
#include <unistd.h>
#include <unordered_map>

namespace win {

namespace {

// ---- Failures -----------------------------------------------------------------------

// Thrown inside, turned into the call's result at the boundary.
struct RegFailure {
    LONG code;
};

// Throws, so the code after a call is not reached, which lets functions like Statement::step and
// primary end without a return. It may be used only where guarded, or a narrower catch as in
// Hive::open, stands further up the stack.
[[noreturn]] void fail(DWORD code) {
    throw RegFailure{LONG(code)};
}

// Sets the last error on success too, so GetLastError after a registry call gives the same number
// as its result, and 0 after a good one.
LONG finish(LONG code) {
    SetLastError(DWORD(code));
    return code;
}

// ---- Names and paths ----------------------------------------------------------------

using Path = std::vector<std::string>;

// Splits a sub-key into its names; a leading backslash or an empty name inside is refused,
// one trailing backslash is tolerated.
Path splitSubKey(std::string_view subKey) {
    // An empty sub-key gives an empty path, which callers take as the key itself. "A\B\" gives A
    // and B; "A\B\\" is refused, because after one backslash is cut the last name is still empty.
    Path names;
    if (subKey.empty())
        return names;
    // Tested before the trailing backslash is cut: a lone "\" would otherwise shrink to the empty
    // path and name the key itself instead of being refused.
    if (subKey.front() == '\\')
        fail(ERROR_BAD_PATHNAME);
    if (subKey.back() == '\\')
        subKey.remove_suffix(1);
    size_t start = 0;
    while (true) {
        size_t end = subKey.find('\\', start);
        std::string_view name = subKey.substr(start, end == std::string_view::npos ? subKey.npos : end - start);
        if (name.empty())
            fail(ERROR_BAD_PATHNAME);
        names.emplace_back(name);
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return names;
}

// Builds the form under which ComputedTree files its keys: upper-cased names joined by
// backslashes, and the empty string for a hive's root. It must give the same text as childUpper
// applied name by name, or computed keys are not found.
std::string joinUpper(const Path& path) {
    std::string result;
    for (const auto& name : path) {
        if (!result.empty())
            result += '\\';
        result += UpperCase1252(name);
    }
    return result;
}

// The root is the empty string, so its children get no leading backslash: the child "Classes" of
// "" is "CLASSES", and of "SOFTWARE" it is "SOFTWARE\CLASSES".
std::string childUpper(const std::string& parentUpper, std::string_view name) {
    return parentUpper.empty() ? UpperCase1252(name) : parentUpper + '\\' + UpperCase1252(name);
}

// ---- Time ---------------------------------------------------------------------------

// 100-nanosecond ticks since 1601-01-01, the FILETIME scale.
int64_t fileTimeNow() {
    // The ticks between 1601-01-01 and 1970-01-01. One second after the Unix epoch is 1000000000
    // ns, or 10000000 ticks, and so gives 116444736010000000.
    constexpr int64_t kUnixEpoch = 116444736000000000LL;
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch());
    return kUnixEpoch + ns.count() / 100;
}

// Splits the count into low and high halves: 4294967297 ticks (2^32 + 1) become low 1 and high 1.
// The cast to unsigned keeps the shift well defined.
FILETIME toFileTime(int64_t ticks) {
    return FILETIME{DWORD(uint64_t(ticks) & 0xFFFFFFFFu), DWORD(uint64_t(ticks) >> 32)};
}

// ---- Values -------------------------------------------------------------------------

struct Value {
    // Keeps the case it was first written with; matching goes through the upper-cased form. The
    // empty name is the key's default value, which callers also reach with a null name.
    std::string name;
    DWORD type = REG_NONE;
    // The raw bytes as handed in. Nothing compares them with the type, so a string holds its final
    // zero only if the writer counted it.
    std::string data;
};

// The final zero is part of the data, so a size query on a computed string counts it: "1" takes
// two bytes.
std::string stringData(std::string_view text) {
    return std::string(text) + '\0';
}

// Low byte first whatever the machine's own order: 1252 is 0x4E4 and is stored as E4 04 00 00.
std::string dwordData(DWORD v) {
    std::string data(4, '\0');
    for (int i = 0; i < 4; ++i)
        data[size_t(i)] = char((v >> (8 * i)) & 0xFF);
    return data;
}

// ---- SQLite -------------------------------------------------------------------------

DWORD errorOfSqlite(int rc) {
    // SQLite's extended codes keep the primary code in the low byte; SQLITE_BUSY_SNAPSHOT is 517,
    // and 517 & 0xFF is 5, SQLITE_BUSY. Without the mask such a code would fall to the default and
    // the write would not be tried again.
    switch (rc & 0xFF) {
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        // Hive::open relies on this very code: it takes it as "not for writing" and lets the
        // constructor fall back to a read-only connection, while other codes fail the call.
        return ERROR_ACCESS_DENIED;
    case SQLITE_FULL:
        return ERROR_DISK_FULL;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return ERROR_BADDB;
    case SQLITE_NOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        // The one code that makes inTransaction roll back and run its work again.
        return ERROR_BUSY;
    default:
        return ERROR_REGISTRY_IO_FAILED;
    }
}

// A prepared statement borrowed from the connection's cache; reset when it goes.
class Statement {
public:
    // Two live Statements with the same SQL would share one sqlite3_stmt, and the second would
    // disturb the first. A statement must therefore be gone before the same literal is prepared
    // again, for instance in a recursion.
    explicit Statement(sqlite3_stmt* stmt) : FStmt(stmt) {}
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() {
        // Outside a transaction a statement left in mid-read would keep its snapshot of the
        // database open. Clearing the bindings also frees the copied names and data, which would
        // otherwise stay with the cached statement.
        sqlite3_reset(FStmt);
        sqlite3_clear_bindings(FStmt);
    }

    // Parameters count from 1, as ?1 in the SQL does, while the columns read by integer and bytes
    // count from 0. Returning the statement lets the binds be chained.
    Statement& bind(int index, int64_t value) {
        check(sqlite3_bind_int64(FStmt, index, value));
        return *this;
    }
    // Names and data are bytes, kept as blobs so that no text conversion touches them.
    Statement& bind(int index, std::string_view bytes) {
        // A null pointer would bind SQL NULL, which the NOT NULL columns refuse and which no "="
        // matches, so an empty view gets a real address. SQLITE_TRANSIENT makes SQLite copy the
        // bytes, so temporaries such as an upper-cased name may be passed.
        check(sqlite3_bind_blob(FStmt, index, bytes.empty() ? "" : bytes.data(), int(bytes.size()), SQLITE_TRANSIENT));
        return *this;
    }
    // True means that a row is ready for the column readers, false that the statement has
    // finished. Inserts, updates and deletes are run by one call whose result is ignored, since
    // their failures throw.
    bool step() {
        int rc = sqlite3_step(FStmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        fail(errorOfSqlite(rc));
    }
    int64_t integer(int column) const { return sqlite3_column_int64(FStmt, column); }
    bool isNull(int column) const { return sqlite3_column_type(FStmt, column) == SQLITE_NULL; }
    // The pointer is good only until the next step or reset, so the bytes are copied out. SQLite
    // gives a null pointer for a zero-length blob, which becomes the empty string here.
    std::string bytes(int column) const {
        const void* p = sqlite3_column_blob(FStmt, column);
        int n = sqlite3_column_bytes(FStmt, column);
        return p ? std::string(static_cast<const char*>(p), size_t(n)) : std::string();
    }

private:
    void check(int rc) {
        if (rc != SQLITE_OK)
            fail(errorOfSqlite(rc));
    }
    sqlite3_stmt* FStmt;
};

class Database {
public:
    explicit Database(sqlite3* db) : FDb(db) {}
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    // The cached statements go first, because sqlite3_close refuses to close a connection that
    // still has unfinalized statements.
    ~Database() {
        for (auto& [sql, stmt] : FCache)
            sqlite3_finalize(stmt);
        sqlite3_close(FDb);
    }

    // sql is a string literal: its address keys the cache.
    Statement prepare(const char* sql) {
        auto it = FCache.find(sql);
        if (it == FCache.end()) {
            sqlite3_stmt* stmt = nullptr;
            // The flag tells SQLite that the statement will live long. A failed prepare throws
            // before anything enters the cache, so the next call with this SQL prepares it anew.
            int rc = sqlite3_prepare_v3(FDb, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
            if (rc != SQLITE_OK)
                fail(errorOfSqlite(rc));
            it = FCache.emplace(sql, stmt).first;
        }
        return Statement(it->second);
    }
    void exec(const char* sql) {
        int rc = sqlite3_exec(FDb, sql, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            fail(errorOfSqlite(rc));
    }
    // Counts the rows of the latest insert, update or delete on the connection, so it has to be
    // read before another one runs.
    int64_t changes() const { return sqlite3_changes64(FDb); }
    int64_t lastId() const { return sqlite3_last_insert_rowid(FDb); }
    sqlite3* handle() const { return FDb; }

private:
    sqlite3* FDb;
    std::unordered_map<const char*, sqlite3_stmt*> FCache;
};

// ---- Computed keys ------------------------------------------------------------------

// The read-only keys and values answered from Linux's own sources. A locked key grants
// read rights only; the computed values of an unlocked key are read-only by name.
class ComputedTree {
public:
    struct Key {
        bool locked = false;
        std::vector<Value> values;
    };

    // Enters each name of the path as a child of the one before, so parents exist without an entry
    // in FKeys. For "SOFTWARE\Classes", the root gets the child SOFTWARE, "SOFTWARE" gets Classes,
    // and the values go under "SOFTWARE\CLASSES". Repeated parents leave duplicate children until
    // seal runs.
    void add(std::string_view path, bool locked, std::vector<Value> values) {
        Path names = splitSubKey(path);
        std::string up;
        for (const auto& name : names) {
            FChildren[up].emplace_back(UpperCase1252(name), name);
            up = childUpper(up, name);
        }
        Key& key = FKeys[up];
        // Once one call has locked the key, a later unlocked one for the same path does not open
        // it again.
        key.locked = key.locked || locked;
        for (auto& v : values)
            key.values.push_back(std::move(v));
    }

    // Sorts and de-duplicates the child lists; called once after the last add.
    void seal() {
        for (auto& [parent, list] : FChildren) {
            // The stable order keeps the first spelling added in front, and that is the one
            // std::unique leaves. The lists must be sorted by upper-cased name, as that is also
            // how std::unique finds the duplicates.
            std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
            list.erase(
                std::unique(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
                list.end());
        }
    }

    // A key counts when it was added itself or when it is merely the parent of one that was.
    bool exists(const std::string& up) const { return FKeys.count(up) || FChildren.count(up); }
    const Key* key(const std::string& up) const {
        auto it = FKeys.find(up);
        return it == FKeys.end() ? nullptr : &it->second;
    }
    bool locked(const std::string& up) const {
        const Key* k = key(up);
        return k && k->locked;
    }
    // Takes a name that is upper-cased already; the stored names are upper-cased one by one while
    // searching, and the first match is returned.
    const Value* value(const std::string& up, const std::string& valueUpper) const {
        const Key* k = key(up);
        if (!k)
            return nullptr;
        for (const auto& v : k->values)
            if (UpperCase1252(v.name) == valueUpper)
                return &v;
        return nullptr;
    }
    // (upper-cased, as given) names of the children, sorted.
    const std::vector<std::pair<std::string, std::string>>* children(const std::string& up) const {
        auto it = FChildren.find(up);
        return it == FChildren.end() ? nullptr : &it->second;
    }
    int64_t time() const { return FTime; }

private:
    std::map<std::string, Key> FKeys;
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> FChildren;
    // One time for the whole tree, taken when it is built; enumeration reports it for each
    // computed key.
    int64_t FTime = fileTimeNow();
};

// ---- Linux sources of the computed values --------------------------------------------

// A regular file's contents, at most limit bytes (errno EFBIG beyond).
std::optional<std::string> readFile(const std::string& utf8Path, size_t limit = SIZE_MAX) {
    int fd = OpenRegularFile(utf8Path, O_RDONLY);
    if (fd < 0)
        return std::nullopt;
    auto text = ReadOpenFile(fd, limit);
    // Closing may change errno, and RegRestoreKeyA reads it after an empty result to choose its
    // error code, so the value of the failed read is put back.
    int err = errno;
    ::close(fd);
    errno = err;
    return text;
}

// Takes LF and CR LF alike. A line end at the very end adds no empty last line: "a\r\nb\n" gives
// two lines.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        result.push_back(line);
    }
    return result;
}

std::string trimmed(std::string_view s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == s.npos)
        return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(b, e - b + 1));
}

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::string homeUtf8() {
    std::string home = env("HOME");
    if (home.empty())
        if (const passwd* pw = getpwuid(getuid()))
            home = pw->pw_dir;
    return home;
}

// An XDG base folder: the variable when it holds an absolute path, else the default below $HOME.
std::string xdgBase(const char* var, const char* belowHome) {
    std::string v = env(var);
    return (!v.empty() && v[0] == '/') ? v : homeUtf8() + belowHome;
}

// The fallback stands in only for an unset or empty variable. Items that are not absolute paths
// are dropped, so a list made of such items alone gives an empty result and no fallback.
std::vector<std::string> xdgList(const char* var, const char* fallback) {
    std::string v = env(var);
    if (v.empty())
        v = fallback;
    std::vector<std::string> result;
    std::istringstream in(v);
    std::string item;
    while (std::getline(in, item, ':'))
        if (!item.empty() && item[0] == '/')
            result.push_back(item);
    return result;
}

std::optional<std::string> findOnPath(const std::string& program) {
    // A name with a slash is a path already and is only tested; PATH is not searched for it.
    if (program.find('/') != std::string::npos)
        return access(program.c_str(), X_OK) == 0 ? std::optional(program) : std::nullopt;
    std::istringstream in(env("PATH").empty() ? std::string("/usr/local/bin:/usr/bin:/bin") : env("PATH"));
    std::string dir;
    while (std::getline(in, dir, ':')) {
        // An empty item in PATH is skipped here rather than read as the current folder, so the
        // result does not depend on where the program was started.
        if (dir.empty())
            continue;
        std::string candidate = dir + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

// The value of a key in one section of a desktop-entry style file.
std::optional<std::string> iniValue(const std::string& text, std::string_view section, std::string_view key) {
    // Only a line that equals "[section]" in full switches the search on, so groups with longer
    // names do not count. The key must match whole as well, so "Exec" does not find "Exec[de]".
    // The line is cut at its first "=", and further ones stay in the value.
    bool inSection = false;
    for (const auto& line : lines(text)) {
        std::string l = trimmed(line);
        if (l.empty() || l[0] == '#')
            continue;
        if (l[0] == '[') {
            inSection = l == "[" + std::string(section) + "]";
            continue;
        }
        size_t eq = l.find('=');
        if (inSection && eq != l.npos && trimmed(l.substr(0, eq)) == key)
            return trimmed(l.substr(eq + 1));
    }
    return std::nullopt;
}

// The words of a desktop entry's Exec line (double quotes and backslash escapes).
std::vector<std::string> execWords(const std::string& exec) {
    std::vector<std::string> words;
    std::string word;
    // inWord is kept apart from the text, so that a pair of quotes with nothing between them still
    // makes an empty word. A backslash escapes only inside quotes. The line: run "a \"b\"" -x
    // gives the three words run, a "b" and -x.
    bool inWord = false, quoted = false;
    for (size_t i = 0; i < exec.size(); ++i) {
        char c = exec[i];
        if (quoted) {
            if (c == '\\' && i + 1 < exec.size())
                word += exec[++i];
            else if (c == '"')
                quoted = false;
            else
                word += c;
        } else if (c == '"') {
            quoted = inWord = true;
        } else if (c == ' ' || c == '\t') {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(word);
    return words;
}

std::string quoteIfBlank(const std::string& word) {
    return word.find_first_of(" \t") == std::string::npos ? word : "\"" + word + "\"";
}

// A Windows-style command line from an Exec line: the program in quotes and the address
// as "%1" where the entry takes its URL or file.
std::optional<std::string> commandOfExec(const std::string& exec) {
    // With a program found at /usr/bin/web, the line "web --new %u" becomes "/usr/bin/web" --new
    // "%1". A program that is not found gives no command, which makes defaultBrowser look further.
    std::vector<std::string> words = execWords(exec);
    if (words.empty())
        return std::nullopt;
    auto program = findOnPath(words[0]);
    if (!program)
        return std::nullopt;
    std::string command = "\"" + *program + "\"";
    bool placed = false;
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (w == "@@" || w == "@@u")
            continue;
        if (w == "%u" || w == "%U" || w == "%f" || w == "%F") {
            // Only the first address code becomes "%1"; later ones are dropped, so the address is
            // not passed twice.
            if (!placed)
                command += " \"%1\"";
            placed = true;
            continue;
        }
        // The other two-character codes of a desktop entry are for the Linux launcher and would
        // mean nothing in a Windows-style command, so they are left out.
        if (w.size() == 2 && w[0] == '%')
            continue;
        command += " " + quoteIfBlank(w);
    }
    // An entry without a place for the address still gets one at the end, since the caller of such
    // a command has to hand the address over somehow.
    if (!placed)
        command += " \"%1\"";
    return command;
}

struct Browser {
    // Both texts are in Windows-1252 by the time they are stored here, as registry data is.
    std::string name;
    std::string command;
};

// The desktop's default handler of http addresses (the XDG mimeapps.list chain), else
// the Debian alternative x-www-browser.
std::optional<Browser> defaultBrowser() {
    const std::string configHome = xdgBase("XDG_CONFIG_HOME", "/.config");
    const std::string dataHome = xdgBase("XDG_DATA_HOME", "/.local/share");
    // The order is the precedence: the user's configuration, the system's configuration folders,
    // then the application folders with the user's first. The entries themselves are looked up in
    // appDirs in the same user-first order.
    std::vector<std::string> lists{configHome + "/mimeapps.list"};
    for (const auto& d : xdgList("XDG_CONFIG_DIRS", "/etc/xdg"))
        lists.push_back(d + "/mimeapps.list");
    std::vector<std::string> appDirs{dataHome + "/applications"};
    for (const auto& d : xdgList("XDG_DATA_DIRS", "/usr/local/share:/usr/share"))
        appDirs.push_back(d + "/applications");
    for (const auto& d : appDirs)
        lists.push_back(d + "/mimeapps.list");

    for (const auto& list : lists) {
        auto text = readFile(list);
        if (!text)
            continue;
        auto handlers = iniValue(*text, "Default Applications", "x-scheme-handler/http");
        if (!handlers)
            continue;
        std::istringstream in(*handlers);
        std::string id;
        // The value is a list such as "a.desktop;b.desktop;", tried from the left.
        while (std::getline(in, id, ';')) {
            id = trimmed(id);
            if (id.empty())
                continue;
            for (const auto& dir : appDirs) {
                auto entry = readFile(dir + "/" + id);
                if (!entry)
                    continue;
                auto exec = iniValue(*entry, "Desktop Entry", "Exec");
                // An entry without an Exec line, or whose program is not installed, is passed
                // over. The search goes on with the next folder, the next name and the next list,
                // so a stale default does not hide a working one.
                auto command = exec ? commandOfExec(*exec) : std::nullopt;
                if (!command)
                    continue;
                // Cuts the eight characters of ".desktop": "web.desktop" has eleven and gives
                // "web". The length test keeps the subtraction from wrapping around for shorter
                // names.
                std::string name =
                    id.size() > 8 && id.substr(id.size() - 8) == ".desktop" ? id.substr(0, id.size() - 8) : id;
                return Browser{Utf8ToAnsi(name), Utf8ToAnsi(*command)};
            }
        }
    }
    if (auto program = findOnPath("x-www-browser"))
        return Browser{"x-www-browser", Utf8ToAnsi("\"" + *program + "\" \"%1\"")};
    return std::nullopt;
}

// Where Windows' choice of extension differs from the first one the Linux tables list.
constexpr std::pair<const char*, const char*> kPreferredExtensions[] = {
    {"application/msword", ".doc"},
    {"application/pdf", ".pdf"},
    {"application/postscript", ".ps"},
    {"application/rtf", ".rtf"},
    {"application/vnd.ms-excel", ".xls"},
    {"application/vnd.ms-powerpoint", ".ppt"},
    {"application/x-msdownload", ".exe"},
    {"application/x-zip-compressed", ".zip"},
    {"application/xml", ".xml"},
    {"application/zip", ".zip"},
    {"audio/mpeg", ".mp3"},
    {"audio/wav", ".wav"},
    {"audio/x-wav", ".wav"},
    {"image/bmp", ".bmp"},
    {"image/gif", ".gif"},
    {"image/jpeg", ".jpg"},
    {"image/pjpeg", ".jpg"},
    {"image/png", ".png"},
    {"image/tiff", ".tif"},
    {"image/x-icon", ".ico"},
    {"message/rfc822", ".eml"},
    {"text/calendar", ".ics"},
    {"text/css", ".css"},
    {"text/html", ".htm"},
    {"text/plain", ".txt"},
    {"text/x-vcard", ".vcf"},
    {"text/xml", ".xml"},
    {"video/mpeg", ".mpg"},
    {"video/x-msvideo", ".avi"},
};

// Content type → extension with its dot. Earlier sources win.
std::map<std::string, std::pair<std::string, std::string>> contentTypes(const RegistryLocation& location) {
    std::map<std::string, std::pair<std::string, std::string>> types;
    auto offer = [&](const std::string& type, const std::string& ext) {
        // A type holding a backslash would be split into two keys by ComputedTree::add, since the
        // type serves as a key name there. The "/" is no trouble, as only backslashes separate
        // names.
        if (type.empty() || ext.empty() || type.find('/') == std::string::npos || type.find('\\') != std::string::npos)
            return;
        // try_emplace leaves an existing entry alone, which is what makes the earlier source win:
        // image/jpeg gets .jpg from the table above, and a "jpeg" offered by a file later changes
        // nothing.
        types.try_emplace(UpperCase1252(type), type, ext);
    };
    for (const auto& [type, ext] : kPreferredExtensions)
        offer(type, ext);
    for (const auto& file : location.MimeTypesFiles) {
        auto text = readFile(AnsiToUtf8(file));
        if (!text)
            continue;
        for (const auto& line : lines(*text)) {
            std::istringstream in(line);
            std::string type, ext;
            // Only the first extension on the line is taken. Lines with a type but no extension,
            // comments and blank lines are skipped.
            if (!(in >> type) || type[0] == '#' || !(in >> ext))
                continue;
            offer(Utf8ToAnsi(type), "." + Utf8ToAnsi(ext));
        }
    }
    for (const auto& file : location.MimeGlobsFiles) {
        auto text = readFile(AnsiToUtf8(file));
        if (!text)
            continue;
        // weight:type:glob[:flags], highest weights first
        for (const auto& line : lines(*text)) {
            if (line.empty() || line[0] == '#')
                continue;
            // For "50:image/png:*.png" the colons are at 2 and 12, so the type is the nine
            // characters from 3 and the glob starts at 13. A line without a second colon is
            // skipped.
            size_t a = line.find(':'), b = a == line.npos ? a : line.find(':', a + 1);
            if (b == line.npos)
                continue;
            std::string type = line.substr(a + 1, b - a - 1);
            std::string glob = line.substr(b + 1);
            glob = glob.substr(0, glob.find(':'));
            // Only plain "*.ext" patterns can be an extension. "*.[ch]" is skipped for its
            // bracket, and "*." for having nothing after the dot. The substr(1) below drops the
            // star and keeps the dot.
            if (glob.size() < 3 || glob.compare(0, 2, "*.") != 0 || glob.find_first_of("*?[", 2) != glob.npos)
                continue;
            offer(Utf8ToAnsi(type), Utf8ToAnsi(glob.substr(1)));
        }
    }
    return types;
}

// The MIME database's character sets: Windows code page family and Internet encoding, or
// the name the entry is an alias for.
struct Charset {
    // When aliasFor is set, machineTree writes only that name and ignores the two numbers, so
    // alias rows leave them 0.
    const char* name;
    DWORD codePage;
    DWORD internetEncoding;
    const char* aliasFor;
};

// Each name may appear once, whatever its case: a second row of the same name would add its values
// to the same computed key. An alias points at a row that has numbers, not at another alias, so a
// reader needs one more lookup at most.
constexpr Charset kCharsets[] = {
    {"us-ascii", 1252, 20127, nullptr},
    {"iso-8859-1", 1252, 28591, nullptr},
    {"iso-8859-2", 1250, 28592, nullptr},
    {"iso-8859-3", 28593, 28593, nullptr},
    {"iso-8859-4", 1257, 28594, nullptr},
    {"iso-8859-5", 1251, 28595, nullptr},
    {"iso-8859-6", 1256, 28596, nullptr},
    {"iso-8859-7", 1253, 28597, nullptr},
    {"iso-8859-8", 1255, 28598, nullptr},
    {"iso-8859-8-i", 1255, 38598, nullptr},
    {"iso-8859-9", 1254, 28599, nullptr},
    {"iso-8859-13", 1257, 28603, nullptr},
    {"iso-8859-15", 1252, 28605, nullptr},
    {"windows-874", 874, 874, nullptr},
    {"windows-1250", 1250, 1250, nullptr},
    {"windows-1251", 1251, 1251, nullptr},
    {"windows-1252", 1252, 1252, nullptr},
    {"windows-1253", 1253, 1253, nullptr},
    {"windows-1254", 1254, 1254, nullptr},
    {"windows-1255", 1255, 1255, nullptr},
    {"windows-1256", 1256, 1256, nullptr},
    {"windows-1257", 1257, 1257, nullptr},
    {"windows-1258", 1258, 1258, nullptr},
    {"utf-8", 65001, 65001, nullptr},
    {"utf-7", 65000, 65000, nullptr},
    {"unicode", 1200, 1200, nullptr},
    {"unicodeFFFE", 1201, 1201, nullptr},
    {"koi8-r", 1251, 20866, nullptr},
    {"koi8-u", 1251, 21866, nullptr},
    {"cp866", 866, 866, nullptr},
    {"ibm437", 437, 437, nullptr},
    {"ibm850", 850, 850, nullptr},
    {"ibm852", 852, 852, nullptr},
    {"macintosh", 10000, 10000, nullptr},
    {"shift_jis", 932, 932, nullptr},
    {"iso-2022-jp", 932, 50220, nullptr},
    {"csISO2022JP", 932, 50221, nullptr},
    {"euc-jp", 932, 51932, nullptr},
    {"gb2312", 936, 936, nullptr},
    {"gbk", 936, 936, nullptr},
    {"gb18030", 936, 54936, nullptr},
    {"hz-gb-2312", 936, 52936, nullptr},
    {"big5", 950, 950, nullptr},
    {"ks_c_5601-1987", 949, 949, nullptr},
    {"euc-kr", 949, 51949, nullptr},
    {"iso-2022-kr", 949, 50225, nullptr},

    {"ascii", 0, 0, "us-ascii"},
    {"us", 0, 0, "us-ascii"},
    {"iso646-us", 0, 0, "us-ascii"},
    {"ansi_x3.4-1968", 0, 0, "us-ascii"},
    {"ansi_x3.4-1986", 0, 0, "us-ascii"},
    {"iso_646.irv:1991", 0, 0, "us-ascii"},
    {"iso-ir-6", 0, 0, "us-ascii"},
    {"cp367", 0, 0, "us-ascii"},
    {"ibm367", 0, 0, "us-ascii"},
    {"csASCII", 0, 0, "us-ascii"},
    {"latin1", 0, 0, "iso-8859-1"},
    {"l1", 0, 0, "iso-8859-1"},
    {"iso_8859-1", 0, 0, "iso-8859-1"},
    {"iso_8859-1:1987", 0, 0, "iso-8859-1"},
    {"iso8859-1", 0, 0, "iso-8859-1"},
    {"iso-ir-100", 0, 0, "iso-8859-1"},
    {"cp819", 0, 0, "iso-8859-1"},
    {"ibm819", 0, 0, "iso-8859-1"},
    {"csISOLatin1", 0, 0, "iso-8859-1"},
    {"latin2", 0, 0, "iso-8859-2"},
    {"l2", 0, 0, "iso-8859-2"},
    {"iso_8859-2", 0, 0, "iso-8859-2"},
    {"iso_8859-2:1987", 0, 0, "iso-8859-2"},
    {"iso8859-2", 0, 0, "iso-8859-2"},
    {"iso-ir-101", 0, 0, "iso-8859-2"},
    {"csISOLatin2", 0, 0, "iso-8859-2"},
    {"latin3", 0, 0, "iso-8859-3"},
    {"l3", 0, 0, "iso-8859-3"},
    {"iso_8859-3", 0, 0, "iso-8859-3"},
    {"iso-ir-109", 0, 0, "iso-8859-3"},
    {"latin4", 0, 0, "iso-8859-4"},
    {"l4", 0, 0, "iso-8859-4"},
    {"iso_8859-4", 0, 0, "iso-8859-4"},
    {"iso-ir-110", 0, 0, "iso-8859-4"},
    {"cyrillic", 0, 0, "iso-8859-5"},
    {"iso_8859-5", 0, 0, "iso-8859-5"},
    {"iso-ir-144", 0, 0, "iso-8859-5"},
    {"csISOLatinCyrillic", 0, 0, "iso-8859-5"},
    {"arabic", 0, 0, "iso-8859-6"},
    {"iso_8859-6", 0, 0, "iso-8859-6"},
    {"iso-ir-127", 0, 0, "iso-8859-6"},
    {"ecma-114", 0, 0, "iso-8859-6"},
    {"csISOLatinArabic", 0, 0, "iso-8859-6"},
    {"greek", 0, 0, "iso-8859-7"},
    {"greek8", 0, 0, "iso-8859-7"},
    {"iso_8859-7", 0, 0, "iso-8859-7"},
    {"iso-ir-126", 0, 0, "iso-8859-7"},
    {"ecma-118", 0, 0, "iso-8859-7"},
    {"elot_928", 0, 0, "iso-8859-7"},
    {"hebrew", 0, 0, "iso-8859-8"},
    {"iso_8859-8", 0, 0, "iso-8859-8"},
    {"iso-ir-138", 0, 0, "iso-8859-8"},
    {"visual", 0, 0, "iso-8859-8"},
    {"csISOLatinHebrew", 0, 0, "iso-8859-8"},
    {"logical", 0, 0, "iso-8859-8-i"},
    {"latin5", 0, 0, "iso-8859-9"},
    {"l5", 0, 0, "iso-8859-9"},
    {"iso_8859-9", 0, 0, "iso-8859-9"},
    {"iso-ir-148", 0, 0, "iso-8859-9"},
    {"csISOLatin5", 0, 0, "iso-8859-9"},
    {"latin9", 0, 0, "iso-8859-15"},
    {"l9", 0, 0, "iso-8859-15"},
    {"iso_8859-15", 0, 0, "iso-8859-15"},
    {"iso8859-15", 0, 0, "iso-8859-15"},
    {"tis-620", 0, 0, "windows-874"},
    {"iso-8859-11", 0, 0, "windows-874"},
    {"x-cp1250", 0, 0, "windows-1250"},
    {"x-cp1251", 0, 0, "windows-1251"},
    {"x-ansi", 0, 0, "windows-1252"},
    {"unicode-1-1-utf-8", 0, 0, "utf-8"},
    {"unicode-2-0-utf-8", 0, 0, "utf-8"},
    {"x-unicode20utf8", 0, 0, "utf-8"},
    {"unicode-1-1-utf-7", 0, 0, "utf-7"},
    {"unicode-2-0-utf-7", 0, 0, "utf-7"},
    {"x-unicode20utf7", 0, 0, "utf-7"},
    {"csUnicode11UTF7", 0, 0, "utf-7"},
    {"utf-16", 0, 0, "unicode"},
    {"utf-16le", 0, 0, "unicode"},
    {"utf-16be", 0, 0, "unicodeFFFE"},
    {"koi", 0, 0, "koi8-r"},
    {"koi8", 0, 0, "koi8-r"},
    {"koi8r", 0, 0, "koi8-r"},
    {"csKOI8R", 0, 0, "koi8-r"},
    {"koi8-ru", 0, 0, "koi8-u"},
    {"ibm866", 0, 0, "cp866"},
    {"cp437", 0, 0, "ibm437"},
    {"csPC8CodePage437", 0, 0, "ibm437"},
    {"cp850", 0, 0, "ibm850"},
    {"cp852", 0, 0, "ibm852"},
    {"x-mac-roman", 0, 0, "macintosh"},
    {"shift-jis", 0, 0, "shift_jis"},
    {"sjis", 0, 0, "shift_jis"},
    {"x-sjis", 0, 0, "shift_jis"},
    {"ms_kanji", 0, 0, "shift_jis"},
    {"csShiftJIS", 0, 0, "shift_jis"},
    {"x-ms-cp932", 0, 0, "shift_jis"},
    {"x-euc-jp", 0, 0, "euc-jp"},
    {"x-euc", 0, 0, "euc-jp"},
    {"csEUCPkdFmtJapanese", 0, 0, "euc-jp"},
    {"chinese", 0, 0, "gb2312"},
    {"cn-gb", 0, 0, "gb2312"},
    {"csGB2312", 0, 0, "gb2312"},
    {"csGB231280", 0, 0, "gb2312"},
    {"csISO58GB231280", 0, 0, "gb2312"},
    {"gb_2312-80", 0, 0, "gb2312"},
    {"gb231280", 0, 0, "gb2312"},
    {"iso-ir-58", 0, 0, "gb2312"},
    {"x-cp20936", 0, 0, "gb2312"},
    {"cn-big5", 0, 0, "big5"},
    {"csBig5", 0, 0, "big5"},
    {"x-x-big5", 0, 0, "big5"},
    {"ks_c_5601", 0, 0, "ks_c_5601-1987"},
    {"ks_c_5601-1989", 0, 0, "ks_c_5601-1987"},
    {"ksc5601", 0, 0, "ks_c_5601-1987"},
    {"ksc_5601", 0, 0, "ks_c_5601-1987"},
    {"korean", 0, 0, "ks_c_5601-1987"},
    {"iso-ir-149", 0, 0, "ks_c_5601-1987"},
    {"csKSC56011987", 0, 0, "ks_c_5601-1987"},
    {"csEUCKR", 0, 0, "euc-kr"},
    {"csISO2022KR", 0, 0, "iso-2022-kr"},
};

// The value names of the Explorer "Shell Folders" keys. Their folders are the shell's
// special folders, so that both ways to a folder agree; a folder without a Linux
// counterpart leaves its value out.
constexpr const char* kUserShellFolders[] = {
    "Administrative Tools",
    "AppData",
    "Cache",
    "Cookies",
    "Desktop",
    "Favorites",
    "Fonts",
    "History",
    "Local AppData",
    "My Music",
    "My Pictures",
    "My Video",
    "NetHood",
    "Personal",
    "PrintHood",
    "Programs",
    "Recent",
    "SendTo",
    "Start Menu",
    "Startup",
    "Templates",
};
// These go below the machine's Explorer key, the list above below the user's.
constexpr const char* kCommonShellFolders[] = {
    "Common AppData",    "Common Documents", "Common Desktop",   "Common Programs",
    "Common Start Menu", "Common Startup",   "Common Templates", "CommonPictures",
    "CommonMusic",       "CommonVideo",      "Common Favorites", "Common Administrative Tools",
};

// The array is taken by reference so that its length comes from the type. Both user keys get the
// same finished path with its final zero; only the value type differs.
template <size_t N> std::vector<Value> folderValues(const char* const (&names)[N], DWORD type) {
    std::vector<Value> values;
    for (const char* name : names) {
        int csidl = ShellFolderCsidl(name);
        std::string path = csidl < 0 ? std::string() : SpecialFolderPath(csidl);
        if (!path.empty())
            values.push_back({name, type, stringData(path)});
    }
    return values;
}

// Used for both hives. Its mixed case is harmless, because keys are matched upper-cased and the
// first spelling added to a tree is the one listed.
constexpr const char* kExplorer = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer";

// Runs once for a hive object, when its tree is first asked for. A change of the default browser
// or of the special folders is therefore not seen until the hive is opened anew.
std::unique_ptr<ComputedTree> userTree() {
    auto tree = std::make_unique<ComputedTree>();
    tree->add(std::string(kExplorer) + "\\Shell Folders", true, folderValues(kUserShellFolders, REG_SZ));
    tree->add(std::string(kExplorer) + "\\User Shell Folders", true, folderValues(kUserShellFolders, REG_EXPAND_SZ));
    if (auto browser = defaultBrowser()) {
        tree->add("Software\\Classes\\http\\shell\\open\\command", true, {{"", REG_SZ, stringData(browser->command)}});
        // Names the browser by the key that machineTree makes below the machine's
        // StartMenuInternet; both come from defaultBrowser, so the two sides agree.
        tree->add("Software\\Clients\\StartMenuInternet", true, {{"", REG_SZ, stringData(browser->name)}});
    }
    tree->seal();
    return tree;
}

std::unique_ptr<ComputedTree> machineTree(const RegistryLocation& location) {
    auto tree = std::make_unique<ComputedTree>();
    const std::string computer = ComputerName();
    if (!computer.empty())
        tree->add("SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName", true,
                  {{"ComputerName", REG_SZ, stringData(computer)}});
    // Left unlocked because this is a key in which programs also store things: other values and
    // sub-keys can be written here, while the two computed names stay read-only.
    tree->add("SOFTWARE\\Microsoft\\Windows\\CurrentVersion", false,
              {{"ProgramFilesDir", REG_SZ, stringData(SpecialFolderPath(CSIDL_PROGRAM_FILES))},
               {"CommonFilesDir", REG_SZ, stringData(SpecialFolderPath(CSIDL_PROGRAM_FILES_COMMON))}});
    tree->add(std::string(kExplorer) + "\\Shell Folders", true, folderValues(kCommonShellFolders, REG_SZ));
    if (auto browser = defaultBrowser())
        tree->add("SOFTWARE\\Clients\\StartMenuInternet\\" + browser->name + "\\Shell\\Open\\Command", true,
                  {{"", REG_SZ, stringData(browser->command)}});
    // The map's key only served to find duplicates; the type as first spelled, type.first, names
    // the registry key, and type.second is its extension.
    for (const auto& [up, type] : contentTypes(location))
        tree->add("SOFTWARE\\Classes\\MIME\\Database\\Content Type\\" + type.first, true,
                  {{"Extension", REG_SZ, stringData(type.second)}});
    for (const auto& cs : kCharsets) {
        std::vector<Value> values;
        if (cs.aliasFor)
            values.push_back({"AliasForCharset", REG_SZ, stringData(cs.aliasFor)});
        else
            values = {{"Codepage", REG_DWORD, dwordData(cs.codePage)},
                      {"InternetEncoding", REG_DWORD, dwordData(cs.internetEncoding)}};
        tree->add(std::string("SOFTWARE\\Classes\\MIME\\Database\\Charset\\") + cs.name, true, std::move(values));
    }
    tree->seal();
    return tree;
}

// ---- Hives --------------------------------------------------------------------------

constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE | WRITE_DAC | WRITE_OWNER;

// A hive's root is row 1 with parent 0. uname is the upper-cased name, so the two unique indexes
// make names differ by more than case. A NULL maxaccess means no limit, and the ids in vals give
// the order in which values are listed. No foreign key ties the tables together, so deleting a key
// must delete its values too.
constexpr const char* kSchema = "CREATE TABLE IF NOT EXISTS keys("
                                "id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, name BLOB NOT NULL,"
                                " uname BLOB NOT NULL, mtime INTEGER NOT NULL, maxaccess INTEGER);"
                                "CREATE UNIQUE INDEX IF NOT EXISTS keys_child ON keys(parent, uname);"
                                "CREATE TABLE IF NOT EXISTS vals("
                                "id INTEGER PRIMARY KEY, key INTEGER NOT NULL, name BLOB NOT NULL,"
                                " uname BLOB NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL);"
                                "CREATE UNIQUE INDEX IF NOT EXISTS vals_name ON vals(key, uname);"
                                "CREATE INDEX IF NOT EXISTS vals_order ON vals(key, id);";

// Follows links, so a link whose target is missing counts as absent, and so does a path that
// cannot be looked at.
bool pathExists(const std::string& utf8) {
    struct stat st;
    return ::stat(utf8.c_str(), &st) == 0;
}

void makeDirs(const std::string& utf8, mode_t mode) {
    // Makes each parent in turn: "/a/b" stops at the second slash for "/a" and at the end for
    // "/a/b". Starting at 1 skips the leading slash. Failures are not looked at, as a folder that
    // exists already gives one too; the access test in the Hive constructor decides.
    for (size_t pos = 1; pos <= utf8.size(); ++pos)
        if (pos == utf8.size() || utf8[pos] == '/')
            ::mkdir(utf8.substr(0, pos).c_str(), mode);
}

// The user hive's files are the user's alone (its -wal and -shm files take the hive
// file's mode). A folder that others may look into is the user's choice: it is named
// once per run, not changed.
void keepPrivate(const std::string& dir, const std::string& path) {
    // Made here, before SQLite opens it, so that a new hive is never wider than 0600 even for a
    // moment. O_EXCL leaves an existing file as it is.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0)
        ::close(fd);
    for (const char* suffix : {"", "-wal", "-shm"}) {
        struct stat st;
        const std::string file = path + suffix;
        // Repairs files left wider by an earlier run, say 0644 to 0600. Only regular files owned
        // by this user are changed; lstat keeps a link from being judged by its target.
        if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            (st.st_mode & 077) != 0)
            ::chmod(file.c_str(), st.st_mode & 0700);
    }
    static std::mutex warnedMutex;
    static auto* warned = new std::vector<std::string>;
    struct stat st;
    std::lock_guard<std::mutex> lock(warnedMutex);
    if (::stat(dir.c_str(), &st) == 0 && (st.st_mode & 077) != 0 &&
        std::find(warned->begin(), warned->end(), dir) == warned->end()) {
        warned->push_back(dir);
        std::fprintf(stderr,
                     "velanti: the registry folder %s may be read by other users (mode %04o); the hive files in it "
                     "are kept private, but the folder should be 0700\n",
                     dir.c_str(), unsigned(st.st_mode & 07777));
    }
}

// WAL frames after which a commit checkpoints the hive and truncates its -wal file, so
// that the file stays bounded however busy the hive is.
constexpr int kCheckpointFrames = 1000;
// 4194304 bytes, handed to SQLite as journal_size_limit in prepareSchema. A thousand frames with
// SQLite's usual 4096-byte pages come to slightly less.
constexpr int64_t kWalSizeLimit = 4 << 20;

// One hive: its database (absent when the file neither exists nor may be created) and
// whether this process may write it. Both hives run in WAL mode where the folder allows
// it. Writers of several processes take turns: a write begins immediate, and a busy hive
// is waited for in short, jittered steps for as long as the caller allows (then
// ERROR_BUSY). The machine's hive keeps its -wal and -shm files, so that users who may
// not write its folder can still read it.
class Hive {
public:
    // Tries to open for writing and falls back to reading. When neither works FDb stays null: the
    // hive then has a root, no stored keys, and whatever its computed tree gives.
    Hive(bool machine, const std::string& dirAnsi, bool forceReadOnly, int busyMs) : FMachine(machine), FBusyMs(busyMs) {
        const std::string dir = AnsiToUtf8(dirAnsi);
        const std::string path = dir + "/" + (machine ? kMachineHiveFile : kUserHiveFile);
        if (!forceReadOnly) {
            makeDirs(dir, machine ? 0755 : 0700);
            // A missing file passes this test, and the one on the folder below decides whether it
            // can be made. The folder must be writable in any case, because SQLite puts the -wal
            // and -shm files beside the hive.
            bool fileOk = !pathExists(path) || ::access(path.c_str(), W_OK) == 0;
            if (fileOk && ::access(dir.c_str(), W_OK) == 0) {
                if (!machine)
                    keepPrivate(dir, path);
                FWritable = open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
            }
        }
        // Also reached when the open for writing returned false for lack of rights, so a hive that
        // may only be read is still read.
        if (!FDb && pathExists(path))
            open(path, SQLITE_OPEN_READONLY);
    }

    bool writable() const { return FWritable; }
    bool machine() const { return FMachine; }
    const ComputedTree& tree(const RegistryLocation& location) {
        // Built at first use, as it reads several system files. The location matters only for that
        // first call; a new location comes with new Hive objects.
        if (!FTree)
            FTree = FMachine ? machineTree(location) : userTree();
        return *FTree;
    }

    // The id of the row that prepareSchema inserts. 0 stands for "no such key" throughout, and
    // child, walk and the listing methods accept it and find nothing.
    int64_t root() const { return FDb ? 1 : 0; }

    // Fills limit only when the key is found; a caller's value stays as it was otherwise.
    int64_t child(int64_t parent, const std::string& nameUpper, REGSAM* limit = nullptr) {
        if (!FDb || !parent)
            return 0;
        auto st = FDb->prepare("SELECT id, maxaccess FROM keys WHERE parent=?1 AND uname=?2");
        st.bind(1, parent).bind(2, nameUpper);
        if (!st.step())
            return 0;
        if (limit)
            *limit = st.isNull(1) ? KEY_ALL_ACCESS : REGSAM(st.integer(1));
        return st.integer(0);
    }
    // The key below from; limit, when given, receives the key's access limit.
    int64_t walk(int64_t from, const Path& names, REGSAM* limit = nullptr) {
        // Stops with 0 at the first missing name. Each step overwrites limit, so in the end it
        // holds the last key's own, not a mix of the parents'. With no names nothing is read and
        // limit keeps the caller's value.
        for (size_t i = 0; i < names.size() && from; ++i)
            from = child(from, UpperCase1252(names[i]), limit);
        return from;
    }
    bool alive(int64_t id) {
        if (!FDb || !id)
            return false;
        auto st = FDb->prepare("SELECT 1 FROM keys WHERE id=?1");
        st.bind(1, id);
        return st.step();
    }
    // Like mtime, this does not test for a database, so it needs the id of a stored key.
    int64_t parentOf(int64_t id) {
        auto st = FDb->prepare("SELECT parent FROM keys WHERE id=?1");
        st.bind(1, id);
        return st.step() ? st.integer(0) : 0;
    }
    int64_t mtime(int64_t id) {
        auto st = FDb->prepare("SELECT mtime FROM keys WHERE id=?1");
        st.bind(1, id);
        return st.step() ? st.integer(0) : 0;
    }
    // An id of 0, a missing row and a NULL limit all give KEY_ALL_ACCESS, which leaves the
    // decision to the other checks in allowedRights.
    REGSAM limit(int64_t id) {
        if (!FDb || !id)
            return KEY_ALL_ACCESS;
        auto st = FDb->prepare("SELECT maxaccess FROM keys WHERE id=?1");
        st.bind(1, id);
        return (st.step() && !st.isNull(0)) ? REGSAM(st.integer(0)) : KEY_ALL_ACCESS;
    }
    // A limit that allows everything is no limit.
    void setLimit(int64_t id, REGSAM mask) {
        // The limit belongs to this key alone and is not handed down to its sub-keys.
        if ((mask & KEY_ALL_ACCESS) == KEY_ALL_ACCESS) {
            auto clear = FDb->prepare("UPDATE keys SET maxaccess=NULL WHERE id=?1");
            clear.bind(1, id);
            clear.step();
        } else {
            auto set = FDb->prepare("UPDATE keys SET maxaccess=?2 WHERE id=?1");
            set.bind(1, id).bind(2, int64_t(mask));
            set.step();
        }
    }

    // Needs a running write transaction and a name the parent does not have yet; the unique index
    // would fail the insert otherwise. The parent's time changes with it, since its list of
    // sub-keys has.
    int64_t createChild(int64_t parent, const std::string& name) {
        auto st = FDb->prepare("INSERT INTO keys(parent, name, uname, mtime) VALUES(?1, ?2, ?3, ?4)");
        st.bind(1, parent).bind(2, name).bind(3, UpperCase1252(name)).bind(4, fileTimeNow());
        st.step();
        int64_t id = FDb->lastId();
        touch(parent);
        return id;
    }
    // The key of a path, created with its missing parents.
    int64_t ensure(const Path& names) {
        // Names that exist keep their stored spelling; only the missing tail is inserted. Run
        // inside a transaction, so a failure halfway leaves no part of the chain behind.
        int64_t id = root();
        for (const auto& name : names) {
            int64_t next = child(id, UpperCase1252(name));
            id = next ? next : createChild(id, name);
        }
        return id;
    }
    void touch(int64_t id) {
        auto st = FDb->prepare("UPDATE keys SET mtime=?2 WHERE id=?1");
        st.bind(1, id).bind(2, fileTimeNow());
        st.step();
    }

    struct ChildStats {
        DWORD count = 0, maxName = 0;
    };
    ChildStats childStats(int64_t id) {
        ChildStats s;
        if (!FDb || !id)
            return s;
        // max over no rows is NULL, hence coalesce. The names are blobs, so length counts bytes,
        // which in Windows-1252 are characters.
        auto st = FDb->prepare("SELECT count(*), coalesce(max(length(name)), 0) FROM keys WHERE parent=?1");
        st.bind(1, id);
        if (st.step())
            s = {DWORD(st.integer(0)), DWORD(st.integer(1))};
        return s;
    }
    std::vector<std::pair<std::string, int64_t>> children(int64_t id) {
        std::vector<std::pair<std::string, int64_t>> result;
        if (!FDb || !id)
            return result;
        // Blobs sort byte by byte, the same order std::string gives in subKeysOf. childAt must use
        // it too, so that an index means the same key on either way.
        auto st = FDb->prepare("SELECT name, mtime FROM keys WHERE parent=?1 ORDER BY uname");
        st.bind(1, id);
        while (st.step())
            result.emplace_back(st.bytes(0), st.integer(1));
        return result;
    }
    std::optional<std::pair<std::string, int64_t>> childAt(int64_t id, DWORD index) {
        if (!FDb || !id)
            return std::nullopt;
        // The position is counted afresh on each call, so keys added or removed during an
        // enumeration shift the indexes that follow.
        auto st = FDb->prepare("SELECT name, mtime FROM keys WHERE parent=?1 ORDER BY uname LIMIT 1 OFFSET ?2");
        st.bind(1, id).bind(2, int64_t(index));
        if (!st.step())
            return std::nullopt;
        return std::pair(st.bytes(0), st.integer(1));
    }

    std::optional<Value> value(int64_t key, const std::string& nameUpper) {
        if (!FDb || !key)
            return std::nullopt;
        auto st = FDb->prepare("SELECT name, type, data FROM vals WHERE key=?1 AND uname=?2");
        st.bind(1, key).bind(2, nameUpper);
        if (!st.step())
            return std::nullopt;
        return Value{st.bytes(0), DWORD(st.integer(1)), st.bytes(2)};
    }
    std::vector<Value> values(int64_t key) {
        std::vector<Value> result;
        if (!FDb || !key)
            return result;
        // Ordered by id, the order of first writing. valueAt has to use the same order for its
        // indexes.
        auto st = FDb->prepare("SELECT name, type, data FROM vals WHERE key=?1 ORDER BY id");
        st.bind(1, key);
        while (st.step())
            result.push_back({st.bytes(0), DWORD(st.integer(1)), st.bytes(2)});
        return result;
    }
    std::optional<Value> valueAt(int64_t key, DWORD index) {
        if (!FDb || !key)
            return std::nullopt;
        auto st = FDb->prepare("SELECT name, type, data FROM vals WHERE key=?1 ORDER BY id LIMIT 1 OFFSET ?2");
        st.bind(1, key).bind(2, int64_t(index));
        if (!st.step())
            return std::nullopt;
        return Value{st.bytes(0), DWORD(st.integer(1)), st.bytes(2)};
    }
    struct ValueStats {
        DWORD count = 0, maxName = 0, maxData = 0;
    };
    ValueStats valueStats(int64_t key) {
        ValueStats s;
        if (!FDb || !key)
            return s;
        auto st = FDb->prepare("SELECT count(*), coalesce(max(length(name)), 0), coalesce(max(length(data)), 0)"
                               " FROM vals WHERE key=?1");
        st.bind(1, key);
        if (st.step())
            s = {DWORD(st.integer(0)), DWORD(st.integer(1)), DWORD(st.integer(2))};
        return s;
    }
    // A value keeps its place (and the case of its name) when it is written again.
    void setValue(int64_t key, const std::string& name, DWORD type, std::string_view data) {
        const std::string up = UpperCase1252(name);
        // Updating first is what keeps the row, and with it the id that orders the list; a delete
        // and insert would move the value to the end. The stored name is left alone for the same
        // reason.
        auto update = FDb->prepare("UPDATE vals SET type=?3, data=?4 WHERE key=?1 AND uname=?2");
        update.bind(1, key).bind(2, up).bind(3, int64_t(type)).bind(4, data);
        update.step();
        // SQLite counts a matched row even when its new content equals the old, so 0 can only mean
        // that the value does not exist yet.
        if (FDb->changes() == 0) {
            auto insert = FDb->prepare("INSERT INTO vals(key, name, uname, type, data) VALUES(?1, ?2, ?3, ?4, ?5)");
            insert.bind(1, key).bind(2, name).bind(3, up).bind(4, int64_t(type)).bind(5, data);
            insert.step();
        }
        touch(key);
    }
    bool deleteValue(int64_t key, const std::string& nameUpper) {
        auto st = FDb->prepare("DELETE FROM vals WHERE key=?1 AND uname=?2");
        st.bind(1, key).bind(2, nameUpper);
        st.step();
        // Nothing was removed, so the key's time is left alone.
        if (FDb->changes() == 0)
            return false;
        touch(key);
        return true;
    }
    void deleteKey(int64_t id) {
        // Read before the row goes, as it could not be found afterwards. Only this one key is
        // removed: sub-keys would be left without a parent, so the caller checks for them in the
        // same transaction.
        int64_t parent = parentOf(id);
        auto vals = FDb->prepare("DELETE FROM vals WHERE key=?1");
        vals.bind(1, id);
        vals.step();
        auto key = FDb->prepare("DELETE FROM keys WHERE id=?1");
        key.bind(1, id);
        key.step();
        if (parent)
            touch(parent);
    }
    // Removes the values and every sub-key below a key, keeping the key itself.
    void clearKey(int64_t id) {
        // Values go before keys, because the recursion finds the sub-keys through the rows that
        // the second statement deletes. This one starts at the key itself, so its own values go as
        // well; the second starts at its children, so the key's row stays.
        auto vals = FDb->prepare("WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL"
                                 " SELECT k.id FROM keys k JOIN sub ON k.parent = sub.id)"
                                 " DELETE FROM vals WHERE key IN sub");
        vals.bind(1, id);
        vals.step();
        auto keys = FDb->prepare("WITH RECURSIVE sub(id) AS (SELECT id FROM keys WHERE parent=?1 UNION ALL"
                                 " SELECT k.id FROM keys k JOIN sub ON k.parent = sub.id)"
                                 " DELETE FROM keys WHERE id IN sub");
        keys.bind(1, id);
        keys.step();
        touch(id);
    }

    // A write begins: the caller's allowance for a busy hive counts from here.
    void startWrite() { FWriteSince = std::chrono::steady_clock::now(); }
    // Takes the write lock at the start. A transaction that began by reading could find, at its
    // first write, that another process had moved on, and waiting would not help it then. There
    // must be a database, so callers test writable first.
    void begin() { FDb->exec("BEGIN IMMEDIATE"); }
    // Whether a write that met a busy hive may try again, after giving way to the other
    // writer for a moment.
    bool giveWay() {
        // Counts from startWrite over all tries together, so repeated retries cannot outlast the
        // caller's allowance. With an allowance of 0 it refuses at once.
        if (std::chrono::steady_clock::now() - FWriteSince >= std::chrono::milliseconds(FBusyMs))
            return false;
        pause(4);
        return true;
    }
    void commit() { FDb->exec("COMMIT"); }
    // Any failure is ignored: SQLite may have rolled back by itself already, and a throw here
    // would replace the error that is on its way to the caller.
    void rollback() { sqlite3_exec(FDb->handle(), "ROLLBACK", nullptr, nullptr, nullptr); }
    void flush() {
        // A passive checkpoint copies what it can from the -wal file into the hive file without
        // waiting for other readers or writers.
        if (FDb && FWritable)
            sqlite3_wal_checkpoint_v2(FDb->handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }

private:
    // False when the file cannot be opened, or not for writing; a busy or damaged database
    // fails the call instead, and the next call tries again.
    bool open(const std::string& path, int flags) {
        sqlite3* db = nullptr;
        // SQLite's own locking is switched off, which holds only because each use of the
        // connection happens under the registry's one mutex.
        if (sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            // SQLite may hand out a connection object even when the open fails, and it has to be
            // closed as well.
            sqlite3_close(db);
            return false;
        }
        auto database = std::make_unique<Database>(db);
        // Set before the first statement, so that the schema check already waits for a busy file.
        // The handler keeps this pointer, so a Hive must not move; the state holds it through a
        // unique_ptr.
        sqlite3_busy_handler(db, &Hive::onBusy, this);
        try {
            if (flags & SQLITE_OPEN_READWRITE)
                prepareSchema(*database);
            else if (!hasSchema(*database))
                return true; // a read-only file without our tables: an empty hive
        } catch (const RegFailure& f) {
            // Only missing rights make the open "not for writing". Busy or damaged files go on as
            // a failure, the constructor throws, and no half-made hive is kept.
            if (f.code != LONG(ERROR_ACCESS_DENIED))
                throw;
            return false;
        }
        // Handed over only when the tables are ready; an exception before this point closes the
        // connection together with the local pointer.
        FDb = std::move(database);
        return true;
    }

    static bool hasSchema(Database& db) {
        auto probe = db.prepare("SELECT count(*) FROM sqlite_master WHERE type='table' AND name='keys'");
        return probe.step() && probe.integer(0) > 0;
    }

    // Only a new file takes the write lock here, so that starting programs do not queue.
    void prepareSchema(Database& db) {
        // Two programs may both find no tables here. The second then waits for the first at BEGIN
        // IMMEDIATE, and IF NOT EXISTS and INSERT OR IGNORE make its own pass change nothing.
        if (!hasSchema(db)) {
            db.exec("BEGIN IMMEDIATE");
            try {
                db.exec(kSchema);
                auto root =
                    db.prepare("INSERT OR IGNORE INTO keys(id, parent, name, uname, mtime) VALUES(1, 0, ?1, ?1, ?2)");
                root.bind(1, std::string_view()).bind(2, fileTimeNow());
                root.step();
            } catch (...) {
                sqlite3_exec(db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
                throw;
            }
            db.exec("COMMIT");
        }
        // setWalMode asks giveWay whether it may go on, so the clock is started for it here.
        startWrite();
        setWalMode(db);
        // In WAL mode, FULL syncs at each commit, while NORMAL may lose the last commits on a
        // power cut but leaves the database consistent. The machine's hive pays for the stronger
        // promise.
        db.exec(FMachine ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
        db.exec(("PRAGMA journal_size_limit=" + std::to_string(kWalSizeLimit)).c_str());
        if (FMachine) {
            int persist = 1;
            sqlite3_file_control(db.handle(), "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
        }
        // Takes the place of SQLite's automatic checkpoint, which uses the same hook, so onCommit
        // is what keeps the -wal file small from here on.
        sqlite3_wal_hook(db.handle(), &Hive::onCommit, nullptr);
    }

    // Changing the journal mode does not wait for a busy database (two programs making a
    // new hive at once), so it is tried again while the caller allows. A file system
    // without shared memory keeps the rollback journal.
    void setWalMode(Database& db) {
        for (;;) {
            {
                // The block ends the query before the mode is changed, as an open statement could
                // stand in the way. A hive that is in WAL mode already returns here without any
                // change.
                auto current = db.prepare("PRAGMA journal_mode");
                if (current.step() && current.bytes(0) == "wal")
                    return;
            }
            sqlite3_stmt* stmt = nullptr;
            int rc = sqlite3_prepare_v2(db.handle(), "PRAGMA journal_mode=wal", -1, &stmt, nullptr);
            if (rc == SQLITE_OK) {
                rc = sqlite3_step(stmt);
                // A row is an answer even when it names another mode; that is the case of the file
                // system that keeps its rollback journal, and it counts as success.
                rc = rc == SQLITE_ROW ? SQLITE_OK : rc;
            }
            sqlite3_finalize(stmt);
            if ((rc & 0xFF) == SQLITE_BUSY && giveWay())
                continue;
            if (rc != SQLITE_OK)
                fail(errorOfSqlite(rc));
            return;
        }
    }

    static void pause(int maxMs) {
        static thread_local std::minstd_rand jitter{std::random_device{}()};
        // pause(4) sleeps between 0.1 and just under 4.1 milliseconds, pause(1) between 0.1 and
        // just under 1.1. Each thread has its own generator, so none is shared.
        std::this_thread::sleep_for(std::chrono::microseconds(100 + jitter() % (unsigned(maxMs) * 1000)));
    }

    // Waits in short steps of random length, so that two writers polling one hive do not
    // fall into step, until the caller's allowance is spent.
    static int onBusy(void* self, int count) {
        auto* hive = static_cast<Hive*>(self);
        auto now = std::chrono::steady_clock::now();
        // SQLite counts the calls for one wait from 0, so this marks the start of a new one.
        if (count == 0)
            hive->FWaitSince = now;
        if (now - hive->FWaitSince >= std::chrono::milliseconds(hive->FBusyMs))
            return 0;
        // The first ten waits are short, for a writer that is nearly done; later ones are longer
        // and cost less. Returning 0 above makes SQLite give up with SQLITE_BUSY.
        pause(count < 10 ? 1 : 4);
        return 1;
    }

    // Checkpoints once the -wal file has grown, truncating it; a checkpoint that cannot
    // finish now is left to a later commit.
    static int onCommit(void*, sqlite3* db, const char* name, int frames) {
        // The result of the checkpoint is dropped on purpose: the commit is already in the -wal
        // file, and an error returned from this hook would make it look failed.
        if (frames >= kCheckpointFrames)
            sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        return SQLITE_OK;
    }

    bool FMachine;
    int FBusyMs;
    // Times one wait inside SQLite, while FWriteSince times a whole write with its retries. Both
    // are held against FBusyMs.
    std::chrono::steady_clock::time_point FWaitSince;
    std::chrono::steady_clock::time_point FWriteSince = std::chrono::steady_clock::now();
    bool FWritable = false;
    std::unique_ptr<Database> FDb;
    std::unique_ptr<ComputedTree> FTree;
};

// Runs a write in one transaction of a hive; a transaction that finds the hive busy
// where no waiting helps (another writer's snapshot moved on) rolls back, gives way and
// runs again while the caller allows.
template <typename F> auto inTransaction(Hive& hive, F&& work) {
    hive.startWrite();
    for (;;) {
        try {
            // Stands outside the inner try, so a begin that fails is not followed by a rollback,
            // yet a busy one is still tried again.
            hive.begin();
            try {
                if constexpr (std::is_void_v<decltype(work())>) {
                    // The work can run more than once, each time after a rollback, so it must look
                    // up in the database again what it relies on and must not add to results of an
                    // earlier run.
                    work();
                    hive.commit();
                    return;
                } else {
                    auto result = work();
                    // Inside the inner try on purpose: a commit that fails is rolled back like
                    // failed work. An error code returned by the work, rather than thrown, is
                    // committed as it is.
                    hive.commit();
                    return result;
                }
            } catch (...) {
                hive.rollback();
                throw;
            }
        } catch (const RegFailure& f) {
            if (f.code != LONG(ERROR_BUSY) || !hive.giveWay())
                throw;
        }
    }
}

// ---- Keys as seen through a handle ----------------------------------------------------

// One hive's key behind a handle. HKEY_CLASSES_ROOT's keys have two sides, the user's
// first; every other key one.
struct Side {
    Hive* hive = nullptr;
    Path path;      // below the hive's root
    std::string up; // the same, upper-cased and joined
    int64_t id = 0; // the stored key, 0 while there is none
    // Tells the two meanings of id 0 apart: with stored set the key was there and has been
    // deleted; without it the key was not stored so far and may still appear.
    bool stored = false;
    // Saves storedNow and allowedRights a second query for the row that was just read. It must not
    // outlive the call, since another process may change the key afterwards; newHandle clears it.
    bool fresh = false;            // id and limit were read in this call
    REGSAM limit = KEY_ALL_ACCESS; // the stored key's access limit, while fresh
};

struct View {
    std::vector<Side> sides;
    // Such a view has no sides, so code that needs one must test this flag before calling primary.
    bool usersRoot = false; // HKEY_USERS itself
};

struct KeyHandle {
    View view;
    REGSAM granted = 0;
};

struct State {
    // Held by guarded and by SetRegistryLocation for the whole call. The helpers here assume it is
    // held and take no lock themselves.
    std::mutex mutex;
    std::optional<RegistryLocation> location;
    std::unique_ptr<Hive> user, machine;
    std::unordered_map<uintptr_t, KeyHandle> handles;
    uintptr_t next = 0x1000;
};

// Lives to the end of the process: no destructor order to care about.
State& state() {
    static State* s = new State;
    return *s;
}

const RegistryLocation& location() {
    State& s = state();
    if (!s.location)
        s.location = DefaultRegistryLocation();
    return *s.location;
}

Hive& userHive() {
    State& s = state();
    // When the constructor throws, the pointer stays null and the next call tries to open the hive
    // again. machineHive works the same way.
    if (!s.user)
        s.user = std::make_unique<Hive>(false, location().UserDir, false, location().BusyMilliseconds);
    return *s.user;
}

Hive& machineHive() {
    State& s = state();
    if (!s.machine)
        s.machine =
            std::make_unique<Hive>(true, location().MachineDir, location().MachineReadOnly, location().BusyMilliseconds);
    return *s.machine;
}

const ComputedTree& treeOf(Hive& hive) {
    return hive.tree(location());
}

std::string userSid() {
    // For user id 1000 this is S-1-22-1-1000, the only name that childView accepts directly below
    // HKEY_USERS.
    return "S-1-22-1-" + std::to_string(getuid());
}

Side makeSide(Hive& hive, Path path) {
    Side s;
    s.hive = &hive;
    // Has to come before the path is moved away on the next line.
    s.up = joinUpper(path);
    s.path = std::move(path);
    s.id = hive.walk(hive.root(), s.path, &s.limit);
    s.stored = s.id != 0;
    // walk reads no limit for an empty path, so a root may not count as fresh; allowedRights then
    // asks the hive for its limit.
    s.fresh = s.stored && !s.path.empty();
    return s;
}

bool isPredefined(HKEY key, uint32_t& low) {
    uintptr_t v = reinterpret_cast<uintptr_t>(key);
    uint64_t high = uint64_t(v) >> 32;
    low = uint32_t(v & 0xFFFFFFFFu);
    // A 64-bit caller may pass these constants sign-extended, 0xFFFFFFFF80000001, or plain,
    // 0x80000001, so both high halves are accepted. low is filled in either way.
    return (high == 0 || high == 0xFFFFFFFFu) && low >= 0x80000000u && low <= 0x80000006u;
}

std::optional<View> rootView(uint32_t low) {
    View v;
    switch (low) {
    case 0x80000000u:
        // The order matters: primary takes the first side present, so the user's classes cover the
        // machine's. classesSideFor relies on both the order and the two-name depth.
        v.sides.push_back(makeSide(userHive(), {"Software", "Classes"}));
        v.sides.push_back(makeSide(machineHive(), {"Software", "Classes"}));
        return v;
    case 0x80000001u:
        v.sides.push_back(makeSide(userHive(), {}));
        return v;
    case 0x80000002u:
        v.sides.push_back(makeSide(machineHive(), {}));
        return v;
    case 0x80000003u:
        v.usersRoot = true;
        return v;
    default:
        // The remaining predefined keys are recognised by isPredefined but have nothing behind
        // them; handleOf turns this into ERROR_INVALID_HANDLE.
        return std::nullopt;
    }
}

// The handle's key; predefined keys are made up on the spot in temp.
KeyHandle& handleOf(HKEY key, KeyHandle& temp) {
    // The result refers either to temp or to the handle table, so temp must live as long as it is
    // used. A reference into the table stays good when openView adds a handle, because an
    // unordered_map does not move its elements.
    uint32_t low = 0;
    if (isPredefined(key, low)) {
        auto view = rootView(low);
        if (!view)
            fail(ERROR_INVALID_HANDLE);
        temp.view = std::move(*view);
        // Everything is granted on paper only; writableSide, allowedRights and the checks in
        // RegCreateKeyExA still refuse what a locked key or a read-only hive forbids.
        temp.granted = KEY_ALL_ACCESS;
        return temp;
    }
    auto& handles = state().handles;
    auto it = handles.find(reinterpret_cast<uintptr_t>(key));
    if (it == handles.end())
        fail(ERROR_INVALID_HANDLE);
    return it->second;
}

void require(const KeyHandle& h, REGSAM rights) {
    // All of the asked rights must be there, not just one of them.
    if ((h.granted & rights) != rights)
        fail(ERROR_ACCESS_DENIED);
}

// Whether a side's key is there now; a stored key that went away stays gone (the handle
// then sees a deleted key), a key not stored at opening is looked for again.
bool storedNow(Side& s) {
    // A hive's root is present even without a database, with id 0, so a predefined key never looks
    // deleted.
    if (s.path.empty()) {
        s.id = s.hive->root();
        return true;
    }
    if (s.id) {
        if (s.fresh || s.hive->alive(s.id))
            return true;
        s.id = 0;
        return false;
    }
    // The key existed only as a computed one, or on the other side, when the handle was made.
    // Another handle or process may have stored it since, and it is adopted from then on.
    if (!s.stored) {
        s.id = s.hive->walk(s.hive->root(), s.path);
        s.stored = s.id != 0;
    }
    return s.id != 0;
}

bool present(Side& s) {
    // A computed key stays present when its stored row is deleted, so its handles go on working
    // with the computed part.
    return storedNow(s) || treeOf(*s.hive).exists(s.up);
}

// The side whose values a key shows: the first that is present.
Side& primary(View& v) {
    // Needs a view that is not HKEY_USERS. As a side effect present refreshes each id it looks at,
    // so the side returned has its id up to date for the reads that follow.
    for (auto& s : v.sides)
        if (present(s))
            return s;
    // Nothing is left: a view with a side that was once stored reports a deleted key, any other a
    // key that was not found.
    bool wasStored = std::any_of(v.sides.begin(), v.sides.end(), [](const Side& s) { return s.stored; });
    fail(wasStored ? ERROR_KEY_DELETED : ERROR_FILE_NOT_FOUND);
}

bool anyPresent(View& v) {
    if (v.usersRoot)
        return true;
    for (auto& s : v.sides)
        if (present(s))
            return true;
    return false;
}

View childView(const View& base, const Path& names) {
    if (names.empty())
        return base;
    View v;
    if (base.usersRoot) {
        // The user id text is the only child of HKEY_USERS. Any other name gives a view without
        // sides, which opens as not found and which RegCreateKeyExA refuses.
        if (!SameText1252(names[0], userSid()))
            return v; // no sides: not present
        // The names after the id start at the user hive's root, so HKEY_USERS\S-1-22-1-1000\X is
        // the same key as HKEY_CURRENT_USER\X.
        v.sides.push_back(makeSide(userHive(), Path(names.begin() + 1, names.end())));
        return v;
    }
    for (const auto& s : base.sides) {
        Path path = s.path;
        path.insert(path.end(), names.begin(), names.end());
        Side c;
        c.hive = s.hive;
        c.up = joinUpper(path);
        c.path = std::move(path);
        // From a stored parent only the new names are walked. Without one, for instance below a
        // key that is only computed, the whole path is looked up from the root.
        c.id = s.id ? s.hive->walk(s.id, names, &c.limit) : s.hive->walk(s.hive->root(), c.path, &c.limit);
        c.stored = c.id != 0;
        c.fresh = c.stored;
        v.sides.push_back(std::move(c));
    }
    return v;
}

bool viewPresent(View& v) {
    return v.usersRoot || (!v.sides.empty() && anyPresent(v));
}

// What a handle of this key may be granted.
REGSAM allowedRights(View& v) {
    if (v.usersRoot)
        return KEY_READ;
    // Only the side shown decides: a user's class key that covers the machine's brings its own
    // rules. The grant is what the lock, the stored limit and the state of the hive all permit.
    Side& p = primary(v);
    REGSAM allowed = KEY_ALL_ACCESS;
    if (treeOf(*p.hive).locked(p.up))
        allowed &= KEY_READ;
    if (p.id)
        allowed &= p.fresh ? p.limit : p.hive->limit(p.id);
    if (!p.hive->writable())
        allowed &= ~kWriteRights;
    return allowed;
}

REGSAM normalizeRights(REGSAM desired) {
    // The WOW64 flags choose between two registry views on Windows, and here there is one.
    // MAXIMUM_ALLOWED is dropped as well, so openView has to look for it in the caller's original
    // mask.
    REGSAM r = desired & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY | SYNCHRONIZE | MAXIMUM_ALLOWED);
    if (r & GENERIC_READ)
        r |= KEY_READ;
    if (r & GENERIC_WRITE)
        r |= KEY_WRITE;
    if (r & GENERIC_EXECUTE)
        r |= KEY_EXECUTE;
    if (r & GENERIC_ALL)
        r |= KEY_ALL_ACCESS;
    return r & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL);
}

// Handles count up in steps of four below the predefined keys and wrap around, skipping
// those still open.
HKEY newHandle(View view, REGSAM granted) {
    State& s = state();
    // The values run 0x1000, 0x1004 and so on, and return to 0x1000 from 0x7FFFFFF0. They stay
    // under 0x80000000, so isPredefined cannot take one for a predefined key.
    auto advance = [&] { s.next = s.next >= 0x7FFFFFF0u ? 0x1000 : s.next + 4; };
    while (s.handles.count(s.next))
        advance();
    uintptr_t value = s.next;
    advance();
    for (auto& side : view.sides)
        side.fresh = false; // a kept handle checks its key again on every use
    s.handles.emplace(value, KeyHandle{std::move(view), granted});
    return reinterpret_cast<HKEY>(value);
}

// Below HKEY_CLASSES_ROOT the machine's classes receive new keys, unless the nearest
// existing parent is the user's alone.
size_t classesSideFor(const View& base, const Path& names) {
    // Returns an index into the two sides, 0 for the user's and 1 for the machine's. For the names
    // a, b and c it looks at a\b, then a, then the base itself, and the first that is present
    // anywhere decides.
    for (size_t n = names.size(); n-- > 0;) {
        View parent = childView(base, Path(names.begin(), names.begin() + long(n)));
        if (parent.sides[0].path.size() <= 2) // the classes root itself
            return 1;
        bool user = present(parent.sides[0]), machine = present(parent.sides[1]);
        if (user || machine)
            return (user && !machine) ? 0 : 1;
    }
    return 1;
}

HKEY openView(View view, REGSAM desired) {
    if (!viewPresent(view))
        fail(ERROR_FILE_NOT_FOUND);
    REGSAM allowed = allowedRights(view);
    REGSAM wanted = normalizeRights(desired);
    // A single right that is not allowed refuses the whole open; rights are not quietly dropped.
    // Only MAXIMUM_ALLOWED takes what there is, and rights named beside it must still be allowed.
    if (wanted & ~allowed)
        fail(ERROR_ACCESS_DENIED);
    return newHandle(std::move(view), (desired & MAXIMUM_ALLOWED) ? allowed : wanted);
}

// The side a write of values goes to, checked for the hive's and the key's rules.
Side& writableSide(View& v) {
    if (v.usersRoot)
        fail(ERROR_ACCESS_DENIED);
    // The same side that reads show, so a value written through a handle is seen through it again.
    // The rights granted to the handle are not tested here; callers use require for that.
    Side& p = primary(v);
    if (!p.hive->writable() || treeOf(*p.hive).locked(p.up))
        fail(ERROR_ACCESS_DENIED);
    return p;
}

// The stored key of a side, created with its parents when it exists only as a computed key.
int64_t materialize(Side& s) {
    // May insert rows, so it belongs inside a transaction. On a retry storedNow notices that an id
    // from the rolled-back try is gone, and the path is made again.
    if (!storedNow(s)) {
        s.id = s.hive->ensure(s.path);
        s.stored = true;
    }
    return s.id;
}

// ---- Merged reads -------------------------------------------------------------------

std::optional<Value> valueOf(Side& s, const std::string& nameUpper) {
    // A computed value hides a stored one of the same name. The stored id is used as it stands, so
    // the side must have come through primary or present in this call.
    if (const Value* v = treeOf(*s.hive).value(s.up, nameUpper))
        return *v;
    return s.id ? s.hive->value(s.id, nameUpper) : std::nullopt;
}

// Computed values first, then the stored ones that they do not hide.
std::vector<Value> valuesOf(Side& s) {
    std::vector<Value> result;
    const ComputedTree::Key* computed = treeOf(*s.hive).key(s.up);
    if (computed)
        result = computed->values;
    for (auto& v : s.id ? s.hive->values(s.id) : std::vector<Value>{}) {
        const std::string up = UpperCase1252(v.name);
        // Stored values under a computed name can exist from before the name was computed or from
        // another writer; they are skipped so that each name is listed once.
        if (!computed || !treeOf(*s.hive).value(s.up, up))
            result.push_back(std::move(v));
    }
    return result;
}

bool hasComputedValues(Side& s) {
    const ComputedTree::Key* k = treeOf(*s.hive).key(s.up);
    return k && !k->values.empty();
}

std::optional<Value> valueAt(Side& s, DWORD index) {
    // Without computed values the database can fetch the single row. Otherwise the merged list is
    // built for each index, which keeps the order equal to that of valuesOf.
    if (!hasComputedValues(s))
        return s.id ? s.hive->valueAt(s.id, index) : std::nullopt;
    auto all = valuesOf(s);
    if (index >= all.size())
        return std::nullopt;
    return all[index];
}

struct SubKey {
    std::string up, name;
    int64_t time = 0;
};

// The sub-keys of every side, merged and sorted by their upper-cased names.
std::vector<SubKey> subKeysOf(View& v) {
    std::vector<SubKey> result;
    if (v.usersRoot) {
        result.push_back({UpperCase1252(userSid()), userSid(), fileTimeNow()});
        return result;
    }
    for (auto& s : v.sides) {
        // A side that is absent adds nothing; the other may still have sub-keys.
        if (!present(s))
            continue;
        for (auto& [name, time] : s.hive->children(s.id))
            result.push_back({UpperCase1252(name), name, time});
        if (auto computed = treeOf(*s.hive).children(s.up))
            for (const auto& [up, name] : *computed)
                result.push_back({up, name, treeOf(*s.hive).time()});
    }
    // The user's side was added before the machine's, and stored keys before computed ones. The
    // stable sort keeps that order among equal names, so the spelling and time that survive come
    // from the first source.
    std::stable_sort(result.begin(), result.end(), [](const SubKey& a, const SubKey& b) { return a.up < b.up; });
    result.erase(
        std::unique(result.begin(), result.end(), [](const SubKey& a, const SubKey& b) { return a.up == b.up; }),
        result.end());
    return result;
}

// With one side and no computed children, the rows in the database are the whole list, so counting
// and indexing can be left to SQL instead of merging everything.
bool simpleKey(View& v) {
    if (v.usersRoot || v.sides.size() != 1)
        return false;
    Side& s = v.sides[0];
    return !treeOf(*s.hive).children(s.up);
}

std::optional<SubKey> subKeyAt(View& v, DWORD index) {
    if (simpleKey(v)) {
        Side& s = primary(v);
        auto child = s.hive->childAt(s.id, index);
        if (!child)
            return std::nullopt;
        return SubKey{UpperCase1252(child->first), child->first, child->second};
    }
    // Called only for its failure: subKeysOf skips absent sides, and a deleted key would otherwise
    // look like one without sub-keys.
    if (!v.usersRoot)
        primary(v);
    auto all = subKeysOf(v);
    if (index >= all.size())
        return std::nullopt;
    return all[index];
}

// ---- Buffers ------------------------------------------------------------------------

// Copies a name with its terminator into a buffer of *size characters; ERROR_MORE_DATA
// when it does not fit. *size receives the length without the terminator.
void deliverName(const std::string& name, LPSTR buffer, LPDWORD size) {
    // The size passed in counts the final zero, the size returned does not: "abc" needs 4 and
    // reports 3. When it does not fit, neither the buffer nor *size is changed.
    if (*size <= name.size())
        fail(ERROR_MORE_DATA);
    std::memcpy(buffer, name.data(), name.size());
    buffer[name.size()] = '\0';
    *size = DWORD(name.size());
}

// The data rules of RegQueryValueExA: a size query without buffer, ERROR_MORE_DATA with
// the size needed when the buffer is too small.
LONG deliverData(const std::string& data, LPBYTE buffer, LPDWORD size) {
    if (!size)
        return ERROR_SUCCESS;
    const DWORD need = DWORD(data.size());
    if (buffer) {
        // With six bytes of data and room for four, *size becomes 6 and the buffer stays
        // untouched. A null size is accepted and asks only whether the value exists.
        if (*size < need) {
            *size = need;
            return ERROR_MORE_DATA;
        }
        std::memcpy(buffer, data.data(), data.size());
    }
    *size = need;
    return ERROR_SUCCESS;
}

// ---- Boundary -----------------------------------------------------------------------

template <typename F> LONG guarded(F&& body) {
    State& s = state();
    // The mutex is not recursive, so nothing that runs inside body may call a registry function
    // that locks. It is held while a busy hive is waited for, so other threads wait as well.
    std::lock_guard<std::mutex> lock(s.mutex);
    try {
        return finish(body());
    } catch (const RegFailure& f) {
        return finish(f.code);
    } catch (const std::bad_alloc&) {
        return finish(ERROR_NOT_ENOUGH_MEMORY);
    }
}

std::string nameArg(LPCSTR name) {
    // Null and "" mean the same: the key itself for a sub-key, the default value for a value name.
    return name ? name : "";
}

// ---- Sub-tree files -----------------------------------------------------------------

// Exports end with a mark that counts their keys and values and carries a checksum of
// everything before it, so that a file cut off anywhere is refused. Files of the first
// form had no mark and are read without the check.
constexpr const char* kExportHeader = "VELANTI-REGISTRY 2";
constexpr const char* kUnsealedExportHeader = "VELANTI-REGISTRY 1";

// Windows' limits, and a bound on the file, applied before anything is restored.
constexpr size_t kMaxKeyName = 255;
constexpr size_t kMaxValueName = 16383;
constexpr size_t kMaxKeyDepth = 512;
// 67108864 bytes. A larger file makes readFile fail with EFBIG, which RegRestoreKeyA reports as
// ERROR_FILE_TOO_LARGE.
constexpr size_t kMaxExportBytes = size_t(64) << 20;

// Names travel percent-encoded behind a colon, so that blanks and line ends cannot break
// a line and the empty name has a form.
std::string encodeName(std::string_view name) {
    static const char* hex = "0123456789ABCDEF";
    std::string out = ":";
    for (char ch : name) {
        unsigned char c = static_cast<unsigned char>(ch);
        // "My Key" becomes ":My%20Key" and the byte E9 becomes %E9. "%" is encoded itself so that
        // decoding has one meaning. The backslash is not, so a key's whole relative path fits in
        // one field.
        if (c <= 0x20 || c == '%' || c >= 0x7F) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::optional<std::string> decodeName(std::string_view field) {
    if (field.empty() || field[0] != ':')
        return std::nullopt;
    std::string out;
    for (size_t i = 1; i < field.size(); ++i) {
        if (field[i] != '%') {
            out += field[i];
            continue;
        }
        // Two characters must follow the "%". In ":a%2" it sits at index 2 of 4, so 2 + 2 reaches
        // the end and the field is refused; in ":%20" it sits at 1 and passes.
        if (i + 2 >= field.size())
            return std::nullopt;
        int a = hexDigit(field[i + 1]), b = hexDigit(field[i + 2]);
        if (a < 0 || b < 0)
            return std::nullopt;
        out += char(a * 16 + b);
        i += 2;
    }
    return out;
}

std::string encodeData(std::string_view data) {
    static const char* hex = "0123456789ABCDEF";
    // The leading "=" gives empty data a visible field, which the blank-separated reading in
    // parseExport needs. The bytes 01 FF become "=01FF".
    std::string out = "=";
    for (char ch : data) {
        unsigned char c = static_cast<unsigned char>(ch);
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

std::optional<std::string> decodeData(std::string_view field) {
    // One "=" and two digits per byte always make an odd length, so an even one means a digit was
    // lost.
    if (field.empty() || field[0] != '=' || field.size() % 2 == 0)
        return std::nullopt;
    std::string out;
    for (size_t i = 1; i + 1 < field.size(); i += 2) {
        int a = hexDigit(field[i]), b = hexDigit(field[i + 1]);
        if (a < 0 || b < 0)
            return std::nullopt;
        out += char(a * 16 + b);
    }
    return out;
}

// Keeps the case of the names, unlike joinUpper, because a restore creates keys with this
// spelling.
std::string relativeName(const Path& path) {
    std::string result;
    for (const auto& name : path) {
        if (!result.empty())
            result += '\\';
        result += name;
    }
    return result;
}

// Writes a key and everything below it as the merged view shows it, leaving out what is
// computed.
void exportKey(View& v, const Path& relative, std::string& out) {
    // The first line written is "K :", the exported key itself, and parseExport insists on it.
    // Each key comes before its sub-keys, and its V lines follow it directly, since they carry no
    // key name.
    out += "K " + encodeName(relativeName(relative)) + "\n";
    if (!v.usersRoot) {
        Side& p = primary(v);
        const ComputedTree& tree = treeOf(*p.hive);
        for (const auto& value : p.id ? p.hive->values(p.id) : std::vector<Value>{})
            if (!tree.value(p.up, UpperCase1252(value.name)))
                out += "V " + encodeName(value.name) + " " + std::to_string(value.type) + " " + encodeData(value.data) +
                       "\n";
    }
    for (const auto& sub : subKeysOf(v)) {
        View child = childView(v, {sub.name});
        // Another process may have deleted the key since it was listed; it is then left out
        // instead of failing the export.
        if (!viewPresent(child))
            continue;
        Side& cp = primary(child);
        // A locked key is left out with everything below it, as it is made afresh on each system.
        // An unlocked computed key is kept, for the stored values and sub-keys it may have.
        if (treeOf(*cp.hive).locked(cp.up))
            continue;
        Path next = relative;
        next.push_back(sub.name);
        exportKey(child, next, out);
    }
}

struct ImportedKey {
    Path path;
    std::vector<Value> values;
};

// FNV-1a, 64 bits.
std::string checksumOf(std::string_view bytes) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (char c : bytes)
        h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llX", static_cast<unsigned long long>(h));
    return hex;
}

std::string endMark(std::string_view body, size_t keys, size_t values) {
    // Two keys and five values give "E 2 5 " and sixteen hex digits. The line end is part of the
    // mark, so a file cut just before it is refused as well.
    return "E " + std::to_string(keys) + " " + std::to_string(values) + " " + checksumOf(body) + "\n";
}

size_t countLines(std::string_view text, std::string_view start) {
    // The first line has no line end before it and is tested on its own. Since encoded names and
    // data hold neither blanks nor line ends, a match after "\n" is a real line start.
    size_t n = text.substr(0, start.size()) == start ? 1 : 0;
    for (size_t pos = text.find(std::string("\n") + std::string(start)); pos != text.npos;
         pos = text.find(std::string("\n") + std::string(start), pos + 1))
        ++n;
    return n;
}

// The part of an export before its end mark; a sealed export whose mark is missing, not
// its last line or does not match is refused.
std::string_view exportBody(std::string_view text) {
    const size_t headerEnd = text.find('\n');
    std::string_view header = text.substr(0, headerEnd);
    if (!header.empty() && header.back() == '\r')
        header.remove_suffix(1);
    if (header == kUnsealedExportHeader)
        return text;
    if (header != kExportHeader || headerEnd == text.npos || text.back() != '\n')
        fail(ERROR_REGISTRY_CORRUPT);
    // Starts the search before the final line end, so it finds the one that ends the line above.
    // When there is none, npos + 1 wraps to 0 and the test below refuses a file that is only a
    // header.
    const size_t markStart = text.rfind('\n', text.size() - 2) + 1;
    std::string_view body = text.substr(0, markStart);
    // The mark is worked out again from the body and compared as text, which checks both counts
    // and the checksum at once.
    if (markStart <= headerEnd || text.substr(markStart) != endMark(body, countLines(body, "K "), countLines(body, "V ")))
        fail(ERROR_REGISTRY_CORRUPT);
    return body;
}

void checkName(const std::string& name, size_t limit) {
    // A "%00" in the file would decode to a zero byte, and callers could not name such a key,
    // since their names end at the first zero.
    if (name.size() > limit || name.find('\0') != std::string::npos)
        fail(ERROR_REGISTRY_CORRUPT);
}

// The keys of an export to be restored depth levels below a hive's root.
std::vector<ImportedKey> parseExport(const std::string& text, size_t depth) {
    std::vector<ImportedKey> keys;
    auto all = lines(std::string(exportBody(text)));
    if (all.empty())
        fail(ERROR_REGISTRY_CORRUPT);
    for (size_t i = 1; i < all.size(); ++i) {
        const std::string& line = all[i];
        if (line.empty())
            continue;
        std::istringstream in(line);
        std::string kind, a, b, c, extra;
        in >> kind >> a;
        if (kind == "K" && !(in >> extra)) {
            auto name = decodeName(a);
            if (!name)
                fail(ERROR_REGISTRY_CORRUPT);
            try {
                keys.push_back({splitSubKey(*name), {}});
            } catch (const RegFailure&) {
                // The bad path is in the file, not in an argument of the caller, so
                // ERROR_BAD_PATHNAME is replaced by the error for a damaged file.
                fail(ERROR_REGISTRY_CORRUPT);
            }
            for (const auto& part : keys.back().path)
                checkName(part, kMaxKeyName);
            // depth is that of the key restored into, so the limit holds for the place where the
            // keys will end up.
            if (depth + keys.back().path.size() > kMaxKeyDepth)
                fail(ERROR_REGISTRY_CORRUPT);
        } else if (kind == "V" && (in >> b >> c) && !(in >> extra) && !keys.empty()) {
            auto name = decodeName(a);
            auto data = decodeData(c);
            char* end = nullptr;
            unsigned long type = std::strtoul(b.c_str(), &end, 10);
            // The test on *end refuses trailing text such as "1x", and the upper bound keeps a
            // 64-bit number from being cut to a DWORD.
            if (!name || !data || b.empty() || *end != '\0' || type > 0xFFFFFFFFul)
                fail(ERROR_REGISTRY_CORRUPT);
            checkName(*name, kMaxValueName);
            keys.back().values.push_back({*name, DWORD(type), *data});
        } else {
            fail(ERROR_REGISTRY_CORRUPT);
        }
    }
    // The first key must be the exported key itself, with an empty path, or the file has no place
    // for that key's own values.
    if (keys.empty() || !keys[0].path.empty())
        fail(ERROR_REGISTRY_CORRUPT);
    return keys;
}

LONG restoreInto(Side& target, const std::vector<ImportedKey>& keys) {
    Hive& hive = *target.hive;
    // Clearing and filling are one transaction, so a failure in the middle brings back the old
    // content and other processes see either the old tree or the new one.
    inTransaction(hive, [&] {
        int64_t root = materialize(target);
        hive.clearKey(root);
        for (const auto& key : keys) {
            int64_t id = root;
            for (const auto& name : key.path) {
                // Parents that the file does not list are created on the way, and a key listed
                // twice is merged. Access limits of the old sub-keys are gone afterwards, as an
                // export does not hold them.
                int64_t next = hive.child(id, UpperCase1252(name));
                id = next ? next : hive.createChild(id, name);
            }
            for (const auto& value : key.values)
                hive.setValue(id, value.name, value.type, value.data);
        }
    });
    return ERROR_SUCCESS;
}

bool isLocalMachine(std::string name) {
    // Accepts the "\\NAME" form that Windows callers use. A null or empty name, or one of
    // backslashes only, means this machine.
    while (!name.empty() && name[0] == '\\')
        name.erase(0, 1);
    if (name.empty())
        return true;
    if (SameText1252(name, ComputerName()) || SameText1252(name, "localhost") || name == "127.0.0.1" || name == ".")
        return true;
    // One byte is held back and stays zero, because gethostname need not end a name that it had to
    // cut.
    char host[256] = {};
    return ::gethostname(host, sizeof host - 1) == 0 && SameText1252(name, Utf8ToAnsi(host));
}

} // namespace

// ---- The calls ------------------------------------------------------------------------

RegistryLocation DefaultRegistryLocation() {
    RegistryLocation loc;
    // Set alone, this moves both hives into one folder; the second variable overrides it for the
    // machine's hive only. Empty variables count as unset.
    const std::string dir = env("KX_REGISTRY_DIR");
    const std::string machineDir = env("KX_REGISTRY_MACHINE_DIR");
    loc.UserDir = Utf8ToAnsi(!dir.empty() ? dir : xdgBase("XDG_CONFIG_HOME", "/.config") + "/velanti/registry");
    loc.MachineDir = Utf8ToAnsi(!machineDir.empty() ? machineDir : !dir.empty() ? dir : "/var/lib/velanti/registry");
    loc.MimeTypesFiles = {"/etc/mime.types"};
    // The user's file is listed before the system's, and contentTypes lets earlier files win.
    loc.MimeGlobsFiles.push_back(Utf8ToAnsi(xdgBase("XDG_DATA_HOME", "/.local/share") + "/mime/globs2"));
    for (const auto& d : xdgList("XDG_DATA_DIRS", "/usr/local/share:/usr/share"))
        loc.MimeGlobsFiles.push_back(Utf8ToAnsi(d + "/mime/globs2"));
    return loc;
}

void SetRegistryLocation(const RegistryLocation& loc) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The handles go first because their sides point to the hives deleted next. Any handle a
    // program still holds gives ERROR_INVALID_HANDLE from now on or, once its number is given out
    // again, stands for the new key.
    s.handles.clear();
    s.user.reset();
    s.machine.reset();
    s.location = loc;
}

LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
    return guarded([&]() -> LONG {
        if (!phkResult)
            fail(ERROR_INVALID_PARAMETER);
        *phkResult = nullptr;
        // The result was set to null above, so from here on a failure leaves the caller with no
        // stale handle.
        KeyHandle temp;
        KeyHandle& base = handleOf(hKey, temp);
        if (!base.view.usersRoot)
            primary(base.view); // a deleted key has no sub-keys to open
        View view = childView(base.view, splitSubKey(nameArg(lpSubKey)));
        *phkResult = openView(std::move(view), samDesired);
        return ERROR_SUCCESS;
    });
}

LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR, DWORD dwOptions, REGSAM samDesired, const void*,
                     PHKEY phkResult, LPDWORD lpdwDisposition) {
    return guarded([&]() -> LONG {
        if (!phkResult || !lpSubKey)
            fail(ERROR_INVALID_PARAMETER);
        *phkResult = nullptr;
        // Volatile keys would have to vanish at a restart and links would have to be followed;
        // neither is kept here, so they are refused rather than made as plain keys.
        if (dwOptions & (REG_OPTION_VOLATILE | REG_OPTION_CREATE_LINK))
            fail(ERROR_NOT_SUPPORTED);
        KeyHandle temp;
        KeyHandle& base = handleOf(hKey, temp);
        if (!base.view.usersRoot)
            primary(base.view);
        const Path names = splitSubKey(lpSubKey);
        View view = childView(base.view, names);
        // An existing key, stored or computed, is only opened, so the right to create sub-keys is
        // not asked for in this case.
        if (viewPresent(view)) {
            *phkResult = openView(std::move(view), samDesired);
            if (lpdwDisposition)
                *lpdwDisposition = REG_OPENED_EXISTING_KEY;
            return ERROR_SUCCESS;
        }
        require(base, KEY_CREATE_SUB_KEY);
        if (view.sides.empty())
            fail(ERROR_ACCESS_DENIED); // below HKEY_USERS itself
        // Only views below HKEY_CLASSES_ROOT have two sides; for the others the single side is the
        // target.
        Side& side = view.sides[view.sides.size() == 2 ? classesSideFor(base.view, names) : 0];
        Hive& hive = *side.hive;
        if (!hive.writable())
            fail(ERROR_ACCESS_DENIED);
        // The nearest existing parent decides whether a child may be made.
        Path parent = side.path;
        while (!parent.empty()) {
            parent.pop_back();
            std::string up = joinUpper(parent);
            int64_t id = hive.walk(hive.root(), parent);
            if (id || treeOf(hive).exists(up) || parent.empty()) {
                // A locked computed key takes no sub-keys, and a stored one only when its limit
                // leaves KEY_CREATE_SUB_KEY. An id of 0, a parent that is only computed, has no
                // limit.
                if (treeOf(hive).locked(up) || (hive.limit(id) & KEY_CREATE_SUB_KEY) == 0)
                    fail(ERROR_ACCESS_DENIED);
                break;
            }
        }
        inTransaction(hive, [&] { hive.ensure(side.path); });
        // Built again because the view from before the write found no key and holds no ids.
        View created = childView(base.view, names);
        *phkResult = openView(std::move(created), samDesired);
        if (lpdwDisposition)
            *lpdwDisposition = REG_CREATED_NEW_KEY;
        return ERROR_SUCCESS;
    });
}

LONG RegCloseKey(HKEY hKey) {
    return guarded([&]() -> LONG {
        uint32_t low = 0;
        // Predefined keys are not in the table; closing one succeeds and does nothing.
        if (isPredefined(hKey, low))
            return ERROR_SUCCESS;
        if (state().handles.erase(reinterpret_cast<uintptr_t>(hKey)) == 0)
            fail(ERROR_INVALID_HANDLE);
        return ERROR_SUCCESS;
    });
}

LONG RegFlushKey(HKEY hKey) {
    return guarded([&]() -> LONG {
        KeyHandle temp;
        KeyHandle& h = handleOf(hKey, temp);
        // A key below HKEY_CLASSES_ROOT has two sides, so both hives are flushed; HKEY_USERS has
        // none, and nothing is done.
        for (auto& s : h.view.sides)
            s.hive->flush();
        return ERROR_SUCCESS;
    });
}

LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    return guarded([&]() -> LONG {
        if (lpData && !lpcbData)
            fail(ERROR_INVALID_PARAMETER);
        KeyHandle temp;
        KeyHandle& h = handleOf(hKey, temp);
        require(h, KEY_QUERY_VALUE);
        if (h.view.usersRoot)
            fail(ERROR_FILE_NOT_FOUND);
        const std::string name = UpperCase1252(nameArg(lpValueName));
        // A stored value proves its key alive; only a miss needs the key looked at.
        std::optional<Value> value;
        // A shortcut for the common read: one side, a stored id and no computed entry that could
        // hide the value. It saves the query that asks whether the key still exists.
        if (h.view.sides.size() == 1 && h.view.sides[0].id && !treeOf(*h.view.sides[0].hive).key(h.view.sides[0].up))
            value = h.view.sides[0].hive->value(h.view.sides[0].id, name);
        // primary is what tells a deleted key (ERROR_KEY_DELETED) from a missing value
        // (ERROR_FILE_NOT_FOUND).
        if (!value)
            value = valueOf(primary(h.view), name);
        if (!value)
            fail(ERROR_FILE_NOT_FOUND);
        if (lpType)
            *lpType = value->type;
        return deliverData(value->data, lpData, lpcbData);
    });
}

LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
    return guarded([&]() -> LONG {
        // Null data is accepted with a count of 0 and stores an empty value.
        if (!lpData && cbData)
            fail(ERROR_NOACCESS);
        KeyHandle temp;
        KeyHandle& h = handleOf(hKey, temp);
        require(h, KEY_SET_VALUE);
        Side& side = writableSide(h.view);
        const std::string name = nameArg(lpValueName);
        // A stored value under a computed name would stay hidden, so the write is refused rather
        // than lost from sight.
        if (treeOf(*side.hive).value(side.up, UpperCase1252(name)))
            fail(ERROR_ACCESS_DENIED);
        std::string_view data(reinterpret_cast<const char*>(lpData ? lpData : reinterpret_cast<const BYTE*>("")),
                              cbData);
        inTransaction(*side.hive, [&] {
            int64_t id = materialize(side);
            side.hive->setValue(id, name, dwType, data);
        });
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) {
    return guarded([&]() -> LONG {
        KeyHandle temp;
        KeyHandle& h = handleOf(hKey, temp);
        require(h, KEY_SET_VALUE);
        Side& side = writableSide(h.view);
        const std::string up = UpperCase1252(nameArg(lpValueName));
        if (treeOf(*side.hive).value(side.up, up))
            fail(ERROR_ACCESS_DENIED);
        // The key exists only as a computed one, so it has no stored values to delete. The id is
        // current, because writableSide went through primary.
        if (!side.id)
            fail(ERROR_FILE_NOT_FOUND);
        bool deleted = inTransaction(*side.hive, [&] { return side.hive->deleteValue(side.id, up); });
        return deleted ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
}

LONG RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
    return guarded([&]() -> LONG {
        if (!lpSubKey)
            fail(ERROR_INVALID_PARAMETER);
        uint32_t low = 0;
        // An empty name means the key itself, and a predefined key cannot be deleted.
        if (!*lpSubKey && isPredefined(hKey, low))
            fail(ERROR_ACCESS_DENIED);
        KeyHandle temp;
        KeyHandle& base = handleOf(hKey, temp);
        View view = childView(base.view, splitSubKey(lpSubKey));
        if (!viewPresent(view))
            fail(ERROR_FILE_NOT_FOUND);
        // Counts the sub-keys of both sides and the computed ones, so a key with anything below it
        // stays.
        if (view.usersRoot || !subKeysOf(view).empty())
            fail(ERROR_ACCESS_DENIED);
        // When both sides store the key, only the user's goes in this call, and the machine's then
        // shows through. A side that exists only as a computed key has no row to delete and is
        // passed over.
        auto stored = std::find_if(view.sides.begin(), view.sides.end(), [](Side& s) { return storedNow(s); });
        if (stored == view.sides.end() || stored->path.empty())
            fail(ERROR_ACCESS_DENIED);
        Side& side = *stored;
        Hive& hive = *side.hive;
        if (!hive.writable() || treeOf(hive).exists(side.up) || (hive.limit(side.id) & DELETE) == 0)
            fail(ERROR_ACCESS_DENIED);
        return inTransaction(hive, [&]() -> LONG {
            // Asked again under the write lock, since another process may have added a sub-key
            // after the check above. The code is returned, not thrown, so an empty transaction is
            // committed.
            if (hive.childStats(side.id).count)
                return ERROR_ACCESS_DENIED;
            hive.deleteKey(side.id);
            return ERROR_SUCCESS;
        });
    });
}

LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD, LPSTR lpClass,
                   LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
    return guarded([&]() -> LONG {
        if (!lpName || !lpcchName)
            fail(ERROR_INVALID_PARAMETER);
        KeyHandle temp;
        KeyHandle& h = handleOf(hKey, temp);
        require(h, KEY_ENUMERATE_SUB_KEYS);
        auto sub = subKeyAt(h.view, dwIndex);
        if (!sub)
            fail(ERROR_NO_MORE_ITEMS);
        // Comes before the other outputs: when the name does not fit, neither the class nor the
        // time is written.
        deliverName(sub->name, lpName, lpcchName);
        // Classes passed to RegCreateKeyExA are not kept, so an empty one is reported.
        if (lpClass && lpcchClass && *lpcchClass > 0)
            lpClass[0] = '\0';
        if (lpcchClass)
            *lpcchClass = 0;
        if (lpftLastWriteTime)
            *lpftLastWriteTime = toFileTime(sub->time);
        return ERROR_SUCCESS;
    });
}

LONG RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD, LPDWORD lpType,
                   LPBYTE lpData, LPDWORD lpcbData) {
    return guarded([&]() -> LONG {
        if (!lpValueName || !lpcchValueName || (lpData && !lpcbData))
            fail(ERROR_INVALID_PARAMETER);
        KeyHandle temp;
        KeyHandle& h = handleOf(hKey, temp);
        require(h, KEY_QUERY_VALUE);
        if (h.view.usersRoot)
            fail(ERROR_NO_MORE_ITEMS);
        auto value = valueAt(primary(h.view), dwIndex);
        if (!value)
            fail(ERROR_NO_MORE_ITEMS);
        // A name that does not fit ends the call here. When only the data is too large, the name
        // and type have already been delivered and *lpcbData tells the size needed.
        deliverName(value->name, lpValueName, lpcchValueName);
        if (lpType)
            *lpType = value->type;
        return deliverData(value->data, lpData, lpcbData);
    });
}

LONG RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD, LPDWORD lpcSubKeys,
                      LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen,
                      LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor, PFILETIME lpftLastWriteTime) {
    return guarded([&]() -> LONG {
        KeyHandle temp;
        KeyHandle& h = handleOf(hKey, temp);
        require(h, KEY_QUERY_VALUE);
        DWORD subKeys = 0, maxSubKey = 0, values = 0, maxValueName = 0, maxValue = 0;
        // Stays as it is only for HKEY_USERS, which has neither a row nor a computed tree.
        int64_t time = fileTimeNow();
        // Both ways must count alike: the SQL one answers from the stored rows, the other merges
        // sides and computed keys first. Name lengths leave out the final zero, while data lengths
        // are the stored bytes.
        if (simpleKey(h.view)) {
            Side& s = primary(h.view);
            auto cs = s.hive->childStats(s.id);
            subKeys = cs.count;
            maxSubKey = cs.maxName;
        } else {
            auto subs = subKeysOf(h.view);
            subKeys = DWORD(subs.size());
            for (const auto& sub : subs)
                maxSubKey = std::max(maxSubKey, DWORD(sub.name.size()));
        }
        if (!h.view.usersRoot) {
            Side& p = primary(h.view);
            if (hasComputedValues(p)) {
                for (const auto& v : valuesOf(p)) {
                    ++values;
                    maxValueName = std::max(maxValueName, DWORD(v.name.size()));
                    maxValue = std::max(maxValue, DWORD(v.data.size()));
                }
            } else {
                auto vs = p.hive->valueStats(p.id);
                values = vs.count;
                maxValueName = vs.maxName;
                maxValue = vs.maxData;
            }
            // A key without a row reports the time at which its computed tree was built.
            time = p.id ? p.hive->mtime(p.id) : treeOf(*p.hive).time();
        }
        if (lpClass && lpcchClass && *lpcchClass > 0)
            lpClass[0] = '\0';
        if (lpcchClass)
            *lpcchClass = 0;
        if (lpcSubKeys)
            *lpcSubKeys = subKeys;
        if (lpcbMaxSubKeyLen)
            *lpcbMaxSubKeyLen = maxSubKey;
        if (lpcbMaxClassLen)
            *lpcbMaxClassLen = 0;
        if (lpcValues)
            *lpcValues = values;
        if (lpcbMaxValueNameLen)
            *lpcbMaxValueNameLen = maxValueName;
        if (lpcbMaxValueLen)
            *lpcbMaxValueLen = maxValue;
        if (lpcbSecurityDescriptor)
            *lpcbSecurityDescriptor = 0;
        if (lpftLastWriteTime)
            *lpftLastWriteTime = toFileTime(time);
        return ERROR_SUCCESS;
    });
}

// The export is written to a file without a name in the target's folder (O_TMPFILE) and
// linked under the name only when complete, so that a save that dies leaves nothing; on a
// file system without such files a hidden temporary file beside the target is renamed.
LONG RegSaveKeyA(HKEY hKey, LPCSTR lpFile, const void*) {
    return guarded([&]() -> LONG {
        if (!lpFile || !*lpFile)
            fail(ERROR_INVALID_PARAMETER);
        KeyHandle temp;
        KeyHandle& h = handleOf(hKey, temp);
        require(h, KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS);
        std::string text = std::string(kExportHeader) + "\n";
        exportKey(h.view, {}, text);
        // The mark covers the header too. Its arguments are worked out before the text grows, so
        // the mark does not count itself.
        text += endMark(text, countLines(text, "K "), countLines(text, "V "));
        std::string native;
        if (!MapPath(lpFile, native))
            fail(ERROR_PATH_NOT_FOUND);
        const std::string path = AnsiToUtf8(native);
        // Gives the answer early; a file that appears after this is still caught by linkat, which
        // does not replace an existing name.
        if (pathExists(path))
            fail(ERROR_ALREADY_EXISTS);
        const size_t slash = native.rfind('/');
        // "/tmp/x" gives "/tmp", "/x" gives "/" and a bare "x" gives ".". A slash at 0 has to be
        // kept, as an empty folder name could not be opened.
        const std::string folder = slash == std::string::npos ? "." : native.substr(0, slash == 0 ? 1 : slash);
        int fd = ::open(AnsiToUtf8(folder).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        // Stays empty when the nameless file was opened, and the steps below use that to tell the
        // two ways apart. Without a slash, npos + 1 is 0 and the whole name is taken.
        const std::string tempName =
            fd >= 0 ? std::string()
                    : (slash == std::string::npos ? std::string() : native.substr(0, slash + 1)) + "." +
                          native.substr(slash + 1) + "." + RandomHex(16) + ".tmp";
        if (fd < 0)
            fd = OpenRegularFile(AnsiToUtf8(tempName), O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd < 0)
            fail(FileErrorFromErrno(errno, native));
        DWORD code = ERROR_SUCCESS;
        bool linked = false;
        // The data is synced before the file gets its name, so the name does not appear ahead of
        // the content even if the system stops.
        if (!WriteOpenFile(fd, text, "RegSaveKeyA", native) || ::fsync(fd) != 0) {
            code = errno == ENOSPC || errno == EDQUOT ? ERROR_DISK_FULL : ERROR_CANTWRITE;
        } else if (tempName.empty()) {
            // A file without a name can be linked through its entry in /proc/self/fd;
            // AT_SYMLINK_FOLLOW makes linkat take the open file and not the entry itself.
            const std::string self = "/proc/self/fd/" + std::to_string(fd);
            linked = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
            if (!linked)
                code = errno == EEXIST ? ERROR_ALREADY_EXISTS : FileErrorFromErrno(errno, native);
        }
        // Some file systems report a failed write only at close, so this counts as a failure of
        // the save, unless an earlier error is already there to be reported.
        if (::close(fd) != 0 && code == ERROR_SUCCESS)
            code = ERROR_CANTWRITE;
        // The flags are 0, so the call does not ask for an existing file to be replaced.
        if (code == ERROR_SUCCESS && !tempName.empty() && !MoveFileExA(tempName.c_str(), native.c_str(), 0))
            code = GetLastError();
        // The name was given but the close failed, so the file may be incomplete and its name is
        // taken away again.
        if (code != ERROR_SUCCESS && linked)
            ::unlink(path.c_str());
        if (code != ERROR_SUCCESS && !tempName.empty())
            ::unlink(AnsiToUtf8(tempName).c_str());
        if (code != ERROR_SUCCESS)
            fail(code);
        return ERROR_SUCCESS;
    });
}

LONG RegRestoreKeyA(HKEY hKey, LPCSTR lpFile, DWORD dwFlags) {
    return guarded([&]() -> LONG {
        if (!lpFile)
            fail(ERROR_INVALID_PARAMETER);
        if (dwFlags & REG_WHOLE_HIVE_VOLATILE)
            fail(ERROR_NOT_SUPPORTED);
        KeyHandle temp;
        KeyHandle& h = handleOf(hKey, temp);
        require(h, KEY_SET_VALUE | KEY_CREATE_SUB_KEY);
        Side& side = writableSide(h.view);
        std::string native;
        if (!MapPath(lpFile, native))
            fail(ERROR_PATH_NOT_FOUND);
        auto text = readFile(AnsiToUtf8(native), kMaxExportBytes);
        // Relies on readFile putting back the errno of the failed read.
        if (!text)
            fail(errno == EFBIG ? ERROR_FILE_TOO_LARGE : FileErrorFromErrno(errno, native));
        // The file is parsed and checked to its end before restoreInto touches the hive, so a
        // damaged file changes nothing.
        return restoreInto(side, parseExport(*text, side.path.size()));
    });
}

// This call and the next two refuse without looking at their arguments; they touch no shared state
// and so need no lock.
LONG RegLoadKeyA(HKEY, LPCSTR, LPCSTR) {
    return finish(ERROR_NOT_SUPPORTED);
}

LONG RegUnLoadKeyA(HKEY, LPCSTR) {
    return finish(ERROR_NOT_SUPPORTED);
}

LONG RegReplaceKeyA(HKEY, LPCSTR, LPCSTR, LPCSTR) {
    return finish(ERROR_NOT_SUPPORTED);
}

LONG RegConnectRegistryA(LPCSTR lpMachineName, HKEY hKey, PHKEY phkResult) {
    return guarded([&]() -> LONG {
        if (!phkResult)
            fail(ERROR_INVALID_PARAMETER);
        *phkResult = nullptr;
        uint32_t low = 0;
        if (!isPredefined(hKey, low))
            fail(ERROR_INVALID_HANDLE);
        if (!isLocalMachine(nameArg(lpMachineName)))
            fail(ERROR_BAD_NETPATH);
        KeyHandle temp;
        // The result is an ordinary handle with a fixed set of rights that the caller has to
        // close, unlike the predefined key it was made from.
        KeyHandle& root = handleOf(hKey, temp);
        *phkResult = openView(root.view, MAXIMUM_ALLOWED);
        return ERROR_SUCCESS;
    });
}

LONG RegSetKeyAccessLimit(HKEY hKey, LPCSTR lpSubKey, REGSAM samMaximum) {
    return guarded([&]() -> LONG {
        KeyHandle temp;
        KeyHandle& base = handleOf(hKey, temp);
        View view = childView(base.view, splitSubKey(nameArg(lpSubKey)));
        if (!viewPresent(view))
            fail(ERROR_FILE_NOT_FOUND);
        if (view.usersRoot)
            fail(ERROR_ACCESS_DENIED);
        Side& p = primary(view);
        if (!p.hive->writable())
            fail(ERROR_ACCESS_DENIED);
        // The limit lives in the key's row, so a key that was only computed gets one first.
        // Handles already open keep the rights they were granted; the limit counts for later
        // opens. Passing KEY_ALL_ACCESS removes it.
        inTransaction(*p.hive, [&] { p.hive->setLimit(materialize(p), normalizeRights(samMaximum)); });
        return ERROR_SUCCESS;
    });
}

} // namespace win
