// The registry reads with a default, on the registry of platform/win.
#include "tests/fixtures/CaseName.h"

#include "database/DVRegistry.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace {

enum class TRead { Bool, Integer, String };

// Type decides which value is stored: Number for REG_DWORD, nothing for REG_NONE, and Text for the
// other types.
struct TRegistryCase {
    const char* Name;
    win::DWORD Type; // REG_NONE: the value is missing
    const char* Text;
    win::DWORD Number;
    TRead Read;
    const char* Expected; // nullptr: the read raises
};

// Moves the registry into a temporary folder, so the cases neither see nor change the settings of
// the user running them.
class DVRegistryReads : public ::testing::TestWithParam<TRegistryCase> {
protected:
    void SetUp() override {
        // The process number keeps test programs that run side by side out of each other's folder.
        Folder = std::filesystem::temp_directory_path() / ("dvregistry-" + std::to_string(::getpid()));
        std::filesystem::create_directories(Folder);
        win::RegistryLocation location;
        location.UserDir = Folder.string();
        location.MachineDir = Folder.string();
        win::SetRegistryLocation(location);
    }
    void TearDown() override {
        // The location is switched back before its folder is deleted, so the registry does not
        // point to a missing folder.
        win::SetRegistryLocation(win::DefaultRegistryLocation());
        std::filesystem::remove_all(Folder);
    }
    std::filesystem::path Folder;
};

// A stored 0 must give false although the default is true, and a stored 7 must win over 42, so a
// read that just returned its default would be noticed.
std::string ReadWithDefault(TDVRegistry& Registry, const TRegistryCase& Case) {
    switch (Case.Read) {
    case TRead::Bool:
        return Registry.ReadBoolDef("Wert", true) ? "true" : "false";
    case TRead::Integer:
        return std::to_string(Registry.ReadIntegerDef("Wert", 42));
    default:
        return Registry.ReadStringDef("Wert", "vorgabe");
    }
}

} // namespace

TEST_P(DVRegistryReads, GiveTheValueTheDefaultOrTheRegistryError) {
    const TRegistryCase& c = GetParam();
    win::HKEY key = nullptr;
    // The key is created even for the missing cases. It is the value that is absent there, so
    // OpenKey with false, which does not create keys, still succeeds.
    ASSERT_EQ(win::RegCreateKeyExA(win::HKEY_CURRENT_USER, "Software\\Test", 0, nullptr, 0, win::KEY_ALL_ACCESS,
                                   nullptr, &key, nullptr),
              0);
    // A number takes 4 bytes. A text is stored with its closing zero: "Hallo" takes 6 bytes and
    // the empty text 1.
    if (c.Type == win::REG_DWORD)
        win::RegSetValueExA(key, "Wert", 0, c.Type, reinterpret_cast<const win::BYTE*>(&c.Number), 4);
    else if (c.Type != win::REG_NONE)
        win::RegSetValueExA(key, "Wert", 0, c.Type, reinterpret_cast<const win::BYTE*>(c.Text),
                            win::DWORD(std::strlen(c.Text) + 1));
    win::RegCloseKey(key);
    TDVRegistry registry(win::KEY_READ);
    ASSERT_TRUE(registry.OpenKey("Software\\Test", false));
    if (!c.Expected)
        EXPECT_THROW(ReadWithDefault(registry, c), vcl::ERegistryException);
    else
        EXPECT_EQ(ReadWithDefault(registry, c), c.Expected);
}

// The default stands in for a missing value, not for one of the wrong type, which raises. An empty
// text counts as present and comes back empty, and "%TEMP%" is returned without being expanded.
INSTANTIATE_TEST_SUITE_P(
    Table, DVRegistryReads,
    ::testing::Values(TRegistryCase{"MissingBool", win::REG_NONE, "", 0, TRead::Bool, "true"},
                      TRegistryCase{"MissingInteger", win::REG_NONE, "", 0, TRead::Integer, "42"},
                      TRegistryCase{"MissingString", win::REG_NONE, "", 0, TRead::String, "vorgabe"},
                      TRegistryCase{"DwordZeroIsFalse", win::REG_DWORD, "", 0, TRead::Bool, "false"},
                      TRegistryCase{"DwordOneIsTrue", win::REG_DWORD, "", 1, TRead::Bool, "true"},
                      TRegistryCase{"DwordInteger", win::REG_DWORD, "", 7, TRead::Integer, "7"},
                      TRegistryCase{"StringAsInteger", win::REG_SZ, "7", 0, TRead::Integer, nullptr},
                      TRegistryCase{"StringAsBool", win::REG_SZ, "1", 0, TRead::Bool, nullptr},
                      TRegistryCase{"DwordAsString", win::REG_DWORD, "", 1, TRead::String, nullptr},
                      TRegistryCase{"String", win::REG_SZ, "Hallo", 0, TRead::String, "Hallo"},
                      TRegistryCase{"EmptyString", win::REG_SZ, "", 0, TRead::String, ""},
                      TRegistryCase{"ExpandString", win::REG_EXPAND_SZ, "%TEMP%", 0, TRead::String, "%TEMP%"}),
    [](const auto& info) { return testnames::Text(info.param.Name); });
