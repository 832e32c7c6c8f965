// The service build's file names, log folder and text writer, and the registry write and
// ISO time that go with them.
#include "Runtime/kxDateUtils.h"
#include "Runtime/kxFileCtrl.h"
#include "Runtime/kxRegistry.h"
#include "test_kxFileSupport.h"

#include <gtest/gtest.h>

using namespace kxfiletest;

namespace {

// Ext includes its dot, and in every row Base followed by Ext gives FileOnly.
struct NameCase {
    const char* Name;
    const char* FileName;
    const char* Ext;
    const char* FileOnly;
    const char* Base;
};

// GoogleTest finds this function through the namespace of NameCase, so the two must stay together.
// Without it a failure would show the struct as raw bytes.
void PrintTo(const NameCase& C, std::ostream* Out) {
    *Out << C.Name;
}

class kxFileCtrlNameParts : public testing::TestWithParam<NameCase> {};

TEST_P(kxFileCtrlNameParts, ExtensionNameAndBase) {
    const NameCase& C = GetParam();
    EXPECT_EQ(ExtractFileExt(C.FileName, ':', '\\'), C.Ext);
    EXPECT_EQ(ExtractFileName(C.FileName, ':', '\\'), C.FileOnly);
    EXPECT_EQ(ExtractBaseName(C.FileName, ':', '\\'), C.Base);
}

// A dot counts only after the last delimiter, so "Logs.d" and "lib.d" give no extension. The slash
// also ends a folder although the backslash is passed as the path delimiter. A dot at the very end
// is an extension by itself: "a." splits into "a" and ".".
INSTANTIATE_TEST_SUITE_P(
    kxFileCtrl, kxFileCtrlNameParts,
    testing::Values(NameCase{"DottedFolderThenPlainName", "C:\\Logs.d\\datei", "", "datei", "datei"},
                    NameCase{"LastExtensionOnly", "name.tar.gz", ".gz", "name.tar.gz", "name.tar"},
                    NameCase{"WindowsLogFile", "C:\\Velanti-Logs\\Seitenwirt 201403051210.log", ".log",
                             "Seitenwirt 201403051210.log", "Seitenwirt 201403051210"},
                    NameCase{"NativeLogFile", "/home/u/Dokumente/Error.log", ".log", "Error.log", "Error"},
                    NameCase{"DriveOnly", "C:datei.txt", ".txt", "datei.txt", "datei"},
                    NameCase{"NativeDottedFolder", "/var/lib.d/datei", "", "datei", "datei"},
                    NameCase{"NoDelimiter", "README", "", "README", "README"},
                    NameCase{"TrailingDot", "a.", ".", "a.", "a"},
                    NameCase{"Empty", "", "", "", ""}),
    [](const testing::TestParamInfo<NameCase>& Info) { return std::string(Info.param.Name); });

TEST(kxFileCtrl, ExtractFileExtExDropsTheDot) {
    // The letters keep their case; only the dot goes.
    EXPECT_EQ(ExtractFileExtEx("Error.XmP"), "XmP");
    EXPECT_EQ(ExtractFileExtEx("C:\\Logs.d\\datei"), "");
}

TEST(kxFileCtrl, FileHasExtensionComparesWithoutCase) {
    const std::vector<std::string> Extensions = {"XMP", "TXT", "LOG"};
    // The result is the index of the matching entry or -1, and entries are written without a dot.
    // The third argument is the last index to look at: "LOG" at 2 is not found with 1, and 99 is
    // cut down to the end of the list.
    EXPECT_EQ(FileHasExtension("report.XmP", Extensions, 2), 0);
    EXPECT_EQ(FileHasExtension("report.log", Extensions, 2), 2);
    EXPECT_EQ(FileHasExtension("report.log", Extensions, 1), -1); // beyond HighIndex
    EXPECT_EQ(FileHasExtension("report", Extensions), -1);
    EXPECT_EQ(FileHasExtension("r\xE4.\xC4XT", {"\xE4xt"}), 0); // locale rules: Ä and ä
    EXPECT_EQ(FileHasExtension("a.txt", Extensions, 99), 1);
}

TEST(kxFileCtrl, DateFoldersHaveFourDigitYears) {
    EXPECT_EQ(GetDateDir(EncodeDate(2014, 3, 5)), "2014-03-05");
    // The fraction 0.75 is 18:00; the time of day has no influence on the folder name.
    EXPECT_EQ(GetDatePath(EncodeDate(2014, 3, 5) + 0.75), "2014-03-05/");
    // The year is padded to four digits, so the folder names sort by date.
    EXPECT_EQ(GetDateDir(EncodeDate(987, 12, 31)), "0987-12-31");
}

class kxFileCtrlLogPath : public FileTest {};

TEST_F(kxFileCtrlLogPath, DefaultsToTheDocumentsFolderAndKeepsWhatIsSet) {
    WriteFile(FHome / ".config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    fs::create_directories(FHome / "Dokumente");
    StartRegistry();
    const std::string Personal = (FHome / "Dokumente/").string();
    // The defaults checked below build on this folder, so the test stops here if it is not the
    // expected one.
    ASSERT_EQ(GetShellPath(8), Personal);
    // The default can only be seen before SetApplicationLogPath is called, so these checks have to
    // come first.
    EXPECT_EQ(ApplicationLogPath(false), Personal);
    EXPECT_EQ(ApplicationLogDir(false), Personal.substr(0, Personal.size() - 1));
    EXPECT_EQ(ApplicationLogPath(true), Personal + GetDatePath(Date()));

    // Given without a closing slash, the path gets one; the "x/" below already has one and gets no
    // second.
    SetApplicationLogPath((FDir / "Velanti-Logs/Brevalunde 4.0").string());
    EXPECT_EQ(ApplicationLogPath(false), (FDir / "Velanti-Logs/Brevalunde 4.0/").string());
    EXPECT_EQ(ApplicationLogDir(true), (FDir / "Velanti-Logs/Brevalunde 4.0/").string() + GetDateDir(Date()));
    SetApplicationLogPath((FDir / "x/").string());
    EXPECT_EQ(ApplicationLogPath(false), (FDir / "x/").string());
}

class kxFileCtrlStream : public FileTest {};

TEST_F(kxFileCtrlStream, WriteTextAndLines) {
    const std::string Name = (FDir / "out.log").string();
    {
        // The inner block destroys the stream before the file is read back, so everything written
        // has reached the file.
        TkxFileStream Stream(Name, vcl::fmCreate);
        Stream.WriteText("Fehler");
        Stream.WriteText("");
        Stream.WriteTextLine(": x");
        Stream.WriteTextLine("");
        // The length is given because the text starts with a zero byte; as a plain C string it
        // would be empty.
        Stream.WriteText(std::string("\0z", 2));
    }
    // 6 characters of "Fehler", 3 of ": x", two line ends of 2 each and the last 2 bytes make 15.
    // The empty WriteText adds nothing, while the empty WriteTextLine still adds its line end.
    EXPECT_EQ(ReadFile(Name), std::string("Fehler: x\r\n\r\n\0z", 15));
}

class kxRegistryWrite : public FileTest {};

TEST_F(kxRegistryWrite, RegWriteStringCreatesTheKeyAndNeverRaises) {
    StartRegistry();
    RegWriteString(win::HKEY_CURRENT_USER, "Software\\Velanti\\Brevalunde\\4.0\\ExceptionDialog", "SavePath",
                   "/home/u/Logs");
    // The default "-" differs from the written text, so a write that did not happen would show.
    EXPECT_EQ(RegReadString(win::HKEY_CURRENT_USER, "Software\\Velanti\\Brevalunde\\4.0\\ExceptionDialog",
                            "SavePath", "-"),
              "/home/u/Logs");
    // An empty value name addresses the default value of the key.
    RegWriteString(win::HKEY_CURRENT_USER, "Software\\Velanti\\Brevalunde\\4.0\\ExceptionDialog", "", "default");
    EXPECT_EQ(RegReadString(win::HKEY_CURRENT_USER, "Software\\Velanti\\Brevalunde\\4.0\\ExceptionDialog", "", "-"),
              "default");
    // A root that cannot be written is silently left as it is.
    EXPECT_NO_THROW(RegWriteString(reinterpret_cast<win::HKEY>(0x1234), "Software\\X", "v", "w"));
}

TEST(kxDateUtils, NowToIsoStrHasTheIsoForm) {
    // The time is taken before and after, so the text must lie between the two. Comparing them as
    // text works because the fixed-width form sorts by time, and equality is allowed since all
    // three may fall in the same second.
    const std::string Before = DateTimeToIsoStr(vcl::Now());
    const std::string Text = NowToIsoStr();
    const std::string After = DateTimeToIsoStr(vcl::Now());
    // 10 characters of date, a blank and 8 of time make 19. The positions read below rely on this
    // length, so a wrong one ends the test here.
    ASSERT_EQ(Text.size(), 19u);
    EXPECT_EQ(Text[4], '-');
    EXPECT_EQ(Text[10], ' ');
    EXPECT_EQ(Text[13], ':');
    EXPECT_LE(Before, Text);
    EXPECT_LE(Text, After);
}

} // namespace
