// The date-time core: encoding and decoding with millisecond rounding, day of week,
// month arithmetic, FormatDateTime's tokens and reading dates and times by the settings.
#include "platform/vcl/SysUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

using namespace vcl;

namespace {

// The constructor takes int so that braced lists may hold computed values without a narrowing
// error. Parts left out are zero, so a bare date means midnight.
struct Parts {
    Parts(int y_ = 0, int m_ = 0, int d_ = 0, int h_ = 0, int n_ = 0, int s_ = 0, int z_ = 0)
        : y(uint16_t(y_)), m(uint16_t(m_)), d(uint16_t(d_)), h(uint16_t(h_)), n(uint16_t(n_)), s(uint16_t(s_)),
          z(uint16_t(z_)) {}
    uint16_t y, m, d, h, n, s, z;
};

// Splits a value by two separate calls, so the tests also notice when date and time round
// differently near midnight.
Parts Decode(TDateTime v) {
    Parts p;
    DecodeDate(v, p.y, p.m, p.d);
    DecodeTime(v, p.h, p.n, p.s, p.z);
    return p;
}

TDateTime At(uint16_t y, uint16_t m, uint16_t d, uint16_t h = 0, uint16_t n = 0, uint16_t s = 0, uint16_t z = 0) {
    // before 1899-12-30 the time of day counts away from zero
    TDateTime date = EncodeDate(y, m, d), time = EncodeTime(h, n, s, z);
    // For 1899-12-29 06:00 the date is -1 and the time 0.25. Subtracting gives -1.25, while adding
    // would give -0.75, which lies on the following day.
    return date < 0 ? date - time : date + time;
}

void ExpectParts(TDateTime v, Parts e) {
    Parts p = Decode(v);
    EXPECT_EQ(p.y, e.y);
    EXPECT_EQ(p.m, e.m);
    EXPECT_EQ(p.d, e.d);
    EXPECT_EQ(p.h, e.h);
    EXPECT_EQ(p.n, e.n);
    EXPECT_EQ(p.s, e.s);
    EXPECT_EQ(p.z, e.z);
}

TEST(EncodeDate, KnownDays) {
    // Day 0 is 1899-12-30, so 1900-01-01 is day 2 and earlier dates are negative.
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
    EXPECT_EQ(EncodeDate(1899, 12, 31), 1);
    EXPECT_EQ(EncodeDate(1899, 12, 29), -1);
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2);
    EXPECT_EQ(EncodeDate(2000, 1, 1), 36526);
    EXPECT_EQ(EncodeDate(2011, 5, 31), 40694);
    EXPECT_EQ(EncodeDate(1, 1, 1), -693593);
    EXPECT_EQ(EncodeDate(9999, 12, 31), 2958465);
}

TEST(EncodeDate, InvalidPartsRaiseEConvertError) {
    struct {
        uint16_t y, m, d;
    } bad[] = {{0, 1, 1},     {10000, 1, 1}, {2011, 0, 1},  {2011, 13, 1}, {2011, 1, 0},
               {2011, 1, 32}, {2011, 2, 29}, {1900, 2, 29}, {2011, 4, 31}};
    for (const auto& b : bad) {
        // The 99 is a marker: a failed try must leave the output variable as it was.
        TDateTime v = 99;
        EXPECT_FALSE(TryEncodeDate(b.y, b.m, b.d, v));
        EXPECT_EQ(v, 99);
        EXPECT_THROW(EncodeDate(b.y, b.m, b.d), EConvertError);
    }
    TDateTime v;
    EXPECT_TRUE(TryEncodeDate(2012, 2, 29, v));
    EXPECT_TRUE(TryEncodeDate(2000, 2, 29, v));
}

TEST(EncodeTime, RangeAndError) {
    // Times are fractions of a day: 12 of 24 hours are 0.5 and 6 are 0.25, both exact in binary.
    EXPECT_EQ(EncodeTime(12, 0, 0, 0), 0.5);
    EXPECT_EQ(EncodeTime(6, 0, 0, 0), 0.25);
    struct {
        uint16_t h, n, s, z;
    } bad[] = {{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}};
    for (const auto& b : bad) {
        TDateTime v;
        EXPECT_FALSE(TryEncodeTime(b.h, b.n, b.s, b.z, v));
        try {
            EncodeTime(b.h, b.n, b.s, b.z);
            // Reached only when no exception came. It records the failure and lets the loop go on
            // to the remaining cases.
            ADD_FAILURE();
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), "Ung\xFCltiges Argument zum Codieren einer Zeit");
        }
    }
}

TEST(DecodeDate, EveryDayOfTheCalendarRoundTrips) {
    // Whole day numbers are exact in a double, so counting up by 1 and comparing for equality is
    // reliable over the entire calendar.
    TDateTime expected = EncodeDate(1, 1, 1);
    for (uint16_t y = 1; y <= 9999; ++y)
        for (uint16_t m = 1; m <= 12; ++m)
            for (uint16_t d = 1; d <= DaysInAMonth(y, m); ++d) {
                // An assertion that stops the test, since one wrong day would otherwise shift the
                // expected value for the millions that follow.
                ASSERT_EQ(EncodeDate(y, m, d), expected) << y << "-" << m << "-" << d;
                uint16_t yy, mm, dd;
                DecodeDate(expected, yy, mm, dd);
                ASSERT_TRUE(yy == y && mm == m && dd == d) << y << "-" << m << "-" << d;
                expected += 1;
            }
}

TEST(DecodeTime, EveryMillisecondPartRoundTripsWithDates) {
    std::mt19937 rng(7);
    // The bounds are the day numbers of 0001-01-01 and 9999-12-31, the ends of the calendar.
    std::uniform_int_distribution<int> day(-693593, 2958465), ms(0, MSecsPerDay - 1);
    for (int i = 0; i < 200000; ++i) {
        TDateTime date = day(rng);
        int t = i < 1000 ? MSecsPerDay - 1 - i : ms(rng); // the last second of the day, densely
        // For t = 86399999 this gives 23 hours, 59 minutes, 59 seconds and 999 milliseconds.
        uint16_t h = uint16_t(t / 3600000), n = uint16_t(t / 60000 % 60), s = uint16_t(t / 1000 % 60),
                 z = uint16_t(t % 1000);
        // The time is subtracted for negative days, as in At. Far from day 0 fewer bits remain for
        // the fraction, so decoding has to round to the nearest millisecond.
        TDateTime v = date < 0 ? date - EncodeTime(h, n, s, z) : date + EncodeTime(h, n, s, z);
        uint16_t y, m, d;
        DecodeDate(date, y, m, d);
        Parts p = Decode(v);
        ASSERT_TRUE(p.y == y && p.m == m && p.d == d && p.h == h && p.n == n && p.s == s && p.z == z)
            << "day " << date << " ms " << t;
    }
}

TEST(DecodeTime, RoundingUpToMidnightMovesToTheNextDay) {
    TDateTime base = EncodeDate(2011, 12, 31);
    // At 0.3 ms before midnight the value rounds up to the full day, which carries into day, month
    // and year. At 0.7 ms before, it rounds to 999 ms and the date stays.
    ExpectParts(base + (MSecsPerDay - 0.3) / MSecsPerDay, {2012, 1, 1, 0, 0, 0, 0});
    ExpectParts(base + (MSecsPerDay - 0.7) / MSecsPerDay, {2011, 12, 31, 23, 59, 59, 999});
    ExpectParts(base + 0.9999999999, {2012, 1, 1, 0, 0, 0, 0});
    // The other direction: 0.4 ms after ten o'clock rounds down to the full hour.
    ExpectParts(EncodeDate(2011, 3, 5) + EncodeTime(10, 0, 0, 0) + 0.4 / MSecsPerDay, {2011, 3, 5, 10, 0, 0, 0});
    // before 1899-12-30 the fraction still counts forward from midnight
    ExpectParts(-1.25, {1899, 12, 29, 6, 0, 0, 0});
    // Day -1 with a fraction just under 1 rounds to midnight of the next day, which is day 0.
    ExpectParts(-1.9999999999, {1899, 12, 30, 0, 0, 0, 0});
    // Between -1 and 0 the day is still 1899-12-30, so -0.25 and 0.25 both mean six o'clock on
    // that date.
    ExpectParts(-0.25, {1899, 12, 30, 6, 0, 0, 0});
}

TEST(DecodeDate, ValuesOutsideTheCalendarGiveZeros) {
    // The first value lies below day -693593. The others are not a number, infinite, or far too
    // large for an integer day, so they have to be caught before any conversion.
    for (double v : {-700000.0, std::nan(""), HUGE_VAL, 1e300}) {
        Parts p = Decode(v);
        EXPECT_EQ(p.y, 0);
        EXPECT_EQ(p.m, 0);
        EXPECT_EQ(p.d, 0);
    }
}

TEST(DayOfWeek, SundayIsOne) {
    EXPECT_EQ(DayOfWeek(0), 7); // 1899-12-30 was a Saturday
    EXPECT_EQ(DayOfWeek(EncodeDate(2011, 5, 29)), 1);
    // The time of day has no influence: 0.75 is added and the result is still Tuesday, 3.
    EXPECT_EQ(DayOfWeek(EncodeDate(2011, 5, 31) + 0.75), 3);
    // This date and 1899-12-24 have negative day numbers, where the remainder in C++ is negative
    // too and must be brought back into 1 to 7.
    EXPECT_EQ(DayOfWeek(EncodeDate(1, 1, 1)), 2);
    EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 24)), 1);
    uint16_t y, m, d, dow;
    // The return value says whether the year is a leap year, not whether decoding worked: true for
    // 2012 and false for 2011. The weekday comes through the last argument.
    EXPECT_TRUE(DecodeDateFully(EncodeDate(2012, 2, 29), y, m, d, dow));
    EXPECT_EQ(dow, 4);
    EXPECT_FALSE(DecodeDateFully(EncodeDate(2011, 2, 28), y, m, d, dow));
    EXPECT_EQ(dow, 2);
}

TEST(IsLeapYear, GregorianRule) {
    EXPECT_TRUE(IsLeapYear(2012));
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_FALSE(IsLeapYear(2011));
    EXPECT_FALSE(IsLeapYear(0 + 1));
    EXPECT_EQ(DaysInAMonth(1900, 2), 28);
    EXPECT_EQ(DaysInAMonth(2000, 2), 29);
    // A month outside 1 to 12 yields 0 days, not an error.
    EXPECT_EQ(DaysInAMonth(2000, 13), 0);
    // The first index picks the leap-year row, the second counts months from 0, so this is
    // February in a leap year.
    EXPECT_EQ(MonthDays[1][1], 29);
}

struct IncMonthCase {
    Parts from;
    int32_t months;
    Parts to;
};

class IncMonthTable : public testing::TestWithParam<IncMonthCase> {};

TEST_P(IncMonthTable, ClampsTheDayAndKeepsTheTime) {
    const IncMonthCase& c = GetParam();
    const Parts& f = c.from;
    // Source and result both go through the sign rule for dates before day 0, so the cases there
    // also show that the time of day is kept.
    ExpectParts(IncMonth(At(f.y, f.m, f.d, f.h, f.n, f.s, f.z), c.months), c.to);
}

// The day is cut to the length of the target month: 13 months back from 2011-05-31 is April 2010,
// which has 30 days. The last case spans the calendar: 9998 years of 12 months plus 11 are 119987
// months.
INSTANTIATE_TEST_SUITE_P(
    Cases, IncMonthTable,
    testing::Values(IncMonthCase{{2011, 1, 31}, 1, {2011, 2, 28}}, IncMonthCase{{2012, 1, 31}, 1, {2012, 2, 29}},
                    IncMonthCase{{2011, 3, 31}, -1, {2011, 2, 28}}, IncMonthCase{{2011, 5, 31}, 1, {2011, 6, 30}},
                    IncMonthCase{{2011, 12, 15}, 1, {2012, 1, 15}}, IncMonthCase{{2011, 1, 15}, -1, {2010, 12, 15}},
                    IncMonthCase{{2012, 2, 29}, 12, {2013, 2, 28}}, IncMonthCase{{2012, 2, 29}, 48, {2016, 2, 29}},
                    IncMonthCase{{2011, 5, 31}, -13, {2010, 4, 30}}, IncMonthCase{{2011, 5, 31}, 0, {2011, 5, 31}},
                    IncMonthCase{{2011, 8, 31, 13, 14, 15, 16}, 1, {2011, 9, 30, 13, 14, 15, 16}},
                    IncMonthCase{{1899, 12, 29, 6, 0, 0, 0}, -1, {1899, 11, 29, 6, 0, 0, 0}},
                    IncMonthCase{{1899, 11, 30, 18, 0, 0, 0}, 1, {1899, 12, 30, 18, 0, 0, 0}},
                    IncMonthCase{{1, 1, 1}, 119987, {9999, 12, 1}}));

TEST(IncMonth, LeavingTheCalendarRaises) {
    // One month past either end of the calendar raises an error, as does a value that is not a
    // number and has no date to start from.
    EXPECT_THROW(IncMonth(EncodeDate(9999, 12, 1), 1), EConvertError);
    EXPECT_THROW(IncMonth(EncodeDate(1, 1, 1), -1), EConvertError);
    EXPECT_THROW(IncMonth(std::nan(""), 1), EConvertError);
}

TEST(Now, FollowsTheTimeZoneOfTheEnvironment) {
    const char* saved = std::getenv("TZ");
    // Copied because the pointer from getenv may no longer be valid after the setenv calls below.
    std::string savedTz = saved ? saved : "";
    setenv("TZ", "UTC", 1);
    TDateTime utc = Now();
    setenv("TZ", "Asia/Kolkata", 1); // +05:30 all year
    // Now must look at the zone again on each call. A zone remembered from the first call would
    // give a difference of 0.
    TDateTime india = Now();
    // A variable that was not set before is removed, not set to an empty text, so later tests find
    // the environment unchanged.
    if (saved)
        setenv("TZ", savedTz.c_str(), 1);
    else
        unsetenv("TZ");
    // The difference in days times 24 is in hours. The tolerance of 0.1 allows six minutes between
    // the two calls.
    EXPECT_NEAR((india - utc) * 24, 5.5, 0.1);
    EXPECT_EQ(Date(), std::floor(Date()));
    EXPECT_GE(Time(), 0);
    EXPECT_LT(Time(), 1);
}

// ---------------------------------------------------------------------------------
// FormatDateTime

struct TokenCase {
    const char* format;
    const char* expected;
};

// GoogleTest finds this function by the argument type and shows the format text in its messages.
// Without it the parameter would appear as raw bytes or pointers.
void PrintTo(const TokenCase& c, std::ostream* os) {
    *os << '"' << c.format << '"';
}

class FormatDateTimeTable : public testing::TestWithParam<TokenCase> {};

// Saturday, 5 March 2011, 09:04:03.007
TEST_P(FormatDateTimeTable, Tokens) {
    TDateTime v = At(2011, 3, 5, 9, 4, 3, 7);
    // The settings are passed in, so the expected German names and separators do not depend on the
    // machine.
    EXPECT_EQ(FormatDateTime(GetParam().format, v, TFormatSettings::German()), GetParam().expected);
}

// Letter case does not matter in date tokens, and the slash stands for the date separator, so
// d/m/yy gives dots. An empty format behaves like c: short date, then long time.
INSTANTIATE_TEST_SUITE_P(Date, FormatDateTimeTable,
                         testing::Values(TokenCase{"d", "5"}, TokenCase{"dd", "05"}, TokenCase{"ddd", "Sa"},
                                         TokenCase{"dddd", "Samstag"}, TokenCase{"ddddd", "05.03.2011"},
                                         TokenCase{"dddddd", "Samstag, 5. M\xE4rz 2011"}, TokenCase{"m", "3"},
                                         TokenCase{"mm", "03"}, TokenCase{"mmm", "Mrz"}, TokenCase{"mmmm", "M\xE4rz"},
                                         TokenCase{"y", "11"}, TokenCase{"yy", "11"}, TokenCase{"yyy", "2011"},
                                         TokenCase{"yyyy", "2011"}, TokenCase{"DD.MM.YYYY", "05.03.2011"},
                                         TokenCase{"dD.Mm.yYyY", "05.03.2011"}, TokenCase{"d/m/yy", "5.3.11"},
                                         TokenCase{"c", "05.03.2011 09:04:03"}, TokenCase{"", "05.03.2011 09:04:03"}));

// The marker is written in the case used in the format, so Am/pM gives Am. The token ampm takes
// its text from the settings, which is empty in the German ones. A quoted marker is plain text and
// leaves the hour on the 24-hour clock.
INSTANTIATE_TEST_SUITE_P(Time, FormatDateTimeTable,
                         testing::Values(TokenCase{"h", "9"}, TokenCase{"hh", "09"}, TokenCase{"n", "4"},
                                         TokenCase{"nn", "04"}, TokenCase{"s", "3"}, TokenCase{"ss", "03"},
                                         TokenCase{"z", "7"}, TokenCase{"zzz", "007"}, TokenCase{"t", "09:04"},
                                         TokenCase{"tt", "09:04:03"}, TokenCase{"hh:nn:ss.zzz", "09:04:03.007"},
                                         TokenCase{"HH:NN:SS", "09:04:03"}, TokenCase{"h am/pm", "9 am"},
                                         TokenCase{"h AM/PM", "9 AM"}, TokenCase{"h Am/pM", "9 Am"},
                                         TokenCase{"hh:nn a/p", "09:04 a"}, TokenCase{"hh:nn A/P", "09:04 A"},
                                         TokenCase{"h ampm", "9 "}, TokenCase{"hh 'am/pm'", "09 am/pm"}));

// "m" right after an hour token means minutes; literals and separators do not end that.
INSTANTIATE_TEST_SUITE_P(MinutesAfterHours, FormatDateTimeTable,
                         testing::Values(TokenCase{"hh:mm", "09:04"}, TokenCase{"h:m", "9:4"},
                                         TokenCase{"hh mm", "09 04"}, TokenCase{"hh'x'mm", "09x04"},
                                         TokenCase{"HH:MM:SS", "09:04:03"}, TokenCase{"mm hh", "03 09"},
                                         TokenCase{"hh dd mm", "09 05 03"}, TokenCase{"hh:mm:mm", "09:04:03"},
                                         TokenCase{"yyyymmddhhmmss", "20110305090403"}, TokenCase{"hh:mmm", "09:04"}));

// Text in either kind of quotes is copied, and an open quote runs to the end. Two single quotes
// inside do not make one: 'it''s' is two pieces, its. Unquoted letters can be tokens: in DGS the D
// gives the day 5 and the S the second 3.
INSTANTIATE_TEST_SUITE_P(Literals, FormatDateTimeTable,
                         testing::Values(TokenCase{"'dd' d", "dd 5"}, TokenCase{"\"yyyy\"yyyy", "yyyy2011"},
                                         TokenCase{"'it''s'", "its"}, TokenCase{"'open", "open"},
                                         TokenCase{"\"a'b\"", "a'b"}, TokenCase{"x-q!", "x-q!"}, TokenCase{"a", "a"},
                                         TokenCase{"/:", ".:"}, TokenCase{"\"Datum: \"dd.mm.", "Datum: 05.03."},
                                         TokenCase{"'DGS 'yyyymmdd hhnnss", "DGS 20110305 090403"},
                                         TokenCase{"DGS", "5G3"}));

TEST(FormatDateTime, TwelveHourClockAroundNoonAndMidnight) {
    TFormatSettings s = TFormatSettings::German();
    struct {
        // On the 12-hour clock hour 0 and hour 12 are both written as 12, told apart by the
        // marker. Hour 13 becomes 1.
        uint16_t hour;
        const char* expected;
    } cases[] = {{0, "12 am"}, {1, "1 am"}, {11, "11 am"}, {12, "12 pm"}, {13, "1 pm"}, {23, "11 pm"}};
    for (const auto& c : cases)
        EXPECT_EQ(FormatDateTime("h am/pm", EncodeTime(c.hour, 30, 0, 0), s), c.expected);
    s.TimeAMString = "vorm.";
    s.TimePMString = "nachm.";
    // The marker comes after the hour token, so the formatter has to look ahead before it writes
    // 14 as 02.
    EXPECT_EQ(FormatDateTime("hh:nn ampm", EncodeTime(14, 5, 0, 0), s), "02:05 nachm.");
    // without a marker the 24-hour clock stays, also when another hour token follows
    EXPECT_EQ(FormatDateTime("hh h am/pm", EncodeTime(14, 5, 0, 0), s), "14 2 pm");
}

TEST(FormatDateTime, SeparatorsAndNamesComeFromTheSettings) {
    TFormatSettings s = TFormatSettings::German();
    s.DateSeparator = '-';
    s.TimeSeparator = '.';
    // The slashes in the stored format are replaced as well: c expands to this format and the long
    // time format, giving 2011-10-02 17.45 with the changed separators.
    s.ShortDateFormat = "yyyy/mm/dd";
    s.LongTimeFormat = "hh:nn";
    TDateTime v = At(2011, 10, 2, 17, 45);
    EXPECT_EQ(FormatDateTime("c", v, s), "2011-10-02 17.45");
    EXPECT_EQ(FormatDateTime("ddd dddd mmm mmmm", v, TFormatSettings::German()), "So Sonntag Okt Oktober");
}

TEST(FormatDateTime, SettingsThatReferToThemselvesEnd) {
    TFormatSettings s = TFormatSettings::German();
    // The token ddddd expands to the short date format, here ddddd again, and c leads back to
    // itself through the long time format. The expansion must stop by itself. What it then returns
    // is left open.
    s.ShortDateFormat = "ddddd";
    s.LongTimeFormat = "c";
    EXPECT_NO_THROW(FormatDateTime("c", At(2011, 1, 1, 1), s));
}

TEST(FormatDateTime, RoundsToTheMillisecondBeforeFormatting) {
    TDateTime v = EncodeDate(2011, 12, 31) + (MSecsPerDay - 0.3) / MSecsPerDay;
    // Date and time have to come from the same rounded value. Otherwise the text could pair the
    // old date with 00:00:00.
    EXPECT_EQ(FormatDateTime("dd.mm.yyyy hh:nn:ss.zzz", v, TFormatSettings::German()), "01.01.2012 00:00:00.000");
    // Years below 1000 are padded to four digits.
    EXPECT_EQ(FormatDateTime("yyyy", EncodeDate(33, 1, 1), TFormatSettings::German()), "0033");
}

TEST(DateTimeToStr, LeavesTheTimeOutAtMidnight) {
    TFormatSettings s = TFormatSettings::German();
    EXPECT_EQ(DateTimeToStr(EncodeDate(2011, 5, 31), s), "31.05.2011");
    EXPECT_EQ(DateTimeToStr(At(2011, 5, 31, 14, 5, 7), s), "31.05.2011 14:05:07");
    // One millisecond past midnight is not midnight, so the time is written although it shows as
    // zeros.
    EXPECT_EQ(DateTimeToStr(At(2011, 5, 31, 0, 0, 0, 1), s), "31.05.2011 00:00:00");
    EXPECT_EQ(DateToStr(At(2011, 5, 31, 14, 5, 7), s), "31.05.2011");
    EXPECT_EQ(TimeToStr(At(2011, 5, 31, 14, 5, 7), s), "14:05:07");
    // A bare time has day 0, so its date part is written as 30.12.1899.
    EXPECT_EQ(DateTimeToStr(EncodeTime(12, 0, 0, 0), s), "30.12.1899 12:00:00");
}

TEST(FormatSettings, GermanDefaultsAreFixed) {
    TFormatSettings s = TFormatSettings::German();
    EXPECT_EQ(s.DecimalSeparator, ',');
    EXPECT_EQ(s.ThousandSeparator, '.');
    EXPECT_EQ(s.DateSeparator, '.');
    EXPECT_EQ(s.TimeSeparator, ':');
    EXPECT_EQ(s.ShortDateFormat, "dd.mm.yyyy");
    EXPECT_EQ(s.LongDateFormat, "dddd, d. mmmm yyyy");
    EXPECT_EQ(s.ShortTimeFormat, "hh:nn");
    EXPECT_EQ(s.LongTimeFormat, "hh:nn:ss");
    EXPECT_EQ(s.TimeAMString, "");
    EXPECT_EQ(s.CurrencyString, "\x80");
    // The name arrays count from 0: index 2 is March and 11 December, and day 0 is Sunday while 6
    // is Saturday.
    EXPECT_EQ(s.LongMonthNames[2], "M\xE4rz");
    EXPECT_EQ(s.ShortMonthNames[11], "Dez");
    EXPECT_EQ(s.LongDayNames[0], "Sonntag");
    EXPECT_EQ(s.ShortDayNames[6], "Sa");
}

// ---------------------------------------------------------------------------------
// Reading

uint16_t ThisYear() {
    uint16_t y, m, d;
    DecodeDate(Date(), y, m, d);
    return y;
}

// A line of input, whether it can be read, and the parts it must give. The parts are ignored when
// ok is false.
struct ReadCase {
    const char* text;
    bool ok;
    Parts expected;
};

void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class StrToDateGerman : public testing::TestWithParam<ReadCase> {};

TEST_P(StrToDateGerman, ReadsDayMonthYear) {
    const ReadCase& c = GetParam();
    TFormatSettings s = TFormatSettings::German();
    // A marker that a failed try must leave in place. The -7 below is another one, so the default
    // of StrToDateDef cannot be mistaken for it.
    TDateTime v = -5;
    // The flag decides which checks make sense below, so a mismatch ends the case here.
    ASSERT_EQ(TryStrToDate(c.text, v, s), c.ok);
    if (c.ok) {
        ExpectParts(v, c.expected);
        EXPECT_EQ(StrToDate(c.text, s), v);
    } else {
        EXPECT_EQ(v, -5);
        EXPECT_EQ(StrToDateDef(c.text, -7, s), -7);
        try {
            StrToDate(c.text, s);
            ADD_FAILURE();
        } catch (const EConvertError& e) {
            // The message quotes the input unchanged, an empty one as two quotes.
            EXPECT_EQ(e.Message(), "'" + std::string(c.text) + "' ist kein g\xFCltiges Datum");
        }
    }
}

// Spaces around the parts are accepted, foreign separators and trailing characters are not. A year
// written with four digits is taken as it stands: 0099 is the year 99. A separator with nothing
// after it is an error, as is a time after the date.
INSTANTIATE_TEST_SUITE_P(
    Cases, StrToDateGerman,
    testing::Values(ReadCase{"31.12.2020", true, {2020, 12, 31}}, ReadCase{"1.2.2020", true, {2020, 2, 1}},
                    ReadCase{" 31 . 12 . 2020 ", true, {2020, 12, 31}}, ReadCase{"29.02.2012", true, {2012, 2, 29}},
                    ReadCase{"01.01.0099", true, {99, 1, 1}}, ReadCase{"29.02.2011", false, {}},
                    ReadCase{"32.01.2020", false, {}}, ReadCase{"31-12-2020", false, {}},
                    ReadCase{"31.12.2020x", false, {}}, ReadCase{"31.12.", false, {}}, ReadCase{"", false, {}},
                    ReadCase{"31", false, {}}, ReadCase{"a.b.c", false, {}}, ReadCase{"31.12.12345", false, {}},
                    ReadCase{"31.12.2020 10:00", false, {}}, ReadCase{"0.12.2020", false, {}}));

TEST(StrToDate, MissingYearIsThisYearAndTwoDigitsUseTheWindow) {
    TFormatSettings s = TFormatSettings::German();
    uint16_t year = ThisYear();
    // The upper bound of a missing part: day and month must be there, and the year is filled in
    // from today.
    ExpectParts(StrToDate("5.6", s), {year, 6, 5});
    for (int yy : {0, 5, 20, 49, 50, 75, 99}) {
        // the window: the hundred years that start TwoDigitYearCenturyWindow years back
        int start = year - s.TwoDigitYearCenturyWindow;
        // Places the two digits in the century of start and moves them up by 100 if they fall
        // before it. With a start of 1974, 75 stays 1975 while 20 goes from 1920 to 2020.
        int expected = start / 100 * 100 + yy;
        if (expected < start)
            expected += 100;
        uint16_t y, m, d;
        DecodeDate(StrToDate("1.1." + std::to_string(yy), s), y, m, d);
        EXPECT_EQ(y, expected) << yy;
        EXPECT_GE(y, start);
        EXPECT_LT(y, start + 100);
    }
}

TEST(StrToDate, OrderAndSeparatorComeFromTheSettings) {
    TFormatSettings iso = TFormatSettings::German();
    iso.ShortDateFormat = "yyyy-mm-dd";
    iso.DateSeparator = '-';
    ExpectParts(StrToDate("2020-12-31", iso), {2020, 12, 31});
    // With the year left out the other parts keep their order from the format, here month before
    // day.
    ExpectParts(StrToDate("12-31", iso), {ThisYear(), 12, 31});
    EXPECT_THROW(StrToDate("31.12.2020", iso), EConvertError);

    TFormatSettings us = TFormatSettings::German();
    us.ShortDateFormat = "m/d/yyyy";
    us.DateSeparator = '/';
    ExpectParts(StrToDate("12/31/2020", us), {2020, 12, 31});
    // The format puts the month first, so 31 is an invalid month. The reader does not try the
    // other order.
    EXPECT_THROW(StrToDate("31/12/2020", us), EConvertError);
}

class StrToTimeGerman : public testing::TestWithParam<ReadCase> {};

TEST_P(StrToTimeGerman, ReadsHoursMinutesSeconds) {
    const ReadCase& c = GetParam();
    TFormatSettings s = TFormatSettings::German();
    TDateTime v = -5;
    ASSERT_EQ(TryStrToTime(c.text, v, s), c.ok);
    if (c.ok) {
        ExpectParts(v, c.expected);
        EXPECT_EQ(StrToTimeDef(c.text, -7, s), v);
    } else {
        EXPECT_EQ(v, -5);
        EXPECT_EQ(StrToTimeDef(c.text, -7, s), -7);
        try {
            StrToTime(c.text, s);
            ADD_FAILURE();
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), "'" + std::string(c.text) + "' ist keine g\xFCltige Zeit");
        }
    }
}

// Digits after the comma are a decimal fraction of a second: 5 means 500 ms and 075 means 75, with
// three digits at most. With a marker the hour runs from 1 to 12, so 12 AM is hour 0 and both 0 AM
// and 13 PM fail. The marker may also stand in front.
INSTANTIATE_TEST_SUITE_P(
    Cases, StrToTimeGerman,
    testing::Values(ReadCase{"12:30", true, {1899, 12, 30, 12, 30}},
                    ReadCase{"12:30:45", true, {1899, 12, 30, 12, 30, 45}}, ReadCase{"9", true, {1899, 12, 30, 9}},
                    ReadCase{" 7 : 05 ", true, {1899, 12, 30, 7, 5}},
                    ReadCase{"12:30:45,5", true, {1899, 12, 30, 12, 30, 45, 500}},
                    ReadCase{"12:30:45,075", true, {1899, 12, 30, 12, 30, 45, 75}},
                    ReadCase{"1:30 PM", true, {1899, 12, 30, 13, 30}},
                    ReadCase{"1:30 pm", true, {1899, 12, 30, 13, 30}}, ReadCase{"12:00 AM", true, {1899, 12, 30, 0, 0}},
                    ReadCase{"12 PM", true, {1899, 12, 30, 12}}, ReadCase{"AM 11:15", true, {1899, 12, 30, 11, 15}},
                    ReadCase{"23:59:59", true, {1899, 12, 30, 23, 59, 59}}, ReadCase{"24:00", false, {}},
                    ReadCase{"12:60", false, {}}, ReadCase{"12:30:60", false, {}}, ReadCase{"13 PM", false, {}},
                    ReadCase{"0 AM", false, {}}, ReadCase{"", false, {}}, ReadCase{"12:", false, {}},
                    ReadCase{"12:30:45,1234", false, {}}, ReadCase{"12.30", false, {}}, ReadCase{"x", false, {}}));

TEST(StrToTime, AmPmTextsOfTheSettings) {
    TFormatSettings s = TFormatSettings::German();
    s.TimeAMString = "vorm.";
    s.TimePMString = "nachm.";
    ExpectParts(StrToTime("3:15 nachm.", s), {1899, 12, 30, 15, 15});
    // The texts from the settings are matched without regard to case, and the plain pm on the next
    // line is still understood beside them.
    ExpectParts(StrToTime("3:15 VORM.", s), {1899, 12, 30, 3, 15});
    ExpectParts(StrToTime("3:15 pm", s), {1899, 12, 30, 15, 15});
}

TEST(StrToDateTime, DateWithOptionalTime) {
    TFormatSettings s = TFormatSettings::German();
    ExpectParts(StrToDateTime("31.12.2020 23:59:58", s), {2020, 12, 31, 23, 59, 58});
    ExpectParts(StrToDateTime("31.12.2020", s), {2020, 12, 31});
    ExpectParts(StrToDateTime("29.12.1899 06:00", s), {1899, 12, 29, 6, 0});
    // Day -1 with a quarter day: the time is subtracted before day 0, the same rule as in At.
    EXPECT_EQ(StrToDateTime("29.12.1899 06:00", s), -1.25);
    EXPECT_THROW(StrToDateTime("31.12.2020 x", s), EConvertError);
    // The time is optional but the date is not, so a time on its own is refused.
    EXPECT_THROW(StrToDateTime("12:00", s), EConvertError);
    EXPECT_EQ(StrToDateTimeDef("bad", 3.5, s), 3.5);
    TDateTime v = 0;
    EXPECT_FALSE(TryStrToDateTime("31.12.2020 25:00", v, s));
    try {
        StrToDateTime("morgen", s);
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'morgen' ist kein g\xFCltiges Datum mit Zeit");
    }
}

TEST(StrToDateTime, ReadsWhatDateTimeToStrWrites) {
    TFormatSettings s = TFormatSettings::German();
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> day(-693593, 2958465), sec(0, SecsPerDay - 1);
    // The fixed seed above makes a failing value come up again in the next run.
    for (int i = 0; i < 2000; ++i) {
        TDateTime d = day(rng);
        // Whole seconds only, because the written text carries no milliseconds and could not give
        // them back.
        int t = sec(rng);
        // 1899-12-30 encodes to 0, so v starts as the plain day number d.
        TDateTime v = EncodeDate(1899, 12, 30) + d;
        TDateTime time = EncodeTime(uint16_t(t / 3600), uint16_t(t / 60 % 60), uint16_t(t % 60), 0);
        v = d < 0 ? v - time : v + time;
        // Exact equality holds only if the reader joins date and time just as the lines above do.
        // A time of midnight is left out of the text and must read back as zero.
        ASSERT_EQ(StrToDateTime(DateTimeToStr(v, s), s), v) << DateTimeToStr(v, s);
    }
}

} // namespace
