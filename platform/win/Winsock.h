// Winsock 2 of the Windows API subset: the built-in module "ws2_32.dll" (Module.h), whose
// exports bear the Winsock names and take Winsock's record layouts, option numbers and
// error codes, on Linux sockets. Only what the network library's socket stack and its
// extension-pointer binding use is exported; handles are 32-bit, as Winsock's SOCKET.
// Sockets are close-on-exec and never raise SIGPIPE. This header declares the Winsock
// shapes; the functions are reached through LoadLibraryA and GetProcAddress only.
#pragma once

#include "platform/win/Module.h"
#include "platform/win/Types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace win {

using SOCKET = uint32_t;
using u_short = uint16_t;
using u_long = uint32_t;
constexpr SOCKET INVALID_SOCKET = 0xFFFFFFFFu;
constexpr int SOCKET_ERROR = -1;

constexpr int WSA_AF_INET = 2;
constexpr int WSA_SOCK_STREAM = 1;
constexpr int WSA_SOCK_DGRAM = 2;
constexpr int WSA_IPPROTO_TCP = 6;
constexpr int WSA_IPPROTO_UDP = 17;
constexpr int WSA_SOL_SOCKET = 0xFFFF;
constexpr int WSA_SO_REUSEADDR = 0x0004;
constexpr int WSA_SO_KEEPALIVE = 0x0008;
constexpr int WSA_SO_BROADCAST = 0x0020;
constexpr int WSA_SO_LINGER = 0x0080;
constexpr int WSA_SO_SNDBUF = 0x1001;
constexpr int WSA_SO_RCVBUF = 0x1002;
constexpr int WSA_SO_SNDTIMEO = 0x1005;
constexpr int WSA_SO_RCVTIMEO = 0x1006;
constexpr int WSA_SO_ERROR = 0x1007;
constexpr int WSA_SO_TYPE = 0x1008;
constexpr int WSA_TCP_NODELAY = 0x0001;
constexpr int32_t WSA_FIONBIO = int32_t(0x8004667Eu);
constexpr int32_t WSA_FIONREAD = 0x4004667F;
constexpr DWORD SIO_GET_EXTENSION_FUNCTION_POINTER = 0xC8000006;
constexpr int WSA_FD_SETSIZE = 64;

constexpr int WSAEINTR = 10004;
constexpr int WSAEBADF = 10009;
constexpr int WSAEACCES = 10013;
constexpr int WSAEFAULT = 10014;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEMFILE = 10024;
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAEINPROGRESS = 10036;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAENOPROTOOPT = 10042;
constexpr int WSAEOPNOTSUPP = 10045;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSASYSNOTREADY = 10091;
constexpr int WSAVERNOTSUPPORTED = 10092;
constexpr int WSANOTINITIALISED = 10093;
constexpr int WSAHOST_NOT_FOUND = 11001;
constexpr int WSATRY_AGAIN = 11002;
constexpr int WSANO_RECOVERY = 11003;
constexpr int WSANO_DATA = 11004;

struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
    char szDescription[257];
    char szSystemStatus[129];
};

struct in_addr {
    uint32_t s_addr;
};
struct sockaddr {
    u_short sa_family;
    char sa_data[14];
};
struct sockaddr_in {
    short sin_family;
    u_short sin_port;
    in_addr sin_addr;
    char sin_zero[8];
};
static_assert(sizeof(sockaddr_in) == 16);

struct fd_set {
    uint32_t fd_count;
    SOCKET fd_array[WSA_FD_SETSIZE];
};
// Windows' long is 32 bits.
struct timeval {
    int32_t tv_sec;
    int32_t tv_usec;
};
struct linger {
    u_short l_onoff;
    u_short l_linger;
};

struct hostent {
    char* h_name;
    char** h_aliases;
    short h_addrtype;
    short h_length;
    char** h_addr_list;
};
struct servent {
    char* s_name;
    char** s_aliases;
    char* s_proto;
    short s_port;
};
struct protoent {
    char* p_name;
    char** p_aliases;
    short p_proto;
};


struct OVERLAPPED;
struct TRANSMIT_FILE_BUFFERS {
    LPVOID Head;
    DWORD HeadLength;
    LPVOID Tail;
    DWORD TailLength;
};
using LPWSAOVERLAPPED_COMPLETION_ROUTINE = void (*)(DWORD dwError, DWORD cbTransferred, OVERLAPPED* overlapped,
                                                    DWORD dwFlags);

// {B5367DF0-CBAC-11CF-95CA-00805F48A192}
constexpr GUID WSAID_TRANSMITFILE = {0xB5367DF0, 0xCBAC, 0x11CF, {0x95, 0xCA, 0x00, 0x80, 0x5F, 0x48, 0xA1, 0x92}};

// The exports of the built-in "ws2_32.dll", and whether it is there; the module table
// registers it with the other built-in modules.
std::vector<ModuleExport> WinsockExports();
bool WinsockModuleAvailable();

// ---- Test setters ----

// Makes "ws2_32.dll" missing (LoadLibraryA fails with ERROR_MOD_NOT_FOUND) while set.
void SetWinsockModuleMissing(bool missing);
// WSAStartup fails with this code while it is not 0.
void SetWinsockStartupFailure(int code);
// The number of successful WSAStartup calls not yet cleaned up.
int WinsockStartupCount();
// The name look-ups of gethostbyname and gethostbyaddr: Forward gives the IPv4 addresses
// (network order) and the official name of a host, Reverse the name of an address; each
// answers 0 or a Winsock error (11001 ...). Empty functions restore the system's resolver.
struct WinsockResolver {
    std::function<int(const std::string& host, std::vector<uint32_t>& addresses, std::string& officialName)> Forward;
    std::function<int(uint32_t address, std::string& name)> Reverse;
};
void SetWinsockResolver(WinsockResolver resolver);
// The last time-out select was given, in milliseconds (-1 for none): the select tests look
// at what arrived instead of timing the wait.
int64_t LastSelectTimeoutForTesting();

} // namespace win
