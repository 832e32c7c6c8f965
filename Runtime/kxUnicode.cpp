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

// ---- ANSI code pages of the locales -------------------------------------------------

struct LocaleCodePage {
    win::LCID locale; // a full locale, or a primary language (below 0x400)
    const char* codePage;
};

// Where a language's scripts have different code pages, the full locale comes first.
// Languages that Windows writes in Unicode only answer "0".
constexpr LocaleCodePage kLocaleCodePages[] = {
    {0x0404, "950"},  {0x0C04, "950"},  {0x1404, "950"},  {0x0804, "936"},  {0x1004, "936"}, {0x0C1A, "1251"},
    {0x1C1A, "1251"}, {0x201A, "1251"}, {0x082C, "1251"}, {0x0843, "1251"}, {0x01, "1256"},  {0x02, "1251"},
    {0x03, "1252"},   {0x04, "936"},    {0x05, "1250"},   {0x06, "1252"},   {0x07, "1252"},  {0x08, "1253"},
    {0x09, "1252"},   {0x0A, "1252"},   {0x0B, "1252"},   {0x0C, "1252"},   {0x0D, "1255"},  {0x0E, "1250"},
    {0x0F, "1252"},   {0x10, "1252"},   {0x11, "932"},    {0x12, "949"},    {0x13, "1252"},  {0x14, "1252"},
    {0x15, "1250"},   {0x16, "1252"},   {0x18, "1250"},   {0x19, "1251"},   {0x1A, "1250"},  {0x1B, "1250"},
    {0x1C, "1250"},   {0x1D, "1252"},   {0x1E, "874"},    {0x1F, "1254"},   {0x20, "1256"},  {0x21, "1252"},
    {0x22, "1251"},   {0x23, "1251"},   {0x24, "1250"},   {0x25, "1257"},   {0x26, "1257"},  {0x27, "1257"},
    {0x29, "1256"},   {0x2A, "1258"},   {0x2B, "0"},      {0x2C, "1254"},   {0x2D, "1252"},  {0x2F, "1251"},
    {0x36, "1252"},   {0x37, "0"},      {0x38, "1252"},   {0x39, "0"},      {0x3E, "1252"},  {0x3F, "1251"},
    {0x40, "1251"},   {0x41, "1252"},   {0x43, "1254"},   {0x44, "1251"},   {0x45, "0"},     {0x46, "0"},
    {0x47, "0"},      {0x49, "0"},      {0x4A, "0"},      {0x4B, "0"},      {0x4E, "0"},     {0x50, "1251"},
    {0x56, "1252"},   {0x6E, "1252"},
};

// What GetLocaleInfoA(LOCALE_IDEFAULTANSICODEPAGE) answers; empty for an unknown locale.
std::string localeAnsiCodePage(win::LCID Locale) {
    if (Locale == win::LOCALE_USER_DEFAULT || Locale == win::LOCALE_SYSTEM_DEFAULT || Locale == 0)
        Locale = 0x0407; // the machine's locale: German (Germany)
    const win::LCID language = Locale & 0x3FF;
    for (const auto& entry : kLocaleCodePages)
        if (entry.locale == (Locale & 0xFFFF))
            return entry.codePage;
    for (const auto& entry : kLocaleCodePages)
        if (entry.locale == language)
            return entry.codePage;
    return {};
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
    const std::string text = localeAnsiCodePage(Locale);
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
