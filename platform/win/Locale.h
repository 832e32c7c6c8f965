// Locale-dependent comparison: CompareString on a German collation. Equal results are
// reserved for texts that are equal code unit for code unit (after the one-to-one
// upper-casing when case is ignored), so a sort and its bisection never mix up two
// different texts. And the one locale fact the programs ask for: a locale's ANSI code page.
#pragma once

#include "platform/win/Types.h"

#include <string_view>

namespace win {

constexpr DWORD NORM_IGNORECASE = 0x00000001;
constexpr int CSTR_LESS_THAN = 1;
constexpr int CSTR_EQUAL = 2;
constexpr int CSTR_GREATER_THAN = 3;

using LCTYPE = DWORD;
constexpr LCTYPE LOCALE_IDEFAULTANSICODEPAGE = 0x00001004;
constexpr LCTYPE LOCALE_IMEASURE = 0x0000000D;
constexpr LCTYPE LOCALE_NOUSEROVERRIDE = 0x80000000;

// -1, 0 or 1: the German collation's order of two wide texts, ties broken by the code
// units (of the simple upper-case forms when ignoreCase is set).
int CollateCompare(std::u16string_view a, std::u16string_view b, bool ignoreCase);
// The same for Windows-1252 texts.
int CollateCompareAnsi(std::string_view a, std::string_view b, bool ignoreCase);

// The Windows calls: CSTR_LESS_THAN, CSTR_EQUAL or CSTR_GREATER_THAN; 0 on bad arguments.
// A negative length means a zero-terminated text.
int CompareStringW(LCID locale, DWORD flags, LPCWSTR a, int aLen, LPCWSTR b, int bLen);
int CompareStringA(LCID locale, DWORD flags, LPCSTR a, int aLen, LPCSTR b, int bLen);

// LOCALE_IDEFAULTANSICODEPAGE (optionally with LOCALE_NOUSEROVERRIDE): the locale's ANSI
// code page as decimal text, "0" for a language that Windows writes in Unicode only. The
// user's and the system's default locale (and 0) are the machine's, German (Germany); a
// locale is looked up by its whole identifier, then by its primary language. The result
// counts the characters with the terminating zero; with size 0 it is the size needed and
// nothing is written. 0 with ERROR_INVALID_PARAMETER for an unknown locale or a missing
// buffer, ERROR_INSUFFICIENT_BUFFER for a buffer too small (nothing cut), and
// ERROR_INVALID_FLAGS for any other kind of information. LOCALE_IMEASURE: "0" for the
// metric system (the German machine's), "1" for the U.S. system.
int GetLocaleInfoA(LCID locale, LCTYPE type, LPSTR data, int size);
// For tests: the machine's locale measures in the U.S. system (true) or metric (false).
void SetMeasurementSystemUS(bool US);

// The calling thread's locale: German (Germany, 0x0407) unless a test has set another.
LCID GetThreadLocale();
// Sets the locale GetThreadLocale answers in every thread; 0 goes back to German.
void SetThreadLocaleForTesting(LCID locale);

} // namespace win
