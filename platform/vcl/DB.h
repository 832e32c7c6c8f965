// The class library's data-set layer: field types, the field family and its default classes,
// field definitions, parameters, and TDataSet with its state machine, event order and data
// events for data sources. A record is a row of exact values (db::Value): texts, bytes,
// integers, doubles, decimals and time stamps to the microsecond are held as they came.
// TDataSet leaves the storage of records to a core beneath it (DBBuffer).
#pragma once

#include "platform/db/Value.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/FMTBcd.h"
#include "platform/vcl/SqlTimSt.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/Variants.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace vcl {

class TDataSet;
class TDataSource;
class TDataLink;
class TField;

// One value per field of the data set, in the order of Fields.
using TRecordBuffer = std::vector<db::Value>;

enum TFieldType {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftParadoxOle,
    ftDBaseOle,
    ftTypedBinary,
    ftCursor,
    ftFixedChar,
    ftWideString,
    ftLargeint,
    ftADT,
    ftArray,
    ftReference,
    ftDataSet,
    ftOraBlob,
    ftOraClob,
    ftVariant,
    ftInterface,
    ftIDispatch,
    ftGuid,
    ftTimeStamp,
    ftFMTBcd,
    ftFixedWideChar,
    ftWideMemo,
};
constexpr int FieldTypeCount = ftWideMemo + 1;

// The type's name as messages show it ("String", "Integer", "FMTBcd", ...).
const char* FieldTypeName(TFieldType Type);
// The kind of value a field of the type stores, Null for the types no field can hold.
db::Value::Kind FieldStorageKind(TFieldType Type);

enum TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };

enum TDataSetState {
    dsInactive,
    dsBrowse,
    dsEdit,
    dsInsert,
    dsSetKey,
    dsCalcFields,
    dsFilter,
    dsNewValue,
    dsOldValue,
    dsCurValue,
    dsBlockRead,
    dsInternalCalc,
    dsOpening,
};

enum TDataEvent {
    deFieldChange,
    deRecordChange,
    deDataSetChange,
    deDataSetScroll,
    deLayoutChange,
    deUpdateRecord,
    deUpdateState,
    deCheckBrowseMode,
    dePropertyChange,
    deFieldListChange,
    deFocusControl,
    deParentScroll,
    deConnectChange,
    deReconcileError,
    deDisabledStateChange,
};

enum TDataAction { daFail, daAbort, daRetry };
enum TUpdateStatus { usUnmodified, usModified, usInserted, usDeleted };
enum TUpdateKind { ukModify, ukInsert, ukDelete };
enum TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

// Sets of the class library as bit masks.
using TProviderFlags = uint8_t;
constexpr TProviderFlags pfInUpdate = 1 << 0;
constexpr TProviderFlags pfInWhere = 1 << 1;
constexpr TProviderFlags pfInKey = 1 << 2;
constexpr TProviderFlags pfHidden = 1 << 3;

using TLocateOptions = uint8_t;
constexpr TLocateOptions loCaseInsensitive = 1 << 0;
constexpr TLocateOptions loPartialKey = 1 << 1;

class EDatabaseError : public Exception {
public:
    using Exception::Exception;
};

// Raises EDatabaseError; with a component, its name goes before the message as the class
// library does it ("Query1: ...").
[[noreturn]] void DatabaseError(const std::string& Message, const TComponent* Component = nullptr);
[[noreturn]] void DatabaseErrorFmt(const TResStringRec& Message, std::initializer_list<TVarRec> Args,
                                   const TComponent* Component = nullptr);

using TDataSetNotifyEvent = std::function<void(TDataSet* DataSet)>;
using TDataSetErrorEvent = std::function<void(TDataSet* DataSet, EDatabaseError& E, TDataAction& Action)>;
using TFieldGetTextEvent = std::function<void(TField* Sender, std::string& Text, bool DisplayText)>;
using TFieldSetTextEvent = std::function<void(TField* Sender, const std::string& Text)>;

// ---------------------------------------------------------------------------------------
// Field classes. A class is named by a TFieldClass, which compares as the class itself and
// creates its objects; FieldClassOf<T>() gives it.

struct TFieldClassInfo {
    const std::type_info* Type;
    TField* (*Create)(TComponent* Owner);
    // The class's own name ("TIntegerField").
    std::string ClassName() const;
};
using TFieldClass = const TFieldClassInfo*;

template <class T> TFieldClass FieldClassOf() {
    static const TFieldClassInfo info{&typeid(T), [](TComponent* Owner) -> TField* { return new T(Owner); }};
    return &info;
}

// The process-wide table of the field class each field type gets when a data set creates
// its fields itself. A program replaces entries at start, before any data set opens.
std::array<TFieldClass, FieldTypeCount>& DefaultFieldClasses();

// ---------------------------------------------------------------------------------------
// TField: one column of a data set. Values are read from and written to the data set's
// active record; reading without a record gives null. Typed access that the field's type
// does not support raises EDatabaseError ("... als Typ ...").

class TField : public TComponent {
public:
    explicit TField(TComponent* AOwner);
    // Leaves the data set (closing it first when it is open).
    ~TField() override;

    TDataSet* DataSet() const { return FDataSet; }
    // Attaches the field to the end of the data set's fields; the data set must be closed.
    void SetDataSet(TDataSet* ADataSet);
    const std::string& FieldName() const { return FFieldName; }
    void SetFieldName(const std::string& Value);
    // The field name while no label is set.
    std::string DisplayLabel() const { return FDisplayLabel.empty() ? FFieldName : FDisplayLabel; }
    void SetDisplayLabel(const std::string& Value) { FDisplayLabel = Value; }
    std::string DisplayName() const { return DisplayLabel(); }
    int32_t DisplayWidth() const;
    void SetDisplayWidth(int32_t Value) { FDisplayWidth = Value; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value) { FVisible = Value; }
    int32_t Size() const { return FSize; }
    virtual void SetSize(int32_t Value);
    TFieldType DataType() const { return FDataType; }
    TFieldKind FieldKind() const { return FFieldKind; }
    void SetFieldKind(TFieldKind Value);
    bool Calculated() const { return FFieldKind == fkCalculated; }
    // The 1-based number of the column the field reads, 0 while closed or calculated.
    int32_t FieldNo() const { return FFieldNo; }
    // The position among the data set's fields, -1 without data set.
    int32_t Index() const;
    TProviderFlags ProviderFlags() const { return FProviderFlags; }
    void SetProviderFlags(TProviderFlags Value) { FProviderFlags = Value; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value) { FReadOnly = Value; }
    bool Required() const { return FRequired; }
    void SetRequired(bool Value) { FRequired = Value; }
    // Bytes of the class library's record buffer for the type (strings Size + 1, blobs 0).
    virtual int32_t DataSize() const;
    // Not read-only, and the data set can be changed (or the field is calculated).
    bool CanModify() const;

    bool IsNull() const;
    void Clear();

    std::string AsString() const { return GetAsString(); }
    int32_t AsInteger() const { return GetAsInteger(); }
    int64_t AsLargeInt() const { return GetAsLargeInt(); }
    double AsFloat() const { return GetAsFloat(); }
    TBcd AsBCD() const { return GetAsBCD(); }
    TDateTime AsDateTime() const { return GetAsDateTime(); }
    TSQLTimeStamp AsSQLTimeStamp() const { return GetAsSQLTimeStamp(); }
    bool AsBoolean() const { return GetAsBoolean(); }
    std::string AsBytes() const { return GetAsBytes(); }
    Variant AsVariant() const { return GetAsVariant(); }
    Variant Value() const { return GetAsVariant(); }

    virtual void SetAsString(const std::string& Value);
    virtual void SetAsInteger(int32_t Value);
    virtual void SetAsLargeInt(int64_t Value);
    virtual void SetAsFloat(double Value);
    virtual void SetAsBCD(const TBcd& Value);
    virtual void SetAsDateTime(TDateTime Value);
    virtual void SetAsSQLTimeStamp(const TSQLTimeStamp& Value);
    virtual void SetAsBoolean(bool Value);
    virtual void SetAsBytes(const std::string& Value);
    // Null and Empty clear the field.
    virtual void SetAsVariant(const Variant& Value);
    void SetValue(const Variant& Value) { SetAsVariant(Value); }

    // The value the record had when it was read (or last applied); Null for a new record.
    Variant OldValue() const;

    // Text for editing and for display: OnGetText when assigned, else GetText.
    std::string Text() const;
    std::string DisplayText() const;
    // Writing Text: OnSetText when assigned, else SetText.
    void SetEditText(const std::string& Value);

    TFieldGetTextEvent OnGetText;
    TFieldSetTextEvent OnSetText;

    // The stored value itself (null without a record), and the checked write of one.
    const db::Value& StoredValue() const;
    void SetStoredValue(db::Value Value);

protected:
    void SetDataType(TFieldType Value) { FDataType = Value; }

    virtual std::string GetAsString() const;
    virtual int32_t GetAsInteger() const;
    virtual int64_t GetAsLargeInt() const;
    virtual double GetAsFloat() const;
    virtual TBcd GetAsBCD() const;
    virtual TDateTime GetAsDateTime() const;
    virtual TSQLTimeStamp GetAsSQLTimeStamp() const;
    virtual bool GetAsBoolean() const;
    virtual std::string GetAsBytes() const;
    virtual Variant GetAsVariant() const;
    virtual std::string GetText(bool DisplayText) const;
    virtual void SetText(const std::string& Value);

    [[noreturn]] void AccessError(const char* TypeName) const;
    [[noreturn]] void ValueError(const TResStringRec& Message, const std::string& Value) const;

private:
    friend class TDataSet;
    friend class TFields;

    TDataSet* FDataSet = nullptr;
    std::string FFieldName;
    std::string FDisplayLabel;
    int32_t FDisplayWidth = 0;
    bool FVisible = true;
    int32_t FSize = 0;
    TFieldType FDataType = ftUnknown;
    TFieldKind FFieldKind = fkData;
    int32_t FFieldNo = 0;
    TProviderFlags FProviderFlags = pfInUpdate | pfInWhere;
    bool FReadOnly = false;
    bool FRequired = false;
    int32_t FSlot = -1; // position in the record while the data set is open
};

// Texts. A fixed-width field (FixedChar, CHAR columns) reads without its trailing blanks.
// A text longer than Size is kept whole: the database, not the field, decides about it.
class TStringField : public TField {
public:
    explicit TStringField(TComponent* AOwner);
    bool FixedChar() const { return DataType() == ftFixedChar; }
    void SetFixedChar(bool Value);
    int32_t DataSize() const override { return Size() + 1; }
    void SetAsString(const std::string& Value) override;
    void SetAsInteger(int32_t Value) override;
    void SetAsLargeInt(int64_t Value) override;
    void SetAsFloat(double Value) override;
    void SetAsBCD(const TBcd& Value) override;
    void SetAsDateTime(TDateTime Value) override;
    void SetAsBoolean(bool Value) override;
    void SetAsVariant(const Variant& Value) override;

protected:
    std::string GetAsString() const override;
    int32_t GetAsInteger() const override;
    int64_t GetAsLargeInt() const override;
    double GetAsFloat() const override;
    TBcd GetAsBCD() const override;
    TDateTime GetAsDateTime() const override;
    TSQLTimeStamp GetAsSQLTimeStamp() const override;
    bool GetAsBoolean() const override;
    Variant GetAsVariant() const override;
};

// Texts are 8-bit throughout; the wide kinds are the same field.
class TWideStringField : public TStringField {
public:
    explicit TWideStringField(TComponent* AOwner);
};

// Numbers: DisplayFormat and EditFormat take the format of FormatFloat.
class TNumericField : public TField {
public:
    explicit TNumericField(TComponent* AOwner) : TField(AOwner) {}
    const std::string& DisplayFormat() const { return FDisplayFormat; }
    void SetDisplayFormat(const std::string& Value) { FDisplayFormat = Value; }
    const std::string& EditFormat() const { return FEditFormat; }
    void SetEditFormat(const std::string& Value) { FEditFormat = Value; }

protected:
    // The format for Text or DisplayText, empty for the plain form.
    const std::string& FormatFor(bool DisplayText) const;
    std::string GetText(bool DisplayText) const override;

private:
    std::string FDisplayFormat;
    std::string FEditFormat;
};

// The storage of whole numbers that the integer classes share; a value outside the type's
// range is refused.
class TWholeNumberField : public TNumericField {
public:
    TWholeNumberField(TComponent* AOwner, TFieldType Type, int64_t MinRange, int64_t MaxRange);
    void SetAsString(const std::string& Value) override;
    void SetAsInteger(int32_t Value) override { SetAsLargeInt(Value); }
    void SetAsLargeInt(int64_t Value) override;
    void SetAsFloat(double Value) override;
    void SetAsBCD(const TBcd& Value) override;
    void SetAsVariant(const Variant& Value) override;

protected:
    std::string GetAsString() const override;
    int32_t GetAsInteger() const override;
    int64_t GetAsLargeInt() const override;
    double GetAsFloat() const override;
    TBcd GetAsBCD() const override;

private:
    int64_t FMinRange;
    int64_t FMaxRange;
};

class TIntegerField : public TWholeNumberField {
public:
    explicit TIntegerField(TComponent* AOwner);
    int32_t DataSize() const override { return 4; }

protected:
    TIntegerField(TComponent* AOwner, TFieldType Type, int64_t MinRange, int64_t MaxRange)
        : TWholeNumberField(AOwner, Type, MinRange, MaxRange) {}
    Variant GetAsVariant() const override;
};

class TSmallintField : public TIntegerField {
public:
    explicit TSmallintField(TComponent* AOwner);
    int32_t DataSize() const override { return 2; }

protected:
    Variant GetAsVariant() const override;
};

class TLargeintField : public TWholeNumberField {
public:
    explicit TLargeintField(TComponent* AOwner);
    int32_t DataSize() const override { return 8; }

protected:
    Variant GetAsVariant() const override;
};

class TFloatField : public TNumericField {
public:
    explicit TFloatField(TComponent* AOwner);
    int32_t DataSize() const override { return 8; }
    int32_t Precision() const { return FPrecision; }
    void SetPrecision(int32_t Value) { FPrecision = Value; }
    void SetAsString(const std::string& Value) override;
    void SetAsInteger(int32_t Value) override { SetAsFloat(Value); }
    void SetAsLargeInt(int64_t Value) override { SetAsFloat(double(Value)); }
    void SetAsFloat(double Value) override;
    void SetAsBCD(const TBcd& Value) override { SetAsFloat(BcdToDouble(Value)); }
    void SetAsVariant(const Variant& Value) override;

protected:
    std::string GetAsString() const override;
    int32_t GetAsInteger() const override;
    int64_t GetAsLargeInt() const override;
    double GetAsFloat() const override;
    TBcd GetAsBCD() const override;
    Variant GetAsVariant() const override;
    std::string GetText(bool DisplayText) const override;

private:
    int32_t FPrecision = 15;
};

// Exact decimals, the storage both BCD classes share. Size is the number of places: a
// value is stored rounded to it (half away from zero); Precision is the number of digits.
class TDecimalField : public TNumericField {
public:
    TDecimalField(TComponent* AOwner, TFieldType Type, int32_t DefaultSize);
    int32_t DataSize() const override { return 34; }
    int32_t Precision() const { return FPrecision; }
    void SetPrecision(int32_t Value) { FPrecision = Value; }
    void SetAsString(const std::string& Value) override;
    void SetAsInteger(int32_t Value) override { SetAsBCD(IntegerToBcd(Value)); }
    void SetAsLargeInt(int64_t Value) override { SetAsBCD(IntegerToBcd(Value)); }
    // The double as written with 17 significant digits, rounded to Size places.
    void SetAsFloat(double Value) override;
    void SetAsBCD(const TBcd& Value) override;
    void SetAsVariant(const Variant& Value) override;

protected:
    std::string GetAsString() const override;
    int32_t GetAsInteger() const override;
    int64_t GetAsLargeInt() const override;
    double GetAsFloat() const override;
    TBcd GetAsBCD() const override;
    Variant GetAsVariant() const override;

private:
    int32_t FPrecision = 15;
};

class TFMTBCDField : public TDecimalField {
public:
    explicit TFMTBCDField(TComponent* AOwner) : TDecimalField(AOwner, ftFMTBcd, 8) {}
};

// Its variant is a currency value.
class TBCDField : public TDecimalField {
public:
    explicit TBCDField(TComponent* AOwner) : TDecimalField(AOwner, ftBCD, 4) {}

protected:
    Variant GetAsVariant() const override;
};

// "True" and "False" by default; DisplayValues "yes;no" sets the two texts.
class TBooleanField : public TField {
public:
    explicit TBooleanField(TComponent* AOwner);
    int32_t DataSize() const override { return 2; }
    std::string DisplayValues() const { return FTrueText + ";" + FFalseText; }
    void SetDisplayValues(const std::string& Value);
    // A prefix of either text (case ignored) is taken; the empty text clears.
    void SetAsString(const std::string& Value) override;
    void SetAsBoolean(bool Value) override;
    void SetAsVariant(const Variant& Value) override;

protected:
    std::string GetAsString() const override;
    bool GetAsBoolean() const override;
    Variant GetAsVariant() const override;

private:
    std::string FTrueText = "True";
    std::string FFalseText = "False";
};

// Date and time of day. The value is kept to the microsecond, so a server's time stamp read
// into a date-time field is written back unchanged.
class TDateTimeField : public TField {
public:
    explicit TDateTimeField(TComponent* AOwner);
    int32_t DataSize() const override { return 8; }
    const std::string& DisplayFormat() const { return FDisplayFormat; }
    void SetDisplayFormat(const std::string& Value) { FDisplayFormat = Value; }
    void SetAsString(const std::string& Value) override;
    void SetAsFloat(double Value) override { SetAsDateTime(Value); }
    void SetAsDateTime(TDateTime Value) override;
    void SetAsSQLTimeStamp(const TSQLTimeStamp& Value) override;
    void SetAsVariant(const Variant& Value) override;

protected:
    std::string GetAsString() const override;
    double GetAsFloat() const override { return GetAsDateTime(); }
    TDateTime GetAsDateTime() const override;
    TSQLTimeStamp GetAsSQLTimeStamp() const override;
    Variant GetAsVariant() const override;
    std::string GetText(bool DisplayText) const override;

private:
    std::string FDisplayFormat;
};

class TDateField : public TDateTimeField {
public:
    explicit TDateField(TComponent* AOwner);
    int32_t DataSize() const override { return 4; }
};

class TTimeField : public TDateTimeField {
public:
    explicit TTimeField(TComponent* AOwner);
    int32_t DataSize() const override { return 4; }
};

// The SQL time stamp, stored as its parts. Reading a stamp that is no date as a date-time
// raises EConvertError; the parts themselves (AsSQLTimeStamp) are given as they are.
class TSQLTimeStampField : public TField {
public:
    explicit TSQLTimeStampField(TComponent* AOwner);
    int32_t DataSize() const override { return 16; }
    const std::string& DisplayFormat() const { return FDisplayFormat; }
    void SetDisplayFormat(const std::string& Value) { FDisplayFormat = Value; }
    void SetAsString(const std::string& Value) override;
    void SetAsFloat(double Value) override { SetAsDateTime(Value); }
    void SetAsDateTime(TDateTime Value) override;
    void SetAsSQLTimeStamp(const TSQLTimeStamp& Value) override;
    void SetAsVariant(const Variant& Value) override;

protected:
    // The stored parts; false when the field is null.
    bool GetValue(TSQLTimeStamp& Value) const;

    std::string GetAsString() const override;
    double GetAsFloat() const override { return GetAsDateTime(); }
    TDateTime GetAsDateTime() const override;
    TSQLTimeStamp GetAsSQLTimeStamp() const override;
    Variant GetAsVariant() const override;
    std::string GetText(bool DisplayText) const override;

private:
    std::string FDisplayFormat;
};

// Binary data; AsString gives the bytes as they are.
class TBlobField : public TField {
public:
    explicit TBlobField(TComponent* AOwner);
    int32_t DataSize() const override { return 0; }
    int32_t BlobSize() const;
    void SetAsString(const std::string& Value) override;
    void SetAsBytes(const std::string& Value) override;
    void SetAsVariant(const Variant& Value) override;

protected:
    std::string GetAsString() const override;
    std::string GetAsBytes() const override;
    Variant GetAsVariant() const override;
    // "(BLOB)" for display, "(Blob)" when empty; the content for editing.
    std::string GetText(bool DisplayText) const override;
};

class TMemoField : public TBlobField {
public:
    explicit TMemoField(TComponent* AOwner);

protected:
    std::string GetText(bool DisplayText) const override;
};

class TWideMemoField : public TMemoField {
public:
    explicit TWideMemoField(TComponent* AOwner);
};

// ---------------------------------------------------------------------------------------
// TFields: the fields of a data set in data-set order. Names compare case-insensitively.

class TFields : public TObject {
public:
    explicit TFields(TDataSet* ADataSet) : FDataSet(ADataSet) {}
    // Frees the fields still in the list.
    ~TFields() override;

    TDataSet* DataSet() const { return FDataSet; }
    int32_t Count() const { return int32_t(FList.size()); }
    TField* Fields(int32_t Index) const;
    TField* operator[](int32_t Index) const { return Fields(Index); }
    int32_t IndexOf(const TField* Field) const;
    TField* FindField(const std::string& FieldName) const;
    // EDatabaseError "Feld '...' nicht gefunden" when there is none.
    TField* FieldByName(const std::string& FieldName) const;

private:
    friend class TField;
    friend class TDataSet;
    void Add(TField* Field);
    void Remove(TField* Field);
    // Frees every field.
    void Clear();

    TDataSet* FDataSet;
    std::vector<TField*> FList;
};

// ---------------------------------------------------------------------------------------
// Field definitions: the columns a data set's source describes.

class TFieldDef : public TObject {
public:
    std::string Name;
    TFieldType DataType = ftUnknown;
    int32_t Size = 0;
    int32_t Precision = 0;
    bool Required = false;
    int32_t FieldNo = 0; // 1-based

    // The default field class of the type; EDatabaseError when there is none.
    TFieldClass FieldClass() const;
    // A field of FieldClass with the definition's name, size, precision and required flag,
    // attached to DataSet.
    TField* CreateField(TComponent* Owner, TDataSet* DataSet) const;
};

class TFieldDefs : public TObject {
public:
    int32_t Count() const { return int32_t(FItems.size()); }
    TFieldDef* Items(int32_t Index) const;
    TFieldDef* operator[](int32_t Index) const { return Items(Index); }
    // A new definition at the end, numbered by its position.
    TFieldDef* AddFieldDef();
    void Add(const std::string& Name, TFieldType DataType, int32_t Size = 0, bool Required = false);
    int32_t IndexOf(const std::string& Name) const;
    // EDatabaseError when there is no definition of that name.
    TFieldDef* Find(const std::string& Name) const;
    void Clear() { FItems.clear(); }
    void Assign(const TFieldDefs& Source);

private:
    std::vector<std::unique_ptr<TFieldDef>> FItems;
};

// ---------------------------------------------------------------------------------------
// Parameters of a statement. A parameter holds its type and an exact value; setting a
// typed value (AsString, AsInteger, ...) sets the type too, setting DataType converts the
// value held (and clears it when it does not convert).

class TParams;

class TParam : public TPersistent {
public:
    explicit TParam(TParams* Collection = nullptr) : FCollection(Collection) {}

    TParams* Collection() const { return FCollection; }
    const std::string& Name() const { return FName; }
    void SetName(const std::string& Value) { FName = Value; }
    TFieldType DataType() const { return FDataType; }
    virtual void SetDataType(TFieldType Value);
    TParamType ParamType() const { return FParamType; }
    void SetParamType(TParamType Value) { FParamType = Value; }
    int32_t Size() const { return FSize; }
    void SetSize(int32_t Value) { FSize = Value; }
    int32_t Precision() const { return FPrecision; }
    void SetPrecision(int32_t Value) { FPrecision = Value; }
    int32_t NumericScale() const { return FNumericScale; }
    void SetNumericScale(int32_t Value) { FNumericScale = Value; }
    // A value was given (also Null through Clear after a value); statements refuse to run
    // with a parameter that never got one.
    bool Bound() const { return FBound; }
    void SetBound(bool Value) { FBound = Value; }
    bool IsNull() const { return FData.IsNull(); }
    // Null, keeping the type and the bound flag.
    void Clear() { FData = db::Value(); }

    // Null and Empty clear the value and the bound flag. Without a type, the variant's
    // type gives one.
    Variant Value() const;
    virtual void SetValue(const Variant& Value);

    std::string AsString() const;
    virtual void SetAsString(const std::string& Value);
    int32_t AsInteger() const;
    void SetAsInteger(int32_t Value) { SetTyped(ftInteger, db::Value(int64_t(Value))); }
    int32_t AsSmallInt() const { return AsInteger(); }
    void SetAsSmallInt(int32_t Value) { SetTyped(ftSmallint, db::Value(int64_t(Value))); }
    int64_t AsLargeInt() const;
    void SetAsLargeInt(int64_t Value) { SetTyped(ftLargeint, db::Value(Value)); }
    double AsFloat() const;
    void SetAsFloat(double Value) { SetTyped(ftFloat, db::Value(Value)); }
    TBcd AsFMTBCD() const;
    void SetAsFMTBCD(const TBcd& Value) { SetTyped(ftFMTBcd, db::Value(Value)); }
    TBcd AsBCD() const { return AsFMTBCD(); }
    void SetAsBCD(const TBcd& Value) { SetTyped(ftBCD, db::Value(Value)); }
    TDateTime AsDateTime() const;
    void SetAsDateTime(TDateTime Value);
    void SetAsDate(TDateTime Value);
    void SetAsTime(TDateTime Value);
    TSQLTimeStamp AsSQLTimeStamp() const;
    void SetAsSQLTimeStamp(const TSQLTimeStamp& Value);
    bool AsBoolean() const;
    void SetAsBoolean(bool Value) { SetTyped(ftBoolean, db::Value(Value)); }
    std::string AsBlob() const { return AsString(); }
    void SetAsBlob(const std::string& Value) { SetTyped(ftBlob, db::Value(db::Bytes{Value})); }
    std::string AsMemo() const { return AsString(); }
    void SetAsMemo(const std::string& Value) { SetTyped(ftMemo, db::Value(Value)); }

    // The exact value as a statement binds it.
    const db::Value& Data() const { return FData; }
    // Sets type and value as they are; the value must be of the type's storage kind.
    void SetData(TFieldType DataType, db::Value Value);

    // Name, type, parameter type, sizes, value and bound flag of another parameter.
    void Assign(const TPersistent* Source) override;

protected:
    void SetTyped(TFieldType DataType, db::Value Value);

private:
    TParams* FCollection;
    std::string FName;
    TFieldType FDataType = ftUnknown;
    TParamType FParamType = ptUnknown;
    int32_t FSize = 0;
    int32_t FPrecision = 0;
    int32_t FNumericScale = 0;
    bool FBound = false;
    db::Value FData;
};

class TParams : public TPersistent {
public:
    explicit TParams(TPersistent* Owner = nullptr) : FOwner(Owner) {}

    TPersistent* Owner() const { return FOwner; }
    int32_t Count() const { return int32_t(FItems.size()); }
    TParam* Items(int32_t Index) const;
    TParam* operator[](int32_t Index) const { return Items(Index); }
    TParam* FindParam(const std::string& Value) const;
    // EDatabaseError "Parameter '...' nicht gefunden" when there is none.
    TParam* ParamByName(const std::string& Value) const;
    TParam* CreateParam(TFieldType FldType, const std::string& ParamName, TParamType ParamType);
    void Clear() { FItems.clear(); }
    // With DoCreate, the list becomes the parameters of the text, in order of their first
    // occurrence (quotes, comments and "::" casts are skipped); returns the names so found.
    std::vector<std::string> ParseSQL(const std::string& SQL, bool DoCreate);
    // The values (type, value, bound flag) of the parameters of the same names.
    void AssignValues(const TParams& Value);
    // Copies the whole list.
    void Assign(const TPersistent* Source) override;

protected:
    // The parameter class of the list.
    virtual std::unique_ptr<TParam> NewParam() { return std::make_unique<TParam>(this); }

private:
    TPersistent* FOwner;
    std::vector<std::unique_ptr<TParam>> FItems;
};

// ---------------------------------------------------------------------------------------
// TDataSet: the state machine over a record core. Every operation runs its events in the
// class library's order; the virtual event operations (DoAfterOpen, ...) raise them, so a
// descendant adds its own after the ordinary ones. Data sources learn of every change
// through data events unless the controls are disabled.

class TDataSet : public TComponent {
public:
    explicit TDataSet(TComponent* AOwner);
    // Frees the fields (persistent ones too). A descendant closes its core in its own
    // destructor; no events run while a data set is destroyed.
    ~TDataSet() override;

    bool Active() const { return FState != dsInactive; }
    virtual void SetActive(bool Value);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    TDataSetState State() const { return FState; }

    TFields* Fields() const { return FFields.get(); }
    TFieldDefs* FieldDefs() const { return FFieldDefs.get(); }
    int32_t FieldCount() const { return FFields->Count(); }
    TField* FindField(const std::string& FieldName) const { return FFields->FindField(FieldName); }
    TField* FieldByName(const std::string& FieldName) const { return FFields->FieldByName(FieldName); }
    // The fields were made from the field definitions at open (no persistent fields).
    bool DefaultFields() const { return FDefaultFields; }

    void First();
    void Last();
    void Next() { MoveBy(1); }
    void Prior() { MoveBy(-1); }
    // The number of records moved.
    int32_t MoveBy(int32_t Distance);
    bool Bof() const { return FBof; }
    bool Eof() const { return FEof; }
    bool IsEmpty() const;
    // -1 where the core does not know it (unidirectional data sets).
    int32_t RecordCount() const;
    // The 1-based position of the current record, -1 without one.
    int32_t RecNo() const;
    // Finds the first record whose KeyFields (separated by ";") hold KeyValues (a variant
    // array for several fields) and makes it current; false when none does.
    virtual bool Locate(const std::string& KeyFields, const Variant& KeyValues, TLocateOptions Options);

    void Edit();
    void Insert();
    void Append();
    void Post();
    void Cancel();
    void Delete();
    // In edit or insert state: posts a modified record, cancels an unmodified one.
    void CheckBrowseMode();
    // Asks the data links to write their pending edits into the record.
    void UpdateRecord();
    bool Modified() const { return FModified; }
    virtual bool CanModify() const { return true; }
    bool IsUniDirectional() const { return GetUniDirectional(); }
    bool AutoCalcFields() const { return FAutoCalcFields; }
    void SetAutoCalcFields(bool Value) { FAutoCalcFields = Value; }

    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return FDisableCount != 0; }

    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    TDataSetNotifyEvent OnNewRecord, OnCalcFields;
    TDataSetErrorEvent OnPostError, OnEditError, OnDeleteError;

    // What a provider asks of its source data set: the statement's parameters (none
    // by default), taking the client's values, and the command text the client sends.
    virtual TParams* PSGetParams() { return nullptr; }
    virtual void PSSetParams(const TParams& Params);
    virtual void PSSetCommandText(const std::string& CommandText) { (void)CommandText; }

    // Used by the fields: the active record's value of a field, and the checked write.
    const db::Value& FieldValue(const TField* Field) const;
    void SetFieldValue(TField* Field, db::Value Value);
    // The value of the field when the record was read or last applied; null when none.
    virtual db::Value OldFieldValue(const TField* Field) const;

protected:
    // The virtual event operations: each raises its event.
    virtual void DoBeforeOpen();
    virtual void DoAfterOpen();
    virtual void DoBeforeClose();
    virtual void DoAfterClose();
    virtual void DoBeforeInsert();
    virtual void DoAfterInsert();
    virtual void DoBeforeEdit();
    virtual void DoAfterEdit();
    virtual void DoBeforePost();
    virtual void DoAfterPost();
    virtual void DoBeforeCancel();
    virtual void DoAfterCancel();
    virtual void DoBeforeDelete();
    virtual void DoAfterDelete();
    virtual void DoBeforeScroll();
    virtual void DoAfterScroll();
    virtual void DoOnNewRecord();
    virtual void DoOnCalcFields();

    // The core. InternalOpen opens the source and fills FieldDefs (the data set then makes
    // and binds its fields and calls InternalOpenComplete); the cursor moves report whether
    // a record is there (a move that finds none leaves the cursor where it was).
    virtual void InternalOpen() = 0;
    virtual void InternalOpenComplete() {}
    virtual void InternalClose() = 0;
    virtual bool CursorFirst() = 0;
    virtual bool CursorLast() = 0;
    virtual bool CursorNext() = 0;
    virtual bool CursorPrior() = 0;
    // The stored record under the cursor (nullptr when there is none).
    virtual const TRecordBuffer* CursorRecord() const = 0;
    virtual int32_t CursorRecordCount() const = 0;
    virtual int32_t CursorRecNo() const = 0;
    virtual void CursorMoveTo(int32_t RecNo) = 0;
    // Stores the edited record: replaces the current one, or inserts it before it (at
    // the end for Append) and makes it current.
    virtual void InternalPost(const TRecordBuffer& Buffer, bool Inserting, bool Appending) = 0;
    // Removes the current record; the next one (else the previous one) becomes current.
    // Returns whether the removed one was the last.
    virtual bool InternalDelete() = 0;
    virtual void InternalEdit() {}
    virtual void InternalInsert() {}
    virtual void InternalCancel() {}
    virtual bool GetUniDirectional() const { return false; }

    // For the core while it loads: the slot of each field in a record, and a record's
    // value of a column converted to the field's storage.
    int32_t RecordSize() const { return FFields->Count(); }
    static db::Value ConvertForField(const TField* Field, const db::Value& Value);
    // Makes the fields from FieldDefs (when there are none) and binds every data field to
    // its definition by name; a data field without one raises "Feld ... nicht gefunden".
    void BindFields();
    // The definition index each slot reads from, -1 for calculated fields.
    const std::vector<int32_t>& SlotColumns() const { return FSlotColumns; }

    void DataEvent(TDataEvent Event, intptr_t Info = 0);
    void SetState(TDataSetState Value);
    void CheckActive() const;
    void CheckInactive() const;
    [[noreturn]] void UnidirectionalError() const;
    // Reads the current record anew from the core and tells the data sources.
    void Resync();
    // For the destructor of every concrete class: closes the core without events, with
    // the virtual operations of the class being destroyed.
    void DestroyCursor();

private:
    friend class TDataSource;
    friend class TField;

    void OpenCursor();
    void CloseCursor();
    void LoadCurrent();
    void CalculateFields();
    void BeginInsertAppend();
    void EndInsertAppend();
    void CheckCanModify() const;
    void CheckRequiredFields() const;
    void RunCheckedOperation(const std::function<void()>& Operation, const TDataSetErrorEvent& ErrorEvent);
    void DestroyDefaultFields();
    void AddDataSource(TDataSource* Source);
    void RemoveDataSource(TDataSource* Source);
    // Reads a field's old value through its own conversions (the state dsOldValue meanwhile).
    Variant ReadOldValue(const TField* Field, const std::function<Variant()>& Read);

    std::unique_ptr<TFields> FFields;
    std::unique_ptr<TFieldDefs> FFieldDefs;
    std::vector<int32_t> FSlotColumns;
    TDataSetState FState = dsInactive;
    // The active record: the current record's values, changed in place while editing.
    TRecordBuffer FBuffer;
    bool FHasRecord = false;
    bool FHasCalcFields = false;
    db::Value FOldValue;
    bool FBof = true;
    bool FEof = true;
    bool FModified = false;
    bool FDefaultFields = false;
    bool FAutoCalcFields = true;
    bool FInserting = false;
    bool FAppending = false;
    bool FBofBeforeInsert = true;
    bool FEofBeforeInsert = true;
    bool FDestroying = false;
    int32_t FDisableCount = 0;
    TDataSetState FDisableState = dsInactive;
    std::vector<TDataSource*> FDataSources;
};

// ---------------------------------------------------------------------------------------
// Data sources and data links: how controls and views follow a data set.

using TDataChangeEvent = std::function<void(TObject* Sender, TField* Field)>;

class TDataSource : public TComponent {
public:
    explicit TDataSource(TComponent* AOwner) : TComponent(AOwner) {}
    ~TDataSource() override;

    TDataSet* DataSet() const { return FDataSet; }
    void SetDataSet(TDataSet* ADataSet);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    TDataSetState State() const { return FDataSet && FEnabled ? FDataSet->State() : dsInactive; }

    TNotifyEvent OnStateChange;
    TDataChangeEvent OnDataChange;
    TNotifyEvent OnUpdateData;

private:
    friend class TDataSet;
    friend class TDataLink;
    void DataEvent(TDataEvent Event, intptr_t Info);

    TDataSet* FDataSet = nullptr;
    bool FEnabled = true;
    std::vector<TDataLink*> FDataLinks;
};

class TDataLink : public TPersistent {
public:
    TDataLink() = default;
    ~TDataLink() override;

    TDataSource* DataSource() const { return FDataSource; }
    void SetDataSource(TDataSource* ADataSource);
    TDataSet* DataSet() const { return FDataSource ? FDataSource->DataSet() : nullptr; }
    bool Active() const { return FActive; }
    bool Editing() const { return FEditing; }

protected:
    virtual void ActiveChanged() {}
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    virtual void DataSetScrolled(int32_t Distance) {
        (void)Distance;
        DataSetChanged();
    }
    virtual void RecordChanged(TField* Field) { (void)Field; }
    virtual void EditingChanged() {}
    virtual void LayoutChanged() { DataSetChanged(); }
    virtual void UpdateData() {}
    virtual void CheckBrowseMode() {}

private:
    friend class TDataSource;
    void DataEvent(TDataEvent Event, intptr_t Info);
    void UpdateState();

    TDataSource* FDataSource = nullptr;
    bool FActive = false;
    bool FEditing = false;
};

} // namespace vcl
