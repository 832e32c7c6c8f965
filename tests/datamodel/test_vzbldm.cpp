// The suite data module: its components and generators, the choice of provider and database
// kind by the suite settings, the task query's join, and a connection's life on a real suite
// database (prepare, connect, metadata check, heartbeat on a moved clock, disconnect).
#include "datamodel/vzbldm.h"

#include "Runtime/kxDateUtils.h"
#include "Runtime/kxStr.h"
#include "Runtime/kxSysUtils.h"
#include "database/DVDBObject.h"
#include "database/kxVZBLConnection.h"
#include "database/prgdataobj.h"
#include "datamodel/vzbaseobj.h"
#include "tests/database/TestLog.h"
#include "tests/datamodel/SuiteDatabases.h"
#include "tests/fixtures/CaseName.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Creates the missing folders and replaces an existing file. Binary mode keeps the CRLF line ends
// of the ini texts as they are given.
void Write(const std::string& file, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// The program data's switches and login that the module reads, given back at the end.
class ProgramDataState {
public:
    // Takes the copy at once, so an object of this class is declared before the data module and
    // outlives it: the module's destructor clears the provider first, then the old values come
    // back.
    ProgramDataState() : FData(*PrgData()) {}
    ~ProgramDataState() {
        TPrgData* p = PrgData();
        p->DBProvider = FData.DBProvider;
        p->UsePGSQL = FData.UsePGSQL;
        p->ExeFolder = FData.ExeFolder;
        p->DBUser = FData.DBUser;
        p->DBPassword = FData.DBPassword;
        p->DBRole = FData.DBRole;
    }
    // A copy would write the saved values back a second time, perhaps over those of a later test.
    ProgramDataState(const ProgramDataState&) = delete;
    ProgramDataState& operator=(const ProgramDataState&) = delete;

private:
    // Holds just the six values that the tests change, not a whole TPrgData. The provider is a
    // borrowed pointer and is not freed here.
    struct Saved {
        explicit Saved(const TPrgData& p)
            : DBProvider(p.DBProvider), UsePGSQL(p.UsePGSQL), ExeFolder(p.ExeFolder), DBUser(p.DBUser),
              DBPassword(p.DBPassword), DBRole(p.DBRole) {}
        TDVDBProvider* DBProvider;
        bool UsePGSQL;
        std::string ExeFolder, DBUser, DBPassword, DBRole;
    } FData;
};

// The suite settings object of a test, as the program's global.
class Settings {
public:
    // The global is valid exactly as long as this object, so it is declared before the module that
    // reads it. Two at the same time would clear each other's pointer.
    Settings() : FSettings(nullptr, TkxVersion("0.0")) { ProgramSettings = &FSettings; }
    ~Settings() { ProgramSettings = nullptr; }
    TBLProgramSettings* operator->() { return &FSettings; }

private:
    TBLProgramSettings FSettings;
};

TEST(DataModule, MakesItsComponentsAndGeneratorsAndGivesThemUpWhenFreed) {
    ProgramDataState state;
    TDVDBProvider* provider = nullptr;
    {
        // The inner block ends the module's life in the middle of the test, so the checks after it
        // see the state that its destructor leaves.
        TdmVZBL dm(nullptr);
        EXPECT_EQ(dmVZBL, &dm);
        EXPECT_EQ(dm.ndpUni->Name(), "ndpUni");
        EXPECT_EQ(dm.ndpDBX->Name(), "ndpDBX");
        EXPECT_EQ(dm.dmcMain->DVMetaData(), dm.dmdMain);
        EXPECT_EQ(dm.dmcMain->DefaultVer, "VZ11");
        EXPECT_EQ(dm.dmtLaender->TableName, "LAENDER");
        EXPECT_EQ(dm.dmtGruppen->TableName, "GRUPPEN");
        EXPECT_EQ(dm.dmtBrAnrede->TableName, "BRANREDE");
        EXPECT_EQ(dm.dmtBenutzer->TableName, "BENUTZER");
        const char* names[] = {"GEN_LFDNR",   "GEN_KUNNR",   "GEN_LFRNR",   "GEN_MABNR",   "GEN_ARTNR",
                               "GEN_ATRANNR", "GEN_ATRABNR", "GEN_ATRLSNR", "GEN_ATRRGNR", "GEN_ATRRBNR",
                               "GEN_ATRGSNR", "GEN_BSTBANR", "GEN_BSTBENR", "GEN_BSTWENR", "GEN_BSTSTNR",
                               "GEN_BSTSONR", "GEN_BSTERNR"};
        for (int i = 0; i < TdmVZBL::GeneratorCount; ++i) {
            // Generators(i) gives the address of the module's slot, hence the double dereference.
            // The assertion stops the test before an empty slot is used, and the names check the
            // order of the slots.
            ASSERT_TRUE(*dm.Generators(i)) << names[i];
            EXPECT_EQ((*dm.Generators(i))->GetName(), names[i]);
            // A generator has no provider until SetConnectionParams chooses one.
            EXPECT_EQ((*dm.Generators(i))->GetProvider(), nullptr) << names[i];
        }
        EXPECT_EQ(DefaultLfdnrGenerator(), dm.GEN_LFDNR);
        EXPECT_EQ(dm.NextHeartbeat, 0);
        // Makes the program data refer to the module's provider, so that the destructor has a
        // reference to withdraw.
        PrgData()->DBProvider = dm.ndpUni;
        provider = dm.ndpUni;
    }
    // Nothing of the freed module stays reachable.
    EXPECT_EQ(dmVZBL, nullptr);
    EXPECT_EQ(DefaultLfdnrGenerator(), nullptr);
    // The kept address is only compared, never dereferenced, as the provider is gone by now.
    EXPECT_NE(PrgData()->DBProvider, provider);
    EXPECT_EQ(PrgData()->DBProvider, nullptr);
}

TEST(DataModule, TheTaskQueryGetsItsCategoriesFromTheProcedure) {
    TdmVZBL dm(nullptr);
    TDVQuery tasks(nullptr);
    TDVQueryTable* t = tasks.Tables.Add();
    t->TableName = "TERMINE";
    // The alias matters: the procedure is called with T.LFDNR, so the join must use the name under
    // which the table stands in the statement.
    t->Aliasname = "T";
    std::string select = "T.LFDNR, T.BETREFF", from = "TERMINE T";
    // Both texts are changed in place: the column is added to the select list and the procedure to
    // the from part. No database is needed for this.
    dm.dvqAufgabenGenerate(&tasks, select, from);
    EXPECT_EQ(select, "T.LFDNR, T.BETREFF, PRC_TERMINKATEGORIEN.STERMINKATEGORIEN AS KATEGORIEN");
    // The link to the task lies in the procedure's argument, so the join condition can be always
    // true. The outer join keeps a task for which the procedure returns no row.
    EXPECT_EQ(from, "TERMINE T LEFT OUTER JOIN PRC_TERMINKATEGORIEN(T.LFDNR) ON 1=1");
}

TEST(DataModule, HeartbeatAndDisconnectDoNothingBeforeConnect) {
    ProgramDataState state;
    TestLog log;
    // Logging is switched on so that a heartbeat would leave its entry; without that a count of
    // zero would prove nothing.
    DGS()->Active = true;
    TdmVZBL dm(nullptr);
    // The clock stands far beyond NextHeartbeat, which is 0 before a connect. A plain comparison
    // of times would find the heartbeat due, so 0 has to count as switched off.
    vcl::SetNowSource([] { return vcl::TDateTime(50000); });
    dm.Heartbeat();
    vcl::SetNowSource({});
    // Disconnect must also cope with no provider having been chosen at all.
    PrgData()->DBProvider = nullptr;
    EXPECT_NO_THROW(dm.Disconnect());
    // The log is closed before it is read, so that its entries are complete.
    log.Close();
    EXPECT_EQ(log.Count("Poch"), 0);
}

// ---- SetConnectionParams over the suite settings and the program data's PostgreSQL switch

enum class Chosen { None, DBX, Uni };

// One row of the table below: the settings of an optional earlier call, those of the call under
// test, and the provider and kind expected after it.
struct ParamsCase {
    const char* Name;
    // A call before, which sets the provider the case starts from (tag -1: none).
    int32_t PriorTag;
    TDBaseType PriorType;
    int32_t Tag;
    // A plain number and not the enumeration, so that a case can hold values the module does not
    // know, such as 7.
    int32_t Type;
    bool UsePGSQL;
    Chosen Expected;
    // Not checked when Expected is None, as there is no provider to ask.
    TDBaseType ExpectedType;
};

// Tag 0 takes the DBX provider and tag 2 the Uni one; 1 and 5 keep the one in use. Type 0 gives
// Firebird, 1 InterBase, and 2 or 7 leave the kind. The PostgreSQL switch overrides the type.
// Traced for Tag1KeepsUni: the first call with tag 2 sets Uni and Firebird, the second with tag 1
// and type 1 keeps Uni but makes it InterBase.
const ParamsCase paramsCases[] = {
    {"DBXFirebird", -1, dbtFirebird, 0, 0, false, Chosen::DBX, dbtFirebird},
    {"DBXInterBase", -1, dbtFirebird, 0, 1, false, Chosen::DBX, dbtInterbase},
    {"UniFirebird", -1, dbtFirebird, 2, 0, false, Chosen::Uni, dbtFirebird},
    {"UniInterBase", -1, dbtFirebird, 2, 1, false, Chosen::Uni, dbtInterbase},
    {"UniPostgreSQLWhateverTheType", -1, dbtFirebird, 2, 1, true, Chosen::Uni, dbtPostgreSQL},
    {"DBXPostgreSQL", -1, dbtFirebird, 0, 0, true, Chosen::DBX, dbtPostgreSQL},
    {"OtherTypeLeavesTheKind", 2, dbtInterbase, 2, 2, false, Chosen::Uni, dbtInterbase},
    {"UnknownTypeLeavesTheKind", 0, dbtInterbase, 0, 7, false, Chosen::DBX, dbtInterbase},
    {"Tag1WithoutProviderLeavesNone", -1, dbtFirebird, 1, 0, false, Chosen::None, dbtFirebird},
    {"Tag1KeepsUni", 2, dbtFirebird, 1, 1, false, Chosen::Uni, dbtInterbase},
    {"Tag1KeepsDBXAndTakesPostgreSQL", 0, dbtFirebird, 1, 0, true, Chosen::DBX, dbtPostgreSQL},
    {"OtherTagLeavesTheProvider", 0, dbtFirebird, 5, 0, false, Chosen::DBX, dbtFirebird},
};

class ConnectionParams : public ::testing::TestWithParam<ParamsCase> {};

TEST_P(ConnectionParams, ChooseProviderAndKindAndBindEverythingToIt) {
    const ParamsCase& c = GetParam();
    ProgramDataState state;
    Settings settings;
    TdmVZBL dm(nullptr);
    // Starts without a provider, so that a case expecting None shows that the call itself chose
    // nothing.
    PrgData()->DBProvider = nullptr;
    // A folder that does not exist holds no driver library either, so the DBX driver stays the
    // InterBase one checked at the end.
    PrgData()->ExeFolder = std::string(std::getenv("HOME")) + "/no-such-folder";
    PrgData()->UsePGSQL = false;
    // The earlier call leaves a provider and a kind behind for the cases that keep them. Its texts
    // are all old values, so the checks below also show that they were replaced.
    if (c.PriorTag >= 0) {
        settings->ProviderTag = c.PriorTag;
        settings->DataBaseType = c.PriorType;
        dm.SetConnectionParams("old", "old.fdb", "old", "old", "old");
    }
    settings->ProviderTag = c.Tag;
    settings->DataBaseType = TDBaseType(c.Type);
    PrgData()->UsePGSQL = c.UsePGSQL;
    // The apostrophe in the password must arrive unchanged at both providers.
    dm.SetConnectionParams("srv", "/data/suite.fdb", "kxUser", "Ge'heim", "Administrator");

    TDVDBProvider* expected = c.Expected == Chosen::DBX   ? static_cast<TDVDBProvider*>(dm.ndpDBX)
                              : c.Expected == Chosen::Uni ? static_cast<TDVDBProvider*>(dm.ndpUni)
                                                          : nullptr;
    // Stops here on a wrong choice, because the kind and the bindings below are read from this
    // provider.
    ASSERT_EQ(PrgData()->DBProvider, expected);
    if (expected) {
        EXPECT_EQ(expected->DBaseType(), c.ExpectedType);
    }
    EXPECT_EQ(dm.dmcMain->DVDBProvider(), expected);
    EXPECT_EQ(dm.dmdMain->DVDBProvider, expected);
    // The generators follow the choice, and with no provider chosen they are left with none.
    for (int i = 0; i < TdmVZBL::GeneratorCount; ++i)
        EXPECT_EQ((*dm.Generators(i))->GetProvider(), expected) << (*dm.Generators(i))->GetName();
    // Both providers get the parameters; only the UniDAC one upper-cases the user for PostgreSQL.
    for (TDVDBProvider* p : {static_cast<TDVDBProvider*>(dm.ndpDBX), static_cast<TDVDBProvider*>(dm.ndpUni)}) {
        EXPECT_EQ(p->GetHostName(), "srv");
        EXPECT_EQ(p->GetDatabase(), "/data/suite.fdb");
        EXPECT_EQ(p->GetPassword(), "Ge'heim");
        EXPECT_EQ(p->GetRoleName(), "Administrator");
    }
    EXPECT_EQ(dm.ndpDBX->GetUserName(), "kxUser");
    // Only the Uni provider changes the name, and only for PostgreSQL: kxUser becomes KXUSER there
    // and stays as given on the DBX provider.
    EXPECT_EQ(dm.ndpUni->GetUserName(), c.UsePGSQL ? "KXUSER" : "kxUser");
    EXPECT_EQ(dm.ndpDBX->SQLConnection()->DriverName(), "InterBase");
}

// The case name becomes part of the test's name, so it may hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, ConnectionParams, ::testing::ValuesIn(paramsCases),
                         [](const ::testing::TestParamInfo<ParamsCase>& info) { return std::string(info.param.Name); });

TEST(ConnectionParamsDriver, TheDevartLibraryInTheProgramFolderSwitchesTheDBXDriver) {
    ProgramDataState state;
    Settings settings;
    TdmVZBL dm(nullptr);
    // The process id keeps test runs that go on at the same time out of each other's folder.
    const std::string folder = std::string(std::getenv("HOME")) + "/program-" + std::to_string(::getpid());
    // An empty file is enough: the module looks only for its presence, and the driver is not
    // loaded before a connect.
    Write(folder + "/dbexpida40.dll", "");
    PrgData()->ExeFolder = folder; // without its delimiter: the module adds it
    PrgData()->UsePGSQL = false;
    dm.SetConnectionParams("", "suite.fdb", "u", "p", "");
    db::TSQLConnection* dbx = dm.ndpDBX->SQLConnection();
    EXPECT_EQ(dbx->DriverName(), "DevartInterBase");
    EXPECT_EQ(dbx->LibraryName(), "dbexpida40.dll");
    EXPECT_EQ(dbx->GetDriverFunc(), "getSQLDriverInterBase");
    EXPECT_EQ(dbx->Params()->Values("DevartInterBase TransIsolation"), "ReadCommited");
    EXPECT_EQ(dbx->Params()->Values("Charset"), "ISO8859_1");
    EXPECT_EQ(dbx->Params()->Values("CommitRetain"), "False");
    // With the folder gone the library is no longer found, so the second module below, which still
    // reads the same ExeFolder, takes the other branch.
    std::filesystem::remove_all(folder);

    // A connection set up for the old UniDAC-Firebird bridge goes back to the InterBase driver.
    TdmVZBL other(nullptr);
    // Puts the connection into the old state by hand. Both the library and the driver function
    // must be replaced, as they belong together.
    other.ndpDBX->SQLConnection()->SetLibraryName("DBXUP_FB.DLL");
    other.ndpDBX->SQLConnection()->SetGetDriverFunc("getSQLDriverUP");
    other.SetConnectionParams("", "suite.fdb", "u", "p", "");
    EXPECT_EQ(other.ndpDBX->SQLConnection()->LibraryName(), "dbxint30.dll");
    EXPECT_EQ(other.ndpDBX->SQLConnection()->GetDriverFunc(), "getSQLDriverINTERBASE");
}

TEST(ConnectionParamsDriver, WithoutSuiteSettingsNothingIsChosen) {
    ProgramDataState state;
    // Set explicitly, since the global may have been left by something that ran earlier. Both
    // entry points must raise an error instead of using the null pointer.
    ProgramSettings = nullptr;
    TdmVZBL dm(nullptr);
    EXPECT_THROW(dm.SetConnectionParams("", "suite.fdb", "u", "p", ""), vcl::Exception);
    EXPECT_THROW(dm.PrepareConnection(), vcl::Exception);
}

// ---- A connection's life on a suite database of each server kind

const char* FamilyName(bool dbx) {
    return dbx ? "DBX" : "Uni";
}

// Gives each test its own folder tree, ini files and clock. The order in a test is UseMandator,
// then a TdmVZBL, then Prepare, then Connect, because the module reads the settings and the login
// while it prepares.
class DataModuleLive : public suitetest::SuiteTest {
protected:
    void SetUp() override {
        std::string pattern = std::string(std::getenv("HOME")) + "/dm-XXXXXX";
        // mkdtemp fills in the X characters in place, which is why it gets the string's own
        // buffer; the result is copied to FRoot.
        FRoot = ::mkdtemp(pattern.data());
        FProgram = FRoot + "/program/";
        std::filesystem::create_directories(FProgram);
        ::setenv("XDG_DOCUMENTS_DIR", (FRoot + "/personal").c_str(), 1);
        ::setenv("KX_COMMON_DIR", (FRoot + "/common").c_str(), 1);
        SetRunningProgramFolder(FProgram);
        // The section is named after this computer and selects the mandator Test, whose server and
        // database UseMandator writes to Data.ini as MD-Test.
        Write(FProgram + "Brevalunde.ini", "[" + GetComputerName(true) + "]\r\nMandator=Test\r\n");
        // The clock reads FNow at each call, so a test moves time by assigning to it. The lambda
        // holds this and must be removed before the fixture is gone.
        vcl::SetNowSource([this] { return FNow; });
    }
    void TearDown() override {
        vcl::SetNowSource({});
        // Each global is cleared before its object is freed, and the connection goes before the
        // settings it was built on.
        VZBLConnection = nullptr;
        FConnection.reset();
        ProgramSettings = nullptr;
        FSettings.reset();
        SetRunningProgramFolder("");
        std::filesystem::remove_all(FRoot);
        suitetest::SuiteTest::TearDown();
    }

    // The suite settings and the mandator Test in Data.ini for the location; the program
    // data's login for it.
    void UseMandator(const suitedb::Location& location, bool dbx) {
        std::string server = location.Host;
        // Firebird takes a port as part of the server name, for example host/3051. For the other
        // servers Prepare sets it on the connection.
        if (location.Kind == suitedb::Target::FirebirdServer && location.Port)
            server += "/" + std::to_string(location.Port);
        Write(FProgram + "Data.ini", "[MD-Test]\r\nDBServer=" + server + "\r\nDBName=" + location.Database + "\r\n");
        // A test may call this once per provider family, so the objects of the call before are
        // taken down first, in the same order as in TearDown.
        VZBLConnection = nullptr;
        FConnection.reset();
        ProgramSettings = nullptr;
        FSettings = std::make_unique<TBLProgramSettings>(nullptr, TkxVersion("4.0"));
        FSettings->ProviderTag = dbx ? 0 : 2;
        // The kind is Firebird even for the other servers: PostgreSQL is reached through UsePGSQL
        // and MariaDB through Prepare.
        FSettings->DataBaseType = dbtFirebird;
        ProgramSettings = FSettings.get();
        FConnection = std::make_unique<TVZBLConnection>(nullptr, FSettings.get());
        VZBLConnection = FConnection.get();
        const suitedb::Login login = suitetest::TestLogin();
        TPrgData* p = PrgData();
        p->UsePGSQL = location.Kind == suitedb::Target::PostgreSQL;
        p->DBUser = login.User;
        p->DBPassword = login.Password;
        // The login uses no role on MariaDB; the other servers get the rights through
        // Administrator.
        p->DBRole = location.Kind == suitedb::Target::MariaDB ? "" : "Administrator";
    }

    // PrepareConnection; what the mandator's values cannot say (a server's port, a kind the
    // module never chooses) is set on the chosen provider afterwards.
    void Prepare(TdmVZBL& dm, const suitedb::Location& location) {
        dm.PrepareConnection();
        TDVDBProvider* provider = PrgData()->DBProvider;
        // A failed assertion leaves only this helper, not the test that called it.
        ASSERT_NE(provider, nullptr);
        if (location.Kind == suitedb::Target::MariaDB)
            provider->SetDBaseType(dbtMySQL);
        if (location.Kind == suitedb::Target::PostgreSQL || location.Kind == suitedb::Target::MariaDB) {
            ASSERT_EQ(provider, dm.ndpUni);
            dm.ndpUni->UniConnection()->SetPort(location.Port);
        }
    }

    // Families that serve the kind: dbExpress only with its InterBase driver.
    std::vector<bool> Families() const {
        if (GetParam() == dbtest::Server::FirebirdEmbedded || GetParam() == dbtest::Server::FirebirdServer)
            return {true, false};
        return {false};
    }

    // The fraction .5 is noon, so moving the clock by an hour does not cross into another day.
    vcl::TDateTime FNow = 46000.5;
    std::unique_ptr<TBLProgramSettings> FSettings;
    std::unique_ptr<TVZBLConnection> FConnection;
    // Saved when the fixture is made and given back when it is destroyed, which is after TearDown.
    ProgramDataState FState;

private:
    std::string FRoot, FProgram;
};

// A time counts in days: five minutes are 5/1440, about 0.00347.
vcl::TDateTime Minutes(int n) {
    return n / (24.0 * 60.0);
}

TEST_P(DataModuleLive, PrepareConnectToDisconnectWithTheHeartbeatOnTheClock) {
    SUITE_LOCATION_OR_SKIP(location, "dm");
    suitedb::Create(location, {suitedb::Content::Empty, {}}, suitetest::TestLogin());
    // Gives CheckMetaData one missing column to find in an otherwise complete table.
    suitedb::OpenAdmin(location)->ExecuteDirect("ALTER TABLE KLWPROTOKOLL DROP KONTAKTANGELEGT");
    // Both families run on the same database, so each pass has to leave it, the Exists flags and
    // the clock as it found them.
    for (bool dbx : Families()) {
        SCOPED_TRACE(FamilyName(dbx));
        TestLog log;
        DGS()->Active = true;
        UseMandator(location, dbx);
        TdmVZBL dm(nullptr);
        Prepare(dm, location);
        TDVDBProvider* provider = PrgData()->DBProvider;
        // Preparing only sets parameters; the connection is opened by Connect alone.
        EXPECT_FALSE(provider->GetConnected());
        const vcl::TDateTime start = FNow;
        dm.Connect();
        EXPECT_TRUE(provider->GetConnected());
        EXPECT_DOUBLE_EQ(dm.NextHeartbeat, IncMinute(5, start));

        dm.CheckMetaData();
        EXPECT_TRUE(ADRESSEN_Exists);
        EXPECT_TRUE(KLWPROTOKOLL_Exists);
        EXPECT_FALSE(TERMINE_Exists);
        EXPECT_FALSE(KLWPROTOKOLL_KONTAKTANGELEGT_Exists);
        EXPECT_TRUE(KLWPROTOKOLL_DAUER_Exists);
        EXPECT_TRUE(dm.dmcMain->FindTable("KLWPROTOKOLL")->Fields.FindField("KONTAKTANGELEGT")->MissingInDB);

        // Due five minutes after the connect, then five minutes after each run.
        FNow = start + Minutes(4);
        // After four minutes nothing is due. At five the first of two calls runs and moves the
        // next time to ten, so the second does nothing; nine is too early again and ten runs. That
        // makes two entries.
        dm.Heartbeat();
        FNow = start + Minutes(5);
        dm.Heartbeat();
        dm.Heartbeat();
        FNow = start + Minutes(9);
        dm.Heartbeat();
        FNow = start + Minutes(10);
        dm.Heartbeat();
        EXPECT_DOUBLE_EQ(dm.NextHeartbeat, start + Minutes(15));
        // The query is kept for the next run but closed after each one, so no cursor stays open in
        // between.
        EXPECT_FALSE(dm.HeartbeatQuery->DataSet->Active());

        // An open transaction is committed on the way out.
        provider->StartTransaction();
        provider->ExecSQL("insert into GRUPPEN (LFDNR, KURZBEZ) values (4711, 'DM')");
        dm.Disconnect();
        EXPECT_FALSE(provider->GetConnected());
        EXPECT_FALSE(dm.ndpDBX->GetConnected());
        EXPECT_EQ(dm.NextHeartbeat, 0);
        EXPECT_EQ(dm.HeartbeatQuery, nullptr);
        // A session of its own finds the row only if Disconnect committed it.
        auto admin = suitedb::OpenAdmin(location);
        EXPECT_EQ(suitetest::Scalar(*admin, "select count(*) from GRUPPEN where LFDNR = 4711"), 1);
        // The next family inserts the same key 4711 and would fail on a row left here.
        admin->ExecuteDirect("delete from GRUPPEN where LFDNR = 4711");

        FNow = start + Minutes(60);
        // An hour has passed, but Disconnect set the next time to 0, so this adds no entry to the
        // two counted below.
        dm.Heartbeat();
        // Connect may follow again; new parameters disconnect first.
        dm.Connect();
        EXPECT_DOUBLE_EQ(dm.NextHeartbeat, IncMinute(5, FNow));
        // PrepareConnection finds the connection open and must close it before it changes the
        // parameters; the heartbeat is switched off with it.
        Prepare(dm, location);
        EXPECT_FALSE(provider->GetConnected());
        EXPECT_EQ(dm.NextHeartbeat, 0);
        EXPECT_EQ(dm.HeartbeatQuery, nullptr);
        log.Close();
        EXPECT_EQ(log.Count("Poch"), 2);
        // The probe set these two globals to false for this database. They are put back for
        // whatever reads them next.
        KLWPROTOKOLL_KONTAKTANGELEGT_Exists = true;
        TERMINE_Exists = true;
        FNow = start;
    }
}

// The server-side session id of the provider's connection, and the statement that ends it
// from another session.
std::string EndSessionSQL(TDVDBProvider* provider, suitedb::Target kind) {
    // Must run on the provider's own connection, since each of these statements returns the id of
    // the session that asks.
    const char* idSQL = kind == suitedb::Target::PostgreSQL ? "select pg_backend_pid()"
                        : kind == suitedb::Target::MariaDB  ? "select CONNECTION_ID()"
                                                            : "select CURRENT_CONNECTION from RDB$DATABASE";
    auto q = provider->CreateQuery(idSQL, false);
    q->Open();
    const std::string id = q->Fields->Fields(0)->AsString();
    // Closed before the session is ended, so that no open cursor is left on a dead connection.
    q->DataSet->Close();
    switch (kind) {
    case suitedb::Target::PostgreSQL:
        // The second argument makes the server wait up to ten seconds for the session to end, so
        // that the heartbeat does not meet it still alive.
        return "select pg_terminate_backend(" + id + ", 10000)";
    case suitedb::Target::MariaDB:
        return "KILL " + id;
    default:
        // On Firebird, deleting its row from the monitoring table ends that attachment.
        return "delete from MON$ATTACHMENTS where MON$ATTACHMENT_ID = " + id;
    }
}

TEST_P(DataModuleLive, AHeartbeatOnALostConnectionIsLoggedAndStopsUntilTheNextConnect) {
    SUITE_LOCATION_OR_SKIP(location, "hb");
    suitedb::Create(location, {suitedb::Content::Empty, {}}, suitetest::TestLogin());
    TestLog log;
    DGS()->Active = true;
    UseMandator(location, false);
    TdmVZBL dm(nullptr);
    Prepare(dm, location);
    TDVDBProvider* provider = PrgData()->DBProvider;
    const vcl::TDateTime start = FNow;
    dm.Connect();
    // The statement text is built through the provider first and then run from an administrator's
    // session, so the module's connection breaks without the module knowing.
    suitedb::OpenAdmin(location)->ExecuteDirect(EndSessionSQL(provider, location.Kind));

    FNow = start + Minutes(5);
    EXPECT_NO_THROW(dm.Heartbeat());
    // The error stays inside Heartbeat. It sets the next time to 0, which stops further tries: the
    // call at thirty minutes adds no second entry.
    EXPECT_EQ(dm.NextHeartbeat, 0);
    EXPECT_FALSE(dm.HeartbeatQuery->DataSet->Active());
    FNow = start + Minutes(30);
    dm.Heartbeat();
    log.Close();
    const std::string text = log.Text();
    EXPECT_EQ(log.Count("Poch"), 1); // not tried again
    EXPECT_NE(text.find("<Exception "), std::string::npos) << text;
    EXPECT_NE(text.find("Heartbeat fehlgeschlagen"), std::string::npos) << text;

    // A new connection starts it again.
    try {
        dm.Disconnect();
    } catch (const std::exception&) {
        // Closing a connection the server has ended may report that.
    }
    dm.Connect();
    // Counted from the clock at the new connect, thirty minutes after the start, and not from the
    // failed run.
    EXPECT_DOUBLE_EQ(dm.NextHeartbeat, IncMinute(5, FNow));
    dm.Disconnect();
}

TEST_P(DataModuleLive, NewTablesGetTheirDefaultRowsAndTheFirstUserOnlyWhenFlagged) {
    SUITE_LOCATION_OR_SKIP(location, "neu");
    suitedb::Create(location, {suitedb::Content::Empty, {}}, suitetest::TestLogin());
    UseMandator(location, false);
    TdmVZBL dm(nullptr);
    Prepare(dm, location);
    dm.Connect();
    dm.CheckMetaData();
    auto admin = suitedb::OpenAdmin(location);
    // Counts through the administrator's session, so the default rows must have been committed by
    // the handler to be seen.
    const auto count = [&](const std::string& table) { return suitetest::Scalar(*admin, "select count(*) from " + table); };
    struct Table {
        TDVMetaTable* Meta;
        const char* Name;
        int64_t Rows;
    };
    const Table tables[] = {
        {dm.dmtLaender, "LAENDER", 35}, {dm.dmtGruppen, "GRUPPEN", 5}, {dm.dmtBrAnrede, "BRANREDE", 7},
        {dm.dmtBenutzer, "BENUTZER", 1}};
    // The number of objects handed out before the handlers run. It is compared at the end, after
    // the handler that throws, so a lost object would show there.
    const int32_t handedOut = LeakPoolCount();
    for (const Table& t : tables) {
        SCOPED_TRACE(t.Name);
        // The handlers are called directly, as if the table had changed. NewTable alone decides
        // whether rows are written.
        t.Meta->OnChanged(t.Meta); // not flagged: nothing
        EXPECT_EQ(count(t.Name), 0);
        t.Meta->NewTable = true;
        t.Meta->OnChanged(t.Meta);
        // The handler clears the flag itself, so a later change of the table does not write the
        // rows a second time.
        EXPECT_FALSE(t.Meta->NewTable);
        EXPECT_EQ(count(t.Name), t.Rows);
    }
    const std::string adm = " from BENUTZER where LFDNR=1 and KUERZEL='ADM' and ISADMIN='J' and PROGRAMM=17 and "
                            "NAME='Administrator' and PROTOKOLL='J' and AKTIV='J'";
    EXPECT_EQ(suitetest::Scalar(*admin, "select count(*)" + adm), 1);
    {
        auto s = admin->Prepare("select PASSWORT from BENUTZER where LFDNR=1");
        s->Execute();
        std::vector<db::Value> row;
        ASSERT_TRUE(s->Fetch(row));
        // The stored value is decrypted and not compared as text, so the check rests on the
        // password and not on its stored form.
        EXPECT_EQ(Decrypt(row[0].AsText()), ""); // the stored form of an empty password
        s->CloseCursor();
    }

    // Flagged again: the lookup tables have rows, so nothing is written; a second ADM fails
    // on the key, after the flag is cleared and the object given back.
    dm.dmtLaender->NewTable = true;
    dm.dmtLaenderChanged(dm.dmtLaender);
    EXPECT_FALSE(dm.dmtLaender->NewTable);
    EXPECT_EQ(count("LAENDER"), 35);
    dm.dmtBenutzer->NewTable = true;
    EXPECT_ANY_THROW(dm.dmtBenutzerChanged(dm.dmtBenutzer));
    EXPECT_FALSE(dm.dmtBenutzer->NewTable);
    EXPECT_EQ(count("BENUTZER"), 1);
    EXPECT_EQ(LeakPoolCount(), handedOut);
    dm.Disconnect();
}

TEST_P(DataModuleLive, ACommitThatFailsOnTheWayOutIsRolledBack) {
    // Here a foreign key can be put off until the commit. Without that the faulty insert would
    // fail at once and the commit would have nothing to refuse.
    if (GetParam() != dbtest::Server::PostgreSQL)
        GTEST_SKIP() << "a constraint checked at commit needs PostgreSQL";
    SUITE_LOCATION_OR_SKIP(location, "commit");
    suitedb::Create(location, {suitedb::Content::Empty, {}}, suitetest::TestLogin());
    {
        auto admin = suitedb::OpenAdmin(location);
        // Initially deferred means that the insert of -1 is accepted and the reference is checked
        // only when the transaction commits.
        admin->ExecuteDirect("CREATE TABLE KXLATER (A INTEGER REFERENCES ADRESSEN (LFDNR) DEFERRABLE INITIALLY DEFERRED)");
        // The table was made by the administrator's session, so the role under which the module
        // logs in needs rights on it.
        admin->ExecuteDirect("GRANT ALL ON KXLATER TO \"Administrator\"");
    }
    UseMandator(location, false);
    TdmVZBL dm(nullptr);
    Prepare(dm, location);
    TDVDBProvider* provider = PrgData()->DBProvider;
    dm.Connect();
    provider->StartTransaction();
    // A valid row in the same transaction: its absence afterwards shows that the whole transaction
    // was undone, not just the faulty row.
    provider->ExecSQL("insert into GRUPPEN (LFDNR, KURZBEZ) values (4712, 'DM')");
    provider->ExecSQL("insert into KXLATER (A) values (-1)");
    // The failed commit must not leave Disconnect as an error, nor leave the connection or the
    // transaction open.
    EXPECT_NO_THROW(dm.Disconnect());
    EXPECT_FALSE(provider->GetConnected());
    EXPECT_FALSE(provider->InTransaction());
    auto admin = suitedb::OpenAdmin(location);
    EXPECT_EQ(suitetest::Scalar(*admin, "select count(*) from GRUPPEN where LFDNR = 4712"), 0);
    // The module connects again as before.
    dm.Connect();
    EXPECT_TRUE(provider->GetConnected());
    dm.Disconnect();
}

INSTANTIATE_TEST_SUITE_P(Servers, DataModuleLive, ::testing::ValuesIn(dbtest::AllServers()),
                         suitetest::ServerCaseName);

} // namespace
