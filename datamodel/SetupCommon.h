// What the two settings stores share: the trace attributes and masked values, the message of
// a missing key, the age rule of a cache and the bound of their write loops.
#pragma once

#include "platform/vcl/SysUtils.h"

#include <cstdint>
#include <string>

// Rounds of one write: another writer may insert or delete the row between our statements,
// and a generator may lag behind the table; after this many rounds the write fails.
constexpr int32_t SetupStoreRounds = 10;

// One minute, the age at which a cache is read again.
constexpr vcl::TDateTime SetupRefreshInterval = 1.0 / (24 * 60);

// Name="value" with the value escaped for the diagnosis log.
std::string SetupAttribute(const char* Name, const std::string& Value);
// The value as a trace may show it: "***" for a key whose name holds a secret mark.
std::string SetupShownValue(const std::string& Key, const std::string& Value);
// "Setupdaten: Schlüssel <key> nicht gefunden!"
std::string SetupMissingKeyText(const std::string& Key);
// True when a cache read or cleared at Last is Interval old (by vcl::Now).
bool SetupCacheAged(vcl::TDateTime Last, vcl::TDateTime Interval);
// The failure of a write that never took: raised with the key named.
[[noreturn]] void SetupRaiseNotStored(const char* Store, const std::string& Key);
class TDVDBQuery;
namespace vcl {
class TParam;
}
// The statement's parameter of that name (EDatabaseError when it has none).
vcl::TParam* SetupParam(TDVDBQuery& Statement, const char* Name);
// Runs a write; a lock that outlasts the retries is put to the user, and Cancel gives false
// with a log line naming the store's operation and the key (nothing was written then).
bool SetupRun(TDVDBQuery& Statement, const std::string& Operation, const std::string& Key, int32_t& Rows);
