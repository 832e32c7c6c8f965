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

const char16_t* nonNull(std::u16string_view Text) {
    return Text.empty() ? u"" : Text.data();
}

} // namespace

std::u16string StringToWideStringEx(std::string_view Text, uint32_t CodePage) {
    if (Text.empty())
        return {};
    const int length = checkedLength(Text.size());
    const int size = win::MultiByteToWideChar(CodePage, 0, Text.data(), length, nullptr, 0);
    if (size <= 0)
        return {};
    std::u16string result(size_t(size), u'\0');
    const int done = win::MultiByteToWideChar(CodePage, 0, Text.data(), length, result.data(), size);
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
    return WideStringToStringEx(StringToWideStringEx(Text, FromCodePage), ToCodePage);
}

uint32_t CodePageFromLocale(win::LCID Locale) {
    char buffer[6] = {};
    const int length = win::GetLocaleInfoA(Locale, win::LOCALE_IDEFAULTANSICODEPAGE, buffer, int(sizeof buffer));
    const std::string text(buffer, size_t(length > 0 ? length - 1 : 0));
    if (!IsInteger(text))
        return win::GetACP();
    return uint32_t(StrToInt(text));
}

int32_t CompareTextWinNT(std::u16string_view A, std::u16string_view B, win::LCID Locale) {
    return win::CompareStringW(Locale, win::NORM_IGNORECASE, nonNull(A), checkedLength(A.size()), nonNull(B),
                               checkedLength(B.size())) -
           2;
}

int32_t CompareTextWin95(std::u16string_view A, std::u16string_view B, win::LCID Locale) {
    const uint32_t codePage = CodePageFromLocale(Locale);
    const std::string a = WideStringToStringEx(A, codePage);
    const std::string b = WideStringToStringEx(B, codePage);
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
    if (!result.empty())
        win::CharLowerBuffW(result.data(), win::DWORD(result.size()));
    return result;
}
