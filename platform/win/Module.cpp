/*
 * Emulates the Windows calls for loading modules and reading version resources on Linux. A module
 * handle is the address of a record in one mutex-guarded table; the record stands for the program,
 * a table of built-in exports or a library opened with dlopen. Loading tries the built-ins first,
 * then a list of candidate file names. Version data comes from a PE resource tree or from a text
 * section of an ELF file. Both end as the same binary block, which GetFileVersionInfoA copies out
 * with spare room behind it and VerQueryValueA then walks, writing converted texts into that room.
 */
#include "platform/win/Module.h"

#include "platform/win/CodePage.h"
#include "platform/win/File.h"
#include "platform/win/Kernel.h"
#include "platform/win/SysInfo.h"
#include "platform/win/Winsock.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <list>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace win {

namespace {

// ---- Module records ----

struct BuiltinModule {
    std::string name; // lower-case Windows file name
    std::vector<ModuleExport> exports;
    // A null pointer means the module exists on each emulated release; otherwise findBuiltin asks
    // this function at every lookup, so the answer may change while the program runs.
    bool (*available)() = nullptr;
};

// One entry per handle given out. The handle is this object's address, so a record must not move
// or be copied while a caller may still hold it.
struct ModuleRecord {
    std::string key; // lower-case Windows file name or the loaded path
    // The dlopen handle, set only for real libraries. It stays null for the program and for
    // built-ins, and the other functions tell the kinds apart by that.
    void* library = nullptr;
    // Points into ModuleTable::builtins, whose entries are replaced in place and not erased, so
    // the pointer stays valid for the life of the table.
    const BuiltinModule* builtin = nullptr;
    // Counts LoadLibraryA calls not yet matched by FreeLibrary. A library holds exactly one dlopen
    // count however high this goes.
    int references = 0;
    bool program = false;
};

// The lists matter here: adding an element leaves the addresses of the others unchanged, and both
// handles and the builtin pointers are such addresses.
struct ModuleTable {
    std::mutex mutex;
    std::list<BuiltinModule> builtins;
    std::list<std::unique_ptr<ModuleRecord>> records;
    bool defaultsRegistered = false;
};

// True when the emulated system is of the NT line and at least major.minor. The minor number
// counts only when the majors are equal: 6.0 passes ntFrom(5, 1) because 6 > 5, while 5.0 fails
// it.
bool ntFrom(DWORD major, DWORD minor) {
    WindowsRelease r = CurrentWindowsRelease();
    return r.PlatformId == VER_PLATFORM_WIN32_NT && (r.Major > major || (r.Major == major && r.Minor >= minor));
}

bool fromXp() {
    return ntFrom(5, 1);
}

// Erases the signature so that functions of different types fit in one export table. The caller of
// GetProcAddress has to cast back to the exact type before calling.
template <typename F> FARPROC proc(F* function) {
    return reinterpret_cast<FARPROC>(function);
}

// Runs with the table's mutex held by modules(), so it fills the list directly;
// RegisterBuiltinModule would lock the same mutex a second time and hang.
void registerDefaults(ModuleTable& t) {
    if (t.defaultsRegistered)
        return;
    t.defaultsRegistered = true;
    t.builtins.push_back({"kernel32.dll",
                          {{"GetNativeSystemInfo", 0, proc(&GetNativeSystemInfo), &fromXp},
                           {"GetSystemInfo", 0, proc(&GetSystemInfo), nullptr}},
                          nullptr});
    // The visual-style library exists from Windows XP on.
    t.builtins.push_back({"uxtheme.dll",
                          {{"IsThemeActive", 0, proc(&IsThemeActive), nullptr},
                           {"IsAppThemed", 0, proc(&IsAppThemed), nullptr},
                           {"GetCurrentThemeName", 0, proc(&GetCurrentThemeName), nullptr}},
                          &fromXp});
    // Winsock 2 on the Linux sockets (Winsock.cpp).
    t.builtins.push_back({"ws2_32.dll", WinsockExports(), &WinsockModuleAvailable});
}

// Returns the table with the defaults in place but no longer locked. Callers take the mutex
// themselves afterwards; calling this while already holding it would deadlock, because std::mutex
// is not recursive.
ModuleTable& modules() {
    static ModuleTable table;
    std::lock_guard lock(table.mutex);
    registerDefaults(table);
    return table;
}

// Maps byte by byte through CharLower1252, so the length stays the same. The cast to unsigned char
// keeps bytes from 0x80 up from turning into negative numbers.
std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = char(CharLower1252(static_cast<unsigned char>(c)));
    return out;
}

// The Windows file name of a library name: without folder, with ".dll" when it has no
// extension, in lower case.
std::string dllKey(std::string_view name) {
    // Both separators count, so "C:\Dir\Foo" gives "foo.dll" and "foo.drv" stays as it is. Each
    // result contains a dot, which programRecord relies on for its own key.
    size_t slash = name.find_last_of("\\/");
    std::string base = lowerAscii(slash == std::string_view::npos ? name : name.substr(slash + 1));
    if (base.find('.') == std::string::npos)
        base += ".dll";
    return base;
}

// Expects a key made by dllKey, as the comparison is exact. A module that is not available on the
// emulated release is treated like one that does not exist.
const BuiltinModule* findBuiltin(ModuleTable& t, const std::string& key) {
    for (const auto& b : t.builtins)
        if (b.name == key && (!b.available || b.available()))
            return &b;
    return nullptr;
}

// Compares addresses only and does not dereference the handle, so a null or foreign value simply
// yields nullptr. Call it with the mutex held, and keep holding it while the record is used.
ModuleRecord* findRecord(ModuleTable& t, HMODULE module) {
    for (auto& r : t.records)
        if (reinterpret_cast<HMODULE>(r.get()) == module)
            return r.get();
    return nullptr;
}

ModuleRecord* findRecordByKey(ModuleTable& t, const std::string& key) {
    for (auto& r : t.records)
        if (r->key == key)
            return r.get();
    return nullptr;
}

// Finds the program's record or creates it on first use, so later calls give the same handle.
ModuleRecord* programRecord(ModuleTable& t) {
    for (auto& r : t.records)
        if (r->program)
            return r.get();
    auto r = std::make_unique<ModuleRecord>();
    r->program = true;
    // No module name can match this key: dllKey would turn the same text into "<program>.dll".
    r->key = "<program>";
    t.records.push_back(std::move(r));
    return t.records.back().get();
}

// Reuses the record of an earlier load so that a built-in keeps one handle. A new record starts
// with no references; LoadLibraryA adds its own, while the kernel32 path of GetModuleHandleA adds
// none.
ModuleRecord* builtinRecord(ModuleTable& t, const BuiltinModule* builtin) {
    if (ModuleRecord* r = findRecordByKey(t, builtin->name))
        return r;
    auto r = std::make_unique<ModuleRecord>();
    r->key = builtin->name;
    r->builtin = builtin;
    t.records.push_back(std::move(r));
    return t.records.back().get();
}

std::string programFile() {
    std::vector<char> buffer(4096);
    for (;;) {
        ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return {};
        // readlink cuts a long path silently and writes no terminator. A result that fills the
        // whole buffer may therefore be incomplete, and the loop retries with twice the room: 4096
        // bytes read into 4096 leads to a second try with 8192.
        if (size_t(n) < buffer.size())
            return Utf8ToAnsi(std::string_view(buffer.data(), size_t(n)));
        buffer.resize(buffer.size() * 2);
    }
}

// Gives the folder without its trailing slash. It is empty when the program's path is unknown or
// the program lies directly in the root folder, and LibraryCandidates then leaves out the folder
// entries.
std::string programFolder() {
    std::string exe = programFile();
    size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

// Asks the dynamic linker for the path it loaded. An empty name is how the linker lists the main
// program, hence the fallback to programFile.
std::string libraryFile(void* library) {
    link_map* map = nullptr;
    if (::dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr ||
        *map->l_name == '\0')
        return programFile();
    // Resolves symbolic links; when that fails the linker's own name is used. realpath allocates
    // the result, so it is freed here, and free accepts the null of a failed call.
    char* real = ::realpath(map->l_name, nullptr);
    std::string name = Utf8ToAnsi(real ? real : map->l_name);
    std::free(real);
    return name;
}

// Builds the name of the environment variable that can redirect a library. The ".dll" ending is
// dropped only in lower case, so pass a key from dllKey: "my-lib.dll" gives "KX_DLL_MY_LIB".
std::string environmentKey(std::string_view dll) {
    std::string key = "KX_DLL_";
    std::string_view base =
        dll.substr(0, dll.size() >= 4 && dll.substr(dll.size() - 4) == ".dll" ? dll.size() - 4 : dll.size());
    for (char c : base) {
        bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        key += alnum ? char(CharUpper1252(static_cast<unsigned char>(c))) : '_';
    }
    return key;
}

// The dll field is compared with a dllKey result, so it must be in lower case and carry its
// extension.
struct KnownLibrary {
    const char* dll;
    const char* library;
};

// Windows libraries whose Linux counterpart has another name.
constexpr KnownLibrary kKnownLibraries[] = {
    {"capi2032.dll", "libcapi20.so.3"},
    {"gds32.dll", "libfbclient.so.2"},
    {"fbclient.dll", "libfbclient.so.2"},
};

// Decides whether a name is meant for the Linux loader: a slash anywhere, a ".so" ending or a
// versioned form such as "libx.so.2". The test is case-sensitive.
bool isNativeLibraryName(std::string_view name) {
    return name.find('/') != std::string_view::npos || name.ends_with(".so") ||
           name.find(".so.") != std::string_view::npos;
}

HINSTANCE__* handleOf(ModuleRecord* r) {
    return reinterpret_cast<HMODULE>(r);
}

// ---- Version resources: byte access with bounds ----

uint16_t u16(const BYTE* p) {
    // Assembling the value from single bytes makes the result independent of the host's byte order
    // and lets p point to an unaligned place.
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t u32(const BYTE* p) {
    // Each byte is widened before the shift; a BYTE would be promoted to int, and a top byte of
    // 0x80 or more shifted by 24 would not fit there.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint64_t u64(const BYTE* p) {
    return uint64_t(u32(p)) | (uint64_t(u32(p + 4)) << 32);
}
size_t align4(size_t n) {
    // Rounds up to a multiple of four: 5 gives 8, and 8 stays 8.
    return (n + 3) & ~size_t(3);
}

// Reads ranges of an open file at absolute offsets. It borrows the descriptor: ReadVersionResource
// opens and closes it, so the reader must not outlive that call.
class FileReader {
public:
    explicit FileReader(int fd) : FFd(fd) {
        struct stat st {};
        // With a failed fstat the size is 0, and any read of at least one byte is then refused.
        FSize = ::fstat(fd, &st) == 0 ? uint64_t(st.st_size) : 0;
    }
    uint64_t size() const { return FSize; }
    bool read(uint64_t offset, size_t length, std::vector<BYTE>& out) const {
        // Subtracting instead of adding keeps the test right for huge offsets from a damaged file,
        // where offset + length could wrap. It also means a length is checked against the file
        // before memory is reserved for it.
        if (offset > FSize || length > FSize - offset)
            return false;
        out.resize(length);
        size_t done = 0;
        while (done < length) {
            // pread may deliver less than asked, so the loop continues from what has arrived. A
            // result of 0 means the file has shrunk since its size was taken, and counts as
            // failure.
            ssize_t n = ::pread(FFd, out.data() + done, length - done, off_t(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += size_t(n);
        }
        return true;
    }

private:
    int FFd;
    uint64_t FSize = 0;
};

struct Section {
    uint32_t virtualAddress, virtualSize, rawSize, rawOffset;
};

// Maps a range given by its virtual address to the file; false when any byte of it lies
// outside the section's data.
bool rvaToOffset(const std::vector<Section>& sections, uint32_t rva, uint32_t length, uint64_t& offset) {
    for (const auto& s : sections) {
        // The memory size and the file size of a section may differ, so the larger one decides
        // which section owns the address.
        uint32_t extent = std::max(s.virtualSize, s.rawSize);
        if (rva >= s.virtualAddress && rva - s.virtualAddress < extent) {
            uint64_t delta = rva - s.virtualAddress;
            // The sum is done in 64 bits and cannot wrap. With a section at 0x1000, raw size 0x200
            // and raw offset 0x400, address 0x1100 maps to 0x500; 0x20 bytes at 0x11F0 would end
            // at 0x210 and are refused.
            if (delta + length > s.rawSize)
                return false;
            offset = uint64_t(s.rawOffset) + delta;
            return true;
        }
    }
    return false;
}

constexpr uint32_t kRtVersion = 16;
constexpr size_t kMaxVersionBlock = 0xFFFF; // wLength is 16 bits

// Sets the error and returns false, so that a failing bool function can do both in one return
// statement.
bool failWith(DWORD error) {
    SetLastError(error);
    return false;
}

// Checks the root of a version block: its length and the VS_VERSION_INFO key.
bool plausibleVersionBlock(const std::vector<BYTE>& block) {
    // Six bytes of header and 32 bytes of key: fifteen UTF-16 characters and their terminator.
    // Checking this first keeps the loop below inside the block.
    if (block.size() < 6 + 32)
        return false;
    size_t length = u16(block.data());
    if (length < 6 + 32 || length > block.size())
        return false;
    static const char key[] = "VS_VERSION_INFO";
    for (size_t i = 0; i < 16; ++i)
        if (u16(block.data() + 6 + 2 * i) != uint16_t(i < 15 ? key[i] : 0))
            return false;
    return true;
}

// Follows the resource tree of a PE file: type RT_VERSION, then the first name and the
// first language, to the data of the version block.
bool readPeVersion(const FileReader& file, std::vector<BYTE>& block) {
    std::vector<BYTE> b;
    if (!file.read(0, 64, b))
        return failWith(ERROR_BAD_EXE_FORMAT);
    // The DOS header stores the position of the PE signature at 0x3C; the 64 bytes read above just
    // cover that field.
    uint32_t peOffset = u32(b.data() + 0x3C);
    if (!file.read(peOffset, 24, b) || std::memcmp(b.data(), "PE\0\0", 4) != 0)
        return failWith(ERROR_BAD_EXE_FORMAT);
    // At most 96 sections are looked at, which bounds the table read below; an address in a later
    // section is then not found.
    uint16_t sectionCount = std::min<uint16_t>(u16(b.data() + 6), 96);
    uint16_t optionalSize = u16(b.data() + 20);
    std::vector<BYTE> opt;
    if (optionalSize < 2 || !file.read(uint64_t(peOffset) + 24, optionalSize, opt))
        return failWith(ERROR_BAD_EXE_FORMAT);
    uint16_t magic = u16(opt.data());
    // The count of data directories lies at 108 in a 64-bit (PE32+) optional header and at 92 in a
    // 32-bit one. Zero marks an unknown format.
    size_t countAt = magic == 0x20B ? 108 : magic == 0x10B ? 92 : 0;
    if (countAt == 0 || optionalSize < countAt + 4)
        return failWith(ERROR_BAD_EXE_FORMAT);
    uint32_t dirCount = u32(opt.data() + countAt);
    // The resource directory is the third entry of eight bytes, so two are skipped: 92 + 4 + 16 =
    // 112 for a 32-bit file and 128 for a 64-bit one.
    size_t resourceAt = countAt + 4 + 2 * 8;
    if (dirCount < 3 || optionalSize < resourceAt + 8)
        return failWith(ERROR_RESOURCE_DATA_NOT_FOUND);
    uint32_t resourceRva = u32(opt.data() + resourceAt);
    uint32_t resourceSize = u32(opt.data() + resourceAt + 4);
    if (resourceRva == 0 || resourceSize == 0)
        return failWith(ERROR_RESOURCE_DATA_NOT_FOUND);

    std::vector<BYTE> table;
    // The section table follows the optional header directly, with 40 bytes per section.
    if (!file.read(uint64_t(peOffset) + 24 + optionalSize, size_t(sectionCount) * 40, table))
        return failWith(ERROR_BAD_EXE_FORMAT);
    std::vector<Section> sections;
    for (size_t i = 0; i < sectionCount; ++i) {
        const BYTE* s = table.data() + i * 40;
        sections.push_back({u32(s + 12), u32(s + 8), u32(s + 16), u32(s + 20)});
    }

    // Reads one directory and returns the offset field of the chosen entry.
    auto entry = [&](uint32_t dirOffset, bool byType, uint32_t& result) {
        // dirOffset counts from the start of the resource data, while rvaToOffset wants an address
        // in the image, hence the addition of resourceRva.
        uint64_t at = 0;
        std::vector<BYTE> d;
        if (dirOffset > resourceSize || !rvaToOffset(sections, resourceRva + dirOffset, 16, at) ||
            !file.read(at, 16, d))
            return failWith(ERROR_BAD_EXE_FORMAT);
        // Entries with a name and entries with a number are counted separately but stored one
        // after the other, eight bytes each. Two 16-bit counts cannot overflow the 32-bit sum or
        // its product with 8.
        uint32_t count = uint32_t(u16(d.data() + 12)) + u16(d.data() + 14);
        if (count == 0)
            return failWith(ERROR_RESOURCE_TYPE_NOT_FOUND);
        std::vector<BYTE> entries;
        if (!rvaToOffset(sections, resourceRva + dirOffset + 16, count * 8, at) || !file.read(at, count * 8, entries))
            return failWith(ERROR_BAD_EXE_FORMAT);
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t name = u32(entries.data() + i * 8);
            // At the type level only the version type will do; at the name and language levels the
            // first entry is taken whatever its name is.
            if (!byType || name == kRtVersion) {
                result = u32(entries.data() + i * 8 + 4);
                return true;
            }
        }
        return failWith(ERROR_RESOURCE_TYPE_NOT_FOUND);
    };
    // Type and name lead to sub-directories, the language to the data entry.
    uint32_t typeDir = 0, nameDir = 0, language = 0;
    if (!entry(0, true, typeDir))
        return false;
    // The top bit says that the offset leads to another directory, and the remaining bits are the
    // offset: 0x80000018 means the directory at 0x18. The language level below must have the bit
    // clear.
    if (!(typeDir & 0x80000000u))
        return failWith(ERROR_BAD_EXE_FORMAT);
    if (!entry(typeDir & 0x7FFFFFFFu, false, nameDir))
        return false;
    if (!(nameDir & 0x80000000u))
        return failWith(ERROR_BAD_EXE_FORMAT);
    if (!entry(nameDir & 0x7FFFFFFFu, false, language))
        return false;
    if (language & 0x80000000u)
        return failWith(ERROR_BAD_EXE_FORMAT);
    uint64_t at = 0;
    std::vector<BYTE> dataEntry;
    if (language > resourceSize || !rvaToOffset(sections, resourceRva + language, 16, at) ||
        !file.read(at, 16, dataEntry))
        return failWith(ERROR_BAD_EXE_FORMAT);
    // Unlike the directory offsets, this is an address in the image, so resourceRva is not added.
    uint32_t dataRva = u32(dataEntry.data());
    uint32_t dataSize = std::min<uint32_t>(u32(dataEntry.data() + 4), kMaxVersionBlock);
    if (!rvaToOffset(sections, dataRva, dataSize, at) || !file.read(at, dataSize, block))
        return failWith(ERROR_BAD_EXE_FORMAT);
    if (!plausibleVersionBlock(block))
        return failWith(ERROR_BAD_EXE_FORMAT);
    // Drops whatever the resource holds after the block's own length, so that later size
    // calculations agree with the length word in the block.
    block.resize(u16(block.data()));
    return true;
}

// Parses one to four numbers separated by dots and writes out only on success. "6.1.7601" gives
// {6, 1, 7601, 0}; a number above 65535, a fifth part or a trailing dot fails.
bool parseDottedVersion(std::string_view text, WORD (&out)[4]) {
    WORD parts[4] = {0, 0, 0, 0};
    size_t part = 0;
    uint32_t value = 0;
    bool digits = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            value = value * 10 + uint32_t(c - '0');
            // Testing after each digit also keeps value from overflowing on a long run of digits.
            if (value > 0xFFFF)
                return false;
            digits = true;
        } else if (c == '.' && digits && part < 3) {
            parts[part++] = WORD(value);
            value = 0;
            // Clearing this demands a digit after the dot, so "1..2" and "1." are refused.
            digits = false;
        } else if (c != ' ') {
            return false;
        }
    }
    if (!digits)
        return false;
    parts[part] = WORD(value);
    std::copy(parts, parts + 4, out);
    return true;
}

// The version record of our own programs: lines "Name=Value" in a section of the ELF file.
bool versionFromRecord(std::string_view record, std::vector<BYTE>& block) {
    VersionInfoData data;
    bool haveVersion = false;
    while (!record.empty()) {
        // A last line without a newline ends at the end of the record: npos is cut down to the
        // size here, and the step past the newline is limited in the same way below.
        size_t end = std::min(record.find('\n'), record.size());
        std::string_view line = record.substr(0, end);
        record.remove_prefix(std::min(end + 1, record.size()));
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Only the first equals sign separates, so "Comments=a=b" has the value "a=b". Lines
        // without a name are skipped.
        size_t eq = line.find('=');
        if (eq == std::string_view::npos || eq == 0)
            continue;
        std::string name = Utf8ToAnsi(line.substr(0, eq));
        std::string value = Utf8ToAnsi(line.substr(eq + 1));
        if (name == "FileVersion")
            haveVersion = parseDottedVersion(value, data.FileVersion) || haveVersion;
        if (name == "ProductVersion")
            parseDottedVersion(value, data.ProductVersion);
        // Each pair is kept as text too, the version lines included, so they can be queried as
        // strings as well as numbers.
        data.Strings.emplace_back(std::move(name), std::move(value));
    }
    if (!haveVersion)
        return failWith(ERROR_RESOURCE_TYPE_NOT_FOUND);
    block = BuildVersionInfo(data);
    return true;
}

bool readElfVersion(const FileReader& file, std::vector<BYTE>& block) {
    std::vector<BYTE> h;
    // Byte 5 gives the byte order and byte 4 the class, 1 for 32 bits and 2 for 64. The caller has
    // already compared the four signature bytes.
    if (!file.read(0, 64, h) || h[5] != 1 /* little endian */ || (h[4] != 1 && h[4] != 2))
        return failWith(ERROR_BAD_EXE_FORMAT);
    bool is64 = h[4] == 2;
    uint64_t shoff = is64 ? u64(h.data() + 0x28) : u32(h.data() + 0x20);
    uint16_t shentsize = u16(h.data() + (is64 ? 0x3A : 0x2E));
    uint16_t shnum = u16(h.data() + (is64 ? 0x3C : 0x30));
    uint16_t shstrndx = u16(h.data() + (is64 ? 0x3E : 0x32));
    size_t minEntry = is64 ? 64 : 40;
    // Entries may be larger than the fields read here but not smaller; otherwise the section
    // lambda would read past the last header.
    if (shoff == 0 || shnum == 0 || shentsize < minEntry || shstrndx >= shnum)
        return failWith(ERROR_RESOURCE_TYPE_NOT_FOUND);
    std::vector<BYTE> headers;
    if (!file.read(shoff, size_t(shnum) * shentsize, headers))
        return failWith(ERROR_BAD_EXE_FORMAT);
    auto section = [&](size_t i, uint32_t& name, uint32_t& type, uint64_t& offset, uint64_t& size) {
        const BYTE* s = headers.data() + i * shentsize;
        name = u32(s);
        type = u32(s + 4);
        offset = is64 ? u64(s + 0x18) : u32(s + 0x10);
        size = is64 ? u64(s + 0x20) : u32(s + 0x14);
    };
    uint32_t name = 0, type = 0;
    uint64_t offset = 0, size = 0;
    // The section names are themselves stored in a section, which has to be loaded before any
    // section can be recognised by name.
    section(shstrndx, name, type, offset, size);
    std::vector<BYTE> names;
    if (size > (1u << 24) || !file.read(offset, size_t(size), names))
        return failWith(ERROR_BAD_EXE_FORMAT);
    // sizeof counts the terminator, so 11 bytes are compared and a name such as ".kxversion2" does
    // not match.
    static const char wanted[] = ".kxversion";
    for (size_t i = 0; i < shnum; ++i) {
        section(i, name, type, offset, size);
        if (type == 8 /* SHT_NOBITS */ || name >= names.size() || names.size() - name < sizeof(wanted) ||
            std::memcmp(names.data() + name, wanted, sizeof(wanted)) != 0)
            continue;
        std::vector<BYTE> record;
        if (size > 65536 || !file.read(offset, size_t(size), record))
            return failWith(ERROR_BAD_EXE_FORMAT);
        // The record ends at the first zero byte, or at the end of the section when there is none.
        auto nul = std::find(record.begin(), record.end(), BYTE(0));
        return versionFromRecord(
            std::string_view(reinterpret_cast<const char*>(record.data()), size_t(nul - record.begin())), block);
    }
    return failWith(ERROR_RESOURCE_TYPE_NOT_FOUND);
}

// ---- Building version blocks ----

void put16(std::vector<BYTE>& out, size_t at, uint16_t v) {
    out[at] = BYTE(v & 0xFF);
    out[at + 1] = BYTE(v >> 8);
}

void append16(std::vector<BYTE>& out, uint16_t v) {
    out.push_back(BYTE(v & 0xFF));
    out.push_back(BYTE(v >> 8));
}

void append32(std::vector<BYTE>& out, uint32_t v) {
    append16(out, uint16_t(v & 0xFFFF));
    append16(out, uint16_t(v >> 16));
}

// Aligns relative to the start of out, so nested blocks are aligned correctly only if the root
// block begins at index 0, as in BuildVersionInfo.
void pad4(std::vector<BYTE>& out) {
    while (out.size() % 4)
        out.push_back(0);
}

void appendWide(std::vector<BYTE>& out, std::string_view ansi) {
    for (char16_t c : AnsiToWide(ansi))
        append16(out, uint16_t(c));
    append16(out, 0);
}

// Writes one block: header, key, value and the children that fill() appends; the length
// is set at the end. valueLength counts characters for a text value, bytes otherwise.
template <typename Fill>
void writeBlock(std::vector<BYTE>& out, std::string_view key, uint16_t type, const std::vector<BYTE>& value,
                uint16_t valueLength, Fill fill) {
    pad4(out);
    // An index is kept because the children make the vector grow, which may move its storage.
    size_t start = out.size();
    append16(out, 0);
    append16(out, valueLength);
    append16(out, type);
    appendWide(out, key);
    pad4(out);
    out.insert(out.end(), value.begin(), value.end());
    fill();
    // The length is known only now, after fill has appended the children to the same vector. It
    // covers the padding inside the block but not the padding that precedes it.
    put16(out, start, uint16_t(out.size() - start));
}

// ---- Querying version blocks ----

constexpr char kAnsiMark[4] = {'K', 'X', 'A', '1'};

// Describes one parsed block. Offsets count from the start of the whole version data; valueBytes
// is already limited to what the block holds, whereas valueLength is the stored number.
struct BlockView {
    size_t offset = 0, length = 0, valueOffset = 0, valueBytes = 0;
    uint16_t valueLength = 0, type = 0;
    std::u16string key;
};

// Reads the header of the block at offset inside [0, limit).
bool readBlock(const BYTE* base, size_t offset, size_t limit, BlockView& v) {
    if (offset + 6 > limit)
        return false;
    v.offset = offset;
    v.length = u16(base + offset);
    v.valueLength = u16(base + offset + 2);
    v.type = u16(base + offset + 4);
    // The minimum of 6 also guarantees that findChild moves forward after each block it reads.
    if (v.length < 6 || v.length > limit - offset)
        return false;
    size_t end = offset + v.length;
    v.key.clear();
    size_t p = offset + 6;
    for (;;) {
        // The key must end inside its own block; one without a terminator makes the whole block
        // unreadable.
        if (p + 2 > end)
            return false;
        uint16_t c = u16(base + p);
        p += 2;
        if (c == 0)
            break;
        v.key += char16_t(c);
    }
    // The value starts at the next multiple of four after the key. For "Translation" the header
    // and key take 6 + 24 = 30 bytes, so the value begins at 32.
    v.valueOffset = std::min(offset + align4(p - offset), end);
    // Type 1 is text, whose length counts UTF-16 units; for other types it counts bytes.
    size_t bytes = v.type == 1 ? size_t(v.valueLength) * 2 : v.valueLength;
    v.valueBytes = std::min(bytes, end - v.valueOffset);
    return true;
}

// Compares without regard to case, one UTF-16 unit at a time. Equal lengths are required first, so
// the loop can index both strings.
bool sameKey(const std::u16string& key, std::string_view part) {
    std::u16string wide = AnsiToWide(part);
    if (wide.size() != key.size())
        return false;
    for (size_t i = 0; i < key.size(); ++i) {
        char16_t a = key[i], b = wide[i];
        CharUpperBuffW(&a, 1);
        CharUpperBuffW(&b, 1);
        if (a != b)
            return false;
    }
    return true;
}

bool findChild(const BYTE* base, const BlockView& parent, std::string_view key, BlockView& child) {
    size_t end = parent.offset + parent.length;
    // Children follow the parent's value, and each starts on a multiple of four. A child that
    // cannot be read ends the search, since its length is needed to find the next one.
    size_t p = align4(parent.valueOffset + parent.valueBytes);
    while (p < end) {
        if (!readBlock(base, p, end, child))
            return false;
        if (sameKey(child.key, key))
            return true;
        p = align4(p + child.length);
    }
    return false;
}

} // namespace

// A null handle, the program's record and a built-in module all give the program's own path, as a
// built-in has no file. An empty result means failure with the last error set by the lookup at the
// end, or an unreadable program path.
std::string ModuleFileName(HMODULE module) {
    if (module == nullptr)
        return programFile();
    ModuleTable& t = modules();
    {
        std::lock_guard lock(t.mutex);
        if (ModuleRecord* r = findRecord(t, module)) {
            if (r->library)
                return libraryFile(r->library);
            return programFile();
        }
    }
    // Not one of our records, so the handle is tried as an address inside a loaded object, and the
    // file containing it is the answer.
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(module), &info) != 0 && info.dli_fname && *info.dli_fname) {
        char* real = ::realpath(info.dli_fname, nullptr);
        std::string name = Utf8ToAnsi(real ? real : info.dli_fname);
        std::free(real);
        return name;
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return {};
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
    SetLastError(ERROR_SUCCESS);
    std::string name = ModuleFileName(module);
    if (name.empty())
        return 0;
    if (fileName == nullptr || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // The terminator needs a place too. A name of 10 characters with size 10 is cut to 9, returns
    // 10 and sets the error; with size 11 it fits and also returns 10, so the last error tells the
    // two apart.
    if (name.size() >= size) {
        std::memcpy(fileName, name.data(), size - 1);
        fileName[size - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(fileName, name.c_str(), name.size() + 1);
    return DWORD(name.size());
}

void RegisterBuiltinModule(std::string_view dllName, std::vector<ModuleExport> exports, bool (*available)()) {
    ModuleTable& t = modules();
    std::lock_guard lock(t.mutex);
    std::string key = dllKey(dllName);
    // Replacing the entry in place keeps its address, so handles already given out use the new
    // exports from then on.
    for (auto& b : t.builtins)
        if (b.name == key) {
            b.exports = std::move(exports);
            b.available = available;
            return;
        }
    t.builtins.push_back({key, std::move(exports), available});
}

// Lists what LoadLibraryA should try, in order. For "Fonilib.dll" this is the path from
// KX_DLL_FONILIB if set, libFonilib.so and Fonilib.so beside the program, then libFonilib.so and
// libfonilib.so by the loader's search. A native name gives just itself.
std::vector<std::string> LibraryCandidates(std::string_view dllName) {
    std::vector<std::string> out;
    if (isNativeLibraryName(dllName) && dllName.find('\\') == std::string_view::npos) {
        out.push_back(AnsiToUtf8(NativePath(dllName)));
        return out;
    }
    std::string key = dllKey(dllName);
    if (const char* configured = std::getenv(environmentKey(key).c_str()); configured && *configured)
        out.push_back(configured);
    for (const auto& k : kKnownLibraries)
        if (key == k.dll)
            out.push_back(k.library);
    std::string base = key.size() > 4 && key.ends_with(".dll") ? key.substr(0, key.size() - 4) : key;
    // Libraries of ours keep the case of their Windows name ("Fonilib.dll" is libFonilib.so).
    size_t slash = dllName.find_last_of("\\/");
    std::string original(slash == std::string_view::npos ? dllName : dllName.substr(slash + 1));
    if (original.size() > 4 && lowerAscii(original).ends_with(".dll"))
        original.resize(original.size() - 4);
    std::string folder = AnsiToUtf8(programFolder());
    std::string stem = AnsiToUtf8(original);
    if (!folder.empty()) {
        out.push_back(folder + "/lib" + stem + ".so");
        out.push_back(folder + "/" + stem + ".so");
    }
    out.push_back("lib" + stem + ".so");
    // The lower-case form is added only when it differs from the name as written, which avoids
    // trying the same file twice.
    if (AnsiToUtf8(base) != stem)
        out.push_back("lib" + AnsiToUtf8(base) + ".so");
    return out;
}

HMODULE LoadLibraryA(LPCSTR fileName) {
    if (fileName == nullptr || *fileName == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    ModuleTable& t = modules();
    std::string key = dllKey(fileName);
    {
        std::lock_guard lock(t.mutex);
        // A native name skips the built-ins. For other names a built-in wins over a file of the
        // same name, and a folder in the name is ignored.
        if (const BuiltinModule* b = isNativeLibraryName(fileName) ? nullptr : findBuiltin(t, key)) {
            ModuleRecord* r = builtinRecord(t, b);
            ++r->references;
            return handleOf(r);
        }
    }
    // The lock is not held during dlopen: the library's initialisers run inside it and may call
    // the functions here themselves.
    for (const std::string& candidate : LibraryCandidates(fileName)) {
        void* library = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            continue;
        std::lock_guard lock(t.mutex);
        // dlopen returns the same handle for a library that is already open, even under another
        // name. "gds32.dll" and "fbclient.dll" can both lead to libfbclient.so.2 and then share
        // one record and one handle.
        for (auto& r : t.records)
            if (r->library == library) {
                ::dlclose(library); // dlopen counted it again; our record counts instead
                ++r->references;
                return handleOf(r.get());
            }
        auto r = std::make_unique<ModuleRecord>();
        r->key = key;
        r->library = library;
        r->references = 1;
        t.records.push_back(std::move(r));
        return handleOf(t.records.back().get());
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

BOOL FreeLibrary(HMODULE module) {
    ModuleTable& t = modules();
    std::lock_guard lock(t.mutex);
    ModuleRecord* r = findRecord(t, module);
    if (r == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The records of the program and of built-ins are kept for good, so their handles stay valid.
    // The count stops at zero, and surplus calls still succeed.
    if (r->program || r->builtin) {
        if (r->references > 0)
            --r->references;
        return TRUE;
    }
    if (--r->references > 0)
        return TRUE;
    ::dlclose(r->library);
    // This destroys the record, so r and the caller's handle are dead afterwards; the library had
    // to be closed first, while r could still be read.
    t.records.remove_if([r](const std::unique_ptr<ModuleRecord>& p) { return p.get() == r; });
    return TRUE;
}

HMODULE GetModuleHandleA(LPCSTR moduleName) {
    ModuleTable& t = modules();
    std::lock_guard lock(t.mutex);
    if (moduleName == nullptr)
        return handleOf(programRecord(t));
    std::string key = dllKey(moduleName);
    // Finds only what is loaded at the moment: a built-in keeps its record after the last
    // FreeLibrary, and the count tells that it was released. The handle comes without a new
    // reference, so it must not be freed.
    for (auto& r : t.records)
        if (r->key == key && (r->library || r->builtin) && r->references > 0)
            return handleOf(r.get());
    // kernel32 is part of every Windows process.
    if (key == "kernel32.dll")
        if (const BuiltinModule* b = findBuiltin(t, key))
            return handleOf(builtinRecord(t, b));
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
    ModuleTable& t = modules();
    std::unique_lock lock(t.mutex);
    ModuleRecord* r = findRecord(t, module);
    if (r == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    uintptr_t value = reinterpret_cast<uintptr_t>(procName);
    // Windows passes an ordinal in place of the name pointer, as a value below 0x10000. Null falls
    // in that range too and is refused separately.
    bool byOrdinal = value < 0x10000;
    if (procName == nullptr) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    if (r->builtin) {
        for (const auto& e : r->builtin->exports) {
            // An ordinal of 0 in the table means that the export has none. The order of the test
            // matters, because procName must not be read as a string when it is an ordinal.
            bool match = byOrdinal ? (e.Ordinal != 0 && e.Ordinal == value) : std::strcmp(e.Name, procName) == 0;
            // An export missing on the emulated release is passed over, so GetNativeSystemInfo is
            // not found before version 5.1 and the caller can fall back to GetSystemInfo.
            if (match && (!e.Available || e.Available()))
                return e.Proc;
        }
    } else if (!byOrdinal) {
        // For the program the global symbol scope is searched. Libraries loaded here are opened
        // with RTLD_LOCAL, so their symbols do not appear there and need their own handle.
        void* handle = r->program ? RTLD_DEFAULT : r->library;
        if (void* p = ::dlsym(handle, procName))
            return reinterpret_cast<FARPROC>(p);
    }
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
}

BOOL IsThemeActive() {
    return fromXp() && VisualStylesEnabled() ? TRUE : FALSE;
}

BOOL IsAppThemed() {
    return IsThemeActive();
}

HRESULT GetCurrentThemeName(LPWSTR themeFileName, int maxNameChars, LPWSTR colorBuff, int maxColorChars,
                            LPWSTR sizeBuff, int maxSizeChars) {
    if (!IsThemeActive())
        return E_FAIL;
    // Windows XP and Server 2003 show Luna, Vista and later Aero.
    const char16_t* file = ntFrom(6, 0) ? u"C:\\Windows\\resources\\themes\\Aero\\Aero.msstyles"
                                        : u"C:\\WINDOWS\\resources\\Themes\\Luna\\Luna.msstyles";
    struct Out {
        LPWSTR buffer;
        int size;
        std::u16string_view text;
    } outs[] = {{themeFileName, maxNameChars, file},
                {colorBuff, maxColorChars, u"NormalColor"},
                {sizeBuff, maxSizeChars, u"NormalSize"}};
    // All sizes are checked before anything is written, so a failing call leaves every buffer
    // untouched. The size includes the terminator: "NormalColor" has 11 characters and needs 12. A
    // null buffer is skipped.
    for (const auto& o : outs)
        if (o.buffer && (o.size <= 0 || size_t(o.size) <= o.text.size()))
            return E_NOT_SUFFICIENT_BUFFER;
    for (const auto& o : outs)
        if (o.buffer) {
            std::copy(o.text.begin(), o.text.end(), o.buffer);
            o.buffer[o.text.size()] = 0;
        }
    return S_OK;
}

std::vector<BYTE> BuildVersionInfo(const VersionInfoData& data) {
    std::vector<BYTE> fixed;
    // Packs the four parts into two 32-bit halves: {6, 1, 7601, 0} gives 0x00060001 and
    // 0x1DB10000.
    auto ms = [](const WORD(&v)[4]) { return (uint32_t(v[0]) << 16) | v[1]; };
    auto ls = [](const WORD(&v)[4]) { return (uint32_t(v[2]) << 16) | v[3]; };
    for (uint32_t v :
         {VS_FFI_SIGNATURE, VS_FFI_STRUCVERSION, ms(data.FileVersion), ls(data.FileVersion), ms(data.ProductVersion),
          ls(data.ProductVersion), VS_FFI_FILEFLAGSMASK, data.FileFlags, data.FileOS, data.FileType, 0u, 0u, 0u})
        append32(fixed, v);
    char table[9];
    // Language and code page as four hex digits each name the string table: 0x0409 and 0x04E4 give
    // "040904E4". The Translation value below stores the same pair in binary, so a caller can
    // build this name from it.
    std::snprintf(table, sizeof(table), "%04X%04X", data.Language, data.CodePage);
    std::vector<BYTE> out;
    // The root's header and key take 38 bytes, padded to 40; the 13 fixed numbers fill 52 more, so
    // the first child starts at 92.
    writeBlock(out, "VS_VERSION_INFO", 0, fixed, uint16_t(fixed.size()), [&] {
        writeBlock(out, "StringFileInfo", 1, {}, 0, [&] {
            writeBlock(out, table, 1, {}, 0, [&] {
                for (const auto& [name, value] : data.Strings) {
                    std::vector<BYTE> text;
                    appendWide(text, value);
                    // The count is in characters and includes the terminator: "1.0" is 8 bytes and
                    // is stored as 4.
                    writeBlock(out, name, 1, text, uint16_t(text.size() / 2), [] {});
                }
            });
        });
        writeBlock(out, "VarFileInfo", 1, {}, 0, [&] {
            std::vector<BYTE> translation;
            append16(translation, data.Language);
            append16(translation, data.CodePage);
            writeBlock(out, "Translation", 0, translation, uint16_t(translation.size()), [] {});
        });
    });
    return out;
}

// Chooses the reader by the first bytes of the file: "MZ" for PE and the ELF signature for Linux
// programs. On success block holds exactly one version block without trailing bytes.
bool ReadVersionResource(std::string_view fileName, std::vector<BYTE>& block) {
    std::string native;
    if (!MapPath(fileName, native))
        return false;
    if (int err = InjectedFault("GetFileVersionInfoA", native))
        return failWith(FileErrorFromErrno(err, native));
    int fd = OpenRegularFile(AnsiToUtf8(native), O_RDONLY);
    if (fd < 0)
        return failWith(FileErrorFromErrno(errno, native));
    FileReader file(fd);
    std::vector<BYTE> magic;
    bool ok = false;
    SetLastError(ERROR_SUCCESS);
    // A file shorter than four bytes fails both reads and ends up in the last branch like any
    // other unknown format.
    if (file.read(0, 4, magic) && magic[0] == 'M' && magic[1] == 'Z')
        ok = readPeVersion(file, block);
    else if (file.read(0, 4, magic) && std::memcmp(magic.data(),
                                                   "\x7F"
                                                   "ELF",
                                                   4) == 0)
        ok = readElfVersion(file, block);
    else
        ok = failWith(ERROR_RESOURCE_DATA_NOT_FOUND);
    ::close(fd);
    return ok;
}

// Reads the whole resource just to learn its size, so a file without version data already fails
// here with 0. The formula must stay the same as in GetFileVersionInfoA, which refuses a smaller
// buffer.
DWORD GetFileVersionInfoSizeA(LPCSTR fileName, DWORD* handle) {
    if (handle)
        *handle = 0;
    std::vector<BYTE> block;
    if (fileName == nullptr || !ReadVersionResource(fileName, block))
        return 0;
    // The raw block, the mark and the size of the text room, and the room itself.
    return DWORD(align4(block.size()) + 8 + block.size());
}

BOOL GetFileVersionInfoA(LPCSTR fileName, DWORD, DWORD length, LPVOID data) {
    std::vector<BYTE> block;
    if (fileName == nullptr || data == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!ReadVersionResource(fileName, block))
        return FALSE;
    // A block of 301 bytes needs 304 for its padded form, 8 for the mark and the room's size, and
    // 301 for the room: 613 in all.
    size_t needed = align4(block.size()) + 8 + block.size();
    if (length < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    auto* out = static_cast<BYTE*>(data);
    std::memset(out, 0, needed);
    std::memcpy(out, block.data(), block.size());
    std::memcpy(out + align4(block.size()), kAnsiMark, 4);
    // The room is as large as the block, so a text can be placed there at the same offset as its
    // original and no two values share bytes.
    uint32_t room = uint32_t(block.size());
    std::memcpy(out + align4(block.size()) + 4, &room, 4);
    return TRUE;
}

// Follows a path such as "\StringFileInfo\040904E4\FileVersion" through the nested blocks. The
// result points into the caller's buffer, so it lives only as long as that buffer, which must be
// writable despite the const parameter because texts are converted into it.
BOOL VerQueryValueA(LPCVOID blockData, LPCSTR subBlock, LPVOID* buffer, UINT* length) {
    if (blockData == nullptr || subBlock == nullptr || buffer == nullptr || length == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const BYTE* base = static_cast<const BYTE*>(blockData);
    BlockView current;
    if (!readBlock(base, 0, u16(base), current)) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return FALSE;
    }
    std::string_view path(subBlock);
    while (!path.empty()) {
        size_t end = std::min(path.find('\\'), path.size());
        std::string_view part = path.substr(0, end);
        path.remove_prefix(std::min(end + 1, path.size()));
        // Leading, doubled and trailing backslashes give empty parts, which are skipped; "\" alone
        // therefore selects the root and its fixed version numbers.
        if (part.empty())
            continue;
        BlockView child;
        if (!findChild(base, current, part, child)) {
            SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
            return FALSE;
        }
        current = child;
    }
    if (current.type != 1) {
        if (current.valueBytes == 0) {
            SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
            return FALSE;
        }
        // The stored length counts only as far as the block really reaches.
        *buffer = const_cast<BYTE*>(base + current.valueOffset);
        *length = UINT(current.valueBytes);
        return TRUE;
    }
    // A text: its Windows-1252 form goes into the room after the block, at the same offset.
    size_t rootLength = u16(base);
    // Text queries need the mark and the room that GetFileVersionInfoA adds; a room smaller than
    // the block could not hold a text at its original offset.
    const BYTE* mark = base + align4(rootLength);
    uint32_t room = 0;
    if (std::memcmp(mark, kAnsiMark, 4) != 0 || (std::memcpy(&room, mark + 4, 4), room < rootLength)) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    // An entry without a value still succeeds, with an empty string and length 0; the static
    // character gives the caller something valid to point at.
    if (current.valueBytes == 0) {
        static char empty[1] = {0};
        *buffer = empty;
        *length = 0;
        return TRUE;
    }
    std::u16string text;
    // Stops at the terminator or at the last complete unit, so a text stored without a terminator
    // is read too. The returned length counts the terminator that is added below: "1.0" reports 4.
    for (size_t i = 0; i + 2 <= current.valueBytes; i += 2) {
        char16_t c = char16_t(u16(base + current.valueOffset + i));
        if (c == 0)
            break;
        text += c;
    }
    // At most one byte per UTF-16 unit plus the terminator: it fits where the text was.
    std::string ansi = WideToAnsi(text);
    BYTE* target = const_cast<BYTE*>(mark + 8 + current.valueOffset);
    std::memcpy(target, ansi.c_str(), ansi.size() + 1);
    *buffer = target;
    *length = UINT(ansi.size() + 1);
    return TRUE;
}

} // namespace win
