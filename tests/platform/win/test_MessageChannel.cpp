// The message listener at the process's descriptor limit.
#include "test_RegistrySupport.h"

#include "platform/win/MessageChannel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace win;
using namespace regtest;

namespace {

// Lowers the descriptor limit so that no new descriptor can be had, and raises it back.
class AtDescriptorLimit {
public:
    AtDescriptorLimit() {
        ::getrlimit(RLIMIT_NOFILE, &FSaved);
        int lowestFree = ::dup(0);
        ::close(lowestFree);
        rlimit tight = FSaved;
        tight.rlim_cur = rlim_t(lowestFree);
        EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
        EXPECT_LT(::dup(0), 0) << "a descriptor is still free";
    }
    ~AtDescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &FSaved); }
    AtDescriptorLimit(const AtDescriptorLimit&) = delete;
    AtDescriptorLimit& operator=(const AtDescriptorLimit&) = delete;

private:
    rlimit FSaved{};
};

// A sender's socket, made while descriptors are still free and connected later.
class Sender {
public:
    Sender() : FFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
    ~Sender() { ::close(FFd); }
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;

    // Through the test folder's descriptor: its path may be longer than an address holds.
    bool Connect() {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "/proc/self/fd/%d/listener", FDir);
        return ::connect(FFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    // The whole request, or its first bytes only.
    void Send(size_t bytes = sizeof(RequestHeader)) {
        RequestHeader h;
        h.window = 0x10001;
        h.message = 0x400;
        ASSERT_EQ(::send(FFd, &h, bytes, MSG_NOSIGNAL), ssize_t(bytes));
    }
    // The reply's result, when it has come.
    std::optional<int64_t> Reply() {
        ReplyFrame reply;
        ssize_t n = ::recv(FFd, &reply, sizeof reply, MSG_DONTWAIT);
        if (n != ssize_t(sizeof reply))
            return std::nullopt;
        return reply.result;
    }
    // The listener closed the connection without an answer.
    bool Dropped() const {
        char c;
        return ::recv(FFd, &c, 1, MSG_DONTWAIT | MSG_PEEK) == 0;
    }
    static void SetFolder(int dir) { FDir = dir; }

private:
    int FFd;
    static inline int FDir = -1;
};

class ListenerLimitTest : public testing::Test {
protected:
    void SetUp() override {
        FDir = TestFolder();
        FDirFd = ::open(FDir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        Sender::SetFolder(FDirFd);
        FListener = new MessageListener(
            [this](const RequestHeader&, std::string&, int64_t& result) {
                result = ++FAnswered;
                if (OnSend)
                    OnSend();
                return ReplyStatus::Done;
            },
            [](const RequestHeader&) {});
        ASSERT_TRUE(FListener->Listen((FDir / "listener").string()));
    }
    void TearDown() override {
        FListener->Close();
        ::close(FDirFd);
    }

    // Services the listener by hand as a message loop does, rounds times; returns the
    // rounds in which something was ready (a listener that spins is ready in every one).
    int Serve(int rounds) {
        int wakeUps = 0;
        for (int i = 0; i < rounds; ++i) {
            std::vector<pollfd> fds;
            FListener->CollectPollFds(fds);
            if (::poll(fds.data(), nfds_t(fds.size()), 0) <= 0)
                continue;
            ++wakeUps;
            FListener->Service(fds);
        }
        return wakeUps;
    }

    fs::path FDir;
    int FDirFd = -1;
    MessageListener* FListener = nullptr;
    int FAnswered = 0;
    std::function<void()> OnSend;
};

} // namespace

TEST_F(ListenerLimitTest, TheOldestIdleConnectionMakesRoomForASender) {
    Sender idle, younger, sender;
    ASSERT_TRUE(idle.Connect());
    idle.Send(10); // half a header, and then nothing
    ASSERT_TRUE(younger.Connect());
    younger.Send(20);
    Serve(3);
    AtDescriptorLimit limit;
    ASSERT_TRUE(sender.Connect());
    sender.Send();
    EXPECT_LE(Serve(1000), 3);
    EXPECT_EQ(sender.Reply(), std::optional<int64_t>(1));
    EXPECT_TRUE(idle.Dropped());
    EXPECT_FALSE(younger.Dropped());
}

// While a request is being answered (a window procedure in a nested loop) nothing can be
// dropped: the listener stops accepting instead of waking for the waiting sender again and
// again, and answers it once the first request's descriptor is free.
TEST_F(ListenerLimitTest, WithNothingToDropItWaitsForAFreeDescriptorWithoutSpinning) {
    Sender first, waiting;
    std::optional<AtDescriptorLimit> limit;
    int nestedWakeUps = -1;
    OnSend = [&] {
        if (FAnswered != 1)
            return;
        limit.emplace();
        ASSERT_TRUE(waiting.Connect());
        waiting.Send();
        nestedWakeUps = Serve(1000);
        EXPECT_EQ(waiting.Reply(), std::nullopt);
    };
    ASSERT_TRUE(first.Connect());
    first.Send();
    Serve(1);
    EXPECT_EQ(first.Reply(), std::optional<int64_t>(1));
    EXPECT_LE(nestedWakeUps, 1);
    OnSend = nullptr;
    EXPECT_LE(Serve(10), 2);
    EXPECT_EQ(waiting.Reply(), std::optional<int64_t>(2));
}
