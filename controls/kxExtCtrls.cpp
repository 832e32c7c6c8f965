/*
 * Implements the behaviour of a set of visual controls: panels, bevels, frames, group boxes, pages
 * and a sizing grip, with the drawing helpers they call. TkxCustomControl turns window messages
 * into methods, whose base versions pass the message on to the class library. A setter that
 * changes the look stores its value and asks for a repaint; Paint reads the stored fields, and
 * child layout runs through AdjustClientRect. Standard frame colours depend on the current Windows
 * scheme. Group boxes with a custom border also depend on PaintStyle, a setting that
 * kxExtCtrlsInitialization must load from the registry before they paint.
 */
#include "controls/kxExtCtrls.h"

#include "Runtime/kxRegistry.h"
#include "controls/kxGraphics.h"
#include "controls/kxHtmlText.h"
#include "controls/kxShadowText.h"
#include "controls/kxThemes.h"
#include "controls/kxXPUtils.h"
#include "platform/win/CodePage.h"
#include "platform/win/Gdi.h"
#include "platform/win/Kernel.h"
#include "platform/win/User.h"

#include <QImage>

#include <algorithm>
#include <cassert>
#include <cstdio>

// The class library's names used here, one by one: the package's graphics unit has a
// StringToColor and a clSkyBlue of its own beside the class library's.
using vcl::akBottom;
using vcl::akRight;
using vcl::alClient;
using vcl::Application;
using vcl::beBottom;
using vcl::beLeft;
using vcl::beRight;
using vcl::beTop;
using vcl::bsBottomLine;
using vcl::bsBox;
using vcl::bsClear;
using vcl::bsFrame;
using vcl::bsLeftLine;
using vcl::bsLowered;
using vcl::bsNone;
using vcl::bsRightLine;
using vcl::bsSolid;
using vcl::bsSpacer;
using vcl::bsTopLine;
using vcl::bvLowered;
using vcl::bvNone;
using vcl::bvRaised;
using vcl::clBtnFace;
using vcl::clBtnHighlight;
using vcl::clBtnShadow;
using vcl::clGrayText;
using vcl::clHighlight;
using vcl::clHotLight;
using vcl::clNone;
using vcl::clWhite;
using vcl::clWindow;
using vcl::CM_COLORCHANGED;
using vcl::CM_CONTROLCHANGE;
using vcl::CM_CONTROLLISTCHANGE;
using vcl::CM_CTL3DCHANGED;
using vcl::CM_CURSORCHANGED;
using vcl::CM_DIALOGCHAR;
using vcl::CM_ENABLEDCHANGED;
using vcl::CM_FOCUSCHANGED;
using vcl::CM_FONTCHANGED;
using vcl::CM_HINTSHOW;
using vcl::CM_HITTEST;
using vcl::CM_ISTOOLCONTROL;
using vcl::CM_MOUSEENTER;
using vcl::CM_MOUSELEAVE;
using vcl::CM_PARENTCOLORCHANGED;
using vcl::CM_PARENTFONTCHANGED;
using vcl::CM_PARENTSHOWHINTCHANGED;
using vcl::CM_SHOWHINTCHANGED;
using vcl::CM_SHOWINGCHANGED;
using vcl::CM_TEXTCHANGED;
using vcl::CM_VISIBLECHANGED;
using vcl::ColorToRGB;
using vcl::crSizeNWSE;
using vcl::csAcceptsControls;
using vcl::csCaptureMouse;
using vcl::csClickEvents;
using vcl::csDoubleClicks;
using vcl::csNoDesignVisible;
using vcl::csOpaque;
using vcl::csReplicatable;
using vcl::csSetCaption;
using vcl::GetParentForm;
using vcl::IsAccel;
using vcl::KeyDataToShiftState;
using vcl::LPARAM;
using vcl::LRESULT;
using vcl::mbLeft;
using vcl::opRemove;
using vcl::RaiseLastOSError;
using vcl::Rect;
using vcl::ssAlt;
using vcl::ssCtrl;
using vcl::ssShift;
using vcl::taCenter;
using vcl::taLeftJustify;
using vcl::TAlignment;
using vcl::TAnchors;
using vcl::taRightJustify;
using vcl::TBevelCut;
using vcl::TBevelEdges;
using vcl::TBevelShape;
using vcl::TBevelStyle;
using vcl::TBevelWidth;
using vcl::TBorderWidth;
using vcl::TCanvas;
using vcl::TCM_ADJUSTRECT;
using vcl::TColor;
using vcl::TControl;
using vcl::TControlStyle;
using vcl::TCustomForm;
using vcl::THintInfo;
using vcl::tlBottom;
using vcl::tlCenter;
using vcl::tlTop;
using vcl::TMessage;
using vcl::TMouseButton;
using vcl::TOperation;
using vcl::TPoint;
using vcl::TShiftState;
using vcl::TTextLayout;
using vcl::TWinControl;
using vcl::UINT;
using vcl::WPARAM;

// ---- Paint style --------------------------------------------------------------------

namespace {

// Look of the group boxes whose border style is gbsCustom, read through CustomPaintStyle. The 1
// holds until SetCustomPaintStyle runs; after that it is 3 unless the registry names WinXP (2) or
// Win9x (1).
int32_t PaintStyle = 1;

const char* const kComponentsKey = "Software\\Kelvamix\\Components";
const char* const kPaintStyleValue = "PaintStyle";

// Upper-cases a to z only, so the comparison does not depend on the locale: "WinXP" and "winxp"
// both become "WINXP", and accented letters stay as they are.
std::u16string UpperWide(const std::string& Text) {
    std::u16string w = win::AnsiToWide(Text);
    for (char16_t& c : w)
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
    return w;
}

// Takes the paint style from the registry and creates the value when it is absent. PaintStyle
// changes only for the two known names; with other text the caller's 3 stays. A missing value is
// written as "WinXP" but not applied, so this run keeps 3 and the next read gives 2.
void ReadPaintStyle(IkxRegistry& Registry) {
    if (!Registry.OpenKey(kComponentsKey, true))
        return;
    if (Registry.ValueExists(kPaintStyleValue)) {
        const std::u16string value = UpperWide(Registry.ReadString(kPaintStyleValue, ""));
        if (value == u"WINXP")
            PaintStyle = 2;
        else if (value == u"WIN9X")
            PaintStyle = 1;
    } else
        Registry.WriteString(kPaintStyleValue, "WinXP");
}

} // namespace

int32_t CustomPaintStyle() {
    return PaintStyle;
}

void SetCustomPaintStyle(IkxRegistry& Registry) {
    // Set before the registry is touched, so a failed or unusable read leaves a defined result and
    // not the style of an earlier call.
    PaintStyle = 3;
    try {
        ReadPaintStyle(Registry);
    } catch (...) {
        // The setting is optional; the visual style decides instead.
    }
    // Closing has its own try block because it must also run after a failed read, and its own
    // failure must not reach the caller.
    try {
        Registry.CloseKey();
    } catch (...) {
    }
}

void SetCustomPaintStyle() {
    // Set here as well as in the overload: creating the registry object can throw before the
    // overload is reached.
    PaintStyle = 3;
    try {
        IkxRegistryPtr registry(new TkxRegistry());
        SetCustomPaintStyle(*registry);
    } catch (...) {
    }
}

void kxExtCtrlsInitialization() {
    SetCustomPaintStyle();
}

// ---- Utilities ----------------------------------------------------------------------

char C_PASSWORDCHAR() {
    // The byte 0x95 is a bullet in the Western ANSI code page; without the XP theme a plain
    // asterisk is used.
    return XPTheme() ? '\x95' : '*';
}

namespace {

// Picks a frame colour by scheme: 1 to 3 give Luna, 4 and above give Aero; scheme 0 or On = false
// gives clBtnShadow. The constants passed in are laid out as 0x00BBGGRR, so 0x00B99D7F is red 7F,
// green 9D, blue B9.
TColor SchemeColor(bool On, TColor Luna, TColor Aero) {
    if (On) {
        const uint8_t scheme = GetWindowsScheme();
        if (scheme >= 1 && scheme <= 3)
            return Luna;
        if (scheme >= 4)
            return Aero;
    }
    return clBtnShadow;
}

// Enumeration callback of IsForegroundTask. Param points at the caller's window handle; when that
// window comes up, the handle is set to 0 as the sign of a match, and FALSE ends the enumeration
// early.
win::BOOL CheckTaskWindow(win::HWND Window, win::LPARAM Param) {
    auto* active = reinterpret_cast<win::HWND*>(Param);
    if (Window != *active)
        return win::TRUE;
    *active = 0;
    return win::FALSE;
}

} // namespace

TColor CL_FOCUSFRAMES(bool Focused) {
    return SchemeColor(Focused, TColor(0x00B99D7F), TColor(0x00AD7B3D));
}

TColor CL_FLATFORMFRAMES(bool Active) {
    return SchemeColor(Active, TColor(0x009C9B92), TColor(0x00D1B499));
}

bool IsForegroundTask() {
    win::HWND active = win::GetActiveWindow();
    // No active window has to return here: 0 is also what CheckTaskWindow leaves for a match, so
    // going on would report true.
    if (active == 0)
        return false;
    // The enumeration is finished when the call returns, so the address of a local variable may be
    // handed to it.
    win::EnumThreadWindows(win::GetCurrentThreadId(), CheckTaskWindow, reinterpret_cast<win::LPARAM>(&active));
    return active == 0;
}

bool GetParentFormOf(const TControl* Control, bool TopLevel, TkxParentFormInfo& Info) {
    // Info is filled on failure too: a null control, or one without a form, gives Form null and
    // Found false.
    Info.Form = Control ? GetParentForm(Control, TopLevel) : nullptr;
    Info.Found = Info.Form != nullptr;
    return Info.Found;
}

void FocusToCtrl(TWinControl* Control) {
    if (!Control)
        return;
    try {
        // Going through the form keeps its active control in step with the focus; a control
        // without a form takes the focus directly.
        if (TCustomForm* form = GetParentForm(Control, true))
            form->SetActiveControl(Control);
        else
            Control->SetFocus();
    } catch (...) {
        // Hidden or disabled controls cannot take the focus; that is no error here.
    }
}

void SetAnchors(std::initializer_list<TControl*> Controls, TAnchors Anchors) {
    for (TControl* control : Controls)
        control->SetAnchors(Anchors);
}

void CreateWMMessage(UINT Msg, WPARAM WParam, LPARAM LParam, TMessage& Message) {
    Message.Msg = Msg;
    Message.WParam = WParam;
    Message.LParam = LParam;
    // Clearing Result matters because TkxCustomControl::Inherited reads it back: a message that
    // nobody answers then counts as 0.
    Message.Result = 0;
}

void CreateWMMessage(uint32_t Msg, int32_t WParam, int32_t LParam, TMessage& Message) {
    CreateWMMessage(static_cast<UINT>(Msg), static_cast<WPARAM>(WParam), static_cast<LPARAM>(LParam), Message);
}

// Builds key data for a dialog character message from a shift state. Alt uses the bit in which
// keyboard messages report it, 0x20000000; Shift and Ctrl get bits of their own, so Shift+Alt
// gives 0x28000000.
uint32_t ShiftStateToKeyData(TShiftState Shift) {
    uint32_t result = 0;
    if (Shift.Contains(ssShift))
        result |= 0x08000000;
    if (Shift.Contains(ssAlt))
        result |= 0x20000000;
    if (Shift.Contains(ssCtrl))
        result |= 0x10000000;
    return result;
}

// Packs X into the low word and Y into the high word. The cast through uint16_t stops a negative X
// from spreading its sign into Y: (-1, 2) gives 0x0002FFFF.
uint32_t SmallPointToLong(TSmallPoint Point) {
    return static_cast<uint16_t>(Point.x) | (static_cast<uint32_t>(static_cast<uint16_t>(Point.y)) << 16);
}

namespace {

struct DlgCodeBit {
    TkxDlgCode Code;
    LRESULT Bit;
};
// One table serves both directions, so a code added here is converted both ways. dcNative has no
// entry: it only steers WMGetDlgCode and never becomes a bit of the result.
constexpr DlgCodeBit kDlgCodeBits[] = {{dcWantAllKeys, win::DLGC_WANTALLKEYS}, {dcWantArrows, win::DLGC_WANTARROWS},
                                       {dcWantChars, win::DLGC_WANTCHARS},     {dcButton, win::DLGC_BUTTON},
                                       {dcHasSetSel, win::DLGC_HASSETSEL},     {dcWantTab, win::DLGC_WANTTAB}};

} // namespace

// Bits without an entry in the table are dropped, so converting there and back can lose some;
// WMGetDlgCode avoids that with dcNative.
TkxDlgCodes DlgcToDlgCodes(LRESULT Value) {
    TkxDlgCodes result;
    for (const DlgCodeBit& b : kDlgCodeBits)
        if ((Value & b.Bit) != 0)
            result.Include(b.Code);
    return result;
}

LRESULT DlgCodesToDlgc(TkxDlgCodes Value) {
    LRESULT result = 0;
    for (const DlgCodeBit& b : kDlgCodeBits)
        if (Value.Contains(b.Code))
            result |= b.Bit;
    return result;
}

// Answers no for every message, so TkxCustomControl::Dispatch goes on to its own handling.
bool DispatchIsDesignMsg(TControl*, TMessage&) {
    return false;
}

// ---- TStructPtrMessage --------------------------------------------------------------

TStructPtrMessage::TStructPtrMessage(UINT Msg, WPARAM WParam, LPARAM LParam) {
    CreateWMMessage(Msg, WParam, LParam, Data);
}

// ---- TkxCustomControl ---------------------------------------------------------------

TkxCustomControl::TkxCustomControl(TComponent* AOwner) : TCustomControl(AOwner) {}

// Sends a message straight to the class library's handler and returns its answer. It bypasses this
// class's Dispatch on purpose: from the base handler methods, going through Dispatch would call
// the same method again without end.
LRESULT TkxCustomControl::Inherited(UINT Msg, WPARAM WParam, LPARAM LParam) {
    TMessage message;
    CreateWMMessage(Msg, WParam, LParam, message);
    TCustomControl::Dispatch(message);
    return message.Result;
}

// Routes the listed messages to methods that a derived class can replace, as TkxCustomPage does
// with EraseBackground and ShowingChanged. Many of the base methods build the message anew and
// pass it on through Inherited, so a replacement that omits the base call withholds the message
// from the class library. Messages not listed go on unchanged.
void TkxCustomControl::Dispatch(TMessage& Message) {
    if (DispatchIsDesignMsg(this, Message))
        return;
    auto control = [](LPARAM p) { return reinterpret_cast<TControl*>(p); };
    switch (Message.Msg) {
    case win::WM_SIZE:
        // The class library handles the new size first, so Resized runs with the bounds already
        // updated.
        TCustomControl::Dispatch(Message);
        Resized();
        break;
    case win::WM_SETFOCUS:
        FocusSet(static_cast<win::HWND>(Message.WParam));
        break;
    case win::WM_KILLFOCUS:
        FocusKilled(static_cast<win::HWND>(Message.WParam));
        break;
    case win::WM_ERASEBKGND:
        WMEraseBkgnd(Message);
        break;
    case win::WM_GETDLGCODE:
        WMGetDlgCode(Message);
        break;
    case win::WM_PRINT:
    case win::WM_PRINTCLIENT:
        WMPrint(Message);
        break;
    case CM_DIALOGCHAR:
        CMDialogChar(Message);
        break;
    case CM_FOCUSCHANGED:
        FocusChanged(control(Message.LParam));
        break;
    case CM_PARENTFONTCHANGED:
        ParentFontChanged();
        break;
    case CM_PARENTCOLORCHANGED:
        ParentColorChanged();
        break;
    case CM_HITTEST:
        // X is the low word and Y the high word, each read as signed: 0xFFFF means -1, a point
        // just left of or above the control.
        Message.Result = HitTest(static_cast<int16_t>(Message.LParam & 0xFFFF),
                                 static_cast<int16_t>((Message.LParam >> 16) & 0xFFFF))
                             ? 1
                             : 0;
        break;
    case CM_VISIBLECHANGED:
        VisibleChanged();
        break;
    case CM_ENABLEDCHANGED:
        EnabledChanged();
        break;
    case CM_COLORCHANGED:
        ColorChanged();
        break;
    case CM_FONTCHANGED:
        FontChanged();
        break;
    case CM_CURSORCHANGED:
        CursorChanged();
        break;
    case CM_SHOWINGCHANGED:
        ShowingChanged();
        break;
    case CM_SHOWHINTCHANGED:
        ShowHintChanged();
        break;
    case CM_PARENTSHOWHINTCHANGED:
        ParentShowHintChanged();
        break;
    case CM_TEXTCHANGED:
        TextChanged();
        break;
    case CM_MOUSEENTER:
        MouseEnter(control(Message.LParam));
        break;
    case CM_MOUSELEAVE:
        MouseLeave(control(Message.LParam));
        break;
    // The two list messages come in opposite order for the two operations: on insertion
    // CM_CONTROLLISTCHANGE precedes the change and CM_CONTROLCHANGE follows it, on removal the
    // reverse. LParam is nonzero for an insertion, so message and LParam together decide between
    // Changing and Changed.
    case CM_CONTROLLISTCHANGE:
        if (Message.LParam != 0)
            ControlListChanging(reinterpret_cast<TControl*>(Message.WParam), true);
        else
            ControlListChanged(reinterpret_cast<TControl*>(Message.WParam), false);
        break;
    case CM_CONTROLCHANGE:
        if (Message.LParam != 0)
            ControlListChanged(reinterpret_cast<TControl*>(Message.WParam), true);
        else
            ControlListChanging(reinterpret_cast<TControl*>(Message.WParam), false);
        break;
    case CM_HINTSHOW:
        Message.Result = HintShow(*reinterpret_cast<THintInfo*>(Message.LParam)) ? 1 : 0;
        break;
    // Lets a sender find out by message, without knowing the class, whether the control implements
    // IkxControlQuery.
    case CM_KXQUERYINTERFACE:
        Message.Result = dynamic_cast<IkxControlQuery*>(this) != nullptr ? 1 : 0;
        break;
    default:
        TCustomControl::Dispatch(Message);
        break;
    }
}

// Lends EraseBackground a canvas on the message's DC. The canvas is detached before RestoreDC on
// both paths, so it no longer holds the DC when pen, brush, font and clipping go back to what the
// sender had. Exceptions travel on after that clean-up.
void TkxCustomControl::WMEraseBkgnd(TMessage& Message) {
    const auto dc = reinterpret_cast<win::HDC>(Message.WParam);
    const int saved = win::SaveDC(dc);
    bool result = false;
    try {
        auto canvas = std::make_unique<TCanvas>();
        canvas->SetHandle(dc);
        try {
            result = EraseBackground(canvas.get(), Message.LParam);
        } catch (...) {
            canvas->SetHandle(nullptr);
            throw;
        }
        canvas->SetHandle(nullptr);
    } catch (...) {
        win::RestoreDC(dc, saved);
        throw;
    }
    win::RestoreDC(dc, saved);
    Message.Result = result ? 1 : 0;
}

// Lets GetDialogCodes edit the keys the control wants. The class library answers first, and
// dcNative marks that answer as still valid. The edited set is written back only when dcNative was
// removed; otherwise the original Result stays, including bits the set cannot express. To ask for
// the arrows, GetDialogCodes must include dcWantArrows and also exclude dcNative.
void TkxCustomControl::WMGetDlgCode(TMessage& Message) {
    TCustomControl::Dispatch(Message);
    TkxDlgCodes codes = DlgcToDlgCodes(Message.Result);
    codes.Include(dcNative);
    GetDialogCodes(codes);
    if (!codes.Contains(dcNative))
        Message.Result = DlgCodesToDlgc(codes);
}

// Printing draws into a DC supplied by the sender, so its state is put back even when the drawing
// throws.
void TkxCustomControl::WMPrint(TMessage& Message) {
    const auto dc = reinterpret_cast<win::HDC>(Message.WParam);
    const int saved = win::SaveDC(dc);
    try {
        TCustomControl::Dispatch(Message);
    } catch (...) {
        win::RestoreDC(dc, saved);
        throw;
    }
    win::RestoreDC(dc, saved);
}

void TkxCustomControl::CMDialogChar(TMessage& Message) {
    const auto charCode = static_cast<uint16_t>(Message.WParam);
    // Only the low byte is converted, as one ANSI character; DialogChar gets this wide form beside
    // the full code.
    const std::u16string ch = win::AnsiToWide(std::string(1, static_cast<char>(charCode & 0xFF)));
    Message.Result = DialogChar(charCode, KeyDataToShiftState(static_cast<uint32_t>(Message.LParam)), ch) ? 1 : 0;
}

void TkxCustomControl::TextChanged() {
    Inherited(CM_TEXTCHANGED, 0, 0);
}

bool TkxCustomControl::DialogChar(uint16_t CharCode, TShiftState Shift, const std::u16string&) {
    // The original LParam is not passed to this method, so key data is rebuilt from Shift; the
    // repeat count and scan code in it are 0.
    return Inherited(CM_DIALOGCHAR, CharCode, static_cast<LPARAM>(ShiftStateToKeyData(Shift))) != 0;
}

bool TkxCustomControl::HitTest(int32_t X, int32_t Y) {
    // The message carries 16 bits per coordinate, so larger values are narrowed here.
    const TSmallPoint point{static_cast<int16_t>(X), static_cast<int16_t>(Y)};
    return Inherited(CM_HITTEST, 0, static_cast<LPARAM>(SmallPointToLong(point))) != 0;
}

void TkxCustomControl::FocusSet(win::HWND LostFocus) {
    Inherited(win::WM_SETFOCUS, LostFocus, 0);
}

void TkxCustomControl::FocusKilled(win::HWND ReceivingFocus) {
    Inherited(win::WM_KILLFOCUS, ReceivingFocus, 0);
}

bool TkxCustomControl::EraseBackground(TCanvas* Canvas, LPARAM Param) {
    // WM_ERASEBKGND carries the DC in WParam; a nonzero answer means the background is done.
    return Inherited(win::WM_ERASEBKGND, reinterpret_cast<WPARAM>(Canvas->Handle()), Param) != 0;
}

void TkxCustomControl::FocusChanged(TControl* Control) {
    Inherited(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(Control));
}

void TkxCustomControl::ParentFontChanged() {
    Inherited(CM_PARENTFONTCHANGED, 0, 0);
}

void TkxCustomControl::ParentColorChanged() {
    // The class library goes first, so an OnParentColorChange handler works with the outcome of
    // its handling.
    Inherited(CM_PARENTCOLORCHANGED, 0, 0);
    if (OnParentColorChange)
        OnParentColorChange(this);
}

void TkxCustomControl::VisibleChanged() {
    Inherited(CM_VISIBLECHANGED, 0, 0);
}
void TkxCustomControl::EnabledChanged() {
    Inherited(CM_ENABLEDCHANGED, 0, 0);
}
void TkxCustomControl::ColorChanged() {
    Inherited(CM_COLORCHANGED, 0, 0);
}
void TkxCustomControl::FontChanged() {
    Inherited(CM_FONTCHANGED, 0, 0);
}
void TkxCustomControl::CursorChanged() {
    Inherited(CM_CURSORCHANGED, 0, 0);
}
void TkxCustomControl::ShowingChanged() {
    Inherited(CM_SHOWINGCHANGED, 0, 0);
}
void TkxCustomControl::ShowHintChanged() {
    Inherited(CM_SHOWHINTCHANGED, 0, 0);
}
void TkxCustomControl::ParentShowHintChanged() {
    Inherited(CM_PARENTSHOWHINTCHANGED, 0, 0);
}

void TkxCustomControl::MouseEnter(TControl* Control) {
    // Entering raises the event before the inherited handling and leaving raises it after, so both
    // inherited calls fall between the two events. FMouseInside is already up to date in either
    // one.
    FMouseInside = true;
    if (OnMouseEnter)
        OnMouseEnter(this);
    Inherited(CM_MOUSEENTER, 0, reinterpret_cast<LPARAM>(Control));
}

void TkxCustomControl::MouseLeave(TControl* Control) {
    FMouseInside = false;
    Inherited(CM_MOUSELEAVE, 0, reinterpret_cast<LPARAM>(Control));
    if (OnMouseLeave)
        OnMouseLeave(this);
}

void TkxCustomControl::ControlListChanging(TControl* Control, bool Inserting) {
    // Reverses the pairing made in Dispatch: before an insertion the message is
    // CM_CONTROLLISTCHANGE with 1, before a removal CM_CONTROLCHANGE with 0. Both places must stay
    // matched, or the class library would receive the other message.
    Inherited(Inserting ? CM_CONTROLLISTCHANGE : CM_CONTROLCHANGE, reinterpret_cast<WPARAM>(Control),
              Inserting ? 1 : 0);
}

void TkxCustomControl::ControlListChanged(TControl* Control, bool Inserting) {
    // After the change the two messages swap roles compared with ControlListChanging.
    Inherited(Inserting ? CM_CONTROLCHANGE : CM_CONTROLLISTCHANGE, reinterpret_cast<WPARAM>(Control),
              Inserting ? 1 : 0);
}

bool TkxCustomControl::HintShow(THintInfo& HintInfo) {
    // The message carries only a pointer to HintInfo, so what the class library changes lands
    // directly in the caller's structure. By its convention a nonzero result, returned here as
    // true, means that the hint is not shown.
    auto message = std::make_unique<TStructPtrMessage>(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&HintInfo));
    TCustomControl::Dispatch(message->Data);
    return message->Data.Result != 0;
}

// ---- TkxSelfReleasingInterfacedPersistent -------------------------------------------

TkxSelfReleasingInterfacedPersistent::~TkxSelfReleasingInterfacedPersistent() {
    // A count other than 0 means the object was destroyed while references were still held. It is
    // reported on stderr first, since assert does nothing in a build with NDEBUG.
    const int32_t count = FRefCount.load();
    if (count != 0)
        std::fprintf(stderr, "TkxSelfReleasingInterfacedPersistent destroyed with %d references\n", count);
    assert(count == 0);
}

int32_t TkxSelfReleasingInterfacedPersistent::DoAddRef() {
    // fetch_add returns the count before the change, hence the + 1: the first reference gives 1.
    return FRefCount.fetch_add(1) + 1;
}

int32_t TkxSelfReleasingInterfacedPersistent::DoRelease() {
    // The new count is kept in a local because the object is gone after delete this. Objects must
    // therefore live on the heap, and a caller that gets 0 must not touch the object again.
    const int32_t result = FRefCount.fetch_sub(1) - 1;
    if (result == 0)
        delete this;
    return result;
}

// ---- TkxVariant ---------------------------------------------------------------------

void TkxVariant::Assign(const TPersistent* Source) {
    // Only another TkxVariant is copied here; other sources are left to the base class.
    if (const auto* variant = dynamic_cast<const TkxVariant*>(Source))
        FValue = variant->FValue;
    else
        TPersistent::Assign(Source);
}

// ---- Frames and gradients -----------------------------------------------------------

namespace {

bool VisualStyles() {
    return ThemeServices()->ThemesEnabled();
}

// LineTo leaves out its end pixel, so a horizontal line from 0 to 5 colours 0 to 4. Callers choose
// their end points with that in mind.
void Line(TCanvas* Canvas, TColor Color, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
    Canvas->Pen()->SetColor(Color);
    Canvas->MoveTo(X1, Y1);
    Canvas->LineTo(X2, Y2);
}

// One ring of Frame3D; R and B are one pixel in already.
void DoRect(TCanvas* Canvas, TBevelEdges Edges, const TRect& Ring, TColor TopColor, TColor BottomColor) {
    const int32_t l = Ring.Left, t = Ring.Top, r = Ring.Right, b = Ring.Bottom;
    const bool left = Edges.Contains(beLeft), top = Edges.Contains(beTop);
    const bool right = Edges.Contains(beRight), bottom = Edges.Contains(beBottom);
    // Without the top edge the left line takes its corner pixel itself.
    if (left)
        Line(Canvas, TopColor, l, b, l, top ? t : t - 1);
    // The top line leaves its last corner to the right line when there is one, and goes one pixel
    // further when there is not. The bottom line comes last and reaches l, so the lower left
    // corner ends up in BottomColor.
    if (top)
        Line(Canvas, TopColor, l, t, right ? r : r + 1, t);
    if (right)
        Line(Canvas, BottomColor, r, t, r, bottom ? b : b + 1);
    if (bottom)
        Line(Canvas, BottomColor, r, b, l - 1, b);
}

} // namespace

// Shadow colour for bevels. Schemes 1 to 3 share one tint and 4 and 5 another; without visual
// styles, or in other schemes, the system's shadow colour applies.
TColor SchemeShadowColor() {
    if (!VisualStyles())
        return clBtnShadow;
    switch (GetWindowsScheme()) {
    case 1:
    case 2:
    case 3:
        return 0x009C9B92;
    case 4:
    case 5:
        return 0x00D1B499;
    default:
        return clBtnShadow;
    }
}

// Mixes two colours channel by channel; Step 0 gives BeginColor and Step = Steps gives EndColor.
// Integer division cuts towards zero: from 200 to 100 at step 1 of 3 gives 200 - 33 = 167. Steps
// of 0 count as 1, which a mirrored gradient one pixel wide needs to avoid dividing by zero.
// System colours are resolved first, as their codes hold no channels.
TColor GetColor(TColor BeginColor, TColor EndColor, int32_t Step, int32_t Steps) {
    if (Steps == 0)
        Steps = 1;
    const win::COLORREF b = ColorToRGB(BeginColor), e = ColorToRGB(EndColor);
    auto channel = [&](int shift) {
        const int32_t from = int32_t((b >> shift) & 0xFF), to = int32_t((e >> shift) & 0xFF);
        return uint32_t(from + Step * (to - from) / Steps) & 0xFF;
    };
    return TColor(channel(0) | (channel(8) << 8) | (channel(16) << 16));
}

// Draws Width nested rings and leaves in Rect what lies inside them; the sides shrink even where
// Edges omits a line. Right and Bottom are lowered for the loop, because a ring lies on the last
// pixel, and raised again after it: {0, 0, 10, 10} with Width 1 draws at 0 and 9 and becomes {1,
// 1, 9, 9}. Width 0 leaves Rect as it was.
void Frame3D(TCanvas* Canvas, TBevelEdges Edges, TRect& Rect, TColor TopColor, TColor BottomColor, int32_t Width) {
    Canvas->Pen()->SetWidth(1);
    --Rect.Right;
    --Rect.Bottom;
    for (int32_t i = 0; i < Width; ++i) {
        DoRect(Canvas, Edges, Rect, TopColor, BottomColor);
        Rect.Left += 1;
        Rect.Top += 1;
        Rect.Right -= 1;
        Rect.Bottom -= 1;
    }
    ++Rect.Right;
    ++Rect.Bottom;
}

void DrawAngleText(TCanvas* Canvas, const std::string& Text, TRect& Rect, uint32_t Flags, int32_t Degrees) {
    // The whole text is drawn: nothing here needs a buffer of a fixed size.
    win::LOGFONTA font{};
    // A font whose data cannot be read raises the system error before the canvas is changed.
    if (win::GetObjectA(Canvas->Font()->Handle(), sizeof font, &font) == 0)
        RaiseLastOSError();
    // Font orientation counts in tenths of a degree, so 90 degrees are 900. The canvas keeps this
    // orientation and the clear brush afterwards.
    Canvas->Font()->SetOrientation(Degrees * 10);
    Canvas->Brush()->SetStyle(bsClear);
    // DT_LEFT and DT_TOP are 0 and cannot be tested as bits, so they are the fallback; when the
    // centre and right flags are both set, centre wins.
    const TAlignment alignment = (Flags & win::DT_CENTER)  ? taCenter
                                 : (Flags & win::DT_RIGHT) ? taRightJustify
                                                           : taLeftJustify;
    const TTextLayout layout = (Flags & win::DT_VCENTER) ? tlCenter : (Flags & win::DT_BOTTOM) ? tlBottom : tlTop;
    const bool measuring = (Flags & win::DT_CALCRECT) != 0;
    TkxAngleInfo info;
    CalcAngleInfo(Canvas, Degrees, Text, alignment, layout, measuring, info, Rect);
    // Measuring changes only Right and Bottom and draws nothing, as DrawText does with
    // DT_CALCRECT.
    if (measuring) {
        Rect.Right = Rect.Left + info.Width;
        Rect.Bottom = Rect.Top + info.Height;
        return;
    }
    Canvas->TextOut(info.X, info.Y, Text);
}

// ---- TkxChangeNotifyPersistent, TkxGradient -----------------------------------------

void TkxChangeNotifyPersistent::Changed() {
    // Without a handler nothing is marked as pending either, so a handler attached later is not
    // told of earlier changes.
    if (!OnChange)
        return;
    if (FUpdateCount > 0) {
        FChangePending = true;
        return;
    }
    // Cleared before the call, so an update block inside the handler does not report the same
    // change once more.
    FChangePending = false;
    OnChange(this);
}

void TkxChangeNotifyPersistent::BeginUpdate() {
    ++FUpdateCount;
}

void TkxChangeNotifyPersistent::EndUpdate() {
    // The count stops at 0 when calls do not pair. In nested blocks Changed finds the count still
    // above 0 and marks the change again, so only the last EndUpdate fires: two BeginUpdate, one
    // change and two EndUpdate give one OnChange.
    if (FUpdateCount > 0)
        --FUpdateCount;
    if (FChangePending)
        Changed();
}

void TkxGradient::Assign(const TPersistent* Source) {
    const auto* source = dynamic_cast<const TkxGradient*>(Source);
    if (!source) {
        TkxChangeNotifyPersistent::Assign(Source);
        return;
    }
    // The block joins the five setters into at most one OnChange. SetActive may stand last:
    // changes made while the gradient is inactive go unreported, but switching it on reports by
    // itself.
    BeginUpdate();
    SetOrientation(source->FOrientation);
    SetPaintStyle(source->FPaintStyle);
    SetBeginColor(source->FBeginColor);
    SetEndColor(source->FEndColor);
    SetActive(source->FActive);
    EndUpdate();
}

void TkxGradient::SetActive(bool Value) {
    if (FActive == Value)
        return;
    FActive = Value;
    Changed();
}

// Colours, direction and style of an inactive gradient are not visible, so changes to them are
// stored without a notice. SetActive calls Changed directly because switching matters in both
// directions.
void TkxGradient::ActiveChanged() {
    if (FActive)
        Changed();
}

void TkxGradient::SetOrientation(TkxPBOrientation Value) {
    if (FOrientation == Value)
        return;
    FOrientation = Value;
    ActiveChanged();
}

void TkxGradient::SetPaintStyle(TkxGradientPaintStyle Value) {
    if (FPaintStyle == Value)
        return;
    FPaintStyle = Value;
    ActiveChanged();
}

void TkxGradient::SetBeginColor(TColor Value) {
    if (FBeginColor == Value)
        return;
    FBeginColor = Value;
    ActiveChanged();
}

void TkxGradient::SetEndColor(TColor Value) {
    if (FEndColor == Value)
        return;
    FEndColor = Value;
    ActiveChanged();
}

// Prepares a gradient for a theme key; key 0 switches it off. Colours are set only for the listed
// keys. With others BeginColor and EndColor keep what the caller put there, while Active is still
// true for a nonzero key.
void SetupThemeGradient(TkxThemeGradient& Gradient, int32_t ThemeKey) {
    Gradient.Active = ThemeKey != 0;
    Gradient.Orientation = orHorizontal;
    Gradient.PaintStyle = gpsStraight;
    auto set = [&](TColor b, TColor e) {
        Gradient.BeginColor = b;
        Gradient.EndColor = e;
    };
    switch (ThemeKey) {
    case 1063315866:
        set(0x00FBEADD, 0x00F1B98F);
        break;
    case -41735547:
        set(clThemedFormBeginUnknown(), clThemedFormEndUnknown());
        break;
    case 1559906064:
        set(0x00D9F5F0, 0x0091C6B7);
        break;
    case 390010791:
        set(0x00F7F3F3, 0x00CDBABB);
        break;
    case 121355380:
    case 352795595:
        set(0x00FEFDFC, 0x00F6E6E1);
        break;
    default:
        break;
    }
}

// Renders the gradient into an image and draws it in one go. orVertical varies the colour along X,
// the other orientation along Y. gpsStraight runs from BeginColor at the left or top to EndColor;
// otherwise EndColor lies in the middle and BeginColor at both edges. An empty rectangle draws
// nothing.
void PaintGradient(win::HDC DC, const TRect& Rect, const TkxGradient& Gradient) {
    const TColor b = TColor(ColorToRGB(Gradient.BeginColor())), e = TColor(ColorToRGB(Gradient.EndColor()));
    if (Rect.Width() <= 0 || Rect.Height() <= 0)
        return;
    QImage image(Rect.Width(), Rect.Height(), QImage::Format_RGB32);
    // TColor keeps red in the lowest byte, while qRgb takes red, green and blue as separate
    // arguments, so the channels are picked apart here.
    auto rgb = [](TColor c) { return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); };
    if (b == e)
        image.fill(rgb(b));
    else if (Gradient.Orientation() == orVertical) {
        // half is counted from 0, so the mirrored form expects a rectangle that starts at 0, as
        // ClientRect does. With Left 0 and Right 100, EndColor is reached at x = 50, and x = 99 is
        // step 49 of 50 on the way back to BeginColor.
        const int32_t left = Rect.Left, right = Rect.Right, half = right / 2;
        for (int32_t x = left; x < right; ++x) {
            TColor c;
            if (Gradient.PaintStyle() == gpsStraight)
                c = GetColor(b, e, x - left, right - left);
            else
                c = x <= half ? GetColor(b, e, x - left, half - left) : GetColor(e, b, x - half, right - half);
            for (int32_t y = 0; y < image.height(); ++y)
                image.setPixel(x - left, y, rgb(c));
        }
    } else {
        const int32_t top = Rect.Top, bottom = Rect.Bottom, half = bottom / 2;
        for (int32_t y = top; y < bottom; ++y) {
            TColor c;
            // Rows count their steps from the bottom with the colours swapped: y = top has the
            // full count and gives BeginColor, and the last row is one step away from EndColor.
            if (Gradient.PaintStyle() == gpsStraight)
                c = GetColor(e, b, bottom - y, bottom - top);
            else
                c = y <= half ? GetColor(e, b, half - y, half - top) : GetColor(b, e, bottom - y, bottom - half);
            QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y - top));
            // In Format_RGB32 a pixel is one QRgb, so a row can be filled as an array of width()
            // entries.
            std::fill(line, line + image.width(), rgb(c));
        }
    }
    win::DrawImage(DC, win::RECT{Rect.Left, Rect.Top, Rect.Right, Rect.Bottom}, image);
}

// ---- TkxBevelColors -----------------------------------------------------------------

void TkxBevelColors::Assign(const TPersistent* Source) {
    if (const auto* source = dynamic_cast<const TkxBevelColors*>(Source)) {
        // Only the colours are copied; FPanel stays, so the repaint goes to the target's own
        // panel.
        FLoweredColor = source->FLoweredColor;
        FRaisedColor = source->FRaisedColor;
        Changed();
        return;
    }
    TPersistent::Assign(Source);
}

void TkxBevelColors::SetLoweredColor(TColor Value) {
    if (FLoweredColor == Value)
        return;
    FLoweredColor = Value;
    Changed();
}

void TkxBevelColors::SetRaisedColor(TColor Value) {
    if (FRaisedColor == Value)
        return;
    FRaisedColor = Value;
    Changed();
}

void TkxBevelColors::Changed() {
    if (FPanel)
        FPanel->Invalidate();
}

// Gives the line colours of one bevel. A custom colour is used for both sides, which makes a flat
// frame; clNone brings the pair of light and shadow, swapped between lowered and raised. Other
// cuts get the panel's own colour, or clBtnFace without a panel.
void TkxBevelColors::ColorsOf(TBevelCut Cut, TColor& Top, TColor& Bottom) const {
    auto or_ = [](TColor c, TColor standard) { return c == clNone ? standard : c; };
    switch (Cut) {
    case bvLowered:
        Top = or_(FLoweredColor, SchemeShadowColor());
        Bottom = or_(FLoweredColor, clBtnHighlight);
        break;
    case bvRaised:
        Top = or_(FRaisedColor, clBtnHighlight);
        Bottom = or_(FRaisedColor, SchemeShadowColor());
        break;
    default:
        Top = Bottom = FPanel ? FPanel->Color() : clBtnFace;
        break;
    }
}

// ---- TkxCustomPanel -----------------------------------------------------------------

std::vector<TRect> PanelResizeStrips(const TPoint& OldSize, const TPoint& NewSize, int32_t FrameWidth) {
    // Finds the areas where the right and bottom frames have moved; the left and top frames stay
    // in place. A strip begins one pixel before the frame at the smaller size and reaches the new
    // edge. From 185 to 200 wide at height 41 with a frame of 2 it is {182, 0, 200, 41}; on the
    // way back it is {182, 0, 185, 41}.
    std::vector<TRect> strips;
    if (FrameWidth <= 0)
        return strips;
    const int32_t w = FrameWidth + 1;
    if (OldSize.X != NewSize.X) {
        const int32_t right = std::min(OldSize.X, NewSize.X);
        strips.push_back({right - w, 0, NewSize.X, NewSize.Y});
    }
    if (OldSize.Y != NewSize.Y) {
        const int32_t bottom = std::min(OldSize.Y, NewSize.Y);
        strips.push_back({0, bottom - w, NewSize.X, NewSize.Y});
    }
    return strips;
}

TkxCustomPanel::TkxCustomPanel(TComponent* AOwner)
    : TCustomControl(AOwner), FBevelColors(std::make_unique<TkxBevelColors>(this)) {
    SetControlStyle(
        {csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csOpaque, csDoubleClicks, csReplicatable});
    SetBounds(Left(), Top(), 185, 41);
    SetColor(clBtnFace);
    SetParentColor(false);
    SetUseDockManager(true);
    // This has to follow SetControlStyle, which puts csOpaque in: SetParentBackground takes it out
    // again.
    if (VisualStyles())
        SetParentBackground(true);
    // Starting size for the first comparison in Resize.
    FLastSize = {Width(), Height()};
}

TkxCustomPanel::~TkxCustomPanel() = default;

void TkxCustomPanel::SetParentBackground(bool Value) {
    // csOpaque states that the control covers its whole area. A panel that shows its parent's
    // background must drop it, or the parent would leave that area unpainted.
    TControlStyle style = ControlStyle();
    if (Value)
        style.Exclude(csOpaque);
    else
        style.Include(csOpaque);
    SetControlStyle(style);
    TCustomControl::SetParentBackground(Value);
}

void TkxCustomPanel::SetAlignment(TAlignment Value) {
    if (vcl::ChangeValue(FAlignment, Value))
        Invalidate();
}

void TkxCustomPanel::SetAngle(TkxAngle Value) {
    if (FAngle == Value)
        return;
    FAngle = Value;
    RecreateWnd();
    Invalidate();
}

void TkxCustomPanel::SetBevelEdges(TBevelEdges Value) {
    if (FBevelEdges == Value)
        return;
    FBevelEdges = Value;
    // The edges enter into AdjustClientRect, so children are aligned anew besides the repaint.
    Realign();
    RecreateWnd();
    Invalidate();
}

void TkxCustomPanel::SetBevelInner(TBevelCut Value) {
    if (FBevelInner == Value)
        return;
    FBevelInner = Value;
    Realign();
    Invalidate();
}

void TkxCustomPanel::SetBevelOuter(TBevelCut Value) {
    if (FBevelOuter == Value)
        return;
    FBevelOuter = Value;
    Realign();
    Invalidate();
}

void TkxCustomPanel::SetBevelWidth(TBevelWidth) {
    // Bevels are one pixel wide whatever width is asked for; the call still aligns and repaints.
    FBevelWidth = 1;
    Realign();
    Invalidate();
}

void TkxCustomPanel::SetBorderWidth(TBorderWidth Value) {
    if (FBorderWidth == Value)
        return;
    FBorderWidth = Value;
    Realign();
    Invalidate();
}

void TkxCustomPanel::SetFocusControl(TWinControl* Value) {
    if (FFocusControl == Value)
        return;
    FFocusControl = Value;
    // The request for a notice is what lets Notification clear the pointer when that control is
    // destroyed; without it FFocusControl could outlive its target.
    if (Value)
        Value->FreeNotification(this);
}

void TkxCustomPanel::SetTransparent(bool Value) {
    if (vcl::ChangeValue(FTransparent, Value))
        Invalidate();
}

void TkxCustomPanel::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomControl::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FFocusControl)
        FFocusControl = nullptr;
}

void TkxCustomPanel::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case CM_MOUSEENTER:
        // A child's enter and leave messages also reach its parent, with the child in LParam. Only
        // those with 0 or this panel count as the mouse entering or leaving the panel itself.
        if (Message.LParam == 0 || Message.LParam == reinterpret_cast<LPARAM>(this))
            MouseEntered();
        TCustomControl::Dispatch(Message);
        break;
    case CM_MOUSELEAVE:
        if (Message.LParam == 0 || Message.LParam == reinterpret_cast<LPARAM>(this))
            MouseLeft();
        TCustomControl::Dispatch(Message);
        break;
    case CM_TEXTCHANGED:
        Invalidate();
        TCustomControl::Dispatch(Message);
        break;
    case CM_ISTOOLCONTROL:
        // A locked panel denies being a tool control.
        Message.Result = FLocked ? 0 : 1;
        break;
    default:
        TCustomControl::Dispatch(Message);
        break;
    }
}

void TkxCustomPanel::MouseEntered() {
    // FMouseInside limits the event to once per visit, and the foreground test keeps the panel
    // from reacting while no window of this thread is active.
    if (FMouseInside || !Enabled() || !IsForegroundTask())
        return;
    FMouseInside = true;
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TkxCustomPanel::MouseLeft() {
    if (!FMouseInside || !Enabled())
        return;
    FMouseInside = false;
    if (OnMouseLeave)
        OnMouseLeave(this);
}

int32_t TkxCustomPanel::FrameWidth() const {
    // Adds the border and each bevel present, without regard to FBevelEdges: a border of 2 and two
    // bevels of 1 give 4. Resize uses it for the width of its strips.
    return FBorderWidth + (FBevelOuter != bvNone ? FBevelWidth : 0) + (FBevelInner != bvNone ? FBevelWidth : 0);
}

// Keeps children off the border and off those bevel edges that are drawn. A border of 2 and one
// bevel of 1 on all edges turn {0, 0, 185, 41} into {3, 3, 182, 38}; without beLeft the left side
// would be 2.
void TkxCustomPanel::AdjustClientRect(TRect& Rect) {
    TCustomControl::AdjustClientRect(Rect);
    Rect.Left += FBorderWidth;
    Rect.Top += FBorderWidth;
    Rect.Right -= FBorderWidth;
    Rect.Bottom -= FBorderWidth;
    auto inset = [&](TBevelCut Cut) {
        if (Cut == bvNone || FBevelEdges.Empty())
            return;
        if (FBevelEdges.Contains(beLeft))
            Rect.Left += FBevelWidth;
        if (FBevelEdges.Contains(beTop))
            Rect.Top += FBevelWidth;
        if (FBevelEdges.Contains(beRight))
            Rect.Right -= FBevelWidth;
        if (FBevelEdges.Contains(beBottom))
            Rect.Bottom -= FBevelWidth;
    };
    inset(FBevelOuter);
    inset(FBevelInner);
}

void TkxCustomPanel::Resize() {
    const TPoint size{Width(), Height()};
    // A caption is placed by the whole client area, so a new size can move it beyond what the
    // strips cover.
    if (FFullRepaint || !Caption().empty())
        Invalidate();
    else
        for (const TRect& strip : PanelResizeStrips(FLastSize, size, FrameWidth()))
            InvalidateRect(strip);
    // Stored before the inherited call, so a further resize made from there compares with the
    // right size.
    FLastSize = size;
    TCustomControl::Resize();
}

// Draws outer bevel, border and inner bevel from the outside in; R shrinks with each and ends as
// the inner area. BorderAlways paints the border strip in the panel's colour in every case. The
// gradient panel passes false, so the strip covers its gradient only where it separates two
// bevels.
void TkxCustomPanel::PaintFrames(TRect& R, bool BorderAlways) {
    TCanvas* canvas = Canvas();
    TColor top, bottom;
    if (FBevelOuter != bvNone) {
        FBevelColors->ColorsOf(FBevelOuter, top, bottom);
        Frame3D(canvas, FBevelEdges, R, top, bottom, FBevelWidth);
    }
    if (BorderAlways || (FBevelOuter != bvNone && FBevelInner != bvNone))
        Frame3D(canvas, FBevelEdges, R, Color(), Color(), FBorderWidth);
    if (FBevelInner != bvNone) {
        FBevelColors->ColorsOf(FBevelInner, top, bottom);
        Frame3D(canvas, FBevelEdges, R, top, bottom, FBevelWidth);
    }
}

void TkxCustomPanel::Paint() {
    TRect r = ClientRect();
    TCanvas* canvas = Canvas();
    // A custom painter replaces the frames and the background; the caption is still drawn over its
    // result.
    if (OnCustomPaint)
        OnCustomPaint(this, canvas, r);
    else {
        PaintFrames(r, true);
        // PaintFrames has reduced r by now, so the fill leaves the frames intact. With visual
        // styles and a parent background the inside stays as the parent painted it.
        if (!(VisualStyles() && ParentBackground())) {
            canvas->Brush()->SetStyle(bsSolid);
            canvas->Brush()->SetColor(Color());
            canvas->FillRect(r);
        }
    }
    DrawCaption(canvas);
}

// Places the caption from its measured rectangle, with 4 pixels free at each side plus one bevel
// width per visible bevel. For a client area of 185 by 41, one bevel of 1 and a measured bottom of
// 14, the top is 27 / 2 + 1 = 14 and the result {5, 14, 180, 40}.
TRect TkxCustomPanel::CaptionRect(const TRect& Measured, const TRect& Client) const {
    TRect r{Client.Left + 4, (Client.Height() - Measured.Bottom) / 2 + FBevelWidth, Client.Right - 4, Client.Bottom};
    for (TBevelCut cut : {FBevelOuter, FBevelInner})
        if (cut != bvNone) {
            r.Left += FBevelWidth;
            r.Right -= FBevelWidth;
            r.Bottom -= FBevelWidth;
        }
    return r;
}

void TkxCustomPanel::DrawTextAtAngle(TCanvas* Canvas, const std::string& Text, TRect& Rect, uint32_t Flags) {
    // Upright text takes the plain DrawText; for the others the enumerator's value times 90 is the
    // angle in degrees.
    if (FAngle == ang0)
        ::DrawText(Canvas->Handle(), Text, Rect, Flags);
    else
        DrawAngleText(Canvas, Text, Rect, Flags, 90 * int32_t(FAngle));
}

void TkxCustomPanel::DrawCaption(TCanvas* Canvas) {
    const std::string text = Caption();
    if (text.empty())
        return;
    Canvas->SetFont(Font());
    Canvas->Brush()->SetStyle(bsClear);
    // DT_NOPREFIX shows an ampersand as it is instead of underlining the next letter.
    uint32_t flags = win::DT_EXPANDTABS | win::DT_NOPREFIX;
    flags |= FAlignment == taLeftJustify ? win::DT_LEFT : FAlignment == taRightJustify ? win::DT_RIGHT : win::DT_CENTER;
    // Right-to-left reading can change the alignment. The flags are settled before both calls
    // below, because measuring and drawing must agree.
    flags = uint32_t(DrawTextBiDiModeFlags(int32_t(flags)));
    const TRect client = ClientRect();
    TRect inner = client;
    AdjustClientRect(inner);
    // The first pass measures on a copy, since DT_CALCRECT overwrites its rectangle; the second
    // draws where CaptionRect puts the result.
    TRect measured = inner;
    DrawTextAtAngle(Canvas, text, measured, flags | win::DT_CALCRECT);
    TRect r = CaptionRect(measured, client);
    DrawTextAtAngle(Canvas, text, r, flags);
}

// ---- TkxCustomGradientPanel, TkxPanel -----------------------------------------------

TkxCustomGradientPanel::TkxCustomGradientPanel(TComponent* AOwner)
    : TkxCustomPanel(AOwner), FGradient(std::make_unique<TkxGradient>()) {
    // The gradient is owned by this panel and destroyed with it, so the captured pointer stays
    // valid for as long as the handler exists.
    FGradient->OnChange = [this](TObject*) { Invalidate(); };
}

TkxCustomGradientPanel::~TkxCustomGradientPanel() = default;

void TkxCustomGradientPanel::Paint() {
    // An inactive gradient gives the plain panel look, OnCustomPaint included; with an active one
    // that event is not raised.
    if (!FGradient->Active()) {
        TkxCustomPanel::Paint();
        return;
    }
    TRect r = ClientRect();
    TCanvas* canvas = Canvas();
    // The gradient fills the whole client area, so it has to come before the frames and the
    // caption.
    if (!(VisualStyles() && ParentBackground()))
        PaintGradient(canvas->Handle(), r, *FGradient);
    PaintFrames(r, false);
    DrawCaption(canvas);
}

TkxPanel::TkxPanel(TComponent* AOwner) : TkxCustomGradientPanel(AOwner) {}

// ---- TkxSizer -----------------------------------------------------------------------

TkxSizer::TkxSizer(TComponent* AOwner) : TGraphicControl(AOwner) {
    SetBounds(Left(), Top(), 11, 11);
    SetCursor(crSizeNWSE);
    SetColor(clBtnFace);
    PlaceInCorner();
}

void TkxSizer::SetDotColor(TColor Value) {
    if (vcl::ChangeValue(FDotColor, Value))
        Invalidate();
}

void TkxSizer::SetTransparent(bool Value) {
    if (FTransparent == Value)
        return;
    FTransparent = Value;
    TControlStyle style = ControlStyle();
    if (Value)
        style.Exclude(csOpaque);
    else
        style.Include(csOpaque);
    SetControlStyle(style);
    Invalidate();
}

void TkxSizer::SetParent(TWinControl* AParent) {
    TGraphicControl::SetParent(AParent);
    if (!AParent)
        return;
    // The place depends on the parent's client size, so it is worked out only after the inherited
    // call has set the parent.
    PlaceInCorner();
    // Only a dot colour still equal to clBtnShadow is replaced, so one chosen earlier survives.
    // For the same reason the tint given here stays when the sizer moves to another parent.
    if (dynamic_cast<TkxCustomPanel*>(AParent) && VisualStyles() && FDotColor == clBtnShadow) {
        const uint8_t scheme = GetWindowsScheme();
        SetDotColor(scheme == 4 || scheme == 5 ? TColor(0x00D1B499) : TColor(0x009C9B92));
    }
}

void TkxSizer::PlaceInCorner() {
    // Without a parent this does nothing. In a client area of 200 by 100, a sizer of 11 by 11 with
    // distances of 0 goes to (189, 89). The anchors then hold it in the corner when the parent
    // changes size.
    if (TWinControl* parent = Parent()) {
        SetBounds(parent->ClientWidth() - Width() - FRightDistance, parent->ClientHeight() - Height() - FBottomDistance,
                  Width(), Height());
        SetAnchors({akRight, akBottom});
    }
}

void TkxSizer::Paint() {
    TCanvas* canvas = Canvas();
    const TRect client = ClientRect();
    if (!FTransparent) {
        canvas->Brush()->SetStyle(bsSolid);
        canvas->Brush()->SetColor(Color());
        canvas->FillRect(client);
    }
    const int32_t r = client.Right, b = client.Bottom;
    // Six dots in rows of one, two and three form the triangle of the grip, 4 pixels apart. At the
    // default size of 11 their X positions are 8, 4 and 0.
    const TPoint dots[] = {{r - 3, b - 11}, {r - 3, b - 7}, {r - 7, b - 7},
                           {r - 3, b - 3},  {r - 7, b - 3}, {r - 11, b - 3}};
    canvas->Brush()->SetStyle(bsSolid);
    for (const TPoint& dot : dots) {
        // The white square lies one pixel further right and down, and the dot then covers part of
        // it. That leaves a highlight along two sides, so the order of the two fills matters.
        canvas->Brush()->SetColor(clWhite);
        canvas->FillRect({dot.X + 1, dot.Y + 1, dot.X + 3, dot.Y + 3});
        canvas->Brush()->SetColor(FDotColor);
        canvas->FillRect({dot.X, dot.Y, dot.X + 2, dot.Y + 2});
    }
}

void TkxSizer::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    TGraphicControl::MouseDown(Button, Shift, X, Y);
    if (Button != mbLeft)
        return;
    TCustomForm* form = GetParentForm(this, true);
    if (!form)
        return;
    // The button press has captured the mouse for this control. The capture has to go, and the
    // form gets a button release, before WM_SYSCOMMAND starts the system's own sizing loop, which
    // follows the mouse until the button is let go.
    win::ReleaseCapture();
    form->Perform(win::WM_LBUTTONUP, 0, 0);
    form->Perform(win::WM_SYSCOMMAND, win::SC_SIZE + 8, 0);
}

// ---- TkxFrameColors, TkxCustomFrameShape --------------------------------------------

void TkxFrameColors::Assign(const TPersistent* Source) {
    if (const auto* source = dynamic_cast<const TkxFrameColors*>(Source)) {
        // Both colours are stored before the single repaint; the link to the owning shape is not
        // copied.
        FTopLineColor = source->FTopLineColor;
        FDefaultColor = source->FDefaultColor;
        if (FShape)
            FShape->Invalidate();
        return;
    }
    TPersistent::Assign(Source);
}

void TkxFrameColors::SetTopLineColor(TColor Value) {
    if (FTopLineColor == Value)
        return;
    FTopLineColor = Value;
    if (FShape)
        FShape->Invalidate();
}

void TkxFrameColors::SetDefaultColor(TColor Value) {
    if (FDefaultColor == Value)
        return;
    FDefaultColor = Value;
    if (FShape)
        FShape->Invalidate();
}

TkxCustomFrameShape::TkxCustomFrameShape(TComponent* AOwner)
    : TGraphicControl(AOwner), FFocusedColors(std::make_unique<TkxFrameColors>(this)),
      FNormalColors(std::make_unique<TkxFrameColors>(this)) {
    SetControlStyle(ControlStyle() + TControlStyle{csReplicatable});
    SetBounds(Left(), Top(), 180, 18);
}

TkxCustomFrameShape::~TkxCustomFrameShape() = default;

void TkxCustomFrameShape::SetFrameBorders(TkxFrameBorders Value) {
    if (vcl::ChangeValue(FFrameBorders, Value))
        Invalidate();
}

void TkxCustomFrameShape::SetTransparent(bool Value) {
    if (vcl::ChangeValue(FTransparent, Value))
        Invalidate();
}

void TkxCustomFrameShape::SetFocusedLook(bool Value) {
    if (vcl::ChangeValue(FFocusedLook, Value))
        Invalidate();
}

// Chooses the frame colours from scheme and focus. Only schemes 4 and 5 treat the top line apart,
// so TopLineColor has no effect in the others. A colour other than clNone from the focused or
// normal set wins over the standard one. Without visual styles the scheme counts as 0, whose
// standard colour is clBtnShadow.
void TkxCustomFrameShape::EdgeColors(TColor& Top, TColor& Others) const {
    auto or_ = [](TColor c, TColor standard) { return c == clNone ? standard : c; };
    const uint8_t scheme = VisualStyles() ? GetWindowsScheme() : 0;
    const TkxFrameColors& colors = FFocusedLook ? *FFocusedColors : *FNormalColors;
    if (scheme == 4 || scheme == 5) {
        Top = or_(colors.TopLineColor(), FFocusedLook ? 0x00AD7B3D : 0x00B3ADAB);
        Others = or_(colors.DefaultColor(), FFocusedLook ? 0x00E7CEB5 : 0x00EAE3E2);
    } else if (FFocusedLook && scheme >= 1 && scheme <= 3)
        Top = Others = or_(colors.DefaultColor(), 0x00B99D7F);
    else
        Top = Others = or_(colors.DefaultColor(), clBtnShadow);
}

void TkxCustomFrameShape::Paint() {
    TCanvas* canvas = Canvas();
    const TRect r = ClientRect();
    if (!FTransparent) {
        canvas->Brush()->SetStyle(bsSolid);
        canvas->Brush()->SetColor(clWindow);
        canvas->FillRect(r);
    }
    TColor top, others;
    EdgeColors(top, others);
    canvas->Pen()->SetWidth(1);
    // The left line starts one pixel below the top, so that corner keeps the top colour; the right
    // line starts at the top and takes the upper right pixel. Right - 1 and Bottom - 1 are the
    // last pixels inside the control.
    if (FFrameBorders.Contains(fbTop))
        Line(canvas, top, r.Left, r.Top, r.Right, r.Top);
    if (FFrameBorders.Contains(fbLeft))
        Line(canvas, others, r.Left, r.Top + 1, r.Left, r.Bottom);
    if (FFrameBorders.Contains(fbBottom))
        Line(canvas, others, r.Left, r.Bottom - 1, r.Right, r.Bottom - 1);
    if (FFrameBorders.Contains(fbRight))
        Line(canvas, others, r.Right - 1, r.Top, r.Right - 1, r.Bottom);
}

// Links an edit to its frame by name: the first three characters give way to "shp", so an edit
// named "edtUser" looks for "shpUser" on the form. Names of three characters or fewer leave
// nothing to match. The look follows Focused at the time of the call, so a call is needed both
// when the focus arrives and when it leaves.
void InvalidateFrameShape(TCustomForm* Form, TWinControl* Edit) {
    if (!Form || !Edit)
        return;
    const std::string& name = Edit->Name();
    if (name.size() <= 3)
        return;
    auto* shape = dynamic_cast<TkxCustomFrameShape*>(Form->FindComponent("shp" + name.substr(3)));
    if (shape)
        shape->SetFocusedLook(Edit->Focused());
}

// ---- TkxMargins, TkxCustomBevel -----------------------------------------------------

void TkxMargins::Assign(const TPersistent* Source) {
    const auto* source = dynamic_cast<const TkxMargins*>(Source);
    if (!source) {
        TPersistent::Assign(Source);
        return;
    }
    // Equal margins return without a notice. Otherwise all four are stored before the one
    // OnChange, so the handler never sees half a set; its value is 0, as no single margin stands
    // for the change.
    if (FLeft == source->FLeft && FTop == source->FTop && FRight == source->FRight && FBottom == source->FBottom)
        return;
    FLeft = source->FLeft;
    FTop = source->FTop;
    FRight = source->FRight;
    FBottom = source->FBottom;
    if (OnChange)
        OnChange(this, 0);
}

// Field refers to the stored margin itself, so the assignment changes this object; OnChange then
// receives the new value.
void TkxMargins::SetValue(int32_t& Field, int32_t Value) {
    if (Field == Value)
        return;
    Field = Value;
    if (OnChange)
        OnChange(this, Value);
}

TkxCustomBevel::TkxCustomBevel(TComponent* AOwner)
    : TGraphicControl(AOwner), FMarginsEx(std::make_unique<TkxMargins>()) {
    SetControlStyle(ControlStyle() + TControlStyle{csReplicatable});
    SetBounds(Left(), Top(), 50, 50);
    // Paint reads the margins afresh, so a repaint is all that a change needs.
    FMarginsEx->OnChange = [this](TObject*, int32_t) { Invalidate(); };
}

TkxCustomBevel::~TkxCustomBevel() = default;

void TkxCustomBevel::SetShape(TBevelShape Value) {
    if (vcl::ChangeValue(FShape, Value))
        Invalidate();
}

void TkxCustomBevel::SetStyle(TBevelStyle Value) {
    if (vcl::ChangeValue(FStyle, Value))
        Invalidate();
}

void TkxCustomBevel::SetThemesEnabled(bool Value) {
    if (vcl::ChangeValue(FThemesEnabled, Value))
        Invalidate();
}

void TkxCustomBevel::Paint() {
    TCanvas* canvas = Canvas();
    canvas->Pen()->SetWidth(1);
    const TColor shadow = FThemesEnabled ? SchemeShadowColor() : clBtnShadow;
    // Lowered and raised differ only in which of the two colours comes first, on the upper and
    // left side.
    const TColor first = FStyle == bsLowered ? shadow : clBtnHighlight;
    const TColor second = FStyle == bsLowered ? clBtnHighlight : shadow;
    const int32_t l = FMarginsEx->Left(), t = FMarginsEx->Top(), r = FMarginsEx->Right(), b = FMarginsEx->Bottom();
    const int32_t w = Width(), h = Height();
    // A box's left and top sides in one colour, its right and bottom in the other.
    auto box = [&](int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor topLeft, TColor bottomRight) {
        // Each stretch leaves out its end pixel, which is where the next one starts, so the
        // outline closes without a gap.
        Line(canvas, topLeft, x1, y2, x1, y1);
        canvas->LineTo(x2, y1);
        Line(canvas, bottomRight, x2, y1, x2, y2);
        canvas->LineTo(x1, y2);
    };
    switch (FShape) {
    case bsBox:
        box(l, t, w - 1 - r, h - 1 - b, first, second);
        break;
    case bsFrame:
        // Two boxes one pixel apart, the second drawn over the first, look like an etched line. At
        // 50 by 50 without margins they run from 1 to 49 and from 0 to 48.
        box(l + 1, t + 1, w - 1 - r, h - 1 - b, second, second);
        box(l, t, w - 2 - r, h - 2 - b, first, first);
        break;
    case bsTopLine:
        Line(canvas, first, l, t, w - r, t);
        Line(canvas, second, l, t + 1, w - r, t + 1);
        break;
    case bsBottomLine:
        Line(canvas, first, l, h - b - 2, w - r, h - b - 2);
        Line(canvas, second, l, h - b - 1, w - r, h - b - 1);
        break;
    case bsLeftLine:
        Line(canvas, first, l, t, l, h - b);
        Line(canvas, second, l + 1, t, l + 1, h - b);
        break;
    case bsRightLine:
        Line(canvas, first, w - r - 2, t, w - r - 2, h - b);
        Line(canvas, second, w - r - 1, t, w - r - 1, h - b);
        break;
    // A spacer takes up room in the layout but draws nothing.
    case bsSpacer:
        break;
    }
}

// ---- TkxPageControl, TTabSheet ------------------------------------------------------

TkxPageControl::TkxPageControl(TComponent* AOwner) : TPageControl(AOwner) {}

void TkxPageControl::SetClientBorderWidth(int32_t Value) {
    if (FClientBorderWidth == Value)
        return;
    FClientBorderWidth = Value;
    // The width enters into the page area that WndProc works out, so the window is recreated and
    // the pages are aligned again.
    RecreateWnd();
    Realign();
    Invalidate();
}

void TkxPageControl::SetParentBackground(bool Value) {
    TPageControl::SetParentBackground(Value);
    for (int32_t i = 0; i < PageCount(); ++i)
        Pages(i)->SetParentBackground(Value);
}

void TkxPageControl::Change() {
    // The page coming to the front takes over the present setting before the inherited call raises
    // the change event.
    if (vcl::TTabSheet* page = ActivePage())
        page->SetParentBackground(ParentBackground());
    TPageControl::Change();
}

void TkxPageControl::Loaded() {
    TPageControl::Loaded();
    // Runs after the properties have been loaded, so false wins over a stored value.
    SetParentBackground(false);
}

void TkxPageControl::WndProc(TMessage& Message) {
    // The inherited call works out the rectangle first, and only then can it be widened. WParam 0
    // asks for the page area that belongs to a window area. A border width of 4 changes nothing,
    // while 0 moves all four sides out by 4. With visual styles the inherited area stays.
    TPageControl::WndProc(Message);
    if (Message.Msg == TCM_ADJUSTRECT && Message.WParam == 0 && !VisualStyles()) {
        auto* r = reinterpret_cast<TRect*>(Message.LParam);
        const int32_t grow = 4 - FClientBorderWidth;
        r->Left -= grow;
        r->Top -= grow;
        r->Right += grow;
        r->Bottom += grow;
    }
}

void TkxPageControl::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case CM_DIALOGCHAR:
        if (!DialogChar(Message))
            TPageControl::Dispatch(Message);
        break;
    case CM_MOUSELEAVE:
        // Forgetting the tab when the mouse leaves the control makes the next hint wait for the
        // usual pause again.
        if (Message.LParam == 0 || Message.LParam == reinterpret_cast<LPARAM>(this))
            FHintTabIndex = -1;
        TPageControl::Dispatch(Message);
        break;
    default:
        TPageControl::Dispatch(Message);
        break;
    }
}

bool TkxPageControl::DialogChar(TMessage& Message) {
    // Alt is required, so plain letters typed on a page do not switch tabs.
    if (!Enabled() || !KeyDataToShiftState(uint32_t(Message.LParam)).Contains(ssAlt))
        return false;
    for (int32_t i = 0; i < PageCount(); ++i) {
        vcl::TTabSheet* page = Pages(i);
        // The first visible page whose caption carries the accelerator wins.
        if (page->TabVisible() && IsAccel(uint16_t(Message.WParam), page->Caption())) {
            SetActivePage(page);
            // Setting the active page from code does not raise the change event, so Change is
            // called explicitly.
            Change();
            Message.Result = 1;
            return true;
        }
    }
    return false;
}

void TkxPageControl::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
    TPageControl::MouseMove(Shift, X, Y);
    if (!FShowTabHints)
        return;
    // The index is negative away from the tabs. A hint starts only when the pointer reaches
    // another tab, not with each movement inside one.
    const int32_t tab = IndexOfTabAt(X, Y);
    if (tab != FHintTabIndex && tab >= 0) {
        Application->CancelHint();
        SetHint(TabPage(tab)->Hint());
        // From one tab straight to the next the hint follows without a pause.
        const int32_t pause = Application->HintPause();
        if (FHintTabIndex >= 0)
            Application->SetHintPause(0);
        Application->ActivateHint(ClientToScreen({X, Y}));
        // The pause is a setting of the whole application, so it is put back as soon as the hint
        // has been started.
        Application->SetHintPause(pause);
    }
    FHintTabIndex = tab;
}

::TTabSheet::TTabSheet(TComponent* AOwner) : vcl::TTabSheet(AOwner) {}

void ::TTabSheet::Dispatch(TMessage& Message) {
    // Only a page with a colour of its own is filled here; clBtnFace leaves the erasing to the
    // class library. Result 1 reports the background as done, even when no DC came with the
    // message.
    if (Message.Msg == win::WM_ERASEBKGND && Color() != clBtnFace) {
        if (const auto dc = reinterpret_cast<win::HDC>(Message.WParam)) {
            const TRect client = ClientRect();
            const win::RECT r{client.Left, client.Top, client.Right, client.Bottom};
            Brush()->SetColor(Color());
            win::FillRect(dc, &r, Brush()->Handle());
        }
        Message.Result = 1;
        return;
    }
    vcl::TTabSheet::Dispatch(Message);
}

// ---- TkxCustomPage ------------------------------------------------------------------

TkxCustomPage::TkxCustomPage(TComponent* AOwner) : TkxCustomControl(AOwner) {
    // Pages start hidden and fill their parent, so showing one is up to the code that manages
    // them. csOpaque matches EraseBackground, which leaves the whole area to Paint.
    SetControlStyle(ControlStyle() + TControlStyle{csAcceptsControls, csOpaque, csNoDesignVisible});
    SetAlign(alClient);
    SetVisible(false);
    SetDoubleBuffered(true);
    SetColor(clWindow);
    SetParentColor(false);
}

void TkxCustomPage::SetPageIndex(int32_t Value) {
    FPageIndex = Value;
}

int32_t TkxCustomPage::GetPageIndex() const {
    return FPageIndex;
}

void TkxCustomPage::SetPageList(TComponent*) {}

bool TkxCustomPage::DoBeforePaint(TCanvas* Canvas, const TRect& Rect) {
    // Starts as true, so painting goes on unless a handler clears it.
    bool defaultDraw = true;
    if (OnBeforePaint)
        OnBeforePaint(this, Canvas, Rect, defaultDraw);
    return defaultDraw;
}

void TkxCustomPage::DoAfterPaint(TCanvas* Canvas, const TRect& Rect) {
    if (OnAfterPaint)
        OnAfterPaint(this, Canvas, Rect);
}

void TkxCustomPage::DoPaint(TCanvas* Canvas, const TRect& Rect) {
    // Font and brush are set to the page's own before the background is drawn; OnPaint then draws
    // on top of it.
    Canvas->SetFont(Font());
    Canvas->Brush()->SetStyle(bsSolid);
    Canvas->Brush()->SetColor(Color());
    DrawThemedBackground(this, Canvas, Rect);
    if (OnPaint)
        OnPaint(this, Canvas, Rect);
}

void TkxCustomPage::DoShow() {
    if (OnShow)
        OnShow(this);
}

void TkxCustomPage::DoHide() {
    if (OnHide)
        OnHide(this);
}

// OnBeforePaint can suppress DoPaint, and with it the background and OnPaint; OnAfterPaint is
// raised in either case.
void TkxCustomPage::Paint() {
    const TRect r = ClientRect();
    if (DoBeforePaint(Canvas(), r))
        DoPaint(Canvas(), r);
    DoAfterPaint(Canvas(), r);
}

// Reports the background as erased without drawing, which avoids flicker between erasing and
// painting.
bool TkxCustomPage::EraseBackground(TCanvas*, LPARAM) {
    return true;
}

void TkxCustomPage::ShowingChanged() {
    TkxCustomControl::ShowingChanged();
    // A failing OnShow or OnHide goes to the application's handler and not up through the message
    // that is changing the page's visibility.
    try {
        if (Showing())
            DoShow();
        else
            DoHide();
    } catch (...) {
        Application->HandleException(this, std::current_exception());
    }
}

// ---- TkxCustomGroupBox --------------------------------------------------------------

TkxCustomGroupBox::TkxCustomGroupBox(TComponent* AOwner) : TCustomControl(AOwner) {
    SetControlStyle({csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks, csReplicatable});
    SetBounds(Left(), Top(), 185, 105);
    SetTabStop(false);
}

// Resolves gbsCustom through CustomPaintStyle on each call, so a changed setting shows at the next
// repaint. Values outside 0 to 3 fall back to gbsAuto.
TgbxBorderStyle TkxCustomGroupBox::BorderStyle() const {
    if (FBorderStyle != gbsCustom)
        return FBorderStyle;
    const int32_t style = CustomPaintStyle();
    return style >= 0 && style <= 3 ? TgbxBorderStyle(style) : gbsAuto;
}

void TkxCustomGroupBox::SetBorderStyle(TgbxBorderStyle Value) {
    if (FBorderStyle == Value)
        return;
    FBorderStyle = Value;
    // The look decides the insets in AdjustClientRect, so children are aligned before the repaint.
    Realign();
    Invalidate();
}

void TkxCustomGroupBox::SetEdgeBorders(TEdgeBorders Value) {
    if (vcl::ChangeValue(FEdgeBorders, Value))
        Invalidate();
}

void TkxCustomGroupBox::SetTopLineIndent(int32_t Value) {
    if (vcl::ChangeValue(FTopLineIndent, Value))
        Invalidate();
}

void TkxCustomGroupBox::SetRepaintingFlag(bool& Flag, bool Value) {
    if (vcl::ChangeValue(Flag, Value))
        Invalidate();
}

// Reduces the style to one that can be drawn: gbsAuto, or a gbsCustom left over from BorderStyle,
// becomes gbsWinXP with the XP theme and gbsSingle without it.
TgbxBorderStyle TkxCustomGroupBox::PaintLook() const {
    const TgbxBorderStyle look = BorderStyle();
    if (look == gbsAuto || look == gbsCustom)
        return XPTheme() ? gbsWinXP : gbsSingle;
    return look;
}

std::string TkxCustomGroupBox::CaptionText() const {
    const std::string caption = Caption();
    // The blanks keep the frame line off the text on both sides; an empty caption stays empty, so
    // Paint cuts no gap for it.
    return caption.empty() ? std::string() : " " + caption + " ";
}

// Only the XP look gives the caption a colour of its own, one of two chosen by the system's button
// face colour; the others keep the colour of the control's font.
TColor TkxCustomGroupBox::CaptionFontColor() const {
    const TgbxBorderStyle look = BorderStyle();
    if (look == gbsWinXP || (look == gbsAuto && XPTheme()))
        return win::GetSysColor(win::COLOR_BTNFACE) == 0x00E3DFE0 ? clHotLight : clHighlight;
    return Font()->Color();
}

// Without a caption the height is 2, so that h / 2 - 1 in Paint puts the frame at 0; a text 13
// high puts it at 5, level with the middle of the letters.
int32_t TkxCustomGroupBox::CaptionHeight() {
    if (CaptionText().empty())
        return 2;
    Canvas()->SetFont(Font());
    return Canvas()->TextHeight("Wg");
}

// Keeps children below the caption line and inside the frame. With a text height of 13 and Ctl3D,
// {0, 0, 185, 105} becomes {2, 15, 183, 103}, and a visible look narrows it to {5, 16, 180, 101}.
// The height is reserved even when the caption is empty.
void TkxCustomGroupBox::AdjustClientRect(TRect& Rect) {
    TCustomControl::AdjustClientRect(Rect);
    Canvas()->SetFont(Font());
    Rect.Top += Canvas()->TextHeight("0");
    const int32_t inset = Ctl3D() ? 2 : 1;
    Rect = {Rect.Left + inset, Rect.Top + inset, Rect.Right - inset, Rect.Bottom - inset};
    if (PaintLook() != gbsNone)
        Rect = {Rect.Left + 3, Rect.Top + 1, Rect.Right - 3, Rect.Bottom - 2};
}

void TkxCustomGroupBox::Paint() {
    TCanvas* canvas = Canvas();
    canvas->SetFont(Font());
    const std::string text = CaptionText();
    const bool html = ContainsHtmlTags(text);
    const int32_t h = CaptionHeight();
    canvas->SetFont(Font());
    TRect frame{0, h / 2 - 1, Width(), Height()};
    const TgbxBorderStyle look = PaintLook();
    // With gbsNone this is 0, so the frame is not inset and the branch for single edges draws its
    // lines in the box's own colour.
    const int32_t edges = look == gbsNone ? 0 : int32_t(FEdgeBorders.Bits());
    const int32_t indent = FEdgeBorders.Contains(ebLeft) ? CaptionIndent() : CaptionIndentWithoutLeftEdge();
    const uint32_t flags = uint32_t(DrawTextBiDiModeFlags(int32_t(win::DT_SINGLELINE)));
    win::HDC dc = canvas->Handle();
    // The saved state includes the clipping region, so cutting out the caption below ends with
    // RestoreDC.
    const int saved = win::SaveDC(dc);
    if (!text.empty()) {
        FCaptionRect = {indent, 0, 0, h};
        if (html) {
            CalcHtmText(canvas, text, FCaptionRect, 10, false);
            // Only the right edge of the measured HTML text is used; the indent is added to it,
            // and top and height are set as for plain text.
            FCaptionRect = {indent, 0, FCaptionRect.Right + indent, h};
        } else
            ::DrawText(dc, text, FCaptionRect, win::DT_CALCRECT | flags);
        // Mirrors the caption to the right side: at a width of 185, a text 40 wide with an indent
        // of 8 runs from 137 to 177.
        if (UseRightToLeftAlignment())
            FCaptionRect = {frame.Right - FCaptionRect.Width() - indent, 0, frame.Right - indent, h};
        // With visual styles the caption is drawn on a clear background, so the frame has to be
        // kept out of its place by clipping. Without them the solid brush covers the line later.
        if (VisualStyles())
            ::ExcludeClipRect(dc, FCaptionRect);
    } else
        FCaptionRect = {0, 0, 0, 0};
    if (edges > 0)
        frame = {frame.Left + 1, frame.Top + 1, frame.Right - 1, frame.Bottom - 2};
    const TColor pen = look == gbsNone ? Color() : look == gbsWinXP ? XPFrameColor() : TColor(clBtnShadow);
    canvas->Pen()->SetColor(pen);
    canvas->Brush()->SetStyle(bsClear);
    // 2 is the top edge alone, drawn as a strip one pixel high between the frame colour and the
    // box's colour.
    if (edges == 2)
        GradientFillRect(canvas, {frame.Left + FTopLineIndent, frame.Top, frame.Right - 6, frame.Top + 1}, pen, Color(),
                         2, 0);
    else if (edges == 15) {
        // 15 is all four edges together, so one call draws the closed outline, with rounded
        // corners for the XP look.
        if (look == gbsWinXP)
            canvas->RoundRect(frame.Left, frame.Top, frame.Right, frame.Bottom, 5, 5);
        else
            canvas->Rectangle(frame);
    } else {
        const int32_t right = frame.Right - 1, bottom = frame.Bottom - 1;
        // Without a right edge the top and bottom lines stop 5 pixels earlier.
        const int32_t end = FEdgeBorders.Contains(ebRight) ? frame.Right : frame.Right - 5;
        if (FEdgeBorders.Contains(ebLeft))
            Line(canvas, pen, frame.Left, frame.Top, frame.Left, frame.Bottom);
        if (FEdgeBorders.Contains(ebTop))
            Line(canvas, pen, frame.Left + FTopLineIndent, frame.Top, end, frame.Top);
        if (FEdgeBorders.Contains(ebRight))
            Line(canvas, pen, right, frame.Top, right, frame.Bottom);
        if (FEdgeBorders.Contains(ebBottom))
            Line(canvas, pen, frame.Left, bottom, end, bottom);
    }
    win::RestoreDC(dc, saved);
    // RestoreDC has changed the DC's pen, brush and font without the canvas knowing; Refresh makes
    // the canvas select its own again before the caption is drawn.
    canvas->Refresh();
    if (text.empty())
        return;
    canvas->SetFont(Font());
    if (VisualStyles())
        canvas->Brush()->SetStyle(bsClear);
    else {
        canvas->Brush()->SetStyle(bsSolid);
        canvas->Brush()->SetColor(Color());
    }
    auto draw = [&](TRect r) {
        if (html)
            DrawHtmText(canvas, text, r, 0, 10, 0, 0);
        else
            ::DrawText(canvas->Handle(), text, r, flags);
    };
    if (Enabled()) {
        canvas->Font()->SetColor(CaptionFontColor());
        canvas->Font()->SetStyle(CaptionFontStyle());
        draw(FCaptionRect);
    } else {
        // A disabled caption is drawn twice, white one pixel to the right and down, then grey over
        // it. The brush has to be clear for the second pass, or its background would wipe out the
        // white.
        canvas->Font()->SetColor(clWhite);
        draw({FCaptionRect.Left + 1, FCaptionRect.Top + 1, FCaptionRect.Right + 1, FCaptionRect.Bottom + 1});
        canvas->Brush()->SetStyle(bsClear);
        canvas->Font()->SetColor(clGrayText);
        draw(FCaptionRect);
    }
}

void TkxCustomGroupBox::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case CM_DIALOGCHAR:
        // The caption's accelerator moves the focus to the first control inside the box; when the
        // box cannot take the focus, the message goes on as usual.
        if (IsAccel(uint16_t(Message.WParam), Caption()) && CanFocus()) {
            SelectFirst();
            Message.Result = 1;
        } else
            TCustomControl::Dispatch(Message);
        break;
    case CM_TEXTCHANGED:
    case CM_CTL3DCHANGED:
        // Ctl3D changes the inset of the client area and the caption changes the frame, so the box
        // is both aligned and repainted.
        TCustomControl::Dispatch(Message);
        Realign();
        Invalidate();
        break;
    case win::WM_SIZE:
        // Frame and right-to-left caption depend on the full size, so a resize repaints the whole
        // box.
        TCustomControl::Dispatch(Message);
        Invalidate();
        break;
    default:
        TCustomControl::Dispatch(Message);
        break;
    }
}

// ---- TkxScrollBox -------------------------------------------------------------------

TkxScrollBox::TkxScrollBox(TComponent* AOwner) : TScrollBox(AOwner) {
    SetBorderStyle(bsNone);
    SetAutoScroll(false);
    SetBounds(Left(), Top(), 185, 41);
}

void TkxScrollBox::SetTransparent(bool Value) {
    if (FTransparent == Value)
        return;
    FTransparent = Value;
    // csOpaque has to follow FTransparent: while it is set, the class library takes the box to
    // cover its area and need nothing painted beneath.
    TControlStyle style = ControlStyle();
    if (Value)
        style.Exclude(csOpaque);
    else
        style.Include(csOpaque);
    SetControlStyle(style);
    Invalidate();
}

void TkxScrollBox::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case win::WM_ERASEBKGND:
        // The parent's own painting shows through where the box paints nothing.
        if (FTransparent) {
            Message.Result = 1;
            return;
        }
        TScrollBox::Dispatch(Message);
        break;
    case win::WM_HSCROLL:
    case win::WM_VSCROLL:
        TScrollBox::Dispatch(Message);
        // Scrolling moves the pixels already on screen, and with them the parent's background seen
        // through the box, so a transparent box has to be repainted in full.
        if (FTransparent)
            Invalidate();
        break;
    default:
        TScrollBox::Dispatch(Message);
        break;
    }
}
