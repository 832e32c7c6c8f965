/*
 * Turns a definition of tables and fields into SQL texts and prepared statements. Prepare calls
 * Generate, which names the output columns, builds the select list and the from clause, lets
 * OnGenerate change both and then derives the write texts of the first table; after that each text
 * becomes a statement on the connection's provider. An empty text means that there is no such
 * statement. The pool functions hand business objects back and forth with their ownership, and
 * FullTextSQL builds its condition from the meta tables without needing Prepare.
 */
#include "database/DVQuery.h"

#include "Runtime/kxStr.h"
#include "database/DVDBDialect.h"
#include "database/DVQueryFilter.h"

#include <algorithm>
#include <set>

namespace {

// Joins the non-empty parts with the separator.
std::string JoinTexts(const std::vector<std::string>& Parts, const std::string& Separator) {
    std::string out;
    for (const std::string& p : Parts) {
        // Skipping empty parts keeps stray separators out, for instance when a table without
        // active fields adds nothing to the select list.
        if (p.empty())
            continue;
        if (!out.empty())
            out += Separator;
        out += p;
    }
    return out;
}

// Brings a statement in line with its text. An empty text frees the object, so pointers taken from
// the getters earlier are then invalid; otherwise an existing object is kept and gets the new
// text. DataSet matters only on creation, where it chooses between a query that returns rows and a
// plain command.
std::unique_ptr<TDVDBQuery>& PrepareStatement(std::unique_ptr<TDVDBQuery>& Query, TDVDBProvider* Provider,
                                              const std::string& SQL, bool DataSet) {
    if (SQL.empty()) {
        Query.reset();
        return Query;
    }
    if (!Query)
        Query = DataSet ? Provider->CreateQuery(SQL, false) : Provider->CreateSQL(SQL);
    else
        Query->SetSQL(SQL);
    Query->SetPrepared(true);
    return Query;
}

} // namespace

std::string DVSelectTypeCaption(TDVSelectType Value) {
    static const char* const captions[] = {"None", "From", "InnerJoin", "LeftOuterJoin", "RightOuterJoin"};
    // The captions are indexed by the enum value, so their order must follow the enum. A value
    // past the last one gives an empty text instead of reading beyond the array.
    return Value <= stRightOuterJoin ? captions[Value] : std::string();
}

std::string DVModellerFilterTypeCaption(TModellerFilterType Value) {
    static const char* const captions[] = {"-",           "Boolean",     "Integer",      "string",       "SimpleString",
                                           "GEBcd (Von)", "LEBcd (Bis)", "GEDate (Von)", "LEDate (Bis)", "IntBoolean"};
    return Value <= mftIntBoolean ? captions[Value] : std::string();
}

std::string DVFilterUpperTrimCaption(uint8_t Value) {
    static const char* const captions[] = {"-", "Trim", "Upper", "TrimUpper"};
    return Value <= 3 ? captions[Value] : std::string();
}

// ---- Fields -------------------------------------------------------------------------

std::string TDVQueryField::QualifiedName() const {
    return FQueryTable ? FQueryTable->SQLAlias() + "." + FieldName : FieldName;
}

// The target stays in its own table, and its MetaField is not touched; LinkMetaFields sets that by
// name.
void TDVQueryField::Assign(const TDVQueryField& Source) {
    FieldName = Source.FieldName;
    Aliasname = Source.Aliasname;
    Nickname = Source.Nickname;
    PrimaryKey = Source.PrimaryKey;
    FieldChanged = Source.FieldChanged;
    Time = Source.Time;
    Mark = Source.Mark;
    Inaktiv = Source.Inaktiv;
    Displaylabel = Source.Displaylabel;
    DisplayWidth = Source.DisplayWidth;
    Visible = Source.Visible;
    OutputName = Source.OutputName;
    MissingInDB = Source.MissingInDB;
}

// The new field gets the list's table as its back pointer. The list holds it by unique_ptr, so the
// returned pointer stays valid while the list grows and ends with Clear.
TDVQueryField* TDVQueryFields::Add() {
    FItems.push_back(std::make_unique<TDVQueryField>(FTable));
    return FItems.back().get();
}

TDVQueryField* TDVQueryFields::Add(const std::string& FieldName, const std::string& Aliasname) {
    TDVQueryField* field = Add();
    field->FieldName = FieldName;
    field->Aliasname = Aliasname;
    return field;
}

TDVQueryField* TDVQueryFields::FindField(const std::string& Name) const {
    for (const auto& f : FItems)
        if (AnsiSameText(f->FieldName, Name))
            return f.get();
    return nullptr;
}

int32_t TDVQueryFields::ActiveCount() const {
    return int32_t(std::count_if(FItems.begin(), FItems.end(), [](const auto& f) { return !f->IsLeftOut(); }));
}

std::string TDVQueryFields::SelectList(const std::string& Prefix) const {
    std::string out;
    for (const auto& f : FItems) {
        if (f->IsLeftOut())
            continue;
        // A prefix forces an explicit column name even without an alias: field Name of table alias
        // k with prefix KD_ gives "k.Name KD_Name".
        out += f->QualifiedName();
        if (!f->Aliasname.empty() || !Prefix.empty())
            out += " " + Prefix + (f->Aliasname.empty() ? f->FieldName : f->Aliasname);
        out += ", ";
    }
    // The last comma goes; the list ends with a blank.
    if (!out.empty())
        out.erase(out.size() - 2, 1);
    return out;
}

// ---- Tables -------------------------------------------------------------------------

TDVQueryField* TDVQueryTable::PrimaryKeyField() const {
    // The first flagged field is the key, also when it is left out of the select; further flagged
    // fields have no effect on the SQL.
    for (const auto& f : Fields)
        if (f->PrimaryKey)
            return f.get();
    return nullptr;
}

// FillBack picks the side of the join condition that supplies the key: 1 the lon pair, 2 the ron
// pair, other values none. For a join on k.OrtId=o.Id, 1 looks up OrtId in table k and returns its
// output name, such as ORTID. BuildOutputNames must have run before.
std::string TDVQueryTable::FillBackFieldName() const {
    if (Fields.Count() == 0 || !FQuery)
        return {};
    const std::string* table = nullptr;
    const std::string* field = nullptr;
    if (FillBack == 1) {
        table = &lonTable;
        field = &lonField;
    } else if (FillBack == 2) {
        table = &ronTable;
        field = &ronField;
    } else {
        return {};
    }
    const TDVQueryTable* source = FQuery->Tables.FindByAlias(*table);
    if (!source)
        return {};
    const TDVQueryField* key = source->Fields.FindField(*field);
    return key ? key->OutputName : std::string();
}

void TDVQueryTable::BuildTableSelect() {
    std::vector<std::string> names;
    for (const auto& f : Fields)
        if (!f->IsLeftOut())
            names.push_back(f->FieldName);
    if (names.empty()) {
        TableSelectSQL.clear();
        return;
    }
    // Field names stand bare because a single table is read. Table ORT with key Id and field Name
    // gives "Select Id, Name from ORT where Id=:Id"; without a key field the where part is
    // missing.
    TableSelectSQL = "Select " + JoinTexts(names, ", ") + " from " + TableName;
    if (const TDVQueryField* key = PrimaryKeyField())
        TableSelectSQL += " where " + key->FieldName + "=:" + key->FieldName;
}

void TDVQueryTable::PrepareTableSelect(TDVDBProvider* Provider) {
    PrepareStatement(TableSelectQuery, Provider, TableSelectSQL, true);
}

// Source must be another table, since Fields is cleared before the source's fields are read.
// Pointers to the target's former fields become invalid.
void TDVQueryTable::Assign(const TDVQueryTable& Source) {
    TableName = Source.TableName;
    Aliasname = Source.Aliasname;
    Nickname = Source.Nickname;
    Prefix = Source.Prefix;
    Fields.Clear();
    for (const auto& f : Source.Fields)
        Fields.Add()->Assign(*f);
    SelectType = Source.SelectType;
    lonTable = Source.lonTable;
    lonField = Source.lonField;
    ronTable = Source.ronTable;
    ronField = Source.ronField;
    JoinAddon = Source.JoinAddon;
    TabChanged = Source.TabChanged;
    LookNewFields = Source.LookNewFields;
    LookAllFields = Source.LookAllFields;
    FillBack = Source.FillBack;
    TableSelectSQL = Source.TableSelectSQL;
    // The connection comes from the target's own query, so a table copied between definitions is
    // prepared where it now belongs.
    TDVMetaConnection* connection = FQuery ? FQuery->MetaConnection() : nullptr;
    if (connection && connection->DVDBProvider())
        PrepareTableSelect(connection->DVDBProvider());
    else
        TableSelectQuery.reset();
}

TDVQueryTable* TDVQueryTables::Add() {
    FItems.push_back(std::make_unique<TDVQueryTable>(FQuery));
    return FItems.back().get();
}

TDVQueryTable* TDVQueryTables::FindByAlias(const std::string& Name) const {
    for (const auto& t : FItems)
        if (AnsiSameText(t->Aliasname, Name) || AnsiSameText(t->TableName, Name))
            return t.get();
    return nullptr;
}

std::string TDVQueryTables::SelectList() const {
    std::vector<std::string> lists;
    for (const auto& t : FItems)
        lists.push_back(t->Fields.SelectList(t->Prefix));
    return JoinTexts(lists, ", ");
}

void TDVQueryInternalField::Assign(const TDVQueryInternalField& Source) {
    FieldName = Source.FieldName;
    Fieldtype = Source.Fieldtype;
    InternalCalc = Source.InternalCalc;
    Size = Source.Size;
    Precision = Source.Precision;
    Scale = Source.Scale;
    isBoolean = Source.isBoolean;
    autonull = Source.autonull;
    ver = Source.ver;
    Verwendungszweck = Source.Verwendungszweck;
    OrderBy = Source.OrderBy;
    Bemerkung = Source.Bemerkung;
    Displaylabel = Source.Displaylabel;
    DisplayWidth = Source.DisplayWidth;
    Visible = Source.Visible;
}

// ---- Definition ---------------------------------------------------------------------

TDVQuery::TDVQuery(vcl::TComponent* AOwner, TDVMetaConnection* Connection)
    : TDVMetaChild(AOwner), Tables(this), Erstellt(vcl::Now()), Geaendert(Erstellt) {
    // This comes last, when all members are set, because registering hands out this. In a
    // constructor the call reaches this class's version even if a derived class overrides it.
    SetMetaConnection(Connection);
}

TDVQuery::~TDVQuery() {
    // Pooled objects are deleted while the tables, statements and connection are still there; the
    // members go only after this body.
    ClearPool();
    if (FMetaConnection)
        FMetaConnection->UnregisterQuery(this);
}

// The select-by-key statement is dropped before the comparison, so setting the same connection
// again frees it too. FMetaConnection is not assigned here; the method relies on the register
// calls to keep it right.
void TDVQuery::SetMetaConnection(TDVMetaConnection* Value) {
    FSelectByKeyQuery.reset();
    if (Value == FMetaConnection)
        return;
    if (FMetaConnection)
        FMetaConnection->UnregisterQuery(this);
    if (Value)
        Value->RegisterQuery(this);
}

TDVDBProvider* TDVQuery::MetaProvider() const {
    return FMetaConnection ? FMetaConnection->DVDBProvider() : nullptr;
}

void TDVQuery::BuildOutputNames() {
    std::set<std::string> names;
    for (const auto& table : Tables) {
        const std::string prefix = AnsiUpperCase(table->Prefix);
        for (const auto& f : table->Fields) {
            if (f->IsLeftOut())
                continue;
            const std::string base = prefix + AnsiUpperCase(f->Aliasname.empty() ? f->FieldName : f->Aliasname);
            std::string name = base;
            // The first field keeps the plain name, later ones get the first free number: three
            // fields ID become ID, ID_1 and ID_2. The number goes into OutputName alone, not into
            // the select list.
            for (int32_t n = 1; names.count(name); ++n)
                name = base + "_" + std::to_string(n);
            f->OutputName = name;
            names.insert(name);
        }
    }
}

void TDVQuery::CheckDefinition() const {
    const TDVQueryTable* first = Tables.GetItem(0);
    if (first->SelectType != stFrom)
        vcl::DatabaseError("Die erste Tabelle der Abfrage " + Name() + " (" + first->TableName +
                           ") wird nicht mit From gelesen");
}

// All texts are cleared first, so a definition that is empty or refused by CheckDefinition leaves
// none of the earlier ones behind.
void TDVQuery::Generate() {
    BuildOutputNames();
    FSelectCol.clear();
    FSelectFrom.clear();
    FSelectByKeySQL.clear();
    FInsertSQL.clear();
    FUpdateSQL.clear();
    FDeleteSQL.clear();
    FLockSQL.clear();
    if (Tables.Count() == 0)
        return;
    CheckDefinition();
    FSelectCol = Tables.SelectList();
    for (const auto& table : Tables) {
        table->BuildTableSelect();
        if (table->SelectType == stFrom)
            FSelectFrom += table->TableRef() + ",";
    }
    // Replaces the last comma with a blank. The string can't be empty here, because
    // CheckDefinition has made sure that the first table is a stFrom table.
    FSelectFrom.back() = ' ';
    // Joins need a second pass, as they must follow the whole comma list. KUNDE k with a left
    // joined ORT o gives "KUNDE k left outer join ORT o on k.OrtId=o.Id ".
    for (const auto& table : Tables) {
        const char* join = table->SelectType == stInnerJoin       ? "join "
                           : table->SelectType == stLeftOuterJoin  ? "left outer join "
                           : table->SelectType == stRightOuterJoin ? "right outer join "
                                                                   : nullptr;
        if (!join)
            continue;
        FSelectFrom += join + table->TableRef() + " on " + table->lonTable + "." + table->lonField + "=" +
                       table->ronTable + "." + table->ronField + " ";
        if (!table->JoinAddon.empty())
            FSelectFrom += "and " + table->JoinAddon + " ";
    }
    // The handler gets both texts by reference. Its changes reach the select by key, which is
    // built next; the output names and the per-table selects are already done.
    if (OnGenerate)
        OnGenerate(this, FSelectCol, FSelectFrom);
    BuildWriteTexts();
}

void TDVQuery::BuildWriteTexts() {
    const TDVQueryTable* first = Tables.GetItem(0);
    if (first->Fields.Count() == 0)
        return;
    std::vector<std::string> sets, columns, values;
    const TDVQueryField* time = nullptr;
    for (const auto& f : first->Fields) {
        if (f->IsLeftOut())
            continue;
        sets.push_back(f->FieldName + "=:" + f->FieldName);
        columns.push_back(f->FieldName);
        values.push_back(":" + f->FieldName);
        // If several active fields are flagged Time, the last one is used.
        if (f->Time)
            time = f.get();
    }
    FInsertSQL = "insert into " + first->TableName + "(" + JoinTexts(columns, ", ") + ") values (" +
                 JoinTexts(values, ", ") + ")";
    // Without a key condition an update would hit every row: no update, delete or lock then.
    const TDVQueryField* key = first->PrimaryKeyField();
    if (!key)
        return;
    const std::string& k = key->FieldName;
    // The Old_ parameters take the values as read, the others the new ones, so even the key can
    // change. With key Id and time field Stand the condition is "where Id=:Old_Id and
    // Stand=:Old_Stand": a row whose Stand has changed since then is not hit.
    FUpdateSQL = "update " + first->TableName + " set " + JoinTexts(sets, ", ") + " where " + k + "=:Old_" + k;
    if (time)
        FUpdateSQL += " and " + time->FieldName + "=:Old_" + time->FieldName;
    // The where is appended behind the joins, so an OnGenerate handler must not put its own where
    // at the end of the from text.
    FSelectByKeySQL = "select " + FSelectCol + " from " + FSelectFrom + " where " + first->SQLAlias() + "." + k + "=:" + k;
    FDeleteSQL = "delete from " + first->TableName + " where " + k + "=:" + k;
    // With the same value bound to both parameters the row is written without changing its key.
    FLockSQL = "update " + first->TableName + " set " + k + "=:" + k + " where " + k + "=:Old_" + k;
}

// FPrepared is set at the very end, so after an exception the next call starts over and reuses the
// statements already created. After success further calls do nothing, even if Tables has changed.
void TDVQuery::Prepare() {
    if (FPrepared)
        return;
    Generate();
    TDVDBProvider* provider = MetaProvider();
    if (!provider)
        vcl::DatabaseError("DVDBProvider fehlt!");
    PrepareStatement(FSelectByKeyQuery, provider, FSelectByKeySQL, true);
    PrepareStatement(FInsertQuery, provider, FInsertSQL, false);
    PrepareStatement(FUpdateQuery, provider, FUpdateSQL, false);
    PrepareStatement(FDeleteQuery, provider, FDeleteSQL, false);
    PrepareStatement(FLockQuery, provider, FLockSQL, false);
    for (const auto& table : Tables)
        table->PrepareTableSelect(provider);
    FPrepared = true;
}

// Runs a single pass, so the meta connection must be set before the first call. The fields point
// into the meta tables without owning anything; a column unknown there gets nullptr.
void TDVQuery::LinkMetaFields() {
    if (FMetaFieldsLinked)
        return;
    for (const auto& table : Tables) {
        if (table->Fields.Count() == 0 || !FMetaConnection)
            continue;
        const TDVMetaTable* meta = FMetaConnection->FindTable(table->TableName);
        if (!meta)
            continue;
        for (const auto& f : table->Fields)
            f->MetaField = meta->Fields.FindField(f->FieldName);
    }
    FMetaFieldsLinked = true;
}

// Must run before the number is cast to size_t for the array index. The message names the upper
// limit 4 as text and has to follow a change of PoolCount.
void TDVQuery::CheckPoolNumber(int32_t PoolNumber) {
    if (PoolNumber < 0 || PoolNumber >= PoolCount)
        throw vcl::ERangeError("Pool " + std::to_string(PoolNumber) + ": Bereichsfehler (0 bis 4)");
}

// Takes the object from the first filled place and empties it, so the caller owns the object from
// then on. nullptr means that the pool has none of this kind.
vcl::TObject* TDVQuery::TakeFromPool(int32_t PoolNumber, bool ReadOnly) {
    CheckPoolNumber(PoolNumber);
    for (TPoolPlace& place : FPool[size_t(PoolNumber)]) {
        vcl::TObject*& slot = ReadOnly ? place.ReadOnly : place.Editable;
        if (slot)
            return std::exchange(slot, nullptr);
    }
    return nullptr;
}

// On true the pool owns the object and ClearPool will delete it, so the same object must not be
// put in twice. False means that all 50 places for this kind are taken; the object then still
// belongs to the caller.
bool TDVQuery::PutToPool(int32_t PoolNumber, vcl::TObject* Object, bool ReadOnly) {
    CheckPoolNumber(PoolNumber);
    for (TPoolPlace& place : FPool[size_t(PoolNumber)]) {
        vcl::TObject*& slot = ReadOnly ? place.ReadOnly : place.Editable;
        if (!slot) {
            slot = Object;
            return true;
        }
    }
    return false;
}

void TDVQuery::ClearPool() {
    for (auto& pool : FPool)
        for (TPoolPlace& place : pool) {
            // Each slot is emptied before its object is deleted, so a destructor that comes back
            // to the pool doesn't find the dying object.
            delete std::exchange(place.Editable, nullptr);
            delete std::exchange(place.ReadOnly, nullptr);
        }
}

std::string TDVQuery::FullTextSQL(const std::string& Text, bool OnlyQueryFields, uint8_t Mode,
                                  int32_t TableIndex) const {
    const std::string s = AnsiUpperCase(Trim(Text));
    const int32_t length = int32_t(s.size());
    std::string date;
    vcl::TDateTime value = 0;
    // A text that reads as a date also searches the timestamp columns. The time of day is dropped,
    // so 5 March 2024 with any time becomes '2024-03-05', quotes included.
    if (vcl::TryStrToDate(s, value) || vcl::TryStrToDateTime(s, value)) {
        uint16_t y = 0, m = 0, d = 0;
        vcl::DecodeDate(value, y, m, d);
        date = vcl::Format("'%.4d-%.2d-%.2d'", {int32_t(y), int32_t(m), int32_t(d)});
    }
    // The memo match and its text; in mode 2 dots at the ends choose it.
    uint8_t memoMode = Mode;
    std::string v = Text;
    if (Mode == 2) {
        // The order of the tests matters, as a text ending in two dots also ends in one. "abc.."
        // gives ABC with mode 1, "..abc" ABC with mode 3 and "abc." ABC with mode 0. Without such
        // dots v stays the text as passed, neither trimmed nor in upper case.
        if (s.size() >= 2 && s.compare(s.size() - 2, 2, "..") == 0) {
            v = s.substr(0, s.size() - 2);
            memoMode = 1;
        } else if (s.compare(0, 2, "..") == 0) {
            v = s.substr(2);
            memoMode = 3;
        } else if (!s.empty() && s.back() == '.') {
            v = s.substr(0, s.size() - 1);
            memoMode = 0;
        }
    }
    // Without a provider the condition is written in the Firebird dialect.
    const TDBaseType kind = MetaProvider() ? MetaProvider()->DBaseType() : dbtFirebird;
    const TDVDBDialect& dialect = DVDBDialectOf(kind);
    std::vector<std::string> conditions;
    for (int32_t t = 0; t < Tables.Count(); ++t) {
        if (TableIndex >= 0 && t != TableIndex)
            continue;
        const TDVQueryTable* table = Tables.GetItem(t);
        const TDVMetaTable* meta = FMetaConnection ? FMetaConnection->FindTable(table->TableName) : nullptr;
        if (!meta)
            continue;
        // The loop walks the table's meta columns, not the query's fields, so without
        // OnlyQueryFields columns the query doesn't list are searched too. A field that is left
        // out excludes its column in both cases.
        for (int32_t i = 0; i < meta->Fields.Count(); ++i) {
            const TDVMTField* column = meta->Fields.Items(i);
            if (column->MissingInDB)
                continue;
            const TDVQueryField* field = table->Fields.FindField(column->Fieldname());
            if ((field && field->IsLeftOut()) || (OnlyQueryFields && !field))
                continue;
            const std::string expr = table->SQLAlias() + "." + column->Fieldname();
            switch (column->Fieldtype) {
            case dvftMemo:
                // Memo columns know two matches: equality for mode 0, containment for every other
                // mode.
                conditions.push_back(memoMode != 0 ? dialect.ContainingSQL(expr, DVSQLLiteral(v))
                                                   : expr + "=" + DVSQLLiteral(v));
                break;
            case dvftTimestamp:
                if (!date.empty())
                    conditions.push_back("cast(" + expr + " as date)=" + date);
                break;
            case dvftVarchar: {
                // A column shorter than the search text is skipped: 12 characters are not looked
                // for in a column of size 10.
                if (column->isBoolean || column->Size < length)
                    break;
                uint8_t valueKind = 0;
                bool wildcard = false;
                // This gets s with its dots still in place, unlike the memo match, which uses the
                // stripped v. What comes back in valueKind and wildcard is not used.
                conditions.push_back(GetDVQueryFilterStringFilter(Mode, expr, column->Size,
                                                                  "VTS" + column->Fieldname(), s, true,
                                                                  fqutTrimUpper, fputNone, valueKind, wildcard,
                                                                  true, kind));
                break;
            }
            default:
                break;
            }
        }
    }
    // The or list has no outer parentheses, so a caller that adds it with "and" must bracket it.
    // It is empty when no column qualifies.
    return JoinTexts(conditions, " or ");
}
