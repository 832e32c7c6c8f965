/*
 * Runs SQL on a MySQL or MariaDB server through the C client library, using prepared statements
 * for parameters and plain queries for session and transaction commands. A statement is parsed and
 * prepared once. Each execution then copies the bound values into client buffers and, if there is
 * a result set, stores it whole on the client, from where rows are fetched and converted one at a
 * time. Open statements are registered with their connection, which closes their cursors when a
 * transaction ends and detaches them before its handle goes away. Errors that the client library
 * reports are turned into exceptions by one method, which also notes when a deadlock has cost the
 * running transaction.
 */
#include "platform/db/MariaDB.h"

#include "platform/db/Params.h"

#include <mysql.h>

#include <cstring>

namespace db {

namespace {

// The codes that Raise tells apart. The two 20xx codes come from the client library itself, the
// others from the server.
constexpr unsigned kLockWaitTimeout = 1205, kDeadlock = 1213, kDuplicateKey = 1062, kRowIsReferenced = 1451,
                   kNoReferencedRow = 1452, kIncorrectString = 1366, kServerGone = 2006, kServerLost = 2013;
// The number of the "binary" character set. The protocol uses the same type codes for BLOB and
// TEXT, and for BINARY and CHAR, so only this number separates bytes from text.
constexpr unsigned kBinaryCharset = 63;

// The key name of "Duplicate entry '1' for key 'PRIMARY'" (some servers write 'table.key').
std::string KeyOfDuplicate(const std::string& message) {
    // The search runs from the end because the duplicate value stands earlier in the message and
    // may itself contain the same words.
    size_t at = message.rfind("for key '");
    if (at == std::string::npos)
        return {};
    // 9 is the length of "for key '", so `at` now stands on the first character of the name.
    at += 9;
    size_t end = message.find('\'', at);
    // Without a closing quote the rest of the message is taken. A name such as 'kunde.PRIMARY'
    // then loses its table part and gives "PRIMARY", which Raise compares with.
    std::string key = message.substr(at, end == std::string::npos ? std::string::npos : end - at);
    size_t dot = key.rfind('.');
    return dot == std::string::npos ? key : key.substr(dot + 1);
}

// Tells which columns Execute fetches as character data. Decimals are among them so that their
// digits arrive exactly and ReadColumn can parse them; BIT values arrive as raw bytes.
bool IsTextType(enum_field_types t) {
    switch (t) {
    case MYSQL_TYPE_STRING:
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_VARCHAR:
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BIT:
    case MYSQL_TYPE_JSON:
    case MYSQL_TYPE_ENUM:
    case MYSQL_TYPE_SET:
    case MYSQL_TYPE_GEOMETRY:
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
        return true;
    default:
        return false;
    }
}

// Maps the server's column description to the driver's types. It affects only what Columns()
// reports: ReadColumn goes by the bound buffer type and the server type instead.
ColumnInfo DescribeColumn(const MYSQL_FIELD& f) {
    ColumnInfo c;
    c.Name = f.name ? f.name : "";
    c.Nullable = (f.flags & NOT_NULL_FLAG) == 0;
    c.Size = int(f.length);
    bool binary = f.charsetnr == kBinaryCharset;
    switch (f.type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
        c.Type = ColumnType::SmallInt;
        break;
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_YEAR:
        c.Type = ColumnType::Integer;
        break;
    // An unsigned BIGINT is reported as BigInt too, although ReadColumn returns its values above
    // the signed range as decimals.
    case MYSQL_TYPE_LONGLONG:
        c.Type = ColumnType::BigInt;
        break;
    case MYSQL_TYPE_FLOAT:
        c.Type = ColumnType::Float;
        break;
    case MYSQL_TYPE_DOUBLE:
        c.Type = ColumnType::Double;
        break;
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
        c.Type = ColumnType::Decimal;
        c.Scale = int(f.decimals);
        // The length counts the decimal point and, for signed columns, the sign. A signed
        // DECIMAL(10,2) has length 12, and 12 - 1 - 1 gives the precision 10.
        c.Precision = int(f.length) - (f.decimals > 0 ? 1 : 0) - ((f.flags & UNSIGNED_FLAG) ? 0 : 1);
        break;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
        c.Type = ColumnType::Date;
        break;
    case MYSQL_TYPE_TIME:
        c.Type = ColumnType::Time;
        break;
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
        c.Type = ColumnType::TimeStamp;
        break;
    case MYSQL_TYPE_STRING:
        c.Type = binary ? ColumnType::Blob : ColumnType::Char;
        break;
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_VARCHAR:
        c.Type = binary ? ColumnType::Blob : ColumnType::VarChar;
        break;
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
        c.Type = binary ? ColumnType::Blob : ColumnType::Memo;
        break;
    case MYSQL_TYPE_BIT:
        c.Type = ColumnType::Blob;
        break;
    // JSON, ENUM, SET and GEOMETRY type codes end here; their values can still be read, because
    // IsTextType has them fetched as strings.
    default:
        c.Type = ColumnType::Unknown;
        break;
    }
    return c;
}

// The server's zero date, which it stores and gives back as it is.
bool IsZeroDate(uint16_t year, uint16_t month, uint16_t day) {
    // All three parts must be zero. A partly zero date such as 2024-00-00 does not count and goes
    // through the normal check.
    return year == 0 && month == 0 && day == 0;
}

// The server's TIME type is a span that reaches 838:59:59, so hours above 23 are valid.
constexpr unsigned kMaxTimeHour = 838;

// Expects a Date, Time or TimeStamp; whatever is not one of the first two is read as a TimeStamp.
// The structure is zeroed first, so parts that a kind lacks, and the sign, stay 0.
MYSQL_TIME ToMysqlTime(const Value& v) {
    MYSQL_TIME t;
    std::memset(&t, 0, sizeof t);
    switch (v.GetKind()) {
    case Value::Kind::Date: {
        const Date& d = v.AsDate();
        if (!IsZeroDate(uint16_t(d.Year), d.Month, d.Day))
            CheckDate(d);
        t.year = unsigned(d.Year);
        t.month = d.Month;
        t.day = d.Day;
        t.time_type = MYSQL_TIMESTAMP_DATE;
        break;
    }
    case Value::Kind::Time: {
        const Time& x = v.AsTime();
        CheckTime(x, kMaxTimeHour);
        // The wire holds the hours of a day in one byte and the whole days apart.
        t.day = x.Hour / 24u;
        // An hour of 50 goes out as day 2 and hour 2.
        t.hour = x.Hour % 24u;
        t.minute = x.Minute;
        t.second = x.Second;
        t.second_part = x.Microsecond;
        t.time_type = MYSQL_TIMESTAMP_TIME;
        break;
    }
    default: {
        const TimeStamp& x = v.AsTimeStamp();
        // The zero date passes unchecked only with a time of 00:00:00 and no microseconds; with
        // any other time the whole value is checked.
        if (!IsZeroDate(uint16_t(x.Year), x.Month, x.Day) || x.Hour || x.Minute || x.Second || x.Microsecond)
            CheckTimeStamp(x);
        t.year = unsigned(x.Year);
        t.month = x.Month;
        t.day = x.Day;
        t.hour = x.Hour;
        t.minute = x.Minute;
        t.second = x.Second;
        t.second_part = x.Microsecond;
        t.time_type = MYSQL_TIMESTAMP_DATETIME;
        break;
    }
    }
    return t;
}

} // namespace

// ---------------------------------------------------------------------------------------

class MariaDBStatement : public Statement {
public:
    MariaDBStatement(MariaDBConnection& connection, const std::string& sql, const StatementOptions& options);
    ~MariaDBStatement() override { Detach(); }

    const std::vector<std::string>& ParamNames() const override { return FParsed.Names; }
    // The index counts parameter names, not placeholders, so a name used several times is bound
    // once. Values stay for later executions until they are replaced.
    void Bind(size_t index, const Value& value) override {
        if (index >= FValues.size())
            throw EDbError("Parameterindex au\xDF"
                           "erhalb des Bereichs",
                           ErrorKind::Other);
        FValues[index] = value;
    }
    ExecResult Execute() override;
    const std::vector<ColumnInfo>& Columns() const override { return FColumns; }
    bool Fetch(std::vector<Value>& row) override;
    // Frees the stored rows but keeps the statement prepared, so it can be executed again. Further
    // calls do nothing.
    void CloseCursor() override {
        if (FCursor && FStmt)
            mysql_stmt_free_result(FStmt);
        FCursor = false;
    }
    bool CursorOpen() const override { return FCursor; }
    int64_t RowsAffected() const override { return FRowsAffected; }
    const std::string& NativeSql() const override { return FParsed.Native; }

    // Cuts the statement off from its connection, and must run while the connection's handle is
    // still open. A second call returns at once, so the destructor may follow a Detach made by the
    // connection's Close. Afterwards Execute reports a lost connection and Fetch returns false.
    void Detach() {
        if (!FConnection)
            return;
        CloseCursor();
        if (FStmt)
            mysql_stmt_close(FStmt);
        FStmt = nullptr;
        FConnection->Unregister(this);
        FConnection = nullptr;
    }

private:
    // Needs a live FConnection and FStmt, since the error is read from the statement and
    // classified by the connection.
    [[noreturn]] void RaiseStmt() {
        FConnection->Raise(mysql_stmt_errno(FStmt), mysql_stmt_sqlstate(FStmt), mysql_stmt_error(FStmt));
    }
    void BindResults();
    Value ReadColumn(size_t i);

    // Not owned; null once detached, which lets the statement object outlive an open connection.
    MariaDBConnection* FConnection;
    // Names holds the parameter names, and Positions gives for each placeholder the index of its
    // value in FValues.
    ParsedSql FParsed;
    MYSQL_STMT* FStmt = nullptr;
    std::vector<Value> FValues;
    std::vector<ColumnInfo> FColumns;
    // The server's own column types. The bound types are coarser: a decimal and a VARCHAR are both
    // bound as strings, and ReadColumn needs this to separate them.
    std::vector<enum_field_types> FTypes;
    std::vector<bool> FBinary;
    // Result buffers, one per column.
    std::vector<MYSQL_BIND> FOut;
    // FOut holds raw pointers into these strings and into the length and null arrays, so none of
    // them may be resized while a cursor is open.
    std::vector<std::string> FOutData;
    std::vector<unsigned long> FOutLength;
    std::vector<my_bool> FOutNull, FOutError;
    bool FCursor = false;
    int64_t FRowsAffected = 0;
};

MariaDBStatement::MariaDBStatement(MariaDBConnection& connection, const std::string& sql,
                                   const StatementOptions& options)
    : FConnection(&connection) {
    if (options.ParamCheck)
        FParsed = ParseParams(sql, PlaceholderStyle::Question);
    else
        FParsed.Native = sql;
    // With ParamCheck off there are no names, so no index can be bound.
    FValues.resize(FParsed.Names.size());
    FStmt = mysql_stmt_init(FConnection->Handle());
    if (!FStmt)
        throw EDbError("Kein Speicher f\xFCr die Anweisung", ErrorKind::Other);
    my_bool update = 1;
    // Has the client work out the longest value of each column while it stores the result. Execute
    // sizes its text buffers by that; without it max_length would stay 0.
    mysql_stmt_attr_set(FStmt, STMT_ATTR_UPDATE_MAX_LENGTH, &update);
    if (mysql_stmt_prepare(FStmt, FParsed.Native.c_str(), FParsed.Native.size())) {
        // The error texts belong to the statement handle, so they are copied before it is closed.
        unsigned code = mysql_stmt_errno(FStmt);
        std::string state = mysql_stmt_sqlstate(FStmt), message = mysql_stmt_error(FStmt);
        mysql_stmt_close(FStmt);
        FStmt = nullptr;
        FConnection->Raise(code, state.c_str(), message.c_str());
    }
    // The server's count must match, because mysql_stmt_bind_param reads one entry per placeholder
    // from the array that Execute sizes by Positions. This also refuses a statement with "?" when
    // ParamCheck is off.
    if (mysql_stmt_param_count(FStmt) != FParsed.Positions.size()) {
        mysql_stmt_close(FStmt);
        FStmt = nullptr;
        throw EDbError("Die Anzahl der Parameter passt nicht zur Anweisung: " + FParsed.Native, ErrorKind::Other);
    }
    // Registered last: when the constructor throws, the destructor does not run, and an earlier
    // entry would leave the connection with a dangling pointer.
    FConnection->Register(this);
}

// Sends the current values and prepares for Fetch if there are rows. A statement without a result
// set yields its row count and no cursor; one with a result set yields 0 and an open cursor, even
// if the set is empty.
ExecResult MariaDBStatement::Execute() {
    if (!FConnection)
        throw EDbError("Die Verbindung zur Datenbank ist geschlossen", ErrorKind::ConnectionLost);
    FConnection->CheckUsable();
    // Rows of an earlier execution are given up here, before their buffers are rebuilt.
    CloseCursor();
    FRowsAffected = 0;
    const size_t n = FParsed.Positions.size();
    // The bindings point into these arrays until mysql_stmt_execute has run, so they get their
    // full size now and never grow.
    std::vector<MYSQL_BIND> in(n);
    std::vector<long long> ints(n);
    std::vector<double> doubles(n);
    std::vector<std::string> texts(n);
    std::vector<MYSQL_TIME> times(n);
    // Not vector<bool>, whose packed elements have no address to bind.
    std::vector<signed char> bools(n);
    for (size_t i = 0; i < n; ++i) {
        MYSQL_BIND& b = in[i];
        std::memset(&b, 0, sizeof b);
        // For a statement using :a, :b and :a again, Positions would be 0, 1, 0, so three
        // placeholders are filled from two values.
        const Value& v = FValues[FParsed.Positions[i]];
        switch (v.GetKind()) {
        case Value::Kind::Null:
            b.buffer_type = MYSQL_TYPE_NULL;
            break;
        case Value::Kind::Bool:
            bools[i] = v.AsBool() ? 1 : 0;
            b.buffer_type = MYSQL_TYPE_TINY;
            b.buffer = &bools[i];
            break;
        case Value::Kind::Integer:
            ints[i] = v.AsInteger();
            b.buffer_type = MYSQL_TYPE_LONGLONG;
            b.buffer = &ints[i];
            break;
        case Value::Kind::Double:
            doubles[i] = v.AsDouble();
            b.buffer_type = MYSQL_TYPE_DOUBLE;
            b.buffer = &doubles[i];
            break;
        case Value::Kind::Decimal:
        case Value::Kind::Text:
        case Value::Kind::Blob:
            // A decimal travels as its text, which avoids the rounding of a double.
            texts[i] = v.GetKind() == Value::Kind::Decimal
                           ? v.AsDecimal().ToString()
                           : (v.GetKind() == Value::Kind::Text ? v.AsText() : v.AsBytes().Data);
            b.buffer_type = v.GetKind() == Value::Kind::Decimal
                                ? MYSQL_TYPE_NEWDECIMAL
                                : (v.GetKind() == Value::Kind::Blob ? MYSQL_TYPE_BLOB : MYSQL_TYPE_STRING);
            b.buffer = texts[i].data();
            // With b.length left null the client takes this as the data length, so zero bytes
            // inside a text or blob do not end it.
            b.buffer_length = texts[i].size();
            break;
        case Value::Kind::Date:
        case Value::Kind::Time:
        case Value::Kind::TimeStamp:
            times[i] = ToMysqlTime(v);
            b.buffer_type = v.GetKind() == Value::Kind::Date
                                ? MYSQL_TYPE_DATE
                                : (v.GetKind() == Value::Kind::Time ? MYSQL_TYPE_TIME : MYSQL_TYPE_DATETIME);
            b.buffer = &times[i];
            break;
        }
    }
    if (n > 0 && mysql_stmt_bind_param(FStmt, in.data()))
        RaiseStmt();
    if (mysql_stmt_execute(FStmt))
        RaiseStmt();
    // No metadata means that the statement returns no rows, as with INSERT or UPDATE.
    MYSQL_RES* meta = mysql_stmt_result_metadata(FStmt);
    if (!meta) {
        FRowsAffected = int64_t(mysql_stmt_affected_rows(FStmt));
        // An id of 0 means that no key was generated, and the connection then keeps the previous
        // one.
        if (uint64_t id = mysql_stmt_insert_id(FStmt))
            FConnection->SetLastInsertId(int64_t(id));
        return {FRowsAffected, false};
    }
    // The whole result comes to the client, so that other statements may run meanwhile.
    if (mysql_stmt_store_result(FStmt)) {
        mysql_free_result(meta);
        RaiseStmt();
    }
    unsigned count = mysql_num_fields(meta);
    // Read after the result was stored, since storing is what fills in max_length.
    MYSQL_FIELD* fields = mysql_fetch_fields(meta);
    FColumns.clear();
    FTypes.clear();
    FBinary.clear();
    for (unsigned i = 0; i < count; ++i) {
        FColumns.push_back(DescribeColumn(fields[i]));
        FTypes.push_back(fields[i].type);
        FBinary.push_back(fields[i].charsetnr == kBinaryCharset);
    }
    // All arrays get their final size before the loop takes addresses of their elements.
    FOut.assign(count, MYSQL_BIND{});
    FOutData.assign(count, std::string());
    FOutLength.assign(count, 0);
    FOutNull.assign(count, 0);
    FOutError.assign(count, 0);
    for (unsigned i = 0; i < count; ++i) {
        MYSQL_BIND& b = FOut[i];
        std::memset(&b, 0, sizeof b);
        enum_field_types t = fields[i].type;
        size_t size;
        if (IsTextType(t)) {
            b.buffer_type = MYSQL_TYPE_STRING;
            // The longest value actually in the result, not the declared length, so a wide column
            // costs little memory. At least 1 keeps the buffer non-empty when all values are empty
            // or NULL.
            size = std::max<size_t>(1, fields[i].max_length);
        } else if (t == MYSQL_TYPE_FLOAT || t == MYSQL_TYPE_DOUBLE) {
            // A FLOAT is widened to double by the client, so ReadColumn has a single
            // floating-point case.
            b.buffer_type = MYSQL_TYPE_DOUBLE;
            size = sizeof(double);
        } else if (t == MYSQL_TYPE_DATE || t == MYSQL_TYPE_NEWDATE || t == MYSQL_TYPE_TIME ||
                   t == MYSQL_TYPE_DATETIME || t == MYSQL_TYPE_TIMESTAMP) {
            b.buffer_type = t == MYSQL_TYPE_NEWDATE ? MYSQL_TYPE_DATE : t;
            size = sizeof(MYSQL_TIME);
        } else if (t == MYSQL_TYPE_NULL) {
            b.buffer_type = MYSQL_TYPE_NULL;
            size = 1;
        } else {
            // Integers of every width, and YEAR, are fetched as 64 bits. The unsigned flag is kept
            // because the bits alone cannot show whether a set top bit is a sign.
            b.buffer_type = MYSQL_TYPE_LONGLONG;
            b.is_unsigned = (fields[i].flags & UNSIGNED_FLAG) != 0;
            size = sizeof(long long);
        }
        FOutData[i].assign(size, '\0');
        b.buffer = FOutData[i].data();
        b.buffer_length = size;
        b.length = &FOutLength[i];
        b.is_null = &FOutNull[i];
        b.error = &FOutError[i];
    }
    // `fields` belongs to the metadata and must not be used after this.
    mysql_free_result(meta);
    if (count > 0 && mysql_stmt_bind_result(FStmt, FOut.data())) {
        mysql_stmt_free_result(FStmt);
        RaiseStmt();
    }
    FCursor = true;
    return {0, true};
}

// Converts column i of the row just fetched. It copies out of the buffers, as the next fetch
// overwrites them; memcpy is used because the character storage is not typed as the value it
// holds.
Value MariaDBStatement::ReadColumn(size_t i) {
    if (FOutNull[i])
        return {};
    const MYSQL_BIND& b = FOut[i];
    const char* d = FOutData[i].data();
    switch (b.buffer_type) {
    case MYSQL_TYPE_NULL:
        return {};
    case MYSQL_TYPE_DOUBLE: {
        double x;
        std::memcpy(&x, d, sizeof x);
        return x;
    }
    case MYSQL_TYPE_LONGLONG: {
        // An unsigned 18446744073709551615 shows up here as -1 and is cast back to unsigned for
        // the decimal. Signed values, and unsigned ones up to 9223372036854775807, stay integers.
        long long x;
        std::memcpy(&x, d, sizeof x);
        // An unsigned value above the signed range is held exactly by a decimal.
        if (b.is_unsigned && x < 0)
            return Decimal::FromCoefficient(__int128(static_cast<unsigned long long>(x)), 0);
        return int64_t(x);
    }
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_TIME:
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP: {
        MYSQL_TIME t;
        std::memcpy(&t, d, sizeof t);
        if (b.buffer_type == MYSQL_TYPE_DATE)
            return Date{int16_t(t.year), uint16_t(t.month), uint16_t(t.day)};
        if (b.buffer_type == MYSQL_TYPE_TIME) {
            Time time{uint16_t(t.hour), uint16_t(t.minute), uint16_t(t.second), uint32_t(t.second_part)};
            // A time of ours has no sign; dropping it would read another time.
            if (t.neg)
                RaiseUnreadable(FColumns[i].Name,
                                "die negative Zeit -" + Value(time).ToString() +
                                    " hat kein Gegenst\xFC"
                                    "ck",
                                "22008");
            return time;
        }
        return TimeStamp{int16_t(t.year),    uint16_t(t.month),  uint16_t(t.day),        uint16_t(t.hour),
                         uint16_t(t.minute), uint16_t(t.second), uint32_t(t.second_part)};
    }
    default: {
        std::string s;
        if (FOutLength[i] > FOutData[i].size()) {
            // Longer than the longest the server announced: read it whole.
            s.assign(FOutLength[i], '\0');
            MYSQL_BIND whole;
            std::memset(&whole, 0, sizeof whole);
            whole.buffer_type = MYSQL_TYPE_STRING;
            whole.buffer = s.data();
            whole.buffer_length = s.size();
            if (mysql_stmt_fetch_column(FStmt, &whole, unsigned(i), 0))
                RaiseStmt();
        } else {
            // The real length counts, not the buffer's: an empty string has a one-byte buffer but
            // length 0.
            s.assign(d, FOutLength[i]);
        }
        enum_field_types t = FTypes[i];
        if (t == MYSQL_TYPE_DECIMAL || t == MYSQL_TYPE_NEWDECIMAL)
            return ReadDecimal(s, FColumns[i].Name);
        // Bytes and text are fetched alike, and only here does a binary column become a Bytes
        // value.
        if (FBinary[i] || t == MYSQL_TYPE_BIT)
            return Bytes{std::move(s)};
        return s;
    }
    }
}

// Reads the next stored row into `row`, resizing it to the column count. At the end the cursor
// closes itself, so later calls keep returning false.
bool MariaDBStatement::Fetch(std::vector<Value>& row) {
    if (!FCursor)
        return false;
    int rc = mysql_stmt_fetch(FStmt);
    if (rc == MYSQL_NO_DATA) {
        CloseCursor();
        return false;
    }
    if (rc == 1) {
        CloseCursor();
        RaiseStmt();
    }
    // A truncated row also gets here, as its return code is neither 1 nor MYSQL_NO_DATA;
    // ReadColumn then fetches the long value again in full.
    row.resize(FOut.size());
    for (size_t i = 0; i < FOut.size(); ++i)
        row[i] = ReadColumn(i);
    return true;
}

// ---------------------------------------------------------------------------------------

MariaDBConnection::~MariaDBConnection() {
    Close();
}

// Guards the commands sent to the server. After a deadlock inside a transaction it refuses them
// until a rollback, because the earlier work is gone and later statements would run without it.
void MariaDBConnection::CheckUsable() const {
    if (!FConn)
        throw EDbError("Keine Verbindung zur Datenbank", ErrorKind::ConnectionLost);
    if (FLost)
        throw EDbError("Die Transaktion wurde vom Server zur\xFC"
                       "ckgesetzt (Deadlock); sie muss zur\xFC"
                       "ckgenommen und neu begonnen werden",
                       ErrorKind::TransactionLost, kDeadlock);
}

// Turns a client or server error into an EDbError and always throws. Null texts become empty
// strings.
void MariaDBConnection::Raise(unsigned int code, const char* sqlState, const char* message) {
    std::string text = message ? message : "";
    std::string state = sqlState ? sqlState : "";
    ErrorKind kind = ErrorKind::Other;
    std::string constraint;
    switch (code) {
    // By default InnoDB undoes only the waiting statement on this error, so the transaction is not
    // marked as lost.
    case kLockWaitTimeout:
        kind = ErrorKind::LockConflict;
        break;
    case kDeadlock:
        // The server has rolled back the whole transaction, not only this statement.
        if (FInTransaction) {
            FLost = true;
            kind = ErrorKind::TransactionLost;
        } else {
            kind = ErrorKind::Deadlock;
        }
        break;
    case kDuplicateKey:
        constraint = KeyOfDuplicate(text);
        // The server names every primary key PRIMARY, so the name alone separates it from other
        // unique keys.
        kind = constraint == "PRIMARY" ? ErrorKind::PrimaryKeyViolation : ErrorKind::UniqueViolation;
        break;
    case kRowIsReferenced:
    case kNoReferencedRow:
        kind = ErrorKind::ForeignKeyViolation;
        break;
    case kIncorrectString:
        kind = ErrorKind::Transliteration;
        break;
    case kServerGone:
    case kServerLost:
        kind = ErrorKind::ConnectionLost;
        break;
    default:
        break;
    }
    throw EDbError(text, kind, code, state, constraint);
}

// Runs a command whose result is of no interest. It still has to be collected, or the client would
// refuse the next command as out of sequence.
void MariaDBConnection::Simple(const std::string& sql) {
    CheckUsable();
    if (mysql_real_query(FConn, sql.data(), sql.size()))
        Raise(mysql_errno(FConn), mysql_sqlstate(FConn), mysql_error(FConn));
    if (MYSQL_RES* r = mysql_store_result(FConn))
        mysql_free_result(r);
}

void MariaDBConnection::Open(const ConnectParams& params) {
    // Opening again first ends the previous session and detaches its statements.
    Close();
    FConn = mysql_init(nullptr);
    if (!FConn)
        throw EDbError("Kein Speicher f\xFCr die Verbindung", ErrorKind::Other);
    std::string charset = params.Charset.empty() ? "latin1" : params.Charset;
    // Takes effect only when set before connecting.
    mysql_options(FConn, MYSQL_SET_CHARSET_NAME, charset.c_str());
    // A host that starts with "/" is the path of a Unix socket. The host name is then "localhost",
    // for which the client uses the socket.
    bool socket = !params.Host.empty() && params.Host[0] == '/';
    const char* host = socket || params.Host.empty() ? "localhost" : params.Host.c_str();
    if (!mysql_real_connect(FConn, host, params.User.c_str(), params.Password.c_str(),
                            params.Database.empty() ? nullptr : params.Database.c_str(), unsigned(params.Port),
                            socket ? params.Host.c_str() : nullptr, CLIENT_FOUND_ROWS)) {
        // The exception copies the error before mysql_close frees the handle that holds it.
        EDbError error(mysql_error(FConn), ErrorKind::ConnectionLost, mysql_errno(FConn), mysql_sqlstate(FConn));
        mysql_close(FConn);
        FConn = nullptr;
        throw error;
    }
    try {
        // No wait for a locked row where the server accepts 0, else the shortest it has.
        try {
            Simple("SET SESSION innodb_lock_wait_timeout = 0");
            FLockWaitSeconds = 0;
        } catch (const EDbError&) {
            Simple("SET SESSION innodb_lock_wait_timeout = 1");
            FLockWaitSeconds = 1;
        }
        // Each statement then sees what others have committed by the time it starts, instead of a
        // snapshot from the transaction's first read.
        Simple("SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED");
        // CONCAT keeps the server's own modes. The additions make || join strings and the
        // backslash an ordinary character in literals.
        Simple("SET SESSION sql_mode = CONCAT(@@sql_mode, ',PIPES_AS_CONCAT,NO_BACKSLASH_ESCAPES')");
        Simple("SET autocommit = 1");
    } catch (...) {
        // A session that is only partly set up is not kept; the object is closed again before the
        // error goes on.
        Close();
        throw;
    }
}

void MariaDBConnection::Close() {
    if (!FConn)
        return;
    // Each Detach unregisters its statement and so changes the set, which is why the loop starts
    // from begin() again instead of iterating.
    while (!FStatements.empty())
        (*FStatements.begin())->Detach();
    mysql_close(FConn);
    FConn = nullptr;
    FInTransaction = false;
    FLost = false;
}

// Starts an explicit transaction; they do not nest. Unless the options ask for a timeout or an
// endless wait, the lock wait chosen in Open applies.
void MariaDBConnection::Begin(const TxOptions& options) {
    CheckUsable();
    if (FInTransaction)
        throw EDbError("Es l\xE4uft bereits eine Transaktion", ErrorKind::Other);
    int wait = FLockWaitSeconds;
    // Milliseconds are rounded up to whole seconds: 1500 gives (1500 + 999) / 1000 = 2, and 0 is
    // raised to 1.
    if (options.Wait == LockWait::Timeout)
        wait = std::max(1, (options.TimeoutMs + 999) / 1000);
    else if (options.Wait == LockWait::Infinite)
        wait = 1073741824;
    if (wait != FLockWaitSeconds)
        Simple("SET SESSION innodb_lock_wait_timeout = " + std::to_string(wait));
    // Remembered so that EndTransaction can tell whether the session's wait has to be set back.
    FTxLockWaitSeconds = wait;
    Simple(options.ReadOnly ? "START TRANSACTION READ ONLY" : "START TRANSACTION");
    FInTransaction = true;
}

// Shared end of Commit and Rollback. Closing cursors leaves the set of statements unchanged, so
// iterating over it is fine, and the statements stay prepared.
void MariaDBConnection::EndTransaction(const char* sql) {
    for (MariaDBStatement* s : FStatements)
        s->CloseCursor();
    // Both flags are cleared before the command is sent: Simple calls CheckUsable, which would
    // otherwise refuse the very ROLLBACK that ends a lost transaction.
    FInTransaction = false;
    FLost = false;
    Simple(sql);
    if (FTxLockWaitSeconds != FLockWaitSeconds)
        Simple("SET SESSION innodb_lock_wait_timeout = " + std::to_string(FLockWaitSeconds));
    FTxLockWaitSeconds = FLockWaitSeconds;
}

void MariaDBConnection::Commit() {
    if (!FInTransaction)
        throw EDbError("Keine Transaktion aktiv", ErrorKind::Other);
    // A lost transaction is never committed: what ran after the loss would be committed alone.
    CheckUsable();
    EndTransaction("COMMIT");
}

void MariaDBConnection::Rollback() {
    // Checks the handle itself rather than calling CheckUsable, because a lost transaction must
    // still be able to roll back.
    if (!FConn)
        throw EDbError("Keine Verbindung zur Datenbank", ErrorKind::ConnectionLost);
    if (!FInTransaction)
        throw EDbError("Keine Transaktion aktiv", ErrorKind::Other);
    EndTransaction("ROLLBACK");
}

std::unique_ptr<Statement> MariaDBConnection::Prepare(const std::string& sql, const StatementOptions& options) {
    CheckUsable();
    // The statement keeps a pointer to this connection and registers itself, so Close can reach it
    // although the caller owns it.
    return std::make_unique<MariaDBStatement>(*this, sql, options);
}

// Sends the text as it is, without parsing parameters. Rows of a result set are discarded and
// count as 0; otherwise the result is the number of affected rows, which includes matched but
// unchanged ones because of CLIENT_FOUND_ROWS.
int64_t MariaDBConnection::ExecuteDirect(const std::string& sql) {
    CheckUsable();
    if (mysql_real_query(FConn, sql.data(), sql.size()))
        Raise(mysql_errno(FConn), mysql_sqlstate(FConn), mysql_error(FConn));
    if (MYSQL_RES* r = mysql_store_result(FConn)) {
        mysql_free_result(r);
        return 0;
    }
    int64_t rows = int64_t(mysql_affected_rows(FConn));
    if (uint64_t id = mysql_insert_id(FConn))
        FLastInsertId = int64_t(id);
    return rows;
}

} // namespace db
