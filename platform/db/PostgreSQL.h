// The PostgreSQL back-end on libpq. The session's client encoding is WIN1252 and its
// lock_timeout 50 ms, so a locked row fails at once; inside an explicit transaction every
// statement runs under a savepoint, so that a failed statement leaves the transaction
// usable as on the other servers. Outside one the server's own autocommit applies.
#pragma once

#include "platform/db/Driver.h"

#include <set>
#include <string>

struct pg_conn;
struct pg_result;

namespace db {

class PostgreSQLStatement;

class PostgreSQLConnection : public Connection {
public:
    PostgreSQLConnection() = default;
    ~PostgreSQLConnection() override;
    PostgreSQLConnection(const PostgreSQLConnection&) = delete;
    PostgreSQLConnection& operator=(const PostgreSQLConnection&) = delete;

    Dialect GetDialect() const override { return Dialect::PostgreSQL; }
    void Open(const ConnectParams& params) override;
    void Close() override;
    bool IsOpen() const override { return FConn != nullptr; }
    void Begin(const TxOptions& options = {}) override;
    void Commit() override;
    void Rollback() override;
    bool InTransaction() const override { return FInTransaction; }
    bool TransactionLost() const override { return false; }
    std::unique_ptr<Statement> Prepare(const std::string& sql, const StatementOptions& options = {}) override;
    int64_t ExecuteDirect(const std::string& sql) override;
    int64_t LastInsertId() override;

    // Used by the statements.
    pg_conn* Handle() const { return FConn; }
    void CheckOpen() const;
    // Runs `run` (which returns a result or raises), under a savepoint inside an explicit
    // transaction; a failure rolls back to the savepoint before it is raised.
    pg_result* Guarded(const std::function<pg_result*()>& run);
    // Runs a prepared statement; inside a transaction its savepoint, the statement and the
    // release travel in one round trip.
    pg_result* GuardedPrepared(const char* name, int count, const char* const* values, const int* lengths,
                               const int* formats);
    // The error of a failed result (which it frees) or of the connection.
    EDbError ErrorOf(pg_result* result);
    std::string NextStatementName();
    void Register(PostgreSQLStatement* s) { FStatements.insert(s); }
    void Unregister(PostgreSQLStatement* s) { FStatements.erase(s); }

private:
    void Simple(const std::string& sql);
    bool IsPrimaryKey(const std::string& constraint);
    // A unique violation of a primary key becomes a primary-key violation.
    EDbError Classified(const EDbError& error);

    pg_conn* FConn = nullptr;
    bool FInTransaction = false;
    int FLockTimeoutMs = 50;
    int FTxTimeoutMs = 50;
    uint64_t FNextName = 0;
    std::set<PostgreSQLStatement*> FStatements;
};

} // namespace db
