// The registration server's automation classes and their class factories.
#pragma once

#include "platform/com/ComServ.h"

#include <string>

namespace comsrv {

constexpr const char* LIBID_BrevalundeComServer = "{FB9DA18E-CAB9-4C0D-8B6F-0EEA726F6377}";
constexpr const char* IID_IAdminRegister = "{5587B42C-8376-4D5B-A5B3-EB81A96A2B64}";
constexpr const char* IID_IAdminRegisterMailClient = "{7DA057D0-A702-4AB5-8EF3-9D85F9CACB9A}";
constexpr const char* CLASS_AdminRegister = "{F45920E2-3DA3-45AF-9CC4-21E649BDF4E2}";
constexpr const char* CLASS_AdminRegisterMailClient = "{242760E9-FA27-4A75-9442-7CE7A37DF514}";

// Dispids of the methods.
constexpr int32_t DISPID_RegistryWriteString = 201;
constexpr int32_t DISPID_CreateSendToLink = 201;
constexpr int32_t DISPID_RegisterAsStandardMailClient = 202;
constexpr int32_t DISPID_MailClientRegistryWriteString = 203;

// Resource string 1234, the name the elevation prompt shows.
constexpr const char* SLocalizedName = "Velanti Brevalunde 4.0 - COM-Server";

// A BSTR argument as 8-bit ANSI text; raises when Windows-1252 cannot hold it whole.
std::string BstrToAnsi(const std::u16string& Text);

class TAdminRegister : public vcl::TAutoObject {
public:
    TAdminRegister();
    void RegistryWriteString(uint32_t ulRoot, const std::u16string& wsKey, const std::u16string& wsName,
                             const std::u16string& wsValue);
};

class TAdminRegisterMailClient : public TAdminRegister {
public:
    TAdminRegisterMailClient();
    void CreateSendToLink(const std::u16string& wsFilename, const std::u16string& wsParams,
                          const std::u16string& wsLinkname, const std::u16string& wsHint, bool bOverwrite);
    int32_t RegisterAsStandardMailClient(const std::u16string& wsAppTitle, const std::u16string& wsAppDescription,
                                         const std::u16string& wsExeName, const std::u16string& wsFmtCmdLine,
                                         const std::u16string& wsOpenParam, const std::u16string& wsMapiPath,
                                         uint64_t uiMapiVersion);
};

// Adds the elevation entries (LocalizedString, Elevation\Enabled) when registering.
class TComSrvAutoObjectFactory : public vcl::TAutoObjectFactory {
public:
    using vcl::TAutoObjectFactory::TAutoObjectFactory;
    void UpdateRegistry(bool Register) override;
};

// The program's COM server object.
com::TComServer& ComServer();
// Creates the two class factories on ComServer (once).
void ComSrvImplInitialization();

} // namespace comsrv
