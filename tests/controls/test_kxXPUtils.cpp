/*
 * Checks how the Windows release, the visual-styles setting and the current theme's file and
 * colour name lead to a themed flag and a scheme number from 0 to 5. A TLookProfile sets release
 * and styles for one test and clears the cached version on both ends. The first suite takes the
 * theme from the platform's library; the fixture-based tests register a fake "uxtheme.dll" and
 * feed it through the static members of TFakeThemeName. A loaded library is kept between calls, so
 * it has to be dropped with FinalizeKxXPUtils before another one is registered.
 */
#include "controls/kxXPUtils.h"

#include "tests/fixtures/CaseName.h"

#include "test_kxXPUtilsLook.h"

#include "Runtime/kxStr.h"

#include "platform/win/Module.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct SchemeCase {
    std::string Release;
    bool VisualStyles;
    TkxWindowsVersion Version;
    bool Themed;
    uint8_t Scheme;
};

class XPUtilsBySetting : public ::testing::TestWithParam<SchemeCase> {};

TEST_P(XPUtilsBySetting, ThemeAndSchemeFollowTheReleaseAndTheVisualStyles) {
    const SchemeCase& c = GetParam();
    TLookProfile look(c.Release, c.VisualStyles);
    // Asserted rather than expected, because the theme and scheme below mean nothing if the
    // release wasn't taken over.
    ASSERT_EQ(GetWindowsVersion(), c.Version);
    EXPECT_EQ(XPTheme(), c.Themed);
    EXPECT_EQ(GetWindowsScheme(), c.Scheme);
}

// Scheme 0 goes with every unthemed row. Windows 2000 stays unthemed even with the styles on; when
// themed, 5.1 and 5.2 give 1, 6.0 gives 4, and 6.1 and later give 5.
INSTANTIATE_TEST_SUITE_P(Releases, XPUtilsBySetting,
                         ::testing::Values(SchemeCase{releases::Win2000, true, wvWin2000, false, 0},
                                           SchemeCase{releases::WinXP, true, wvWinXP, true, 1},
                                           SchemeCase{releases::WinXP, false, wvWinXP, false, 0},
                                           SchemeCase{releases::Win2003, true, wvWin2003, true, 1},
                                           SchemeCase{releases::Vista, true, wvWinVista, true, 4},
                                           SchemeCase{releases::Server2008, true, wvWin2008, true, 4},
                                           SchemeCase{releases::Vista, false, wvWinVista, false, 0},
                                           SchemeCase{releases::Win7, true, wvWin7, true, 5},
                                           SchemeCase{releases::Win7, false, wvWin7, false, 0},
                                           SchemeCase{releases::Server2008R2, true, wvWin2008R2, true, 5},
                                           SchemeCase{releases::Win8, true, wvWin8, true, 5}),
                         [](const auto& info) {
                             using namespace testnames;
                             // The flag has to be part of the name: XP, Vista and 7 each appear
                             // with the styles on and off, and test names must be unique within a
                             // suite.
                             const auto& c = info.param;
                             return Join(Text(c.Release), Flag(c.VisualStyles, "Styles", "Classic"));
                         });

// The hashed names are in upper case and the files carry no folder, whereas the themes reported in
// the tests below come in mixed case and mostly with a full path.
TEST(XPUtilsHashes, TheSchemeNamesHashAsTheConstantsTheSchemesAreToldBy) {
    EXPECT_EQ(HashOf("AERO.MSSTYLES"), 0x54657BC7u);
    EXPECT_EQ(HashOf("LUNA.MSSTYLES"), 0x5C9D7BC7u);
    EXPECT_EQ(HashOf("NORMALCOLOR"), 0x0598356Eu);
    EXPECT_EQ(HashOf("HOMESTEAD"), 0x005E4710u);
    EXPECT_EQ(HashOf("METALLIC"), 0x001617A7u);
}

// Swaps in the test's own visual-styles library, and the platform's back at the end.
class FakeThemeLibrary : public ::testing::Test {
protected:
    void SetUp() override { InstallFakeThemeLibrary(); }
    void TearDown() override { RestoreThemeLibrary(); }
};

// Passed as the library's availability check, so that loading it fails. A null check would mean
// always available.
bool Never() {
    return false;
}

struct ThemeNameCase {
    std::string Release;
    std::u16string File;
    std::u16string Color;
    uint8_t Scheme;
};

class ThemeNames : public FakeThemeLibrary, public ::testing::WithParamInterface<ThemeNameCase> {};

TEST_P(ThemeNames, TheFileAndColourNameGiveTheScheme) {
    const ThemeNameCase& c = GetParam();
    TLookProfile look(c.Release, true);
    // These statics outlive a test, and RestoreThemeLibrary puts back only Result. Each test that
    // asks for a scheme through the fake therefore sets both names itself.
    TFakeThemeName::File = c.File;
    TFakeThemeName::Color = c.Color;
    EXPECT_EQ(GetWindowsScheme(), c.Scheme);
}

const std::u16string& Luna = LunaThemeFile;
const std::u16string& Aero = AeroThemeFile;

INSTANTIATE_TEST_SUITE_P(
    Names, ThemeNames,
    ::testing::Values(
        ThemeNameCase{releases::WinXP, Luna, u"NormalColor", 1}, ThemeNameCase{releases::WinXP, Luna, u"HomeStead", 2},
        ThemeNameCase{releases::WinXP, Luna, u"Metallic", 3}, ThemeNameCase{releases::WinXP, Luna, u"Royale", 0},
        ThemeNameCase{releases::WinXP, u"c:\\windows\\resources\\themes\\luna\\luna.msstyles", u"normalcolor", 1},
        ThemeNameCase{releases::WinXP, u"C:\\WINDOWS\\resources\\Themes\\Royale\\Royale.msstyles", u"NormalColor", 0},
        ThemeNameCase{releases::WinXP, u"Luna.msstyles", u"Metallic", 3},
        // Aero's look follows the release, also where a release never carried it.
        ThemeNameCase{releases::WinXP, Aero, u"NormalColor", 4},
        ThemeNameCase{releases::Vista, Aero, u"NormalColor", 4},
        ThemeNameCase{releases::Server2008, Aero, u"NormalColor", 4},
        ThemeNameCase{releases::Win7, Aero, u"NormalColor", 5},
        ThemeNameCase{releases::Server2008R2, Aero, u"NormalColor", 5},
        ThemeNameCase{releases::Win8, Aero, u"NormalColor", 5}, ThemeNameCase{releases::Win7, Aero, u"Metallic", 0},
        ThemeNameCase{releases::Vista, Luna, u"NormalColor", 1}),
                         [](const auto& info) {
                             using namespace testnames;
                             const auto& c = info.param;
                             return Join(Text(c.Release), Text(c.File), Text(c.Color));
                         });

TEST_F(FakeThemeLibrary, AFailingThemeNameQueryGivesNoScheme) {
    TLookProfile look(releases::Win7, true);
    TFakeThemeName::File = Aero;
    TFakeThemeName::Color = u"NormalColor";
    // A negative result makes the fake return before it fills any buffer. The active check is a
    // separate export that still says yes, so the theme counts as on while the scheme falls to 0.
    TFakeThemeName::Result = win::E_FAIL;
    EXPECT_TRUE(XPTheme());
    EXPECT_EQ(GetWindowsScheme(), 0);
}

// Only the reported colour changes between the two calls, with no reset, so a cached scheme would
// still give 1 instead of 3.
TEST_F(FakeThemeLibrary, EachCallReadsTheThemeAgain) {
    TLookProfile look(releases::WinXP, true);
    TFakeThemeName::File = Luna;
    TFakeThemeName::Color = u"NormalColor";
    EXPECT_EQ(GetWindowsScheme(), 1);
    TFakeThemeName::Color = u"Metallic";
    EXPECT_EQ(GetWindowsScheme(), 3);
}

TEST_F(FakeThemeLibrary, AMissingLibraryGivesNoThemeAndNoScheme) {
    // Replaces the fake that SetUp registered as always available. The names set below would give
    // scheme 5 if the library could be loaded.
    InstallFakeThemeLibrary(&Never);
    TLookProfile look(releases::Win7, true);
    TFakeThemeName::File = Aero;
    TFakeThemeName::Color = u"NormalColor";
    EXPECT_FALSE(LoadUXTheme());
    EXPECT_FALSE(InitUXTheme());
    EXPECT_FALSE(XPTheme());
    EXPECT_EQ(GetWindowsScheme(), 0);
}

TEST_F(FakeThemeLibrary, ALibraryWithoutTheThemeFunctionsCountsAsUnthemed) {
    // Drops any loaded library first, so that the next call loads the one registered here with an
    // empty export list. Loading then succeeds, but the theme functions can't be found.
    FinalizeKxXPUtils();
    win::RegisterBuiltinModule("uxtheme.dll", {}, nullptr);
    TLookProfile look(releases::Win7, true);
    EXPECT_TRUE(InitUXTheme());
    EXPECT_FALSE(XPTheme());
    EXPECT_EQ(GetWindowsScheme(), 0);
}

} // namespace
