// The driver layer beside the bare client library, on the same statements: "<case>/kx" runs
// through db::Connection, "<case>/ref" straight on fbclient, libpq or Connector/C. Embedded
// Firebird needs nothing; PostgreSQL and MariaDB come from the servers that tools/bench starts
// as the tests do (KX_DB_SERVER_DIR, see tests/fixtures/db/dbserver) and are skipped without
// them. Both sides check their results alike (the row of the key, the rows inserted, the rows
// scanned), and every insert run starts on the same empty table; tools/bench runs the
// repetitions of the pairs interleaved, so that neither side always runs first.
#include "platform/db/Firebird.h"

#include <benchmark/benchmark.h>
#include <ibase.h>
#include <libpq-fe.h>
#include <mysql.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <unistd.h>

namespace {

// Rows in B_KEY, rows in B_SCAN, and rows that one iteration of an insert case writes. The checks
// compare against these same constants, so a changed size stays consistent between filling and
// checking.
constexpr int kKeys = 1000, kScanRows = 100000, kInsertRows = 1000;

// Reads KEY=VALUE lines into a map. The split is at the first '=', so "A=b=c" gives A the value
// "b=c"; lines without '=' are dropped and a repeated key keeps its last value. A file that cannot
// be opened yields an empty map, which Get takes as "no server".
std::map<std::string, std::string> ServerFile(const std::string& kind) {
    std::map<std::string, std::string> out;
    const char* dir = std::getenv("KX_DB_SERVER_DIR");
    std::ifstream in(std::string(dir ? dir : "") + "/" + kind + ".env");
    std::string line;
    while (std::getline(in, line))
        if (size_t eq = line.find('='); eq != std::string::npos)
            out[line.substr(0, eq)] = line.substr(eq + 1);
    return out;
}

// One database per kind, filled once: B_KEY (1,000 rows), B_SCAN (100,000 rows), B_INS.
struct Database {
    db::Dialect Dialect;
    db::ConnectParams Params;
};

// Builds the three tables and fills B_KEY and B_SCAN through the layer, so both sides of a pair
// later read the same rows. B_INS stays empty; the insert cases fill it.
void Fill(db::Connection& c) {
    for (const char* t : {"B_KEY", "B_SCAN", "B_INS"}) {
        // In a newly created database none of the tables exists, so the drop fails and the error
        // is swallowed. The drop matters only when the tables are already there.
        try {
            c.ExecuteDirect(std::string("drop table ") + t);
        } catch (const db::EDbError&) {
        }
    }
    c.ExecuteDirect("create table B_KEY (ID integer not null primary key, S varchar(40), N numeric(15,2))");
    c.ExecuteDirect("create table B_SCAN (ID integer not null primary key, S varchar(40), N numeric(15,2))");
    c.ExecuteDirect("create table B_INS (ID integer not null, S varchar(40), N numeric(15,2))");
    for (const char* t : {"B_KEY", "B_SCAN"}) {
        // One transaction per table: the 100,000 scan rows share a single commit instead of paying
        // for one each.
        c.Begin();
        auto ins = c.Prepare(std::string("insert into ") + t + " (ID, S, N) values (:ID, :S, :N)");
        // IDs start at 1 and have no gaps, which the key lookups rely on: they ask for 1 to kKeys
        // and expect to find each one.
        for (int i = 1; i <= (std::strcmp(t, "B_KEY") == 0 ? kKeys : kScanRows); ++i) {
            ins->Bind(size_t(0), i);
            // The literal is split after \xDF because a hex escape takes every hex digit that
            // follows: "\xDFe" would be read as one escape with the e in it. The bytes are
            // single-byte Western text, matching the WIN1252 and latin1 settings used elsewhere
            // here.
            ins->Bind(size_t(1), "M\xFCller Stra\xDF"
                                 "e " +
                                     std::to_string(i));
            // The coefficient counts hundredths: row 1 gets 137, that is 1.37, and row 100 gets
            // 13700, that is 137.00.
            ins->Bind(size_t(2), db::Decimal::FromCoefficient(i * 137, 2));
            ins->Execute();
        }
        c.Commit();
    }
}

// Creates and fills the database of a dialect on first use and afterwards returns the stored
// result. A failure is stored too, as an empty optional, so a missing server is tried once and not
// again by every benchmark. The reference stays valid when other dialects are added, since a
// std::map does not move its elements.
std::optional<Database>& Get(db::Dialect d) {
    static std::map<db::Dialect, std::optional<Database>> made;
    auto it = made.find(d);
    if (it != made.end())
        return it->second;
    std::optional<Database> out;
    // The process id in the name keeps two runs at the same time from using one database.
    std::string tag = "kxbench" + std::to_string(::getpid());
    try {
        Database x{d, {}};
        if (d == db::Dialect::Firebird) {
            x.Params.Database = "/tmp/" + tag + ".fdb";
            x.Params.User = "SYSDBA";
            // The same character set that FbRef names when it attaches, so the bare side reads the
            // text without conversion.
            db::FirebirdConnection::CreateDatabase(x.Params, "WIN1252", true);
        } else if (d == db::Dialect::PostgreSQL) {
            auto env = ServerFile("postgresql");
            if (env.empty())
                return made[d] = std::nullopt;
            x.Params.Host = env["KX_PG_HOST"];
            x.Params.Port = std::atoi(env["KX_PG_PORT"].c_str());
            x.Params.User = env["KX_PG_USER"];
            // A connection needs an existing database, so the first one goes to "postgres" and
            // creates the benchmark's own. Only then is the name in Params switched, for Fill and
            // for all later connections.
            x.Params.Database = "postgres";
            auto admin = db::CreateConnection(d);
            admin->Open(x.Params);
            admin->ExecuteDirect("drop database if exists " + tag);
            admin->ExecuteDirect("create database " + tag);
            x.Params.Database = tag;
        } else {
            auto env = ServerFile("mariadb");
            if (env.empty())
                return made[d] = std::nullopt;
            // For MariaDB the Host field carries the path of the Unix socket; MyOpen passes it on
            // as the socket argument, not as the host name.
            x.Params.Host = env["KX_MY_SOCKET"];
            x.Params.User = env["KX_MY_USER"];
            x.Params.Password = env["KX_MY_PASSWORD"];
            auto admin = db::CreateConnection(d);
            admin->Open(x.Params);
            admin->ExecuteDirect("drop database if exists " + tag);
            admin->ExecuteDirect("create database " + tag + " character set latin1");
            x.Params.Database = tag;
        }
        auto c = db::CreateConnection(d);
        c->Open(x.Params);
        Fill(*c);
        // Set only after Fill has come through. If anything before it throws, out is still empty
        // and the cases of this dialect find no database.
        out = x;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "no benchmark database: %s\n", e.what());
    }
    return made[d] = out;
}

// Ends the benchmark with an error when a result is not what it must be.
bool Check(benchmark::State& state, bool ok, const char* what) {
    // SkipWithError only marks the run as failed and does not leave the caller's loop. The result
    // is handed back so that the caller can break.
    if (!ok)
        state.SkipWithError(what);
    return ok;
}

// Outside the timing: the rows the run inserted are counted, then the table is emptied and
// left without what the run left behind (Firebird's old record versions are collected by the
// count after the delete), so that the next run, of either side, starts on the same state.
bool ResetInserts(benchmark::State& state, db::Dialect d, int64_t expected) {
    // One connection per dialect, kept for the whole process and separate from the one being
    // measured. It therefore counts only what the measured side has committed, so callers commit
    // first; an open transaction on B_INS could also make the truncate wait for its lock.
    static std::map<db::Dialect, std::unique_ptr<db::Connection>> admins;
    auto& admin = admins[d];
    if (!admin) {
        admin = db::CreateConnection(d);
        // Get(d) must hold a database here. The insert cases call this only after their own
        // connection has been opened.
        admin->Open(Get(d)->Params);
    }
    auto count = [&] {
        auto s = admin->Prepare("select count(*) from B_INS");
        s->Execute();
        std::vector<db::Value> row;
        s->Fetch(row);
        s->CloseCursor();
        return row.at(0).AsInteger();
    };
    // Counted before the table is emptied, but judged at the end, so a wrong count still leaves an
    // empty table behind.
    const int64_t rows = count();
    if (d == db::Dialect::Firebird) {
        admin->ExecuteDirect("delete from B_INS");
        count();
    } else {
        admin->ExecuteDirect(d == db::Dialect::PostgreSQL ? "truncate B_INS" : "truncate table B_INS");
    }
    // A negative expected value means "empty only": the call before the loop passes -1, since it
    // cannot know what an earlier run left.
    return Check(state, expected < 0 || rows == expected, "wrong number of rows inserted");
}

// Gives each run its own connection, opened before the timed loop. Without a database the run is
// marked as skipped and null is returned; callers then have to return without entering their loop.
std::unique_ptr<db::Connection> Open(benchmark::State& state, db::Dialect d) {
    auto& x = Get(d);
    if (!x) {
        state.SkipWithError("server not running (start it with tests/fixtures/db/dbserver)");
        return nullptr;
    }
    auto c = db::CreateConnection(d);
    c->Open(x->Params);
    return c;
}

// ---- our layer

void SelectByKeyKx(benchmark::State& state, db::Dialect d) {
    auto c = Open(state, d);
    if (!c)
        return;
    auto s = c->Prepare("select ID, S, N from B_KEY where ID = :ID");
    std::vector<db::Value> row;
    int i = 0;
    for (auto _ : state) {
        // Walks through the keys in a circle: i = 0 asks for 1, i = 999 for 1000, i = 1000 for 1
        // again.
        const int key = i++ % kKeys + 1;
        s->Bind(size_t(0), key);
        s->Execute();
        const bool found = s->Fetch(row);
        // Only one row is fetched, so the end of the result is never reached. The cursor is closed
        // explicitly before the statement is executed again in the next round.
        s->CloseCursor();
        if (!Check(state, found && row[0].AsInteger() == key, "wrong row"))
            break;
        benchmark::DoNotOptimize(row);
    }
}

void InsertKx(benchmark::State& state, db::Dialect d) {
    auto c = Open(state, d);
    if (!c)
        return;
    auto s = c->Prepare("insert into B_INS (ID, S, N) values (:ID, :S, :N)");
    ResetInserts(state, d, -1);
    for (auto _ : state) {
        // One iteration is a whole transaction: kInsertRows single inserts and one commit. The
        // reference versions draw the same boundary, so the times can be compared.
        c->Begin();
        for (int i = 0; i < kInsertRows; ++i) {
            s->Bind(size_t(0), i);
            s->Bind(size_t(1), "row " + std::to_string(i));
            s->Bind(size_t(2), db::Decimal::FromCoefficient(i, 2));
            s->Execute();
        }
        c->Commit();
        // The commit is still measured; counting and emptying the table are not.
        state.PauseTiming();
        const bool ok = ResetInserts(state, d, kInsertRows);
        if (!ok)
            break; // an error ends the loop with the timing paused
        state.ResumeTiming();
    }
}

void ScanKx(benchmark::State& state, db::Dialect d) {
    auto c = Open(state, d);
    if (!c)
        return;
    auto s = c->Prepare("select ID, S, N from B_SCAN");
    std::vector<db::Value> row;
    for (auto _ : state) {
        s->Execute();
        int n = 0;
        // Reads until Fetch reports no further row. The same row vector is passed each time, and
        // the count is the only thing checked.
        while (s->Fetch(row))
            ++n;
        if (n != kScanRows)
            state.SkipWithError("short scan");
    }
}

// ---- bare Firebird: the same work as the layer does (a transaction per statement outside
// an explicit one, values converted to text and decimals).

struct FbRef {
    isc_db_handle Db = 0;
    ISC_STATUS_ARRAY St = {};
    explicit FbRef(const db::ConnectParams& p) {
        // The parameter block is a version byte followed by items of tag, length and bytes: 6 for
        // the six letters of the user name, 7 for the seven of WIN1252. A changed text needs its
        // length byte changed with it.
        char dpb[] = {isc_dpb_version1,
                      isc_dpb_user_name,
                      6,
                      'S',
                      'Y',
                      'S',
                      'D',
                      'B',
                      'A',
                      isc_dpb_lc_ctype,
                      7,
                      'W',
                      'I',
                      'N',
                      '1',
                      '2',
                      '5',
                      '2'};
        if (isc_attach_database(St, 0, p.Database.c_str(), &Db, sizeof dpb, dpb))
            std::abort();
    }
    ~FbRef() { isc_detach_database(St, &Db); }
    isc_tr_handle Start() {
        // Read committed with record versions lets each transaction see the latest committed rows
        // without stopping at uncommitted ones. With nowait a lock conflict comes back at once as
        // an error instead of blocking the measurement.
        static char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version,
                             isc_tpb_nowait};
        isc_tr_handle tr = 0;
        if (isc_start_transaction(St, &tr, 1, &Db, sizeof tpb, tpb))
            std::abort();
        return tr;
    }
};

// Owns an XSQLDA with room for n columns and the buffers its entries point to. It serves for
// output rows, where Bind supplies the buffers, and for parameters, where the benchmark points the
// entries at its own variables.
struct FbRow {
    XSQLDA* Out;
    std::vector<std::vector<char>> Data;
    std::vector<short> Nulls;
    // XSQLDA ends in an array of variable length, so it is allocated by size. The zeroed memory
    // leaves every pointer null, and sqln tells the library how many entries there is room for.
    explicit FbRow(int n) : Out(static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(n)))), Nulls(size_t(n)) {
        Out->version = SQLDA_VERSION1;
        Out->sqln = short(n);
    }
    ~FbRow() { std::free(Out); }
    // Has to run after the prepare, which fills in sqld and the column lengths. Data gets its
    // final size before any address is taken; a later resize would leave sqldata pointing to freed
    // memory.
    void Bind() {
        Data.resize(size_t(Out->sqld));
        for (int i = 0; i < Out->sqld; ++i) {
            // The two extra bytes are for the length that precedes a varying text and is not part
            // of sqllen: S with 40 characters needs 42 bytes.
            Data[size_t(i)].resize(size_t(Out->sqlvar[i].sqllen) + 2);
            Out->sqlvar[i].sqldata = Data[size_t(i)].data();
            Out->sqlvar[i].sqlind = &Nulls[size_t(i)];
        }
    }
    // What a caller does with the row: the text and the decimal taken out.
    void Read(std::string& s, int64_t& n) const {
        // Column 1 is varying text: a two-byte length, then the characters, with no terminating
        // zero. For row 1 of B_KEY the length is 15. Column 2 arrives as a 64-bit integer scaled
        // by 100, so 1.37 is read as 137.
        const XSQLVAR& v = Out->sqlvar[1];
        short len;
        std::memcpy(&len, v.sqldata, 2);
        s.assign(v.sqldata + 2, size_t(len));
        std::memcpy(&n, Out->sqlvar[2].sqldata, sizeof n);
    }
};

void SelectByKeyRefFb(benchmark::State& state) {
    auto& x = Get(db::Dialect::Firebird);
    FbRef fb(x->Params);
    isc_stmt_handle st = 0;
    isc_dsql_allocate_statement(fb.St, &fb.Db, &st);
    // Preparing needs a transaction, but the prepared statement outlives it. This one is committed
    // right away, and each iteration starts its own.
    isc_tr_handle tr = fb.Start();
    FbRow out(3);
    isc_dsql_prepare(fb.St, &tr, &st, 0, "select ID, S, N from B_KEY where ID = ?", 3, out.Out);
    isc_commit_transaction(fb.St, &tr);
    out.Bind();
    FbRow in(1);
    isc_dsql_describe_bind(fb.St, &st, 1, in.Out);
    ISC_INT64 key = 0;
    short keyNull = 0;
    // The parameter is described as a 64-bit integer whatever the column's type is, and the server
    // converts it. The added 1 declares that a null indicator is present. The address of key is
    // set once, so the loop only has to change the variable.
    in.Out->sqlvar[0].sqltype = SQL_INT64 | 1;
    in.Out->sqlvar[0].sqllen = sizeof key;
    in.Out->sqlvar[0].sqldata = reinterpret_cast<char*>(&key);
    in.Out->sqlvar[0].sqlind = &keyNull;
    std::string s;
    int64_t n = 0;
    int i = 0;
    for (auto _ : state) {
        key = i++ % kKeys + 1;
        tr = fb.Start();
        bool found = isc_dsql_execute(fb.St, &tr, &st, 1, in.Out) == 0 && isc_dsql_fetch(fb.St, &st, 1, out.Out) == 0;
        int32_t id = 0;
        if (found) {
            out.Read(s, n);
            // ID is a 32-bit integer column, so four bytes are copied out. Without a row id stays
            // 0, which is no valid key.
            std::memcpy(&id, out.Out->sqlvar[0].sqldata, sizeof id);
        }
        // DSQL_close ends the cursor but keeps the statement prepared; an open cursor would make
        // the next execute fail. DSQL_drop after the loop releases the statement itself.
        isc_dsql_free_statement(fb.St, &st, DSQL_close);
        isc_commit_transaction(fb.St, &tr);
        if (!Check(state, found && id == key, "wrong row"))
            break;
        benchmark::DoNotOptimize(s);
    }
    isc_dsql_free_statement(fb.St, &st, DSQL_drop);
}

void InsertRefFb(benchmark::State& state) {
    auto& x = Get(db::Dialect::Firebird);
    FbRef fb(x->Params);
    isc_stmt_handle st = 0;
    isc_dsql_allocate_statement(fb.St, &fb.Db, &st);
    isc_tr_handle tr = fb.Start();
    isc_dsql_prepare(fb.St, &tr, &st, 0, "insert into B_INS (ID, S, N) values (?, ?, ?)", 3, nullptr);
    isc_commit_transaction(fb.St, &tr);
    FbRow in(3);
    isc_dsql_describe_bind(fb.St, &st, 1, in.Out);
    ISC_INT64 id = 0, num = 0;
    char text[64];
    short nulls[3] = {};
    in.Out->sqlvar[0].sqltype = SQL_INT64 | 1;
    in.Out->sqlvar[0].sqllen = sizeof id;
    in.Out->sqlvar[0].sqldata = reinterpret_cast<char*>(&id);
    in.Out->sqlvar[1].sqltype = SQL_VARYING | 1;
    in.Out->sqlvar[1].sqldata = text;
    in.Out->sqlvar[2].sqltype = SQL_INT64 | 1;
    in.Out->sqlvar[2].sqllen = sizeof num;
    // Scale -2 makes the integer count hundredths: num = 250 is stored as 2.50, the same value as
    // the coefficient on the layer's side.
    in.Out->sqlvar[2].sqlscale = -2;
    in.Out->sqlvar[2].sqldata = reinterpret_cast<char*>(&num);
    // The indicators stay 0, meaning "not null", for the whole run.
    for (int k = 0; k < 3; ++k)
        in.Out->sqlvar[k].sqlind = &nulls[k];
    ResetInserts(state, db::Dialect::Firebird, -1);
    for (auto _ : state) {
        bool ok = true;
        tr = fb.Start();
        for (int i = 0; i < kInsertRows; ++i) {
            id = i;
            num = i;
            std::string s = "row " + std::to_string(i);
            short len = short(s.size());
            // Builds the varying format by hand: length first, then the characters. "row 999" puts
            // 7 into the first two bytes and its text after them, 9 of the 64 bytes in all; sqllen
            // is the 7 without the prefix.
            std::memcpy(text, &len, 2);
            std::memcpy(text + 2, s.data(), s.size());
            in.Out->sqlvar[1].sqllen = len;
            // The call stands before "&& ok", so every row is sent even after a failure, and one
            // failure keeps ok false until the end.
            ok = isc_dsql_execute(fb.St, &tr, &st, 1, in.Out) == 0 && ok;
        }
        ok = isc_commit_transaction(fb.St, &tr) == 0 && ok;
        state.PauseTiming();
        // After a failed insert the reset is not reached. The rows left over are removed by the
        // reset with which the next insert run begins.
        ok = Check(state, ok, "insert failed") && ResetInserts(state, db::Dialect::Firebird, kInsertRows);
        if (!ok)
            break; // an error ends the loop with the timing paused
        state.ResumeTiming();
    }
    isc_dsql_free_statement(fb.St, &st, DSQL_drop);
}

void ScanRefFb(benchmark::State& state) {
    auto& x = Get(db::Dialect::Firebird);
    FbRef fb(x->Params);
    isc_stmt_handle st = 0;
    isc_dsql_allocate_statement(fb.St, &fb.Db, &st);
    isc_tr_handle tr = fb.Start();
    FbRow out(3);
    isc_dsql_prepare(fb.St, &tr, &st, 0, "select ID, S, N from B_SCAN", 3, out.Out);
    isc_commit_transaction(fb.St, &tr);
    out.Bind();
    std::string s;
    int64_t n = 0;
    for (auto _ : state) {
        tr = fb.Start();
        int rows = 0;
        // The scan has no parameters, hence the null descriptor. Fetch returns nonzero both at the
        // end and on an error; the row count tells the two apart.
        if (isc_dsql_execute(fb.St, &tr, &st, 1, nullptr) == 0)
            for (; isc_dsql_fetch(fb.St, &st, 1, out.Out) == 0; ++rows)
                out.Read(s, n);
        isc_dsql_free_statement(fb.St, &st, DSQL_close);
        isc_commit_transaction(fb.St, &tr);
        if (!Check(state, rows == kScanRows, "short scan"))
            break;
    }
    isc_dsql_free_statement(fb.St, &st, DSQL_drop);
}

// ---- bare libpq

PGconn* PgOpen(benchmark::State& state) {
    auto& x = Get(db::Dialect::PostgreSQL);
    if (!x) {
        state.SkipWithError("server not running");
        return nullptr;
    }
    std::string port = std::to_string(x->Params.Port);
    // Two parallel arrays, each ended by a null pointer; an entry added to one needs its partner
    // in the other. The values are only borrowed, so the port string has to live until the connect
    // returns.
    const char* keys[] = {"host", "port", "dbname", "user", "client_encoding", nullptr};
    const char* values[] = {x->Params.Host.c_str(), port.c_str(), x->Params.Database.c_str(),
                            x->Params.User.c_str(), "WIN1252",    nullptr};
    return PQconnectdbParams(keys, values, 0);
}

void SelectByKeyRefPg(benchmark::State& state) {
    PGconn* c = PgOpen(state);
    if (!c)
        return;
    // The result of the prepare is released unread: if it failed, the first execution gives no
    // rows and the check reports it.
    PQclear(PQprepare(c, "s", "select ID, S, N from B_KEY where ID = $1", 0, nullptr));
    int i = 0;
    for (auto _ : state) {
        std::string key = std::to_string(i++ % kKeys + 1);
        const char* v[] = {key.c_str()};
        PGresult* r = PQexecPrepared(c, "s", 1, v, nullptr, nullptr, 0);
        // The order matters: the field is read only once exactly one row is known to exist.
        // Results come in text format, so the key is compared as text.
        const bool found = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 && key == PQgetvalue(r, 0, 0);
        std::string s = found ? PQgetvalue(r, 0, 1) : "";
        benchmark::DoNotOptimize(s);
        PQclear(r);
        if (!Check(state, found, "wrong row"))
            break;
    }
    PQfinish(c);
}

void InsertRefPg(benchmark::State& state) {
    PGconn* c = PgOpen(state);
    if (!c)
        return;
    PQclear(PQprepare(c, "i", "insert into B_INS (ID, S, N) values ($1, $2, $3)", 0, nullptr));
    ResetInserts(state, db::Dialect::PostgreSQL, -1);
    // Takes over the result, reads its status and frees it. It fits commands that return no rows:
    // BEGIN, the inserts and COMMIT.
    auto run = [&](PGresult* r) {
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        return ok;
    };
    for (auto _ : state) {
        bool ok = run(PQexec(c, "BEGIN"));
        for (int i = 0; i < kInsertRows; ++i) {
            std::string id = std::to_string(i), s = "row " + id,
                        n = std::to_string(i / 100) + "." + std::to_string(i % 100);
            const char* v[] = {id.c_str(), s.c_str(), n.c_str()};
            // The outcome of each insert must be kept: after an error PostgreSQL answers COMMIT by
            // rolling back, yet still with the status of a completed command.
            ok = run(PQexecPrepared(c, "i", 3, v, nullptr, nullptr, 0)) && ok;
        }
        ok = run(PQexec(c, "COMMIT")) && ok;
        state.PauseTiming();
        ok = Check(state, ok, "insert failed") && ResetInserts(state, db::Dialect::PostgreSQL, kInsertRows);
        if (!ok)
            break; // an error ends the loop with the timing paused
        state.ResumeTiming();
    }
    PQfinish(c);
}

void ScanRefPg(benchmark::State& state) {
    PGconn* c = PgOpen(state);
    if (!c)
        return;
    PQclear(PQprepare(c, "s", "select ID, S, N from B_SCAN", 0, nullptr));
    for (auto _ : state) {
        PGresult* r = PQexecPrepared(c, "s", 0, nullptr, nullptr, nullptr, 0);
        // A failed query has 0 rows, so it ends in the row check below with no status check of its
        // own.
        int rows = PQntuples(r);
        int64_t sum = 0;
        for (int i = 0; i < rows; ++i) {
            sum += std::strtoll(PQgetvalue(r, i, 0), nullptr, 10);
            std::string s = PQgetvalue(r, i, 1);
            benchmark::DoNotOptimize(s);
        }
        benchmark::DoNotOptimize(sum);
        PQclear(r);
        if (!Check(state, rows == kScanRows, "short scan"))
            break;
    }
    PQfinish(c);
}

// ---- bare Connector/C

MYSQL* MyOpen(benchmark::State& state) {
    auto& x = Get(db::Dialect::MariaDB);
    if (!x) {
        state.SkipWithError("server not running");
        return nullptr;
    }
    MYSQL* c = mysql_init(nullptr);
    // The character set has to be chosen before connecting, as it is part of the login. The server
    // then sends S as single bytes, as it was stored.
    mysql_options(c, MYSQL_SET_CHARSET_NAME, "latin1");
    mysql_real_connect(c, "localhost", x->Params.User.c_str(), x->Params.Password.c_str(), x->Params.Database.c_str(),
                       0, x->Params.Host.c_str(), CLIENT_FOUND_ROWS);
    return c;
}

void SelectByKeyRefMy(benchmark::State& state) {
    MYSQL* c = MyOpen(state);
    if (!c)
        return;
    const char* sql = "select ID, S, N from B_KEY where ID = ?";
    MYSQL_STMT* st = mysql_stmt_init(c);
    mysql_stmt_prepare(st, sql, std::strlen(sql));
    long long key = 0, id = 0;
    // Wide enough for the columns: S has at most 40 one-byte characters, and N as text at most 17,
    // with sign and point. The lengths come back in sl and nl, so no terminating zero is needed.
    char s[64], n[64];
    unsigned long sl = 0, nl = 0;
    MYSQL_BIND in{}, out[3]{};
    in.buffer_type = MYSQL_TYPE_LONGLONG;
    in.buffer = &key;
    out[0].buffer_type = MYSQL_TYPE_LONGLONG;
    out[0].buffer = &id;
    out[1].buffer_type = MYSQL_TYPE_STRING;
    out[1].buffer = s;
    out[1].buffer_length = sizeof s;
    out[1].length = &sl;
    out[2].buffer_type = MYSQL_TYPE_STRING;
    out[2].buffer = n;
    out[2].buffer_length = sizeof n;
    out[2].length = &nl;
    // Binding stores addresses, not values. Once before the loop is enough, because key, id and
    // the buffers stay where they are while their contents change.
    mysql_stmt_bind_param(st, &in);
    mysql_stmt_bind_result(st, out);
    int i = 0;
    for (auto _ : state) {
        key = i++ % kKeys + 1;
        // Storing the result brings it to the client completely before the fetch. Each step runs
        // only if the one before succeeded, and fetch returns 0 only for a row.
        const bool found = mysql_stmt_execute(st) == 0 && mysql_stmt_store_result(st) == 0 && mysql_stmt_fetch(st) == 0;
        std::string text(s, found ? sl : 0);
        benchmark::DoNotOptimize(text);
        mysql_stmt_free_result(st);
        if (!Check(state, found && id == key, "wrong row"))
            break;
    }
    mysql_stmt_close(st);
    mysql_close(c);
}

void InsertRefMy(benchmark::State& state) {
    MYSQL* c = MyOpen(state);
    if (!c)
        return;
    const char* sql = "insert into B_INS (ID, S, N) values (?, ?, ?)";
    MYSQL_STMT* st = mysql_stmt_init(c);
    mysql_stmt_prepare(st, sql, std::strlen(sql));
    ResetInserts(state, db::Dialect::MariaDB, -1);
    for (auto _ : state) {
        bool ok = mysql_query(c, "START TRANSACTION") == 0;
        for (int i = 0; i < kInsertRows; ++i) {
            long long id = i;
            std::string s = "row " + std::to_string(i), n = std::to_string(i / 100) + "." + std::to_string(i % 100);
            // Bound anew for every row, unlike in the select: id, s and n are locals of this pass,
            // so their addresses hold only until its end.
            MYSQL_BIND in[3]{};
            in[0].buffer_type = MYSQL_TYPE_LONGLONG;
            in[0].buffer = &id;
            in[1].buffer_type = MYSQL_TYPE_STRING;
            in[1].buffer = s.data();
            in[1].buffer_length = s.size();
            in[2].buffer_type = MYSQL_TYPE_NEWDECIMAL;
            in[2].buffer = n.data();
            in[2].buffer_length = n.size();
            ok = mysql_stmt_bind_param(st, in) == 0 && mysql_stmt_execute(st) == 0 && ok;
        }
        ok = mysql_query(c, "COMMIT") == 0 && ok;
        state.PauseTiming();
        ok = Check(state, ok, "insert failed") && ResetInserts(state, db::Dialect::MariaDB, kInsertRows);
        if (!ok)
            break; // an error ends the loop with the timing paused
        state.ResumeTiming();
    }
    mysql_stmt_close(st);
    mysql_close(c);
}

void ScanRefMy(benchmark::State& state) {
    MYSQL* c = MyOpen(state);
    if (!c)
        return;
    const char* sql = "select ID, S, N from B_SCAN";
    MYSQL_STMT* st = mysql_stmt_init(c);
    mysql_stmt_prepare(st, sql, std::strlen(sql));
    long long id = 0;
    char s[64], n[64];
    unsigned long sl = 0, nl = 0;
    MYSQL_BIND out[3]{};
    out[0].buffer_type = MYSQL_TYPE_LONGLONG;
    out[0].buffer = &id;
    out[1].buffer_type = MYSQL_TYPE_STRING;
    out[1].buffer = s;
    out[1].buffer_length = sizeof s;
    out[1].length = &sl;
    out[2].buffer_type = MYSQL_TYPE_STRING;
    out[2].buffer = n;
    out[2].buffer_length = sizeof n;
    out[2].length = &nl;
    mysql_stmt_bind_result(st, out);
    for (auto _ : state) {
        int rows = 0;
        // A failure in either call leaves rows at 0 and shows up as a short scan. The fetch loop
        // ends at the first nonzero result, be it the end of the data or an error.
        if (mysql_stmt_execute(st) == 0 && mysql_stmt_store_result(st) == 0)
            for (; mysql_stmt_fetch(st) == 0; ++rows) {
                std::string text(s, sl);
                benchmark::DoNotOptimize(text);
            }
        mysql_stmt_free_result(st);
        if (!Check(state, rows == kScanRows, "short scan"))
            break;
    }
    mysql_stmt_close(st);
    mysql_close(c);
}

using db::Dialect;

// Name replaces the generated name so that the two sides of a pair differ only in the last part,
// /kx or /ref. The layer's functions take the dialect as a captured argument; each client library
// has its own reference function.
BENCHMARK_CAPTURE(SelectByKeyKx, FirebirdSelectByKey, Dialect::Firebird)->Name("SelectByKeyKx/FirebirdSelectByKey/kx");
BENCHMARK(SelectByKeyRefFb)->Name("SelectByKeyKx/FirebirdSelectByKey/ref");
// The times of the insert and scan cases are for the whole batch: 5 ms for an insert iteration
// means 5 microseconds per row, including its share of the commit.
BENCHMARK_CAPTURE(InsertKx, FirebirdInsert1000, Dialect::Firebird)
    ->Name("InsertKx/FirebirdInsert1000/kx")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(InsertRefFb)->Name("InsertKx/FirebirdInsert1000/ref")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ScanKx, FirebirdScan100000, Dialect::Firebird)
    ->Name("ScanKx/FirebirdScan100000/kx")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ScanRefFb)->Name("ScanKx/FirebirdScan100000/ref")->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(SelectByKeyKx, PostgreSQLSelectByKey, Dialect::PostgreSQL)
    ->Name("SelectByKeyKx/PostgreSQLSelectByKey/kx");
BENCHMARK(SelectByKeyRefPg)->Name("SelectByKeyKx/PostgreSQLSelectByKey/ref");
BENCHMARK_CAPTURE(InsertKx, PostgreSQLInsert1000, Dialect::PostgreSQL)
    ->Name("InsertKx/PostgreSQLInsert1000/kx")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(InsertRefPg)->Name("InsertKx/PostgreSQLInsert1000/ref")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ScanKx, PostgreSQLScan100000, Dialect::PostgreSQL)
    ->Name("ScanKx/PostgreSQLScan100000/kx")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ScanRefPg)->Name("ScanKx/PostgreSQLScan100000/ref")->Unit(benchmark::kMillisecond);

// The reference for the MariaDB cases is Connector/C with prepared statements, so text and
// decimals are compared over the same kind of statement on both sides.
BENCHMARK_CAPTURE(SelectByKeyKx, MariaDBSelectByKey, Dialect::MariaDB)->Name("SelectByKeyKx/MariaDBSelectByKey/kx");
BENCHMARK(SelectByKeyRefMy)->Name("SelectByKeyKx/MariaDBSelectByKey/ref");
BENCHMARK_CAPTURE(InsertKx, MariaDBInsert1000, Dialect::MariaDB)
    ->Name("InsertKx/MariaDBInsert1000/kx")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(InsertRefMy)->Name("InsertKx/MariaDBInsert1000/ref")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ScanKx, MariaDBScan100000, Dialect::MariaDB)
    ->Name("ScanKx/MariaDBScan100000/kx")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ScanRefMy)->Name("ScanKx/MariaDBScan100000/ref")->Unit(benchmark::kMillisecond);

} // namespace
