// ---- TScrollingWinControl, TScrollBox -----------------------------------------------

#include "platform/vcl/Forms.h"

#include "platform/win/Gdi.h"

#include <QPointer>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>

namespace vcl {

namespace {

// Scrolls child controls by moving their bounds and keeps Qt scroll bars in step with that. A
// TControlScrollBar holds range and position for one direction, and its SetPosition is where
// positions are clamped and the children shifted. A user's move of a Qt bar becomes a scroll
// message, passes through Dispatch to ScrollMessage and SetPosition, and returns to the Qt bars
// through UpdateScrollBars and PlaceScrollBars. FUpdatingBars keeps that last step from being
// taken for user input. TScrollBox adds a border, which its window styles, insets and painting
// must agree on.
constexpr int32_t kScrollBarSize = 17;

} // namespace

// ---- TControlScrollBar --------------------------------------------------------------

void TControlScrollBar::Assign(const TPersistent* Source) {
    if (const auto* source = dynamic_cast<const TControlScrollBar*>(Source)) {
        FIncrement = source->FIncrement;
        FVisible = source->FVisible;
        // The range goes before the position, because SetPosition clamps to what the current range
        // allows.
        SetRange(source->FRange);
        SetPosition(source->FPosition);
        return;
    }
    TPersistent::Assign(Source);
}

int32_t TControlScrollBar::Size() {
    return kScrollBarSize;
}

// The client area shrinks when the bar of the other direction shows, so the extent is read afresh
// instead of stored.
int32_t TControlScrollBar::ClientExtent() const {
    const TRect client = FControl->ClientRect();
    return FKind == sbHorizontal ? client.Width() : client.Height();
}

int32_t TControlScrollBar::MaxPosition() const {
    // A range of 500 in a client of 200 allows positions 0 to 300; a range of 100 fits entirely
    // and allows just 0.
    return std::max(0, FRange - ClientExtent());
}

bool TControlScrollBar::IsScrollBarVisible() const {
    return FShown;
}

void TControlScrollBar::SetPosition(int32_t Value) {
    Value = std::clamp(Value, 0, MaxPosition());
    // This exit also ends the recursion, as UpdateScrollBars calls SetPosition again with the
    // stored position.
    if (Value == FPosition)
        return;
    // Children move against the position: going from 40 to 100 gives -60, which shifts them left
    // or up.
    const int32_t delta = FPosition - Value;
    // Stored before the children move, so that code reached from ScrollBy already sees the new
    // position.
    FPosition = Value;
    if (FKind == sbHorizontal)
        FControl->ScrollBy(delta, 0);
    else
        FControl->ScrollBy(0, delta);
    FControl->UpdateScrollBars();
}

void TControlScrollBar::SetRange(int32_t Value) {
    Value = std::max(0, Value);
    if (Value == FRange)
        return;
    FRange = Value;
    // Shrinking the range can hide the bar and pull the position back, both of which happen in
    // this call.
    FControl->UpdateScrollBars();
}

void TControlScrollBar::SetVisible(bool Value) {
    if (FVisible == Value)
        return;
    FVisible = Value;
    FControl->UpdateScrollBars();
}

void TControlScrollBar::ScrollMessage(WPARAM WParam) {
    // At least 1, so paging still moves when the client area has no extent.
    const int32_t page = std::max(1, ClientExtent());
    // The low word holds the command. Both directions share these codes, and SetPosition clamps,
    // so the branches do no bounds checks.
    switch (win::LOWORD(WParam)) {
    case win::SB_LINEUP:
        SetPosition(FPosition - FIncrement);
        break;
    case win::SB_LINEDOWN:
        SetPosition(FPosition + FIncrement);
        break;
    case win::SB_PAGEUP:
        SetPosition(FPosition - page);
        break;
    case win::SB_PAGEDOWN:
        SetPosition(FPosition + page);
        break;
    case win::SB_THUMBPOSITION:
    case win::SB_THUMBTRACK:
        // For the thumb commands the high word carries the new position itself, not a step.
        SetPosition(int32_t(win::HIWORD(WParam)));
        break;
    case win::SB_TOP:
        SetPosition(0);
        break;
    case win::SB_BOTTOM:
        SetPosition(MaxPosition());
        break;
    default:
        break;
    }
}

// ---- TScrollingWinControl -----------------------------------------------------------

struct TScrollingWinControl::TBars {
    // The Qt bars are children of the control's widget and are deleted with it; QPointer then
    // turns null, which PlaceScrollBars checks.
    QPointer<QScrollBar> Horz;
    QPointer<QScrollBar> Vert;
};

TScrollingWinControl::TScrollingWinControl(TComponent* AOwner)
    : TWinControl(AOwner), FHorzScrollBar(std::make_unique<TControlScrollBar>(this, sbHorizontal)),
      FVertScrollBar(std::make_unique<TControlScrollBar>(this, sbVertical)), FBars(std::make_unique<TBars>()) {}

// Defined here because the unique_ptr to TBars needs the complete type to delete it.
TScrollingWinControl::~TScrollingWinControl() = default;

void TScrollingWinControl::SetAutoScroll(bool Value) {
    if (FAutoScroll == Value)
        return;
    FAutoScroll = Value;
    if (Value)
        CalcAutoRange();
    else {
        // A range of 0 also brings the position back to 0, so the children return to their
        // unscrolled places.
        FHorzScrollBar->SetRange(0);
        FVertScrollBar->SetRange(0);
    }
}

// Moves the children without recording it; SetPosition updates the position before calling this.
void TScrollingWinControl::ScrollBy(int32_t DeltaX, int32_t DeltaY) {
    if (DeltaX == 0 && DeltaY == 0)
        return;
    // Without this, each SetBounds could start a new layout while part of the children are still
    // unmoved.
    DisableAlign();
    for (int32_t i = 0; i < ControlCount(); ++i) {
        TControl* c = Controls(i);
        c->SetBounds(c->Left() + DeltaX, c->Top() + DeltaY, c->Width(), c->Height());
    }
    EnableAlign();
    Invalidate();
}

// Scrolls no further than needed, first horizontally and then vertically; a control already in
// view stays where it is.
void TScrollingWinControl::ScrollInView(TControl* AControl) {
    if (!AControl || !ContainsControl(AControl))
        return;
    const TRect client = ClientRect();
    TRect r = AControl->BoundsRect();
    if (r.Left < 0)
        FHorzScrollBar->SetPosition(FHorzScrollBar->Position() + r.Left);
    else if (r.Right > client.Right)
        FHorzScrollBar->SetPosition(FHorzScrollBar->Position() + std::min(r.Right - client.Right, r.Left));
    // Read again because the horizontal scroll may have changed the bounds.
    r = AControl->BoundsRect();
    if (r.Top < 0)
        FVertScrollBar->SetPosition(FVertScrollBar->Position() + r.Top);
    else if (r.Bottom > client.Bottom)
        FVertScrollBar->SetPosition(FVertScrollBar->Position() + std::min(r.Bottom - client.Bottom, r.Top));
}

void TScrollingWinControl::CalcAutoRange() {
    if (!FAutoScroll)
        return;
    int32_t right = 0, bottom = 0;
    for (int32_t i = 0; i < ControlCount(); ++i) {
        TControl* c = Controls(i);
        // Aligned controls take their size from the client area, so counting them would make the
        // range depend on itself.
        if (!c->Visible() || c->Align() != alNone)
            continue;
        // Adding the position undoes the scrolling: Left -60, width 300 and position 100 give 340,
        // the same as unscrolled.
        right = std::max(right, c->Left() + c->Width() + FHorzScrollBar->Position());
        bottom = std::max(bottom, c->Top() + c->Height() + FVertScrollBar->Position());
    }
    FHorzScrollBar->SetRange(right);
    FVertScrollBar->SetRange(bottom);
}

void TScrollingWinControl::AlignControls(TControl* AControl, TRect& Rect) {
    TWinControl::AlignControls(AControl, Rect);
    // Runs after the inherited layout, so the range is built from the final bounds.
    CalcAutoRange();
}

// A shown vertical bar takes its 17 pixels from the right, a horizontal one from the bottom, which
// narrows the client area accordingly.
TRect TScrollingWinControl::WidgetInsets() const {
    TRect insets = TWinControl::WidgetInsets();
    if (FVertScrollBar && FVertScrollBar->FShown)
        insets.Right += kScrollBarSize;
    if (FHorzScrollBar && FHorzScrollBar->FShown)
        insets.Bottom += kScrollBarSize;
    return insets;
}

void TScrollingWinControl::UpdateScrollBars() {
    if (FUpdatingBars)
        return;
    FUpdatingBars = true;
    // A bar that shows narrows the other direction's client extent, so decide twice.
    const TRect base = TWinControl::WidgetInsets();
    // Measured without either bar, so that the old visibility doesn't influence the new decision.
    const int32_t width = Width() - base.Left - base.Right, height = Height() - base.Top - base.Bottom;
    bool horz = false, vert = false;
    // With a width of 200, a height of 100 and ranges of 190 and 150, the first pass shows just
    // the vertical bar. The second leaves 183 of width, so the horizontal bar shows too.
    for (int pass = 0; pass < 2; ++pass) {
        horz = FHorzScrollBar->FVisible && FHorzScrollBar->FRange > width - (vert ? kScrollBarSize : 0);
        vert = FVertScrollBar->FVisible && FVertScrollBar->FRange > height - (horz ? kScrollBarSize : 0);
    }
    // Compared before FShown is overwritten, since a layout is needed just when a bar appears or
    // disappears.
    const bool changed = horz != FHorzScrollBar->FShown || vert != FVertScrollBar->FShown;
    FHorzScrollBar->FShown = horz;
    FVertScrollBar->FShown = vert;
    // Cleared before the positions are set, because SetPosition comes back here and that call has
    // to do its work.
    FUpdatingBars = false;
    // Positions beyond the new extents scroll back.
    FHorzScrollBar->SetPosition(FHorzScrollBar->FPosition);
    FVertScrollBar->SetPosition(FVertScrollBar->FPosition);
    if (changed) {
        ApplyWidgetGeometry();
        // Realigning can compute a new range and enter this method again; it settles once range
        // and visibility stay the same.
        Realign();
    }
    PlaceScrollBars();
}

void TScrollingWinControl::CreateWnd() {
    TWinControl::CreateWnd();
    auto make = [this](Qt::Orientation orientation, TControlScrollBar* bar) {
        auto* widget = new QScrollBar(orientation, Widget());
        // The widget is the connection's context, so the connection ends with it. Sending a
        // message instead of calling SetPosition lets Dispatch overrides see the scroll.
        QObject::connect(widget, &QScrollBar::valueChanged, widget, [this, bar](int value) {
            if (!FUpdatingBars)
                Perform(bar->Kind() == sbHorizontal ? win::WM_HSCROLL : win::WM_VSCROLL,
                        win::MAKEWPARAM(win::SB_THUMBPOSITION, value));
        });
        return widget;
    };
    FBars->Horz = make(Qt::Horizontal, FHorzScrollBar.get());
    FBars->Vert = make(Qt::Vertical, FVertScrollBar.get());
    UpdateScrollBars();
}

void TScrollingWinControl::ApplyWidgetGeometry() {
    TWinControl::ApplyWidgetGeometry();
    PlaceScrollBars();
}

void TScrollingWinControl::PlaceScrollBars() {
    // Geometry can be applied before CreateWnd has made the bars, and then there is nothing to
    // place.
    if (!Widget() || !FBars->Horz || !FBars->Vert)
        return;
    const TRect base = TWinControl::WidgetInsets();
    const TRect client = ClientRect();
    const bool horz = FHorzScrollBar->FShown, vert = FVertScrollBar->FShown;
    // setRange and setValue can emit valueChanged, which would come back as a scroll message
    // without this flag.
    FUpdatingBars = true;
    auto place = [](QScrollBar* widget, bool shown, int x, int y, int w, int h, const TControlScrollBar* bar,
                    int page) {
        widget->setVisible(shown);
        if (!shown)
            return;
        widget->setGeometry(x, y, w, h);
        // The same limit as MaxPosition, so the Qt bar can't ask for a position that SetPosition
        // would cut.
        widget->setRange(0, std::max(0, bar->Range() - page));
        widget->setPageStep(std::max(1, page));
        widget->setSingleStep(std::max(1, bar->Increment()));
        widget->setValue(bar->Position());
    };
    // Each bar is as long as the client area, so the corner between them stays free when both
    // show.
    place(FBars->Horz, horz, base.Left, base.Top + client.Height(), client.Width(), kScrollBarSize,
          FHorzScrollBar.get(), client.Width());
    place(FBars->Vert, vert, base.Left + client.Width(), base.Top, kScrollBarSize, client.Height(),
          FVertScrollBar.get(), client.Height());
    FUpdatingBars = false;
}

void TScrollingWinControl::WMHScroll(TMessage& Message) {
    FHorzScrollBar->ScrollMessage(Message.WParam);
}

void TScrollingWinControl::WMVScroll(TMessage& Message) {
    FVertScrollBar->ScrollMessage(Message.WParam);
}

void TScrollingWinControl::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case win::WM_HSCROLL:
        WMHScroll(Message);
        break;
    case win::WM_VSCROLL:
        WMVScroll(Message);
        break;
    case win::WM_SIZE:
        // The inherited handling goes first, so the bars are judged after it has dealt with the
        // new size.
        TWinControl::Dispatch(Message);
        UpdateScrollBars();
        break;
    case win::WM_MOUSEWHEEL:
        if (FVertScrollBar->FShown) {
            const int32_t notches = win::GET_WHEEL_DELTA_WPARAM(Message.WParam) / win::WHEEL_DELTA;
            // A notch moves three increments. Turning the wheel forward gives a positive count and
            // scrolls up: one notch with an increment of 8 lowers the position by 24.
            FVertScrollBar->SetPosition(FVertScrollBar->Position() - notches * 3 * FVertScrollBar->Increment());
            Message.Result = 1;
            break;
        }
        // Without a vertical bar the wheel message takes the inherited path.
        TWinControl::Dispatch(Message);
        break;
    default:
        TWinControl::Dispatch(Message);
        break;
    }
}

// ---- TScrollBox ---------------------------------------------------------------------

TScrollBox::TScrollBox(TComponent* AOwner) : TScrollingWinControl(AOwner) {
    SetControlStyle({csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks});
    SetBounds(Left(), Top(), 185, 41);
}

void TScrollBox::SetBorderStyle(TBorderStyle Value) {
    if (FBorderStyle == Value)
        return;
    FBorderStyle = Value;
    // CreateParams puts the border into the window styles, so a new window is needed. The insets
    // change as well, hence the geometry and layout calls.
    RecreateWnd();
    ApplyWidgetGeometry();
    Realign();
    Invalidate();
}

void TScrollBox::CreateParams(TCreateParams& Params) {
    TScrollingWinControl::CreateParams(Params);
    if (FBorderStyle == bsSingle) {
        // The same condition as in BorderSize; the two must stay alike, or the reserved space
        // won't match the border style.
        if (NewStyleControls && Ctl3D())
            Params.ExStyle |= win::WS_EX_CLIENTEDGE;
        else
            Params.Style |= win::WS_BORDER;
    }
}

int32_t TScrollBox::BorderSize() const {
    if (FBorderStyle != bsSingle)
        return 0;
    // Two pixels for the sunken edge, one for the flat frame. WM_NCPAINT uses this number to
    // choose what it draws.
    return NewStyleControls && Ctl3D() ? 2 : 1;
}

TRect TScrollBox::WidgetInsets() const {
    TRect insets = TScrollingWinControl::WidgetInsets();
    const int32_t b = BorderSize();
    // The border adds to the bars on all four sides: with a sunken edge and a vertical bar the
    // right inset grows by 17 + 2 = 19.
    return {insets.Left + b, insets.Top + b, insets.Right + b, insets.Bottom + b};
}

void TScrollBox::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case win::WM_NCPAINT: {
        // The inherited painting goes first, so the border is drawn on top of it.
        TScrollingWinControl::Dispatch(Message);
        auto dc = reinterpret_cast<win::HDC>(Message.WParam);
        if (!dc || !Widget() || BorderSize() == 0)
            break;
        // The frame follows the whole widget, not the client area, so it also encloses the scroll
        // bars.
        win::RECT r{0, 0, Widget()->width(), Widget()->height()};
        if (BorderSize() == 2)
            win::DrawEdge(dc, &r, win::EDGE_SUNKEN, win::BF_RECT);
        else
            win::FrameRect(dc, &r, win::GetSysColorBrush(win::COLOR_WINDOWFRAME));
        break;
    }
    case CM_CTL3DCHANGED:
        TScrollingWinControl::Dispatch(Message);
        // Without a border the 3D setting changes neither styles nor insets here, so the window
        // can stay.
        if (FBorderStyle == bsSingle) {
            RecreateWnd();
            ApplyWidgetGeometry();
            Realign();
        }
        break;
    default:
        TScrollingWinControl::Dispatch(Message);
        break;
    }
}

} // namespace vcl
