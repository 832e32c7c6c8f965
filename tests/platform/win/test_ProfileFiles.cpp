// How the profile functions treat the files themselves: encodings, replacement, links,
// and files changed behind their back.
#include "test_RegistrySupport.h"

#include "platform/win/Profile.h"

#include <atomic>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace win;
using namespace regtest;

namespace {

class ProfileFileTest : public testing::Test {
protected:
    void SetUp() override { FDir = TestFolder(); }
    fs::path FDir;
};

// Puts the little-endian mark in front itself, so callers pass the text alone.
std::string utf16le(const std::u16string& text) {
    std::string out = "\xFF\xFE";
    for (char16_t c : text) {
        out += char(c & 0xFF);
        out += char(c >> 8);
    }
    return out;
}

} // namespace

TEST_F(ProfileFileTest, Utf8FilesWithAMarkStayUtf8) {
    const fs::path path = FDir / "utf8.ini";
    // [Größe] Wert=Äpfel € and a line with a character outside Windows-1252 (Łódź)
    const std::string before = "\xEF\xBB\xBF[Gr\xC3\xB6\xC3\x9F"
                               "e]\r\nWert=\xC3\x84pfel \xE2\x82\xAC\r\n"
                               "Stadt=\xC5\x81\xC3\xB3"
                               "d\xC5\xBA\r\n";
    WriteFile(path, before);
    // The caller's side is Windows-1252: the name is matched ignoring case against the UTF-8
    // section, and the euro sign comes back as the single byte 80. The literal is split because
    // the E would otherwise be read as part of the hex escape.
    EXPECT_EQ(ProfileString("GR\xD6\xDF"
                            "E",
                            "Wert", "", path.string()),
              "\xC4pfel \x80");
    ASSERT_TRUE(WritePrivateProfileStringA("Gr\xF6\xDF"
                                           "e",
                                           "Stra\xDF"
                                           "e",
                                           "M\xFChlweg", path.string().c_str()));
    // The new key is converted on the way in, DF to C3 9F and FC to C3 BC. The city line has no
    // full Windows-1252 form, so it survives only if untouched lines are not converted there and
    // back.
    EXPECT_EQ(ReadFile(path), before + "Stra\xC3\x9F"
                                       "e=M\xC3\xBChlweg\r\n");
}

TEST_F(ProfileFileTest, Utf16FilesAreReadAndWrittenBackAsUtf16) {
    const fs::path path = FDir / "utf16.ini";
    WriteFile(path, utf16le(u"[Abschnitt]\r\nName=M\u00FCller\r\n"));
    EXPECT_EQ(ProfileString("Abschnitt", "Name", "", path.string()), "M\xFCller");
    ASSERT_TRUE(WritePrivateProfileStringA("Abschnitt", "Ort", "K\xF6ln", path.string().c_str()));
    // The expected text carries one mark at the start, so a mark lost or written twice fails here.
    EXPECT_EQ(ReadFile(path), utf16le(u"[Abschnitt]\r\nName=M\u00FCller\r\nOrt=K\u00F6ln\r\n"));
}

TEST_F(ProfileFileTest, Windows1252FilesStayByteForByte) {
    const fs::path path = FDir / "ansi.ini";
    // There is no mark, so the bytes count as Windows-1252. DF, FC and 80 are not valid UTF-8 in
    // these places and must not be converted.
    const std::string before = "[Stra\xDF"
                               "e]\r\nName=M\xFCller \x80\r\n";
    WriteFile(path, before);
    EXPECT_EQ(ProfileString("STRA\xDF"
                            "E",
                            "name", "", path.string()),
              "M\xFCller \x80");
    ASSERT_TRUE(WritePrivateProfileStringA("Stra\xDF"
                                           "e",
                                           "Ort", "K\xF6ln", path.string().c_str()));
    EXPECT_EQ(ReadFile(path), before + "Ort=K\xF6ln\r\n");
}

TEST_F(ProfileFileTest, ReplacementKeepsTheModeAndLeavesNoTemporaryFile) {
    const fs::path path = FDir / "mode.ini";
    WriteFile(path, "[A]\r\nx=1\r\n");
    ::chmod(path.c_str(), 0640);
    struct stat before;
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    ASSERT_TRUE(WritePrivateProfileStringA("A", "y", "2", path.string().c_str()));
    struct stat after;
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    // The mask drops the file type bits and leaves the permissions, which a newly made file would
    // not get by itself.
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_NE(after.st_ino, before.st_ino); // replaced, not rewritten
    EXPECT_EQ(after.st_uid, before.st_uid);
    int files = 0;
    // Adds one for each entry with another name, so a forgotten temporary file of whatever name is
    // counted.
    for (const auto& entry : fs::directory_iterator(FDir))
        files += entry.path().filename() != "mode.ini";
    EXPECT_EQ(files, 0);
}

TEST_F(ProfileFileTest, ALinkStaysALink) {
    // Link and target lie in different folders. Renaming a new file onto the link's own path would
    // turn the link into a plain file and leave the target with the old content.
    const fs::path target = FDir / "shared" / "Data.ini";
    WriteFile(target, "[Net]\r\nDBServer=srv\r\n");
    const fs::path link = FDir / "Data.ini";
    fs::create_symlink(target, link);
    ASSERT_TRUE(WritePrivateProfileStringA("Net", "DBName", "db.fdb", link.string().c_str()));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadFile(target), "[Net]\r\nDBServer=srv\r\nDBName=db.fdb\r\n");
}

TEST_F(ProfileFileTest, ChangesMadeBehindTheReadersBackAreSeen) {
    const fs::path path = FDir / "changed.ini";
    WriteFile(path, "[A]\r\nx=1\r\n");
    EXPECT_EQ(ProfileString("A", "x", "", path.string()), "1");
    // Same size, same inode: another editor rewrites the file in place.
    {
        // Opening for reading and writing does not cut the file off, so inode and size stay the
        // same and neither can give the change away.
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        // Offset 7 is the value: the section line takes bytes 0 to 4, "x" is 5 and "=" is 6.
        f.seekp(7);
        f.put('2');
    }
    EXPECT_EQ(ProfileString("A", "x", "", path.string()), "2");
    fs::remove(path);
    EXPECT_EQ(ProfileString("A", "x", "gone", path.string()), "gone");
}

TEST_F(ProfileFileTest, ReadsWhileAnotherThreadWritesSeeWholeFiles) {
    const fs::path path = FDir / "threads.ini";
    // The writer never touches this key, so each complete state of the file has it. Any other
    // answer means the reader saw an empty or partial file.
    WriteFile(path, "[A]\r\nfest=1\r\n");
    std::atomic<bool> done{false};
    std::atomic<int> broken{0};
    std::thread reader([&] {
        while (!done)
            if (ProfileString("A", "fest", "", path.string()) != "1")
                ++broken;
    });
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(WritePrivateProfileStringA("A", ("k" + std::to_string(i)).c_str(), "v", path.string().c_str()));
    // The reader loops until this is set, so it must come before the join or the join would never
    // return.
    done = true;
    reader.join();
    EXPECT_EQ(broken, 0);
    // 200 new keys and the one from the start.
    EXPECT_EQ(ProfileKeyNames("A", path.string()).size(), 201u);
}

// Two programs adding keys to one file at the same time lose none of them.
TEST_F(ProfileFileTest, TwoProcessesWritingOneFileLoseNothing) {
    const std::string file = (FDir / "Data.ini").string();
    WriteFile(file, "[Net]\r\nDBServer=srv\r\n");
    const int count = 100;
    // The prefixes differ, so the two programs never write the same key and a missing key can only
    // be a lost update.
    std::vector<int> codes = RunWriters(
        FDir, {{"ini", file, "erster", std::to_string(count)}, {"ini", file, "zweiter", std::to_string(count)}});
    EXPECT_EQ(codes, (std::vector<int>{0, 0}));
    // The file starts without this section, so the two programs may also meet while making it; a
    // section made twice could hide keys from this list.
    std::vector<std::string> keys = ProfileKeyNames("Mandanten", file);
    EXPECT_EQ(keys.size(), size_t(2 * count));
    // The value of each key is its own number, "erster7" being "7", so mixed-up lines are found as
    // well as missing ones.
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(ProfileString("Mandanten", "erster" + std::to_string(i), "", file), std::to_string(i));
        EXPECT_EQ(ProfileString("Mandanten", "zweiter" + std::to_string(i), "", file), std::to_string(i));
    }
    EXPECT_EQ(ProfileString("Net", "DBServer", "", file), "srv");
}
