// What the entity base classes share: fields, filters and typed access made from the query
// definition, the catalogue and the probe.
#include "Runtime/kxStr.h"
#include "database/DVDBTypes.h"
#include "database/diagnosysobj.h"
#include "datamodel/vzbaseobj.h"

#include <set>

namespace {

// Searching backwards from position 0 can only match at the very start, so the rest of a long text
// is not scanned. The comparison is case-sensitive.
bool StartsWith(const std::string& Text, const char* Prefix) {
    return Text.rfind(Prefix, 0) == 0;
}

// Decimals keep six places in 15 digits (a float field only its precision).
void FinishDecimal(vcl::TField* Field, bool FloatBcd) {
    if (FloatBcd) {
        // A field of another class than expected is left as it is, here and in the decimal branch
        // below.
        if (auto* f = dynamic_cast<vcl::TFloatField*>(Field))
            f->SetPrecision(15);
        return;
    }
    if (auto* d = dynamic_cast<vcl::TDecimalField*>(Field)) {
        // Six places out of 15 digits leave nine before the decimal point.
        d->SetSize(6);
        d->SetPrecision(15);
    }
}

} // namespace

// Derives a label from the column name: FREIFELD3 gives "Freifeld 3" and FREIFELD3ZAHL gives
// "Freifeld 3 Zahl". An empty result means the name does not follow the pattern, and the caller
// then sets no label.
std::string FreeFieldLabel(const std::string& Column) {
    if (!StartsWith(Column, "FREIFELD"))
        return {};
    std::string rest = Column.substr(8);
    // The size must exceed four so that a digit is left once ZAHL is cut off. FREIFELDZAHL
    // therefore keeps its suffix, fails the digit test below and gets no label.
    const bool number = rest.size() > 4 && rest.compare(rest.size() - 4, 4, "ZAHL") == 0;
    if (number)
        rest.resize(rest.size() - 4);
    if (rest.empty() || rest.find_first_not_of("0123456789") != std::string::npos)
        return {};
    return "Freifeld " + rest + (number ? " Zahl" : "");
}

// Lists every column of the query, table by table, followed by the internal fields, and indexes
// the entries by output name. CreateFields walks the same order with a running counter, so the two
// loops must change together. Clearing FRefs also drops the field pointers in it, so FreeFields
// has to run before a rebuild or the old fields can no longer be found.
void TVZEntity::BuildRefs() {
    FRefs.clear();
    FIndex.clear();
    std::set<std::string> names;
    for (const auto& table : FOwner->Query->Tables) {
        const TCatalogTable* catalogue = FindCatalogTable(table->TableName);
        const std::string prefix = AnsiUpperCase(table->Prefix);
        for (const auto& f : table->Fields) {
            // Named as the complete designed schema names it, whatever the live one lacks.
            const std::string base = prefix + AnsiUpperCase(f->Aliasname.empty() ? f->FieldName : f->Aliasname);
            // Repeated names get the first free number: three columns called NAME become NAME,
            // NAME_1 and NAME_2. The number is always appended to the base, so NAME_1_2 does not
            // arise from counting.
            std::string name = base;
            for (int32_t n = 1; names.count(name); ++n)
                name = base + "_" + std::to_string(n);
            names.insert(name);
            TColumnRef ref;
            ref.OutputName = name;
            ref.TableName = table->TableName;
            ref.Column = f->FieldName;
            ref.Catalogue = catalogue ? catalogue->FindField(f->FieldName) : nullptr;
            // A column unknown to the catalogue, or marked deleted there, is an error in the query
            // definition and raises. A column that is only absent from the live database passes
            // here and is handled in CreateFields.
            if (!ref.Catalogue || ref.Catalogue->Deleted)
                vcl::DatabaseError("Die Spalte " + ref.TableName + "." + ref.Column + " der Abfrage " +
                                   FOwner->Query->Name() + " fehlt im Katalog");
            FIndex[name] = FRefs.size();
            FRefs.push_back(ref);
        }
    }
    for (const TDVQueryInternalField& f : FOwner->Query->InternalFields) {
        // Internal fields have no table column behind them, so Catalogue stays null; later code
        // tests for that before using it.
        TColumnRef ref;
        ref.OutputName = f.FieldName;
        FIndex[f.FieldName] = FRefs.size();
        FRefs.push_back(ref);
    }
}

vcl::TField* TVZEntity::NewField(const TCatalogColumn& Column) const {
    // Uses the class set on the owner, or the default class for the field type if none is set. The
    // field is created without an owner; FreeFields deletes it.
    const auto fromClass = [](vcl::TFieldClass Class, vcl::TFieldType Type) {
        return (Class ? Class : vcl::DefaultFieldClasses()[Type])->Create(nullptr);
    };
    switch (Column.Fieldtype) {
    case dvftInteger:
        return new vcl::TIntegerField(nullptr);
    case dvftVarchar:
    case dvftChar:
        return new vcl::TStringField(nullptr);
    case dvftMemo:
        return new vcl::TMemoField(nullptr);
    case dvftBlob:
        return new vcl::TBlobField(nullptr);
    case dvftTimestamp:
        return fromClass(FOwner->TimeStampFieldClass, vcl::ftTimeStamp);
    case dvftDecimal:
        return fromClass(FOwner->BcdFieldClass, vcl::ftFMTBcd);
    default:
        vcl::DatabaseError(std::string("Die Spalte ") + Column.Field + " hat einen Typ ohne Feldklasse");
    }
}

void TVZEntity::CreateFields() {
    TDVQuery* query = FOwner->Query;
    // The output names are read below as field names, so they must be settled before the loop. A
    // prepared query is not given new ones.
    if (!query->Prepared())
        query->BuildOutputNames();
    BuildRefs();
    vcl::TDataSet* ds = FOwner->ds;
    size_t r = 0;
    bool mainTable = true;
    for (const auto& table : query->Tables) {
        for (const auto& f : table->Fields) {
            // The counter advances before any skip, so FRefs stays in step with the columns.
            // Catalogue cannot be null at this point, because BuildRefs raises for such a column.
            TColumnRef& ref = FRefs[r++];
            const TCatalogColumn& column = *ref.Catalogue;
            // A skipped column keeps its entry with a null Field. Its name therefore stays known,
            // and Require can tell it from a name the query never had.
            if (!*column.Exists || f->IsLeftOut())
                continue;
            vcl::TField* field = NewField(column);
            // The dataset field gets the query's output name, while FIndex holds the name built in
            // BuildRefs. The typed accessors go by the latter.
            field->SetFieldName(f->OutputName);
            // The first non-empty label wins: the catalogue's, then the query's, then one derived
            // from a FREIFELD name. Failing all three, the field keeps its default.
            std::string label;
            if (column.DisplayLabel)
                label = *column.DisplayLabel;
            if (label.empty())
                label = f->Displaylabel;
            if (label.empty())
                label = FreeFieldLabel(column.Field);
            if (!label.empty())
                field->SetDisplayLabel(label);
            field->SetDataSet(ds);
            if (column.SizeVariable)
                field->SetSize(*column.SizeVariable);
            if (f->PrimaryKey)
                field->SetProviderFlags(field->ProviderFlags() | vcl::pfInKey);
            ref.Field = field;
            // Only the first table supplies the owner's shortcut fields; otherwise an LFDNR from a
            // joined table would replace the main record's.
            if (!mainTable)
                continue;
            const std::string& c = ref.Column;
            if (c == "LFDNR")
                FOwner->LfdnrField = field;
            else if (c == "ANGELEGTAM")
                FOwner->AngelegtAmField = field;
            else if (c == "ANGELEGTVON")
                FOwner->AngelegtVonField = field;
            else if (c == "GEAENDERTAM")
                FOwner->GeaendertAmField = field;
            else if (c == "GEAENDERTVON")
                FOwner->GeaendertVonField = field;
        }
        mainTable = false;
    }
    for (const TDVQueryInternalField& f : query->InternalFields) {
        auto* field = new vcl::TStringField(nullptr);
        field->SetFieldName(f.FieldName);
        if (!f.Displaylabel.empty())
            field->SetDisplayLabel(f.Displaylabel);
        field->SetDataSet(ds);
        field->SetSize(f.Size);
        // The value is calculated in the dataset, not fetched by the query.
        field->SetFieldKind(vcl::fkCalculated);
        FRefs[r++].Field = field;
    }
    // Runs once all fields exist. Internal fields drop out for lack of a catalogue entry, skipped
    // columns for lack of a field.
    for (const TColumnRef& ref : FRefs)
        if (ref.Field && ref.Catalogue && ref.Catalogue->Fieldtype == dvftDecimal)
            FinishDecimal(ref.Field, FOwner->FloatBcd);
}

void TVZEntity::FreeFields() {
    for (TColumnRef& ref : FRefs) {
        // Emptying the entry first makes a second call harmless, and the names remain known
        // afterwards.
        vcl::TField* field = std::exchange(ref.Field, nullptr);
        if (!field)
            continue;
        // The owner's shortcuts point at the same objects, so each one that matches is cleared
        // before the field is deleted.
        if (FOwner->LfdnrField == field)
            FOwner->LfdnrField = nullptr;
        if (FOwner->AngelegtAmField == field)
            FOwner->AngelegtAmField = nullptr;
        if (FOwner->AngelegtVonField == field)
            FOwner->AngelegtVonField = nullptr;
        if (FOwner->GeaendertAmField == field)
            FOwner->GeaendertAmField = nullptr;
        if (FOwner->GeaendertVonField == field)
            FOwner->GeaendertVonField = nullptr;
        // The field leaves the dataset before deletion, so the dataset keeps no pointer to it.
        field->SetDataSet(nullptr);
        delete field;
    }
}

void TVZEntity::CreateFilters() {
    TDVQueryFilterList& list = *FOwner->Filters;
    // Only the lookup tables are emptied; nothing is removed from the owner's list here.
    FFilters.clear();
    FUnusableFilters.clear();
    for (const auto& table : FOwner->Query->Tables) {
        const TCatalogTable* catalogue = FindCatalogTable(table->TableName);
        const std::string& alias = table->SQLAlias();
        for (const TDVQueryFilter& d : table->Filters) {
            const TCatalogColumn* column = catalogue ? catalogue->FindField(d.FieldName) : nullptr;
            if (!column || column->Deleted)
                vcl::DatabaseError("Der Filter " + d.FilterName + " der Abfrage " + FOwner->Query->Name() +
                                   " nennt eine Spalte außerhalb des Katalogs: " + table->TableName + "." +
                                   d.FieldName);
            // The parameter name is the filter name without "Flt", in capitals: FltGeburtstagVon
            // gives GEBURTSTAGVON. If that equals the column name, as with FltOrt on a column ORT,
            // an empty name is passed on instead.
            std::string param = AnsiUpperCase(StartsWith(d.FilterName, "Flt") ? d.FilterName.substr(3) : d.FilterName);
            if (param == AnsiUpperCase(d.FieldName))
                param.clear();
            // The size held in the variable takes precedence over the catalogue's fixed one. Only
            // the two string kinds use it.
            const int32_t size = column->SizeVariable ? *column->SizeVariable : column->Size;
            TDVQueryFilterBaseItem* item = nullptr;
            switch (d.FilterType) {
            case mftString:
                item = list.AddStringFilter(alias, d.FieldName, size, d.QueryUpperTrim, d.ParamUpperTrim, param);
                break;
            case mftSimpleString:
                item = list.AddSimpleStringFilter(alias, d.FieldName, size, param);
                break;
            case mftInteger:
                item = list.AddIntFilter(alias, d.FieldName, param);
                break;
            case mftBoolean:
                item = list.AddBoolFilter(alias, d.FieldName, param);
                break;
            case mftGEDate:
                item = list.AddGEDateFilter(alias, d.FieldName, param);
                break;
            case mftLEDate:
                item = list.AddLEDateFilter(alias, d.FieldName, param);
                break;
            case mftGEBcd:
                item = list.AddGEBcdFilter(alias, d.FieldName, param);
                break;
            case mftLEBcd:
                item = list.AddLEBcdFilter(alias, d.FieldName, param);
                break;
            default:
                vcl::DatabaseError("Der Filter " + d.FilterName + " hat keine Art");
            }
            if (d.ManualFilter)
                item->SetManual(true);
            // The item is kept, so code holding it still has an object to work with. Manual mode
            // keeps its condition out, and the name is noted for FilterUsable.
            if (!*column->Exists) {
                // Its condition would name a column the database lacks.
                item->SetManual(true);
                FUnusableFilters.push_back(d.FilterName);
                DGS()->Add("Filter", "Name=\"" + FOwner->ClassName() + "\"",
                           d.FilterName + ": die Spalte " + table->TableName + "." + d.FieldName +
                               " fehlt in der Datenbank; der Filter bleibt ohne Wirkung");
            }
            // If two tables define the same filter name, both items are in the list but the later
            // one is found by name.
            FFilters[d.FilterName] = item;
        }
    }
}

// Null means either an unknown name or a column that has no field; Require separates the two cases
// by raising different errors.
vcl::TField* TVZEntity::Field(const std::string& OutputName) const {
    auto it = FIndex.find(OutputName);
    return it == FIndex.end() ? nullptr : FRefs[it->second].Field;
}

TDVQueryFilterBaseItem* TVZEntity::FindFilter(const std::string& FilterName) const {
    auto it = FFilters.find(FilterName);
    return it == FFilters.end() ? nullptr : it->second;
}

void TVZEntity::NoFilter(const std::string& FilterName) const {
    vcl::DatabaseError(FOwner->ClassName() + ": kein Filter " + FilterName + " dieser Art");
}

// An unknown name raises instead of returning false, so a misspelling is not mistaken for a
// missing column.
bool TVZEntity::FilterUsable(const std::string& FilterName) const {
    if (!FindFilter(FilterName))
        NoFilter(FilterName);
    for (const std::string& name : FUnusableFilters)
        if (name == FilterName)
            return false;
    return true;
}

// The reference points into FRefs and is valid only until BuildRefs next rebuilds it.
const TVZEntity::TColumnRef& TVZEntity::Ref(const std::string& Name) const {
    auto it = FIndex.find(Name);
    if (it == FIndex.end())
        vcl::DatabaseError(FOwner->ClassName() + ": die Abfrage " + FOwner->Query->Name() + " hat kein Feld " + Name);
    return FRefs[it->second];
}

vcl::TField* TVZEntity::Require(const std::string& Name) const {
    const TColumnRef& ref = Ref(Name);
    if (!ref.Field)
        vcl::DatabaseError(FOwner->ClassName() + ": die Spalte " + ref.TableName + "." + ref.Column + " (Feld " +
                           ref.OutputName + ") fehlt in der Datenbank");
    return ref.Field;
}

std::string TVZEntity::GetText(const std::string& Name) const {
    return Require(Name)->AsString();
}

void TVZEntity::SetText(const std::string& Name, const std::string& Value) {
    Require(Name)->SetAsString(Value);
}

// Only a capital "J" counts as true; "N", an empty value and anything else read as false.
bool TVZEntity::GetBoolean(const std::string& Name) const {
    return Require(Name)->AsString() == "J";
}

void TVZEntity::SetBoolean(const std::string& Name, bool Value) {
    Require(Name)->SetAsString(Value ? "J" : "N");
}

// Null reads as 0, so callers cannot tell the two apart.
int32_t TVZEntity::GetInteger(const std::string& Name) const {
    vcl::TField* field = Require(Name);
    return field->IsNull() ? 0 : field->AsInteger();
}

void TVZEntity::SetInteger(const std::string& Name, int32_t Value) {
    vcl::TField* field = Require(Name);
    const TColumnRef& ref = Ref(Name);
    // For columns flagged cfAutonull, 0 is stored as null. GetInteger turns it back into 0, so the
    // round trip holds.
    if (Value == 0 && ref.Catalogue && (ref.Catalogue->Flags & cfAutonull))
        field->Clear();
    else
        field->SetAsInteger(Value);
}

vcl::TDateTime TVZEntity::GetDateTime(const std::string& Name) const {
    vcl::TField* field = Require(Name);
    return field->IsNull() ? 0 : field->AsDateTime();
}

void TVZEntity::SetDateTime(const std::string& Name, vcl::TDateTime Value) {
    vcl::TField* field = Require(Name);
    const TColumnRef& ref = Ref(Name);
    // The same rule for dates: a value of 0 stands for no date and is stored as null in flagged
    // columns.
    if (Value == 0 && ref.Catalogue && (ref.Catalogue->Flags & cfAutonull))
        field->Clear();
    else
        field->SetAsDateTime(Value);
}

// Decimals travel as text in both directions, so the same code serves float and decimal field
// classes.
vcl::TBcd TVZEntity::GetBcd(const std::string& Name) const {
    return FieldStrToBcd(Require(Name)->AsString());
}

// There is no cfAutonull step here: a zero is written as a value, unlike in SetInteger.
void TVZEntity::SetBcd(const std::string& Name, const vcl::TBcd& Value) {
    Require(Name)->SetAsString(BcdToFieldStr(Value));
}
