// The runtime's string unit: character classes, case mapping, comparison, hashing,
// tolerant number conversion, text builders, command-line switches, the password
// scrambler, and the search engine with tokens and replacement built on it.
//
// Texts are Windows-1252 bytes. Positions are 1-based, 0 meaning "not found" unless a
// caller-supplied default says otherwise. Case is mapped one character to one character
// through the code page's 256-byte tables (µ and ß stay as they are, ÿ pairs with Ÿ).
// Every routine is reentrant; only the scrambler reads settings (once).
#pragma once

#include "platform/vcl/Types.h"
#include <array>
#include <bitset>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

// A set of 8-bit characters.
using TCharSet = std::bitset<256>;

// An opening and a closing text.
struct TBracket {
    std::string_view Open;
    std::string_view Close;
};

// The bracket pairs of BracketString, by index.
inline constexpr std::array<TBracket, 6> Brackets{{
    {"(", ")"},
    {"[", "]"},
    {"{", "}"},
    {"<", ">"},
    {"/*", "*/"},
    {"(*", "*)"},
}};

// How CompareStringEx matches; any other value compares for equality.
enum TkxCompareKind : uint8_t { ckContains = 0, ckEqual = 1, ckStartsWith = 2, ckEndsWith = 3 };

// Flag bits of StringReplace.
constexpr uint32_t rfReplaceAll = 0x1;
constexpr uint32_t rfIgnoreCase = 0x2;

// The class library's rectangle, as RectToStr writes it.
using vcl::TRect;

// ---- Character classes --------------------------------------------------------------

bool CharIsUpper(char C);
bool CharIsLower(char C);
// A decimal digit of the character-type table, or A..F / a..f.
bool CharIsHex(char C);
bool CharInSet(char C, const TCharSet& Set);

// ---- Case mapping -------------------------------------------------------------------

// Both through the one-to-one case tables; the length never changes.
std::string UpperCase(std::string_view Text);
std::string AnsiUpperCase(std::string_view Text);
// Through the wide lower-case mapping of the code-page layer.
std::string LowerCase(std::string_view Text);
std::string AnsiLowerCase(std::string_view Text);

// ---- Comparison ---------------------------------------------------------------------

// Order for people: German collation (of the upper-case forms when case is ignored),
// ties broken by code units, so 0 means equal code units. Negative, 0 or positive.
int32_t CompareString(std::string_view A, std::string_view B, bool CaseSensitive);
bool SameString(std::string_view A, std::string_view B, bool CaseSensitive);
int32_t CompareText(std::string_view A, std::string_view B);
bool AnsiSameText(std::string_view A, std::string_view B);
// With UseLocale as AnsiSameText; without, only a..z are raised before the byte compare.
bool SameText(std::string_view A, std::string_view B, bool UseLocale);
bool CompareStringEx(std::string_view Pattern, std::string_view Text, TkxCompareKind Kind, bool CaseSensitive);
// An empty pattern starts no text but ends every text.
bool StartsText(std::string_view Pattern, std::string_view Text, bool CaseSensitive);
bool EndsText(std::string_view Pattern, std::string_view Text, bool CaseSensitive);
// 0-based index of the first element SameString with Text, -1 when none.
int32_t CompareWith(std::string_view Text, const std::vector<std::string>& Values, bool CaseSensitive);
bool ContainedText(std::string_view Text, const std::vector<std::string>& Values, bool CaseSensitive);
// Text in Quote with every Quote inside doubled; Quote '\0' leaves Text as it is.
std::string QuotedStr(std::string_view Text, char Quote = '\'');

// ---- Hashing ------------------------------------------------------------------------

// h := rotl2(h) xor b over the bytes (upper-cased first when IgnoreCase); 0 for "".
// Every hash container of the system depends on these exact values.
uint32_t HashOf(std::string_view Text, bool IgnoreCase = false);
// HashOf of N as upper-case hexadecimal with at least 8 digits (a negative N shows the
// bits of its own width).
uint32_t HashOfInt(int32_t N);
uint32_t HashOfInt64(int64_t N);
// 0-based index of the first element equal to HashOf(Text, !CaseSensitive), -1 when none.
int32_t CompareHash(std::string_view Text, const std::vector<uint32_t>& Hashes, bool CaseSensitive);
bool ContainedHash(std::string_view Text, const std::vector<uint32_t>& Hashes, bool CaseSensitive);

// ---- Numbers ------------------------------------------------------------------------
// The conversions trim the text and read a leading "0x" (any case) as "$", hexadecimal.

// Raise vcl::EConvertError for a text that is no number.
int32_t StrToInt(std::string_view Text);
int64_t StrToInt64(std::string_view Text);
int32_t StrToIntDef(std::string_view Text, int32_t Default);
int64_t StrToInt64Def(std::string_view Text, int64_t Default);
// A text with "$" (or "0x") as StrToInt; any other text read as hexadecimal digits.
int32_t HexToInt(std::string_view Text);
// Upper-case hexadecimal without leading zeros; a negative N shows its 64 bits.
std::string IntToHex(int64_t N);
// Not empty and only 0..9.
bool IsNumeric(std::string_view Text);
// Not empty and only characters that pass CharIsHex.
bool IsHexNumeric(std::string_view Text);
// The whole text (not trimmed) reads as a 32-bit / 64-bit integer.
bool IsInteger(std::string_view Text);
bool IsInt64(std::string_view Text);
// Position of the run of digits that ends the text; 0 when the text does not end in one.
int32_t NumBackPos(std::string_view Text);
// Sum of position * character code (a checksum, not a protection).
int64_t StrToOrd(std::string_view Text);
// Code of the first character (upper-cased when Upper); -1 for an empty text.
int32_t OrdinalOf(std::string_view Text, bool Upper);
int32_t StrCount(std::string_view Text, char C);

// ---- Trimming (codes up to 32 and the no-break space 160) ---------------------------

std::string Trim(std::string_view Text);
std::string TrimRight(std::string_view Text);
int32_t TrimLength(std::string_view Text);

// ---- Text builders ------------------------------------------------------------------

std::string MkStr(std::string_view Text, int32_t Count);
// Text in the bracket pair Index (pair 0 outside 0..5); empty for an empty Text.
std::string BracketString(std::string_view Text, int32_t Index);
// Despite its name it fills on the right: Text followed by Fill up to Width characters.
std::string StrFillToLeft(std::string_view Text, char Fill, uint16_t Width);
// The length of the longest line; a text without a carriage return counts as one line.
int32_t MaxLength(std::string_view Text);
std::string sIf(bool Condition, std::string_view TrueText, std::string_view FalseText);
// Delimiter appended unless Text is empty or already ends with it.
std::string AddPathDelim(std::string_view Text, char Delimiter);
// "/" when Text holds a "/", else a backslash.
std::string AddPathDelimEx(std::string_view Text);
// The platform's path delimiter "/".
std::string AddDirSeparator(std::string_view Text);
std::string AddDirSeparatorEx(std::string_view Text);
// Trim(Text) without one final "/".
std::string CutLastDirSeparator(std::string_view Text);
// "Left;Top;Right;Bottom".
std::string RectToStr(const TRect& Rect);
// Up to four ";"-separated fields over Default; unreadable or missing fields keep Default's.
TRect StrToRectDef(std::string_view Text, const TRect& Default);
// The class library's date-time formatting, after two rules of its own: a format that
// starts with "\x89!" holds two alternatives separated by "\x89\xA1" (the first for a
// Value of 0, the second otherwise), and "%D" stands for the short date.
std::string FormatDateTime(std::string_view Format, double Value);
// hhnnsszzz of the time of day (9 digits).
std::string TimeString(double Value);
// TimeString read as a decimal number, as 7 hexadecimal digits.
std::string TimeStringHex(double Value);

// ---- Files and command line ---------------------------------------------------------

// Creates (or truncates) the file and writes the bytes of Text; returns FileName.
// Raises the class library's file-creation error.
std::string SaveAnsiStrToFile(std::string_view Text, const std::string& FileName);
std::string SaveStrToFile(std::string_view Text, const std::string& FileName);
// 1-based index of the first parameter after the program name that equals Name,
// ignoring case; -1 when none.
int32_t GetParamIndex(std::string_view Name);
bool ParamExists(std::string_view Name);

// ---- Password scrambler -------------------------------------------------------------
// Keeps stored passwords from casual reading only; it is not encryption. Never log or
// show what Decrypt returns.
//
// Two settings, the same in every program of the system:
//   KX_SCRAMBLER_CONSTANT  the number added to every 16-bit word, below 100000; default
//                          34464, the one five-digit value for which every round trip
//                          holds;
//   KX_SCRAMBLER_FILLER    the eight filler characters of EncrClsIDEx; default "GHJKMPTX".
// Both are read once, at first use; a value that is not valid is ignored.

constexpr uint32_t DefaultScramblerConstant = 34464;
inline constexpr std::string_view DefaultScramblerFiller = "GHJKMPTX";

uint32_t ScramblerConstant();
std::string ScramblerFiller();
// For tests, and for the start-up code once the settings live elsewhere; not synchronised
// with running scrambler calls. Invalid values leave the setting as it is.
void SetScramblerSettings(uint32_t Constant, std::string_view Filler);

// Five-digit groups of the counted text image, zero-filled up to Width. Texts longer than
// 255 characters are cut to 255 (the image's length byte).
std::string Encrypt(std::string_view Text, int32_t Width = 0);
// The reverse of Encrypt. A text that is not in the form Encrypt writes (not all digits,
// or digits that do not decode to a complete image) comes back unchanged.
std::string Decrypt(std::string_view Digits);
// Encrypt(Text, 32) disguised as class-identifier groups "{8-4-4-4-12}"; not reversible.
std::string EncrClsIDEx(std::string_view Text);

// ---- Search -------------------------------------------------------------------------

// Position of Pattern in the first MaxLength characters of Text: forward the first
// occurrence at or after From, backward the last one within From..MaxLength. Default
// when there is none, when either text is empty, when Pattern is longer than the window
// or (forward) when From < 1. Allocates nothing.
int32_t PosA(std::string_view Pattern, std::string_view Text, bool CaseSensitive = true, int32_t From = 1,
             int32_t MaxLength = std::numeric_limits<int32_t>::max(), bool Forward = true, int32_t Default = 0);
inline int32_t Pos(std::string_view Pattern, std::string_view Text, bool CaseSensitive = true, int32_t From = 1,
                   int32_t MaxLength = std::numeric_limits<int32_t>::max(), bool Forward = true, int32_t Default = 0) {
    return PosA(Pattern, Text, CaseSensitive, From, MaxLength, Forward, Default);
}
// The last occurrence within the window, 0 when none.
int32_t BackPos(std::string_view Pattern, std::string_view Text, bool CaseSensitive = true, int32_t From = 1,
                int32_t MaxLength = std::numeric_limits<int32_t>::max());
// Pos on wide texts, case ignored through the wide upper-case forms; positions count
// UTF-16 code units.
int32_t PosW(std::u16string_view Pattern, std::u16string_view Text, bool CaseSensitive = true, int32_t From = 1,
             int32_t MaxLength = std::numeric_limits<int32_t>::max(), bool Forward = true, int32_t Default = 0);
// The position of the first pattern of the array (in array order) that occurs.
int32_t AnyPos(const std::vector<std::string>& Patterns, std::string_view Text, bool CaseSensitive = true,
               int32_t From = 1, bool Forward = true, int32_t Default = 0);

// ---- Tokens -------------------------------------------------------------------------

// The token from From up to the next Delimiter. From moves past the delimiter and
// becomes -1 after the last token; start with From = 1, call again while From != -1.
// A text that ends with the delimiter yields no final empty token. HonourQuotes skips
// delimiters inside the first double-quoted stretch of the rest only, so a field with
// doubled quotes inside ("a""b,c") is split at a later delimiter.
std::string StrGetToken(std::string_view Text, std::string_view Delimiter, bool CaseSensitive, bool HonourQuotes,
                        int32_t& From);
inline std::string StrGetToken(std::string_view Text, std::string_view Delimiter, int32_t& From) {
    return StrGetToken(Text, Delimiter, true, false, From);
}

// ---- Replacement --------------------------------------------------------------------

// Left to right; replaced text is never searched again. rfReplaceAll replaces every
// occurrence (otherwise the first), rfIgnoreCase ignores case.
std::string StringReplace(std::string_view Text, std::string_view OldPattern, std::string_view NewPattern,
                          uint32_t Flags);
// One pass per element, in order; the arrays have the same length.
std::string StringReplace(std::string_view Text, const std::vector<std::string>& OldPatterns,
                          const std::vector<std::string>& NewPatterns, uint32_t Flags);
std::string StringReplace(std::string_view Text, const std::vector<std::string>& OldPatterns,
                          std::string_view NewPattern, uint32_t Flags);
// Replaces every occurrence again and again until OldPattern no longer occurs. When
// NewPattern itself holds OldPattern (under the same case rule) that would never end, so
// such a call makes one pass only. A NewPattern that is not shorter than OldPattern can
// also bring the pattern back for ever at the edges of what it replaced: then the passes
// stop after as many as Text has characters, and OldPattern may still occur.
std::string StringReplaceAll(std::string_view Text, std::string_view OldPattern, std::string_view NewPattern,
                             bool CaseSensitive);

// ---- Small parsers ------------------------------------------------------------------

// The value after Name + Separator (case ignored), up to the next Delimiter or, when it
// starts with a double quote, up to the next double quote; trimmed. Name matches only at
// the start of Text or after a Delimiter or white space, never inside a longer name.
std::string ExtractValue(std::string_view Text, std::string_view Name, char Separator, char Delimiter);
// Forward: the text before the first Delimiter; Delete leaves the text after it in S.
// Backward: the text after the first character of the last Delimiter; Delete leaves the
// text before it in S. Not found: all of S, and Delete empties S.
std::string Fetch(std::string& S, std::string_view Delimiter, bool Delete, bool CaseSensitive, bool Forward);
// Field Index (0-based) of Text split at Delimiter; empty when there is none.
std::string SubStr(std::string_view Text, int32_t Index, std::string_view Delimiter);
// Left and Right of the first occurrence of Delimiter; without one Left = Text, Right = "".
void SplitString(std::string_view Text, std::string_view Delimiter, std::string& Left, std::string& Right);

// ---- The service build's replacement and cutting ------------------------------------

// S cut at its first zero character.
void StrResetLength(std::string& S);
// StringReplace under the service build's name (rfReplaceAll, rfIgnoreCase).
std::string StringReplaceA(std::string_view S, std::string_view OldPattern, std::string_view NewPattern,
                           uint32_t Flags);
// Replaces until OldPattern no longer occurs, with StringReplaceAll's guards: it always
// ends, and an empty OldPattern changes nothing.
std::string StringReplaceAllA(std::string_view S, std::string_view OldPattern, std::string_view NewPattern,
                              bool CaseSensitive);
// StringReplaceAllA for each pair in order; NewPatterns has at least as many entries.
std::string StringReplaceAllA(std::string_view S, const std::vector<std::string>& OldPatterns,
                              const std::vector<std::string>& NewPatterns, bool CaseSensitive);
// Removes SubText from the end of Text when Text ends with it (EndsText); whether it did.
// Locale is taken for the callers' sake: case is compared as EndsText compares it.
bool CutAtEnd(std::string_view SubText, std::string& Text, bool CaseSensitive, bool Locale = true);
// Result := Text, then CutAtEnd on Result.
bool CutOnEnd(std::string_view SubText, std::string_view Text, bool CaseSensitive, std::string& Result,
              bool Locale = true);
