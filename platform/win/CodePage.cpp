/*
 * Converts text between Windows code pages, UTF-8 and UTF-16 behind functions shaped like the
 * Windows calls, and supplies case mapping and character classes for Windows-1252. Windows-1252
 * goes through small tables built on first use and UTF-8 is decoded and encoded here, while the
 * remaining code pages go through ICU converters that each thread opens once and reuses.
 * MultiByteToWideChar and WideCharToMultiByte build the whole result in a string before deliver
 * applies the caller's buffer size, so a failed call leaves the destination untouched. Their
 * failures return 0 and set the last error; the string helpers at the end cannot report one and
 * put a replacement character instead.
 */
#include "platform/win/CodePage.h"

#include "platform/win/Kernel.h"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/unorm2.h>

#include <algorithm>
#include <map>

namespace win {

namespace {

// Windows-1252 0x80..0x9F; the undefined bytes map to the C1 controls of the same value.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Upper case, lower case and CT_CTYPE1 bits for each Windows-1252 byte. The entries are worked out
// through Unicode, so the case rules are ICU's simple one-to-one mappings.
struct Tables {
    std::array<WORD, 256> ctype{};
    std::array<unsigned char, 256> upper{};
    std::array<unsigned char, 256> lower{};

    Tables() {
        for (int b = 0; b < 256; ++b) {
            char32_t u = Cp1252ToUnicode(static_cast<unsigned char>(b));
            int up = UnicodeToCp1252(static_cast<char32_t>(u_toupper(UChar32(u))));
            int lo = UnicodeToCp1252(static_cast<char32_t>(u_tolower(UChar32(u))));
            // A result of -1 means the mapped letter does not exist in Windows-1252, and the byte
            // then stays as it is. 0xFF becomes U+0178 and so 0x9F, but 0xB5 would become U+039C
            // and is kept as 0xB5.
            upper[b] = static_cast<unsigned char>(up >= 0 ? up : b);
            lower[b] = static_cast<unsigned char>(lo >= 0 ? lo : b);
            ctype[b] = classify(u);
        }
    }

    // Takes the Unicode value, not the byte: 0x80 has to be judged as U+20AC, a symbol, and not as
    // the control U+0080. C1_DEFINED is set from the start, so no entry is zero.
    static WORD classify(char32_t u) {
        WORD f = C1_DEFINED;
        UChar32 c = UChar32(u);
        if (u_isupper(c))
            f |= C1_UPPER;
        if (u_islower(c))
            f |= C1_LOWER;
        if (u >= '0' && u <= '9')
            f |= C1_DIGIT | C1_XDIGIT;
        if ((u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f'))
            f |= C1_XDIGIT;
        if ((u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0xA0)
            f |= C1_SPACE;
        if (u == 0x09 || u == 0x20 || u == 0xA0)
            f |= C1_BLANK;
        if (u_iscntrl(c))
            f |= C1_CNTRL;
        if (u_isalpha(c))
            f |= C1_ALPHA;
        // Reads the space and control bits collected above, so it has to stay behind those tests.
        // Being graphic but not alphanumeric is enough, which makes symbols such as the euro sign
        // punctuation too.
        if (u_isgraph(c) && !u_isalnum(c) && !(f & (C1_SPACE | C1_CNTRL)))
            f |= C1_PUNCT;
        return f;
    }
};

const Tables& tables() {
    // A function-local static is built on the first call, under the language's guard against two
    // threads doing it at once, and is therefore also ready for callers that run during static
    // initialization.
    static const Tables t;
    return t;
}

// Simple case mapping of one code point that keeps the UTF-16 length.
char32_t mapCase(char32_t cp, bool upper) {
    char32_t m = static_cast<char32_t>(upper ? u_toupper(UChar32(cp)) : u_tolower(UChar32(cp)));
    // mapWide writes back in place, so a mapping that would turn one UTF-16 unit into two, or two
    // into one, is dropped and the character stays unchanged.
    return ((cp > 0xFFFF) == (m > 0xFFFF)) ? m : cp;
}

// Changes exactly length units in place and does not stop at a terminator. Both units of a
// surrogate pair must lie within length to be mapped as one character.
DWORD mapWide(LPWSTR text, DWORD length, bool upper) {
    for (DWORD i = 0; i < length; ++i) {
        char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // Example: D801 DC28 gives 0x10000 + 0x400 + 0x28 = U+10428. Its upper case is
            // U+10400, which less 0x10000 is 0x400 and is written back as D801 DC00.
            char32_t cp = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
            char32_t m = mapCase(cp, upper) - 0x10000;
            text[i] = char16_t(0xD800 + (m >> 10));
            text[i + 1] = char16_t(0xDC00 + (m & 0x3FF));
            ++i;
        } else if (c < 0xD800 || c > 0xDFFF) {
            // A surrogate without its partner matches neither branch and is left as it was.
            text[i] = char16_t(mapCase(c, upper));
        }
    }
    return length;
}

// Decodes one UTF-8 sequence at s[i]; malformed input yields U+FFFD and advances one byte.
char32_t decodeUtf8(std::string_view s, size_t& i, bool& valid) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b0 = byte(i);
    valid = true;
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    // The lead byte tells how many continuation bytes follow. Stray continuation bytes and values
    // from 0xF8 up give -1 and fall through to the malformed case.
    int extra = (b0 & 0xE0) == 0xC0 ? 1 : (b0 & 0xF0) == 0xE0 ? 2 : (b0 & 0xF8) == 0xF0 ? 3 : -1;
    if (extra > 0) {
        // The shifted mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for one, two or three
        // further bytes. E2 82 AC starts with 2, grows to 0x82 and ends as 0x20AC.
        char32_t cp = b0 & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; ok && k <= extra; ++k) {
            // The length is tested before the byte is read, so a sequence cut off at the end of
            // the text counts as malformed.
            if (i + size_t(k) >= s.size() || (byte(i + size_t(k)) & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (byte(i + size_t(k)) & 0x3F);
        }
        static constexpr char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
        // The minimum for each length rejects overlong forms: C0 80 would decode to 0, below 0x80.
        // Encoded surrogates and values above U+10FFFF are refused as well.
        if (ok && cp >= kMin[extra] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) {
            i += size_t(extra) + 1;
            return cp;
        }
    }
    // Moving on by one byte only lets decoding resume at the next valid lead byte. A lone E2 82
    // therefore yields two U+FFFD, one for each byte.
    ++i;
    valid = false;
    return 0xFFFD;
}

// Expects a code point of at most U+10FFFF. U+1F600 less 0x10000 is 0xF600, which splits into D83D
// and DE00.
void appendUtf16(std::u16string& out, char32_t cp) {
    if (cp > 0xFFFF) {
        cp -= 0x10000;
        out += char16_t(0xD800 + (cp >> 10));
        out += char16_t(0xDC00 + (cp & 0x3FF));
    } else {
        out += char16_t(cp);
    }
}

// Does not check for surrogates; its callers pass code points in which these have already been
// replaced by U+FFFD.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Iterates the code points of a UTF-16 text; a lone surrogate yields U+FFFD.
template <typename F> void forEachCodePoint(std::u16string_view s, F f) {
    // Calls f once per character, not per unit, so a pair that the target cannot represent costs
    // one substitute and not two.
    for (size_t i = 0; i < s.size(); ++i) {
        char16_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            f(0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00));
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            f(0xFFFD);
        } else {
            f(c);
        }
    }
}

// The OEM code page is treated as Windows-1252 too, so CP_OEMCP does not select a DOS page such as
// 437.
bool isAnsi(UINT codePage) {
    return codePage == CP_ACP || codePage == CP_WINANSI || codePage == CP_OEMCP || codePage == CP_THREAD_ACP;
}

// ---- The other code pages, through ICU ----

constexpr UINT kMacRoman = 10000;

// One row of the table that icuConverterName searches.
struct IcuCodePage {
    UINT codePage;
    const char* converter;
};

// Windows code page numbers and the ICU converters with the same mapping (canonical names,
// so that no alias is ambiguous). Sorted by number.
constexpr IcuCodePage kIcuCodePages[] = {
    {437, "ibm-437_P100-1995"},
    {737, "ibm-737_P100-1997"},
    {775, "ibm-775_P100-1996"},
    {850, "ibm-850_P100-1995"},
    {852, "ibm-852_P100-1995"},
    {855, "ibm-855_P100-1995"},
    {857, "ibm-857_P100-1995"},
    {858, "ibm-858_P100-1997"},
    {860, "ibm-860_P100-1995"},
    {861, "ibm-861_P100-1995"},
    {862, "ibm-862_P100-1995"},
    {863, "ibm-863_P100-1995"},
    {864, "ibm-864_X110-1999"},
    {865, "ibm-865_P100-1995"},
    {866, "ibm-866_P100-1995"},
    {869, "ibm-869_P100-1995"},
    {874, "windows-874-2000"},
    {932, "ibm-943_P15A-2003"}, // windows-31j, the Windows form of Shift_JIS
    {936, "windows-936-2000"},
    {949, "windows-949-2000"},
    {950, "windows-950-2000"},
    {1250, "ibm-5346_P100-1998"},
    {1251, "ibm-5347_P100-1998"},
    {1253, "ibm-5349_P100-1998"},
    {1254, "ibm-5350_P100-1998"},
    {1255, "ibm-9447_P100-2002"},
    {1256, "ibm-9448_X100-2005"},
    {1257, "ibm-9449_P100-2002"},
    {1258, "ibm-5354_P100-1998"},
    {10000, "macos-0_2-10.2"},
    {10006, "macos-6_2-10.4"},
    {10007, "macos-7_3-10.2"},
    {10029, "macos-29-10.2"},
    {10081, "macos-35-10.2"},
    {20127, "US-ASCII"},
    {20866, "ibm-878_P100-1996"},
    {20932, "euc-jp-2007"},
    {21866, "ibm-1168_P100-2002"},
    {28591, "ISO-8859-1"},
    {28592, "ibm-912_P100-1995"},
    {28593, "ibm-913_P100-2000"},
    {28594, "ibm-914_P100-1995"},
    {28595, "ibm-915_P100-1995"},
    {28596, "ibm-1089_P100-1995"},
    {28597, "ibm-9005_X110-2007"},
    {28598, "ibm-5012_P100-1999"},
    {28599, "ibm-920_P100-1995"},
    {28603, "ibm-921_P100-1995"},
    {28605, "ibm-923_P100-1998"},
    {38598, "ibm-5012_P100-1999"},
    // Decoding accepts every designation of the three Windows forms (ESC ( I and SO/SI
    // katakana included); encoding: see encoderName.
    {50220, "ISO_2022,locale=ja,version=3"},
    {50221, "ISO_2022,locale=ja,version=3"},
    {50222, "ISO_2022,locale=ja,version=3"},
    {50225, "ISO_2022,locale=ko,version=0"},
    {51932, "euc-jp-2007"},
    {51949, "ibm-970_P110_P110-2006_U2"},
    {52936, "HZ"},
    {54936, "gb18030"},
    {CP_UTF7, "UTF-7"},
};

// The binary search depends on the table staying sorted by number; a row added out of order could
// make itself or others unfindable. An unknown number gives nullptr, which openConverter passes
// on.
const char* icuConverterName(UINT codePage) {
    auto it = std::lower_bound(std::begin(kIcuCodePages), std::end(kIcuCodePages), codePage,
                               [](const IcuCodePage& e, UINT cp) { return e.codePage < cp; });
    return (it != std::end(kIcuCodePages) && it->codePage == codePage) ? it->converter : nullptr;
}

// 50220 and 50221 write halfwidth katakana as their fullwidth forms in plain ISO-2022-JP,
// as Windows does for 50220; 50222 keeps them with SO/SI.
const char* encoderName(UINT codePage) {
    if (codePage == 50220 || codePage == 50221)
        return "ISO_2022,locale=ja,version=0";
    return icuConverterName(codePage);
}

// Code pages that take neither flags nor a default character.
bool isStatefulCodePage(UINT codePage) {
    return codePage == CP_UTF7 || (codePage >= 50220 && codePage <= 50229) || codePage == 52936 || codePage == 54936;
}

// Has to run before the code page is compared or looked up, because the table knows the Macintosh
// page only by its real number.
UINT resolveCodePage(UINT codePage) {
    return codePage == CP_MACCP ? kMacRoman : codePage;
}

// Opened converters are costly; each thread keeps its own, closed when the thread ends.
class ConverterCache {
public:
    ~ConverterCache() {
        for (auto& [name, conv] : FConverters)
            if (conv)
                ucnv_close(conv);
    }

    // The converter stays owned by the cache and must not be closed by the caller. A second call
    // with the same name on the same thread returns the same object and resets it, so finish one
    // conversion before starting the next.
    UConverter* get(const char* name) {
        auto it = FConverters.find(name);
        if (it == FConverters.end()) {
            UErrorCode err = U_ZERO_ERROR;
            UConverter* conv = ucnv_open(name, &err);
            if (U_FAILURE(err))
                conv = nullptr;
            if (conv) {
                ucnv_setFallback(conv, FALSE); // no best fit
            }
            // A failed open is stored as nullptr, so the same name is not tried again on this
            // thread.
            it = FConverters.emplace(name, conv).first;
        }
        // Clears any shift state or partial character an earlier conversion left behind. The
        // callbacks and substitution bytes survive a reset, which is why each conversion sets its
        // own.
        if (it->second)
            ucnv_reset(it->second);
        return it->second;
    }

private:
    // The transparent comparison lets get search with a plain C string without building a
    // std::string first.
    std::map<std::string, UConverter*, std::less<>> FConverters;
};

UConverter* openConverter(const char* name) {
    // A UConverter holds conversion state and must not be used by two threads at once, hence one
    // cache per thread.
    thread_local ConverterCache cache;
    return name ? cache.get(name) : nullptr;
}

// ICU also calls the callbacks to announce a reset or close of the converter. Those reasons must
// not write output or change the error code.
bool isConversionFailure(UConverterCallbackReason reason) {
    return reason == UCNV_UNASSIGNED || reason == UCNV_ILLEGAL || reason == UCNV_IRREGULAR;
}

// Undecodable bytes become U+FFFD (ICU would give U+001A for some pages).
void toUnicodeReplace(const void*, UConverterToUnicodeArgs* args, const char*, int32_t, UConverterCallbackReason reason,
                      UErrorCode* err) {
    if (!isConversionFailure(reason))
        return;
    *err = U_ZERO_ERROR;
    // ICU enters with the failure code set; clearing it first makes the write below work and lets
    // the conversion carry on.
    const UChar replacement = 0xFFFD;
    ucnv_cbToUWriteUChars(args, &replacement, 1, 0, err);
}

// Characters without an exact mapping get the converter's substitution bytes; the flag
// records that it happened.
void fromUnicodeSubstitute(const void* context, UConverterFromUnicodeArgs* args, const UChar*, int32_t, UChar32,
                           UConverterCallbackReason reason, UErrorCode* err) {
    // This test must come before context is used: a reset or close can arrive after the conversion
    // has ended, when context still points at that call's finished local flag.
    if (!isConversionFailure(reason))
        return;
    *static_cast<bool*>(const_cast<void*>(context)) = true;
    *err = U_ZERO_ERROR;
    // Writes the substitution bytes that icuToMultiByte has set on the converter.
    ucnv_cbFromUWriteSub(args, 0, err);
}

// With stopOnInvalid the first bad sequence ends the conversion and the result is false; otherwise
// toUnicodeReplace handles it and the conversion continues.
bool icuToWide(UConverter* conv, std::string_view in, bool stopOnInvalid, std::u16string& out) {
    UErrorCode err = U_ZERO_ERROR;
    if (stopOnInvalid)
        ucnv_setToUCallBack(conv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    else
        ucnv_setToUCallBack(conv, toUnicodeReplace, nullptr, nullptr, nullptr, &err);
    const char* source = in.data();
    const char* sourceEnd = in.data() + in.size();
    UChar chunk[1024];
    out.reserve(in.size());
    do {
        // ICU functions return at once when handed a failure code, so the overflow of the previous
        // round must be cleared. The source pointer was advanced by that round and continues from
        // there.
        err = U_ZERO_ERROR;
        UChar* target = chunk;
        // The TRUE flush argument marks the end of the input, so a character cut off there is
        // treated as invalid instead of being held back for a later call.
        ucnv_toUnicode(conv, &target, chunk + std::size(chunk), &source, sourceEnd, nullptr, TRUE, &err);
        out.append(reinterpret_cast<const char16_t*>(chunk), size_t(target - chunk));
    } while (err == U_BUFFER_OVERFLOW_ERROR);
    return U_SUCCESS(err);
}

// The halfwidth katakana of a text replaced by their fullwidth (composed) forms.
std::u16string widenHalfwidthKatakana(std::u16string_view in) {
    // The range covers the halfwidth punctuation and the voicing marks as well as the letters.
    auto isHalfwidthKana = [](char16_t c) { return c >= 0xFF61 && c <= 0xFF9F; };
    if (std::none_of(in.begin(), in.end(), isHalfwidthKana))
        return std::u16string(in);
    UErrorCode err = U_ZERO_ERROR;
    const UNormalizer2* nfkc = unorm2_getNFKCInstance(&err);
    std::u16string out;
    for (size_t i = 0; i < in.size();) {
        if (!isHalfwidthKana(in[i])) {
            out += in[i++];
            continue;
        }
        // The whole run is gathered first because a voicing mark must be normalized together with
        // its letter: U+FF76 U+FF9E becomes the single U+30AC. Text outside such runs is copied as
        // is, since NFKC would change other characters too.
        size_t j = i;
        while (j < in.size() && isHalfwidthKana(in[j]))
            ++j;
        UChar buffer[256];
        for (size_t k = i; k < j;) {
            // Each of these characters normalizes to at most one unit, so a block of 64 fits the
            // buffer with room to spare. Should ICU fail, the block is copied unchanged.
            size_t n = std::min<size_t>(j - k, 64);
            err = U_ZERO_ERROR;
            int32_t len = unorm2_normalize(nfkc, reinterpret_cast<const UChar*>(in.data() + k), int32_t(n), buffer,
                                           int32_t(std::size(buffer)), &err);
            if (U_SUCCESS(err))
                out.append(reinterpret_cast<const char16_t*>(buffer), size_t(len));
            else
                out.append(in.substr(k, n));
            k += n;
        }
        i = j;
    }
    return out;
}

// Only ever sets usedDefault to true, so the caller must start it at false.
bool icuToMultiByte(UConverter* conv, std::u16string_view in, char substitute, std::string& out, bool& usedDefault) {
    UErrorCode err = U_ZERO_ERROR;
    ucnv_setSubstChars(conv, &substitute, 1, &err);
    // The result of setting the substitute is dropped on purpose of the next step: a converter
    // that refuses a single-byte substitute keeps the one it had, and the conversion still runs.
    err = U_ZERO_ERROR;
    ucnv_setFromUCallBack(conv, fromUnicodeSubstitute, &usedDefault, nullptr, nullptr, &err);
    const UChar* source = reinterpret_cast<const UChar*>(in.data());
    const UChar* sourceEnd = source + in.size();
    char chunk[4096];
    out.reserve(in.size());
    do {
        err = U_ZERO_ERROR;
        char* target = chunk;
        ucnv_fromUnicode(conv, &target, chunk + sizeof(chunk), &source, sourceEnd, nullptr, TRUE, &err);
        out.append(chunk, size_t(target - chunk));
    } while (err == U_BUFFER_OVERFLOW_ERROR);
    return U_SUCCESS(err);
}

// Copies a converted text into a caller's buffer with the Windows size rules.
template <typename Ch> int deliver(const std::basic_string<Ch>& out, Ch* dst, int dstLen) {
    // A length of 0 asks for the size and writes nothing. For a euro sign with its terminator in
    // UTF-8, 0 returns 4, a buffer of 3 fails with 0, and a buffer of 4 is filled.
    if (dstLen == 0)
        return int(out.size());
    if (dstLen < 0 || size_t(dstLen) < out.size() || dst == nullptr) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy(out.begin(), out.end(), dst);
    return int(out.size());
}

} // namespace

// Fixed, whatever the system's locale, and in line with isAnsi.
UINT GetACP() {
    return CP_WINANSI;
}

// Outside 0x80 to 0x9F the byte value is the code point; 0x80 itself becomes U+20AC.
char16_t Cp1252ToUnicode(unsigned char c) {
    return (c >= 0x80 && c <= 0x9F) ? kHigh[c - 0x80] : char16_t(c);
}

// Returns -1 when there is no exact counterpart. U+20AC is found at index 0 and gives 0x80, and
// U+0081 finds itself in the table, but U+0080 has no entry and gives -1.
int UnicodeToCp1252(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return int(cp);
    for (int k = 0; k < 32; ++k)
        if (kHigh[k] == cp)
            return 0x80 + k;
    return -1;
}

WORD CharType1252(unsigned char c) {
    return tables().ctype[c];
}
unsigned char CharUpper1252(unsigned char c) {
    return tables().upper[c];
}
unsigned char CharLower1252(unsigned char c) {
    return tables().lower[c];
}
// The reference points into the static tables and stays valid while the program runs.
const std::array<unsigned char, 256>& UpperCaseTable1252() {
    return tables().upper;
}

std::string UpperCase1252(std::string_view text) {
    const auto& upper = tables().upper;
    std::string result(text);
    for (char& c : result)
        c = static_cast<char>(upper[static_cast<unsigned char>(c)]);
    return result;
}

bool SameText1252(std::string_view a, std::string_view b) {
    // Case mapping here replaces one byte by one byte, so texts of different length can never
    // match.
    if (a.size() != b.size())
        return false;
    const auto& upper = tables().upper;
    for (size_t i = 0; i < a.size(); ++i)
        if (upper[static_cast<unsigned char>(a[i])] != upper[static_cast<unsigned char>(b[i])])
            return false;
    return true;
}

DWORD CharUpperBuffW(LPWSTR text, DWORD length) {
    return mapWide(text, length, true);
}
DWORD CharLowerBuffW(LPWSTR text, DWORD length) {
    return mapWide(text, length, false);
}

DWORD CharUpperBuffA(LPSTR text, DWORD length) {
    const auto& t = tables();
    for (DWORD i = 0; i < length; ++i)
        text[i] = char(t.upper[static_cast<unsigned char>(text[i])]);
    return length;
}

DWORD CharLowerBuffA(LPSTR text, DWORD length) {
    const auto& t = tables();
    for (DWORD i = 0; i < length; ++i)
        text[i] = char(t.lower[static_cast<unsigned char>(text[i])]);
    return length;
}

// Returns the number of UTF-16 units, or 0 on failure. An empty input with srcLen 0 also returns
// 0, but without setting an error.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcLen, LPWSTR dst, int dstLen) {
    if (src == nullptr || dstLen < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    codePage = resolveCodePage(codePage);
    // A negative length means a terminated text, and the terminator is converted and counted with
    // it. With an explicit length the result has a terminator only if the input contained one.
    std::string_view in = srcLen < 0 ? std::string_view(src, std::char_traits<char>::length(src) + 1)
                                     : std::string_view(src, size_t(srcLen));
    std::u16string out;
    if (isAnsi(codePage)) {
        out.reserve(in.size());
        for (char c : in)
            out += Cp1252ToUnicode(static_cast<unsigned char>(c));
    } else if (codePage == CP_UTF8) {
        for (size_t i = 0; i < in.size();) {
            bool valid = true;
            char32_t cp = decodeUtf8(in, i, valid);
            // Without MB_ERR_INVALID_CHARS the U+FFFD from decodeUtf8 is kept and the call
            // succeeds.
            if (!valid && (flags & MB_ERR_INVALID_CHARS)) {
                SetLastError(ERROR_NO_UNICODE_TRANSLATION);
                return 0;
            }
            appendUtf16(out, cp);
        }
    } else {
        UConverter* conv = openConverter(icuConverterName(codePage));
        if (conv == nullptr) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        // Of the pages in this group only 54936 accepts a flag, and only MB_ERR_INVALID_CHARS by
        // itself.
        if (isStatefulCodePage(codePage) && flags != 0 && !(codePage == 54936 && flags == MB_ERR_INVALID_CHARS)) {
            SetLastError(ERROR_INVALID_FLAGS);
            return 0;
        }
        if (!icuToWide(conv, in, (flags & MB_ERR_INVALID_CHARS) != 0, out)) {
            SetLastError(ERROR_NO_UNICODE_TRANSLATION);
            return 0;
        }
    }
    return deliver(out, dst, dstLen);
}

// Returns the number of bytes, or 0 on failure. Length and terminator are handled as in
// MultiByteToWideChar.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int srcLen, LPSTR dst, int dstLen, LPCSTR defaultChar,
                        BOOL* usedDefaultChar) {
    if (src == nullptr || dstLen < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    codePage = resolveCodePage(codePage);
    std::u16string_view in = srcLen < 0 ? std::u16string_view(src, std::char_traits<char16_t>::length(src) + 1)
                                        : std::u16string_view(src, size_t(srcLen));
    std::string out;
    bool usedDefault = false;
    // Only the first byte of defaultChar is used, so a multi-byte default character is not
    // supported.
    char fallback = defaultChar ? *defaultChar : '?';
    if (isAnsi(codePage)) {
        out.reserve(in.size());
        forEachCodePoint(in, [&](char32_t cp) {
            int b = UnicodeToCp1252(cp);
            if (b < 0) {
                usedDefault = true;
                out += fallback;
            } else {
                out += char(b);
            }
        });
    } else if (codePage == CP_UTF8) {
        // Every code point can be written in UTF-8, so usedDefault stays false here, even where a
        // lone surrogate became U+FFFD.
        forEachCodePoint(in, [&](char32_t cp) { appendUtf8(out, cp); });
    } else {
        UConverter* conv = openConverter(encoderName(codePage));
        if (conv == nullptr) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        if (isStatefulCodePage(codePage)) {
            if (flags != 0) {
                SetLastError(ERROR_INVALID_FLAGS);
                return 0;
            }
            // Merely passing either pointer is an error for these pages, whether or not a
            // substitution would be needed.
            if (defaultChar != nullptr || usedDefaultChar != nullptr) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return 0;
            }
        }
        // The katakana are widened first because the encoder chosen for these two pages is plain
        // ISO-2022-JP, which has no halfwidth forms.
        bool converted = (codePage == 50220 || codePage == 50221)
                             ? icuToMultiByte(conv, widenHalfwidthKatakana(in), fallback, out, usedDefault)
                             : icuToMultiByte(conv, in, fallback, out, usedDefault);
        if (!converted) {
            SetLastError(ERROR_NO_UNICODE_TRANSLATION);
            return 0;
        }
    }
    // Set before the size check, so a size query or a buffer that is too small still reports the
    // flag; the earlier error returns leave it unwritten.
    if (usedDefaultChar)
        *usedDefaultChar = usedDefault ? TRUE : FALSE;
    return deliver(out, dst, dstLen);
}

BOOL IsValidCodePage(UINT codePage) {
    if (codePage == CP_WINANSI || codePage == CP_UTF8)
        return TRUE;
    // These symbolic values are accepted by the conversion functions but are not code page
    // numbers, so they count as invalid here.
    if (codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_MACCP || codePage == CP_THREAD_ACP)
        return FALSE;
    // Opens the converter instead of only looking up the number, so a page whose converter ICU
    // cannot load is reported as invalid.
    return openConverter(icuConverterName(codePage)) != nullptr ? TRUE : FALSE;
}

// Supports CT_CTYPE1 only and ignores the locale. charType needs one entry per byte, plus one for
// the terminator when srcLen is negative, as its size cannot be checked.
BOOL GetStringTypeExA(LCID, DWORD infoType, LPCSTR src, int srcLen, WORD* charType) {
    if (infoType != CT_CTYPE1 || src == nullptr || charType == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    size_t n = srcLen < 0 ? std::char_traits<char>::length(src) + 1 : size_t(srcLen);
    for (size_t i = 0; i < n; ++i)
        charType[i] = CharType1252(static_cast<unsigned char>(src[i]));
    return TRUE;
}

std::u16string AnsiToWide(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (char c : text)
        out += Cp1252ToUnicode(static_cast<unsigned char>(c));
    return out;
}

// Lossy: each character outside Windows-1252 becomes one question mark, a surrogate pair included.
std::string WideToAnsi(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    forEachCodePoint(text, [&](char32_t cp) {
        int b = UnicodeToCp1252(cp);
        out += b < 0 ? '?' : char(b);
    });
    return out;
}

std::string AnsiToUtf8(std::string_view text) {
    std::string out;
    // Only a starting size: a byte can grow to three, as 0x80 does to E2 82 AC, and the string
    // then enlarges itself.
    out.reserve(text.size() + text.size() / 8);
    for (char c : text)
        appendUtf8(out, Cp1252ToUnicode(static_cast<unsigned char>(c)));
    return out;
}

// Malformed bytes decode to U+FFFD, which Windows-1252 lacks, so each of them ends up as a
// question mark just like an unmappable character.
std::string Utf8ToAnsi(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        bool valid = true;
        char32_t cp = decodeUtf8(utf8, i, valid);
        int b = UnicodeToCp1252(cp);
        out += b < 0 ? '?' : char(b);
    }
    return out;
}

std::u16string Utf8ToWide(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        bool valid = true;
        appendUtf16(out, decodeUtf8(utf8, i, valid));
    }
    return out;
}

// A lone surrogate comes out as U+FFFD, so the result is well-formed UTF-8 but does not convert
// back to the same text in that case.
std::string WideToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    forEachCodePoint(text, [&](char32_t cp) { appendUtf8(out, cp); });
    return out;
}

} // namespace win
