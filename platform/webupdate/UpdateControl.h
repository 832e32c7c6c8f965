// The control file of an update: an ini text that names the version, the what's-new text
// and the files of the update, with a detached Ed25519 signature over its exact bytes.
//
//   [Update]
//   Version=4.0.1.0           offered version (four dotted numbers)
//   VersionFile=klingelwarte  optional: the installed file whose version is compared
//   WhatsNew=whatsnew.txt     optional text shown before the download, with
//   WhatsNewSize=..., WhatsNewSHA256=...
//   Restart=1                 the updated program must be started again
//   Info=https://...          optional page offered after the install
//   Files=2                   number of [FileN] sections
//   [File1]
//   URL=app.cab               address, relative to the control file's folder or absolute
//   Target=.                  relative to the program folder: the file, or for a cabinet
//                             the folder its entries go to
//   Size=1234                 exact size in bytes
//   SHA256=<64 hex digits>
//   CAB=1                     a cabinet to unpack
//   Description=Programmdateien
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace webupdate {

// A refused update: the message says why, in the user's language.
class UpdateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TUpdateVersion {
    uint16_t Major = 0, Minor = 0, Release = 0, Build = 0;
    auto operator<=>(const TUpdateVersion&) const = default;
    std::string Text() const;
};
// Dotted numbers, missing parts 0; nullopt when a part is not a 16-bit number.
std::optional<TUpdateVersion> ParseVersion(std::string_view Text);

struct TUpdateItem {
    std::string URL;
    std::string Target; // normalised relative path, "" for the program folder itself
    int64_t Size = 0;
    std::string SHA256; // lower-case hex
    bool Cabinet = false;
    std::string Description;
};

struct TUpdateControl {
    TUpdateVersion Version;
    std::string VersionFile;
    std::string WhatsNewURL;
    int64_t WhatsNewSize = 0;
    std::string WhatsNewSHA256;
    bool Restart = false;
    std::string InfoURL;
    std::vector<TUpdateItem> Files;
};

// Reads a verified control file; raises UpdateError on a missing or malformed entry.
TUpdateControl ParseControlFile(std::string_view Text);

// A relative path of the update (backslashes or slashes): its parts joined by "/", "." and
// empty parts dropped. nullopt for an absolute path, a drive, "..", or a control character.
std::optional<std::string> NormaliseRelativePath(std::string_view Path);

// True when Signature is a valid Ed25519 signature of Data by the public key in the PEM
// file. Raises UpdateError when the key cannot be read or is no Ed25519 key.
bool VerifySignature(std::string_view Data, std::string_view Signature, const std::string& PublicKeyFile);

// The public key file: KX_UPDATE_KEY when set, else "update-key.pem" beside the program.
std::string UpdateKeyFile();

// SHA-256 of a byte stream, fed in pieces.
class TSha256 {
public:
    TSha256();
    ~TSha256();
    TSha256(const TSha256&) = delete;
    TSha256& operator=(const TSha256&) = delete;
    void Add(const void* Data, size_t Size);
    // Lower-case hex; the object cannot be fed afterwards.
    std::string Finish();

private:
    struct Context;
    Context* FContext;
};

} // namespace webupdate
