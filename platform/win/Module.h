// Modules of the Windows API subset: module file names, libraries loaded by their Windows
// names (dlopen behind a table from DLL names to our libraries, and built-in modules whose
// functions are our own), and the version resource of a program file: read from the
// resources of any PE file, or from the version record that our own ELF programs embed.
#pragma once

#include "platform/win/Types.h"

#include <string>
#include <string_view>
#include <vector>

namespace win {

struct HINSTANCE__;
using HMODULE = HINSTANCE__*;
using HINSTANCE = HMODULE;
using FARPROC = void (*)();

// ---- Module names ----

// The full file name of a module: 0 is the program itself (/proc/self/exe); a handle from
// LoadLibraryA its library; any other value an address inside a loaded module (dladdr).
// Built-in modules report the program, whose code they are. No length limit.
std::string ModuleFileName(HMODULE module);
// The Windows buffer rule: the name is cut to size - 1 characters and terminated when the
// buffer is too small; the result is then size, with ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);

// ---- Loading libraries ----

// One exported function of a built-in module; ordinal 0 means "by name only". An export
// with a release check is only found while the check holds (for example a function that
// Windows 9x lacks).
struct ModuleExport {
    const char* Name;
    WORD Ordinal;
    FARPROC Proc;
    bool (*Available)() = nullptr;
};

// Registers a built-in module under its Windows file name ("shlwapi.dll"). The module
// exists only while available() holds (null: always). "kernel32.dll" (GetNativeSystemInfo,
// GetSystemInfo) and "uxtheme.dll" (IsThemeActive, IsAppThemed, GetCurrentThemeName from
// the visual-style setting) are built in already.
void RegisterBuiltinModule(std::string_view dllName, std::vector<ModuleExport> exports, bool (*available)() = nullptr);

// The shared objects tried for a Windows library name, in order: KX_DLL_<NAME> (the base
// name upper-cased without ".dll", other characters than letters and digits as "_"; for
// example KX_DLL_CAPI2032), then the table of known libraries (capi2032.dll is
// libcapi20.so.3, gds32.dll libfbclient.so.2), then lib<name>.so and <name>.so in the
// program's folder, then lib<name>.so on the system's search path. A native path or a
// ".so" name is taken as it is.
std::vector<std::string> LibraryCandidates(std::string_view dllName);

// Loads a library by its Windows name; loading it again counts up, FreeLibrary counts down
// and unloads at 0. NULL with ERROR_MOD_NOT_FOUND when no candidate loads.
HMODULE LoadLibraryA(LPCSTR fileName);
BOOL FreeLibrary(HMODULE module);
// An already loaded module (or a built-in one) by name, without counting; NULL is the
// program itself.
HMODULE GetModuleHandleA(LPCSTR moduleName);
// A function by name, or by ordinal when procName is a number below 0x10000 (built-in
// modules only). NULL with ERROR_PROC_NOT_FOUND.
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);

// The visual-style functions of the built-in uxtheme.dll.
BOOL IsThemeActive();
BOOL IsAppThemed();
HRESULT GetCurrentThemeName(LPWSTR themeFileName, int maxNameChars, LPWSTR colorBuff, int maxColorChars,
                            LPWSTR sizeBuff, int maxSizeChars);

// ---- Version resources ----

constexpr DWORD VS_FFI_SIGNATURE = 0xFEEF04BD;
constexpr DWORD VS_FFI_STRUCVERSION = 0x00010000;
constexpr DWORD VS_FFI_FILEFLAGSMASK = 0x0000003F;
constexpr DWORD VOS_NT_WINDOWS32 = 0x00040004;
constexpr DWORD VFT_APP = 1;
constexpr DWORD VFT_DLL = 2;

struct VS_FIXEDFILEINFO {
    DWORD dwSignature;
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

// What a version resource states; Strings are Windows-1252 name and value pairs of the
// one string table (Language, CodePage).
struct VersionInfoData {
    WORD FileVersion[4] = {0, 0, 0, 0};
    WORD ProductVersion[4] = {0, 0, 0, 0};
    DWORD FileFlags = 0;
    DWORD FileOS = VOS_NT_WINDOWS32;
    DWORD FileType = VFT_APP;
    WORD Language = 0x0407;
    WORD CodePage = 1252;
    std::vector<std::pair<std::string, std::string>> Strings;
};

// The VS_VERSIONINFO block of a version resource (32-bit layout, UTF-16 keys and texts),
// byte for byte as a resource compiler writes it.
std::vector<BYTE> BuildVersionInfo(const VersionInfoData& data);

// Reads the raw VS_VERSIONINFO block of a file: the RT_VERSION resource of a PE file (every
// offset checked against the file), or the .kxversion record of one of our ELF programs.
// False with the last error set: ERROR_RESOURCE_DATA_NOT_FOUND for a file that is no
// program or has no resources, ERROR_RESOURCE_TYPE_NOT_FOUND for a program without version
// resource, ERROR_BAD_EXE_FORMAT for a damaged one.
bool ReadVersionResource(std::string_view fileName, std::vector<BYTE>& block);

// The Windows calls. The data that GetFileVersionInfoA fills holds the raw block followed
// by room where VerQueryValueA puts the Windows-1252 forms of the texts it is asked for. A
// buffer smaller than GetFileVersionInfoSizeA's answer fails with ERROR_INSUFFICIENT_BUFFER
// (nothing is cut).
DWORD GetFileVersionInfoSizeA(LPCSTR fileName, DWORD* handle);
BOOL GetFileVersionInfoA(LPCSTR fileName, DWORD handle, DWORD length, LPVOID data);
// The sub-block "\" gives the fixed information (its stored length, 52 bytes when well
// formed); "\VarFileInfo\Translation" the language and code-page pairs;
// "\StringFileInfo\<table>\<name>" a text (length in characters with the terminator).
// Names are matched without regard to case; every read stays inside the block, which must
// come from GetFileVersionInfoA.
BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, UINT* length);

// Embeds the version record of one of our programs, read by the calls above as the
// program's version resource: lines "Name=Value" (UTF-8), FileVersion and ProductVersion
// as dotted numbers. Used once, in the program's main source.
#define KX_VERSION_RECORD(text)                                                                                        \
    extern "C" __attribute__((used, section(".kxversion"))) const char kxVersionRecord[] = text

} // namespace win
