/*
 * Tests how a query definition becomes SQL and how its statements and pooled objects are handled.
 * Generate goes through the tables and fields, assigns output names and builds the select list,
 * the from part and the by-key, insert, update, delete and lock texts, which Prepare turns into
 * statements on the connection's provider. LinkMetaFields ties fields to the meta tables, and
 * FullTextSQL builds search conditions in the provider's dialect. Whole texts are compared down to
 * the blanks. A scripted fake driver takes the place of a database.
 */
#include "database/DVQuery.h"

#include "database/DVDBDBXProvider.h"
#include "platform/db/Fake.h"
#include "tests/database/QueryDefinitions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace querytest;

namespace {

// Each table's part ends in a blank, and the next one opens with a comma, hence the spacing before
// ADRESSEN. Joined columns carry prefixed output names: ADR and NAME2 give ADRNAME2.
const char* const CallLogSelectCol =
    "KLWPROTOKOLL.LFDNR, KLWPROTOKOLL.ANRUFART, KLWPROTOKOLL.DATUM, KLWPROTOKOLL.DAUER, KLWPROTOKOLL.RUFNUMMER, "
    "KLWPROTOKOLL.NAME, KLWPROTOKOLL.ZUGEORDNET, KLWPROTOKOLL.ADRESSENLFDNR, KLWPROTOKOLL.BENUTZERLFDNR, "
    "KLWPROTOKOLL.BEMERKUNG, KLWPROTOKOLL.KONTAKTANGELEGT, KLWPROTOKOLL.ANGELEGTAM, KLWPROTOKOLL.GEAENDERTAM, "
    "KLWPROTOKOLL.GEAENDERTVON , ADRESSEN.LFDNR ADRLFDNR, ADRESSEN.NR ADRNR, ADRESSEN.VORNAME ADRVORNAME, "
    "ADRESSEN.NAME ADRNAME, ADRESSEN.NAME2 ADRNAME2, ADRESSEN.ORT ADRORT , BEN.LFDNR BENLFDNR, "
    "BEN.KUERZEL BENKUERZEL ";
const char* const CallLogSelectFrom = "KLWPROTOKOLL left outer join ADRESSEN on KLWPROTOKOLL.ADRESSENLFDNR=ADRESSEN.LFDNR "
                                      "left outer join BENUTZER BEN on KLWPROTOKOLL.BENUTZERLFDNR=BEN.LFDNR ";
const char* const CallLogColumns = "LFDNR, ANRUFART, DATUM, DAUER, RUFNUMMER, NAME, ZUGEORDNET, ADRESSENLFDNR, "
                                   "BENUTZERLFDNR, BEMERKUNG, KONTAKTANGELEGT, ANGELEGTAM, GEAENDERTAM, GEAENDERTVON";

struct CallLog {
    CallLog() {
        AddMetaTables(connection);
        query = AddKLWProtokoll(connection);
    }
    TDVMetaConnection connection{nullptr};
    TDVQuery* query;
};

TEST(QueryGenerate, TheCallLogTexts) {
    CallLog c;
    c.query->Generate();
    EXPECT_EQ(c.query->SelectCol(), CallLogSelectCol);
    EXPECT_EQ(c.query->SelectFrom(), CallLogSelectFrom);
    // The list and the from part both end in a blank and the fixed words add their own, so two
    // blanks stand before from and before where.
    EXPECT_EQ(c.query->SelectByKeySQL(),
              std::string("select ") + CallLogSelectCol + " from " + CallLogSelectFrom + " where KLWPROTOKOLL.LFDNR=:LFDNR");
    EXPECT_EQ(c.query->InsertSQL(),
              std::string("insert into KLWPROTOKOLL(") + CallLogColumns +
                  ") values (:LFDNR, :ANRUFART, :DATUM, :DAUER, :RUFNUMMER, :NAME, :ZUGEORDNET, :ADRESSENLFDNR, "
                  ":BENUTZERLFDNR, :BEMERKUNG, :KONTAKTANGELEGT, :ANGELEGTAM, :GEAENDERTAM, :GEAENDERTVON)");
    // The where part compares the key and GEAENDERTAM with their old values, so a row whose time
    // stamp has changed since it was read matches nothing and is not overwritten.
    EXPECT_EQ(c.query->UpdateSQL(),
              "update KLWPROTOKOLL set LFDNR=:LFDNR, ANRUFART=:ANRUFART, DATUM=:DATUM, DAUER=:DAUER, "
              "RUFNUMMER=:RUFNUMMER, NAME=:NAME, ZUGEORDNET=:ZUGEORDNET, ADRESSENLFDNR=:ADRESSENLFDNR, "
              "BENUTZERLFDNR=:BENUTZERLFDNR, BEMERKUNG=:BEMERKUNG, KONTAKTANGELEGT=:KONTAKTANGELEGT, "
              "ANGELEGTAM=:ANGELEGTAM, GEAENDERTAM=:GEAENDERTAM, GEAENDERTVON=:GEAENDERTVON "
              "where LFDNR=:Old_LFDNR and GEAENDERTAM=:Old_GEAENDERTAM");
    EXPECT_EQ(c.query->DeleteSQL(), "delete from KLWPROTOKOLL where LFDNR=:LFDNR");
    // With the same key in both parameters this changes no data, but it makes the database lock
    // the row for the transaction.
    EXPECT_EQ(c.query->LockSQL(), "update KLWPROTOKOLL set LFDNR=:LFDNR where LFDNR=:Old_LFDNR");
    EXPECT_EQ(c.query->Tables.GetItem(1)->TableSelectSQL,
              "Select LFDNR, NR, VORNAME, NAME, NAME2, ORT from ADRESSEN where LFDNR=:LFDNR");
    EXPECT_EQ(c.query->Tables.GetItem(2)->TableSelectSQL, "Select LFDNR, KUERZEL from BENUTZER where LFDNR=:LFDNR");
    EXPECT_EQ(c.query->Tables.GetItem(1)->FillBackFieldName(), "ADRESSENLFDNR");
    EXPECT_EQ(c.query->Tables.GetItem(2)->FillBackFieldName(), "");
    EXPECT_EQ(c.query->Tables.GetItem(1)->Fields.Items(1)->OutputName, "ADRNR");
    EXPECT_EQ(c.query->Tables.GetItem(2)->Fields.Items(1)->OutputName, "BENKUERZEL");
}

TEST(QueryGenerate, RepeatedOutputNamesGetNumbersCaseIgnored) {
    TDVQuery query(nullptr);
    AddQueryTable(query, "A", "", "", {{"LFDNR", dvftInteger}});
    AddQueryTable(query, "B", "", "", {{"lfdnr", dvftInteger}, {"X", dvftInteger, 0, false, false, "LFDNR_1"}});
    AddQueryTable(query, "C", "", "", {{"LFDNR", dvftInteger}});
    AddQueryTable(query, "D", "", "AD", {{"RNR", dvftInteger}, {"ADRNR", dvftInteger}});
    AddQueryTable(query, "E", "", "", {{"ADRNR", dvftInteger}});
    for (int i = 1; i < 5; ++i)
        query.Tables.GetItem(i)->SelectType = stNone;
    // In table order: lfdnr meets LFDNR and becomes LFDNR_1; X asks for that very name and becomes
    // LFDNR_1_1; the LFDNR of C finds _1 taken and gets _2. Prefix AD turns RNR into ADRNR, so the
    // plain ADRNR of E becomes ADRNR_1, while ADADRNR is free.
    query.Generate();
    auto out = [&](int t, int f) { return query.Tables.GetItem(t)->Fields.Items(f)->OutputName; };
    EXPECT_EQ(out(0, 0), "LFDNR");
    EXPECT_EQ(out(1, 0), "LFDNR_1");
    EXPECT_EQ(out(1, 1), "LFDNR_1_1");
    EXPECT_EQ(out(2, 0), "LFDNR_2");
    EXPECT_EQ(out(3, 0), "ADRNR");
    EXPECT_EQ(out(3, 1), "ADADRNR");
    EXPECT_EQ(out(4, 0), "ADRNR_1");
}

TEST(QueryGenerate, LeftOutFieldsTakePartInNothingAndSeparatorsStaySingle) {
    CallLog c;
    // The three marks hit a column in the middle of a list, the last one of its table and the
    // first one of its table, the places where a separator could be left over.
    c.query->Tables.GetItem(0)->Fields.FindField("ANRUFART")->MissingInDB = true;
    c.query->Tables.GetItem(0)->Fields.FindField("GEAENDERTVON")->Inaktiv = true;
    c.query->Tables.GetItem(1)->Fields.FindField("LFDNR")->Inaktiv = true;
    c.query->Generate();
    const std::string& col = c.query->SelectCol();
    EXPECT_EQ(col.find("ANRUFART"), std::string::npos);
    EXPECT_EQ(col.find("GEAENDERTVON"), std::string::npos);
    EXPECT_EQ(col.find(",,"), std::string::npos);
    EXPECT_NE(col.find("KLWPROTOKOLL.GEAENDERTAM , ADRESSEN.NR ADRNR, "), std::string::npos) << col;
    EXPECT_EQ(c.query->InsertSQL().find("ANRUFART"), std::string::npos);
    EXPECT_NE(c.query->InsertSQL().find("(LFDNR, DATUM, "), std::string::npos);
    EXPECT_NE(c.query->UpdateSQL().find("set LFDNR=:LFDNR, DATUM=:DATUM, "), std::string::npos);
    EXPECT_NE(c.query->UpdateSQL().find("GEAENDERTAM=:GEAENDERTAM where "), std::string::npos);
    EXPECT_EQ(c.query->Tables.GetItem(1)->TableSelectSQL, "Select NR, VORNAME, NAME, NAME2, ORT from ADRESSEN where LFDNR=:LFDNR");
    // The output names follow the columns still there.
    EXPECT_EQ(c.query->Tables.GetItem(1)->Fields.Items(1)->OutputName, "ADRNR");
}

TEST(QueryGenerate, JoinAddonFollowsTheOnCondition) {
    TDVQuery query(nullptr);
    AddQueryTable(query, "ADRESSEN", "K", "", {{"LFDNR", dvftInteger, 0, true}});
    TDVQueryTable* img = AddQueryTable(query, "ADRIMG", "IMG", "IMG", {{"BILD", dvftBlob}});
    img->SelectType = stInnerJoin;
    img->lonTable = "K";
    img->lonField = "LFDNR";
    img->ronTable = "IMG";
    img->ronField = "ADRESSENLFDNR";
    // The addon is put behind the on condition with and, so it must be a bare condition; its
    // parameter becomes part of the from text.
    img->JoinAddon = "IMG.BENUTZERLFDNR=:JOINBENUTZERLFDNR";
    TDVQueryTable* right = AddQueryTable(query, "LAND", "", "", {{"NAME", dvftVarchar, 20, false, false, "LANDNAME"}});
    right->SelectType = stRightOuterJoin;
    right->lonTable = "K";
    right->lonField = "LAND";
    right->ronTable = "LAND";
    right->ronField = "KZ";
    query.Generate();
    EXPECT_EQ(query.SelectFrom(), "ADRESSEN K join ADRIMG IMG on K.LFDNR=IMG.ADRESSENLFDNR and "
                                  "IMG.BENUTZERLFDNR=:JOINBENUTZERLFDNR right outer join LAND on K.LAND=LAND.KZ ");
    EXPECT_EQ(query.SelectCol(), "K.LFDNR , IMG.BILD IMGBILD , LAND.NAME LANDNAME ");
    // No time field: the update has the key condition only.
    EXPECT_EQ(query.UpdateSQL(), "update ADRESSEN set LFDNR=:LFDNR where LFDNR=:Old_LFDNR");
    // The select knows the table by its alias K, whereas update uses the table name and bare
    // columns. The 20 is the length of the expected ending.
    EXPECT_EQ(query.SelectByKeySQL().substr(query.SelectByKeySQL().size() - 20), "where K.LFDNR=:LFDNR");
}

TEST(QueryGenerate, FillBackNamesEitherSideOfTheJoin) {
    CallLog c;
    TDVQueryTable* adr = c.query->Tables.GetItem(1);
    // Generate sets the output names that FillBackFieldName returns; FillBack and lonTable are
    // read at the call, so the changes below need no new Generate.
    c.query->Generate();
    adr->FillBack = 2;
    EXPECT_EQ(adr->FillBackFieldName(), "ADRLFDNR");
    adr->FillBack = 3;
    EXPECT_EQ(adr->FillBackFieldName(), "");
    adr->FillBack = 1;
    adr->lonTable = "NOWHERE";
    EXPECT_EQ(adr->FillBackFieldName(), "");
}

TEST(QueryGenerate, OnGenerateRewritesListAndFrom) {
    CallLog c;
    // The handler gets both parts by reference before the by-key select is put together, so its
    // additions appear there too. Both arrive ending in a blank, so the added join needs none in
    // front.
    c.query->OnGenerate = [](vcl::TObject*, std::string& col, std::string& from) {
        col += ", 1 ONE";
        from += "cross join RDB$DATABASE ";
    };
    c.query->Generate();
    EXPECT_EQ(c.query->SelectCol(), std::string(CallLogSelectCol) + ", 1 ONE");
    EXPECT_NE(c.query->SelectByKeySQL().find(", 1 ONE from "), std::string::npos);
    EXPECT_NE(c.query->SelectByKeySQL().find("cross join RDB$DATABASE  where"), std::string::npos);
}

TEST(QueryGenerate, RefusesAFirstTableThatIsNotReadWithFrom) {
    TDVQuery query(nullptr);
    // The first table has nothing to its left to join, so Generate raises instead of writing a
    // from part that starts with a join.
    AddQueryTable(query, "A", "", "", {{"LFDNR", dvftInteger, 0, true}})->SelectType = stLeftOuterJoin;
    EXPECT_THROW(query.Generate(), vcl::EDatabaseError);
}

TEST(QueryGenerate, WithoutKeyThereIsNoUpdateDeleteOrLock) {
    TDVQuery query(nullptr);
    // The field has no key mark. Without one a where part could not pick a single row, so the
    // texts that need it stay empty, while insert is still built.
    AddQueryTable(query, "A", "", "", {{"NAME", dvftVarchar, 10}});
    query.Generate();
    EXPECT_EQ(query.InsertSQL(), "insert into A(NAME) values (:NAME)");
    EXPECT_EQ(query.UpdateSQL(), "");
    EXPECT_EQ(query.DeleteSQL(), "");
    EXPECT_EQ(query.LockSQL(), "");
    EXPECT_EQ(query.SelectByKeySQL(), "");
}

TEST(QueryGenerate, WithoutTablesEveryTextIsEmpty) {
    TDVQuery query(nullptr);
    query.Generate();
    EXPECT_EQ(query.SelectCol(), "");
    EXPECT_EQ(query.SelectFrom(), "");
    EXPECT_EQ(query.InsertSQL(), "");
}

TEST(QueryLink, MetaFieldsByTableAndName) {
    CallLog c;
    auto* extra = AddQueryTable(*c.query, "NOTDESIGNED", "", "", {{"X", dvftInteger}});
    extra->SelectType = stNone;
    c.query->Tables.GetItem(0)->Fields.Add("NOTINMETA");
    c.query->LinkMetaFields();
    // A table or field unknown to the meta data leaves MetaField null and still counts as linked,
    // so users of MetaField must allow for null.
    EXPECT_TRUE(c.query->MetaFieldsLinked());
    const TDVMTField* datum = c.query->Tables.GetItem(0)->Fields.FindField("DATUM")->MetaField;
    ASSERT_NE(datum, nullptr);
    EXPECT_EQ(datum, c.connection.FindTable("KLWPROTOKOLL")->Fields.FindField("DATUM"));
    EXPECT_EQ(c.query->Tables.GetItem(0)->Fields.FindField("NOTINMETA")->MetaField, nullptr);
    EXPECT_EQ(extra->Fields.Items(0)->MetaField, nullptr);
}

TEST(QueryPool, FiftyPlacesPerKindThenFalseAndARangeErrorOutsidePools) {
    TDVQuery query(nullptr);
    // objects and extra are declared after query and so are destroyed first; the pool has to be
    // emptied before the end or it would hold dangling pointers.
    std::vector<std::unique_ptr<vcl::TObject>> objects;
    for (int i = 0; i < 50; ++i) {
        objects.push_back(std::make_unique<vcl::TObject>());
        ASSERT_TRUE(query.PutToPool(2, objects.back().get(), true));
    }
    vcl::TObject extra;
    // False means the object was not taken, so it stays with the caller. The last argument chooses
    // between two separate sets of 50 places, and pool 2 with false still has room.
    EXPECT_FALSE(query.PutToPool(2, &extra, true));
    EXPECT_TRUE(query.PutToPool(2, &extra, false));
    EXPECT_EQ(query.TakeFromPool(2, false), &extra);
    EXPECT_EQ(query.TakeFromPool(2, false), nullptr);
    EXPECT_EQ(query.TakeFromPool(2, true), objects[0].get());
    EXPECT_EQ(query.TakeFromPool(1, true), nullptr);
    EXPECT_THROW(query.TakeFromPool(5, true), vcl::ERangeError);
    EXPECT_THROW(query.PutToPool(-1, &extra, true), vcl::ERangeError);
    // The pool gives back what it holds before it goes; the objects here are owned outside.
    while (query.TakeFromPool(2, true)) {
    }
}

struct FakeDriver {
    FakeDriver() {
        // The factory is global state, which the destructor resets. The lambda holds its own share
        // of the script, so the connections and the test work on the same one.
        db::SetConnectionFactory([s = Script](db::Dialect) { return std::make_unique<db::FakeConnection>(s); });
    }
    ~FakeDriver() { db::SetConnectionFactory({}); }
    std::shared_ptr<db::FakeScript> Script = std::make_shared<db::FakeScript>();
};

TEST(QueryPrepare, OncePerDefinitionOnTheConnectionsProvider) {
    // Declared first and so destroyed last: the factory has to be in place before Open, and c goes
    // before the provider it uses.
    FakeDriver fake;
    TDVDBDBXProvider provider(nullptr);
    provider.SQLConnection()->SetDriverName("InterBase");
    provider.Open();
    CallLog c;
    c.connection.SetDVDBProvider(&provider);
    c.query->Prepare();
    c.query->Prepare();
    ASSERT_TRUE(c.query->Prepared());
    ASSERT_NE(c.query->SelectByKeyQuery(), nullptr);
    EXPECT_EQ(c.query->SelectByKeyQuery()->GetSQL(), c.query->SelectByKeySQL());
    EXPECT_EQ(c.query->LockQuery()->GetSQL(), c.query->LockSQL());
    EXPECT_EQ(c.query->Tables.GetItem(2)->TableSelectQuery->GetSQL(), c.query->Tables.GetItem(2)->TableSelectSQL);
    // Five shared statements and three per-table selects, each prepared once.
    EXPECT_EQ(fake.Script->CallsOf(db::FakeOp::Prepare).size(), 8u);
    // The statements are made again on the first Prepare after a failure.
    TDVQuery* failing = AddKLWProtokoll(c.connection);
    // One failure is scripted: the first Prepare runs into it and leaves Prepared false, the retry
    // gets through.
    fake.Script->Fail(db::FakeOp::Prepare, db::EDbError("prepare failed", db::ErrorKind::Other));
    EXPECT_ANY_THROW(failing->Prepare());
    EXPECT_FALSE(failing->Prepared());
    failing->Prepare();
    EXPECT_TRUE(failing->Prepared());
}


struct FullTextCase {
    const char* Name;
    const char* Text;
    // In the cases below 0 compares the whole text, 1 looks for a beginning, 2 lets dots at either
    // end decide and 3 looks for an ending.
    uint8_t Mode;
    int32_t Table;
    const char* Expected;
};

class QueryFullText : public testing::TestWithParam<FullTextCase> {};

// Over ADRESSEN the columns NR (20), VORNAME (40), NAME (80), NAME2 (5), ORT (40); over the
// call log its texts, memo and time stamps (ZUGEORDNET is a Boolean column).
TEST_P(QueryFullText, ConditionsOverTheDesignedColumns) {
    const FullTextCase& c = GetParam();
    CallLog log;
    // Three ways to drop a column: the first two marks sit on the meta field, the third on the
    // query's own field. No expected text names any of the three.
    log.connection.FindTable("KLWPROTOKOLL")->Fields.FindField("ZUGEORDNET")->isBoolean = true;
    log.connection.FindTable("KLWPROTOKOLL")->Fields.FindField("RUFNUMMER")->MissingInDB = true;
    log.query->Tables.GetItem(0)->Fields.FindField("DAUER")->Inaktiv = true;
    log.query->Generate();
    EXPECT_EQ(log.query->FullTextSQL(c.Text, true, c.Mode, c.Table), c.Expected);
}

// op must be a string literal, since it is joined to its neighbours. NAME2 is left out: it holds 5
// characters, and the texts used with this macro have 6 or more, dots counted, while the trimmed
// meier fits.
#define ADR_EACH(op) "trim(upper(ADRESSEN.NR))" op " or trim(upper(ADRESSEN.VORNAME))" op \
    " or trim(upper(ADRESSEN.NAME))" op " or trim(upper(ADRESSEN.ORT))" op

INSTANTIATE_TEST_SUITE_P(
    Query, QueryFullText,
    testing::Values(
        FullTextCase{"TwoDotsAtTheEndStartWith", "Meier..", 2, 1, ADR_EACH(" starting with 'MEIER'")},
        FullTextCase{"TwoDotsInFrontEndWith", "..Meier", 2, 1, ADR_EACH(" like '%MEIER'")},
        FullTextCase{"OneDotAtTheEndIsExact", "Meier.", 2, 1, ADR_EACH("='MEIER'")},
        FullTextCase{"ExactModeKeepsTheDots", " meier ", 0, 1,
                     "trim(upper(ADRESSEN.NR))='MEIER' or trim(upper(ADRESSEN.VORNAME))='MEIER' or "
                     "trim(upper(ADRESSEN.NAME))='MEIER' or trim(upper(ADRESSEN.NAME2))='MEIER' or "
                     "trim(upper(ADRESSEN.ORT))='MEIER'"},
        FullTextCase{"QuotesDoubled", "O'Neil", 0, 1, ADR_EACH("='O''NEIL'")},
        FullTextCase{"AShortColumnIsSkipped", "Schmidtke", 1, 1, ADR_EACH(" starting with 'SCHMIDTKE'")},
        FullTextCase{"MemoAndTextsOfTheCallLog", "Meier..", 2, 0,
                     "trim(upper(KLWPROTOKOLL.NAME)) starting with 'MEIER' or KLWPROTOKOLL.BEMERKUNG containing 'MEIER'"},
        FullTextCase{"MemoExactInModeZero", "Anruf", 0, 0,
                     "trim(upper(KLWPROTOKOLL.NAME))='ANRUF' or KLWPROTOKOLL.BEMERKUNG='Anruf'"},
        FullTextCase{"ADateAddsTheTimeStamps", "1.3.2011", 3, 0,
                     "cast(KLWPROTOKOLL.DATUM as date)='2011-03-01' or trim(upper(KLWPROTOKOLL.NAME)) like "
                     "'%1.3.2011' or KLWPROTOKOLL.BEMERKUNG containing '1.3.2011' or "
                     "cast(KLWPROTOKOLL.ANGELEGTAM as date)='2011-03-01' or "
                     "cast(KLWPROTOKOLL.GEAENDERTAM as date)='2011-03-01'"},
        FullTextCase{"NoColumnMatches", "a much longer text than any column of the users", 2, 2, ""}),
    [](const testing::TestParamInfo<FullTextCase>& info) { return std::string(info.param.Name); });

TEST(QueryFullText, AllTablesInTheDialectOfTheProvider) {
    CallLog log;
    TDVDBDBXProvider provider(nullptr);
    // PostgreSQL knows neither containing nor starting with, so the same conditions are written
    // with position and left.
    provider.SetDBaseType(dbtPostgreSQL);
    log.connection.SetDVDBProvider(&provider);
    log.query->Generate();
    const std::string sql = log.query->FullTextSQL("Meier..", false, 2, -1);
    EXPECT_NE(sql.find("position(upper('MEIER') in upper(KLWPROTOKOLL.BEMERKUNG)) > 0"), std::string::npos) << sql;
    EXPECT_NE(sql.find("left(trim(upper(ADRESSEN.ORT)), char_length('MEIER')) = 'MEIER'"), std::string::npos) << sql;
    EXPECT_EQ(sql.find("BEN.KUERZEL"), std::string::npos) << "three characters are too short for MEIER";
    EXPECT_EQ(sql.find("containing"), std::string::npos);
    EXPECT_EQ(sql.find("starting with"), std::string::npos);
    // provider is declared after log and would be destroyed first, so the connection lets go of it
    // here.
    log.connection.SetDVDBProvider(nullptr);
}

} // namespace
