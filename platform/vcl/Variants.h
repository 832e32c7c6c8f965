// The class library's variant: one value type for fields, parameters and variant arrays,
// with the library's type codes and conversions.
#pragma once

#include "platform/vcl/SysUtils.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vcl {

using TVarType = uint16_t;

constexpr TVarType varEmpty = 0x0000;
constexpr TVarType varNull = 0x0001;
constexpr TVarType varSmallint = 0x0002;
constexpr TVarType varInteger = 0x0003;
constexpr TVarType varSingle = 0x0004;
constexpr TVarType varDouble = 0x0005;
constexpr TVarType varCurrency = 0x0006;
constexpr TVarType varDate = 0x0007;
constexpr TVarType varOleStr = 0x0008;
constexpr TVarType varBoolean = 0x000B;
constexpr TVarType varVariant = 0x000C;
constexpr TVarType varShortInt = 0x0010;
constexpr TVarType varByte = 0x0011;
constexpr TVarType varWord = 0x0012;
constexpr TVarType varLongWord = 0x0013;
constexpr TVarType varInt64 = 0x0014;
constexpr TVarType varUInt64 = 0x0015;
constexpr TVarType varString = 0x0100;
constexpr TVarType varTypeMask = 0x0FFF;
constexpr TVarType varArray = 0x2000;

class EVariantError : public Exception {
public:
    using Exception::Exception;
};
// A value that has no form in the asked type ("abc" as an integer, Null as a text).
class EVariantTypeCastError : public EVariantError {
public:
    using EVariantError::EVariantError;
};
// A value outside the range of the asked type.
class EVariantOverflowError : public EVariantError {
public:
    using EVariantError::EVariantError;
};
// An array index outside the bounds, or the wrong number of indices.
class EVariantBadIndexError : public EVariantError {
public:
    using EVariantError::EVariantError;
};
// An array operation on a value that is no array, or bad bounds or element type.
class EVariantInvalidArgError : public EVariantError {
public:
    using EVariantError::EVariantError;
};
// Values that cannot be compared.
class EVariantInvalidOpError : public EVariantError {
public:
    using EVariantError::EVariantError;
};

enum TVariantRelationship { vrEqual, vrLessThan, vrGreaterThan, vrNotEqual };

// A value with a type code. Copies are independent values (arrays included). Integer
// kinds keep their code (varSmallint, varByte, ...); varString holds Windows-1252 text,
// varOleStr wide text; varCurrency holds a fixed-point value with four decimals.
class Variant {
public:
    // One index per dimension of an array.
    using TIndices = std::span<const int32_t>;

    Variant() = default;
    Variant(bool v) : FVType(varBoolean), FValue(int64_t(v)) {}
    // A character is a one-character text.
    Variant(char v) : FVType(varString), FValue(std::string(1, v)) {}
    Variant(signed char v) : FVType(varShortInt), FValue(int64_t(v)) {}
    Variant(unsigned char v) : FVType(varByte), FValue(int64_t(v)) {}
    Variant(short v) : FVType(varSmallint), FValue(int64_t(v)) {}
    Variant(unsigned short v) : FVType(varWord), FValue(int64_t(v)) {}
    Variant(int v) : FVType(varInteger), FValue(int64_t(v)) {}
    Variant(unsigned int v) : FVType(varLongWord), FValue(int64_t(v)) {}
    Variant(long v) : FVType(varInt64), FValue(int64_t(v)) {}
    Variant(long long v) : FVType(varInt64), FValue(int64_t(v)) {}
    Variant(unsigned long v) : FVType(varUInt64), FValue(uint64_t(v)) {}
    Variant(unsigned long long v) : FVType(varUInt64), FValue(uint64_t(v)) {}
    Variant(float v) : FVType(varSingle), FValue(double(v)) {}
    Variant(double v) : FVType(varDouble), FValue(v) {}
    Variant(const char* v) : FVType(varString), FValue(std::string(v ? v : "")) {}
    Variant(std::string v) : FVType(varString), FValue(std::move(v)) {}
    Variant(std::string_view v) : FVType(varString), FValue(std::string(v)) {}
    Variant(std::u16string v) : FVType(varOleStr), FValue(std::move(v)) {}
    Variant(const char16_t* v) : FVType(varOleStr), FValue(std::u16string(v ? v : u"")) {}
    // No silent pointer-to-Boolean conversion.
    template <class T> Variant(T*) = delete;

    static Variant FromDateTime(TDateTime v);
    // The value rounded to four decimals; EVariantOverflowError outside the range.
    static Variant FromCurrency(double v);
    static Variant Null();

    TVarType VType() const { return FVType; }
    bool IsEmpty() const { return FVType == varEmpty; }
    bool IsNull() const { return FVType == varNull; }
    bool IsArray() const { return (FVType & varArray) != 0; }

    // Conversions. Empty gives 0, "" or false; Null and arrays raise
    // EVariantTypeCastError, as does a text that is no number; a value outside the
    // target's range raises EVariantOverflowError. Floating values round to the nearest
    // integer (halves to even); true is -1. Texts use the format settings.
    int32_t AsInteger() const;
    int64_t AsInt64() const;
    uint64_t AsUInt64() const;
    double AsDouble() const;
    TDateTime AsDateTime() const;
    // The currency value as a double.
    double AsCurrency() const;
    bool AsBoolean() const;
    // Booleans give "True"/"False", dates DateTimeToStr, floats FloatToStr.
    std::string AsString() const;
    std::u16string AsWideString() const;

    // Elements of a one-dimensional array, and of any array by a full index list.
    Variant operator[](int32_t Index) const { return GetElement({Index}); }
    Variant GetElement(std::initializer_list<int32_t> Indices) const {
        return GetElement(TIndices(Indices.begin(), Indices.size()));
    }
    Variant GetElement(TIndices Indices) const;
    // Converts Value to the array's element type (varVariant keeps it as it is).
    void PutElement(std::initializer_list<int32_t> Indices, const Variant& Value) {
        PutElement(TIndices(Indices.begin(), Indices.size()), Value);
    }
    void PutElement(TIndices Indices, const Variant& Value);

    // Equal type-aware values (see VarCompareValue); Null equals only Null.
    friend bool operator==(const Variant& A, const Variant& B);
    // Ordered comparison; EVariantInvalidOpError when one side is Null or an array.
    friend bool operator<(const Variant& A, const Variant& B);
    friend bool operator>(const Variant& A, const Variant& B) { return B < A; }
    friend bool operator<=(const Variant& A, const Variant& B) { return !(B < A); }
    friend bool operator>=(const Variant& A, const Variant& B) { return !(A < B); }

private:
    struct TVarArrayBound {
        int32_t LowBound;
        int32_t ElementCount;
    };
    struct TVarArray {
        std::vector<TVarArrayBound> Bounds;
        std::vector<Variant> Elements;
    };
    using TStorage = std::variant<std::monostate, int64_t, uint64_t, double, std::string, std::u16string,
                                  std::shared_ptr<TVarArray>>;

    friend Variant VarArrayCreate(std::initializer_list<int32_t> Bounds, TVarType VarType);
    friend int32_t VarArrayDimCount(const Variant& A);
    friend int32_t VarArrayLowBound(const Variant& A, int32_t Dim);
    friend int32_t VarArrayHighBound(const Variant& A, int32_t Dim);
    friend void VarArrayRedim(Variant& A, int32_t HighBound);
    friend Variant VarAsType(const Variant& V, TVarType VarType);
    friend TVariantRelationship VarCompareValue(const Variant& A, const Variant& B);

    const TVarArray& ArrayData() const;
    size_t ElementOffset(TIndices Indices) const;
    [[noreturn]] void CastError(TVarType To) const;
    [[noreturn]] void OverflowError(TVarType To) const;
    int64_t IntegerValue(TVarType To) const;

    TVarType FVType = varEmpty;
    TStorage FValue;
};

inline Variant Null() {
    return Variant::Null();
}
inline Variant Unassigned() {
    return Variant();
}

inline TVarType VarType(const Variant& V) {
    return V.VType();
}
inline bool VarIsEmpty(const Variant& V) {
    return V.IsEmpty();
}
inline bool VarIsNull(const Variant& V) {
    return V.IsNull();
}
// Empty or Null.
inline bool VarIsClear(const Variant& V) {
    return V.IsEmpty() || V.IsNull();
}
inline bool VarIsArray(const Variant& V) {
    return V.IsArray();
}
bool VarIsStr(const Variant& V);
bool VarIsOrdinal(const Variant& V);
bool VarIsFloat(const Variant& V);
bool VarIsNumeric(const Variant& V);
// The name of a type code ("Integer", "String", "Array Variant", ...).
std::string VarTypeAsText(TVarType VarType);

// Null gives the empty text (VarToStr) or Default (VarToStrDef); otherwise AsString.
std::string VarToStr(const Variant& V);
std::string VarToStrDef(const Variant& V, const std::string& Default);
TDateTime VarToDateTime(const Variant& V);
inline Variant VarFromDateTime(TDateTime DateTime) {
    return Variant::FromDateTime(DateTime);
}
// The value converted to another type code (a simple type, not an array).
Variant VarAsType(const Variant& V, TVarType VarType);
// Numbers compare by value, texts by the German collation (case kept), a text and a
// number as numbers, Empty as 0 or the empty text; Null equals Null and is vrNotEqual to
// everything else, as are arrays.
TVariantRelationship VarCompareValue(const Variant& A, const Variant& B);

// Variant arrays. Bounds are pairs of low and high bounds, one pair per dimension;
// elements start as the element type's empty value.
Variant VarArrayCreate(std::initializer_list<int32_t> Bounds, TVarType VarType);
// A one-dimensional varVariant array with bounds 0 to Count - 1.
Variant VarArrayOf(std::initializer_list<Variant> Values);
Variant VarArrayOf(const std::vector<Variant>& Values);
int32_t VarArrayDimCount(const Variant& A);
// Dimensions count from 1.
int32_t VarArrayLowBound(const Variant& A, int32_t Dim);
int32_t VarArrayHighBound(const Variant& A, int32_t Dim);
// A new high bound of the last dimension; elements are kept as far as they fit.
void VarArrayRedim(Variant& A, int32_t HighBound);
inline Variant VarArrayGet(const Variant& A, std::initializer_list<int32_t> Indices) {
    return A.GetElement(Indices);
}
inline void VarArrayPut(Variant& A, const Variant& Value, std::initializer_list<int32_t> Indices) {
    A.PutElement(Indices, Value);
}
// The same with indices counted at run time (one per dimension).
inline Variant VarArrayGet(const Variant& A, Variant::TIndices Indices) {
    return A.GetElement(Indices);
}
inline void VarArrayPut(Variant& A, const Variant& Value, Variant::TIndices Indices) {
    A.PutElement(Indices, Value);
}

} // namespace vcl
