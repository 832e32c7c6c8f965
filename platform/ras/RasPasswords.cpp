/*
 * Saves and finds passwords by phonebook and entry, in the secret store or, when a save there
 * fails, in a map of this process. Loading asks the map first and then the store; a save the store
 * took erases the map's copy. AttributesOf builds the key that both places share. The mutex guards
 * the map alone, and the store's blocking calls run outside it.
 */
#include "platform/ras/RasPasswords.h"

#include "platform/win/CodePage.h"

#include <libsecret/secret.h>

#include <map>
#include <mutex>
#include <utility>

namespace ras {

namespace {

const SecretSchema* Schema() {
    static const SecretSchema schema = [] {
        // Zeroing the struct leaves a null name after the two attributes, which is how libsecret
        // finds the end of the list.
        SecretSchema s{};
        s.name = "org.velanti.ras.EntryPassword";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"phonebook", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"entry", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &schema;
}

// The store's attributes: the phonebook's path and the entry's upper-cased name, both
// UTF-8. A path that is no UTF-8 has no place in the store.
struct Attributes {
    std::string Phonebook;
    std::string Entry;
    bool Valid = false;
};

Attributes AttributesOf(const std::string& Phonebook, const std::string& Entry) {
    std::string key = Entry;
    // Works byte by byte, so it has to come before the conversion to UTF-8: "büro" and "Büro" both
    // become "BÜRO" and share one password.
    for (auto& c : key)
        c = char(win::CharUpper1252(static_cast<unsigned char>(c)));
    Attributes a{Phonebook, win::AnsiToUtf8(key)};
    // The path is later passed with c_str(), where an embedded zero byte would cut it short. An
    // invalid path still serves as a key of the process map.
    a.Valid = g_utf8_validate(Phonebook.data(), gssize(Phonebook.size()), nullptr) &&
              Phonebook.find('\0') == std::string::npos;
    return a;
}

// Passwords the store did not take, by phonebook and entry key.
std::mutex GLock;
std::map<std::pair<std::string, std::string>, std::string> GProcessPasswords;

void Forget(GError*& Error) {
    if (Error)
        g_error_free(Error);
    Error = nullptr;
}

bool StoreSecret(const Attributes& A, const std::string& Entry, const std::string& Password) {
    if (!A.Valid)
        return false;
    const std::string label = "DFÜ-Verbindung \"" + win::AnsiToUtf8(Entry) + "\"";
    const std::string secret = win::AnsiToUtf8(Password);
    GError* error = nullptr;
    const gboolean stored =
        secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr, &error,
                                   "phonebook", A.Phonebook.c_str(), "entry", A.Entry.c_str(), nullptr);
    Forget(error);
    return stored;
}

// A failed call, an unusable path and a missing password all give nullopt, since the error is
// dropped.
std::optional<std::string> LookupSecret(const Attributes& A) {
    if (!A.Valid)
        return std::nullopt;
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(Schema(), nullptr, &error, "phonebook", A.Phonebook.c_str(), "entry",
                                                A.Entry.c_str(), nullptr);
    Forget(error);
    if (!secret)
        return std::nullopt;
    std::string password = win::Utf8ToAnsi(secret);
    secret_password_free(secret); // wipes the copy
    return password;
}

void ClearSecret(const Attributes& A) {
    if (!A.Valid)
        return;
    GError* error = nullptr;
    secret_password_clear_sync(Schema(), nullptr, &error, "phonebook", A.Phonebook.c_str(), "entry", A.Entry.c_str(),
                               nullptr);
    Forget(error);
}

} // namespace

std::optional<std::string> LoadEntryPassword(const std::string& Phonebook, const std::string& Entry) {
    const Attributes a = AttributesOf(Phonebook, Entry);
    {
        // One the store did not take is the latest saved.
        std::lock_guard<std::mutex> guard(GLock);
        if (auto it = GProcessPasswords.find({a.Phonebook, a.Entry}); it != GProcessPasswords.end())
            return it->second;
    }
    return LookupSecret(a);
}

void SaveEntryPassword(const std::string& Phonebook, const std::string& Entry, const std::string& Password) {
    const Attributes a = AttributesOf(Phonebook, Entry);
    const bool stored = !Password.empty() && StoreSecret(a, Entry, Password);
    if (Password.empty())
        ClearSecret(a);
    std::lock_guard<std::mutex> guard(GLock);
    // A copy left by an earlier failed save has to go, or LoadEntryPassword would return it ahead
    // of the newer one in the store.
    if (Password.empty() || stored)
        GProcessPasswords.erase({a.Phonebook, a.Entry});
    else
        GProcessPasswords[{a.Phonebook, a.Entry}] = Password;
}

void MoveEntryPassword(const std::string& Phonebook, const std::string& OldEntry, const std::string& NewEntry) {
    const std::optional<std::string> password = LoadEntryPassword(Phonebook, OldEntry);
    if (!password)
        return;
    // Removal comes first because names that differ only in case share a key: after renaming
    // "büro" to "Büro", a later removal would delete the password just saved.
    SaveEntryPassword(Phonebook, OldEntry, "");
    SaveEntryPassword(Phonebook, NewEntry, *password);
}

} // namespace ras
