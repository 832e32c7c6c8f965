// The class library's registry class: reads of the values of one open key, with the class
// library's type checks, on the registry calls of platform/win.
//
// Key paths are relative to the open key, or to the root key when they begin with a
// backslash. A value of another type than the read asks for raises ERegistryException:
// ReadInteger (and ReadBool, which is ReadInteger other than 0) take REG_DWORD only,
// ReadString REG_SZ and REG_EXPAND_SZ. A missing value reads as an empty text, while an
// integer or Boolean that is missing raises.
#pragma once

#include "platform/vcl/SysUtils.h"
#include "platform/vcl/System.h"
#include "platform/win/Registry.h"

#include <cstdint>
#include <string>

namespace vcl {

class ERegistryException : public Exception {
public:
    using Exception::Exception;
};

enum TRegDataType : uint8_t { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

class TRegistry : public TObject {
public:
    // Root HKEY_CURRENT_USER, all rights.
    TRegistry();
    explicit TRegistry(win::REGSAM AAccess);
    ~TRegistry() override;
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    // Changing the root key closes the open key.
    win::HKEY RootKey() const { return FRootKey; }
    void SetRootKey(win::HKEY Value);
    // The rights OpenKey asks for.
    win::REGSAM Access() const { return FAccess; }
    void SetAccess(win::REGSAM Value) { FAccess = Value; }
    win::HKEY CurrentKey() const { return FCurrentKey; }
    // The open key's path below the root key (no leading backslash).
    const std::string& CurrentPath() const { return FCurrentPath; }

    // Opens the key (made with its missing parents when CanCreate); false when it cannot be
    // opened, the open key staying as it was.
    bool OpenKey(const std::string& Key, bool CanCreate);
    // Opens the key with read rights only.
    bool OpenKeyReadOnly(const std::string& Key);
    void CloseKey();
    bool KeyExists(const std::string& Key);

    bool ValueExists(const std::string& Name);
    TRegDataType GetDataType(const std::string& Name);
    bool ReadBool(const std::string& Name);
    int32_t ReadInteger(const std::string& Name);
    std::string ReadString(const std::string& Name);

private:
    bool Open(const std::string& Key, win::REGSAM Access, bool CanCreate);
    // The path the key names, below the root key.
    std::string ResolvedPath(const std::string& Key) const;
    // The value's type and data; false when there is no such value.
    bool Query(const std::string& Name, win::DWORD& Type, std::string& Data);

    win::HKEY FRootKey = win::HKEY_CURRENT_USER;
    win::REGSAM FAccess = win::KEY_ALL_ACCESS;
    win::HKEY FCurrentKey = nullptr;
    std::string FCurrentPath;
};

// The class library's texts of this unit.
extern const TResStringRec SRegGetDataFailed;
extern const TResStringRec SInvalidRegType;

} // namespace vcl
