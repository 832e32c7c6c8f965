// Encoded words of mail headers (RFC 2047) decoded into 8-bit text of the system code
// page, and the registration server's default for writing header words.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct THeaderCodingInfo {
    uint8_t TransferKind = 1; // 2 for ISO-2022-JP
    char HeaderEncoding = 'Q';
    std::string CharSet;
};

extern THeaderCodingInfo HeaderCodingInfo;

// The text with its encoded words decoded; each word is decoded once, the scan going on
// behind the text put in its place.
std::string DecodeHeader(std::string_view Text);
// The value of a Base64 character, 0 for any other.
uint8_t B64(char C);
// The value of a hexadecimal digit (either case), -1 for any other character.
int HexDigitValue(char C);
// Fills HeaderCodingInfo from the language group of the thread locale.
void InitHeaderCodingInfo();

void kxHeaderCoderInitialization();
void kxHeaderCoderFinalization();
