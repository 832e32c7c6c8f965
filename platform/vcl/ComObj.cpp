/*
 * Runs automation calls against a table of methods and writes or removes the registry entries that
 * let clients find a class. A call passes through Invoke, which checks it against the entry
 * DefineMethod stored and turns exceptions into result codes, so they do not reach the caller.
 * Registration works the other way: the factories build their keys from their own fields and the
 * server object, and a failed write raises an exception. The server is held by reference and must
 * outlive its factories.
 */
#include "platform/vcl/ComObj.h"

#include "platform/win/CodePage.h"

#include <utility>

namespace vcl {
using namespace win;

EOleSysError::EOleSysError(std::string Message, int32_t ErrorCode, int HelpContext)
    : EOleError(std::move(Message), HelpContext), FErrorCode(ErrorCode) {}

EOleException::EOleException(std::string Message, int32_t ErrorCode, std::string Source, std::string HelpFile,
                             int HelpContext)
    : EOleSysError(std::move(Message), ErrorCode, HelpContext), FSource(std::move(Source)),
      FHelpFile(std::move(HelpFile)) {}

namespace {

// Registry functions return their error code, so it is passed in here rather than read from the
// thread's last error.
[[noreturn]] void RaiseRegistry(LONG error, const std::string& key) {
    throw Exception(key + ": " + SysErrorMessage(uint32_t(error)));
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

void CreateRegKey(const std::string& Key, const std::string& ValueName, const std::string& Value, HKEY RootKey) {
    HKEY h = nullptr;
    // Missing keys along the path are created too, and an existing key is simply opened, so
    // registering twice overwrites the values.
    LONG rc = RegCreateKeyExA(RootKey, Key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr);
    if (rc != ERROR_SUCCESS)
        RaiseRegistry(rc, Key);
    // The size of a REG_SZ value includes its terminating null, hence the + 1.
    rc = RegSetValueExA(h, ValueName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(Value.c_str()),
                        DWORD(Value.size() + 1));
    // The key is closed before the result is looked at, so a failed write does not leak the
    // handle.
    RegCloseKey(h);
    if (rc != ERROR_SUCCESS)
        RaiseRegistry(rc, Key);
}

void DeleteRegKey(const std::string& Key, HKEY RootKey) {
    HKEY h = nullptr;
    if (RegOpenKeyExA(RootKey, Key.c_str(), 0, KEY_ALL_ACCESS, &h) != ERROR_SUCCESS)
        return;
    // Delete from the last sub-key so that the indexes of the rest stay valid.
    for (;;) {
        DWORD subKeys = 0;
        if (RegQueryInfoKeyA(h, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr) != ERROR_SUCCESS ||
            subKeys == 0)
            break;
        // A registry key name has at most 255 characters, which leaves room for the null.
        char name[256];
        DWORD size = sizeof name;
        if (RegEnumKeyExA(h, subKeys - 1, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        // Recursion empties the sub-key first, because RegDeleteKeyA refuses a key that still has
        // sub-keys.
        DeleteRegKey(name, h);
        HKEY probe = nullptr;
        // The recursive call returns silently when it cannot open the key with full access. A
        // sub-key that still opens for reading was therefore left in place, and the next round
        // would pick the same one again.
        if (RegOpenKeyExA(h, name, 0, KEY_READ, &probe) == ERROR_SUCCESS) {
            RegCloseKey(probe);
            break; // could not be removed: stop instead of looping
        }
    }
    RegCloseKey(h);
    LONG rc = RegDeleteKeyA(RootKey, Key.c_str());
    // A key that vanished in the meantime counts as deleted; one that still has sub-keys fails
    // here and raises.
    if (rc != ERROR_SUCCESS && rc != LONG(ERROR_FILE_NOT_FOUND))
        RaiseRegistry(rc, Key);
}

// --- TAutoObject -------------------------------------------------------------------------

void TAutoObject::DefineMethod(int32_t dispId, std::vector<TComVarType> types, Method method) {
    // Defining a dispid again replaces its earlier entry.
    FMethods[dispId] = Entry{std::move(types), std::move(method)};
}

TComResult TAutoObject::Invoke(int32_t dispId, const std::vector<TComValue>& args) {
    TComResult reply;
    auto it = FMethods.find(dispId);
    if (it == FMethods.end()) {
        reply.Result = DISP_E_MEMBERNOTFOUND;
        return reply;
    }
    if (args.size() != it->second.Types.size()) {
        reply.Result = DISP_E_BADPARAMCOUNT;
        return reply;
    }
    // Types must match exactly and nothing is converted: a UI4 argument for an I4 parameter is
    // refused even if the number would fit.
    for (size_t i = 0; i < args.size(); ++i)
        if (args[i].Type != it->second.Types[i]) {
            reply.Result = DISP_E_TYPEMISMATCH;
            return reply;
        }
    try {
        // The method fills a local value that is moved into the reply only after it returns, so
        // one that throws halfway leaves the reply's out value Empty.
        TComValue out;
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

TComObjectFactory::TComObjectFactory(TComServerObject& server, Creator creator, std::string classId,
                                     std::string className, std::string description, TClassInstancing instancing,
                                     TThreadingModel threading)
    : FServer(server), FCreator(std::move(creator)), FClassID(std::move(classId)), FClassName(std::move(className)),
      FDescription(std::move(description)), FInstancing(instancing), FThreading(threading) {}

std::string TComObjectFactory::ProgID() const {
    return FServer.ServerName() + "." + FClassName;
}

void TComObjectFactory::UpdateRegistry(bool Register) {
    const std::string classKey = "CLSID\\" + FClassID;
    if (!Register) {
        // Deleting the class key takes everything below it along, including the TypeLib and
        // Version keys that TAutoObjectFactory adds.
        DeleteRegKey(classKey);
        DeleteRegKey(ProgID());
        return;
    }
    CreateRegKey(classKey, "", FDescription);
    CreateRegKey(classKey + "\\LocalServer32", "", FServer.ServerFileName());
    CreateRegKey(classKey + "\\ProgID", "", ProgID());
    // The threading model is a named value beside the path in LocalServer32; tmSingle is expressed
    // by writing none.
    if (FThreading != TThreadingModel::tmSingle)
        CreateRegKey(classKey + "\\LocalServer32", "ThreadingModel", ThreadingName(FThreading));
    CreateRegKey(ProgID(), "", FDescription);
    CreateRegKey(ProgID() + "\\CLSID", "", FClassID);
    (void)FInstancing; // one process serves every object of its client
}

void TAutoObjectFactory::UpdateRegistry(bool Register) {
    // The base runs first in both directions. When unregistering, it has already removed the whole
    // class key, so nothing is left to do here.
    TComObjectFactory::UpdateRegistry(Register);
    if (!Register)
        return;
    const auto& lib = FServer.TypeLib();
    const std::string classKey = "CLSID\\" + ClassID();
    CreateRegKey(classKey + "\\TypeLib", "", lib.LibId);
    // The default version numbers 1 and 0 are written as "1.0".
    CreateRegKey(classKey + "\\Version", "", std::to_string(lib.MajorVersion) + "." + std::to_string(lib.MinorVersion));
}

} // namespace vcl
