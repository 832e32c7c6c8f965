/*
 * Reads registry values with a fallback: ValueExists is asked first, so the default covers a
 * missing value and not one that cannot be read.
 */
#include "database/DVRegistry.h"

bool TDVRegistry::ReadBoolDef(const std::string& Name, bool Default) {
    return ValueExists(Name) ? ReadBool(Name) : Default;
}

int32_t TDVRegistry::ReadIntegerDef(const std::string& Name, int32_t Default) {
    return ValueExists(Name) ? ReadInteger(Name) : Default;
}

std::string TDVRegistry::ReadStringDef(const std::string& Name, const std::string& Default) {
    return ValueExists(Name) ? ReadString(Name) : Default;
}
