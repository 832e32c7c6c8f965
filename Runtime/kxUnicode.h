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
