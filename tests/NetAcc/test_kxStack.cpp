/*
 * Exercises the socket stack's address texts, error texts, waiting, data transfer and name
 * lookups. The Stack fixture reaches the real stack through GStack, and Pair connects one of its
 * sockets to a plain POSIX socket over loopback, so each side checks the other. TFakeStack stands
 * in where an error code has to be scripted or the base class's texts are wanted. The scripted
 * error, the resolver hook and the last recorded Select time outlive a single test, so tests that
 * set the first two clear them before they end.
 */
#include "FakeStack.h"
#include "LoopbackPeer.h"

#include "NetAcc/kxBase.h"
#include "NetAcc/kxStackWindows.h"
#include "NetAcc/kxWinSocket.h"
#include "Runtime/kxException.h"
#include "platform/win/Winsock.h"

#include <gtest/gtest.h>

#include <netdb.h>

#include <chrono>
#include <fstream>
#include <future>
#include <ostream>
#include <thread>

namespace {

// Every test holds the real stack through one network component.
class Stack : public testing::Test {
protected:
    TkxNetAccComponent FComponent{nullptr};
    // Must stay below FComponent: members are initialized in the order of declaration, and GStack
    // is dereferenced here, which has to happen after the component exists.
    TkxStack& S = *GStack;
};

struct AddressCase {
    const char* Name;
    std::string Text;
    bool Valid;
    TkxIPv4Address Bytes;
};

void PrintTo(const AddressCase& c, std::ostream* os) {
    *os << c.Name;
}

// Stack already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class TextToAddress : public Stack, public testing::WithParamInterface<AddressCase> {};

TEST_P(TextToAddress, GivesTheBytesOrTheConversionError) {
    const AddressCase& c = GetParam();
    if (c.Valid)
        EXPECT_EQ(S.TextToAddress(c.Text), c.Bytes);
    else
        EXPECT_THROW(S.TextToAddress(c.Text), vcl::EConvertError);
}

// Each part may have blanks around it and may be hexadecimal with 0x or 0X, so " 0x0A . 0 . 0X00 .
// 1 " gives 10.0.0.1.
INSTANTIATE_TEST_SUITE_P(
    Table, TextToAddress,
    testing::Values(AddressCase{"plain", "192.168.0.1", true, {192, 168, 0, 1}},
                    AddressCase{"hex_and_blanks", " 0x0A . 0 . 0X00 . 1 ", true, {10, 0, 0, 1}},
                    AddressCase{"three_parts", "1.2.3", false, {}},
                    // A part beyond a byte and a fifth part are refused rather than cut.
                    AddressCase{"part_above_255", "256.1.1.1", false, {}},
                    AddressCase{"negative_part", "-1.1.1.1", false, {}},
                    AddressCase{"five_parts", "1.2.3.4.5", false, {}},
                    AddressCase{"letters", "a.b.c.d", false, {}},
                    AddressCase{"empty", "", false, {}}),
    [](const testing::TestParamInfo<AddressCase>& info) { return std::string(info.param.Name); });

TEST_F(Stack, AddressToTextAndTheValue) {
    EXPECT_EQ(S.AddressToText({10, 0, 0, 255}), "10.0.0.255");
    // The value is in network byte order, so it equals the converted 0x7F000001, not that number
    // itself on a little-endian machine.
    EXPECT_EQ(S.TextToAddressValue("127.0.0.1"), S.HostToNetLong(0x7F000001));
}

struct ErrorTextCase {
    const char* Name;
    int32_t Code;
    bool Windows;
    const char* Text;
};

void PrintTo(const ErrorTextCase& c, std::ostream* os) {
    *os << c.Name;
}

class ErrorTexts : public Stack, public testing::WithParamInterface<ErrorTextCase> {};

TEST_P(ErrorTexts, InTheFrame) {
    TFakeStack base;
    // Binds a reference to either stack without copying. Code 11001 shows the difference: the real
    // stack has a text for it, the base leaves the line after the number empty.
    TkxStack& stack = GetParam().Windows ? S : base;
    EXPECT_EQ(stack.TranslateSocketErrorMsg(GetParam().Code),
              "Socket-Fehler # " + std::to_string(GetParam().Code) + "\r\n" + GetParam().Text);
}

INSTANTIATE_TEST_SUITE_P(Table, ErrorTexts,
                         testing::Values(ErrorTextCase{"refused", 10061, true, "Verbindung abgelehnt."},
                                         ErrorTextCase{"would_block_keeps_its_blank", 10035, false,
                                                       "Die Operation w\xFCrde blockieren. "},
                                         ErrorTextCase{"not_empty_without_stop", 10066, false,
                                                       "Verzeichnis ist nicht leer"},
                                         ErrorTextCase{"unknown_code", 12345, true, ""},
                                         ErrorTextCase{"host_not_found_on_winsock", 11001, true,
                                                       "Host nicht gefunden."},
                                         ErrorTextCase{"host_not_found_in_the_base", 11001, false, ""}),
                         [](const testing::TestParamInfo<ErrorTextCase>& info) { return std::string(info.param.Name); });

TEST(CheckForSocketError, ToleratedCodesAndRaises) {
    TFakeStack stack;
    TFakeStack::ScriptedError = 10054;
    EXPECT_FALSE(stack.CheckForSocketError(0, {10054}));
    // A result of 0 means success, so the scripted 10054 is not picked up. Only -1 makes the check
    // fetch the code, which is then tolerated if listed and raised if not.
    EXPECT_EQ(stack.LastError(), 0);
    EXPECT_TRUE(stack.CheckForSocketError(-1, {10054}));
    EXPECT_EQ(stack.LastError(), 10054);
    TFakeStack::ScriptedError = 10060;
    try {
        stack.CheckForSocketError(-1, {10054});
        FAIL() << "no raise";
    } catch (const EkxSocketError& e) {
        EXPECT_EQ(e.ErrorCode(), 10060);
        EXPECT_EQ(e.Message(), "Socket-Fehler # 10060\r\nZeit\xFC" "berschreitung bei Verbindung.");
    }
    TFakeStack::ScriptedError = 0;
}

TEST(SocketList, SixtyFourHandlesAndSwapRemove) {
    TkxSocketListWindows list;
    list.Add(1);
    list.Add(2);
    list.Add(3);
    // Removal moves the last handle into the gap, so 1, 2, 3 becomes 3, 2. The order is not kept,
    // and an index is not valid across a removal.
    list.Remove(1);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.GetItem(0), 3u);
    EXPECT_EQ(list.GetItem(1), 2u);
    list.Remove(99);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_THROW(list.GetItem(2), EkxStackSetSizeExceeded);
    EXPECT_THROW(list.GetItem(-1), EkxStackSetSizeExceeded);
    for (int i = 2; i < 64; ++i)
        list.Add(TkxSocketHandle(100 + i));
    try {
        list.Add(7);
        FAIL() << "a 65th handle";
    } catch (const EkxStackSetSizeExceeded& e) {
        EXPECT_EQ(e.Message(), "Mengengr\xF6\xDF" "e \xFC" "berschritten.");
    }
}

TEST_F(Stack, SixtyFiveHandlesRaiseBeforeAnyWait) {
    vcl::TList list;
    for (int i = 0; i < 65; ++i)
        list.Add(SocketToItem(TkxSocketHandle(i)));
    // The recorded time changes when a wait is started; finding it unchanged afterwards proves
    // that the size check came first.
    int64_t before = win::LastSelectTimeoutForTesting();
    EXPECT_THROW(S.Select(&list, nullptr, nullptr, 0), EkxStackSetSizeExceeded);
    EXPECT_EQ(win::LastSelectTimeoutForTesting(), before);
}

// An accepted connection between a socket of ours and the POSIX peer.
struct Pair {
    TkxStack& S;
    TkxSocketHandle Listening = 0, Accepted = 0;
    int Peer = -1;
    int32_t PeerPort = 0;
    std::string PeerAddress;

    explicit Pair(TkxStack& stack) : S(stack) {
        Listening = S.CreateSocket(2, 1, 6);
        // Port 0 lets the system choose a free port, which GetSockName reads back below, so no
        // fixed port can clash.
        EXPECT_EQ(S.Bind(Listening, 2, "127.0.0.1", 0), 0);
        EXPECT_EQ(S.Listen(Listening, 4), 0);
        int32_t family = 0, port = 0;
        std::string address;
        S.GetSockName(Listening, family, address, port);
        EXPECT_EQ(family, 2);
        EXPECT_EQ(address, "127.0.0.1");
        EXPECT_GT(port, 0);
        // Connecting before Accept works on a single thread because the system completes the
        // handshake for a listening socket and queues the connection until it is accepted.
        Peer = peer::ConnectTo(uint16_t(port));
        Accepted = S.Accept(Listening, PeerAddress, PeerPort);
    }
    ~Pair() {
        S.CloseSocket(Accepted);
        S.CloseSocket(Listening);
        if (Peer >= 0)
            ::close(Peer);
    }
};

TEST_F(Stack, AcceptSendAndReceiveOverLoopback) {
    Pair pair(S);
    EXPECT_EQ(pair.PeerAddress, "127.0.0.1");
    sockaddr_in local{};
    socklen_t n = sizeof local;
    ::getsockname(pair.Peer, reinterpret_cast<sockaddr*>(&local), &n);
    EXPECT_EQ(pair.PeerPort, ntohs(local.sin_port));
    EXPECT_EQ(S.Send(pair.Accepted, "ping", 4, 0), 4);
    char buffer[8] = {};
    EXPECT_EQ(::recv(pair.Peer, buffer, sizeof buffer, 0), 4);
    EXPECT_EQ(std::string(buffer, 4), "ping");
    peer::WriteAll(pair.Peer, "pong!");
    EXPECT_EQ(S.Recv(pair.Accepted, buffer, 5, 0), 5);
    EXPECT_EQ(std::string(buffer, 5), "pong!");
    int32_t family = 0, port = 0;
    std::string address;
    S.GetPeerName(pair.Accepted, family, address, port);
    EXPECT_EQ(port, pair.PeerPort);
}

TEST_F(Stack, SelectPassesItsTimeAndKeepsOnlyReadySockets) {
    Pair pair(S);
    vcl::TList list;
    list.Add(SocketToItem(pair.Accepted));
    // A time of 0 polls and returns at once. Select also rewrites the list, dropping sockets that
    // are not ready, so it has to be filled again before the next call.
    EXPECT_EQ(S.Select(&list, nullptr, nullptr, 1500 - 1500), 0);
    EXPECT_EQ(win::LastSelectTimeoutForTesting(), 0);
    EXPECT_EQ(list.Count(), 0);

    Pair other(S);
    peer::WriteAll(pair.Peer, "x");
    list.Add(SocketToItem(other.Accepted));
    list.Add(SocketToItem(pair.Accepted));
    EXPECT_EQ(S.Select(&list, nullptr, nullptr, 1500), 1);
    EXPECT_EQ(win::LastSelectTimeoutForTesting(), 1500);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(ItemToSocket(list.Items(0)), pair.Accepted);
}

TEST_F(Stack, SelectWithoutLimitWaitsForData) {
    Pair pair(S);
    vcl::TList list;
    list.Add(SocketToItem(pair.Accepted));
    // The delay makes it likely that Select is already waiting when the data arrives. The thread
    // uses pair by reference and so has to be joined before pair goes out of scope.
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        peer::WriteAll(pair.Peer, "late");
    });
    EXPECT_EQ(S.Select(&list, nullptr, nullptr, -2), 1);
    writer.join();
    EXPECT_EQ(win::LastSelectTimeoutForTesting(), -1);
    EXPECT_EQ(list.Count(), 1);
}

TEST_F(Stack, ANegativeTimeOtherThanMinusTwoIsRefused) {
    Pair pair(S);
    vcl::TList list;
    list.Add(SocketToItem(pair.Accepted));
    // Only -2 stands for no limit, and it is passed on as -1. A caller's own -1 is refused with a
    // result of -1 and code 10022, not with an exception.
    EXPECT_EQ(S.Select(&list, nullptr, nullptr, -1), -1);
    EXPECT_EQ(S.GetLastSocketError(), 10022);
}

TEST_F(Stack, AClosedPortRefusesWith10061) {
    uint16_t port;
    {
        // Used only to obtain a port number; its scope ends before the connect, so nothing should
        // be listening there by then.
        peer::Listener closed;
        port = closed.Port;
    }
    TkxSocketHandle s = S.CreateSocket(2, 1, 6);
    // Connect reports failure through its result, and CheckForSocketError turns that into the
    // exception. GetPeerName below raises by itself.
    int32_t result = S.Connect(s, 2, "127.0.0.1", port);
    try {
        S.CheckForSocketError(result);
        FAIL() << "connected to a closed port";
    } catch (const EkxSocketError& e) {
        EXPECT_EQ(e.ErrorCode(), 10061);
        EXPECT_EQ(e.Message(), "Socket-Fehler # 10061\r\nVerbindung abgelehnt.");
    }
    int32_t family, peerPort;
    std::string address;
    EXPECT_THROW(S.GetPeerName(s, family, address, peerPort), EkxSocketError);
    S.CloseSocket(s);
}

TEST_F(Stack, ServeFileSendsTheWholeFile) {
    ASSERT_NE(GServeFileProc, nullptr);
    std::string path = std::string(std::getenv("HOME") ? std::getenv("HOME") : "/tmp") + "/serve_file.bin";
    std::string content;
    for (int i = 0; i < 300000; ++i)
        content += char(i * 7);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is served.
    std::ofstream(path, std::ios::binary) << content;
    Pair pair(S);
    // The peer reads on another thread because 300000 bytes may exceed the socket buffers, and the
    // sender would then block with nobody reading.
    auto received = std::async(std::launch::async, [&] { return peer::ReadAll(pair.Peer); });
    EXPECT_EQ(GServeFileProc(pair.Accepted, path), content.size());
    // Ends the stream before received.get() waits for the reader to finish.
    S.Shutdown(pair.Accepted, 2);
    EXPECT_EQ(received.get(), content);
    EXPECT_EQ(ServeFile(pair.Accepted, path + ".missing"), 0u);
    std::remove(path.c_str());
}

TEST_F(Stack, ServicesFromTheServicesDatabase) {
    EXPECT_EQ(S.ServiceToPort("smtp"), 25);
    EXPECT_EQ(S.ServiceToPort("0x1F90"), 8080);
    try {
        // The message keeps the name untrimmed, hence the two blanks after abc: its own and the
        // one before "ist".
        S.ServiceToPort(" abc ");
        FAIL() << "abc is a service";
    } catch (const EkxInvalidServiceName& e) {
        EXPECT_EQ(e.Message(), " abc  ist kein g\xFCltiger Service.");
    }
    auto names = S.PortToServiceNames(25);
    ASSERT_GE(names->Count(), 1);
    EXPECT_EQ(names->Strings(0), "smtp");
    // Fetched after the stack's own lookup, because getservbyport returns static storage that a
    // later call may overwrite. The official name comes first in the list, then the aliases in
    // database order.
    servent* entry = ::getservbyport(htons(25), nullptr);
    ASSERT_NE(entry, nullptr);
    int aliases = 0;
    for (char** a = entry->s_aliases; *a; ++a)
        EXPECT_EQ(names->Strings(++aliases), *a);
    EXPECT_EQ(names->Count(), aliases + 1);
    EXPECT_THROW(S.PortToServiceNames(70000), vcl::ERangeError);
}

TEST_F(Stack, NamesThroughTheHostsFileAndTheResolverHook) {
    EXPECT_EQ(S.ResolveHost("localhost"), "127.0.0.1");
    EXPECT_FALSE(S.ResolveAddress("127.0.0.1").empty());
    EXPECT_FALSE(S.GetHostName().empty());
    // A nonzero result is the socket error to raise, and 0 means the outputs are filled. The hook
    // applies beyond this test, so it is cleared at the end.
    win::SetWinsockResolver({[](const std::string&, std::vector<uint32_t>&, std::string&) { return 11001; },
                             [](uint32_t, std::string& name) {
                                 name = "far.example";
                                 return 0;
                             }});
    try {
        S.ResolveHost("nowhere.invalid");
        FAIL() << "resolved";
    } catch (const EkxSocketError& e) {
        EXPECT_EQ(e.ErrorCode(), 11001);
        EXPECT_EQ(e.Message(), "Socket-Fehler # 11001\r\nHost nicht gefunden.");
    }
    EXPECT_EQ(S.ResolveAddress("203.0.113.200"), "far.example");
    win::SetWinsockResolver({});
}

TEST_F(Stack, RangesAndOptionLengths) {
    TkxSocketHandle s = S.CreateSocket(2, 1, 6);
    EXPECT_THROW(S.Bind(s, 2, "", 70000), vcl::ERangeError);
    // Succeeds on the same socket, which shows that the refused port 70000 raised before anything
    // was bound.
    EXPECT_EQ(S.Bind(s, 2, "", 0), 0);
    std::string one(4, '\0');
    one[0] = 1;
    EXPECT_EQ(S.SetSockOpt(s, win::WSA_SOL_SOCKET, win::WSA_SO_KEEPALIVE, one, 4), 0);
    char value[4] = {};
    int32_t length = 4;
    EXPECT_EQ(S.GetSockOpt(s, win::WSA_SOL_SOCKET, win::WSA_SO_KEEPALIVE, value, length), 0);
    EXPECT_EQ(value[0], 1);
    // The stated length of 8 exceeds the four bytes supplied, so the call fails with 10014 instead
    // of reading past them.
    EXPECT_EQ(S.SetSockOpt(s, win::WSA_SOL_SOCKET, win::WSA_SO_KEEPALIVE, one, 8), -1);
    EXPECT_EQ(S.GetLastSocketError(), 10014);
    S.CloseSocket(s);
}

// The host's addresses are those its name resolves to (through the resolver hook here, so
// that no machine's name service decides).
TEST_F(Stack, LocalAddressesOfTheHostName) {
    std::string asked;
    win::SetWinsockResolver({[&](const std::string& host, std::vector<uint32_t>& addresses, std::string& name) {
                                 asked = host;
                                 addresses = {htonl(0x0A000001), htonl(0xC0A80102)};
                                 name = host;
                                 return 0;
                             },
                             nullptr});
    vcl::TStrings* addresses = S.GetLocalAddresses();
    // The hook holds a reference to the local variable asked, so it must be gone before this test
    // returns.
    win::SetWinsockResolver({});
    EXPECT_EQ(asked, S.GetHostName());
    ASSERT_EQ(addresses->Count(), 2);
    EXPECT_EQ(addresses->Strings(0), "10.0.0.1");
    EXPECT_EQ(addresses->Strings(1), "192.168.1.2");
}

} // namespace
