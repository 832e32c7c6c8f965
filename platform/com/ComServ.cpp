/*
 * Runs a local COM server process: it tells from the command line what the start is for, writes or
 * removes the registry entries, and answers a client's framed requests. Serve reads and decodes a
 * frame and passes it to Handle, which either creates an object through the matching factory or
 * forwards the call to an object made earlier. Factories have to be added first, because
 * registration and object creation see only those in the list. The server owns the created objects
 * and releases them when Serve's loop ends.
 */
#include "platform/com/ComServ.h"

#include "platform/vcl/SysUtils.h"
#include "platform/win/CodePage.h"

#include <csignal>
#include <filesystem>
#include <iostream>

namespace com {
using namespace win;

namespace {

std::string Upper(std::string s) {
    // The cast to unsigned char keeps bytes from 0x80 up from turning negative where char is
    // signed.
    for (auto& c : s)
        c = char(CharUpper1252(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

// --- server ------------------------------------------------------------------------------

TComServer::TComServer(std::string serverName, vcl::TTypeLibInfo typeLib)
    : FServerName(std::move(serverName)), FTypeLib(std::move(typeLib)) {}

void TComServer::AddFactory(std::unique_ptr<vcl::TComObjectFactory> factory) {
    FFactories.push_back(std::move(factory));
}

vcl::TComObjectFactory* TComServer::FindFactory(const std::u16string& classId) const {
    // Both sides are upper-cased, so class ids match in any letter case; the factory added first
    // wins.
    const std::string wanted = Upper(WideToAnsi(classId));
    for (const auto& f : FFactories)
        if (Upper(f->ClassID()) == wanted)
            return f.get();
    return nullptr;
}

std::string TComServer::ServerFileName() const {
    std::error_code ec;
    // Passing ec turns a failed read of the link into an empty result instead of an exception.
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : path.string();
}

TStartMode TComServer::Initialize(const std::vector<std::string>& args) {
    for (const auto& arg : args) {
        if (arg.size() < 2 || (arg[0] != '/' && arg[0] != '-'))
            continue;
        const std::string sw = Upper(arg.substr(1));
        // /EMBEDDING counts only while the mode is still standalone, so a registration switch wins
        // in either order: "-Embedding /REGSERVER" and the reverse both give smRegServer. Of the
        // two registration switches the last one wins.
        if (sw == "REGSERVER")
            FStartMode = TStartMode::smRegServer;
        else if (sw == "UNREGSERVER")
            FStartMode = TStartMode::smUnregServer;
        else if ((sw == "EMBEDDING" || sw == "AUTOMATION") && FStartMode == TStartMode::smStandalone)
            FStartMode = TStartMode::smAutomation;
    }
    return FStartMode;
}

void TComServer::UpdateTypeLibRegistry(bool Register) {
    const std::string libKey = "TypeLib\\" + FTypeLib.LibId;
    const std::string version = std::to_string(FTypeLib.MajorVersion) + "." + std::to_string(FTypeLib.MinorVersion);
    if (!Register) {
        vcl::DeleteRegKey(libKey + "\\" + version);
        HKEY h = nullptr;
        DWORD subKeys = 0;
        // The library's own key goes only when no version is left below it: with 1.0 and 2.0
        // registered, removing 1.0 leaves the entries of 2.0 in place.
        if (RegOpenKeyExA(HKEY_CLASSES_ROOT, libKey.c_str(), 0, KEY_READ, &h) == ERROR_SUCCESS) {
            RegQueryInfoKeyA(h, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr);
            RegCloseKey(h);
            if (subKeys == 0)
                vcl::DeleteRegKey(libKey);
        }
        return;
    }
    const std::string versionKey = libKey + "\\" + version;
    const std::string file = ServerFileName();
    vcl::CreateRegKey(versionKey, "", FTypeLib.HelpString);
    vcl::CreateRegKey(versionKey + "\\0\\win32", "", file);
    vcl::CreateRegKey(versionKey + "\\FLAGS", "", "0");
    vcl::CreateRegKey(versionKey + "\\HELPDIR", "",
                       std::filesystem::path(file).parent_path().string());
}

bool TComServer::UpdateRegistry(bool Register) {
    // An exception ends the pass at that entry; what was written or removed before it is not
    // rolled back.
    try {
        UpdateTypeLibRegistry(Register);
        for (const auto& f : FFactories)
            f->UpdateRegistry(Register);
        return true;
    } catch (const std::exception& e) {
        std::cerr << FServerName << ": " << e.what() << "\n";
        return false;
    }
}

Reply TComServer::Handle(const Request& request) {
    if (request.Op == Operation::Create) {
        Reply reply;
        vcl::TComObjectFactory* factory = FindFactory(request.ClassId);
        if (!factory) {
            reply.Result = REGDB_E_CLASSNOTREG;
            return reply;
        }
        FObjects.push_back(factory->CreateComObject());
        // The object's number on this channel is its reference for later calls.
        reply.Out = Variant::FromUI4(uint32_t(FObjects.size()));
        return reply;
    }
    // A call goes to the object created last: one client, one object per channel.
    if (FObjects.empty()) {
        Reply reply;
        reply.Result = E_UNEXPECTED;
        reply.ErrorText = u"no object";
        return reply;
    }
    return FObjects.back()->Invoke(request.DispId, request.Args);
}

void TComServer::Serve(int in, int out) {
    // A client that goes away while a reply is written must end the loop, not the process
    // by a signal.
    std::signal(SIGPIPE, SIG_IGN);
    while (auto frame = ReadFrame(in)) {
        auto request = DecodeRequest(*frame);
        Reply reply;
        // A frame that cannot be decoded is still answered, so requests and replies stay in step
        // and the loop goes on.
        if (request)
            reply = Handle(*request);
        else
            reply.Result = E_INVALIDARG;
        if (!WriteFrame(out, EncodeReply(reply)))
            break;
    }
    FObjects.clear();
}

} // namespace com
