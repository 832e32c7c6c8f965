// The MariaDB back-end on Connector/C. The session talks latin1 (which is Windows-1252 in
// MariaDB), counts matched rows as affected (CLIENT_FOUND_ROWS) and waits for no lock
// (innodb_lock_wait_timeout as short as the server accepts). A deadlock rolls the whole
// transaction back on this server: the connection then refuses every statement as
// TransactionLost until the owner rolls back.
#pragma once

#include "platform/db/Driver.h"

#include <set>
#include <string>

struct st_mysql;

namespace db {

class MariaDBStatement;

class MariaDBConnection : public Connection {
public:
    MariaDBConnection() = default;
    ~MariaDBConnection() override;
    MariaDBConnection(const MariaDBConnection&) = delete;
    MariaDBConnection& operator=(const MariaDBConnection&) = delete;

    Dialect GetDialect() const override { return Dialect::MariaDB; }
    void Open(const ConnectParams& params) override;
    void Close() override;
    bool IsOpen() const override { return FConn != nullptr; }
    void Begin(const TxOptions& options = {}) override;
    void Commit() override;
    void Rollback() override;
    bool InTransaction() const override { return FInTransaction; }
    bool TransactionLost() const override { return FLost; }
    std::unique_ptr<Statement> Prepare(const std::string& sql, const StatementOptions& options = {}) override;
    int64_t ExecuteDirect(const std::string& sql) override;
    int64_t LastInsertId() override { return FLastInsertId; }

    // Used by the statements.
    st_mysql* Handle() const { return FConn; }
    void CheckUsable() const;
    // Turns a server error into EDbError, marking the transaction lost on a deadlock.
    [[noreturn]] void Raise(unsigned int code, const char* sqlState, const char* message);
    void SetLastInsertId(int64_t id) { FLastInsertId = id; }
    void Register(MariaDBStatement* s) { FStatements.insert(s); }
    void Unregister(MariaDBStatement* s) { FStatements.erase(s); }

private:
    void Simple(const std::string& sql);
    void EndTransaction(const char* sql);

    st_mysql* FConn = nullptr;
    bool FInTransaction = false;
    bool FLost = false;
    int FLockWaitSeconds = 0;   // the session's own
    int FTxLockWaitSeconds = 0; // the running transaction's
    int64_t FLastInsertId = 0;
    std::set<MariaDBStatement*> FStatements;
};

} // namespace db
