/*
 * Tests the Windows version-resource and module calls as they run on Linux. The version tests
 * build PE images in memory, write them to a temporary folder and read them back through
 * GetFileVersionInfoSizeA, GetFileVersionInfoA and VerQueryValueA, so builder, file reader and
 * query are checked as one chain. The module tests load ELF libraries and built-in modules and
 * follow handles, load counts, names and procedure lookups. The emulated Windows release and the
 * visual style setting are shared by the whole process, so the tests that change them use the
 * ModuleTest fixture, which resets both after each test.
 */
#include "platform/win/Kernel.h"
#include "platform/win/Module.h"
#include "platform/win/SysInfo.h"
#include "tests/fixtures/win/PeImage.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>

using namespace win;
namespace fs = std::filesystem;

// This test program carries a version record like every program of ours.
KX_VERSION_RECORD("FileVersion=4.0.1.2\n"
                  "ProductVersion=4.0.0.0\n"
                  "CompanyName=Velanti Testhaus\n"
                  "FileDescription=Prüfprogramm\n");

namespace {

using petest::buildPe;
using petest::PeOptions;
using petest::put32;

VersionInfoData sampleData() {
    VersionInfoData d;
    d.FileVersion[0] = 4;
    d.FileVersion[1] = 0;
    d.FileVersion[2] = 1;
    d.FileVersion[3] = 2;
    // The second part stays at its default; the layout test's 0x00040000 for dwProductVersionMS
    // holds only while that default is zero.
    d.ProductVersion[0] = 4;
    // The literal with the umlaut is split before its last letter because a hex escape takes in
    // every hex digit that follows, and "e" is one.
    d.Strings = {{"CompanyName", "Velanti"},
                 {"FileVersion", "4.0.1.2"},
                 {"Comments", "Gr\xFC\xDF"
                              "e"}};
    return d;
}

// Gives each test a temporary folder of its own and puts the process-wide release and style
// settings back afterwards.
class ModuleTest : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override {
        const char* home = std::getenv("HOME");
        // mkdtemp replaces the six X in place, so it needs a writable buffer. dir is set only
        // after that succeeded; if it fails, TearDown still runs and finds an empty path, not a
        // folder that belongs to someone else.
        std::string tmpl = std::string(home && *home ? home : "/tmp") + "/module-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
    }

    void TearDown() override {
        ResetWindowsRelease();
        ResetVisualStyles();
        // The error_code overload keeps a failed clean-up from throwing out of TearDown.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // The stream is a temporary, closed at the end of its statement, so the bytes are in the file
    // before the path is returned. An existing file of that name is replaced, which the damage
    // test relies on when it reuses one name.
    std::string writeFile(const std::string& name, const std::vector<BYTE>& bytes) const {
        std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
};

// The whole version data of a file as GetFileVersionInfoA gives it.
std::vector<BYTE> versionData(const std::string& file) {
    // Starts at 1 so that the check below proves the call itself wrote the zero. A size of 0 means
    // no version data and gives an empty vector, which callers test for before any query.
    DWORD handle = 1;
    DWORD size = GetFileVersionInfoSizeA(file.c_str(), &handle);
    EXPECT_EQ(handle, 0u);
    if (size == 0)
        return {};
    std::vector<BYTE> data(size);
    EXPECT_TRUE(GetFileVersionInfoA(file.c_str(), 0, size, data.data()));
    return data;
}

std::string queryText(std::vector<BYTE>& data, const char* path) {
    LPVOID p = nullptr;
    UINT len = 0;
    if (!VerQueryValueA(data.data(), path, &p, &len))
        return "<none>";
    return len == 0 ? std::string() : std::string(static_cast<const char*>(p), len - 1);
}

} // namespace

TEST(Module, VersionBlockHasTheResourceCompilersLayout) {
    std::vector<BYTE> b = BuildVersionInfo(sampleData());
    // 92 is the value's offset 40 plus the 52 bytes of fixed information, the least that the reads
    // below touch.
    ASSERT_GE(b.size(), 92u);
    EXPECT_EQ(b[0] | (b[1] << 8), int(b.size())); // wLength covers the whole block
    EXPECT_EQ(b[2] | (b[3] << 8), 52);            // wValueLength of the fixed information
    EXPECT_EQ(b[4] | (b[5] << 8), 0);             // binary value
    EXPECT_EQ(b[6], 'V');
    EXPECT_EQ(b[8], 'S');
    // Key "VS_VERSION_INFO" (16 UTF-16 units) ends at 38; the value starts aligned at 40.
    uint32_t signature = uint32_t(b[40]) | (uint32_t(b[41]) << 8) | (uint32_t(b[42]) << 16) | (uint32_t(b[43]) << 24);
    EXPECT_EQ(signature, VS_FFI_SIGNATURE);
    VS_FIXEDFILEINFO fixed;
    // Copied out instead of cast, so the struct is read from properly aligned memory.
    std::memcpy(&fixed, b.data() + 40, sizeof(fixed));
    // Each DWORD packs two version parts, the first in the high word: 4.0 gives 0x00040000 and 1.2
    // gives 0x00010002.
    EXPECT_EQ(fixed.dwFileVersionMS, 0x00040000u);
    EXPECT_EQ(fixed.dwFileVersionLS, 0x00010002u);
    EXPECT_EQ(fixed.dwProductVersionMS, 0x00040000u);
    EXPECT_EQ(fixed.dwStrucVersion, VS_FFI_STRUCVERSION);
}

TEST_F(ModuleTest, VersionOfAPeFileIsReadFromItsResources) {
    // Both image kinds are tried because their optional headers differ in size, so the resource
    // directory is found at a different offset in each.
    for (bool plus : {true, false}) {
        PeOptions o;
        o.pe32plus = plus;
        std::string file = writeFile(plus ? "app64.exe" : "app32.exe", buildPe(BuildVersionInfo(sampleData()), o));
        std::vector<BYTE> data = versionData(file);
        ASSERT_FALSE(data.empty()) << plus;
        LPVOID p = nullptr;
        UINT len = 0;
        ASSERT_TRUE(VerQueryValueA(data.data(), "\\", &p, &len));
        EXPECT_EQ(len, 52u);
        auto* fixed = static_cast<VS_FIXEDFILEINFO*>(p);
        EXPECT_EQ(fixed->dwSignature, VS_FFI_SIGNATURE);
        EXPECT_EQ(fixed->dwFileVersionMS >> 16, 4u);
        EXPECT_EQ(fixed->dwFileVersionMS & 0xFFFF, 0u);
        EXPECT_EQ(fixed->dwFileVersionLS >> 16, 1u);
        EXPECT_EQ(fixed->dwFileVersionLS & 0xFFFF, 2u);

        ASSERT_TRUE(VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", &p, &len));
        EXPECT_EQ(len, 4u);
        // The language is in the low word (0x0407) and the code page in the high word (0x04E4,
        // which is 1252). The string table's key below writes the same pair with the language
        // first: 040704E4.
        EXPECT_EQ(*static_cast<uint32_t*>(p), 0x04E40407u);

        EXPECT_EQ(queryText(data, "\\StringFileInfo\\040704E4\\CompanyName"), "Velanti");
        EXPECT_EQ(queryText(data, "\\stringfileinfo\\040704e4\\companyname"), "Velanti"); // no regard to case
        EXPECT_EQ(queryText(data, "\\StringFileInfo\\040704E4\\Comments"), "Gr\xFC\xDF"
                                                                           "e");
        EXPECT_EQ(queryText(data, "\\StringFileInfo\\040704E4\\ProductName"), "<none>");
        // A table for another language and code page is not replaced by the one that exists.
        EXPECT_EQ(queryText(data, "\\StringFileInfo\\040904B0\\CompanyName"), "<none>");
    }
}

// The error tells how far the reader got. A file without the MZ mark, or a whole image without
// resources, has no resource data; an image that starts with MZ but breaks off is a bad format; an
// image with resources of another type lacks only the type.
TEST_F(ModuleTest, FilesWithoutUsableVersionResourceGiveNothing) {
    std::vector<BYTE> good = buildPe(BuildVersionInfo(sampleData()));
    PeOptions noResources;
    noResources.withResources = false;
    PeOptions otherType;
    otherType.resourceType = 3; // RT_ICON only
    struct Case {
        const char* name;
        std::vector<BYTE> bytes;
        DWORD error;
    } cases[] = {
        {"text.txt", std::vector<BYTE>{'h', 'a', 'l', 'l', 'o', '\n'}, ERROR_RESOURCE_DATA_NOT_FOUND},
        {"empty.exe", {}, ERROR_RESOURCE_DATA_NOT_FOUND},
        {"noresources.exe", buildPe(BuildVersionInfo(sampleData()), noResources), ERROR_RESOURCE_DATA_NOT_FOUND},
        {"icons.exe", buildPe(BuildVersionInfo(sampleData()), otherType), ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"truncated.exe", std::vector<BYTE>(good.begin(), good.begin() + 0x260), ERROR_BAD_EXE_FORMAT},
        {"headers.exe", std::vector<BYTE>(good.begin(), good.begin() + 0x60), ERROR_BAD_EXE_FORMAT},
        {"mz.exe", std::vector<BYTE>{'M', 'Z', 0, 0}, ERROR_BAD_EXE_FORMAT},
    };
    for (const auto& c : cases) {
        std::string file = writeFile(c.name, c.bytes);
        DWORD handle = 0;
        EXPECT_EQ(GetFileVersionInfoSizeA(file.c_str(), &handle), 0u) << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
    }
    EXPECT_EQ(GetFileVersionInfoSizeA((dir + "/missing.exe").c_str(), nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    // A data entry that claims more bytes than the section holds is refused, not followed.
    std::vector<BYTE> lying = good;
    // With one entry per level, three directory levels take 3 * (16 + 8) = 72 = 0x48 bytes, so the
    // data entry starts there; its size field follows the 4-byte address.
    put32(lying, 0x200 + 0x48 + 4, 0x7FFFFFF0u);
    std::string file = writeFile("lying.exe", lying);
    EXPECT_EQ(GetFileVersionInfoSizeA(file.c_str(), nullptr), 0u);
    // So is a tree whose offsets point outside the section.
    std::vector<BYTE> outside = good;
    // The first entry follows the 16-byte root directory, and its second DWORD, at 20, is the
    // offset. The high bit marks that offset as leading to a further directory, so the reader has
    // to check it before descending.
    put32(outside, 0x200 + 20, 0x80000000u | 0x00FFFFF0u);
    file = writeFile("outside.exe", outside);
    EXPECT_EQ(GetFileVersionInfoSizeA(file.c_str(), nullptr), 0u);
}

TEST_F(ModuleTest, FixedInformationKeepsItsStoredLength) {
    // A resource whose fixed information is 48 bytes: "\" reports 48, so callers that
    // insist on 52 bytes can refuse it.
    std::vector<BYTE> block = BuildVersionInfo(sampleData());
    // Lowers the low byte of wValueLength from 52 to 48; the high byte is already zero. The bytes
    // behind it do not move, so only the stored length changes, and the query must report that and
    // not the size of the struct.
    block[2] = 48;
    std::string file = writeFile("short.exe", buildPe(block));
    std::vector<BYTE> data = versionData(file);
    ASSERT_FALSE(data.empty());
    LPVOID p = nullptr;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValueA(data.data(), "\\", &p, &len));
    EXPECT_EQ(len, 48u);
}

// A buffer one byte short makes the whole call fail with an error, so a caller cannot mistake part
// of a block for all of it.
TEST_F(ModuleTest, VersionDataIsNeverCut) {
    std::string file = writeFile("app.exe", buildPe(BuildVersionInfo(sampleData())));
    DWORD size = GetFileVersionInfoSizeA(file.c_str(), nullptr);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> data(size);
    EXPECT_FALSE(GetFileVersionInfoA(file.c_str(), 0, size - 1, data.data()));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    LPVOID p = nullptr;
    UINT len = 0;
    EXPECT_FALSE(VerQueryValueA(nullptr, "\\", &p, &len));
}

// Damages a valid image in 1500 ways. Having no version data is an accepted result; where there is
// some, whatever a query returns must lie inside the returned block.
TEST_F(ModuleTest, DamagedPeFilesNeverReadOutsideTheirData) {
    std::vector<BYTE> good = buildPe(BuildVersionInfo(sampleData()));
    // A fixed seed gives the same sequence in each run, so a failing round can be repeated.
    std::mt19937 random(20260112);
    for (int round = 0; round < 1500; ++round) {
        std::vector<BYTE> bad = good;
        // One to eight bytes are overwritten, and about every fourth image is also shortened,
        // possibly to nothing.
        int changes = 1 + int(random() % 8);
        for (int i = 0; i < changes; ++i)
            bad[random() % bad.size()] = BYTE(random());
        if (random() % 4 == 0)
            bad.resize(random() % bad.size());
        std::string file = writeFile("fuzz.exe", bad);
        // versionData checks more on the way: once a size was reported, fetching the data must
        // succeed for the damaged file too.
        std::vector<BYTE> data = versionData(file);
        if (data.empty())
            continue;
        for (const char* q : {"\\", "\\VarFileInfo\\Translation", "\\StringFileInfo\\040704E4\\CompanyName",
                              "\\StringFileInfo\\040704E4\\Comments"}) {
            LPVOID p = nullptr;
            UINT len = 0;
            if (VerQueryValueA(data.data(), q, &p, &len)) {
                const BYTE* at = static_cast<const BYTE*>(p);
                ASSERT_GE(at, data.data());
                // The end itself is allowed, since an empty value may sit right behind the last
                // byte.
                ASSERT_LE(at + len, data.data() + data.size());
            }
        }
    }
}

// Reads the record declared at the top of the file back out of the running program. The umlaut
// must arrive as the single Windows-1252 byte FC, as it would from a PE resource.
TEST(Module, OurOwnProgramReportsItsEmbeddedVersion) {
    std::string self = ModuleFileName(nullptr);
    ASSERT_FALSE(self.empty());
    std::vector<BYTE> data = versionData(self);
    ASSERT_FALSE(data.empty());
    LPVOID p = nullptr;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValueA(data.data(), "\\", &p, &len));
    ASSERT_EQ(len, 52u);
    auto* fixed = static_cast<VS_FIXEDFILEINFO*>(p);
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00040000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00010002u);
    EXPECT_EQ(queryText(data, "\\StringFileInfo\\040704E4\\CompanyName"), "Velanti Testhaus");
    EXPECT_EQ(queryText(data, "\\StringFileInfo\\040704E4\\FileDescription"), "Pr\xFC"
                                                                              "fprogramm");

    // A program of someone else carries no such record.
    EXPECT_EQ(GetFileVersionInfoSizeA("/bin/true", nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
}

TEST(Module, ModuleFileNames) {
    char self[4096];
    // readlink adds no closing zero, so one byte is kept free for it.
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    char buffer[4096];
    EXPECT_EQ(GetModuleFileNameA(nullptr, buffer, sizeof(buffer)), DWORD(n));
    EXPECT_STREQ(buffer, self);
    // A small buffer gets the cut, terminated name and the Windows result.
    char small[5];
    // Five bytes hold four characters and the zero, yet the result is the buffer size 5, not 4;
    // together with the error this is how a caller notices the cut.
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof(small)), 5u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::string(small), std::string(self).substr(0, 4));
    // An address inside a module names that module.
    double (*cosine)(double) = &::cos;
    // The typed pointer above picks the double overload of cos. Its address is no handle from
    // LoadLibraryA, so the name has to be found from the address alone.
    std::string libm = ModuleFileName(reinterpret_cast<HMODULE>(cosine));
    EXPECT_NE(libm.find("libm"), std::string::npos) << libm;
    EXPECT_EQ(ModuleFileName(GetModuleHandleA(nullptr)), std::string(self));
}

TEST_F(ModuleTest, LongLibraryPathsAreReportedWhole) {
    std::string libm = ModuleFileName(LoadLibraryA("libm.so.6"));
    ASSERT_FALSE(libm.empty());
    // Each round adds 24 characters, so the path ends well beyond the 260 of MAX_PATH while every
    // single folder name stays short enough for the file system.
    std::string deep = dir;
    while (deep.size() < 400)
        deep += "/folder-with-a-long-name";
    fs::create_directories(deep);
    std::string copy = deep + "/libkxtestm.so";
    fs::copy_file(libm, copy);
    HMODULE h = LoadLibraryA(copy.c_str());
    ASSERT_NE(h, nullptr);
    // Compared in canonical form because the home folder may itself be reached through a symbolic
    // link.
    EXPECT_EQ(ModuleFileName(h), fs::canonical(copy).string());
    std::vector<char> buffer(1024);
    EXPECT_EQ(GetModuleFileNameA(h, buffer.data(), DWORD(buffer.size())), fs::canonical(copy).string().size());
    EXPECT_TRUE(FreeLibrary(h));
}

// Covers the order in which file names are tried: a name set in the environment first, then a
// fixed mapping or lib + name + .so, beginning in the program's folder. A name that is already a
// path is taken as it stands.
TEST(Module, WindowsLibraryNamesMapToOurLibraries) {
    auto candidates = LibraryCandidates("CAPI2032.DLL");
    ASSERT_FALSE(candidates.empty());
    EXPECT_EQ(candidates.front(), "libcapi20.so.3");
    candidates = LibraryCandidates("Fonilib.dll");
    EXPECT_NE(std::find(candidates.begin(), candidates.end(), "libFonilib.so"), candidates.end());
    std::string folder = fs::path(ModuleFileName(nullptr)).parent_path().string();
    EXPECT_EQ(candidates.front(), folder + "/libFonilib.so"); // the program's folder first
    EXPECT_EQ(LibraryCandidates("/opt/x/libfake.so"), std::vector<std::string>{"/opt/x/libfake.so"});

    ::setenv("KX_DLL_CAPI2032", "libm.so.6", 1);
    candidates = LibraryCandidates("capi2032.dll");
    EXPECT_EQ(candidates.front(), "libm.so.6");
    // The variable is removed before the assertion that may leave the test, so later tests do not
    // inherit it. Finding cos afterwards proves that libm was loaded under the Windows name.
    HMODULE capi = LoadLibraryA("capi2032.dll"); // a stand-in library by configuration
    ::unsetenv("KX_DLL_CAPI2032");
    ASSERT_NE(capi, nullptr);
    EXPECT_NE(GetProcAddress(capi, "cos"), nullptr);
    EXPECT_TRUE(FreeLibrary(capi));

    EXPECT_EQ(LoadLibraryA("NoSuchLibrary.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

// Two loads give one handle with a count of two: the first FreeLibrary leaves it usable, the
// second ends it, and the third is refused. The count has to start at zero, so no load of
// libm.so.6 may still be held when this test begins.
TEST(Module, LoadCountsAndProcedures) {
    HMODULE a = LoadLibraryA("libm.so.6");
    HMODULE b = LoadLibraryA("libm.so.6");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    using Cos = double (*)(double);
    auto cosine = reinterpret_cast<Cos>(GetProcAddress(a, "cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(GetProcAddress(a, "no_such_function"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    // A small number in place of the name pointer is the Windows way to ask for an ordinal; it
    // must be recognised before anything reads it as text.
    EXPECT_EQ(GetProcAddress(a, reinterpret_cast<LPCSTR>(uintptr_t(5))), nullptr); // no ordinals in ELF
    EXPECT_TRUE(FreeLibrary(a));
    EXPECT_NE(GetProcAddress(b, "cos"), nullptr); // still loaded once
    EXPECT_TRUE(FreeLibrary(b));
    EXPECT_FALSE(FreeLibrary(b));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(GetProcAddress(b, "cos"), nullptr);
}

TEST_F(ModuleTest, Kernel32IsBuiltInAndFollowsTheRelease) {
    HMODULE k = LoadLibraryA("kernel32.dll");
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(GetModuleHandleA("KERNEL32"), k);
    using Info = void (*)(SYSTEM_INFO*);
    auto native = reinterpret_cast<Info>(GetProcAddress(k, "GetNativeSystemInfo"));
    ASSERT_NE(native, nullptr);
    SYSTEM_INFO si{};
    native(&si);
    EXPECT_GE(si.dwNumberOfProcessors, 1u);
    EXPECT_EQ(ModuleFileName(k), ModuleFileName(nullptr)); // its code is the program's

    // Windows 2000 has no GetNativeSystemInfo and no uxtheme.dll.
    WindowsRelease w2k;
    w2k.Major = 5;
    w2k.Minor = 0;
    // The handle was loaded under the earlier release. That its lookups change now shows that the
    // release is consulted at each GetProcAddress, not once at load time.
    SetWindowsRelease(w2k);
    EXPECT_EQ(GetProcAddress(k, "GetNativeSystemInfo"), nullptr);
    EXPECT_NE(GetProcAddress(k, "GetSystemInfo"), nullptr);
    EXPECT_EQ(LoadLibraryA("uxtheme.dll"), nullptr);
    EXPECT_TRUE(FreeLibrary(k));
}

TEST_F(ModuleTest, ThemeFunctionsFollowTheVisualStyleSetting) {
    HMODULE ux = LoadLibraryA("uxtheme.dll");
    ASSERT_NE(ux, nullptr);
    using Active = BOOL (*)();
    using Name = HRESULT (*)(LPWSTR, int, LPWSTR, int, LPWSTR, int);
    // Both pointers are fetched once and then called under every release and setting below, so the
    // functions must look at the current state on each call.
    auto active = reinterpret_cast<Active>(GetProcAddress(ux, "IsThemeActive"));
    auto name = reinterpret_cast<Name>(GetProcAddress(ux, "GetCurrentThemeName"));
    ASSERT_NE(active, nullptr);
    ASSERT_NE(name, nullptr);
    char16_t file[1024], color[1024], size[1024];

    struct Case {
        DWORD major, minor;
        bool styles;
        const char16_t* theme; // nullptr: no theme
    } cases[] = {
        {6, 1, true, u"C:\\Windows\\resources\\themes\\Aero\\Aero.msstyles"},
        {6, 0, true, u"C:\\Windows\\resources\\themes\\Aero\\Aero.msstyles"},
        {5, 1, true, u"C:\\WINDOWS\\resources\\Themes\\Luna\\Luna.msstyles"},
        {6, 1, false, nullptr},
    };
    for (const auto& c : cases) {
        WindowsRelease r;
        r.Major = c.major;
        r.Minor = c.minor;
        SetWindowsRelease(r);
        SetVisualStyles(c.styles);
        EXPECT_EQ(active() != FALSE, c.theme != nullptr) << c.major << "." << c.minor;
        HRESULT hr = name(file, 1024, color, 1024, size, 1024);
        if (c.theme) {
            EXPECT_EQ(hr, S_OK);
            EXPECT_EQ(std::u16string(file), c.theme);
            EXPECT_EQ(std::u16string(color), u"NormalColor");
        } else {
            EXPECT_LT(hr, 0);
        }
    }
    // The last case switched the styles off; without this the call would fail for want of a theme
    // and not because five characters are too few for the path.
    SetVisualStyles(true);
    EXPECT_EQ(name(file, 5, color, 1024, size, 1024), E_NOT_SUFFICIENT_BUFFER);
    FreeLibrary(ux);
}

TEST(Module, BuiltInModulesCanBeAddedAndFoundByOrdinal) {
    // Static because a member function of a local struct cannot use the test's automatic
    // variables.
    static int calls = 0;
    struct Local {
        static void lock() { ++calls; }
    };
    RegisterBuiltinModule("kxtestshared.dll", {{"SHLockShared", 521, reinterpret_cast<FARPROC>(&Local::lock)}});
    HMODULE h = LoadLibraryA("KXTestShared.DLL");
    ASSERT_NE(h, nullptr);
    // Ordinal and name must lead to the same function, and the unregistered neighbour 522 to none.
    // The module is registered in lower case and loaded in mixed case, so its name is matched
    // without regard to case.
    FARPROC byOrdinal = GetProcAddress(h, reinterpret_cast<LPCSTR>(uintptr_t(521)));
    ASSERT_NE(byOrdinal, nullptr);
    byOrdinal();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(GetProcAddress(h, "SHLockShared"), byOrdinal);
    EXPECT_EQ(GetProcAddress(h, reinterpret_cast<LPCSTR>(uintptr_t(522))), nullptr);
    EXPECT_TRUE(FreeLibrary(h));
}
