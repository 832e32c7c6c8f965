// The data module's query definitions: their joins as the from clauses they generate, their
// calculated columns, and every column and filter they name present in the catalogue.
#include "datamodel/vzbldmQueries.h"

#include "database/DVMetaData.h"
#include "datamodel/vzcatalog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One row per definition. Query is a pointer to member, so the constant table can name a
// definition before any TSuiteQueryDefinitions exists; each test applies it to its own set.
struct DefinitionCase {
    TDVQuery* TSuiteQueryDefinitions::*Query;
    const char* Name;
    const char* From;
    const char* Internal; // the calculated columns with their sizes
    // Summed over all tables of the query, not the count of one table.
    size_t Filters;
};

// The from clauses are compared as whole strings, so the blank at each end counts. Internal lists
// the calculated columns in the order of InternalFields; an empty string means there are none.
const DefinitionCase DefinitionCases[] = {
    {&TSuiteQueryDefinitions::dvqAdressen, "dvqAdressen",
     "ADRESSEN K left outer join ADRESSEN L on K.LFDNRZWEITADRESSE=L.LFDNR left outer join ADRESSEN V on "
     "K.VERTRETERLFDNR=V.LFDNR ",
     "clcLPLZORT 100, clcVORNAMENAME 71", 41},
    {&TSuiteQueryDefinitions::dvqAnsprech, "dvqAnsprech",
     "ANSPRECH left outer join ADRESSEN ADR on ANSPRECH.ADRESSENLFDNR=ADR.LFDNR ", "clcVORNAMENAME 71", 3},
    {&TSuiteQueryDefinitions::dvqKontakte, "dvqKontakte",
     "KONTAKTE left outer join AUFTRAG ATR on KONTAKTE.AUFTRAGLFDNR=ATR.LFDNR left outer join ADRESSEN ADR on "
     "KONTAKTE.ADRESSENLFDNR=ADR.LFDNR ",
     "clcNAME 60", 17},
    {&TSuiteQueryDefinitions::dvqGruppen, "dvqGruppen", "GRUPPEN ", "", 0},
    {&TSuiteQueryDefinitions::dvqLaender, "dvqLaender", "LAENDER ", "", 1},
    {&TSuiteQueryDefinitions::dvqBenutzer, "dvqBenutzer", "BENUTZER ", "ClcLastChange 30, ClcPassword 10", 0},
    {&TSuiteQueryDefinitions::dvqBrAnrede, "dvqBrAnrede", "BRANREDE ", "", 0},
    {&TSuiteQueryDefinitions::dvqKLWProtokoll, "dvqKLWProtokoll",
     "KLWPROTOKOLL left outer join ADRESSEN on KLWPROTOKOLL.ADRESSENLFDNR=ADRESSEN.LFDNR left outer join BENUTZER "
     "BEN on KLWPROTOKOLL.BENUTZERLFDNR=BEN.LFDNR ",
     "clcADRNAME 100", 2},
    {&TSuiteQueryDefinitions::dvqQGrZuord, "dvqQGrZuord", "GRZUORD ", "", 2},
    {&TSuiteQueryDefinitions::dvqAdressenEMailAdr, "dvqAdressenEMailAdr", "ADRESSENEMAILADR ", "", 2},
    {&TSuiteQueryDefinitions::dvqAufgaben, "dvqAufgaben", "TERMINE T left outer join TERMINE P on T.VATERLFDNR=P.LFDNR ",
     "", 2},
};

// The connection is declared before the queries because their initializer takes its address; it is
// also destroyed after them.
class Definitions : public ::testing::TestWithParam<DefinitionCase> {
protected:
    TDVMetaConnection connection{nullptr};
    TSuiteQueryDefinitions queries = CreateSuiteQueryDefinitions(nullptr, &connection);
    // The member access inside GetParam().Query binds tighter than .*, so no brackets are needed
    // around it.
    TDVQuery* Query() { return queries.*GetParam().Query; }
};

TEST_P(Definitions, JoinTheirTablesAndCarryTheirCalculatedColumns) {
    TDVQuery* q = Query();
    EXPECT_EQ(q->Name(), GetParam().Name);
    q->Generate();
    EXPECT_EQ(q->SelectFrom(), GetParam().From);
    // Builds one comparable string, such as "ClcLastChange 30, ClcPassword 10" for dvqBenutzer; a
    // query without calculated columns leaves it empty and matches "".
    std::string internal;
    for (const TDVQueryInternalField& f : q->InternalFields)
        internal += (internal.empty() ? "" : ", ") + f.FieldName + " " + std::to_string(f.Size);
    EXPECT_EQ(internal, GetParam().Internal);
    size_t filters = 0;
    for (const auto& t : q->Tables)
        filters += t->Filters.size();
    EXPECT_EQ(filters, GetParam().Filters);
    // Every table's key is its LFDNR, marked once.
    for (const auto& t : q->Tables) {
        // An assertion that stops the test, because the next line dereferences the key field.
        ASSERT_NE(t->PrimaryKeyField(), nullptr) << t->TableRef();
        EXPECT_EQ(t->PrimaryKeyField()->FieldName, "LFDNR") << t->TableRef();
    }
    EXPECT_FALSE(q->UpdateSQL().empty());
}

TEST_P(Definitions, NameOnlyColumnsOfTheCatalogue) {
    // Walks joined tables as well as the main one, so a self join such as ADRESSEN K, L and V
    // checks the same catalogue table once per alias, each with that alias's own fields.
    for (const auto& t : Query()->Tables) {
        const TCatalogTable* table = FindCatalogTable(t->TableName);
        // Comes before the exception for TERMINE, so even that table has to exist in the
        // catalogue.
        ASSERT_NE(table, nullptr) << t->TableName;
        // The catalogue holds only the key columns of the tasks (nothing opens their definition).
        if (t->TableName == "TERMINE")
            continue;
        for (const auto& f : t->Fields)
            EXPECT_NE(table->FindField(f->FieldName), nullptr) << t->TableName << "." << f->FieldName;
        // A failure prints the filter's name, since several filters may use the same column.
        for (const TDVQueryFilter& d : t->Filters)
            EXPECT_NE(table->FindField(d.FieldName), nullptr) << d.FilterName;
    }
}

// The row's Name becomes the test name, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Suite, Definitions, ::testing::ValuesIn(DefinitionCases),
                         [](const ::testing::TestParamInfo<DefinitionCase>& info) { return info.param.Name; });

// The returned set is dropped and the queries are reached through the connection alone. The 11 is
// the number of rows in DefinitionCases; a new definition changes both.
TEST(DefinitionsOnTheConnection, RegisterWithItAndGoWithIt) {
    auto* connection = new TDVMetaConnection(nullptr);
    CreateSuiteQueryDefinitions(nullptr, connection);
    EXPECT_EQ(connection->QueryCount(), 11);
    EXPECT_TRUE(connection->Queries(0)->PrepareOnLoad);
    delete connection;
}

TEST(DefinitionsOnTheConnection, TheCallLogNamesItsContactFlagAndRefillsItsAddress) {
    TDVMetaConnection connection(nullptr);
    TSuiteQueryDefinitions q = CreateSuiteQueryDefinitions(nullptr, &connection);
    q.dvqKLWProtokoll->Generate();
    // Items 0, 1 and 2 follow the from clause: KLWPROTOKOLL, ADRESSEN, BENUTZER. Only the address
    // join is expected to name a fill-back field; the user join answers an empty name.
    EXPECT_EQ(q.dvqKLWProtokoll->Tables.GetItem(0)->Fields.FindField("KONTAKTANGELEGT")->Displaylabel,
              "Kontakt angelegt");
    EXPECT_EQ(q.dvqKLWProtokoll->Tables.GetItem(1)->FillBackFieldName(), "ADRESSENLFDNR");
    EXPECT_EQ(q.dvqKLWProtokoll->Tables.GetItem(2)->FillBackFieldName(), "");
}

} // namespace
