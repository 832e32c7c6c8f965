// The entity base classes built on a scripted provider: their fields against the designed
// lists, their filters, and what a column missing from the live database or a wider one does.
#include "datamodel/vzbaseobj.h"

#include "database/DVDBTypes.h"
#include "tests/datamodel/EntityFieldLists.h"
#include "tests/datamodel/EntityFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace entitytest;

namespace {

// The suite's meta connection with its definitions on a scripted Firebird provider.
using Entities = ScriptedSuite;

// One row drives every EntityFields test. ClassName is also the key into DesignedFields and the
// name of the test case.
struct EntityCase {
    const char* ClassName;
    // A pointer to member, so the table can be constant and name a query before any definitions
    // object exists; the fixture applies it to its own queries.
    TDVQuery* TSuiteQueryDefinitions::*Query;
    TDVDBObject* (*Make)(TDVQuery*, TDVDBProvider*);
    size_t Filters; // of its own, after the standard ones
};

// Returns the base pointer for every B, so all instantiations have the one function type that
// EntityCase::Make holds.
template <class B> TDVDBObject* MakeOf(TDVQuery* Query, TDVDBProvider* Provider) {
    return MakeEntity<B>(Query, Provider);
}

// The last number counts the class's own filters only. With the 6 standard ones, TBaseAdressen
// must end up with 41 + 6 = 47 and TBaseBenutzer with 6.
const EntityCase EntityCases[] = {
    {"TBaseAdressen", &TSuiteQueryDefinitions::dvqAdressen, MakeOf<TBaseAdressen>, 41},
    {"TBaseAnsprech", &TSuiteQueryDefinitions::dvqAnsprech, MakeOf<TBaseAnsprech>, 3},
    {"TBaseKontakte", &TSuiteQueryDefinitions::dvqKontakte, MakeOf<TBaseKontakte>, 17},
    {"TBaseKLWProtokoll", &TSuiteQueryDefinitions::dvqKLWProtokoll, MakeOf<TBaseKLWProtokoll>, 2},
    {"TBaseBenutzer", &TSuiteQueryDefinitions::dvqBenutzer, MakeOf<TBaseBenutzer>, 0},
    {"TBaseGruppen", &TSuiteQueryDefinitions::dvqGruppen, MakeOf<TBaseGruppen>, 0},
    {"TBaseQGrZuord", &TSuiteQueryDefinitions::dvqQGrZuord, MakeOf<TBaseQGrZuord>, 2},
    {"TBaseLaender", &TSuiteQueryDefinitions::dvqLaender, MakeOf<TBaseLaender>, 1},
    {"TBaseBrAnrede", &TSuiteQueryDefinitions::dvqBrAnrede, MakeOf<TBaseBrAnrede>, 0},
};

// Calculated fields are recognised by their field kind, and first, because they also have an
// ordinary field class and would otherwise be reported as that.
Kind KindOf(const vcl::TField* f) {
    if (f->FieldKind() == vcl::fkCalculated)
        return Kind::Calc;
    if (dynamic_cast<const vcl::TIntegerField*>(f))
        return Kind::Int;
    if (dynamic_cast<const vcl::TSQLTimeStampField*>(f))
        return Kind::Ts;
    if (dynamic_cast<const vcl::TDecimalField*>(f) || dynamic_cast<const vcl::TFloatField*>(f))
        return Kind::Dec;
    // Has to come before the blob test: in the VCL a memo field derives from the blob field, so
    // the other order would report each memo as a blob.
    if (dynamic_cast<const vcl::TMemoField*>(f))
        return Kind::Memo;
    if (dynamic_cast<const vcl::TBlobField*>(f))
        return Kind::Blob;
    if (dynamic_cast<const vcl::TStringField*>(f))
        return Kind::Str;
    // An unknown class becomes a value outside the list, which KindName prints as "?", so the
    // comparison fails with readable text.
    return Kind(-1);
}

const char* KindName(Kind k) {
    // Indexed by the value of Kind, so the names must stay in the order of its enumerators, and
    // the bound 7 must match their number.
    static const char* const names[] = {"int", "str", "ts", "dec", "memo", "blob", "calc"};
    return int(k) >= 0 && int(k) < 7 ? names[int(k)] : "?";
}

// "NAME str 40" or "LFDNR int key": one line per field, to compare lists as text.
std::string Describe(const char* Name, Kind K, int32_t Size, bool Key) {
    std::string s = std::string(Name) + " " + KindName(K);
    // The size is written for strings and calculated fields only; a wrong size of another kind
    // does not show up in this text.
    if (K == Kind::Str || K == Kind::Calc)
        s += " " + std::to_string(Size);
    if (Key)
        s += " key";
    return s;
}

class EntityFields : public Entities, public ::testing::WithParamInterface<EntityCase> {
protected:
    TDVDBObject* Object() {
        // Each call builds a new object from the case's query and the scripted provider, and
        // enters it in the fixture's list.
        TDVDBObject* o = GetParam().Make(queries.*GetParam().Query, &provider);
        made.push_back(o);
        return o;
    }
};

TEST_P(EntityFields, AreTheDesignedListInOrderWithKindsSizesAndKeys) {
    TDVDBObject* o = Object();
    // Both lists are compared whole, so a missing, extra or swapped field fails and is shown by
    // name, not by index.
    std::vector<std::string> have, want;
    for (int32_t i = 0; i < o->ds->Fields()->Count(); ++i) {
        const vcl::TField* f = o->ds->Fields()->Fields(i);
        have.push_back(Describe(f->FieldName().c_str(), KindOf(f), f->Size(), (f->ProviderFlags() & vcl::pfInKey) != 0));
    }
    // at() throws for a class without a designed list, so a new row in EntityCases needs an entry
    // there as well.
    for (const DesignedField& d : DesignedFields().at(GetParam().ClassName))
        want.push_back(Describe(d.Name, d.FieldKind, d.Size, d.Key));
    EXPECT_EQ(have, want);
}

TEST_P(EntityFields, DecimalsKeepSixPlacesInFifteenDigits) {
    TDVDBObject* o = Object();
    for (int32_t i = 0; i < o->ds->Fields()->Count(); ++i)
        if (auto* d = dynamic_cast<const vcl::TDecimalField*>(o->ds->Fields()->Fields(i))) {
            // Size holds the decimal places of such a field: 6 places within 15 digits leave 9
            // before the point. A class without decimal fields passes with nothing compared.
            EXPECT_EQ(d->Size(), 6) << d->FieldName();
            EXPECT_EQ(d->Precision(), 15) << d->FieldName();
        }
}

TEST_P(EntityFields, TheCommonColumnsOfTheMainTableAreTheObjectsOwn) {
    TDVDBObject* o = Object();
    const TCatalogTable* table = FindCatalogTable(o->MainTable);
    // The catalogue decides what is expected. If the main table has the column, the member must be
    // the very field the dataset finds by that name; if not, it must be null.
    const auto expect = [&](vcl::TField* member, const char* column) {
        if (table->FindField(column))
            EXPECT_EQ(member, o->ds->FindField(column)) << column;
        else
            EXPECT_EQ(member, nullptr) << column;
    };
    expect(o->LfdnrField, "LFDNR");
    expect(o->AngelegtAmField, "ANGELEGTAM");
    expect(o->AngelegtVonField, "ANGELEGTVON");
    expect(o->GeaendertAmField, "GEAENDERTAM");
    expect(o->GeaendertVonField, "GEAENDERTVON");
    // Every class needs this field, whatever the catalogue says, and the next line dereferences
    // it.
    ASSERT_NE(o->LfdnrField, nullptr);
    EXPECT_EQ(o->LfdnrField->Index(), o->ds->FindField("LFDNR")->Index());
}

TEST_P(EntityFields, TheirFiltersFollowTheStandardOnes) {
    TDVDBObject* o = Object();
    // Stops the test on failure, because the fixed positions below need the standard filters to be
    // there. They take positions 0 to 5, so a class's own filters start at 6.
    ASSERT_EQ(size_t(o->Filters->Count()), size_t(6) + GetParam().Filters);
    EXPECT_EQ(o->Filters->Items(0)->Name(), "ANGELEGTAMVON");
    EXPECT_EQ(o->Filters->Items(5), o->MarkFilter);
}

TEST_P(EntityFields, FreeFieldsLeavesNoFieldBehind) {
    TDVDBObject* o = Object();
    o->FreeFields();
    EXPECT_EQ(o->ds->Fields()->Count(), 0);
    // Emptying the dataset is not enough: the members point at the same fields and must be null
    // afterwards, or they would refer to fields that are gone.
    EXPECT_EQ(o->LfdnrField, nullptr);
    EXPECT_EQ(o->GeaendertAmField, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Classes, EntityFields, ::testing::ValuesIn(EntityCases),
                         [](const ::testing::TestParamInfo<EntityCase>& info) { return info.param.ClassName; });

// ---- Filters ------------------------------------------------------------------------

struct FilterRow {
    const char* Filter;
    // The address query uses the alias K, while the other classes qualify the columns of their
    // main table with its name.
    const char* Expr;  // table expression and column
    const char* Param; // the item's name
    int Modes;         // parameter and query mode; -1 for the kinds without
    bool Manual;
};

// Modes of a string filter as parameter*10+query, -1 for the other kinds.
int ModesOf(const TDVQueryFilterBaseItem* item) {
    // The cast gives null for any item that is not a string filter, which leads to -1. For string
    // filters, parameter mode 2 and query mode 2 give 22, and 0 for both gives 0.
    if (auto* s = dynamic_cast<const TDVQueryFilterStringItem*>(item))
        return int(s->ParamUpperTrim()) * 10 + int(s->QueryUpperTrim());
    return -1;
}

TEST_F(Entities, AddressFiltersTakeTheirNamesModesAndManualFlags) {
    auto* a = Make<TBaseAdressen>(queries.dvqAdressen);
    // Several filters share a column, so the item name has to tell them apart: K.GEBURTSTAG serves
    // GEBURTSTAGVON and GEBURTSTAGBIS, and K.NAME serves NNAME with 22 and the manual NAMEWITHAP
    // with 0.
    const FilterRow rows[] = {
        {"FltFreifeld1", "K.FREIFELD1", "FREIFELD1", 22, false},
        {"FltAuftragsSperre", "K.AUFTRAGSSPERRE", "AUFTRAGSSPERRE", -1, false},
        {"FltGeburtstagBis", "K.GEBURTSTAG", "GEBURTSTAGBIS", -1, false},
        {"FltGeburtstagVon", "K.GEBURTSTAG", "GEBURTSTAGVON", -1, false},
        {"FltNName", "K.NAME", "NNAME", 22, false},
        {"FltNName2", "K.NAME2", "NNAME2", 22, false},
        {"FltNr", "K.NR", "NR", 33, false},
        {"FltNrKto", "K.NRKTO", "NRKTO", 0, false},
        {"FltVertreterLfdnr", "K.VERTRETERLFDNR", "VERTRETERLFDNR", -1, false},
        {"FltVorlageAmBis", "K.VORLAGEAM", "VORLAGEAMBIS", -1, false},
        {"FltEMail", "K.EMAIL", "EMAIL", 22, false},
        {"FltVornameWithAP", "K.VORNAME", "VORNAMEWITHAP", 0, true},
        {"FltNameWithAP", "K.NAME", "NAMEWITHAP", 0, true},
        {"FltEMailWithAP", "K.EMAIL", "EMAILWITHAP", 0, true},
    };
    for (const FilterRow& r : rows) {
        auto* item = a->Entity.Filter<TDVQueryFilterBaseItem>(r.Filter);
        EXPECT_EQ(item->FieldExpr(), r.Expr) << r.Filter;
        EXPECT_EQ(item->Name(), r.Param) << r.Filter;
        EXPECT_EQ(ModesOf(item), r.Modes) << r.Filter;
        EXPECT_EQ(item->Manual(), r.Manual) << r.Filter;
    }
    // The member and the lookup by name must give the same object, so a value set through one is
    // seen through the other.
    EXPECT_EQ(a->FltNName, a->Entity.Filter<TDVQueryFilterStringItem>("FltNName"));
    EXPECT_EQ(a->FltNName->Size(), 40);
    EXPECT_EQ(a->FltVornameWithAP->Size(), ADRESSEN_VORNAME_Size);
    // Every string filter other than the ones above compares upper-cased.
    for (const auto& table : queries.dvqAdressen->Tables)
        for (const TDVQueryFilter& d : table->Filters) {
            // The exceptions are those from the rows above: FltNr has 33, while FltNrKto and the
            // manual filters have 0.
            if (d.FilterType == mftString && d.FilterName != "FltNr" && d.FilterName != "FltNrKto" && !d.ManualFilter) {
                EXPECT_EQ(ModesOf(a->Entity.Filter<TDVQueryFilterBaseItem>(d.FilterName)), 22) << d.FilterName;
            }
        }
}

TEST_F(Entities, ManualFiltersStayOutOfTheWhereClause) {
    auto* a = Make<TBaseAdressen>(queries.dvqAdressen);
    a->FltVornameWithAP->SetValue("HANS");
    a->FltNameWithAP->SetValue("MEIER");
    a->FltEMailWithAP->SetValue("A@B");
    // Three values are set and the clause is still empty, so a caller that uses a manual filter
    // has to add its condition itself.
    EXPECT_EQ(a->Filters->FilterSQL(0), "");
    // The counter-check: an ordinary filter on the same column K.NAME does reach the clause, so
    // the empty result above comes from the manual flag.
    a->FltNName->SetValue("MEIER");
    EXPECT_NE(a->Filters->FilterSQL(0).find("K.NAME"), std::string::npos);
}

TEST_F(Entities, FiltersOfTheOtherClassesTakeTheirTablesAndKinds) {
    auto* k = Make<TBaseKontakte>(queries.dvqKontakte);
    auto* p = Make<TBaseKLWProtokoll>(queries.dvqKLWProtokoll);
    auto* s = Make<TBaseAnsprech>(queries.dvqAnsprech);
    auto* g = Make<TBaseQGrZuord>(queries.dvqQGrZuord);
    auto* l = Make<TBaseLaender>(queries.dvqLaender);
    // The filter name stays empty in these rows because each pair already carries the item itself.
    const std::vector<std::pair<TDVQueryFilterBaseItem*, FilterRow>> rows = {
        {k->FltAdressenLfdnr, {"", "KONTAKTE.ADRESSENLFDNR", "ADRESSENLFDNR", -1, false}},
        {k->FltAnlass, {"", "KONTAKTE.ANLASS", "ANLASS", 22, false}},
        {k->FltArt, {"", "KONTAKTE.ART", "ART", -1, false}},
        {k->FltVorlageamBis, {"", "KONTAKTE.VORLAGEAM", "VORLAGEAMBIS", -1, false}},
        {k->FltDauerVon, {"", "KONTAKTE.DAUER", "DAUERVON", -1, false}},
        {k->FltDauerBis, {"", "KONTAKTE.DAUER", "DAUERBIS", -1, false}},
        {k->FltAdrNr, {"", "ADR.NR", "ADRNR", 33, false}},
        {k->FltAdrName2, {"", "ADR.NAME2", "ADRNAME2", 22, false}},
        {k->FltAdrSuchbegriff, {"", "ADR.SUCHBEGRIFF", "ADRSUCHBEGRIFF", 22, false}},
        {p->FltAnrufart, {"", "KLWPROTOKOLL.ANRUFART", "ANRUFART", -1, false}},
        {p->FltBenutzerLfdnr, {"", "KLWPROTOKOLL.BENUTZERLFDNR", "BENUTZERLFDNR", -1, false}},
        {s->FltAdressenLfdnr, {"", "ANSPRECH.ADRESSENLFDNR", "ADRESSENLFDNR", -1, false}},
        {s->FltName, {"", "ANSPRECH.NAME", "NAME", 22, false}},
        {g->FltGruppeLfdnr, {"", "GRZUORD.GRUPPELFDNR", "GRUPPELFDNR", -1, false}},
        {g->FltKundenLfdnr, {"", "GRZUORD.KUNDENLFDNR", "KUNDENLFDNR", -1, false}},
        {l->FltLandeskuerzel, {"", "LAENDER.LANDESKUERZEL", "LANDESKUERZEL", 22, false}},
    };
    for (const auto& [item, r] : rows) {
        // Stops the test before a null item is dereferenced; the expression in the message tells
        // which row it was.
        ASSERT_NE(item, nullptr) << r.Expr;
        EXPECT_EQ(item->FieldExpr(), r.Expr);
        EXPECT_EQ(item->Name(), r.Param) << r.Expr;
        EXPECT_EQ(ModesOf(item), r.Modes) << r.Expr;
    }
    // Simple string filters compare the value as entered; the two BCD bounds are BCD filters.
    EXPECT_EQ(dynamic_cast<TDVQueryFilterStringItem*>(static_cast<TDVQueryFilterBaseItem*>(k->FltArt)), nullptr);
    EXPECT_EQ(k->FltVorlagefuer->Size(), KONTAKTE_VORLAGEFUER_Size);
}

// ---- The live schema ----------------------------------------------------------------

TEST_F(Entities, AMissingAddressColumnLeavesItsFieldsOutEverywhere) {
    // Dropped before any entity is made, so all four are built on the reduced schema.
    DropColumn(connection, "ADRESSEN", "ORT");
    auto* a = Make<TBaseAdressen>(queries.dvqAdressen);
    auto* k = Make<TBaseKontakte>(queries.dvqKontakte);
    auto* p = Make<TBaseKLWProtokoll>(queries.dvqKLWProtokoll);
    auto* s = Make<TBaseAnsprech>(queries.dvqAnsprech);
    EXPECT_EQ(a->ds->FindField("ORT"), nullptr);
    EXPECT_EQ(a->ds->FindField("LADRORT"), nullptr);
    // Only the fields fed by ORT disappear; PLZ from the same joined address stays.
    EXPECT_NE(a->ds->FindField("LADRPLZ"), nullptr);
    EXPECT_EQ(k->ds->FindField("ADRORT"), nullptr);
    EXPECT_EQ(p->ds->FindField("ADRORT"), nullptr);
    EXPECT_EQ(s->ds->FindField("ADRORT"), nullptr);
    // The dot limits the search to qualified columns: K.ORT would be found, while an alias such as
    // ADRORT would not.
    for (TDVQuery* q : {queries.dvqAdressen, queries.dvqKontakte, queries.dvqKLWProtokoll, queries.dvqAnsprech})
        EXPECT_EQ(q->SelectCol().find(".ORT"), std::string::npos) << q->Name();
    // The fixed total also catches fields that get lost along with ORT and LADRORT.
    EXPECT_EQ(a->ds->Fields()->Count(), 148);
}

TEST_F(Entities, AnAccessorOfAMissingColumnNamesTableAndColumn) {
    DropColumn(connection, "ADRESSEN", "ORT");
    DropColumn(connection, "KLWPROTOKOLL", "KONTAKTANGELEGT");
    auto* a = Make<TBaseAdressen>(queries.dvqAdressen);
    auto* p = Make<TBaseKLWProtokoll>(queries.dvqKLWProtokoll);
    // Returns the text of the database error, or "no error" if nothing was thrown. That text holds
    // no table name, so the searches below fail in that case too.
    const auto message = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const vcl::EDatabaseError& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    EXPECT_NE(message([&] { a->GetORT(); }).find("ADRESSEN.ORT"), std::string::npos);
    // The message names the source table and column, ADRESSEN.ORT, and not the alias ADRORT that
    // the accessor is called after.
    EXPECT_NE(message([&] { p->GetADRORT(); }).find("ADRESSEN.ORT"), std::string::npos);
    EXPECT_NE(message([&] { p->SetKONTAKTANGELEGT(true); }).find("KLWPROTOKOLL.KONTAKTANGELEGT"), std::string::npos);
}

TEST_F(Entities, AFilterOnAMissingColumnIsMadeButSelectsNothing) {
    DropColumn(connection, "ADRESSEN", "PLZ");
    auto* a = Make<TBaseAdressen>(queries.dvqAdressen);
    // The filter object exists even without its column, so code that sets a value needs no null
    // check; FilterUsable tells whether it has any effect.
    ASSERT_NE(a->FltPLZ, nullptr);
    EXPECT_FALSE(a->Entity.FilterUsable("FltPLZ"));
    EXPECT_TRUE(a->Entity.FilterUsable("FltOrt"));
    EXPECT_EQ(a->ds->FindField("LADRPLZ"), nullptr);
    // A value set on such a filter is left out of the SQL, so it does not narrow the result and
    // the statement does not name a column the database lacks.
    a->FltPLZ->SetValue("10115");
    EXPECT_EQ(a->Filters->FilterSQL(0).find("PLZ"), std::string::npos);
}

TEST_F(Entities, AWiderLiveColumnReachesFieldsAndStringFilters) {
    // Written straight into the variable that the probe would set, and before the entities are
    // made. This one value sizes the address's own name, the joined names and their string
    // filters, which otherwise have 40.
    ADRESSEN_NAME_Size = 60;
    auto* a = Make<TBaseAdressen>(queries.dvqAdressen);
    auto* k = Make<TBaseKontakte>(queries.dvqKontakte);
    EXPECT_EQ(a->ds->FindField("NAME")->Size(), 60);
    EXPECT_EQ(a->ds->FindField("LADRNAME")->Size(), 60);
    EXPECT_EQ(a->FltNName->Size(), 60);
    EXPECT_EQ(a->FltNameWithAP->Size(), 60);
    EXPECT_EQ(k->ds->FindField("ADRNAME")->Size(), 60);
    EXPECT_EQ(k->FltAdrName->Size(), 60);
}

TEST_F(Entities, CalculatedFieldsComeEvenWithoutAnyColumnOfTheMainTable) {
    // Drops the columns one by one, which leaves the main table without a single field of its own.
    for (const TCatalogColumn& c : FindCatalogTable("KLWPROTOKOLL")->Fields)
        DropColumn(connection, "KLWPROTOKOLL", c.Field);
    auto* p = Make<TBaseKLWProtokoll>(queries.dvqKLWProtokoll);
    ASSERT_NE(p->ds->FindField("clcADRNAME"), nullptr);
    EXPECT_EQ(p->ds->FindField("clcADRNAME")->FieldKind(), vcl::fkCalculated);
    // The length of a calculated field does not depend on a live column, so it is still 100 here.
    EXPECT_EQ(p->ds->FindField("clcADRNAME")->Size(), 100);
    EXPECT_EQ(p->ds->FindField("TELEFONNUMMER"), nullptr);
    EXPECT_EQ(p->LfdnrField, nullptr);
}

TEST_F(Entities, LabelsComeFromTheProbeThenTheQueryThenTheCatalogue) {
    // Labels have to be set before the entities are made. They belong to the column and not to the
    // class, so ADRFREIFELD2 of the contact person shows the address's label.
    ADRESSEN_FREIFELD2_DisplayLabel = "Branche";
    KONTAKTE_FREIFELD1_DisplayLabel = "Projekt";
    auto* a = Make<TBaseAdressen>(queries.dvqAdressen);
    auto* s = Make<TBaseAnsprech>(queries.dvqAnsprech);
    auto* k = Make<TBaseKontakte>(queries.dvqKontakte);
    auto* g = Make<TBaseGruppen>(queries.dvqGruppen);
    auto* p = Make<TBaseKLWProtokoll>(queries.dvqKLWProtokoll);
    // FREIFELD2 of the address has a probe label and shows "Branche"; FREIFELD1 has none and falls
    // back to "Freifeld 1". NAME has no label from any source and shows its field name.
    const std::vector<std::tuple<TDVDBObject*, const char*, const char*>> rows = {
        {a, "FREIFELD1", "Freifeld 1"},      {a, "FREIFELD2", "Branche"},
        {a, "FREIFELD10", "Freifeld 10"},    {s, "ADRFREIFELD2", "Branche"},
        {s, "FREIFELD1", "Freifeld 1"},      {k, "FREIFELD1", "Projekt"},
        {k, "FREIFELD2", "Freifeld 2"},      {g, "FREIFELD1ZAHL", "Freifeld 1 Zahl"},
        {g, "FREIFELD4", "Freifeld 4"},      {p, "KONTAKTANGELEGT", "Kontakt angelegt"},
        {a, "clcLPLZORT", "L-PLZ-Ort"},      {a, "clcVORNAMENAME", "Vorname Name"},
        {a, "NAME", "NAME"},
    };
    for (const auto& [o, field, label] : rows)
        EXPECT_EQ(o->ds->FindField(field)->DisplayLabel(), label) << field;
}

TEST(FreeFieldLabels, AreNamedByNumberAndKind) {
    // The digits after FREIFELD become the number, and a trailing ZAHL becomes a word of its own.
    EXPECT_EQ(FreeFieldLabel("FREIFELD7"), "Freifeld 7");
    EXPECT_EQ(FreeFieldLabel("FREIFELD2ZAHL"), "Freifeld 2 Zahl");
    // Without a number there is no label. The empty result means "not a free field", as it does
    // for NAME.
    EXPECT_EQ(FreeFieldLabel("FREIFELD"), "");
    EXPECT_EQ(FreeFieldLabel("NAME"), "");
}

} // namespace
