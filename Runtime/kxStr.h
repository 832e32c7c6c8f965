// The runtime's string unit: character classes, case mapping, comparison, hashing,
// tolerant number conversion, text builders, command-line switches, the password
// scrambler, and the search engine with tokens and replacement built on it.
// Texts are Windows-1252 bytes; positions are 1-based, 0 meaning "not found".
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

// ---- Case mapping -------------------------------------------------------------------

std::string UpperCase(std::string_view Text);

// ---- Hashing ------------------------------------------------------------------------

// h := rotl2(h) xor b over the bytes (upper-cased first when IgnoreCase); 0 for "".
uint32_t HashOf(std::string_view Text, bool IgnoreCase = false);
// HashOf of N as upper-case hexadecimal with at least 8 digits.
uint32_t HashOfInt(int32_t N);
uint32_t HashOfInt64(int64_t N);

// ---- Search -------------------------------------------------------------------------

// Position of Pattern in the first MaxLength characters of Text: forward the first
// occurrence at or after From, backward the last one within From..MaxLength. Default
// when there is none, when either text is empty or (forward) when From < 1.
int32_t Pos(std::string_view Pattern, std::string_view Text, bool CaseSensitive = true, int32_t From = 1,
            int32_t MaxLength = std::numeric_limits<int32_t>::max(), bool Forward = true, int32_t Default = 0);

// ---- Tokens -------------------------------------------------------------------------

// The token from From up to the next Delimiter. From moves past the delimiter and
// becomes -1 after the last token; start with From = 1, call again while From != -1.
std::string StrGetToken(std::string_view Text, std::string_view Delimiter, bool CaseSensitive, bool HonourQuotes,
                        int32_t& From);
std::string StrGetToken(std::string_view Text, std::string_view Delimiter, int32_t& From);
