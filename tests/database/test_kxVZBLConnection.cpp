// The suite settings' precedence rules, the mandator list, Data.ini and its look-up.
#include "DatabaseFixture.h"
#include "database/kxVZBLConnection.h"
#include "platform/vcl/Forms.h"

#include <map>
#include <random>

namespace {

class Settings : public SuiteFolders {
protected:
    std::unique_ptr<TBLProgramSettings> Make(const char* version = "4.0") {
        return std::make_unique<TBLProgramSettings>(nullptr, TkxVersion(version));
    }
};

struct LoadCase {
    const char* name;
    std::string programIni; // "%W" stands for the workstation section's name, "%C" for the computer alone
    std::string iniFolderIni;
    std::string mandator, serverPath, lastUser;
    int32_t packetRecords;
    TDBaseType databaseType;
    int32_t providerTag;
};

std::string Fill(std::string text, const std::string& workstation, const std::string& computer) {
    for (size_t at; (at = text.find("%W")) != std::string::npos;)
        text.replace(at, 2, workstation);
    for (size_t at; (at = text.find("%C")) != std::string::npos;)
        text.replace(at, 2, computer);
    return text;
}

} // namespace

TEST_F(Settings, LoadPrecedenceOfTheTwoSuiteInis) {
    const LoadCase cases[] = {
        {"full section only, the short one ignored", "[%W]\r\nMandator=A\r\n[%C]\r\nMandator=B\r\n", "", "A", "", "",
         20, dbtFirebird, 0},
        {"neither section: file ignored", "[OTHER]\r\nMandator=A\r\n[DB]\r\nDataBaseType=MySQL\r\n", "", "", "", "", 20,
         dbtFirebird, 0},
        {"MD- prefix in any case", "[%C]\r\nMandator=md-Firma\r\n", "", "Firma", "", "", 20, dbtFirebird, 0},
        {"Mandant only without Mandator", "[%C]\r\nMandant=MD-Alt\r\n", "", "Alt", "", "", 20, dbtFirebird, 0},
        {"product Mandant beats workstation Mandator",
         "[%C]\r\nMandator=W\r\n[%C.Brevalunde]\r\nMandant=P\r\n", "", "P", "", "", 20, dbtFirebird, 0},
        {"program folder's server path wins, other keys from the ini folder",
         "[%C]\r\nPfadzurServerDB=/srv/suite\r\nMandator=Prog\r\n", "[%C]\r\nPfadzurServerDB=/other\r\nMandator=Ini\r\n",
         "Ini", "/srv/suite/", "", 20, dbtFirebird, 0},
        {"server path from the ini folder when the program's is empty", "[%C]\r\nMandator=X\r\n",
         "[%C]\r\nPfadzurServerDB=\\\\srv\\suite\r\n", "X", "\\\\srv\\suite\\", "", 20, dbtFirebird, 0},
        {"packet records that are no number keep 20", "[%C]\r\nPacketRecords=abc\r\n", "", "", "", "", 20, dbtFirebird, 0},
        {"packet records", "[%C]\r\nPacketRecords=50\r\n", "", "", "", "", 50, dbtFirebird, 0},
        {"mandator's last user first", "[%C]\r\nMandator=MD-Firma\r\nLastUser=ALL\r\nLastUser:MD-Firma=FIR\r\n", "",
         "Firma", "", "FIR", 20, dbtFirebird, 0},
        {"plain last user", "[%C]\r\nLastUser=ALL\r\n", "", "", "", "ALL", 20, dbtFirebird, 0},
        {"database type by name, any case", "[%C]\r\nX=1\r\n[DB]\r\nDataBaseType=postgresql\r\n", "", "", "", "", 20,
         dbtPostgreSQL, 0},
        {"MySQL", "[%C]\r\nX=1\r\n[DB]\r\nDataBaseType=MySQL\r\n", "", "", "", "", 20, dbtMySQL, 0},
        {"Interbase", "[%C]\r\nX=1\r\n[DB]\r\nDataBaseType=Interbase\r\n", "", "", "", "", 20, dbtInterbase, 0},
        {"unknown type", "[%C]\r\nX=1\r\n[DB]\r\nDataBaseType=Oracle\r\n", "", "", "", "", 20, dbtFirebird, 0},
        {"UseInterbase without type", "[%C]\r\nX=1\r\n[DB]\r\nUseInterbase=1\r\n", "", "", "", "", 20, dbtInterbase, 0},
        {"provider UniDAC", "[%C]\r\nX=1\r\n[DB]\r\nProviderTag=UniDAC\r\n", "", "", "", "", 20, dbtFirebird, 2},
        {"provider IBObjects", "[%C]\r\nX=1\r\n[DB]\r\nProviderTag=IBObjects\r\n", "", "", "", "", 20, dbtFirebird, 1},
        {"provider junk", "[%C]\r\nX=1\r\n[DB]\r\nProviderTag=junk\r\n", "", "", "", "", 20, dbtFirebird, 0},
        {"UseIBObjects wins over UseUniDAC", "[%C]\r\nX=1\r\n[DB]\r\nUseIBObjects=1\r\nUseUniDAC=1\r\n", "", "", "", "",
         20, dbtFirebird, 1},
        {"UseUniDAC", "[%C]\r\nX=1\r\n[DB]\r\nUseUniDAC=1\r\n", "", "", "", "", 20, dbtFirebird, 2},
    };
    const std::string computer = GetComputerNameForTests();
    for (const auto& c : cases) {
        std::filesystem::remove_all(program);
        std::filesystem::remove_all(IniFolder());
        std::filesystem::create_directories(program);
        if (!c.programIni.empty())
            Write(program + "Brevalunde.ini", Fill(c.programIni, Workstation(), computer));
        Write(IniFolder() + "Brevalunde.ini", Fill(c.iniFolderIni, Workstation(), computer));
        auto settings = Make();
        EXPECT_EQ(settings->Mandator, c.mandator) << c.name;
        EXPECT_EQ(settings->PfadzurServerDB, c.serverPath) << c.name;
        EXPECT_EQ(settings->LastUser, c.lastUser) << c.name;
        EXPECT_EQ(settings->PacketRecords, c.packetRecords) << c.name;
        EXPECT_EQ(settings->DataBaseType, c.databaseType) << c.name;
        EXPECT_EQ(settings->ProviderTag, c.providerTag) << c.name;
        EXPECT_EQ(GetKuerzel(settings->GetUserInfo()), c.lastUser) << c.name;
    }
}

TEST_F(Settings, FirstStartIsWrittenBackAndTheRestOfTheFileStaysByteForByte) {
    const std::string computer = GetComputerNameForTests();
    const std::string before = "; Kommentar \xE4\xF6\xFC\r\n[" + computer + "]\r\nErsterStart=Ja\r\nMandator=A\r\n\r\n[Other]\r\nx = 1\r\n";
    Write(IniFolder() + "Brevalunde.ini", before);
    auto settings = Make();
    EXPECT_TRUE(settings->FirstStart);
    std::string expected = before;
    expected.replace(expected.find("ErsterStart=Ja"), 14, "ErsterStart=Nein");
    EXPECT_EQ(Read(IniFolder() + "Brevalunde.ini"), expected);
    EXPECT_FALSE(Make()->FirstStart); // the next start is a normal one
}

TEST_F(Settings, FirstStartOfFiveMovesToTheProductSection) {
    const std::string computer = GetComputerNameForTests();
    Write(IniFolder() + "Velanti.ini", "[" + computer + "]\r\nErsterStart=ja\r\nMandator=A\r\n");
    auto settings = Make("5.0");
    EXPECT_EQ(settings->IniFileName, "Velanti.ini");
    EXPECT_EQ(settings->RegKey, "SOFTWARE\\Velanti\\Brevalunde\\5.0");
    EXPECT_TRUE(settings->FirstStart);
    EXPECT_EQ(Read(IniFolder() + "Velanti.ini"),
              "[" + computer + "]\r\nMandator=A\r\n[" + computer + ".Brevalunde]\r\nErsterStart=Nein\r\n");
}

TEST_F(Settings, VersionsAndFolderFallbacks) {
    auto four = Make("4.0");
    EXPECT_EQ(four->IniFileName, "Brevalunde.ini");
    EXPECT_EQ(four->RegKey, "SOFTWARE\\Velanti\\Brevalunde\\4.0");
    // No registry folder and no suite ini in the personal folder: the shared one, created.
    EXPECT_EQ(four->IniFolder, common + "/Documents/Velanti-Data/");
    EXPECT_TRUE(std::filesystem::is_directory(common + "/Documents/Velanti-Data"));
    // The suite ini in the personal folder keeps it.
    Write(IniFolder() + "brevalunde.ini", "");
    EXPECT_EQ(Make()->IniFolder, IniFolder());
    std::filesystem::remove(IniFolder() + "brevalunde.ini");
    // Common Documents that cannot be made keeps the personal folder.
    std::filesystem::remove_all(common + "/Documents/Velanti-Data");
    Write(common + "/Documents/Velanti-Data", "a file where the folder should be");
    EXPECT_EQ(Make()->IniFolder, IniFolder());
    // The program folder is the running program's when it holds the suite ini.
    EXPECT_EQ(Make()->ProgramFolder, ""); // neither the ini nor the registry's Pfad
    Write(program + "Brevalunde.ini", "");
    EXPECT_EQ(Make()->ProgramFolder, program);
}

// ---- Mandator list ----

TEST_F(Settings, MandatorFallbacksAndValues) {
    TMandatorList list;
    TMandatorItem* a = list.Add("A", "srv1", "C:\\db\\x.fdb", "", "", "");
    EXPECT_EQ(a->DBAdminPassword(), "quorbinet"); // the installation's default
    EXPECT_EQ(a->DBArchiveServer(), "srv1");
    EXPECT_EQ(a->GetByIndex(6), "");
    EXPECT_EQ(a->GetByIndex(-1), "");
    a->SetByIndex(3, "geheim");
    EXPECT_EQ(a->DBAdminPassword(), "geheim");
}

TEST_F(Settings, MandatorListAgainstAModel) {
    std::mt19937 random(12345);
    const std::vector<std::string> names{"Firma", "firma", "\xC4" "b", "\xE4" "a", "\x80uro", "\x8A" "x", "Zeta",
                                         "alpha", "Beta", "beta", "\x9C" "e", "\xD6l"};
    TMandatorList list;
    std::vector<std::string> model; // the names in list order
    bool sorted = false;
    for (int step = 0; step < 3000; ++step) {
        const int op = int(random() % 10);
        if (op < 5) {
            const std::string& name = names[random() % names.size()];
            list.Add(name, "s" + name, "f" + name, "p", "", "");
            model.push_back(name);
            sorted = false;
        } else if (op < 6) {
            list.Sort();
            std::vector<std::string> check;
            for (int32_t i = 0; i < list.Count(); ++i)
                check.push_back(list.Item(i)->Mandator());
            ASSERT_TRUE(std::is_sorted(check.begin(), check.end(),
                                       [](const std::string& x, const std::string& y) { return CompareText(x, y) < 0; }));
            model = check;
            sorted = true;
        } else if (op < 7 && random() % 4 == 0) {
            list.Clear();
            model.clear();
            sorted = true;
        } else {
            const std::string& name = names[random() % names.size()];
            const int32_t index = list.IndexOf(name);
            if (sorted) {
                // Whatever Sort ordered, the sorted search finds (ignoring case as Sort does).
                const bool any = std::any_of(model.begin(), model.end(),
                                             [&](const std::string& m) { return CompareText(m, name) == 0; });
                ASSERT_EQ(index >= 0, any) << name;
                if (index >= 0) {
                    ASSERT_EQ(CompareText(list.Item(index)->Mandator(), name), 0);
                }
            } else {
                // The hash is exact; a name entered twice finds the entry made last.
                const auto found = std::find(model.rbegin(), model.rend(), name);
                ASSERT_EQ(index, found == model.rend() ? -1 : int32_t(model.rend() - found) - 1) << name;
            }
            if (index >= 0) {
                // Each item keeps its own values through every Exchange.
                const TMandatorItem* item = list.Item(index);
                ASSERT_EQ(item->DBServer(), "s" + item->Mandator());
                ASSERT_EQ(item->DBFile(), "f" + item->Mandator());
            }
        }
    }
}

TEST_F(Settings, SortedSearchIgnoresCaseTheHashDoesNot) {
    TMandatorList list;
    list.Add("Firma", "", "", "", "", "");
    list.Add("Andere", "", "", "", "", "");
    list.Sort();
    EXPECT_EQ(list.IndexOf("firma"), 1);
    list.Add("Dritte", "", "", "", "", "");
    EXPECT_EQ(list.IndexOf("firma"), -1);
    EXPECT_EQ(list.IndexOf("Firma"), 1);
    EXPECT_EQ(list.Find("Dritte")->Mandator(), "Dritte");
}

// ---- Connection ----

namespace {

class Connection : public SuiteFolders {
protected:
    std::unique_ptr<TBLProgramSettings> settings;

    void SetUp() override {
        SuiteFolders::SetUp();
        Write(program + "Brevalunde.ini", "[" + GetComputerNameForTests() + "]\r\nMandator=Firma\r\n");
        settings = std::make_unique<TBLProgramSettings>(nullptr, TkxVersion("4.0"));
    }
    void TearDown() override {
        settings.reset();
        SuiteFolders::TearDown();
    }
    std::unique_ptr<TVZBLConnection> Connect() { return std::make_unique<TVZBLConnection>(nullptr, settings.get()); }
};

} // namespace

TEST_F(Connection, DataIniSectionsAndDefaults) {
    struct Case {
        const char* name;
        std::string dataIni;
        std::map<std::string, TMandatorValues> expected;
    } cases[] = {
        {"only [Net]: one default mandator",
         "[Net]\r\nDBServer=srv\r\nDBName=/db/a.fdb\r\n",
         {{"(default)", {"(default)", "srv", "/db/a.fdb", "quorbinet", "srv", ""}}}},
        {"a mandator without keys takes [Net]",
         "[net]\r\nDBServer=srv\r\nDBName=n\r\nDBServerArchiv=arch\r\nDBNameArchiv=an\r\n[MD-A]\r\n",
         {{"A", {"A", "srv", "n", "quorbinet", "arch", "an"}}}},
        {"a key present but empty is empty",
         "[Net]\r\nDBServer=srv\r\nDBName=n\r\n[MD-A]\r\nDBName=\r\nDBServer=\r\n",
         {{"A", {"A", "", "", "quorbinet", "", ""}}}},
        {"md- in any case, a digit password unscrambled, a text kept",
         "[md-x]\r\nDBAdminPassword=" + Encrypt("geheim") + "\r\n[MD-y]\r\nDBAdminPassword=klartext\r\n",
         {{"x", {"x", "", "", "geheim", "", ""}}, {"y", {"y", "", "", "klartext", "", ""}}}},
    };
    for (const auto& c : cases) {
        Write(program + "Data.ini", c.dataIni);
        auto connection = Connect();
        ASSERT_EQ(connection->Mandators()->Count(), int32_t(c.expected.size())) << c.name;
        for (const auto& [name, values] : c.expected) {
            const TMandatorItem* item = connection->Mandators()->Find(name);
            ASSERT_NE(item, nullptr) << c.name << ": " << name;
            EXPECT_EQ(item->Values(), values) << c.name << ": " << name;
        }
    }
}

TEST_F(Connection, MandatorValuesOfTheCurrentMandator) {
    Write(program + "data.INI", "[MD-Firma]\r\nDBServer=srv1\r\nDBName=C:\\db\\x.fdb\r\n"); // any case of the name
    auto connection = Connect();
    EXPECT_EQ(connection->DataIniFile(), program + "data.INI");
    EXPECT_EQ(connection->GetMandator(), "Firma");
    EXPECT_EQ(connection->GetMandatorValue(0), "srv1");
    EXPECT_EQ(connection->GetMandatorValue(1), "C:\\db\\x.fdb"); // as the server sees it: never mapped
    EXPECT_EQ(connection->GetMandatorValue(2), "srv1:C:\\db\\x.fdb");
    EXPECT_EQ(connection->GetMandatorValue(3), "quorbinet");
    EXPECT_EQ(connection->GetMandatorValue(6), "");
    Write(program + "data.INI", "[MD-Firma]\r\nDBServer=srv1:\r\nDBName=/x.fdb\r\n[MD-Leer]\r\nDBName=/y.fdb\r\n");
    connection = Connect();
    EXPECT_EQ(connection->GetMandatorValue(2), "srv1:/x.fdb");
    settings->Mandator = "Leer";
    EXPECT_EQ(connection->GetMandatorValue(2), "/y.fdb");
    settings->Mandator = "Keiner";
    EXPECT_EQ(connection->GetMandatorValue(0), "");
    // The settings freed first: look-ups give empty texts.
    settings.reset();
    EXPECT_EQ(connection->Settings(), nullptr);
    EXPECT_EQ(connection->GetMandatorValue(1), "");
    EXPECT_EQ(connection->GetMandator(), "");
}

TEST_F(Connection, DataIniInTheServerFolderOrAsked) {
    const std::string server = root + "/server/";
    Write(server + "Data.ini", "[MD-Firma]\r\nDBName=/s.fdb\r\n");
    settings->PfadzurServerDB = server;
    EXPECT_EQ(Connect()->GetMandatorValue(1), "/s.fdb");

    // Asked: the chosen file's own folder is remembered in the ini folder's suite ini.
    settings->PfadzurServerDB = root + "/nowhere/";
    const std::string chosen = root + "/chosen/OldDATA.INI";
    Write(chosen, "[MD-Firma]\r\nDBName=/c.fdb\r\n");
    int asked = 0;
    SetDataIniAsker([&](TVZBLConnection*) {
        ++asked;
        return TFileExistsResult{true, chosen};
    });
    auto connection = Connect();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(connection->DataIniFile(), chosen);
    EXPECT_EQ(connection->GetMandatorValue(1), "/c.fdb");
    EXPECT_EQ(settings->PfadzurServerDB, root + "/chosen");
    EXPECT_NE(Read(settings->IniFolder + "Brevalunde.ini").find("PfadzurServerDB=" + root + "/chosen\r\n"),
              std::string::npos);

    // A suite ini that cannot be written: the message, and the start goes on.
    settings->PfadzurServerDB = root + "/nowhere/";
    settings->IniFolder = root + "/settings.ini/below/"; // a regular file as a parent
    EXPECT_NO_THROW(Connect());
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes.back().find("kann nicht geschrieben werden"), std::string::npos) << boxes.back();

    // Not found: the start is cancelled.
    SetDataIniAsker([](TVZBLConnection*) { return TFileExistsResult{}; });
    EXPECT_THROW(Connect(), EStartupCancelled);
    SetDataIniAsker({});
    EXPECT_THROW(Connect(), vcl::EAbort); // the default asker answers "not found"
}

TEST(IsLocalServer, Table) {
    const std::string computer = GetComputerName(true);
    std::string lower = computer;
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    struct Case {
        std::string server;
        bool local;
    } cases[] = {{"", true}, {"localhost", true}, {"LOCALHOST", true}, {lower, true},
                 {"127.0.0.1", true}, {"srv1", false}, {"127.0.0.2", false}};
    for (const auto& c : cases)
        EXPECT_EQ(TVZBLConnection_IsLocalServer(c.server), c.local) << c.server;
}
