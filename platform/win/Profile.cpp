/*
 * Reads and changes INI files on a POSIX system behind the Windows profile calls. A read maps the
 * file name, takes a parsed IniText from a cache keyed by path and checked by file stamp, and
 * finds sections and keys without regard to case. A write goes past the cache: modifyFile locks
 * the folder, reads the current file, applies one change to its lines, writes the result to a
 * temporary file and renames it over the old one. IniText keeps each line and its ending, so
 * comments, blank lines and layout that a change does not touch survive. Results are also reported
 * through the last-error value.
 */
#include "platform/win/Profile.h"

#include "platform/win/CodePage.h"
#include "platform/win/File.h"
#include "platform/win/Kernel.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace win {

namespace {

// ---- Text ---------------------------------------------------------------------------

bool isBlank(char c) {
    // No '\n' here, since parse has already split the text there. A '\r' can still be in a line,
    // as in "a\r\r\n", where parse takes off just the one next to the '\n'.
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
    // The quotes must be the same character at both ends: "a b" in double quotes loses them, while
    // a value that starts with " and ends with ' stays whole. The size check keeps a lone quote
    // from being taken as a pair; two quotes alone give an empty value.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

// ---- The parsed file ----------------------------------------------------------------

enum class Encoding { Ansi, Utf8, Utf16LE, Utf16BE };

// One key line of a section. The texts are Windows-1252 copies, whatever the file's encoding; line
// is an index into IniText's FLines and is stale as soon as lines are inserted or erased, until
// index() runs again.
struct Entry {
    std::string key; // as written, without blanks
    std::string value;
    size_t line;
};

// A section as line numbers plus its parsed keys. The range from header up to end also covers
// comments and blank lines, which have no entry. Two sections of the same name stay two Section
// objects.
struct Section {
    std::string name;
    size_t header; // line of "[name]"
    size_t end;    // first line after the section
    std::vector<Entry> entries;
};

enum class LineKind { Blank, Comment, Header, Key, Other };

// The result of classify. Its views point into the line passed in, so they must be copied before
// that line's buffer is used again.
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
        // Without a closing bracket the rest of the line is the name: "[abc" names abc. With one,
        // what follows it is ignored: in "[ab] x" close is 3, and the two characters from position
        // 1 give ab.
        size_t close = t.find(']');
        info.kind = LineKind::Header;
        info.name = trim(t.substr(1, close == t.npos ? t.npos : close - 1));
    } else {
        // A line without '=' is a key with an empty value, as eq is npos and substr takes the
        // whole line. The first '=' splits, so "a=b=c" gives a and "b=c".
        size_t eq = t.find('=');
        info.name = trim(t.substr(0, eq));
        if (eq != t.npos)
            info.value = trim(t.substr(eq + 1));
        // A line such as "=x" has no key name. It is left out of the entries but stays in the
        // text.
        info.kind = info.name.empty() ? LineKind::Other : LineKind::Key;
    }
    return info;
}

// UTF-16 to UTF-8 and back without loss: a surrogate without its partner travels in its
// own three-byte form (as WTF-8 carries it), so that a line a write does not touch goes
// back byte for byte.
std::string utf8OfUtf16(std::string_view bytes, bool bigEndian) {
    // Reads the two bytes at i as one code unit; the caller has to make sure that i + 1 is inside
    // the bytes.
    auto unit = [&](size_t i) {
        auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? uint32_t(a << 8 | b) : uint32_t(b << 8 | a);
    };
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        uint32_t c = unit(i);
        // A high surrogate joins with the next unit only when that is a low one. D83D DE00 becomes
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and i moves over the second unit. Any other
        // surrogate falls through to the three-byte branch below.
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
            i += 2;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | c >> 6);
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // Three bytes carry 4 + 6 + 6 bits: 0x20AC gives E2 82 AC.
            out += char(0xE0 | c >> 12);
            out += char(0x80 | (c >> 6 & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | c >> 18);
            out += char(0x80 | (c >> 12 & 0x3F));
            out += char(0x80 | (c >> 6 & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The way back from utf8OfUtf16. Three-byte forms of lone surrogates are not refused but written
// as the single unit they came from, which the lossless round trip depends on.
std::string utf16OfUtf8(std::string_view text, bool bigEndian) {
    std::string out;
    out.reserve(text.size() * 2);
    auto put = [&](uint32_t u) {
        char hi = char(u >> 8), lo = char(u & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    };
    for (size_t i = 0; i < text.size();) {
        auto b = static_cast<unsigned char>(text[i]);
        // Sequence length from the lead byte. A continuation byte in lead position (0x80 to 0xBF)
        // gives 0, which the code below treats as malformed.
        size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
        uint32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
        for (size_t k = 1; k < n; ++k) {
            // Past the end of the text the byte counts as 0, which is no continuation byte, so a
            // cut-off sequence is handled like a malformed one.
            auto f = i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0;
            if ((f & 0xC0) != 0x80) {
                n = 0;
                break;
            }
            c = c << 6 | (f & 0x3F);
        }
        // A malformed sequence costs one byte and gives one U+FFFD; reading goes on at the very
        // next byte, so a valid character behind it is not swallowed.
        if (n == 0) {
            put(0xFFFD);
            ++i;
            continue;
        }
        i += n;
        // Above the 16-bit range a character is split into a surrogate pair: 0x1F600 less 0x10000
        // is 0xF600, giving D800 + 0x3D = D83D and DC00 + 0x200 = DE00.
        if (c >= 0x10000) {
            put(0xD800 + ((c - 0x10000) >> 10));
            put(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            put(c);
        }
    }
    return out;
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
    // Takes the encoding from the byte-order mark, and Ansi without one. The mark is not part of
    // the text; serialize puts it back.
    static IniText parse(std::string bytes) {
        IniText t;
        std::string text;
        if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            t.FEncoding = Encoding::Utf8;
            text = bytes.substr(3);
        } else if (bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0) {
            t.FEncoding = bytes[0] == '\xFF' ? Encoding::Utf16LE : Encoding::Utf16BE;
            // Rounds the bytes after the mark down to whole code units: of 7 bytes, 2 + 5 / 2 * 2
            // = 6 are used and the last goes to FTail.
            const size_t whole = 2 + (bytes.size() - 2) / 2 * 2;
            text = utf8OfUtf16(std::string_view(bytes).substr(2, whole - 2), t.FEncoding == Encoding::Utf16BE);
            t.FTail = bytes.substr(whole);
        } else {
            text = std::move(bytes);
        }
        // The text has to be at its final address before lines are cut from it, as FLines holds
        // views into it.
        t.FText = std::make_shared<const std::string>(std::move(text));
        const std::string_view all = *t.FText;
        // One more than the line feeds is the most lines there can be, so the vectors do not grow
        // while parsing.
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
            // The test nl > start keeps the '\r' within this line; an empty line that ends in a
            // bare '\n' has none.
            bool cr = nl > start && all[nl - 1] == '\r';
            t.FLines.push_back(all.substr(start, nl - start - (cr ? 1 : 0)));
            t.FEnds.push_back(cr ? LineEnd::CrLf : LineEnd::Lf);
            // Lines added later end as the file's first line does. A file without a line feed
            // keeps the default, CRLF.
            if (!newlineSeen)
                t.FNewline = t.FEnds.back();
            newlineSeen = true;
            start = nl + 1;
        }
        t.index();
        return t;
    }

    // Joins the lines with their own endings and restores mark, encoding and FTail. Without a
    // change in between, a file in the Ansi or UTF-8 form comes out with the bytes that parse was
    // given.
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
        case Encoding::Utf16BE:
            return (FEncoding == Encoding::Utf16LE ? "\xFF\xFE" : "\xFE\xFF") +
                   utf16OfUtf8(text, FEncoding == Encoding::Utf16BE) + FTail;
        }
        return text;
    }

    // ---- Reads

    std::vector<std::string> sectionNames() const {
        // A name is listed where its first section stands: for [A], [B], [a] the result is A, B.
        // The comparison is by address, so it tells the first section from later ones of the same
        // name.
        std::vector<std::string> names;
        for (size_t i = 0; i < FSections.size(); ++i)
            if (firstSection(UpperCase1252(FSections[i].name)) == &FSections[i])
                names.push_back(FSections[i].name);
        return names;
    }
    // The first section of that name, or null. The pointer goes into FSections and is valid until
    // the next index().
    const Section* section(std::string_view name) const { return firstSection(UpperCase1252(trim(name))); }
    // Sections are short: a scan costs less than building an index at every parse.
    const Entry* entry(const Section& s, std::string_view key) const {
        // With a key that appears twice in the section the first one wins, here and in setValue,
        // while deleteKey removes both.
        key = trim(key);
        for (const auto& e : s.entries)
            if (SameText1252(e.key, key))
                return &e;
        return nullptr;
    }
    std::vector<std::string> keyNames(const Section& s) const {
        std::vector<std::string> names;
        // Upper-cased names seen so far, so that a repeated key is listed once, in its first
        // spelling.
        std::unordered_set<std::string> seen;
        for (const auto& e : s.entries)
            if (seen.insert(UpperCase1252(e.key)).second)
                names.push_back(e.key);
        return names;
    }
    // Unlike keyNames this keeps repeated keys, and values keep their quotes. Blanks around the
    // '=' go: "a = 1" is given as "a=1".
    std::vector<std::string> sectionLines(const Section& s) const {
        std::vector<std::string> result;
        for (const auto& e : s.entries) {
            // An entry with an empty value may come from "key" or from "key=", so the line itself
            // is asked which it was. Looking for '=' in the raw 8-bit form works for Windows-1252
            // and UTF-8 alike.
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
            // A new section goes to the end of the file as header and key line together; append
            // re-indexes, so this path can return at once.
            append({"[" + std::string(trim(sectionName)) + "]", line});
            return true;
        }
        if (const Entry* e = entry(*s, key)) {
            // The key keeps the spelling the file has, and the line's ending in FEnds is not
            // touched. The views and e->line stay usable here because FSections is not rebuilt
            // before index() below.
            FLines[e->line] = own(fromAnsi(e->key + "=" + std::string(value)));
        } else {
            insert(afterLastLine(*s), {line});
        }
        index();
        return true;
    }

    // Removes every line with this key from the first section of that name; later sections with
    // the same name are left alone. False means that there was nothing to remove, and modifyFile
    // then does not write.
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

    // Removes all sections of this name, not just the one that reads see; otherwise a later
    // duplicate would come into view. Comments and blank lines up to the next header go too.
    bool deleteSection(std::string_view sectionName) {
        const std::string up = UpperCase1252(trim(sectionName));
        bool changed = false;
        // Backwards, because the header and end numbers of earlier sections stay right while later
        // lines are erased; index() runs once at the end.
        for (size_t i = FSections.size(); i-- > 0;) {
            if (UpperCase1252(FSections[i].name) != up)
                continue;
            erase(FSections[i].header, FSections[i].end);
            changed = true;
        }
        index();
        return changed;
    }

    // Puts the given lines in place of everything below the header, comments included. The header
    // line itself stays as written, and an empty list leaves a bare header.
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
        // afterLastLine never answers less than header + 1, so the erased range is at worst empty.
        // Both numbers are taken before the lines move.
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

    // The name must already be trimmed by the caller and upper-cased, as the keys of FByName are.
    const Section* firstSection(const std::string& up) const {
        auto it = FByName.find(up);
        return it == FByName.end() ? nullptr : &FSections[it->second];
    }

    // Where a new line of the section belongs: behind its last line that is not blank, so that the
    // gap before the next section stays below it. For [A], x=1, a blank line and [B] the answer is
    // 2, not 3.
    size_t afterLastLine(const Section& s) const {
        size_t pos = s.header + 1;
        for (size_t i = s.header + 1; i < s.end; ++i)
            if (!trim(FLines[i]).empty())
                pos = i + 1;
        return pos;
    }

    // Puts lines in before position at, converted from Windows-1252 to the file's form. Does not
    // re-index: the caller must call index() before sections are looked up again.
    void insert(size_t at, const std::vector<std::string>& lines) {
        // A last line without an ending would run together with the new text, so it gets one
        // first.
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
    // Removes the lines from up to but not including to. FLines and FEnds must keep the same
    // length, as they are read by the same index.
    void erase(size_t from, size_t to) {
        FLines.erase(FLines.begin() + long(from), FLines.begin() + long(to));
        FEnds.erase(FEnds.begin() + long(from), FEnds.begin() + long(to));
    }

    // Rebuilds all sections from the lines. It has to follow each change of FLines, and it
    // invalidates every Section and Entry pointer handed out before.
    void index() {
        FSections.clear();
        FByName.clear();
        std::string scratch;
        for (size_t i = 0; i < FLines.size(); ++i) {
            // info may point into scratch, which the next pass overwrites; the names and values
            // are therefore copied into the section below.
            LineInfo info = classify(ansiLine(i, scratch));
            if (info.kind == LineKind::Header) {
                if (!FSections.empty())
                    FSections.back().end = i;
                // The end is first set to the end of the file and pulled back when the next header
                // comes.
                FSections.push_back({std::string(info.name), i, FLines.size(), {}});
                // try_emplace does not replace an existing name, which makes the first of several
                // equal sections the one that is found.
                FByName.try_emplace(UpperCase1252(info.name), FSections.size() - 1);
            } else if (info.kind == LineKind::Key && !FSections.empty()) {
                FSections.back().entries.push_back({std::string(info.name), std::string(info.value), i});
            }
        }
    }

    Encoding FEncoding = Encoding::Ansi;
    std::string FTail; // an odd last byte of a UTF-16 file, kept as it was
    // The lines point into the file's text, or into the texts of lines written since.
    std::string_view own(std::string line) {
        FOwned.push_back(std::make_unique<std::string>(std::move(line)));
        return *FOwned.back();
    }

    // Held by pointer so that the characters stay where they are when the IniText is moved; a
    // short string held directly would move along with the object and leave the views dangling.
    std::shared_ptr<const std::string> FText;
    // One allocation per line for the same reason: the vector may grow without moving the texts.
    // Replaced lines stay here until the IniText goes.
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

// Error codes of the write path, with fixed answers for some cases and the file layer's own
// mapping for the rest. The missing file itself is dealt with in modifyFile before this is asked.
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
    case ENXIO:
        return ERROR_CANT_ACCESS_FILE;
    default:
        return ErrorFromErrno(err);
    }
}

// Parsed files, kept while the file's stamp is unchanged.
class ParseCache {
public:
    // Gives the parsed file, or null when it is missing, not a regular file or not readable. The
    // result is shared and const: it stays valid for its holder when the cache drops or replaces
    // the entry.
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
        // Reading and parsing run without the mutex, so a slow file does not hold up other
        // readers. Two threads may parse the same file at once; the later one's entry stays.
        int fd = OpenRegularFile(path, O_RDONLY);
        if (fd < 0)
            return nullptr;
        struct stat opened;
        // The stamp is taken from the open file and before the read. If the file changes during
        // the read, the stored stamp is the older one and the next get reads again.
        auto bytes = ::fstat(fd, &opened) == 0 ? ReadOpenFile(fd) : std::nullopt;
        ::close(fd);
        if (!bytes)
            return nullptr;
        auto text = std::make_shared<const IniText>(IniText::parse(std::move(*bytes)));
        std::lock_guard<std::mutex> lock(FMutex);
        // A plain bound on memory: at 64 files the whole table is emptied and fills again on
        // demand.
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
        // realpath allocates the result with malloc, hence the free.
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            std::string target = real;
            std::free(real);
            return target;
        }
    }
    return path;
}

// Writers of the files in one folder take turns on an exclusive flock of the folder, so
// that the lock never makes the file it guards; a temporary file of a write that is there
// while the lock is held was left by a writer that died.
class FolderLock {
public:
    FolderLock() = default;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock() {
        if (FFd >= 0)
            ::close(FFd);
    }

    // 0 on success, else the errno.
    int acquire(const std::string& dir) {
        // Each acquire opens the folder anew, and flock belongs to that open, so threads of one
        // process exclude each other as processes do. Closing the descriptor in the destructor
        // releases the lock.
        FFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (FFd < 0)
            return errno;
        // A signal may interrupt the wait, which is then simply taken up again.
        while (::flock(FFd, LOCK_EX) != 0)
            if (errno != EINTR)
                return errno;
        return 0;
    }

private:
    int FFd = -1;
};

// The temporary file of a write: ".NAME.<16 hex digits>.tmp" beside the file.
std::string temporaryName(const std::string& base) {
    return "." + base + "." + RandomHex(16) + ".tmp";
}

// Matches exactly the shape that temporaryName makes. For base "a.ini" that is 5 + 2 + 16 + 4 = 27
// characters, with the digits from position 7. The length check comes first, so the positions
// below are inside the name.
bool isTemporaryOf(std::string_view entry, const std::string& base) {
    const std::string_view suffix = ".tmp";
    if (entry.size() != base.size() + 2 + 16 + suffix.size() || entry[0] != '.' ||
        entry.substr(1, base.size()) != base || entry[1 + base.size()] != '.' || !entry.ends_with(suffix))
        return false;
    std::string_view digits = entry.substr(base.size() + 2, 16);
    return std::all_of(digits.begin(), digits.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// Under the folder's lock: removes what writes of the file that died left behind.
void removeStaleTemporaries(const std::string& dir, const std::string& base) {
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return;
    while (const dirent* e = ::readdir(d))
        if (isTemporaryOf(e->d_name, base))
            ::unlinkat(::dirfd(d), e->d_name, 0);
    ::closedir(d);
}

// A named step of a write, where the file layer's fault hook may stop it.
int stepFault(std::string_view call, const char* step, const std::string& native) {
    return InjectedFault(std::string(call) + ":" + step, native);
}

// Rewrites the locked file in place: for folders that the process may not write.
DWORD rewriteInPlace(const std::string& path, const std::string& data, std::string_view call) {
    int fd = OpenRegularFile(path, O_WRONLY);
    if (fd < 0)
        return writeError(errno);
    // The file keeps its inode, owner and mode here, but a stop between the truncation and the end
    // of the write leaves it short; replaceFile therefore takes this way just when it is refused a
    // temporary file.
    bool ok = ::ftruncate(fd, 0) == 0 && WriteOpenFile(fd, data, call, path) && ::fsync(fd) == 0;
    // Saved before close, which may set errno itself.
    int err = errno;
    ok = ::close(fd) == 0 && ok;
    return ok ? ERROR_SUCCESS : writeError(err);
}

// Replaces the locked file (or makes it, when old is null) atomically: a temporary file
// beside it, then a rename; the temporary file keeps the old file's mode and owner.
DWORD replaceFile(const std::string& dir, const std::string& path, const struct stat* old, const std::string& data,
                  std::string_view call) {
    const std::string temp = dir + "/" + temporaryName(path.substr(path.rfind('/') + 1));
    // O_EXCL refuses a name that exists. When an old file is replaced, the copy is open to its
    // owner alone until fchmod sets the old mode; a new file gets 0666 less the umask.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, old ? 0600 : 0666);
    if (fd < 0)
        return (old && (errno == EACCES || errno == EPERM)) ? rewriteInPlace(path, data, call) : writeError(errno);
    int err = stepFault(call, "temporary", temp);
    bool ok = err == 0 && WriteOpenFile(fd, data, call, temp) && (!old || ::fchmod(fd, old->st_mode & 07777) == 0);
    if (ok && old && (old->st_uid != ::geteuid() || old->st_gid != ::getegid()))
        (void)!::fchown(fd, old->st_uid, old->st_gid); // only root can give a file back; others keep theirs
    // The data must be on disk before the rename makes it the file, or a crash could leave the new
    // name with incomplete contents.
    ok = ok && ::fsync(fd) == 0;
    err = err ? err : errno;
    ok = ::close(fd) == 0 && ok;
    // The rename is the moment of change: readers see the old file or the new one, not a mixture.
    // err is set anew by the fault step; when that is 0 and the rename fails, errno is used below.
    if (ok && !(err = stepFault(call, "written", temp)) && ::rename(temp.c_str(), path.c_str()) == 0)
        return ERROR_SUCCESS;
    err = err ? err : errno;
    ::unlink(temp.c_str());
    return writeError(err);
}

// The file's name for the system calls, through the file layer's path mapping.
std::optional<std::string> systemName(std::string_view fileName) {
    std::string native;
    if (!MapPath(fileName, native))
        return std::nullopt;
    // modifyFile forms the same string for the name it passes to forget. Both must stay alike, or
    // the wrong cache entry would be dropped.
    return AnsiToUtf8(native);
}

// Reads, changes and writes back one file under its folder's lock. A change that finds
// nothing to do on a missing file leaves the file missing. The steps "<call>:locked",
// ":temporary", ":written" and ":replaced" go past the fault hook, so that tests can stop
// a write there.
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
    // Splits the path into the folder to lock and the file. "a.ini" gives "." and "./a.ini", so
    // that later searches for the last '/' find one; "/a.ini" gives "/" as folder.
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string file = slash == std::string::npos ? "./" + path : path;
    FolderLock lock;
    if (int err = lock.acquire(dir); err || (err = stepFault(call, "locked", native))) {
        SetLastError(writeError(err));
        return FALSE;
    }
    // Safe to do just here: the lock is held and this write's own temporary file does not exist
    // yet.
    removeStaleTemporaries(dir, file.substr(file.rfind('/') + 1));
    // The file is read under the lock and not from the cache, so the change builds on what the
    // last writer left and no other locked write is lost.
    int fd = OpenRegularFile(file, O_RDONLY);
    // A missing file ends a deletion as a success, since there is nothing to delete. With create
    // set it goes on, with an empty text.
    if (fd < 0 && (errno != ENOENT || !create)) {
        DWORD code = errno == ENOENT ? ERROR_SUCCESS : writeError(errno);
        SetLastError(code);
        return code == ERROR_SUCCESS;
    }
    const bool exists = fd >= 0;
    struct stat old {};
    std::optional<std::string> bytes = std::string();
    if (exists) {
        bytes = ::fstat(fd, &old) == 0 ? ReadOpenFile(fd) : std::nullopt;
        int err = errno;
        ::close(fd);
        if (!bytes) {
            SetLastError(writeError(err));
            return FALSE;
        }
        // A rename needs write permission on the folder, not on the file. Without this check a
        // read-only file would be replaced all the same.
        if (::access(file.c_str(), W_OK) != 0) {
            SetLastError(writeError(errno));
            return FALSE;
        }
    }
    IniText text = IniText::parse(std::move(*bytes));
    if (!change(text)) {
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    DWORD result = replaceFile(dir, file, exists ? &old : nullptr, text.serialize(), call);
    if (result == ERROR_SUCCESS)
        if (int err = stepFault(call, "replaced", native))
            result = writeError(err);
    // Dropped whether or not the write succeeded, under the name that readers use rather than the
    // link's target. The next read parses afresh even if the stamp happened to look the same.
    cache().forget(given);
    SetLastError(result);
    return result == ERROR_SUCCESS ? TRUE : FALSE;
}

// Also the prefix of the step names at the fault hook, as in "WritePrivateProfileStringA:locked".
constexpr const char* kWriteString = "WritePrivateProfileStringA";
constexpr const char* kWriteSection = "WritePrivateProfileSectionA";

// Names and values with a line break are refused, because the text would come back as more than
// one line.
bool hasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

// The reader ends a name at the first ']', so a name that holds one could not be found again.
bool validSection(std::string_view s) {
    return !hasLineBreak(s) && s.find(']') == std::string_view::npos;
}

// Refuses keys that classify would read back as something else: a blank line, a header, a comment,
// or a name cut at its '='.
bool validKey(std::string_view k) {
    std::string_view t = trim(k);
    return !t.empty() && !hasLineBreak(k) && k.find('=') == std::string_view::npos && t[0] != '[' && t[0] != ';';
}

// ---- Buffers ------------------------------------------------------------------------

DWORD copyValue(const std::string& value, LPSTR buffer, DWORD size) {
    if (size == 0)
        return 0;
    // Room for the terminator is kept: "Hello" with size 4 gives "Hel", the result 3 and
    // ERROR_MORE_DATA. With size 0 neither the buffer nor the last error is touched.
    size_t n = std::min<size_t>(value.size(), size - 1);
    std::memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
    SetLastError(n < value.size() ? ERROR_MORE_DATA : ERROR_SUCCESS);
    return DWORD(n);
}

// Writes the items each with its terminator and one more behind the last. The result counts the
// items' terminators but not the final one: "a", "bc" gives 5.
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
        // The 2 are the item's terminator and the closing one. With size 10 and "abc", "defgh",
        // the second needs 4 + 5 + 2 = 11, so 4 characters of it are copied, positions 8 and 9
        // become zero and the result is 8.
        if (pos + item.size() + 2 > size) {
            // After an item that just fitted, pos can be size - 1; the test keeps the unsigned
            // subtraction from wrapping.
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
    // An empty list still ends in two terminators; size is at least 2 here.
    if (pos == 0)
        buffer[1] = '\0';
    SetLastError(ERROR_SUCCESS);
    return DWORD(pos);
}

// Whatever the reason for the failure, readers get null and ERROR_FILE_NOT_FOUND. Callers must
// hold the returned pointer as long as they use a Section or Entry from it.
std::shared_ptr<const IniText> load(std::string_view fileName) {
    auto name = systemName(fileName);
    auto text = name ? cache().get(*name) : nullptr;
    SetLastError(text ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
    return text;
}

// Nothing when file, section or key is missing; an existing key without a value gives an empty
// string. A missing section or key leaves ERROR_SUCCESS, as the file itself was loaded.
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

// Trailing spaces of the default go, tabs stay; null counts as empty.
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
    // A null section asks for the section names, a null key for the section's key names; the
    // default plays no part in either.
    if (!lpAppName)
        return copyList(ProfileSectionNames(lpFileName), lpReturnedString, nSize);
    if (!lpKeyName)
        return copyList(ProfileKeyNames(lpAppName, lpFileName), lpReturnedString, nSize);
    auto value = lookup(lpAppName, lpKeyName, lpFileName);
    // copyValue sets the last error too, so the one from the lookup is saved and put back, unless
    // the copy reports a cut value.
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
    // The default stands in for a missing or empty value. Text without leading digits is not
    // replaced by it: "abc" gives 0, "12abc" gives 12.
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
        // Held at 4294967296, so that more digits cannot overflow the 64-bit number. Its low 32
        // bits are 0, so a value above 4294967295 comes out as 0.
        n = std::min<uint64_t>(n * 10 + uint64_t(c - '0'), uint64_t(UINT_MAX) + 1);
    }
    // A negative number is returned in two's complement: "-5" gives 4294967291, which is -5 again
    // when the caller turns it into an int.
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
    // With all three null there is nothing to write, and the file name is not looked at.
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
    // A null key deletes the section and a null string the key. Both pass false for create, so
    // they do not make a missing file.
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
    // The list ends at an empty item, so lpString must have a second terminator behind its last
    // one.
    for (const char* item = lpString; *item; item += std::strlen(item) + 1) {
        std::string_view rest = item;
        while (!rest.empty()) {
            // An item may itself hold several lines. "a=1\r\nb=2" gives "a=1", then an empty piece
            // between '\r' and '\n' that is skipped, then "b=2".
            size_t br = rest.find_first_of("\r\n");
            std::string_view line = rest.substr(0, br);
            if (!trim(line).empty()) {
                // A header among the lines would start another section in the file; the whole call
                // is refused before anything is written.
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
    // An empty lpString arrives here with no lines: the section is emptied, or made with its
    // header alone.
    return modifyFile(kWriteSection, lpFileName, true, [&](IniText& t) { return t.replaceSection(section, lines); });
}

} // namespace win
