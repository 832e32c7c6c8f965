/*
 * Answers the automation calls that write registry strings, create Send To links and register a
 * mail client. The constructors tie dispids and argument types to methods, and each method either
 * works in this process or, when InvokingUser() is set, passes the user's share as unchanged
 * UTF-16 text to an object in that user's server. Only routing and text conversion happen here;
 * the writing is left to the functions of ComSrvMailClient. ComSrvElevationInitialization has to
 * run before the first call, because the routing reads what it sets up.
 */
#include "comserver/ComSrvImpl.h"

#include "Runtime/kxException.h"
#include "Runtime/kxRegistry.h"
#include "comserver/ComSrvElevation.h"
#include "comserver/ComSrvMailClient.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/CodePage.h"

#include <initializer_list>

namespace comsrv {
using com::Variant;
using com::VarType;

namespace {

// HKEY_CLASSES_ROOT (0x80000000) and HKEY_LOCAL_MACHINE (0x80000002) do not count as user roots,
// so writes to them stay in this process even when there is an invoking user.
bool IsUserRoot(uint32_t Root) {
    return Root == 0x80000001u || Root == 0x80000003u; // HKEY_CURRENT_USER, HKEY_USERS
}

std::vector<Variant> Texts(std::initializer_list<const std::u16string*> Values) {
    std::vector<Variant> args;
    for (const auto* v : Values)
        args.push_back(Variant::FromBSTR(*v));
    return args;
}

} // namespace

std::string BstrToAnsi(const std::u16string& Text) {
    std::string result;
    result.reserve(Text.size());
    for (char16_t c : Text) {
        // Surrogates are refused without asking the table, so a character beyond U+FFFF, which
        // arrives as two units, raises. Every accepted unit gives exactly one byte: U+20AC becomes
        // 0x80.
        const int b = (c >= 0xD800 && c <= 0xDFFF) ? -1 : win::UnicodeToCp1252(c);
        if (b < 0)
            throw EkxException("Der Text enthält Zeichen, die Windows-1252 nicht darstellen kann");
        result += char(b);
    }
    return result;
}

TAdminRegister::TAdminRegister() {
    DefineMethod(DISPID_RegistryWriteString, {VarType::UI4, VarType::BSTR, VarType::BSTR, VarType::BSTR},
                 [this](const auto& a, Variant&) { RegistryWriteString(uint32_t(a[0].Number), a[1].Text, a[2].Text, a[3].Text); });
}

void TAdminRegister::RegistryWriteString(uint32_t ulRoot, const std::u16string& wsKey, const std::u16string& wsName,
                                         const std::u16string& wsValue) {
    // Converted before the branch, so that a text Windows-1252 cannot hold raises here even when
    // the write is then handed on.
    const std::string key = BstrToAnsi(wsKey), name = BstrToAnsi(wsName), value = BstrToAnsi(wsValue);
    if (IsUserRoot(ulRoot) && InvokingUser()) {
        auto args = Texts({&wsKey, &wsName, &wsValue});
        args.insert(args.begin(), Variant::FromUI4(ulRoot));
        // The object in the user's server is of the mail-client class, where 201 means
        // CreateSendToLink, so the same write has to be requested as 203.
        InvokingUser()->Invoke(DISPID_MailClientRegistryWriteString, args);
        return;
    }
    // The root handle values are 32-bit and sign-extended, as HKEY_CLASSES_ROOT is.
    const auto root = reinterpret_cast<win::HKEY>(static_cast<uintptr_t>(uint32_t(ulRoot)) |
                                                  (ulRoot & 0x80000000u ? ~uintptr_t(0xFFFFFFFFu) : 0));
    // With 64-bit pointers 0x80000002 becomes 0xFFFFFFFF80000002, while 5 stays 5 and makes
    // WriteRegistryString raise.
    WriteRegistryString(root, key, name, value);
}

TAdminRegisterMailClient::TAdminRegisterMailClient() {
    // The base constructor has already run and defined 201 as RegistryWriteString. This class
    // defines 201 as CreateSendToLink and offers the registry write under 203, so a dispid has a
    // meaning only together with its class.
    DefineMethod(DISPID_CreateSendToLink, {VarType::BSTR, VarType::BSTR, VarType::BSTR, VarType::BSTR, VarType::Bool},
                 [this](const auto& a, Variant&) { CreateSendToLink(a[0].Text, a[1].Text, a[2].Text, a[3].Text, a[4].Number != 0); });
    DefineMethod(DISPID_RegisterAsStandardMailClient,
                 {VarType::BSTR, VarType::BSTR, VarType::BSTR, VarType::BSTR, VarType::BSTR, VarType::BSTR, VarType::UI8},
                 [this](const auto& a, Variant& out) {
                     out = Variant::FromI4(RegisterAsStandardMailClient(a[0].Text, a[1].Text, a[2].Text, a[3].Text,
                                                                        a[4].Text, a[5].Text, a[6].Number));
                 });
    DefineMethod(DISPID_MailClientRegistryWriteString, {VarType::UI4, VarType::BSTR, VarType::BSTR, VarType::BSTR},
                 [this](const auto& a, Variant&) { RegistryWriteString(uint32_t(a[0].Number), a[1].Text, a[2].Text, a[3].Text); });
}

void TAdminRegisterMailClient::CreateSendToLink(const std::u16string& wsFilename, const std::u16string& wsParams,
                                                const std::u16string& wsLinkname, const std::u16string& wsHint,
                                                bool bOverwrite) {
    // Handed on whole, since the link belongs to the user's own folder and has no machine part.
    // The arguments must keep the order of the dispid's type list, with the flag last.
    if (InvokingUser()) {
        auto args = Texts({&wsFilename, &wsParams, &wsLinkname, &wsHint});
        args.push_back(Variant::FromBool(bOverwrite));
        InvokingUser()->Invoke(DISPID_CreateSendToLink, args);
        return;
    }
    CreateSendToLinkFile(BstrToAnsi(wsFilename), BstrToAnsi(wsParams), BstrToAnsi(wsLinkname), BstrToAnsi(wsHint),
                         bOverwrite);
}

int32_t TAdminRegisterMailClient::RegisterAsStandardMailClient(
    const std::u16string& wsAppTitle, const std::u16string& wsAppDescription, const std::u16string& wsExeName,
    const std::u16string& wsFmtCmdLine, const std::u16string& wsOpenParam, const std::u16string& wsMapiPath,
    uint64_t uiMapiVersion) {
    // A text Windows-1252 cannot hold whole is refused here, before anything is written.
    const std::string title = BstrToAnsi(wsAppTitle), description = BstrToAnsi(wsAppDescription),
                      exeName = BstrToAnsi(wsExeName), fmtCmdLine = BstrToAnsi(wsFmtCmdLine),
                      openParam = BstrToAnsi(wsOpenParam), mapiPath = BstrToAnsi(wsMapiPath);
    if (!InvokingUser())
        return RegisterAsMailClient(title, description, exeName, fmtCmdLine, openParam, mapiPath,
                                    TkxVersion::Implicit(uiMapiVersion));
    // The machine's entries here; the user's entries and the check, which reads them, in
    // the user's own server.
    if (!WriteMailClientMachineEntries(title, description, exeName, fmtCmdLine, openParam, mapiPath))
        return rmcFailed;
    // Reached only after the machine's entries went through without an exception. They have to
    // come first, because the check in the user's server reads some of them too, such as the
    // client's DLLPath; the code it returns is the answer of the whole call.
    auto args = Texts({&wsAppTitle, &wsAppDescription, &wsExeName, &wsFmtCmdLine, &wsOpenParam, &wsMapiPath});
    args.push_back(Variant::FromUI8(uiMapiVersion));
    return InvokingUser()->Invoke(DISPID_RegisterAsStandardMailClient, args).AsI4();
}

void TComSrvAutoObjectFactory::UpdateRegistry(bool Register) {
    vcl::TAutoObjectFactory::UpdateRegistry(Register);
    if (!Register)
        return;
    TkxRegistry Reg;
    Reg.SetRootKey(win::HKEY_CLASSES_ROOT);
    if (Reg.OpenKey("CLSID\\" + ClassID(), true)) {
        // This value belongs to the class key and must be written before the next OpenKey moves
        // Reg on to the Elevation subkey, where Enabled goes. The minus in "@file,-1234" marks
        // 1234 as a resource id rather than an index.
        Reg.WriteExpandString("LocalizedString", vcl::Format("@%s,-1234", {FServer.ServerFileName()}));
        if (Reg.OpenKey("Elevation", true))
            Reg.WriteInteger("Enabled", 1);
        Reg.CloseKey();
    }
}

com::TComServer& ComServer() {
    // Made at the first call and shared from then on, so the factories can be given a reference to
    // it.
    static com::TComServer server("BrevalundeComServer", {LIBID_BrevalundeComServer, "BrevalundeComServer", 4, 0,
                                                          "Velanti Brevalunde ComServer Bibliothek"});
    return server;
}

void ComSrvImplInitialization() {
    static bool done = false;
    // A second run would add both factories to the shared server again.
    if (done)
        return;
    done = true;
    ComServer().AddFactory(std::make_unique<TComSrvAutoObjectFactory>(
        ComServer(), [] { return std::make_unique<TAdminRegister>(); }, CLASS_AdminRegister, "AdminRegister",
        "AdminRegister Objekt", vcl::TClassInstancing::ciMultiInstance, vcl::TThreadingModel::tmApartment));
    ComServer().AddFactory(std::make_unique<TComSrvAutoObjectFactory>(
        ComServer(), [] { return std::make_unique<TAdminRegisterMailClient>(); }, CLASS_AdminRegisterMailClient,
        "AdminRegisterMailClient", "AdminRegisterMailClient Objekt", vcl::TClassInstancing::ciMultiInstance,
        vcl::TThreadingModel::tmApartment));
}

} // namespace comsrv
