// The MIME header names and disposition values of the message parts.
#pragma once

#include <array>
#include <string_view>

inline constexpr std::string_view HeaderContentType = "Content-Type";
inline constexpr std::string_view HeaderContentTransferEncoding = "Content-Transfer-Encoding";
inline constexpr std::string_view HeaderContentDisposition = "Content-Disposition";
inline constexpr std::string_view HeaderContentID = "Content-ID";
inline constexpr std::string_view HeaderContentLocation = "Content-Location";

inline constexpr std::array<std::string_view, 2> DispositionTypes = {"attachment", "inline"};
