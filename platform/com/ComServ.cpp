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
    for (auto& c : s)
        c = char(CharUpper1252(static_cast<unsigned char>(c)));
    return s;
}

[[noreturn]] void RaiseRegistry(LONG error, const std::string& key) {
    throw vcl::Exception(key + ": " + vcl::SysErrorMessage(uint32_t(error)));
}

const char* ThreadingName(TThreadingModel model) {
    switch (model) {
    case TThreadingModel::tmSingle: return "";
    case TThreadingModel::tmApartment: return "Apartment";
    case TThreadingModel::tmFree: return "Free";
    case TThreadingModel::tmBoth: return "Both";
    }
    return "";
}

} // namespace

void WriteRegistryValue(HKEY root, const std::string& key, const std::string& name, const std::string& value) {
    HKEY h = nullptr;
    LONG rc = RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr);
    if (rc != ERROR_SUCCESS)
        RaiseRegistry(rc, key);
    rc = RegSetValueExA(h, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        DWORD(value.size() + 1));
    RegCloseKey(h);
    if (rc != ERROR_SUCCESS)
        RaiseRegistry(rc, key);
}

void DeleteRegistryTree(HKEY root, const std::string& key) {
    HKEY h = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_ALL_ACCESS, &h) != ERROR_SUCCESS)
        return;
    // Delete from the last sub-key so that the indexes of the rest stay valid.
    for (;;) {
        DWORD subKeys = 0;
        if (RegQueryInfoKeyA(h, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr) != ERROR_SUCCESS ||
            subKeys == 0)
            break;
        char name[256];
        DWORD size = sizeof name;
        if (RegEnumKeyExA(h, subKeys - 1, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        DeleteRegistryTree(h, name);
        HKEY probe = nullptr;
        if (RegOpenKeyExA(h, name, 0, KEY_READ, &probe) == ERROR_SUCCESS) {
            RegCloseKey(probe);
            break; // could not be removed: stop instead of looping
        }
    }
    RegCloseKey(h);
    LONG rc = RegDeleteKeyA(root, key.c_str());
    if (rc != ERROR_SUCCESS && rc != LONG(ERROR_FILE_NOT_FOUND))
        RaiseRegistry(rc, key);
}

// --- TAutoObject -------------------------------------------------------------------------

void TAutoObject::DefineMethod(int32_t dispId, std::vector<VarType> types, Method method) {
    FMethods[dispId] = Entry{std::move(types), std::move(method)};
}

Reply TAutoObject::Invoke(int32_t dispId, const std::vector<Variant>& args) {
    Reply reply;
    auto it = FMethods.find(dispId);
    if (it == FMethods.end()) {
        reply.Result = DISP_E_MEMBERNOTFOUND;
        return reply;
    }
    if (args.size() != it->second.Types.size()) {
        reply.Result = DISP_E_BADPARAMCOUNT;
        return reply;
    }
    for (size_t i = 0; i < args.size(); ++i)
        if (args[i].Type != it->second.Types[i]) {
            reply.Result = DISP_E_TYPEMISMATCH;
            return reply;
        }
    try {
        Variant out;
        it->second.Run(args, out);
        reply.Out = std::move(out);
    } catch (const std::exception& e) {
        reply.Result = E_UNEXPECTED;
        reply.ErrorText = AnsiToWide(e.what());
    } catch (...) {
        reply.Result = E_UNEXPECTED;
    }
    return reply;
}

// --- factories ---------------------------------------------------------------------------

TComObjectFactory::TComObjectFactory(TComServer& server, Creator creator, std::string classId, std::string className,
                                     std::string description, TClassInstancing instancing,
                                     TThreadingModel threading)
    : FServer(server), FCreator(std::move(creator)), FClassID(std::move(classId)), FClassName(std::move(className)),
      FDescription(std::move(description)), FInstancing(instancing), FThreading(threading) {}

std::string TComObjectFactory::ProgID() const {
    return FServer.ServerName() + "." + FClassName;
}

void TComObjectFactory::UpdateRegistry(bool Register) {
    const std::string classKey = "CLSID\\" + FClassID;
    if (!Register) {
        DeleteRegistryTree(HKEY_CLASSES_ROOT, classKey);
        DeleteRegistryTree(HKEY_CLASSES_ROOT, ProgID());
        return;
    }
    WriteRegistryValue(HKEY_CLASSES_ROOT, classKey, "", FDescription);
    WriteRegistryValue(HKEY_CLASSES_ROOT, classKey + "\\LocalServer32", "", FServer.ServerFileName());
    WriteRegistryValue(HKEY_CLASSES_ROOT, classKey + "\\ProgID", "", ProgID());
    if (FThreading != TThreadingModel::tmSingle)
        WriteRegistryValue(HKEY_CLASSES_ROOT, classKey + "\\LocalServer32", "ThreadingModel", ThreadingName(FThreading));
    WriteRegistryValue(HKEY_CLASSES_ROOT, ProgID(), "", FDescription);
    WriteRegistryValue(HKEY_CLASSES_ROOT, ProgID() + "\\CLSID", "", FClassID);
    (void)FInstancing; // one process serves every object of its client
}

void TAutoObjectFactory::UpdateRegistry(bool Register) {
    TComObjectFactory::UpdateRegistry(Register);
    if (!Register)
        return;
    const auto& lib = FServer.TypeLib();
    const std::string classKey = "CLSID\\" + ClassID();
    WriteRegistryValue(HKEY_CLASSES_ROOT, classKey + "\\TypeLib", "", lib.LibId);
    WriteRegistryValue(HKEY_CLASSES_ROOT, classKey + "\\Version", "",
                       std::to_string(lib.MajorVersion) + "." + std::to_string(lib.MinorVersion));
}

// --- server ------------------------------------------------------------------------------

TComServer::TComServer(std::string serverName, TTypeLibInfo typeLib)
    : FServerName(std::move(serverName)), FTypeLib(std::move(typeLib)) {}

void TComServer::AddFactory(std::unique_ptr<TComObjectFactory> factory) {
    FFactories.push_back(std::move(factory));
}

TComObjectFactory* TComServer::FindFactory(const std::u16string& classId) const {
    const std::string wanted = Upper(WideToAnsi(classId));
    for (const auto& f : FFactories)
        if (Upper(f->ClassID()) == wanted)
            return f.get();
    return nullptr;
}

std::string TComServer::ServerFileName() const {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : path.string();
}

TStartMode TComServer::Initialize(const std::vector<std::string>& args) {
    for (const auto& arg : args) {
        if (arg.size() < 2 || (arg[0] != '/' && arg[0] != '-'))
            continue;
        const std::string sw = Upper(arg.substr(1));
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
        DeleteRegistryTree(HKEY_CLASSES_ROOT, libKey + "\\" + version);
        HKEY h = nullptr;
        DWORD subKeys = 0;
        if (RegOpenKeyExA(HKEY_CLASSES_ROOT, libKey.c_str(), 0, KEY_READ, &h) == ERROR_SUCCESS) {
            RegQueryInfoKeyA(h, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr);
            RegCloseKey(h);
            if (subKeys == 0)
                DeleteRegistryTree(HKEY_CLASSES_ROOT, libKey);
        }
        return;
    }
    const std::string versionKey = libKey + "\\" + version;
    const std::string file = ServerFileName();
    WriteRegistryValue(HKEY_CLASSES_ROOT, versionKey, "", FTypeLib.HelpString);
    WriteRegistryValue(HKEY_CLASSES_ROOT, versionKey + "\\0\\win32", "", file);
    WriteRegistryValue(HKEY_CLASSES_ROOT, versionKey + "\\FLAGS", "", "0");
    WriteRegistryValue(HKEY_CLASSES_ROOT, versionKey + "\\HELPDIR", "",
                       std::filesystem::path(file).parent_path().string());
}

bool TComServer::UpdateRegistry(bool Register) {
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
        TComObjectFactory* factory = FindFactory(request.ClassId);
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
