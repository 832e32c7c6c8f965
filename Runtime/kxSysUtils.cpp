/*
 * Identifies the running Windows release and gathers the runtime's system helpers: message
 * pumping, waiting, window search, computer name and language group. Release detection runs in two
 * stages: CurrentWindowsReleaseFacts asks the system, and ClassifyWindowsVersion decides from
 * those facts alone, with the outcome cached until ResetWindowsVersionCache. Pumping goes through
 * one replaceable TkxApplicationPump, and the tick count and window positioning can be redirected
 * in a similar way. These hooks are process-wide and are exchanged through atomics or under a
 * mutex.
 */
#include "Runtime/kxSysUtils.h"

#include "Runtime/kxFileInfo.h"
#include "Runtime/kxRegistry.h"

#include "platform/vcl/SysUtils.h"
#include "platform/win/Kernel.h"
#include "platform/win/Locale.h"
#include "platform/win/Registry.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

// A count rather than a flag, so disabling can nest: pumping resumes once it is back at 0.
int32_t ProcessMessagesDisableCount = 0;

// ---- Windows release ----------------------------------------------------------------

namespace {

constexpr uint32_t kWin9xPlatform = 1;
constexpr uint32_t kNtPlatform = 2;
constexpr uint8_t kWorkstation = 1;
// Version 4.90 packed as in a file's version resource, major in the high word and minor in the low
// one: 0x0004005A.
constexpr uint32_t kWinMEKernel = (4u << 16) | 90u;

// Trimmed first, so a release letter reported as " B" still matches "B".
bool ServicePackIs(const std::string& CSDVersion, const char* A, const char* B) {
    const std::string Letter = Trim(CSDVersion);
    return SameText(Letter, A, false) || SameText(Letter, B, false);
}

TkxWindowsVersion ClassifyWin9x(const TkxWindowsReleaseFacts& F) {
    if (F.MinorVersion < 10)
        return ServicePackIs(F.CSDVersion, "B", "C") ? wvWin95SR2 : wvWin95;
    if (F.MinorVersion < 90) {
        // A system that reports 4.10 while its kernel file carries 4.90 counts as Windows ME, so
        // this test must come before the release letter is looked at.
        if (F.Win9xKernelVersion == kWinMEKernel)
            return wvWinME;
        return ServicePackIs(F.CSDVersion, "A", "B") ? wvWin98SE : wvWin98;
    }
    return F.MinorVersion == 90 ? wvWinME : wvUnknown;
}

// Version 5.2 is shared by several products, so the order decides: the R2 metric wins over
// everything, then an Intel processor means Server 2003, and only a workstation on another
// architecture is XP 64.
TkxWindowsVersion ClassifyNT52(const TkxWindowsReleaseFacts& F) {
    if (F.ServerR2 != 0)
        return wvWin2003R2;
    if (F.ProcessorArchitecture == win::PROCESSOR_ARCHITECTURE_INTEL)
        return wvWin2003;
    if (!F.HasExtendedInfo)
        return wvWin2003;
    return F.ProductType == kWorkstation ? wvWinXP64 : wvWin2003;
}

// Without extended information the product type is unknown and the system is taken for a server,
// so 6.1 then gives wvWin2008R2.
bool IsWorkstation(const TkxWindowsReleaseFacts& F) {
    return F.HasExtendedInfo && F.ProductType == kWorkstation;
}

TkxWindowsVersion ClassifyNT(const TkxWindowsReleaseFacts& F) {
    const uint32_t Major = F.MajorVersion, Minor = F.MinorVersion;
    if (Major == 3)
        return Minor == 1 ? wvWinNT31 : Minor == 5 ? wvWinNT35 : Minor == 51 ? wvWinNT351 : wvUnknown;
    if (Major == 4)
        return wvWinNT4;
    if (Major == 5)
        return Minor == 0 ? wvWin2000 : Minor == 1 ? wvWinXP : Minor == 2 ? ClassifyNT52(F) : wvUnknown;
    if (Major == 6 && Minor == 0)
        return IsWorkstation(F) ? wvWinVista : wvWin2008;
    if (Major == 6 && Minor == 1)
        return IsWorkstation(F) ? wvWin7 : wvWin2008R2;
    // 6.2, and every later release, which callers must not take for one before Vista.
    if (Major >= 6)
        return wvWin8;
    return wvUnknown;
}

// wvUnknown doubles as "not determined yet", so a release that cannot be classified is examined
// again on each call.
std::atomic<uint8_t> CachedVersion{wvUnknown};
std::mutex KernelVersionMutex;
// Optional, because 0 is a valid cached result: it records that the read failed or that the system
// is NT.
std::optional<uint32_t> CachedKernelVersion;

uint32_t ReadWin9xKernelVersion() {
    win::OSVERSIONINFOA Info{};
    Info.dwOSVersionInfoSize = sizeof Info;
    if (!win::GetVersionExA(&Info) || Info.dwPlatformId == kNtPlatform)
        return 0;
    win::VS_FIXEDFILEINFO Fixed{};
    win::HMODULE Kernel = win::GetModuleHandleA("kernel32.dll");
    if (Kernel == nullptr || !VersionFixedFileInfo(GetModulePath(Kernel), Fixed))
        return 0;
    // The high half of the product version, packed the same way as kWinMEKernel.
    return Fixed.dwProductVersionMS;
}

} // namespace

TkxWindowsVersion ClassifyWindowsVersion(const TkxWindowsReleaseFacts& Facts) {
    if (Facts.PlatformId == kWin9xPlatform)
        return ClassifyWin9x(Facts);
    if (Facts.PlatformId == kNtPlatform)
        return ClassifyNT(Facts);
    return wvUnknown;
}

TkxWindowsReleaseFacts CurrentWindowsReleaseFacts() {
    TkxWindowsReleaseFacts F;
    win::OSVERSIONINFOA Basic{};
    Basic.dwOSVersionInfoSize = sizeof Basic;
    // On failure the facts keep their defaults.
    if (!win::GetVersionExA(&Basic))
        return F;
    F.PlatformId = Basic.dwPlatformId;
    F.MajorVersion = Basic.dwMajorVersion;
    F.MinorVersion = Basic.dwMinorVersion;
    // The bounded length keeps the copy inside the array even when no terminating zero is present.
    F.CSDVersion = std::string(Basic.szCSDVersion, strnlen(Basic.szCSDVersion, sizeof Basic.szCSDVersion));
    F.Win9xKernelVersion = Win9xKernelVersion();
    F.ServerR2 = win::GetSystemMetrics(win::SM_SERVERR2);
    win::SYSTEM_INFO System{};
    GetNativeSystemInfo(System);
    F.ProcessorArchitecture = System.wProcessorArchitecture;
    win::OSVERSIONINFOEXA Extended{};
    Extended.dwOSVersionInfoSize = sizeof Extended;
    // The size field tells the system which structure is meant; a release that does not know the
    // longer one refuses the call, and ProductType then becomes 0.
    F.HasExtendedInfo = win::GetVersionExA(&Extended) != win::FALSE;
    F.ProductType = F.HasExtendedInfo ? Extended.wProductType : 0;
    return F;
}

// Takes no lock: threads that arrive together may each do the classification, and each stores its
// own result.
TkxWindowsVersion GetWindowsVersion() {
    const uint8_t Cached = CachedVersion.load(std::memory_order_acquire);
    if (Cached != wvUnknown)
        return static_cast<TkxWindowsVersion>(Cached);
    const TkxWindowsVersion Version = ClassifyWindowsVersion(CurrentWindowsReleaseFacts());
    CachedVersion.store(Version, std::memory_order_release);
    return Version;
}

// The lock is held during the read, so threads arriving together wait for one result. The mutex is
// not recursive: nothing called by the read may come back here.
uint32_t Win9xKernelVersion() {
    std::lock_guard Lock(KernelVersionMutex);
    if (!CachedKernelVersion)
        CachedKernelVersion = ReadWin9xKernelVersion();
    return *CachedKernelVersion;
}

// The kernel version is dropped first. In the reverse order, a thread calling GetWindowsVersion
// between the two steps would classify from the old kernel version and cache that.
void ResetWindowsVersionCache() {
    {
        std::lock_guard Lock(KernelVersionMutex);
        CachedKernelVersion.reset();
    }
    CachedVersion.store(wvUnknown, std::memory_order_release);
}

// ---- Message pumping ----------------------------------------------------------------

namespace {

std::atomic<TkxApplicationPump*> InstalledPump{nullptr};
std::atomic<TkxTickSource> TickSource{nullptr};

} // namespace

void TkxApplicationPump::ProcessMessages() {
    win::PumpMessages();
}

void TkxApplicationPump::WaitForMessages(uint32_t Milliseconds) {
    win::PumpMessagesWait(Milliseconds);
}

bool TkxApplicationPump::Terminated() {
    return false;
}

void TkxApplicationPump::Terminate() {
    win::PostQuitMessage(0);
}

// Returns the pump installed before, so a caller can put it back; null selects the default. The
// pump is not owned here and must outlive every call that still uses it, including a running Wait.
TkxApplicationPump* SetApplicationPump(TkxApplicationPump* Pump) {
    return InstalledPump.exchange(Pump);
}

TkxApplicationPump& ApplicationPump() {
    static TkxApplicationPump Default;
    TkxApplicationPump* Pump = InstalledPump.load();
    return Pump ? *Pump : Default;
}

bool ProcessMessagesDisabled() {
    return ProcessMessagesDisableCount > 0;
}

void ProcessMessages() {
    if (!ProcessMessagesDisabled())
        ApplicationPump().ProcessMessages();
}

// Unlike ProcessMessages, this pumps even while the disable count is above 0.
void SafeYield() {
    ApplicationPump().ProcessMessages();
}

void TerminateApplication() {
    ApplicationPump().Terminate();
    // Ends the process even if the pump's Terminate only posts a request. Static objects are
    // destroyed, but locals of the calling functions are not.
    std::exit(0);
}

// Keeps messages flowing until the time is over or the pump reports termination; 0 returns at once
// without pumping. With Start 0xFFFFFF00 and a current tick of 0x00000100, the elapsed time comes
// out as 0x200, or 512 ms.
void Wait(uint32_t Milliseconds) {
    if (Milliseconds == 0)
        return;
    TkxApplicationPump& Pump = ApplicationPump();
    const uint32_t Start = GetTickCount();
    while (!Pump.Terminated()) {
        // Unsigned difference: correct across the wrap of the tick count.
        const uint32_t Elapsed = GetTickCount() - Start;
        if (Elapsed >= Milliseconds)
            return;
        const uint32_t Rest = Milliseconds - Elapsed;
        // Checked again on each round, since a handler run by the pump may change the count.
        // Sleeping in slices of at most 100 ms lets termination and renewed pumping be noticed: a
        // rest of 250 sleeps 100, 100 and about 50.
        if (ProcessMessagesDisabled())
            Sleep(std::min<uint32_t>(Rest, 100));
        else
            Pump.WaitForMessages(Rest);
    }
}

// ---- Thin wrappers ------------------------------------------------------------------

void Sleep(uint32_t Milliseconds) {
    win::Sleep(Milliseconds);
}

// Wait measures time through this function, so a replaced tick source must advance or Wait ends
// only on termination.
uint32_t GetTickCount() {
    const TkxTickSource Source = TickSource.load();
    return Source ? Source() : win::GetTickCount();
}

void SetTickSource(TkxTickSource Source) {
    TickSource.store(Source);
}

int32_t InterlockedIncrement(int32_t& Value) {
    return win::InterlockedIncrement(Value);
}

int32_t InterlockedDecrement(int32_t& Value) {
    return win::InterlockedDecrement(Value);
}

namespace {

std::mutex WindowPosMutex;

// A local static is built at first use, so a handler can be set even from another unit's static
// initialisation.
TkxSetWindowPosHandler& WindowPosHandler() {
    static TkxSetWindowPosHandler Handler;
    return Handler;
}

} // namespace

void SetWindowPosHandler(TkxSetWindowPosHandler Handler) {
    std::lock_guard Lock(WindowPosMutex);
    WindowPosHandler() = std::move(Handler);
}

bool SetWindowPos(win::HWND Wnd, win::HWND InsertAfter, int32_t X, int32_t Y, int32_t CX, int32_t CY, uint32_t Flags) {
    TkxSetWindowPosHandler Handler;
    {
        // The handler is copied under the lock and called after its release; otherwise a handler
        // that calls SetWindowPosHandler would block on the mutex its own thread holds.
        std::lock_guard Lock(WindowPosMutex);
        Handler = WindowPosHandler();
    }
    if (Handler)
        return Handler(Wnd, InsertAfter, X, Y, CX, CY, Flags);
    // With no handler installed nothing is moved: the result only tells whether the window exists.
    if (!win::IsWindow(Wnd)) {
        win::SetLastError(win::ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    return true;
}

bool InMainThread() {
    return win::GetCurrentThreadId() == win::MainThreadId();
}

std::string GetModulePath(win::HMODULE Module) {
    return win::ModuleFileName(Module);
}

std::string GetComputerName(bool UseApi) {
    if (UseApi) {
        char Buffer[win::MAX_COMPUTERNAME_LENGTH + 1] = {};
        // Goes in as the buffer size including the terminator and comes back as the name's length
        // without it.
        win::DWORD Size = sizeof Buffer;
        if (!win::GetComputerNameA(Buffer, &Size))
            return std::string();
        return std::string(Buffer, Size);
    }
    try {
        return RegReadString(win::HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName",
                             "ComputerName", "");
    } catch (const vcl::Exception&) {
        return std::string();
    }
}

// Looked up at run time because older Windows releases lack the function. The result tells which
// source filled Info: on false, a 32-bit process on 64-bit Windows sees the emulated processor,
// not the real one.
bool GetNativeSystemInfo(win::SYSTEM_INFO& Info) {
    using TGetNativeSystemInfo = void (*)(win::SYSTEM_INFO*);
    bool Native = false;
    if (win::HMODULE Kernel = win::LoadLibraryA("kernel32.dll")) {
        if (auto Proc = reinterpret_cast<TGetNativeSystemInfo>(win::GetProcAddress(Kernel, "GetNativeSystemInfo"))) {
            // Must run before FreeLibrary gives back the reference that LoadLibraryA took.
            Proc(&Info);
            Native = true;
        }
        win::FreeLibrary(Kernel);
    }
    if (!Native)
        win::GetSystemInfo(&Info);
    return Native;
}

// ---- Window search ------------------------------------------------------------------

win::HWND FindWindow(const std::string& ClassName, const std::string& WindowName) {
    return win::FindWindowA(ClassName.c_str(), WindowName.c_str());
}

namespace {

// Class names are at most 255 characters on the system, so the buffer is enough.
constexpr int kClassNameBuffer = 255;

bool ClassMatches(win::HWND Wnd, const TFindWindowStruct& S) {
    char Buffer[kClassNameBuffer] = {};
    const int Length = win::GetClassNameA(Wnd, Buffer, kClassNameBuffer);
    if (Length <= 0)
        return false;
    return CompareStringEx(S.ClassName, std::string_view(Buffer, size_t(Length)), S.ClassCompare, false);
}

// The extra byte holds the terminating zero. A window without a title is compared as an empty text
// rather than skipped.
bool TextMatches(win::HWND Wnd, const TFindWindowStruct& S) {
    // Sized by the title itself: a long title must not be compared cut.
    std::vector<char> Buffer(size_t(std::max(win::GetWindowTextLengthA(Wnd), 0)) + 1);
    const int Length = win::GetWindowTextA(Wnd, Buffer.data(), int(Buffer.size()));
    return CompareStringEx(S.WindowName, std::string_view(Buffer.data(), size_t(std::max(Length, 0))), S.NameCompare,
                           false);
}

// Returning TRUE moves on to the next window, FALSE ends the enumeration. An empty name or a
// UserData of 0 sets no condition, so with none set the first window enumerated is taken.
win::BOOL FindWindowCallback(win::HWND Wnd, win::LPARAM Param) {
    auto& S = *reinterpret_cast<TFindWindowStruct*>(Param);
    if (!S.ClassName.empty() && !ClassMatches(Wnd, S))
        return win::TRUE;
    if (!S.WindowName.empty() && !TextMatches(Wnd, S))
        return win::TRUE;
    if (S.UserData != 0 && win::GetWindowLongA(Wnd, win::GWL_USERDATA) != S.UserData)
        return win::TRUE;
    S.Wnd = Wnd;
    return win::FALSE;
}

} // namespace

win::HWND FindWindow(const std::string& ClassName, const std::string& WindowName, TkxCompareKind ClassCompare,
                     TkxCompareKind NameCompare, int32_t UserData) {
    TFindWindowStruct S;
    S.ClassName = ClassName;
    S.ClassCompare = ClassCompare;
    S.WindowName = WindowName;
    S.NameCompare = NameCompare;
    S.UserData = UserData;
    // Passing the address of a local is possible because EnumWindows returns only after its last
    // callback. Without a match, S.Wnd keeps its initial value.
    win::EnumWindows(&FindWindowCallback, reinterpret_cast<win::LPARAM>(&S));
    return S.Wnd;
}

// Goes by the calling thread's locale. The low 10 bits hold the primary language, the next 6 the
// sublanguage: 0x0804 splits into 0x04 and 2 and gives group 0, while 0x0404 has sublanguage 1 and
// gives group 1. German, 0x0407, falls to the default group 4.
int32_t GetSystemLanguageGroup() {
    const win::LCID locale = win::GetThreadLocale();
    const uint32_t primary = locale & 0x3FF;
    const uint32_t sub = (locale >> 10) & 0x3F;
    switch (primary) {
    case 0x04: // Chinese
        return sub == 0x02 ? 0 : 1;
    case 0x11: // Japanese
        return 2;
    case 0x12: // Korean
        return 3;
    case 0x22: // Ukrainian
        return 5;
    case 0x19: // Russian
        return 6;
    default:
        return 4;
    }
}
