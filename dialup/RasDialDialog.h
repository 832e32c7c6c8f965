// The dial-up manager's window and spine: the entry list with user name and password, the
// connect, hang-up and entry actions, the log; the message protocol on the application
// window, the command interpreter with its result codes, dialling, hang-up and polling on
// the RAS component, its state notifications, and the entry settings in the registry.
#pragma once

#include "dialup/FlatForm.h"

#include "controls/kxBackGround.h"
#include "controls/kxButtons.h"
#include "controls/kxCheckBox.h"
#include "controls/kxExtCtrls.h"
#include "controls/kxThreadTimer.h"
#include "platform/ras/MagRas.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/Windows.h"

#include <cstdint>
#include <string>

// Result codes of ExecuteCommands and of the message.
constexpr int32_t DIALRES_NONE = 0;
constexpr int32_t DIALRES_DONE = 1;
constexpr int32_t DIALRES_FAILED = 2;
constexpr int32_t DIALRES_CONNECTED = 3;
constexpr int32_t DIALRES_NOTCONNECTED = 4;

// Request bits of a message whose dwData is above WMCD_COMMANDLINE (bits of dwData - 1036).
constexpr uint32_t DIALCMD_DIALOG = 1;
constexpr uint32_t DIALCMD_CONNECT = 2;
constexpr uint32_t DIALCMD_CHECKCONNECTED = 4;
constexpr uint32_t DIALCMD_DISCONNECT = 8;
constexpr uint32_t DIALCMD_HIDE = 16;
constexpr uint32_t DIALCMD_QUIT = 32;

constexpr uint32_t WMCD_COMMANDLINE = 1036;

// The seven commands, by index.
extern const char* const DialCommands[7];

// The application title, which is also the named mutex and the window's search key.
constexpr const char* kWahlfixTitle = "Velanti Wahlfix 1.0";

class TfrmRasDial : public TFlatForm {
public:
    explicit TfrmRasDial(vcl::TComponent* AOwner);
    ~TfrmRasDial() override;

    std::string GetCaption() const override;
    void SetCaption(const std::string& Value) override;
    void UpdateLayout() override;
    virtual void LoadSettings();
    virtual void SaveSettings();

    int32_t ExecuteCommands(const std::string& Text);
    void Connect(const std::string& Entry);
    void HangUp();
    void HideDialog();
    void UpdateStatus();
    void MagRasConStateChanged(vcl::TObject* Sender);
    void SelectEntry(const std::string& Entry);
    std::string GetSelectedEntry() const;
    vcl::TAction* SetHangupAction(int32_t Kind);
    void LoadEntries();
    void SelectProfileEntry();
    void SaveEntrySettings();
    void comRasAccountsChange(vcl::TObject* Sender);
    void cbxAutoConnectClick(vcl::TObject* Sender);
    bool ReadAutoConnect(const std::string& Entry);
    void WriteAutoConnect(const std::string& Entry, bool Value);
    bool ReadSavePassword();
    void WriteSavePassword(bool Value);

    void actNewRasConnExecute(vcl::TObject* Sender);
    void actEditRasConnExecute(vcl::TObject* Sender);
    void actDeleteRasConnExecute(vcl::TObject* Sender);
    void actRenameRasConnExecute(vcl::TObject* Sender);
    void FormClose(vcl::TObject* Sender, vcl::TCloseAction& Action);
    void FormDestroy(vcl::TObject* Sender);
    void edtPasswordEnterExit(vcl::TObject* Sender);
    // The settings menu's flat look: items on the window colour beside an icon column in
    // the button face, the selection a light highlight framed by the highlight.
    void popSettingsMeasureItem(vcl::TObject* Sender, vcl::TCanvas* ACanvas, int32_t& Width, int32_t& Height);
    void popSettingsDrawItem(vcl::TObject* Sender, vcl::TCanvas* ACanvas, const vcl::TRect& ARect,
                             vcl::TOwnerDrawState State);

    // The message procedure put in place of the application window's.
    win::LRESULT RasDialWndProc(win::HWND Window, win::UINT Message, win::WPARAM wParam, win::LPARAM lParam);

    // State (read by tests and the window).
    ras::HRASCONN ConnHandle() const { return FConnHandle; }
    ras::HRASCONN DialHandle() const { return FDialHandle; }
    const std::string& DialEntry() const { return FDialEntry; }
    const std::string& ConnectedEntry() const { return FConnectedEntry; }
    bool Connected() const { return FConnected; }
    uint16_t LastState() const { return FLastState; }

    vcl::TImage* Image;
    TkxLabel* lblTopHint;
    TkxLabel* lblRasAccounts;
    vcl::TComboBox* comRasAccounts;
    TkxLabel* lblUser;
    vcl::TEdit* edtUser;
    TkxLabel* lblPassword;
    vcl::TShape* shpPassword;
    vcl::TEdit* edtPassword;
    TkxCheckBox* cbxSavePW;
    TkxCheckBox* cbxAutoConnect;
    TkxButton* btnDial;
    TkxButton* btnSettings;
    TkxButton* btnHangup;
    TkxPanel* panLog;
    vcl::TMemo* memLog;
    ras::TMagRasCon* MagRasCon;
    TkxTimer* TimerStatus;
    vcl::TPopupMenu* popSettings;
    TkxBackGround* BackGround;
    vcl::TActionList* ActionList2;
    vcl::TAction* actRasDialConnect;
    vcl::TAction* actRasDialHide;
    vcl::TAction* actNewRasConn;
    vcl::TAction* actEditRasConn;
    vcl::TAction* actDeleteRasConn;
    vcl::TAction* actRenameRasConn;
    vcl::TAction* actRasDialDisconnect;
    vcl::TAction* actRasDialCancel;

protected:
    void DoShow() override;

private:
    vcl::TAction* NewAction(const char* Name, const char* Category, const std::string& Caption,
                            const std::string& Hint, bool Escape, vcl::TNotifyEvent OnExecute);
    void Log(const std::string& Line);
    void ShowDialogNow();
    int32_t ConnectItem(std::string Item, bool ShowLater);
    uint32_t StartDial();

    ras::HRASCONN FConnHandle = 0;
    std::string FConnectedEntry;
    ras::HRASCONN FDialHandle = 0;
    std::string FDialEntry;
    uint16_t FLastState = 0;
    bool FWaitAbandoned = false;
    bool FConnected = false;
    win::WNDPROC FOldWndProc;
    bool FProcInstalled = false;
};

