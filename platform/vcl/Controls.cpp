/*
 * Gives visual controls their Windows-style behaviour on top of Qt widgets. Property setters store
 * the new value and then report it through Perform, which runs WndProc for filtering and Dispatch
 * for choosing the handler, so subclasses can step in at either stage. A windowed control has a
 * QWidget that is created when its handle is needed or it is about to show; a graphic control has
 * none, and its parent paints it, hit-tests it and forwards mouse messages to it. Mouse capture
 * and the map from widgets to controls live in the shared AdapterState(), so controls and widgets
 * take themselves out of it when they go. New sizes pass through CheckNewSize before they are
 * stored, and the anchors and the parent's alignment follow.
 */
#include "platform/vcl/Controls.h"

#include "platform/vcl/ControlsDrag.h"
#include "platform/vcl/ControlsQtAdapter.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/SysConst.h"
#include "platform/win/CodePage.h"
#include "platform/win/Gdi.h"
#include "platform/win/User.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <unordered_map>

namespace vcl {

const TResStringRec SCannotFocus{"Ein deaktiviertes oder unsichtbares Fenster kann nicht den Fokus erhalten"};
// The %s takes the control's Name, passed by GetClientOrigin and CreateWnd when they throw.
const TResStringRec SParentRequired{"Element '%s' hat kein übergeordnetes Fenster"};
const TResStringRec SControlParentSetToSelf{"Ein Steuerelement kann nicht sich selbst übergeordnet sein"};

namespace {

// The colour goes through ColorToRGB first because a TColor may be symbolic, such as the
// clHighlight used for the palette, and has no red, green and blue parts of its own.
QColor qtColor(TColor c) {
    win::COLORREF rgb = ColorToRGB(c);
    return QColor(win::GetRValue(rgb), win::GetGValue(rgb), win::GetBValue(rgb));
}

// Removes the first entry with this address and does nothing when there is none. The comparison is
// on raw addresses, so callers pass a pointer already cast to the list's element type, as Remove
// does with its TWinControl pointer.
template <class T> void eraseItem(std::vector<T*>& list, const void* item) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end())
        list.erase(it);
}

} // namespace

// ---- Helpers ------------------------------------------------------------------------

TAnchors AnchorAlign(TAlign Value) {
    // An aligned control is anchored to the edge it sits on and to both neighbouring edges. With
    // alTop the left and right anchors let the width follow the parent, while the missing bottom
    // anchor keeps the height.
    switch (Value) {
    case alTop:
        return {akLeft, akTop, akRight};
    case alBottom:
        return {akLeft, akRight, akBottom};
    case alLeft:
        return {akLeft, akTop, akBottom};
    case alRight:
        return {akRight, akTop, akBottom};
    case alClient:
        return {akLeft, akTop, akRight, akBottom};
    default:
        return {akLeft, akTop};
    }
}

// Shift and Ctrl come from the key state, which is negative while a key is down. Alt comes from
// the message's own key data, so it reflects the moment of the key press.
TShiftState KeyDataToShiftState(uint32_t KeyData) {
    TShiftState result;
    if (win::GetKeyState(win::VK_SHIFT) < 0)
        result.Include(ssShift);
    if (win::GetKeyState(win::VK_CONTROL) < 0)
        result.Include(ssCtrl);
    if (KeyData & uint32_t(win::KF_ALTDOWN_BIT))
        result.Include(ssAlt);
    return result;
}

TShiftState KeysToShiftState(uint16_t Keys) {
    TShiftState result;
    if (Keys & win::MK_SHIFT)
        result.Include(ssShift);
    if (Keys & win::MK_CONTROL)
        result.Include(ssCtrl);
    if (Keys & win::MK_LBUTTON)
        result.Include(ssLeft);
    if (Keys & win::MK_RBUTTON)
        result.Include(ssRight);
    if (Keys & win::MK_MBUTTON)
        result.Include(ssMiddle);
    // The MK_ flags of a mouse message have no bit for Alt, so it has to be read from the key
    // state.
    if (win::GetKeyState(win::VK_MENU) < 0)
        result.Include(ssAlt);
    return result;
}

// For callers with no message at hand: keys and mouse buttons alike are read from the key state,
// where a negative value means pressed.
TShiftState KeyboardStateToShiftState() {
    TShiftState result;
    if (win::GetKeyState(win::VK_SHIFT) < 0)
        result.Include(ssShift);
    if (win::GetKeyState(win::VK_CONTROL) < 0)
        result.Include(ssCtrl);
    if (win::GetKeyState(win::VK_MENU) < 0)
        result.Include(ssAlt);
    if (win::GetKeyState(win::VK_LBUTTON) < 0)
        result.Include(ssLeft);
    if (win::GetKeyState(win::VK_RBUTTON) < 0)
        result.Include(ssRight);
    if (win::GetKeyState(win::VK_MBUTTON) < 0)
        result.Include(ssMiddle);
    return result;
}

// A hint holds a short and a long text divided by the first bar: "Open|Opens a file" gives "Open"
// here. Without a bar the whole hint serves as both texts.
std::string GetShortHint(const std::string& Hint) {
    size_t bar = Hint.find('|');
    return bar == std::string::npos ? Hint : Hint.substr(0, bar);
}

// Returns what follows the first bar, so "Open|Opens a file" gives "Opens a file" and "a|b|c"
// gives "b|c". A hint that ends in its bar gives an empty long text.
std::string GetLongHint(const std::string& Hint) {
    size_t bar = Hint.find('|');
    return bar == std::string::npos ? Hint : Hint.substr(bar + 1);
}

// ---- TSizeConstraints ---------------------------------------------------------------

void TSizeConstraints::Assign(const TPersistent* Source) {
    if (auto* s = dynamic_cast<const TSizeConstraints*>(Source)) {
        // The fields are copied directly and not through the setters, which would adjust the
        // opposite limit halfway through and call OnChange several times. One Change at the end
        // reports the finished set.
        FMinHeight = s->FMinHeight;
        FMaxHeight = s->FMaxHeight;
        FMinWidth = s->FMinWidth;
        FMaxWidth = s->FMaxWidth;
        Change();
        return;
    }
    TPersistent::Assign(Source);
}

// Zero means no limit. A maximum below the current minimum pulls the minimum down with it: with a
// minimum of 100, setting the maximum to 80 leaves both at 80. A maximum of 0 leaves the minimum
// alone.
void TSizeConstraints::SetMaxHeight(int32_t Value) {
    if (Value == FMaxHeight)
        return;
    FMaxHeight = Value;
    if (Value > 0 && Value < FMinHeight)
        FMinHeight = Value;
    Change();
}

void TSizeConstraints::SetMaxWidth(int32_t Value) {
    if (Value == FMaxWidth)
        return;
    FMaxWidth = Value;
    if (Value > 0 && Value < FMinWidth)
        FMinWidth = Value;
    Change();
}

// The mirror of SetMaxHeight: with a maximum of 80, setting the minimum to 120 raises the maximum
// to 120. A maximum of 0 is no limit and stays 0.
void TSizeConstraints::SetMinHeight(int32_t Value) {
    if (Value == FMinHeight)
        return;
    FMinHeight = Value;
    if (FMaxHeight > 0 && Value > FMaxHeight)
        FMaxHeight = Value;
    Change();
}

void TSizeConstraints::SetMinWidth(int32_t Value) {
    if (Value == FMinWidth)
        return;
    FMinWidth = Value;
    if (FMaxWidth > 0 && Value > FMaxWidth)
        FMaxWidth = Value;
    Change();
}

// TControl's constructor connects OnChange to AdjustSize, so a changed limit takes effect on the
// control's current size at once.
void TSizeConstraints::Change() {
    if (OnChange)
        OnChange(this);
}

// ---- TControlActionLink -------------------------------------------------------------

TControlActionLink::TControlActionLink(TControl* AClient) : TActionLink(AClient), FClient(AClient) {}

// A property counts as linked while the control still shows the action's value. Once the control
// has been given a caption of its own, the two differ and later changes of the action's caption
// pass it by. The other Linked tests below work the same way.
bool TControlActionLink::IsCaptionLinked() {
    return TActionLink::IsCaptionLinked() && FClient->Caption() == CustomAction()->Caption();
}

bool TControlActionLink::IsEnabledLinked() {
    return TActionLink::IsEnabledLinked() && FClient->Enabled() == CustomAction()->Enabled();
}

bool TControlActionLink::IsHelpContextLinked() {
    return TActionLink::IsHelpContextLinked() && FClient->HelpContext() == CustomAction()->HelpContext();
}

bool TControlActionLink::IsHintLinked() {
    return TActionLink::IsHintLinked() && FClient->Hint() == CustomAction()->Hint();
}

bool TControlActionLink::IsVisibleLinked() {
    return TActionLink::IsVisibleLinked() && FClient->Visible() == CustomAction()->Visible();
}

// The control's own OnClick, when it has one, stands in for the action's handler.
bool TControlActionLink::IsOnExecuteLinked() {
    return TActionLink::IsOnExecuteLinked() && !FClient->OnClick;
}

// The link test compares the control with the action's present caption, so this has to be called
// before the action stores the new one. Afterwards the two would differ and the control would be
// skipped. The same holds for the setters below.
void TControlActionLink::SetCaption(const std::string& Value) {
    if (IsCaptionLinked())
        FClient->SetCaption(Value);
}

void TControlActionLink::SetEnabled(bool Value) {
    if (IsEnabledLinked())
        FClient->SetEnabled(Value);
}

void TControlActionLink::SetHelpContext(int32_t Value) {
    if (IsHelpContextLinked())
        FClient->SetHelpContext(Value);
}

void TControlActionLink::SetHint(const std::string& Value) {
    if (IsHintLinked())
        FClient->SetHint(Value);
}

void TControlActionLink::SetVisible(bool Value) {
    if (IsVisibleLinked())
        FClient->SetVisible(Value);
}

// ---- TControl -----------------------------------------------------------------------

TControl::TControl(TComponent* AOwner)
    : TComponent(AOwner), FConstraints(std::make_unique<TSizeConstraints>(this)),
      FFont(std::make_unique<TFont>()), FControlStyle{csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks} {
    // From here on a change inside the font or the constraints reaches the control without going
    // through one of its setters. The handlers capture this, which holds because both objects are
    // owned by the control.
    FFont->OnChange = [this](TObject*) { FontChanged(); };
    FConstraints->OnChange = [this](TObject*) { AdjustSize(); };
}

TControl::~TControl() {
    // The drag manager, the application and the adapter state may still point at this control, so
    // they are told or cleared before the object goes.
    TDragManager::ControlDestroyed(this);
    if (Application)
        Application->ControlDestroyed(this);
    if (AdapterState().CaptureControl == this)
        AdapterState().CaptureControl = nullptr;
    if (AdapterState().MouseControl == this)
        AdapterState().MouseControl = nullptr;
    if (FParent)
        FParent->RemoveControl(this);
    FActionLink.reset();
}

// A control leaves its old parent completely before it enters the new one, so it is in at most one
// parent's lists. A null parent just detaches it.
void TControl::SetParent(TWinControl* AParent) {
    if (FParent == AParent)
        return;
    if (AParent == this)
        throw EInvalidOperation(SControlParentSetToSelf);
    if (FParent)
        FParent->RemoveControl(this);
    if (AParent) {
        AParent->InsertControl(this);
        // The anchor rules are measured against the parent's client size, so they can be recorded
        // only after the insertion has set FParent.
        UpdateAnchorRules();
    }
}

void TControl::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
    // CheckNewSize receives the size by reference and may alter it, so the comparison below uses
    // the adjusted values. With a minimum width of 100, a request for 60 becomes 100, and if the
    // control is already 100 wide at that place nothing more happens.
    if (!CheckNewSize(AWidth, AHeight))
        return;
    if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight)
        return;
    // The area the control is leaving has to be marked for repainting before the fields change;
    // the Invalidate further down marks the area it moves to.
    InvalidateControl(FVisible, false);
    FLeft = ALeft;
    FTop = ATop;
    FWidth = AWidth;
    FHeight = AHeight;
    UpdateAnchorRules();
    Invalidate();
    Perform(win::WM_WINDOWPOSCHANGED);
    RequestAlign();
    if (!(ComponentState() & csLoading))
        Resize();
}

// A graphic control has no border or frame, so its client area is its full size. TWinControl
// subtracts its insets.
TRect TControl::GetClientRect() const {
    return {0, 0, FWidth, FHeight};
}

// The origin is found by adding up positions through the chain of parents, so a graphic control
// without a parent has no place on the screen and throws.
TPoint TControl::GetClientOrigin() const {
    if (!FParent)
        throw EInvalidOperation(SParentRequired, {Name()});
    TPoint p = FParent->ClientOrigin();
    return {p.X + FLeft, p.Y + FTop};
}

void TControl::SetClientSize(const TPoint& Value) {
    TRect client = GetClientRect();
    SetBounds(FLeft, FTop, FWidth - client.Right + Value.X, FHeight - client.Bottom + Value.Y);
}

TPoint TControl::ClientToScreen(const TPoint& Point) const {
    TPoint origin = ClientOrigin();
    return {Point.X + origin.X, Point.Y + origin.Y};
}

TPoint TControl::ScreenToClient(const TPoint& Point) const {
    TPoint origin = ClientOrigin();
    return {Point.X - origin.X, Point.Y - origin.Y};
}

// Sets the anchors that suit the new alignment and then fits the size. The parent is asked to
// align even when the value is unchanged.
void TControl::SetAlign(TAlign Value) {
    if (FAlign != Value) {
        TAlign old = FAlign;
        FAlign = Value;
        SetAnchors(AnchorAlign(Value));
        if (!(ComponentState() & csLoading)) {
            bool oldVertical = old == alTop || old == alBottom;
            bool newHorizontal = Value == alLeft || Value == alRight;
            // Turning from a horizontal bar into a vertical one, or back, swaps width and height:
            // a 200 by 20 control going from alTop to alLeft becomes 20 wide and 200 high. From
            // alTop to alBottom oldVertical is true and newHorizontal false, so the shape is kept.
            // With alNone or alClient on either side there is no bar to turn.
            if (oldVertical == newHorizontal && old != alNone && old != alClient && Value != alNone &&
                Value != alClient)
                SetBounds(FLeft, FTop, FHeight, FWidth);
            else
                AdjustSize();
        }
    }
    RequestAlign();
}

void TControl::SetAnchors(TAnchors Value) {
    if (FAnchors == Value)
        return;
    FAnchors = Value;
    // While loading, the bounds may not be final yet; Loaded records the rules once they are.
    if (!(ComponentState() & csLoading))
        UpdateAnchorRules();
}

// Records what the control must keep when its parent is resized later, along with the parent's
// client size at this moment as the point of reference.
void TControl::UpdateAnchorRules() {
    // During alignment the bounds being set are themselves results of the rules. Recording them
    // would replace the reference with an intermediate state.
    if (FControlState.Contains(csAligning) || (ComponentState() & csLoading))
        return;
    // With the default anchors the control keeps its position and size when the parent grows, so
    // no rule is needed and the stored parent width is set to 0.
    if (FAnchors == TAnchors{akLeft, akTop}) {
        FOriginalParentSize.X = 0;
        return;
    }
    // What is kept depends on the anchors. For a control with Left 10 and Width 80, left and right
    // together store the width 80, right alone stores the position 10, and neither stores the
    // centre, 10 + 80 / 2 = 50. The vertical rule below follows the same pattern.
    if (FAnchors.Contains(akRight))
        FAnchorRules.X = FAnchors.Contains(akLeft) ? FWidth : FLeft;
    else
        FAnchorRules.X = FLeft + FWidth / 2;
    if (FAnchors.Contains(akBottom))
        FAnchorRules.Y = FAnchors.Contains(akTop) ? FHeight : FTop;
    else
        FAnchorRules.Y = FTop + FHeight / 2;
    if (FParent) {
        TRect client = FParent->ClientRect();
        FOriginalParentSize = {client.Right, client.Bottom};
    }
}

void TControl::SetAutoSize(bool Value) {
    if (FAutoSize == Value)
        return;
    FAutoSize = Value;
    if (Value)
        AdjustSize();
}

// Asking for the current bounds again looks idle, but SetBounds first runs the size through
// CheckNewSize. New constraints or automatic sizing are applied that way, and if they change
// nothing SetBounds returns early.
void TControl::AdjustSize() {
    if (!(ComponentState() & csLoading))
        SetBounds(FLeft, FTop, FWidth, FHeight);
}

// An override writes the size it prefers into the two references, and CheckNewSize compares them
// with the size that was asked for.
bool TControl::CanAutoSize(int32_t&, int32_t&) {
    return true;
}

// An override can refuse a size by returning false or correct it through the references.
// CheckNewSize may ask twice, the second time with the automatic size.
bool TControl::CanResize(int32_t&, int32_t&) {
    return true;
}

void TControl::ConstrainedResize(int32_t&, int32_t&, int32_t&, int32_t&) {}

// Brings the size within the limits, where 0 or less means no limit. With a width range of 50 to
// 200, 250 becomes 200 and 30 becomes 50.
void TControl::DoConstrainedResize(int32_t& NewWidth, int32_t& NewHeight) {
    int32_t minW = FConstraints->MinWidth(), minH = FConstraints->MinHeight();
    int32_t maxW = FConstraints->MaxWidth(), maxH = FConstraints->MaxHeight();
    // The hook works on local copies of the limits, so an override can tighten them for this one
    // request without touching the stored constraints.
    ConstrainedResize(minW, minH, maxW, maxH);
    if (minW > 0 && NewWidth < minW)
        NewWidth = minW;
    else if (maxW > 0 && NewWidth > maxW)
        NewWidth = maxW;
    if (minH > 0 && NewHeight < minH)
        NewHeight = minH;
    else if (maxH > 0 && NewHeight > maxH)
        NewHeight = maxH;
}

// Decides whether a size is acceptable and puts the final one into the arguments. The work is done
// on copies, so a refused request leaves the caller's values as they were.
bool TControl::CheckNewSize(int32_t& NewWidth, int32_t& NewHeight) {
    int32_t w = NewWidth, h = NewHeight;
    if (!CanResize(w, h))
        return false;
    DoConstrainedResize(w, h);
    int32_t w2 = w, h2 = h;
    // Without AutoSize the constrained size stands. With it, the control must want exactly that
    // size. If it prefers another, that one goes through CanResize and the limits in turn: asked
    // for 100 by 30 with a preferred height of 21, the call ends with 100 by 21.
    bool ok = !FAutoSize || (CanAutoSize(w2, h2) && w2 == w && h2 == h);
    if (!ok && CanResize(w2, h2)) {
        DoConstrainedResize(w2, h2);
        ok = true;
    }
    if (ok) {
        NewWidth = w2;
        NewHeight = h2;
    }
    return ok;
}

void TControl::SetVisible(bool Value) {
    if (FVisible == Value)
        return;
    // The hook runs while FVisible still holds the old value; the message comes after the change,
    // because its handlers read the new one. The alignment follows since a control that appears or
    // disappears changes the space left for its siblings.
    VisibleChanging();
    FVisible = Value;
    Perform(CM_VISIBLECHANGED, Value ? 1 : 0);
    RequestAlign();
}

void TControl::Show() {
    SetVisible(true);
}

void TControl::Hide() {
    SetVisible(false);
}

void TControl::SetEnabled(bool Value) {
    if (FEnabled == Value)
        return;
    FEnabled = Value;
    Perform(CM_ENABLEDCHANGED);
}

void TControl::SetColor(TColor Value) {
    if (FColor == Value)
        return;
    FColor = Value;
    // A colour set directly ends the following of the parent's colour. CMParentColorChanged also
    // comes through here and sets the flag again afterwards.
    FParentColor = false;
    Perform(CM_COLORCHANGED);
}

void TControl::SetParentColor(bool Value) {
    if (FParentColor == Value)
        return;
    FParentColor = Value;
    // While the control is being read the message is held back, and Loaded sends it once reading
    // is over. Switching the flag off sends it too, but the handler then returns because the flag
    // is already false.
    if (FParent && !(ComponentState() & csReading))
        Perform(CM_PARENTCOLORCHANGED);
}

void TControl::SetParentFont(bool Value) {
    if (FParentFont == Value)
        return;
    FParentFont = Value;
    if (FParent && !(ComponentState() & csReading))
        Perform(CM_PARENTFONTCHANGED);
}

// Runs on changes to the font object, even those made directly on it, and takes them as the
// control's own choice. When the change came from the parent, CMParentFontChanged restores the
// flag after its Assign.
void TControl::FontChanged() {
    FParentFont = false;
    Perform(CM_FONTCHANGED);
}

std::string TControl::GetText() const {
    return FText;
}

void TControl::SetTextBuf(const std::string& Value) {
    FText = Value;
}

void TControl::SetText(const std::string& Value) {
    if (GetText() == Value)
        return;
    // Through WM_SETTEXT, so that a class that handles it sees the new text.
    Perform(win::WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Value.c_str()));
    // Sent after the text has been stored, so handlers that call GetText see the new value.
    Perform(CM_TEXTCHANGED);
}

void TControl::SetShowHint(bool Value) {
    if (FShowHint == Value)
        return;
    FShowHint = Value;
    // Like the colour and the font, a value set directly detaches the control from its parent.
    // CMParentShowHintChanged puts the flag back when the value came from there.
    FParentShowHint = false;
    Perform(CM_SHOWHINTCHANGED);
}

void TControl::SetParentShowHint(bool Value) {
    if (FParentShowHint == Value)
        return;
    FParentShowHint = Value;
    if (FParent && !(ComponentState() & csReading))
        Perform(CM_PARENTSHOWHINTCHANGED);
}

void TControl::SetCursor(TCursor Value) {
    if (FCursor == Value)
        return;
    FCursor = Value;
    Perform(CM_CURSORCHANGED);
}

// The menu is not owned by the control and may be destroyed first. The free notification makes it
// report that to Notification, which clears the pointer; the request to the previous menu is
// withdrawn before the switch.
void TControl::SetPopupMenu(TPopupMenu* Value) {
    if (FPopupMenu == Value)
        return;
    if (FPopupMenu)
        FPopupMenu->RemoveFreeNotification(this);
    FPopupMenu = Value;
    if (Value)
        Value->FreeNotification(this);
}

TBasicAction* TControl::Action() const {
    return FActionLink ? FActionLink->Action() : nullptr;
}

// Connects the control with an action through a link object that is created on first use and kept
// when one action replaces another. A null action drops the link, after which the control keeps
// the values it last received.
void TControl::SetAction(TBasicAction* Value) {
    if (!Value) {
        FActionLink.reset();
        FControlStyle.Exclude(csActionClient);
        return;
    }
    FControlStyle.Include(csActionClient);
    if (!FActionLink)
        FActionLink = GetActionLinkClass()(this);
    FActionLink->SetAction(Value);
    FActionLink->OnChange = [this](TObject* Sender) { DoActionChange(Sender); };
    // An action that is still loading passes true here, so properties the control already has are
    // not overwritten by it. For an action that is complete, its values win.
    ActionChange(Value, (Value->ComponentState() & csLoading) != 0);
    // If the action is destroyed first, Notification drops the link that would otherwise point to
    // it.
    Value->FreeNotification(this);
}

// A subclass with further properties to link overrides this to have SetAction build its own link
// type.
TControlActionLinkClass TControl::GetActionLinkClass() const {
    return &MakeActionLink<TControlActionLink>;
}

void TControl::DoActionChange(TObject* Sender) {
    if (Sender == Action())
        ActionChange(Sender, false);
}

// Copies the action's values to the control. With CheckDefaults a property is replaced only while
// it looks untouched: a caption that is empty or equals the control's name is taken over, while
// one such as "Store" stays. Without CheckDefaults the action's values are applied
// unconditionally. A sender that is not a TCustomAction is ignored.
void TControl::ActionChange(TObject* Sender, bool CheckDefaults) {
    auto* action = dynamic_cast<TCustomAction*>(Sender);
    if (!action)
        return;
    if (!CheckDefaults || Caption().empty() || Caption() == Name())
        SetCaption(action->Caption());
    if (!CheckDefaults || Enabled())
        SetEnabled(action->Enabled());
    if (!CheckDefaults || FHint.empty())
        SetHint(action->Hint());
    if (!CheckDefaults || FVisible)
        SetVisible(action->Visible());
    if (!CheckDefaults || FHelpContext == 0)
        SetHelpContext(action->HelpContext());
}

void TControl::InitiateAction() {
    if (FActionLink)
        FActionLink->Update();
}

bool TControl::MouseCapture() const {
    return GetCaptureControl() == this;
}

void TControl::SetMouseCapture(bool Value) {
    // This test also keeps a control from releasing a capture that another one holds: for a
    // control without the capture, false is already the current state.
    if (MouseCapture() == Value)
        return;
    SetCaptureControl(Value ? this : nullptr);
}

// A graphic control has no widget, so its rectangle is marked on the parent's. Its position counts
// from the parent's client area while the widget's coordinates include the border, so the insets
// are added: Left 10 inside a border of 2 starts at 12.
void TControl::InvalidateControl(bool IsVisible, bool) {
    if (!IsVisible || !FParent || !FParent->HandleAllocated())
        return;
    TRect insets = FParent->WidgetInsets();
    FParent->Widget()->update(insets.Left + FLeft, insets.Top + FTop, FWidth, FHeight);
}

void TControl::Invalidate() {
    InvalidateControl(FVisible, FControlStyle.Contains(csOpaque));
}

void TControl::Update() {
    if (FParent)
        FParent->Update();
}

void TControl::Repaint() {
    Invalidate();
    Update();
}

// Graphic siblings are painted in list order and hit-tested from the end, so the last entry is the
// topmost one.
void TControl::BringToFront() {
    if (!FParent)
        return;
    auto& list = FParent->FControls;
    auto it = std::find(list.begin(), list.end(), this);
    if (it != list.end()) {
        list.erase(it);
        list.push_back(this);
        Invalidate();
    }
}

void TControl::SendToBack() {
    if (!FParent)
        return;
    auto& list = FParent->FControls;
    auto it = std::find(list.begin(), list.end(), this);
    if (it != list.end()) {
        list.erase(it);
        list.insert(list.begin(), this);
        Invalidate();
    }
}

// Handles the message before it returns, so pointers in the parameters need to stay valid only for
// the duration of the call. A replaced window procedure takes the place of WndProc.
LRESULT TControl::Perform(UINT Msg, WPARAM WParam, LPARAM LParam) {
    TMessage message{Msg, WParam, LParam, 0};
    if (FWindowProc)
        FWindowProc(message);
    else
        WndProc(message);
    return message.Result;
}

// Someone who replaces the procedure fetches the present one here first and calls it for messages
// they do not handle. Without a replacement, the result wraps the virtual WndProc, so the
// overrides of subclasses stay in the chain.
TControl::TWndMethod TControl::WindowProc() {
    if (FWindowProc)
        return FWindowProc;
    return [this](TMessage& Message) { WndProc(Message); };
}

void TControl::WndProc(TMessage& Message) {
    UINT msg = Message.Msg;
    // A drag in progress gets the mouse messages and key presses before anything else. Those it
    // consumes do not reach the control.
    if (((msg >= win::WM_MOUSEFIRST && msg <= win::WM_MOUSELAST) || msg == win::WM_KEYDOWN) &&
        TDragManager::SourceMessage(this, Message))
        return;
    if (msg == win::WM_LBUTTONDOWN && FDragMode == dmAutomatic && !Dragging())
        BeginDrag(false);
    if (msg >= win::WM_KEYFIRST && msg <= win::WM_KEYLAST) {
        TCustomForm* form = GetParentForm(this);
        // The parent form may claim a key before the control sees it.
        if (form && form->WantChildKey(this, Message))
            return;
    } else if (msg >= win::WM_MOUSEFIRST && msg <= win::WM_MOUSELAST) {
        // A control that does not want double clicks gets a second press in place of one. The
        // distance between the two messages is the same for the three buttons, so one subtraction
        // serves: WM_RBUTTONDBLCLK turns into WM_RBUTTONDOWN.
        if (!FControlStyle.Contains(csDoubleClicks) &&
            (msg == win::WM_LBUTTONDBLCLK || msg == win::WM_RBUTTONDBLCLK || msg == win::WM_MBUTTONDBLCLK))
            Message.Msg -= win::WM_LBUTTONDBLCLK - win::WM_LBUTTONDOWN;
        // This looks at Message.Msg and not at the saved msg, so that a converted double click is
        // treated as the press it has become.
        switch (Message.Msg) {
        case win::WM_MOUSEMOVE:
            if (Application)
                Application->HintMouseMessage(this, Message);
            break;
        case win::WM_LBUTTONDOWN:
        case win::WM_LBUTTONDBLCLK:
            // Remembers that the left button is down, so that WMCancelMode knows whether it has to
            // end a press.
            FControlState.Include(csLButtonDown);
            break;
        case win::WM_LBUTTONUP:
            FControlState.Exclude(csLButtonDown);
            break;
        default:
            break;
        }
    }
    Dispatch(Message);
}

// Each case calls a handler for one message. Messages without a case end in DefaultHandler, which
// for a windowed control passes them on to the widget.
void TControl::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case CM_DRAG:
        CMDrag(Message);
        break;
    case win::WM_LBUTTONDOWN:
        WMLButtonDown(Message);
        break;
    case win::WM_RBUTTONDOWN:
        WMRButtonDown(Message);
        break;
    case win::WM_MBUTTONDOWN:
        WMMButtonDown(Message);
        break;
    case win::WM_LBUTTONDBLCLK:
        WMLButtonDblClk(Message);
        break;
    case win::WM_RBUTTONDBLCLK:
        WMRButtonDblClk(Message);
        break;
    case win::WM_MBUTTONDBLCLK:
        WMMButtonDblClk(Message);
        break;
    case win::WM_MOUSEMOVE:
        WMMouseMove(Message);
        break;
    case win::WM_LBUTTONUP:
        WMLButtonUp(Message);
        break;
    case win::WM_RBUTTONUP:
        WMRButtonUp(Message);
        break;
    case win::WM_MBUTTONUP:
        WMMButtonUp(Message);
        break;
    case win::WM_MOUSEWHEEL:
        WMMouseWheel(Message);
        break;
    case win::WM_CANCELMODE:
        WMCancelMode(Message);
        break;
    case win::WM_CONTEXTMENU:
        WMContextMenu(Message);
        break;
    case CM_VISIBLECHANGED:
        CMVisibleChanged(Message);
        break;
    case CM_ENABLEDCHANGED:
        CMEnabledChanged(Message);
        break;
    case CM_FONTCHANGED:
        CMFontChanged(Message);
        break;
    case CM_COLORCHANGED:
        CMColorChanged(Message);
        break;
    case CM_PARENTFONTCHANGED:
        CMParentFontChanged(Message);
        break;
    case CM_PARENTCOLORCHANGED:
        CMParentColorChanged(Message);
        break;
    case CM_PARENTSHOWHINTCHANGED:
        CMParentShowHintChanged(Message);
        break;
    case CM_HITTEST:
        CMHitTest(Message);
        break;
    case CM_MOUSEENTER:
        CMMouseEnter(Message);
        break;
    case CM_MOUSELEAVE:
        CMMouseLeave(Message);
        break;
    case CM_MOUSEWHEEL:
        CMMouseWheel(Message);
        break;
    default:
        DefaultHandler(Message);
        break;
    }
}

// At this level only a new text has a default effect, and a null pointer counts as an empty text.
// TWinControl extends this with delivery to the widget.
void TControl::DefaultHandler(TMessage& Message) {
    if (Message.Msg == win::WM_SETTEXT) {
        SetTextBuf(Message.LParam ? reinterpret_cast<const char*>(Message.LParam) : "");
        Message.Result = 1;
    }
}

// The control's own handler replaces the action and does not run in addition to it, which matches
// the test in IsOnExecuteLinked.
void TControl::Click() {
    if (OnClick)
        OnClick(this);
    else if (FActionLink)
        FActionLink->Execute(this);
}

void TControl::DblClick() {
    if (OnDblClick)
        OnDblClick(this);
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    if (OnMouseDown)
        OnMouseDown(this, Button, Shift, X, Y);
}

void TControl::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
    if (OnMouseMove)
        OnMouseMove(this, Shift, X, Y);
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    if (OnMouseUp)
        OnMouseUp(this, Button, Shift, X, Y);
}

// OnMouseWheel gets the whole delta first. If it does not handle it, the delta is divided into
// steps.
bool TControl::DoMouseWheel(TShiftState Shift, int32_t WheelDelta, TPoint MousePos) {
    bool handled = false;
    if (OnMouseWheel)
        OnMouseWheel(this, Shift, WheelDelta, MousePos, handled);
    if (handled)
        return true;
    // A notch at a time, as many as the delta holds.
    int32_t notches = WheelDelta / win::WHEEL_DELTA;
    for (int32_t i = 0; i < (notches < 0 ? -notches : notches); ++i)
        handled = notches < 0 ? DoMouseWheelDown(Shift, MousePos) : DoMouseWheelUp(Shift, MousePos);
    return handled;
}

bool TControl::DoMouseWheelDown(TShiftState Shift, TPoint MousePos) {
    bool handled = false;
    if (OnMouseWheelDown)
        OnMouseWheelDown(this, Shift, MousePos, handled);
    return handled;
}

bool TControl::DoMouseWheelUp(TShiftState Shift, TPoint MousePos) {
    bool handled = false;
    if (OnMouseWheelUp)
        OnMouseWheelUp(this, Shift, MousePos, handled);
    return handled;
}

void TControl::DoContextPopup(const TPoint& MousePos, bool& Handled) {
    if (OnContextPopup)
        OnContextPopup(this, MousePos, Handled);
}

void TControl::Resize() {
    if (OnResize)
        OnResize(this);
}

void TControl::Changed() {
    Perform(CM_CHANGED, 0, reinterpret_cast<LPARAM>(this));
}

// Makes up for what the setters left out during loading: the parent's colour and font are taken
// over, and the anchors are measured against the final bounds before the parent aligns.
void TControl::Loaded() {
    TComponent::Loaded();
    if (FParentColor)
        Perform(CM_PARENTCOLORCHANGED);
    if (FParentFont)
        Perform(CM_PARENTFONTCHANGED);
    UpdateAnchorRules();
    RequestAlign();
}

// Called when a component is destroyed. A popup menu or action of this control is let go here,
// before its pointer becomes invalid.
void TControl::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation != opRemove)
        return;
    if (AComponent == FPopupMenu)
        FPopupMenu = nullptr;
    else if (FActionLink && AComponent == FActionLink->Action())
        FActionLink.reset();
}

void TControl::RequestAlign() {
    if (FParent)
        FParent->AlignControl(this);
}

// Tells the active control of an active form that the user has turned to something else, so that
// it can end a temporary state. The search starts at this control and climbs through its parents.
// Sender is the control that was pressed, or null when a context menu is about to open.
void TControl::SendCancelMode(TControl* Sender) {
    for (TControl* c = this; c; c = c->FParent)
        if (auto* form = dynamic_cast<TCustomForm*>(c))
            if (form->Active() && form->ActiveControl())
                form->ActiveControl()->Perform(CM_CANCELMODE, 0, reinterpret_cast<LPARAM>(Sender));
}

void TControl::DoMouseDown(TMessage& Message, TMouseButton Button, TShiftState Shift) {
    if (FControlStyle.Contains(csNoStdEvents))
        return;
    // The message's flags cannot express a double click, so the double-click handlers add ssDouble
    // through Shift.
    TShiftState state = KeysToShiftState(uint16_t(Message.WParam)) + Shift;
    MouseDown(Button, state, win::GET_X_LPARAM(Message.LParam), win::GET_Y_LPARAM(Message.LParam));
}

void TControl::DoMouseUp(TMessage& Message, TMouseButton Button) {
    if (FControlStyle.Contains(csNoStdEvents))
        return;
    MouseUp(Button, KeysToShiftState(uint16_t(Message.WParam)), win::GET_X_LPARAM(Message.LParam),
            win::GET_Y_LPARAM(Message.LParam));
}

// The order matters to the handlers: the active control is told first, then the mouse is captured
// so that the release arrives here even outside the control, and csClicked is set for WMLButtonUp.
// OnMouseDown runs last and finds that state in place.
void TControl::WMLButtonDown(TMessage& Message) {
    SendCancelMode(this);
    DefaultHandler(Message);
    if (FControlStyle.Contains(csCaptureMouse))
        SetMouseCapture(true);
    if (FControlStyle.Contains(csClickEvents))
        FControlState.Include(csClicked);
    DoMouseDown(Message, mbLeft, {});
}

void TControl::WMRButtonDown(TMessage& Message) {
    DefaultHandler(Message);
    DoMouseDown(Message, mbRight, {});
}

void TControl::WMMButtonDown(TMessage& Message) {
    DefaultHandler(Message);
    DoMouseDown(Message, mbMiddle, {});
}

void TControl::WMLButtonDblClk(TMessage& Message) {
    SendCancelMode(this);
    DefaultHandler(Message);
    if (FControlStyle.Contains(csCaptureMouse))
        SetMouseCapture(true);
    // DblClick runs on the press itself and csClicked is not set. A double click therefore gives
    // Click on the first release, DblClick on the second press, and no Click on the second
    // release.
    if (FControlStyle.Contains(csClickEvents))
        DblClick();
    DoMouseDown(Message, mbLeft, {ssDouble});
}

void TControl::WMRButtonDblClk(TMessage& Message) {
    DefaultHandler(Message);
    DoMouseDown(Message, mbRight, {ssDouble});
}

void TControl::WMMButtonDblClk(TMessage& Message) {
    DefaultHandler(Message);
    DoMouseDown(Message, mbMiddle, {ssDouble});
}

void TControl::WMMouseMove(TMessage& Message) {
    DefaultHandler(Message);
    if (!FControlStyle.Contains(csNoStdEvents))
        MouseMove(KeysToShiftState(uint16_t(Message.WParam)), win::GET_X_LPARAM(Message.LParam),
                  win::GET_Y_LPARAM(Message.LParam));
}

void TControl::WMLButtonUp(TMessage& Message) {
    DefaultHandler(Message);
    // The capture is given up before Click, so the handler runs with the mouse free and may open a
    // menu or another window.
    if (FControlStyle.Contains(csCaptureMouse))
        SetMouseCapture(false);
    if (FControlState.Contains(csClicked)) {
        // The flag is cleared before the handler runs, so messages that arrive during Click do not
        // see the press as still open.
        FControlState.Exclude(csClicked);
        int x = win::GET_X_LPARAM(Message.LParam), y = win::GET_Y_LPARAM(Message.LParam);
        TRect r = ClientRect();
        // A click counts if the button is released inside the client area, the right and bottom
        // edges excluded. The release at (-1, -1) that WMCancelMode sends fails this test, so a
        // cancelled press gives no Click. OnMouseUp follows below in either case.
        if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom)
            Click();
    }
    DoMouseUp(Message, mbLeft);
}

void TControl::WMRButtonUp(TMessage& Message) {
    DefaultHandler(Message);
    DoMouseUp(Message, mbRight);
}

void TControl::WMMButtonUp(TMessage& Message) {
    DefaultHandler(Message);
    DoMouseUp(Message, mbMiddle);
}

void TControl::WMMouseWheel(TMessage& Message) {
    // The wheel goes to the form's focused control first, as on Windows.
    TCustomForm* form = GetParentForm(this);
    TControl* target = this;
    // A form that gets the wheel itself keeps it. For another control the focused control is the
    // target, or the form when nothing has the focus.
    if (form && form != this)
        target = form->FFocusedControl ? static_cast<TControl*>(form->FFocusedControl) : form;
    Message.Result = target->Perform(CM_MOUSEWHEEL, Message.WParam, Message.LParam);
    if (Message.Result == 0)
        DefaultHandler(Message);
}

// Offers the wheel to this control and, if it is not handled, to its parents one after the other
// with unchanged parameters. The first non-zero result ends the climb and travels back to
// WMMouseWheel.
void TControl::CMMouseWheel(TMessage& Message) {
    TShiftState shift = KeysToShiftState(win::LOWORD(Message.WParam));
    int32_t delta = win::GET_WHEEL_DELTA_WPARAM(Message.WParam);
    TPoint pos{win::GET_X_LPARAM(Message.LParam), win::GET_Y_LPARAM(Message.LParam)};
    Message.Result = 0;
    if (DoMouseWheel(shift, delta, pos))
        Message.Result = 1;
    else if (FParent)
        Message.Result = FParent->Perform(CM_MOUSEWHEEL, Message.WParam, Message.LParam);
}

void TControl::WMCancelMode(TMessage& Message) {
    DefaultHandler(Message);
    if (MouseCapture()) {
        SetMouseCapture(false);
        if (FControlState.Contains(csLButtonDown))
            Perform(win::WM_LBUTTONUP, 0, win::MAKELPARAM(-1, -1));
    } else {
        FControlState.Exclude(csLButtonDown);
    }
}

// Offers the request to OnContextPopup, then to the popup menu, then to DefaultHandler, which for
// a windowed control continues with its parent. A non-zero Result on entry means that someone has
// already answered.
void TControl::WMContextMenu(TMessage& Message) {
    if (Message.Result != 0)
        return;
    TPoint screen{win::GET_X_LPARAM(Message.LParam), win::GET_Y_LPARAM(Message.LParam)};
    // A position of (-1, -1) stands for a request from the keyboard, which has no mouse point. The
    // handler receives it unchanged, and the menu then opens at the control's top left corner.
    bool invalid = screen.X == -1 && screen.Y == -1;
    TPoint local = invalid ? TPoint{-1, -1} : ScreenToClient(screen);
    bool handled = false;
    DoContextPopup(local, handled);
    Message.Result = handled ? 1 : 0;
    if (handled)
        return;
    if (FPopupMenu && FPopupMenu->AutoPopup()) {
        SendCancelMode(nullptr);
        // Popup runs the menu, so the component it belongs to has to be set before.
        FPopupMenu->SetPopupComponent(this);
        if (invalid)
            screen = ClientToScreen({0, 0});
        FPopupMenu->Popup(screen.X, screen.Y);
        Message.Result = 1;
    }
    if (Message.Result == 0)
        DefaultHandler(Message);
}

void TControl::CMVisibleChanged(TMessage&) {
    // Visibility is passed as true because FVisible is already false when the control has just
    // been hidden, and the area it occupied still needs repainting.
    InvalidateControl(true, FVisible && FControlStyle.Contains(csOpaque));
}

void TControl::CMEnabledChanged(TMessage&) {
    Invalidate();
}

void TControl::CMFontChanged(TMessage&) {
    Invalidate();
}

void TControl::CMColorChanged(TMessage&) {
    Invalidate();
}

// A non-zero WParam brings the font along in LParam; otherwise it is read from the parent.
void TControl::CMParentFontChanged(TMessage& Message) {
    if (!FParentFont)
        return;
    if (Message.WParam != 0)
        FFont->Assign(reinterpret_cast<const TFont*>(Message.LParam));
    else if (FParent)
        FFont->Assign(FParent->Font());
    // Assign changes the font and so runs FontChanged, which clears the flag. Without this line
    // the control would follow its parent once and then stop.
    FParentFont = true;
}

void TControl::CMParentColorChanged(TMessage& Message) {
    if (!FParentColor)
        return;
    if (Message.WParam != 0)
        SetColor(TColor(Message.LParam));
    else if (FParent)
        SetColor(FParent->FColor);
    // SetColor has cleared the flag as if the colour were the control's own, so it is set again.
    FParentColor = true;
}

void TControl::CMParentShowHintChanged(TMessage&) {
    if (!FParentShowHint || !FParent)
        return;
    SetShowHint(FParent->FShowHint);
    FParentShowHint = true;
}

// A non-zero result means that the point belongs to the control. An override can return 0 for
// parts that should let the mouse through, and ControlAtPos then goes on to the next control.
void TControl::CMHitTest(TMessage& Message) {
    Message.Result = win::HTCLIENT;
}

// Passes the event up the chain of parents. LParam names the control where it began: the first
// sender fills it in, and those above leave it alone.
void TControl::CMMouseEnter(TMessage& Message) {
    if (FParent)
        FParent->Perform(CM_MOUSEENTER, 0, Message.LParam ? Message.LParam : reinterpret_cast<LPARAM>(this));
}

void TControl::CMMouseLeave(TMessage& Message) {
    if (FParent)
        FParent->Perform(CM_MOUSELEAVE, 0, Message.LParam ? Message.LParam : reinterpret_cast<LPARAM>(this));
}

// ---- TControlCanvas -----------------------------------------------------------------

TControlCanvas::~TControlCanvas() {
    FreeHandle();
}

void TControlCanvas::SetControl(TControl* Value) {
    if (FControl == Value)
        return;
    FreeHandle();
    FControl = Value;
}

// Releases only a DC that CreateHandle fetched. One that was lent through SetHandle is not
// recorded in FScreenDC and is left to its owner.
void TControlCanvas::FreeHandle() {
    if (!FScreenDC)
        return;
    win::HDC dc = FScreenDC;
    FScreenDC = nullptr;
    // The canvas may meanwhile be painting on another DC, in which case its handle must stay as it
    // is.
    if (Handle() == dc)
        SetHandle(nullptr);
    win::ReleaseDC(0, dc);
}

// Used when the canvas needs a DC outside of painting. It is a screen DC, kept in FScreenDC so
// that FreeHandle can give it back.
void TControlCanvas::CreateHandle() {
    FScreenDC = win::GetDC(0);
    SetHandle(FScreenDC);
}

// ---- TWinControl --------------------------------------------------------------------

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner), FBrush(std::make_unique<TBrush>()) {
    FBrush->SetColor(FColor);
}

TWinControl::~TWinControl() {
    // Children go first, whoever owns them; each leaves this control without messages.
    while (!FControls.empty() || !FWinControls.empty()) {
        TControl* child = !FWinControls.empty() ? static_cast<TControl*>(FWinControls.back()) : FControls.back();
        // Clearing the child's FParent first keeps its destructor from calling RemoveControl on a
        // parent that is itself being destroyed.
        Remove(child);
        delete child;
    }
    // Giving up the focus and the widget relies on the parent, so both come before RemoveControl.
    if (FParent)
        RemoveFocus(true);
    DestroyHandle();
    // This cannot be left to TControl's destructor. By then the object no longer counts as a
    // TWinControl, and the cast in Remove would look for it among the graphic children.
    if (FParent)
        FParent->RemoveControl(this);
    if (AdapterState().CaptureWindowed == this)
        AdapterState().CaptureWindowed = nullptr;
}

int32_t TWinControl::ControlCount() const {
    return int32_t(FControls.size() + FWinControls.size());
}

// Graphic children come first, then the windowed ones. With three graphic and two windowed
// children, index 3 is the first windowed one. An index outside the count throws.
TControl* TWinControl::Controls(int32_t Index) const {
    if (Index < 0 || Index >= ControlCount())
        throw EListError(LoadResString(SListIndexError), {Index});
    size_t i = size_t(Index);
    if (i < FControls.size())
        return FControls[i];
    return FWinControls[i - FControls.size()];
}

// Only links the child into the lists, without messages or alignment; InsertControl does the rest.
// A windowed child also takes the last place in the tab order.
void TWinControl::Insert(TControl* AControl) {
    if (auto* win = dynamic_cast<TWinControl*>(AControl)) {
        FWinControls.push_back(win);
        FTabList.push_back(win);
    } else {
        FControls.push_back(AControl);
    }
    AControl->FParent = this;
}

void TWinControl::Remove(TControl* AControl) {
    if (auto* win = dynamic_cast<TWinControl*>(AControl)) {
        eraseItem(FTabList, win);
        eraseItem(FWinControls, win);
    } else {
        eraseItem(FControls, AControl);
    }
    AControl->FParent = nullptr;
}

// Announces the child before it is linked with CM_CONTROLLISTCHANGE and afterwards with
// CM_CONTROLCHANGE, both with 1 in LParam. In between, the child takes over the parent's colour,
// font and hint setting and is aligned, unless it is still being read.
void TWinControl::InsertControl(TControl* AControl) {
    Perform(CM_CONTROLLISTCHANGE, reinterpret_cast<WPARAM>(AControl), 1);
    Insert(AControl);
    if (!(AControl->ComponentState() & csReading)) {
        AControl->Perform(CM_PARENTCOLORCHANGED);
        AControl->Perform(CM_PARENTFONTCHANGED);
        AControl->Perform(CM_PARENTSHOWHINTCHANGED);
        if (auto* win = dynamic_cast<TWinControl*>(AControl)) {
            win->Perform(CM_PARENTCTL3DCHANGED);
            // A widget that still hangs under another parent's widget is dropped;
            // UpdateControlState creates a new one in the right place if the control is to be
            // shown.
            if (win->FWidget && FWidget && win->FWidget->parentWidget() != FWidget)
                win->DestroyHandle();
            win->UpdateControlState();
        } else if (HandleAllocated()) {
            AControl->Invalidate();
        }
        AlignControl(AControl);
    }
    Perform(CM_CONTROLCHANGE, reinterpret_cast<WPARAM>(AControl), 1);
}

// The messages come in the reverse order of InsertControl, with 0 in LParam. The focus, the widget
// and the repainting of the old area are dealt with while the child still has its parent, since
// they depend on it.
void TWinControl::RemoveControl(TControl* AControl) {
    Perform(CM_CONTROLCHANGE, reinterpret_cast<WPARAM>(AControl), 0);
    if (auto* win = dynamic_cast<TWinControl*>(AControl)) {
        win->RemoveFocus(true);
        win->DestroyHandle();
    } else if (HandleAllocated()) {
        AControl->InvalidateControl(AControl->Visible(), false);
    }
    Remove(AControl);
    Perform(CM_CONTROLLISTCHANGE, reinterpret_cast<WPARAM>(AControl), 0);
    Realign();
}

// A control contains itself as well as its descendants at any depth. A null control gives false.
bool TWinControl::ContainsControl(const TControl* Control) const {
    while (Control && Control != this)
        Control = Control->FParent;
    return Control != nullptr;
}

// Finds the topmost child at a point in client coordinates. The lists are searched from the end
// because later entries lie on top, and windowed children come first because their widgets cover
// what the parent paints.
TControl* TWinControl::ControlAtPos(const TPoint& Pos, bool AllowDisabled, bool AllowWinControls) const {
    auto hit = [&](TControl* c) {
        if (!c->Visible() || (!AllowDisabled && !c->Enabled()))
            return false;
        TPoint p{Pos.X - c->FLeft, Pos.Y - c->FTop};
        // The right and bottom edges are outside: a child with Left 10 and Width 20 is hit at 29
        // but not at 30.
        if (p.X < 0 || p.Y < 0 || p.X >= c->FWidth || p.Y >= c->FHeight)
            return false;
        return c->Perform(CM_HITTEST, 0, win::MAKELPARAM(p.X, p.Y)) != 0;
    };
    if (AllowWinControls)
        for (auto it = FWinControls.rbegin(); it != FWinControls.rend(); ++it)
            if (hit(*it))
                return *it;
    for (auto it = FControls.rbegin(); it != FControls.rend(); ++it)
        if (hit(*it))
            return *it;
    return nullptr;
}

// Hands the message to the children's WndProc directly, past a replaced window procedure, and
// stops at the first one that sets a result. The count is read afresh on each round, so a handler
// may remove children without the index running past the end.
void TWinControl::Broadcast(TMessage& Message) {
    for (int32_t i = 0; i < ControlCount(); ++i) {
        Controls(i)->WndProc(Message);
        if (Message.Result != 0)
            return;
    }
}

void TWinControl::NotifyControls(UINT Msg) {
    // The parameters are 0, which tells handlers such as CMParentFontChanged to fetch the value
    // from their parent.
    TMessage message{Msg, 0, 0, 0};
    Broadcast(message);
}

win::HWND TWinControl::Handle() {
    HandleNeeded();
    return FHandle;
}

void TWinControl::HandleNeeded() {
    if (FWidget)
        return;
    if (FParent)
        FParent->HandleNeeded();
    CreateHandle();
}

void TWinControl::CreateHandle() {
    if (!FWidget)
        CreateWnd();
}

// Describes the window from the control's present state. Subclasses change the result to choose
// another style; CreateWnd reads WS_CHILD from it to decide whether a parent is required.
void TWinControl::CreateParams(TCreateParams& Params) {
    Params = TCreateParams{};
    Params.Caption = FText;
    Params.Style = win::WS_CHILD | win::WS_CLIPSIBLINGS;
    if (FControlStyle.Contains(csAcceptsControls))
        Params.Style |= win::WS_CLIPCHILDREN;
    if (!Enabled())
        Params.Style |= win::WS_DISABLED;
    if (FTabStop)
        Params.Style |= win::WS_TABSTOP;
    Params.X = FLeft;
    Params.Y = FTop;
    Params.Width = FWidth;
    Params.Height = FHeight;
    if (FParent)
        Params.WndParent = FParent->FHandle;
    Params.WindowClassStyle = win::CS_VREDRAW | win::CS_HREDRAW | win::CS_DBLCLKS;
    Params.WinClassName = ClassName();
}

QWidget* TWinControl::CreateWidget(const TCreateParams&) {
    return new QWidget();
}

// Builds the widget, enters it in the adapter and transfers the control's state to it. It stays
// hidden here; CMShowingChanged makes it visible.
void TWinControl::CreateWnd() {
    TCreateParams params;
    CreateParams(params);
    if ((params.Style & win::WS_CHILD) && !FParent)
        throw EInvalidOperation(SParentRequired, {Name()});
    FControlState.Include(csCreating);
    QWidget* widget = CreateWidget(params);
    FWidget = widget;
    // Entered before the event filter is installed, so that an event from the widget can be
    // matched to its control from the start.
    AdapterState().WidgetControls[widget] = this;
    widget->setMouseTracking(true);
    // Qt would otherwise pass a mouse event the widget ignores to the parent widget, which would
    // deliver it to a second control.
    widget->setAttribute(Qt::WA_NoMousePropagation);
    widget->installEventFilter(&TWidgetAdapter::Instance());
    if (NativePaint())
        widget->setStyle(QtControlStyle());
    if (FParent) {
        widget->setParent(FParent->FWidget);
        widget->setVisible(false);
        // Keep the z-order of the windowed siblings.
        auto& siblings = FParent->FWinControls;
        auto it = std::find(siblings.begin(), siblings.end(), this);
        // The new widget starts on top of its siblings. It is placed under the next later sibling
        // that has a widget: with the order A, this, C, D and no widget for C, it goes under D. If
        // no later sibling has one, the top is the right place.
        for (++it; it != siblings.end(); ++it)
            if ((*it)->FWidget) {
                widget->stackUnder((*it)->FWidget);
                break;
            }
    } else {
        CreateTopLevelHandle(params);
    }
    ApplyWidgetGeometry();
    ApplyFontToWidget();
    ApplyColorToWidget();
    ApplyCursorToWidget();
    widget->setEnabled(Enabled());
    FControlState.Exclude(csCreating);
    TRect client = ClientRect();
    // The creation flag is cleared first, so this counts as an ordinary size message. It lets
    // WMSize place the children inside the new widget.
    Perform(win::WM_SIZE, win::SIZE_RESTORED, win::MAKELPARAM(client.Right, client.Bottom));
}

void TWinControl::DestroyHandle() {
    if (!FWidget)
        return;
    // Qt deletes child widgets together with their parent. The children drop theirs first, so that
    // none is left with a pointer to a deleted widget.
    for (TWinControl* child : FWinControls)
        child->DestroyHandle();
    DestroyWnd();
}

// Separates the control from its widget before the widget is touched. With the map entry, FWidget
// and the event filter gone, events set off by hiding it no longer reach the control.
void TWinControl::DestroyWnd() {
    QWidget* widget = FWidget;
    if (!widget)
        return;
    FControlState.Include(csDestroyingHandle);
    AdapterState().WidgetControls.erase(widget);
    if (AdapterState().PressedWidget == widget)
        AdapterState().PressedWidget = nullptr;
    FWidget = nullptr;
    FShowing = false;
    widget->removeEventFilter(&TWidgetAdapter::Instance());
    // A widget may go while Qt delivers one of its own events: let Qt finish first.
    widget->hide();
    // Without a parent the widget is no longer deleted along with one, and deleteLater alone
    // decides when it goes.
    widget->setParent(nullptr);
    widget->deleteLater();
    FControlState.Exclude(csDestroyingHandle);
}

// Used when something changes that is fixed at creation. The new widget comes from
// UpdateControlState, so a control whose parents are not showing stays without one until it is
// needed.
void TWinControl::RecreateWnd() {
    if (!FWidget)
        return;
    FControlState.Include(csRecreating);
    DestroyHandle();
    UpdateControlState();
    FControlState.Exclude(csRecreating);
}

TRect TWinControl::WidgetInsets() const {
    return {FBorderWidth, FBorderWidth, FBorderWidth, FBorderWidth};
}

// What is left after the border and the frame, but not less than 0: a width of 100 with a border
// of 2 and no frame gives 96, and a width of 3 gives 0.
TRect TWinControl::GetClientRect() const {
    TRect w = WidgetInsets(), f = FrameInsets();
    int32_t cw = std::max(0, FWidth - w.Left - w.Right - f.Left - f.Right);
    int32_t ch = std::max(0, FHeight - w.Top - w.Bottom - f.Top - f.Bottom);
    return {0, 0, cw, ch};
}

// Inside a parent the origin is added up through the chain. At the top level Qt knows where a
// visible window really is; before that it is estimated from the stored position, the frame and
// the border.
TPoint TWinControl::GetClientOrigin() const {
    TRect w = WidgetInsets(), f = FrameInsets();
    if (FParent) {
        TPoint p = FParent->ClientOrigin();
        return {p.X + FLeft + w.Left, p.Y + FTop + w.Top};
    }
    if (FWidget && FWidget->isVisible()) {
        QPoint g = FWidget->mapToGlobal(QPoint(w.Left, w.Top));
        return {g.x(), g.y()};
    }
    return {FLeft + f.Left + w.Left, FTop + f.Top + w.Top};
}

// Adds the difference between the outer and the client size to the request. At a width of 200 with
// 196 inside, asking for 300 gives an outer width of 200 - 196 + 300 = 304.
void TWinControl::SetClientSize(const TPoint& Value) {
    TRect client = GetClientRect();
    SetBounds(FLeft, FTop, FWidth - client.Right + Value.X, FHeight - client.Bottom + Value.Y);
}

std::string TWinControl::GetText() const {
    return FText;
}

void TWinControl::SetTextBuf(const std::string& Value) {
    FText = Value;
}

// The widget's position counts from the parent widget's corner, while FLeft and FTop count from
// its client area, so the parent's insets are added. A control without a parent is not placed
// here.
void TWinControl::ApplyWidgetGeometry() {
    if (!FWidget || !FParent)
        return;
    TRect insets = FParent->WidgetInsets();
    FWidget->setGeometry(insets.Left + FLeft, insets.Top + FTop, std::max(0, FWidth), std::max(0, FHeight));
}

void TWinControl::ApplyChildGeometries() {
    for (TWinControl* child : FWinControls)
        child->ApplyWidgetGeometry();
}

void TWinControl::ApplyFontToWidget() {
    if (FWidget)
        FWidget->setFont(FFont->QtFont());
}

// Qt draws plain backgrounds with Window and those of text fields with Base, so both take the
// control's colour. The text colours come from the font, which is why CMFontChanged calls this
// too.
void TWinControl::ApplyColorToWidget() {
    if (!FWidget)
        return;
    QPalette palette = FWidget->palette();
    palette.setColor(QPalette::Window, qtColor(FColor));
    palette.setColor(QPalette::Base, qtColor(FColor));
    palette.setColor(QPalette::Text, qtColor(FFont->Color()));
    palette.setColor(QPalette::WindowText, qtColor(FFont->Color()));
    // The selection in the look's colours, not in those of the desktop's Qt style.
    palette.setColor(QPalette::Highlight, qtColor(clHighlight));
    palette.setColor(QPalette::HighlightedText, qtColor(clHighlightText));
    FWidget->setPalette(palette);
}

void TWinControl::ApplyCursorToWidget() {
    if (!FWidget)
        return;
    if (FCursor == crDefault)
        FWidget->unsetCursor();
    else
        FWidget->setCursor(QtCursorShape(FCursor));
}

void TWinControl::SetParentBackground(bool Value) {
    if (ParentBackground() == Value)
        return;
    if (Value)
        FControlStyle.Include(csParentBackground);
    else
        FControlStyle.Exclude(csParentBackground);
    Invalidate();
}

void TWinControl::SetBorderWidth(TBorderWidth Value) {
    if (FBorderWidth == Value)
        return;
    FBorderWidth = Value;
    // A new border moves the client area inside the widget, so child widgets shift even though
    // their Left and Top stay the same. The realignment then fits them into the changed client
    // size.
    ApplyChildGeometries();
    Realign();
    Invalidate();
}

// Brings the widget's visibility in line with the control's. The widgets of the children are
// prepared before this control is shown, so that it appears complete.
void TWinControl::UpdateShowing() {
    bool show = FVisible && !FControlState.Contains(csReadingState);
    if (show) {
        if (!FWidget)
            CreateHandle();
        // A child may be removed while it is shown (its handler runs): walk a copy.
        std::vector<TWinControl*> children = FWinControls;
        // The list is checked before each child is used, because the handler of an earlier one may
        // have removed or destroyed it.
        for (TWinControl* child : children)
            if (std::find(FWinControls.begin(), FWinControls.end(), child) != FWinControls.end())
                child->UpdateShowing();
    }
    if (FWidget && FShowing != show) {
        FShowing = show;
        try {
            Perform(CM_SHOWINGCHANGED);
        } catch (...) {
            // If a handler throws, the old state is restored, so that the next call sees the
            // difference again and repeats the attempt.
            FShowing = !show;
            throw;
        }
    }
}

// Acts only when the control belongs to a form and the parents are showing. Under a hidden parent
// nothing is done now, because that parent's UpdateShowing walks its children when it appears.
void TWinControl::UpdateControlState() {
    TWinControl* control = this;
    while (control->FParent) {
        control = control->FParent;
        if (!control->FShowing)
            return;
    }
    if (dynamic_cast<TCustomForm*>(control))
        UpdateShowing();
}

void TWinControl::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
    if (!CheckNewSize(AWidth, AHeight))
        return;
    if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight)
        return;
    // Taken before the fields are overwritten. A mere move ends after the parent's alignment; a
    // new size has to reach the children too.
    bool resized = AWidth != FWidth || AHeight != FHeight;
    FLeft = ALeft;
    FTop = ATop;
    FWidth = AWidth;
    FHeight = AHeight;
    ApplyWidgetGeometry();
    UpdateAnchorRules();
    RequestAlign();
    if (!resized)
        return;
    if (FWidget) {
        TRect client = ClientRect();
        // With a widget the size message leads to WMSize, which realigns the children and runs
        // Resize. Without one the children are only realigned.
        Perform(win::WM_SIZE, win::SIZE_RESTORED, win::MAKELPARAM(client.Right, client.Bottom));
    } else {
        Realign();
    }
}

void TWinControl::Invalidate() {
    if (FWidget)
        FWidget->update();
}

// Invalidate lets Qt paint later. This delivers the pending paint request at once, and since Qt
// posts it to the top-level window, that is where it is collected.
void TWinControl::Update() {
    if (FWidget && FWidget->window())
        QCoreApplication::sendPostedEvents(FWidget->window(), QEvent::UpdateRequest);
}

void TWinControl::Repaint() {
    if (FWidget && FWidget->isVisible())
        FWidget->repaint();
}

void TWinControl::PaintWindow(win::HDC DC) {
    // The message goes straight to DefaultHandler and so to the widget. Sent through Perform, it
    // would return to WMPaint and call this method again without end.
    TMessage message{win::WM_PAINT, reinterpret_cast<WPARAM>(DC), 0, 0};
    DefaultHandler(message);
}

// Paints the control's own surface first and the graphic children on top of it. Without a DC there
// is nothing to paint on.
void TWinControl::PaintHandler(TMessage& Message) {
    auto dc = reinterpret_cast<win::HDC>(Message.WParam);
    if (!dc)
        return;
    if (FControls.empty()) {
        PaintWindow(dc);
    } else {
        int saved = win::SaveDC(dc);
        int clip = win::SIMPLEREGION;
        for (TControl* c : FControls)
            if (c->FVisible && c->FControlStyle.Contains(csOpaque)) {
                // An opaque child covers its whole rectangle, so the area is cut out of the clip
                // and not painted twice. If nothing is left of the clip, the control's own
                // painting is skipped.
                clip = win::ExcludeClipRect(dc, c->FLeft, c->FTop, c->FLeft + c->FWidth, c->FTop + c->FHeight);
                if (clip == win::NULLREGION)
                    break;
            }
        if (clip != win::NULLREGION)
            PaintWindow(dc);
        // The cut-out areas have to be open again before PaintControls, since the opaque children
        // draw exactly there.
        win::RestoreDC(dc, saved);
    }
    PaintControls(dc, nullptr);
}

// Paints the graphic children from bottom to top, beginning at First. With a null First, or one
// that is not in the list, it begins at the bottom.
void TWinControl::PaintControls(win::HDC DC, TControl* First) {
    size_t i = 0;
    if (First) {
        auto it = std::find(FControls.begin(), FControls.end(), First);
        i = it == FControls.end() ? 0 : size_t(it - FControls.begin());
    }
    for (; i < FControls.size(); ++i) {
        TControl* c = FControls[i];
        win::RECT bounds{c->FLeft, c->FTop, c->FLeft + c->FWidth, c->FTop + c->FHeight};
        if (!c->FVisible || !win::RectVisible(DC, &bounds))
            continue;
        int saved = win::SaveDC(DC);
        win::POINT origin;
        win::GetWindowOrgEx(DC, &origin);
        // Moves the origin so that the child draws from its own (0, 0). With the origin at 0 and
        // Left at 10 the window origin becomes -10, which puts the child's x of 0 at 10 on the
        // parent.
        win::SetWindowOrgEx(DC, origin.X - c->FLeft, origin.Y - c->FTop, nullptr);
        // Set after the shift, so the rectangle is in the child's coordinates. It keeps the child
        // from drawing over its neighbours, and RestoreDC undoes both for the next one.
        win::IntersectClipRect(DC, 0, 0, c->FWidth, c->FHeight);
        c->Perform(win::WM_PAINT, reinterpret_cast<WPARAM>(DC), 0);
        win::RestoreDC(DC, saved);
    }
}

// Forwards a mouse message to the graphic child it is meant for and returns true if there was one.
// While this control has the capture, that is the capturing child wherever the mouse is, or none
// if the control captured for itself. Otherwise it is the enabled child under the mouse.
bool TWinControl::IsControlMouseMsg(TMessage& Message) {
    TControl* control = nullptr;
    if (AdapterState().CaptureWindowed == this) {
        if (AdapterState().CaptureControl && AdapterState().CaptureControl->FParent == this)
            control = AdapterState().CaptureControl;
    } else {
        control = ControlAtPos({win::GET_X_LPARAM(Message.LParam), win::GET_Y_LPARAM(Message.LParam)}, false);
    }
    if (!control)
        return false;
    // The child expects its own coordinates: a point at (50, 40) over a child at (30, 30) arrives
    // as (20, 10).
    int x = win::GET_X_LPARAM(Message.LParam) - control->FLeft;
    int y = win::GET_Y_LPARAM(Message.LParam) - control->FTop;
    Message.Result = control->Perform(Message.Msg, Message.WParam, win::MAKELPARAM(x, y));
    return true;
}

void TWinControl::WndProc(TMessage& Message) {
    switch (Message.Msg) {
    case win::WM_SETFOCUS: {
        TCustomForm* form = GetParentForm(this);
        // The form may turn the focus down, and the control then does not get to see the message.
        if (form && !form->SetFocusedControl(this))
            return;
        break;
    }
    case win::WM_KILLFOCUS:
        // A focus loss that occurs while the focus is being moved on purpose is not reported to
        // the control.
        if (FControlState.Contains(csFocusing))
            return;
        break;
    case win::WM_CANCELMODE:
        if (AdapterState().CaptureControl && AdapterState().CaptureControl->FParent == this)
            AdapterState().CaptureControl->Perform(win::WM_CANCELMODE);
        break;
    default:
        // The wheel is left out because its position is given in screen coordinates and it is
        // meant for the focused control, not for the one under the mouse.
        if (Message.Msg >= win::WM_MOUSEFIRST && Message.Msg <= win::WM_MOUSELAST &&
            Message.Msg != win::WM_MOUSEWHEEL && IsControlMouseMsg(Message))
            return;
        break;
    }
    TControl::WndProc(Message);
}

void TWinControl::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case CM_CTL3DCHANGED:
        CMCtl3DChanged(Message);
        break;
    case CM_PARENTCTL3DCHANGED:
        CMParentCtl3DChanged(Message);
        break;
    case win::WM_PAINT:
        WMPaint(Message);
        break;
    case win::WM_ERASEBKGND:
        WMEraseBkgnd(Message);
        break;
    case win::WM_NCPAINT:
        WMNCPaint(Message);
        break;
    case win::WM_SIZE:
        WMSize(Message);
        break;
    case win::WM_SETFOCUS:
        WMSetFocus(Message);
        break;
    case win::WM_KILLFOCUS:
        WMKillFocus(Message);
        break;
    case win::WM_KEYDOWN:
        WMKeyDown(Message);
        break;
    case win::WM_SYSKEYDOWN:
        WMSysKeyDown(Message);
        break;
    case win::WM_KEYUP:
        WMKeyUp(Message);
        break;
    case win::WM_SYSKEYUP:
        WMSysKeyUp(Message);
        break;
    case win::WM_CHAR:
        WMChar(Message);
        break;
    case win::WM_GETDLGCODE:
        WMGetDlgCode(Message);
        break;
    case win::WM_CONTEXTMENU:
        WMContextMenu(Message);
        break;
    case CN_KEYDOWN:
    case CN_SYSKEYDOWN:
        CNKeyDown(Message);
        break;
    case CN_CHAR:
        CNChar(Message);
        break;
    case CN_SYSCHAR:
        CNSysChar(Message);
        break;
    case CM_DIALOGKEY:
        CMDialogKey(Message);
        break;
    case CM_DIALOGCHAR:
        CMDialogChar(Message);
        break;
    case CM_FOCUSCHANGED:
        CMFocusChanged(Message);
        break;
    case CM_ENTER:
        CMEnter(Message);
        break;
    case CM_EXIT:
        CMExit(Message);
        break;
    case CM_SHOWINGCHANGED:
        CMShowingChanged(Message);
        break;
    case CM_VISIBLECHANGED:
        CMVisibleChanged(Message);
        break;
    case CM_ENABLEDCHANGED:
        CMEnabledChanged(Message);
        break;
    case CM_COLORCHANGED:
        CMColorChanged(Message);
        break;
    case CM_FONTCHANGED:
        CMFontChanged(Message);
        break;
    case CM_SYSCOLORCHANGE:
        CMSysColorChange(Message);
        break;
    case CM_SHOWHINTCHANGED:
        CMShowHintChanged(Message);
        break;
    case CM_CURSORCHANGED:
        CMCursorChanged(Message);
        break;
    // Travels upwards until a parent handles it, so a container can act on keys of controls nested
    // deep inside it.
    case CM_CHILDKEY:
        if (FParent)
            Message.Result = FParent->Perform(CM_CHILDKEY, Message.WParam, Message.LParam);
        break;
    default:
        TControl::Dispatch(Message);
        break;
    }
}

// Hands messages on to the widget for its native behaviour. The text is the exception: it is
// stored in the control, as for a graphic one.
void TWinControl::DefaultHandler(TMessage& Message) {
    switch (Message.Msg) {
    case win::WM_CONTEXTMENU:
        // Windows hands the request to the parent window when the child does not act.
        TWidgetAdapter::DeliverNative(this, Message);
        if (Message.Result == 0 && FParent)
            Message.Result = FParent->Perform(win::WM_CONTEXTMENU, Message.WParam, Message.LParam);
        break;
    case win::WM_SETTEXT:
        TControl::DefaultHandler(Message);
        break;
    default:
        TWidgetAdapter::DeliverNative(this, Message);
        break;
    }
}

void TWinControl::InvalidateRect(const TRect& Rect) {
    if (!FWidget)
        return;
    TRect insets = WidgetInsets();
    FWidget->update(insets.Left + Rect.Left, insets.Top + Rect.Top, Rect.Width(), Rect.Height());
}

void TWinControl::WMPaint(TMessage& Message) {
    PaintHandler(Message);
}

void TWinControl::WMEraseBkgnd(TMessage& Message) {
    auto dc = reinterpret_cast<win::HDC>(Message.WParam);
    // With the parent's background showing through, nothing is filled. The result still reports
    // the background as done.
    if (dc && !ParentBackground()) {
        TRect client = ClientRect();
        win::RECT r{client.Left, client.Top, client.Right, client.Bottom};
        FBrush->SetColor(FColor);
        win::FillRect(dc, &r, FBrush->Handle());
    }
    Message.Result = 1;
}

void TWinControl::WMNCPaint(TMessage& Message) {
    auto dc = reinterpret_cast<win::HDC>(Message.WParam);
    TRect insets = WidgetInsets();
    if (!dc || !FWidget || (insets.Left == 0 && insets.Top == 0 && insets.Right == 0 && insets.Bottom == 0))
        return;
    int w = FWidget->width(), h = FWidget->height();
    win::HBRUSH brush = FBrush->Handle();
    // The border as four strips that do not overlap: top and bottom take the full width, the sides
    // only what lies between. For 100 by 50 with insets of 2, the left strip runs from (0, 2) to
    // (2, 48) and the right one from (98, 2) to (100, 48).
    win::RECT sides[] = {{0, 0, w, insets.Top},
                         {0, h - insets.Bottom, w, h},
                         {0, insets.Top, insets.Left, h - insets.Bottom},
                         {w - insets.Right, insets.Top, w, h - insets.Bottom}};
    for (auto& r : sides)
        win::FillRect(dc, &r, brush);
}

// A graphic child under the point answers first.
void TWinControl::WMContextMenu(TMessage& Message) {
    TPoint screen{win::GET_X_LPARAM(Message.LParam), win::GET_Y_LPARAM(Message.LParam)};
    // A request from the keyboard has no point to look for a child at, so it goes directly to this
    // control.
    if (!(screen.X == -1 && screen.Y == -1))
        if (TControl* c = ControlAtPos(ScreenToClient(screen), false)) {
            Message.Result = c->Perform(win::WM_CONTEXTMENU, 0, Message.LParam);
            if (Message.Result != 0)
                return;
        }
    TControl::WMContextMenu(Message);
}

// The children are placed and aligned before OnResize runs, so its handler finds the finished
// layout.
void TWinControl::WMSize(TMessage& Message) {
    DefaultHandler(Message);
    ApplyChildGeometries();
    Realign();
    if (!(ComponentState() & csLoading))
        Resize();
}

void TWinControl::CMShowingChanged(TMessage&) {
    if (FWidget)
        FWidget->setVisible(FShowing);
}

void TWinControl::CMVisibleChanged(TMessage&) {
    // The focus is given up before the widget is hidden, while the form can still move it
    // elsewhere. CMEnabledChanged does the same before disabling.
    if (!FVisible && FParent)
        RemoveFocus(false);
    UpdateControlState();
}

void TWinControl::CMEnabledChanged(TMessage&) {
    if (!Enabled() && FParent)
        RemoveFocus(false);
    if (FWidget)
        FWidget->setEnabled(Enabled());
    Invalidate();
}

void TWinControl::CMColorChanged(TMessage& Message) {
    TControl::CMColorChanged(Message);
    FBrush->SetColor(FColor);
    ApplyColorToWidget();
    // Comes after this control's own update. Children with ParentColor set read the new colour
    // from here and pass it on to their children in the same way.
    NotifyControls(CM_PARENTCOLORCHANGED);
}

void TWinControl::CMFontChanged(TMessage& Message) {
    TControl::CMFontChanged(Message);
    ApplyFontToWidget();
    ApplyColorToWidget();
    NotifyControls(CM_PARENTFONTCHANGED);
}

void TWinControl::CMSysColorChange(TMessage& Message) {
    // The children receive the message itself, and windowed ones pass it on from this handler, so
    // it reaches the whole tree unless one of them sets a result.
    Broadcast(Message);
}

void TWinControl::CMShowHintChanged(TMessage&) {
    NotifyControls(CM_PARENTSHOWHINTCHANGED);
}

void TWinControl::SetCtl3D(bool Value) {
    // An equal value is still processed while the control follows its parent, because setting it
    // has to end that. The message below is sent only for a real change.
    if (FCtl3D == Value && !FParentCtl3D)
        return;
    const bool changed = FCtl3D != Value;
    FCtl3D = Value;
    FParentCtl3D = false;
    if (changed)
        Perform(CM_CTL3DCHANGED);
}

void TWinControl::SetParentCtl3D(bool Value) {
    if (FParentCtl3D == Value)
        return;
    FParentCtl3D = Value;
    if (Value)
        Perform(CM_PARENTCTL3DCHANGED);
}

void TWinControl::CMCtl3DChanged(TMessage&) {
    NotifyControls(CM_PARENTCTL3DCHANGED);
}

void TWinControl::CMParentCtl3DChanged(TMessage&) {
    if (!FParentCtl3D || !FParent)
        return;
    SetCtl3D(FParent->FCtl3D);
    // SetCtl3D has cleared the flag, which has to stand for the next change of the parent.
    FParentCtl3D = true;
}

void TWinControl::CMCursorChanged(TMessage&) {
    ApplyCursorToWidget();
}

// ---- TGraphicControl and TCustomControl ---------------------------------------------

namespace {

// The control's canvas locked and painting on the paint message's DC for the scope.
class TCanvasOnDC {
public:
    // A DC the canvas fetched for itself is released first, since SetHandle replaces the handle.
    // The lock lasts as long as this object does.
    TCanvasOnDC(TControlCanvas* Canvas, win::HDC DC) : FCanvas(Canvas) {
        FCanvas->Lock();
        FCanvas->FreeHandle();
        FCanvas->SetHandle(DC);
    }
    // Runs even when Paint throws. The DC belongs to the paint message, so it is only detached
    // here and not released.
    ~TCanvasOnDC() {
        FCanvas->SetHandle(nullptr);
        FCanvas->Unlock();
    }
    // A copy would detach the canvas and unlock it a second time.
    TCanvasOnDC(const TCanvasOnDC&) = delete;
    TCanvasOnDC& operator=(const TCanvasOnDC&) = delete;

private:
    TControlCanvas* FCanvas;
};

} // namespace

TGraphicControl::TGraphicControl(TComponent* AOwner)
    : TControl(AOwner), FCanvas(std::make_unique<TControlCanvas>(this)) {}

TGraphicControl::~TGraphicControl() = default;

void TGraphicControl::Dispatch(TMessage& Message) {
    if (Message.Msg == win::WM_PAINT)
        WMPaint(Message);
    else
        TControl::Dispatch(Message);
}

void TGraphicControl::WMPaint(TMessage& Message) {
    auto dc = reinterpret_cast<win::HDC>(Message.WParam);
    if (!dc)
        return;
    // Needs a name: an unnamed object would end with this statement, and Paint would run without
    // the DC.
    const TCanvasOnDC attached(FCanvas.get(), dc);
    Paint();
}

TCustomControl::TCustomControl(TComponent* AOwner)
    : TWinControl(AOwner), FCanvas(std::make_unique<TControlCanvas>(this)) {}

TCustomControl::~TCustomControl() = default;

// Called by PaintHandler with the clip already set and before the graphic children, so what Paint
// draws lies beneath them.
void TCustomControl::PaintWindow(win::HDC DC) {
    const TCanvasOnDC attached(FCanvas.get(), DC);
    Paint();
}

// ---- Finding controls, capture and the mouse ----------------------------------------

TWinControl* FindControl(const QWidget* Widget) {
    // A control's widget may contain inner Qt widgets that are not in the map. The climb through
    // the parents leads from those to the control they belong to. A null widget gives null.
    for (const QWidget* w = Widget; w; w = w->parentWidget()) {
        auto it = AdapterState().WidgetControls.find(w);
        if (it != AdapterState().WidgetControls.end())
            return it->second;
    }
    return nullptr;
}

TWinControl* FindVCLWindow(const TPoint& Pos) {
    return FindControl(QApplication::widgetAt(QPoint(Pos.X, Pos.Y)));
}

// Returns the graphic child at a screen position if there is one, otherwise the windowed control
// itself, and null where no control of this program lies.
TControl* FindDragTarget(const TPoint& Pos, bool AllowDisabled) {
    TWinControl* window = FindVCLWindow(Pos);
    if (!window)
        return nullptr;
    TControl* control = window->ControlAtPos(window->ScreenToClient(Pos), AllowDisabled);
    return control ? control : window;
}

TControl* GetCaptureControl() {
    if (!AdapterState().CaptureWindowed)
        return nullptr;
    // A graphic control counts as capturing only while it is still a child of the control that
    // holds the capture for it. After a change of parent the windowed control is returned.
    if (AdapterState().CaptureControl && AdapterState().CaptureControl->Parent() == AdapterState().CaptureWindowed)
        return AdapterState().CaptureControl;
    return AdapterState().CaptureWindowed;
}

// The old capture is cleared first in all cases, so null simply releases it. A graphic control
// cannot hold a capture itself: its parent takes it, and CaptureControl remembers for whom.
// Without a parent it gets none.
void SetCaptureControl(TControl* Control) {
    AdapterState().CaptureWindowed = nullptr;
    AdapterState().CaptureControl = nullptr;
    win::SetCapture(0);
    if (!Control)
        return;
    auto* windowed = dynamic_cast<TWinControl*>(Control);
    if (!windowed) {
        if (!Control->Parent())
            return;
        AdapterState().CaptureControl = Control;
        windowed = Control->Parent();
    }
    AdapterState().CaptureWindowed = windowed;
    TCustomForm* form = GetParentForm(windowed);
    // The system capture goes to the form's window, or to none if there is no form with a handle.
    // Which control gets the messages is decided by the adapter state set above.
    win::SetCapture(form && form->HandleAllocated() ? form->Handle() : 0);
}

TPoint TMouse::CursorPos() const {
    win::POINT p;
    win::GetCursorPos(&p);
    return {p.X, p.Y};
}

void TMouse::SetCursorPos(const TPoint& Value) {
    win::SetLastCursorPos({Value.X, Value.Y});
    QCursor::setPos(Value.X, Value.Y);
}

win::HWND TMouse::Capture() const {
    return win::GetCapture();
}

int32_t TMouse::WheelScrollLines() const {
    return QApplication::wheelScrollLines();
}

// One shared object, created on the first call and kept until the program ends. Callers must not
// delete it.
TMouse* Mouse() {
    static TMouse mouse;
    return &mouse;
}

uint32_t DrawTextAlignment(TAlignment Alignment) {
    switch (Alignment) {
    case taRightJustify:
        return win::DT_RIGHT;
    case taCenter:
        return win::DT_CENTER;
    // Left alignment and values outside the cases share this result.
    default:
        return win::DT_LEFT;
    }
}

} // namespace vcl
