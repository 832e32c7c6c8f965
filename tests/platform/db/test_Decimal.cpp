/*
 * Checks db::Decimal from text to text: values come in through parsing, integers or doubles, pass
 * through rounding, arithmetic or conversion, and mostly come out through ToString. Comparing
 * texts checks the number of places as well as the value, which operator== would not, since 1.50
 * equals 1.5. The failure cases keep two kinds apart: text or doubles that are no number raise
 * EConvertError, while results that are too wide raise EIntOverflow.
 */
#include "platform/db/Decimal.h"

#include "platform/vcl/SysUtils.h"

#include <gtest/gtest.h>

using db::Decimal;

namespace {

// The places written are kept, so 00012.3400 loses its leading zeros but not its trailing ones.
// The last case uses the full width of 38 digits, 32 before the point and 6 after.
TEST(Decimal, ParsesAndFormatsWithAPointAndNoGrouping) {
    const std::pair<const char*, const char*> cases[] = {
        {"0", "0"},
        {"-0.000001", "-0.000001"},
        {"+12.50", "12.50"},
        {" 7 ", "7"},
        {".5", "0.5"},
        {"-.25", "-0.25"},
        {"5.", "5"},
        {"00012.3400", "12.3400"},
        {"12345678901234567890123456789012.345678", "12345678901234567890123456789012.345678"},
    };
    for (auto [in, out] : cases)
        EXPECT_EQ(Decimal::Parse(in).ToString(), out) << in;
}

TEST(Decimal, RefusesTextThatIsNoNumber) {
    for (const char* bad : {"", " ", "-", ".", "1,5", "1e5", "1.2.3", "abc", "1 2"}) {
        Decimal d;
        EXPECT_FALSE(Decimal::TryParse(bad, d)) << bad;
        EXPECT_THROW(Decimal::Parse(bad), vcl::EConvertError) << bad;
    }
    // This is well-formed text with 39 digits, so the error is an overflow and not a conversion
    // error.
    EXPECT_THROW(Decimal::Parse("123456789012345678901234567890123456789"), vcl::EIntOverflow);
}

TEST(Decimal, ServerTextsFitWhenOnlyTrailingZerosOverflow) {
    // text, what it reads as ("" for too wide), the digits a too wide one needs
    const std::tuple<const char*, const char*, int> cases[] = {
        {"99999999999999999999999999999999999999", "99999999999999999999999999999999999999", 0},
        {"-99999999999999999999999999999999999999", "-99999999999999999999999999999999999999", 0},
        {"0.00000000000000000000000000000000000001", "0.00000000000000000000000000000000000001", 0},
        {"100000000000000000000000000000000000000", "", 39},
        {"0.000000000000000000000000000000000000001", "", 39},
        {"-999999999.999999999999999999999999999999", "", 39},
        // DECIMAL(65,30) and NUMERIC(50,45) give every value with all their places.
        {"12345678901234.500000000000000000000000000000", "12345678901234.500000000000000000000000", 0},
        {"1.500000000000000000000000000000000000000000000", "1.5000000000000000000000000000000000000", 0},
        {"0.000000000000000000000000000000000000000000000", "0.00000000000000000000000000000000000000", 0},
        {"00000000000000000000000000000000000000000001.5", "1.5", 0},
    };
    for (auto [in, out, digits] : cases) {
        Decimal d;
        // Starting at -1 shows that the call sets the count itself, also to 0 when the value fits.
        int needed = -1;
        bool fits = Decimal::TryParseFitting(in, d, needed);
        EXPECT_EQ(fits, *out != 0) << in;
        EXPECT_EQ(fits ? d.ToString() : "", out) << in;
        EXPECT_EQ(needed, digits) << in;
    }
    // Text that is no number also returns false, and only needed == 0 tells it from a value that
    // is too wide.
    Decimal d;
    int needed = -1;
    EXPECT_FALSE(Decimal::TryParseFitting("1e5", d, needed));
    EXPECT_EQ(needed, 0);
}

// Rescale also pads, as 1.5 at 3 places gives 1.500. A negative value that rounds to zero loses
// its sign.
TEST(Decimal, RoundsHalvesAwayFromZero) {
    const std::tuple<const char*, int, const char*> cases[] = {
        {"2.345", 2, "2.35"}, {"-2.345", 2, "-2.35"}, {"0.125", 2, "0.13"}, {"-0.125", 2, "-0.13"},
        {"2.5", 0, "3"},      {"2.4999", 0, "2"},     {"1.5", 3, "1.500"},  {"-0.0004", 3, "0.000"},
    };
    for (auto [in, places, out] : cases)
        EXPECT_EQ(Decimal::Parse(in).Rescale(places).ToString(), out) << in << " at " << places;
}

TEST(Decimal, FromDoubleKeepsSeventeenDigitsSo1005RoundsDown) {
    // 1.005 is stored just below the half; a shortest-form conversion would round it up.
    EXPECT_EQ(Decimal::FromDouble(1.005, 2).ToString(), "1.00");
    // 0.125 is exact in binary, so this is a true half and moves away from zero.
    EXPECT_EQ(Decimal::FromDouble(0.125, 2).ToString(), "0.13");
    EXPECT_EQ(Decimal::FromDouble(-0.125, 2).ToString(), "-0.13");
    EXPECT_EQ(Decimal::FromDouble(2.5, 0).ToString(), "3");
    EXPECT_EQ(Decimal::FromDouble(1234567.891, 6).ToString(), "1234567.891000");
    EXPECT_EQ(Decimal::FromDouble(1e-30, 6).ToString(), "0.000000");
    EXPECT_EQ(Decimal::FromDouble(1e20, 0).ToString(), "100000000000000000000");
    EXPECT_THROW(Decimal::FromDouble(1e300, 0), vcl::EIntOverflow);
    EXPECT_THROW(Decimal::FromDouble(std::numeric_limits<double>::quiet_NaN(), 2), vcl::EConvertError);
}

TEST(Decimal, ArithmeticIsExactAndChecked) {
    Decimal a = Decimal::Parse("0.1"), b = Decimal::Parse("0.2");
    EXPECT_EQ((a + b).ToString(), "0.3");
    EXPECT_EQ((a - b).ToString(), "-0.1");
    // A product has the places of both factors together: 2 + 1 gives -0.500, not -0.5.
    EXPECT_EQ((Decimal::Parse("1.25") * Decimal::Parse("-0.4")).ToString(), "-0.500");
    EXPECT_EQ(Decimal::Divide(Decimal(2), Decimal(3), 6).ToString(), "0.666667");
    EXPECT_EQ(Decimal::Divide(Decimal(-1), Decimal(8), 2).ToString(), "-0.13");
    EXPECT_THROW(Decimal::Divide(a, Decimal(0), 2), vcl::EZeroDivide);
    Decimal big = Decimal::Parse("99999999999999999999999999999999999999");
    // Twice 38 nines needs 39 digits.
    EXPECT_THROW(big + big, vcl::EIntOverflow);
    EXPECT_THROW(big * Decimal(2), vcl::EIntOverflow);
}

TEST(Decimal, ComparesValuesWhateverThePlaces) {
    EXPECT_EQ(Decimal::Parse("1.50"), Decimal::Parse("1.5"));
    EXPECT_LT(Decimal::Parse("-1.5"), Decimal::Parse("-1.49"));
    // Bringing both sides to the same places would need far more than 38 digits, so the comparison
    // must work without overflowing there.
    EXPECT_GT(Decimal::Parse("99999999999999999999999999999999999999"), Decimal::Parse("0.00000000000000000001"));
    EXPECT_LT(Decimal::Parse("-99999999999999999999999999999999999999"), Decimal::Parse("0.00000000000000000001"));
}

TEST(Decimal, ConvertsToIntegersWithRangeChecks) {
    // The fraction is cut towards zero; rounding down or to the nearest would give -13.
    EXPECT_EQ(Decimal::Parse("-12.9").ToInt64(), -12);
    EXPECT_EQ(Decimal::Parse("9223372036854775807").ToInt64(), INT64_MAX);
    EXPECT_THROW(Decimal::Parse("9223372036854775808").ToInt64(), vcl::EIntOverflow);
    EXPECT_THROW(Decimal::Parse("2147483648").ToInt32(), vcl::EIntOverflow);
    EXPECT_DOUBLE_EQ(Decimal::Parse("0.1").ToDouble(), 0.1);
    EXPECT_EQ(Decimal::Parse("12.300").Normalized().ToString(), "12.3");
    EXPECT_EQ(Decimal::Parse("-12.7").Trunc().ToString(), "-12");
}

} // namespace
