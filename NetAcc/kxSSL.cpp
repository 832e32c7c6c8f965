/*
 * Loads OpenSSL at run time, binds four of its functions to global pointers and writes through
 * them. After LoadSSL either all four pointers are set or none is. SSLWrite turns a failure into
 * -1 and builds its text with GetError, which takes the detail from OpenSSL's error queue.
 */
#include "NetAcc/kxSSL.h"

TkxSSLLibraryHandles SSLLibraryHandles;
TkxSSLWrite fSSL_write = nullptr;
TkxSSLGetError fSSL_get_error = nullptr;
TkxERRGetError fERR_get_error = nullptr;
TkxERRErrorStringN fERR_error_string_n = nullptr;
std::string DefaultCipherList;

namespace {

// One per thread, so a failure elsewhere can't replace the text before it is read. A successful
// write doesn't clear it.
thread_local std::string tLastSSLError;

constexpr size_t kErrorTextLimit = 121;

template <class F> F Bind(win::HMODULE Module, const char* Name) {
    return reinterpret_cast<F>(win::GetProcAddress(Module, Name));
}

void Forget() {
    fSSL_write = nullptr;
    fSSL_get_error = nullptr;
    fERR_get_error = nullptr;
    fERR_error_string_n = nullptr;
}

} // namespace

bool LoadSSL() {
    // One pointer can stand for all four, because a partial load is undone below.
    if (fSSL_write)
        return true;
    SSLLibraryHandles.Crypto = win::LoadLibraryA("libcrypto.so.3");
    SSLLibraryHandles.SSL = win::LoadLibraryA("libssl.so.3");
    if (SSLLibraryHandles.SSL && SSLLibraryHandles.Crypto) {
        fSSL_write = Bind<TkxSSLWrite>(SSLLibraryHandles.SSL, "SSL_write");
        fSSL_get_error = Bind<TkxSSLGetError>(SSLLibraryHandles.SSL, "SSL_get_error");
        fERR_get_error = Bind<TkxERRGetError>(SSLLibraryHandles.Crypto, "ERR_get_error");
        fERR_error_string_n = Bind<TkxERRErrorStringN>(SSLLibraryHandles.Crypto, "ERR_error_string_n");
    }
    if (fSSL_write && fSSL_get_error && fERR_get_error && fERR_error_string_n)
        return true;
    FreeSSL();
    return false;
}

void FreeSSL() {
    // The pointers go first, so none is left pointing into an unloaded library.
    Forget();
    if (SSLLibraryHandles.SSL)
        win::FreeLibrary(SSLLibraryHandles.SSL);
    if (SSLLibraryHandles.Crypto)
        win::FreeLibrary(SSLLibraryHandles.Crypto);
    SSLLibraryHandles = {};
}

std::string GetError(const std::string& Operation) {
    (void)Operation;
    // ERR_get_error also removes the entry, so a second call reports the next error.
    unsigned long code = fERR_get_error ? fERR_get_error() : 0;
    if (code == 0)
        return ".";
    char buffer[256] = {};
    fERR_error_string_n(code, buffer, sizeof buffer);
    std::string text(buffer);
    if (text.size() > kErrorTextLimit)
        text.resize(kErrorTextLimit);
    return ": " + text;
}

int SSLWrite(TkxSSLSession* Session, const void* Data, int Length) {
    if (!fSSL_write || !Session || !Session->Handle) {
        tLastSSLError = "SSL_write: SSL-Bibliothek nicht geladen";
        return -1;
    }
    int result = fSSL_write(Session->Handle, Data, Length);
    int code = fSSL_get_error(Session->Handle, result);
    if (code == 0)
        return result;
    std::string operation = code == 5 && result < 0 ? "SSL_write (SSL_ERROR_SYSCALL)" : "SSL_write";
    std::string detail = GetError(operation);
    // A "." means the queue was empty, so the code itself is reported: code 2 gives "SSL_write
    // (SSL-Fehler 2).".
    if (code != 1 && !(code == 5 && result < 0) && detail == ".")
        detail = " (SSL-Fehler " + std::to_string(code) + ").";
    tLastSSLError = operation + detail;
    return -1;
}

int SSLWriteBuffer(TkxSSLSession* Session, const void* Buffer, int Length) {
    return SSLWrite(Session, Buffer, Length);
}

const std::string& LastSSLError() {
    return tLastSSLError;
}

void kxSSLInitialization() {
    SSLLibraryHandles = {};
    DefaultCipherList = "HIGH";
}

void kxSSLFinalization() {
    FreeSSL();
    DefaultCipherList.clear();
}
