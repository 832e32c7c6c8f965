/*
 * Implements the data-access core: typed fields and parameters over stored values, the data set's
 * state machine, and the event chain to data-aware controls. Opening a data set binds its fields
 * to columns, then LoadCurrent copies the cursor's record into FBuffer; field getters and setters
 * work on that copy until Post hands it to InternalPost. FState decides what may be read or
 * written, so temporary states for calculated and old values are set and restored around the code
 * that needs them. Changes travel from TDataSet::DataEvent to its data sources, and from those to
 * their links.
 */
#include "platform/vcl/DB.h"

#include "platform/db/Params.h"
#include "platform/vcl/DBConsts.h"
#include "platform/win/CodePage.h"

#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vcl {

namespace {

using Kind = db::Value::Kind;

// Folds byte by byte through the code page 1252 mapping rather than the C locale, so the result
// doesn't depend on the process locale and the length stays the same.
std::string UpperName(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = char(win::CharUpper1252(static_cast<unsigned char>(c)));
    return out;
}

// Compares names without regard to case and without building copies. The mapping is one byte to
// one byte, so texts of different length can't match and are dropped first. Field, definition and
// parameter lookups all rest on this.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (win::CharUpper1252(static_cast<unsigned char>(a[i])) !=
            win::CharUpper1252(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Removes just the blank character; tabs and line ends stay. " ab " gives "ab", and a text of
// blanks alone gives an empty string, which many setters take as null.
std::string TrimBlanks(std::string_view s) {
    size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
    return b == std::string_view::npos ? std::string() : std::string(s.substr(b, e - b + 1));
}

// Conversions between the class library's date-time forms and the stored parts.
db::TimeStamp ToStored(const TSQLTimeStamp& ts) {
    // The parts are filled by position, so this order must follow the member order of
    // db::TimeStamp. Fractions goes into the microsecond part, which fixes its unit in this unit
    // as microseconds.
    return {ts.Year, ts.Month, ts.Day, ts.Hour, ts.Minute, ts.Second, ts.Fractions};
}

TSQLTimeStamp FromStored(const db::TimeStamp& ts) {
    return {ts.Year, ts.Month, ts.Day, ts.Hour, ts.Minute, ts.Second, ts.Microsecond};
}

db::Date DateOf(const TSQLTimeStamp& ts) {
    return {ts.Year, ts.Month, ts.Day};
}

db::Time TimeOf(const TSQLTimeStamp& ts) {
    return {ts.Hour, ts.Minute, ts.Second, ts.Fractions};
}

// Fills up what a kind lacks: a date gets midnight, a time gets the date 0/0/0. Null and the
// non-temporal kinds come back as NullSQLTimeStamp, so callers needn't test for null first.
TSQLTimeStamp StampOf(const db::Value& v) {
    switch (v.GetKind()) {
    case Kind::TimeStamp:
        return FromStored(v.AsTimeStamp());
    case Kind::Date:
        return {v.AsDate().Year, v.AsDate().Month, v.AsDate().Day, 0, 0, 0, 0};
    case Kind::Time:
        return {0, 0, 0, v.AsTime().Hour, v.AsTime().Minute, v.AsTime().Second, v.AsTime().Microsecond};
    default:
        return NullSQLTimeStamp;
    }
}

// A stored temporal value as TDateTime (a time alone counts from day 0).
TDateTime DateTimeOf(const db::Value& v) {
    // Handled apart because StampOf would give a time the date 0/0/0, which is no calendar date to
    // convert. The result is the fraction of a day: 06:00:00 is 21600 seconds, divided by 86400
    // that is 0.25.
    if (v.GetKind() == Kind::Time) {
        const db::Time& t = v.AsTime();
        return ((t.Hour * 60.0 + t.Minute) * 60.0 + t.Second + t.Microsecond / 1e6) / SecsPerDay;
    }
    return SQLTimeStampToDateTime(StampOf(v));
}

// A temporal value in the storage kind `kind`.
db::Value TemporalAs(const TSQLTimeStamp& ts, Kind kind) {
    // Narrowing drops the other half without an error: a time stamp taken as Kind::Date loses its
    // time of day. Kinds other than date and time end up as a full time stamp.
    switch (kind) {
    case Kind::Date:
        return db::Value(DateOf(ts));
    case Kind::Time:
        return db::Value(TimeOf(ts));
    default:
        return db::Value(ToStored(ts));
    }
}

// The group of storage kinds between which values convert when a field reads a column.
int KindGroup(Kind k) {
    // Group 0 means that no conversion exists. BindFields refuses fields of that group, and the
    // number 3 is tested elsewhere as the mark of temporal values.
    switch (k) {
    case Kind::Text:
    case Kind::Blob:
        return 1;
    case Kind::Bool:
    case Kind::Integer:
    case Kind::Double:
    case Kind::Decimal:
        return 2;
    case Kind::Date:
    case Kind::Time:
    case Kind::TimeStamp:
        return 3;
    default:
        return 0;
    }
}

// A value converted to another storage kind of its group.
db::Value ConvertKind(const db::Value& v, Kind target) {
    // Null belongs to every kind, so it passes unchanged, as does a value that already has the
    // target kind. From here on the kinds differ.
    if (v.IsNull() || v.GetKind() == target)
        return v;
    Kind k = v.GetKind();
    switch (target) {
    case Kind::Text:
        if (k == Kind::Blob)
            return db::Value(v.AsBytes().Data);
        break;
    case Kind::Blob:
        if (k == Kind::Text)
            return db::Value(db::Bytes{v.AsText()});
        break;
    case Kind::Integer:
        if (k == Kind::Bool)
            return db::Value(int64_t(v.AsBool() ? 1 : 0));
        // llround rounds halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
        if (k == Kind::Double)
            return db::Value(int64_t(std::llround(v.AsDouble())));
        if (k == Kind::Decimal)
            return db::Value(BcdToInteger(v.AsDecimal()));
        break;
    case Kind::Double:
        if (k == Kind::Bool)
            return db::Value(v.AsBool() ? 1.0 : 0.0);
        if (k == Kind::Integer)
            return db::Value(double(v.AsInteger()));
        if (k == Kind::Decimal)
            return db::Value(v.AsDecimal().ToDouble());
        break;
    case Kind::Decimal:
        if (k == Kind::Bool)
            return db::Value(TBcd(v.AsBool() ? 1 : 0));
        if (k == Kind::Integer)
            return db::Value(TBcd(v.AsInteger()));
        if (k == Kind::Double)
            return db::Value(DoubleToBcd(v.AsDouble()));
        break;
    case Kind::Bool:
        if (k == Kind::Integer)
            return db::Value(v.AsInteger() != 0);
        if (k == Kind::Double)
            return db::Value(v.AsDouble() != 0);
        if (k == Kind::Decimal)
            return db::Value(!v.AsDecimal().IsZero());
        break;
    case Kind::Date:
    case Kind::Time:
    case Kind::TimeStamp:
        // The detour over TSQLTimeStamp covers the six temporal pairs with one rule. A date read
        // as a time gives 0:00:00, and a time read as a time stamp gets the date 0/0/0.
        if (KindGroup(k) == 3)
            return TemporalAs(StampOf(v), target);
        break;
    default:
        break;
    }
    // Reached when source and target lie in different groups, or the target is not listed above.
    // The cases leave the switch by break instead of returning the value unconverted, so a
    // mismatch can't slip through.
    throw EDatabaseError(std::string("Wert der Art ") + db::KindName(k) + " passt nicht zu " + db::KindName(target));
}

// The variant of a stored value, as fields and parameters of the type give it.
Variant VariantOf(const db::Value& v, TFieldType type) {
    // The stored kind picks the branch and the field type refines it, because one kind serves
    // several types: Kind::Double holds both ftFloat and ftCurrency, and they differ in the
    // variant they give.
    switch (v.GetKind()) {
    case Kind::Null:
        return Null();
    case Kind::Bool:
        return Variant(v.AsBool());
    case Kind::Integer:
        if (type == ftSmallint)
            return Variant(short(v.AsInteger()));
        // A value too wide for 32 bits gets a 64-bit variant even when the type is ftInteger:
        // 3000000000 would otherwise be cut to a negative number. ftLargeint gets one whatever the
        // value, so its variant type doesn't change with the data.
        if (type == ftLargeint || v.AsInteger() < INT32_MIN || v.AsInteger() > INT32_MAX)
            return Variant((long long)v.AsInteger());
        return Variant(int(v.AsInteger()));
    case Kind::Double:
        return type == ftCurrency ? Variant::FromCurrency(v.AsDouble()) : Variant(v.AsDouble());
    case Kind::Decimal:
        return type == ftBCD ? Variant::FromCurrency(v.AsDecimal().ToDouble()) : VarFMTBcdCreate(v.AsDecimal());
    case Kind::Text:
        return Variant(v.AsText());
    case Kind::Blob:
        return Variant(v.AsBytes().Data);
    case Kind::Date:
    case Kind::Time:
    case Kind::TimeStamp:
        return Variant::FromDateTime(DateTimeOf(v));
    }
    return Null();
}

// A variant as the stored value of a type.
db::Value ValueOf(const Variant& v, TFieldType type) {
    // A cleared variant becomes null before the type is looked at, so null can be stored even for
    // ftUnknown. A real value for a type without a storage kind raises below.
    if (VarIsClear(v))
        return db::Value();
    switch (FieldStorageKind(type)) {
    case Kind::Text:
        return db::Value(v.AsString());
    case Kind::Blob:
        return db::Value(db::Bytes{v.AsString()});
    case Kind::Integer:
        return db::Value(v.AsInt64());
    case Kind::Bool:
        return db::Value(v.AsBoolean());
    case Kind::Double:
        return db::Value(v.AsDouble());
    case Kind::Decimal:
        return db::Value(VarToBcd(v));
    case Kind::Date:
    case Kind::Time:
    case Kind::TimeStamp:
        return TemporalAs(VarToSQLTimeStamp(v), FieldStorageKind(type));
    default:
        throw EDatabaseError(std::string("Kein Wert f\xFCr den Typ ") + FieldTypeName(type));
    }
}

TFieldType FieldTypeOfVariant(const Variant& v) {
    // The mask removes the array and by-reference flags so that just the element type is compared.
    // Strings and types not listed fall to ftString. Unsigned 32-bit values can share ftInteger
    // because the stored integer has 64 bits and VariantOf widens when needed.
    switch (VarType(v) & varTypeMask) {
    case varSmallint:
    case varShortInt:
    case varByte:
        return ftSmallint;
    case varInteger:
    case varWord:
    case varLongWord:
        return ftInteger;
    case varInt64:
    case varUInt64:
        return ftLargeint;
    case varSingle:
    case varDouble:
        return ftFloat;
    case varCurrency:
        return ftCurrency;
    case varDate:
        return ftDateTime;
    case varBoolean:
        return ftBoolean;
    default:
        return ftString;
    }
}

std::vector<std::string> SplitFieldNames(const std::string& names) {
    std::vector<std::string> out;
    size_t start = 0;
    // The bound includes names.size() so that the part after the last semicolon is read too. "A;
    // B;" gives "A" from 0 to 1 and "B" from 2 to 4; then start is 5, the empty rest is dropped,
    // and start becomes 6, which ends the loop.
    while (start <= names.size()) {
        size_t end = names.find(';', start);
        if (end == std::string::npos)
            end = names.size();
        std::string name = TrimBlanks(std::string_view(names).substr(start, end - start));
        if (!name.empty())
            out.push_back(name);
        start = end + 1;
    }
    return out;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Types and errors.

const char* FieldTypeName(TFieldType Type) {
    // Indexed by the numeric value of TFieldType, so the order must follow the enumerators
    // exactly. A new type needs its name at the same position, or later names shift.
    static const char* const names[FieldTypeCount] = {
        "Unknown",    "String",    "SmallInt",  "Integer",    "Word",      "Boolean",     "Float",         "Currency",
        "BCD",        "Date",      "Time",      "DateTime",   "Bytes",     "VarBytes",    "AutoInc",       "Blob",
        "Memo",       "Graphic",   "FmtMemo",   "ParadoxOle", "DBaseOle",  "TypedBinary", "Cursor",        "FixedChar",
        "WideString", "Largeint",  "ADT",       "Array",      "Reference", "DataSet",     "OraBlob",       "OraClob",
        "Variant",    "Interface", "IDispatch", "Guid",       "TimeStamp", "FMTBcd",      "FixedWideChar", "WideMemo"};
    return Type >= 0 && Type < FieldTypeCount ? names[Type] : "Unknown";
}

// Decides in which form a field of the type keeps its value in the record buffer. Types not listed
// give Kind::Null, which KindGroup puts into group 0, so such a field can't be bound to a column.
db::Value::Kind FieldStorageKind(TFieldType Type) {
    switch (Type) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftFixedWideChar:
    case ftMemo:
    case ftFmtMemo:
    case ftWideMemo:
    case ftGuid:
    case ftOraClob:
        return Kind::Text;
    case ftBlob:
    case ftGraphic:
    case ftBytes:
    case ftVarBytes:
    case ftTypedBinary:
    case ftOraBlob:
        return Kind::Blob;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
        return Kind::Integer;
    case ftBoolean:
        return Kind::Bool;
    case ftFloat:
    case ftCurrency:
        return Kind::Double;
    case ftBCD:
    case ftFMTBcd:
        return Kind::Decimal;
    case ftDate:
        return Kind::Date;
    case ftTime:
        return Kind::Time;
    case ftDateTime:
    case ftTimeStamp:
        return Kind::TimeStamp;
    default:
        return Kind::Null;
    }
}

// Leaves by an exception on both paths. Callers rely on that: after it, code goes on as if the
// checked condition held, and several getters end with such a call instead of a return. A named
// component is put in front of the message.
void DatabaseError(const std::string& Message, const TComponent* Component) {
    if (Component && !Component->Name().empty())
        throw EDatabaseError(Component->Name() + ": " + Message);
    throw EDatabaseError(Message);
}

void DatabaseErrorFmt(const TResStringRec& Message, std::initializer_list<TVarRec> Args, const TComponent* Component) {
    DatabaseError(Format(LoadResString(Message), Args), Component);
}

// Takes the class name from the C++ type information, cut after the last "::", so a class of this
// namespace reports its bare name without a registered string.
std::string TFieldClassInfo::ClassName() const {
    int status = 0;
    // __cxa_demangle allocates its result with malloc, which is why the pointer releases it with
    // free and not with delete.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(Type->name(), nullptr, nullptr, &status),
                                                     std::free);
    // If demangling fails, the raw type name serves, so the method still gives a text.
    std::string name = status == 0 && demangled ? demangled.get() : Type->name();
    size_t cut = name.rfind("::");
    return cut == std::string::npos ? name : name.substr(cut + 2);
}

// Built once, at the first call, and returned by reference, so a caller can replace the class for
// a type and later default fields use it. Types without an entry, such as ftWord, stay null, and
// TFieldDef::FieldClass raises an error for them.
std::array<TFieldClass, FieldTypeCount>& DefaultFieldClasses() {
    static std::array<TFieldClass, FieldTypeCount> table = [] {
        std::array<TFieldClass, FieldTypeCount> t{};
        t[ftString] = FieldClassOf<TStringField>();
        t[ftFixedChar] = FieldClassOf<TStringField>();
        t[ftWideString] = FieldClassOf<TWideStringField>();
        t[ftFixedWideChar] = FieldClassOf<TWideStringField>();
        t[ftGuid] = FieldClassOf<TStringField>();
        t[ftSmallint] = FieldClassOf<TSmallintField>();
        t[ftInteger] = FieldClassOf<TIntegerField>();
        t[ftAutoInc] = FieldClassOf<TIntegerField>();
        t[ftLargeint] = FieldClassOf<TLargeintField>();
        t[ftBoolean] = FieldClassOf<TBooleanField>();
        t[ftFloat] = FieldClassOf<TFloatField>();
        t[ftCurrency] = FieldClassOf<TFloatField>();
        t[ftBCD] = FieldClassOf<TBCDField>();
        t[ftFMTBcd] = FieldClassOf<TFMTBCDField>();
        t[ftDate] = FieldClassOf<TDateField>();
        t[ftTime] = FieldClassOf<TTimeField>();
        t[ftDateTime] = FieldClassOf<TDateTimeField>();
        t[ftTimeStamp] = FieldClassOf<TSQLTimeStampField>();
        t[ftBlob] = FieldClassOf<TBlobField>();
        t[ftGraphic] = FieldClassOf<TBlobField>();
        t[ftTypedBinary] = FieldClassOf<TBlobField>();
        t[ftBytes] = FieldClassOf<TBlobField>();
        t[ftVarBytes] = FieldClassOf<TBlobField>();
        t[ftMemo] = FieldClassOf<TMemoField>();
        t[ftFmtMemo] = FieldClassOf<TMemoField>();
        t[ftWideMemo] = FieldClassOf<TWideMemoField>();
        return t;
    }();
    return table;
}

// ---------------------------------------------------------------------------------------
// TField.

TField::TField(TComponent* AOwner) : TComponent(AOwner) {}

// A field deleted on its own closes an open data set, since slots were numbered with this field in
// the list and would no longer fit it. Fields deleted by TFields::Clear have FDataSet set to null
// beforehand and skip this whole block.
TField::~TField() {
    if (TDataSet* ds = FDataSet) {
        // Out of the list first: closing then frees only the other default fields.
        ds->FFields->Remove(this);
        FDataSet = nullptr;
        // FDestroying is tested because a data set being taken down must not run its normal close
        // with events.
        if (ds->Active() && !ds->FDestroying)
            ds->Close();
    }
}

// Moves the field between the lists of two data sets. Both must be closed, because the bindings of
// an open one are numbered by list position. Each check comes before a list is touched, so a
// refused move leaves the field where it was.
void TField::SetDataSet(TDataSet* ADataSet) {
    if (ADataSet == FDataSet)
        return;
    if (ADataSet)
        ADataSet->CheckInactive();
    if (FDataSet) {
        FDataSet->CheckInactive();
        FDataSet->FFields->Remove(this);
    }
    FDataSet = ADataSet;
    if (ADataSet)
        ADataSet->FFields->Add(this);
}

// The name is looked up in BindFields while opening. Changing it on an open data set would leave
// the field bound to the old column, so that raises an error.
void TField::SetFieldName(const std::string& Value) {
    if (FDataSet && FDataSet->Active())
        FDataSet->CheckInactive();
    FFieldName = Value;
}

// An explicit width wins. Otherwise a text field is as wide as its size, and other fields, or a
// text without a size, get 10: a string field of size 30 gives 30, an integer field 10.
int32_t TField::DisplayWidth() const {
    if (FDisplayWidth > 0)
        return FDisplayWidth;
    return FieldStorageKind(FDataType) == Kind::Text && FSize > 0 ? FSize : 10;
}

void TField::SetSize(int32_t Value) {
    if (FDataSet)
        FDataSet->CheckInactive();
    FSize = Value;
}

void TField::SetFieldKind(TFieldKind Value) {
    if (FDataSet)
        FDataSet->CheckInactive();
    FFieldKind = Value;
}

int32_t TField::Index() const {
    return FDataSet ? FDataSet->Fields()->IndexOf(this) : -1;
}

int32_t TField::DataSize() const {
    return 0;
}

// The data set is asked just for fkData fields, as the other kinds don't write to its columns. A
// data field without a data set counts as modifiable unless it is read-only itself.
bool TField::CanModify() const {
    return !FReadOnly && (FFieldKind != fkData || !FDataSet || FDataSet->CanModify());
}

// The one way the getters reach data. The reference points into the data set's buffer, to its old
// value or to a shared null, so it must not be kept across a move, a reload or a write.
const db::Value& TField::StoredValue() const {
    if (!FDataSet)
        DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
    return FDataSet->FieldValue(this);
}

// Brings the value into the field's storage kind before it reaches the buffer, so getters can rely
// on that kind after a write. A value of another group raises in ConvertKind; whether writing is
// allowed at all is decided in SetFieldValue.
void TField::SetStoredValue(db::Value Value) {
    if (!FDataSet)
        DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
    FDataSet->SetFieldValue(this, TDataSet::ConvertForField(this, Value));
}

bool TField::IsNull() const {
    return StoredValue().IsNull();
}

void TField::Clear() {
    SetStoredValue(db::Value());
}

// Ends in an exception by way of DatabaseErrorFmt, which is why the getters below can call it in
// place of a return.
void TField::AccessError(const char* TypeName) const {
    DatabaseErrorFmt(SFieldAccessError, {DisplayName(), TypeName});
}

void TField::ValueError(const TResStringRec& Message, const std::string& Value) const {
    DatabaseErrorFmt(Message, {Value, DisplayName()});
}

// The base class refuses conversions; a field class overrides the ones it supports. What it leaves
// out then fails with a message naming the field and the requested type.
std::string TField::GetAsString() const {
    AccessError("String");
}
int32_t TField::GetAsInteger() const {
    AccessError("Integer");
}
// Goes through the 32-bit getter, so a class that supplies just GetAsInteger can be read as 64
// bits too.
int64_t TField::GetAsLargeInt() const {
    return GetAsInteger();
}
double TField::GetAsFloat() const {
    AccessError("Float");
}
TBcd TField::GetAsBCD() const {
    AccessError("BCD");
}
TDateTime TField::GetAsDateTime() const {
    AccessError("DateTime");
}
TSQLTimeStamp TField::GetAsSQLTimeStamp() const {
    AccessError("TimeStamp");
}
bool TField::GetAsBoolean() const {
    AccessError("Boolean");
}
std::string TField::GetAsBytes() const {
    return GetAsString();
}
Variant TField::GetAsVariant() const {
    AccessError("Variant");
}

void TField::SetAsString(const std::string&) {
    AccessError("String");
}
void TField::SetAsInteger(int32_t) {
    AccessError("Integer");
}
// A class with a 32-bit setter alone gets this range check before the cast, as the cast would
// otherwise cut the value silently.
void TField::SetAsLargeInt(int64_t Value) {
    if (Value < INT32_MIN || Value > INT32_MAX)
        AccessError("Largeint");
    SetAsInteger(int32_t(Value));
}
void TField::SetAsFloat(double) {
    AccessError("Float");
}
void TField::SetAsBCD(const TBcd&) {
    AccessError("BCD");
}
void TField::SetAsDateTime(TDateTime) {
    AccessError("DateTime");
}
void TField::SetAsSQLTimeStamp(const TSQLTimeStamp&) {
    AccessError("TimeStamp");
}
void TField::SetAsBoolean(bool) {
    AccessError("Boolean");
}
void TField::SetAsBytes(const std::string& Value) {
    SetAsString(Value);
}
void TField::SetAsVariant(const Variant&) {
    AccessError("Variant");
}

// Runs the normal variant getter while the data set answers with the old value, so the old value
// has the same variant type as the current one. A field without an open data set gives Null.
Variant TField::OldValue() const {
    if (!FDataSet || !FDataSet->Active())
        return Null();
    return FDataSet->ReadOldValue(this, [this] { return GetAsVariant(); });
}

std::string TField::GetText(bool) const {
    return GetAsString();
}

void TField::SetText(const std::string& Value) {
    SetAsString(Value);
}

// A handler replaces GetText entirely and starts from an empty text, so one that sets nothing
// yields an empty result. The flag false asks for the text to edit, true in DisplayText for the
// text to show. The cast is needed because the event takes a non-const field.
std::string TField::Text() const {
    if (OnGetText) {
        std::string text;
        OnGetText(const_cast<TField*>(this), text, false);
        return text;
    }
    return GetText(false);
}

std::string TField::DisplayText() const {
    if (OnGetText) {
        std::string text;
        OnGetText(const_cast<TField*>(this), text, true);
        return text;
    }
    return GetText(true);
}

// With OnSetText assigned, the field's own parsing is skipped; the handler has to store the value
// itself if it is to be stored.
void TField::SetEditText(const std::string& Value) {
    if (OnSetText)
        OnSetText(this, Value);
    else
        SetText(Value);
}

// ---------------------------------------------------------------------------------------
// Texts.

TStringField::TStringField(TComponent* AOwner) : TField(AOwner) {
    SetDataType(ftString);
    // A default for fields made by hand. TFieldDef::CreateField replaces it with the size of the
    // column definition.
    TField::SetSize(20);
}

// Blank padding is not a flag of its own but part of the data type, so calling this changes
// DataType.
void TStringField::SetFixedChar(bool Value) {
    SetDataType(Value ? ftFixedChar : ftString);
}

std::string TStringField::GetAsString() const {
    const db::Value& v = StoredValue();
    if (v.IsNull())
        return {};
    std::string text = v.AsText();
    // Removes the padding of fixed-length columns. "AB  " has its last other character at 1, so
    // erasing starts at 2. For blanks alone the search gives npos, and npos + 1 wraps to 0, which
    // empties the text.
    if (FixedChar())
        text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

void TStringField::SetAsString(const std::string& Value) {
    SetStoredValue(db::Value(Value));
}

// Reads 64 bits first and narrows afterwards, so "3000000000" is reported as an invalid value
// instead of being cut.
int32_t TStringField::GetAsInteger() const {
    int64_t v = GetAsLargeInt();
    if (v < INT32_MIN || v > INT32_MAX)
        ValueError(SInvalidIntegerValue, GetAsString());
    return int32_t(v);
}

// Null and an empty text both count as 0. The error message quotes the text as stored, not the
// trimmed form that was parsed.
int64_t TStringField::GetAsLargeInt() const {
    std::string s = GetAsString();
    if (s.empty())
        return 0;
    int64_t v;
    if (!TryStrToInt64(TrimBlanks(s), v))
        ValueError(SInvalidIntegerValue, s);
    return v;
}

double TStringField::GetAsFloat() const {
    std::string s = GetAsString();
    if (s.empty())
        return 0;
    double v;
    if (!TryStrToFloat(s, v))
        ValueError(SInvalidFloatValue, s);
    return v;
}

// For null or an empty text the conversion is skipped and v is returned as default-constructed.
TBcd TStringField::GetAsBCD() const {
    std::string s = GetAsString();
    TBcd v;
    if (!s.empty() && !TryStrToBcd(s, v))
        ValueError(SInvalidFloatValue, s);
    return v;
}

TDateTime TStringField::GetAsDateTime() const {
    std::string s = GetAsString();
    if (s.empty())
        return 0;
    TDateTime v;
    if (!TryStrToDateTime(s, v))
        ValueError(SInvalidDateTimeValue, s);
    return v;
}

TSQLTimeStamp TStringField::GetAsSQLTimeStamp() const {
    // Null is tested apart because GetAsDateTime gives 0 for it, which would turn into a real
    // date. An empty text that is not null does take that path.
    return IsNull() ? NullSQLTimeStamp : DateTimeToSQLTimeStamp(GetAsDateTime());
}

// Looks at the first character alone: "True", "yes" and "t" are true. Everything else, such as "1"
// or a text with a leading blank, is false.
bool TStringField::GetAsBoolean() const {
    std::string s = GetAsString();
    return !s.empty() && (s[0] == 'T' || s[0] == 't' || s[0] == 'Y' || s[0] == 'y');
}

Variant TStringField::GetAsVariant() const {
    return IsNull() ? Null() : Variant(GetAsString());
}

void TStringField::SetAsInteger(int32_t Value) {
    SetAsString(IntToStr(Value));
}
void TStringField::SetAsLargeInt(int64_t Value) {
    SetAsString(IntToStr(Value));
}
void TStringField::SetAsFloat(double Value) {
    SetAsString(FloatToStr(Value));
}
void TStringField::SetAsBCD(const TBcd& Value) {
    SetAsString(BcdToStr(Value));
}
void TStringField::SetAsDateTime(TDateTime Value) {
    SetAsString(DateTimeToStr(Value));
}
void TStringField::SetAsBoolean(bool Value) {
    // The letters fit GetAsBoolean, which tests for 'T', so a stored boolean reads back unchanged.
    SetAsString(Value ? "T" : "F");
}
// A cleared variant stores null, whereas an empty string variant stores an empty text. The numeric
// and date fields treat both as null.
void TStringField::SetAsVariant(const Variant& Value) {
    if (VarIsClear(Value))
        Clear();
    else
        SetAsString(Value.AsString());
}

TWideStringField::TWideStringField(TComponent* AOwner) : TStringField(AOwner) {
    // Runs after the base constructor and replaces the ftString set there; the default size stays.
    SetDataType(ftWideString);
}

// ---------------------------------------------------------------------------------------
// Numbers.

const std::string& TNumericField::FormatFor(bool DisplayText) const {
    // An edit text falls back to the display format if no edit format is set. With display format
    // "0.00" and no edit format, both texts use "0.00".
    return DisplayText || FEditFormat.empty() ? FDisplayFormat : FEditFormat;
}

// Null shows as an empty text whatever the format. Formatting works on the decimal form, so a
// 64-bit integer keeps digits that a double would lose.
std::string TNumericField::GetText(bool DisplayText) const {
    if (IsNull())
        return {};
    const std::string& format = FormatFor(DisplayText);
    return format.empty() ? GetAsString() : FormatBcd(format, GetAsBCD());
}

// The range is the one allowed for writing. Derived classes pass the limits of their type, and
// SetAsLargeInt enforces them.
TWholeNumberField::TWholeNumberField(TComponent* AOwner, TFieldType Type, int64_t MinRange, int64_t MaxRange)
    : TNumericField(AOwner), FMinRange(MinRange), FMaxRange(MaxRange) {
    SetDataType(Type);
}

std::string TWholeNumberField::GetAsString() const {
    const db::Value& v = StoredValue();
    return v.IsNull() ? std::string() : IntToStr(v.AsInteger());
}

int64_t TWholeNumberField::GetAsLargeInt() const {
    const db::Value& v = StoredValue();
    return v.IsNull() ? 0 : v.AsInteger();
}

// Needed beyond the range check on writing, because a bound column may deliver an integer wider
// than 32 bits. The message gives the 32-bit limits, not those of the field.
int32_t TWholeNumberField::GetAsInteger() const {
    int64_t v = GetAsLargeInt();
    if (v < INT32_MIN || v > INT32_MAX)
        DatabaseErrorFmt(SFieldRangeError, {IntToStr(v), DisplayName(), IntToStr(INT32_MIN), IntToStr(INT32_MAX)});
    return int32_t(v);
}

double TWholeNumberField::GetAsFloat() const {
    return double(GetAsLargeInt());
}

TBcd TWholeNumberField::GetAsBCD() const {
    return IntegerToBcd(GetAsLargeInt());
}

// Text, floating-point, decimal and variant values all arrive here, so the range is checked in one
// place before storing. A TSmallintField refuses 40000, as its upper limit is 32767.
void TWholeNumberField::SetAsLargeInt(int64_t Value) {
    if (Value < FMinRange || Value > FMaxRange)
        DatabaseErrorFmt(SFieldRangeError, {IntToStr(Value), DisplayName(), IntToStr(FMinRange), IntToStr(FMaxRange)});
    SetStoredValue(db::Value(Value));
}

void TWholeNumberField::SetAsString(const std::string& Value) {
    std::string s = TrimBlanks(Value);
    // Blank input means null, not 0. Emptying an edit control thus clears the field.
    if (s.empty()) {
        Clear();
        return;
    }
    int64_t v;
    if (!TryStrToInt64(s, v))
        ValueError(SInvalidIntegerValue, Value);
    SetAsLargeInt(v);
}

void TWholeNumberField::SetAsFloat(double Value) {
    // llround has no defined result outside the 64-bit range or for NaN, so those are refused
    // first. The bound 9.2e18 lies a little below the largest 64-bit integer, about 9.223e18,
    // which a double can't hold exactly.
    if (!std::isfinite(Value) || std::fabs(Value) > 9.2e18)
        DatabaseErrorFmt(SFieldRangeError,
                         {FloatToStr(Value), DisplayName(), IntToStr(FMinRange), IntToStr(FMaxRange)});
    SetAsLargeInt(std::llround(Value));
}

void TWholeNumberField::SetAsBCD(const TBcd& Value) {
    SetAsLargeInt(BcdToInteger(Value));
}

// Strings go through SetAsString so that blank text clears the field and bad text gives the
// field's own message. Other types are taken as 64-bit integers.
void TWholeNumberField::SetAsVariant(const Variant& Value) {
    if (VarIsClear(Value))
        Clear();
    else if (VarIsStr(Value))
        SetAsString(Value.AsString());
    else
        SetAsLargeInt(Value.AsInt64());
}

TIntegerField::TIntegerField(TComponent* AOwner) : TWholeNumberField(AOwner, ftInteger, INT32_MIN, INT32_MAX) {}

Variant TIntegerField::GetAsVariant() const {
    return IsNull() ? Null() : Variant(GetAsInteger());
}

TSmallintField::TSmallintField(TComponent* AOwner) : TIntegerField(AOwner, ftSmallint, INT16_MIN, INT16_MAX) {}

Variant TSmallintField::GetAsVariant() const {
    // The cast to short gives the variant a 16-bit integer type, which FieldTypeOfVariant maps
    // back to ftSmallint.
    return IsNull() ? Null() : Variant(short(GetAsInteger()));
}

TLargeintField::TLargeintField(TComponent* AOwner) : TWholeNumberField(AOwner, ftLargeint, INT64_MIN, INT64_MAX) {}

Variant TLargeintField::GetAsVariant() const {
    return IsNull() ? Null() : Variant((long long)GetAsLargeInt());
}

TFloatField::TFloatField(TComponent* AOwner) : TNumericField(AOwner) {
    SetDataType(ftFloat);
}

std::string TFloatField::GetAsString() const {
    const db::Value& v = StoredValue();
    return v.IsNull() ? std::string() : FloatToStr(v.AsDouble());
}

double TFloatField::GetAsFloat() const {
    const db::Value& v = StoredValue();
    return v.IsNull() ? 0 : v.AsDouble();
}

int32_t TFloatField::GetAsInteger() const {
    int64_t v = GetAsLargeInt();
    if (v < INT32_MIN || v > INT32_MAX)
        DatabaseErrorFmt(SFieldRangeError, {GetAsString(), DisplayName(), IntToStr(INT32_MIN), IntToStr(INT32_MAX)});
    return int32_t(v);
}

int64_t TFloatField::GetAsLargeInt() const {
    double v = GetAsFloat();
    // The same bound as for writing whole numbers: without it llround would be called on values
    // that don't fit. Fractions are rounded, not cut, so 1.5 reads as 2.
    if (!std::isfinite(v) || std::fabs(v) > 9.2e18)
        DatabaseErrorFmt(SFieldRangeError, {GetAsString(), DisplayName(), IntToStr(INT64_MIN), IntToStr(INT64_MAX)});
    return std::llround(v);
}

TBcd TFloatField::GetAsBCD() const {
    return IsNull() ? TBcd() : DoubleToBcd(GetAsFloat());
}

Variant TFloatField::GetAsVariant() const {
    return IsNull() ? Null() : Variant(GetAsFloat());
}

std::string TFloatField::GetText(bool DisplayText) const {
    if (IsNull())
        return {};
    const std::string& format = FormatFor(DisplayText);
    // Half of the possible digits are given to the fraction, which leaves the other half for the
    // integer part. TDecimalField::SetAsFloat falls back to the same split when its size is out of
    // range.
    return format.empty() ? GetAsString() : FormatBcd(format, TBcd::FromDouble(GetAsFloat(), TBcd::MaxDigits / 2));
}

// The text is parsed without surrounding blanks, but an error quotes it as entered. Blank text
// stores null.
void TFloatField::SetAsString(const std::string& Value) {
    std::string s = TrimBlanks(Value);
    if (s.empty()) {
        Clear();
        return;
    }
    double v;
    if (!TryStrToFloat(s, v))
        ValueError(SInvalidFloatValue, Value);
    SetAsFloat(v);
}

void TFloatField::SetAsFloat(double Value) {
    SetStoredValue(db::Value(Value));
}

void TFloatField::SetAsVariant(const Variant& Value) {
    if (VarIsClear(Value))
        Clear();
    else if (VarIsStr(Value))
        SetAsString(Value.AsString());
    else
        SetAsFloat(Value.AsDouble());
}

// For decimal fields the size is the number of decimal places, not a length; SetAsBCD rescales to
// it.
TDecimalField::TDecimalField(TComponent* AOwner, TFieldType Type, int32_t DefaultSize) : TNumericField(AOwner) {
    SetDataType(Type);
    TField::SetSize(DefaultSize);
}

TBcd TDecimalField::GetAsBCD() const {
    const db::Value& v = StoredValue();
    return v.IsNull() ? TBcd() : v.AsDecimal();
}

std::string TDecimalField::GetAsString() const {
    return IsNull() ? std::string() : BcdToStr(GetAsBCD());
}

int32_t TDecimalField::GetAsInteger() const {
    int64_t v = GetAsLargeInt();
    if (v < INT32_MIN || v > INT32_MAX)
        DatabaseErrorFmt(SFieldRangeError, {GetAsString(), DisplayName(), IntToStr(INT32_MIN), IntToStr(INT32_MAX)});
    return int32_t(v);
}

// Text, range check and 32-bit getter build on the decimal from GetAsBCD, for which null counts as
// a default-constructed TBcd.
int64_t TDecimalField::GetAsLargeInt() const {
    return BcdToInteger(GetAsBCD(), true);
}

double TDecimalField::GetAsFloat() const {
    return BcdToDouble(GetAsBCD());
}

Variant TDecimalField::GetAsVariant() const {
    return IsNull() ? Null() : VarFMTBcdCreate(GetAsBCD());
}

void TDecimalField::SetAsBCD(const TBcd& Value) {
    TBcd stored;
    try {
        // Values are stored with the field's number of places: with size 2, 1.5 is held as 1.50. A
        // size outside 0 to MaxDigits can't be a scale, so the value is then kept as it is.
        stored = Size() >= 0 && Size() <= TBcd::MaxDigits ? Value.Rescale(Size()) : Value;
    } catch (const EIntError&) {
        // An overflow while rescaling becomes a message that names the field. The places for the
        // limits are filled with "-", because this class keeps no minimum or maximum.
        DatabaseErrorFmt(SFieldRangeError, {Value.ToString(), DisplayName(), "-", "-"});
    }
    SetStoredValue(db::Value(stored));
}

void TDecimalField::SetAsString(const std::string& Value) {
    std::string s = TrimBlanks(Value);
    if (s.empty()) {
        Clear();
        return;
    }
    TBcd v;
    if (!TryStrToBcd(s, v))
        ValueError(SInvalidFloatValue, Value);
    SetAsBCD(v);
}

void TDecimalField::SetAsFloat(double Value) {
    // Converting straight to the field's places means that the rescaling in SetAsBCD finds the
    // scale already right, so the value isn't rounded twice.
    int places = Size() >= 0 && Size() <= TBcd::MaxDigits ? Size() : TBcd::MaxDigits / 2;
    TBcd v;
    try {
        v = TBcd::FromDouble(Value, places);
    } catch (const Exception&) {
        DatabaseErrorFmt(SFieldRangeError, {FloatToStr(Value), DisplayName(), "-", "-"});
    }
    SetAsBCD(v);
}

// Ordinals are taken over as integers because a double holds 53 bits: 9007199254740993 would
// arrive as 9007199254740992. This test must therefore stand before the floating-point branch.
void TDecimalField::SetAsVariant(const Variant& Value) {
    if (VarIsClear(Value))
        Clear();
    else if (VarIsStr(Value))
        SetAsString(Value.AsString());
    else if (VarIsOrdinal(Value))
        SetAsBCD(IntegerToBcd(Value.AsInt64()));
    else
        SetAsFloat(Value.AsDouble());
}

// Gives a currency variant where the base class gives a decimal one, in line with what VariantOf
// does for ftBCD.
Variant TBCDField::GetAsVariant() const {
    return IsNull() ? Null() : Variant::FromCurrency(GetAsFloat());
}

// ---------------------------------------------------------------------------------------
// Booleans.

TBooleanField::TBooleanField(TComponent* AOwner) : TField(AOwner) {
    SetDataType(ftBoolean);
}

// Takes both texts in one string: "Ja;Nein" sets "Ja" for true and "Nein" for false. Without a
// semicolon the whole string is the text for true, and false has an empty text.
void TBooleanField::SetDisplayValues(const std::string& Value) {
    size_t cut = Value.find(';');
    FTrueText = Value.substr(0, cut);
    FFalseText = cut == std::string::npos ? std::string() : Value.substr(cut + 1);
}

// Null reads as false; GetAsString and GetAsVariant keep it apart from a stored false.
bool TBooleanField::GetAsBoolean() const {
    const db::Value& v = StoredValue();
    return !v.IsNull() && v.AsBool();
}

std::string TBooleanField::GetAsString() const {
    if (IsNull())
        return {};
    return GetAsBoolean() ? FTrueText : FFalseText;
}

Variant TBooleanField::GetAsVariant() const {
    return IsNull() ? Null() : Variant(GetAsBoolean());
}

void TBooleanField::SetAsBoolean(bool Value) {
    SetStoredValue(db::Value(Value));
}

void TBooleanField::SetAsString(const std::string& Value) {
    std::string s = UpperName(TrimBlanks(Value));
    // Must come before the comparison, since an empty text is a prefix of both words and would
    // store true.
    if (s.empty()) {
        Clear();
        return;
    }
    // Accepts a beginning of the word in either case: with "Ja;Nein", "j" is true and "NE" is
    // false. The word for true is tested first, so it wins if both words begin alike. Input longer
    // than the word doesn't match.
    auto prefixOf = [&](const std::string& text) { return UpperName(text).compare(0, s.size(), s) == 0; };
    if (prefixOf(FTrueText))
        SetAsBoolean(true);
    else if (prefixOf(FFalseText))
        SetAsBoolean(false);
    else
        ValueError(SInvalidBoolValue, Value);
}

void TBooleanField::SetAsVariant(const Variant& Value) {
    if (VarIsClear(Value))
        Clear();
    else if (VarIsStr(Value))
        SetAsString(Value.AsString());
    else
        SetAsBoolean(Value.AsBoolean());
}

// ---------------------------------------------------------------------------------------
// Dates and times.

TDateTimeField::TDateTimeField(TComponent* AOwner) : TField(AOwner) {
    SetDataType(ftDateTime);
}

TDateField::TDateField(TComponent* AOwner) : TDateTimeField(AOwner) {
    SetDataType(ftDate);
}

TTimeField::TTimeField(TComponent* AOwner) : TDateTimeField(AOwner) {
    SetDataType(ftTime);
}

TDateTime TDateTimeField::GetAsDateTime() const {
    const db::Value& v = StoredValue();
    // Null gives 0, the same number as day 0 at midnight, so callers who must tell them apart need
    // IsNull.
    return v.IsNull() ? 0 : DateTimeOf(v);
}

TSQLTimeStamp TDateTimeField::GetAsSQLTimeStamp() const {
    // No null test is needed, because StampOf turns null into NullSQLTimeStamp.
    return StampOf(StoredValue());
}

Variant TDateTimeField::GetAsVariant() const {
    return IsNull() ? Null() : Variant::FromDateTime(GetAsDateTime());
}

std::string TDateTimeField::GetAsString() const {
    return GetText(false);
}

// The display format applies to shown text alone. Edit text and GetAsString use the formats of the
// format settings, so a decorative DisplayFormat doesn't end up in an edit control whose content
// SetAsString must parse. A date-time has no single format there and is left to DateTimeToStr.
std::string TDateTimeField::GetText(bool DisplayText) const {
    if (IsNull())
        return {};
    const TFormatSettings& fs = FormatSettings();
    std::string format;
    if (DisplayText && !FDisplayFormat.empty())
        format = FDisplayFormat;
    else if (DataType() == ftDate)
        format = fs.ShortDateFormat;
    else if (DataType() == ftTime)
        format = fs.LongTimeFormat;
    TDateTime v = GetAsDateTime();
    return format.empty() ? DateTimeToStr(v) : FormatDateTime(format, v);
}

void TDateTimeField::SetAsDateTime(TDateTime Value) {
    // The storage kind of the data type decides which parts survive: a TDateField drops the time
    // of day, a TTimeField the date.
    SetStoredValue(TemporalAs(DateTimeToSQLTimeStamp(Value), FieldStorageKind(DataType())));
}

void TDateTimeField::SetAsSQLTimeStamp(const TSQLTimeStamp& Value) {
    SetStoredValue(TemporalAs(Value, FieldStorageKind(DataType())));
}

void TDateTimeField::SetAsString(const std::string& Value) {
    std::string s = TrimBlanks(Value);
    if (s.empty()) {
        Clear();
        return;
    }
    TDateTime v;
    // The parser follows the data type, not the C++ class, so the three date and time classes
    // share this method.
    bool ok = DataType() == ftDate   ? TryStrToDate(s, v)
              : DataType() == ftTime ? TryStrToTime(s, v)
                                     : TryStrToDateTime(s, v);
    if (!ok)
        ValueError(SInvalidDateTimeValue, Value);
    SetAsDateTime(v);
}

void TDateTimeField::SetAsVariant(const Variant& Value) {
    if (VarIsClear(Value))
        Clear();
    else if (VarIsStr(Value))
        SetAsString(Value.AsString());
    else
        SetAsDateTime(Value.AsDateTime());
}

TSQLTimeStampField::TSQLTimeStampField(TComponent* AOwner) : TField(AOwner) {
    SetDataType(ftTimeStamp);
}

// Returns false for null and then leaves Value untouched. The getters below pass an unset local,
// so they must look at the result before using it.
bool TSQLTimeStampField::GetValue(TSQLTimeStamp& Value) const {
    const db::Value& v = StoredValue();
    if (v.IsNull())
        return false;
    Value = StampOf(v);
    return true;
}

TSQLTimeStamp TSQLTimeStampField::GetAsSQLTimeStamp() const {
    TSQLTimeStamp ts;
    return GetValue(ts) ? ts : NullSQLTimeStamp;
}

TDateTime TSQLTimeStampField::GetAsDateTime() const {
    TSQLTimeStamp ts;
    return GetValue(ts) ? SQLTimeStampToDateTime(ts) : 0;
}

Variant TSQLTimeStampField::GetAsVariant() const {
    TSQLTimeStamp ts;
    return GetValue(ts) ? VarSQLTimeStampCreate(ts) : Null();
}

std::string TSQLTimeStampField::GetAsString() const {
    return GetText(false);
}

std::string TSQLTimeStampField::GetText(bool DisplayText) const {
    TSQLTimeStamp ts;
    if (!GetValue(ts))
        return {};
    return SQLTimeStampToStr(DisplayText ? FDisplayFormat : std::string(), ts);
}

void TSQLTimeStampField::SetAsSQLTimeStamp(const TSQLTimeStamp& Value) {
    SetStoredValue(db::Value(ToStored(Value)));
}

void TSQLTimeStampField::SetAsDateTime(TDateTime Value) {
    SetAsSQLTimeStamp(DateTimeToSQLTimeStamp(Value));
}

void TSQLTimeStampField::SetAsString(const std::string& Value) {
    std::string s = TrimBlanks(Value);
    if (s.empty()) {
        Clear();
        return;
    }
    TSQLTimeStamp ts;
    if (!TryStrToSQLTimeStamp(s, ts))
        ValueError(SInvalidDateTimeValue, Value);
    SetAsSQLTimeStamp(ts);
}

void TSQLTimeStampField::SetAsVariant(const Variant& Value) {
    // Needs no branch for strings, as VarToSQLTimeStamp receives whatever the variant holds.
    if (VarIsClear(Value))
        Clear();
    else
        SetAsSQLTimeStamp(VarToSQLTimeStamp(Value));
}

// ---------------------------------------------------------------------------------------
// Blobs and memos.

TBlobField::TBlobField(TComponent* AOwner) : TField(AOwner) {
    SetDataType(ftBlob);
}

TMemoField::TMemoField(TComponent* AOwner) : TBlobField(AOwner) {
    SetDataType(ftMemo);
}

TWideMemoField::TWideMemoField(TComponent* AOwner) : TMemoField(AOwner) {
    SetDataType(ftWideMemo);
}

std::string TBlobField::GetAsString() const {
    const db::Value& v = StoredValue();
    if (v.IsNull())
        return {};
    // The stored kind is tested rather than the field's data type, because text and blob belong to
    // one group, and a blob field may be bound to a text column or the reverse.
    return v.GetKind() == Kind::Blob ? v.AsBytes().Data : v.AsText();
}

std::string TBlobField::GetAsBytes() const {
    return GetAsString();
}

int32_t TBlobField::BlobSize() const {
    // The length in bytes of the content; null and an empty blob both give 0. The content is
    // copied to measure it, so this costs more on large blobs.
    return int32_t(GetAsString().size());
}

Variant TBlobField::GetAsVariant() const {
    return IsNull() ? Null() : Variant(GetAsString());
}

void TBlobField::SetAsString(const std::string& Value) {
    // Memo types are stored as text, the others as bytes. Choosing by the data type saves
    // TMemoField an override of its own.
    if (FieldStorageKind(DataType()) == Kind::Blob)
        SetStoredValue(db::Value(db::Bytes{Value}));
    else
        SetStoredValue(db::Value(Value));
}

void TBlobField::SetAsBytes(const std::string& Value) {
    SetAsString(Value);
}

void TBlobField::SetAsVariant(const Variant& Value) {
    if (VarIsClear(Value))
        Clear();
    else
        SetAsString(Value.AsString());
}

// A grid shows a marker in place of the content. The spelling tells whether there is any: "(Blob)"
// stands for null, "(BLOB)" for a value. TMemoField does the same with its own word.
std::string TBlobField::GetText(bool DisplayText) const {
    if (!DisplayText)
        return GetAsString();
    return IsNull() ? "(Blob)" : "(BLOB)";
}

std::string TMemoField::GetText(bool DisplayText) const {
    if (!DisplayText)
        return GetAsString();
    return IsNull() ? "(Memo)" : "(MEMO)";
}

// ---------------------------------------------------------------------------------------
// Field lists and definitions.

TFields::~TFields() {
    Clear();
}

TField* TFields::Fields(int32_t Index) const {
    // The text is split in two literals because the 'e' after \xDF is a hexadecimal digit and
    // would be read as part of the escape.
    if (Index < 0 || Index >= Count())
        throw EListError("Feldindex au\xDF"
                         "erhalb des Bereichs (" +
                         IntToStr(Index) + ")");
    return FList[size_t(Index)];
}

// Compares pointers, not names, and gives -1 if the field isn't in the list.
int32_t TFields::IndexOf(const TField* Field) const {
    auto it = std::find(FList.begin(), FList.end(), Field);
    return it == FList.end() ? -1 : int32_t(it - FList.begin());
}

// Gives the first field of that name, compared without regard to case, or null. FieldByName is the
// form for callers who need the field: it raises an error instead.
TField* TFields::FindField(const std::string& FieldName) const {
    for (TField* f : FList)
        if (SameName(f->FieldName(), FieldName))
            return f;
    return nullptr;
}

TField* TFields::FieldByName(const std::string& FieldName) const {
    TField* f = FindField(FieldName);
    if (!f)
        DatabaseErrorFmt(SFieldNotFound, {FieldName}, FDataSet);
    return f;
}

// The list holds plain pointers, yet Clear deletes what is in it. A field added here therefore
// lives no longer than its data set, unless Remove takes it out first.
void TFields::Add(TField* Field) {
    FList.push_back(Field);
}

void TFields::Remove(TField* Field) {
    auto it = std::find(FList.begin(), FList.end(), Field);
    if (it != FList.end())
        FList.erase(it);
}

void TFields::Clear() {
    while (!FList.empty()) {
        TField* f = FList.back();
        FList.pop_back();
        // The pointer is cut before the delete; otherwise the field's destructor would search this
        // list again and close the data set. Popping first also means the list never holds a
        // deleted field.
        f->FDataSet = nullptr;
        delete f;
    }
}

TFieldClass TFieldDef::FieldClass() const {
    // The range test protects the table lookup. An index outside it and a type without a class
    // both end as null and raise the same error.
    TFieldClass cls = DataType >= 0 && DataType < FieldTypeCount ? DefaultFieldClasses()[DataType] : nullptr;
    if (!cls)
        DatabaseErrorFmt(SNoFieldClass, {Name, FieldTypeName(DataType)});
    return cls;
}

TField* TFieldDef::CreateField(TComponent* Owner, TDataSet* DataSet) const {
    // The field stays in a unique_ptr until the end, so it is deleted if one of the steps below
    // raises.
    std::unique_ptr<TField> field(FieldClass()->Create(Owner));
    field->SetFieldName(Name);
    Kind kind = FieldStorageKind(DataType);
    // Size carries meaning for three kinds: a length for text and blobs, the number of places for
    // decimals. The other fields keep what their constructor set.
    if (kind == Kind::Text || kind == Kind::Blob || kind == Kind::Decimal)
        field->SetSize(Size);
    if (auto* s = dynamic_cast<TStringField*>(field.get()))
        s->SetFixedChar(DataType == ftFixedChar || DataType == ftFixedWideChar);
    if (auto* d = dynamic_cast<TDecimalField*>(field.get()); d && Precision > 0)
        d->SetPrecision(Precision);
    if (auto* f = dynamic_cast<TFloatField*>(field.get()); f && Precision > 0)
        f->SetPrecision(Precision);
    field->SetRequired(Required);
    // Comes last because from here on the field is in the data set's list. The data set must be
    // closed; that holds when BindFields calls this, as the state is still dsInactive during
    // opening.
    field->SetDataSet(DataSet);
    return field.release();
}

TFieldDef* TFieldDefs::Items(int32_t Index) const {
    if (Index < 0 || Index >= Count())
        throw EListError("Index der Felddefinition au\xDF"
                         "erhalb des Bereichs (" +
                         IntToStr(Index) + ")");
    return FItems[size_t(Index)].get();
}

TFieldDef* TFieldDefs::AddFieldDef() {
    FItems.push_back(std::make_unique<TFieldDef>());
    // Counted after the definition was appended, so FieldNo starts at 1: the first definition gets
    // 1 while its index is 0.
    FItems.back()->FieldNo = Count();
    return FItems.back().get();
}

void TFieldDefs::Add(const std::string& Name, TFieldType DataType, int32_t Size, bool Required) {
    // The name is tested before the definition is appended, so a duplicate leaves the list as it
    // was. AddFieldDef makes no such test, since its definition has no name yet.
    if (IndexOf(Name) >= 0)
        DatabaseErrorFmt(SDuplicateFieldName, {Name});
    TFieldDef* def = AddFieldDef();
    def->Name = Name;
    def->DataType = DataType;
    def->Size = Size;
    def->Required = Required;
}

int32_t TFieldDefs::IndexOf(const std::string& Name) const {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (SameName(FItems[i]->Name, Name))
            return int32_t(i);
    return -1;
}

// Raises an error for an unknown name, so the result is not null. IndexOf is the form that reports
// a missing name by -1.
TFieldDef* TFieldDefs::Find(const std::string& Name) const {
    int32_t i = IndexOf(Name);
    if (i < 0)
        DatabaseErrorFmt(SFieldNotFound, {Name});
    return FItems[size_t(i)].get();
}

void TFieldDefs::Assign(const TFieldDefs& Source) {
    // Without this, clearing the list would destroy the source before it is copied.
    if (&Source == this)
        return;
    FItems.clear();
    // Copies the definitions themselves, not the pointers, so the two lists stay independent.
    // FieldNo is not copied: AddFieldDef numbers the copies in the same order.
    for (const auto& def : Source.FItems) {
        TFieldDef* copy = AddFieldDef();
        copy->Name = def->Name;
        copy->DataType = def->DataType;
        copy->Size = def->Size;
        copy->Precision = def->Precision;
        copy->Required = def->Required;
    }
}

// ---------------------------------------------------------------------------------------
// Parameters.

Variant TParam::Value() const {
    return VariantOf(FData, FDataType);
}

void TParam::SetValue(const Variant& Value) {
    // Setting null keeps the data type but marks the parameter as unbound. A typed setter that
    // stores a value marks it as bound.
    if (VarIsClear(Value)) {
        FData = db::Value();
        FBound = false;
        return;
    }
    // A parameter without a type takes that of its first value; later values are converted to it.
    // After a first integer, the text "12" is stored as the number 12.
    if (FDataType == ftUnknown)
        FDataType = FieldTypeOfVariant(Value);
    try {
        // Assigned in one step and followed by FBound, so a failed conversion leaves the old value
        // and the old mark in place. The error names the parameter instead of the conversion that
        // failed.
        FData = ValueOf(Value, FDataType);
    } catch (const Exception&) {
        DatabaseErrorFmt(SInvalidParamValue, {FName, FieldTypeName(FDataType)});
    }
    FBound = true;
}

void TParam::SetDataType(TFieldType Value) {
    if (Value == FDataType)
        return;
    TFieldType old = FDataType;
    FDataType = Value;
    // If both types share a storage kind, the value stays as it is and just the label changes, as
    // from ftSmallint to ftInteger.
    if (FData.IsNull() || FieldStorageKind(old) == FieldStorageKind(Value))
        return;
    try {
        // The detour over a variant allows conversions that ConvertKind refuses, for example from
        // the integer 5 to the text "5". The old type is passed because it decides how the variant
        // is formed.
        FData = ValueOf(VariantOf(FData, old), Value);
    } catch (const Exception&) {
        // A value that can't be converted is dropped to null, and the change of type goes through
        // without an error.
        FData = db::Value();
    }
}

// Stores type and value together without converting. The caller must therefore hand over a value
// whose kind belongs to DataType, as the typed setters do.
void TParam::SetTyped(TFieldType DataType, db::Value Value) {
    FDataType = DataType;
    FData = std::move(Value);
    FBound = true;
}

void TParam::SetData(TFieldType DataType, db::Value Value) {
    SetTyped(DataType, std::move(Value));
}

std::string TParam::AsString() const {
    return FData.IsNull() ? std::string() : Value().AsString();
}

void TParam::SetAsString(const std::string& Value) {
    // Assigning a text makes the parameter a string whatever type it had; just ftFixedChar is
    // kept.
    SetTyped(FDataType == ftFixedChar ? ftFixedChar : ftString, db::Value(Value));
}

int32_t TParam::AsInteger() const {
    return FData.IsNull() ? 0 : Value().AsInteger();
}

int64_t TParam::AsLargeInt() const {
    return FData.IsNull() ? 0 : Value().AsInt64();
}

double TParam::AsFloat() const {
    return FData.IsNull() ? 0 : Value().AsDouble();
}

TBcd TParam::AsFMTBCD() const {
    if (FData.IsNull())
        return TBcd();
    // A decimal is returned directly. By way of Value() an ftBCD parameter would pass through a
    // double and a currency variant and could lose digits.
    if (FData.GetKind() == Kind::Decimal)
        return FData.AsDecimal();
    return VarToBcd(Value());
}

TDateTime TParam::AsDateTime() const {
    if (FData.IsNull())
        return 0;
    // Temporal values are converted from their stored parts; other kinds, such as text, go through
    // the variant.
    if (KindGroup(FData.GetKind()) == 3)
        return DateTimeOf(FData);
    return Value().AsDateTime();
}

void TParam::SetAsDateTime(TDateTime Value) {
    SetTyped(ftDateTime, db::Value(ToStored(DateTimeToSQLTimeStamp(Value))));
}

void TParam::SetAsDate(TDateTime Value) {
    SetTyped(ftDate, db::Value(DateOf(DateTimeToSQLTimeStamp(Value))));
}

// Type and stored kind change together: the date part of the value is discarded, and the parameter
// becomes ftTime.
void TParam::SetAsTime(TDateTime Value) {
    SetTyped(ftTime, db::Value(TimeOf(DateTimeToSQLTimeStamp(Value))));
}

TSQLTimeStamp TParam::AsSQLTimeStamp() const {
    if (FData.IsNull())
        return NullSQLTimeStamp;
    // Keeps the stored parts, microseconds included, instead of sending them through the
    // floating-point day count of a variant.
    if (KindGroup(FData.GetKind()) == 3)
        return StampOf(FData);
    return VarToSQLTimeStamp(Value());
}

void TParam::SetAsSQLTimeStamp(const TSQLTimeStamp& Value) {
    SetTyped(ftTimeStamp, db::Value(ToStored(Value)));
}

bool TParam::AsBoolean() const {
    return !FData.IsNull() && Value().AsBoolean();
}

// Takes over everything, the name and the bound mark included, not just the value. Sources of
// another class are left to the base class.
void TParam::Assign(const TPersistent* Source) {
    const auto* p = dynamic_cast<const TParam*>(Source);
    if (!p) {
        TPersistent::Assign(Source);
        return;
    }
    FName = p->FName;
    FDataType = p->FDataType;
    FParamType = p->FParamType;
    FSize = p->FSize;
    FPrecision = p->FPrecision;
    FNumericScale = p->FNumericScale;
    FBound = p->FBound;
    FData = p->FData;
}

TParam* TParams::Items(int32_t Index) const {
    if (Index < 0 || Index >= Count())
        throw EListError("Parameterindex au\xDF"
                         "erhalb des Bereichs (" +
                         IntToStr(Index) + ")");
    return FItems[size_t(Index)].get();
}

// CreateParam doesn't test for duplicates, so a name may occur more than once; this gives the
// first one.
TParam* TParams::FindParam(const std::string& Value) const {
    for (const auto& p : FItems)
        if (SameName(p->Name(), Value))
            return p.get();
    return nullptr;
}

TParam* TParams::ParamByName(const std::string& Value) const {
    TParam* p = FindParam(Value);
    // The error carries the owner's name if the owner is a component; otherwise the cast gives
    // null and the message stands alone.
    if (!p)
        DatabaseErrorFmt(SParameterNotFound, {Value}, dynamic_cast<const TComponent*>(FOwner));
    return p;
}

TParam* TParams::CreateParam(TFieldType FldType, const std::string& ParamName, TParamType ParamType) {
    FItems.push_back(NewParam());
    TParam* p = FItems.back().get();
    p->SetName(ParamName);
    p->SetDataType(FldType);
    p->SetParamType(ParamType);
    return p;
}

// With DoCreate the present parameters and their values are replaced by new ones in the order of
// parsed.Names. They get no type, so the first value assigned decides it. Without DoCreate the
// list isn't touched and just the names are returned.
std::vector<std::string> TParams::ParseSQL(const std::string& SQL, bool DoCreate) {
    db::ParsedSql parsed = db::ParseParams(SQL, db::PlaceholderStyle::Question);
    if (DoCreate) {
        Clear();
        for (const std::string& name : parsed.Names)
            CreateParam(ftUnknown, name, ptInput);
    }
    return parsed.Names;
}

// Matches by name and passes over parameters found on one side only. Assign copies the type and
// the other attributes along with the value. Position doesn't matter here, unlike in Assign below.
void TParams::AssignValues(const TParams& Value) {
    for (const auto& source : Value.FItems)
        if (TParam* p = FindParam(source->Name()))
            p->Assign(source.get());
}

void TParams::Assign(const TPersistent* Source) {
    const auto* other = dynamic_cast<const TParams*>(Source);
    if (!other) {
        TPersistent::Assign(Source);
        return;
    }
    // Stands before Clear, which would otherwise empty the source too.
    if (other == this)
        return;
    Clear();
    for (const auto& source : other->FItems) {
        FItems.push_back(NewParam());
        FItems.back()->Assign(source.get());
    }
}

// ---------------------------------------------------------------------------------------
// TDataSet.

TDataSet::TDataSet(TComponent* AOwner)
    : TComponent(AOwner), FFields(std::make_unique<TFields>(this)), FFieldDefs(std::make_unique<TFieldDefs>()) {}

TDataSet::~TDataSet() {
    FDestroying = true;
    // The core has closed itself in its own destructor; here nothing virtual may run.
    FState = dsInactive;
    // Works on a copy, because SetDataSet(nullptr) makes each source remove itself from
    // FDataSources during the loop.
    for (TDataSource* source : std::vector<TDataSource*>(FDataSources))
        source->SetDataSet(nullptr);
    // Frees the fields here, after the sources have let go, so that no control can reach a field
    // while it is being deleted.
    FFields.reset();
}

void TDataSet::CheckActive() const {
    if (FState == dsInactive)
        DatabaseError(LoadResString(SDataSetClosed), this);
}

// The state remains dsInactive until opening has succeeded, so fields can still be created and
// attached in BindFields under this check.
void TDataSet::CheckInactive() const {
    if (FState != dsInactive)
        DatabaseError(LoadResString(SDataSetOpen), this);
}

void TDataSet::UnidirectionalError() const {
    DatabaseError(LoadResString(SDataSetUnidirectional), this);
}

void TDataSet::CheckCanModify() const {
    if (!CanModify())
        DatabaseError(LoadResString(SDataSetReadOnly), this);
}

// Every real change of state clears FModified and tells the sources. Code that must avoid both,
// for temporary states or while tearing down, assigns FState directly.
void TDataSet::SetState(TDataSetState Value) {
    if (FState == Value)
        return;
    FState = Value;
    FModified = false;
    DataEvent(deUpdateState);
}

db::Value TDataSet::ConvertForField(const TField* Field, const db::Value& Value) {
    return ConvertKind(Value, FieldStorageKind(Field->DataType()));
}

// Links fields to columns after InternalOpen, when FFieldDefs must describe the result. A field's
// slot is its position in the field list, so FBuffer is ordered by fields, and FSlotColumns
// translates a slot into a column.
void TDataSet::BindFields() {
    // Default fields are created just when none exist. The flag then lets DestroyDefaultFields
    // delete them on closing, while fields made beforehand survive.
    if (FFields->Count() == 0) {
        for (int32_t i = 0; i < FFieldDefs->Count(); ++i)
            FFieldDefs->Items(i)->CreateField(this, this);
        FDefaultFields = true;
    }
    FSlotColumns.assign(size_t(FFields->Count()), -1);
    FHasCalcFields = false;
    for (int32_t i = 0; i < FFields->Count(); ++i) {
        TField* f = FFields->Fields(i);
        f->FSlot = i;
        f->FFieldNo = 0;
        // Calculated and other non-column kinds keep -1 as their column. They still have a slot,
        // where OnCalcFields can put their value.
        if (f->FieldKind() != fkData && f->FieldKind() != fkInternalCalc) {
            FHasCalcFields = true;
            continue;
        }
        int32_t column = FFieldDefs->IndexOf(f->FieldName());
        if (column < 0) {
            // An fkInternalCalc field may come from a column but needn't; for an fkData field a
            // missing column is an error.
            if (f->FieldKind() == fkInternalCalc)
                continue;
            DatabaseErrorFmt(SFieldNotFound, {f->FieldName()}, this);
        }
        const TFieldDef* def = FFieldDefs->Items(column);
        // The kinds needn't be equal, just of one group: an integer field can read a decimal
        // column, but a string field can't read an integer column. This is where ConvertKind's
        // limits are checked ahead of the data.
        Kind want = FieldStorageKind(f->DataType()), have = FieldStorageKind(def->DataType);
        if (KindGroup(want) == 0 || KindGroup(want) != KindGroup(have))
            DatabaseErrorFmt(SFieldTypeMismatch,
                             {f->DisplayName(), FieldTypeName(f->DataType()), FieldTypeName(def->DataType)}, this);
        f->FFieldNo = def->FieldNo;
        FSlotColumns[size_t(i)] = column;
    }
}

void TDataSet::DestroyDefaultFields() {
    if (FDefaultFields)
        FFields->Clear();
    FDefaultFields = false;
    // Loops over the fields that survived and unbinds them. With slot -1 FieldValue answers null
    // instead of reading at an old position.
    for (int32_t i = 0; i < FFields->Count(); ++i) {
        FFields->Fields(i)->FSlot = -1;
        FFields->Fields(i)->FFieldNo = 0;
    }
}

// The order is fixed: InternalOpen comes before the binding, which needs the column definitions,
// and InternalOpenComplete after it, when slots and columns are known.
void TDataSet::OpenCursor() {
    InternalOpen();
    BindFields();
    InternalOpenComplete();
}

// Also called after a failed opening, so InternalClose has to cope with a cursor that was opened
// in part. The fields go after it, and Bof and Eof both become true, the mark of an empty data
// set.
void TDataSet::CloseCursor() {
    InternalClose();
    DestroyDefaultFields();
    FSlotColumns.clear();
    FBuffer.clear();
    FHasRecord = false;
    FBof = FEof = true;
    FModified = FInserting = FAppending = false;
}

// The way to close from a destructor: FState is assigned directly, so no events or sources are
// called on an object being taken down. FDestroying stays set and keeps a later field deletion
// from calling Close.
void TDataSet::DestroyCursor() {
    FDestroying = true;
    if (FState != dsInactive) {
        FState = dsInactive;
        CloseCursor();
    }
}

// Reads the cursor's present record again without moving it, and tells the controls. If the cursor
// has no record, both end marks are set.
void TDataSet::Resync() {
    LoadCurrent();
    if (!FHasRecord)
        FBof = FEof = true;
    DataEvent(deDataSetChange);
}

void TDataSet::SetActive(bool Value) {
    if (Value == Active())
        return;
    if (Value) {
        // Stands outside the try block: if the handler raises, nothing has been opened and nothing
        // needs undoing.
        DoBeforeOpen();
        try {
            OpenCursor();
            FBof = true;
            FHasRecord = CursorFirst();
            FEof = !FHasRecord;
            LoadCurrent();
        } catch (...) {
            // The sources were not told of an opening yet, so the state is reset without an event
            // before the cursor is closed and the error passed on.
            FState = dsInactive;
            CloseCursor();
            throw;
        }
        // Announced after the first record is in the buffer, because controls that react to the
        // new state read the fields at once.
        SetState(dsBrowse);
        DoAfterOpen();
        if (!IsEmpty())
            DoAfterScroll();
    } else {
        if (!FDestroying)
            DoBeforeClose();
        // The state changes before the cursor closes, so controls let go while the fields still
        // exist. CloseCursor may delete those fields.
        SetState(dsInactive);
        CloseCursor();
        if (!FDestroying)
            DoAfterClose();
    }
}

// Copies the cursor's record, so edits in FBuffer don't touch the cursor until InternalPost.
// Without a record the buffer is filled with nulls, which keeps slot access within bounds.
void TDataSet::LoadCurrent() {
    const TRecordBuffer* record = CursorRecord();
    FHasRecord = record != nullptr;
    if (record)
        FBuffer = *record;
    else
        FBuffer.assign(size_t(RecordSize()), db::Value());
    // The cursor may hand over a record shorter or longer than the slots need; missing values are
    // added as null.
    FBuffer.resize(size_t(RecordSize()));
    if (FHasRecord)
        CalculateFields();
}

void TDataSet::CalculateFields() {
    if (!FHasCalcFields)
        return;
    TDataSetState saved = FState;
    // In this state SetFieldValue accepts calculated fields alone and sends no change events. It
    // is assigned directly because SetState would notify the controls and clear FModified.
    FState = dsCalcFields;
    try {
        // Clears the values first, so a field that the handler leaves alone is null and doesn't
        // show the value of the previous record. fkInternalCalc fields keep theirs.
        for (int32_t i = 0; i < FFields->Count(); ++i)
            if (FFields->Fields(i)->FieldKind() == fkCalculated)
                FBuffer[size_t(i)] = db::Value();
        DoOnCalcFields();
    } catch (...) {
        FState = saved;
        throw;
    }
    FState = saved;
}

const db::Value& TDataSet::FieldValue(const TField* Field) const {
    static const db::Value null;
    // In this state the argument is ignored: FOldValue was filled for one field, and ReadOldValue
    // makes sure that this field's getter is what runs.
    if (FState == dsOldValue)
        return FOldValue;
    // A closed or empty data set and an unbound field give null rather than an error. The shared
    // constant is there because a reference must be returned.
    if (!FHasRecord || Field->FSlot < 0 || size_t(Field->FSlot) >= FBuffer.size())
        return null;
    return FBuffer[size_t(Field->FSlot)];
}

// Three cases: while calculating, just calculated fields may be written; while editing or
// inserting, read-only fields are refused unless they are calculated; in other states nothing may
// be written.
void TDataSet::SetFieldValue(TField* Field, db::Value Value) {
    bool calculated = Field->FieldKind() == fkCalculated || Field->FieldKind() == fkInternalCalc;
    if (FState == dsCalcFields) {
        if (!calculated)
            DatabaseError(LoadResString(SNotEditing), this);
    } else if (FState == dsEdit || FState == dsInsert) {
        if (Field->ReadOnly() && !calculated)
            DatabaseErrorFmt(SFieldReadOnly, {Field->DisplayName()}, this);
    } else {
        DatabaseError(LoadResString(SNotEditing), this);
    }
    if (Field->FSlot < 0 || size_t(Field->FSlot) >= FBuffer.size())
        DatabaseErrorFmt(SFieldNotFound, {Field->FieldName()}, this);
    FBuffer[size_t(Field->FSlot)] = std::move(Value);
    // Values filled in by OnCalcFields are no user changes. Reporting them would make DataEvent
    // set FModified for an fkInternalCalc field and refresh the controls during loading.
    if (FState != dsCalcFields)
        DataEvent(deFieldChange, reinterpret_cast<intptr_t>(Field));
}

// Reads the cursor's record, not FBuffer, which holds the pending changes. A record being inserted
// has no earlier state, so its old values are null.
db::Value TDataSet::OldFieldValue(const TField* Field) const {
    if (FInserting || Field->FSlot < 0)
        return db::Value();
    const TRecordBuffer* record = CursorRecord();
    return record && size_t(Field->FSlot) < record->size() ? (*record)[size_t(Field->FSlot)] : db::Value();
}

// Lets a getter run unchanged on the old value by switching the state for FieldValue. The state is
// restored on both ways out; otherwise later reads would keep returning this one value.
Variant TDataSet::ReadOldValue(const TField* Field, const std::function<Variant()>& Read) {
    FOldValue = OldFieldValue(Field);
    TDataSetState saved = FState;
    FState = dsOldValue;
    try {
        Variant v = Read();
        FState = saved;
        return v;
    } catch (...) {
        FState = saved;
        throw;
    }
}

// Tells whether there is a current record. During an insert into an empty data set that is the new
// record, so this gives false.
bool TDataSet::IsEmpty() const {
    return !FHasRecord;
}

int32_t TDataSet::RecordCount() const {
    CheckActive();
    return CursorRecordCount();
}

int32_t TDataSet::RecNo() const {
    // A record being inserted has no number yet, so it gives -1, as a closed or empty data set
    // does.
    if (!Active() || FState == dsInsert || !FHasRecord)
        return -1;
    return CursorRecNo();
}

void TDataSet::First() {
    CheckBrowseMode();
    // A forward-only cursor can't return, so First is allowed just while it still stands on or
    // before its first record.
    if (IsUniDirectional() && CursorRecNo() > 1)
        UnidirectionalError();
    DoBeforeScroll();
    FHasRecord = CursorFirst();
    LoadCurrent();
    FBof = true;
    // Both marks are true together just when there is no record, which is how callers recognise an
    // empty data set.
    FEof = !FHasRecord;
    DataEvent(deDataSetChange);
    DoAfterScroll();
}

void TDataSet::Last() {
    CheckBrowseMode();
    if (IsUniDirectional())
        UnidirectionalError();
    DoBeforeScroll();
    FHasRecord = CursorLast();
    LoadCurrent();
    FEof = true;
    FBof = !FHasRecord;
    DataEvent(deDataSetChange);
    DoAfterScroll();
}

// Returns how far it really moved, negative for backwards. On record 3 of 5, MoveBy(4) steps
// twice, fails on the third step, sets Eof and returns 2.
int32_t TDataSet::MoveBy(int32_t Distance) {
    CheckBrowseMode();
    if (Distance < 0 && IsUniDirectional())
        UnidirectionalError();
    DoBeforeScroll();
    int32_t moved = 0;
    // At the end already reached no step is tried, so repeated calls stay put. The marks are
    // cleared before moving, because stepping onto the last record doesn't set Eof; a further step
    // that fails does.
    if ((Distance > 0 && !FEof) || (Distance < 0 && !FBof)) {
        FBof = FEof = false;
        for (; Distance > 0; --Distance, ++moved)
            if (!CursorNext()) {
                FEof = true;
                break;
            }
        for (; Distance < 0; ++Distance, --moved)
            if (!CursorPrior()) {
                FBof = true;
                break;
            }
        // If the first step failed, the cursor is still on the same record, so neither a reload
        // nor an event is needed. The scroll events of the data set run all the same.
        if (moved != 0) {
            LoadCurrent();
            DataEvent(deDataSetScroll, moved);
        }
    }
    DoAfterScroll();
    return moved;
}

namespace {

// Whether a stored value matches a search value of Locate.
bool MatchesKey(const TField* field, const db::Value& stored, const Variant& key, TLocateOptions options) {
    // A cleared key finds just null, and null matches no other key, not even an empty text.
    if (VarIsClear(key))
        return stored.IsNull();
    if (stored.IsNull())
        return false;
    try {
        if (stored.GetKind() == Kind::Text) {
            std::string have = stored.AsText();
            // Stored fixed-length text is padded with blanks while the search text usually isn't,
            // so the padding is removed as in TStringField::GetAsString.
            if (field->DataType() == ftFixedChar)
                have.erase(have.find_last_not_of(' ') + 1);
            std::string want = key.AsString();
            if (options & loCaseInsensitive) {
                have = UpperName(have);
                want = UpperName(want);
            }
            // A partial key has to match at the beginning: "Mei" finds "Meier" but "eier" doesn't.
            // With case ignored, both texts were folded above.
            return options & loPartialKey ? have.compare(0, want.size(), want) == 0 : have == want;
        }
        // The key is first read as the field's type and then brought to the stored kind, so the
        // text "5" finds the integer 5.
        return ConvertKind(ValueOf(key, field->DataType()), stored.GetKind()) == stored;
    } catch (const Exception&) {
        // A key that can't be converted, such as "abc" for a number, matches nothing instead of
        // breaking off the search.
        return false;
    }
}

} // namespace

// Searches record by record from the first one. The cursor moves during the search while FBuffer
// keeps the old record, so a failed search needs no event: putting the cursor back is enough.
bool TDataSet::Locate(const std::string& KeyFields, const Variant& KeyValues, TLocateOptions Options) {
    CheckBrowseMode();
    if (IsUniDirectional())
        UnidirectionalError();
    std::vector<TField*> fields;
    for (const std::string& name : SplitFieldNames(KeyFields))
        fields.push_back(FieldByName(name));
    std::vector<Variant> keys;
    // A single field accepts the bare value; several fields need an array with one value for each.
    // An array with one element works for a single field too.
    if (fields.size() == 1 && !VarIsArray(KeyValues)) {
        keys.push_back(KeyValues);
    } else {
        if (!VarIsArray(KeyValues) ||
            VarArrayHighBound(KeyValues, 1) - VarArrayLowBound(KeyValues, 1) + 1 != int32_t(fields.size()))
            DatabaseError(LoadResString(SInvalidLocateValues), this);
        for (int32_t i = VarArrayLowBound(KeyValues, 1); i <= VarArrayHighBound(KeyValues, 1); ++i)
            keys.push_back(KeyValues[i]);
    }
    // Remembered before the scan starts; -1 means there was no record to return to.
    int32_t saved = FHasRecord ? CursorRecNo() : -1;
    bool found = false;
    // The step condition tests found before calling CursorNext, so on success the cursor stays on
    // the matching record instead of going one too far.
    for (bool ok = CursorFirst(); ok && !found; ok = !found && CursorNext()) {
        const TRecordBuffer& record = *CursorRecord();
        found = true;
        for (size_t i = 0; i < fields.size() && found; ++i)
            found = MatchesKey(fields[i], record[size_t(fields[i]->FSlot)], keys[i], Options);
    }
    if (!found) {
        if (saved > 0)
            CursorMoveTo(saved);
        return false;
    }
    // Raised just after a match, and before LoadCurrent, so the handler still sees the fields of
    // the record being left.
    DoBeforeScroll();
    LoadCurrent();
    FBof = FEof = false;
    DataEvent(deDataSetChange);
    DoAfterScroll();
    return true;
}

// Repeats the operation for as long as the handler asks for it, so the operation must be
// repeatable. Without a handler the action remains daFail and the error goes on to the caller;
// daAbort ends through Abort. Other exception types aren't caught here.
void TDataSet::RunCheckedOperation(const std::function<void()>& Operation, const TDataSetErrorEvent& ErrorEvent) {
    for (;;) {
        try {
            Operation();
            return;
        } catch (EDatabaseError& e) {
            TDataAction action = daFail;
            if (ErrorEvent)
                ErrorEvent(this, e, action);
            if (action == daFail)
                throw;
            if (action == daAbort)
                Abort();
        }
    }
}

// Called before moves, searches and inserts to settle a pending change. UpdateRecord first lets
// the controls write their text into the fields, which sets FModified; then a changed record is
// posted and an untouched one cancelled. The order matters, or late input would be lost.
void TDataSet::CheckBrowseMode() {
    CheckActive();
    DataEvent(deCheckBrowseMode);
    if (FState == dsEdit || FState == dsInsert) {
        UpdateRecord();
        if (FModified)
            Post();
        else
            Cancel();
    }
}

void TDataSet::UpdateRecord() {
    if (FState != dsEdit && FState != dsInsert)
        DatabaseError(LoadResString(SNotEditing), this);
    DataEvent(deUpdateRecord);
}

void TDataSet::Edit() {
    if (FState == dsEdit || FState == dsInsert)
        return;
    CheckActive();
    // Editing without a record turns into an insert, so typing into a control on an empty data set
    // begins a new record.
    if (!FHasRecord) {
        Insert();
        return;
    }
    CheckBrowseMode();
    CheckCanModify();
    DoBeforeEdit();
    // The state changes after this has succeeded; if it raises, the data set stays in browse mode.
    RunCheckedOperation([this] { InternalEdit(); }, OnEditError);
    CalculateFields();
    SetState(dsEdit);
    DataEvent(deRecordChange);
    DoAfterEdit();
}

// Everything that can refuse an insert runs here, before the flags and the buffer are changed.
void TDataSet::BeginInsertAppend() {
    CheckBrowseMode();
    CheckCanModify();
    DoBeforeInsert();
    DoBeforeScroll();
}

void TDataSet::EndInsertAppend() {
    // Kept so that Cancel, or a failing OnNewRecord, can put back the end marks the data set had
    // before.
    FBofBeforeInsert = FBof;
    FEofBeforeInsert = FEof;
    InternalInsert();
    FInserting = true;
    FBuffer.assign(size_t(RecordSize()), db::Value());
    FHasRecord = true;
    FBof = FEof = false;
    // Must come before OnNewRecord, since its handler assigns default values and SetFieldValue
    // refuses them outside dsInsert.
    SetState(dsInsert);
    try {
        DoOnNewRecord();
    } catch (...) {
        // An error in the handler takes the insert back completely: flags, cursor, state, buffer
        // and end marks return to what they were, and the caller gets the exception.
        FInserting = FAppending = false;
        InternalCancel();
        SetState(dsBrowse);
        LoadCurrent();
        FBof = FBofBeforeInsert;
        FEof = FEofBeforeInsert;
        throw;
    }
    // Defaults set in OnNewRecord have marked the record as changed. Clearing the mark makes
    // CheckBrowseMode discard a new record in which nothing was entered.
    FModified = false;
    DataEvent(deDataSetChange);
    DoAfterInsert();
    DoAfterScroll();
}

void TDataSet::Insert() {
    BeginInsertAppend();
    // Set after BeginInsertAppend, because that may post a pending record, and Post needs the flag
    // of the earlier insert and resets it afterwards. The same holds for Append.
    FAppending = false;
    EndInsertAppend();
}

void TDataSet::Append() {
    BeginInsertAppend();
    FAppending = true;
    EndInsertAppend();
}

void TDataSet::CheckRequiredFields() const {
    for (int32_t i = 0; i < FFields->Count(); ++i) {
        const TField* f = FFields->Fields(i);
        // Checks data columns that can be written; a required field that is read-only can't be
        // filled in by the user and is passed over.
        if (f->Required() && !f->ReadOnly() && f->FieldKind() == fkData && f->IsNull())
            DatabaseErrorFmt(SFieldRequired, {f->DisplayName()}, this);
    }
}

void TDataSet::Post() {
    // Raises an error outside edit and insert mode, so Post can't run without a pending record,
    // and fetches the last input of the controls.
    UpdateRecord();
    DataEvent(deCheckBrowseMode);
    DoBeforePost();
    RunCheckedOperation(
        [this] {
            // Part of the repeatable operation, so a missing required value reaches OnPostError,
            // whose handler may fill it in and retry.
            CheckRequiredFields();
            InternalPost(FBuffer, FInserting, FAppending);
        },
        OnPostError);
    // Reached after a successful post. On an error the flags, the state and the buffer are kept,
    // so the user can correct the record and post again.
    FInserting = FAppending = false;
    SetState(dsBrowse);
    // Reads the record back from the cursor, so the fields show what is stored there and the
    // calculated fields are worked out anew.
    LoadCurrent();
    FBof = FEof = !FHasRecord;
    DataEvent(deDataSetChange);
    DoAfterPost();
}

void TDataSet::Cancel() {
    if (FState != dsEdit && FState != dsInsert)
        return;
    DataEvent(deCheckBrowseMode);
    DoBeforeCancel();
    // Noted now because the flag is reset before the end marks are restored.
    bool inserting = FInserting;
    InternalCancel();
    FInserting = FAppending = false;
    SetState(dsBrowse);
    LoadCurrent();
    if (inserting) {
        FBof = FBofBeforeInsert;
        FEof = FEofBeforeInsert;
    }
    // Covers the case that the cursor has no record to return to, whatever the saved marks say.
    if (!FHasRecord)
        FBof = FEof = true;
    DataEvent(deDataSetChange);
    DoAfterCancel();
}

void TDataSet::Delete() {
    CheckActive();
    // A record not yet posted doesn't exist in the cursor, so deleting it means cancelling the
    // insert. In edit mode the deletion goes on and the pending changes are dropped.
    if (FState == dsInsert) {
        Cancel();
        return;
    }
    if (!FHasRecord)
        DatabaseError(LoadResString(SDataSetEmpty), this);
    CheckCanModify();
    DataEvent(deCheckBrowseMode);
    DoBeforeDelete();
    DoBeforeScroll();
    bool wasLast = false;
    // The result of InternalDelete goes into Eof below, so that a loop which deletes until Eof can
    // end.
    RunCheckedOperation([&] { wasLast = InternalDelete(); }, OnDeleteError);
    SetState(dsBrowse);
    LoadCurrent();
    FBof = !FHasRecord;
    FEof = !FHasRecord || wasLast;
    DataEvent(deDataSetChange);
    DoAfterDelete();
    DoAfterScroll();
}

// Calls may be nested. The state is noted by the outermost call, to be compared when the controls
// are switched on again.
void TDataSet::DisableControls() {
    if (FDisableCount == 0)
        FDisableState = FState;
    ++FDisableCount;
}

void TDataSet::EnableControls() {
    // A call without a matching DisableControls is ignored, which keeps the counter from going
    // below zero.
    if (FDisableCount == 0)
        return;
    if (--FDisableCount == 0) {
        // The events held back are made up for by at most two: one if the state differs from the
        // noted one, and one to reload if the data set was open then and still is.
        if (FDisableState != FState)
            DataEvent(deUpdateState);
        if (FDisableState != dsInactive && FState != dsInactive)
            DataEvent(deDataSetChange);
    }
}

void TDataSet::DataEvent(TDataEvent Event, intptr_t Info) {
    // This bookkeeping stands before the test of FDisableCount, so FModified and the calculated
    // fields stay right while controls are disabled. Otherwise CheckBrowseMode would cancel
    // changes made in that time.
    if (Event == deFieldChange) {
        auto* field = reinterpret_cast<TField*>(Info);
        if (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc)
            FModified = true;
        // Just data fields start a recalculation; assigning to a calculated field must not start
        // another.
        if (FAutoCalcFields && field->FieldKind() == fkData)
            CalculateFields();
    }
    if (FDisableCount != 0)
        return;
    // Iterates over a copy, since a handler may attach or detach a source and so change the list.
    for (TDataSource* source : std::vector<TDataSource*>(FDataSources))
        source->DataEvent(Event, Info);
}

void TDataSet::PSSetParams(const TParams& Params) {
    if (TParams* own = PSGetParams())
        own->AssignValues(Params);
}

void TDataSet::AddDataSource(TDataSource* Source) {
    FDataSources.push_back(Source);
}

void TDataSet::RemoveDataSource(TDataSource* Source) {
    FDataSources.erase(std::remove(FDataSources.begin(), FDataSources.end(), Source), FDataSources.end());
}

// Defines each event method alike: the handler is called with this data set if one is assigned.
// The macro is removed after its last use below.
#define KX_DATASET_EVENT(Op, Event)                                                                                    \
    void TDataSet::Op() {                                                                                              \
        if (Event)                                                                                                     \
            Event(this);                                                                                               \
    }
KX_DATASET_EVENT(DoBeforeOpen, BeforeOpen)
KX_DATASET_EVENT(DoAfterOpen, AfterOpen)
KX_DATASET_EVENT(DoBeforeClose, BeforeClose)
KX_DATASET_EVENT(DoAfterClose, AfterClose)
KX_DATASET_EVENT(DoBeforeInsert, BeforeInsert)
KX_DATASET_EVENT(DoAfterInsert, AfterInsert)
KX_DATASET_EVENT(DoBeforeEdit, BeforeEdit)
KX_DATASET_EVENT(DoAfterEdit, AfterEdit)
KX_DATASET_EVENT(DoBeforePost, BeforePost)
KX_DATASET_EVENT(DoAfterPost, AfterPost)
KX_DATASET_EVENT(DoBeforeCancel, BeforeCancel)
KX_DATASET_EVENT(DoAfterCancel, AfterCancel)
KX_DATASET_EVENT(DoBeforeDelete, BeforeDelete)
KX_DATASET_EVENT(DoAfterDelete, AfterDelete)
KX_DATASET_EVENT(DoBeforeScroll, BeforeScroll)
KX_DATASET_EVENT(DoAfterScroll, AfterScroll)
KX_DATASET_EVENT(DoOnNewRecord, OnNewRecord)
KX_DATASET_EVENT(DoOnCalcFields, OnCalcFields)
#undef KX_DATASET_EVENT

// ---------------------------------------------------------------------------------------
// Data sources and links.

TDataSource::~TDataSource() {
    // Links are detached before the data set, over a copy, because each one removes itself from
    // FDataLinks.
    for (TDataLink* link : std::vector<TDataLink*>(FDataLinks))
        link->SetDataSource(nullptr);
    SetDataSet(nullptr);
}

void TDataSource::SetDataSet(TDataSet* ADataSet) {
    if (ADataSet == FDataSet)
        return;
    if (FDataSet)
        FDataSet->RemoveDataSource(this);
    FDataSet = ADataSet;
    if (FDataSet)
        FDataSet->AddDataSource(this);
    // The links are told after the new data set is in place, so UpdateState sees its state and not
    // that of the old one.
    for (TDataLink* link : std::vector<TDataLink*>(FDataLinks))
        link->UpdateState();
}

// A disabled source counts as inactive for its links: UpdateState asks for Enabled(), so controls
// empty themselves or fill again through ActiveChanged.
void TDataSource::SetEnabled(bool Value) {
    FEnabled = Value;
    for (TDataLink* link : std::vector<TDataLink*>(FDataLinks))
        link->UpdateState();
}

// Runs the source's own handler first and then passes the event to the links. A disabled source
// drops both.
void TDataSource::DataEvent(TDataEvent Event, intptr_t Info) {
    if (!FEnabled)
        return;
    switch (Event) {
    case deUpdateState:
        if (OnStateChange)
            OnStateChange(this);
        break;
    case deFieldChange:
        // The handler gets the field for a change of one value, and null in the cases below when
        // the whole record may have changed.
        if (OnDataChange)
            OnDataChange(this, reinterpret_cast<TField*>(Info));
        break;
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
        if (OnDataChange)
            OnDataChange(this, nullptr);
        break;
    case deUpdateRecord:
        if (OnUpdateData)
            OnUpdateData(this);
        break;
    default:
        break;
    }
    for (TDataLink* link : std::vector<TDataLink*>(FDataLinks))
        link->DataEvent(Event, Info);
}

TDataLink::~TDataLink() {
    // Takes the link out of the source's list, which would otherwise keep a pointer to a deleted
    // object.
    SetDataSource(nullptr);
}

void TDataLink::SetDataSource(TDataSource* ADataSource) {
    if (ADataSource == FDataSource)
        return;
    if (FDataSource) {
        auto& links = FDataSource->FDataLinks;
        links.erase(std::remove(links.begin(), links.end(), this), links.end());
    }
    FDataSource = ADataSource;
    if (FDataSource)
        FDataSource->FDataLinks.push_back(this);
    // Called for a null source too; active then becomes false, and a link that was active reports
    // it.
    UpdateState();
}

// Works out both flags anew and reports real changes alone. Active needs a source, enabled, with
// an open data set. A flag is stored before its notification, so a nested call compares with the
// new value, and activation is reported before editing.
void TDataLink::UpdateState() {
    bool active = FDataSource && FDataSource->Enabled() && FDataSource->DataSet() && FDataSource->DataSet()->Active();
    if (active != FActive) {
        FActive = active;
        ActiveChanged();
    }
    TDataSetState state = FDataSource ? FDataSource->State() : dsInactive;
    bool editing = active && (state == dsEdit || state == dsInsert);
    if (editing != FEditing) {
        FEditing = editing;
        EditingChanged();
    }
}

void TDataLink::DataEvent(TDataEvent Event, intptr_t Info) {
    // Handled before the test of FActive, because this is the event by which an inactive link
    // becomes active.
    if (Event == deUpdateState) {
        UpdateState();
        return;
    }
    if (!FActive)
        return;
    switch (Event) {
    case deFieldChange:
        RecordChanged(reinterpret_cast<TField*>(Info));
        break;
    case deRecordChange:
        RecordChanged(nullptr);
        break;
    case deDataSetChange:
        DataSetChanged();
        break;
    case deDataSetScroll:
        // For this event Info carries the signed distance from MoveBy, not a field pointer.
        DataSetScrolled(int32_t(Info));
        break;
    case deLayoutChange:
        LayoutChanged();
        break;
    case deUpdateRecord:
        UpdateData();
        break;
    case deCheckBrowseMode:
        CheckBrowseMode();
        break;
    default:
        break;
    }
}

} // namespace vcl
