/*
 * Paints a control's background either as a plain fill or by having the parent draw into the
 * control's DC. DrawThemedBackground asks SolidBackground first; where the parent may show
 * through, it goes to the theme services or to PerformEraseBackground. That one sends the parent
 * WM_ERASEBKGND between two scope objects, which shift the origin and set the clipping and undo
 * both on leaving. The style helpers change the bit SolidBackground reads, and the shared
 * FThemeServices pointer is filled on the first request.
 */
#include "controls/kxThemes.h"

#include "platform/vcl/Messages.h"

using vcl::TControl;
using vcl::TControlStyle;
using vcl::TRect;

namespace {

TThemeServices* FThemeServices = nullptr;

const TControlStyle ThemeStyles{vcl::csNeedsBorderPaint, vcl::csParentBackground};

constexpr int32_t NoClip = 0x7FFFFFFF;

bool IsNoClip(const TRect& R) {
    return R.Left == NoClip && R.Top == NoClip && R.Right == NoClip && R.Bottom == NoClip;
}

// Moves the window origin for the parent's erase and puts it back, also when the parent
// raises.
class TOriginMove {
public:
    TOriginMove(TControl* Control, win::HDC DC, vcl::TPoint Offset) : FDC(DC) {
        // FMoved stays false on this path, so the destructor leaves the origin alone and FOld,
        // which was not filled, is not read.
        if (Offset.X == 0 || Offset.Y == 0)
            return;
        FMoved = true;
        win::GetWindowOrgEx(DC, &FOld);
        // With Offset (10, 20) a graphic control gets the origin (-10, -20), so the parent's point
        // (0, 0) lands on (10, 20). Another control with an old origin of (0, 0) gets (10, 20), so
        // the parent's point (10, 20) lands on (0, 0).
        if (dynamic_cast<vcl::TGraphicControl*>(Control) != nullptr)
            win::SetWindowOrgEx(DC, -Offset.X, -Offset.Y, nullptr);
        else
            win::SetWindowOrgEx(DC, FOld.X + Offset.X, FOld.Y + Offset.Y, nullptr);
    }
    ~TOriginMove() {
        if (FMoved)
            win::SetWindowOrgEx(FDC, FOld.X, FOld.Y, nullptr);
    }
    TOriginMove(const TOriginMove&) = delete;
    TOriginMove& operator=(const TOriginMove&) = delete;

private:
    win::HDC FDC;
    bool FMoved = false;
    win::POINT FOld;
};

// Clips to a rectangle and gives the DC back the clipping it had: its region, or none
// when it had none.
class TClipTo {
public:
    TClipTo(win::HDC DC, const TRect& R) : FDC(DC) {
        if (IsNoClip(R))
            return;
        FActive = true;
        FSaved = win::CreateRectRgn(0, 0, 0, 0);
        // GetClipRgn returns 1 only when the DC has a clip region and then copies it into FSaved.
        // Otherwise the destructor selects null, which removes the clipping; selecting the empty
        // FSaved would block all drawing.
        FHadClip = win::GetClipRgn(DC, FSaved) == 1;
        win::HRGN clip = win::CreateRectRgnIndirect(&R);
        win::SelectClipRgn(DC, clip);
        // SelectClipRgn works with a copy, so the region can be deleted while the clipping stays
        // in force.
        win::DeleteObject(clip);
    }
    ~TClipTo() {
        if (!FActive)
            return;
        win::SelectClipRgn(FDC, FHadClip ? FSaved : nullptr);
        win::DeleteObject(FSaved);
    }
    TClipTo(const TClipTo&) = delete;
    TClipTo& operator=(const TClipTo&) = delete;

private:
    win::HDC FDC;
    bool FActive = false;
    bool FHadClip = false;
    win::HRGN FSaved = nullptr;
};

// The order of the tests matters: Parent is checked for null before its colour is read. ColorToRGB
// resolves system colours, so a system colour and the plain colour it stands for count as equal.
bool SolidBackground(TControl* Control, vcl::TColor Color, bool CheckParentBackground) {
    return (Control->ComponentState() & vcl::csDesigning) != 0 || Control->Parent() == nullptr ||
           vcl::ColorToRGB(Color) != vcl::ColorToRGB(Control->Parent()->Color()) || !ThemeServices()->ThemesEnabled() ||
           (CheckParentBackground && !Control->ControlStyle().Contains(vcl::csParentBackground));
}

} // namespace

TThemeServices* ThemeServices() {
    if (FThemeServices == nullptr)
        FThemeServices = new TThemeServices();
    return FThemeServices;
}

TControlStyle GetThemeStyle(const TControl* Control) {
    return Control->ControlStyle() * ThemeStyles;
}

// The product is the intersection of the two sets, so bits in Style outside ThemeStyles are
// dropped before the union.
void IncludeThemeStyle(TControl* Control, TControlStyle Style) {
    Control->SetControlStyle(Control->ControlStyle() + Style * ThemeStyles);
}

void ExcludeThemeStyle(TControl* Control, TControlStyle Style) {
    Control->SetControlStyle(Control->ControlStyle() - Style * ThemeStyles);
}

bool GetParentBackground(const TControl* Control) {
    return Control->ControlStyle().Contains(vcl::csParentBackground);
}

void SetParentBackground(TControl* Control, bool Value) {
    if (GetParentBackground(Control) == Value)
        return;
    if (Value)
        IncludeThemeStyle(Control, {vcl::csParentBackground});
    else
        ExcludeThemeStyle(Control, {vcl::csParentBackground});
    Control->Invalidate();
}

void DrawThemedBackground(TControl* Control, vcl::TCanvas* Canvas, const TRect& Rect, vcl::TColor Color,
                          bool CheckParentBackground) {
    if (SolidBackground(Control, Color, CheckParentBackground)) {
        const vcl::TColor previous = Canvas->Brush()->Color();
        // The brush is touched only when its colour differs, and the caller gets it back with the
        // colour it had.
        const bool change = previous != Color;
        if (change)
            Canvas->Brush()->SetColor(Color);
        Canvas->FillRect(Rect);
        if (change)
            Canvas->Brush()->SetColor(previous);
        return;
    }
    auto* window = dynamic_cast<vcl::TWinControl*>(Control);
    if (window != nullptr && !window->DoubleBuffered())
        ThemeServices()->DrawParentBackground(window, Canvas->Handle(), nullptr, false, &Rect);
    else
        PerformEraseBackground(Control, Canvas->Handle(), Rect);
}

void DrawThemedBackground(TControl* Control, vcl::TCanvas* Canvas, const TRect& Rect, bool CheckParentBackground) {
    DrawThemedBackground(Control, Canvas, Rect, Canvas->Brush()->Color(), CheckParentBackground);
}

void PerformEraseBackground(TControl* Control, win::HDC DC, vcl::TPoint Offset, const TRect& Rect) {
    if (Control->Parent() == nullptr)
        return;
    TOriginMove origin(Control, DC, Offset);
    TClipTo clip(DC, Rect);
    const auto dc = reinterpret_cast<win::WPARAM>(DC);
    // The DC goes in both parameters: by VCL convention a double-buffered window erases directly
    // only when the two are equal.
    Control->Parent()->Perform(win::WM_ERASEBKGND, dc, win::LPARAM(dc));
}

void PerformEraseBackground(TControl* Control, win::HDC DC, const TRect& Rect) {
    PerformEraseBackground(Control, DC, vcl::TPoint{Control->Left(), Control->Top()}, Rect);
}

void PaintParentUnder(TControl* Control, win::HDC DC) {
    vcl::TWinControl* parent = Control->Parent();
    if (parent == nullptr)
        return;
    // RestoreDC with this level also drops states that the parent saved above it and did not
    // restore.
    const int saved = win::SaveDC(DC);
    try {
        win::POINT old;
        win::GetWindowOrgEx(DC, &old);
        win::SetWindowOrgEx(DC, old.X + Control->Left(), old.Y + Control->Top(), nullptr);
        const TRect client = parent->ClientRect();
        // IntersectClipRect takes logical coordinates, so it must follow the origin move for the
        // parent's client rectangle to fit.
        win::IntersectClipRect(DC, client.Left, client.Top, client.Right, client.Bottom);
        const auto dc = reinterpret_cast<win::WPARAM>(DC);
        parent->Perform(win::WM_ERASEBKGND, dc, win::LPARAM(dc));
        // A DC in WParam makes a VCL window paint into it instead of its own; the erase has to
        // come first or it would cover this painting.
        parent->Perform(win::WM_PAINT, dc, 0);
    } catch (...) {
        win::RestoreDC(DC, saved);
        throw;
    }
    win::RestoreDC(DC, saved);
}

void FinalizeKxThemes() {
    delete FThemeServices;
    // Clearing the pointer lets a second call do nothing and a later ThemeServices call make a new
    // object.
    FThemeServices = nullptr;
}
