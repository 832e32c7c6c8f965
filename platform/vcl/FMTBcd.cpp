/*
 * Converts exact decimals to and from text, doubles, integers and variants, leaving the arithmetic
 * to db::Decimal. The overloads without settings pass the global FormatSettings on to those that
 * take them. Parsing swaps the decimal separator for a point before the decimal reads the text,
 * and writing swaps it back. FormatBcd splits a format into sections, parses the one that fits the
 * value's sign or zero, and lets FormatMagnitude build the text from the absolute value.
 * DoubleToBcd and BcdToInteger turn the decimal's EIntError into EBcdOverflowException, while
 * TryStrToBcd answers false.
 */
#include "platform/vcl/FMTBcd.h"

#include "platform/vcl/DBConsts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace vcl {

namespace {

// The text with the settings' decimal separator turned into ".".
std::string MachineForm(std::string_view s, const TFormatSettings& settings) {
    std::string out(s);
    // A point already in the text stays, which is why both spellings are accepted.
    std::replace(out.begin(), out.end(), settings.DecimalSeparator, '.');
    return out;
}

} // namespace

bool TryStrToBcd(std::string_view S, TBcd& Bcd) {
    return TryStrToBcd(S, Bcd, FormatSettings());
}

bool TryStrToBcd(std::string_view S, TBcd& Bcd, const TFormatSettings& Settings) {
    try {
        return TBcd::TryParse(MachineForm(S, Settings), Bcd);
    } catch (const EIntError&) {
        return false; // more digits than the type holds
    }
}

TBcd StrToBcd(std::string_view S) {
    return StrToBcd(S, FormatSettings());
}

TBcd StrToBcd(std::string_view S, const TFormatSettings& Settings) {
    TBcd bcd;
    // The exception carries the text as the caller gave it, not the form with the separator
    // replaced.
    if (!TryStrToBcd(S, bcd, Settings))
        throw EBcdException(SInvalidBcdValue, {std::string(S)});
    return bcd;
}

std::string BcdToStr(const TBcd& Bcd) {
    return BcdToStr(Bcd, FormatSettings());
}

std::string BcdToStr(const TBcd& Bcd, const TFormatSettings& Settings) {
    std::string text = Bcd.Normalized().ToString();
    std::replace(text.begin(), text.end(), '.', Settings.DecimalSeparator);
    return text;
}

namespace {

// One section of a number format taken apart.
struct TNumberFormat {
    // Literals before the first digit place go to Prefix, later ones to Suffix. MinDecimals is the
    // place of the last "0" after the point; "#" places beyond it may drop trailing zeros.
    std::string Prefix, Suffix;
    int IntZeros = 0;
    int Decimals = 0, MinDecimals = 0;
    bool Grouping = false;
};

std::vector<std::string> SplitSections(std::string_view format) {
    // Starts with one section, so FormatBcd can read sections[0] for a format without ";".
    std::vector<std::string> sections(1);
    char quote = 0;
    for (char c : format) {
        // A ";" inside quotes does not split. The quotes stay in the section because ParseSection
        // reads them again: 0;"a;b"0 gives the sections 0 and "a;b"0.
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';') {
            sections.emplace_back();
            continue;
        }
        sections.back() += c;
    }
    return sections;
}

// Reads a section from left to right. "#,##0.0#" gives IntZeros 1, Decimals 2, MinDecimals 1 and
// Grouping on.
TNumberFormat ParseSection(std::string_view section) {
    TNumberFormat f;
    bool digitsSeen = false, point = false;
    for (size_t i = 0; i < section.size(); ++i) {
        char c = section[i];
        std::string& literal = digitsSeen ? f.Suffix : f.Prefix;
        if (c == '"' || c == '\'') {
            size_t end = section.find(c, i + 1);
            // An unclosed quote takes the rest of the section as its literal, and i = end then
            // finishes the loop.
            if (end == std::string_view::npos)
                end = section.size();
            literal += section.substr(i + 1, end - i - 1);
            i = end;
        } else if (c == '0' || c == '#') {
            digitsSeen = true;
            if (point) {
                ++f.Decimals;
                if (c == '0')
                    f.MinDecimals = f.Decimals;
            } else if (c == '0') {
                ++f.IntZeros;
            }
        } else if (c == '.' && !point) {
            point = true;
            // The point counts as a digit place, so literals after it land in Suffix even when the
            // format starts with ".".
            digitsSeen = true;
        } else if (c == ',' && !point) {
            // A comma ahead of the first digit place does not switch grouping on; one after the
            // point is taken as a literal.
            f.Grouping = digitsSeen;
        } else {
            literal += c;
        }
    }
    return f;
}

std::string FormatMagnitude(const TBcd& magnitude, const TNumberFormat& f, const TFormatSettings& settings) {
    // Rounding to the section's places happens here, before the text is cut up.
    std::string digits = magnitude.Rescale(f.Decimals).ToString();
    if (!digits.empty() && digits[0] == '-')
        digits.erase(0, 1);
    size_t point = digits.find('.');
    std::string intPart = digits.substr(0, point);
    std::string frac = point == std::string::npos ? std::string() : digits.substr(point + 1);
    // Leading zeros go entirely, since only "0" places may show them. For 0.5, "#.00" gives ".50"
    // and "0.00" gives "0.50". The min covers a part made of nothing but zeros, where the search
    // finds no position.
    intPart.erase(0, std::min(intPart.find_first_not_of('0'), intPart.size()));
    if (int(intPart.size()) < f.IntZeros)
        intPart.insert(0, size_t(f.IntZeros) - intPart.size(), '0');
    if (f.Grouping)
        for (int pos = int(intPart.size()) - 3; pos > 0; pos -= 3)
            intPart.insert(size_t(pos), 1, settings.ThousandSeparator);
    // Trims down to MinDecimals: 1.50 in "0.0#" becomes "1.5", but 2.00 keeps "2.0". With "0.##"
    // the fraction of 3.00 empties and the separator is left out as well.
    while (int(frac.size()) > f.MinDecimals && frac.back() == '0')
        frac.pop_back();
    std::string text = f.Prefix + intPart;
    if (!frac.empty())
        text += settings.DecimalSeparator + frac;
    return text + f.Suffix;
}

} // namespace

std::string FormatBcd(std::string_view Format, const TBcd& Bcd) {
    return FormatBcd(Format, Bcd, FormatSettings());
}

std::string FormatBcd(std::string_view Format, const TBcd& Bcd, const TFormatSettings& Settings) {
    if (Format.empty())
        return BcdToStr(Bcd, Settings);
    std::vector<std::string> sections = SplitSections(Format);
    TNumberFormat positive = ParseSection(sections[0]);
    TBcd magnitude = Bcd.Sign() < 0 ? -Bcd : Bcd;
    // Zero is judged after rounding to the positive section's places, so 0.004 under "0.00" counts
    // as zero and may take the third section.
    bool zero = magnitude.Rescale(positive.Decimals).IsZero();
    if (zero && sections.size() >= 3 && !sections[2].empty())
        return FormatMagnitude(magnitude, ParseSection(sections[2]), Settings);
    // The negative section supplies its own sign: -5 in "0;(0)" gives "(5)". An empty one falls
    // through to the positive section, where a "-" is put in front.
    if (Bcd.Sign() < 0 && sections.size() >= 2 && !sections[1].empty())
        return FormatMagnitude(magnitude, ParseSection(sections[1]), Settings);
    std::string text = FormatMagnitude(magnitude, positive, Settings);
    // A negative value that rounds to zero gets no minus: -0.004 in "0.00" reads "0.00".
    return Bcd.Sign() < 0 && !zero ? "-" + text : text;
}

TBcd DoubleToBcd(double Value) {
    if (!std::isfinite(Value))
        throw EBcdException(SInvalidBcdValue, {FloatToStr(Value)});
    // Zero has no logarithm to take the exponent from.
    if (Value == 0)
        return TBcd();
    // 15 significant digits: as many places as the exponent leaves of them.
    int exponent = int(std::floor(std::log10(std::fabs(Value))));
    // 1234.5 has exponent 3 and gets 11 places, 0.05 has exponent -2 and gets 16. From 1e14
    // upwards no places remain, and very small values stop at MaxDigits.
    int places = std::clamp(14 - exponent, 0, TBcd::MaxDigits);
    try {
        return TBcd::FromDouble(Value, places).Normalized();
    } catch (const EIntError&) {
        throw EBcdOverflowException(SBcdOverflow);
    }
}

double BcdToDouble(const TBcd& Bcd) {
    return Bcd.ToDouble();
}

TBcd IntegerToBcd(int64_t Value) {
    return TBcd(Value);
}

int64_t BcdToInteger(const TBcd& Bcd, bool Truncate) {
    try {
        // Rounding and the conversion to 64 bits sit in the same try, so a failure in either comes
        // out as an overflow.
        return (Truncate ? Bcd.Trunc() : Bcd.Rescale(0)).ToInt64();
    } catch (const EIntError&) {
        throw EBcdOverflowException(SBcdOverflow);
    }
}

int32_t BcdCompare(const TBcd& A, const TBcd& B) {
    return TBcd::Compare(A, B);
}

int32_t BcdPrecision(const TBcd& Bcd) {
    std::string digits = Bcd.ToString();
    int32_t n = 0;
    for (char c : digits)
        n += c >= '0' && c <= '9';
    return n;
}

int32_t BcdScale(const TBcd& Bcd) {
    return Bcd.Scale();
}

bool NormalizeBcd(const TBcd& InBcd, TBcd& OutBcd, int32_t Precision, int32_t Places) {
    TBcd value;
    try {
        value = InBcd.Rescale(Places);
    } catch (const Exception&) {
        return false;
    }
    // With Precision 5 and Places 2, 123.456 becomes 123.46 and fits (3 + 2), while 1234.5 needs 4
    // + 2 and fails. A zero integer part skips the test, as its "0" would count as a digit. OutBcd
    // stays untouched on failure.
    if (BcdPrecision(value.Trunc()) + Places > Precision && !value.Trunc().IsZero())
        return false;
    OutBcd = value;
    return true;
}

Variant VarFMTBcdCreate(const TBcd& Bcd) {
    return Variant(BcdToStr(Bcd));
}

TBcd VarToBcd(const Variant& V) {
    if (VarIsStr(V))
        return StrToBcd(V.AsString());
    // Integers take their own path because DoubleToBcd would keep just 15 of their digits.
    if (VarIsOrdinal(V))
        return IntegerToBcd(V.AsInt64());
    return DoubleToBcd(V.AsDouble());
}

} // namespace vcl
