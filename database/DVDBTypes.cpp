/*
 * Provides field classes for time stamps and decimals, and conversions between decimals, texts and
 * parameters. The time-stamp getters test the parts before converting, so an impossible date gives
 * zero, null or an empty text rather than an error. Decimals written to parameters, or to fields
 * from a double, pass through a text of at most six decimal places. DVDBTypesInitialization enters
 * both classes in the default field class table.
 */
#include "database/DVDBTypes.h"

#include "database/diagnosysobj.h"
#include "platform/db/Uni.h"

#include <algorithm>

using vcl::TBcd;
using vcl::TDateTime;
using vcl::TSQLTimeStamp;

namespace {

bool DatePartsValid(const TSQLTimeStamp& s) {
    // The month is checked before DaysInAMonth uses it. 29 February passes for 2024 and fails for
    // 2023.
    return s.Year >= 1 && s.Year <= 9999 && s.Month >= 1 && s.Month <= 12 && s.Day >= 1 &&
           s.Day <= vcl::DaysInAMonth(uint16_t(s.Year), s.Month);
}

bool TimePartsValid(const TSQLTimeStamp& s) {
    return s.Hour <= 23 && s.Minute <= 59 && s.Second <= 59;
}

} // namespace

// ---------------------------------------------------------------------------------------
// TDVSQLTimeStampField

bool TDVSQLTimeStampField::GetStamp(TSQLTimeStamp& Stamp) const {
    return GetValue(Stamp);
}

// An all-zero date is accepted, alone or with a time, but a partly zero one such as 2024-00-00 is
// not.
bool TDVSQLTimeStampField::IsValidStamp(const TSQLTimeStamp& Stamp) const {
    if (Stamp.Year > 9999)
        return false;
    bool anyDate = Stamp.Year != 0 || Stamp.Month != 0 || Stamp.Day != 0;
    bool anyTime = Stamp.Hour != 0 || Stamp.Minute != 0 || Stamp.Second != 0;
    if (anyDate && !DatePartsValid(Stamp))
        return false;
    if (anyTime && !TimePartsValid(Stamp))
        return false;
    return true;
}

// Stricter than IsValidStamp: a zero date with the time 12:30 gives 0, so the time is dropped too.
TDateTime TDVSQLTimeStampField::GetAsDateTime() const {
    TSQLTimeStamp s;
    // Checked before converting: a result full of zero dates must not throw per cell.
    if (!GetStamp(s) || !DatePartsValid(s) || !TimePartsValid(s))
        return 0;
    try {
        return vcl::SQLTimeStampToDateTime(s);
    } catch (const vcl::EConvertError&) {
        return 0;
    }
}

TSQLTimeStamp TDVSQLTimeStampField::GetAsSQLTimeStamp() const {
    TSQLTimeStamp s;
    if (!GetStamp(s) || !IsValidStamp(s))
        return vcl::NullSQLTimeStamp;
    return s;
}

vcl::Variant TDVSQLTimeStampField::GetAsVariant() const {
    TSQLTimeStamp s;
    if (!GetStamp(s) || !IsValidStamp(s))
        return vcl::Null();
    try {
        return vcl::VarSQLTimeStampCreate(s);
    } catch (const vcl::EConvertError&) {
        return vcl::Null();
    }
}

// The time parts are tested as well, because GetAsDateTime would turn hour 25 into 0, which would
// then be shown as a date.
std::string TDVSQLTimeStampField::GetText(bool DisplayText) const {
    TSQLTimeStamp s;
    // Parts that form no date (a zero date too) have no text.
    if (!GetStamp(s) || !IsValidStamp(s) || !DatePartsValid(s))
        return {};
    std::string format = DisplayText ? DisplayFormat() : std::string();
    try {
        return vcl::FormatDateTime(format, GetAsDateTime());
    } catch (const vcl::EConvertError&) {
        return {};
    }
}

// ---------------------------------------------------------------------------------------
// TDVFmtBcdField

void TDVFmtBcdField::SetAsFloat(double Value) {
    int places = std::clamp(int(Size()), 0, TBcd::MaxDigits);
    // Within the class, BcdToFieldStr is the static member, which has no zero test, unlike the
    // free function, and rescales to six places whatever Size says.
    SetAsString(BcdToFieldStr(MyRound(TBcd::FromDouble(Value, places), places)));
}

std::string TDVFmtBcdField::BcdToFieldStr(const TBcd& Value) {
    return Value.Rescale(6).ToString();
}

// ---------------------------------------------------------------------------------------
// Conversions

TBcd MyRound(const TBcd& Value, int Places) {
    return Value.Rescale(Places);
}

bool IsZero(const TBcd& Value) {
    // Five at the seventh decimal, half a unit of the sixth: 0.0000004 counts as zero, 0.0000005
    // does not.
    static const TBcd half = TBcd::FromCoefficient(5, 7);
    TBcd magnitude = Value.Sign() < 0 ? -Value : Value;
    return magnitude < half;
}

std::string BcdToFieldStr(const TBcd& Value) {
    return IsZero(Value) ? std::string("0") : TDVFmtBcdField::BcdToFieldStr(Value);
}

void BcdToParam(vcl::TParam* Param, const TBcd& Value) {
    std::string text = BcdToFieldStr(Value);
    if (dynamic_cast<db::TUniParam*>(Param)) {
        Param->SetDataType(vcl::ftFMTBcd);
        Param->SetAsString(text);
    } else {
        Param->SetAsString(text);
        Param->SetDataType(vcl::ftFMTBcd);
    }
}

// An unreadable text is logged and gives the same result as an empty one, so callers cannot tell
// the two apart.
TBcd FieldStrToBcd(const std::string& Text) {
    if (Text.empty())
        return TBcd();
    try {
        return vcl::StrToBcd(Text);
    } catch (vcl::Exception& e) {
        DGS()->AddException(e, "FieldStrToBcd(" + Text + ")");
        return TBcd();
    }
}

TBcd FmtStrToBcdDef(const std::string& Text, const TBcd& Default) {
    if (Text.empty())
        return Default;
    const vcl::TFormatSettings& settings = vcl::FormatSettings();
    std::string plain;
    plain.reserve(Text.size());
    for (char c : Text) {
        // Both tests look at the source character, so with a dot for thousands and a comma for
        // decimals 1.234,50 becomes 1234.50 and the new dot is kept.
        if (c == settings.ThousandSeparator)
            continue;
        plain += c == settings.DecimalSeparator ? '.' : c;
    }
    TBcd value;
    // Unlike in FieldStrToBcd, a failure is not logged.
    return TBcd::TryParse(plain, value) ? value : Default;
}

void DVDBTypesInitialization() {
    auto& classes = vcl::DefaultFieldClasses();
    classes[vcl::ftTimeStamp] = vcl::FieldClassOf<TDVSQLTimeStampField>();
    classes[vcl::ftFMTBcd] = vcl::FieldClassOf<TDVFmtBcdField>();
}
