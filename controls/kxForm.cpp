/*
 * Adds behaviour to a form's window messages: Dispatch lets the base class act first and then
 * reports a new caption, corrects a drag rectangle or fires AfterShow. Construction has two
 * stages: the constructors set initial state, and AfterConstruction must then be called on the
 * finished object so that descendants' overrides take part. In the themed form a new scheme or
 * NativeTheme value ends in UpdateGradient followed by DoThemeChanged, so a handler already finds
 * the new gradient.
 */
#include "controls/kxForm.h"

#include "controls/kxVclUtils.h"
#include "controls/kxXPUtils.h"

using namespace vcl;

void KeepInWorkArea(win::RECT& Rect, const TRect& WorkArea) {
    int32_t dx = 0, dy = 0;
    // With an area from 0 to 1000, a rectangle from 950 to 1100 gets dx = -100 and ends at 850 to
    // 1000. One wider than the area, from -10 to 1200, takes the left branch and ends at 0 to
    // 1210, overhanging on the right.
    if (Rect.Left < WorkArea.Left)
        dx = WorkArea.Left - Rect.Left;
    else if (Rect.Right > WorkArea.Right)
        dx = WorkArea.Right - Rect.Right;
    if (Rect.Top < WorkArea.Top)
        dy = WorkArea.Top - Rect.Top;
    else if (Rect.Bottom > WorkArea.Bottom)
        dy = WorkArea.Bottom - Rect.Bottom;
    Rect.Left += dx;
    Rect.Right += dx;
    Rect.Top += dy;
    Rect.Bottom += dy;
}

// ---- TkxCustomForm ------------------------------------------------------------------

TkxCustomForm::TkxCustomForm(TComponent* AOwner, int32_t Dummy) : TForm(AOwner, Dummy) {
    SetDefaultMonitor(dmActiveForm);
}

void TkxCustomForm::AfterConstruction() {
    Initialize();
}

TkxCustomForm* TkxCustomForm::Initialize() {
    return this;
}

TModalResult TkxCustomForm::ShowModal() {
    // Everything is set before the inherited call, which returns only once the dialog has closed.
    FShownModally = true;
    SetPopupMode(pmAuto);
    if (BorderStyle() == bsSingle || BorderStyle() == bsSizeable) {
        TBorderIcons icons = BorderIcons();
        icons.Exclude(biMinimize);
        SetBorderIcons(icons);
    }
    return TForm::ShowModal();
}

TkxFormBounds TkxCustomForm::GetBounds() const {
    return {Left(), Top(), Width(), Height()};
}

void TkxCustomForm::SetBounds(const TkxFormBounds& Bounds) {
    // Four integers select the inherited overload, so this does not call itself. Negative
    // positions are valid on monitors left of or above the primary one, hence a special value for
    // them.
    SetBounds(Bounds.Left == kxKeepPosition ? Left() : Bounds.Left, Bounds.Top == kxKeepPosition ? Top() : Bounds.Top,
              Bounds.Width < 0 ? Width() : Bounds.Width, Bounds.Height < 0 ? Height() : Bounds.Height);
}

bool TkxCustomForm::GetOldCreateOrder() const {
    return false;
}

void TkxCustomForm::SetOldCreateOrder(bool) {}

void TkxCustomForm::TextChanged(const std::string&) {}

bool TkxCustomForm::HandleShortCut(TMessage& Message) {
    // The whole key data must match, previous-state bit included, so the repeats of a held key do
    // not recentre again.
    if (uint32_t(Message.LParam) != kxAltKeypadEnterKeyData || WindowState() != wsNormal)
        return false;
    RecenterForm(this, 0);
    return true;
}

bool TkxCustomForm::IsShortCut(TMessage& Message) {
    if (!Enabled() || !Screen || Screen->ActiveCustomForm() != this)
        return false;
    return HandleShortCut(Message) || TForm::IsShortCut(Message);
}

void TkxCustomForm::WMMoving(TMessage& Message) {
    TForm::Dispatch(Message);
    if (!FOnlyWorkAreaMoving || !Message.LParam || !Screen)
        return;
    // LParam points to the drag rectangle, and the system moves the window to whatever it holds on
    // return, so it is edited in place.
    auto* moving = reinterpret_cast<win::RECT*>(Message.LParam);
    // The move has happened already: the monitor is the one the window is moving onto.
    TMonitor* monitor = Screen->MonitorFromRect(TRect{moving->Left, moving->Top, moving->Right, moving->Bottom});
    KeepInWorkArea(*moving, monitor && !monitor->Primary() ? monitor->WorkareaRect() : Screen->WorkAreaRect());
}

void TkxCustomForm::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case win::WM_SETTEXT:
        TForm::Dispatch(Message);
        TextChanged(Text());
        break;
    case win::WM_MOVING:
        WMMoving(Message);
        break;
    case CM_SHOWINGCHANGED:
        TForm::Dispatch(Message);
        // The message also comes when the form is hidden, hence the test of Showing.
        if (Showing() && !(ComponentState() & csDesigning) && AfterShow)
            AfterShow(this);
        break;
    default:
        TForm::Dispatch(Message);
        break;
    }
}

// ---- TkxThemedForm ------------------------------------------------------------------

int32_t ThemedFormGradientKey(uint8_t Scheme, bool NativeTheme) {
    switch (Scheme) {
    case 1:
        return NativeTheme ? 1063315866 : -41735547;
    case 2:
        return 1559906064;
    case 3:
        return 390010791;
    case 4:
        return 121355380;
    case 5:
        return 352795595;
    default:
        return 0;
    }
}

TkxThemedForm::TkxThemedForm(TComponent* AOwner, int32_t Dummy) : TkxForm(AOwner, Dummy) {
    // Descendants' overrides take part once AfterConstruction runs; until then the
    // gradient is already the scheme's.
    FScheme = GetWindowsScheme();
    TkxThemedForm::UpdateGradient();
}

void TkxThemedForm::AfterConstruction() {
    // Initialize runs in here, so a descendant's settings are in place before the scheme is read
    // and announced.
    TkxForm::AfterConstruction();
    ReadScheme();
}

void TkxThemedForm::ReadScheme() {
    SetScheme(GetWindowsScheme());
}

void TkxThemedForm::SetScheme(uint8_t Value) {
    // There is no test for an equal value: a theme message rebuilds the gradient and notifies even
    // when the scheme number stays the same.
    FScheme = Value;
    UpdateGradient();
    DoThemeChanged();
}

void TkxThemedForm::DoThemeChanged() {
    if (OnThemeChanged)
        OnThemeChanged(this);
}

void TkxThemedForm::UpdateGradient() {
    SetupThemeGradient(FThemeGradient, ThemedFormGradientKey(FScheme, FNativeTheme));
}

void TkxThemedForm::SetNativeTheme(bool Value) {
    if (FNativeTheme == Value)
        return;
    FNativeTheme = Value;
    // During loading only the flag is stored; the next UpdateGradient picks it up.
    if (ComponentState() & csLoading)
        return;
    UpdateGradient();
    DoThemeChanged();
}

void TkxThemedForm::Dispatch(TMessage& Message) {
    TkxForm::Dispatch(Message);
    if (Message.Msg == win::WM_THEMECHANGED)
        ReadScheme();
}
