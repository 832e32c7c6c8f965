/*
 * Checks the Windows file calls as carried out on a POSIX file system: path mapping, attributes,
 * copying and moving, searching, temporary files and drive types. Most tests work in a folder of
 * their own made by FileTest, call a Windows function, and look at the result with stat, streams
 * or std::filesystem, so that the layer is not checked by itself. After a refused call they read
 * GetLastError at once, since a later call may replace it. Drive mappings and the fault hook
 * belong to the whole process, so the fixture resets both after each test.
 */
#include "ScopedEnv.h"
#include "platform/win/File.h"
#include "platform/win/Kernel.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <vector>

using namespace win;
namespace fs = std::filesystem;

namespace {

// A fresh folder below the test's HOME for every test; the drive table and the fault hook
// are reset afterwards.
class FileTest : public ::testing::Test {
protected:
    // Absolute and without a slash at its end; at() adds the separator.
    std::string dir;

    // An unset or empty HOME falls back to /tmp. mkdtemp replaces the X characters inside tmpl
    // itself, so dir takes the name only after the call.
    void SetUp() override {
        const char* home = std::getenv("HOME");
        std::string tmpl = std::string(home && *home ? home : "/tmp") + "/file-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
    }

    void TearDown() override {
        // The hook goes first, so that a fault injected by a test cannot act on anything that
        // follows.
        SetFileFault({});
        ResetDriveMappings();
        // With an error code remove_all reports a failure without throwing out of the teardown.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    std::string at(const std::string& name) const { return dir + "/" + name; }

    // Replaces old contents. The temporary stream closes at the end of the statement, so the data
    // can be read by the call under test right after it.
    void write(const std::string& name, const std::string& content) const {
        std::ofstream(at(name), std::ios::binary) << content;
    }

    std::string read(const std::string& name) const {
        std::ifstream in(at(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // lstat does not follow links, so a link whose target is gone still counts as present.
    bool exists(const std::string& name) const {
        struct stat st {};
        return ::lstat(at(name).c_str(), &st) == 0;
    }
};

} // namespace

// Drive letters and share names match in any case, and both slash directions work. The slash at
// the end of "/mnt/daten/" must not appear twice in a result.
TEST_F(FileTest, PathsFromOutsideAreMappedThroughTheDriveTable) {
    SetDriveMapping("C:", "/srv/c");
    SetDriveMapping("\\\\fs\\Daten", "/mnt/daten/");
    SetDriveMapping("R:", "/");
    // A missing drive and a missing share give different errors. Paths with neither only have
    // their backslashes turned.
    struct Case {
        const char* path;
        const char* native; // nullptr: cannot be mapped
        DWORD error;
    } cases[] = {
        {"C:\\Daten\\a.txt", "/srv/c/Daten/a.txt", 0},
        {"c:/Daten/a.txt", "/srv/c/Daten/a.txt", 0},
        {"C:", "/srv/c", 0},
        {"C:\\", "/srv/c/", 0},
        {"C:Daten", "/srv/c/Daten", 0},
        {"R:\\x", "/x", 0},
        {"\\\\fs\\daten\\x\\y.ini", "/mnt/daten/x/y.ini", 0},
        {"\\\\FS\\DATEN", "/mnt/daten", 0},
        {"//fs/daten/z", "/mnt/daten/z", 0},
        {"D:\\x", nullptr, ERROR_PATH_NOT_FOUND},
        {"\\\\other\\x\\y", nullptr, ERROR_BAD_NETPATH},
        {"\\\\fs", nullptr, ERROR_BAD_NETPATH},
        {"a\\b\\c.txt", "a/b/c.txt", 0},
        {"/home/x", "/home/x", 0},
        {"\\root\\x", "/root/x", 0},
        {"", "", 0},
    };
    for (const auto& c : cases) {
        // A starting value that no row expects, so the empty path also proves that the call wrote
        // its result.
        std::string native = "unchanged";
        SetLastError(0);
        bool ok = MapPath(c.path, native);
        EXPECT_EQ(ok, c.native != nullptr) << c.path;
        if (c.native) {
            EXPECT_EQ(native, c.native) << c.path;
        } else {
            EXPECT_EQ(GetLastError(), c.error) << c.path;
            // NativePath has no return code and shows the same failure as an empty string.
            EXPECT_EQ(NativePath(c.path), "") << c.path;
        }
    }
    // An empty target takes the drive out of the table.
    SetDriveMapping("C:", "");
    std::string ignored;
    EXPECT_FALSE(MapPath("C:\\x", ignored)); // removed again
}

TEST_F(FileTest, DriveTableIsReadFromTheEnvironment) {
    ScopedEnv drive("KX_DRIVE_E", "/media/e");
    ScopedEnv shares("KX_UNC_SHARES", "\\\\srv\\a=/mnt/a;\\\\srv\\b=/mnt/b;broken");
    // The table must be reset after the variables are set, so that it is read from them afresh.
    ResetDriveMappings();
    EXPECT_EQ(NativePath("e:\\x"), "/media/e/x");
    // KX_UNC_SHARES holds share=folder entries separated by semicolons. The entry "broken" has no
    // '=', and the shares before it must still work.
    EXPECT_EQ(NativePath("\\\\srv\\a\\f"), "/mnt/a/f");
    EXPECT_EQ(NativePath("\\\\SRV\\B"), "/mnt/b");
    EXPECT_EQ(NativePath("\\\\srv\\c\\f"), "");
}

TEST_F(FileTest, FileCallsUseMappedPaths) {
    SetDriveMapping("C:", dir);
    write("a.txt", "x");
    EXPECT_NE(GetFileAttributesA("C:\\a.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(CopyFileA("C:\\a.txt", "C:\\b.txt", TRUE));
    EXPECT_EQ(read("b.txt"), "x");
    // Q: has no mapping, so the call fails before it could reach any file.
    EXPECT_EQ(GetFileAttributesA("Q:\\a.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    // Windows-1252 names reach the file system as UTF-8 and come back unchanged.
    EXPECT_TRUE(CopyFileA("C:\\a.txt",
                          "C:\\Gr\xFC\xDF"
                          "e.txt",
                          TRUE));
    EXPECT_TRUE(exists("Gr\xC3\xBC\xC3\x9F"
                       "e.txt"));
    WIN32_FIND_DATAA fd{};
    // A search pattern with a native folder works as well, and the name found is turned back into
    // Windows-1252.
    HANDLE h = FindFirstFileA((dir + "/Gr*").c_str(), &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(fd.cFileName, "Gr\xFC\xDF"
                               "e.txt");
    FindClose(h);
}

TEST_F(FileTest, AttributesFollowPermissionsAndNames) {
    write("plain.txt", "abc");
    write(".hidden", "");
    write("locked.txt", "");
    ::chmod(at("locked.txt").c_str(), 0444);
    fs::create_directory(at("sub"));
    // Read-only comes from missing write permission and hidden from the leading dot.
    // FILE_ATTRIBUTE_NORMAL stands only where no other attribute applies.
    struct Case {
        const char* name;
        DWORD attributes;
    } cases[] = {
        {"plain.txt", FILE_ATTRIBUTE_NORMAL},
        {".hidden", FILE_ATTRIBUTE_HIDDEN},
        {"locked.txt", FILE_ATTRIBUTE_READONLY},
        {"sub", FILE_ATTRIBUTE_DIRECTORY},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetFileAttributesA(at(c.name).c_str()), c.attributes) << c.name;
    EXPECT_EQ(GetFileAttributesA((dir + "\\sub").c_str()), FILE_ATTRIBUTE_DIRECTORY);

    EXPECT_EQ(GetFileAttributesA(at("missing").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // A missing file in an existing folder and a missing folder must be told apart by the error
    // code.
    EXPECT_EQ(GetFileAttributesA(at("nofolder/missing").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    ASSERT_TRUE(SetFileAttributesA(at("plain.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetFileAttributesA(at("plain.txt").c_str()), FILE_ATTRIBUTE_READONLY);
    struct stat st {};
    ::stat(at("plain.txt").c_str(), &st);
    // Setting the attribute takes the write bits away from owner, group and others alike.
    EXPECT_EQ(st.st_mode & 0222, 0u);
    ASSERT_TRUE(SetFileAttributesA(at("plain.txt").c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributesA(at("plain.txt").c_str()), FILE_ATTRIBUTE_NORMAL);
    EXPECT_FALSE(SetFileAttributesA(at("missing").c_str(), FILE_ATTRIBUTE_NORMAL));

    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExA(at("plain.txt").c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(data.nFileSizeLow, 3u);
    EXPECT_EQ(data.nFileSizeHigh, 0u);
    int64_t seconds = 0;
    long nanoseconds = 0;
    UnixFromFileTime(data.ftLastWriteTime, seconds, nanoseconds);
    // st was filled before the file was made writable again. That still holds, as changing the
    // mode leaves the modification time alone.
    EXPECT_EQ(seconds, int64_t(st.st_mtim.tv_sec));
}

TEST(File, FileTimesCountFrom1601) {
    FILETIME epoch = FileTimeFromUnix(0, 0);
    uint64_t ticks = (uint64_t(epoch.dwHighDateTime) << 32) | epoch.dwLowDateTime;
    // The 11644473600 seconds between 1601 and 1970, in steps of 100 ns.
    EXPECT_EQ(ticks, 116444736000000000ull);
    // 123456700 is a multiple of 100, so it comes back exactly; smaller digits would be lost in
    // the 100 ns steps.
    FILETIME t = FileTimeFromUnix(1300000000, 123456700);
    int64_t s = 0;
    long ns = 0;
    UnixFromFileTime(t, s, ns);
    EXPECT_EQ(s, 1300000000);
    EXPECT_EQ(ns, 123456700);
}

// A result below the buffer size is the length without the terminator. A larger one is the size to
// allocate, and nothing has been written.
TEST(File, BufferRuleOfThePathCalls) {
    char buffer[4];
    EXPECT_EQ(CopyToBuffer("abc", buffer, 4), 3u);
    EXPECT_STREQ(buffer, "abc");
    // Copies the terminator too, so that the untouched buffer can be compared as a string.
    std::memcpy(buffer, "zzz", 4);
    EXPECT_EQ(CopyToBuffer("abcd", buffer, 4), 5u); // needed size with terminator
    EXPECT_STREQ(buffer, "zzz");                    // untouched
    EXPECT_EQ(CopyToBuffer("abc", nullptr, 0), 4u);
}

TEST_F(FileTest, DeleteFileRemovesFilesOnly) {
    write("a.txt", "x");
    fs::create_directory(at("sub"));
    EXPECT_TRUE(DeleteFileA(at("a.txt").c_str()));
    EXPECT_FALSE(exists("a.txt"));
    EXPECT_FALSE(DeleteFileA(at("a.txt").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // A folder is refused with a code other than that for a missing file, and it stays where it
    // is.
    EXPECT_FALSE(DeleteFileA(at("sub").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(exists("sub"));

    // A refused permission, injected because the tests run as root.
    write("b.txt", "x");
    // The hook sees the name of each call and returns an errno value to make it fail, or 0 to let
    // it go on. EACCES must come out as ERROR_ACCESS_DENIED.
    SetFileFault([](std::string_view call, const std::string&) { return call == "DeleteFileA" ? EACCES : 0; });
    EXPECT_FALSE(DeleteFileA(at("b.txt").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(exists("b.txt"));
}

TEST_F(FileTest, MoveFileReplacesOnlyWhenAsked) {
    write("a.txt", "A");
    write("b.txt", "B");
    fs::create_directory(at("sub"));
    // Without the replace flag an existing target stops the move, and both files must keep their
    // contents.
    EXPECT_FALSE(MoveFileA(at("a.txt").c_str(), at("b.txt").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(read("a.txt"), "A");
    EXPECT_EQ(read("b.txt"), "B");

    EXPECT_TRUE(MoveFileExA(at("a.txt").c_str(), at("b.txt").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_FALSE(exists("a.txt"));
    EXPECT_EQ(read("b.txt"), "A");

    // The replace flag covers files only; a folder as target is still refused.
    EXPECT_FALSE(MoveFileExA(at("b.txt").c_str(), at("sub").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(MoveFileA(at("missing").c_str(), at("c.txt").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(MoveFileA(at("b.txt").c_str(), at("nofolder/c.txt").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_TRUE(MoveFileA(at("sub").c_str(), at("sub2").c_str())); // folders move too
    EXPECT_TRUE(exists("sub2"));
    // Delayed moves are refused openly, so that a caller does not count on one that would not take
    // place.
    EXPECT_FALSE(MoveFileExA(at("b.txt").c_str(), at("c.txt").c_str(), MOVEFILE_DELAY_UNTIL_REBOOT));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}

TEST_F(FileTest, MoveAcrossFileSystemsCopiesOnlyWhenAllowed) {
    std::string other = "/dev/shm/kxmove-XXXXXX";
    struct stat a {
    }, b{};
    // The order matters: mkdtemp comes last and so makes a folder only when /dev/shm really is
    // another device.
    if (::stat("/dev/shm", &b) != 0 || ::stat(dir.c_str(), &a) != 0 || a.st_dev == b.st_dev ||
        ::mkdtemp(other.data()) == nullptr)
        GTEST_SKIP() << "no second file system to move to";
    write("a.txt", "payload");
    std::string target = other + "/a.txt";
    // With flags 0 a move between devices is refused. MoveFileA below does the same move by
    // copying the contents and removing the source.
    EXPECT_FALSE(MoveFileExA(at("a.txt").c_str(), target.c_str(), 0));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SAME_DEVICE);
    EXPECT_TRUE(exists("a.txt"));
    EXPECT_TRUE(MoveFileA(at("a.txt").c_str(), target.c_str()));
    EXPECT_FALSE(exists("a.txt"));
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "payload");
    // This folder lies outside dir, so the fixture would not remove it.
    fs::remove_all(other);
}

TEST_F(FileTest, CopyFileKeepsModeAndTimeAndNeverHalfWritesTheTarget) {
    write("a.txt", std::string(200000, 'q'));
    ::chmod(at("a.txt").c_str(), 0640);
    // The first entry is the access time, the second the modification time, which is the one
    // compared below.
    timespec times[2] = {{1000000000, 0}, {1200000000, 500}};
    ::utimensat(AT_FDCWD, at("a.txt").c_str(), times, 0);
    write("b.txt", "old");

    // TRUE forbids overwriting; the old contents must survive the refusal.
    EXPECT_FALSE(CopyFileA(at("a.txt").c_str(), at("b.txt").c_str(), TRUE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_EQ(read("b.txt"), "old");

    ASSERT_TRUE(CopyFileA(at("a.txt").c_str(), at("b.txt").c_str(), FALSE));
    EXPECT_EQ(read("b.txt"), std::string(200000, 'q'));
    struct stat st {};
    ::stat(at("b.txt").c_str(), &st);
    // The target takes over the source's mode 0640, whatever mode it had before.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1200000000);

    EXPECT_TRUE(CopyFileA(at("a.txt").c_str(), at("c.txt").c_str(), TRUE));
    // Onto itself: refused, and the file keeps its contents.
    EXPECT_FALSE(CopyFileA(at("a.txt").c_str(), at("a.txt").c_str(), FALSE));
    // Opening the target for writing would empty the source here, hence the refusal and the size
    // check that follows.
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(read("a.txt").size(), 200000u);

    fs::create_directory(at("sub"));
    // A folder is refused both as source and as target.
    EXPECT_FALSE(CopyFileA(at("sub").c_str(), at("d.txt").c_str(), FALSE));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(CopyFileA(at("a.txt").c_str(), at("sub").c_str(), FALSE));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(CopyFileA(at("missing").c_str(), at("d.txt").c_str(), FALSE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(CopyFileA(at("a.txt").c_str(), at("nofolder/d.txt").c_str(), FALSE));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    // Nothing but the real files is left in the folder.
    std::set<std::string> names;
    // A temporary file left by any copy above, refused or not, would show up here, and so would a
    // "d.txt" from the failed ones.
    for (const auto& e : fs::directory_iterator(dir))
        names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"a.txt", "b.txt", "c.txt", "sub"}));
}

TEST_F(FileTest, CreateAndRemoveFolders) {
    EXPECT_TRUE(CreateDirectoryA(at("new").c_str(), nullptr));
    EXPECT_FALSE(CreateDirectoryA(at("new").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // Only the last folder of a path is created; missing parents are an error.
    EXPECT_FALSE(CreateDirectoryA(at("a/b/c").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    write("new/f.txt", "x");
    // A folder with contents stays, so nothing is removed along with it.
    EXPECT_FALSE(RemoveDirectoryA(at("new").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
    EXPECT_FALSE(RemoveDirectoryA(at("new/f.txt").c_str()));
    // A file in place of a folder has its own code, different from a missing name.
    EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
    ::unlink(at("new/f.txt").c_str());
    EXPECT_TRUE(RemoveDirectoryA(at("new").c_str()));
    EXPECT_FALSE(RemoveDirectoryA(at("new").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    SetFileFault([](std::string_view call, const std::string&) { return call == "CreateDirectoryA" ? EACCES : 0; });
    EXPECT_FALSE(CreateDirectoryA(at("denied").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // The injected fault must stop the call before it creates anything.
    EXPECT_FALSE(exists("denied"));
}

TEST(File, PatternsFollowTheWindowsRules) {
    // Three rules differ from shell patterns. "*.*" also matches names without a dot, and "*."
    // matches only those. A '?' at the end of the name or before the dot may match nothing, so
    // "a?" fits "a" and "a?.txt" fits "a.txt", yet "?.txt" does not fit "ab.txt".
    struct Case {
        const char* name;
        const char* pattern;
        bool matches;
    } cases[] = {
        {"a.txt", "*.txt", true},
        {"A.TXT", "*.txt", true},
        {"a.txt", "*.*", true},
        {"abc", "*.*", true},
        {"abc", "*", true},
        {"abc", "*.", true},
        {"a.b", "*.", false},
        {"a.txt", "?.txt", true},
        {"ab.txt", "?.txt", false},
        {"a", "a?", true},
        {"ab", "a?", true},
        {"abc", "a?", false},
        {"a.txt", "a?.txt", true},
        {"Data.ini", "data.INI", true},
        {"x.tar.gz", "*.gz", true},
        {"x.tar.gz", "*.tar", false},
        {"\xE4.txt", "\xC4*", true},
        {"log1.txt", "log*.txt", true},
        {"log.txt.bak", "*.txt", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesFilePattern(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
}

TEST_F(FileTest, FindListsMatchingEntriesInNameOrder) {
    write("b.txt", "bb");
    write("A.txt", "a");
    write("c.log", "");
    fs::create_directory(at("sub"));

    // Collects the names a pattern finds, or none if the search cannot start. It also checks that
    // the search ends with ERROR_NO_MORE_FILES, which tells the normal end from a failure.
    auto list = [](const std::string& pattern) {
        std::vector<std::string> names;
        WIN32_FIND_DATAA fd{};
        HANDLE h = FindFirstFileA(pattern.c_str(), &fd);
        if (h == INVALID_HANDLE_VALUE)
            return names;
        // The first entry already came with FindFirstFileA, so the body runs before the next one
        // is fetched.
        do
            names.push_back(fd.cFileName);
        while (FindNextFileA(h, &fd));
        EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
        EXPECT_TRUE(FindClose(h));
        return names;
    };
    // b.txt was written before A.txt, so the result shows that entries are sorted and not given in
    // the order of creation.
    EXPECT_EQ(list(dir + "/*.txt"), (std::vector<std::string>{"A.txt", "b.txt"}));
    EXPECT_EQ(list(dir + "\\*.TXT"), (std::vector<std::string>{"A.txt", "b.txt"}));
    // "*" also returns the two dot entries, which callers that walk folders must skip.
    EXPECT_EQ(list(dir + "/*"), (std::vector<std::string>{".", "..", "A.txt", "b.txt", "c.log", "sub"}));
    EXPECT_EQ(list(dir + "/c.log"), (std::vector<std::string>{"c.log"}));

    WIN32_FIND_DATAA fd{};
    HANDLE h = FindFirstFileA(at("s*").c_str(), &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(fd.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_TRUE(FindClose(h));
    // Once closed, the handle is refused by a second close and by FindNextFileA.
    EXPECT_FALSE(FindClose(h));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(FindNextFileA(h, &fd));

    h = FindFirstFileA(at("b.*").c_str(), &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(fd.nFileSizeLow, 2u);
    EXPECT_EQ(fd.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
    FindClose(h);

    EXPECT_EQ(FindFirstFileA(at("*.doc").c_str(), &fd), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(FindFirstFileA(at("missing.doc").c_str(), &fd), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // No match in an existing folder gives ERROR_FILE_NOT_FOUND; only a missing folder gives
    // ERROR_PATH_NOT_FOUND.
    EXPECT_EQ(FindFirstFileA(at("nofolder/*").c_str(), &fd), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(FileTest, TempPathIsAPrivateFolderOfTheUser) {
    std::string base = dir + "/cache";
    ScopedEnv tempDir("KX_TEMP_DIR", nullptr);
    ScopedEnv cache("XDG_CACHE_HOME", base.c_str());
    // Nothing has made this folder yet, so the stat below also proves that TempPath creates it,
    // with access for the user alone.
    std::string path = TempPath();
    EXPECT_EQ(path, base + "/velanti/tmp/");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());

    char buffer[512];
    EXPECT_EQ(GetTempPathA(sizeof(buffer), buffer), path.size());
    EXPECT_EQ(std::string(buffer), path);
    // A buffer of 3 is too small, so the size including the terminator comes back.
    EXPECT_EQ(GetTempPathA(3, buffer), path.size() + 1);

    // An existing folder that others could read is made private.
    fs::create_directory(at("open"));
    ::chmod(at("open").c_str(), 0777);
    {
        // KX_TEMP_DIR now names the folder directly, ahead of the cache folder. The inner scopes
        // let each such setting end before the next one starts.
        ScopedEnv own("KX_TEMP_DIR", at("open").c_str());
        EXPECT_EQ(TempPath(), at("open") + "/");
        ::stat(at("open").c_str(), &st);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    // A symbolic link (someone else's planted folder) is never used.
    fs::create_directory(at("elsewhere"));
    fs::create_directory_symlink(at("elsewhere"), at("link"));
    {
        ScopedEnv link("KX_TEMP_DIR", at("link").c_str());
        // A refused folder gives an empty path and no fallback; GetTempPathA reports the same case
        // as 0.
        EXPECT_EQ(TempPath(), "");
        EXPECT_EQ(GetTempPathA(sizeof(buffer), buffer), 0u);
    }
    // Nor a folder owned by another user.
    if (::geteuid() == 0) {
        // Giving a folder to another owner takes root rights, so this part runs only then.
        fs::create_directory(at("foreign"));
        ASSERT_EQ(::chown(at("foreign").c_str(), 65534, 65534), 0);
        ScopedEnv foreign("KX_TEMP_DIR", at("foreign").c_str());
        EXPECT_EQ(TempPath(), "");
    }
}

TEST_F(FileTest, TempFileNamesAreUniqueAndCreatedAsOurs) {
    char name[MAX_PATH];
    std::set<std::string> names;
    for (int i = 0; i < 20; ++i) {
        // The number 0 asks the call to find a free name and to create the file, which keeps later
        // calls from choosing the same name.
        UINT n = GetTempFileNameA(dir.c_str(), "kxtest", 0, name);
        ASSERT_NE(n, 0u);
        std::string s = name;
        EXPECT_EQ(s.rfind(dir + "/kxt", 0), 0u) << s; // three prefix characters
        EXPECT_EQ(s.substr(s.size() - 4), ".TMP");
        struct stat st {};
        ASSERT_EQ(::stat(name, &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(st.st_size, 0);
        names.insert(s);
    }
    EXPECT_EQ(names.size(), 20u);

    // A given number is returned as it is and written in hexadecimal: "ab" and 0x12AB form
    // ab12AB.TMP.
    EXPECT_EQ(GetTempFileNameA(dir.c_str(), "ab", 0x12AB, name), 0x12ABu);
    EXPECT_EQ(std::string(name), dir + "/ab12AB.TMP");
    EXPECT_FALSE(exists("ab12AB.TMP")); // a given number only forms the name

    // The folder name alone has 250 characters, so together with dir the path passes MAX_PATH.
    // That is reported before the missing folder is.
    std::string deep = dir + "/" + std::string(250, 'd');
    EXPECT_EQ(GetTempFileNameA(deep.c_str(), "x", 0, name), 0u);
    EXPECT_EQ(GetLastError(), ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(GetTempFileNameA((dir + "/missing").c_str(), "x", 0, name), 0u);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(FileTest, FullPathNamesAreAbsoluteAndNormalised) {
    // The working directory belongs to the whole process. It is put back at the end, before the
    // fixture deletes the folder that the test moved into.
    std::string cwd = fs::current_path().string();
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    SetDriveMapping("C:", "/srv/c");
    // ".." at the root stays at the root, so "/x/../../y" gives "/y". A path that ends in a slash
    // has no file part.
    struct Case {
        const char* path;
        std::string full;
        const char* filePart;
    } cases[] = {
        {"a.txt", dir + "/a.txt", "a.txt"},
        {"sub\\..\\b.txt", dir + "/b.txt", "b.txt"},
        {"./x/./y/", dir + "/x/y/", nullptr},
        {"/x/../../y", "/y", "y"},
        {"C:\\Daten\\..\\x.ini", "/srv/c/x.ini", "x.ini"},
        {"/", "/", nullptr},
    };
    for (const auto& c : cases) {
        char buffer[1024];
        // A pointer that is not null to begin with, so a null afterwards proves that the call
        // wrote it.
        LPSTR part = reinterpret_cast<LPSTR>(1);
        DWORD n = GetFullPathNameA(c.path, sizeof(buffer), buffer, &part);
        EXPECT_EQ(std::string(buffer), c.full) << c.path;
        EXPECT_EQ(n, c.full.size()) << c.path;
        if (c.filePart) {
            ASSERT_NE(part, nullptr) << c.path;
            // The file part points into the same buffer, at the name behind the last slash.
            EXPECT_STREQ(part, c.filePart) << c.path;
        } else {
            EXPECT_EQ(part, nullptr) << c.path;
        }
    }
    char small[4];
    // The size needed is dir plus the slash, the five characters of "a.txt" and the terminator,
    // thus seven more.
    EXPECT_EQ(GetFullPathNameA("a.txt", sizeof(small), small, nullptr), dir.size() + 7);
    // An empty path is an error and has no full form.
    EXPECT_EQ(GetFullPathNameA("", sizeof(small), small, nullptr), 0u);

    char current[1024];
    EXPECT_EQ(GetCurrentDirectoryA(sizeof(current), current), dir.size());
    EXPECT_EQ(std::string(current), dir);
    EXPECT_EQ(::chdir(cwd.c_str()), 0);
}

TEST_F(FileTest, ShortPathNameIsTheCanonicalPathOfAnExistingFile) {
    write("real.txt", "");
    fs::create_symlink(at("real.txt"), at("alias.txt"));
    char buffer[1024];
    // The expected path is resolved too, because the folder above the test may itself be reached
    // through a link.
    std::string canonical = fs::canonical(at("real.txt")).string();
    // The link's target is returned, not the link. A missing file fails, since there is nothing to
    // resolve.
    EXPECT_EQ(GetShortPathNameA(at("alias.txt").c_str(), buffer, sizeof(buffer)), canonical.size());
    EXPECT_EQ(std::string(buffer), canonical);
    EXPECT_EQ(GetShortPathNameA(at("missing").c_str(), buffer, sizeof(buffer)), 0u);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(FileTest, DriveTypes) {
    // The kind of drive is worked out from a file system type and a path, so no such drive has to
    // be mounted. The path can decide: 0xEF53 is fixed below /home but removable below /media.
    struct Case {
        int64_t type;
        const char* path;
        UINT drive;
    } cases[] = {
        {0x6969, "/mnt/nfs", DRIVE_REMOTE},          {0xFF534D42, "/mnt/smb", DRIVE_REMOTE},
        {0xFE534D42, "/mnt/smb2", DRIVE_REMOTE},     {0x9660, "/media/cd", DRIVE_CDROM},
        {0x01021994, "/tmp", DRIVE_RAMDISK},         {0xEF53, "/home", DRIVE_FIXED},
        {0xEF53, "/media/stick/x", DRIVE_REMOVABLE}, {0x4d44, "/run/media/u/usb", DRIVE_REMOVABLE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DriveTypeOfFileSystem(c.type, c.path), c.drive) << c.path;

    struct statfs sf {};
    ASSERT_EQ(::statfs(dir.c_str(), &sf), 0);
    // What the machine really has under the test folder serves as the expected value, since it
    // differs from one system to another.
    UINT here = DriveTypeOfFileSystem(int64_t(sf.f_type), dir);
    EXPECT_EQ(GetDriveTypeA(dir.c_str()), here);
    EXPECT_EQ(GetDriveTypeA((dir + "/not/yet/there.fdb").c_str()), here); // the nearest folder decides
    SetDriveMapping("K:", dir);
    EXPECT_EQ(GetDriveTypeA("K:\\"), here);
    EXPECT_EQ(GetDriveTypeA("Q:\\"), DRIVE_NO_ROOT_DIR);
    SetDriveMapping("\\\\server\\db", dir);
    // A path written as a share counts as remote even though its mapping leads to a local folder.
    EXPECT_EQ(GetDriveTypeA("\\\\server\\db\\data.fdb"), DRIVE_REMOTE);
    EXPECT_EQ(GetDriveTypeA("\\\\server\\other\\data.fdb"), DRIVE_NO_ROOT_DIR);
    SetDriveMapping("\\\\server\\gone", dir + "/gone");
    // The share is mapped, but its folder does not exist, so it is treated like an unknown one.
    EXPECT_EQ(GetDriveTypeA("\\\\server\\gone\\data.fdb"), DRIVE_NO_ROOT_DIR);
}

TEST_F(FileTest, FixedNamesAreFoundIgnoringCase) {
    fs::create_directory(dir + "/one");
    fs::create_directory(dir + "/two");
    fs::create_directory(dir + "/none");
    std::ofstream(dir + "/one/DATA.INI") << "x";
    // Three spellings side by side, which needs a file system that tells upper and lower case
    // apart.
    std::ofstream(dir + "/two/data.ini") << "x";
    std::ofstream(dir + "/two/Data.INI") << "x";
    std::ofstream(dir + "/two/Data.ini") << "x";
    std::ofstream(dir + "/none/Data.ini.bak") << "x";
    fs::create_directory(dir + "/umlaut");
    std::ofstream(dir + "/umlaut/\xC3\x84nderung.ini") << "x"; // UTF-8 on disk
    // Only a single match under another spelling replaces the name asked for. With several, as for
    // "DATA.ini" in "two", choosing one would be arbitrary, so the name comes back as given.
    struct Case {
        std::string asked, found;
    } cases[] = {
        {dir + "/one/Data.ini", dir + "/one/DATA.INI"},          // the one entry that matches
        {dir + "/two/Data.ini", dir + "/two/Data.ini"},          // the exact name first
        {dir + "/two/DATA.ini", dir + "/two/DATA.ini"},          // several match: unchanged
        {dir + "/none/Data.ini", dir + "/none/Data.ini"},        // none matches: unchanged
        {dir + "/missing/Data.ini", dir + "/missing/Data.ini"},  // no folder: unchanged
        {dir + "\\one\\data.ini", dir + "/one/DATA.INI"},        // backslashes are delimiters
        {dir + "/umlaut/\xE4NDERUNG.INI", dir + "/umlaut/\xC4nderung.ini"}, // Windows-1252 case
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindFileIgnoringCase(c.asked), c.found) << c.asked;
}
