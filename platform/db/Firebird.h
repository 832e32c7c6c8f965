// The Firebird back-end on fbclient's ISC interface. A plain path opens the file with the
// embedded engine in this process; "host:path" or "host/port:path" goes to a server.
// Transactions are read committed, record version and NO WAIT by default, so a locked row
// fails the statement at once and leaves the transaction usable. Without an explicit
// transaction every execute runs in a short transaction of its own, committed afterwards (a
// cursor's when it is closed or read to its end).
#pragma once

#include "platform/db/Driver.h"

#include <set>
#include <string>
#include <vector>

namespace db {

class FirebirdStatement;

class FirebirdConnection : public Connection {
public:
    FirebirdConnection() = default;
    ~FirebirdConnection() override;
    FirebirdConnection(const FirebirdConnection&) = delete;
    FirebirdConnection& operator=(const FirebirdConnection&) = delete;

    // Creates the database file that `params` name, with `charset` as its default
    // character set, and sets its writes to asynchronous when `asyncWrites` is on.
    static void CreateDatabase(const ConnectParams& params, const std::string& charset = "WIN1252",
                               bool asyncWrites = false);
    // Removes the database that `params` name; nobody else may be attached.
    static void DropDatabase(const ConnectParams& params);

    Dialect GetDialect() const override { return Dialect::Firebird; }
    void Open(const ConnectParams& params) override;
    void Close() override;
    bool IsOpen() const override { return FDb != 0; }
    void Begin(const TxOptions& options = {}) override;
    void Commit() override;
    void Rollback() override;
    bool InTransaction() const override { return FTx != 0; }
    bool TransactionLost() const override { return false; }
    std::unique_ptr<Statement> Prepare(const std::string& sql, const StatementOptions& options = {}) override;
    int64_t ExecuteDirect(const std::string& sql) override;
    int64_t LastInsertId() override { return 0; }

    // Used by the statements.
    unsigned int* DbHandle() { return &FDb; }
    // The explicit transaction, or 0.
    unsigned int ExplicitTx() const { return FTx; }
    bool ExplicitTxNoWait() const { return FTxNoWait; }
    // A read-only transaction for prepares and catalogue look-ups outside an explicit one.
    unsigned int ServiceTx();
    unsigned int StartTx(const TxOptions& options);
    void EndTx(unsigned int& tx, bool commit);
    void Register(FirebirdStatement* statement) { FStatements.insert(statement); }
    void Unregister(FirebirdStatement* statement) { FStatements.erase(statement); }
    // Whether `constraint` is a primary key (for telling key violations apart).
    bool IsPrimaryKey(const std::string& constraint);

private:
    void CheckOpen() const;
    void CloseCursors();

    unsigned int FDb = 0;
    unsigned int FTx = 0;
    unsigned int FServiceTx = 0;
    bool FTxNoWait = true;
    std::set<FirebirdStatement*> FStatements;
};

namespace firebird {
// Builds the error of a status vector: the whole text (every line joined with CR LF), the
// first error code, SQLSTATE, constraint name and kind. Exposed for tests of the codes.
EDbError ErrorFromStatus(const intptr_t* status);
// The kind that a list of error codes (in status-vector order) means.
ErrorKind KindOfCodes(const std::vector<int64_t>& codes);
} // namespace firebird

} // namespace db
