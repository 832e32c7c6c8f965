// The business rules of addresses and contact persons: the where clause as golden SQL per
// option and probe state (with the parameters it names bound, and nothing else), the filter
// lines, and on the suite databases of every server kind the written rows (defaults, phone
// search index within the live column on every write), the selections the options make and
// the numbering of new addresses against the real unique key.
#include "datamodel/adressenobj.h"
#include "datamodel/ansprechobj.h"

#include "database/DVDBTrace.h"
#include "database/DVSoft.h"
#include "database/prgdataobj.h"
#include "tests/database/TestLog.h"
#include "tests/datamodel/EntityFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace entitytest;
using suitetest::Scalar;

namespace {

// The suite's definitions on a scripted Firebird provider: the SQL the rules build.
class AddressRules : public ScriptedSuite {
protected:
    // The user number and group list live on the object behind PrgData(), not on the fixture, so a
    // value set by one case would carry over and change the private clause of a later one.
    void TearDown() override {
        ScriptedSuite::TearDown();
        PrgData()->UserLfdnr = 0;
        PrgData()->UserGroups->SetText("");
    }
    TCustomAdressen* Address() { return Make<TCustomAdressen>(queries.dvqAdressen); }
};

// One row of the golden table: Set puts the options on a fresh object, and Where is the whole
// clause BuildWhere must then give, compared character by character, blanks and order included.
struct WhereCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits or underscores, as GoogleTest requires.
    const char* Name;
    std::function<void(TCustomAdressen&)> Set;
    const char* Where;
};

// AddressRules is already a test fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second ::testing::Test base.
class AddressWhere : public AddressRules, public ::testing::WithParamInterface<WhereCase> {};

// The second check ties the bindings to the text: a parameter named but not bound fails, and so
// does one bound but not named. A name used twice counts once, as PRIVATBENUTZERLFDNR does in the
// private cases.
TEST_P(AddressWhere, IsTheGoldenTextWithExactlyItsParametersBound) {
    TCustomAdressen* a = Address();
    GetParam().Set(*a);
    a->BuildWhere();
    EXPECT_EQ(a->Slave->WhereBuild(), GetParam().Where);
    EXPECT_EQ(BoundNames(*a), ParamNames(a->Slave->WhereBuild()));
}

// The clause of an object with no option set; also what remains when a search adds nothing.
const char* const Deleted = "K.GELOESCHTAM is NULL";

// Three rules run through the table. The condition on deleted rows stays unless the kind is an
// upper-case letter or deleted rows are asked for. Text searches compare in upper case on both
// sides. A search value goes into the text as a literal unless it holds a quote, in which case
// each place it is used gets a parameter of its own, while the kind remains a literal with its
// quote doubled.
const WhereCase WhereCases[] = {
    {"NoOption", [](TCustomAdressen&) {}, "K.GELOESCHTAM is NULL"},
    {"NoDeletedColumn", [](TCustomAdressen&) { ADRESSEN_GELOESCHTAM_Exists = false; }, ""},
    {"UpperKindKeepsDeleted", [](TCustomAdressen& a) { a.SetArt("K"); }, "K.ART='K'"},
    {"LowerKind", [](TCustomAdressen& a) { a.SetArt("k"); }, "K.GELOESCHTAM is NULL and K.ART='k'"},
    {"KindWithDeletedIgnoresCase",
     [](TCustomAdressen& a) {
         // With deleted rows included, two things change at once: the condition on GELOESCHTAM
         // goes, and the kind is compared in upper case, so "k" finds rows of kind k and K alike.
         a.SetArt("k");
         a.SetMitGeloeschten(true);
     },
     "upper(K.ART)='K'"},
    {"KindWithAQuoteIsOneLiteral", [](TCustomAdressen& a) { a.SetArt("k' or 1=1 --"); },
     "K.GELOESCHTAM is NULL and K.ART='k'' or 1=1 --'"},
    {"EMailSearch", [](TCustomAdressen& a) { a.FltEMailWithAP->SetValue("info@x.de"); },
     "K.GELOESCHTAM is NULL and (upper(K.EMAIL)='INFO@X.DE' or exists (select LFDNR from ANSPRECH where "
     "ANSPRECH.ADRESSENLFDNR=K.LFDNR and upper(ANSPRECH.EMAIL)='INFO@X.DE') or exists (select LFDNR from "
     "ADRESSENEMAILADR where ADRESSENEMAILADR.ADRESSENLFDNR=K.LFDNR and upper(ADRESSENEMAILADR.EMAIL)='INFO@X.DE'))"},
    {"EMailSearchWithoutExtraAddresses",
     [](TCustomAdressen& a) {
         // Only the third branch depends on this probe flag; the address's own column and the
         // contact persons are still searched.
         ADRESSENEMAILADR_Exists = false;
         a.FltEMailWithAP->SetValue("info@x.de");
     },
     "K.GELOESCHTAM is NULL and (upper(K.EMAIL)='INFO@X.DE' or exists (select LFDNR from ANSPRECH where "
     "ANSPRECH.ADRESSENLFDNR=K.LFDNR and upper(ANSPRECH.EMAIL)='INFO@X.DE'))"},
    {"EMailSearchWithAQuoteTakesParameters",
     [](TCustomAdressen& a) { a.FltEMailWithAP->SetValue("o'neil@x.de"); },
     "K.GELOESCHTAM is NULL and (upper(K.EMAIL)=:EMAILWITHAP or exists (select LFDNR from ANSPRECH where "
     "ANSPRECH.ADRESSENLFDNR=K.LFDNR and upper(ANSPRECH.EMAIL)=:APEMAILWITHAP) or exists (select LFDNR from "
     "ADRESSENEMAILADR where ADRESSENEMAILADR.ADRESSENLFDNR=K.LFDNR and upper(ADRESSENEMAILADR.EMAIL)=:AEAEMAIL))"},
    {"NameSearch", [](TCustomAdressen& a) { a.FltNameWithAP->SetValue("Meier"); },
     "K.GELOESCHTAM is NULL and (upper(K.NAME)='MEIER' or exists (select LFDNR from ANSPRECH where "
     "ANSPRECH.ADRESSENLFDNR=K.LFDNR and upper(ANSPRECH.NAME)='MEIER'))"},
    {"NameSearchWithAQuoteTakesParameters", [](TCustomAdressen& a) { a.FltNameWithAP->SetValue("O'Neil"); },
     "K.GELOESCHTAM is NULL and (upper(K.NAME)=:NAMEWITHAP or exists (select LFDNR from ANSPRECH where "
     "ANSPRECH.ADRESSENLFDNR=K.LFDNR and upper(ANSPRECH.NAME)=:APNAMEWITHAP))"},
    {"FirstNameStartingWith",
     [](TCustomAdressen& a) {
         // Mode 1 turns the equality into a prefix match, in the address's own column and in the
         // contact persons' branch alike. The live test below also uses mode 0 for equality and
         // mode 2 for a match anywhere in the text.
         a.Slave->SetFilterMode(1);
         a.FltVornameWithAP->SetValue("Ha");
     },
     "K.GELOESCHTAM is NULL and (upper(K.VORNAME) starting with 'HA' or exists (select LFDNR from ANSPRECH where "
     "ANSPRECH.ADRESSENLFDNR=K.LFDNR and upper(ANSPRECH.VORNAME) starting with 'HA'))"},
    {"Group", [](TCustomAdressen& a) { a.SetGruppeLfdnr(5); },
     "K.GELOESCHTAM is NULL and exists (select LFDNR from GRZUORD where GRZUORD.KUNDENLFDNR=K.LFDNR and "
     "GRZUORD.GRUPPELFDNR=:GRUPPELFDNR)"},
    {"BankAndTown",
     [](TCustomAdressen& a) {
         // Each of these options excludes both an empty text and a null, because a column without
         // a value may hold either.
         a.SetHasBank(true);
         a.SetHasOrt(true);
     },
     "K.GELOESCHTAM is NULL and K.BANK<>'' and not K.BANK is NULL and K.ORT<>'' and not K.ORT is NULL"},
    {"PrivateWithoutGroups",
     [](TCustomAdressen& a) {
         // The user's number does not show in the text, it travels as :PRIVATBENUTZERLFDNR. With
         // an empty group list the branch for PRIVATMODUS=2 is left out altogether, since an "in
         // ()" without members is not valid SQL.
         PrgData()->UserLfdnr = 7;
         a.SetPrivatFilter(true);
     },
     "K.GELOESCHTAM is NULL and (K.PRIVATMODUS is NULL or K.PRIVATMODUS=0 or (K.PRIVATMODUS=1 and "
     "K.PRIVATFUER=:PRIVATBENUTZERLFDNR) or (K.PRIVATMODUS=3 and exists (select ADRESSENBENUTZERZUORD.LFDNR from "
     "ADRESSENBENUTZERZUORD where ADRESSENBENUTZERZUORD.ADRESSENLFDNR=K.LFDNR and "
     "ADRESSENBENUTZERZUORD.BENUTZERLFDNR=:PRIVATBENUTZERLFDNR)))"},
    {"PrivateWithGroups",
     [](TCustomAdressen& a) {
         PrgData()->UserLfdnr = 7;
         // The comma-separated list is split into one numbered parameter per group: "3,4" gives
         // PRIVATGRUPPE1 and PRIVATGRUPPE2.
         PrgData()->UserGroups->SetText("3,4");
         a.SetPrivatFilter(true);
     },
     "K.GELOESCHTAM is NULL and (K.PRIVATMODUS is NULL or K.PRIVATMODUS=0 or (K.PRIVATMODUS=1 and "
     "K.PRIVATFUER=:PRIVATBENUTZERLFDNR) or (K.PRIVATMODUS=2 and K.PRIVATBENUTZERGRUPPELFDNR in "
     "(:PRIVATGRUPPE1,:PRIVATGRUPPE2)) or (K.PRIVATMODUS=3 and exists (select ADRESSENBENUTZERZUORD.LFDNR from "
     "ADRESSENBENUTZERZUORD where ADRESSENBENUTZERZUORD.ADRESSENLFDNR=K.LFDNR and "
     "ADRESSENBENUTZERZUORD.BENUTZERLFDNR=:PRIVATBENUTZERLFDNR)))"},
    {"PrivateWithoutTheColumn",
     [](TCustomAdressen& a) {
         // Without PRIVATMODUS there is nothing to test against, so the option adds no text, and
         // the check on bound names shows that it binds no user number either.
         ADRESSEN_PRIVATMODUS_Exists = false;
         a.SetPrivatFilter(true);
     },
     "K.GELOESCHTAM is NULL"},
    {"Representative", [](TCustomAdressen& a) { a.SetVertreter(&a); },
     "K.GELOESCHTAM is NULL and K.VERTRETERLFDNR=:VERTRETERLFDNR"},
    {"AllInTheirOrder",
     [](TCustomAdressen& a) {
         // The options are set in exactly the reverse of the order in which they appear in the
         // expected text, so the sequence is shown to be BuildWhere's own and not that of the
         // calls.
         a.SetVertreter(&a);
         a.SetHasOrt(true);
         a.SetGruppeLfdnr(2);
         a.FltVornameWithAP->SetValue("A");
         a.FltNameWithAP->SetValue("B");
         a.FltEMailWithAP->SetValue("C");
         a.SetArt("l");
     },
     "K.GELOESCHTAM is NULL and K.ART='l' and (upper(K.EMAIL)='C' or exists (select LFDNR from ANSPRECH where "
     "ANSPRECH.ADRESSENLFDNR=K.LFDNR and upper(ANSPRECH.EMAIL)='C') or exists (select LFDNR from ADRESSENEMAILADR "
     "where ADRESSENEMAILADR.ADRESSENLFDNR=K.LFDNR and upper(ADRESSENEMAILADR.EMAIL)='C')) and (upper(K.NAME)='B' "
     "or exists (select LFDNR from ANSPRECH where ANSPRECH.ADRESSENLFDNR=K.LFDNR and upper(ANSPRECH.NAME)='B')) and "
     "(upper(K.VORNAME)='A' or exists (select LFDNR from ANSPRECH where ANSPRECH.ADRESSENLFDNR=K.LFDNR and "
     "upper(ANSPRECH.VORNAME)='A')) and exists (select LFDNR from GRZUORD where GRZUORD.KUNDENLFDNR=K.LFDNR and "
     "GRZUORD.GRUPPELFDNR=:GRUPPELFDNR) and K.ORT<>'' and not K.ORT is NULL and "
     "K.VERTRETERLFDNR=:VERTRETERLFDNR"},
};

// The generator puts the row's Name into the test name, so a failing option can be read off the
// report and run alone by a filter.
INSTANTIATE_TEST_SUITE_P(Options, AddressWhere, ::testing::ValuesIn(WhereCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(AddressRules, ContactPersonsOfOneAddress) {
    auto* c = Make<TCustomAnsprech>(queries.dvqAnsprech);
    c->BuildWhere();
    // Unlike addresses, contact persons have no standing condition on deleted rows, so without an
    // address the clause is empty and all of them are selected.
    EXPECT_EQ(c->Slave->WhereBuild(), "");
    TCustomAdressen* a = Address();
    c->SetAdresse(a);
    c->BuildWhere();
    EXPECT_EQ(c->Slave->WhereBuild(), "ANSPRECH.ADRESSENLFDNR=:ADRESSENLFDNR");
    EXPECT_EQ(BoundNames(*c), std::set<std::string>{"ADRESSENLFDNR"});
    // ResetState has to let go of the address pointer as well, or a reused object would stay tied
    // to the address of its previous use.
    c->ResetState();
    EXPECT_EQ(c->Adresse(), nullptr);
}

TEST_F(AddressRules, FullTextLooksIntoExtraAddressesAndContactPersons) {
    TCustomAdressen* a = Address();
    a->Volltext = "Zz";
    // The qualified call goes past the override to the base class's text over the address's own
    // columns, which the full text must keep as its beginning.
    const std::string own = a->TBaseAdressen::GetFullTextSQL();
    ASSERT_FALSE(own.empty());
    // rfind with start position 0 can match only at the very beginning, so a result of 0 means
    // "starts with".
    EXPECT_EQ(a->GetFullTextSQL().rfind(own + " or exists (select LFDNR from ADRESSENEMAILADR where "
                                                "ADRESSENEMAILADR.ADRESSENLFDNR=K.LFDNR and (",
                                        0),
              0u)
        << a->GetFullTextSQL();
    // Extra e-mail addresses are searched whenever there is a full text, contact persons only once
    // a text of their own has been set.
    EXPECT_EQ(a->GetFullTextSQL().find("from ANSPRECH"), std::string::npos);
    a->SetVolltextAP("O'Neil");
    const std::string text = a->GetFullTextSQL();
    EXPECT_NE(text.find(" or exists (select LFDNR from ANSPRECH where ANSPRECH.ADRESSENLFDNR=K.LFDNR and ("),
              std::string::npos)
        << text;
    // The values are literals of the one quoting routine.
    EXPECT_NE(text.find("'O''NEIL'"), std::string::npos) << text;
    // This differs from the column searches above, where a quote in the value leads to parameters:
    // here the quote is doubled inside the literal and nothing needs binding.
    EXPECT_TRUE(ParamNames(text).empty()) << text;
    ADRESSENEMAILADR_Exists = false;
    EXPECT_EQ(a->GetFullTextSQL().find("ADRESSENEMAILADR"), std::string::npos);
    // The contact persons' text alone adds nothing.
    a->Volltext.clear();
    // Volltext is empty here while the contact persons' text is still "O'Neil".
    a->BuildWhere();
    EXPECT_EQ(a->Slave->WhereBuild(), Deleted);
}

TEST_F(AddressRules, FilterLinesKeepTheOptionsAndReadOnlyAnUpperJ) {
    TCustomAdressen* a = Address();
    vcl::TStringList lines;
    a->SaveFilter(lines);
    // An option at its default writes no line at all, not a line with an empty value, hence the
    // test for -1.
    for (const char* key : {"Art", "GruppeLfdnr", "HasBank", "HasOrt", "VolltextAP"})
        EXPECT_EQ(lines.IndexOfName(key), -1) << key;
    a->SetArt("K");
    a->SetGruppeLfdnr(12);
    a->SetHasBank(true);
    a->SetHasOrt(true);
    a->SetVolltextAP("Meier");
    // Set on the saving object only to show that it does not travel: after LoadFilter the other
    // object's private filter is still off.
    a->SetPrivatFilter(true);
    lines.Clear();
    a->SaveFilter(lines);
    EXPECT_EQ(lines.Values("Art"), "K");
    EXPECT_EQ(lines.Values("GruppeLfdnr"), "12");
    EXPECT_EQ(lines.Values("HasBank"), "J");
    EXPECT_EQ(lines.Values("HasOrt"), "J");
    EXPECT_EQ(lines.Values("VolltextAP"), "Meier");
    TCustomAdressen* b = Address();
    b->LoadFilter(lines);
    EXPECT_EQ(b->Art(), "K");
    EXPECT_EQ(b->GruppeLfdnr(), 12);
    EXPECT_TRUE(b->HasBank());
    EXPECT_TRUE(b->HasOrt());
    EXPECT_EQ(b->VolltextAP(), "Meier");
    EXPECT_FALSE(b->PrivatFilter());
    // The second load meets an object that already holds HasBank and group 12. Both must be
    // overwritten, not kept: a lower-case "j" reads as false, and a text that is no number reads
    // as 0.
    lines.SetValues("HasBank", "j");
    lines.SetValues("GruppeLfdnr", "zwölf");
    b->LoadFilter(lines);
    EXPECT_FALSE(b->HasBank());
    EXPECT_EQ(b->GruppeLfdnr(), 0);
}

TEST_F(AddressRules, CopyFilterTakesTheOptionsOrRefusesAnotherClassFirst) {
    TCustomAdressen* a = Address();
    a->SetArt("L");
    a->SetGruppeLfdnr(3);
    a->SetHasBank(true);
    a->SetPrivatFilter(true);
    a->SetVolltextAP("x");
    a->SetMitGeloeschten(true);
    // The representative is the one option set here that CopyFilter leaves behind; unlike the
    // filter lines, it does take over the private filter and the deleted rows.
    a->SetVertreter(a);
    TCustomAdressen* b = Address();
    b->CopyFilter(a);
    EXPECT_EQ(b->Art(), "L");
    EXPECT_EQ(b->GruppeLfdnr(), 3);
    EXPECT_TRUE(b->HasBank());
    EXPECT_TRUE(b->PrivatFilter());
    EXPECT_EQ(b->VolltextAP(), "x");
    EXPECT_TRUE(b->MitGeloeschten());
    EXPECT_EQ(b->Vertreter(), nullptr);
    auto* c = Make<TCustomAnsprech>(queries.dvqAnsprech);
    b->Volltext = "bleibt";
    // The class is checked before anything is assigned, so a refused copy leaves the target's full
    // text and kind as they were and not half replaced.
    EXPECT_THROW(b->CopyFilter(c), vcl::EInvalidCast);
    EXPECT_EQ(b->Volltext, "bleibt");
    EXPECT_EQ(b->Art(), "L");
}

TEST_F(AddressRules, ASearchOnAColumnTheDatabaseLacksIsLeftOut) {
    // Only ADRESSEN loses its NAME, yet the whole name search goes, the contact persons' branch
    // with it. The first-name search beside it is untouched.
    DropColumn(connection, "ADRESSEN", "NAME");
    TCustomAdressen* a = Address();
    a->FltNameWithAP->SetValue("Meier");
    a->FltVornameWithAP->SetValue("Hans");
    a->BuildWhere();
    EXPECT_EQ(a->Slave->WhereBuild(), "K.GELOESCHTAM is NULL and (upper(K.VORNAME)='HANS' or exists (select LFDNR from "
                                      "ANSPRECH where ANSPRECH.ADRESSENLFDNR=K.LFDNR and upper(ANSPRECH.VORNAME)='HANS'))");
    // "Hans" has no quote and stands in the text as a literal, so the empty set also shows that
    // the dropped name search left no binding behind.
    EXPECT_EQ(BoundNames(*a), std::set<std::string>{});
}

TEST_F(AddressRules, TheNavigatorWalksByNumberWithinTheKind) {
    TCustomAdressen* a = Address();
    a->UseSingleDS();
    // The navigator steps along NR, the number users see, and not along the key LFDNR. Without a
    // kind it has no condition and walks over all addresses.
    EXPECT_EQ(a->SingleDS->KeyField(), "NR");
    EXPECT_EQ(a->SingleDS->Condition(), "");
    TCustomAdressen* b = Address();
    b->SetArt("K'");
    b->UseSingleDS();
    // The condition has no K. alias, unlike the where clause. The kind K' ends in three quotes:
    // two for the doubled quote and one that closes the literal.
    EXPECT_EQ(b->SingleDS->Condition(), "ART='K'''");
}

TEST_F(AddressRules, ClearFilterKeepsDeletedAndRepresentativeResetStateNot) {
    TCustomAdressen* a = Address();
    a->SetArt("K");
    a->SetMitGeloeschten(true);
    a->SetVertreter(a);
    a->SetLetzterKontakt = true;
    // ClearFilter empties the kind but leaves the deleted rows and the representative alone, which
    // is why the live test below takes those two back by hand. ResetState clears them too.
    a->ClearFilter();
    EXPECT_EQ(a->Art(), "");
    EXPECT_TRUE(a->MitGeloeschten());
    EXPECT_EQ(a->Vertreter(), a);
    a->ResetState();
    EXPECT_FALSE(a->MitGeloeschten());
    EXPECT_EQ(a->Vertreter(), nullptr);
    EXPECT_FALSE(a->SetLetzterKontakt);
    EXPECT_EQ(a->MarkLinkField, "MADRESSENLFDNR");
    EXPECT_NE(a->Slave->OrderBy.find("NR"), std::string::npos) << a->Slave->OrderBy;
    EXPECT_NE(a->Slave->OrderBy.find("ISO8859_1"), std::string::npos) << a->Slave->OrderBy;
}


// ---- On the suite databases -----------------------------------------------------------

// A generator that always gives the same value, counting its draws.
class TFixedGenerator : public TDVInterfacedObject, public IDVDBGenerator {
public:
    // The value stays until SetValue or a direct write to Value changes it; NextID does not
    // advance it.
    explicit TFixedGenerator(int32_t AValue) : Value(AValue) {}
    // Gives the value without counting, so Draws holds the calls of NextID alone.
    int32_t FreezeID() override { return Value; }
    std::string GetName() const override { return "GEN_FEST"; }
    int32_t NextID() override {
        ++Draws;
        return Value;
    }
    TDVDBProvider* GetProvider() const override { return nullptr; }
    void SetName(const std::string&) override {}
    void SetValue(int32_t AValue) override { Value = AValue; }
    void SetProvider(TDVDBProvider*) override {}
    // AddRef and Release pass on to the one count kept by TDVInterfacedObject, so pointers to the
    // class and pointers to the interface share ownership of the same object.
    int32_t AddRef() override { return TDVInterfacedObject::AddRef(); }
    int32_t Release() override { return TDVInterfacedObject::Release(); }

    // Public, like Draws, so that a test can change the number between two attempts and start
    // counting anew.
    int32_t Value;
    int32_t Draws = 0;
};

// A suite database with the data model's definitions on a provider of its own, and objects
// made on that provider with the database's GEN_LFDNR.
class AddressLive : public LiveSuite {
protected:
    // Undoes the global state the tests of this suite set: the fixed clock, the current user and
    // the default generator. All of it must go before LiveSuite::TearDown takes the database away.
    void TearDown() override {
        vcl::SetNowSource({});
        PrgData()->UserLfdnr = 0;
        // Pooled objects hold statements of the provider that goes next.
        connection.ClearPools();
        SetDefaultLfdnrGenerator(nullptr);
        LiveSuite::TearDown();
    }

    std::string Text(const std::string& sql) {
        auto q = provider->CreateQuery(sql);
        q->Open();
        const std::string value = q->DataSet->Eof() ? "<none>" : q->DataSet->Fields()->Fields(0)->AsString();
        q->DataSet->Close();
        return value;
    }

    // The LFDNR of the rows the object selects, in order.
    static std::vector<int32_t> Rows(TDVDBObject& object) {
        // Each call opens the object anew, so a test can change an option and ask again without
        // closing first. The object is left behind its last row.
        object.Open();
        std::vector<int32_t> rows;
        for (object.First(); !object.Eof(); object.Next())
            rows.push_back(object.GetLfdnr());
        return rows;
    }
};

TEST_P(AddressLive, NewRowsGetTheirDefaultsAndDisplayColumns) {
    if (!Start("neu"))
        return;
    // A fixed clock at 18:00 (0.75 of a day) on 27 December. The last contact is later compared
    // with the bare date, so the time of day must not end up in the row.
    vcl::SetNowSource([] { return vcl::EncodeDate(2026, 12, 27) + 0.75; });
    TCustomAdressen* a = Make<TCustomAdressen>(queries.dvqAdressen);
    a->OpenEmpty();
    // After the open: an open clears the filter, the kind with it.
    a->SetArt("K");
    a->SetLetzterKontakt = true;
    a->Append();
    a->ds->FieldByName("LAND")->SetAsString("DE");
    a->ds->FieldByName("PLZ")->SetAsString("10115");
    a->ds->FieldByName("ORT")->SetAsString("Berlin");
    a->ds->FieldByName("VORNAME")->SetAsString("Anna");
    a->ds->FieldByName("NAME")->SetAsString("Meier");
    a->Post();
    const std::string key = std::to_string(a->GetLfdnr());
    const std::string row = "from ADRESSEN where LFDNR=" + key;
    // Append draws no number from a number generator, so the address gets its own key as NR.
    EXPECT_EQ(Text("select NR " + row), key);
    for (auto [column, value] : std::vector<std::pair<const char*, const char*>>{
             {"ART", "K"}, {"STEUERINKL", "N"}, {"PREISGRUPPE", "1"}, {"BANKEINZUG", "N"}, {"STEUERAUSWEISEN", "J"},
             {"PROVISIONSBASIS", "U"}, {"ABRECHNUNGSART", "R"}, {"MAHNSPERRE", "N"}, {"AUFTRAGSSPERRE", "N"},
             {"SERIENBRIEFSPERRE", "N"}, {"SERIENEMAILSPERRE", "N"}, {"TELEFONMATCHCODE", ";;;;;"}})
        EXPECT_EQ(Text(std::string("select ") + column + " " + row), value) << column;
    // The date literal is written per dialect: MariaDB takes the plain text, the other servers get
    // the standard date literal.
    EXPECT_EQ(Scalar(*raw, "select count(*) " + row + " and LETZTERKONTAKT=" +
                               (GetParam() == dbtest::Server::MariaDB ? "'2026-12-27'" : "date '2026-12-27'")),
              1);
    // The row is read back from the database first, so the display columns are computed from
    // stored values and not from those still in the edit buffer.
    ASSERT_TRUE(a->OpenLfdnr(a->GetLfdnr()));
    EXPECT_EQ(a->ds->FieldByName("clcLPLZORT")->AsString(), "DE-10115 Berlin");
    EXPECT_EQ(a->ds->FieldByName("clcVORNAMENAME")->AsString(), "Anna Meier");

    TCustomAnsprech* c = Make<TCustomAnsprech>(queries.dvqAnsprech);
    c->OpenEmpty();
    c->Append();
    c->ds->FieldByName("ADRESSENLFDNR")->SetAsInteger(a->GetLfdnr());
    c->ds->FieldByName("NAME")->SetAsString("Schulz");
    c->Post();
    const std::string contact = "from ANSPRECH where LFDNR=" + std::to_string(c->GetLfdnr());
    for (const char* column : {"SERIENBRIEFSPERRE", "SERIENEMAILSPERRE", "MARK"})
        EXPECT_EQ(Text(std::string("select ") + column + " " + contact), "N") << column;
    ASSERT_TRUE(c->OpenLfdnr(c->GetLfdnr()));
    // With no first name there is no leading blank: the separator appears only between two names.
    EXPECT_EQ(c->ds->FieldByName("clcVORNAMENAME")->AsString(), "Schulz");
}

TEST_P(AddressLive, EveryWriteKeepsThePhoneIndexWithinItsColumn) {
    if (!Start("index"))
        return;
    TestLog log;
    // Thirty characters, all digits, so cleaning takes nothing away and the length can be reckoned
    // with exactly.
    const std::string thirty = "0" + std::string(29, '7');
    TCustomAdressen* a = Make<TCustomAdressen>(queries.dvqAdressen);
    a->OpenEmpty();
    a->Append();
    a->ds->FieldByName("TELEFON1")->SetAsString("+1");
    a->ds->FieldByName("TELEFON3")->SetAsString("0/5");
    a->ds->FieldByName("FAX")->SetAsString("-");
    a->Post();
    const std::string row = "select TELEFONMATCHCODE from ADRESSEN where LFDNR=" + std::to_string(a->GetLfdnr());
    // Four slots between five semicolons, in the order TELEFON1, TELEFON2, TELEFON3, FAX. A
    // leading plus becomes 00, so "+1" gives 001; other signs fall out, so "0/5" gives 05 and "-"
    // nothing. An empty slot keeps its semicolon.
    EXPECT_EQ(Text(row), ";001;;05;;");
    a->Edit();
    a->ds->FieldByName("TELEFON2")->SetAsString("(030) 12345-67");
    a->Post();
    // Only TELEFON2 was edited, but the index is built again from all four columns, so the other
    // numbers must still be in their slots.
    EXPECT_EQ(Text(row), ";001;0301234567;05;;");
    // Four numbers of 30 digits cannot all go into the 85 characters: the last ones stay out.
    a->Edit();
    for (const char* column : {"TELEFON1", "TELEFON2", "TELEFON3", "FAX"})
        a->ds->FieldByName(column)->SetAsString(thirty);
    a->Post();
    const std::string& digits = thirty;
    // Two numbers and the five semicolons make 65 characters; a third would make 95, beyond the
    // 85. A number that does not fit is left out whole and its slot stays empty, so the index
    // never ends in a cut-off number.
    EXPECT_EQ(Text(row), ";" + digits + ";" + digits + ";;;");

    TCustomAnsprech* c = Make<TCustomAnsprech>(queries.dvqAnsprech);
    c->OpenEmpty();
    c->Append();
    c->ds->FieldByName("ADRESSENLFDNR")->SetAsInteger(a->GetLfdnr());
    c->ds->FieldByName("TELEFON1")->SetAsString("0171 99");
    c->ds->FieldByName("FAX")->SetAsString("(030) 12");
    c->Post();
    const std::string contact = "select TELEFONMATCHCODE from ANSPRECH where LFDNR=" + std::to_string(c->GetLfdnr());
    // The same layout for contact persons: the fax sits in the fourth slot, behind two empty ones.
    EXPECT_EQ(Text(contact), ";017199;;;03012;");
    c->Edit();
    for (const char* column : {"TELEFON1", "TELEFON2", "FAX"})
        c->ds->FieldByName(column)->SetAsString(thirty);
    c->Post();
    // This column is narrower: one number and the semicolons take 35 characters, and a second
    // number, which would make 65, no longer fits.
    EXPECT_EQ(Text(contact), ";" + digits + ";;;;");
    // The number table follows whatever the rules wrote.
    EXPECT_EQ(suitetest::NumberRows(*raw), suitetest::ExpectedNumberRows(*raw));
    log.Close();
    // One notice for each write that had to leave something out, not one for each number: four
    // numbers stayed out in two writes.
    EXPECT_EQ(log.Count("ausgelassen: "), 2) << log.Text();
}

TEST_P(AddressLive, TheOptionsSelectTheirAddresses) {
    if (!Start("optionen"))
        return;
    // Each address serves certain options: 1 has a bank and a town, 2 a representative and a
    // contact person, 3 an empty bank, a group and an extra e-mail address, 4 is private to user
    // 90, 5 is deleted. Rows come after those whose numbers they name, so foreign keys would hold
    // at every step.
    for (const char* sql : {
             "INSERT INTO BENUTZER (LFDNR, KUERZEL) VALUES (90, 'AAA')",
             "INSERT INTO GRUPPEN (LFDNR, KURZBEZ) VALUES (91, 'Kunden')",
             "INSERT INTO ADRESSEN (LFDNR, NR, ART, NAME, EMAIL, BANK, ORT) VALUES (1, '1', 'K', 'Meier', "
             "'a@b.de', 'Sparkasse', 'Bonn')",
             "INSERT INTO ADRESSEN (LFDNR, NR, ART, NAME, VERTRETERLFDNR) VALUES (2, '2', 'K', 'Kunz', 1)",
             "INSERT INTO ADRESSEN (LFDNR, NR, ART, NAME, BANK, ORT) VALUES (3, '3', 'L', 'O''Neil', '', 'Ulm')",
             "INSERT INTO ADRESSEN (LFDNR, NR, ART, NAME, PRIVATMODUS, PRIVATFUER) VALUES (4, '4', 'k', 'Alt', 1, 90)",
             "INSERT INTO ADRESSEN (LFDNR, NR, ART, NAME, GELOESCHTAM) VALUES (5, '5', 'k', 'Weg', "
             "'2026-01-02 00:00:00')",
             "INSERT INTO ANSPRECH (LFDNR, ADRESSENLFDNR, NAME, VORNAME, EMAIL) VALUES (11, 2, 'Meier', 'Hans', "
             "'h@kunz.de')",
             "INSERT INTO ADRESSENEMAILADR (LFDNR, ADRESSENLFDNR, EMAIL) VALUES (12, 3, 'info@neil.de')",
             "INSERT INTO GRZUORD (LFDNR, KUNDENLFDNR, GRUPPELFDNR) VALUES (13, 3, 91)",
         })
        raw->ExecuteDirect(sql);
    using Ids = std::vector<int32_t>;
    TCustomAdressen* a = Make<TCustomAdressen>(queries.dvqAdressen);
    TCustomAdressen* v = Make<TCustomAdressen>(queries.dvqAdressen);
    ASSERT_TRUE(v->OpenLfdnr(1));
    // Without options only the deleted address 5 is missing. The private address 4 is there,
    // because privacy counts only once its option is on.
    EXPECT_EQ(Rows(*a), (Ids{1, 2, 3, 4}));
    // MariaDB's latin1 suite database compares texts without regard to case, so there the
    // kind matches both cases (the data module never selects it; its tests serve the dialect).
    const bool caseBlind = GetParam() == dbtest::Server::MariaDB;
    a->SetArt("K");
    // The upper-case kind lifts the condition on deleted rows, so the deleted address 5 turns up
    // where k and K compare as equal.
    EXPECT_EQ(Rows(*a), caseBlind ? (Ids{1, 2, 4, 5}) : (Ids{1, 2}));
    a->SetArt("k");
    EXPECT_EQ(Rows(*a), caseBlind ? (Ids{1, 2, 4}) : (Ids{4}));
    a->SetMitGeloeschten(true);
    // Here upper() folds the case in the SQL itself, so every server gives the same four rows.
    EXPECT_EQ(Rows(*a), (Ids{1, 2, 4, 5}));
    a->SetMitGeloeschten(false);
    a->ClearFilter();
    // "Meier" through a contact person as well; a quote in the text goes as a parameter.
    for (auto [mode, text, ids] : std::vector<std::tuple<uint8_t, const char*, Ids>>{
             {0, "meier", {1, 2}}, {1, "MEI", {1, 2}}, {2, "eie", {1, 2}}, {0, "o'neil", {3}}}) {
        a->ClearFilter();
        a->Slave->SetFilterMode(mode);
        a->FltNameWithAP->SetValue(text);
        // Search values and the filter mode are set on parts of the object, so it has to be told
        // that its filter changed; the tests do not do this after setters such as SetArt.
        a->FilterChanged();
        EXPECT_EQ(Rows(*a), ids) << text;
    }
    a->ClearFilter();
    a->FltVornameWithAP->SetValue("hans");
    a->FilterChanged();
    EXPECT_EQ(Rows(*a), (Ids{2}));
    for (auto [text, ids] : std::vector<std::pair<const char*, Ids>>{
             {"A@B.DE", {1}}, {"h@kunz.de", {2}}, {"info@neil.de", {3}}}) {
        // Each text is found through a different branch: the address's own column, the contact
        // person of address 2, the extra address of 3. Clearing first keeps the searches from
        // being joined by "and".
        a->ClearFilter();
        a->FltEMailWithAP->SetValue(text);
        a->FilterChanged();
        EXPECT_EQ(Rows(*a), ids) << text;
    }
    a->ClearFilter();
    a->SetGruppeLfdnr(91);
    EXPECT_EQ(Rows(*a), (Ids{3}));
    a->ClearFilter();
    a->SetHasBank(true);
    // Address 3 has an empty bank and the others none at all; neither counts as having one.
    EXPECT_EQ(Rows(*a), (Ids{1}));
    a->SetHasBank(false);
    a->SetHasOrt(true);
    EXPECT_EQ(Rows(*a), (Ids{1, 3}));
    a->ClearFilter();
    a->SetVertreter(v);
    EXPECT_EQ(Rows(*a), (Ids{2}));
    // Taken back by hand because ClearFilter keeps the representative.
    a->SetVertreter(nullptr);
    a->SetPrivatFilter(true);
    // The current user's number is 0 here, so address 4, private to user 90, is left out.
    EXPECT_EQ(Rows(*a), (Ids{1, 2, 3}));
    PrgData()->UserLfdnr = 90;
    // The user is changed outside the object, which cannot notice it; this call makes the next
    // open bind the new number.
    a->FilterChanged();
    EXPECT_EQ(Rows(*a), (Ids{1, 2, 3, 4}));
    a->ClearFilter();
    a->Slave->SetFilterMode(2);
    // "neil.de" stands only in the extra e-mail address of 3; its name O'Neil does not contain it.
    a->Volltext = "neil.de";
    a->FilterChanged();
    EXPECT_EQ(Rows(*a), (Ids{3}));
    // No address holds "Hans" itself, so address 2 can come only through its contact person.
    a->Volltext = "Hans";
    a->SetVolltextAP("Hans");
    EXPECT_EQ(Rows(*a), (Ids{2}));

    TCustomAnsprech* c = Make<TCustomAnsprech>(queries.dvqAnsprech);
    TCustomAdressen* owner = Make<TCustomAdressen>(queries.dvqAdressen);
    ASSERT_TRUE(owner->OpenLfdnr(2));
    c->SetAdresse(owner);
    EXPECT_EQ(Rows(*c), (Ids{11}));
    ASSERT_TRUE(owner->OpenLfdnr(1));
    // The contact persons follow the address object, not a fixed number. When that object moves to
    // another row, the filter has to be renewed; address 1 has no contact persons, so nothing is
    // left.
    c->FilterChanged();
    EXPECT_EQ(Rows(*c), Ids{});
}

TEST_P(AddressLive, NumbersTakenAlreadyAreSkippedUpToABound) {
    if (!Start("nummern"))
        return;
    vcl::IPtr<IDVDBGenerator> kunnr = GetDVDBGenerator(provider.get(), "GEN_KUNNR");
    // Drawing once shows where the generator stands; the next draw will give this value.
    const int32_t next = kunnr->NextID() + 1;
    // The next two values are used already by addresses of the same kind.
    for (int32_t n : {next, next + 1})
        raw->ExecuteDirect("INSERT INTO ADRESSEN (LFDNR, NR, ART) VALUES (" + std::to_string(90000 + n) + ", '" +
                           NumRight(std::to_string(n), ADRESSEN_NR_Size) + "', 'K')");
    TCustomAdressen* a = Make<TCustomAdressen>(queries.dvqAdressen);
    a->OpenEmpty();
    a->SetArt("K");
    // The draws give next and next + 1, both refused by the unique key, and then next + 2, which
    // is taken. The result is 0 because this class has no template address.
    EXPECT_EQ(a->AppendWithNumber(kunnr, true, true), 0);
    // To learn whether a number is free the row has to be written, so it is already stored and
    // open again for editing. The query below finds it before the Post.
    EXPECT_EQ(a->ds->State(), vcl::dsEdit);
    const std::string key = std::to_string(a->GetLfdnr());
    EXPECT_EQ(Text("select NR from ADRESSEN where LFDNR=" + key), NumRight(std::to_string(next + 2), ADRESSEN_NR_Size));
    a->Post();

    // A number the key always refuses: a bounded number of draws, then the refusal, the row
    // still being inserted.
    vcl::IPtr<TFixedGenerator> taken(new TFixedGenerator(next));
    TCustomAdressen* b = Make<TCustomAdressen>(queries.dvqAdressen);
    b->OpenEmpty();
    b->SetArt("K");
    b->Insert();
    try {
        // Caught by hand and not with EXPECT_THROW, because the exception itself is needed to tell
        // a unique key's refusal from another error.
        b->AssignNextNumber(vcl::IPtr<IDVDBGenerator>(taken.get()));
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_TRUE(IsUniqueException(e)) << e.what();
    }
    EXPECT_EQ(taken->Draws, TCustomAdressen::MaxNumberAttempts);
    // After giving up, the row is still in its insert state with nothing stored, so the caller can
    // try again or cancel.
    EXPECT_EQ(b->ds->State(), vcl::dsInsert);
    // Another error goes to the caller at the first draw.
    taken->Draws = 0;
    taken->Value = 1234567890;
    EXPECT_THROW(b->AssignNextNumber(vcl::IPtr<IDVDBGenerator>(taken.get())), std::exception);
    // A single draw shows that only a refusal by the unique key is answered with a new number;
    // repeating any other error would just use up numbers.
    EXPECT_EQ(taken->Draws, 1);
    EXPECT_EQ(b->ds->State(), vcl::dsInsert);
    b->Cancel();
    // The two rows inserted by hand and the numbered one; the refused and cancelled address left
    // nothing behind.
    EXPECT_EQ(Scalar(*raw, "select count(*) from ADRESSEN"), 3);
}

// An address class whose new addresses take over the groups of address 1.
class TTemplatedAdressen : public TTestEntity<TCustomAdressen> {
public:
    using TTestEntity<TCustomAdressen>::TTestEntity;
    // Address 1 must exist with its groups before a new address is numbered. Plain TCustomAdressen
    // objects in these tests have no template and copy nothing.
    int64_t GetTemplateLfdnr() override { return 1; }
};

TEST_P(AddressLive, ANewAddressTakesOverItsTemplatesGroupsAndThePoolGetsItsObjectsBack) {
    if (!Start("gruppen"))
        return;
    // The pooled assignment objects draw their keys from the default generator.
    SetDefaultLfdnrGenerator(generator);
    for (const char* sql : {
             "INSERT INTO GRUPPEN (LFDNR, KURZBEZ) VALUES (91, 'Kunden')",
             "INSERT INTO GRUPPEN (LFDNR, KURZBEZ) VALUES (92, 'Presse')",
             "INSERT INTO ADRESSEN (LFDNR, NR, ART) VALUES (1, '1', 'K')",
             "INSERT INTO GRZUORD (LFDNR, KUNDENLFDNR, GRUPPELFDNR, ZUORDNUNGSDATUM) VALUES (81, 1, 91, "
             "'2026-03-04 05:06:07')",
             "INSERT INTO GRZUORD (LFDNR, KUNDENLFDNR, GRUPPELFDNR) VALUES (82, 1, 92)",
         })
        raw->ExecuteDirect(sql);
    // Taken before the copy as the mark to return to: an assignment object not given back, after
    // success or after an error, would change this count.
    const int32_t pooled = LeakPoolCount();
    auto* a = new TTemplatedAdressen(queries.dvqAdressen, provider.get(), generator, false);
    // Built by hand because of its own class, so it has to be entered in the fixture's list like
    // the objects from Make, and AfterConstruction has to be called explicitly.
    made.push_back(a);
    a->AfterConstruction();
    a->OpenEmpty();
    a->SetArt("K");
    // Gives 1 although two groups are copied, so the result is not the number of assignments.
    EXPECT_EQ(a->AppendWithNumber(GetDVDBGenerator(provider.get(), "GEN_KUNNR"), true, true), 1);
    a->Post();
    const std::string key = std::to_string(a->GetLfdnr());
    EXPECT_EQ(Scalar(*raw, "select count(*) from GRZUORD where KUNDENLFDNR=" + key), 2);
    EXPECT_EQ(Scalar(*raw, "select count(*) from GRZUORD where KUNDENLFDNR=" + key +
                               " and GRUPPELFDNR=91 and ZUORDNUNGSDATUM=" +
                               (GetParam() == dbtest::Server::MariaDB ? "'2026-03-04 05:06:07'"
                                                                      : "timestamp '2026-03-04 05:06:07'")),
              1);
    // The second assignment has no date, and the copy must keep the null and not put in a date of
    // its own.
    EXPECT_EQ(Scalar(*raw, "select count(*) from GRZUORD where KUNDENLFDNR=" + key + " and GRUPPELFDNR=92 and "
                               "ZUORDNUNGSDATUM is null"),
              1);
    EXPECT_EQ(LeakPoolCount(), pooled);
    // A second copy breaks the unique key of the assignments: raised, and both objects are back.
    EXPECT_THROW(a->CopyGroupAssignments(1), std::exception);
    EXPECT_EQ(LeakPoolCount(), pooled);
    // The failed second copy added no rows: the new address still has just its two groups.
    EXPECT_EQ(Scalar(*raw, "select count(*) from GRZUORD where KUNDENLFDNR=" + key), 2);
    // Without a template nothing is copied, without a generator nothing numbered.
    TCustomAdressen* b = Make<TCustomAdressen>(queries.dvqAdressen);
    b->OpenEmpty();
    EXPECT_EQ(b->AppendWithNumber(nullptr, true, true), 0);
    // Without a generator no number is tried, so the row is not written early and stays in insert
    // state, where the numbered address above was already in edit state.
    EXPECT_EQ(b->ds->State(), vcl::dsInsert);
    b->Cancel();
}

INSTANTIATE_TEST_SUITE_P(Servers, AddressLive, ::testing::ValuesIn(dbtest::AllServers()), suitetest::ServerCaseName);

// Adds nothing to AddressLive but a suite name of its own; it takes over Text and the clean-up.
// Being a suite of its own, it also needs its own instantiation over the servers below.
class UserTrace : public AddressLive {};

TEST_P(UserTrace, ATracedUserInsertAndUpdateShowThePasswordAsStars) {
    if (!Start("passwort"))
        return;
    TBaseBenutzer* user = Make<TBaseBenutzer>(queries.dvqBenutzer);
    TestLog log;
    // A global switch, so it is turned on only around the two writes and off again before the log
    // is read.
    DGS()->SQL = true;
    user->OpenEmpty();
    user->Append();
    user->SetKUERZEL("ABC");
    // Both passwords hold characters that are special in XML, so the trace's markup has to stay
    // intact around them.
    user->SetPASSWORT("Geheim&1");
    user->Post();
    user->Edit();
    user->SetPASSWORT("Anders<2>");
    user->Post();
    DGS()->SQL = false;
    log.Close();
    const std::string text = log.Text();
    // Only the trace is masked; the database must hold the password as it was set.
    EXPECT_EQ(Text("select PASSWORT from BENUTZER where KUERZEL='ABC'"), "Anders<2>");
    EXPECT_EQ(log.Count("Name=\"PASSWORT\""), 2) << text;
    EXPECT_EQ(log.Count(">***</Param>"), 2) << text;
    // Just the plain letters before the special character are searched for, so a password written
    // in escaped form would be found as well.
    for (const char* secret : {"Geheim", "Anders"})
        EXPECT_EQ(text.find(secret), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Servers, UserTrace, ::testing::ValuesIn(dbtest::AllServers()), suitetest::ServerCaseName);

} // namespace
