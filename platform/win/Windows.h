// Windows of our programs and the messages between them. Every top-level window is
// entered in the window directory of the session folder with its handle, class name,
// title, user data and owning process, so that the programs find each other's windows as
// on Windows. A window has a procedure; a message to a window of the same thread calls it
// directly, one to another thread is handed to that thread's loop, and one to another
// process travels over that thread's socket in the session folder and brings back the
// receiver's reply. The receiving threads run Qt's core event loop (or the pump calls
// below when no event loop exists).
#pragma once

#include "platform/win/Types.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>

namespace win {

// 32-bit window handles, never below 0x10000, never reused while the session folder lives.
using HWND = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using PVOID = void*;
using LPDWORD = DWORD*;
using PDWORD_PTR = DWORD_PTR*;

constexpr HWND kFirstWindowHandle = 0x10000;

using WNDPROC = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;
using WNDENUMPROC = BOOL (*)(HWND, LPARAM);

struct COPYDATASTRUCT {
    ULONG_PTR dwData;
    DWORD cbData;
    PVOID lpData;
};
using PCOPYDATASTRUCT = COPYDATASTRUCT*;

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUERYENDSESSION = 0x0011;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_COPYDATA = 0x004A;
constexpr UINT WM_USER = 0x0400;

constexpr int GWL_WNDPROC = -4;
constexpr int GWL_USERDATA = -21;

// SetWindowPos: where the window goes in the z-order (none of these is ever a window's
// handle), and what the call leaves alone or does besides.
constexpr HWND HWND_TOP = 0;
constexpr HWND HWND_BOTTOM = 1;
constexpr HWND HWND_TOPMOST = HWND(-1);
constexpr HWND HWND_NOTOPMOST = HWND(-2);

constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;

constexpr UINT SMTO_NORMAL = 0x0000;
constexpr UINT SMTO_BLOCK = 0x0001;
constexpr UINT SMTO_ABORTIFHUNG = 0x0002;
constexpr UINT SMTO_NOTIMEOUTIFNOTHUNG = 0x0008;

constexpr DWORD ERROR_MESSAGE_SYNC_ONLY = 1159;
constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr DWORD ERROR_INVALID_INDEX = 1413;
constexpr DWORD ERROR_CONTROL_ID_NOT_FOUND = 1421;
constexpr DWORD ERROR_TIMEOUT = 1460;
constexpr DWORD ERROR_NOT_ENOUGH_QUOTA = 1816;

// The class of windows that carry a procedure but belong to no form.
constexpr const char* kUtilWindowClass = "TPUtilWindow";

// --- Windows of this process ---------------------------------------------------------

// Creates a top-level window of the calling thread and enters it in the window directory.
// The thread's messages are received from then on. Returns 0 (with GetLastError) when no
// handle can be had.
HWND CreateTopLevelWindow(const std::string& className, const std::string& title, WNDPROC proc);
// A child window of a window of this process (a control of a dialog) with its control
// number: SendMessageA and PostMessageA reach it; GetDlgItem and FindWindowExA find it,
// the directory does not. It goes with its parent (DestroyWindow destroys the children
// first).
HWND CreateChildWindow(HWND parent, int id, const std::string& className, WNDPROC proc);
// The child window of the dialog with the control number; 0 (ERROR_CONTROL_ID_NOT_FOUND)
// when there is none.
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND window);
HWND GetParent(HWND window);
// The next child of the parent after childAfter (0: the first) in the order they were
// made, of that class and title (null for any; case ignored).
HWND FindWindowExA(HWND parent, HWND childAfter, LPCSTR className, LPCSTR windowName);
// WM_SETTEXT to the dialog's control of that number; FALSE when there is none.
BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
// A window without a form: class "TPUtilWindow" unless another is given, no title.
HWND AllocateHWnd(WNDPROC proc, const std::string& className = kUtilWindowClass);
// Destroys a window of the calling thread (WM_DESTROY first) and removes its entry.
BOOL DestroyWindow(HWND window);
void DeallocateHWnd(HWND window);

// Replaces the window procedure of a window of this process and returns the previous one,
// so that a subclass can pass on what it does not handle (CallWindowProcA).
WNDPROC SetWindowProc(HWND window, WNDPROC proc);
WNDPROC GetWindowProc(HWND window);
LRESULT CallWindowProcA(const WNDPROC& proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The default handling: WM_CLOSE destroys the window; everything else answers 0.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// --- The window directory ------------------------------------------------------------

// Null for either text means any; texts compare without regard to case. Windows are
// looked at in the order they were created; entries of processes that are gone are swept.
HWND FindWindowA(LPCSTR className, LPCSTR windowName);
// Calls proc for every top-level window until it answers FALSE (the result is then FALSE).
BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam);
BOOL IsWindow(HWND window);
int GetClassNameA(HWND window, LPSTR buffer, int maxCount);
int GetWindowTextA(HWND window, LPSTR buffer, int maxCount);
int GetWindowTextLengthA(HWND window);
// Only for windows of this process; the directory entry follows at once.
BOOL SetWindowTextA(HWND window, LPCSTR text);
// GWL_USERDATA of any window; set only for windows of this process.
LONG GetWindowLongA(HWND window, int index);
LONG SetWindowLongA(HWND window, int index, LONG value);
DWORD GetWindowThreadProcessId(HWND window, LPDWORD processId);

// --- Messages ------------------------------------------------------------------------

// Waits for the receiver's reply without limit while the receiver lives; 0 with
// GetLastError() == ERROR_INVALID_WINDOW_HANDLE when there is no such window or it goes.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// As SendMessageA, but gives up after timeoutMs (0 with ERROR_TIMEOUT); TRUE when the
// reply came, which is then in *result.
LRESULT SendMessageTimeoutA(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                            PDWORD_PTR result);
// Queues the message for the window's thread and returns at once. WM_COPYDATA cannot be
// posted (ERROR_MESSAGE_SYNC_ONLY); a receiver that takes no more for now gives
// ERROR_NOT_ENOUGH_QUOTA.
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// --- The message pump of the calling thread ------------------------------------------

// Processes what is pending (posted and sent messages, Qt's own events) once.
void PumpMessages();
// As PumpMessages, waiting up to timeoutMs for something to arrive when nothing is pending.
void PumpMessagesWait(DWORD timeoutMs);
// Runs until PostQuitMessage and answers its exit code.
int RunMessageLoop();
void PostQuitMessage(int exitCode);

// An exception that leaves a window procedure called from the loop (a posted message, a
// message from another thread or process) goes here; the reply is then 0. By default the
// exception's text goes to stderr.
void SetWindowProcExceptionHandler(std::function<void(std::exception_ptr)> handler);

// Receivers accept peers of this user only; tests move the accepted user to see a refusal.
void SetAcceptedPeerUidForTesting(std::optional<uid_t> uid);

} // namespace win
