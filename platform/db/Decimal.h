// Exact decimal numbers at the driver boundary: a coefficient on __int128 and a count of
// decimal places. Every operation is checked: a result that does not fit raises instead of
// wrapping. Texts use "." and no grouping, the one machine form the databases read back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace db {

class Decimal {
public:
    // 38 digits fit into the coefficient; places never exceed that.
    static constexpr int MaxDigits = 38;

    Decimal() = default;
    Decimal(int64_t value) : FValue(value) {}
    // coefficient * 10^-scale; raises EConvertError for a scale outside 0..MaxDigits.
    static Decimal FromCoefficient(__int128 coefficient, int scale);
    // Reads "[+-]digits[.digits]" or "[+-].digits" (blanks around are allowed); raises
    // EConvertError for anything else and EIntOverflow for more than MaxDigits digits.
    // Zeros at the end of the fraction are dropped where the digits would not fit otherwise:
    // the value stays the same, only its places shrink.
    static Decimal Parse(std::string_view text);
    static bool TryParse(std::string_view text, Decimal& value);
    // Reads like TryParse but never raises: false for a text that is no number (`digits` 0) or
    // for a number too wide to hold, with `digits` the count it needs (integer digits and
    // places), so that a caller can say how wide it was.
    static bool TryParseFitting(std::string_view text, Decimal& value, int& digits);
    // The double as written with 17 significant digits, rounded half away from zero to
    // `places`; 1.005 (stored just below the half) thus gives 1.00 at two places.
    static Decimal FromDouble(double value, int places);

    __int128 Coefficient() const { return FValue; }
    int Scale() const { return FScale; }
    bool IsZero() const { return FValue == 0; }
    int Sign() const { return FValue < 0 ? -1 : (FValue > 0 ? 1 : 0); }

    // The same value at `places` decimals, halves rounded away from zero.
    Decimal Rescale(int places) const;
    // Cuts the fraction off towards zero.
    Decimal Trunc() const;
    // Removes trailing zero places.
    Decimal Normalized() const;

    double ToDouble() const;
    long double ToLongDouble() const;
    // The integer part; raise EIntOverflow when it does not fit.
    int64_t ToInt64() const;
    int32_t ToInt32() const;
    // "-12.340" keeps its places; no exponent, no grouping.
    std::string ToString() const;

    friend Decimal operator+(const Decimal& a, const Decimal& b);
    friend Decimal operator-(const Decimal& a, const Decimal& b);
    friend Decimal operator*(const Decimal& a, const Decimal& b);
    Decimal operator-() const;
    // The quotient at `places` decimals, rounded half away from zero; EZeroDivide for 0.
    static Decimal Divide(const Decimal& a, const Decimal& b, int places);
    // Compares the values, whatever their places.
    static int Compare(const Decimal& a, const Decimal& b);
    friend bool operator==(const Decimal& a, const Decimal& b) { return Compare(a, b) == 0; }
    friend bool operator<(const Decimal& a, const Decimal& b) { return Compare(a, b) < 0; }
    friend bool operator<=(const Decimal& a, const Decimal& b) { return Compare(a, b) <= 0; }
    friend bool operator>(const Decimal& a, const Decimal& b) { return Compare(a, b) > 0; }
    friend bool operator>=(const Decimal& a, const Decimal& b) { return Compare(a, b) >= 0; }

private:
    __int128 FValue = 0;
    int FScale = 0;
};

} // namespace db
