// The Data.ini dialogs of the suite connection, built in code: the location dialog
// (TDataIniInputDialog: where an existing Data.ini is, optionally copied into the ini
// folder) and the creation dialog (TDataIniWizard_InputDlg: a new mandator section with
// server and database file), and the real Data.ini asker that offers both in a command
// dialog. kxVZBLConnectionDialogsInitialization installs that asker in the suite
// connection.
#pragma once

#include "controls/kxDialogs.h"
#include "database/kxVZBLConnection.h"

#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

#include <cstdint>
#include <memory>
#include <string>

class TkxButton;
class TkxComboButton;
class TkxFrameShape;
class TkxLabel;
class TkxOpenDialog;
class TkxSizer;

// The frame of the creation dialog: hint, three labelled frame shapes, OK and Cancel and a
// size grip; it can only grow sideways. Its construction runs the virtual steps, so it is
// made with kxCreateForm (AfterConstruction).
class TCustomDataIniDlg : public vcl::TForm {
public:
    explicit TCustomDataIniDlg(vcl::TComponent* AOwner);
    ~TCustomDataIniDlg() override;

    // Builds the dialog (the construction steps with the virtual ones).
    virtual void AfterConstruction();

    uint8_t Scheme() const { return FScheme; }
    bool IsThemed() const { return FScheme == 4 || FScheme == 5; }
    int32_t ButtonBandHeight() const { return FBandHeight; }

    TkxLabel* lblHint = nullptr;
    TkxLabel* lblMandator = nullptr;
    TkxLabel* lblServer = nullptr;
    TkxLabel* lblDBName = nullptr;
    TkxFrameShape* shpMandator = nullptr;
    TkxFrameShape* shpServer = nullptr;
    TkxFrameShape* shpDBName = nullptr;
    TkxButton* btnOK = nullptr;
    TkxButton* btnCancel = nullptr;
    TkxSizer* Sizer = nullptr;

protected:
    virtual void PlaceControls();
    virtual void CreateEdits() {}
    virtual void SetFocusControls() {}
    virtual void SetAnchors();
    virtual bool CheckMandator() { return true; }
    virtual bool CheckDBName() { return true; }
    virtual void OKClick();

    void CreateWnd() override;

private:
    TkxLabel* NewLabel(const char* Name, const std::string& Caption);
    TkxFrameShape* NewShape(const char* Name);
    void PaintBand(vcl::TObject* Sender);

    uint8_t FScheme = 0;
    int32_t FBandHeight = 0;
};

// The creation dialog: writes [MD-<mandator>] DBServer and DBName into FileName. With no
// current mandator in Settings, the new one also becomes the workstation's mandator in the
// ini folder's suite ini (else the start could not find its database afterwards).
class TDataIniWizard_InputDlg : public TCustomDataIniDlg {
public:
    explicit TDataIniWizard_InputDlg(const std::string& FileName, TProgramSettings* Settings = ProgramSettings);

    // Modal; true when it closed with OK.
    bool Execute();

    const std::string& FileName() const { return FFileName; }

    vcl::TEdit* edtMandator = nullptr;
    vcl::TEdit* edtServer = nullptr;
    vcl::TEdit* edtDBName = nullptr;

protected:
    void PlaceControls() override;
    void CreateEdits() override;
    void SetFocusControls() override;
    void SetAnchors() override;
    bool CheckMandator() override;
    bool CheckDBName() override;
    void OKClick() override;

private:
    vcl::TEdit* NewEdit(const char* Name, const std::string& Text, int32_t TabOrder);
    // "l" completes to "localhost", "127." to "127.0.0.1", the completed part selected.
    void CompleteServer();
    void TakeMandator(const std::string& Mandator);

    std::string FFileName;
    TProgramSettings* FSettings;
};

// The location dialog on the package's input dialog: the edit takes the path (typed, or
// chosen with the ellipsis button, Ctrl+Enter or Alt+Down), the save box asks for a local
// copy in the ini folder of Settings.
class TDataIniInputDialog : public TkxInputDialog {
public:
    explicit TDataIniInputDialog(win::HWND OwnerWindow, TProgramSettings* Settings = ProgramSettings);
    ~TDataIniInputDialog() override;

    // Modal: found when it closed with OK, the path the edit's text.
    TFileExistsResult ExecuteResult();

    TkxComboButton* btnDirDlg = nullptr;
    // Made at the first browse.
    TkxOpenDialog* odlDataIni = nullptr;

    // Lets the user pick the file; its full name replaces the edit's text.
    void Browse();

private:
    void OKClick();

    TProgramSettings* FSettings;
};

// The suite connection's two ways to a Data.ini: the creation dialog on the ini folder's
// "Data.ini", and the location dialog without owner window.
TFileExistsResult CreateDataIni(TVZBLConnection* Connection);
TFileExistsResult AskDataIniLocation(TVZBLConnection* Connection);
// The command dialog: 240 the location dialog, 241 the creation dialog, each asked again
// when cancelled; any other answer is "not found".
TFileExistsResult AskForDataIni(TVZBLConnection* Connection);

// Unit start: AskForDataIni becomes the suite connection's asker.
void kxVZBLConnectionDialogsInitialization();
