// The far end of the loopback tests: plain POSIX sockets on 127.0.0.1, nothing of ours.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace peer {

// A listening socket on 127.0.0.1 and a free port.
struct Listener {
    // -1 means no open socket; Close relies on it.
    int Fd = -1;
    uint16_t Port = 0;

    Listener() {
        // A failed socket call needs no check of its own, since bind then fails on -1 and throws.
        Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(Fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(Fd, 4) != 0)
            throw std::runtime_error("no listener");
        // The address was bound with port 0, which lets the kernel pick a free one; only
        // getsockname tells which.
        socklen_t n = sizeof a;
        ::getsockname(Fd, reinterpret_cast<sockaddr*>(&a), &n);
        Port = ntohs(a.sin_port);
    }
    ~Listener() { Close(); }
    // May be called early to refuse further connections; the destructor then finds -1 and does not
    // close the number again.
    void Close() {
        if (Fd >= 0)
            ::close(Fd);
        Fd = -1;
    }
    // Blocks until a connection is there. The caller closes the descriptor it gets, or gets -1 on
    // failure.
    int Accept() const { return ::accept4(Fd, nullptr, nullptr, SOCK_CLOEXEC); }
};

// Takes the port in host order, as Listener::Port holds it. The backlog lets this succeed before
// Accept is called, so one thread can do both ends.
inline int ConnectTo(uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        throw std::runtime_error("no connection");
    return fd;
}

inline void WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        // A send may take only part: of 10 bytes with 4 taken, the next call starts at offset 4
        // with 6 left. MSG_NOSIGNAL turns a closed far end into an error instead of a SIGPIPE.
        ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            throw std::runtime_error("peer write failed");
        done += size_t(n);
    }
}

inline std::string ReadAll(int fd) {
    std::string out;
    char buffer[65536];
    ssize_t n;
    // Runs until the other side ends its sending; a receive error ends it too, with what had
    // arrived so far.
    while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
        out.append(buffer, size_t(n));
    return out;
}

// Closes with a reset instead of an orderly end.
inline void Reset(int fd) {
    // Lingering switched on with a time of 0 makes close drop the connection with a reset.
    linger l{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    ::close(fd);
}

} // namespace peer
