// The class library's menus unit: menu items in a tree, the popup menu shown on a Qt
// menu, shortcuts and their texts. A popup menu is built anew each time it pops up, so
// the items may change freely in between; the chosen item's click comes after the menu
// has closed, as the posted command of the class library does. Shortcuts are the form's
// business (TMenu::IsShortCut); Qt never sees them, so no key acts twice.
#pragma once

#include "platform/vcl/ActnList.h"
#include "platform/vcl/Controls.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QMenu;

namespace vcl {

class TCustomImageList;
class TMenu;
class TMenuItem;

class EMenuError : public Exception {
public:
    using Exception::Exception;
};

class TCanvas;

// The state an owner-drawn item is drawn in.
enum TOwnerDrawStateItem : uint8_t { odSelected, odGrayed, odDisabled, odChecked, odFocused, odDefault };
using TOwnerDrawState = TSet<TOwnerDrawStateItem>;
// The size of an owner-drawn item: Width and Height come in with the default size.
using TMenuMeasureItemEvent =
    std::function<void(TObject* Sender, TCanvas* ACanvas, int32_t& Width, int32_t& Height)>;
using TAdvancedMenuDrawItemEvent =
    std::function<void(TObject* Sender, TCanvas* ACanvas, const TRect& ARect, TOwnerDrawState State)>;

// The caption of a separator line.
constexpr const char* cLineCaption = "-";

// The shortcut of a key with its modifiers (0 for keys above 255).
TShortCut ShortCut(uint16_t Key, TShiftState Shift);
void ShortCutToKey(TShortCut ShortCut, uint16_t& Key, TShiftState& Shift);
// "Strg+Umsch+F5", "Alt+X", "Entf": the German key names; "" for 0.
std::string ShortCutToText(TShortCut ShortCut);
// The reverse of ShortCutToText, case ignored; 0 for a text it does not know.
TShortCut TextToShortCut(const std::string& Text);

class TMenuActionLink : public TActionLink {
public:
    explicit TMenuActionLink(TMenuItem* AClient);

    bool IsAutoCheckLinked() override;
    bool IsCaptionLinked() override;
    bool IsCheckedLinked() override;
    bool IsEnabledLinked() override;
    bool IsGroupIndexLinked() override;
    bool IsHelpContextLinked() override;
    bool IsHintLinked() override;
    bool IsImageIndexLinked() override;
    bool IsShortCutLinked() override;
    bool IsVisibleLinked() override;
    bool IsOnExecuteLinked() override;

    void SetAutoCheck(bool Value) override;
    void SetCaption(const std::string& Value) override;
    void SetChecked(bool Value) override;
    void SetEnabled(bool Value) override;
    void SetGroupIndex(int32_t Value) override;
    void SetHelpContext(int32_t Value) override;
    void SetHint(const std::string& Value) override;
    void SetImageIndex(int32_t Value) override;
    void SetShortCut(TShortCut Value) override;
    void SetVisible(bool Value) override;

protected:
    TMenuItem* FClient;
};

// A menu item; its sub-items are owned by it (and by its owner component).
class TMenuItem : public TComponent {
    friend class TMenu;

public:
    explicit TMenuItem(TComponent* AOwner);
    ~TMenuItem() override;

    // The item's own OnClick, else its action; checks a AutoCheck item first. Nothing
    // happens for a disabled item.
    virtual void Click();

    int32_t Count() const { return int32_t(FItems.size()); }
    TMenuItem* Items(int32_t Index) const;
    TMenuItem* operator[](int32_t Index) const { return Items(Index); }
    void Add(TMenuItem* Item);
    void Insert(int32_t Index, TMenuItem* Item);
    // Takes the item out without freeing it.
    void Remove(TMenuItem* Item);
    // Takes the item out and frees it.
    void Delete(int32_t Index);
    void Clear();
    int32_t IndexOf(const TMenuItem* Item) const;
    // The sub-item whose caption (without "&") is Caption, case ignored.
    TMenuItem* Find(const std::string& ACaption) const;
    TMenuItem* Parent() const { return FParent; }
    int32_t MenuIndex() const;
    TMenu* GetParentMenu() const;
    bool IsLine() const { return FCaption == cLineCaption; }

    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& Value);
    // Checking a radio item unchecks the other radio items of its group among its
    // siblings.
    bool Checked() const { return FChecked; }
    void SetChecked(bool Value);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);
    bool Default() const { return FDefault; }
    void SetDefault(bool Value);
    bool RadioItem() const { return FRadioItem; }
    void SetRadioItem(bool Value);
    bool AutoCheck() const { return FAutoCheck; }
    void SetAutoCheck(bool Value);
    uint8_t GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(uint8_t Value);
    TShortCut ShortCut() const { return FShortCut; }
    void SetShortCut(TShortCut Value) { FShortCut = Value; }
    const std::string& Hint() const { return FHint; }
    void SetHint(const std::string& Value) { FHint = Value; }
    int32_t HelpContext() const { return FHelpContext; }
    void SetHelpContext(int32_t Value) { FHelpContext = Value; }
    TImageIndex ImageIndex() const { return FImageIndex; }
    void SetImageIndex(TImageIndex Value) { FImageIndex = Value; }

    TBasicAction* Action() const;
    void SetAction(TBasicAction* Value);
    TMenuActionLink* ActionLink() const { return FActionLink.get(); }
    void InitiateAction();

    TNotifyEvent OnClick;
    // Used when the item's menu is owner-drawn; an item without them is drawn as usual.
    TMenuMeasureItemEvent OnMeasureItem;
    TAdvancedMenuDrawItemEvent OnAdvancedDrawItem;

protected:
    virtual void ActionChange(TObject* Sender, bool CheckDefaults);
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    void TurnSiblingsOff();

    std::vector<TMenuItem*> FItems;
    TMenuItem* FParent = nullptr;
    TMenu* FMenu = nullptr;
    std::string FCaption;
    bool FChecked = false;
    bool FEnabled = true;
    bool FVisible = true;
    bool FDefault = false;
    bool FRadioItem = false;
    bool FAutoCheck = false;
    uint8_t FGroupIndex = 0;
    TShortCut FShortCut = 0;
    std::string FHint;
    int32_t FHelpContext = 0;
    TImageIndex FImageIndex = -1;
    std::unique_ptr<TMenuActionLink> FActionLink;
};

class TMenu : public TComponent {
public:
    explicit TMenu(TComponent* AOwner);
    ~TMenu() override;

    // The root item; the menu's items are its sub-items.
    TMenuItem* Items() const { return FItems; }
    TCustomImageList* Images() const { return FImages; }
    void SetImages(TCustomImageList* Value);
    // The items measure and draw themselves (OnMeasureItem, OnAdvancedDrawItem).
    bool OwnerDraw() const { return FOwnerDraw; }
    void SetOwnerDraw(bool Value) { FOwnerDraw = Value; }
    // Clicks the enabled item whose shortcut the key is; true when it did.
    bool IsShortCut(uint16_t CharCode, uint32_t KeyData);
    // The item with that shortcut, searched depth first; nullptr when none.
    TMenuItem* FindShortCut(TShortCut ShortCut) const;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    TMenuItem* FItems;
    TCustomImageList* FImages = nullptr;
    bool FOwnerDraw = false;
};

enum TPopupAlignment : uint8_t { paLeft, paRight, paCenter };

class TPopupMenu : public TMenu {
public:
    explicit TPopupMenu(TComponent* AOwner);
    ~TPopupMenu() override;

    // Shows the menu at the screen point and returns when it has closed; the chosen
    // item's click follows from the event loop.
    virtual void Popup(int32_t X, int32_t Y);
    TComponent* PopupComponent() const { return FPopupComponent; }
    void SetPopupComponent(TComponent* Value);
    TPopupAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TPopupAlignment Value) { FAlignment = Value; }
    // Shown by a right click on a control whose PopupMenu this is.
    bool AutoPopup() const { return FAutoPopup; }
    void SetAutoPopup(bool Value) { FAutoPopup = Value; }
    // While the menu is open: closes it, choosing Item when given (for tests and for
    // code that ends a menu).
    void CloseUp(TMenuItem* Item = nullptr);
    bool IsPopupOpen() const { return FMenu != nullptr; }
    // The position the last Popup showed the menu at (its top-left corner).
    TPoint PopupPoint() const { return FPopupPoint; }

    TNotifyEvent OnPopup;

protected:
    virtual void DoPopup(TObject* Sender);
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    TComponent* FPopupComponent = nullptr;
    TPopupAlignment FAlignment = paLeft;
    bool FAutoPopup = true;
    QMenu* FMenu = nullptr;
    TMenuItem* FChosen = nullptr;
    TPoint FPopupPoint;
};

// For tests: called with each popup menu once it is open, from inside its loop, so that
// it can be answered with CloseUp.
using TPopupResponder = std::function<void(TPopupMenu* Menu)>;
void SetPopupResponder(TPopupResponder Responder);

extern const TResStringRec SMenuIndexError;
extern const TResStringRec SMenuReinserted;

} // namespace vcl
