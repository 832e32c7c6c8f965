// Downloads of the update on libcurl: http, https and ftp only (redirects too), TLS peers
// verified against the system's certificates and those of KX_CA_FILE, optional proxy and
// credentials. A download goes to a new private file and is checked against its size and
// SHA-256 as it arrives.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace webupdate {

struct TTransferSettings {
    std::string UserID, Password;
    std::string Proxy, ProxyUserID, ProxyPassword;
    std::string Agent;
    int32_t Port = 0; // ftp addresses without a port of their own
    bool FTPPassive = true;
};

// Called while data arrives (position, size); answers false to stop the transfer.
using TTransferProgress = std::function<bool(int64_t Pos, int64_t Size)>;

// The data of an address, at most Limit bytes; UpdateError on any failure. ErrCode gets
// libcurl's code (0 when it was not libcurl that failed).
std::string DownloadText(const std::string& URL, const TTransferSettings& Settings, int64_t Limit,
                         int32_t& ErrCode);

// Writes the address's data into FileName (created new, mode 0600) and checks that it has
// exactly Size bytes with that SHA-256; UpdateError otherwise.
void DownloadFile(const std::string& URL, const TTransferSettings& Settings, const std::string& FileName, int64_t Size,
                  const std::string& SHA256, const TTransferProgress& Progress, int32_t& ErrCode);

// Whether an address uses one of the allowed schemes (case ignored).
bool IsAllowedAddress(const std::string& URL);
// An address relative to the folder of Base (an absolute one stays as it is).
std::string ResolveAddress(const std::string& Base, const std::string& Address);

} // namespace webupdate
