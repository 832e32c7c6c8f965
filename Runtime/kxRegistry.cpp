/*
 * Wraps the Win32 registry API in an object that holds a root key, at most one open current key
 * with its path, and the access mask for opening. A name with a leading backslash starts at the
 * root, any other at the current key if one is open, except in LoadKey and UnLoadKey, which start
 * at the root. Value methods act on the current key, so a successful OpenKey or OpenKeyReadOnly
 * comes first. Typed readers fetch through GetRaw and writers store through PutData. Opening
 * reports failure by its result, while a failed write or an unexpected type raises
 * EkxRegistryError.
 */
#include "Runtime/kxRegistry.h"

#include "Runtime/kxException.h"
#include "platform/win/CodePage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using namespace win;

namespace {

// The %s in these texts receives the key or value name that RaiseRes passes on.
constinit const vcl::TResStringRec SRegCreateFailed{"Erzeugung von Schlüssel %s misslungen"};
constinit const vcl::TResStringRec SRegGetDataFailed{"Fehler beim Holen der Daten für '%s'"};
constinit const vcl::TResStringRec SRegSetDataFailed{"Fehler beim Setzen der Daten für '%s'"};
constinit const vcl::TResStringRec SInvalidRegType{
    "Der Schlüssel \"%s\" der Registrierungsdatenbank kann nicht zum Lesen geöffnet werden."};

// Enough to look at a key without write access. KeyExists uses it, and OpenKeyReadOnly tries it as
// its second choice.
constexpr REGSAM kExistsAccess = READ_CONTROL | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE;

// A key handle closed when it goes out of scope.
class TKeyHolder {
public:
    explicit TKeyHolder(HKEY Key = nullptr) : FKey(Key) {}
    // A copy would close the same handle a second time.
    TKeyHolder(const TKeyHolder&) = delete;
    TKeyHolder& operator=(const TKeyHolder&) = delete;
    ~TKeyHolder() {
        if (FKey)
            RegCloseKey(FKey);
    }
    HKEY Get() const { return FKey; }
    // For API calls that return a new handle. Use it only while the holder is empty, since a
    // handle already held would be overwritten without being closed.
    HKEY* Out() { return &FKey; }

private:
    HKEY FKey;
};

// The key without the leading backslash of an absolute path.
std::string StripRoot(const std::string& Key, bool Relative) {
    // An absolute key has at least its backslash, because IsRelative counts the empty string as
    // relative, so substr(1) cannot throw. Only one backslash is removed.
    return Relative ? Key : Key.substr(1);
}

// The name of the sub-key or value at Index; the Reg* result.
LONG EnumName(HKEY Key, DWORD Index, bool Values, std::string& Name) {
    std::vector<char> buffer(256);
    for (;;) {
        // The call overwrites size, so each attempt must state the full capacity again. On success
        // it is the name's length without the terminator.
        DWORD size = DWORD(buffer.size());
        LONG rc = Values ? RegEnumValueA(Key, Index, buffer.data(), &size, nullptr, nullptr, nullptr, nullptr)
                         : RegEnumKeyExA(Key, Index, buffer.data(), &size, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_MORE_DATA) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc == ERROR_SUCCESS)
            Name.assign(buffer.data(), size);
        return rc;
    }
}

// Every sub-key or value name of Key in index order.
std::vector<std::string> EnumNames(HKEY Key, bool Values) {
    // The names are gathered before the caller acts on them, so its changes cannot shift the
    // indexes during the walk. Any result other than success, not just the end of the list, stops
    // it.
    std::vector<std::string> names;
    std::string name;
    for (DWORD i = 0; EnumName(Key, i, Values, name) == ERROR_SUCCESS; ++i)
        names.push_back(name);
    return names;
}

// Path components without empty ones, upper-cased, for comparing two key paths.
std::vector<std::string> PathParts(std::string_view Path) {
    // For example, "\Soft\\app" gives "SOFT" and "APP". A trailing backslash adds nothing, because
    // the part after it is empty.
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= Path.size()) {
        size_t end = Path.find('\\', start);
        if (end == std::string_view::npos)
            end = Path.size();
        if (end > start)
            parts.push_back(AnsiUpperCase(Path.substr(start, end - start)));
        start = end + 1;
    }
    return parts;
}

// Compares whole components, so "A\BC" is not below "A\B" although the text starts the same. An
// Outer without components contains every path.
bool IsSameOrBelow(std::string_view Inner, std::string_view Outer) {
    const std::vector<std::string> inner = PathParts(Inner), outer = PathParts(Outer);
    if (inner.size() < outer.size())
        return false;
    for (size_t i = 0; i < outer.size(); ++i)
        if (inner[i] != outer[i])
            return false;
    return true;
}

// Being noreturn, it lets callers go on after a check as if the check had passed.
[[noreturn]] void RaiseRes(const vcl::TResStringRec& Res, const std::string& Arg) {
    throw EkxRegistryError::CreateResFmt(Res, {Arg});
}

// Works on an explicit key, so that CopyValues can write to a target that is not the current key.
void PutDataTo(HKEY Key, const std::string& Name, const void* Buffer, uint32_t Size, uint32_t Type) {
    if (RegSetValueExA(Key, Name.c_str(), 0, Type, static_cast<const BYTE*>(Buffer), Size) != ERROR_SUCCESS)
        RaiseRes(SRegSetDataFailed, Name);
}

} // namespace

// Types outside these four, REG_NONE included, become rdUnknown, so the original number cannot be
// recovered from the result. The copying methods keep the raw type for that reason.
TkxRegDataType RegDataToDataType(uint32_t Value) {
    switch (Value) {
    case REG_SZ:
        return rdString;
    case REG_EXPAND_SZ:
        return rdExpandString;
    case REG_DWORD:
        return rdInteger;
    case REG_BINARY:
        return rdBinary;
    default:
        return rdUnknown;
    }
}

uint32_t DataTypeToRegData(TkxRegDataType Value) {
    switch (Value) {
    case rdString:
        return REG_SZ;
    case rdExpandString:
        return REG_EXPAND_SZ;
    case rdInteger:
        return REG_DWORD;
    case rdBinary:
        return REG_BINARY;
    default:
        return REG_NONE;
    }
}

// The empty name counts as relative and so stands for the current key, or for the root when none
// is open.
bool IsRelative(std::string_view Key) {
    return Key.empty() || Key[0] != '\\';
}

// Does not return: it raises with the value's name in the text. The readers below depend on this
// when they use their data straight after the check.
void ReadError(const std::string& Name) {
    RaiseRes(SInvalidRegType, Name);
}

// ---- TkxRegistry --------------------------------------------------------------------

TkxRegistry::TkxRegistry() : FRootKey(HKEY_CURRENT_USER), FAccess(KEY_ALL_ACCESS) {}

// The delegated constructor sets the root to HKEY_CURRENT_USER and full access, then the mask
// replaces the latter.
TkxRegistry::TkxRegistry(uint32_t AccessMask) : TkxRegistry() {
    FAccess = AccessMask;
}

TkxRegistry::~TkxRegistry() {
    // The current key goes first, while the root it may have been opened from is still connected.
    CloseKey();
    // A connected root key is a handle of its own; it would leak otherwise.
    if (FCloseRootKey)
        RegCloseKey(FRootKey);
}

std::u16string TkxRegistry::GetCurrentPath() {
    return AnsiToWide(FCurrentPath);
}

// Setting the same root again changes nothing, so an open current key survives. A different root
// closes the current key, which belonged to the old one, and also the old root if it came from
// RegistryConnect.
void TkxRegistry::SetRootKey(HKEY Key) {
    if (FRootKey == Key)
        return;
    if (FCloseRootKey) {
        RegCloseKey(FRootKey);
        FCloseRootKey = false;
    }
    FRootKey = Key;
    CloseKey();
}

HKEY TkxRegistry::GetBaseKey(bool Relative) const {
    // With no current key, relative names fall back to the root.
    return (FCurrentKey && Relative) ? FCurrentKey : FRootKey;
}

// Opens the key under FAccess without touching the current key. The caller owns the handle and
// must close it; null means the key could not be opened.
HKEY TkxRegistry::GetKey(const std::string& Key) {
    const bool relative = IsRelative(Key);
    HKEY result = nullptr;
    if (RegOpenKeyExA(GetBaseKey(relative), StripRoot(Key, relative).c_str(), 0, FAccess, &result) != ERROR_SUCCESS)
        return nullptr;
    return result;
}

// Below the current path "Soft\App", the key "X" gives "Soft\App\X", while "\X" gives just "X".
// MoveKey compares such paths.
std::string TkxRegistry::FullPath(const std::string& Key) const {
    const bool relative = IsRelative(Key);
    const std::string s = StripRoot(Key, relative);
    return (FCurrentKey && relative) ? FCurrentPath + "\\" + s : s;
}

// Takes over the handle Value and closes the previous one. Path must not refer to FCurrentPath,
// which CloseKey clears before the assignment.
void TkxRegistry::ChangeKey(HKEY Value, const std::string& Path) {
    CloseKey();
    FCurrentKey = Value;
    FCurrentPath = Path;
}

void TkxRegistry::CloseKey() {
    if (!FCurrentKey)
        return;
    // Flushing forces the changes to disk before the handle goes. FLazyWrite leaves the timing to
    // the system.
    if (!FLazyWrite)
        RegFlushKey(FCurrentKey);
    RegCloseKey(FCurrentKey);
    FCurrentKey = nullptr;
    FCurrentPath.clear();
}

// Either returns true or raises. An existing key is simply opened, and the holder closes the
// handle at once, so the current key stays as it was.
bool TkxRegistry::CreateKey(const std::string& Key) {
    const bool relative = IsRelative(Key);
    TKeyHolder key;
    DWORD disposition = 0;
    if (RegCreateKeyExA(GetBaseKey(relative), StripRoot(Key, relative).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, key.Out(), &disposition) != ERROR_SUCCESS)
        RaiseRes(SRegCreateFailed, Key);
    return true;
}

// Deletes a key with its whole subtree, deepest keys first, because RegDeleteKeyA refuses a key
// that still has sub-keys.
bool TkxRegistry::DeleteKey(const std::string& Key) {
    const bool relative = IsRelative(Key);
    const std::string s = StripRoot(Key, relative);
    // An empty name would mean the base key itself.
    if (s.empty())
        return false;
    if (HKEY doomed = GetKey(Key)) {
        TKeyHolder holder(doomed);
        const HKEY oldKey = FCurrentKey;
        // GetKeyInfo and the recursive call both work from the current key, so the doomed key
        // takes its place for a while. The saved key must be put back on every way out, or the
        // object would keep a handle that the holder closes.
        FCurrentKey = doomed;
        try {
            TkxRegKeyInfo info;
            if (GetKeyInfo(info)) {
                // Counts down because each deletion moves the later sub-keys one index lower;
                // counting up would skip every second one.
                for (int64_t i = int64_t(info.NumSubKeys) - 1; i >= 0; --i) {
                    std::string name;
                    if (EnumName(doomed, DWORD(i), false, name) == ERROR_SUCCESS)
                        DeleteKey(name);
                }
            }
        } catch (...) {
            FCurrentKey = oldKey;
            throw;
        }
        FCurrentKey = oldKey;
    }
    // The current key is restored by now, so a relative name again resolves against the base it
    // was given for.
    return RegDeleteKeyA(GetBaseKey(relative), s.c_str()) == ERROR_SUCCESS;
}

// The new root stays set after the call, as it does in the other overloads that take a Root.
bool TkxRegistry::DeleteKey(HKEY Root, const std::string& Key) {
    SetRootKey(Root);
    return DeleteKey(Key);
}

bool TkxRegistry::KeyExists(HKEY Root, const std::string& Key) {
    SetRootKey(Root);
    return KeyExists(Key);
}

std::string TkxRegistry::ReadString(HKEY Root, const std::string& Key, const std::string& Name,
                                    const std::string& Default) {
    // If the root does not change, an open current key stays open and a relative Key is looked up
    // below it.
    SetRootKey(Root);
    if (!OpenKey(Key, false))
        return Default;
    std::string value;
    try {
        value = ReadString(Name, Default);
    } catch (...) {
        // The key is closed on an exception as well, so no successful open outlasts this call.
        CloseKey();
        throw;
    }
    CloseKey();
    return value;
}

bool TkxRegistry::DeleteValue(const std::string& Name) {
    return RegDeleteValueA(FCurrentKey, Name.c_str()) == ERROR_SUCCESS;
}

bool TkxRegistry::GetDataInfo(const std::string& Name, TkxRegDataInfo& Info) {
    Info = TkxRegDataInfo{};
    DWORD type = REG_NONE, size = 0;
    // Without a data buffer the call reports only type and size, so the data itself is not
    // fetched.
    if (RegQueryValueExA(FCurrentKey, Name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return false;
    Info.RegData = RegDataToDataType(type);
    Info.DataSize = size;
    return true;
}

int32_t TkxRegistry::GetDataSize(const std::string& Name) {
    TkxRegDataInfo info;
    // A missing value gives -1, which sets it apart from an existing value with 0 bytes.
    return GetDataInfo(Name, info) ? int32_t(info.DataSize) : -1;
}

TkxRegDataType TkxRegistry::GetDataType(const std::string& Name) {
    TkxRegDataInfo info;
    // rdUnknown can mean a missing value or a type without a mapping; ValueExists tells them
    // apart.
    return GetDataInfo(Name, info) ? info.RegData : rdUnknown;
}

// The system code page is Windows-1252, never a Far-East one, so the name lengths are
// never doubled.
bool TkxRegistry::GetKeyInfo(TkxRegKeyInfo& Info) {
    Info = TkxRegKeyInfo{};
    return RegQueryInfoKeyA(FCurrentKey, nullptr, nullptr, nullptr, &Info.NumSubKeys, &Info.MaxSubKeyLen, nullptr,
                            &Info.NumValues, &Info.MaxValueLen, &Info.MaxDataLen, nullptr,
                            &Info.FileTime) == ERROR_SUCCESS;
}

bool TkxRegistry::HasSubKeys() {
    TkxRegKeyInfo info;
    return GetKeyInfo(info) && info.NumSubKeys > 0;
}

bool TkxRegistry::KeyExists(const std::string& Key) {
    const uint32_t oldAccess = FAccess;
    // GetKey opens with FAccess, so the mask is lowered for this one call. A key that may be read
    // but not written then still counts as existing.
    FAccess = kExistsAccess;
    TKeyHolder key(GetKey(Key));
    FAccess = oldAccess;
    return key.Get() != nullptr;
}

bool TkxRegistry::LoadKey(const std::string& Key, const std::string& FileName) {
    // The hive is attached below the root even for a relative name; the current key plays no part.
    const std::string s = StripRoot(Key, IsRelative(Key));
    return RegLoadKeyA(FRootKey, s.c_str(), FileName.c_str()) == ERROR_SUCCESS;
}

bool TkxRegistry::OpenKey(const std::string& Key, bool CanCreate) {
    const bool relative = IsRelative(Key);
    std::string s = StripRoot(Key, relative);
    HKEY result = nullptr;
    LONG rc;
    // RegCreateKeyExA opens the key if it already exists. An empty name takes the other branch,
    // which opens a new handle to the base key.
    if (CanCreate && !s.empty()) {
        DWORD disposition = 0;
        rc = RegCreateKeyExA(GetBaseKey(relative), s.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, FAccess, nullptr,
                             &result, &disposition);
    } else {
        rc = RegOpenKeyExA(GetBaseKey(relative), s.c_str(), 0, FAccess, &result);
    }
    // On failure the previous current key stays open and keeps its path.
    if (rc != ERROR_SUCCESS)
        return false;
    // The full path has to be built before ChangeKey, which closes the old key and clears
    // FCurrentPath.
    if (FCurrentKey && relative)
        s = FCurrentPath + "\\" + s;
    ChangeKey(result, s);
    return true;
}

bool TkxRegistry::OpenKey(std::string_view Format, vcl::TVarRecs Args, bool CanCreate) {
    return OpenKey(vcl::Format(Format, Args), CanCreate);
}

bool TkxRegistry::OpenKey(std::string_view Format, std::initializer_list<vcl::TVarRec> Args, bool CanCreate) {
    return OpenKey(Format, vcl::TVarRecs(Args.begin(), Args.size()), CanCreate);
}

bool TkxRegistry::OpenKeyReadOnly(const std::string& Key) {
    const bool relative = IsRelative(Key);
    std::string s = StripRoot(Key, relative);
    // Tries the widest read access first and narrows it until an open succeeds.
    for (REGSAM mask : {KEY_READ, kExistsAccess, KEY_QUERY_VALUE}) {
        HKEY result = nullptr;
        if (RegOpenKeyExA(GetBaseKey(relative), s.c_str(), 0, mask, &result) != ERROR_SUCCESS)
            continue;
        // The mask that worked remains in force, so later opens through this object are read-only
        // too.
        FAccess = mask;
        if (FCurrentKey && relative)
            s = FCurrentPath + "\\" + s;
        ChangeKey(result, s);
        return true;
    }
    return false;
}

// Fetches a value of any type with its exact bytes. Type is set only on success, and Data holds
// nothing meaningful after a failure.
bool TkxRegistry::GetRaw(HKEY Key, const std::string& Name, uint32_t& Type, std::string& Data) const {
    // Most values fit the first buffer, so one query usually does.
    Data.resize(256);
    for (;;) {
        DWORD type = REG_NONE, size = DWORD(Data.size());
        LONG rc = RegQueryValueExA(Key, Name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(Data.data()), &size);
        if (rc == ERROR_MORE_DATA) {
            // A value of 1000 bytes grows the buffer from 256 to 1000. Doubling is the lower
            // bound, so the loop advances even if the reported size is no help.
            Data.resize(std::max<size_t>(size, Data.size() * 2));
            continue;
        }
        if (rc != ERROR_SUCCESS)
            return false;
        Data.resize(size);
        Type = type;
        return true;
    }
}

// A missing value returns 0, just like an empty one. An unmapped type is accepted as raw bytes,
// while strings and integers raise.
int32_t TkxRegistry::ReadBinaryData(const std::string& Name, void* Buffer, int32_t BufSize) {
    TkxRegDataInfo info;
    if (!GetDataInfo(Name, info))
        return 0;
    // The 64-bit comparison keeps a negative BufSize negative, so even an empty value is refused
    // then.
    if ((info.RegData != rdBinary && info.RegData != rdUnknown) || int64_t(info.DataSize) > int64_t(BufSize))
        ReadError(Name);
    uint32_t type = REG_NONE;
    std::string data;
    // The value can change between the two queries, so the size is checked again on the bytes to
    // be copied.
    if (!GetRaw(FCurrentKey, Name, type, data) || data.size() > size_t(BufSize))
        ReadError(Name);
    if (!data.empty())
        std::memcpy(Buffer, data.data(), data.size());
    return int32_t(data.size());
}

bool TkxRegistry::ReadBool(const std::string& Name) {
    // A missing value reads as false, but one that is not an integer still raises.
    return ReadInteger(Name, 0) != 0;
}

// Shared by the float, date and currency readers. It has no default: a missing value raises, as
// does any type but REG_BINARY or any size but 8.
double TkxRegistry::ReadEightBytes(const std::string& Name) {
    uint32_t type = REG_NONE;
    std::string data;
    if (!GetRaw(FCurrentKey, Name, type, data) || type != REG_BINARY || data.size() != 8)
        ReadError(Name);
    double value;
    std::memcpy(&value, data.data(), 8);
    return value;
}

double TkxRegistry::ReadCurrency(const std::string& Name) {
    const double raw = ReadEightBytes(Name);
    // The stored bytes are an integer in ten-thousandths, and raw merely carries them. A stored
    // 125000 gives 12.5.
    int64_t scaled;
    std::memcpy(&scaled, &raw, 8);
    return double(scaled) / 10000.0;
}

double TkxRegistry::ReadDateTime(const std::string& Name) {
    return ReadEightBytes(Name);
}

double TkxRegistry::ReadFloat(const std::string& Name) {
    return ReadEightBytes(Name);
}

int32_t TkxRegistry::ReadInteger(const std::string& Name) {
    uint32_t type = REG_NONE;
    std::string data;
    if (!GetRaw(FCurrentKey, Name, type, data))
        RaiseRes(SRegGetDataFailed, Name);
    if (RegDataToDataType(type) != rdInteger)
        ReadError(Name);
    if (data.size() > 4)
        RaiseRes(SRegGetDataFailed, Name);
    // Starting from zero defines the remaining bytes when fewer than 4 are stored.
    int32_t value = 0;
    std::memcpy(&value, data.data(), data.size());
    return value;
}

// Default covers a missing value and one longer than 4 bytes. A value of another type raises all
// the same.
int32_t TkxRegistry::ReadInteger(const std::string& Name, int32_t Default) {
    uint32_t type = REG_NONE;
    std::string data;
    if (!GetRaw(FCurrentKey, Name, type, data))
        return Default;
    if (RegDataToDataType(type) != rdInteger)
        ReadError(Name);
    if (data.size() > 4)
        return Default;
    int32_t value = 0;
    std::memcpy(&value, data.data(), data.size());
    return value;
}

std::string TkxRegistry::ReadString(const std::string& Name, const std::string& Default) {
    uint32_t type = REG_NONE;
    std::string data;
    // An empty value returns Default before its type is looked at.
    if (!GetRaw(FCurrentKey, Name, type, data) || data.empty())
        return Default;
    const TkxRegDataType kind = RegDataToDataType(type);
    if (kind != rdString && kind != rdExpandString)
        ReadError(Name);
    // Cuts at the first null: the 4 bytes of "abc" with its terminator become length 3. Data
    // stored without a terminator also works, since std::string adds its own.
    data.resize(std::strlen(data.c_str()));
    return data.empty() ? Default : data;
}

TRect TkxRegistry::ReadRect(const std::string& Name, const TRect& Default) {
    // A missing or empty value reaches StrToRectDef as an empty text.
    return StrToRectDef(ReadString(Name, ""), Default);
}

bool TkxRegistry::RegistryConnect(const std::string& MachineName) {
    HKEY result = nullptr;
    // FRootKey names the root to open on the other machine, so it must still be valid here. It is
    // replaced only after success.
    if (RegConnectRegistryA(MachineName.c_str(), FRootKey, &result) != ERROR_SUCCESS)
        return false;
    // A root key connected before is this object's own handle.
    if (FCloseRootKey)
        RegCloseKey(FRootKey);
    FRootKey = result;
    // Marks the root as owned, so that SetRootKey, the destructor or the next connection closes
    // it.
    FCloseRootKey = true;
    return true;
}

bool TkxRegistry::ReplaceKey(const std::string& Key, const std::string& FileName, const std::string& BackupFileName) {
    const bool relative = IsRelative(Key);
    return RegReplaceKeyA(GetBaseKey(relative), StripRoot(Key, relative).c_str(), FileName.c_str(),
                          BackupFileName.c_str()) == ERROR_SUCCESS;
}

bool TkxRegistry::RestoreKey(const std::string& Key, const std::string& FileName) {
    // The key must already exist and open under FAccess; otherwise the result is false and the
    // file is not used.
    TKeyHolder key(GetKey(Key));
    return key.Get() && RegRestoreKeyA(key.Get(), FileName.c_str(), 0) == ERROR_SUCCESS;
}

bool TkxRegistry::SaveKey(const std::string& Key, const std::string& FileName) {
    TKeyHolder key(GetKey(Key));
    return key.Get() && RegSaveKeyA(key.Get(), FileName.c_str(), nullptr) == ERROR_SUCCESS;
}

bool TkxRegistry::UnLoadKey(const std::string& Key) {
    const std::string s = StripRoot(Key, IsRelative(Key));
    return RegUnLoadKeyA(FRootKey, s.c_str()) == ERROR_SUCCESS;
}

bool TkxRegistry::ValueExists(const std::string& Name) {
    TkxRegDataInfo info;
    return GetDataInfo(Name, info);
}

void TkxRegistry::GetKeyNames(vcl::TStrings* Strings) {
    if (!Strings)
        return;
    // Names from an earlier call are dropped, so the list ends up empty if the key has none.
    Strings->Clear();
    for (const std::string& name : EnumNames(FCurrentKey, false))
        Strings->Add(name);
}

void TkxRegistry::GetValueNames(vcl::TStrings* Strings) {
    if (!Strings)
        return;
    Strings->Clear();
    for (const std::string& name : EnumNames(FCurrentKey, true))
        Strings->Add(name);
}

void TkxRegistry::CopyValues(HKEY Source, HKEY Target) const {
    uint32_t type = REG_NONE;
    std::string data;
    // The default value has the empty name. It is copied here by itself, and the loop skips it if
    // the enumeration lists it again.
    if (GetRaw(Source, "", type, data))
        PutDataTo(Target, "", data.data(), uint32_t(data.size()), type);
    for (const std::string& name : EnumNames(Source, true)) {
        if (name.empty() || !GetRaw(Source, name, type, data))
            continue;
        PutDataTo(Target, name, data.data(), uint32_t(data.size()), type);
    }
}

// Recreates each sub-key in Target, then copies its values and descends. Target must not lie
// inside Source, or the recursion would keep finding its own copies; MoveKey checks this.
void TkxRegistry::CopyKeys(HKEY Source, HKEY Target) const {
    for (const std::string& name : EnumNames(Source, false)) {
        TKeyHolder target;
        DWORD disposition = 0;
        if (RegCreateKeyExA(Target, name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                            target.Out(), &disposition) != ERROR_SUCCESS)
            RaiseRes(SRegCreateFailed, name);
        TKeyHolder source;
        if (RegOpenKeyExA(Source, name.c_str(), 0, FAccess, source.Out()) != ERROR_SUCCESS)
            continue;
        CopyValues(source.Get(), target.Get());
        CopyKeys(source.Get(), target.Get());
    }
}

void TkxRegistry::MoveKey(const std::string& OldName, const std::string& NewName, bool Delete) {
    // An existing target is left alone, so nothing is merged or overwritten. All these early exits
    // are silent.
    if (!KeyExists(OldName) || KeyExists(NewName))
        return;
    // A target inside the source would be copied into itself without end.
    if (IsSameOrBelow(FullPath(NewName), FullPath(OldName)))
        return;
    {
        // The block ends before the deletion, so both handles are closed by the time DeleteKey
        // runs.
        TKeyHolder source(GetKey(OldName));
        if (!source.Get())
            return;
        CreateKey(NewName);
        TKeyHolder target(GetKey(NewName));
        if (!target.Get())
            return;
        CopyValues(source.Get(), target.Get());
        CopyKeys(source.Get(), target.Get());
    }
    if (Delete)
        DeleteKey(OldName);
}

void TkxRegistry::RenameValue(const std::string& OldName, const std::string& NewName) {
    // Equal names stop here, because the new name already exists; otherwise the final deletion
    // would remove the value just written. Values without data are not renamed.
    if (!ValueExists(OldName) || ValueExists(NewName) || GetDataSize(OldName) <= 0)
        return;
    uint32_t type = REG_NONE;
    std::string data;
    if (!GetRaw(FCurrentKey, OldName, type, data))
        return;
    // The new value first: a failing write raises and the old one is still there.
    PutData(NewName, data.data(), uint32_t(data.size()), type);
    DeleteValue(OldName);
}

void TkxRegistry::PutData(const std::string& Name, const void* Buffer, uint32_t Size, uint32_t Type) {
    PutDataTo(FCurrentKey, Name, Buffer, Size, Type);
}

void TkxRegistry::WriteBinaryData(const std::string& Name, const void* Buffer, int32_t Size) {
    // A cast would turn -1 into a size of 4294967295 bytes.
    if (Size < 0)
        RaiseRes(SRegSetDataFailed, Name);
    PutData(Name, Buffer, uint32_t(Size), REG_BINARY);
}

// The counterpart of ReadCurrency: 12.5 is stored as the integer 125000 in 8 bytes.
void TkxRegistry::WriteCurrency(const std::string& Name, double Value) {
    const double scaled = Value * 10000.0;
    // The 64-bit range of the scaled value; NaN fails the test too.
    if (!(std::fabs(scaled) < 9.2233720368547758e18))
        RaiseRes(SRegSetDataFailed, Name);
    // Rounds instead of truncating, so a product slightly below 2900 does not become 2899.
    const int64_t raw = std::llrint(scaled);
    PutData(Name, &raw, 8, REG_BINARY);
}

void TkxRegistry::WriteDateTime(const std::string& Name, double Value) {
    PutData(Name, &Value, 8, REG_BINARY);
}

void TkxRegistry::WriteExpandString(const std::string& Name, const std::string& Value) {
    // The size includes the terminating null, so "abc" is stored as 4 bytes. WriteString does the
    // same.
    PutData(Name, Value.c_str(), uint32_t(Value.size() + 1), REG_EXPAND_SZ);
}

void TkxRegistry::WriteFloat(const std::string& Name, double Value) {
    PutData(Name, &Value, 8, REG_BINARY);
}

void TkxRegistry::WriteInteger(const std::string& Name, int32_t Value) {
    PutData(Name, &Value, 4, REG_DWORD);
}

void TkxRegistry::WriteString(const std::string& Name, const std::string& Value) {
    PutData(Name, Value.c_str(), uint32_t(Value.size() + 1), REG_SZ);
}

void TkxRegistry::WriteRect(const std::string& Name, const TRect& Rect) {
    // Stored as text, which ReadRect parses back.
    WriteString(Name, RectToStr(Rect));
}

// ---- Free routines ------------------------------------------------------------------

std::string RegReadString(HKEY Root, const std::string& Key, const std::string& Name, const std::string& Default) {
    // Read access is enough here and also works on keys the user may not change.
    TkxRegistry reg(KEY_READ);
    reg.SetRootKey(Root);
    if (!reg.OpenKey(Key, false))
        return Default;
    // A value that is not a string raises through to the caller; the destructor then closes the
    // key.
    std::string result = reg.ReadString(Name, Default);
    reg.CloseKey();
    return result;
}

void RegWriteString(HKEY Root, const std::string& Key, const std::string& Name, const std::string& Value) {
    try {
        TkxRegistry reg;
        reg.SetRootKey(Root);
        // Creates the key if it is missing. If it cannot be opened, nothing is written and the
        // caller is not told.
        if (!reg.OpenKey(Key, true))
            return;
        reg.WriteString(Name, Value);
        reg.CloseKey();
    } catch (const std::exception&) {
        // The caller asked for a silent write.
    }
}
