// The window and input calls of the Windows API subset that the GUI class library and
// its users make on our own top-level windows: the active and foreground window, showing
// and hiding, the keyboard state, the cursor position, mouse capture, the system menu's
// Close item, system parameters and the plain message box. Windows of other processes
// are only found through the window directory (Windows.h); these calls act on the
// windows of this process whose widgets the GUI layer has entered here.
#pragma once

#include "platform/win/Gdi.h"
#include "platform/win/Shell.h"
#include "platform/win/Types.h"
#include "platform/win/Windows.h"

#include <QString>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace win {

// ---- Texts at the Qt boundary ----

// Windows-1252 to Qt's text and back, through the code-page layer; a character that
// Windows-1252 lacks becomes "?".
QString AnsiToQString(std::string_view text);
std::string QStringToAnsi(const QString& text);

// ---- Our windows and their widgets ----

// Entered by the GUI layer when a window gets its widget, removed before the widget goes.
// The application window has no widget.
void RegisterWindowWidget(HWND window, QWidget* widget);
void UnregisterWindowWidget(HWND window);
QWidget* WindowWidget(HWND window);
// The window of a top-level widget, 0 when it is none of ours.
HWND WidgetWindow(const QWidget* widget);

// ---- Activation and showing ----

constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;

// The active top-level window of this process, 0 when none of ours is active.
HWND GetActiveWindow();
// Our active window; windows of other programs are never reported.
HWND GetForegroundWindow();
// Raises and activates one of our windows; FALSE for others.
BOOL SetForegroundWindow(HWND window);
BOOL BringWindowToTop(HWND window);
// Calls proc for every top-level window of the thread (in the order they were created)
// until it answers FALSE.
BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM lParam);
// Shows, hides, minimises or restores the widget of the window; the previous visibility.
// A window without widget (the application window) only reports FALSE.
BOOL ShowWindow(HWND window, int showCmd);
BOOL IsWindowVisible(HWND window);
BOOL IsIconic(HWND window);
BOOL IsZoomed(HWND window);

// ---- Keyboard and mouse ----

// Negative while the key is down. The modifier keys (VK_SHIFT, VK_CONTROL, VK_MENU and
// their left/right forms) and the mouse buttons read as the input events seen last left
// them (the GUI layer notes them); other keys read as up.
short GetKeyState(int virtualKey);
short GetAsyncKeyState(int virtualKey);
void NoteInputState(bool shift, bool control, bool alt, bool leftButton, bool rightButton, bool middleButton);
// The last mouse position seen in screen coordinates (the GUI layer keeps it current).
BOOL GetCursorPos(POINT* point);
void SetLastCursorPos(POINT point);
// The window that holds the mouse capture (the GUI layer marks it), or 0.
HWND GetCapture();
HWND SetCapture(HWND window);
BOOL ReleaseCapture();
// Told when ReleaseCapture is called, so that the GUI layer ends a capture of its own.
void SetCaptureReleaseHook(std::function<void()> hook);

// ---- System menu ----

// A window's system menu stands for the one item the programs change: Close. Disabling
// it makes the window ignore the window manager's close request.
using HMENU = uint32_t;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
// The window's system menu (its handle is the window's); revert restores Close.
HMENU GetSystemMenu(HWND window, BOOL revert);
// Only SC_CLOSE is known; the previous state (MF_ENABLED or MF_GRAYED), -1 for others.
BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable);
bool IsSystemCloseEnabled(HWND window);

// ---- Monitors ----

struct MonitorDesc {
    RECT Bounds;
    RECT WorkArea;
    bool Primary = false;
};

// The screens Qt knows, the primary first; tests may set their own list (empty: Qt's).
std::vector<MonitorDesc> DisplayMonitors();
void SetDisplayMonitorsForTesting(std::vector<MonitorDesc> monitors);

// ---- System parameters ----

constexpr UINT SPI_GETWORKAREA = 0x0030;
constexpr UINT SPI_GETNONCLIENTMETRICS = 0x0029;
constexpr UINT SPI_GETWHEELSCROLLLINES = 0x0068;

// The structure of SPI_GETNONCLIENTMETRICS in its 340-byte ANSI form (without the
// padded border width of newer releases).
struct NONCLIENTMETRICSA {
    UINT cbSize = 0;
    int iBorderWidth = 0;
    int iScrollWidth = 0;
    int iScrollHeight = 0;
    int iCaptionWidth = 0;
    int iCaptionHeight = 0;
    LOGFONTA lfCaptionFont;
    int iSmCaptionWidth = 0;
    int iSmCaptionHeight = 0;
    LOGFONTA lfSmCaptionFont;
    int iMenuWidth = 0;
    int iMenuHeight = 0;
    LOGFONTA lfMenuFont;
    LOGFONTA lfStatusFont;
    LOGFONTA lfMessageFont;
};
static_assert(sizeof(NONCLIENTMETRICSA) == 340);

// SPI_GETWORKAREA: the primary screen's available area (RECT*); SPI_GETWHEELSCROLLLINES:
// the lines per wheel notch (UINT*, 3); SPI_GETNONCLIENTMETRICS: the metrics with the
// desktop's general font as every font (cbSize must be 340; FALSE otherwise or when no
// desktop font is known). Anything else fails with ERROR_INVALID_PARAMETER.
BOOL SystemParametersInfoA(UINT action, UINT param, void* data, UINT winIni);

// The frame of a top-level window as Windows 7 draws it at 96 dpi: the caption bars and
// the border of a fixed and of a sizeable frame.
constexpr int kWin7CaptionHeight = 22;
constexpr int kWin7SmallCaptionHeight = 18;
constexpr int kWin7FixedFrame = 3;
constexpr int kWin7SizingFrame = 8;

// ---- Message box ----

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
constexpr UINT MB_YESNOCANCEL = 0x00000003;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_RETRYCANCEL = 0x00000005;
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONERROR = 0x00000010;
constexpr UINT MB_ICONSTOP = 0x00000010;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONWARNING = 0x00000030;
constexpr UINT MB_ICONASTERISK = 0x00000040;
constexpr UINT MB_ICONINFORMATION = 0x00000040;
constexpr UINT MB_DEFBUTTON2 = 0x00000100;
constexpr UINT MB_DEFBUTTON3 = 0x00000200;
constexpr UINT MB_DEFBUTTON4 = 0x00000300;
constexpr UINT MB_SYSTEMMODAL = 0x00001000;
constexpr UINT MB_TASKMODAL = 0x00002000;
constexpr UINT MB_HELP = 0x00004000;
constexpr UINT MB_TOPMOST = 0x00040000;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// The system's plain message box: a modal Qt box with the buttons of the flags, whose
// result is the button's ID. Tests install a hook that answers instead.
using MessageBoxHook = std::function<int(HWND owner, const std::string& text, const std::string& caption, UINT flags)>;
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT flags);
void SetMessageBoxAHook(MessageBoxHook hook);

} // namespace win
