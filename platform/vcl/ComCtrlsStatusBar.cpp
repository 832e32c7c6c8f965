// The status bar: self-painted panels.
#include "platform/vcl/ComCtrls.h"

#include "platform/win/Gdi.h"

#include <algorithm>

namespace vcl {

namespace {
// Panels start this far below the top edge and lie this far apart.
constexpr int32_t PanelTop = 2;
constexpr int32_t PanelGap = 2;
// The text keeps this distance from the panel's sunken edge.
constexpr int32_t TextIndent = 2;
} // namespace

void TStatusPanel::SetText(const std::string& Value) {
    if (ChangeValue(FText, Value))
        FOwner->PanelsChanged();
}

void TStatusPanel::SetWidth(int32_t Value) {
    // A negative width counts as 0, so the left edges that PanelRect adds up never run backwards.
    if (ChangeValue(FWidth, std::max(0, Value)))
        FOwner->PanelsChanged();
}

void TStatusPanel::SetAlignment(TAlignment Value) {
    if (ChangeValue(FAlignment, Value))
        FOwner->PanelsChanged();
}

TStatusPanel* TStatusPanels::Add() {
    FItems.push_back(std::make_unique<TStatusPanel>(FOwner));
    FOwner->PanelsChanged();
    // The list keeps ownership. The pointer survives later additions, since the vector moves only
    // the unique_ptrs, and ends with Delete or Clear.
    return FItems.back().get();
}

void TStatusPanels::Delete(int32_t Index) {
    // Later panels move down by one index but keep their addresses; pointers to the deleted panel
    // become invalid.
    FItems.erase(FItems.begin() + Index);
    FOwner->PanelsChanged();
}

void TStatusPanels::Clear() {
    FItems.clear();
    FOwner->PanelsChanged();
}

TStatusBar::TStatusBar(TComponent* AOwner) : TCustomControl(AOwner), FPanels(std::make_unique<TStatusPanels>(this)) {
    SetControlStyle({csCaptureMouse, csClickEvents, csDoubleClicks, csOpaque});
    SetColor(clBtnFace);
    SetParentColor(false);
    SetBounds(Left(), Top(), 250, 19);
    SetAlign(alBottom);
}

TStatusBar::~TStatusBar() = default;

void TStatusBar::SetSimplePanel(bool Value) {
    if (ChangeValue(FSimplePanel, Value))
        Invalidate();
}

void TStatusBar::SetSimpleText(const std::string& Value) {
    // The text is stored first and in either mode; only the repaint depends on the simple panel
    // being shown.
    if (ChangeValue(FSimpleText, Value) && FSimplePanel)
        Invalidate();
}

void TStatusBar::SetSizeGrip(bool Value) {
    if (ChangeValue(FSizeGrip, Value))
        Invalidate();
}

int32_t TStatusBar::GripWidth() const {
    // The grip's area is a square, as wide as the bar is high.
    return FSizeGrip ? ClientHeight() : 0;
}

TRect TStatusBar::PanelRect(int32_t Index) {
    const TRect client = ClientRect();
    // On a bar narrower than its grip the right edge stops at the left one instead of passing it.
    const int32_t right = std::max(client.Left, client.Right - GripWidth());
    if (FSimplePanel)
        return Index == 0 ? TRect{client.Left, PanelTop, right, client.Bottom} : TRect{};
    if (Index < 0 || Index >= FPanels->Count())
        return {};
    // Widths of 50 and 80 with the gap of 2 put the first three panels at 0, 52 and 134, counted
    // from the client's left edge.
    int32_t left = client.Left;
    for (int32_t i = 0; i < Index; ++i)
        left += FPanels->Items(i)->Width() + PanelGap;
    const int32_t last = FPanels->Count() - 1;
    // The last panel ignores its own width: in a client area 250 wide and 19 high with the grip,
    // it ends at 231. If the earlier panels already reach past that, it becomes empty rather than
    // inverted.
    const int32_t end = Index == last ? std::max(right, left) : left + FPanels->Items(Index)->Width();
    return {left, PanelTop, end, client.Bottom};
}

void TStatusBar::PaintPanel(const TRect& Rect, const std::string& Text, TAlignment Alignment) {
    TRect r = Rect;
    // BF_ADJUST shrinks r to the inside of the edge, so the text below is laid out clear of the
    // border.
    win::DrawEdge(Canvas()->Handle(), &r, win::BDR_SUNKENOUTER, win::BF_RECT | win::BF_ADJUST);
    if (Text.empty())
        return;
    win::InflateRect(&r, -TextIndent, 0);
    // DT_NOPREFIX shows an "&" as it is, and text too long for the panel ends in an ellipsis.
    win::DrawTextA(Canvas()->Handle(), Text, -1, &r,
                   win::DT_SINGLELINE | win::DT_VCENTER | win::DT_NOPREFIX | win::DT_END_ELLIPSIS |
                       DrawTextAlignment(Alignment));
}

void TStatusBar::Paint() {
    TCanvas* canvas = Canvas();
    const TRect client = ClientRect();
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(Color());
    // The whole client area is filled, including the gaps between panels and the strip above them,
    // which no panel paints.
    canvas->FillRect(client);
    canvas->SetFont(Font());
    // With a clear brush the texts are drawn without a background box of their own.
    canvas->Brush()->SetStyle(bsClear);
    if (FSimplePanel)
        PaintPanel(PanelRect(0), FSimpleText, taLeftJustify);
    else
        for (int32_t i = 0; i < FPanels->Count(); ++i)
            PaintPanel(PanelRect(i), FPanels->Items(i)->Text(), FPanels->Items(i)->Alignment());
    if (!FSizeGrip)
        return;
    // The grip: three diagonal ridges in the corner.
    for (int32_t ridge = 0; ridge < 3; ++ridge) {
        // The ridges lie 4, 8 and 12 pixels from the corner. Each is a highlight line with a
        // shadow line one pixel further out, running from the bottom edge up to the right edge.
        const int32_t offset = 4 + ridge * 4;
        for (int32_t d = 0; d < 2; ++d) {
            canvas->Pen()->SetColor(d == 0 ? clBtnHighlight : clBtnShadow);
            canvas->MoveTo(client.Right - offset - d, client.Bottom);
            canvas->LineTo(client.Right, client.Bottom - offset - d);
        }
    }
}

} // namespace vcl
