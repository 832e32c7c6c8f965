/*
 * Tests the model that describes a database's tables, fields and queries, and how it is compared
 * with the live schema. Model links a provider, a TDVMetaData and a connection, and its Reader
 * lambda supplies the list of live tables. CheckDatabase runs that Reader and then sets ExistsInDB
 * on the meta tables and TablesExist on the queries. Tables, procedures and queries enter the
 * connection's lists when they are constructed with it. The field, SQL type and modeller tests
 * need no connection.
 */
#include "database/DVMetaData.h"

#include "database/DVDBDBXProvider.h"
#include "database/DVQuery.h"
#include "tests/fixtures/CaseName.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A connection with two designed tables, a procedure and two query definitions, the second
// joining ADRESSEN twice (aliases K and L); the live schema is a scripted list of tables.
struct Model {
    // The Reader keeps the address of this Model, so a Model must not be copied or moved: the
    // copy's Reader would still count and list for the original.
    Model() {
        data.Reader = [this](TDVDBProvider*, TDVMDIstData* live) {
            ++reads;
            for (const std::string& name : tables)
                live->Tables()->Add(name);
        };
        data.DVDBProvider = &provider;
        connection.SetDVMetaData(&data);
        auto* adressen = new TDVMetaTable(nullptr, &connection);
        adressen->TableName = "ADRESSEN";
        adressen->Fields.Add("LFDNR", dvftInteger);
        adressen->Fields.Add("NAME2", dvftVarchar, 40);
        auto* protokoll = new TDVMetaTable(nullptr, &connection);
        protokoll->TableName = "KLWPROTOKOLL";
        protokoll->Fields.Add("LFDNR", dvftInteger);
        new TDVMetaProcedure(nullptr, &connection);

        log = new TDVQuery(nullptr, &connection);
        // The call log table gets a NAME2 too, so the marking test can show that a column of the
        // same name in another table is left alone.
        AddTable(*log, "KLWPROTOKOLL", "", {"LFDNR", "NAME2"});
        AddTable(*log, "ADRESSEN", "", {"LFDNR", "NAME2"});
        twice = new TDVQuery(nullptr, &connection);
        AddTable(*twice, "ADRESSEN", "K", {"LFDNR", "NAME2"});
        AddTable(*twice, "adressen", "L", {"NAME2"});
        AddTable(*twice, "BENUTZER", "", {"NAME2"});
    }

    static void AddTable(TDVQuery& query, const char* name, const char* alias, std::vector<std::string> fields) {
        TDVQueryTable* table = query.Tables.Add();
        table->TableName = name;
        table->Aliasname = alias;
        for (const std::string& f : fields)
            table->Fields.Add(f);
    }

    // Members are destroyed in reverse order: the connection goes first, while the data and
    // provider it was given still exist.
    TDVDBDBXProvider provider{nullptr};
    int reads = 0;
    std::vector<std::string> tables{"ADRESSEN", "klwprotokoll"};
    TDVMetaData data{nullptr};
    TDVMetaConnection connection{nullptr};
    TDVQuery* log;
    TDVQuery* twice;
};

TEST(MetaConnection, ChecksTheDatabaseOnceAndFlagsFollowTheFirstReading) {
    Model m;
    m.connection.CheckDatabase();
    // With the list now empty, a second reading would raise reads to 2; it stays at 1 and the
    // flags keep the state of the first list.
    m.tables = {};
    m.connection.CheckDatabase();
    EXPECT_EQ(m.reads, 1);
    EXPECT_TRUE(m.connection.FindTable("ADRESSEN")->ExistsInDB);
    EXPECT_TRUE(m.connection.FindTable("KLWPROTOKOLL")->ExistsInDB);
    EXPECT_TRUE(m.log->TablesExist);
    // BENUTZER is missing although the first two tables exist.
    EXPECT_FALSE(m.twice->TablesExist);
}

TEST(MetaConnection, AQueryWithoutTablesStaysUsable) {
    Model m;
    auto* empty = new TDVQuery(nullptr, &m.connection);
    // Starts from false, so that true can come only from the check: having no tables, the query
    // has none that could be missing.
    empty->TablesExist = false;
    m.connection.CheckDatabase();
    EXPECT_TRUE(empty->TablesExist);
}

TEST(MetaConnection, WithoutMetaDataOrProviderTheCheckRaisesAndALaterReadTriesAgain) {
    Model m;
    TDVMetaConnection bare(nullptr);
    try {
        bare.CheckDatabase();
        FAIL();
    } catch (const vcl::Exception& e) {
        EXPECT_EQ(e.Message(), "Kein DVMetaData Verbindung!");
    }
    m.data.DVDBProvider = nullptr;
    m.data.Reader = nullptr;
    TDVMetaData unread(nullptr);
    // The Reader is set, so the missing provider alone must raise, and the failed reading must
    // leave IsRead false.
    unread.Reader = [&](TDVDBProvider*, TDVMDIstData* live) { live->Tables()->Add("X"); };
    try {
        unread.ReadActual();
        FAIL();
    } catch (const vcl::Exception& e) {
        EXPECT_EQ(e.Message(), "DVDBProvider fehlt!");
    }
    EXPECT_FALSE(unread.IsRead());
}

TEST(MetaConnection, MarksAQueryColumnUnderEveryAliasAndOccurrence) {
    Model m;
    // Both names are spelled unlike the definitions. Three places match: ADRESSEN as K and as L in
    // twice, and the second table of log.
    m.connection.MarkQueryFieldsMissing("Adressen", "name2");
    EXPECT_TRUE(m.twice->Tables.GetItem(0)->Fields.FindField("NAME2")->MissingInDB);
    EXPECT_TRUE(m.twice->Tables.GetItem(1)->Fields.FindField("NAME2")->MissingInDB);
    EXPECT_TRUE(m.log->Tables.GetItem(1)->Fields.FindField("NAME2")->MissingInDB);
    // Other tables keep their column; the meta table is marked by MarkFieldMissing only.
    EXPECT_FALSE(m.log->Tables.GetItem(0)->Fields.FindField("NAME2")->MissingInDB);
    EXPECT_FALSE(m.twice->Tables.GetItem(2)->Fields.FindField("NAME2")->MissingInDB);
    EXPECT_FALSE(m.connection.FindTable("ADRESSEN")->Fields.FindField("NAME2")->MissingInDB);
    m.connection.MarkFieldMissing("adressen", "Name2");
    // An unknown table or column is passed over without an exception.
    m.connection.MarkFieldMissing("NOTABLE", "NAME2");
    m.connection.MarkFieldMissing("ADRESSEN", "NOCOLUMN");
    EXPECT_TRUE(m.connection.FindTable("ADRESSEN")->Fields.FindField("NAME2")->MissingInDB);
}

TEST(MetaConnection, FindTableGivesTheFirstRegisteredOfTwoSameNames) {
    Model m;
    auto* second = new TDVMetaTable(nullptr, &m.connection);
    second->TableName = "adressen";
    // Both names match when case is ignored; the table at index 0 wins because it was registered
    // first.
    EXPECT_EQ(m.connection.FindTable("Adressen"), m.connection.Tables(0));
    EXPECT_EQ(m.connection.FindTable("NONE"), nullptr);
}

TEST(MetaConnection, RegistrationMovesBetweenConnectionsAndEndsWithTheChild) {
    Model m;
    TDVMetaConnection other(nullptr);
    TDVMetaTable* table = m.connection.Tables(1);
    table->SetMetaConnection(&other);
    EXPECT_EQ(m.connection.TableCount(), 1);
    ASSERT_EQ(other.TableCount(), 1);
    EXPECT_EQ(table->MetaConnection(), &other);
    // The destructor takes the query out of the list, so twice moves up from index 1 to 0. m.log
    // dangles from here on.
    delete m.log;
    EXPECT_EQ(m.connection.QueryCount(), 1);
    EXPECT_EQ(m.connection.Queries(0), m.twice);
    // A child owned by another component still goes with the connection that frees it.
    vcl::TComponent owner(nullptr);
    new TDVMetaProcedure(&owner, &other);
    EXPECT_EQ(other.ProcedureCount(), 1);
}

TEST(MetaConnection, ClearsTheProviderReferenceWhenTheProviderGoes) {
    TDVMetaConnection connection(nullptr);
    auto data = std::make_unique<TDVMetaData>(nullptr);
    connection.SetDVMetaData(data.get());
    // The connection outlives the data here, so its pointer must become null or it would be left
    // dangling.
    data.reset();
    EXPECT_EQ(connection.DVMetaData(), nullptr);
}

TEST(MetaConnection, ClearPoolsFreesThePooledObjectsOfEveryQuery) {
    Model m;
    struct Counted : vcl::TObject {
        explicit Counted(int& n) : Count(n) { ++Count; }
        ~Counted() override { --Count; }
        int& Count;
    };
    // alive is declared after m and so ends before it; a Counted freed only with m would write to
    // an int that is gone.
    int alive = 0;
    EXPECT_TRUE(m.log->PutToPool(0, new Counted(alive), false));
    // Pools 0 and 4 are the lowest and highest, and the two calls differ in the last argument, so
    // clearing must reach across pools and both kinds.
    EXPECT_TRUE(m.twice->PutToPool(4, new Counted(alive), true));
    m.connection.ClearPools();
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(m.log->TakeFromPool(0, false), nullptr);
}

TEST(MetaFields, RenamingMovesTheIndexEntry) {
    TDVMTFields fields;
    TDVMTField* f = fields.Add("NAME", dvftVarchar, 40);
    fields.Add("ORT", dvftVarchar, 40);
    f->SetFieldname("NAME1");
    EXPECT_EQ(fields.FindField("name"), nullptr);
    EXPECT_EQ(fields.FindField("Name1"), f);
    TDVMTField* twin = fields.Add("NAME1", dvftInteger);
    EXPECT_EQ(fields.FindField("NAME1"), f);
    // Deleting f must hand the index entry NAME1 over to twin instead of dropping it. f is invalid
    // afterwards.
    fields.Delete(0);
    EXPECT_EQ(fields.FindField("NAME1"), twin);
}

TEST(MetaFields, AssignCopiesTheMissingMarkAndStampsTheChange) {
    TDVMTField source;
    source.SetFieldname("DATUM");
    source.Fieldtype = dvftTimestamp;
    source.Verwendungszweck = vzDateTime;
    source.MissingInDB = true;
    // An old stamp: the copy must get a greater one, so this value is not taken over as the other
    // members are.
    source.Geaendert = 1.0;
    TDVMTField copy;
    copy.Assign(source);
    EXPECT_EQ(copy.Fieldname(), "DATUM");
    EXPECT_EQ(copy.Verwendungszweck, vzDateTime);
    EXPECT_TRUE(copy.MissingInDB);
    EXPECT_GT(copy.Geaendert, 1.0);
    EXPECT_EQ(copy.DisplayName(), "DATUM timestamp");
}

struct SqlTypeCase {
    TDVFieldTypes Type;
    int32_t Size, Precision, Scale;
    const char* Firebird;
    const char* PostgreSQL;
    const char* MySQL;
};

class SqlTypes : public testing::TestWithParam<SqlTypeCase> {};

TEST_P(SqlTypes, PerDatabaseKind) {
    const SqlTypeCase& c = GetParam();
    TDVMTField f;
    f.Fieldtype = c.Type;
    f.Size = c.Size;
    f.Precision = c.Precision;
    f.Scale = c.Scale;
    EXPECT_EQ(f.GetSQLType(dbtFirebird), c.Firebird);
    EXPECT_EQ(f.GetSQLType(dbtInterbase), c.Firebird);
    EXPECT_EQ(f.GetSQLType(dbtPostgreSQL), c.PostgreSQL);
    EXPECT_EQ(f.GetSQLType(dbtMySQL), c.MySQL);
}

// Only the blob and memo types differ between the databases: a memo is blob sub_type 1, text or
// longtext. Numbers appear in the text, so decimal with 15 and 2 gives decimal(15,2).
INSTANTIATE_TEST_SUITE_P(
    MetaFields, SqlTypes,
    testing::Values(SqlTypeCase{dvftNone, 0, 0, 0, "-", "-", "-"},
                    SqlTypeCase{dvftBlob, 0, 0, 0, "blob", "bytea", "longblob"},
                    SqlTypeCase{dvftChar, 3, 0, 0, "char(3)", "char(3)", "char(3)"},
                    SqlTypeCase{dvftDate, 0, 0, 0, "date", "date", "date"},
                    SqlTypeCase{dvftDecimal, 0, 15, 2, "decimal(15,2)", "decimal(15,2)", "decimal(15,2)"},
                    SqlTypeCase{dvftDouble, 0, 0, 0, "double precision", "double precision", "double precision"},
                    SqlTypeCase{dvftFloat, 0, 0, 0, "float", "float", "float"},
                    SqlTypeCase{dvftInteger, 0, 0, 0, "integer", "integer", "integer"},
                    SqlTypeCase{dvftMemo, 0, 0, 0, "blob sub_type 1", "text", "longtext"},
                    SqlTypeCase{dvftNumeric, 0, 15, 6, "numeric(15,6)", "numeric(15,6)", "numeric(15,6)"},
                    SqlTypeCase{dvftSmallint, 0, 0, 0, "smallint", "smallint", "smallint"},
                    SqlTypeCase{dvftTime, 0, 0, 0, "time", "time", "time"},
                    SqlTypeCase{dvftTimestamp, 0, 0, 0, "timestamp", "timestamp", "timestamp"},
                    SqlTypeCase{dvftVarchar, 25, 0, 0, "varchar(25)", "varchar(25)", "varchar(25)"},
                    SqlTypeCase{dvftBoolean, 0, 0, 0, "tinyint(1)", "tinyint(1)", "tinyint(1)"},
                    SqlTypeCase{dvftBigInt, 0, 0, 0, "bigint", "bigint", "bigint"}),
    [](const testing::TestParamInfo<SqlTypeCase>& info) {
        // Test names must be unique within the suite, so two cases may not have the same Firebird
        // text.
        return testnames::Text(info.param.Firebird);
    });

TEST(ObjModeller, DefaultsAndItemCaption) {
    vcl::TComponent owner(nullptr);
    // The owner is named before the modeller is made, because the prefix is built from that name
    // plus .dvq; without an owner dmDB takes its place.
    owner.SetName("dmVZBL");
    auto* modeller = new TDVDBObjModeller(&owner);
    EXPECT_EQ(modeller->DefQueryPrefix, "dmVZBL.dvq");
    EXPECT_EQ(TDVDBObjModeller(nullptr).DefQueryPrefix, "dmDB.dvq");
    TDVDBObjModellerItem item;
    item.StarterKlasse = "TAdressen";
    item.ModellQuery = "dvqAdressen";
    EXPECT_EQ(item.DisplayName(), "TAdressen (dvqAdressen)");
}

} // namespace
