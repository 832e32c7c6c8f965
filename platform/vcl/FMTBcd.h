// The class library's formatted BCD: the exact decimal of the driver layer (38 digits,
// checked arithmetic) with the conversions that fields and parameters use. Texts are read
// with "." or the settings' decimal separator, never with thousands separators, so a
// machine text ("1.5") and a typed one ("1,5") both read back; they are written with the
// settings' decimal separator and without trailing zeros.
#pragma once

#include "platform/db/Decimal.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/Variants.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vcl {

using TBcd = db::Decimal;

class EBcdException : public Exception {
public:
    using Exception::Exception;
};
class EBcdOverflowException : public EBcdException {
public:
    using EBcdException::EBcdException;
};

// EBcdException for a text that is no number.
TBcd StrToBcd(std::string_view S);
TBcd StrToBcd(std::string_view S, const TFormatSettings& Settings);
bool TryStrToBcd(std::string_view S, TBcd& Bcd);
bool TryStrToBcd(std::string_view S, TBcd& Bcd, const TFormatSettings& Settings);
std::string BcdToStr(const TBcd& Bcd);
std::string BcdToStr(const TBcd& Bcd, const TFormatSettings& Settings);
// The format of FormatFloat: up to three sections (positive;negative;zero) of "0" and "#"
// digit places, "." for the decimal separator, "," for grouping and literals in quotes or
// as they stand before and after the digits. The value is rounded half away from zero.
std::string FormatBcd(std::string_view Format, const TBcd& Bcd);
std::string FormatBcd(std::string_view Format, const TBcd& Bcd, const TFormatSettings& Settings);

// The double with 15 significant digits, as FloatToStr shows it.
TBcd DoubleToBcd(double Value);
double BcdToDouble(const TBcd& Bcd);
TBcd IntegerToBcd(int64_t Value);
// Rounded half away from zero, or cut towards zero with Truncate; EBcdOverflowException
// when the integer part does not fit.
int64_t BcdToInteger(const TBcd& Bcd, bool Truncate = false);
int32_t BcdCompare(const TBcd& A, const TBcd& B);
// The number of significant digits before and after the point, and of places.
int32_t BcdPrecision(const TBcd& Bcd);
int32_t BcdScale(const TBcd& Bcd);
// The value at Places decimals (rounded); false when it then has more than Precision digits.
bool NormalizeBcd(const TBcd& InBcd, TBcd& OutBcd, int32_t Precision, int32_t Places);

// The BCD variant is the value's text (BcdToStr): it compares equal exactly when the
// values are equal and converts to a number by the same settings.
Variant VarFMTBcdCreate(const TBcd& Bcd);
// Texts by StrToBcd, integers exactly, other numbers by DoubleToBcd.
TBcd VarToBcd(const Variant& V);

} // namespace vcl
