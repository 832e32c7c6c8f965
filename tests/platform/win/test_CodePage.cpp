/*
 * Checks text conversion between Windows code pages, UTF-8 and UTF-16, along with the case tables
 * and character classes of Windows-1252. The Windows-1252 tests run through all 256 bytes and
 * compare the byte tables with the wide calls, so that the two cannot drift apart. Other code
 * pages go through the helpers toWide and toBytes, which ask for the size first and then convert.
 * Failures are checked by a result of 0 together with GetLastError, which has to be read before
 * another call can change it.
 */
#include "platform/win/CodePage.h"
#include "platform/win/Kernel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

using namespace win;

// Sends each byte to UTF-16 and back, and collects the characters in a set. 256 different
// characters prove that no two bytes share one.
TEST(CodePage, EveryByteRoundTripsThroughWideText) {
    std::set<char16_t> seen;
    for (int b = 0; b < 256; ++b) {
        char16_t u = Cp1252ToUnicode(static_cast<unsigned char>(b));
        EXPECT_EQ(UnicodeToCp1252(u), b) << b;
        seen.insert(u);
    }
    EXPECT_EQ(seen.size(), 256u); // the mapping is one to one
    // These five bytes have no character in Windows-1252. They map to the control character of the
    // same number, without which the round trip above would lose them.
    for (int undefinedByte : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
        EXPECT_EQ(Cp1252ToUnicode(static_cast<unsigned char>(undefinedByte)), char16_t(undefinedByte));
    EXPECT_EQ(Cp1252ToUnicode(0x80), u'\u20AC');
    EXPECT_EQ(Cp1252ToUnicode(0x9F), u'\u0178');
    // A character without a byte gives -1, which no real byte value from 0 to 255 can be mistaken
    // for.
    EXPECT_EQ(UnicodeToCp1252(0x0100), -1);
    EXPECT_EQ(GetACP(), 1252u);
}

TEST(CodePage, CaseTablesAreOneToOneAndKeepLetterWithoutPartner) {
    for (int b = 0; b < 256; ++b) {
        unsigned char c = static_cast<unsigned char>(b);
        unsigned char up = CharUpper1252(c), lo = CharLower1252(c);
        // A mapped byte maps back: the tables are inverse where they change anything.
        if (up != c) {
            // 0xE4 goes up to 0xC4 and must come down to 0xE4 again. Unchanged bytes are left out,
            // since 'A' stays 'A' here although its lower case is 'a'.
            EXPECT_EQ(CharLower1252(up), c) << b;
        }
        if (lo != c) {
            EXPECT_EQ(CharUpper1252(lo), c) << b;
        }
        // The byte table agrees with the wide mapping of the same character.
        char16_t w = Cp1252ToUnicode(c);
        CharUpperBuffW(&w, 1);
        // The wide upper case may lie outside Windows-1252: µ becomes U+039C, which gives -1. The
        // byte table must then leave the byte as it is.
        int back = UnicodeToCp1252(w);
        EXPECT_EQ(up, back >= 0 ? back : b) << b;
        EXPECT_EQ(UpperCaseTable1252()[c], up);
    }
    struct Case {
        // Includes pairs that are not 0x20 apart, such as 0xFF with 0x9F and 0x9A with 0x8A, which
        // a plain offset would get wrong.
        unsigned char lower, upper;
    } pairs[] = {{'a', 'A'},   {'z', 'Z'},   {0xE4, 0xC4}, {0xF6, 0xD6}, {0xFC, 0xDC}, {0xFF, 0x9F},
                 {0x9A, 0x8A}, {0x9C, 0x8C}, {0x9E, 0x8E}, {0xE0, 0xC0}, {0xFE, 0xDE}};
    for (auto p : pairs) {
        EXPECT_EQ(CharUpper1252(p.lower), p.upper) << int(p.lower);
        EXPECT_EQ(CharLower1252(p.upper), p.lower) << int(p.upper);
    }
    // 0xF7 and 0xD7 lie 0x20 apart like a letter pair but are the signs ÷ and ×, so a rule by
    // offset would turn one into the other.
    for (int unchanged : {0xB5 /* µ */, 0xDF /* ß */, 0xF7 /* ÷ */, 0xD7 /* × */, int('1'), 0x80})
        EXPECT_EQ(CharUpper1252(static_cast<unsigned char>(unchanged)), unchanged) << unchanged;
    EXPECT_EQ(CharLower1252(0xB5), 0xB5);
}

TEST(CodePage, NamesCompareThroughTheUpperCaseTable) {
    // The literals are split because a hex escape takes in every hex digit that follows: "\xDFe"
    // would be read as one escape. ß stays, while ÿ becomes 0x9F.
    EXPECT_EQ(UpperCase1252("Gr\xF6\xDF"
                            "e \xFF\xE9"),
              "GR\xD6\xDF"
              "E \x9F\xC9");
    struct Case {
        const char *a, *b;
        bool same;
    } cases[] = {
        {"Software\\Classes", "SOFTWARE\\classes", true},
        {"\xE4rger", "\xC4RGER", true},
        {"Stra\xDF"
         "e",
         "STRASSE", false}, // no one-to-many mapping
        {"abc", "abcd", false},
        {"", "", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SameText1252(c.a, c.b), c.same) << c.a << " / " << c.b;
        // The same pair in reverse order, as the comparison must not depend on which side is given
        // first.
        EXPECT_EQ(SameText1252(c.b, c.a), c.same) << c.a << " / " << c.b;
    }
}

// The classes are bits of one word, so a character can be in several: 'f' is a hex digit as well
// as a letter. That is why the tests mask single bits and do not compare whole values.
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
        // Over all bytes, upper excludes lower and letter excludes punctuation.
        EXPECT_FALSE((f & C1_UPPER) && (f & C1_LOWER)) << b;
        EXPECT_FALSE((f & C1_ALPHA) && (f & C1_PUNCT)) << b;
    }
    const char text[] = "a1 ";
    WORD types[3];
    // The length 3 leaves out the terminator, and types has room for just three results.
    ASSERT_TRUE(GetStringTypeExA(LOCALE_USER_DEFAULT, CT_CTYPE1, text, 3, types));
    EXPECT_TRUE(types[0] & C1_LOWER);
    EXPECT_TRUE(types[1] & C1_DIGIT);
    EXPECT_TRUE(types[2] & C1_BLANK);
}

// The wide calls change the buffer in place, so a mapping may not need more room than its source.
// U+1D400 takes two UTF-16 units, which must come through as a pair.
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

// A length of -1 means that the text ends at its terminator, which is then converted and counted
// too.
TEST(CodePage, MultiByteAndWideCallsFollowWindowsSizeRules) {
    const char text[] = "Gr\xFC\xDF \x80"; // "Grüß €"
    // With no buffer and size 0 the call only reports the size that is needed.
    int need = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    EXPECT_EQ(need, 7); // six characters and the terminator
    // The terminator becomes a real element of this string, hence the extra u'\0' in the
    // comparison below.
    std::u16string wide(size_t(need), u'\0');
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), need), need);
    EXPECT_EQ(wide, std::u16string(u"Grüß €") + u'\0');

    char small[3];
    // Seven bytes do not fit into three. The result is 0, not a shortened text.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, wide.data(), -1, small, 3, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

    std::u16string foreign = u"a\u0100b"; // Ā has no Windows-1252 form and gets no best fit
    char out[8] = {};
    BOOL usedDefault = FALSE;
    // With an explicit length of 3 no terminator is written. The zeroed array supplies the one
    // that EXPECT_STREQ needs.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, foreign.data(), 3, out, 8, nullptr, &usedDefault), 3);
    EXPECT_STREQ(out, "a?b");
    EXPECT_TRUE(usedDefault);

    EXPECT_EQ(MultiByteToWideChar(4711, 0, "x", 1, nullptr, 0), 0); // no such code page
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(CodePage, Utf8Edges) {
    std::string all;
    // Starts at 1, so the text holds the 255 bytes other than zero.
    for (int b = 1; b < 256; ++b)
        all += char(b);
    EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(all)), all);
    // ä takes two bytes in UTF-8 and the euro sign three.
    EXPECT_EQ(AnsiToUtf8("\xE4\x80"), "\xC3\xA4\xE2\x82\xAC");
    // The bytes C4 80 are valid UTF-8 for Ā, but Windows-1252 has no such letter, so '?' takes its
    // place.
    EXPECT_EQ(Utf8ToAnsi("\xC3\xA4 \xC4\x80"), "\xE4 ?");
    EXPECT_EQ(Utf8ToWide("a\xFF"
                         "b"),
              u"a\uFFFDb");                             // a stray byte
    // Each byte of the cut sequence gives its own U+FFFD, not one for the whole.
    EXPECT_EQ(Utf8ToWide("\xE2\x82"), u"\uFFFD\uFFFD"); // cut sequence
    EXPECT_EQ(Utf8ToWide("\xC0\xAF"), u"\uFFFD\uFFFD"); // overlong form
    // Four UTF-8 bytes pass through a surrogate pair and must come back as the same four.
    EXPECT_EQ(WideToUtf8(Utf8ToWide("\xF0\x9D\x90\x80")), "\xF0\x9D\x90\x80");
    // With this flag the stray byte makes the call fail, where Utf8ToWide put in U+FFFD.
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xFF", 2, nullptr, 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
}

namespace {

// Asks for the size and then converts, and expects both calls to agree. A refused call and an
// empty input both come back as an empty string.
std::u16string toWide(UINT codePage, std::string_view bytes, DWORD flags = 0) {
    int need = MultiByteToWideChar(codePage, flags, bytes.data(), int(bytes.size()), nullptr, 0);
    std::u16string out(size_t(need), u'\0');
    if (need > 0) {
        EXPECT_EQ(MultiByteToWideChar(codePage, flags, bytes.data(), int(bytes.size()), out.data(), need), need);
    }
    return out;
}

// The counterpart of toWide. usedDefault goes to both calls and stays null unless the caller wants
// it, because some code pages refuse a pointer there.
std::string toBytes(UINT codePage, std::u16string_view text, BOOL* usedDefault = nullptr) {
    int need = WideCharToMultiByte(codePage, 0, text.data(), int(text.size()), nullptr, 0, nullptr, usedDefault);
    std::string out(size_t(need), '\0');
    if (need > 0) {
        EXPECT_EQ(
            WideCharToMultiByte(codePage, 0, text.data(), int(text.size()), out.data(), need, nullptr, usedDefault),
            need);
    }
    return out;
}

} // namespace

TEST(CodePage, OtherCodePagesDecodeByTheirOwnTables) {
    // Bytes and expected text stand side by side, so each row checks the decoder on its own; a
    // round trip would miss an error made alike in both directions. Byte 0xA4 is ¤ in 28591 but €
    // in 28605.
    struct Case {
        UINT codePage;
        std::string bytes;
        std::u16string text;
    } cases[] = {
        {28592,
         "\xB3\xF3"
         "d\xBC",
         u"łódź"},                           // ISO-8859-2
        {1250, "\xB3\xF3\x64\x9F", u"łódź"}, // Windows-1250
        {28605, "\xA4 5", u"€ 5"},           // ISO-8859-15: the euro sign is 0xA4
        {28591, "\xA4\x80", u"¤\u0080"},     // Latin-1 has no euro sign
        {1251, "\xCF\xF0\xE8\xE2\xE5\xF2", u"Привет"},
        {20866, "\xF0\xD2\xC9\xD7\xC5\xD4", u"Привет"}, // KOI8-R
        {1253, "\xE1\xE2\xE3", u"αβγ"},
        {932, "\x88\x9F\x82\xA0\x5C", u"亜あ\\"},    // Shift_JIS (Windows form): 0x5C stays a backslash
        {50220, "\x1B$B\x30\x21\x1B(B!", u"亜!"},    // ISO-2022-JP
        {50221, "\x1B$@\x30\x21\x1B(J\x5C", u"亜¥"}, // the older designations are read too
        {50222,
         "\x0E\x31\x0F"
         "a",
         u"\uFF71a"},                                // SO/SI katakana
        {51932, "\xB0\xA1", u"亜"},                  // EUC-JP
        {65000, "Gr+APw-+AN8-e +- 1", u"Grüße + 1"}, // UTF-7
        {850, "\x84\x81\x94", u"äüö"},               // the DOS page of German Windows
        {CP_MACCP, "\x8A", u"ä"},
        {CP_THREAD_ACP, "\xE4", u"ä"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toWide(c.codePage, c.bytes), c.text) << c.codePage;
}

TEST(CodePage, OtherCodePagesEncodeWithoutBestFit) {
    struct Case {
        UINT codePage;
        std::u16string text;
        std::string bytes;
        bool usedDefault;
    } cases[] = {
        {28592, u"łódź", "\xB3\xF3\x64\xBC", false},
        {28605, u"5 €", "5 \xA4", false},
        {1250, u"\u0100x", "?x", true}, // Ā has no form here, and no look-alike is chosen
        {1251, u"ä", "?", true},
        {932, u"亜\u00A5", "\x88\x9F?", true}, // no yen-to-backslash best fit
        {932, u"\uFF0F", "\x81\x5E", false},   // the fullwidth solidus has a true Shift_JIS form
        {28591, u"€", "?", true},
        {20127, u"aä", "a?", true}, // US-ASCII
    };
    // The flag must be set exactly when a '?' was put in, so used is cleared for every row.
    for (const auto& c : cases) {
        BOOL used = FALSE;
        EXPECT_EQ(toBytes(c.codePage, c.text, &used), c.bytes) << c.codePage;
        EXPECT_EQ(bool(used), c.usedDefault) << c.codePage;
    }
    const char16_t text[] = u"a\u0100";
    char out[4] = {};
    // The caller's own default character "#" replaces the usual '?'.
    EXPECT_EQ(WideCharToMultiByte(1250, 0, text, 2, out, 4, "#", nullptr), 2);
    EXPECT_STREQ(out, "a#");
}

TEST(CodePage, Iso2022JpAndUtf7RoundTrip) {
    std::u16string japanese = u"日本語のメール ABC ＡＢＣ";
    for (UINT cp : {50220u, 50221u, 50222u}) {
        std::string bytes = toBytes(cp, japanese);
        EXPECT_EQ(bytes.find('\x80'), std::string::npos) << cp; // seven-bit mail text
        EXPECT_EQ(toWide(cp, bytes), japanese) << cp;
    }
    // 50220 writes halfwidth katakana in their fullwidth forms; 50222 keeps them with SO/SI.
    EXPECT_EQ(toWide(50220, toBytes(50220, u"\uFF76\uFF9E")), u"\u30AC");
    // Page 50222 returns both characters, where 50220 merged the letter and its sound mark into
    // the single U+30AC.
    EXPECT_EQ(toWide(50222, toBytes(50222, u"\uFF76\uFF9E")), u"\uFF76\uFF9E");

    // Picks characters that are awkward in UTF-7: '+' opens an encoded run and must itself be
    // escaped, '~' and the backslash may not stand directly, and the emoji is a surrogate pair.
    std::u16string mixed = u"Grüße, 1+1=2 \U0001F600 ~\\";
    std::string utf7 = toBytes(CP_UTF7, mixed);
    for (char c : utf7)
        EXPECT_LT(static_cast<unsigned char>(c), 0x80);
    EXPECT_EQ(toWide(CP_UTF7, utf7), mixed);
}

TEST(CodePage, MalformedInputOfOtherCodePagesGivesReplacementOrError) {
    // A cut or bad two-byte pair becomes U+FFFD; nothing is thrown and the rest survives.
    EXPECT_EQ(toWide(932, "a\x81\x20"
                          "b"),
              u"a\uFFFD b");
    // The input ends after the first byte of a pair.
    EXPECT_EQ(toWide(932, "a\x88"), u"a\uFFFD");
    // The bad pair gives one U+FFFD, and the text after the switch back to ASCII is still read.
    EXPECT_EQ(toWide(50220, "\x1B$B\x7F\x7F\x1B(Bx"), u"\uFFFDx");
    EXPECT_EQ(MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, "a\x88", 2, nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
}

// UTF-7 and the ISO-2022 pages take neither the usual flags nor a default character, and the two
// refusals have different error codes.
TEST(CodePage, StatefulCodePagesRefuseFlagsAndDefaultCharacters) {
    EXPECT_EQ(MultiByteToWideChar(CP_UTF7, MB_PRECOMPOSED, "a", 1, nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
    BOOL used = FALSE;
    const char16_t a[] = u"a";
    EXPECT_EQ(WideCharToMultiByte(50220, 0, a, 1, nullptr, 0, nullptr, &used), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // The same kind of call without the pointer goes through.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF7, 0, a, 1, nullptr, 0, nullptr, nullptr), 1);
}

TEST(CodePage, ValidCodePages) {
    for (UINT cp : {1252u, 65001u, 65000u, 932u, 50220u, 50221u, 50222u, 28591u, 28592u, 28605u, 1250u,
                    1251u, 20866u, 21866u, 936u, 949u,   950u,   874u,   850u,   437u,   51932u, 54936u})
        EXPECT_TRUE(IsValidCodePage(cp)) << cp;
    // 0 to 3 only select a page, such as CP_ACP or CP_THREAD_ACP. The conversion calls accept
    // them, but they are not code pages of their own.
    for (UINT cp : {0u, 1u, 2u, 3u, 4711u, 1200u, 65002u})
        EXPECT_FALSE(IsValidCodePage(cp)) << cp;
}

// Runs a page with shift states and a plain table page side by side. Mismatches are added up in an
// atomic and checked once all threads have ended.
TEST(CodePage, ConvertersWorkOnSeveralThreadsAtOnce) {
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&failures] {
            for (int i = 0; i < 200; ++i) {
                if (toWide(50220, toBytes(50220, u"日本")) != u"日本" ||
                    toWide(28592, toBytes(28592, u"Łódź")) != u"Łódź")
                    ++failures;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
}
