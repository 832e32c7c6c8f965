// The channel that carries window messages between processes: a Unix-domain socket per
// receiving thread, one connection per message, a fixed header followed by exactly the
// payload's length, and a fixed reply. The receiving side runs on Qt's core event loop
// when the thread has one, and can also be serviced by hand (while the thread waits for a
// reply of its own, or when no event loop exists).
#pragma once

#include "platform/win/Types.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/types.h>
#include <vector>

class QSocketNotifier;
class QTimer;

namespace win {

enum class FrameKind : uint32_t { Send = 1, Post = 2 };
enum class ReplyStatus : uint32_t { Done = 0, NoWindow = 1, Denied = 2, BadRequest = 3 };

constexpr uint32_t kRequestMagic = 0x314D584B; // "KXM1"
constexpr uint32_t kReplyMagic = 0x3152584B;   // "KXR1"
// The largest payload a receiver accepts; larger requests are refused before reading.
constexpr uint32_t kMaxPayload = 64u * 1024u * 1024u;

// The fixed part of a request; the payload (dataSize bytes) follows it on the wire.
struct RequestHeader {
    uint32_t magic = kRequestMagic;
    uint32_t kind = uint32_t(FrameKind::Send);
    uint32_t window = 0;
    uint32_t message = 0;
    uint64_t wParam = 0;
    int64_t lParam = 0;
    uint64_t dataId = 0;   // COPYDATASTRUCT.dwData
    uint32_t dataSize = 0; // COPYDATASTRUCT.cbData
    uint32_t flags = 0;    // kHasCopyData when the request carries a COPYDATASTRUCT
};
static_assert(sizeof(RequestHeader) == 48);

constexpr uint32_t kHasCopyData = 1;

struct ReplyFrame {
    uint32_t magic = kReplyMagic;
    uint32_t status = uint32_t(ReplyStatus::Done);
    int64_t result = 0;
};
static_assert(sizeof(ReplyFrame) == 16);

using Deadline = std::optional<std::chrono::steady_clock::time_point>;

// Waits until fd is ready for events or the time is up (-1 = no limit), the way poll()
// does, and returns poll's result. The window layer passes a waiter that also serves
// messages sent to the waiting thread's own windows meanwhile.
using FdWaiter = std::function<int(int fd, short events, int timeoutMs)>;

// How a request fared on the sending side.
enum class ChannelOutcome {
    Done,       // the receiver answered; result holds its reply
    NoWindow,   // no receiver at the socket, the receiver went away, or it knows no such window
    Denied,     // the receiver refused this peer
    BadRequest, // the receiver refused the request's form or size
    TimedOut,   // no complete answer before the deadline
    Failed,     // the socket could not be used
};

struct ChannelResult {
    ChannelOutcome outcome = ChannelOutcome::Failed;
    int64_t result = 0;
};

// Sends one request to the socket and waits for the reply until the deadline.
ChannelResult SendRequest(const std::string& socketPath, const RequestHeader& header, const void* payload,
                          Deadline deadline, const FdWaiter& waiter);
// Hands one request to the socket without waiting; fails when the receiver is gone, or
// TimedOut when it does not take the bytes at once (its backlog is full).
ChannelOutcome PostRequest(const std::string& socketPath, const RequestHeader& header);

// The receiving end of one thread. It is serviced only on the thread that created it, and
// is ended with Close(), which frees it once no call of it is running any more (a window
// procedure called from it may end its thread's windows). At the process's descriptor
// limit it drops the connection that has waited longest without a whole request; when
// there is none it stops accepting (no busy loop) until a connection of its own ends, or
// a second has passed for descriptors that something else frees.
class MessageListener {
public:
    // Answers a sent request; the payload holds exactly dataSize bytes (the handler may use
    // the text as its own buffer).
    using SendHandler = std::function<ReplyStatus(const RequestHeader&, std::string& payload, int64_t& result)>;
    using PostHandler = std::function<void(const RequestHeader&)>;

    MessageListener(SendHandler onSend, PostHandler onPost);
    MessageListener(const MessageListener&) = delete;
    MessageListener& operator=(const MessageListener&) = delete;

    // Stops listening at once (the socket file goes) and frees the listener when idle.
    void Close();

    // Binds and listens on the path (a stale socket file there is replaced).
    bool Listen(const std::string& socketPath);
    // Lets Qt's event loop of the calling thread drive the listener from now on.
    void AttachToEventLoop();

    // The descriptors to watch when the listener is serviced by hand, and the servicing of
    // those that are ready (entries that are not the listener's are skipped).
    void CollectPollFds(std::vector<pollfd>& fds) const;
    void Service(const std::vector<pollfd>& fds);

    const std::string& Path() const { return FPath; }

    // Peers of this user only; tests move the accepted user to see a refusal.
    static void SetAcceptedUidForTesting(std::optional<uid_t> uid);

private:
    struct Connection;
    class Busy;

    ~MessageListener();
    void acceptPending();
    void serviceConnection(int fd);
    void dispatch(const std::shared_ptr<Connection>& conn);
    void watch(Connection& conn);
    void finish(int fd);
    void dropStale();
    void drainPosts();
    bool dropOldestIdle();
    void pauseAccepting();
    void resumeAccepting();
    bool accepting() const;

    SendHandler FOnSend;
    PostHandler FOnPost;
    std::string FPath;
    int FFd = -1;
    uint64_t FNextSeq = 0;
    bool FDraining = false;
    QSocketNotifier* FNotifier = nullptr;
    bool FUseEventLoop = false;
    // At the descriptor limit with nothing to drop, the listener stops accepting until
    // one of its connections ends (or, for descriptors freed elsewhere, a while later).
    std::optional<std::chrono::steady_clock::time_point> FPausedSince;
    QTimer* FRetryTimer = nullptr;
    bool FClosing = false;
    int FDepth = 0;
    std::map<int, std::shared_ptr<Connection>> FConnections;
};

} // namespace win
