/*
 * Links data components to a driver statement: it turns result columns into field definitions,
 * builds stored-procedure calls, and moves values between parameters and the driver. A
 * TStatementCursor is used in the order Prepare, Run, ReadAll; the statement stays prepared
 * afterwards and can be run again with new values. Connections and clients are held as plain
 * pointers and are not owned here, so a client has to unregister before it is destroyed, and a
 * cursor has to be unprepared before its connection goes.
 */
#include "platform/db/DataSetCursor.h"

#include "platform/db/Params.h"
#include "platform/vcl/DBConsts.h"

#include <algorithm>

namespace db {

// Removes every entry of this client, so one registered twice is gone after one call; an unknown
// client changes nothing.
void TConnectionClients::Unregister(IConnectionClient* Client) {
    FClients.erase(std::remove(FClients.begin(), FClients.end(), Client), FClients.end());
}

void TConnectionClients::NotifyClosing() const {
    for (IConnectionClient* client : std::vector<IConnectionClient*>(FClients))
        client->ConnectionClosing();
}

using namespace vcl;

TFieldType FieldTypeOf(const ColumnInfo& Column, const TColumnMapping& Mapping) {
    switch (Column.Type) {
    case ColumnType::Boolean:
        return ftBoolean;
    case ColumnType::SmallInt:
        return ftSmallint;
    case ColumnType::Integer:
        return ftInteger;
    case ColumnType::BigInt:
        return ftLargeint;
    case ColumnType::Float:
    case ColumnType::Double:
        return ftFloat;
    case ColumnType::Decimal:
        return Mapping.DecimalAsFMTBcd ? ftFMTBcd : ftFloat;
    case ColumnType::Char:
        return ftFixedChar;
    case ColumnType::VarChar:
    case ColumnType::Unknown:
        return ftString;
    case ColumnType::Memo:
        return ftMemo;
    case ColumnType::Blob:
        return ftBlob;
    case ColumnType::Date:
        return ftDate;
    case ColumnType::Time:
        return ftTime;
    case ColumnType::TimeStamp:
        return Mapping.TimeStampAsDateTime ? ftDateTime : ftTimeStamp;
    }
    // Reached only by a value outside the cases above, which is then treated as text like Unknown.
    return ftString;
}

void DescribeColumns(const std::vector<ColumnInfo>& Columns, TFieldDefs& FieldDefs, const TColumnMapping& Mapping) {
    FieldDefs.Clear();
    for (const ColumnInfo& c : Columns) {
        std::string name = c.Name;
        // The suffix is put on the original name each time, not on the last attempt: three columns
        // ID become ID, ID_1 and ID_2.
        for (int n = 1; FieldDefs.IndexOf(name) >= 0; ++n)
            name = c.Name + "_" + IntToStr(n);
        TFieldDef* def = FieldDefs.AddFieldDef();
        def->Name = name;
        def->DataType = FieldTypeOf(c, Mapping);
        def->Required = !c.Nullable;
        switch (def->DataType) {
        case ftFMTBcd:
            // For BCD fields Size carries the decimal places, not a length: a DECIMAL(10,2) column
            // gets Size 2 and Precision 10.
            def->Size = c.Scale;
            def->Precision = c.Precision;
            break;
        case ftString:
        case ftFixedChar:
            def->Size = c.Size;
            break;
        case ftFloat:
            // A column without a stated precision gets 15, the number of decimal digits a double
            // is sure to keep.
            def->Precision = c.Precision > 0 ? c.Precision : 15;
            break;
        default:
            break;
        }
    }
}

namespace {

bool IsInput(const TParam& p) {
    // A parameter whose direction was never set counts as input, so it still appears in the call.
    return p.ParamType() == ptUnknown || p.ParamType() == ptInput || p.ParamType() == ptInputOutput;
}

bool IsOutput(const TParam& p) {
    return p.ParamType() == ptOutput || p.ParamType() == ptInputOutput || p.ParamType() == ptResult;
}

} // namespace

// With inputs A and B, Firebird gets "EXECUTE PROCEDURE P (:A, :B)". Without inputs it gets no
// parentheses at all, while the other dialects keep an empty pair.
std::string StoredProcCall(Dialect Dialect, const std::string& Name, const TParams& Params) {
    std::string args;
    for (int32_t i = 0; i < Params.Count(); ++i)
        if (IsInput(*Params[i]))
            args += (args.empty() ? ":" : ", :") + Params[i]->Name();
    switch (Dialect) {
    case Dialect::Firebird:
        return "EXECUTE PROCEDURE " + Name + (args.empty() ? "" : " (" + args + ")");
    case Dialect::PostgreSQL:
        return "SELECT * FROM " + Name + "(" + args + ")";
    default:
        return "CALL " + Name + "(" + args + ")";
    }
}

void AssignOutputParams(const std::vector<ColumnInfo>& Columns, const std::vector<Value>& Row, TParams& Params) {
    size_t next = 0;
    for (int32_t i = 0; i < Params.Count(); ++i) {
        TParam& p = *Params[i];
        if (!IsOutput(p))
            continue;
        std::vector<std::string> names;
        for (const ColumnInfo& c : Columns)
            names.push_back(c.Name);
        int column = FindParamName(names, p.Name());
        // The position is the fallback for a name that is not among the columns. It counts every
        // output parameter, including those matched by name: with outputs A, B and columns A, X,
        // the unmatched B takes column 1.
        size_t at = column >= 0 ? size_t(column) : next;
        ++next;
        // With no column left the parameter keeps the value it had.
        if (at >= Row.size() || at >= Columns.size())
            continue;
        TFieldType type = p.DataType() != ftUnknown ? p.DataType() : FieldTypeOf(Columns[at], {});
        db::Value v = Row[at];
        // When the column's storage kind differs from the parameter's, a scratch parameter takes
        // the value under the column's type and is then switched to the wanted type. Null has no
        // kind to convert and goes through directly.
        if (!v.IsNull() && FieldStorageKind(type) != v.GetKind()) {
            TParam converted;
            converted.SetData(FieldTypeOf(Columns[at], {}), v);
            converted.SetDataType(type);
            v = converted.Data();
        }
        p.SetData(type, v);
    }
}

bool TStatementCursor::Prepare(Connection& Conn, const std::string& Sql, bool ParamCheck) {
    if (FStatement && FConnection == &Conn && FSql == Sql && FParamCheck == ParamCheck)
        return false;
    // The old statement and its key go first: if the new Prepare throws, the cursor is left
    // unprepared and the next call tries again instead of matching a stale text.
    Unprepare();
    StatementOptions options;
    options.ParamCheck = ParamCheck;
    FStatement = Conn.Prepare(Sql, options);
    FConnection = &Conn;
    FSql = Sql;
    FParamCheck = ParamCheck;
    return true;
}

void TStatementCursor::Unprepare() {
    FStatement.reset();
    FConnection = nullptr;
    FSql.clear();
}

// Needs a successful Prepare before it, as FStatement is not tested here. Values are found by name
// but bound by their position in the statement, so the order within Params does not matter.
ExecResult TStatementCursor::Run(const TParams& Params, const TComponent* Owner) {
    const std::vector<std::string>& names = FStatement->ParamNames();
    for (size_t i = 0; i < names.size(); ++i) {
        const TParam* p = Params.FindParam(names[i]);
        if (!p)
            DatabaseErrorFmt(SParameterNotFound, {names[i]}, Owner);
        if (!p->Bound())
            DatabaseErrorFmt(SNoParameterValue, {names[i]}, Owner);
        FStatement->Bind(i, p->Data());
    }
    return FStatement->Execute();
}

void TStatementCursor::ReadAll(std::vector<ColumnInfo>& Columns, std::vector<std::vector<Value>>& Rows) {
    Columns = FStatement->Columns();
    Rows.clear();
    std::vector<Value> row;
    // The row was moved from in the previous round, so Fetch has to fill it completely each time.
    while (FStatement->Fetch(row))
        Rows.push_back(std::move(row));
    FStatement->CloseCursor();
}

// Ends an open result set but keeps the statement prepared; without either it does nothing.
void TStatementCursor::CloseCursor() {
    if (FStatement && FStatement->CursorOpen())
        FStatement->CloseCursor();
}

std::string TStatementCursor::Plan() {
    return FStatement ? FStatement->Plan() : std::string();
}

} // namespace db
