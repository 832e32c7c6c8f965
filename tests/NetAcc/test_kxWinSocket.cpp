/*
 * Checks how the Winsock function variables get from stub to bound function and what they raise
 * when that fails. A variable starts as a stub; its first call looks the function up in the loaded
 * library, or for extensions asks WSAIoctl for a pointer, and then replaces the stub. Failures
 * arrive as EkxWinsockStubError, which StubError turns into a code and a message to compare.
 * Library handle and variables are global, so every fixture resets them around each test. The
 * extension tests register a module of their own, which records the requests it receives.
 */
#include "WinsockState.h"

#include "NetAcc/kxWinSocket.h"
#include "Runtime/kxException.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Resets on both sides of a test, so neither an earlier test nor a later one depends on which
// stubs were bound here.
class WinsockBinding : public testing::Test {
protected:
    void SetUp() override { ResetWinsockBinding(); }
    void TearDown() override { ResetWinsockBinding(); }
};

// The code and message of the stub error a call raises.
template <class F> std::pair<int32_t, std::string> StubError(F call) {
    try {
        // Only the stub error is caught; an exception of another type escapes and fails the test.
        call();
    } catch (const EkxWinsockStubError& e) {
        return {e.ErrorCode(), e.Message()};
    }
    // Code 0 matches none of the expected codes, so a call that raises nothing shows up in the
    // comparison.
    return {0, "no error"};
}

TEST_F(WinsockBinding, AStubBeforeTheStartRaises10093AndWorksAfterIt) {
    // The parentheses around the name keep a system header's function-like macro htons from being
    // expanded in its place.
    auto [code, message] = StubError([] { (kxWinSocket::htons)(1); });
    EXPECT_EQ(code, 10093);
    // Only the part before the colon is compared, which names the function; the system's text
    // follows it.
    EXPECT_EQ(message.substr(0, message.find(':')), "Fehler beim Aufruf einer Winsock2-Bibliotheksfunktion htons");
    EXPECT_TRUE(kxWinSocket::htons.IsStub());
    InitializeWinSock();
    // Network order puts the high byte first, so on a little-endian machine 0x0102 becomes 0x0201.
    EXPECT_EQ((kxWinSocket::htons)(0x0102), 0x0201);
    EXPECT_FALSE(kxWinSocket::htons.IsStub());
}

TEST_F(WinsockBinding, ASecondStartNeitherLoadsNorStartsAgain) {
    InitializeWinSock();
    win::HMODULE first = GWinsockLibrary;
    // Taken after the first start, so the check needs no absolute count, only that the second
    // start adds nothing.
    int started = win::WinsockStartupCount();
    InitializeWinSock();
    EXPECT_EQ(GWinsockLibrary, first);
    EXPECT_EQ(win::WinsockStartupCount(), started);
}

TEST_F(WinsockBinding, AMissingExportRaises10022AndStaysAStub) {
    InitializeWinSock();
    auto [code, message] = StubError([] { kxWinSocket::WSAIsBlocking(); });
    EXPECT_EQ(code, 10022);
    // The message is in a single-byte encoding. The escape needs no split here, since the "l"
    // after \xFC is not a hex digit.
    EXPECT_EQ(message, "Fehler beim Aufruf einer Winsock2-Bibliotheksfunktion WSAIsBlocking: Ein ung\xFCltiges Argument "
                       "wurde angegeben");
    EXPECT_TRUE(kxWinSocket::WSAIsBlocking.IsStub());
}

// Call wraps the whole call, because the variables take different arguments; Export is the name
// expected in the error.
struct UnsuffixedCase {
    const char* Name;
    std::function<void()> Call;
    const char* Export;
};

void PrintTo(const UnsuffixedCase& c, std::ostream* os) {
    *os << c.Name;
}

// The fixture already derives from testing::Test through WinsockBinding, so only the parameter
// interface is added; TestWithParam would bring in a second Test base.
class UnsuffixedNames : public WinsockBinding, public testing::WithParamInterface<UnsuffixedCase> {};

// The stand-in lacks these exports, so the error names the export that was asked for.
TEST_P(UnsuffixedNames, AskForTheAnsiExport) {
    InitializeWinSock();
    // The lookup fails before any function is reached, so the null and zero arguments in the table
    // are never used.
    auto [code, message] = StubError(GetParam().Call);
    EXPECT_EQ(code, 10022);
    EXPECT_EQ(message.substr(0, message.find(':')),
              std::string("Fehler beim Aufruf einer Winsock2-Bibliotheksfunktion ") + GetParam().Export);
}

using namespace kxWinSocket;
// Each row calls a variable without a suffix and expects the error to name the export ending in
// "A".
INSTANTIATE_TEST_SUITE_P(
    Table, UnsuffixedNames,
    testing::Values(
        UnsuffixedCase{"WSADuplicateSocket", [] { WSADuplicateSocket(0, 0, nullptr); }, "WSADuplicateSocketA"},
        UnsuffixedCase{"WSAEnumProtocols", [] { WSAEnumProtocols(nullptr, nullptr, nullptr); }, "WSAEnumProtocolsA"},
        UnsuffixedCase{"WSASocket", [] { WSASocket(2, 1, 6, nullptr, 0, 0); }, "WSASocketA"},
        UnsuffixedCase{"WSAAddressToString", [] { WSAAddressToString(nullptr, 0, nullptr, nullptr, nullptr); },
                       "WSAAddressToStringA"},
        UnsuffixedCase{"WSAStringToAddress", [] { WSAStringToAddress(nullptr, 0, nullptr, nullptr, nullptr); },
                       "WSAStringToAddressA"},
        UnsuffixedCase{"WSALookupServiceBegin", [] { WSALookupServiceBegin(nullptr, 0, nullptr); },
                       "WSALookupServiceBeginA"},
        UnsuffixedCase{"WSALookupServiceNext", [] { WSALookupServiceNext(nullptr, 0, nullptr, nullptr); },
                       "WSALookupServiceNextA"},
        UnsuffixedCase{"WSAInstallServiceClass", [] { WSAInstallServiceClass(nullptr); }, "WSAInstallServiceClassA"},
        UnsuffixedCase{"WSAGetServiceClassInfo", [] { WSAGetServiceClassInfo(nullptr, nullptr, nullptr, nullptr); },
                       "WSAGetServiceClassInfoA"},
        UnsuffixedCase{"WSAEnumNameSpaceProviders", [] { WSAEnumNameSpaceProviders(nullptr, nullptr); },
                       "WSAEnumNameSpaceProvidersA"},
        UnsuffixedCase{"WSAGetServiceClassNameByClassId",
                       [] { WSAGetServiceClassNameByClassId(nullptr, nullptr, nullptr); },
                       "WSAGetServiceClassNameByClassIdA"},
        UnsuffixedCase{"WSASetService", [] { WSASetService(nullptr, 0, 0); }, "WSASetServiceA"}),
    [](const testing::TestParamInfo<UnsuffixedCase>& info) { return std::string(info.param.Name); });

TEST_F(WinsockBinding, AMissingLibraryGivesTheLoadErrorWithTheSystemText) {
    win::SetWinsockModuleMissing(true);
    // The failure comes from loading, so the message names the library in brackets instead of a
    // function.
    auto [code, message] = StubError([] { InitializeWinSock(); });
    EXPECT_EQ(code, 126);
    EXPECT_EQ(message, "Fehler beim Laden einer Winsock2-Bibliothek (WS2_32.DLL): Das angegebene Modul wurde nicht "
                       "gefunden");
    // The handle must stay null, or a later start could take the library as loaded.
    EXPECT_EQ(GWinsockLibrary, nullptr);
}

// After a failed start nothing points into the released library, and the next start
// loads it anew and works.
TEST_F(WinsockBinding, AFailedStartupReleasesTheLibraryAndResetsTheVariables) {
    win::SetWinsockStartupFailure(10091);
    auto [code, message] = StubError([] { InitializeWinSock(); });
    EXPECT_EQ(code, 10091);
    EXPECT_EQ(message, "Fehler beim Laden einer Winsock2-Bibliothek (WS2_32.DLL): Das Netzwerksubsystem ist nicht "
                       "verf\xFCgbar");
    EXPECT_EQ(GWinsockLibrary, nullptr);
    // WSAStartup had to be bound to be called at all, so finding a stub here shows that the
    // variables were put back.
    EXPECT_TRUE(kxWinSocket::WSAStartup.IsStub());
    win::SetWinsockStartupFailure(0);
    // Read after the failed attempt, so it does not matter whether that one was counted.
    int before = win::WinsockStartupCount();
    InitializeWinSock();
    EXPECT_NE(GWinsockLibrary, nullptr);
    EXPECT_EQ(win::WinsockStartupCount(), before + 1);
}

TEST_F(WinsockBinding, TheIPv6Constants) {
    // The any address is sixteen zero bytes.
    EXPECT_EQ(std::vector<uint8_t>(kxWinSocket::in6addr_any, kxWinSocket::in6addr_any + 16), std::vector<uint8_t>(16, 0));
    std::vector<uint8_t> loopback(16, 0);
    // The loopback address ::1 differs from it only in the last byte, index 15.
    loopback[15] = 1;
    EXPECT_EQ(std::vector<uint8_t>(kxWinSocket::in6addr_loopback, kxWinSocket::in6addr_loopback + 16), loopback);
}

// A module of the test's own under the Winsock name: it records the extension requests.
struct Recorded {
    // Static, because the module's functions are plain functions without an object to write to.
    static inline std::vector<std::pair<win::SOCKET, win::GUID>> Requests;
    static inline std::vector<win::DWORD> OutputSizes;
    static inline int AcceptCalls = 0;
    static inline int PollCalls = 0;
    static inline int SockaddrCalls = 0;
};

int RecordingStartup(win::WORD, win::WSADATA* data) {
    // Reports version 2.2, one byte for each part, and the zero returned means success.
    data->wVersion = 0x0202;
    return 0;
}
int RecordingCleanup() {
    return 0;
}
int RecordingLastError() {
    // A fixed code that the stubs do not raise on their own in these tests, so seeing it proves
    // that the error came from this function.
    return 10045;
}
win::BOOL FakeAcceptEx(win::SOCKET, win::SOCKET, void*, win::DWORD, win::DWORD, win::DWORD, win::DWORD*,
                       win::OVERLAPPED*) {
    ++Recorded::AcceptCalls;
    return 1;
}
void FakeSockaddrs(void*, win::DWORD, win::DWORD, win::DWORD, win::sockaddr**, int*, win::sockaddr**, int*) {
    ++Recorded::SockaddrCalls;
}
int FakePoll(kxWinSocket::WSAPOLLFD*, win::u_long, int) {
    ++Recorded::PollCalls;
    return 0;
}
int RecordingIoctl(win::SOCKET s, win::DWORD, void* in, win::DWORD, void* out, win::DWORD outLength, win::DWORD*,
                   win::OVERLAPPED*, win::LPWSAOVERLAPPED_COMPLETION_ROUTINE) {
    win::GUID id;
    // The input is an untyped buffer, so the identifier is copied out rather than read through a
    // cast pointer.
    std::memcpy(&id, in, sizeof id);
    // Recorded before the decision, so refused requests are listed too.
    Recorded::Requests.emplace_back(s, id);
    Recorded::OutputSizes.push_back(outLength);
    // An identifier not matched below is refused with -1 and leaves the output untouched;
    // ConnectEx takes that path.
    void* pointer = nullptr;
    if (id == kxWinSocket::WSAID_ACCEPTEX)
        pointer = reinterpret_cast<void*>(&FakeAcceptEx);
    else if (id == kxWinSocket::WSAID_GETACCEPTEXSOCKADDRS)
        pointer = reinterpret_cast<void*>(&FakeSockaddrs);
    else if (id == kxWinSocket::WSAID_WSAPOLL)
        pointer = reinterpret_cast<void*>(&FakePoll);
    else
        return -1;
    // What the caller receives is the function's address itself, written into its pointer
    // variable.
    std::memcpy(out, &pointer, sizeof pointer);
    return 0;
}

class RecordingModule : public WinsockBinding {
protected:
    void SetUp() override {
        WinsockBinding::SetUp();
        // The records are static and outlive each test, so they are emptied before the module can
        // be called.
        Recorded::Requests.clear();
        Recorded::OutputSizes.clear();
        Recorded::AcceptCalls = Recorded::PollCalls = Recorded::SockaddrCalls = 0;
        // Registration comes after the reset and before the start, so that InitializeWinSock finds
        // this module. It exports just four functions; the extensions can be had only through
        // WSAIoctl.
        win::RegisterBuiltinModule("ws2_32.dll",
                                   {{"WSAStartup", 0, reinterpret_cast<win::FARPROC>(&RecordingStartup)},
                                    {"WSACleanup", 0, reinterpret_cast<win::FARPROC>(&RecordingCleanup)},
                                    {"WSAGetLastError", 0, reinterpret_cast<win::FARPROC>(&RecordingLastError)},
                                    {"WSAIoctl", 0, reinterpret_cast<win::FARPROC>(&RecordingIoctl)}});
        InitializeWinSock();
    }
};

TEST_F(RecordingModule, TheFirstAcceptExFillsGetAcceptExSockaddrsForTheListeningSocket) {
    // This function takes no socket, so before the first AcceptEx there is none to ask with and it
    // raises 10022.
    auto [code, message] = StubError([] { kxWinSocket::GetAcceptExSockaddrs(nullptr, 0, 0, 0, nullptr, nullptr,
                                                                            nullptr, nullptr); });
    EXPECT_EQ(code, 10022);
    // Socket 7 listens and 8 is to take the connection; both requests must be made with 7.
    EXPECT_EQ(kxWinSocket::AcceptEx(7, 8, nullptr, 0, 0, 0, nullptr, nullptr), 1);
    // One AcceptEx call makes two requests, first for GetAcceptExSockaddrs and then for itself.
    ASSERT_EQ(Recorded::Requests.size(), 2u);
    EXPECT_EQ(Recorded::Requests[0].first, 7u);
    EXPECT_TRUE(Recorded::Requests[0].second == kxWinSocket::WSAID_GETACCEPTEXSOCKADDRS);
    EXPECT_EQ(Recorded::Requests[1].first, 7u);
    EXPECT_TRUE(Recorded::Requests[1].second == kxWinSocket::WSAID_ACCEPTEX);
    EXPECT_EQ(Recorded::OutputSizes, (std::vector<win::DWORD>{sizeof(void*), sizeof(void*)}));
    // The same call that failed above now reaches the function. The count of 1 also shows that the
    // failed call never got there.
    kxWinSocket::GetAcceptExSockaddrs(nullptr, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(Recorded::SockaddrCalls, 1);
    EXPECT_EQ(Recorded::AcceptCalls, 1);
}

TEST_F(RecordingModule, WSAPollAsksWithTheFirstEntrysSocketAndRefusesNoEntries) {
    // Without entries there is no socket to ask with, so it raises before any request is made.
    auto [code, message] = StubError([] { kxWinSocket::WSAPoll(nullptr, 0, 0); });
    EXPECT_EQ(code, 10022);
    EXPECT_TRUE(Recorded::Requests.empty());
    // Two different sockets, so the record shows that the first entry's was used, and only once.
    kxWinSocket::WSAPOLLFD entries[2] = {{42, 0, 0}, {43, 0, 0}};
    kxWinSocket::WSAPoll(entries, 2, 0);
    ASSERT_EQ(Recorded::Requests.size(), 1u);
    EXPECT_EQ(Recorded::Requests[0].first, 42u);
    EXPECT_EQ(Recorded::PollCalls, 1);
}

TEST_F(RecordingModule, ARefusedExtensionRaisesTheLastWinsockError) {
    // The recording module does not know this extension, so the code must be the 10045 from
    // WSAGetLastError and not a general one.
    auto [code, message] = StubError([] { kxWinSocket::ConnectEx(5, nullptr, 0, nullptr, 0, nullptr, nullptr); });
    EXPECT_EQ(code, 10045);
    EXPECT_EQ(message.substr(0, message.find(':')), "Fehler beim Aufruf einer Winsock2-Bibliotheksfunktion ConnectEx");
    EXPECT_TRUE(kxWinSocket::ConnectEx.IsStub());
}

TEST_F(WinsockBinding, WSARecvExFindsNoMswsockLibrary) {
    InitializeWinSock();
    // This function is looked up in a second library, so it can fail to load although Winsock
    // itself has started.
    auto [code, message] = StubError([] { kxWinSocket::WSARecvEx(0, nullptr, 0, nullptr); });
    EXPECT_EQ(code, 126);
    EXPECT_EQ(message.substr(0, message.find(':')), "Fehler beim Laden einer Winsock2-Bibliothek (MSWSOCK.DLL)");
}

// Threads that bind the same stub at once all end on the same function.
TEST_F(WinsockBinding, ThreadsBindingOneStubAgree) {
    // Started beforehand, so the threads compete only for binding the stub and not for loading the
    // library.
    InitializeWinSock();
    std::vector<std::thread> threads;
    // Sized before the threads start; each one writes its own element, so they need no lock.
    std::vector<uint16_t> results(16);
    for (size_t t = 0; t < results.size(); ++t)
        threads.emplace_back([&, t] { results[t] = (kxWinSocket::ntohs)(0x1234); });
    // All threads are joined before the results are read.
    for (std::thread& t : threads)
        t.join();
    for (uint16_t r : results)
        EXPECT_EQ(r, 0x3412);
    EXPECT_FALSE(kxWinSocket::ntohs.IsStub());
}

} // namespace
