// The registration server's work: one string value anywhere in the registry, the mail
// program's registration as the default mail client with its check, and Send To links.
// Texts are Windows-1252.
#pragma once

#include "Runtime/kxTypes.h"
#include "platform/win/Registry.h"

#include <cstdint>
#include <string>

namespace comsrv {

// Status codes of a registration and its check.
constexpr int32_t rmcDefault = 1;
constexpr int32_t rmcRegistered = 0;
constexpr int32_t rmcIncomplete = -1;
constexpr int32_t rmcMapiTooOld = -2;
constexpr int32_t rmcMapiMissing = -3;
constexpr int32_t rmcFailed = -99;

constexpr const char* kMailtoProgId = "Brevalunde.Url.Mailto";

// Raises EkxRegistryError for a failed write and for a root that is no predefined key;
// a key that cannot be opened or created writes nothing and is no error.
void WriteRegistryString(win::HKEY Root, const std::string& Key, const std::string& Name, const std::string& Value);

int32_t RegisterAsMailClient(const std::string& Title, const std::string& Description, const std::string& ProgramFile,
                             const std::string& FmtCmdLine, const std::string& OpenParam, const std::string& MapiPath,
                             const TkxVersion& MapiVersion);
// Only the entries below HKEY_LOCAL_MACHINE and HKEY_CLASSES_ROOT, without the check;
// false when the registration fails (the command line's format cannot be filled).
bool WriteMailClientMachineEntries(const std::string& Title, const std::string& Description,
                                   const std::string& ProgramFile, const std::string& FmtCmdLine,
                                   const std::string& OpenParam, const std::string& MapiPath);
int32_t CheckMailClientRegistration(const std::string& Title, const std::string& Command, const std::string& MapiPath,
                                    const TkxVersion& MapiVersion);

void CreateSendToLinkFile(const std::string& FileName, const std::string& Params, const std::string& LinkName,
                          const std::string& Hint, bool Overwrite);
std::string GetSendToLinkName(const std::string& FileName, const std::string& LinkName);
bool CreateShellLink(const std::string& Target, const std::string& LinkFile, const std::string& Description,
                     const std::string& Arguments);

} // namespace comsrv
