/*
 * Checks the system information calls against releases, host names and machine names given as
 * text, and against the machine the tests run on. A release text is parsed into a WindowsRelease,
 * which a test can set so that GetVersionExA and GetSystemMetrics answer from it. Release and
 * visual styles are shared by the whole process, so the tests that change them use a fixture that
 * resets both. The critical section test stands apart and uses real threads.
 */
#include "platform/win/Kernel.h"
#include "platform/win/SysInfo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <unistd.h>

using namespace win;

namespace {

// Restores the release and visual-style settings after a test changed them.
class SysInfoTest : public ::testing::Test {
protected:
    // Runs after a failed ASSERT too, so a release set by one test does not reach the next.
    void TearDown() override {
        ResetWindowsRelease();
        ResetVisualStyles();
    }
};

} // namespace

// The build number matters as well: 4.0.950 is read as Windows 9x, but 4.0.1381 as NT. A missing
// build gives 0, as in 3.51, while a lone major number is not enough. 10.0.19045 and 6.3.9600 both
// become 6.2.9200, and the word server survives that change. 99999999999 does not fit into 32
// bits, so the whole text is rejected and not cut short.
TEST_F(SysInfoTest, ReleaseTextsAreReadAsWindowsWouldReportThem) {
    struct Case {
        const char* text;
        DWORD platform, major, minor, build;
        BYTE productType;
        bool serverR2;
    } cases[] = {
        {"6.1.7601", VER_PLATFORM_WIN32_NT, 6, 1, 7601, VER_NT_WORKSTATION, false},
        {"6.0.6002 server", VER_PLATFORM_WIN32_NT, 6, 0, 6002, VER_NT_SERVER, false},
        {"5.2.3790 Server R2", VER_PLATFORM_WIN32_NT, 5, 2, 3790, VER_NT_SERVER, true},
        {"5.1.2600", VER_PLATFORM_WIN32_NT, 5, 1, 2600, VER_NT_WORKSTATION, false},
        {"6.2.9200", VER_PLATFORM_WIN32_NT, 6, 2, 9200, VER_NT_WORKSTATION, false},
        // Newer releases count as the newest known one.
        {"10.0.19045", VER_PLATFORM_WIN32_NT, 6, 2, 9200, VER_NT_WORKSTATION, false},
        {"6.3.9600 server", VER_PLATFORM_WIN32_NT, 6, 2, 9200, VER_NT_SERVER, false},
        // Windows 9x: 95, 98, ME.
        {"4.0.950", VER_PLATFORM_WIN32_WINDOWS, 4, 0, 950, VER_NT_WORKSTATION, false},
        {"4.10.2222", VER_PLATFORM_WIN32_WINDOWS, 4, 10, 2222, VER_NT_WORKSTATION, false},
        {"4.90.3000", VER_PLATFORM_WIN32_WINDOWS, 4, 90, 3000, VER_NT_WORKSTATION, false},
        {"4.0.1381", VER_PLATFORM_WIN32_NT, 4, 0, 1381, VER_NT_WORKSTATION, false},
        {"3.51", VER_PLATFORM_WIN32_NT, 3, 51, 0, VER_NT_WORKSTATION, false},
        // Unreadable texts give the default, Windows 7 workstation.
        {"", VER_PLATFORM_WIN32_NT, 6, 1, 7601, VER_NT_WORKSTATION, false},
        {"seven", VER_PLATFORM_WIN32_NT, 6, 1, 7601, VER_NT_WORKSTATION, false},
        {"6", VER_PLATFORM_WIN32_NT, 6, 1, 7601, VER_NT_WORKSTATION, false},
        {"6.1.7601 datacenter", VER_PLATFORM_WIN32_NT, 6, 1, 7601, VER_NT_WORKSTATION, false},
        {"99999999999.1", VER_PLATFORM_WIN32_NT, 6, 1, 7601, VER_NT_WORKSTATION, false},
    };
    for (const auto& c : cases) {
        WindowsRelease r = ParseWindowsRelease(c.text);
        EXPECT_EQ(r.PlatformId, c.platform) << c.text;
        EXPECT_EQ(r.Major, c.major) << c.text;
        EXPECT_EQ(r.Minor, c.minor) << c.text;
        EXPECT_EQ(r.Build, c.build) << c.text;
        EXPECT_EQ(r.ProductType, c.productType) << c.text;
        EXPECT_EQ(r.ServerR2, c.serverR2) << c.text;
    }
    // The service pack is not part of the text; it follows from the release that was recognised.
    EXPECT_EQ(ParseWindowsRelease("6.1.7601").CSDVersion, "Service Pack 1");
}

TEST_F(SysInfoTest, DefaultReleaseIsWindows7Workstation) {
    // Either variable may replace the default this test is about, so it is skipped when one is
    // set.
    if (std::getenv("KX_WINDOWS_RELEASE") || std::getenv("KX_VISUAL_STYLES"))
        GTEST_SKIP() << "the release or visual styles are set in the environment";
    OSVERSIONINFOEXA ex{};
    // The caller states the size of its record before the call. GetVersionExA tells from it
    // whether the basic or the extended record was passed.
    ex.dwOSVersionInfoSize = sizeof(ex);
    ASSERT_TRUE(GetVersionExA(&ex));
    EXPECT_EQ(ex.dwPlatformId, VER_PLATFORM_WIN32_NT);
    EXPECT_EQ(ex.dwMajorVersion, 6u);
    EXPECT_EQ(ex.dwMinorVersion, 1u);
    EXPECT_EQ(ex.dwBuildNumber, 7601u);
    EXPECT_STREQ(ex.szCSDVersion, "Service Pack 1");
    EXPECT_EQ(ex.wServicePackMajor, 1);
    EXPECT_EQ(ex.wProductType, VER_NT_WORKSTATION);
    EXPECT_EQ(GetSystemMetrics(SM_SERVERR2), 0);
    EXPECT_TRUE(VisualStylesEnabled());
}

TEST_F(SysInfoTest, GetVersionExFollowsTheSetRecordSizeAndRelease) {
    WindowsRelease r;
    r.PlatformId = VER_PLATFORM_WIN32_WINDOWS;
    r.Major = 4;
    r.Minor = 10;
    r.Build = 2222;
    r.CSDVersion = " A ";
    SetWindowsRelease(r);
    OSVERSIONINFOA basic{};
    // Filled with a character other than zero, so that the comparison below passes only if the
    // call writes the terminator itself.
    std::memset(basic.szCSDVersion, 'x', sizeof(basic.szCSDVersion));
    basic.dwOSVersionInfoSize = sizeof(basic);
    ASSERT_TRUE(GetVersionExA(&basic));
    EXPECT_EQ(basic.dwPlatformId, VER_PLATFORM_WIN32_WINDOWS);
    // Major 4 fills the top byte, minor 10 (0x0A) the next one, and build 2222 (0x08AE) the low
    // word.
    EXPECT_EQ(basic.dwBuildNumber, 0x040A08AEu); // 9x: version in the high word
    EXPECT_STREQ(basic.szCSDVersion, " A ");

    // Starting from a fresh record drops the 9x platform and the text " A " set above.
    r = WindowsRelease{};
    r.Major = 5;
    r.Minor = 2;
    r.ProductType = VER_NT_SERVER;
    r.ServerR2 = true;
    SetWindowsRelease(r);
    EXPECT_EQ(GetSystemMetrics(SM_SERVERR2), 1);
    OSVERSIONINFOEXA ex{};
    ex.dwOSVersionInfoSize = sizeof(ex);
    ASSERT_TRUE(GetVersionExA(&ex));
    EXPECT_EQ(ex.wProductType, VER_NT_SERVER);

    // The minor number is still 2 from above, so 11.2 goes in and 6.2 is read back.
    r.Major = 11; // a newer release set by a test is clamped too
    SetWindowsRelease(r);
    EXPECT_EQ(CurrentWindowsRelease().Major, 6u);
    EXPECT_EQ(CurrentWindowsRelease().Minor, 2u);

    OSVERSIONINFOA wrong{};
    // 100 is the size of neither version record, so the call must fail and not guess how much it
    // may write.
    wrong.dwOSVersionInfoSize = 100;
    EXPECT_FALSE(GetVersionExA(&wrong));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // An index that is not known answers 0 and is not an error.
    EXPECT_EQ(GetSystemMetrics(12345), 0);

    ResetWindowsRelease();
    EXPECT_EQ(CurrentWindowsRelease().Minor, 1u);
}

TEST_F(SysInfoTest, VisualStylesCanBeSwitchedByTests) {
    SetVisualStyles(false);
    EXPECT_FALSE(VisualStylesEnabled());
    SetVisualStyles(true);
    EXPECT_TRUE(VisualStylesEnabled());
}

// The name ends at the first dot, is put in upper case and is cut to 15 characters:
// "a-very-long-host-name-here" becomes "A-VERY-LONG-HOS".
TEST(SysInfo, ComputerNameIsTheShortUpperCaseHostLabel) {
    struct Case {
        const char* host;
        const char* name;
    } cases[] = {
        {"buero-pc", "BUERO-PC"},
        {"workstation.example.org", "WORKSTATION"},
        {"a-very-long-host-name-here", "A-VERY-LONG-HOS"},
        {"x", "X"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NetBiosName(c.host), c.name) << c.host;

    // The array is zeroed and its last byte is kept from gethostname, which need not write a
    // terminator when it cuts a long name.
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof(host) - 1), 0);
    std::string expected = NetBiosName(host);
    ASSERT_FALSE(expected.empty());
    EXPECT_LE(expected.size(), MAX_COMPUTERNAME_LENGTH);

    // Room for the longest name and its terminator. The size goes in as the capacity of the buffer
    // and comes back as the length without the terminator, for example 8 for "BUERO-PC".
    char buffer[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = sizeof(buffer);
    ASSERT_TRUE(GetComputerNameA(buffer, &size));
    EXPECT_EQ(std::string(buffer), expected);
    EXPECT_EQ(size, expected.size());

    // Two bytes hold one character and the terminator. A host name of one character would fit, so
    // the failure is expected just for longer names.
    char small[2];
    size = sizeof(small);
    if (expected.size() >= 2) {
        EXPECT_FALSE(GetComputerNameA(small, &size));
        EXPECT_EQ(GetLastError(), ERROR_BUFFER_OVERFLOW);
        // On failure the size counts the terminator too: 9 for "BUERO-PC", the capacity a second
        // try needs.
        EXPECT_EQ(size, expected.size() + 1);
    }
}

TEST(SysInfo, SystemInfoDescribesThisMachine) {
    struct Case {
        const char* machine;
        WORD architecture;
    } cases[] = {
        {"x86_64", PROCESSOR_ARCHITECTURE_AMD64}, {"i686", PROCESSOR_ARCHITECTURE_INTEL},
        {"i386", PROCESSOR_ARCHITECTURE_INTEL},   {"aarch64", PROCESSOR_ARCHITECTURE_ARM64},
        {"armv7l", PROCESSOR_ARCHITECTURE_ARM},   {"riscv64", PROCESSOR_ARCHITECTURE_UNKNOWN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProcessorArchitecture(c.machine), c.architecture) << c.machine;

    SYSTEM_INFO native{}, plain{};
    GetNativeSystemInfo(&native);
    GetSystemInfo(&plain);
    EXPECT_EQ(native.wProcessorArchitecture, plain.wProcessorArchitecture);
#if defined(__x86_64__)
    // The processor is known for certain only when the build targets it, so other builds make do
    // with the comparison above.
    EXPECT_EQ(native.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_AMD64);
#endif
    EXPECT_GE(native.dwNumberOfProcessors, 1u);
    EXPECT_EQ(native.dwPageSize, DWORD(sysconf(_SC_PAGESIZE)));
}

TEST(SysInfo, CriticalSectionIsReentrantAndExcludesOtherThreads) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EnterCriticalSection(&cs); // the owner enters again without blocking
    EXPECT_EQ(cs.RecursionCount, 2);
    EXPECT_EQ(cs.OwningThread, GetCurrentThreadId());
    BOOL otherGotIn = TRUE;
    // The other thread must use the call that does not block. EnterCriticalSection would wait for
    // this thread, which holds the section while it waits in join.
    std::thread([&] { otherGotIn = TryEnterCriticalSection(&cs); }).join();
    EXPECT_FALSE(otherGotIn);
    // Takes the count from 2 to 1, so the section stays with this thread. The second leave brings
    // it to 0 and clears the owner.
    LeaveCriticalSection(&cs);
    std::thread([&] { otherGotIn = TryEnterCriticalSection(&cs); }).join();
    EXPECT_FALSE(otherGotIn); // still held once
    LeaveCriticalSection(&cs);
    EXPECT_EQ(cs.OwningThread, 0u);

    // Mutual exclusion under contention: a counter updated without atomics stays exact.
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // Entering twice makes the inner leave matter: if it gave the section up early, two
            // threads could be inside at once.
            for (int i = 0; i < 20000; ++i) {
                EnterCriticalSection(&cs);
                EnterCriticalSection(&cs);
                ++counter;
                LeaveCriticalSection(&cs);
                LeaveCriticalSection(&cs);
            }
        });
    for (auto& t : threads)
        t.join();
    // 4 threads times 20000 rounds. An update lost between two threads would leave the counter
    // lower.
    EXPECT_EQ(counter, 80000);
    // Comes after the joins, because the section must not be deleted while a thread may still use
    // it.
    DeleteCriticalSection(&cs);
}
