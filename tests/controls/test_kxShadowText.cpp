/*
 * Checks text drawn with a shadow, the geometry of rotated text and plain coloured output. Drawing
 * goes to a recording canvas whose measurer gives fixed character sizes, so rectangles and origins
 * can be worked out by hand and the calls read back in order. The shadow cases cover the shifted
 * rectangle, the two drawing calls and the measuring mode. The angle cases call CalcAngleInfo in
 * two ways, once for the turned box on its own and once for an origin placed inside a rectangle.
 */
#include "controls/kxShadowText.h"

#include "tests/fixtures/CaseName.h"

#include <gtest/gtest.h>

#include <string>

using vcl::TRect;

namespace {

// Six pixels a character, 13 a line: "abcdefghij" is 60 wide.
class ShadowText : public ::testing::Test {
protected:
    // Must stay declared before the canvas, which takes its address: members are built in this
    // order and destroyed in reverse.
    win::FixedAdvanceMeasurer FMeasurer{6, 13, 10};
    vcl::TRecordingCanvas FCanvas{&FMeasurer};
};

// Expected is where {10, 20, 30, 40} ends up with an offset of 2.
struct ShadowCase {
    TkxShadowPosition Position;
    TRect Expected;
};

// Indexed by the value of the position, so the order must follow the enumeration.
constexpr const char* kPositionNames[] = {"None", "LeftTop", "LeftBottom", "RightBottom", "RightTop"};

class ShadowRects : public ::testing::TestWithParam<ShadowCase> {};

TEST_P(ShadowRects, TheShadowMovesByTheOffsetInItsDirection) {
    // Both edges of an axis move together, so the size stays: for LeftBottom, x goes 10 to 8 and
    // 30 to 28, y goes 20 to 22 and 40 to 42. With spNone the offset has no effect.
    EXPECT_EQ(ShadowRect(TRect{10, 20, 30, 40}, GetParam().Position, 2), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Positions, ShadowRects,
                         ::testing::Values(ShadowCase{spNone, {10, 20, 30, 40}}, ShadowCase{spLeftTop, {8, 18, 28, 38}},
                                           ShadowCase{spLeftBottom, {8, 22, 28, 42}},
                                           ShadowCase{spRightBottom, {12, 22, 32, 42}},
                                           ShadowCase{spRightTop, {12, 18, 32, 38}}),
                         [](const auto& info) {
                             using namespace testnames;
                             const auto& c = info.param;
                             return std::string(kPositionNames[c.Position]);
                         });

TEST_F(ShadowText, TheShadowIsDrawnFirstInItsColourThenTheTextInTheTextColour) {
    win::HDC dc = FCanvas.Handle();
    // The text colour is taken from the device context, not passed in, so it has to be set before
    // the call and must be back in use after the shadow has been drawn.
    win::SetTextColor(dc, 0x000080);
    TRect r{0, 0, 100, 20};
    // The length -1 means that the text ends at its null character.
    DrawShadowText(dc, "abc", -1, spRightBottom, 0xFFFFFF, 1, win::DT_LEFT, r);
    const auto calls = FCanvas.Recorder().Named("DrawText");
    ASSERT_EQ(calls.size(), 2u);
    // The shadow comes first so that the text covers it where they overlap. Right and bottom by 1
    // turns {0, 0, 100, 20} into {1, 1, 101, 21}.
    EXPECT_EQ(calls[0].Rect, (TRect{1, 1, 101, 21}));
    EXPECT_EQ(calls[0].TextColor, 0xFFFFFFu);
    EXPECT_EQ(calls[1].Rect, (TRect{0, 0, 100, 20}));
    EXPECT_EQ(calls[1].TextColor, 0x000080u);
    // The rectangle is passed by reference, but drawing leaves it alone; only measuring writes to
    // it.
    EXPECT_EQ(r, (TRect{0, 0, 100, 20}));
}

TEST_F(ShadowText, MeasuringGivesTheUnionOfBothRectanglesOnePixelWider) {
    TRect r{10, 10, 100, 100};
    DrawShadowText(FCanvas.Handle(), "abc", -1, spLeftTop, 0xFFFFFF, 1, win::DT_CALCRECT, r);
    // The text takes {10, 10, 28, 23} and its shadow {9, 9, 27, 22}. Their union is {9, 9, 28,
    // 23}, and one more pixel on the right gives 29.
    EXPECT_EQ(r, (TRect{9, 9, 10 + 18 + 1, 10 + 13}));
}

TEST_F(ShadowText, TheResultIsTheTextsDrawTextResult) {
    TRect r{0, 0, 100, 100};
    // Two lines of 13 pixels make a height of 26.
    EXPECT_EQ(DrawShadowText(FCanvas.Handle(), "a\r\nb", -1, spNone, 0, 0, win::DT_CALCRECT, r), 26);
}

struct MeasureCase {
    int Degrees;
    TkxAngleInfo Expected;
};

class AngleMeasure : public ShadowText, public ::testing::WithParamInterface<MeasureCase> {};

TEST_P(AngleMeasure, TheBoxTurnsWithTheTextAndTheOriginIsInTheBox) {
    TkxAngleInfo info;
    // With true, the result describes the turned box itself, with the origin relative to its
    // corner; the rectangle's 200 x 200 does not show in the expected values.
    CalcAngleInfo(&FCanvas, GetParam().Degrees, "abcdefghij", vcl::taLeftJustify, vcl::tlTop, true, info,
                  TRect{0, 0, 200, 200});
    EXPECT_EQ(info.X, GetParam().Expected.X);
    EXPECT_EQ(info.Y, GetParam().Expected.Y);
    EXPECT_EQ(info.Width, GetParam().Expected.Width);
    EXPECT_EQ(info.Height, GetParam().Expected.Height);
}

// Unrotated, the text is 60 x 13. At 90 degrees it runs upwards, so the box is 13 x 60 and the
// origin sits at its lower end, Y = 60. At 180 it is the bottom right corner, at 270 the top right
// one.
INSTANTIATE_TEST_SUITE_P(Angles, AngleMeasure,
                         ::testing::Values(MeasureCase{90, {0, 60, 13, 60}}, MeasureCase{180, {60, 13, 60, 13}},
                                           MeasureCase{270, {13, 0, 13, 60}}, MeasureCase{0, {0, 0, 60, 13}}),
                         [](const auto& info) {
                             using namespace testnames;
                             const auto& c = info.param;
                             return Join("Degrees", Number(c.Degrees));
                         });

struct PlaceCase {
    int Degrees;
    vcl::TAlignment Alignment;
    vcl::TTextLayout Layout;
    int X;
    int Y;
};

// Indexed by the layout value, so the order must follow the enumeration, as in the array below.
constexpr const char* kLayoutNames[] = {"Top", "Center", "Bottom"};

// Right stands before Center because the alignment values run left, right, center.
constexpr const char* kAlignmentNames[] = {"Left", "Right", "Center"};

class AnglePlacement : public ShadowText, public ::testing::WithParamInterface<PlaceCase> {};

// W 60, H 13 in a 98 x 80 rectangle: half-way values round to even.
TEST_P(AnglePlacement, TheOriginFollowsAlignmentAndLayout) {
    TkxAngleInfo info;
    // With false, the origin is placed inside the rectangle instead of being given relative to the
    // box.
    CalcAngleInfo(&FCanvas, GetParam().Degrees, "abcdefghij", GetParam().Alignment, GetParam().Layout, false, info,
                  TRect{0, 0, 98, 80});
    EXPECT_EQ(info.X, GetParam().X);
    EXPECT_EQ(info.Y, GetParam().Y);
}

// At 90 and 270 degrees the alignment acts along the height and the layout along the width. For
// 90, centred at the bottom: X = 98 - 13 = 85 and Y = (80 + 60) / 2 = 70. For 270 with the same
// settings: X = 13 and Y = (80 - 60) / 2 = 10.
INSTANTIATE_TEST_SUITE_P(
    Matrix, AnglePlacement,
    ::testing::Values(PlaceCase{90, vcl::taLeftJustify, vcl::tlTop, 0, 79},
                      PlaceCase{90, vcl::taRightJustify, vcl::tlCenter, 42, 60}, // 42.5 rounds to 42
                      PlaceCase{90, vcl::taCenter, vcl::tlBottom, 85, 70},
                      PlaceCase{180, vcl::taLeftJustify, vcl::tlTop, 98, 80},
                      PlaceCase{180, vcl::taRightJustify, vcl::tlCenter, 60, 46}, // 46.5 rounds to 46
                      PlaceCase{180, vcl::taCenter, vcl::tlBottom, 79, 13},
                      PlaceCase{270, vcl::taLeftJustify, vcl::tlTop, 98, 0},
                      PlaceCase{270, vcl::taRightJustify, vcl::tlCenter, 56, 20}, // 55.5 rounds to 56
                      PlaceCase{270, vcl::taCenter, vcl::tlBottom, 13, 10},
                      PlaceCase{0, vcl::taLeftJustify, vcl::tlCenter, 19, 34}),
                         [](const auto& info) {
                             using namespace testnames;
                             const auto& c = info.param;
                             // Degrees, alignment and layout together name the case, so a
                             // combination may appear only once in the table.
                             return Join(Number(c.Degrees), kAlignmentNames[c.Alignment], kLayoutNames[c.Layout]);
                         }); // 33.5 rounds to 34

TEST_F(ShadowText, DoTextOutWritesInTheColourOverAClearBackground) {
    // A solid brush would normally fill behind the text; setting it first shows that DoTextOut
    // itself turns the background transparent.
    FCanvas.Brush()->SetStyle(vcl::bsSolid);
    DoTextOut(&FCanvas, 3, 4, "ab", vcl::clRed);
    const auto calls = FCanvas.Recorder().Named("ExtTextOut");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Points.at(0), (vcl::TPoint{3, 4}));
    EXPECT_EQ(calls[0].TextColor, win::COLORREF(vcl::clRed));
    EXPECT_EQ(calls[0].BkMode, win::TRANSPARENT);
}

} // namespace
