// The framework's statement wrapper beside the bare access family it wraps, on embedded
// Firebird: "<case>/kx" runs through TDVDBQuery (tracing off), "<case>/ref" through the
// family's own data set on the same connection, with the same reads of every row.
#include "database/DVDBDBXProvider.h"
#include "database/DVDBUniProvider.h"
#include "platform/db/Firebird.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <unistd.h>

namespace {

// Keys run from 1 to kKeys. EmptyInserts expects exactly kInsertRows rows, so the insert loops and
// that check must use the same constant.
constexpr int kKeys = 1000, kInsertRows = 1000;

const db::ConnectParams& Database() {
    // Runs once, on the first call, which OpenProvider makes before any loop starts, so the
    // creation isn't timed.
    static const db::ConnectParams params = [] {
        db::ConnectParams p;
        p.Database = "/tmp/kxbenchdv" + std::to_string(::getpid()) + ".fdb";
        p.User = "SYSDBA";
        db::FirebirdConnection::CreateDatabase(p, "WIN1252", true);
        auto c = db::CreateConnection(db::Dialect::Firebird);
        c->Open(p);
        c->ExecuteDirect("create table B_KEY (ID integer not null primary key, S varchar(40), N numeric(15,2))");
        // Has no primary key, unlike B_KEY, so the inserts measured have no index to maintain.
        c->ExecuteDirect("create table B_INS (ID integer not null, S varchar(40), N numeric(15,2))");
        c->Begin();
        // The binds below go by position from 0, in the order :ID, :S, :N.
        auto ins = c->Prepare("insert into B_KEY (ID, S, N) values (:ID, :S, :N)");
        for (int i = 1; i <= kKeys; ++i) {
            ins->Bind(size_t(0), i);
            ins->Bind(size_t(1), "row " + std::to_string(i));
            // Two decimal places, as in numeric(15,2): row 1 holds 1.37 and row 1000 holds
            // 1370.00.
            ins->Bind(size_t(2), db::Decimal::FromCoefficient(i * 137, 2));
            ins->Execute();
        }
        c->Commit();
        return p;
    }();
    // The scratch file goes when the run ends.
    static const struct Drop {
        // drop is constructed after params and so destroyed before it, which keeps the path
        // readable here. Exceptions are caught because one leaving a destructor would end the
        // process.
        ~Drop() {
            try {
                db::FirebirdConnection::DropDatabase(params);
            } catch (const std::exception&) {
            }
        }
    } drop;
    return params;
}

enum class Family { DBX, Uni };

// Gives each benchmark a provider and connection of its own. The families differ only in the class
// and the driver name; database, user and opening go through the common base.
std::unique_ptr<TDVDBProvider> OpenProvider(Family family) {
    std::unique_ptr<TDVDBProvider> p;
    if (family == Family::DBX) {
        auto dbx = std::make_unique<TDVDBDBXProvider>(nullptr);
        // Set through the concrete type, before the pointer moves to the base type and before
        // Open.
        dbx->SQLConnection()->SetDriverName("DevartInterBase");
        p = std::move(dbx);
    } else {
        p = std::make_unique<TDVDBUniProvider>(nullptr);
    }
    p->SetDatabase(Database().Database);
    p->SetUserName(Database().User);
    p->Open();
    return p;
}

// The bare family's statement on the provider's own connection.
struct BareStatement {
    // The provider must be one of the two kinds OpenProvider makes, as the second branch takes
    // whatever isn't DBX to be Uni. It must also outlive this object, which works on its
    // connection.
    BareStatement(TDVDBProvider& provider, const std::string& sql) {
        if (auto* dbx = dynamic_cast<TDVDBDBXProvider*>(&provider)) {
            Dbx = std::make_unique<db::TSQLDataSet>(nullptr);
            Dbx->SetSQLConnection(dbx->SQLConnection());
            Dbx->SetGetMetadata(false);
            Dbx->SetCommandText(sql);
            // Prepared once here, outside the timed loops, as the wrapper's statement is with
            // SetPrepared(true).
            Dbx->SetPrepared(true);
            DataSet = Dbx.get();
            Params = Dbx->Params();
        } else {
            auto* uni = dynamic_cast<TDVDBUniProvider*>(&provider);
            Uni = std::make_unique<db::TUniQuery>(nullptr);
            Uni->SetConnection(uni->UniConnection());
            // The provider's own transaction, so that StartTransaction and Commit on the provider
            // also cover what this statement inserts.
            Uni->SetUpdateTransaction(uni->UniTransaction());
            Uni->SetUniDirectional(true);
            Uni->SetReadOnly(true);
            Uni->SQL()->SetText(sql);
            DataSet = Uni.get();
            Params = Uni->Params();
        }
    }
    // Gives the number of affected rows for both families, which the insert loop checks against 1.
    int32_t Exec() {
        if (Dbx)
            return Dbx->ExecSQL();
        Uni->Execute();
        return Uni->RowsAffected();
    }
    // Exactly one of these two is set, and it owns the data set.
    std::unique_ptr<db::TSQLDataSet> Dbx;
    std::unique_ptr<db::TUniQuery> Uni;
    // Points into the data set owned above, as Params does, so the loops can work without asking
    // for the family.
    vcl::TDataSet* DataSet = nullptr;
    vcl::TParams* Params = nullptr;
};

// Reads the row as a caller does; false when the key was not found.
bool ReadRow(vcl::TDataSet& ds, std::string& s, vcl::TBcd& n) {
    // At the end right after opening means that the select found no row.
    if (ds.Eof())
        return false;
    // Columns 1 and 2 are S and N. Both sides read them through this function, so the conversions
    // cost the same in each.
    s = ds.Fields()->Fields(1)->AsString();
    n = ds.Fields()->Fields(2)->AsBCD();
    return true;
}

void SelectByKeyKx(benchmark::State& state, Family family) {
    auto provider = OpenProvider(family);
    auto q = provider->CreateQuery("select ID, S, N from B_KEY where ID = :ID");
    q->SetPrepared(true);
    std::string s;
    vcl::TBcd n;
    int key = 0;
    for (auto _ : state) {
        // Runs through 1 to 1000 and then starts at 1 again: key 999 gives 1000, key 1000 gives 1.
        // Each value is a key that Database() inserted.
        q->Params->Items(0)->SetAsInteger(key++ % kKeys + 1);
        q->Open();
        if (!ReadRow(*q->DataSet, s, n))
            state.SkipWithError("key not found");
        // Closed in each pass, so the next one opens the query anew with its new key.
        q->DataSet->Close();
        benchmark::DoNotOptimize(s);
    }
}

void SelectByKeyRef(benchmark::State& state, Family family) {
    auto provider = OpenProvider(family);
    // Prepares nothing of the wrapper: the same select on the same kind of connection, with the
    // loop below matching SelectByKeyKx step by step.
    BareStatement q(*provider, "select ID, S, N from B_KEY where ID = :ID");
    std::string s;
    vcl::TBcd n;
    int key = 0;
    for (auto _ : state) {
        q.Params->Items(0)->SetAsInteger(key++ % kKeys + 1);
        q.DataSet->Open();
        if (!ReadRow(*q.DataSet, s, n))
            state.SkipWithError("key not found");
        q.DataSet->Close();
        benchmark::DoNotOptimize(s);
    }
}

// Outside the timing: the run's rows are there, then gone with what they left behind (the
// count after the delete collects Firebird's old record versions), so that every run of
// either side starts on the same table.
bool EmptyInserts(benchmark::State& state, TDVDBProvider& provider) {
    // The count of deleted rows also shows whether the timed loop inserted them all.
    if (provider.ExecSQL("delete from B_INS") != kInsertRows) {
        state.SkipWithError("rows missing");
        return false;
    }
    auto count = provider.CreateQuery("select count(*) as N from B_INS");
    count->Open();
    const bool empty = count->DataSet->FieldByName("N")->AsInteger() == 0;
    count->DataSet->Close();
    if (!empty)
        state.SkipWithError("rows left");
    return empty;
}

void Insert1000Kx(benchmark::State& state, Family family) {
    auto provider = OpenProvider(family);
    auto q = provider->CreateQuery("insert into B_INS (ID, S, N) values (:ID, :S, :N)");
    // Prepared before the loop, so a pass times the binding and executing of 1000 rows and the
    // commit.
    q->SetPrepared(true);
    for (auto _ : state) {
        // A failure is only noted, so the loop still reaches the commit and the error is reported
        // outside the transaction.
        bool ok = true;
        provider->StartTransaction();
        for (int i = 0; i < kInsertRows; ++i) {
            q->Params->Items(0)->SetAsInteger(i);
            q->Params->Items(1)->SetAsString("row " + std::to_string(i));
            // The row number as hundredths: i = 250 is stored as 2.50.
            BcdToParam(q->Params->Items(2), vcl::TBcd::FromCoefficient(i, 2));
            if (q->ExecSQLRetry(lhRaise) != 1)
                ok = false;
        }
        provider->Commit();
        state.PauseTiming();
        if (!ok) {
            state.SkipWithError("row not inserted");
            break;
        }
        if (!EmptyInserts(state, *provider))
            break; // an error ends the loop with the timing paused
        state.ResumeTiming();
    }
}

void Insert1000Ref(benchmark::State& state, Family family) {
    auto provider = OpenProvider(family);
    BareStatement q(*provider, "insert into B_INS (ID, S, N) values (:ID, :S, :N)");
    for (auto _ : state) {
        bool ok = true;
        // Started through the provider, as in Insert1000Kx, so the two differ only in how the
        // statement is bound and executed.
        provider->StartTransaction();
        for (int i = 0; i < kInsertRows; ++i) {
            q.Params->Items(0)->SetAsInteger(i);
            q.Params->Items(1)->SetAsString("row " + std::to_string(i));
            BcdToParam(q.Params->Items(2), vcl::TBcd::FromCoefficient(i, 2));
            // The bare execution, in place of the wrapper's ExecSQLRetry; it too must report one
            // row.
            if (q.Exec() != 1)
                ok = false;
        }
        provider->Commit();
        state.PauseTiming();
        if (!ok) {
            state.SkipWithError("row not inserted");
            break;
        }
        if (!EmptyInserts(state, *provider))
            break; // an error ends the loop with the timing paused
        state.ResumeTiming();
    }
}

// Each function is registered once per family, with the family as the captured argument. The name
// up to the last slash is equal for kx and ref, so each family gets its own ratio.
BENCHMARK_CAPTURE(SelectByKeyKx, DBX, Family::DBX)->Name("DVDBQuery/DBXSelectByKey/kx");
BENCHMARK_CAPTURE(SelectByKeyRef, DBX, Family::DBX)->Name("DVDBQuery/DBXSelectByKey/ref");
BENCHMARK_CAPTURE(SelectByKeyKx, Uni, Family::Uni)->Name("DVDBQuery/UniSelectByKey/kx");
BENCHMARK_CAPTURE(SelectByKeyRef, Uni, Family::Uni)->Name("DVDBQuery/UniSelectByKey/ref");
// In milliseconds, because one pass covers 1000 rows.
BENCHMARK_CAPTURE(Insert1000Kx, DBX, Family::DBX)->Name("DVDBQuery/DBXInsert1000/kx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Insert1000Ref, DBX, Family::DBX)->Name("DVDBQuery/DBXInsert1000/ref")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Insert1000Kx, Uni, Family::Uni)->Name("DVDBQuery/UniInsert1000/kx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Insert1000Ref, Uni, Family::Uni)->Name("DVDBQuery/UniInsert1000/ref")->Unit(benchmark::kMillisecond);

} // namespace
