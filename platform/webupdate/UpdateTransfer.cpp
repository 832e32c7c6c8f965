/*
 * Fetches addresses through libcurl into a Sink, whose Write function decides where the bytes go:
 * into a bounded string or into a file that is hashed on the way. Both download functions prepare
 * a Sink and hand it to transfer, which blocks until the end while libcurl calls onData and
 * onProgress. A failure leaves as an UpdateError, with the error code stored beforehand so that
 * the caller can still report it after catching.
 */
#include "platform/webupdate/UpdateTransfer.h"

#include "platform/webupdate/UpdateControl.h"
#include "platform/win/File.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace webupdate {

namespace {

// Applies to the first address and to redirects. IsAllowedAddress has its own list of schemes, so
// a change here must be made there too.
constexpr const char* kProtocols = "http,https,ftp";

void globalInit() {
    static std::once_flag once;
    // Concurrent first transfers wait here until the single initialisation is done.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Adds the certificates of KX_CA_FILE to those libcurl has loaded already.
CURLcode addTrustedCertificates(CURL*, void* sslctx, void*) {
    const char* file = std::getenv("KX_CA_FILE");
    if (!file || !*file)
        return CURLE_OK;
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslctx));
    // A named file that cannot be loaded fails the connection instead of being passed over.
    return X509_STORE_load_file(store, file) == 1 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

// State shared by the callbacks of one transfer. Expected is -1 when the size is unknown, which
// switches off the size check. TooLarge lets transfer tell an oversized file from a failed write,
// since libcurl sees both as a refused block.
struct Sink {
    std::function<bool(const char*, size_t)> Write;
    TTransferProgress Progress;
    int64_t Expected = -1;
    int64_t Received = 0;
    bool TooLarge = false;
};

// Returning anything other than n makes libcurl abort. With 1000 bytes expected and 900 received,
// a block of 200 raises the count to 1100 and is refused before Write sees any of it.
size_t onData(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const size_t n = size * count;
    sink->Received += int64_t(n);
    if (sink->Expected >= 0 && sink->Received > sink->Expected) {
        sink->TooLarge = true;
        return 0;
    }
    return sink->Write(data, n) ? n : 0;
}

// Reports the sink's own counts instead of libcurl's, and a non-zero answer ends the transfer as
// CURLE_ABORTED_BY_CALLBACK.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* sink = static_cast<Sink*>(user);
    if (sink->Progress && !sink->Progress(sink->Received, sink->Expected))
        return 1;
    return 0;
}

bool isFtp(const std::string& url) {
    return url.size() > 6 && strncasecmp(url.c_str(), "ftp://", 6) == 0;
}

// Runs one transfer into the sink; UpdateError on failure.
void transfer(const std::string& url, const TTransferSettings& s, Sink& sink, int32_t& errCode) {
    // Cleared first, so a failure before libcurl runs is reported with code 0.
    errCode = 0;
    if (!IsAllowedAddress(url))
        throw UpdateError("Die Adresse verwendet kein erlaubtes Protokoll (http, https, ftp).");
    globalInit();
    // Frees the handle on each path out, including the exceptions below.
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl)
        throw UpdateError("Die Übertragung konnte nicht vorbereitet werden.");
    CURL* c = curl.get();
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, kProtocols);
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, kProtocols);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    // Makes an HTTP status of 400 or above a failure, so the server's error page is not taken for
    // the file.
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    // Keeps libcurl from using signals for timeouts, which would disturb a program with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
    // A stalled server ends the transfer: less than one byte a second for a minute.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, &addTrustedCertificates);
    if (!s.Agent.empty())
        curl_easy_setopt(c, CURLOPT_USERAGENT, s.Agent.c_str());
    if (!s.UserID.empty() || !s.Password.empty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, s.UserID.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, s.Password.c_str());
        curl_easy_setopt(c, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC | CURLAUTH_DIGEST));
    }
    if (!s.Proxy.empty()) {
        curl_easy_setopt(c, CURLOPT_PROXY, s.Proxy.c_str());
        if (!s.ProxyUserID.empty() || !s.ProxyPassword.empty()) {
            curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, s.ProxyUserID.c_str());
            curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, s.ProxyPassword.c_str());
        }
    }
    if (isFtp(url)) {
        if (s.Port > 0 && url.find(':', 6) == std::string::npos)
            curl_easy_setopt(c, CURLOPT_PORT, long(s.Port));
        // "-" selects active mode with the machine's default address.
        if (!s.FTPPassive)
            curl_easy_setopt(c, CURLOPT_FTPPORT, "-");
    }
    // Rejects a file whose announced size is too large before its data flows; onData covers
    // servers that announce no size.
    if (sink.Expected >= 0)
        curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(sink.Expected));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &onData);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    // Progress calls are off by default, and onProgress would not run without this.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &sink);
    const CURLcode rc = curl_easy_perform(c);
    if (rc == CURLE_OK)
        return;
    errCode = int32_t(rc);
    long response = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response);
    // Checked before the other causes because the server's own answer says more. FTP replies
    // arrive here as well, for example 550.
    if (response >= 400)
        throw UpdateError("Der Server meldet den Fehler " + std::to_string(response) + ".");
    if (sink.TooLarge || rc == CURLE_FILESIZE_EXCEEDED)
        throw UpdateError("Die Datei ist größer als angegeben.");
    if (rc == CURLE_ABORTED_BY_CALLBACK)
        throw UpdateError("Die Übertragung wurde abgebrochen.");
    // libcurl's text names neither the address nor the credentials.
    throw UpdateError(std::string("Die Übertragung ist fehlgeschlagen: ") + (*error ? error : curl_easy_strerror(rc)));
}

} // namespace

bool IsAllowedAddress(const std::string& URL) {
    for (const char* scheme : {"http://", "https://", "ftp://"})
        if (strncasecmp(URL.c_str(), scheme, std::strlen(scheme)) == 0)
            return true;
    return false;
}

std::string ResolveAddress(const std::string& Base, const std::string& Address) {
    if (Address.find("://") != std::string::npos)
        return Address;
    // The query is cut off first, so a slash inside it is not taken for a folder. With Address
    // "app.cab", a Base of "h/dir/a.ini?v=1/2" gives "h/dir/app.cab", and a bare "h" gives
    // "h/app.cab".
    const size_t cut = Base.find_first_of("?#");
    const std::string path = Base.substr(0, cut);
    const size_t slash = path.rfind('/');
    const size_t hostEnd = path.find('/', path.find("://") == std::string::npos ? 0 : path.find("://") + 3);
    if (slash == std::string::npos || hostEnd == std::string::npos || slash < hostEnd)
        return path + "/" + Address;
    return path.substr(0, slash + 1) + Address;
}

std::string DownloadText(const std::string& URL, const TTransferSettings& Settings, int64_t Limit, int32_t& ErrCode) {
    std::string data;
    Sink sink;
    sink.Expected = -1;
    sink.Write = [&](const char* p, size_t n) {
        // Exactly Limit bytes are still accepted. A block beyond that is refused whole, and
        // transfer then raises the error.
        if (int64_t(data.size() + n) > Limit)
            return false;
        data.append(p, n);
        return true;
    };
    transfer(URL, Settings, sink, ErrCode);
    return data;
}

void DownloadFile(const std::string& URL, const TTransferSettings& Settings, const std::string& FileName, int64_t Size,
                  const std::string& SHA256, const TTransferProgress& Progress, int32_t& ErrCode) {
    const int fd = ::open(FileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw UpdateError("Die temporäre Datei konnte nicht angelegt werden: " + std::string(std::strerror(errno)));
    // Closes the descriptor on success and on every exception. The file itself stays behind on
    // failure, so removing it is left to the owner of its folder.
    std::unique_ptr<int, void (*)(int*)> closer(new int(fd), [](int* f) {
        ::close(*f);
        delete f;
    });
    TSha256 hash;
    Sink sink;
    sink.Expected = Size;
    sink.Progress = Progress;
    // Hashes the same bytes it writes, so the file need not be read again.
    sink.Write = [&](const char* p, size_t n) {
        hash.Add(p, n);
        return win::WriteOpenFile(fd, std::string_view(p, n), "DownloadFile", FileName);
    };
    transfer(URL, Settings, sink, ErrCode);
    // Excess data has already stopped the transfer; this catches a short file, such as 900 of 1000
    // bytes.
    if (sink.Received != Size)
        throw UpdateError("Die Datei hat nicht die angegebene Größe.");
    // The comparison is exact, so the expected value must be lower-case hex.
    if (hash.Finish() != SHA256)
        throw UpdateError("Die Prüfsumme der Datei stimmt nicht.");
}

} // namespace webupdate
