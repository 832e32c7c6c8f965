/*
 * Carries window, input, monitor and message box calls over to Qt. A table maps window handles to
 * widgets; the showing and activating calls look the widget up there and answer FALSE when there
 * is none. Keyboard, mouse button and cursor state is not asked from the system but read from the
 * last snapshot handed in through NoteInputState and SetLastCursorPos, so the answers are as fresh
 * as those calls. The state sits in function-local statics without locks. Message boxes and the
 * monitor list can be replaced by a hook or a list, which is consulted before Qt.
 */
#include "platform/win/User.h"

#include "platform/win/CodePage.h"
#include "platform/win/Kernel.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

#include <cstring>
#include <map>
#include <set>

namespace win {

namespace {

// User-interface thread only, like the windows themselves.
std::map<HWND, QPointer<QWidget>>& windowWidgets() {
    // A QPointer turns null when its widget is destroyed, so an entry that outlives the widget
    // makes WindowWidget return nullptr and not a dangling pointer.
    static std::map<HWND, QPointer<QWidget>> table;
    return table;
}

// Holds only the windows whose Close is disabled. Absence means enabled, so a new window needs no
// entry.
std::set<HWND>& closeDisabled() {
    static std::set<HWND> windows;
    return windows;
}

struct InputState {
    bool Shift = false;
    bool Control = false;
    bool Alt = false;
    bool Left = false;
    bool Right = false;
    bool Middle = false;
};

InputState& inputState() {
    static InputState state;
    return state;
}

POINT& lastCursorPos() {
    static POINT point;
    return point;
}

// 0 means that no capture was marked; GetCapture then judges by the mouse buttons.
HWND& captureWindow() {
    static HWND window = 0;
    return window;
}

std::function<void()>& captureReleaseHook() {
    static std::function<void()> hook;
    return hook;
}

MessageBoxHook& messageBoxHook() {
    static MessageBoxHook hook;
    return hook;
}

std::vector<MonitorDesc>& testMonitors() {
    static std::vector<MonitorDesc> monitors;
    return monitors;
}

// A RECT's right and bottom lie just outside the area, while QRect::right() is the last pixel
// inside. A screen 1920 wide at 0 gives 1920 here, where r.right() would give 1919.
RECT toRect(const QRect& r) {
    return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

LOGFONTA desktopFont() {
    LOGFONTA font;
    QFont qf = QGuiApplication::font();
    int pixels = qf.pixelSize();
    // Qt reports no pixel size for a font set in points, so it is worked out from the screen's dpi
    // and rounded: 10 points at 96 dpi are 13.33, plus 0.5 and cut to 13.
    if (pixels <= 0) {
        int dpi = QGuiApplication::primaryScreen() ? int(QGuiApplication::primaryScreen()->logicalDotsPerInchY()) : 96;
        pixels = int(qf.pointSizeF() * dpi / 72.0 + 0.5);
    }
    // A negative lfHeight asks for the height of the characters; a positive one would mean the
    // whole cell with its internal leading.
    font.lfHeight = -pixels;
    font.lfWeight = qf.bold() ? FW_BOLD : FW_NORMAL;
    font.lfItalic = qf.italic() ? 1 : 0;
    std::string face = QStringToAnsi(qf.family());
    std::strncpy(font.lfFaceName, face.c_str(), LF_FACESIZE - 1);
    return font;
}

// The buttons of a flag word's set, each with its ID.
std::vector<std::pair<QString, int>> messageBoxButtons(UINT flags) {
    // The lowest hex digit is a number, not a set of bits, and chooses the buttons. Their order
    // here is also the order in which the default-button index counts. MB_OK and unknown values
    // get the single OK button.
    switch (flags & 0xF) {
    case MB_OKCANCEL:
        return {{"OK", IDOK}, {"Abbrechen", IDCANCEL}};
    case MB_ABORTRETRYIGNORE:
        return {{"Abbrechen", IDABORT}, {"Wiederholen", IDRETRY}, {"Ignorieren", IDIGNORE}};
    case MB_YESNOCANCEL:
        return {{"Ja", IDYES}, {"Nein", IDNO}, {"Abbrechen", IDCANCEL}};
    case MB_YESNO:
        return {{"Ja", IDYES}, {"Nein", IDNO}};
    case MB_RETRYCANCEL:
        return {{"Wiederholen", IDRETRY}, {"Abbrechen", IDCANCEL}};
    default:
        return {{"OK", IDOK}};
    }
}

// Blocks in box.exec(), which runs a nested event loop, so other events of the program are handled
// meanwhile. For flags 0x124 the digit 4 gives Ja and Nein, 0x20 the question icon, and 0x100
// makes index 1, Nein, the default.
int qtMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT flags) {
    QMessageBox box(WindowWidget(owner));
    box.setWindowTitle(AnsiToQString(caption));
    box.setText(AnsiToQString(text));
    switch (flags & 0xF0) {
    case MB_ICONERROR:
        box.setIcon(QMessageBox::Critical);
        break;
    case MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
    case MB_ICONWARNING:
        box.setIcon(QMessageBox::Warning);
        break;
    case MB_ICONINFORMATION:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    auto buttons = messageBoxButtons(flags);
    std::vector<std::pair<QPushButton*, int>> made;
    // The buttons share one role, so the answer is found by comparing the clicked pointer, not by
    // asking for a role.
    for (auto& [label, id] : buttons)
        made.emplace_back(box.addButton(label, QMessageBox::AcceptRole), id);
    size_t defIndex = (flags >> 8) & 0xF;
    // An index beyond the set, such as MB_DEFBUTTON3 with two buttons, leaves the choice of
    // default to Qt.
    if (defIndex < made.size())
        box.setDefaultButton(made[defIndex].first);
    box.exec();
    for (auto& [button, id] : made)
        if (box.clickedButton() == button)
            return id;
    // Closed without a button: the box's cancel answer, as Escape gives.
    for (auto& [button, id] : made)
        if (id == IDCANCEL)
            return id;
    // A lone OK counts as pressed; a set without IDCANCEL, such as Ja and Nein, gives 0.
    return made.size() == 1 ? made.front().second : 0;
}

} // namespace

QString AnsiToQString(std::string_view text) {
    std::u16string wide = AnsiToWide(text);
    return QString::fromUtf16(wide.data(), qsizetype(wide.size()));
}

std::string QStringToAnsi(const QString& text) {
    // The view carries the length and points into text, which stays alive for the whole call.
    return WideToAnsi(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())));
}

void RegisterWindowWidget(HWND window, QWidget* widget) {
    if (window)
        windowWidgets()[window] = widget;
}

// The close state and the capture mark are keyed by handle, not by widget, so they have to be
// cleared here along with the table entry.
void UnregisterWindowWidget(HWND window) {
    windowWidgets().erase(window);
    closeDisabled().erase(window);
    if (captureWindow() == window)
        captureWindow() = 0;
}

// Gives nullptr both for a handle that was never entered and for one whose widget is already
// destroyed.
QWidget* WindowWidget(HWND window) {
    auto it = windowWidgets().find(window);
    return it == windowWidgets().end() ? nullptr : it->second.data();
}

HWND WidgetWindow(const QWidget* widget) {
    // Needed before the search: an entry whose widget has died holds null too and would match a
    // null argument.
    if (!widget)
        return 0;
    for (auto& [handle, w] : windowWidgets())
        if (w.data() == widget)
            return handle;
    return 0;
}

HWND GetActiveWindow() {
    return WidgetWindow(QApplication::activeWindow());
}

HWND GetForegroundWindow() {
    return GetActiveWindow();
}

BOOL SetForegroundWindow(HWND window) {
    QWidget* widget = WindowWidget(window);
    if (!widget)
        return FALSE;
    widget->raise();
    widget->activateWindow();
    return TRUE;
}

BOOL BringWindowToTop(HWND window) {
    QWidget* widget = WindowWidget(window);
    if (!widget)
        return FALSE;
    widget->raise();
    return TRUE;
}

// Filters EnumWindows down to one thread. The callback cannot capture anything, so thread,
// procedure and parameter travel through LPARAM in a struct on this stack frame, which works
// because the enumeration ends before the return.
BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM lParam) {
    struct Filter {
        DWORD Thread;
        WNDENUMPROC Proc;
        LPARAM Param;
        BOOL Stopped = FALSE;
    } filter{threadId, proc, lParam};
    auto each = [](HWND window, LPARAM data) -> BOOL {
        auto* f = reinterpret_cast<Filter*>(data);
        DWORD process = 0;
        // EnumWindows also reports windows of other processes, hence the process check beside the
        // thread.
        if (GetWindowThreadProcessId(window, &process) != f->Thread || process != GetCurrentProcessId())
            return TRUE;
        if (!f->Proc(window, f->Param)) {
            f->Stopped = TRUE;
            return FALSE;
        }
        return TRUE;
    };
    EnumWindows(each, reinterpret_cast<LPARAM>(&filter));
    return filter.Stopped ? FALSE : TRUE;
}

BOOL ShowWindow(HWND window, int showCmd) {
    QWidget* widget = WindowWidget(window);
    if (!widget)
        return FALSE;
    // Read before the switch, because the return value is the visibility before this call.
    BOOL wasVisible = widget->isVisible() ? TRUE : FALSE;
    switch (showCmd) {
    case SW_HIDE:
        widget->hide();
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
        widget->showMinimized();
        break;
    case SW_SHOWMAXIMIZED:
        widget->showMaximized();
        break;
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNA:
        // Set only around this one show; left on, it would keep later shows from activating the
        // window too.
        widget->setAttribute(Qt::WA_ShowWithoutActivating, true);
        widget->show();
        widget->setAttribute(Qt::WA_ShowWithoutActivating, false);
        break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
        widget->showNormal();
        break;
    default:
        widget->show();
        break;
    }
    return wasVisible;
}

BOOL IsWindowVisible(HWND window) {
    QWidget* widget = WindowWidget(window);
    return widget && widget->isVisible() ? TRUE : FALSE;
}

BOOL IsIconic(HWND window) {
    QWidget* widget = WindowWidget(window);
    return widget && widget->isMinimized() ? TRUE : FALSE;
}

BOOL IsZoomed(HWND window) {
    QWidget* widget = WindowWidget(window);
    return widget && widget->isMaximized() ? TRUE : FALSE;
}

// Replaces the whole snapshot, so a caller has to pass all six states each time. They are filled
// in by position and depend on the field order of InputState.
void NoteInputState(bool shift, bool control, bool alt, bool leftButton, bool rightButton, bool middleButton) {
    inputState() = InputState{shift, control, alt, leftButton, rightButton, middleButton};
}

// The left and right forms of a modifier read the same common flag. Down is -32768, the high bit
// alone; the low toggle bit is not reported.
short GetKeyState(int virtualKey) {
    const InputState& s = inputState();
    bool down = false;
    switch (virtualKey) {
    case 0x10: // VK_SHIFT
    case 0xA0:
    case 0xA1:
        down = s.Shift;
        break;
    case 0x11: // VK_CONTROL
    case 0xA2:
    case 0xA3:
        down = s.Control;
        break;
    case 0x12: // VK_MENU
    case 0xA4:
    case 0xA5:
        down = s.Alt;
        break;
    case 0x01: // VK_LBUTTON
        down = s.Left;
        break;
    case 0x02: // VK_RBUTTON
        down = s.Right;
        break;
    case 0x04: // VK_MBUTTON
        down = s.Middle;
        break;
    default:
        break;
    }
    return down ? short(-32768) : short(0);
}

short GetAsyncKeyState(int virtualKey) {
    return GetKeyState(virtualKey);
}

BOOL GetCursorPos(POINT* point) {
    if (!point)
        return FALSE;
    *point = lastCursorPos();
    return TRUE;
}

void SetLastCursorPos(POINT point) {
    lastCursorPos() = point;
}

HWND GetCapture() {
    if (captureWindow())
        return captureWindow();
    const InputState& s = inputState();
    // Without a mark, a held button counts as a capture by the active window, as Qt sends the
    // mouse to the pressed widget until release.
    if (s.Left || s.Right || s.Middle)
        return GetActiveWindow();
    return 0;
}

// Only sets the mark that GetCapture reports; it does not make a widget grab the mouse.
HWND SetCapture(HWND window) {
    HWND previous = captureWindow();
    captureWindow() = window;
    return previous;
}

BOOL ReleaseCapture() {
    // The mark is cleared before the hook runs, so the hook does not find the old window still
    // marked.
    captureWindow() = 0;
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    if (captureReleaseHook())
        captureReleaseHook()();
    return TRUE;
}

void SetCaptureReleaseHook(std::function<void()> hook) {
    captureReleaseHook() = std::move(hook);
}

HMENU GetSystemMenu(HWND window, BOOL revert) {
    if (revert) {
        closeDisabled().erase(window);
        return 0;
    }
    // The menu handle is the window handle itself, which lets EnableMenuItem cast it straight
    // back.
    return IsWindow(window) ? HMENU(window) : 0;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable) {
    constexpr UINT SC_CLOSE_ITEM = 0xF060;
    if (!menu || item != SC_CLOSE_ITEM)
        return -1;
    HWND window = HWND(menu);
    BOOL previous = closeDisabled().count(window) ? MF_GRAYED : MF_ENABLED;
    // MF_ENABLED is 0 and cannot be tested as a bit; Close is enabled when neither disabling bit
    // is set.
    if (enable & (MF_GRAYED | MF_DISABLED))
        closeDisabled().insert(window);
    else
        closeDisabled().erase(window);
    if (QWidget* widget = WindowWidget(window)) {
        // Changing a window flag hides a Qt widget, so one that was visible has to be shown again.
        // The visibility must be read before the change.
        bool wasVisible = widget->isVisible();
        widget->setWindowFlag(Qt::WindowCloseButtonHint, IsSystemCloseEnabled(window));
        if (wasVisible)
            widget->show();
    }
    return previous;
}

bool IsSystemCloseEnabled(HWND window) {
    return closeDisabled().count(window) == 0;
}

// The result has at least one element, as a made-up 1024 by 768 screen stands in when Qt knows
// none. SPI_GETWORKAREA relies on that when it takes front().
std::vector<MonitorDesc> DisplayMonitors() {
    if (!testMonitors().empty())
        return testMonitors();
    std::vector<MonitorDesc> result;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary)
        result.push_back({toRect(primary->geometry()), toRect(primary->availableGeometry()), true});
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != primary)
            result.push_back({toRect(screen->geometry()), toRect(screen->availableGeometry()), false});
    if (result.empty())
        result.push_back({RECT{0, 0, 1024, 768}, RECT{0, 0, 1024, 768}, true});
    return result;
}

void SetDisplayMonitorsForTesting(std::vector<MonitorDesc> monitors) {
    testMonitors() = std::move(monitors);
}

BOOL SystemParametersInfoA(UINT action, UINT, void* data, UINT) {
    switch (action) {
    case SPI_GETWORKAREA: {
        if (!data)
            break;
        *static_cast<RECT*>(data) = DisplayMonitors().front().WorkArea;
        return TRUE;
    }
    case SPI_GETWHEELSCROLLLINES: {
        if (!data)
            break;
        *static_cast<UINT*>(data) = UINT(QApplication::wheelScrollLines());
        return TRUE;
    }
    case SPI_GETNONCLIENTMETRICS: {
        auto* metrics = static_cast<NONCLIENTMETRICSA*>(data);
        // The size is checked before the first write, since it is the caller's statement of how
        // much room the buffer has.
        if (!metrics || metrics->cbSize != 340 || QGuiApplication::font().family().isEmpty())
            break;
        LOGFONTA font = desktopFont();
        metrics->iBorderWidth = 1;
        metrics->iScrollWidth = metrics->iScrollHeight = 17;
        metrics->iCaptionWidth = metrics->iCaptionHeight = kWin7CaptionHeight;
        metrics->iSmCaptionWidth = metrics->iSmCaptionHeight = kWin7SmallCaptionHeight;
        metrics->iMenuWidth = metrics->iMenuHeight = 19;
        metrics->lfCaptionFont = metrics->lfSmCaptionFont = metrics->lfMenuFont = metrics->lfStatusFont =
            metrics->lfMessageFont = font;
        return TRUE;
    }
    default:
        break;
    }
    // Reached by each break above: an unknown action, a null pointer, a wrong size or no known
    // font.
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

// A null text becomes empty and a null caption becomes "Fehler". An installed hook answers before
// a Qt box is built.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT flags) {
    std::string t = text ? text : "";
    std::string c = caption ? caption : "Fehler";
    if (messageBoxHook())
        return messageBoxHook()(owner, t, c, flags);
    return qtMessageBox(owner, t, c, flags);
}

void SetMessageBoxAHook(MessageBoxHook hook) {
    messageBoxHook() = std::move(hook);
}

} // namespace win
