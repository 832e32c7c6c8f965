// The SQL time stamp of the data-set layer: the parts of a server's time stamp as they are,
// so that a value read and written back is unchanged. Fractions count microseconds (not
// milliseconds), which holds Firebird's 1/10000 s and PostgreSQL's microsecond exactly.
#pragma once

#include "platform/vcl/SysUtils.h"
#include "platform/vcl/Variants.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vcl {

struct TSQLTimeStamp {
    int16_t Year = 0;
    uint16_t Month = 0;
    uint16_t Day = 0;
    uint16_t Hour = 0;
    uint16_t Minute = 0;
    uint16_t Second = 0;
    uint32_t Fractions = 0; // microseconds

    friend bool operator==(const TSQLTimeStamp&, const TSQLTimeStamp&) = default;
};

inline constexpr TSQLTimeStamp NullSQLTimeStamp{};

constexpr uint32_t SQLTimeStampFractionsPerSecond = 1000000;

// All parts zero.
bool IsSQLTimeStampBlank(const TSQLTimeStamp& TimeStamp);
// The date-time to the nearest microsecond.
TSQLTimeStamp DateTimeToSQLTimeStamp(TDateTime DateTime);
// A blank stamp gives 0; a date or time that does not exist raises EConvertError. Before
// 1899-12-30 the time of day is subtracted, as TDateTime counts it.
TDateTime SQLTimeStampToDateTime(const TSQLTimeStamp& TimeStamp);
// An empty format means the short date format, a blank and the long time format.
std::string SQLTimeStampToStr(std::string_view Format, const TSQLTimeStamp& TimeStamp);
std::string SQLTimeStampToStr(std::string_view Format, const TSQLTimeStamp& TimeStamp, const TFormatSettings& Settings);
// Read as StrToDateTime reads; EConvertError for a text that is no date-time.
TSQLTimeStamp StrToSQLTimeStamp(std::string_view S);
bool TryStrToSQLTimeStamp(std::string_view S, TSQLTimeStamp& TimeStamp);

// The time-stamp variant is a date variant of the stamp (exact to the microsecond for
// dates before about 2079); the exact parts stay with the field or parameter.
Variant VarSQLTimeStampCreate(const TSQLTimeStamp& TimeStamp);
// Texts are read as time stamps, everything else as a date-time.
TSQLTimeStamp VarToSQLTimeStamp(const Variant& V);

} // namespace vcl
