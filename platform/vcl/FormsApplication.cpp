// The forms unit's application object (TApplication) and its event component
// (TApplicationEvents).
#include "platform/vcl/Forms.h"

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/FormsHooks.h"
#include "platform/vcl/SysConst.h"
#include "platform/win/CodePage.h"
#include "platform/win/Kernel.h"
#include "platform/win/User.h"

#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTimer>
#include <QToolTip>
#include <QWidget>
#include <QWindow>

#include <cxxabi.h>

#include <algorithm>
#include <typeinfo>

namespace vcl {

namespace {

// Runs the program's main loop on Qt events and handles what concerns the program as a whole: its
// window and message hooks, activation, exceptions, hints, help and modal nesting. Run pumps
// events until FTerminated is set, and exceptions that reach it go through HandleException to the
// OnException handlers or, without one, to a message box. Mouse messages choose a hint candidate,
// a timer delays it and ShowHintNow shows it, while CancelHint resets the state these steps share.
// TApplicationEvents objects enter themselves in FEvents, so exception and activation notices
// reach them after the application's own handler.
THelpSystemHook& helpSystemHook() {
    static THelpSystemHook hook;
    return hook;
}

} // namespace

struct TApplication::TTimers {
    QTimer Hint;
    // Kept so that the destructor can cut the connection, because Qt's application object may
    // outlive this one and the connected lambda holds this.
    QMetaObject::Connection State;
};

// The Qt application object must exist before this runs, since the path and the activation signal
// come from it.
TApplication::TApplication(TComponent* AOwner)
    : TComponent(AOwner), FIcon(std::make_unique<TIcon>()), FTimers(std::make_unique<TTimers>()) {
    QString path = QCoreApplication::applicationFilePath();
    FExeName = win::QStringToAnsi(path);
    // completeBaseName drops just the last suffix, so "/opt/my.app.bin" gives the title "my.app".
    FTitle = win::QStringToAnsi(QFileInfo(path).completeBaseName());
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // The loop in Run ends through FTerminated, so closing the last window must not make Qt
        // quit by itself.
        app->setQuitOnLastWindowClosed(false);
        FTimers->State =
            QObject::connect(app, &QGuiApplication::applicationStateChanged,
                             [this](Qt::ApplicationState state) { AppActivated(state == Qt::ApplicationActive); });
    }
    FTimers->Hint.setSingleShot(true);
    QObject::connect(&FTimers->Hint, &QTimer::timeout, [this] {
        // Exceptions must not escape into Qt's event delivery, so a failing hint handler is
        // reported here.
        try {
            ShowHintNow();
        } catch (...) {
            HandleException(this);
        }
    });
    FHandle = win::CreateTopLevelWindow("TApplication", FTitle,
                                        [this](win::HWND, UINT msg, WPARAM w, LPARAM l) { return WndProc(msg, w, l); });
    ScheduleScreenshotFromEnvironment(*this);
}

// Pending callbacks are cut first, because they capture this and would otherwise run against forms
// that are being destroyed.
TApplication::~TApplication() {
    // The address of FScreenshotFile is the key under which ScheduleScreenshot started the clock.
    TimerClock().Stop(&FScreenshotFile);
    QObject::disconnect(FTimers->State);
    CancelHint();
    // The forms the application owns go first, then its window.
    Destroying();
    DestroyComponents();
    if (FHandle)
        win::DestroyWindow(FHandle);
    FHandle = 0;
}

LRESULT TApplication::WndProc(UINT Msg, WPARAM WParam, LPARAM LParam) {
    TMessage message{Msg, WParam, LParam, 0};
    try {
        // Hooks run from the newest to the oldest, and the first one that returns true ends the
        // message with its own Result.
        for (auto it = FWindowHooks.rbegin(); it != FWindowHooks.rend(); ++it) {
            // The copy keeps the callable alive during the call, even if the hook removes itself
            // from the list.
            TWindowHook hook = it->second;
            if (hook(message))
                return message.Result;
        }
        switch (Msg) {
        case win::WM_CLOSE:
            // Closing the application's window is turned into closing the main form; the window
            // itself stays until the destructor destroys it.
            if (FMainForm)
                FMainForm->Close();
            return 0;
        case win::WM_QUERYENDSESSION:
            // A nonzero answer lets the session end.
            return 1;
        default:
            return win::DefWindowProcA(FHandle, Msg, WParam, LParam);
        }
    } catch (...) {
        HandleException(this);
        return 0;
    }
}

int32_t TApplication::HookMainWindow(TWindowHook Hook) {
    // Ids count upward and don't depend on positions in the list, so removing one hook leaves the
    // ids of the others valid.
    int32_t id = FNextHookId++;
    FWindowHooks.emplace_back(id, std::move(Hook));
    return id;
}

void TApplication::UnhookMainWindow(int32_t HookId) {
    FWindowHooks.erase(
        std::remove_if(FWindowHooks.begin(), FWindowHooks.end(), [HookId](const auto& h) { return h.first == HookId; }),
        FWindowHooks.end());
}

void TApplication::SetTitle(const std::string& Value) {
    FTitle = Value;
    if (FHandle)
        win::SetWindowTextA(FHandle, Value.c_str());
}

void TApplication::Run() {
    if (FMainForm && FShowMainForm)
        FMainForm->SetVisible(true);
    while (!FTerminated) {
        // The try block sits inside the loop, so an exception is reported and the program goes on
        // with the next event.
        try {
            HandleMessage();
        } catch (...) {
            HandleException(this);
        }
    }
}

void TApplication::Terminate() {
    // The flag is tested between calls of HandleMessage, so the event being handled still
    // finishes.
    FTerminated = true;
    // Wake a loop that waits for events.
    QTimer::singleShot(0, qApp, [] {});
}

void TApplication::ProcessMessages() {
    win::PumpMessages();
}

void TApplication::HandleMessage() {
    // Blocks until at least one event arrives, which is why Terminate has to post one.
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void TApplication::HandleException(TObject* Sender) {
    // Call this from within a catch block; elsewhere current_exception is null and the call does
    // nothing.
    HandleException(Sender, std::current_exception());
}

void TApplication::HandleException(TObject* Sender, std::exception_ptr Error) {
    if (!Error)
        return;
    // The inner try sorts the error by type, and the outer one catches what the handlers throw, so
    // nothing leaves this method.
    try {
        try {
            std::rethrow_exception(Error);
        } catch (const EAbort&) {
            // EAbort ends an operation silently. Its clause stands first so that no wider clause
            // takes it and shows a message.
            return;
        } catch (const Exception& e) {
            CallExceptionHandlers(Sender, e);
        } catch (const std::exception& e) {
            // Called inside this handler: the thrown object is still the current exception.
            CallExceptionHandlers(Sender, EForeignException(e.what(), ClassNameOf(typeid(e))));
        } catch (...) {
            // The thrown object has no known base here, so its type is read from the C++ runtime,
            // which may return null.
            const std::type_info* type = abi::__cxa_current_exception_type();
            CallExceptionHandlers(Sender,
                                  EForeignException("Unbekannte Ausnahme", type ? ClassNameOf(*type) : std::string()));
        }
    } catch (...) {
        // A handler that fails itself has nothing left to tell.
    }
}

void TApplication::CallExceptionHandlers(TObject* Sender, const Exception& E) {
    // Handlers are copied before the first call, so one that adds or removes TApplicationEvents
    // doesn't disturb the loop.
    std::vector<TExceptionEvent> handlers;
    if (OnException)
        handlers.push_back(OnException);
    for (TApplicationEvents* events : FEvents)
        if (events->OnException)
            handlers.push_back(events->OnException);
    if (handlers.empty())
        ShowException(E);
    for (auto& handler : handlers)
        handler(Sender, E);
}

void TApplication::ShowException(const Exception& E) {
    std::string message = E.Message();
    // Adds a full stop when the last byte is above '.' in the character table: "Fehler" becomes
    // "Fehler.", while "Fehler!" and "Fehler." stay. The unsigned cast makes bytes from 128 up,
    // such as umlauts, count as above it too.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        message += '.';
    MessageBox(message, FTitle, win::MB_OK | win::MB_ICONSTOP);
}

int32_t TApplication::MessageBox(const std::string& Text, const std::string& Caption, uint32_t Flags) {
    // The active window owns the box; the application's window steps in when none is active.
    win::HWND owner = win::GetActiveWindow();
    if (!owner)
        owner = FHandle;
    return win::MessageBoxA(owner, Text.c_str(), Caption.c_str(), Flags);
}

void TApplication::Minimize() {
    for (int32_t i = 0; i < Screen->CustomFormCount(); ++i) {
        TCustomForm* form = Screen->CustomForms(i);
        if (form->Visible() && form->Widget())
            form->Widget()->showMinimized();
    }
    if (OnMinimize)
        OnMinimize(this);
}

void TApplication::Restore() {
    for (int32_t i = 0; i < Screen->CustomFormCount(); ++i) {
        TCustomForm* form = Screen->CustomForms(i);
        // Forms that aren't minimized are skipped, because showNormal would also undo a maximized
        // state.
        if (form->Visible() && form->Widget() && form->Widget()->isMinimized())
            form->Widget()->showNormal();
    }
    if (OnRestore)
        OnRestore(this);
}

void TApplication::BringToFront() {
    TCustomForm* form = Screen->ActiveCustomForm();
    if (!form || !form->Visible())
        form = FMainForm;
    if (form && form->Visible() && form->Widget()) {
        form->Widget()->raise();
        form->Widget()->activateWindow();
    }
}

void TApplication::AppActivated(bool Active) {
    // Qt reports several inactive states that all arrive here as false, so a change between them
    // raises no second notice.
    if (FActive == Active)
        return;
    FActive = Active;
    // As the posted activation notice of the class library.
    QTimer::singleShot(0, qApp, [this, Active] {
        // The call is delayed, so this object may be gone by then; the pointer is compared with
        // the global before any member is touched.
        if (Application != this)
            return;
        try {
            TNotifyEvent own = Active ? OnActivate : OnDeactivate;
            if (own)
                own(this);
            // A handler may destroy other TApplicationEvents. The loop walks a copy and looks each
            // entry up in FEvents before using it.
            std::vector<TApplicationEvents*> events = FEvents;
            for (TApplicationEvents* e : events)
                if (std::find(FEvents.begin(), FEvents.end(), e) != FEvents.end()) {
                    TNotifyEvent handler = Active ? e->OnActivate : e->OnDeactivate;
                    if (handler)
                        handler(e);
                }
        } catch (...) {
            HandleException(this);
        }
    });
}

void TApplication::SetShowHint(bool Value) {
    FShowHint = Value;
    if (!Value)
        CancelHint();
}

void TApplication::SetHint(const std::string& Value) {
    if (FHint == Value)
        return;
    FHint = Value;
    if (OnHint)
        OnHint(this);
}

namespace {

// Climbs to the nearest control with ShowHint set, which then stands for the whole area; null
// means no hint, also for a control in design mode.
TControl* hintControlOf(TControl* Control) {
    while (Control && !Control->ShowHint())
        Control = Control->Parent();
    if (Control && (Control->ComponentState() & csDesigning))
        return nullptr;
    return Control;
}

// The text is searched separately from the hint control: a button without a hint takes that of its
// nearest parent that has one.
std::string hintOf(TControl* Control) {
    while (Control && Control->Hint().empty())
        Control = Control->Parent();
    return Control ? Control->Hint() : std::string();
}

} // namespace

void TApplication::HintMouseMessage(TControl* Control, TMessage& Message) {
    TPoint p = Control->ClientToScreen({win::GET_X_LPARAM(Message.LParam), win::GET_Y_LPARAM(Message.LParam)});
    TControl* target = FindDragTarget(p, true);
    // The long hint is set before FShowHint is tested, so OnHint still fires when pop-up hints are
    // off.
    SetHint(GetLongHint(hintOf(target)));
    TControl* hintControl = hintControlOf(target);
    if (!hintControl || !FShowHint) {
        CancelHint();
        return;
    }
    // Moving within the same control neither restarts the delay nor hides a hint that already
    // shows.
    if (hintControl == FHintCandidate)
        return;
    // Must be read before CancelHint clears FShownHint. Going from one shown hint to the next
    // control uses the short pause.
    bool wasActive = !FShownHint.empty();
    int32_t pause = wasActive ? FHintShortPause : FHintPause;
    // The control receives a pointer to pause and may change it; a negative result is raised to 0
    // below.
    hintControl->Perform(CM_HINTSHOWPAUSE, wasActive ? 1 : 0, reinterpret_cast<LPARAM>(&pause));
    CancelHint();
    FHintCandidate = hintControl;
    FTimers->Hint.start(std::max(0, pause));
}

void TApplication::ActivateHint(const TPoint& CursorPos) {
    CancelHint();
    // Skips the timer: the candidate is set directly and shown at once.
    FHintCandidate = hintControlOf(FindDragTarget(CursorPos, true));
    ShowHintNow();
}

void TApplication::ShowHintNow() {
    TControl* control = FHintCandidate;
    if (!control || !FShowHint)
        return;
    TPoint cursor = Mouse()->CursorPos();
    THintInfo info;
    info.HintControl = control;
    // The default place is 20 pixels below the cursor, so a cursor at (100, 200) gives (100, 220).
    info.HintPos = {cursor.X, cursor.Y + 20};
    info.HintMaxWidth = Screen ? Screen->Width() : 1024;
    info.HintColor = FHintColor;
    info.CursorRect = control->ClientRect();
    info.CursorPos = control->ScreenToClient(cursor);
    info.HintStr = GetShortHint(hintOf(control));
    info.HideTimeout = FHintHidePause;
    // A result of 0 allows the hint. The control may change info through the pointer, and
    // OnShowHint then sees the changed values.
    bool canShow = control->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info)) == 0;
    if (canShow && OnShowHint)
        OnShowHint(info.HintStr, canShow, info);
    if (!canShow || info.HintStr.empty()) {
        CancelHint();
        return;
    }
    FHintControl = info.HintControl;
    FShownHint = info.HintStr;
    QToolTip::showText(QPoint(info.HintPos.X, info.HintPos.Y), win::AnsiToQString(info.HintStr), nullptr, QRect(),
                       info.HideTimeout);
}

void TApplication::CancelHint() {
    FTimers->Hint.stop();
    // A non-empty FShownHint marks a visible tooltip, so it is tested before being cleared.
    if (!FShownHint.empty())
        QToolTip::hideText();
    FShownHint.clear();
    FHintControl = nullptr;
    FHintCandidate = nullptr;
}

bool TApplication::HelpContext(int32_t Context) {
    return HelpCommand(HELP_CONTEXT, Context);
}

bool TApplication::HelpCommand(uint16_t Command, intptr_t Data) {
    bool callHelp = true;
    bool result = false;
    // OnHelp can clear callHelp to keep the help system out; otherwise the hook's answer replaces
    // its result.
    if (OnHelp)
        result = OnHelp(Command, Data, callHelp);
    if (callHelp && helpSystemHook()) {
        std::string file = FHelpFile;
        // A help file named by the active form takes precedence over the application's.
        if (Screen && Screen->ActiveCustomForm() && !Screen->ActiveCustomForm()->HelpFile().empty())
            file = Screen->ActiveCustomForm()->HelpFile();
        result = helpSystemHook()(file, Command, Data);
    }
    return result;
}

void TApplication::SetHelpSystemHook(THelpSystemHook Hook) {
    helpSystemHook() = std::move(Hook);
}

void TApplication::ModalStarted() {
    // Only the outermost modal level raises the events: going from 1 to 2 and back is silent. Each
    // start needs its matching finish.
    if (++FModalLevel == 1 && OnModalBegin)
        OnModalBegin(this);
}

void TApplication::ModalFinished() {
    if (--FModalLevel == 0 && OnModalEnd)
        OnModalEnd(this);
}

// Drops the pointers to a dying control, so that neither the hint timer nor the main form logic
// reaches it later.
void TApplication::ControlDestroyed(TControl* Control) {
    if (FHintControl == Control || FHintCandidate == Control)
        CancelHint();
    if (FMainForm == Control)
        FMainForm = nullptr;
}

// ---- TApplicationEvents -------------------------------------------------------------

TApplicationEvents::TApplicationEvents(TComponent* AOwner) : TComponent(AOwner) {
    // Registers with the application that exists at this moment; the destructor takes the entry
    // out again.
    if (Application)
        Application->FEvents.push_back(this);
}

TApplicationEvents::~TApplicationEvents() {
    if (Application) {
        auto& events = Application->FEvents;
        events.erase(std::remove(events.begin(), events.end(), this), events.end());
    }
}

} // namespace vcl
