// The shared vocabulary of the database framework: the enumerations exchanged by providers,
// the metadata model, the schema readers, filters and business objects (their ordinals are
// streamed and persisted, so they are fixed), the exception for a row another user changed,
// the field classes every data set of the program uses for time stamps and formatted BCD,
// and the conversions between BCD numbers, field texts and statement parameters.
//
// Machine texts (BcdToFieldStr, parameter texts) always use "." and no grouping; only display
// formats and typed input follow the program's settings.
#pragma once

#include "platform/vcl/DB.h"
#include "platform/vcl/FMTBcd.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/SqlTimSt.h"
#include "platform/vcl/SysUtils.h"

#include <cstdint>
#include <string>
#include <string_view>

enum TDBaseType : uint8_t { dbtFirebird = 0, dbtInterbase = 1, dbtMySQL = 2, dbtPostgreSQL = 3 };

enum TDVFieldTypes : uint8_t {
    dvftNone = 0,
    dvftBlob = 1,
    dvftChar = 2,
    dvftDate = 3,
    dvftDecimal = 4,
    dvftDouble = 5,
    dvftFloat = 6,
    dvftInteger = 7,
    dvftMemo = 8,
    dvftNumeric = 9,
    dvftSmallint = 10,
    dvftTime = 11,
    dvftTimestamp = 12,
    dvftVarchar = 13,
    dvftBoolean = 14,
    dvftBigInt = 15,
};

enum TDVKeyTypes : uint8_t {
    ktNone = 0,
    ktPrimaryKey = 1,
    ktForeignKey = 2,
    ktUnique = 3,
    ktNotNull = 4,
    ktInternal = 5,
};

enum TDVReferenceRules : uint8_t { rrNone = 0, rrCascade = 1, rrSetNull = 2, rrSetDefault = 3 };

enum TDVTriggerType : uint8_t {
    ttNone = 0,
    ttBeforeDelete = 1,
    ttAfterDelete = 2,
    ttBeforeInsert = 3,
    ttAfterInsert = 4,
    ttBeforeUpdate = 5,
    ttAfterUpdate = 6,
};
using TDVTriggerTypes = vcl::TSet<TDVTriggerType>;

enum TModellerFilterType : uint8_t {
    mftNone = 0,
    mftBoolean = 1,
    mftInteger = 2,
    mftString = 3,
    mftSimpleString = 4,
    mftGEBcd = 5,
    mftLEBcd = 6,
    mftGEDate = 7,
    mftLEDate = 8,
    mftIntBoolean = 9,
};

enum TFilterQueryUpperTrim : uint8_t { fqutNone = 0, fqutTrim = 1, fqutUpper = 2, fqutTrimUpper = 3 };
enum TFilterParamUpperTrim : uint8_t { fputNone = 0, fputTrim = 1, fputUpper = 2, fputTrimUpper = 3 };

enum TDVVerwendungszweck : uint8_t {
    vzNone = 0,
    vzVZBLMenge = 1,
    vzVZBLPreis = 2,
    vzVZBLGPreis = 3,
    vzDate = 4,
    vzDateTime = 5,
    vzTime = 6,
    vzVZBLGewicht = 7,
};

// An update changed no row because another user had changed it.
class EDSChangedException : public vcl::Exception {
public:
    EDSChangedException() : vcl::Exception("Dataset changed") {}
    using vcl::Exception::Exception;
};

// A time-stamp field that never raises on a stored value that is no date (a MariaDB zero
// date, an ALLOW_INVALID_DATES value, PostgreSQL's infinity): such a value reads as 0, Null,
// the null stamp or empty text. The stored parts themselves stay untouched, so a row written
// back keeps what the server holds.
class TDVSQLTimeStampField : public vcl::TSQLTimeStampField {
public:
    explicit TDVSQLTimeStampField(vcl::TComponent* AOwner) : vcl::TSQLTimeStampField(AOwner) {}

    // The stored parts; false when the field is null.
    virtual bool GetStamp(vcl::TSQLTimeStamp& Stamp) const;
    virtual bool IsValidStamp(const vcl::TSQLTimeStamp& Stamp) const;

protected:
    vcl::TDateTime GetAsDateTime() const override;
    vcl::TSQLTimeStamp GetAsSQLTimeStamp() const override;
    vcl::Variant GetAsVariant() const override;
    std::string GetText(bool DisplayText) const override;
};

// A formatted-BCD field whose float writes carry no floating-point noise beyond its Size.
class TDVFmtBcdField : public vcl::TFMTBCDField {
public:
    explicit TDVFmtBcdField(vcl::TComponent* AOwner) : vcl::TFMTBCDField(AOwner) {}

    void SetAsFloat(double Value) override;

    // The field's text of a value: six places, every value (zero too) formatted.
    static std::string BcdToFieldStr(const vcl::TBcd& Value);
};

// The value at `Places` decimals, halves rounded away from zero (2.345 -> 2.35, -2.345 -> -2.35).
vcl::TBcd MyRound(const vcl::TBcd& Value, int Places);
// The text of a value for parameters and filters: six places, "0" for a value that is zero
// at six places.
std::string BcdToFieldStr(const vcl::TBcd& Value);
// The value rounds to zero at six places (0.0000004 is zero, 0.0000005 is not).
bool IsZero(const vcl::TBcd& Value);
// Puts a value into a parameter as formatted BCD (the UniDAC family takes the type first).
void BcdToParam(vcl::TParam* Param, const vcl::TBcd& Value);
// Empty text gives zero; a text that is no number gives zero and an entry in the diagnosis log.
vcl::TBcd FieldStrToBcd(const std::string& Text);
// Empty or unreadable text gives `Default`; the settings' thousands separators are removed and
// their decimal separator read as the point.
vcl::TBcd FmtStrToBcdDef(const std::string& Text, const vcl::TBcd& Default);

// Enters the two field classes as the process-wide default field classes for time-stamp and
// formatted-BCD columns; the program calls it at start, before any data set opens.
void DVDBTypesInitialization();
