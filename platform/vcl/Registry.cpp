/*
 * Reads typed values from the registry, one open key at a time. Open resolves the key's name with
 * ResolvedPath and swaps in the new handle only once it is open. The value functions share Query,
 * which fetches the raw bytes and the type; the readers then check the type and convert.
 * FCurrentKey and FCurrentPath belong together: Open sets both and CloseKey empties both. With no
 * key open, Query reads from the root key itself.
 */
#include "platform/vcl/Registry.h"

namespace vcl {

const TResStringRec SRegGetDataFailed{"Die Daten von '%s' konnten nicht gelesen werden"};
const TResStringRec SInvalidRegType{"Ungültiger Datentyp für '%s'"};

namespace {

TRegDataType DataTypeOf(win::DWORD Type) {
    switch (Type) {
    case win::REG_SZ:
        return rdString;
    case win::REG_EXPAND_SZ:
        return rdExpandString;
    case win::REG_DWORD:
        return rdInteger;
    case win::REG_BINARY:
        return rdBinary;
    default:
        return rdUnknown;
    }
}

} // namespace

TRegistry::TRegistry() = default;

TRegistry::TRegistry(win::REGSAM AAccess) : FAccess(AAccess) {}

TRegistry::~TRegistry() {
    CloseKey();
}

void TRegistry::SetRootKey(win::HKEY Value) {
    if (FRootKey == Value)
        return;
    // FCurrentPath counts from the old root, so it must be cleared before FRootKey changes;
    // otherwise a relative key would be resolved against a path from another root.
    CloseKey();
    FRootKey = Value;
}

void TRegistry::CloseKey() {
    if (FCurrentKey)
        win::RegCloseKey(FCurrentKey);
    FCurrentKey = nullptr;
    FCurrentPath.clear();
}

// With "Software\App" open, "Forms\" gives "Software\App\Forms", "\Forms" gives "Forms", and an
// empty key gives "Software\App" itself.
std::string TRegistry::ResolvedPath(const std::string& Key) const {
    std::string path = Key;
    const bool absolute = !path.empty() && path.front() == '\\';
    while (!path.empty() && path.front() == '\\')
        path.erase(0, 1);
    while (!path.empty() && path.back() == '\\')
        path.pop_back();
    if (absolute || FCurrentPath.empty())
        return path;
    return path.empty() ? FCurrentPath : FCurrentPath + "\\" + path;
}

bool TRegistry::Open(const std::string& Key, win::REGSAM Access, bool CanCreate) {
    const std::string path = ResolvedPath(Key);
    win::HKEY key = nullptr;
    win::LONG rc = CanCreate ? win::RegCreateKeyExA(FRootKey, path.c_str(), 0, nullptr, win::REG_OPTION_NON_VOLATILE,
                                                    Access, nullptr, &key, nullptr)
                             : win::RegOpenKeyExA(FRootKey, path.c_str(), 0, Access, &key);
    if (rc != win::ERROR_SUCCESS)
        return false;
    // The old key is closed only after the new one has opened, so a failure leaves it usable.
    // CloseKey also clears FCurrentPath, which is why path is worked out before it and stored
    // after it.
    CloseKey();
    FCurrentKey = key;
    FCurrentPath = path;
    return true;
}

bool TRegistry::OpenKey(const std::string& Key, bool CanCreate) {
    return Open(Key, FAccess, CanCreate);
}

bool TRegistry::OpenKeyReadOnly(const std::string& Key) {
    return Open(Key, win::KEY_READ, false);
}

// Also false when the key exists but may not be opened for querying. The probe uses a handle of
// its own, so the open key stays as it is.
bool TRegistry::KeyExists(const std::string& Key) {
    win::HKEY key = nullptr;
    if (win::RegOpenKeyExA(FRootKey, ResolvedPath(Key).c_str(), 0, win::KEY_QUERY_VALUE, &key) != win::ERROR_SUCCESS)
        return false;
    win::RegCloseKey(key);
    return true;
}

bool TRegistry::Query(const std::string& Name, win::DWORD& Type, std::string& Data) {
    win::HKEY key = FCurrentKey ? FCurrentKey : FRootKey;
    win::DWORD size = 0;
    if (win::RegQueryValueExA(key, Name.c_str(), nullptr, &Type, nullptr, &size) != win::ERROR_SUCCESS)
        return false;
    Data.assign(size, '\0');
    // The value may grow between the two calls: ask again with the size it has then.
    for (;;) {
        size = win::DWORD(Data.size());
        win::LONG rc = win::RegQueryValueExA(key, Name.c_str(), nullptr, &Type,
                                             reinterpret_cast<win::BYTE*>(Data.data()), &size);
        if (rc == win::ERROR_MORE_DATA) {
            Data.assign(size, '\0');
            continue;
        }
        if (rc != win::ERROR_SUCCESS)
            return false;
        // The value may also have shrunk since it was measured: with 20 bytes reserved and 12
        // delivered, 12 remain.
        Data.resize(size);
        return true;
    }
}

bool TRegistry::ValueExists(const std::string& Name) {
    win::DWORD type = 0;
    std::string data;
    return Query(Name, type, data);
}

TRegDataType TRegistry::GetDataType(const std::string& Name) {
    win::DWORD type = 0;
    std::string data;
    // rdUnknown stands for a missing value as well as for a type that DataTypeOf does not map.
    return Query(Name, type, data) ? DataTypeOf(type) : rdUnknown;
}

int32_t TRegistry::ReadInteger(const std::string& Name) {
    win::DWORD type = 0;
    std::string data;
    if (!Query(Name, type, data))
        throw ERegistryException(SRegGetDataFailed, {Name});
    if (type != win::REG_DWORD || data.size() < 4)
        throw ERegistryException(SInvalidRegType, {Name});
    // The lowest byte is stored first, so the loop starts at the highest: 01 02 00 00 gives 513.
    // The unsigned cast keeps bytes from 0x80 up from being sign-extended; FF FF FF FF ends as -1.
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(data[size_t(i)]);
    return int32_t(value);
}

bool TRegistry::ReadBool(const std::string& Name) {
    return ReadInteger(Name) != 0;
}

std::string TRegistry::ReadString(const std::string& Name) {
    win::DWORD type = 0;
    std::string data;
    if (!Query(Name, type, data))
        return {};
    if (type != win::REG_SZ && type != win::REG_EXPAND_SZ)
        throw ERegistryException(SInvalidRegType, {Name});
    // The text ends at its terminating zero (a writer may have counted it, or more).
    size_t end = data.find('\0');
    if (end != std::string::npos)
        data.resize(end);
    return data;
}

} // namespace vcl
