// Format: specifiers, index, width, precision, "*", the settings' separators and the
// errors of a specifier that does not fit its argument.
#include "platform/vcl/SysConst.h"
#include "platform/vcl/SysUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace vcl;

namespace {

// Checks Format through tables of format string, arguments and expected text, each row running as
// a parameterized test of its own. The good rows pass German settings explicitly, while the bad
// rows must raise EConvertError with one of two messages. Single tests then vary the separators
// and currency layouts on a local settings copy, or change the global settings and put them back.
// Expected texts are Windows-1252 bytes, so the euro sign is \x80.
struct FormatCase {
    const char* format;
    std::vector<TVarRec> args;
    const char* expected;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// FormatCase. Without it, a failing row would be shown as raw bytes instead of its format string.
void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << '"' << c.format << '"';
}

class FormatTable : public testing::TestWithParam<FormatCase> {};

// Passing the settings keeps the rows independent of the global ones. In the float rows an exact
// tie such as 0.125 becomes 0,13, but 1.005 gives 1,00 because the nearest double lies just below
// the tie. For %e the precision counts all significant digits, so %.3e turns 1234.5 into
// 1,23E+003.
TEST_P(FormatTable, GivesTheClassLibrarysText) {
    const FormatCase& c = GetParam();
    EXPECT_EQ(Format(c.format, c.args, TFormatSettings::German()), c.expected);
}

// Precision is a minimum digit count filled with zeros and leaves out the sign, while width counts
// the sign and fills with blanks: %7.3d of -4 gives three blanks and -004. Neither cuts a longer
// number. %u and %x follow the size of the argument, so -1 gives FFFFFFFF as an int and sixteen F
// as an int64_t. The lowest int64_t is written as a subtraction because its magnitude does not fit
// a signed literal.
INSTANTIATE_TEST_SUITE_P(
    Integers, FormatTable,
    testing::Values(FormatCase{"%d", {42}, "42"}, FormatCase{"%d", {-42}, "-42"}, FormatCase{"%D", {7}, "7"},
                    FormatCase{"%.2d", {5}, "05"}, FormatCase{"%.3d", {-5}, "-005"},
                    FormatCase{"%5.5d", {123}, "00123"}, FormatCase{"%.2d", {1234}, "1234"},
                    FormatCase{"%.0d", {0}, "0"}, FormatCase{"%5d", {42}, "   42"}, FormatCase{"%-5d|", {42}, "42   |"},
                    FormatCase{"%7.3d", {-4}, "   -004"},
                    FormatCase{"%d", {int64_t(-9223372036854775807LL - 1)}, "-9223372036854775808"},
                    FormatCase{"%d", {int64_t(1) << 40}, "1099511627776"}, FormatCase{"%u", {-1}, "4294967295"},
                    FormatCase{"%u", {int64_t(-1)}, "18446744073709551615"}, FormatCase{"%x", {255}, "FF"},
                    FormatCase{"%x", {-1}, "FFFFFFFF"}, FormatCase{"%x", {int64_t(-1)}, "FFFFFFFFFFFFFFFF"},
                    FormatCase{"%.4x", {10}, "000A"}, FormatCase{"%X", {0xabcdef}, "ABCDEF"},
                    FormatCase{"%5.5d", {99999 + 34464}, "134463"},
                    FormatCase{"%.2d%.2d%.2d%.3d", {9, 5, 7, 12}, "090507012"},
                    FormatCase{"%.4d-%.2d-%.2d", {2011, 5, 31}, "2011-05-31"}));

// For strings, precision cuts: %6.2s of abcdef keeps ab and pads it to six. An index counts from
// zero and moves the position for what follows, so "%1:s %s" takes b and then c. A star takes its
// number from the arguments before the value: {4, 7} prints 7 in width 4. A negative width from a
// star aligns left, as -3 does.
INSTANTIATE_TEST_SUITE_P(
    StringsAndLayout, FormatTable,
    testing::Values(FormatCase{"%s", {"abc"}, "abc"}, FormatCase{"%s", {'x'}, "x"}, FormatCase{"%S", {"up"}, "up"},
                    FormatCase{"%.2s", {"abcdef"}, "ab"}, FormatCase{"%6s", {"ab"}, "    ab"},
                    FormatCase{"%-6s|", {"ab"}, "ab    |"}, FormatCase{"%6.2s|", {"abcdef"}, "    ab|"},
                    FormatCase{"%s", {""}, ""}, FormatCase{"100%%", {}, "100%"}, FormatCase{"%%d", {}, "%d"},
                    FormatCase{"no specifier", {}, "no specifier"}, FormatCase{"%s=%d", {"a", 1}, "a=1"},
                    FormatCase{"%1:s %0:s", {"a", "b"}, "b a"}, FormatCase{"%1:s %s", {"a", "b", "c"}, "b c"},
                    FormatCase{"%0:s%0:s", {"x"}, "xx"}, FormatCase{"%*d", {4, 7}, "   7"},
                    FormatCase{"%-*d|", {4, 7}, "7   |"}, FormatCase{"%.*d", {3, 7}, "007"},
                    FormatCase{"%*.*f", {8, 1, 2.25}, "     2,3"}, FormatCase{"%*d|", {-3, 7}, "7  |"}));

// Floats use the settings' separators and round halves away from zero.
INSTANTIATE_TEST_SUITE_P(
    Floats, FormatTable,
    testing::Values(FormatCase{"%f", {1.5}, "1,50"}, FormatCase{"%.0f", {2.5}, "3"}, FormatCase{"%.0f", {-2.5}, "-3"},
                    FormatCase{"%.2f", {0.125}, "0,13"}, FormatCase{"%.1f", {0.25}, "0,3"},
                    FormatCase{"%.2f", {1.005}, "1,00"}, FormatCase{"%.3f", {-0.0004}, "0,000"},
                    FormatCase{"%.2f", {-1.999}, "-2,00"}, FormatCase{"%.2f", {99.999}, "100,00"},
                    FormatCase{"%.0f", {0.4}, "0"}, FormatCase{"%.0f", {0.6}, "1"}, FormatCase{"%f", {0.0}, "0,00"},
                    FormatCase{"%8.2f", {3.14159}, "    3,14"}, FormatCase{"%n", {1234567.891}, "1.234.567,89"},
                    FormatCase{"%.0n", {999.5}, "1.000"}, FormatCase{"%n", {-1234.5}, "-1.234,50"},
                    FormatCase{"%.1n", {123.45}, "123,5"}, FormatCase{"%e", {1234.5}, "1,23450000000000E+003"},
                    FormatCase{"%.3e", {1234.5}, "1,23E+003"}, FormatCase{"%.3e", {-0.00012345}, "-1,23E-004"},
                    FormatCase{"%.1e", {9.99}, "1E+001"}, FormatCase{"%e", {0.0}, "0,00000000000000E+000"},
                    FormatCase{"%g", {0.5}, "0,5"}, FormatCase{"%g", {1e20}, "1E20"},
                    FormatCase{"%.3g", {1234.5}, "1,23E3"}, FormatCase{"%m", {1234.5}, "1.234,50 \x80"},
                    FormatCase{"%m", {-2.0}, "-2,00 \x80"}, FormatCase{"%.0m", {7.0}, "7 \x80"},
                    FormatCase{"%f", {std::numeric_limits<double>::quiet_NaN()}, "NAN"},
                    FormatCase{"%f", {-std::numeric_limits<double>::infinity()}, "-INF"},
                    FormatCase{"%.20f", {0.5}, "0,50000000000000000000"},
                    FormatCase{"%.2f", {123456789012.345}, "123456789012,35"}));

// A row that must fail. The flag picks which of the two German messages is expected, so a row also
// fixes how the error is classified.
struct BadFormatCase {
    const char* format;
    std::vector<TVarRec> args;
    bool missing; // argument missing rather than invalid
};

void PrintTo(const BadFormatCase& c, std::ostream* os) {
    *os << '"' << c.format << '"';
}

class BadFormat : public testing::TestWithParam<BadFormatCase> {};

TEST_P(BadFormat, RaisesEConvertErrorWithTheGermanText) {
    const BadFormatCase& c = GetParam();
    try {
        // The result is dropped because only the exception counts; a normal return runs into FAIL.
        Format(c.format, c.args);
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        const char* text = c.missing ? "Kein Argument f\xFCr Format '%s'"
                                     : "Format '%s' ung\xFCltig oder nicht kompatibel mit Argument";
        // The faulty format goes in as a %s argument, so its own percent signs are copied and not
        // interpreted.
        EXPECT_EQ(e.Message(), Format(text, {c.format}));
    }
}

// An argument counts as missing when the list runs out: "%2:s" needs a third entry, and "%*d" with
// {5} spends the 5 on the width. It counts as invalid when the type does not match, with no
// conversion even from 12 to %f, when the letter is unknown, or when the text ends inside a
// specifier, as in "abc%".
INSTANTIATE_TEST_SUITE_P(Cases, BadFormat,
                         testing::Values(BadFormatCase{"%d", {}, true}, BadFormatCase{"%s %s", {"a"}, true},
                                         BadFormatCase{"%2:s", {"a", "b"}, true}, BadFormatCase{"%*d", {5}, true},
                                         BadFormatCase{"%d", {"12"}, false}, BadFormatCase{"%d", {1.5}, false},
                                         BadFormatCase{"%d", {true}, false}, BadFormatCase{"%d", {'c'}, false},
                                         BadFormatCase{"%s", {12}, false}, BadFormatCase{"%f", {12}, false},
                                         BadFormatCase{"%x", {2.0}, false}, BadFormatCase{"%k", {1}, false},
                                         BadFormatCase{"abc%", {1}, false}, BadFormatCase{"%5", {1}, false},
                                         BadFormatCase{"%*d", {"x", 1}, false}, BadFormatCase{"%p", {1}, false}));

TEST(Format, DecimalSeparatorComesFromTheSettingsNotTheLocale) {
    // A local copy, so the changed separators reach only the calls that receive it.
    TFormatSettings s = TFormatSettings::German();
    s.DecimalSeparator = '.';
    s.ThousandSeparator = ',';
    EXPECT_EQ(Format("%.2f", {1.5}, s), "1.50");
    EXPECT_EQ(Format("%n", {1234.5}, s), "1,234.50");
    // A zero character switches grouping off instead of being written between the digits.
    s.ThousandSeparator = '\0';
    EXPECT_EQ(Format("%n", {1234.5}, s), "1234.50");
}

TEST(Format, GlobalSettingsAreUsedWithoutAnArgument) {
    // FormatSettings() hands out the shared object itself, so the test keeps a copy to restore.
    // EXPECT_EQ does not leave the test on a mismatch, so the restoring line still runs after a
    // failed comparison.
    TFormatSettings saved = FormatSettings();
    FormatSettings().DecimalSeparator = '#';
    EXPECT_EQ(Format("%.1f", {2.5}), "2#5");
    FormatSettings() = saved;
    EXPECT_EQ(Format("%.1f", {2.5}), "2,5");
}

TEST(Format, CurrencyLayoutsFollowTheSettings) {
    TFormatSettings s = TFormatSettings::German();
    s.CurrencyString = "$";
    struct {
        // The two layout numbers are independent: positive layout 3 is paired with negative
        // layouts 8 and 15, which give -1,00 $ and (1,00 $).
        uint8_t pos, neg;
        const char *positive, *negative;
    } cases[] = {{0, 0, "$1,00", "($1,00)"},
                 {1, 5, "1,00$", "-1,00$"},
                 {2, 12, "$ 1,00", "$ -1,00"},
                 {3, 8, "1,00 $", "-1,00 $"},
                 {3, 15, "1,00 $", "(1,00 $)"}};
    for (const auto& c : cases) {
        // Both fields are set on every pass, because s keeps the values of the row before.
        s.CurrencyFormat = c.pos;
        s.NegCurrFormat = c.neg;
        EXPECT_EQ(Format("%m", {1.0}, s), c.positive);
        EXPECT_EQ(Format("%m", {-1.0}, s), c.negative);
    }
}

TEST(Format, PointerIsUpperCaseHexOfItsFullWidth) {
    int x = 0;
    std::string text = Format("%p", {static_cast<const void*>(&x)});
    // Two hex digits for each byte, so 16 characters with 8-byte pointers, leading zeros included.
    EXPECT_EQ(text.size(), sizeof(void*) * 2);
    EXPECT_EQ(text, IntToHex(reinterpret_cast<uintptr_t>(&x), int(sizeof(void*) * 2)));
}

TEST(Format, ArgumentListMayBeASpan) {
    // A named vector must be accepted both directly and wrapped in TVarRecs, for callers that
    // build their arguments at run time.
    std::vector<TVarRec> args{"x", 3};
    EXPECT_EQ(Format("%s%d", args), "x3");
    EXPECT_EQ(Format("%s%d", TVarRecs(args)), "x3");
}

} // namespace
