/*
 * Implements a push button that draws and drives itself and a single-line edit wrapped around a
 * QLineEdit. Messages enter through Dispatch; the button's DefaultHandler turns mouse and Space
 * input into CN_COMMAND, which leads to Click, while dialog keys and accelerators call Click
 * directly. The edit keeps its settings in its own fields and hands them to the widget through
 * ApplyEditSettings, so they can be set before the widget exists. Its text and modified flag live
 * in the widget while there is one; DestroyWnd saves them and CreateWnd puts them back.
 */
#include "platform/vcl/StdCtrls.h"

#include "platform/vcl/ControlsQtAdapter.h"
#include "platform/vcl/Forms.h"
#include "platform/win/CodePage.h"
#include "platform/win/Gdi.h"
#include "platform/win/User.h"

#include <QLineEdit>
#include <QProxyStyle>
#include <QStyleFactory>

namespace vcl {

// ---- TButton ------------------------------------------------------------------------

TButton::TButton(TComponent* AOwner) : TButtonControl(AOwner) {
    SetControlStyle({csSetCaption, csDoubleClicks});
    SetBounds(Left(), Top(), 75, 25);
    SetTabStop(true);
}

void TButton::Click() {
    // The form's result is set before the inherited Click, so that a handler run from there can
    // still change it, for instance to keep a dialog open.
    if (TCustomForm* form = GetParentForm(this))
        form->SetModalResult(FModalResult);
    TButtonControl::Click();
}

void TButton::SetDefault(bool Value) {
    FDefault = Value;
    if (!HandleAllocated())
        return;
    // Sends the form a focus change with the focus where it was, because CMFocusChanged is where
    // FActive and the drawn style are worked out again. Without a handle nothing is sent;
    // CreateWnd takes FActive from FDefault later.
    if (TCustomForm* form = GetParentForm(this))
        form->Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(form->ActiveControl()));
}

void TButton::CreateParams(TCreateParams& Params) {
    TButtonControl::CreateParams(Params);
    Params.Style |= FDefault ? win::BS_DEFPUSHBUTTON : win::BS_PUSHBUTTON;
}

void TButton::CreateWnd() {
    TCreateParams params;
    // The type bits are kept here because DefaultHandler and PaintButton work from FStyle. They
    // are read through the virtual CreateParams, so a descendant that asks for BS_OWNERDRAW there
    // is respected.
    CreateParams(params);
    FStyle = params.Style & win::BS_TYPEMASK;
    TButtonControl::CreateWnd();
    FActive = FDefault;
}

void TButton::SetButtonStyle(bool ADefault) {
    if (!HandleAllocated())
        return;
    win::DWORD style = ADefault ? win::BS_DEFPUSHBUTTON : win::BS_PUSHBUTTON;
    // An owner-drawn button always differs from both styles, so it gets the message each time;
    // BM_SETSTYLE then keeps its type and only repaints it.
    if ((FStyle & win::BS_TYPEMASK) != style)
        Perform(win::BM_SETSTYLE, style, 1);
}

void TButton::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case CM_DIALOGKEY:
        CMDialogKey(Message);
        break;
    case CM_DIALOGCHAR:
        CMDialogChar(Message);
        break;
    case CM_FOCUSCHANGED:
        CMFocusChanged(Message);
        break;
    case CN_COMMAND:
        CNCommand(Message);
        break;
    case CM_TEXTCHANGED:
        Invalidate();
        break;
    default:
        TButtonControl::Dispatch(Message);
        break;
    }
}

void TButton::CMDialogKey(TMessage& Message) {
    // Enter tests FActive, not FDefault: while another button has the focus, the default button
    // must leave Enter to that one. Escape depends on FCancel alone, wherever the focus is.
    bool enter = Message.WParam == win::VK_RETURN && FActive;
    bool escape = Message.WParam == win::VK_ESCAPE && FCancel;
    // Keys held with Shift, Ctrl or Alt are left to the inherited handling, as are keys for a
    // button that cannot take the focus. A result of 1 reports the key as used.
    if ((enter || escape) && KeyDataToShiftState(uint32_t(Message.LParam)).Empty() && CanFocus()) {
        Click();
        Message.Result = 1;
        return;
    }
    TButtonControl::Dispatch(Message);
}

void TButton::CMDialogChar(TMessage& Message) {
    if (IsAccel(uint16_t(Message.WParam), Caption()) && CanFocus()) {
        Click();
        Message.Result = 1;
        return;
    }
    TButtonControl::Dispatch(Message);
}

void TButton::CMFocusChanged(TMessage& Message) {
    auto* sender = reinterpret_cast<TWinControl*>(Message.LParam);
    // LParam is the control that now has the focus. With OK as default button: focus on Cancel
    // makes Cancel active and OK inactive; focus on an edit, or on nothing (a null pointer fails
    // the cast), makes OK active again.
    if (dynamic_cast<TButton*>(sender))
        FActive = sender == this;
    else
        FActive = FDefault;
    SetButtonStyle(FActive);
    TButtonControl::Dispatch(Message);
}

void TButton::CNCommand(TMessage& Message) {
    if (win::HIWORD(Message.WParam) == win::BN_CLICKED)
        Click();
}

void TButton::Press(bool Down) {
    if (FPressed == Down && FMouseInside)
        return;
    FPressed = Down;
    // Pressed() needs both flags, so Space, which has no mouse position, must count as inside too.
    FMouseInside = true;
    Invalidate();
}

void TButton::DefaultHandler(TMessage& Message) {
    switch (Message.Msg) {
    case win::WM_GETDLGCODE:
        Message.Result =
            win::DLGC_BUTTON | ((FStyle & win::BS_TYPEMASK) == win::BS_DEFPUSHBUTTON ? win::DLGC_DEFPUSHBUTTON
                                                                                     : win::DLGC_UNDEFPUSHBUTTON);
        return;
    case win::WM_LBUTTONDOWN:
    case win::WM_LBUTTONDBLCLK:
        if (!Enabled())
            return;
        if (!Focused() && CanFocus())
            SetFocus();
        Press(true);
        return;
    case win::WM_MOUSEMOVE:
        // While the mouse holds the button down, leaving it shows it raised and coming back shows
        // it pressed again. On a button 75 wide, x from 0 to 74 is inside. A press by Space
        // ignores the mouse.
        if (FPressed && !FSpaceDown) {
            int x = win::GET_X_LPARAM(Message.LParam), y = win::GET_Y_LPARAM(Message.LParam);
            bool inside = x >= 0 && y >= 0 && x < Width() && y < Height();
            if (inside != FMouseInside) {
                FMouseInside = inside;
                Invalidate();
            }
        }
        return;
    case win::WM_LBUTTONUP:
        if (FPressed && !FSpaceDown) {
            // The button is let go before CN_COMMAND is sent, so it no longer counts as pressed
            // while the click handler runs, even if that opens a dialog. A release outside ends
            // the press without a click.
            bool click = FMouseInside;
            FPressed = false;
            Invalidate();
            if (click)
                Perform(CN_COMMAND, win::MAKEWPARAM(0, int(win::BN_CLICKED)));
        }
        return;
    case win::WM_KEYDOWN:
        // Key repeats are skipped, so holding Space presses once; the click comes when the key is
        // released.
        if (Message.WParam == win::VK_SPACE && !(Message.LParam & win::KF_REPEAT_BIT) && Enabled()) {
            FSpaceDown = true;
            Press(true);
        }
        return;
    case win::WM_KEYUP:
        // FSpaceDown proves that the key went down on this button. A Space pressed elsewhere and
        // released here does not click.
        if (Message.WParam == win::VK_SPACE && FSpaceDown) {
            FSpaceDown = false;
            FPressed = false;
            Invalidate();
            Perform(CN_COMMAND, win::MAKEWPARAM(0, int(win::BN_CLICKED)));
        }
        return;
    // Losing the focus cancels a press without a click; the later release finds both flags
    // cleared.
    case win::WM_KILLFOCUS:
        FSpaceDown = false;
        FPressed = false;
        Invalidate();
        return;
    case win::WM_SETFOCUS:
        Invalidate();
        return;
    case win::WM_PAINT:
        PaintButton(reinterpret_cast<win::HDC>(Message.WParam));
        return;
    case win::BM_SETSTYLE:
        // Owner drawing must survive the default-button changes that SetButtonStyle sends with
        // every move of the focus; otherwise the button would fall back to the classic look.
        if ((FStyle & win::BS_TYPEMASK) != win::BS_OWNERDRAW)
            FStyle = (FStyle & ~win::BS_TYPEMASK) | (win::DWORD(Message.WParam) & win::BS_TYPEMASK);
        if (Message.LParam)
            Invalidate();
        return;
    case win::BM_GETSTATE:
        Message.Result = (Pressed() ? 0x0004 : 0) | (Focused() ? 0x0008 : 0);
        return;
    case win::BM_CLICK:
        Perform(CN_COMMAND, win::MAKEWPARAM(0, int(win::BN_CLICKED)));
        return;
    default:
        TButtonControl::DefaultHandler(Message);
        return;
    }
}

void TButton::PaintButton(win::HDC DC) {
    if (!DC)
        return;
    TRect client = ClientRect();
    if ((FStyle & win::BS_TYPEMASK) == win::BS_OWNERDRAW) {
        // The structure lives on this stack frame, so a CN_DRAWITEM handler may use the pointer
        // only during the call.
        TDrawItemStruct item;
        item.CtlType = win::ODT_BUTTON;
        item.itemAction = win::ODA_DRAWENTIRE;
        if (Pressed())
            item.itemState |= win::ODS_SELECTED;
        if (Focused())
            item.itemState |= win::ODS_FOCUS;
        if (!Enabled())
            item.itemState |= win::ODS_DISABLED;
        item.hDC = DC;
        item.rcItem = client;
        Perform(CN_DRAWITEM, 0, reinterpret_cast<LPARAM>(&item));
        return;
    }
    // The classic push button.
    win::RECT r{client.Left, client.Top, client.Right, client.Bottom};
    win::FillRect(DC, &r, win::GetSysColorBrush(win::COLOR_BTNFACE));
    // The focused or default button gets a dark outer frame, and everything else moves in by one
    // pixel: a 75 by 25 client area leaves the rectangle 1, 1, 74, 24.
    bool defaulted = (FStyle & win::BS_TYPEMASK) == win::BS_DEFPUSHBUTTON || Focused();
    if (defaulted) {
        win::FrameRect(DC, &r, win::GetSysColorBrush(win::COLOR_WINDOWFRAME));
        win::InflateRect(&r, -1, -1);
    }
    if (Pressed())
        win::FrameRect(DC, &r, win::GetSysColorBrush(win::COLOR_BTNSHADOW));
    else
        win::DrawEdge(DC, &r, win::EDGE_RAISED, win::BF_RECT);
    // Only the caption's copy of the rectangle shifts when pressed. The focus rectangle below is
    // taken from r and stays in place.
    win::RECT text = r;
    if (Pressed())
        win::OffsetRect(&text, 1, 1);
    win::SelectObject(DC, Font()->Handle());
    win::SetBkMode(DC, win::TRANSPARENT);
    win::SetTextColor(DC, win::GetSysColor(Enabled() ? win::COLOR_BTNTEXT : win::COLOR_GRAYTEXT));
    std::string caption = Caption();
    win::DrawTextA(DC, caption, -1, &text, win::DT_CENTER | win::DT_VCENTER | win::DT_SINGLELINE);
    if (Focused()) {
        win::RECT focus = r;
        win::InflateRect(&focus, -3, -3);
        win::DrawFocusRect(DC, &focus);
    }
}

// ---- TCustomEdit --------------------------------------------------------------------

namespace {

// The password character is a style hint of Qt's edit.
class PasswordStyle : public QProxyStyle {
public:
    explicit PasswordStyle(char16_t c) : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))), Char(c) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        // Only this one hint is answered here; the rest goes to the Fusion style underneath, which
        // the proxy owns.
        if (hint == SH_LineEdit_PasswordCharacter)
            return Char;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
    char16_t Char;
};

} // namespace

TCustomEdit::TCustomEdit(TComponent* AOwner) : TWinControl(AOwner) {
    SetControlStyle({csClickEvents, csSetCaption, csDoubleClicks, csFixedHeight});
    SetBounds(Left(), Top(), 121, 25);
    SetTabStop(true);
    SetParentColor(false);
    SetColor(clWindow);
    // The qualified call skips this class's own SetAutoSize, which would go on to UpdateHeight and
    // measure the font here.
    TControl::SetAutoSize(true);
}

TCustomEdit::~TCustomEdit() {
    // The handle goes while this is still a TCustomEdit: once this destructor has finished, its
    // DestroyWnd can no longer be reached and FStyle is gone.
    DestroyHandle();
}

// nullptr for a descendant on another Qt widget (the memo).
QLineEdit* TCustomEdit::Edit() const {
    return qobject_cast<QLineEdit*>(Widget());
}

QWidget* TCustomEdit::CreateWidget(const TCreateParams&) {
    auto* edit = new QLineEdit();
    // Qt gives the widget the focus on a click but not on Tab, which leaves the tab order to the
    // class library.
    edit->setFocusPolicy(Qt::ClickFocus);
    // The lambda holds this, so the widget must not outlive the control. The connection itself
    // ends with the widget.
    QObject::connect(edit, &QLineEdit::textChanged, [this] { WidgetTextChanged(); });
    return edit;
}

void TCustomEdit::WidgetTextChanged() {
    if (FSettingText)
        return;
    // An exception must not travel up through Qt's signal code, so an error in OnChange is
    // reported here.
    try {
        Change();
    } catch (...) {
        Application->HandleException(this);
    }
}

void TCustomEdit::CreateWnd() {
    // The text is fetched before the widget exists; afterwards GetText would read the new, still
    // empty line edit.
    std::string text = TWinControl::GetText();
    TWinControl::CreateWnd();
    // Putting the saved text back is no change of the text, so the flag keeps OnChange quiet.
    FSettingText = true;
    Edit()->setText(win::AnsiToQString(text));
    FSettingText = false;
    ApplyEditSettings();
    // setText clears Qt's modified flag, so the saved state can only be restored after it.
    Edit()->setModified(FModified);
    UpdateHeight();
}

void TCustomEdit::DestroyWnd() {
    if (QLineEdit* edit = Edit()) {
        // Text and flag are saved while the widget still lives. The inherited SetTextBuf is named
        // because this class's own would write to the widget again.
        FModified = edit->isModified();
        TWinControl::SetTextBuf(win::QStringToAnsi(edit->text()));
        // Takes the widget off the password style, which FStyle owns and Qt does not.
        edit->setStyle(QtControlStyle());
    }
    TWinControl::DestroyWnd();
}

void TCustomEdit::ApplyEditSettings() {
    QLineEdit* edit = Edit();
    if (!edit)
        return;
    edit->setReadOnly(FReadOnly);
    // 0 or less becomes 32767, which is also the line edit's own default.
    edit->setMaxLength(FMaxLength > 0 ? FMaxLength : 32767);
    // The frame is the client edge the stand-in paints (WM_NCPAINT), with the text inside it.
    edit->setFrame(false);
    // Two pixels on each side leave room for the sunken edge that WMNCPaint draws.
    const int edge = FBorderStyle == bsSingle ? 2 : 0;
    edit->setContentsMargins(edge, edge, edge, edge);
    if (FPasswordChar != 0) {
        // Where char is signed, 0x95 would be negative; the unsigned cast makes it 149, which
        // Windows-1252 maps to the bullet U+2022.
        FStyle = std::make_unique<PasswordStyle>(win::Cp1252ToUnicode(static_cast<unsigned char>(FPasswordChar)));
        edit->setStyle(FStyle.get());
        edit->setEchoMode(QLineEdit::Password);
    } else {
        edit->setEchoMode(QLineEdit::Normal);
        // The widget must leave the password style before FStyle frees it, since setStyle takes no
        // ownership.
        edit->setStyle(QtControlStyle());
        FStyle.reset();
    }
}

std::string TCustomEdit::GetText() const {
    if (QLineEdit* edit = Edit())
        return win::QStringToAnsi(edit->text());
    return TWinControl::GetText();
}

void TCustomEdit::SetTextBuf(const std::string& Value) {
    TWinControl::SetTextBuf(Value);
    // FSettingText stays false here, so a new text set by the program also reaches Change. setText
    // resets the modified flag by itself; without a widget FModified is reset by hand.
    if (QLineEdit* edit = Edit())
        edit->setText(win::AnsiToQString(Value));
    else
        FModified = false;
}

void TCustomEdit::Change() {
    Changed();
    if (OnChange)
        OnChange(this);
}

void TCustomEdit::DoEnter() {
    // With the left button down, the edit is being entered by a click that places the caret, and
    // selecting everything would spoil that.
    if (FAutoSelect && !ControlState().Contains(csLButtonDown))
        SelectAll();
    TWinControl::DoEnter();
}

void TCustomEdit::Clear() {
    SetText("");
}

void TCustomEdit::SelectAll() {
    if (QLineEdit* edit = Edit())
        edit->selectAll();
}

void TCustomEdit::ClearSelection() {
    if (QLineEdit* edit = Edit())
        edit->del();
}

void TCustomEdit::CopyToClipboard() {
    if (QLineEdit* edit = Edit())
        edit->copy();
}

void TCustomEdit::CutToClipboard() {
    if (QLineEdit* edit = Edit())
        edit->cut();
}

void TCustomEdit::PasteFromClipboard() {
    if (QLineEdit* edit = Edit())
        edit->paste();
}

void TCustomEdit::Undo() {
    if (QLineEdit* edit = Edit())
        edit->undo();
}

int32_t TCustomEdit::SelStart() const {
    QLineEdit* edit = Edit();
    if (!edit)
        return 0;
    // Qt reports -1 as the start when nothing is selected, so the caret's position stands in.
    return edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
}

void TCustomEdit::SetSelStart(int32_t Value) {
    // Unlike the getters, which answer 0 or an empty text without a widget, the selection setters
    // create it first.
    const_cast<TCustomEdit*>(this)->HandleNeeded();
    Edit()->setCursorPosition(Value);
}

int32_t TCustomEdit::SelLength() const {
    QLineEdit* edit = Edit();
    return edit ? int32_t(edit->selectedText().size()) : 0;
}

void TCustomEdit::SetSelLength(int32_t Value) {
    HandleNeeded();
    QLineEdit* edit = Edit();
    // The length counts from the present start, so SelStart must be set first: in "Hello World",
    // start 6 and length 5 select "World".
    int start = SelStart();
    edit->setSelection(start, Value);
}

std::string TCustomEdit::SelText() const {
    QLineEdit* edit = Edit();
    return edit ? win::QStringToAnsi(edit->selectedText()) : std::string();
}

void TCustomEdit::SetSelText(const std::string& Value) {
    HandleNeeded();
    // insert replaces the selection, or adds the text at the caret when there is none.
    Edit()->insert(win::AnsiToQString(Value));
}

bool TCustomEdit::Modified() const {
    QLineEdit* edit = Edit();
    return edit ? edit->isModified() : FModified;
}

void TCustomEdit::SetModified(bool Value) {
    // Both copies are written, so the value also holds before the widget exists.
    FModified = Value;
    if (QLineEdit* edit = Edit())
        edit->setModified(Value);
}

void TCustomEdit::SetReadOnly(bool Value) {
    FReadOnly = Value;
    ApplyEditSettings();
}

void TCustomEdit::SetMaxLength(int32_t Value) {
    FMaxLength = Value;
    ApplyEditSettings();
}

void TCustomEdit::SetPasswordChar(char Value) {
    if (FPasswordChar == Value)
        return;
    FPasswordChar = Value;
    ApplyEditSettings();
}

void TCustomEdit::SetBorderStyle(TBorderStyle Value) {
    if (FBorderStyle == Value)
        return;
    FBorderStyle = Value;
    // The border decides the text margins as well as whether the height is fixed, so both are
    // brought up to date.
    ApplyEditSettings();
    UpdateHeight();
}

void TCustomEdit::SetAutoSize(bool Value) {
    if (AutoSize() == Value)
        return;
    TWinControl::SetAutoSize(Value);
    UpdateHeight();
}

void TCustomEdit::UpdateHeight() {
    TControlStyle style = ControlStyle();
    if (AutoSize() && FBorderStyle == bsSingle) {
        // Dispatch looks at csFixedHeight to decide whether a new font changes the height. Without
        // a border or AutoSize the flag goes and the present height stays.
        SetControlStyle(style.Include(csFixedHeight));
        AdjustHeight();
    } else {
        SetControlStyle(style.Exclude(csFixedHeight));
    }
}

void TCustomEdit::AdjustHeight() {
    // The font is measured on the screen's DC, so no widget is needed. A text height of 13 gives a
    // control height of 21.
    win::HDC dc = win::GetDC(0);
    win::SelectObject(dc, Font()->Handle());
    win::TEXTMETRICA metrics;
    win::GetTextMetricsA(dc, &metrics);
    win::ReleaseDC(0, dc);
    SetHeight(metrics.tmHeight + 8);
}

void TCustomEdit::Dispatch(TMessage& Message) {
    if (Message.Msg == win::WM_NCPAINT) {
        WMNCPaint(Message);
        return;
    }
    if (Message.Msg == CM_FONTCHANGED) {
        // The inherited handling of the new font comes first, then the height follows it.
        TWinControl::Dispatch(Message);
        if (ControlStyle().Contains(csFixedHeight))
            AdjustHeight();
        return;
    }
    TWinControl::Dispatch(Message);
}

// The class library's sunken client edge around the edit.
void TCustomEdit::WMNCPaint(TMessage& Message) {
    auto dc = reinterpret_cast<win::HDC>(Message.WParam);
    if (!dc || !Widget() || FBorderStyle != bsSingle)
        return;
    win::RECT edge{0, 0, Widget()->width(), Widget()->height()};
    win::DrawEdge(dc, &edge, win::EDGE_SUNKEN, win::BF_RECT);
}

void TCustomEdit::DefaultHandler(TMessage& Message) {
    if (Message.Msg == win::WM_GETDLGCODE) {
        // Characters and arrow keys are claimed for the edit. Tab, Enter and Escape are not, so
        // they remain dialog keys.
        Message.Result = win::DLGC_WANTCHARS | win::DLGC_WANTARROWS | win::DLGC_HASSETSEL;
        return;
    }
    TWinControl::DefaultHandler(Message);
}

} // namespace vcl
