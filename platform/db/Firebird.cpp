/*
 * Talks to Firebird through the isc_ functions of its client library. A statement is prepared and
 * described in its constructor, which lays out the XSQLDA buffers; Execute binds the values and
 * runs in the connection's explicit transaction or in one it starts itself, and Fetch reads rows
 * out of the same buffers. A transaction of the statement's own ends with the run, or with the
 * cursor if there is one. The connection keeps a set of its statements, so that Commit, Rollback
 * and Close can end cursors and free handles before the transaction or attachment goes. Reported
 * failures pass through ErrorFromStatus.
 */
#include "platform/db/Firebird.h"

#include "platform/db/Params.h"

#include <ibase.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <type_traits>

// The methods here take transactions as unsigned int and pass their address straight to the client
// library, so the sizes must agree.
static_assert(sizeof(isc_db_handle) == sizeof(unsigned int), "handles are kept as unsigned int");
// ErrorFromStatus receives an intptr_t pointer and walks it as ISC_STATUS, which needs the very
// same type.
static_assert(std::is_same_v<ISC_STATUS, intptr_t>, "status vectors are intptr_t");

namespace db {

namespace {

// Error codes the layer tells apart.
constexpr int64_t kLockConflict = 335544345, kDeadlock = 335544336, kUpdateConflict = 335544451,
                  kConcurrentTransaction = 335544878, kLockTimeout = 335544510, kUniqueKey = 335544665,
                  kNoDup = 335544349, kForeignKey = 335544466, kTransliteration = 335544565,
                  kMalformedString = 335544849;
// One of these makes the failure a ConnectionLost, but only after KindOfCodes has found none of
// the codes above.
constexpr int64_t kConnectionCodes[] = {335544648, 335544721, 335544726, 335544856, 335544741};

// In SQL dialect 3, DATE, TIME and TIMESTAMP are separate types and double quotes enclose
// identifiers. The attach block, prepare and describe all pass this value.
constexpr int kDialect = 3;
constexpr int kTicksPerSecond = ISC_TIME_SECONDS_PRECISION; // 10000
// Day number of 1858-11-17, where ISC_DATE counts from, relative to 1970-01-01.
constexpr int64_t kIscEpoch = -40587;

using Status = ISC_STATUS_ARRAY;

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // The year is counted from March, so January and February belong to the year before and the
    // leap day comes last.
    y -= m <= 2;
    // Rounds down for negative years too: y = -1 gives -400 / 400 = -1, where a plain division
    // would give 0 and make yoe wrap.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // Days since 1 March: with m = 3 and d = 1 the result is 0, with 1 January it is (153 * 10 +
    // 2) / 5 = 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the distance from 0000-03-01 to 1970-01-01. For that day era is 4, yoe 369 and doe
    // 135080, and 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + int64_t(doe) - 719468;
}

// Undoes DaysFromCivil step by step. For -40587 the shifted day is 678881, era 4 and doe 94493;
// yoe becomes 258, doy 261 and mp 8, which is 1858-11-17.
Date CivilFromDays(int64_t z) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // Takes the leap days out before dividing by 365: one for each four years, given back for each
    // century, and one more for the last day of the 400 years.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // January and February get back the year that counting from March took from them.
    return {int16_t(y + (m <= 2)), uint16_t(m), uint16_t(d)};
}

ISC_DATE EncodeDate(int y, unsigned m, unsigned d) {
    // The epoch is negative, so this adds 40587: 1970-01-01 is stored as 40587 and 1858-11-17 as
    // 0.
    return ISC_DATE(DaysFromCivil(y, m, d) - kIscEpoch);
}

// Ticks of 1/10000 s, the microseconds cut to that unit: rounding up would carry the last
// moments of a day into the next one, and of 9999-12-31 out of range.
int64_t EncodeTicks(unsigned h, unsigned mi, unsigned s, uint32_t us) {
    // 23:59:59.999999 gives 86399 * 10000 + 9999 = 863999999, the last tick of the day.
    return (int64_t(h) * 3600 + mi * 60 + s) * kTicksPerSecond + us / 100;
}

// Reverses EncodeTicks up to the digits cut there: tick 863999999 comes back as 23:59:59.999900.
Time DecodeTime(ISC_TIME t) {
    uint32_t seconds = t / kTicksPerSecond;
    return {uint16_t(seconds / 3600), uint16_t(seconds / 60 % 60), uint16_t(seconds % 60),
            uint32_t(t % kTicksPerSecond) * 100};
}

std::string Trim(std::string s) {
    size_t b = s.find_first_not_of(" \n\r\t");
    size_t e = s.find_last_not_of(" \n\r\t");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Parameter blocks: a version byte, then items of a tag, a length and the data.
class ParamBlock {
public:
    explicit ParamBlock(char version) { FData.push_back(version); }
    void Tag(char tag) { FData.push_back(tag); }
    // The length takes a single byte, so a value may have 255 characters at most; AttachBlock runs
    // CheckLength on user name, password and role before it gets here.
    void Text(char tag, const std::string& value) {
        FData.push_back(tag);
        FData.push_back(char(value.size()));
        FData += value;
    }
    // The number goes in as four bytes, lowest first, whatever the byte order of the machine: 3
    // becomes 03 00 00 00.
    void Int(char tag, uint32_t value) {
        FData.push_back(tag);
        FData.push_back(4);
        for (int i = 0; i < 4; ++i)
            FData.push_back(char((value >> (8 * i)) & 0xFF));
    }
    const char* Data() const { return FData.data(); }
    // Numbers put zero bytes into the block, so its length has to be passed along with Data.
    short Size() const { return short(FData.size()); }

private:
    std::string FData;
};

void CheckLength(const std::string& value, const char* what) {
    if (value.size() > 255)
        throw EDbError(std::string(what) + " ist zu lang", ErrorKind::Other);
}

[[noreturn]] void Raise(const Status status) {
    throw firebird::ErrorFromStatus(status);
}

// An XSQLDA ends in an array of variables, so one zeroed block is sized for n of them. sqln tells
// the library how many fit; the library reports in sqld how many it has, which may be more.
XSQLDA* AllocSqlda(int n) {
    auto* d = static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(n)));
    d->version = SQLDA_VERSION1;
    d->sqln = short(n);
    return d;
}

struct SqldaFree {
    // The block comes from calloc, so it must go back through free and not delete.
    void operator()(XSQLDA* d) const { std::free(d); }
};
using SqldaPtr = std::unique_ptr<XSQLDA, SqldaFree>;

// The library's replies hold integers of varying length, lowest byte first; this reads them on any
// machine.
int64_t ReadInt(const char* p, int len) {
    return isc_portable_integer(reinterpret_cast<const ISC_UCHAR*>(p), short(len));
}

} // namespace

namespace firebird {

// One status vector can carry several codes, and the order of the tests decides: a deadlock code
// together with an update conflict gives Deadlock. A primary key is reported here as
// UniqueViolation; Execute looks the constraint up and refines it.
ErrorKind KindOfCodes(const std::vector<int64_t>& codes) {
    auto has = [&](int64_t c) { return std::find(codes.begin(), codes.end(), c) != codes.end(); };
    if (has(kLockConflict) || has(kLockTimeout))
        return ErrorKind::LockConflict;
    if (has(kDeadlock))
        return ErrorKind::Deadlock;
    if (has(kUpdateConflict) || has(kConcurrentTransaction))
        return ErrorKind::UpdateConflict;
    if (has(kUniqueKey) || has(kNoDup))
        return ErrorKind::UniqueViolation;
    if (has(kForeignKey))
        return ErrorKind::ForeignKeyViolation;
    if (has(kTransliteration) || has(kMalformedString))
        return ErrorKind::Transliteration;
    for (int64_t c : kConnectionCodes)
        if (has(c))
            return ErrorKind::ConnectionLost;
    return ErrorKind::Other;
}

// Walks the vector, in which each argument is a type followed by one value, or by two for a
// counted string. It collects the codes and the constraint name, then has the library write out
// the messages.
EDbError ErrorFromStatus(const intptr_t* status) {
    std::vector<int64_t> codes;
    std::string constraint;
    int64_t lastCode = 0;
    bool wantName = false;
    for (const ISC_STATUS* p = status; *p != isc_arg_end;) {
        ISC_STATUS arg = *p++;
        switch (arg) {
        case isc_arg_gds:
            lastCode = *p++;
            codes.push_back(lastCode);
            // The name is the first string after a unique or foreign key code. Once one is found,
            // later codes no longer ask for it.
            wantName = constraint.empty() && (lastCode == kUniqueKey || lastCode == kForeignKey);
            break;
        case isc_arg_string:
        case isc_arg_interpreted:
        case isc_arg_sql_state:
            if (wantName && arg == isc_arg_string) {
                constraint = reinterpret_cast<const char*>(*p);
                wantName = false;
            }
            ++p;
            break;
        case isc_arg_cstring:
            if (wantName) {
                // A counted string takes two slots, the length and then the pointer, and has no
                // end mark to rely on.
                constraint.assign(reinterpret_cast<const char*>(p[1]), size_t(p[0]));
                wantName = false;
            }
            p += 2;
            break;
        case isc_arg_warning:
            // Warnings after the error do not change what it means.
            p = nullptr;
            break;
        default:
            ++p;
            break;
        }
        // A break inside the switch leaves only the switch; the null pointer carries the stop out
        // to the loop, whose condition would otherwise read through it.
        if (!p)
            break;
    }
    std::string text;
    char line[1024];
    // fb_interpret moves this pointer on from message to message; status itself must stay put
    // because fb_sqlstate reads it afterwards.
    const ISC_STATUS* walker = status;
    while (fb_interpret(line, sizeof line, &walker)) {
        if (!text.empty())
            text += "\r\n";
        text += line;
    }
    // Five characters of SQLSTATE and the closing zero.
    char state[6] = {};
    fb_sqlstate(state, status);
    return EDbError(text, KindOfCodes(codes), codes.empty() ? 0 : codes.front(), state, constraint);
}

} // namespace firebird

// ---------------------------------------------------------------------------------------
// Statements

class FirebirdStatement : public Statement {
public:
    FirebirdStatement(FirebirdConnection& connection, const std::string& sql, const StatementOptions& options);
    ~FirebirdStatement() override;

    const std::vector<std::string>& ParamNames() const override { return FParsed.Names; }
    void Bind(size_t index, const Value& value) override;
    ExecResult Execute() override;
    const std::vector<ColumnInfo>& Columns() const override { return FColumns; }
    bool Fetch(std::vector<Value>& row) override;
    void CloseCursor() override;
    bool CursorOpen() const override { return FCursor; }
    int64_t RowsAffected() const override { return FRowsAffected; }
    std::string Plan() override;
    const std::string& NativeSql() const override { return FParsed.Native; }

    // The connection closes: free the server's resources, keep the object.
    void Detach();
    // The explicit transaction ends: its cursors end with it.
    void TransactionEnds() {
        // A cursor opened in autocommit has its own transaction and lives on when the explicit one
        // ends.
        if (FCursor && !FOwnTx)
            CloseCursor();
    }

private:
    void CheckAttached() const;
    void Describe();
    void BindInputs(unsigned int tx);
    void BindOne(XSQLVAR& var, const XSQLVAR& described, const Value& value, unsigned int tx, std::string& buffer);
    Value ReadColumn(const XSQLVAR& var, unsigned int tx) const;
    std::string ReadBlob(ISC_QUAD id, unsigned int tx) const;
    ISC_QUAD WriteBlob(const std::string& data, unsigned int tx);
    std::string Info(char item, size_t initial) const;
    int64_t CountRows() const;
    void FinishOwnTx(bool commit);
    std::vector<Value> ReadRow(unsigned int tx) const;

    // Not owned, and null once the statement is detached.
    FirebirdConnection* FConnection;
    StatementOptions FOptions;
    ParsedSql FParsed;
    isc_stmt_handle FHandle = 0;
    int FType = 0;
    SqldaPtr FIn, FOut;
    // The parameters as the server described them. BindOne overwrites type and length in FIn, so
    // each run starts again from these copies.
    std::vector<XSQLVAR> FInDescribed;
    // FIn points into these strings, so they must stay unchanged from BindInputs until the run is
    // over.
    std::vector<std::string> FInBuffers;
    std::vector<short> FInNulls;
    // FOut points into these strings. They are sized once in Describe and must not be moved or
    // resized later, since a short string may lie inside the std::string object itself.
    std::vector<std::string> FOutBuffers;
    std::vector<short> FOutNulls;
    std::vector<Value> FValues;
    std::vector<ColumnInfo> FColumns;
    isc_tr_handle FCursorTx = 0; // the transaction the open cursor reads in
    bool FOwnTx = false;         // FCursorTx is this statement's own autocommit transaction
    bool FCursor = false;
    // A procedure's output row, returned by the first Fetch.
    std::vector<Value> FSingleton;
    bool FHasSingleton = false;
    int64_t FRowsAffected = 0;
};

FirebirdStatement::FirebirdStatement(FirebirdConnection& connection, const std::string& sql,
                                     const StatementOptions& options)
    : FConnection(&connection), FOptions(options) {
    if (options.ParamCheck) {
        FParsed = ParseParams(sql, PlaceholderStyle::Question);
    } else {
        FParsed.Native = sql;
    }
    FValues.resize(FParsed.Names.size());
    Status status = {};
    if (isc_dsql_allocate_statement(status, FConnection->DbHandle(), &FHandle))
        Raise(status);
    // Without an explicit transaction the shared read-only one serves for preparing, so that a
    // Prepare starts no writing transaction. The local copy is there because the call wants an
    // address.
    isc_tr_handle tx = FConnection->ExplicitTx() ? FConnection->ExplicitTx() : FConnection->ServiceTx();
    // Room for one column to begin with; Describe enlarges it when the server reports more.
    FOut.reset(AllocSqlda(1));
    if (isc_dsql_prepare(status, &tx, &FHandle, 0, FParsed.Native.c_str(), kDialect, FOut.get())) {
        // The error is built before the handle is freed, because that call writes into the same
        // status.
        EDbError error = firebird::ErrorFromStatus(status);
        isc_dsql_free_statement(status, &FHandle, DSQL_drop);
        throw error;
    }
    FConnection->Register(this);
    try {
        Describe();
    } catch (...) {
        // A constructor that throws gets no destructor call, so the handle and the entry in the
        // connection's set have to go here.
        Detach();
        FConnection = nullptr;
        throw;
    }
}

FirebirdStatement::~FirebirdStatement() {
    if (!FConnection)
        return;
    try {
        // Comes before Detach because closing commits the statement's own transaction, while
        // Detach would roll it back.
        CloseCursor();
    } catch (...) {
        // A destructor cannot report; the transaction is rolled back by the server.
    }
    Detach();
}

// Gives up everything on the server side: an own transaction is rolled back, the handle dropped.
// Return codes are ignored, so that cleaning up goes on to its end even when the connection is
// broken.
void FirebirdStatement::Detach() {
    if (!FConnection)
        return;
    Status status = {};
    if (FOwnTx && FCursorTx)
        isc_rollback_transaction(status, &FCursorTx);
    FCursorTx = 0;
    FOwnTx = false;
    FCursor = false;
    if (FHandle)
        isc_dsql_free_statement(status, &FHandle, DSQL_drop);
    FHandle = 0;
    // FirebirdConnection::Close loops until its set is empty and depends on this call.
    FConnection->Unregister(this);
    FConnection = nullptr;
}

void FirebirdStatement::CheckAttached() const {
    if (!FConnection)
        throw EDbError("Die Verbindung zur Datenbank ist geschlossen", ErrorKind::ConnectionLost);
}

void FirebirdStatement::Describe() {
    Status status = {};
    std::string type = Info(isc_info_sql_stmt_type, 16);
    // The reply is a tag byte, a length of two bytes and the number itself.
    if (type.size() >= 3 && type[0] == isc_info_sql_stmt_type) {
        int len = int(ReadInt(type.data() + 1, 2));
        FType = int(ReadInt(type.data() + 3, len));
    }
    // For a select of five columns the first call reports sqld 5 with sqln 1, and the columns are
    // described a second time into a block that holds them all.
    if (FOut->sqld > FOut->sqln) {
        FOut.reset(AllocSqlda(FOut->sqld));
        if (isc_dsql_describe(status, &FHandle, kDialect, FOut.get()))
            Raise(status);
    }
    FOutBuffers.resize(size_t(FOut->sqld));
    FOutNulls.assign(size_t(FOut->sqld), 0);
    for (int i = 0; i < FOut->sqld; ++i) {
        XSQLVAR& v = FOut->sqlvar[i];
        // The lowest bit of sqltype only says whether the column may be null.
        int type = v.sqltype & ~1;
        // SQL_VARYING data starts with a length of two bytes. A VARCHAR of 20 bytes thus gets 20 +
        // 2 + 8 = 30.
        FOutBuffers[size_t(i)].assign(size_t(v.sqllen) + (type == SQL_VARYING ? 2 : 0) + 8, '\0');
        v.sqldata = FOutBuffers[size_t(i)].data();
        v.sqlind = &FOutNulls[size_t(i)];
        ColumnInfo c;
        c.Name.assign(v.aliasname, size_t(v.aliasname_length));
        c.Nullable = (v.sqltype & 1) != 0;
        c.Size = v.sqllen;
        switch (type) {
        case SQL_TEXT:
            c.Type = ColumnType::Char;
            break;
        case SQL_VARYING:
            c.Type = ColumnType::VarChar;
            break;
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64:
            // The scale counts as a power of ten, so -2 means two places. The precision follows
            // from the storage and not from the declaration: a NUMERIC(5,2) kept in 32 bits
            // reports 9.
            if (v.sqlscale < 0) {
                c.Type = ColumnType::Decimal;
                c.Scale = -v.sqlscale;
                c.Precision = type == SQL_SHORT ? 4 : (type == SQL_LONG ? 9 : 18);
            } else {
                c.Type = type == SQL_SHORT ? ColumnType::SmallInt
                                           : (type == SQL_LONG ? ColumnType::Integer : ColumnType::BigInt);
            }
            break;
        case SQL_FLOAT:
            c.Type = ColumnType::Float;
            break;
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            c.Type = ColumnType::Double;
            break;
        case SQL_TIMESTAMP:
            c.Type = ColumnType::TimeStamp;
            break;
        case SQL_TYPE_DATE:
            c.Type = ColumnType::Date;
            break;
        case SQL_TYPE_TIME:
            c.Type = ColumnType::Time;
            break;
        case SQL_BLOB:
            c.Type = v.sqlsubtype == 1 ? ColumnType::Memo : ColumnType::Blob;
            break;
        case SQL_BOOLEAN:
            c.Type = ColumnType::Boolean;
            break;
        default:
            c.Type = ColumnType::Unknown;
            break;
        }
        // For texts the low byte of the subtype is the character set, and 1 stands for OCTETS, raw
        // bytes. ReadColumn makes the same test to return Bytes.
        if ((type == SQL_TEXT || type == SQL_VARYING) && (v.sqlsubtype & 0xFF) == 1)
            c.Charset = "OCTETS";
        FColumns.push_back(c);
    }
    // Positions has one entry per placeholder, not per name: "a = :X or b = :X" has two. At least
    // one variable is allocated even when there are no parameters.
    FIn.reset(AllocSqlda(std::max<int>(1, int(FParsed.Positions.size()))));
    if (isc_dsql_describe_bind(status, &FHandle, kDialect, FIn.get()))
        Raise(status);
    if (FIn->sqld > FIn->sqln) {
        FIn.reset(AllocSqlda(FIn->sqld));
        if (isc_dsql_describe_bind(status, &FHandle, kDialect, FIn.get()))
            Raise(status);
    }
    // Also catches a text with a bare "?" prepared with ParamCheck off: Positions is empty then,
    // while the server counts one parameter.
    if (FIn->sqld != short(FParsed.Positions.size()))
        throw EDbError("Die Anzahl der Parameter passt nicht zur Anweisung: " + FParsed.Native, ErrorKind::Other);
    FInDescribed.assign(FIn->sqlvar, FIn->sqlvar + FIn->sqld);
    FInBuffers.resize(size_t(FIn->sqld));
    FInNulls.assign(size_t(FIn->sqld), 0);
}

void FirebirdStatement::Bind(size_t index, const Value& value) {
    if (index >= FValues.size())
        throw EDbError("Parameterindex au\xDF"
                       "erhalb des Bereichs",
                       ErrorKind::Other);
    // Only stored here. The conversion waits for Execute, because a blob can be written only
    // inside the transaction of the run.
    FValues[index] = value;
}

// Stores the data as a new blob and returns its id, which is what the parameter carries. Empty
// data gives a blob without segments.
ISC_QUAD FirebirdStatement::WriteBlob(const std::string& data, unsigned int tx) {
    Status status = {};
    isc_blob_handle blob = 0;
    ISC_QUAD id = {};
    if (isc_create_blob2(status, FConnection->DbHandle(), &tx, &blob, &id, 0, nullptr))
        Raise(status);
    // A segment's length is an unsigned short, so long data goes in pieces: 70000 bytes as 32768,
    // 32768 and 4464.
    for (size_t pos = 0; pos < data.size(); pos += 32768) {
        size_t n = std::min<size_t>(32768, data.size() - pos);
        if (isc_put_segment(status, &blob, static_cast<unsigned short>(n), data.data() + pos)) {
            EDbError error = firebird::ErrorFromStatus(status);
            isc_cancel_blob(status, &blob);
            throw error;
        }
    }
    if (isc_close_blob(status, &blob))
        Raise(status);
    return id;
}

// Describes the value in the type the program holds and leaves the conversion to the parameter's
// type to the server. The bytes go into the buffer, so that they outlive the locals they are
// copied from.
void FirebirdStatement::BindOne(XSQLVAR& var, const XSQLVAR& described, const Value& value, unsigned int tx,
                                std::string& buffer) {
    var = described;
    var.sqlind = nullptr;
    const int target = described.sqltype & ~1;
    auto fixed = [&](int sqltype, const void* data, size_t size, short scale = 0) {
        var.sqltype = short(sqltype | 1);
        var.sqlscale = scale;
        var.sqllen = short(size);
        buffer.assign(static_cast<const char*>(data), size);
    };
    // Texts and bytes share this path. For a blob parameter they are written as a blob and only
    // the id is bound; otherwise they go as SQL_VARYING.
    auto text = [&](const std::string& s) {
        if (target == SQL_BLOB) {
            ISC_QUAD id = WriteBlob(s, tx);
            fixed(SQL_BLOB, &id, sizeof id);
            var.sqlsubtype = described.sqlsubtype;
            return;
        }
        // 32765 bytes and the two of the length prefix make 32767, the largest short.
        if (s.size() > 32765)
            throw EDbError("Text zu lang f\xFCr einen Parameter", ErrorKind::Other);
        var.sqltype = SQL_VARYING | 1;
        var.sqlscale = 0;
        var.sqllen = short(s.size());
        // For a text parameter the subtype is the character set and is kept. For other types it
        // means something else and must not be taken for one.
        if (target != SQL_TEXT && target != SQL_VARYING)
            var.sqlsubtype = 0;
        buffer.assign(2, '\0');
        uint16_t len = uint16_t(s.size());
        std::memcpy(buffer.data(), &len, 2);
        buffer += s;
    };
    switch (value.GetKind()) {
    case Value::Kind::Null:
        // Keeps the described type; BindInputs marks the null in the indicator.
        break;
    case Value::Kind::Bool: {
        // A parameter that is not BOOLEAN, for example a SMALLINT used as a flag, gets 1 or 0.
        if (target == SQL_BOOLEAN) {
            FB_BOOLEAN b = value.AsBool() ? FB_TRUE : FB_FALSE;
            fixed(SQL_BOOLEAN, &b, sizeof b);
        } else {
            ISC_INT64 i = value.AsBool() ? 1 : 0;
            fixed(SQL_INT64, &i, sizeof i);
        }
        break;
    }
    case Value::Kind::Integer: {
        ISC_INT64 i = value.AsInteger();
        fixed(SQL_INT64, &i, sizeof i);
        break;
    }
    case Value::Kind::Double: {
        double d = value.AsDouble();
        fixed(SQL_DOUBLE, &d, sizeof d);
        break;
    }
    case Value::Kind::Decimal: {
        const Decimal& d = value.AsDecimal();
        // 12.34 goes as the integer 1234 with sqlscale -2. A coefficient beyond 64 bits or more
        // than 18 places goes as text, which keeps all its digits for the server to convert.
        if (d.Scale() <= 18 && d.Coefficient() >= INT64_MIN && d.Coefficient() <= INT64_MAX) {
            ISC_INT64 i = ISC_INT64(d.Coefficient());
            fixed(SQL_INT64, &i, sizeof i, short(-d.Scale()));
        } else {
            text(d.ToString());
        }
        break;
    }
    case Value::Kind::Text:
        text(value.AsText());
        break;
    case Value::Kind::Blob:
        text(value.AsBytes().Data);
        break;
    case Value::Kind::Date: {
        const Date& d = value.AsDate();
        CheckDate(d);
        ISC_DATE i = EncodeDate(d.Year, d.Month, d.Day);
        fixed(SQL_TYPE_DATE, &i, sizeof i);
        break;
    }
    case Value::Kind::Time: {
        const Time& t = value.AsTime();
        // Firebird's TIME is a time of day, so 23 is the highest hour.
        CheckTime(t, 23);
        ISC_TIME i = ISC_TIME(EncodeTicks(t.Hour, t.Minute, t.Second, t.Microsecond));
        fixed(SQL_TYPE_TIME, &i, sizeof i);
        break;
    }
    case Value::Kind::TimeStamp: {
        const TimeStamp& t = value.AsTimeStamp();
        CheckTimeStamp(t);
        ISC_TIMESTAMP ts;
        ts.timestamp_date = EncodeDate(t.Year, t.Month, t.Day);
        ts.timestamp_time = ISC_TIME(EncodeTicks(t.Hour, t.Minute, t.Second, t.Microsecond));
        fixed(SQL_TIMESTAMP, &ts, sizeof ts);
        break;
    }
    }
    // Set last, because filling the buffer may move its memory.
    var.sqldata = buffer.data();
}

void FirebirdStatement::BindInputs(unsigned int tx) {
    for (size_t i = 0; i < FParsed.Positions.size(); ++i) {
        XSQLVAR& var = FIn->sqlvar[i];
        // With one name used twice Positions is {0, 0}, and both placeholders get FValues[0], each
        // through its own buffer.
        const Value& value = FValues[FParsed.Positions[i]];
        BindOne(var, FInDescribed[i], value, tx, FInBuffers[i]);
        FInNulls[i] = value.IsNull() ? -1 : 0;
        // Only an odd sqltype makes the library look at the indicator, where -1 stands for null.
        // BindOne has cleared sqlind, so this has to follow it.
        var.sqltype = short(var.sqltype | 1);
        var.sqlind = &FInNulls[i];
        if (value.IsNull())
            var.sqldata = nullptr;
    }
}

// Asks for one item and repeats with a buffer four times as large while the reply is truncated:
// 1024, 4096, 16384, then 65535, where the reply is returned as it is.
std::string FirebirdStatement::Info(char item, size_t initial) const {
    Status status = {};
    std::string buffer(initial, '\0');
    // The library wants the address of a handle it may change, and this method is const.
    isc_stmt_handle handle = FHandle;
    for (;;) {
        if (isc_dsql_sql_info(status, &handle, 1, &item, short(buffer.size()), buffer.data()))
            Raise(status);
        if (buffer[0] != isc_info_truncated || buffer.size() >= 65535)
            return buffer;
        buffer.assign(std::min<size_t>(buffer.size() * 4, 65535), '\0');
    }
}

int64_t FirebirdStatement::CountRows() const {
    std::string info = Info(isc_info_sql_records, 64);
    if (info.empty() || info[0] != isc_info_sql_records)
        return 0;
    // Indexed by the tag of the count. Higher tags are skipped by their length, so that an
    // unexpected item does no harm to the others.
    int64_t counts[17] = {};
    int total = int(ReadInt(info.data() + 1, 2));
    // The items start after the tag and length of the whole reply; each is a tag, a length of two
    // bytes and the number, up to isc_info_end.
    for (int p = 3; p < 3 + total && info[size_t(p)] != isc_info_end;) {
        int tag = static_cast<unsigned char>(info[size_t(p)]);
        int len = int(ReadInt(info.data() + p + 1, 2));
        if (tag < 17)
            counts[tag] = ReadInt(info.data() + p + 3, len);
        p += 3 + len;
    }
    switch (FType) {
    case isc_info_sql_stmt_insert:
        return counts[isc_info_req_insert_count];
    case isc_info_sql_stmt_update:
        return counts[isc_info_req_update_count];
    case isc_info_sql_stmt_delete:
        return counts[isc_info_req_delete_count];
    case isc_info_sql_stmt_select:
    case isc_info_sql_stmt_select_for_upd:
        return 0;
    default:
        // Statements of other types, such as a procedure call or an INSERT with RETURNING, report
        // the sum of what they inserted, updated and deleted.
        return counts[isc_info_req_insert_count] + counts[isc_info_req_update_count] +
               counts[isc_info_req_delete_count];
    }
}

ExecResult FirebirdStatement::Execute() {
    CheckAttached();
    CloseCursor();
    FRowsAffected = 0;
    const bool cursor = FType == isc_info_sql_stmt_select || FType == isc_info_sql_stmt_select_for_upd;
    // A statement with output columns but no cursor, such as a procedure call, returns its one row
    // with the run itself.
    const bool singleton = !cursor && FOut->sqld > 0;
    isc_tr_handle tx = FConnection->ExplicitTx();
    const bool own = tx == 0;
    if (own)
        tx = FConnection->StartTx({});
    Status status = {};
    try {
        // Inside the try, so that a value that cannot be bound also ends the statement's own
        // transaction.
        BindInputs(tx);
        if (singleton) {
            if (isc_dsql_execute2(status, &tx, &FHandle, SQLDA_VERSION1, FIn.get(), FOut.get()))
                Raise(status);
            // Read at once, while the transaction is certainly open, since a blob column can be
            // read only there.
            FSingleton = ReadRow(tx);
            FHasSingleton = true;
        } else if (isc_dsql_execute(status, &tx, &FHandle, SQLDA_VERSION1, FIn.get())) {
            Raise(status);
        }
        if (!cursor)
            FRowsAffected = CountRows();
    } catch (EDbError& error) {
        // Rolled back before the error is looked into, so that IsPrimaryKey below does its query
        // in a transaction of its own.
        if (own)
            FConnection->EndTx(tx, false);
        // A transaction that does not wait meets no deadlock: the server reports a row that
        // another transaction holds in those words, and the statement may simply run again.
        if (error.Kind() == ErrorKind::Deadlock && (own || FConnection->ExplicitTxNoWait()))
            throw EDbError(error.Message(), ErrorKind::LockConflict, error.NativeCode(), error.SqlState(),
                           error.ConstraintName());
        // The server reports a primary key like any other unique key; only the system tables tell
        // them apart.
        if (error.Kind() == ErrorKind::UniqueViolation && !error.ConstraintName().empty() &&
            FConnection->IsPrimaryKey(error.ConstraintName()))
            throw EDbError(error.Message(), ErrorKind::PrimaryKeyViolation, error.NativeCode(), error.SqlState(),
                           error.ConstraintName());
        throw;
    }
    // The own transaction stays open with the cursor. In autocommit an INSERT with RETURNING is
    // therefore committed only when its row is fetched or the cursor is closed.
    if (cursor || singleton) {
        FCursor = true;
        FCursorTx = tx;
        FOwnTx = own;
    } else if (own) {
        FConnection->EndTx(tx, true);
    }
    return {FRowsAffected, FCursor};
}

std::string FirebirdStatement::ReadBlob(ISC_QUAD id, unsigned int tx) const {
    Status status = {};
    isc_blob_handle blob = 0;
    if (isc_open_blob2(status, FConnection->DbHandle(), &tx, &blob, &id, 0, nullptr))
        Raise(status);
    std::string out;
    char segment[32768];
    for (;;) {
        unsigned short got = 0;
        ISC_STATUS rc = isc_get_segment(status, &blob, &got, sizeof segment, segment);
        // isc_segment is no failure: the segment was longer than the buffer and its rest follows
        // with the next call. isc_segstr_eof is the regular end.
        if (rc && rc != isc_segment) {
            if (rc == isc_segstr_eof)
                break;
            EDbError error = firebird::ErrorFromStatus(status);
            isc_close_blob(status, &blob);
            throw error;
        }
        out.append(segment, got);
    }
    isc_close_blob(status, &blob);
    return out;
}

Value FirebirdStatement::ReadColumn(const XSQLVAR& v, unsigned int tx) const {
    // The indicator counts only for a column that may be null, marked by the odd type.
    if ((v.sqltype & 1) && *v.sqlind < 0)
        return {};
    const char* d = v.sqldata;
    // Copies instead of casting the pointer, because the buffer is plain characters without a
    // promised alignment.
    auto as = [d](auto sample) {
        decltype(sample) x;
        std::memcpy(&x, d, sizeof x);
        return x;
    };
    bool octets = (v.sqlsubtype & 0xFF) == 1;
    switch (v.sqltype & ~1) {
    case SQL_TEXT: {
        // A CHAR comes at its full length, with the blanks the server pads it with.
        std::string s(d, size_t(v.sqllen));
        return octets ? Value(Bytes{s}) : Value(s);
    }
    case SQL_VARYING: {
        // The first two bytes are the length, the text follows them.
        std::string s(d + 2, as(uint16_t()));
        return octets ? Value(Bytes{s}) : Value(s);
    }
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
        int type = v.sqltype & ~1;
        int64_t i = type == SQL_SHORT ? as(int16_t()) : (type == SQL_LONG ? as(int32_t()) : as(int64_t()));
        // 1234 with sqlscale -2 becomes 12.34 exactly, without a detour through double.
        if (v.sqlscale < 0)
            return Decimal::FromCoefficient(i, -v.sqlscale);
        return i;
    }
    case SQL_FLOAT:
        return double(as(float()));
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return as(double());
    case SQL_BOOLEAN:
        return as(FB_BOOLEAN()) != FB_FALSE;
    case SQL_TYPE_DATE:
        return CivilFromDays(int64_t(as(ISC_DATE())) + kIscEpoch);
    case SQL_TYPE_TIME:
        return DecodeTime(as(ISC_TIME()));
    case SQL_TIMESTAMP: {
        ISC_TIMESTAMP ts = as(ISC_TIMESTAMP());
        Date date = CivilFromDays(int64_t(ts.timestamp_date) + kIscEpoch);
        Time time = DecodeTime(ts.timestamp_time);
        return TimeStamp{date.Year, date.Month, date.Day, time.Hour, time.Minute, time.Second, time.Microsecond};
    }
    case SQL_BLOB: {
        bool text = v.sqlsubtype == 1;
        // The row holds only the blob's id; the contents are read now, in the transaction the row
        // came from.
        std::string s = ReadBlob(as(ISC_QUAD()), tx);
        return text ? Value(std::move(s)) : Value(Bytes{std::move(s)});
    }
    case SQL_NULL:
        return {};
    default:
        throw EDbError("Nicht unterst\xFCtzter Spaltentyp " + std::to_string(v.sqltype & ~1), ErrorKind::Other);
    }
}

// Copies the values out of the output buffers, which the next fetch overwrites.
std::vector<Value> FirebirdStatement::ReadRow(unsigned int tx) const {
    std::vector<Value> row;
    row.reserve(size_t(FOut->sqld));
    for (int i = 0; i < FOut->sqld; ++i)
        row.push_back(ReadColumn(FOut->sqlvar[i], tx));
    return row;
}

bool FirebirdStatement::Fetch(std::vector<Value>& row) {
    if (!FCursor)
        return false;
    CheckAttached();
    if (FHasSingleton) {
        row = std::move(FSingleton);
        FHasSingleton = false;
        FSingleton.clear();
        // A procedure gives one row; the cursor ends with it, but the row is handed out first.
        FinishOwnTx(true);
        FCursor = false;
        return true;
    }
    // Reached when the commit after a procedure's row raised and left FCursor set: there is no
    // server cursor to fetch from, only the flag to clear.
    if (FType != isc_info_sql_stmt_select && FType != isc_info_sql_stmt_select_for_upd) {
        CloseCursor();
        return false;
    }
    Status status = {};
    ISC_STATUS rc = isc_dsql_fetch(status, &FHandle, SQLDA_VERSION1, FOut.get());
    // isc_dsql_fetch returns 100 at the end of the cursor. CloseCursor then commits an own
    // transaction.
    if (rc == 100) {
        CloseCursor();
        return false;
    }
    if (rc) {
        EDbError error = firebird::ErrorFromStatus(status);
        // Closed by hand instead of through CloseCursor, because that would commit, and a failed
        // fetch must roll its own transaction back.
        isc_dsql_free_statement(status, &FHandle, DSQL_close);
        FCursor = false;
        FinishOwnTx(false);
        throw error;
    }
    row = ReadRow(FCursorTx);
    return true;
}

// Ends the transaction only if it is the statement's own; an explicit one is merely forgotten here
// and left to Commit or Rollback of the connection.
void FirebirdStatement::FinishOwnTx(bool commit) {
    if (FOwnTx && FCursorTx)
        FConnection->EndTx(FCursorTx, commit);
    FCursorTx = 0;
    FOwnTx = false;
}

void FirebirdStatement::CloseCursor() {
    if (!FCursor)
        return;
    // Cleared first, so that a commit that raises below does not make the destructor close the
    // cursor again.
    FCursor = false;
    FHasSingleton = false;
    FSingleton.clear();
    Status status = {};
    // Only a select has a cursor on the server; closing one for a procedure call would be an
    // error.
    if (FType == isc_info_sql_stmt_select || FType == isc_info_sql_stmt_select_for_upd)
        isc_dsql_free_statement(status, &FHandle, DSQL_close);
    // Commits even if rows were left unread, so an INSERT with RETURNING is kept when nobody
    // fetches its row.
    FinishOwnTx(true);
}

std::string FirebirdStatement::Plan() {
    CheckAttached();
    std::string info = Info(isc_info_sql_get_plan, 1024);
    if (info.size() < 3 || info[0] != isc_info_sql_get_plan)
        return {};
    size_t len = size_t(ReadInt(info.data() + 1, 2));
    // The text follows the tag and the two bytes of length; min keeps a reported length beyond the
    // buffer from reaching past it.
    return Trim(info.substr(3, std::min(len, info.size() - 3)));
}

// ---------------------------------------------------------------------------------------
// Connection

namespace {

ParamBlock AttachBlock(const ConnectParams& params) {
    ParamBlock dpb(isc_dpb_version1);
    std::string user = params.User.empty() ? "SYSDBA" : params.User;
    CheckLength(user, "Der Benutzername");
    CheckLength(params.Password, "Das Kennwort");
    CheckLength(params.Role, "Die Rolle");
    dpb.Text(isc_dpb_user_name, user);
    if (!params.Password.empty())
        dpb.Text(isc_dpb_password, params.Password);
    if (!params.Role.empty())
        dpb.Text(isc_dpb_sql_role_name, params.Role);
    dpb.Text(isc_dpb_lc_ctype, params.Charset.empty() ? "WIN1252" : params.Charset);
    dpb.Int(isc_dpb_sql_dialect, kDialect);
    return dpb;
}

// Doubles each quote inside, so that O'Hara becomes 'O''Hara' and cannot end the literal early.
std::string SqlQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        out += c;
        if (c == '\'')
            out += c;
    }
    return out + "'";
}

} // namespace

FirebirdConnection::~FirebirdConnection() {
    try {
        Close();
    } catch (...) {
        // Nothing to report to from a destructor.
    }
}

void FirebirdConnection::CheckOpen() const {
    if (!FDb)
        throw EDbError("Keine Verbindung zur Datenbank", ErrorKind::ConnectionLost);
}

// The character set goes into the statement as a bare word and must be the name of one.
void FirebirdConnection::CreateDatabase(const ConnectParams& params, const std::string& charset, bool asyncWrites) {
    std::string sql = "CREATE DATABASE " + SqlQuote(params.Database) + " USER " +
                      SqlQuote(params.User.empty() ? "SYSDBA" : params.User);
    if (!params.Password.empty())
        sql += " PASSWORD " + SqlQuote(params.Password);
    sql += " PAGE_SIZE 8192 DEFAULT CHARACTER SET " + charset;
    Status status = {};
    isc_db_handle db = 0;
    isc_tr_handle tx = 0;
    // Both handles start at zero; CREATE DATABASE attaches to the new database and leaves that
    // attachment in db, which is why it is detached next.
    if (isc_dsql_execute_immediate(status, &db, &tx, 0, sql.c_str(), kDialect, nullptr))
        Raise(status);
    isc_detach_database(status, &db);
    if (!asyncWrites)
        return;
    ParamBlock dpb = AttachBlock(params);
    // Forced writes are a setting kept in the database itself, so it outlasts this short
    // attachment.
    dpb.Int(isc_dpb_force_write, 0);
    if (isc_attach_database(status, 0, params.Database.c_str(), &db, dpb.Size(), dpb.Data()))
        Raise(status);
    isc_detach_database(status, &db);
}

void FirebirdConnection::DropDatabase(const ConnectParams& params) {
    Status status = {};
    isc_db_handle db = 0;
    ParamBlock dpb = AttachBlock(params);
    if (isc_attach_database(status, 0, params.Database.c_str(), &db, dpb.Size(), dpb.Data()))
        Raise(status);
    if (isc_drop_database(status, &db))
        Raise(status);
}

void FirebirdConnection::Open(const ConnectParams& params) {
    if (FDb)
        Close();
    ParamBlock dpb = AttachBlock(params);
    Status status = {};
    if (isc_attach_database(status, 0, params.Database.c_str(), &FDb, dpb.Size(), dpb.Data())) {
        // CheckOpen goes by FDb, so a failed attach must leave it at zero.
        FDb = 0;
        Raise(status);
    }
}

void FirebirdConnection::Close() {
    if (!FDb)
        return;
    // The first element is taken anew each time, because Detach removes the statement from the
    // set. Statements go before the transactions, and these before the attachment, since each
    // depends on the next.
    while (!FStatements.empty())
        (*FStatements.begin())->Detach();
    Status status = {};
    if (FTx)
        isc_rollback_transaction(status, &FTx);
    if (FServiceTx)
        isc_commit_transaction(status, &FServiceTx);
    FTx = FServiceTx = 0;
    isc_detach_database(status, &FDb);
    FDb = 0;
}

unsigned int FirebirdConnection::StartTx(const TxOptions& options) {
    CheckOpen();
    ParamBlock tpb(isc_tpb_version3);
    // Read committed with record versions: a reader gets the last committed version of a row and
    // does not stop at one that another transaction is changing.
    tpb.Tag(options.ReadOnly ? isc_tpb_read : isc_tpb_write);
    tpb.Tag(isc_tpb_read_committed);
    tpb.Tag(isc_tpb_rec_version);
    if (options.Wait == LockWait::NoWait) {
        tpb.Tag(isc_tpb_nowait);
    } else {
        tpb.Tag(isc_tpb_wait);
        // The server takes whole seconds, so milliseconds are rounded up: 1500 gives 2499 / 1000 =
        // 2, and 0 is raised to 1.
        if (options.Wait == LockWait::Timeout)
            tpb.Int(isc_tpb_lock_timeout, uint32_t(std::max(1, (options.TimeoutMs + 999) / 1000)));
    }
    Status status = {};
    isc_tr_handle tx = 0;
    if (isc_start_transaction(status, &tx, 1, &FDb, static_cast<unsigned short>(tpb.Size()), tpb.Data()))
        Raise(status);
    return tx;
}

// Sets the caller's handle to zero whether or not the call succeeds, so the transaction counts as
// over even when this raises.
void FirebirdConnection::EndTx(unsigned int& tx, bool commit) {
    Status status = {};
    if (!tx)
        return;
    if (commit ? isc_commit_transaction(status, &tx) : isc_rollback_transaction(status, &tx)) {
        EDbError error = firebird::ErrorFromStatus(status);
        // A commit that fails leaves the transaction running on the server, so it is rolled back
        // after the error has been saved.
        if (commit)
            isc_rollback_transaction(status, &tx);
        tx = 0;
        throw error;
    }
    tx = 0;
}

// Started on first need and kept until Close. Being read committed, it still sees what others
// commit in the meantime.
unsigned int FirebirdConnection::ServiceTx() {
    if (!FServiceTx)
        FServiceTx = StartTx({LockWait::NoWait, 0, true});
    return FServiceTx;
}

void FirebirdConnection::Begin(const TxOptions& options) {
    CheckOpen();
    if (FTx)
        throw EDbError("Es l\xE4uft bereits eine Transaktion", ErrorKind::Other);
    FTx = StartTx(options);
    // Execute needs this to tell a mere lock conflict from a real deadlock.
    FTxNoWait = options.Wait == LockWait::NoWait;
}

void FirebirdConnection::CloseCursors() {
    // Loops over a copy, so that a change to the set while cursors are closing cannot upset the
    // iteration.
    for (FirebirdStatement* s : std::set<FirebirdStatement*>(FStatements))
        s->TransactionEnds();
}

void FirebirdConnection::Commit() {
    CheckOpen();
    if (!FTx)
        throw EDbError("Keine Transaktion aktiv", ErrorKind::Other);
    // The cursors read in this transaction and have to be closed while it still exists.
    CloseCursors();
    EndTx(FTx, true);
}

void FirebirdConnection::Rollback() {
    CheckOpen();
    if (!FTx)
        throw EDbError("Keine Transaktion aktiv", ErrorKind::Other);
    CloseCursors();
    EndTx(FTx, false);
}

std::unique_ptr<Statement> FirebirdConnection::Prepare(const std::string& sql, const StatementOptions& options) {
    CheckOpen();
    return std::make_unique<FirebirdStatement>(*this, sql, options);
}

int64_t FirebirdConnection::ExecuteDirect(const std::string& sql) {
    StatementOptions options;
    // Colons in the text, such as variables in a procedure's body, must reach the server
    // untouched.
    options.ParamCheck = false;
    FirebirdStatement statement(*this, sql, options);
    ExecResult result = statement.Execute();
    // Closed here and not left to the destructor, which would swallow an error from the commit.
    statement.CloseCursor();
    return result.RowsAffected;
}

bool FirebirdConnection::IsPrimaryKey(const std::string& constraint) {
    try {
        FirebirdStatement s(
            *this, "select rdb$constraint_type from rdb$relation_constraints where rdb$constraint_name = :N", {});
        s.Bind(0, Value(constraint));
        s.Execute();
        std::vector<Value> row;
        // The type is trimmed because the system table pads it with blanks.
        bool primary = s.Fetch(row) && !row[0].IsNull() && Trim(row[0].AsText()) == "PRIMARY KEY";
        s.CloseCursor();
        return primary;
    } catch (const EDbError&) {
        // A failed lookup must not hide the error being refined: Execute then passes on the
        // UniqueViolation as it was.
        return false;
    }
}

} // namespace db
