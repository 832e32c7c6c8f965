/*
 * Drives a TCP connection through sending, reading and failing, then checks reply-line parsing and
 * the answers of the SSL write. The send tests replace the connection's binding with a script, so
 * each result and error code is chosen by the test; the reading tests talk to a POSIX peer on
 * loopback. The SSL table puts fake functions into the library's pointers, while the last test
 * loads the real library and sends through a live session. Both SSL parts finish with FreeSSL,
 * because those pointers and handles are shared by the whole program.
 */
#include "LoopbackPeer.h"

#include "NetAcc/kxIStream.h"
#include "NetAcc/kxRfcReply.h"
#include "NetAcc/kxSSL.h"
#include "NetAcc/kxTCPConnection.h"
#include "NetAcc/kxWinSocket.h"
#include "Runtime/kxException.h"

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <csignal>
#include <deque>
#include <future>
#include <ostream>
#include <thread>

namespace {

// Sends as the script says: a count (at most the block), or -1 with an error code.
class ScriptedBinding : public TkxSocketBinding {
public:
    // A negative Result makes the send fail with Error as the Winsock code; for zero or more,
    // Error is ignored.
    struct Step {
        int32_t Result;
        int32_t Error = 0;
    };
    // The string is borrowed, so it must outlive the binding.
    explicit ScriptedBinding(std::deque<Step> steps, std::string* sent) : FSteps(std::move(steps)), FSent(sent) {}
    int32_t Send(TkxSocketHandle, const void* Data, int32_t Count) override {
        // Running out of steps throws, so a caller that sends more often than planned fails the
        // test rather than looping on.
        if (FSteps.empty())
            throw std::runtime_error("send without script");
        Step step = FSteps.front();
        FSteps.pop_front();
        if (step.Result < 0) {
            // The caller sees only -1; the code reaches it through the last Winsock error, as with
            // a real send.
            kxWinSocket::WSASetLastError(step.Error);
            return -1;
        }
        // The cap lets a step be larger than the block: a step of 100 for 6 bytes takes 6.
        int32_t n = std::min(step.Result, Count);
        FSent->append(static_cast<const char*>(Data), size_t(n));
        return n;
    }

private:
    std::deque<Step> FSteps;
    std::string* FSent;
};

// A connection with a scripted send on a handle that is no socket.
struct ScriptedConnection {
    TkxTCPConnection Connection{nullptr};
    std::string Sent;
    explicit ScriptedConnection(std::deque<ScriptedBinding::Step> steps) {
        // The binding keeps the address of Sent, so this struct must not be copied or moved once
        // built.
        Connection.Binding = std::make_unique<ScriptedBinding>(std::move(steps), &Sent);
        // Attaching a handle is enough to count as connected; no Connect runs, and the sends go to
        // the script.
        Connection.Attach(0x7FFFFFF0);
    }
};

TEST(SendBuffer, PartialSendsGoOnWhereTheyStopped) {
    // The first send takes "012", so the second must start at "3" with 7 bytes left. Starting over
    // would leave "0120123456" in Sent.
    ScriptedConnection c({{3}, {7}});
    c.Connection.SendBuffer("0123456789", 10, nullptr, true);
    EXPECT_EQ(c.Sent, "0123456789");
    EXPECT_FALSE(c.Connection.ClosedByPeer);
}

TEST(SendBuffer, AResetDropsTheConnectionAndRaisesItsCode) {
    ScriptedConnection c({{-1, 10054}});
    try {
        c.Connection.SendBuffer("abc", 3, nullptr, true);
        FAIL() << "no raise";
    } catch (const EkxSocketError& e) {
        // An exception of another type passes this handler and fails the test, so both the type
        // and the code are checked.
        EXPECT_EQ(e.ErrorCode(), 10054);
    }
    EXPECT_FALSE(c.Connection.IsConnected());
}

TEST(SendBuffer, AnotherErrorRaisesWithoutDropping) {
    ScriptedConnection c({{-1, 10060}});
    try {
        c.Connection.SendBuffer("abc", 3, nullptr, true);
        FAIL() << "no raise";
    } catch (const EkxSocketError& e) {
        EXPECT_EQ(e.ErrorCode(), 10060);
    }
    // Unlike the 10054 case, the handle stays attached, so the caller decides what becomes of the
    // connection.
    EXPECT_TRUE(c.Connection.IsConnected());
}

TEST(SendBuffer, ASendOfNoByteEndsInsteadOfLooping) {
    // If the connection kept retrying, the script would run dry and throw std::runtime_error,
    // which the expectation below does not accept.
    ScriptedConnection c({{0}, {0}, {0}});
    EXPECT_THROW(c.Connection.SendBuffer("abc", 3, nullptr, true), EkxTCPConnectionError);
    // A send of zero bytes is taken as the peer having closed, and this flag records it.
    EXPECT_TRUE(c.Connection.ClosedByPeer);
}

TEST(SendBuffer, TheWriteCacheFlushesAtItsThreshold) {
    // The second step serves the explicit flush; the 20 bytes must still be cached until then.
    ScriptedConnection c({{100}, {20}});
    c.Connection.WriteCache = std::make_unique<TkxSimpleBuffer>();
    c.Connection.WriteCacheThreshold = 100;
    std::string sixty(60, 'x');
    // With false as the last argument the block may wait in the cache: 60 bytes are below the
    // threshold of 100, so nothing is sent.
    c.Connection.SendBuffer(sixty.data(), 60, nullptr, false);
    EXPECT_EQ(c.Sent.size(), 0u);
    // The cache now reaches 120 bytes. One block of 100 goes out and the remaining 20 stay, rather
    // than everything being sent.
    c.Connection.SendBuffer(sixty.data(), 60, nullptr, false);
    EXPECT_EQ(c.Sent.size(), 100u);
    EXPECT_EQ(c.Connection.WriteCache->Size(), 20);
    // The flush sends what is left even though 20 is below the threshold.
    c.Connection.FlushWriteCache();
    EXPECT_EQ(c.Sent.size(), 120u);
    EXPECT_EQ(c.Connection.WriteCache->Size(), 0);
}

// Appends a second copy of the data to each block and collects the logged lines. It relies on the
// connection passing a memory stream, since the cast is not checked.
class Doubler : public TkxConnectionIntercept {
public:
    void InterceptSend(vcl::TStream* Block) override {
        auto* memory = static_cast<vcl::TMemoryStream*>(Block);
        // The bytes are copied out first, because the write below can grow the stream and move the
        // memory they came from.
        std::string data(reinterpret_cast<char*>(memory->Memory()), size_t(memory->Size()));
        // Writing starts at the stream's position, so it must be moved to the end or the original
        // bytes could be overwritten.
        memory->Seek(0, vcl::soEnd);
        memory->Write(data.data(), int32_t(data.size()));
    }
    // Nothing is put between lines, so any line ends in Lines came from the caller.
    void InterceptLine(const std::string& Line) override { Lines += Line; }
    std::string Lines;
};

TEST(SendBuffer, AnInterceptThatGrowsTheBlockIsFollowed) {
    ScriptedConnection c({ScriptedBinding::Step{100}});
    Doubler doubler;
    // The count passed is 3, but the block holds 6 bytes after the intercept. The connection must
    // take the length from the block, or only "abc" would go out.
    c.Connection.SendBuffer("abc", 3, &doubler, true);
    EXPECT_EQ(c.Sent, "abcabc");
}

TEST(SendBuffer, NotConnectedRaises) {
    TkxTCPConnection connection(nullptr);
    try {
        connection.SendBuffer("a", 1, nullptr, true);
        FAIL() << "sent unconnected";
    } catch (const EkxNotConnected& e) {
        EXPECT_EQ(e.Message(), "Nicht verbunden");
    }
}

// A connection of ours to a POSIX peer on loopback.
struct Connected {
    peer::Listener Listener;
    TkxTCPConnection Connection{nullptr};
    // -1 means there is nothing to close. A test that closes or resets the peer itself must set
    // this back, or the destructor would close the descriptor a second time.
    int Peer = -1;
    Connected() {
        // Accepting waits for a client, so it runs on another thread while this one connects;
        // get() then delivers the peer's descriptor.
        auto accepted = std::async(std::launch::async, [this] { return Listener.Accept(); });
        Connection.Connect("127.0.0.1", Listener.Port);
        Peer = accepted.get();
    }
    ~Connected() {
        if (Peer >= 0)
            ::close(Peer);
    }
};

TEST(TCPConnection, ReadExactWaitsForBytesArrivingInPieces) {
    Connected c;
    // The ten bytes arrive as 2, 3 and 5 with pauses, so one receive is unlikely to return them
    // all and the read has to go on until its buffer is full.
    std::thread writer([&] {
        for (const char* piece : {"ab", "cde", "fghij"}) {
            peer::WriteAll(c.Peer, piece);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    TkxTCPStream stream(&c.Connection);
    char buffer[10];
    // An ASSERT here would return before the join, and destroying a thread that is still joinable
    // ends the program.
    EXPECT_EQ(stream.Read(buffer, 10), 10);
    writer.join();
    EXPECT_EQ(std::string(buffer, 10), "abcdefghij");
    // A socket has no position to move to, so seeking answers -1.
    EXPECT_EQ(stream.Seek(0, vcl::soEnd), -1);
    EXPECT_EQ(stream.Write("ok", 2), 2);
    char got[2];
    // MSG_WAITALL makes the peer wait for both bytes instead of accepting a partial receive.
    EXPECT_EQ(::recv(c.Peer, got, 2, MSG_WAITALL), 2);
    EXPECT_EQ(std::string(got, 2), "ok");
}

TEST(TCPConnection, LinesThroughTheStreamAreLogged) {
    Connected c;
    Doubler log;
    c.Connection.Intercept0 = &log;
    // One line ends in CR LF and the other in a bare LF; both must come back without their ending.
    peer::WriteAll(c.Peer, "first\r\nsecond\n");
    TkxTCPStream stream(&c.Connection);
    EXPECT_EQ(ReadLine(&stream, -1, false), "first");
    EXPECT_EQ(ReadLine(&stream, -1, false), "second");
    // The log gets CR LF after every line, also after "second", which arrived with LF alone.
    EXPECT_EQ(log.Lines, "first\r\nsecond\r\n");
    // The log is destroyed before the connection, so the pointer is cleared while both still
    // exist.
    c.Connection.Intercept0 = nullptr;
}

TEST(TCPConnection, ATimeOutAndAClosedPeer) {
    Connected c;
    // With nothing to read and no time to wait, the first argument picks the outcome: false
    // returns false, true raises 10060.
    EXPECT_FALSE(c.Connection.FillInputBuffer(false, 0));
    try {
        c.Connection.FillInputBuffer(true, 0);
        FAIL() << "no time-out";
    } catch (const EkxSocketError& e) {
        EXPECT_EQ(e.ErrorCode(), 10060);
    }
    // The bytes are written before the close, so they must still be delivered before the end is
    // reported.
    peer::WriteAll(c.Peer, "tail");
    ::close(c.Peer);
    c.Peer = -1;
    // The peer closed without a line end, so the rest of the input counts as the last line. Only
    // the next call, with nothing left, raises and drops the connection.
    EXPECT_EQ(c.Connection.ReadLineFromSocket("\n", 2000, -1), "tail");
    EXPECT_THROW(c.Connection.ReadLineFromSocket("\n", 2000, -1), EkxTCPConnectionError);
    EXPECT_FALSE(c.Connection.IsConnected());
}

TEST(TCPConnection, AResetPeerGives10054) {
    Connected c;
    peer::Reset(c.Peer);
    c.Peer = -1;
    try {
        c.Connection.FillInputBuffer(true, 2000);
        FAIL() << "no reset seen";
    } catch (const EkxSocketError& e) {
        EXPECT_EQ(e.ErrorCode(), 10054);
        // The literal is split after \xFC because a hex escape takes every hex digit that follows,
        // and the "c" of "ckgesetzt" is one.
        EXPECT_EQ(e.Message(), "Socket-Fehler # 10054\r\nDie Verbindung wurde von Peer zur\xFC" "ckgesetzt.");
    }
    EXPECT_FALSE(c.Connection.IsConnected());
}

TEST(TCPConnection, ARefusedConnectionRaises10061) {
    uint16_t port;
    {
        // The listener lives only in this block. Its port was free a moment ago and has no
        // listener afterwards, so connecting to it is refused.
        peer::Listener closed;
        port = closed.Port;
    }
    TkxTCPConnection connection(nullptr);
    try {
        connection.Connect("127.0.0.1", port);
        FAIL() << "connected";
    } catch (const EkxSocketError& e) {
        EXPECT_EQ(e.ErrorCode(), 10061);
    }
    EXPECT_FALSE(connection.IsConnected());
}

// Text is compared only when Line is not empty, as an empty line leaves no entry in the reply.
struct ReplyCase {
    const char* Name;
    const char* Line;
    const char* CodeText;
    int32_t CodeNumber;
    const char* Text;
};

void PrintTo(const ReplyCase& c, std::ostream* os) {
    *os << c.Name;
}

class Replies : public testing::TestWithParam<ReplyCase> {};

TEST_P(Replies, ParseWithTheTag) {
    TkxRfcReply reply;
    reply.ParseReplyLine("A001", GetParam().Line);
    EXPECT_EQ(reply.CodeText, GetParam().CodeText);
    EXPECT_EQ(reply.CodeNumber, GetParam().CodeNumber);
    if (*GetParam().Line) {
        // This must stop the test on failure, because the next check reads entry 0.
        ASSERT_EQ(reply.Lines.Count(), 1);
        EXPECT_EQ(reply.Lines.Strings(0), GetParam().Text);
    } else {
        EXPECT_EQ(reply.Lines.Count(), 0);
    }
}

// A line starting with "*" or "+" counts as OK and keeps the rest as text. A numeric code fills
// both fields, "250" and 250, while a word leaves the number 0. "A0" is shorter than the tag and
// gives one empty line without a code. The names become part of the test names, so they may hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, Replies,
                         testing::Values(ReplyCase{"ok", "A001 OK done", "OK", 0, "done"},
                                         ReplyCase{"bad", "A001 BAD syntax", "BAD", 0, "syntax"},
                                         ReplyCase{"untagged", "* 3 EXISTS", "OK", 0, "3 EXISTS"},
                                         ReplyCase{"pop_ready", "+ Ready to go", "OK", 0, "Ready to go"},
                                         ReplyCase{"numeric", "A001 250 fine", "250", 250, "fine"},
                                         ReplyCase{"shorter_than_the_tag", "A0", "", 0, ""},
                                         ReplyCase{"empty", "", "", 0, ""}),
                         [](const testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.Name); });

// SSL error answers with the library's functions replaced.
struct FakeSSL {
    // The library calls plain function pointers that carry no object, so the answers have to be
    // static.
    static inline int Result = 0;
    static inline int Code = 0;
    static inline unsigned long Queued = 0;
    static int Write(void*, const void*, int) { return Result; }
    static int GetErrorCode(const void*, int) { return Code; }
    // Taking the error also clears it, as ERR_get_error does, so a caller that empties the queue
    // in a loop comes to an end.
    static unsigned long TakeError() { return std::exchange(Queued, 0); }
    static void Text(unsigned long, char* buffer, size_t length) {
        // The text is longer than the room the caller gives, so snprintf has to cut it; the table
        // expects 121 of the 200 characters to remain.
        std::string text(200, 'e');
        std::snprintf(buffer, length, "%s", text.c_str());
    }
};

struct SSLWriteCase {
    const char* Name;
    int Result;
    int Code;
    unsigned long Queued;
    int Answer;
    // Compared only when Answer is negative; a successful write leaves it unchecked.
    std::string Error;
};

void PrintTo(const SSLWriteCase& c, std::ostream* os) {
    *os << c.Name;
}

class SSLWrites : public testing::TestWithParam<SSLWriteCase> {
protected:
    void SetUp() override {
        // The pointers are set by hand instead of through LoadSSL, so these cases need no library.
        fSSL_write = &FakeSSL::Write;
        fSSL_get_error = &FakeSSL::GetErrorCode;
        fERR_get_error = &FakeSSL::TakeError;
        fERR_error_string_n = &FakeSSL::Text;
    }
    void TearDown() override { FreeSSL(); }
};

TEST_P(SSLWrites, AnswerAndDetail) {
    const SSLWriteCase& c = GetParam();
    FakeSSL::Result = c.Result;
    FakeSSL::Code = c.Code;
    FakeSSL::Queued = c.Queued;
    int dummy = 0;
    // The fakes ignore the session pointer, so the address of any variable will do.
    TkxSSLSession session{&dummy};
    EXPECT_EQ(SSLWrite(&session, "abc", 3), c.Answer);
    if (c.Answer < 0) {
        EXPECT_EQ(LastSSLError(), c.Error);
    }
}

// Code 1 uses the queued text if there is one and otherwise only the function's name. Code 5 is
// named SSL_ERROR_SYSCALL for a result of -1, but a result of 0 gives the general form with the
// number. In both cases the answer is -1.
INSTANTIATE_TEST_SUITE_P(
    Codes, SSLWrites,
    testing::Values(SSLWriteCase{"written", 3, 0, 0, 3, ""},
                    SSLWriteCase{"ssl_error_with_text", -1, 1, 42, -1, "SSL_write: " + std::string(121, 'e')},
                    SSLWriteCase{"ssl_error_without_text", -1, 1, 0, -1, "SSL_write."},
                    SSLWriteCase{"want_read", -1, 2, 0, -1, "SSL_write (SSL-Fehler 2)."},
                    SSLWriteCase{"want_write", -1, 3, 0, -1, "SSL_write (SSL-Fehler 3)."},
                    SSLWriteCase{"syscall_negative", -1, 5, 0, -1, "SSL_write (SSL_ERROR_SYSCALL)."},
                    SSLWriteCase{"syscall_zero", 0, 5, 0, -1, "SSL_write (SSL-Fehler 5)."}),
    [](const testing::TestParamInfo<SSLWriteCase>& info) { return std::string(info.param.Name); });

// A real TLS session on loopback with a certificate made for the test; the client checks
// the peer's certificate and host name before the library writes through the session.
TEST(SSLSession, WritesThroughARealSessionAndRaisesTheLibrarysError) {
    // OpenSSL's socket writes do not ask for MSG_NOSIGNAL; a program that opens sessions
    // ignores SIGPIPE, as this test does.
    std::signal(SIGPIPE, SIG_IGN);
    std::string folder = std::string(std::getenv("HOME") ? std::getenv("HOME") : "/tmp");
    std::string key = folder + "/tls_key.pem", cert = folder + "/tls_cert.pem";
    // The certificate is self-signed, so the client can load the same file as its trusted root,
    // and its alternative name matches the host checked below.
    std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -keyout " + key + " -out " + cert +
                          " -subj /CN=localhost -days 1 -addext subjectAltName=DNS:localhost >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    ASSERT_TRUE(LoadSSL());
    EXPECT_NE(SSLLibraryHandles.SSL, nullptr);
    EXPECT_NE(SSLLibraryHandles.Crypto, nullptr);

    SSL_CTX* serverContext = SSL_CTX_new(TLS_server_method());
    ASSERT_EQ(SSL_CTX_use_certificate_file(serverContext, cert.c_str(), SSL_FILETYPE_PEM), 1);
    ASSERT_EQ(SSL_CTX_use_PrivateKey_file(serverContext, key.c_str(), SSL_FILETYPE_PEM), 1);
    peer::Listener listener;
    // The two sides of the handshake wait for each other, so the server needs its own thread.
    auto server = std::async(std::launch::async, [&] {
        int fd = listener.Accept();
        SSL* ssl = SSL_new(serverContext);
        SSL_set_fd(ssl, fd);
        std::string got;
        if (SSL_accept(ssl) == 1) {
            char buffer[256];
            int n;
            // Ends when the client shuts the session down or the connection closes, so the future
            // yields everything that was received.
            while ((n = SSL_read(ssl, buffer, sizeof buffer)) > 0)
                got.append(buffer, size_t(n));
        }
        SSL_free(ssl);
        ::close(fd);
        return got;
    });

    TkxTCPConnection connection(nullptr);
    connection.Connect("127.0.0.1", listener.Port);
    SSL_CTX* clientContext = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_verify(clientContext, SSL_VERIFY_PEER, nullptr);
    ASSERT_EQ(SSL_CTX_load_verify_locations(clientContext, cert.c_str(), nullptr), 1);
    SSL* ssl = SSL_new(clientContext);
    // Verifying the peer covers only the chain; this adds the name check. The connection was made
    // to an address, so the name must be given here.
    SSL_set1_host(ssl, "localhost");
    SSL_set_fd(ssl, int(connection.Socket()));
    ASSERT_EQ(SSL_connect(ssl), 1);
    ASSERT_EQ(SSL_get_verify_result(ssl), X509_V_OK);
    TkxSSLSession session{ssl};
    // From here SendBuffer writes through the session instead of the bare socket. The connection
    // only points to it, so it is detached again before both go away.
    connection.SSLSession = &session;
    connection.SendBuffer("hello over tls", 14, nullptr, true);
    // After its own close notice the library refuses further writes and queues an error, so the
    // next send fails in the library and not in the socket.
    SSL_shutdown(ssl);
    try {
        connection.SendBuffer("after the end", 13, nullptr, true);
        FAIL() << "wrote after the shutdown";
    } catch (const EkxSSLError& e) {
        // Only the start is compared, because the rest of the text depends on the library's
        // version.
        EXPECT_EQ(e.Message().rfind("SSL_write: error:", 0), 0u) << e.Message();
    }
    connection.SSLSession = nullptr;
    // Closing the socket comes before server.get(), so the server's read loop cannot keep this
    // thread waiting.
    connection.Disconnect();
    EXPECT_EQ(server.get(), "hello over tls");
    SSL_free(ssl);
    SSL_CTX_free(clientContext);
    SSL_CTX_free(serverContext);
    FreeSSL();
    EXPECT_EQ(SSLLibraryHandles.SSL, nullptr);
}

} // namespace
