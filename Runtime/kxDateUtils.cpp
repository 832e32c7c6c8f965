/*
 * Builds, takes apart, shifts, formats and compares date-time values held as a double of days
 * since 1899-12-30. Below zero such a value counts its time of day away from zero, so arithmetic
 * goes through LinearOf onto a straight line and back through FromLinear. Month, quarter and year
 * boundaries instead decode a value, adjust its parts and encode them again, and the DateTime
 * variants finish in EndOfDay. Calendar parts are checked in EncodeDate, so bad ones surface there
 * as EkxDateTimeError.
 */
#include "Runtime/kxDateUtils.h"

#include "Runtime/kxException.h"
#include "Runtime/kxStr.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const vcl::TResStringRec SInvalidDate{"Ungültiges Datum.\r\nJahr: %.4d\r\nMonat: %.2d\r\nTag: %.2d"};
const vcl::TResStringRec SInvalidIsoDateTime{"\"%s\" ist kein gültiger Datum-Zeitwert."};

// Position on a straight time line: whole days plus the time of day, for every value.
// For values from 1899-12-30 on it is the value itself.
double LinearOf(TDateTime Value) {
    // The value -1.25 is 1899-12-29 06:00; its day -1 plus 0.25 gives -0.75, which lies between
    // the two midnights -1 and 0.
    const double Day = std::trunc(Value);
    return Day + std::fabs(Value - Day);
}

TDateTime FromLinear(double Linear) {
    if (Linear >= 0)
        return Linear;
    // The floor finds the midnight before the point, and the time is then subtracted to restore
    // the split form: -0.75 has floor -1 and time 0.25, giving -1.25.
    const double Day = std::floor(Linear);
    return Day - (Linear - Day);
}

// The day a value decodes to (its time rounded to the millisecond, as decoding does).
int64_t DayOf(TDateTime Value) {
    const double Day = std::trunc(Value);
    // A time within half a millisecond of midnight rounds to a full day of milliseconds and counts
    // as the next day, so the day agrees with the decoded date.
    const int64_t Ms = std::llround(std::fabs(Value - Day) * vcl::MSecsPerDay);
    return int64_t(Day) + (Ms >= vcl::MSecsPerDay ? 1 : 0);
}

TDateTime AtEndOfDay(int64_t Day) {
    return FromLinear(double(Day) + vcl::EncodeTime(23, 59, 59, 999));
}

// Month counts arrive as 64-bit products or negations, where 12 times a large N or the negated
// smallest int32_t cannot overflow; results outside the range saturate and keep their sign.
int32_t ClampToInt32(int64_t N) {
    return int32_t(std::clamp<int64_t>(N, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Copy of the 1-based stretch, shorter or empty past the end of the text.
std::string_view Part(std::string_view Text, size_t From, size_t Count) {
    return From - 1 < Text.size() ? Text.substr(From - 1, Count) : std::string_view();
}

int32_t Sign(double D) {
    return D < 0 ? -1 : D > 0 ? 1 : 0;
}

} // namespace

// ---- Construction and decomposition -------------------------------------------------

TDateTime EncodeDate(uint16_t Year, uint16_t Month, uint16_t Day) {
    // DaysOfMonth gives 0 for a month outside 1..12, so the comparison with Day rejects bad months
    // too.
    if (Year < 1 || Year > 9999 || Day < 1 || Day > DaysOfMonth(Month, Year))
        throw EkxDateTimeError(SInvalidDate, {Year, Month, Day});
    // Counting the year from March puts the leap day at its end, so month lengths follow one
    // formula. For 1900-01-01, M is 10 and Y 1899: 657436 + 36159 + 306 + 1 - 693900 = 2, two days
    // after 1899-12-30.
    int64_t M = Month, Y = Year;
    if (M > 2) {
        M -= 3;
    } else {
        M += 9;
        Y -= 1;
    }
    return TDateTime((146097 * (Y / 100)) / 4 + (1461 * (Y % 100)) / 4 + (153 * M + 2) / 5 + Day - 693900);
}

TDateTime EncodeTime(uint16_t Hour, uint16_t Minute, uint16_t Second, uint16_t MilliSecond) {
    return vcl::EncodeTime(Hour, Minute, Second, MilliSecond);
}

TDateTime EncodeDateTime(uint16_t Year, uint16_t Month, uint16_t Day, uint16_t Hour, uint16_t Minute, uint16_t Second,
                         uint16_t MilliSecond) {
    // Adding day and time is right only on the straight line: day -1 at 06:00 sums to -0.75 and
    // becomes -1.25.
    return FromLinear(EncodeDate(Year, Month, Day) + EncodeTime(Hour, Minute, Second, MilliSecond));
}

bool DecodeDate(TDateTime Value, uint16_t& Year, uint16_t& Month, uint16_t& Day) {
    vcl::DecodeDate(Value, Year, Month, Day);
    // A zero part marks a value without a calendar date. Callers that ignore this result and
    // encode the parts get EncodeDate's error.
    return Year != 0 && Month != 0 && Day != 0;
}

void DecodeTime(TDateTime Value, uint16_t& Hour, uint16_t& Minute, uint16_t& Second, uint16_t& MilliSecond) {
    vcl::DecodeTime(Value, Hour, Minute, Second, MilliSecond);
}

void DecodeDateTime(TDateTime Value, uint16_t& Year, uint16_t& Month, uint16_t& Day, uint16_t& Hour, uint16_t& Minute,
                    uint16_t& Second, uint16_t& MilliSecond) {
    DecodeDate(Value, Year, Month, Day);
    DecodeTime(Value, Hour, Minute, Second, MilliSecond);
}

TkxDateTimeRec DecodeDateTime(TDateTime Value) {
    TkxDateTimeRec R;
    DecodeDateTime(Value, R.Year, R.Month, R.Day, R.Hour, R.Minute, R.Second, R.MilliSecond);
    return R;
}

TDateTime Date() {
    return vcl::Date();
}

TDateTime TimeOf(TDateTime Value) {
    return std::fabs(Value - std::trunc(Value));
}

bool IsLeapYear(uint16_t Year) {
    return Year != 0 && Year % 4 == 0 && (Year % 100 != 0 || Year % 400 == 0);
}

uint16_t DaysOfMonth(uint16_t Month, uint16_t Year) {
    if (Month < 1 || Month > 12)
        return 0;
    return vcl::MonthDays[IsLeapYear(Year) ? 1 : 0][Month - 1];
}

// ---- Parts and boundaries -----------------------------------------------------------

uint16_t DayOfTheWeek(TDateTime Value) {
    // The class library counts from Sunday = 1.
    return uint16_t((vcl::DayOfWeek(Value) + 5) % 7 + 1);
}

uint16_t WeekOfDate(TDateTime Value) {
    // Days since Monday, 0..6. For Friday 2021-01-01 that is 4, so Thursday is 2020-12-31, 365
    // days after 2020-01-01, and 1 + 365 / 7 gives week 53.
    const int64_t FromMonday = (vcl::DayOfWeek(Value) + 5) % 7;
    const int64_t Thursday = DayOf(Value) - FromMonday + 3;
    uint16_t Year, Month, Day;
    DecodeDate(TDateTime(Thursday), Year, Month, Day);
    return uint16_t(1 + (Thursday - int64_t(EncodeDate(Year, 1, 1))) / 7);
}

TDateTime WeekStartDate(TDateTime Value) {
    // Saturday 1899-12-30 06:00 is 0.25 and weekday 6; five days back is -4.75, which returns as
    // -5.25, Monday 1899-12-25 06:00.
    return FromLinear(LinearOf(Value) - (DayOfTheWeek(Value) - 1));
}

TDateTime WeekEndDate(TDateTime Value) {
    return FromLinear(LinearOf(Value) + (7 - DayOfTheWeek(Value)));
}

TDateTime WeekEndDateTime(TDateTime Value) {
    return EndOfDay(WeekEndDate(Value));
}

TDateTime EndOfDay(TDateTime Value) {
    // DayOf rounds first, so a time within half a millisecond of the next midnight gives the end
    // of the following day.
    return AtEndOfDay(DayOf(Value));
}

uint16_t YearOfDate(bool FourDigits, TDateTime Value) {
    const uint16_t Year = YearOfDate(Value);
    return FourDigits ? Year : uint16_t(TwoDigitsOf(Year));
}

uint16_t YearOfDate(TDateTime Value) {
    uint16_t Year, Month, Day;
    DecodeDate(Value, Year, Month, Day);
    return Year;
}

int32_t TwoDigitsOf(int32_t Number) {
    return Number % 100;
}

uint16_t MonthOfDate(TDateTime Value) {
    uint16_t Year, Month, Day;
    DecodeDate(Value, Year, Month, Day);
    return Month;
}

TDateTime MonthStartDate(TDateTime Value) {
    uint16_t Year, Month, Day;
    DecodeDate(Value, Year, Month, Day);
    return EncodeDate(Year, Month, 1);
}

TDateTime MonthEndDate(TDateTime Value) {
    uint16_t Year, Month, Day;
    DecodeDate(Value, Year, Month, Day);
    return EncodeDate(Year, Month, DaysOfMonth(Month, Year));
}

TDateTime MonthEndDateTime(TDateTime Value) {
    return EndOfDay(MonthEndDate(Value));
}

TDateTime YearStartDate(TDateTime Value) {
    return EncodeDate(YearOfDate(Value), 1, 1);
}

TDateTime YearEndDate(TDateTime Value) {
    return EncodeDate(YearOfDate(Value), 12, 31);
}

TDateTime YearEndDateTime(TDateTime Value) {
    return EndOfDay(YearEndDate(Value));
}

uint16_t QuarterOfMonth(uint16_t Month) {
    return Month >= 1 && Month <= 12 ? uint16_t((Month - 1) / 3 + 1) : 0;
}

uint16_t QuarterOfDate(TDateTime Value) {
    return QuarterOfMonth(MonthOfDate(Value));
}

TDateTime QuarterStartDate(int32_t Quarter, uint16_t Year) {
    if (Quarter < 1 || Quarter > 4)
        return 0;
    return EncodeDate(Year, uint16_t(3 * Quarter - 2), 1);
}

TDateTime QuarterEndDate(int32_t Quarter, uint16_t Year) {
    if (Quarter < 1 || Quarter > 4)
        return 0;
    const uint16_t Month = uint16_t(3 * Quarter);
    return EncodeDate(Year, Month, DaysOfMonth(Month, Year));
}

TDateTime QuarterStartDate(TDateTime Value) {
    // A value that decodes to month 0 has quarter 0 and so yields 0, not an exception.
    return QuarterStartDate(QuarterOfDate(Value), YearOfDate(Value));
}

TDateTime QuarterEndDate(TDateTime Value) {
    return QuarterEndDate(QuarterOfDate(Value), YearOfDate(Value));
}

TDateTime QuarterEndDateTime(TDateTime Value) {
    return EndOfDay(QuarterEndDate(Value));
}

// ---- Arithmetic ---------------------------------------------------------------------

TDateTime IncYear(int32_t N, TDateTime Value) {
    return vcl::IncMonth(Value, ClampToInt32(int64_t(N) * 12));
}

TDateTime DecYear(int32_t N, TDateTime Value) {
    return vcl::IncMonth(Value, ClampToInt32(-int64_t(N) * 12));
}

TDateTime IncMonth(int32_t N, TDateTime Value) {
    return vcl::IncMonth(Value, N);
}

TDateTime DecMonth(int32_t N, TDateTime Value) {
    return vcl::IncMonth(Value, ClampToInt32(-int64_t(N)));
}

TDateTime IncDay(int32_t N, TDateTime Value) {
    // Two days added to -1.25 give -0.75 + 2 = 1.25, still 06:00; adding to the raw value would
    // give 0.75, 18:00.
    return FromLinear(LinearOf(Value) + N);
}

TDateTime DecDay(int32_t N, TDateTime Value) {
    return FromLinear(LinearOf(Value) - N);
}

TDateTime IncMinute(int32_t N, TDateTime Value) {
    // Counting in minutes lets the sum carry across midnight: 0.25 plus 90 minutes is 450 / 1440 =
    // 0.3125, 07:30.
    return FromLinear((LinearOf(Value) * vcl::MinsPerDay + N) / vcl::MinsPerDay);
}

// ---- Texts --------------------------------------------------------------------------

std::string DateTimeToStr(bool WithSeconds, TDateTime Value) {
    const vcl::TFormatSettings& Settings = vcl::FormatSettings();
    return vcl::FormatDateTime(
        Settings.ShortDateFormat + " " + (WithSeconds ? Settings.LongTimeFormat : Settings.ShortTimeFormat), Value);
}

std::string DateToIsoStr(TDateTime Value) {
    uint16_t Year, Month, Day;
    DecodeDate(Value, Year, Month, Day);
    return vcl::Format("%.4d-%.2d-%.2d", {Year, Month, Day});
}

std::string DateTimeToIsoStr(TDateTime Value) {
    const TkxDateTimeRec R = DecodeDateTime(Value);
    return vcl::Format("%.4d-%.2d-%.2d %.2d:%.2d:%.2d", {R.Year, R.Month, R.Day, R.Hour, R.Minute, R.Second});
}

TDateTime IsoStrToDateTime(std::string_view Text, TDateTime Default) {
    try {
        const int32_t Year = StrToInt(Part(Text, 1, 4));
        const int32_t Month = StrToInt(Part(Text, 6, 2));
        const int32_t Day = StrToInt(Part(Text, 9, 2));
        const int32_t Hour = StrToIntDef(Part(Text, 12, 2), 0);
        const int32_t Minute = StrToIntDef(Part(Text, 15, 2), 0);
        const int32_t Second = StrToIntDef(Part(Text, 18, 2), 0);
        // Tested before encoding, as EncodeDate rejects year 0; the sentinel is returned whatever
        // Default is.
        if (Year == 0 && Month == 0 && Day == 0)
            return ZeroDateSentinel;
        return EncodeDateTime(uint16_t(Year), uint16_t(Month), uint16_t(Day), uint16_t(Hour), uint16_t(Minute),
                              uint16_t(Second), 0);
    } catch (vcl::Exception& E) {
        // -1 serves as the marker for raising, so the day 1899-12-29 cannot be asked for as a
        // default.
        if (Default != -1)
            return Default;
        // The caught object itself is changed and rethrown, so its class, such as
        // EkxDateTimeError, is kept.
        E.SetMessage(vcl::Format(vcl::LoadResString(SInvalidIsoDateTime), {std::string(Text)}));
        throw;
    }
}

// ---- Comparison ---------------------------------------------------------------------

int32_t CompareDateTime(bool Exact, TDateTime A, TDateTime B) {
    if (Exact)
        return Sign(A - B);
    const TkxDateTimeRec RA = DecodeDateTime(A), RB = DecodeDateTime(B);
    const uint16_t PartsA[] = {RA.Year, RA.Month, RA.Day, RA.Hour, RA.Minute, RA.Second};
    const uint16_t PartsB[] = {RB.Year, RB.Month, RB.Day, RB.Hour, RB.Minute, RB.Second};
    // Parts run from year to second, so the first difference decides.
    for (int I = 0; I < 6; ++I) {
        if (PartsA[I] != PartsB[I])
            return PartsA[I] < PartsB[I] ? -1 : 1;
    }
    return 0;
}

std::string NowToIsoStr() {
    return DateTimeToIsoStr(vcl::Now());
}
