// The names of the mail clients' authentication methods.
#pragma once

#include <array>
#include <string_view>

extern const std::array<std::string_view, 7> AuthenticationNames;
