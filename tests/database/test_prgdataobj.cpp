// The program data: the product versions, the formats, the log folders, the suite ini
// switches, the database name check and the version of the program file.
#include "DatabaseFixture.h"
#include "TestLog.h"
#include "database/VelantiProducts.h"
#include "database/diagnosysobj.h"
#include "database/prgdataobj.h"
#include "platform/win/Module.h"

KX_VERSION_RECORD("FileVersion=4.0.1.255\nProductVersion=4.0\nBuildDate=2024-03-15\n");

namespace {

// Gives each test a settings.ini with three logins and names that same file as the version source,
// so that a TPrgData can be built without a message box.
class ProgramData : public SuiteFolders {
protected:
    void SetUp() override {
        // The base goes first, because the lines below write into its root folder.
        SuiteFolders::SetUp();
        // Users and passwords all differ, so a test can tell from one value which login was taken:
        // fak/p1, mail/p2 or adm/p3.
        Write(root + "/settings.ini", "[Database]\r\nDefaultAdminPassword=quorbinet\r\n[Logins]\r\nInvoicingUser=fak\r\n"
                                      "InvoicingPassword=p1\r\nMailUser=mail\r\nMailPassword=p2\r\nAdminUser=adm\r\n"
                                      "AdminPassword=p3\r\n");
        SetPrgDataVersionFile(root + "/settings.ini"); // a text file: no version, no warning
    }
    void TearDown() override {
        // The path belongs to no TPrgData object and would outlast the test, so it is taken back
        // before the base clears up the folders it points into.
        SetPrgDataVersionFile("");
        SuiteFolders::TearDown();
    }
};

} // namespace

// Runs one row per product version. The code is the product's letters and the version without its
// dot, so 10.0 gives VZ100 and a version of 0.0 gives VZ00; Nebulor Zuze uses the letters NBR.
TEST_F(ProgramData, EveryProductVersion) {
    struct Case {
        TProduktVersion version;
        uint8_t product;
        const char* name;
        const char* versionText;
        const char* code;
        // An empty role also decides the login expected below, so the two can't be changed
        // independently.
        const char* role;
    } cases[] = {
        {pvBL, 2, "Velanti Brevalunde", "0.0", "BL00", "Administrator"},
        {pvBL30, 2, "Velanti Brevalunde", "3.0", "BL30", "Administrator"},
        {pvBL35, 2, "Velanti Brevalunde", "3.5", "BL35", "Administrator"},
        {pvBL40, 2, "Velanti Brevalunde", "4.0", "BL40", "Administrator"},
        {pvBL50, 2, "Velanti Brevalunde", "5.0", "BL50", "Administrator"},
        {pvVZ, 1, "Velanti Zentavo", "0.0", "VZ00", ""},
        {pvVZ80, 1, "Velanti Zentavo", "8.0", "VZ80", ""},
        {pvVZ85, 1, "Velanti Zentavo", "8.5", "VZ85", ""},
        {pvVZ90, 1, "Velanti Zentavo", "9.0", "VZ90", ""},
        {pvVZ100, 1, "Velanti Zentavo", "10.0", "VZ100", ""},
        {pvVZ110, 1, "Velanti Zentavo", "11.0", "VZ110", ""},
        {pvKW, 3, "Velanti Klingelwarte", "0.0", "KW00", "Administrator"},
        {pvKW30, 3, "Velanti Klingelwarte", "3.0", "KW30", "Administrator"},
        {pvKW35, 3, "Velanti Klingelwarte", "3.5", "KW35", "Administrator"},
        {pvKW40, 3, "Velanti Klingelwarte", "4.0", "KW40", "Administrator"},
        {pvKW50, 3, "Velanti Klingelwarte", "5.0", "KW50", "Administrator"},
        {pvKX, 4, "Velanti Pendelmo", "0.0", "KX00", "Administrator"},
        {pvKX30, 4, "Velanti Pendelmo", "3.0", "KX30", "Administrator"},
        {pvKX35, 4, "Velanti Pendelmo", "3.5", "KX35", "Administrator"},
        {pvKX40, 4, "Velanti Pendelmo", "4.0", "KX40", "Administrator"},
        {pvKX50, 4, "Velanti Pendelmo", "5.0", "KX50", "Administrator"},
        {pvLV, 5, "Velanti Larvento", "0.0", "LV00", ""},
        {pvLV80, 5, "Velanti Larvento", "8.0", "LV80", ""},
        {pvLV85, 5, "Velanti Larvento", "8.5", "LV85", ""},
        {pvLV90, 5, "Velanti Larvento", "9.0", "LV90", ""},
        {pvLV100, 5, "Velanti Larvento", "10.0", "LV100", ""},
        {pvNB, 6, "Nebulor Zuze", "0.0", "NBR00", ""},
        {pvNB10, 6, "Nebulor Zuze", "1.0", "NBR10", ""},
    };
    // A new object per row keeps values of one version from hiding a missing assignment in the
    // next; c.code names the failing row.
    for (const auto& c : cases) {
        TPrgData data;
        data.SetProduktVersion(c.version);
        EXPECT_EQ(data.ProductIndex, c.product) << c.code;
        EXPECT_EQ(data.ProductName, c.name) << c.code;
        EXPECT_EQ(data.GetVersionText(), c.versionText) << c.code;
        EXPECT_EQ(data.ProductCode, c.code) << c.code;
        EXPECT_EQ(data.DBRole, c.role) << c.code;
        // Rows with a role expect MailUser from settings.ini, rows without one InvoicingUser: BL40
        // gives "mail", VZ80 gives "fak".
        EXPECT_EQ(data.DBUser, c.role[0] ? "mail" : "fak") << c.code;
        EXPECT_EQ(data.GetProductTitle(), std::string(c.name) + "  " + c.versionText) << c.code;
    }
    TPrgData fresh;
    fresh.SetProduktVersion(pvIgnore); // already the current value: nothing changes
    EXPECT_EQ(fresh.ProductIndex, 0);
    // "1.0" is the text of an object whose version was never set; no row of the table expects it.
    EXPECT_EQ(fresh.GetVersionText(), "1.0");
    EXPECT_EQ(fresh.DBUser, "");
    // The administrator login needs no product: user, password and role are all filled although
    // ProductIndex is still 0.
    fresh.SetAdminLogin();
    EXPECT_EQ(fresh.DBUser, "adm");
    EXPECT_EQ(fresh.DBPassword, "p3");
    EXPECT_EQ(fresh.DBRole, "Administrator");
}

TEST_F(ProgramData, FormatsByDecimalsAndPurpose) {
    TPrgData data;
    // The part before the semicolon formats positive numbers and zero, the part after it negative
    // ones; the comma asks for thousands separators.
    EXPECT_EQ(data.MengeFormat, ",0.00;-,0.00");
    EXPECT_EQ(data.GPreisFormat, ",0.0000;-,0.0000");
    data.SetPreisDecimals(0);
    EXPECT_EQ(data.PreisFormat, ",0;-,0"); // no dangling decimal point
    // FormatFor follows the decimals set above, not the format the object started with.
    EXPECT_EQ(data.FormatFor(vzVZBLPreis), ",0;-,0");
    EXPECT_EQ(data.FormatFor(vzDate), "dd.mm.yyyy");
    EXPECT_EQ(data.FormatFor(vzDateTime), "dd.mm.yyyy hh:nn:ss");
    // A purpose of vzNone gets the same text as MengeFormat, while vzVZBLGewicht gets an empty one
    // here.
    EXPECT_EQ(data.FormatFor(vzNone), ",0.00;-,0.00");
    EXPECT_EQ(data.FormatFor(vzVZBLGewicht), "");
}

TEST_F(ProgramData, LogFoldersWithTheirFallbacks) {
    TPrgData data;
    data.SetProduktVersion(pvKW40);
    // Klingelwarte 4.0 logs into the folder named Brevalunde, not into one of its own name.
    EXPECT_EQ(data.GetLogFolder(), common + "/Documents/Velanti-Logs/Brevalunde");
    TPrgData none;
    // Without a product the result is the base folder alone, with its closing slash.
    EXPECT_EQ(none.GetLogFolder(), common + "/Documents/Velanti-Logs/");
    // Common Documents blocked by a regular file: the personal logs.
    std::filesystem::remove_all(common);
    // A file in the place of the folder makes creating anything below it fail. The same object
    // then gives another answer, so the folder is worked out again on each call.
    Write(common, "x");
    EXPECT_EQ(data.GetLogFolder(), personal + "/Velanti-Logs/Brevalunde");
    // Both blocked: the personal folder itself.
    std::filesystem::remove_all(personal + "/Velanti-Logs");
    Write(personal + "/Velanti-Logs", "x");
    EXPECT_EQ(data.GetLogBaseFolder(), personal + "/");
}

TEST_F(ProgramData, SuiteIniSwitches) {
    auto settings = std::make_unique<TBLProgramSettings>(nullptr, TkxVersion("4.0"));
    // The global only borrows the object; settings still owns it, so the pointer is cleared at the
    // end before the owner goes.
    ProgramSettings = settings.get();
    TPrgData data;
    data.ReadIniSettings();
    EXPECT_FALSE(data.UsePGSQL); // neither file
    Write(program + "Brevalunde.ini", "[DB]\r\nUsePGSQL=1\r\nDBXIniProtect=1\r\n");
    data.ReadIniSettings();
    EXPECT_TRUE(data.UsePGSQL);
    EXPECT_TRUE(data.DBXIniProtect);
    // This file holds only UsePGSQL. DBXIniProtect is missing from it, so the 1 from the program
    // folder's file must still stand after the next read.
    Write(settings->IniFolder + "Brevalunde.ini", "[DB]\r\nUsePGSQL=0\r\n");
    data.ReadIniSettings();
    EXPECT_FALSE(data.UsePGSQL); // the ini folder's file wins key by key
    EXPECT_TRUE(data.DBXIniProtect);
    ProgramSettings = nullptr;
}

TEST_F(ProgramData, CheckDBNameReportsAndEndsTheStart) {
    const std::string logs = root + "/logs";
    std::filesystem::create_directories(logs);
    // Logging goes to a new, empty folder, so a single file in it proves that CheckDBName wrote
    // something.
    TDiagnosys::SetLogFolder(logs);
    // The section named after this computer selects the mandator Firma, whose data stand under
    // [MD-Firma] in Data.ini.
    Write(program + "Brevalunde.ini", "[" + GetComputerNameForTests() + "]\r\nMandator=Firma\r\n");
    auto settings = std::make_unique<TBLProgramSettings>(nullptr, TkxVersion("4.0"));
    ProgramSettings = settings.get();
    // DBName is left out on purpose. With false the check reports and returns false; with true it
    // ends in EAbort.
    Write(program + "Data.ini", "[MD-Firma]\r\nDBServer=srv\r\n");
    auto connection = std::make_unique<TVZBLConnection>(nullptr, settings.get());
    VZBLConnection = connection.get();
    TPrgData data;
    EXPECT_FALSE(data.CheckDBName(false));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Es wurde kein DBName in der Data.ini gefunden.");
    EXPECT_FALSE(std::filesystem::is_empty(logs)); // the database information was written
    EXPECT_THROW(data.CheckDBName(true), vcl::EAbort);
    Write(program + "Data.ini", "[MD-Firma]\r\nDBServer=srv\r\nDBName=/db/x.fdb\r\n");
    // Brings the completed Data.ini into the connection that already exists.
    connection->LoadDataIni();
    // Drops the earlier reports, so that an empty list afterwards shows the last call reported
    // nothing.
    boxes.clear();
    EXPECT_TRUE(data.CheckDBName(true));
    EXPECT_TRUE(boxes.empty());
    // Both globals are cleared before their objects go, and the connection goes before the
    // settings it was built with.
    VZBLConnection = nullptr;
    ProgramSettings = nullptr;
    connection.reset();
    settings.reset();
    DGSFinalization();
    TDiagnosys::SetLogFolder(ProcessLogFolder());
}

TEST_F(ProgramData, TheProgramFilesVersionAndBuildDate) {
    TPrgData plain;
    EXPECT_TRUE(boxes.empty()); // a text file has no version
    EXPECT_EQ(plain.BuildDate, 0);
    // The file must be named before the object is built, because the constructor reads the version
    // and shows the warning.
    SetPrgDataVersionFile(win::ModuleFileName(nullptr)); // this test program: 4.0.1.255
    TPrgData data;
    ASSERT_EQ(boxes.size(), 1u);
    // \xFC is the single byte for ü in Windows-1252; the escape ends at the r, which is no hex
    // digit.
    EXPECT_EQ(boxes[0], "Achtung: Versionsnummer f\xFCr Webupdate zu hoch");
    EXPECT_EQ(data.BuildDate, vcl::EncodeDate(2024, 3, 15));
    EXPECT_EQ(data.ExeFolder, program);
    EXPECT_FALSE(data.DebuggerAttached);
}
