// System information of the Windows API subset: the Windows release the programs believe
// they run on (KX_WINDOWS_RELEASE), whether visual styles are on (KX_VISUAL_STYLES), the
// system metrics, computer name and processor information, and the recursive critical
// section.
#pragma once

#include "platform/win/Types.h"

#include <mutex>
#include <string>
#include <string_view>

namespace win {

// ---- Windows release ----

constexpr DWORD VER_PLATFORM_WIN32s = 0;
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

constexpr BYTE VER_NT_WORKSTATION = 1;
constexpr BYTE VER_NT_DOMAIN_CONTROLLER = 2;
constexpr BYTE VER_NT_SERVER = 3;

struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    char szCSDVersion[128];
};

struct OSVERSIONINFOEXA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    char szCSDVersion[128];
    WORD wServicePackMajor;
    WORD wServicePackMinor;
    WORD wSuiteMask;
    BYTE wProductType;
    BYTE wReserved;
};

static_assert(sizeof(OSVERSIONINFOA) == 148);
static_assert(sizeof(OSVERSIONINFOEXA) == 156);

// The release GetVersionExA and GetSystemMetrics report.
struct WindowsRelease {
    DWORD PlatformId = VER_PLATFORM_WIN32_NT;
    DWORD Major = 6;
    DWORD Minor = 1;
    DWORD Build = 7601;
    std::string CSDVersion = "Service Pack 1";
    WORD ServicePackMajor = 1;
    WORD ServicePackMinor = 0;
    BYTE ProductType = VER_NT_WORKSTATION;
    bool ServerR2 = false; // GetSystemMetrics(SM_SERVERR2)
};

// The newest release the programs tell apart: Windows 8 (NT 6.2). A newer NT release is
// reported as this one, as Windows itself does for programs that do not declare it.
constexpr DWORD kNewestKnownMajor = 6;
constexpr DWORD kNewestKnownMinor = 2;
constexpr DWORD kNewestKnownBuild = 9200;

// Reads the text form of KX_WINDOWS_RELEASE: "major.minor.build", optionally followed by
// the words "server" (product type server) and "r2" (SM_SERVERR2). Releases 4.10, 4.90 and
// 4.0 below build 1381 are Windows 9x. A text that cannot be read gives the default
// (6.1.7601, Windows 7 workstation); a newer NT release than 6.2 counts as 6.2.
WindowsRelease ParseWindowsRelease(std::string_view text);

// The release in effect: KX_WINDOWS_RELEASE, read once, unless a test has set one.
WindowsRelease CurrentWindowsRelease();
// For tests: report this release from now on (newer ones are clamped as above).
void SetWindowsRelease(const WindowsRelease& release);
// For tests: back to KX_WINDOWS_RELEASE.
void ResetWindowsRelease();

// Fills an OSVERSIONINFOA (148 bytes) or OSVERSIONINFOEXA (156 bytes) as given by
// dwOSVersionInfoSize; any other size fails with ERROR_INSUFFICIENT_BUFFER.
BOOL GetVersionExA(OSVERSIONINFOA* info);
BOOL GetVersionExA(OSVERSIONINFOEXA* info);

// ---- Visual styles ----

// Whether visual styles are on: KX_VISUAL_STYLES ("0" is off, anything else on; default
// on), read once, unless a test has set it.
bool VisualStylesEnabled();
void SetVisualStyles(bool enabled);
void ResetVisualStyles();

// ---- System metrics ----

constexpr int SM_SERVERR2 = 89;

// The metrics our code asks for; any other index gives 0, as Windows does for unknown ones.
int GetSystemMetrics(int index);

// ---- Computer name ----

constexpr DWORD MAX_COMPUTERNAME_LENGTH = 15;

// The NetBIOS-like form of a host name: its first label, upper-cased, at most 15 characters.
std::string NetBiosName(std::string_view hostName);
// The computer name as NetBiosName of the host name. size is in/out: the buffer's size
// on entry; the length without terminator on success, or the needed size with terminator
// when the buffer is too small (ERROR_BUFFER_OVERFLOW).
BOOL GetComputerNameA(LPSTR buffer, DWORD* size);
std::string ComputerName();

// ---- Processor information ----

constexpr WORD PROCESSOR_ARCHITECTURE_INTEL = 0;
constexpr WORD PROCESSOR_ARCHITECTURE_ARM = 5;
constexpr WORD PROCESSOR_ARCHITECTURE_IA64 = 6;
constexpr WORD PROCESSOR_ARCHITECTURE_AMD64 = 9;
constexpr WORD PROCESSOR_ARCHITECTURE_ARM64 = 12;
constexpr WORD PROCESSOR_ARCHITECTURE_UNKNOWN = 0xFFFF;

struct SYSTEM_INFO {
    WORD wProcessorArchitecture;
    WORD wReserved;
    DWORD dwPageSize;
    LPVOID lpMinimumApplicationAddress;
    LPVOID lpMaximumApplicationAddress;
    DWORD_PTR dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
};

// The Windows architecture code of a machine name as uname gives it.
WORD ProcessorArchitecture(std::string_view machine);
// Both calls describe the machine (our processes are native, so they agree).
void GetSystemInfo(SYSTEM_INFO* info);
void GetNativeSystemInfo(SYSTEM_INFO* info);

// ---- Critical sections ----

// Re-entrant like the Windows one: the owning thread may enter again and must leave as
// often as it entered.
struct CRITICAL_SECTION {
    std::recursive_mutex Mutex;
    DWORD OwningThread = 0;
    LONG RecursionCount = 0;
};

void InitializeCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
BOOL TryEnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);

} // namespace win
