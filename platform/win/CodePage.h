// The code-page layer: Windows-1252 (the fixed ANSI code page) to and from UTF-16 and
// UTF-8, the character-type table and the one-to-one case tables. Every conversion of
// text at an edge of the programs (Qt, file names, log files, database clients) goes
// through here.
#pragma once

#include "platform/win/Types.h"

#include <array>
#include <string>
#include <string_view>

namespace win {

constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_MACCP = 2;
constexpr UINT CP_THREAD_ACP = 3;
constexpr UINT CP_WINANSI = 1252;
constexpr UINT CP_UTF7 = 65000;
constexpr UINT CP_UTF8 = 65001;

constexpr DWORD MB_PRECOMPOSED = 0x1;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x8;
constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x400;

// CT_CTYPE1 flags of GetStringTypeExA.
constexpr DWORD CT_CTYPE1 = 1;
constexpr WORD C1_UPPER = 0x0001;
constexpr WORD C1_LOWER = 0x0002;
constexpr WORD C1_DIGIT = 0x0004;
constexpr WORD C1_SPACE = 0x0008;
constexpr WORD C1_PUNCT = 0x0010;
constexpr WORD C1_CNTRL = 0x0020;
constexpr WORD C1_BLANK = 0x0040;
constexpr WORD C1_XDIGIT = 0x0080;
constexpr WORD C1_ALPHA = 0x0100;
constexpr WORD C1_DEFINED = 0x0200;

constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;

// The ANSI code page is Windows-1252 on every machine.
UINT GetACP();

// The Unicode code point of a Windows-1252 byte. The five bytes that Windows-1252 leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to U+0081 and so on, so that every byte
// survives a round trip through wide text.
char16_t Cp1252ToUnicode(unsigned char c);
// The Windows-1252 byte of a code point, or -1 when the code page has none.
int UnicodeToCp1252(char32_t cp);

// The CT_CTYPE1 flag word of a Windows-1252 byte.
WORD CharType1252(unsigned char c);
// One-to-one case mapping of a Windows-1252 byte: a character whose other case is not in
// the code page (µ, ß) stays as it is.
unsigned char CharUpper1252(unsigned char c);
unsigned char CharLower1252(unsigned char c);
// The 256-entry upper-case table itself, for searches that map both sides through it.
const std::array<unsigned char, 256>& UpperCaseTable1252();
// A Windows-1252 text upper-cased by that mapping, and the equality of two texts under it
// (how Windows compares names: registry keys, ini sections, window classes, verbs).
std::string UpperCase1252(std::string_view text);
bool SameText1252(std::string_view a, std::string_view b);

// Simple (one-to-one) case mapping of a UTF-16 text in place; a character whose mapped
// form would change the length stays as it is.
DWORD CharUpperBuffW(LPWSTR text, DWORD length);
DWORD CharLowerBuffW(LPWSTR text, DWORD length);
DWORD CharUpperBuffA(LPSTR text, DWORD length);
DWORD CharLowerBuffA(LPSTR text, DWORD length);

// The Windows calls. CP_ACP, CP_OEMCP, CP_THREAD_ACP and 1252 use our own Windows-1252
// table, CP_UTF8 our own coder; the other Windows code pages (the single-byte pages, 932,
// 936, 949, 950, the ISO-8859 family, KOI8, EUC, ISO-2022-JP as 50220/50221/50222,
// UTF-7 as 65000, ...) go through ICU. A negative length means a zero-terminated input
// (the count then includes the terminator); an output size of 0 asks for the needed size.
// Undecodable input becomes U+FFFD (or fails with ERROR_NO_UNICODE_TRANSLATION under
// MB_ERR_INVALID_CHARS). Characters the code page lacks become the default character
// ("?", or lpDefaultChar), never a best-fit look-alike. As on Windows, UTF-7 and the
// ISO-2022 pages take no flags and no default character. An unknown code page fails with
// ERROR_INVALID_PARAMETER.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcLen, LPWSTR dst, int dstLen);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int srcLen, LPSTR dst, int dstLen, LPCSTR defaultChar,
                        BOOL* usedDefaultChar);
// True for every code page the two calls above convert (CP_ACP and the other pseudo code
// pages are no code pages here, as on Windows).
BOOL IsValidCodePage(UINT codePage);
BOOL GetStringTypeExA(LCID locale, DWORD infoType, LPCSTR src, int srcLen, WORD* charType);

// Convenience forms of the conversions above.
std::u16string AnsiToWide(std::string_view text);
std::string WideToAnsi(std::u16string_view text);
std::string AnsiToUtf8(std::string_view text);
std::string Utf8ToAnsi(std::string_view utf8);
std::u16string Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::u16string_view text);

} // namespace win
