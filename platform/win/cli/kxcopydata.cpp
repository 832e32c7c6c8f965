// kxcopydata: hands one WM_COPYDATA to a window of the window directory and prints the reply.
//   kxcopydata [--wait SECONDS] <window class> <window title> <code> [text]
// The text's bytes go as given, with the terminating zero byte the programs' command texts
// carry. --wait looks for the window up to that long (a program that is still starting).
// Prints the reply as a signed 32-bit number; the exit code is 0 when the window answered,
// 1 when there is no such window or it went away, 2 for wrong usage.
#include "platform/win/Kernel.h"
#include "platform/win/Windows.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

int Usage() {
    std::fprintf(stderr, "usage: kxcopydata [--wait SECONDS] <window class> <window title> <code> [text]\n");
    return 2;
}

bool ParseNumber(const char* text, unsigned long long& value) {
    char* end = nullptr;
    value = std::strtoull(text, &end, 0);
    return *text && !*end;
}

win::HWND FindWithin(const char* windowClass, const char* title, unsigned long long seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        if (win::HWND window = win::FindWindowA(windowClass, title))
            return window;
        if (std::chrono::steady_clock::now() >= until)
            return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

} // namespace

int main(int argc, char** argv) {
    int arg = 1;
    unsigned long long seconds = 0;
    if (arg < argc && std::strcmp(argv[arg], "--wait") == 0) {
        if (arg + 1 >= argc || !ParseNumber(argv[arg + 1], seconds))
            return Usage();
        arg += 2;
    }
    if (argc - arg < 3 || argc - arg > 4)
        return Usage();
    const char* windowClass = argv[arg];
    const char* title = argv[arg + 1];
    unsigned long long code = 0;
    if (!ParseNumber(argv[arg + 2], code))
        return Usage();
    const std::string text = argc - arg == 4 ? argv[arg + 3] : "";

    const win::HWND window = FindWithin(windowClass, title, seconds);
    if (!window) {
        std::fprintf(stderr, "kxcopydata: no window \"%s\" of class \"%s\"\n", title, windowClass);
        return 1;
    }
    win::COPYDATASTRUCT data{};
    data.dwData = code;
    data.cbData = win::DWORD(text.size() + 1);
    data.lpData = const_cast<char*>(text.c_str());
    win::SetLastError(0);
    const auto reply = win::SendMessageA(window, win::WM_COPYDATA, 0, win::LPARAM(&data));
    if (reply == 0 && win::GetLastError() == win::ERROR_INVALID_WINDOW_HANDLE) {
        std::fprintf(stderr, "kxcopydata: the window went away before it answered\n");
        return 1;
    }
    std::printf("%d\n", int32_t(reply));
    return 0;
}
