/*
 * Provides windows, a shared window directory and message passing on top of files, sockets and Qt.
 * A top-level window is listed as a small file in the session folder, where other processes find
 * it. A message runs the procedure directly when the window belongs to the calling thread, goes
 * through the owner's QueueShared to another thread, and over a socket to another process. A
 * thread's ThreadQueue is made with its first window, closed with its last, and driven by Qt's
 * event loop or, without one, by the pump functions. windowsMutex guards the table of local
 * windows and is not held while a window procedure runs.
 */
#include "platform/win/Windows.h"

#include "platform/win/CodePage.h"
#include "platform/win/Kernel.h"
#include "platform/win/MessageChannel.h"
#include "platform/win/Session.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace win {

namespace {

using Clock = std::chrono::steady_clock;

// Handles stay positive as signed 32-bit values, so that no reader mistakes one for an error.
constexpr uint32_t kLastWindowHandle = 0x7FFFFFFF;
constexpr uint32_t kEntryMagic = 0x3157584B; // "KXW1"

// ---------------------------------------------------------------------------------------
// The window directory: one file per window in <session>/windows, named by the handle in
// hexadecimal, replaced whole on every change; the sockets in <session>/sockets.

struct DirectoryEntry {
    HWND handle = 0;
    // Process number and start time together, so that a new process that was given the same number
    // is not taken for the owner.
    ProcessIdentity owner;
    DWORD threadId = 0;
    LONG userData = 0;
    std::string className;
    std::string title;
    std::string socket; // file name in the sockets folder, empty when the thread receives nothing
};

// An empty result means there is no session folder or the subfolder could not be made; callers
// test for that. A folder that exists already is fine, since several processes share it.
std::string subFolder(const char* name) {
    const std::string& session = SessionDirectory();
    if (session.empty())
        return {};
    std::string dir = session + "/" + name;
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    return dir;
}

// Worked out once, on the first call, and kept for the life of the process, even when the result
// is empty.
const std::string& windowsFolder() {
    static const std::string dir = subFolder("windows");
    return dir;
}

const std::string& socketsFolder() {
    static const std::string dir = subFolder("sockets");
    return dir;
}

// Eight uppercase hex digits, padded with zeros: handle 0x1A2B becomes "00001A2B". readAllEntries
// accepts only names of this form.
std::string entryName(HWND handle) {
    char name[16];
    std::snprintf(name, sizeof name, "%08X", unsigned(handle));
    return name;
}

std::string socketPath(const std::string& socket) {
    return socketsFolder() + "/" + socket;
}

// Numbers are stored in the machine's own byte order, which suffices because writer and readers
// share one machine.
void put32(std::string& out, uint32_t v) {
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}
void put64(std::string& out, uint64_t v) {
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}
void putText(std::string& out, const std::string& text) {
    put32(out, uint32_t(text.size()));
    out += text;
}

// Reads the fields of an entry one after the other and refuses to go beyond the end. It keeps a
// reference, so the string must outlive the reader.
class Reader {
public:
    explicit Reader(const std::string& data) : FData(data) {}
    bool Get32(uint32_t& v) { return get(&v, sizeof v); }
    bool Get64(uint64_t& v) { return get(&v, sizeof v); }
    bool GetText(std::string& text) {
        uint32_t size;
        // The length is compared with what is left, not added to the position, so a huge value in
        // a damaged file cannot wrap around and pass.
        if (!Get32(size) || size > FData.size() - FPos)
            return false;
        text.assign(FData, FPos, size);
        FPos += size;
        return true;
    }
    bool AtEnd() const { return FPos == FData.size(); }

private:
    bool get(void* v, size_t size) {
        if (FData.size() - FPos < size)
            return false;
        std::memcpy(v, FData.data() + FPos, size);
        FPos += size;
        return true;
    }
    const std::string& FData;
    size_t FPos = 0;
};

// The order of the fields is the file format: decodeEntry has to read them in exactly this order,
// and a change to one needs the same change in the other.
std::string encodeEntry(const DirectoryEntry& e) {
    std::string out;
    put32(out, kEntryMagic);
    put32(out, e.handle);
    put32(out, e.owner.pid);
    put64(out, e.owner.startTime);
    put32(out, e.threadId);
    put32(out, uint32_t(e.userData));
    putText(out, e.className);
    putText(out, e.title);
    putText(out, e.socket);
    return out;
}

// Fills the texts of e while it is still checking, so e must not be used after a false result.
bool decodeEntry(const std::string& data, DirectoryEntry& e) {
    Reader in(data);
    uint32_t magic, handle, pid, thread, user;
    uint64_t start;
    // Bytes left over at the end make the entry invalid. A slash in the socket name is refused
    // because the name is appended to the sockets folder, and sweep deletes the file at that path.
    if (!in.Get32(magic) || magic != kEntryMagic || !in.Get32(handle) || !in.Get32(pid) || !in.Get64(start) ||
        !in.Get32(thread) || !in.Get32(user) || !in.GetText(e.className) || !in.GetText(e.title) ||
        !in.GetText(e.socket) || !in.AtEnd() || e.socket.find('/') != std::string::npos)
        return false;
    e.handle = handle;
    e.owner = {pid, start};
    e.threadId = thread;
    // The value was stored as unsigned; the cast brings the sign back, so -1 travels as 0xFFFFFFFF
    // and returns as -1.
    e.userData = LONG(user);
    return true;
}

// An entry larger than this is not one of ours.
constexpr size_t kMaxEntrySize = 1 << 20;

bool readFile(const std::string& path, std::string& data) {
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    data.clear();
    char buf[4096];
    ssize_t n;
    // An interrupted read is repeated. The loop ends with n at 0 for the end of the file and below
    // 0 for a real error.
    while ((n = ::read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0)
            data.append(buf, size_t(n));
        // Checked after each block, so at most one block of 4096 bytes beyond the limit is held in
        // memory.
        if (data.size() > kMaxEntrySize)
            break;
    }
    ::close(fd);
    // Leaving the loop through the size limit or an error means failure; only a file read to its
    // end counts.
    return n == 0 && data.size() <= kMaxEntrySize;
}

// Written beside the entry and renamed over it, so that a reader sees the old or the new.
bool writeEntry(const DirectoryEntry& e) {
    const std::string& dir = windowsFolder();
    if (dir.empty())
        return false;
    std::string path = dir + "/" + entryName(e.handle);
    // The leading dot keeps the temporary file out of readAllEntries, which wants eight hex
    // digits. The thread number keeps two writers from sharing one temporary file.
    std::string tmp = dir + "/." + entryName(e.handle) + "." + std::to_string(GetCurrentThreadId()) + ".tmp";
    std::string data = encodeEntry(e);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    // A short write counts as a failure, so a truncated entry is not renamed into place.
    bool ok = ::write(fd, data.data(), data.size()) == ssize_t(data.size());
    // close stands first in the condition so that it runs even when the write has failed.
    ok = (::close(fd) == 0) && ok;
    if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

// The handle stored inside must match the one in the file name; otherwise the entry is treated as
// absent.
std::optional<DirectoryEntry> readEntry(HWND handle) {
    const std::string& dir = windowsFolder();
    if (dir.empty())
        return std::nullopt;
    std::string data;
    DirectoryEntry e;
    if (!readFile(dir + "/" + entryName(handle), data) || !decodeEntry(data, e) || e.handle != handle)
        return std::nullopt;
    return e;
}

void removeEntry(const DirectoryEntry& e) {
    const std::string& dir = windowsFolder();
    if (!dir.empty())
        ::unlink((dir + "/" + entryName(e.handle)).c_str());
}

// Removes what a process that is gone left behind.
void sweep(const DirectoryEntry& e) {
    removeEntry(e);
    // Windows of one thread share one socket file, so it may already be gone when their second
    // entry is swept; the result of unlink is ignored.
    if (!e.socket.empty() && !socketsFolder().empty())
        ::unlink(socketPath(e.socket).c_str());
}

std::vector<DirectoryEntry> readAllEntries() {
    std::vector<DirectoryEntry> entries;
    const std::string& dir = windowsFolder();
    DIR* d = dir.empty() ? nullptr : ::opendir(dir.c_str());
    if (!d)
        return entries;
    while (dirent* ent = ::readdir(d)) {
        std::string name = ent->d_name;
        // Skips the dot entries and the temporary files of writeEntry.
        if (name.size() != 8 || name.find_first_not_of("0123456789ABCDEF") != std::string::npos)
            continue;
        std::string data;
        DirectoryEntry e;
        if (readFile(dir + "/" + name, data) && decodeEntry(data, e) && entryName(e.handle) == name)
            entries.push_back(std::move(e));
    }
    ::closedir(d);
    // readdir gives no useful order. Handles come from a rising counter, so sorting by handle
    // gives the order of creation.
    std::sort(entries.begin(), entries.end(),
              [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.handle < b.handle; });
    return entries;
}

// Hands out handles that are unique in the whole session by keeping the last one in a counter
// file. Returns 0 with the error set when no handle can be had or the numbers are used up.
HWND allocateHandle() {
    const std::string& session = SessionDirectory();
    if (session.empty()) {
        // Without a session folder the windows are this process's alone.
        static std::atomic<uint32_t> next{kFirstWindowHandle};
        uint32_t h = next.fetch_add(1);
        if (h > kLastWindowHandle) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        return h;
    }
    int fd = ::open((session + "/hwnd.counter").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        SetLastError(ErrorFromErrno(errno));
        return 0;
    }
    // The exclusive lock joins reading, probing and storing the counter into one step, so that two
    // processes do not draw the same number.
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    uint32_t last = 0;
    // A new, empty file yields no four bytes. Starting one below the first handle makes the
    // increment that follows give kFirstWindowHandle.
    if (::pread(fd, &last, sizeof last, 0) != ssize_t(sizeof last) || last < kFirstWindowHandle - 1)
        last = kFirstWindowHandle - 1;
    // Should the counter have been lost, a handle that a live entry still holds is skipped.
    uint32_t next = last + 1;
    while (next <= kLastWindowHandle && !windowsFolder().empty() &&
           ::access((windowsFolder() + "/" + entryName(next)).c_str(), F_OK) == 0)
        ++next;
    HWND handle = 0;
    if (next > kLastWindowHandle) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    } else if (::pwrite(fd, &next, sizeof next, 0) == ssize_t(sizeof next)) {
        // The handle is passed on only once the counter is stored; otherwise the next caller would
        // read the old value and get the same number.
        handle = next;
    } else {
        SetLastError(ErrorFromErrno(errno));
    }
    ::close(fd); // releases the lock
    return handle;
}

// ---------------------------------------------------------------------------------------
// Windows of this process and the queues of their threads.

struct QueueShared;

// Handle, thread, queue, parent and id are set before the window enters the table and stay as they
// are, so they are read without the lock. Title, user data and procedure change later and need
// windowsMutex.
struct LocalWindow {
    DirectoryEntry entry; // what the directory shows of the window
    WNDPROC proc;
    std::shared_ptr<QueueShared> queue;
    // Stays false for child windows and when the entry could not be written; publish and
    // DestroyWindow then leave the directory alone.
    bool inDirectory = false;
    // Set by the first DestroyWindow, so that a second call from inside the WM_DESTROY handler
    // returns at once.
    bool destroying = false;
    // A child window: its parent and control number (never in the directory).
    HWND parent = 0;
    int id = 0;
};

std::mutex windowsMutex;
std::map<HWND, std::shared_ptr<LocalWindow>> localWindows;

// The caller gets a shared reference, so the window object outlives its removal from the table,
// for instance when a procedure destroys its own window.
std::shared_ptr<LocalWindow> findLocal(HWND handle) {
    std::lock_guard<std::mutex> lock(windowsMutex);
    auto it = localWindows.find(handle);
    return it == localWindows.end() ? nullptr : it->second;
}

std::mutex handlerMutex;
std::function<void(std::exception_ptr)> procExceptionHandler;

void reportProcException(std::exception_ptr error) {
    std::function<void(std::exception_ptr)> handler;
    {
        std::lock_guard<std::mutex> lock(handlerMutex);
        // Copied so that the handler runs without the lock and may itself install another handler.
        handler = procExceptionHandler;
    }
    if (handler) {
        handler(error);
        return;
    }
    try {
        // Throwing it again is the way to reach the text of the exception.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velanti: exception in a window procedure: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "velanti: exception in a window procedure\n");
    }
}

// Runs the procedure on the calling thread and lets its exceptions through. An empty procedure
// falls back to DefWindowProcA.
LRESULT callProc(const std::shared_ptr<LocalWindow>& window, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC proc;
    {
        std::lock_guard<std::mutex> lock(windowsMutex);
        proc = window->proc; // a copy: the procedure may replace itself while it runs
    }
    if (!proc)
        return DefWindowProcA(window->entry.handle, message, wParam, lParam);
    return proc(window->entry.handle, message, wParam, lParam);
}

// Calls from the loop: no exception may leave them.
LRESULT callProcGuarded(const std::shared_ptr<LocalWindow>& window, UINT message, WPARAM wParam, LPARAM lParam) {
    try {
        return callProc(window, message, wParam, lParam);
    } catch (...) {
        reportProcException(std::current_exception());
        return 0;
    }
}

// A message sent from another thread of this process; it carries its own copy of a
// WM_COPYDATA payload, so that a sender that gave up leaves nothing dangling behind.
struct SentMessage {
    // The receiver moves a message from Queued to Running to Finished; a sender that gives up
    // moves it from Queued to Cancelled. Both leave Queued by compare-and-exchange, so just one of
    // them wins.
    enum State { Queued, Running, Finished, Cancelled };

    HWND window = 0;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    bool hasCopyData = false;
    COPYDATASTRUCT data{};
    std::string payload;

    std::atomic<int> state{Queued};
    bool delivered = false;
    LRESULT result = 0;
    int doneFd = -1;

    SentMessage() : doneFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~SentMessage() {
        if (doneFd >= 0)
            ::close(doneFd);
    }
    SentMessage(const SentMessage&) = delete;
    SentMessage& operator=(const SentMessage&) = delete;

    // The order matters: the result is written first, then the state, then the waiter is woken. A
    // sender that sees Finished can therefore read delivered and result without a lock.
    void Finish(bool ok, LRESULT value) {
        delivered = ok;
        result = value;
        state.store(Finished);
        uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(doneFd, &one, sizeof one);
    }
};

struct PostedMessage {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// The part of a thread's queue that other threads reach.
struct QueueShared {
    // Taken from the constructing thread, so the object has to be created on the thread it serves.
    DWORD threadId = GetCurrentThreadId();
    std::mutex mutex;
    std::deque<std::shared_ptr<SentMessage>> sends;
    std::deque<PostedMessage> posts;
    bool closed = false;
    // Sends and posts have separate descriptors, so that a thread waiting for a reply can watch
    // the sends and leave the posts to its loop.
    int sendFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    int postFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);

    ~QueueShared() {
        ::close(sendFd);
        ::close(postFd);
    }

    static void signal(int fd) {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(fd, &one, sizeof one);
    }
    // One read sets the event counter back to zero, however many signals were added. The
    // descriptor does not block, so an unsignalled one returns at once.
    static void drain(int fd) {
        uint64_t count;
        [[maybe_unused]] ssize_t n = ::read(fd, &count, sizeof count);
    }

    // The closed test shares the lock with Close, so a message cannot slip in after the queue was
    // emptied and leave its sender waiting.
    bool PushSend(std::shared_ptr<SentMessage> sent) {
        std::lock_guard<std::mutex> lock(mutex);
        if (closed)
            return false;
        sends.push_back(std::move(sent));
        signal(sendFd);
        return true;
    }
    bool PushPost(const PostedMessage& posted) {
        std::lock_guard<std::mutex> lock(mutex);
        if (closed)
            return false;
        posts.push_back(posted);
        signal(postFd);
        return true;
    }
    // What stays queued keeps its descriptor signalled, so that a nested loop in the
    // procedure about to run still gets to it.
    std::shared_ptr<SentMessage> PopSend() {
        std::lock_guard<std::mutex> lock(mutex);
        if (sends.empty())
            return nullptr;
        auto sent = std::move(sends.front());
        sends.pop_front();
        if (!sends.empty())
            signal(sendFd);
        return sent;
    }
    std::optional<PostedMessage> PopPost() {
        std::lock_guard<std::mutex> lock(mutex);
        if (posts.empty())
            return std::nullopt;
        PostedMessage posted = posts.front();
        posts.pop_front();
        if (!posts.empty())
            signal(postFd);
        return posted;
    }
    // Senders still waiting learn that the window is gone.
    void Close() {
        // The waiting sends are moved out under the lock and finished after it is released. Posted
        // messages are dropped, as nobody waits for them.
        std::deque<std::shared_ptr<SentMessage>> waiting;
        {
            std::lock_guard<std::mutex> lock(mutex);
            closed = true;
            waiting.swap(sends);
            posts.clear();
        }
        for (auto& sent : waiting)
            sent->Finish(false, 0);
    }
};

bool threadHasEventLoop() {
    // Without a Qt application there is no loop to join, and the thread is served by hand.
    if (!QCoreApplication::instance())
        return false;
    if (!QAbstractEventDispatcher::instance()) {
        QEventLoop probe; // gives a thread that Qt did not start its event dispatcher
    }
    return QAbstractEventDispatcher::instance() != nullptr;
}

// A thread may close its queue and later make another; the rising number gives the new one a
// different socket name.
std::atomic<uint32_t> queueGeneration{0};

// The receiving side of one thread: its socket for other processes, and the sent and
// posted messages of other threads. Lives while the thread has windows; ended inside a
// call of its own, it is freed when the outermost call returns.
class ThreadQueue {
public:
    static ThreadQueue* Current() { return current; }

    // Creates the queue on the thread's first window. An existing one gets another chance to join
    // Qt's loop.
    static ThreadQueue* Ensure() {
        if (!current)
            current = new ThreadQueue();
        else
            current->AttachToEventLoopIfPossible();
        return current;
    }

    // The calling thread's queue, made to use Qt's event loop when it can by now.
    static ThreadQueue* ForPump() {
        if (current)
            current->AttachToEventLoopIfPossible();
        return current;
    }

    // A queue made before the Qt application existed joins its event loop once it does.
    void AttachToEventLoopIfPossible() {
        // Does nothing when the queue has joined already, is closing, or still has no loop to
        // join, so it can be called on each pump.
        if (FEventLoop || FClosing || !threadHasEventLoop())
            return;
        FEventLoop = true;
        attach();
    }

    const std::shared_ptr<QueueShared>& Shared() const { return FShared; }
    const std::string& SocketName() const { return FSocketName; }
    bool UsesEventLoop() const { return FEventLoop; }

    void AddWindow() { ++FWindows; }
    // Removing the last window closes the queue and may delete it, so the caller must not touch
    // the queue afterwards.
    void RemoveWindow() {
        if (--FWindows == 0)
            Close();
    }

    // The descriptors a waiting thread watches; posted messages wait for the loop.
    void CollectPollFds(std::vector<pollfd>& fds, bool withPosts) const {
        fds.push_back({FShared->sendFd, POLLIN, 0});
        if (withPosts)
            fds.push_back({FShared->postFd, POLLIN, 0});
        if (FListener)
            FListener->CollectPollFds(fds);
    }

    // Handles what poll reported. The procedures run here may destroy the thread's last window and
    // so close the queue; Busy keeps the object alive until the end of this call.
    void Service(const std::vector<pollfd>& fds) {
        Busy busy(this);
        bool listener = false;
        for (const pollfd& p : fds) {
            if (p.revents == 0)
                continue;
            if (p.fd == FShared->sendFd)
                drainSends();
            else if (p.fd == FShared->postFd)
                drainPosts();
            else
                listener = true;
        }
        // Tested again here because the drains above may have closed the queue and reset
        // FListener.
        if (listener && FListener && !FClosing)
            FListener->Service(fds);
    }

    // Waits up to timeoutMs (-1 = no limit) for anything to arrive, and handles it.
    void ServiceByHand(int timeoutMs, bool withPosts) {
        // Makes one round only: after a timeout or an interrupted poll it returns with nothing
        // handled, and the caller decides whether to go on.
        std::vector<pollfd> fds;
        CollectPollFds(fds, withPosts);
        int r = ::poll(fds.data(), fds.size(), timeoutMs);
        if (r > 0)
            Service(fds);
    }

private:
    // Marks that a call of the queue is on the stack. The outermost one to leave deletes the queue
    // if it was closed meanwhile, so nothing may use the queue after its Busy has ended.
    class Busy {
    public:
        explicit Busy(ThreadQueue* queue) : FQueue(queue) { ++FQueue->FDepth; }
        ~Busy() {
            if (--FQueue->FDepth == 0 && FQueue->FClosing)
                delete FQueue;
        }
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;

    private:
        ThreadQueue* FQueue;
    };

    ThreadQueue() : FShared(std::make_shared<QueueShared>()), FEventLoop(threadHasEventLoop()) {
        ProcessIdentity self = CurrentProcessIdentity();
        char name[64];
        // Process, start time, thread and generation, in hex, make the name unique. Process 4660
        // with its first queue has a name that begins with "1234-" and ends with "-1".
        std::snprintf(name, sizeof name, "%x-%llx-%x-%x", unsigned(self.pid), (unsigned long long)self.startTime,
                      unsigned(FShared->threadId), unsigned(++queueGeneration));
        if (!socketsFolder().empty()) {
            auto* listener = new MessageListener([this](const RequestHeader& h, std::string& payload,
                                                        int64_t& result) { return onSend(h, payload, result); },
                                                 [this](const RequestHeader& h) { onPost(h); });
            // When listening fails, the socket name stays empty and is published that way. Other
            // processes then cannot send to these windows, while threads of this process still
            // can.
            if (listener->Listen(socketPath(name))) {
                FListener = listener;
                FSocketName = name;
            } else {
                listener->Close();
            }
        }
        if (FEventLoop)
            attach();
    }

    // From here on Qt's loop watches the descriptors. Signals raised before this point are still
    // pending in them and fire the notifiers at the next round.
    void attach() {
        if (FListener)
            FListener->AttachToEventLoop();
        FSendNotifier = watch(FShared->sendFd, [this] { drainSends(); });
        FPostNotifier = watch(FShared->postFd, [this] { drainPosts(); });
    }

    ~ThreadQueue() = default;

    QSocketNotifier* watch(int fd, std::function<void()> handler) {
        auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
        // The handler may close the queue, so a Busy is held around it here, as in Service.
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [this, handler] {
            Busy busy(this);
            handler();
        });
        return notifier;
    }

    static void retire(QSocketNotifier*& notifier) {
        if (!notifier)
            return;
        // This can run inside the notifier's own signal, where deleting it directly would pull the
        // object from under Qt. It is switched off now and freed later by the event loop.
        notifier->setEnabled(false);
        notifier->deleteLater();
        notifier = nullptr;
    }

    void Close() {
        if (FClosing)
            return;
        // Set first, so that a nested call returns at once. Then current is cleared, so a window
        // created from now on gets a new queue, and last the waiting senders are released.
        FClosing = true;
        if (current == this)
            current = nullptr;
        if (FListener) {
            FListener->Close();
            FListener = nullptr;
        }
        retire(FSendNotifier);
        retire(FPostNotifier);
        FShared->Close();
        // Inside a running call the deletion is left to the outermost Busy.
        if (FDepth == 0)
            delete this;
    }

    void drainSends() {
        // The signal is cleared before the queue is read: a message that arrives later signals
        // again and is not missed.
        QueueShared::drain(FShared->sendFd);
        while (auto sent = FShared->PopSend()) {
            int expected = SentMessage::Queued;
            if (!sent->state.compare_exchange_strong(expected, SentMessage::Running))
                continue; // its sender gave up before it began
            auto window = findLocal(sent->window);
            // The window may have been destroyed since the message was queued; the sender then
            // learns that it was not delivered.
            if (!window || window->queue != FShared) {
                sent->Finish(false, 0);
                continue;
            }
            // The sender's address is replaced by that of the copy kept in the message, which
            // lives as long as this loop holds it.
            LPARAM lParam = sent->hasCopyData ? reinterpret_cast<LPARAM>(&sent->data) : sent->lParam;
            // The guarded call returns 0 when the procedure throws, so Finish is reached and the
            // sender does not wait in vain.
            sent->Finish(true, callProcGuarded(window, sent->message, sent->wParam, lParam));
        }
    }

    void drainPosts() {
        QueueShared::drain(FShared->postFd);
        // One at a time, so that a nested loop in a procedure keeps the order.
        while (auto posted = FShared->PopPost()) {
            // Looked up anew for each message, since an earlier one may have destroyed the window;
            // its remaining posts are then dropped.
            auto window = findLocal(posted->window);
            if (window && window->queue == FShared)
                callProcGuarded(window, posted->message, posted->wParam, posted->lParam);
        }
    }

    // Answers a message from another process on this thread. A window that is gone or belongs to
    // another thread's queue is reported as missing.
    ReplyStatus onSend(const RequestHeader& h, std::string& payload, int64_t& result) {
        Busy busy(this);
        auto window = findLocal(h.window);
        if (!window || window->queue != FShared)
            return ReplyStatus::NoWindow;
        LPARAM lParam = LPARAM(h.lParam);
        COPYDATASTRUCT data{};
        if (h.flags & kHasCopyData) {
            // A zero byte behind the payload (not counted in cbData) keeps a reader that
            // looks for a terminator inside the buffer.
            payload.push_back('\0');
            data.dwData = ULONG_PTR(h.dataId);
            data.cbData = h.dataSize;
            // The terminator is added before the address is taken, as push_back may move the
            // buffer.
            data.lpData = h.dataSize ? payload.data() : nullptr;
            lParam = reinterpret_cast<LPARAM>(&data);
        }
        result = callProcGuarded(window, h.message, WPARAM(h.wParam), lParam);
        return ReplyStatus::Done;
    }

    // Queued behind the posts of this process's own threads and not run here, so posted messages
    // from both sources share one order of arrival.
    void onPost(const RequestHeader& h) {
        auto window = findLocal(h.window);
        if (window && window->queue == FShared)
            FShared->PushPost({h.window, h.message, WPARAM(h.wParam), LPARAM(h.lParam)});
    }

    static thread_local ThreadQueue* current;

    std::shared_ptr<QueueShared> FShared;
    bool FEventLoop;
    MessageListener* FListener = nullptr;
    std::string FSocketName;
    QSocketNotifier* FSendNotifier = nullptr;
    QSocketNotifier* FPostNotifier = nullptr;
    int FWindows = 0;
    int FDepth = 0;
    bool FClosing = false;
};

thread_local ThreadQueue* ThreadQueue::current = nullptr;

// The waiter of a thread that waits for a reply: messages sent to its own windows are
// answered meanwhile, as Windows does, so that two programs that send to each other at
// the same time do not lock each other.
int waitServing(int fd, short events, int timeoutMs) {
    Deadline deadline;
    if (timeoutMs >= 0)
        deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Fetched anew in each round, because a message answered in the last one may have closed
        // this thread's queue or created one.
        ThreadQueue* queue = ThreadQueue::Current();
        std::vector<pollfd> fds{{fd, events, 0}};
        if (queue)
            queue->CollectPollFds(fds, false);
        int left = -1;
        if (deadline) {
            // The time left is worked out from the fixed deadline, so answering messages in
            // between does not extend the wait. Once it has passed, poll only looks and returns.
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
            left = ms < 0 ? 0 : int(ms);
        }
        int r = ::poll(fds.data(), fds.size(), left);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return r;
        // The reply is looked at first; messages that arrived with it stay signalled for the next
        // wait or the loop.
        if (fds[0].revents)
            return 1;
        // Service takes a descriptor it does not know for the listener's, so the awaited one must
        // be removed first.
        fds.erase(fds.begin());
        if (queue)
            queue->Service(fds);
    }
}

// The waiter for SMTO_BLOCK: nothing but the one descriptor is watched, so the thread's own
// windows answer no messages meanwhile.
int waitPlain(int fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    int r;
    while ((r = ::poll(&p, 1, timeoutMs)) < 0 && errno == EINTR) {
    }
    return r;
}

DWORD errorOf(ChannelOutcome outcome) {
    switch (outcome) {
    case ChannelOutcome::Done:
        return ERROR_SUCCESS;
    case ChannelOutcome::Denied:
        return ERROR_ACCESS_DENIED;
    case ChannelOutcome::BadRequest:
        return ERROR_INVALID_PARAMETER;
    case ChannelOutcome::TimedOut:
        return ERROR_TIMEOUT;
    // A missing window and a failed connection look the same to the caller: the handle is of no
    // use.
    case ChannelOutcome::NoWindow:
    case ChannelOutcome::Failed:
        break;
    }
    return ERROR_INVALID_WINDOW_HANDLE;
}

// The entry of a window of another process that still runs; a dead one is swept.
std::optional<DirectoryEntry> foreignEntry(HWND handle) {
    auto entry = readEntry(handle);
    if (!entry)
        return std::nullopt;
    if (entry->owner.pid == CurrentProcessIdentity().pid)
        return std::nullopt; // ours, but no longer in the table: destroyed just now
    if (!ProcessAlive(entry->owner)) {
        sweep(*entry);
        return std::nullopt;
    }
    return entry;
}

// ok is kept apart from result because 0 is also a valid answer of a procedure.
struct Delivery {
    bool ok = false;
    LRESULT result = 0;
};

// Queues the message for the owning thread and waits on its event descriptor. The message is
// shared by both sides, so it stays valid for the receiver even when the sender returns early.
Delivery sendToThread(const std::shared_ptr<LocalWindow>& window, UINT message, WPARAM wParam, LPARAM lParam,
                      Deadline deadline, const FdWaiter& waiter) {
    auto sent = std::make_shared<SentMessage>();
    sent->window = window->entry.handle;
    sent->message = message;
    sent->wParam = wParam;
    sent->lParam = lParam;
    if (message == WM_COPYDATA && lParam) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        sent->hasCopyData = true;
        if (data->cbData && data->lpData)
            sent->payload.assign(static_cast<const char*>(data->lpData), data->cbData);
        sent->payload.push_back('\0');
        // The address is taken after the terminator was added, because adding it may move the
        // buffer. The terminator is not counted in cbData.
        sent->data = {data->dwData, data->cbData, data->cbData ? sent->payload.data() : nullptr};
    }
    if (sent->doneFd < 0 || !window->queue->PushSend(sent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return {};
    }
    // The state decides, not the waiter's result: a waiter that returns early or with an error
    // just leads to another round.
    while (sent->state.load() != SentMessage::Finished) {
        int left = -1;
        if (deadline) {
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
            left = ms < 0 ? 0 : int(ms);
        }
        if (left == 0 || waiter(sent->doneFd, POLLIN, left) == 0) {
            // Cancelling works only while the message is still queued. If the procedure is already
            // running, it goes on with its own copy of the payload and the caller still gets the
            // timeout.
            int expected = SentMessage::Queued;
            sent->state.compare_exchange_strong(expected, SentMessage::Cancelled);
            // The receiver may have finished just as the time ran out; that result is then used.
            if (sent->state.load() == SentMessage::Finished)
                break;
            SetLastError(ERROR_TIMEOUT);
            return {};
        }
    }
    if (!sent->delivered) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return {};
    }
    return {true, sent->result};
}

// Packs the message into a request for the owner's socket. Only a WM_COPYDATA payload is carried
// along; other values of lParam travel as plain numbers.
Delivery sendToProcess(const DirectoryEntry& entry, UINT message, WPARAM wParam, LPARAM lParam, Deadline deadline,
                       const FdWaiter& waiter) {
    if (entry.socket.empty()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return {};
    }
    RequestHeader h;
    h.kind = uint32_t(FrameKind::Send);
    h.window = entry.handle;
    h.message = message;
    h.wParam = uint64_t(wParam);
    h.lParam = int64_t(lParam);
    const void* payload = nullptr;
    if (message == WM_COPYDATA && lParam) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        // Refused before sending: a payload above the limit, or a size without an address.
        if (data->cbData > kMaxPayload || (data->cbData && !data->lpData)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return {};
        }
        h.flags = kHasCopyData;
        h.lParam = 0; // an address in this process means nothing to the receiver
        h.dataId = uint64_t(data->dwData);
        h.dataSize = data->cbData;
        payload = data->lpData;
    }
    ChannelResult r = SendRequest(socketPath(entry.socket), h, payload, deadline, waiter);
    if (r.outcome != ChannelOutcome::Done) {
        // The entry is removed only when its owner is dead; a running process keeps its own
        // entries in order.
        if (r.outcome == ChannelOutcome::NoWindow && !ProcessAlive(entry.owner))
            sweep(entry);
        SetLastError(errorOf(r.outcome));
        return {};
    }
    return {true, LRESULT(r.result)};
}

Delivery deliver(HWND handle, UINT message, WPARAM wParam, LPARAM lParam, Deadline deadline, bool serveWhileWaiting) {
    FdWaiter waiter = serveWhileWaiting ? FdWaiter(waitServing) : FdWaiter(waitPlain);
    if (auto window = findLocal(handle)) {
        // On the window's own thread this is a plain call: the deadline does not apply and
        // exceptions reach the sender.
        if (window->entry.threadId == GetCurrentThreadId())
            return {true, callProc(window, message, wParam, lParam)};
        return sendToThread(window, message, wParam, lParam, deadline, waiter);
    }
    auto entry = foreignEntry(handle);
    if (!entry) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return {};
    }
    return sendToProcess(*entry, message, wParam, lParam, deadline, waiter);
}

// What the directory shows of a window, ours or another process's.
std::optional<DirectoryEntry> lookup(HWND handle) {
    if (auto window = findLocal(handle)) {
        // Copied under the lock, because the owner may change the title or the user data at the
        // same moment.
        std::lock_guard<std::mutex> lock(windowsMutex);
        return window->entry;
    }
    return foreignEntry(handle);
}

// Every live top-level window in the order of creation; entries of dead processes go.
std::vector<DirectoryEntry> liveWindows() {
    std::vector<DirectoryEntry> result;
    std::map<HWND, DirectoryEntry> own;
    {
        std::lock_guard<std::mutex> lock(windowsMutex);
        // Child windows are left out, as they are not top-level windows.
        for (const auto& [handle, window] : localWindows)
            if (window->parent == 0)
                own[handle] = window->entry;
    }
    DWORD self = CurrentProcessIdentity().pid;
    std::map<std::pair<DWORD, uint64_t>, bool> alive;
    for (auto& e : readAllEntries()) {
        if (e.owner.pid == self)
            continue; // our own windows come from the table, which is always current
        auto key = std::make_pair(e.owner.pid, e.owner.startTime);
        auto known = alive.find(key);
        // Each process is checked once and the answer kept, so many windows of one program cost
        // one check.
        bool live = known != alive.end() ? known->second : (alive[key] = ProcessAlive(e.owner));
        if (!live) {
            sweep(e);
            continue;
        }
        result.push_back(std::move(e));
    }
    for (auto& [handle, e] : own)
        result.push_back(std::move(e));
    std::sort(result.begin(), result.end(),
              [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.handle < b.handle; });
    return result;
}

// Cuts the text to fit and returns the length without the terminator: "Editor" with maxCount 4
// stores "Edi" and returns 3.
int copyText(const std::string& text, LPSTR buffer, int maxCount) {
    if (!buffer || maxCount <= 0)
        return 0;
    size_t n = std::min(text.size(), size_t(maxCount - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return int(n);
}

// A window of this process, looked up for a change: another process's window may be
// read, not changed.
std::shared_ptr<LocalWindow> ownWindow(HWND handle) {
    auto window = findLocal(handle);
    if (!window)
        SetLastError(foreignEntry(handle) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
    return window;
}

// Called with windowsMutex held.
void publish(LocalWindow& window) {
    if (window.inDirectory)
        writeEntry(window.entry);
}

// Kept per thread, so PostQuitMessage ends only the loop of the thread that calls it.
struct QuitState {
    bool requested = false;
    int code = 0;
};
thread_local QuitState quitState;

} // namespace

// --- Windows of this process -------------------------------------------------------------

HWND CreateTopLevelWindow(const std::string& className, const std::string& title, WNDPROC proc) {
    // The queue comes before the window, because the entry has to name the socket on which its
    // messages arrive.
    ThreadQueue* queue = ThreadQueue::Ensure();
    HWND handle = allocateHandle();
    if (handle == 0) {
        queue->AddWindow();
        queue->RemoveWindow(); // a queue made for nothing goes again
        return 0;
    }
    auto window = std::make_shared<LocalWindow>();
    window->entry.handle = handle;
    window->entry.owner = CurrentProcessIdentity();
    window->entry.threadId = GetCurrentThreadId();
    window->entry.className = className;
    window->entry.title = title;
    window->entry.socket = queue->SocketName();
    window->proc = std::move(proc);
    window->queue = queue->Shared();
    queue->AddWindow();
    std::lock_guard<std::mutex> lock(windowsMutex);
    // If the entry cannot be written, the window is still created and works within this process;
    // other processes just do not find it.
    window->inDirectory = writeEntry(window->entry);
    localWindows[handle] = window;
    return handle;
}

// The parent has to be a window of this process. The child draws its handle from the same counter
// but gets no directory file and no socket name, so other processes cannot reach it.
HWND CreateChildWindow(HWND parent, int id, const std::string& className, WNDPROC proc) {
    auto owner = ownWindow(parent);
    if (!owner)
        return 0;
    ThreadQueue* queue = ThreadQueue::Ensure();
    HWND handle = allocateHandle();
    if (handle == 0)
        return 0;
    auto window = std::make_shared<LocalWindow>();
    window->entry.handle = handle;
    window->entry.owner = CurrentProcessIdentity();
    window->entry.threadId = GetCurrentThreadId();
    window->entry.className = className;
    window->proc = std::move(proc);
    window->queue = queue->Shared();
    window->parent = parent;
    window->id = id;
    queue->AddWindow();
    std::lock_guard<std::mutex> lock(windowsMutex);
    localWindows[handle] = window;
    return handle;
}

HWND GetDlgItem(HWND dialog, int id) {
    std::lock_guard<std::mutex> lock(windowsMutex);
    // When two controls share an id, the one with the lower handle, created first, is found.
    // Dialog 0 is excluded because top-level windows have parent 0 and would match.
    for (const auto& [handle, window] : localWindows)
        if (window->parent == dialog && dialog != 0 && window->id == id)
            return handle;
    SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
    return 0;
}

int GetDlgCtrlID(HWND window) {
    auto local = findLocal(window);
    return local ? local->id : 0;
}

HWND GetParent(HWND window) {
    auto local = findLocal(window);
    return local ? local->parent : 0;
}

// Searches the children of a window of this process. The search starts behind childAfter, so
// passing the last result on walks through all matches; a null text matches everything.
HWND FindWindowExA(HWND parent, HWND childAfter, LPCSTR className, LPCSTR windowName) {
    std::lock_guard<std::mutex> lock(windowsMutex);
    // The map keeps the handles in the order they were made.
    for (auto it = childAfter ? localWindows.upper_bound(childAfter) : localWindows.begin(); it != localWindows.end();
         ++it) {
        const LocalWindow& window = *it->second;
        if (window.parent == 0 || window.parent != parent)
            continue;
        if (className && !SameText1252(window.entry.className, className))
            continue;
        if (windowName && !SameText1252(window.entry.title, windowName))
            continue;
        return it->first;
    }
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
    HWND item = GetDlgItem(dialog, id);
    if (item == 0)
        return FALSE;
    // The control's own procedure has to deal with the text. TRUE says that the control was found,
    // not that it took the text.
    SendMessageA(item, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : ""));
    return TRUE;
}

HWND AllocateHWnd(WNDPROC proc, const std::string& className) {
    return CreateTopLevelWindow(className, std::string(), std::move(proc));
}

// Destroys the children first, then sends WM_DESTROY while the window can still be found, and only
// then removes it from the table and the directory. The queue is told last, as losing its last
// window closes it.
BOOL DestroyWindow(HWND handle) {
    auto window = ownWindow(handle);
    if (!window)
        return FALSE;
    if (window->entry.threadId != GetCurrentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED); // only the window's own thread destroys it
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> lock(windowsMutex);
        if (window->destroying)
            return TRUE;
        window->destroying = true;
    }
    for (HWND child = FindWindowExA(handle, 0, nullptr, nullptr); child; child = FindWindowExA(handle, 0, nullptr, nullptr))
        DestroyWindow(child);
    std::exception_ptr error;
    try {
        callProc(window, WM_DESTROY, 0, 0);
    } catch (...) {
        // Held back until the window is removed, so that a throwing handler does not leave a
        // half-destroyed window behind; it is thrown on at the end.
        error = std::current_exception();
    }
    {
        std::lock_guard<std::mutex> lock(windowsMutex);
        localWindows.erase(handle);
        if (window->inDirectory)
            removeEntry(window->entry);
    }
    // Compared because the WM_DESTROY handler runs foreign code and the thread's current queue
    // need not be the window's any more.
    if (ThreadQueue* queue = ThreadQueue::Current(); queue && queue->Shared() == window->queue)
        queue->RemoveWindow();
    if (error)
        std::rethrow_exception(error);
    return TRUE;
}

void DeallocateHWnd(HWND window) {
    DestroyWindow(window);
}

WNDPROC SetWindowProc(HWND handle, WNDPROC proc) {
    auto window = ownWindow(handle);
    if (!window)
        return nullptr;
    std::lock_guard<std::mutex> lock(windowsMutex);
    // The swap leaves the old procedure in proc, which is returned; the new one can pass messages
    // on to it through CallWindowProcA.
    std::swap(window->proc, proc);
    return proc;
}

WNDPROC GetWindowProc(HWND handle) {
    auto window = ownWindow(handle);
    if (!window)
        return nullptr;
    std::lock_guard<std::mutex> lock(windowsMutex);
    return window->proc;
}

LRESULT CallWindowProcA(const WNDPROC& proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!proc)
        return DefWindowProcA(window, message, wParam, lParam);
    return proc(window, message, wParam, lParam);
}

// WM_CLOSE destroys the window unless a procedure handles it without coming here. Other messages,
// WM_SETTEXT included, have no effect.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM, LPARAM) {
    if (message == WM_CLOSE)
        DestroyWindow(window);
    return 0;
}

// --- The window directory -------------------------------------------------------------

HWND FindWindowA(LPCSTR className, LPCSTR windowName) {
    // The list is sorted by handle, so the oldest match wins. Without a class and a title, the
    // first live window is returned.
    for (const auto& e : liveWindows()) {
        if (className && !SameText1252(e.className, className))
            continue;
        if (windowName && !SameText1252(e.title, windowName))
            continue;
        return e.handle;
    }
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
    if (!proc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Works on a snapshot and holds no lock, so proc may create or destroy windows; one destroyed
    // during the walk may still be reported.
    for (const auto& e : liveWindows()) {
        if (!proc(e.handle, lParam))
            return FALSE;
    }
    return TRUE;
}

// Also TRUE for child windows of this process, which are in the table though not in the directory.
BOOL IsWindow(HWND window) {
    return lookup(window) ? TRUE : FALSE;
}

int GetClassNameA(HWND window, LPSTR buffer, int maxCount) {
    auto e = lookup(window);
    if (!e) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return copyText(e->className, buffer, maxCount);
}

int GetWindowTextA(HWND window, LPSTR buffer, int maxCount) {
    auto e = lookup(window);
    if (!e) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        // Leaves an empty string in the buffer, so a caller that ignores the result does not read
        // old contents.
        copyText({}, buffer, maxCount);
        return 0;
    }
    return copyText(e->title, buffer, maxCount);
}

int GetWindowTextLengthA(HWND window) {
    auto e = lookup(window);
    if (!e) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return int(e->title.size());
}

BOOL SetWindowTextA(HWND handle, LPCSTR text) {
    auto window = ownWindow(handle);
    if (!window)
        return FALSE;
    std::lock_guard<std::mutex> lock(windowsMutex);
    window->entry.title = text ? text : "";
    // Rewrites the directory file under the lock, so that two changes reach it in the order they
    // were made.
    publish(*window);
    return TRUE;
}

LONG GetWindowLongA(HWND window, int index) {
    if (index != GWL_USERDATA) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    auto e = lookup(window);
    if (!e) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // 0 can be a stored value as well as a failure; only the error code tells them apart.
    return e->userData;
}

LONG SetWindowLongA(HWND handle, int index, LONG value) {
    if (index != GWL_USERDATA) {
        SetLastError(ERROR_INVALID_INDEX); // the procedure is replaced with SetWindowProc
        return 0;
    }
    auto window = ownWindow(handle);
    if (!window)
        return 0;
    std::lock_guard<std::mutex> lock(windowsMutex);
    LONG previous = window->entry.userData;
    window->entry.userData = value;
    publish(*window);
    return previous;
}

DWORD GetWindowThreadProcessId(HWND window, LPDWORD processId) {
    auto e = lookup(window);
    if (!e) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        // The process number is cleared on failure, so a caller that does not look at the result
        // finds 0.
        if (processId)
            *processId = 0;
        return 0;
    }
    if (processId)
        *processId = e->owner.pid;
    return e->threadId;
}

// --- Messages ----------------------------------------------------------------------------

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Waits without limit and answers messages to its own windows meanwhile. A failed delivery
    // also returns 0.
    return deliver(window, message, wParam, lParam, std::nullopt, true).result;
}

LRESULT SendMessageTimeoutA(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                            PDWORD_PTR result) {
    Deadline deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // Without SMTO_BLOCK the thread goes on serving messages sent to it while it waits.
    Delivery d = deliver(window, message, wParam, lParam, deadline, (flags & SMTO_BLOCK) == 0);
    if (result)
        *result = d.ok ? DWORD_PTR(d.result) : 0;
    return d.ok ? TRUE : FALSE;
}

// Returns once the message is queued or handed to the other process; a TRUE does not say that the
// procedure ran. Even a window of the calling thread gets the message later, from the loop.
BOOL PostMessageA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA) {
        SetLastError(ERROR_MESSAGE_SYNC_ONLY); // its data lives only during a sent message
        return FALSE;
    }
    if (auto window = findLocal(handle)) {
        if (window->queue->PushPost({handle, message, wParam, lParam}))
            return TRUE;
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    auto entry = foreignEntry(handle);
    if (!entry || entry->socket.empty()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    RequestHeader h;
    h.kind = uint32_t(FrameKind::Post);
    h.window = handle;
    h.message = message;
    h.wParam = uint64_t(wParam);
    h.lParam = int64_t(lParam);
    ChannelOutcome outcome = PostRequest(socketPath(entry->socket), h);
    if (outcome != ChannelOutcome::Done) {
        // A timeout here means the receiver did not take the message in time, which is reported
        // like a full queue.
        SetLastError(outcome == ChannelOutcome::TimedOut ? ERROR_NOT_ENOUGH_QUOTA : errorOf(outcome));
        return FALSE;
    }
    return TRUE;
}

// --- The message pump --------------------------------------------------------------------

void PumpMessages() {
    // Handles what is there and does not wait. Which way is used depends on whether this thread's
    // queue has joined Qt's loop.
    ThreadQueue* queue = ThreadQueue::ForPump();
    if (queue && !queue->UsesEventLoop())
        queue->ServiceByHand(0, true);
    else if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void PumpMessagesWait(DWORD timeoutMs) {
    ThreadQueue* queue = ThreadQueue::ForPump();
    if (queue && !queue->UsesEventLoop()) {
        // The time is capped at the largest int, because a larger value would turn negative and
        // make poll wait without end.
        queue->ServiceByHand(int(std::min<DWORD>(timeoutMs, 0x7FFFFFFF)), true);
    } else if (QCoreApplication::instance() && QAbstractEventDispatcher::instance()) {
        // The timer only wakes the wait; whatever arrives first is processed.
        QTimer wake;
        wake.setSingleShot(true);
        wake.start(int(std::min<DWORD>(timeoutMs, 0x7FFFFFFF)));
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    } else {
        // With neither a queue nor a loop nothing can arrive, so only the time passes.
        Sleep(timeoutMs);
    }
}

int RunMessageLoop() {
    // The flag is tested before each wait, so a quit posted before the loop starts ends it without
    // waiting.
    while (!quitState.requested) {
        ThreadQueue* queue = ThreadQueue::ForPump();
        if (queue && !queue->UsesEventLoop())
            queue->ServiceByHand(-1, true);
        else if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        else
            break; // nothing could ever arrive
    }
    int code = quitState.code;
    // Cleared so that a later loop on this thread does not end at once.
    quitState = {};
    return code;
}

void PostQuitMessage(int exitCode) {
    quitState.requested = true;
    quitState.code = exitCode;
    // Wakes a wait inside processEvents, which would otherwise go on until the next event before
    // the flag is seen.
    if (auto* dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->wakeUp();
}

void SetWindowProcExceptionHandler(std::function<void(std::exception_ptr)> handler) {
    std::lock_guard<std::mutex> lock(handlerMutex);
    procExceptionHandler = std::move(handler);
}

void SetAcceptedPeerUidForTesting(std::optional<uid_t> uid) {
    MessageListener::SetAcceptedUidForTesting(uid);
}

} // namespace win
