// TWinControl's keyboard and focus handling: tab order, key messages and dialog keys.
#include "platform/vcl/Controls.h"

#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"

#include <QWidget>

#include <algorithm>

namespace vcl {

// Routes keyboard input among the controls of a form and finds the next one to take the focus. The
// tab order is the order of each parent's FTabList, and FindNextControl walks those lists as one
// flattened ring. A pressed key comes first as a CN message, where shortcuts, CM_CHILDKEY and the
// form's dialog keys may claim it by a nonzero result. If unclaimed, the WM message follows: form
// preview, the control's own event, then DefaultHandler.
int32_t TWinControl::TabOrder() const {
    if (!FParent)
        return -1;
    auto& list = FParent->FTabList;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : int32_t(it - list.begin());
}

// Erasing first makes Value the final index: in A, B, C, D, moving A to 2 gives B, C, A, D. Values
// out of range are clamped, so 9 in a list of four means 3.
void TWinControl::SetTabOrder(int32_t Value) {
    int32_t current = TabOrder();
    // Negative covers both no parent and not being listed, so FParent is valid below.
    if (current < 0)
        return;
    auto& list = FParent->FTabList;
    int32_t count = int32_t(list.size());
    Value = std::clamp(Value, 0, count - 1);
    if (Value == current)
        return;
    list.erase(list.begin() + current);
    list.insert(list.begin() + Value, this);
}

void TWinControl::SetTabStop(bool Value) {
    if (FTabStop == Value)
        return;
    FTabStop = Value;
    Perform(CM_TABSTOPCHANGED);
}

// Needs a parent form, and every control from this one up to the form visible and enabled. The
// form's own state is not tested.
bool TWinControl::CanFocus() {
    TCustomForm* form = GetParentForm(this);
    if (!form)
        return false;
    for (TWinControl* c = this; c != form; c = c->FParent)
        if (!c || !(c->FVisible && c->Enabled()))
            return false;
    return true;
}

bool TWinControl::Focused() const {
    return FWidget && FWidget->hasFocus();
}

void TWinControl::SetFocus() {
    if (TCustomForm* form = GetParentForm(this))
        form->FocusControl(this);
    else
        ValidParentForm(this);
}

// Looks through the whole form, not just this control's children: first for a tab stop, then for
// anything that can take the focus.
void TWinControl::SelectFirst() {
    TCustomForm* form = GetParentForm(this);
    if (!form)
        return;
    TWinControl* control = form->FindNextControl(nullptr, true, true, false);
    if (!control)
        control = form->FindNextControl(nullptr, true, false, false);
    if (control)
        control->SetFocus();
}

// A search that ignores tab stops is limited to direct children of this control; one that honours
// them also enters nested controls.
void TWinControl::SelectNext(TWinControl* CurControl, bool GoForward, bool CheckTabStop) {
    TWinControl* next = FindNextControl(CurControl, GoForward, CheckTabStop, !CheckTabStop);
    if (next)
        next->SetFocus();
}

TWinControl* TWinControl::FindNextControl(TWinControl* CurControl, bool GoForward, bool CheckTabStop,
                                          bool CheckParent) {
    std::vector<TWinControl*> list;
    GetTabOrderList(list);
    if (list.empty())
        return nullptr;
    int32_t count = int32_t(list.size());
    auto found = std::find(list.begin(), list.end(), CurControl);
    // An unlisted or null CurControl starts one step before the wanted end, so the first step
    // lands on index 0 going forward and on the last index going backward.
    int32_t start = found == list.end() ? (GoForward ? count - 1 : 0) : int32_t(found - list.begin());
    int32_t i = start;
    // Start is examined last, so the current control itself can be the result. With three controls
    // and start 1, forward order is 2, 0, 1.
    do {
        if (GoForward) {
            if (++i == count)
                i = 0;
        } else {
            if (i == 0)
                i = count;
            --i;
        }
        TWinControl* c = list[size_t(i)];
        if (c->CanFocus() && (!CheckTabStop || c->FTabStop) && (!CheckParent || c->FParent == this))
            return c;
    } while (i != start);
    return nullptr;
}

// Depth first: a control comes right before its own descendants. It appends and does not clear the
// list.
void TWinControl::GetTabOrderList(std::vector<TWinControl*>& List) const {
    for (TWinControl* c : FTabList) {
        List.push_back(c);
        c->GetTabOrderList(List);
    }
}

void TWinControl::RemoveFocus(bool Removing) {
    if (TCustomForm* form = GetParentForm(this))
        form->DefocusControl(this, Removing);
}

void TWinControl::KeyDown(uint16_t& Key, TShiftState Shift) {
    if (OnKeyDown)
        OnKeyDown(this, Key, Shift);
}

void TWinControl::KeyUp(uint16_t& Key, TShiftState Shift) {
    if (OnKeyUp)
        OnKeyUp(this, Key, Shift);
}

void TWinControl::KeyPress(char& Key) {
    if (OnKeyPress)
        OnKeyPress(this, Key);
}

// The form previews the key first; comparing it with this stops it from calling itself again. True
// means the key is used up, which a handler signals by setting it to 0.
bool TWinControl::DoKeyDown(TMessage& Message) {
    TCustomForm* form = GetParentForm(this);
    if (form && form != this && form->KeyPreview() && form->DoKeyDown(Message))
        return true;
    if (!FControlStyle.Contains(csNoStdEvents)) {
        uint16_t key = uint16_t(Message.WParam);
        KeyDown(key, KeyDataToShiftState(uint32_t(Message.LParam)));
        // Written back so that DefaultHandler, and the control after a form's preview, work with a
        // key the handler replaced.
        Message.WParam = key;
        if (key == 0)
            return true;
    }
    return false;
}

bool TWinControl::DoKeyUp(TMessage& Message) {
    TCustomForm* form = GetParentForm(this);
    if (form && form != this && form->KeyPreview() && form->DoKeyUp(Message))
        return true;
    if (!FControlStyle.Contains(csNoStdEvents)) {
        uint16_t key = uint16_t(Message.WParam);
        KeyUp(key, KeyDataToShiftState(uint32_t(Message.LParam)));
        Message.WParam = key;
        if (key == 0)
            return true;
    }
    return false;
}

bool TWinControl::DoKeyPress(TMessage& Message) {
    TCustomForm* form = GetParentForm(this);
    if (form && form != this && form->KeyPreview() && form->DoKeyPress(Message))
        return true;
    if (!FControlStyle.Contains(csNoStdEvents)) {
        char ch = char(Message.WParam);
        KeyPress(ch);
        // The cast keeps codes above 127 positive: where char is signed, 0xE4 would otherwise be
        // sign-extended into a huge WParam.
        Message.WParam = static_cast<unsigned char>(ch);
        if (ch == 0)
            return true;
    }
    return false;
}

void TWinControl::DoEnter() {
    if (OnEnter)
        OnEnter(this);
}

void TWinControl::DoExit() {
    if (OnExit)
        OnExit(this);
}

// Searches popup menus from this control outward through its parents, then asks the form, so the
// innermost matching menu wins.
bool TWinControl::IsMenuKey(TMessage& Message) {
    uint16_t key = uint16_t(Message.WParam);
    uint32_t keyData = uint32_t(Message.LParam);
    for (TWinControl* c = this; c; c = c->FParent)
        if (c->FPopupMenu && c->FPopupMenu->Owner() && c->FPopupMenu->IsShortCut(key, keyData))
            return true;
    TCustomForm* form = GetParentForm(this);
    return form && form->IsShortCut(Message);
}

void TWinControl::WMSetFocus(TMessage& Message) {
    DefaultHandler(Message);
}

void TWinControl::WMKillFocus(TMessage& Message) {
    DefaultHandler(Message);
}

void TWinControl::WMKeyDown(TMessage& Message) {
    if (!DoKeyDown(Message))
        DefaultHandler(Message);
}

void TWinControl::WMSysKeyDown(TMessage& Message) {
    if (!DoKeyDown(Message))
        DefaultHandler(Message);
}

void TWinControl::WMKeyUp(TMessage& Message) {
    if (!DoKeyUp(Message))
        DefaultHandler(Message);
}

void TWinControl::WMSysKeyUp(TMessage& Message) {
    if (!DoKeyUp(Message))
        DefaultHandler(Message);
}

void TWinControl::WMChar(TMessage& Message) {
    if (!DoKeyPress(Message))
        DefaultHandler(Message);
}

void TWinControl::WMGetDlgCode(TMessage& Message) {
    DefaultHandler(Message);
}

// Result starts at 1 so that each early return reports the key as taken; only falling through to
// the end sets 0 and lets the ordinary key message follow.
void TWinControl::CNKeyDown(TMessage& Message) {
    Message.Result = 1;
    if (IsMenuKey(Message))
        return;
    if (!(ComponentState() & csDesigning)) {
        if (Perform(CM_CHILDKEY, Message.WParam, reinterpret_cast<LPARAM>(this)) != 0)
            return;
        TCustomForm* form = GetParentForm(this);
        if (Message.Msg == CN_SYSKEYDOWN) {
            if (form && form->Perform(CM_DIALOGKEY, Message.WParam, Message.LParam) != 0)
                return;
        } else {
            // The mask is the dialog code with which a control claims this key for itself. Keys
            // outside the switch keep 0 and are not offered to the form here.
            LRESULT mask = 0;
            switch (Message.WParam) {
            case win::VK_TAB:
                mask = win::DLGC_WANTTAB;
                break;
            case win::VK_LEFT:
            case win::VK_RIGHT:
            case win::VK_UP:
            case win::VK_DOWN:
                mask = win::DLGC_WANTARROWS;
                break;
            case win::VK_RETURN:
            case win::VK_EXECUTE:
            case win::VK_ESCAPE:
            case win::VK_CANCEL:
                mask = win::DLGC_WANTALLKEYS;
                break;
            default:
                break;
            }
            // The form gets the key only if the control claims it neither through
            // CM_WANTSPECIALKEY nor through its dialog code. A control answering DLGC_WANTTAB thus
            // receives Tab as an ordinary key.
            if (mask != 0 && Perform(CM_WANTSPECIALKEY, Message.WParam, Message.LParam) == 0 &&
                (Perform(win::WM_GETDLGCODE) & mask) == 0 && form &&
                form->Perform(CM_DIALOGKEY, Message.WParam, Message.LParam) != 0)
                return;
        }
    }
    Message.Result = 0;
}

// Same protocol as CNKeyDown: the form may treat the character as an accelerator unless the
// control asks for characters with DLGC_WANTCHARS.
void TWinControl::CNChar(TMessage& Message) {
    Message.Result = 1;
    if (!(ComponentState() & csDesigning)) {
        TCustomForm* form = GetParentForm(this);
        if ((Perform(win::WM_GETDLGCODE) & win::DLGC_WANTCHARS) == 0 && form &&
            form->Perform(CM_DIALOGCHAR, Message.WParam, Message.LParam) != 0)
            return;
    }
    Message.Result = 0;
}

void TWinControl::CNSysChar(TMessage& Message) {
    Message.Result = 0;
    if (ComponentState() & csDesigning)
        return;
    // Space is left out because Alt+Space belongs to the window's system menu on Windows.
    if (Message.WParam != win::VK_SPACE)
        if (TCustomForm* form = GetParentForm(this))
            Message.Result = form->Perform(CM_DIALOGCHAR, Message.WParam, Message.LParam);
}

void TWinControl::CMDialogKey(TMessage& Message) {
    Broadcast(Message);
}

void TWinControl::CMDialogChar(TMessage& Message) {
    Broadcast(Message);
}

void TWinControl::CMFocusChanged(TMessage& Message) {
    Broadcast(Message);
}

void TWinControl::CMEnter(TMessage&) {
    DoEnter();
}

void TWinControl::CMExit(TMessage&) {
    DoExit();
}

} // namespace vcl
