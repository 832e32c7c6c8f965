#include "controls/kxExtCtrls.h"

#include "Runtime/kxRegistry.h"
#include "controls/kxXPUtils.h"
#include "platform/win/CodePage.h"
#include "platform/win/Gdi.h"
#include "platform/win/Kernel.h"
#include "platform/win/User.h"

#include <cassert>
#include <cstdio>

using namespace vcl;

// ---- Paint style --------------------------------------------------------------------

namespace {

int32_t PaintStyle = 1;

const char* const kComponentsKey = "Software\\Kelvamix\\Components";
const char* const kPaintStyleValue = "PaintStyle";

std::u16string UpperWide(const std::string& Text) {
    std::u16string w = win::AnsiToWide(Text);
    for (char16_t& c : w)
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
    return w;
}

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
    PaintStyle = 3;
    try {
        ReadPaintStyle(Registry);
    } catch (...) {
        // The setting is optional; the visual style decides instead.
    }
    try {
        Registry.CloseKey();
    } catch (...) {
    }
}

void SetCustomPaintStyle() {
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
    return XPTheme() ? '\x95' : '*';
}

namespace {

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
    if (active == 0)
        return false;
    win::EnumThreadWindows(win::GetCurrentThreadId(), CheckTaskWindow, reinterpret_cast<win::LPARAM>(&active));
    return active == 0;
}

bool GetParentFormOf(const TControl* Control, bool TopLevel, TkxParentFormInfo& Info) {
    Info.Form = Control ? GetParentForm(Control, TopLevel) : nullptr;
    Info.Found = Info.Form != nullptr;
    return Info.Found;
}

void FocusToCtrl(TWinControl* Control) {
    if (!Control)
        return;
    try {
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
    Message.Result = 0;
}

void CreateWMMessage(uint32_t Msg, int32_t WParam, int32_t LParam, TMessage& Message) {
    CreateWMMessage(static_cast<UINT>(Msg), static_cast<WPARAM>(WParam), static_cast<LPARAM>(LParam), Message);
}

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

uint32_t SmallPointToLong(TSmallPoint Point) {
    return static_cast<uint16_t>(Point.x) | (static_cast<uint32_t>(static_cast<uint16_t>(Point.y)) << 16);
}

namespace {

struct DlgCodeBit {
    TkxDlgCode Code;
    LRESULT Bit;
};
constexpr DlgCodeBit kDlgCodeBits[] = {{dcWantAllKeys, win::DLGC_WANTALLKEYS}, {dcWantArrows, win::DLGC_WANTARROWS},
                                       {dcWantChars, win::DLGC_WANTCHARS},     {dcButton, win::DLGC_BUTTON},
                                       {dcHasSetSel, win::DLGC_HASSETSEL},     {dcWantTab, win::DLGC_WANTTAB}};

} // namespace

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

bool DispatchIsDesignMsg(TControl*, TMessage&) {
    return false;
}

// ---- TStructPtrMessage --------------------------------------------------------------

TStructPtrMessage::TStructPtrMessage(UINT Msg, WPARAM WParam, LPARAM LParam) {
    CreateWMMessage(Msg, WParam, LParam, Data);
}

// ---- TkxCustomControl ---------------------------------------------------------------

TkxCustomControl::TkxCustomControl(TComponent* AOwner) : TCustomControl(AOwner) {}

LRESULT TkxCustomControl::Inherited(UINT Msg, WPARAM WParam, LPARAM LParam) {
    TMessage message;
    CreateWMMessage(Msg, WParam, LParam, message);
    TCustomControl::Dispatch(message);
    return message.Result;
}

void TkxCustomControl::Dispatch(TMessage& Message) {
    if (DispatchIsDesignMsg(this, Message))
        return;
    auto control = [](LPARAM p) { return reinterpret_cast<TControl*>(p); };
    switch (Message.Msg) {
    case win::WM_SIZE:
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
    case CM_KXQUERYINTERFACE:
        Message.Result = dynamic_cast<IkxControlQuery*>(this) != nullptr ? 1 : 0;
        break;
    default:
        TCustomControl::Dispatch(Message);
        break;
    }
}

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

void TkxCustomControl::WMGetDlgCode(TMessage& Message) {
    TCustomControl::Dispatch(Message);
    TkxDlgCodes codes = DlgcToDlgCodes(Message.Result);
    codes.Include(dcNative);
    GetDialogCodes(codes);
    if (!codes.Contains(dcNative))
        Message.Result = DlgCodesToDlgc(codes);
}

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
    const std::u16string ch = win::AnsiToWide(std::string(1, static_cast<char>(charCode & 0xFF)));
    Message.Result = DialogChar(charCode, KeyDataToShiftState(static_cast<uint32_t>(Message.LParam)), ch) ? 1 : 0;
}

void TkxCustomControl::TextChanged() {
    Inherited(CM_TEXTCHANGED, 0, 0);
}

bool TkxCustomControl::DialogChar(uint16_t CharCode, TShiftState Shift, const std::u16string&) {
    return Inherited(CM_DIALOGCHAR, CharCode, static_cast<LPARAM>(ShiftStateToKeyData(Shift))) != 0;
}

bool TkxCustomControl::HitTest(int32_t X, int32_t Y) {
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
    return Inherited(win::WM_ERASEBKGND, reinterpret_cast<WPARAM>(Canvas->Handle()), Param) != 0;
}

void TkxCustomControl::FocusChanged(TControl* Control) {
    Inherited(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(Control));
}

void TkxCustomControl::ParentFontChanged() {
    Inherited(CM_PARENTFONTCHANGED, 0, 0);
}

void TkxCustomControl::ParentColorChanged() {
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
    Inherited(Inserting ? CM_CONTROLLISTCHANGE : CM_CONTROLCHANGE, reinterpret_cast<WPARAM>(Control),
              Inserting ? 1 : 0);
}

void TkxCustomControl::ControlListChanged(TControl* Control, bool Inserting) {
    Inherited(Inserting ? CM_CONTROLCHANGE : CM_CONTROLLISTCHANGE, reinterpret_cast<WPARAM>(Control),
              Inserting ? 1 : 0);
}

bool TkxCustomControl::HintShow(THintInfo& HintInfo) {
    auto message = std::make_unique<TStructPtrMessage>(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&HintInfo));
    TCustomControl::Dispatch(message->Data);
    return message->Data.Result != 0;
}

// ---- TkxSelfReleasingInterfacedPersistent -------------------------------------------

TkxSelfReleasingInterfacedPersistent::~TkxSelfReleasingInterfacedPersistent() {
    const int32_t count = FRefCount.load();
    if (count != 0)
        std::fprintf(stderr, "TkxSelfReleasingInterfacedPersistent destroyed with %d references\n", count);
    assert(count == 0);
}

int32_t TkxSelfReleasingInterfacedPersistent::DoAddRef() {
    return FRefCount.fetch_add(1) + 1;
}

int32_t TkxSelfReleasingInterfacedPersistent::DoRelease() {
    const int32_t result = FRefCount.fetch_sub(1) - 1;
    if (result == 0)
        delete this;
    return result;
}

// ---- TkxVariant ---------------------------------------------------------------------

void TkxVariant::Assign(const TPersistent* Source) {
    if (const auto* variant = dynamic_cast<const TkxVariant*>(Source))
        FValue = variant->FValue;
    else
        TPersistent::Assign(Source);
}
