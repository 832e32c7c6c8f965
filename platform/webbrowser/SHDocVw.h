// The class library's web-browser control on Qt WebEngine: a windowed control over one
// page of an off-the-record profile (no view on screen). It navigates, reports the main
// frame's document as complete, and offers the document's operations that the editor
// uses: design mode, ready state, the selection's text range, editing commands, the body
// text, saving, and printing to PDF.
//
// Our own calls run in a script world of their own, so page scripts (off unless the
// download options allow them) never see them. Every call that waits for the engine waits
// in a local event loop, bounded by ScriptTimeout; a renderer that goes away ends every
// wait with a failure, and the next navigation gets a fresh page.
#pragma once

#include "platform/vcl/Controls.h"
#include "platform/win/Types.h"

#include <QByteArray>
#include <QPageLayout>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QWebEnginePage;
class QWebEngineProfile;

namespace vcl {

// Before the QApplication is made: Chromium always gets --disable-gpu, and --no-sandbox
// only when the program runs as root; the GL contexts are shared. Safe to call twice.
void WebBrowserInitialization();

// The browser's ready states.
constexpr int32_t READYSTATE_UNINITIALIZED = 0;
constexpr int32_t READYSTATE_LOADING = 1;
constexpr int32_t READYSTATE_COMPLETE = 4;

// A failing call into the document (a refused command, a script that went wrong, a
// renderer that went away, a wait that ran out).
class EOleError : public Exception {
public:
    using Exception::Exception;
};

// What the browser may load and run.
struct TWebBrowserSettings {
    bool PageScripts = false;
    bool Images = false;
    bool Media = false;
    bool SubFrames = false;
    // Only file: addresses (the page itself included) are loaded.
    bool Offline = true;
    // No error page and no script dialogs.
    bool Silent = true;
};

class TWebBrowser;

// The text range of the document's selection (one at a time per document).
class THtmlTxtRange {
public:
    explicit THtmlTxtRange(TWebBrowser* Browser) : FBrowser(Browser) {}
    // To the start (True) or the end of the range.
    void collapse(bool Start);
    // Moves the end or start by Count characters; the count is cut at the document's
    // bounds. Unit "character" only.
    void moveEnd(const std::string& Unit, int32_t Count);
    void moveStart(const std::string& Unit, int32_t Count);
    // Makes the range the document's selection.
    void select();
    std::u16string text();
    // Replaces the range's contents by the text / the HTML fragment.
    void setText(const std::u16string& Text);
    void pasteHTML(const std::u16string& Html);

private:
    TWebBrowser* FBrowser;
};

class TWebBrowser : public TWinControl {
public:
    explicit TWebBrowser(TComponent* AOwner);
    ~TWebBrowser() override;

    // Starts loading a file name or address; the load completes with OnDocumentComplete.
    void Navigate2(const std::string& Url);
    // Whether there is a document (a navigation took place on the current page).
    bool HasDocument() const { return FHasDocument; }
    int32_t ReadyState() const { return FReadyState; }
    // Whether the last load failed or its renderer went away.
    bool LoadFailed() const { return FLoadFailed; }
    // Counts the navigations; a completion is reported for the latest one only.
    uint64_t NavigationCount() const { return FNavigation; }

    // Takes effect for the next navigation (the engine decides requests on a thread of
    // its own while a page loads).
    void ApplySettings(const TWebBrowserSettings& Settings);
    // How many requests the settings refused so far.
    uint32_t BlockedRequests() const;
    const TWebBrowserSettings& Settings() const { return FSettings; }

    // ---- The document (each raises EOleError when the call fails) ----
    std::string designMode();
    void setDesignMode(const std::string& Value);
    std::string readyState();
    // document.execCommand; false when the document refuses the command.
    bool execCommand(const std::u16string& Name, bool ShowUI, const QVariant& Value);
    // The rendered text of the body (outerText).
    std::u16string bodyOuterText();
    // The document's character set as it names it ("windows-1252", "UTF-8", ...).
    std::string characterSet();
    // The document with its doctype.
    std::u16string serialize();
    // Saves the document in its character set (numeric references where the set lacks a
    // character); S_OK or E_FAIL.
    win::HRESULT Save(const std::string& FileName);
    THtmlTxtRange* selectionRange();
    // The document printed; empty on failure.
    QByteArray printToPdf(const QPageLayout& Layout);

    // Runs a script in our world and answers its result.
    QVariant RunScript(const QString& Script);
    int32_t ScriptTimeout() const { return FScriptTimeout; }
    void SetScriptTimeout(int32_t Milliseconds) { FScriptTimeout = Milliseconds; }

    // For tests: the renderer ends as if it had crashed.
    void KillRenderer();

    // (Sender, URL) after the main frame's load of the latest navigation ended.
    std::function<void(TObject* Sender, const std::string& Url)> OnDocumentComplete;
    // The renderer went away; the page is made new.
    TNotifyEvent OnRendererGone;

    QWebEnginePage* Page() const { return FPage; }

private:
    void MakePage();
    void LoadFinished(uint64_t Navigation, bool Ok);
    void RendererGone();

    QWebEngineProfile* FProfile = nullptr;
    QWebEnginePage* FPage = nullptr;
    std::unique_ptr<class TWebRequestFilter> FFilter;
    std::unique_ptr<THtmlTxtRange> FRange;
    TWebBrowserSettings FSettings;
    bool FHasDocument = false;
    bool FLoadFailed = false;
    int32_t FReadyState = READYSTATE_UNINITIALIZED;
    uint64_t FNavigation = 0;
    uint64_t FPageGeneration = 0;
    int32_t FScriptTimeout = 60000;
};

// The text in the character set for a saved document: UTF-8 for the UTF sets, else
// Windows-1252 with numeric character references for what it cannot hold.
QByteArray EncodeDocument(const std::u16string& Html, const std::string& CharSet);

} // namespace vcl
