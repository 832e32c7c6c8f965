// The class library's COM objects: the errors of failed calls, automation objects with
// their methods by dispid, and the class factories that write a class's registration
// entries. The server object the factories belong to is ComServ's.
#pragma once

#include "platform/vcl/SysUtils.h"
#include "platform/win/Registry.h"
#include "platform/win/Types.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vcl {

class EOleError : public Exception {
public:
    using Exception::Exception;
};

// A failed COM call with its result code (HRESULT).
class EOleSysError : public EOleError {
public:
    EOleSysError(std::string Message, int32_t ErrorCode, int HelpContext = 0);
    int32_t ErrorCode() const { return FErrorCode; }
    void SetErrorCode(int32_t Value) { FErrorCode = Value; }

private:
    int32_t FErrorCode;
};

// An error a COM server reported, with the server's name for its source and a help file.
class EOleException : public EOleSysError {
public:
    EOleException(std::string Message, int32_t ErrorCode, std::string Source, std::string HelpFile = {},
                  int HelpContext = 0);
    const std::string& Source() const { return FSource; }
    const std::string& HelpFile() const { return FHelpFile; }

private:
    std::string FSource;
    std::string FHelpFile;
};

constexpr win::HRESULT E_UNEXPECTED = win::HRESULT(0x8000FFFF);
constexpr win::HRESULT DISP_E_MEMBERNOTFOUND = win::HRESULT(0x80020003);
constexpr win::HRESULT DISP_E_TYPEMISMATCH = win::HRESULT(0x80020005);
constexpr win::HRESULT DISP_E_BADPARAMCOUNT = win::HRESULT(0x8002000E);

// The types an automation call's arguments and out value may have.
enum class TComVarType : uint8_t { Empty = 0, UI4 = 1, BSTR = 2, Bool = 3, UI8 = 4, I4 = 5 };

// One typed argument or out value.
struct TComValue {
    TComVarType Type = TComVarType::Empty;
    uint64_t Number = 0;   // UI4, UI8, I4 (as its 32 bits) and Bool (0 or 1)
    std::u16string Text;   // BSTR

    static TComValue FromUI4(uint32_t v) { return {TComVarType::UI4, v, {}}; }
    static TComValue FromUI8(uint64_t v) { return {TComVarType::UI8, v, {}}; }
    static TComValue FromI4(int32_t v) { return {TComVarType::I4, uint32_t(v), {}}; }
    static TComValue FromBool(bool v) { return {TComVarType::Bool, v ? 1u : 0u, {}}; }
    static TComValue FromBSTR(std::u16string v) { return {TComVarType::BSTR, 0, std::move(v)}; }
    int32_t AsI4() const { return int32_t(uint32_t(Number)); }
    bool operator==(const TComValue&) const = default;
};

// What a call answers: its HRESULT, the out value, and for a failure the error text.
struct TComResult {
    win::HRESULT Result = win::S_OK;
    TComValue Out;
    std::u16string ErrorText;
};

enum class TClassInstancing { ciInternal, ciSingleInstance, ciMultiInstance };
enum class TThreadingModel { tmSingle, tmApartment, tmFree, tmBoth };

// The type library a server registers: library id, version and help string.
struct TTypeLibInfo {
    std::string LibId;   // with braces
    std::string Name;
    int MajorVersion = 1;
    int MinorVersion = 0;
    std::string HelpString;
};

// An automation object: methods by dispid. A method reads its arguments and may set the
// out value; an exception it raises becomes an error HRESULT carrying the message, and then
// no out value is returned.
class TAutoObject {
public:
    using Method = std::function<void(const std::vector<TComValue>& args, TComValue& out)>;
    virtual ~TAutoObject() = default;
    TComResult Invoke(int32_t dispId, const std::vector<TComValue>& args);

protected:
    // Arguments are checked against the types before the method runs.
    void DefineMethod(int32_t dispId, std::vector<TComVarType> types, Method method);

private:
    struct Entry {
        std::vector<TComVarType> Types;
        Method Run;
    };
    std::map<int32_t, Entry> FMethods;
};

// What the factories need of the server they belong to.
class TComServerObject {
public:
    virtual ~TComServerObject() = default;
    // The library name (the first part of the ProgIDs).
    virtual const std::string& ServerName() const = 0;
    // The server program's full path (what LocalServer32 names).
    virtual std::string ServerFileName() const = 0;
    virtual const TTypeLibInfo& TypeLib() const = 0;
};

class TComObjectFactory {
public:
    using Creator = std::function<std::unique_ptr<TAutoObject>()>;
    TComObjectFactory(TComServerObject& server, Creator creator, std::string classId, std::string className,
                      std::string description, TClassInstancing instancing, TThreadingModel threading);
    virtual ~TComObjectFactory() = default;

    const std::string& ClassID() const { return FClassID; }
    const std::string& ClassName() const { return FClassName; }
    const std::string& Description() const { return FDescription; }
    // The server's name, a point and the class name.
    std::string ProgID() const;
    std::unique_ptr<TAutoObject> CreateComObject() const { return FCreator(); }

    // Writes (register) or removes the class's entries below HKEY_CLASSES_ROOT: CLSID\{id}
    // with LocalServer32, ProgID, threading model and version, and the ProgID key. Raises
    // vcl::Exception when a write fails.
    virtual void UpdateRegistry(bool Register);

protected:
    TComServerObject& FServer;

private:
    Creator FCreator;
    std::string FClassID;
    std::string FClassName;
    std::string FDescription;
    TClassInstancing FInstancing;
    TThreadingModel FThreading;
};

// A factory of automation objects: the class's entries also name the type library.
class TAutoObjectFactory : public TComObjectFactory {
public:
    using TComObjectFactory::TComObjectFactory;
    void UpdateRegistry(bool Register) override;
};

// Writes a string value (empty name: the default value) into a key created below root;
// raises Exception with the system's text when it cannot be written.
void CreateRegKey(const std::string& Key, const std::string& ValueName, const std::string& Value,
                  win::HKEY RootKey = win::HKEY_CLASSES_ROOT);
// Deletes a key with all its sub-keys; a missing key is no error.
void DeleteRegKey(const std::string& Key, win::HKEY RootKey = win::HKEY_CLASSES_ROOT);

} // namespace vcl
