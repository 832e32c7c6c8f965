/*
 * Carries one update run from the program parameters to a finished log. The constructor builds the
 * controls and wires the component's events; showing the form moves the parameters into wuMain,
 * blanks the credentials and, given a caller window, starts a timer. That timer fires once and
 * runs DoUpdate, while the event handlers feed the status bar, log and progress bar or set flags.
 * After DoUpdate the timer handler reads FRestartNeeded and FAutoClose to decide whether the
 * window stays open.
 */
#include "updater/mainfrm.h"

#include "Runtime/kxStr.h"
#include "database/DVSystem.h"
#include "platform/vcl/System.h"
#include "platform/win/CodePage.h"
#include "platform/win/Kernel.h"
#include "platform/win/Shell.h"
#include "platform/win/User.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

using namespace vcl;

namespace {

std::function<void(uint32_t)> GSleep;
int GArgc = 0;
// Kept as a pointer, not a copy, so that blanking reaches the original memory; it must stay valid
// until FormShow has run.
char** GArgv = nullptr;

// The literals are UTF-8, while MessageBoxA takes ANSI text; unconverted, an "ü" would appear as
// two characters.
std::string Res(const char* utf8) {
    return win::Utf8ToAnsi(utf8);
}

// Resource text 65241.
std::string NoCallerText() {
    return Res("Der Velanti Updater kann nicht direkt gestartet werden.\r\nBitte aktualisieren Sie die Anwendung über "
               "\"Hilfe/Programm aktualisieren\".");
}

std::string CompletionText() {
    return Res("Die Aktualisierung wurde abgeschlossen.\r\nSie können das Programm nun neu starten.");
}

// Overwrites the values of the credential parameters in the argument memory, so that
// other users do not see them as the process's command line any longer.
void BlankCredentialArguments() {
    static const char* const names[] = {"WI", "WP", "ProxyUID", "ProxyPW"};
    for (int i = 1; i < GArgc; ++i) {
        char* arg = GArgv[i];
        // An entry can be null, because QApplication may take its own options out of argv after
        // the pointer was stored.
        char* eq = arg ? std::strchr(arg, '=') : nullptr;
        if (!eq)
            continue;
        // The name ends at the first "=" and its case is ignored: "wp=a=b" keeps "wp=", followed
        // by three zero bytes.
        const std::string name(arg, size_t(eq - arg));
        for (const char* credential : names)
            if (win::SameText1252(name, credential))
                std::memset(eq + 1, 0, std::strlen(eq + 1));
    }
}

// Fits a 64-bit size into the progress bar's 32-bit range: -1 becomes 0, and 3000000000 becomes
// 2147483647 instead of wrapping to a negative number.
int32_t Clamped(int64_t value) {
    return int32_t(std::clamp<int64_t>(value, 0, INT32_MAX));
}

} // namespace

void SetUpdaterSleep(std::function<void(uint32_t)> Sleep) {
    GSleep = std::move(Sleep);
}

void SetArgumentMemory(int argc, char** argv) {
    GArgc = argc;
    GArgv = argv;
}

TfrmMain::TfrmMain(TComponent* AOwner) : TForm(AOwner) {
    SetName("frmMain");
    SetCaption("Webupdate");
    SetClientWidth(544);
    SetClientHeight(371);
    Font()->SetName("MS Shell Dlg 2");
    Font()->SetHeight(-11);
    OnShow = [this](TObject* Sender) { FormShow(Sender); };

    auto groupBox = [this](const char* name, const char* caption, TAlign align, int32_t height) {
        auto* box = new TGroupBox(this);
        box->SetName(name);
        box->SetParent(this);
        box->SetAlign(align);
        if (height)
            box->SetHeight(height);
        box->SetCaption(caption);
        return box;
    };
    auto memo = [this](const char* name, TWinControl* parent) {
        auto* m = new TMemo(this);
        m->SetName(name);
        m->SetParent(parent);
        m->SetAlign(alClient);
        m->SetReadOnly(true);
        m->SetScrollBars(ssVertical);
        m->Lines()->Clear();
        return m;
    };
    // Bottom rows first, so that they stack from the bottom edge upwards.
    stbMain = new TStatusBar(this);
    stbMain->SetName("stbMain");
    stbMain->SetParent(this);
    stbMain->SetHeight(19);
    stbMain->SetSimplePanel(true);
    stbMain->SetSizeGrip(false);

    pnlButtons = new TPanel(this);
    pnlButtons->SetName("pnlButtons");
    pnlButtons->SetParent(this);
    pnlButtons->SetAlign(alBottom);
    pnlButtons->SetHeight(39);
    pnlButtons->SetBevelOuter(bvNone);
    pnlButtons->SetCaption("");
    btnClose = new TButton(this);
    btnClose->SetName("btnClose");
    btnClose->SetParent(pnlButtons);
    btnClose->SetBounds(460, 8, 75, 25);
    btnClose->SetCaption(Res("&Schließen"));
    // Stays disabled until timMainTimer has finished the update.
    btnClose->SetEnabled(false);
    btnClose->OnClick = [this](TObject* Sender) { btnCloseClick(Sender); };

    gbxFortschritt = groupBox("gbxFortschritt", "Fortschritt", alBottom, 44);
    pnlFortschritt = new TPanel(this);
    pnlFortschritt->SetName("pnlFortschritt");
    pnlFortschritt->SetParent(gbxFortschritt);
    pnlFortschritt->SetAlign(alClient);
    pnlFortschritt->SetBevelOuter(bvNone);
    pnlFortschritt->SetBorderWidth(5);
    pnlFortschritt->SetCaption("");
    pgbMain = new TProgressBar(this);
    pgbMain->SetName("pgbMain");
    pgbMain->SetParent(pnlFortschritt);
    pgbMain->SetAlign(alClient);
    pgbMain->SetStep(1);

    gbxWasistneu = groupBox("gbxWasistneu", "Was ist neu", alTop, 105);
    // Hidden until wuMainDownloadedWhatsNew receives a text; meanwhile the alClient log box takes
    // the space.
    gbxWasistneu->SetVisible(false);
    memWasistneu = memo("memWasistneu", gbxWasistneu);
    gbxLog = groupBox("gbxLog", "Log", alClient, 0);
    memLog = memo("memLog", gbxLog);

    // The design settings; the parameters overwrite some of them in FormShow.
    wuMain = new webupdate::TWebUpdate(this);
    wuMain->SetName("wuMain");
    // Stays in force when the Con parameter is missing or has an unknown value.
    wuMain->SetUpdateConnect(webupdate::wucNoConnect);
    wuMain->SetUpdateUpdate(webupdate::wuuPromptOnce);
    wuMain->SetVersionCheck(webupdate::vcUpdateOnly);
    wuMain->SetUpdateType(webupdate::httpUpdate);
    wuMain->SetExtractCAB(true);
    wuMain->SetKeepIntermediateFiles(false);
    wuMain->SetTempDirectory(".");
    wuMain->SetPort(21);
    wuMain->SetFTPPassive(false);
    wuMain->SetAgent("TWebUpdate");
    wuMain->OnFileProgress = [this](TObject* S, const std::string& F, int64_t P, int64_t Z) {
        wuMainFileProgress(S, F, P, Z);
    };
    wuMain->OnStatus = [this](TObject* S, const std::string& T, int32_t C, int32_t E) { wuMainStatus(S, T, C, E); };
    wuMain->OnAppRestart = [this](TObject* S, bool& A) { wuMainAppRestart(S, A); };
    wuMain->OnBeforeFileDownload = [this](TObject* S, int32_t I, const std::string& D, std::string& U) {
        wuMainBeforeFileDownload(S, I, D, U);
    };
    wuMain->OnDownloadedWhatsNew = [this](TObject* S, const std::string& T, bool& R) {
        wuMainDownloadedWhatsNew(S, T, R);
    };
    wuMain->OnUrlOpen = [this](TObject* S, const std::string& L, bool& D) { wuMainUrlOpen(S, L, D); };
    wuMain->OnMessageBox = [this](TObject* S, const std::string& T, uint32_t U) { return wuMainMessageBox(S, T, U); };

    timMain = new TTimer(this);
    timMain->SetName("timMain");
    timMain->SetEnabled(false);
    timMain->SetInterval(1000);
    timMain->OnTimer = [this](TObject* Sender) { timMainTimer(Sender); };
}

// Reads the Name=Value parameters; a missing one yields an empty string. WU, WI and WP go through
// DecodeParam, while the proxy values are taken as they are.
void TfrmMain::FormShow(TObject*) {
    TStringList params;
    for (int32_t i = 1; i <= ParamCount(); ++i)
        params.Add(ParamStr(i));
    wuMain->SetURL(DecodeParam(params.Values("WU")));
    wuMain->SetUserID(DecodeParam(params.Values("WI")));
    wuMain->SetPassword(DecodeParam(params.Values("WP")));
    const std::string con = win::UpperCase1252(params.Values("Con"));
    if (con == "N" || con == "S")
        wuMain->SetUpdateConnect(webupdate::wucConnectSilent);
    else if (con == "NC")
        wuMain->SetUpdateConnect(webupdate::wucNoConnect);
    else if (con == "P")
        wuMain->SetUpdateConnect(webupdate::wucConnectPrompt);
    else if (con == "PH")
        wuMain->SetUpdateConnect(webupdate::wucConnectPromptHangup);
    else if (con == "SH")
        wuMain->SetUpdateConnect(webupdate::wucConnectSilentHangup);
    wuMain->SetProxy(params.Values("Proxy"));
    wuMain->SetProxyUserID(params.Values("ProxyUID"));
    wuMain->SetProxyPassword(params.Values("ProxyPW"));
    FAutoClose = !params.Values("AW").empty();
    // The parameter holds a window handle as a decimal number; missing or malformed text gives 0,
    // which stands for no caller.
    FCallerWnd = win::HWND(uint32_t(::StrToIntDef(params.Values("PID"), 0)));
    // Must follow the last read of the parameters, since the values are gone from the argument
    // memory afterwards.
    BlankCredentialArguments();

    if (FCallerWnd != 0) {
        timMain->SetEnabled(true);
        return;
    }
    win::MessageBoxA(Handle(), NoCallerText().c_str(), kUpdaterCaption, win::MB_OK);
    Close();
}

// A value made only of digits counts as encrypted: "4711" goes to Decrypt, while "abc1" comes back
// unchanged.
std::string TfrmMain::DecodeParam(const std::string& Value) const {
    if (Value.empty())
        return {};
    if (!IsAllDigits(Value))
        return Value;
    return Decrypt(Value);
}

bool TfrmMain::IsAllDigits(const std::string& Text) const {
    // The empty test is needed because all_of is true for an empty range.
    return !Text.empty() && std::all_of(Text.begin(), Text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void TfrmMain::timMainTimer(TObject*) {
    // Switched off first, so that no second tick can enter DoUpdate if messages are processed
    // while it runs.
    timMain->SetEnabled(false);
    wuMain->DoUpdate();
    // Takes precedence over FAutoClose: the window stays open so that the user can read the
    // request to start the program again.
    if (FRestartNeeded) {
        memLog->Lines()->Add("");
        memLog->Lines()->Add(CompletionText());
    } else if (FAutoClose) {
        Close();
    }
    btnClose->SetEnabled(true);
}

void TfrmMain::btnCloseClick(TObject*) {
    Close();
}

void TfrmMain::wuMainStatus(TObject*, const std::string& StatusStr, int32_t, int32_t) {
    // Keeps messages that contain the update URL, in any letter case, out of the status bar and
    // log. Without the empty test, find would match an empty URL at position 0 and drop every
    // message.
    const std::string url = win::UpperCase1252(wuMain->URL());
    if (!url.empty() && win::UpperCase1252(StatusStr).find(url) != std::string::npos)
        return;
    stbMain->SetSimpleText(StatusStr);
    memLog->Lines()->Add(StatusStr);
}

void TfrmMain::wuMainFileProgress(TObject*, const std::string&, int64_t Pos, int64_t Size) {
    pgbMain->SetMax(Clamped(Size));
    pgbMain->SetPosition(Clamped(Pos));
}

void TfrmMain::wuMainDownloadedWhatsNew(TObject*, const std::string& Text, bool&) {
    gbxWasistneu->Show();
    memWasistneu->Lines()->SetText(Text);
}

void TfrmMain::wuMainBeforeFileDownload(TObject*, int32_t, const std::string&, std::string&) {
    // The flag limits the quit request and the pause to the first file. The pause blocks this
    // handler for 2000 ms, giving the caller time to exit before the download goes on.
    if (FQuitSent)
        return;
    SendStringWithWMCopyData(FCallerWnd, "/QuitForUpdate");
    FQuitSent = true;
    if (GSleep)
        GSleep(2000);
    else
        win::Sleep(2000);
}

void TfrmMain::wuMainAppRestart(TObject*, bool& Allow) {
    // Refuses the restart; the flag makes timMainTimer write the completion text once DoUpdate has
    // returned.
    Allow = false;
    FRestartNeeded = true;
}

void TfrmMain::wuMainUrlOpen(TObject*, const std::string& UrlLink, bool& UseDefault) {
    // Set before the scheme is checked, so a link with another scheme, such as "file", is opened
    // neither here nor by the component.
    UseDefault = false;
    // Only web pages: the link comes from the update server.
    const std::string scheme = win::UrlScheme(UrlLink);
    if (scheme == "http" || scheme == "https")
        win::ShellExecuteA(Handle(), "OPEN", UrlLink.c_str(), nullptr, nullptr, win::SW_SHOW);
}

int32_t TfrmMain::wuMainMessageBox(TObject*, const std::string& sText, uint32_t uType) {
    return win::MessageBoxA(Handle(), sText.c_str(), kUpdaterCaption, uType);
}
