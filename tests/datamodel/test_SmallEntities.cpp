// The business rules of the smaller entities: the user selection as golden SQL with its
// parameters bound, and on the suite databases of every server kind the default rows of
// groups, countries and salutations, the locate by key text, the defaults of new contacts,
// groups, assignments and users, the display columns of contacts and the call log, and the
// selections the user and contact options make.
#include "datamodel/Benutzerobj.h"
#include "datamodel/adressenobj.h"
#include "datamodel/BrAnredeobj.h"
#include "datamodel/KLWProtokollobj.h"
#include "datamodel/QGrZuordobj.h"
#include "datamodel/gruppenobj.h"
#include "datamodel/kontakteobj.h"
#include "datamodel/laenderobj.h"

#include "Runtime/kxStr.h"
#include "database/kxVZBLConnection.h"
#include "database/prgdataobj.h"
#include "platform/vcl/SqlTimSt.h"
#include "tests/datamodel/EntityFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace entitytest;
using suitetest::Scalar;

namespace {

// ---- The user selection on a scripted provider

using UserRules = ScriptedSuite;

// Set is applied to a fresh user object. Where is the exact text expected afterwards, and an empty
// one means no condition at all.
struct UserWhereCase {
    const char* Name;
    std::function<void(TCustomBenutzer&)> Set;
    const char* Where;
};

// Adds the case parameter to the scripted fixture, which the plain TEST_F on CopyFilter uses
// without one.
class UserWhere : public UserRules, public ::testing::WithParamInterface<UserWhereCase> {};

TEST_P(UserWhere, IsTheGoldenTextWithExactlyItsParametersBound) {
    auto* u = Make<TCustomBenutzer>(queries.dvqBenutzer);
    GetParam().Set(*u);
    u->BuildWhere();
    EXPECT_EQ(u->Slave->WhereBuild(), GetParam().Where);
    // The expected names are taken from the built text itself, so a parameter that was left
    // unbound fails here just as one bound without appearing in the text.
    EXPECT_EQ(BoundNames(*u), ParamNames(u->Slave->WhereBuild()));
}

// Program 17 belongs to both user groups, while 1 is found only under invoicing and 16 only under
// mail. The or lists carry brackets because and binds more tightly in SQL.
const UserWhereCase UserWhereCases[] = {
    {"NoOption", [](TCustomBenutzer&) {}, ""},
    {"Kuerzel", [](TCustomBenutzer& u) { u.SetFilterKuerzel("ABC"); }, "BENUTZER.KUERZEL=:KUERZEL"},
    {"Programm", [](TCustomBenutzer& u) { u.SetProgramm(16); }, "BENUTZER.PROGRAMM=:PROGRAMM"},
    {"InvoicingUsers", [](TCustomBenutzer& u) { u.SetInvoicingUsers(true); },
     "(BENUTZER.PROGRAMM=17 or BENUTZER.PROGRAMM=1)"},
    {"MailUsers", [](TCustomBenutzer& u) { u.SetMailUsers(true); }, "(BENUTZER.PROGRAMM=17 or BENUTZER.PROGRAMM=16)"},
    {"BothKindsSelectEveryone",
     [](TCustomBenutzer& u) {
         // Asking for both groups drops the condition. Joining the two lists with and would leave
         // program 17 alone, and joining them with or would still leave out users without a
         // program.
         u.SetInvoicingUsers(true);
         u.SetMailUsers(true);
     },
     ""},
    {"AllTogether",
     [](TCustomBenutzer& u) {
         // Short name, program and group follow one another in this order, joined with and. No row
         // could meet both program conditions; the case is about the text, not about a useful
         // selection.
         u.SetFilterKuerzel("ABC");
         u.SetProgramm(1);
         u.SetMailUsers(true);
     },
     "BENUTZER.KUERZEL=:KUERZEL and BENUTZER.PROGRAMM=:PROGRAMM and (BENUTZER.PROGRAMM=17 or BENUTZER.PROGRAMM=16)"},
    {"ClearedOptions",
     [](TCustomBenutzer& u) {
         u.SetFilterKuerzel("ABC");
         u.SetProgramm(1);
         u.SetInvoicingUsers(true);
         // Clears all three options set above, so nothing of them may remain in the text.
         u.ClearFilter();
     },
     ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, UserWhere, ::testing::ValuesIn(UserWhereCases),
                         [](const ::testing::TestParamInfo<UserWhereCase>& info) { return std::string(info.param.Name); });

TEST_F(UserRules, CopyFilterTakesTheOptionsOfAUserObjectOnly) {
    auto* from = Make<TCustomBenutzer>(queries.dvqBenutzer);
    auto* to = Make<TCustomBenutzer>(queries.dvqBenutzer);
    from->SetFilterKuerzel("XYZ");
    from->SetProgramm(17);
    from->SetMailUsers(true);
    // Switched on in the target but off in the source: copying has to turn it off again, so it
    // replaces the options and does not merge them.
    to->SetInvoicingUsers(true);
    to->CopyFilter(from);
    EXPECT_EQ(to->Kuerzel(), "XYZ");
    EXPECT_EQ(to->Programm(), 17);
    EXPECT_TRUE(to->MailUsers());
    EXPECT_FALSE(to->InvoicingUsers());
    auto* groups = Make<TCustomGruppen>(queries.dvqGruppen);
    // The wrong kind of object is refused before the first option is copied, which the unchanged
    // short name confirms.
    EXPECT_THROW(to->CopyFilter(groups), vcl::EInvalidCast);
    EXPECT_EQ(to->Kuerzel(), "XYZ"); // nothing taken over
}

// ---- On the suite databases

class SmallEntitiesLive : public LiveSuite {
protected:
    // The clock source, ProgramSettings and ProductIndex are global and outlive a test.
    // ProgramSettings may point to a local variable of the test body, so it must not stay set for
    // the next test.
    void TearDown() override {
        LiveSuite::TearDown();
        vcl::SetNowSource({});
        ProgramSettings = nullptr;
        PrgData()->ProductIndex = product;
    }

    // The first column of the first row as text, "<none>" without a row, "<null>" for NULL.
    std::string Text(const std::string& sql) {
        auto s = raw->Prepare(sql);
        s->Execute();
        std::vector<db::Value> row;
        // Fetch is evaluated first, so row[0] is read only when a row has arrived. Numbers go
        // through ToString, which is why callers compare with texts such as "2".
        std::string value = !s->Fetch(row)                        ? "<none>"
                            : row[0].IsNull()                      ? "<null>"
                            : row[0].GetKind() == db::Value::Kind::Text ? row[0].AsText()
                                                                   : row[0].ToString();
        s->CloseCursor();
        return value;
    }

    // The text of one column over the object's rows, by LFDNR.
    static std::map<int32_t, std::string> Column(TDVDBObject& object, const std::string& field) {
        // Keyed by LFDNR, so comparisons do not depend on the order in which a server returns the
        // rows. The values come from the object's fields and not from the table, so calculated
        // columns can be read too. The loop leaves the object at its end.
        std::map<int32_t, std::string> values;
        for (object.First(); !object.Eof(); object.Next())
            values[object.GetLfdnr()] = object.ds->FieldByName(field)->AsString();
        return values;
    }

    // Read when the fixture is constructed, before a test body can change the product, and written
    // back in TearDown.
    const uint8_t product = PrgData()->ProductIndex;
};

TEST_P(SmallEntitiesLive, DefaultGroupsKeepWhatIsThereUnlessOverwriteIsAsked) {
    if (!Start("gruppen"))
        return;
    // Short name and description both differ slightly from the default K and Kunde, so keeping the
    // row and overwriting it give different results.
    raw->ExecuteDirect("insert into GRUPPEN (LFDNR, KURZBEZ, BEZEICHNUNG) values (1, 'k', 'Kunden')");
    auto* g = Make<TCustomGruppen>(queries.dvqGruppen);
    // The first argument restricts the defaults to an empty table, the second lets them replace
    // existing rows.
    g->OpenAll(true, false); // the table has a row
    EXPECT_EQ(Scalar(*raw, "select count(*) from GRUPPEN"), 1);

    // Now the missing defaults are added. The existing row counts as one of the five although its
    // short name is in lower case, so four rows are new and its texts stay.
    g->OpenAll(false, false);
    EXPECT_EQ(Scalar(*raw, "select count(*) from GRUPPEN"), 5);
    EXPECT_EQ(Text("select KURZBEZ from GRUPPEN where LFDNR=1"), "k");
    EXPECT_EQ(Text("select BEZEICHNUNG from GRUPPEN where LFDNR=1"), "Kunden");
    // Texts are compared as single bytes, \xE4 being a small a umlaut in Windows-1252. A hex
    // escape also swallows following letters from a to f, so mind the next character when changing
    // such a literal.
    EXPECT_EQ(Text("select BEZEICHNUNG from GRUPPEN where KURZBEZ='GH'"), "Grossh\xE4ndler");
    // Only the four added rows match; the row inserted by hand has neither a count nor a date.
    EXPECT_EQ(Scalar(*raw, "select count(*) from GRUPPEN where ANZAHL=0 and not ANZAHLVONDATUM is null"), 4);

    // Overwriting changes row 1 in place: its key stays, the total remains 5, and only the texts
    // turn into the defaults.
    g->OpenAll(false, true);
    EXPECT_EQ(Scalar(*raw, "select count(*) from GRUPPEN"), 5);
    EXPECT_EQ(Text("select KURZBEZ from GRUPPEN where LFDNR=1"), "K");
    EXPECT_EQ(Text("select BEZEICHNUNG from GRUPPEN where LFDNR=1"), "Kunde");
    // Five different short names among five rows rule out a default that was written twice.
    EXPECT_EQ(Scalar(*raw, "select count(distinct KURZBEZ) from GRUPPEN"), 5);
}

TEST_P(SmallEntitiesLive, CountriesAndSalutationsAreWrittenIntoEmptyTablesOnly) {
    if (!Start("laender"))
        return;
    auto* l = Make<TCustomLaender>(queries.dvqLaender);
    l->OpenAll(true, false);
    EXPECT_EQ(Scalar(*raw, "select count(*) from LAENDER"), 35);
    // As many codes as rows, so no country is entered twice.
    EXPECT_EQ(Scalar(*raw, "select count(distinct LANDESKUERZEL) from LAENDER"), 35);
    // Prefixes are texts, so their leading zeros count in the comparison. Two of the names check
    // that umlauts arrive as single bytes.
    for (auto [code, prefix, name] : std::vector<std::tuple<const char*, const char*, const char*>>{
             {"IS", "0354", "Island"}, {"CA", "00514", "Kanada"}, {"RU", "007", "Russland"},
             {"AT", "0043", "\xD6sterreich"}, {"TR", "0090", "T\xFCrkei"}}) {
        EXPECT_EQ(Text(std::string("select LANDESVORWAHL from LAENDER where LANDESKUERZEL='") + code + "'"), prefix);
        EXPECT_EQ(Text(std::string("select LAND from LAENDER where LANDESKUERZEL='") + code + "'"), name);
    }
    // One row is enough to make the table count as filled, so the 34 deleted countries do not come
    // back.
    raw->ExecuteDirect("delete from LAENDER where LANDESKUERZEL<>'DE'");
    l->OpenAll(true, false);
    EXPECT_EQ(Scalar(*raw, "select count(*) from LAENDER"), 1);

    auto* s = Make<TCustomBrAnrede>(queries.dvqBrAnrede);
    s->OpenAll(true, false);
    EXPECT_EQ(Scalar(*raw, "select count(*) from BRANREDE"), 7);
    EXPECT_EQ(Text("select BRIEFANREDE from BRANREDE where ANREDE='Herr'"), "Sehr geehrter Herr");
    // Both forms of address lead to the same salutation, so ANREDE is the key here and BRIEFANREDE
    // may repeat.
    EXPECT_EQ(Text("select BRIEFANREDE from BRANREDE where ANREDE='Herrn'"), "Sehr geehrter Herr");
    EXPECT_EQ(Text("select BRIEFANREDE from BRANREDE where ANREDE='sonst'"), "Sehr geehrte Damen und Herren");
}

TEST_P(SmallEntitiesLive, LocateFindsTheKeyTextWhateverItsCaseAndOnlyOnAShownRow) {
    if (!Start("locate"))
        return;
    auto* l = Make<TCustomLaender>(queries.dvqLaender);
    // A closed object answers false instead of raising an exception, so callers need not check for
    // it first.
    EXPECT_FALSE(l->LocateLandeskuerzel("DE")); // closed
    // Without arguments OpenAll writes no defaults, so the table is open but still empty.
    l->OpenAll();
    EXPECT_FALSE(l->LocateLandeskuerzel("DE")); // empty
    l->OpenAll(true, false);
    ASSERT_TRUE(l->LocateLandeskuerzel("de"));
    EXPECT_EQ(l->ds->FieldByName("LAND")->AsString(), "Deutschland");
    EXPECT_FALSE(l->LocateLandeskuerzel("D")); // no partial key
    auto* s = Make<TCustomBrAnrede>(queries.dvqBrAnrede);
    s->OpenAll(true, false);
    ASSERT_TRUE(s->LocateAnrede("HERRN"));
    EXPECT_EQ(s->ds->FieldByName("ANREDE")->AsString(), "Herrn");
    auto* g = Make<TCustomGruppen>(queries.dvqGruppen);
    g->OpenAll(true, false);
    // A pending insert is posted before the search, and is found by it.
    g->Insert();
    // The capital umlaut \xC4 is searched for as \xE4 below, so ignoring case has to cover letters
    // beyond ASCII.
    g->SetKURZBEZ("\xC4rzte");
    EXPECT_TRUE(g->LocateKurzbez("\xE4RZTE"));
    // Five defaults and the posted group make six, so the search really wrote the pending row to
    // the database.
    EXPECT_EQ(Scalar(*raw, "select count(*) from GRUPPEN"), 6);
}

TEST_P(SmallEntitiesLive, NewContactsGroupsAndAssignmentsGetTheirDefaults) {
    if (!Start("neu"))
        return;
    // Three quarters of a day is 18:00, the time in the literal below.
    const vcl::TDateTime now = vcl::EncodeDate(2026, 12, 27) + 0.75;
    // The time is captured by value, since the source stays installed until TearDown, after this
    // local variable is gone.
    vcl::SetNowSource([now] { return now; });
    TBLProgramSettings settings(nullptr, TkxVersion("0.0"));
    // A new contact takes its MITARBEITER from here.
    settings.LastUser = "ABC";
    ProgramSettings = &settings;
    // MariaDB gets the plain quoted form, the other servers the timestamp keyword. Comparing
    // within SQL avoids depending on how each driver turns a date into text.
    const std::string at = GetParam() == dbtest::Server::MariaDB ? "'2026-12-27 18:00:00'"
                                                                  : "timestamp '2026-12-27 18:00:00'";

    auto* k = Make<TCustomKontakte>(queries.dvqKontakte);
    k->OpenEmpty();
    k->Append();
    // Nothing is set between Append and Post, so every value checked below comes from the
    // defaults.
    k->Post();
    const std::string contact = " from KONTAKTE where LFDNR=" + std::to_string(k->GetLfdnr());
    EXPECT_EQ(Text("select MITARBEITER" + contact), "ABC");
    EXPECT_EQ(Text("select ERLEDIGT" + contact), "N");
    EXPECT_EQ(Text("select PRIORITAET" + contact), "2");
    EXPECT_EQ(Text("select MARK" + contact), "N");
    // A count of 1 means the row carries exactly the fixed time, not merely some date.
    EXPECT_EQ(Scalar(*raw, "select count(*)" + contact + " and DATUM=" + at), 1);

    auto* g = Make<TCustomGruppen>(queries.dvqGruppen);
    g->OpenEmpty();
    g->Append();
    g->Post();
    const std::string group = " from GRUPPEN where LFDNR=" + std::to_string(g->GetLfdnr());
    EXPECT_EQ(Text("select KURZBEZ" + group), "Neue Gruppe");
    EXPECT_EQ(Text("select ANZAHL" + group), "0");
    EXPECT_EQ(Scalar(*raw, "select count(*)" + group + " and ANZAHLVONDATUM=" + at), 1);

    // The assignment below links to this address by its key 900.
    raw->ExecuteDirect("insert into ADRESSEN (LFDNR, NR, ART, NAME) values (900, '900', 'K', 'Meier')");
    auto* z = Make<TCustomQGrZuord>(queries.dvqQGrZuord);
    z->OpenEmpty();
    z->Append();
    // Only the two links are set; the date of the assignment is left to the default.
    z->SetGRUPPELFDNR(g->GetLfdnr());
    z->SetKUNDENLFDNR(900);
    z->Post();
    EXPECT_EQ(Scalar(*raw, "select count(*) from GRZUORD where KUNDENLFDNR=900 and ZUORDNUNGSDATUM=" + at), 1);
}

TEST_P(SmallEntitiesLive, ContactsShowTheirNameElseTheAddressesAndSelectByAddress) {
    if (!Start("kontakte"))
        return;
    raw->ExecuteDirect("insert into ADRESSEN (LFDNR, NR, ART, NAME) values (900, '900', 'K', 'Meier')");
    raw->ExecuteDirect("insert into ADRESSEN (LFDNR, NR, ART, NAME) values (901, '901', 'K', 'Schulz')");
    // The three contacts cover a missing name, one with surrounding blanks and an empty one. NULL
    // and the empty text both fall back to the name of the address, while the padded name is used
    // but trimmed for display.
    raw->ExecuteDirect("insert into KONTAKTE (LFDNR, ADRESSENLFDNR, NAME) values (1, 900, NULL)");
    raw->ExecuteDirect("insert into KONTAKTE (LFDNR, ADRESSENLFDNR, NAME) values (2, 900, '  Frau Lange ')");
    raw->ExecuteDirect("insert into KONTAKTE (LFDNR, ADRESSENLFDNR, NAME) values (3, 901, '')");
    auto* k = Make<TCustomKontakte>(queries.dvqKontakte);
    k->OpenAll();
    using Rows = std::map<int32_t, std::string>;
    EXPECT_EQ(Column(*k, "clcNAME"), (Rows{{1, "Meier"}, {2, "Frau Lange"}, {3, "Schulz"}}));
    auto* field = k->ds->FieldByName("DATUM");
    // In a VCL format nn stands for minutes.
    const std::string format = vcl::FormatSettings().ShortDateFormat + " hh:nn";
    // The class of the date field depends on the driver. Whichever of the two it is, it has to
    // carry the same format.
    if (auto* stamp = dynamic_cast<vcl::TSQLTimeStampField*>(field)) {
        EXPECT_EQ(stamp->DisplayFormat(), format);
    } else {
        auto* date = dynamic_cast<vcl::TDateTimeField*>(field);
        ASSERT_NE(date, nullptr);
        EXPECT_EQ(date->DisplayFormat(), format);
    }

    // The contacts of one address.
    auto* address = Make<TCustomAdressen>(queries.dvqAdressen);
    ASSERT_TRUE(address->OpenLfdnr(900));
    k->SetAdresse(address);
    k->Open();
    // The stored column is left alone: NULL reads as an empty text and the blanks around the
    // second name are still there.
    EXPECT_EQ(Column(*k, "NAME"), (Rows{{1, ""}, {2, "  Frau Lange "}}));
    // The address object moves to another row and the contacts are only reopened. They follow
    // without a second SetAdresse, so the key is read from the linked object at each opening.
    ASSERT_TRUE(address->OpenLfdnr(901));
    k->Open();
    EXPECT_EQ(Column(*k, "NAME"), (Rows{{3, ""}}));
    // Drops the link to the address, so a later opening is no longer restricted by it.
    k->ResetState();
    EXPECT_EQ(k->Adresse(), nullptr);
    EXPECT_EQ(k->MarkLinkField, "MKONTAKTELFDNR");
}

TEST_P(SmallEntitiesLive, TheCallLogNamesTheCallersAddressOnlyWhenItHasOne) {
    if (!Start("protokoll"))
        return;
    // An address under LFDNR 0: its columns join to a row whose link is 0.
    raw->ExecuteDirect(
        "insert into ADRESSEN (LFDNR, NR, ART, NAME, VORNAME, ORT) values (0, '0', 'K', 'Null', 'Niemand', 'Nirgends')");
    raw->ExecuteDirect(
        "insert into ADRESSEN (LFDNR, NR, ART, NAME, VORNAME, ORT) values (900, '900', 'K', 'Meier', 'Hans', 'Berlin')");
    // This address has a second name but no first name and no town, to show how empty parts are
    // left out.
    raw->ExecuteDirect("insert into ADRESSEN (LFDNR, NR, ART, NAME, NAME2, VORNAME) values "
                       "(901, '901', 'K', 'Schulz', 'Schulz GmbH', '')");
    // The four calls link to 0, to nothing, to a full address and to one with gaps.
    raw->ExecuteDirect("insert into KLWPROTOKOLL (LFDNR, ADRESSENLFDNR) values (1, 0)");
    raw->ExecuteDirect("insert into KLWPROTOKOLL (LFDNR, ADRESSENLFDNR) values (2, NULL)");
    raw->ExecuteDirect("insert into KLWPROTOKOLL (LFDNR, ADRESSENLFDNR) values (3, 900)");
    raw->ExecuteDirect("insert into KLWPROTOKOLL (LFDNR, ADRESSENLFDNR) values (4, 901)");
    auto* p = Make<TCustomKLWProtokoll>(queries.dvqKLWProtokoll);
    p->OpenAll();
    using Rows = std::map<int32_t, std::string>;
    // The plain join finds the address with key 0, whose name is the word Null and not a missing
    // value.
    EXPECT_EQ(Column(*p, "ADRNAME"), (Rows{{1, "Null"}, {2, ""}, {3, "Meier"}, {4, "Schulz"}}));
    // The calculated name treats link 0 like NULL and stays empty. Otherwise it puts NAME2 first
    // if there is one, then first name and name, then the town, with commas between the groups.
    // Address 901 has no first name or town, so no stray blank or comma appears.
    EXPECT_EQ(Column(*p, "clcADRNAME"), (Rows{{1, ""}, {2, ""}, {3, "Hans Meier, Berlin"}, {4, "Schulz GmbH, Schulz"}}));
}

TEST_P(SmallEntitiesLive, NewUsersHaveAnEmptyPasswordAndTheProgramOfTheRunningProduct) {
    if (!Start("benutzer"))
        return;
    struct Case {
        uint8_t Product;
        const char* Kuerzel;
        const char* Programm;
    };
    // Products 1 and 6 both give program 1, product 2 gives 16, and product 3 leaves the column
    // NULL.
    for (const Case& c : {Case{1, "VZA", "1"}, Case{6, "NBR", "1"}, Case{2, "BLA", "16"}, Case{3, "KWA", "<null>"}}) {
        // Set before the object is made and the row appended, because the default program follows
        // from it.
        PrgData()->ProductIndex = c.Product;
        auto* u = Make<TCustomBenutzer>(queries.dvqBenutzer);
        u->OpenEmpty();
        u->Append();
        // Each case has its own short name, by which its row is found again below.
        u->SetKUERZEL(c.Kuerzel);
        u->Post();
        const std::string row = std::string(" from BENUTZER where KUERZEL='") + c.Kuerzel + "'";
        EXPECT_EQ(Text("select PROGRAMM" + row), c.Programm) << c.Kuerzel;
        EXPECT_EQ(Text("select ISADMIN" + row), "N");
        EXPECT_EQ(Text("select PROTOKOLL" + row), "N");
        EXPECT_EQ(Text("select AKTIV" + row), "J");
        const std::string password = Text("select PASSWORT" + row);
        // The stored text is checked by its length and by what it decrypts to. It is not compared
        // with a second encryption, so the test would hold even if encrypting one text twice gave
        // different results.
        EXPECT_EQ(password.size(), Encrypt("", BENUTZER_PASSWORT_Size).size());
        EXPECT_EQ(Decrypt(password), "");
    }
}

TEST_P(SmallEntitiesLive, UserOptionsSelectByShortNameAndProduct) {
    if (!Start("auswahl"))
        return;
    // One user for each program value that matters, and one without a program. A comparison with
    // NULL is never true in SQL, so that last user appears only when no condition on PROGRAMM is
    // set.
    raw->ExecuteDirect("insert into BENUTZER (LFDNR, KUERZEL, PROGRAMM) values (1, 'ZEN', 1)");
    raw->ExecuteDirect("insert into BENUTZER (LFDNR, KUERZEL, PROGRAMM) values (2, 'BRE', 16)");
    raw->ExecuteDirect("insert into BENUTZER (LFDNR, KUERZEL, PROGRAMM) values (3, 'ALL', 17)");
    raw->ExecuteDirect("insert into BENUTZER (LFDNR, KUERZEL, PROGRAMM) values (4, 'KLW', NULL)");
    auto* u = Make<TCustomBenutzer>(queries.dvqBenutzer);
    // Runs one selection on the shared object. ClearFilter comes first, so options of the previous
    // call cannot narrow the next one.
    const auto selected = [&](const std::function<void()>& set) {
        u->ClearFilter();
        set();
        u->Open();
        std::vector<std::string> names;
        for (const auto& [key, name] : Column(*u, "KUERZEL"))
            names.push_back(name);
        // Column returns the names by LFDNR, which would put ZEN first; sorting makes them
        // comparable with the alphabetical lists.
        std::sort(names.begin(), names.end());
        return names;
    };
    using Names = std::vector<std::string>;
    EXPECT_EQ(selected([] {}), (Names{"ALL", "BRE", "KLW", "ZEN"}));
    EXPECT_EQ(selected([&] { u->SetInvoicingUsers(true); }), (Names{"ALL", "ZEN"}));
    EXPECT_EQ(selected([&] { u->SetMailUsers(true); }), (Names{"ALL", "BRE"}));
    // KLW is among the results, which shows that the condition is gone: a list of programs 1, 16
    // and 17 would have missed it.
    EXPECT_EQ(selected([&] {
                  u->SetInvoicingUsers(true);
                  u->SetMailUsers(true);
              }),
              (Names{"ALL", "BRE", "KLW", "ZEN"}));
    EXPECT_EQ(selected([&] { u->SetFilterKuerzel("BRE"); }), (Names{"BRE"}));
    // An explicit program is matched exactly. Asking for 17 does not bring in the users of 1 or
    // 16, although the group options combine them.
    EXPECT_EQ(selected([&] { u->SetProgramm(17); }), (Names{"ALL"}));
    // A second short name on the same statement takes the new value.
    EXPECT_EQ(selected([&] { u->SetFilterKuerzel("ZEN"); }), (Names{"ZEN"}));
}

// Repeats the database tests on every server kind that AllServers returns. The user selection
// tests above are not part of this, as they run on the scripted provider.
INSTANTIATE_TEST_SUITE_P(Servers, SmallEntitiesLive, ::testing::ValuesIn(dbtest::AllServers()),
                         suitetest::ServerCaseName);

} // namespace
