// The web-update component: fetches a signed control file, asks once, downloads the
// update's files into a private temporary folder, checks each against its size and
// SHA-256, unpacks cabinets and installs everything into the program folder at once (or
// nothing). Its work is reported through seven events; it runs synchronously and lets the
// application process its messages while data arrives.
//
// Nothing is installed unless the control file's Ed25519 signature (file "<URL>.sig", 64
// bytes) verifies against the public key of UpdateKeyFile() and every file matches.
// The design settings that belong to the original transfer machinery (ApplyPatch,
// ExistingConnection, HTTPKeepAliveAuthentication, LastURLEntry, Logging, PostUpdateInfo,
// Signature, SignatureCheck, UseCRC32, UpdateType, the date and time formats) are kept as
// set and change nothing: the checks above always run. TempDirectory is not used either:
// temporary files live in a new private folder that is removed afterwards.
#pragma once

#include "platform/vcl/Classes.h"
#include "platform/webupdate/UpdateControl.h"
#include "platform/webupdate/UpdateInstall.h"
#include "platform/webupdate/UpdateTransfer.h"

#include <cstdint>
#include <functional>
#include <string>

namespace webupdate {

// Dial-up before the transfer: this system has no dial-up of its own, so every mode but
// wucNoConnect only writes a status line and uses the existing connection.
enum TWebUpdateConnect {
    wucNoConnect,
    wucConnectPrompt,
    wucConnectPromptHangup,
    wucConnectSilent,
    wucConnectSilentHangup
};
// wuuPromptOnce asks through OnMessageBox whether the offered version is to be installed.
enum TWebUpdateUpdate { wuuSilent, wuuPromptOnce };
// vcUpdateOnly installs only a version newer than the installed VersionFile's.
enum TWebUpdateVersionCheck { vcAlwaysUpdate, vcUpdateOnly };
enum TWebUpdateType { httpUpdate, ftpUpdate };
enum TLastURLRegRoot { lurLOCALUSER, lurLOCALMACHINE };

struct TLastURLEntry {
    bool Save = false;
    TLastURLRegRoot RegRoot = lurLOCALUSER;
};
struct TPostUpdateInfo {
    bool Enabled = false;
};

// StatusCode of OnStatus.
enum TWebUpdateStatus : int32_t {
    wusConnect = 1,        // dial-up mode, connecting
    wusControlFile = 2,    // control file fetched and verified
    wusVersion = 3,        // version compared
    wusWhatsNew = 4,       // what's-new text fetched
    wusDownload = 5,       // a file is being fetched
    wusDownloaded = 6,     // a file was fetched and checked
    wusExtract = 7,        // a cabinet is unpacked
    wusInstall = 8,        // files are installed
    wusRestart = 9,        // the updated program must be started again
    wusDone = 10,          // the update ended (installed or nothing to do)
    wusFailed = 11,        // the update was refused or failed; ErrCode from the transfer
    wusCancelled = 12,     // the user or a handler declined
};

class TWebUpdate : public vcl::TComponent {
public:
    using TStatusEvent = std::function<void(vcl::TObject* Sender, const std::string& StatusStr, int32_t StatusCode,
                                            int32_t ErrCode)>;
    using TFileProgressEvent =
        std::function<void(vcl::TObject* Sender, const std::string& FileName, int64_t Pos, int64_t Size)>;
    using TWhatsNewEvent = std::function<void(vcl::TObject* Sender, const std::string& Text, bool& Res)>;
    using TBeforeFileDownloadEvent = std::function<void(vcl::TObject* Sender, int32_t FileIdx,
                                                        const std::string& FileDescription, std::string& URL)>;
    using TAppRestartEvent = std::function<void(vcl::TObject* Sender, bool& Allow)>;
    using TUrlOpenEvent = std::function<void(vcl::TObject* Sender, const std::string& UrlLink, bool& UseDefault)>;
    using TMessageBoxEvent = std::function<int32_t(vcl::TObject* Sender, const std::string& sText, uint32_t uType)>;

    explicit TWebUpdate(vcl::TComponent* AOwner);

    // Runs the whole update; true when an update was installed. Failures are reported
    // through OnStatus and OnMessageBox, never raised.
    bool DoUpdate();

    // The control file's address.
    const std::string& URL() const { return FURL; }
    void SetURL(const std::string& Value) { FURL = Value; }
    const std::string& UserID() const { return FUserID; }
    void SetUserID(const std::string& Value) { FUserID = Value; }
    const std::string& Password() const { return FPassword; }
    void SetPassword(const std::string& Value) { FPassword = Value; }
    const std::string& Proxy() const { return FProxy; }
    void SetProxy(const std::string& Value) { FProxy = Value; }
    const std::string& ProxyUserID() const { return FProxyUserID; }
    void SetProxyUserID(const std::string& Value) { FProxyUserID = Value; }
    const std::string& ProxyPassword() const { return FProxyPassword; }
    void SetProxyPassword(const std::string& Value) { FProxyPassword = Value; }
    const std::string& Agent() const { return FAgent; }
    void SetAgent(const std::string& Value) { FAgent = Value; }
    int32_t Port() const { return FPort; }
    void SetPort(int32_t Value) { FPort = Value; }
    bool FTPPassive() const { return FFTPPassive; }
    void SetFTPPassive(bool Value) { FFTPPassive = Value; }
    TWebUpdateConnect UpdateConnect() const { return FUpdateConnect; }
    void SetUpdateConnect(TWebUpdateConnect Value) { FUpdateConnect = Value; }
    TWebUpdateUpdate UpdateUpdate() const { return FUpdateUpdate; }
    void SetUpdateUpdate(TWebUpdateUpdate Value) { FUpdateUpdate = Value; }
    TWebUpdateVersionCheck VersionCheck() const { return FVersionCheck; }
    void SetVersionCheck(TWebUpdateVersionCheck Value) { FVersionCheck = Value; }
    TWebUpdateType UpdateType() const { return FUpdateType; }
    void SetUpdateType(TWebUpdateType Value) { FUpdateType = Value; }
    // False installs a cabinet as the file it is.
    bool ExtractCAB() const { return FExtractCAB; }
    void SetExtractCAB(bool Value) { FExtractCAB = Value; }
    // True leaves the temporary folder in place (for inspection).
    bool KeepIntermediateFiles() const { return FKeepIntermediateFiles; }
    void SetKeepIntermediateFiles(bool Value) { FKeepIntermediateFiles = Value; }
    const std::string& TempDirectory() const { return FTempDirectory; }
    void SetTempDirectory(const std::string& Value) { FTempDirectory = Value; }
    // The folder the update goes into (a native path): the program's folder unless set.
    const std::string& TargetDirectory() const { return FTargetDirectory; }
    void SetTargetDirectory(const std::string& Value) { FTargetDirectory = Value; }

    bool ApplyPatch() const { return FApplyPatch; }
    void SetApplyPatch(bool Value) { FApplyPatch = Value; }
    bool ExistingConnection() const { return FExistingConnection; }
    void SetExistingConnection(bool Value) { FExistingConnection = Value; }
    bool HTTPKeepAliveAuthentication() const { return FHTTPKeepAliveAuthentication; }
    void SetHTTPKeepAliveAuthentication(bool Value) { FHTTPKeepAliveAuthentication = Value; }
    bool Logging() const { return FLogging; }
    void SetLogging(bool Value) { FLogging = Value; }
    TLastURLEntry& LastURLEntry() { return FLastURLEntry; }
    TPostUpdateInfo& PostUpdateInfo() { return FPostUpdateInfo; }
    const std::string& Signature() const { return FSignature; }
    void SetSignature(const std::string& Value) { FSignature = Value; }
    bool SignatureCheck() const { return FSignatureCheck; }
    void SetSignatureCheck(bool Value) { FSignatureCheck = Value; }
    bool UseCRC32() const { return FUseCRC32; }
    void SetUseCRC32(bool Value) { FUseCRC32 = Value; }
    const std::string& DateFormat() const { return FDateFormat; }
    void SetDateFormat(const std::string& Value) { FDateFormat = Value; }
    char DateSeparator() const { return FDateSeparator; }
    void SetDateSeparator(char Value) { FDateSeparator = Value; }
    const std::string& TimeFormat() const { return FTimeFormat; }
    void SetTimeFormat(const std::string& Value) { FTimeFormat = Value; }
    char TimeSeparator() const { return FTimeSeparator; }
    void SetTimeSeparator(char Value) { FTimeSeparator = Value; }

    TStatusEvent OnStatus;
    TFileProgressEvent OnFileProgress;
    TWhatsNewEvent OnDownloadedWhatsNew;
    TBeforeFileDownloadEvent OnBeforeFileDownload;
    TAppRestartEvent OnAppRestart;
    TUrlOpenEvent OnUrlOpen;
    TMessageBoxEvent OnMessageBox;

private:
    bool run();
    TTransferSettings transferSettings() const;
    void status(const std::string& Utf8Text, int32_t Code, int32_t ErrCode = 0);
    int32_t messageBox(const std::string& Utf8Text, uint32_t Type);
    bool declined(const TUpdateControl& Control);
    std::vector<TInstallFile> fetchFiles(const TUpdateControl& Control, const std::string& Temp);

    std::string FURL, FUserID, FPassword, FProxy, FProxyUserID, FProxyPassword;
    std::string FAgent = "TWebUpdate";
    int32_t FPort = 21;
    bool FFTPPassive = false;
    TWebUpdateConnect FUpdateConnect = wucNoConnect;
    TWebUpdateUpdate FUpdateUpdate = wuuPromptOnce;
    TWebUpdateVersionCheck FVersionCheck = vcUpdateOnly;
    TWebUpdateType FUpdateType = httpUpdate;
    bool FExtractCAB = true;
    bool FKeepIntermediateFiles = false;
    std::string FTempDirectory = ".";
    std::string FTargetDirectory;
    bool FApplyPatch = false, FExistingConnection = false, FHTTPKeepAliveAuthentication = false, FLogging = false;
    TLastURLEntry FLastURLEntry;
    TPostUpdateInfo FPostUpdateInfo;
    std::string FSignature = "WebUpdate";
    bool FSignatureCheck = false, FUseCRC32 = false;
    std::string FDateFormat = "dd/mm/yyyy";
    char FDateSeparator = '/';
    std::string FTimeFormat = "hh:nn";
    char FTimeSeparator = ':';
    int32_t FErrCode = 0;
};

// The installed version of a file (its version information), nullopt when it has none.
std::optional<TUpdateVersion> InstalledVersion(const std::string& FileName);

} // namespace webupdate
