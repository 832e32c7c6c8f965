// The value parser and the number conversions built on it.
#include "platform/vcl/SysUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vcl;

namespace {

// One input and its expected outcome. Code 0 means the whole text was taken; otherwise code is the
// position, counted from 1, at which reading stopped.
struct ValCase {
    const char* text;
    int64_t value; // when code is 0
    int32_t code;
};

// GoogleTest finds this overload through the argument's namespace and prints the quoted text for a
// failing row instead of the raw bytes of the struct.
void PrintTo(const ValCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class Val32 : public testing::TestWithParam<ValCase> {};

// Runs one row through three readers that differ on failure: Val sets the value to 0, TryStrToInt
// leaves it untouched and StrToIntDef returns the given default.
TEST_P(Val32, ReadsLikeTheRunTimeLibrary) {
    const ValCase& c = GetParam();
    // No row expects 12345 or code -1, so an output that Val forgot to write shows up as a
    // failure.
    int32_t value = 12345, code = -1;
    Val(c.text, value, code);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(value, c.code == 0 ? c.value : 0);
    int32_t parsed = 777;
    EXPECT_EQ(TryStrToInt(c.text, parsed), c.code == 0);
    EXPECT_EQ(parsed, c.code == 0 ? c.value : 777) << "a failed Try leaves the value alone";
    EXPECT_EQ(StrToIntDef(c.text, -99), c.code == 0 ? c.value : -99);
}

// Hex digits fill the 32-bit pattern, so $FFFFFFFF reads as -1, while decimal 2147483648 is out of
// range. On overflow the code points at the digit that went too far: 10 for 2147483648, and 11 for
// -2147483649 because the sign counts as a position. Text that ends too early gives the position
// after its end, so three blanks yield 4. Leading blanks are skipped, but a leading tab or a
// trailing blank is an error.
INSTANTIATE_TEST_SUITE_P(Cases, Val32,
                         testing::Values(ValCase{"0", 0, 0}, ValCase{"123", 123, 0}, ValCase{"-123", -123, 0},
                                         ValCase{"+7", 7, 0}, ValCase{"   42", 42, 0}, ValCase{"007", 7, 0},
                                         ValCase{"2147483647", 2147483647, 0}, ValCase{"-2147483648", -2147483648LL, 0},
                                         ValCase{"$1F", 31, 0}, ValCase{"$ff", 255, 0}, ValCase{"-$10", -16, 0},
                                         ValCase{"$7FFFFFFF", 2147483647, 0}, ValCase{"$FFFFFFFF", -1, 0},
                                         ValCase{"$80000000", -2147483648LL, 0},
                                         // errors: the position of the first character that was not taken
                                         ValCase{"", 0, 1}, ValCase{"   ", 0, 4}, ValCase{"-", 0, 2},
                                         ValCase{"$", 0, 2}, ValCase{"abc", 0, 1}, ValCase{"12a", 0, 3},
                                         ValCase{"12 ", 0, 3}, ValCase{"1 2", 0, 2}, ValCase{"--1", 0, 2},
                                         ValCase{"+-1", 0, 2}, ValCase{"$-1", 0, 2}, ValCase{"0x1F", 0, 2},
                                         ValCase{"\t1", 0, 1}, ValCase{"2147483648", 0, 10},
                                         ValCase{"-2147483649", 0, 11}, ValCase{"99999999999", 0, 10},
                                         ValCase{"$100000000", 0, 10}, ValCase{"1.5", 0, 2}, ValCase{"$1G", 0, 3}));

// Uses the same row type as Val32, but the wider target changes some results: $FFFFFFFF is
// 4294967295 here and -1 there.
class Val64 : public testing::TestWithParam<ValCase> {};

TEST_P(Val64, ReadsLikeTheRunTimeLibrary) {
    const ValCase& c = GetParam();
    int64_t value = 12345;
    int32_t code = -1;
    Val(c.text, value, code);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(value, c.code == 0 ? c.value : 0);
    EXPECT_EQ(StrToInt64Def(c.text, -99), c.code == 0 ? c.value : -99);
    int64_t parsed = 777;
    EXPECT_EQ(TryStrToInt64(c.text, parsed), c.code == 0);
}

// The limits move to 64 bits. Sixteen hex digits still fit, so sixteen F give -1; a seventeenth
// digit fails at position 18, since the dollar sign takes position 1.
INSTANTIATE_TEST_SUITE_P(Cases, Val64,
                         testing::Values(ValCase{"9223372036854775807", std::numeric_limits<int64_t>::max(), 0},
                                         ValCase{"-9223372036854775808", std::numeric_limits<int64_t>::min(), 0},
                                         ValCase{"2147483648", 2147483648LL, 0}, ValCase{"$FFFFFFFF", 4294967295LL, 0},
                                         ValCase{"$FFFFFFFFFFFFFFFF", -1, 0}, ValCase{" -$1", -1, 0},
                                         ValCase{"9223372036854775808", 0, 19}, ValCase{"-9223372036854775809", 0, 20},
                                         ValCase{"$10000000000000000", 0, 18}, ValCase{"", 0, 1}, ValCase{"5x", 0, 2}));

// The messages are single-byte ANSI text, in which \xFC is the letter ü. The original input stands
// between the quotes, even when it is empty.
TEST(StrToInt, RaisesEConvertErrorWithTheTextInTheMessage) {
    struct {
        const char* text;
        const char* message;
    } cases[] = {{"abc", "'abc' ist kein g\xFCltiger Integerwert"},
                 {"", "'' ist kein g\xFCltiger Integerwert"},
                 {"2147483648", "'2147483648' ist kein g\xFCltiger Integerwert"}};
    for (const auto& c : cases) {
        try {
            StrToInt(c.text);
            // Reached when nothing was raised; ADD_FAILURE records that and lets the loop go on to
            // the other texts.
            ADD_FAILURE() << c.text;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
    EXPECT_THROW(StrToInt64("1e3"), EConvertError);
    EXPECT_EQ(StrToInt(" -17"), -17);
    EXPECT_EQ(StrToInt64("$7FFFFFFFFFFFFFFF"), std::numeric_limits<int64_t>::max());
}

TEST(IntToStr, WritesSignedDecimal) {
    EXPECT_EQ(IntToStr(0), "0");
    EXPECT_EQ(IntToStr(-5), "-5");
    EXPECT_EQ(IntToStr(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
    // 4000000000 does not fit a signed 32-bit integer, so narrowing the argument on the way would
    // print a negative number.
    EXPECT_EQ(IntToStr(4000000000u), "4000000000");
}

// The second argument is a minimum and never cuts digits off: 0x12345 with 2 still gives five
// digits. For negative numbers the width of the argument's type decides how many F appear.
TEST(IntToHex, MinimumDigitsAndTheArgumentsOwnWidth) {
    EXPECT_EQ(IntToHex(0, 0), "0");
    EXPECT_EQ(IntToHex(0, 4), "0000");
    EXPECT_EQ(IntToHex(255, 1), "FF");
    EXPECT_EQ(IntToHex(255, 4), "00FF");
    EXPECT_EQ(IntToHex(0x12345, 2), "12345");
    EXPECT_EQ(IntToHex(-1, 2), "FFFFFFFF");
    // The 16-bit -1 is widened to 32 bits with its sign, which gives eight F and not four.
    EXPECT_EQ(IntToHex(int16_t(-1), 2), "FFFFFFFF");
    EXPECT_EQ(IntToHex(int64_t(-1), 2), "FFFFFFFFFFFFFFFF");
    EXPECT_EQ(IntToHex(uint32_t(0x80000000u), 8), "80000000");
    EXPECT_EQ(IntToHex(int64_t(0x1234), 8), "00001234");
}

struct FloatTextCase {
    double value;
    const char* text;
};

class FloatToStrTable : public testing::TestWithParam<FloatTextCase> {};

// Rounding to fifteen significant digits hides binary noise: 0.1 + 0.2 is slightly above 0.3 as a
// double, yet the text is 0,3.
TEST_P(FloatToStrTable, FifteenDigitsAndTheDecimalComma) {
    EXPECT_EQ(FloatToStr(GetParam().value, TFormatSettings::German()), GetParam().text);
}

// The rows pin the change to exponent form: 123456789012345 is still written out, while 1e15
// becomes 1E15, and 0.0001 stays plain while 0.00001 becomes 1E-5. Rounding comes before that
// choice, so 999999999999999.9 first rounds up to 1E15.
INSTANTIATE_TEST_SUITE_P(Cases, FloatToStrTable,
                         testing::Values(FloatTextCase{0, "0"}, FloatTextCase{1, "1"}, FloatTextCase{-1.5, "-1,5"},
                                         FloatTextCase{0.1, "0,1"}, FloatTextCase{1.0 / 3, "0,333333333333333"},
                                         FloatTextCase{2.0 / 3, "0,666666666666667"}, FloatTextCase{0.1 + 0.2, "0,3"},
                                         FloatTextCase{123456789012345.0, "123456789012345"},
                                         FloatTextCase{1e15, "1E15"}, FloatTextCase{1.5e20, "1,5E20"},
                                         FloatTextCase{0.0001, "0,0001"}, FloatTextCase{0.00001, "1E-5"},
                                         FloatTextCase{-1.25e-7, "-1,25E-7"}, FloatTextCase{999999999999999.9, "1E15"},
                                         FloatTextCase{std::numeric_limits<double>::infinity(), "INF"}));

// The value is compared for accepted texts; rows with ok false carry a 0 that is not looked at.
struct ParseFloatCase {
    const char* text;
    bool ok;
    double value;
};

class StrToFloatTable : public testing::TestWithParam<ParseFloatCase> {};

// An accepted text must give the same number through TryStrToFloat and StrToFloat. A rejected one
// must leave the variable alone, raise in StrToFloat and yield the default in StrToFloatDef.
TEST_P(StrToFloatTable, ReadsByTheDecimalSeparator) {
    const ParseFloatCase& c = GetParam();
    TFormatSettings s = TFormatSettings::German();
    // No accepted row expects -1, so this start value tells an untouched variable from a written
    // one.
    double v = -1;
    EXPECT_EQ(TryStrToFloat(c.text, v, s), c.ok);
    if (c.ok) {
        EXPECT_DOUBLE_EQ(v, c.value);
        EXPECT_DOUBLE_EQ(StrToFloat(c.text, s), c.value);
    } else {
        EXPECT_EQ(v, -1);
        EXPECT_THROW(StrToFloat(c.text, s), EConvertError);
        EXPECT_EQ(StrToFloatDef(c.text, 8.5, s), 8.5);
    }
}

// With the German settings the comma is the decimal separator, and a point is refused even as a
// thousands mark, as in 1.000,5. The comma may stand first or last as long as there is a digit, so
// a lone comma fails. Blanks around the number are accepted, but not between sign and digits. An
// exponent that is too small gives 0 (1e-400), one that is too large is an error (1e400).
INSTANTIATE_TEST_SUITE_P(Cases, StrToFloatTable,
                         testing::Values(ParseFloatCase{"1,5", true, 1.5}, ParseFloatCase{" -2,25 ", true, -2.25},
                                         ParseFloatCase{"+3", true, 3}, ParseFloatCase{",5", true, 0.5},
                                         ParseFloatCase{"7,", true, 7}, ParseFloatCase{"1,5E3", true, 1500},
                                         ParseFloatCase{"1e-2", true, 0.01}, ParseFloatCase{"2E+2", true, 200},
                                         ParseFloatCase{"1e-400", true, 0}, ParseFloatCase{"0,000", true, 0},
                                         ParseFloatCase{"1.5", false, 0}, ParseFloatCase{"", false, 0},
                                         ParseFloatCase{",", false, 0}, ParseFloatCase{"1,5,", false, 0},
                                         ParseFloatCase{"1e", false, 0}, ParseFloatCase{"1e400", false, 0},
                                         ParseFloatCase{"1.000,5", false, 0}, ParseFloatCase{"abc", false, 0},
                                         ParseFloatCase{"INF", false, 0}, ParseFloatCase{"- 1", false, 0}));

TEST(StrToFloat, MessageNamesTheText) {
    try {
        StrToFloat("x1", TFormatSettings::German());
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'x1' ist kein g\xFCltiger Gleitkommawert");
    }
}

// Fifteen significant digits leave a relative rounding error of at most 5e-15, so the round trip
// is compared within 1e-14 of the value and not for equality.
TEST(FloatText, RoundTripsThroughFloatToStrAndStrToFloat) {
    TFormatSettings s = TFormatSettings::German();
    for (double v : {0.1, -123.456, 1e-10, 6.02214076e23, 1234567.125, 3.0}) {
        EXPECT_NEAR(StrToFloat(FloatToStr(v, s), s), v, std::fabs(v) * 1e-14) << v;
    }
}

// Val takes no format settings: in 1,25 it stops at the comma, position 2, and sets the value to
// 0. Unlike TryStrToFloat it also refuses a trailing blank, here at position 5.
TEST(ValFloat, AlwaysUsesThePoint) {
    double v = 9;
    int32_t code = -1;
    Val("1.25", v, code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(v, 1.25);
    Val("1,25", v, code);
    EXPECT_EQ(code, 2);
    EXPECT_EQ(v, 0);
    Val("1.25 ", v, code);
    EXPECT_EQ(code, 5);
}

// Both forms of Random exclude their upper end: Random(8) gives 0 to 7, and the form without an
// argument stays below 1.
TEST(Random, StaysInItsRange) {
    Randomize();
    for (int i = 0; i < 1000; ++i) {
        int32_t r = Random(8);
        EXPECT_GE(r, 0);
        EXPECT_LT(r, 8);
        double d = Random();
        EXPECT_GE(d, 0.0);
        EXPECT_LT(d, 1.0);
    }
    // Zero and negative ranges hold no number at all, and the answer is still 0 without an error.
    EXPECT_EQ(Random(0), 0);
    EXPECT_EQ(Random(-5), 0);
    EXPECT_EQ(Random(1), 0);
}

} // namespace
