// The file unit on the real file system and registry: folders, temporary folders, copying
// and deleting, unique names, drive types, special folders and content types.
#include "Runtime/kxFileCtrl.h"
#include "test_kxFileSupport.h"

#include "platform/win/Shell.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <thread>

using namespace kxfiletest;

namespace {

class kxFileCtrlFiles : public FileTest {
protected:
    // Gives the full native name of something inside the test's folder, as plain text for the
    // functions under test.
    std::string P(const std::string& relative) const { return (FDir / relative).string(); }

    // Runs the body with the current folder moved into the test's folder.
    template <class F> void InTestFolder(F body) {
        char old[PATH_MAX];
        ASSERT_NE(::getcwd(old, sizeof(old)), nullptr);
        ASSERT_EQ(::chdir(FDir.c_str()), 0);
        body();
        // The current folder belongs to the whole process, so it has to be put back for later
        // tests. A failed ASSERT inside the body only leaves the body, and this line still runs.
        ASSERT_EQ(::chdir(old), 0);
    }
};

// Follows links, so for a link it reports the mode of the target. The mask drops the file type and
// keeps the permission bits. If stat fails, the zeroed struct gives 0, which matches none of the
// modes expected here.
mode_t ModeOf(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
}

} // namespace

TEST_F(kxFileCtrlFiles, TemporaryFolderIsPrivateAndNeverTheRoot) {
    EXPECT_EQ(GetTmpPath(), P("tmp") + "/");
    EXPECT_EQ(GetTmpDir(), P("tmp"));
    // 0700 gives access to the owner alone.
    EXPECT_EQ(ModeOf(FDir / "tmp"), 0700u);
    // Without a private temporary folder there is none: not "/".
    win::SetFileFault([](std::string_view call, const std::string&) { return call == "GetTempPathA" ? EACCES : 0; });
    EXPECT_EQ(GetTmpPath(), "");
    EXPECT_EQ(GetTmpDir(), "");
}

TEST_F(kxFileCtrlFiles, CachedFoldersStayAsTheyWereAtFirstUse) {
    // Compared with its own first answer and not with a fixed path, because an earlier test in the
    // same process may already have filled the cache.
    const std::string first = ApplicationTempPath();
    FEnv.Set("KX_TEMP_DIR", P("other"));
    EXPECT_EQ(ApplicationTempPath(), first);
    // GetTmpPath is not cached and follows the changed variable at once.
    EXPECT_EQ(GetTmpPath(), P("other") + "/");

    // On Linux this link leads to the running program, which gives the expected folder without
    // relying on how the test was started.
    const fs::path program = fs::canonical("/proc/self/exe");
    EXPECT_EQ(ApplicationDir(), program.parent_path().string());
    EXPECT_EQ(ApplicationPath(), program.parent_path().string() + "/");
}

TEST_F(kxFileCtrlFiles, FolderTests) {
    WriteFile(FDir / "file", "x");
    fs::create_directories(FDir / "folder");
    FEnv.Set("KXFILE_BASE", FDir.string());
    EXPECT_FALSE(DirExists(""));
    EXPECT_FALSE(DirExists(P("file")));
    EXPECT_FALSE(DirExists(P("missing")));
    EXPECT_TRUE(DirExists(P("folder")));
    EXPECT_TRUE(DirExists(P("folder") + "/"));
    // DirExists takes the percent signs as part of the name; only DirExistsEx expands the variable
    // first.
    EXPECT_FALSE(DirExists("%KXFILE_BASE%/folder"));
    EXPECT_TRUE(DirExistsEx("%KXFILE_BASE%/folder"));
    EXPECT_FALSE(DirExistsEx(""));
}

TEST_F(kxFileCtrlFiles, ForceDirCreatesNestedFolders) {
    FEnv.Set("KXFILE_BASE", FDir.string());
    EXPECT_EQ(ForceDir(P("a/b/c")), P("a/b/c"));
    EXPECT_TRUE(fs::is_directory(FDir / "a/b/c"));
    // ForceDir drops a closing slash and ForcePath adds one, whichever way the name was given.
    EXPECT_EQ(ForceDir(P("a/b") + "/"), P("a/b"));
    EXPECT_EQ(ForcePath(P("a/b/c")), P("a/b/c") + "/");
    EXPECT_EQ(ForceDir("%KXFILE_BASE%/x/y"), P("x/y"));
    EXPECT_TRUE(fs::is_directory(FDir / "x/y"));
    // The folder made is the valid form of the name.
    EXPECT_EQ(ForceDir(P("we*ird?/x")), P("we ird /x"));
    EXPECT_TRUE(fs::is_directory(FDir / "we ird /x"));
    // The root already exists and is its own result; its slash is not dropped, as that would leave
    // an empty text, which means failure.
    EXPECT_EQ(ForceDir("/"), "/");
    EXPECT_TRUE(DoForceDir("/"));
    EXPECT_FALSE(DoForceDir(""));
}

TEST_F(kxFileCtrlFiles, ForceDirReportsFailureAsEmpty) {
    WriteFile(FDir / "file", "x");
    // A plain file stands where a folder is needed, so nothing can be made below it.
    EXPECT_EQ(ForceDir(P("file/sub")), "");
    EXPECT_EQ(ForcePath(P("file/sub")), "");
    // No folder is mapped to R:, so the drive does not exist for the test.
    EXPECT_EQ(ForceDir("R:\\unmapped\\x"), "");
    EXPECT_EQ(ForceDir(""), "");
}

TEST_F(kxFileCtrlFiles, ForceDirOnDrivesAndShortRelativeNames) {
    fs::create_directories(FDir / "q");
    // The drive leads to a native folder: the results keep the drive spelling while the folders
    // appear below "q".
    win::SetDriveMapping("Q:", P("q"));
    EXPECT_EQ(ForceDir("Q:\\Daten\\Log"), "Q:\\Daten\\Log");
    EXPECT_TRUE(fs::is_directory(FDir / "q/Daten/Log"));
    // A name of two characters is a folder like any other, not taken for a drive.
    InTestFolder([&] {
        EXPECT_EQ(ForceDir("ab"), "ab");
        EXPECT_EQ(ForceDir("./rel/x"), "./rel/x");
    });
    EXPECT_TRUE(fs::is_directory(FDir / "ab"));
    EXPECT_TRUE(fs::is_directory(FDir / "rel/x"));
}

TEST_F(kxFileCtrlFiles, AFolderMadeByAnotherProcessMeanwhileCountsAsMade) {
    const std::string target = P("logs/today");
    // The other process wins the race just before our CreateDirectory.
    win::SetFileFault([&](std::string_view call, const std::string& native) {
        // Matches only the last folder, so "logs" is made the normal way first. The hook then
        // makes "today" itself and reports EEXIST, just as a lost race would look to the caller.
        if (call == "CreateDirectoryA" && native == target) {
            ::mkdir(native.c_str(), 0755);
            return EEXIST;
        }
        return 0;
    });
    EXPECT_EQ(ForceDir(target), target);
    // Removes the hook so that the threads below meet the real calls.
    win::SetFileFault({});

    // And for real: threads making the same trees at the same time all succeed.
    std::atomic<int> failures{0};
    // Four threads build the same 50 trees in the same order, which makes them collide on every
    // level. All 200 calls have to return a name.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i)
                if (ForceDir(P("race/" + std::to_string(i) + "/a/b/c")).empty())
                    ++failures;
        });
    // The threads use local variables by reference, so they must end before the count is read and
    // the test returns.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST_F(kxFileCtrlFiles, CopyFileModes) {
    WriteFile(FDir / "src", "new");
    WriteFile(FDir / "dst", "old");
    // Only mode 1 replaces an existing file. Modes 0 and 2 both refuse and leave the old content
    // as it was, and mode 0 still copies to a name that is free.
    EXPECT_FALSE(CopyFile(P("src"), P("dst"), 0));
    EXPECT_FALSE(CopyFile(P("src"), P("dst"), 2));
    EXPECT_EQ(ReadFile(FDir / "dst"), "old");
    EXPECT_TRUE(CopyFile(P("src"), P("dst"), 1));
    EXPECT_EQ(ReadFile(FDir / "dst"), "new");
    EXPECT_TRUE(CopyFile(P("src"), P("fresh"), 0));
    EXPECT_EQ(ReadFile(FDir / "fresh"), "new");
    EXPECT_FALSE(CopyFile(P("missing"), P("other"), 1));
}

TEST_F(kxFileCtrlFiles, DeleteFileClearsAttributesAndTriesOnceMore) {
    WriteFile(FDir / "plain", "x");
    EXPECT_TRUE(DeleteFile(P("plain")));
    EXPECT_FALSE(fs::exists(FDir / "plain"));
    // The file is already gone, and deleting a missing file reports failure.
    EXPECT_FALSE(DeleteFile(P("plain")));

    // A read-only file whose first deletion is refused, as Windows refuses one.
    WriteFile(FDir / "readonly", "x");
    ::chmod((FDir / "readonly").c_str(), 0444);
    int deletes = 0, attributes = 0;
    // On POSIX systems the mode of the folder decides about deletion, not that of the file, so the
    // refusal has to be staged. The first deletion fails, the attributes are cleared once, and the
    // second deletion goes through: two deletions, one change of attributes.
    win::SetFileFault([&](std::string_view call, const std::string&) {
        if (call == "SetFileAttributesA")
            ++attributes;
        if (call == "DeleteFileA" && ++deletes == 1)
            return EACCES;
        return 0;
    });
    EXPECT_TRUE(DeleteFile(P("readonly")));
    EXPECT_EQ(deletes, 2);
    EXPECT_EQ(attributes, 1);
    EXPECT_FALSE(fs::exists(FDir / "readonly"));
}

TEST_F(kxFileCtrlFiles, DeletingALinkNeverChangesTheFileItPointsTo) {
    WriteFile(FDir / "target", "secret");
    ::chmod((FDir / "target").c_str(), 0444);
    fs::create_symlink(FDir / "target", FDir / "link");
    // Every deletion is refused, which leads into the step that clears attributes. Changing the
    // mode through a link would reach its target, so the target must still be 0444 afterwards.
    win::SetFileFault([](std::string_view call, const std::string&) { return call == "DeleteFileA" ? EACCES : 0; });
    EXPECT_FALSE(DeleteFile(P("link")));
    EXPECT_EQ(ModeOf(FDir / "target"), 0444u);
}

TEST_F(kxFileCtrlFiles, UniqueNamesOnDisk) {
    const std::string folder = P("out/sub");
    // The folder is made; a free name is the name itself.
    EXPECT_EQ(GetUniqueFilename(folder + "/a.txt", "[]"), folder + "/a.txt");
    EXPECT_TRUE(fs::is_directory(folder));
    WriteFile(folder + "/a.txt", "x");
    int32_t counter = 0;
    EXPECT_EQ(GetUniqueFilename(folder + "/a.txt", "[]", counter), folder + "/a[1].txt");
    EXPECT_EQ(counter, 1);
    // A link that points nowhere and a folder take their names too.
    fs::create_symlink(FDir / "nowhere", folder + "/a[1].txt");
    fs::create_directory(folder + "/a[2].txt");
    // "a.txt" is a file, "a[1].txt" a link and "a[2].txt" a folder, so the first free counter is
    // 3.
    EXPECT_EQ(GetUniqueFilename(folder + "/a.txt", "[]", counter), folder + "/a[3].txt");
    // The name part is made valid, the folder is kept.
    EXPECT_EQ(GetUniqueFilename(folder + "/b?c.txt", "_"), folder + "/b c.txt");
    InTestFolder([&] {
        WriteFile(FDir / "plain.txt", "x");
        // A name without a folder is looked up in the current folder and comes back without one.
        EXPECT_EQ(GetUniqueFilename("plain.txt", "_"), "plain_1.txt");
    });
}

TEST_F(kxFileCtrlFiles, UniqueNamesNeedTheirFolder) {
    WriteFile(FDir / "file", "x");
    // The folder cannot be made below a plain file, so there is no name to give and the result is
    // empty.
    EXPECT_EQ(GetUniqueFilename(P("file/sub/a.txt"), "[]"), "");
}

TEST_F(kxFileCtrlFiles, ExistingFilesCompareByIdentity) {
    WriteFile(FDir / "a.txt", "1");
    // Needs a file system that tells case apart; otherwise this would overwrite the first file
    // instead of making a second.
    WriteFile(FDir / "A.txt", "2");
    fs::create_directories(FDir / "sub");
    fs::create_symlink(FDir / "a.txt", FDir / "link.txt");
    // Both files exist, so their identity decides, although the names differ only in case.
    EXPECT_FALSE(SameFileName(P("a.txt"), P("A.txt")));
    EXPECT_TRUE(SameFileName(P("a.txt"), P("sub/../a.txt")));
    EXPECT_TRUE(SameFileName(P("link.txt"), P("a.txt")));
    // One of them missing: the names decide.
    EXPECT_TRUE(SameFileName(P("a.txt"), P("A.TXT")));
    EXPECT_TRUE(SameFileName(P("missing"), P("MISSING")));
}

TEST_F(kxFileCtrlFiles, DriveTypesOfDrivesSharesAndNativePaths) {
    // The type depends on the disk the test runs on, so it is read once and used as the expected
    // value. It must differ from DRIVE_NO_ROOT_DIR, or the mapped drive could not be told from the
    // unmapped R:.
    const win::UINT here = win::GetDriveTypeA(FDir.c_str());
    ASSERT_NE(here, win::DRIVE_NO_ROOT_DIR);
    win::SetDriveMapping("Q:", FDir.string());
    win::SetDriveMapping("\\\\srv\\share", FDir.string());
    EXPECT_EQ(GetDriveType("Q:\\Daten\\a.txt"), here);
    EXPECT_EQ(GetDriveType("q:"), here);
    EXPECT_EQ(GetDriveType("R:\\a.txt"), win::DRIVE_NO_ROOT_DIR);
    // A share counts as remote by the form of its name, although it is mapped to the same folder
    // as Q:.
    EXPECT_EQ(GetDriveType("\\\\srv\\share\\dir\\a.txt"), win::DRIVE_REMOTE);
    // A native path need not exist; a missing folder still gets the type of the disk it would lie
    // on.
    EXPECT_EQ(GetDriveType(P("missing/a.txt")), here);
}

TEST_F(kxFileCtrlFiles, ShellFoldersByReleaseFromTheShellOrTheRegistry) {
    WriteFile(FHome / ".config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
                                                "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    // Only "Dokumente" is made, while "Bilder" stays missing. That separates the two sources: the
    // shell gives nothing for a missing folder, the registry still gives its path.
    fs::create_directories(FHome / "Dokumente");
    StartRegistry();
    const std::string docs = (FHome / "Dokumente").string();
    const std::string pictures = (FHome / "Bilder").string();
    const std::string common = win::SpecialFolderPath(win::CSIDL_COMMON_APPDATA);
    // Row 23 expects this path on the older release, and an empty one would make both columns of
    // that row equal.
    ASSERT_FALSE(common.empty());

    struct Case {
        uint8_t Index;
        std::string Win7;
        std::string WinXP;
    } cases[] = {
        {8, docs, docs},   // Personal
        {9, "", pictures}, // My Pictures: the shell gives only existing folders
        {7, "", ""},       // Network: no folder here, and no value name
        {2, "/usr/share", "/usr/share"},
        {15, "/opt", "/opt"},
        {23, "", common}, // Common AppData, not made yet
        {35, "", ""},     // no such index
    };
    // The index is shown as an int because a uint8_t would be printed as a character.
    for (const auto& c : cases)
        EXPECT_EQ(GetShellFolder(c.Index), c.Win7) << int(c.Index);
    EXPECT_EQ(GetShellPath(8), docs + "/");
    // An empty folder stays empty and gets no slash, which would turn it into the root.
    EXPECT_EQ(GetShellPath(9), "");
    // The desktop is made when it is missing.
    EXPECT_EQ(GetShellFolder(4), (FHome / "Desktop").string());
    EXPECT_TRUE(fs::is_directory(FHome / "Desktop"));

    // The same table is run again as Windows XP, this time against the second column.
    SetRelease(5, 1, 2600);
    for (const auto& c : cases)
        EXPECT_EQ(GetShellFolder(c.Index), c.WinXP) << int(c.Index);
}

TEST_F(kxFileCtrlFiles, ContentTypesGiveTheirExtension) {
    // The type lists two extensions, and the first one, "prb", is expected with a dot in front.
    WriteFile(FDir / "mime.types", "application/x-probe\t\tprb probe\n");
    FLocation.MimeTypesFiles = {P("mime.types")};
    StartRegistry();
    // Everything from the semicolon on is cut, outer blanks go and case is ignored, so the
    // "x.jpeg" in the second row has no influence on the result. The last row has nothing left
    // after the cut and gives an empty extension.
    const std::pair<std::string, std::string> cases[] = {
        {"image/jpeg", ".jpg"},
        {" IMAGE/JPEG ; name=\"x.jpeg\"", ".jpg"},
        {"text/html; charset=utf-8", ".htm"},
        {"application/x-probe", ".prb"},
        {"no/such-type", ""},
        {"", ""},
        {" ; charset=x", ""},
    };
    for (const auto& [type, ext] : cases)
        EXPECT_EQ(GetExtByContentType(type), ext) << type;
}
