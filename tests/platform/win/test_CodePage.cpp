#include "platform/win/CodePage.h"
#include "platform/win/Kernel.h"

#include <gtest/gtest.h>

#include <set>

using namespace win;

TEST(CodePage, EveryByteRoundTripsThroughWideText) {
    std::set<char16_t> seen;
    for (int b = 0; b < 256; ++b) {
        char16_t u = Cp1252ToUnicode(static_cast<unsigned char>(b));
        EXPECT_EQ(UnicodeToCp1252(u), b) << b;
        seen.insert(u);
    }
    EXPECT_EQ(seen.size(), 256u); // the mapping is one to one
    for (int undefinedByte : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
        EXPECT_EQ(Cp1252ToUnicode(static_cast<unsigned char>(undefinedByte)), char16_t(undefinedByte));
    EXPECT_EQ(Cp1252ToUnicode(0x80), u'\u20AC');
    EXPECT_EQ(Cp1252ToUnicode(0x9F), u'\u0178');
    EXPECT_EQ(UnicodeToCp1252(0x0100), -1);
    EXPECT_EQ(GetACP(), 1252u);
}

TEST(CodePage, CaseTablesAreOneToOneAndKeepLetterWithoutPartner) {
    for (int b = 0; b < 256; ++b) {
        unsigned char c = static_cast<unsigned char>(b);
        unsigned char up = CharUpper1252(c), lo = CharLower1252(c);
        // A mapped byte maps back: the tables are inverse where they change anything.
        if (up != c) {
            EXPECT_EQ(CharLower1252(up), c) << b;
        }
        if (lo != c) {
            EXPECT_EQ(CharUpper1252(lo), c) << b;
        }
        // The byte table agrees with the wide mapping of the same character.
        char16_t w = Cp1252ToUnicode(c);
        CharUpperBuffW(&w, 1);
        int back = UnicodeToCp1252(w);
        EXPECT_EQ(up, back >= 0 ? back : b) << b;
        EXPECT_EQ(UpperCaseTable1252()[c], up);
    }
    struct Case {
        unsigned char lower, upper;
    } pairs[] = {{'a', 'A'}, {'z', 'Z'}, {0xE4, 0xC4}, {0xF6, 0xD6}, {0xFC, 0xDC}, {0xFF, 0x9F},
                 {0x9A, 0x8A}, {0x9C, 0x8C}, {0x9E, 0x8E}, {0xE0, 0xC0}, {0xFE, 0xDE}};
    for (auto p : pairs) {
        EXPECT_EQ(CharUpper1252(p.lower), p.upper) << int(p.lower);
        EXPECT_EQ(CharLower1252(p.upper), p.lower) << int(p.upper);
    }
    for (int unchanged : {0xB5 /* µ */, 0xDF /* ß */, 0xF7 /* ÷ */, 0xD7 /* × */, int('1'), 0x80})
        EXPECT_EQ(CharUpper1252(static_cast<unsigned char>(unchanged)), unchanged) << unchanged;
    EXPECT_EQ(CharLower1252(0xB5), 0xB5);
}

TEST(CodePage, CharacterTypes) {
    EXPECT_TRUE(CharType1252('A') & C1_UPPER);
    EXPECT_TRUE(CharType1252(0xC4) & C1_UPPER);
    EXPECT_TRUE(CharType1252(0xE4) & C1_LOWER);
    EXPECT_TRUE(CharType1252(0xDF) & C1_LOWER);
    EXPECT_TRUE(CharType1252('7') & C1_DIGIT);
    EXPECT_FALSE(CharType1252(0xB2) & C1_DIGIT); // superscript two is no digit here
    EXPECT_TRUE(CharType1252('f') & C1_XDIGIT);
    EXPECT_FALSE(CharType1252('g') & C1_XDIGIT);
    EXPECT_TRUE(CharType1252(0xA0) & C1_SPACE);
    EXPECT_TRUE(CharType1252('\t') & C1_BLANK);
    EXPECT_TRUE(CharType1252(0x01) & C1_CNTRL);
    EXPECT_TRUE(CharType1252(0x81) & C1_CNTRL);
    EXPECT_TRUE(CharType1252(',') & C1_PUNCT);
    EXPECT_TRUE(CharType1252(0x80) & C1_PUNCT);
    EXPECT_TRUE(CharType1252(0xE9) & C1_ALPHA);
    for (int b = 0; b < 256; ++b) {
        WORD f = CharType1252(static_cast<unsigned char>(b));
        EXPECT_TRUE(f & C1_DEFINED);
        EXPECT_FALSE((f & C1_UPPER) && (f & C1_LOWER)) << b;
        EXPECT_FALSE((f & C1_ALPHA) && (f & C1_PUNCT)) << b;
    }
    const char text[] = "a1 ";
    WORD types[3];
    ASSERT_TRUE(GetStringTypeExA(LOCALE_USER_DEFAULT, CT_CTYPE1, text, 3, types));
    EXPECT_TRUE(types[0] & C1_LOWER);
    EXPECT_TRUE(types[1] & C1_DIGIT);
    EXPECT_TRUE(types[2] & C1_BLANK);
}

TEST(CodePage, WideCaseMappingKeepsLength) {
    std::u16string s = u"straße µ ǅ \U0001D400 i";
    std::u16string up = s;
    CharUpperBuffW(up.data(), DWORD(up.size()));
    EXPECT_EQ(up.size(), s.size());
    EXPECT_EQ(up.substr(0, 6), u"STRAßE"); // no "SS": simple mapping only
    std::u16string lo = u"ÄÖÜ Ÿ";
    CharLowerBuffW(lo.data(), DWORD(lo.size()));
    EXPECT_EQ(lo, u"äöü ÿ");
}

TEST(CodePage, MultiByteAndWideCallsFollowWindowsSizeRules) {
    const char text[] = "Gr\xFC\xDF \x80"; // "Grüß €"
    int need = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    EXPECT_EQ(need, 7); // six characters and the terminator
    std::u16string wide(size_t(need), u'\0');
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), need), need);
    EXPECT_EQ(wide, std::u16string(u"Grüß €") + u'\0');

    char small[3];
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, wide.data(), -1, small, 3, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

    std::u16string foreign = u"a\u0100b"; // Ā has no Windows-1252 form and gets no best fit
    char out[8] = {};
    BOOL usedDefault = FALSE;
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, foreign.data(), 3, out, 8, nullptr, &usedDefault), 3);
    EXPECT_STREQ(out, "a?b");
    EXPECT_TRUE(usedDefault);

    EXPECT_EQ(MultiByteToWideChar(932, 0, "x", 1, nullptr, 0), 0); // other code pages: not here
}

TEST(CodePage, Utf8Edges) {
    std::string all;
    for (int b = 1; b < 256; ++b)
        all += char(b);
    EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(all)), all);
    EXPECT_EQ(AnsiToUtf8("\xE4\x80"), "\xC3\xA4\xE2\x82\xAC");
    EXPECT_EQ(Utf8ToAnsi("\xC3\xA4 \xC4\x80"), "\xE4 ?");
    EXPECT_EQ(Utf8ToWide("a\xFF" "b"), u"a\uFFFDb");             // a stray byte
    EXPECT_EQ(Utf8ToWide("\xE2\x82"), u"\uFFFD\uFFFD");          // cut sequence
    EXPECT_EQ(Utf8ToWide("\xC0\xAF"), u"\uFFFD\uFFFD");          // overlong form
    EXPECT_EQ(WideToUtf8(Utf8ToWide("\xF0\x9D\x90\x80")), "\xF0\x9D\x90\x80");
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xFF", 2, nullptr, 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
}
