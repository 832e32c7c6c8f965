// The class library's registry class on the registry of platform/win: opening keys
// relative and absolute, and the reads with their type checks.
#include "platform/vcl/Registry.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

using namespace vcl;

namespace {

// Hives of their own per test case (cases run side by side in separate processes).
class RegistryClass : public ::testing::Test {
protected:
    void SetUp() override {
        // The process number keeps the folders of test processes that run at the same time apart.
        Folder = std::filesystem::temp_directory_path() / ("registry-class-" + std::to_string(::getpid()));
        std::filesystem::create_directories(Folder);
        win::RegistryLocation location;
        // Both hives lie in the temporary folder, so the tests neither see nor change the registry
        // data of the user.
        location.UserDir = Folder.string();
        location.MachineDir = Folder.string();
        win::SetRegistryLocation(location);
        // Creates the key that the tests open. Key stays open during the test as the target of the
        // Set helpers.
        ASSERT_EQ(win::RegCreateKeyExA(win::HKEY_CURRENT_USER, "Software\\Test\\Werte", 0, nullptr, 0,
                                       win::KEY_ALL_ACCESS, nullptr, &Key, nullptr),
                  0);
    }
    void TearDown() override {
        // The key is closed while its location is still in force. The default location is back
        // before the folder is deleted.
        win::RegCloseKey(Key);
        win::SetRegistryLocation(win::DefaultRegistryLocation());
        std::filesystem::remove_all(Folder);
    }
    void Set(const char* Name, win::DWORD Type, const void* Data, size_t Size) {
        ASSERT_EQ(win::RegSetValueExA(Key, Name, 0, Type, static_cast<const win::BYTE*>(Data), win::DWORD(Size)), 0);
    }
    // The size includes the terminating zero, as the registry call expects for text values: Hallo
    // is stored as 6 bytes.
    void SetText(const char* Name, win::DWORD Type, const char* Text) { Set(Name, Type, Text, std::strlen(Text) + 1); }
    void SetDword(const char* Name, win::DWORD Value) { Set(Name, win::REG_DWORD, &Value, sizeof Value); }

    std::filesystem::path Folder;
    win::HKEY Key = nullptr;
};

} // namespace

TEST_F(RegistryClass, KeysOpenRelativeToTheOpenKeyOrFromTheRoot) {
    TRegistry registry;
    EXPECT_EQ(registry.RootKey(), win::HKEY_CURRENT_USER);
    // With false as second argument a missing key is not created, and nothing is open afterwards.
    EXPECT_FALSE(registry.OpenKey("Software\\Fehlt", false));
    EXPECT_EQ(registry.CurrentKey(), nullptr);
    // A leading backslash starts at the root key. The path without one on the next line continues
    // from the key now open, and CurrentPath reports the joined path without the leading
    // backslash.
    ASSERT_TRUE(registry.OpenKey("\\Software\\Test", false));
    ASSERT_TRUE(registry.OpenKey("Werte", false));
    EXPECT_EQ(registry.CurrentPath(), "Software\\Test\\Werte");
    // With true both missing levels, Neu and Tiefer below it, are created in one call.
    ASSERT_TRUE(registry.OpenKey("Neu\\Tiefer", true));
    EXPECT_EQ(registry.CurrentPath(), "Software\\Test\\Werte\\Neu\\Tiefer");
    EXPECT_TRUE(registry.KeyExists("\\Software\\Test\\Werte\\Neu"));
    // A key that cannot be opened leaves the open one as it was.
    EXPECT_FALSE(registry.OpenKey("\\Software\\Nirgends", false));
    EXPECT_EQ(registry.CurrentPath(), "Software\\Test\\Werte\\Neu\\Tiefer");
    // A change of root closes the open key and clears the path, because a path below the old root
    // has no meaning under the new one.
    registry.SetRootKey(win::HKEY_LOCAL_MACHINE);
    EXPECT_EQ(registry.CurrentKey(), nullptr);
    EXPECT_EQ(registry.CurrentPath(), "");
}

TEST_F(RegistryClass, ReadsCheckTheTypeAsTheClassLibraryDoes) {
    SetDword("Eins", 1);
    SetDword("Null", 0);
    SetDword("Minus", 0xFFFFFFFE);
    SetText("Text", win::REG_SZ, "Hallo");
    SetText("Pfad", win::REG_EXPAND_SZ, "%HOME%/x");
    // Four bytes, the size of a DWORD, so the ReadBool that fails below is refused for its type
    // and not for its length.
    Set("Roh", win::REG_BINARY, "\x01\x02\x03\x04", 4);
    TRegistry registry(win::KEY_READ);
    ASSERT_TRUE(registry.OpenKeyReadOnly("Software\\Test\\Werte"));
    EXPECT_TRUE(registry.ValueExists("Eins"));
    EXPECT_FALSE(registry.ValueExists("Fehlt"));
    EXPECT_TRUE(registry.ReadBool("Eins"));
    EXPECT_FALSE(registry.ReadBool("Null"));
    // The 32 bits are read as a signed number: 0xFFFFFFFE is -2.
    EXPECT_EQ(registry.ReadInteger("Minus"), -2);
    EXPECT_EQ(registry.ReadString("Text"), "Hallo");
    EXPECT_EQ(registry.ReadString("Pfad"), "%HOME%/x"); // not expanded
    // A missing value reads as an empty text, while ReadInteger further down raises for one.
    EXPECT_EQ(registry.ReadString("Fehlt"), "");
    EXPECT_EQ(registry.GetDataType("Pfad"), rdExpandString);
    EXPECT_EQ(registry.GetDataType("Roh"), rdBinary);
    try {
        registry.ReadInteger("Text");
        FAIL() << "a text read as an integer";
    } catch (const ERegistryException& e) {
        // The message names the value and is in a single-byte encoding, where FC is one character.
        EXPECT_EQ(e.Message(), "Ung\xFCltiger Datentyp f\xFCr 'Text'");
    }
    EXPECT_THROW(registry.ReadString("Eins"), ERegistryException);
    EXPECT_THROW(registry.ReadBool("Roh"), ERegistryException);
    EXPECT_THROW(registry.ReadInteger("Fehlt"), ERegistryException);
}
