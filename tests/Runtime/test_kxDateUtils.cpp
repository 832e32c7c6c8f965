/*
 * Checks the date functions on TDateTime values, which count days from 1899-12-30 and hold the
 * time of day as a fraction. The calendar of the C++ standard library serves as an independent
 * reference for encoding, decoding, weekdays and week numbers. Most other tests build their input
 * with At and compare the text from Show, so they rest on the encoding and decoding that the
 * day-by-day test verifies. Dates before the epoch come up again and again, because there the day
 * is negative while the time still counts forward.
 */
#include "Runtime/kxDateUtils.h"
#include "Runtime/kxException.h"

#include "platform/vcl/SysUtils.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>

namespace {

namespace chr = std::chrono;

// The day 1899-12-30 on the civil calendar of the standard library.
const chr::sys_days kEpoch = chr::sys_days(chr::year(1899) / chr::December / 30);

// Counts days without using the functions under test: 1899-12-30 gives 0, the day after 1 and the
// day before -1.
TDateTime DayValue(chr::year_month_day Ymd) {
    return TDateTime((chr::sys_days(Ymd) - kEpoch).count());
}

// Goes through EncodeDateTime, so a comparison of two values from At shows only that they agree,
// not that the encoding is right.
TDateTime At(uint16_t Y, uint16_t M, uint16_t D, uint16_t H = 0, uint16_t N = 0, uint16_t S = 0, uint16_t Ms = 0) {
    return EncodeDateTime(Y, M, D, H, N, S, Ms);
}

// Comparing texts down to the millisecond avoids exact comparison of fractions that took different
// ways of calculation.
std::string Show(TDateTime V) {
    const TkxDateTimeRec R = DecodeDateTime(V);
    return vcl::Format("%.4d-%.2d-%.2d %.2d:%.2d:%.2d.%.3d",
                       {R.Year, R.Month, R.Day, R.Hour, R.Minute, R.Second, R.MilliSecond});
}

// ISO week by the ordinal-day rule, independent of the Thursday rule under test.
int IsoWeeksInYear(int Y) {
    // P gives the weekday of 31 December, with 0 for Sunday. A year has 53 weeks when that day is
    // a Thursday (4), or when the year before ended on a Wednesday (3), so that this one begins on
    // a Thursday. For 2015 the sum is 2503, which leaves 4: 53 weeks.
    auto P = [](int Year) { return (Year + Year / 4 - Year / 100 + Year / 400) % 7; };
    return P(Y) == 4 || P(Y - 1) == 3 ? 53 : 52;
}

int OracleIsoWeek(chr::year_month_day Ymd) {
    const chr::sys_days Day(Ymd);
    const int Ordinal = (Day - chr::sys_days(Ymd.year() / chr::January / 1)).count() + 1;
    const int Weekday = int(chr::weekday(Day).iso_encoding());
    const int Y = int(Ymd.year());
    // 2010-01-01 is day 1 and a Friday: (1 - 5 + 10) / 7 = 0, so it falls in the last week of
    // 2009. 2008-12-29 is day 364 and a Monday: 373 / 7 = 53, but 2008 has 52 weeks, so it is week
    // 1. The dividend is at least 4, so the division never has to round a negative number.
    const int W = (Ordinal - Weekday + 10) / 7;
    if (W < 1)
        return IsoWeeksInYear(Y - 1);
    if (W > IsoWeeksInYear(Y))
        return 1;
    return W;
}

// ---- Construction and decomposition -------------------------------------------------

TEST(kxDateUtils, EveryDayAgreesWithTheCivilCalendar) {
    const chr::sys_days First = chr::sys_days(chr::year(1) / chr::January / 1);
    const chr::sys_days Last = chr::sys_days(chr::year(9999) / chr::December / 31);
    int Failures = 0;
    // The loop runs over more than three million days, so it gives up after ten failures rather
    // than flood the output.
    for (chr::sys_days Day = First; Day <= Last && Failures < 10; Day += chr::days(1)) {
        const chr::year_month_day Ymd(Day);
        const uint16_t Y = uint16_t(int(Ymd.year())), M = uint16_t(unsigned(Ymd.month())),
                       D = uint16_t(unsigned(Ymd.day()));
        const TDateTime Expected = DayValue(Ymd);
        const TDateTime Encoded = EncodeDate(Y, M, D);
        uint16_t DY = 0, DM = 0, DD = 0;
        // The range includes 1899-12-30, whose value is 0. It must decode as a real date, so 0
        // cannot stand for "no date"; ZeroDateSentinel does that.
        const bool Decoded = DecodeDate(Encoded, DY, DM, DD);
        const uint16_t Weekday = uint16_t(chr::weekday(Day).iso_encoding());
        // Exact comparison is sound here because both values are whole numbers of days.
        const bool Ok = Encoded == Expected && Decoded && DY == Y && DM == M && DD == D &&
                        DayOfTheWeek(Encoded) == Weekday && WeekOfDate(Encoded) == OracleIsoWeek(Ymd);
        if (!Ok) {
            ++Failures;
            ADD_FAILURE() << Y << "-" << M << "-" << D << ": encoded " << Encoded << ", expected " << Expected
                          << ", weekday " << DayOfTheWeek(Encoded) << ", week " << WeekOfDate(Encoded);
        }
    }
}

TEST(kxDateUtils, EncodeDateRefusesDaysThatDoNotExist) {
    // The years run from 1 to 9999. The message pads the year to four digits and month and day to
    // two, but does not shorten a longer year such as 10000.
    const struct {
        uint16_t Y, M, D;
        const char* Message;
    } Cases[] = {
        {2011, 2, 29, "Ung\xFCltiges Datum.\r\nJahr: 2011\r\nMonat: 02\r\nTag: 29"},
        {0, 1, 1, "Ung\xFCltiges Datum.\r\nJahr: 0000\r\nMonat: 01\r\nTag: 01"},
        {10000, 1, 1, "Ung\xFCltiges Datum.\r\nJahr: 10000\r\nMonat: 01\r\nTag: 01"},
        {2011, 13, 1, "Ung\xFCltiges Datum.\r\nJahr: 2011\r\nMonat: 13\r\nTag: 01"},
        {2011, 0, 1, "Ung\xFCltiges Datum.\r\nJahr: 2011\r\nMonat: 00\r\nTag: 01"},
        {2011, 4, 31, "Ung\xFCltiges Datum.\r\nJahr: 2011\r\nMonat: 04\r\nTag: 31"},
        {2011, 1, 0, "Ung\xFCltiges Datum.\r\nJahr: 2011\r\nMonat: 01\r\nTag: 00"},
        {1900, 2, 29, "Ung\xFCltiges Datum.\r\nJahr: 1900\r\nMonat: 02\r\nTag: 29"},
    };
    for (const auto& C : Cases) {
        try {
            EncodeDate(C.Y, C.M, C.D);
            // Reached only when EncodeDate returns, that is, when it wrongly accepts the date.
            ADD_FAILURE() << C.Y << "-" << C.M << "-" << C.D << " was accepted";
        } catch (const EkxDateTimeError& E) {
            EXPECT_EQ(E.Message(), C.Message);
        }
    }
    EXPECT_EQ(EncodeDate(2012, 2, 29), DayValue(chr::year(2012) / 2 / 29));
    EXPECT_EQ(EncodeDate(2000, 2, 29), DayValue(chr::year(2000) / 2 / 29));
    // A bad time part is the class library's conversion error.
    EXPECT_THROW(EncodeDateTime(2011, 5, 31, 24, 0, 0, 0), vcl::EConvertError);
    EXPECT_THROW(EncodeTime(0, 60, 0, 0), vcl::EConvertError);
}

TEST(kxDateUtils, TimesBeforeTheEpochDayCountForwardFromMidnight) {
    // 1899-12-29 06:00 is -1.25: the day -1, then a quarter of a day.
    EXPECT_EQ(At(1899, 12, 29, 6), -1.25);
    EXPECT_EQ(Show(At(1899, 12, 29, 6)), "1899-12-29 06:00:00.000");
    // A time just before midnight on a negative day has a fraction close to 1, where a slip in the
    // sign or the rounding would move the date.
    EXPECT_EQ(Show(At(1800, 7, 14, 23, 59, 59, 999)), "1800-07-14 23:59:59.999");
    // The fraction is returned without its sign: -1.25 and 1.25 both mean 06:00.
    EXPECT_EQ(TimeOf(-1.25), 0.25);
    EXPECT_EQ(TimeOf(40000.75), 0.75);
}

TEST(kxDateUtils, DecodeTellsWhetherThereIsADate) {
    // Started at 1 so that the zeros expected below must come from DecodeDate itself.
    uint16_t Y = 1, M = 1, D = 1;
    EXPECT_FALSE(DecodeDate(ZeroDateSentinel, Y, M, D));
    // The three are unsigned and add up as int, so the sum is 0 only if each of them is.
    EXPECT_EQ(Y + M + D, 0);
    EXPECT_TRUE(DecodeDate(At(2011, 5, 31, 14, 5, 7), Y, M, D));
    EXPECT_EQ(Y, 2011);
    EXPECT_EQ(M, 5);
    EXPECT_EQ(D, 31);

    const TkxDateTimeRec R = DecodeDateTime(At(2011, 5, 31, 14, 5, 7, 500));
    EXPECT_EQ(R.Year, 2011);
    EXPECT_EQ(R.Month, 5);
    EXPECT_EQ(R.Day, 31);
    EXPECT_EQ(R.Hour, 14);
    EXPECT_EQ(R.Minute, 5);
    EXPECT_EQ(R.Second, 7);
    EXPECT_EQ(R.MilliSecond, 500);
}

TEST(kxDateUtils, LeapYearsAndMonthLengths) {
    // Year 0 is not a leap year here although 400 divides it. 1900 and 2100 fail the rule of 400
    // that 2000 meets.
    const struct {
        uint16_t Year;
        bool Leap;
    } Years[] = {{0, false}, {4, true}, {1900, false}, {2000, true}, {2011, false}, {2012, true}, {2100, false}};
    for (const auto& C : Years)
        EXPECT_EQ(IsLeapYear(C.Year), C.Leap) << C.Year;

    // A month outside 1 to 12 gives 0 days rather than an error. February of year 0 has 28 days,
    // in line with IsLeapYear.
    const struct {
        uint16_t Month, Year, Days;
    } Months[] = {{2, 1900, 28},  {2, 2000, 29}, {2, 2011, 28}, {1, 2011, 31}, {4, 2011, 30},
                  {12, 2011, 31}, {0, 2011, 0},  {13, 2011, 0}, {2, 0, 28}};
    for (const auto& C : Months)
        EXPECT_EQ(DaysOfMonth(C.Month, C.Year), C.Days) << C.Month << "/" << C.Year;
}

TEST(kxDateUtils, TodayHasNoTimeOfDay) {
    const TDateTime Today = Date();
    EXPECT_EQ(Today, std::trunc(Today));
    // Relies on a machine clock that is set to 2020 or later.
    EXPECT_GT(Today, At(2020, 1, 1));
}

// ---- Parts and boundaries -----------------------------------------------------------

TEST(kxDateUtils, WeekdaysAndIsoWeeks) {
    EXPECT_EQ(DayOfTheWeek(At(2010, 1, 1)), 5); // Friday
    EXPECT_EQ(DayOfTheWeek(At(2010, 1, 3)), 7);
    EXPECT_EQ(DayOfTheWeek(At(2010, 1, 4, 23, 59)), 1);
    // 1 January 2010 is a Friday, so its week has its Thursday in 2009 and counts as that year's
    // week 53. Week 1 begins on the Monday after.
    EXPECT_EQ(WeekOfDate(At(2010, 1, 1)), 53);
    EXPECT_EQ(WeekOfDate(At(2010, 1, 4)), 1);
    EXPECT_EQ(WeekOfDate(At(2008, 12, 29, 12)), 1); // belongs to 2009
    EXPECT_EQ(WeekOfDate(At(2015, 12, 31)), 53);
    EXPECT_EQ(WeekOfDate(At(1899, 12, 29, 6)), 52);
}

TEST(kxDateUtils, WeekBoundariesKeepTheTimeOfDay) {
    const TDateTime Wednesday = At(2011, 6, 1, 14, 30);
    EXPECT_EQ(Show(WeekStartDate(Wednesday)), "2011-05-30 14:30:00.000");
    EXPECT_EQ(Show(WeekEndDate(Wednesday)), "2011-06-05 14:30:00.000");
    EXPECT_EQ(Show(WeekEndDateTime(Wednesday)), "2011-06-05 23:59:59.999");
    // Across the epoch day, where the value's sign changes.
    const TDateTime OldWednesday = At(1899, 12, 27, 6);
    EXPECT_EQ(Show(WeekStartDate(OldWednesday)), "1899-12-25 06:00:00.000");
    // Wednesday 06:00 is -3.25 and the Sunday is day 1, so the result must be 1.25. Simply adding
    // four days would give 0.75, which is 18:00 on the 30th.
    EXPECT_EQ(Show(WeekEndDate(OldWednesday)), "1899-12-31 06:00:00.000");
}

TEST(kxDateUtils, EndOfDayIsTheLastMillisecond) {
    EXPECT_EQ(Show(EndOfDay(At(2011, 5, 31, 8, 15))), "2011-05-31 23:59:59.999");
    EXPECT_EQ(Show(EndOfDay(At(1899, 12, 29, 8, 15))), "1899-12-29 23:59:59.999");
    // Holds for a value at midnight; the two cases above show that an existing time of day is
    // replaced, not added to.
    EXPECT_EQ(EndOfDay(At(2011, 5, 31)), At(2011, 5, 31) + EncodeTime(23, 59, 59, 999));
}

TEST(kxDateUtils, YearsAndTheirLastDigits) {
    const TDateTime V = At(2011, 8, 15, 10);
    // With false the year is cut to its last two digits and returned as a number, so 2005 gives 5
    // with no leading zero.
    EXPECT_EQ(YearOfDate(false, V), 11);
    EXPECT_EQ(YearOfDate(true, V), 2011);
    EXPECT_EQ(YearOfDate(V), 2011);
    EXPECT_EQ(YearOfDate(false, At(2005, 1, 1)), 5);
    const struct { int32_t N, Expected; } Digits[] = {{5, 5}, {0, 0}, {11, 11}, {2011, 11}, {100, 0}, {1999, 99}};
    for (const auto& C : Digits)
        EXPECT_EQ(TwoDigitsOf(C.N), C.Expected) << C.N;
    EXPECT_EQ(MonthOfDate(V), 8);
}

TEST(kxDateUtils, MonthQuarterAndYearBoundaries) {
    // February of a leap year, so the month end must be the 29th. The start and end dates of
    // months, quarters and years drop the time of day, unlike those of weeks.
    const TDateTime V = At(2012, 2, 15, 10, 20);
    const struct {
        const char* Name;
        TDateTime Got;
        const char* Expected;
    } Cases[] = {
        {"MonthStartDate", MonthStartDate(V), "2012-02-01 00:00:00.000"},
        {"MonthEndDate", MonthEndDate(V), "2012-02-29 00:00:00.000"},
        {"MonthEndDateTime", MonthEndDateTime(V), "2012-02-29 23:59:59.999"},
        {"YearStartDate", YearStartDate(V), "2012-01-01 00:00:00.000"},
        {"YearEndDate", YearEndDate(V), "2012-12-31 00:00:00.000"},
        {"YearEndDateTime", YearEndDateTime(V), "2012-12-31 23:59:59.999"},
        {"QuarterStartDate", QuarterStartDate(V), "2012-01-01 00:00:00.000"},
        {"QuarterEndDate", QuarterEndDate(V), "2012-03-31 00:00:00.000"},
        {"QuarterEndDateTime", QuarterEndDateTime(V), "2012-03-31 23:59:59.999"},
        {"QuarterEndDate(2, 2011)", QuarterEndDate(2, 2011), "2011-06-30 00:00:00.000"},
        {"QuarterEndDate(3, 2011)", QuarterEndDate(3, 2011), "2011-09-30 00:00:00.000"},
        {"QuarterStartDate(4, 2011)", QuarterStartDate(4, 2011), "2011-10-01 00:00:00.000"},
        {"QuarterEndDate(4, 2011)", QuarterEndDate(4, 2011), "2011-12-31 00:00:00.000"},
        {"QuarterStartDate(3, Aug)", QuarterStartDate(At(2011, 8, 31, 12)), "2011-07-01 00:00:00.000"},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(Show(C.Got), C.Expected) << C.Name;

    // A quarter outside 1 to 4 gives the value 0 instead of an error. As a date that is
    // 1899-12-30, so callers have to check the quarter themselves if it matters.
    for (int32_t Quarter : {0, 5, -1, 100}) {
        EXPECT_EQ(QuarterStartDate(Quarter, 2011), 0) << Quarter;
        EXPECT_EQ(QuarterEndDate(Quarter, 2011), 0) << Quarter;
    }
    // Indexed by month. The entries for 0 and 13 expect quarter 0 for months that do not exist.
    const uint16_t Quarters[] = {0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 0};
    for (uint16_t Month = 0; Month <= 13; ++Month)
        EXPECT_EQ(QuarterOfMonth(Month), Quarters[Month]) << Month;
    EXPECT_EQ(QuarterOfDate(At(2011, 11, 30)), 4);
}

// ---- Arithmetic ---------------------------------------------------------------------

TEST(kxDateUtils, ArithmeticMovesByCalendarUnits) {
    // Month and year steps keep the day where they can and otherwise take the last day of the
    // month: 31 January plus one month is 28 February. Across the epoch the sign has to be worked
    // out anew: 1899-12-29 06:00 is -1.25, and one day later is 0.25, not -0.25.
    const struct {
        const char* Name;
        TDateTime Got;
        const char* Expected;
    } Cases[] = {
        {"IncMonth end of January", IncMonth(1, At(2011, 1, 31, 9)), "2011-02-28 09:00:00.000"},
        {"DecMonth end of March", DecMonth(1, At(2011, 3, 31)), "2011-02-28 00:00:00.000"},
        {"IncMonth over a year", IncMonth(13, At(2011, 5, 15)), "2012-06-15 00:00:00.000"},
        {"IncYear from a leap day", IncYear(1, At(2012, 2, 29)), "2013-02-28 00:00:00.000"},
        {"DecYear to a leap day", DecYear(4, At(2012, 2, 29)), "2008-02-29 00:00:00.000"},
        {"IncDay", IncDay(3, At(2011, 12, 30, 18)), "2012-01-02 18:00:00.000"},
        {"DecDay", DecDay(31, At(2011, 3, 1, 7)), "2011-01-29 07:00:00.000"},
        {"IncMinute past midnight", IncMinute(90, At(2011, 1, 1, 23)), "2011-01-02 00:30:00.000"},
        {"IncMinute backwards", IncMinute(-1, At(2011, 1, 1)), "2010-12-31 23:59:00.000"},
        // Before the epoch day the time of day must still move forward.
        {"IncMinute old", IncMinute(60, At(1899, 12, 29, 6)), "1899-12-29 07:00:00.000"},
        {"IncDay into the epoch day", IncDay(1, At(1899, 12, 29, 6)), "1899-12-30 06:00:00.000"},
        {"DecDay out of the epoch day", DecDay(1, At(1899, 12, 30, 6)), "1899-12-29 06:00:00.000"},
        {"IncMinute across the epoch", IncMinute(-420, At(1899, 12, 30, 6)), "1899-12-29 23:00:00.000"},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(Show(C.Got), C.Expected) << C.Name;
    // Halves are exact in binary, so the values can be compared directly.
    EXPECT_EQ(IncDay(5, 40000.5), 40005.5);
}

// Twelve times the largest int32 does not fit an int32, and the smallest one has no positive
// counterpart to negate. Such counts must end in a conversion error, not in a wrapped number that
// gives some wrong date.
TEST(kxDateUtils, HugeMonthCountsAreConversionErrors) {
    const TDateTime V = At(2011, 1, 1);
    EXPECT_THROW(IncYear(std::numeric_limits<int32_t>::max(), V), vcl::EConvertError);
    EXPECT_THROW(DecYear(std::numeric_limits<int32_t>::min(), V), vcl::EConvertError);
    EXPECT_THROW(DecMonth(std::numeric_limits<int32_t>::min(), V), vcl::EConvertError);
}

// ---- Texts --------------------------------------------------------------------------

TEST(kxDateUtils, TextsForPeopleAndForSql) {
    const TDateTime V = At(2011, 5, 31, 14, 5, 7, 500);
    // The 500 milliseconds are cut off, not rounded: the text ends in 07.
    EXPECT_EQ(DateTimeToStr(true, V), "31.05.2011 14:05:07");
    EXPECT_EQ(DateTimeToStr(false, V), "31.05.2011 14:05");
    EXPECT_EQ(DateToIsoStr(V), "2011-05-31");
    EXPECT_EQ(DateTimeToIsoStr(V), "2011-05-31 14:05:07");
    EXPECT_EQ(DateTimeToIsoStr(At(2, 3, 4, 5, 6, 7)), "0002-03-04 05:06:07");
    // The value for "no date" is written as zeros, and IsoStrToDateTime reads the same text back
    // as ZeroDateSentinel.
    EXPECT_EQ(DateToIsoStr(ZeroDateSentinel), "0000-00-00");
}

TEST(kxDateUtils, IsoTextsAreReadByPosition) {
    // Digits are taken from fixed places, so "31.05.2011" fails because its first four characters,
    // "31.0", are no whole number. Time parts that cannot be read count as 0, but one that can be
    // read and is out of range, such as hour 25, makes the whole text fail. A zero date gives the
    // sentinel whatever time follows. "0x7D" is 7 * 16 + 13 = 125.
    const struct {
        const char* Text;
        TDateTime Expected;
    } Cases[] = {
        {"2011-05-31", At(2011, 5, 31)},
        {"2011-05-31 14:05:07", At(2011, 5, 31, 14, 5, 7)},
        {"2011-05-31T14:05:07.123", At(2011, 5, 31, 14, 5, 7)}, // separators unchecked, no milliseconds
        {"2011-05-31 14:05", At(2011, 5, 31, 14, 5)},
        {"2011-05-31 xx:yy:zz", At(2011, 5, 31)}, // unreadable time parts count as 0
        {"0000-00-00 00:00:00", ZeroDateSentinel},
        {"0000-00-00 12:00:00", ZeroDateSentinel},
        {"0000-00-00", ZeroDateSentinel},
        {"0x7D-01-01", At(125, 1, 1)}, // the strict conversion reads hexadecimal
        {"31.05.2011", 0},
        {"2011-02-30", 0},
        {"2011-05-31 25:00:00", 0},
        {"2011-05", 0},
        {"", 0},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(IsoStrToDateTime(C.Text, 0), C.Expected) << '"' << C.Text << '"';
    // The second argument is the result for text that cannot be read. The value -1 is special: it
    // asks for the error to be raised, as the next test shows, and changes nothing for valid text.
    EXPECT_EQ(IsoStrToDateTime("kaputt", 42.5), 42.5);
    EXPECT_EQ(IsoStrToDateTime("2011-05-31", -1), At(2011, 5, 31));
}

// With -1 the error is raised again with a new message that quotes the whole input, while its
// class still tells what went wrong: an impossible day stays EkxDateTimeError, and an unreadable
// number or impossible time stays EConvertError.
TEST(kxDateUtils, IsoErrorsRaisedAgainKeepTheirClass) {
    const auto Message = [](const std::string& Text) {
        return "\"" + Text + "\" ist kein g\xFCltiger Datum-Zeitwert.";
    };
    try {
        IsoStrToDateTime("31.05.2011", -1);
        ADD_FAILURE() << "no error";
    } catch (const EkxDateTimeError&) {
        // This handler stands before the one for EConvertError, so that the more specific class
        // would be noticed here even if it descended from the other.
        ADD_FAILURE() << "a number error must stay a conversion error";
    } catch (const vcl::EConvertError& E) {
        EXPECT_EQ(E.Message(), Message("31.05.2011"));
    }
    try {
        IsoStrToDateTime("2011-02-30 10:00:00", -1);
        ADD_FAILURE() << "no error";
    } catch (const EkxDateTimeError& E) {
        // The text that EncodeDate gives, with year, month and day on separate lines, is no longer
        // there; only the class is kept.
        EXPECT_EQ(E.Message(), Message("2011-02-30 10:00:00"));
    }
    try {
        IsoStrToDateTime("2011-05-31 24:00:00", -1);
        ADD_FAILURE() << "no error";
    } catch (const vcl::EConvertError& E) {
        EXPECT_EQ(E.Message(), Message("2011-05-31 24:00:00"));
    }
}

// ---- Comparison ---------------------------------------------------------------------

TEST(kxDateUtils, CompareWithAndWithoutMilliseconds) {
    // Both lie in the same second, 800 milliseconds apart. Without Exact they must be equal, which
    // holds when milliseconds are cut off but not when they are rounded, since .900 would move to
    // the next second.
    const TDateTime Early = At(2011, 5, 31, 10, 0, 0, 100), Late = At(2011, 5, 31, 10, 0, 0, 900);
    // The sign tells the order: -1 when A is earlier, 1 when it is later. In the case of 1 June
    // against 31 May 23:59:59 the later date wins although its time of day is smaller.
    const struct {
        bool Exact;
        TDateTime A, B;
        int32_t Expected;
    } Cases[] = {
        {false, Early, Late, 0},
        {true, Early, Late, -1},
        {true, Late, Early, 1},
        {true, Early, Early, 0},
        {false, At(2011, 5, 31, 10, 0, 0), At(2011, 5, 31, 10, 0, 1), -1},
        {false, At(2011, 6, 1), At(2011, 5, 31, 23, 59, 59), 1},
        {false, At(2010, 12, 31), At(2011, 1, 1), -1},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(CompareDateTime(C.Exact, C.A, C.B), C.Expected) << Show(C.A) << " / " << Show(C.B);
}

} // namespace
