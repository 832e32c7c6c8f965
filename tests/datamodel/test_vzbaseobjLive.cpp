// The entity base classes on suite databases of the four server kinds: every accessor kind
// written and read back, NULL for the autonull links, the joins of the lookup columns, and a
// call log without a column the probe found missing.
#include "datamodel/vzbaseobj.h"

#include "Runtime/kxMsgHook.h"
#include "database/DVDBGenerator.h"
#include "database/DVMDReader.h"
#include "database/kxVZBLConnection.h"
#include "datamodel/vzbldmQueries.h"
#include "platform/vcl/FMTBcd.h"
#include "platform/vcl/SysUtils.h"
#include "tests/database/DbProviders.h"
#include "tests/datamodel/EntityTesting.h"
#include "tests/datamodel/SuiteDatabases.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace entitytest;

namespace {

// Shared setup of the entity tests. Open must have returned true before Make or AddAddress is
// called, because it fills the query definitions and the provider they work on; on false the test
// simply returns. The entities are owned by the list made, the rest by the members.
class EntityLive : public suitetest::SuiteTest {
protected:
    void TearDown() override {
        // The entities go before the connection and the provider they were opened on, and the
        // connection before the provider it was given by pointer.
        for (TDVDBObject* o : made)
            delete o;
        made.clear();
        connection.reset();
        provider.reset();
        // Open pointed these globals at objects of this one test, settings being a plain member,
        // so they are cleared before the fixture itself is destroyed.
        SetDefaultLfdnrGenerator(nullptr);
        ProgramSettings = nullptr;
        SetMessageBoxHook({});
        SetDVRetrySleep({});
        suitetest::SuiteTest::TearDown();
    }

    // A new empty suite database (Alter: statements run on it first), probed as the data
    // module probes it, with the suite's definitions on a provider of the data module's kind.
    bool Open(const std::vector<std::string>& Alter = {}) {
        auto made_ = Location("entity");
        if (!made_)
            return false;
        location = *made_;
        suitedb::Create(location, {suitedb::Content::Empty, {}}, {});
        if (!Alter.empty()) {
            // The altering session lives only in this block and is gone before the probe below
            // reads the columns, so a dropped column is already absent when the metadata is read.
            auto c = suitedb::OpenAdmin(location);
            for (const std::string& sql : Alter)
                c->ExecuteDirect(sql);
        }
        // Count asks through this session while the entities write through the provider, so a
        // check sees the stored row and not the dataset's own buffer.
        raw = suitedb::OpenAdmin(location);
        provider = dbtest::OpenProvider(dbtest::Family::Uni, GetParam(), suitedb::AdminParams(location));
        connection = std::make_unique<TDVMetaConnection>(nullptr);
        // The catalogue is loaded before the query definitions are created on the same connection
        // and before PrepareMetaFieldSize compares it with the real tables.
        LoadSuiteCatalogue(connection.get());
        connection->SetDVDBProvider(provider.get());
        queries = CreateSuiteQueryDefinitions(nullptr, connection.get());
        TDVMDIstData data;
        // Reads what the database really has. After an Alter that drops a column, this probe is
        // what turns its Exists flag to false.
        GetDVMDReader(provider.get())->ReadMetaData(&data);
        PrepareMetaFieldSize(data.Tables(), connection.get());
        SetDefaultLfdnrGenerator(GetDVDBGenerator(provider.get(), "GEN_LFDNR"));
        settings.LastUser = "TST";
        ProgramSettings = &settings;
        // With an empty sleep a retry costs no time, and the message hook answers 2 at once, so no
        // test waits for a user.
        SetDVRetrySleep([](uint32_t) {});
        SetMessageBoxHook([](const std::string&, const std::string&, uint32_t) { return int32_t(2); });
        return true;
    }

    template <class B> B* Make(TDVQuery* Query) {
        // The entity is made without an owner, so entering it in made is what gets it deleted in
        // TearDown.
        B* o = MakeEntity<B>(Query, nullptr);
        made.push_back(o);
        return o;
    }

    int64_t Count(const std::string& Sql) { return suitetest::Scalar(*raw, Sql); }
    std::string Key(int32_t Lfdnr) { return std::to_string(Lfdnr); }

    // Posts a minimal address and returns its key for use as a link target. The town is the same
    // for each address, which the call log test relies on when it expects Bonn from the join.
    int32_t AddAddress(const std::string& Nr, const std::string& Name) {
        auto* a = Make<TBaseAdressen>(queries.dvqAdressen);
        a->OpenEmpty();
        a->Append();
        a->SetNR(Nr);
        a->SetART("K");
        a->ds->FieldByName("NAME")->SetAsString(Name);
        a->ds->FieldByName("ORT")->SetAsString("Bonn");
        a->Post();
        // The key is read after Post, when the row is stored under it.
        return a->GetLfdnr();
    }

    ProbeGuard probe;
    suitedb::Location location;
    std::unique_ptr<db::Connection> raw;
    std::unique_ptr<TDVDBProvider> provider;
    std::unique_ptr<TDVMetaConnection> connection;
    TSuiteQueryDefinitions queries;
    TBLProgramSettings settings{nullptr, TkxVersion("0.0")};
    std::vector<TDVDBObject*> made;
};

TEST_P(EntityLive, AnAddressTakesItsTextsFlagsAndAnEmptyLastContact) {
    if (!Open())
        return;
    auto* a = Make<TBaseAdressen>(queries.dvqAdressen);
    a->OpenEmpty();
    a->Append();
    a->SetNR("10001");
    a->SetART("K");
    a->SetSTEUERINKL("N");
    a->SetBANKEINZUG(true);
    a->SetMAHNSPERRE(false);
    // Zero means no contact yet and is stored as NULL, unlike the date of a contact further down,
    // where zero is kept as a date.
    a->SetLETZTERKONTAKT(0);
    a->SetTELEFONMATCHCODE(";030123;;;;");
    a->Post();
    const std::string k = Key(a->GetLfdnr());
    // The flags are checked as the letters in the table: true is J and false is N. ANGELEGTVON was
    // not set by the test; TST comes from LastUser in the program settings.
    EXPECT_EQ(Count("select count(*) from ADRESSEN where LFDNR=" + k +
                    " and NR='10001' and ART='K' and BANKEINZUG='J' and MAHNSPERRE='N' and LETZTERKONTAKT is null"
                    " and TELEFONMATCHCODE=';030123;;;;' and ANGELEGTVON='TST'"),
              1);
    // The same entity goes on from insert to edit, so the second Post updates the row and the
    // count stays at one.
    a->Edit();
    a->SetLETZTERKONTAKT(vcl::EncodeDate(2026, 12, 24) + vcl::EncodeTime(9, 30, 0, 0));
    a->Post();
    EXPECT_EQ(Count("select count(*) from ADRESSEN where LETZTERKONTAKT is not null"), 1);
    auto* b = Make<TBaseAdressen>(queries.dvqAdressen);
    ASSERT_TRUE(b->OpenLfdnr(a->GetLfdnr()));
    EXPECT_EQ(b->GetART(), "K");
    EXPECT_EQ(b->ds->FieldByName("LETZTERKONTAKT")->AsDateTime(), vcl::EncodeDate(2026, 12, 24) + vcl::EncodeTime(9, 30, 0, 0));
    // LFDNR_1 is the key of the joined representative. None was set, so the outer join leaves it
    // NULL while the address itself is still found.
    EXPECT_EQ(b->ds->FieldByName("LFDNR_1")->IsNull(), true);
}

TEST_P(EntityLive, TheSecondAddressAndTheRepresentativeAreJoined) {
    if (!Open())
        return;
    // Both links point into ADRESSEN itself, so the two targets must be stored before the address
    // that refers to them.
    const int32_t second = AddAddress("20001", "Lager");
    const int32_t agent = AddAddress("30001", "Vertreter");
    auto* a = Make<TBaseAdressen>(queries.dvqAdressen);
    a->OpenEmpty();
    a->Append();
    a->SetNR("20002");
    a->SetART("K");
    a->ds->FieldByName("LFDNRZWEITADRESSE")->SetAsInteger(second);
    a->ds->FieldByName("VERTRETERLFDNR")->SetAsInteger(agent);
    a->Post();
    auto* b = Make<TBaseAdressen>(queries.dvqAdressen);
    ASSERT_TRUE(b->OpenLfdnr(a->GetLfdnr()));
    EXPECT_EQ(b->ds->FieldByName("LADRNAME")->AsString(), "Lager");
    EXPECT_EQ(b->ds->FieldByName("NRZWEITADRESSE")->AsString(), "20001");
    // Own key and representative's key come from the same table in one result. The checks on
    // LFDNR_1 and on LFDNR below make sure the two are not mixed up.
    EXPECT_EQ(b->ds->FieldByName("LFDNR_1")->AsInteger(), agent);
    EXPECT_EQ(b->ds->FieldByName("VERTRETERNR")->AsString(), "30001");
    EXPECT_EQ(b->ds->FieldByName("LFDNR")->AsInteger(), a->GetLfdnr());
}

TEST_P(EntityLive, ACallLogRowWithoutAddressStoresNullsAndJoinsNothing) {
    if (!Open())
        return;
    const int32_t address = AddAddress("40001", "Meier");
    auto* p = Make<TBaseKLWProtokoll>(queries.dvqKLWProtokoll);
    p->OpenEmpty();
    const vcl::TDateTime duration = vcl::EncodeTime(0, 3, 25, 0);
    // Two rows: the first pass has link 0 and is not assigned, the second links the address and is
    // assigned.
    for (int32_t link : {0, address}) {
        p->Append();
        p->SetANRUFART("E");
        p->SetTELEFONNUMMER("0301234567");
        p->SetZUGEORDNET(link != 0);
        p->SetANGENOMMEN(true);
        p->SetWEITERGELEITET(false);
        // These links are autonull: 0 is written as NULL, which keeps the foreign key from looking
        // for an address 0.
        p->SetADRESSENLFDNR(link);
        p->SetANSPRECHLFDNR(0);
        p->SetBENUTZERLFDNR(0);
        p->SetDATUM(vcl::EncodeDate(2026, 12, 27) + vcl::EncodeTime(8, 0, 0, 0));
        p->SetDAUER(duration);
        p->SetKONTAKTANGELEGT(false);
        p->Post();
    }
    EXPECT_EQ(Count("select count(*) from KLWPROTOKOLL where ADRESSENLFDNR is null and ANSPRECHLFDNR is null and "
                    "BENUTZERLFDNR is null and ZUGEORDNET='N'"),
              1);
    EXPECT_EQ(Count("select count(*) from KLWPROTOKOLL where ADRESSENLFDNR=" + Key(address) +
                    " and ZUGEORDNET='J' and ANGENOMMEN='J' and WEITERGELEITET='N' and KONTAKTANGELEGT='N'"),
              1);
    auto* r = Make<TBaseKLWProtokoll>(queries.dvqKLWProtokoll);
    r->Open();
    int rows = 0;
    for (r->First(); !r->Eof(); r->Next(), ++rows) {
        EXPECT_EQ(r->GetTELEFONNUMMER(), "0301234567");
        // A time is a fraction of a day, here 205 seconds or about 0.00237. The tolerance of 1e-8
        // day is just under a millisecond and absorbs the rounding of the servers' column types.
        EXPECT_NEAR(r->GetDAUER(), duration, 1e-8);
        // A NULL link reads back as 0, so this tells the two rows apart without relying on their
        // order.
        if (r->GetADRESSENLFDNR() == 0) {
            EXPECT_EQ(r->GetADRNAME(), "");
            EXPECT_TRUE(r->ds->FieldByName("ADRLFDNR")->IsNull());
        } else {
            EXPECT_EQ(r->GetADRNAME(), "Meier");
            EXPECT_EQ(r->GetADRORT(), "Bonn");
        }
    }
    EXPECT_EQ(rows, 2);
}

TEST_P(EntityLive, ACallLogWithoutTheContactFlagWritesTheRest) {
    const char* drop = "ALTER TABLE KLWPROTOKOLL DROP KONTAKTANGELEGT";
    if (!Open({drop}))
        return;
    // The flag follows the real table, and the missing column is left out of the query, so the
    // dataset has no such field even before it is opened.
    EXPECT_FALSE(KLWPROTOKOLL_KONTAKTANGELEGT_Exists);
    auto* p = Make<TBaseKLWProtokoll>(queries.dvqKLWProtokoll);
    EXPECT_EQ(p->ds->FindField("KONTAKTANGELEGT"), nullptr);
    p->OpenEmpty();
    p->Append();
    p->SetANRUFART("A");
    p->SetTELEFONNUMMER("0221999");
    // Setting the missing column raises an error but leaves the new row in insert state; the Post
    // that follows still stores the other values.
    EXPECT_THROW(p->SetKONTAKTANGELEGT(true), vcl::EDatabaseError);
    p->Post();
    EXPECT_EQ(Count("select count(*) from KLWPROTOKOLL where TELEFONNUMMER='0221999'"), 1);
}

TEST_P(EntityLive, AContactTakesItsDurationAsDecimalTextAndAZeroDate) {
    if (!Open())
        return;
    const int32_t address = AddAddress("50001", "Schulz");
    auto* k = Make<TBaseKontakte>(queries.dvqKontakte);
    k->OpenEmpty();
    k->Append();
    k->SetART("T");
    k->SetADRESSENLFDNR(address);
    k->SetDAUER(vcl::StrToBcd("1.5"));
    // The expected text takes the same conversion as the field's value instead of being spelled
    // out, so the check does not depend on how trailing zeros are printed.
    EXPECT_EQ(k->ds->FieldByName("DAUER")->AsString(), vcl::BcdToStr(vcl::StrToBcd("1.500000")));
    // Here zero is a real value: the row must hold a date that is not NULL, and reading it gives
    // 0.0 again.
    k->SetDATUM(0);
    k->SetERLEDIGT(true);
    k->SetPRIORITAET(2);
    k->SetMITARBEITER("TST");
    k->SetKONTAKTART("Telefon");
    k->SetEINGANGAUSGANG("E");
    k->SetMARK(false);
    k->Post();
    const std::string key = Key(k->GetLfdnr());
    EXPECT_EQ(Count("select count(*) from KONTAKTE where LFDNR=" + key +
                    " and DAUER=1.5 and DATUM is not null and ERLEDIGT='J' and MARK='N' and PRIORITAET=2"),
              1);
    auto* r = Make<TBaseKontakte>(queries.dvqKontakte);
    ASSERT_TRUE(r->OpenLfdnr(k->GetLfdnr()));
    EXPECT_EQ(vcl::BcdToStr(r->GetDAUER()), vcl::BcdToStr(vcl::StrToBcd("1.5")));
    EXPECT_NEAR(r->GetDATUM(), 0.0, 1e-9);
    EXPECT_EQ(r->GetADRNAME(), "Schulz");
    EXPECT_EQ(r->GetMITARBEITER(), "TST");
    EXPECT_TRUE(r->GetERLEDIGT());
    r->Edit();
    r->ds->FieldByName("DAUER")->Clear();
    // A NULL duration reads as 0, so a caller of the getter cannot tell it from a stored zero.
    EXPECT_EQ(vcl::BcdToStr(r->GetDAUER()), "0");
    r->ds->FieldByName("ERLEDIGT")->SetAsString("j");
    EXPECT_FALSE(r->GetERLEDIGT());
    // An empty decimal is written as 0 and not as NULL, which the count with DAUER=0 confirms
    // after the Post.
    r->SetDAUER(vcl::TBcd());
    EXPECT_EQ(r->ds->FieldByName("DAUER")->AsString(), "0");
    // Taking the address away again writes NULL, as on a new row.
    r->SetADRESSENLFDNR(0);
    r->Post();
    EXPECT_EQ(Count("select count(*) from KONTAKTE where DAUER=0 and ADRESSENLFDNR is null"), 1);
}

TEST_P(EntityLive, OnlyAnExactJMakesAFlagTrue) {
    if (!Open())
        return;
    // The rows are inserted past the entity because its setter writes only J or N; a small j and a
    // row without the column can be had only this way.
    raw->ExecuteDirect("insert into BENUTZER (LFDNR, KUERZEL, ISADMIN) values (901, 'AAA', 'J')");
    raw->ExecuteDirect("insert into BENUTZER (LFDNR, KUERZEL, ISADMIN) values (902, 'BBB', 'j')");
    raw->ExecuteDirect("insert into BENUTZER (LFDNR, KUERZEL) values (903, 'CCC')");
    auto* u = Make<TBaseBenutzer>(queries.dvqBenutzer);
    for (auto [key, admin] : {std::pair{901, true}, std::pair{902, false}, std::pair{903, false}}) {
        ASSERT_TRUE(u->OpenLfdnr(key));
        EXPECT_EQ(u->GetISADMIN(), admin) << key;
    }
    // The loop ended on user 903, so 902 is opened again. Its small j is then replaced by the J
    // that the setter writes.
    ASSERT_TRUE(u->OpenLfdnr(902));
    EXPECT_EQ(u->GetKUERZEL(), "BBB");
    u->Edit();
    u->SetISADMIN(true);
    u->SetPROTOKOLL(true);
    u->SetAKTIV(false);
    u->SetPROGRAMM(17);
    u->SetPASSWORT("x");
    u->Post();
    EXPECT_EQ(Count("select count(*) from BENUTZER where LFDNR=902 and ISADMIN='J' and PROTOKOLL='J' and AKTIV='N' "
                    "and PROGRAMM=17"),
              1);
}

TEST_P(EntityLive, AGroupAssignmentStoresZeroAndTheKeyRefusesIt) {
    if (!Open())
        return;
    const int32_t address = AddAddress("60001", "Wagner");
    // The group must exist before the assignment, or the first Post would fail for the wrong
    // reason.
    raw->ExecuteDirect("insert into GRUPPEN (LFDNR, KURZBEZ) values (801, 'K')");
    auto* g = Make<TBaseQGrZuord>(queries.dvqQGrZuord);
    g->OpenEmpty();
    g->Append();
    g->SetKUNDENLFDNR(address);
    g->SetGRUPPELFDNR(801);
    g->SetZUORDNUNGSDATUM(vcl::EncodeDate(2026, 1, 2));
    g->Post();
    EXPECT_EQ(g->GetGRUPPELFDNR(), 801);
    EXPECT_EQ(Count("select count(*) from GRZUORD where KUNDENLFDNR=" + Key(address) + " and GRUPPELFDNR=801"), 1);
    g->Append();
    // This link is not autonull: 0 stays 0, and since no address has that key the server refuses
    // the row.
    g->SetKUNDENLFDNR(0);
    g->SetGRUPPELFDNR(801);
    EXPECT_FALSE(g->ds->FieldByName("KUNDENLFDNR")->IsNull());
    EXPECT_ANY_THROW(g->Post());
    // The refused row is still pending in the dataset; Cancel drops it, and only the first
    // assignment is left in the table.
    g->Cancel();
    EXPECT_EQ(Count("select count(*) from GRZUORD"), 1);
}

TEST_P(EntityLive, AContactPersonCarriesItsAddress) {
    if (!Open())
        return;
    const int32_t address = AddAddress("70001", "Becker");
    auto* s = Make<TBaseAnsprech>(queries.dvqAnsprech);
    s->OpenEmpty();
    s->Append();
    s->ds->FieldByName("ADRESSENLFDNR")->SetAsInteger(address);
    s->ds->FieldByName("NAME")->SetAsString("Klein");
    s->SetTELEFONMATCHCODE(";0228;;;");
    s->SetSERIENBRIEFSPERRE(true);
    s->SetMARK(false);
    s->Post();
    auto* r = Make<TBaseAnsprech>(queries.dvqAnsprech);
    ASSERT_TRUE(r->OpenLfdnr(s->GetLfdnr()));
    EXPECT_EQ(r->GetADRESSENLFDNR(), address);
    EXPECT_EQ(r->GetNAME(), "Klein");
    // Name and number of the address come from the join; the test wrote only the link.
    EXPECT_EQ(r->ds->FieldByName("ADRNAME")->AsString(), "Becker");
    EXPECT_EQ(r->ds->FieldByName("ADRNR")->AsString(), "70001");
    EXPECT_EQ(Count("select count(*) from ANSPRECH where SERIENBRIEFSPERRE='J' and MARK='N' and "
                    "TELEFONMATCHCODE=';0228;;;'"),
              1);
}

TEST_P(EntityLive, TheLookupsTakeTheirTexts) {
    if (!Open())
        return;
    auto* l = Make<TBaseLaender>(queries.dvqLaender);
    l->OpenEmpty();
    l->Append();
    l->SetLANDESKUERZEL("IS");
    l->SetLANDESVORWAHL("0354");
    l->SetLAND("Island");
    l->Post();
    auto* b = Make<TBaseBrAnrede>(queries.dvqBrAnrede);
    b->OpenEmpty();
    b->Append();
    b->SetANREDE("Herrn");
    b->SetBRIEFANREDE("Sehr geehrter Herr");
    b->Post();
    auto* g = Make<TBaseGruppen>(queries.dvqGruppen);
    g->OpenEmpty();
    g->Append();
    g->SetKURZBEZ("Neue Gruppe");
    g->SetBEZEICHNUNG("Kunden");
    // A count of zero is an ordinary value and is stored as 0, not as NULL.
    g->SetANZAHL(0);
    g->SetANZAHLVONDATUM(vcl::EncodeDate(2026, 12, 1));
    g->Post();
    EXPECT_EQ(Count("select count(*) from LAENDER where LANDESKUERZEL='IS' and LANDESVORWAHL='0354' and LAND='Island'"),
              1);
    EXPECT_EQ(Count("select count(*) from BRANREDE where ANREDE='Herrn' and BRIEFANREDE='Sehr geehrter Herr'"), 1);
    EXPECT_EQ(Count("select count(*) from GRUPPEN where KURZBEZ='Neue Gruppe' and ANZAHL=0 and ANZAHLVONDATUM is not null"),
              1);
}

TEST_P(EntityLive, AddressesSortByCountryPostcodeAndTownOfTheCalculatedColumn) {
    if (!Open())
        return;
    // The rows are inserted out of the expected order, so an unsorted read cannot pass by chance.
    // Rows 901 and 903 share the country and are told apart by the postcode.
    const char* rows[] = {"(901, '1', 'K', 'DE', '53111', 'Bonn')", "(902, '2', 'K', NULL, '10115', 'Berlin')",
                          "(903, '3', 'K', 'DE', '10115', 'Berlin')", "(904, '4', 'K', 'AT', '1010', 'Wien')"};
    for (const char* row : rows)
        raw->ExecuteDirect(std::string("insert into ADRESSEN (LFDNR, NR, ART, LAND, PLZ, ORT) values ") + row);
    auto* a = Make<TBaseAdressen>(queries.dvqAdressen);
    // The order has to be set before Open, since it becomes part of the statement. It names a
    // calculated column, which must be turned into something the server can sort by.
    a->SetOrderBy({a->ds->FieldByName("clcLPLZORT")}, false, "");
    a->Open();
    std::vector<int32_t> order;
    for (a->First(); !a->Eof(); a->Next())
        order.push_back(a->GetLfdnr());
    // The address without a country comes first on each server kind, although servers differ in
    // where they sort NULL. Then AT, then DE with 10115 before 53111.
    EXPECT_EQ(order, (std::vector<int32_t>{902, 904, 903, 901}));
}

// Each test runs once per server kind, with the server as GetParam.
INSTANTIATE_TEST_SUITE_P(Servers, EntityLive, ::testing::ValuesIn(dbtest::AllServers()), suitetest::ServerCaseName);

} // namespace
