// Date routines on the class library's date-time value (days since 1899-12-30, the
// fraction being the time of day): validating construction, decomposition, week, month,
// quarter and year boundaries, arithmetic, ISO texts for SQL and comparison.
//
// Weeks run from Monday (1) to Sunday (7). Before 1899-12-30 the integer part is negative
// while the time of day still counts forward from midnight, so moves that keep the time
// of day work on the day and the time separately instead of adding to the value.
#pragma once

#include "platform/vcl/SysUtils.h"

#include <cstdint>
#include <string>
#include <string_view>

using vcl::TDateTime;

struct TkxDateTimeRec {
    uint16_t Year = 0;
    uint16_t Month = 0;
    uint16_t Day = 0;
    uint16_t Hour = 0;
    uint16_t Minute = 0;
    uint16_t Second = 0;
    uint16_t MilliSecond = 0;
};

// What IsoStrToDateTime gives for a text whose year, month and day are all 0 (the
// all-zero date of database servers).
constexpr TDateTime ZeroDateSentinel = -700000.0;

// ---- Construction and decomposition -------------------------------------------------

// Raises EkxDateTimeError unless 1 <= Year <= 9999 and Month and Day name a real day.
TDateTime EncodeDate(uint16_t Year, uint16_t Month, uint16_t Day);
// The class library's encoding (its conversion error for invalid parts).
TDateTime EncodeTime(uint16_t Hour, uint16_t Minute, uint16_t Second, uint16_t MilliSecond);
TDateTime EncodeDateTime(uint16_t Year, uint16_t Month, uint16_t Day, uint16_t Hour, uint16_t Minute, uint16_t Second,
                         uint16_t MilliSecond);
// Rounded to the nearest millisecond; true when year, month and day are all non-zero.
bool DecodeDate(TDateTime Value, uint16_t& Year, uint16_t& Month, uint16_t& Day);
void DecodeTime(TDateTime Value, uint16_t& Hour, uint16_t& Minute, uint16_t& Second, uint16_t& MilliSecond);
void DecodeDateTime(TDateTime Value, uint16_t& Year, uint16_t& Month, uint16_t& Day, uint16_t& Hour, uint16_t& Minute,
                    uint16_t& Second, uint16_t& MilliSecond);
TkxDateTimeRec DecodeDateTime(TDateTime Value);

// Today from the local clock, without time of day.
TDateTime Date();
// The time of day.
TDateTime TimeOf(TDateTime Value);
// Gregorian; year 0 is none.
bool IsLeapYear(uint16_t Year);
// 0 for a month outside 1..12.
uint16_t DaysOfMonth(uint16_t Month, uint16_t Year);

// ---- Parts and boundaries -----------------------------------------------------------
// Results carry no time of day unless said otherwise; a ...DateTime result is its day
// at 23:59:59.999.

uint16_t DayOfTheWeek(TDateTime Value);
// ISO 8601: the week of the Thursday of Value's week, counted in that Thursday's year.
uint16_t WeekOfDate(TDateTime Value);
// Value moved to its Monday / its Sunday, keeping its time of day.
TDateTime WeekStartDate(TDateTime Value);
TDateTime WeekEndDate(TDateTime Value);
TDateTime WeekEndDateTime(TDateTime Value);
TDateTime EndOfDay(TDateTime Value);

// Without FourDigits only the last two digits.
uint16_t YearOfDate(bool FourDigits, TDateTime Value);
uint16_t YearOfDate(TDateTime Value);
uint16_t YearOfDate(bool) = delete; // a flag alone is no date
// The number formed by the last two decimal digits.
int32_t TwoDigitsOf(int32_t Number);
uint16_t MonthOfDate(TDateTime Value);

TDateTime MonthStartDate(TDateTime Value);
TDateTime MonthEndDate(TDateTime Value);
TDateTime MonthEndDateTime(TDateTime Value);
TDateTime YearStartDate(TDateTime Value);
TDateTime YearEndDate(TDateTime Value);
TDateTime YearEndDateTime(TDateTime Value);

// 1..4; 0 for a month outside 1..12.
uint16_t QuarterOfMonth(uint16_t Month);
uint16_t QuarterOfDate(TDateTime Value);
// 0 for a quarter outside 1..4.
TDateTime QuarterStartDate(int32_t Quarter, uint16_t Year);
TDateTime QuarterEndDate(int32_t Quarter, uint16_t Year);
TDateTime QuarterStartDate(TDateTime Value);
TDateTime QuarterEndDate(TDateTime Value);
TDateTime QuarterEndDateTime(TDateTime Value);

// ---- Arithmetic ---------------------------------------------------------------------
// Months and years move by the class library's month increment: a day past the end of
// the target month becomes its last day.

TDateTime IncYear(int32_t N, TDateTime Value);
TDateTime DecYear(int32_t N, TDateTime Value);
TDateTime IncMonth(int32_t N, TDateTime Value);
TDateTime DecMonth(int32_t N, TDateTime Value);
TDateTime IncDay(int32_t N, TDateTime Value);
TDateTime DecDay(int32_t N, TDateTime Value);
TDateTime IncMinute(int32_t N, TDateTime Value);

// ---- Texts --------------------------------------------------------------------------

// Short date format, a blank, then the long (WithSeconds) or short time format.
std::string DateTimeToStr(bool WithSeconds, TDateTime Value);
// "yyyy-mm-dd"
std::string DateToIsoStr(TDateTime Value);
// "yyyy-mm-dd hh:nn:ss", without milliseconds.
std::string DateTimeToIsoStr(TDateTime Value);
// Reads the fixed positions of "yyyy-mm-dd[ hh:nn:ss]" (separators not checked; the date
// parts strict, the time parts 0 when unreadable). Year, month and day all 0 give
// ZeroDateSentinel. On any error Default is returned, except for a Default of -1: then
// the error is raised again with the message ""<Text>" ist kein gültiger Datum-Zeitwert."
TDateTime IsoStrToDateTime(std::string_view Text, TDateTime Default);

// ---- Comparison ---------------------------------------------------------------------

// -1, 0 or 1. Exact compares the values; otherwise year, month, day, hour, minute and
// second, ignoring milliseconds.
int32_t CompareDateTime(bool Exact, TDateTime A, TDateTime B);
// DateTimeToIsoStr of the current local time.
std::string NowToIsoStr();
