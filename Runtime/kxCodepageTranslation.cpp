/*
 * Converts text between UTF-16, UTF-8, UTF-7, escape-switched JIS, Shift_JIS and the system ANSI
 * code page, and finds the code page number for a MIME charset name in the registry. UnicodeToUtf8
 * and Utf8ToUnicode work on caller buffers and, when they write successfully, return a count that
 * includes the terminator. UTF8Encode and UTF8Decode size a buffer for the worst case, call them
 * and cut the terminator off again. UTF8Decode reads bytes that are not valid UTF-8 in the ANSI
 * code page instead. No state is kept between calls.
 */
#include "Runtime/kxCodepageTranslation.h"

#include "Runtime/kxRegistry.h"
#include "Runtime/kxStr.h"
#include "Runtime/kxUnicode.h"
#include "platform/win/CodePage.h"
#include "platform/win/Registry.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr char kEscape = 27;
// Alias chains longer than this are taken as a loop in the MIME database.
constexpr int kMaxAliasSteps = 8;

bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The code point of the UTF-8 sequence at Source[i], advancing i; -1 for a bad, cut-off,
// overlong or surrogate sequence.
int32_t decodeUtf8(const unsigned char* Source, uint32_t Size, uint32_t& i) {
    // The caller must ensure i < Size. On failure i stays at the lead byte.
    const unsigned char b0 = Source[i];
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    uint32_t extra;
    int32_t cp;
    unsigned char low = 0x80, high = 0xBF; // range of the second byte
    // C0 and C1 could only start overlong forms and F5 upwards would pass U+10FFFF, so they end in
    // the -1 branch, as do stray continuation bytes.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        extra = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        extra = 2;
        cp = b0 & 0x0F;
        // After E0 a second byte below A0 would encode less than U+0800; after ED one above 9F
        // would give a surrogate.
        if (b0 == 0xE0)
            low = 0xA0;
        else if (b0 == 0xED)
            high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        extra = 3;
        cp = b0 & 0x07;
        // After F0 a second byte below 90 would encode less than U+10000; after F4 one above 8F
        // would pass U+10FFFF.
        if (b0 == 0xF0)
            low = 0x90;
        else if (b0 == 0xF4)
            high = 0x8F;
    } else {
        return -1;
    }
    if (Size - i - 1 < extra)
        return -1;
    if (Source[i + 1] < low || Source[i + 1] > high)
        return -1;
    for (uint32_t k = 1; k <= extra; ++k) {
        if (!isContinuation(Source[i + k]))
            return -1;
        // E2 82 AC starts with cp = 2, then becomes 0x82 and finally 0x20AC, the euro sign.
        cp = (cp << 6) | (Source[i + k] & 0x3F);
    }
    i += extra + 1;
    return cp;
}

// Text narrowed to the system ANSI code page, when every character has a byte there.
bool narrowExactly(std::u16string_view WideText, std::string& Narrow) {
    // There is room for one byte per character, so text that needs more makes the call return 0
    // and counts as not narrowable.
    Narrow.assign(WideText.size(), '\0');
    win::BOOL usedDefault = win::FALSE;
    const int n = win::WideCharToMultiByte(win::CP_ACP, 0, WideText.data(), int(WideText.size()), Narrow.data(),
                                           int(Narrow.size()), nullptr, &usedDefault);
    Narrow.resize(size_t(std::max(n, 0)));
    return n > 0 && !usedDefault;
}

// The Shift_JIS pair of the JIS pair (J1, J2); false where a byte would leave 0..255.
bool jisToShiftJis(unsigned J1, unsigned J2, unsigned char& S1, unsigned char& S2) {
    if (J1 == 0)
        return false;
    const unsigned half = (J1 - 1) >> 1;
    if (J1 >= 95 && half > 78)
        return false;
    // The pair 0x24 0x22 has half = 17, which gives the lead byte 0x82; J1 is even, so the second
    // byte is 0x22 + 0x7E = 0xA0.
    const unsigned s1 = half + (J1 <= 94 ? 0x71 : 0xB1);
    unsigned s2;
    // Two JIS rows share one lead byte, the odd row taking the lower second bytes. The change of
    // offset skips 0x7F: 0x5F becomes 0x7E, 0x60 becomes 0x80.
    if (J1 % 2 == 1)
        s2 = J2 + (J2 <= 95 ? 0x1F : 0x20);
    else
        s2 = J2 + 0x7E;
    if (s1 > 255 || s2 > 255)
        return false;
    S1 = static_cast<unsigned char>(s1);
    S2 = static_cast<unsigned char>(s2);
    return true;
}

uint32_t charsetToCodepage(std::string_view Charset, int Steps) {
    if (Charset.empty() || Pos("unknown", Charset, false) > 0)
        return 1252;
    TkxRegistry registry;
    registry.SetRootKey(win::HKEY_CLASSES_ROOT);
    if (!registry.OpenKeyReadOnly("MIME\\Database\\Charset\\" + std::string(Charset)))
        return 0;
    // InternetEncoding wins over Codepage when a charset has both; an alias is followed only when
    // it has neither.
    if (registry.ValueExists("InternetEncoding"))
        return uint32_t(registry.ReadInteger("InternetEncoding"));
    if (registry.ValueExists("Codepage"))
        return uint32_t(registry.ReadInteger("Codepage"));
    if (registry.ValueExists("AliasForCharset") && Steps < kMaxAliasSteps) {
        const std::string alias = registry.ReadString("AliasForCharset", "");
        // An alias that names nothing is no name.
        if (!alias.empty())
            return charsetToCodepage(alias, Steps + 1);
    }
    // 0 is also CP_ACP, so TranslateString given this result reads the text in the ANSI code page.
    return 0;
}

} // namespace

std::string Utf7Encode(std::string_view Text) {
    return TranslateString(Text, win::CP_ACP, win::CP_UTF7);
}

std::string Utf7Decode(std::string_view Text) {
    return TranslateString(Text, win::CP_UTF7, win::CP_ACP);
}

int32_t UnicodeToUtf8(char* Dest, uint32_t MaxBytes, const char16_t* Source, uint32_t SourceChars) {
    // The conversion counts in int; a longer source does not fit any buffer it can fill.
    if (Source == nullptr || SourceChars > uint32_t(INT32_MAX))
        return 0;
    // The size query does not add room for a terminator: "ab" gives 2, yet a 2-byte buffer ends up
    // with "a" alone, and 3 bytes are needed to keep both letters.
    if (Dest == nullptr)
        return win::WideCharToMultiByte(win::CP_UTF8, 0, Source, int(SourceChars), nullptr, 0, nullptr, nullptr);
    if (MaxBytes == 0)
        return 0;
    const int n = win::WideCharToMultiByte(win::CP_UTF8, 0, Source, int(SourceChars), Dest,
                                           int(std::min<uint32_t>(MaxBytes, INT32_MAX)), nullptr, nullptr);
    // A buffer too small for the whole text makes the conversion fail with 0, not shorten the
    // text.
    if (n <= 0 || uint32_t(n) > MaxBytes)
        return n;
    if (Dest[n - 1] == '\0')
        return n;
    if (uint32_t(n) < MaxBytes) {
        Dest[n] = '\0';
        return n + 1;
    }
    // Exactly full: the last character gives way to the terminator.
    int at = n - 1;
    // Steps back over continuation bytes so that no partial sequence remains: E2 82 AC in a 3-byte
    // buffer leaves an empty string and returns 1.
    while (at > 0 && isContinuation(static_cast<unsigned char>(Dest[at])))
        --at;
    Dest[at] = '\0';
    return at + 1;
}

int32_t Utf8ToUnicode(char16_t* Dest, uint32_t MaxChars, const char* Source, uint32_t SourceBytes) {
    if (Source == nullptr)
        return 0;
    if (Dest != nullptr && MaxChars == 0)
        return 0;
    const auto* src = reinterpret_cast<const unsigned char*>(Source);
    // One unit is held back for the terminator. Without Dest the function just validates and
    // counts.
    const uint32_t room = Dest != nullptr ? MaxChars - 1 : UINT32_MAX;
    uint32_t count = 0;
    uint32_t i = 0;
    while (i < SourceBytes) {
        uint32_t next = i;
        const int32_t cp = decodeUtf8(src, SourceBytes, next);
        if (cp < 0)
            return -1;
        const uint32_t units = cp > 0xFFFF ? 2 : 1;
        // Output that does not fit is cut before a whole character, so a surrogate pair is never
        // split.
        if (room - count < units)
            break;
        if (Dest != nullptr) {
            if (units == 2) {
                // U+1F600 leaves 0xF600 after the subtraction, giving the pair D83D DE00.
                Dest[count] = char16_t(0xD800 + ((cp - 0x10000) >> 10));
                Dest[count + 1] = char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
            } else {
                Dest[count] = char16_t(cp);
            }
        }
        count += units;
        i = next;
    }
    if (Dest != nullptr)
        Dest[count] = u'\0';
    return int32_t(count + 1);
}

bool HasUTF8BOM(std::u16string_view WideText) {
    // Looks for the three BOM bytes widened to one character each, not for the single character
    // U+FEFF.
    return WideText.size() > 2 && WideText[0] == 0xEF && WideText[1] == 0xBB && WideText[2] == 0xBF;
}

std::string UTF8Encode(std::u16string_view WideText) {
    if (WideText.empty())
        return {};
    if (HasUTF8BOM(WideText))
        return WideStringToStringEx(WideText, win::CP_ACP);
    if (WideText.find(u'\u00C3') != WideText.npos) {
        // Text that went through a UTF-8 decoding twice: its bytes are UTF-8 already. A
        // text that merely contains "Ã" ("SÃO PAULO") is not valid UTF-8 as bytes.
        std::string narrow;
        // With code page 1252, U+00C3 U+00A9 narrows to C3 A9, which is valid UTF-8 and is
        // returned unchanged. A valid text counts at least 1 here, an invalid one -1.
        if (narrowExactly(WideText, narrow) && Utf8ToUnicode(nullptr, 0, narrow.data(), uint32_t(narrow.size())) > 0)
            return narrow;
    }
    // A UTF-16 unit needs at most 3 bytes, and a surrogate pair 4 for its two units. The extra
    // byte keeps UnicodeToUtf8 from giving up the last character for the terminator.
    std::string buffer(WideText.size() * 3 + 1, '\0');
    const int32_t n = UnicodeToUtf8(buffer.data(), uint32_t(buffer.size()), WideText.data(), uint32_t(WideText.size()));
    if (n <= 0)
        return {};
    buffer.resize(size_t(n - 1));
    return buffer;
}

std::u16string UTF8Decode(std::string_view Text) {
    if (Text.empty())
        return {};
    // No UTF-8 sequence yields more UTF-16 units than it has bytes, so the text is never cut.
    std::u16string buffer(Text.size() + 1, u'\0');
    const int32_t n = Utf8ToUnicode(buffer.data(), uint32_t(buffer.size()), Text.data(), uint32_t(Text.size()));
    if (n < 0)
        return StringToWideStringEx(Text, win::CP_ACP);
    buffer.resize(size_t(n - 1));
    return buffer;
}

std::string ShiftJISDecode(std::string_view Text) {
    std::string out;
    out.reserve(Text.size());
    bool twoByte = false;
    size_t i = 0;
    while (i < Text.size()) {
        if (Text[i] == kEscape) {
            const std::string_view designation = Text.substr(i + 1, 2);
            if (designation == "$B" || designation == "$@")
                twoByte = true;
            else if (designation == "(B" || designation == "(J")
                twoByte = false;
            // An unknown designation is skipped too and leaves the mode as it was. At the end of
            // the text fewer than two bytes may follow the escape.
            i += 1 + designation.size();
            continue;
        }
        if (!twoByte) {
            out += Text[i++];
            continue;
        }
        if (i + 1 >= Text.size())
            break; // a single byte left in two-byte mode
        if (Text[i + 1] == kEscape) {
            // A pair cut short by the next escape.
            out += '?';
            // Moves past the lone byte only, so that the next round sees the escape and can switch
            // the mode.
            ++i;
            continue;
        }
        unsigned char s1, s2;
        if (jisToShiftJis(static_cast<unsigned char>(Text[i]), static_cast<unsigned char>(Text[i + 1]), s1, s2)) {
            out += char(s1);
            out += char(s2);
        } else {
            out += '?';
        }
        i += 2;
    }
    return out;
}

uint32_t CharsetToCodepage(std::string_view Charset) {
    return charsetToCodepage(Charset, 0);
}

std::u16string TranslateString(std::string_view Text, uint32_t CodePage) {
    switch (CodePage) {
    case win::CP_UTF8:
        return UTF8Decode(Text);
    case 20127: // US-ASCII
    case 28591: // ISO-8859-1
        return StringToWideStringEx(Text, win::CP_WINANSI);
    default:
        // Code pages the system does not know are read as ANSI.
        if (CodePage == win::CP_ACP || !win::IsValidCodePage(CodePage))
            return StringToWideStringEx(Text, win::CP_ACP);
        return StringToWideStringEx(Text, CodePage);
    }
}
