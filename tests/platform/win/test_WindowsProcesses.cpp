// Windows and messages between two real processes: the peer program finds our windows in
// the directory and sends to them, and answers what we send to its windows.
#include "test_WindowsSupport.h"

#include "platform/win/Kernel.h"
#include "platform/win/MessageChannel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <dirent.h>
#include <set>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>

using namespace win;
using testsupport::Peer;
using testsupport::Unique;

namespace {

// Starts a real peer program and checks that windows, titles, messages and replies cross the
// process border. The two sides meet in the session folder, which holds an entry file for a window
// and a socket for the thread that serves it. PeerWindow starts a peer and waits for its handle;
// after that the test steers it with text lines and waits for "ok" before it looks at the effect.
// Several tests then kill, stop or refuse the peer, or write raw frames to its socket.
class ProcessesTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::EnsureCoreApplication(); }
};

// How the peer runs its window: on Qt's event loop, on the pump calls alone, or on Qt's
// loop that came only after the window.
enum class Flavour { Qt, NoQt, LateQt };

// A peer with an answering window.
struct PeerWindow {
    PeerWindow(const std::string& cls, const std::string& title, Flavour flavour = Flavour::Qt)
        : peer(arguments(cls, title, flavour)) {
        // Waiting for "ready" means that the peer's window exists when the constructor returns, so
        // tests can rely on the order in which they create peers.
        handle = testsupport::ParseHandle(peer.Expect("ready"));
    }
    static std::vector<std::string> arguments(const std::string& cls, const std::string& title, Flavour flavour) {
        std::vector<std::string> args{"window", cls, title};
        // The loop options stand before the "window" command, hence the insertion at the front.
        if (flavour == Flavour::NoQt)
            args.insert(args.begin(), "--no-qt");
        if (flavour == Flavour::LateQt)
            args.insert(args.begin(), "--late-qt");
        return args;
    }
    Peer peer;
    HWND handle = 0;
};

std::string EntryFile(HWND h) {
    char name[16];
    // Eight upper-case hex digits with leading zeros: handle 0x1A2B gives 00001A2B.
    std::snprintf(name, sizeof name, "%08X", unsigned(h));
    return SessionDirectory() + "/windows/" + name;
}

bool Exists(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0;
}

// The socket of the peer's window thread in the session folder.
std::string SocketOf(pid_t pid) {
    char prefix[32];
    // Socket names begin with the process id in lower-case hex. The dash ends the number, so that
    // id 0x12 does not match a name starting with 123.
    std::snprintf(prefix, sizeof prefix, "%x-", unsigned(pid));
    std::string dir = SessionDirectory() + "/sockets";
    std::string found;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            // rfind limited to position 0 tests for the prefix alone. Without a match the function
            // returns an empty string.
            if (std::string(e->d_name).rfind(prefix, 0) == 0)
                found = dir + "/" + e->d_name;
        }
        ::closedir(d);
    }
    return found;
}

} // namespace

TEST_F(ProcessesTest, PeerSendsEveryByteValueByCopyDataAndGetsTheReply) {
    std::string cls = Unique("TfrmKLWMain");
    // Containing the unique class name makes the title unique as well.
    std::string title = "Velanti Klingelwarte 4.0 " + cls;
    std::string received;
    ULONG_PTR dwData = 0;
    DWORD cbData = 0;
    WPARAM sender = 0;
    HWND own = CreateTopLevelWindow(cls, title, [&](HWND, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
        if (msg != WM_COPYDATA)
            return 0;
        const auto* d = reinterpret_cast<const COPYDATASTRUCT*>(lp);
        dwData = d->dwData;
        cbData = d->cbData;
        sender = wp;
        // The data is copied during the call, by length, as it includes a zero byte.
        received.assign(static_cast<const char*>(d->lpData), d->cbData);
        // The answer depends on the content, so the accepted value in the peer's reply shows that
        // the bytes were right when the procedure ran.
        return received == peer::EveryByte() ? peer::kPayloadAccepted : -5;
    });
    ASSERT_NE(own, 0u);
    Peer peer({"send", cls, title});
    HWND peerWindow = testsupport::ParseHandle(peer.Expect("sender"));
    // Our window can answer only on this thread, so the message has to be delivered while the test
    // waits for the peer's output.
    std::string reply = peer.Expect("reply");
    // The peer prints the result of its send followed by its last error, here 0.
    EXPECT_EQ(reply, std::to_string(peer::kPayloadAccepted) + " 0");
    EXPECT_EQ(dwData, 1036u);
    EXPECT_EQ(cbData, 256u);
    EXPECT_EQ(received, peer::EveryByte());
    EXPECT_EQ(sender, WPARAM(peerWindow)) << "wParam carries the sender's window handle";
    // The procedure refers to locals and this fixture destroys nothing by itself, so the window
    // has to go before the test returns.
    DestroyWindow(own);
}

TEST_F(ProcessesTest, NumberedMessagesAndPayloadsReachAnotherProcess) {
    for (Flavour flavour : {Flavour::Qt, Flavour::NoQt, Flavour::LateQt}) {
        SCOPED_TRACE("peer flavour " + std::to_string(int(flavour)));
        PeerWindow w(Unique("TPeer"), "echo", flavour);
        // The peer reads its commands through the loop it runs: Qt's events must flow too.
        w.peer.WriteLine("title renamed");
        EXPECT_EQ(w.peer.ReadLine(), "ok");
        // The peer answers with the sum of both parameters. 0x10000 + 0x7FFFFFFF is more than a
        // signed 32-bit number can hold, so the reply has to travel in full width as well.
        struct Echo {
            WPARAM wParam;
            LPARAM lParam;
        } echoes[] = {{1, 2}, {0, -43}, {0x10000, 0x7FFFFFFF}, {WPARAM(1) << 40, -(LPARAM(1) << 40)}};
        for (const auto& e : echoes)
            EXPECT_EQ(SendMessageA(w.handle, peer::kEcho, e.wParam, e.lParam), LRESULT(e.wParam) + e.lParam);

        std::string big(1 << 20, '\0');
        // i * 7 alone would repeat every 256 bytes; the slowly growing i / 251 shifts the pattern.
        // Byte 0 is 0 but byte 256 is 1, so a misplaced block shows.
        for (size_t i = 0; i < big.size(); ++i)
            big[i] = char(i * 7 + i / 251);
        struct Payload {
            ULONG_PTR dwData;
            std::string bytes;
        } payloads[] = {{1036, ""}, {1025, "x"}, {1036, peer::EveryByte()}, {1264, big}};
        for (auto& p : payloads) {
            // An empty payload goes out as a null pointer with length 0, which must be accepted
            // too.
            COPYDATASTRUCT d{p.dwData, DWORD(p.bytes.size()), p.bytes.empty() ? nullptr : p.bytes.data()};
            // The expected value is computed here from the same number and bytes, so a match shows
            // that the peer got both unchanged.
            EXPECT_EQ(SendMessageA(w.handle, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&d)),
                      peer::PayloadCheck(p.dwData, p.bytes.data(), DWORD(p.bytes.size())))
                << p.bytes.size() << " bytes";
        }
    }
}

TEST_F(ProcessesTest, TitleAndUserDataChangesAreSeenFromAnotherProcess) {
    std::string cls = Unique("TApplication");
    PeerWindow w(cls, "Velanti Wahlfix 1.0");
    EXPECT_EQ(FindWindowA(cls.c_str(), "Velanti Wahlfix 1.0"), w.handle);
    DWORD pid = 0;
    GetWindowThreadProcessId(w.handle, &pid);
    EXPECT_EQ(pid, DWORD(w.peer.Pid()));

    w.peer.WriteLine("title Velanti Wahlfix 1.0 NewInstance");
    // The "ok" comes once the command is done; only then may the directory be expected to show the
    // new title.
    EXPECT_EQ(w.peer.ReadLine(), "ok");
    EXPECT_EQ(FindWindowA(cls.c_str(), "Velanti Wahlfix 1.0"), 0u);
    EXPECT_EQ(FindWindowA(cls.c_str(), "Velanti Wahlfix 1.0 NewInstance"), w.handle);
    char buf[64];
    // 19 characters of the old title and 12 for " NewInstance" make 31.
    EXPECT_EQ(GetWindowTextA(w.handle, buf, sizeof buf), 31);
    EXPECT_STREQ(buf, "Velanti Wahlfix 1.0 NewInstance");

    w.peer.WriteLine("userdata 0x424C0040");
    EXPECT_EQ(w.peer.ReadLine(), "ok");
    EXPECT_EQ(GetWindowLongA(w.handle, GWL_USERDATA), 0x424C0040);

    // Another process's window may be read, not changed.
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(SetWindowTextA(w.handle, "taken over"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(SetWindowLongA(w.handle, GWL_USERDATA, 1), 0);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(DestroyWindow(w.handle));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(ProcessesTest, WindowsOfAKilledProcessAreSwept) {
    std::string cls = Unique("TDead");
    PeerWindow w(cls, "dying");
    ASSERT_TRUE(Exists(EntryFile(w.handle)));
    // Looked up while the peer lives, because the checks further down need the name of a file that
    // should be gone by then.
    std::string socket = SocketOf(w.peer.Pid());
    ASSERT_FALSE(socket.empty());
    // SIGKILL cannot be caught, so the peer has no chance to remove its own entry and socket.
    w.peer.Signal(SIGKILL);
    w.peer.Wait();

    // This lookup has to come before the file checks: it is the call that meets the dead entry,
    // and both files are expected to be gone after it.
    EXPECT_EQ(FindWindowA(cls.c_str(), nullptr), 0u);
    EXPECT_FALSE(Exists(EntryFile(w.handle))) << "the dead entry stayed";
    EXPECT_FALSE(Exists(socket)) << "the dead socket stayed";
    EXPECT_FALSE(IsWindow(w.handle));
    DWORD_PTR result = 1;
    SetLastError(ERROR_SUCCESS);
    // Despite the 5000 allowed, the error must be the invalid handle and not a timeout.
    EXPECT_FALSE(SendMessageTimeoutA(w.handle, peer::kEcho, 1, 1, SMTO_NORMAL, 5000, &result));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_FALSE(PostMessageA(w.handle, peer::kPosted, 1, 0));
}

TEST_F(ProcessesTest, AReceiverInsideANestedLoopStillAnswers) {
    PeerWindow w(Unique("TNested"), "nested");
    std::atomic<LRESULT> outer{0};
    // Sent from a thread of its own, since this call does not return until the peer leaves its
    // nested loop.
    std::thread first([&] { outer = SendMessageA(w.handle, peer::kEnterNested, 0, 0); });
    // The first message keeps the peer inside its nested loop until told to leave; what
    // we send meanwhile is answered from inside that loop.
    LRESULT inside = 0;
    // The other thread's message may not have arrived yet, so the peer is asked until it says 1,
    // with up to 2000 pauses of 5 ms.
    for (int i = 0; i < 2000 && inside != 1; ++i) {
        inside = SendMessageA(w.handle, peer::kIsNested, 0, 0);
        if (inside != 1)
            Sleep(5);
    }
    if (inside != 1) {
        ADD_FAILURE() << "the peer never entered its nested loop";
        w.peer.Signal(SIGKILL); // ends the first send too
        // A std::thread that is still joinable when destroyed ends the whole program, so even this
        // early exit has to join.
        first.join();
        return;
    }
    LRESULT echoed = 0;
    for (int i = 0; i < 5; ++i)
        echoed = SendMessageA(w.handle, peer::kEcho, WPARAM(i), 100);
    // The last round sends 4 and 100.
    EXPECT_EQ(echoed, 104);
    EXPECT_EQ(SendMessageA(w.handle, peer::kLeaveNested, 0, 0), peer::kLeaveReply);
    // The join comes after the leave message, which is what lets the first send finish, and before
    // its result is read.
    first.join();
    EXPECT_EQ(outer.load(), peer::kNestedReply);
}

TEST_F(ProcessesTest, OurWindowAnswersAnotherProcessFromANestedLoop) {
    std::string cls = Unique("TSeitenwirt");
    bool received = false;
    std::string reply;
    HWND own = CreateTopLevelWindow(cls, cls, [&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg == WM_COPYDATA) {
            received = true;
            return peer::kPayloadAccepted;
        }
        if (msg == WM_USER) {
            // A command that waits in a loop of its own, as the editing service's do.
            Peer peer({"send", cls, cls});
            // The peer's WM_COPYDATA reaches this same window while its WM_USER handler is still
            // on the stack, so the procedure has to be entered a second time for the peer to get
            // its reply.
            peer.Expect("sender");
            reply = peer.Expect("reply");
            return received ? 1 : 0;
        }
        return 0;
    });
    // A send on the same thread calls the procedure directly, which puts the whole exchange inside
    // a handler.
    EXPECT_EQ(SendMessageA(own, WM_USER, 0, 0), 1);
    EXPECT_EQ(reply, std::to_string(peer::kPayloadAccepted) + " 0");
    DestroyWindow(own);
}

TEST_F(ProcessesTest, ASenderAnswersMessagesToItsOwnWindowsWhileItWaits) {
    int answered = 0;
    HWND own = CreateTopLevelWindow(Unique("TCaller"), "", [&](HWND, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
        if (msg != peer::kEcho)
            return 0;
        ++answered;
        return LRESULT(wp) + lp;
    });
    PeerWindow w(Unique("TCallee"), "callee");
    // The peer sends back to us before it answers: we must not sit deaf in our own send.
    DWORD_PTR result = 0;
    // Our handle goes along in wParam so that the peer can send to it. That message must be
    // handled on this thread while it waits here; otherwise both sides would wait until the time
    // limit.
    EXPECT_TRUE(SendMessageTimeoutA(w.handle, peer::kCallBack, WPARAM(own), 0, SMTO_NORMAL, 20000, &result));
    EXPECT_EQ(result, 43u);
    // Exactly one call: the peer's message is neither lost nor delivered twice.
    EXPECT_EQ(answered, 1);
    DestroyWindow(own);
}

TEST_F(ProcessesTest, AStoppedReceiverGivesATimeOutNotAHang) {
    PeerWindow w(Unique("THung"), "hung");
    // The stopped process still exists and its window stays valid, so the expected error is a
    // timeout and not an invalid handle.
    w.peer.Signal(SIGSTOP);
    DWORD_PTR result = 5;
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(SendMessageTimeoutA(w.handle, peer::kEcho, 1, 2, SMTO_NORMAL, 200, &result));
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    EXPECT_EQ(result, 0u);
    // Posted messages wait in the socket until the receiver runs again; when it takes no
    // more, posting says so at once instead of waiting.
    WPARAM taken = 0;
    // The values run 1, 2, 3 and so on, and the first refusal ends the loop. The 5000 is only a
    // bound; staying below it shows that the limit was really reached.
    while (taken < 5000 && PostMessageA(w.handle, peer::kPosted, taken + 1, 0))
        ++taken;
    EXPECT_GT(taken, 0u);
    EXPECT_LT(taken, 5000u);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_QUOTA);
    w.peer.Signal(SIGCONT);
    LRESULT count = 0;
    // The backlog takes time to work off, so the count is asked repeatedly. A negative answer ends
    // the loop at once and then fails the comparison.
    for (int i = 0; i < 500 && count != LRESULT(taken) && count >= 0; ++i) {
        count = SendMessageA(w.handle, peer::kPostedLog, 0, 0);
        if (count != LRESULT(taken))
            Sleep(10);
    }
    EXPECT_EQ(count, LRESULT(taken)) << "every message that was taken arrives, in order";
}

TEST_F(ProcessesTest, PostedMessagesArriveInOrder) {
    PeerWindow w(Unique("TPosted"), "posted");
    // Odd values use one message number and even ones another, so the order must hold across
    // different messages too.
    for (WPARAM i = 1; i <= 30; ++i)
        ASSERT_TRUE(PostMessageA(w.handle, i % 2 ? peer::kPosted : peer::kKeyboardIdle, i, 0));
    LRESULT count = 0;
    // Same polling as for the stopped receiver: up to 500 questions with 10 ms between them.
    for (int i = 0; i < 500 && count != 30 && count >= 0; ++i) {
        count = SendMessageA(w.handle, peer::kPostedLog, 0, 0);
        if (count != 30)
            Sleep(10);
    }
    EXPECT_EQ(count, 30);
}

TEST_F(ProcessesTest, PeersOfAnotherUserAreRefused) {
    std::string cls = Unique("TGuarded");
    int calls = 0;
    HWND own = CreateTopLevelWindow(cls, cls, [&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
        ++calls;
        return 1;
    });
    // Expecting a user id one above our own makes the peer, which runs as the same user, count as
    // a stranger, so no second account is needed.
    SetAcceptedPeerUidForTesting(::geteuid() + 1);
    {
        Peer peer({"send", cls, cls});
        peer.Expect("sender");
        // The sender gets result 0 together with the access error, not a timeout.
        EXPECT_EQ(peer.Expect("reply"), "0 " + std::to_string(ERROR_ACCESS_DENIED));
    }
    // Taken back before anything else, so that later tests accept their peers again.
    SetAcceptedPeerUidForTesting(std::nullopt);
    // Checked before DestroyWindow, whose WM_DESTROY would also raise the counter.
    EXPECT_EQ(calls, 0);
    DestroyWindow(own);
}

TEST_F(ProcessesTest, TheReceiverReadsExactlyTheFrameAndSurvivesBadOnes) {
    PeerWindow w(Unique("TFrames"), "frames");
    std::string path = SocketOf(w.peer.Pid());
    ASSERT_FALSE(path.empty());
    // Sends the bytes as they are over a new connection, closes the writing side so that the
    // receiver sees the end, and reads one reply. A connection closed without a complete reply
    // gives nullopt.
    auto exchange = [&](const std::string& bytes) -> std::optional<ReplyFrame> {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        std::optional<ReplyFrame> reply;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            ::shutdown(fd, SHUT_WR);
            ReplyFrame r;
            // MSG_WAITALL waits for the whole frame; a shorter read means the connection ended and
            // counts as no reply.
            if (::recv(fd, &r, sizeof r, MSG_WAITALL) == ssize_t(sizeof r))
                reply = r;
        }
        ::close(fd);
        return reply;
    };
    auto frame = [&](RequestHeader h, const std::string& tail) {
        return std::string(reinterpret_cast<const char*>(&h), sizeof h) + tail;
    };
    // A valid WM_COPYDATA request that the variants below copy, so that each differs only in the
    // fields it sets.
    RequestHeader copy;
    copy.window = w.handle;
    copy.message = WM_COPYDATA;
    copy.flags = kHasCopyData;
    copy.dataId = 1036;

    RequestHeader exact = copy;
    // Twenty bytes follow but ten are declared, and the expected check covers only "0123456789".
    exact.dataSize = 10;
    auto r = exchange(frame(exact, "0123456789ABCDEFGHIJ")); // ten bytes more than declared
    ASSERT_TRUE(r);
    EXPECT_EQ(ReplyStatus(r->status), ReplyStatus::Done);
    EXPECT_EQ(r->result, peer::PayloadCheck(1036, "0123456789", 10));

    struct Bad {
        const char* what;
        RequestHeader header;
    };
    // Each header breaks one rule: a size one above the limit, a wrong magic, a post that carries
    // data, and data without the flag that announces it.
    RequestHeader tooBig = copy, badMagic = copy, postWithData = copy, dataWithoutFlag = copy;
    tooBig.dataSize = kMaxPayload + 1;
    badMagic.magic = 0x12345678;
    postWithData.kind = uint32_t(FrameKind::Post);
    postWithData.dataSize = 1;
    dataWithoutFlag.flags = 0;
    dataWithoutFlag.dataSize = 4;
    for (const Bad& b : {Bad{"too big", tooBig}, Bad{"bad magic", badMagic}, Bad{"post with data", postWithData},
                         Bad{"data without flag", dataWithoutFlag}}) {
        auto got = exchange(frame(b.header, "abcd"));
        // A refused request still gets an answer; compare the cut-off frames below, which get
        // none.
        ASSERT_TRUE(got) << b.what;
        EXPECT_EQ(ReplyStatus(got->status), ReplyStatus::BadRequest) << b.what;
    }
    RequestHeader noWindow = copy;
    // The frame itself is valid and only the window is missing, so the status must differ from
    // that of a bad request.
    noWindow.window = 0x7FFFFFF1;
    auto none = exchange(frame(noWindow, ""));
    ASSERT_TRUE(none);
    EXPECT_EQ(ReplyStatus(none->status), ReplyStatus::NoWindow);

    // A frame cut short, and a connection that sends nothing: the receiver goes on.
    EXPECT_FALSE(exchange(frame(exact, "0123")));
    // An empty connection ends without a reply, just like the frame before it that declared ten
    // bytes and brought four.
    EXPECT_FALSE(exchange(""));
    // The same peer still answers, 2 + 3, after all the broken input.
    EXPECT_EQ(SendMessageA(w.handle, peer::kEcho, 2, 3), 5);
}

TEST_F(ProcessesTest, HandlesStayDistinctAcrossProcessesCreatingAtOnce) {
    std::vector<std::unique_ptr<Peer>> peers;
    // The peers create their windows in parallel with the loop below, which is when two processes
    // could pick the same number.
    for (int i = 0; i < 3; ++i)
        peers.push_back(std::make_unique<Peer>(std::vector<std::string>{"windows", "60"}));
    std::vector<HWND> ours;
    for (int i = 0; i < 60; ++i)
        ours.push_back(AllocateHWnd(nullptr));
    // The set drops duplicates while total counts each handle, so the two differ as soon as one
    // number was given twice. Three peers and this process with 60 each make 240.
    std::set<HWND> all(ours.begin(), ours.end());
    size_t total = ours.size();
    for (auto& p : peers) {
        std::istringstream line(p->Expect("handles"));
        std::string h;
        while (line >> h) {
            HWND handle = testsupport::ParseHandle(h);
            EXPECT_GE(handle, kFirstWindowHandle);
            all.insert(handle);
            ++total;
        }
        // Told to quit only after its handles have been read, so the peer keeps its windows until
        // then.
        p->WriteLine("quit");
    }
    EXPECT_EQ(total, 240u);
    EXPECT_EQ(all.size(), total) << "two windows got the same handle";
    for (HWND h : ours)
        DeallocateHWnd(h);
}

TEST_F(ProcessesTest, FindWindowGivesTheFirstCreatedOfSeveralProcesses) {
    std::string cls = Unique("TApplication");
    PeerWindow older(cls, "Velanti Brevalunde 4.0 - Seitenwirt");
    // Starts after the first constructor has seen its peer ready, so the creation order is certain
    // and the first handle must be the smaller.
    PeerWindow newer(cls, "Velanti Brevalunde 4.0 - Seitenwirt");
    EXPECT_LT(older.handle, newer.handle);
    EXPECT_EQ(FindWindowA(cls.c_str(), "Velanti Brevalunde 4.0 - Seitenwirt"), older.handle);
    older.peer.WriteLine("quit");
    // Waiting for the process to end makes sure that the older window is gone before the same
    // search must give the newer one.
    older.peer.Wait();
    EXPECT_EQ(FindWindowA(cls.c_str(), "Velanti Brevalunde 4.0 - Seitenwirt"), newer.handle);
}
