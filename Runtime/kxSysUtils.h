// System services of the runtime: message pumping and waiting, thin wrappers of a few
// system calls, the computer name, the search for top-level windows, and the Windows
// release the programs base their decisions on.
#pragma once

#include "Runtime/kxStr.h"

#include "platform/win/Module.h"
#include "platform/win/SysInfo.h"
#include "platform/win/Types.h"
#include "platform/win/Windows.h"

#include <cstdint>
#include <functional>
#include <string>

// ---- Windows release ----------------------------------------------------------------

// Ordered so that callers test ranges: above 14 is Vista or later, above 10 XP or later.
enum TkxWindowsVersion : uint8_t {
    wvUnknown = 0,
    wvWin95 = 1,
    wvWin95SR2 = 2,
    wvWin98 = 3,
    wvWin98SE = 4,
    wvWinME = 5,
    wvWinNT31 = 6,
    wvWinNT35 = 7,
    wvWinNT351 = 8,
    wvWinNT4 = 9,
    wvWin2000 = 10,
    wvWinXP = 11,
    wvWin2003 = 12,
    wvWinXP64 = 13,
    wvWin2003R2 = 14,
    wvWinVista = 15,
    wvWin2008 = 16,
    wvWin7 = 17,
    wvWin2008R2 = 18,
    wvWin8 = 19,
};

// Everything the release detection looks at, as the system reports it.
struct TkxWindowsReleaseFacts {
    uint32_t PlatformId = 0;
    uint32_t MajorVersion = 0;
    uint32_t MinorVersion = 0;
    std::string CSDVersion;
    // High double word of kernel32's product version on Windows 9x, 0 elsewhere.
    uint32_t Win9xKernelVersion = 0;
    int32_t ServerR2 = 0; // GetSystemMetrics(SM_SERVERR2)
    uint16_t ProcessorArchitecture = 0;
    // Whether GetVersionExA with the extended record succeeded, and its product type.
    bool HasExtendedInfo = false;
    uint8_t ProductType = 0;
};

// The release code of the facts. An NT release newer than the newest known counts as
// the newest known, so that "before Vista" never means "unknown".
TkxWindowsVersion ClassifyWindowsVersion(const TkxWindowsReleaseFacts& Facts);
// The facts of the running system.
TkxWindowsReleaseFacts CurrentWindowsReleaseFacts();

// The release code of the running system, computed once; a code of 0 (not recognised)
// is computed again at the next call.
TkxWindowsVersion GetWindowsVersion();
// High double word of kernel32's product version on Windows 9x (0 on NT), read once.
uint32_t Win9xKernelVersion();
// For tests that change the reported release: forget the cached code and kernel version.
void ResetWindowsVersionCache();

// ---- Message pumping ----------------------------------------------------------------

// Raised and lowered by callers around stretches in which no messages may be dispatched.
extern int32_t ProcessMessagesDisableCount;

// What the runtime needs of the application object. The GUI layer installs the real
// application's pump at start; until then the window layer's pump of the calling thread
// serves, and nothing tells the runtime to terminate.
class TkxApplicationPump {
public:
    virtual ~TkxApplicationPump() = default;
    // Handles every message that is pending now.
    virtual void ProcessMessages();
    // Waits until a message arrives or Milliseconds pass, and handles what arrived.
    virtual void WaitForMessages(uint32_t Milliseconds);
    virtual bool Terminated();
    // Tells the application to end its message loop.
    virtual void Terminate();
};

// Installs a pump (not owned; null brings back the default) and returns the previous one.
TkxApplicationPump* SetApplicationPump(TkxApplicationPump* Pump);
TkxApplicationPump& ApplicationPump();

bool ProcessMessagesDisabled();
// Lets the application handle its pending messages, unless pumping is disabled.
void ProcessMessages();
// One pass over the messages pending now, without waiting when there are none.
void SafeYield();
// Tells the application to terminate, then ends the process at once with exit code 0
// (exit handlers run; the message loop is not entered again).
[[noreturn]] void TerminateApplication();
// Keeps the application's messages flowing until the tick count has advanced by
// Milliseconds or the application terminates; returns at once for 0. Between messages it
// sleeps in the pump's wait instead of spinning.
void Wait(uint32_t Milliseconds);

// ---- Thin wrappers ------------------------------------------------------------------

void Sleep(uint32_t Milliseconds);
uint32_t GetTickCount();
// For tests: the clock behind GetTickCount (null: the system's).
using TkxTickSource = uint32_t (*)();
void SetTickSource(TkxTickSource Source);

// Atomic; both return the new value.
int32_t InterlockedIncrement(int32_t& Value);
int32_t InterlockedDecrement(int32_t& Value);

// Placing a window belongs to the GUI layer, which installs the handler that moves its
// forms. Until then a window has nothing to place, and only its handle is checked.
using TkxSetWindowPosHandler = std::function<bool(win::HWND Wnd, win::HWND InsertAfter, int32_t X, int32_t Y,
                                                  int32_t CX, int32_t CY, uint32_t Flags)>;
void SetWindowPosHandler(TkxSetWindowPosHandler Handler);
bool SetWindowPos(win::HWND Wnd, win::HWND InsertAfter, int32_t X, int32_t Y, int32_t CX, int32_t CY, uint32_t Flags);

bool InMainThread();

// The language group of the thread locale: 0 Chinese (simplified), 1 other Chinese,
// 2 Japanese, 3 Korean, 5 Ukrainian, 6 Russian, 4 any other language.
int32_t GetSystemLanguageGroup();
// The full file name of a loaded module (0: the program), without a length limit.
std::string GetModulePath(win::HMODULE Module);
// With UseApi the system's computer name, else the one the registry holds; empty when it
// cannot be had.
std::string GetComputerName(bool UseApi);
// Fills Info by kernel32's GetNativeSystemInfo where the system has it (true), else by
// GetSystemInfo (false).
bool GetNativeSystemInfo(win::SYSTEM_INFO& Info);

// ---- Window search ------------------------------------------------------------------

// The system's search; an empty text matches only an empty one, never any.
win::HWND FindWindow(const std::string& ClassName, const std::string& WindowName);

struct TFindWindowStruct {
    win::HWND Wnd = 0; // the result
    std::string ClassName;
    TkxCompareKind ClassCompare = ckEqual;
    std::string WindowName;
    TkxCompareKind NameCompare = ckEqual;
    int32_t UserData = 0;
};

// The first top-level window, in the system's order, that passes every given filter: its
// class name (when ClassName is not empty) and its text (when WindowName is not empty)
// compared without regard to case by the given kinds, the given texts being the
// patterns; its user data (when UserData is not 0) equal to UserData. 0 when none does.
win::HWND FindWindow(const std::string& ClassName, const std::string& WindowName, TkxCompareKind ClassCompare,
                     TkxCompareKind NameCompare, int32_t UserData);
