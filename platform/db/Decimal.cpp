/*
 * Exact decimal arithmetic on a 128-bit integer coefficient and a count of decimal places: the
 * value is FValue / 10^FScale, so 12.50 is 1250 with scale 2. Parsing, conversion and arithmetic
 * build their results through FromCoefficient, which keeps the scale within 0..MaxDigits, the
 * range of the power table. Scaling up multiplies with an overflow check and raises an exception
 * rather than wrapping; scaling down rounds half away from zero, except where a method truncates.
 */
#include "platform/db/Decimal.h"

#include "platform/vcl/SysUtils.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace db {

namespace {

using u128 = unsigned __int128;

const __int128* Powers() {
    // The table is filled once, on first use; initialization of a local static is thread-safe.
    static const auto table = [] {
        static __int128 p[Decimal::MaxDigits + 1];
        p[0] = 1;
        for (int i = 1; i <= Decimal::MaxDigits; ++i)
            p[i] = p[i - 1] * 10;
        return p;
    }();
    return table;
}

// n has to lie in 0..MaxDigits. It is not tested here, so callers check the scale or shift
// beforehand.
__int128 Pow10(int n) {
    return Powers()[n];
}

[[noreturn]] void Overflow() {
    // The literal is split because the following "be" are hex digits and would otherwise be read
    // as part of the escape.
    throw vcl::EIntOverflow("Dezimalzahl: \xDC"
                            "berlauf");
}

__int128 CheckedMul(__int128 a, __int128 b) {
    // Signed overflow is undefined in C++, so it has to be detected by the builtin and not by
    // looking at the result afterwards.
    __int128 r;
    if (__builtin_mul_overflow(a, b, &r))
        Overflow();
    return r;
}

__int128 CheckedAdd(__int128 a, __int128 b) {
    __int128 r;
    if (__builtin_add_overflow(a, b, &r))
        Overflow();
    return r;
}

u128 Magnitude(__int128 v) {
    // Negating in unsigned arithmetic also works for the smallest __int128, whose positive
    // counterpart does not fit the signed type.
    return v < 0 ? u128(0) - u128(v) : u128(v);
}

// n / d rounded half away from zero.
__int128 RoundedDiv(__int128 n, __int128 d) {
    // Division truncates toward zero and the remainder decides the last step: 25 / 10 gives q 2, r
    // 5, and as 5 >= 10 - 5 the result is 3; -25 / 10 gives -3. Comparing with d - r avoids
    // doubling r, which could overflow.
    __int128 q = n / d, r = n % d;
    if (r != 0 && Magnitude(r) >= Magnitude(d) - Magnitude(r))
        q += ((n < 0) != (d < 0)) ? -1 : 1;
    return q;
}

void CheckScale(int scale) {
    if (scale < 0 || scale > Decimal::MaxDigits)
        throw vcl::EConvertError("Dezimalzahl: ung\xFC"
                                 "ltige Anzahl Nachkommastellen");
}

} // namespace

Decimal Decimal::FromCoefficient(__int128 coefficient, int scale) {
    CheckScale(scale);
    Decimal d;
    d.FValue = coefficient;
    d.FScale = scale;
    return d;
}

// Tells two failures apart: digits stays 0 for text that is no number, and holds the digit count
// for a number that is too long. value is written only on success.
bool Decimal::TryParseFitting(std::string_view text, Decimal& value, int& digits) {
    digits = 0;
    size_t i = 0, n = text.size();
    while (i < n && text[i] == ' ')
        ++i;
    while (n > i && text[n - 1] == ' ')
        --n;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    std::string_view body = text.substr(i, n - i);
    size_t point = body.find('.');
    std::string_view whole = body.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : body.substr(point + 1);
    auto allDigits = [](std::string_view s) {
        for (char c : s)
            if (c < '0' || c > '9')
                return false;
        return true;
    };
    // One side of the point may be empty, so "5." and ".5" are accepted, but "." or a lone sign is
    // not.
    if (whole.size() + fraction.size() == 0 || !allDigits(whole) || !allDigits(fraction))
        return false;
    while (!whole.empty() && whole.front() == '0')
        whole.remove_prefix(1);
    // Leading zeros of the fraction are no significant digits, but they are places.
    auto needed = [&] { return int(whole.size() + fraction.size()); };
    // Trailing zeros are dropped only as far as needed to fit, so "1.50" normally keeps its two
    // places.
    while (needed() > MaxDigits && !fraction.empty() && fraction.back() == '0')
        fraction.remove_suffix(1);
    if (needed() > MaxDigits) {
        digits = needed();
        return false;
    }
    // Both parts run into one integer: "007.50" has become whole "7" and fraction "50", giving 750
    // with scale 2. The length check above bounds the loops.
    __int128 coefficient = 0;
    for (char c : whole)
        coefficient = coefficient * 10 + (c - '0');
    for (char c : fraction)
        coefficient = coefficient * 10 + (c - '0');
    value = FromCoefficient(negative ? -coefficient : coefficient, int(fraction.size()));
    return true;
}

bool Decimal::TryParse(std::string_view text, Decimal& value) {
    int digits = 0;
    if (TryParseFitting(text, value, digits))
        return true;
    // A well-formed number that is too long raises the overflow error; false is left for text that
    // is not a number.
    if (digits > 0)
        Overflow();
    return false;
}

Decimal Decimal::Parse(std::string_view text) {
    Decimal d;
    if (!TryParse(text, d))
        throw vcl::EConvertError("'" + std::string(text) +
                                 "' ist kein g\xFC"
                                 "ltiger Dezimalwert");
    return d;
}

Decimal Decimal::FromDouble(double value, int places) {
    CheckScale(places);
    if (!std::isfinite(value))
        throw vcl::EConvertError("Dezimalzahl: ung\xFC"
                                 "ltiger Gleitkommawert");
    // d.dddddddddddddddde[+-]x: 17 significant digits, enough to tell every double apart.
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.16e", value);
    std::string_view text(buffer);
    size_t e = text.find('e');
    int exponent = std::atoi(buffer + e + 1);
    __int128 mantissa = 0;
    bool negative = false;
    // Digits are collected across the decimal point, which is skipped. 2.675 prints as
    // 2.6749999999999998e+00, so the mantissa is 26749999999999998 with 16 places, and at two
    // places the result is 2.67, not 2.68.
    for (char c : text.substr(0, e)) {
        if (c == '-')
            negative = true;
        else if (c >= '0' && c <= '9')
            mantissa = mantissa * 10 + (c - '0');
    }
    if (negative)
        mantissa = -mantissa;
    // The value is mantissa * 10^(exponent - 16).
    int shift = exponent - 16;
    // A large value has no fraction left: 1e20 has mantissa 10^16 and shift 4, so it becomes the
    // integer 10^20 before the places are added.
    if (shift >= 0) {
        if (shift > MaxDigits)
            Overflow();
        return FromCoefficient(CheckedMul(mantissa, Pow10(shift)), 0).Rescale(places);
    }
    int scale = -shift;
    if (scale > MaxDigits) {
        // Far below the places asked for: drop digits first, rounding once at the end.
        int drop = scale - MaxDigits;
        mantissa = drop > MaxDigits ? 0 : RoundedDiv(mantissa, Pow10(drop));
        scale = MaxDigits;
    }
    return FromCoefficient(mantissa, scale).Rescale(places);
}

// More places multiply and may overflow; fewer places round: 1.25 at one place is 125 / 10, which
// gives 13 and so 1.3.
Decimal Decimal::Rescale(int places) const {
    CheckScale(places);
    if (places >= FScale)
        return FromCoefficient(CheckedMul(FValue, Pow10(places - FScale)), places);
    return FromCoefficient(RoundedDiv(FValue, Pow10(FScale - places)), places);
}

Decimal Decimal::Trunc() const {
    // Integer division cuts toward zero, so -1.9 becomes -1.
    return FromCoefficient(FValue / Pow10(FScale), 0);
}

Decimal Decimal::Normalized() const {
    Decimal d = *this;
    // Only zeros after the point go: 1.500 becomes 1.5, but 100 with scale 0 stays. Zero ends at
    // scale 0.
    while (d.FScale > 0 && d.FValue % 10 == 0) {
        d.FValue /= 10;
        --d.FScale;
    }
    return d;
}

double Decimal::ToDouble() const {
    // Converting the exact text leaves the rounding to one step, where dividing a rounded
    // coefficient by a power of ten would round more than once.
    return std::strtod(ToString().c_str(), nullptr);
}

long double Decimal::ToLongDouble() const {
    return std::strtold(ToString().c_str(), nullptr);
}

int64_t Decimal::ToInt64() const {
    // The fraction is cut off, not rounded, so 2.9 gives 2. The range is tested in 128 bits,
    // before the narrowing cast.
    __int128 v = FValue / Pow10(FScale);
    if (v < INT64_MIN || v > INT64_MAX)
        Overflow();
    return int64_t(v);
}

int32_t Decimal::ToInt32() const {
    int64_t v = ToInt64();
    if (v < INT32_MIN || v > INT32_MAX)
        Overflow();
    return int32_t(v);
}

std::string Decimal::ToString() const {
    u128 m = Magnitude(FValue);
    std::string digits;
    // The loop runs at least once, so that zero yields "0".
    do {
        digits.insert(digits.begin(), char('0' + int(m % 10)));
        m /= 10;
    } while (m != 0);
    // Pads so that a digit stands before the point: 5 with scale 2 becomes "005" and then "0.05".
    // The sign comes last, so it does not disturb the count.
    if (int(digits.size()) <= FScale)
        digits.insert(0, size_t(FScale + 1 - int(digits.size())), '0');
    if (FScale > 0)
        digits.insert(digits.size() - size_t(FScale), 1, '.');
    if (FValue < 0)
        digits.insert(0, 1, '-');
    return digits;
}

Decimal operator+(const Decimal& a, const Decimal& b) {
    // Both sides are brought to the larger scale, which loses nothing: 1.5 + 0.25 is 150 + 25, or
    // 1.75.
    int scale = std::max(a.FScale, b.FScale);
    return Decimal::FromCoefficient(
        CheckedAdd(CheckedMul(a.FValue, Pow10(scale - a.FScale)), CheckedMul(b.FValue, Pow10(scale - b.FScale))),
        scale);
}

Decimal Decimal::operator-() const {
    return FromCoefficient(-FValue, FScale);
}

Decimal operator-(const Decimal& a, const Decimal& b) {
    return a + (-b);
}

Decimal operator*(const Decimal& a, const Decimal& b) {
    __int128 product = CheckedMul(a.FValue, b.FValue);
    // The scales add up: 1.5 * 0.25 is 15 * 25 = 375 with scale 3. Rounding happens only when the
    // sum exceeds MaxDigits, and the full product has to fit before that.
    int scale = a.FScale + b.FScale;
    if (scale > Decimal::MaxDigits) {
        product = RoundedDiv(product, Pow10(scale - Decimal::MaxDigits));
        scale = Decimal::MaxDigits;
    }
    return Decimal::FromCoefficient(product, scale);
}

Decimal Decimal::Divide(const Decimal& a, const Decimal& b, int places) {
    CheckScale(places);
    if (b.FValue == 0)
        throw vcl::EZeroDivide("Division durch Null");
    // a/b = (na / nb) * 10^(sb - sa); wanted at `places`.
    int shift = places + b.FScale - a.FScale;
    __int128 n = a.FValue, d = b.FValue;
    if (shift >= 0) {
        if (shift > MaxDigits)
            Overflow();
        n = CheckedMul(n, Pow10(shift));
    } else {
        if (-shift > MaxDigits)
            return FromCoefficient(0, places);
        __int128 scaled;
        if (__builtin_mul_overflow(d, Pow10(-shift), &scaled))
            return FromCoefficient(0, places);
        d = scaled;
    }
    return FromCoefficient(RoundedDiv(n, d), places);
}

int Decimal::Compare(const Decimal& a, const Decimal& b) {
    auto cmp = [](__int128 x, __int128 y) { return x < y ? -1 : (x > y ? 1 : 0); };
    if (a.FScale == b.FScale)
        return cmp(a.FValue, b.FValue);
    // Scale the one with fewer places up; if that overflows it is the larger in magnitude.
    bool aFewer = a.FScale < b.FScale;
    const Decimal& low = aFewer ? a : b;
    const Decimal& high = aFewer ? b : a;
    __int128 scaled;
    int result;
    // 1.5 against 1.25 compares 150 with 125. On overflow the scaled value lies beyond anything
    // the other coefficient can hold, so its sign alone decides.
    if (__builtin_mul_overflow(low.FValue, Pow10(high.FScale - low.FScale), &scaled))
        result = low.FValue < 0 ? -1 : 1;
    else
        result = cmp(scaled, high.FValue);
    // The result was found as low against high, so it is turned round when b is the one with fewer
    // places.
    return aFewer ? result : -result;
}

} // namespace db
