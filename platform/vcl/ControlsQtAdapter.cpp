// The Qt adapter of the controls unit: turns the Qt events of the controls' widgets into
// the class library's messages and hands messages whose default handling belongs to the
// widget back to it.
#include "platform/vcl/ControlsQtAdapter.h"

#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/win/CodePage.h"
#include "platform/win/User.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleFactory>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

namespace vcl {

namespace {

// The event the adapter is handling, for the widget's own default handling.
struct CurrentEvent {
    // Compared with the control's widget in DeliverNative, so a message performed on some other
    // control during this event does not hand it the wrong event.
    QWidget* Widget = nullptr;
    QEvent* Event = nullptr;
    // Kept apart from CharDelivered because one Qt key press yields both a key-down and a
    // character message, and each has its own default handling.
    bool KeyDelivered = false;
    bool CharDelivered = false;
    // Shared by mouse, wheel and context menu events. Like the other flags it limits the widget's
    // own handling to one run per event, even if a handler performs the message again.
    bool MouseDelivered = false;
};
// Innermost event being handled, null outside of one. It points into a CurrentEventScope on the
// stack.
CurrentEvent* gCurrent = nullptr;
// While set, eventFilter lets events pass, so the widget's own handlers run instead of the
// translation into messages.
bool gBypass = false;

// Scopes nest: a handler that opens a modal loop gets further events, and each scope puts the
// outer one back when it ends.
struct CurrentEventScope {
    CurrentEvent Data;
    CurrentEvent* Previous;
    CurrentEventScope(QWidget* w, QEvent* e) : Data{w, e}, Previous(gCurrent) { gCurrent = &Data; }
    ~CurrentEventScope() { gCurrent = Previous; }
};

void noteInput(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons) {
    win::NoteInputState(mods & Qt::ShiftModifier, mods & Qt::ControlModifier, mods & Qt::AltModifier,
                        buttons & Qt::LeftButton, buttons & Qt::RightButton, buttons & Qt::MiddleButton);
}

// Builds the key flags of a mouse message's WParam. Left button with Ctrl gives MK_LBUTTON |
// MK_CONTROL, 1 | 8 = 9.
WPARAM mouseKeys(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
    WPARAM keys = 0;
    if (buttons & Qt::LeftButton)
        keys |= win::MK_LBUTTON;
    if (buttons & Qt::RightButton)
        keys |= win::MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        keys |= win::MK_MBUTTON;
    if (mods & Qt::ShiftModifier)
        keys |= win::MK_SHIFT;
    if (mods & Qt::ControlModifier)
        keys |= win::MK_CONTROL;
    return keys;
}

// The virtual keys of the Qt keys outside the digit, letter and function key ranges, with
// the key's virtual key on the keypad where it differs. The umlaut and sharp s keys are
// those of the German layout.
struct KeyEntry {
    int Key;
    uint16_t Plain;
    uint16_t Keypad;
    // With a single virtual key the keypad variant is the same.
    constexpr KeyEntry(int key, uint16_t vk) : Key(key), Plain(vk), Keypad(vk) {}
    constexpr KeyEntry(int key, uint16_t plain, uint16_t keypad) : Key(key), Plain(plain), Keypad(keypad) {}
};

// Searched from the top, the first match wins. The 0 for the main block's asterisk means no
// virtual key: KeyPress then sends no key-down message but still the character. Period and comma
// both become VK_DECIMAL on the keypad.
constexpr KeyEntry kKeyTable[] = {
    {Qt::Key_Escape, win::VK_ESCAPE},
    {Qt::Key_Tab, win::VK_TAB},
    {Qt::Key_Backtab, win::VK_TAB},
    {Qt::Key_Backspace, win::VK_BACK},
    {Qt::Key_Return, win::VK_RETURN},
    {Qt::Key_Enter, win::VK_RETURN},
    {Qt::Key_Insert, win::VK_INSERT},
    {Qt::Key_Delete, win::VK_DELETE},
    {Qt::Key_Pause, win::VK_PAUSE},
    {Qt::Key_Print, win::VK_SNAPSHOT},
    {Qt::Key_Home, win::VK_HOME},
    {Qt::Key_End, win::VK_END},
    {Qt::Key_Left, win::VK_LEFT},
    {Qt::Key_Up, win::VK_UP},
    {Qt::Key_Right, win::VK_RIGHT},
    {Qt::Key_Down, win::VK_DOWN},
    {Qt::Key_PageUp, win::VK_PRIOR},
    {Qt::Key_PageDown, win::VK_NEXT},
    {Qt::Key_Shift, win::VK_SHIFT},
    {Qt::Key_Control, win::VK_CONTROL},
    {Qt::Key_Alt, win::VK_MENU},
    {Qt::Key_AltGr, win::VK_MENU},
    {Qt::Key_CapsLock, win::VK_CAPITAL},
    {Qt::Key_NumLock, win::VK_NUMLOCK},
    {Qt::Key_ScrollLock, win::VK_SCROLL},
    {Qt::Key_Menu, win::VK_APPS},
    {Qt::Key_Help, win::VK_HELP},
    {Qt::Key_Space, win::VK_SPACE},
    {Qt::Key_Super_L, win::VK_LWIN},
    {Qt::Key_Super_R, win::VK_RWIN},
    {Qt::Key_Plus, win::VK_OEM_PLUS, win::VK_ADD},
    {Qt::Key_Equal, win::VK_OEM_PLUS},
    {Qt::Key_Minus, win::VK_OEM_MINUS, win::VK_SUBTRACT},
    {Qt::Key_Asterisk, 0, win::VK_MULTIPLY},
    {Qt::Key_Slash, win::VK_OEM_2, win::VK_DIVIDE},
    {Qt::Key_Period, win::VK_OEM_PERIOD, win::VK_DECIMAL},
    {Qt::Key_Comma, win::VK_OEM_COMMA, win::VK_DECIMAL},
    {Qt::Key_Semicolon, win::VK_OEM_1},
    {Qt::Key_QuoteLeft, win::VK_OEM_3},
    {Qt::Key_BracketLeft, win::VK_OEM_4},
    {Qt::Key_Backslash, win::VK_OEM_5},
    {Qt::Key_BracketRight, win::VK_OEM_6},
    {Qt::Key_Apostrophe, win::VK_OEM_7},
    {Qt::Key_Less, win::VK_OEM_102},
    {Qt::Key_Udiaeresis, win::VK_OEM_1},
    {Qt::Key_Odiaeresis, win::VK_OEM_3},
    {Qt::Key_ssharp, win::VK_OEM_4},
    {Qt::Key_Adiaeresis, win::VK_OEM_7},
};

// The virtual key of a Qt key, 0 for keys without one.
uint16_t virtualKeyOf(int key, Qt::KeyboardModifiers mods) {
    using namespace win;
    bool keypad = mods & Qt::KeypadModifier;
    // Qt's codes for digits and letters are the upper-case ASCII codes, and so are the virtual
    // keys, so they pass unchanged. Key_5 gives 0x35, or VK_NUMPAD0 + 5 from the keypad.
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return keypad ? uint16_t(VK_NUMPAD0 + (key - Qt::Key_0)) : uint16_t(key);
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return uint16_t(key);
    // Both sides number the function keys without gaps, so the offset from F1 carries over.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return uint16_t(VK_F1 + (key - Qt::Key_F1));
    for (const KeyEntry& entry : kKeyTable)
        if (entry.Key == key)
            return keypad ? entry.Keypad : entry.Plain;
    return 0;
}

// The key data's scan code (bits 16 to 23) and extended bit (24) of a virtual key, as
// the PC keyboard with the German layout sends them: the keypad's Enter and divide key and
// the navigation block beside the keypad are the extended keys.
LPARAM scanCodeData(uint16_t vk, bool keypad) {
    using namespace win;
    struct ScanEntry {
        uint16_t Vk;
        uint8_t Scan;
    };
    // Holds the keys whose codes follow no run, F11 and F12 included, since they do not continue
    // from F10. A virtual key that matches no branch or entry keeps scan code 0.
    static constexpr ScanEntry kScanCodes[] = {
        {VK_ESCAPE, 0x01},    {VK_BACK, 0x0E},       {VK_TAB, 0x0F},        {VK_RETURN, 0x1C},
        {VK_CONTROL, 0x1D},   {VK_SHIFT, 0x2A},      {VK_MENU, 0x38},       {VK_SPACE, 0x39},
        {VK_CAPITAL, 0x3A},   {VK_NUMLOCK, 0x45},    {VK_SCROLL, 0x46},     {VK_MULTIPLY, 0x37},
        {VK_SUBTRACT, 0x4A},  {VK_ADD, 0x4E},        {VK_DECIMAL, 0x53},    {VK_DIVIDE, 0x35},
        {VK_HOME, 0x47},      {VK_UP, 0x48},         {VK_PRIOR, 0x49},      {VK_LEFT, 0x4B},
        {VK_RIGHT, 0x4D},     {VK_END, 0x4F},        {VK_DOWN, 0x50},       {VK_NEXT, 0x51},
        {VK_INSERT, 0x52},    {VK_DELETE, 0x53},     {VK_LWIN, 0x5B},       {VK_RWIN, 0x5C},
        {VK_APPS, 0x5D},      {VK_PAUSE, 0x45},      {VK_SNAPSHOT, 0x37},   {uint16_t(VK_F1 + 10), 0x57},
        {VK_F12, 0x58},       {VK_OEM_4, 0x0C},      {VK_OEM_6, 0x0D},      {VK_OEM_1, 0x1A},
        {VK_OEM_PLUS, 0x1B},  {VK_OEM_3, 0x27},      {VK_OEM_7, 0x28},      {VK_OEM_5, 0x29},
        {VK_OEM_2, 0x2B},     {VK_OEM_COMMA, 0x33},  {VK_OEM_PERIOD, 0x34}, {VK_OEM_MINUS, 0x35},
        {VK_OEM_102, 0x56},
    };
    // Letters in the rows of the German layout (Z and Y change places).
    static constexpr char kLetterRows[] = "QWERTZUIOP\0\0\0\0ASDFGHJKL\0\0\0\0\0YXCVBNM";
    // Indexed by the keypad digit, 0 to 9.
    static constexpr uint8_t kNumpad[] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
    uint8_t scan = 0;
    // The codes run from 0x02 for 1 to 0x0A for 9. Zero sits after 9 on the keyboard and gets
    // 0x0B, hence its own branch.
    if (vk >= '1' && vk <= '9')
        scan = uint8_t(0x02 + (vk - '1'));
    else if (vk == '0')
        scan = 0x0B;
    else if (vk >= 'A' && vk <= 'Z') {
        // The position in the string is the distance from 0x10. The NULs fill the codes between
        // the letter rows: A is at index 14 and gets 0x1E, Y at 28 gets 0x2C. They match no
        // letter, and the -1 leaves out the terminator.
        for (size_t i = 0; i < sizeof(kLetterRows) - 1; ++i)
            if (kLetterRows[i] == char(vk))
                scan = uint8_t(0x10 + i);
    } else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9)
        scan = kNumpad[vk - VK_NUMPAD0];
    else if (vk >= VK_F1 && vk <= VK_F1 + 9)
        scan = uint8_t(0x3B + (vk - VK_F1));
    else
        for (const ScanEntry& entry : kScanCodes)
            if (entry.Vk == vk) {
                scan = entry.Scan;
                break;
            }
    bool extended = false;
    switch (vk) {
    case VK_RETURN:
        extended = keypad;
        break;
    case VK_HOME:
    case VK_END:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_INSERT:
    case VK_DELETE:
        // Opposite test to Enter: here the keys beside the keypad are the extended ones.
        extended = !keypad;
        break;
    case VK_DIVIDE:
    case VK_LWIN:
    case VK_RWIN:
    case VK_APPS:
        extended = true;
        break;
    default:
        break;
    }
    // The left arrow beside the keypad has scan code 0x4B, which gives 0x4B0000, and with the
    // extended bit 0x14B0000.
    return (LPARAM(scan) << 16) | (extended ? KF_EXTENDED_BIT : 0);
}

} // namespace

Qt::CursorShape QtCursorShape(TCursor c) {
    switch (c) {
    case crNone:
        return Qt::BlankCursor;
    case crCross:
        return Qt::CrossCursor;
    case crIBeam:
        return Qt::IBeamCursor;
    case crSizeNESW:
        // Qt names the diagonals after the slashes: BDiag runs like /, so from north-east to
        // south-west, and FDiag like \.
        return Qt::SizeBDiagCursor;
    case crSizeNS:
    case crVSplit:
        // A crVSplit bar is dragged up and down, so it shares the vertical arrows; crHSplit
        // likewise shares the horizontal ones.
        return Qt::SizeVerCursor;
    case crSizeNWSE:
        return Qt::SizeFDiagCursor;
    case crSizeWE:
    case crHSplit:
        return Qt::SizeHorCursor;
    case crUpArrow:
        return Qt::UpArrowCursor;
    case crHourGlass:
    case crSQLWait:
        return Qt::WaitCursor;
    case crDrag:
    case crMultiDrag:
        return Qt::DragCopyCursor;
    case crNoDrop:
    case crNo:
        return Qt::ForbiddenCursor;
    case crAppStart:
        return Qt::BusyCursor;
    case crHelp:
        return Qt::WhatsThisCursor;
    case crHandPoint:
        return Qt::PointingHandCursor;
    case crSizeAll:
        return Qt::SizeAllCursor;
    // Cursor numbers without a case here, crDefault among them, show the arrow.
    default:
        return Qt::ArrowCursor;
    }
}


// Created on the first call and then shared. Callers must not delete it, since later calls return
// the same pointer.
QStyle* QtControlStyle() {
    static QStyle* style = QStyleFactory::create(QStringLiteral("Fusion"));
    return style;
}

// State common to the adapter's handlers: the map from widgets to controls, the two capture
// fields, the pressed widget and the control under the mouse.
TAdapterState& AdapterState() {
    static TAdapterState state;
    return state;
}

// The initializer runs once, so the capture hook is installed together with the adapter and not
// again on later calls. The object is not deleted, so it has no destructor running at exit.
TWidgetAdapter& TWidgetAdapter::Instance() {
    static TWidgetAdapter* adapter = [] {
        auto* a = new TWidgetAdapter();
        // ReleaseCapture ends our capture too.
        win::SetCaptureReleaseHook([] {
            AdapterState().CaptureWindowed = nullptr;
            AdapterState().CaptureControl = nullptr;
        });
        return a;
    }();
    return *adapter;
}

// Sends an event straight to the widget's own handling. The flag is global: events sent to other
// widgets during this call pass the filter as well.
bool TWidgetAdapter::SendBypassed(QWidget* Widget, QEvent* Event) {
    bool previous = gBypass;
    gBypass = true;
    // Puts the earlier value back rather than false, so an inner call does not end the bypass of
    // an outer one. It also works when the widget's handler throws.
    struct Restore {
        bool Value;
        ~Restore() { gBypass = Value; }
    } restore{previous};
    return QCoreApplication::sendEvent(Widget, Event);
}

// Runs the widget's own reaction to a message that reached its default handling. It needs the Qt
// event behind the message: a message performed without one, or for another widget, does nothing.
// Each case also checks that the event is of the matching kind, then marks it as delivered and
// sends a copy.
void TWidgetAdapter::DeliverNative(TWinControl* Control, TMessage& Message) {
    CurrentEvent* current = gCurrent;
    if (!current || !Control->FWidget || current->Widget != Control->FWidget)
        return;
    QWidget* widget = current->Widget;
    QEvent* event = current->Event;
    switch (Message.Msg) {
    case win::WM_KEYDOWN:
    case win::WM_SYSKEYDOWN: {
        auto* key = dynamic_cast<QKeyEvent*>(event);
        if (!key || key->type() != QEvent::KeyPress || current->KeyDelivered)
            return;
        // Set ahead of the Tab test, so a swallowed Tab counts as delivered too.
        current->KeyDelivered = true;
        // Qt would move the focus itself; the tab order is ours.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            return;
        // The text is left empty on purpose. The widget reacts to the key alone, such as an arrow
        // or Backspace, and the printable character comes later with WM_CHAR; with the text
        // included it would be inserted twice.
        QKeyEvent copy(QEvent::KeyPress, key->key(), key->modifiers(), QString(), key->isAutoRepeat());
        SendBypassed(widget, &copy);
        return;
    }
    case win::WM_KEYUP:
    case win::WM_SYSKEYUP: {
        auto* key = dynamic_cast<QKeyEvent*>(event);
        if (!key || key->type() != QEvent::KeyRelease || current->KeyDelivered)
            return;
        current->KeyDelivered = true;
        QKeyEvent copy(QEvent::KeyRelease, key->key(), key->modifiers(), key->text(), key->isAutoRepeat());
        SendBypassed(widget, &copy);
        return;
    }
    case win::WM_CHAR: {
        auto* key = dynamic_cast<QKeyEvent*>(event);
        if (!key || key->type() != QEvent::KeyPress || current->CharDelivered)
            return;
        current->CharDelivered = true;
        unsigned char ch = static_cast<unsigned char>(Message.WParam);
        // Control characters are not text to insert. Keys such as Backspace, code 8, already took
        // effect with the key-down message.
        if (ch < 32 || ch == 127)
            return;
        // The character comes from the message, not from the Qt event, so a change made in
        // OnKeyPress counts: if a handler turns a into A, the widget inserts A. Of the modifiers
        // just Shift is kept, so the widget does not take the text for a Ctrl or Alt shortcut.
        QKeyEvent copy(QEvent::KeyPress, Qt::Key_unknown, key->modifiers() & Qt::ShiftModifier,
                       QString(QChar(win::Cp1252ToUnicode(ch))));
        SendBypassed(widget, &copy);
        return;
    }
    case win::WM_CONTEXTMENU: {
        auto* menu = dynamic_cast<QContextMenuEvent*>(event);
        if (!menu || current->MouseDelivered || widget->contextMenuPolicy() == Qt::NoContextMenu)
            return;
        current->MouseDelivered = true;
        QContextMenuEvent copy(menu->reason(), menu->pos(), menu->globalPos(), menu->modifiers());
        SendBypassed(widget, &copy);
        // A result of 1 tells the sender of the message that the widget handled the menu request.
        if (copy.isAccepted())
            Message.Result = 1;
        return;
    }
    case win::WM_MOUSEWHEEL: {
        auto* wheel = dynamic_cast<QWheelEvent*>(event);
        if (!wheel || current->MouseDelivered)
            return;
        current->MouseDelivered = true;
        QWheelEvent copy(wheel->position(), wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(),
                         wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted());
        SendBypassed(widget, &copy);
        return;
    }
    default:
        // The copy is built from the Qt event, so changes a handler made to the message's
        // coordinates or flags do not reach the widget. The wheel message has its own case above.
        if (Message.Msg >= win::WM_MOUSEFIRST && Message.Msg <= win::WM_MOUSELAST) {
            auto* mouse = dynamic_cast<QMouseEvent*>(event);
            if (!mouse || current->MouseDelivered)
                return;
            current->MouseDelivered = true;
            QMouseEvent copy(mouse->type(), mouse->position(), mouse->scenePosition(), mouse->globalPosition(),
                             mouse->button(), mouse->buttons(), mouse->modifiers());
            SendBypassed(widget, &copy);
        }
        return;
    }
}

// True keeps the event from the widget, which then sees it just as far as DeliverNative passes it
// on. Bypassed events and widgets without a registered control go their normal way.
bool TWidgetAdapter::eventFilter(QObject* Watched, QEvent* Event) {
    if (gBypass || !Watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(Watched);
    auto it = AdapterState().WidgetControls.find(widget);
    if (it == AdapterState().WidgetControls.end())
        return false;
    TWinControl* control = it->second;
    // Exceptions must not travel through Qt's event dispatch. They go to the application's
    // handler, and the event counts as handled.
    try {
        return Handle(control, widget, Event);
    } catch (...) {
        if (Application)
            Application->HandleException(control, std::current_exception());
        return true;
    }
}

bool TWidgetAdapter::Handle(TWinControl* Control, QWidget* Widget, QEvent* Event) {
    switch (Event->type()) {
    case QEvent::Paint:
        if (Control->NativePaint()) {
            // The widget paints first; the frame must come after it or it would be painted over.
            SendBypassed(Widget, Event);
            PaintFrame(Control, Widget);
            return true;
        }
        Paint(Control, Widget);
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        Mouse(Control, Widget, static_cast<QMouseEvent*>(Event));
        return true;
    case QEvent::Wheel: {
        // The scope has to enclose the message, or DeliverNative would find no current event for
        // its default handling. The mouse and key functions open their own.
        CurrentEventScope scope(Widget, Event);
        Wheel(Control, static_cast<QWheelEvent*>(Event));
        return true;
    }
    case QEvent::KeyPress:
        KeyPress(Control, Widget, static_cast<QKeyEvent*>(Event));
        return true;
    case QEvent::KeyRelease:
        KeyRelease(Control, Widget, static_cast<QKeyEvent*>(Event));
        return true;
    case QEvent::ContextMenu: {
        CurrentEventScope scope(Widget, Event);
        ContextMenu(Control, static_cast<QContextMenuEvent*>(Event));
        return true;
    }
    case QEvent::FocusIn:
        Control->Perform(win::WM_SETFOCUS);
        // False lets the widget see the focus change too, after the control has had its message.
        return false;
    case QEvent::FocusOut:
        Control->Perform(win::WM_KILLFOCUS);
        return false;
    case QEvent::Enter:
        UpdateMouseControl(false);
        return false;
    case QEvent::Leave:
        // On leaving a window the pointer may already be over another window of the program. Only
        // when no control is found under it does the mouse count as outside.
        if (Widget->isWindow()) {
            QWidget* under = QApplication::widgetAt(QCursor::pos());
            UpdateMouseControl(!FindControl(under));
        } else {
            UpdateMouseControl(false);
        }
        return false;
    case QEvent::Close:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowStateChange:
        // Child widgets also get move and resize events, but only top-level windows report them to
        // a form.
        if (Widget->isWindow())
            TopLevel(Control, Widget, Event);
        if (Event->type() == QEvent::Close) {
            // Qt does not close the widget by itself. TopLevel has already sent WM_CLOSE where
            // closing is allowed, and the form decides what happens to the window.
            Event->ignore();
            return true;
        }
        return false;
    default:
        return false;
    }
}

void TWidgetAdapter::Paint(TWinControl* Control, QWidget* Widget) {
    QPainter painter(Widget);
    win::HDC dc = win::CreatePainterDC(&painter);
    // Declared after the painter, so it is destroyed before it: the device context goes while the
    // painter it draws with still exists.
    struct Release {
        win::HDC DC;
        ~Release() { win::DeleteDC(DC); }
    } release{dc};
    // The frame is drawn in widget coordinates, so this has to come before the origin is moved to
    // the client area.
    Control->Perform(win::WM_NCPAINT, reinterpret_cast<WPARAM>(dc));
    TRect insets = Control->WidgetInsets();
    TRect client = Control->ClientRect();
    // From here on (0, 0) is the client area's corner: with insets of 2 it falls on widget pixel
    // (2, 2). The clip keeps the background and contents off the frame just drawn.
    win::SetViewportOrgEx(dc, insets.Left, insets.Top, nullptr);
    win::IntersectClipRect(dc, 0, 0, client.Right, client.Bottom);
    Control->Perform(win::WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(dc));
    Control->Perform(win::WM_PAINT, reinterpret_cast<WPARAM>(dc));
}

// The frame of a widget that painted itself (the edit's client edge) over its paint.
void TWidgetAdapter::PaintFrame(TWinControl* Control, QWidget* Widget) {
    // Opened after the widget's own paint has returned, since Qt allows one active painter per
    // device.
    QPainter painter(Widget);
    win::HDC dc = win::CreatePainterDC(&painter);
    Control->Perform(win::WM_NCPAINT, reinterpret_cast<WPARAM>(dc));
    win::DeleteDC(dc);
}

void TWidgetAdapter::Mouse(TWinControl* Control, QWidget* Widget, QMouseEvent* Event) {
    QPoint global = Event->globalPosition().toPoint();
    // Recorded before the message goes out, so handlers asking for the cursor position get the one
    // that belongs to this event.
    win::SetLastCursorPos({global.x(), global.y()});
    noteInput(Event->modifiers(), Event->buttons());
    UINT msg = 0;
    Qt::MouseButton button = Event->button();
    // Other buttons, such as back and forward, give 0: no message is sent, though the rest of the
    // function still runs.
    auto pick = [&](UINT left, UINT right, UINT middle) {
        return button == Qt::LeftButton     ? left
               : button == Qt::RightButton  ? right
               : button == Qt::MiddleButton ? middle
                                            : 0;
    };
    switch (Event->type()) {
    case QEvent::MouseButtonPress:
        msg = pick(win::WM_LBUTTONDOWN, win::WM_RBUTTONDOWN, win::WM_MBUTTONDOWN);
        AdapterState().PressedWidget = Widget;
        break;
    case QEvent::MouseButtonDblClick:
        msg = pick(win::WM_LBUTTONDBLCLK, win::WM_RBUTTONDBLCLK, win::WM_MBUTTONDBLCLK);
        AdapterState().PressedWidget = Widget;
        break;
    case QEvent::MouseButtonRelease:
        msg = pick(win::WM_LBUTTONUP, win::WM_RBUTTONUP, win::WM_MBUTTONUP);
        break;
    default:
        msg = win::WM_MOUSEMOVE;
        break;
    }
    // A handler may destroy the control and its widget, so neither may be used after Perform until
    // this pointer has been checked.
    QPointer<QWidget> alive(Widget);
    if (msg != 0) {
        CurrentEventScope scope(Widget, Event);
        // Messages carry client coordinates: widget x 12 with a left inset of 2 is sent as 10.
        TRect insets = Control->WidgetInsets();
        QPoint p = Event->position().toPoint();
        Control->Perform(msg, mouseKeys(Event->buttons(), Event->modifiers()),
                         win::MAKELPARAM(p.x() - insets.Left, p.y() - insets.Top));
    }
    // With several buttons down the widget stays the pressed one until the last is released.
    if (Event->type() == QEvent::MouseButtonRelease && Event->buttons() == Qt::NoButton)
        AdapterState().PressedWidget = nullptr;
    UpdateMouseControl(false);
    // A graphic child shows its own cursor over its parent's window.
    if (alive && AdapterState().WidgetControls.count(Widget) && Event->type() == QEvent::MouseMove) {
        TRect insets = Control->WidgetInsets();
        QPoint p = Event->position().toPoint();
        TControl* child = Control->ControlAtPos({p.x() - insets.Left, p.y() - insets.Top}, false);
        TCursor cursor = child ? child->Cursor() : Control->Cursor();
        // Removing the widget's own cursor makes Qt show the one inherited from its parent widget.
        if (cursor == crDefault)
            Widget->unsetCursor();
        else
            Widget->setCursor(QtCursorShape(cursor));
    }
}

void TWidgetAdapter::Wheel(TWinControl* Control, QWheelEvent* Event) {
    QPoint global = Event->globalPosition().toPoint();
    win::SetLastCursorPos({global.x(), global.y()});
    noteInput(Event->modifiers(), Event->buttons());
    int delta = Event->angleDelta().y();
    // A purely horizontal scroll has no vertical delta and sends no message.
    if (delta == 0)
        return;
    WPARAM keys = mouseKeys(Event->buttons(), Event->modifiers());
    // Unlike the other mouse messages, the wheel carries screen coordinates. The low word of
    // WParam holds the key flags, the high word the delta, usually 120 for one notch.
    Control->Perform(win::WM_MOUSEWHEEL, win::MAKEWPARAM(int(keys), delta), win::MAKELPARAM(global.x(), global.y()));
}

// Turns one Qt key press into up to four kinds of message: CN and WM for the key, then CN and WM
// for each character of its text. A handler may destroy the widget at any stage, so alive is
// tested after each one.
void TWidgetAdapter::KeyPress(TWinControl* Control, QWidget* Widget, QKeyEvent* Event) {
    Qt::KeyboardModifiers mods = Event->modifiers();
    bool isShift = Event->key() == Qt::Key_Shift, isCtrl = Event->key() == Qt::Key_Control,
         isAlt = Event->key() == Qt::Key_Alt;
    // The pressed key itself counts as down, whether or not Qt's modifiers already include it;
    // KeyRelease does the reverse.
    win::NoteInputState((mods & Qt::ShiftModifier) || isShift, (mods & Qt::ControlModifier) || isCtrl,
                        (mods & Qt::AltModifier) || isAlt, false, false, false);
    bool alt = (mods & Qt::AltModifier) || isAlt;
    uint16_t vk = virtualKeyOf(Event->key(), mods);
    // The low word is the repeat count, 1. An unmodified A with scan code 0x1E gives 0x1E0001.
    LPARAM keyData = 1 | scanCodeData(vk, mods & Qt::KeypadModifier) | (alt ? win::KF_ALTDOWN_BIT : 0) |
                     (Event->isAutoRepeat() ? win::KF_REPEAT_BIT : 0);
    // Windows treats keys pressed with Alt as system keys, and F10 even without it.
    bool sys = alt || vk == win::VK_F1 + 9;
    QPointer<QWidget> alive(Widget);
    CurrentEventScope scope(Widget, Event);
    if (vk != 0) {
        TMessage cn{sys ? CN_SYSKEYDOWN : CN_KEYDOWN, vk, keyData, 0};
        Control->WndProc(cn);
        // A key claimed in the CN stage also loses its characters, so a Tab used by the form does
        // not arrive as WM_CHAR.
        if (cn.Result != 0 || !alive)
            return;
        Control->Perform(sys ? win::WM_SYSKEYDOWN : win::WM_KEYDOWN, vk, keyData);
        if (!alive)
            return;
    }
    QString text = Event->text();
    // Ctrl with a letter is that letter's control character, as the system's key translation
    // gives it (some input paths hand Qt the plain letter).
    const bool control = (mods & Qt::ControlModifier) && !alt;
    for (QChar qc : text) {
        int code = win::UnicodeToCp1252(qc.unicode());
        // Characters without a place in code page 1252 arrive as a question mark.
        unsigned char ch = code < 0 ? '?' : static_cast<unsigned char>(code);
        // Ctrl+C becomes 0x63 & 0x1F = 3, and an upper-case C gives 3 as well. AltGr, reported as
        // Ctrl with Alt, is excluded by the alt test so that its characters survive.
        if (control && ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')))
            ch = static_cast<unsigned char>(ch & 0x1F);
        TMessage cn{sys ? CN_SYSCHAR : CN_CHAR, ch, keyData, 0};
        Control->WndProc(cn);
        if (!alive)
            return;
        // Only this character is dropped; the rest of the text goes on.
        if (cn.Result != 0)
            continue;
        Control->Perform(sys ? win::WM_SYSCHAR : win::WM_CHAR, ch, keyData);
        if (!alive)
            return;
    }
}

// Releases skip the CN stage and go to the control directly. Keys without a virtual key send
// nothing.
void TWidgetAdapter::KeyRelease(TWinControl* Control, QWidget* Widget, QKeyEvent* Event) {
    Qt::KeyboardModifiers mods = Event->modifiers();
    bool isShift = Event->key() == Qt::Key_Shift, isCtrl = Event->key() == Qt::Key_Control,
         isAlt = Event->key() == Qt::Key_Alt;
    win::NoteInputState((mods & Qt::ShiftModifier) && !isShift, (mods & Qt::ControlModifier) && !isCtrl,
                        (mods & Qt::AltModifier) && !isAlt, false, false, false);
    uint16_t vk = virtualKeyOf(Event->key(), mods);
    if (vk == 0)
        return;
    // Alt no longer counts once it is the key being released, so letting go of it alone sends
    // WM_KEYUP.
    bool alt = (mods & Qt::AltModifier) && !isAlt;
    // A release sets both the bit for the earlier down state and the up bit, as Windows does.
    LPARAM keyData = 1 | scanCodeData(vk, mods & Qt::KeypadModifier) | (alt ? win::KF_ALTDOWN_BIT : 0) |
                     win::KF_REPEAT_BIT | win::KF_UP_BIT;
    CurrentEventScope scope(Widget, Event);
    Control->Perform(alt ? win::WM_SYSKEYUP : win::WM_KEYUP, vk, keyData);
}

void TWidgetAdapter::ContextMenu(TWinControl* Control, QContextMenuEvent* Event) {
    QPoint global = Event->globalPos();
    // Position (-1, -1) is the Windows sign for a menu called up by keyboard, which has no mouse
    // position.
    LPARAM pos = Event->reason() == QContextMenuEvent::Keyboard ? win::MAKELPARAM(-1, -1)
                                                                : win::MAKELPARAM(global.x(), global.y());
    Control->Perform(win::WM_CONTEXTMENU, 0, pos);
}

void TWidgetAdapter::TopLevel(TWinControl* Control, QWidget* Widget, QEvent* Event) {
    auto* form = dynamic_cast<TCustomForm*>(Control);
    if (!form)
        return;
    switch (Event->type()) {
    case QEvent::Close:
        // A form whose system close command is disabled gets no WM_CLOSE, and Handle ignores the
        // Qt event in either case.
        if (win::IsSystemCloseEnabled(form->FHandle))
            form->Perform(win::WM_CLOSE);
        break;
    case QEvent::WindowActivate:
        form->Perform(win::WM_ACTIVATE, win::WA_ACTIVE);
        break;
    case QEvent::WindowDeactivate:
        // Qt has made the other window active already: lParam names it, as on Windows.
        form->Perform(win::WM_ACTIVATE, win::WA_INACTIVE, LPARAM(win::WidgetWindow(QApplication::activeWindow())));
        break;
    case QEvent::Move: {
        // geometry() leaves out the window frame, so this is the corner of the inner area, not of
        // the title bar.
        QPoint p = Widget->geometry().topLeft();
        form->WidgetMoved(p.x(), p.y());
        break;
    }
    case QEvent::Resize: {
        QSize s = Widget->size();
        form->WidgetResized(s.width(), s.height());
        break;
    }
    case QEvent::WindowStateChange:
        // Qt can report a minimized window as maximized too, so minimized is tested first.
        form->FWindowState = Widget->isMinimized() ? wsMinimized : Widget->isMaximized() ? wsMaximized : wsNormal;
        break;
    default:
        break;
    }
}

// Keeps track of the control under the pointer and sends leave and enter messages when it changes.
// Outside says that no control can be there, so the search is skipped.
void TWidgetAdapter::UpdateMouseControl(bool Outside) {
    TControl* control = nullptr;
    if (!Outside) {
        win::POINT p;
        win::GetCursorPos(&p);
        control = FindDragTarget({p.X, p.Y}, true);
    }
    // Controls being designed get no hover messages and count as no control at all.
    if (control && (control->ComponentState() & csDesigning))
        control = nullptr;
    TControl* capture = GetCaptureControl();
    if (AdapterState().MouseControl == control)
        return;
    // During a capture just the capturing control is told. Moving from capturing A to B sends A a
    // leave and B nothing, yet B is recorded, so that coming back to A sends it an enter.
    auto told = [&](TControl* c) { return c && (!capture || c == capture); };
    if (told(AdapterState().MouseControl))
        AdapterState().MouseControl->Perform(CM_MOUSELEAVE);
    AdapterState().MouseControl = control;
    if (told(AdapterState().MouseControl))
        AdapterState().MouseControl->Perform(CM_MOUSEENTER);
}

} // namespace vcl
