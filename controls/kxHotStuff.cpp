/*
 * Draws a caption as a focusable, link-like control that sizes itself to its text and answers
 * Enter, Space and its accelerator with Click. State changes invalidate the control; Paint then
 * reads the current state, including the mouse flag kept by Dispatch, and covers the whole client
 * area. MeasureCaption feeds both the sizing and the focus rectangle, so the two agree.
 */
#include "controls/kxHotStuff.h"

#include "controls/kxGraphics.h"
#include "controls/kxResPictures.h"
#include "controls/kxThemes.h"

#include "platform/vcl/Forms.h"
#include "platform/vcl/Messages.h"
#include "platform/win/Gdi.h"
#include "platform/win/User.h"

#include <algorithm>

using namespace vcl;

namespace {

// The cursor that hot tracking implies. IsCursorStored and SetHotTrack both compare with it to
// tell an automatic cursor from one chosen by hand.
TCursor DefaultCursor(bool HotTrack) {
    return HotTrack ? crHandPoint : crDefault;
}

} // namespace

TkxHotBox::TkxHotBox(TComponent* AOwner) : TCustomControl(AOwner) {
    // A double click arrives as one more press and so as one more click.
    SetControlStyle((ControlStyle() - TControlStyle{csDoubleClicks}) + TControlStyle{csOpaque});
    SetTabStop(true);
    SetCursor(crHandPoint);
    SetBounds(Left(), Top(), 100, 17);
    TControl::SetAutoSize(true);
}

bool TkxHotBox::IsCursorStored() const {
    return Cursor() != DefaultCursor(FHotTrack);
}

void TkxHotBox::SetLayout(TTextLayout Value) {
    if (FLayout == Value)
        return;
    FLayout = Value;
    Invalidate();
}

void TkxHotBox::SetThemed(bool Value) {
    if (FThemed == Value)
        return;
    FThemed = Value;
    Invalidate();
}

void TkxHotBox::SetTransparent(bool Value) {
    if (FTransparent == Value)
        return;
    FTransparent = Value;
    Invalidate();
}

TColor TkxHotBox::GetFontColor() {
    return Font()->Color();
}

TFontStyles TkxHotBox::GetFontStyle() {
    return Font()->Style();
}

void TkxHotBox::SetFontColor(TColor Value) {
    Font()->SetColor(Value);
}

void TkxHotBox::SetFontStyle(TFontStyles Value) {
    Font()->SetStyle(Value);
}

void TkxHotBox::SetHotColor(TColor Value) {
    if (FHotColor == Value)
        return;
    FHotColor = Value;
    Invalidate();
}

void TkxHotBox::SetHotStyles(TFontStyles Value) {
    if (FHotStyles == Value)
        return;
    FHotStyles = Value;
    Invalidate();
}

void TkxHotBox::SetHotTrack(bool Value) {
    if (FHotTrack == Value)
        return;
    // Has to come before FHotTrack changes, as it compares with the default of the old setting. A
    // cursor chosen by hand differs from that and is kept.
    if (Cursor() == DefaultCursor(FHotTrack))
        SetCursor(DefaultCursor(Value));
    FHotTrack = Value;
    Invalidate();
}

std::string TkxHotBox::GetCaptionText() const {
    return Caption();
}

TRect TkxHotBox::MeasureCaption() {
    const std::string text = GetCaptionText();
    // An empty caption measures 0 by 0, from which CanAutoSize makes a width of 0 and a height of
    // 4.
    if (text.empty())
        return {};
    Canvas()->SetFont(Font());
    // The right edge is the limit at which words wrap; the call then sets the rectangle to the
    // text's extent.
    TRect rect{0, 0, HalfScreenWidth(), 0};
    win::DrawTextA(Canvas()->Handle(), text, -1, &rect,
                   win::DT_CALCRECT | win::DT_WORDBREAK | win::DT_EXPANDTABS | DrawTextBiDiModeFlagsReadingOnly());
    rect.Right += 1;
    return rect;
}

bool TkxHotBox::CanAutoSize(int32_t& NewWidth, int32_t& NewHeight) {
    const TRect r = MeasureCaption();
    // A caption measured as 80 by 13 gives a box of 84 by 17: 2 pixels on each side, matching the
    // offset at which Paint draws.
    NewWidth = r.Width() > 0 ? r.Width() + 4 : 0;
    NewHeight = r.Height() + 4;
    return true;
}

void TkxHotBox::AdjustBounds() {
    if (ComponentState() & csLoading)
        return;
    if (AutoSize()) {
        AdjustSize();
        return;
    }
    // Without auto size the box only grows.
    int32_t w = 0, h = 0;
    CanAutoSize(w, h);
    // A box of 100 by 17 whose text needs 84 by 30 becomes 100 by 30, each extent being judged by
    // itself.
    if (w > Width() || h > Height())
        SetBounds(Left(), Top(), std::max(w, Width()), std::max(h, Height()));
}

void TkxHotBox::Loaded() {
    // The inherited call clears csLoading; before it AdjustBounds would return at once.
    TCustomControl::Loaded();
    AdjustBounds();
}

void TkxHotBox::KeyUp(uint16_t& Key, TShiftState Shift) {
    TCustomControl::KeyUp(Key, Shift);
    // Key is passed by reference to the inherited call, so a key handler that sets it to 0
    // suppresses the click.
    if (Key == win::VK_RETURN || Key == win::VK_SPACE)
        Click();
}

void TkxHotBox::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    // SetFocus raises an error on a hidden or disabled control, hence CanFocus. Focus moves first,
    // so a mouse handler finds the control focused.
    if (CanFocus() && !Focused())
        SetFocus();
    TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TkxHotBox::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case CM_DIALOGCHAR:
        if (IsAccel(uint16_t(Message.WParam), GetCaptionText()) && Enabled() && Visible() && Parent() != nullptr &&
            Parent()->Showing()) {
            Click();
            // A nonzero result marks the accelerator as used, which ends the search through the
            // other controls.
            Message.Result = 1;
            return;
        }
        break;
    case win::WM_ERASEBKGND:
        // The paint covers the whole control.
        Message.Result = 1;
        return;
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
        TCustomControl::Dispatch(Message);
        // A parent also receives these messages for its children, with LParam naming the child; 0
        // means this control itself.
        if (Message.LParam == 0 && !(ComponentState() & csDesigning)) {
            // Kept up to date even while disabled or without hot tracking, so a later paint has
            // the right state.
            FMouseInside = Message.Msg == CM_MOUSEENTER;
            if (Enabled() && FHotTrack)
                Invalidate();
        }
        return;
    case CM_TEXTCHANGED:
        TCustomControl::Dispatch(Message);
        if (HandleAllocated())
            AdjustBounds();
        Invalidate();
        return;
    case CM_FONTCHANGED:
        TCustomControl::Dispatch(Message);
        AdjustBounds();
        Invalidate();
        return;
    case CM_ENABLEDCHANGED:
    case win::WM_SETFOCUS:
    case win::WM_KILLFOCUS:
    case win::WM_SIZE:
        TCustomControl::Dispatch(Message);
        Invalidate();
        return;
    default:
        break;
    }
    TCustomControl::Dispatch(Message);
}

void TkxHotBox::Paint() {
    TCanvas* canvas = Canvas();
    const TRect client = ClientRect();
    const std::string text = GetCaptionText();
    const TRect measured = MeasureCaption();

    // 1. Background.
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(FTransparent ? TColor(kxResTransparentColor) : Color());
    canvas->FillRect(client);
    // Has to follow the fill, which would otherwise cover the parent's image.
    if (FTransparent && Parent() != nullptr)
        PaintParentUnder(this, canvas->Handle());

    // 2. The focus rectangle, centred on the measured height.
    TRect focus{0, (Height() - measured.Height() - 4) / 2, std::min(measured.Width() + 2, Width() - 2), 0};
    // With a Height of 17 and a measured height of 20, Top comes out as -3 and is raised to 0, and
    // Bottom is cut from 24 to 17.
    focus.Top = std::max(focus.Top, 0);
    focus.Bottom = std::min(focus.Top + measured.Height() + 4, Height());

    // 3. The text.
    canvas->SetFont(Font());
    canvas->Brush()->SetStyle(bsClear);
    const uint32_t flags = win::DT_LEFT | win::DT_SINGLELINE | DrawTextBiDiModeFlags(0);
    if (Enabled()) {
        if (FHotTrack && (FMouseInside || Focused())) {
            // Changes the canvas font only, which the next paint sets again from Font, so the hot
            // look does not linger.
            canvas->Font()->SetStyle(FHotStyles);
            canvas->Font()->SetColor(FHotColor);
        }
        TRect r{2, 2, client.Right, client.Bottom};
        win::DrawTextA(canvas->Handle(), text, -1, &r, flags);
    } else {
        // The white copy lies one pixel right and down and must be drawn before the grey text,
        // which then looks embossed. The clear brush keeps the second text from wiping out the
        // first.
        TRect shadow{3, 3, client.Right + 1, client.Bottom + 1};
        canvas->Font()->SetColor(clWhite);
        win::DrawTextA(canvas->Handle(), text, -1, &shadow, flags);
        TRect r{2, 2, client.Right, client.Bottom};
        canvas->Font()->SetColor(clGrayText);
        win::DrawTextA(canvas->Handle(), text, -1, &r, flags);
    }

    // 4. Focus.
    if (Focused() && !text.empty()) {
        // The focus frame depends on the canvas's current colours, so the clear brush and the text
        // colour used above are replaced first.
        canvas->Brush()->SetStyle(bsSolid);
        canvas->Brush()->SetColor(Color());
        canvas->Font()->SetColor(Font()->Color());
        canvas->DrawFocusRect(focus);
    }
}
