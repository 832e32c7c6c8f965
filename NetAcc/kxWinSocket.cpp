/*
 * Resolves Winsock functions on their first call and keeps the addresses in the function
 * variables. A call through a variable first lands in its stub; the stub finds the real function,
 * stores it and repeats the call, so later calls go straight through. Ordinary functions come from
 * the DLL handle in GWinsockLibrary, so InitializeWinSock must have loaded it before; most
 * extension functions are requested through WSAIoctl and need a socket for that. A failed lookup
 * raises EkxWinsockStubError and leaves the called variable on its stub, so the next call tries
 * again.
 */
#include "NetAcc/kxWinSocket.h"

#include "Runtime/kxException.h"
#include "platform/win/Kernel.h"
#include "platform/win/Module.h"

#include <cstring>

win::HMODULE GWinsockLibrary = nullptr;
win::HMODULE GMswsockLibrary = nullptr;

namespace kxWinSocket {

uint8_t in6addr_any[16];
uint8_t in6addr_loopback[16];

namespace {

constinit const vcl::TResStringRec SWinsockLoadError{"Fehler beim Laden einer Winsock2-Bibliothek (%s)"};
constinit const vcl::TResStringRec SWinsockCallError{"Fehler beim Aufruf einer Winsock2-Bibliotheksfunktion %s"};

[[noreturn]] void RaiseStubError(int32_t Code, const vcl::TResStringRec& Format, const char* Argument) {
    throw EkxWinsockStubError::CreateWin32Error(Code, vcl::LoadResString(Format), {std::string(Argument)});
}

// The export of WS2_32.DLL, or the designed error.
win::FARPROC BindExport(const char* Name) {
    // 10093 is Winsock's code for a library that has not been started; 10022, its code for an
    // invalid argument, stands for a missing export.
    if (!GWinsockLibrary)
        RaiseStubError(10093, SWinsockCallError, Name);
    win::FARPROC proc = win::GetProcAddress(GWinsockLibrary, Name);
    if (!proc)
        RaiseStubError(10022, SWinsockCallError, Name);
    return proc;
}

// Picks the socket out of a stub's argument pack. The extension functions bound by the template
// have it as their first parameter; WSAPoll, which starts with a pointer, has a stub of its own.
template <class First, class... Rest> SOCKET FirstSocket(First F, Rest...) {
    return SOCKET(F);
}

template <class Sig> struct TStub;
// Splits a function type into result and parameters. Variable and name are template arguments, so
// each instance is a separate function with exactly the signature of the Winsock function and can
// sit in the variable in its place.
template <class R, class... A> struct TStub<R(A...)> {
    template <TWinsockFunction<R(A...)>* Var, const char* Name> static R Exported(A... Args) {
        Var->Set(reinterpret_cast<R (*)(A...)>(BindExport(Name)));
        // Goes through the variable again, which now holds the real function. Threads arriving
        // together may each do the lookup and store the same address.
        return (*Var)(Args...);
    }
    // Asked for the socket of the first argument.
    template <TWinsockFunction<R(A...)>* Var, const char* Name, const GUID* Id> static R Extension(A... Args) {
        Var->Set(reinterpret_cast<R (*)(A...)>(FixupStubEx(FirstSocket(Args...), Name, *Id)));
        return (*Var)(Args...);
    }
};

// A string literal cannot be a template argument, but an array with static storage can, hence one
// named array for each export.
#define KX_NAME(name, exportName, R, ...) constexpr char kExport_##name[] = exportName;
KX_WINSOCK_EXPORTS(KX_NAME)
#undef KX_NAME

constexpr char kTransmitFile[] = "TransmitFile";
// These names must be k plus the variable's name, because KX_DEFINE_EXTENSION pastes them
// together.
constexpr char kConnectEx[] = "ConnectEx";
constexpr char kDisconnectEx[] = "DisconnectEx";
constexpr char kWSARecvMsg[] = "WSARecvMsg";
constexpr char kTransmitPackets[] = "TransmitPackets";
constexpr char kWSASendMsg[] = "WSASendMsg";

// Declared ahead because the variables below start at these stubs, while the stub bodies use the
// variables.
BOOL AcceptExStub(SOCKET, SOCKET, void*, DWORD, DWORD, DWORD, DWORD*, OVERLAPPED*);
int WSAPollStub(WSAPOLLFD*, u_long, int);
int WSARecvExStub(SOCKET, char*, int, int*);
// The parameters hold no socket to ask WSAIoctl with, so this function cannot bind itself;
// AcceptExStub does it.
void GetAcceptExSockaddrsUnbound(void*, DWORD, DWORD, DWORD, sockaddr**, int*, sockaddr**, int*) {
    RaiseStubError(10022, SWinsockCallError, "GetAcceptExSockaddrs");
}

} // namespace

// Winsock picks the function by this value, so every digit counts: the first two identifiers
// differ only in 0xB5367DF1 and 0xB5367DF2.
const GUID WSAID_ACCEPTEX = {0xB5367DF1, 0xCBAC, 0x11CF, {0x95, 0xCA, 0x00, 0x80, 0x5F, 0x48, 0xA1, 0x92}};
const GUID WSAID_GETACCEPTEXSOCKADDRS = {0xB5367DF2, 0xCBAC, 0x11CF, {0x95, 0xCA, 0x00, 0x80, 0x5F, 0x48, 0xA1, 0x92}};
const GUID WSAID_CONNECTEX = {0x25A207B9, 0xDDF3, 0x4660, {0x8E, 0xE9, 0x76, 0xE5, 0x8C, 0x74, 0x06, 0x3E}};
const GUID WSAID_DISCONNECTEX = {0x7FDA2E11, 0x8630, 0x436F, {0xA0, 0x31, 0xF5, 0x36, 0xA6, 0xEE, 0xC1, 0x57}};
const GUID WSAID_WSARECVMSG = {0xF689D7C8, 0x6F1F, 0x436B, {0x8A, 0x53, 0xE5, 0x4F, 0xE3, 0x51, 0xC3, 0x22}};
const GUID WSAID_TRANSMITPACKETS = {0xD9689DA0, 0x1F90, 0x11D3, {0x99, 0x71, 0x00, 0xC0, 0x4F, 0x68, 0xC8, 0x76}};
const GUID WSAID_WSASENDMSG = {0xA441E712, 0x754F, 0x43CA, {0x84, 0xA7, 0x0D, 0xEE, 0x44, 0xCF, 0x60, 0x6D}};
const GUID WSAID_WSAPOLL = {0x18C76F85, 0xDC66, 0x4964, {0x97, 0x2E, 0x23, 0xC2, 0x72, 0x38, 0x31, 0x2B}};

#define KX_DEFINE_EXPORT(name, exportName, R, ...)                                                                     \
    R (*const Stub_##name)(__VA_ARGS__) = &TStub<R(__VA_ARGS__)>::Exported<&name, kExport_##name>;                     \
    constinit TWinsockFunction<R(__VA_ARGS__)> name{&TStub<R(__VA_ARGS__)>::Exported<&name, kExport_##name>};
// For closesocket this defines Stub_closesocket and the variable closesocket, both pointing at
// Exported<&closesocket, kExport_closesocket>. The variables are constinit, so they hold their
// stubs before the constructor of any global object runs.
KX_WINSOCK_EXPORTS(KX_DEFINE_EXPORT)
#undef KX_DEFINE_EXPORT

#define KX_DEFINE_EXTENSION(name, guid, R, ...)                                                                        \
    R (*const Stub_##name)(__VA_ARGS__) = &TStub<R(__VA_ARGS__)>::Extension<&name, k##name, &guid>;                    \
    constinit TWinsockFunction<R(__VA_ARGS__)> name{&TStub<R(__VA_ARGS__)>::Extension<&name, k##name, &guid>};
KX_DEFINE_EXTENSION(TransmitFile, win::WSAID_TRANSMITFILE, BOOL, SOCKET, HANDLE, DWORD, DWORD, OVERLAPPED*,
                    TRANSMIT_FILE_BUFFERS*, DWORD)
KX_DEFINE_EXTENSION(ConnectEx, WSAID_CONNECTEX, BOOL, SOCKET, const sockaddr*, int, void*, DWORD, DWORD*, OVERLAPPED*)
KX_DEFINE_EXTENSION(DisconnectEx, WSAID_DISCONNECTEX, BOOL, SOCKET, OVERLAPPED*, DWORD, DWORD)
KX_DEFINE_EXTENSION(WSARecvMsg, WSAID_WSARECVMSG, int, SOCKET, WSAMSG*, DWORD*, OVERLAPPED*, LPCOMPLETION)
KX_DEFINE_EXTENSION(TransmitPackets, WSAID_TRANSMITPACKETS, BOOL, SOCKET, TRANSMIT_PACKETS_ELEMENT*, DWORD, DWORD,
                    OVERLAPPED*, DWORD)
KX_DEFINE_EXTENSION(WSASendMsg, WSAID_WSASENDMSG, int, SOCKET, WSAMSG*, DWORD, DWORD*, OVERLAPPED*, LPCOMPLETION)
#undef KX_DEFINE_EXTENSION

BOOL (*const Stub_AcceptEx)(SOCKET, SOCKET, void*, DWORD, DWORD, DWORD, DWORD*, OVERLAPPED*) = &AcceptExStub;
constinit TWinsockFunction<BOOL(SOCKET, SOCKET, void*, DWORD, DWORD, DWORD, DWORD*, OVERLAPPED*)> AcceptEx{
    &AcceptExStub};
int (*const Stub_WSAPoll)(WSAPOLLFD*, u_long, int) = &WSAPollStub;
constinit TWinsockFunction<int(WSAPOLLFD*, u_long, int)> WSAPoll{&WSAPollStub};
int (*const Stub_WSARecvEx)(SOCKET, char*, int, int*) = &WSARecvExStub;
constinit TWinsockFunction<int(SOCKET, char*, int, int*)> WSARecvEx{&WSARecvExStub};
constinit TWinsockFunction<void(void*, DWORD, DWORD, DWORD, sockaddr**, int*, sockaddr**, int*)> GetAcceptExSockaddrs{
    &GetAcceptExSockaddrsUnbound};

namespace {

// Binds GetAcceptExSockaddrs and AcceptEx for the listening socket, then calls AcceptEx.
BOOL AcceptExStub(SOCKET Listen, SOCKET Accept, void* Buffer, DWORD Received, DWORD Local, DWORD Remote,
                  DWORD* Bytes, OVERLAPPED* Overlapped) {
    // The order matters. Once AcceptEx is off its stub this code no longer runs, so
    // GetAcceptExSockaddrs is bound first; if its lookup raises, AcceptEx stays on the stub and
    // the next call repeats both.
    GetAcceptExSockaddrs.Set(reinterpret_cast<decltype(GetAcceptExSockaddrs.Get())>(
        FixupStubEx(Listen, "GetAcceptExSockaddrs", WSAID_GETACCEPTEXSOCKADDRS)));
    AcceptEx.Set(reinterpret_cast<decltype(AcceptEx.Get())>(FixupStubEx(Listen, "AcceptEx", WSAID_ACCEPTEX)));
    return AcceptEx(Listen, Accept, Buffer, Received, Local, Remote, Bytes, Overlapped);
}

// Asked for the socket of the first poll entry; without entries there is none to ask for.
int WSAPollStub(WSAPOLLFD* Entries, u_long Count, int Timeout) {
    if (!Entries || Count == 0)
        RaiseStubError(10022, SWinsockCallError, "WSAPoll");
    // The function is requested with the first entry's socket and then called for the whole array.
    WSAPoll.Set(reinterpret_cast<decltype(WSAPoll.Get())>(FixupStubEx(Entries[0].fd, "WSAPoll", WSAID_WSAPOLL)));
    return WSAPoll(Entries, Count, Timeout);
}

int WSARecvExStub(SOCKET Socket, char* Buffer, int Length, int* Flags) {
    if (!GMswsockLibrary) {
        win::SetErrorMode(win::SEM_NOOPENFILEERRORBOX);
        GMswsockLibrary = win::LoadLibraryA("MSWSOCK.DLL");
        if (!GMswsockLibrary)
            RaiseStubError(int32_t(win::GetLastError()), SWinsockLoadError, "MSWSOCK.DLL");
    }
    // WSARecvEx is looked up as a plain export of MSWSOCK.DLL, so this stub needs neither a socket
    // for the lookup nor WSAIoctl.
    win::FARPROC proc = win::GetProcAddress(GMswsockLibrary, "WSARecvEx");
    if (!proc)
        RaiseStubError(10022, SWinsockCallError, "WSARecvEx");
    WSARecvEx.Set(reinterpret_cast<decltype(WSARecvEx.Get())>(proc));
    return WSARecvEx(Socket, Buffer, Length, Flags);
}

} // namespace

} // namespace kxWinSocket

using namespace kxWinSocket;

void* FixupStubEx(win::SOCKET Socket, const char* Name, const win::GUID& Guid) {
    void* pointer = nullptr;
    win::DWORD returned = 0;
    // WSAIoctl takes its input through a non-const pointer, so it gets a copy of the caller's
    // GUID.
    win::GUID id = Guid;
    // WSAIoctl may itself still be on its stub here and is then bound by this very call.
    if (kxWinSocket::WSAIoctl(Socket, win::SIO_GET_EXTENSION_FUNCTION_POINTER, &id, sizeof id, &pointer,
                              sizeof pointer, &returned, nullptr, nullptr) != 0)
        RaiseStubError(kxWinSocket::WSAGetLastError(), SWinsockCallError, Name);
    return pointer;
}

void InitializeWinSock() {
    if (GWinsockLibrary)
        return;
    win::SetErrorMode(win::SEM_NOOPENFILEERRORBOX);
    // The handle is stored before WSAStartup is called, because the stub of that function looks it
    // up through this handle.
    GWinsockLibrary = win::LoadLibraryA("WS2_32.DLL");
    if (!GWinsockLibrary)
        RaiseStubError(int32_t(win::GetLastError()), SWinsockLoadError, "WS2_32.DLL");
    win::WSADATA data{};
    int result = kxWinSocket::WSAStartup(0x0202, &data);
    // WSAStartup can succeed with a lower version than requested and reports it in wVersion.
    // 0x0202 is version 2.2, and any other answer becomes an error.
    if (result == 0 && data.wVersion != 0x0202)
        result = win::WSAVERNOTSUPPORTED;
    if (result != 0) {
        win::FreeLibrary(GWinsockLibrary);
        // A null handle lets a later InitializeWinSock try again from the start.
        GWinsockLibrary = nullptr;
        // Nothing may call into the released library: every variable goes back to its stub.
        InitializeStubs();
        RaiseStubError(result, SWinsockLoadError, "WS2_32.DLL");
    }
}

void InitializeStubs() {
// Only the name is used, so one macro fits both lists despite their different columns.
// GetAcceptExSockaddrs is in neither list and is reset separately below.
#define KX_RESET(name, ...) kxWinSocket::name.Reset();
    KX_WINSOCK_EXPORTS(KX_RESET)
    KX_WINSOCK_EXTENSIONS(KX_RESET)
#undef KX_RESET
    kxWinSocket::GetAcceptExSockaddrs.Reset();
}

void kxWinSocket::IN6ADDR_ANY_INIT(uint8_t (&Address)[16]) {
    std::memset(Address, 0, 16);
}

void kxWinSocket::IN6ADDR_LOOPBACK_INIT(uint8_t (&Address)[16]) {
    std::memset(Address, 0, 16);
    Address[15] = 1;
}

void kxWinSocketInitialization() {
    IN6ADDR_ANY_INIT(in6addr_any);
    IN6ADDR_LOOPBACK_INIT(in6addr_loopback);
    InitializeStubs();
}

void kxWinSocketFinalization() {
    // The libraries stay loaded until the process ends; Winsock is stopped by the stack's unit.
}
