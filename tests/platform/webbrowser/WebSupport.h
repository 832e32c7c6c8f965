// Helpers of the tests on the real engine: a page file in a folder of its own, and a wait
// for the browser's document.
#pragma once

#include "platform/webbrowser/SHDocVw.h"
#include "tests/fixtures/gui/GuiHarness.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace webtest {

namespace fs = std::filesystem;

// A fresh folder below the test's home.
inline fs::path FreshFolder(const std::string& Name) {
    const char* Home = std::getenv("HOME");
    fs::path Dir = fs::path(Home && *Home ? Home : "/tmp") / Name;
    fs::remove_all(Dir);
    fs::create_directories(Dir);
    return Dir;
}

inline std::string WritePage(const fs::path& File, const std::string& Bytes) {
    std::ofstream(File, std::ios::binary) << Bytes;
    return File.string();
}

inline std::string ReadBytes(const fs::path& File) {
    std::ifstream In(File, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// Lets the event loop run until the browser's document is complete (a bound on the
// waiting, not a timing).
inline bool WaitComplete(vcl::TWebBrowser& Browser, int Bound = 30000) {
    QElapsedTimer Clock;
    Clock.start();
    while (Browser.ReadyState() != vcl::READYSTATE_COMPLETE && Clock.elapsed() < Bound)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return Browser.ReadyState() == vcl::READYSTATE_COMPLETE;
}

// Lets the event loop run until the condition holds (a bound on the waiting).
template <class F> bool WaitFor(F Condition, int Bound = 30000) {
    QElapsedTimer Clock;
    Clock.start();
    while (!Condition() && Clock.elapsed() < Bound)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return Condition();
}

// The text of a PDF as pdftotext lays it out (package poppler-utils); empty when it fails.
inline std::string PdfText(const fs::path& File) {
    const std::string Command = "pdftotext -layout '" + File.string() + "' -";
    std::unique_ptr<FILE, int (*)(FILE*)> Pipe(::popen(Command.c_str(), "r"), ::pclose);
    std::string Text;
    char Buffer[4096];
    for (size_t N; Pipe && (N = std::fread(Buffer, 1, sizeof Buffer, Pipe.get())) > 0;)
        Text.append(Buffer, N);
    return Text;
}

} // namespace webtest
