/*
 * Reads an update's control file into a TUpdateControl and provides the path, signature and hash
 * functions that go with it. ParseControlFile has parseIni break the text into a map of sections,
 * then fetches each field by its lower-case names and tests those with a fixed form. A field that
 * fails ends the parse with UpdateError, so a caller gets a complete result or none. Parsing does
 * not look at a signature: VerifySignature is a separate step over the raw bytes.
 */
#include "platform/webupdate/UpdateControl.h"

#include "platform/webupdate/UpdateInstall.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

namespace webupdate {

namespace {

std::string lower(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

// Cuts spaces and control characters, which also removes the carriage return of a CRLF line.
// Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and would be
// cut too.
std::string_view trim(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.remove_suffix(1);
    return s;
}

// Sections and keys by their lower-case names; the first occurrence of a key counts.
using IniText = std::map<std::string, std::map<std::string, std::string>>;

IniText parseIni(std::string_view text) {
    IniText ini;
    std::string section;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        // On a last line without a line break, end is npos and substr takes the rest.
        std::string_view line = trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            const size_t close = line.find(']');
            if (close == std::string_view::npos)
                throw UpdateError("Die Steuerdatei ist fehlerhaft.");
            section = lower(trim(line.substr(1, close - 1)));
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            throw UpdateError("Die Steuerdatei ist fehlerhaft.");
        // Splits at the first "=", so "k=a=b" gives the value "a=b". The section enters the map
        // with its first key, so a heading without keys counts as missing later.
        ini[section].emplace(lower(trim(line.substr(0, eq))), std::string(trim(line.substr(eq + 1))));
    }
    return ini;
}

// Answers an empty string for a missing section or key, so callers treat missing and empty alike.
std::string value(const IniText& ini, const std::string& section, const std::string& key) {
    const auto s = ini.find(section);
    if (s == ini.end())
        return {};
    const auto k = s->second.find(key);
    return k == s->second.end() ? std::string() : k->second;
}

std::optional<int64_t> number(std::string_view text) {
    int64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The whole text must be used up: "12a" fails, and so does "+5", since from_chars takes no
    // plus sign.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return v;
}

[[noreturn]] void malformed(const std::string& what) {
    throw UpdateError("Die Steuerdatei ist fehlerhaft: " + what);
}

std::string checkedHash(const std::string& text, const std::string& what) {
    // Brought to lower case, the form in which TSha256::Finish writes its digits.
    std::string hash = lower(text);
    if (hash.size() != 64 || hash.find_first_not_of("0123456789abcdef") != std::string::npos)
        malformed(what);
    return hash;
}

int64_t checkedSize(const std::string& text, const std::string& what) {
    const auto size = number(text);
    if (!size || *size < 0)
        malformed(what);
    return *size;
}

} // namespace

std::string TUpdateVersion::Text() const {
    return std::to_string(Major) + "." + std::to_string(Minor) + "." + std::to_string(Release) + "." +
           std::to_string(Build);
}

std::optional<TUpdateVersion> ParseVersion(std::string_view Text) {
    uint16_t parts[4] = {};
    Text = trim(Text);
    for (int i = 0; i < 4 && !Text.empty(); ++i) {
        const size_t dot = Text.find('.');
        const auto part = number(Text.substr(0, dot));
        if (!part || *part < 0 || *part > 0xFFFF)
            return std::nullopt;
        parts[i] = uint16_t(*part);
        if (dot == std::string_view::npos)
            Text = {};
        else if ((Text = Text.substr(dot + 1)).empty() || i == 3)
            return std::nullopt;
    }
    return TUpdateVersion{parts[0], parts[1], parts[2], parts[3]};
}

std::optional<std::string> NormaliseRelativePath(std::string_view Path) {
    // Needed because empty parts are dropped below; without this test "/a" would pass as "a".
    if (!Path.empty() && (Path.front() == '/' || Path.front() == '\\'))
        return std::nullopt;
    std::string result;
    while (true) {
        const size_t cut = Path.find_first_of("/\\");
        const std::string_view part = Path.substr(0, cut);
        // Refused and not resolved, so "a/../b" fails even though it would stay inside the folder.
        if (part == "..")
            return std::nullopt;
        for (unsigned char c : part)
            if (c < 32 || c == ':' || c == 127)
                return std::nullopt;
        // Drops empty and "." parts: "a\.\b//c" becomes "a/b/c". Input such as "" or "." gives an
        // empty string, not nullopt, and the caller decides whether that will do.
        if (!part.empty() && part != ".") {
            if (!result.empty())
                result += '/';
            result += part;
        }
        if (cut == std::string_view::npos)
            break;
        Path.remove_prefix(cut + 1);
    }
    return result;
}

TUpdateControl ParseControlFile(std::string_view Text) {
    const IniText ini = parseIni(Text);
    TUpdateControl control;
    const auto version = ParseVersion(value(ini, "update", "version"));
    if (value(ini, "update", "version").empty() || !version)
        malformed("Version");
    control.Version = *version;
    control.VersionFile = value(ini, "update", "versionfile");
    if (!control.VersionFile.empty() && !NormaliseRelativePath(control.VersionFile))
        malformed("VersionFile");
    control.WhatsNewURL = value(ini, "update", "whatsnew");
    // Size and hash are required only once there is an address.
    if (!control.WhatsNewURL.empty()) {
        control.WhatsNewSize = checkedSize(value(ini, "update", "whatsnewsize"), "WhatsNewSize");
        control.WhatsNewSHA256 = checkedHash(value(ini, "update", "whatsnewsha256"), "WhatsNewSHA256");
    }
    control.Restart = value(ini, "update", "restart") == "1";
    control.InfoURL = value(ini, "update", "info");
    const auto count = number(value(ini, "update", "files"));
    // The upper limit also bounds the loop below.
    if (!count || *count < 0 || *count > 10000)
        malformed("Files");
    // Sections count from 1 without gaps: with Files=2, File1 and File2 must exist, and a File3 is
    // ignored.
    for (int64_t i = 1; i <= *count; ++i) {
        const std::string section = "file" + std::to_string(i);
        const std::string name = "[File" + std::to_string(i) + "] ";
        if (!ini.count(section))
            malformed(name);
        TUpdateItem item;
        item.URL = value(ini, section, "url");
        if (item.URL.empty())
            malformed(name + "URL");
        item.Cabinet = value(ini, section, "cab") == "1";
        const auto target = NormaliseRelativePath(value(ini, section, "target"));
        // Only a cabinet may have an empty target, as it brings entry names of its own.
        if (!target || (target->empty() && !item.Cabinet))
            malformed(name + "Target");
        item.Target = *target;
        item.Size = checkedSize(value(ini, section, "size"), name + "Size");
        item.SHA256 = checkedHash(value(ini, section, "sha256"), name + "SHA256");
        item.Description = value(ini, section, "description");
        control.Files.push_back(std::move(item));
    }
    return control;
}

// Throws when the key file is missing or holds another kind of key; a signature that does not
// match, or has the wrong length, gives false.
bool VerifySignature(std::string_view Data, std::string_view Signature, const std::string& PublicKeyFile) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(PublicKeyFile.c_str(), "rb"), &std::fclose);
    if (!file)
        throw UpdateError("Der öffentliche Schlüssel für Aktualisierungen fehlt: " + PublicKeyFile);
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key(PEM_read_PUBKEY(file.get(), nullptr, nullptr, nullptr),
                                                        &EVP_PKEY_free);
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519)
        throw UpdateError("Der öffentliche Schlüssel für Aktualisierungen ist kein Ed25519-Schlüssel: " +
                          PublicKeyFile);
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 hashes internally, so no digest is named here, and the data must be passed whole in
    // one call.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // The result can be 0 or negative on failure, so only 1 counts as a match.
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(Signature.data()), Signature.size(),
                            reinterpret_cast<const unsigned char*>(Data.data()), Data.size()) == 1;
}

std::string UpdateKeyFile() {
    if (const char* set = std::getenv("KX_UPDATE_KEY"); set && *set)
        return set;
    return ProgramFolder() + "/update-key.pem";
}

struct TSha256::Context {
    EVP_MD_CTX* Ctx = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(Ctx); }
};

TSha256::TSha256() : FContext(new Context) {
    EVP_DigestInit_ex(FContext->Ctx, EVP_sha256(), nullptr);
}

TSha256::~TSha256() {
    delete FContext;
}

// May be called repeatedly; the hash is that of the pieces joined in call order.
void TSha256::Add(const void* Data, size_t Size) {
    EVP_DigestUpdate(FContext->Ctx, Data, Size);
}

// Ends the calculation, so it is called once, after the last Add.
std::string TSha256::Finish() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(FContext->Ctx, digest, &length);
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: the byte 0x0F becomes "0f". The 32 bytes of SHA-256 give the 64 digits
        // checkedHash asks for.
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

} // namespace webupdate
