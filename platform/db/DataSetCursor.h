// What both access families share between their components and the native drivers: the
// field types of result columns, parameter binding, stored-procedure calls, and one driver
// statement per component that reads its result set whole (so that no server cursor has
// to outlive a commit of the one transaction).
#pragma once

#include "platform/db/Driver.h"
#include "platform/vcl/DB.h"

#include <memory>
#include <string>
#include <vector>

namespace db {

// How a family types its result columns.
struct TColumnMapping {
    // Time stamps as date-time fields (UniDAC) instead of SQL time-stamp fields (dbExpress).
    bool TimeStampAsDateTime = false;
    // Exact numerics as formatted BCD; otherwise as floats.
    bool DecimalAsFMTBcd = true;
};

vcl::TFieldType FieldTypeOf(const ColumnInfo& Column, const TColumnMapping& Mapping);
// The columns as field definitions; a name that came before (case ignored) gets "_1",
// "_2", ... as the first free suffix.
void DescribeColumns(const std::vector<ColumnInfo>& Columns, vcl::TFieldDefs& FieldDefs, const TColumnMapping& Mapping);
// The dialect's call of a stored procedure with the input parameters of Params:
// EXECUTE PROCEDURE (Firebird), SELECT * FROM (PostgreSQL), CALL (MariaDB).
std::string StoredProcCall(Dialect Dialect, const std::string& Name, const vcl::TParams& Params);
// The output parameters (output, input-output, result) from a returned row: by column
// name, else in order.
void AssignOutputParams(const std::vector<ColumnInfo>& Columns, const std::vector<Value>& Row, vcl::TParams& Params);

// Told by a family's connection before it closes, so that the component closes and lets go
// of its driver statements first.
class IConnectionClient {
public:
    virtual void ConnectionClosing() = 0;

protected:
    ~IConnectionClient() = default;
};

// The components registered with a family's connection.
class TConnectionClients {
public:
    void Register(IConnectionClient* Client) { FClients.push_back(Client); }
    void Unregister(IConnectionClient* Client);
    // Tells every client, from a copy: a client may unregister while it is told.
    void NotifyClosing() const;

private:
    std::vector<IConnectionClient*> FClients;
};

// The driver statement of one component.
class TStatementCursor {
public:
    bool IsPrepared() const { return FStatement != nullptr; }
    // Prepares the text unless the same text is prepared on that connection already;
    // returns whether it prepared now.
    bool Prepare(Connection& Conn, const std::string& Sql, bool ParamCheck);
    void Unprepare();
    // Binds every parameter the text names from Params (EDatabaseError for one that is
    // missing or never got a value) and runs the statement.
    ExecResult Run(const vcl::TParams& Params, const vcl::TComponent* Owner);
    // The columns and every row of the cursor; the cursor is closed afterwards.
    void ReadAll(std::vector<ColumnInfo>& Columns, std::vector<std::vector<Value>>& Rows);
    void CloseCursor();
    // The server's plan of the prepared statement (Firebird), empty otherwise.
    std::string Plan();

private:
    std::unique_ptr<Statement> FStatement;
    Connection* FConnection = nullptr;
    std::string FSql;
    bool FParamCheck = true;
};

} // namespace db
