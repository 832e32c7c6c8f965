/*
 * Lets the user choose, dial, hang up and manage dial-up connections, and lets other programs
 * drive the same dialog by messages. The constructor hooks the application's window; a WM_COPYDATA
 * text arriving there is split by ExecuteCommands, which runs the commands in order and answers
 * with a DIALRES code. Connect starts a dial through MagRasCon, whose events reach
 * MagRasConStateChanged, while a timer calls UpdateStatus, where FConnected is set. FDialHandle
 * marks a dial under way and FConnHandle a connection or one being closed; HangUp and the wait in
 * ConnectItem depend on both.
 */
#include "dialup/RasDialDialog.h"

#include "Runtime/kxRegistry.h"
#include "Runtime/kxStr.h"
#include "Runtime/kxSysUtils.h"
#include "controls/kxDialogs.h"
#include "controls/kxGraphics.h"
#include "dialup/WahlfixPackage.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/CodePage.h"
#include "platform/win/Synch.h"
#include "platform/win/User.h"

#include <algorithm>

using namespace vcl;

// The position in this table is the case number in ExecuteCommands and the bound of the loop in
// CommandOf, so the three change together. The texts must be in capitals, because CommandOf
// compares them with an item raised to capitals.
const char* const DialCommands[7] = {"/?", "/DIALOG", "/HIDE", "/CONNECT", "/DISCONNECT", "/CHECKCONNECTED", "/QUIT"};

namespace {

const char* const kRasDialKey = "Software\\Velanti\\Brevalunde\\3.0\\RasDial";
// Relative to HKEY_CURRENT_USER. The key holds the entry used last, and its Profile subkeys hold
// the AutoConnect value of each entry.
const char* const kRemoteAccessKey = "RemoteAccess";

std::string Res(const char* utf8) {
    return win::Utf8ToAnsi(utf8);
}

// Resource text 64786.
std::string NoEntryText() {
    // Connect sets everything before the first line break in bold, so the first line has to stay a
    // sentence of its own.
    return Res("Es existiert keine DFÜ-Verbindung.\r\nWenn Sie über eine DSL/LAN-Verbindung verfügen,\r\n"
               "wählen Sie die E-Mail-Konto-Einstellung \"LAN-Verbindung\".\r\n");
}

// The settings menu's icon column and font.
constexpr int32_t kMenuIconWidth = 22;

void SetMenuFont(TFont* Font) {
    Font->SetName("Tahoma");
    Font->SetHeight(-11);
    Font->SetStyle({});
    Font->SetColor(clMenuText);
}

// The settings button's arrow, right of its text: a small black triangle pointing down on
// the transparent colour (the lower left pixel's).
void DropDownArrowGlyph(TBitmap* Glyph) {
    Glyph->SetSize(7, 4);
    TCanvas* canvas = Glyph->Canvas();
    canvas->Brush()->SetColor(clFuchsia);
    canvas->FillRect(TRect{0, 0, 7, 4});
    canvas->Pen()->SetColor(clBlack);
    // LineTo leaves out its end point, so the rows are 7, 5, 3 and 1 pixels wide: row 0 covers
    // columns 0 to 6, row 3 only column 3.
    for (int32_t y = 0; y < 4; ++y) {
        canvas->MoveTo(y, y);
        canvas->LineTo(7 - y, y);
    }
}

std::string Upper(std::string s) {
    for (auto& c : s)
        c = char(win::CharUpper1252(static_cast<unsigned char>(c)));
    // The cast in the loop matters for umlauts: where char is signed they are negative and would
    // not be valid codes of the 1252 table.
    return s;
}

// The command an item begins with (first in index order), or -1.
int32_t CommandOf(const std::string& Item) {
    // Only the beginning is compared, since a command can carry more text: "/connect(Home)-a"
    // gives 3.
    const std::string item = Upper(Item);
    for (int32_t i = 0; i < 7; ++i)
        if (item.rfind(DialCommands[i], 0) == 0)
            return i;
    return -1;
}

// A missing key, a missing value and a failed read all give Default, so callers need no error
// handling.
bool ReadBoolValue(const std::string& Key, const std::string& Name, bool Default) {
    try {
        TkxRegistry Reg(win::KEY_READ);
        Reg.SetRootKey(win::HKEY_CURRENT_USER);
        if (Reg.OpenKeyReadOnly(Key) && Reg.ValueExists(Name))
            return Reg.ReadBool(Name);
    } catch (const std::exception&) {
    }
    return Default;
}

// Creates the key if need be. A failure is swallowed: the setting is then not kept, but the dialog
// goes on.
void WriteBoolValue(const std::string& Key, const std::string& Name, bool Value) {
    try {
        TkxRegistry Reg;
        Reg.SetRootKey(win::HKEY_CURRENT_USER);
        if (Reg.OpenKey(Key, true))
            Reg.WriteBool(Name, Value);
    } catch (const std::exception&) {
    }
}

} // namespace

// ---- construction ---------------------------------------------------------------------

TAction* TfrmRasDial::NewAction(const char* Name, const char* Category, const std::string& Caption,
                                const std::string& Hint, bool Escape, TNotifyEvent OnExecute) {
    auto* action = new TAction(this);
    action->SetName(Name);
    action->SetCategory(Category);
    action->SetCaption(Caption);
    action->SetHint(Hint);
    // Hide, disconnect and cancel all get the Escape key. That works because SetHangupAction
    // leaves just one of them enabled, so the key does what the button shows.
    if (Escape)
        action->SetShortCut(vcl::ShortCut(win::VK_ESCAPE, {}));
    action->OnExecute = std::move(OnExecute);
    action->SetActionList(ActionList2);
    return action;
}

// The order at the end counts: controls first, then MagRasCon and the timer, then LoadEntries,
// which fills the controls from MagRasCon. The window procedure is hooked last, so a command from
// outside meets a finished dialog.
TfrmRasDial::TfrmRasDial(TComponent* AOwner) : TFlatForm(AOwner) {
    SetClientWidth(294);
    SetClientHeight(330);
    SetFormStyle(fsStayOnTop);
    OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };

    ActionList2 = new TActionList(this);
    actRasDialConnect = NewAction("actRasDialConnect", "Connection", "Ver&binden", Res("DFÜ-Verbindung herstellen"),
                                  false, [this](TObject*) { Connect(""); });
    actRasDialHide = NewAction("actRasDialHide", "Connection", Res("S&chließen"), Res("Schließen"), true,
                               [this](TObject*) { HideDialog(); });
    actNewRasConn = NewAction("actNewRasConn", "Settings", Res("Neue DFÜ-Verbindung..."),
                              Res("Eine DFÜ-Verbindung anlegen"), false, [this](TObject* S) { actNewRasConnExecute(S); });
    actEditRasConn = NewAction("actEditRasConn", "Settings", "Bearbeiten...", Res("DFÜ-Verbindung bearbeiten"), false,
                               [this](TObject* S) { actEditRasConnExecute(S); });
    actDeleteRasConn = NewAction("actDeleteRasConn", "Settings", Res("Löschen"), Res("DFÜ-Verbindung löschen"), false,
                                 [this](TObject* S) { actDeleteRasConnExecute(S); });
    actRenameRasConn = NewAction("actRenameRasConn", "Settings", "Umbenennen", Res("DFÜ-Verbindunge umbenennen"),
                                 false, [this](TObject* S) { actRenameRasConnExecute(S); });
    actRasDialDisconnect = NewAction("actRasDialDisconnect", "Connection", "&Trennen", Res("DFÜ-Verbindung trennen"),
                                     true, [this](TObject*) { HangUp(); });
    actRasDialDisconnect->SetEnabled(false);
    actRasDialCancel = NewAction("actRasDialCancel", "Connection", "&Abbrechen", "Vorgang abbrechen", true,
                                 [this](TObject*) { HangUp(); });
    actRasDialCancel->SetEnabled(false);
    // Replaces the base form's close action, so the title bar button only hides the dialog;
    // closing it would end the program.
    btnXClose->SetAction(actRasDialHide);

    Image = new TImage(this);
    Image->SetName("Image");
    Image->SetParent(this);
    Image->SetBounds(13, 33, 32, 32);
    Image->SetAutoSize(true);
    Image->SetTransparent(true);

    auto label = [this](const char* name, int32_t l, int32_t t, int32_t w, int32_t h, const std::string& text) {
        auto* lbl = new TkxLabel(this);
        lbl->SetName(name);
        lbl->SetParent(this);
        lbl->SetBounds(l, t, w, h);
        lbl->SetCaption(text);
        lbl->SetTransparent(true);
        return lbl;
    };
    lblTopHint = label("lblTopHint", 60, 30, 189, 39,
                       Res("Wählen Sie den Dienst, mit dem Sie\r\nverbunden werden möchten und geben\r\n"
                           "Sie Benutzernamen und Kennwort an."));
    lblRasAccounts = label("lblRasAccounts", 7, 82, 65, 13, "Verbi&nden mit");
    comRasAccounts = new TComboBox(this);
    comRasAccounts->SetName("comRasAccounts");
    comRasAccounts->SetParent(this);
    comRasAccounts->SetBounds(82, 79, 205, 17);
    comRasAccounts->SetStyle(csDropDownList);
    comRasAccounts->SetDropDownCount(8);
    comRasAccounts->SetTabOrder(5);
    comRasAccounts->OnChange = [this](TObject* S) { comRasAccountsChange(S); };
    lblRasAccounts->SetFocusControl(comRasAccounts);

    lblUser = label("lblUser", 7, 100, 69, 13, "Ben&utzername");
    edtUser = new TEdit(this);
    edtUser->SetName("edtUser");
    edtUser->SetParent(this);
    edtUser->SetBorderStyle(bsNone);
    edtUser->SetAutoSize(false);
    edtUser->SetBounds(82, 97, 205, 17);
    edtUser->SetTabOrder(7);
    lblUser->SetFocusControl(edtUser);

    lblPassword = label("lblPassword", 7, 118, 46, 13, "Kenn&wort");
    // Serves as the border of the borderless password field, which starts one pixel further right
    // and down. edtPasswordEnterExit colours it by the focus.
    shpPassword = new TShape(this);
    shpPassword->SetName("shpPassword");
    shpPassword->SetParent(this);
    shpPassword->SetBounds(82, 115, 204, 17);
    shpPassword->Pen()->SetColor(clBtnShadow);
    edtPassword = new TEdit(this);
    edtPassword->SetName("edtPassword");
    edtPassword->SetParent(this);
    edtPassword->SetBorderStyle(bsNone);
    edtPassword->SetAutoSize(false);
    edtPassword->SetBounds(83, 116, 203, 16);
    edtPassword->SetTabOrder(6);
    edtPassword->OnEnter = [this](TObject* S) { edtPasswordEnterExit(S); };
    edtPassword->OnExit = [this](TObject* S) { edtPasswordEnterExit(S); };
    lblPassword->SetFocusControl(edtPassword);

    cbxSavePW = new TkxCheckBox(this);
    cbxSavePW->SetName("cbxSavePW");
    cbxSavePW->SetParent(this);
    cbxSavePW->SetBounds(82, 139, 113, 17);
    cbxSavePW->SetCaption("Kennwort &speichern");
    cbxSavePW->SetChecked(true);
    cbxSavePW->SetTabOrder(4);
    cbxAutoConnect = new TkxCheckBox(this);
    cbxAutoConnect->SetName("cbxAutoConnect");
    cbxAutoConnect->SetParent(this);
    cbxAutoConnect->SetBounds(82, 159, 183, 17);
    cbxAutoConnect->SetCaption("&Verbindung automatisch herstellen");
    cbxAutoConnect->SetTabOrder(3);
    cbxAutoConnect->OnClick = [this](TObject* S) { cbxAutoConnectClick(S); };

    auto button = [this](const char* name, int32_t l, int32_t order) {
        auto* b = new TkxButton(this);
        b->SetName(name);
        b->SetParent(this);
        b->SetBounds(l, 186, 90, 23);
        b->SetTabOrder(order);
        return b;
    };
    btnDial = button("btnDial", 7, 0);
    btnDial->SetAction(actRasDialConnect);
    btnDial->SetDefault(true);
    btnSettings = button("btnSettings", 102, 2);
    btnSettings->SetCaption("&Einstellungen...");
    btnSettings->SetLayout(blGlyphRight);
    {
        TBitmap arrow;
        DropDownArrowGlyph(&arrow);
        btnSettings->SetGlyph(&arrow);
    }
    btnHangup = button("btnHangup", 197, 1);
    // This one button closes, disconnects or cancels, depending on the action SetHangupAction last
    // returned for it. It starts with hiding, as nothing is connected yet.
    btnHangup->SetAction(actRasDialHide);

    popSettings = new TPopupMenu(this);
    popSettings->SetName("popSettings");
    popSettings->SetOwnerDraw(true);
    // The null entry becomes a disabled, invisible item without an action, which holds the third
    // place in the menu. Its cast is needed because a bare nullptr has another type and the list's
    // element type could not be deduced.
    for (TAction* a : {actNewRasConn, actEditRasConn, (TAction*)nullptr, actRenameRasConn, actDeleteRasConn}) {
        auto* item = new TMenuItem(popSettings);
        item->OnMeasureItem = [this](TObject* S, TCanvas* C, int32_t& W, int32_t& H) {
            popSettingsMeasureItem(S, C, W, H);
        };
        item->OnAdvancedDrawItem = [this](TObject* S, TCanvas* C, const TRect& R, TOwnerDrawState State) {
            popSettingsDrawItem(S, C, R, State);
        };
        if (a) {
            item->SetAction(a);
        } else {
            item->SetCaption("Kopieren");
            item->SetEnabled(false);
            item->SetVisible(false);
        }
        popSettings->Items()->Add(item);
    }
    btnSettings->SetDropdownMenu(popSettings); // pops up below the button

    panLog = new TkxPanel(this);
    panLog->SetName("panLog");
    panLog->SetParent(this);
    panLog->SetBounds(7, 216, 279, 106);
    panLog->SetCaption(" ");
    panLog->SetParentColor(true);
    panLog->SetTabOrder(8);
    memLog = new TMemo(panLog);
    memLog->SetName("memLog");
    memLog->SetParent(panLog);
    memLog->SetAlign(alClient);
    memLog->SetBorderStyle(bsNone);
    memLog->SetReadOnly(true);
    memLog->SetParentColor(true);

    BackGround = new TkxBackGround(this);
    BackGround->BkColor()->SetBeginColor(clWhite);
    BackGround->BkColor()->SetEndColor(clBtnFace);
    BackGround->BkColor()->SetFillStyle(fsVert);
    BackGround->BkAnimate()->SetSpeed(700);

    MagRasCon = new ras::TMagRasCon(this);
    MagRasCon->OnStateChanged = [this](TObject* S) { MagRasConStateChanged(S); };
    // Polling once a second also notices connections that were opened or closed outside this
    // dialog.
    TimerStatus = new TkxTimer(this);
    TimerStatus->SetInterval(1000);
    TimerStatus->SetOnTimer([this](TObject*) { UpdateStatus(); });

    SetCaption("");
    // Comes before LoadSettings because UpdateLayout makes the present size the minimum; after it,
    // a large saved window could not be made smaller again.
    UpdateLayout();
    LoadSettings();
    LoadEntries();
    TimerStatus->SetEnabled(true);
    // The old procedure is kept for two uses: RasDialWndProc passes other messages on to it, and
    // the destructor puts it back.
    if (Application && Application->Handle() != 0) {
        FOldWndProc = win::SetWindowProc(Application->Handle(),
                                         [this](win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) {
                                             return RasDialWndProc(h, m, w, l);
                                         });
        FProcInstalled = true;
    }
}

TfrmRasDial::~TfrmRasDial() {
    // The hook captures this object, so it is removed before anything is taken down; a later
    // message would otherwise call into a destroyed form.
    if (FProcInstalled && Application && Application->Handle() != 0)
        win::SetWindowProc(Application->Handle(), FOldWndProc);
    // Runs while the controls still exist, because the settings are read from them.
    FormDestroy(this);
}

// ---- window -------------------------------------------------------------------------

std::string TfrmRasDial::GetCaption() const {
    return TFlatForm::GetCaption();
}

// An empty value gives the bare title and "Online" gives the title, a dash and "Online". A value
// that already contains the title is taken as it is, so setting GetCaption's result again does not
// double it.
void TfrmRasDial::SetCaption(const std::string& Value) {
    const std::string title = Res("DFÜ-Verbindung");
    if (Value.empty())
        TFlatForm::SetCaption(title);
    else if (Value.find(title) != std::string::npos)
        TFlatForm::SetCaption(Value);
    else
        TFlatForm::SetCaption(title + " - " + Value);
}

void TfrmRasDial::UpdateLayout() {
    TFlatForm::UpdateLayout();
    if (!comRasAccounts)
        return; // the base constructor's call: the controls come later
    // Has to follow the base call, which lowers the minimum to its own small values. The present
    // size then becomes the smallest one allowed.
    Constraints()->SetMinHeight(Height());
    Constraints()->SetMinWidth(Width());
    wahlfix::RecenterForm(this);
    // With 0 here the next state reported counts as a change, unless it is 0 itself.
    FLastState = 0;
    edtPassword->SetPasswordChar(C_PASSWORDCHAR());
    if (Application)
        Image->Picture()->Assign(Application->Icon());
    memLog->SetColor(NewColor(clBtnFace, 60));
    for (TControl* c : std::initializer_list<TControl*>{comRasAccounts, edtUser, shpPassword, edtPassword})
        c->SetAnchors({akLeft, akTop, akRight});
    panLog->SetAnchors({akLeft, akTop, akRight, akBottom});
}

void TfrmRasDial::LoadSettings() {
    // The present bounds are the defaults, so a part that is missing or no number keeps its value.
    TkxFormBounds rect = GetFormBounds();
    try {
        TkxRegistry Reg(win::KEY_READ);
        Reg.SetRootKey(win::HKEY_CURRENT_USER);
        if (Reg.OpenKeyReadOnly(kRasDialKey) && Reg.ValueExists("WndRect")) {
            const std::string text = Reg.ReadString("WndRect", "");
            int32_t* parts[4] = {&rect.Left, &rect.Top, &rect.Width, &rect.Height};
            size_t start = 0;
            // Reads up to four numbers parted by semicolons, in the order SaveSettings writes
            // them. With "10;20" the second search finds no semicolon, end becomes 5 and start 6,
            // which is past the text: Left and Top are set, Width and Height stay. An empty part,
            // as in "10;;300", leaves Top alone.
            for (int i = 0; i < 4 && start <= text.size(); ++i) {
                size_t end = text.find(';', start);
                if (end == std::string::npos)
                    end = text.size();
                *parts[i] = ::StrToIntDef(Trim(text.substr(start, end - start)), *parts[i]);
                start = end + 1;
            }
        }
    } catch (const std::exception&) {
    }
    SetFormBounds(rect);
}

// The order left, top, width, height and the semicolons must match what LoadSettings reads.
void TfrmRasDial::SaveSettings() {
    const TkxFormBounds r = GetFormBounds();
    try {
        TkxRegistry Reg;
        Reg.SetRootKey(win::HKEY_CURRENT_USER);
        if (Reg.OpenKey(kRasDialKey, true))
            Reg.WriteString("WndRect", std::to_string(r.Left) + ";" + std::to_string(r.Top) + ";" +
                                           std::to_string(r.Width) + ";" + std::to_string(r.Height));
    } catch (const std::exception&) {
    }
}

void TfrmRasDial::DoShow() {
    TFlatForm::DoShow();
    wahlfix::HideApplication();
}

// Closing the form ends the whole program. HideDialog is the way to put it out of sight and keep
// it ready for commands.
void TfrmRasDial::FormClose(TObject*, TCloseAction&) {
    if (Application)
        Application->Terminate();
}

void TfrmRasDial::FormDestroy(TObject*) {
    SaveEntrySettings();
    SaveSettings();
}

void TfrmRasDial::edtPasswordEnterExit(TObject*) {
    shpPassword->Pen()->SetColor(CL_FOCUSFRAMES(edtPassword->Focused()));
}

void TfrmRasDial::popSettingsMeasureItem(TObject* Sender, TCanvas* ACanvas, int32_t& Width, int32_t& Height) {
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    if (!item)
        return;
    if (item->IsLine()) {
        Height = 3;
        return;
    }
    SetMenuFont(ACanvas->Font());
    // Icon column, 8 pixels before the text, the text and 16 after it: a text of 60 pixels gives
    // 106. The ampersand is stripped first because it is not drawn as a character.
    Width = kMenuIconWidth + 8 + ACanvas->TextWidth(StripHotkey(item->Caption())) + 16;
    // Never lower than the icon column is wide: a text height of 13 gives 21, which is raised to
    // 22.
    Height = std::max<int32_t>(ACanvas->TextHeight("Wg") + 8, kMenuIconWidth);
}

void TfrmRasDial::popSettingsDrawItem(TObject* Sender, TCanvas* ACanvas, const TRect& ARect, TOwnerDrawState State) {
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    if (!item)
        return;
    const TRect icon{ARect.Left, ARect.Top, ARect.Left + kMenuIconWidth, ARect.Bottom};
    const TRect text{icon.Right, ARect.Top, ARect.Right, ARect.Bottom};
    // The two backgrounds are painted first, then the selection over both, then the text; any
    // other order would cover what was drawn before.
    ACanvas->Brush()->SetStyle(bsSolid);
    ACanvas->Brush()->SetColor(clBtnFace);
    ACanvas->FillRect(icon);
    ACanvas->Brush()->SetColor(clWindow);
    ACanvas->FillRect(text);
    if (item->IsLine()) {
        const int32_t y = (ARect.Top + ARect.Bottom) / 2;
        ACanvas->Pen()->SetColor(clBtnShadow);
        ACanvas->MoveTo(text.Left + 4, y);
        ACanvas->LineTo(ARect.Right, y);
        return;
    }
    if (State.Contains(odSelected)) {
        // Dimmed to 30 per cent of the highlight.
        ACanvas->Brush()->SetColor(NewColor(clHighlight, 70));
        ACanvas->Pen()->SetColor(clHighlight);
        ACanvas->Rectangle(ARect);
    }
    SetMenuFont(ACanvas->Font());
    ACanvas->Font()->SetColor(State.Contains(odDisabled) ? clGrayText : clMenuText);
    // A clear brush keeps the text from filling a box behind itself, which would show on a
    // selected item.
    ACanvas->Brush()->SetStyle(bsClear);
    TRect r{text.Left + 8, text.Top, text.Right - 4, text.Bottom};
    ::DrawText(ACanvas->Handle(), item->Caption(), r, win::DT_SINGLELINE | win::DT_VCENTER | win::DT_LEFT);
}

void TfrmRasDial::Log(const std::string& Line) {
    memLog->Lines()->Add(Line);
}

void TfrmRasDial::ShowDialogNow() {
    // Show runs DoShow, which calls HideApplication, so ShowApplication has to come after it to
    // have the last word. HandleMessage then gives the message queue a turn before a dial may
    // follow.
    Show();
    wahlfix::ShowApplication();
    if (Application)
        Application->HandleMessage();
}

// ---- message protocol and commands ---------------------------------------------------

win::LRESULT TfrmRasDial::RasDialWndProc(win::HWND Window, win::UINT Message, win::WPARAM wParam,
                                         win::LPARAM lParam) {
    // Everything but WM_COPYDATA belongs to the application and goes on to its former procedure
    // unchanged.
    if (Message != win::WM_COPYDATA)
        return win::CallWindowProcA(FOldWndProc, Window, Message, wParam, lParam);
    const auto* data = reinterpret_cast<const win::COPYDATASTRUCT*>(lParam);
    auto textOf = [data] {
        if (!data || data->cbData == 0 || !data->lpData)
            return std::string();
        // The sender's block need not end in a null: the text stops at the first null or after
        // cbData bytes, whichever comes first. It is copied because the block is valid only while
        // this message is handled.
        const char* p = static_cast<const char*>(data->lpData);
        return std::string(p, std::find(p, p + data->cbData, '\0'));
    };
    std::string text;
    // A number above WMCD_COMMANDLINE carries a bit mask in the difference; otherwise the data
    // itself is the command text. The comparison also keeps the subtraction from running below
    // zero.
    if (data && data->dwData > WMCD_COMMANDLINE) {
        const uint64_t bits = data->dwData - WMCD_COMMANDLINE;
        // The bits have no order of their own, so this sequence sets it: showing comes before
        // connecting, and quitting comes last because nothing after it would run. The dialog and
        // connect bits with the data "(Home)" give "/DIALOG,/CONNECT(Home)".
        std::vector<std::string> items;
        if (bits & DIALCMD_DIALOG)
            items.push_back("/DIALOG");
        if (bits & DIALCMD_CONNECT)
            items.push_back("/CONNECT" + textOf());
        if (bits & DIALCMD_CHECKCONNECTED)
            items.push_back("/CHECKCONNECTED");
        if (bits & DIALCMD_DISCONNECT)
            items.push_back("/DISCONNECT");
        if (bits & DIALCMD_HIDE)
            items.push_back("/HIDE");
        if (bits & DIALCMD_QUIT)
            items.push_back("/QUIT");
        for (size_t i = 0; i < items.size(); ++i)
            text += (i ? "," : "") + items[i];
    } else {
        text = textOf();
    }
    // Without a command the answer is the application's window handle, or 0, and not a DIALRES
    // code.
    if (text.empty())
        return win::LRESULT(Application ? Application->Handle() : 0);
    return ExecuteCommands(text);
}

// Runs the commands from left to right and returns one code for all of them. The sender waits
// meanwhile, and /CONNECT can keep it waiting until the attempt has ended. Unknown items are
// skipped; if there is nothing else the result is DIALRES_NONE.
int32_t TfrmRasDial::ExecuteCommands(const std::string& Text) {
    wahlfix::HideApplication();
    // The class library's comma text: blanks around an item end an unquoted one, a quoted
    // one runs to its closing quote ("" standing for one).
    TStringList list;
    list.SetCommaText(Text);
    std::vector<std::string> items;
    for (int32_t i = 0; i < list.Count(); ++i)
        items.push_back(list.Strings(i));
    int32_t result = DIALRES_NONE;
    bool showLater = false;
    // For commands with no outcome of their own: it fills in a result only if none is there yet.
    // So "/CONNECT(Home),/HIDE" returns the result of the connecting, whereas /DISCONNECT and
    // /CHECKCONNECTED replace an earlier one.
    auto done = [&result] {
        if (result == DIALRES_NONE)
            result = DIALRES_DONE;
    };
    for (size_t i = 0; i < items.size(); ++i) {
        switch (CommandOf(items[i])) {
        case 0: done(); break;
        case 1:
            // Shown at once only as the last command. Otherwise the wish is just noted for a
            // following /CONNECT; with "/DIALOG,/HIDE" the window does not appear at all.
            if (i + 1 == items.size())
                ShowDialogNow();
            else
                showLater = true;
            done();
            break;
        case 2:
            HideDialog();
            done();
            break;
        case 3: result = ConnectItem(items[i], showLater); break;
        case 4:
            HangUp();
            result = DIALRES_DONE;
            break;
        // Answers from the last UpdateStatus and does not ask the system again.
        case 5: result = FConnected ? DIALRES_CONNECTED : DIALRES_NOTCONNECTED; break;
        case 6:
            done();
            // Closing ends the program, so items after /QUIT are dropped.
            Close();
            return result;
        default: break;
        }
    }
    return result;
}

// Selects or dials the entry named in Item and then waits for the outcome. An existing connection
// counts as success, whichever entry it belongs to.
int32_t TfrmRasDial::ConnectItem(std::string Item, bool ShowLater) {
    if (FConnected)
        return DIALRES_DONE;
    if (ShowLater)
        ShowDialogNow();
    std::string mode;
    // The ending chooses the way: -A dials at once, -M only selects and leaves dialling to the
    // user, and without either the entry's AutoConnect setting decides. "/CONNECT(Home)-a" gives
    // mode "-A" and leaves "/CONNECT(Home)", from which the entry Home is taken.
    if (Item.size() >= 2) {
        const std::string tail = Upper(Item.substr(Item.size() - 2));
        if (tail == "-M" || tail == "-A") {
            mode = tail;
            Item.resize(Item.size() - 2);
        }
    }
    std::string entry;
    // A bare /CONNECT has no brackets to read. The name stays empty, and SelectEntry then keeps
    // the current selection.
    if (Item.size() > std::string("/CONNECT").size())
        entry = wahlfix::GetBracketedText(Item, wahlfix::brRound);
    // HideDialog sets this flag, also for a /HIDE earlier in the same text, so it is cleared
    // before the new wait begins.
    FWaitAbandoned = false;
    if (mode == "-A") {
        Connect(entry);
    } else if (mode == "-M") {
        SelectEntry(entry);
    } else {
        SelectEntry(entry);
        // Asks for the selected entry and not the named one, since the name may be empty. An
        // unknown name clears the selection, so the answer is false and the dialog is left to the
        // user.
        if (ReadAutoConnect(GetSelectedEntry()))
            Connect(entry);
        else if (!ShowLater && !Showing())
            ShowDialogNow();
    }
    // A hidden dialog whose attempt has stopped ends the wait: nobody could finish it.
    auto stopped = [this] { return !Visible() && FDialHandle == 0 && FConnHandle == 0 && !FConnected; };
    // Handling messages here keeps the timer, the dial events and the buttons working during the
    // wait; without them FConnected could never change. After a failed dial FConnHandle stays set
    // until UpdateStatus finds no connection, and only then does a hidden dialog count as stopped.
    while (Application && !Application->Terminated() && !FConnected && !FWaitAbandoned && !stopped())
        Application->HandleMessage();
    return FConnected ? DIALRES_DONE : DIALRES_FAILED;
}

// ---- dialling ------------------------------------------------------------------------

uint32_t TfrmRasDial::StartDial() {
    // Cleared before each try, so a second one does not start with the handle of the first.
    FDialHandle = 0;
    return MagRasCon->Dial(FDialHandle);
}

void TfrmRasDial::Connect(const std::string& Entry) {
    // UpdateStatus sets this flag for connections made elsewhere too, so no second dial starts
    // beside one of those.
    if (FConnected)
        return;
    SelectEntry(Entry);
    if (comRasAccounts->Items()->Count() == 0) {
        std::string text = NoEntryText();
        // The message box is told to read HTML, so the end of the bold part goes in at the first
        // line break, followed by an empty line. The matching start tag is put in front of the
        // text below.
        const size_t br = text.find("\r\n");
        if (br != std::string::npos)
            text.replace(br, 2, "</b>\r\n\r\n");
        wahlfix::MsgBox(this, "<b>" + text, MB_OK | MB_ICONWARNING | wahlfix::MB_HTML);
        return;
    }
    if (GetSelectedEntry().empty()) {
        wahlfix::MsgWarn(Res("Bitte wählen Sie zunächst eine DFÜ-Verbindung aus."));
        FocusToCtrl(comRasAccounts);
        return;
    }
    // Besides storing the settings this hands the user name and password in the fields to
    // MagRasCon, so the dial uses what the user sees.
    SaveEntrySettings();
    FDialEntry = GetSelectedEntry();
    // The polling rests during the dial. MagRasConStateChanged starts it again once the dial has
    // succeeded or failed, and the error branch below does so when the dial cannot even begin.
    TimerStatus->SetEnabled(false);
    actRasDialConnect->SetEnabled(false);
    MagRasCon->SetEntryName(FDialEntry);
    // With no number given, RAS takes the one stored in the phone book entry.
    MagRasCon->SetPhoneNumber("");
    FLastState = 0; // every state of the new dial is reported, also one equal to the last
    Log("Wahlvorgang...");
    Log(vcl::Format("Versuche Verbindung zu \"%s\" herzustellen", {FDialEntry}));
    uint32_t rc = StartDial();
    // This error gets one more try after a second. MagRasConStateChanged writes no log line for
    // it, so the first failure stays out of the log.
    if (rc == ras::ERROR_INVALID_PORT_HANDLE) {
        Wait(1000);
        rc = StartDial();
    }
    // A port that is already open is not treated as a failure; the dialog goes on to offer Cancel
    // as for a started dial.
    if (rc != 0 && rc != ras::ERROR_PORT_ALREADY_OPEN) {
        const std::string status = MagRasCon->StatusStr();
        Log(status.empty() ? "Einwahl ist fehlgeschlagen" : "Einwahl ist fehlgeschlagen: " + status);
        MsgBeep(MB_ICONWARNING);
        TimerStatus->SetEnabled(true);
        actRasDialConnect->SetEnabled(true);
        return;
    }
    btnHangup->SetAction(SetHangupAction(2));
}

void TfrmRasDial::MagRasConStateChanged(TObject*) {
    const uint16_t s = MagRasCon->ConnectState();
    // A state reported again is dropped, so it adds no second line to the log.
    if (s == FLastState)
        return;
    FLastState = s;
    const std::string line = s == ras::ERROR_INVALID_PORT_HANDLE ? std::string() : MagRasCon->StatusStr();
    if (!Trim(line).empty())
        Log(line);
    // The comparison with RASCS_Connected also takes in the error codes, which are smaller
    // numbers. After a failed dial the title therefore stays at "Einwahl" until UpdateStatus sets
    // it to "Offline".
    if (s == ras::RASCS_Connected)
        SetCaption("Online");
    else if (s == ras::RASCS_Disconnected)
        SetCaption("Offline");
    else if (s < ras::RASCS_Connected)
        SetCaption("Einwahl");
    if (FDialHandle != 0) {
        // The handle moves from dial to connection, so HangUp and UpdateStatus find it in
        // FConnHandle from now on.
        if (s == ras::RASCS_Connected) {
            FConnHandle = FDialHandle;
            FDialHandle = 0;
            TimerStatus->SetEnabled(true);
        } else if ((s >= 601 && s <= 4095) || s == ras::RASCS_Disconnected) {
            // A failed dial moves its handle as well: UpdateStatus resets the buttons only when
            // FConnHandle is set and the list of connections is empty. RAS also needs the hang-up,
            // because a failed dial keeps its handle open until then.
            FConnHandle = FDialHandle;
            FDialHandle = 0;
            MagRasCon->HangUp(FConnHandle, 3000, 50, false);
            TimerStatus->SetEnabled(true);
        }
    }
}

// Brings the dialog in line with the connections the system reports, whoever opened them. Only the
// first one in the list is followed.
void TfrmRasDial::UpdateStatus() {
    MagRasCon->GetConnections();
    const auto& list = MagRasCon->Connections();
    FConnected = !list.empty();
    if (list.empty()) {
        // A handle with no connection left means that one has just ended or a dial has failed.
        // Clearing it makes this reset run once and not at each tick of the timer.
        if (FConnHandle != 0) {
            FConnHandle = 0;
            FDialEntry.clear();
            btnHangup->SetAction(SetHangupAction(0));
            actRasDialConnect->SetEnabled(true);
            SetCaption("Offline");
            Log("Offline");
        }
        return;
    }
    // Done only on a change, so the user's own choice in the list is not overwritten every second.
    if (MagRasCon->ConnectionsChanged()) {
        FConnHandle = list[0].hrasconn;
        FConnectedEntry = list[0].szEntryName;
        // The active connection may be missing from the phone book list; it is added because
        // SelectEntry would otherwise clear the selection.
        if (comRasAccounts->Items()->IndexOf(FConnectedEntry) < 0)
            comRasAccounts->Items()->Add(FConnectedEntry);
        SelectEntry(FConnectedEntry);
        btnHangup->SetAction(SetHangupAction(1));
        actRasDialConnect->SetEnabled(false);
        // Logged only for a connection this dialog did not dial; its own dial has been reported
        // step by step already.
        if (FDialEntry != FConnectedEntry)
            Log(vcl::Format(Res("Aktive DFÜ-Verbindung: %0:s"), {FConnectedEntry}));
    }
    MagRasCon->GetConnectStatus(FConnHandle);
}

void TfrmRasDial::HangUp() {
    // With neither a connection nor a dial there is nothing to end.
    if (FConnHandle == 0 && FDialHandle == 0)
        return;
    btnHangup->SetAction(SetHangupAction(0));
    actRasDialConnect->SetEnabled(true);
    // While dialling there is only the dial handle. It is copied and not moved, so
    // MagRasConStateChanged still sees the dial as open and finishes it when the end is reported.
    // FConnHandle stays set until UpdateStatus reports "Offline".
    if (FConnHandle == 0)
        FConnHandle = FDialHandle;
    MagRasCon->HangUp(FConnHandle, 3000, 50, true);
}

void TfrmRasDial::HideDialog() {
    SaveEntrySettings();
    // Ends the wait in ConnectItem, which then returns DIALRES_FAILED unless the connection
    // stands.
    FWaitAbandoned = true;
    Hide();
    wahlfix::HideApplication();
}

// Picks the action for btnHangup: 0 hides, 1 disconnects, 2 cancels a dial. Values outside are
// moved to the nearest one, so 5 gives 2. The other two are disabled, which keeps the shared
// Escape key unambiguous.
TAction* TfrmRasDial::SetHangupAction(int32_t Kind) {
    TAction* actions[3] = {actRasDialHide, actRasDialDisconnect, actRasDialCancel};
    TAction* chosen = actions[std::clamp(Kind, 0, 2)];
    for (TAction* a : actions)
        a->SetEnabled(a == chosen);
    return chosen;
}

// ---- entries -------------------------------------------------------------------------

void TfrmRasDial::SelectEntry(const std::string& Entry) {
    if (Entry.empty())
        return;
    // Case is ignored in the search. A name that is not in the list ends as -1 and clears the
    // selection, unlike an empty name, which leaves it as it is.
    int32_t found = -1;
    for (int32_t i = 0; i < comRasAccounts->Items()->Count(); ++i)
        if (AnsiSameText(comRasAccounts->Items()->Strings(i), Entry)) {
            found = i;
            break;
        }
    // Setting the index in code does not raise OnChange, so user name and password stay until
    // comRasAccountsChange is called.
    comRasAccounts->SetItemIndex(found);
}

std::string TfrmRasDial::GetSelectedEntry() const {
    const int32_t i = comRasAccounts->ItemIndex();
    // An empty text stands for no selection, and the callers test for that.
    return i >= 0 ? comRasAccounts->Items()->Strings(i) : std::string();
}

void TfrmRasDial::LoadEntries() {
    memLog->Clear();
    // Must come before an entry is selected, because comRasAccountsChange shows the stored
    // password only if this box is checked.
    cbxSavePW->SetChecked(ReadSavePassword());
    comRasAccounts->Clear();
    if (!MagRasCon->RasAvailable()) {
        Log(vcl::Format("%s ist nicht installiert.", {std::string("RASAPI32.DLL")}));
        return;
    }
    MagRasCon->GetPhoneBookEntries();
    for (const auto& name : MagRasCon->PhoneBookEntries())
        comRasAccounts->Items()->Add(name);
    const bool any = comRasAccounts->Items()->Count() > 0;
    for (TControl* c : std::initializer_list<TControl*>{lblRasAccounts, comRasAccounts, lblUser, edtUser, lblPassword,
                                                        edtPassword, cbxSavePW, cbxAutoConnect})
        c->SetEnabled(any);
    // The action for a new entry is left out on purpose of this list: with an empty phone book it
    // is the way to get a first one.
    for (TAction* a : {actRasDialConnect, actEditRasConn, actDeleteRasConn, actRenameRasConn})
        a->SetEnabled(any);
    if (!any)
        Log(NoEntryText());
    else
        SelectProfileEntry();
    // An active connection takes precedence over the stored choice, so it is looked for after the
    // selection.
    UpdateStatus();
    TimerStatus->SetEnabled(true);
}

void TfrmRasDial::SelectProfileEntry() {
    std::string name;
    try {
        TkxRegistry Reg(win::KEY_READ);
        Reg.SetRootKey(win::HKEY_CURRENT_USER);
        // The first value that exists wins, even an empty one. SaveEntrySettings writes the one
        // looked for first, so this dialog's last choice comes before the other two.
        if (Reg.OpenKeyReadOnly(kRemoteAccessKey))
            for (const char* value : {"BrevalundeProfile", "Default", "InternetProfile"})
                if (Reg.ValueExists(value)) {
                    name = Reg.ReadString(value, "");
                    break;
                }
    } catch (const std::exception&) {
    }
    SelectEntry(name);
    // Without a name, or with one that is no longer in the list, the last entry is taken: of three
    // entries, index 2.
    if (name.empty() || comRasAccounts->ItemIndex() < 0)
        comRasAccounts->SetItemIndex(comRasAccounts->Items()->Count() - 1);
    comRasAccountsChange(comRasAccounts);
}

void TfrmRasDial::comRasAccountsChange(TObject*) {
    const std::string entry = GetSelectedEntry();
    if (entry.empty())
        return;
    // Comes first because GetDialParams reads for this entry, and cbxAutoConnectClick later stores
    // its value under the same name.
    MagRasCon->SetEntryName(entry);
    // Anything but 0 is an error. The fields are emptied so that they do not show the data of the
    // entry selected before.
    if (MagRasCon->GetDialParams() != 0) {
        edtUser->SetText("");
        edtPassword->SetText("");
        return;
    }
    edtUser->SetText(MagRasCon->UserName());
    edtPassword->SetText(cbxSavePW->Checked() ? MagRasCon->Password() : std::string());
    cbxAutoConnect->SetChecked(ReadAutoConnect(entry));
}

void TfrmRasDial::SaveEntrySettings() {
    const std::string entry = GetSelectedEntry();
    if (entry.empty())
        return;
    MagRasCon->SetEntryName(entry);
    MagRasCon->SetUserName(edtUser->Text());
    // With the box unchecked an empty password is handed over for storing, so the typed one is not
    // kept with the entry.
    MagRasCon->SetPassword(cbxSavePW->Checked() ? edtPassword->Text() : std::string());
    WriteSavePassword(cbxSavePW->Checked());
    MagRasCon->SetDialParams();
    // Puts the typed password back after storing, because a dial that follows still needs it.
    if (!cbxSavePW->Checked())
        MagRasCon->SetPassword(edtPassword->Text());
    try {
        TkxRegistry Reg;
        Reg.SetRootKey(win::HKEY_CURRENT_USER);
        // SelectProfileEntry reads this value first, so the entry is selected again at the next
        // start and after each LoadEntries.
        if (Reg.OpenKey(kRemoteAccessKey, true))
            Reg.WriteString("BrevalundeProfile", entry);
    } catch (const std::exception&) {
    }
}

void TfrmRasDial::cbxAutoConnectClick(TObject*) {
    WriteAutoConnect(MagRasCon->EntryName(), cbxAutoConnect->Checked());
}

bool TfrmRasDial::ReadAutoConnect(const std::string& Entry) {
    // An empty name would address the Profile key itself and no entry's subkey.
    if (Entry.empty())
        return false;
    return ReadBoolValue(std::string(kRemoteAccessKey) + "\\Profile\\" + Entry, "AutoConnect", false);
}

void TfrmRasDial::WriteAutoConnect(const std::string& Entry, bool Value) {
    if (!Entry.empty())
        WriteBoolValue(std::string(kRemoteAccessKey) + "\\Profile\\" + Entry, "AutoConnect", Value);
}

bool TfrmRasDial::ReadSavePassword() {
    // Until the user has decided otherwise, passwords are saved.
    return ReadBoolValue(kRasDialKey, "SavePW", true);
}

void TfrmRasDial::WriteSavePassword(bool Value) {
    WriteBoolValue(kRasDialKey, "SavePW", Value);
}

// ---- entry actions -------------------------------------------------------------------

void TfrmRasDial::actNewRasConnExecute(TObject*) {
    SaveEntrySettings();
    // A copy of the names, taken before LoadEntries reads them anew; the comparison below needs
    // the old state.
    const std::vector<std::string> before = MagRasCon->PhoneBookEntries();
    if (MagRasCon->CreatePhonebook(Handle()) != 0) {
        wahlfix::MsgBox(this, MagRasCon->StatusStr(), MB_OK | MB_ICONERROR);
        return;
    }
    LoadEntries();
    // The new entry is the first name that was not there before: with A and C before and A, B and
    // C now, index 1. If nothing is new, the selection made by LoadEntries stays.
    for (int32_t i = 0; i < comRasAccounts->Items()->Count(); ++i)
        if (std::find(before.begin(), before.end(), comRasAccounts->Items()->Strings(i)) == before.end()) {
            comRasAccounts->SetItemIndex(i);
            comRasAccountsChange(comRasAccounts);
            break;
        }
}

void TfrmRasDial::actEditRasConnExecute(TObject*) {
    const std::string entry = GetSelectedEntry();
    if (entry.empty())
        return;
    // Also stores this entry as the last one used, which is how LoadEntries finds it again after
    // the editing.
    SaveEntrySettings();
    MagRasCon->SetEntryName(entry);
    if (MagRasCon->EditPhonebook(Handle()) != 0) {
        wahlfix::MsgBox(this, MagRasCon->StatusStr(), MB_OK | MB_ICONERROR);
        return;
    }
    LoadEntries();
    comRasAccountsChange(comRasAccounts);
}

void TfrmRasDial::actDeleteRasConnExecute(TObject*) {
    const std::string entry = GetSelectedEntry();
    if (entry.empty())
        return;
    SaveEntrySettings();
    // No is the preset button, so a hasty Enter deletes nothing.
    if (wahlfix::MsgBox(this, Res("Möchten Sie diese DFÜ-Verbindung wirklich löschen?"),
                        MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != mrYes)
        return;
    MagRasCon->SetEntryName(entry);
    if (MagRasCon->DeletePhonebook() != 0) {
        wahlfix::MsgBox(this,
                        vcl::Format(Res("Die DFÜ-Verbindung \"%s\" konnte nicht gelöscht werden."), {entry}) + "\r\n" +
                            MagRasCon->StatusStr(),
                        MB_OK | MB_ICONERROR);
        return;
    }
    // The stored name is now gone from the list, so SelectProfileEntry falls back to the last
    // remaining entry.
    LoadEntries();
}

void TfrmRasDial::actRenameRasConnExecute(TObject*) {
    const std::string name = GetSelectedEntry();
    if (name.empty())
        return;
    SaveEntrySettings();
    MagRasCon->SetEntryName(name);
    // The old name is offered for editing; cancelling the question leaves the entry as it was.
    std::string newName = name;
    if (!wahlfix::InputQuery(Application ? Application->Title() : std::string(),
                             Res("Bitte geben Sie einen neuen Namen\r\nfür die DFÜ-Verbindung ein."), newName))
        return;
    if (MagRasCon->RenamePhonebook(newName) != 0) {
        wahlfix::MsgBox(this, Res("Die DFÜ-Verbindung konnte nicht umbenannt werden.") + "\r\n" + MagRasCon->StatusStr(),
                        MB_OK | MB_ICONERROR);
        return;
    }
    LoadEntries();
    // The stored name is still the old one, which LoadEntries no longer finds, so the new name is
    // selected here and its data loaded afterwards.
    SelectEntry(newName);
    comRasAccountsChange(comRasAccounts);
}
