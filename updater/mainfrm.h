// The updater's one window: reads the caller's parameters, asks the caller to quit just
// before the first download, runs the web update and shows what is new, the progress and
// a log. It never restarts the caller.
#pragma once

#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/webupdate/WebUpdate.h"
#include "platform/win/Windows.h"

#include <cstdint>
#include <functional>
#include <string>

// The caption of the updater's message boxes.
constexpr const char* kUpdaterCaption = "Velanti Updater";

// The pause after the quit request goes through this (tests replace it; nullptr: Sleep).
void SetUpdaterSleep(std::function<void(uint32_t Milliseconds)> Sleep);

// The program's argument memory (what other users read as its command line); FormShow
// blanks the credential values there once it has read them.
void SetArgumentMemory(int argc, char** argv);

class TfrmMain : public vcl::TForm {
public:
    explicit TfrmMain(vcl::TComponent* AOwner);

    void FormShow(vcl::TObject* Sender);
    void timMainTimer(vcl::TObject* Sender);
    void btnCloseClick(vcl::TObject* Sender);

    void wuMainStatus(vcl::TObject* Sender, const std::string& StatusStr, int32_t StatusCode, int32_t ErrCode);
    void wuMainFileProgress(vcl::TObject* Sender, const std::string& FileName, int64_t Pos, int64_t Size);
    void wuMainDownloadedWhatsNew(vcl::TObject* Sender, const std::string& Text, bool& Res);
    void wuMainBeforeFileDownload(vcl::TObject* Sender, int32_t FileIdx, const std::string& FileDescription,
                                  std::string& URL);
    void wuMainAppRestart(vcl::TObject* Sender, bool& Allow);
    void wuMainUrlOpen(vcl::TObject* Sender, const std::string& UrlLink, bool& UseDefault);
    int32_t wuMainMessageBox(vcl::TObject* Sender, const std::string& sText, uint32_t uType);

    std::string DecodeParam(const std::string& Value) const;
    bool IsAllDigits(const std::string& Text) const;

    bool AutoClose() const { return FAutoClose; }
    win::HWND CallerWnd() const { return FCallerWnd; }
    bool QuitSent() const { return FQuitSent; }
    bool RestartNeeded() const { return FRestartNeeded; }

    vcl::TGroupBox* gbxWasistneu;
    vcl::TMemo* memWasistneu;
    vcl::TGroupBox* gbxLog;
    vcl::TMemo* memLog;
    vcl::TGroupBox* gbxFortschritt;
    vcl::TPanel* pnlFortschritt;
    vcl::TProgressBar* pgbMain;
    vcl::TPanel* pnlButtons;
    vcl::TButton* btnClose;
    vcl::TStatusBar* stbMain;
    webupdate::TWebUpdate* wuMain;
    vcl::TTimer* timMain;

private:
    bool FAutoClose = false;
    win::HWND FCallerWnd = 0;
    bool FQuitSent = false;
    bool FRestartNeeded = false;
};
