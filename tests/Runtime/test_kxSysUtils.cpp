/*
 * Checks the system helpers of the runtime: naming the Windows release, pumping messages while
 * waiting, and thin wrappers for ticks, counters, threads and names. Release, version cache,
 * application pump, tick source and disable count are shared by the whole process, so the fixtures
 * put them back after each test. The release tests feed plain records to the classifier first and
 * then go through the configured release and its cache. The waiting tests use a fake pump that
 * moves a fake clock, so they can state the exact waits without real time passing.
 */
#include "Runtime/kxSysUtils.h"

#include "platform/win/Kernel.h"
#include "platform/win/SysInfo.h"
#include "platform/win/Windows.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <filesystem>
#include <thread>
#include <vector>

namespace {

// ---- Windows release ----------------------------------------------------------------

TkxWindowsReleaseFacts Win9x(uint32_t Minor, const char* CSD, uint32_t Kernel = 0) {
    // A kernel version of 0 leaves the decision to the minor version and the CSD letter, as in the
    // row with minor 89, which still counts as Windows 98.
    TkxWindowsReleaseFacts F;
    F.PlatformId = 1;
    F.MajorVersion = 4;
    F.MinorVersion = Minor;
    F.CSDVersion = CSD;
    F.Win9xKernelVersion = Kernel;
    return F;
}

// The defaults describe an x64 workstation. With Extended false the product type and architecture
// are still filled in, so those rows show that the classifier ignores them: 6.0 with product type
// 1 then comes out as 2008, not Vista.
TkxWindowsReleaseFacts NT(uint32_t Major, uint32_t Minor, bool Extended = true, uint8_t ProductType = 1,
                          int32_t ServerR2 = 0, uint16_t Architecture = win::PROCESSOR_ARCHITECTURE_AMD64) {
    TkxWindowsReleaseFacts F;
    F.PlatformId = 2;
    F.MajorVersion = Major;
    F.MinorVersion = Minor;
    F.HasExtendedInfo = Extended;
    F.ProductType = ProductType;
    F.ServerR2 = ServerR2;
    F.ProcessorArchitecture = Architecture;
    return F;
}

// The 5.2 rows pin the order of the checks. R2 wins even over an x64 workstation, x86 gives 2003
// even for product type 1, and only an x64 workstation with an extended record becomes XP64.
TEST(kxSysUtilsRelease, ClassifierFollowsTheDecisionList) {
    // Major version in the high word, minor in the low word: 4.90 is 0x0004005A.
    constexpr uint32_t ME = (4u << 16) | 90u;
    // Product type 2 also lands on the server side, as the 2008 R2 row shows; 1 is the
    // workstation.
    constexpr uint8_t Server = 3;
    const struct {
        const char* Name;
        TkxWindowsReleaseFacts Facts;
        TkxWindowsVersion Expected;
    } Cases[] = {
        {"95", Win9x(0, ""), wvWin95},
        {"95 A", Win9x(0, " A "), wvWin95},
        {"95 B", Win9x(0, " B "), wvWin95SR2},
        {"95 c", Win9x(3, "c"), wvWin95SR2},
        {"98", Win9x(10, ""), wvWin98},
        {"98 A", Win9x(10, " A "), wvWin98SE},
        {"98 b", Win9x(10, "b"), wvWin98SE},
        {"98 C", Win9x(10, "C"), wvWin98},
        {"98 with ME kernel", Win9x(10, "A", ME), wvWinME},
        {"89 without ME kernel", Win9x(89, ""), wvWin98},
        {"ME", Win9x(90, ""), wvWinME},
        {"9x beyond ME", Win9x(91, ""), wvUnknown},
        {"NT 3.1", NT(3, 1), wvWinNT31},
        {"NT 3.5", NT(3, 5), wvWinNT35},
        {"NT 3.51", NT(3, 51), wvWinNT351},
        {"NT 3.0", NT(3, 0), wvUnknown},
        {"NT 4.0", NT(4, 0), wvWinNT4},
        {"2000", NT(5, 0), wvWin2000},
        {"XP", NT(5, 1), wvWinXP},
        {"5.2 R2", NT(5, 2, true, 1, 1), wvWin2003R2},
        {"5.2 x86", NT(5, 2, true, 1, 0, win::PROCESSOR_ARCHITECTURE_INTEL), wvWin2003},
        {"5.2 x64 without extended record", NT(5, 2, false), wvWin2003},
        {"5.2 x64 workstation", NT(5, 2, true, 1), wvWinXP64},
        {"5.2 x64 server", NT(5, 2, true, Server), wvWin2003},
        {"5.2 Itanium server", NT(5, 2, true, Server, 0, win::PROCESSOR_ARCHITECTURE_IA64), wvWin2003},
        {"5.3", NT(5, 3), wvUnknown},
        {"Vista", NT(6, 0, true, 1), wvWinVista},
        {"2008", NT(6, 0, true, Server), wvWin2008},
        {"6.0 without extended record", NT(6, 0, false, 1), wvWin2008},
        {"7", NT(6, 1, true, 1), wvWin7},
        {"2008 R2", NT(6, 1, true, 2), wvWin2008R2},
        {"8", NT(6, 2, true, 1), wvWin8},
        {"8 server", NT(6, 2, true, Server), wvWin8},
        {"8 without extended record", NT(6, 2, false), wvWin8},
        // Releases after the newest known must not count as "before Vista".
        {"6.3", NT(6, 3), wvWin8},
        {"10.0", NT(10, 0, true, Server), wvWin8},
        {"Win32s",
         [] {
             // Carries the same 3.1 as the NT 3.1 row, so only the platform id keeps it from being
             // taken for NT.
             TkxWindowsReleaseFacts F;
             F.PlatformId = 0;
             F.MajorVersion = 3;
             F.MinorVersion = 1;
             return F;
         }(),
         wvUnknown},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(int(ClassifyWindowsVersion(C.Facts)), int(C.Expected)) << C.Name;
}

class kxSysUtilsReleaseTest : public ::testing::Test {
protected:
    // Both resets are needed: a restored release alone would leave the last test's answer in the
    // cache for whatever runs next.
    void TearDown() override {
        win::ResetWindowsRelease();
        ResetWindowsVersionCache();
    }

    static win::WindowsRelease Release(uint32_t PlatformId, uint32_t Major, uint32_t Minor, uint8_t ProductType = 1,
                                       const char* CSD = "") {
        win::WindowsRelease R;
        R.PlatformId = PlatformId;
        R.Major = Major;
        R.Minor = Minor;
        R.ProductType = ProductType;
        R.CSDVersion = CSD;
        return R;
    }

    // The cache has to be dropped after the new release is set, or GetWindowsVersion would return
    // the answer for an earlier one.
    static TkxWindowsVersion Reported(const win::WindowsRelease& R) {
        win::SetWindowsRelease(R);
        ResetWindowsVersionCache();
        return GetWindowsVersion();
    }
};

TEST_F(kxSysUtilsReleaseTest, ReadsTheConfiguredRelease) {
    win::ResetWindowsRelease();
    ResetWindowsVersionCache();
    EXPECT_EQ(int(GetWindowsVersion()), int(wvWin7)); // the default release
    EXPECT_EQ(int(Reported(Release(2, 6, 1, 3))), int(wvWin2008R2));
    EXPECT_EQ(int(Reported(Release(2, 6, 0))), int(wvWinVista));
    EXPECT_EQ(int(Reported(Release(2, 6, 2, 3))), int(wvWin8));
    EXPECT_EQ(int(Reported(Release(2, 10, 0))), int(wvWin8));
    EXPECT_EQ(int(Reported(Release(2, 5, 1))), int(wvWinXP));
    EXPECT_EQ(int(Reported(Release(1, 4, 10, 0, " A "))), int(wvWin98SE));
    // 0x00040000 is below the 4.90 that marks ME, so the release set just before stays Windows 98
    // SE.
    EXPECT_EQ(Win9xKernelVersion(), 0x00040000u); // this program's product version 4.0 stands for kernel32
}

TEST_F(kxSysUtilsReleaseTest, KnownCodeIsKeptUnknownIsComputedAgain) {
    EXPECT_EQ(int(Reported(Release(2, 5, 1))), int(wvWinXP));
    // Sets the release without dropping the cache, unlike Reported, to see which answer survives.
    win::SetWindowsRelease(Release(2, 6, 1));
    EXPECT_EQ(int(GetWindowsVersion()), int(wvWinXP)); // cached

    EXPECT_EQ(int(Reported(Release(2, 5, 3))), int(wvUnknown));
    win::SetWindowsRelease(Release(2, 6, 1));
    EXPECT_EQ(int(GetWindowsVersion()), int(wvWin7)); // 0 was not kept
    // The release is an NT one by now, and the 9x kernel version reads 0 there.
    EXPECT_EQ(Win9xKernelVersion(), 0u);
}

TEST_F(kxSysUtilsReleaseTest, NativeSystemInfoWhereTheSystemHasIt) {
    win::SYSTEM_INFO Plain{};
    win::GetSystemInfo(&Plain);

    win::SYSTEM_INFO Info{};
    EXPECT_TRUE(GetNativeSystemInfo(Info));
    EXPECT_EQ(Info.wProcessorArchitecture, Plain.wProcessorArchitecture);
    EXPECT_EQ(Info.dwNumberOfProcessors, Plain.dwNumberOfProcessors);

    // Windows 98 has no GetNativeSystemInfo: the plain call fills the record.
    win::SetWindowsRelease(Release(1, 4, 10));
    // The result only tells which call filled the record; the record is usable either way, as the
    // page size shows.
    win::SYSTEM_INFO Old{};
    EXPECT_FALSE(GetNativeSystemInfo(Old));
    EXPECT_EQ(Old.wProcessorArchitecture, Plain.wProcessorArchitecture);
    EXPECT_GT(Old.dwPageSize, 0u);
}

// ---- Message pumping ----------------------------------------------------------------

uint32_t FakeTicks = 0;
// Time stands still unless a test sets FakeTicks or the fake pump waits, so any waiting code must
// go through the pump to make progress.
uint32_t FakeClock() {
    return FakeTicks;
}

// Counts what the runtime asks of the application; each wait lets Step milliseconds pass.
class FakePump : public TkxApplicationPump {
public:
    int Processed = 0;
    std::vector<uint32_t> Waits;
    uint32_t Step = 10;
    // A count of waits never equals -1, so by default the pump does not end the application.
    int TerminateAfterWaits = -1;
    bool IsTerminated = false;

    void ProcessMessages() override { ++Processed; }
    void WaitForMessages(uint32_t Milliseconds) override {
        Waits.push_back(Milliseconds);
        // A wait may return before its time is up, as when a message arrives, but never lasts
        // longer than asked.
        FakeTicks += std::min(Milliseconds, Step);
        if (int(Waits.size()) == TerminateAfterWaits)
            IsTerminated = true;
    }
    bool Terminated() override { return IsTerminated; }
    void Terminate() override { IsTerminated = true; }
};

class kxSysUtilsPumpTest : public ::testing::Test {
protected:
    FakePump Pump;
    TkxApplicationPump* Previous = nullptr;

    void SetUp() override {
        // Pump is part of the fixture and dies with it, so the previous pump is kept here and must
        // be installed again in TearDown.
        Previous = SetApplicationPump(&Pump);
        SetTickSource(&FakeClock);
        FakeTicks = 1000;
    }
    void TearDown() override {
        SetApplicationPump(Previous);
        // Null brings the real clock back. The count is cleared too, since a test may leave it
        // raised and so stop pumping for later ones.
        SetTickSource(nullptr);
        ProcessMessagesDisableCount = 0;
    }
};

TEST_F(kxSysUtilsPumpTest, SafeYieldIsOnePassWithoutWaiting) {
    SafeYield();
    EXPECT_EQ(Pump.Processed, 1);
    EXPECT_TRUE(Pump.Waits.empty());
}

TEST_F(kxSysUtilsPumpTest, TerminateApplicationTellsTheApplicationAndEndsTheProcess) {
    // The statement runs in a child process, so the exit does not end the test run. The handler is
    // registered before the call and runs during the exit; its text reaches stderr only if the
    // pump was already told to terminate, and that text is what the matcher looks for.
    EXPECT_EXIT(
        {
            std::atexit([] {
                if (ApplicationPump().Terminated())
                    std::fputs("terminated before the exit", stderr);
            });
            TerminateApplication();
        },
        testing::ExitedWithCode(0), "terminated before the exit");
}

TEST_F(kxSysUtilsPumpTest, WaitZeroDoesNotPump) {
    Wait(0);
    EXPECT_EQ(Pump.Processed, 0);
    EXPECT_TRUE(Pump.Waits.empty());
}

TEST_F(kxSysUtilsPumpTest, WaitSleepsInThePumpForWhatIsLeft) {
    // Each wait uses up 30 of the 100, so the requests fall to 70, 40 and 10. The last one is
    // shorter than the step, which ends the clock at exactly 1100.
    Pump.Step = 30;
    Wait(100);
    EXPECT_EQ(Pump.Waits, (std::vector<uint32_t>{100, 70, 40, 10}));
    EXPECT_EQ(FakeTicks, 1100u);
}

TEST_F(kxSysUtilsPumpTest, WaitEndsAcrossTheWrapOfTheTickCount) {
    // Starts 16 ticks before the wrap. Fourteen waits of 7 make 98 and the fifteenth asks for the
    // last 2. The elapsed time has to be an unsigned difference: compared directly, the end value
    // 84 is smaller than the start, and the wait would stop at once.
    FakeTicks = 0xFFFFFFF0u;
    Pump.Step = 7;
    Wait(100);
    EXPECT_EQ(Pump.Waits.size(), 15u);                  // ceil(100 / 7)
    EXPECT_EQ(FakeTicks, uint32_t(0xFFFFFFF0u + 100u)); // 84, past the wrap
}

TEST_F(kxSysUtilsPumpTest, WaitEndsWhenTheApplicationTerminates) {
    Pump.TerminateAfterWaits = 2;
    Wait(100000);
    EXPECT_EQ(Pump.Waits.size(), 2u);

    // The pump remains terminated, so the second call has to test for that before its first wait.
    Pump.Waits.clear();
    Wait(100000); // already terminating
    EXPECT_TRUE(Pump.Waits.empty());
}

TEST_F(kxSysUtilsPumpTest, DisabledPumpingIsHonoured) {
    EXPECT_FALSE(ProcessMessagesDisabled());
    ProcessMessages();
    EXPECT_EQ(Pump.Processed, 1);

    // This is a count, not a flag: pumping stays off until it is back at 0.
    ProcessMessagesDisableCount = 2;
    EXPECT_TRUE(ProcessMessagesDisabled());
    ProcessMessages();
    EXPECT_EQ(Pump.Processed, 1);

    // Waiting without pumping sleeps on the real clock.
    SetTickSource(nullptr);
    // With the fake clock this call could not end, because only the pump moves that clock and the
    // pump is not used here.
    Wait(20);
    EXPECT_TRUE(Pump.Waits.empty());
    EXPECT_EQ(Pump.Processed, 1);

    ProcessMessagesDisableCount = 0;
    ProcessMessages();
    EXPECT_EQ(Pump.Processed, 2);
}

TEST(kxSysUtilsPump, DefaultPumpDeliversPostedMessages) {
    ASSERT_EQ(&ApplicationPump(), &ApplicationPump());
    std::vector<win::WPARAM> Seen;
    // The handler holds a reference to Seen, so the window has to be gone before the vector is;
    // DeallocateHWnd at the end sees to that.
    const win::HWND Wnd = win::AllocateHWnd([&](win::HWND, win::UINT Message, win::WPARAM WParam, win::LPARAM) {
        if (Message == win::WM_USER + 1)
            Seen.push_back(WParam);
        return win::LRESULT(0);
    });
    ASSERT_NE(Wnd, 0u);
    // A posted message stays in the queue until something pumps, so its arrival proves that
    // ProcessMessages did so; the second one does the same for Wait.
    ASSERT_TRUE(win::PostMessageA(Wnd, win::WM_USER + 1, 1, 0));
    ProcessMessages();
    EXPECT_EQ(Seen, (std::vector<win::WPARAM>{1}));

    ASSERT_TRUE(win::PostMessageA(Wnd, win::WM_USER + 1, 2, 0));
    Wait(30);
    EXPECT_EQ(Seen, (std::vector<win::WPARAM>{1, 2}));
    win::DeallocateHWnd(Wnd);
}

// ---- Thin wrappers ------------------------------------------------------------------

TEST(kxSysUtilsWrappers, TickSourceCanBeReplaced) {
    SetTickSource(&FakeClock);
    FakeTicks = 4711;
    EXPECT_EQ(GetTickCount(), 4711u);
    SetTickSource(nullptr);
    const uint32_t A = GetTickCount();
    Sleep(2);
    // An unsigned difference stays right even if the tick count wraps between the two reads.
    EXPECT_NE(GetTickCount() - A, 0u);
}

TEST(kxSysUtilsWrappers, InterlockedCountersReturnTheNewValue) {
    int32_t Value = 5;
    EXPECT_EQ(InterlockedIncrement(Value), 6);
    EXPECT_EQ(InterlockedDecrement(Value), 5);
    EXPECT_EQ(InterlockedDecrement(Value), 4);

    int32_t Shared = 0;
    std::vector<std::thread> Threads;
    for (int T = 0; T < 4; ++T)
        Threads.emplace_back([&] {
            // Each round adds 2 and takes 1 away, so four threads of 10000 rounds leave 40000. One
            // lost update would change the sum.
            for (int I = 0; I < 10000; ++I) {
                InterlockedIncrement(Shared);
                InterlockedIncrement(Shared);
                InterlockedDecrement(Shared);
            }
        });
    for (auto& T : Threads)
        T.join();
    EXPECT_EQ(Shared, 40000);
}

TEST(kxSysUtilsWrappers, MainThreadIsTold) {
    win::SetMainThread();
    EXPECT_TRUE(InMainThread());
    // Starts as true, so the check passes only if the thread really ran and wrote false.
    bool Other = true;
    std::thread([&] { Other = InMainThread(); }).join();
    EXPECT_FALSE(Other);
}

TEST(kxSysUtilsWrappers, ModulePathIsTheWholeProgramPath) {
    // The link names the running program with directory and file name, so a null module must stand
    // for the program itself.
    EXPECT_EQ(GetModulePath(nullptr), std::filesystem::read_symlink("/proc/self/exe").string());
}

TEST(kxSysUtilsWrappers, ComputerNameFromTheSystemAndFromTheRegistryAgree) {
    const std::string FromApi = GetComputerName(true);
    EXPECT_FALSE(FromApi.empty());
    // Windows limits this name to 15 characters, and buffers of callers may rely on it.
    EXPECT_LE(FromApi.size(), 15u);
    EXPECT_EQ(FromApi, win::ComputerName());
    EXPECT_EQ(GetComputerName(false), FromApi);
}

} // namespace
