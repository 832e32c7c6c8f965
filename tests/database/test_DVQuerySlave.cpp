/*
 * Checks the SQL texts that a query slave and a record navigator build, on a scripted fake
 * connection, so no database is needed. Bound sets up the chain a slave depends on: connection
 * factory, opened provider, meta connection, query definition, select statement and at last Init.
 * The cases then change the slave or its definition, build the text with GenerateSelect or
 * SetOrderBy and compare it whole, blanks and commas included. Where a case changes Distinct or
 * the provider, it calls Init again, because Bound has already run it with the old values.
 */
#include "database/DVQuerySlave.h"

#include "database/DVDBDBXProvider.h"
#include "platform/db/Fake.h"
#include "tests/database/QueryDefinitions.h"
#include "tests/fixtures/CaseName.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace querytest;

namespace {

// Installs a connection factory for its own lifetime and empties it again at the end, so the fake
// does not leak into later tests.
struct FakeDriver {
    FakeDriver() {
        // The lambda holds its own reference to the script. Connections made here share it with
        // the test, which can then read from Script what was executed. Script has a default
        // initializer and so exists before this body runs.
        db::SetConnectionFactory([s = Script](db::Dialect) { return std::make_unique<db::FakeConnection>(s); });
    }
    ~FakeDriver() { db::SetConnectionFactory({}); }
    std::shared_ptr<db::FakeScript> Script = std::make_shared<db::FakeScript>();
};

// The call log definition prepared on a scripted provider, with a slave over a select
// statement (no data set fields: the texts are what these cases look at).
struct Bound {
    // The driver name stays "InterBase" for every kind. The dialect comes from SetDBaseType after
    // Open, so one fake driver serves the texts of four databases. The slave gets its definition
    // and its select statement before Init.
    explicit Bound(TDBaseType kind = dbtFirebird) {
        provider.SQLConnection()->SetDriverName("InterBase");
        provider.Open();
        provider.SetDBaseType(kind);
        AddMetaTables(connection);
        connection.SetDVDBProvider(&provider);
        query = AddKLWProtokoll(connection);
        select = provider.CreateQuery();
        slave.Query = query;
        slave.SelectQuery = select.get();
        slave.Init();
    }
    // The member order matters: the factory is in place before the provider opens, and on
    // destruction it goes last, after the slave, the statement, the connection and the provider.
    FakeDriver fake;
    TDVDBDBXProvider provider{nullptr};
    TDVMetaConnection connection{nullptr};
    TDVQuery* query;
    std::unique_ptr<TDVDBQuery> select;
    TDVQuerySlave slave;
};

// A First or Skip of 0 means no limit or no offset. A window goes into Prefix or into Suffix,
// depending on the kind, and the other text stays empty.
struct PagingCase {
    TDBaseType Kind;
    int64_t First, Skip;
    const char* Prefix; // after "select"
    const char* Suffix; // after the from clause
};

// The enumerator itself is the index, so the names must stand in the order of TDBaseType, starting
// at 0.
const char* KindName(TDBaseType kind) {
    static const char* const kinds[] = {"Firebird", "InterBase", "MySQL", "PostgreSQL"};
    return kinds[kind];
}

class SlavePaging : public testing::TestWithParam<PagingCase> {};

TEST_P(SlavePaging, WindowInTheFormOfTheDatabaseKind) {
    const PagingCase& c = GetParam();
    Bound b(c.Kind);
    b.query->Distinct = true;
    // Bound ran Init while Distinct was still false, so it runs again before the text is built.
    b.slave.Init();
    b.slave.FirstRows = c.First;
    b.slave.SkipRows = c.Skip;
    b.slave.GenerateSelect();
    EXPECT_EQ(b.select->GetSQL(), std::string("select") + c.Prefix + " distinct " + b.query->SelectCol() + " from " +
                                      b.query->SelectFrom() + c.Suffix);
}

// With First 10 and Skip 20, InterBase counts rows from 1 and names both ends: 20+1=21 to
// 20+10=30. MySQL puts the offset first, "limit 20, 10". For a skip without a limit both need an
// upper bound and get 2147483647, the largest signed 32-bit number, while Firebird and PostgreSQL
// can leave the count out.
INSTANTIATE_TEST_SUITE_P(
    Slave, SlavePaging,
    testing::Values(PagingCase{dbtFirebird, 10, 0, " first 10", ""}, PagingCase{dbtFirebird, 10, 20, " first 10 skip 20", ""},
                    PagingCase{dbtFirebird, 0, 5, " skip 5", ""}, PagingCase{dbtFirebird, 0, 0, "", ""},
                    PagingCase{dbtInterbase, 10, 0, "", " rows 10"}, PagingCase{dbtInterbase, 10, 20, "", " rows 21 to 30"},
                    PagingCase{dbtInterbase, 0, 5, "", " rows 6 to 2147483647"}, PagingCase{dbtInterbase, 0, 0, "", ""},
                    PagingCase{dbtMySQL, 10, 0, "", " limit 10"}, PagingCase{dbtMySQL, 10, 20, "", " limit 20, 10"},
                    PagingCase{dbtMySQL, 0, 5, "", " limit 5, 2147483647"}, PagingCase{dbtMySQL, 0, 0, "", ""},
                    PagingCase{dbtPostgreSQL, 10, 0, "", " limit 10"},
                    PagingCase{dbtPostgreSQL, 10, 20, "", " limit 10 offset 20"},
                    PagingCase{dbtPostgreSQL, 0, 5, "", " offset 5"}, PagingCase{dbtPostgreSQL, 0, 0, "", ""}),
    [](const testing::TestParamInfo<PagingCase>& info) {
        // Kind, First and Skip together differ in each case, which gives the unique names that
        // gtest demands.
        return testnames::Join(KindName(info.param.Kind), testnames::Number(info.param.First),
                               testnames::Number(info.param.Skip));
    });

// An empty parameter name falls back to the field name, giving :LFDNR, and the empty condition
// adds no stray "and". The conditions are only collected at first: Where() stays empty until
// ApplyWhere joins them.
TEST(Slave, WhereAndOrderComeBeforeThePagingSuffix) {
    Bound b(dbtPostgreSQL);
    b.slave.ClearWhere();
    b.slave.AddParamCondition("KLWPROTOKOLL", "LFDNR", "");
    b.slave.AddCondition("");
    b.slave.AddParamCondition("BEN", "LFDNR", "BENLFDNR");
    b.slave.AddFieldCondition("KLWPROTOKOLL", "ANRUFART", "='A'");
    EXPECT_EQ(b.slave.Where(), "");
    b.slave.ApplyWhere();
    b.slave.OrderBy = "KLWPROTOKOLL.DATUM";
    b.slave.FirstRows = 5;
    b.slave.GenerateSelect();
    EXPECT_EQ(b.select->GetSQL(), "select " + b.query->SelectCol() + " from " + b.query->SelectFrom() +
                                      " where KLWPROTOKOLL.LFDNR=:LFDNR and BEN.LFDNR=:BENLFDNR and "
                                      "KLWPROTOKOLL.ANRUFART='A' order by KLWPROTOKOLL.DATUM limit 5");
    // GenerateSelect also leaves the statement prepared, so it can be opened directly.
    EXPECT_TRUE(b.select->GetPrepared());
}

TEST(Slave, GenerateSelectWithoutStatementFailsItsAssertion) {
    Bound b;
    b.slave.SelectQuery = nullptr;
    try {
        b.slave.GenerateSelect();
        FAIL();
    } catch (const vcl::EAssertionFailed& e) {
        EXPECT_EQ(e.Message(), "GenerateSelect: Keine DVDBQuery!");
    }
}

// Text picks a string or an integer field. That decides whether the column is wrapped in UPPER and
// may take the collation.
struct OrderCase {
    const char* Name;
    TDBaseType Kind;
    const char* Field;
    bool Text, Descending;
    const char* Collation;
    const char* Expected;
};

class SlaveOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(SlaveOrder, EntriesBecomeSortExpressions) {
    const OrderCase& c = GetParam();
    Bound b(c.Kind);
    // An internal field brings its own sort expression. The comma inside 'a,b' and the one after
    // KUERZEL lie within quotes or parentheses, so just the last one separates two sort columns.
    TDVQueryInternalField quoted;
    quoted.FieldName = "clcQUOTED";
    quoted.OrderBy = "coalesce(BEN.KUERZEL, 'a,b') collate ISO8859_1, ADRESSEN.ORT";
    b.query->InternalFields.push_back(quoted);
    std::unique_ptr<vcl::TField> field;
    if (c.Text)
        field = std::make_unique<vcl::TStringField>(nullptr);
    else
        field = std::make_unique<vcl::TIntegerField>(nullptr);
    field->SetFieldName(c.Field);
    b.slave.SetOrderBy({{field.get(), c.Descending, c.Collation}});
    EXPECT_EQ(b.slave.OrderBy, c.Expected);
}

// Descending adds "desc" to each part of an internal expression, not just to the last. The
// collation appears for text on Firebird, is left out on PostgreSQL and is even cut out of the
// internal expression on MySQL. Field names match in any case, as "adrname2" shows, and an unknown
// name gives an empty text.
INSTANTIATE_TEST_SUITE_P(
    Slave, SlaveOrder,
    testing::Values(
        OrderCase{"TextUpperCased", dbtFirebird, "ADRNAME2", true, false, "", "UPPER(ADRESSEN.NAME2)"},
        OrderCase{"CollationOnFirebird", dbtFirebird, "adrname2", true, false, "DE_DE", "UPPER(ADRESSEN.NAME2) collate DE_DE"},
        OrderCase{"NoCollationOnPostgreSQL", dbtPostgreSQL, "ADRNAME2", true, true, "DE_DE", "UPPER(ADRESSEN.NAME2) desc"},
        OrderCase{"NumberDescending", dbtMySQL, "BENLFDNR", false, true, "DE_DE", "BEN.LFDNR desc"},
        OrderCase{"InternalDescending", dbtFirebird, "clcADRNAME", true, true, "",
                  "UPPER(ADRESSEN.NAME) desc, ADRESSEN.VORNAME desc"},
        OrderCase{"InternalCommaInQuotesAndParentheses", dbtFirebird, "clcQUOTED", true, true, "",
                  "coalesce(BEN.KUERZEL, 'a,b') collate ISO8859_1 desc, ADRESSEN.ORT desc"},
        OrderCase{"InternalWithoutCollateOnMySQL", dbtMySQL, "clcQUOTED", true, false, "",
                  "coalesce(BEN.KUERZEL, 'a,b'), ADRESSEN.ORT"},
        OrderCase{"UnknownName", dbtFirebird, "NOSUCH", true, false, "", ""}),
    [](const testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.Name); });

TEST(Slave, SeveralEntriesAreJoinedByCommas) {
    Bound b;
    vcl::TIntegerField key(nullptr);
    key.SetFieldName("LFDNR");
    vcl::TStringField name(nullptr);
    name.SetFieldName("clcADRNAME");
    // The entry without a field is skipped and leaves no empty place between commas. The
    // descending flag of the first entry does not spread to the second.
    b.slave.SetOrderBy({{&key, true, ""}, {nullptr, false, ""}, {&name, false, ""}});
    EXPECT_EQ(b.slave.OrderBy, "KLWPROTOKOLL.LFDNR desc,UPPER(ADRESSEN.NAME), ADRESSEN.VORNAME");
}

TEST(Slave, AKeyBeyond32BitsRaisesInsteadOfBeingCut) {
    Bound b;
    // 2^32 is 4294967296; cut to 32 bits it would be 0 and could fetch a wrong row. The range
    // error comes before any statement is executed, as the empty call list shows.
    EXPECT_THROW(b.slave.FetchRow("LFDNR", int64_t(1) << 32), vcl::ERangeError);
    EXPECT_TRUE(b.fake.Script->CallsOf(db::FakeOp::Execute).empty());
}

// Without a provider of its own the slave shares the statements of the definition, hence the equal
// pointers. With another provider, Init makes copies that carry the same SQL but run on that
// provider.
TEST(Slave, InitTakesTheDefinitionsStatementsOrOwnCopies) {
    Bound b;
    EXPECT_EQ(b.slave.UpdateQuery(), b.query->UpdateQuery());
    EXPECT_EQ(b.slave.Tables(1)->TableSelectQuery, b.query->Tables.GetItem(1)->TableSelectQuery.get());
    EXPECT_EQ(b.slave.TableCount(), 3);
    EXPECT_EQ(b.slave.KeyFieldName(), "LFDNR");
    EXPECT_FALSE(b.slave.KeyIsID());
    TDVDBDBXProvider own(nullptr);
    own.SQLConnection()->SetDriverName("InterBase");
    own.Open();
    b.slave.Provider = &own;
    b.slave.Init();
    ASSERT_NE(b.slave.UpdateQuery(), nullptr);
    EXPECT_NE(b.slave.UpdateQuery(), b.query->UpdateQuery());
    EXPECT_EQ(b.slave.UpdateQuery()->Provider, &own);
    EXPECT_EQ(b.slave.UpdateQuery()->GetSQL(), b.query->UpdateSQL());
    EXPECT_EQ(b.slave.Tables(2)->TableSelectQuery->Provider, &own);
    EXPECT_EQ(b.slave.Tables(2)->TableSelectQuery->GetSQL(), b.query->Tables.GetItem(2)->TableSelectSQL);
    // The local provider is destroyed before the slave in b. Going back to the shared statements
    // first keeps the slave from holding copies whose provider is gone.
    b.slave.Provider = nullptr;
    b.slave.Init();
}

TEST(SingleDS, TextsWithTheConditionInParentheses) {
    FakeDriver fake;
    TDVDBDBXProvider provider(nullptr);
    provider.SQLConnection()->SetDriverName("InterBase");
    provider.Open();
    TSQLSingleDS single;
    single.SetProvider(&provider);
    single.SetIDField("LFDNR");
    single.SetTable("ADRESSEN");
    // Table and ID field alone give no statement; the text appears once the key field is set.
    EXPECT_EQ(single.FirstQuery()->GetSQL(), "");
    single.SetKeyField("NR");
    EXPECT_EQ(single.FirstQuery()->GetSQL(),
              "select ADRESSEN.LFDNR from ADRESSEN  where NR=(select min(NR) from ADRESSEN )");
    // The condition stands twice: inside, to find the smallest or largest key among matching rows,
    // and outside, to restrict the row with that key. Without the parentheses "and" would bind
    // before "or", and rows with ART='L' would match whatever their NR.
    single.SetCondition("ART='K' or ART='L'");
    EXPECT_EQ(single.FirstQuery()->GetSQL(), "select ADRESSEN.LFDNR from ADRESSEN  where NR=(select min(NR) from "
                                             "ADRESSEN  where (ART='K' or ART='L')) and (ART='K' or ART='L')");
    EXPECT_EQ(single.PriorQuery()->GetSQL(), "select ADRESSEN.LFDNR from ADRESSEN  where NR=(select max(NR) from "
                                             "ADRESSEN  where NR<:NR  and (ART='K' or ART='L')) and (ART='K' or ART='L')");
    EXPECT_EQ(single.NextQuery()->GetSQL(), "select ADRESSEN.LFDNR from ADRESSEN  where NR=(select min(NR) from "
                                            "ADRESSEN  where NR>:NR  and (ART='K' or ART='L')) and (ART='K' or ART='L')");
    EXPECT_EQ(single.LastQuery()->GetSQL(), "select ADRESSEN.LFDNR from ADRESSEN  where NR=(select max(NR) from "
                                            "ADRESSEN  where (ART='K' or ART='L')) and (ART='K' or ART='L')");
    // The key field must differ from the ID field. The comparison ignores case, so "lfdnr"
    // collides with "LFDNR".
    try {
        single.SetKeyField("lfdnr");
        FAIL();
    } catch (const vcl::EAssertionFailed& e) {
        EXPECT_EQ(e.Message(), vcl::LoadResString(SDVIDKeyIdentical));
    }
}

} // namespace
