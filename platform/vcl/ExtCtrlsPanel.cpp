// The panel of ExtCtrls: self-painted bevels and caption.
#include "platform/vcl/ExtCtrls.h"

#include "platform/win/Gdi.h"

#include <algorithm>

namespace vcl {

namespace {

// One bevel of Width pixels on R's border, shrinking R by it.
void PaintBevel(TCanvas* Canvas, TRect& R, TBevelCut Cut, int32_t Width) {
    // bvNone leaves R untouched, so a panel without bevels goes on with its full client rectangle.
    if (Cut == bvNone)
        return;
    // A cut that is neither raised nor lowered gets the face colour on both sides: no visible
    // edge, but R shrinks just the same.
    const TColor topLeft = Cut == bvRaised ? clBtnHighlight : Cut == bvLowered ? clBtnShadow : clBtnFace;
    const TColor bottomRight = Cut == bvRaised ? clBtnShadow : Cut == bvLowered ? clBtnHighlight : clBtnFace;
    TBrush* brush = Canvas->Brush();
    brush->SetStyle(bsSolid);
    // One turn paints a frame one pixel thick. A Width larger than the rectangle stops once R has
    // no area left.
    for (int32_t i = 0; i < Width && R.Right > R.Left && R.Bottom > R.Top; ++i) {
        brush->SetColor(bottomRight);
        // Bottom and right run the full length while top and left stop one pixel short, so the top
        // right and bottom left corners take the bottomRight colour.
        Canvas->FillRect({R.Left, R.Bottom - 1, R.Right, R.Bottom});
        Canvas->FillRect({R.Right - 1, R.Top, R.Right, R.Bottom});
        brush->SetColor(topLeft);
        Canvas->FillRect({R.Left, R.Top, R.Right - 1, R.Top + 1});
        Canvas->FillRect({R.Left, R.Top, R.Left + 1, R.Bottom - 1});
        win::InflateRect(&R, -1, -1);
    }
}

} // namespace

TCustomPanel::TCustomPanel(TComponent* AOwner) : TCustomControl(AOwner) {
    // csOpaque promises that the panel covers its whole area itself; Paint keeps that by filling
    // whatever the bevels leave.
    SetControlStyle(
        {csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csOpaque, csDoubleClicks, csReplicatable});
    SetBounds(Left(), Top(), 185, 41);
    SetColor(clBtnFace);
    SetParentColor(false);
}

void TCustomPanel::SetAlignment(TAlignment Value) {
    if (ChangeValue(FAlignment, Value))
        Invalidate();
}

void TCustomPanel::SetBevelInner(TBevelCut Value) {
    if (!ChangeValue(FBevelInner, Value))
        return;
    Realign();
    Invalidate();
}

void TCustomPanel::SetBevelOuter(TBevelCut Value) {
    if (!ChangeValue(FBevelOuter, Value))
        return;
    Realign();
    Invalidate();
}

void TCustomPanel::SetBevelWidth(TBevelWidth Value) {
    // The clamp comes before the comparison, so setting 0 while the width is already 1 counts as
    // no change.
    if (!ChangeValue(FBevelWidth, std::max<TBevelWidth>(1, Value)))
        return;
    // AdjustClientRect depends on the bevels, so the children must be laid out again, not just the
    // border repainted.
    Realign();
    Invalidate();
}

int32_t TCustomPanel::BevelsWidth() const {
    return (FBevelOuter != bvNone ? FBevelWidth : 0) + (FBevelInner != bvNone ? FBevelWidth : 0);
}

void TCustomPanel::AdjustClientRect(TRect& Rect) {
    TCustomControl::AdjustClientRect(Rect);
    const int32_t inset = BevelsWidth();
    win::InflateRect(&Rect, -inset, -inset);
}

void TCustomPanel::Paint() {
    TCanvas* canvas = Canvas();
    TRect r = ClientRect();
    // PaintBevel shrinks r, which puts the inner bevel inside the outer one. With both bevels at
    // width 2, {0,0,185,41} becomes {4,4,181,37}, the same 4 pixels that BevelsWidth reports to
    // AdjustClientRect.
    PaintBevel(canvas, r, FBevelOuter, FBevelWidth);
    PaintBevel(canvas, r, FBevelInner, FBevelWidth);
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(Color());
    canvas->FillRect(r);
    const std::string text = Caption();
    if (text.empty())
        return;
    canvas->SetFont(Font());
    canvas->Brush()->SetStyle(bsClear);
    // Keeps the caption one pixel off the bevels at left and right.
    win::InflateRect(&r, -1, 0);
    win::DrawTextA(canvas->Handle(), text, -1, &r,
                   win::DT_SINGLELINE | win::DT_VCENTER | win::DT_EXPANDTABS | DrawTextAlignment(FAlignment));
}

void TCustomPanel::Dispatch(TMessage& Message) {
    // The base handles the message first; then the self-painted caption is redrawn with the new
    // text or font.
    TCustomControl::Dispatch(Message);
    if (Message.Msg == CM_TEXTCHANGED || Message.Msg == CM_FONTCHANGED)
        Invalidate();
}

} // namespace vcl
