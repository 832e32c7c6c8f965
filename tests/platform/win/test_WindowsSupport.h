// Helpers of the window, mutex and file-mapping tests: the Qt application the message
// loop runs on, and the peer program in a process of its own.
#pragma once

#include "helpers/PeerProtocol.h"
#include "platform/win/Session.h"
#include "platform/win/Windows.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace testsupport {

// One application for the whole test program, made before the first window.
inline void EnsureCoreApplication() {
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "test_platform_win";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv); // lives until the test program ends
}

// A name no other test process of the session uses.
inline std::string Unique(const std::string& base) {
    static int counter = 0;
    return base + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

inline win::HWND ParseHandle(const std::string& text) {
    return win::HWND(std::strtoul(text.c_str(), nullptr, 0));
}

// The peer program, with its standard input and output on pipes.
class Peer {
public:
    explicit Peer(const std::vector<std::string>& args) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        std::vector<std::string> all{KX_WIN_PEER};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&FPid, KX_WIN_PEER, &actions, nullptr, argv.data(), environ) != 0)
            FPid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        FIn = in[1];
        FOut = out[0];
    }
    ~Peer() {
        if (FIn >= 0)
            ::close(FIn);
        if (FPid > 0) {
            ::kill(FPid, SIGKILL);
            Wait();
        }
        if (FOut >= 0)
            ::close(FOut);
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    pid_t Pid() const { return FPid; }

    // The next line of output; our own windows are served while waiting. Empty when the
    // peer ends or the generous guard passes.
    std::string ReadLine() {
        auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            size_t nl = FBuffer.find('\n');
            if (nl != std::string::npos) {
                std::string line = FBuffer.substr(0, nl);
                FBuffer.erase(0, nl + 1);
                return line;
            }
            if (std::chrono::steady_clock::now() > guard)
                return {};
            pollfd p{FOut, POLLIN, 0};
            if (::poll(&p, 1, 0) > 0) {
                char buf[4096];
                ssize_t n = ::read(FOut, buf, sizeof buf);
                if (n <= 0)
                    return {};
                FBuffer.append(buf, size_t(n));
                continue;
            }
            win::PumpMessagesWait(10);
        }
    }

    // The rest of a line that starts with the word, or "" when another line came.
    std::string Expect(const std::string& word) {
        std::string line = ReadLine();
        if (line.rfind(word + " ", 0) != 0) {
            ADD_FAILURE() << "expected \"" << word << " ...\" from the peer, got \"" << line << "\"";
            return {};
        }
        return line.substr(word.size() + 1);
    }

    void WriteLine(const std::string& line) {
        std::string data = line + "\n";
        [[maybe_unused]] ssize_t n = ::write(FIn, data.data(), data.size());
    }

    void Signal(int sig) { ::kill(FPid, sig); }

    int Wait() {
        int status = 0;
        if (FPid > 0) {
            while (::waitpid(FPid, &status, 0) < 0 && errno == EINTR) {
            }
            FPid = -1;
        }
        return status;
    }

private:
    pid_t FPid = -1;
    int FIn = -1;
    int FOut = -1;
    std::string FBuffer;
};

} // namespace testsupport
