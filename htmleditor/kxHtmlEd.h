// The package's HTML editor: a web-browser control that is the host of its document. It
// answers the browser's host calls (each through an event when one is set, else with its
// default), derives what the browser may download and run from DownloadOptions, switches
// the document into design mode, loads and saves documents, reads the body text and the
// selection, prints through the browser's command target, and can act as the DDE server
// of shell requests from its own thread (EnableDDE).
#pragma once

#include "htmleditor/kxHtmlCmds.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/Variants.h"
#include "platform/webbrowser/Printing.h"
#include "platform/webbrowser/SHDocVw.h"
#include "platform/win/Dde.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// ---- Options -------------------------------------------------------------------------
// Sets are bit masks: bit n stands for the member of ordinal n.

enum TDownloadControlOption : uint8_t {
    DLCTL_DLIMAGES,
    DLCTL_VIDEOS,
    DLCTL_BGSOUNDS,
    DLCTL_NO_SCRIPTS,
    DLCTL_NO_JAVA,
    DLCTL_NO_RUNACTIVEXCTLS,
    DLCTL_NO_DLACTIVEXCTLS,
    DLCTL_DOWNLOADONLY,
    DLCTL_NO_FRAMEDOWNLOAD,
    DLCTL_RESYNCHRONIZE,
    DLCTL_PRAGMA_NO_CACHE,
    DLCTL_NO_BEHAVIORS,
    DLCTL_NO_METACHARSET,
    DLCTL_URL_ENCODING_DISABLE_UTF8,
    DLCTL_URL_ENCODING_ENABLE_UTF8,
    DLCTL_FORCEOFFLINE,
    DLCTL_NO_CLIENTPULL,
    DLCTL_SILENT,
    DLCTL_OFFLINE,
};
using TDownloadControlOptions = uint32_t;

enum TUserInterfaceOption : uint8_t {
    DIALOG,
    DISABLE_HELP_MENU,
    NO3DBORDER,
    SCROLL_NO,
    DISABLE_SCRIPT_INACTIVE,
    OPENNEWWIN,
    DISABLE_OFFSCREEN,
    FLAT_SCROLLBAR,
    DIV_BLOCKDEFAULT,
    ACTIVATE_CLIENTHIT_ONLY,
    OVERRIDEBEHAVIORFACTORY,
    CODEPAGELINKEDFONTS,
    URL_ENCODING_DISABLE_UTF8,
    URL_ENCODING_ENABLE_UTF8,
    ENABLE_FORMS_AUTOCOMPLETE,
    ENABLE_INPLACE_NAVIGATION,
    IME_ENABLE_RECONVERSION,
    THEME,
    NOTHEME,
    NOPICS,
    NO3DOUTERBORDER,
    DISABLE_EDIT_NS_FIXUP,
    LOCAL_MACHINE_ACCESS_CHECK,
    DISABLE_UNTRUSTEDPROTOCOL,
    HOST_NAVIGATES,
    ENABLE_REDIRECT_NOTIFICATION,
    USE_WINDOWLESS_SELECTCONTROL,
    USE_WINDOWED_SELECTCONTROL,
    ENABLE_ACTIVEX_INACTIVATE_MODE,
};
using TUserInterfaceOptions = uint32_t;

// The MSHTML constant of a member.
uint32_t DownloadControlConstant(TDownloadControlOption Option);
uint32_t HostFlagConstant(TUserInterfaceOption Option);
// The sum of the members' constants; 0 for the empty set.
uint32_t DownloadControlOptionsToInteger(TDownloadControlOptions Options);
uint32_t UserInterfaceOptionsToInteger(TUserInterfaceOptions Options);
// What the browser stand-in may load and run under a download-control mask.
vcl::TWebBrowserSettings SettingsOfDownloadControl(uint32_t DownloadControl);

// ---- Host interface results and records ----------------------------------------------

constexpr win::HRESULT E_NOTIMPL = win::HRESULT(0x80004001);
constexpr win::HRESULT E_NOINTERFACE = win::HRESULT(0x80004002);
constexpr win::HRESULT OLECMDERR_E_UNKNOWNGROUP = win::HRESULT(0x80040104);
constexpr win::HRESULT OLECMDERR_E_NOTSUPPORTED = win::HRESULT(0x80040100);
constexpr int32_t DISPID_AMBIENT_DLCONTROL = -5512;
constexpr uint16_t DISPATCH_PROPERTYGET = 2;

// {000214D0-0000-0000-C000-000000000046}
inline constexpr win::GUID CGID_Explorer{0x000214D0, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {F38BC242-B950-11D1-8918-00C04FC2C836}
inline constexpr win::GUID CGID_DocHostCommandHandler{
    0xF38BC242, 0xB950, 0x11D1, {0x89, 0x18, 0x00, 0xC0, 0x4F, 0xC2, 0xC8, 0x36}};

struct TDocHostUIInfo {
    uint32_t cbSize = 0;
    uint32_t dwFlags = 0;
    uint32_t dwDoubleClick = 0;
};

// A key message as the browser's accelerator translation gets it.
struct TKeyMsg {
    win::HWND Window = 0;
    win::UINT Message = 0;
    win::WPARAM WParam = 0;
    win::LPARAM LParam = 0;
    uint32_t Time = 0;
    int32_t X = 0;
    int32_t Y = 0;
};

// The properties of a script error as the document's event object holds them.
struct TScriptErrorEvent {
    std::string ErrorLine;
    std::string ErrorCharacter;
    std::string ErrorCode;
    std::string ErrorMessage;
    std::string ErrorUrl;
};

class TkxCustomHtmlEdit;

// Events of the host calls: each receives the call's values and answers its result.
using THostCall = std::function<win::HRESULT(TkxCustomHtmlEdit* Sender)>;
using TGetTypeInfoCountEvent = std::function<win::HRESULT(TkxCustomHtmlEdit*, int32_t& Count)>;
using TGetTypeInfoEvent = std::function<win::HRESULT(TkxCustomHtmlEdit*, int32_t Index, int32_t LocaleID, void*& TypeInfo)>;
using TGetIDsOfNamesEvent =
    std::function<win::HRESULT(TkxCustomHtmlEdit*, const std::vector<std::u16string>& Names, std::vector<int32_t>& IDs)>;
using TInvokeEvent =
    std::function<win::HRESULT(TkxCustomHtmlEdit*, int32_t DispID, uint16_t Flags, vcl::Variant* VarResult)>;
using TShowMessageEvent = std::function<win::HRESULT(TkxCustomHtmlEdit*, win::HWND Wnd, const std::u16string& Text,
                                                     const std::u16string& Caption, uint32_t Type, int32_t& Result)>;
using TShowHelpEvent = std::function<win::HRESULT(TkxCustomHtmlEdit*, win::HWND Wnd, const std::u16string& HelpFile,
                                                  uint32_t Command, uint32_t Data)>;
using TShowContextMenuEvent = std::function<win::HRESULT(TkxCustomHtmlEdit*, uint32_t ID, const vcl::TPoint& Point)>;
using TGetHostInfoEvent = std::function<win::HRESULT(TkxCustomHtmlEdit*, TDocHostUIInfo& Info)>;
using TBoolHostEvent = std::function<win::HRESULT(TkxCustomHtmlEdit*, bool Value)>;
using TResizeBorderEvent = std::function<win::HRESULT(TkxCustomHtmlEdit*, const vcl::TRect& Border, bool FrameWindow)>;
using TTranslateAcceleratorEvent =
    std::function<win::HRESULT(TkxCustomHtmlEdit*, const TKeyMsg& Msg, const win::GUID* Group, uint32_t CmdID)>;
using TKeyPathEvent = std::function<win::HRESULT(TkxCustomHtmlEdit*, std::u16string& Key)>;
using TObjectOutEvent = std::function<win::HRESULT(TkxCustomHtmlEdit*, void*& Object)>;
using TObjectInOutEvent = std::function<win::HRESULT(TkxCustomHtmlEdit*, void* In, void*& Out)>;
using TTranslateUrlEvent =
    std::function<win::HRESULT(TkxCustomHtmlEdit*, uint32_t Translate, const std::u16string& Url, std::u16string& Out)>;
using TQueryServiceEvent =
    std::function<win::HRESULT(TkxCustomHtmlEdit*, const win::GUID& Service, const win::GUID& IID, void*& Object)>;

using TScriptErrorEvent_ = std::function<void(vcl::TObject* Sender, const std::string& ErrorLine,
                                              const std::string& ErrorCharacter, const std::string& ErrorCode,
                                              const std::string& ErrorMessage, const std::string& ErrorUrl,
                                              bool& ContinueScript, bool& Showdialog)>;
using TRefreshEvent = std::function<void(vcl::TObject* Sender, int32_t CmdID, bool& Cancel)>;
using TCloseQueryEvent = std::function<void(vcl::TObject* Sender, bool& CanClose)>;
using TShowDialogEvent = std::function<void(vcl::TObject* Sender, win::HWND AHandle)>;

// ---- The editor ----------------------------------------------------------------------

class TkxCustomHtmlEdit : public vcl::TWebBrowser {
public:
    explicit TkxCustomHtmlEdit(vcl::TComponent* AOwner);
    ~TkxCustomHtmlEdit() override;

    void Loaded() override;

    // ---- Properties ----
    const std::string& HelpFile() const { return FHelpFile; }
    void SetHelpFile(const std::string& Value) { FHelpFile = Value; }
    bool EnableDDE() const { return FEnableDDE; }
    void SetEnableDDE(bool Value) { FEnableDDE = Value; }
    bool ReplaceCaption() const { return FReplaceCaption; }
    void SetReplaceCaption(bool Value) { FReplaceCaption = Value; }
    THtmlPrintOptions* PrintOptions() const { return FPrintOptions.get(); }
    TDownloadControlOptions DownloadOptions() const { return FDownloadOptions; }
    void SetDownloadOptions(TDownloadControlOptions Value);
    TUserInterfaceOptions UserInterfaceOptions() const { return FUserInterfaceOptions; }
    void SetUserInterfaceOptions(TUserInterfaceOptions Value);
    uint32_t DownloadControl() const { return FDownloadControl; }
    uint32_t HostFlags() const { return FHostFlags; }
    bool MeasureUS() const { return FMeasureUS; }
    // How often the browser was told that its download-control property changed.
    int32_t AmbientNotifications() const { return FAmbientNotifications; }

    // ---- Host calls (IDispatch, IDocHostShowUI, IDocHostUIHandler(2), IServiceProvider,
    // IOleCommandTarget) ----
    win::HRESULT GetTypeInfoCount(int32_t& Count);
    win::HRESULT GetTypeInfo(int32_t Index, int32_t LocaleID, void*& TypeInfo);
    win::HRESULT GetIDsOfNames(const std::vector<std::u16string>& Names, std::vector<int32_t>& IDs);
    win::HRESULT Invoke(int32_t DispID, uint16_t Flags, vcl::Variant* VarResult);
    win::HRESULT ShowMessage(win::HWND Wnd, const std::u16string& Text, const std::u16string& Caption, uint32_t Type,
                             int32_t& Result);
    win::HRESULT ShowHelp(win::HWND Wnd, const std::u16string& HelpFile, uint32_t Command, uint32_t Data);
    win::HRESULT ShowContextMenu(uint32_t ID, const vcl::TPoint& Point);
    win::HRESULT GetHostInfo(TDocHostUIInfo& Info);
    win::HRESULT ShowUI();
    win::HRESULT HideUI();
    win::HRESULT UpdateUI();
    win::HRESULT EnableModeless(bool Enable);
    win::HRESULT OnDocWindowActivate(bool Activate);
    win::HRESULT OnFrameWindowActivate(bool Activate);
    win::HRESULT ResizeBorder(const vcl::TRect& Border, bool FrameWindow);
    win::HRESULT TranslateAccelerator(const TKeyMsg& Msg, const win::GUID* Group, uint32_t CmdID);
    win::HRESULT GetOptionKeyPath(std::u16string& Key);
    win::HRESULT GetDropTarget(void* DropTarget, void*& Result);
    win::HRESULT GetExternal(void*& Dispatch);
    win::HRESULT TranslateUrl(uint32_t Translate, const std::u16string& Url, std::u16string& Out);
    win::HRESULT FilterDataObject(void* In, void*& Out);
    win::HRESULT GetOverrideKeyPath(std::u16string& Key);
    win::HRESULT QueryService(const win::GUID& Service, const win::GUID& IID, void*& Object);
    win::HRESULT QueryStatus();
    win::HRESULT Exec(const win::GUID* Group, uint32_t CmdID, uint32_t Options, const vcl::Variant* In,
                      vcl::Variant* Out);
    // The current script error of the document (as its event object holds it); none when
    // no script error is being reported.
    const TScriptErrorEvent* CurrentScriptError() const { return FScriptError.get(); }

    // ---- Window procedure ----
    void WndProc(vcl::TMessage& Message) override;
    // The browser's in-place accelerator translation (S_FALSE: not translated).
    std::function<win::HRESULT(const TKeyMsg&)> InPlaceTranslateAccelerator;

    // ---- Documents ----
    // 1 without document; else waits (bounded) for the complete document and saves it.
    win::HRESULT SaveToFile(const std::string& FileName);
    vcl::THtmlTxtRange* GetSelectionRange() { return selectionRange(); }
    // Waits in the event loop until the document is complete, at most Timeout
    // milliseconds on the timer clock; false when it did not complete (or failed).
    bool WaitForDocument(uint32_t Timeout);
    uint32_t DocumentTimeout() const { return FDocumentTimeout; }
    void SetDocumentTimeout(uint32_t Milliseconds) { FDocumentTimeout = Milliseconds; }

    // ---- Printing (the browser's command target) ----
    void ReadIEPageSetup();
    win::HRESULT ExecDocCommand(bool UseBrowserGroup, uint32_t CmdID, uint32_t ExecOpt, vcl::Variant& In,
                                vcl::Variant& Out);
    win::HRESULT ExecDocCommand(bool UseBrowserGroup, uint32_t CmdID, uint32_t ExecOpt);
    win::HRESULT PrintDocument(bool ShowDialog);
    win::HRESULT PrintPreview();
    win::HRESULT PageSetupDialog(bool Automate);
    std::string PrintMarginStr(double Value) const;
    // The hook on the owner form's window procedure (Loaded installs it): the dialog boxes
    // that activate over the form get the application's icon and title, the armed
    // page-setup automation fills in the first of them, and each is reported to
    // OnShowDialog. Every message goes on to the procedure it replaced.
    void OwnerWndProc(vcl::TMessage& Message);
    vcl::TWinControl* OwnerForm() const { return FOwnerForm; }
    // The browser's command target: the command, its execution option and the in-value.
    std::function<win::HRESULT(const win::GUID* Group, uint32_t CmdID, uint32_t ExecOpt, const vcl::Variant& In,
                               vcl::Variant& Out)>
        CommandTarget;

    // ---- Shell DDE ----
    win::HWND DdeWindow() const { return FDdeWindow; }
    win::LRESULT DdeWndProc(win::HWND Wnd, win::UINT Msg, win::WPARAM WParam, win::LPARAM LParam);
    void DdeInitiate(win::HWND Client, win::LPARAM LParam);
    void DdeExecute(win::HWND Client, win::LPARAM LParam);
    void DdeTerminate(win::HWND Client);
    void NavigateUrl(const std::string& Url);
    void NavigatePidl(const uint8_t* List);

    // ---- Events ----
    TGetTypeInfoCountEvent OnGetTypeInfoCount;
    TGetTypeInfoEvent OnGetTypeInfo;
    TGetIDsOfNamesEvent OnGetIDsOfNames;
    TInvokeEvent OnInvoke;
    TShowMessageEvent OnShowMessage;
    TShowHelpEvent OnShowHelp;
    TShowContextMenuEvent OnShowContextMenu;
    TGetHostInfoEvent OnGetHostInfo;
    THostCall OnShowUI;
    THostCall OnHideUI;
    THostCall OnUpdateUI;
    TBoolHostEvent OnEnableModeless;
    TBoolHostEvent OnOnDocWindowActivate;
    TBoolHostEvent OnOnFrameWindowActivate;
    TResizeBorderEvent OnResizeBorder;
    TTranslateAcceleratorEvent OnTranslateAccelerator;
    TKeyPathEvent OnGetOptionKeyPath;
    TObjectInOutEvent OnGetDropTarget;
    TObjectOutEvent OnGetExternal;
    TTranslateUrlEvent OnTranslateUrl;
    TObjectInOutEvent OnFilterDataObject;
    TKeyPathEvent OnGetOverrideKeyPath;
    TQueryServiceEvent OnQueryService;
    TScriptErrorEvent_ OnScriptError;
    TRefreshEvent OnRefresh;
    vcl::TNotifyEvent OnUnload;
    TCloseQueryEvent OnCloseQuery;
    TShowDialogEvent OnShowDialog;

protected:
    // The browser's own command target: a print goes to the print destination with the
    // page-setup values (a header or footer of the call wins), after the print dialog when
    // asked; the preview shows the pages and prints on request; the page setup edits the
    // page-setup values in its dialog.
    win::HRESULT BrowserCommand(const win::GUID* Group, uint32_t CmdID, uint32_t ExecOpt, const vcl::Variant& In,
                                vcl::Variant& Out);
    // Tells the browser that its ambient download-control property changed.
    void AmbientDownloadControlChanged();
    void UpdateHostFlags();
    void HookOwner();
    void UnhookOwner();

    bool FEnableDDE = false;
    bool FReplaceCaption = false;

private:
    std::string FHelpFile;
    std::unique_ptr<THtmlPrintOptions> FPrintOptions;
    TDownloadControlOptions FDownloadOptions = 0;
    TUserInterfaceOptions FUserInterfaceOptions = 0;
    uint32_t FDownloadControl = 0;
    uint32_t FHostFlags = 0;
    bool FMeasureUS = false;
    win::HWND FDdeWindow = 0;
    int32_t FAmbientNotifications = 0;
    uint32_t FDocumentTimeout = 60000;
    std::unique_ptr<TScriptErrorEvent> FScriptError;
    vcl::TControl::TWndMethod FOldOwnerWndProc;
    vcl::TWinControl* FOwnerForm = nullptr;

    // The page setup of a print: the page-setup values, the orientation chosen in the
    // page-setup dialog.
    vcl::TPrintPageSetup ReadPageSetup() const;
    win::HRESULT PrintPages(const vcl::TPrintPageSetup& Setup, bool Prompt);
    win::HRESULT ShowPreview(const vcl::TPrintPageSetup& Setup);
    win::HRESULT ShowPageSetup();
    QByteArray PrintedPages(const vcl::TPrintPageSetup& Setup, std::string& Title);
    void FillInPageSetup(win::HWND Dialog);
};

class TkxHtmlEdit : public TkxCustomHtmlEdit {
public:
    explicit TkxHtmlEdit(vcl::TComponent* AOwner);

    // Navigates to the file (design mode switched off first when asked); always 0.
    int32_t LoadFromFile(const std::string& FileName, bool ExitDesignMode);
    bool IsDesignMode();
    // On a complete document only; True without document creates the blank document.
    void SetDesignMode(bool Value);
    void CreateBlankDocument();
    // True when it failed (no document, or the text could not be written).
    bool SaveBodyText(const std::string& FileName);
};

// ---- Shell DDE -----------------------------------------------------------------------

struct TDDEVariables {
    std::string HtmlApplication;
    std::string HtmlTopic;
    std::string FolderApplication;
    std::string FolderTopic;
    std::string ViewVerb;
    std::string ExploreVerb;
    std::string FindVerb;
};
// The names read by the last GetDDEVariables.
TDDEVariables& DDEVariables();
// Reads the names from HKEY_CLASSES_ROOT; false when reading raised.
bool GetDDEVariables();
// The text behind the first "[" up to the following "(".
std::string DDEVerbOf(const std::string& Command);

enum TDDECommandType : uint8_t { ctOther = 0, ctView = 1, ctExplore = 2, ctFind = 3 };

TDDECommandType GetCommandTypeFromDDEString(const std::string& Command);
bool GetPathFromDDEString(const std::string& Command, std::string& Path);
// Only the shared-memory form ":handle:process"; without a process id no list (an address
// taken from the message text is never read).
uint8_t* GetPidlFromDDEString(const std::string& Command);
int32_t GetShowCmdFromDDEString(const std::string& Command);
TDDECommandType ParseDDECommand(const std::string& Command, std::string& Path, uint8_t*& Pidl, int32_t& ShowCmd);

// Shell item ID lists: items that begin with their 16-bit size, ended by a zero size.
uint8_t* CreatePIDL(uint32_t Size);
void DisposePIDL(uint8_t* List);
// The next item; none when the item's size is 0.
uint8_t* NextPIDL(uint8_t* Item);
// The total size including the end mark; 0 for none.
uint32_t GetPIDLSize(const uint8_t* List);
uint8_t* CopyPIDL(const uint8_t* List);
// The list within Size bytes: its total size, or 0 when it does not end inside them.
uint32_t CheckedPIDLSize(const uint8_t* List, size_t Size);

// The shell's shared memory by ordinal from "shlwapi.dll" (521 to 523); nothing (none or
// 0) when the library or a function is not there.
void* SHLockShared(win::HANDLE Handle, uint32_t ProcessId);
bool SHUnlockShared(void* Pointer);
bool SHFreeShared(win::HANDLE Handle, uint32_t ProcessId);

// The unit's start: the design-mode texts.
void kxHtmlEdInitialization();
// "ON" and "OFF".
const std::string& DesignModeOnText();
const std::string& DesignModeOffText();
