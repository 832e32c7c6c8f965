/*
 * Spreads an action's state to the clients linked to it and finds the handler that runs for them.
 * A TCustomAction setter defined here passes the new value to the action links, stores it and then
 * calls Change, which notifies OnChange and the links. An execution goes from the link to the
 * action, then to the list's OnExecute, and to the action's own handler if the list left it
 * unhandled. Actions, lists and links hold plain pointers to one another, so their destructors
 * undo the registrations.
 */
#include "platform/vcl/ActnList.h"

#include "platform/vcl/Controls.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/SysConst.h"

#include <algorithm>

namespace vcl {

// ---- TBasicAction ----

TBasicAction::TBasicAction(TComponent* AOwner) : TComponent(AOwner) {}

TBasicAction::~TBasicAction() {
    // Links outlive their action: each forgets it.
    while (!FClients.empty()) {
        TBasicActionLink* link = FClients.back();
        FClients.pop_back();
        // Cleared directly because SetAction would call back into this action while it is being
        // destroyed. The link's own destructor then finds null and has nothing to unregister.
        link->FAction = nullptr;
    }
}

bool TBasicAction::Execute() {
    if (!OnExecute)
        return false;
    OnExecute(this);
    return true;
}

bool TBasicAction::Update() {
    if (!OnUpdate)
        return false;
    OnUpdate(this);
    return true;
}

// The free notification lets Notification clear the pointer if the component is destroyed while it
// is still set.
void TBasicAction::SetActionComponent(TComponent* Value) {
    if (FActionComponent == Value)
        return;
    if (FActionComponent)
        FActionComponent->RemoveFreeNotification(this);
    FActionComponent = Value;
    if (Value)
        Value->FreeNotification(this);
}

void TBasicAction::RegisterChanges(TBasicActionLink* Value) {
    FClients.push_back(Value);
}

void TBasicAction::UnRegisterChanges(TBasicActionLink* Value) {
    auto it = std::find(FClients.begin(), FClients.end(), Value);
    if (it != FClients.end())
        FClients.erase(it);
}

// The links are copied only after OnChange ran, so a link registered by that handler is told too.
void TBasicAction::Change() {
    if (OnChange)
        OnChange(this);
    // Each client hears of the change through its link (which may go away meanwhile).
    std::vector<TBasicActionLink*> links = FClients;
    for (TBasicActionLink* link : links)
        if (std::find(FClients.begin(), FClients.end(), link) != FClients.end())
            link->Change();
}

void TBasicAction::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FActionComponent)
        FActionComponent = nullptr;
}

// ---- TContainedAction ----

TContainedAction::~TContainedAction() {
    SetActionList(nullptr);
}

bool TContainedAction::Execute() {
    if (FActionList && FActionList->ExecuteAction(this))
        return true;
    return TBasicAction::Execute();
}

bool TContainedAction::Update() {
    if (FActionList && FActionList->UpdateAction(this))
        return true;
    return TBasicAction::Update();
}

// Leaving the old list first keeps an action in one list at most. AddAction and RemoveAction write
// FActionList, and both lists report a change.
void TContainedAction::SetActionList(TCustomActionList* Value) {
    if (FActionList == Value)
        return;
    if (FActionList)
        FActionList->RemoveAction(this);
    if (Value)
        Value->AddAction(this);
}

void TContainedAction::SetCategory(const std::string& Value) {
    if (FCategory == Value)
        return;
    // Only the list hears of a new category; the action's own Change is not called, so its links
    // are not told.
    FCategory = Value;
    if (FActionList)
        FActionList->Change();
}

int32_t TContainedAction::Index() const {
    return FActionList ? FActionList->IndexOfAction(this) : -1;
}

// ---- TCustomAction ----

TCustomAction::TCustomAction(TComponent* AOwner) : TContainedAction(AOwner) {}

template <class F> void TCustomAction::ForEachLink(F&& f) {
    // A link may go away while it is told (its client reacts), so walk a copy.
    std::vector<TBasicActionLink*> links = Clients();
    for (TBasicActionLink* link : links)
        if (auto* actionLink = dynamic_cast<TActionLink*>(link))
            f(actionLink);
}

bool TCustomAction::Update() {
    if (TContainedAction::Update())
        return true;
    // Looks at the action's own OnExecute alone, so an action served only by its list's OnExecute
    // is disabled by this option.
    if (FDisableIfNoHandler)
        SetEnabled(bool(OnExecute));
    return false;
}

bool TCustomAction::Execute() {
    // Has to run first, since it may change FEnabled, which the next steps test.
    Update();
    // In group 0 each run flips the mark, while in group 2 an unchecked action becomes checked and
    // a checked one stays so. The handler runs afterwards and sees the new state. Without any
    // handler the result is false even though the mark changed.
    if (FEnabled && FAutoCheck && (!FChecked || FGroupIndex == 0))
        SetChecked(!FChecked);
    return FEnabled && TContainedAction::Execute();
}

bool TCustomAction::HandleShortCut() {
    return Execute();
}

void TCustomAction::SetAutoCheck(bool Value) {
    if (FAutoCheck == Value)
        return;
    ForEachLink([&](TActionLink* l) { l->SetAutoCheck(Value); });
    FAutoCheck = Value;
    Change();
}

void TCustomAction::SetCaption(const std::string& Value) {
    if (FCaption == Value)
        return;
    // Links are told before the field changes: a property counts as linked while the client still
    // shows the action's value, so a link that compares the two needs the old one here.
    ForEachLink([&](TActionLink* l) { l->SetCaption(Value); });
    FCaption = Value;
    Change();
}

void TCustomAction::SetChecked(bool Value) {
    if (FChecked == Value)
        return;
    ForEachLink([&](TActionLink* l) { l->SetChecked(Value); });
    FChecked = Value;
    // The others are set to false, which fails this condition, so they do not walk the group
    // again. With A and B in group 1 and A checked, checking B unchecks A and runs A's Change
    // before B's.
    if (FGroupIndex > 0 && FChecked && ActionList()) {
        TCustomActionList* list = ActionList();
        for (int32_t i = 0; i < list->ActionCount(); ++i) {
            auto* other = dynamic_cast<TCustomAction*>(list->Actions(i));
            if (other && other != this && other->FGroupIndex == FGroupIndex)
                other->SetChecked(false);
        }
    }
    Change();
}

void TCustomAction::SetEnabled(bool Value) {
    if (FEnabled == Value)
        return;
    ForEachLink([&](TActionLink* l) { l->SetEnabled(Value); });
    FEnabled = Value;
    Change();
}

void TCustomAction::SetGroupIndex(int32_t Value) {
    if (FGroupIndex == Value)
        return;
    FGroupIndex = Value;
    ForEachLink([&](TActionLink* l) { l->SetGroupIndex(Value); });
    Change();
}

void TCustomAction::SetHelpContext(int32_t Value) {
    if (FHelpContext == Value)
        return;
    ForEachLink([&](TActionLink* l) { l->SetHelpContext(Value); });
    FHelpContext = Value;
    Change();
}

void TCustomAction::SetHint(const std::string& Value) {
    if (FHint == Value)
        return;
    ForEachLink([&](TActionLink* l) { l->SetHint(Value); });
    FHint = Value;
    Change();
}

void TCustomAction::SetImageIndex(TImageIndex Value) {
    if (FImageIndex == Value)
        return;
    ForEachLink([&](TActionLink* l) { l->SetImageIndex(Value); });
    FImageIndex = Value;
    Change();
}

void TCustomAction::SetShortCut(TShortCut Value) {
    if (FShortCut == Value)
        return;
    ForEachLink([&](TActionLink* l) { l->SetShortCut(Value); });
    FShortCut = Value;
    Change();
}

void TCustomAction::SetVisible(bool Value) {
    if (FVisible == Value)
        return;
    ForEachLink([&](TActionLink* l) { l->SetVisible(Value); });
    FVisible = Value;
    Change();
}

// ---- TBasicActionLink ----

TBasicActionLink::TBasicActionLink(TObject* AClient) {
    AssignClient(AClient);
}

TBasicActionLink::~TBasicActionLink() {
    if (FAction)
        FAction->UnRegisterChanges(this);
}

// Moves the registration only; the client's properties are not brought in line with the new action
// here.
void TBasicActionLink::SetAction(TBasicAction* Value) {
    if (Value == FAction)
        return;
    if (FAction)
        FAction->UnRegisterChanges(this);
    FAction = Value;
    if (Value)
        Value->RegisterChanges(this);
}

bool TBasicActionLink::Execute(TComponent* AComponent) {
    if (!FAction)
        return false;
    TBasicAction* action = FAction;
    action->SetActionComponent(AComponent);
    // A destructor does the clearing so that it also happens when the handler throws.
    struct Reset {
        TBasicActionLink* Link;
        ~Reset() {
            if (Link->FAction)
                Link->FAction->SetActionComponent(nullptr);
        }
    } reset{this};
    return action->Execute();
}

bool TBasicActionLink::Update() {
    return FAction ? FAction->Update() : false;
}

void TBasicActionLink::Change() {
    if (OnChange)
        OnChange(FAction);
}

// ---- TActionLink ----

bool TActionLink::IsCustomAction() const {
    return dynamic_cast<TCustomAction*>(Action()) != nullptr;
}

TCustomAction* TActionLink::CustomAction() const {
    return dynamic_cast<TCustomAction*>(Action());
}

// ---- TCustomActionList ----

TCustomActionList::~TCustomActionList() {
    // The actions may outlive the list (another owner): they leave it.
    while (!FActions.empty())
        FActions.back()->SetActionList(nullptr);
    // Withdraws the free notification from the images, which may live on. This step and the loop
    // above call Change, so an OnChange handler can still run while the list is being destroyed.
    SetImages(nullptr);
}

TContainedAction* TCustomActionList::Actions(int32_t Index) const {
    if (Index < 0 || Index >= ActionCount())
        throw EListError(LoadResString(SListIndexError), {Index});
    return FActions[size_t(Index)];
}

int32_t TCustomActionList::IndexOfAction(const TContainedAction* Action) const {
    auto it = std::find(FActions.begin(), FActions.end(), Action);
    return it == FActions.end() ? -1 : int32_t(it - FActions.begin());
}

bool TCustomActionList::ExecuteAction(TBasicAction* Action) {
    // Stays false without a handler or when the handler leaves it alone, and the action then falls
    // back to its own OnExecute.
    bool handled = false;
    if (OnExecute)
        OnExecute(Action, handled);
    return handled;
}

bool TCustomActionList::UpdateAction(TBasicAction* Action) {
    bool handled = false;
    if (OnUpdate)
        OnUpdate(Action, handled);
    return handled;
}

bool TCustomActionList::IsShortCut(uint16_t CharCode, uint32_t KeyData) {
    TShortCut shortCut = vcl::ShortCut(CharCode, KeyDataToShiftState(KeyData));
    // Actions without a shortcut hold scNone, so an empty key would match the first of them.
    // Ctrl+S, for comparison, is 0x4000 + 0x53 = 0x4053.
    if (shortCut == scNone)
        return false;
    // The first match decides, even when it answers false because it is disabled. Returning at
    // once also keeps the loop from going on after a handler changed FActions.
    for (TContainedAction* action : FActions) {
        auto* custom = dynamic_cast<TCustomAction*>(action);
        if (custom && custom->ShortCut() == shortCut)
            return custom->HandleShortCut();
    }
    return false;
}

void TCustomActionList::SetImages(TCustomImageList* Value) {
    if (FImages == Value)
        return;
    if (FImages)
        static_cast<TComponent*>(FImages)->RemoveFreeNotification(this);
    FImages = Value;
    if (FImages)
        static_cast<TComponent*>(FImages)->FreeNotification(this);
    Change();
}

// Expects an action that is in no list, which SetActionList ensures. The back pointer is set
// before Change, so an OnChange handler sees list and action agree.
void TCustomActionList::AddAction(TContainedAction* Action) {
    FActions.push_back(Action);
    Action->FActionList = this;
    Action->FreeNotification(this);
    Change();
}

void TCustomActionList::RemoveAction(TContainedAction* Action) {
    auto it = std::find(FActions.begin(), FActions.end(), Action);
    if (it == FActions.end())
        return;
    FActions.erase(it);
    Action->FActionList = nullptr;
    Action->RemoveFreeNotification(this);
    Change();
}

void TCustomActionList::Change() {
    if (OnChange)
        OnChange(this);
}

// Forgets images or an action being removed. It does not go through RemoveAction or SetImages, so
// OnChange is not called.
void TCustomActionList::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation != opRemove)
        return;
    if (static_cast<TComponent*>(FImages) == AComponent)
        FImages = nullptr;
    auto it = std::find(FActions.begin(), FActions.end(), AComponent);
    if (it != FActions.end()) {
        (*it)->FActionList = nullptr;
        FActions.erase(it);
    }
}

} // namespace vcl
