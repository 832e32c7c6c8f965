// The class library's forms unit: the form (a top-level window built in code), the
// application object with its window, exception handling, hints and help hook, and the
// screen with its forms, monitors and cursor.
//
// Every form's window is entered in the window directory with the form's class name
// ("TfrmKLWMain") and its caption, kept current; the application window is entered as
// "TApplication" with the application title. ShowModal runs a nested Qt event loop until
// ModalResult is set, so timers and messages of the rest of the program go on meanwhile.
#pragma once

#include "platform/vcl/Controls.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vcl {

class TApplicationEvents;
class TMonitor;

enum TFormStyle : uint8_t { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TBorderIcon : uint8_t { biSystemMenu, biMinimize, biMaximize, biHelp };
using TBorderIcons = TSet<TBorderIcon>;
enum TPosition : uint8_t {
    poDesigned,
    poDefault,
    poDefaultPosOnly,
    poDefaultSizeOnly,
    poScreenCenter,
    poDesktopCenter,
    poMainFormCenter,
    poOwnerFormCenter
};
enum TWindowState : uint8_t { wsNormal, wsMinimized, wsMaximized };
enum TCloseAction : uint8_t { caNone, caHide, caFree, caMinimize };
enum TDefaultMonitor : uint8_t { dmDesktop, dmPrimary, dmMainForm, dmActiveForm };
enum TPopupMode : uint8_t { pmNone, pmAuto, pmExplicit };
enum TFormStateItem : uint8_t { fsCreating, fsVisible, fsShowing, fsModal, fsCreatedMDIChild, fsActivated };
using TFormState = TSet<TFormStateItem>;

using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;
// The key message (CharCode in WParam, KeyData in LParam) and whether it was handled.
using TShortCutEvent = std::function<void(TMessage& Msg, bool& Handled)>;

// ---- TScrollingWinControl, TScrollBox -----------------------------------------------

class TScrollingWinControl;

enum TScrollBarKind : uint8_t { sbHorizontal, sbVertical };

// A scroll bar of a scrolling control: Range is the extent of the content, Position the
// part scrolled out of view (0 up to Range less the client extent). It shows while it is
// Visible and the range exceeds the client extent.
class TControlScrollBar : public TPersistent {
    friend class TScrollingWinControl;

public:
    TControlScrollBar(TScrollingWinControl* Control, TScrollBarKind Kind) : FControl(Control), FKind(Kind) {}

    void Assign(const TPersistent* Source) override;

    TScrollBarKind Kind() const { return FKind; }
    int32_t Position() const { return FPosition; }
    void SetPosition(int32_t Value);
    int32_t Range() const { return FRange; }
    void SetRange(int32_t Value);
    int32_t Increment() const { return FIncrement; }
    void SetIncrement(int32_t Value) { FIncrement = Value; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);
    bool IsScrollBarVisible() const;
    // The width of a vertical bar, the height of a horizontal one.
    static int32_t Size();

private:
    int32_t ClientExtent() const;
    int32_t MaxPosition() const;
    // A scroll request of WM_HSCROLL or WM_VSCROLL.
    void ScrollMessage(WPARAM WParam);

    TScrollingWinControl* FControl;
    TScrollBarKind FKind;
    int32_t FPosition = 0;
    int32_t FRange = 0;
    int32_t FIncrement = 8;
    bool FVisible = true;
    bool FShown = false;
};

// A windowed control whose children can lie beyond its client area: the scroll bars sit
// in its frame (Qt's own scroll bars there) and move the children. With AutoScroll the
// ranges follow the extent of the children.
class TScrollingWinControl : public TWinControl {
    friend class TControlScrollBar;

public:
    explicit TScrollingWinControl(TComponent* AOwner);
    ~TScrollingWinControl() override;

    TControlScrollBar* HorzScrollBar() const { return FHorzScrollBar.get(); }
    TControlScrollBar* VertScrollBar() const { return FVertScrollBar.get(); }
    bool AutoScroll() const { return FAutoScroll; }
    void SetAutoScroll(bool Value);
    // Scrolls until the control lies in the client area.
    void ScrollInView(TControl* AControl);
    // Moves the children by the distances (positive: right and down).
    void ScrollBy(int32_t DeltaX, int32_t DeltaY);

    void Dispatch(TMessage& Message) override;

protected:
    void CreateWnd() override;
    void AlignControls(TControl* AControl, TRect& Rect) override;
    TRect WidgetInsets() const override;
    void ApplyWidgetGeometry() override;
    // The ranges from the children's extent.
    virtual void CalcAutoRange();
    // Shows, hides and places the scroll bars as the ranges say.
    void UpdateScrollBars();

    void WMHScroll(TMessage& Message);
    void WMVScroll(TMessage& Message);

private:
    void PlaceScrollBars();

    std::unique_ptr<TControlScrollBar> FHorzScrollBar;
    std::unique_ptr<TControlScrollBar> FVertScrollBar;
    bool FAutoScroll = true;
    bool FUpdatingBars = false;
    struct TBars;
    std::unique_ptr<TBars> FBars;
};

class TScrollBox : public TScrollingWinControl {
public:
    explicit TScrollBox(TComponent* AOwner);

    // bsSingle draws a frame, a sunken client edge with Ctl3D; changing it recreates the
    // window.
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle Value);

    void Dispatch(TMessage& Message) override;

protected:
    void CreateParams(TCreateParams& Params) override;
    TRect WidgetInsets() const override;
    // The border inside the widget.
    int32_t BorderSize() const;

private:
    TBorderStyle FBorderStyle = bsSingle;
};

// ---- TCustomForm --------------------------------------------------------------------

class TCustomForm : public TWinControl {
    friend class TApplication;
    friend class TScreen;
    friend class TControl;
    friend class TWinControl;

public:
    // A form built in code (there is no form streaming): 0, 0, 320 x 240, colour
    // clBtnFace, hidden, sizeable with the three border icons.
    explicit TCustomForm(TComponent* AOwner, int32_t Dummy = 0);
    ~TCustomForm() override;

    // Asks CloseQuery (OnCloseQuery), then OnClose with the close action (caHide; the
    // main form ends the application). A modal form only gets ModalResult mrCancel.
    void Close();
    virtual bool CloseQuery();
    // Frees the form once the messages being handled are done.
    void Release();
    // Shows the form modally and returns its ModalResult (mrCancel when the application
    // terminates meanwhile). The other windows take no input meanwhile.
    virtual TModalResult ShowModal();
    void Show();
    void Hide();
    void SetFocus() override;
    bool Active() const { return FActive; }
    TFormState FormState() const { return FFormState; }

    // The control that has (or, while the form is inactive, will get) the focus.
    TWinControl* ActiveControl() const { return FActiveControl; }
    void SetActiveControl(TWinControl* Control);
    void FocusControl(TWinControl* Control);
    // Called when a control of the form receives the focus: OnExit and OnEnter along the
    // way, CM_FOCUSCHANGED to the form's controls. False when the focus moved meanwhile.
    virtual bool SetFocusedControl(TWinControl* Control);
    void DefocusControl(TWinControl* Control, bool Removing);

    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TFormBorderStyle Value);
    TBorderIcons BorderIcons() const { return FBorderIcons; }
    void SetBorderIcons(TBorderIcons Value);
    TFormStyle FormStyle() const { return FFormStyle; }
    void SetFormStyle(TFormStyle Value);
    TPosition Position() const { return FPosition; }
    void SetPosition(TPosition Value);
    TWindowState WindowState() const { return FWindowState; }
    void SetWindowState(TWindowState Value);
    TDefaultMonitor DefaultMonitor() const { return FDefaultMonitor; }
    void SetDefaultMonitor(TDefaultMonitor Value) { FDefaultMonitor = Value; }
    // The monitor the form is on (the one holding most of it).
    TMonitor* Monitor();
    // The GUI has no MDI: no form holds MDI children, so there is never an active one.
    int32_t MDIChildCount() const { return 0; }
    TCustomForm* MDIChildren(int32_t) const { return nullptr; }
    TCustomForm* ActiveMDIChild() const { return nullptr; }
    TModalResult ModalResult() const { return FModalResult; }
    void SetModalResult(TModalResult Value);
    bool KeyPreview() const { return FKeyPreview; }
    void SetKeyPreview(bool Value) { FKeyPreview = Value; }
    bool AlphaBlend() const { return FAlphaBlend; }
    void SetAlphaBlend(bool Value);
    uint8_t AlphaBlendValue() const { return FAlphaBlendValue; }
    void SetAlphaBlendValue(uint8_t Value);
    TPopupMode PopupMode() const { return FPopupMode; }
    void SetPopupMode(TPopupMode Value);
    // The window the form stays above (pmExplicit).
    TCustomForm* PopupParent() const { return FPopupParent; }
    void SetPopupParent(TCustomForm* Value);
    // Scaling by screen resolution is not done here: the screen is 96 dpi.
    bool Scaled() const { return FScaled; }
    void SetScaled(bool Value) { FScaled = Value; }
    int32_t PixelsPerInch() const { return 96; }
    const std::string& HelpFile() const { return FHelpFile; }
    void SetHelpFile(const std::string& Value) { FHelpFile = Value; }

    // Drawn on in OnPaint (and by the form's own painting).
    TCanvas* Canvas() const { return FCanvas.get(); }

    // The form's shortcut test: OnShortCut, then the action lists the form owns.
    virtual bool IsShortCut(TMessage& Message);
    // True when the form takes the key of a child itself (the base never does).
    virtual bool WantChildKey(TControl* Child, TMessage& Message);

    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;
    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TNotifyEvent OnPaint;
    TShortCutEvent OnShortCut;

    void Dispatch(TMessage& Message) override;

protected:
    virtual void Activate();
    virtual void Deactivate();
    virtual void DoClose(TCloseAction& Action);
    virtual void DoShow();
    virtual void DoHide();
    virtual void Paint();
    void PaintWindow(win::HDC DC) override;
    // Ends a modal loop: CloseQuery and OnClose decide whether the result stands.
    void CloseModal();
    void SetActive(bool Value);
    void SetWindowFocus();
    void ActiveChanged() {}

    void CreateParams(TCreateParams& Params) override;
    QWidget* CreateWidget(const TCreateParams& Params) override;
    void CreateTopLevelHandle(const TCreateParams& Params) override;
    void DestroyWnd() override;
    void SetTextBuf(const std::string& Value) override;
    TRect FrameInsets() const override;
    void ApplyWidgetGeometry() override;
    // The constraints also bound the window manager's sizing.
    void AdjustSize() override;

    void WMClose(TMessage& Message);
    void WMActivate(TMessage& Message);
    void WMSysCommand(TMessage& Message);
    void CMActivate(TMessage& Message);
    void CMDeactivate(TMessage& Message);
    void CMShowingChanged(TMessage& Message);
    void CMDialogKey(TMessage& Message);
    void CMRelease(TMessage& Message);
    // The window's icon (ICON_SMALL or ICON_BIG) becomes the icon's picture.
    void WMSetIcon(TMessage& Message);

private:
    void ApplyWindowFlags();
    void ApplyOwnerWindow();
    void PlaceOnShow();
    void SetWindowToMonitor();
    // The window's geometry changed outside (the window manager, the user).
    void WidgetMoved(int32_t ScreenX, int32_t ScreenY);
    void WidgetResized(int32_t ClientW, int32_t ClientH);
    friend class TWidgetAdapter;

    std::unique_ptr<TControlCanvas> FCanvas;
    TWinControl* FActiveControl = nullptr;
    TWinControl* FFocusedControl = nullptr;
    bool FActive = false;
    TFormState FFormState;
    TFormBorderStyle FBorderStyle = bsSizeable;
    TBorderIcons FBorderIcons{biSystemMenu, biMinimize, biMaximize};
    TFormStyle FFormStyle = fsNormal;
    TPosition FPosition = poDefaultPosOnly;
    TWindowState FWindowState = wsNormal;
    TDefaultMonitor FDefaultMonitor = dmActiveForm;
    TModalResult FModalResult = mrNone;
    bool FKeyPreview = false;
    bool FAlphaBlend = false;
    uint8_t FAlphaBlendValue = 255;
    TPopupMode FPopupMode = pmNone;
    TCustomForm* FPopupParent = nullptr;
    bool FScaled = true;
    std::string FHelpFile;
    bool FPlaced = false;
    int32_t FFocusCount = 0;
    bool FReleasePosted = false;
};

class TForm : public TCustomForm {
public:
    explicit TForm(TComponent* AOwner, int32_t Dummy = 0) : TCustomForm(AOwner, Dummy) {}
};

// The form a control stands on: the top-level one (TopForm), or the nearest.
TCustomForm* GetParentForm(const TControl* Control, bool TopForm = true);
// As GetParentForm, raising EInvalidOperation when the control stands on no form.
TCustomForm* ValidParentForm(const TControl* Control, bool TopForm = true);
// True when the character is the accelerator ("&x", case ignored) of the caption.
bool IsAccel(uint16_t VK, const std::string& Str);
// The accelerator character of a caption, 0 when it has none ("&&" is a plain "&").
char GetHotkey(const std::string& Text);
// The caption without its "&" marks ("&&" becomes "&").
std::string StripHotkey(const std::string& Text);

// ---- Monitors and the screen --------------------------------------------------------

class TMonitor : public TObject {
public:
    int32_t MonitorNum() const { return FMonitorNum; }
    bool Primary() const { return FPrimary; }
    int32_t Left() const { return FBounds.Left; }
    int32_t Top() const { return FBounds.Top; }
    int32_t Width() const { return FBounds.Width(); }
    int32_t Height() const { return FBounds.Height(); }
    TRect BoundsRect() const { return FBounds; }
    TRect WorkareaRect() const { return FWorkArea; }

private:
    friend class TScreen;
    int32_t FMonitorNum = 0;
    bool FPrimary = false;
    TRect FBounds;
    TRect FWorkArea;
};

class TScreen : public TComponent {
    friend class TCustomForm;
    friend class TApplication;

public:
    explicit TScreen(TComponent* AOwner);
    ~TScreen() override;

    TWinControl* ActiveControl() const { return FActiveControl; }
    TCustomForm* ActiveCustomForm() const { return FActiveCustomForm; }
    TForm* ActiveForm() const { return FActiveForm; }
    TCustomForm* FocusedForm() const { return FFocusedForm; }
    // The TForm descendants among the custom forms (in the same order).
    int32_t FormCount() const;
    TForm* Forms(int32_t Index) const;
    int32_t CustomFormCount() const { return int32_t(FCustomForms.size()); }
    TCustomForm* CustomForms(int32_t Index) const;

    // The application's cursor over all its windows; crDefault lets each control show
    // its own.
    TCursor Cursor() const { return FCursor; }
    void SetCursor(TCursor Value);
    // How often Cursor was set (a nested wait cursor compares it).
    int32_t CursorCount() const { return FCursorCount; }

    // The monitors, the primary first; read again at every call so that screens added
    // or changed are seen.
    int32_t MonitorCount();
    TMonitor* Monitors(int32_t Index);
    TMonitor* PrimaryMonitor();
    TMonitor* MonitorFromPoint(const TPoint& Point);
    TMonitor* MonitorFromRect(const TRect& Rect);
    TRect DesktopRect();
    int32_t DesktopLeft() { return DesktopRect().Left; }
    int32_t DesktopTop() { return DesktopRect().Top; }
    int32_t DesktopWidth() { return DesktopRect().Width(); }
    int32_t DesktopHeight() { return DesktopRect().Height(); }
    // The primary monitor's area without the task bar.
    TRect WorkAreaRect();
    int32_t WorkAreaLeft() { return WorkAreaRect().Left; }
    int32_t WorkAreaTop() { return WorkAreaRect().Top; }
    int32_t WorkAreaWidth() { return WorkAreaRect().Width(); }
    int32_t WorkAreaHeight() { return WorkAreaRect().Height(); }
    // The primary monitor's size.
    int32_t Width();
    int32_t Height();
    int32_t PixelsPerInch() const { return 96; }
    TFont* IconFont() const { return FIconFont.get(); }
    void SetIconFont(const TFont* Value) { FIconFont->Assign(Value); }
    TFont* HintFont() const { return FHintFont.get(); }

    TNotifyEvent OnActiveControlChange;
    TNotifyEvent OnActiveFormChange;

private:
    void AddForm(TCustomForm* Form);
    void RemoveForm(TCustomForm* Form);
    void FormActivated(TCustomForm* Form, TWinControl* Control);
    void ReadMonitors();

    std::vector<TCustomForm*> FCustomForms;
    TWinControl* FActiveControl = nullptr;
    TCustomForm* FActiveCustomForm = nullptr;
    TForm* FActiveForm = nullptr;
    TCustomForm* FFocusedForm = nullptr;
    TCursor FCursor = crDefault;
    int32_t FCursorCount = 0;
    std::vector<std::unique_ptr<TMonitor>> FMonitors;
    std::unique_ptr<TFont> FIconFont;
    std::unique_ptr<TFont> FHintFont;
};

// ---- The application ----------------------------------------------------------------

using TExceptionEvent = std::function<void(TObject* Sender, const Exception& E)>;
using THelpEvent = std::function<bool(uint16_t Command, intptr_t Data, bool& CallHelp)>;
using TShowHintEvent = std::function<void(std::string& HintStr, bool& CanShow, THintInfo& HintInfo)>;
// The system's help: asked with the help file, command and data when no OnHelp handler
// took the request.
using THelpSystemHook = std::function<bool(const std::string& HelpFile, uint16_t Command, intptr_t Data)>;

constexpr uint16_t HELP_CONTEXT = 0x0001;
constexpr uint16_t HELP_QUIT = 0x0002;
constexpr uint16_t HELP_CONTENTS = 0x0003;
constexpr uint16_t HELP_FINDER = 0x000B;

// A foreign exception (not derived from Exception) as the application's handlers get it:
// its message, and the class name of the object that was thrown.
class EForeignException : public Exception {
public:
    EForeignException(std::string Message, std::string ForeignClassName)
        : Exception(std::move(Message)), FForeignClassName(std::move(ForeignClassName)) {}
    std::string ClassName() const override { return FForeignClassName; }

private:
    std::string FForeignClassName;
};

class TApplication : public TComponent {
    friend class TCustomForm;
    friend class TApplicationEvents;

public:
    // Needs a running QApplication; makes the application window ("TApplication").
    explicit TApplication(TComponent* AOwner);
    ~TApplication() override;

    const std::string& Title() const { return FTitle; }
    void SetTitle(const std::string& Value);
    // The application window in the window directory.
    win::HWND Handle() const { return FHandle; }
    const std::string& ExeName() const { return FExeName; }
    TIcon* Icon() const { return FIcon.get(); }

    // The first form made with CreateForm (or set here).
    TCustomForm* MainForm() const { return FMainForm; }
    void SetMainForm(TCustomForm* Value) { FMainForm = Value; }
    template <class T> T* CreateForm() {
        T* form = new T(this);
        if (!FMainForm)
            FMainForm = form;
        return form;
    }
    bool ShowMainForm() const { return FShowMainForm; }
    void SetShowMainForm(bool Value) { FShowMainForm = Value; }

    // Shows the main form and runs the event loop until Terminate.
    void Run();
    void Terminate();
    bool Terminated() const { return FTerminated; }
    // Everything pending: Qt's events and the window messages of the thread.
    void ProcessMessages();
    // Waits for the next events and handles them (the modal loops' step).
    void HandleMessage();

    // The exception being handled (std::current_exception): EAbort is silent; otherwise
    // OnException when set, else ShowException. Never raises. A foreign exception reaches
    // the handlers as EForeignException, still being handled, so that what the exception
    // tracking kept of the thrown object (its stack) stays at hand.
    void HandleException(TObject* Sender);
    void HandleException(TObject* Sender, std::exception_ptr Error);
    // A message box with the exception's message and the application title.
    void ShowException(const Exception& E);
    TExceptionEvent OnException;

    // The plain message box of the platform (win::MessageBoxA) with the application
    // window as owner.
    int32_t MessageBox(const std::string& Text, const std::string& Caption, uint32_t Flags = 0);

    void Minimize();
    void Restore();
    // Brings the active (else the main) form to the front.
    void BringToFront();
    bool Active() const { return FActive; }
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;
    TNotifyEvent OnMinimize;
    TNotifyEvent OnRestore;

    // Hints.
    bool ShowHint() const { return FShowHint; }
    void SetShowHint(bool Value);
    int32_t HintPause() const { return FHintPause; }
    void SetHintPause(int32_t Value) { FHintPause = Value; }
    int32_t HintShortPause() const { return FHintShortPause; }
    void SetHintShortPause(int32_t Value) { FHintShortPause = Value; }
    int32_t HintHidePause() const { return FHintHidePause; }
    void SetHintHidePause(int32_t Value) { FHintHidePause = Value; }
    TColor HintColor() const { return FHintColor; }
    void SetHintColor(TColor Value) { FHintColor = Value; }
    const std::string& Hint() const { return FHint; }
    void SetHint(const std::string& Value);
    // The hint shown now ("" when none) and the control it belongs to.
    const std::string& ShownHint() const { return FShownHint; }
    TControl* HintControl() const { return FHintControl; }
    void CancelHint();
    // Shows the hint of the control under the cursor at once.
    void ActivateHint(const TPoint& CursorPos);
    void HintMouseMessage(TControl* Control, TMessage& Message);
    TShowHintEvent OnShowHint;
    TNotifyEvent OnHint;

    // Help: HelpContext asks HelpCommand(HELP_CONTEXT, context); OnHelp may answer, else
    // the system's help hook is asked with the help file.
    const std::string& HelpFile() const { return FHelpFile; }
    void SetHelpFile(const std::string& Value) { FHelpFile = Value; }
    bool HelpContext(int32_t Context);
    bool HelpCommand(uint16_t Command, intptr_t Data);
    THelpEvent OnHelp;
    static void SetHelpSystemHook(THelpSystemHook Hook);

    // Modal loops: counted and told (OnModalBegin after the modal form is shown, from
    // inside its loop; OnModalEnd when it has closed).
    void ModalStarted();
    void ModalFinished();
    int32_t ModalLevel() const { return FModalLevel; }
    TNotifyEvent OnModalBegin;
    TNotifyEvent OnModalEnd;

    // A control goes away: the application forgets it as mouse, hint and capture
    // control.
    void ControlDestroyed(TControl* Control);

    // Once DelayMs have passed (on the timer clock): a picture of the active form (else the
    // main form, else the last form shown) is saved as PNG under FileName (UTF-8) and
    // the application ends. KX_SCREENSHOT names the file and KX_SCREENSHOT_DELAY the
    // delay (default 1000 ms) when the application is made: tools/screenshot sets them.
    void ScheduleScreenshot(const std::string& FileName, uint32_t DelayMs);

    // Hooks on the application window's messages (WM_COPYDATA of other programs, for
    // example): the one added last is asked first; true means handled.
    using TWindowHook = std::function<bool(TMessage& Message)>;
    // Returns a number for UnhookMainWindow.
    int32_t HookMainWindow(TWindowHook Hook);
    void UnhookMainWindow(int32_t HookId);

private:
    void CallExceptionHandlers(TObject* Sender, const Exception& E);
    void AppActivated(bool Active);
    void ShowHintNow();
    LRESULT WndProc(UINT Msg, WPARAM WParam, LPARAM LParam);

    std::string FTitle;
    std::string FExeName;
    win::HWND FHandle = 0;
    TCustomForm* FMainForm = nullptr;
    bool FShowMainForm = true;
    bool FTerminated = false;
    bool FActive = false;
    std::unique_ptr<TIcon> FIcon;
    bool FShowHint = true;
    int32_t FHintPause = 500;
    int32_t FHintShortPause = 50;
    int32_t FHintHidePause = 2500;
    TColor FHintColor = clInfoBk;
    std::string FHint;
    std::string FShownHint;
    TControl* FHintControl = nullptr;
    TControl* FHintCandidate = nullptr;
    std::string FHelpFile;
    int32_t FModalLevel = 0;
    std::vector<TApplicationEvents*> FEvents;
    std::vector<std::pair<int32_t, TWindowHook>> FWindowHooks;
    std::string FScreenshotFile;
    int32_t FNextHookId = 1;
    struct TTimers;
    std::unique_ptr<TTimers> FTimers;
};

// Adds handlers to the application's events; several may exist at once.
class TApplicationEvents : public TComponent {
public:
    explicit TApplicationEvents(TComponent* AOwner);
    ~TApplicationEvents() override;

    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;
    TExceptionEvent OnException;
};

// Called by a program's main before it makes the QApplication: the programs run on Qt's
// xcb platform, where windows can be placed (also under Wayland, through XWayland), unless
// QT_QPA_PLATFORM names another.
void UseDefaultQtPlatform();

// The process's application and screen, made by InitApplication (after the
// QApplication) and freed by DoneApplication at the end of main.
extern TApplication* Application;
extern TScreen* Screen;
void InitApplication();
void DoneApplication();

// The look changed: every form gets WM_THEMECHANGED, as the system tells its windows.
// SetVisualStyles switches the visual styles and tells the forms when the setting changes.
void NotifyThemeChanged();
void SetVisualStyles(bool Enabled);

// For tests: called with each modal form once it is shown, from inside its modal loop,
// so that it can be answered (a key, a click, ModalResult).
using TModalResponder = std::function<void(TCustomForm* Form)>;
void SetModalResponder(TModalResponder Responder);

extern const TResStringRec SCannotShowModal;
extern const TResStringRec SVisibleChanged;

} // namespace vcl
