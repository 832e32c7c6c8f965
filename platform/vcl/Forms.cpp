/*
 * Runs forms as Qt top-level windows, from creation through showing, focus and modal loops to
 * closing and freeing, and keeps the screen's record of living forms, monitors and the cursor.
 * Messages arrive through the window handle's callback or Perform; Dispatch passes them to
 * handlers that change the form's state and its widget. The global Screen and Application link the
 * forms, so InitApplication has to come before a form is shown. The screen's FFocusedForm and the
 * form's FFocusedControl, FActiveControl and FFocusCount decide which activation, enter and exit
 * messages go out. Form sizes include a Windows-like frame while the widget holds the client area,
 * and FrameInsets converts between the two.
 */
#include "platform/vcl/Forms.h"

#include "platform/win/SysInfo.h"

#include "platform/vcl/ActnList.h"
#include "platform/vcl/ControlsQtAdapter.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/FormsHooks.h"
#include "platform/vcl/SysConst.h"
#include "platform/win/CodePage.h"
#include "platform/win/Kernel.h"
#include "platform/win/SysInfo.h"
#include "platform/win/User.h"

#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QTimer>
#include <QToolTip>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace vcl {

const TResStringRec SCannotShowModal{"Ein sichtbares Fenster kann nicht modal angezeigt werden"};
const TResStringRec SVisibleChanged{"Visible kann in OnShow oder OnHide nicht geändert werden"};

// Both are null before InitApplication and after DoneApplication, which is why code that can run
// during start or shutdown tests them.
TApplication* Application = nullptr;
TScreen* Screen = nullptr;

namespace {

// The forms alive now, so that posted work for a form that went meanwhile is dropped.
bool formAlive(const TCustomForm* Form) {
    // Compares addresses without touching Form, so a pointer to a deleted form, or null, may be
    // passed.
    if (!Screen)
        return false;
    for (int32_t i = 0; i < Screen->CustomFormCount(); ++i)
        if (Screen->CustomForms(i) == Form)
            return true;
    return false;
}

TRect toTRect(const win::RECT& r) {
    return {r.Left, r.Top, r.Right, r.Bottom};
}

int32_t overlap(const TRect& a, const TRect& b) {
    int32_t w = std::min(a.Right, b.Right) - std::max(a.Left, b.Left);
    int32_t h = std::min(a.Bottom, b.Bottom) - std::max(a.Top, b.Top);
    // Both sides are tested because two negative lengths would multiply to a positive area.
    // {0,0,100,100} and {90,50,190,150} overlap by 10 x 50 = 500; rectangles that merely touch
    // give 0.
    return w > 0 && h > 0 ? w * h : 0;
}

// The character a key or character message carries, upper-cased.
unsigned char upperChar(uint16_t c) {
    return win::CharUpper1252(static_cast<unsigned char>(c & 0xFF));
}

} // namespace

// ---- Free functions -----------------------------------------------------------------

TCustomForm* GetParentForm(const TControl* Control, bool TopForm) {
    if (!Control)
        return nullptr;
    // Without TopForm the climb stops at the nearest form, which may be Control itself. With it
    // the climb goes on to the root, so a control in a form embedded in another form yields the
    // outer one. A root that is no form gives null.
    while ((TopForm || !dynamic_cast<const TCustomForm*>(Control)) && Control->Parent())
        Control = Control->Parent();
    return dynamic_cast<TCustomForm*>(const_cast<TControl*>(Control));
}

TCustomForm* ValidParentForm(const TControl* Control, bool TopForm) {
    TCustomForm* form = GetParentForm(Control, TopForm);
    // A null Control ends here too, with an empty name in the message.
    if (!form)
        throw EInvalidOperation(SParentRequired, {Control ? Control->Name() : std::string()});
    return form;
}

char GetHotkey(const std::string& Text) {
    char result = 0;
    for (size_t i = 0; i < Text.size(); ++i)
        if (Text[i] == '&' && i + 1 < Text.size()) {
            // Steps over the character after "&", so "&&" is a plain ampersand and its second half
            // cannot start a hotkey. The last mark wins: "&A &B" gives B, "Save && E&xit" gives x.
            // An "&" at the very end is ignored.
            ++i;
            if (Text[i] != '&')
                result = Text[i];
        }
    return result;
}

bool IsAccel(uint16_t VK, const std::string& Str) {
    char hotkey = GetHotkey(Str);
    // Without the test for 0, a key code of 0 would match a text that has no hotkey.
    return hotkey != 0 && upperChar(VK) == upperChar(static_cast<unsigned char>(hotkey));
}

std::string StripHotkey(const std::string& Text) {
    std::string result;
    for (size_t i = 0; i < Text.size(); ++i) {
        // Drops the mark and keeps the character behind it: "Save && E&xit" becomes "Save & Exit".
        // A lone "&" at the end disappears.
        if (Text[i] == '&' && i + 1 < Text.size())
            ++i;
        else if (Text[i] == '&')
            continue;
        result += Text[i];
    }
    return result;
}

void UseDefaultQtPlatform() {
    // A platform set in the environment takes precedence. Qt reads the variable when the
    // application object is made, so the call has to come before that.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

void InitApplication() {
    // A second call does nothing, so the existing objects and the pointers to them stay.
    if (Application)
        return;
    // The screen comes first and goes last, so it exists for the application's whole life.
    Screen = new TScreen(nullptr);
    Application = new TApplication(nullptr);
    // Exceptions that leave a window procedure are reported by the application instead of
    // travelling on through the event loop.
    win::SetWindowProcExceptionHandler([](std::exception_ptr error) {
        if (Application)
            Application->HandleException(Application, error);
    });
}

void DoneApplication() {
    // Taken away before the application is deleted, since Application still holds the old address
    // while its destructor runs.
    win::SetWindowProcExceptionHandler(nullptr);
    // Forms that go together with the application still find Screen, from which their destructor
    // removes them.
    delete Application;
    Application = nullptr;
    delete Screen;
    Screen = nullptr;
    // The widgets and timers whose deletion waits for the event loop go now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// ---- TCustomForm --------------------------------------------------------------------

TCustomForm::TCustomForm(TComponent* AOwner, int32_t)
    : TWinControl(AOwner), FCanvas(std::make_unique<TControlCanvas>(this)) {
    FControlStyle = {csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
    // The fields are written directly, not through the setters, so construction sends no change
    // messages and the form starts hidden.
    FVisible = false;
    FParentColor = false;
    FParentFont = false;
    FColor = clBtnFace;
    Brush()->SetColor(FColor);
    FWidth = 320;
    FHeight = 240;
    // From here on the form is in the screen's list, though its derived part is not built yet.
    if (Screen)
        Screen->AddForm(this);
}

TCustomForm::~TCustomForm() {
    // No focus moves while the controls go; the form's own components go while it is
    // still a form.
    FActive = false;
    // Marks the form with csDestroying, on which SetFocusedControl refuses to work.
    Destroying();
    DestroyComponents();
    // After this formAlive answers false, so posted callbacks for this form do nothing.
    if (Screen)
        Screen->RemoveForm(this);
    if (Application && Application->FMainForm == this)
        Application->FMainForm = nullptr;
    // While this destructor runs, virtual calls still reach this class's DestroyWnd; from the base
    // destructor they would not.
    DestroyHandle();
}

void TCustomForm::Close() {
    if (FFormState.Contains(fsModal)) {
        // A modal form just gets a result here. ShowModal's loop notices it and calls CloseModal,
        // which asks CloseQuery, so the question is put once.
        SetModalResult(mrCancel);
        return;
    }
    if (!CloseQuery())
        return;
    // Hiding is the default; OnClose may pick another action, and caNone keeps the form open.
    TCloseAction action = caHide;
    DoClose(action);
    if (action == caNone)
        return;
    // Closing the main form ends the application whatever the action is, caNone excepted.
    if (Application && Application->MainForm() == this)
        Application->Terminate();
    else if (action == caHide)
        Hide();
    else if (action == caMinimize)
        SetWindowState(wsMinimized);
    else
        Release();
}

bool TCustomForm::CloseQuery() {
    bool canClose = true;
    if (OnCloseQuery)
        OnCloseQuery(this, canClose);
    return canClose;
}

void TCustomForm::DoClose(TCloseAction& Action) {
    if (OnClose)
        OnClose(this, Action);
}

void TCustomForm::Release() {
    if (FReleasePosted)
        return;
    FReleasePosted = true;
    // Deletion waits for the event loop so that a form can be released from within its own event
    // handlers. FReleasePosted lets further calls pass without posting again.
    QTimer::singleShot(0, qApp, [this] {
        if (!formAlive(this))
            return;
        try {
            // The form no longer exists when this returns, and nothing after it may use a member.
            Perform(CM_RELEASE);
        } catch (...) {
            Application->HandleException(this);
        }
    });
}

void TCustomForm::CMRelease(TMessage&) {
    // Dispatch leaves at once after this handler, since its own object has just been deleted.
    delete this;
}

void TCustomForm::SetModalResult(TModalResult Value) {
    FModalResult = Value;
    // Wake the modal loop if it waits.
    if (Value != mrNone && FFormState.Contains(fsModal))
        QTimer::singleShot(0, qApp, [] {});
}

void TCustomForm::CloseModal() {
    try {
        // Stays caNone when CloseQuery refuses, which treats a refusal and an OnClose answer of
        // caNone alike: the result is reset and the modal loop goes on. For caHide nothing is done
        // here because ShowModal hides the form itself.
        TCloseAction action = caNone;
        if (CloseQuery()) {
            action = caHide;
            DoClose(action);
        }
        if (action == caNone)
            FModalResult = mrNone;
        else if (action == caFree)
            Release();
    } catch (...) {
        // A handler that throws leaves the form open, as if closing had been refused.
        FModalResult = mrNone;
        Application->HandleException(this);
    }
}

TModalResult TCustomForm::ShowModal() {
    // The form must be hidden, enabled, not already modal and no MDI child. A visible form cannot
    // be turned modal.
    if (FVisible || !Enabled() || FFormState.Contains(fsModal) || FFormStyle == fsMDIChild)
        throw EInvalidOperation(SCannotShowModal);
    // A drag or menu that holds the mouse is cancelled first, as it would otherwise keep input
    // from the new window.
    if (TControl* capture = GetCaptureControl())
        capture->Perform(win::WM_CANCELMODE);
    win::ReleaseCapture();
    Application->ModalStarted();
    struct Finish {
        TCustomForm* Self;
        TCustomForm* SavedFocused;
        TCursor SavedCursor;
        int32_t SavedCount;
        // Runs on every way out, exceptions included. It is declared before HideAfter and so is
        // destroyed after it: the form is hidden first, then the cursor, the focused form and the
        // modality are put back, and ModalFinished balances ModalStarted.
        ~Finish() {
            if (Screen) {
                // SetCursor counts its calls. An unchanged count means nobody set a cursor during
                // the modal run, so the old one returns; otherwise the default is used.
                if (Screen->CursorCount() == SavedCount)
                    Screen->SetCursor(SavedCursor);
                else
                    Screen->SetCursor(crDefault);
                // The form that had the focus may have been deleted in the meantime.
                Screen->FFocusedForm = formAlive(SavedFocused) ? SavedFocused : nullptr;
                if (Screen->FFocusedForm && Screen->FFocusedForm->FWidget)
                    Screen->FFocusedForm->FWidget->activateWindow();
            }
            if (Self->FWidget)
                Self->FWidget->setWindowModality(Qt::NonModal);
            Self->FFormState.Exclude(fsModal);
            Application->ModalFinished();
        }
    } finish{this, Screen->FFocusedForm, Screen->Cursor(), 0};
    FFormState.Include(fsModal);
    // Set by hand, so SetFocusedControl sees no change of form and sends neither CM_DEACTIVATE to
    // the previous one nor CM_ACTIVATE to this one. The two Perform calls below send this form's
    // pair instead.
    Screen->FFocusedForm = this;
    Screen->SetCursor(crDefault);
    // Taken after the SetCursor above, which itself raises the count: with 7 before that call, 8
    // is saved.
    finish.SavedCount = Screen->CursorCount();
    HandleNeeded();
    // Must precede Show, because Qt ignores a change of modality on a visible window.
    FWidget->setWindowModality(Qt::ApplicationModal);

    Show();
    struct HideAfter {
        TCustomForm* Self;
        ~HideAfter() {
            // An exception leaving a destructor would end the program, so OnHide failures are
            // reported here.
            try {
                Self->Hide();
            } catch (...) {
                Application->HandleException(Self);
            }
        }
    } hideAfter{this};
    Perform(CM_ACTIVATE);
    // Clears a result that OnShow or OnActivate may have set; the loop starts without one.
    FModalResult = mrNone;
    if (ModalResponder()) {
        TModalResponder responder = ModalResponder();
        // Posted so that the responder runs once the loop below is turning. By then the form may
        // be gone or no longer modal, hence the check.
        QTimer::singleShot(0, qApp, [this, responder] {
            if (!formAlive(this) || !FFormState.Contains(fsModal))
                return;
            try {
                responder(this);
            } catch (...) {
                Application->HandleException(this);
            }
        });
    }
    // CloseModal may set the result back to mrNone, and the loop then continues. Termination of
    // the application gives mrCancel without asking CloseQuery.
    do {
        Application->HandleMessage();
        if (Application->Terminated())
            FModalResult = mrCancel;
        else if (FModalResult != mrNone)
            CloseModal();
    } while (FModalResult == mrNone);
    // Copied first, because a handler for CM_DEACTIVATE could still change the field.
    TModalResult result = FModalResult;
    Perform(CM_DEACTIVATE);
    return result;
}

void TCustomForm::Show() {
    // On a form that is already visible this changes nothing, and the call serves to bring the
    // window to the front.
    SetVisible(true);
    if (FWidget) {
        FWidget->raise();
        FWidget->activateWindow();
    }
}

void TCustomForm::Hide() {
    SetVisible(false);
}

void TCustomForm::SetFocus() {
    if (FActive)
        return;
    if (!(FVisible && Enabled()))
        throw EInvalidOperation(SCannotFocus);
    SetWindowFocus();
}

void TCustomForm::SetWindowFocus() {
    // A minimised form shows no controls, so the focus goes to the form itself.
    TWinControl* target = (FActiveControl && FWindowState != wsMinimized) ? FActiveControl : this;
    target->HandleNeeded();
    if (!FWidget)
        return;
    if (!FActive && FWidget->isVisible())
        FWidget->activateWindow();
    // Must be read before setFocus, which changes the answer.
    bool had = target->FWidget->hasFocus();
    target->FWidget->setFocus(Qt::OtherFocusReason);
    // Qt sends no second focus event to the widget that has it already.
    if (had && FActive)
        SetFocusedControl(target);
}

void TCustomForm::SetActiveControl(TWinControl* Control) {
    if (FActiveControl == Control)
        return;
    // Null is accepted at any time. Another control has to belong to this form and be able to take
    // the focus; while the form is loading, the second condition is waived because the controls
    // are not ready yet.
    if (Control && (Control == this || GetParentForm(Control) != this ||
                    (!(ComponentState() & csLoading) && !Control->CanFocus())))
        throw EInvalidOperation(SCannotFocus);
    FActiveControl = Control;
    if (!(ComponentState() & csLoading)) {
        // On an inactive form the choice is just remembered, and SetActive moves the focus there
        // later.
        if (FActive)
            SetWindowFocus();
        ActiveChanged();
    }
}

void TCustomForm::FocusControl(TWinControl* Control) {
    // Read first, since an active form has already moved the focus inside SetActiveControl and
    // needs no SetFocus after it.
    bool wasActive = FActive;
    SetActiveControl(Control);
    if (!wasActive)
        SetFocus();
}

// Records the new focus and tells the controls concerned, leaving the old branch upwards and
// entering the new one downwards. The answer is false when the form is being destroyed, the
// control is already being focused, or a handler moved the focus elsewhere.
bool TCustomForm::SetFocusedControl(TWinControl* Control) {
    if (ComponentState() & csDestroying)
        return false;
    ++FFocusCount;
    // Focus on the form itself is stored as no active control.
    FActiveControl = Control != this ? Control : nullptr;
    if (Screen)
        Screen->FormActivated(this, Control);
    // A handler that focuses the same control again would recurse; that inner call stops here.
    if (Control->FControlState.Contains(csFocusing))
        return false;
    Control->FControlState.Include(csFocusing);
    struct Clear {
        TWinControl* C;
        ~Clear() { C->FControlState.Exclude(csFocusing); }
    } clear{Control};
    auto send = [this](TControl* target, UINT msg) {
        // A nested call raises FFocusCount. If a CM_EXIT handler focuses a third control, the
        // count goes from, say, 5 to 6, and the outer call gives up without entering its now
        // outdated target.
        int32_t count = FFocusCount;
        target->Perform(msg);
        return count == FFocusCount;
    };
    if (Screen && Screen->FFocusedForm != this) {
        if (TCustomForm* previous = Screen->FFocusedForm) {
            // Cleared before the message, so a nested focus change in the handler does not
            // deactivate the same form twice.
            Screen->FFocusedForm = nullptr;
            if (!send(previous, CM_DEACTIVATE))
                return false;
        }
        Screen->FFocusedForm = this;
        if (!send(this, CM_ACTIVATE))
            return false;
    }
    // With no earlier focus the walk starts at the form, and just enter messages follow.
    if (!FFocusedControl)
        FFocusedControl = this;
    if (FFocusedControl != Control) {
        // Climbs from the old control to the first ancestor it shares with the new one. From edit1
        // in panelA to edit2 in panelB on the same form, CM_EXIT goes to edit1 and then to panelA.
        while (FFocusedControl && !FFocusedControl->ContainsControl(Control)) {
            TWinControl* leaving = FFocusedControl;
            // Moved before the message is sent, so a nested call goes on from here and does not
            // make the same control exit again.
            FFocusedControl = FFocusedControl->Parent();
            if (!send(leaving, CM_EXIT))
                return false;
        }
        while (FFocusedControl != Control) {
            TWinControl* entering = Control;
            // Finds the next level down by climbing from the target until its parent is the
            // focused control. In the example panelB gets CM_ENTER before edit2.
            while (entering->Parent() != FFocusedControl)
                entering = entering->Parent();
            FFocusedControl = entering;
            if (!send(entering, CM_ENTER))
                return false;
        }
        Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(Control));
    }
    return true;
}

void TCustomForm::DefocusControl(TWinControl* Control, bool Removing) {
    // The leaving control and its children get no CM_EXIT, because the next focus walk starts at
    // their parent.
    if (Removing && FFocusedControl && Control->ContainsControl(FFocusedControl))
        FFocusedControl = Control->Parent();
    if (FActiveControl && Control->ContainsControl(FActiveControl))
        SetActiveControl(nullptr);
}

void TCustomForm::SetBorderStyle(TFormBorderStyle Value) {
    if (FBorderStyle == Value)
        return;
    FBorderStyle = Value;
    // The new style changes both the window's buttons and the insets, so the flags, the widget's
    // size and the layout of the children follow in turn.
    ApplyWindowFlags();
    ApplyWidgetGeometry();
    Realign();
}

void TCustomForm::SetBorderIcons(TBorderIcons Value) {
    if (FBorderIcons == Value)
        return;
    FBorderIcons = Value;
    ApplyWindowFlags();
}

void TCustomForm::SetFormStyle(TFormStyle Value) {
    if (FFormStyle == Value)
        return;
    FFormStyle = Value;
    ApplyWindowFlags();
}

void TCustomForm::SetPosition(TPosition Value) {
    // Takes effect when the form is next shown or its geometry is applied; a visible window does
    // not move.
    FPosition = Value;
}

void TCustomForm::SetWindowState(TWindowState Value) {
    if (FWindowState == Value)
        return;
    FWindowState = Value;
    // Before the form shows, the state is just stored, and CMShowingChanged applies it.
    if (!FWidget || !FShowing)
        return;
    if (Value == wsMinimized)
        FWidget->showMinimized();
    else if (Value == wsMaximized)
        FWidget->showMaximized();
    else
        FWidget->showNormal();
}

TMonitor* TCustomForm::Monitor() {
    return Screen ? Screen->MonitorFromRect(BoundsRect()) : nullptr;
}

void TCustomForm::SetAlphaBlend(bool Value) {
    FAlphaBlend = Value;
    // Qt takes opacity from 0 to 1: 128 becomes about 0.5. With blending off the window goes back
    // to fully opaque while the value is kept.
    if (FWidget)
        FWidget->setWindowOpacity(FAlphaBlend ? FAlphaBlendValue / 255.0 : 1.0);
}

void TCustomForm::SetAlphaBlendValue(uint8_t Value) {
    FAlphaBlendValue = Value;
    if (FWidget && FAlphaBlend)
        FWidget->setWindowOpacity(Value / 255.0);
}

void TCustomForm::SetPopupMode(TPopupMode Value) {
    if (FPopupMode == Value)
        return;
    FPopupMode = Value;
    if (FWidget)
        ApplyOwnerWindow();
}

void TCustomForm::SetPopupParent(TCustomForm* Value) {
    if (FPopupParent == Value)
        return;
    FPopupParent = Value;
    // A given parent implies explicit mode. Clearing the parent leaves the mode as it is.
    if (Value)
        FPopupMode = pmExplicit;
    if (FWidget)
        ApplyOwnerWindow();
}

bool TCustomForm::IsShortCut(TMessage& Message) {
    bool handled = false;
    if (OnShortCut)
        OnShortCut(Message, handled);
    // Action lists owned by the form are asked in component order until one takes the key; they
    // are not asked at all when OnShortCut has handled it.
    for (int32_t i = 0; !handled && i < ComponentCount(); ++i)
        if (auto* list = dynamic_cast<TCustomActionList*>(Components(i)))
            handled = list->IsShortCut(uint16_t(Message.WParam), uint32_t(Message.LParam));
    return handled;
}

bool TCustomForm::WantChildKey(TControl*, TMessage&) {
    return false;
}

void TCustomForm::Activate() {
    if (OnActivate)
        OnActivate(this);
}

void TCustomForm::Deactivate() {
    if (OnDeactivate)
        OnDeactivate(this);
}

void TCustomForm::DoShow() {
    if (OnShow)
        OnShow(this);
}

void TCustomForm::DoHide() {
    if (OnHide)
        OnHide(this);
}

void TCustomForm::Paint() {
    if (OnPaint)
        OnPaint(this);
}

void TCustomForm::PaintWindow(win::HDC DC) {
    FCanvas->Lock();
    // Lets go of a handle the canvas holds from drawing outside a paint before the paint's own DC
    // is put in.
    FCanvas->FreeHandle();
    FCanvas->SetHandle(DC);
    // DC is the caller's and valid for this paint alone, so it is detached even when OnPaint
    // throws.
    struct Detach {
        TControlCanvas* Canvas;
        ~Detach() {
            Canvas->SetHandle(nullptr);
            Canvas->Unlock();
        }
    } detach{FCanvas.get()};
    Paint();
}

void TCustomForm::AdjustSize() {
    TWinControl::AdjustSize();
    ApplyWidgetGeometry();
}

void TCustomForm::SetActive(bool Value) {
    // Going inactive just clears the flag. CM_DEACTIVATE comes from SetFocusedControl when another
    // form takes the focus, or from the end of ShowModal.
    FActive = Value;
    if (!Value)
        return;
    // A form activated without an active control picks the first one in tab order.
    if (!FActiveControl && !(ComponentState() & csDesigning))
        if (TWinControl* first = FindNextControl(nullptr, true, true, false))
            FActiveControl = first;
    SetWindowFocus();
}

void TCustomForm::CreateParams(TCreateParams& Params) {
    TWinControl::CreateParams(Params);
    // Assigned, not added: the base's style bits for child controls are dropped.
    Params.Style = win::WS_CLIPCHILDREN;
    if (FBorderStyle != bsNone)
        Params.Style |= win::WS_CAPTION;
    else
        Params.Style |= win::WS_POPUP;
    if (FBorderStyle == bsSizeable || FBorderStyle == bsSizeToolWin)
        Params.Style |= win::WS_THICKFRAME;
    if (FBorderIcons.Contains(biSystemMenu))
        Params.Style |= win::WS_SYSMENU;
    if (FFormStyle == fsStayOnTop)
        Params.ExStyle |= win::WS_EX_TOPMOST;
    if (FBorderStyle == bsToolWindow || FBorderStyle == bsSizeToolWin)
        Params.ExStyle |= win::WS_EX_TOOLWINDOW;
    // The owner is the application's window by default, the popup parent in explicit mode, or the
    // active form in auto mode unless that is this form itself.
    Params.WndParent = Application ? Application->Handle() : 0;
    if (FPopupMode == pmExplicit && FPopupParent)
        Params.WndParent = FPopupParent->Handle();
    else if (FPopupMode == pmAuto && Screen && Screen->ActiveCustomForm() && Screen->ActiveCustomForm() != this)
        Params.WndParent = Screen->ActiveCustomForm()->Handle();
}

QWidget* TCustomForm::CreateWidget(const TCreateParams&) {
    auto* widget = new QWidget(nullptr, Qt::Window);
    // Keeps clicks and Tab from focusing the bare form widget; SetWindowFocus can still do so by
    // program.
    widget->setFocusPolicy(Qt::NoFocus);
    return widget;
}

void TCustomForm::CreateTopLevelHandle(const TCreateParams& Params) {
    win::HWND handle = win::CreateTopLevelWindow(Params.WinClassName, Params.Caption,
                                                 [this](win::HWND, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
                                                     // Handler exceptions are caught here and reported
                                                     // with this form as sender, and the message answers
                                                     // 0.
                                                     try {
                                                         return Perform(msg, w, l);
                                                     } catch (...) {
                                                         Application->HandleException(this);
                                                         return 0;
                                                     }
                                                 });
    if (!handle)
        RaiseLastOSError();
    SetWindowHandle(handle);
    win::RegisterWindowWidget(handle, FWidget);
    FWidget->setWindowTitle(win::AnsiToQString(Params.Caption));
    // Comes after SetWindowHandle because the close button depends on the handle's system menu.
    ApplyWindowFlags();
    ApplyOwnerWindow();
    // ApplyWindowFlags looks at FFormStyle and replaces the flags as a whole. A topmost style that
    // an overridden CreateParams adds must therefore be applied afterwards.
    if (Params.ExStyle & win::WS_EX_TOPMOST)
        FWidget->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (FAlphaBlend)
        FWidget->setWindowOpacity(FAlphaBlendValue / 255.0);
}

void TCustomForm::DestroyWnd() {
    win::HWND handle = FHandle;
    if (handle) {
        win::UnregisterWindowWidget(handle);
        // The handle is cleared before the window is destroyed, so the form no longer offers it to
        // messages that arrive meanwhile; the local copy serves the last call.
        SetWindowHandle(0);
        win::DestroyWindow(handle);
    }
    if (Screen) {
        if (Screen->FFocusedForm == this)
            Screen->FFocusedForm = nullptr;
    }
    FActive = false;
    TWinControl::DestroyWnd();
}

void TCustomForm::SetTextBuf(const std::string& Value) {
    TWinControl::SetTextBuf(Value);
    if (FWidget)
        FWidget->setWindowTitle(win::AnsiToQString(Value));
    if (FHandle)
        win::SetWindowTextA(FHandle, Value.c_str());
}

TRect TCustomForm::FrameInsets() const {
    int32_t side = 0, caption = 0;
    switch (FBorderStyle) {
    case bsNone:
        return {};
    case bsSingle:
    case bsDialog:
        side = win::kWin7FixedFrame;
        caption = win::kWin7CaptionHeight;
        break;
    case bsSizeable:
        side = win::kWin7SizingFrame;
        caption = win::kWin7CaptionHeight;
        break;
    case bsToolWindow:
        side = win::kWin7FixedFrame;
        caption = win::kWin7SmallCaptionHeight;
        break;
    case bsSizeToolWin:
        side = win::kWin7SizingFrame;
        caption = win::kWin7SmallCaptionHeight;
        break;
    }
    // The caption adds to the top alone. If the side were 8 and the caption 22, the insets would
    // be {8,30,8,8}, and a form of 320 x 240 would have a client area of 304 x 202.
    return {side, side + caption, side, side};
}

void TCustomForm::ApplyWidgetGeometry() {
    if (!FWidget)
        return;
    TRect f = FrameInsets();
    int32_t w = std::max(0, FWidth - f.Left - f.Right);
    int32_t h = std::max(0, FHeight - f.Top - f.Bottom);
    // These styles have no sizing border, so minimum and maximum are both pinned to the current
    // size.
    bool fixed =
        FBorderStyle == bsSingle || FBorderStyle == bsDialog || FBorderStyle == bsToolWindow || FBorderStyle == bsNone;
    if (fixed) {
        FWidget->setFixedSize(w, h);
    } else {
        // Constraints count the frame and Qt's limits do not, so the frame is taken off. 0 means
        // no constraint: the minimum becomes 0 and the maximum Qt's largest size, which also lifts
        // an earlier fixed size.
        auto clientOf = [](int32_t outer, int32_t frame) { return outer > 0 ? std::max(0, outer - frame) : 0; };
        FWidget->setMinimumSize(clientOf(Constraints()->MinWidth(), f.Left + f.Right),
                                clientOf(Constraints()->MinHeight(), f.Top + f.Bottom));
        int32_t maxW =
            Constraints()->MaxWidth() > 0 ? clientOf(Constraints()->MaxWidth(), f.Left + f.Right) : QWIDGETSIZE_MAX;
        int32_t maxH =
            Constraints()->MaxHeight() > 0 ? clientOf(Constraints()->MaxHeight(), f.Top + f.Bottom) : QWIDGETSIZE_MAX;
        FWidget->setMaximumSize(maxW, maxH);
    }
    // With a default position the window system places the window when it first shows (as
    // Windows does for CW_USEDEFAULT); the position it chose is read back then.
    bool letSystemPlace = !FPlaced && (FPosition == poDefault || FPosition == poDefaultPosOnly);
    if (letSystemPlace)
        FWidget->resize(w, h);
    else
        FWidget->setGeometry(FLeft + f.Left, FTop + f.Top, w, h);
}

void TCustomForm::ApplyWindowFlags() {
    if (!FWidget)
        return;
    Qt::WindowFlags flags = Qt::Window;
    switch (FBorderStyle) {
    case bsNone:
        flags |= Qt::FramelessWindowHint;
        break;
    case bsDialog:
        // Assigned rather than added, as Qt::Dialog and Qt::Tool already contain the Qt::Window
        // bit.
        flags = Qt::Dialog;
        break;
    case bsToolWindow:
    case bsSizeToolWin:
        flags = Qt::Tool;
        break;
    default:
        break;
    }
    if (FBorderStyle != bsNone) {
        // CustomizeWindowHint switches Qt's default title bar off, so the buttons that appear are
        // those named below.
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (FBorderIcons.Contains(biSystemMenu)) {
            flags |= Qt::WindowSystemMenuHint;
            // A close entry disabled in the system menu also removes the button.
            if (win::IsSystemCloseEnabled(FHandle))
                flags |= Qt::WindowCloseButtonHint;
            // In effect bsSingle and bsSizeable are left, the styles that may carry minimise and
            // maximise buttons.
            bool minMax = FBorderStyle != bsDialog && FBorderStyle != bsToolWindow && FBorderStyle != bsSizeToolWin;
            if (minMax && FBorderIcons.Contains(biMinimize))
                flags |= Qt::WindowMinimizeButtonHint;
            if (minMax && FBorderIcons.Contains(biMaximize))
                flags |= Qt::WindowMaximizeButtonHint;
            if (FBorderIcons.Contains(biHelp))
                flags |= Qt::WindowContextHelpButtonHint;
        }
    }
    if (FFormStyle == fsStayOnTop)
        flags |= Qt::WindowStaysOnTopHint;
    // setWindowFlags hides the widget, so a visible window has to be shown again.
    bool wasVisible = FWidget->isVisible();
    FWidget->setWindowFlags(flags);
    if (wasVisible)
        FWidget->show();
}

void TCustomForm::ApplyOwnerWindow() {
    if (!FWidget)
        return;
    TCreateParams params;
    // Called again just for WndParent, so the rules for the owner live in CreateParams alone.
    CreateParams(params);
    QWidget* owner = win::WindowWidget(params.WndParent);
    // Forces the native window into being; before that windowHandle() is null. The owner needs the
    // same below.
    FWidget->winId();
    if (QWindow* window = FWidget->windowHandle()) {
        // A transient parent keeps this window above its owner. A form must not become its own
        // parent.
        if (owner && owner != FWidget) {
            owner->winId();
            window->setTransientParent(owner->windowHandle());
        } else {
            window->setTransientParent(nullptr);
        }
    }
}

void TCustomForm::PlaceOnShow() {
    int32_t x = FLeft, y = FTop;
    switch (FPosition) {
    case poScreenCenter:
        // On a 1920 x 1080 primary monitor a form of 320 x 240 lands at 800, 420.
        x = (Screen->Width() - FWidth) / 2;
        y = (Screen->Height() - FHeight) / 2;
        break;
    case poDesktopCenter:
        x = (Screen->DesktopWidth() - FWidth) / 2 + Screen->DesktopLeft();
        y = (Screen->DesktopHeight() - FHeight) / 2 + Screen->DesktopTop();
        break;
    case poMainFormCenter:
    case poOwnerFormCenter: {
        // An owner that is no form falls back to the main form, and without a usable main form the
        // primary monitor is taken.
        TCustomForm* center = FPosition == poOwnerFormCenter ? dynamic_cast<TCustomForm*>(Owner()) : nullptr;
        if (!center && Application)
            center = Application->MainForm();
        if (center && center != this) {
            x = (center->Width() - FWidth) / 2 + center->Left();
            y = (center->Height() - FHeight) / 2 + center->Top();
        } else {
            x = (Screen->Width() - FWidth) / 2;
            y = (Screen->Height() - FHeight) / 2;
        }
        break;
    }
    default:
        // The other positions leave the bounds and FPlaced as they are.
        return;
    }
    // A form larger than the area would start outside it: 2000 pixels on 1920 give -40, which
    // becomes 0 when the desktop starts there, so the title bar stays reachable.
    x = std::max(x, Screen->DesktopLeft());
    y = std::max(y, Screen->DesktopTop());
    // Tells CMShowingChanged that the position is settled and need not be read back from the
    // window system.
    FPlaced = true;
    SetBounds(x, y, FWidth, FHeight);
    if (FPosition == poScreenCenter)
        SetWindowToMonitor();
}

void TCustomForm::SetWindowToMonitor() {
    if (FDefaultMonitor == dmDesktop || !Application || !Application->MainForm())
        return;
    TMonitor* target = nullptr;
    if (FDefaultMonitor == dmMainForm)
        target = Application->MainForm()->Monitor();
    else if (FDefaultMonitor == dmActiveForm && Screen->ActiveCustomForm())
        target = Screen->ActiveCustomForm()->Monitor();
    else if (FDefaultMonitor == dmPrimary)
        target = Screen->PrimaryMonitor();
    TMonitor* current = Monitor();
    // Nothing to do when the form is already on the wanted monitor, or when no target was chosen.
    if (!target || !current || target->MonitorNum() == current->MonitorNum())
        return;
    // Centres again on the target: a monitor 1920 wide that starts at 1920 puts a 320 wide form at
    // 1920 + 800 = 2720.
    SetBounds(target->Left() + (target->Width() - FWidth) / 2, target->Top() + (target->Height() - FHeight) / 2, FWidth,
              FHeight);
}

void TCustomForm::WidgetMoved(int32_t ScreenX, int32_t ScreenY) {
    TRect f = FrameInsets();
    int32_t left = ScreenX - f.Left, top = ScreenY - f.Top;
    // Ends the echo of the form's own moves: after SetBounds the widget reports the position the
    // fields already hold.
    if (left == FLeft && top == FTop)
        return;
    // Before the first show an unplaced form has no meaningful position, and taking this one would
    // look like a choice.
    if (!FPlaced && !FShowing)
        return;
    // WM_MOVING comes only after the move here: a rectangle changed by its handler moves
    // the window there at once.
    win::RECT moving{left, top, left + FWidth, top + FHeight};
    Perform(win::WM_MOVING, 0, reinterpret_cast<LPARAM>(&moving));
    FPlaced = true;
    // Just the corner is taken from the handler's rectangle; the form keeps its size.
    if (moving.Left != left || moving.Top != top) {
        SetBounds(moving.Left, moving.Top, FWidth, FHeight);
        return;
    }
    FLeft = left;
    FTop = top;
}

void TCustomForm::WidgetResized(int32_t ClientW, int32_t ClientH) {
    TRect f = FrameInsets();
    int32_t width = ClientW + f.Left + f.Right, height = ClientH + f.Top + f.Bottom;
    // The same guard as in WidgetMoved, for sizes the form has set itself.
    if (width == FWidth && height == FHeight)
        return;
    // Stored before ClientRect is asked, so WM_SIZE carries the new client size.
    FWidth = width;
    FHeight = height;
    TRect client = ClientRect();
    Perform(win::WM_SIZE, win::SIZE_RESTORED, win::MAKELPARAM(client.Right, client.Bottom));
}

void TCustomForm::Dispatch(TMessage& Message) {
    // Messages listed here do not reach the base's Dispatch; CMDialogKey calls the base handler
    // itself for keys it does not use.
    switch (Message.Msg) {
    case win::WM_CLOSE:
        WMClose(Message);
        break;
    case win::WM_ACTIVATE:
        WMActivate(Message);
        break;
    case win::WM_SYSCOMMAND:
        WMSysCommand(Message);
        break;
    case CM_ACTIVATE:
        CMActivate(Message);
        break;
    case CM_DEACTIVATE:
        CMDeactivate(Message);
        break;
    case CM_SHOWINGCHANGED:
        CMShowingChanged(Message);
        break;
    case CM_DIALOGKEY:
        CMDialogKey(Message);
        break;
    case CM_RELEASE:
        CMRelease(Message);
        break;
    case win::WM_SETICON:
        WMSetIcon(Message);
        break;
    default:
        TWinControl::Dispatch(Message);
        break;
    }
}

void TCustomForm::WMSetIcon(TMessage& Message) {
    // Qt keeps one icon per window for both sizes. The icon object stays the sender's, so
    // its pixels are copied; the previous icon is not reported.
    auto* icon = reinterpret_cast<win::HICON>(Message.LParam);
    if (FWidget)
        FWidget->setWindowIcon(icon ? QIcon(QPixmap::fromImage(icon->Image)) : QIcon());
    Message.Result = 0;
}

void TCustomForm::WMClose(TMessage&) {
    Close();
}

void TCustomForm::WMActivate(TMessage& Message) {
    SetActive(Message.WParam != win::WA_INACTIVE);
}

void TCustomForm::WMSysCommand(TMessage& Message) {
    // The low four bits carry extra data and are masked off: 0xF008 is SC_SIZE with edge 8, the
    // bottom right corner.
    WPARAM command = Message.WParam & 0xFFF0;
    QWindow* window = FWidget ? FWidget->windowHandle() : nullptr;
    switch (command) {
    case win::SC_MINIMIZE:
        // The main form stands for the whole application, so minimising it goes through
        // Application.
        if (Application && Application->MainForm() == this)
            Application->Minimize();
        else
            SetWindowState(wsMinimized);
        break;
    case win::SC_MAXIMIZE:
        SetWindowState(wsMaximized);
        break;
    case win::SC_RESTORE:
        SetWindowState(wsNormal);
        break;
    case win::SC_CLOSE:
        if (win::IsSystemCloseEnabled(FHandle))
            Close();
        break;
    case win::SC_MOVE:
        // The window system runs the drag from here; the new position comes back through
        // WidgetMoved.
        if (window)
            window->startSystemMove();
        break;
    case win::SC_SIZE: {
        if (!window)
            break;
        // The low bits name the edge or corner (WMSZ_LEFT 1 ... WMSZ_BOTTOMRIGHT 8).
        static const Qt::Edges edges[] = {{},
                                          Qt::LeftEdge,
                                          Qt::RightEdge,
                                          Qt::TopEdge,
                                          Qt::TopEdge | Qt::LeftEdge,
                                          Qt::TopEdge | Qt::RightEdge,
                                          Qt::BottomEdge,
                                          Qt::BottomEdge | Qt::LeftEdge,
                                          Qt::BottomEdge | Qt::RightEdge};
        size_t edge = Message.WParam & 0xF;
        // Edge 0 and values beyond the table start no resize.
        if (edge > 0 && edge < std::size(edges))
            window->startSystemResize(edges[edge]);
        break;
    }
    default:
        DefaultHandler(Message);
        break;
    }
}

void TCustomForm::CMActivate(TMessage&) {
    Activate();
}

void TCustomForm::CMDeactivate(TMessage&) {
    Deactivate();
}

void TCustomForm::CMShowingChanged(TMessage&) {
    // Changing Visible inside OnShow or OnHide leads back here while fsShowing is still set, and
    // is refused.
    if (FFormState.Contains(fsShowing))
        throw EInvalidOperation(SVisibleChanged);
    FFormState.Include(fsShowing);
    struct Done {
        TCustomForm* Self;
        ~Done() { Self->FFormState.Exclude(fsShowing); }
    } done{this};
    if (FShowing) {
        // A failing OnShow is reported and the form appears all the same. The event comes before
        // the placing, so a size it sets is used for centring.
        try {
            DoShow();
        } catch (...) {
            Application->HandleException(this);
        }
        PlaceOnShow();
        // The size and limits have to be on the widget before it appears.
        ApplyWidgetGeometry();
        if (FWindowState == wsMinimized)
            FWidget->showMinimized();
        else if (FWindowState == wsMaximized)
            FWidget->showMaximized();
        else
            FWidget->show();
        // The window system chose the place. geometry() is the client area without the frame, so
        // the insets are subtracted to get the form's own corner.
        if (!FPlaced) {
            FPlaced = true;
            TRect f = FrameInsets();
            QPoint p = FWidget->geometry().topLeft();
            FLeft = p.x() - f.Left;
            FTop = p.y() - f.Top;
        }
        FWidget->activateWindow();
    } else {
        try {
            DoHide();
        } catch (...) {
            Application->HandleException(this);
        }
        FWidget->hide();
        // Cleared by hand, so the next SetFocusedControl does not send CM_DEACTIVATE to a hidden
        // form.
        FActive = false;
        if (Screen && Screen->FFocusedForm == this)
            Screen->FFocusedForm = nullptr;
    }
}

void TCustomForm::CMDialogKey(TMessage& Message) {
    // GetKeyState is negative while a key is down, so this asks that Alt is up; with Alt held the
    // keys go to the base.
    if (win::GetKeyState(win::VK_MENU) >= 0) {
        switch (Message.WParam) {
        case win::VK_TAB:
            if (win::GetKeyState(win::VK_CONTROL) >= 0) {
                // Shift reverses the direction, and just tab stops are visited. Ctrl+Tab is left
                // to the base.
                SelectNext(FActiveControl, win::GetKeyState(win::VK_SHIFT) >= 0, true);
                Message.Result = 1;
                return;
            }
            break;
        case win::VK_LEFT:
        case win::VK_RIGHT:
        case win::VK_UP:
        case win::VK_DOWN:
            if (FActiveControl && FActiveControl->Parent()) {
                // Arrow keys move among the active control's siblings and do not ask for tab
                // stops, so they also reach controls such as the other radio buttons of a group.
                FActiveControl->Parent()->SelectNext(
                    FActiveControl, Message.WParam == win::VK_RIGHT || Message.WParam == win::VK_DOWN, false);
                Message.Result = 1;
            }
            return;
        default:
            break;
        }
    }
    TWinControl::CMDialogKey(Message);
}

// ---- TScreen ------------------------------------------------------------------------

TScreen::TScreen(TComponent* AOwner)
    : TComponent(AOwner), FIconFont(std::make_unique<TFont>()), FHintFont(std::make_unique<TFont>()) {}

void NotifyThemeChanged() {
    if (Screen == nullptr)
        return;
    // A form may close or free others while it handles the message: each is looked up anew.
    std::vector<TCustomForm*> forms;
    // A copy, because activating or deleting forms reorders and shortens the screen's own list.
    for (int32_t i = 0; i < Screen->CustomFormCount(); ++i)
        forms.push_back(Screen->CustomForms(i));
    for (TCustomForm* form : forms) {
        bool alive = false;
        for (int32_t i = 0; i < Screen->CustomFormCount() && !alive; ++i)
            alive = Screen->CustomForms(i) == form;
        if (alive)
            form->Perform(win::WM_THEMECHANGED, 0, 0);
    }
}

void SetVisualStyles(bool Enabled) {
    if (win::VisualStylesEnabled() == Enabled)
        return;
    win::SetVisualStyles(Enabled);
    NotifyThemeChanged();
}

TScreen::~TScreen() {
    // One step is enough, since SetCursor changes an existing override instead of stacking
    // another.
    if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

// Found when asked: a form is entered while its TCustomForm part is being made, when it
// cannot be told a TForm yet.
int32_t TScreen::FormCount() const {
    return int32_t(std::count_if(FCustomForms.begin(), FCustomForms.end(),
                                 [](TCustomForm* form) { return dynamic_cast<TForm*>(form) != nullptr; }));
}

TForm* TScreen::Forms(int32_t Index) const {
    int32_t n = Index;
    if (Index >= 0)
        for (TCustomForm* form : FCustomForms)
            if (auto* f = dynamic_cast<TForm*>(form); f && n-- == 0)
                return f;
    throw EListError(LoadResString(SListIndexError), {Index});
}

TCustomForm* TScreen::CustomForms(int32_t Index) const {
    // Activation moves forms to the front, so an index stays with the same form just as long as no
    // form is activated, added or removed.
    if (Index < 0 || Index >= CustomFormCount())
        throw EListError(LoadResString(SListIndexError), {Index});
    return FCustomForms[size_t(Index)];
}

void TScreen::AddForm(TCustomForm* Form) {
    FCustomForms.push_back(Form);
}

void TScreen::RemoveForm(TCustomForm* Form) {
    FCustomForms.erase(std::remove(FCustomForms.begin(), FCustomForms.end(), Form), FCustomForms.end());
    // No pointer to the form or its controls may remain, because the next focus change would
    // compare with it or send it messages.
    if (FActiveCustomForm == Form) {
        FActiveCustomForm = nullptr;
        FActiveControl = nullptr;
    }
    if (FActiveForm == Form)
        FActiveForm = nullptr;
    if (FFocusedForm == Form)
        FFocusedForm = nullptr;
    if (FActiveControl && Form->ContainsControl(FActiveControl))
        FActiveControl = nullptr;
}

void TScreen::FormActivated(TCustomForm* Form, TWinControl* Control) {
    // The comparisons come before the fields are overwritten, and the events after all of them are
    // set, so handlers see the new state.
    bool formChanged = FActiveCustomForm != Form;
    bool controlChanged = FActiveControl != Control;
    FActiveControl = Control;
    FActiveCustomForm = Form;
    auto toFront = [](auto& list, auto* item) {
        auto it = std::find(list.begin(), list.end(), item);
        if (it != list.end()) {
            list.erase(it);
            list.insert(list.begin(), item);
        }
    };
    // Keeps the list in order of last activation. A form that is not in it is not added.
    toFront(FCustomForms, Form);
    if (auto* form = dynamic_cast<TForm*>(Form)) {
        FActiveForm = form;
    } else {
        // A TCustomForm that is no TForm leaves the screen with an active custom form but no
        // active form.
        FActiveForm = nullptr;
    }
    if (formChanged && OnActiveFormChange)
        OnActiveFormChange(this);
    if (controlChanged && OnActiveControlChange)
        OnActiveControlChange(this);
}

void TScreen::SetCursor(TCursor Value) {
    // Counts even when the value stays the same; ShowModal uses this to tell whether anyone set a
    // cursor.
    ++FCursorCount;
    FCursor = Value;
    // The default means no override at all, so whatever lies on Qt's stack is removed and the
    // widgets show their own cursors.
    if (Value == crDefault) {
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    } else if (QApplication::overrideCursor()) {
        QApplication::changeOverrideCursor(QCursor(QtCursorShape(Value)));
    } else {
        QApplication::setOverrideCursor(QCursor(QtCursorShape(Value)));
    }
}

void TScreen::ReadMonitors() {
    std::vector<win::MonitorDesc> monitors = win::DisplayMonitors();
    // Existing monitor objects are refilled, not replaced, so a pointer handed out earlier stays
    // valid, with fresh data, until the number of monitors drops below its index.
    FMonitors.resize(monitors.size());
    for (size_t i = 0; i < monitors.size(); ++i) {
        if (!FMonitors[i])
            FMonitors[i] = std::make_unique<TMonitor>();
        FMonitors[i]->FMonitorNum = int32_t(i);
        FMonitors[i]->FPrimary = monitors[i].Primary;
        FMonitors[i]->FBounds = toTRect(monitors[i].Bounds);
        FMonitors[i]->FWorkArea = toTRect(monitors[i].WorkArea);
    }
}

int32_t TScreen::MonitorCount() {
    ReadMonitors();
    return int32_t(FMonitors.size());
}

TMonitor* TScreen::Monitors(int32_t Index) {
    ReadMonitors();
    if (Index < 0 || Index >= int32_t(FMonitors.size()))
        throw EListError(LoadResString(SListIndexError), {Index});
    return FMonitors[size_t(Index)].get();
}

TMonitor* TScreen::PrimaryMonitor() {
    ReadMonitors();
    for (auto& m : FMonitors)
        if (m->Primary())
            return m.get();
    // Taken when no monitor is marked primary; relies on at least one being reported.
    return FMonitors.front().get();
}

TMonitor* TScreen::MonitorFromPoint(const TPoint& Point) {
    ReadMonitors();
    for (auto& m : FMonitors) {
        TRect b = m->BoundsRect();
        // Right and bottom edges do not belong to a monitor, so x = 1920 falls on the second of
        // two monitors placed side by side at 0 and 1920.
        if (Point.X >= b.Left && Point.X < b.Right && Point.Y >= b.Top && Point.Y < b.Bottom)
            return m.get();
    }
    return PrimaryMonitor();
}

TMonitor* TScreen::MonitorFromRect(const TRect& Rect) {
    ReadMonitors();
    TMonitor* best = nullptr;
    int32_t bestArea = 0;
    for (auto& m : FMonitors) {
        int32_t area = overlap(m->BoundsRect(), Rect);
        // The largest shared area wins, and the first monitor on a tie.
        if (area > bestArea) {
            bestArea = area;
            best = m.get();
        }
    }
    // An empty rectangle shares no area with a monitor, so its top left corner decides, with the
    // primary monitor as the last resort.
    return best ? best : MonitorFromPoint({Rect.Left, Rect.Top});
}

TRect TScreen::DesktopRect() {
    ReadMonitors();
    TRect r = FMonitors.front()->BoundsRect();
    for (auto& m : FMonitors) {
        TRect b = m->BoundsRect();
        // Grows to enclose the monitors. One at {-1280,0,0,1024} beside {0,0,1920,1080} gives
        // {-1280,0,1920,1080}, so the left edge can be negative.
        r = {std::min(r.Left, b.Left), std::min(r.Top, b.Top), std::max(r.Right, b.Right),
             std::max(r.Bottom, b.Bottom)};
    }
    return r;
}

TRect TScreen::WorkAreaRect() {
    return PrimaryMonitor()->WorkareaRect();
}

int32_t TScreen::Width() {
    // Width and height are those of the primary monitor, not of the whole desktop; PlaceOnShow
    // relies on this for poScreenCenter.
    return PrimaryMonitor()->Width();
}

int32_t TScreen::Height() {
    return PrimaryMonitor()->Height();
}

} // namespace vcl
