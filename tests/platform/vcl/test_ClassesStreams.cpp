/*
 * Checks the stream classes against real files, memory buffers and a pipe. The file tests share a
 * fixture that creates a fresh folder, hands the streams Windows-1252 paths and reads results back
 * through the standard library, so a write is confirmed by code other than the code that made it.
 * Writing streams sit in inner blocks because their destructor has to release the file before its
 * content is compared. The memory and string stream tests need no folder and deal with positions,
 * gaps and copying between streams.
 */
#include "platform/vcl/Classes.h"
#include "platform/win/CodePage.h"
#include "platform/win/File.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

using namespace vcl;

namespace {

// A fresh folder under the test's HOME.
class StreamFiles : public ::testing::Test {
protected:
    void SetUp() override {
        const char* home = std::getenv("HOME");
        // Process id and test name together keep test runs in parallel processes out of each
        // other's folder.
        FDir = std::filesystem::path(home ? home : "/tmp") / "tmp" /
               ("streams-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was aborted may have left a folder with the same process id behind;
        // remove_all accepts a missing path.
        std::filesystem::remove_all(FDir);
        std::filesystem::create_directories(FDir);
    }
    void TearDown() override { std::filesystem::remove_all(FDir); }

    // A Windows-1252 path for the stream classes.
    std::string path(const std::string& ansiName) const { return win::Utf8ToAnsi(FDir.string()) + "/" + ansiName; }
    // Converts the name back to UTF-8 for the file system and reads in binary mode, so line breaks
    // arrive unchanged. A file that cannot be opened also gives an empty string.
    std::string contents(const std::string& ansiName) const {
        std::ifstream in(FDir / win::AnsiToUtf8(ansiName), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path FDir;
};

} // namespace

TEST_F(StreamFiles, FileStreamWritesReadsAndSeeks) {
    {
        TFileStream out(path("a.bin"), fmCreate);
        out.WriteBuffer("hello world", 11);
        EXPECT_EQ(out.Position(), 11);
        EXPECT_EQ(out.Size(), 11);
        // Position 6 is the "w", so the five bytes overwrite in place and the size stays 11.
        out.SetPosition(6);
        out.WriteBuffer("WORLD", 5);
        EXPECT_EQ(out.FileName(), path("a.bin"));
    }
    EXPECT_EQ(contents("a.bin"), "hello WORLD");
    TFileStream in(path("a.bin"), fmOpenRead | fmShareDenyWrite);
    char buf[5] = {};
    // Five back from the end of 11 bytes is position 6.
    EXPECT_EQ(in.Seek(-5, soEnd), 6);
    in.ReadBuffer(buf, 5);
    EXPECT_EQ(std::string(buf, 5), "WORLD");
    // At the end, Read reports 0 bytes, while ReadBuffer insists on the full count and throws.
    EXPECT_EQ(in.Read(buf, 5), 0);
    EXPECT_THROW(in.ReadBuffer(buf, 1), EReadError);
    // A read-only stream cannot be written.
    EXPECT_THROW(in.WriteBuffer("x", 1), EWriteError);
}

TEST_F(StreamFiles, OpenModes) {
    {
        TFileStream out(path("m.txt"), fmCreate);
        out.WriteBuffer("123456", 6);
    }
    {
        TFileStream rw(path("m.txt"), fmOpenReadWrite | fmShareExclusive);
        rw.SetSize(3);
        EXPECT_EQ(rw.Size(), 3);
        // The explicit seek makes the append independent of where SetSize leaves the position.
        rw.Seek(0, soEnd);
        rw.WriteBuffer("x", 1);
    }
    EXPECT_EQ(contents("m.txt"), "123x");
    {
        // fmOpenWrite keeps the content; fmCreate replaces it.
        TFileStream w(path("m.txt"), fmOpenWrite);
        // A newly opened stream starts at position 0, so "123x" becomes "A23x".
        w.WriteBuffer("A", 1);
    }
    EXPECT_EQ(contents("m.txt"), "A23x");
    { TFileStream c(path("m.txt"), fmCreate | fmShareDenyWrite); }
    EXPECT_EQ(contents("m.txt"), "");
}

TEST_F(StreamFiles, FileErrorsCarryTheNameAndGermanText) {
    std::string missing = path("fehlt.txt");
    try {
        TFileStream s(missing, fmOpenRead);
        FAIL() << "opened";
    } catch (const EFOpenError& e) {
        // rfind with start 0 can match only at the beginning, so this tests a prefix and leaves
        // the appended system reason open. The literal is split after \xF6 because the following
        // "ff" would be read as more hex digits.
        EXPECT_EQ(e.Message().rfind(win::Utf8ToAnsi("Datei \"") + missing +
                                        "\" kann nicht ge\xF6"
                                        "ffnet werden.",
                                    0),
                  0u)
            << e.Message();
    }
    std::string badDir = path("nodir/x.txt");
    try {
        TFileStream s(badDir, fmCreate);
        FAIL() << "created";
    } catch (const EFCreateError& e) {
        // The name is turned into UTF-8 first, so that the whole sentence can be converted to
        // Windows-1252 exactly once.
        EXPECT_EQ(e.Message(), win::Utf8ToAnsi("Datei \"" + win::AnsiToUtf8(badDir) +
                                               "\" kann nicht erstellt werden. Das System kann den "
                                               "angegebenen Pfad nicht finden"))
            << e.Message();
    }
    // EXPECT_THROW also accepts derived classes, so the exact exception type is left open here.
    EXPECT_THROW(TFileStream(path("fehlt.txt"), fmOpenReadWrite), EFileStreamError);
    EXPECT_THROW(TFileStream("", fmOpenRead), EFOpenError);
}

TEST_F(StreamFiles, FoldersAreNotFiles) {
    // Linux would open a folder for reading; Windows refuses, and so do we.
    std::filesystem::create_directory(FDir / "sub");
    EXPECT_THROW(TFileStream(path("sub"), fmOpenRead), EFOpenError);
    EXPECT_THROW(TFileStream(path("sub"), fmCreate), EFCreateError);
    TStringList list;
    EXPECT_THROW(list.LoadFromFile(path("sub")), EFOpenError);
}

TEST_F(StreamFiles, PathsGoThroughTheFileLayer) {
    // Drive letters and backslashes of settings written on Windows.
    win::SetDriveMapping("Q:", win::Utf8ToAnsi(FDir.string()));
    {
        TFileStream out("Q:\\drive.txt", fmCreate);
        out.WriteBuffer("d", 1);
    }
    win::SetDriveMapping("Q:", "");
    EXPECT_EQ(contents("drive.txt"), "d");
    // A refusal injected for tests (they run as root) reaches the caller as an open error.
    win::SetFileFault([](std::string_view call, const std::string&) { return call == "CreateFileA" ? EACCES : 0; });
    try {
        TFileStream in(path("drive.txt"), fmOpenRead);
        // FAIL would return from the test and leave the injected fault active; ADD_FAILURE carries
        // on to the reset below.
        ADD_FAILURE() << "opened";
    } catch (const EFOpenError& e) {
        EXPECT_NE(e.Message().find("Zugriff verweigert"), std::string::npos) << e.Message();
    }
    // The fault applies beyond a single stream, so it has to go before the file is opened again.
    // That second open shows that the file itself was never the obstacle.
    win::SetFileFault(nullptr);
    EXPECT_NO_THROW(TFileStream(path("drive.txt"), fmOpenRead));
}

TEST_F(StreamFiles, FileNamesAreWindows1252) {
    // Split before the "e", which would otherwise count as a further hex digit of \xDF.
    std::string name = "Gr\xFC\xDF"
                       "e \x80.txt"; // "Grüße €.txt"
    {
        TFileStream out(path(name), fmCreate);
        out.WriteBuffer("x", 1);
    }
    EXPECT_TRUE(std::filesystem::exists(FDir / "Grüße €.txt"));
    TMemoryStream m;
    m.LoadFromFile(path(name));
    EXPECT_EQ(m.Size(), 1);
}

TEST_F(StreamFiles, StringListFiles) {
    TStringList list;
    list.Add("eins");
    list.Add("zw\xF6"
             "lf");
    list.SaveToFile(path("l.txt"));
    // The last line gets its \r\n too, and the umlaut stays the single byte \xF6.
    EXPECT_EQ(contents("l.txt"), "eins\r\nzw\xF6lf\r\n");
    TStringList back;
    back.LoadFromFile(path("l.txt"));
    EXPECT_TRUE(back.Equals(&list));
    EXPECT_THROW(back.LoadFromFile(path("none.txt")), EFOpenError);
}

TEST_F(StreamFiles, MemoryStreamFiles) {
    TMemoryStream m;
    // The length is passed explicitly because the data begins with a zero byte, where a C string
    // would end.
    m.WriteBuffer("\x00\x01\x02", 3);
    m.SaveToFile(path("m.bin"));
    EXPECT_EQ(contents("m.bin"), std::string("\x00\x01\x02", 3));
    TMemoryStream back;
    // The old content is longer than the file, so leftovers would show up in the size.
    back.WriteBuffer("old content", 11);
    back.LoadFromFile(path("m.bin"));
    EXPECT_EQ(back.Size(), 3);
    EXPECT_EQ(back.Position(), 0);
    EXPECT_EQ(back.Memory()[2], 2);
}

TEST(MemoryStream, PositionSizeAndGaps) {
    TMemoryStream m;
    EXPECT_EQ(m.Size(), 0);
    char buf[8] = {};
    EXPECT_EQ(m.Read(buf, 8), 0);
    m.WriteBuffer("abcdef", 6);
    m.SetPosition(2);
    // Only four of the six bytes lie after position 2; a short read is no error.
    EXPECT_EQ(m.Read(buf, 8), 4);
    EXPECT_EQ(std::string(buf, 4), "cdef");
    // Writing beyond the end fills the gap with zero bytes.
    m.Seek(2, soEnd);
    m.WriteBuffer("z", 1);
    // The seek went to 6 + 2 = 8, so "z" has index 8 and the size is 9.
    EXPECT_EQ(m.Size(), 9);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.Memory()), 9), std::string("abcdef\0\0z", 9));
    // Shrinking pulls the position back.
    m.SetSize(4);
    EXPECT_EQ(m.Position(), 4);
    EXPECT_EQ(m.Seek(-1, soCurrent), 3);
    EXPECT_EQ(m.Read(buf, 8), 1);
    // A position before the start reads and writes nothing.
    m.SetPosition(-3);
    EXPECT_EQ(m.Read(buf, 1), 0);
    EXPECT_EQ(m.Write("q", 1), 0);
    m.Clear();
    EXPECT_EQ(m.Size(), 0);
    EXPECT_EQ(m.Position(), 0);
}

TEST(MemoryStream, GrowingBeyondMemoryFails) {
    TMemoryStream m;
    m.WriteBuffer("ab", 2);
    // Three bytes from here would end beyond the largest int64_t, so the end position cannot be
    // represented. The write must fail and leave the two stored bytes alone.
    m.SetPosition(std::numeric_limits<int64_t>::max() - 1);
    EXPECT_THROW(m.WriteBuffer("xyz", 3), EStreamError);
    EXPECT_EQ(m.Size(), 2);
}

TEST(MemoryStream, CopyFrom) {
    TStringStream source("0123456789");
    TMemoryStream target;
    source.SetPosition(7);
    // Count 0 copies the whole source from its start.
    EXPECT_EQ(target.CopyFrom(&source, 0), 10);
    EXPECT_EQ(target.Size(), 10);
    source.SetPosition(2);
    TStringStream part;
    EXPECT_EQ(part.CopyFrom(&source, 3), 3);
    EXPECT_EQ(part.DataString(), "234");
    EXPECT_EQ(source.Position(), 5);
    // More than the source holds fails; a negative count copies nothing.
    EXPECT_THROW(part.CopyFrom(&source, 6), EReadError);
    // The failed copy may have moved the source, so the next check starts from a known position.
    source.SetPosition(0);
    EXPECT_EQ(part.CopyFrom(&source, -1), 0);
    EXPECT_EQ(source.Position(), 0);
}

TEST(MemoryStream, LoadFromStreamTakesAllOfIt) {
    TStringStream source("abc");
    // The position is ignored here, whereas a string list loads from the current position on.
    source.SetPosition(2);
    TMemoryStream m;
    m.LoadFromStream(&source);
    EXPECT_EQ(m.Size(), 3);
    EXPECT_EQ(m.Position(), 0);
    TStringStream out;
    m.SaveToStream(&out);
    EXPECT_EQ(out.DataString(), "abc");
}

TEST(StringStream, ReadAndWriteStrings) {
    TStringStream s("Hallo");
    EXPECT_EQ(s.Position(), 0);
    EXPECT_EQ(s.ReadString(2), "Ha");
    EXPECT_EQ(s.ReadString(10), "llo");
    // The reads left the position at the end, so this appends; after the return to 0, a write
    // replaces bytes instead.
    s.WriteString(" Welt");
    EXPECT_EQ(s.DataString(), "Hallo Welt");
    s.SetPosition(0);
    s.WriteString("h");
    EXPECT_EQ(s.DataString(), "hallo Welt");
}

TEST(HandleStream, WorksOnADescriptorItDoesNotClose) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    {
        THandleStream writer(fds[1]);
        // Four bytes fit into the pipe's buffer, so one thread can write first and read afterwards
        // without blocking.
        writer.WriteBuffer("ping", 4);
    }
    {
        THandleStream reader(fds[0]);
        char buf[4];
        reader.ReadBuffer(buf, 4);
        EXPECT_EQ(std::string(buf, 4), "ping");
    }
    // Both descriptors are still open.
    EXPECT_EQ(::close(fds[0]), 0);
    // close returns 0 only for a descriptor that is still open, so a stream that had closed it
    // would be noticed here.
    EXPECT_EQ(::close(fds[1]), 0);
}
