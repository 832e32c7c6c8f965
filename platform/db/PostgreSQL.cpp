/*
 * Runs SQL on a PostgreSQL server through libpq, with values travelling as text except for bytea
 * parameters. Execute encodes the bound values, lets PrepareFor match the server statement to
 * their types and sends it through GuardedPrepared; Fetch then walks the rows, already held in
 * client memory, and decodes them by column type. Inside a transaction the guarded calls wrap a
 * statement in a savepoint, because the server would otherwise refuse everything after the first
 * error. Statements register with their connection, and Close detaches those left, after which
 * Execute reports the connection as lost.
 */
#include "platform/db/PostgreSQL.h"

#include "platform/db/Params.h"

#include <libpq-fe.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace db {

namespace {

// Type numbers of the server's catalogue that results and parameters use.
enum Oid_ : Oid {
    kBool = 16,
    kBytea = 17,
    kChar1 = 18,
    kName = 19,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kText = 25,
    kOid = 26,
    kFloat4 = 700,
    kFloat8 = 701,
    kUnknown = 705,
    kBpchar = 1042,
    kVarchar = 1043,
    kDate = 1082,
    kTime = 1083,
    kTimestamp = 1114,
    kTimestamptz = 1184,
    kNumeric = 1700,
};

// ROLLBACK TO leaves the savepoint itself in place, which is why kUndo also releases it. One name
// is enough, since a guarded call ends its savepoint before the next one starts.
const char* const kSavepoint = "SAVEPOINT kx_statement";
const char* const kRelease = "RELEASE SAVEPOINT kx_statement";
const char* const kUndo = "ROLLBACK TO SAVEPOINT kx_statement; RELEASE SAVEPOINT kx_statement";

struct ResultFree {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultFree>;

// Only a finished command or a row set counts as success. A null result, an empty query and an
// entry skipped by an aborted pipeline are failures too.
bool Failed(PGresult* r) {
    if (!r)
        return true;
    ExecStatusType s = PQresultStatus(r);
    return s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK;
}

std::string ServerText(const char* text) {
    std::string s = text ? text : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    std::string out;
    for (char c : s) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// An empty state matches nothing and ends as Other; compare accepts it because position 0 is valid
// in an empty string. Primary keys share 23505 with other unique constraints and are told apart
// later, in Classified.
ErrorKind KindOfState(const std::string& state) {
    if (state == "55P03")
        return ErrorKind::LockConflict;
    if (state == "40P01")
        return ErrorKind::Deadlock;
    if (state == "40001")
        return ErrorKind::UpdateConflict;
    if (state == "23505")
        return ErrorKind::UniqueViolation;
    if (state == "23503")
        return ErrorKind::ForeignKeyViolation;
    if (state == "22021" || state == "22P05")
        return ErrorKind::Transliteration;
    if (state == "25P02")
        return ErrorKind::TransactionLost;
    if (state.compare(0, 2, "08") == 0 || state == "57P01")
        return ErrorKind::ConnectionLost;
    return ErrorKind::Other;
}

int Digits(const char*& p, int n) {
    int v = 0;
    for (int i = 0; i < n && *p >= '0' && *p <= '9'; ++i, ++p)
        v = v * 10 + (*p - '0');
    return v;
}

// "HH:MM:SS[.ffffff]" from p.
Time ParseTime(const char*& p) {
    Time t;
    t.Hour = uint16_t(Digits(p, 2));
    if (*p == ':')
        ++p;
    t.Minute = uint16_t(Digits(p, 2));
    if (*p == ':')
        ++p;
    t.Second = uint16_t(Digits(p, 2));
    // The fraction is scaled to six digits: ".5" gives us = 5 with n = 1, and five more factors of
    // ten make 500000. Digits after the sixth are passed over without effect.
    if (*p == '.') {
        ++p;
        uint32_t us = 0;
        int n = 0;
        for (; *p >= '0' && *p <= '9'; ++p, ++n)
            if (n < 6)
                us = us * 10 + uint32_t(*p - '0');
        for (; n < 6; ++n)
            us *= 10;
        t.Microsecond = us;
    }
    return t;
}

[[noreturn]] void RaiseNoDate(const char* text, const std::string& column) {
    RaiseUnreadable(column,
                    std::string("das Datum ") + text +
                        " liegt au\xDF"
                        "erhalb von 0001-01-01 bis 9999-12-31",
                    "22008");
}

// "YYYY-MM-DD[ ... BC]" from p; a date the date type cannot hold raises.
Date ParseDate(const char*& p, const char* text, const std::string& column) {
    // At most twelve digits enter y, which keeps it well within int64_t. A year such as 294276,
    // which a timestamp column can hold, is read whole and refused by the range check before the
    // cast to int16_t could cut it.
    int64_t y = 0;
    for (int n = 0; *p >= '0' && *p <= '9'; ++p, ++n)
        if (n < 12)
            y = y * 10 + (*p - '0');
    Date d;
    if (*p == '-')
        ++p;
    d.Month = uint16_t(Digits(p, 2));
    if (*p == '-')
        ++p;
    d.Day = uint16_t(Digits(p, 2));
    if (y < MinYear || y > MaxYear || std::strstr(p, " BC"))
        RaiseNoDate(text, column);
    d.Year = int16_t(y);
    return d;
}

TimeStamp ParseTimeStamp(const char* s, const std::string& column) {
    // No value of ours stands for them; one read and written back would store a real date.
    if (std::strcmp(s, "infinity") == 0 || std::strcmp(s, "-infinity") == 0)
        RaiseUnreadable(column,
                        std::string("der Wert ") + s +
                            " hat kein Gegenst\xFC"
                            "ck als Datum",
                        "22008");
    const char* p = s;
    Date d = ParseDate(p, s, column);
    if (*p == ' ' || *p == 'T')
        ++p;
    Time t = ParseTime(p);
    return {d.Year, d.Month, d.Day, t.Hour, t.Minute, t.Second, t.Microsecond};
}

int Hex(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

// Decodes the hex form, in which \x4a6f becomes 4*16+10 = 74 and 6*16+15 = 111, the bytes of "Jo".
// Text without the \x prefix is taken as the escape form and goes to libpq, whose buffer must be
// released with PQfreemem.
std::string Unbytea(const char* s, size_t len) {
    std::string out;
    if (len >= 2 && s[0] == '\\' && s[1] == 'x') {
        out.reserve((len - 2) / 2);
        for (size_t i = 2; i + 1 < len; i += 2)
            out += char(Hex(s[i]) * 16 + Hex(s[i + 1]));
        return out;
    }
    size_t n = 0;
    unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(s), &n);
    out.assign(reinterpret_cast<char*>(raw), n);
    PQfreemem(raw);
    return out;
}

Value ParseValue(Oid type, const char* s, size_t len, const std::string& column) {
    switch (type) {
    case kBool:
        return s[0] == 't';
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid:
        return int64_t(std::strtoll(s, nullptr, 10));
    case kFloat4:
    case kFloat8:
        return std::strtod(s, nullptr);
    case kNumeric:
        // ReadDecimal gets only finite numbers; the special values of numeric are handed out as
        // doubles, so a Decimal column can yield two kinds of Value.
        if (std::strcmp(s, "NaN") == 0)
            return std::nan("");
        if (std::strcmp(s, "Infinity") == 0 || std::strcmp(s, "-Infinity") == 0)
            return s[0] == '-' ? -HUGE_VAL : HUGE_VAL;
        return ReadDecimal(std::string_view(s, len), column);
    case kBytea:
        return Bytes{Unbytea(s, len)};
    case kDate: {
        // A plain date takes the timestamp path to share its check for infinity; the missing time
        // reads as zeros and is dropped.
        TimeStamp t = ParseTimeStamp(s, column);
        return Date{t.Year, t.Month, t.Day};
    }
    case kTime: {
        const char* p = s;
        return ParseTime(p);
    }
    case kTimestamp:
    case kTimestamptz:
        return ParseTimeStamp(s, column);
    default:
        return std::string(s, len);
    }
}

ColumnInfo DescribeColumn(const PGresult* r, int i) {
    ColumnInfo c;
    c.Name = PQfname(r, i);
    int mod = PQfmod(r, i);
    switch (PQftype(r, i)) {
    case kBool:
        c.Type = ColumnType::Boolean;
        break;
    case kInt2:
        c.Type = ColumnType::SmallInt;
        break;
    case kInt4:
        c.Type = ColumnType::Integer;
        break;
    case kInt8:
    case kOid:
        c.Type = ColumnType::BigInt;
        break;
    case kFloat4:
        c.Type = ColumnType::Float;
        break;
    case kFloat8:
        c.Type = ColumnType::Double;
        break;
    case kNumeric:
        c.Type = ColumnType::Decimal;
        // The modifier packs precision and scale as (p << 16 | s) + 4. For numeric(10,2) it is
        // 655366; less 4 that is 655362, whose upper half is 10 and lower half 2. A numeric
        // declared without limits reports -1 and skips this step.
        if (mod >= 4) {
            c.Precision = ((mod - 4) >> 16) & 0xFFFF;
            c.Scale = (mod - 4) & 0xFFFF;
        }
        break;
    case kChar1:
    case kBpchar:
        c.Type = ColumnType::Char;
        // For character types the modifier is the length plus 4, so char(20) reports 24. Without a
        // modifier the size is 1 here, while the varchar case below gives 0, as no length was
        // declared.
        c.Size = mod >= 4 ? mod - 4 : 1;
        break;
    case kName:
    case kUnknown:
    case kVarchar:
        c.Type = ColumnType::VarChar;
        c.Size = mod >= 4 ? mod - 4 : 0;
        break;
    case kText:
        c.Type = ColumnType::Memo;
        break;
    case kBytea:
        c.Type = ColumnType::Blob;
        break;
    case kDate:
        c.Type = ColumnType::Date;
        break;
    case kTime:
        c.Type = ColumnType::Time;
        break;
    case kTimestamp:
    case kTimestamptz:
        c.Type = ColumnType::TimeStamp;
        break;
    default:
        c.Type = ColumnType::Unknown;
        break;
    }
    return c;
}

// A value in the server's text form (or bytes for bytea), with the type it is sent as.
struct Encoded {
    Oid Type = 0;
    std::string Text;
    bool IsNull = false;
    bool Binary = false;
};

// A null and a text keep Type 0, which leaves the parameter's type for the server to infer from
// the statement. The types chosen here also decide in PrepareFor whether the server statement can
// be reused.
Encoded Encode(const Value& v) {
    char b[64];
    Encoded e;
    switch (v.GetKind()) {
    case Value::Kind::Null:
        e.IsNull = true;
        break;
    case Value::Kind::Bool:
        e.Type = kBool;
        e.Text = v.AsBool() ? "t" : "f";
        break;
    case Value::Kind::Integer: {
        int64_t i = v.AsInteger();
        // 5 goes as int4, while 3000000000 exceeds 2147483647 and goes as int8. The smaller type
        // matters where the server wants an integer and does not narrow a bigint by itself, as in
        // a function argument.
        e.Type = (i >= INT32_MIN && i <= INT32_MAX) ? kInt4 : kInt8;
        e.Text = std::to_string(i);
        break;
    }
    case Value::Kind::Double:
        e.Type = kFloat8;
        std::snprintf(b, sizeof b, "%.17g", v.AsDouble());
        e.Text = b;
        break;
    case Value::Kind::Decimal:
        e.Type = kNumeric;
        e.Text = v.AsDecimal().ToString();
        break;
    case Value::Kind::Text:
        e.Text = v.AsText();
        break;
    case Value::Kind::Blob:
        e.Type = kBytea;
        e.Text = v.AsBytes().Data;
        // Bytes go out in binary format, so they need no escaping and may contain zeros; the
        // length sent with them delimits them.
        e.Binary = true;
        break;
    case Value::Kind::Date: {
        const Date& d = v.AsDate();
        CheckDate(d);
        std::snprintf(b, sizeof b, "%04d-%02u-%02u", d.Year, d.Month, d.Day);
        e.Type = kDate;
        e.Text = b;
        break;
    }
    case Value::Kind::Time: {
        const Time& t = v.AsTime();
        // The server's own TIME reaches 24:00:00 and refuses what lies beyond.
        CheckTime(t, 24);
        std::snprintf(b, sizeof b, "%02u:%02u:%02u.%06u", t.Hour, t.Minute, t.Second, t.Microsecond);
        e.Type = kTime;
        e.Text = b;
        break;
    }
    case Value::Kind::TimeStamp: {
        const TimeStamp& t = v.AsTimeStamp();
        CheckTimeStamp(t);
        std::snprintf(b, sizeof b, "%04d-%02u-%02u %02u:%02u:%02u.%06u", t.Year, t.Month, t.Day, t.Hour, t.Minute,
                      t.Second, t.Microsecond);
        e.Type = kTimestamp;
        e.Text = b;
        break;
    }
    }
    return e;
}

} // namespace

// ---------------------------------------------------------------------------------------

class PostgreSQLStatement : public Statement {
public:
    // With ParamCheck off the text goes to the server untouched and has no parameters to bind.
    // Registering lets the connection detach this statement if it closes first.
    PostgreSQLStatement(PostgreSQLConnection& connection, const std::string& sql, const StatementOptions& options)
        : FConnection(&connection) {
        if (options.ParamCheck)
            FParsed = ParseParams(sql, PlaceholderStyle::Dollar);
        else
            FParsed.Native = sql;
        FValues.resize(FParsed.Names.size());
        FConnection->Register(this);
    }
    ~PostgreSQLStatement() override { Detach(); }

    const std::vector<std::string>& ParamNames() const override { return FParsed.Names; }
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
    void CloseCursor() override {
        FResult.reset();
        FRow = 0;
    }
    bool CursorOpen() const override { return FResult != nullptr; }
    int64_t RowsAffected() const override { return FRowsAffected; }
    const std::string& NativeSql() const override { return FParsed.Native; }

    // A second call does nothing, so the destructor may follow a Close of the connection. The
    // server statement has to go first, while the handle can still be reached through FConnection.
    void Detach() {
        if (!FConnection)
            return;
        CloseCursor();
        if (!FName.empty() && FConnection->IsOpen() && !FConnection->InTransaction()) {
            // Outside a transaction a failed DEALLOCATE harms nothing; inside one it could.
            PQclear(PQexec(FConnection->Handle(), ("DEALLOCATE " + FName).c_str()));
        }
        FConnection->Unregister(this);
        FConnection = nullptr;
    }
    // Clearing the name first spares a DEALLOCATE, as the server drops prepared statements with
    // the session.
    void ConnectionCloses() {
        FName.clear();
        Detach();
    }

private:
    void PrepareFor(const std::vector<Encoded>& values);

    PostgreSQLConnection* FConnection;
    ParsedSql FParsed;
    std::vector<Value> FValues;
    std::string FName;
    std::vector<Oid> FTypes; // the parameter types the server statement was prepared with
    std::vector<ColumnInfo> FColumns;
    Result FResult;
    int FRow = 0;
    int64_t FRowsAffected = 0;
};

// Keeps the server statement while the parameter types stay the same and prepares anew when one
// changes. After 5 (int4), a bound 3000000000 (int8) replaces the statement, and so does a null,
// whose type is 0.
void PostgreSQLStatement::PrepareFor(const std::vector<Encoded>& values) {
    std::vector<Oid> types;
    for (const Encoded& e : values)
        types.push_back(e.Type);
    if (!FName.empty() && types == FTypes)
        return;
    PGconn* conn = FConnection->Handle();
    if (!FName.empty()) {
        PQclear(FConnection->Guarded([&] { return PQexec(conn, ("DEALLOCATE " + FName).c_str()); }));
        // Forgotten before the new prepare, so that a failure there leaves no stale name and the
        // next Execute prepares from scratch.
        FName.clear();
    }
    std::string name = FConnection->NextStatementName();
    PGresult* r = FConnection->Guarded(
        [&] { return PQprepare(conn, name.c_str(), FParsed.Native.c_str(), int(types.size()), types.data()); });
    PQclear(r);
    FName = name;
    FTypes = types;
}

ExecResult PostgreSQLStatement::Execute() {
    if (!FConnection)
        throw EDbError("Die Verbindung zur Datenbank ist geschlossen", ErrorKind::ConnectionLost);
    FConnection->CheckOpen();
    CloseCursor();
    FRowsAffected = 0;
    std::vector<Encoded> encoded;
    encoded.reserve(FValues.size());
    for (const Value& v : FValues)
        encoded.push_back(Encode(v));
    PrepareFor(encoded);
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    for (const Encoded& e : encoded) {
        // The pointers lead into `encoded`, which must stay alive and unchanged until the call
        // returns. A null pointer is how libpq takes SQL NULL; lengths count only for binary
        // parameters, since text ends at its zero byte.
        values.push_back(e.IsNull ? nullptr : e.Text.c_str());
        lengths.push_back(int(e.Text.size()));
        formats.push_back(e.Binary ? 1 : 0);
    }
    Result r(FConnection->GuardedPrepared(FName.c_str(), int(values.size()), values.data(), lengths.data(),
                                          formats.data()));
    const char* tuples = PQcmdTuples(r.get());
    // PQcmdTuples gives an empty string for commands without a row count, such as CREATE TABLE,
    // which then reads as 0. For a SELECT it is the number of rows returned.
    FRowsAffected = tuples && *tuples ? std::strtoll(tuples, nullptr, 10) : 0;
    if (PQresultStatus(r.get()) == PGRES_TUPLES_OK) {
        FColumns.clear();
        for (int i = 0; i < PQnfields(r.get()); ++i)
            FColumns.push_back(DescribeColumn(r.get(), i));
        FResult = std::move(r);
        FRow = 0;
        return {FRowsAffected, true};
    }
    return {FRowsAffected, false};
}

bool PostgreSQLStatement::Fetch(std::vector<Value>& row) {
    if (!FResult)
        return false;
    // Reaching the end frees the rows at once; a further call finds no result and returns false
    // again.
    if (FRow >= PQntuples(FResult.get())) {
        CloseCursor();
        return false;
    }
    int n = PQnfields(FResult.get());
    row.resize(size_t(n));
    // The row counts as read before its values: one that raises leaves the cursor on the next.
    const int r = FRow++;
    for (int i = 0; i < n; ++i) {
        if (PQgetisnull(FResult.get(), r, i))
            row[size_t(i)] = Value();
        else
            row[size_t(i)] = ParseValue(PQftype(FResult.get(), i), PQgetvalue(FResult.get(), r, i),
                                        size_t(PQgetlength(FResult.get(), r, i)), FColumns[size_t(i)].Name);
    }
    return true;
}

// ---------------------------------------------------------------------------------------

PostgreSQLConnection::~PostgreSQLConnection() {
    Close();
}

void PostgreSQLConnection::CheckOpen() const {
    if (!FConn)
        throw EDbError("Keine Verbindung zur Datenbank", ErrorKind::ConnectionLost);
}

// Takes ownership of the result and frees it, so callers must not touch it afterwards. It must run
// before the next command, since the fallback text and the status come from the connection's
// latest state. A broken connection overrides the kind the SQLSTATE gave.
EDbError PostgreSQLConnection::ErrorOf(PGresult* result) {
    std::string state, text, constraint;
    if (result) {
        const char* s = PQresultErrorField(result, PG_DIAG_SQLSTATE);
        state = s ? s : "";
        text = ServerText(PQresultErrorMessage(result));
        const char* c = PQresultErrorField(result, PG_DIAG_CONSTRAINT_NAME);
        constraint = c ? c : "";
        PQclear(result);
    }
    if (text.empty())
        text = ServerText(PQerrorMessage(FConn));
    ErrorKind kind = KindOfState(state);
    if (PQstatus(FConn) != CONNECTION_OK)
        kind = ErrorKind::ConnectionLost;
    return EDbError(text, kind, 0, state, constraint);
}

// Outside a transaction the server undoes a failed command by itself, so no savepoint is set.
// Inside one, success releases the savepoint and failure rolls back to it, which keeps the
// transaction's earlier work. The returned result belongs to the caller.
PGresult* PostgreSQLConnection::Guarded(const std::function<PGresult*()>& run) {
    CheckOpen();
    if (!FInTransaction) {
        PGresult* r = run();
        if (Failed(r))
            throw Classified(ErrorOf(r));
        return r;
    }
    PGresult* sp = PQexec(FConn, kSavepoint);
    if (Failed(sp))
        throw ErrorOf(sp);
    PQclear(sp);
    PGresult* r = run();
    if (Failed(r)) {
        EDbError error = ErrorOf(r);
        PGresult* undo = PQexec(FConn, kUndo);
        if (Failed(undo))
            throw ErrorOf(undo);
        PQclear(undo);
        // Classified may query the catalogue, which the server refuses in a failed transaction; it
        // therefore has to wait until the undo is through.
        throw Classified(error);
    }
    PGresult* release = PQexec(FConn, kRelease);
    if (Failed(release)) {
        PQclear(r);
        throw ErrorOf(release);
    }
    PQclear(release);
    return r;
}

namespace {

// The last result of the next query of a pipeline (null when the connection gave none).
PGresult* nextPipelineResult(PGconn* conn) {
    PGresult* last = nullptr;
    while (PGresult* r = PQgetResult(conn)) {
        if (last)
            PQclear(last);
        last = r;
        if (PQresultStatus(r) == PGRES_PIPELINE_SYNC)
            break;
    }
    return last;
}

// Reads up to the pipeline's sync point and leaves pipeline mode.
void leavePipeline(PGconn* conn) {
    // PQexitPipelineMode refuses while results are unread, so one is read between attempts. A null
    // on a live connection is just the gap between two queries and the loop goes on; the bound of
    // 16 makes sure that it ends.
    for (int guard = 0; guard < 16 && !PQexitPipelineMode(conn); ++guard) {
        PGresult* r = PQgetResult(conn);
        if (!r && PQstatus(conn) != CONNECTION_OK)
            break;
        if (r)
            PQclear(r);
    }
}

} // namespace

// Does the work of Guarded for a prepared statement, but sends savepoint, statement and release
// together, which takes one round trip instead of three. Without a transaction, or when pipeline
// mode cannot be entered, Guarded takes over.
PGresult* PostgreSQLConnection::GuardedPrepared(const char* name, int count, const char* const* values,
                                                const int* lengths, const int* formats) {
    CheckOpen();
    auto run = [&] { return PQexecPrepared(FConn, name, count, values, lengths, formats, 0); };
    if (!FInTransaction || PQenterPipelineMode(FConn) != 1)
        return Guarded(run);
    bool sent = PQsendQueryParams(FConn, kSavepoint, 0, nullptr, nullptr, nullptr, nullptr, 0) == 1 &&
                PQsendQueryPrepared(FConn, name, count, values, lengths, formats, 0) == 1 &&
                PQsendQueryParams(FConn, kRelease, 0, nullptr, nullptr, nullptr, nullptr, 0) == 1 &&
                PQpipelineSync(FConn) == 1;
    if (!sent) {
        EDbError error = ErrorOf(nullptr);
        leavePipeline(FConn);
        throw error;
    }
    // Results arrive in the order of sending, so these reads must keep it. If the statement fails,
    // the server skips the release and reports it as aborted, which is why r is examined before
    // release further down.
    PGresult* sp = nextPipelineResult(FConn);
    PGresult* r = nextPipelineResult(FConn);
    PGresult* release = nextPipelineResult(FConn);
    // The sync point's own result.
    PGresult* sync = (release && PQresultStatus(release) == PGRES_PIPELINE_SYNC) ? nullptr : nextPipelineResult(FConn);
    if (sync)
        PQclear(sync);
    // The undo below needs PQexec, which libpq refuses in pipeline mode, so the mode has to end
    // before any error is handled.
    leavePipeline(FConn);
    if (Failed(sp)) {
        PQclear(r);
        PQclear(release);
        throw ErrorOf(sp);
    }
    PQclear(sp);
    if (Failed(r)) {
        PQclear(release);
        EDbError error = ErrorOf(r);
        PGresult* undo = PQexec(FConn, kUndo);
        if (Failed(undo))
            throw ErrorOf(undo);
        PQclear(undo);
        throw Classified(error);
    }
    if (Failed(release)) {
        PQclear(r);
        throw ErrorOf(release);
    }
    PQclear(release);
    return r;
}

// Narrows a unique violation to a primary key violation when the catalogue says so, keeping text,
// state and constraint name. Other errors pass unchanged and cost no query.
EDbError PostgreSQLConnection::Classified(const EDbError& error) {
    if (error.Kind() == ErrorKind::UniqueViolation && !error.ConstraintName().empty() &&
        IsPrimaryKey(error.ConstraintName()))
        return EDbError(error.Message(), ErrorKind::PrimaryKeyViolation, 0, error.SqlState(), error.ConstraintName());
    return error;
}

bool PostgreSQLConnection::IsPrimaryKey(const std::string& constraint) {
    try {
        const char* values[] = {constraint.c_str()};
        Result r(Guarded([&] {
            return PQexecParams(FConn, "select contype from pg_constraint where conname = $1", 1, nullptr, values,
                                nullptr, nullptr, 0);
        }));
        return PQntuples(r.get()) > 0 && std::strcmp(PQgetvalue(r.get(), 0, 0), "p") == 0;
    } catch (const EDbError&) {
        // A failed lookup counts as no, so the caller still gets the original unique violation and
        // not the lookup's error.
        return false;
    }
}

std::string PostgreSQLConnection::NextStatementName() {
    return "kx_s" + std::to_string(++FNextName);
}

// Runs without a savepoint, which suits the session setup and the transaction commands themselves.
void PostgreSQLConnection::Simple(const std::string& sql) {
    CheckOpen();
    PGresult* r = PQexec(FConn, sql.c_str());
    if (Failed(r))
        throw ErrorOf(r);
    PQclear(r);
}

void PostgreSQLConnection::Open(const ConnectParams& params) {
    Close();
    std::string port = params.Port ? std::to_string(params.Port) : "";
    std::string encoding = params.Charset.empty() ? "WIN1252" : params.Charset;
    std::vector<const char*> keys, values;
    // Only the pointer is kept, so each string must live until PQconnectdbParams returns; that is
    // why port and encoding are locals. An empty value is left out, which lets libpq use its own
    // default.
    auto add = [&](const char* key, const std::string& value) {
        if (value.empty())
            return;
        keys.push_back(key);
        values.push_back(value.c_str());
    };
    add("host", params.Host);
    add("port", port);
    add("dbname", params.Database);
    add("user", params.User);
    add("password", params.Password);
    add("client_encoding", encoding);
    keys.push_back(nullptr);
    values.push_back(nullptr);
    FConn = PQconnectdbParams(keys.data(), values.data(), 0);
    if (PQstatus(FConn) != CONNECTION_OK) {
        // Even a failed attempt returns a handle that has to go to PQfinish; the message belongs
        // to that handle and is copied first.
        EDbError error(ServerText(PQerrorMessage(FConn)), ErrorKind::ConnectionLost);
        PQfinish(FConn);
        FConn = nullptr;
        throw error;
    }
    // Notices (a DROP ... IF EXISTS that found nothing) are no errors and go nowhere.
    PQsetNoticeProcessor(
        FConn, [](void*, const char*) {}, nullptr);
    try {
        // Other code relies on these settings. ParseDate expects the year first, and ParseParams
        // treats a backslash in a literal as an ordinary character. The extra float digits let
        // doubles be read back without loss. The 50 ms are the lock wait of a transaction that
        // asks for no other.
        Simple("SET lock_timeout = '50ms'; SET standard_conforming_strings = on; SET DateStyle = 'ISO, YMD'; "
               "SET extra_float_digits = 3");
        if (!params.Role.empty()) {
            char* role = PQescapeIdentifier(FConn, params.Role.c_str(), params.Role.size());
            std::string sql = std::string("SET ROLE ") + role;
            PQfreemem(role);
            Simple(sql);
        }
    } catch (...) {
        Close();
        throw;
    }
}

void PostgreSQLConnection::Close() {
    if (!FConn)
        return;
    // ConnectionCloses ends in Unregister, which takes the statement out of the set and so ends
    // the loop; a plain iteration would be left standing on an erased element.
    while (!FStatements.empty())
        (*FStatements.begin())->ConnectionCloses();
    PQfinish(FConn);
    FConn = nullptr;
    FInTransaction = false;
}

void PostgreSQLConnection::Begin(const TxOptions& options) {
    CheckOpen();
    if (FInTransaction)
        throw EDbError("Es l\xE4uft bereits eine Transaktion", ErrorKind::Other);
    std::string sql = "BEGIN ISOLATION LEVEL READ COMMITTED";
    if (options.ReadOnly)
        sql += " READ ONLY";
    // SET LOCAL lasts until the transaction ends, after which the session's 50 ms apply again. The
    // server reads a timeout of 0 as no limit, so a request of 0 or less is raised to 1 ms.
    if (options.Wait == LockWait::Timeout)
        sql += "; SET LOCAL lock_timeout = '" + std::to_string(std::max(1, options.TimeoutMs)) + "ms'";
    else if (options.Wait == LockWait::Infinite)
        sql += "; SET LOCAL lock_timeout = 0";
    Simple(sql);
    FInTransaction = true;
}

void PostgreSQLConnection::Commit() {
    CheckOpen();
    if (!FInTransaction)
        throw EDbError("Keine Transaktion aktiv", ErrorKind::Other);
    for (PostgreSQLStatement* s : FStatements)
        s->CloseCursor();
    // Cleared before the command is sent, so that after a failing COMMIT the object no longer
    // claims a running transaction. Rollback keeps the same order.
    FInTransaction = false;
    PGresult* r = PQexec(FConn, "COMMIT");
    if (Failed(r))
        throw ErrorOf(r);
    // The server answers a COMMIT of a failed transaction with ROLLBACK, and no error.
    bool rolledBack = std::strcmp(PQcmdStatus(r), "ROLLBACK") == 0;
    PQclear(r);
    if (rolledBack)
        throw EDbError("Die Transaktion wurde vom Server zur\xFC"
                       "ckgesetzt",
                       ErrorKind::TransactionLost);
}

void PostgreSQLConnection::Rollback() {
    CheckOpen();
    if (!FInTransaction)
        throw EDbError("Keine Transaktion aktiv", ErrorKind::Other);
    for (PostgreSQLStatement* s : FStatements)
        s->CloseCursor();
    FInTransaction = false;
    Simple("ROLLBACK");
}

std::unique_ptr<Statement> PostgreSQLConnection::Prepare(const std::string& sql, const StatementOptions& options) {
    CheckOpen();
    return std::make_unique<PostgreSQLStatement>(*this, sql, options);
}

int64_t PostgreSQLConnection::ExecuteDirect(const std::string& sql) {
    // PQexec takes several commands in one text and returns the result of the last, so the count
    // belongs to that one.
    Result r(Guarded([&] { return PQexec(FConn, sql.c_str()); }));
    const char* tuples = PQcmdTuples(r.get());
    return tuples && *tuples ? std::strtoll(tuples, nullptr, 10) : 0;
}

int64_t PostgreSQLConnection::LastInsertId() {
    try {
        // lastval raises until a sequence has been used; inside a transaction the savepoint in
        // Guarded keeps that error from aborting it.
        Result r(Guarded([&] { return PQexec(FConn, "select lastval()"); }));
        return PQntuples(r.get()) > 0 ? std::strtoll(PQgetvalue(r.get(), 0, 0), nullptr, 10) : 0;
    } catch (const EDbError&) {
        // No sequence was used in this session yet.
        return 0;
    }
}

} // namespace db
