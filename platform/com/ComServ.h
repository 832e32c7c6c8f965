// The local COM server: class factories, their registration entries (/REGSERVER,
// /UNREGSERVER) in the registry, and the serving of framed calls (ComChannel) over the
// process's stdin and stdout after a start with -Embedding. The server ends with the
// channel: when the client is gone there is nobody left to serve.
// The objects and their factories are ComObj's (platform/vcl).
#pragma once

#include "platform/com/ComChannel.h"
#include "platform/win/Registry.h"

#include <memory>
#include <string>
#include <vector>

namespace com {

enum class TStartMode { smStandalone, smAutomation, smRegServer, smUnregServer };

class TComServer : public vcl::TComServerObject {
public:
    // ServerName is the library name (the first part of the ProgIDs).
    TComServer(std::string serverName, vcl::TTypeLibInfo typeLib);
    TComServer(const TComServer&) = delete;
    TComServer& operator=(const TComServer&) = delete;

    void AddFactory(std::unique_ptr<vcl::TComObjectFactory> factory);
    const std::vector<std::unique_ptr<vcl::TComObjectFactory>>& Factories() const { return FFactories; }
    vcl::TComObjectFactory* FindFactory(const std::u16string& classId) const;

    const std::string& ServerName() const override { return FServerName; }
    const vcl::TTypeLibInfo& TypeLib() const override { return FTypeLib; }
    // The running program's full path.
    std::string ServerFileName() const override;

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
    vcl::TTypeLibInfo FTypeLib;
    std::vector<std::unique_ptr<vcl::TComObjectFactory>> FFactories;
    std::vector<std::unique_ptr<vcl::TAutoObject>> FObjects;
    TStartMode FStartMode = TStartMode::smStandalone;
};

} // namespace com
