// The binding of the library to Winsock 2 at run time. Every Winsock function the library
// may use is a function variable (namespace kxWinSocket, named as the Winsock function)
// that starts at its stub; the first call of a stub looks the function up in WS2_32.DLL
// (or, for Microsoft's extension functions, asks WSAIoctl for it), stores it and calls it.
// InitializeWinSock loads the library and starts Winsock.
#pragma once

#include "platform/win/Winsock.h"

#include <atomic>
#include <cstdint>

namespace kxWinSocket {

using win::SOCKET;
using win::u_long;
using win::u_short;
using win::WORD;
using win::DWORD;
using win::BOOL;
using win::HANDLE;
using win::FARPROC;
using win::WSADATA;
using win::sockaddr;
using win::in_addr;
using win::fd_set;
using win::timeval;
using win::hostent;
using win::servent;
using win::protoent;
using win::GUID;
using win::OVERLAPPED;
using win::TRANSMIT_FILE_BUFFERS;
using win::LPWSAOVERLAPPED_COMPLETION_ROUTINE;

// Records that appear only in the signatures of functions the library does not call.
struct QOS;
// An incomplete type is enough, because the signatures below use these records only through
// pointers. Declared here, they are types of this namespace and distinct from records of the same
// name in the system headers, so passing a system record takes a cast.
struct WSAPROTOCOL_INFOA;
struct WSAPROTOCOL_INFOW;
struct WSANETWORKEVENTS;
// Records with text come in pairs, A for narrow and W for wide strings. The function variables
// without a suffix take the A record, so the W form has to be asked for by name.
struct WSAQUERYSETA;
struct WSAQUERYSETW;
struct WSASERVICECLASSINFOA;
struct WSASERVICECLASSINFOW;
struct WSANAMESPACE_INFOA;
struct WSANAMESPACE_INFOW;
struct WSACOMPLETION;
// Appears in the signatures of WSARecvMsg and WSASendMsg, both extension functions, so the first
// use of either needs a live socket for the lookup.
struct WSAMSG;
// TransmitPackets receives a pointer to these together with a count. Code that builds such an
// array needs the full definition.
struct TRANSMIT_PACKETS_ELEMENT;
// Defined in full because callers fill it in. Winsock reads it directly, so order and types of the
// members must stay as they are. It only points at the bytes: with an overlapped call they must
// stay valid until the operation has completed.
struct WSABUF {
    // Counts bytes, not characters. It is 32 bits wide on Windows, so in a 64-bit build 4 bytes of
    // padding follow and buf lies at offset 8.
    u_long len;
    char* buf;
};
// Shares its layout with Winsock, which walks an array of these. In a 64-bit build fd takes 8
// bytes and the two shorts 4 more, and padding brings each entry to 16 bytes, so an added member
// would shift every entry after the first.
struct WSAPOLLFD {
    // WSAPollStub also uses the socket of the first entry to ask for the function, so on the first
    // poll that entry must hold a usable socket.
    SOCKET fd;
    // Set by the caller before the poll: the conditions to wait for.
    short events;
    // Written by Winsock during the poll: the conditions found, which can include errors that were
    // not asked for in events.
    short revents;
};
using WSAEVENT = HANDLE;
using GROUP = uint32_t;
using HWND_ = void*;
using LPCONDITIONPROC = int (*)(WSABUF*, WSABUF*, QOS*, QOS*, WSABUF*, WSABUF*, GROUP*, uintptr_t);
using LPCOMPLETION = LPWSAOVERLAPPED_COMPLETION_ROUTINE;

// A function variable: one indirect call through an atomic pointer, so that threads that
// bind the same stub at once never race.
template <class Sig> class TWinsockFunction;
// Only function types match this specialisation; for any other type the template has no definition
// and does not compile. The atomic member makes a variable impossible to copy, so there is one
// binding for each variable and code has to refer to it by name, pointer or reference.
template <class R, class... A> class TWinsockFunction<R(A...)> {
public:
    using Fn = R (*)(A...);
    // Both pointers start at the stub, so the variable can be called from the beginning. Being
    // constexpr, the constructor lets the variables be constinit and so independent of the order
    // in which global objects are built. Stub must not be null, since nothing checks it.
    constexpr explicit TWinsockFunction(Fn Stub) : FStub(Stub), FFn(Stub) {}
    // The pointer is loaded once for each call. A Set or Reset in another thread therefore affects
    // only calls that load it later; a call already under way stays with the function it has
    // loaded. The stubs use this operator to repeat the original call after binding.
    R operator()(A... Args) const { return FFn.load(std::memory_order_acquire)(Args...); }
    // Reads the binding without triggering a lookup, so the result may be the stub. The
    // hand-written stubs also use it inside decltype, where it is not executed and only supplies
    // the pointer type for a cast.
    Fn Get() const { return FFn.load(std::memory_order_acquire); }
    // F must not be null, because the call operator does not test it; the stubs raise on a failed
    // lookup before they get here. The release order pairs with the acquire in the readers.
    // Storing the same address twice does no harm.
    void Set(Fn F) { FFn.store(F, std::memory_order_release); }
    // True before the first call, after Reset, and also after a failed lookup, because the stub
    // raises before it stores anything. For GetAcceptExSockaddrs it means that no AcceptEx call
    // has bound it yet.
    bool IsStub() const { return Get() == FStub; }
    // Changes the pointer only and unloads nothing. The next call looks the function up again, so
    // it also finds the right address when the library has been loaded anew at another place.
    void Reset() { Set(FStub); }

private:
    // Written only by the constructor, so threads can read it without an atomic. It is what IsStub
    // compares with and Reset returns to.
    Fn FStub;
    // Atomic because one thread may call through the variable while a stub in another thread is
    // storing the address it found.
    std::atomic<Fn> FFn;
};

// The functions bound by export name, in the unit's order: variable, export, result and
// parameter types.
#define KX_WINSOCK_EXPORTS(X)                                                                                          \
    X(WSAStartup, "WSAStartup", int, WORD, WSADATA*)                                                                   \
    X(WSACleanup, "WSACleanup", int)                                                                                   \
    X(accept, "accept", SOCKET, SOCKET, sockaddr*, int*)                                                               \
    X(bind, "bind", int, SOCKET, const sockaddr*, int)                                                                 \
    X(closesocket, "closesocket", int, SOCKET)                                                                         \
    X(connect, "connect", int, SOCKET, const sockaddr*, int)                                                           \
    X(ioctlsocket, "ioctlsocket", int, SOCKET, int32_t, u_long*)                                                       \
    X(getpeername, "getpeername", int, SOCKET, sockaddr*, int*)                                                        \
    X(getsockname, "getsockname", int, SOCKET, sockaddr*, int*)                                                        \
    X(getsockopt, "getsockopt", int, SOCKET, int, int, char*, int*)                                                    \
    X(htonl, "htonl", u_long, u_long)                                                                                  \
    X(htons, "htons", u_short, u_short)                                                                                \
    X(inet_addr, "inet_addr", u_long, const char*)                                                                     \
    X(inet_ntoa, "inet_ntoa", char*, in_addr)                                                                          \
    X(listen, "listen", int, SOCKET, int)                                                                              \
    X(ntohl, "ntohl", u_long, u_long)                                                                                  \
    X(ntohs, "ntohs", u_short, u_short)                                                                                \
    X(recv, "recv", int, SOCKET, char*, int, int)                                                                      \
    X(recvfrom, "recvfrom", int, SOCKET, char*, int, int, sockaddr*, int*)                                             \
    X(select, "select", int, int, fd_set*, fd_set*, fd_set*, const timeval*)                                           \
    X(send, "send", int, SOCKET, const char*, int, int)                                                                \
    X(sendto, "sendto", int, SOCKET, const char*, int, int, const sockaddr*, int)                                      \
    X(setsockopt, "setsockopt", int, SOCKET, int, int, const char*, int)                                               \
    X(shutdown, "shutdown", int, SOCKET, int)                                                                          \
    X(socket, "socket", SOCKET, int, int, int)                                                                         \
    X(gethostbyaddr, "gethostbyaddr", hostent*, const char*, int, int)                                                 \
    X(gethostbyname, "gethostbyname", hostent*, const char*)                                                           \
    X(gethostname, "gethostname", int, char*, int)                                                                     \
    X(getservbyport, "getservbyport", servent*, int, const char*)                                                      \
    X(getservbyname, "getservbyname", servent*, const char*, const char*)                                              \
    X(getprotobynumber, "getprotobynumber", protoent*, int)                                                            \
    X(getprotobyname, "getprotobyname", protoent*, const char*)                                                        \
    X(WSASetLastError, "WSASetLastError", void, int)                                                                   \
    X(WSAGetLastError, "WSAGetLastError", int)                                                                         \
    X(WSAIsBlocking, "WSAIsBlocking", BOOL)                                                                            \
    X(WSAUnhookBlockingHook, "WSAUnhookBlockingHook", int)                                                             \
    X(WSASetBlockingHook, "WSASetBlockingHook", FARPROC, FARPROC)                                                      \
    X(WSACancelBlockingCall, "WSACancelBlockingCall", int)                                                             \
    X(WSAAsyncGetServByName, "WSAAsyncGetServByName", HANDLE, HWND_, uint32_t, const char*, const char*, char*, int)   \
    X(WSAAsyncGetServByPort, "WSAAsyncGetServByPort", HANDLE, HWND_, uint32_t, int, const char*, char*, int)           \
    X(WSAAsyncGetProtoByName, "WSAAsyncGetProtoByName", HANDLE, HWND_, uint32_t, const char*, char*, int)              \
    X(WSAAsyncGetProtoByNumber, "WSAAsyncGetProtoByNumber", HANDLE, HWND_, uint32_t, int, char*, int)                  \
    X(WSAAsyncGetHostByName, "WSAAsyncGetHostByName", HANDLE, HWND_, uint32_t, const char*, char*, int)                \
    X(WSAAsyncGetHostByAddr, "WSAAsyncGetHostByAddr", HANDLE, HWND_, uint32_t, const char*, int, int, char*, int)      \
    X(WSACancelAsyncRequest, "WSACancelAsyncRequest", int, HANDLE)                                                     \
    X(WSAAsyncSelect, "WSAAsyncSelect", int, SOCKET, HWND_, uint32_t, int32_t)                                         \
    X(WSAFDIsSet, "__WSAFDIsSet", int, SOCKET, fd_set*)                                                                \
    X(WSAAccept, "WSAAccept", SOCKET, SOCKET, sockaddr*, int*, LPCONDITIONPROC, uintptr_t)                             \
    X(WSACloseEvent, "WSACloseEvent", BOOL, WSAEVENT)                                                                  \
    X(WSAConnect, "WSAConnect", int, SOCKET, const sockaddr*, int, WSABUF*, WSABUF*, QOS*, QOS*)                       \
    X(WSACreateEvent, "WSACreateEvent", WSAEVENT)                                                                      \
    X(WSADuplicateSocketA, "WSADuplicateSocketA", int, SOCKET, DWORD, WSAPROTOCOL_INFOA*)                              \
    X(WSADuplicateSocketW, "WSADuplicateSocketW", int, SOCKET, DWORD, WSAPROTOCOL_INFOW*)                              \
    X(WSADuplicateSocket, "WSADuplicateSocketA", int, SOCKET, DWORD, WSAPROTOCOL_INFOA*)                               \
    X(WSAEnumNetworkEvents, "WSAEnumNetworkEvents", int, SOCKET, WSAEVENT, WSANETWORKEVENTS*)                          \
    X(WSAEnumProtocolsA, "WSAEnumProtocolsA", int, int*, WSAPROTOCOL_INFOA*, DWORD*)                                   \
    X(WSAEnumProtocolsW, "WSAEnumProtocolsW", int, int*, WSAPROTOCOL_INFOW*, DWORD*)                                   \
    X(WSAEnumProtocols, "WSAEnumProtocolsA", int, int*, WSAPROTOCOL_INFOA*, DWORD*)                                    \
    X(WSAEventSelect, "WSAEventSelect", int, SOCKET, WSAEVENT, int32_t)                                                \
    X(WSAGetOverlappedResult, "WSAGetOverlappedResult", BOOL, SOCKET, OVERLAPPED*, DWORD*, BOOL, DWORD*)               \
    X(WSAGetQOSByName, "WSAGetQOSByName", BOOL, SOCKET, WSABUF*, QOS*)                                                 \
    X(WSAHtonl, "WSAHtonl", int, SOCKET, u_long, u_long*)                                                              \
    X(WSAHtons, "WSAHtons", int, SOCKET, u_short, u_short*)                                                            \
    X(WSAIoctl, "WSAIoctl", int, SOCKET, DWORD, void*, DWORD, void*, DWORD, DWORD*, OVERLAPPED*, LPCOMPLETION)         \
    X(WSAJoinLeaf, "WSAJoinLeaf", SOCKET, SOCKET, const sockaddr*, int, WSABUF*, WSABUF*, QOS*, QOS*, DWORD)           \
    X(WSANtohl, "WSANtohl", int, SOCKET, u_long, u_long*)                                                              \
    X(WSANtohs, "WSANtohs", int, SOCKET, u_short, u_short*)                                                            \
    X(WSARecv, "WSARecv", int, SOCKET, WSABUF*, DWORD, DWORD*, DWORD*, OVERLAPPED*, LPCOMPLETION)                      \
    X(WSARecvDisconnect, "WSARecvDisconnect", int, SOCKET, WSABUF*)                                                    \
    X(WSARecvFrom, "WSARecvFrom", int, SOCKET, WSABUF*, DWORD, DWORD*, DWORD*, sockaddr*, int*, OVERLAPPED*,           \
      LPCOMPLETION)                                                                                                    \
    X(WSAResetEvent, "WSAResetEvent", BOOL, WSAEVENT)                                                                  \
    X(WSASend, "WSASend", int, SOCKET, WSABUF*, DWORD, DWORD*, DWORD, OVERLAPPED*, LPCOMPLETION)                       \
    X(WSASendDisconnect, "WSASendDisconnect", int, SOCKET, WSABUF*)                                                    \
    X(WSASendTo, "WSASendTo", int, SOCKET, WSABUF*, DWORD, DWORD*, DWORD, const sockaddr*, int, OVERLAPPED*,           \
      LPCOMPLETION)                                                                                                    \
    X(WSASetEvent, "WSASetEvent", BOOL, WSAEVENT)                                                                      \
    X(WSASocketA, "WSASocketA", SOCKET, int, int, int, WSAPROTOCOL_INFOA*, GROUP, DWORD)                               \
    X(WSASocketW, "WSASocketW", SOCKET, int, int, int, WSAPROTOCOL_INFOW*, GROUP, DWORD)                               \
    X(WSASocket, "WSASocketA", SOCKET, int, int, int, WSAPROTOCOL_INFOA*, GROUP, DWORD)                                \
    X(WSAWaitForMultipleEvents, "WSAWaitForMultipleEvents", DWORD, DWORD, const WSAEVENT*, BOOL, DWORD, BOOL)          \
    X(WSAAddressToStringA, "WSAAddressToStringA", int, sockaddr*, DWORD, WSAPROTOCOL_INFOA*, char*, DWORD*)            \
    X(WSAAddressToStringW, "WSAAddressToStringW", int, sockaddr*, DWORD, WSAPROTOCOL_INFOW*, char16_t*, DWORD*)        \
    X(WSAAddressToString, "WSAAddressToStringA", int, sockaddr*, DWORD, WSAPROTOCOL_INFOA*, char*, DWORD*)             \
    X(WSAStringToAddressA, "WSAStringToAddressA", int, char*, int, WSAPROTOCOL_INFOA*, sockaddr*, int*)                \
    X(WSAStringToAddressW, "WSAStringToAddressW", int, char16_t*, int, WSAPROTOCOL_INFOW*, sockaddr*, int*)            \
    X(WSAStringToAddress, "WSAStringToAddressA", int, char*, int, WSAPROTOCOL_INFOA*, sockaddr*, int*)                 \
    X(WSALookupServiceBeginA, "WSALookupServiceBeginA", int, WSAQUERYSETA*, DWORD, HANDLE*)                            \
    X(WSALookupServiceBeginW, "WSALookupServiceBeginW", int, WSAQUERYSETW*, DWORD, HANDLE*)                            \
    X(WSALookupServiceBegin, "WSALookupServiceBeginA", int, WSAQUERYSETA*, DWORD, HANDLE*)                             \
    X(WSALookupServiceNextA, "WSALookupServiceNextA", int, HANDLE, DWORD, DWORD*, WSAQUERYSETA*)                       \
    X(WSALookupServiceNextW, "WSALookupServiceNextW", int, HANDLE, DWORD, DWORD*, WSAQUERYSETW*)                       \
    X(WSALookupServiceNext, "WSALookupServiceNextA", int, HANDLE, DWORD, DWORD*, WSAQUERYSETA*)                        \
    X(WSALookupServiceEnd, "WSALookupServiceEnd", int, HANDLE)                                                         \
    X(WSANSPIoctl, "WSANSPIoctl", int, HANDLE, DWORD, void*, DWORD, void*, DWORD, DWORD*, WSACOMPLETION*)              \
    X(WSAInstallServiceClassA, "WSAInstallServiceClassA", int, WSASERVICECLASSINFOA*)                                  \
    X(WSAInstallServiceClassW, "WSAInstallServiceClassW", int, WSASERVICECLASSINFOW*)                                  \
    X(WSAInstallServiceClass, "WSAInstallServiceClassA", int, WSASERVICECLASSINFOA*)                                   \
    X(WSARemoveServiceClass, "WSARemoveServiceClass", int, GUID*)                                                      \
    X(WSAGetServiceClassInfoA, "WSAGetServiceClassInfoA", int, GUID*, GUID*, DWORD*, WSASERVICECLASSINFOA*)            \
    X(WSAGetServiceClassInfoW, "WSAGetServiceClassInfoW", int, GUID*, GUID*, DWORD*, WSASERVICECLASSINFOW*)            \
    X(WSAGetServiceClassInfo, "WSAGetServiceClassInfoA", int, GUID*, GUID*, DWORD*, WSASERVICECLASSINFOA*)             \
    X(WSAEnumNameSpaceProvidersA, "WSAEnumNameSpaceProvidersA", int, DWORD*, WSANAMESPACE_INFOA*)                      \
    X(WSAEnumNameSpaceProvidersW, "WSAEnumNameSpaceProvidersW", int, DWORD*, WSANAMESPACE_INFOW*)                      \
    X(WSAEnumNameSpaceProviders, "WSAEnumNameSpaceProvidersA", int, DWORD*, WSANAMESPACE_INFOA*)                       \
    X(WSAGetServiceClassNameByClassIdA, "WSAGetServiceClassNameByClassIdA", int, GUID*, char*, DWORD*)                 \
    X(WSAGetServiceClassNameByClassIdW, "WSAGetServiceClassNameByClassIdW", int, GUID*, char16_t*, DWORD*)             \
    X(WSAGetServiceClassNameByClassId, "WSAGetServiceClassNameByClassIdA", int, GUID*, char*, DWORD*)                  \
    X(WSASetServiceA, "WSASetServiceA", int, WSAQUERYSETA*, int, DWORD)                                                \
    X(WSASetServiceW, "WSASetServiceW", int, WSAQUERYSETW*, int, DWORD)                                                \
    X(WSASetService, "WSASetServiceA", int, WSAQUERYSETA*, int, DWORD)                                                 \
    X(WSAProviderConfigChange, "WSAProviderConfigChange", int, HANDLE*, OVERLAPPED*, LPCOMPLETION)

// The extension functions, bound through FixupStubEx.
#define KX_WINSOCK_EXTENSIONS(X)                                                                                       \
    X(TransmitFile, BOOL, SOCKET, HANDLE, DWORD, DWORD, OVERLAPPED*, TRANSMIT_FILE_BUFFERS*, DWORD)                    \
    X(AcceptEx, BOOL, SOCKET, SOCKET, void*, DWORD, DWORD, DWORD, DWORD*, OVERLAPPED*)                                 \
    X(ConnectEx, BOOL, SOCKET, const sockaddr*, int, void*, DWORD, DWORD*, OVERLAPPED*)                                \
    X(DisconnectEx, BOOL, SOCKET, OVERLAPPED*, DWORD, DWORD)                                                           \
    X(WSARecvMsg, int, SOCKET, WSAMSG*, DWORD*, OVERLAPPED*, LPCOMPLETION)                                             \
    X(TransmitPackets, BOOL, SOCKET, TRANSMIT_PACKETS_ELEMENT*, DWORD, DWORD, OVERLAPPED*, DWORD)                      \
    X(WSASendMsg, int, SOCKET, WSAMSG*, DWORD, DWORD*, OVERLAPPED*, LPCOMPLETION)                                      \
    X(WSAPoll, int, WSAPOLLFD*, u_long, int)                                                                           \
    X(WSARecvEx, int, SOCKET, char*, int, int*)

// Each variable and its stub (a constant pointer to the stub function; __WSAFDIsSet's
// variable is WSAFDIsSet, since C++ reserves names with two underscores).
#define KX_DECLARE_EXPORT(name, exportName, R, ...)                                                                    \
    extern R (*const Stub_##name)(__VA_ARGS__);                                                                        \
    extern TWinsockFunction<R(__VA_ARGS__)> name;
// The extension list has no export name column, hence a second macro. The entry for DisconnectEx
// becomes Stub_DisconnectEx and the variable DisconnectEx, both with the parameters SOCKET,
// OVERLAPPED*, DWORD, DWORD. The extern on the stub pointer is needed because a const object at
// namespace scope would otherwise be private to each source file.
#define KX_DECLARE_EXTENSION(name, R, ...)                                                                             \
    extern R (*const Stub_##name)(__VA_ARGS__);                                                                        \
    extern TWinsockFunction<R(__VA_ARGS__)> name;
// A new export needs just its line in the list, since the declaration, name, stub, variable and
// reset are all generated from it. A new extension also needs a definition in the source file,
// with its GUID or a stub of its own. An entry without parameter types, such as WSACleanup,
// becomes a function without arguments. WSASocket and WSASocketA look up the same export but are
// separate variables, each bound by its own first call.
KX_WINSOCK_EXPORTS(KX_DECLARE_EXPORT)
KX_WINSOCK_EXTENSIONS(KX_DECLARE_EXTENSION)
#undef KX_DECLARE_EXPORT
#undef KX_DECLARE_EXTENSION

// Empty until the first AcceptEx fills it; called before that it raises 10022.
extern TWinsockFunction<void(void*, DWORD, DWORD, DWORD, sockaddr**, int*, sockaddr**, int*)> GetAcceptExSockaddrs;

// The extension identifiers Winsock publishes.
extern const GUID WSAID_ACCEPTEX;
// Requested inside the first AcceptEx call with the listening socket, because GetAcceptExSockaddrs
// takes no socket that could be used for a lookup.
extern const GUID WSAID_GETACCEPTEXSOCKADDRS;
// The lookup uses the socket passed to ConnectEx itself. Winsock requires that socket to be bound
// before ConnectEx is called on it.
extern const GUID WSAID_CONNECTEX;
extern const GUID WSAID_DISCONNECTEX;
extern const GUID WSAID_WSARECVMSG;
extern const GUID WSAID_TRANSMITPACKETS;
extern const GUID WSAID_WSASENDMSG;
// Used by a stub of its own, since WSAPoll receives an array and not a socket. Called for the
// first time with a null array or a count of 0, it raises 10022.
extern const GUID WSAID_WSAPOLL;

} // namespace kxWinSocket

// Null means that Winsock is not available yet, and a stub of an ordinary export then raises
// 10093. A failed start sets it back to null, so a handle found here after InitializeWinSock has
// returned belongs to a started library.
extern win::HMODULE GWinsockLibrary;
// Stays null until the first WSARecvEx call loads MSWSOCK.DLL. InitializeStubs does not clear it,
// so when WSARecvEx is bound again the loaded library is reused.
extern win::HMODULE GMswsockLibrary;

// Must succeed before the first call of a function from the export list. While the library is
// loaded, further calls return at once and do not start Winsock a second time, so calls need not
// be counted. Failure to load, to start or to get version 2.2 raises EkxWinsockStubError, and a
// later call may try again.
void InitializeWinSock();
// The pointer Winsock hands out for the socket and extension GUID.
void* FixupStubEx(win::SOCKET Socket, const char* Name, const win::GUID& Guid);
// Every variable that has a stub back on it.
void InitializeStubs();

// The IPv6 any-address and loopback constants of the binding. Their names are the system
// headers' too (as objects and macros), so they live in the binding's namespace and the
// macros are put aside while they are declared.
namespace kxWinSocket {
#pragma push_macro("IN6ADDR_ANY_INIT")
#pragma push_macro("IN6ADDR_LOOPBACK_INIT")
#undef IN6ADDR_ANY_INIT
#undef IN6ADDR_LOOPBACK_INIT
// All 16 bytes are zero, which static storage already guarantees before kxWinSocketInitialization
// runs. The array is writable, so code that uses it must take care not to change it.
extern uint8_t in6addr_any[16];
// Holds ::1 only after kxWinSocketInitialization. Until then it is all zero and cannot be told
// from the any-address.
extern uint8_t in6addr_loopback[16];
// The parameter is a reference to an array of exactly 16 bytes, so a shorter buffer or a bare
// pointer does not compile.
void IN6ADDR_ANY_INIT(uint8_t (&Address)[16]);
// Clears the whole address before setting the last byte to 1, so earlier contents do not matter.
// IPv6 addresses are stored with the highest byte first, which puts the 1 of ::1 at index 15.
void IN6ADDR_LOOPBACK_INIT(uint8_t (&Address)[16]);
#pragma pop_macro("IN6ADDR_ANY_INIT")
#pragma pop_macro("IN6ADDR_LOOPBACK_INIT")
} // namespace kxWinSocket

// Needed before in6addr_loopback is used. The function variables do not depend on it, as they
// already start at their stubs; running it later puts bound ones back, and they are looked up
// again on their next call.
void kxWinSocketInitialization();
// Bound variables remain callable after this, because it neither resets them nor frees a library.
void kxWinSocketFinalization();
