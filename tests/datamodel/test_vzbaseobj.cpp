// The live-schema probe against live table lists built in code, and against the live schema
// of suite databases that lack a table or a column or hold a wider one.
#include "datamodel/vzbaseobj.h"

#include "Runtime/kxStr.h"

#include "database/DVMDReader.h"
#include "tests/database/DbProviders.h"
#include "tests/datamodel/SuiteDatabases.h"
#include "tests/fixtures/CaseName.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// What the probe marked, in order: "F:TABLE.FIELD" for the meta table, "Q:..." for the queries.
struct MarkRecorder {
    // Kept in call order, so comparing the whole vector checks the sequence of the marks as well
    // as their content.
    std::vector<std::string> Marks;
    void MarkFieldMissing(const std::string& T, const std::string& F) { Marks.push_back("F:" + T + "." + F); }
    void MarkQueryFieldsMissing(const std::string& T, const std::string& F) { Marks.push_back("Q:" + T + "." + F); }
};

// Every probe variable back at its initial value.
void ResetProbe() {
    // The probe variables are globals reached through the catalogue's pointers, so whatever one
    // test leaves in them is visible to the next. Display labels are not touched here.
    for (const TCatalogTable& t : CatalogTables()) {
        *t.Exists = true;
        for (const TCatalogColumn& c : t.Fields) {
            if (c.Deleted)
                continue;
            *c.Exists = true;
            // A column need not have a size or a UTF8 variable, so both pointers are tested before
            // anything is written through them.
            if (c.SizeVariable)
                *c.SizeVariable = c.InitialSize;
            if (c.UTF8)
                *c.UTF8 = false;
        }
    }
}

// A live list that has the designed catalogue at the designed sizes, but for the tables and
// columns ("TABLE" or "TABLE.FIELD") left out.
class LiveList {
public:
    // An entry without a dot drops a table with all its columns, one with a dot drops a single
    // column. The match is exact, so a misspelt or lower-case entry leaves the list complete
    // without any error.
    explicit LiveList(const std::set<std::string>& without = {}) {
        for (const TCatalogTable& t : CatalogTables()) {
            if (without.count(t.TableName))
                continue;
            TDVMDIstTableItem* table = FTables.Add(t.TableName);
            for (const TCatalogColumn& c : t.Fields)
                if (!c.Deleted && !without.count(std::string(t.TableName) + "." + c.Field)) {
                    TDVMDIstFieldItem* f = table->Fields()->Add(c.Field);
                    f->FieldType = c.Fieldtype;
                    // Taken from Size, not from the InitialSize that ResetProbe restores; the
                    // catalogue holds the two separately.
                    f->Size = c.Size;
                    // A character set other than UTF8, so no column is flagged as UTF8 unless a
                    // test changes it.
                    f->CharacterSet = "ISO8859_1";
                }
        }
    }
    // The table must be in the list, because the result of Find is dereferenced at once.
    TDVMDIstFieldItem* Field(const std::string& table, const std::string& field) {
        return FTables.Find(table)->Fields()->Find(field);
    }
    TDVMDIstTableItems* Tables() { return &FTables; }

private:
    TDVMDIstTableItems FTables;
};

// Resets on both sides of a test: before, so that earlier changes do not count, and after, so that
// later tests do not see this one's results.
class Probe : public ::testing::Test {
protected:
    void SetUp() override { ResetProbe(); }
    void TearDown() override { ResetProbe(); }
    // One recorder takes both kinds of marks and is not cleared here, so a test that runs the
    // probe twice has to clear it in between.
    void Run(LiveList& live) { PrepareMetaFieldSize(live.Tables(), &FMarks); }
    MarkRecorder FMarks;
};

// The probe does not run here. SetUp has just written the catalogue's InitialSize values, so these
// lines check the catalogue and its pointers to the variables.
TEST_F(Probe, InitialValuesAreTheDesignedSchema) {
    EXPECT_TRUE(KLWPROTOKOLL_Exists);
    EXPECT_TRUE(KLWPROTOKOLL_KONTAKTANGELEGT_Exists);
    EXPECT_EQ(KLWPROTOKOLL_TELEFONNUMMER_Size, 25);
    EXPECT_EQ(ADRESSEN_TELEFONMATCHCODE_Size, 85);
    EXPECT_EQ(ANSPRECH_TELEFONMATCHCODE_Size, 64);
    EXPECT_EQ(BENUTZER_PASSWORT_Size, 35);
    EXPECT_EQ(ADRESSEN_NR_Size, 8);
    EXPECT_EQ(ADRESSENEMAILADR_EMAIL_Size, 80);
    EXPECT_TRUE(ADRESSEN_GELOESCHTAM_Exists && ADRESSEN_PRIVATMODUS_Exists && ADRESSENEMAILADR_Exists);
    EXPECT_FALSE(ADRESSEN_NAME_UTF8);
    EXPECT_TRUE(ADRESSEN_FREIFELD1_DisplayLabel.empty());
    // The seven account numbers designed with 8 characters.
    EXPECT_EQ(FIBUKONTENPLAN_NR_Size, 5);
    EXPECT_EQ(FIBUKONTENPLANBAUM_NR_Size, 4);
    EXPECT_EQ(FIBUBUCHUNGEN_STEUERKONTO_Size, 6);
    // Checked as one sum: 24 stands for the four lengths together, where four lengths of 8 would
    // give 32.
    EXPECT_EQ(FIBUBUCHUNGSVORLAGEN_KONTO_Size + FIBUBUCHUNGSVORLAGEN_GEGENKONTO_Size +
                  FIBUBUCHUNGSVORLAGEN_SOLLKONTO_Size + FIBUBUCHUNGSVORLAGEN_HABENKONTO_Size,
              24);
}

TEST_F(Probe, TheCatalogueHasItsTablesInOrderOnce) {
    const auto& tables = CatalogTables();
    // Must stop the test on failure, because the fixed positions below rely on this size.
    ASSERT_EQ(tables.size(), 130u);
    EXPECT_STREQ(tables.front().TableName, "ARTIKEL");
    EXPECT_STREQ(tables[3].TableName, "ADRESSEN");
    EXPECT_STREQ(tables[47].TableName, "KLWPROTOKOLL");
    EXPECT_STREQ(tables.back().TableName, "MAILKONTENFREIGABE");
    for (size_t i = 0; i < tables.size(); ++i) {
        // Starting at i + 1 compares each pair once and no table with itself: 130 tables give 130
        // * 129 / 2 = 8385 pairs. The columns within a table are compared the same way.
        for (size_t j = i + 1; j < tables.size(); ++j)
            EXPECT_STRNE(tables[i].TableName, tables[j].TableName);
        for (size_t a = 0; a < tables[i].Fields.size(); ++a)
            for (size_t b = a + 1; b < tables[i].Fields.size(); ++b)
                EXPECT_STRNE(tables[i].Fields[a].Field, tables[i].Fields[b].Field) << tables[i].TableName;
    }
    // The entity tables in full.
    EXPECT_EQ(FindCatalogTable("ADRESSEN")->Fields.size(), 136u);
    EXPECT_EQ(FindCatalogTable("ANSPRECH")->Fields.size(), 34u);
    EXPECT_EQ(FindCatalogTable("KONTAKTE")->Fields.size(), 27u);
    EXPECT_EQ(FindCatalogTable("KLWPROTOKOLL")->Fields.size(), 14u);
    EXPECT_EQ(FindCatalogTable("BENUTZER")->Fields.size(), 22u);
    EXPECT_EQ(FindCatalogTable("GRUPPEN")->Fields.size(), 30u);
    EXPECT_EQ(FindCatalogTable("GRZUORD")->Fields.size(), 8u);
    EXPECT_EQ(FindCatalogTable("LAENDER")->Fields.size(), 6u);
    EXPECT_EQ(FindCatalogTable("BRANREDE")->Fields.size(), 3u);
}

TEST_F(Probe, AMissingTableClearsItsColumnsAndMarksNothing) {
    LiveList live({"KLWPROTOKOLL", "FIBUKONTENPLAN"});
    Run(live);
    EXPECT_FALSE(KLWPROTOKOLL_Exists);
    EXPECT_FALSE(KLWPROTOKOLL_KONTAKTANGELEGT_Exists);
    EXPECT_FALSE(KLWPROTOKOLL_LFDNR_Exists);
    // A missing table clears flags only. The sizes keep what ResetProbe wrote, here 25 and 5, and
    // do not fall to 0.
    EXPECT_EQ(KLWPROTOKOLL_TELEFONNUMMER_Size, 25);
    EXPECT_EQ(FIBUKONTENPLAN_NR_Size, 5);
    EXPECT_TRUE(ADRESSEN_Exists);
    // Marks are for a column missing from a table that is there; a table missing as a whole gives
    // none, although all its column flags checked above are false.
    EXPECT_TRUE(FMarks.Marks.empty());
}

TEST_F(Probe, AMissingColumnIsMarkedInTheModelThenInTheQueries) {
    LiveList live({"KLWPROTOKOLL.KONTAKTANGELEGT"});
    Run(live);
    EXPECT_TRUE(KLWPROTOKOLL_Exists);
    EXPECT_FALSE(KLWPROTOKOLL_KONTAKTANGELEGT_Exists);
    EXPECT_TRUE(KLWPROTOKOLL_DAUER_Exists);
    // One mark of each kind, with the meta table's before the queries'.
    EXPECT_EQ(FMarks.Marks, (std::vector<std::string>{"F:KLWPROTOKOLL.KONTAKTANGELEGT", "Q:KLWPROTOKOLL.KONTAKTANGELEGT"}));
    // The column is back: flagged again; the marks are the model's business.
    LiveList again;
    // The two marks of the first run would otherwise still be there and fail the check for an
    // empty list.
    FMarks.Marks.clear();
    // There is no reset between the runs, so the flag can only become true again because the probe
    // itself writes it.
    Run(again);
    EXPECT_TRUE(KLWPROTOKOLL_KONTAKTANGELEGT_Exists);
    EXPECT_TRUE(FMarks.Marks.empty());
}

struct CharsetCase {
    const char* Charset;
    bool UTF8;
};

class ProbeCharset : public Probe, public ::testing::WithParamInterface<CharsetCase> {};

TEST_P(ProbeCharset, OnlyExactlyUTF8CountsAndTheLiveLengthIsTaken) {
    LiveList live;
    live.Field("ADRESSEN", "NAME")->Size = 60;
    live.Field("ADRESSEN", "NAME")->CharacterSet = GetParam().Charset;
    live.Field("ADRESSEN", "BEMERKUNG")->CharacterSet = GetParam().Charset;
    // Set to UTF8 in every case and followed by no expectation: the run only has to get past it.
    live.Field("ADRESSEN", "LFDNR")->CharacterSet = "UTF8";
    live.Field("FIBUKONTENPLAN", "NR")->Size = 8;
    Run(live);
    EXPECT_EQ(ADRESSEN_NAME_Size, 60);
    EXPECT_EQ(ADRESSEN_NAME_UTF8, GetParam().UTF8);
    EXPECT_EQ(ADRESSEN_BEMERKUNG_UTF8, GetParam().UTF8);
    EXPECT_EQ(FIBUKONTENPLAN_NR_Size, 8);
    // An untouched neighbour in the same table shows that length and character set are taken
    // column by column.
    EXPECT_EQ(ADRESSEN_VORNAME_Size, 30);
    EXPECT_FALSE(ADRESSEN_VORNAME_UTF8);
}

// GoogleTest needs case names that are unique, not empty and made of letters, digits or
// underscores, so the raw character set, which is empty in one case, goes through a helper.
INSTANTIATE_TEST_SUITE_P(Charsets, ProbeCharset,
                         ::testing::Values(CharsetCase{"UTF8", true}, CharsetCase{"utf8", false},
                                           CharsetCase{"UNICODE_FSS", false}, CharsetCase{"", false}),
                         [](const auto& info) { return testnames::Text(info.param.Charset); });

TEST_F(Probe, NamesAreFoundWhateverTheirCase) {
    // Built by hand, because LiveList copies the catalogue's own spelling.
    TDVMDIstTableItems live;
    TDVMDIstTableItem* t = live.Add("klwprotokoll");
    for (const TCatalogColumn& c : FindCatalogTable("KLWPROTOKOLL")->Fields)
        t->Fields()->Add(LowerCase(c.Field))->Size = 40;
    PrepareMetaFieldSize(&live, &FMarks);
    EXPECT_TRUE(KLWPROTOKOLL_Exists);
    EXPECT_TRUE(KLWPROTOKOLL_KONTAKTANGELEGT_Exists);
    // 40 in place of the initial 25 proves that the lower-case column was matched and not merely
    // left alone.
    EXPECT_EQ(KLWPROTOKOLL_TELEFONNUMMER_Size, 40);
    EXPECT_FALSE(ADRESSEN_Exists);
    EXPECT_TRUE(FMarks.Marks.empty());
}

TEST_F(Probe, ADeletedColumnIsNeverLookedUpOrMarked) {
    // LiveList leaves deleted columns out, so a probe that looked for them would find them missing
    // and record marks.
    LiveList live; // has no FIBUKONTENPLAN.POSITIONINBILANZ or ARTSERNR.AGID
    Run(live);
    EXPECT_TRUE(FMarks.Marks.empty());
    const TCatalogColumn* deleted = FindCatalogTable("FIBUKONTENPLAN")->FindField("POSITIONINBILANZ");
    ASSERT_NE(deleted, nullptr);
    EXPECT_TRUE(deleted->Deleted);
    // With no flag to point to, a deleted column must be skipped before anything is written
    // through Exists, as ResetProbe does.
    EXPECT_EQ(deleted->Exists, nullptr);
}

TEST_F(Probe, TheNumberTableIsNoCatalogueTable) {
    LiveList live;
    // False at first because LiveList holds catalogue tables only. The name is then added in lower
    // case, so the lookup has to ignore case.
    EXPECT_FALSE(HasKLWRufnummern(live.Tables()));
    live.Tables()->Add("klwrufnummern");
    EXPECT_TRUE(HasKLWRufnummern(live.Tables()));
    EXPECT_EQ(FindCatalogTable("KLWRUFNUMMERN"), nullptr);
}

TEST_F(Probe, ALiveItemOfAnotherClassIsAnError) {
    // The real table is left out, so the item of the wrong class is the only one under this name.
    // The probe must throw and not treat the table as missing.
    LiveList live({"SETUP"});
    live.Tables()->AddItem("SETUP", new TDVMDIstFieldItem);
    EXPECT_THROW(Run(live), vcl::EInvalidCast);
}

// The probe on the live schema that the readers read back from suite databases.
class ProbeLive : public suitetest::SuiteTest {
protected:
    // The live schema is read into a local object, so only the probe variables, the marks and
    // FHasNumbers outlive the call.
    void ProbeDatabase(const suitedb::Location& location) {
        auto provider = dbtest::OpenProvider(dbtest::Family::Uni, GetParam(), suitedb::AdminParams(location));
        TDVMDIstData data;
        GetDVMDReader(provider.get())->ReadMetaData(&data);
        PrepareMetaFieldSize(data.Tables(), &FMarks);
        FHasNumbers = HasKLWRufnummern(data.Tables());
    }
    void SetUp() override { ResetProbe(); }
    void TearDown() override {
        ResetProbe();
        suitetest::SuiteTest::TearDown();
    }
    MarkRecorder FMarks;
    bool FHasNumbers = false;
};

TEST_P(ProbeLive, LacksAColumnHoldsAWiderOneThenLacksTheTable) {
    SUITE_LOCATION_OR_SKIP(location, "probe");
    suitedb::Create(location, {suitedb::Content::Empty, {}}, {});
    {
        // The block ends this connection's scope before ProbeDatabase opens its own and reads the
        // altered schema.
        auto c = suitedb::OpenAdmin(location);
        c->ExecuteDirect("ALTER TABLE KLWPROTOKOLL DROP KONTAKTANGELEGT");
        // Each server has its own syntax for changing a column type; the last form is the one for
        // Firebird.
        c->ExecuteDirect(GetParam() == dbtest::Server::PostgreSQL ? "ALTER TABLE ADRESSEN ALTER COLUMN NAME TYPE VARCHAR(60)"
                         : GetParam() == dbtest::Server::MariaDB  ? "ALTER TABLE ADRESSEN MODIFY NAME VARCHAR(60)"
                                                                  : "ALTER TABLE ADRESSEN ALTER NAME TYPE VARCHAR(60)");
    }
    ProbeDatabase(location);
    EXPECT_TRUE(KLWPROTOKOLL_Exists);
    EXPECT_FALSE(KLWPROTOKOLL_KONTAKTANGELEGT_Exists);
    EXPECT_TRUE(KLWPROTOKOLL_TELEFONNUMMER_Exists);
    EXPECT_EQ(ADRESSEN_NAME_Size, 60);
    EXPECT_EQ(ADRESSEN_VORNAME_Size, 30);
    EXPECT_EQ(ANSPRECH_TELEFONMATCHCODE_Size, 64);
    EXPECT_TRUE(ADRESSEN_BEMERKUNG_Exists);
    EXPECT_TRUE(ADRESSENEMAILADR_Exists);
    // Tables that the tool does not make.
    EXPECT_FALSE(TERMINE_Exists);
    EXPECT_FALSE(FIBUKONTENPLAN_Exists);
    EXPECT_EQ(FIBUKONTENPLAN_NR_Size, 5);
    // The only marks: the dropped column (the tool makes every column of the tables it makes).
    EXPECT_EQ(FMarks.Marks, (std::vector<std::string>{"F:KLWPROTOKOLL.KONTAKTANGELEGT", "Q:KLWPROTOKOLL.KONTAKTANGELEGT"}));
    EXPECT_TRUE(FHasNumbers);

    {
        auto c = suitedb::OpenAdmin(location);
        c->ExecuteDirect("DROP TABLE KLWPROTOKOLL");
    }
    // Cleared because the first probe left two marks. The variables are not reset, so the second
    // probe has to overwrite the flags of the first.
    FMarks.Marks.clear();
    ProbeDatabase(location);
    EXPECT_FALSE(KLWPROTOKOLL_Exists);
    EXPECT_FALSE(KLWPROTOKOLL_TELEFONNUMMER_Exists);
    EXPECT_EQ(KLWPROTOKOLL_TELEFONNUMMER_Size, 25);
    EXPECT_TRUE(FMarks.Marks.empty());
}

INSTANTIATE_TEST_SUITE_P(Servers, ProbeLive, ::testing::ValuesIn(dbtest::AllServers()), suitetest::ServerCaseName);

} // namespace
