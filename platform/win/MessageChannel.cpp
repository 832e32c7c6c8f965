/*
 * Carries framed requests between processes over Unix stream sockets, one request per connection.
 * SendRequest writes a header with optional data and waits for a reply frame; PostRequest writes a
 * header and leaves. On the other side MessageListener accepts connections, gathers their bytes
 * piece by piece, calls the send or post handler and closes the connection. It is driven by Qt
 * notifiers after AttachToEventLoop, or by a caller's own poll loop through CollectPollFds and
 * Service. Handlers may re-enter the listener, so the flags dispatching, FDraining and FClosing
 * and the counter FDepth guard the shared connection map. Listen must succeed before
 * AttachToEventLoop has an effect.
 */
#include "platform/win/MessageChannel.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace win {

namespace {

using Clock = std::chrono::steady_clock;

// A connection that has not delivered its whole request by then is dropped.
constexpr auto kStaleConnection = std::chrono::seconds(30);
// Bounds for the steps that must not wait long on the other side: connecting while the
// receiver's backlog is full, writing a reply.
constexpr auto kConnectBound = std::chrono::seconds(5);
constexpr int kReplyWriteBoundMs = 1000;
// A listener that stopped accepting at the descriptor limit looks again after this long,
// for descriptors freed outside it.
constexpr auto kAcceptRetry = std::chrono::seconds(1);

// -1 means no override. The signed 64-bit type holds every 32-bit uid beside that marker.
std::atomic<int64_t> acceptedUidOverride{-1};

uid_t acceptedUid() {
    int64_t forced = acceptedUidOverride.load();
    return forced >= 0 ? uid_t(forced) : ::geteuid();
}

// A socket address for a path; a path longer than sun_path is reached through the
// folder's descriptor in /proc, which keeps deep session folders usable.
class SocketAddress {
public:
    // sun_path has 108 bytes on Linux, so a path of up to 107 characters is used directly and the
    // zeroed structure supplies its end. A longer one becomes something like
    // "/proc/self/fd/7/name". FValid stays false when the folder cannot be opened or the file name
    // alone is still too long.
    explicit SocketAddress(const std::string& path) {
        std::memset(&FAddr, 0, sizeof FAddr);
        FAddr.sun_family = AF_UNIX;
        std::string target = path;
        if (target.size() >= sizeof FAddr.sun_path) {
            size_t slash = path.rfind('/');
            if (slash == std::string::npos)
                return;
            FDirFd = ::open(path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (FDirFd < 0)
                return;
            target = "/proc/self/fd/" + std::to_string(FDirFd) + path.substr(slash);
            if (target.size() >= sizeof FAddr.sun_path)
                return;
        }
        std::memcpy(FAddr.sun_path, target.data(), target.size());
        FValid = true;
    }
    // The /proc form of the address works only while the folder's descriptor is open, so the
    // object must outlive the connect or bind that uses it.
    ~SocketAddress() {
        if (FDirFd >= 0)
            ::close(FDirFd);
    }
    SocketAddress(const SocketAddress&) = delete;
    SocketAddress& operator=(const SocketAddress&) = delete;

    bool Valid() const { return FValid; }
    const sockaddr* Addr() const { return reinterpret_cast<const sockaddr*>(&FAddr); }
    socklen_t Length() const { return socklen_t(sizeof FAddr); }

private:
    sockaddr_un FAddr;
    int FDirFd = -1;
    bool FValid = false;
};

// Owns one descriptor and closes it on every way out of a function; a negative value, from a
// failed socket call, is held but not closed.
class FdCloser {
public:
    explicit FdCloser(int fd) : FFd(fd) {}
    ~FdCloser() {
        if (FFd >= 0)
            ::close(FFd);
    }
    FdCloser(const FdCloser&) = delete;
    FdCloser& operator=(const FdCloser&) = delete;
    int Get() const { return FFd; }

private:
    int FFd;
};

// Milliseconds left until the deadline for poll(): -1 without deadline, 0 when past.
int remainingMs(const Deadline& deadline) {
    if (!deadline)
        return -1;
    // The cast cuts fractions, so less than one millisecond left already counts as past. The cap
    // below, about eleven and a half days, keeps the value within an int; callers ask again after
    // each wait, so a longer deadline still holds.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
    if (left <= 0)
        return 0;
    return left > 1000000000 ? 1000000000 : int(left);
}

// No deadline means wait without limit, so b wins over an empty a. For connecting, a deadline 2
// seconds away stays at 2 seconds, while one of a minute, or none, becomes the 5-second bound.
Deadline earlier(const Deadline& a, Clock::time_point b) {
    if (!a || b < *a)
        return b;
    return a;
}

// The default waiter. A signal restarts the wait with the full time-out, so interruptions can
// stretch it; the result is that of poll: negative on error, 0 on time-out, positive when the
// descriptor is ready.
int plainWait(int fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    int r;
    do {
        r = ::poll(&p, 1, timeoutMs);
    } while (r < 0 && errno == EINTR);
    return r;
}

ChannelOutcome connectTo(int fd, const std::string& path, Deadline deadline) {
    SocketAddress addr(path);
    if (!addr.Valid())
        return ChannelOutcome::NoWindow;
    for (;;) {
        // A connection is tried at least once, even when the deadline has already passed;
        // PostRequest relies on that.
        if (::connect(fd, addr.Addr(), addr.Length()) == 0)
            return ChannelOutcome::Done;
        switch (errno) {
        case EINTR:
            continue;
        case EAGAIN: // the receiver's backlog is full: it is not accepting right now
            if (remainingMs(deadline) == 0)
                return ChannelOutcome::TimedOut;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        // Either the socket file or its folder is not there, or the file exists but no one listens
        // on it: for the sender the receiver is gone.
        case ENOENT:
        case ECONNREFUSED:
        case ENOTDIR:
            return ChannelOutcome::NoWindow;
        case EACCES:
        case EPERM:
            return ChannelOutcome::Denied;
        default:
            return ChannelOutcome::Failed;
        }
    }
}

// Writes all bytes; the waiter is asked whenever the socket is full.
ChannelOutcome writeAll(int fd, const char* data, size_t size, Deadline deadline, const FdWaiter& waiter) {
    while (size > 0) {
        // MSG_NOSIGNAL turns a closed peer into an error return; without it the write would raise
        // SIGPIPE, which ends the process by default.
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            data += n;
            size -= size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            int left = remainingMs(deadline);
            if (left == 0)
                return ChannelOutcome::TimedOut;
            // Only a negative answer from the waiter counts as failure. After a time-out or a
            // ready socket the loop simply sends again, and the deadline check above decides when
            // to give up.
            if (waiter(fd, POLLOUT, left) < 0)
                return ChannelOutcome::Failed;
            continue;
        }
        return ChannelOutcome::NoWindow; // the receiver closed its end
    }
    return ChannelOutcome::Done;
}

// Reads exactly size bytes; false on end of stream or time-out (outcome says which).
ChannelOutcome readAll(int fd, char* data, size_t size, Deadline deadline, const FdWaiter& waiter) {
    while (size > 0) {
        ssize_t n = ::recv(fd, data, size, MSG_DONTWAIT);
        if (n > 0) {
            data += n;
            size -= size_t(n);
            continue;
        }
        if (n == 0)
            return ChannelOutcome::NoWindow;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // With no deadline, left is -1 and the waiter may wait without limit. A stream can
            // deliver a frame in several parts, so data and size already point behind the bytes
            // received so far.
            int left = remainingMs(deadline);
            if (left == 0)
                return ChannelOutcome::TimedOut;
            if (waiter(fd, POLLIN, left) < 0)
                return ChannelOutcome::Failed;
            continue;
        }
        return ChannelOutcome::NoWindow;
    }
    return ChannelOutcome::Done;
}

// The status comes from the other process, so a value that matches no case falls out of the switch
// and becomes Failed.
ChannelOutcome outcomeOf(ReplyStatus status) {
    switch (status) {
    case ReplyStatus::Done:
        return ChannelOutcome::Done;
    case ReplyStatus::NoWindow:
        return ChannelOutcome::NoWindow;
    case ReplyStatus::Denied:
        return ChannelOutcome::Denied;
    case ReplyStatus::BadRequest:
        return ChannelOutcome::BadRequest;
    }
    return ChannelOutcome::Failed;
}

// Non-blocking, so a full backlog or buffer shows up as EAGAIN and the waiting stays with the
// callers' deadlines and waiters.
int newSocket() {
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

} // namespace

ChannelResult SendRequest(const std::string& socketPath, const RequestHeader& header, const void* payload,
                          Deadline deadline, const FdWaiter& waiter) {
    const FdWaiter& wait = waiter ? waiter : FdWaiter(plainWait);
    FdCloser sock(newSocket());
    if (sock.Get() < 0)
        return {ChannelOutcome::Failed, 0};
    // Connecting sleeps without calling the waiter, so it gets its own bound even if the caller
    // set no deadline.
    ChannelOutcome out = connectTo(sock.Get(), socketPath, earlier(deadline, Clock::now() + kConnectBound));
    if (out != ChannelOutcome::Done)
        return {out, 0};
    out = writeAll(sock.Get(), reinterpret_cast<const char*>(&header), sizeof header, deadline, wait);
    if (out == ChannelOutcome::Done && header.dataSize > 0)
        out = writeAll(sock.Get(), static_cast<const char*>(payload), header.dataSize, deadline, wait);
    // A receiver that refuses the request answers and closes before reading it all: its
    // answer still says why, so a failed write goes on to read it.
    if (out == ChannelOutcome::TimedOut || out == ChannelOutcome::Failed)
        return {out, 0};
    ReplyFrame reply;
    // After a broken write the reply decides if it arrives whole. If it does not, the write's
    // outcome is returned rather than that of the read.
    ChannelOutcome got = readAll(sock.Get(), reinterpret_cast<char*>(&reply), sizeof reply, deadline, wait);
    if (got != ChannelOutcome::Done)
        return {out == ChannelOutcome::Done ? got : out, 0};
    if (reply.magic != kReplyMagic)
        return {ChannelOutcome::Failed, 0};
    return {outcomeOf(ReplyStatus(reply.status)), reply.result};
}

// Sends the bare header and reads no reply, so Done means the bytes were handed to the socket, not
// that the receiver has handled them. With the deadline at the present moment, a full backlog or
// buffer gives TimedOut at once.
ChannelOutcome PostRequest(const std::string& socketPath, const RequestHeader& header) {
    FdCloser sock(newSocket());
    if (sock.Get() < 0)
        return ChannelOutcome::Failed;
    // Posting never waits: a receiver whose backlog is full takes nothing more for now.
    Deadline deadline = Clock::now();
    ChannelOutcome out = connectTo(sock.Get(), socketPath, deadline);
    if (out != ChannelOutcome::Done)
        return out;
    return writeAll(sock.Get(), reinterpret_cast<const char*>(&header), sizeof header, deadline, plainWait);
}

// ---------------------------------------------------------------------------------------

struct MessageListener::Connection {
    // Reading can stop at any byte and go on at a later call: headerGot and the payload's size say
    // how far the frame has come. While dispatching is set, the connection stays in the map but is
    // not read, dropped or dispatched again.
    int fd = -1;
    QSocketNotifier* notifier = nullptr;
    RequestHeader header;
    size_t headerGot = 0;
    std::string payload;
    bool dispatching = false;
    // Accept order, and a whole posted frame waiting for the posts accepted before it.
    uint64_t seq = 0;
    bool postReady = false;
    Clock::time_point started = Clock::now();
};

// Marks a call of the listener as running; the last one to end frees a closed listener.
class MessageListener::Busy {
public:
    // Stands on the stack of every outside entry that can reach a handler. FDepth counts nested
    // entries, so a Close from inside a handler leaves the object alive until the outermost one
    // returns.
    explicit Busy(MessageListener* listener) : FListener(listener) { ++FListener->FDepth; }
    ~Busy() {
        if (--FListener->FDepth == 0 && FListener->FClosing)
            delete FListener;
    }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    MessageListener* FListener;
};

namespace {

// A notifier that may be inside its own signal is never deleted there.
void retire(QSocketNotifier*& notifier) {
    // Callers retire the notifier before closing its descriptor, so it never watches a number that
    // the system may have given to another connection. Clearing the pointer makes a second call
    // harmless.
    if (!notifier)
        return;
    notifier->setEnabled(false);
    notifier->deleteLater();
    notifier = nullptr;
}

// Waits at most a second for a sender that does not read, because this blocks the listener's
// thread. The outcome is dropped: the connection is closed afterwards either way.
void writeReply(int fd, ReplyStatus status, int64_t result) {
    ReplyFrame reply;
    reply.status = uint32_t(status);
    reply.result = result;
    writeAll(fd, reinterpret_cast<const char*>(&reply), sizeof reply,
             Clock::now() + std::chrono::milliseconds(kReplyWriteBoundMs), plainWait);
}

} // namespace

MessageListener::MessageListener(SendHandler onSend, PostHandler onPost)
    : FOnSend(std::move(onSend)), FOnPost(std::move(onPost)) {}

MessageListener::~MessageListener() {
    for (auto& [fd, conn] : FConnections) {
        retire(conn->notifier);
        ::close(fd);
    }
    retire(FNotifier);
    if (FRetryTimer) {
        FRetryTimer->stop();
        FRetryTimer->deleteLater();
    }
    if (FFd >= 0)
        ::close(FFd);
}

void MessageListener::SetAcceptedUidForTesting(std::optional<uid_t> uid) {
    acceptedUidOverride.store(uid ? int64_t(*uid) : -1);
}

bool MessageListener::Listen(const std::string& socketPath) {
    FFd = newSocket();
    if (FFd < 0)
        return false;
    // A socket file left from an earlier run would make bind fail, so the path is removed first.
    // FPath is set only after success, which keeps Close from removing a path this listener never
    // bound.
    SocketAddress addr(socketPath);
    ::unlink(socketPath.c_str());
    if (!addr.Valid() || ::bind(FFd, addr.Addr(), addr.Length()) != 0 || ::listen(FFd, 128) != 0) {
        ::close(FFd);
        FFd = -1;
        return false;
    }
    ::chmod(socketPath.c_str(), 0600);
    FPath = socketPath;
    return true;
}

// The listener frees itself, here or when the last Busy ends, so it must have been created with
// new and must not be used after this call. Further calls while a handler still runs return at
// once.
void MessageListener::Close() {
    if (FClosing)
        return;
    FClosing = true;
    if (!FPath.empty())
        ::unlink(FPath.c_str());
    retire(FNotifier);
    if (FFd >= 0) {
        ::close(FFd);
        FFd = -1;
    }
    // Requests being answered finish on their own; the rest are dropped.
    for (auto it = FConnections.begin(); it != FConnections.end();) {
        if (it->second->dispatching) {
            ++it;
            continue;
        }
        retire(it->second->notifier);
        ::close(it->first);
        it = FConnections.erase(it);
    }
    if (FDepth == 0)
        delete this;
}

// Connections accepted earlier through Service have no notifiers yet, so they get theirs here. A
// second call changes nothing.
void MessageListener::AttachToEventLoop() {
    if (FUseEventLoop || FFd < 0)
        return;
    FUseEventLoop = true;
    FNotifier = new QSocketNotifier(FFd, QSocketNotifier::Read);
    QObject::connect(FNotifier, &QSocketNotifier::activated, FNotifier, [this] {
        Busy busy(this);
        acceptPending();
    });
    for (auto& [fd, conn] : FConnections)
        watch(*conn);
}

void MessageListener::watch(Connection& conn) {
    if (!FUseEventLoop || conn.notifier)
        return;
    // The callback captures the number, not the connection: serviceConnection looks it up again
    // and does nothing if the connection has ended.
    int fd = conn.fd;
    conn.notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
    QObject::connect(conn.notifier, &QSocketNotifier::activated, conn.notifier, [this, fd] {
        Busy busy(this);
        serviceConnection(fd);
    });
}

// A listening socket that is paused is left out, because poll would report the waiting connection
// at once, over and over, while no descriptor is free to accept it.
void MessageListener::CollectPollFds(std::vector<pollfd>& fds) const {
    if (FClosing)
        return;
    if (FFd >= 0 && accepting())
        fds.push_back({FFd, POLLIN, 0});
    for (const auto& [fd, conn] : FConnections) {
        if (!conn->dispatching)
            fds.push_back({fd, POLLIN, 0});
    }
}

void MessageListener::Service(const std::vector<pollfd>& fds) {
    Busy busy(this);
    for (const pollfd& p : fds) {
        // An earlier entry's handler may have closed the listener or ended other connections, so
        // both are checked again for each entry.
        if (p.revents == 0 || FClosing)
            continue;
        if (p.fd == FFd)
            acceptPending();
        else if (FConnections.count(p.fd))
            serviceConnection(p.fd);
    }
}

void MessageListener::acceptPending() {
    dropStale();
    // All waiting connections are accepted and numbered before any is read, so drainPosts knows
    // about earlier ones when a later post is complete.
    std::vector<int> accepted;
    while (FFd >= 0 && !FClosing) {
        int fd = ::accept4(FFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            // Without a free descriptor accept fails even when no one is waiting.
            if ((errno == EMFILE || errno == ENFILE) && plainWait(FFd, POLLIN, 0) > 0) {
                // Dropping an unfinished connection frees a descriptor and accept is tried again;
                // if all of them are in use by complete requests, accepting pauses instead.
                if (dropOldestIdle())
                    continue;
                pauseAccepting();
            }
            break;
        }
        ucred cred{};
        socklen_t len = sizeof cred;
        // The kernel supplies the peer's uid, so the sender cannot choose it. A foreign sender
        // gets Denied before any of its request is read.
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != acceptedUid()) {
            writeReply(fd, ReplyStatus::Denied, 0);
            ::close(fd);
            continue;
        }
        FPausedSince.reset();
        auto conn = std::make_shared<Connection>();
        conn->fd = fd;
        conn->seq = FNextSeq++;
        FConnections[fd] = conn;
        watch(*conn);
        accepted.push_back(fd);
    }
    // The request usually follows the connection at once.
    for (int fd : accepted) {
        if (FClosing)
            break;
        serviceConnection(fd);
    }
}

// The connection accepted first of those that have not delivered a whole request.
bool MessageListener::dropOldestIdle() {
    auto oldest = FConnections.end();
    for (auto it = FConnections.begin(); it != FConnections.end(); ++it)
        if (!it->second->dispatching && !it->second->postReady &&
            (oldest == FConnections.end() || it->second->seq < oldest->second->seq))
            oldest = it;
    if (oldest == FConnections.end())
        return false;
    retire(oldest->second->notifier);
    ::close(oldest->first);
    FConnections.erase(oldest);
    return true;
}

// Asked when poll descriptors are collected. A pause ends by itself after kAcceptRetry, so a poll
// loop needs no timer.
bool MessageListener::accepting() const {
    return !FPausedSince || Clock::now() - *FPausedSince >= kAcceptRetry;
}

// Without an event loop, noting the time is enough, since accepting() reads it. With one, the
// notifier would keep firing for the connection still waiting, so it is switched off until the
// timer or a finished connection calls resumeAccepting.
void MessageListener::pauseAccepting() {
    FPausedSince = Clock::now();
    if (!FNotifier)
        return;
    FNotifier->setEnabled(false);
    if (!FRetryTimer) {
        FRetryTimer = new QTimer;
        FRetryTimer->setSingleShot(true);
        QObject::connect(FRetryTimer, &QTimer::timeout, FRetryTimer, [this] { resumeAccepting(); });
    }
    FRetryTimer->start(std::chrono::duration_cast<std::chrono::milliseconds>(kAcceptRetry));
}

void MessageListener::resumeAccepting() {
    if (!FPausedSince || FClosing)
        return;
    FPausedSince.reset();
    if (FRetryTimer)
        FRetryTimer->stop();
    if (FNotifier)
        FNotifier->setEnabled(true);
}

// Age counts from accepting, not from the last byte, so a sender that trickles data is dropped
// after 30 seconds too. Complete posts waiting for their turn are kept. Dropping a connection
// without a header may release them, hence the drain at the end.
void MessageListener::dropStale() {
    auto now = Clock::now();
    for (auto it = FConnections.begin(); it != FConnections.end();) {
        Connection& conn = *it->second;
        if (conn.dispatching || conn.postReady || now - conn.started < kStaleConnection) {
            ++it;
            continue;
        }
        retire(conn.notifier);
        ::close(it->first);
        it = FConnections.erase(it);
    }
    drainPosts();
}

void MessageListener::serviceConnection(int fd) {
    auto found = FConnections.find(fd);
    if (found == FConnections.end())
        return;
    // This copy keeps the connection's data alive when finish or Close removes it from the map
    // during the calls below.
    std::shared_ptr<Connection> conn = found->second;
    if (conn->dispatching)
        return;
    char buffer[65536];
    for (;;) {
        char* into;
        size_t want;
        if (conn->headerGot < sizeof conn->header) {
            into = reinterpret_cast<char*>(&conn->header) + conn->headerGot;
            want = sizeof conn->header - conn->headerGot;
        } else {
            // For 100000 bytes of data the first read asks for 65536 and, if that came in full,
            // the next for 34464. At 0 left the frame is complete, which is at once so for a
            // header without data.
            size_t left = conn->header.dataSize - conn->payload.size();
            if (left == 0)
                break;
            into = buffer;
            want = left < sizeof buffer ? left : sizeof buffer;
        }
        // Never more than the frame asks for: bytes behind it are not ours to take.
        ssize_t n = ::recv(fd, into, want, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (n <= 0) {
            finish(fd);
            return;
        }
        if (conn->headerGot < sizeof conn->header) {
            conn->headerGot += size_t(n);
            if (conn->headerGot < sizeof conn->header)
                continue;
            const RequestHeader& h = conn->header;
            bool validKind = h.kind == uint32_t(FrameKind::Send) || h.kind == uint32_t(FrameKind::Post);
            // The size is checked before reserve uses it. Data needs the kHasCopyData flag and a
            // post must not carry that flag, so an accepted post has no payload.
            bool validData = h.dataSize <= kMaxPayload && (h.dataSize == 0 || (h.flags & kHasCopyData));
            if (h.magic != kRequestMagic || !validKind || !validData ||
                (h.kind == uint32_t(FrameKind::Post) && (h.flags & kHasCopyData))) {
                writeReply(fd, ReplyStatus::BadRequest, 0);
                finish(fd);
                return;
            }
            conn->payload.reserve(h.dataSize);
        } else {
            conn->payload.append(buffer, size_t(n));
        }
    }
    if (conn->header.kind == uint32_t(FrameKind::Post)) {
        // The sender usually closes right after posting, which makes the socket readable for good;
        // switching the notifier off keeps it from firing while the post waits.
        conn->postReady = true;
        if (conn->notifier)
            conn->notifier->setEnabled(false);
        drainPosts();
        return;
    }
    dispatch(conn);
}

// Posted messages are handed on in the order their connections were accepted, as one
// sender made them: a later post whose frame came in first waits for the earlier ones.
// A connection whose header has not come yet may be such an earlier post; sent
// messages do not hold posts back.
void MessageListener::drainPosts() {
    // A handler can lead back here, through finish for instance. The nested call leaves the work
    // to the running loop, which scans the map afresh after each post, so posts never overtake the
    // one being handled.
    if (FDraining)
        return;
    FDraining = true;
    for (;;) {
        std::shared_ptr<Connection> next;
        // UINT64_MAX means no connection is still without a header. If 3 and 5 are ready and 4 has
        // no header yet, firstOpen is 4: 3 is handed on and 5 waits until 4 has shown its kind or
        // ended.
        uint64_t firstOpen = UINT64_MAX;
        for (const auto& [fd, conn] : FConnections)
            if (!conn->dispatching && !conn->postReady && conn->headerGot < sizeof conn->header)
                firstOpen = std::min(firstOpen, conn->seq);
        for (const auto& [fd, conn] : FConnections)
            if (conn->postReady && !conn->dispatching && conn->seq < firstOpen && (!next || conn->seq < next->seq))
                next = conn;
        if (!next || FClosing)
            break;
        next->postReady = false;
        dispatch(next);
    }
    FDraining = false;
}

void MessageListener::dispatch(const std::shared_ptr<Connection>& conn) {
    // Set before the handler runs, since a handler that re-enters the listener must not start the
    // same request again, and Close must leave this descriptor open for the reply.
    conn->dispatching = true;
    if (conn->notifier)
        conn->notifier->setEnabled(false);
    if (conn->header.kind == uint32_t(FrameKind::Post)) {
        FOnPost(conn->header);
    } else {
        int64_t result = 0;
        ReplyStatus status = FOnSend(conn->header, conn->payload, result);
        writeReply(conn->fd, status, result);
    }
    finish(conn->fd);
}

// The single end of a connection that was answered, refused or broken off. The map entry goes
// before drainPosts runs, so the scan no longer counts it among the open ones.
void MessageListener::finish(int fd) {
    auto found = FConnections.find(fd);
    if (found == FConnections.end())
        return;
    retire(found->second->notifier);
    ::close(fd);
    FConnections.erase(found);
    resumeAccepting(); // a descriptor is free again
    // A connection that ends without a frame no longer holds back later posts.
    drainPosts();
}

} // namespace win
