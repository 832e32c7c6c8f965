/*
 * Converts text between code pages and UTF-16, compares wide texts without regard to case, and
 * checks and decodes UTF-8. Code-page conversions use the system calls in two passes, one to
 * measure and one to fill, and the narrowing comparison is built on them. UTF-8 has two separate
 * paths: a strict check that only answers yes or no, and a lenient decoder that replaces what it
 * cannot read. In the decoder, UTF8ToUTF16 carries a 1-based read position and a 1-based write
 * position through UTF8GetNextChar and UTF16SetNextChar, which advance them.
 */
#include "Runtime/kxUnicode.h"

#include "Runtime/kxStr.h"
#include "platform/vcl/SysConst.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/CodePage.h"
#include "platform/win/Locale.h"

#include <algorithm>
#include <limits>

namespace {

// The conversion calls count in int; a longer text is refused rather than cut.
int checkedLength(size_t Size) {
    if (Size > size_t(std::numeric_limits<int>::max()))
        throw vcl::ERangeError(vcl::SRangeError);
    return int(Size);
}

// An empty view may carry a null data(); the comparison then still gets a valid pointer, with
// length 0.
const char16_t* nonNull(std::u16string_view Text) {
    return Text.empty() ? u"" : Text.data();
}

} // namespace

std::u16string StringToWideStringEx(std::string_view Text, uint32_t CodePage) {
    if (Text.empty())
        return {};
    const int length = checkedLength(Text.size());
    // With no buffer the call only returns the number of UTF-16 units needed. The length is passed
    // explicitly, so the view needs no terminator and none is counted in the result.
    const int size = win::MultiByteToWideChar(CodePage, 0, Text.data(), length, nullptr, 0);
    if (size <= 0)
        return {};
    std::u16string result(size_t(size), u'\0');
    const int done = win::MultiByteToWideChar(CodePage, 0, Text.data(), length, result.data(), size);
    // The second call's count is the final length; a failure there returns 0 and so yields an
    // empty text.
    result.resize(size_t(std::max(done, 0)));
    return result;
}

std::string WideStringToStringEx(std::u16string_view WideText, uint32_t CodePage) {
    if (WideText.empty())
        return {};
    const int length = checkedLength(WideText.size());
    const int size = win::WideCharToMultiByte(CodePage, 0, WideText.data(), length, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return {};
    std::string result(size_t(size), '\0');
    const int done =
        win::WideCharToMultiByte(CodePage, 0, WideText.data(), length, result.data(), size, nullptr, nullptr);
    result.resize(size_t(std::max(done, 0)));
    return result;
}

std::string TranslateString(std::string_view Text, uint32_t FromCodePage, uint32_t ToCodePage) {
    // A failed first step gives an empty wide text, which the second step returns as an empty
    // result.
    return WideStringToStringEx(StringToWideStringEx(Text, FromCodePage), ToCodePage);
}

uint32_t CodePageFromLocale(win::LCID Locale) {
    char buffer[6] = {};
    const int length = win::GetLocaleInfoA(Locale, win::LOCALE_IDEFAULTANSICODEPAGE, buffer, int(sizeof buffer));
    // The returned length includes the terminator: "1252" reports 5 and keeps 4 characters. A
    // failed call reports 0 and leaves the text empty.
    const std::string text(buffer, size_t(length > 0 ? length - 1 : 0));
    if (!IsInteger(text))
        return win::GetACP();
    return uint32_t(StrToInt(text));
}

int32_t CompareTextWinNT(std::u16string_view A, std::u16string_view B, win::LCID Locale) {
    // CompareStringW answers 1, 2 or 3 for less, equal or greater; subtracting 2 turns that into
    // -1, 0 or 1.
    return win::CompareStringW(Locale, win::NORM_IGNORECASE, nonNull(A), checkedLength(A.size()), nonNull(B),
                               checkedLength(B.size())) -
           2;
}

int32_t CompareTextWin95(std::u16string_view A, std::u16string_view B, win::LCID Locale) {
    const uint32_t codePage = CodePageFromLocale(Locale);
    const std::string a = WideStringToStringEx(A, codePage);
    const std::string b = WideStringToStringEx(B, codePage);
    // CodePageFromLocale can return 0, which is CP_ACP, when the locale reports "0" as its code
    // page, so both spellings of the system's code page are tested.
    if (codePage == win::CP_ACP || codePage == win::GetACP())
        return win::CompareStringA(Locale, win::NORM_IGNORECASE, a.c_str(), checkedLength(a.size()), b.c_str(),
                                   checkedLength(b.size())) -
               2;
    // CompareStringA reads its texts in the locale's ANSI code page; ours knows only the
    // system's, so the narrowed texts are read back in that code page here.
    return CompareTextWinNT(StringToWideStringEx(a, codePage), StringToWideStringEx(b, codePage), Locale);
}

std::u16string WideLowerCase(std::u16string_view WideText) {
    std::u16string result(WideText);
    // The mapping works in place on the copy and keeps its length.
    if (!result.empty())
        win::CharLowerBuffW(result.data(), win::DWORD(result.size()));
    return result;
}

// ---- UTF-8 detection and decoding ---------------------------------------------------

namespace {

bool isContinuation(uint8_t B) {
    return (B & 0xC0) == 0x80;
}

// Length of the well-formed sequence at I, 0 when there is none.
size_t wellFormedLength(std::string_view S, size_t I) {
    const auto at = [&](size_t K) { return static_cast<uint8_t>(S[K]); };
    const uint8_t B = at(I);
    const size_t Rest = S.size() - I;
    auto inRange = [&](size_t K, uint8_t Lo, uint8_t Hi) { return K < S.size() && at(K) >= Lo && at(K) <= Hi; };
    // C0 and C1 are left out because they could only start overlong forms of 7-bit characters.
    if (B >= 0xC2 && B <= 0xDF)
        return Rest >= 2 && inRange(I + 1, 0x80, 0xBF) ? 2 : 0;
    // A second byte below A0 would be an overlong form of a character that fits in two bytes.
    if (B == 0xE0)
        return Rest >= 3 && inRange(I + 1, 0xA0, 0xBF) && inRange(I + 2, 0x80, 0xBF) ? 3 : 0;
    if (B >= 0xE1 && B <= 0xEF) {
        // ED A0..BF would be a surrogate.
        const uint8_t Hi = B == 0xED ? 0x9F : 0xBF;
        return Rest >= 3 && inRange(I + 1, 0x80, Hi) && inRange(I + 2, 0x80, 0xBF) ? 3 : 0;
    }
    // A second byte below 90 would encode a value below U+10000, which fits in three bytes.
    if (B == 0xF0)
        return Rest >= 4 && inRange(I + 1, 0x90, 0xBF) && inRange(I + 2, 0x80, 0xBF) && inRange(I + 3, 0x80, 0xBF)
                   ? 4
                   : 0;
    if (B >= 0xF1 && B <= 0xF3)
        return Rest >= 4 && inRange(I + 1, 0x80, 0xBF) && inRange(I + 2, 0x80, 0xBF) && inRange(I + 3, 0x80, 0xBF)
                   ? 4
                   : 0;
    // The limit 8F stops at U+10FFFF; F4 90 80 80 would be U+110000.
    if (B == 0xF4)
        return Rest >= 4 && inRange(I + 1, 0x80, 0x8F) && inRange(I + 2, 0x80, 0xBF) && inRange(I + 3, 0x80, 0xBF)
                   ? 4
                   : 0;
    return 0;
}

} // namespace

bool IsUTF8String(std::string_view S) {
    // Set once a multi-byte sequence has been accepted; without one the bytes give no evidence for
    // UTF-8.
    bool High = false;
    for (size_t I = 0; I < S.size();) {
        if (static_cast<uint8_t>(S[I]) < 0x80) {
            ++I;
            continue;
        }
        const size_t N = wellFormedLength(S, I);
        if (N == 0)
            return false;
        High = true;
        I += N;
    }
    return High;
}

void FlagInvalidSequence(int32_t& Pos, int32_t Increment, uint32_t& Ch) {
    Ch = 0xFFFD;
    Pos += Increment;
}

uint32_t UTF8GetNextChar(std::string_view S, int32_t& Pos) {
    uint32_t Ch = 0;
    const int32_t Length = static_cast<int32_t>(S.size());
    // Pos does not move here, so a loop over the text must test Pos itself or it would never end.
    if (Pos < 1 || Pos > Length) {
        FlagInvalidSequence(Pos, 0, Ch);
        return Ch;
    }
    const auto at = [&](int32_t P) { return static_cast<uint8_t>(S[size_t(P - 1)]); };
    const uint8_t First = at(Pos);
    if (First < 0x80) {
        ++Pos;
        return First;
    }
    // Sequence length and the bits the first byte carries.
    int32_t Count = 0;
    uint32_t Mask = 0;
    if (First >= 0xC0 && First <= 0xDF) {
        Count = 2;
        Mask = 0x1F;
    } else if (First >= 0xE0 && First <= 0xEF) {
        Count = 3;
        Mask = 0x0F;
    } else if (First >= 0xF0 && First <= 0xF7) {
        Count = 4;
        Mask = 0x07;
    } else if (First >= 0xF8 && First <= 0xFB) {
        Count = 5;
        Mask = 0x03;
    } else if (First >= 0xFC && First <= 0xFD) {
        Count = 6;
        Mask = 0x01;
    } else {
        FlagInvalidSequence(Pos, 1, Ch);
        return Ch;
    }
    // A sequence cut off by the end of the text uses up only its first byte. With E2 82 at the
    // end, E2 gives one U+FFFD and the stray 82 gives another.
    if (Count == 2) {
        // The two-byte form needs only its continuation byte.
        if (Pos + 1 > Length || !isContinuation(at(Pos + 1))) {
            FlagInvalidSequence(Pos, 1, Ch);
            return Ch;
        }
    } else if (Pos + Count - 1 > Length) {
        FlagInvalidSequence(Pos, 1, Ch);
        return Ch;
    }
    Ch = First & Mask;
    // Each continuation byte adds six bits: E2 82 AC goes from 2 to 82 to 20AC, all hexadecimal.
    // On a bad byte Pos stops at that byte, so it is decoded afresh: E2 28 gives U+FFFD and then
    // "(".
    for (int32_t K = 1; K < Count; ++K) {
        const uint8_t B = at(Pos + K);
        if (!isContinuation(B)) {
            // The three-byte form counts a bad second byte as one, the longer forms
            // step to the first bad byte.
            FlagInvalidSequence(Pos, K, Ch);
            return Ch;
        }
        Ch = (Ch << 6) | (B & 0x3F);
    }
    Pos += Count;
    return Ch;
}

void UTF16SetNextChar(std::u16string& S, int32_t& Pos, uint32_t Ch) {
    const int32_t Length = static_cast<int32_t>(S.size());
    if (Ch > 0x10FFFF) {
        if (Pos >= 1 && Pos <= Length)
            S[size_t(Pos - 1)] = u'\uFFFD';
        ++Pos;
    } else if (Ch >= 0x10000) {
        // A pair needs two free units, so half a pair is never written. For U+1F600, V is F600 and
        // the units are D83D and DE00.
        if (Pos >= 1 && Pos < Length) {
            const uint32_t V = Ch - 0x10000;
            S[size_t(Pos - 1)] = static_cast<char16_t>(0xD800 | (V >> 10));
            S[size_t(Pos)] = static_cast<char16_t>(0xDC00 | (V & 0x3FF));
        }
        Pos += 2;
    } else {
        if (Pos >= 1 && Pos <= Length)
            S[size_t(Pos - 1)] = static_cast<char16_t>(Ch);
        ++Pos;
    }
}

std::u16string UTF8ToUTF16(std::string_view S) {
    std::u16string Result;
    if (S.empty())
        return Result;
    // One unit per byte is always enough: forms of up to three bytes give one unit, longer ones at
    // most two, and an invalid sequence gives one for at least one byte consumed.
    Result.resize(S.size());
    int32_t Pos = 1;
    int32_t Out = 1;
    const int32_t Length = static_cast<int32_t>(S.size());
    while (Pos <= Length) {
        const uint32_t Ch = UTF8GetNextChar(S, Pos);
        UTF16SetNextChar(Result, Out, Ch);
    }
    // Out is one past the last unit written, so E2 82 AC reserves three units and keeps one.
    Result.resize(size_t(std::min<int32_t>(Out - 1, Length)));
    return Result;
}
