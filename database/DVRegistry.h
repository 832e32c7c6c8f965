// Registry reads with a default, on the class library's registry class.
#pragma once

#include "platform/vcl/Registry.h"

#include <cstdint>
#include <string>

class TDVRegistry : public vcl::TRegistry {
public:
    using vcl::TRegistry::TRegistry;

    // The value of the open key when it exists, else Default; a value of the wrong type
    // raises the class library's registry error.
    bool ReadBoolDef(const std::string& Name, bool Default);
    int32_t ReadIntegerDef(const std::string& Name, int32_t Default);
    std::string ReadStringDef(const std::string& Name, const std::string& Default);
};
