// Exact decimals and SQL time stamps of the data-set layer.
#include "platform/vcl/FMTBcd.h"
#include "platform/vcl/SqlTimSt.h"

#include <gtest/gtest.h>

using namespace vcl;

// Point and comma both count as the decimal separator, but a text may hold just one of them:
// "1.234,5" and "1.2.3" fail instead of being read with a thousands separator. Blanks around the
// number are accepted, an exponent is not.
TEST(Bcd, ReadsMachineAndLocaleTextsButNoGrouping) {
    struct Case {
        const char* Text;
        bool Ok;
        const char* Value;
    } cases[] = {
        {"1.5", true, "1.5"}, {"1,5", true, "1.5"},   {"-0,125", true, "-0.125"},
        {" 42 ", true, "42"}, {"1.234,5", false, ""}, {"1.2.3", false, ""},
        {"abc", false, ""},   {"", false, ""},        {"123456789012345678.123456", true, "123456789012345678.123456"},
        {"1e5", false, ""},
    };
    for (const Case& c : cases) {
        TBcd v;
        EXPECT_EQ(TryStrToBcd(c.Text, v), c.Ok) << c.Text;
        if (c.Ok) {
            EXPECT_EQ(v, TBcd::Parse(c.Value)) << c.Text;
        }
    }
    TBcd big;
    EXPECT_FALSE(TryStrToBcd(std::string(45, '9'), big)) << "more digits than the type holds";
    EXPECT_THROW(StrToBcd("x"), EBcdException);
}

TEST(Bcd, WritesWithTheLocaleSeparatorAndNoTrailingZeros) {
    EXPECT_EQ(BcdToStr(TBcd::Parse("1.500")), "1,5");
    EXPECT_EQ(BcdToStr(TBcd::Parse("-0.50")), "-0,5");
    EXPECT_EQ(BcdToStr(TBcd::Parse("0.000")), "0");
    EXPECT_EQ(BcdToStr(TBcd::Parse("1200")), "1200");
    // The text reads back to the same value.
    EXPECT_EQ(StrToBcd(BcdToStr(TBcd::Parse("98765.4321"))), TBcd::Parse("98765.4321"));
}

// Rounding is half away from zero, so -2.345 gives -2,35. Sign and section go by the rounded
// value: -0.004 becomes 0,00 without a minus, and 0.001 at two places takes the third section and
// prints null. A # place prints nothing for a missing digit, hence ",5" for 0.5.
TEST(Bcd, FormatsAsFormatFloatDoes) {
    struct Case {
        const char* Format;
        const char* Value;
        const char* Text;
    } cases[] = {
        {"#,##0.00", "1234.5", "1.234,50"},
        {"#,##0.00", "1234567.891", "1.234.567,89"},
        {"0.###", "1.5", "1,5"},
        {"0.###", "2", "2"},
        {"0.00", "2.345", "2,35"},
        {"0.00", "-2.345", "-2,35"},
        {"0.00", "-0.004", "0,00"},
        {"#.##", "0.5", ",5"},
        {"000", "7", "007"},
        {"#,##0.00;(#,##0.00)", "-3", "(3,00)"},
        {"0.00;-0.00;'null'", "0", "null"},
        {"0.00;-0.00;'null'", "0.001", "null"},
        {"0 \"kg\"", "12.4", "12 kg"},
        {"'EUR' 0.00", "3", "EUR 3,00"},
        {"", "1.50", "1,5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatBcd(c.Format, TBcd::Parse(c.Value)), c.Text) << c.Format << " " << c.Value;
}

TEST(Bcd, ConvertsDoublesAndIntegers) {
    EXPECT_EQ(DoubleToBcd(0.1), TBcd::Parse("0.1"));
    // The nearest double to 1.005 lies slightly below it, so the result must come from the short
    // decimal form and not from the exact binary expansion.
    EXPECT_EQ(DoubleToBcd(1.005), TBcd::Parse("1.005"));
    EXPECT_EQ(DoubleToBcd(-123456.75), TBcd::Parse("-123456.75"));
    EXPECT_EQ(DoubleToBcd(0), TBcd());
    EXPECT_THROW(DoubleToBcd(1.0 / 0.0), EBcdException);
    EXPECT_DOUBLE_EQ(BcdToDouble(TBcd::Parse("2.5")), 2.5);
    // Without the flag halves go away from zero (-2.5 to -3); with it the fraction is cut off, so
    // -0.7 becomes 0.
    struct Case {
        const char* Value;
        int64_t Rounded, Truncated;
    } cases[] = {{"2.5", 3, 2}, {"-2.5", -3, -2}, {"2.49", 2, 2}, {"-0.7", -1, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(BcdToInteger(TBcd::Parse(c.Value)), c.Rounded) << c.Value;
        EXPECT_EQ(BcdToInteger(TBcd::Parse(c.Value), true), c.Truncated) << c.Value;
    }
    // Twenty nines exceed the int64_t maximum of about 9.22e18.
    EXPECT_THROW(BcdToInteger(TBcd::Parse("99999999999999999999")), EBcdOverflowException);
}

TEST(Bcd, NormalizesToPrecisionAndPlaces) {
    TBcd out;
    ASSERT_TRUE(NormalizeBcd(TBcd::Parse("12.345"), out, 5, 2));
    EXPECT_EQ(out.ToString(), "12.35");
    // Five digits with two places leave three before the point, and 12345 needs five.
    EXPECT_FALSE(NormalizeBcd(TBcd::Parse("12345.6"), out, 5, 2));
    // The trailing zero written in the text still counts: five digits in total, three of them
    // places.
    EXPECT_EQ(BcdPrecision(TBcd::Parse("-12.340")), 5);
    EXPECT_EQ(BcdScale(TBcd::Parse("-12.340")), 3);
}

TEST(Bcd, VariantComparesByValue) {
    Variant a = VarFMTBcdCreate(TBcd::Parse("1.50")), b = VarFMTBcdCreate(TBcd::Parse("1.5"));
    // The two differ in places (two and one) but not in value, so equality must not compare the
    // stored digits one by one.
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == VarFMTBcdCreate(TBcd::Parse("1.51")));
    EXPECT_EQ(VarToBcd(a), TBcd::Parse("1.5"));
    EXPECT_DOUBLE_EQ(a.AsDouble(), 1.5);
    EXPECT_EQ(VarToBcd(Variant(7)), TBcd(7));
    EXPECT_EQ(VarToBcd(Variant(0.25)), TBcd::Parse("0.25"));
}

TEST(SQLTimeStamp, RoundTripsThroughDateTimeToTheMicrosecond) {
    // A day count near 45000 in a double has steps of about 0.63 microseconds, so rounding to the
    // nearest microsecond brings the fraction back. From day 65536, in 2079, the steps double and
    // that no longer holds; 2078 stays below it. Year 1 has far coarser steps, but noon is exactly
    // one half.
    TSQLTimeStamp stamps[] = {
        {2024, 3, 12, 15, 30, 45, 123456},
        {2024, 3, 12, 0, 0, 0, 1},
        {1899, 12, 30, 0, 0, 0, 0},
        {1899, 12, 29, 6, 0, 0, 0},
        {1850, 7, 1, 23, 59, 59, 999999},
        {2078, 12, 31, 23, 59, 59, 999999},
        {1, 1, 1, 12, 0, 0, 0},
    };
    for (const TSQLTimeStamp& ts : stamps) {
        TDateTime dt = SQLTimeStampToDateTime(ts);
        EXPECT_EQ(DateTimeToSQLTimeStamp(dt), ts) << ts.Year << "-" << ts.Month << "-" << ts.Day << " " << ts.Fractions;
    }
    // A time before the epoch counts forward from its midnight.
    EXPECT_DOUBLE_EQ(SQLTimeStampToDateTime({1899, 12, 29, 6, 0, 0, 0}), -1.25);
}

TEST(SQLTimeStamp, BlankInvalidAndCarry) {
    EXPECT_EQ(SQLTimeStampToDateTime(NullSQLTimeStamp), 0);
    EXPECT_TRUE(IsSQLTimeStampBlank(NullSQLTimeStamp));
    EXPECT_THROW(SQLTimeStampToDateTime({2023, 2, 30, 0, 0, 0, 0}), EConvertError);
    EXPECT_THROW(SQLTimeStampToDateTime({2023, 2, 1, 25, 0, 0, 0}), EConvertError);
    // A zero date with a time is not blank, so it is checked as a date and fails.
    EXPECT_THROW(SQLTimeStampToDateTime({0, 0, 0, 23, 59, 59, 0}), EConvertError);
    // Just below midnight rounds into the next day, not to hour 24.
    TSQLTimeStamp next = DateTimeToSQLTimeStamp(EncodeDate(2024, 2, 28) + (1 - 1e-12));
    EXPECT_EQ(next, (TSQLTimeStamp{2024, 2, 29, 0, 0, 0, 0}));
}

TEST(SQLTimeStamp, TextsAndVariants) {
    TSQLTimeStamp ts{2024, 3, 12, 15, 30, 45, 500000};
    EXPECT_EQ(SQLTimeStampToStr("", ts), "12.03.2024 15:30:45");
    EXPECT_EQ(SQLTimeStampToStr("yyyy-mm-dd hh:nn:ss.zzz", ts), "2024-03-12 15:30:45.500");
    EXPECT_EQ(StrToSQLTimeStamp("12.03.2024 15:30:45"), (TSQLTimeStamp{2024, 3, 12, 15, 30, 45, 0}));
    TSQLTimeStamp out;
    EXPECT_FALSE(TryStrToSQLTimeStamp("morgen", out));
    Variant v = VarSQLTimeStampCreate(ts);
    // The variant is a plain date value, so the half second has to survive the way through a date
    // and back.
    EXPECT_EQ(VarType(v), varDate);
    EXPECT_EQ(VarToSQLTimeStamp(v), ts);
    EXPECT_EQ(VarToSQLTimeStamp(Variant("12.03.2024")), (TSQLTimeStamp{2024, 3, 12, 0, 0, 0, 0}));
}
