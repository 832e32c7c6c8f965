/*
 * Answers questions about the Windows release, visual styles, computer name and processor, and
 * implements critical sections on a recursive mutex. The release and the styles each come from an
 * environment variable read at first use, unless an override is set; one mutex guards both
 * overrides. Release text is parsed, limited to the newest known release and then copied into the
 * version structures or used for the system metric. The computer and processor answers are taken
 * from the host system at each call.
 */
#include "platform/win/SysInfo.h"

#include "platform/win/CodePage.h"
#include "platform/win/Kernel.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sys/utsname.h>
#include <unistd.h>

namespace win {

namespace {

// ---- Settings read once from the environment, overridable by tests ----

std::mutex& settingsMutex() {
    static std::mutex m;
    return m;
}

std::optional<WindowsRelease>& releaseOverride() {
    static std::optional<WindowsRelease> release;
    return release;
}

std::optional<bool>& stylesOverride() {
    static std::optional<bool> styles;
    return styles;
}

// The static is filled at the first call, so later changes of the environment variable have no
// effect. A missing variable is parsed as empty text, which gives the default release.
const WindowsRelease& environmentRelease() {
    static const WindowsRelease release = [] {
        const char* text = std::getenv("KX_WINDOWS_RELEASE");
        return ParseWindowsRelease(text ? text : "");
    }();
    return release;
}

// Only the exact text "0" turns the styles off; "00" or an empty value leaves them on.
bool environmentStyles() {
    static const bool enabled = [] {
        const char* text = std::getenv("KX_VISUAL_STYLES");
        return !(text && std::string_view(text) == "0");
    }();
    return enabled;
}

// Takes the leading digits off text, and changes text and value only on success. The loop stops
// once v passes 32 bits, so the 64-bit sum cannot overflow: 4294967295 is accepted and 4294967296
// refused.
bool readNumber(std::string_view& text, DWORD& value) {
    size_t i = 0;
    uint64_t v = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && v <= 0xFFFFFFFFu) {
        v = v * 10 + uint64_t(text[i] - '0');
        ++i;
    }
    if (i == 0 || v > 0xFFFFFFFFu)
        return false;
    value = DWORD(v);
    text.remove_prefix(i);
    return true;
}

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

// Version 4.0 is shared by both families, and the build decides: 950 is 9x, 1381 is NT. A text of
// just "4.0" has build 0 and so counts as 9x.
bool isNineX(DWORD major, DWORD minor, DWORD build) {
    return major == 4 && (minor == 10 || minor == 90 || (minor == 0 && build < 1381));
}

// A release newer than the newest known one is reported as that one.
WindowsRelease clampToKnown(WindowsRelease r) {
    if (r.PlatformId != VER_PLATFORM_WIN32_NT)
        return r;
    // Only major and minor are compared, so 10.0 becomes 6.2.9200 while a 6.2 release keeps
    // whatever build it has. The product type and the R2 mark pass through unchanged.
    bool newer = r.Major > kNewestKnownMajor || (r.Major == kNewestKnownMajor && r.Minor > kNewestKnownMinor);
    if (newer) {
        r.Major = kNewestKnownMajor;
        r.Minor = kNewestKnownMinor;
        r.Build = kNewestKnownBuild;
        r.CSDVersion.clear();
        r.ServicePackMajor = r.ServicePackMinor = 0;
    }
    return r;
}

// Copies at most 127 characters, so the last byte stays zero and the text is terminated; a longer
// text is cut.
void copyCsd(char (&dst)[128], const std::string& csd) {
    std::memset(dst, 0, sizeof(dst));
    std::memcpy(dst, csd.data(), std::min(csd.size(), sizeof(dst) - 1));
}

template <typename Info> void fillBasic(Info* info, const WindowsRelease& r) {
    info->dwMajorVersion = r.Major;
    info->dwMinorVersion = r.Minor;
    // Windows 9x keeps major and minor in the high word of the build number.
    info->dwBuildNumber = r.PlatformId == VER_PLATFORM_WIN32_WINDOWS
                              ? ((r.Major & 0xFF) << 24) | ((r.Minor & 0xFF) << 16) | (r.Build & 0xFFFF)
                              : r.Build;
    info->dwPlatformId = r.PlatformId;
    copyCsd(info->szCSDVersion, r.CSDVersion);
}

} // namespace

// Every early return hands back r, which still holds the defaults, so a text that fails halfway
// leaves no mixture. The build may be left out: "6.1" gives build 0 and no service pack.
WindowsRelease ParseWindowsRelease(std::string_view text) {
    WindowsRelease r;
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    DWORD major = 0, minor = 0, build = 0;
    if (!readNumber(text, major) || text.empty() || text.front() != '.')
        return r;
    text.remove_prefix(1);
    if (!readNumber(text, minor))
        return r;
    if (!text.empty() && text.front() == '.') {
        text.remove_prefix(1);
        if (!readNumber(text, build))
            return r;
    }
    BYTE productType = VER_NT_WORKSTATION;
    bool serverR2 = false;
    while (!text.empty()) {
        // A word must be set off by a space, so "6.1.7601x" falls back to the default. Trailing
        // spaces yield an empty word, which is accepted.
        if (text.front() != ' ')
            return r;
        while (!text.empty() && text.front() == ' ')
            text.remove_prefix(1);
        size_t end = std::min(text.find(' '), text.size());
        std::string word = lowerAscii(text.substr(0, end));
        text.remove_prefix(end);
        if (word == "server")
            productType = VER_NT_SERVER;
        else if (word == "r2")
            serverR2 = true;
        else if (!word.empty())
            return r;
    }
    WindowsRelease parsed;
    parsed.Major = major;
    parsed.Minor = minor;
    parsed.Build = build;
    parsed.PlatformId = isNineX(major, minor, build) ? VER_PLATFORM_WIN32_WINDOWS : VER_PLATFORM_WIN32_NT;
    // A service pack is reported for NT 6.1.7601 alone; the text has no way to name another.
    bool servicePack1 = parsed.PlatformId == VER_PLATFORM_WIN32_NT && major == 6 && minor == 1 && build == 7601;
    parsed.CSDVersion = servicePack1 ? "Service Pack 1" : "";
    parsed.ServicePackMajor = servicePack1 ? 1 : 0;
    parsed.ServicePackMinor = 0;
    parsed.ProductType = productType;
    parsed.ServerR2 = serverR2;
    return clampToKnown(parsed);
}

// Returns a copy made under the lock, so the caller's release does not change when another thread
// sets or resets the override.
WindowsRelease CurrentWindowsRelease() {
    std::lock_guard lock(settingsMutex());
    return releaseOverride() ? *releaseOverride() : environmentRelease();
}

void SetWindowsRelease(const WindowsRelease& release) {
    std::lock_guard lock(settingsMutex());
    releaseOverride() = clampToKnown(release);
}

void ResetWindowsRelease() {
    std::lock_guard lock(settingsMutex());
    releaseOverride().reset();
}

BOOL GetVersionExA(OSVERSIONINFOA* info) {
    if (info == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The size field, not the pointer type, decides which structure is filled. The two overloads
    // hand over to each other only for the other's exact size, 156 or 148, so they cannot call
    // each other endlessly.
    if (info->dwOSVersionInfoSize == sizeof(OSVERSIONINFOEXA))
        return GetVersionExA(reinterpret_cast<OSVERSIONINFOEXA*>(info));
    if (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    fillBasic(info, CurrentWindowsRelease());
    return TRUE;
}

BOOL GetVersionExA(OSVERSIONINFOEXA* info) {
    if (info == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (info->dwOSVersionInfoSize == sizeof(OSVERSIONINFOA))
        return GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(info));
    if (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXA)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    WindowsRelease r = CurrentWindowsRelease();
    fillBasic(info, r);
    info->wServicePackMajor = r.ServicePackMajor;
    info->wServicePackMinor = r.ServicePackMinor;
    info->wSuiteMask = 0;
    info->wProductType = r.ProductType;
    info->wReserved = 0;
    return TRUE;
}

bool VisualStylesEnabled() {
    std::lock_guard lock(settingsMutex());
    return stylesOverride() ? *stylesOverride() : environmentStyles();
}

void SetVisualStyles(bool enabled) {
    std::lock_guard lock(settingsMutex());
    stylesOverride() = enabled;
}

void ResetVisualStyles() {
    std::lock_guard lock(settingsMutex());
    stylesOverride().reset();
}

int GetSystemMetrics(int index) {
    switch (index) {
    case SM_SERVERR2: {
        WindowsRelease r = CurrentWindowsRelease();
        // The R2 mark counts only for version 5.2: "5.2.3790 server r2" gives 1, while "6.1.7601
        // server r2" gives 0.
        return r.ServerR2 && r.Major == 5 && r.Minor == 2 ? 1 : 0;
    }
    default:
        return 0;
    }
}

// Cuts before changing case: "build-server-number.local" becomes "BUILD-SERVER-NU". The text must
// be in Windows-1252, where a character is one byte, so the cut cannot split one.
std::string NetBiosName(std::string_view hostName) {
    std::string_view label = hostName.substr(0, std::min(hostName.find('.'), hostName.size()));
    std::string name(label.substr(0, MAX_COMPUTERNAME_LENGTH));
    for (char& c : name)
        c = char(CharUpper1252(static_cast<unsigned char>(c)));
    return name;
}

std::string ComputerName() {
    char host[256] = {};
    // The last byte is left out because gethostname need not terminate a name it had to cut.
    if (::gethostname(host, sizeof(host) - 1) != 0)
        return {};
    return NetBiosName(Utf8ToAnsi(host));
}

BOOL GetComputerNameA(LPSTR buffer, DWORD* size) {
    if (size == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string name = ComputerName();
    if (name.empty()) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    // A null buffer serves as a query for the size. For the name "PC" the caller is told 3, but
    // after a successful call 2, without the terminator.
    if (buffer == nullptr || *size < name.size() + 1) {
        *size = DWORD(name.size() + 1);
        SetLastError(ERROR_BUFFER_OVERFLOW);
        return FALSE;
    }
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *size = DWORD(name.size());
    return TRUE;
}

// The exact 64-bit names come before the "arm" prefix test, which would otherwise take "arm64" for
// 32-bit ARM. "armv7l" is caught by the prefix, and "i386" to "i686" by the last test.
WORD ProcessorArchitecture(std::string_view machine) {
    if (machine == "x86_64" || machine == "amd64")
        return PROCESSOR_ARCHITECTURE_AMD64;
    if (machine == "aarch64" || machine == "arm64")
        return PROCESSOR_ARCHITECTURE_ARM64;
    if (machine == "ia64")
        return PROCESSOR_ARCHITECTURE_IA64;
    if (machine.substr(0, 3) == "arm")
        return PROCESSOR_ARCHITECTURE_ARM;
    if (machine.size() == 4 && machine[0] == 'i' && machine.substr(2) == "86")
        return PROCESSOR_ARCHITECTURE_INTEL;
    return PROCESSOR_ARCHITECTURE_UNKNOWN;
}

void GetNativeSystemInfo(SYSTEM_INFO* info) {
    if (info == nullptr)
        return;
    // Fields not set below stay zero, such as the processor type and level on ARM64.
    std::memset(info, 0, sizeof(*info));
    utsname name{};
    info->wProcessorArchitecture =
        ::uname(&name) == 0 ? ProcessorArchitecture(name.machine) : PROCESSOR_ARCHITECTURE_UNKNOWN;
    // sysconf gives -1 on failure; 4096 bytes, and one processor further down, then stand in.
    long page = ::sysconf(_SC_PAGESIZE);
    info->dwPageSize = page > 0 ? DWORD(page) : 4096;
    info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(uintptr_t(0x10000));
    info->lpMaximumApplicationAddress =
        reinterpret_cast<LPVOID>(sizeof(void*) == 8 ? uintptr_t(0x7FFFFFFEFFFFull) : uintptr_t(0x7FFEFFFFu));
    long cpus = ::sysconf(_SC_NPROCESSORS_ONLN);
    info->dwNumberOfProcessors = cpus > 0 ? DWORD(cpus) : 1;
    // Sets one bit per processor, so 8 processors give 0xFF. Shifting by the full width of the
    // type is undefined in C++, hence the separate case for 64 or more on a 64-bit build.
    info->dwActiveProcessorMask = info->dwNumberOfProcessors >= sizeof(DWORD_PTR) * 8
                                      ? ~DWORD_PTR(0)
                                      : (DWORD_PTR(1) << info->dwNumberOfProcessors) - 1;
    // The same 64 KiB step that MapViewOfFile demands of its offsets.
    info->dwAllocationGranularity = 65536;
    switch (info->wProcessorArchitecture) {
    case PROCESSOR_ARCHITECTURE_AMD64:
        info->dwProcessorType = 8664; // PROCESSOR_AMD_X8664
        info->wProcessorLevel = 6;
        break;
    case PROCESSOR_ARCHITECTURE_INTEL:
        info->dwProcessorType = 586; // PROCESSOR_INTEL_PENTIUM
        info->wProcessorLevel = 6;
        break;
    default:
        break;
    }
}

void GetSystemInfo(SYSTEM_INFO* info) {
    GetNativeSystemInfo(info);
}

// Resets only the bookkeeping. The mutex is made ready by its constructor, so the section must be
// a constructed C++ object and not raw memory.
void InitializeCriticalSection(CRITICAL_SECTION* section) {
    section->OwningThread = 0;
    section->RecursionCount = 0;
}

// The mutex itself lives on until the section is destroyed. The fields are written without the
// lock, so no thread may be inside or entering.
void DeleteCriticalSection(CRITICAL_SECTION* section) {
    section->OwningThread = 0;
    section->RecursionCount = 0;
}

// The owner and the count are written only after the mutex is held, which is what guards them. A
// second entry by the same thread does not block and raises the count to 2.
void EnterCriticalSection(CRITICAL_SECTION* section) {
    section->Mutex.lock();
    section->OwningThread = GetCurrentThreadId();
    ++section->RecursionCount;
}

BOOL TryEnterCriticalSection(CRITICAL_SECTION* section) {
    if (!section->Mutex.try_lock())
        return FALSE;
    section->OwningThread = GetCurrentThreadId();
    ++section->RecursionCount;
    return TRUE;
}

void LeaveCriticalSection(CRITICAL_SECTION* section) {
    // Done before the unlock. Afterwards another thread may already have entered, and clearing the
    // owner then would wipe out its id. After two entries, the first leave keeps the owner and the
    // second clears it.
    if (--section->RecursionCount == 0)
        section->OwningThread = 0;
    section->Mutex.unlock();
}

} // namespace win
