/*
 * Drives one Qt WebEngine page without a view and puts a blocking interface over its callbacks.
 * Navigate2 starts a load, the page's loadingChanged signal ends it in LoadFinished, and calls
 * into the document go through RunScript, which sends a script to the application world and waits
 * in a TPageWait for the answer. THtmlTxtRange holds no position itself; the range lives in script
 * helpers inside the document. The request filter refers to the browser's FSettings, so
 * ApplySettings reaches it without a rebuild. When the renderer ends, RendererGone puts a new page
 * in place, and a generation number silences the old one.
 */
#include "platform/webbrowser/SHDocVw.h"

#include "platform/win/CodePage.h"
#include "platform/win/File.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>

#include <array>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace vcl {

void WebBrowserInitialization() {
    QByteArray Flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const auto add = [&](const QByteArray& Flag) {
        // Compares whole words, so a flag set from outside stays as it is and a second call adds
        // nothing.
        if (!Flags.split(' ').contains(Flag))
            Flags += (Flags.isEmpty() ? "" : " ") + Flag;
    };
    add("--disable-gpu");
    // Chromium's sandbox refuses to start as root; a normal user keeps it.
    if (::geteuid() == 0)
        add("--no-sandbox");
    // Chromium takes its flags from this variable when the engine starts, so it must be set before
    // the first profile is made.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", Flags);
    // Qt wants this attribute before the application object exists. The call from the TWebBrowser
    // constructor normally finds an application and skips it.
    if (QCoreApplication::instance() == nullptr)
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

// ---- Requests ----------------------------------------------------------------------

// Decides every request of the page by the settings.
class TWebRequestFilter : public QWebEngineUrlRequestInterceptor {
public:
    explicit TWebRequestFilter(const TWebBrowserSettings& Settings) : FSettings(Settings) {}
    uint32_t Blocked() const { return FBlocked.load(); }

    void interceptRequest(QWebEngineUrlRequestInfo& Info) override {
        // QUrl gives the scheme in lower case, so the plain comparisons below also match "FILE:".
        const QString Scheme = Info.requestUrl().scheme();
        const bool Local = Scheme == QLatin1String("file") || Scheme == QLatin1String("data") ||
                           Scheme == QLatin1String("about");
        // Offline is only the first test. A local address passes it but can still be refused by
        // its type below: a file: image is blocked while Images is off.
        bool Block = FSettings.Offline && !Local;
        switch (Info.resourceType()) {
        case QWebEngineUrlRequestInfo::ResourceTypeSubFrame:
            Block = Block || !FSettings.SubFrames;
            break;
        case QWebEngineUrlRequestInfo::ResourceTypeImage:
        case QWebEngineUrlRequestInfo::ResourceTypeFavicon:
            Block = Block || !FSettings.Images;
            break;
        case QWebEngineUrlRequestInfo::ResourceTypeMedia:
            Block = Block || !FSettings.Media;
            break;
        case QWebEngineUrlRequestInfo::ResourceTypeObject:
        case QWebEngineUrlRequestInfo::ResourceTypePluginResource:
            Block = true;
            break;
        case QWebEngineUrlRequestInfo::ResourceTypeScript:
            Block = Block || !FSettings.PageScripts;
            break;
        // Other types, among them the main frame and style sheets, depend on Offline alone.
        default:
            break;
        }
        if (Block) {
            Info.block(true);
            ++FBlocked;
        }
    }

private:
    // The engine asks from a thread of its own.
    const TWebBrowserSettings& FSettings;
    std::atomic<uint32_t> FBlocked{0};
};

// The filter lives as long as the browser, so the count runs on over navigations and replaced
// pages.
uint32_t TWebBrowser::BlockedRequests() const {
    return FFilter->Blocked();
}

namespace {

// The page: no dialogs of its own when the browser is silent.
class TBrowserPage : public QWebEnginePage {
public:
    TBrowserPage(QWebEngineProfile* Profile, const TWebBrowserSettings& Settings)
        : QWebEnginePage(Profile), FSettings(Settings) {}

protected:
    void javaScriptAlert(const QUrl&, const QString&) override {}
    // Confirm and prompt answer at once as if cancelled, so a page script does not hold up the
    // renderer waiting for a user who sees no window.
    bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override { return false; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}

private:
    const TWebBrowserSettings& FSettings;
};

// Waits in a local event loop for a callback of the page, bounded by a time-out and
// ended when the page goes away.
class TPageWait {
public:
    TPageWait(QWebEnginePage* Page, int32_t Timeout) : FPage(Page) {
        FTimer.setSingleShot(true);
        QObject::connect(&FTimer, &QTimer::timeout, &FLoop, [this] { FLoop.exit(1); });
        FGone = QObject::connect(Page, &QObject::destroyed, &FLoop, [this] { FLoop.exit(2); });
        FCrash = QObject::connect(Page, &QWebEnginePage::renderProcessTerminated, &FLoop, [this] { FLoop.exit(2); });
        // The time starts here, before the request is sent, so it covers the whole exchange and
        // not just the loop in Run.
        FTimer.start(Timeout);
    }
    ~TPageWait() {
        QObject::disconnect(FGone);
        QObject::disconnect(FCrash);
    }
    // Completes the wait; safe after it ended.
    void Done() {
        // Set before the exit because exit does nothing to a loop that is not running yet. If the
        // answer comes before Run, Run sees FDone and does not enter the loop, which would
        // otherwise wait for the time-out.
        FDone = true;
        FLoop.exit(0);
    }
    // True when Done came; raises when the page went away or time ran out.
    void Run(const char* What) {
        if (!FDone) {
            // The loop delivers other events too, so OnDocumentComplete or another navigation can
            // happen inside a waiting call. Exit code 1 is the timer and 2 the lost page, but
            // FDone is asked first: an answer that arrived counts even if another exit came as
            // well.
            const int Code = FLoop.exec();
            if (!FDone && Code == 2)
                throw EOleError(std::string(What) + ": Der Browser ist beendet worden.");
            if (!FDone)
                throw EOleError(std::string(What) + ": Zeitüberschreitung.");
        }
    }

private:
    QPointer<QWebEnginePage> FPage;
    QEventLoop FLoop;
    QTimer FTimer;
    QMetaObject::Connection FGone, FCrash;
    bool FDone = false;
};

// Makes a JavaScript string literal by way of JSON, which does the escaping. QJsonDocument takes
// only an array or object at the top, so the text goes in as a one-element array and the brackets
// are cut off again: a"b becomes ["a\"b"] and then "a\"b" with its quotes.
QString jsString(const std::u16string& Text) {
    const QString S = QString::fromStdU16String(Text);
    return QString::fromUtf8(QJsonDocument(QJsonArray{S}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

QString jsString(const std::string& Text) {
    return jsString(win::AnsiToWide(Text));
}

// Our world's helpers: one text range per document, moved by characters over the body's
// text nodes.
const char* const RangeHelpers = R"JS(
(function () {
  if (window.__kx) return;
  const root = () => document.body || document.documentElement;
  const texts = () => {
    const list = [];
    const walker = document.createTreeWalker(root(), NodeFilter.SHOW_TEXT);
    for (let n = walker.nextNode(); n; n = walker.nextNode()) list.push(n);
    return list;
  };
  const indexOf = (node, offset) => {
    const list = texts();
    let index = 0;
    const probe = document.createRange();
    probe.setStart(node, offset);
    for (const t of list) {
      if (t === node) return index + offset;
      const r = document.createRange();
      r.selectNodeContents(t);
      if (r.compareBoundaryPoints(Range.START_TO_START, probe) >= 0) return index;
      index += t.length;
    }
    return index;
  };
  const pointAt = (index) => {
    const list = texts();
    for (const t of list) {
      if (index <= t.length) return [t, index];
      index -= t.length;
    }
    if (list.length) { const t = list[list.length - 1]; return [t, t.length]; }
    return [root(), root().childNodes.length];
  };
  const total = () => texts().reduce((s, t) => s + t.length, 0);
  const clamp = (v) => Math.max(0, Math.min(total(), v));
  window.__kx = {
    range: null,
    create() {
      const sel = document.getSelection();
      if (sel && sel.rangeCount > 0 && root().contains(sel.getRangeAt(0).startContainer))
        this.range = sel.getRangeAt(0).cloneRange();
      else {
        this.range = document.createRange();
        this.range.setStart(root(), 0);
        this.range.collapse(true);
      }
    },
    get() { if (!this.range) this.create(); return this.range; },
    collapse(start) { this.get().collapse(start); },
    moveEnd(count) {
      const r = this.get();
      const [n, o] = pointAt(clamp(indexOf(r.endContainer, r.endOffset) + count));
      r.setEnd(n, o);
    },
    moveStart(count) {
      const r = this.get();
      const [n, o] = pointAt(clamp(indexOf(r.startContainer, r.startOffset) + count));
      r.setStart(n, o);
    },
    select() {
      const sel = document.getSelection();
      sel.removeAllRanges();
      sel.addRange(this.get());
    },
    text() { return this.get().toString(); },
    insert(fragment) {
      const r = this.get();
      r.deleteContents();
      const last = fragment.lastChild;
      r.insertNode(fragment);
      if (last) r.setStartAfter(last);
      r.collapse(true);
    },
    setText(text) { this.insert(document.createTextNode(text)); },
    pasteHTML(html) { this.insert(this.get().createContextualFragment(html)); },
  };
})();
)JS";

// The code points Windows-1252 holds.
bool inWindows1252(char32_t C) {
    // Built once, on the first call, by decoding the bytes 0x80 to 0x9F one at a time; in
    // Windows-1252 these hold characters such as the euro sign, U+20AC, at 0x80.
    static const std::array<char16_t, 32> High = [] {
        std::array<char16_t, 32> Table{};
        for (int B = 0; B < 32; ++B) {
            const std::u16string W = win::AnsiToWide(std::string(1, char(0x80 + B)));
            Table[size_t(B)] = W.size() == 1 ? W[0] : 0;
        }
        return Table;
    }();
    if (C < 0x80 || (C >= 0xA0 && C <= 0xFF))
        return true;
    // Entries below 0x100 are left out, so a byte that decodes to a control character does not
    // make that character count as one the set holds. An entry has 16 bits, so a code point above
    // 0xFFFF cannot match.
    for (char16_t H : High)
        if (H != 0 && H != 0xFFFD && H >= 0x100 && H == C)
            return true;
    return false;
}

} // namespace

QByteArray EncodeDocument(const std::u16string& Html, const std::string& CharSet) {
    const QString Name = QString::fromStdString(CharSet).toLower();
    if (Name == QLatin1String("utf-8") || Name == QLatin1String("utf8"))
        return QString::fromStdU16String(Html).toUtf8();
    std::u16string Kept;
    Kept.reserve(Html.size());
    for (size_t I = 0; I < Html.size(); ++I) {
        char32_t C = Html[I];
        // Joins a surrogate pair so that it gives one reference and not two. D83D DE00 becomes
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as &#128512;. A surrogate without its
        // partner keeps its own value.
        if (C >= 0xD800 && C < 0xDC00 && I + 1 < Html.size() && Html[I + 1] >= 0xDC00 && Html[I + 1] < 0xE000) {
            C = 0x10000 + ((C - 0xD800) << 10) + (Html[I + 1] - 0xDC00);
            ++I;
        }
        if (inWindows1252(C)) {
            // The cast loses nothing, since inWindows1252 accepts only values that fit in 16 bits.
            Kept += char16_t(C);
        } else {
            for (char Digit : "&#" + std::to_string(uint32_t(C)) + ";")
                Kept += char16_t(Digit);
        }
    }
    const std::string Bytes = win::WideToAnsi(Kept);
    return QByteArray(Bytes.data(), qsizetype(Bytes.size()));
}

// ---- THtmlTxtRange -------------------------------------------------------------------

void THtmlTxtRange::collapse(bool Start) {
    // The word is pasted into the script as source text, so it has to be a JavaScript literal.
    FBrowser->RunScript(QStringLiteral("__kx.collapse(%1)").arg(Start ? "true" : "false"));
}

// The helper turns the range's end into an index over the body's text nodes, adds Count, clamps
// the sum to the text's length and turns it back into a node and offset. With the nodes "abc" and
// "de" and the end at 2, a Count of 2 gives index 4, which is offset 1 in "de". A negative Count
// moves backwards.
void THtmlTxtRange::moveEnd(const std::string& Unit, int32_t Count) {
    if (Unit != "character")
        throw EOleError("moveEnd: " + Unit);
    FBrowser->RunScript(QStringLiteral("__kx.moveEnd(%1)").arg(Count));
}

// Works as moveEnd does, on the start. By the DOM's rules a start set behind the end takes the end
// along, which leaves the range empty.
void THtmlTxtRange::moveStart(const std::string& Unit, int32_t Count) {
    if (Unit != "character")
        throw EOleError("moveStart: " + Unit);
    FBrowser->RunScript(QStringLiteral("__kx.moveStart(%1)").arg(Count));
}

void THtmlTxtRange::select() {
    FBrowser->RunScript(QStringLiteral("__kx.select()"));
}

std::u16string THtmlTxtRange::text() {
    return FBrowser->RunScript(QStringLiteral("__kx.text()")).toString().toStdU16String();
}

// The text goes in as a text node, so characters such as < stay literal and are not read as
// markup.
void THtmlTxtRange::setText(const std::u16string& Text) {
    FBrowser->RunScript(QStringLiteral("__kx.setText(%1)").arg(jsString(Text)));
}

// The fragment is parsed in the context of the range. Afterwards the range is empty and stands
// behind the last node inserted, so a further paste continues from there.
void THtmlTxtRange::pasteHTML(const std::u16string& Html) {
    FBrowser->RunScript(QStringLiteral("__kx.pasteHTML(%1)").arg(jsString(Html)));
}

// ---- TWebBrowser ---------------------------------------------------------------------

TWebBrowser::TWebBrowser(TComponent* AOwner) : TWinControl(AOwner) {
    // Has to come before the profile, whose creation can start the engine with the flags as they
    // then are.
    WebBrowserInitialization();
    FProfile = new QWebEngineProfile(); // no storage name: off the record
    FFilter = std::make_unique<TWebRequestFilter>(FSettings);
    FProfile->setUrlRequestInterceptor(FFilter.get());
    FProfile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    FProfile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    MakePage();
}

TWebBrowser::~TWebBrowser() {
    // Qt requires a profile to outlive its pages, so the page goes first. The filter, a member, is
    // destroyed after this body and so outlasts the profile that points to it.
    delete FPage;
    FPage = nullptr;
    delete FProfile;
}

void TWebBrowser::MakePage() {
    ++FPageGeneration;
    auto* Page = new TBrowserPage(FProfile, FSettings);
    FPage = Page;
    // The attributes belong to the page, so a replacement page needs them set again from
    // FSettings.
    ApplySettings(FSettings);
    // Captured by value in the handlers below. RendererGone raises FPageGeneration through
    // MakePage, so a late signal from the old page no longer matches and is dropped.
    const uint64_t Generation = FPageGeneration;
    QObject::connect(Page, &QWebEnginePage::loadingChanged, Page, [this, Generation](const QWebEngineLoadingInfo& Info) {
        if (Generation != FPageGeneration)
            return;
        // A load that a later navigation stopped is no completion of anything.
        if (Info.status() == QWebEngineLoadingInfo::LoadSucceededStatus)
            LoadFinished(FNavigation, true);
        else if (Info.status() == QWebEngineLoadingInfo::LoadFailedStatus && Info.errorCode() != -3)
            LoadFinished(FNavigation, false);
    });
    QObject::connect(Page, &QWebEnginePage::renderProcessTerminated, Page, [this, Generation] {
        // Put off to the event loop so that the page is not replaced while it is still emitting
        // this signal. FProfile is the context object, so a pending call is dropped when the
        // profile is deleted.
        if (Generation == FPageGeneration)
            QTimer::singleShot(0, FProfile, [this, Generation] {
                // Asked again because the page may have been replaced between the signal and this
                // call; a second signal from the same page would otherwise replace the new one.
                if (Generation == FPageGeneration)
                    RendererGone();
            });
    });
}

void TWebBrowser::ApplySettings(const TWebBrowserSettings& Settings) {
    FSettings = Settings;
    QWebEngineSettings* S = FPage->settings();
    // This switches off scripts of the main world only. RunScript uses the application world and
    // keeps working with PageScripts off.
    S->setAttribute(QWebEngineSettings::JavascriptEnabled, Settings.PageScripts);
    S->setAttribute(QWebEngineSettings::AutoLoadImages, Settings.Images);
    S->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    S->setAttribute(QWebEngineSettings::ErrorPageEnabled, !Settings.Silent);
    S->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    S->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, !Settings.Offline);
    S->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
}

void TWebBrowser::Navigate2(const std::string& Url) {
    QUrl Target;
    // What has neither "://" nor a leading "about:" is taken as a file name, and a relative one is
    // resolved against the current directory.
    const bool Address = Url.find("://") != std::string::npos || Url.rfind("about:", 0) == 0;
    if (Address) {
        Target = QUrl(QString::fromStdString(win::AnsiToUtf8(Url)));
    } else {
        std::error_code Error;
        const std::filesystem::path Native(win::AnsiToUtf8(win::NativePath(Url)));
        Target = QUrl::fromLocalFile(QString::fromStdString(std::filesystem::absolute(Native, Error).string()));
    }
    // The state is reset before the load starts, so that a completion finds the values of this
    // navigation.
    ++FNavigation;
    FHasDocument = true;
    FLoadFailed = false;
    FReadyState = READYSTATE_LOADING;
    // Destroys the range object, so a pointer from selectionRange must not be used after a
    // navigation.
    FRange.reset();
    FPage->load(Target);
}

void TWebBrowser::LoadFinished(uint64_t Navigation, bool Ok) {
    if (Navigation != FNavigation)
        return;
    // Also set for a failed load; LoadFailed tells the two apart. Both fields are written before
    // the handler is called, so it sees the final state and may navigate again.
    FReadyState = READYSTATE_COMPLETE;
    FLoadFailed = !Ok;
    if (OnDocumentComplete)
        OnDocumentComplete(this, win::Utf8ToAnsi(FPage->url().toString().toStdString()));
}

void TWebBrowser::RendererGone() {
    // From here until the next Navigate2, RunScript raises and selectionRange answers null.
    FHasDocument = false;
    FLoadFailed = true;
    FReadyState = READYSTATE_UNINITIALIZED;
    FRange.reset();
    QWebEnginePage* Old = FPage;
    MakePage();
    // Deleted later and not here, because a TPageWait further up the stack may still be waiting on
    // this page. The handler comes last and so finds the new page in place.
    Old->deleteLater();
    if (OnRendererGone)
        OnRendererGone(this);
}

void TWebBrowser::KillRenderer() {
    const qint64 Pid = FPage->renderProcessPid();
    // The test matters: kill with 0 would signal the program's own process group, and Qt gives 0
    // when there is no renderer process.
    if (Pid > 0)
        ::kill(pid_t(Pid), SIGKILL);
}

// Script must be a single expression, since it is placed after a "return". An exception is caught
// inside the page and comes back as ok:false with its text, so it can be raised here as EOleError.
// The expression document.readyState, for example, comes back as {ok:true, v:"complete"}.
QVariant TWebBrowser::RunScript(const QString& Script) {
    if (!FHasDocument)
        throw EOleError("Kein Dokument.");
    // The helpers are sent with each call because a new document starts without them. In a
    // document that has them they return at once, so the current range is kept.
    const QString Wrapped = QString::fromLatin1(RangeHelpers) +
                            QStringLiteral("(function(){try{return {ok:true,v:(function(){return %1;})()};}"
                                           "catch(e){return {ok:false,e:String(e)};}})()")
                                .arg(Script);
    // The wait is owned here and the callback holds only a weak pointer. If Run raises, the wait
    // is gone and a late callback finds nothing to complete; Result is shared, so its write still
    // has a valid target.
    auto Wait = std::make_shared<std::unique_ptr<TPageWait>>(std::make_unique<TPageWait>(FPage, FScriptTimeout));
    auto Result = std::make_shared<QVariant>();
    std::weak_ptr<std::unique_ptr<TPageWait>> Weak = Wait;
    FPage->runJavaScript(Wrapped, QWebEngineScript::ApplicationWorld, [Weak, Result](const QVariant& Value) {
        *Result = Value;
        if (auto W = Weak.lock())
            (*W)->Done();
    });
    (*Wait)->Run("Skript");
    const QVariantMap Map = Result->toMap();
    // An answer that is not a map gives an empty one, so it lands here as well, with an empty
    // message.
    if (!Map.value(QStringLiteral("ok")).toBool())
        throw EOleError(win::Utf8ToAnsi(Map.value(QStringLiteral("e")).toString().toStdString()));
    return Map.value(QStringLiteral("v"));
}

std::string TWebBrowser::designMode() {
    return RunScript(QStringLiteral("document.designMode")).toString().toStdString();
}

void TWebBrowser::setDesignMode(const std::string& Value) {
    RunScript(QStringLiteral("(document.designMode = %1)").arg(jsString(Value)));
}

// Asks the document itself, for example "interactive", unlike ReadyState, which follows the
// navigation in this class.
std::string TWebBrowser::readyState() {
    return RunScript(QStringLiteral("document.readyState")).toString().toStdString();
}

// An invalid or null QVariant becomes null; other values take the same way through a one-element
// array as in jsString.
bool TWebBrowser::execCommand(const std::u16string& Name, bool ShowUI, const QVariant& Value) {
    const QJsonValue Json = QJsonValue::fromVariant(Value);
    const QString Literal =
        Json.isNull() || Json.isUndefined()
            ? QStringLiteral("null")
            : QString::fromUtf8(QJsonDocument(QJsonArray{Json}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
    // The three values go into one arg call, which replaces in a single pass. With chained calls a
    // "%2" inside the name would be taken for a placeholder.
    return RunScript(QStringLiteral("document.execCommand(%1, %2, %3)")
                         .arg(jsString(Name), ShowUI ? QStringLiteral("true") : QStringLiteral("false"), Literal))
        .toBool();
}

std::u16string TWebBrowser::bodyOuterText() {
    return RunScript(QStringLiteral("document.body ? document.body.innerText : ''")).toString().toStdU16String();
}

std::string TWebBrowser::characterSet() {
    return RunScript(QStringLiteral("document.characterSet")).toString().toStdString();
}

std::u16string TWebBrowser::serialize() {
    return RunScript(QStringLiteral("(document.doctype ? new XMLSerializer().serializeToString(document.doctype) + "
                                    "'\\n' : '') + document.documentElement.outerHTML"))
        .toString()
        .toStdU16String();
}

win::HRESULT TWebBrowser::Save(const std::string& FileName) {
    // Done before the file is opened, so a script that fails raises EOleError and leaves an
    // existing file as it was. E_FAIL is for file errors alone.
    const QByteArray Bytes = EncodeDocument(serialize(), characterSet());
    QFile File(QString::fromStdString(win::AnsiToUtf8(win::NativePath(FileName))));
    if (!File.open(QIODevice::WriteOnly | QIODevice::Truncate) || File.write(Bytes) != Bytes.size())
        return win::E_FAIL;
    // QFile buffers its writes, so a full disk may show only here.
    return File.flush() ? win::S_OK : win::E_FAIL;
}

THtmlTxtRange* TWebBrowser::selectionRange() {
    if (!FHasDocument)
        return nullptr;
    // Each call sets the range anew from the selection, or empty at the body's start when there is
    // no selection inside the body. The C++ object is reused, so pointers handed out earlier for
    // this document move along.
    RunScript(QStringLiteral("__kx.create()"));
    if (!FRange)
        FRange = std::make_unique<THtmlTxtRange>(this);
    return FRange.get();
}

// Without a document the result is empty; a wait that runs out or loses its page raises EOleError
// instead.
QByteArray TWebBrowser::printToPdf(const QPageLayout& Layout) {
    if (!FHasDocument)
        return {};
    auto Wait = std::make_shared<std::unique_ptr<TPageWait>>(std::make_unique<TPageWait>(FPage, FScriptTimeout));
    auto Result = std::make_shared<QByteArray>();
    std::weak_ptr<std::unique_ptr<TPageWait>> Weak = Wait;
    FPage->printToPdf(
        [Weak, Result](const QByteArray& Pdf) {
            *Result = Pdf;
            if (auto W = Weak.lock())
                (*W)->Done();
        },
        Layout);
    (*Wait)->Run("Drucken");
    return *Result;
}

} // namespace vcl
