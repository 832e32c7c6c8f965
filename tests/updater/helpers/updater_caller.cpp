// The calling program of the updater tests: a window that answers WM_COPYDATA with 1 and
// appends each text to a file, with the number of requests the update server had logged
// by then ("<text> <requests>"), in one write.
//   updater_caller OUTFILE REQUESTLOG   prints "ready <window>"; ends when stdin closes
#include "platform/win/Kernel.h"
#include "platform/win/Windows.h"

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace {

std::string outFile, requestLog;

int requestsSoFar() {
    std::ifstream in(requestLog);
    int lines = 0;
    for (std::string line; std::getline(in, line);)
        ++lines;
    return lines;
}

win::LRESULT answer(win::HWND, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    if (message != win::WM_COPYDATA)
        return win::DefWindowProcA(0, message, wParam, lParam);
    const auto* data = reinterpret_cast<const win::COPYDATASTRUCT*>(lParam);
    std::string text(static_cast<const char*>(data->lpData), data->cbData);
    if (!text.empty() && text.back() == '\0')
        text.pop_back();
    const std::string line = text + " " + std::to_string(requestsSoFar()) + "\n";
    const int fd = ::open(outFile.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0600);
    if (fd >= 0) {
        (void)!::write(fd, line.data(), line.size());
        ::close(fd);
    }
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    outFile = argv[1];
    requestLog = argv[2];
    const win::HWND self = win::CreateTopLevelWindow("TSuiteProgram", "Updater caller", answer);
    std::printf("ready %lu\n", (unsigned long)self);
    std::fflush(stdout);
    for (;;) {
        win::PumpMessagesWait(20);
        pollfd in{0, POLLIN, 0};
        if (::poll(&in, 1, 0) > 0) {
            char buffer[64];
            if (::read(0, buffer, sizeof buffer) <= 0)
                break;
        }
    }
    return 0;
}
