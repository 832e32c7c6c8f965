// The class library's actions: an action carries a caption, a check mark, an image and a
// shortcut for every control and menu item linked to it, and runs one handler for all of
// them. An action link sits in each client and hears of every change of its action.
#pragma once

#include "platform/vcl/Classes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vcl {

class TBasicActionLink;
class TCustomActionList;
class TCustomImageList;

// A key with its modifiers: the virtual key in the low byte, scShift, scCtrl and scAlt
// above it; 0 is no shortcut.
using TShortCut = uint16_t;
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;
constexpr TShortCut scNone = 0;

using TImageIndex = int32_t;

// The action base: it runs OnExecute for its clients and asks OnUpdate for its state.
class TBasicAction : public TComponent {
public:
    explicit TBasicAction(TComponent* AOwner);
    ~TBasicAction() override;

    // True when a handler ran.
    virtual bool Execute();
    virtual bool Update();
    // The control or menu item that started the current execution (nullptr otherwise).
    TComponent* ActionComponent() const { return FActionComponent; }
    void SetActionComponent(TComponent* Value);

    void RegisterChanges(TBasicActionLink* Value);
    void UnRegisterChanges(TBasicActionLink* Value);
    int32_t ClientCount() const { return int32_t(FClients.size()); }

    TNotifyEvent OnExecute;
    TNotifyEvent OnUpdate;
    // Told after every change of the action's properties.
    TNotifyEvent OnChange;

protected:
    virtual void Change();
    void Notification(TComponent* AComponent, TOperation Operation) override;
    const std::vector<TBasicActionLink*>& Clients() const { return FClients; }

private:
    std::vector<TBasicActionLink*> FClients;
    TComponent* FActionComponent = nullptr;
};

// An action that belongs to an action list.
class TContainedAction : public TBasicAction {
    friend class TCustomActionList;

public:
    explicit TContainedAction(TComponent* AOwner) : TBasicAction(AOwner) {}
    ~TContainedAction() override;

    // The list's OnExecute first (which may handle it), then the action's own handler.
    bool Execute() override;
    bool Update() override;

    TCustomActionList* ActionList() const { return FActionList; }
    void SetActionList(TCustomActionList* Value);
    const std::string& Category() const { return FCategory; }
    void SetCategory(const std::string& Value);
    // The position in the list, -1 without list.
    int32_t Index() const;

private:
    TCustomActionList* FActionList = nullptr;
    std::string FCategory;
};

// The action with the properties its clients show.
class TCustomAction : public TContainedAction {
public:
    explicit TCustomAction(TComponent* AOwner);

    // Updates, toggles Checked when AutoCheck (a checked member of a group stays
    // checked), and runs the handlers when enabled.
    bool Execute() override;
    // Execute for a shortcut; true when it ran.
    virtual bool HandleShortCut();
    // When no update handler took the update: with DisableIfNoHandler the action is
    // enabled exactly when it has an OnExecute handler.
    bool Update() override;

    bool AutoCheck() const { return FAutoCheck; }
    void SetAutoCheck(bool Value);
    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& Value);
    // Checking a member of a group (GroupIndex > 0) unchecks the others of its list.
    bool Checked() const { return FChecked; }
    void SetChecked(bool Value);
    bool DisableIfNoHandler() const { return FDisableIfNoHandler; }
    void SetDisableIfNoHandler(bool Value) { FDisableIfNoHandler = Value; }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    int32_t GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int32_t Value);
    int32_t HelpContext() const { return FHelpContext; }
    void SetHelpContext(int32_t Value);
    const std::string& Hint() const { return FHint; }
    void SetHint(const std::string& Value);
    TImageIndex ImageIndex() const { return FImageIndex; }
    void SetImageIndex(TImageIndex Value);
    TShortCut ShortCut() const { return FShortCut; }
    void SetShortCut(TShortCut Value);
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);

private:
    template <class F> void ForEachLink(F&& f);

    bool FAutoCheck = false;
    std::string FCaption;
    bool FChecked = false;
    bool FDisableIfNoHandler = false;
    bool FEnabled = true;
    int32_t FGroupIndex = 0;
    int32_t FHelpContext = 0;
    std::string FHint;
    TImageIndex FImageIndex = -1;
    TShortCut FShortCut = 0;
    bool FVisible = true;
};

class TAction : public TCustomAction {
public:
    explicit TAction(TComponent* AOwner) : TCustomAction(AOwner) {}
};

// The link between an action and one client.
class TBasicActionLink : public TObject {
public:
    explicit TBasicActionLink(TObject* AClient);
    ~TBasicActionLink() override;

    TBasicAction* Action() const { return FAction; }
    virtual void SetAction(TBasicAction* Value);
    // Runs the action with AComponent as its ActionComponent.
    virtual bool Execute(TComponent* AComponent = nullptr);
    virtual bool Update();
    virtual bool IsOnExecuteLinked() { return true; }
    virtual void SetOnExecute(const TNotifyEvent&) {}

    // Told of every change of the action.
    TNotifyEvent OnChange;

protected:
    friend class TBasicAction;
    virtual void AssignClient(TObject*) {}
    virtual void Change();

private:
    TBasicAction* FAction = nullptr;
};

// The link to a TCustomAction: each property of the client is linked while the client
// still shows the action's value; a change of the action reaches the linked ones.
class TActionLink : public TBasicActionLink {
public:
    using TBasicActionLink::TBasicActionLink;

    virtual bool IsAutoCheckLinked() { return IsCustomAction(); }
    virtual bool IsCaptionLinked() { return IsCustomAction(); }
    virtual bool IsCheckedLinked() { return IsCustomAction(); }
    virtual bool IsEnabledLinked() { return IsCustomAction(); }
    virtual bool IsGroupIndexLinked() { return IsCustomAction(); }
    virtual bool IsHelpContextLinked() { return IsCustomAction(); }
    virtual bool IsHintLinked() { return IsCustomAction(); }
    virtual bool IsImageIndexLinked() { return IsCustomAction(); }
    virtual bool IsShortCutLinked() { return IsCustomAction(); }
    virtual bool IsVisibleLinked() { return IsCustomAction(); }

    virtual void SetAutoCheck(bool) {}
    virtual void SetCaption(const std::string&) {}
    virtual void SetChecked(bool) {}
    virtual void SetEnabled(bool) {}
    virtual void SetGroupIndex(int32_t) {}
    virtual void SetHelpContext(int32_t) {}
    virtual void SetHint(const std::string&) {}
    virtual void SetImageIndex(int32_t) {}
    virtual void SetShortCut(TShortCut) {}
    virtual void SetVisible(bool) {}

protected:
    bool IsCustomAction() const;
    TCustomAction* CustomAction() const;
};

using TActionEvent = std::function<void(TBasicAction* Action, bool& Handled)>;

// A list of actions with shared images and handlers.
class TCustomActionList : public TComponent {
public:
    explicit TCustomActionList(TComponent* AOwner) : TComponent(AOwner) {}
    ~TCustomActionList() override;

    int32_t ActionCount() const { return int32_t(FActions.size()); }
    TContainedAction* Actions(int32_t Index) const;
    TContainedAction* operator[](int32_t Index) const { return Actions(Index); }
    int32_t IndexOfAction(const TContainedAction* Action) const;
    // OnExecute and OnUpdate of the list; true when they handled the action.
    virtual bool ExecuteAction(TBasicAction* Action);
    virtual bool UpdateAction(TBasicAction* Action);
    // Runs the enabled action whose shortcut the key is; true when one ran.
    bool IsShortCut(uint16_t CharCode, uint32_t KeyData);

    TCustomImageList* Images() const { return FImages; }
    void SetImages(TCustomImageList* Value);

    TNotifyEvent OnChange;
    TActionEvent OnExecute;
    TActionEvent OnUpdate;

protected:
    friend class TContainedAction;
    void AddAction(TContainedAction* Action);
    void RemoveAction(TContainedAction* Action);
    virtual void Change();
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    std::vector<TContainedAction*> FActions;
    TCustomImageList* FImages = nullptr;
};

class TActionList : public TCustomActionList {
public:
    explicit TActionList(TComponent* AOwner) : TCustomActionList(AOwner) {}
};

} // namespace vcl
