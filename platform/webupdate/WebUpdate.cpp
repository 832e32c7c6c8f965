/*
 * Runs an update from start to end: it locks the program folder, loads and verifies the control
 * file, compares versions, asks the user, and fetches and installs the files. The control text is
 * parsed only after its signature has been checked, and the sizes and checksums in it then bind
 * all further downloads. Trouble on the way travels as an exception to DoUpdate, which turns it
 * into a status and a message. Messages are built in UTF-8 and converted to ANSI where they reach
 * event handlers or the message box.
 */
#include "platform/webupdate/WebUpdate.h"

#include "platform/vcl/Forms.h"
#include "platform/webupdate/UpdateCabinet.h"
#include "platform/webupdate/UpdateInstall.h"
#include "platform/webupdate/UpdateTransfer.h"
#include "platform/win/CodePage.h"
#include "platform/win/File.h"
#include "platform/win/Module.h"
#include "platform/win/Shell.h"
#include "platform/win/User.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace webupdate {

namespace {

// The control file, its signature and the what's-new text are small.
constexpr int64_t kTextLimit = 1 << 20;
// An Ed25519 signature is 64 raw bytes, so one stored as hex or Base64 text, or followed by a line
// break, is refused.
constexpr size_t kSignatureSize = 64;

const char* connectModeName(TWebUpdateConnect mode) {
    switch (mode) {
    case wucConnectPrompt:
        return "mit Rückfrage";
    case wucConnectPromptHangup:
        return "mit Rückfrage und Trennen";
    case wucConnectSilent:
        return "still";
    case wucConnectSilentHangup:
        return "still mit Trennen";
    default:
        return "";
    }
}

// Limits what run hands to the shell to web pages; a local path or another scheme is not opened.
bool isWebLink(const std::string& link) {
    return strncasecmp(link.c_str(), "http://", 7) == 0 || strncasecmp(link.c_str(), "https://", 8) == 0;
}

// Gives "app.cab" for "h/dir/app.cab?v=2", and an empty name when the path ends in a slash. The
// result is used only for progress events, not as a file path.
std::string nameOfAddress(const std::string& url) {
    const std::string path = url.substr(0, url.find_first_of("?#"));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

// Asks for the size of the version data, then reads it, then looks up the fixed block. A file that
// is missing or has no version gives nullopt, which declined treats as a reason to offer the
// update.
std::optional<TUpdateVersion> InstalledVersion(const std::string& FileName) {
    const std::string name = win::Utf8ToAnsi(FileName);
    win::DWORD handle = 0;
    const win::DWORD size = win::GetFileVersionInfoSizeA(name.c_str(), &handle);
    if (size == 0)
        return std::nullopt;
    std::vector<uint8_t> data(size);
    if (!win::GetFileVersionInfoA(name.c_str(), handle, size, data.data()))
        return std::nullopt;
    win::LPVOID fixed = nullptr;
    win::UINT length = 0;
    // "\\" asks for the root block. The pointer returned leads into data, so it is valid only
    // while that buffer lives.
    if (!win::VerQueryValueA(data.data(), "\\", &fixed, &length) || !fixed || length < sizeof(win::VS_FIXEDFILEINFO))
        return std::nullopt;
    const auto* info = static_cast<const win::VS_FIXEDFILEINFO*>(fixed);
    return TUpdateVersion{uint16_t(info->dwFileVersionMS >> 16), uint16_t(info->dwFileVersionMS & 0xFFFF),
                          uint16_t(info->dwFileVersionLS >> 16), uint16_t(info->dwFileVersionLS & 0xFFFF)};
}

TWebUpdate::TWebUpdate(vcl::TComponent* AOwner) : vcl::TComponent(AOwner) {}

void TWebUpdate::status(const std::string& Utf8Text, int32_t Code, int32_t ErrCode) {
    if (OnStatus)
        OnStatus(this, win::Utf8ToAnsi(Utf8Text), Code, ErrCode);
}

int32_t TWebUpdate::messageBox(const std::string& Utf8Text, uint32_t Type) {
    const std::string text = win::Utf8ToAnsi(Utf8Text);
    // A handler replaces the box entirely, and its return value counts as the user's answer, so it
    // must return IDYES to agree to the install.
    if (OnMessageBox)
        return OnMessageBox(this, text, Type);
    return win::MessageBoxA(0, text.c_str(), "Webupdate", Type);
}

bool TWebUpdate::DoUpdate() {
    // Cleared so that a code from an earlier run is not reported with a new failure.
    FErrCode = 0;
    try {
        return run();
    } catch (const std::exception& e) {
        const std::string reason = e.what();
        status("Die Aktualisierung ist fehlgeschlagen: " + reason, wusFailed, FErrCode);
        messageBox("Die Aktualisierung ist fehlgeschlagen.\r\n" + reason, win::MB_OK | win::MB_ICONERROR);
        return false;
    }
}

TTransferSettings TWebUpdate::transferSettings() const {
    // The values are matched by position, so their order must follow the declaration of
    // TTransferSettings; two swapped strings would still compile.
    return {FUserID, FPassword, FProxy, FProxyUserID, FProxyPassword, FAgent, FPort, FFTPPassive};
}

bool TWebUpdate::declined(const TUpdateControl& Control) {
    if (FVersionCheck == vcUpdateOnly && !Control.VersionFile.empty()) {
        const auto installed = InstalledVersion(FTargetDirectory + "/" + win::AnsiToUtf8(*NormaliseRelativePath(Control.VersionFile)));
        if (installed && *installed >= Control.Version) {
            status("Das Programm ist aktuell (Version " + installed->Text() + ").", wusDone);
            return true;
        }
    }
    status("Version " + Control.Version.Text() + " ist verfügbar.", wusVersion);
    return false;
}

bool TWebUpdate::run() {
    if (FTargetDirectory.empty())
        FTargetDirectory = ProgramFolder();
    if (FUpdateConnect != wucNoConnect)
        status(std::string("Eine Einwahl (") + connectModeName(FUpdateConnect) +
                   ") gibt es auf diesem System nicht; die bestehende Verbindung wird verwendet.",
               wusConnect);
    // Taken before the first download and held until run returns, so a second process stops early
    // instead of after fetching everything.
    TFolderLock lock(FTargetDirectory);
    if (!lock.Locked())
        throw UpdateError("In diesen Programmordner wird bereits eine andere Aktualisierung installiert.");

    const TTransferSettings settings = transferSettings();
    status("Die Steuerdatei wird geladen: " + FURL, wusConnect);
    const std::string text = DownloadText(FURL, settings, kTextLimit, FErrCode);
    const std::string signature = DownloadText(FURL + ".sig", settings, kTextLimit, FErrCode);
    // The signature covers the exact bytes received, so text must not be converted or trimmed
    // before this point.
    if (signature.size() != kSignatureSize || !VerifySignature(text, signature, UpdateKeyFile()))
        throw UpdateError("Die Signatur der Steuerdatei ist ungültig.");
    const TUpdateControl control = ParseControlFile(text);
    status("Die Steuerdatei ist geprüft.", wusControlFile);
    if (declined(control))
        return false;

    if (!control.WhatsNewURL.empty()) {
        // Separate from the folder used for the update files: it goes at the end of this block,
        // even when intermediate files are kept.
        TTempFolder temp;
        const std::string file = temp.Path() + "/whatsnew";
        DownloadFile(ResolveAddress(FURL, control.WhatsNewURL), settings, file, control.WhatsNewSize,
                     control.WhatsNewSHA256, nullptr, FErrCode);
        std::string whatsNew;
        const int fd = win::OpenRegularFile(file, O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            // The text is optional, so a failed read gives the handler an empty string instead of
            // ending the update.
            whatsNew = win::ReadOpenFile(fd).value_or("");
            ::close(fd);
        }
        status("Die Neuerungen sind geladen.", wusWhatsNew);
        // Without a handler the update goes on; a handler cancels it by setting this to false.
        bool res = true;
        if (OnDownloadedWhatsNew)
            OnDownloadedWhatsNew(this, whatsNew, res);
        if (!res) {
            status("Die Aktualisierung wurde abgebrochen.", wusCancelled);
            return false;
        }
    }
    // Only this mode asks; in the others the box is not shown and the install goes ahead.
    if (FUpdateUpdate == wuuPromptOnce &&
        messageBox("Die Version " + control.Version.Text() + " ist verfügbar.\r\nSoll sie jetzt installiert werden?",
                   win::MB_YESNO | win::MB_ICONQUESTION) != win::IDYES) {
        status("Die Aktualisierung wurde nicht installiert.", wusCancelled);
        return false;
    }

    // Must outlive InstallFiles, because the sources it copies lie in here. Keep is called before
    // fetching, so the files also remain when a later step fails.
    TTempFolder temp;
    if (FKeepIntermediateFiles)
        temp.Keep();
    // Everything is downloaded, checked and unpacked before the program folder is touched, so a
    // failure up to here needs no rollback.
    const std::vector<TInstallFile> files = fetchFiles(control, temp.Path());
    status("Die Dateien werden installiert.", wusInstall);
    InstallFiles(FTargetDirectory, files);
    status(std::to_string(files.size()) + " Datei(en) installiert.", wusInstall);

    if (control.Restart) {
        bool allow = true;
        if (OnAppRestart)
            OnAppRestart(this, allow);
        // Nothing is restarted from here: the user starts the program again.
        status("Das Programm muss neu gestartet werden.", wusRestart);
    }
    if (!control.InfoURL.empty()) {
        // A handler can show the page itself and clear this to suppress the browser.
        bool useDefault = true;
        if (OnUrlOpen)
            OnUrlOpen(this, control.InfoURL, useDefault);
        if (useDefault && isWebLink(control.InfoURL))
            win::ShellExecuteA(0, "open", control.InfoURL.c_str(), nullptr, nullptr, win::SW_SHOW);
    }
    status("Die Aktualisierung ist abgeschlossen.", wusDone);
    return true;
}

// Returns the list for InstallFiles in control file order. Handlers get the index from 0, while
// messages and temporary names count from 1.
std::vector<TInstallFile> TWebUpdate::fetchFiles(const TUpdateControl& Control, const std::string& Temp) {
    std::vector<TInstallFile> files;
    const int32_t count = int32_t(Control.Files.size());
    for (int32_t i = 0; i < count; ++i) {
        const TUpdateItem& item = Control.Files[size_t(i)];
        std::string url = ResolveAddress(FURL, item.URL);
        // The handler may change the address, for example to a mirror, but size and checksum still
        // come from the signed control file, so the same bytes must arrive.
        if (OnBeforeFileDownload)
            OnBeforeFileDownload(this, i, item.Description, url);
        const std::string name = nameOfAddress(url);
        status("Datei " + std::to_string(i + 1) + " von " + std::to_string(count) + " wird geladen: " +
                   win::AnsiToUtf8(item.Description.empty() ? item.Target : item.Description),
               wusDownload);
        const std::string file = Temp + "/file" + std::to_string(i + 1);
        DownloadFile(url, transferSettings(), file, item.Size, item.SHA256,
                     [&](int64_t pos, int64_t size) {
                         if (OnFileProgress)
                             OnFileProgress(this, name, pos, size);
                         // The download blocks this thread, so pending messages are handled here
                         // to keep the windows responsive.
                         if (vcl::Application)
                             vcl::Application->ProcessMessages();
                         return true;
                     },
                     FErrCode);
        // Reports the full size once more, so a progress display ends at 100 percent.
        if (OnFileProgress)
            OnFileProgress(this, name, item.Size, item.Size);
        status("Datei " + std::to_string(i + 1) + " ist geprüft.", wusDownloaded);
        const std::string target = win::AnsiToUtf8(item.Target);
        // With unpacking switched off, a cabinet is installed as a plain file. An empty target
        // stands for the program folder itself and cannot name that file.
        if (!item.Cabinet || !FExtractCAB) {
            if (target.empty())
                throw UpdateError("Für ein Archiv, das nicht entpackt wird, fehlt der Dateiname.");
            files.push_back({file, target, false});
            continue;
        }
        status("Das Archiv " + std::to_string(i + 1) + " wird entpackt.", wusExtract);
        // A folder per cabinet keeps entries of the same name in two cabinets from colliding here;
        // if their targets are equal too, InstallFiles refuses them.
        const std::string folder = Temp + "/cab" + std::to_string(i + 1);
        if (::mkdir(folder.c_str(), 0700) != 0)
            throw UpdateError("Der temporäre Ordner konnte nicht angelegt werden.");
        // With target "bin" the entry "x.dll" goes to "bin/x.dll"; with an empty target it goes
        // straight into the program folder.
        for (const TCabinetEntry& entry : ExtractCabinet(file, folder))
            files.push_back({entry.FileName, target.empty() ? entry.Name : target + "/" + entry.Name, entry.Executable});
    }
    return files;
}

} // namespace webupdate
