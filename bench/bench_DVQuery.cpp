// The query model's SQL work beside the database work it causes, on embedded Firebird, for a
// generated definition the size of the address query (150 columns in three tables, 40 typed
// filters with values):
// - "RebuiltOpen/kx": the where clause, the select text and the parameters of a rebuilt
//   open (BuildWhere, ApplyWhere, the select text, SetFilterParams);
//   "RebuiltOpen/ref": the prepare of that select on the server;
// - "PooledObject/kx": taking an object from its pool and giving it back;
//   "PooledObject/ref": creating and freeing one.
#include "database/DVDBDBXProvider.h"
#include "database/DVDBObject.h"
#include "platform/db/Firebird.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <unistd.h>

namespace {

// A table is LFDNR plus 49 generated columns, N0 to N9 as integers and S10 to S48 as strings, so
// three tables give the 150.
constexpr int kColumns = 50, kIntColumns = 10;

// The first letter carries the type: Column(3) is "N3", Column(12) is "S12". The DDL, the
// definition and the filters take their names from here, and CreateFields reads the type back from
// that letter.
std::string Column(int i) {
    return i < kIntColumns ? "N" + std::to_string(i) : "S" + std::to_string(i);
}

const db::ConnectParams& Database() {
    static const db::ConnectParams params = [] {
        db::ConnectParams p;
        // The process id in the name keeps two runs at the same time off each other's database.
        p.Database = "/tmp/kxbenchdvq" + std::to_string(::getpid()) + ".fdb";
        p.User = "SYSDBA";
        db::FirebirdConnection::CreateDatabase(p, "WIN1252", true);
        auto c = db::CreateConnection(db::Dialect::Firebird);
        c->Open(p);
        for (const char* t : {"BQ_A", "BQ_B", "BQ_C"}) {
            std::string ddl = std::string("create table ") + t + " (LFDNR integer not null primary key";
            for (int i = 0; i < kColumns - 1; ++i)
                ddl += ", " + Column(i) + (i < kIntColumns ? " integer" : " varchar(40)");
            c->ExecuteDirect(ddl + ")");
        }
        return p;
    }();
    // Constructed after params, so destroyed before it at exit, which lets the destructor still
    // read the path. Declaring it first would turn that order round.
    static const struct Drop {
        ~Drop() {
            // An exception leaving a destructor at exit would end the process, so a failed drop is
            // swallowed.
            try {
                db::FirebirdConnection::DropDatabase(params);
            } catch (const std::exception&) {
            }
        }
    } drop;
    return params;
}

class TBenchObject : public TDVDBObject {
public:
    using TDVDBObject::TDVDBObject;

    void CreateFields() override {
        Query->Generate();
        for (const auto& table : Query->Tables)
            for (const auto& f : table->Fields) {
                vcl::TField* field;
                // LFDNR and the N columns fall to the integer branch. The size 40 matches the
                // varchar(40) of the table.
                if (f->FieldName[0] == 'S') {
                    field = new vcl::TStringField(nullptr);
                    field->SetSize(40);
                } else {
                    field = new vcl::TIntegerField(nullptr);
                }
                field->SetFieldName(f->OutputName);
                field->SetDataSet(ds);
            }
        LfdnrField = ds->FindField("LFDNR");
    }
    void CreateFilters() override {
        TDVDBObject::CreateFilters();
        // Filters F0 to F9 are integer, F10 to F39 string; even numbers go to table B, odd ones to
        // A. So i = 12 gives "F12" on B.S12. SetValues picks them out by the leading F.
        for (int i = 0; i < 40; ++i) {
            const std::string alias = i % 2 ? "A" : "B";
            if (i < kIntColumns)
                Filters->AddIntFilter(alias, Column(i), "F" + std::to_string(i));
            else
                Filters->AddStringFilter(alias, Column(i), 40, fqutTrimUpper, fputTrimUpper, "F" + std::to_string(i));
        }
    }
    TDVDBObject* NewEditable() override { return nullptr; }
    TDVDBObject* NewReadOnly() override { return nullptr; }
};

// The factory handed to GetPoolObject and also called directly. AfterConstruction is a separate
// step after new because a base constructor can't yet reach the overrides of TBenchObject.
TDVDBObject* MakeObject(TDVQuery* Query, TDVDBProvider* Provider, vcl::IPtr<IDVDBGenerator> Generator, bool ReadOnly) {
    auto* object = new TBenchObject(Query, Provider, Generator, ReadOnly);
    object->AfterConstruction();
    return object;
}

// The provider, the definition over the three tables and an object with its filters set.
struct Setup {
    Setup() {
        provider.SQLConnection()->SetDriverName("DevartInterBase");
        provider.SetDatabase(Database().Database);
        provider.SetUserName(Database().User);
        provider.Open();
        connection.SetDVDBProvider(&provider);
        query = new TDVQuery(nullptr, &connection);
        const char* tables[] = {"BQ_A", "BQ_B", "BQ_C"};
        const char* aliases[] = {"A", "B", "C"};
        for (int t = 0; t < 3; ++t) {
            TDVQueryTable* table = query->Tables.Add();
            table->TableName = tables[t];
            table->Aliasname = aliases[t];
            // The three tables have the same column names. The first has no prefix, B and C use
            // their alias.
            table->Prefix = t ? aliases[t] : "";
            table->Fields.Add("LFDNR")->PrimaryKey = true;
            for (int i = 0; i < kColumns - 1; ++i)
                table->Fields.Add(Column(i));
            // B and C hang on A by outer joins: A.N1 = B.LFDNR and A.N2 = C.LFDNR.
            if (t) {
                table->SelectType = stLeftOuterJoin;
                table->lonTable = "A";
                table->lonField = "N" + std::to_string(t);
                table->ronTable = aliases[t];
                table->ronField = "LFDNR";
            }
        }
    }
    // The body runs before the members are destroyed, so the pools are emptied while the
    // connection and provider still exist.
    ~Setup() { connection.ClearPools(); }

    // Declared before connection, which holds a pointer to it, so connection is destroyed first.
    TDVDBDBXProvider provider{nullptr};
    TDVMetaConnection connection{nullptr};
    TDVQuery* query;
};

void SetValues(TDVDBObject& object) {
    for (int i = 0; i < object.Filters->Count(); ++i) {
        TDVQueryFilterBaseItem* item = object.Filters->Items(i);
        // Only the filters added by TBenchObject have names starting with F. The index i is the
        // place in the whole list, so the value need not carry the same number as the filter's
        // name.
        if (item->Name()[0] != 'F')
            continue; // the standard filters stay empty
        if (auto* s = dynamic_cast<TDVQueryFilterStringItem*>(item))
            s->SetValue("Wert " + std::to_string(i));
        else if (auto* n = dynamic_cast<TDVQueryFilterIntItem*>(item))
            n->SetValue(i + 1);
    }
}

void RebuiltOpenKx(benchmark::State& state) {
    Setup setup;
    std::unique_ptr<TDVDBObject> object(MakeObject(setup.query, nullptr, nullptr, true));
    SetValues(*object);
    for (auto _ : state) {
        // The order matters: the clause is built and applied before the text is taken, and the
        // parameters are filled after SetSQL has given the query its statement. The values stay
        // the same, so each pass does the same work.
        object->BuildWhere();
        object->Slave->ApplyWhere();
        object->SelectQuery->SetSQL(object->Slave->SelectText());
        object->SetFilterParams(object->SelectQuery->Params);
        benchmark::DoNotOptimize(object->SelectQuery->Params->Count());
    }
}

void RebuiltOpenRef(benchmark::State& state) {
    Setup setup;
    std::unique_ptr<TDVDBObject> object(MakeObject(setup.query, nullptr, nullptr, true));
    SetValues(*object);
    // The text is built once outside the loop, so none of the work timed in RebuiltOpenKx counts
    // here.
    object->BuildWhere();
    object->Slave->ApplyWhere();
    object->SelectQuery->SetSQL(object->Slave->SelectText());
    for (auto _ : state) {
        // Dropping the prepared state first gives the next line a real prepare to do; the time of
        // both calls is measured.
        object->SelectQuery->SetPrepared(false);
        object->SelectQuery->SetPrepared(true);
    }
}

void PooledObjectKx(benchmark::State& state) {
    Setup setup;
    // One object is taken and given back before timing, so the loop starts with an object already
    // in the pool and its first pass doesn't pay for creation.
    TDVDBObject* first = GetPoolObject(MakeObject, setup.query, nullptr, nullptr, 0, false);
    DropPool(first);
    for (auto _ : state) {
        TDVDBObject* object = GetPoolObject(MakeObject, setup.query, nullptr, nullptr, 0, false);
        DropPool(object);
    }
}

void PooledObjectRef(benchmark::State& state) {
    Setup setup;
    for (auto _ : state) {
        // Same factory and arguments as the pooled case, but without the pool, so each pass pays
        // for the fields, the filters and the deletion.
        TDVDBObject* object = MakeObject(setup.query, nullptr, nullptr, false);
        delete object;
    }
}

// The names replace the function names because the ratio is formed from two results that agree up
// to "/kx" and "/ref".
BENCHMARK(RebuiltOpenKx)->Name("RebuiltOpen/kx");
BENCHMARK(RebuiltOpenRef)->Name("RebuiltOpen/ref");
BENCHMARK(PooledObjectKx)->Name("PooledObject/kx");
BENCHMARK(PooledObjectRef)->Name("PooledObject/ref");

} // namespace
