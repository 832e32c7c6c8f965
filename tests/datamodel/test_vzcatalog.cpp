// The schema catalogue: consistency checks that catch transcription faults, the meta
// connection it fills, and that connection's check against a suite database.
#include "datamodel/vzcatalog.h"

#include "database/DVMetaData.h"
#include "datamodel/vzbaseobj.h"
#include "tests/database/DbProviders.h"
#include "tests/datamodel/SuiteDatabases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace {

// The length is compared first because the sizes are unsigned: with a longer ending the
// subtraction would wrap and compare would throw. For "A_PK" and "_PK" the comparison starts at
// position 1.
bool EndsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// Splits at each comma without trimming: "NR,ART" gives "NR" and "ART". A text without a comma
// gives itself, and an empty text gives one empty element, which then fails the column lookup
// instead of passing unnoticed.
std::vector<std::string> Fields(const std::string& list) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t comma; (comma = list.find(',', start)) != std::string::npos; start = comma + 1)
        out.push_back(list.substr(start, comma - start));
    out.push_back(list.substr(start));
    return out;
}

// A column marked Deleted counts as absent, and an unknown table answers false, so callers can
// pass names unchecked.
bool HasColumn(const std::string& table, const std::string& field) {
    const TCatalogTable* t = FindCatalogTable(table);
    const TCatalogColumn* c = t ? t->FindField(field) : nullptr;
    return c && !c->Deleted;
}

TEST(Catalogue, KeysFollowTheNamingRuleAndPointToWhatExists) {
    for (const TCatalogKey& k : CatalogKeys()) {
        const std::string name = k.Keyname;
        // Any type that is neither primary nor unique is expected to end in "_FK".
        const char* ending = k.KeyType == ktPrimaryKey ? "_PK" : k.KeyType == ktUnique ? "_UK" : "_FK";
        // The named exception matters only where ARTIKELPREIS_PK is not of type ktPrimaryKey; as a
        // primary key its ending would pass anyway.
        EXPECT_TRUE(EndsWith(name, ending) || name == "ARTIKELPREIS_PK") << name;
        EXPECT_LE(name.size(), 31u) << name; // Firebird's longest name
        for (const std::string& f : Fields(k.Fields))
            EXPECT_TRUE(HasColumn(k.Table, f)) << name << ": " << k.Table << "." << f;
        // Foreign keys name only the table they point to; the column there is taken to be LFDNR.
        if (k.KeyType == ktForeignKey) {
            EXPECT_TRUE(HasColumn(k.Desttable, "LFDNR")) << name << " to " << k.Desttable;
        }
    }
    // Every table that keys name has its primary key.
    std::set<std::string> withPk;
    // Primary keys are collected in a pass of their own, because a foreign key may stand in the
    // list before the primary key of its target table.
    for (const TCatalogKey& k : CatalogKeys())
        if (k.KeyType == ktPrimaryKey)
            withPk.insert(k.Table);
    for (const TCatalogKey& k : CatalogKeys()) {
        EXPECT_TRUE(withPk.count(k.Table)) << k.Table;
        if (k.KeyType == ktForeignKey) {
            EXPECT_TRUE(withPk.count(k.Desttable)) << k.Desttable;
        }
    }
}

TEST(Catalogue, IndicesAndTriggersNameColumnsOfTheirTables) {
    for (const TCatalogIndex& i : CatalogIndices()) {
        // Field goes to the lookup unsplit, so an index names a single column, unlike a key's
        // comma list.
        EXPECT_TRUE(HasColumn(i.Table, i.Field)) << i.Indexname;
        // The two endings exclude each other: a name in "_DIDX" does not end in "_IDX", so a wrong
        // Descending flag fails in both directions.
        EXPECT_TRUE(EndsWith(i.Indexname, i.Descending ? "_DIDX" : "_IDX")) << i.Indexname;
    }
    EXPECT_EQ(CatalogTriggers().size(), 6u);
    for (const TCatalogTrigger& t : CatalogTriggers()) {
        // Every trigger belongs to a table with an EMAIL column and carries that table's name at
        // its end.
        EXPECT_TRUE(HasColumn(t.Table, "EMAIL")) << t.Triggername;
        EXPECT_TRUE(EndsWith(t.Triggername, std::string("_") + t.Table)) << t.Triggername;
    }
    // Searched by name, so the index may move within the list. The pointer is used after the loop,
    // which requires CatalogIndices to hand out a lasting list and not a temporary.
    const TCatalogIndex* ucnr = nullptr;
    for (const TCatalogIndex& i : CatalogIndices())
        if (std::string(i.Indexname) == "ADRESSEN_UCNR_IDX")
            ucnr = &i;
    ASSERT_NE(ucnr, nullptr);
    EXPECT_EQ(IndexExpression(*ucnr), "UPPER(NR COLLATE ISO8859_1)");
}

TEST(Catalogue, GeneratorsAndProceduresAsListed) {
    const auto& g = CatalogGenerators();
    // The size is asserted first because the checks below index up to 16. They go by position, so
    // inserting a generator in the middle shifts them.
    ASSERT_EQ(g.size(), 17u);
    EXPECT_STREQ(g[0].Name, "GEN_LFDNR");
    EXPECT_EQ(g[0].Start, 0);
    EXPECT_STREQ(g[5].Name, "GEN_ATRANNR");
    EXPECT_EQ(g[5].Start, 1000);
    EXPECT_STREQ(g[9].Name, "GEN_ATRRBNR");
    EXPECT_EQ(g[9].Start, 8000);
    EXPECT_STREQ(g[16].Name, "GEN_BSTERNR");
    EXPECT_EQ(g[16].Start, 6000);
    const auto& p = CatalogProcedures();
    ASSERT_EQ(p.size(), 23u);
    // The procedure list may hold a name twice; both entries count towards the 23.
    EXPECT_EQ(std::count_if(p.begin(), p.end(), [](const char* n) { return std::string(n) == "PRC_MAILBAUMROOT"; }), 2);
    EXPECT_EQ(std::count_if(p.begin(), p.end(), [](const char* n) { return std::string(n) == "PRC_TERMINKATEGORIEN"; }),
              1);
}

// The columns the query definitions join on and read from other tables.
TEST(Catalogue, TheQueriesJoinsAndJoinedColumnsExist) {
    // Pairs of table and column; a new join or joined column in the query definitions belongs here
    // too.
    const char* const columns[][2] = {
        {"ADRESSEN", "LFDNRZWEITADRESSE"}, {"ADRESSEN", "VERTRETERLFDNR"}, {"ADRESSEN", "PROVISIONSBASIS"},
        {"ANSPRECH", "ADRESSENLFDNR"},     {"KONTAKTE", "AUFTRAGLFDNR"},   {"KONTAKTE", "ADRESSENLFDNR"},
        {"AUFTRAG", "AUFTRAGNR"},          {"AUFTRAG", "ART"},             {"KLWPROTOKOLL", "BENUTZERLFDNR"},
        {"BENUTZER", "KUERZEL"},           {"GRZUORD", "KUNDENLFDNR"},     {"GRZUORD", "GRUPPELFDNR"},
        {"ADRESSENEMAILADR", "EMAIL"},     {"ADRESSEN", "GELOESCHTAM"},    {"ADRESSEN", "PRIVATMODUS"},
        {"ADRESSENBENUTZERZUORD", "BENUTZERLFDNR"}, {"BENUTZERGRUPPENZUORD", "BENUTZERGRUPPENLFDNR"},
        {"MARK", "MADRESSENLFDNR"},        {"MARK", "MKONTAKTELFDNR"},     {"SETUP", "WERT"},
        {"SETUPBIN", "BIN"},
    };
    for (const auto& c : columns)
        EXPECT_TRUE(HasColumn(c[0], c[1])) << c[0] << "." << c[1];
    // Flags is a bit set, so single bits are tested. An empty address is allowed to become null in
    // the call log but not in the group assignment.
    EXPECT_TRUE(FindCatalogTable("ADRESSEN")->FindField("LETZTERKONTAKT")->Flags & cfAutonull);
    EXPECT_TRUE(FindCatalogTable("KLWPROTOKOLL")->FindField("ADRESSENLFDNR")->Flags & cfAutonull);
    EXPECT_FALSE(FindCatalogTable("GRZUORD")->FindField("KUNDENLFDNR")->Flags & cfAutonull);
    EXPECT_TRUE(FindCatalogTable("BENUTZER")->FindField("ISADMIN")->Flags & cfBoolean);
}

TEST(Catalogue, FillsTheMetaConnection) {
    TDVMetaConnection connection(nullptr);
    LoadSuiteCatalogue(&connection);
    EXPECT_EQ(connection.DefaultVer, "VZ11");
    // Stops the test on a wrong count, because Tables(129) below is the last of the 130.
    ASSERT_EQ(connection.TableCount(), 130);
    EXPECT_EQ(connection.Tables(0)->TableName, "ARTIKEL");
    EXPECT_EQ(connection.Tables(129)->TableName, "MAILKONTENFREIGABE");
    // The lower-case name has to find ADRESSEN: the lookup ignores case.
    TDVMetaTable* a = connection.FindTable("adressen");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Fields.Count(), 136);
    EXPECT_EQ(a->Fields.FindField("TELEFONMATCHCODE")->Size, 85);
    EXPECT_EQ(a->Fields.FindField("TELEFONMATCHCODE")->Fieldtype, dvftVarchar);
    EXPECT_EQ(a->Keys.size(), 6u);
    // Keys keep the catalogue's order, and a key over two columns keeps its comma list as one
    // string.
    EXPECT_EQ(a->Keys[1]->Keyname, "ADRESSEN_UK");
    EXPECT_EQ(a->Keys[1]->Fields, "NR,ART");
    EXPECT_EQ(a->Indices.size(), 13u);
    // An index on an expression has the expression itself in Fields, and ComputedBy tells it from
    // a plain column list.
    EXPECT_EQ(a->Indices[1]->Fields, "UPPER(NAME)");
    EXPECT_TRUE(a->Indices[1]->ComputedBy);
    EXPECT_EQ(a->Triggers.size(), 2u);
    TDVMetaTable* f = connection.FindTable("FIBUKONTENPLAN");
    ASSERT_NE(f, nullptr);
    // Deleted columns are loaded as well and only marked, so code that walks the fields has to
    // look at the flag.
    EXPECT_TRUE(f->Fields.FindField("POSITIONINBILANZ")->Deleted);
    EXPECT_EQ(f->Fields.FindField("NR")->Size, 8);
    // Includes the name that is listed twice: loading does not merge duplicates.
    EXPECT_EQ(connection.ProcedureCount(), 23);
    EXPECT_EQ(connection.Generators.Count(), 17);
    // The start value, a number in the catalogue, is kept as text here.
    EXPECT_EQ(connection.Generators.Values("GEN_ATRANNR"), "1000");
    EXPECT_EQ(connection.UDFs.size(), 4u);
}

// The data module's check: the meta connection reads the live schema and marks absent tables;
// the probe marks absent columns in the real metadata model.
class CatalogueLive : public suitetest::SuiteTest {};

TEST_P(CatalogueLive, CheckDatabaseAndTheProbeMarkWhatTheDatabaseLacks) {
    SUITE_LOCATION_OR_SKIP(location, "catalogue");
    suitedb::Create(location, {suitedb::Content::Empty, {}}, {});
    // Removes one column of a table that otherwise stays, so that the probe has an absent column
    // to find beside a present one, DAUER.
    suitedb::OpenAdmin(location)->ExecuteDirect("ALTER TABLE KLWPROTOKOLL DROP KONTAKTANGELEGT");
    // Declared before the meta data that borrows its raw pointer, so it is destroyed after it.
    auto provider = dbtest::OpenProvider(dbtest::Family::Uni, GetParam(), suitedb::AdminParams(location));
    TDVMetaConnection connection(nullptr);
    TDVMetaData metaData(nullptr);
    metaData.DVDBProvider = provider.get();
    connection.SetDVMetaData(&metaData);
    LoadSuiteCatalogue(&connection);
    connection.CheckDatabase();
    EXPECT_TRUE(connection.FindTable("ADRESSEN")->ExistsInDB);
    EXPECT_TRUE(connection.FindTable("SETUPBIN")->ExistsInDB);
    // The table is in the catalogue but not in the database created above.
    EXPECT_FALSE(connection.FindTable("TERMINE")->ExistsInDB);
    // Takes the tables read from the live database and marks the differences in the meta
    // connection; it also sets the global flag checked below.
    PrepareMetaFieldSize(metaData.IstData()->Tables(), &connection);
    EXPECT_TRUE(connection.FindTable("KLWPROTOKOLL")->Fields.FindField("KONTAKTANGELEGT")->MissingInDB);
    EXPECT_FALSE(connection.FindTable("KLWPROTOKOLL")->Fields.FindField("DAUER")->MissingInDB);
    EXPECT_FALSE(KLWPROTOKOLL_KONTAKTANGELEGT_Exists);
    // The flag is global and outlives this test; it goes back to true for whatever runs next in
    // the process.
    KLWPROTOKOLL_KONTAKTANGELEGT_Exists = true;
    // The meta data is declared after the connection and so destroyed first; unlinking keeps the
    // connection from holding a pointer to it.
    connection.SetDVMetaData(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Servers, CatalogueLive, ::testing::ValuesIn(dbtest::AllServers()), suitetest::ServerCaseName);

} // namespace
