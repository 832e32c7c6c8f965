/*
 * Converts time stamps held as separate parts to and from TDateTime, text and variants.
 * DateTimeToSQLTimeStamp and SQLTimeStampToDateTime do the arithmetic; the text and variant
 * functions go through TDateTime and add parsing or formatting around those two. The time of day
 * is counted in whole microseconds in 64-bit integers, so it splits into hours, minutes and
 * seconds without floating-point remainders.
 */
#include "platform/vcl/SqlTimSt.h"

#include "platform/vcl/SysConst.h"

#include <cmath>

namespace vcl {

namespace {

constexpr int64_t MicrosPerDay = int64_t(SecsPerDay) * SQLTimeStampFractionsPerSecond;

} // namespace

bool IsSQLTimeStampBlank(const TSQLTimeStamp& TimeStamp) {
    return TimeStamp == NullSQLTimeStamp;
}

TSQLTimeStamp DateTimeToSQLTimeStamp(TDateTime DateTime) {
    // The day and the time of day are taken apart as TDateTime counts them: before the
    // epoch the integer part is negative while the fraction still runs forward.
    double day = std::trunc(DateTime);
    // Only the size of the fraction counts: -1.25 is day -1 plus 0.25 of a day, 21,600,000,000
    // microseconds, so 06:00 on 1899-12-29. Rounding keeps a tiny binary error from costing a
    // microsecond.
    int64_t micros = std::llround(std::fabs(DateTime - day) * double(MicrosPerDay));
    if (micros >= MicrosPerDay) {
        micros -= MicrosPerDay;
        day += DateTime < 0 ? -1 : 1;
    }
    TSQLTimeStamp ts;
    uint16_t y, m, d;
    DecodeDate(day, y, m, d);
    ts.Year = int16_t(y);
    ts.Month = m;
    ts.Day = d;
    ts.Fractions = uint32_t(micros % SQLTimeStampFractionsPerSecond);
    int64_t secs = micros / SQLTimeStampFractionsPerSecond;
    ts.Second = uint16_t(secs % 60);
    ts.Minute = uint16_t(secs / 60 % 60);
    ts.Hour = uint16_t(secs / 3600);
    return ts;
}

TDateTime SQLTimeStampToDateTime(const TSQLTimeStamp& TimeStamp) {
    // 1899-12-30 at midnight gives 0 as well, so the result cannot tell it from a blank stamp.
    if (IsSQLTimeStampBlank(TimeStamp))
        return 0;
    TDateTime date;
    // The year is tested before the cast, since -1 would turn into 65535 as uint16_t.
    if (TimeStamp.Year < 1 || !TryEncodeDate(uint16_t(TimeStamp.Year), TimeStamp.Month, TimeStamp.Day, date))
        throw EConvertError(SDateEncodeError);
    if (TimeStamp.Hour > 23 || TimeStamp.Minute > 59 || TimeStamp.Second > 59 ||
        TimeStamp.Fractions >= SQLTimeStampFractionsPerSecond)
        throw EConvertError(STimeEncodeError);
    int64_t micros = ((int64_t(TimeStamp.Hour) * 60 + TimeStamp.Minute) * 60 + TimeStamp.Second) *
                         int64_t(SQLTimeStampFractionsPerSecond) +
                     TimeStamp.Fractions;
    double time = double(micros) / double(MicrosPerDay);
    // 06:00 on day -1 must become -1.25; adding the time would give -0.75, which is 18:00 on day
    // 0.
    return date >= 0 ? date + time : date - time;
}

std::string SQLTimeStampToStr(std::string_view Format, const TSQLTimeStamp& TimeStamp) {
    return SQLTimeStampToStr(Format, TimeStamp, FormatSettings());
}

std::string SQLTimeStampToStr(std::string_view Format, const TSQLTimeStamp& TimeStamp,
                              const TFormatSettings& Settings) {
    std::string format(Format);
    if (format.empty())
        format = Settings.ShortDateFormat + " " + Settings.LongTimeFormat;
    return FormatDateTime(format, SQLTimeStampToDateTime(TimeStamp), Settings);
}

TSQLTimeStamp StrToSQLTimeStamp(std::string_view S) {
    return DateTimeToSQLTimeStamp(StrToDateTime(S));
}

bool TryStrToSQLTimeStamp(std::string_view S, TSQLTimeStamp& TimeStamp) {
    TDateTime dt;
    // TimeStamp keeps its old value when the text cannot be read.
    if (!TryStrToDateTime(S, dt))
        return false;
    TimeStamp = DateTimeToSQLTimeStamp(dt);
    return true;
}

Variant VarSQLTimeStampCreate(const TSQLTimeStamp& TimeStamp) {
    // Parts that form no date or time raise EConvertError here too, through the conversion.
    return Variant::FromDateTime(SQLTimeStampToDateTime(TimeStamp));
}

TSQLTimeStamp VarToSQLTimeStamp(const Variant& V) {
    if (VarIsStr(V))
        return StrToSQLTimeStamp(V.AsString());
    return DateTimeToSQLTimeStamp(V.AsDateTime());
}

} // namespace vcl
