/*
 * Builds the dialogs that get a usable Data.ini when the suite connection has none, and hooks them
 * in as the connection's asker. The user either points to an existing file, which can be copied
 * into the ini folder, or enters a mandator, server and database file that are written to a new
 * one. Both ways hand back a TFileExistsResult, and cancelling either returns to the choice
 * between them. The entry form is split in two: a base class lays out labels, frames and buttons
 * and calls virtual steps, which the derived class fills with edits, checks and the writing.
 */
#include "database/kxVZBLConnectionDialogs.h"

#include "controls/kxButtons.h"
#include "controls/kxCheckBox.h"
#include "controls/kxExtCtrls.h"
#include "controls/kxForm.h"
#include "controls/kxGraphics.h"
#include "controls/kxLabels.h"
#include "controls/kxVclUtils.h"
#include "controls/kxXPUtils.h"

#include "Runtime/kxFileCtrl.h"
#include "Runtime/kxIniFiles.h"
#include "Runtime/kxStr.h"
#include "Runtime/kxSysUtils.h"

#include "platform/vcl/SysUtils.h"
#include "platform/win/File.h"
#include "platform/win/Kernel.h"

#include <algorithm>

using vcl::LoadResString;
using vcl::TResStringRec;

namespace {

const TResStringRec SDataIniHint{"Bitte geben Sie die Datenbankverbindungs-Daten ein."};
const TResStringRec SMandatorLabel{"&Mandant"};
const TResStringRec SServerLabel{"&Server"};
const TResStringRec SDBNameLabel{"Datenbank-Datei aus Sicht des Servers"};
const TResStringRec SOKButton{"&OK"};
const TResStringRec SCancelButton{"&Abbrechen"};
const TResStringRec SDefaultMandator{"Mandant 1"};
const TResStringRec SNoMandator{"Bitte geben Sie eine eindeutige Mandantenbezeichnung ein."};
// Used in two ways: as the whole warning for an empty file name, and as the second text under the
// network drive warning.
const TResStringRec SNoDBName{"Bitte geben Sie das Verzeichnis und den Dateinamen der Datenbank-Datei \r\n"
                              "aus Sicht des Datenbank-Servers ein."};
const TResStringRec SLocalDBMissing{"Die lokale Datenbank-Datei konnte nicht gefunden werden."};
const TResStringRec SDBOnNetworkDrive{
    "Die Eingabe des Speicherortes der Datenbank-Datei verweist auf ein Netzlaufwerk."};

// Both the prompt of the location dialog and its warning when OK is pressed on an empty input.
const TResStringRec SLocationPrompt{"Bitte geben Sie den Speicherort der Datenbankverbindungs-\r\n"
                                    "Konfigurationsdatei DATA.INI ein."};
const TResStringRec SLocalCopyBox{"&Kopie der Konfigurationsdatei lokal speichern."};
const TResStringRec SChooseFileHint{"Datei auswählen"};
const TResStringRec SNoDataIni{"\"%s\" ist keine gültige Datenbankverbindungs-Konfigurationsdatei."};
const TResStringRec SDataIniMissing{"Die Datenbankverbindungs-Konfigurationsdatei konnte nicht gefunden werden."};
const TResStringRec SNoLocalCopy{"Es konnte keine lokale Kopie der Konfigurationsdatei erzeugt werden."};
const TResStringRec SSource{"Quelle: "};
const TResStringRec STarget{"Ziel: "};
// The part before the bar is what the file dialog shows, the part after it is the mask it filters
// by.
const TResStringRec SDataIniFilter{"Datenbankverbindungs-Konfigurationsdatei|Data.ini"};
const TResStringRec SDataIniTitle{"Datenbankverbindungs-Konfigurationsdatei auswählen"};

const TResStringRec SAskHeadline{"Die Datenbankverbindungs-Konfigurationsdatei DATA.INI konnte nicht\r\n"
                                 "gefunden werden."};
const TResStringRec SAskText{"Bitte wählen Sie die weitere Vorgehensweise."};
const TResStringRec SAskLocate{"Datenbankverbindungs-Konfigurationsdatei auswählen|Die Auswahl der DATA.INI auf dem "
                               "Server setzt die Freigabe\r\ndes Laufwerkes bzw. des Verzeichnisses voraus."};
const TResStringRec SAskCreate{"Mandantdaten manuell eingeben|Mandanten und Verzeichnis der Datenbank eingeben und\r\n"
                               "lokal eine neue Datenbank-Konfigurationsdatei erzeugen."};

constexpr int32_t kLeft = 10;
constexpr int32_t kShapeWidth = 335;
constexpr uint32_t kLocationFlags = 0x20000000;
constexpr uint32_t kAskFlags = 0x4003E;
// AskForDataIni compares the answer of CmdDlg with these two values. They follow the order of its
// command list, locating first and creating second, so list and values have to change together.
constexpr int32_t kLocateCommand = 240;
constexpr int32_t kCreateCommand = 241;

int32_t Bottom(const vcl::TControl* Control) {
    return Control->Top() + Control->Height();
}

// A local database file counts as present when it exists, and also when it exists but
// cannot be examined (a server's data folder the user may not enter).
bool LocalFilePresent(const std::string& FileName) {
    if (win::GetFileAttributesA(FileName.c_str()) != win::INVALID_FILE_ATTRIBUTES)
        return true;
    // The error code belongs to the failed call above, so no other system call may come between
    // the two.
    return win::GetLastError() == win::ERROR_ACCESS_DENIED;
}

bool HoldsPathDelimiter(const std::string& Text) {
    return Text.find_first_of("/\\") != std::string::npos;
}

bool FileExists(const std::string& FileName) {
    const win::DWORD attributes = win::GetFileAttributesA(FileName.c_str());
    // A folder does not count: a directory that happens to be named Data.ini is refused like a
    // missing file.
    return attributes != win::INVALID_FILE_ATTRIBUTES && (attributes & win::FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The workstation section the settings read (the first one they look for when no suite
// ini was read yet).
std::string WorkstationSection(const TProgramSettings& Settings) {
    if (!Settings.Section.empty())
        return Settings.Section;
    // The folder comes with a trailing delimiter, which the section name leaves out: on a computer
    // PC1, "/opt/suite/" gives "PC1:/opt/suite". A lone "/" is kept, since cutting it would leave
    // nothing.
    std::string folder = RunningProgramFolder();
    if (folder.size() > 1)
        folder.pop_back();
    return GetComputerName(true) + ":" + folder;
}

} // namespace

// ---- TCustomDataIniDlg ------------------------------------------------------------------

TCustomDataIniDlg::TCustomDataIniDlg(vcl::TComponent* AOwner) : vcl::TForm(AOwner, 0) {}

TCustomDataIniDlg::~TCustomDataIniDlg() = default;

// The form is the owner and frees the label, so callers keep a plain pointer and must not delete
// it. NewShape works the same way.
TkxLabel* TCustomDataIniDlg::NewLabel(const char* Name, const std::string& Caption) {
    auto* label = new TkxLabel(this);
    label->SetName(Name);
    label->SetParent(this);
    label->SetCaption(Caption);
    return label;
}

TkxFrameShape* TCustomDataIniDlg::NewShape(const char* Name) {
    auto* shape = new TkxFrameShape(this);
    shape->SetName(Name);
    shape->SetParent(this);
    return shape;
}

// Does the building that a constructor could not: CreateEdits and the other virtual steps must
// reach the derived class, and during the base constructor they would not. The order matters, as
// each step reads positions or controls made by the ones before it.
void TCustomDataIniDlg::AfterConstruction() {
    // 1. Look, caption, font, border, place.
    FScheme = GetWindowsScheme();
    SetCaption(vcl::Application ? vcl::Application->Title() : std::string());
    LoadDefaultFont(Font());
    SetBorderStyle(vcl::bsDialog);
    SetPosition(vcl::poScreenCenter);
    SetScaled(true);

    // 2. Labels and frame shapes.
    lblHint = NewLabel("lblHint", LoadResString(SDataIniHint));
    // The font has to be settled before PlaceControls runs, because every control below the hint
    // is placed from the hint's height.
    if (IsThemed()) {
        lblHint->Font()->SetStyle({});
        lblHint->Font()->SetHeight(-16);
        lblHint->Font()->SetColor(vcl::TColor(0x99362F));
    } else {
        lblHint->Font()->SetStyle({vcl::fsBold});
    }
    lblMandator = NewLabel("lblMandator", LoadResString(SMandatorLabel));
    lblServer = NewLabel("lblServer", LoadResString(SServerLabel));
    lblDBName = NewLabel("lblDBName", LoadResString(SDBNameLabel));
    shpMandator = NewShape("shpMandator");
    shpServer = NewShape("shpServer");
    shpDBName = NewShape("shpDBName");

    // 3.
    CreateEdits();
    PlaceControls();
    SetFocusControls();

    // 4. Buttons and size grip.
    btnOK = new TkxButton(this);
    btnOK->SetName("btnOK");
    btnOK->SetParent(this);
    btnOK->SetCaption(LoadResString(SOKButton));
    btnOK->SetTop(Bottom(shpDBName) + 15);
    // Continues after the edits, which take the tab positions 0 to 2.
    btnOK->SetTabOrder(3);
    btnOK->OnClick = [this](vcl::TObject*) { OKClick(); };
    btnCancel = new TkxButton(this);
    btnCancel->SetName("btnCancel");
    btnCancel->SetParent(this);
    btnCancel->SetCaption(LoadResString(SCancelButton));
    btnCancel->SetTop(btnOK->Top());
    btnCancel->SetModalResult(vcl::mrCancel);
    btnCancel->SetCancel(true);
    btnCancel->SetTabOrder(4);
    Sizer = new TkxSizer(this);
    Sizer->SetParent(this);

    // 5. Size and buttons.
    SetClientWidth(2 * shpDBName->Left() + shpDBName->Width());
    SetClientHeight(Bottom(btnOK) + 5);
    AdjustButtonsExR({btnOK, btnCancel}, {vcl::akTop, vcl::akRight}, 21, 5);

    // 6., 7. Only sideways growth.
    SetAnchors();
    Constraints()->SetMinWidth(Width());
    // Equal minimum and maximum height lock the height at its present value, while the width has
    // only a lower limit.
    Constraints()->SetMinHeight(Height());
    Constraints()->SetMaxHeight(Height());
    SetClientWidth(std::max(ClientWidth(), 2 * lblHint->Left() + lblHint->Width()));

    // 8. The Aero look's button band.
    if (IsThemed()) {
        // The client area ends 5 below the OK button, so the band is the button's height plus 8:
        // 33 for a button 25 high. It begins 3 pixels above the button.
        FBandHeight = ClientHeight() - btnOK->Top() + 3;
        SetColor(vcl::clWindow);
        OnPaint = [this](vcl::TObject* Sender) { PaintBand(Sender); };
        // A new width changes the whole painted area, so all of it is drawn again and not just the
        // newly exposed strip.
        OnResize = [this](vcl::TObject*) { Invalidate(); };
    }
}

void TCustomDataIniDlg::CreateWnd() {
    // The inherited call comes first because the system menu belongs to the window it creates.
    // Doing this here also covers a window that is created anew later.
    vcl::TForm::CreateWnd();
    GreySystemClose(this);
}

void TCustomDataIniDlg::PaintBand(vcl::TObject*) {
    PaintVistaThemeDialog(Canvas(), ClientRect(), FBandHeight);
}

// Stacks label and frame three times from top to bottom, each placed from the bottom edge of the
// one before. The frame height follows the label's height and with it the font: a label 13 high
// gives frames of 18.
void TCustomDataIniDlg::PlaceControls() {
    lblHint->SetLeft(kLeft);
    lblHint->SetTop(10);
    lblMandator->SetLeft(kLeft);
    lblMandator->SetTop(Bottom(lblHint) + 10);
    const int32_t shapeHeight = lblMandator->Height() + 5;
    shpMandator->SetBounds(kLeft, Bottom(lblMandator) + 3, kShapeWidth, shapeHeight);
    lblServer->SetLeft(kLeft);
    lblServer->SetTop(Bottom(shpMandator) + 5);
    shpServer->SetBounds(kLeft, Bottom(lblServer) + 3, kShapeWidth, shapeHeight);
    lblDBName->SetLeft(kLeft);
    lblDBName->SetTop(Bottom(shpServer) + 5);
    shpDBName->SetBounds(kLeft, Bottom(lblDBName) + 3, kShapeWidth, shapeHeight);
}

void TCustomDataIniDlg::SetAnchors() {
    for (TkxFrameShape* shape : {shpMandator, shpServer, shpDBName})
        shape->SetAnchors({vcl::akLeft, vcl::akTop, vcl::akRight});
}

void TCustomDataIniDlg::OKClick() {
    // The checks stop at the first failure, so the user gets one warning at a time and the form
    // stays open.
    if (CheckMandator() && CheckDBName())
        SetModalResult(vcl::mrOk);
}

// ---- TDataIniWizard_InputDlg ------------------------------------------------------------

TDataIniWizard_InputDlg::TDataIniWizard_InputDlg(const std::string& FileName, TProgramSettings* Settings)
    : TCustomDataIniDlg(vcl::Application), FFileName(FileName), FSettings(Settings) {}

bool TDataIniWizard_InputDlg::Execute() {
    return ShowModal() == vcl::mrOk;
}

vcl::TEdit* TDataIniWizard_InputDlg::NewEdit(const char* Name, const std::string& Text, int32_t TabOrder) {
    auto* edit = new vcl::TEdit(this);
    edit->SetName(Name);
    edit->SetParent(this);
    edit->SetText(Text);
    // The edit draws no border of its own; the frame shape behind it does. That is why entering
    // and leaving the edit have to repaint the shape.
    edit->SetBorderStyle(vcl::bsNone);
    // With automatic sizing the edit would fit its height to the font and lose the height
    // PlaceControls gives it.
    edit->SetAutoSize(false);
    edit->SetTabOrder(TabOrder);
    edit->OnEnter = [this, edit](vcl::TObject*) { InvalidateFrameShape(this, edit); };
    edit->OnExit = [this, edit](vcl::TObject*) { InvalidateFrameShape(this, edit); };
    return edit;
}

void TDataIniWizard_InputDlg::CreateEdits() {
    edtMandator = NewEdit("edtMandator", LoadResString(SDefaultMandator), 0);
    edtServer = NewEdit("edtServer", "", 1);
    edtDBName = NewEdit("edtDBName", "", 2);
    edtServer->OnChange = [this](vcl::TObject*) { CompleteServer(); };
}

void TDataIniWizard_InputDlg::PlaceControls() {
    // The base class must place the frames first, since the edits take their top and height from
    // them.
    TCustomDataIniDlg::PlaceControls();
    const std::pair<vcl::TEdit*, TkxFrameShape*> pairs[] = {
        {edtMandator, shpMandator}, {edtServer, shpServer}, {edtDBName, shpDBName}};
    // Each edit lies inside its frame: it spans 13 to 344 while the frame spans 10 to 345, and it
    // ends one pixel above the frame's bottom edge.
    for (const auto& [edit, shape] : pairs)
        edit->SetBounds(13, shape->Top() + 2, 331, shape->Height() - 3);
}

void TDataIniWizard_InputDlg::SetFocusControls() {
    // Lets the accelerator marked by "&" in a label's caption move the focus to the edit below it.
    lblMandator->SetFocusControl(edtMandator);
    lblServer->SetFocusControl(edtServer);
    lblDBName->SetFocusControl(edtDBName);
}

void TDataIniWizard_InputDlg::SetAnchors() {
    TCustomDataIniDlg::SetAnchors();
    for (vcl::TEdit* edit : {edtMandator, edtServer, edtDBName})
        edit->SetAnchors({vcl::akLeft, vcl::akTop, vcl::akRight});
}

// The change the completion makes comes back here with a text that completes no more.
void TDataIniWizard_InputDlg::CompleteServer() {
    const std::string text = edtServer->Text();
    if (text == "L" || text == "l") {
        edtServer->SetText("localhost");
        edtServer->SetSelStart(1);
        edtServer->SetSelLength(8);
    } else if (text == "127.") {
        edtServer->SetText("127.0.0.1");
        edtServer->SetSelStart(4);
        edtServer->SetSelLength(5);
    }
}

bool TDataIniWizard_InputDlg::CheckMandator() {
    if (!Trim(edtMandator->Text()).empty())
        return true;
    edtMandator->SetFocus();
    MsgWarn(LoadResString(SNoMandator));
    return false;
}

bool TDataIniWizard_InputDlg::CheckDBName() {
    const std::string file = edtDBName->Text();
    // Moves the focus before showing the warning, so the user is back in the field at fault once
    // the message is closed. The false it returns is the result of the check.
    auto refuse = [this](const std::function<void()>& Warn) {
        edtDBName->SetFocus();
        Warn();
        return false;
    };
    // The empty case goes first, as the later checks need a name to look at. A path on another
    // server is not looked up, because it is given as that server sees it and may mean nothing
    // here.
    if (Trim(file).empty())
        return refuse([] { MsgWarn(LoadResString(SNoDBName)); });
    // Database names and aliases hold no delimiter: only paths are looked for.
    if (TVZBLConnection_IsLocalServer(edtServer->Text()) && HoldsPathDelimiter(file) && !LocalFilePresent(file))
        return refuse([] { MsgWarn(LoadResString(SLocalDBMissing)); });
    if (win::GetDriveTypeA(file.c_str()) == win::DRIVE_REMOTE)
        return refuse([] { MsgWarn(LoadResString(SDBOnNetworkDrive), LoadResString(SNoDBName)); });
    return true;
}

void TDataIniWizard_InputDlg::OKClick() {
    // Nothing is written until both checks have passed, so a refused entry leaves the file
    // untouched.
    if (!CheckMandator() || !CheckDBName())
        return;
    // The settings read the name back trimmed: a section with blanks could never be found.
    const std::string mandator = Trim(edtMandator->Text());
    TkxIniFile ini(FFileName);
    ini.SetErrorMode(2);
    // One section per mandator: the entry " Mandant 1 " is stored under "MD-Mandant 1". Server and
    // file are written exactly as typed.
    ini.WriteString("MD-" + mandator, "DBServer", edtServer->Text());
    ini.WriteString("MD-" + mandator, "DBName", edtDBName->Text());
    TakeMandator(mandator);
    // Set last, so the dialog reports success only after the writes have been carried out.
    SetModalResult(vcl::mrOk);
}

void TDataIniWizard_InputDlg::TakeMandator(const std::string& Mandator) {
    // A mandator already chosen for this workstation is kept; the new one becomes current only
    // when there was none.
    if (!FSettings || !FSettings->Mandator.empty())
        return;
    TkxIniFile suiteIni(FSettings->IniFolder + FSettings->IniFileName);
    suiteIni.SetErrorMode(2);
    suiteIni.WriteString(WorkstationSection(*FSettings), "Mandator", Mandator);
    // The loaded settings are updated along with the ini file, so this run finds the new mandator
    // without reading the settings again.
    FSettings->Mandator = Mandator;
}

// ---- TDataIniInputDialog ----------------------------------------------------------------

TDataIniInputDialog::TDataIniInputDialog(win::HWND OwnerWindow, TProgramSettings* Settings)
    : TkxInputDialog(OwnerWindow, "", LoadResString(SLocationPrompt), kLocationFlags, -1, -1), FSettings(Settings) {
    // The check box may be absent, so it is tested here and again in OKClick.
    if (cbxSaveInput)
        cbxSaveInput->SetCaption(LoadResString(SLocalCopyBox));
    btnDirDlg = new TkxComboButton(this);
    btnDirDlg->SetName("btnDirDlg");
    btnDirDlg->SetParent(this);
    btnDirDlg->SetHint(LoadResString(SChooseFileHint));
    btnDirDlg->SetShowHint(true);
    btnDirDlg->SetEllipsis(true);
    // Puts the button inside the frame at its right end. With a frame at 10, 300 wide, and a
    // button 17 wide, it spans 292 to 309, one pixel short of the frame's edge at 310. The edit is
    // then narrowed by the same amount so that the two do not overlap.
    btnDirDlg->SetBounds(shpInput->Left() + shpInput->Width() - btnDirDlg->Width() - 1, shpInput->Top() + 1,
                         btnDirDlg->Width(), shpInput->Height() - 2);
    btnDirDlg->SetAnchors({vcl::akTop, vcl::akRight});
    btnDirDlg->OnClick = [this](vcl::TObject*) { Browse(); };
    edtInput->SetWidth(edtInput->Width() - btnDirDlg->Width() - 1);
    edtInput->OnKeyDown = [this](vcl::TObject*, uint16_t& Key, vcl::TShiftState Shift) {
        // The shift state must match exactly: Ctrl+Enter browses, Ctrl+Shift+Enter does not.
        const bool ctrlEnter = Key == win::VK_RETURN && Shift == vcl::TShiftState{vcl::ssCtrl};
        const bool altDown = Key == win::VK_DOWN && Shift == vcl::TShiftState{vcl::ssAlt};
        if (ctrlEnter || altDown) {
            // Clearing the key marks it as handled, so the edit does not act on it as well.
            Key = 0;
            Browse();
        }
    };
    // With a modal result of its own the button would close the dialog on every click. Without it,
    // only OKClick closes the dialog as accepted, after its checks.
    btnOK->SetModalResult(vcl::mrNone);
    btnOK->OnClick = [this](vcl::TObject*) { OKClick(); };
}

TDataIniInputDialog::~TDataIniInputDialog() = default;

TFileExistsResult TDataIniInputDialog::ExecuteResult() {
    // The text is read after the dialog has closed, because OKClick may have replaced it with the
    // path of the local copy. After a cancel the text is still returned, but Found is false.
    const bool found = Execute();
    return {found, edtInput->Text()};
}

void TDataIniInputDialog::Browse() {
    edtInput->SetFocus();
    // Made on the first use and kept for later ones; the form owns it.
    if (!odlDataIni) {
        StartWait();
        odlDataIni = new TkxOpenDialog(this);
        odlDataIni->SetFileName("Data.ini");
        odlDataIni->SetFilter(LoadResString(SDataIniFilter));
        odlDataIni->SetOptions({vcl::ofHideReadOnly, vcl::ofPathMustExist, vcl::ofFileMustExist, vcl::ofEnableSizing});
        odlDataIni->SetTitle(LoadResString(SDataIniTitle));
        // The network neighbourhood; without a folder for it the dialog's default one.
        odlDataIni->SetInitialDir(GetShellFolder(7));
        StopWait();
    }
    if (odlDataIni->Execute())
        edtInput->SetText(odlDataIni->FileName());
}

void TDataIniInputDialog::OKClick() {
    const std::string text = edtInput->Text();
    auto refuse = [this](const std::function<void()>& Tell) {
        edtInput->SetFocus();
        Tell();
    };
    if (Trim(text).empty())
        return refuse([] { MsgWarn(LoadResString(SLocationPrompt)); });
    // Only the end of the text is compared, in upper case, so a full path passes in any spelling
    // of case, such as "/srv/suite/Data.ini".
    if (!AnsiUpperCase(text).ends_with("DATA.INI"))
        return refuse([&text] { MsgWarn(vcl::Format(LoadResString(SNoDataIni), {text})); });
    if (!FileExists(text))
        return refuse([] { MsgWarn(LoadResString(SDataIniMissing)); });
    if (cbxSaveInput && cbxSaveInput->Checked()) {
        const std::string target = (FSettings ? FSettings->IniFolder : std::string()) + "Data.ini";
        // The last argument makes the copy fail when the target exists: a Data.ini already in the
        // ini folder is not overwritten, and the user gets the error instead.
        if (!win::CopyFileA(text.c_str(), target.c_str(), 1)) {
            // Fetched before refuse moves the focus, since further system calls could replace the
            // error code.
            const std::string reason = vcl::SysErrorMessage(win::GetLastError());
            return refuse([&] {
                MsgError(LoadResString(SNoLocalCopy), reason,
                         LoadResString(SSource) + text + "\r\n" + LoadResString(STarget) + target);
            });
        }
        // From here on the local copy is the answer, so the connection works with it and not with
        // the file the user picked.
        edtInput->SetText(target);
    }
    SetModalResult(vcl::mrOk);
}

// ---- The suite connection's asker --------------------------------------------------------

TFileExistsResult CreateDataIni(TVZBLConnection* Connection) {
    // Without a connection the global settings serve. If those are missing too, the name has no
    // folder and refers to the current directory.
    TProgramSettings* settings = Connection ? Connection->Settings() : ProgramSettings;
    const std::string file = (settings ? settings->IniFolder : std::string()) + "Data.ini";
    std::unique_ptr<TDataIniWizard_InputDlg> dialog(kxCreateForm<TDataIniWizard_InputDlg>(file, settings));
    // The braces evaluate from left to right, and the file name is returned even after a cancel;
    // callers have to go by Found.
    return {dialog->Execute(), file};
}

TFileExistsResult AskDataIniLocation(TVZBLConnection* Connection) {
    TProgramSettings* settings = Connection ? Connection->Settings() : ProgramSettings;
    std::unique_ptr<TDataIniInputDialog> dialog(new TDataIniInputDialog(0, settings));
    return dialog->ExecuteResult();
}

TFileExistsResult AskForDataIni(TVZBLConnection* Connection) {
    const std::vector<std::string> commands{LoadResString(SAskLocate), LoadResString(SAskCreate)};
    // A cancelled sub-dialog brings the choice up again. The loop ends with a file that was found
    // or created, or with any other answer to the choice, which returns "not found".
    for (;;) {
        const int32_t answer = CmdDlg(LoadResString(SAskHeadline), LoadResString(SAskText), commands, kAskFlags);
        TFileExistsResult result;
        if (answer == kLocateCommand)
            result = AskDataIniLocation(Connection);
        else if (answer == kCreateCommand)
            result = CreateDataIni(Connection);
        else
            return {};
        if (result.Found)
            return result;
    }
}

void kxVZBLConnectionDialogsInitialization() {
    // This has to run before the connection is constructed, because its constructor may already
    // need to ask. The connection is passed along so that the dialogs use its settings.
    SetDataIniAsker([](TVZBLConnection* Connection) { return AskForDataIni(Connection); });
}
