/*
 * Plays a database from a script. The connection records a call in the script's Calls first and
 * only then lets the script raise a prepared error, so failed calls show up as well; apart from
 * Open and Close, a call on a closed connection raises before it is recorded. Statement texts go
 * through Run, which takes the first matching rule and returns its result or throws its error. A
 * FakeStatement keeps the rows it got from Run and hands them out one by one in Fetch.
 */
#include "platform/db/Fake.h"

#include "platform/db/Params.h"

namespace db {

void FakeScript::On(std::string sqlPart, FakeResult result, int times) {
    FRules.push_back({std::move(sqlPart), std::move(result), times});
}

void FakeScript::Fail(FakeOp op, EDbError error, int times) {
    FFailures.push_back({op, std::move(error), times});
}

std::vector<FakeCall> FakeScript::CallsOf(FakeOp op) const {
    std::vector<FakeCall> out;
    for (const auto& c : Calls)
        if (c.Op == op)
            out.push_back(c);
    return out;
}

FakeResult FakeScript::Take(const std::string& sql) {
    for (auto it = FRules.begin(); it != FRules.end(); ++it) {
        if (sql.find(it->Part) == std::string::npos)
            continue;
        // Copied before the count runs down, because erase destroys the rule. Only a positive
        // count is used up: 2 serves two runs and then the rule is gone, -1 stays for good.
        FakeResult result = it->Result;
        if (it->Times > 0 && --it->Times == 0)
            FRules.erase(it);
        return result;
    }
    // A text that no rule matches succeeds, without columns and with zero rows affected.
    return {};
}

void FakeScript::CheckFailure(FakeOp op) {
    for (auto it = FFailures.begin(); it != FFailures.end(); ++it) {
        if (it->Op != op)
            continue;
        // Copied for the same reason as in Take: the erase would destroy the error about to be
        // thrown.
        EDbError error = it->Error;
        if (it->Times > 0 && --it->Times == 0)
            FFailures.erase(it);
        throw error;
    }
}

namespace {

class FakeStatement : public Statement {
public:
    FakeStatement(FakeConnection& connection, std::string sql, const StatementOptions& options)
        : FConnection(connection), FSql(std::move(sql)) {
        if (options.ParamCheck) {
            ParsedSql parsed = ParseParams(FSql, PlaceholderStyle::Question);
            FNative = parsed.Native;
            FNames = parsed.Names;
        } else {
            FNative = FSql;
        }
        // One slot for each distinct name. With ParamCheck off there are none, and a Bind by index
        // raises.
        FValues.resize(FNames.size());
    }

    const std::vector<std::string>& ParamNames() const override { return FNames; }
    void Bind(size_t index, const Value& value) override {
        if (index >= FValues.size())
            throw EDbError("Parameterindex au\xDF"
                           "erhalb des Bereichs",
                           ErrorKind::Other);
        FValues[index] = value;
    }
    ExecResult Execute() override {
        CloseCursor();
        std::map<std::string, Value> params;
        for (size_t i = 0; i < FNames.size(); ++i)
            params[FNames[i]] = FValues[i];
        // Rules and Calls see the text as written, with its :NAME parameters, and not FNative. If
        // Run raises, the old cursor is closed already.
        FakeResult result = FConnection.Run(FSql, std::move(params), FakeOp::Execute);
        FColumns = result.Columns;
        FRows = std::move(result.Rows);
        FNext = 0;
        // The columns alone decide whether there is a cursor, so a select that finds nothing must
        // still be scripted with its columns.
        FCursor = !FColumns.empty();
        FRowsAffected = FCursor ? 0 : result.RowsAffected;
        return {FRowsAffected, FCursor};
    }
    const std::vector<ColumnInfo>& Columns() const override { return FColumns; }
    bool Fetch(std::vector<Value>& row) override {
        if (!FCursor)
            return false;
        if (FNext >= FRows.size()) {
            CloseCursor();
            return false;
        }
        row = FRows[FNext++];
        return true;
    }
    void CloseCursor() override { FCursor = false; }
    bool CursorOpen() const override { return FCursor; }
    int64_t RowsAffected() const override { return FRowsAffected; }
    const std::string& NativeSql() const override { return FNative; }

private:
    // Not owned; the connection must outlive each Execute of this statement.
    FakeConnection& FConnection;
    std::string FSql, FNative;
    std::vector<std::string> FNames;
    std::vector<Value> FValues;
    std::vector<ColumnInfo> FColumns;
    std::vector<std::vector<Value>> FRows;
    size_t FNext = 0;
    bool FCursor = false;
    int64_t FRowsAffected = 0;
};

} // namespace

void FakeConnection::CheckOpen() const {
    if (!FOpen)
        throw EDbError("Keine Verbindung zur Datenbank", ErrorKind::ConnectionLost);
}

void FakeConnection::Open(const ConnectParams& params) {
    FScript->Calls.push_back({FakeOp::Open, params.Database, {}});
    FScript->CheckFailure(FakeOp::Open);
    FParams = params;
    FOpen = true;
}

void FakeConnection::Close() {
    FScript->Calls.push_back({FakeOp::Close, {}, {}});
    FOpen = false;
    FInTransaction = false;
    FLost = false;
}

void FakeConnection::Begin(const TxOptions& options) {
    CheckOpen();
    FScript->Calls.push_back({FakeOp::Begin, {}, {}});
    if (FInTransaction)
        throw EDbError("Transaktion l\xE4uft bereits", ErrorKind::Other);
    FScript->CheckFailure(FakeOp::Begin);
    FTxOptions = options;
    FInTransaction = true;
    FLost = false;
}

void FakeConnection::Commit() {
    CheckOpen();
    FScript->Calls.push_back({FakeOp::Commit, {}, {}});
    if (!FInTransaction)
        throw EDbError("Keine Transaktion aktiv", ErrorKind::Other);
    // Commit cannot end a lost transaction: FInTransaction stays set until Rollback or Close
    // clears both flags.
    if (FLost)
        throw EDbError("Transaktion verloren", ErrorKind::TransactionLost);
    // A scripted failure leaves the transaction running, so that the caller still has to roll it
    // back.
    FScript->CheckFailure(FakeOp::Commit);
    FInTransaction = false;
}

void FakeConnection::Rollback() {
    CheckOpen();
    FScript->Calls.push_back({FakeOp::Rollback, {}, {}});
    if (!FInTransaction)
        throw EDbError("Keine Transaktion aktiv", ErrorKind::Other);
    // Cleared ahead of the scripted failure: the transaction is over even when Rollback raises,
    // unlike in Commit.
    FInTransaction = false;
    FLost = false;
    FScript->CheckFailure(FakeOp::Rollback);
}

std::unique_ptr<Statement> FakeConnection::Prepare(const std::string& sql, const StatementOptions& options) {
    CheckOpen();
    FScript->Calls.push_back({FakeOp::Prepare, sql, {}});
    FScript->CheckFailure(FakeOp::Prepare);
    return std::make_unique<FakeStatement>(*this, sql, options);
}

int64_t FakeConnection::ExecuteDirect(const std::string& sql) {
    return Run(sql, {}, FakeOp::ExecuteDirect).RowsAffected;
}

FakeResult FakeConnection::Run(const std::string& sql, std::map<std::string, Value> params, FakeOp op) {
    CheckOpen();
    FScript->Calls.push_back({op, sql, std::move(params)});
    // Raised before Take, so that a run in a lost transaction uses up no rule.
    if (FLost)
        throw EDbError("Transaktion verloren", ErrorKind::TransactionLost);
    FakeResult result = FScript->Take(sql);
    // Set before the error is thrown. Outside a transaction there is nothing to lose and the flag
    // stays off.
    if (result.LosesTransaction && FInTransaction)
        FLost = true;
    if (result.Error)
        throw *result.Error;
    return result;
}

} // namespace db
