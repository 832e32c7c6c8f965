// The native driver layer: one interface over the database client libraries. A connection
// runs statements in autocommit until Begin, and then every statement of the connection in
// that one transaction. Statements take :NAME parameters, whatever the server's own
// placeholder is. Errors are EDbError with the server's whole text and its codes.
#pragma once

#include "platform/db/Value.h"
#include "platform/vcl/SysUtils.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace db {

enum class Dialect { Firebird, PostgreSQL, MariaDB, Fake };

// What a failure means for the caller. LockConflict leaves the transaction usable, so the
// same statement may simply run again; TransactionLost means the server has rolled the whole
// transaction back, which no retry can repair.
enum class ErrorKind {
    Other,
    LockConflict,
    Deadlock,
    UpdateConflict,
    UniqueViolation,
    PrimaryKeyViolation,
    ForeignKeyViolation,
    Transliteration,
    ConnectionLost,
    TransactionLost,
};

const char* ErrorKindName(ErrorKind kind);

class EDbError : public vcl::Exception {
public:
    EDbError(std::string message, ErrorKind kind, int64_t nativeCode = 0, std::string sqlState = {},
             std::string constraintName = {})
        : vcl::Exception(std::move(message)), FKind(kind), FNativeCode(nativeCode), FSqlState(std::move(sqlState)),
          FConstraintName(std::move(constraintName)) {}

    ErrorKind Kind() const { return FKind; }
    int64_t NativeCode() const { return FNativeCode; }
    const std::string& SqlState() const { return FSqlState; }
    const std::string& ConstraintName() const { return FConstraintName; }

private:
    ErrorKind FKind;
    int64_t FNativeCode;
    std::string FSqlState;
    std::string FConstraintName;
};

struct ConnectParams {
    // Firebird: a plain path opens the file with the embedded engine, "host:path" (or
    // "host/port:path") goes to a server. PostgreSQL and MariaDB: the database name.
    std::string Database;
    // PostgreSQL and MariaDB: host name, or the folder of the server's socket (PostgreSQL)
    // or the socket file (MariaDB) when it starts with "/".
    std::string Host;
    int Port = 0;
    std::string User;
    std::string Password;
    std::string Role;
    // Empty: WIN1252 (Firebird, PostgreSQL), latin1 (MariaDB), all of them Windows-1252.
    std::string Charset;
};

enum class LockWait { NoWait, Timeout, Infinite };

struct TxOptions {
    LockWait Wait = LockWait::NoWait;
    int TimeoutMs = 0; // for LockWait::Timeout
    bool ReadOnly = false;
};

enum class ColumnType {
    Unknown,
    Boolean,
    SmallInt,
    Integer,
    BigInt,
    Float,
    Double,
    Decimal,
    Char,
    VarChar,
    Memo,
    Blob,
    Date,
    Time,
    TimeStamp,
};

struct ColumnInfo {
    std::string Name;
    ColumnType Type = ColumnType::Unknown;
    int Size = 0;      // characters for texts, bytes otherwise
    int Precision = 0; // decimals
    int Scale = 0;     // decimals: places
    bool Nullable = true;
    std::string Charset;
};

struct StatementOptions {
    // Off: the text goes to the server as it is, without looking for :NAME.
    bool ParamCheck = true;
};

struct ExecResult {
    int64_t RowsAffected = 0;
    bool HasCursor = false;
};

class Statement {
public:
    virtual ~Statement() = default;

    // The distinct parameter names in order of first occurrence.
    virtual const std::vector<std::string>& ParamNames() const = 0;
    // Binds by position in ParamNames (0-based); a name that occurs several times is bound
    // everywhere. A value stays bound until it is bound again.
    virtual void Bind(size_t index, const Value& value) = 0;
    // Binds by name (case-insensitive); raises EDbError when no such parameter exists.
    void Bind(const std::string& name, const Value& value);

    // Runs the statement with the bound values. A previous cursor is closed first.
    virtual ExecResult Execute() = 0;
    virtual const std::vector<ColumnInfo>& Columns() const = 0;
    // The next row of the cursor; false at its end (the cursor is then closed).
    virtual bool Fetch(std::vector<Value>& row) = 0;
    virtual void CloseCursor() = 0;
    virtual bool CursorOpen() const = 0;
    virtual int64_t RowsAffected() const = 0;
    // The server's plan of the prepared statement (Firebird); empty elsewhere.
    virtual std::string Plan() { return {}; }
    // The text as sent to the server, with its native placeholders.
    virtual const std::string& NativeSql() const = 0;
};

class Connection {
public:
    virtual ~Connection() = default;

    virtual Dialect GetDialect() const = 0;
    virtual void Open(const ConnectParams& params) = 0;
    // Rolls back a transaction still running, frees the statements' server resources (their
    // objects stay valid and raise on use) and disconnects.
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;

    virtual void Begin(const TxOptions& options = {}) = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    virtual bool InTransaction() const = 0;
    // The server rolled the running transaction back by itself (a deadlock on MariaDB):
    // every statement raises TransactionLost until Rollback ends the transaction.
    virtual bool TransactionLost() const = 0;

    virtual std::unique_ptr<Statement> Prepare(const std::string& sql, const StatementOptions& options = {}) = 0;
    // Runs a text without parameters; returns the rows affected.
    virtual int64_t ExecuteDirect(const std::string& sql) = 0;
    // The identity value of the last insert (MariaDB), the last sequence value of the
    // session (PostgreSQL), 0 on Firebird.
    virtual int64_t LastInsertId() = 0;
};

// For the back-ends: a value the server holds that no value of ours stands for raises an
// EDbError that names the column, and never arrives changed. The row is consumed all the same,
// so that the next Fetch gives the next row.
[[noreturn]] void RaiseUnreadable(const std::string& column, const std::string& what, const char* sqlState);
// A server's decimal text exactly (zeros at the end of the fraction give way where the digits
// would not fit); a wider number raises with the count of its digits.
Decimal ReadDecimal(std::string_view text, const std::string& column);
// The range of the class library's date type, which every date read must fit.
constexpr int MinYear = 1, MaxYear = 9999;
// Checks of a value before it is bound: the servers would store a date that is not in the
// calendar, or a part out of range, as another date or a zero date without a word.
void CheckDate(const Date& date);
// `maxHour` is the server's: 23 for a time of day, more where a TIME holds longer spans.
void CheckTime(const Time& time, unsigned maxHour);
void CheckTimeStamp(const TimeStamp& stamp);

// A new, unopened connection of the dialect's back-end, or what the installed factory makes.
std::unique_ptr<Connection> CreateConnection(Dialect dialect);

// Tests of the layers above put the fake driver (or anything else) in place of the real
// back-ends here; an empty factory restores them.
using ConnectionFactory = std::function<std::unique_ptr<Connection>(Dialect)>;
void SetConnectionFactory(ConnectionFactory factory);

} // namespace db
