// Two programs writing one hive at the same time, a hive kept busy by another
// connection, and who may read the hives' files.
#include "test_RegistrySupport.h"

#include <sqlite3.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace win;
using namespace regtest;

namespace {

// Ties a predefined root to the folder and file that hold it, so one test body runs against both
// hives. The folder names must stay equal to the ones LocationIn appends, because the tests build
// FDir / folder / file themselves to reach the SQLite file behind the API.
struct HiveCase {
    const char* name;
    HKEY root;
    const char* folder;
    const char* file;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failure messages
// instead of the raw bytes of the struct. It therefore has to stay in the same namespace as
// HiveCase.
void PrintTo(const HiveCase& c, std::ostream* os) {
    *os << c.name;
}

const HiveCase kHives[] = {
    {"User", HKEY_CURRENT_USER, "user", kUserHiveFile},
    {"Machine", HKEY_LOCAL_MACHINE, "machine", kMachineHiveFile},
};

class HiveWritersTest : public RegistryTest, public testing::WithParamInterface<HiveCase> {};

} // namespace

// With count at 400 the hive must end up with 800 values in Software\Concurrent and 800 / 10 = 80
// subkeys below its Keys key.
TEST_P(HiveWritersTest, TwoProcessesWritingOneHiveLoseNothing) {
    const HiveCase& hive = GetParam();
    const int count = 400;
    const std::string user = (FDir / "user").string(), machine = (FDir / "machine").string();
    const std::string root = hive.root == HKEY_LOCAL_MACHINE ? "HKLM" : "HKCU";
    // The two argument lists differ only in the prefix, so the value names cannot collide. A value
    // missing afterwards is a lost write, not one overwritten by the other process.
    std::vector<int> codes = RunWriters(FDir, {{"registry", user, machine, "eins", std::to_string(count), root},
                                               {"registry", user, machine, "zwei", std::to_string(count), root}});
    EXPECT_EQ(codes, (std::vector<int>{0, 0}));
    // Set again after both writers have ended, so the checks read the hive as the other processes
    // left it.
    SetRegistryLocation(LocationIn(FDir));
    Key key;
    ASSERT_EQ(Open(hive.root, "Software\\Concurrent", KEY_READ, key), ERROR_SUCCESS);
    EXPECT_EQ(ValueNames(key).size(), size_t(2 * count));
    for (const char* prefix : {"eins", "zwei"}) {
        for (int i = 0; i < count; ++i) {
            const std::string name = prefix + std::to_string(i);
            Read r = Query(key, name.c_str());
            // ASSERT stops at the first missing value; otherwise one lost batch could print
            // hundreds of failures.
            ASSERT_EQ(r.result, ERROR_SUCCESS) << name;
            // The expected data is the four bytes of i in the machine's own byte order. The length
            // 4 is passed explicitly because those bytes contain zeros, at which a plain C string
            // would end.
            EXPECT_EQ(r.data, std::string(reinterpret_cast<const char*>(&i), 4)) << name;
        }
    }
    Key keys;
    ASSERT_EQ(Open(key, "Keys", KEY_READ, keys), ERROR_SUCCESS);
    EXPECT_EQ(SubKeys(keys).size(), size_t(2 * count / 10));
    // SQLite deletes its write-ahead log when the last connection closes in good order, so a
    // missing file is fine and only an existing one is measured.
    const fs::path wal = FDir / hive.folder / (std::string(hive.file) + "-wal");
    if (fs::exists(wal)) {
        // 6 << 20 is 6,291,456 bytes, or 6 MiB. A log that was never copied back into the database
        // would keep growing with the writes.
        EXPECT_LE(fs::file_size(wal), uintmax_t(6) << 20) << "the -wal file is checkpointed";
    }
}

namespace {

// A connection of its own to a hive file, as another program has it.
class OtherConnection {
public:
    // Opened without SQLITE_OPEN_CREATE, so the hive file must already exist; the tests create a
    // key first. EXPECT is used because the ASSERT macros return from the function, which a
    // constructor does not allow.
    explicit OtherConnection(const fs::path& file) {
        EXPECT_EQ(sqlite3_open_v2(file.c_str(), &FDb, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    }
    // Closing rolls back a transaction that is still open, so a test that stops early at an ASSERT
    // does not leave the hive locked.
    ~OtherConnection() { sqlite3_close(FDb); }
    OtherConnection(const OtherConnection&) = delete;
    OtherConnection& operator=(const OtherConnection&) = delete;
    // Runs several statements separated by semicolons and stops at the first error, whose code it
    // returns. Result rows are stepped through and dropped, as there is no callback.
    int Exec(const char* sql) { return sqlite3_exec(FDb, sql, nullptr, nullptr, nullptr); }

private:
    sqlite3* FDb = nullptr;
};

} // namespace

// A program that keeps a read open does not hold up writers of either hive.
TEST_P(HiveWritersTest, AReaderDoesNotHoldUpAWriter) {
    const HiveCase& hive = GetParam();
    SetDword(Create(hive.root, "Software\\Lesen"), "Wert", 1);
    OtherConnection reader(FDir / hive.folder / hive.file);
    // A plain BEGIN takes no lock in SQLite; the read transaction starts with the first SELECT.
    // Without it the connection would hold nothing and the test would prove nothing.
    ASSERT_EQ(reader.Exec("BEGIN; SELECT count(*) FROM vals;"), SQLITE_OK);
    RegistryLocation loc = LocationIn(FDir);
    // With no waiting time, a writer that the open read held up would fail at once instead of
    // being hidden by a retry.
    loc.BusyMilliseconds = 0;
    SetRegistryLocation(loc);
    Key key = Create(hive.root, "Software\\Lesen");
    const DWORD two = 2;
    EXPECT_EQ(RegSetValueExA(key, "Wert", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&two), 4), ERROR_SUCCESS);
    reader.Exec("COMMIT");
}

// A hive that another program keeps writing longer than the caller allows answers
// ERROR_BUSY, not the I/O failure, and is written once it is free.
TEST_P(HiveWritersTest, AHiveBusyLongerThanAllowedIsReportedBusy) {
    const HiveCase& hive = GetParam();
    Key key = Create(hive.root, "Software\\Besetzt");
    RegistryLocation loc = LocationIn(FDir);
    loc.BusyMilliseconds = 0;
    SetRegistryLocation(loc);
    // Opened under the new location and before the lock is taken, so the value write below is the
    // only call that meets the busy hive.
    Key again = Create(hive.root, "Software\\Besetzt");
    OtherConnection writer(FDir / hive.folder / hive.file);
    // BEGIN IMMEDIATE takes SQLite's single write lock right away, without having to change
    // anything.
    ASSERT_EQ(writer.Exec("BEGIN IMMEDIATE"), SQLITE_OK);
    const DWORD one = 1;
    EXPECT_EQ(RegSetValueExA(again, "Wert", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_BUSY);
    ASSERT_EQ(writer.Exec("COMMIT"), SQLITE_OK);
    // The same key handle is used again, so a busy answer must not spoil the handle.
    EXPECT_EQ(RegSetValueExA(again, "Wert", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_SUCCESS);
}

// The generator makes test names end in /User and /Machine instead of /0 and /1. These slashes are
// the ones TestFolder replaces in folder names.
INSTANTIATE_TEST_SUITE_P(Hives, HiveWritersTest, testing::ValuesIn(kHives),
                         [](const testing::TestParamInfo<HiveCase>& info) { return info.param.name; });

namespace {

// Returns the permission bits including set-id and sticky, or 0 when stat fails. A missing file
// thus fails a comparison with 0600 and counts as a folder that others cannot pass.
mode_t modeOf(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class HivePrivacyTest : public RegistryTest {
protected:
    void SetUp() override {
        RegistryTest::SetUp();
        // A fixed mask makes the expected modes independent of who runs the tests: 0666 & ~022
        // gives the 0644 expected of the machine's hive. The mask belongs to the whole process, so
        // TearDown puts the old one back.
        FOldMask = ::umask(022);
    }
    void TearDown() override {
        ::umask(FOldMask);
        RegistryTest::TearDown();
    }
    mode_t FOldMask = 0;
};

} // namespace

TEST_F(HivePrivacyTest, TheUserHivesFilesAreTheUsersAloneInAFolderOthersMayRead) {
    const fs::path dir = FDir / "offen";
    fs::create_directories(dir);
    ::chmod(dir.c_str(), 0755);
    RegistryLocation loc = LocationIn(FDir);
    loc.UserDir = dir.string();
    // Capturing has to start before the location is set and the hive opened, or a message given
    // there would be missed.
    testing::internal::CaptureStderr();
    SetRegistryLocation(loc);
    SetDword(Create(HKEY_CURRENT_USER, "Software\\Privat"), "Wert", 1);
    SetDword(Create(HKEY_LOCAL_MACHINE, "Software\\Offen"), "Wert", 1);
    // Setting the location a second time has the user's hive opened again, which gives the message
    // about the folder a second chance to appear.
    SetRegistryLocation(loc);
    SetDword(Create(HKEY_CURRENT_USER, "Software\\Privat"), "Wert", 2);
    const std::string said = testing::internal::GetCapturedStderr();
    // SQLite keeps the -wal and -shm files beside an open database. modeOf returns 0 for a missing
    // file, so this also requires all three to exist at this point.
    for (const char* suffix : {"", "-wal", "-shm"})
        EXPECT_EQ(modeOf(dir / (std::string(kUserHiveFile) + suffix)), mode_t(0600)) << suffix;
    EXPECT_EQ(modeOf(FDir / "machine" / kMachineHiveFile), mode_t(0644)) << "the machine's hive is for all";
    EXPECT_EQ(modeOf(dir), mode_t(0755)) << "a folder the user named is not changed";
    EXPECT_NE(said.find(dir.string()), std::string::npos) << said;
    // The first and the last position are equal only if the folder is named exactly once.
    EXPECT_EQ(said.find(dir.string()), said.rfind(dir.string())) << "once per run: " << said;
}

TEST_F(HivePrivacyTest, AUserHiveThatOthersCouldReadIsMadePrivate) {
    const fs::path dir = FDir / "user";
    fs::create_directories(dir);
    // SQLite takes an empty file as a new database, so this stands for a hive that already exists
    // with too wide a mode.
    WriteFile(dir / kUserHiveFile, "");
    ::chmod((dir / kUserHiveFile).c_str(), 0644);
    SetRegistryLocation(LocationIn(FDir));
    SetDword(Create(HKEY_CURRENT_USER, "Software\\Privat"), "Wert", 1);
    EXPECT_EQ(modeOf(dir / kUserHiveFile), mode_t(0600));
}

// Tried as another user: the machine's hive is read, the user's hive is not.
TEST_F(HivePrivacyTest, AnotherUserReadsTheMachineHiveButNotTheUsers) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to become another user";
    fs::permissions(FDir, fs::perms(0755));
    SetDword(Create(HKEY_CURRENT_USER, "Software\\Privat"), "Wert", 1);
    SetDword(Create(HKEY_LOCAL_MACHINE, "Software\\Offen"), "Wert", 1);
    SetRegistryLocation(LocationIn(FDir)); // the hives closed, as the writing program ends
    // Another user needs the execute bit for others on each folder from FDir up to the root. A
    // single parent with mode 0700 would make the machine's hive unreachable whatever its own mode
    // is.
    for (fs::path p = FDir; p != p.root_path(); p = p.parent_path())
        if ((modeOf(p) & 0001) == 0)
            GTEST_SKIP() << p << " cannot be passed by others";
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group must change first, because after setuid the process no longer has the right to
        // change it. _exit leaves without running the exit handlers and stream flushes copied from
        // the parent.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(10);
        RegistryLocation loc = LocationIn(FDir);
        loc.MachineReadOnly = true;
        SetRegistryLocation(loc);
        Key machine, user;
        // Assertions made in the child would not reach the parent, so the exit code carries both
        // answers as bits: 0 is the wanted outcome and 3 means both went wrong.
        bool machineRead = Open(HKEY_LOCAL_MACHINE, "Software\\Offen", KEY_READ, machine) == ERROR_SUCCESS &&
                           Query(machine, "Wert").result == ERROR_SUCCESS;
        bool userRead = Open(HKEY_CURRENT_USER, "Software\\Privat", KEY_READ, user) == ERROR_SUCCESS;
        ::_exit((machineRead ? 0 : 1) | (userRead ? 2 : 0));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the machine's hive was not read; 2: the user's hive was";
}
