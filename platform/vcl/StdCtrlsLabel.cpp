// The label: a graphic control drawing its caption with DrawText.
#include "platform/vcl/StdCtrls.h"

#include "platform/vcl/Forms.h"
#include "platform/win/Gdi.h"

namespace vcl {

// Paints a caption and, when sizing automatically, fits its own bounds to it. Measuring and
// drawing both go through DoDrawText, told apart by DT_CALCRECT, so they agree on font and
// accelerator handling. Changes of text, font, wrapping or accelerator display run AdjustBounds
// and then repaint; during loading the sizing waits for Loaded. An accelerator in the caption
// moves the focus to FFocusControl, a pointer that Notification clears when that control is
// removed.
TCustomLabel::TCustomLabel(TComponent* AOwner) : TGraphicControl(AOwner) {
    SetControlStyle(ControlStyle().Include(csReplicatable).Include(csOpaque));
    SetBounds(Left(), Top(), 65, 17);
    // Goes past this class's SetAutoSize, which would measure the caption while the label is still
    // being constructed.
    TControl::SetAutoSize(true);
}

TCustomLabel::~TCustomLabel() = default;

void TCustomLabel::SetAlignment(TAlignment Value) {
    if (FAlignment == Value)
        return;
    FAlignment = Value;
    Invalidate();
}

void TCustomLabel::SetAutoSize(bool Value) {
    if (AutoSize() == Value)
        return;
    TGraphicControl::SetAutoSize(Value);
    AdjustBounds();
}

void TCustomLabel::SetFocusControl(TWinControl* Value) {
    if (FFocusControl == Value)
        return;
    if (FFocusControl)
        FFocusControl->RemoveFreeNotification(this);
    FFocusControl = Value;
    // Asks to be told of the control's removal, so that Notification can drop the pointer before
    // it dangles.
    if (Value)
        Value->FreeNotification(this);
}

void TCustomLabel::SetLayout(TTextLayout Value) {
    if (FLayout == Value)
        return;
    FLayout = Value;
    Invalidate();
}

void TCustomLabel::SetShowAccelChar(bool Value) {
    if (FShowAccelChar == Value)
        return;
    FShowAccelChar = Value;
    AdjustBounds();
    Invalidate();
}

bool TCustomLabel::Transparent() const {
    // Transparency has no field of its own: it is the absence of csOpaque.
    return !ControlStyle().Contains(csOpaque);
}

void TCustomLabel::SetTransparent(bool Value) {
    if (Transparent() == Value)
        return;
    TControlStyle style = ControlStyle();
    SetControlStyle(Value ? style.Exclude(csOpaque) : style.Include(csOpaque));
    Invalidate();
}

void TCustomLabel::SetWordWrap(bool Value) {
    if (FWordWrap == Value)
        return;
    FWordWrap = Value;
    AdjustBounds();
    Invalidate();
}

void TCustomLabel::Paint() {
    TCanvas* canvas = Canvas();
    if (!Transparent()) {
        canvas->Brush()->SetColor(Color());
        canvas->Brush()->SetStyle(bsSolid);
        canvas->FillRect(ClientRect());
    }
    canvas->Brush()->SetStyle(bsClear);
    TRect rect = ClientRect();
    const uint32_t flags = win::DT_EXPANDTABS | (FWordWrap ? win::DT_WORDBREAK : 0) | DrawTextAlignment(FAlignment);
    if (FLayout != tlTop) {
        // Measures on a copy, because rect must keep the full width for alignment.
        TRect measured = rect;
        DoDrawText(measured, flags | win::DT_CALCRECT);
        const int32_t room = Height() - measured.Bottom;
        // In a label 40 high with text 13 high, room is 27: bottom layout moves the text down 27
        // pixels, centred layout 13.
        win::OffsetRect(&rect, 0, FLayout == tlBottom ? room : room / 2);
    }
    DoDrawText(rect, flags);
}

void TCustomLabel::DoDrawText(TRect& Rect, uint32_t Flags) {
    std::string text = Caption();
    // An empty caption still measures one line.
    if ((Flags & win::DT_CALCRECT) && (text.empty() || (FShowAccelChar && text == "&")))
        text += ' ';
    // Makes "&" show as a character instead of underlining the next one.
    if (!FShowAccelChar)
        Flags |= win::DT_NOPREFIX;
    TCanvas* canvas = Canvas();
    canvas->SetFont(Font());
    win::HDC dc = canvas->Handle();
    // Measuring takes this path even when disabled, so the label's size does not depend on its
    // state.
    if (Enabled() || (Flags & win::DT_CALCRECT)) {
        win::DrawTextA(dc, text, -1, &Rect, Flags);
        return;
    }
    // Disabled: embossed.
    TRect shadow = Rect;
    // The highlight copy lies one pixel right and down and is drawn first, so the shadow-coloured
    // text ends up on top.
    win::OffsetRect(&shadow, 1, 1);
    canvas->Font()->SetColor(clBtnHighlight);
    // The DC was fetched before the font colour changed, so the colour is also set on it directly.
    win::SetTextColor(dc, ColorToRGB(clBtnHighlight));
    win::DrawTextA(dc, text, -1, &shadow, Flags);
    canvas->Font()->SetColor(clBtnShadow);
    win::SetTextColor(dc, ColorToRGB(clBtnShadow));
    win::DrawTextA(dc, text, -1, &Rect, Flags);
}

void TCustomLabel::AdjustBounds() {
    if ((ComponentState() & csLoading) || !AutoSize())
        return;
    // With word wrap the present client width is the width to wrap at, and the height follows from
    // it.
    TRect rect = ClientRect();
    DoDrawText(rect, win::DT_EXPANDTABS | win::DT_CALCRECT | (FWordWrap ? win::DT_WORDBREAK : 0));
    int32_t x = Left();
    // Keeps the right edge in place: at left 10 and width 65, a text 40 wide moves the label to
    // 35, and the edge stays at 75.
    if (FAlignment == taRightJustify)
        x += Width() - rect.Right;
    SetBounds(x, Top(), rect.Right, rect.Bottom);
}

void TCustomLabel::Loaded() {
    TGraphicControl::Loaded();
    // Makes up for the sizing skipped during loading. It follows the base call because
    // AdjustBounds does nothing as long as csLoading is set.
    AdjustBounds();
}

void TCustomLabel::Notification(TComponent* AComponent, TOperation Operation) {
    TGraphicControl::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FFocusControl)
        FFocusControl = nullptr;
}

void TCustomLabel::CMDialogChar(TMessage& Message) {
    if (FFocusControl && Enabled() && FShowAccelChar && IsAccel(uint16_t(Message.WParam), Caption()) &&
        FFocusControl->CanFocus()) {
        FFocusControl->SetFocus();
        // Reports the key as used. When a condition fails, Result stays as it came.
        Message.Result = 1;
    }
}

void TCustomLabel::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case CM_DIALOGCHAR:
        CMDialogChar(Message);
        break;
    case CM_TEXTCHANGED:
    case CM_FONTCHANGED:
        TGraphicControl::Dispatch(Message);
        AdjustBounds();
        Invalidate();
        break;
    default:
        TGraphicControl::Dispatch(Message);
    }
}

} // namespace vcl
