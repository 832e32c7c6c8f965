/*
 * Checks the conversions between code page text and UTF-16, the choice of a code page for a
 * locale, and the comparison and lower-casing of wide text. Most tests run a table of inputs and
 * exact results, including what comes back for an unknown code page or a character the target
 * lacks. The two comparison functions share one table and are then told apart by texts that do not
 * fit the locale's code page.
 */
#include "Runtime/kxUnicode.h"

#include "platform/win/CodePage.h"
#include "platform/win/Locale.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Includes the zero byte at the front, so a conversion that stopped at a terminator would return
// an empty text.
std::string allBytes() {
    std::string s(256, '\0');
    for (int b = 0; b < 256; ++b)
        s[size_t(b)] = static_cast<char>(b);
    return s;
}

} // namespace

// Code page 0 reads like 1252 here, and an unknown one gives an empty text. Byte A4 is the euro
// sign in 28605 but the currency sign in 28591, so mixing up those two would show.
TEST(kxUnicode, StringToWideStringExReadsTheGivenCodePage) {
    const struct {
        uint32_t codePage;
        std::string text;
        std::u16string wide;
    } cases[] = {
        {1252, "\xE4\x80", u"ä€"}, {0, "\xE4\x80", u"ä€"}, {1250, "\xB3", u"ł"},
        {28592, "\xB3", u"ł"},     {28605, "\xA4", u"€"},  {28591, "\xA4", u"¤"},
        {20866, "\xC1", u"а"},     {1251, "\xC0", u"А"},   {65001, "\xC3\xA4", u"ä"},
        {932, "\x88\x9F", u"亜"},  {1252, "", u""},        {12345, "abc", u""}, // no such code page
    };
    for (const auto& c : cases)
        EXPECT_EQ(StringToWideStringEx(c.text, c.codePage), c.wide) << c.codePage;
}

// A character the code page lacks becomes one "?", not a similar letter.
TEST(kxUnicode, WideStringToStringExWithoutBestFit) {
    const struct {
        uint32_t codePage;
        std::u16string wide;
        std::string text;
    } cases[] = {
        {1252, u"ä€", "\xE4\x80"}, {1252, u"ł", "?"},
        {1252, u"Ā／", "??"}, // no look-alikes
        {1250, u"ł", "\xB3"},      {1251, u"Жук", "\xC6\xF3\xEA"},
        {65001, u"ä", "\xC3\xA4"}, {1252, u"", ""},
        {12345, u"abc", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WideStringToStringEx(c.wide, c.codePage), c.text) << c.codePage;
}

TEST(kxUnicode, TranslateStringBetweenCodePages) {
    EXPECT_EQ(TranslateString("\xB3", 1250, 1252), "?");
    EXPECT_EQ(TranslateString("\xE4", 1252, 65001), "\xC3\xA4");
    EXPECT_EQ(TranslateString("\xC3\xA4", 65001, 1252), "\xE4");
    EXPECT_EQ(TranslateString("\xC6", 1251, 20866), "\xF6"); // Ж
    // All 256 bytes must survive the round trip, even those to which Windows-1252 assigns no
    // character.
    EXPECT_EQ(TranslateString(allBytes(), 1252, 1252), allBytes());
    EXPECT_EQ(TranslateString(allBytes(), 0, 1252), allBytes());
}

// The language part alone does not decide: 0x041A and 0x0C1A share their low ten bits, yet one
// gives 1250 and the other 1251.
TEST(kxUnicode, CodePageFromLocale) {
    const struct {
        win::LCID locale;
        uint32_t codePage;
    } cases[] = {
        {0x0407, 1252},
        {0x0C07, 1252},
        {0x0409, 1252},
        {0x040C, 1252},
        {0x0405, 1250},
        {0x0415, 1250},
        {0x0419, 1251},
        {0x0422, 1251},
        {0x0408, 1253},
        {0x041F, 1254},
        {0x040D, 1255},
        {0x0401, 1256},
        {0x0425, 1257},
        {0x042A, 1258},
        {0x041E, 874},
        {0x0411, 932},
        {0x0804, 936},
        {0x0412, 949},
        {0x0404, 950},
        {0x0C04, 950},
        {0x041A, 1250},
        {0x081A, 1250},
        {0x0C1A, 1251},
        {0x042C, 1254},
        {0x082C, 1251},
        {0x0439, 0}, // Hindi: Unicode only
        {win::LOCALE_USER_DEFAULT, 1252},
        {win::LOCALE_SYSTEM_DEFAULT, 1252},
        {0x04FF, 1252}, // unknown: the system's
    };
    for (const auto& c : cases)
        EXPECT_EQ(CodePageFromLocale(c.locale), c.codePage) << std::hex << c.locale;
}

// The results must be exactly -1, 0 or 1. "Zebra" sorts after "apfel", although the code of "Z" is
// below that of "a".
TEST(kxUnicode, CompareTextIgnoresCase) {
    const struct {
        std::u16string a, b;
        int expected;
    } cases[] = {
        {u"abc", u"ABC", 0}, {u"a", u"b", -1}, {u"b", u"A", 1},         {u"ä", u"Ä", 0},
        {u"", u"", 0},       {u"", u"a", -1},  {u"Zebra", u"apfel", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CompareTextWinNT(c.a, c.b, 0x0407), c.expected) << int(c.a.size());
        EXPECT_EQ(CompareTextWin95(c.a, c.b, 0x0407), c.expected) << int(c.a.size());
    }
}

TEST(kxUnicode, CompareTextWin95ComparesTheNarrowedTexts) {
    // Characters the locale's code page lacks become "?" first.
    EXPECT_EQ(CompareTextWin95(u"ä", u"?", 0x0419), 0);
    EXPECT_NE(CompareTextWinNT(u"ä", u"?", 0x0419), 0);
    EXPECT_EQ(CompareTextWin95(u"Жук", u"Дом", 0x0407), 0);
    // Within the locale's own code page case is still ignored.
    EXPECT_EQ(CompareTextWin95(u"Жук", u"жУК", 0x0419), 0);
    EXPECT_EQ(CompareTextWin95(u"Дом", u"Жук", 0x0419), CompareTextWinNT(u"Дом", u"Жук", 0x0419));
}

TEST(kxUnicode, WideLowerCaseIsTheCodePageLayersMapping) {
    const std::u16string text = u"ÄÖÜ ABC ΩΣ ЖУК Ÿ ß 1";
    EXPECT_EQ(WideLowerCase(text), u"äöü abc ωσ жук ÿ ß 1");
    std::u16string viaLayer = text;
    // The layer's function works in place, hence the copy. Length stays the same, and "ß" is left
    // as it is.
    win::CharLowerBuffW(viaLayer.data(), win::DWORD(viaLayer.size()));
    EXPECT_EQ(WideLowerCase(text), viaLayer);
    EXPECT_EQ(WideLowerCase(u""), u"");
}
