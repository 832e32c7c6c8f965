// The local COM server: class factories, their registration entries (/REGSERVER,
// /UNREGSERVER) in the registry, and the serving of framed calls (ComChannel) over the
// process's stdin and stdout after a start with -Embedding. The server ends with the
// channel: when the client is gone there is nobody left to serve.
//
// TAutoObject and TAutoObjectFactory live here until the class library's ComObj unit
// takes them.
#pragma once

#include "platform/com/ComChannel.h"
#include "platform/win/Registry.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace com {

enum class TClassInstancing { ciInternal, ciSingleInstance, ciMultiInstance };
enum class TThreadingModel { tmSingle, tmApartment, tmFree, tmBoth };
enum class TStartMode { smStandalone, smAutomation, smRegServer, smUnregServer };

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
    using Method = std::function<void(const std::vector<Variant>& args, Variant& out)>;
    virtual ~TAutoObject() = default;
    Reply Invoke(int32_t dispId, const std::vector<Variant>& args);

protected:
    // Arguments are checked against the types before the method runs.
    void DefineMethod(int32_t dispId, std::vector<VarType> types, Method method);

private:
    struct Entry {
        std::vector<VarType> Types;
        Method Run;
    };
    std::map<int32_t, Entry> FMethods;
};

class TComServer;

class TComObjectFactory {
public:
    using Creator = std::function<std::unique_ptr<TAutoObject>()>;
    TComObjectFactory(TComServer& server, Creator creator, std::string classId, std::string className,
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
    TComServer& FServer;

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

class TComServer {
public:
    // ServerName is the library name (the first part of the ProgIDs).
    TComServer(std::string serverName, TTypeLibInfo typeLib);
    TComServer(const TComServer&) = delete;
    TComServer& operator=(const TComServer&) = delete;

    void AddFactory(std::unique_ptr<TComObjectFactory> factory);
    const std::vector<std::unique_ptr<TComObjectFactory>>& Factories() const { return FFactories; }
    TComObjectFactory* FindFactory(const std::u16string& classId) const;

    const std::string& ServerName() const { return FServerName; }
    const TTypeLibInfo& TypeLib() const { return FTypeLib; }
    // The running program's full path (what LocalServer32 names).
    std::string ServerFileName() const;

    // Reads the switches: /REGSERVER and /UNREGSERVER (also with "-", any letter case)
    // register or remove every class and the type library; -Embedding (or /Embedding,
    // /Automation) marks a start by a client. Answers the start mode.
    TStartMode Initialize(const std::vector<std::string>& args);
    TStartMode StartMode() const { return FStartMode; }
    // Registers or removes all entries; false (with the reason on stderr) when a write
    // failed.
    bool UpdateRegistry(bool Register);

    // Serves requests from in, replies to out, until the channel ends. Objects a client
    // created live until then.
    void Serve(int in, int out);

private:
    Reply Handle(const Request& request);
    void UpdateTypeLibRegistry(bool Register);

    std::string FServerName;
    TTypeLibInfo FTypeLib;
    std::vector<std::unique_ptr<TComObjectFactory>> FFactories;
    std::vector<std::unique_ptr<TAutoObject>> FObjects;
    TStartMode FStartMode = TStartMode::smStandalone;
};

// Helpers over the registry the factories and the registration server share: write a
// string value (empty name: the default value) into a key created below root; raise
// vcl::Exception with the system's text when it cannot be written.
void WriteRegistryValue(win::HKEY root, const std::string& key, const std::string& name, const std::string& value);
// Deletes a key with all its sub-keys; a missing key is no error.
void DeleteRegistryTree(win::HKEY root, const std::string& key);

} // namespace com
