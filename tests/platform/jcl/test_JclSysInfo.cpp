// System information from a fixture source, the frequency rounding and the module list.
#include "platform/jcl/JclSysInfo.h"
#include "platform/win/Module.h"

#include <gtest/gtest.h>

#include <map>

using namespace jcl;

namespace {

// Feeds the system queries from a map of file contents and a fixed kernel description, so results
// do not depend on the machine. SetUp installs two callbacks that refer to the fixture, and a path
// missing from the map reads as a file that does not exist. Tests fill the map and then call the
// query. TearDown must put an empty source in place before the fixture and its map are gone. The
// rounding and module list tests do without the fixture, and the latter reads the real process.
class SysInfoTest : public ::testing::Test {
protected:
    std::map<std::string, std::string> files;
    TJclUname kernel{"Linux", "6.1.0-18-amd64", "#1 SMP", "x86_64"};

    void SetUp() override {
        SetSystemInfoSource({[this](const std::string& path) -> std::optional<std::string> {
                                 auto found = files.find(path);
                                 if (found == files.end())
                                     return std::nullopt;
                                 return found->second;
                             },
                             [this] { return kernel; }});
    }
    void TearDown() override { SetSystemInfoSource({}); }
};

} // namespace

TEST_F(SysInfoTest, TheSystemsNameFromOsRelease) {
    // An empty optional means that the file does not exist. The rows cover values in double
    // quotes, in single quotes and without any.
    struct Case {
        const char* name;
        std::optional<std::string> etc, usr;
        std::string expected;
    } cases[] = {
        {"pretty name", "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n", std::nullopt,
         "Debian GNU/Linux 12 (bookworm)"},
        {"name and version", "NAME=Fedora\nVERSION='39 (Workstation)'\n", std::nullopt, "Fedora 39 (Workstation)"},
        {"the fallback file", std::nullopt, "PRETTY_NAME=Arch Linux\n", "Arch Linux"},
        {"umlaut to Windows-1252", "PRETTY_NAME=\"Sch\xC3\xB6n 1\"\n", std::nullopt, "Sch\xF6n 1"},
        {"no file: the kernel", std::nullopt, std::nullopt, "Linux"},
    };
    for (const auto& c : cases) {
        // Cleared for every row, or a file from the row before would hide the fallback.
        files.clear();
        if (c.etc)
            files["/etc/os-release"] = *c.etc;
        if (c.usr)
            files["/usr/lib/os-release"] = *c.usr;
        EXPECT_EQ(GetWindowsVersionString(), c.expected) << c.name;
    }
    // The kernel's version text "#1 SMP" is left out of this string.
    EXPECT_EQ(NtProductTypeString(), "Linux 6.1.0-18-amd64 x86_64");
}

TEST_F(SysInfoTest, TheFirstProcessorOfCpuinfo) {
    // The second processor has another vendor and 800 MHz, so values taken from it would show in
    // the checks.
    files["/proc/cpuinfo"] = "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Xeon(R) CPU @ 2.20GHz\n"
                             "cpu MHz\t\t: 2199.998\nflags\t\t: fpu vme mmx sse\n\nprocessor\t: 1\n"
                             "vendor_id\t: Other\ncpu MHz\t\t: 800.000\n";
    TCpuInfo info;
    GetCpuInfo(info);
    EXPECT_EQ(info.Manufacturer, "GenuineIntel");
    EXPECT_EQ(info.CpuName, "Intel(R) Xeon(R) CPU @ 2.20GHz");
    // The fraction is cut off, not rounded: 2199.998 gives 2199, and RoundFrequency then makes it
    // 2200.
    EXPECT_EQ(info.FrequencyMHz, 2199);
    EXPECT_EQ(RoundFrequency(info.FrequencyMHz), 2200);
    EXPECT_TRUE(info.MMX);
    EXPECT_TRUE(info.IsFDIVOK);

    files["/proc/cpuinfo"] = "processor : 0\nflags : fpu sse2\n"; // no vendor or frequency (other machines)
    // The same record is filled again, so fields the file does not mention must be reset and not
    // keep the values from above.
    GetCpuInfo(info);
    EXPECT_EQ(info.Manufacturer, "");
    EXPECT_EQ(info.FrequencyMHz, 0);
    EXPECT_FALSE(info.MMX);
}

TEST(RoundFrequency, NearestTenMegahertz) {
    // A last digit of 5 goes up, so 1995 gives 2000 while 1994 gives 1990. A negative input gives
    // 0.
    struct Case {
        int32_t in, out;
    } cases[] = {{2199, 2200}, {3292, 3290}, {1995, 2000}, {1994, 1990}, {0, 0}, {-5, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(RoundFrequency(c.in), c.out) << c.in;
}

TEST(LoadedModulesList, TheProgramAndLibcInAddressOrder) {
    vcl::TStringList modules;
    // An entry put in beforehand shows that the list is emptied before it is filled.
    modules.Add("stale");
    ASSERT_TRUE(LoadedModulesList(&modules, 0));
    ASSERT_GE(modules.Count(), 2);
    EXPECT_EQ(modules.IndexOf("stale"), -1);
    EXPECT_GE(modules.IndexOf(win::ModuleFileName(nullptr)), 0);
    bool libc = false;
    for (int32_t i = 0; i < modules.Count(); ++i) {
        libc = libc || modules[i].find("libc.so") != std::string::npos;
        if (i > 0) {
            // Each entry's object slot holds the module's address as a pointer. The order is
            // strict, so no address may appear twice.
            EXPECT_LT(reinterpret_cast<uintptr_t>(modules.Objects(i - 1)), reinterpret_cast<uintptr_t>(modules.Objects(i)));
        }
    }
    EXPECT_TRUE(libc);
    EXPECT_FALSE(LoadedModulesList(&modules, 1)); // another process cannot be read
}
