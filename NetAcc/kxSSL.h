// The SSL library handles and the SSL write. The library (OpenSSL 3: libssl.so.3 and
// libcrypto.so.3) is loaded at run time by LoadSSL; the network library never links it.
// Sessions are opened by their owner, who also checks the peer's certificate and host
// name; the library only writes through a session it is given.
#pragma once

#include "Runtime/kxException.h"
#include "platform/win/Module.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct TkxSSLLibraryHandles {
    win::HMODULE SSL = nullptr;
    win::HMODULE Crypto = nullptr;
};
extern TkxSSLLibraryHandles SSLLibraryHandles;

// The four bound functions; null until LoadSSL binds them.
using TkxSSLWrite = int (*)(void* SSL, const void* Data, int Length);
using TkxSSLGetError = int (*)(const void* SSL, int Result);
using TkxERRGetError = unsigned long (*)();
using TkxERRErrorStringN = void (*)(unsigned long Code, char* Buffer, size_t Length);
extern TkxSSLWrite fSSL_write;
extern TkxSSLGetError fSSL_get_error;
extern TkxERRGetError fERR_get_error;
extern TkxERRErrorStringN fERR_error_string_n;

extern std::string DefaultCipherList;

// An open SSL session of a connection; Handle is the library's SSL object.
struct TkxSSLSession {
    void* Handle = nullptr;
};

// A failed SSL write, with the library's detail.
class EkxSSLError : public EkxTCPConnectionError {
public:
    using EkxTCPConnectionError::EkxTCPConnectionError;
};

// Loads the two libraries and binds the four functions; false (nothing kept) when one is
// missing.
bool LoadSSL();
void FreeSSL();
// The written count, or -1 for any SSL error; the error's text is then LastSSLError().
int SSLWrite(TkxSSLSession* Session, const void* Data, int Length);
int SSLWriteBuffer(TkxSSLSession* Session, const void* Buffer, int Length);
// ": " and the library's text of the first queued error (at most 121 characters), or ".".
std::string GetError(const std::string& Operation);
// The operation and detail of the calling thread's last failed SSLWrite.
const std::string& LastSSLError();

void kxSSLInitialization();
void kxSSLFinalization();
