// TkxRegistry on real registry hives in a fresh folder per test.
#include "Runtime/kxRegistry.h"

#include "Runtime/kxException.h"
#include "platform/vcl/Classes.h"
#include "platform/win/CodePage.h"
#include "platform/win/Registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace win;

namespace {

namespace fs = std::filesystem;

// Expected texts are UTF-8 literals here, but the registry functions ending in A and the error
// messages work with ANSI bytes. The detour through UTF-16 makes umlauts compare byte for byte;
// plain ASCII texts need no conversion.
std::string Ansi(const char* utf8) {
    return WideToAnsi(Utf8ToWide(utf8));
}

// Gives the running test an empty folder named after suite and test, such as
// kxRegistry/kxRegistry.RenameValue below the root. KX_REGISTRY_DIR overrides the root if it is
// set and not empty. Each call deletes what the folder held, so a second call within a test would
// throw away its hives.
fs::path TestFolder() {
    const char* base = std::getenv("KX_REGISTRY_DIR");
    fs::path root = (base && *base) ? fs::path(base) : fs::temp_directory_path() / "kx-runtime-registry";
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // gtest puts slashes into the names of parameterized tests; left in, they would split the name
    // into nested folders.
    for (char& c : name)
        if (c == '/')
            c = '_';
    fs::path dir = root / "kxRegistry" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Keeps the user and the machine hive in separate folders, so a value written below one root
// cannot turn up below the other. Only the machine side can be made read-only.
RegistryLocation LocationIn(const fs::path& dir, bool machineReadOnly = false) {
    RegistryLocation loc;
    loc.UserDir = (dir / "user").string();
    loc.MachineDir = (dir / "machine").string();
    loc.MachineReadOnly = machineReadOnly;
    return loc;
}

// A raw value as the registry holds it.
struct Raw {
    // Starts as a value other than ERROR_SUCCESS, so a Raw that was never filled does not look
    // like a successful read.
    LONG Result = -1;
    DWORD Type = 0;
    std::string Data;
};

// Reads through the plain registry functions instead of TkxRegistry, so a test can check the
// stored type and bytes independently of the class under test. If the key does not open, Result
// holds that error and Data stays empty.
Raw QueryRaw(HKEY root, const char* path, const char* name) {
    Raw r;
    HKEY key = nullptr;
    r.Result = RegOpenKeyExA(root, path, 0, KEY_READ, &key);
    if (r.Result != ERROR_SUCCESS)
        return r;
    DWORD size = 0;
    // The first call passes no buffer and only fetches type and size; the second fills the string
    // resized to that size. Data therefore includes a terminating zero if one was stored.
    r.Result = RegQueryValueExA(key, name, nullptr, &r.Type, nullptr, &size);
    if (r.Result == ERROR_SUCCESS) {
        r.Data.resize(size);
        r.Result = RegQueryValueExA(key, name, nullptr, &r.Type, reinterpret_cast<BYTE*>(r.Data.data()), &size);
    }
    RegCloseKey(key);
    return r;
}

// Stores exactly the bytes given, so a caller that wants a terminated string must include the zero
// in data and build it with an explicit length. Missing keys on the path are created. A failed
// ASSERT_EQ leaves only this helper; the calling test carries on.
void SetRaw(HKEY root, const char* path, const char* name, DWORD type, const std::string& data) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()), DWORD(data.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// Any failure to open counts as absent, including a refusal of KEY_READ, so this suits keys
// without an access limit.
bool RawKeyExists(HKEY root, const char* path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

std::string Bytes(const void* p, size_t n) {
    return std::string(static_cast<const char*>(p), n);
}

// Copies the value's memory as it lies, which is how the numeric registry types are compared here:
// an int32_t gives four bytes, a double or int64_t eight.
template <class T> std::string BytesOf(T value) {
    return Bytes(&value, sizeof value);
}

// The message of the EkxRegistryError that Body raises; "" when it raises none.
std::string RegistryErrorOf(const std::function<void()>& Body) {
    // Only EkxRegistryError is turned into text. Any other exception passes through to gtest and
    // fails the test instead of being mistaken for the expected error.
    try {
        Body();
    } catch (const EkxRegistryError& e) {
        return e.Message();
    }
    return "";
}

// Only the fixed parts go through Ansi; the name is inserted as it is and must already be in the
// ANSI code page. The names used in these tests are plain ASCII.
std::string ReadErrorText(const std::string& name) {
    return Ansi("Der Schlüssel \"") + name +
           Ansi("\" der Registrierungsdatenbank kann nicht zum Lesen geöffnet werden.");
}

std::string SetErrorText(const std::string& name) {
    return Ansi("Fehler beim Setzen der Daten für '") + name + "'";
}

std::string GetErrorText(const std::string& name) {
    return Ansi("Fehler beim Holen der Daten für '") + name + "'";
}

// Every key and value below a key, as "path|name|type|bytes" lines, for comparing trees.
void Dump(HKEY key, const std::string& path, std::vector<std::string>& out) {
    // Values come first, then subkeys, each in the order the registry enumerates them. Two dumps
    // are thus equal only if that order matches too, not just the contents.
    for (DWORD i = 0;; ++i) {
        char name[512];
        // nameSize goes in as the buffer size and comes back as the length of the name without its
        // zero, so it must be set afresh for every index. Otherwise a short name would leave too
        // small a size for the next one.
        DWORD nameSize = sizeof name, type = 0, size = 0;
        if (RegEnumValueA(key, i, name, &nameSize, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            break;
        std::string data(size, '\0');
        RegQueryValueExA(key, std::string(name, nameSize).c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                         &size);
        out.push_back(path + "|" + std::string(name, nameSize) + "|" + std::to_string(type) + "|" + data);
    }
    for (DWORD i = 0;; ++i) {
        char name[512];
        DWORD nameSize = sizeof name;
        if (RegEnumKeyExA(key, i, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        const std::string sub(name, nameSize);
        // The key gets a line of its own before its contents, so a subkey without values or
        // children still shows up when trees are compared.
        out.push_back(path + "\\" + sub);
        HKEY child = nullptr;
        if (RegOpenKeyExA(key, sub.c_str(), 0, KEY_READ, &child) == ERROR_SUCCESS) {
            Dump(child, path + "\\" + sub, out);
            RegCloseKey(child);
        }
    }
}

// A missing key and an existing but empty one both give an empty list. Tests that must tell the
// two apart ask RawKeyExists as well.
std::vector<std::string> DumpOf(HKEY root, const char* path) {
    std::vector<std::string> out;
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return out;
    // The dump starts with an empty path, so the lines are relative to the key and a copy under
    // another name can be compared directly with its source.
    Dump(key, "", out);
    RegCloseKey(key);
    return out;
}

// Gives each test its own hives: SetUp empties the test's folder and points the registry at it
// before the test body runs. Tests can therefore reuse key names without seeing each other's
// values.
class kxRegistry : public testing::Test {
protected:
    void SetUp() override {
        FDir = TestFolder();
        SetRegistryLocation(LocationIn(FDir));
    }
    // Some tests switch to a read-only machine hive in their body; this sets the writable location
    // again even if such a test stopped at a failed assertion.
    void TearDown() override { SetRegistryLocation(LocationIn(FDir)); }

    // A registry held through its interface, as the programs hold it.
    IkxRegistryPtr NewRegistry() { return IkxRegistryPtr(new TkxRegistry()); }

    // Also the place for files a test writes itself, such as the saved key in SaveAndRestoreKey.
    fs::path FDir;
};

// ---- Fields, paths and opening --------------------------------------------------------

TEST_F(kxRegistry, FreshObjectOpensBelowCurrentUserWithFullAccess) {
    IkxRegistryPtr reg = NewRegistry();
    EXPECT_EQ(reg->GetRootKey(), HKEY_CURRENT_USER);
    EXPECT_EQ(reg->GetAccess(), KEY_ALL_ACCESS);
    // LazyWrite is a word boolean whose true is -1, so comparing it with 1 or with true would
    // fail.
    EXPECT_EQ(reg->GetLazyWrite(), -1);
    EXPECT_EQ(reg->GetCurrentKey(), nullptr);
    EXPECT_EQ(reg->GetCurrentPath(), u"");

    ASSERT_TRUE(reg->OpenKey("Software\\Velanti\\Test", true));
    EXPECT_NE(reg->GetCurrentKey(), nullptr);
    reg->WriteString("Name", "Wert");
    // Five bytes: the four letters and the terminating zero, which WriteString stores along with
    // the text.
    EXPECT_EQ(QueryRaw(HKEY_CURRENT_USER, "Software\\Velanti\\Test", "Name").Data, std::string("Wert\0", 5));

    TkxRegistry readOnly(KEY_READ);
    EXPECT_EQ(readOnly.GetAccess(), KEY_READ);
}

TEST_F(kxRegistry, CurrentPathFollowsRelativeAndAbsoluteKeys) {
    struct Step {
        const char* Key;
        const char* Path;
    };
    // Each step builds on the key the one before left open, so their order matters. "Sub" is added
    // to Software\A and gives Software\A\Sub; a leading backslash starts again at the root key and
    // does not appear in the path.
    const Step steps[] = {
        {"Software\\A", "Software\\A"}, {"Sub", "Software\\A\\Sub"}, {"\\Software\\B", "Software\\B"},
        {"C\\D", "Software\\B\\C\\D"},  {"\\Software", "Software"},
    };
    // Objects on the stack are used directly and never through an IkxRegistryPtr, since releasing
    // the last interface reference frees the object.
    TkxRegistry reg;
    for (const Step& step : steps) {
        ASSERT_TRUE(reg.OpenKey(step.Key, true)) << step.Key;
        EXPECT_EQ(reg.CurrentPath(), step.Path) << step.Key;
        // The same path is offered twice: CurrentPath gives ANSI text, GetCurrentPath the wide
        // form used by the interface.
        EXPECT_EQ(reg.GetCurrentPath(), AnsiToWide(step.Path)) << step.Key;
    }
    EXPECT_TRUE(RawKeyExists(HKEY_CURRENT_USER, "Software\\A\\Sub"));
    EXPECT_TRUE(RawKeyExists(HKEY_CURRENT_USER, "Software\\B\\C\\D"));
    reg.CloseKey();
    EXPECT_EQ(reg.GetCurrentKey(), nullptr);
    EXPECT_EQ(reg.CurrentPath(), "");
}

TEST_F(kxRegistry, FailedOpenKeepsTheCurrentKey) {
    TkxRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\A", true));
    // The handle itself is remembered, so the test also notices if a failed open closed the key
    // and opened the same path again under a new handle.
    HKEY before = reg.GetCurrentKey();
    EXPECT_FALSE(reg.OpenKey("Missing", false));
    EXPECT_FALSE(reg.OpenKeyReadOnly("\\Software\\Missing"));
    EXPECT_EQ(reg.GetCurrentKey(), before);
    EXPECT_EQ(reg.CurrentPath(), "Software\\A");
    EXPECT_FALSE(RawKeyExists(HKEY_CURRENT_USER, "Software\\A\\Missing"));
}

TEST_F(kxRegistry, OpenKeyWithFormat) {
    TkxRegistry reg;
    // The list in braces fills the placeholders before the path is opened: 4 and 0 replace the two
    // %d, so the last key is named 4.0.
    ASSERT_TRUE(reg.OpenKey("Software\\%s\\%d.%d", {"Velanti", 4, 0}, true));
    EXPECT_EQ(reg.CurrentPath(), "Software\\Velanti\\4.0");
}

TEST_F(kxRegistry, LazyWriteIsAWordBoolean) {
    TkxRegistry reg;
    // Any value other than zero reads back as -1: 1, -1 and 2 all do, and only 0 stays 0.
    for (int16_t value : {int16_t(0), int16_t(1), int16_t(-1), int16_t(2)}) {
        reg.SetLazyWrite(value);
        EXPECT_EQ(reg.GetLazyWrite(), value ? -1 : 0) << value;
    }
    // Without lazy writing, closing flushes the key first.
    reg.SetLazyWrite(0);
    ASSERT_TRUE(reg.OpenKey("Software\\Flush", true));
    reg.WriteInteger("N", 5);
    reg.CloseKey();
    EXPECT_EQ(QueryRaw(HKEY_CURRENT_USER, "Software\\Flush", "N").Data, BytesOf(int32_t(5)));
}

TEST_F(kxRegistry, OpenKeyReadOnlyKeepsTheMaskThatWorked) {
    struct Case {
        REGSAM Limit;
        bool Opens;
        REGSAM Access;
    };
    // OpenKeyReadOnly is expected to step down from KEY_READ to a mask without notify rights and
    // then to KEY_QUERY_VALUE, and to keep the first that opens. A limit of KEY_QUERY_VALUE thus
    // ends at that mask. With KEY_SET_VALUE none of them fits, so the open fails and the access
    // mask stays at the initial KEY_ALL_ACCESS.
    const Case cases[] = {
        {KEY_ALL_ACCESS, true, KEY_READ},
        {KEY_READ, true, KEY_READ},
        {READ_CONTROL | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE, true,
         READ_CONTROL | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE},
        {KEY_QUERY_VALUE, true, KEY_QUERY_VALUE},
        {KEY_SET_VALUE, false, KEY_ALL_ACCESS},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = "Software\\Capped" + std::to_string(n++);
        SetRaw(HKEY_CURRENT_USER, path.c_str(), "V", REG_SZ, std::string("x\0", 2));
        // The limit belongs to the key, so each case has its own: Capped0, Capped1 and so on. The
        // value is written before the limit is set because SetRaw asks for full access.
        ASSERT_EQ(RegSetKeyAccessLimit(HKEY_CURRENT_USER, path.c_str(), c.Limit), ERROR_SUCCESS);
        TkxRegistry reg;
        EXPECT_EQ(reg.OpenKeyReadOnly(path), c.Opens) << path;
        EXPECT_EQ(reg.GetAccess(), c.Access) << path;
        // Even the weakest mask that opens must still allow values to be read.
        if (c.Opens) {
            EXPECT_EQ(reg.ReadString("V", ""), "x") << path;
        }
    }
}

TEST_F(kxRegistry, LaterOpeningsUseTheReadOnlyMask) {
    SetRaw(HKEY_CURRENT_USER, "Software\\Query", "V", REG_SZ, std::string("x\0", 2));
    // Limiting the key to query rights forces OpenKeyReadOnly down to its last mask, which then
    // stays with the object and applies to the next OpenKey, even for a key that has no limit.
    ASSERT_EQ(RegSetKeyAccessLimit(HKEY_CURRENT_USER, "Software\\Query", KEY_QUERY_VALUE), ERROR_SUCCESS);
    TkxRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Query"));
    EXPECT_EQ(reg.GetAccess(), KEY_QUERY_VALUE);
    // The new key is created, but the handle has query rights only: the write is refused.
    ASSERT_TRUE(reg.OpenKey("\\Software\\Other", true));
    EXPECT_EQ(reg.GetAccess(), KEY_QUERY_VALUE);
    EXPECT_EQ(RegistryErrorOf([&] { reg.WriteString("Name", "x"); }), SetErrorText("Name"));
}

TEST_F(kxRegistry, SetRootKeyClosesTheCurrentKey) {
    SetRaw(HKEY_LOCAL_MACHINE, "SOFTWARE\\Velanti", "IniPfad", REG_SZ, std::string("C:\\Ini\0", 7));
    TkxRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software", true));
    // Setting the root that is already set must not close anything; only a real change drops the
    // key and the path, since both belong to the old root.
    reg.SetRootKey(HKEY_CURRENT_USER);
    EXPECT_NE(reg.GetCurrentKey(), nullptr) << "an unchanged root keeps the key";
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_EQ(reg.GetCurrentKey(), nullptr);
    EXPECT_EQ(reg.CurrentPath(), "");
    ASSERT_TRUE(reg.OpenKeyReadOnly("SOFTWARE\\Velanti"));
    EXPECT_EQ(reg.ReadString("IniPfad", ""), "C:\\Ini");
}

TEST_F(kxRegistry, RegistryConnectToTheLocalMachineOnly) {
    SetRaw(HKEY_CURRENT_USER, "Software\\Remote", "V", REG_DWORD, BytesOf(int32_t(3)));
    TkxRegistry reg;
    // A refused connection leaves the root as it was, so the object can still be used.
    EXPECT_FALSE(reg.RegistryConnect("\\\\ANDERER-RECHNER"));
    EXPECT_EQ(reg.GetRootKey(), HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.RegistryConnect(""));
    // After connecting, the root is a handle of its own and no longer the predefined constant,
    // although it leads to the same user hive: the value written below HKEY_CURRENT_USER is found
    // through it.
    EXPECT_NE(reg.GetRootKey(), HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey("Software\\Remote", false));
    EXPECT_EQ(reg.ReadInteger("V"), 3);
    reg.SetRootKey(HKEY_CURRENT_USER);
    EXPECT_EQ(reg.GetRootKey(), HKEY_CURRENT_USER);
}

// ---- Reading and writing values -------------------------------------------------------

TEST_F(kxRegistry, ReadStringByTheValuesType) {
    struct Case {
        const char* Name;
        DWORD Type;
        std::string Data;
        const char* Result; // nullptr: the read error
    };
    // The text ends at the first zero, so "ab\0cd\0" reads as "ab", and a missing zero does no
    // harm. Variables such as %TEMP% are not expanded. A value without any text gives the default,
    // whatever its type: EmptyBinary has no bytes and gives "Vorgabe", while Binary with two bytes
    // raises the read error.
    const Case cases[] = {
        {"Text", REG_SZ, std::string("abc\0", 4), "abc"},
        {"NoZero", REG_SZ, "abc", "abc"},
        {"Cut", REG_SZ, std::string("ab\0cd\0", 6), "ab"},
        {"Expand", REG_EXPAND_SZ, std::string("%TEMP%\\x\0", 9), "%TEMP%\\x"},
        {"Empty", REG_SZ, std::string("\0", 1), "Vorgabe"},
        {"NoBytes", REG_SZ, "", "Vorgabe"},
        {"EmptyBinary", REG_BINARY, "", "Vorgabe"},
        {"Dword", REG_DWORD, BytesOf(int32_t(1)), nullptr},
        {"Binary", REG_BINARY, "ab", nullptr},
        {"Multi", REG_MULTI_SZ, std::string("a\0b\0\0", 5), nullptr},
    };
    for (const Case& c : cases)
        SetRaw(HKEY_CURRENT_USER, "Software\\Read", c.Name, c.Type, c.Data);
    TkxRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Read", false));
    EXPECT_EQ(reg.ReadString("Missing", "Vorgabe"), "Vorgabe");
    for (const Case& c : cases) {
        if (c.Result)
            EXPECT_EQ(reg.ReadString(c.Name, "Vorgabe"), c.Result) << c.Name;
        else
            EXPECT_EQ(RegistryErrorOf([&] { reg.ReadString(c.Name, "Vorgabe"); }), ReadErrorText(c.Name)) << c.Name;
    }
}

TEST_F(kxRegistry, WritesStoreTheDesignedForms) {
    TkxRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Forms", true));
    reg.WriteString("S", Ansi("Grüße"));
    reg.WriteExpandString("E", "%APPDATA%");
    reg.WriteInteger("I", -2);
    reg.WriteBool("T", true);
    reg.WriteBool("F", false);
    // Floats and the three date and time forms are all stored as the eight raw bytes of a double,
    // so nothing in the registry tells them apart; the reader must know which one a name holds.
    reg.WriteFloat("D", 1.5);
    reg.WriteDateTime("DT", 40000.25);
    reg.WriteDate("Da", 40000.0);
    reg.WriteTime("Ti", 0.75);
    // Currency is stored as a 64-bit integer scaled by 10000, so 12.3456 becomes 123456.
    reg.WriteCurrency("C", 12.3456);
    // A rectangle is stored as text with semicolons: "0;0;640;480" has 11 characters and takes 12
    // bytes with its zero.
    reg.WriteRect("R", TRect{0, 0, 640, 480});
    const unsigned char bin[] = {0, 1, 0xFF};
    reg.WriteBinaryData("B", bin, 3);
    // An empty name addresses the key's unnamed default value.
    reg.WriteString("", "Standard");

    struct Case {
        const char* Name;
        DWORD Type;
        std::string Data;
    };
    const Case cases[] = {
        {"S", REG_SZ, Ansi("Grüße") + '\0'},
        {"E", REG_EXPAND_SZ, std::string("%APPDATA%\0", 10)},
        {"I", REG_DWORD, BytesOf(int32_t(-2))},
        {"T", REG_DWORD, BytesOf(int32_t(1))},
        {"F", REG_DWORD, BytesOf(int32_t(0))},
        {"D", REG_BINARY, BytesOf(1.5)},
        {"DT", REG_BINARY, BytesOf(40000.25)},
        {"Da", REG_BINARY, BytesOf(40000.0)},
        {"Ti", REG_BINARY, BytesOf(0.75)},
        {"C", REG_BINARY, BytesOf(int64_t(123456))},
        {"R", REG_SZ, std::string("0;0;640;480\0", 12)},
        {"B", REG_BINARY, Bytes(bin, 3)},
        {"", REG_SZ, std::string("Standard\0", 9)},
    };
    for (const Case& c : cases) {
        Raw raw = QueryRaw(HKEY_CURRENT_USER, "Software\\Forms", c.Name);
        EXPECT_EQ(raw.Result, ERROR_SUCCESS) << c.Name;
        EXPECT_EQ(raw.Type, c.Type) << c.Name;
        EXPECT_EQ(raw.Data, c.Data) << c.Name;
    }
}

TEST_F(kxRegistry, TypedReadsGiveBackWhatWasWritten) {
    TkxRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Trip", true));
    reg.WriteInteger("I", -123456);
    reg.WriteBool("B", true);
    reg.WriteFloat("F", -0.1);
    reg.WriteDateTime("DT", 45123.5);
    // Scaled by 10000 this is -1234567890123456, which fits a 64-bit integer and can also be held
    // exactly by a double, so no places are lost on the way.
    reg.WriteCurrency("C", -123456789012.3456);
    // Scaled by 10000 this is 12345.6, which is rounded to 12346 and reads back as 1.2346.
    reg.WriteCurrency("Places", 1.23456);
    reg.WriteRect("R", TRect{-1, 2, 300, 4000});
    EXPECT_EQ(reg.ReadInteger("I"), -123456);
    EXPECT_EQ(reg.ReadInteger("I", 9), -123456);
    EXPECT_TRUE(reg.ReadBool("B"));
    EXPECT_EQ(reg.ReadFloat("F"), -0.1);
    EXPECT_EQ(reg.ReadDateTime("DT"), 45123.5);
    // ReadDate and ReadTime return the whole stored number; neither cuts off the other part. Noon
    // on day 45123 stays 45123.5 in both.
    EXPECT_EQ(reg.ReadDate("DT"), 45123.5);
    EXPECT_EQ(reg.ReadTime("DT"), 45123.5);
    EXPECT_DOUBLE_EQ(reg.ReadCurrency("C"), -123456789012.3456);
    EXPECT_DOUBLE_EQ(reg.ReadCurrency("Places"), 1.2346) << "currency holds four places";
    EXPECT_EQ(reg.ReadRect("R", TRect{}), (TRect{-1, 2, 300, 4000}));
}

TEST_F(kxRegistry, MissingValuesAndWrongTypes) {
    SetRaw(HKEY_CURRENT_USER, "Software\\Types", "Text", REG_SZ, std::string("12\0", 3));
    SetRaw(HKEY_CURRENT_USER, "Software\\Types", "Four", REG_BINARY, "abcd");
    // Nine bytes under the DWORD type: the type is right but the data does not fit into four
    // bytes. The overload with a default then returns the default, the one without raises.
    SetRaw(HKEY_CURRENT_USER, "Software\\Types", "Long", REG_DWORD, "123456789");
    SetRaw(HKEY_CURRENT_USER, "Software\\Types", "Rect", REG_SZ, std::string("10;20\0", 6));
    TkxRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Types", false));

    EXPECT_FALSE(reg.ReadBool("Missing"));
    EXPECT_EQ(reg.ReadInteger("Missing", 7), 7);
    EXPECT_EQ(reg.ReadInteger("Long", 7), 7) << "a DWORD value that does not fit";
    EXPECT_EQ(reg.ReadRect("Missing", TRect{1, 2, 3, 4}), (TRect{1, 2, 3, 4}));
    // Only the parts present in the text replace those of the default: "10;20" sets the first two,
    // and 3 and 4 remain.
    EXPECT_EQ(reg.ReadRect("Rect", TRect{1, 2, 3, 4}), (TRect{10, 20, 3, 4}));

    struct Case {
        const char* What;
        std::function<void()> Read;
        std::string Error;
    };
    // Two messages are told apart. ReadInteger without a default reports a missing or oversized
    // value as a failure to get the data; a value of the wrong type gives the read error, and a
    // default does not prevent that. ReadFloat gives the read error for a missing value too, and
    // for data that is not the eight bytes of a double.
    const Case cases[] = {
        {"ReadInteger missing", [&] { reg.ReadInteger("Missing"); }, GetErrorText("Missing")},
        {"ReadInteger too long", [&] { reg.ReadInteger("Long"); }, GetErrorText("Long")},
        {"ReadInteger text", [&] { reg.ReadInteger("Text"); }, ReadErrorText("Text")},
        {"ReadInteger default, text", [&] { reg.ReadInteger("Text", 0); }, ReadErrorText("Text")},
        {"ReadBool text", [&] { reg.ReadBool("Text"); }, ReadErrorText("Text")},
        {"ReadFloat missing", [&] { reg.ReadFloat("Missing"); }, ReadErrorText("Missing")},
        {"ReadFloat four bytes", [&] { reg.ReadFloat("Four"); }, ReadErrorText("Four")},
        {"ReadDateTime text", [&] { reg.ReadDateTime("Text"); }, ReadErrorText("Text")},
        {"ReadCurrency text", [&] { reg.ReadCurrency("Text"); }, ReadErrorText("Text")},
        {"ReadRect four bytes", [&] { reg.ReadRect("Four", TRect{}); }, ReadErrorText("Four")},
        {"ReadError itself", [&] { ReadError("Wert"); }, ReadErrorText("Wert")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RegistryErrorOf(c.Read), c.Error) << c.What;
}

TEST_F(kxRegistry, ReadBinaryData) {
    SetRaw(HKEY_CURRENT_USER, "Software\\Bin", "Bin", REG_BINARY, "abcdef");
    SetRaw(HKEY_CURRENT_USER, "Software\\Bin", "None", REG_NONE, "xy");
    SetRaw(HKEY_CURRENT_USER, "Software\\Bin", "Multi", REG_MULTI_SZ, std::string("q\0\0", 3));
    SetRaw(HKEY_CURRENT_USER, "Software\\Bin", "Text", REG_SZ, std::string("t\0", 2));
    TkxRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Bin", false));
    char buffer[16] = {};
    // A missing value is no error here: the result is 0 bytes.
    EXPECT_EQ(reg.ReadBinaryData("Missing", buffer, sizeof buffer), 0);
    EXPECT_EQ(reg.ReadBinaryData("Bin", buffer, sizeof buffer), 6);
    EXPECT_EQ(std::string(buffer, 6), "abcdef");
    EXPECT_EQ(reg.ReadBinaryData("Bin", buffer, 6), 6) << "exactly the buffer's size";
    EXPECT_EQ(reg.ReadBinaryData("None", buffer, sizeof buffer), 2);
    // Types without an enum value of their own, such as REG_NONE and REG_MULTI_SZ, are accepted as
    // binary data, while plain text is refused below.
    EXPECT_EQ(reg.ReadBinaryData("Multi", buffer, sizeof buffer), 3) << "of unknown type";
    // Six bytes do not go into a buffer of five: the call raises instead of returning a shortened
    // value.
    EXPECT_EQ(RegistryErrorOf([&] { reg.ReadBinaryData("Bin", buffer, 5); }), ReadErrorText("Bin"));
    EXPECT_EQ(RegistryErrorOf([&] { reg.ReadBinaryData("Text", buffer, sizeof buffer); }), ReadErrorText("Text"));
}

TEST_F(kxRegistry, DataInfoOfValues) {
    SetRaw(HKEY_CURRENT_USER, "Software\\Info", "S", REG_SZ, std::string("abc\0", 4));
    SetRaw(HKEY_CURRENT_USER, "Software\\Info", "E", REG_EXPAND_SZ, std::string("a\0", 2));
    SetRaw(HKEY_CURRENT_USER, "Software\\Info", "D", REG_DWORD, BytesOf(int32_t(1)));
    SetRaw(HKEY_CURRENT_USER, "Software\\Info", "B", REG_BINARY, "");
    SetRaw(HKEY_CURRENT_USER, "Software\\Info", "Q", REG_QWORD, BytesOf(int64_t(1)));
    struct Case {
        const char* Name;
        bool Exists;
        TkxRegDataType Type;
        int32_t Size;
    };
    // Sizes count stored bytes, so "abc" with its zero is 4. A value with no bytes has size 0 and
    // still exists, whereas a missing one has size -1.
    const Case cases[] = {
        {"S", true, rdString, 4}, {"E", true, rdExpandString, 2}, {"D", true, rdInteger, 4},
        {"B", true, rdBinary, 0}, {"Q", true, rdUnknown, 8},      {"Missing", false, rdUnknown, -1},
    };
    TkxRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Info", false));
    for (const Case& c : cases) {
        // Filled with values that no case expects together, so the checks show that GetDataInfo
        // overwrites both fields even if the value is missing.
        TkxRegDataInfo info{rdBinary, 99};
        EXPECT_EQ(reg.GetDataInfo(c.Name, info), c.Exists) << c.Name;
        EXPECT_EQ(info.RegData, c.Exists ? c.Type : rdUnknown) << c.Name;
        // For a missing value the structure holds size 0, while GetDataSize below returns -1. Only
        // the latter, or the returned bool, tells missing from empty.
        EXPECT_EQ(info.DataSize, c.Exists ? uint32_t(c.Size) : 0u) << c.Name;
        EXPECT_EQ(reg.GetDataSize(c.Name), c.Size) << c.Name;
        EXPECT_EQ(reg.GetDataType(c.Name), c.Type) << c.Name;
        EXPECT_EQ(reg.ValueExists(c.Name), c.Exists) << c.Name;
    }
    EXPECT_TRUE(reg.DeleteValue("S"));
    EXPECT_FALSE(reg.ValueExists("S"));
    EXPECT_FALSE(reg.DeleteValue("S"));
}

TEST_F(kxRegistry, DataTypeMapping) {
    struct Case {
        DWORD Reg;
        TkxRegDataType Type;
        DWORD Back;
    };
    // The way back loses information: REG_MULTI_SZ maps to rdUnknown, and that maps to REG_NONE.
    // Code that copies values must therefore carry the registry type itself and not the enum.
    const Case cases[] = {
        {REG_SZ, rdString, REG_SZ},        {REG_EXPAND_SZ, rdExpandString, REG_EXPAND_SZ},
        {REG_DWORD, rdInteger, REG_DWORD}, {REG_BINARY, rdBinary, REG_BINARY},
        {REG_NONE, rdUnknown, REG_NONE},   {REG_MULTI_SZ, rdUnknown, REG_NONE},
        {REG_QWORD, rdUnknown, REG_NONE},  {REG_DWORD_BIG_ENDIAN, rdUnknown, REG_NONE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RegDataToDataType(c.Reg), c.Type) << c.Reg;
        EXPECT_EQ(DataTypeToRegData(c.Type), c.Back) << c.Reg;
    }
    // An empty path counts as relative and so means the current key, which matters for calls such
    // as DeleteKey.
    EXPECT_TRUE(IsRelative(""));
    EXPECT_TRUE(IsRelative("Software\\A"));
    EXPECT_FALSE(IsRelative("\\Software"));
}

TEST_F(kxRegistry, WriteFailuresRaise) {
    SetRaw(HKEY_CURRENT_USER, "Software\\Locked", "V", REG_SZ, std::string("x\0", 2));
    TkxRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Locked"));
    const unsigned char b = 1;
    struct Case {
        const char* Name;
        std::function<void()> Write;
    };
    // The key was opened read-only, so each typed write must fail at the registry and raise an
    // error that names its value. WriteBool, WriteDateTime and WriteRect report the same text as
    // the basic writes.
    const Case cases[] = {
        {"S", [&] { reg.WriteString("S", "x"); }},       {"E", [&] { reg.WriteExpandString("E", "x"); }},
        {"I", [&] { reg.WriteInteger("I", 1); }},        {"Bo", [&] { reg.WriteBool("Bo", true); }},
        {"F", [&] { reg.WriteFloat("F", 1); }},          {"C", [&] { reg.WriteCurrency("C", 1); }},
        {"DT", [&] { reg.WriteDateTime("DT", 1); }},     {"R", [&] { reg.WriteRect("R", TRect{}); }},
        {"B", [&] { reg.WriteBinaryData("B", &b, 1); }},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RegistryErrorOf(c.Write), SetErrorText(c.Name)) << c.Name;
    EXPECT_EQ(QueryRaw(HKEY_CURRENT_USER, "Software\\Locked", "S").Result, LONG(ERROR_FILE_NOT_FOUND));

    TkxRegistry writable;
    ASSERT_TRUE(writable.OpenKey("Software\\Locked", false));
    // Currency is scaled by 10000 into 64 bits, so amounts above about 9.2e14 do not fit. The
    // write must raise before anything is stored, although this key is writable.
    EXPECT_EQ(RegistryErrorOf([&] { writable.WriteCurrency("Huge", 1e300); }), SetErrorText("Huge"));
    EXPECT_EQ(RegistryErrorOf([&] { writable.WriteBinaryData("Neg", &b, -1); }), SetErrorText("Neg"));
    EXPECT_FALSE(writable.ValueExists("Huge"));
}

TEST_F(kxRegistry, CreateKeyUsesFullAccessAndRaisesOnFailure) {
    // The object has read access only, yet CreateKey succeeds because it does not use the object's
    // own mask. It also creates the missing keys in between and leaves no key open.
    TkxRegistry reg(KEY_READ);
    EXPECT_TRUE(reg.CreateKey("Software\\Neu\\Tief"));
    EXPECT_TRUE(RawKeyExists(HKEY_CURRENT_USER, "Software\\Neu\\Tief"));
    EXPECT_EQ(reg.GetCurrentKey(), nullptr) << "the created key is closed again";
    TkxRegistry full;
    ASSERT_TRUE(full.OpenKey("Software\\Neu", false));
    EXPECT_TRUE(full.CreateKey("Relativ"));
    EXPECT_TRUE(RawKeyExists(HKEY_CURRENT_USER, "Software\\Neu\\Relativ"));

    // From here on the machine hive refuses changes, which makes the creation below
    // HKEY_LOCAL_MACHINE fail. CreateKey reports this with an exception, not by returning false.
    SetRegistryLocation(LocationIn(FDir, true));
    TkxRegistry machine;
    machine.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_EQ(RegistryErrorOf([&] { machine.CreateKey("SOFTWARE\\Velanti"); }),
              Ansi("Erzeugung von Schlüssel SOFTWARE\\Velanti misslungen"));
}

// ---- Keys -------------------------------------------------------------------------------

TEST_F(kxRegistry, KeyInfoAndNames) {
    // "beta" is created before "Alpha" and "Zweiter" before "Erster", to show the two orders:
    // subkeys are listed alphabetically without regard to case, values in the order they were
    // written.
    SetRaw(HKEY_CURRENT_USER, "Software\\Tree\\beta", "x", REG_SZ, std::string("1\0", 2));
    SetRaw(HKEY_CURRENT_USER, "Software\\Tree\\Alpha", "x", REG_SZ, std::string("1\0", 2));
    SetRaw(HKEY_CURRENT_USER, "Software\\Tree", "Zweiter", REG_SZ, std::string("12345\0", 6));
    SetRaw(HKEY_CURRENT_USER, "Software\\Tree", "Erster", REG_DWORD, BytesOf(int32_t(1)));
    TkxRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Tree", false));
    TkxRegKeyInfo info;
    ASSERT_TRUE(reg.GetKeyInfo(info));
    EXPECT_EQ(info.NumSubKeys, 2u);
    // Lengths of names leave out the terminating zero: 5 for "Alpha" and 7 for "Zweiter".
    // MaxDataLen counts stored bytes, so "12345" gives 6 with its zero.
    EXPECT_EQ(info.MaxSubKeyLen, 5u);
    EXPECT_EQ(info.NumValues, 2u);
    EXPECT_EQ(info.MaxValueLen, 7u);
    EXPECT_EQ(info.MaxDataLen, 6u);
    EXPECT_NE(info.FileTime.dwHighDateTime, 0u);
    EXPECT_TRUE(reg.HasSubKeys());

    vcl::TStringList names;
    // This entry must be gone afterwards: GetKeyNames and GetValueNames replace the contents of
    // the list instead of adding to it.
    names.Add("alt");
    reg.GetKeyNames(&names);
    EXPECT_EQ(names.Text(), "Alpha\r\nbeta\r\n");
    reg.GetValueNames(&names);
    EXPECT_EQ(names.Text(), "Zweiter\r\nErster\r\n");

    ASSERT_TRUE(reg.OpenKey("Alpha", false));
    EXPECT_FALSE(reg.HasSubKeys());
    reg.CloseKey();
    EXPECT_FALSE(reg.GetKeyInfo(info)) << "no open key";
    EXPECT_EQ(info.NumValues, 0u) << "zeroed first";
}

TEST_F(kxRegistry, KeyExistsRestoresTheAccessMask) {
    SetRaw(HKEY_CURRENT_USER, "Software\\Here", "x", REG_SZ, std::string("1\0", 2));
    // A mask without any read rights shows that KeyExists does not depend on the object's access.
    // The mask must be unchanged afterwards, whether the key was found or not, since later
    // openings use it.
    TkxRegistry reg(KEY_SET_VALUE);
    EXPECT_TRUE(reg.KeyExists("Software\\Here"));
    EXPECT_TRUE(reg.KeyExists("\\Software\\Here"));
    EXPECT_FALSE(reg.KeyExists("Software\\There"));
    EXPECT_EQ(reg.GetAccess(), KEY_SET_VALUE);
    EXPECT_FALSE(RawKeyExists(HKEY_CURRENT_USER, "Software\\There"));
}

TEST_F(kxRegistry, DeleteKeyRemovesNestedKeys) {
    // Below A lie B with its child C, and D next to it. The registry's plain delete call does not
    // remove a key that still has subkeys, so DeleteKey has to work from the innermost keys
    // outwards.
    SetRaw(HKEY_CURRENT_USER, "Software\\Del\\A\\B\\C", "v", REG_SZ, std::string("1\0", 2));
    SetRaw(HKEY_CURRENT_USER, "Software\\Del\\A\\B", "v", REG_SZ, std::string("1\0", 2));
    SetRaw(HKEY_CURRENT_USER, "Software\\Del\\A\\D", "v", REG_SZ, std::string("1\0", 2));
    SetRaw(HKEY_CURRENT_USER, "Software\\Del\\Keep", "v", REG_SZ, std::string("1\0", 2));
    TkxRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Del", false));
    EXPECT_TRUE(reg.DeleteKey("A"));
    EXPECT_FALSE(RawKeyExists(HKEY_CURRENT_USER, "Software\\Del\\A"));
    EXPECT_TRUE(RawKeyExists(HKEY_CURRENT_USER, "Software\\Del\\Keep"));
    EXPECT_EQ(reg.CurrentPath(), "Software\\Del") << "the current key is back";
    EXPECT_FALSE(reg.DeleteKey("A")) << "already gone";
    // An absolute path is taken from the root even though Software\Del is the current key.
    EXPECT_TRUE(reg.DeleteKey("\\Software\\Del\\Keep"));
    EXPECT_FALSE(RawKeyExists(HKEY_CURRENT_USER, "Software\\Del\\Keep"));
}

TEST_F(kxRegistry, DeleteKeyRefusesTheBaseKeyItself) {
    SetRaw(HKEY_CURRENT_USER, "Software\\Velanti\\Klingelwarte", "v", REG_SZ, std::string("1\0", 2));
    // A second key directly below the root. It would vanish if the empty path were taken as the
    // root key and everything beneath it deleted.
    SetRaw(HKEY_CURRENT_USER, "Environment", "v", REG_SZ, std::string("1\0", 2));
    // Both names leave nothing after the leading backslash and so mean the base itself: the
    // current key or the root. DeleteKey must answer false and leave the tree alone in either
    // case.
    for (const char* key : {"", "\\"}) {
        TkxRegistry reg;
        EXPECT_FALSE(reg.DeleteKey(key)) << "no current key, '" << key << "'";
        ASSERT_TRUE(reg.OpenKey("Software\\Velanti", false));
        EXPECT_FALSE(reg.DeleteKey(key)) << "with a current key, '" << key << "'";
        EXPECT_TRUE(RawKeyExists(HKEY_CURRENT_USER, "Software\\Velanti\\Klingelwarte")) << key;
        EXPECT_TRUE(RawKeyExists(HKEY_CURRENT_USER, "Environment")) << key;
    }
}

TEST_F(kxRegistry, MoveKeyCopiesTheWholeTree) {
    const std::string multi("a\0b\0\0", 5);
    // Together the values cover what a copy could lose: the unnamed value, types unknown to the
    // enum such as REG_QWORD and REG_MULTI_SZ, zero bytes inside the data, values without data and
    // a key with nothing but a subkey.
    SetRaw(HKEY_CURRENT_USER, "Software\\Old", "", REG_SZ, std::string("Standard\0", 9));
    SetRaw(HKEY_CURRENT_USER, "Software\\Old", "S", REG_SZ, std::string("s\0", 2));
    SetRaw(HKEY_CURRENT_USER, "Software\\Old", "E", REG_EXPAND_SZ, std::string("%x%\0", 4));
    SetRaw(HKEY_CURRENT_USER, "Software\\Old", "D", REG_DWORD, BytesOf(int32_t(7)));
    SetRaw(HKEY_CURRENT_USER, "Software\\Old", "Q", REG_QWORD, BytesOf(int64_t(-7)));
    SetRaw(HKEY_CURRENT_USER, "Software\\Old", "B", REG_BINARY, std::string("\0\1\2", 3));
    SetRaw(HKEY_CURRENT_USER, "Software\\Old", "M", REG_MULTI_SZ, multi);
    SetRaw(HKEY_CURRENT_USER, "Software\\Old", "N", REG_NONE, "");
    SetRaw(HKEY_CURRENT_USER, "Software\\Old\\Sub\\Deep", "", REG_DWORD, BytesOf(int32_t(1)));
    SetRaw(HKEY_CURRENT_USER, "Software\\Old\\Sub", "x", REG_SZ, std::string("y\0", 2));
    SetRaw(HKEY_CURRENT_USER, "Software\\Old\\Leer\\Leerer", "", REG_SZ, "");
    const std::vector<std::string> before = DumpOf(HKEY_CURRENT_USER, "Software\\Old");

    TkxRegistry reg;
    // With false the source stays, so this is a plain copy; both trees are compared with the dump
    // taken before.
    reg.MoveKey("Software\\Old", "Software\\Copy", false);
    EXPECT_EQ(DumpOf(HKEY_CURRENT_USER, "Software\\Copy"), before);
    EXPECT_EQ(DumpOf(HKEY_CURRENT_USER, "Software\\Old"), before);

    ASSERT_TRUE(reg.OpenKey("Software", false));
    // Both names are relative to the open key Software. With true the source is deleted after it
    // has been copied.
    reg.MoveKey("Old", "Moved", true);
    EXPECT_EQ(DumpOf(HKEY_CURRENT_USER, "Software\\Moved"), before);
    EXPECT_FALSE(RawKeyExists(HKEY_CURRENT_USER, "Software\\Old"));
}

TEST_F(kxRegistry, MoveKeyDoesNothingWhenItCannotMove) {
    SetRaw(HKEY_CURRENT_USER, "Software\\Src\\Child", "v", REG_SZ, std::string("1\0", 2));
    SetRaw(HKEY_CURRENT_USER, "Software\\Dst", "w", REG_SZ, std::string("2\0", 2));
    const std::vector<std::string> src = DumpOf(HKEY_CURRENT_USER, "Software\\Src");
    const std::vector<std::string> dst = DumpOf(HKEY_CURRENT_USER, "Software\\Dst");
    struct Case {
        const char* Current; // key open at the call, or nullptr
        const char* Old;
        const char* New;
    };
    // Moving a key into its own subtree must be refused: the copy would become part of what is
    // being copied, and deleting the source would take the copy with it. The check has to ignore
    // case, as key names do, and to resolve relative and absolute names to full paths before
    // comparing them.
    const Case cases[] = {
        {nullptr, "Software\\Src", "Software\\Dst"},           // target exists
        {nullptr, "Software\\Missing", "Software\\New"},       // source missing
        {nullptr, "Software\\Src", "Software\\Src\\Inner"},    // into itself
        {nullptr, "Software\\Src", "software\\SRC\\Child\\X"}, // into itself, other case
        {"Software", "Src", "Src\\Inner"},                     // into itself, relative
        {"Software", "Src", "\\Software\\Src\\Inner"},         // relative into absolute
        {nullptr, "", "Software\\Elsewhere"},                  // the root itself
    };
    for (const Case& c : cases) {
        TkxRegistry reg;
        if (c.Current) {
            ASSERT_TRUE(reg.OpenKey(c.Current, false));
        }
        // The delete flag is set in each case, so a move that wrongly went ahead would also cost
        // the source, and the dumps would show it.
        reg.MoveKey(c.Old, c.New, true);
        EXPECT_EQ(DumpOf(HKEY_CURRENT_USER, "Software\\Src"), src) << c.Old << " -> " << c.New;
        EXPECT_EQ(DumpOf(HKEY_CURRENT_USER, "Software\\Dst"), dst) << c.Old << " -> " << c.New;
    }
    // The dumps do not cover New and Elsewhere, so these checks look for a target key that was
    // created before the move was given up.
    EXPECT_FALSE(RawKeyExists(HKEY_CURRENT_USER, "Software\\Src\\Inner"));
    EXPECT_FALSE(RawKeyExists(HKEY_CURRENT_USER, "Software\\New"));
    EXPECT_FALSE(RawKeyExists(HKEY_CURRENT_USER, "Software\\Elsewhere"));
}

TEST_F(kxRegistry, RenameValue) {
    SetRaw(HKEY_CURRENT_USER, "Software\\Ren", "Alt", REG_EXPAND_SZ, std::string("%x%\0", 4));
    SetRaw(HKEY_CURRENT_USER, "Software\\Ren", "Da", REG_DWORD, BytesOf(int32_t(2)));
    SetRaw(HKEY_CURRENT_USER, "Software\\Ren", "Leer", REG_BINARY, "");
    TkxRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Ren", false));
    // The value is carried over with its raw type and bytes: REG_EXPAND_SZ stays as it is and %x%
    // is not expanded.
    reg.RenameValue("Alt", "Neu");
    EXPECT_FALSE(reg.ValueExists("Alt"));
    Raw moved = QueryRaw(HKEY_CURRENT_USER, "Software\\Ren", "Neu");
    EXPECT_EQ(moved.Type, REG_EXPAND_SZ);
    EXPECT_EQ(moved.Data, std::string("%x%\0", 4));

    reg.RenameValue("Neu", "Da"); // the target exists
    EXPECT_TRUE(reg.ValueExists("Neu"));
    EXPECT_EQ(reg.ReadInteger("Da"), 2);
    reg.RenameValue("Leer", "Voll"); // an empty value is not renamed
    EXPECT_TRUE(reg.ValueExists("Leer"));
    EXPECT_FALSE(reg.ValueExists("Voll"));
    // A missing source is passed over without an error and leaves no new value behind.
    reg.RenameValue("Missing", "Other");
    EXPECT_FALSE(reg.ValueExists("Other"));
}

TEST_F(kxRegistry, RenameValueThatCannotBeWrittenKeepsTheOldValue) {
    SetRaw(HKEY_CURRENT_USER, "Software\\RenRO", "Alt", REG_SZ, std::string("bleibt\0", 7));
    TkxRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\RenRO"));
    // The new value has to be written before the old one is deleted. Here the write is refused,
    // the error names the new value, and the old one is still there with all seven bytes.
    EXPECT_EQ(RegistryErrorOf([&] { reg.RenameValue("Alt", "Neu"); }), SetErrorText("Neu"));
    EXPECT_EQ(QueryRaw(HKEY_CURRENT_USER, "Software\\RenRO", "Alt").Data, std::string("bleibt\0", 7));
}

TEST_F(kxRegistry, SaveAndRestoreKey) {
    SetRaw(HKEY_CURRENT_USER, "Software\\Saved\\Sub", "v", REG_SZ, std::string("eins\0", 5));
    // The test folder was emptied in SetUp, so the file cannot exist yet. SaveKey depends on that,
    // since it does not overwrite a file.
    const std::string file = (FDir / "saved.reg").string();
    TkxRegistry reg;
    EXPECT_FALSE(reg.SaveKey("Software\\Missing", file));
    ASSERT_TRUE(reg.SaveKey("Software\\Saved", file));
    EXPECT_FALSE(reg.SaveKey("Software\\Saved", file)) << "the file exists";
    // The key is changed in two ways after saving. Restoring must bring back "eins" and also
    // remove Extra, so it replaces the whole tree instead of merging the file into it.
    SetRaw(HKEY_CURRENT_USER, "Software\\Saved\\Sub", "v", REG_SZ, std::string("zwei\0", 5));
    SetRaw(HKEY_CURRENT_USER, "Software\\Saved\\Extra", "v", REG_SZ, std::string("x\0", 2));
    ASSERT_TRUE(reg.RestoreKey("Software\\Saved", file));
    EXPECT_EQ(QueryRaw(HKEY_CURRENT_USER, "Software\\Saved\\Sub", "v").Data, std::string("eins\0", 5));
    EXPECT_FALSE(RawKeyExists(HKEY_CURRENT_USER, "Software\\Saved\\Extra"));
    // RestoreKey needs an existing key to restore into and does not create a missing one.
    EXPECT_FALSE(reg.RestoreKey("Software\\Missing", file));
    // Hive files cannot be loaded, unloaded or replaced here.
    EXPECT_FALSE(reg.LoadKey("\\Hive", file));
    EXPECT_FALSE(reg.UnLoadKey("Hive"));
    EXPECT_FALSE(reg.ReplaceKey("Software\\Saved", file, file + ".bak"));
}

TEST_F(kxRegistry, RegReadString) {
    // Both values are written before the location becomes read-only, because SetRaw asks for full
    // access.
    SetRaw(HKEY_LOCAL_MACHINE, "SOFTWARE\\Velanti", "IniPfad", REG_SZ, std::string("C:\\Velanti\0", 11));
    SetRaw(HKEY_LOCAL_MACHINE, "SOFTWARE\\Velanti", "Zahl", REG_DWORD, BytesOf(int32_t(1)));
    SetRegistryLocation(LocationIn(FDir, true)); // a user without administrator rights
    struct Case {
        const char* Key;
        const char* Name;
        const char* Result;
    };
    const Case cases[] = {
        {"SOFTWARE\\Velanti", "IniPfad", "C:\\Velanti"},
        {"\\SOFTWARE\\Velanti", "IniPfad", "C:\\Velanti"},
        {"SOFTWARE\\Velanti", "Missing", "Vorgabe"},
        {"SOFTWARE\\Missing", "IniPfad", "Vorgabe"},
    };
    // The key is found with or without a leading backslash. A missing key and a missing value both
    // give the default.
    for (const Case& c : cases)
        EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE, c.Key, c.Name, "Vorgabe"), c.Result) << c.Key << " " << c.Name;
    // Looking up a missing key must not create it.
    EXPECT_FALSE(RawKeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Missing"));
    // The default covers missing data only; a value of the wrong type still raises the read error.
    EXPECT_EQ(RegistryErrorOf([] { RegReadString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Velanti", "Zahl", ""); }),
              ReadErrorText("Zahl"));
}

TEST_F(kxRegistry, ReleasingTheInterfaceFreesTheObject) {
    // The plain pointer is kept only to look at the count. It holds no reference of its own, so it
    // must not be used once ref has let go of the object.
    auto* reg = new TkxRegistry();
    IkxRegistryPtr ref(reg);
    EXPECT_EQ(reg->RefCount(), 1);
    {
        // Copying the interface pointer adds a reference, and the end of this block gives it back,
        // so ref is the only holder again.
        IkxRegistryPtr second = ref;
        EXPECT_EQ(reg->RefCount(), 2);
    }
    ASSERT_TRUE(ref->OpenKey("Software\\Held", true));
    ref->WriteInteger("N", 1);
    ref = nullptr; // frees the object and closes its key
    EXPECT_EQ(QueryRaw(HKEY_CURRENT_USER, "Software\\Held", "N").Data, BytesOf(int32_t(1)));
}

} // namespace

namespace {

TEST_F(kxRegistry, RootFormsSetTheRootAndReadStringClosesItsKey) {
    TkxRegistry Reg;
    Reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(Reg.OpenKey("Software\\Kx\\Root\\Sub", true));
    Reg.WriteString("Name", "Wert");
    Reg.CloseKey();

    // A separate object with read access only and no root set, so the calls below show that the
    // root passed to them is the one that counts.
    TkxRegistry Reader(KEY_READ);
    EXPECT_EQ(Reader.ReadString(HKEY_LOCAL_MACHINE, "Software\\Kx\\Root\\Sub", "Name", "d"), "Wert");
    // This form of ReadString opens the key itself and closes it again, so the reader is left
    // without a current key.
    EXPECT_EQ(Reader.GetCurrentKey(), nullptr);
    EXPECT_EQ(Reader.ReadString(HKEY_LOCAL_MACHINE, "Software\\Kx\\Missing", "Name", "d"), "d");
    // The key exists only below HKEY_LOCAL_MACHINE. The previous call used that root, so the
    // default here proves that the root is switched for each call.
    EXPECT_EQ(Reader.ReadString(HKEY_CURRENT_USER, "Software\\Kx\\Root\\Sub", "Name", "d"), "d");
    EXPECT_TRUE(Reader.KeyExists(HKEY_LOCAL_MACHINE, "Software\\Kx\\Root"));
    EXPECT_FALSE(Reader.KeyExists(HKEY_CURRENT_USER, "Software\\Kx\\Root"));

    // The key still has the subkey Sub, so this form also deletes the whole tree below the given
    // root.
    EXPECT_TRUE(Reg.DeleteKey(HKEY_LOCAL_MACHINE, "Software\\Kx\\Root"));
    EXPECT_FALSE(Reg.KeyExists(HKEY_LOCAL_MACHINE, "Software\\Kx\\Root"));
}

} // namespace
