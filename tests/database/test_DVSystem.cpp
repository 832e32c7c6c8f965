// The suite command sender: the comma text, the frame a real receiver process sees and
// its answers, and the file version reader.
#include "DatabaseFixture.h"
#include "database/DVSystem.h"
#include "platform/vcl/Forms.h"
#include "platform/win/Kernel.h"
#include "platform/win/Module.h"
#include "tests/fixtures/win/PeImage.h"

#include <cstdio>
#include <cstring>
#include <random>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string Comma(std::initializer_list<const char*> items) {
    vcl::TStringList list;
    for (const char* item : items)
        list.Add(item);
    return SuiteCommaText(&list);
}

// A receiver process with a window of its own title.
class Receiver {
public:
    Receiver(const char* mode, const std::string& title) {
        int in[2], out[2];
        EXPECT_EQ(::pipe(in), 0);
        EXPECT_EQ(::pipe(out), 0);
        FPid = ::fork();
        if (FPid == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::execl(KX_SUITE_RECEIVER, KX_SUITE_RECEIVER, mode, title.c_str(), nullptr);
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        FIn = in[1];
        FOut = ::fdopen(out[0], "r");
        const std::string ready = Line();
        FWindow = win::HWND(std::strtoul(ready.c_str() + 6, nullptr, 10));
    }
    ~Receiver() {
        (void)::write(FIn, "quit\n", 5);
        ::close(FIn);
        int status = 0;
        ::waitpid(FPid, &status, 0);
        std::fclose(FOut);
    }
    win::HWND Window() const { return FWindow; }
    std::string Line() {
        char buffer[8192] = {};
        return std::fgets(buffer, sizeof buffer, FOut) ? std::string(buffer) : std::string();
    }

private:
    pid_t FPid = -1;
    int FIn = -1;
    FILE* FOut = nullptr;
    win::HWND FWindow = 0;
};

std::string Title(const char* what) {
    return std::string("suite-") + what + "-" + std::to_string(::getpid());
}

} // namespace

TEST(SuiteCommaText, Table) {
    EXPECT_EQ(Comma({"/Quit", "/Name=M\xFCller GmbH"}), "/Quit,\"/Name=M\xFCller GmbH\"");
    EXPECT_EQ(Comma({"say \"hi\""}), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(Comma({"a\"b"}), "\"a\"\"b\"");
    EXPECT_EQ(Comma({}), "");
    EXPECT_EQ(Comma({""}), "\"\"");
    EXPECT_EQ(Comma({"a", "", "b"}), "a,,b");
    EXPECT_EQ(Comma({"a,b"}), "\"a,b\"");
    EXPECT_EQ(Comma({"tab\there"}), "\"tab\there\"");
    EXPECT_EQ(Comma({"\x01"}), "\"\x01\"");
    EXPECT_EQ(Comma({"\x80\xFF\xE4"}), "\x80\xFF\xE4"); // high bytes are not quoted
}

TEST(SendStringWithWMCopyData, TheFrameAndTheAnswers) {
    SetSuiteSendTimeout(500);
    {
        Receiver one("one", Title("one"));
        // dwData 1036, cbData = length + 1, the text and its zero; wParam the application window.
        const std::string sender = std::to_string((unsigned long)(vcl::Application ? vcl::Application->Handle() : 0));
        EXPECT_TRUE(SendStringWithWMCopyData(one.Window(), "/Quit"));
        EXPECT_EQ(one.Line(), "frame 1036 6 " + sender + " 2f5175697400\n");
        const char* argv[] = {"prog"};
        const std::string saved = win::GetCommandLineA();
        win::SetCommandLine(1, argv);
        EXPECT_TRUE(SendParamStrWithWMCopyData(one.Window()));
        EXPECT_EQ(one.Line(), "frame 1036 1 " + sender + " 00\n");
        const char* argv2[] = {"prog", "/Quit"};
        win::SetCommandLine(2, argv2);
        EXPECT_TRUE(SendParamStrWithWMCopyData(one.Window()));
        EXPECT_EQ(one.Line(), "frame 1036 6 " + sender + " 2f5175697400\n");
        win::SetCommandLineText(saved);
        EXPECT_FALSE(SendStringWithWMCopyData(one.Window(), std::string("a\0b", 3))); // refused, not cut
    }
    {
        Receiver own("own", Title("own"));
        EXPECT_FALSE(SendStringWithWMCopyData(own.Window(), "x"));
    }
    {
        Receiver silent("silent", Title("silent"));
        EXPECT_FALSE(SendStringWithWMCopyData(silent.Window(), "x")); // no answer in time
    }
    EXPECT_FALSE(SendStringWithWMCopyData(win::HWND(0x7FFFFFF0), "x")); // no such window
    SetSuiteSendTimeout(0);
    EXPECT_EQ(SuiteSendTimeout(), 10000u);
}

// What the sender writes, the receiver reads back item for item with the class library's
// comma-text rule: random lists of items made of the bytes that matter (separators, quotes,
// blanks and controls, high bytes, empty items), no zero byte (refused before sending).
TEST(SuiteCommaText, ReadsBackItemForItemByTheReceiversRule) {
    std::mt19937 random(20241231);
    const std::string alphabet = std::string("ab,\" \t\r\n\x01\x1F\x7F\x80\xE4\xFF/=") + "x";
    for (int round = 0; round < 2000; ++round) {
        vcl::TStringList items;
        const int count = int(random() % 6) + 1;
        for (int i = 0; i < count; ++i) {
            std::string item;
            for (int length = int(random() % 7); length > 0; --length)
                item += alphabet[random() % alphabet.size()];
            items.Add(item);
        }
        vcl::TStringList read;
        read.SetCommaText(SuiteCommaText(&items));
        ASSERT_EQ(read.Count(), items.Count()) << SuiteCommaText(&items);
        for (int32_t i = 0; i < items.Count(); ++i)
            ASSERT_EQ(read[i], items[i]) << SuiteCommaText(&items);
    }
}

TEST(GetBuildInfo, VersionRecordTextFileAndPE) {
    uint16_t a = 9, b = 9, c = 9, d = 9;
    EXPECT_TRUE(GetBuildInfo(win::ModuleFileName(nullptr), a, b, c, d)); // the record of test_prgdataobj.cpp
    EXPECT_EQ(std::vector<int>({a, b, c, d}), std::vector<int>({4, 0, 1, 255}));
    const std::string text = std::string(std::getenv("HOME")) + "/plain.txt";
    SuiteFolders::Write(text, "no program");
    EXPECT_FALSE(GetBuildInfo(text, a, b, c, d));
    EXPECT_EQ(std::vector<int>({a, b, c, d}), std::vector<int>({0, 0, 0, 0}));
    const std::string seed = std::string(KX_SOURCE_DIR) + "/fuzz/seeds/version_resource.exe";
    if (std::filesystem::exists(seed)) {
        EXPECT_TRUE(GetBuildInfo(seed, a, b, c, d));
    }
}

// A version block whose root holds no fixed record: the file has a version, with all four
// parts 0. A PE cut short anywhere has none.
TEST(GetBuildInfo, APEWithoutFixedRecordGivesZerosAndATruncatedOneFails) {
    std::vector<win::BYTE> bare;
    const char key[] = "VS_VERSION_INFO";
    petest::put16(bare, 0, 0);                    // length, set below
    petest::put16(bare, 2, 0);                    // no value: no fixed record
    petest::put16(bare, 4, 0);                    // binary
    for (size_t i = 0; i <= std::strlen(key); ++i) // the key in UTF-16 with its zero
        petest::put16(bare, 6 + 2 * i, uint16_t(key[i]));
    while (bare.size() % 4)
        bare.push_back(0);
    petest::put16(bare, 0, uint16_t(bare.size()));
    const std::string folder = std::string(std::getenv("HOME")) + "/pe-" + std::to_string(::getpid());
    std::filesystem::create_directories(folder);
    auto write = [&](const std::string& name, const std::vector<win::BYTE>& bytes) {
        const std::string file = folder + "/" + name;
        SuiteFolders::Write(file, std::string(bytes.begin(), bytes.end()));
        return file;
    };
    uint16_t a = 9, b = 9, c = 9, d = 9;
    EXPECT_TRUE(GetBuildInfo(write("bare.exe", petest::buildPe(bare)), a, b, c, d));
    EXPECT_EQ(std::vector<int>({a, b, c, d}), std::vector<int>({0, 0, 0, 0}));

    win::VersionInfoData data;
    data.FileVersion[0] = 4;
    data.FileVersion[3] = 7;
    const std::vector<win::BYTE> whole = petest::buildPe(win::BuildVersionInfo(data));
    EXPECT_TRUE(GetBuildInfo(write("whole.exe", whole), a, b, c, d));
    EXPECT_EQ(std::vector<int>({a, b, c, d}), std::vector<int>({4, 0, 0, 7}));
    // Cut in the headers, in the resource tree and in the version block.
    for (size_t size : {size_t(0x30), size_t(0x100), size_t(0x220), size_t(0x200 + 0x58 + 8)}) {
        a = b = c = d = 9;
        const std::vector<win::BYTE> cut(whole.begin(), whole.begin() + std::ptrdiff_t(size));
        EXPECT_FALSE(GetBuildInfo(write("cut.exe", cut), a, b, c, d)) << size;
        EXPECT_EQ(std::vector<int>({a, b, c, d}), std::vector<int>({0, 0, 0, 0})) << size;
    }
    std::filesystem::remove_all(folder);
}
