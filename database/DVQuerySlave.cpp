/*
 * Binds a shared query definition to one object's data set, and steps through a single table by
 * key. Init comes first: it takes over or copies the statements, binds tables and fields and
 * generates the select, which needs SelectQuery. Conditions gather in FWhereBuild, enter the
 * select text through ApplyWhere and reach SelectQuery with the next GenerateSelect. The write
 * methods fill parameters by position, so the field order bound in Init has to match the statement
 * texts. RememberTime supplies the old change time that a full update compares. The navigator uses
 * 0 for "no record".
 */
#include "database/DVQuerySlave.h"

#include "Runtime/kxMsgHook.h"
#include "Runtime/kxStr.h"
#include "database/DVDBDialect.h"
#include "database/DVDBTrace.h"
#include "database/prgdataobj.h"

#include <algorithm>
#include <limits>

namespace {

// A data-set statement with the source's text on the provider (the source's own when none
// is given), prepared; none without source.
std::unique_ptr<TDVDBQuery> DuplicateQuery(const TDVDBQuery* Source, TDVDBProvider* Provider) {
    if (!Source)
        return nullptr;
    TDVDBProvider* provider = Provider ? Provider : Source->Provider;
    auto copy = provider->CreateQuery(Source->GetSQL(), false);
    copy->SetPrepared(true);
    return copy;
}

// Closes a statement's data set when the scope ends, also on an error.
struct TCloseGuard {
    // Held by reference, so the statement has to outlive the guard. Declaring the guard before
    // Open also covers an Open that throws.
    TDVDBQuery& Query;
    ~TCloseGuard() {
        if (Query.DataSet)
            Query.DataSet->Close();
    }
};

// Decides in SetOrderBy whether a column is sorted through UPPER and may carry a collation. Other
// types, memo fields included, count as non-text.
bool IsStringField(const vcl::TField* Field) {
    return Field->DataType() == vcl::ftString || Field->DataType() == vcl::ftWideString;
}

// " desc" before every comma outside single quotes and parentheses, and at the end.
std::string Descending(const std::string& Expression) {
    // Example: "a,f(b,c)" becomes "a desc,f(b,c) desc"; the comma inside f() is met at depth 1 and
    // left alone. A doubled quote inside a literal toggles the flag twice, so the scan is still
    // inside the literal afterwards.
    std::string out;
    int depth = 0;
    bool quoted = false;
    for (char c : Expression) {
        if (c == '\'')
            quoted = !quoted;
        else if (!quoted && c == '(')
            ++depth;
        else if (!quoted && c == ')')
            --depth;
        else if (!quoted && depth == 0 && c == ',')
            out += " desc";
        out += c;
    }
    return out + " desc";
}

// Index counts from 0 in the order of the statement's Params, so callers depend on the order in
// which the SQL text names its parameters.
vcl::TParam* ParamAt(TDVDBQuery* Query, int32_t Index) {
    return Query->Params->Items(Index);
}

} // namespace

constinit const vcl::TResStringRec SDVTimeFieldParam{"Falscher Parameter für Timefeld: "};
constinit const vcl::TResStringRec SDVIDKeyIdentical{"ID und Key dürfen nicht identisch sein!"};
constinit const vcl::TResStringRec SDVFetchRowFieldCount{"Feldanzahl des Dataset ist gegenüber FetchRow-Dataset zu klein"};
// The first placeholder takes the query's name, the second the operation passed to CheckWritable.
constinit const vcl::TResStringRec SDVNoWriteStatement{"Die Abfrage %s hat keine Anweisung für %s (ohne Primärschlüssel)."};
constinit const vcl::TResStringRec SDVKeyBeyond32Bits{"Der Schlüssel %s ist größer als 32 Bit."};

// ---- Slave tables -------------------------------------------------------------------

void TDVQuerySlaveTable::Bind(const TDVQueryTable& Table, bool First, TDVDBProvider* Provider,
                              vcl::TDataSet* DataSet) {
    OwnProvider = Provider;
    TableName = Table.TableName;
    if (Provider) {
        // FOwnQuery owns the copy and TableSelectQuery only points to it. Without an own provider
        // the pointer refers to the query table's statement, which must then outlive this binding.
        FOwnQuery = DuplicateQuery(Table.TableSelectQuery.get(), Provider);
        TableSelectQuery = FOwnQuery.get();
    } else {
        FOwnQuery.reset();
        TableSelectQuery = Table.TableSelectQuery.get();
    }
    Fields.clear();
    for (const auto& f : Table.Fields) {
        if (f->IsLeftOut())
            continue;
        // A column without a matching data set field still gets an entry, with a null pointer.
        // Refill matches entries to result columns by position, so dropping one would shift the
        // columns after it.
        Fields.push_back({DataSet ? DataSet->FindField(f->OutputName) : nullptr, f->FieldName});
    }
    // Stays null for the first table, without a data set or without a fill-back name; Refill then
    // does nothing.
    FillBackField = nullptr;
    if (!First && DataSet) {
        const std::string name = Table.FillBackFieldName();
        if (!name.empty())
            FillBackField = DataSet->FindField(name);
    }
}

void TDVQuerySlaveTable::Refill() {
    if (!TableSelectQuery || !FillBackField)
        return;
    TDVDBQuery& query = *TableSelectQuery;
    // The statement may be shared and still open from an earlier use; it is closed before its
    // parameter gets a new value.
    if (query.DataSet)
        query.DataSet->Close();
    const auto clearFields = [this] {
        for (const TDVQuerySlaveField& f : Fields)
            if (f.DataSetField)
                f.DataSetField->Clear();
    };
    // A Null link cannot point to a joined row, so the columns are cleared without running the
    // select.
    if (FillBackField->IsNull()) {
        clearFields();
        return;
    }
    AssignParamValue(ParamAt(&query, 0), FillBackField);
    TCloseGuard guard{query};
    query.Open();
    if (query.DataSet->Eof()) {
        clearFields();
        return;
    }
    const vcl::TFields* row = query.DataSet->Fields();
    // Copies by position up to the shorter side: with three slave fields and a two-column row,
    // entries 0 and 1 are filled and entry 2 keeps its value.
    for (size_t i = 0; i < Fields.size() && int32_t(i) < row->Count(); ++i)
        if (Fields[i].DataSetField)
            AssignFieldValue(Fields[i].DataSetField, row->Fields(int32_t(i)));
}

// ---- Slave --------------------------------------------------------------------------

TDVQuerySlave::~TDVQuerySlave() = default;

// The slave's own provider wins over the one of the query's meta connection. The result can be
// null; SelectText and SetOrderBy then use the Firebird dialect.
TDVDBProvider* TDVQuerySlave::EffectiveProvider() const {
    if (Provider)
        return Provider;
    if (Query && Query->MetaConnection())
        return Query->MetaConnection()->DVDBProvider();
    return nullptr;
}

// Leaves the plain statement pointers, such as FInsertQuery, dangling if they referred to own
// statements, so Init assigns them again right after this call. FLastSetList goes together with
// the changed-columns statement, because a new statement has no text yet.
void TDVQuerySlave::FreeOwnStatements() {
    FOwnStatements.clear();
    FNullTimeUpdateQuery.reset();
    FChangedUpdateQuery.reset();
    FLastSetList.clear();
}

void TDVQuerySlave::Init() {
    FTables.clear();
    if (!Query)
        return;
    // Comes before the reads below, which take the column list, the from clause and the statement
    // texts from the prepared query.
    Query->Prepare();
    FDistinct = Query->Distinct;
    FSelectCol = Query->SelectCol();
    FSelectFrom = Query->SelectFrom();
    // Also drops the changed-columns statement. Update therefore takes the full path after Init
    // until PrepareChangedUpdate runs again, even while FChangedOnly is still set.
    FreeOwnStatements();
    if (Provider) {
        // An empty text gives null, which CheckWritable reports when the operation is first used.
        // The returned pointer stays valid while FOwnStatements grows, since the vector moves the
        // unique_ptrs and not the statements.
        const auto own = [this](const std::string& SQL, bool DataSetStatement) -> TDVDBQuery* {
            if (SQL.empty())
                return nullptr;
            auto statement = DataSetStatement ? Provider->CreateQuery(SQL, false) : Provider->CreateSQL(SQL);
            statement->SetPrepared(true);
            FOwnStatements.push_back(std::move(statement));
            return FOwnStatements.back().get();
        };
        FSelectByKeyQuery = own(Query->SelectByKeySQL(), true);
        FInsertQuery = own(Query->InsertSQL(), false);
        FUpdateQuery = own(Query->UpdateSQL(), false);
        FDeleteQuery = own(Query->DeleteSQL(), false);
        FLockQuery = own(Query->LockSQL(), false);
    } else {
        FSelectByKeyQuery = Query->SelectByKeyQuery();
        FInsertQuery = Query->InsertQuery();
        FUpdateQuery = Query->UpdateQuery();
        FDeleteQuery = Query->DeleteQuery();
        FLockQuery = Query->LockQuery();
    }
    if (Query->Tables.Count() == 0)
        return;
    for (const auto& table : Query->Tables) {
        FTables.push_back(std::make_unique<TDVQuerySlaveTable>());
        // The size is 1 only right after the first push, which marks the main table; the later
        // ones are joined tables.
        FTables.back()->Bind(*table, FTables.size() == 1, Provider, DataSet);
    }
    FKeyField = nullptr;
    FKeyFieldName.clear();
    FKeyIsID = false;
    FTimeField = nullptr;
    FTimeColumn.clear();
    for (const auto& f : Query->Tables.GetItem(0)->Fields) {
        if (f->IsLeftOut())
            continue;
        // The first primary key column that is not left out becomes the key. Testing the name as
        // well as the field keeps a second key column from replacing it when the first has no data
        // set field.
        if (f->PrimaryKey && !FKeyField && FKeyFieldName.empty()) {
            FKeyField = DataSet ? DataSet->FindField(f->OutputName) : nullptr;
            FKeyFieldName = f->FieldName;
            FKeyIsID = AnsiSameText(f->FieldName, "ID");
        }
        // There is no such test here, so the last column flagged as time wins.
        if (f->Time) {
            FTimeField = DataSet ? DataSet->FindField(f->OutputName) : nullptr;
            FTimeColumn = f->FieldName;
        }
    }
    FFields.clear();
    // Keeps the data set's own field order, which FetchRow relies on when it copies a row by
    // position. FChangedFlags runs parallel to this list.
    if (DataSet)
        for (int32_t i = 0; i < DataSet->FieldCount(); ++i)
            FFields.push_back(DataSet->Fields()->Fields(i));
    FChangedFlags.assign(FFields.size(), false);
    GenerateSelect();
}

// Reads FWhere, not FWhereBuild, so conditions still being collected do not show. The row window
// may come out as a prefix right after "select" or as a suffix at the end, whichever the dialect
// returns.
std::string TDVQuerySlave::SelectText() const {
    const TDVDBProvider* provider = EffectiveProvider();
    const TDVDBDialect& dialect = DVDBDialectOf(provider ? provider->DBaseType() : dbtFirebird);
    std::string sql = "select" + dialect.PagingPrefix(FirstRows, SkipRows);
    if (FDistinct)
        sql += " distinct";
    sql += " " + FSelectCol + " from " + FSelectFrom;
    if (!FWhere.empty())
        sql += " where " + FWhere;
    if (!OrderBy.empty())
        sql += " order by " + OrderBy;
    return sql + dialect.PagingSuffix(FirstRows, SkipRows);
}

void TDVQuerySlave::GenerateSelect() {
    vcl::Assert(SelectQuery != nullptr, "GenerateSelect: Keine DVDBQuery!");
    SelectQuery->SetSQL(SelectText());
    SelectQuery->SetPrepared(true);
}

// Conditions are joined as they stand: "A.X=1" and "A.Y=2" give "A.X=1 and A.Y=2". One that
// contains "or" has to bring its own parentheses, or "and" binds tighter than intended.
void TDVQuerySlave::AddCondition(const std::string& Condition) {
    if (Condition.empty())
        return;
    if (!FWhereBuild.empty())
        FWhereBuild += " and ";
    FWhereBuild += Condition;
}

void TDVQuerySlave::AddParamCondition(const std::string& Alias, const std::string& Column,
                                      const std::string& ParamName) {
    // Without a parameter name the column name serves: alias A and column X give "A.X=:X".
    AddCondition(Alias + "." + Column + "=:" + (ParamName.empty() ? Column : ParamName));
}

void TDVQuerySlave::AddFieldCondition(const std::string& Alias, const std::string& Column, const std::string& Rest) {
    AddCondition(Alias + "." + Column + Rest);
}

// Replaces OrderBy but leaves SelectQuery alone; GenerateSelect has to follow. Entries without a
// field, or whose field name matches no output column and no internal field, add nothing.
void TDVQuerySlave::SetOrderBy(const std::vector<TDVOrderByEntry>& Entries) {
    OrderBy.clear();
    if (!Query)
        return;
    const TDVDBProvider* provider = EffectiveProvider();
    const TDVDBDialect& dialect = DVDBDialectOf(provider ? provider->DBaseType() : dbtFirebird);
    const auto append = [this](const std::string& Entry) {
        if (!OrderBy.empty())
            OrderBy += ",";
        OrderBy += Entry;
    };
    for (const TDVOrderByEntry& entry : Entries) {
        if (!entry.Field)
            continue;
        const std::string& name = entry.Field->FieldName();
        const bool text = IsStringField(entry.Field);
        for (const auto& table : Query->Tables)
            for (const auto& f : table->Fields) {
                if (f->IsLeftOut() || !AnsiSameText(f->OutputName, name))
                    continue;
                std::string e = table->SQLAlias() + "." + f->FieldName;
                // The order of the steps fixes the syntax: UPPER wraps the column, then come the
                // collation and the direction. A descending text column NAME of alias A without
                // collation gives "UPPER(A.NAME) desc".
                if (text)
                    e = "UPPER(" + e + ")";
                if (text && !entry.Collation.empty())
                    e += dialect.CollateSQL(entry.Collation);
                if (entry.Descending)
                    e += " desc";
                append(e);
            }
        for (const TDVQueryInternalField& f : Query->InternalFields) {
            if (f.OrderBy.empty() || !AnsiSameText(f.FieldName, name))
                continue;
            const std::string e = dialect.SortExpressionSQL(f.OrderBy);
            // An internal field's expression may hold several terms, and a single "desc" at the
            // end would turn only the last one, hence Descending.
            append(entry.Descending ? Descending(e) : e);
        }
    }
}

// Called before a statement pointer is used, because a query without a text for the operation
// leaves that pointer null.
void TDVQuerySlave::CheckWritable(const TDVDBQuery* Statement, const char* What) const {
    if (!Statement)
        vcl::DatabaseError(vcl::Format(vcl::LoadResString(SDVNoWriteStatement), {Query ? Query->Name() : std::string(), What}));
}

bool TDVQuerySlave::Insert(TDVLockHandling LockMode) {
    // With no bound tables there is nothing to insert, and this counts as success.
    if (FTables.empty())
        return true;
    CheckWritable(FInsertQuery, "insert");
    const auto& fields = FTables.front()->Fields;
    // Parameter i belongs to entry i of the main table's Fields, which Bind built without the
    // left-out columns.
    for (size_t i = 0; i < fields.size(); ++i)
        AssignParamValue(ParamAt(FInsertQuery, int32_t(i)), fields[i].DataSetField);
    const int32_t rows = FInsertQuery->ExecSQLRetry(LockMode);
    // The identity of a UniDAC command statement would be taken here; both providers run
    // inserts through their query class, which reports none.
    return rows != 0;
}

void TDVQuerySlave::Update(TDVLockHandling LockMode) {
    if (FTables.empty())
        return;
    // Both are needed: the flag may be set before an update statement exists, and then the full
    // update runs.
    if (FChangedOnly && FChangedUpdateQuery)
        UpdateChanged(LockMode);
    else
        UpdateAll(LockMode);
}

// In SQL "T=:Old_T" is never true for a Null T, so such a row needs its own text. "... where
// ID=:ID and T=:Old_T" becomes "... where ID=:ID and T is null". The search runs from the end and
// drops everything from the check onwards, so the check has to be the last condition. The
// statement is built on first use and kept until Init.
TDVDBQuery* TDVQuerySlave::NullTimeUpdateQuery() {
    if (!FNullTimeUpdateQuery) {
        const std::string& text = FUpdateQuery->GetSQL();
        const std::string& column = FTimeColumn;
        const std::string check = " and " + column + "=:Old_" + column;
        const size_t at = text.rfind(check);
        vcl::Assert(at != std::string::npos, vcl::LoadResString(SDVTimeFieldParam) + column);
        FNullTimeUpdateQuery = FUpdateQuery->Provider->CreateSQL(text.substr(0, at) + " and " + column + " is null");
        FNullTimeUpdateQuery->SetPrepared(true);
    }
    return FNullTimeUpdateQuery.get();
}

void TDVQuerySlave::UpdateAll(TDVLockHandling LockMode) {
    CheckWritable(FUpdateQuery, "update");
    const auto& fields = FTables.front()->Fields;
    // Parameter layout of the full update: 0 to n-1 are the column values, n is the key and n+1
    // the old change time. With three columns the key is parameter 3 and the old time parameter 4.
    const int32_t n = int32_t(fields.size());
    TDVDBQuery* statement = FUpdateQuery;
    if (FTimeField) {
        vcl::TParam* old = ParamAt(FUpdateQuery, n + 1);
        // Guards the positional layout: a text with another parameter in this place stops here
        // instead of comparing the wrong value.
        vcl::Assert(AnsiSameText(old->Name(), "Old_" + FTimeColumn), vcl::LoadResString(SDVTimeFieldParam) + old->Name());
        if (IsSQLTimeStampBlank(FOldTime))
            statement = NullTimeUpdateQuery();
        else
            old->SetAsSQLTimeStamp(FOldTime);
    }
    // These indexes fit both statements, since the Null variant only loses the parameter behind
    // the key.
    for (int32_t i = 0; i < n; ++i)
        AssignParamValue(ParamAt(statement, i), fields[size_t(i)].DataSetField);
    AssignParamValue(ParamAt(statement, n), FKeyField);
    if (statement->ExecSQLRetry(LockMode) == 0)
        throw EDSChangedException();
}

// Writes only the columns FieldChanged reports, with a where clause on the key alone. Unlike
// UpdateAll it does not compare the old change time.
void TDVQuerySlave::UpdateChanged(TDVLockHandling LockMode) {
    const auto& fields = FTables.front()->Fields;
    std::string setList;
    std::vector<vcl::TField*> changed;
    // Flags from the previous update are reset first, so after the call they describe this update,
    // also when nothing changed.
    std::fill(FChangedFlags.begin(), FChangedFlags.end(), false);
    for (const TDVQuerySlaveField& f : fields) {
        if (!f.DataSetField || !FieldChanged(f.DataSetField))
            continue;
        if (!setList.empty())
            setList += ",";
        setList += f.ColumnName + "=:" + f.ColumnName;
        changed.push_back(f.DataSetField);
        const auto at = std::find(FFields.begin(), FFields.end(), f.DataSetField);
        if (at != FFields.end())
            FChangedFlags[size_t(at - FFields.begin())] = true;
    }
    // Nothing changed: nothing to write.
    if (changed.empty())
        return;
    // The set list identifies the statement text: while successive updates touch the same columns,
    // the prepared statement is reused and only its parameters change.
    if (setList != FLastSetList) {
        FChangedUpdateQuery->SetSQL("update " + FTables.front()->TableName + " set " + setList + " where " +
                                    FKeyFieldName + "=:" + FKeyFieldName);
        FChangedUpdateQuery->SetPrepared(true);
        FLastSetList = setList;
    }
    // The set list's parameters come first, in the same order as changed. With two changed
    // columns, neither of them the key, they take 0 and 1 and the key takes 2.
    for (size_t i = 0; i < changed.size(); ++i)
        AssignParamValue(ParamAt(FChangedUpdateQuery.get(), int32_t(i)), changed[i]);
    // A changed key column is its own where parameter.
    if (FChangedUpdateQuery->Params->Count() > int32_t(changed.size()))
        AssignParamValue(ParamAt(FChangedUpdateQuery.get(), int32_t(changed.size())), FKeyField);
    if (FChangedUpdateQuery->ExecSQLRetry(LockMode) == 0)
        throw EDSChangedException();
}

// The row count is not looked at, so unlike Update this method does not raise EDSChangedException
// when no row matched.
void TDVQuerySlave::Delete(TDVLockHandling LockMode) {
    CheckWritable(FDeleteQuery, "delete");
    AssignParamValue(ParamAt(FDeleteQuery, 0), FKeyField);
    FDeleteQuery->ExecSQLRetry(LockMode);
}

void TDVQuerySlave::Lock(TDVLockHandling LockMode) {
    CheckWritable(FLockQuery, "lock");
    // The lock statement takes the key in two positional parameters, and both get the same value.
    AssignParamValue(ParamAt(FLockQuery, 0), FKeyField);
    AssignParamValue(ParamAt(FLockQuery, 1), FKeyField);
    FLockQuery->ExecSQLRetry(LockMode);
}

bool TDVQuerySlave::FetchRow(const std::string& ParamName, int64_t Key) {
    CheckWritable(FSelectByKeyQuery, "select by key");
    TDVDBQuery& query = *FSelectByKeyQuery;
    // Key 0 leaves the parameter as it is, so the caller may have set it beforehand.
    if (Key != 0) {
        // The parameter is set as a 32-bit integer, so a larger key would be cut to a different
        // one: 2147483647 passes, 2147483648 raises.
        if (Key < std::numeric_limits<int32_t>::min() || Key > std::numeric_limits<int32_t>::max())
            throw vcl::ERangeError(vcl::Format(vcl::LoadResString(SDVKeyBeyond32Bits), {std::to_string(Key)}));
        query.Params->ParamByName(ParamName)->SetAsInteger(int32_t(Key));
    }
    TCloseGuard guard{query};
    query.Open();
    query.DataSet->First();
    const bool found = !query.DataSet->Eof();
    const vcl::TFields* row = query.DataSet->Fields();
    if (found && row->Count() > 0) {
        // The copy below goes by position, so the data set needs at least as many fields as the
        // row. Further data set fields keep their values.
        vcl::Assert(int32_t(FFields.size()) >= row->Count(),
                    vcl::LoadResString(SDVFetchRowFieldCount));
        for (int32_t i = 0; i < row->Count(); ++i) {
            try {
                AssignFieldValue(FFields[size_t(i)], row->Fields(i));
            } catch (...) {
                // The message names the field pair that failed and appears only under a debugger;
                // the error goes on to the caller either way.
                if (PrgData()->DebuggerAttached)
                    RuntimeMessageBox(std::to_string(i) + ": " + FFields[size_t(i)]->FieldName() + " - " +
                                          row->Fields(i)->FieldName(),
                                      "", 0);
                throw;
            }
        }
    }
    return found;
}

// Call it after a row is loaded and before its time field is altered, since UpdateAll compares
// this value with the stored one. A missing or Null time leaves the blank stamp, which leads
// UpdateAll to the "is null" statement. FetchRow does not call it.
void TDVQuerySlave::RememberTime() {
    FOldTime = vcl::NullSQLTimeStamp;
    if (!FTimeField || FTimeField->IsNull())
        return;
    if (FTimeField->DataType() == vcl::ftTimeStamp)
        FOldTime = FTimeField->AsSQLTimeStamp();
    else
        FOldTime = vcl::DateTimeToSQLTimeStamp(FTimeField->AsDateTime());
}

void TDVQuerySlave::RefreshJoinedTables() {
    // Starts at 1 because table 0 is the main table, which has no fill-back field.
    for (size_t i = 1; i < FTables.size(); ++i)
        FTables[i]->Refill();
}

// Switching off keeps the prepared statement, so switching on again can reuse it.
void TDVQuerySlave::SetChangedOnly(bool Value) {
    FChangedOnly = Value;
    if (Value)
        PrepareChangedUpdate();
}

void TDVQuerySlave::PrepareChangedUpdate() {
    // Needs the update statement for its provider and so has no effect before Init. An existing
    // statement is kept together with its set list.
    if (FChangedUpdateQuery || !FUpdateQuery)
        return;
    FChangedUpdateQuery = FUpdateQuery->Provider->CreateSQL();
    FLastSetList.clear();
    FChangedFlags.assign(FFields.size(), false);
}

// ---- Navigator ----------------------------------------------------------------------

void TSQLSingleDS::SetProvider(TDVDBProvider* Value) {
    // The new statements have no text until Rebuild sets it. With a null provider they stay null,
    // and First and Last return 0.
    FProvider = Value;
    FFirst.reset();
    FPrior.reset();
    FNext.reset();
    FLast.reset();
    if (Value) {
        FFirst = Value->CreateQuery({}, false);
        FPrior = Value->CreateQuery({}, false);
        FNext = Value->CreateQuery({}, false);
        FLast = Value->CreateQuery({}, false);
    }
    Rebuild();
}

void TSQLSingleDS::SetIDField(const std::string& Value) {
    FIDField = Value;
    Rebuild();
}

void TSQLSingleDS::SetKeyField(const std::string& Value) {
    FKeyField = Value;
    Rebuild();
}

void TSQLSingleDS::SetTable(const std::string& Value) {
    FTableName = Value;
    Rebuild();
}

void TSQLSingleDS::SetCondition(const std::string& Value) {
    FCondition = Value;
    Rebuild();
}

void TSQLSingleDS::Rebuild() {
    // The setters may come in any order: texts are built once provider, ID field, key field and
    // table are all known. Until then, existing texts stay unchanged.
    if (!FProvider || FIDField.empty() || FKeyField.empty() || FTableName.empty())
        return;
    vcl::Assert(!AnsiSameText(FKeyField, FIDField), vcl::LoadResString(SDVIDKeyIdentical));
    const std::string& t = FTableName;
    const std::string& k = FKeyField;
    // The condition stays one term whatever operators it holds.
    const std::string andC = FCondition.empty() ? std::string() : " and (" + FCondition + ")";
    const std::string whereC = FCondition.empty() ? std::string() : " where (" + FCondition + ")";
    // With table T, ID field ID, key NR and condition "A=1", the next statement reads in essence
    // "select T.ID from T where NR=(select min(NR) from T where NR>:NR and (A=1)) and (A=1)". The
    // condition stands outside too, because a row with the same key value might not meet it.
    const std::string head = "select " + t + "." + FIDField + " from " + t + " " + " where " + k;
    const auto set = [](TDVDBQuery& Query, const std::string& SQL) {
        Query.SetSQL(SQL);
        Query.SetPrepared(true);
    };
    set(*FFirst, head + "=(select min(" + k + ") from " + t + " " + whereC + ")" + andC);
    set(*FPrior, head + "=(select max(" + k + ") from " + t + " " + " where " + k + "<:" + k + " " + andC + ")" + andC);
    set(*FNext, head + "=(select min(" + k + ") from " + t + " " + " where " + k + ">:" + k + " " + andC + ")" + andC);
    set(*FLast, head + "=(select max(" + k + ") from " + t + " " + whereC + ")" + andC);
}

int64_t TSQLSingleDS::ReadID(TDVDBQuery& Query) {
    TCloseGuard guard{Query};
    Query.Open();
    // The sub-select's min or max over no rows is Null, which no key equals, so the result is
    // empty and the answer 0. A stored ID of 0 cannot be told apart from that.
    if (Query.DataSet->Eof() || Query.DataSet->FieldCount() == 0 || Query.DataSet->Fields()->Fields(0)->IsNull())
        return 0;
    return Query.DataSet->Fields()->Fields(0)->AsInteger();
}

int64_t TSQLSingleDS::First() {
    return FFirst ? ReadID(*FFirst) : 0;
}

int64_t TSQLSingleDS::Last() {
    return FLast ? ReadID(*FLast) : 0;
}

bool TSQLSingleDS::HasRecord() const {
    // An open data set that is at its beginning and its end at once is empty.
    return DataSet && DataSet->Active() && !(DataSet->Bof() && DataSet->Eof());
}

// Needs a current record, which callers check with HasRecord. The parameter carries the key
// field's name, and the comparison is strict: with keys 10, 20, 20, 30 the step after 20 is 30.
int64_t TSQLSingleDS::Neighbour(TDVDBQuery& Query) {
    Query.Params->ParamByName(FKeyField)->SetAsString(DataSet->FieldByName(FKeyField)->AsString());
    return ReadID(Query);
}

int64_t TSQLSingleDS::PriorOrFirst() {
    if (!HasRecord() || !FPrior)
        return First();
    const int64_t id = Neighbour(*FPrior);
    // On the first record no smaller key exists, so the answer is First and the position stays at
    // the start.
    return id != 0 ? id : First();
}

int64_t TSQLSingleDS::NextOrLast() {
    if (!HasRecord() || !FNext)
        return Last();
    const int64_t id = Neighbour(*FNext);
    // Mirrors PriorOrFirst: past the largest key the answer is Last.
    return id != 0 ? id : Last();
}
