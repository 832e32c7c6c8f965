/*
 * Keeps a menu as a tree of items with shortcuts and linked actions, and shows it as a Qt popup.
 * An item copies its properties from its action; afterwards the link passes a change on only while
 * item and action hold the same value. Popup builds a new QMenu from the tree on each call, runs
 * it until it closes and posts the click of the chosen item to the event loop. Handlers that run
 * from inside Qt have their exceptions caught and handed to Application.
 */
#include "platform/vcl/Menus.h"

#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/SysConst.h"
#include "platform/win/CodePage.h"
#include "platform/win/User.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>
#include <QTimer>

#include <algorithm>
#include <map>
#include <set>

namespace vcl {

const TResStringRec SMenuIndexError{"Menüindex liegt außerhalb des gültigen Bereichs"};
const TResStringRec SMenuReinserted{"Menü zweimal eingefügt"};

namespace {

// The items alive now, so that a click posted for an item that went meanwhile is dropped.
std::set<const TMenuItem*>& liveItems() {
    // Created at the first call, so items built during static initialisation find it ready.
    static std::set<const TMenuItem*> items;
    return items;
}

// Returned by reference so that SetPopupResponder can assign it; while it is empty, Popup
// schedules nothing.
TPopupResponder& popupResponder() {
    static TPopupResponder responder;
    return responder;
}

struct KeyName {
    uint16_t Key;
    const char* Name;
};

// The German names of the keys that have one.
const KeyName kKeyNames[] = {
    {win::VK_BACK, "Rück"},  {win::VK_TAB, "Tab"},        {win::VK_ESCAPE, "Esc"},   {win::VK_RETURN, "Eingabe"},
    {win::VK_SPACE, "Leer"}, {win::VK_PRIOR, "Bild auf"}, {win::VK_NEXT, "Bild ab"}, {win::VK_END, "Ende"},
    {win::VK_HOME, "Pos1"},  {win::VK_LEFT, "Links"},     {win::VK_UP, "Auf"},       {win::VK_RIGHT, "Rechts"},
    {win::VK_DOWN, "Ab"},    {win::VK_INSERT, "Einfg"},   {win::VK_DELETE, "Entf"},
};

// Works byte by byte, so the length stays the same. The cast keeps bytes above 127 from turning
// negative.
std::string upper(std::string s) {
    for (char& c : s)
        c = char(win::CharUpper1252(static_cast<unsigned char>(c)));
    return s;
}

// An empty result means that the key has no name; ShortCutToText and TextToShortCut both rely on
// that. The table is searched first, then the ranges: F5 lies 4 above VK_F1, and 4 + 1 gives "F5".
std::string keyText(uint16_t key) {
    for (const KeyName& k : kKeyNames)
        if (k.Key == key)
            return k.Name;
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'))
        return std::string(1, char(key));
    if (key >= win::VK_F1 && key <= win::VK_F24)
        return "F" + std::to_string(key - win::VK_F1 + 1);
    if (key >= win::VK_NUMPAD0 && key <= win::VK_NUMPAD9)
        return "Num " + std::to_string(key - win::VK_NUMPAD0);
    return "";
}

} // namespace

// ---- Shortcuts ----------------------------------------------------------------------

TShortCut ShortCut(uint16_t Key, TShiftState Shift) {
    // The key has the low byte to itself and the modifier bits are added to it, so a larger code
    // would run into them.
    if (Key > 0xFF)
        return 0;
    TShortCut result = Key;
    if (Shift.Contains(ssShift))
        result |= scShift;
    if (Shift.Contains(ssCtrl))
        result |= scCtrl;
    if (Shift.Contains(ssAlt))
        result |= scAlt;
    return result;
}

void ShortCutToKey(TShortCut ShortCut, uint16_t& Key, TShiftState& Shift) {
    Key = ShortCut & 0xFF;
    // Emptied first, so that modifiers the caller's variable held before do not survive.
    Shift = {};
    if (ShortCut & scShift)
        Shift.Include(ssShift);
    if (ShortCut & scCtrl)
        Shift.Include(ssCtrl);
    if (ShortCut & scAlt)
        Shift.Include(ssAlt);
}

// Modifiers are written in a fixed order: the key S with scCtrl and scShift gives "Umsch+Strg+S".
// Modifiers on a key without a name give an empty text, not a lone "Strg+".
std::string ShortCutToText(TShortCut ShortCut) {
    std::string name = keyText(ShortCut & 0xFF);
    if (name.empty())
        return "";
    std::string result;
    if (ShortCut & scShift)
        result += "Umsch+";
    if (ShortCut & scCtrl)
        result += "Strg+";
    if (ShortCut & scAlt)
        result += "Alt+";
    return result + name;
}

TShortCut TextToShortCut(const std::string& Text) {
    std::string rest = upper(Text);
    TShortCut mods = 0;
    // Passes repeat until one finds no prefix, so the modifiers may stand in any order.
    // "Strg+Umsch+F5" loses "STRG+" in the first pass and "UMSCH+" in the second; the third finds
    // nothing and leaves "F5".
    for (bool found = true; found;) {
        found = false;
        for (auto [prefix, bit] :
             {std::pair<const char*, TShortCut>{"UMSCH+", scShift}, {"STRG+", scCtrl}, {"ALT+", scAlt}})
            if (rest.rfind(prefix, 0) == 0) {
                rest.erase(0, std::string(prefix).size());
                mods |= bit;
                found = true;
            }
    }
    // Tries the key codes through keyText, so reading and writing share one set of names. Text
    // that matches no name gives 0, even if modifiers were recognised.
    for (uint16_t key = 8; key < 256; ++key) {
        std::string name = keyText(key);
        if (!name.empty() && upper(name) == rest)
            return TShortCut(key | mods);
    }
    return 0;
}

// ---- TMenuActionLink ----------------------------------------------------------------

TMenuActionLink::TMenuActionLink(TMenuItem* AClient) : TActionLink(AClient), FClient(AClient) {}

// The tests below share one pattern: a property counts as linked while the item's value equals the
// action's. An item whose caption was changed by hand stops following the caption but still
// follows the other properties.
bool TMenuActionLink::IsAutoCheckLinked() {
    return TActionLink::IsAutoCheckLinked() && FClient->AutoCheck() == CustomAction()->AutoCheck();
}
bool TMenuActionLink::IsCaptionLinked() {
    return TActionLink::IsCaptionLinked() && FClient->Caption() == CustomAction()->Caption();
}
bool TMenuActionLink::IsCheckedLinked() {
    return TActionLink::IsCheckedLinked() && FClient->Checked() == CustomAction()->Checked();
}
bool TMenuActionLink::IsEnabledLinked() {
    return TActionLink::IsEnabledLinked() && FClient->Enabled() == CustomAction()->Enabled();
}
bool TMenuActionLink::IsGroupIndexLinked() {
    return TActionLink::IsGroupIndexLinked() && FClient->GroupIndex() == CustomAction()->GroupIndex();
}
bool TMenuActionLink::IsHelpContextLinked() {
    return TActionLink::IsHelpContextLinked() && FClient->HelpContext() == CustomAction()->HelpContext();
}
bool TMenuActionLink::IsHintLinked() {
    return TActionLink::IsHintLinked() && FClient->Hint() == CustomAction()->Hint();
}
bool TMenuActionLink::IsImageIndexLinked() {
    return TActionLink::IsImageIndexLinked() && FClient->ImageIndex() == CustomAction()->ImageIndex();
}
bool TMenuActionLink::IsShortCutLinked() {
    return TActionLink::IsShortCutLinked() && FClient->ShortCut() == CustomAction()->ShortCut();
}
bool TMenuActionLink::IsVisibleLinked() {
    return TActionLink::IsVisibleLinked() && FClient->Visible() == CustomAction()->Visible();
}
// Here nothing is compared: the item is linked as long as it has no OnClick of its own, which
// Click would prefer to the action.
bool TMenuActionLink::IsOnExecuteLinked() {
    return TActionLink::IsOnExecuteLinked() && !FClient->OnClick;
}

// The setters ask the matching test before they write. They must therefore run while the action
// still holds its old value; after the action has changed, the comparison would fail and the item
// would stay behind.
void TMenuActionLink::SetAutoCheck(bool Value) {
    if (IsAutoCheckLinked())
        FClient->SetAutoCheck(Value);
}
void TMenuActionLink::SetCaption(const std::string& Value) {
    if (IsCaptionLinked())
        FClient->SetCaption(Value);
}
void TMenuActionLink::SetChecked(bool Value) {
    if (IsCheckedLinked())
        FClient->SetChecked(Value);
}
void TMenuActionLink::SetEnabled(bool Value) {
    if (IsEnabledLinked())
        FClient->SetEnabled(Value);
}
void TMenuActionLink::SetGroupIndex(int32_t Value) {
    // The item keeps its group in one byte, so only action groups from 0 to 255 can be equal on
    // both sides.
    if (IsGroupIndexLinked())
        FClient->SetGroupIndex(uint8_t(Value));
}
void TMenuActionLink::SetHelpContext(int32_t Value) {
    if (IsHelpContextLinked())
        FClient->SetHelpContext(Value);
}
void TMenuActionLink::SetHint(const std::string& Value) {
    if (IsHintLinked())
        FClient->SetHint(Value);
}
void TMenuActionLink::SetImageIndex(int32_t Value) {
    if (IsImageIndexLinked())
        FClient->SetImageIndex(Value);
}
void TMenuActionLink::SetShortCut(TShortCut Value) {
    if (IsShortCutLinked())
        FClient->SetShortCut(Value);
}
void TMenuActionLink::SetVisible(bool Value) {
    if (IsVisibleLinked())
        FClient->SetVisible(Value);
}

// ---- TMenuItem ----------------------------------------------------------------------

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner) {
    liveItems().insert(this);
}

TMenuItem::~TMenuItem() {
    // Leaves the set first, so that a click still waiting in the event loop no longer finds this
    // item.
    liveItems().erase(this);
    if (FParent)
        FParent->Remove(this);
    // The destructor of each child takes it out of FItems through Remove, and that is what ends
    // the loop. Clear works the same way.
    while (!FItems.empty())
        delete FItems.back();
    FActionLink.reset();
}

void TMenuItem::Click() {
    if (!FEnabled)
        return;
    // Without an action the item flips its own tick; with one, the tick is left to the action.
    if (!FActionLink && FAutoCheck)
        SetChecked(!FChecked);
    // The item's own handler takes precedence, and the action runs only when there is none.
    if (OnClick)
        OnClick(this);
    else if (FActionLink)
        FActionLink->Execute(this);
}

TMenuItem* TMenuItem::Items(int32_t Index) const {
    if (Index < 0 || Index >= Count())
        throw EMenuError(SMenuIndexError);
    return FItems[size_t(Index)];
}

void TMenuItem::Add(TMenuItem* Item) {
    Insert(Count(), Item);
}

// The item must not be null and must have no parent; to move it, call Remove first. Both checks
// come before any change, so an exception leaves the tree as it was. From here on the parent
// deletes the item. An Index equal to Count appends.
void TMenuItem::Insert(int32_t Index, TMenuItem* Item) {
    if (Item->FParent)
        throw EMenuError(SMenuReinserted);
    if (Index < 0 || Index > Count())
        throw EMenuError(SMenuIndexError);
    FItems.insert(FItems.begin() + Index, Item);
    Item->FParent = this;
}

// Only unhooks the item and does not free it, so the caller has to look after it. An item that is
// not a child is ignored.
void TMenuItem::Remove(TMenuItem* Item) {
    auto it = std::find(FItems.begin(), FItems.end(), Item);
    if (it == FItems.end())
        return;
    FItems.erase(it);
    Item->FParent = nullptr;
}

void TMenuItem::Delete(int32_t Index) {
    // Items throws on a bad index before anything is freed; the item's destructor then unhooks it
    // from this parent.
    delete Items(Index);
}

void TMenuItem::Clear() {
    while (!FItems.empty())
        delete FItems.back();
}

int32_t TMenuItem::IndexOf(const TMenuItem* Item) const {
    auto it = std::find(FItems.begin(), FItems.end(), Item);
    return it == FItems.end() ? -1 : int32_t(it - FItems.begin());
}

// Compares captions without hotkey marks and without regard to case, so "datei" finds "&Datei".
// Only direct children are looked at, and the first match wins.
TMenuItem* TMenuItem::Find(const std::string& ACaption) const {
    std::string wanted = upper(StripHotkey(ACaption));
    for (TMenuItem* item : FItems)
        if (upper(StripHotkey(item->FCaption)) == wanted)
            return item;
    return nullptr;
}

int32_t TMenuItem::MenuIndex() const {
    return FParent ? FParent->IndexOf(this) : -1;
}

// Climbs to the topmost item, since the TMenu constructor sets FMenu on its root. An item in a
// tree that belongs to no menu gives null.
TMenu* TMenuItem::GetParentMenu() const {
    const TMenuItem* item = this;
    while (item->FParent)
        item = item->FParent;
    return item->FMenu;
}

void TMenuItem::SetCaption(const std::string& Value) {
    FCaption = Value;
}

void TMenuItem::SetChecked(bool Value) {
    if (FChecked == Value)
        return;
    // Stored before the siblings are touched. They are set to false, which does not come back
    // here, so there is no endless recursion. Unticking a radio item leaves its group without a
    // tick.
    FChecked = Value;
    if (Value && FRadioItem)
        TurnSiblingsOff();
}

void TMenuItem::TurnSiblingsOff() {
    if (!FParent)
        return;
    // A group consists of the radio items with the same group index under the same parent. Items
    // in sub-menus are not affected, nor are ordinary ticked items with that index.
    for (TMenuItem* item : FParent->FItems)
        if (item != this && item->FRadioItem && item->FGroupIndex == FGroupIndex)
            item->SetChecked(false);
}

void TMenuItem::SetEnabled(bool Value) {
    FEnabled = Value;
}

void TMenuItem::SetVisible(bool Value) {
    FVisible = Value;
}

void TMenuItem::SetDefault(bool Value) {
    if (FDefault == Value)
        return;
    // At most one item per parent is the default. The fields are written directly, this item's
    // included, and its own value follows below.
    if (Value && FParent)
        for (TMenuItem* item : FParent->FItems)
            item->FDefault = false;
    FDefault = Value;
}

void TMenuItem::SetRadioItem(bool Value) {
    if (FRadioItem == Value)
        return;
    FRadioItem = Value;
    // A ticked item that becomes a radio item keeps its tick and takes it from the others of its
    // group.
    if (FChecked && FRadioItem)
        TurnSiblingsOff();
}

void TMenuItem::SetAutoCheck(bool Value) {
    FAutoCheck = Value;
}

void TMenuItem::SetGroupIndex(uint8_t Value) {
    if (FGroupIndex == Value)
        return;
    FGroupIndex = Value;
    // The same on joining another group: the newcomer's tick wins.
    if (FChecked && FRadioItem)
        TurnSiblingsOff();
}

TBasicAction* TMenuItem::Action() const {
    return FActionLink ? FActionLink->Action() : nullptr;
}

// Null drops the link, but the item keeps the values it copied earlier. An existing link is reused
// for another action.
void TMenuItem::SetAction(TBasicAction* Value) {
    if (!Value) {
        FActionLink.reset();
        return;
    }
    if (!FActionLink)
        FActionLink = std::make_unique<TMenuActionLink>(this);
    FActionLink->SetAction(Value);
    // Capturing this is sound because the item owns the link, so the callback goes no later than
    // the item.
    FActionLink->OnChange = [this](TObject* Sender) {
        if (Sender == Action())
            ActionChange(Sender, false);
    };
    // An action that is still loading fills only those properties that are at their defaults here,
    // so values set on the item are kept.
    ActionChange(Value, (Value->ComponentState() & csLoading) != 0);
    // Lets Notification drop the link when the action is destroyed.
    Value->FreeNotification(this);
}

// Called before an item is shown and before a shortcut checks Enabled, so that both see the
// action's current state.
void TMenuItem::InitiateAction() {
    if (FActionLink)
        FActionLink->Update();
}

// With CheckDefaults, a property is overwritten only while it has its default value. An item with
// the caption "Sichern" and help context 0 keeps its caption and takes the action's help context.
// Without CheckDefaults the action's values replace the item's. A sender that is no TCustomAction
// changes nothing.
void TMenuItem::ActionChange(TObject* Sender, bool CheckDefaults) {
    auto* action = dynamic_cast<TCustomAction*>(Sender);
    if (!action)
        return;
    if (!CheckDefaults || !FAutoCheck)
        SetAutoCheck(action->AutoCheck());
    if (!CheckDefaults || FCaption.empty())
        SetCaption(action->Caption());
    if (!CheckDefaults || !FChecked)
        SetChecked(action->Checked());
    // The default of Enabled, as of Visible below, is true, so the test is not negated: an item
    // already disabled stays so.
    if (!CheckDefaults || FEnabled)
        SetEnabled(action->Enabled());
    if (!CheckDefaults || FHelpContext == 0)
        SetHelpContext(action->HelpContext());
    if (!CheckDefaults || FHint.empty())
        SetHint(action->Hint());
    // Only radio items take the group; on others the index is left alone.
    if (FRadioItem && (!CheckDefaults || FGroupIndex == 0))
        SetGroupIndex(uint8_t(action->GroupIndex()));
    if (!CheckDefaults || FImageIndex == -1)
        SetImageIndex(action->ImageIndex());
    if (!CheckDefaults || FShortCut == scNone)
        SetShortCut(action->ShortCut());
    if (!CheckDefaults || FVisible)
        SetVisible(action->Visible());
}

void TMenuItem::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && FActionLink && AComponent == FActionLink->Action())
        FActionLink.reset();
}

// ---- TMenu --------------------------------------------------------------------------

TMenu::TMenu(TComponent* AOwner) : TComponent(AOwner), FItems(new TMenuItem(nullptr)) {
    // The root is a mere container whose children are the top-level entries. It has no owner, so
    // the destructor of the menu deletes it.
    FItems->FMenu = this;
}

TMenu::~TMenu() {
    // Ends the notification, so that the image list keeps no pointer to this menu.
    SetImages(nullptr);
    delete FItems;
}

// Moves the free notification from the old list to the new one. Notification clears the pointer
// when the list is destroyed first.
void TMenu::SetImages(TCustomImageList* Value) {
    if (FImages == Value)
        return;
    if (FImages)
        FImages->RemoveFreeNotification(this);
    FImages = Value;
    if (Value)
        Value->FreeNotification(this);
}

void TMenu::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FImages)
        FImages = nullptr;
}

TMenuItem* TMenu::FindShortCut(TShortCut ShortCut) const {
    // Searches depth first, each item before its sub-menu, so the first match in menu order wins.
    // It is a std::function because the lambda calls itself.
    std::function<TMenuItem*(TMenuItem*)> find = [&](TMenuItem* parent) -> TMenuItem* {
        for (int32_t i = 0; i < parent->Count(); ++i) {
            TMenuItem* item = parent->Items(i);
            if (item->ShortCut() == ShortCut)
                return item;
            if (TMenuItem* inner = find(item))
                return inner;
        }
        return nullptr;
    };
    // Without this test, scNone would match the first item that has no shortcut.
    return ShortCut == scNone ? nullptr : find(FItems);
}

bool TMenu::IsShortCut(uint16_t CharCode, uint32_t KeyData) {
    TMenuItem* item = FindShortCut(ShortCut(CharCode, KeyDataToShiftState(KeyData)));
    if (!item)
        return false;
    // The action may enable or disable the item at this point, so Enabled is read only afterwards.
    item->InitiateAction();
    // False tells the caller that the key was not used, just as when no item has the shortcut.
    if (!item->Enabled())
        return false;
    item->Click();
    return true;
}

// ---- TPopupMenu ---------------------------------------------------------------------

TPopupMenu::TPopupMenu(TComponent* AOwner) : TMenu(AOwner) {}

TPopupMenu::~TPopupMenu() {
    if (FMenu)
        FMenu->close();
    SetPopupComponent(nullptr);
}

// Handles the free notification as SetImages does for the image list.
void TPopupMenu::SetPopupComponent(TComponent* Value) {
    if (FPopupComponent == Value)
        return;
    if (FPopupComponent)
        FPopupComponent->RemoveFreeNotification(this);
    FPopupComponent = Value;
    if (Value)
        Value->FreeNotification(this);
}

void TPopupMenu::Notification(TComponent* AComponent, TOperation Operation) {
    TMenu::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FPopupComponent)
        FPopupComponent = nullptr;
}

void TPopupMenu::DoPopup(TObject* Sender) {
    if (OnPopup)
        OnPopup(Sender);
}

namespace {

// The menu of an owner-drawn popup: its style asks it for the item it measures or paints,
// the one whose style option the menu made last (Qt makes it right before).
class OwnerDrawnMenu : public QMenu {
public:
    std::map<const QAction*, TMenuItem*> Items;

    // Null for an action that is not in Items. That is the case for entries that open a sub-menu,
    // which fillQtMenu leaves out, so the base style draws them.
    TMenuItem* CurrentItem() const {
        auto it = Items.find(FCurrent);
        return it == Items.end() ? nullptr : it->second;
    }

protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override {
        QMenu::initStyleOption(option, action);
        // The hook is const, which is why FCurrent is mutable.
        FCurrent = action;
    }

private:
    mutable const QAction* FCurrent = nullptr;
};

// Null for plain menus too, sub-menus among them.
TMenuItem* ownerDrawnItem(const QWidget* widget) {
    auto* menu = dynamic_cast<const OwnerDrawnMenu*>(widget);
    return menu ? menu->CurrentItem() : nullptr;
}

// Hands the measuring and painting of an item to its events; the rest is the base style's.
class OwnerDrawStyle : public QProxyStyle {
public:
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override {
        QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
        TMenuItem* item = type == CT_MenuItem ? ownerDrawnItem(widget) : nullptr;
        if (!item || !item->OnMeasureItem)
            return result;
        // The handler starts from the base style's size and may change both values; negative
        // results are raised to 0.
        TControlCanvas canvas; // the screen's, for measuring
        int32_t width = result.width(), height = result.height();
        guarded(item, [&] { item->OnMeasureItem(item, &canvas, width, height); });
        return QSize(std::max(width, 0), std::max(height, 0));
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        TMenuItem* item = element == CE_MenuItem ? ownerDrawnItem(widget) : nullptr;
        if (!item || !item->OnAdvancedDrawItem) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        TOwnerDrawState state;
        // Disabled takes precedence: such an item is not reported as selected even while it is
        // highlighted.
        if (!item->Enabled())
            state.Include(odDisabled).Include(odGrayed);
        else if (option->state & State_Selected)
            state.Include(odSelected);
        if (item->Checked())
            state.Include(odChecked);
        if (item->Default())
            state.Include(odDefault);
        const QRect r = option->rect;
        win::HDC dc = win::CreatePainterDC(painter);
        {
            TCanvas canvas;
            canvas.SetHandle(dc);
            guarded(item, [&] {
                // QRect::right and bottom name the last pixel inside, while TRect ends one past
                // it. With left 0 and width 100, right() is 99 and the TRect gets 100.
                item->OnAdvancedDrawItem(item, &canvas, TRect{r.left(), r.top(), r.right() + 1, r.bottom() + 1},
                                         state);
            });
            // The canvas gives up the DC and is gone with the end of the block before DeleteDC
            // runs. As guarded catches the handler's exceptions, this is reached after a failure
            // too.
            canvas.SetHandle(nullptr);
        }
        win::DeleteDC(dc);
    }

private:
    // An exception of an event goes to the application, not through Qt's painting.
    template <typename F>
    static void guarded(TMenuItem* item, F call) {
        try {
            call();
        } catch (...) {
            // Without an Application the exception is dropped.
            if (Application)
                Application->HandleException(item, std::current_exception());
        }
    }
};

// Fills menu from the children of parent and calls itself for sub-menus. The map actions receives
// the entries that can be chosen on every level, so Popup can look up a choice made in a sub-menu.
// The map drawn is not handed down, so only the top level is owner-drawn.
void fillQtMenu(QMenu* menu, TMenuItem* parent, std::map<QAction*, TMenuItem*>& actions,
                std::map<const QAction*, TMenuItem*>* drawn = nullptr) {
    for (int32_t i = 0; i < parent->Count(); ++i) {
        TMenuItem* item = parent->Items(i);
        // Comes before the test of Visible, because the action may show or hide the item.
        item->InitiateAction();
        if (!item->Visible())
            continue;
        if (item->IsLine()) {
            // A separator cannot be chosen and is missing from actions, but an owner-drawn menu
            // may paint it.
            QAction* line = menu->addSeparator();
            if (drawn)
                (*drawn)[line] = item;
            continue;
        }
        QString text = win::AnsiToQString(item->Caption());
        std::string shortcut = ShortCutToText(item->ShortCut());
        // QMenu shows the text after a tab in its shortcut column. The QAction itself gets no
        // shortcut; TMenu::IsShortCut handles the keys.
        if (!shortcut.empty())
            text += "\t" + win::AnsiToQString(shortcut);
        if (item->Count() > 0) {
            QMenu* sub = menu->addMenu(text);
            sub->setEnabled(item->Enabled());
            fillQtMenu(sub, item, actions);
            continue;
        }
        QAction* action = menu->addAction(text);
        action->setEnabled(item->Enabled());
        // Items that could be ticked are made checkable even without a tick. Only the QAction is
        // set here; the item's own state changes later in Click.
        if (item->Checked() || item->AutoCheck() || item->RadioItem()) {
            action->setCheckable(true);
            action->setChecked(item->Checked());
        }
        if (item->Default())
            menu->setDefaultAction(action);
        actions[action] = item;
        if (drawn)
            (*drawn)[action] = item;
    }
}

} // namespace

void TPopupMenu::Popup(int32_t X, int32_t Y) {
    // FMenu is set while the popup is open, so a second call in that time does nothing.
    if (FMenu)
        return;
    // Runs before the menu is filled, so that the handler can still add, hide or change items.
    DoPopup(this);
    OwnerDrawStyle style; // outlives the menu that uses it
    OwnerDrawnMenu menu;
    std::map<QAction*, TMenuItem*> actions;
    fillQtMenu(&menu, Items(), actions, OwnerDraw() ? &menu.Items : nullptr);
    if (OwnerDraw())
        menu.setStyle(&style); // sub-menus keep the usual look
    // Asked after the style is set, because the items' measuring events influence the width.
    QSize size = menu.sizeHint();
    int32_t left = X;
    // With X = 300 and a width of 120, the menu starts at 180 for paRight and at 240 for paCenter;
    // otherwise X is the left edge.
    if (FAlignment == paRight)
        left = X - size.width();
    else if (FAlignment == paCenter)
        left = X - size.width() / 2;
    FPopupPoint = {left, Y};
    FMenu = &menu;
    FChosen = nullptr;
    // FMenu points to a local object, so it must be cleared on leaving, by an exception too. As
    // reset is declared after menu, it is destroyed first.
    struct Reset {
        TPopupMenu* Self;
        ~Reset() { Self->FMenu = nullptr; }
    } reset{this};
    if (popupResponder()) {
        TPopupResponder responder = popupResponder();
        // Posted before exec, so it runs in the event loop of the open menu. With the menu as
        // context, the timer is dropped if the menu goes first. The responder is a copy, so
        // replacing the global one meanwhile does no harm.
        QTimer::singleShot(0, &menu, [this, responder] {
            try {
                responder(this);
            } catch (...) {
                if (Application)
                    Application->HandleException(this, std::current_exception());
            }
        });
    }
    // Blocks until the menu closes and gives null when nothing was picked.
    QAction* triggered = menu.exec(QPoint(left, Y));
    // An item passed to CloseUp takes precedence over the action Qt reports.
    TMenuItem* chosen = FChosen;
    if (!chosen && triggered) {
        auto it = actions.find(triggered);
        if (it != actions.end())
            chosen = it->second;
    }
    if (!chosen)
        return;
    // The command arrives once the menu is gone, as a posted WM_COMMAND does.
    QTimer::singleShot(0, qApp, [chosen] {
        // The pointer is only compared here and followed once it is found in the set.
        if (!liveItems().count(chosen))
            return;
        try {
            chosen->Click();
        } catch (...) {
            if (Application)
                Application->HandleException(chosen, std::current_exception());
        }
    });
}

// Closes the open popup from code, for example from the responder. A null Item closes it without a
// click; with no popup open, the call does nothing.
void TPopupMenu::CloseUp(TMenuItem* Item) {
    if (!FMenu)
        return;
    // Set before closing, because Popup reads it as soon as exec returns.
    FChosen = Item;
    FMenu->close();
}

// Applies to later popups; an empty Responder switches the call off.
void SetPopupResponder(TPopupResponder Responder) {
    popupResponder() = std::move(Responder);
}

} // namespace vcl
