/*
 * Drives the registry functions against hives kept as files in a test folder and compares return
 * codes, handles and stored data with what Windows callers expect. Most tests make keys through
 * the fixture's helpers, call one function with a table of inputs and then read the result back
 * through a fresh handle or another root. The hive location is shared by the whole process:
 * setting it again makes later calls read from the files, and setting it with the machine's side
 * read-only plays a user without administrator rights. A test that changes it must first finish
 * its preparation under the writable location.
 */
#include "test_RegistrySupport.h"

#include "platform/win/Kernel.h"
#include "platform/win/SysInfo.h"

#include <unistd.h>

using namespace win;
using namespace regtest;

namespace {

// The length is given because the data holds zeros; building the string from the pointer alone
// would stop at the first one.
std::string bytes(const char* data, size_t size) {
    return std::string(data, size);
}

} // namespace

// ---- Keys -------------------------------------------------------------------------------

TEST_F(RegistryTest, CreateReportsDispositionAndNamesIgnoreCase) {
    Key a;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Velanti\\Klingelwarte\\4.0", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, a.out(), &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    Key b;
    // Same key in other case and with one closing backslash. It must be found and not made a
    // second time, which the disposition shows.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\velanti\\KLINGELWARTE\\4.0\\", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, b.out(), &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    SetString(a, "TapiDevice", "Leitung 1");
    EXPECT_EQ(QueryString(HKEY_CURRENT_USER, "software\\VELANTI\\klingelwarte\\4.0", "TAPIDEVICE"), "Leitung 1");
    // Names keep the case they were created with.
    Key velanti;
    ASSERT_EQ(Open(HKEY_CURRENT_USER, "SOFTWARE\\VELANTI", KEY_READ, velanti), ERROR_SUCCESS);
    // The path above asked in capitals, yet the list gives the spelling of the first creation; the
    // second create call must not have renamed anything.
    EXPECT_EQ(SubKeys(velanti), std::vector<std::string>{"Klingelwarte"});
}

TEST_F(RegistryTest, KeyNamesOfWindows1252IgnoreCaseOneToOne) {
    // C4 and E4 are the capital and small form of one letter in Windows-1252, so they match. A
    // plain A is a different letter and must not be taken as a near fit.
    Create(HKEY_CURRENT_USER, "Software\\\xC4nderung"); // Änderung
    Key key;
    EXPECT_EQ(Open(HKEY_CURRENT_USER, "Software\\\xE4NDERUNG", KEY_READ, key), ERROR_SUCCESS); // äNDERUNG
    Key other;
    EXPECT_EQ(Open(HKEY_CURRENT_USER, "Software\\Anderung", KEY_READ, other), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, SubKeyPathsFollowTheWindowsRules) {
    Create(HKEY_CURRENT_USER, "Software\\A\\B");
    // One closing backslash is dropped, but a leading or doubled one leaves an empty name in the
    // path and is refused as malformed, not as missing. An empty or null path opens the given key
    // itself.
    struct Case {
        const char* path;
        LONG result;
    } cases[] = {
        {"Software\\A\\B", ERROR_SUCCESS},
        {"Software\\A\\B\\", ERROR_SUCCESS},
        {"Software\\A\\C", ERROR_FILE_NOT_FOUND},
        {"\\Software\\A", ERROR_BAD_PATHNAME},
        {"Software\\\\A", ERROR_BAD_PATHNAME},
        {"", ERROR_SUCCESS},
        {nullptr, ERROR_SUCCESS},
    };
    for (const auto& c : cases) {
        Key key;
        EXPECT_EQ(Open(HKEY_CURRENT_USER, c.path, KEY_READ, key), c.result) << (c.path ? c.path : "(null)");
        // The result is returned and also left as the thread's last error, on success too, where
        // it becomes 0. It has to be read before another call changes it.
        EXPECT_EQ(GetLastError(), DWORD(c.result));
    }
    // Creating checks the path by the same rule, so no key with an empty name can come into being.
    Key bad;
    EXPECT_EQ(
        RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\\\X", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, bad.out(), nullptr),
        ERROR_BAD_PATHNAME);
}

TEST_F(RegistryTest, HandlesAreCheckedAndPredefinedKeysStayOpen) {
    // A plain handle, because the test closes it by hand and goes on using the closed value.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\H", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The lower bound keeps handles apart from null and from small numbers.
    EXPECT_GE(reinterpret_cast<uintptr_t>(key), 0x1000u);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // A closed handle has to be recognised as such: closing it again and querying through it both
    // give an error.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(key, "x", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
    // Closing a predefined key reports success but has no effect, so the next open through it
    // still works.
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
    Key again;
    EXPECT_EQ(Open(HKEY_CURRENT_USER, "Software\\H", KEY_READ, again), ERROR_SUCCESS);
    Key none;
    // This root is not served here. The handle itself is refused, which is a different answer from
    // a missing sub-key.
    EXPECT_EQ(Open(HKEY_CURRENT_CONFIG, "System", KEY_READ, none), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, VolatileKeysAreNotSupported) {
    Key key;
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\V", 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, key.out(), nullptr),
              ERROR_NOT_SUPPORTED);
    // The refusal must come before anything is stored; otherwise a lasting key would stand where
    // the caller asked for a volatile one.
    Key missing;
    EXPECT_EQ(Open(HKEY_CURRENT_USER, "Software\\V", KEY_READ, missing), ERROR_FILE_NOT_FOUND);
}

// ---- Values -----------------------------------------------------------------------------

TEST_F(RegistryTest, TypedValuesKeepTheirBytes) {
    Key key = Create(HKEY_CURRENT_USER, "Software\\Types");
    // The bytes of both numbers all differ, so a swapped order or a cut-off half would show.
    const DWORD dword = 0x01020304;
    const uint64_t qword = 0x0102030405060708ull;
    // The registry stores bytes with a type and does not mend them: "abc" without a zero must come
    // back as three bytes, and empty data as empty under both REG_NONE and REG_SZ. The last entry,
    // 1,048,576 bytes, is there for size.
    struct Case {
        const char* name;
        DWORD type;
        std::string data;
    } cases[] = {
        {"String", REG_SZ,
         bytes("Gr\xFC\xDF"
               "e\0",
               6)},
        {"Unterminated", REG_SZ, "abc"},
        {"Expand", REG_EXPAND_SZ, bytes("%TEMP%\\x\0", 9)},
        {"Dword", REG_DWORD, bytes(reinterpret_cast<const char*>(&dword), 4)},
        {"Qword", REG_QWORD, bytes(reinterpret_cast<const char*>(&qword), 8)},
        {"Binary", REG_BINARY, bytes("\0\xFF\x80\x01\0", 5)},
        {"Multi", REG_MULTI_SZ, bytes("eins\0zwei\0\0", 11)},
        {"None", REG_NONE, ""},
        {"Empty string", REG_SZ, ""},
        {"Big", REG_BINARY, std::string(1 << 20, '\x5A')},
    };
    for (const auto& c : cases)
        ASSERT_EQ(
            RegSetValueExA(key, c.name, 0, c.type, reinterpret_cast<const BYTE*>(c.data.data()), DWORD(c.data.size())),
            ERROR_SUCCESS)
            << c.name;
    SetRegistryLocation(LocationIn(FDir)); // read back from the file
    // Opened only after the location was set again, so what it reads has gone through the hive's
    // file and back.
    Key reopened;
    ASSERT_EQ(Open(HKEY_CURRENT_USER, "Software\\Types", KEY_READ, reopened), ERROR_SUCCESS);
    for (const auto& c : cases) {
        Read r = Query(reopened, c.name);
        EXPECT_EQ(r.result, ERROR_SUCCESS) << c.name;
        EXPECT_EQ(r.type, c.type) << c.name;
        EXPECT_EQ(r.data, c.data) << c.name;
    }
}

TEST_F(RegistryTest, QueryFollowsTheBufferRules) {
    Key key = Create(HKEY_CURRENT_USER, "Software\\Sizes");
    SetString(key, "Name", "abc"); // four bytes with the zero
    // A row says which pointers are passed and what size goes in; sizeAfter is the size expected
    // back. With a buffer the size is required, because nothing else tells how much room there is.
    struct Case {
        bool buffer;
        bool sizeGiven;
        DWORD size;
        LONG result;
        DWORD sizeAfter;
    } cases[] = {
        {false, true, 0, ERROR_SUCCESS, 4},   // size query
        {false, true, 100, ERROR_SUCCESS, 4}, // size query with a size given
        {true, true, 2, ERROR_MORE_DATA, 4},  // too small: the size needed
        {true, true, 3, ERROR_MORE_DATA, 4},  // no room for the zero
        {true, true, 4, ERROR_SUCCESS, 4},    // exactly
        {true, true, 64, ERROR_SUCCESS, 4},   // larger
        {true, false, 0, ERROR_INVALID_PARAMETER, 0},
        {false, false, 0, ERROR_SUCCESS, 0}, // existence and type only
    };
    for (const auto& c : cases) {
        char buffer[64] = "untouched";
        // 99 is none of the registry's types, so a call that leaves the type unset is noticed.
        DWORD size = c.size, type = 99;
        LONG rc = RegQueryValueExA(key, "name", nullptr, &type, c.buffer ? reinterpret_cast<BYTE*>(buffer) : nullptr,
                                   c.sizeGiven ? &size : nullptr);
        EXPECT_EQ(rc, c.result) << c.size;
        // Without a size pointer the local variable just keeps its starting value and says
        // nothing.
        if (c.sizeGiven) {
            EXPECT_EQ(size, c.sizeAfter) << c.size;
        }
        // The type is reported even when the buffer is too small, so a caller can learn type and
        // size in one failed call.
        if (rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA) {
            EXPECT_EQ(type, REG_SZ);
        }
        if (rc == ERROR_SUCCESS && c.buffer) {
            EXPECT_EQ(std::string(buffer, 4), bytes("abc\0", 4));
        }
    }
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(key, "Missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, TheEmptyNameIsTheDefaultValue) {
    Key key = Create(HKEY_CURRENT_USER, "Software\\Default");
    DWORD size = 0;
    // The default value does not exist until it is set; a new key has none.
    EXPECT_EQ(RegQueryValueExA(key, nullptr, nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    SetString(key, nullptr, "standard");
    EXPECT_EQ(QueryString(HKEY_CURRENT_USER, "Software\\Default", ""), "standard");
    // Null and "" name the same value, so this replaces the first text, and the list below has one
    // empty name, not two.
    SetString(key, "", "neu");
    EXPECT_EQ(QueryString(HKEY_CURRENT_USER, "Software\\Default", nullptr), "neu");
    EXPECT_EQ(ValueNames(key), std::vector<std::string>{""});
}

TEST_F(RegistryTest, DeleteValue) {
    Key key = Create(HKEY_CURRENT_USER, "Software\\Del");
    SetDword(key, "Zahl", 7);
    EXPECT_EQ(RegDeleteValueA(key, "ZAHL"), ERROR_SUCCESS);
    EXPECT_EQ(Query(key, "Zahl").result, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueA(key, "Zahl"), ERROR_FILE_NOT_FOUND);
    // A null pointer with a size of 3 must be answered with an error before anything is read from
    // it.
    const BYTE* none = nullptr;
    EXPECT_EQ(RegSetValueExA(key, "x", 0, REG_BINARY, none, 3), ERROR_NOACCESS);
}

// ---- Enumeration ------------------------------------------------------------------------

TEST_F(RegistryTest, SubKeysEnumerateSortedValuesInCreationOrder) {
    Key key = Create(HKEY_CURRENT_USER, "Software\\Order");
    // The created handles are dropped at once; the keys stay. The order asked for ignores case: by
    // plain byte order "ALPHA2" and "Delta" would both come before "beta", and "ALPHA2" before
    // "Alpha".
    for (const char* name : {"beta", "Alpha", "gamma", "ALPHA2", "Delta"})
        Create(key, name);
    EXPECT_EQ(SubKeys(key), (std::vector<std::string>{"Alpha", "ALPHA2", "beta", "Delta", "gamma"}));
    for (const char* name : {"z", "a", "m"})
        SetString(key, name, name);
    SetString(key, "A", "again"); // keeps its place and its name
    EXPECT_EQ(ValueNames(key), (std::vector<std::string>{"z", "a", "m"}));
    // Deleting gives up the place. The same name set again counts as new and goes to the end,
    // unlike the overwrite above.
    RegDeleteValueA(key, "z");
    SetString(key, "z", "new");
    EXPECT_EQ(ValueNames(key), (std::vector<std::string>{"a", "m", "z"}));
}

TEST_F(RegistryTest, EnumerationBuffersAndEnd) {
    Key key = Create(HKEY_CURRENT_USER, "Software\\Enum");
    Create(key, "Unterschluessel");
    SetDword(key, "Wert", 42);
    // Eight characters are too few for the sub-key's fifteen letters and the zero, but enough for
    // "Wert", so one buffer serves both short-buffer checks.
    char name[8];
    DWORD size = sizeof name;
    EXPECT_EQ(RegEnumKeyExA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    char big[64];
    // The size is read and written by each call, so it is set to the full buffer again before
    // every one.
    size = sizeof big;
    FILETIME time{};
    EXPECT_EQ(RegEnumKeyExA(key, 0, big, &size, nullptr, nullptr, nullptr, &time), ERROR_SUCCESS);
    // The length handed back leaves out the zero, although the buffer must have room for it.
    EXPECT_EQ(size, 15u);
    EXPECT_STREQ(big, "Unterschluessel");
    // A FILETIME counts 100-nanosecond steps from 1601, so the high half of any present-day time
    // is not zero; zero would mean it was not filled in.
    EXPECT_NE(time.dwHighDateTime, 0u);
    size = sizeof big;
    EXPECT_EQ(RegEnumKeyExA(key, 1, big, &size, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

    size = 4; // "Wert" needs five with the zero
    EXPECT_EQ(RegEnumValueA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    size = sizeof big;
    // Name and data have separate sizes. Here the name fits but two bytes are too few for a DWORD,
    // so the call fails and gives the four bytes needed.
    DWORD type = 0, dataSize = 2;
    BYTE data[8];
    EXPECT_EQ(RegEnumValueA(key, 0, big, &size, nullptr, &type, data, &dataSize), ERROR_MORE_DATA);
    EXPECT_EQ(dataSize, 4u);
    dataSize = sizeof data;
    size = sizeof big;
    EXPECT_EQ(RegEnumValueA(key, 0, big, &size, nullptr, &type, data, &dataSize), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(dataSize, 4u);
    size = sizeof big;
    EXPECT_EQ(RegEnumValueA(key, 1, big, &size, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
}

TEST_F(RegistryTest, QueryInfoKeyCountsAndLengths) {
    Key key = Create(HKEY_CURRENT_USER, "Software\\Info");
    Create(key, "kurz");
    Create(key, "etwas laenger");
    SetString(key, "Name", "0123456789");
    SetDword(key, "ein langer Name", 1);
    DWORD subKeys = 0, maxSubKey = 0, values = 0, maxName = 0, maxData = 0;
    FILETIME time{};
    ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr, &values, &maxName,
                               &maxData, nullptr, &time),
              ERROR_SUCCESS);
    // Names are measured without a zero, data with all its bytes: "etwas laenger" is 13, "ein
    // langer Name" is 15, and the ten digits with their zero are 11. The longest name and the
    // longest data belong to different values.
    EXPECT_EQ(subKeys, 2u);
    EXPECT_EQ(maxSubKey, 13u);
    EXPECT_EQ(values, 2u);
    EXPECT_EQ(maxName, 15u);
    EXPECT_EQ(maxData, 11u);
    EXPECT_NE(time.dwHighDateTime, 0u);
}

// ---- Deleting keys ----------------------------------------------------------------------

TEST_F(RegistryTest, DeleteKeyOnlyWithoutSubKeys) {
    // Creating the leaf makes the key above it as well. This handle stays open throughout, so the
    // later deletion also shows that an open handle does not hold a key.
    Key top = Create(HKEY_CURRENT_USER, "Software\\Tree\\Leaf");
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Tree"), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(QueryString(HKEY_CURRENT_USER, "Software\\Tree", "x") == std::nullopt);
    Key tree;
    // The refused deletion must not have taken the key or part of it.
    EXPECT_EQ(Open(HKEY_CURRENT_USER, "Software\\Tree", KEY_READ, tree), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Tree\\Leaf"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Tree\\Leaf"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Tree"), ERROR_SUCCESS);
    // Null is a wrong argument, whereas an empty name means the handle's own key, as the tests
    // below use it.
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, nullptr), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryTest, AnEmptyNameNeverDeletesARoot) {
    Key key = Create(HKEY_CURRENT_USER, "Software\\Keep");
    SetString(key, "v", "1");
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Keep"); // has no sub-keys: goes
    Key empty = Create(HKEY_CURRENT_USER, "Software\\Empty");
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT, HKEY_USERS})
        EXPECT_EQ(RegDeleteKeyA(root, ""), ERROR_ACCESS_DENIED);
    // The user's own hive root through HKEY_USERS, and a handle to a hive's root.
    const std::string sid = "S-1-22-1-" + std::to_string(getuid());
    EXPECT_EQ(RegDeleteKeyA(HKEY_USERS, sid.c_str()), ERROR_ACCESS_DENIED);
    Key root;
    // Opening with an empty path gives an ordinary handle that stands for the root, so a check for
    // the predefined values alone would miss this case.
    ASSERT_EQ(Open(HKEY_CURRENT_USER, "", KEY_ALL_ACCESS, root), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(root, ""), ERROR_ACCESS_DENIED);
    Key software;
    // The content under the root has to be there still, which tells a refusal from a deletion that
    // merely reported an error.
    EXPECT_EQ(Open(HKEY_CURRENT_USER, "Software\\Empty", KEY_READ, software), ERROR_SUCCESS);
}

TEST_F(RegistryTest, AnEmptyNameDeletesTheHandlesOwnLeafAndItsHandleSeesItDeleted) {
    Key leaf = Create(HKEY_CURRENT_USER, "Software\\Gone");
    SetString(leaf, "v", "1");
    EXPECT_EQ(RegDeleteKeyA(leaf, ""), ERROR_SUCCESS);
    DWORD size = 0;
    // The handle is still open and so not invalid; it reports that its key is gone. Reading,
    // writing and creating below it must all answer the same way.
    EXPECT_EQ(RegQueryValueExA(leaf, "v", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    const BYTE one[] = {1};
    EXPECT_EQ(RegSetValueExA(leaf, "v", 0, REG_BINARY, one, 1), ERROR_KEY_DELETED);
    Key child;
    EXPECT_EQ(RegCreateKeyExA(leaf, "Child", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, child.out(), nullptr),
              ERROR_KEY_DELETED);
    // A key made again under the same name is another key.
    Create(HKEY_CURRENT_USER, "Software\\Gone");
    // A handle that looked its key up by path each time would now find the new key and quietly
    // work on it.
    EXPECT_EQ(RegQueryValueExA(leaf, "v", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
}

// ---- Access rights ----------------------------------------------------------------------

TEST_F(RegistryTest, EachHandleHasItsOwnRights) {
    // Prepared with full rights: one value to query and one sub-key to enumerate and to open.
    Key setup = Create(HKEY_CURRENT_USER, "Software\\Rights");
    SetString(setup, "v", "1");
    Create(setup, "Exists");
    // One row is an access mask and the results of five calls made with it. Opening an existing
    // sub-key succeeds in every row, since the create call needs the create right only when it
    // really has to make a key. The WOW64 flag adds no right, GENERIC_READ acts like KEY_READ, and
    // MAXIMUM_ALLOWED gives everything here because this key has no limit.
    struct Case {
        REGSAM access;
        LONG query, set, enumerate, createNew, openExisting;
    } cases[] = {
        {KEY_READ, ERROR_SUCCESS, ERROR_ACCESS_DENIED, ERROR_SUCCESS, ERROR_ACCESS_DENIED, ERROR_SUCCESS},
        {KEY_WRITE, ERROR_ACCESS_DENIED, ERROR_SUCCESS, ERROR_ACCESS_DENIED, ERROR_SUCCESS, ERROR_SUCCESS},
        {KEY_QUERY_VALUE, ERROR_SUCCESS, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, ERROR_SUCCESS},
        {KEY_ALL_ACCESS, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS},
        {KEY_READ | KEY_WOW64_64KEY, ERROR_SUCCESS, ERROR_ACCESS_DENIED, ERROR_SUCCESS, ERROR_ACCESS_DENIED,
         ERROR_SUCCESS},
        {GENERIC_READ, ERROR_SUCCESS, ERROR_ACCESS_DENIED, ERROR_SUCCESS, ERROR_ACCESS_DENIED, ERROR_SUCCESS},
        {MAXIMUM_ALLOWED, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS},
    };
    int n = 0;
    for (const auto& c : cases) {
        Key key;
        // Opening succeeds with every mask; the rights are kept with the handle and checked by
        // each later call.
        ASSERT_EQ(Open(HKEY_CURRENT_USER, "Software\\Rights", c.access, key), ERROR_SUCCESS);
        DWORD size = 0;
        EXPECT_EQ(RegQueryValueExA(key, "v", nullptr, nullptr, nullptr, &size), c.query) << c.access;
        const BYTE b[] = {1};
        EXPECT_EQ(RegSetValueExA(key, "w", 0, REG_BINARY, b, 1), c.set) << c.access;
        char name[64];
        size = sizeof name;
        EXPECT_EQ(RegEnumKeyExA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr), c.enumerate) << c.access;
        Key created;
        // A new name for each row. With a fixed one, the key made by an earlier row would turn the
        // create into a plain open and hide a missing right.
        const std::string fresh = "New" + std::to_string(n++);
        EXPECT_EQ(RegCreateKeyExA(key, fresh.c_str(), 0, nullptr, 0, KEY_READ, nullptr, created.out(), nullptr),
                  c.createNew)
            << c.access;
        Key existing;
        EXPECT_EQ(RegCreateKeyExA(key, "Exists", 0, nullptr, 0, KEY_READ, nullptr, existing.out(), nullptr),
                  c.openExisting)
            << c.access;
    }
}

// The rights a key grants at most decide at opening, as a key's security descriptor does:
// the read-only opening of a settings class falls back through three masks.
TEST_F(RegistryTest, AKeysAccessLimitCapsEveryOpening) {
    Create(HKEY_CURRENT_USER, "Software\\Locked");
    ASSERT_EQ(RegSetKeyAccessLimit(HKEY_CURRENT_USER, "Software\\Locked", KEY_QUERY_VALUE), ERROR_SUCCESS);
    // A mask that asks for more than the limit is refused as a whole, not cut down to what is
    // allowed. KEY_READ also asks to enumerate, so it fails where KEY_QUERY_VALUE alone passes.
    struct Case {
        REGSAM access;
        LONG result;
    } cases[] = {
        {KEY_READ, ERROR_ACCESS_DENIED},
        {READ_CONTROL | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE, ERROR_ACCESS_DENIED},
        {KEY_QUERY_VALUE, ERROR_SUCCESS},
        {KEY_ALL_ACCESS, ERROR_ACCESS_DENIED},
    };
    for (const auto& c : cases) {
        Key key;
        EXPECT_EQ(Open(HKEY_CURRENT_USER, "Software\\Locked", c.access, key), c.result) << c.access;
    }
    Key max;
    // This mask asks for whatever can be had, so opening works, but the handle gets no more than
    // the limit and the write below is refused.
    ASSERT_EQ(Open(HKEY_CURRENT_USER, "Software\\Locked", MAXIMUM_ALLOWED, max), ERROR_SUCCESS);
    const BYTE b[] = {1};
    EXPECT_EQ(RegSetValueExA(max, "w", 0, REG_BINARY, b, 1), ERROR_ACCESS_DENIED);
    // A key without delete right stays; lifting the limit gives everything back.
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Locked"), ERROR_ACCESS_DENIED);
    // Setting a limit is not itself held back by the one in force; otherwise a locked key could
    // never be opened up again.
    ASSERT_EQ(RegSetKeyAccessLimit(HKEY_CURRENT_USER, "Software\\Locked", KEY_ALL_ACCESS), ERROR_SUCCESS);
    Key all;
    EXPECT_EQ(Open(HKEY_CURRENT_USER, "Software\\Locked", KEY_ALL_ACCESS, all), ERROR_SUCCESS);
}

TEST_F(RegistryTest, ALimitWithoutCreateRightRefusesNewSubKeys) {
    Create(HKEY_CURRENT_USER, "Software\\NoChildren");
    ASSERT_EQ(RegSetKeyAccessLimit(HKEY_CURRENT_USER, "Software\\NoChildren", KEY_READ), ERROR_SUCCESS);
    Key child;
    // Two levels are missing here, and the create right is needed at the existing key above them,
    // not at the key asked for.
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\NoChildren\\A\\B", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              child.out(), nullptr),
              ERROR_ACCESS_DENIED);
    Key missing;
    // A refused create must leave nothing half made, so the first of the two levels may not exist
    // either.
    EXPECT_EQ(Open(HKEY_CURRENT_USER, "Software\\NoChildren\\A", KEY_READ, missing), ERROR_FILE_NOT_FOUND);
}

// A user without administrator rights: the machine's hive is read-only, and Windows refuses
// a write request at opening.
TEST_F(RegistryTest, AReadOnlyMachineHiveRefusesWrites) {
    {
        // Made while the machine's hive can still be written. The inner block closes the handle
        // before the location changes.
        Key setup = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Velanti\\Brevalunde\\4.0");
        SetString(setup, "Pfad", "/opt/velanti");
    }
    RegistryLocation loc = LocationIn(FDir);
    loc.MachineReadOnly = true;
    SetRegistryLocation(loc);
    EXPECT_EQ(QueryString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Velanti\\Brevalunde\\4.0", "Pfad"), "/opt/velanti");
    Key all;
    // Refused already at opening, although nothing is written yet, so callers that ask for full
    // access without need have to fall back to KEY_READ.
    EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Velanti\\Brevalunde\\4.0", KEY_ALL_ACCESS, all), ERROR_ACCESS_DENIED);
    Key read;
    ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Velanti\\Brevalunde\\4.0", KEY_READ, read), ERROR_SUCCESS);
    Key created;
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Neu", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              created.out(), nullptr),
              ERROR_ACCESS_DENIED);
    const BYTE b[] = {1};
    // The predefined handle never went through an opening, so the write itself has to check for
    // the read-only hive.
    EXPECT_EQ(RegSetValueExA(HKEY_LOCAL_MACHINE, "x", 0, REG_BINARY, b, 1), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Velanti\\Brevalunde\\4.0"), ERROR_ACCESS_DENIED);
    // The user's hive is untouched by that.
    Key user = Create(HKEY_CURRENT_USER, "Software\\Velanti");
    SetString(user, "ok", "1");
}

TEST_F(RegistryTest, AMissingMachineHiveThatCannotBeMadeIsEmptyAndReadOnly) {
    RegistryLocation loc = LocationIn(FDir);
    // The flag is set before anything has made a machine hive, so there is no file to read in this
    // test.
    loc.MachineReadOnly = true;
    SetRegistryLocation(loc);
    Key key;
    // A missing hive reads like an empty one: the key is not found, and no file error reaches the
    // caller.
    EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Velanti", KEY_READ, key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Velanti", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              key.out(), nullptr),
              ERROR_ACCESS_DENIED);
    // Neither the read nor the refused create may leave a hive file behind.
    EXPECT_FALSE(fs::exists(FDir / "machine" / kMachineHiveFile));
}

// ---- HKEY_CLASSES_ROOT and HKEY_USERS --------------------------------------------------------

TEST_F(RegistryTest, ClassesRootMergesBothHivesUserFirst) {
    // The handle made inside the call lives until the statement ends, long enough for the value to
    // be set.
    SetString(Create(HKEY_LOCAL_MACHINE, "Software\\Classes\\.txt"), nullptr, "txtfile");
    SetString(Create(HKEY_CURRENT_USER, "Software\\Classes\\.txt"), nullptr, "meintext");
    SetString(Create(HKEY_LOCAL_MACHINE, "Software\\Classes\\.htm"), nullptr, "htmlfile");
    SetString(Create(HKEY_CURRENT_USER, "Software\\Classes\\.eml"), nullptr, "mailfile");
    // The key is in both hives and the user's value wins. The next two are in one hive each and
    // are found all the same, again ignoring case.
    EXPECT_EQ(QueryString(HKEY_CLASSES_ROOT, ".txt", nullptr), "meintext");
    EXPECT_EQ(QueryString(HKEY_CLASSES_ROOT, ".HTM", nullptr), "htmlfile");
    EXPECT_EQ(QueryString(HKEY_CLASSES_ROOT, ".eml", nullptr), "mailfile");
    Key root;
    ASSERT_EQ(Open(HKEY_CLASSES_ROOT, nullptr, KEY_READ, root), ERROR_SUCCESS);
    // The merged list is sorted as one, and a name found in both hives appears once. Only the
    // first three entries are compared, since other names may follow them.
    std::vector<std::string> names = SubKeys(root);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3),
              (std::vector<std::string>{".eml", ".htm", ".txt"}));
}

TEST_F(RegistryTest, ClassesRootWritesGoWhereWindowsPutsThem) {
    // New keys go to the machine's classes (the registration server's case).
    SetString(Create(HKEY_CLASSES_ROOT, "Brevalunde.Url.Mailto\\Shell\\Open\\Command"), nullptr, "\"mail.exe\" %1");
    // Read through the machine's own path, not the merged view, which would give the same text
    // whichever hive had taken the key.
    EXPECT_EQ(QueryString(HKEY_LOCAL_MACHINE, "Software\\Classes\\Brevalunde.Url.Mailto\\Shell\\Open\\Command", ""),
              "\"mail.exe\" %1");
    Key none;
    EXPECT_EQ(Open(HKEY_CURRENT_USER, "Software\\Classes\\Brevalunde.Url.Mailto", KEY_READ, none),
              ERROR_FILE_NOT_FOUND);
    // Values of a key the user has go to the user's key.
    Create(HKEY_CURRENT_USER, "Software\\Classes\\mailto");
    Create(HKEY_LOCAL_MACHINE, "Software\\Classes\\mailto");
    SetString(Create(HKEY_CLASSES_ROOT, "mailto"), "URL Protocol", "");
    EXPECT_EQ(QueryString(HKEY_CURRENT_USER, "Software\\Classes\\mailto", "URL Protocol"), "");
    EXPECT_EQ(QueryString(HKEY_LOCAL_MACHINE, "Software\\Classes\\mailto", "URL Protocol"), std::nullopt);
    // Sub-keys of a key that only the user has stay with the user.
    Create(HKEY_CURRENT_USER, "Software\\Classes\\Nur.Benutzer");
    // The parent decides where a new sub-key goes: it exists only for the user, so the key is made
    // there and not in the machine's classes as a wholly new one would be.
    Create(HKEY_CLASSES_ROOT, "Nur.Benutzer\\DefaultIcon");
    Key userIcon;
    EXPECT_EQ(Open(HKEY_CURRENT_USER, "Software\\Classes\\Nur.Benutzer\\DefaultIcon", KEY_READ, userIcon),
              ERROR_SUCCESS);
    // Deleting takes the user's key first.
    EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "mailto"), ERROR_SUCCESS);
    // With the user's key gone the machine's shows through again, so the same name can still be
    // opened after a successful deletion.
    Key machineMailto;
    EXPECT_EQ(Open(HKEY_CLASSES_ROOT, "mailto", KEY_READ, machineMailto), ERROR_SUCCESS);
    Key userMailto;
    EXPECT_EQ(Open(HKEY_CURRENT_USER, "Software\\Classes\\mailto", KEY_READ, userMailto), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, ClassesRootRefusesNewKeysWithoutMachineRights) {
    // A new class belongs in the machine's hive. When that cannot be written, the call is refused
    // and does not turn to the user's hive instead.
    RegistryLocation loc = LocationIn(FDir);
    loc.MachineReadOnly = true;
    SetRegistryLocation(loc);
    Key key;
    EXPECT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, "Brevalunde.Url.Mailto", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              key.out(), nullptr),
              ERROR_ACCESS_DENIED);
}

TEST_F(RegistryTest, UsersShowsTheCurrentUserOnly) {
    SetString(Create(HKEY_CURRENT_USER, "Software\\Velanti"), "x", "y");
    Key users;
    ASSERT_EQ(Open(HKEY_USERS, nullptr, KEY_READ, users), ERROR_SUCCESS);
    // The one sub-key is named after the running user's id, and the path below it leads into the
    // same hive as HKEY_CURRENT_USER.
    const std::string sid = "S-1-22-1-" + std::to_string(getuid());
    EXPECT_EQ(SubKeys(users), std::vector<std::string>{sid});
    EXPECT_EQ(QueryString(HKEY_USERS, (sid + "\\Software\\Velanti").c_str(), "x"), "y");
    Key other;
    EXPECT_EQ(Open(HKEY_USERS, "S-1-5-18", KEY_READ, other), ERROR_FILE_NOT_FOUND);
    Key all;
    // HKEY_USERS itself can be listed but not opened for writing.
    EXPECT_EQ(Open(HKEY_USERS, nullptr, KEY_ALL_ACCESS, all), ERROR_ACCESS_DENIED);
}

// ---- Export and import ------------------------------------------------------------------

TEST_F(RegistryTest, SaveAndRestoreCopyASubTree) {
    {
        // The names and data are picked to strain the text form of the export: spaces, a percent
        // sign and a line break in a name, zeros and line ends in binary data, letters beyond
        // ASCII, empty data and a key without values.
        Key src = Create(HKEY_CURRENT_USER, "Software\\Quelle");
        SetString(src, nullptr, "standard");
        SetString(src, "mit Leerzeichen % und\nZeilenumbruch", "x");
        SetDword(src, "Zahl", 0xDEADBEEF);
        const std::string binary("\0\x01\xFF\n\r", 5);
        RegSetValueExA(src, "Binaer", 0, REG_BINARY, reinterpret_cast<const BYTE*>(binary.data()), 5);
        RegSetValueExA(src, "Leer", 0, REG_NONE, nullptr, 0);
        SetString(Create(src, "Unter\\Tiefer"), "Gr\xFC\xDF", "\xE4\xF6\xFC", REG_EXPAND_SZ);
        Create(src, "Ohne Werte");
    }
    const std::string file = (FDir / "export.reg").string();
    Key src;
    ASSERT_EQ(Open(HKEY_CURRENT_USER, "Software\\Quelle", KEY_READ, src), ERROR_SUCCESS);
    ASSERT_EQ(RegSaveKeyA(src, file.c_str(), nullptr), ERROR_SUCCESS);
    // Saving never overwrites: the file from the call above is in the way and must be kept.
    EXPECT_EQ(RegSaveKeyA(src, file.c_str(), nullptr), ERROR_ALREADY_EXISTS);

    Key target = Create(HKEY_CURRENT_USER, "Software\\Ziel");
    // Restoring replaces the content and does not merge, so this value and the old sub-key have to
    // disappear.
    SetString(target, "alt", "weg");
    Create(target, "Alter Schluessel");
    ASSERT_EQ(RegRestoreKeyA(target, file.c_str(), 0), ERROR_SUCCESS);
    EXPECT_EQ(Dump(target), Dump(src));
    // Two empty dumps would be equal as well, so this makes sure that something was compared.
    EXPECT_FALSE(Dump(src).empty());
}

TEST_F(RegistryTest, ADamagedExportChangesNothing) {
    Key target = Create(HKEY_CURRENT_USER, "Software\\Ziel");
    SetString(target, "bleibt", "ja");
    // The whole tree is taken down beforehand, so a partly applied import shows as a difference of
    // any kind.
    const std::vector<std::string> before = Dump(target);
    // Each text has one thing wrong. Several start with a good key line, so a reader that applied
    // lines as it went would already have emptied or changed the target before it met the bad one.
    const std::string cases[] = {
        "",
        "not an export\n",
        "VELANTI-REGISTRY 1\nV :x 1 =00\n",        // value before any key
        "VELANTI-REGISTRY 1\nK :\nV :x 1 =0\n",    // odd number of hex digits
        "VELANTI-REGISTRY 1\nK :\nV :x one =00\n", // type not a number
        "VELANTI-REGISTRY 1\nK :\nK :a\\\\b\n",    // empty key name
        "VELANTI-REGISTRY 1\nK :\nV :%G0 1 =00\n", // bad escape
        "VELANTI-REGISTRY 1\nK :sub\n",            // does not start at the key
        "VELANTI-REGISTRY 1\nK :\nX something\n",  // unknown line
    };
    int n = 0;
    for (const auto& text : cases) {
        const fs::path file = FDir / ("bad" + std::to_string(n++));
        WriteFile(file, text);
        EXPECT_EQ(RegRestoreKeyA(target, file.string().c_str(), 0), ERROR_REGISTRY_CORRUPT) << text;
        EXPECT_EQ(Dump(target), before) << text;
    }
    // A file that is not there is told apart from one that cannot be understood.
    EXPECT_EQ(RegRestoreKeyA(target, (FDir / "missing").string().c_str(), 0), ERROR_FILE_NOT_FOUND);
    Key readOnly;
    ASSERT_EQ(Open(HKEY_CURRENT_USER, "Software\\Ziel", KEY_READ, readOnly), ERROR_SUCCESS);
    // "bad1" holds "not an export", which with write access gives the corrupt error. Getting the
    // access error here shows that the right is checked before the content is judged.
    EXPECT_EQ(RegRestoreKeyA(readOnly, (FDir / "bad1").string().c_str(), 0), ERROR_ACCESS_DENIED);
}

TEST_F(RegistryTest, HiveFilesAreNotLoaded) {
    // These calls work with binary hive files, for which there is no counterpart here; they report
    // that plainly and do not pretend success.
    EXPECT_EQ(RegLoadKeyA(HKEY_USERS, "Test", "/tmp/x"), ERROR_NOT_SUPPORTED);
    EXPECT_EQ(RegUnLoadKeyA(HKEY_USERS, "Test"), ERROR_NOT_SUPPORTED);
    EXPECT_EQ(RegReplaceKeyA(HKEY_CURRENT_USER, "Software", "/tmp/a", "/tmp/b"), ERROR_NOT_SUPPORTED);
}

// ---- Connecting -------------------------------------------------------------------------

TEST_F(RegistryTest, ConnectRegistryReachesTheLocalMachineOnly) {
    SetString(Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Velanti"), "v", "1");
    const std::string computer = ComputerName();
    // Four ways of naming this computer: empty, with and without the two leading backslashes, and
    // localhost. A null name, tried below, counts as local too.
    const std::string local[] = {"", "\\\\" + computer, computer, "localhost"};
    for (const auto& name : local) {
        Key remote;
        ASSERT_EQ(RegConnectRegistryA(name.c_str(), HKEY_LOCAL_MACHINE, remote.out()), ERROR_SUCCESS) << name;
        EXPECT_EQ(QueryString(remote, "SOFTWARE\\Velanti", "v"), "1") << name;
    }
    Key nullName;
    EXPECT_EQ(RegConnectRegistryA(nullptr, HKEY_LOCAL_MACHINE, nullName.out()), ERROR_SUCCESS);
    Key remote;
    // Any other computer is reported as not reachable, and the caller's handle stays null, so
    // there is nothing to close.
    EXPECT_EQ(RegConnectRegistryA("\\\\anderer-rechner", HKEY_LOCAL_MACHINE, remote.out()), ERROR_BAD_NETPATH);
    EXPECT_EQ(remote.get(), nullptr);
}

// ---- Persistence ------------------------------------------------------------------------

TEST_F(RegistryTest, HivesAreFilesInTheirFolders) {
    SetString(Create(HKEY_CURRENT_USER, "Software\\P"), "u", "1");
    SetString(Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\P"), "m", "2");
    EXPECT_TRUE(fs::exists(FDir / "user" / kUserHiveFile));
    EXPECT_TRUE(fs::exists(FDir / "machine" / kMachineHiveFile));
    // The other location sees other hives; coming back finds the values again.
    const fs::path other = FDir / "other";
    SetRegistryLocation(LocationIn(other));
    EXPECT_EQ(QueryString(HKEY_CURRENT_USER, "Software\\P", "u"), std::nullopt);
    SetRegistryLocation(LocationIn(FDir));
    EXPECT_EQ(QueryString(HKEY_CURRENT_USER, "Software\\P", "u"), "1");
    EXPECT_EQ(QueryString(HKEY_LOCAL_MACHINE, "SOFTWARE\\P", "m"), "2");
    EXPECT_EQ(RegFlushKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
}

TEST(RegistryLocationDefaults, ComeFromTheEnvironment) {
    ScopedEnv env;
    env.Set("XDG_CONFIG_HOME", "/home/u/.config");
    // A variable that is set but empty counts as not set. The defaults apply, and no path is built
    // from an empty text.
    env.Set("KX_REGISTRY_DIR", "");
    env.Set("KX_REGISTRY_MACHINE_DIR", "");
    RegistryLocation loc = DefaultRegistryLocation();
    EXPECT_EQ(loc.UserDir, "/home/u/.config/velanti/registry");
    EXPECT_EQ(loc.MachineDir, "/var/lib/velanti/registry");
    // This one variable moves both hives into the same folder, and nothing is added to the path it
    // gives.
    env.Set("KX_REGISTRY_DIR", "/tmp/reg");
    loc = DefaultRegistryLocation();
    EXPECT_EQ(loc.UserDir, "/tmp/reg");
    EXPECT_EQ(loc.MachineDir, "/tmp/reg");
    // The machine's own variable goes before the common one, which is still set at this point.
    env.Set("KX_REGISTRY_MACHINE_DIR", "/tmp/machine");
    EXPECT_EQ(DefaultRegistryLocation().MachineDir, "/tmp/machine");
}
