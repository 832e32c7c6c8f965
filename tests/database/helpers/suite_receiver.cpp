// The receiving program of the suite command tests: a window with the given title that
// answers WM_COPYDATA as told and reports each frame on its standard output.
//   suite_receiver MODE TITLE   MODE: one (answers 1), own (answers its own handle),
//                               silent (answers only after 3 s); stdin: "quit"
#include "platform/win/Kernel.h"
#include "platform/win/Windows.h"

#include <cstdio>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace {

std::string mode;
win::HWND self = 0;

win::LRESULT answer(win::HWND, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    if (message != win::WM_COPYDATA)
        return win::DefWindowProcA(0, message, wParam, lParam);
    const auto* data = reinterpret_cast<const win::COPYDATASTRUCT*>(lParam);
    std::string hex;
    char b[4];
    for (win::DWORD i = 0; i < data->cbData; ++i) {
        std::snprintf(b, sizeof b, "%02x", static_cast<const unsigned char*>(data->lpData)[i]);
        hex += b;
    }
    std::printf("frame %lu %lu %lu %s\n", (unsigned long)data->dwData, (unsigned long)data->cbData,
                (unsigned long)wParam, hex.c_str());
    std::fflush(stdout);
    if (mode == "own")
        return win::LRESULT(self);
    if (mode == "silent")
        ::sleep(3);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    mode = argv[1];
    self = win::CreateTopLevelWindow("TSuiteReceiver", argv[2], answer);
    std::printf("ready %lu\n", (unsigned long)self);
    std::fflush(stdout);
    for (;;) {
        win::PumpMessagesWait(20);
        pollfd in{0, POLLIN, 0};
        if (::poll(&in, 1, 0) > 0) {
            char line[64] = {};
            if (::read(0, line, sizeof line - 1) <= 0 || std::string(line).rfind("quit", 0) == 0)
                break;
        }
    }
    return 0;
}
