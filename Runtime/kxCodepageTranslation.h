// UTF-7 and UTF-8 coding, ISO-2022-JP (the 7-bit Japanese mail encoding) into Shift_JIS
// bytes, the code page of a MIME character-set name from the registry's MIME database,
// and the wide text of a mail part's body in a given code page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Text (system ANSI code page) in UTF-7, and back.
std::string Utf7Encode(std::string_view Text);
std::string Utf7Decode(std::string_view Text);

// SourceChars UTF-16 units as UTF-8 into Dest, which holds MaxBytes bytes. The count
// written, with the terminating 0 that ends the text; when the buffer is exactly full the
// last character gives way to the 0. Without Source 0; without Dest the bytes needed
// (without a terminator); 0 when the text does not fit.
int32_t UnicodeToUtf8(char* Dest, uint32_t MaxBytes, const char16_t* Source, uint32_t SourceChars);
// SourceBytes of UTF-8 as UTF-16 into Dest, which holds MaxChars units: at most
// MaxChars - 1 of them and a terminating 0. The count of units plus 1 (the whole text's
// without Dest); -1 for input that is not UTF-8 (a bad or cut-off sequence, an overlong
// form, an encoded surrogate, a code point above U+10FFFF). Characters beyond the BMP
// become surrogate pairs.
int32_t Utf8ToUnicode(char16_t* Dest, uint32_t MaxChars, const char* Source, uint32_t SourceBytes);

// The text begins with the UTF-8 byte-order mark read as three single-byte characters.
bool HasUTF8BOM(std::u16string_view WideText);
// WideText in UTF-8. A text that already is UTF-8 read as single bytes (it begins with the
// byte-order mark, or it holds U+00C3 and its single-byte form is valid UTF-8) is only
// narrowed to the system ANSI code page.
std::string UTF8Encode(std::u16string_view WideText);
// Text read as UTF-8; text that is not UTF-8 is read in the system ANSI code page.
std::u16string UTF8Decode(std::string_view Text);

// ISO-2022-JP text as Shift_JIS bytes: ESC $ B and ESC $ @ switch to two-byte mode, ESC ( B
// and ESC ( J back; other escapes are dropped. A two-byte pair that has no Shift_JIS form
// becomes "?".
std::string ShiftJISDecode(std::string_view Text);

// The code page of a MIME character-set name: 1252 for an empty name or one containing
// "unknown"; else the registry's InternetEncoding or Codepage of the name, following
// AliasForCharset names (at most eight steps); 0 when the name is not registered. A code
// page value that is not a DWORD raises the registry's read error.
uint32_t CharsetToCodepage(std::string_view Charset);

// A mail part's body Text in CodePage as wide text. UTF-8 (65001) goes through
// UTF8Decode and its fallback; US-ASCII and ISO-8859-1 are read as Windows-1252, the
// superset mail programs write under those names; 0 and unknown code pages as the system
// ANSI code page; every other code page by itself (UTF-7, ISO-2022-JP and the rest).
std::u16string TranslateString(std::string_view Text, uint32_t CodePage);
