/*
 * Converts, compares and stores values whose type code FVType tells which alternative of FValue is
 * in use. Integer types, Boolean and Currency are held as int64_t, the floating types and Date as
 * double, and arrays as a shared block of bounds and elements, so FVType and FValue must change
 * together. VarAsType is the central conversion: it builds on the As... readers and IntegerValue
 * and adds the range checks of the target type. The array functions use it to bring elements to
 * the array's type, and variants that share a block get their own before a write.
 */
#include "platform/vcl/Variants.h"

#include "platform/vcl/SysConst.h"
#include "platform/win/CodePage.h"
#include "platform/win/Locale.h"

#include <cmath>
#include <limits>

namespace vcl {

namespace {

// Currency is a whole number of ten-thousandths: 1.2345 is held as 12345.
constexpr int64_t currencyScale = 10000;

bool isIntegerType(TVarType t) {
    switch (t) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
        return true;
    default:
        return false;
    }
}

bool isTextType(TVarType t) {
    return t == varString || t == varOleStr;
}

// The range of an integer type code.
void integerRange(TVarType t, int64_t& low, int64_t& high) {
    // The default branch serves varInt64, whose range check in VarAsType can therefore never fail.
    switch (t) {
    case varSmallint:
        low = std::numeric_limits<int16_t>::min(), high = std::numeric_limits<int16_t>::max();
        break;
    case varInteger:
        low = std::numeric_limits<int32_t>::min(), high = std::numeric_limits<int32_t>::max();
        break;
    case varShortInt:
        low = std::numeric_limits<int8_t>::min(), high = std::numeric_limits<int8_t>::max();
        break;
    case varByte:
        low = 0, high = std::numeric_limits<uint8_t>::max();
        break;
    case varWord:
        low = 0, high = std::numeric_limits<uint16_t>::max();
        break;
    case varLongWord:
        low = 0, high = std::numeric_limits<uint32_t>::max();
        break;
    default:
        low = std::numeric_limits<int64_t>::min(), high = std::numeric_limits<int64_t>::max();
        break;
    }
}

// Rounds to the nearest integer, halves to even; false when the result has no int64 form.
bool roundToInt64(double v, int64_t& out) {
    // NaN and the infinities are turned away first, as converting them to an integer is undefined.
    // nearbyint follows the current rounding mode, which is halves to even unless the program
    // changes it: 2.5 gives 2 and 3.5 gives 4.
    if (!std::isfinite(v))
        return false;
    double r = std::nearbyint(v);
    // 2^63 itself does not fit; every double below it does.
    if (r < -9223372036854775808.0 || r >= 9223372036854775808.0)
        return false;
    out = int64_t(r);
    return true;
}

// A currency value (scaled by 10000) rounded to an integer, halves to even.
int64_t roundCurrency(int64_t scaled) {
    // Division cuts toward zero and the remainder keeps the sign, so twice the remainder's size is
    // compared with the scale. 25000 gives q 2 and a tie, and stays 2 as q is even; 35000 goes
    // from 3 to 4, and -15000 from -1 to -2.
    int64_t q = scaled / currencyScale, r = scaled % currencyScale;
    int64_t twice = 2 * (r < 0 ? -r : r);
    if (twice > currencyScale || (twice == currencyScale && (q % 2) != 0))
        q += r < 0 ? -1 : 1;
    return q;
}

bool textToBoolean(const std::string& s, bool& out) {
    // The words are compared in upper case, so "true" and "True" are both taken. Any other text
    // must read as a number, where zero is false: "0" is false, "$10" is true, and a text that is
    // neither word nor number makes the function return false.
    std::string upper = s;
    win::CharUpperBuffA(upper.data(), win::DWORD(upper.size()));
    if (upper == "TRUE") {
        out = true;
        return true;
    }
    if (upper == "FALSE") {
        out = false;
        return true;
    }
    double d;
    if (TryStrToFloat(s, d)) {
        out = d != 0;
        return true;
    }
    int64_t i;
    if (TryStrToInt64(s, i)) {
        out = i != 0;
        return true;
    }
    return false;
}

// A text read as a number: decimal or "$" hexadecimal integers, then floating values in
// the format settings' form.
bool textToDouble(const std::string& s, double& out) {
    if (TryStrToFloat(s, out))
        return true;
    // This second attempt is what takes the "$" form, which the floating-point reader does not
    // know: "$1F" becomes 31.
    int64_t i;
    if (TryStrToInt64(s, i)) {
        out = double(i);
        return true;
    }
    return false;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Construction and errors

Variant Variant::FromDateTime(TDateTime v) {
    // Built as a double and then only relabelled, since Date and Double share the same storage.
    Variant result(v);
    result.FVType = varDate;
    return result;
}

Variant Variant::FromCurrency(double v) {
    int64_t scaled;
    // The value is rounded to four decimals here: 1.23456 becomes 12345.6 and is stored as 12346.
    // NaN, infinities and values too large for the scaled int64_t raise the overflow error; the
    // temporary Variant exists only to call that member from a static function.
    if (!roundToInt64(v * double(currencyScale), scaled))
        Variant(v).OverflowError(varCurrency);
    Variant result;
    result.FVType = varCurrency;
    result.FValue = scaled;
    return result;
}

Variant Variant::Null() {
    Variant result;
    result.FVType = varNull;
    return result;
}

void Variant::CastError(TVarType To) const {
    throw EVariantTypeCastError(SVarTypeCouldNotConvert, {VarTypeAsText(FVType), VarTypeAsText(To)});
}

void Variant::OverflowError(TVarType) const {
    throw EVariantOverflowError(SVarOverflow);
}

// ---------------------------------------------------------------------------------------
// Conversions

int64_t Variant::IntegerValue(TVarType To) const {
    // Reads the value as an int64_t for AsInteger, AsInt64, AsUInt64, VarAsType and the integer
    // comparison. To serves the error calls only; a caller with a narrower target must check the
    // range itself. Null and arrays end in the cast error.
    int64_t result = 0;
    switch (FVType) {
    case varEmpty:
        return 0;
    case varBoolean:
        // True counts as -1, with all bits set, and not as 1; AsDouble keeps to the same rule.
        return std::get<int64_t>(FValue) ? -1 : 0;
    case varUInt64: {
        uint64_t u = std::get<uint64_t>(FValue);
        if (u > uint64_t(std::numeric_limits<int64_t>::max()))
            OverflowError(To);
        return int64_t(u);
    }
    case varCurrency:
        return roundCurrency(std::get<int64_t>(FValue));
    case varSingle:
    case varDouble:
    case varDate:
        if (!roundToInt64(std::get<double>(FValue), result))
            OverflowError(To);
        return result;
    case varString:
    case varOleStr: {
        std::string text = AsString();
        // The integer form is tried first because a double holds only 53 bits: "9007199254740993"
        // would lose its last digit on the way through floating point. A text such as "2,5" fails
        // here, is read as a float with the default settings and rounds to 2.
        if (TryStrToInt64(text, result))
            return result;
        double d;
        if (!TryStrToFloat(text, d))
            CastError(To);
        if (!roundToInt64(d, result))
            OverflowError(To);
        return result;
    }
    default:
        if (isIntegerType(FVType))
            return std::get<int64_t>(FValue);
        CastError(To);
    }
}

int32_t Variant::AsInteger() const {
    // IntegerValue delivers 64 bits, so the narrower range is checked before the cast, which would
    // otherwise drop the upper bits silently.
    int64_t v = IntegerValue(varInteger);
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        OverflowError(varInteger);
    return int32_t(v);
}

int64_t Variant::AsInt64() const {
    return IntegerValue(varInt64);
}

uint64_t Variant::AsUInt64() const {
    if (FVType == varUInt64)
        return std::get<uint64_t>(FValue);
    if (FVType == varSingle || FVType == varDouble || FVType == varDate) {
        // Floating values are rounded here and not in IntegerValue, so that the range from 2^63 up
        // to just below 2^64 stays reachable. The test follows the rounding: -0.4 becomes a zero
        // and passes, while -0.6 becomes -1 and raises the overflow error.
        double r = std::nearbyint(std::get<double>(FValue));
        if (!std::isfinite(r) || r < 0 || r >= 18446744073709551616.0)
            OverflowError(varUInt64);
        return uint64_t(r);
    }
    int64_t v = IntegerValue(varUInt64);
    if (v < 0)
        OverflowError(varUInt64);
    return uint64_t(v);
}

double Variant::AsDouble() const {
    // Gives the numeric value without rounding to whole numbers. Empty is 0, Currency is scaled
    // back (12345 becomes 1.2345), and Int64 or UInt64 values beyond 53 bits may lose their lowest
    // digits. Null and arrays reach the default branch and raise the cast error.
    switch (FVType) {
    case varEmpty:
        return 0;
    case varBoolean:
        return std::get<int64_t>(FValue) ? -1 : 0;
    case varUInt64:
        return double(std::get<uint64_t>(FValue));
    case varCurrency:
        return double(std::get<int64_t>(FValue)) / double(currencyScale);
    case varSingle:
    case varDouble:
    case varDate:
        return std::get<double>(FValue);
    case varString:
    case varOleStr: {
        double d;
        if (!textToDouble(AsString(), d))
            CastError(varDouble);
        return d;
    }
    default:
        if (isIntegerType(FVType))
            return double(std::get<int64_t>(FValue));
        CastError(varDouble);
    }
}

TDateTime Variant::AsDateTime() const {
    if (isTextType(FVType)) {
        std::string text = AsString();
        TDateTime d;
        // A date reading has precedence over a plain number, so a text that fits both is taken as
        // a date. Only when it fails is the text read as a count of days.
        if (TryStrToDateTime(text, d) || TryStrToFloat(text, d))
            return d;
        CastError(varDate);
    }
    // AsDouble would refuse these as well, but its message would name Double as the target instead
    // of Date. Numbers pass through as day counts: 1.25 is 1899-12-31 06:00.
    if (FVType == varNull || IsArray())
        CastError(varDate);
    return AsDouble();
}

double Variant::AsCurrency() const {
    // The detour through the Currency type rounds the result to four decimals and applies the
    // range check of FromCurrency.
    return VarAsType(*this, varCurrency).AsDouble();
}

bool Variant::AsBoolean() const {
    // Numbers are tested against zero without rounding, so 0.4 is true although AsInteger gives 0
    // for it.
    switch (FVType) {
    case varEmpty:
        return false;
    case varBoolean:
        return std::get<int64_t>(FValue) != 0;
    case varUInt64:
        return std::get<uint64_t>(FValue) != 0;
    case varSingle:
    case varDouble:
    case varDate:
        return std::get<double>(FValue) != 0;
    case varString:
    case varOleStr: {
        bool b;
        if (!textToBoolean(AsString(), b))
            CastError(varBoolean);
        return b;
    }
    default:
        // Currency can share the integer test because its scaled value is zero exactly when the
        // amount is.
        if (isIntegerType(FVType) || FVType == varCurrency)
            return std::get<int64_t>(FValue) != 0;
        CastError(varBoolean);
    }
}

std::string Variant::AsString() const {
    // Numbers and dates are written with the process-wide format settings, so the text changes
    // with them. Null and arrays raise the cast error; callers that want a text for Null use
    // VarToStr or VarToStrDef.
    switch (FVType) {
    case varEmpty:
        return std::string();
    case varBoolean:
        return std::get<int64_t>(FValue) ? "True" : "False";
    case varUInt64:
        return std::to_string(std::get<uint64_t>(FValue));
    case varCurrency:
        return FloatToStr(AsDouble());
    case varSingle:
    case varDouble:
        return FloatToStr(std::get<double>(FValue));
    case varDate:
        return DateTimeToStr(std::get<double>(FValue));
    case varString:
        return std::get<std::string>(FValue);
    case varOleStr:
        return win::WideToAnsi(std::get<std::u16string>(FValue));
    default:
        if (isIntegerType(FVType))
            return IntToStr(std::get<int64_t>(FValue));
        CastError(varString);
    }
}

std::u16string Variant::AsWideString() const {
    if (FVType == varOleStr)
        return std::get<std::u16string>(FValue);
    // The error is caught and raised anew so that its message names OleStr, the type asked for,
    // and not String from the step in between.
    try {
        return win::AnsiToWide(AsString());
    } catch (const EVariantTypeCastError&) {
        CastError(varOleStr);
    }
}

Variant VarAsType(const Variant& V, TVarType VarType) {
    // Coming before the Null and array check, these returns let Null become Null, let an array
    // keep its own type and let either of them turn into Empty; every other target raises the cast
    // error for them.
    if (VarType == V.FVType || VarType == varVariant)
        return V;
    if (VarType == varEmpty)
        return Variant();
    if (VarType == varNull)
        return Variant::Null();
    if (V.IsArray() || V.IsNull())
        V.CastError(VarType);
    if (isIntegerType(VarType)) {
        int64_t v = V.IntegerValue(VarType);
        int64_t low, high;
        integerRange(VarType, low, high);
        if (v < low || v > high)
            V.OverflowError(VarType);
        Variant result;
        result.FVType = VarType;
        // The value stays an int64_t whatever the width of the type. The readers fetch it with
        // std::get<int64_t>, which would throw if a narrower alternative were stored here.
        result.FValue = v;
        return result;
    }
    switch (VarType) {
    case varBoolean:
        return Variant(V.AsBoolean());
    case varUInt64:
        return Variant(static_cast<unsigned long long>(V.AsUInt64()));
    case varSingle: {
        double d = V.AsDouble();
        // The limit is checked on the double, since converting a finite value beyond the float
        // range is undefined. Infinities and NaN have a float form and pass.
        if (std::isfinite(d) && std::fabs(d) > double(std::numeric_limits<float>::max()))
            V.OverflowError(varSingle);
        return Variant(float(d));
    }
    case varDouble:
        return Variant(V.AsDouble());
    case varDate:
        return Variant::FromDateTime(V.AsDateTime());
    case varCurrency: {
        // Whole numbers are scaled in integer arithmetic, which keeps digits a double would lose.
        // The limit is divided beforehand so that the product cannot overflow: 922337203685477 is
        // the largest whole amount that fits.
        if (isIntegerType(V.FVType) || V.FVType == varBoolean) {
            int64_t v = V.IntegerValue(varCurrency);
            if (v > std::numeric_limits<int64_t>::max() / currencyScale ||
                v < std::numeric_limits<int64_t>::min() / currencyScale)
                V.OverflowError(varCurrency);
            Variant result;
            result.FVType = varCurrency;
            result.FValue = v * currencyScale;
            return result;
        }
        return Variant::FromCurrency(V.AsDouble());
    }
    case varString:
        return Variant(V.AsString());
    case varOleStr:
        return Variant(V.AsWideString());
    default:
        V.CastError(VarType);
    }
}

// ---------------------------------------------------------------------------------------
// Comparison

TVariantRelationship VarCompareValue(const Variant& A, const Variant& B) {
    // Orders two values or reports vrNotEqual when no order exists. The cases are tried from
    // strict to loose: arrays, Null, text with text, integers, then everything else as double. An
    // array is not equal even to itself, and Null equals only Null.
    if (A.IsArray() || B.IsArray())
        return vrNotEqual;
    if (A.IsNull() || B.IsNull())
        return A.IsNull() && B.IsNull() ? vrEqual : vrNotEqual;
    auto relation = [](int c) { return c < 0 ? vrLessThan : c > 0 ? vrGreaterThan : vrEqual; };
    // Empty counts as an empty text when the other side is a text, and as 0 against numbers. Two
    // Empty values are not texts here; they meet as integers and are equal.
    bool textA = isTextType(A.FVType) || (A.IsEmpty() && isTextType(B.FVType));
    bool textB = isTextType(B.FVType) || (B.IsEmpty() && isTextType(A.FVType));
    if (textA && textB) {
        if (A.FVType == varOleStr || B.FVType == varOleStr)
            return relation(win::CollateCompare(A.AsWideString(), B.AsWideString(), false));
        return relation(win::CollateCompareAnsi(A.AsString(), B.AsString(), false));
    }
    // Exact integer comparison where both sides are integral.
    auto integral = [](const Variant& v) {
        return isIntegerType(v.FVType) || v.FVType == varBoolean || v.FVType == varEmpty || v.FVType == varUInt64;
    };
    if (integral(A) && integral(B)) {
        if (A.FVType == varUInt64 || B.FVType == varUInt64) {
            // Splits a value into sign and magnitude, because neither 64-bit type holds the range
            // of both sides. Subtracting from an unsigned zero also works for the lowest int64_t,
            // whose magnitude 2^63 has no signed form.
            auto big = [](const Variant& v, bool& negative) -> uint64_t {
                if (v.FVType == varUInt64) {
                    negative = false;
                    return std::get<uint64_t>(v.FValue);
                }
                int64_t i = v.IntegerValue(varInt64);
                negative = i < 0;
                return negative ? uint64_t(0) - uint64_t(i) : uint64_t(i);
            };
            bool negA, negB;
            uint64_t a = big(A, negA), b = big(B, negB);
            // Different signs settle the order at once: -1 is below a UInt64 of 5, whereas a plain
            // cast would make it the largest unsigned value.
            if (negA != negB)
                return negA ? vrLessThan : vrGreaterThan;
            int c = a < b ? -1 : a > b ? 1 : 0;
            return relation(negA ? -c : c);
        }
        int64_t a = A.IntegerValue(varInt64), b = B.IntegerValue(varInt64);
        return relation(a < b ? -1 : a > b ? 1 : 0);
    }
    // A text against a number arrives here, so "12" equals 12, while a text that is no number
    // raises the cast error instead of comparing as unequal.
    double a = A.AsDouble(), b = B.AsDouble();
    if (std::isnan(a) || std::isnan(b))
        return vrNotEqual;
    return relation(a < b ? -1 : a > b ? 1 : 0);
}

bool operator==(const Variant& A, const Variant& B) {
    return VarCompareValue(A, B) == vrEqual;
}

bool operator<(const Variant& A, const Variant& B) {
    // VarCompareValue answers vrNotEqual for these, which would read as "not less" in both
    // directions, so an ordering is refused with an error. NaN is not refused and simply gives
    // false.
    if (A.IsNull() || B.IsNull() || A.IsArray() || B.IsArray())
        throw EVariantInvalidOpError(SInvalidVarOp);
    return VarCompareValue(A, B) == vrLessThan;
}

// ---------------------------------------------------------------------------------------
// Type tests and texts

bool VarIsStr(const Variant& V) {
    return isTextType(V.VType());
}

bool VarIsOrdinal(const Variant& V) {
    TVarType t = V.VType();
    return isIntegerType(t) || t == varUInt64 || t == varBoolean;
}

bool VarIsFloat(const Variant& V) {
    TVarType t = V.VType();
    // Currency belongs here by its meaning, although it is stored as an integer. Date is left out,
    // so VarIsNumeric is false for dates even though they convert to numbers.
    return t == varSingle || t == varDouble || t == varCurrency;
}

bool VarIsNumeric(const Variant& V) {
    return VarIsOrdinal(V) || VarIsFloat(V);
}

std::string VarTypeAsText(TVarType VarType) {
    // The array flag is separate from the element type, so an Integer array reads "Array Integer".
    // Codes without a name are shown in hexadecimal with at least four digits.
    std::string prefix = (VarType & varArray) ? "Array " : "";
    switch (VarType & varTypeMask) {
    case varEmpty:
        return prefix + "Empty";
    case varNull:
        return prefix + "Null";
    case varSmallint:
        return prefix + "Smallint";
    case varInteger:
        return prefix + "Integer";
    case varSingle:
        return prefix + "Single";
    case varDouble:
        return prefix + "Double";
    case varCurrency:
        return prefix + "Currency";
    case varDate:
        return prefix + "Date";
    case varOleStr:
        return prefix + "OleStr";
    case varBoolean:
        return prefix + "Boolean";
    case varVariant:
        return prefix + "Variant";
    case varShortInt:
        return prefix + "ShortInt";
    case varByte:
        return prefix + "Byte";
    case varWord:
        return prefix + "Word";
    case varLongWord:
        return prefix + "LongWord";
    case varInt64:
        return prefix + "Int64";
    case varUInt64:
        return prefix + "UInt64";
    case varString:
        return prefix + "String";
    default:
        return prefix + "$" + IntToHex(int32_t(VarType & varTypeMask), 4);
    }
}

std::string VarToStr(const Variant& V) {
    return V.IsNull() ? std::string() : V.AsString();
}

std::string VarToStrDef(const Variant& V, const std::string& Default) {
    // Only Null takes the default; an Empty value still gives the empty text.
    return V.IsNull() ? Default : V.AsString();
}

TDateTime VarToDateTime(const Variant& V) {
    return V.AsDateTime();
}

// ---------------------------------------------------------------------------------------
// Arrays

namespace {

bool validElementType(TVarType t) {
    // Empty, Null and codes that carry the array flag are refused. Arrays can be nested only as
    // elements of a Variant array.
    return isIntegerType(t) || t == varUInt64 || t == varSingle || t == varDouble || t == varCurrency || t == varDate ||
           t == varBoolean || t == varString || t == varOleStr || t == varVariant;
}

// The value a new element of that type starts with.
Variant emptyElement(TVarType t) {
    switch (t) {
    case varVariant:
        return Variant();
    case varString:
        return Variant(std::string());
    case varOleStr:
        return Variant(std::u16string());
    case varBoolean:
        return Variant(false);
    default:
        // The remaining types start at zero converted to the type, so a Date element begins as
        // 1899-12-30.
        return VarAsType(Variant(0), t);
    }
}

} // namespace

Variant VarArrayCreate(std::initializer_list<int32_t> Bounds, TVarType VarType) {
    // Bounds come in pairs of low and high, one pair for each dimension: {0, 2, 1, 4} gives counts
    // 3 and 4 and 12 elements.
    if (Bounds.size() == 0 || Bounds.size() % 2 != 0 || !validElementType(VarType))
        throw EVariantInvalidArgError(SVarArrayCreate);
    auto data = std::make_shared<Variant::TVarArray>();
    size_t total = 1;
    for (auto it = Bounds.begin(); it != Bounds.end(); it += 2) {
        int64_t low = it[0], high = it[1];
        // A high bound one below the low bound is allowed and makes an empty dimension, as in {0,
        // -1}; anything lower is an error.
        if (high < low - 1)
            throw EVariantInvalidArgError(SVarArrayCreate);
        int64_t count = high - low + 1;
        // Dividing the limit avoids overflow in the product. With a total of 1000 and a count of
        // 3000000 the quotient is 715, so the array is refused before any memory is taken.
        if (count > 0 && total > size_t(std::numeric_limits<int32_t>::max()) / size_t(count))
            throw EVariantInvalidArgError(SVarArrayCreate);
        total *= size_t(count);
        data->Bounds.push_back({int32_t(low), int32_t(count)});
    }
    data->Elements.assign(total, emptyElement(VarType));
    Variant result;
    result.FVType = TVarType(varArray | VarType);
    result.FValue = std::move(data);
    return result;
}

Variant VarArrayOf(const std::vector<Variant>& Values) {
    // An empty list gives the bounds 0 to -1, a valid array without elements. The result has one
    // owner while it is filled, so PutElement does not copy the block on each turn.
    Variant result = VarArrayCreate({0, int32_t(Values.size()) - 1}, varVariant);
    for (size_t i = 0; i < Values.size(); ++i)
        result.PutElement({int32_t(i)}, Values[i]);
    return result;
}

Variant VarArrayOf(std::initializer_list<Variant> Values) {
    return VarArrayOf(std::vector<Variant>(Values));
}

const Variant::TVarArray& Variant::ArrayData() const {
    if (!IsArray())
        throw EVariantInvalidArgError(SVarNotArray);
    return *std::get<std::shared_ptr<TVarArray>>(FValue);
}

int32_t VarArrayDimCount(const Variant& A) {
    // A value that is no array has 0 dimensions, while the bound functions raise an error for it
    // through ArrayData.
    return A.IsArray() ? int32_t(A.ArrayData().Bounds.size()) : 0;
}

int32_t VarArrayLowBound(const Variant& A, int32_t Dim) {
    const auto& bounds = A.ArrayData().Bounds;
    // Dimensions are counted from 1, hence the subtraction when the vector is read.
    if (Dim < 1 || Dim > int32_t(bounds.size()))
        throw EVariantBadIndexError(SVarArrayBounds);
    return bounds[size_t(Dim - 1)].LowBound;
}

int32_t VarArrayHighBound(const Variant& A, int32_t Dim) {
    const auto& bounds = A.ArrayData().Bounds;
    if (Dim < 1 || Dim > int32_t(bounds.size()))
        throw EVariantBadIndexError(SVarArrayBounds);
    const auto& b = bounds[size_t(Dim - 1)];
    // For an empty dimension this is the low bound minus 1, so a loop from low to high runs zero
    // times.
    return b.LowBound + b.ElementCount - 1;
}

size_t Variant::ElementOffset(TIndices Indices) const {
    const TVarArray& data = ArrayData();
    // The counts must agree before the loop, which moves through the bounds in step with the
    // indices and has no end check of its own.
    if (Indices.size() != data.Bounds.size())
        throw EVariantBadIndexError(SVarArrayBounds);
    // The first index runs fastest, so that a new high bound of the last dimension only
    // grows or cuts the element vector.
    size_t offset = 0, stride = 1;
    auto bound = data.Bounds.begin();
    for (int32_t index : Indices) {
        // Each index is checked by itself, since one that is too large could still land on a valid
        // element of another row. With the bounds 0..2 and 1..4, the indices (2, 3) give 2 * 1 + 2
        // * 3 = 8.
        int64_t pos = int64_t(index) - bound->LowBound;
        if (pos < 0 || pos >= bound->ElementCount)
            throw EVariantBadIndexError(SVarArrayBounds);
        offset += size_t(pos) * stride;
        stride *= size_t(bound->ElementCount);
        ++bound;
    }
    return offset;
}

Variant Variant::GetElement(TIndices Indices) const {
    return ArrayData().Elements[ElementOffset(Indices)];
}

void Variant::PutElement(TIndices Indices, const Variant& Value) {
    // The index check and the conversion both come before the block is touched, so a failure
    // leaves the array as it was and still shared.
    size_t offset = ElementOffset(Indices);
    TVarType elementType = FVType & varTypeMask;
    // Taking a copy first also covers an array stored into itself: the copy raises the use count,
    // the block is duplicated below, and the element keeps the old block, so no ownership cycle
    // arises.
    Variant converted = elementType == varVariant ? Value : VarAsType(Value, elementType);
    auto& data = std::get<std::shared_ptr<TVarArray>>(FValue);
    // Copies share the elements until one of them changes.
    if (data.use_count() > 1)
        data = std::make_shared<TVarArray>(*data);
    data->Elements[offset] = std::move(converted);
}

void VarArrayRedim(Variant& A, int32_t HighBound) {
    // current and last refer into the block that A holds now, so A.FValue may be replaced only
    // when they are no longer needed.
    const Variant::TVarArray& current = A.ArrayData();
    const auto& last = current.Bounds.back();
    int64_t count = int64_t(HighBound) - last.LowBound + 1;
    if (count < 0)
        throw EVariantInvalidArgError(SVarArrayCreate);
    // A slice is the number of elements for one step of the last dimension: 12 elements in bounds
    // of 3 by 4 make 3. Raising the last count to 6 then needs 18 elements.
    size_t slice = current.Elements.size() / size_t(std::max(last.ElementCount, 1));
    // With an empty last dimension there are no elements to divide, so the slice is the product of
    // the other counts. It is 0 if one of those is empty too, which the limit check below must not
    // divide by.
    if (last.ElementCount == 0) {
        slice = 1;
        for (size_t i = 0; i + 1 < current.Bounds.size(); ++i)
            slice *= size_t(current.Bounds[i].ElementCount);
    }
    if (count > 0 && slice > 0 && size_t(count) > size_t(std::numeric_limits<int32_t>::max()) / slice)
        throw EVariantInvalidArgError(SVarArrayCreate);
    // Working on a copy leaves other variants that share the old block unchanged, and A itself as
    // well if an allocation fails.
    auto data = std::make_shared<Variant::TVarArray>(current);
    data->Bounds.back().ElementCount = int32_t(count);
    // Existing elements keep their positions because only the slowest index changes; added ones
    // get the starting value of the element type.
    data->Elements.resize(slice * size_t(count), emptyElement(A.FVType & varTypeMask));
    A.FValue = std::move(data);
}

} // namespace vcl
