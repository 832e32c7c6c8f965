// A scripted in-memory back-end for tests of the layers above the driver: statements get
// the results and errors a script gives them, and every call is recorded with its values.
#pragma once

#include "platform/db/Driver.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace db {

struct FakeResult {
    std::vector<ColumnInfo> Columns; // a cursor when not empty
    std::vector<std::vector<Value>> Rows;
    int64_t RowsAffected = 0;
    std::optional<EDbError> Error;
    // Makes the statement's transaction lost, as a deadlock on MariaDB does.
    bool LosesTransaction = false;
};

enum class FakeOp { Open, Close, Begin, Commit, Rollback, Prepare, Execute, ExecuteDirect };

struct FakeCall {
    FakeOp Op;
    std::string Sql; // the text as given (Prepare, Execute, ExecuteDirect)
    std::map<std::string, Value> Params;
};

class FakeScript {
public:
    // The next `times` runs (Execute or ExecuteDirect) of a text that contains `sqlPart`
    // give `result`; times < 0 means every run. Rules are tried in the order added.
    void On(std::string sqlPart, FakeResult result, int times = 1);
    // The next `times` calls of `op` (Open, Begin, Commit, Rollback, Prepare) raise `error`.
    void Fail(FakeOp op, EDbError error, int times = 1);

    std::vector<FakeCall> Calls;
    // The calls of one kind, for short assertions.
    std::vector<FakeCall> CallsOf(FakeOp op) const;

    // Used by the fake connection.
    FakeResult Take(const std::string& sql);
    void CheckFailure(FakeOp op);

private:
    struct Rule {
        std::string Part;
        FakeResult Result;
        int Times;
    };
    struct Failure {
        FakeOp Op;
        EDbError Error;
        int Times;
    };
    std::vector<Rule> FRules;
    std::vector<Failure> FFailures;
};

class FakeConnection : public Connection {
public:
    explicit FakeConnection(std::shared_ptr<FakeScript> script) : FScript(std::move(script)) {}

    FakeScript& Script() { return *FScript; }
    void SetLastInsertId(int64_t id) { FLastInsertId = id; }

    Dialect GetDialect() const override { return Dialect::Fake; }
    void Open(const ConnectParams& params) override;
    void Close() override;
    bool IsOpen() const override { return FOpen; }
    void Begin(const TxOptions& options = {}) override;
    void Commit() override;
    void Rollback() override;
    bool InTransaction() const override { return FInTransaction; }
    bool TransactionLost() const override { return FLost; }
    std::unique_ptr<Statement> Prepare(const std::string& sql, const StatementOptions& options = {}) override;
    int64_t ExecuteDirect(const std::string& sql) override;
    int64_t LastInsertId() override { return FLastInsertId; }

    const ConnectParams& Params() const { return FParams; }
    const TxOptions& LastTxOptions() const { return FTxOptions; }

    // Used by the fake statements.
    FakeResult Run(const std::string& sql, std::map<std::string, Value> params, FakeOp op);

private:
    void CheckOpen() const;

    std::shared_ptr<FakeScript> FScript;
    ConnectParams FParams;
    TxOptions FTxOptions;
    bool FOpen = false;
    bool FInTransaction = false;
    bool FLost = false;
    int64_t FLastInsertId = 0;
};

} // namespace db
