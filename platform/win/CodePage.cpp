#include "platform/win/CodePage.h"

#include "platform/win/Kernel.h"

#include <unicode/uchar.h>

namespace win {

namespace {

// Windows-1252 0x80..0x9F; the undefined bytes map to the C1 controls of the same value.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

struct Tables {
    std::array<WORD, 256> ctype{};
    std::array<unsigned char, 256> upper{};
    std::array<unsigned char, 256> lower{};

    Tables() {
        for (int b = 0; b < 256; ++b) {
            char32_t u = Cp1252ToUnicode(static_cast<unsigned char>(b));
            int up = UnicodeToCp1252(static_cast<char32_t>(u_toupper(UChar32(u))));
            int lo = UnicodeToCp1252(static_cast<char32_t>(u_tolower(UChar32(u))));
            upper[b] = static_cast<unsigned char>(up >= 0 ? up : b);
            lower[b] = static_cast<unsigned char>(lo >= 0 ? lo : b);
            ctype[b] = classify(u);
        }
    }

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
        if (u_isgraph(c) && !u_isalnum(c) && !(f & (C1_SPACE | C1_CNTRL)))
            f |= C1_PUNCT;
        return f;
    }
};

const Tables& tables() {
    static const Tables t;
    return t;
}

// Simple case mapping of one code point that keeps the UTF-16 length.
char32_t mapCase(char32_t cp, bool upper) {
    char32_t m = static_cast<char32_t>(upper ? u_toupper(UChar32(cp)) : u_tolower(UChar32(cp)));
    return ((cp > 0xFFFF) == (m > 0xFFFF)) ? m : cp;
}

DWORD mapWide(LPWSTR text, DWORD length, bool upper) {
    for (DWORD i = 0; i < length; ++i) {
        char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            char32_t cp = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
            char32_t m = mapCase(cp, upper) - 0x10000;
            text[i] = char16_t(0xD800 + (m >> 10));
            text[i + 1] = char16_t(0xDC00 + (m & 0x3FF));
            ++i;
        } else if (c < 0xD800 || c > 0xDFFF) {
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
    int extra = (b0 & 0xE0) == 0xC0 ? 1 : (b0 & 0xF0) == 0xE0 ? 2 : (b0 & 0xF8) == 0xF0 ? 3 : -1;
    if (extra > 0) {
        char32_t cp = b0 & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; ok && k <= extra; ++k) {
            if (i + size_t(k) >= s.size() || (byte(i + size_t(k)) & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (byte(i + size_t(k)) & 0x3F);
        }
        static constexpr char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
        if (ok && cp >= kMin[extra] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) {
            i += size_t(extra) + 1;
            return cp;
        }
    }
    ++i;
    valid = false;
    return 0xFFFD;
}

void appendUtf16(std::u16string& out, char32_t cp) {
    if (cp > 0xFFFF) {
        cp -= 0x10000;
        out += char16_t(0xD800 + (cp >> 10));
        out += char16_t(0xDC00 + (cp & 0x3FF));
    } else {
        out += char16_t(cp);
    }
}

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

bool isAnsi(UINT codePage) { return codePage == CP_ACP || codePage == CP_WINANSI || codePage == CP_OEMCP; }

// Copies a converted text into a caller's buffer with the Windows size rules.
template <typename Ch> int deliver(const std::basic_string<Ch>& out, Ch* dst, int dstLen) {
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

UINT GetACP() { return CP_WINANSI; }

char16_t Cp1252ToUnicode(unsigned char c) { return (c >= 0x80 && c <= 0x9F) ? kHigh[c - 0x80] : char16_t(c); }

int UnicodeToCp1252(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return int(cp);
    for (int k = 0; k < 32; ++k)
        if (kHigh[k] == cp)
            return 0x80 + k;
    return -1;
}

WORD CharType1252(unsigned char c) { return tables().ctype[c]; }
unsigned char CharUpper1252(unsigned char c) { return tables().upper[c]; }
unsigned char CharLower1252(unsigned char c) { return tables().lower[c]; }
const std::array<unsigned char, 256>& UpperCaseTable1252() { return tables().upper; }

DWORD CharUpperBuffW(LPWSTR text, DWORD length) { return mapWide(text, length, true); }
DWORD CharLowerBuffW(LPWSTR text, DWORD length) { return mapWide(text, length, false); }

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

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcLen, LPWSTR dst, int dstLen) {
    if (src == nullptr || dstLen < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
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
            if (!valid && (flags & MB_ERR_INVALID_CHARS)) {
                SetLastError(ERROR_NO_UNICODE_TRANSLATION);
                return 0;
            }
            appendUtf16(out, cp);
        }
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return deliver(out, dst, dstLen);
}

int WideCharToMultiByte(UINT codePage, DWORD, LPCWSTR src, int srcLen, LPSTR dst, int dstLen, LPCSTR defaultChar,
                        BOOL* usedDefaultChar) {
    if (src == nullptr || dstLen < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string_view in = srcLen < 0 ? std::u16string_view(src, std::char_traits<char16_t>::length(src) + 1)
                                        : std::u16string_view(src, size_t(srcLen));
    std::string out;
    bool usedDefault = false;
    if (isAnsi(codePage)) {
        char fallback = defaultChar ? *defaultChar : '?';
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
        forEachCodePoint(in, [&](char32_t cp) { appendUtf8(out, cp); });
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (usedDefaultChar)
        *usedDefaultChar = usedDefault ? TRUE : FALSE;
    return deliver(out, dst, dstLen);
}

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
    out.reserve(text.size() + text.size() / 8);
    for (char c : text)
        appendUtf8(out, Cp1252ToUnicode(static_cast<unsigned char>(c)));
    return out;
}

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

std::string WideToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    forEachCodePoint(text, [&](char32_t cp) { appendUtf8(out, cp); });
    return out;
}

} // namespace win
