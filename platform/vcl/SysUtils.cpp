#include "platform/vcl/SysUtils.h"

#include "platform/vcl/SysConst.h"
#include "platform/win/CodePage.h"

namespace vcl {

const std::string& LoadResString(const TResStringRec& res) {
    const std::string* cached = res.FCache.load(std::memory_order_acquire);
    if (cached)
        return *cached;
    auto* text = new std::string(win::Utf8ToAnsi(res.Utf8));
    const std::string* expected = nullptr;
    if (res.FCache.compare_exchange_strong(expected, text, std::memory_order_acq_rel))
        return *text;
    delete text;
    return *expected;
}

Exception::Exception(std::string_view format, TVarRecs args, int helpContext)
    : FMessage(Format(format, args)), FHelpContext(helpContext) {}
Exception::Exception(std::string_view format, std::initializer_list<TVarRec> args, int helpContext)
    : FMessage(Format(format, args)), FHelpContext(helpContext) {}
Exception::Exception(const TResStringRec& res) : FMessage(LoadResString(res)) {}
Exception::Exception(const TResStringRec& res, TVarRecs args, int helpContext)
    : FMessage(Format(LoadResString(res), args)), FHelpContext(helpContext) {}
Exception::Exception(const TResStringRec& res, std::initializer_list<TVarRec> args, int helpContext)
    : FMessage(Format(LoadResString(res), args)), FHelpContext(helpContext) {}

void Abort() {
    throw EAbort(SOperationAborted);
}
void RaiseLastOSError() {
    throw EOSError(SUnkOSError);
}
void RaiseLastOSError(uint32_t) {
    throw EOSError(SUnkOSError);
}
std::string SysErrorMessage(uint32_t) {
    return {};
}

TFormatSettings TFormatSettings::German() {
    return {};
}
TFormatSettings& FormatSettings() {
    static TFormatSettings settings = TFormatSettings::German();
    return settings;
}

std::string Format(std::string_view format, TVarRecs, const TFormatSettings&) {
    return std::string(format);
}
std::string Format(std::string_view format, std::initializer_list<TVarRec> args, const TFormatSettings& settings) {
    return Format(format, TVarRecs(args.begin(), args.size()), settings);
}
std::string Format(std::string_view format, TVarRecs args) {
    return Format(format, args, FormatSettings());
}
std::string Format(std::string_view format, std::initializer_list<TVarRec> args) {
    return Format(format, TVarRecs(args.begin(), args.size()), FormatSettings());
}

void Val(std::string_view, int32_t& value, int32_t& code) {
    value = 0, code = 1;
}
void Val(std::string_view, int64_t& value, int32_t& code) {
    value = 0, code = 1;
}
void Val(std::string_view, double& value, int32_t& code) {
    value = 0, code = 1;
}
int32_t StrToInt(std::string_view) {
    return 0;
}
int64_t StrToInt64(std::string_view) {
    return 0;
}
int32_t StrToIntDef(std::string_view, int32_t defaultValue) {
    return defaultValue;
}
int64_t StrToInt64Def(std::string_view, int64_t defaultValue) {
    return defaultValue;
}
bool TryStrToInt(std::string_view, int32_t&) {
    return false;
}
bool TryStrToInt64(std::string_view, int64_t&) {
    return false;
}
std::string IntToStr(int64_t value) {
    return std::to_string(value);
}
std::string detail::IntToHex64(uint64_t, int32_t) {
    return {};
}

std::string FloatToStr(double) {
    return {};
}
std::string FloatToStr(double, const TFormatSettings&) {
    return {};
}
double StrToFloat(std::string_view) {
    return 0;
}
double StrToFloat(std::string_view, const TFormatSettings&) {
    return 0;
}
double StrToFloatDef(std::string_view, double defaultValue) {
    return defaultValue;
}
double StrToFloatDef(std::string_view, double defaultValue, const TFormatSettings&) {
    return defaultValue;
}
bool TryStrToFloat(std::string_view, double&) {
    return false;
}
bool TryStrToFloat(std::string_view, double&, const TFormatSettings&) {
    return false;
}

bool IsLeapYear(uint16_t year) {
    return (year % 4 == 0) && (year % 100 != 0 || year % 400 == 0);
}
uint16_t DaysInAMonth(uint16_t year, uint16_t month) {
    return month >= 1 && month <= 12 ? MonthDays[IsLeapYear(year)][month - 1] : 0;
}
TDateTime EncodeDate(uint16_t, uint16_t, uint16_t) {
    return 0;
}
TDateTime EncodeTime(uint16_t, uint16_t, uint16_t, uint16_t) {
    return 0;
}
bool TryEncodeDate(uint16_t, uint16_t, uint16_t, TDateTime&) {
    return false;
}
bool TryEncodeTime(uint16_t, uint16_t, uint16_t, uint16_t, TDateTime&) {
    return false;
}
void DecodeDate(TDateTime, uint16_t& year, uint16_t& month, uint16_t& day) {
    year = month = day = 0;
}
void DecodeTime(TDateTime, uint16_t& hour, uint16_t& min, uint16_t& sec, uint16_t& msec) {
    hour = min = sec = msec = 0;
}
bool DecodeDateFully(TDateTime, uint16_t& year, uint16_t& month, uint16_t& day, uint16_t& dow) {
    year = month = day = dow = 0;
    return false;
}
uint16_t DayOfWeek(TDateTime) {
    return 1;
}
TDateTime IncMonth(TDateTime date, int32_t) {
    return date;
}
TDateTime Now() {
    return 0;
}
TDateTime Date() {
    return 0;
}
TDateTime Time() {
    return 0;
}

std::string FormatDateTime(std::string_view, TDateTime) {
    return {};
}
std::string FormatDateTime(std::string_view, TDateTime, const TFormatSettings&) {
    return {};
}
std::string DateToStr(TDateTime) {
    return {};
}
std::string DateToStr(TDateTime, const TFormatSettings&) {
    return {};
}
std::string TimeToStr(TDateTime) {
    return {};
}
std::string TimeToStr(TDateTime, const TFormatSettings&) {
    return {};
}
std::string DateTimeToStr(TDateTime) {
    return {};
}
std::string DateTimeToStr(TDateTime, const TFormatSettings&) {
    return {};
}

TDateTime StrToDate(std::string_view) {
    return 0;
}
TDateTime StrToDate(std::string_view, const TFormatSettings&) {
    return 0;
}
TDateTime StrToDateDef(std::string_view, TDateTime d) {
    return d;
}
TDateTime StrToDateDef(std::string_view, TDateTime d, const TFormatSettings&) {
    return d;
}
bool TryStrToDate(std::string_view, TDateTime&) {
    return false;
}
bool TryStrToDate(std::string_view, TDateTime&, const TFormatSettings&) {
    return false;
}
TDateTime StrToTime(std::string_view) {
    return 0;
}
TDateTime StrToTime(std::string_view, const TFormatSettings&) {
    return 0;
}
TDateTime StrToTimeDef(std::string_view, TDateTime d) {
    return d;
}
TDateTime StrToTimeDef(std::string_view, TDateTime d, const TFormatSettings&) {
    return d;
}
bool TryStrToTime(std::string_view, TDateTime&) {
    return false;
}
bool TryStrToTime(std::string_view, TDateTime&, const TFormatSettings&) {
    return false;
}
TDateTime StrToDateTime(std::string_view) {
    return 0;
}
TDateTime StrToDateTime(std::string_view, const TFormatSettings&) {
    return 0;
}
TDateTime StrToDateTimeDef(std::string_view, TDateTime d) {
    return d;
}
TDateTime StrToDateTimeDef(std::string_view, TDateTime d, const TFormatSettings&) {
    return d;
}
bool TryStrToDateTime(std::string_view, TDateTime&) {
    return false;
}
bool TryStrToDateTime(std::string_view, TDateTime&, const TFormatSettings&) {
    return false;
}

int32_t Random(int32_t) {
    return 0;
}
double Random() {
    return 0;
}
void Randomize() {}

} // namespace vcl
