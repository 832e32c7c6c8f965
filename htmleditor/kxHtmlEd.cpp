/*
 * Turns the browser control into an HTML editor with its own printing, page setup, host callbacks
 * and shell DDE server. Print commands run from ExecDocCommand through CommandTarget to
 * BrowserCommand, which reads the page-setup key, renders the document to PDF and shows the
 * dialogs. The owner form's window procedure is hooked once the component is loaded, so that
 * dialogs taking the activation can be renamed and filled in. DDE requests reach a hidden window,
 * are checked against names read from the registry and end in a navigation or a shell call.
 * Loading is asynchronous: wait for the document before saving it.
 */
#include "htmleditor/kxHtmlEd.h"

#include "Runtime/kxFileCtrl.h"
#include "Runtime/kxRegistry.h"
#include "Runtime/kxStr.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/webbrowser/BrowserDialogs.h"
#include "platform/webbrowser/Printing.h"
#include "platform/win/SysInfo.h"
#include "platform/win/User.h"
#include "platform/win/CodePage.h"
#include "platform/win/Kernel.h"
#include "platform/win/Module.h"
#include "platform/win/Registry.h"
#include "platform/win/Shell.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QWebEnginePage>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// Filled by kxHtmlEdInitialization, or by the first accessor that finds them empty.
std::string OnText;
std::string OffText;

// The conversation mode of the last accepted initiation (True: HTML file) and whether the
// component is calling ShellExecuteEx itself.
bool HtmlFileMode = false;
// Set around the component's own ShellExecuteEx call, during which DdeInitiate answers no
// conversation.
bool ShellExecuting = false;

// The DDE initiation packs two atoms into one parameter: the application in the low word, the
// topic in the high word.
win::WORD loWord(win::LPARAM Value) {
    return win::WORD(uintptr_t(Value) & 0xFFFF);
}

win::WORD hiWord(win::LPARAM Value) {
    return win::WORD((uintptr_t(Value) >> 16) & 0xFFFF);
}

std::string atomName(win::ATOM Atom) {
    char Buffer[256] = {0};
    win::GlobalGetAtomNameA(Atom, Buffer, int(sizeof Buffer));
    return Buffer;
}

// Signs count as number characters, so numberFrom returns "-1" whole, and GetShowCmdFromDDEString
// can tell a signed number from a digit.
bool isNumberChar(char C) {
    return C == '+' || C == '-' || (C >= '0' && C <= '9');
}

// The number that starts at the first sign or digit from From on; From moves behind it.
std::string numberFrom(const std::string& Text, size_t& From) {
    // Everything before the number is passed over, such as a blank or a leading colon: ":1234:567"
    // from 0 gives "1234" and leaves From on the second colon. With no number left the result is
    // empty and From is at the end.
    while (From < Text.size() && !isNumberChar(Text[From]))
        ++From;
    const size_t Start = From;
    while (From < Text.size() && isNumberChar(Text[From]))
        ++From;
    return Text.substr(Start, From - Start);
}

} // namespace

// ---- Options -------------------------------------------------------------------------

uint32_t DownloadControlConstant(TDownloadControlOption Option) {
    // 0x10 doubling up to 0x40000, then 0x10000000 doubling for the last four.
    return Option < DLCTL_FORCEOFFLINE ? 0x10u << Option : 0x10000000u << (Option - DLCTL_FORCEOFFLINE);
}

// Bit 15 is left out, so members from ENABLE_INPLACE_NAVIGATION on sit one bit higher than their
// number: member 14 gives 0x4000, member 15 gives 0x10000.
uint32_t HostFlagConstant(TUserInterfaceOption Option) {
    // The flag 0x8000 has no member.
    return Option < ENABLE_INPLACE_NAVIGATION ? 1u << Option : 1u << (Option + 1);
}

// The option set has one bit for each member number, while the browser wants its own flag values.
// Each flag is a different single bit, so adding them is the same as joining them.
uint32_t DownloadControlOptionsToInteger(TDownloadControlOptions Options) {
    uint32_t Result = 0;
    for (int Member = DLCTL_DLIMAGES; Member <= DLCTL_OFFLINE; ++Member)
        if (Options & (1u << Member))
            Result += DownloadControlConstant(TDownloadControlOption(Member));
    return Result;
}

uint32_t UserInterfaceOptionsToInteger(TUserInterfaceOptions Options) {
    uint32_t Result = 0;
    for (int Member = DIALOG; Member <= ENABLE_ACTIVEX_INACTIVATE_MODE; ++Member)
        if (Options & (1u << Member))
            Result += HostFlagConstant(TUserInterfaceOption(Member));
    return Result;
}

vcl::TWebBrowserSettings SettingsOfDownloadControl(uint32_t DownloadControl) {
    const auto has = [&](TDownloadControlOption Option) {
        return (DownloadControl & DownloadControlConstant(Option)) != 0;
    };
    vcl::TWebBrowserSettings Settings;
    Settings.PageScripts = !has(DLCTL_NO_SCRIPTS);
    Settings.Images = has(DLCTL_DLIMAGES);
    Settings.Media = has(DLCTL_VIDEOS) || has(DLCTL_BGSOUNDS);
    Settings.SubFrames = !has(DLCTL_NO_FRAMEDOWNLOAD);
    Settings.Offline = has(DLCTL_OFFLINE) || has(DLCTL_FORCEOFFLINE);
    Settings.Silent = has(DLCTL_SILENT);
    return Settings;
}

// ---- TkxCustomHtmlEdit ---------------------------------------------------------------

TkxCustomHtmlEdit::TkxCustomHtmlEdit(vcl::TComponent* AOwner) : vcl::TWebBrowser(AOwner) {
    GetDDEVariables();
    // The hidden window lives as long as the component, and its procedure captures this; the
    // destructor must therefore release it.
    FDdeWindow = win::AllocateHWnd([this](win::HWND Wnd, win::UINT Msg, win::WPARAM WParam, win::LPARAM LParam) {
        return DdeWndProc(Wnd, Msg, WParam, LParam);
    });
    FPrintOptions = std::make_unique<THtmlPrintOptions>();
    FMeasureUS = GetMeasure();
    // The setters store the option set, derive the flags from it and have the browser apply them
    // at once. A derived constructor may call them again to replace these values.
    SetDownloadOptions((1u << DLCTL_DLIMAGES) | (1u << DLCTL_VIDEOS) | (1u << DLCTL_BGSOUNDS));
    SetUserInterfaceOptions(0);
    FEnableDDE = false;
    // Commands go through this replaceable function, so ExecDocCommand does not depend on
    // BrowserCommand directly.
    CommandTarget = [this](const win::GUID* Group, uint32_t CmdID, uint32_t ExecOpt, const vcl::Variant& In,
                           vcl::Variant& Out) { return BrowserCommand(Group, CmdID, ExecOpt, In, Out); };
}

TkxCustomHtmlEdit::~TkxCustomHtmlEdit() {
    // The owner's procedure holds a function that captures this; it must be taken out before the
    // component is gone, or the form's next message would call a dead object.
    UnhookOwner();
    if (FDdeWindow)
        win::DeallocateHWnd(FDdeWindow);
}

// Runs after the stored properties are read. It derives both flag words again from the option sets
// and hooks the owner, which is complete only now.
void TkxCustomHtmlEdit::Loaded() {
    vcl::TWebBrowser::Loaded();
    FDownloadControl = DownloadControlOptionsToInteger(FDownloadOptions);
    UpdateHostFlags();
    HookOwner();
    // There is no form designer here, so the page-setup values are not read into the
    // print options and the control keeps its window procedure (WndProc overrides it).
}

void TkxCustomHtmlEdit::SetDownloadOptions(TDownloadControlOptions Value) {
    FDownloadOptions = Value;
    FDownloadControl = DownloadControlOptionsToInteger(Value);
    AmbientDownloadControlChanged();
}

void TkxCustomHtmlEdit::SetUserInterfaceOptions(TUserInterfaceOptions Value) {
    FUserInterfaceOptions = Value;
    UpdateHostFlags();
    AmbientDownloadControlChanged();
}

void TkxCustomHtmlEdit::UpdateHostFlags() {
    FHostFlags = UserInterfaceOptionsToInteger(FUserInterfaceOptions);
}

void TkxCustomHtmlEdit::AmbientDownloadControlChanged() {
    // The browser reads its ambient download-control property again at once.
    ++FAmbientNotifications;
    vcl::Variant Value;
    // Asks for the property by the same path the browser uses, so the value applied is the one
    // Invoke reports.
    Invoke(DISPID_AMBIENT_DLCONTROL, DISPATCH_PROPERTYGET, &Value);
    // The flags travel as a signed integer; the conversion back to unsigned keeps the highest flag
    // bit intact.
    ApplySettings(SettingsOfDownloadControl(uint32_t(Value.AsInteger())));
}

// ---- Host calls ----------------------------------------------------------------------

win::HRESULT TkxCustomHtmlEdit::GetTypeInfoCount(int32_t& Count) {
    if (OnGetTypeInfoCount)
        return OnGetTypeInfoCount(this, Count);
    Count = 0;
    return E_NOTIMPL;
}

win::HRESULT TkxCustomHtmlEdit::GetTypeInfo(int32_t Index, int32_t LocaleID, void*& TypeInfo) {
    if (OnGetTypeInfo)
        return OnGetTypeInfo(this, Index, LocaleID, TypeInfo);
    TypeInfo = nullptr;
    return E_NOTIMPL;
}

win::HRESULT TkxCustomHtmlEdit::GetIDsOfNames(const std::vector<std::u16string>& Names, std::vector<int32_t>& IDs) {
    if (OnGetIDsOfNames)
        return OnGetIDsOfNames(this, Names, IDs);
    return E_NOTIMPL;
}

// The download-control property is answered here before OnInvoke is asked, so a handler cannot
// replace it. Other requests go to the handler or end as member not found.
win::HRESULT TkxCustomHtmlEdit::Invoke(int32_t DispID, uint16_t Flags, vcl::Variant* VarResult) {
    if ((Flags & DISPATCH_PROPERTYGET) && VarResult && DispID == DISPID_AMBIENT_DLCONTROL) {
        *VarResult = vcl::Variant(int32_t(FDownloadControl));
        return win::S_OK;
    }
    if (OnInvoke)
        return OnInvoke(this, DispID, Flags, VarResult);
    // The control's own ambient properties: none that the browser stand-in asks for.
    return win::HRESULT(0x80020003); // DISP_E_MEMBERNOTFOUND
}

// S_FALSE tells the browser that the host showed nothing, and it then shows its own message box.
// Most of the host calls below follow the same pattern: the handler's result if there is one,
// otherwise the browser's default behaviour.
win::HRESULT TkxCustomHtmlEdit::ShowMessage(win::HWND Wnd, const std::u16string& Text, const std::u16string& Caption,
                                            uint32_t Type, int32_t& Result) {
    if (OnShowMessage)
        return OnShowMessage(this, Wnd, Text, Caption, Type, Result);
    return win::S_FALSE;
}

win::HRESULT TkxCustomHtmlEdit::ShowHelp(win::HWND Wnd, const std::u16string& HelpFile, uint32_t Command,
                                         uint32_t Data) {
    if (OnShowHelp)
        return OnShowHelp(this, Wnd, HelpFile, Command, Data);
    // Without a handler and without a help file the request is declined; with a help file it
    // counts as handled whatever ShellExecute answered.
    if (FHelpFile.empty())
        return win::S_FALSE;
    // HTML Help belongs to the framework's window layer, which is not there yet: the
    // help file is opened as a document.
    win::ShellExecuteA(Wnd, "open", FHelpFile.c_str(), nullptr, nullptr, win::SW_SHOWNORMAL);
    return win::S_OK;
}

win::HRESULT TkxCustomHtmlEdit::ShowContextMenu(uint32_t ID, const vcl::TPoint& Point) {
    return OnShowContextMenu ? OnShowContextMenu(this, ID, Point) : win::S_FALSE;
}

// The structure is filled first, so that a handler starts from the component's flags and changes
// only what it wants.
win::HRESULT TkxCustomHtmlEdit::GetHostInfo(TDocHostUIInfo& Info) {
    Info.cbSize = 20;
    Info.dwFlags = FHostFlags;
    Info.dwDoubleClick = 0;
    return OnGetHostInfo ? OnGetHostInfo(this, Info) : win::S_OK;
}

win::HRESULT TkxCustomHtmlEdit::ShowUI() {
    return OnShowUI ? OnShowUI(this) : win::S_FALSE;
}

win::HRESULT TkxCustomHtmlEdit::HideUI() {
    return OnHideUI ? OnHideUI(this) : win::S_FALSE;
}

win::HRESULT TkxCustomHtmlEdit::UpdateUI() {
    return OnUpdateUI ? OnUpdateUI(this) : win::S_FALSE;
}

win::HRESULT TkxCustomHtmlEdit::EnableModeless(bool Enable) {
    return OnEnableModeless ? OnEnableModeless(this, Enable) : win::S_FALSE;
}

win::HRESULT TkxCustomHtmlEdit::OnDocWindowActivate(bool Activate) {
    return OnOnDocWindowActivate ? OnOnDocWindowActivate(this, Activate) : win::S_FALSE;
}

win::HRESULT TkxCustomHtmlEdit::OnFrameWindowActivate(bool Activate) {
    return OnOnFrameWindowActivate ? OnOnFrameWindowActivate(this, Activate) : win::S_FALSE;
}

win::HRESULT TkxCustomHtmlEdit::ResizeBorder(const vcl::TRect& Border, bool FrameWindow) {
    return OnResizeBorder ? OnResizeBorder(this, Border, FrameWindow) : win::S_FALSE;
}

win::HRESULT TkxCustomHtmlEdit::TranslateAccelerator(const TKeyMsg& Msg, const win::GUID* Group, uint32_t CmdID) {
    return OnTranslateAccelerator ? OnTranslateAccelerator(this, Msg, Group, CmdID) : win::S_FALSE;
}

win::HRESULT TkxCustomHtmlEdit::GetOptionKeyPath(std::u16string& Key) {
    return OnGetOptionKeyPath ? OnGetOptionKeyPath(this, Key) : win::S_FALSE;
}

win::HRESULT TkxCustomHtmlEdit::GetDropTarget(void* DropTarget, void*& Result) {
    // The out pointer is cleared before the handler runs, so a handler that leaves it alone yields
    // null and not a stray address.
    Result = nullptr;
    return OnGetDropTarget ? OnGetDropTarget(this, DropTarget, Result) : win::S_OK;
}

win::HRESULT TkxCustomHtmlEdit::GetExternal(void*& Dispatch) {
    Dispatch = nullptr;
    return OnGetExternal ? OnGetExternal(this, Dispatch) : win::S_FALSE;
}

win::HRESULT TkxCustomHtmlEdit::TranslateUrl(uint32_t Translate, const std::u16string& Url, std::u16string& Out) {
    return OnTranslateUrl ? OnTranslateUrl(this, Translate, Url, Out) : win::S_FALSE;
}

win::HRESULT TkxCustomHtmlEdit::FilterDataObject(void* In, void*& Out) {
    Out = nullptr;
    return OnFilterDataObject ? OnFilterDataObject(this, In, Out) : win::S_FALSE;
}

win::HRESULT TkxCustomHtmlEdit::GetOverrideKeyPath(std::u16string& Key) {
    return OnGetOverrideKeyPath ? OnGetOverrideKeyPath(this, Key) : win::S_OK;
}

win::HRESULT TkxCustomHtmlEdit::QueryService(const win::GUID& Service, const win::GUID& IID, void*& Object) {
    // Without a handler Object is left untouched; the caller must look at the result before using
    // it.
    if (!OnQueryService)
        return E_NOINTERFACE;
    Object = nullptr;
    return OnQueryService(this, Service, IID, Object);
}

win::HRESULT TkxCustomHtmlEdit::QueryStatus() {
    return win::S_OK;
}

// Commands the browser sends to its host. S_OK means the host dealt with it and the browser does
// nothing more; the not-supported result lets the browser go on with its own handling. A missing
// group is refused before it is dereferenced.
win::HRESULT TkxCustomHtmlEdit::Exec(const win::GUID* Group, uint32_t CmdID, uint32_t, const vcl::Variant*,
                                     vcl::Variant* Out) {
    if (Group == nullptr)
        return OLECMDERR_E_UNKNOWNGROUP;
    win::HRESULT Result = OLECMDERR_E_NOTSUPPORTED;
    if (*Group == CGID_Explorer && CmdID == 37) {
        // The unload notice is passed on, but the result stays not supported, so the browser
        // continues as usual.
        if (OnUnload)
            OnUnload(this);
    } else if (*Group == CGID_DocHostCommandHandler) {
        if ((CmdID == 2300 || CmdID == 6041 || CmdID == 6042) && OnRefresh) {
            bool Cancel = false;
            OnRefresh(this, int32_t(CmdID), Cancel);
            // A handler that sets Cancel makes the refresh count as done, which stops it;
            // otherwise the browser carries it out.
            return Cancel ? win::S_OK : Result;
        }
        // The error details come from FScriptError, so without a recorded error the handler is not
        // called.
        if (CmdID == 40 && OnScriptError && FScriptError) {
            bool ContinueScript = true;
            bool Showdialog = true;
            const TScriptErrorEvent& E = *FScriptError;
            OnScriptError(this, E.ErrorLine, E.ErrorCharacter, E.ErrorCode, E.ErrorMessage, E.ErrorUrl, ContinueScript,
                          Showdialog);
            // Out tells the browser whether the script may go on. It is separate from Showdialog,
            // which decides by the result whether the browser still shows its error dialog.
            if (Out)
                *Out = vcl::Variant(ContinueScript);
            if (!Showdialog)
                Result = win::S_OK;
        }
    }
    return Result;
}

// ---- Window procedure ----------------------------------------------------------------

void TkxCustomHtmlEdit::WndProc(vcl::TMessage& Message) {
    const win::UINT KeyFirst = vcl::CN_BASE + win::WM_KEYDOWN;
    // Covers the four notifications for key down, key up, character and dead character, which the
    // parent sends back to the control with CN_BASE added. The base is taken off again so that the
    // accelerator code sees the plain message number.
    if (Message.Msg >= KeyFirst && Message.Msg <= KeyFirst + 3) {
        TKeyMsg Msg;
        Msg.Window = 0;
        Msg.Message = Message.Msg - vcl::CN_BASE;
        Msg.WParam = Message.WParam;
        Msg.LParam = Message.LParam;
        Msg.X = Msg.Y = 291365361;
        // Bit 24 of the key data marks an extended key, which tells the separate arrow keys from
        // those on the numeric pad.
        const bool Extended = (uintptr_t(Message.LParam) >> 24) & 1;
        const win::WPARAM Key = Message.WParam;
        // Backspace, Enter and the extended arrows left and right stay with the editor.
        if (Key == 8 || Key == 13 || (Extended && (Key == 0x25 || Key == 0x27)))
            return;
        try {
            // A result of 1 says the browser used the key as an accelerator; 0 leaves it to normal
            // handling. Without a translator, or when it raises, the key counts as unused.
            const win::HRESULT Hr = InPlaceTranslateAccelerator ? InPlaceTranslateAccelerator(Msg) : win::S_FALSE;
            Message.Result = Hr == win::S_OK ? 1 : 0;
        } catch (...) {
            Message.Result = 0;
        }
        return;
    }
    // The handler may veto the closing; the message then does not reach the base class.
    if (Message.Msg == win::WM_CLOSE) {
        bool CanClose = true;
        if (OnCloseQuery)
            OnCloseQuery(this, CanClose);
        if (!CanClose)
            return;
    }
    // Dialog keys are broadcast through the form's controls. Without the focus the editor stays
    // out, so that the key can serve another control.
    if (Message.Msg == vcl::CM_DIALOGKEY && !Focused())
        return;
    try {
        vcl::TWebBrowser::WndProc(Message);
    } catch (...) {
        // The previous window procedure's exceptions are dropped.
    }
}

// ---- Documents -----------------------------------------------------------------------

bool TkxCustomHtmlEdit::WaitForDocument(uint32_t Timeout) {
    bool TimedOut = false;
    vcl::TTimerClock& Clock = vcl::TimerClock();
    // The address of the local serves as the timer's key, so a wait nested inside this one has its
    // own timer.
    const void* Owner = &TimedOut;
    Clock.Start(Owner, Timeout, [&] { TimedOut = true; });
    // Each pass sleeps until an event arrives. The timer is also what wakes the loop when the
    // browser sends nothing more.
    while (HasDocument() && ReadyState() != vcl::READYSTATE_COMPLETE && !TimedOut)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The timer's function refers to a local variable, so it must be stopped before this method
    // returns.
    Clock.Stop(Owner);
    return HasDocument() && ReadyState() == vcl::READYSTATE_COMPLETE && !LoadFailed();
}

// No document gives S_FALSE and an incomplete or failed one E_FAIL; in both cases no file is
// written.
win::HRESULT TkxCustomHtmlEdit::SaveToFile(const std::string& FileName) {
    if (!HasDocument())
        return win::S_FALSE;
    // A document that never completes fails the save instead of waiting for ever.
    if (!WaitForDocument(FDocumentTimeout))
        return win::E_FAIL;
    return Save(FileName);
}

// ---- Printing ------------------------------------------------------------------------

void TkxCustomHtmlEdit::ReadIEPageSetup() {
    TkxRegistry Registry;
    Registry.SetRootKey(win::HKEY_CURRENT_USER);
    if (!Registry.OpenKey(IEPageSetupKey, false))
        return;
    THtmlPrintOptions& Options = *FPrintOptions;
    Options.SetHeader(Registry.ReadString("header", ""));
    Options.SetFooter(Registry.ReadString("footer", ""));
    THtmlPrintMargins& M = *Options.Margins();
    M.SetLeft(ReadIEPageSetupMargin(Registry.ReadString("margin_left", ""), Options.FInches));
    M.SetRight(ReadIEPageSetupMargin(Registry.ReadString("margin_right", ""), Options.FInches));
    M.SetTop(ReadIEPageSetupMargin(Registry.ReadString("margin_top", ""), Options.FInches));
    M.SetBottom(ReadIEPageSetupMargin(Registry.ReadString("margin_bottom", ""), Options.FInches));
    Registry.CloseKey();
}

// The single way to the command target. S_FALSE comes back when there is no document or target,
// and also when the command raised, so a caller cannot tell these cases apart.
win::HRESULT TkxCustomHtmlEdit::ExecDocCommand(bool UseBrowserGroup, uint32_t CmdID, uint32_t ExecOpt,
                                               vcl::Variant& In, vcl::Variant& Out) {
    win::HRESULT Result = win::S_FALSE;
    // A null group means the standard commands, such as print and page setup; BrowserCommand
    // accepts no other.
    const win::GUID* Group = UseBrowserGroup ? &CGID_IWebBrowser : nullptr;
    try {
        if (HasDocument() && CommandTarget)
            Result = CommandTarget(Group, CmdID, ExecOpt, In, Out);
    } catch (...) {
        // Dropped, as the browser's own failures are; Result keeps its last value.
    }
    return Result;
}

win::HRESULT TkxCustomHtmlEdit::ExecDocCommand(bool UseBrowserGroup, uint32_t CmdID, uint32_t ExecOpt) {
    vcl::Variant In, Out;
    return ExecDocCommand(UseBrowserGroup, CmdID, ExecOpt, In, Out);
}

win::HRESULT TkxCustomHtmlEdit::PrintDocument(bool ShowDialog) {
    // [header, footer, the HTML header's text]; the browser stand-in has no use for the
    // HTML header.
    std::string HtmlHeader;
    // Each line of the HTML header gets a line end, the last one included.
    for (int32_t I = 0; I < FPrintOptions->HTMLHeader()->Count(); ++I)
        HtmlHeader += FPrintOptions->HTMLHeader()->Strings(I) + "\r\n";
    vcl::Variant In = vcl::VarArrayOf({vcl::Variant(FPrintOptions->Header()), vcl::Variant(FPrintOptions->Footer()),
                                       vcl::Variant(HtmlHeader)});
    vcl::Variant Out;
    // Without the dialog the print goes out at once; with it the user chooses destination and
    // copies in PrintPages.
    return ExecDocCommand(false, OLECMDID_PRINT, ShowDialog ? OLECMDEXECOPT_PROMPTUSER : OLECMDEXECOPT_DONTPROMPTUSER,
                          In, Out);
}

win::HRESULT TkxCustomHtmlEdit::PrintPreview() {
    return ExecDocCommand(false, OLECMDID_PRINTPREVIEW, OLECMDEXECOPT_DODEFAULT);
}

win::HRESULT TkxCustomHtmlEdit::PageSetupDialog(bool Automate) {
    // The flag must be set before the command, because the dialog opens and takes the activation
    // while the command is still running. OwnerWndProc clears it and fills in the dialog.
    if (Automate)
        PageSetupAutomation() = true;
    return ExecDocCommand(false, OLECMDID_PAGESETUP, OLECMDEXECOPT_DODEFAULT);
}

win::HRESULT TkxCustomHtmlEdit::BrowserCommand(const win::GUID* Group, uint32_t CmdID, uint32_t ExecOpt,
                                               const vcl::Variant& In, vcl::Variant&) {
    if (Group != nullptr)
        return OLECMDERR_E_NOTSUPPORTED;
    switch (CmdID) {
    case OLECMDID_PRINT: {
        vcl::TPrintPageSetup Setup = ReadPageSetup();
        // A header or footer of the print options takes precedence over the registry's. An empty
        // one does not clear it: the stored text is printed. Margins come from the registry in
        // either case.
        if (vcl::VarIsArray(In)) {
            const std::string Header = In[0].AsString(), Footer = In[1].AsString();
            if (!Header.empty())
                Setup.Header = Header;
            if (!Footer.empty())
                Setup.Footer = Footer;
        }
        // Only the explicit no-prompt option prints silently; the default option also shows the
        // dialog.
        return PrintPages(Setup, ExecOpt != OLECMDEXECOPT_DONTPROMPTUSER);
    }
    case OLECMDID_PRINTPREVIEW:
        return ShowPreview(ReadPageSetup());
    case OLECMDID_PAGESETUP:
        return ShowPageSetup();
    default:
        return OLECMDERR_E_NOTSUPPORTED;
    }
}

namespace {

// The orientation chosen in the page-setup dialog, kept for the program's prints as the
// browser keeps its printer settings.
bool PageSetupLandscape = false;

} // namespace

// Reads the setup anew for each print or preview, so a change made in the page-setup dialog counts
// at once. If the key is missing, header, footer and margins keep the structure's own defaults.
vcl::TPrintPageSetup TkxCustomHtmlEdit::ReadPageSetup() const {
    vcl::TPrintPageSetup Setup;
    TkxRegistry Registry(win::KEY_READ);
    Registry.SetRootKey(win::HKEY_CURRENT_USER);
    if (Registry.OpenKey(IEPageSetupKey, false)) {
        Setup.Header = Registry.ReadString("header", "");
        Setup.Footer = Registry.ReadString("footer", "");
        // True asks for inches, the unit the registry uses, so nothing is converted.
        Setup.MarginLeft = ReadIEPageSetupMargin(Registry.ReadString("margin_left", ""), true);
        Setup.MarginTop = ReadIEPageSetupMargin(Registry.ReadString("margin_top", ""), true);
        Setup.MarginRight = ReadIEPageSetupMargin(Registry.ReadString("margin_right", ""), true);
        Setup.MarginBottom = ReadIEPageSetupMargin(Registry.ReadString("margin_bottom", ""), true);
        Registry.CloseKey();
    }
    Setup.Landscape = PageSetupLandscape;
    return Setup;
}

// Renders the document and then stamps header and footer onto the finished PDF. Title is an
// output: the document's title, or a name taken from the address when it has none; it becomes the
// name of the print job.
QByteArray TkxCustomHtmlEdit::PrintedPages(const vcl::TPrintPageSetup& Setup, std::string& Title) {
    vcl::TPrintTemplateValues Values;
    Values.Title = win::Utf8ToAnsi(RunScript(QStringLiteral("document.title")).toString().toStdString());
    Values.Url = win::Utf8ToAnsi(Page()->url().toString().toStdString());
    Values.Now = vcl::Now();
    Title = Values.Title.empty() ? ExtractBaseName(Values.Url, ':', '/') : Values.Title;
    return vcl::StampHeaderFooter(printToPdf(vcl::PageLayoutOf(Setup)), Setup, Values);
}

win::HRESULT TkxCustomHtmlEdit::PrintPages(const vcl::TPrintPageSetup& Setup, bool Prompt) {
    vcl::TPrintDestination Destination;
    int32_t Copies = 1;
    if (Prompt) {
        // Stays -1 when no destination is the default; then the list keeps its order, as it does
        // when the default is already first.
        int32_t Default = -1;
        std::vector<vcl::TPrintDestination> Destinations = vcl::PrintDestinations(Default);
        // The default destination first, so that the dialog offers it.
        if (Default > 0)
            std::rotate(Destinations.begin(), Destinations.begin() + Default, Destinations.begin() + Default + 1);
        vcl::TPrintDialog Dialog(vcl::GetParentForm(this), Destinations);
        if (Dialog.Execute() != vcl::mrOk)
            return win::S_OK; // cancelled: nothing printed, nothing failed
        Destination = Dialog.Destination();
        Copies = Dialog.Copies();
    }
    std::string Title;
    // Rendered after the dialog, so a cancelled print does no rendering.
    const QByteArray Pdf = PrintedPages(Setup, Title);
    // A silent print passes no destination and one copy.
    return vcl::SendToPrinter(Pdf, Title, Prompt ? &Destination : nullptr, Copies);
}

win::HRESULT TkxCustomHtmlEdit::ShowPreview(const vcl::TPrintPageSetup& Setup) {
    std::string Title;
    const QByteArray Pdf = PrintedPages(Setup, Title);
    if (Pdf.isEmpty())
        return win::E_FAIL;
    bool Print = false;
    {
        vcl::TPrintPreviewDialog Dialog(vcl::GetParentForm(this), Pdf);
        Print = Dialog.Execute() == vcl::mrOk;
    }
    // Printing from the preview renders the pages again and asks for the destination.
    return Print ? PrintPages(Setup, true) : win::S_OK;
}

// Shows the dialog with the stored values and writes them back on OK. Cancel answers S_OK like a
// success, so the result does not tell whether anything was changed.
win::HRESULT TkxCustomHtmlEdit::ShowPageSetup() {
    vcl::TPageSetupDialog Dialog(vcl::GetParentForm(this), ReadPageSetup(), GetMeasure());
    if (Dialog.Execute() != vcl::mrOk)
        return win::S_OK;
    const vcl::TPrintPageSetup& Setup = Dialog.Setup();
    // Kept in memory, not in the registry, so it lasts until the program ends. It is taken over
    // even when the key cannot be opened afterwards.
    PageSetupLandscape = Setup.Landscape;
    TkxRegistry Registry;
    Registry.SetRootKey(win::HKEY_CURRENT_USER);
    if (!Registry.OpenKey(IEPageSetupKey, true))
        return win::E_FAIL;
    // MarginToStr takes the locale's unit.
    const auto margin = [](double Inches) { return MarginToStr(GetMeasure() ? Inches : Inches * 25.4); };
    win::HRESULT Result = win::S_OK;
    try {
        Registry.WriteString("header", Setup.Header);
        Registry.WriteString("footer", Setup.Footer);
        Registry.WriteString("margin_left", margin(Setup.MarginLeft));
        Registry.WriteString("margin_right", margin(Setup.MarginRight));
        Registry.WriteString("margin_top", margin(Setup.MarginTop));
        Registry.WriteString("margin_bottom", margin(Setup.MarginBottom));
    } catch (const vcl::Exception&) {
        // A failed write gives E_FAIL after the key is closed; values written before it remain.
        Result = win::E_FAIL;
    }
    Registry.CloseKey();
    return Result;
}

// ---- The owner form's dialogs ------------------------------------------------------------

void TkxCustomHtmlEdit::HookOwner() {
    auto* Owner = dynamic_cast<vcl::TWinControl*>(this->Owner());
    if (Owner == nullptr || (ComponentState() & vcl::csDesigning) != 0)
        return;
    // The old procedure is saved before it is replaced, because OwnerWndProc passes every message
    // on to it.
    FOldOwnerWndProc = Owner->WindowProc();
    Owner->SetWindowProc([this](vcl::TMessage& Message) { OwnerWndProc(Message); });
    FOwnerForm = Owner;
}

void TkxCustomHtmlEdit::UnhookOwner() {
    if (FOwnerForm != nullptr)
        FOwnerForm->SetWindowProc(FOldOwnerWndProc);
    // Clearing both fields makes a second call harmless.
    FOwnerForm = nullptr;
    FOldOwnerWndProc = nullptr;
}

// Watches the owner form losing the activation, since the message then names the window that gains
// it. That is the moment a browser dialog appears. Whatever happens here, the message still goes
// on to the previous procedure.
void TkxCustomHtmlEdit::OwnerWndProc(vcl::TMessage& Message) {
    if (Message.Msg == win::WM_ACTIVATE && (Message.WParam & 0xFFFF) == win::WA_INACTIVE) {
        const auto Window = win::HWND(Message.LParam);
        char Buffer[81] = {0};
        // With a zero handle the class name stays empty and matches none of the cases below.
        if (Window != 0)
            win::GetClassNameA(Window, Buffer, int(sizeof Buffer));
        const std::string_view ClassName(Buffer);
        // The class name Windows gives its standard dialogs, message boxes included.
        if (ClassName == "#32770") {
            if (FReplaceCaption)
                ReplaceWindowCaption(Window);
            if (PageSetupAutomation()) {
                // Cleared before the filling in, so that activation changes caused by the clicks
                // there cannot start it a second time.
                PageSetupAutomation() = false;
                FillInPageSetup(Window);
            }
        } else if (FReplaceCaption && ClassName.find("Internet Explorer") != std::string_view::npos) {
            ReplaceWindowCaption(Window);
        }
        // The handler runs last and sees the dialog with its new caption and values.
        if (Window != 0 && OnShowDialog)
            OnShowDialog(this, Window);
    }
    if (FOldOwnerWndProc)
        FOldOwnerWndProc(Message);
}

// Enters the print options into the open page-setup dialog and then presses a button to close it.
// The fields come first because the dialog takes its values when it closes.
void TkxCustomHtmlEdit::FillInPageSetup(win::HWND Dialog) {
    const THtmlPrintOptions& Options = *FPrintOptions;
    const int32_t Orientation = Options.Orientation() == poPortrait ? IDC_PORTRAIT : IDC_LANDSCAPE;
    win::SendMessageA(win::GetDlgItem(Dialog, Orientation), win::BM_CLICK, 0, 0);
    win::SetDlgItemTextA(Dialog, IDC_HEADER, Options.Header().c_str());
    win::SetDlgItemTextA(Dialog, IDC_FOOTER, Options.Footer().c_str());
    const THtmlPrintMargins& M = *Options.Margins();
    // The dialog's margin fields use the locale's unit, so 0.75 inch is entered as 19.05 on a
    // metric system.
    win::SetDlgItemTextA(Dialog, IDC_MARGIN_LEFT, PrintMarginStr(M.Left()).c_str());
    win::SetDlgItemTextA(Dialog, IDC_MARGIN_TOP, PrintMarginStr(M.Top()).c_str());
    win::SetDlgItemTextA(Dialog, IDC_MARGIN_RIGHT, PrintMarginStr(M.Right()).c_str());
    win::SetDlgItemTextA(Dialog, IDC_MARGIN_BOTTOM, PrintMarginStr(M.Bottom()).c_str());
    win::OSVERSIONINFOA Version{};
    Version.dwOSVersionInfoSize = sizeof Version;
    win::GetVersionExA(&Version);
    // From Windows 2000 on, the click is posted to the dialog's first button and handled after
    // this method has returned. Older systems get it sent to the control with id 1, the OK button,
    // and it is handled before the return.
    if (Version.dwPlatformId == win::VER_PLATFORM_WIN32_NT && Version.dwMajorVersion >= 5)
        win::PostMessageA(win::FindWindowExA(Dialog, 0, "Button", nullptr), win::BM_CLICK, 0, 0);
    else
        win::SendMessageA(win::GetDlgItem(Dialog, 1), win::BM_CLICK, 0, 0);
}

std::string TkxCustomHtmlEdit::PrintMarginStr(double Value) const {
    // FMeasureUS was read when the component was created; a later change of the locale is not
    // noticed here.
    return ::PrintMarginStr(Value, FPrintOptions->FInches, FMeasureUS);
}

// ---- Shell DDE -----------------------------------------------------------------------

win::LRESULT TkxCustomHtmlEdit::DdeWndProc(win::HWND Wnd, win::UINT Msg, win::WPARAM WParam, win::LPARAM LParam) {
    if (FEnableDDE) {
        switch (Msg) {
        case win::WM_DDE_INITIATE:
            DdeInitiate(win::HWND(WParam), LParam);
            return 0;
        // The child controls here have no window of their own: the DDE window is the
        // server window of the conversation as well.
        case win::WM_DDE_EXECUTE:
            DdeExecute(win::HWND(WParam), LParam);
            return 0;
        case win::WM_DDE_TERMINATE:
            DdeTerminate(win::HWND(WParam));
            return 0;
        default:
            break;
        }
    }
    return win::DefWindowProcA(Wnd, Msg, WParam, LParam);
}

// Answers a conversation request when application and topic match either the HTML file names or
// the folder names from the registry. The choice is kept in HtmlFileMode, because the later
// execute message does not say which kind it belongs to.
void TkxCustomHtmlEdit::DdeInitiate(win::HWND Client, win::LPARAM LParam) {
    // A ShellExecuteEx call can itself ask for a DDE server; answering here would send the
    // component its own explore or find request.
    if (ShellExecuting)
        return;
    win::DWORD Process = 0;
    const win::DWORD Thread = win::GetWindowThreadProcessId(Client, &Process);
    // Only requests from a window of this process and this thread are answered; other programs'
    // conversations are left to the shell.
    if (Process != win::DWORD(::getpid()) || Thread != win::GetCurrentThreadId())
        return;
    const std::string Application = atomName(loWord(LParam));
    const TDDEVariables& Names = DDEVariables();
    HtmlFileMode = Application == Names.HtmlApplication;
    const std::string& ExpectedApplication = HtmlFileMode ? Names.HtmlApplication : Names.FolderApplication;
    const std::string& ExpectedTopic = HtmlFileMode ? Names.HtmlTopic : Names.FolderTopic;
    // Adding an existing name returns the same atom, so comparing the atoms compares the names.
    const win::ATOM App = win::GlobalAddAtomA(ExpectedApplication.c_str());
    const win::ATOM Topic = win::GlobalAddAtomA(ExpectedTopic.c_str());
    if (App != 0 && Topic != 0 && App == loWord(LParam) && Topic == hiWord(LParam))
        win::SendMessageA(Client, win::WM_DDE_ACK, win::WPARAM(FDdeWindow), win::LPARAM((uint32_t(Topic) << 16) | App));
    // Takes back the reference added above; the client's own reference keeps its atom alive.
    if (App)
        win::GlobalDeleteAtom(App);
    if (Topic)
        win::GlobalDeleteAtom(Topic);
}

// Runs the command text of an accepted conversation and returns the client's memory block with the
// acknowledgement. In HTML file mode the text is an address; in folder mode it is parsed into
// verb, path, ID list and show command.
void TkxCustomHtmlEdit::DdeExecute(win::HWND Client, win::LPARAM LParam) {
    win::UINT_PTR Low = 0, Commands = 0;
    if (!win::UnpackDDElParam(win::WM_DDE_EXECUTE, LParam, &Low, &Commands))
        return;
    const auto* Memory = static_cast<const char*>(win::GlobalLock(win::HGLOBAL(Commands)));
    if (Memory == nullptr)
        return;
    const size_t Size = win::GlobalSize(win::HGLOBAL(Commands));
    // The length is bounded by the block's size, so a text without a terminating zero is not read
    // past its end.
    std::string Command(Memory, strnlen(Memory, Size));
    uint32_t Ack = 0;
    if (HtmlFileMode) {
        if (!Command.empty() && Command[0] == '"') {
            Command.erase(0, 1);
            // Keeps what lies between the quotes: "C:\a.htm",,1 gives C:\a.htm. If the closing
            // quote is missing, the rest of the text is taken.
            Command = Command.substr(0, Command.find('"'));
        }
        NavigateUrl(Command);
        Ack = 1;
    } else {
        std::string Path;
        uint8_t* Pidl = nullptr;
        int32_t ShowCmd = 1;
        const TDDECommandType Kind = ParseDDECommand(Command, Path, Pidl, ShowCmd);
        if (Kind == ctView) {
            // The path has precedence over the ID list, which serves folders that have no path.
            if (!Path.empty())
                NavigateUrl(Path);
            else if (Pidl)
                NavigatePidl(Pidl);
            Ack = 1;
        } else if (Kind == ctExplore || Kind == ctFind) {
            win::SHELLEXECUTEINFOA Info{};
            Info.cbSize = sizeof Info;
            Info.lpVerb = Kind == ctExplore ? "explore" : "find";
            Info.nShow = ShowCmd;
            if (Kind == ctExplore) {
                Info.fMask = win::SEE_MASK_CLASSNAME;
                Info.lpClass = "folder";
            }
            if (!Path.empty())
                Info.lpFile = Path.c_str();
            else {
                // Added to the mask and not assigned, since the explore case has already set the
                // class-name bit.
                Info.fMask |= win::SEE_MASK_IDLIST;
                Info.lpIDList = Pidl;
            }
            ShellExecuting = true;
            win::ShellExecuteExA(&Info);
            ShellExecuting = false;
            Ack = 1;
        }
        // ParseDDECommand handed the list over to this method. It is null for an unknown verb or a
        // command without one, which DisposePIDL accepts.
        DisposePIDL(Pidl);
    }
    // The block must be unlocked before the answer is posted, because the client may free it from
    // then on.
    win::GlobalUnlock(win::HGLOBAL(Commands));
    win::PostMessageA(Client, win::WM_DDE_ACK, win::WPARAM(FDdeWindow),
                      win::ReuseDDElParam(LParam, win::WM_DDE_EXECUTE, win::WM_DDE_ACK, Ack, Commands));
}

void TkxCustomHtmlEdit::DdeTerminate(win::HWND Client) {
    // A conversation ends when both sides have posted a terminate, so the client's is answered
    // with one.
    win::PostMessageA(Client, win::WM_DDE_TERMINATE, win::WPARAM(FDdeWindow), 0);
}

void TkxCustomHtmlEdit::NavigateUrl(const std::string& Url) {
    Navigate2(Url);
}

void TkxCustomHtmlEdit::NavigatePidl(const uint8_t* List) {
    // The browser gets the list as a byte array; the stand-in has no shell name space to
    // resolve it in, so nothing is loaded.
    const uint32_t Size = GetPIDLSize(List);
    if (Size == 0)
        return;
    std::vector<uint8_t> Bytes(List, List + Size);
    (void)Bytes;
}

// ---- TkxHtmlEdit ---------------------------------------------------------------------

TkxHtmlEdit::TkxHtmlEdit(vcl::TComponent* AOwner) : TkxCustomHtmlEdit(AOwner) {
    // Both numbers are option sets, one bit for each member number, and not the browser's flags;
    // the setters translate them. They replace the choices of the base constructor, which has
    // already run.
    SetDownloadOptions(262527);
    SetUserInterfaceOptions(49588);
    FReplaceCaption = true;
}

// Starts the loading and returns 0 at once, whatever becomes of it; the caller has to wait for the
// document. A failure to leave design mode does not stop the navigation.
int32_t TkxHtmlEdit::LoadFromFile(const std::string& FileName, bool ExitDesignMode) {
    if (ExitDesignMode) {
        try {
            if (IsDesignMode())
                setDesignMode(DesignModeOffText());
        } catch (...) {
        }
    }
    Navigate2(FileName);
    return 0;
}

bool TkxHtmlEdit::IsDesignMode() {
    if (!HasDocument())
        return false;
    return SameText(designMode(), DesignModeOnText(), false);
}

// Switching on without a document first loads a blank one. Only a complete document takes the
// mode, so a call during loading has no effect on it.
void TkxHtmlEdit::SetDesignMode(bool Value) {
    if (Value && !HasDocument())
        CreateBlankDocument();
    if (HasDocument() && ReadyState() == vcl::READYSTATE_COMPLETE)
        setDesignMode(Value ? DesignModeOnText() : DesignModeOffText());
}

// The browser loads by name, so the page is written to a new temporary file before the navigation
// starts.
void TkxHtmlEdit::CreateBlankDocument() {
    const std::string Name = GetUniqueFilename(ApplicationTempPath() + "VS_about_blank" + ".htm", "[]");
    SaveStrToFile("<html><div>&nbsp;</div></html>", Name);
    LoadFromFile(Name, true);
}

// Writes the text of the body without its tags. The answer is reversed: true means there was no
// document or something raised, false means the file was written.
bool TkxHtmlEdit::SaveBodyText(const std::string& FileName) {
    if (!HasDocument())
        return true;
    try {
        const std::u16string Text = bodyOuterText();
        std::u16string Lines;
        Lines.reserve(Text.size() + Text.size() / 16);
        for (char16_t C : Text) {
            // The browser separates lines with a line feed alone: "a\nb" is written with carriage
            // return and line feed between a and b.
            if (C == u'\n')
                Lines += u'\r';
            Lines += C;
        }
        SaveStrToFile(win::WideToAnsi(Lines), FileName);
        return false;
    } catch (...) {
        return true;
    }
}

// ---- Shell DDE names and parsers -----------------------------------------------------

TDDEVariables& DDEVariables() {
    static TDDEVariables Names;
    return Names;
}

// Takes the text between the first bracket and the parenthesis after it: [ViewFolder("%l", %I,
// %S)] gives ViewFolder. Without a parenthesis everything behind the bracket is returned, without
// a bracket nothing.
std::string DDEVerbOf(const std::string& Command) {
    const size_t Open = Command.find('[');
    if (Open == std::string::npos)
        return {};
    const size_t Paren = Command.find('(', Open + 1);
    return Command.substr(Open + 1, Paren == std::string::npos ? std::string::npos : Paren - Open - 1);
}

bool GetDDEVariables() {
    TDDEVariables& Names = DDEVariables();
    try {
        TkxRegistry Registry(win::KEY_READ);
        Registry.SetRootKey(win::HKEY_CLASSES_ROOT);
        // A key that cannot be opened leaves its name unchanged. The key is closed before the next
        // one is opened with the same registry object.
        const auto read = [&](const char* Key, std::string& Value, bool Verb) {
            if (!Registry.OpenKey(Key, false))
                return;
            const std::string Text = Registry.ReadString("", "");
            Registry.CloseKey();
            Value = Verb ? DDEVerbOf(Text) : Text;
        };
        read("htmlfile\\shell\\open\\ddeexec\\application", Names.HtmlApplication, false);
        read("htmlfile\\shell\\open\\ddeexec\\topic", Names.HtmlTopic, false);
        read("Folder\\shell\\open\\ddeexec\\application", Names.FolderApplication, false);
        read("Folder\\shell\\open\\ddeexec\\topic", Names.FolderTopic, false);
        // The verbs are not stored alone but inside a command template, from which DDEVerbOf cuts
        // them.
        read("Folder\\shell\\open\\ddeexec", Names.ViewVerb, true);
        read("Folder\\shell\\explore\\ddeexec", Names.ExploreVerb, true);
        read("Directory\\shell\\find\\ddeexec", Names.FindVerb, true);
        return true;
    } catch (...) {
        return false;
    }
}

// The verb must match exactly, upper and lower case included. If two registered verbs were equal,
// the first comparison would win: view, then explore, then find.
TDDECommandType GetCommandTypeFromDDEString(const std::string& Command) {
    const std::string Verb = DDEVerbOf(Command);
    const TDDEVariables& Names = DDEVariables();
    // A verb whose key is missing is empty and matches nothing.
    if (Verb.empty())
        return ctOther;
    if (Verb == Names.ViewVerb)
        return ctView;
    if (Verb == Names.ExploreVerb)
        return ctExplore;
    if (Verb == Names.FindVerb)
        return ctFind;
    return ctOther;
}

// The path is what stands between the first two quotes. False is returned both for missing quotes
// and for an empty pair, and Path is empty in both cases.
bool GetPathFromDDEString(const std::string& Command, std::string& Path) {
    Path.clear();
    const size_t First = Command.find('"');
    if (First == std::string::npos)
        return false;
    const size_t Second = Command.find('"', First + 1);
    if (Second == std::string::npos)
        return false;
    Path = Command.substr(First + 1, Second - First - 1);
    return !Path.empty();
}

// Reads the second argument, a memory handle and a process id joined by a colon: in
// [ViewFolder("C:\x", :1234:567, 5)] they are 1234 and 567. The result is a copy that the caller
// frees with DisposePIDL, or null.
uint8_t* GetPidlFromDDEString(const std::string& Command) {
    const size_t Comma = Command.find(',');
    if (Comma == std::string::npos)
        return nullptr;
    size_t At = Comma + 1;
    const std::string First = numberFrom(Command, At);
    if (First.empty())
        return nullptr;
    std::string Second;
    const size_t NextComma = Command.find(',', At);
    const size_t Colon = Command.find(':', At);
    // The colon counts only when it stands before the next comma; a later one belongs to another
    // argument and must not supply the process id.
    if (Colon != std::string::npos && (NextComma == std::string::npos || Colon < NextComma)) {
        At = Colon + 1;
        Second = numberFrom(Command, At);
    }
    const long long ProcessId = Second.empty() ? 0 : std::atoll(Second.c_str());
    // Without a process id the number would be an address in this process: never read.
    if (ProcessId == 0)
        return nullptr;
    const auto Handle = reinterpret_cast<win::HANDLE>(uintptr_t(std::strtoull(First.c_str(), nullptr, 10)));
    auto* Shared = static_cast<uint8_t*>(SHLockShared(Handle, uint32_t(ProcessId)));
    if (Shared == nullptr)
        return nullptr;
    // Copied while the block is locked, since the pointer is not valid after the unlock. The block
    // is then unlocked and freed even if the copy failed.
    uint8_t* Result = CopyPIDL(Shared);
    SHUnlockShared(Shared);
    SHFreeShared(Handle, uint32_t(ProcessId));
    return Result;
}

// Looks behind the second comma for the first sign or digit and reads that one character: 5 gives
// 5, -1 gives 1 because of its sign. Without a third argument the result is 1, the normal window.
int32_t GetShowCmdFromDDEString(const std::string& Command) {
    if (Command.empty())
        return 1;
    const size_t First = Command.find(',');
    const size_t Second = First == std::string::npos ? First : Command.find(',', First + 1);
    if (Second == std::string::npos)
        return 1;
    for (size_t I = Second + 1; I < Command.size(); ++I)
        if (isNumberChar(Command[I]))
            return Command[I] >= '0' && Command[I] <= '9' ? Command[I] - '0' : 1;
    return 1;
}

// All outputs are set in every case, so an unknown verb gives an empty path, a null list and 1.
// The caller owns Pidl.
TDDECommandType ParseDDECommand(const std::string& Command, std::string& Path, uint8_t*& Pidl, int32_t& ShowCmd) {
    const TDDECommandType Kind = GetCommandTypeFromDDEString(Command);
    Path.clear();
    Pidl = nullptr;
    ShowCmd = 1;
    // The arguments of a foreign command are not looked at, so no shared memory is touched for it.
    if (Kind != ctOther) {
        GetPathFromDDEString(Command, Path);
        Pidl = GetPidlFromDDEString(Command);
        ShowCmd = GetShowCmdFromDDEString(Command);
    }
    return Kind;
}

// ---- ID lists ------------------------------------------------------------------------

uint8_t* CreatePIDL(uint32_t Size) {
    auto* List = static_cast<uint8_t*>(std::calloc(Size ? Size : 1, 1));
    return List;
}

void DisposePIDL(uint8_t* List) {
    std::free(List);
}

// Steps to the following item, or answers null when Item is the terminator. Stepping past the last
// real item therefore gives the terminator first and null on the next call.
uint8_t* NextPIDL(uint8_t* Item) {
    uint16_t Size = 0;
    // Copied bytewise because items can start at odd addresses.
    std::memcpy(&Size, Item, 2);
    return Size == 0 ? nullptr : Item + Size;
}

// Adds the item sizes and 2 for the terminating zero: items of 20 and 30 bytes give 52, an empty
// list gives 2 and null gives 0. The list must be terminated, because there is no limit to the
// walk; CheckedPIDLSize has one.
uint32_t GetPIDLSize(const uint8_t* List) {
    if (List == nullptr)
        return 0;
    uint32_t Total = 2;
    for (;;) {
        uint16_t Size = 0;
        std::memcpy(&Size, List, 2);
        if (Size == 0)
            return Total;
        Total += Size;
        List += Size;
    }
}

// Walks a list inside a buffer of Size bytes and answers 0 if no terminator lies within it. With
// items of 20 and 30 bytes in 52, the offset goes 0, 20, 50, where the zero is found and 52
// returned; in 51 bytes the result is 0.
uint32_t CheckedPIDLSize(const uint8_t* List, size_t Size) {
    if (List == nullptr)
        return 0;
    size_t At = 0;
    // Both bytes of the size field must lie in the buffer before they are read.
    while (At + 2 <= Size) {
        uint16_t Item = 0;
        std::memcpy(&Item, List + At, 2);
        if (Item == 0)
            return uint32_t(At + 2);
        // An item must hold its own size field.
        if (Item < 2)
            return 0;
        At += Item;
    }
    return 0;
}

// The copy includes the terminator and belongs to the caller. Null comes back for a null list or
// when memory runs out.
uint8_t* CopyPIDL(const uint8_t* List) {
    const uint32_t Size = GetPIDLSize(List);
    if (Size == 0)
        return nullptr;
    uint8_t* Copy = CreatePIDL(Size);
    if (Copy)
        std::memcpy(Copy, List, Size);
    return Copy;
}

// ---- The shell's shared memory ---------------------------------------------------------

namespace {

win::FARPROC sharedFunction(win::WORD Ordinal) {
    // Loaded at the first call and kept until the program ends. A failed load is remembered too,
    // and the functions below then answer null or false.
    static win::HMODULE Library = win::LoadLibraryA("shlwapi.dll");
    if (Library == nullptr)
        return nullptr;
    return win::GetProcAddress(Library, reinterpret_cast<win::LPCSTR>(uintptr_t(Ordinal)));
}

} // namespace

void* SHLockShared(win::HANDLE Handle, uint32_t ProcessId) {
    auto Proc = reinterpret_cast<void* (*)(win::HANDLE, win::DWORD)>(sharedFunction(521));
    return Proc ? Proc(Handle, ProcessId) : nullptr;
}

bool SHUnlockShared(void* Pointer) {
    auto Proc = reinterpret_cast<win::BOOL (*)(void*)>(sharedFunction(522));
    return Proc ? Proc(Pointer) != 0 : false;
}

bool SHFreeShared(win::HANDLE Handle, uint32_t ProcessId) {
    auto Proc = reinterpret_cast<win::BOOL (*)(win::HANDLE, win::DWORD)>(sharedFunction(523));
    return Proc ? Proc(Handle, ProcessId) != 0 : false;
}

// ---- Unit start ------------------------------------------------------------------------

void kxHtmlEdInitialization() {
    OnText = "ON";
    OffText = "OFF";
}

// Fills the texts itself when the unit start has not run yet, so design mode can be compared at
// any time.
const std::string& DesignModeOnText() {
    if (OnText.empty())
        kxHtmlEdInitialization();
    return OnText;
}

const std::string& DesignModeOffText() {
    if (OffText.empty())
        kxHtmlEdInitialization();
    return OffText;
}
