// Mail tables of the deployment (provider names and domains), the keys of mailto links, and
// the Winsock 1.1 start and stop of the unit's initialisation and finalisation.
#pragma once

#include <array>
#include <string_view>
#include <vector>

// Deployment data: placeholders stand here until a deployment fills them.
extern const std::vector<std::string_view> MailProviderNames;
extern const std::vector<std::string_view> MailDomainTable;
extern const std::array<std::string_view, 12> MailtoParameterKeys;

void kxEMailUtilsInitialization();
void kxEMailUtilsFinalization();
