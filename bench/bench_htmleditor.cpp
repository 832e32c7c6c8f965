// The HTML editing service's open and convert-to-text of a 1 MB mail page through its
// handlers and the editor, beside the same two loads and the body text on a bare
// QWebEnginePage, offscreen.
#include "htmleditor/SeitenwirtMain.h"
#include "platform/webbrowser/SHDocVw.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The run's own folders: the service writes the registry and the window directory.
const std::string& Folder() {
    // The folder is made on the first call and later calls return the same path. mkdtemp writes
    // the final name over the X's in place, so d must be a writable buffer that still ends in
    // them.
    static const std::string dir = [] {
        std::string d = (fs::temp_directory_path() / "bench_htmleditor-XXXXXX").string();
        if (!mkdtemp(d.data()))
            std::abort();
        return d;
    }();
    return dir;
}

// The static runs this set-up once per process, however often the benchmarks call it. The
// environment is set first because Qt reads QT_QPA_PLATFORM when the QApplication is built, and
// the KX_ folders must be in place before the service form is created.
void EnsureApplication() {
    [[maybe_unused]] static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        setenv("KX_REGISTRY_DIR", (Folder() + "/registry").c_str(), 1);
        setenv("KX_SESSION_DIR", (Folder() + "/session").c_str(), 1);
        setenv("KX_COMMON_DIR", (Folder() + "/common").c_str(), 1);
        vcl::WebBrowserInitialization();
        // QApplication keeps a reference to argc and uses argv for its whole life, so these are
        // static and do not die with the lambda's frame.
        static int argc = 1;
        static char name[] = "bench_htmleditor";
        static char* argv[] = {name, nullptr};
        auto* a = new QApplication(argc, argv);
        vcl::InitApplication();
        return a;
    }();
}

// A mail page of about 1 MB: paragraphs, a table and lists.
const std::string& Page() {
    // The text is written as windows-1252 bytes to match the meta tag: \xE4 and \xFC are single
    // bytes. A hex escape takes in every hex digit that follows, so a letter from a to f straight
    // after one would need a split literal.
    static const std::string file = [] {
        const std::string path = Folder() + "/mail.html";
        std::ofstream out(path, std::ios::binary);
        out << "<html><head><meta charset=\"windows-1252\"><title>Brief</title></head><body>";
        // The size is tested before each block, so the page ends with a whole block a little past
        // 1,048,576 bytes.
        for (int i = 0; out.tellp() < (1 << 20); ++i) {
            out << "<p>Sehr geehrte Damen und Herren, Absatz " << i
                << ": wir best\xE4tigen den Eingang Ihrer Bestellung und liefern in K\xFCrze.</p>"
                << "<table><tr><td>Pos. " << i << "</td><td>Artikel</td><td>12,50 EUR</td></tr></table>"
                << "<ul><li>eins</li><li>zwei</li></ul>";
        }
        out << "</body></html>";
        // The stream is closed as the lambda returns, so the page is written out before a caller
        // gets its path.
        return path;
    }();
    return file;
}

void ServiceOpenToText(benchmark::State& state) {
    EnsureApplication();
    // Google Benchmark may call this function several times while it looks for an iteration count.
    // The static form is built once, outside the timed loop.
    static TfrmSeitenwirt* form = new TfrmSeitenwirt(nullptr);
    const std::string text = Folder() + "/kx.txt";
    const std::string command = "SRC:" + Page() + ";DST:" + text;
    for (auto _ : state) {
        if (form->OpenFile(Page()) != 1 || form->ConvertToText(command) != 1)
            state.SkipWithError("the service failed");
    }
}
BENCHMARK(ServiceOpenToText)->Name("OpenToText/kx")->Unit(benchmark::kMillisecond);

void BarePageOpenToText(benchmark::State& state) {
    EnsureApplication();
    // The page works on this profile, so the profile must outlive it. Neither is deleted, which
    // rules out a wrong order of destruction at exit.
    static QWebEngineProfile* profile = new QWebEngineProfile();
    static QWebEnginePage* page = new QWebEnginePage(profile);
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(Page()));
    const QString text = QString::fromStdString(Folder() + "/ref.txt");
    auto load = [&] {
        QEventLoop loop;
        // load() returns before the page is ready, so a local event loop waits for the signal. The
        // handler ignores the success flag: a failed load ends the wait too.
        QObject::connect(page, &QWebEnginePage::loadFinished, &loop, [&loop](bool) { loop.quit(); });
        page->load(url);
        loop.exec();
    };
    for (auto _ : state) {
        load();
        load();
        QEventLoop loop;
        QString body;
        // The script's result arrives later through the callback, which writes to body and quits
        // loop by reference. Both must stay alive until exec() returns.
        page->runJavaScript(QStringLiteral("document.body.innerText"), QWebEngineScript::ApplicationWorld,
                            [&](const QVariant& v) {
                                body = v.toString();
                                loop.quit();
                            });
        loop.exec();
        QFile out(text);
        if (!out.open(QIODevice::WriteOnly))
            state.SkipWithError("cannot write");
        // WriteOnly truncates the file, so each pass writes it afresh. The conversion to Latin-1
        // and the write are part of the timed work.
        out.write(body.toLatin1());
    }
}
BENCHMARK(BarePageOpenToText)->Name("OpenToText/ref")->Unit(benchmark::kMillisecond);

} // namespace
