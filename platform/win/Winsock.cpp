/*
 * Gives programs written for Winsock the same calls on top of Linux sockets, with Winsock's
 * structures, option layouts and error codes on the caller's side. A SOCKET is the file descriptor
 * itself, so there is no handle table to keep in step. Socket calls and look-ups first pass
 * Started, convert their arguments, make the system call and turn a failure into a Winsock code
 * kept per thread. The start count, the test switches and the replaceable resolver are shared by
 * the whole process, while the records that look-ups return belong to the calling thread. Callers
 * reach the functions through the table from WinsockExports, except the file sender, whose pointer
 * ws_WSAIoctl hands out.
 */
#include "platform/win/Winsock.h"

#include "platform/win/File.h"
#include "platform/win/Kernel.h"
#include "platform/win/Module.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win {

namespace {

std::atomic<bool> gModuleMissing{false};
// Any value but 0 makes ws_WSAStartup return it at once, before the caller's data or the start
// count is touched.
std::atomic<int> gStartupFailure{0};
// Successful starts not yet matched by a cleanup. Started lets calls through while this is above
// 0, for all threads alike.
std::atomic<int> gStartupCount{0};
// The wait last handed to poll by ws_select, in milliseconds: -2 until a first select gets that
// far, -1 for a wait without limit.
std::atomic<int64_t> gLastSelectTimeout{-2};
// The calling thread's last Winsock code. A call that succeeds leaves it as it was, so it means
// something only right after a failure.
thread_local int tLastError = 0;

std::mutex& ResolverMutex() {
    static std::mutex m;
    return m;
}
// Hold ResolverMutex while using the reference. Being a local static, the object is built on first
// use and does not depend on the order in which globals are initialised.
WinsockResolver& Resolver() {
    static WinsockResolver r;
    return r;
}

// Answers SOCKET_ERROR so that functions with an int result can return the call directly; those
// that return a SOCKET, a pointer or a BOOL call it and then return their own failure value.
int SetError(int code) {
    tLastError = code;
    return SOCKET_ERROR;
}

// Winsock's code for an errno; Winsock's codes are 10000 plus the BSD numbers.
int WsaFromErrno(int err) {
    switch (err) {
    case EINTR:
        return 10004;
    case EBADF:
        return WSAENOTSOCK;
    case EACCES:
    case EPERM:
        return 10013;
    case EFAULT:
        return 10014;
    case EINVAL:
        return 10022;
    case EMFILE:
    case ENFILE:
        return 10024;
    // EWOULDBLOCK is the same number as EAGAIN on Linux, so a case of its own would be a duplicate
    // label.
    case EAGAIN:
        return WSAEWOULDBLOCK;
    // ws_connect catches this errno itself and reports WSAEWOULDBLOCK, so its callers do not see
    // 10036 for it.
    case EINPROGRESS:
        return 10036;
    case EALREADY:
        return 10037;
    case ENOTSOCK:
        return 10038;
    case EDESTADDRREQ:
        return 10039;
    case EMSGSIZE:
        return 10040;
    case EPROTOTYPE:
        return 10041;
    case ENOPROTOOPT:
        return 10042;
    case EPROTONOSUPPORT:
        return 10043;
    case ESOCKTNOSUPPORT:
        return 10044;
    case EOPNOTSUPP:
        return 10045;
    case EPFNOSUPPORT:
        return 10046;
    case EAFNOSUPPORT:
        return 10047;
    case EADDRINUSE:
        return 10048;
    case EADDRNOTAVAIL:
        return 10049;
    case ENETDOWN:
        return 10050;
    case ENETUNREACH:
        return 10051;
    case ENETRESET:
        return 10052;
    case ECONNABORTED:
        return 10053;
    case ECONNRESET:
        return 10054;
    case ENOBUFS:
    case ENOMEM:
        return 10055;
    case EISCONN:
        return 10056;
    case ENOTCONN:
        return 10057;
    case ESHUTDOWN:
    // The sending calls suppress SIGPIPE, so writing to a closed connection arrives here as EPIPE
    // and shares the code of a socket that was shut down.
    case EPIPE:
        return 10058;
    case ETOOMANYREFS:
        return 10059;
    case ETIMEDOUT:
        return 10060;
    case ECONNREFUSED:
        return 10061;
    case ELOOP:
        return 10062;
    case ENAMETOOLONG:
        return 10063;
    case EHOSTDOWN:
        return 10064;
    case EHOSTUNREACH:
        return 10065;
    case ENOTEMPTY:
        return 10066;
    // An errno without a case gives the same code as EINVAL. That includes 0, so callers must not
    // pass the "no error" value through here.
    default:
        return 10022;
    }
}

// Call this straight after the failing system call, since any library call in between may
// overwrite errno.
int FailErrno() {
    return SetError(WsaFromErrno(errno));
}

// Sets the error itself when it answers false, so the caller only has to return its failure value.
// The byte order, address text, set membership and last-error functions do without this check and
// work before a start.
bool Started() {
    if (gStartupCount.load() > 0)
        return true;
    SetError(WSANOTINITIALISED);
    return false;
}

// Accepts an address at least as long as win::sockaddr_in and of the IPv4 family only. On false
// the error is already set and native must not be used.
bool ToNative(const sockaddr* name, int length, ::sockaddr_in& native) {
    if (!name || length < int(sizeof(win::sockaddr_in))) {
        SetError(WSAEFAULT);
        return false;
    }
    std::memset(&native, 0, sizeof native);
    const auto* in = reinterpret_cast<const win::sockaddr_in*>(name);
    if (in->sin_family != WSA_AF_INET) {
        SetError(10047);
        return false;
    }
    native.sin_family = AF_INET;
    // Port and address are in network byte order on both sides and are copied as they stand;
    // swapping them here would turn port 80 (0x0050) into 0x5000.
    native.sin_port = in->sin_port;
    native.sin_addr.s_addr = in->sin_addr.s_addr;
    return true;
}

int FromNative(const ::sockaddr_in& native, sockaddr* name, int* length) {
    // A caller that passes no buffer or no length does not want the address, and that counts as
    // success.
    if (!name || !length)
        return 0;
    // The buffer must hold the whole structure. When it is too short neither the buffer nor
    // *length is written.
    if (*length < int(sizeof(win::sockaddr_in)))
        return SetError(WSAEFAULT);
    win::sockaddr_in out{};
    out.sin_family = short(native.sin_family == AF_INET ? WSA_AF_INET : native.sin_family);
    out.sin_port = native.sin_port;
    out.sin_addr.s_addr = native.sin_addr.s_addr;
    std::memcpy(name, &out, sizeof out);
    *length = int(sizeof out);
    return 0;
}

// ---- Start and errors ----

int ws_WSAStartup(WORD version, WSADATA* data) {
    // Failures are told by the return value alone; the thread's last error is not set here, since
    // a program that has not started has no use for it yet.
    if (int failure = gStartupFailure.load())
        return failure;
    if (!data)
        return WSAEFAULT;
    // The low byte is the major version and the high byte the minor: 0x0101 is 1.1 and is
    // accepted, while 0x0001 is 1.0 and is refused.
    BYTE major = BYTE(version & 0xFF), minor = BYTE(version >> 8);
    if (major < 1 || (major == 1 && minor < 1))
        return WSAVERNOTSUPPORTED;
    std::memset(data, 0, sizeof *data);
    // A request for 1.x is granted as asked, so 0x0101 comes back as 0x0101; a major version of 2
    // or more is answered with 2.2.
    data->wVersion = major >= 2 ? WORD(0x0202) : version;
    data->wHighVersion = 0x0202;
    std::strcpy(data->szDescription, "WinSock 2.0");
    std::strcpy(data->szSystemStatus, "Running");
    ++gStartupCount;
    return 0;
}

int ws_WSACleanup() {
    int count = gStartupCount.load();
    // Lowers the count only while it is above 0, so surplus or simultaneous cleanups cannot take
    // it below. A failed exchange reloads count, and the loop then tests the fresh value. After a
    // successful exchange count still holds the old, positive value, which is how the check below
    // tells success from nothing to clean up.
    while (count > 0 && !gStartupCount.compare_exchange_weak(count, count - 1)) {
    }
    if (count <= 0)
        return SetError(WSANOTINITIALISED);
    return 0;
}

int ws_WSAGetLastError() {
    return tLastError;
}

void ws_WSASetLastError(int code) {
    tLastError = code;
}

// ---- Sockets ----

SOCKET ws_socket(int af, int type, int protocol) {
    if (!Started())
        return INVALID_SOCKET;
    if (af != WSA_AF_INET) {
        SetError(10047);
        return INVALID_SOCKET;
    }
    // SOCK_CLOEXEC keeps the socket from being inherited by programs this process starts;
    // ws_accept asks for the same on each connection.
    int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, protocol);
    if (fd < 0) {
        FailErrno();
        return INVALID_SOCKET;
    }
    return SOCKET(fd);
}

int ws_closesocket(SOCKET s) {
    if (!Started())
        return SOCKET_ERROR;
    // Because a SOCKET is a plain descriptor number, a stale or wrong value may name an open file
    // or pipe. Only a descriptor that is a socket gets closed; anything else is answered with
    // WSAENOTSOCK.
    struct stat st {};
    if (::fstat(int(s), &st) != 0 || !S_ISSOCK(st.st_mode))
        return SetError(WSAENOTSOCK);
    return ::close(int(s)) == 0 ? 0 : FailErrno();
}

int ws_bind(SOCKET s, const sockaddr* name, int length) {
    ::sockaddr_in native;
    if (!Started() || !ToNative(name, length, native))
        return SOCKET_ERROR;
    return ::bind(int(s), reinterpret_cast<::sockaddr*>(&native), sizeof native) == 0 ? 0 : FailErrno();
}

int ws_connect(SOCKET s, const sockaddr* name, int length) {
    ::sockaddr_in native;
    if (!Started() || !ToNative(name, length, native))
        return SOCKET_ERROR;
    if (::connect(int(s), reinterpret_cast<::sockaddr*>(&native), sizeof native) == 0)
        return 0;
    // A non-blocking connect under way is "would block" in Winsock.
    return errno == EINPROGRESS ? SetError(WSAEWOULDBLOCK) : FailErrno();
}

int ws_listen(SOCKET s, int backlog) {
    if (!Started())
        return SOCKET_ERROR;
    return ::listen(int(s), backlog) == 0 ? 0 : FailErrno();
}

SOCKET ws_accept(SOCKET s, sockaddr* address, int* length) {
    if (!Started())
        return INVALID_SOCKET;
    ::sockaddr_in native{};
    socklen_t nativeLength = sizeof native;
    int fd = ::accept4(int(s), reinterpret_cast<::sockaddr*>(&native), &nativeLength, SOCK_CLOEXEC);
    if (fd < 0) {
        FailErrno();
        return INVALID_SOCKET;
    }
    // The connection has already been taken when a short address buffer is noticed. The caller
    // never learns the descriptor, so it has to be closed here or it would leak.
    if (FromNative(native, address, length) != 0) {
        ::close(fd);
        return INVALID_SOCKET;
    }
    return SOCKET(fd);
}

int ws_recv(SOCKET s, char* buffer, int length, int flags) {
    if (!Started())
        return SOCKET_ERROR;
    // A negative length is taken as 0; cast to size_t unchanged it would become a huge size. The
    // other receiving and sending calls do the same.
    ssize_t n = ::recv(int(s), buffer, size_t(std::max(length, 0)), flags);
    return n < 0 ? FailErrno() : int(n);
}

int ws_recvfrom(SOCKET s, char* buffer, int length, int flags, sockaddr* from, int* fromLength) {
    if (!Started())
        return SOCKET_ERROR;
    ::sockaddr_in native{};
    // native starts zeroed, so if the system supplies no sender address the caller gets zeros and
    // not leftover stack bytes.
    socklen_t nativeLength = sizeof native;
    ssize_t n = ::recvfrom(int(s), buffer, size_t(std::max(length, 0)), flags,
                           reinterpret_cast<::sockaddr*>(&native), &nativeLength);
    if (n < 0)
        return FailErrno();
    if (FromNative(native, from, fromLength) != 0)
        return SOCKET_ERROR;
    return int(n);
}

int ws_send(SOCKET s, const char* buffer, int length, int flags) {
    if (!Started())
        return SOCKET_ERROR;
    // Without MSG_NOSIGNAL, sending on a connection the peer has closed would raise SIGPIPE, which
    // ends the process by default. With it the call fails with EPIPE, and the caller sees 10058.
    ssize_t n = ::send(int(s), buffer, size_t(std::max(length, 0)), flags | MSG_NOSIGNAL);
    return n < 0 ? FailErrno() : int(n);
}

int ws_sendto(SOCKET s, const char* buffer, int length, int flags, const sockaddr* to, int toLength) {
    ::sockaddr_in native;
    if (!Started() || !ToNative(to, toLength, native))
        return SOCKET_ERROR;
    ssize_t n = ::sendto(int(s), buffer, size_t(std::max(length, 0)), flags | MSG_NOSIGNAL,
                         reinterpret_cast<::sockaddr*>(&native), sizeof native);
    return n < 0 ? FailErrno() : int(n);
}

int ws_shutdown(SOCKET s, int how) {
    if (!Started())
        return SOCKET_ERROR;
    return ::shutdown(int(s), how) == 0 ? 0 : FailErrno();
}

int ws_ioctlsocket(SOCKET s, int32_t command, u_long* argument) {
    if (!Started())
        return SOCKET_ERROR;
    if (!argument)
        return SetError(WSAEFAULT);
    if (command == WSA_FIONBIO) {
        int flags = ::fcntl(int(s), F_GETFL);
        if (flags < 0)
            return FailErrno();
        // Only the non-blocking bit changes; the other status flags are read first and written
        // back. Any argument but 0 turns non-blocking mode on.
        flags = *argument ? flags | O_NONBLOCK : flags & ~O_NONBLOCK;
        return ::fcntl(int(s), F_SETFL, flags) == 0 ? 0 : FailErrno();
    }
    if (command == WSA_FIONREAD) {
        int available = 0;
        if (::ioctl(int(s), FIONREAD, &available) != 0)
            return FailErrno();
        *argument = u_long(available);
        return 0;
    }
    return SetError(WSAEINVAL);
}

int ws_getpeername(SOCKET s, sockaddr* name, int* length) {
    if (!Started())
        return SOCKET_ERROR;
    ::sockaddr_in native{};
    socklen_t nativeLength = sizeof native;
    if (::getpeername(int(s), reinterpret_cast<::sockaddr*>(&native), &nativeLength) != 0)
        return FailErrno();
    return FromNative(native, name, length);
}

int ws_getsockname(SOCKET s, sockaddr* name, int* length) {
    if (!Started())
        return SOCKET_ERROR;
    ::sockaddr_in native{};
    socklen_t nativeLength = sizeof native;
    if (::getsockname(int(s), reinterpret_cast<::sockaddr*>(&native), &nativeLength) != 0)
        return FailErrno();
    return FromNative(native, name, length);
}

// The Linux level and option of a Winsock option, and how its value is laid out.
enum class OptionForm { Int, Linger, Milliseconds };
// Level and Name go to the system call as they are. Form tells ws_setsockopt and ws_getsockopt how
// to convert the value: a plain int, the on/off and seconds pair, or a time held as a DWORD here
// and a timeval there.
struct NativeOption {
    int Level;
    int Name;
    OptionForm Form;
};

// Fills native only when it answers true. An option without an entry is refused by both callers
// with WSAENOPROTOOPT, so a new option needs an entry here and a Form that fits its value.
bool MapOption(int level, int name, NativeOption& native) {
    if (level == WSA_SOL_SOCKET) {
        switch (name) {
        case WSA_SO_REUSEADDR:
            native = {SOL_SOCKET, SO_REUSEADDR, OptionForm::Int};
            return true;
        case WSA_SO_KEEPALIVE:
            native = {SOL_SOCKET, SO_KEEPALIVE, OptionForm::Int};
            return true;
        case WSA_SO_BROADCAST:
            native = {SOL_SOCKET, SO_BROADCAST, OptionForm::Int};
            return true;
        case WSA_SO_LINGER:
            native = {SOL_SOCKET, SO_LINGER, OptionForm::Linger};
            return true;
        case WSA_SO_SNDBUF:
            native = {SOL_SOCKET, SO_SNDBUF, OptionForm::Int};
            return true;
        case WSA_SO_RCVBUF:
            native = {SOL_SOCKET, SO_RCVBUF, OptionForm::Int};
            return true;
        case WSA_SO_SNDTIMEO:
            native = {SOL_SOCKET, SO_SNDTIMEO, OptionForm::Milliseconds};
            return true;
        case WSA_SO_RCVTIMEO:
            native = {SOL_SOCKET, SO_RCVTIMEO, OptionForm::Milliseconds};
            return true;
        case WSA_SO_ERROR:
            native = {SOL_SOCKET, SO_ERROR, OptionForm::Int};
            return true;
        case WSA_SO_TYPE:
            native = {SOL_SOCKET, SO_TYPE, OptionForm::Int};
            return true;
        }
        return false;
    }
    if (level == WSA_IPPROTO_TCP && name == WSA_TCP_NODELAY) {
        native = {IPPROTO_TCP, TCP_NODELAY, OptionForm::Int};
        return true;
    }
    return false;
}

int ws_setsockopt(SOCKET s, int level, int name, const char* value, int length) {
    if (!Started())
        return SOCKET_ERROR;
    NativeOption option;
    if (!MapOption(level, name, option))
        return SetError(WSAENOPROTOOPT);
    int result;
    switch (option.Form) {
    case OptionForm::Linger: {
        if (!value || length < int(sizeof(win::linger)))
            return SetError(WSAEFAULT);
        win::linger in;
        // The value is copied out because the caller's char buffer need not be aligned. The
        // members then go over one by one, as the system's linger has wider fields.
        std::memcpy(&in, value, sizeof in);
        ::linger out{in.l_onoff, in.l_linger};
        result = ::setsockopt(int(s), option.Level, option.Name, &out, sizeof out);
        break;
    }
    case OptionForm::Milliseconds: {
        if (!value || length < 4)
            return SetError(WSAEFAULT);
        DWORD ms;
        // 1500 ms becomes 1 second and 500 * 1000 = 500000 microseconds. 0 gives an all-zero
        // timeval, which means no time limit on Linux as well.
        std::memcpy(&ms, value, 4);
        ::timeval out{time_t(ms / 1000), suseconds_t(ms % 1000) * 1000};
        result = ::setsockopt(int(s), option.Level, option.Name, &out, sizeof out);
        break;
    }
    default: {
        // Winsock takes a BOOL option of one byte too.
        if (!value || length < 1)
            return SetError(WSAEFAULT);
        // Starts at 0 because fewer than four bytes may be copied in: on a little-endian machine a
        // single byte 1 then reads as the int 1. Bytes after the fourth are ignored.
        int in = 0;
        std::memcpy(&in, value, size_t(std::min(length, 4)));
        result = ::setsockopt(int(s), option.Level, option.Name, &in, sizeof in);
        break;
    }
    }
    return result == 0 ? 0 : FailErrno();
}

int ws_getsockopt(SOCKET s, int level, int name, char* value, int* length) {
    if (!Started())
        return SOCKET_ERROR;
    NativeOption option;
    if (!MapOption(level, name, option))
        return SetError(WSAENOPROTOOPT);
    if (!value || !length)
        return SetError(WSAEFAULT);
    switch (option.Form) {
    case OptionForm::Linger: {
        ::linger in{};
        socklen_t n = sizeof in;
        if (*length < int(sizeof(win::linger)))
            return SetError(WSAEFAULT);
        if (::getsockopt(int(s), option.Level, option.Name, &in, &n) != 0)
            return FailErrno();
        win::linger out{u_short(in.l_onoff), u_short(in.l_linger)};
        std::memcpy(value, &out, sizeof out);
        *length = sizeof out;
        return 0;
    }
    case OptionForm::Milliseconds: {
        ::timeval in{};
        socklen_t n = sizeof in;
        if (*length < 4)
            return SetError(WSAEFAULT);
        if (::getsockopt(int(s), option.Level, option.Name, &in, &n) != 0)
            return FailErrno();
        // The reverse of the conversion in ws_setsockopt: 1 second and 500000 microseconds give
        // 1000 + 500 = 1500 ms.
        DWORD ms = DWORD(in.tv_sec * 1000 + in.tv_usec / 1000);
        std::memcpy(value, &ms, 4);
        *length = 4;
        return 0;
    }
    default: {
        int in = 0;
        socklen_t n = sizeof in;
        if (*length < 4)
            return SetError(WSAEFAULT);
        if (::getsockopt(int(s), option.Level, option.Name, &in, &n) != 0)
            return FailErrno();
        // The pending error is itself an errno and needs translating, so a refused connect reads
        // as 10061. 0 is left out because WsaFromErrno would turn "no error" into 10022.
        if (option.Name == SO_ERROR && option.Level == SOL_SOCKET && in != 0)
            in = WsaFromErrno(in);
        if (option.Name == SO_TYPE && option.Level == SOL_SOCKET)
            in = in == SOCK_STREAM ? WSA_SOCK_STREAM : in == SOCK_DGRAM ? WSA_SOCK_DGRAM : in;
        std::memcpy(value, &in, 4);
        *length = 4;
        return 0;
    }
    }
}

// ---- select on poll ----

int ws_select(int, fd_set* readSet, fd_set* writeSet, fd_set* exceptSet, const timeval* timeout) {
    if (!Started())
        return SOCKET_ERROR;
    // The three sets are laid out as one list for poll, with origin remembering the set each entry
    // came from. A socket in two sets gets two entries and, when both are ready, counts twice in
    // the result. The sets are rewritten only after every check has passed, so a call that fails
    // leaves them as the caller filled them.
    fd_set* sets[3] = {readSet, writeSet, exceptSet};
    const short events[3] = {POLLIN, POLLOUT, POLLPRI};
    std::vector<pollfd> polls;
    std::vector<std::pair<int, uint32_t>> origin; // set and place of each entry
    for (int k = 0; k < 3; ++k) {
        if (!sets[k])
            continue;
        if (sets[k]->fd_count > uint32_t(WSA_FD_SETSIZE))
            return SetError(WSAEINVAL);
        for (uint32_t i = 0; i < sets[k]->fd_count; ++i) {
            polls.push_back({int(sets[k]->fd_array[i]), events[k], 0});
            origin.emplace_back(k, i);
        }
    }
    // With no socket to watch the call fails at once, so it cannot serve as a sleep.
    if (polls.empty())
        return SetError(WSAEINVAL);
    int wait = -1;
    if (timeout) {
        if (timeout->tv_sec < 0 || timeout->tv_usec < 0)
            return SetError(WSAEINVAL);
        // Microseconds are rounded up, so a short wait does not become no wait: 2 s and 1500 us
        // give 2000 + 2499 / 1000 = 2002 ms, and 1 us gives 1 ms. The sum is 64-bit and is capped
        // to what poll's int can hold.
        int64_t ms = int64_t(timeout->tv_sec) * 1000 + (int64_t(timeout->tv_usec) + 999) / 1000;
        wait = int(std::min<int64_t>(ms, 0x7FFFFFFF));
    }
    gLastSelectTimeout = wait;
    int n;
    // A signal that interrupts poll does not end the select; the caller is not told of it.
    do
        n = ::poll(polls.data(), polls.size(), wait);
    while (n < 0 && errno == EINTR);
    if (n < 0)
        return FailErrno();
    // poll marks a descriptor that is not open in its entry and still succeeds, whereas here one
    // such socket fails the whole call.
    for (const pollfd& p : polls)
        if (p.revents & POLLNVAL)
            return SetError(WSAENOTSOCK);
    uint32_t kept[3] = {0, 0, 0};
    int ready = 0;
    for (size_t j = 0; j < polls.size(); ++j) {
        auto [k, i] = origin[j];
        short r = polls[j].revents;
        // A hang-up or error counts as readable and writable, even though it was not asked for, so
        // that the caller goes on to recv or send and learns the outcome there instead of waiting
        // on.
        bool on = k == 0   ? (r & (POLLIN | POLLHUP | POLLERR)) != 0
                  : k == 1 ? (r & (POLLOUT | POLLERR | POLLHUP)) != 0
                           : (r & POLLPRI) != 0;
        if (on) {
            // Ready sockets are packed to the front of their own set in their old order.
            // Overwriting is harmless because the descriptors are read from polls: if the second
            // and third of three are ready, they move to places 0 and 1 and the count becomes 2.
            sets[k]->fd_array[kept[k]++] = SOCKET(polls[j].fd);
            ++ready;
        }
        (void)i;
    }
    for (int k = 0; k < 3; ++k)
        if (sets[k])
            sets[k]->fd_count = kept[k];
    return ready;
}

int ws___WSAFDIsSet(SOCKET s, fd_set* set) {
    if (!set)
        return 0;
    // The second bound keeps the search within WSA_FD_SETSIZE entries even if the count in the set
    // is larger.
    for (uint32_t i = 0; i < set->fd_count && i < uint32_t(WSA_FD_SETSIZE); ++i)
        if (set->fd_array[i] == s)
            return 1;
    return 0;
}

// ---- Byte order and addresses ----

u_long ws_htonl(u_long v) {
    return ::htonl(v);
}
u_short ws_htons(u_short v) {
    return ::htons(v);
}
u_long ws_ntohl(u_long v) {
    return ::ntohl(v);
}
u_short ws_ntohs(u_short v) {
    return ::ntohs(v);
}

u_long ws_inet_addr(const char* text) {
    ::in_addr a{};
    if (!text || ::inet_pton(AF_INET, text, &a) != 1)
        return 0xFFFFFFFFu; // INADDR_NONE
    return a.s_addr;
}

char* ws_inet_ntoa(win::in_addr address) {
    // The text stays valid until the same thread calls again. The longest address, 15 characters,
    // just fits with its terminator.
    thread_local char buffer[INET_ADDRSTRLEN];
    ::in_addr a{address.s_addr};
    return const_cast<char*>(::inet_ntop(AF_INET, &a, buffer, sizeof buffer));
}

// ---- Names and services ----

// The record of a look-up with the storage its pointers point into; one per thread, as
// Winsock keeps one per thread.
struct HostRecord {
    hostent Entry{};
    std::string Name;
    std::vector<uint32_t> Addresses;
    std::vector<char*> AddressList;
    char* NoAliases[1] = {nullptr};

    // Call this after Name and Addresses have their final contents. Entry and AddressList point
    // straight into them, so any later change can leave those pointers dangling; that is why a
    // result lasts only until the thread's next host look-up.
    hostent* Fill() {
        AddressList.clear();
        for (uint32_t& a : Addresses)
            AddressList.push_back(reinterpret_cast<char*>(&a));
        AddressList.push_back(nullptr);
        Entry.h_name = Name.data();
        Entry.h_aliases = NoAliases;
        Entry.h_addrtype = short(WSA_AF_INET);
        Entry.h_length = 4;
        Entry.h_addr_list = AddressList.data();
        return &Entry;
    }
};
thread_local HostRecord tHost;

int WsaFromGai(int code) {
    switch (code) {
    case EAI_AGAIN:
        return WSATRY_AGAIN;
    case EAI_FAIL:
        return WSANO_RECOVERY;
    case EAI_NODATA:
        return WSANO_DATA;
    default:
        return WSAHOST_NOT_FOUND;
    }
}

int SystemForward(const std::string& host, std::vector<uint32_t>& addresses, std::string& officialName) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps getaddrinfo from listing each address once per type.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* result = nullptr;
    int code = ::getaddrinfo(host.c_str(), nullptr, &hints, &result);
    if (code != 0)
        return WsaFromGai(code);
    // The official name is carried by the first result only; without one the name that was asked
    // for stands in.
    officialName = result->ai_canonname ? result->ai_canonname : host;
    for (addrinfo* a = result; a; a = a->ai_next)
        addresses.push_back(reinterpret_cast<::sockaddr_in*>(a->ai_addr)->sin_addr.s_addr);
    ::freeaddrinfo(result);
    return 0;
}

int SystemReverse(uint32_t address, std::string& name) {
    ::sockaddr_in native{};
    native.sin_family = AF_INET;
    native.sin_addr.s_addr = address;
    char host[NI_MAXHOST];
    // NI_NAMEREQD makes an address without a name fail. Otherwise getnameinfo would succeed and
    // return the address as digits.
    int code = ::getnameinfo(reinterpret_cast<::sockaddr*>(&native), sizeof native, host, sizeof host, nullptr, 0,
                             NI_NAMEREQD);
    if (code != 0)
        return WsaFromGai(code);
    name = host;
    return 0;
}

hostent* ws_gethostbyname(const char* name) {
    if (!Started())
        return nullptr;
    if (!name) {
        SetError(WSAEFAULT);
        return nullptr;
    }
    // The resolver is copied under the lock and called after the lock is released, so a slow
    // look-up does not hold up other threads and a resolver set meanwhile affects later look-ups
    // only.
    WinsockResolver resolver;
    {
        std::lock_guard lock(ResolverMutex());
        resolver = Resolver();
    }
    // Cleared first because SystemForward appends its addresses. From here on the thread's
    // previous host result is no longer valid, even if this look-up fails.
    tHost.Addresses.clear();
    tHost.Name.clear();
    int code = resolver.Forward ? resolver.Forward(name, tHost.Addresses, tHost.Name)
                                : SystemForward(name, tHost.Addresses, tHost.Name);
    // A look-up that succeeds without an address becomes an error, so a caller may read the first
    // list entry of any result it gets.
    if (code == 0 && tHost.Addresses.empty())
        code = WSANO_DATA;
    if (code != 0) {
        SetError(code);
        return nullptr;
    }
    return tHost.Fill();
}

hostent* ws_gethostbyaddr(const char* address, int length, int type) {
    if (!Started())
        return nullptr;
    if (!address || length != 4 || type != WSA_AF_INET) {
        SetError(!address ? WSAEFAULT : 10047);
        return nullptr;
    }
    uint32_t value;
    std::memcpy(&value, address, 4);
    WinsockResolver resolver;
    {
        std::lock_guard lock(ResolverMutex());
        resolver = Resolver();
    }
    tHost.Name.clear();
    int code = resolver.Reverse ? resolver.Reverse(value, tHost.Name) : SystemReverse(value, tHost.Name);
    if (code != 0) {
        SetError(code);
        return nullptr;
    }
    // The result lists just the address that was asked about.
    tHost.Addresses = {value};
    return tHost.Fill();
}

int ws_gethostname(char* name, int length) {
    if (!Started())
        return SOCKET_ERROR;
    if (!name || length <= 0)
        return SetError(WSAEFAULT);
    // The buffer is zeroed and its last byte is never offered to gethostname, so the text is
    // terminated even if the name fills the rest.
    char buffer[HOST_NAME_MAX + 1] = {};
    if (::gethostname(buffer, sizeof buffer - 1) != 0)
        return FailErrno();
    size_t n = std::strlen(buffer);
    // The terminator has to fit too: "server" needs a length of 7. With 6 the caller gets an empty
    // string and WSAEFAULT, not a cut-off name.
    if (n + 1 > size_t(length)) {
        name[0] = '\0';
        return SetError(WSAEFAULT);
    }
    std::memcpy(name, buffer, n + 1);
    return 0;
}

struct ServiceRecord {
    servent Entry{};
    std::string Name, Protocol;
    std::vector<std::string> Aliases;
    std::vector<char*> AliasList;

    servent* Fill(const ::servent& native) {
        // Everything is copied because native points into the look-up's buffer on the caller's
        // stack, which is gone once that function returns.
        Name = native.s_name;
        Protocol = native.s_proto ? native.s_proto : "";
        Aliases.clear();
        for (char** a = native.s_aliases; a && *a; ++a)
            Aliases.emplace_back(*a);
        AliasList.clear();
        // Collected in a second pass, once Aliases is complete: growing the vector moves its
        // strings, and short ones keep their text inside the object, so earlier pointers would
        // dangle.
        for (std::string& a : Aliases)
            AliasList.push_back(a.data());
        AliasList.push_back(nullptr);
        Entry.s_name = Name.data();
        Entry.s_aliases = AliasList.data();
        Entry.s_proto = Protocol.data();
        // The port stays in network byte order: 80 is stored as 0x5000 on a little-endian machine.
        Entry.s_port = short(native.s_port);
        return &Entry;
    }
};
thread_local ServiceRecord tService;

servent* ws_getservbyname(const char* name, const char* protocol) {
    if (!Started())
        return nullptr;
    ::servent native{}, *found = nullptr;
    char buffer[4096];
    // The call returns 0 with found still null when there is no such service, so both have to be
    // tested. A null protocol matches any.
    if (!name || ::getservbyname_r(name, protocol, &native, buffer, sizeof buffer, &found) != 0 || !found) {
        SetError(WSANO_DATA);
        return nullptr;
    }
    return tService.Fill(native);
}

servent* ws_getservbyport(int port, const char* protocol) {
    if (!Started())
        return nullptr;
    ::servent native{}, *found = nullptr;
    char buffer[4096];
    if (::getservbyport_r(port, protocol, &native, buffer, sizeof buffer, &found) != 0 || !found) {
        SetError(WSANO_DATA);
        return nullptr;
    }
    return tService.Fill(native);
}

// ---- Extension functions ----

BOOL ws_TransmitFile(SOCKET s, HANDLE file, DWORD bytesToWrite, DWORD, OVERLAPPED* overlapped,
                            TRANSMIT_FILE_BUFFERS* buffers, DWORD flags) {
    if (!Started())
        return FALSE;
    // Only the plain, blocking form is carried out; overlapped sending, extra buffers before or
    // after the file, and flags are refused before anything is sent.
    if (overlapped || buffers || flags) {
        SetError(WSAEOPNOTSUPP);
        return FALSE;
    }
    int fd = FileDescriptorOfHandle(file);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        SetError(WSAEINVAL);
        return FALSE;
    }
    off_t offset = ::lseek(fd, 0, SEEK_CUR);
    // 0 means the rest of the file from its current position: with 1000 bytes and the position at
    // 200, left is 800.
    uint64_t left = bytesToWrite ? bytesToWrite : uint64_t(st.st_size - offset);
    while (left > 0) {
        // Each call sends at most 1 GiB and may send less. sendfile advances offset but leaves the
        // file's own position alone, so the position is set by the lseek after the loop, and a
        // failure on the way leaves it where it was.
        ssize_t n = ::sendfile(int(s), fd, &offset, size_t(std::min<uint64_t>(left, 1u << 30)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            n < 0 ? FailErrno() : SetError(WSAECONNRESET);
            return FALSE;
        }
        left -= uint64_t(n);
    }
    ::lseek(fd, offset, SEEK_SET);
    return TRUE;
}

int ws_WSAIoctl(SOCKET, DWORD code, void* in, DWORD inLength, void* out, DWORD outLength,
                       DWORD* bytesReturned, OVERLAPPED*, LPWSAOVERLAPPED_COMPLETION_ROUTINE) {
    if (!Started())
        return SOCKET_ERROR;
    if (code != SIO_GET_EXTENSION_FUNCTION_POINTER)
        return SetError(WSAEINVAL);
    if (!in || inLength < sizeof(GUID) || !out || outLength < sizeof(void*))
        return SetError(WSAEFAULT);
    // Copied in and out with memcpy, as neither of the caller's buffers need be aligned for its
    // type.
    GUID id;
    std::memcpy(&id, in, sizeof id);
    if (!(id == WSAID_TRANSMITFILE))
        return SetError(WSAEOPNOTSUPP);
    auto pointer = reinterpret_cast<void*>(&ws_TransmitFile);
    std::memcpy(out, &pointer, sizeof pointer);
    if (bytesReturned)
        *bytesReturned = sizeof pointer;
    return 0;
}

// Drops the function's signature so that unlike functions fit one table. Whoever calls through the
// pointer must cast it back to the exact type.
template <class F> FARPROC Proc(F f) {
    return reinterpret_cast<FARPROC>(f);
}


} // namespace

// When the parameters of a function above change, the compiler cannot check the users of this
// table, since the pointers carry no type.
std::vector<ModuleExport> WinsockExports() {
    return {
        {"WSAStartup", 115, Proc(&ws_WSAStartup)},
        {"WSACleanup", 116, Proc(&ws_WSACleanup)},
        {"WSAGetLastError", 111, Proc(&ws_WSAGetLastError)},
        {"WSASetLastError", 112, Proc(&ws_WSASetLastError)},
        {"accept", 1, Proc(&ws_accept)},
        {"bind", 2, Proc(&ws_bind)},
        {"closesocket", 3, Proc(&ws_closesocket)},
        {"connect", 4, Proc(&ws_connect)},
        {"ioctlsocket", 10, Proc(&ws_ioctlsocket)},
        {"getpeername", 5, Proc(&ws_getpeername)},
        {"getsockname", 6, Proc(&ws_getsockname)},
        {"getsockopt", 7, Proc(&ws_getsockopt)},
        {"htonl", 8, Proc(&ws_htonl)},
        {"htons", 9, Proc(&ws_htons)},
        {"inet_addr", 11, Proc(&ws_inet_addr)},
        {"inet_ntoa", 12, Proc(&ws_inet_ntoa)},
        {"listen", 13, Proc(&ws_listen)},
        {"ntohl", 14, Proc(&ws_ntohl)},
        {"ntohs", 15, Proc(&ws_ntohs)},
        {"recv", 16, Proc(&ws_recv)},
        {"recvfrom", 17, Proc(&ws_recvfrom)},
        {"select", 18, Proc(&ws_select)},
        {"send", 19, Proc(&ws_send)},
        {"sendto", 20, Proc(&ws_sendto)},
        {"setsockopt", 21, Proc(&ws_setsockopt)},
        {"shutdown", 22, Proc(&ws_shutdown)},
        {"socket", 23, Proc(&ws_socket)},
        {"gethostbyaddr", 51, Proc(&ws_gethostbyaddr)},
        {"gethostbyname", 52, Proc(&ws_gethostbyname)},
        {"gethostname", 57, Proc(&ws_gethostname)},
        {"getservbyport", 56, Proc(&ws_getservbyport)},
        {"getservbyname", 55, Proc(&ws_getservbyname)},
        {"__WSAFDIsSet", 151, Proc(&ws___WSAFDIsSet)},
        {"WSAIoctl", 0, Proc(&ws_WSAIoctl)},
    };
}

// Only reports the switch; the functions above do not look at it and work either way.
bool WinsockModuleAvailable() {
    return !gModuleMissing.load();
}

void SetWinsockModuleMissing(bool missing) {
    gModuleMissing = missing;
}

void SetWinsockStartupFailure(int code) {
    gStartupFailure = code;
}

int WinsockStartupCount() {
    return gStartupCount.load();
}

// A resolver whose Forward or Reverse is empty leaves that direction to the system, so a
// default-constructed one restores normal look-ups.
void SetWinsockResolver(WinsockResolver resolver) {
    std::lock_guard lock(ResolverMutex());
    Resolver() = std::move(resolver);
}

int64_t LastSelectTimeoutForTesting() {
    return gLastSelectTimeout.load();
}

} // namespace win
