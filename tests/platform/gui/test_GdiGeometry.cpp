/*
 * Pins down integer scaling, RECT arithmetic and system colour lookup in the win layer with fixed
 * inputs and worked results. The rectangle tests pass one RECT from call to call, so an early
 * wrong result also upsets the later checks. The colour tests choose a Windows release and a
 * visual styles flag through SchemeTest::Use, then read colours through the scheme that follows
 * from them. Those settings outlive a test, so the fixture resets them in TearDown.
 */
#include "platform/win/Gdi.h"

#include "tests/fixtures/CaseName.h"
#include "platform/win/SysInfo.h"

#include <gtest/gtest.h>

#include <climits>

using namespace win;

namespace {

struct MulDivCase {
    int a, b, c, expected;
};

class MulDivTest : public testing::TestWithParam<MulDivCase> {};

// The product has to be formed in more than 32 bits: INT_MAX * INT_MAX / INT_MAX still gives
// INT_MAX. Only a zero divisor or a quotient that does not fit gives -1.
TEST_P(MulDivTest, RoundsHalvesAwayFromZero) {
    const MulDivCase& t = GetParam();
    EXPECT_EQ(MulDiv(t.a, t.b, t.c), t.expected) << t.a << " * " << t.b << " / " << t.c;
}

INSTANTIATE_TEST_SUITE_P(Cases, MulDivTest,
                         testing::Values(MulDivCase{10, 3, 4, 8},       // 7.5
                                         MulDivCase{-10, 3, 4, -8},     // -7.5
                                         MulDivCase{5, 5, 2, 13},       // 12.5
                                         MulDivCase{7, -3, 2, -11},     // -10.5
                                         MulDivCase{-7, -3, 2, 11},     // 10.5
                                         MulDivCase{8, 96, 72, 11},     // 10.67: 8 pt at 96 dpi
                                         MulDivCase{-12, 72, 96, -9},   // -9
                                         MulDivCase{1, 1, 0, -1},       // division by zero
                                         MulDivCase{INT_MAX, 2, 1, -1}, // result beyond 32 bits
                                         MulDivCase{INT_MAX, INT_MAX, INT_MAX, INT_MAX}),
                         [](const auto& info) {
                             using namespace testnames;
                             // The name is built from the three inputs alone, and gtest needs
                             // unique names, so two cases may not share a, b and c.
                             const auto& c = info.param;
                             return Join(Number(c.a), Number(c.b), Number(c.c));
                         });

TEST(RectTest, RightAndBottomAreOutside) {
    // A width of 10 covers x 0 to 9 and a height of 5 covers y 0 to 4.
    const RECT r{0, 0, 10, 5};
    EXPECT_TRUE(PtInRect(&r, POINT{0, 0}));
    EXPECT_TRUE(PtInRect(&r, POINT{9, 4}));
    EXPECT_FALSE(PtInRect(&r, POINT{10, 4}));
    EXPECT_FALSE(PtInRect(&r, POINT{9, 5}));
}

TEST(RectTest, InflateOffsetIntersectAndUnion) {
    RECT r{10, 10, 20, 20};
    // Each amount is applied to both opposite sides. Left 10 - 2 = 8 and right 20 + 2 = 22, while
    // -3 shrinks the height: top 13, bottom 17.
    InflateRect(&r, 2, -3);
    EXPECT_EQ(r, (RECT{8, 13, 22, 17}));
    OffsetRect(&r, -8, 1);
    EXPECT_EQ(r, (RECT{0, 14, 14, 18}));

    RECT out{1, 1, 1, 1};
    // The rectangle empty has no width but a height of 5. If it counted in the union with b, the
    // result would start at 3 instead of 5.
    const RECT a{0, 0, 10, 10}, b{5, 5, 15, 15}, far{20, 20, 30, 30}, empty{3, 3, 3, 8};
    EXPECT_TRUE(IntersectRect(&out, &a, &b));
    EXPECT_EQ(out, (RECT{5, 5, 10, 10}));
    // Rectangles that only touch do not overlap, and the result is emptied.
    const RECT touching{10, 0, 20, 10};
    EXPECT_FALSE(IntersectRect(&out, &a, &touching));
    EXPECT_EQ(out, RECT{});
    EXPECT_FALSE(IntersectRect(&out, &a, &far));

    // The union is the smallest rectangle around both, so it also covers the gap between 10 and 20
    // that neither contains.
    EXPECT_TRUE(UnionRect(&out, &a, &far));
    EXPECT_EQ(out, (RECT{0, 0, 30, 30}));
    // An empty rectangle adds nothing.
    EXPECT_TRUE(UnionRect(&out, &empty, &b));
    EXPECT_EQ(out, b);
    EXPECT_TRUE(IsRectEmpty(&empty));
}

TEST(RectTest, SubtractCutsOnlyWholeSides) {
    const RECT a{0, 0, 10, 10};
    RECT out;
    // It spans the full height of a, so what remains, x 4 to 10, is still a rectangle.
    const RECT leftPart{0, 0, 4, 10};
    EXPECT_TRUE(SubtractRect(&out, &a, &leftPart));
    EXPECT_EQ(out, (RECT{4, 0, 10, 10}));
    // The overhang on three sides does not matter: it spans the full width of a, and only rows 7
    // to 9 are cut off.
    const RECT bottomPart{-5, 7, 15, 12};
    EXPECT_TRUE(SubtractRect(&out, &a, &bottomPart));
    EXPECT_EQ(out, (RECT{0, 0, 10, 7}));
    // A hole in the middle leaves the rectangle as it is.
    const RECT middle{3, 3, 6, 6};
    EXPECT_TRUE(SubtractRect(&out, &a, &middle));
    EXPECT_EQ(out, a);
    // Nothing remains when a rectangle is taken from itself, and the return value reports that.
    EXPECT_FALSE(SubtractRect(&out, &a, &a));
}

// ---- System colours ----

class SchemeTest : public testing::Test {
protected:
    // Both overrides are global to the process and would otherwise carry over into whichever test
    // runs next.
    void TearDown() override {
        ResetWindowsRelease();
        ResetVisualStyles();
    }
    // Fields of WindowsRelease other than Major and Minor keep their default values.
    static void Use(DWORD major, DWORD minor, bool styles) {
        WindowsRelease r;
        r.Major = major;
        r.Minor = minor;
        SetWindowsRelease(r);
        SetVisualStyles(styles);
    }
};

struct SchemeCase {
    DWORD Major, Minor;
    bool Styles;
    SysColorScheme Expected;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base beside the one from SchemeTest.
class SchemeByRelease : public SchemeTest, public testing::WithParamInterface<SchemeCase> {};

TEST_P(SchemeByRelease, FollowsReleaseAndVisualStyles) {
    const SchemeCase& c = GetParam();
    Use(c.Major, c.Minor, c.Styles);
    EXPECT_EQ(CurrentSysColorScheme(), c.Expected);
    // GetSysColor takes no scheme, so this shows that it looks up the current one.
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), SysColorOf(c.Expected, COLOR_BTNFACE));
}

// Release 5.0 stays Classic even with styles on, and switching styles off gives Classic on 5.1 and
// 6.1 alike.
INSTANTIATE_TEST_SUITE_P(
    Releases, SchemeByRelease,
    testing::Values(SchemeCase{6, 1, true, SysColorScheme::Aero}, SchemeCase{6, 0, true, SysColorScheme::Aero},
                    SchemeCase{6, 2, true, SysColorScheme::Aero}, SchemeCase{5, 1, true, SysColorScheme::Luna},
                    SchemeCase{5, 0, true, SysColorScheme::Classic}, SchemeCase{6, 1, false, SysColorScheme::Classic},
                    SchemeCase{5, 1, false, SysColorScheme::Classic}),
                         [](const auto& info) {
                             using namespace testnames;
                             const auto& c = info.param;
                             // Releases 6.1 and 5.1 occur with styles on and off, so the flag is
                             // needed to keep the names unique.
                             return Join(Number(c.Major), Number(c.Minor), Flag(c.Styles, "Styles", "Classic"));
                         });

struct ColorCase {
    SysColorScheme Scheme;
    int Index;
    COLORREF Expected;
};

// Indexed by the numeric value of SysColorScheme, so the order must match the enumerators.
constexpr const char* kSchemeNames[] = {"Classic", "Luna", "Aero"};

class SysColorValue : public testing::TestWithParam<ColorCase> {};

TEST_P(SysColorValue, IsTheSchemesValueInBgrOrder) {
    EXPECT_EQ(SysColorOf(GetParam().Scheme, GetParam().Index), GetParam().Expected);
}

// The values are 0xBBGGRR: 0xFF9933 is blue FF, green 99, red 33. Indices 31 and -1 have no colour
// and give 0.
INSTANTIATE_TEST_SUITE_P(Tables, SysColorValue,
                         testing::Values(ColorCase{SysColorScheme::Aero, COLOR_BTNFACE, 0xF0F0F0},
                                         ColorCase{SysColorScheme::Aero, COLOR_BTNSHADOW, 0xA0A0A0},
                                         ColorCase{SysColorScheme::Aero, COLOR_HOTLIGHT, 0xCC6600},
                                         ColorCase{SysColorScheme::Aero, COLOR_HIGHLIGHT, 0xFF9933},
                                         ColorCase{SysColorScheme::Aero, COLOR_INFOBK, 0xE1FFFF},
                                         ColorCase{SysColorScheme::Classic, COLOR_BTNFACE, 0xC8D0D4},
                                         ColorCase{SysColorScheme::Classic, COLOR_3DDKSHADOW, 0x404040},
                                         ColorCase{SysColorScheme::Luna, COLOR_BTNFACE, 0xD8E9EC},
                                         ColorCase{SysColorScheme::Luna, COLOR_HIGHLIGHT, 0xC56A31},
                                         ColorCase{SysColorScheme::Aero, 25, 0xB5B5B5},
                                         ColorCase{SysColorScheme::Aero, 31, 0},
                                         ColorCase{SysColorScheme::Aero, -1, 0}),
                         [](const auto& info) {
                             using namespace testnames;
                             const auto& c = info.param;
                             return Join(kSchemeNames[int(c.Scheme)], "Index", Number(c.Index));
                         });

TEST_F(SchemeTest, SystemColourBrushFollowsTheSchemeAtUse) {
    // Fetched before either scheme is set, so the two fills below can differ only if the colour is
    // looked up at each fill.
    HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
    ASSERT_NE(face, nullptr);
    QImage image(2, 1, QImage::Format_RGB32);
    HDC dc = CreateImageDC(&image);
    Use(6, 1, true);
    RECT left{0, 0, 1, 1};
    FillRect(dc, &left, face);
    Use(6, 1, false);
    RECT right{1, 0, 2, 1};
    FillRect(dc, &right, face);
    DCImage(dc);
    // The mask drops the alpha byte, which QImage::pixel returns along with the colour.
    EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFF, 0xF0F0F0u);
    EXPECT_EQ(image.pixel(1, 0) & 0xFFFFFF, 0xD4D0C8u); // Qt's 0xRRGGBB of classic $C8D0D4
    // Stock objects survive DeleteObject.
    EXPECT_TRUE(DeleteObject(face));
    EXPECT_EQ(GetSysColorBrush(COLOR_BTNFACE), face);
    DeleteDC(dc);
}

} // namespace
