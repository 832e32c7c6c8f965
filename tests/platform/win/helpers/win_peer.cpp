// The other process of the window, mutex and file-mapping tests. It is driven by its
// arguments and by lines on its standard input, and reports on its standard output.
//   window CLASS TITLE         a window that answers the messages of PeerProtocol.h;
//                              stdin: "title TEXT", "userdata N", "quit"
//   --no-qt window CLASS TITLE the same without a Qt application: only the pump calls run
//   --late-qt window CLASS TITLE the window made before the Qt application
//   send CLASS TITLE           sends every byte value by WM_COPYDATA to the window found
//   windows N                  creates N windows and prints their handles; stdin: "quit"
//   mutex NAME                 creates and holds the named mutex; stdin: "quit"
//   mapping-create NAME VALUE  creates a 4-byte mapping holding VALUE; stdin: "read", "quit"
//   mapping-open NAME ADD      prints the mapping's value and adds ADD to it
#include "helpers/PeerProtocol.h"
#include "platform/win/Kernel.h"
#include "platform/win/Synch.h"
#include "platform/win/Windows.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace win;

namespace {

// The flush is needed because standard output into a pipe is buffered in blocks. Without it the
// driving process would wait for a line that still sits in this process.
void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Gives 255 as "0xFF". The cast makes the argument fit %llX whatever type uint64_t is, and 32
// bytes hold the longest result of two prefix characters, sixteen digits and the terminator.
std::string hex(uint64_t value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%llX", (unsigned long long)value);
    return buf;
}

// State of the answering window.
bool nested = false;
// Numbers carried by the posted messages, in order of arrival. kPosted and kKeyboardIdle append to
// the same list, so kPostedLog checks their order across both kinds.
std::vector<WPARAM> posted;

LRESULT answer(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    // The sum shows that both parameters arrived: 20 and 22 give 42.
    case peer::kEcho:
        return LRESULT(wParam) + lParam;
    // The reply is held back while an inner pump runs. Only a kLeaveNested message handled inside
    // that pump clears the flag, so the sender of this message stays waiting until a second
    // message gets through.
    case peer::kEnterNested:
        nested = true;
        while (nested)
            PumpMessagesWait(50);
        return peer::kNestedReply;
    case peer::kIsNested:
        return nested ? 1 : 0;
    case peer::kCallBack:
        // Sends back to the window named in wParam while its own sender still waits for this
        // reply, so that side must answer messages during its wait. If it echoes 42, the reply
        // here is 43.
        return SendMessageA(HWND(wParam), peer::kEcho, 20, 22) + 1;
    case peer::kLeaveNested:
        // This reply goes out first; the loop in kEnterNested sees the cleared flag once its
        // current pump call returns.
        nested = false;
        return peer::kLeaveReply;
    case peer::kPosted:
    case peer::kKeyboardIdle:
        posted.push_back(wParam);
        return 0;
    case peer::kPostedLog:
        // The n-th entry must be n. Arrivals 1, 2, 3 give 3, arrivals 2, 1 give -1, and an empty
        // log gives 0.
        for (size_t i = 0; i < posted.size(); ++i) {
            if (posted[i] != i + 1)
                return -1;
        }
        return LRESULT(posted.size());
    case WM_COPYDATA: {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        return peer::PayloadCheck(data->dwData, data->lpData, data->cbData);
    }
    default:
        return DefWindowProcA(0, message, wParam, lParam);
    }
}

// Read by the loop in runWindowWithoutQt. The Qt variant leaves its loop through PostQuitMessage
// instead.
bool quitRequested = false;

// Runs one line without its newline. "title" and "userdata" are answered with "ok" after the
// change is made, so the driver can wait for that line before it looks at the window; "quit" and
// unknown lines get no answer.
void handleCommand(HWND window, const std::string& line) {
    if (line.rfind("title ", 0) == 0) {
        SetWindowTextA(window, line.substr(6).c_str());
        say("ok");
    } else if (line.rfind("userdata ", 0) == 0) {
        // Nine characters skip "userdata ". Base 0 reads decimal, hexadecimal and octal alike, so
        // "0x10" gives 16.
        SetWindowLongA(window, GWL_USERDATA, LONG(std::strtoll(line.c_str() + 9, nullptr, 0)));
        say("ok");
    } else if (line == "quit") {
        quitRequested = true;
        PostQuitMessage(0);
    }
}

// Takes what stdin has and handles its complete lines; false at its end.
bool readCommands(HWND window, std::string& pending) {
    char buf[512];
    // One read may end in the middle of a line, and the rest stays in pending for the next call.
    // From "title A\nqu" the title is set and "qu" is kept. An error ends the input just as its
    // end does.
    ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n <= 0)
        return false;
    pending.append(buf, size_t(n));
    size_t nl;
    while ((nl = pending.find('\n')) != std::string::npos) {
        std::string line = pending.substr(0, nl);
        pending.erase(0, nl + 1);
        handleCommand(window, line);
    }
    return true;
}

// Takes turns between a short pump call and a look at standard input, since no event loop watches
// both here.
int runWindowWithoutQt(const std::string& className, const std::string& title) {
    HWND window = CreateTopLevelWindow(className, title, answer);
    if (!window)
        return 2;
    say("ready " + hex(window));
    std::string pending;
    while (!quitRequested) {
        PumpMessagesWait(20);
        pollfd p{STDIN_FILENO, POLLIN, 0};
        // A timeout of 0 keeps poll from blocking, so messages are still served when no command
        // comes. A closed input also wakes it, and readCommands then returns false.
        if (::poll(&p, 1, 0) > 0 && !readCommands(window, pending))
            break;
    }
    DestroyWindow(window);
    return 0;
}

// Takes a finished window because its callers differ in whether it is made before or after the
// application object. That object must exist by now, as the notifier and the message loop depend
// on it.
int runWindow(HWND window) {
    if (!window)
        return 2;
    std::string pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        if (!readCommands(window, pending)) {
            // A descriptor at its end stays readable, so the notifier would fire again and again
            // if it were left on.
            input.setEnabled(false);
            PostQuitMessage(0);
        }
    });
    say("ready " + hex(window));
    int code = RunMessageLoop();
    DestroyWindow(window);
    return code;
}

int runSend(const std::string& className, const std::string& title) {
    HWND own = CreateTopLevelWindow("TApplication", "win_peer sender", nullptr);
    HWND target = 0;
    // Up to 400 tries with 50 ms between them give the other process about 20 seconds to show its
    // window.
    for (int i = 0; i < 400 && !target; ++i) {
        target = FindWindowA(className.c_str(), title.c_str());
        if (!target)
            Sleep(50);
    }
    say("sender " + hex(own));
    if (!target) {
        say("reply notfound");
        return 3;
    }
    std::string bytes = peer::EveryByte();
    // The structure only points at the text, so bytes must outlive the SendMessageA call.
    COPYDATASTRUCT data{1036, DWORD(bytes.size()), bytes.data()};
    // Cleared first, so that an old error is not printed behind the reply.
    SetLastError(0);
    LRESULT reply = SendMessageA(target, WM_COPYDATA, WPARAM(own), reinterpret_cast<LPARAM>(&data));
    say("reply " + std::to_string(reply) + " " + std::to_string(GetLastError()));
    return 0;
}

// The end of input counts as "quit", so the process also ends when its driver closes the pipe.
void waitForQuit() {
    std::string line;
    while (std::getline(std::cin, line) && line != "quit") {
    }
}

int runWindows(int count) {
    std::string line = "handles";
    std::vector<HWND> handles;
    for (int i = 0; i < count; ++i) {
        handles.push_back(AllocateHWnd(nullptr));
        line += " " + hex(handles.back());
    }
    say(line);
    waitForQuit();
    for (HWND h : handles)
        DeallocateHWnd(h);
    return 0;
}

int runMutex(const std::string& name) {
    HANDLE mutex = CreateMutexA(nullptr, TRUE, name.c_str());
    // The last error tells a new mutex from one that already existed. If none could be made,
    // 4294967295 is printed in its place.
    say("mutex " + std::to_string(mutex ? GetLastError() : 0xFFFFFFFFu));
    waitForQuit();
    CloseHandle(mutex);
    return 0;
}

uint32_t* mapFour(HANDLE mapping) {
    return static_cast<uint32_t*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 4));
}

int runMappingCreate(const std::string& name, uint32_t value) {
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4, name.c_str());
    // Taken before the view is mapped, because that call may set an error of its own.
    DWORD error = GetLastError();
    uint32_t* view = mapping ? mapFour(mapping) : nullptr;
    if (!view) {
        say("mapping failed");
        return 2;
    }
    *view = value;
    say("mapping " + std::to_string(error));
    std::string line;
    while (std::getline(std::cin, line) && line != "quit") {
        if (line == "read")
            say("value " + hex(*view));
    }
    UnmapViewOfFile(view);
    CloseHandle(mapping);
    return 0;
}

// Prints the value found before changing it: with 5 in the mapping and ADD 3 it reports 0x5 and
// leaves 8 for the creator's next "read".
int runMappingOpen(const std::string& name, uint32_t add) {
    HANDLE mapping = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name.c_str());
    uint32_t* view = mapping ? mapFour(mapping) : nullptr;
    if (!view) {
        say("value none " + std::to_string(GetLastError()));
        return 2;
    }
    say("value " + hex(*view));
    *view += add;
    UnmapViewOfFile(view);
    CloseHandle(mapping);
    return 0;
}

} // namespace

// Each command needs its exact number of arguments; anything else ends with 64. The two option
// forms are tested first because they must act before the QCoreApplication below is built.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "--no-qt" && args[1] == "window")
        return runWindowWithoutQt(args[2], args[3]);
    if (args.size() == 4 && args[0] == "--late-qt" && args[1] == "window") {
        HWND window = CreateTopLevelWindow(args[2], args[3], answer);
        QCoreApplication app(argc, argv);
        return runWindow(window);
    }
    QCoreApplication app(argc, argv);
    if (args.size() == 3 && args[0] == "window")
        return runWindow(CreateTopLevelWindow(args[1], args[2], answer));
    if (args.size() == 3 && args[0] == "send")
        return runSend(args[1], args[2]);
    if (args.size() == 2 && args[0] == "windows")
        return runWindows(std::atoi(args[1].c_str()));
    if (args.size() == 2 && args[0] == "mutex")
        return runMutex(args[1]);
    if (args.size() == 3 && args[0] == "mapping-create")
        return runMappingCreate(args[1], uint32_t(std::strtoul(args[2].c_str(), nullptr, 0)));
    if (args.size() == 3 && args[0] == "mapping-open")
        return runMappingOpen(args[1], uint32_t(std::strtoul(args[2].c_str(), nullptr, 0)));
    std::fprintf(stderr, "win_peer: unknown command\n");
    return 64;
}
