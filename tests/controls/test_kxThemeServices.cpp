/*
 * Checks which theme elements are available, where their content lies and what they paint, the
 * last by comparing pixels. The painting tests put a release and style setting in force through a
 * TLookProfile, some with a TFakeTheme on top, and these must stay alive while the element is
 * drawn. Drawn then paints one element on a lime canvas and returns the picture. A pixel that
 * still equals Marker was not painted, which is how the tests tell shape, margin and untouched
 * background apart.
 */
#include "controls/kxThemeServices.h"

#include "tests/fixtures/CaseName.h"

#include "controls/kxXPUtils.h"

#include "test_kxXPUtilsLook.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using vcl::TRect;

namespace {

// The same colour as the clLime that fills the canvases.
const QRgb Marker = qRgb(0x00, 0xFF, 0x00);

// Rebuilds the colour with full alpha, as Marker has, so that only red, green and blue are
// compared.
QRgb Opaque(QRgb c) {
    return qRgb(qRed(c), qGreen(c), qBlue(c));
}

// The element drawn on a marker background, with a margin of two pixels around it.
QImage Drawn(const TThemedElementDetails& details, int width = 40, int height = 20) {
    // With the default size the canvas is 44 x 24 and the element covers x 2 to 41 and y 2 to 21.
    // Anything painted beyond its rectangle therefore shows up in the margin.
    vcl::TImageCanvas canvas(width + 4, height + 4, vcl::clLime);
    TThemeServices services;
    services.DrawElement(canvas.Handle(), details, TRect{2, 2, 2 + width, 2 + height});
    // The canvas ends with this function, so the caller gets a picture with its own pixels.
    return canvas.Image().copy();
}

// Available and Enabled are the expected answers. ElementsWithoutStyles uses the same type but
// reads only the release and the style switch.
struct ReleaseCase {
    std::string Release;
    bool VisualStyles;
    bool Available;
    bool Enabled;
};

class ThemesBySetting : public ::testing::TestWithParam<ReleaseCase> {
protected:
    // The unit is reset on both sides of the test, so nothing it remembers of one look reaches
    // another. The test's TLookProfile is local and already gone when TearDown runs.
    void SetUp() override { FinalizeKxXPUtils(); }
    void TearDown() override { FinalizeKxXPUtils(); }
};

TEST_P(ThemesBySetting, AreAvailableFromXPAndEnabledWithVisualStyles) {
    TLookProfile look(GetParam().Release, GetParam().VisualStyles);
    TThemeServices services;
    EXPECT_EQ(services.ThemesAvailable(), GetParam().Available);
    EXPECT_EQ(services.ThemesEnabled(), GetParam().Enabled);
}

// Availability follows the release alone, and being enabled needs the style switch as well.
// Windows 2000 with styles asked for has neither; Windows 7 without them is available but not
// enabled.
INSTANTIATE_TEST_SUITE_P(
    Releases, ThemesBySetting,
    ::testing::Values(ReleaseCase{releases::Win2000, true, false, false},
                      ReleaseCase{releases::WinXP, true, true, true}, ReleaseCase{releases::WinXP, false, true, false},
                      ReleaseCase{releases::Vista, true, true, true}, ReleaseCase{releases::Win7, true, true, true},
                      ReleaseCase{releases::Win7, false, true, false}, ReleaseCase{releases::Win8, true, true, true}),
                         [](const auto& info) {
                             using namespace testnames;
                             const auto& c = info.param;
                             // The release alone would not do as a name, since WinXP and Win7 each
                             // come twice and GoogleTest needs unique names.
                             return Join(Text(c.Release), Flag(c.VisualStyles, "Styles", "Classic"));
                         });

TEST(ElementDetails, NameTheElementAndItsState) {
    TThemeServices services;
    // The type of the state value picks the overload, and the overload supplies the element: a
    // push button state gives teButton without the caller naming it.
    EXPECT_EQ(services.GetElementDetails(tbPushButtonHot), (TThemedElementDetails{teButton, tbPushButtonHot}));
    EXPECT_EQ(services.GetElementDetails(ttbButtonChecked), (TThemedElementDetails{teToolBar, ttbButtonChecked}));
    EXPECT_EQ(services.GetElementDetails(tcDropDownButtonPressed),
              (TThemedElementDetails{teComboBox, tcDropDownButtonPressed}));
}

struct ContentCase {
    TThemedElementDetails Details;
    TRect Expected;
};

// Indexed by the element's value in the case names below, so the order has to follow teButton,
// teComboBox and teToolBar. A case with a further element needs its name added here, or the index
// runs past the end.
constexpr const char* kElementNames[] = {"Button", "ComboBox", "ToolBar"};

class ContentRects : public ::testing::TestWithParam<ContentCase> {};

TEST_P(ContentRects, LieInsideTheElementsFrame) {
    TThemeServices services;
    // No DC is needed for this. The frame takes the same width off all four sides: 3 pixels for a
    // push button (10 + 3 = 13, 85 - 3 = 82), 2 for a tool button and 1 for the combo button.
    EXPECT_EQ(services.ContentRect(nullptr, GetParam().Details, TRect{10, 20, 85, 43}), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Elements, ContentRects,
                         ::testing::Values(ContentCase{{teButton, tbPushButtonNormal}, {13, 23, 82, 40}},
                                           ContentCase{{teButton, tbPushButtonPressed}, {13, 23, 82, 40}},
                                           ContentCase{{teToolBar, ttbButtonHot}, {12, 22, 83, 41}},
                                           ContentCase{{teComboBox, tcDropDownButtonNormal}, {11, 21, 84, 42}}),
                         [](const auto& info) {
                             using namespace testnames;
                             const auto& c = info.param;
                             return Join(kElementNames[c.Details.Element], "State", Number(c.Details.State));
                         });

// ---- Painting, in every scheme ------------------------------------------------------

struct SchemeCase {
    std::string Name;
    std::string Release;
    // The theme of the test's own visual-styles library; none for the platform's.
    std::u16string File;
    std::u16string Color;
    // What GetWindowsScheme must return once the release and theme are in force.
    uint8_t Scheme;
};

class ElementPainting : public ::testing::TestWithParam<SchemeCase> {
protected:
    void SetUp() override {
        // The release comes first and the theme is laid over it. An empty File leaves the
        // platform's own theme in place.
        FLook = std::make_unique<TLookProfile>(GetParam().Release, true);
        if (!GetParam().File.empty())
            FTheme = std::make_unique<TFakeTheme>(GetParam().File, GetParam().Color);
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so no pixels are
        // compared under the wrong scheme.
        ASSERT_EQ(GetWindowsScheme(), GetParam().Scheme);
    }
    void TearDown() override {
        // The theme goes before the look it was laid over.
        FTheme.reset();
        FLook.reset();
    }
    std::unique_ptr<TLookProfile> FLook;
    std::unique_ptr<TFakeTheme> FTheme;
};

const std::vector<TThemedButton> PushStates{tbPushButtonNormal, tbPushButtonHot, tbPushButtonPressed,
                                            tbPushButtonDisabled, tbPushButtonDefaulted};

TEST_P(ElementPainting, PushButtonsFillTheirRectangleButTheCorners) {
    for (TThemedButton state : PushStates) {
        const QImage image = Drawn({teButton, state});
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const bool outside = x < 2 || y < 2 || x >= 42 || y >= 22;
                const bool corner = (x == 2 || x == 41) && (y == 2 || y == 21);
                // One equality checks both directions: the margin and the four corner pixels must
                // still be the marker, and every other pixel must not be.
                EXPECT_EQ(Opaque(image.pixel(x, y)) == Marker, outside || corner)
                    << "state " << int(state) << " at " << x << "," << y;
            }
    }
}

TEST_P(ElementPainting, EveryPushButtonStateLooksDifferent) {
    for (size_t a = 0; a < PushStates.size(); ++a)
        for (size_t b = a + 1; b < PushStates.size(); ++b)
            EXPECT_NE(Drawn({teButton, PushStates[a]}), Drawn({teButton, PushStates[b]}))
                << int(PushStates[a]) << " and " << int(PushStates[b]);
}

TEST_P(ElementPainting, IdleAndDisabledToolButtonsLeaveTheBackground) {
    // The reference is a drawn picture too, so the idle and disabled states are compared with it
    // over the whole area, margin included.
    const QImage background = Drawn({teToolBar, ttbToolBarDontCare});
    EXPECT_EQ(Drawn({teToolBar, ttbButtonNormal}), background);
    EXPECT_EQ(Drawn({teToolBar, ttbButtonDisabled}), background);
    const std::vector<TThemedToolBar> shown{ttbButtonHot, ttbButtonPressed, ttbButtonChecked, ttbButtonCheckedHot};
    for (size_t a = 0; a < shown.size(); ++a) {
        EXPECT_NE(Drawn({teToolBar, shown[a]}), background) << int(shown[a]);
        for (size_t b = a + 1; b < shown.size(); ++b)
            EXPECT_NE(Drawn({teToolBar, shown[a]}), Drawn({teToolBar, shown[b]}));
    }
}

TEST_P(ElementPainting, TheComboButtonShowsItsArrowInTheMiddle) {
    for (TThemedComboBox state :
         {tcDropDownButtonNormal, tcDropDownButtonHot, tcDropDownButtonPressed, tcDropDownButtonDisabled}) {
        const QImage image = Drawn({teComboBox, state}, 17, 20);
        // The arrow's widest row is seven pixels wide, its point one pixel below the middle.
        const QRgb arrow = Opaque(image.pixel(2 + 8, 2 + 8));
        for (int x = 2 + 5; x <= 2 + 11; ++x)
            EXPECT_EQ(Opaque(image.pixel(x, 2 + 8)), arrow) << "state " << int(state);
        EXPECT_EQ(Opaque(image.pixel(2 + 8, 2 + 11)), arrow);
        EXPECT_NE(Opaque(image.pixel(2 + 8, 2 + 12)), arrow);
        // Needed because the colour came from the picture: on an unpainted background the
        // equalities above would hold as well.
        EXPECT_NE(arrow, Marker);
    }
    EXPECT_NE(Drawn({teComboBox, tcDropDownButtonNormal}), Drawn({teComboBox, tcDropDownButtonDisabled}));
}

TEST_P(ElementPainting, TheSameElementIsPaintedAlikeEveryTime) {
    EXPECT_EQ(Drawn({teButton, tbPushButtonHot}), Drawn({teButton, tbPushButtonHot}));
}

// The order matters to EachLunaColourAndAeroLookDifferent, which takes the first three entries for
// Luna and entries 3 and 4 for Aero.
const std::vector<SchemeCase> Schemes{{"LunaBlue", releases::WinXP, u"", u"", 1},
                                      {"LunaOlive", releases::WinXP, LunaThemeFile, u"HomeStead", 2},
                                      {"LunaSilver", releases::WinXP, LunaThemeFile, u"Metallic", 3},
                                      {"AeroVista", releases::Vista, u"", u"", 4},
                                      {"AeroWin7", releases::Win7, u"", u"", 5}};

INSTANTIATE_TEST_SUITE_P(Schemes, ElementPainting, ::testing::ValuesIn(Schemes),
                         [](const ::testing::TestParamInfo<SchemeCase>& info) { return info.param.Name; });

TEST(ElementPaintingLooks, EachLunaColourAndAeroLookDifferent) {
    std::vector<QImage> looks;
    for (const SchemeCase& c : Schemes) {
        // Look and theme are local to one turn of the loop and go in reverse order at its end, so
        // each scheme starts without the one before.
        TLookProfile look(c.Release, true);
        std::unique_ptr<TFakeTheme> theme;
        if (!c.File.empty())
            theme = std::make_unique<TFakeTheme>(c.File, c.Color);
        looks.push_back(Drawn({teButton, tbPushButtonHot}));
    }
    // Only the Luna entries lead a pair, which leaves out the pair of Vista and Windows 7: those
    // two must be equal.
    for (size_t a = 0; a < 3; ++a)
        for (size_t b = a + 1; b < looks.size(); ++b)
            EXPECT_NE(looks[a], looks[b]) << Schemes[a].Name << " and " << Schemes[b].Name;
    // Vista and Windows 7 share the Aero look.
    EXPECT_EQ(looks[3], looks[4]);
}

TEST(ElementPaintingPlaces, DrawAtTheLogicalRectangleAndNotBelowThreePixels) {
    TLookProfile look(releases::Win7, true);
    TThemeServices services;
    vcl::TImageCanvas moved(30, 30, vcl::clLime);
    // With the window origin at (10, 10) the logical rectangle from 12 to 20 lands on device
    // pixels 2 to 9. A painting that ignored the origin would leave (3, 2) untouched.
    win::SetWindowOrgEx(moved.Handle(), 10, 10, nullptr);
    services.DrawElement(moved.Handle(), {teButton, tbPushButtonNormal}, TRect{12, 12, 20, 20});
    const QImage image = moved.Image().copy();
    EXPECT_EQ(Opaque(image.pixel(2, 2)), Marker); // a corner
    EXPECT_NE(Opaque(image.pixel(3, 2)), Marker);
    EXPECT_EQ(Opaque(image.pixel(10, 5)), Marker);
    vcl::TImageCanvas tiny(10, 10, vcl::clLime);
    // Two pixels wide and seven high: one side below three is enough for nothing to be painted.
    services.DrawElement(tiny.Handle(), {teButton, tbPushButtonNormal}, TRect{1, 1, 3, 8});
    const QImage untouched = tiny.Image().copy();
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(Opaque(untouched.pixel(x, y)), Marker);
}

// With visual styles off (or before XP) no element exists: the painting leaves the
// background for the classic drawing of the caller.
class ElementsWithoutStyles : public ::testing::TestWithParam<ReleaseCase> {};

TEST_P(ElementsWithoutStyles, PaintNothing) {
    TLookProfile look(GetParam().Release, GetParam().VisualStyles);
    for (const TThemedElementDetails details : {TThemedElementDetails{teButton, tbPushButtonNormal},
                                                TThemedElementDetails{teToolBar, ttbButtonHot},
                                                TThemedElementDetails{teComboBox, tcDropDownButtonNormal}}) {
        const QImage image = Drawn(details);
        // A fatal check, so an element that does paint reports its first pixel and not up to 1056
        // of them.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ASSERT_EQ(Opaque(image.pixel(x, y)), Marker) << x << "," << y << " of element " << details.Element;
    }
}

INSTANTIATE_TEST_SUITE_P(Releases, ElementsWithoutStyles,
                         ::testing::Values(ReleaseCase{releases::Win7, false, true, false},
                                           ReleaseCase{releases::WinXP, false, true, false},
                                           ReleaseCase{releases::Win2000, true, false, false}),
                         [](const ::testing::TestParamInfo<ReleaseCase>& info) {
                             std::string name = info.param.Release + (info.param.VisualStyles ? "_styles" : "_classic");
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

} // namespace
