/*
 * Checks the string helpers with tables of inputs and expected results and with sweeps over all
 * 256 byte values. Text is handled as bytes of the Windows-1252 code page, so letters beyond ASCII
 * are written as hex escapes. Where a second way to the same answer exists, such as upper-casing
 * through wide text or hashing byte by byte, the helper is compared with it. The tests depend on
 * no order among themselves: the one that changes the process-wide command line puts it back, and
 * the one that writes files removes its own folder.
 */
#include "Runtime/kxStr.h"

#include "platform/vcl/Classes.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/CodePage.h"
#include "platform/win/Kernel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace {

// The count-and-character constructor keeps byte 0 as a text of length one; building it from a C
// string would give an empty text.
std::string byteText(int b) {
    return std::string(1, static_cast<char>(b));
}

// Upper-casing by the Windows route, one character at a time: to wide text, the wide
// mapping, back; a character whose upper form has no place in the code page stays.
std::string wideUpper(std::string_view text) {
    std::string result;
    for (char c : text) {
        // One byte of the code page gives one UTF-16 unit, so wide[0] is the whole character. Byte
        // 0xFF becomes U+00FF, then U+0178, which has its place at 0x9F. Byte 0xB5 becomes U+039C,
        // which has no place, so the byte itself is kept.
        std::u16string wide = win::AnsiToWide(std::string_view(&c, 1));
        win::CharUpperBuffW(wide.data(), static_cast<win::DWORD>(wide.size()));
        result += win::UnicodeToCp1252(wide[0]) >= 0 ? win::WideToAnsi(wide)[0] : c;
    }
    return result;
}

// Byte b stands at index b, so a position in a mapped copy tells which byte it came from. The
// round-trip test relies on this.
std::string allBytes() {
    std::string s(256, '\0');
    for (int b = 0; b < 256; ++b)
        s[size_t(b)] = static_cast<char>(b);
    return s;
}

} // namespace

// ---- Case mapping ----------------------------------------------------------------------

TEST(kxStrCase, TableUpperCaseEqualsTheWideRouteForEveryByte) {
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(UpperCase(byteText(b)), wideUpper(byteText(b))) << "byte " << b;
    // The whole 256-byte text goes through in one call as well, so a helper that stopped at the
    // zero byte at index 0 would fail here though the single bytes passed.
    EXPECT_EQ(UpperCase(allBytes()), wideUpper(allBytes()));
    EXPECT_EQ(AnsiUpperCase(allBytes()), UpperCase(allBytes()));

    // Only two letters have an upper form outside the code page; they stay, where a
    // conversion of the whole text would turn them into "?".
    std::string leaving;
    for (int b = 0; b < 256; ++b) {
        std::u16string wide = win::AnsiToWide(byteText(b));
        win::CharUpperBuffW(wide.data(), 1);
        if (win::UnicodeToCp1252(wide[0]) < 0)
            leaving += static_cast<char>(b);
    }
    // The loop collects in ascending order, hence 0x83 before 0xB5. Their upper forms are U+0191
    // and U+039C.
    EXPECT_EQ(leaving, "\x83\xB5");
    EXPECT_EQ(UpperCase(leaving), leaving);
}

TEST(kxStrCase, LowerCaseIsOneToOneAndRoundTrips) {
    const std::string all = allBytes();
    const std::string upper = UpperCase(all), lower = LowerCase(all);
    ASSERT_EQ(upper.size(), 256u);
    ASSERT_EQ(lower.size(), 256u);
    EXPECT_EQ(AnsiLowerCase(all), lower);
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(static_cast<unsigned char>(lower[size_t(b)]), win::CharLower1252(static_cast<unsigned char>(b)));
        unsigned char u = static_cast<unsigned char>(upper[size_t(b)]);
        unsigned char l = static_cast<unsigned char>(lower[size_t(b)]);
        // A byte that upper-casing changes must come back by lower-casing: 0x61 goes to 0x41 and
        // returns to 0x61. This rules out two letters sharing one upper form. Unchanged bytes are
        // skipped, because a capital stays as it is here while lower-casing would change it.
        if (u != b) {
            EXPECT_EQ(static_cast<unsigned char>(LowerCase(byteText(u))[0]), b);
        }
        if (l != b) {
            EXPECT_EQ(static_cast<unsigned char>(UpperCase(byteText(l))[0]), b);
        }
    }
    // The distance between partners varies, so no fixed offset can replace the table: 32 for "a"
    // and "A", 16 for 0x9A and 0x8A, 96 for 0xFF and 0x9F.
    struct Pair {
        const char* lower;
        const char* upper;
    } pairs[] = {{"\xFF", "\x9F"}, {"\x9A", "\x8A"}, {"\x9C", "\x8C"}, {"\x9E", "\x8E"},
                 {"\xE4", "\xC4"}, {"\xFE", "\xDE"}, {"az", "AZ"}};
    for (const auto& p : pairs) {
        EXPECT_EQ(UpperCase(p.lower), p.upper);
        EXPECT_EQ(LowerCase(p.upper), p.lower);
    }
    // micro sign and sharp s have no one-to-one partner in the code page
    for (const char* same : {"\xB5", "\xDF", "\xAA", "1", "\x80"}) {
        EXPECT_EQ(UpperCase(same), same);
        EXPECT_EQ(LowerCase(same), same);
    }
}

// Equality ignoring case, the collation's zero and the hash agree for every pair of bytes.
TEST(kxStrCase, CaseFreeEqualityAgreesEverywhere) {
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            std::string sa = byteText(a), sb = byteText(b);
            // The expected answer comes from the wide route and not from the helpers under test.
            // ASSERT ends the test at the first wrong pair, where EXPECT could report up to 65536
            // of them.
            bool same = wideUpper(sa) == wideUpper(sb);
            ASSERT_EQ(AnsiSameText(sa, sb), same) << a << " " << b;
            ASSERT_EQ(SameString(sa, sb, false), same) << a << " " << b;
            ASSERT_EQ(CompareText(sa, sb) == 0, same) << a << " " << b;
            ASSERT_EQ(SameString(sa, sb, true), a == b);
            ASSERT_EQ(CompareString(sa, sb, true) == 0, a == b) << a << " " << b;
            // Equal texts need equal hashes, or a lookup by hash would miss them. The reverse is
            // not demanded, since different texts may share a hash.
            if (same) {
                ASSERT_EQ(HashOf(sa, true), HashOf(sb, true));
            }
        }
    }
}

// ---- Character classes -----------------------------------------------------------------

TEST(kxStrChars, Classes) {
    for (int b = 0; b < 256; ++b) {
        char c = static_cast<char>(b);
        bool hex = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'F') || (b >= 'a' && b <= 'f');
        EXPECT_EQ(CharIsHex(c), hex) << b;
        // Upper and lower are judged by the type flags and not by whether a case partner exists:
        // 0xDF counts as lower although UpperCase leaves it unchanged.
        EXPECT_EQ(CharIsUpper(c), (win::CharType1252(static_cast<unsigned char>(b)) & win::C1_UPPER) != 0);
        EXPECT_EQ(CharIsLower(c), (win::CharType1252(static_cast<unsigned char>(b)) & win::C1_LOWER) != 0);
    }
    EXPECT_TRUE(CharIsUpper('\xC4'));
    EXPECT_TRUE(CharIsUpper('\x9F'));
    EXPECT_TRUE(CharIsLower('\xDF'));
    EXPECT_FALSE(CharIsUpper('1'));
    EXPECT_FALSE(CharIsLower('1'));
    EXPECT_FALSE(CharIsHex('\xB2')) << "superscript two is no digit";

    TCharSet set;
    // Members are numbered by unsigned byte value, so '\xE4' must be looked up at 228, where a
    // signed char would give -28. Case is not folded, which keeps 'A' and 0xC4 outside the set.
    set.set('a').set(0xE4);
    EXPECT_TRUE(CharInSet('a', set));
    EXPECT_TRUE(CharInSet('\xE4', set));
    EXPECT_FALSE(CharInSet('A', set));
    EXPECT_FALSE(CharInSet('\xC4', set));
}

// ---- Comparison ------------------------------------------------------------------------

TEST(kxStrCompare, OrderFollowsTheGermanCollation) {
    // The third argument true asks for a case-sensitive comparison. The checks look at the sign of
    // the result or at zero, not at a particular number.
    EXPECT_LT(CompareString("a", "b", true), 0);
    EXPECT_GT(CompareString("b", "a", true), 0);
    // By byte value 0xC4 is 196 and 'B' is 66, so a plain byte comparison would order these two
    // the other way round.
    EXPECT_LT(CompareString("\xC4pfel", "Birne", true), 0) << "Ä sorts with A, not after Z";
    EXPECT_LT(CompareText("\xE4pfel", "BIRNE"), 0);
    EXPECT_EQ(CompareText("\xE4pfel", "\xC4PFEL"), 0);
    EXPECT_NE(CompareString("abc", "ABC", true), 0);
    EXPECT_EQ(CompareString("abc", "ABC", false), 0);
    // The literal is split because a hex escape takes in every hex digit that follows: written in
    // one piece, the "e" would become part of the escape.
    EXPECT_NE(CompareText("stra\xDF"
                          "e",
                          "STRASSE"),
              0)
        << "one-to-one mapping: sharp s is not SS";
}

TEST(kxStrCompare, SameTextWithAndWithoutLocale) {
    struct Case {
        const char* a;
        const char* b;
        bool withLocale;
        bool withoutLocale;
    } cases[] = {
        {"abc", "ABC", true, true},   {"\xE4", "\xC4", true, false}, {"abc", "abd", false, false},
        {"ab", "abc", false, false},  {"", "", true, true},          {"\xFF", "\x9F", true, false},
        {"[x]", "{X}", false, false},
    };
    for (const auto& c : cases) {
        // Without the locale just the ASCII letters fold, so 0xE4 and 0xC4 differ. The bracket row
        // guards the folding itself: '[' is 0x5B and '{' is 0x7B, 0x20 apart like 'X' and 'x', and
        // they must still count as different.
        EXPECT_EQ(SameText(c.a, c.b, true), c.withLocale) << c.a << " " << c.b;
        EXPECT_EQ(SameText(c.a, c.b, false), c.withoutLocale) << c.a << " " << c.b;
        EXPECT_EQ(AnsiSameText(c.a, c.b), c.withLocale);
    }
}

// The pattern is the first argument, the text the second. An empty pattern is contained in nothing
// and starts nothing, yet it ends both texts it is tried on, and it equals the empty text.
TEST(kxStrCompare, StartsEndsAndKinds) {
    struct Case {
        const char* pattern;
        const char* text;
        bool caseSensitive;
        bool contains, equal, starts, ends;
    } cases[] = {
        {"ab", "abc", true, true, false, true, false},   {"bc", "abc", true, true, false, false, true},
        {"BC", "abc", true, false, false, false, false}, {"BC", "abc", false, true, false, false, true},
        {"abc", "ABC", false, true, true, true, true},   {"b", "abc", true, true, false, false, false},
        {"", "abc", true, false, false, false, true},    {"abcd", "abc", true, false, false, false, false},
        {"", "", true, false, true, false, true},        {"a", "aba", true, true, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pattern << " / " << c.text);
        EXPECT_EQ(CompareStringEx(c.pattern, c.text, ckContains, c.caseSensitive), c.contains);
        EXPECT_EQ(CompareStringEx(c.pattern, c.text, ckEqual, c.caseSensitive), c.equal);
        EXPECT_EQ(CompareStringEx(c.pattern, c.text, ckStartsWith, c.caseSensitive), c.starts);
        EXPECT_EQ(CompareStringEx(c.pattern, c.text, ckEndsWith, c.caseSensitive), c.ends);
        // A kind outside the enumeration is treated as equality, so 9 must give the same answers
        // as ckEqual.
        EXPECT_EQ(CompareStringEx(c.pattern, c.text, static_cast<TkxCompareKind>(9), c.caseSensitive), c.equal);
        EXPECT_EQ(StartsText(c.pattern, c.text, c.caseSensitive), c.starts);
        EXPECT_EQ(EndsText(c.pattern, c.text, c.caseSensitive), c.ends);
    }
}

TEST(kxStrCompare, CompareWithAndQuotedStr) {
    const std::vector<std::string> values{"Alpha", "beta", "ALPHA"};
    // The result is the zero-based index of the first match, or -1. Ignoring case, "alpha" meets
    // "Alpha" at 0; with case, "ALPHA" passes that entry over and is found at 2.
    EXPECT_EQ(CompareWith("alpha", values, false), 0);
    EXPECT_EQ(CompareWith("ALPHA", values, true), 2);
    EXPECT_EQ(CompareWith("BETA", values, true), -1);
    EXPECT_EQ(CompareWith("x", {}, false), -1);
    EXPECT_TRUE(ContainedText("BETA", values, false));
    EXPECT_FALSE(ContainedText("gamma", values, false));

    struct Case {
        const char* text;
        char quote;
        const char* expected;
    } cases[] = {
        {"it's", '\'', "'it''s'"}, {"", '\'', "''"},       {"a\"b", '"', "\"a\"\"b\""},
        {"it's", '\0', "it's"},    {"''", '\'', "''''''"}, {"plain", '"', "\"plain\""},
    };
    // Quotes inside are doubled and then the whole is enclosed: two apostrophes become four, and
    // six with the outer pair. A zero as quote character means no quoting, and the text comes back
    // unchanged.
    for (const auto& c : cases)
        EXPECT_EQ(QuotedStr(c.text, c.quote), c.expected);
    EXPECT_EQ(QuotedStr("x"), "'x'");
}

// ---- Hashing ---------------------------------------------------------------------------

TEST(kxStrHash, KnownValues) {
    EXPECT_EQ(HashOf(""), 0u);
    EXPECT_EQ(HashOf("", true), 0u);
    // Each step rotates the hash left by two bits and xors in the next byte: 97, then 388 ^ 98 =
    // 486, then 1944 ^ 99 = 2043. Ignoring case, the bytes are 65, 66 and 67, which gives 1371 as
    // for "ABC".
    EXPECT_EQ(HashOf("abc"), 2043u);
    EXPECT_EQ(HashOf("abc", true), 1371u);
    EXPECT_EQ(HashOf("ABC"), 1371u);
    // the rotation carries the top bits round: 17 bytes turn the first one over fully
    EXPECT_EQ(HashOf(std::string(1, '\x80') + std::string(16, '\0')), 0x80u << 0);
    // The first byte moves up by two bits to 0x3FC, and the xor with the second gives 0x303.
    // Nothing has reached the top bits yet, so a plain shift is enough here.
    EXPECT_EQ(HashOf("\xFF\xFF"), (0xFFu << 2) ^ 0xFFu);
    const std::string all = allBytes();
    EXPECT_EQ(HashOf(all, true), HashOf(UpperCase(all)));
    EXPECT_EQ(HashOf("Stra\xDF"
                     "e",
                     true),
              HashOf("STRA\xDF"
                     "E"));
}

TEST(kxStrHash, AgreesWithTheByteByByteRule) {
    auto reference = [](std::string_view text, bool ignoreCase) {
        uint32_t h = 0;
        for (char c : text) {
            unsigned char b = static_cast<unsigned char>(ignoreCase ? UpperCase(std::string(1, c))[0] : c);
            // The two bits pushed out at the top come back at the bottom. With a plain shift a
            // byte would lose its whole effect after sixteen more bytes.
            h = ((h << 2) | (h >> 30)) ^ b;
        }
        return h;
    };
    // The fixed seed makes a failure repeatable. Lengths up to 70 go well past the 17 bytes at
    // which the first byte has turned full circle.
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> byte(0, 255), length(0, 70);
    for (int round = 0; round < 5000; ++round) {
        std::string text(size_t(length(rng)), '\0');
        for (char& c : text)
            c = static_cast<char>(byte(rng));
        ASSERT_EQ(HashOf(text), reference(text, false)) << text.size();
        ASSERT_EQ(HashOf(text, true), reference(text, true)) << text.size();
    }
}

TEST(kxStrHash, IntegerHashesHashTheirHexText) {
    struct Case {
        int64_t n;
        const char* text32;
        const char* text64;
    } cases[] = {
        {0, "00000000", "00000000"},
        {255, "000000FF", "000000FF"},
        {-1, "FFFFFFFF", "FFFFFFFFFFFFFFFF"},
        {0x7FFFFFFF, "7FFFFFFF", "7FFFFFFF"},
        {int64_t(0x123456789), nullptr, "123456789"},
        {INT64_MIN, nullptr, "8000000000000000"},
    };
    for (const auto& c : cases) {
        // The hashed text has at least eight digits and grows when needed. For -1 the 32-bit text
        // has eight digits and the 64-bit text sixteen, so the two functions hash different texts
        // for the same negative number. A null text32 marks a number that does not fit 32 bits.
        if (c.text32) {
            EXPECT_EQ(HashOfInt(static_cast<int32_t>(c.n)), HashOf(c.text32)) << c.n;
        }
        EXPECT_EQ(HashOfInt64(c.n), HashOf(c.text64)) << c.n;
    }
}

TEST(kxStrHash, CompareHash) {
    // Hashes meant for a search that ignores case must be made from upper-cased text: "abc" and
    // "aBc" both find the entry of "ABC" at 1, while the hash of "abc" at 2 answers the
    // case-sensitive search.
    const std::vector<uint32_t> hashes{HashOf("x"), HashOf("ABC"), HashOf("abc")};
    EXPECT_EQ(CompareHash("abc", hashes, false), 1) << "ignoring case hashes the upper-cased text";
    EXPECT_EQ(CompareHash("abc", hashes, true), 2);
    EXPECT_EQ(CompareHash("y", hashes, true), -1);
    EXPECT_TRUE(ContainedHash("aBc", hashes, false));
    EXPECT_FALSE(ContainedHash("aBc", hashes, true));
}

// ---- Numbers ---------------------------------------------------------------------------

TEST(kxStrNumber, StrToIntDefReadsTrimmedDecimalAndHex) {
    struct Case {
        const char* text;
        int32_t expected32;
        int64_t expected64;
    } cases[] = {
        {" 0x1F ", 31, 31},
        {"0X10", 16, 16},
        {"12a", 7, 7},
        {"", 7, 7},
        {"  ", 7, 7},
        {" -5 ", -5, -5},
        {"$FF", 255, 255},
        {"\xA0"
         "42\t",
         42, 42},
        {"2147483647", 2147483647, 2147483647},
        {"2147483648", 7, 2147483648LL},
        {"-2147483648", INT32_MIN, INT32_MIN},
        {"9223372036854775808", 7, 7},
        {"0x", 7, 7},
        {"x1F", 7, 7},
        {"1 2", 7, 7},
    };
    // The 7 stands for a failed conversion. 2147483648 is one past the 32-bit range, so the 32-bit
    // call returns 7 and does not wrap, while the 64-bit call returns the number. Blanks and 0xA0
    // at the ends are dropped, but one inside, as in "1 2", makes the text invalid.
    for (const auto& c : cases) {
        EXPECT_EQ(StrToIntDef(c.text, 7), c.expected32) << c.text;
        EXPECT_EQ(StrToInt64Def(c.text, 7), c.expected64) << c.text;
    }
    EXPECT_EQ(StrToInt(" 0x1F "), 31);
    EXPECT_EQ(StrToInt64(" 0x7FFFFFFFFFFFFFFF"), INT64_MAX);
    EXPECT_THROW(StrToInt("12a"), vcl::EConvertError);
    EXPECT_THROW(StrToInt(""), vcl::EConvertError);
    EXPECT_THROW(StrToInt64("0x"), vcl::EConvertError);
}

TEST(kxStrNumber, HexAndTests) {
    // trimmed and with "0x" as "$" first, as every conversion: blanks on either side
    struct HexText {
        const char* text;
        int32_t value;
    } hexTexts[] = {{"1F", 31},
                    {"ff ", 255},
                    {" 1F", 31},
                    {"\t1f\xA0", 31},
                    {"$10", 16},
                    {" $10", 16},
                    {"0x1F", 31},
                    {" 0X1f ", 31},
                    {"FFFFFFFF", -1},
                    {"-$10", -16},
                    {"10", 16},
                    {"0", 0},
                    {"7FFFFFFF", 0x7FFFFFFF}};
    // The digits are read as hexadecimal even without a prefix, so "10" is 16. Eight digits fill
    // the 32 bits, which makes FFFFFFFF -1. A sign goes before the prefix, as in "-$10".
    for (const auto& h : hexTexts)
        EXPECT_EQ(HexToInt(h.text), h.value) << h.text;
    // One prefix is accepted and it needs a digit behind it, so "$", "0x" and the doubled "$0x1F"
    // fail. The nine digits of "100000000" need 33 bits.
    for (const char* bad : {"xyz", "", " ", "$", "0x", "1 F", "$0x1F", "100000000"})
        EXPECT_THROW(HexToInt(bad), vcl::EConvertError) << bad;

    struct Hex {
        int64_t n;
        const char* text;
    } hex[] = {{0, "0"},
               {255, "FF"},
               {0x1234ABCD, "1234ABCD"},
               {int64_t(0x10000000000), "10000000000"},
               {-1, "FFFFFFFFFFFFFFFF"}};
    // The text is not padded. A negative number shows its 64-bit two's complement, hence sixteen
    // digits for -1.
    for (const auto& h : hex)
        EXPECT_EQ(IntToHex(h.n), h.text);

    struct Test {
        const char* text;
        bool numeric, hexNumeric, integer, int64;
    } tests[] = {
        {"123", true, true, true, true},         {"0x1F", false, false, true, true},
        {"12a", false, true, false, false},      {"", false, false, false, false},
        {"-5", false, false, true, true},        {"abcdef", false, true, false, false},
        {"ABCDEFG", false, false, false, false}, {"4294967296", true, true, false, true},
        {"\xB2", false, false, false, false},    {"1 ", false, false, false, false},
    };
    for (const auto& t : tests) {
        // IsNumeric and IsHexNumeric accept digits alone, so "-5" and "0x1F" fail both and still
        // pass as integers. 4294967296 is all digits but too large for IsInteger. "1 " fails all
        // four tests, although StrToInt would trim the blank.
        SCOPED_TRACE(t.text);
        EXPECT_EQ(IsNumeric(t.text), t.numeric);
        EXPECT_EQ(IsHexNumeric(t.text), t.hexNumeric);
        EXPECT_EQ(IsInteger(t.text), t.integer);
        EXPECT_EQ(IsInt64(t.text), t.int64);
    }
}

TEST(kxStrNumber, CountsAndOrdinals) {
    struct Back {
        const char* text;
        int32_t pos;
    } backs[] = {{"abcde12", 6}, {"abc", 0}, {"", 0}, {"123", 1}, {"a1b2", 4}, {"x9", 2}};
    // The result is the position, counted from 1, at which the run of digits at the end begins, or
    // 0 when the text does not end in a digit. In "a1b2" that is the 2 at position 4, not the 1 at
    // position 2.
    for (const auto& b : backs)
        EXPECT_EQ(NumBackPos(b.text), b.pos) << b.text;

    EXPECT_EQ(StrToOrd(""), 0);
    // Each code is weighted by its position counted from 1, here 97 + 196 = 293, so "ba" would
    // give another sum.
    EXPECT_EQ(StrToOrd("ab"), 1 * 97 + 2 * 98);
    EXPECT_EQ(StrToOrd("\xFF"), 255) << "codes count unsigned";
    // For n equal bytes the sum is 255 * n * (n + 1) / 2, here about 1.275 * 10^12. That is far
    // beyond 32 bits, so both the sum and the result need 64.
    EXPECT_EQ(StrToOrd(std::string(100000, '\xFF')), int64_t(255) * 100000 * 100001 / 2);

    // The code of the first character counts, and -1 marks the empty text. With true the character
    // is upper-cased first, which turns 0xE4 into 0xC4.
    EXPECT_EQ(OrdinalOf("", false), -1);
    EXPECT_EQ(OrdinalOf("", true), -1);
    EXPECT_EQ(OrdinalOf("\xE4x", false), 0xE4);
    EXPECT_EQ(OrdinalOf("\xE4x", true), 0xC4);
    EXPECT_EQ(OrdinalOf("a", true), 'A');

    EXPECT_EQ(StrCount("a,b,,c", ','), 3);
    EXPECT_EQ(StrCount("", ','), 0);
    EXPECT_EQ(StrCount("\xE4\xC4", '\xE4'), 1);
}

// ---- Trimming --------------------------------------------------------------------------

TEST(kxStrTrim, WhiteSpaceIsUpTo32AndTheNoBreakSpace) {
    for (int b = 0; b < 256; ++b) {
        bool white = b <= 32 || b == 160;
        EXPECT_EQ(Trim(byteText(b)).empty(), white) << b;
        EXPECT_EQ(TrimRight(byteText(b)).empty(), white) << b;
    }
    struct Case {
        const char* text;
        const char* trimmed;
        const char* right;
    } cases[] = {
        {"\xA0\t x \xA0", "x", "\xA0\t x"}, {"   ", "", ""}, {"", "", ""}, {"a b", "a b", "a b"},
        {"\r\nab\r\n", "ab", "\r\nab"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Trim(c.text), c.trimmed);
        EXPECT_EQ(TrimRight(c.text), c.right);
        EXPECT_EQ(TrimLength(c.text), int32_t(std::string(c.trimmed).size()));
    }
    // The length is passed because a C string would end at the leading zero. Zero bytes are below
    // 32 and so are trimmed at both ends.
    std::string withZero("\0a\0", 3);
    EXPECT_EQ(Trim(withZero), "a");
}

// ---- Text builders ---------------------------------------------------------------------

TEST(kxStrBuild, RepeatBracketFill) {
    struct Mk {
        const char* text;
        int32_t count;
        const char* expected;
    } mks[] = {{"-", 3, "---"}, {"ab", 2, "abab"}, {"x", 0, ""}, {"x", -1, ""}, {"", 5, ""}, {"ab", 1, "ab"}};
    // A count of zero or less gives the empty text, and so does repeating an empty text.
    for (const auto& m : mks)
        EXPECT_EQ(MkStr(m.text, m.count), m.expected);
    EXPECT_EQ(MkStr("=", 100), std::string(100, '='));

    EXPECT_EQ(BracketString("x", 4), "/*x*/");
    EXPECT_EQ(BracketString("x", 5), "(*x*)");
    // An index outside the bracket table, above or below it, falls back to round brackets. An
    // empty text gets no brackets, whatever the index.
    EXPECT_EQ(BracketString("x", 9), "(x)");
    EXPECT_EQ(BracketString("x", -1), "(x)");
    for (int32_t i = -1; i <= 6; ++i)
        EXPECT_EQ(BracketString("", i), "");
    for (size_t i = 0; i < Brackets.size(); ++i)
        EXPECT_EQ(BracketString("x", int32_t(i)), std::string(Brackets[i].Open) + "x" + std::string(Brackets[i].Close));

    // The fill goes behind the text until the width is reached: two letters and three stars make
    // 5. A text that already has the width or more comes back uncut.
    EXPECT_EQ(StrFillToLeft("ab", '*', 5), "ab***");
    EXPECT_EQ(StrFillToLeft("abcdef", '*', 5), "abcdef");
    EXPECT_EQ(StrFillToLeft("abcde", '*', 5), "abcde");
    EXPECT_EQ(StrFillToLeft("", ' ', 0), "");
    EXPECT_EQ(StrFillToLeft("", '0', 65535).size(), 65535u);

    EXPECT_EQ(sIf(true, "yes", "no"), "yes");
    EXPECT_EQ(sIf(false, "yes", "no"), "no");
}

TEST(kxStrBuild, MaxLength) {
    struct Case {
        const char* text;
        int32_t expected;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"ab\r\ncde", 3},
        {"abcd\rx", 4},
        {"a\nbcd\r", 3},
        {"\r\n\r\n", 0},
        {"x\r\n\nabcd", 4},
        // without a carriage return the text counts as one line
        {"ab\ncdef", 7},
    };
    // Once a carriage return occurs, a line feed also ends a line: "a\nbcd\r" has lines of 1 and 3
    // characters. Without one the line feed counts as a character, so "ab\ncdef" gives 2 + 1 + 4 =
    // 7.
    for (const auto& c : cases)
        EXPECT_EQ(MaxLength(c.text), c.expected) << c.text;
}

TEST(kxStrBuild, PathDelimiters) {
    struct Case {
        const char* text;
        const char* delim;
        const char* ex;
        const char* dir;
        const char* cut;
    } cases[] = {
        {"", "", "", "", ""},
        {"/tmp", "/tmp;", "/tmp/", "/tmp/", "/tmp"},
        {"/tmp/", "/tmp/;", "/tmp/", "/tmp/", "/tmp"},
        {"C:\\x", "C:\\x;", "C:\\x\\", "C:\\x/", "C:\\x"},
        {"a;", "a;", "a;\\", "a;/", "a;"},
        {" /tmp// ", " /tmp// ;", " /tmp// /", " /tmp// /", "/tmp/"},
        {"a\\b", "a\\b;", "a\\b\\", "a\\b/", "a\\b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // An empty path stays empty in every column; a separator added to it would turn it into
        // the root folder.
        EXPECT_EQ(AddPathDelim(c.text, ';'), c.delim);
        // The separator follows the text: a slash for "/tmp", a backslash for "C:\x" and also for
        // "a;", which holds neither. AddDirSeparator adds a slash in all three cases. Neither
        // trims, so a path that ends in a blank gets one more separator.
        EXPECT_EQ(AddPathDelimEx(c.text), c.ex);
        EXPECT_EQ(AddDirSeparatorEx(c.text), c.ex);
        EXPECT_EQ(AddDirSeparator(c.text), c.dir);
        // Outer blanks go first, then a single separator: " /tmp// " becomes "/tmp//" and then
        // "/tmp/".
        EXPECT_EQ(CutLastDirSeparator(c.text), c.cut);
    }
}

TEST(kxStrBuild, Rectangles) {
    EXPECT_EQ(RectToStr({1, 2, 3, 4}), "1;2;3;4");
    EXPECT_EQ(RectToStr({-1, 0, -300, 2147483647}), "-1;0;-300;2147483647");
    struct Case {
        const char* text;
        TRect expected;
    } cases[] = {
        {"5;6", {5, 6, 3, 4}},
        {"5;6;7;8", {5, 6, 7, 8}},
        {"5;6;7;8;9", {5, 6, 7, 8}},
        {" 0x10 ; x ;7;8", {16, 2, 7, 8}},
        {"", {1, 2, 3, 4}},
        {";;;9", {1, 2, 3, 9}},
        {"-1;-1;-1;-1", {-1, -1, -1, -1}},
        {"5;", {5, 2, 3, 4}},
    };
    // Each part fills its own field, and one that is missing, empty or unreadable keeps the
    // default: " 0x10 ; x ;7;8" takes 16, keeps the 2, then takes 7 and 8. A fifth part is
    // ignored.
    for (const auto& c : cases)
        EXPECT_EQ(StrToRectDef(c.text, {1, 2, 3, 4}), c.expected) << c.text;
    TRect r{-20, 7, 1920, 1080};
    EXPECT_EQ(StrToRectDef(RectToStr(r), {}), r);
}

TEST(kxStrBuild, DateAndTimeTexts) {
    // The whole part of a date value counts days and the fraction is the time of day, so the two
    // encoded parts can simply be added.
    const double day = vcl::EncodeDate(2024, 12, 21) + vcl::EncodeTime(13, 5, 9, 7);
    EXPECT_EQ(FormatDateTime("%D", day), vcl::DateToStr(day));
    EXPECT_EQ(FormatDateTime("%D", day), "21.12.2024");
    EXPECT_EQ(FormatDateTime("%D hh:nn", day), "21.12.2024 13:05");
    // The same "mm" means the month behind "yyyy" and the minutes behind "hh", here 12 and 05.
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:mm", day), "2024-12-21 13:05");
    // The format holds two alternatives: the part behind "\x89!" is used for the value 0, the part
    // behind "\x89\xA1" for a date that is set. Quoted text is copied as it stands.
    const char* choice = "\x89!'ohne'\x89\xA1'am' dd.mm.";
    EXPECT_EQ(FormatDateTime(choice, 0), "ohne");
    EXPECT_EQ(FormatDateTime(choice, day), "am 21.12.");
    EXPECT_EQ(FormatDateTime("\x89!'-'\x89\xA1%D", day), "21.12.2024");
    EXPECT_EQ(FormatDateTime("\x89!'-'\x89\xA1%D", 0), "-");

    EXPECT_EQ(TimeString(day), "130509007");
    EXPECT_EQ(TimeString(vcl::EncodeTime(0, 0, 0, 0)), "000000000");
    // The nine digits of TimeString are taken as one decimal number and written in hex: 130509007
    // is 0x7C768CF. The last millisecond of the day, 235959999, is E1076BF, so seven digits hold
    // any time, and smaller ones are padded with zeros.
    EXPECT_EQ(TimeStringHex(day), "7C768CF");
    EXPECT_EQ(TimeStringHex(vcl::EncodeTime(23, 59, 59, 999)), "E1076BF");
    EXPECT_EQ(TimeStringHex(0), "0000000");
}

// ---- Files and command line ------------------------------------------------------------

TEST(kxStrFile, SaveWritesTheBytesAndReplacesTheOldContent) {
    // a folder of its own, gone afterwards, so that a run outside the test runner leaves
    // nothing in the real home folder
    std::string dir = (std::filesystem::temp_directory_path() / "kxstr-save-XXXXXX").string();
    // mkdtemp writes the chosen name over the six X in place, so dir holds the real path from here
    // on and has to be a writable buffer.
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    // The destructor removes the folder even when a later check leaves the test early. The object
    // is made after the ASSERT, since a failed mkdtemp leaves no folder to remove.
    struct Cleanup {
        std::string Dir;
        ~Cleanup() { std::filesystem::remove_all(Dir); }
    } cleanup{dir};
    const std::string name = dir + "/kxstr-save.bin";
    const std::string bytes = allBytes();
    EXPECT_EQ(SaveAnsiStrToFile(bytes + bytes, name), name);
    // The second text has 256 bytes, the first had 512, so a save that overwrote without
    // shortening the file would leave old bytes behind and fail the comparison below.
    EXPECT_EQ(SaveStrToFile(bytes, name), name);
    std::ifstream in(name, std::ios::binary);
    std::string back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(back, bytes);
    SaveAnsiStrToFile("", name);
    EXPECT_EQ(std::ifstream(name, std::ios::binary | std::ios::ate).tellg(), 0);
    // a regular file standing where a folder should be: fails even for root
    EXPECT_THROW(SaveAnsiStrToFile("x", name + "/below"), vcl::EFCreateError);
}

TEST(kxStrParams, FindsParametersIgnoringCase) {
    const std::string saved = win::GetCommandLineA();
    // The program name is not a parameter, so "prog" gives -1. The empty quoted argument takes no
    // index, which puts "last" at 4, right after the entry at 3. "/a" stands there twice and the
    // first one is reported.
    win::SetCommandLineText("prog /a \"/With Blank\" /\xC4nd \"\" last /a");
    struct Case {
        const char* name;
        int32_t index;
    } cases[] = {
        {"/A", 1}, {"/a", 1}, {"/with blank", 2}, {"/\xE4ND", 3}, {"last", 4}, {"prog", -1}, {"/x", -1}, {"", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetParamIndex(c.name), c.index) << c.name;
        EXPECT_EQ(ParamExists(c.name), c.index >= 0) << c.name;
    }
    // The command line belongs to the whole process. The checks above are EXPECT and not ASSERT,
    // so a failed one still reaches this line.
    win::SetCommandLineText(saved);
}

TEST(kxStr, StrResetLengthCutsAtTheFirstZero) {
    // The length of 10 is passed so that the bytes behind the zero belong to the string; without
    // it the text would already end after "abc".
    std::string S("abc\0efghij", 10);
    StrResetLength(S);
    EXPECT_EQ(S, "abc");
    std::string Whole = "no zero";
    StrResetLength(Whole);
    EXPECT_EQ(Whole, "no zero");
    std::string Leading("\0x", 2);
    StrResetLength(Leading);
    EXPECT_EQ(Leading, "");
}

TEST(kxStr, StringReplaceAReplacesOnceOrAllAndNeverRescans) {
    const struct {
        const char* Text;
        const char* Old;
        const char* New;
        uint32_t Flags;
        const char* Expected;
    } Cases[] = {
        {"a-b-c", "-", "+", 0, "a+b-c"},
        {"a-b-c", "-", "+", rfReplaceAll, "a+b+c"},
        {"xAx", "a", "b", rfReplaceAll, "xAx"},
        {"xAx", "a", "b", rfReplaceAll | rfIgnoreCase, "xbx"},
        {"aaa", "aa", "a", rfReplaceAll, "aa"}, // replaced text is not searched again
        {"abc", "", "x", rfReplaceAll, "abc"},
    };
    // The flags combine as bits. With 0 the first match alone is replaced and case counts. An
    // empty Old matches nothing, so the text comes back as it was.
    for (const auto& C : Cases)
        EXPECT_EQ(StringReplaceA(C.Text, C.Old, C.New, C.Flags), C.Expected) << C.Text << " " << C.Old;
}

TEST(kxStr, StringReplaceAllARepeatsUntilThePatternIsGoneAndAlwaysEnds) {
    // Passes repeat on their own result until no match is left: "aaa" becomes "aa" and then "a",
    // where StringReplaceA ends at "aa".
    EXPECT_EQ(StringReplaceAllA("aaa", "aa", "a", true), "a");
    // Four blanks become two in the first pass and one in the second.
    EXPECT_EQ(StringReplaceAllA("a    b  c", "  ", " ", true), "a b c");
    EXPECT_EQ(StringReplaceAllA("AaA", "aa", "a", false), "a"); // "Aa", then "aA"
    EXPECT_EQ(StringReplaceAllA("AaA", "aa", "a", true), "AaA");
    // Guards: a NewPattern holding OldPattern, and an empty OldPattern.
    EXPECT_EQ(StringReplaceAllA("xax", "a", "aa", true), "xaax");
    EXPECT_EQ(StringReplaceAllA("abc", "", "z", true), "abc");
}

TEST(kxStr, StringReplaceAllAWithArraysGoesInOrder) {
    using Texts = std::vector<std::string>;
    // The second pair sees what the first one made.
    EXPECT_EQ(StringReplaceAllA("a1b", Texts{"1", "b2"}, Texts{"2", "c"}, true), "a2b");
    // The order of the pairs decides: "b" turns into "2" first, so "1b" finds no match any more.
    // In the opposite order the result would be "ax".
    EXPECT_EQ(StringReplaceAllA("a1b", Texts{"b", "1b"}, Texts{"2", "x"}, true), "a12");
    EXPECT_EQ(StringReplaceAllA("a1b", Texts{"1", "2"}, Texts{"2", "3"}, true), "a3b");
    // The literals are split because "a" is a hex digit and would otherwise be read as part of the
    // escape before it.
    EXPECT_EQ(StringReplaceAllA("\xA8" "a", Texts{"\xA8" "a", "\xA8" "o"}, Texts{"\xE4", "\xF6"}, true), "\xE4");
}

TEST(kxStr, CutAtEndAndCutOnEnd) {
    std::string Text = "Seitenwirt.LOG";
    // CutAtEnd changes the text in place and reports whether it cut. Without a match the text
    // stays as it is, as here, where case counts.
    EXPECT_FALSE(CutAtEnd(".log", Text, true, true));
    EXPECT_EQ(Text, "Seitenwirt.LOG");
    EXPECT_TRUE(CutAtEnd(".log", Text, false, true));
    EXPECT_EQ(Text, "Seitenwirt");
    std::string Result;
    EXPECT_TRUE(CutOnEnd("wirt", "Seitenwirt", true, Result, false));
    EXPECT_EQ(Result, "Seiten");
    // A pattern longer than the text is simply no match. Result then receives the whole text,
    // which replaces the "Seiten" of the call before.
    EXPECT_FALSE(CutOnEnd("longer than the text", "short", true, Result, false));
    EXPECT_EQ(Result, "short");
}
