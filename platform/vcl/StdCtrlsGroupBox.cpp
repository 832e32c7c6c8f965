// The group box of StdCtrls: self-painted frame and caption.
#include "platform/vcl/StdCtrls.h"

#include "platform/win/Gdi.h"

namespace vcl {

namespace {
// The etched frame is two pixels wide; the caption keeps this distance from its corner.
constexpr int32_t FrameWidth = 2;
constexpr int32_t CaptionIndent = 8;
} // namespace

TCustomGroupBox::TCustomGroupBox(TComponent* AOwner) : TCustomControl(AOwner) {
    SetControlStyle({csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks, csReplicatable});
    SetBounds(Left(), Top(), 185, 105);
}

// Measures with the control's own font, hence SetFont first. The fixed "0" gives a line height
// that does not depend on the caption, so an empty caption takes up the same room.
int32_t TCustomGroupBox::CaptionHeight() {
    Canvas()->SetFont(Font());
    return Canvas()->TextHeight("0");
}

void TCustomGroupBox::AdjustClientRect(TRect& Rect) {
    TCustomControl::AdjustClientRect(Rect);
    // If the base leaves the top at 0 and a line is 13 high, the children start at 15: 13 for the
    // caption, 2 for the frame.
    Rect.Top += CaptionHeight();
    win::InflateRect(&Rect, -FrameWidth, -FrameWidth);
}

void TCustomGroupBox::Paint() {
    TCanvas* canvas = Canvas();
    const TRect client = ClientRect();
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(Color());
    canvas->FillRect(client);
    const int32_t height = CaptionHeight();
    // The top edge runs through the middle of the caption: a height of 13 puts it 6 pixels down.
    TRect frame{client.Left, client.Top + height / 2, client.Right, client.Bottom};
    win::DrawEdge(canvas->Handle(), &frame, win::EDGE_ETCHED, win::BF_RECT);
    const std::string text = Caption();
    if (text.empty())
        return;
    // The caption stands on the frame's top line, on the box's colour.
    TRect r{client.Left + CaptionIndent, client.Top, client.Right - CaptionIndent, client.Top + height};
    // DT_CALCRECT draws nothing and shrinks r to the size of the text.
    win::DrawTextA(canvas->Handle(), text, -1, &r, win::DT_SINGLELINE | win::DT_CALCRECT);
    r.Right += 2;
    // Wipes the frame line behind the caption, so it needs the solid brush and must come before
    // bsClear.
    canvas->FillRect(r);
    win::OffsetRect(&r, 1, 0);
    canvas->Brush()->SetStyle(bsClear);
    canvas->Font()->SetColor(Enabled() ? Font()->Color() : clGrayText);
    win::DrawTextA(canvas->Handle(), text, -1, &r, win::DT_SINGLELINE | win::DT_LEFT);
}

void TCustomGroupBox::Dispatch(TMessage& Message) {
    TCustomControl::Dispatch(Message);
    switch (Message.Msg) {
    case CM_FONTCHANGED:
        // The font decides the caption's height and so the area AdjustClientRect leaves to the
        // children.
        Realign();
        Invalidate();
        break;
    case CM_TEXTCHANGED:
    case CM_ENABLEDCHANGED:
        Invalidate();
        break;
    default:
        break;
    }
}

} // namespace vcl
