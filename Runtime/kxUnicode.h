// 8-bit texts between code pages through UTF-16, the ANSI code page of a locale,
// comparison of wide texts without regard to case by a locale's rules, and the wide
// lower-case mapping. Conversions never raise: an empty text, or one that the code page
// cannot convert, gives an empty result.
#pragma once

#include "platform/win/Types.h"

#include <cstdint>
#include <string>
#include <string_view>

// Text read in CodePage (0 is the system's ANSI code page); undecodable bytes become
// U+FFFD.
std::u16string StringToWideStringEx(std::string_view Text, uint32_t CodePage);
// WideText in CodePage; characters the code page lacks become "?".
std::string WideStringToStringEx(std::u16string_view WideText, uint32_t CodePage);
// Text from FromCodePage to ToCodePage.
std::string TranslateString(std::string_view Text, uint32_t FromCodePage, uint32_t ToCodePage);

// The ANSI code page of a locale; the system's ANSI code page for a locale that has none
// as a number. LOCALE_USER_DEFAULT and LOCALE_SYSTEM_DEFAULT are the German locale of the
// machine.
uint32_t CodePageFromLocale(win::LCID Locale);

// -1, 0 or 1: the order of two wide texts by the locale's collation, case ignored.
int32_t CompareTextWinNT(std::u16string_view A, std::u16string_view B, win::LCID Locale);
// The same on both texts narrowed to the locale's ANSI code page first, so that
// characters that code page lacks compare as "?".
int32_t CompareTextWin95(std::u16string_view A, std::u16string_view B, win::LCID Locale);

// One-to-one lower-case mapping of each character.
std::u16string WideLowerCase(std::u16string_view WideText);

// ---- UTF-8 detection and decoding ---------------------------------------------------
// Positions are 1-based. The decoder takes overlong forms and surrogates as they come
// (up to the old six-byte forms): use IsUTF8String, which is strict, for any decision.

// False for an empty text and for pure 7-bit text; otherwise whether the text consists
// wholly of well-formed UTF-8 sequences (no overlong forms, no surrogates, at most
// U+10FFFF).
bool IsUTF8String(std::string_view S);
// The code point at Pos; Pos moves behind what was consumed. An invalid sequence gives
// U+FFFD through FlagInvalidSequence; a Pos outside the text leaves Pos as it is.
uint32_t UTF8GetNextChar(std::string_view S, int32_t& Pos);
// Writes Ch at Pos of a text whose length is already set (a pair above U+FFFF, U+FFFD
// above U+10FFFF) and moves Pos behind it; nothing is written where there is no room.
void UTF16SetNextChar(std::u16string& S, int32_t& Pos, uint32_t Ch);
// Ch := U+FFFD, Pos := Pos + Increment.
void FlagInvalidSequence(int32_t& Pos, int32_t Increment, uint32_t& Ch);
// The text decoded; every invalid sequence becomes U+FFFD. Never raises.
std::u16string UTF8ToUTF16(std::string_view S);
