// The runtime's registry access: TkxRegistry behind the reference-counted IkxRegistry, and
// the one-call reader RegReadString.
//
// Key paths: a key that begins with a backslash is absolute and opened below RootKey;
// any other key is relative, opened below the current key when one is open, else below
// RootKey. Opening, existence tests, deletions and the file operations answer false on
// failure; CreateKey and every write raise EkxRegistryError, and so do typed reads of a
// value of the wrong type.
//
// Stored forms: texts as REG_SZ / REG_EXPAND_SZ with their terminating zero; integers and
// Booleans (0 or 1) as REG_DWORD; floats, currency values (the 64-bit integer scaled by
// 10,000) and date-times as 8-byte REG_BINARY doubles; rectangles as "l;t;r;b" text.
//
// One object per thread; the object holds no lock.
#pragma once

#include "Runtime/kxException.h"
#include "Runtime/kxStr.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/System.h"
#include "platform/win/Registry.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

enum TkxRegDataType : uint8_t { rdUnknown = 0, rdString = 1, rdExpandString = 2, rdInteger = 3, rdBinary = 4 };

struct TkxRegDataInfo {
    TkxRegDataType RegData = rdUnknown;
    uint32_t DataSize = 0;
};

struct TkxRegKeyInfo {
    uint32_t NumSubKeys = 0;
    uint32_t MaxSubKeyLen = 0;
    uint32_t NumValues = 0;
    uint32_t MaxValueLen = 0;
    uint32_t MaxDataLen = 0;
    win::FILETIME FileTime{0, 0};
};

// REG_SZ, REG_EXPAND_SZ, REG_DWORD and REG_BINARY map to their kinds; every other
// registry type is rdUnknown, which is written as REG_NONE.
TkxRegDataType RegDataToDataType(uint32_t Value);
uint32_t DataTypeToRegData(TkxRegDataType Value);

// True for an empty key or one that does not begin with a backslash.
bool IsRelative(std::string_view Key);

// Raises the read error of the typed reads for the value Name.
[[noreturn]] void ReadError(const std::string& Name);

class IkxRegistry : public virtual vcl::IInterface {
public:
    virtual uint32_t GetAccess() = 0;
    virtual win::HKEY GetCurrentKey() = 0;
    virtual std::u16string GetCurrentPath() = 0;
    // -1 for true, 0 for false.
    virtual int16_t GetLazyWrite() = 0;
    virtual win::HKEY GetRootKey() = 0;
    virtual void SetAccess(uint32_t Mask) = 0;
    // Any value but 0 is true.
    virtual void SetLazyWrite(int16_t Value) = 0;
    // Closes the current key (and a root key got from RegistryConnect) when Key differs.
    virtual void SetRootKey(win::HKEY Key) = 0;
    // Creates the key with full access (not Access) and closes it again; raises when that
    // fails.
    virtual bool CreateKey(const std::string& Key) = 0;
    // Deletes the key with all its sub-keys. An empty key (or a lone backslash) names the
    // base key itself and is refused: it would empty the whole root.
    virtual bool DeleteKey(const std::string& Key) = 0;
    virtual bool DeleteValue(const std::string& Name) = 0;
    virtual bool GetDataInfo(const std::string& Name, TkxRegDataInfo& Info) = 0;
    // -1 when the value cannot be queried.
    virtual int32_t GetDataSize(const std::string& Name) = 0;
    virtual TkxRegDataType GetDataType(const std::string& Name) = 0;
    virtual bool GetKeyInfo(TkxRegKeyInfo& Info) = 0;
    virtual bool HasSubKeys() = 0;
    virtual bool KeyExists(const std::string& Key) = 0;
    virtual bool LoadKey(const std::string& Key, const std::string& FileName) = 0;
    // Creates missing keys with CanCreate. The new current path joins a relative key to
    // the old one.
    virtual bool OpenKey(const std::string& Key, bool CanCreate) = 0;
    virtual bool OpenKey(std::string_view Format, vcl::TVarRecs Args, bool CanCreate) = 0;
    // Tries KEY_READ, then READ_CONTROL + KEY_ENUMERATE_SUB_KEYS + KEY_QUERY_VALUE, then
    // KEY_QUERY_VALUE alone. The mask that opened the key stays in Access, so later
    // openings (and writes) of this object have no more rights than it gives.
    virtual bool OpenKeyReadOnly(const std::string& Key) = 0;
    // The size read; 0 when the value cannot be queried. A value that is neither binary
    // nor of unknown type, or is larger than BufSize, raises the read error.
    virtual int32_t ReadBinaryData(const std::string& Name, void* Buffer, int32_t BufSize) = 0;
    // A missing value reads as false.
    virtual bool ReadBool(const std::string& Name) = 0;
    virtual double ReadCurrency(const std::string& Name) = 0;
    virtual double ReadDate(const std::string& Name) = 0;
    virtual double ReadDateTime(const std::string& Name) = 0;
    virtual double ReadFloat(const std::string& Name) = 0;
    // Raises "Fehler beim Holen der Daten ..." when the value cannot be read.
    virtual int32_t ReadInteger(const std::string& Name) = 0;
    virtual int32_t ReadInteger(const std::string& Name, int32_t Default) = 0;
    // The text up to its first zero; Default for a missing or empty value.
    virtual std::string ReadString(const std::string& Name, const std::string& Default) = 0;
    virtual TRect ReadRect(const std::string& Name, const TRect& Default) = 0;
    virtual double ReadTime(const std::string& Name) = 0;
    virtual bool RegistryConnect(const std::string& MachineName) = 0;
    virtual bool ReplaceKey(const std::string& Key, const std::string& FileName, const std::string& BackupFileName) = 0;
    virtual bool RestoreKey(const std::string& Key, const std::string& FileName) = 0;
    virtual bool SaveKey(const std::string& Key, const std::string& FileName) = 0;
    virtual bool UnLoadKey(const std::string& Key) = 0;
    virtual bool ValueExists(const std::string& Name) = 0;
    // Flushes the key first unless LazyWrite.
    virtual void CloseKey() = 0;
    virtual void GetKeyNames(vcl::TStrings* Strings) = 0;
    virtual void GetValueNames(vcl::TStrings* Strings) = 0;
    // Copies OldName's values and sub-keys to the new key NewName, then deletes OldName
    // when Delete is set. Nothing happens when OldName is missing, NewName exists, or
    // NewName lies inside OldName.
    virtual void MoveKey(const std::string& OldName, const std::string& NewName, bool Delete) = 0;
    // Gives the value OldName the name NewName (writing the new one before deleting the
    // old); nothing when NewName exists or OldName is missing or empty.
    virtual void RenameValue(const std::string& OldName, const std::string& NewName) = 0;
    virtual void WriteBinaryData(const std::string& Name, const void* Buffer, int32_t Size) = 0;
    virtual void WriteBool(const std::string& Name, bool Value) = 0;
    virtual void WriteCurrency(const std::string& Name, double Value) = 0;
    virtual void WriteDate(const std::string& Name, double Value) = 0;
    virtual void WriteDateTime(const std::string& Name, double Value) = 0;
    virtual void WriteExpandString(const std::string& Name, const std::string& Value) = 0;
    virtual void WriteFloat(const std::string& Name, double Value) = 0;
    virtual void WriteInteger(const std::string& Name, int32_t Value) = 0;
    virtual void WriteString(const std::string& Name, const std::string& Value) = 0;
    virtual void WriteRect(const std::string& Name, const TRect& Rect) = 0;
    virtual void WriteTime(const std::string& Name, double Value) = 0;
};

using IkxRegistryPtr = vcl::IPtr<IkxRegistry>;

class TkxRegistry : public vcl::TInterfacedObject, public IkxRegistry {
public:
    // Root key HKEY_CURRENT_USER, full access, lazy writing, no open key.
    TkxRegistry();
    explicit TkxRegistry(uint32_t AccessMask);
    ~TkxRegistry() override;

    uint32_t GetAccess() override { return FAccess; }
    win::HKEY GetCurrentKey() override { return FCurrentKey; }
    std::u16string GetCurrentPath() override;
    int16_t GetLazyWrite() override { return FLazyWrite ? -1 : 0; }
    win::HKEY GetRootKey() override { return FRootKey; }
    void SetAccess(uint32_t Mask) override { FAccess = Mask; }
    void SetLazyWrite(int16_t Value) override { FLazyWrite = Value != 0; }
    void SetRootKey(win::HKEY Key) override;
    bool CreateKey(const std::string& Key) override;
    bool DeleteKey(const std::string& Key) override;
    // The root forms: set the root key first. ReadString opens the key without creating
    // it and closes it again; Default when it cannot be opened.
    bool DeleteKey(win::HKEY Root, const std::string& Key);
    bool KeyExists(win::HKEY Root, const std::string& Key);
    std::string ReadString(win::HKEY Root, const std::string& Key, const std::string& Name, const std::string& Default);
    bool DeleteValue(const std::string& Name) override;
    bool GetDataInfo(const std::string& Name, TkxRegDataInfo& Info) override;
    int32_t GetDataSize(const std::string& Name) override;
    TkxRegDataType GetDataType(const std::string& Name) override;
    bool GetKeyInfo(TkxRegKeyInfo& Info) override;
    bool HasSubKeys() override;
    bool KeyExists(const std::string& Key) override;
    bool LoadKey(const std::string& Key, const std::string& FileName) override;
    bool OpenKey(const std::string& Key, bool CanCreate) override;
    bool OpenKey(std::string_view Format, vcl::TVarRecs Args, bool CanCreate) override;
    bool OpenKey(std::string_view Format, std::initializer_list<vcl::TVarRec> Args, bool CanCreate);
    bool OpenKeyReadOnly(const std::string& Key) override;
    int32_t ReadBinaryData(const std::string& Name, void* Buffer, int32_t BufSize) override;
    bool ReadBool(const std::string& Name) override;
    double ReadCurrency(const std::string& Name) override;
    double ReadDate(const std::string& Name) override { return ReadDateTime(Name); }
    double ReadDateTime(const std::string& Name) override;
    double ReadFloat(const std::string& Name) override;
    int32_t ReadInteger(const std::string& Name) override;
    int32_t ReadInteger(const std::string& Name, int32_t Default) override;
    std::string ReadString(const std::string& Name, const std::string& Default) override;
    TRect ReadRect(const std::string& Name, const TRect& Default) override;
    double ReadTime(const std::string& Name) override { return ReadDateTime(Name); }
    bool RegistryConnect(const std::string& MachineName) override;
    bool ReplaceKey(const std::string& Key, const std::string& FileName, const std::string& BackupFileName) override;
    bool RestoreKey(const std::string& Key, const std::string& FileName) override;
    bool SaveKey(const std::string& Key, const std::string& FileName) override;
    bool UnLoadKey(const std::string& Key) override;
    bool ValueExists(const std::string& Name) override;
    void CloseKey() override;
    void GetKeyNames(vcl::TStrings* Strings) override;
    void GetValueNames(vcl::TStrings* Strings) override;
    void MoveKey(const std::string& OldName, const std::string& NewName, bool Delete) override;
    void RenameValue(const std::string& OldName, const std::string& NewName) override;
    void WriteBinaryData(const std::string& Name, const void* Buffer, int32_t Size) override;
    void WriteBool(const std::string& Name, bool Value) override { WriteInteger(Name, Value ? 1 : 0); }
    void WriteCurrency(const std::string& Name, double Value) override;
    void WriteDate(const std::string& Name, double Value) override { WriteDateTime(Name, Value); }
    void WriteDateTime(const std::string& Name, double Value) override;
    void WriteExpandString(const std::string& Name, const std::string& Value) override;
    void WriteFloat(const std::string& Name, double Value) override;
    void WriteInteger(const std::string& Name, int32_t Value) override;
    void WriteString(const std::string& Name, const std::string& Value) override;
    void WriteRect(const std::string& Name, const TRect& Rect) override;
    void WriteTime(const std::string& Name, double Value) override { WriteDateTime(Name, Value); }

    // The current path as Windows-1252 text.
    const std::string& CurrentPath() const { return FCurrentPath; }

private:
    // The key a relative or absolute path is opened below.
    win::HKEY GetBaseKey(bool Relative) const;
    // Opens Key (relative or absolute) with Access; 0 when that fails.
    win::HKEY GetKey(const std::string& Key);
    // The path of Key below RootKey, as OpenKey would make it current.
    std::string FullPath(const std::string& Key) const;
    void ChangeKey(win::HKEY Value, const std::string& Path);
    // The one write routine: raises the write error when the value cannot be set.
    void PutData(const std::string& Name, const void* Buffer, uint32_t Size, uint32_t Type);
    // The value's type and bytes; false when it cannot be read.
    bool GetRaw(win::HKEY Key, const std::string& Name, uint32_t& Type, std::string& Data) const;
    // An 8-byte binary value, else the read error.
    double ReadEightBytes(const std::string& Name);
    void CopyValues(win::HKEY Source, win::HKEY Target) const;
    void CopyKeys(win::HKEY Source, win::HKEY Target) const;

    win::HKEY FCurrentKey = nullptr;
    win::HKEY FRootKey;
    std::string FCurrentPath;
    bool FCloseRootKey = false;
    bool FLazyWrite = true;
    uint32_t FAccess;
};

// Default unless a temporary registry with KEY_READ below Root opens Key (never creating
// it); then the value's ReadString. A value of the wrong type raises the read error.
std::string RegReadString(win::HKEY Root, const std::string& Key, const std::string& Name, const std::string& Default);
// Opens Key below Root with full access, creating it when missing, and writes Value as
// REG_SZ. Reports nothing: a key that cannot be opened or written is left as it is.
void RegWriteString(win::HKEY Root, const std::string& Key, const std::string& Name, const std::string& Value);
