/*
 * Turns encoded words of the form =?charset?letter?text?= into text of the system code page.
 * DecodeHeader first has JoinAdjacentWords remove the blanks between neighbouring words, then
 * decodes each word by DecodeQ or DecodeB and converts its bytes by way of UTF-16. In the
 * registration server's profile the result may be converted once more, and HeaderCodingInfo is
 * filled at initialisation.
 */
#include "NetAcc/kxHeaderCoder.h"

#include "NetAcc/kxNetAccProfile.h"
#include "Runtime/kxCodepageTranslation.h"
#include "Runtime/kxCoder.h"
#include "Runtime/kxSysUtils.h"
#include "Runtime/kxUnicode.h"

#include <algorithm>

THeaderCodingInfo HeaderCodingInfo;

namespace {

bool IsTrimmed(unsigned char c) {
    return c <= 32 || c == 160;
}

// Drops what stands between adjacent encoded words when it is only blanks: from each
// "?=" to the next "=?" behind it.
std::string JoinAdjacentWords(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    size_t cur = 0;
    size_t end = s.find("?=");
    while (end != std::string_view::npos) {
        size_t next = s.find("=?", end + 2);
        if (next == std::string_view::npos)
            break;
        out.append(s, cur, end + 2 - cur);
        cur = end + 2;
        if (std::all_of(s.begin() + std::ptrdiff_t(end + 2), s.begin() + std::ptrdiff_t(next),
                        [](char c) { return IsTrimmed(static_cast<unsigned char>(c)); }))
            cur = next;
        // Goes on right behind this mark, since a Q text that begins with an escape, as in
        // ?Q?=41?=, also shows "?=" before its real end.
        end = s.find("?=", end + 2);
    }
    out.append(s, cur, std::string_view::npos);
    return out;
}

std::string DecodeQ(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '_') {
            out += ' ';
        } else if (c == '=' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 && HexDigitValue(text[i + 2]) >= 0) {
            // An escape needs two hexadecimal digits, "=41" giving 4 * 16 + 1 = 65; a "=" without
            // them is kept as it is.
            out += char(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// Groups of four characters into three bytes; a rest of fewer than four is dropped.
std::string DecodeB(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i + 4 <= text.size(); i += 4) {
        uint8_t c1 = B64(text[i]), c2 = B64(text[i + 1]), c3 = B64(text[i + 2]), c4 = B64(text[i + 3]);
        // "QQ==" gives 16 * 4 + 16 / 16 = 65 and two zero bytes. In the next two bytes the cast to
        // uint8_t cuts off the bits already used in the byte before.
        out += char(uint8_t(c1 * 4 + c2 / 16));
        out += char(uint8_t(c2 * 16 + c3 / 4));
        out += char(uint8_t(c3 * 64 + c4));
    }
    return out;
}

bool HasMultiByteUtf8(std::string_view s) {
    if (std::none_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return false;
    // A negative result is taken as no UTF-8; pure ASCII was ruled out above, as it needs no
    // conversion.
    return Utf8ToUnicode(nullptr, 0, s.data(), uint32_t(s.size())) >= 0;
}

} // namespace

int HexDigitValue(char C) {
    if (C >= '0' && C <= '9')
        return C - '0';
    if (C >= 'a' && C <= 'f')
        return C - 'a' + 10;
    if (C >= 'A' && C <= 'F')
        return C - 'A' + 10;
    return -1;
}

uint8_t B64(char C) {
    unsigned char c = static_cast<unsigned char>(C);
    if (c == 0 || c > 127)
        return 0;
    // The table has no entry for character 0 and starts at 1.
    uint8_t value = B64DecodeTable()[c - 1];
    return value == kxNotInAlphabet ? 0 : value;
}

std::string DecodeHeader(std::string_view Text) {
    std::string result;
    if (Text.find("=?") == std::string_view::npos) {
        result.assign(Text);
    } else {
        const std::string s = JoinAdjacentWords(Text);
        result.reserve(s.size());
        size_t cur = 0;
        size_t p = s.find("=?");
        while (p != std::string::npos) {
            size_t q1 = s.find('?', p + 2);
            size_t q2 = q1 == std::string::npos ? q1 : s.find('?', q1 + 1);
            // Searched from behind q2, so the "?=" that an opening escape forms with q2 is not
            // taken as the end of the word.
            size_t g = q2 == std::string::npos ? q2 : s.find("?=", q2 + 1);
            if (g == std::string::npos) {
                // Not a whole word: kept, and the search goes on one character later.
                result.append(s, cur, p + 1 - cur);
                cur = p + 1;
                p = s.find("=?", cur);
                continue;
            }
            std::string_view charset(s.data() + p + 2, q1 - p - 2);
            char letter = s[q1 + 1];
            std::string_view encoded(s.data() + q2 + 1, g + 2 - (q2 + 1));
            // DecodeB gets the closing "?=" as well: both characters count as 0 and fill up an
            // unpadded text, so "QQ" still yields its byte. DecodeQ would copy them, so they are
            // cut off. Letters other than Q count as B.
            std::string bytes = (letter == 'Q' || letter == 'q') ? DecodeQ(encoded.substr(0, encoded.size() - 2))
                                                                 : DecodeB(encoded);
            std::u16string wide = TranslateString(bytes, CharsetToCodepage(charset));
            result.append(s, cur, p - cur);
            result += WideStringToStringEx(wide, 0);
            cur = g + 2;
            p = s.find("=?", cur);
        }
        result.append(s, cur, std::string::npos);
        // Removes the zero bytes that Base64 padding leaves.
        std::erase(result, '\0');
    }
    // Text that reads as UTF-8, code page 65001, is brought to the system code page.
    if (IsComServerProfile() && !result.empty() && HasMultiByteUtf8(result))
        result = WideStringToStringEx(StringToWideStringEx(result, 65001), 0);
    return result;
}

void InitHeaderCodingInfo() {
    switch (GetSystemLanguageGroup()) {
    case 0:
        HeaderCodingInfo = {1, 'B', "GB2312"};
        break;
    case 1:
        HeaderCodingInfo = {1, 'B', "Big5"};
        break;
    case 2:
        HeaderCodingInfo = {2, 'B', "ISO-2022-JP"};
        break;
    case 3:
        HeaderCodingInfo = {1, 'B', "EUC-KR"};
        break;
    default:
        HeaderCodingInfo = {1, 'Q', "ISO-8859-1"};
        break;
    }
}

void kxHeaderCoderInitialization() {
    // In other profiles the defaults of THeaderCodingInfo stay in force.
    if (IsComServerProfile())
        InitHeaderCodingInfo();
}

void kxHeaderCoderFinalization() {
    HeaderCodingInfo = THeaderCodingInfo();
}
