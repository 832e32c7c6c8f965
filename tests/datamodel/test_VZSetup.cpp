/*
 * Checks the default settings twice: first the lists as plain data, then the rows that the stores
 * TVZSetup and TVZSetupBin make of them in SETUP and SETUPBIN. The first read of a key that is not
 * stored writes the whole list for that user, and later runs add only what is missing. The product
 * index and code in PrgData() are shared state that decides on extra keys, so the fixture sets and
 * restores them. The checks read the tables through a separate raw connection and thus see what
 * was really stored.
 */
#include "datamodel/VZSetup.h"

#include "database/prgdataobj.h"
#include "platform/win/Registry.h"
#include "tests/database/TestLog.h"
#include "tests/datamodel/SetupDatabase.h"
#include "tests/fixtures/CaseName.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// ---- The lists as data ---------------------------------------------------------------------

template <class List, class KeyOf> std::set<std::string> Keys(const List& list, KeyOf keyOf) {
    // insert() reports whether the key was new, so a duplicate fails with its name and the loop
    // goes on. The returned set holds distinct keys, and its size is the true number of keys even
    // after such a failure.
    std::set<std::string> keys;
    for (const auto& item : list)
        EXPECT_TRUE(keys.insert(keyOf(item)).second) << "twice: " << keyOf(item);
    return keys;
}

TEST(SetupDefaultLists, HoldEachKeyOnceInTheirNumbers) {
    auto key = [](const TSetupDefault& d) { return std::string(d.Key); };
    auto binKey = [](const std::pair<std::string, std::string>& d) { return d.first; };
    const auto system = Keys(SystemSetupDefaults(), key);
    const auto user = Keys(UserSetupDefaults(), key);
    // The fixed counts return below as row counts on the databases. Adding a default means
    // changing both places.
    EXPECT_EQ(system.size(), 478u);
    EXPECT_EQ(user.size(), 269u);
    EXPECT_EQ(Keys(SystemSetupBinDefaults(), binKey).size(), 33u);
    EXPECT_EQ(Keys(UserSetupBinDefaults(), binKey).size(), 34u);
    size_t callMonitor = 0;
    // rfind with position 0 compares only the start of the key. The comparison yields 0 or 1,
    // which is added up.
    for (const std::string& k : user)
        callMonitor += k.rfind("KLW", 0) == 0;
    EXPECT_EQ(callMonitor, 22u);
    // The extra keys depend on the product index, and the code becomes part of the key name. Index
    // 1 has two keys, index 2 one and index 3 none.
    EXPECT_EQ(ProductSetupKeys(1, "VZ90"), (std::vector<std::string>{"VZ90FirstStart", "FibutransferVZ90"}));
    EXPECT_EQ(ProductSetupKeys(2, "BL40"), std::vector<std::string>{"BL40FirstStart"});
    EXPECT_TRUE(ProductSetupKeys(3, "KW40").empty());
}

TEST(SetupDefaultLists, WriteTheSystemWideLongTextsInTheirOrder) {
    std::vector<std::string> keys;
    for (const auto& [key, text] : SystemSetupBinDefaults())
        keys.push_back(key);
    const std::vector<std::string> expected = {
        "AdrTelSuche", "ArtWebSuche", "AtrFirmenlogoText", "AtrANKopf",   "AtrABKopf", "AtrLSKopf", "AtrRGKopf",
        "AtrRBKopf",   "AtrGSKopf",   "AtrANFuss",         "AtrABFuss",   "AtrLSFuss", "AtrRGFuss", "AtrRBFuss",
        "AtrGSFuss",   "AtrLL",       "BstBAKopf",         "BstBEKopf",   "BstWEKopf", "BstSTKopf", "BstSOKopf",
        "BstERKopf",   "BstBAFuss",   "BstBEFuss",         "BstWEFuss",   "BstSTFuss", "BstSOFuss", "BstERFuss",
        "BstLL",       "EBaySysData", "EBaySysDataJson",   "EBayFTPPfad", "EBayFTPUrl"};
    // Comparing vectors also checks the order, which a set like the one in the test above would
    // lose.
    EXPECT_EQ(keys, expected);
    const auto defaults = SystemSetupBinDefaults();
    // operator[] of a map gives an empty text for a missing key instead of failing. The key list
    // compared just above is what shows that the keys are there.
    std::map<std::string, std::string> texts(defaults.begin(), defaults.end());
    EXPECT_EQ(texts["AtrANKopf"], "Wir bieten Ihnen hiermit gem\xE4\xDF Ihrer Anfrage wie folgt an:");
    EXPECT_EQ(texts["AtrRBKopf"], texts["AtrRGKopf"]);
    EXPECT_EQ(texts["AtrLSFuss"], "Wir danken f\xFCr Ihren Auftrag und verbleiben mit freundlichen Gr\xFC\xDF"
                                  "en.");
    EXPECT_EQ(texts["AtrGSFuss"], "");
}

TEST(SetupDefaultLists, WebSearchesAreLabelledTemplatesWithTheirPlaceholders) {
    const std::vector<std::string> people = WebSearchPreset("AdrTelSuche");
    ASSERT_EQ(people.size(), 11u);
    // The first five entries search by name and place and begin with their country; the other six
    // search by phone number.
    const char* countries[] = {"DE: ", "DE: ", "AT: ", "CH: ", "CH: "};
    for (size_t i = 0; i < people.size(); ++i) {
        SCOPED_TRACE(people[i]);
        // Only the first equals sign separates the label from the address, since the address may
        // contain more of them in its query part.
        const size_t eq = people[i].find('=');
        ASSERT_NE(eq, std::string::npos);
        const std::string label = people[i].substr(0, eq), url = people[i].substr(eq + 1);
        EXPECT_EQ(url.rfind("https://", 0), 0u);
        if (i < 5) {
            EXPECT_EQ(label.rfind(countries[i], 0), 0u);
            EXPECT_NE(url.find("#Suchname"), std::string::npos);
            EXPECT_NE(url.find("#PLZ"), std::string::npos);
        } else {
            EXPECT_EQ(label.rfind("R\xFC"
                                  "ckw\xE4rtssuche ",
                                  0),
                      0u);
            EXPECT_NE(url.find("%s"), std::string::npos);
            // If the first and the last percent sign are at the same place, there is just one, the
            // one of %s. An escaped character such as %20 in the address would break the
            // formatting.
            EXPECT_EQ(url.find('%'), url.rfind('%')); // nothing else a formatter would take
        }
    }
    const std::vector<std::string> articles = WebSearchPreset("ArtWebSuche");
    ASSERT_EQ(articles.size(), 11u);
    std::string all;
    for (const std::string& line : articles) {
        const size_t eq = line.find('=');
        ASSERT_NE(eq, std::string::npos) << line;
        EXPECT_NE(line.substr(0, eq).find('&'), std::string::npos) << line;
        // The lines are joined because each placeholder needs to occur somewhere in the list, not
        // in each line.
        all += line;
    }
    for (const char* placeholder : {"#Bezeichnung", "#UTF_Bezeichnung", "#EAN", "#FREIFELD6", "#FREIFELD7"})
        EXPECT_NE(all.find(placeholder), std::string::npos) << placeholder;
    // Stored as the class library's comma text, which reads back into the same lines.
    const auto defaults = SystemSetupBinDefaults();
    std::map<std::string, std::string> texts(defaults.begin(), defaults.end());
    vcl::TStringList read;
    // Comma text splits at blanks as well as at commas, so entries with a blank in the label must
    // be quoted. Eleven lines and an unchanged last one show that the quoting worked.
    read.SetCommaText(texts["AdrTelSuche"]);
    ASSERT_EQ(read.Count(), 11);
    EXPECT_EQ(read[10], people[10]);
}

TEST(SetupDefaultLists, TheMappingTemplatesAreTheTextsTheOtherProgramsRead) {
    const auto defaults = UserSetupBinDefaults();
    std::map<std::string, std::string> texts(defaults.begin(), defaults.end());
    const std::string pwx = texts["PWXMapping"];
    for (const char* quoted : {"\"Fax gesch\xE4"
                               "ftl.=FAX\"",
                               "\"Homepage gesch\xE4"
                               "ftlich=INTERNET\"",
                               "\"Telefon gesch\xE4"
                               "ftlich=TELEFON1\"",
                               "\"Telefon privat=TELEFON2\""})
        EXPECT_NE(pwx.find(quoted), std::string::npos) << quoted;
    // Eight quote marks are four quoted entries, the ones above, whose labels contain a blank. The
    // other entries stand without quotes.
    EXPECT_EQ(std::count(pwx.begin(), pwx.end(), '"'), 8);
    vcl::TStringList items;
    items.SetCommaText(pwx);
    ASSERT_EQ(items.Count(), 17);
    EXPECT_EQ(items[0], "Anrede=ANREDE");
    EXPECT_EQ(items[13], "Stra\xDF"
                         "e=STRASSE");
    EXPECT_EQ(items[16], "Vorname=VORNAME");

    const std::string datanorm = texts["DatanormMapping"];
    EXPECT_EQ(datanorm, "BEZEICHNUNG=#Kurztext1,\"TEXT=#Kurztext1#13#Kurztext2\",MENGENEINHEIT=#Mengeneinheit,"
                        "\"GRUPPE=#Hauptwarengruppe #Warengruppe\",FREIFELD1=#Matchcode,EAN=#EANNummer,"
                        "FREIFELD3=#Rabattgruppe,FREIFELD4=#AlternativNummer");
    // SetCommaText replaces the 17 old items. The quotes keep "GRUPPE=#Hauptwarengruppe
    // #Warengruppe" together as one item despite its blank, which gives 8 items and not 9.
    items.SetCommaText(datanorm);
    EXPECT_EQ(items.Count(), 8);
    EXPECT_EQ(texts["AdrClpbdCopy"], "[[#Anrede]]\r\n[#Vorname ]#Name\r\n[[#Name2]]\r\n[[#Name3]]\r\n[[#Strasse]]\r\n"
                                     "[[#PLZ #Ort]]");
    EXPECT_EQ(texts["EBayVersandEMailBody"],
              "#BRIEFANREDE\r\n\r\nvielen Dank f\xFCr Ihre Zahlung, die Ware hat heute unser Haus verlassen.");
}

// One expected result per Windows release. FixedSize belongs to Size and not to the release, as
// the test takes it from the size that was returned.
struct FontCase {
    const char* Name;
    TkxWindowsVersion Version;
    const char* Font;
    int32_t Size;
    int32_t FixedSize;
};

class SetupDialogFontOf : public ::testing::TestWithParam<FontCase> {};

TEST_P(SetupDialogFontOf, IsTheWindowsDialogFontOfTheRelease) {
    const FontCase& c = GetParam();
    const TSetupDialogFont font = SetupDialogFont(c.Version);
    EXPECT_EQ(font.Name, c.Font);
    EXPECT_EQ(font.Size, c.Size);
    EXPECT_EQ(FixedEditFontSizeOf(font.Size), c.FixedSize);
}

INSTANTIATE_TEST_SUITE_P(Releases, SetupDialogFontOf,
                         ::testing::Values(FontCase{"WindowsXP", wvWinXP, "Tahoma", 8, 9},
                                           FontCase{"Vista", wvWinVista, "Segoe UI", 9, 10},
                                           FontCase{"Windows7", wvWin7, "Segoe UI", 9, 10}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(SetupComputedDefaults, FixedEditFontAndScreenWidth) {
    // The fixed-width font is one size larger than the dialog font but ends at 10: 8 gives 9, 9
    // gives 10, and both 10 and 12 give 10.
    const std::pair<int32_t, int32_t> sizes[] = {{9, 10}, {8, 9}, {12, 10}, {10, 10}};
    for (const auto& [size, fixed] : sizes)
        EXPECT_EQ(FixedEditFontSizeOf(size), fixed) << size;
    // The limit lies directly above 1024: that width still gives "N", and one pixel more gives
    // "J".
    const std::pair<int32_t, const char*> widths[] = {{1024, "N"}, {1025, "J"}, {1280, "J"}, {800, "N"}};
    for (const auto& [width, shown] : widths)
        EXPECT_EQ(ShowNBAufgabenDefault(width), shown) << width;
}

// ---- The lists on the suite databases ----------------------------------------------------------

class VZSetupStores : public setuptest::SetupDatabase {
protected:
    // The base class goes first, then the old product values are kept for TearDown. Index 3 has no
    // product keys, so the row counts in the tests are those of the lists alone, 478 and 269.
    void SetUp() override {
        SetupDatabase::SetUp();
        FProductIndex = PrgData()->ProductIndex;
        FProductCode = PrgData()->ProductCode;
        PrgData()->ProductIndex = 3;
        PrgData()->ProductCode = "KW40";
    }
    // The product values live in a global object, so they are put back before the base class takes
    // its part down. Otherwise the next test in this process would start with the wrong product.
    void TearDown() override {
        PrgData()->ProductIndex = FProductIndex;
        PrgData()->ProductCode = FProductCode;
        SetupDatabase::TearDown();
    }
    // The user is set before the store is handed out, because the first read may already write the
    // defaults, and these must go to the right user.
    std::unique_ptr<TVZSetupBin> NewBinStore(TDVDBProvider* Provider, const std::string& User) {
        auto store = std::make_unique<TVZSetupBin>(Provider, GetDVDBGenerator(Provider, "GEN_LFDNR"));
        store->SetUser(User);
        return store;
    }
    // Every SETUP value of a user by key.
    std::map<std::string, std::string> Values(const std::string& User) {
        std::map<std::string, std::string> values;
        auto s = FRaw->Prepare("select SCHLUESSEL, WERT from SETUP where BENUTZERKUERZEL = :U");
        s->Bind(0, db::Value(User));
        s->Execute();
        std::vector<db::Value> row;
        // A NULL value is entered as an empty text, so the two look alike in the map. A key
        // without a row is not in the map at all.
        while (s->Fetch(row))
            values[row[0].AsText()] = row[1].IsNull() ? std::string() : row[1].AsText();
        return values;
    }

    uint8_t FProductIndex = 0;
    std::string FProductCode;
};

// Counts log entries whose statement begins with select, insert into or update. The quote and
// bracket before the word keep a keyword inside a statement from being counted.
int Statements(const TestLog& log) {
    return log.Count("\">select ") + log.Count("\">insert into ") + log.Count("\">update ");
}

TEST_P(VZSetupStores, TheFirstMissOfAUserWritesTheWholeListAndALaterRunNothing) {
    SETUP_DATABASE_OR_SKIP();
    auto provider = NewProvider();
    TVZSetup setup(provider.get());
    setup.SetUser("ABC");
    // KLWSymbol is not stored yet, so this single read writes the user's whole list of 269 rows
    // and then returns the default.
    EXPECT_FALSE(setup.ReadBool("KLWSymbol"));
    EXPECT_EQ(Rows("SETUP", "ABC"), 269);
    {
        // Logging is switched on only around the three reads, so the statements that wrote the
        // list are not counted. The log must be closed before its text is examined.
        TestLog log;
        DGS()->Active = true;
        DGS()->SQL = true;
        EXPECT_EQ(setup.ReadString("KLWLandesvorwahl"), "49");
        EXPECT_EQ(setup.ReadInteger("KLWTimeForProtokoll"), 10);
        EXPECT_TRUE(setup.ReadBool("KLWAskOnClose"));
        DGS()->SQL = false;
        DGS()->Active = false;
        log.Close();
        // No statement at all means that the values come from memory after the first load, whether
        // read as text, number or truth value.
        EXPECT_EQ(Statements(log), 0) << log.Text();
    }
    auto bin = NewBinStore(provider.get(), "ABC");
    vcl::TStringList list;
    // The entry put in beforehand shows that ReadStrings empties the list even if the stored text
    // has no lines.
    list.Add("x");
    bin->ReadStrings("KLWCapiMSN", &list);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(Rows("SETUPBIN", "ABC"), 34);
    // A key that no list knows gives an empty list and no new row; the count stays at 34.
    bin->ReadStringsDef("NoListHasIt", &list);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(Rows("SETUPBIN", "ABC"), 34);
    EXPECT_EQ(Rows("SETUP", "SYS") + Rows("SETUPBIN", "SYS"), 0); // no system-wide key

    // The user changes a value; another program start runs the lists again.
    setup.WriteInteger("KLWTimeForProtokoll", 20);
    const std::map<std::string, std::string> before = Values("ABC");
    // New store objects hold nothing in memory and stand for a new program start. Load comes
    // before SetDefaults, so that the stored values are known when the missing ones are looked
    // for.
    TVZSetup again(provider.get());
    again.SetUser("ABC");
    again.Load();
    again.SetDefaults();
    NewBinStore(provider.get(), "ABC")->SetDefaults();
    // The map is the same before and after, so nothing was added, lost or reset. The 20 written by
    // the user was not turned back into the default 10.
    EXPECT_EQ(Values("ABC"), before);
    EXPECT_EQ(before.at("KLWTimeForProtokoll"), "20");
    EXPECT_EQ(Rows("SETUPBIN", "ABC"), 34);
}

TEST_P(VZSetupStores, TheSystemWideListsWriteTheirKeysAndTheProductsOnce) {
    SETUP_DATABASE_OR_SKIP();
    auto provider = NewProvider();
    TVZSetup setup(provider.get());
    // No SetUser was called, and the rows appear under SYS: a store without a user works on the
    // system-wide settings.
    EXPECT_EQ(setup.ReadString("LandInland"), "D");
    EXPECT_EQ(Rows("SETUP", "SYS"), 478);
    PrgData()->ProductIndex = 2;
    PrgData()->ProductCode = "BL40";
    // The list is complete already, so only the key of the new product is added: 478 becomes 479.
    // The next product brings two more, 481, and the key of the earlier product stays.
    setup.SetDefaults();
    EXPECT_EQ(Rows("SETUP", "SYS"), 479);
    PrgData()->ProductIndex = 1;
    PrgData()->ProductCode = "VZ90";
    setup.SetDefaults();
    EXPECT_EQ(Rows("SETUP", "SYS"), 481);
    EXPECT_EQ(Stored("SYS", "FibutransferVZ90"), "J");
    EXPECT_EQ(Stored("SYS", "BL40FirstStart"), "J");

    auto bin = NewBinStore(provider.get(), "SYS");
    EXPECT_EQ(bin->ReadString("AtrGSKopf"), "Sie erhalten hiermit folgendes gutgeschrieben:");
    EXPECT_EQ(Rows("SETUPBIN", "SYS"), 33);
    // System-wide reads must not write defaults for a user.
    EXPECT_EQ(Rows("SETUP", "ABC") + Rows("SETUPBIN", "ABC"), 0);
}

INSTANTIATE_TEST_SUITE_P(Servers, VZSetupStores, ::testing::ValuesIn(dbtest::AllServers()), setuptest::SetupCaseName);

// A separate name lets these tests be instantiated for other servers than the base class. Tests
// defined with TEST_P belong to their suite name, so those of VZSetupStores are not run again
// here.
class VZSetupValues : public VZSetupStores {};

TEST_P(VZSetupValues, ComputedSystemDefaultsFollowTheOlderKeysAndNeverReplaceAStoredOne) {
    SETUP_DATABASE_OR_SKIP();
    // These rows must be in the table before the store is made, because they stand for settings
    // from an earlier installation that the defaults have to respect.
    Insert("SYS", "MandantID", "schon-da");
    Insert("SYS", "AtrExpBeiDruckenDef", "3");
    Insert("SYS", "AtrExpBeiDruckenSendDef", "N");
    // A fixed clock makes the computed values predictable: WebUpdAboStart shows it in full and
    // FibuBuchungsJahr shows its year. DatevAbrechnungsjahr is a fixed default and stays at 2008.
    FNow = vcl::EncodeDate(2026, 3, 4) + vcl::EncodeTime(5, 6, 7, 0);
    auto provider = NewProvider();
    TVZSetup setup(provider.get());
    setup.SetDefaults();
    const auto values = Values("SYS");
    // The older keys pass their value on to the key ending in RG: 3 and N arrive there. The key
    // ending in AN keeps its own default J although the older one says N. 30.12.1899 is day zero
    // of the class library's date type, that is, no date yet.
    const std::pair<const char*, std::string> expected[] = {
        {"MandantID", "schon-da"},
        {"AtrExpBeiDruckenDefRG", "3"},
        {"AtrExpBeiDruckenNoMailDefRG", "0"},
        {"AtrExpBeiDruckenSendDefRG", "N"},
        {"AtrExpBeiDruckenSendDefAN", "J"},
        {"Eurokurs", "1,95583"},
        {"PfadBuchhaltung", ""},
        {"WebUpdAboStart", "04.03.2026 05:06:07"},
        {"FibuBuchungsJahr", "2026"},
        {"DatevAbrechnungsjahr", "2008"},
        {"BKLALetztesDatum", "30.12.1899"},
        {"FibuGueltigkeitspruefungToleranz", "0,01"},
        {"LandEUAusland", "A,L,NL,B,FR,F,E,I,DK,EE,LV,LT,MT,PL,SK,SL,CZ,HU,CY"},
        {"ArtFreifeld1", "Gr\xF6\xDF"
                         "e"},
    };
    // at() throws for a missing key, so an expected empty value cannot be confused with a row that
    // was never written.
    for (const auto& [key, value] : expected)
        EXPECT_EQ(values.at(key), value) << key;
    // These values are checked by form only: 9 to 12 characters, made up of digits and blanks.
    for (const char* key : {"BLZ1", "KtoNr1", "BLZ2", "KtoNr2", "BLZ3", "KtoNr3"}) {
        const std::string digits = values.at(key);
        EXPECT_GE(digits.size(), 9u) << key;
        EXPECT_LE(digits.size(), 12u) << key;
        EXPECT_EQ(digits.find_first_not_of("0123456789 "), std::string::npos) << key;
    }
    EXPECT_EQ(values.at("AtrExpBeiDruckenDef"), "3"); // read, never written

    // A new identity only where none is stored.
    Delete("SETUP", "SYS", "MandantID");
    // A new store is needed, because the first one read its values before the row was deleted.
    TVZSetup fresh(provider.get());
    fresh.SetDefaults();
    const std::string id = Stored("SYS", "MandantID");
    // The identity is 64 hexadecimal digits in capitals. A third store must leave it as it is, so
    // once made it stays the same.
    EXPECT_EQ(id.size(), 64u);
    EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF"), std::string::npos) << id;
    TVZSetup third(provider.get());
    third.SetDefaults();
    EXPECT_EQ(Stored("SYS", "MandantID"), id);
}

TEST_P(VZSetupValues, TheAccountingPathComesFromTheMachinesRegistry) {
    SETUP_DATABASE_OR_SKIP();
    // A hive of this process: tests run side by side.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("setup-registry-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    win::RegistryLocation location;
    // User and machine part both point to the test's folder, so the key written below does not
    // reach the registry of the account running the test.
    location.UserDir = folder.string();
    location.MachineDir = folder.string();
    win::SetRegistryLocation(location);
    // The destructor also runs when the test leaves early through a skip or a failed check. It
    // first points the registry back to its default place and then deletes the folder. Being
    // declared before the provider and the store, it runs after both are gone.
    struct Restore {
        std::filesystem::path Folder;
        ~Restore() {
            win::SetRegistryLocation(win::DefaultRegistryLocation());
            std::filesystem::remove_all(Folder);
        }
    } restore{folder};
    win::HKEY key = 0;
    if (win::RegCreateKeyExA(win::HKEY_LOCAL_MACHINE, "Software\\Velanti\\Rolvo\\4.0", 0, nullptr, 0,
                             win::KEY_ALL_ACCESS, nullptr, &key, nullptr) != win::ERROR_SUCCESS)
        GTEST_SKIP() << "the machine hive of the test cannot be written";
    const std::string path = "C:\\Rolvo\\Daten";
    // The length of a REG_SZ value includes the closing zero byte, hence the plus one: the path
    // has 14 characters and 15 bytes are written.
    win::RegSetValueExA(key, "Pfad", 0, win::REG_SZ, reinterpret_cast<const win::BYTE*>(path.c_str()),
                        win::DWORD(path.size() + 1));
    win::RegCloseKey(key);
    auto provider = NewProvider();
    // The store is made after the value is in the registry, because the default is worked out when
    // the list is written. Without the registry value it is empty, as the test above expects.
    TVZSetup setup(provider.get());
    EXPECT_EQ(setup.ReadString("PfadBuchhaltung"), path);
}

TEST_P(VZSetupValues, TheUsersFontsAreTheWindowsDialogFontOfTheRelease) {
    SETUP_DATABASE_OR_SKIP();
    auto provider = NewProvider();
    TVZSetup setup(provider.get());
    setup.SetUser("ABC");
    setup.SetDefaults();
    // The expected font is worked out from the same release that the store sees, so the test holds
    // on whatever version the platform layer reports. The table of releases above checks the
    // function itself.
    const TSetupDialogFont font = SetupDialogFont(GetWindowsVersion());
    EXPECT_EQ(setup.ReadString("LabelFontName"), font.Name);
    EXPECT_EQ(setup.ReadString("EditFontName"), font.Name);
    EXPECT_EQ(setup.ReadInteger("LabelFontSize"), font.Size);
    EXPECT_EQ(setup.ReadInteger("FixedEditFontSize"), FixedEditFontSizeOf(font.Size));
    EXPECT_EQ(setup.ReadInteger("EditFontColor"), -16777208);
    // The offscreen screen of the tests is 1024 pixels wide.
    EXPECT_EQ(setup.ReadString("ShowNBAufgabenVZ9"), "N");
    // As with the system-wide date, day zero stands for an export that has not taken place yet.
    EXPECT_EQ(setup.ReadString("LastExport"), "30.12.1899");
    EXPECT_EQ(setup.ReadString("EBayVersandEMailBetreff"), "Versandstatus f\xFCr den Artikel \"#ARTIKELBEZEICHNUNG\"");
}

// Only embedded Firebird is used, as these tests are about the values of the defaults. The
// behaviour of the tables on each server kind is covered by VZSetupStores.
INSTANTIATE_TEST_SUITE_P(Embedded, VZSetupValues, ::testing::Values(dbtest::Server::FirebirdEmbedded),
                         setuptest::SetupCaseName);

} // namespace
