// The class library's system utilities: the exception base and its error classes, the
// argument list of Format ("array of const"), Format itself, number conversions, the
// format settings and the date-time core.
#pragma once

#include "platform/win/Types.h"

#include <array>
#include <atomic>
#include <concepts>
#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace vcl {

// ---- Small sets --------------------------------------------------------

// A set of enumeration values below 64, as the class library's set types.
template <class E> class TSet {
    static_assert(std::is_enum_v<E>);

public:
    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> items) {
        for (E e : items)
            FBits |= bit(e);
    }
    constexpr bool Contains(E e) const { return (FBits & bit(e)) != 0; }
    constexpr TSet& Include(E e) {
        FBits |= bit(e);
        return *this;
    }
    constexpr TSet& Exclude(E e) {
        FBits &= ~bit(e);
        return *this;
    }
    constexpr bool Empty() const { return FBits == 0; }
    constexpr uint64_t Bits() const { return FBits; }
    constexpr friend TSet operator+(TSet a, TSet b) { return FromBits(a.FBits | b.FBits); }
    constexpr friend TSet operator-(TSet a, TSet b) { return FromBits(a.FBits & ~b.FBits); }
    constexpr friend TSet operator*(TSet a, TSet b) { return FromBits(a.FBits & b.FBits); }
    constexpr friend bool operator==(TSet a, TSet b) = default;
    static constexpr TSet FromBits(uint64_t bits) {
        TSet s;
        s.FBits = bits;
        return s;
    }

private:
    static constexpr uint64_t bit(E e) { return uint64_t(1) << static_cast<unsigned>(e); }
    uint64_t FBits = 0;
};

// One element of an "array of const": the argument type of Format and of every routine
// that takes a list of mixed values. It holds a copy of strings, so a list may outlive
// the expressions it was built from.
class TVarRec {
public:
    enum class Kind { Integer, Int64, Extended, String, Char, Boolean, Pointer };

    TVarRec(int v) : FKind(Kind::Integer), FInt(v) {}
    TVarRec(unsigned v) : FKind(Kind::Int64), FInt(int64_t(v)) {}
    TVarRec(long v) : FKind(Kind::Int64), FInt(int64_t(v)) {}
    TVarRec(long long v) : FKind(Kind::Int64), FInt(int64_t(v)) {}
    TVarRec(unsigned long v) : FKind(Kind::Int64), FInt(int64_t(v)) {}
    TVarRec(unsigned long long v) : FKind(Kind::Int64), FInt(int64_t(v)) {}
    TVarRec(short v) : FKind(Kind::Integer), FInt(v) {}
    TVarRec(unsigned short v) : FKind(Kind::Integer), FInt(v) {}
    TVarRec(double v) : FKind(Kind::Extended), FFloat(v) {}
    TVarRec(char v) : FKind(Kind::Char), FInt(static_cast<unsigned char>(v)) {}
    TVarRec(bool v) : FKind(Kind::Boolean), FInt(v ? 1 : 0) {}
    TVarRec(const char* v) : FKind(Kind::String), FString(v ? v : "") {}
    TVarRec(std::string v) : FKind(Kind::String), FString(std::move(v)) {}
    TVarRec(std::string_view v) : FKind(Kind::String), FString(v) {}
    TVarRec(const void* v) : FKind(Kind::Pointer), FPointer(v) {}

    Kind VType() const { return FKind; }
    // The integer value of Integer, Int64, Char and Boolean elements.
    int64_t AsInt64() const { return FInt; }
    double AsExtended() const { return FFloat; }
    const std::string& AsString() const { return FString; }
    const void* AsPointer() const { return FPointer; }

private:
    Kind FKind;
    int64_t FInt = 0;
    double FFloat = 0;
    std::string FString;
    const void* FPointer = nullptr;
};

using TVarRecs = std::span<const TVarRec>;

// A resource string: the text as it stands in the UTF-8 source, converted to
// Windows-1252 on first use (LoadResString). Records are constant-initialised, so they
// can be used from any static context.
struct TResStringRec {
    constexpr explicit TResStringRec(const char* utf8) : Utf8(utf8) {}
    TResStringRec(const TResStringRec&) = delete;
    TResStringRec& operator=(const TResStringRec&) = delete;

    const char* Utf8;
    // The converted text, set once and kept for the life of the process.
    mutable std::atomic<const std::string*> FCache{nullptr};
};

// The Windows-1252 text of a resource string.
const std::string& LoadResString(const TResStringRec& res);

// The base of every exception of the programs. Message is Windows-1252 text and may be
// changed before the exception is raised again. Derived classes take over all
// constructors with `using Exception::Exception;`.
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : FMessage(std::move(message)) {}
    // The help context is taken only as a plain int, so that a one-element braced
    // argument list ("%d", {5}) never lands here by mistake.
    template <std::same_as<int> Help>
    Exception(std::string message, Help helpContext) : FMessage(std::move(message)), FHelpContext(helpContext) {}
    Exception(std::string_view format, TVarRecs args, int helpContext = 0);
    Exception(std::string_view format, std::initializer_list<TVarRec> args, int helpContext = 0);
    explicit Exception(const TResStringRec& res);
    template <std::same_as<int> Help> Exception(const TResStringRec& res, Help helpContext) : Exception(res) {
        FHelpContext = helpContext;
    }
    Exception(const TResStringRec& res, TVarRecs args, int helpContext = 0);
    Exception(const TResStringRec& res, std::initializer_list<TVarRec> args, int helpContext = 0);
    ~Exception() override = default;

    const std::string& Message() const { return FMessage; }
    void SetMessage(std::string message) { FMessage = std::move(message); }
    int HelpContext() const { return FHelpContext; }
    void SetHelpContext(int helpContext) { FHelpContext = helpContext; }
    const char* what() const noexcept override { return FMessage.c_str(); }
    // The class's own name ("EConvertError"), by the rule of TObject::ClassName.
    virtual std::string ClassName() const;

private:
    std::string FMessage;
    int FHelpContext = 0;
};

// The silent exception: it ends an operation without an error message.
class EAbort : public Exception {
public:
    using Exception::Exception;
};

class EHeapException : public Exception {
public:
    using Exception::Exception;
};
class EOutOfMemory : public EHeapException {
public:
    using EHeapException::EHeapException;
};
// A window-system resource (a timer, a window) could not be had.
class EOutOfResources : public EOutOfMemory {
public:
    using EOutOfMemory::EOutOfMemory;
};
class EInvalidPointer : public EHeapException {
public:
    using EHeapException::EHeapException;
};

class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A checked cast of an object to a class it is not of.
class EInvalidCast : public Exception {
public:
    using Exception::Exception;
};

// A failed Assert; the message is the assertion's text.
class EAssertionFailed : public Exception {
public:
    using Exception::Exception;
};

class EIntError : public Exception {
public:
    using Exception::Exception;
};
class ERangeError : public EIntError {
public:
    using EIntError::EIntError;
};
class EIntOverflow : public EIntError {
public:
    using EIntError::EIntError;
};

class EMathError : public Exception {
public:
    using Exception::Exception;
};
class EInvalidOp : public EMathError {
public:
    using EMathError::EMathError;
};
class EZeroDivide : public EMathError {
public:
    using EMathError::EMathError;
};

class EArgumentException : public Exception {
public:
    using Exception::Exception;
};
class ENotSupportedException : public Exception {
public:
    using Exception::Exception;
};

// A file input/output error with the run-time error code.
class EInOutError : public Exception {
public:
    using Exception::Exception;
    int32_t ErrorCode() const { return FErrorCode; }
    void SetErrorCode(int32_t code) { FErrorCode = code; }

private:
    int32_t FErrorCode = 0;
};

// A failed operating-system call with its Windows error code.
class EOSError : public Exception {
public:
    using Exception::Exception;
    uint32_t ErrorCode() const { return FErrorCode; }
    void SetErrorCode(uint32_t code) { FErrorCode = code; }

private:
    uint32_t FErrorCode = 0;
};

// Raises EAssertionFailed ("<message> (<source file>, Zeile <line>)") when Condition
// does not hold; an empty message says that an assertion failed.
void Assert(bool Condition, const std::string& Message, const std::string& FileName, int32_t LineNumber);
// Raises EAssertionFailed whose message is the text itself when Condition does not hold;
// always on: such assertions guard wrong wiring, not debug builds.
void Assert(bool Condition, const std::string& Message);

// Raises the silent EAbort.
[[noreturn]] void Abort();
// Raises EOSError for the calling thread's last error (or the code given).
[[noreturn]] void RaiseLastOSError();
[[noreturn]] void RaiseLastOSError(uint32_t lastError);
// The German text of a Windows error code.
std::string SysErrorMessage(uint32_t errorCode);

// ---------------------------------------------------------------------------------
// Format settings. The defaults are German and fixed: the process locale is never read.

struct TFormatSettings {
    std::string CurrencyString;
    uint8_t CurrencyFormat = 0;
    uint8_t NegCurrFormat = 0;
    char ThousandSeparator = '.';
    char DecimalSeparator = ',';
    uint8_t CurrencyDecimals = 2;
    char DateSeparator = '.';
    char TimeSeparator = ':';
    char ListSeparator = ';';
    std::string ShortDateFormat;
    std::string LongDateFormat;
    std::string TimeAMString;
    std::string TimePMString;
    std::string ShortTimeFormat;
    std::string LongTimeFormat;
    std::array<std::string, 12> ShortMonthNames;
    std::array<std::string, 12> LongMonthNames;
    // Sunday first, as DayOfWeek counts.
    std::array<std::string, 7> ShortDayNames;
    std::array<std::string, 7> LongDayNames;
    uint16_t TwoDigitYearCenturyWindow = 50;

    // The German defaults.
    static TFormatSettings German();
};

// The process-wide settings the routines without a settings argument use. Mutable, so
// that a test (or a program) can change them; not synchronised.
TFormatSettings& FormatSettings();

// ---------------------------------------------------------------------------------
// Format: %[index:][-][width][.precision]type with the types d u e f g n m p s x, "*"
// for width or precision taken from the arguments, and "%%".

std::string Format(std::string_view format, TVarRecs args);
std::string Format(std::string_view format, std::initializer_list<TVarRec> args);
std::string Format(std::string_view format, TVarRecs args, const TFormatSettings& settings);
std::string Format(std::string_view format, std::initializer_list<TVarRec> args, const TFormatSettings& settings);

// ---------------------------------------------------------------------------------
// Numbers.

// The run-time library's value parser: leading blanks, an optional sign, then decimal
// digits or "$" and hexadecimal digits, up to the end of the text. A decimal value must
// fit the type; a hexadecimal one may use all its bits ("$FFFFFFFF" is -1 for 32 bits).
// code is 0 on success, otherwise the 1-based position of the first character that could
// not be taken (one past the end for an empty or cut text); value is then 0. The float
// form reads digits, "." and an exponent, never the format settings.
void Val(std::string_view s, int32_t& value, int32_t& code);
void Val(std::string_view s, int64_t& value, int32_t& code);
void Val(std::string_view s, double& value, int32_t& code);

// The strict conversions (by Val) raise EConvertError; the Try forms leave value as it was
// when they fail.
int32_t StrToInt(std::string_view s);
int64_t StrToInt64(std::string_view s);
int32_t StrToIntDef(std::string_view s, int32_t defaultValue);
int64_t StrToInt64Def(std::string_view s, int64_t defaultValue);
bool TryStrToInt(std::string_view s, int32_t& value);
bool TryStrToInt64(std::string_view s, int64_t& value);

std::string IntToStr(int64_t value);

namespace detail {
std::string IntToHex64(uint64_t value, int32_t digits);
}
// Upper-case hexadecimal with at least `digits` digits. A negative value shows the bits of
// its own width: IntToHex(-1, 1) is "FFFFFFFF" for a 32-bit argument.
template <std::integral T> std::string IntToHex(T value, int32_t digits) {
    if constexpr (sizeof(T) <= 4) {
        if constexpr (std::is_signed_v<T>)
            return detail::IntToHex64(static_cast<uint32_t>(static_cast<int32_t>(value)), digits);
        else
            return detail::IntToHex64(static_cast<uint32_t>(value), digits);
    } else {
        return detail::IntToHex64(static_cast<uint64_t>(value), digits);
    }
}

// Floating point by the decimal separator of the settings: 15 significant digits, the
// exponent form ("1,5E-7", "1E20") below 0.0001 and from 1E15 on. Reading allows blanks
// around the number, a sign, the decimal separator and an exponent.
std::string FloatToStr(double value);
std::string FloatToStr(double value, const TFormatSettings& settings);
double StrToFloat(std::string_view s);
double StrToFloat(std::string_view s, const TFormatSettings& settings);
double StrToFloatDef(std::string_view s, double defaultValue);
double StrToFloatDef(std::string_view s, double defaultValue, const TFormatSettings& settings);
bool TryStrToFloat(std::string_view s, double& value);
bool TryStrToFloat(std::string_view s, double& value, const TFormatSettings& settings);

// ---------------------------------------------------------------------------------
// Date and time. A TDateTime counts days since 1899-12-30; its fraction is the time of
// day. Before that day the integer part is negative and the fraction still counts
// forward from midnight (-1.25 is 1899-12-29 06:00).

using TDateTime = double;

constexpr int32_t HoursPerDay = 24;
constexpr int32_t MinsPerDay = 24 * 60;
constexpr int32_t SecsPerDay = MinsPerDay * 60;
constexpr int32_t MSecsPerDay = SecsPerDay * 1000;
// Days from 0001-01-01 to 1899-12-30.
constexpr int32_t DateDelta = 693594;

// Days per month; index [IsLeapYear(y)][month - 1].
inline constexpr std::array<std::array<uint16_t, 12>, 2> MonthDays{
    {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}, {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}}};

bool IsLeapYear(uint16_t year);
// Days of the month, 0 for a month outside 1..12.
uint16_t DaysInAMonth(uint16_t year, uint16_t month);

TDateTime EncodeDate(uint16_t year, uint16_t month, uint16_t day);
TDateTime EncodeTime(uint16_t hour, uint16_t min, uint16_t sec, uint16_t msec);
bool TryEncodeDate(uint16_t year, uint16_t month, uint16_t day, TDateTime& date);
bool TryEncodeTime(uint16_t hour, uint16_t min, uint16_t sec, uint16_t msec, TDateTime& time);
void DecodeDate(TDateTime date, uint16_t& year, uint16_t& month, uint16_t& day);
void DecodeTime(TDateTime time, uint16_t& hour, uint16_t& min, uint16_t& sec, uint16_t& msec);
// Also gives the day of the week (1 = Sunday); the result tells whether the year is a leap year.
bool DecodeDateFully(TDateTime date, uint16_t& year, uint16_t& month, uint16_t& day, uint16_t& dow);
// 1 = Sunday .. 7 = Saturday.
uint16_t DayOfWeek(TDateTime date);
// Moves by whole months; a day past the end of the new month becomes its last day.
TDateTime IncMonth(TDateTime date, int32_t numberOfMonths = 1);

// The local date and time from the system clock, or from the source set in its place.
TDateTime Now();
// Replaces the clock of Now, Date and Time (tests use a fixed clock); an empty function
// gives the system clock back. The source may be called from any thread.
using TNowSource = std::function<TDateTime()>;
void SetNowSource(TNowSource Source);
TDateTime Date();
TDateTime Time();

// Tokens (case-insensitive): c d dd ddd dddd ddddd dddddd m mm mmm mmmm yy yyyy h hh
// n nn s ss z zzz t tt am/pm a/p ampm / : and "..." or '...' literals; "m" right after
// an hour token means minutes.
std::string FormatDateTime(std::string_view format, TDateTime dateTime);
std::string FormatDateTime(std::string_view format, TDateTime dateTime, const TFormatSettings& settings);
std::string DateToStr(TDateTime date);
std::string DateToStr(TDateTime date, const TFormatSettings& settings);
std::string TimeToStr(TDateTime time);
std::string TimeToStr(TDateTime time, const TFormatSettings& settings);
// Date and long time; the time is left out when it is midnight.
std::string DateTimeToStr(TDateTime dateTime);
std::string DateTimeToStr(TDateTime dateTime, const TFormatSettings& settings);

// Reading by the settings. A date is two or three numbers between DateSeparators in the
// order of ShortDateFormat; without a year it is the current year, a year of one or two
// digits lies in the hundred years that begin TwoDigitYearCenturyWindow years back. A
// time is hour[:minute[:second[,fraction]]] (TimeSeparator, DecimalSeparator) with an
// optional AM/PM mark (or the settings' texts) before or after it; the fraction counts as
// a part of a second (",5" is 500 ms). Blanks around the parts are allowed. The Try forms
// leave value as it was when they fail.
TDateTime StrToDate(std::string_view s);
TDateTime StrToDate(std::string_view s, const TFormatSettings& settings);
TDateTime StrToDateDef(std::string_view s, TDateTime defaultValue);
TDateTime StrToDateDef(std::string_view s, TDateTime defaultValue, const TFormatSettings& settings);
bool TryStrToDate(std::string_view s, TDateTime& value);
bool TryStrToDate(std::string_view s, TDateTime& value, const TFormatSettings& settings);
TDateTime StrToTime(std::string_view s);
TDateTime StrToTime(std::string_view s, const TFormatSettings& settings);
TDateTime StrToTimeDef(std::string_view s, TDateTime defaultValue);
TDateTime StrToTimeDef(std::string_view s, TDateTime defaultValue, const TFormatSettings& settings);
bool TryStrToTime(std::string_view s, TDateTime& value);
bool TryStrToTime(std::string_view s, TDateTime& value, const TFormatSettings& settings);
TDateTime StrToDateTime(std::string_view s);
TDateTime StrToDateTime(std::string_view s, const TFormatSettings& settings);
TDateTime StrToDateTimeDef(std::string_view s, TDateTime defaultValue);
TDateTime StrToDateTimeDef(std::string_view s, TDateTime defaultValue, const TFormatSettings& settings);
bool TryStrToDateTime(std::string_view s, TDateTime& value);
bool TryStrToDateTime(std::string_view s, TDateTime& value, const TFormatSettings& settings);

// ---------------------------------------------------------------------------------
// GUIDs.

using TGUID = win::GUID;

// A new random GUID (version 4, from the system's random source).
TGUID CreateGUID();
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper-case hexadecimal.
std::string GUIDToString(const TGUID& Guid);

// ---------------------------------------------------------------------------------
// Random numbers from a process-wide engine of our own (no other user is disturbed).

// 0 <= result < range (0 for a range of 0 or less).
int32_t Random(int32_t range);
// 0 <= result < 1.
double Random();
// Seeds the engine from the clock.
void Randomize();

} // namespace vcl
