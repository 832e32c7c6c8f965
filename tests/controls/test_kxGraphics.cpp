/*
 * Checks the drawing helpers against expected values worked out apart from them: colour arithmetic
 * and names, default fonts, text measuring, lines, regions, gradients, a dialog band and JPEG
 * resources. Most cases come from tables that feed parameterised tests. Painting is checked in two
 * ways: a recording canvas gives back the calls that were made, and an image canvas gives back the
 * resulting pixels. Mixed is the shared reference for both gradients and the dialog band, so a
 * change to its rounding shifts the expectations of both. Tests that need system colours set up a
 * look profile first, and the font tests put the global DefaultFontProp back after each test.
 */
#include "controls/kxGraphics.h"

#include "tests/fixtures/CaseName.h"

#include "test_kxXPUtilsLook.h"

#include "platform/vcl/Forms.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/User.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

using vcl::TColor;
using vcl::TRect;

namespace {

TColor RGBOf(int r, int g, int b) {
    return TColor(win::RGB(win::BYTE(r), win::BYTE(g), win::BYTE(b)));
}

// a * b / c rounded half away from zero, as the bands are mixed.
int RoundedMulDiv(int a, int b, int c) {
    // The product is widened before multiplying, and the sign is put back at the end so that
    // negative halves round away from zero too. With a = 255, b = 1, c = 2 the result is (510 + 2)
    // / 4 = 128, and with a = -255 it is -128. The divisor c must be positive.
    const long long n = (long long)a * b;
    const long long q = (std::llabs(n) * 2 + c) / (2LL * c);
    return int(n < 0 ? -q : q);
}

// Colour of band i out of n between s and f, channel by channel. Band 0 is exactly s and band n -
// 1 exactly f, so n must be at least 2 or the division is by zero. The rounding depends on the
// direction: halfway from 0 to 255 gives 128, but halfway from 255 to 0 gives 127.
TColor Mixed(TColor s, TColor f, int i, int n) {
    auto mix = [&](int a, int b) { return a + RoundedMulDiv(b - a, i, n - 1); };
    return RGBOf(mix(win::GetRValue(s), win::GetRValue(f)), mix(win::GetGValue(s), win::GetGValue(f)),
                 mix(win::GetBValue(s), win::GetBValue(f)));
}

// ---- Colours ------------------------------------------------------------------------

struct ColorCase {
    // The tables for lightening and for shading share this type; Amount is a percentage in the
    // first and a number of channel steps in the second.
    TColor Color;
    int32_t Amount;
    TColor Expected;
};

class NewColorCases : public ::testing::TestWithParam<ColorCase> {};

TEST_P(NewColorCases, LightensEachChannelTowardsWhite) {
    EXPECT_EQ(NewColor(GetParam().Color, GetParam().Amount), GetParam().Expected);
}

// Each channel moves by Amount percent of its distance to 255. For $000080 at 50, red goes from
// 128 by 63.5 to 192 ($C0), and the two zero channels go to 127.5, rounded to 128 ($80). An amount
// of 250 stops at white.
INSTANTIATE_TEST_SUITE_P(Percentages, NewColorCases,
                         ::testing::Values(ColorCase{0x123456, 0, 0x123456}, ColorCase{vcl::clBlack, 100, 0xFFFFFF},
                                           ColorCase{0x123456, 100, 0xFFFFFF}, ColorCase{0x123456, 250, 0xFFFFFF},
                                           // 25.5 rounds up to the even 26, 76.5 down to the even 76.
                                           ColorCase{vcl::clBlack, 10, 0x1A1A1A}, ColorCase{vcl::clBlack, 30, 0x4C4C4C},
                                           ColorCase{0x000080, 50, 0x8080C0},
                                           // Below the contract: no channel falls below its value.
                                           ColorCase{0x808080, -20, 0x808080}),
                         [](const auto& info) {
                             using namespace testnames;
                             const auto& c = info.param;
                             // The amount is part of the name because black occurs with several
                             // amounts, and test names within a suite must be unique.
                             return Join(Hex(c.Color), Number(c.Amount));
                         });

TEST(NewColor, ASystemColourIsTakenAsItsRGBValue) {
    TLookProfile look(releases::Win7, true);
    // clBtnFace is a system colour code and not an RGB value, so an amount of 0 still changes the
    // number: it returns the resolved colour.
    EXPECT_EQ(NewColor(vcl::clBtnFace, 0), TColor(win::GetSysColor(win::COLOR_BTNFACE)));
}

class ShadeColorCases : public ::testing::TestWithParam<ColorCase> {};

TEST_P(ShadeColorCases, DarkensGreenByTwoLessAndStaysInRange) {
    EXPECT_EQ(ShadeColor(GetParam().Color, GetParam().Amount), GetParam().Expected);
}

// Red and blue lose Amount, green loses Amount - 2: $80 less 20 is $6C, and green ends at $6E. An
// amount of 0 therefore raises green to $82. Channels stop at both ends: for $0A0A0A and 11, red
// and blue would be -1 and become 0, while green is 10 - 9 = 1.
INSTANTIATE_TEST_SUITE_P(Amounts, ShadeColorCases,
                         ::testing::Values(ColorCase{0x808080, 20, 0x6C6E6C}, ColorCase{0x808080, 0, 0x808280},
                                           ColorCase{vcl::clBlack, 20, 0x000000}, ColorCase{0x0A0A0A, 11, 0x000100},
                                           ColorCase{vcl::clWhite, -10, 0xFFFFFF}, ColorCase{0x102030, 16, 0x001220}),
                         [](const auto& info) {
                             using namespace testnames;
                             const auto& c = info.param;
                             return Join(Hex(c.Color), Number(c.Amount));
                         });

TEST(CompareColors, ComparesTheRGBValues) {
    TLookProfile look(releases::Win7, true);
    EXPECT_EQ(CompareColors(vcl::clRed, 0x0000FF), 0);
    EXPECT_EQ(CompareColors(vcl::clBtnFace, TColor(win::GetSysColor(win::COLOR_BTNFACE))), 0);
    EXPECT_EQ(CompareColors(0x000001, 0x000002), -1);
    EXPECT_EQ(CompareColors(0x000002, 0x000001), 1);
    // The values are compared as whole numbers with blue in the highest byte, so pure blue ranks
    // above yellow although yellow is brighter.
    EXPECT_EQ(CompareColors(0xFF0000, 0x00FFFF), 1);
    EXPECT_TRUE(SameColors(vcl::clWindow, TColor(win::GetSysColor(win::COLOR_WINDOW))));
    EXPECT_FALSE(SameColors(vcl::clWhite, vcl::clBlack));
}

// Expected may be a system colour code as well as an RGB value: clBtnFace is to come back as the
// code itself, unresolved.
struct StringColorCase {
    std::string Text;
    TColor Expected;
};

class StringToColorCases : public ::testing::TestWithParam<StringColorCase> {};

TEST_P(StringToColorCases, FindsThePackagesIdentifiersFirst) {
    EXPECT_EQ(StringToColor(GetParam().Text), GetParam().Expected);
}

// Identifiers match in any letter case. The decimal -16777201 is the signed reading of $FF00000F,
// the code of clBtnFace, and a leading $ marks a hexadecimal number as in Pascal.
INSTANTIATE_TEST_SUITE_P(Texts, StringToColorCases,
                         ::testing::Values(StringColorCase{"clnight", 0x303030}, StringColorCase{"CLNIGHT", 0x303030},
                                           StringColorCase{"ClNiGhT", 0x303030}, StringColorCase{"clSkyBlue", 0xFFC800},
                                           StringColorCase{"clskyblue", 0xFFC800},
                                           StringColorCase{"clGray80", 0x333333},
                                           StringColorCase{"clBtnFace", vcl::clBtnFace},
                                           StringColorCase{"clNone", vcl::clNone},
                                           // Numbers go to the class library's conversion.
                                           StringColorCase{"-16777201", vcl::clBtnFace},
                                           StringColorCase{"$00FF00", 0x00FF00}, StringColorCase{"255", 255}),
                         [](const auto& info) {
                             using namespace testnames;
                             const auto& c = info.param;
                             return Text(c.Text);
                         });

TEST(StringToColor, ATextThatIsNeitherIdentifierNorNumberRaises) {
    // A text that merely looks like an identifier must raise the conversion error and not fall
    // back to some default colour.
    EXPECT_THROW(StringToColor("clNoSuchColour"), vcl::EConvertError);
    EXPECT_THROW(StringToColor(""), vcl::EConvertError);
}

TEST(ColorValues, HoldsTheIdentifiersInTheirOrderWithSkyBlueTwice) {
    // The fixed positions pin the order of the table, so an entry inserted or moved before index
    // 50 is noticed here.
    EXPECT_STREQ(ColorValues.front().Name, "clBlack");
    EXPECT_STREQ(ColorValues[49].Name, "clAquaMarine");
    EXPECT_STREQ(ColorValues[50].Name, "clActiveBorder");
    EXPECT_STREQ(ColorValues.back().Name, "clWindowText");
    std::set<std::string> names;
    std::vector<size_t> skyBlue;
    for (size_t i = 0; i < ColorValues.size(); ++i) {
        names.insert(ColorValues[i].Name);
        if (std::string(ColorValues[i].Name) == "clSkyBlue")
            skyBlue.push_back(i);
    }
    // One name fewer than entries means exactly one repeated name, and the indices below show that
    // it is clSkyBlue. Both entries hold the same value, so a lookup gives the same colour
    // whichever of them it finds.
    EXPECT_EQ(names.size(), ColorValues.size() - 1);
    ASSERT_EQ(skyBlue, (std::vector<size_t>{17, 41}));
    EXPECT_EQ(ColorValues[17].Value, 0xFFC800);
    EXPECT_EQ(ColorValues[41].Value, 0xFFC800);
}

TEST(ThemedFormColors, AreLightenedAndShadedButtonFace) {
    TLookProfile look(releases::Win7, true);
    const TColor face = TColor(win::GetSysColor(win::COLOR_BTNFACE));
    // The expected values below hold for this face colour only, so the test stops here if the
    // profile gives another one.
    ASSERT_EQ(face, 0xF0F0F0);
    EXPECT_EQ(clThemedFormBeginUnknown(), 0xF9F9F9);
    // $F0 less 20 is $DC, with green two higher at $DE, which is what ShadeColor does with an
    // amount of 20.
    EXPECT_EQ(clThemedFormEndUnknown(), 0xDCDEDC);
}

// ---- Default font -------------------------------------------------------------------

struct ReleaseFontCase {
    TkxWindowsVersion Version;
    std::string Name;
    int32_t Height;
};

class FontOfRelease : public ::testing::TestWithParam<ReleaseFontCase> {};

TEST_P(FontOfRelease, TahomaBeforeVistaAndSegoeUIFromVistaOn) {
    const TkxFontProp font = DefaultFontOfRelease(GetParam().Version);
    EXPECT_EQ(font.Name, GetParam().Name);
    EXPECT_EQ(font.Height, GetParam().Height);
}

// The table sits on both sides of the change: wvWin2003R2 is the last case with Tahoma at -11 and
// wvWinVista the first with Segoe UI at -12.
INSTANTIATE_TEST_SUITE_P(
    Releases, FontOfRelease,
    ::testing::Values(ReleaseFontCase{wvWin2000, "Tahoma", -11}, ReleaseFontCase{wvWinXP, "Tahoma", -11},
                      ReleaseFontCase{wvWin2003R2, "Tahoma", -11}, ReleaseFontCase{wvWinVista, "Segoe UI", -12},
                      ReleaseFontCase{wvWin7, "Segoe UI", -12}, ReleaseFontCase{wvWin8, "Segoe UI", -12}),
                         [](const auto& info) {
                             using namespace testnames;
                             const auto& c = info.param;
                             return Join("Version", Number(c.Version), Text(c.Name));
                         });

struct SizeCase {
    int32_t Height;
    int32_t Size;
};

class FontPropSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(FontPropSize, IsThePointSizeAtTheScreensResolution) {
    // A device context for the whole screen, which has to be given back with ReleaseDC; this is
    // done before the assertion so that a failure does not leave it open.
    win::HDC screen = win::GetDC(0);
    const int ppi = win::GetDeviceCaps(screen, win::LOGPIXELSY);
    win::ReleaseDC(0, screen);
    // The sizes in the table are worked out for 96 pixels per inch, so another resolution would
    // make them meaningless.
    ASSERT_EQ(ppi, 96);
    TkxFontProp font{"Segoe UI", GetParam().Height};
    EXPECT_EQ(font.GetSize(), GetParam().Size);
}

// The size is -Height * 72 / 96, rounded to the nearest: -12 gives 9, -11 gives 8.25 and so 8, and
// 13 gives -9.75 and so -10. The sign is reversed, so a positive height yields a negative size.
INSTANTIATE_TEST_SUITE_P(Heights, FontPropSize,
                         ::testing::Values(SizeCase{-12, 9}, SizeCase{-11, 8}, SizeCase{-16, 12}, SizeCase{13, -10},
                                           SizeCase{0, 0}),
                         [](const auto& info) {
                             using namespace testnames;
                             const auto& c = info.param;
                             // The height alone names the case, so a height may appear only once
                             // in the table.
                             return Join("Height", Number(c.Height));
                         });

class DefaultFont : public ::testing::Test {
protected:
    // The tests need vcl::Screen, so an application is made when none exists yet. FMadeApplication
    // remembers this, and the teardown closes only an application that was made here.
    static void SetUpTestSuite() {
        if (vcl::Screen == nullptr) {
            vcl::InitApplication();
            FMadeApplication = true;
        }
    }
    static void TearDownTestSuite() {
        if (FMadeApplication)
            vcl::DoneApplication();
        FMadeApplication = false;
    }
    // The tests overwrite the global DefaultFontProp, which code outside this fixture also reads,
    // so the value from before the test is put back.
    void TearDown() override { DefaultFontProp = FSaved; }

private:
    static inline bool FMadeApplication = false;
    // Taken when the fixture object is constructed. googletest builds a new one for each test, so
    // this is the value from just before that test's body.
    TkxFontProp FSaved = DefaultFontProp;
};

TEST_F(DefaultFont, ComesFromTheMessageFontAndGoesToTheIconFont) {
    win::NONCLIENTMETRICSA metrics;
    // The call reads cbSize to learn how large the structure is, so it is set beforehand and
    // agrees with the size passed as the second argument.
    metrics.cbSize = 340;
    ASSERT_TRUE(win::SystemParametersInfoA(win::SPI_GETNONCLIENTMETRICS, 340, &metrics, 0));
    SetupDefaultFont();
    EXPECT_EQ(DefaultFontProp.Name, std::string(metrics.lfMessageFont.lfFaceName));
    EXPECT_EQ(DefaultFontProp.Height, metrics.lfMessageFont.lfHeight);
    // Guards against an empty match: the comparisons above would also hold if the system had
    // supplied no font name at all.
    EXPECT_FALSE(DefaultFontProp.Name.empty());
    EXPECT_EQ(vcl::Screen->IconFont()->Name(), DefaultFontProp.Name);
    EXPECT_EQ(vcl::Screen->IconFont()->Height(), DefaultFontProp.Height);
}

TEST_F(DefaultFont, LoadDefaultFontSetsNameAndHeight) {
    DefaultFontProp = {"Segoe UI", -12};
    vcl::TFont font;
    // Name and height start away from the defaults, so an assignment that was left out cannot go
    // unnoticed.
    font.SetName("Courier New");
    font.SetHeight(-20);
    LoadDefaultFont(&font);
    EXPECT_EQ(font.Name(), "Segoe UI");
    EXPECT_EQ(font.Height(), -12);
    EXPECT_EQ(font.Size(), 9);
}

// ---- Text ---------------------------------------------------------------------------

// Texts measured by fixed advances: 6 pixels a character, 13 a line.
class TextMeasuring : public ::testing::Test {
protected:
    // Declared before the canvas, which takes its address: members are built in this order and
    // destroyed in reverse, so the measurer outlives its user.
    win::FixedAdvanceMeasurer FMeasurer{6, 13, 10};
    vcl::TRecordingCanvas FCanvas{&FMeasurer};
};

TEST_F(TextMeasuring, AnEmptyTextHasNoWidthAndTheHeightOfWg) {
    // The rectangle starts with other values to show that all four sides are overwritten, the
    // origin included.
    TRect r{5, 5, 50, 50};
    CalcRect("", &FCanvas, 0, 100, r);
    // The nine extra pixels that other texts get are not added here; the height is still one full
    // line of 13.
    EXPECT_EQ(r, (TRect{0, 0, 0, 13}));
}

struct CalcCase {
    std::string Text;
    uint32_t Flags;
    int32_t MaxWidth;
    TRect Expected;
};

class CalcRectCases : public TextMeasuring, public ::testing::WithParamInterface<CalcCase> {};

TEST_P(CalcRectCases, MeasuresTheLaidOutTextAndAddsNinePixels) {
    TRect r{3, 4, 5, 6};
    CalcRect(GetParam().Text, &FCanvas, GetParam().Flags, GetParam().MaxWidth, r);
    EXPECT_EQ(r, GetParam().Expected);
}

// Hello is 5 * 6 + 9 = 39 wide. With DT_WORDBREAK and a limit of 60, ten characters fit on a line,
// so the text breaks after "aaaa bbbb": 9 * 6 + 9 = 63 wide and two lines, 26, high. The limit
// applies before the nine pixels are added, so the result may exceed it. The single line stays at
// 39 in spite of its limit of 10.
INSTANTIATE_TEST_SUITE_P(Texts, CalcRectCases,
                         ::testing::Values(CalcCase{"Hello", 0, 0, {0, 0, 39, 13}},
                                           CalcCase{"Hello", win::DT_SINGLELINE, 10, {0, 0, 39, 13}},
                                           CalcCase{"a\r\nbb", 0, 0, {0, 0, 21, 26}},
                                           CalcCase{"aaaa bbbb cccc", win::DT_WORDBREAK, 60, {0, 0, 63, 26}},
                                           CalcCase{"aaaa bbbb cccc", win::DT_WORDBREAK, 200, {0, 0, 93, 13}}),
                         [](const auto& info) {
                             using namespace testnames;
                             const auto& c = info.param;
                             return Join(Text(c.Text), Hex(c.Flags), Number(c.MaxWidth));
                         });

TEST_F(TextMeasuring, TheFontFormMeasuresOnTheScreenInThatFont) {
    // This form takes no canvas and so measures with the global default measurer, which has to be
    // replaced before the call.
    win::SetDefaultTextMeasurer(&FMeasurer);
    vcl::TFont font;
    font.SetName("DejaVu Sans");
    TRect r;
    CalcRect("abc", &font, 0, 0, r);
    // The global pointer is cleared before the checks, since FMeasurer is destroyed with the
    // fixture and the pointer must not outlast it.
    win::SetDefaultTextMeasurer(nullptr);
    EXPECT_EQ(r, (TRect{0, 0, 27, 13}));
}

TEST_F(TextMeasuring, DrawTextNeverAsksForTheTextToBeModified) {
    TRect r{0, 0, 100, 20};
    // DT_MODIFYSTRING would allow the system to write the shortened text into the caller's buffer,
    // so it is to be removed while the other flags pass through.
    DrawText(FCanvas.Handle(), "Hello", r, win::DT_MODIFYSTRING | win::DT_END_ELLIPSIS | win::DT_SINGLELINE);
    TRect r2{0, 0, 100, 20};
    // This form takes a character count, and 3 leaves "Hel" of the text. With its only flag
    // removed, it is recorded with flags of 0.
    DrawText(FCanvas.Handle(), "Hello", 3, r2, win::DT_MODIFYSTRING);
    const auto calls = FCanvas.Recorder().Named("DrawText");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].Flags, win::DT_END_ELLIPSIS | win::DT_SINGLELINE);
    EXPECT_EQ(calls[0].Text, "Hello");
    EXPECT_EQ(calls[1].Flags, 0u);
    EXPECT_EQ(calls[1].Text, "Hel");
}

// ---- Lines and regions --------------------------------------------------------------

TEST(Lines, PolylineTakesThePenColourAndDrawLineGoesFromTheFirstPoint) {
    vcl::TRecordingCanvas canvas;
    const std::vector<vcl::TPoint> points{{1, 2}, {10, 2}, {10, 8}};
    Polyline(&canvas, vcl::clRed, points);
    DrawLine(&canvas, 3, 4, 20, 4);
    const auto polylines = canvas.Recorder().Named("Polyline");
    ASSERT_EQ(polylines.size(), 1u);
    EXPECT_EQ(polylines[0].Points, points);
    // The colour comes from the call's argument, as no pen was set up on this canvas beforehand.
    EXPECT_EQ(polylines[0].Pen.lopnColor, win::COLORREF(vcl::clRed));
    const auto lines = canvas.Recorder().Named("LineTo");
    ASSERT_EQ(lines.size(), 1u);
    // The recorded points hold the start as well as the end, so this also proves that the pen was
    // moved to 3, 4 before the line was drawn.
    EXPECT_EQ(lines[0].Points, (std::vector<vcl::TPoint>{{3, 4}, {20, 4}}));
}

TEST(Regions, ExcludeClipRectKeepsTheRectangleUnpainted) {
    vcl::TImageCanvas canvas(20, 10, vcl::clWhite);
    // The exclusion has to come before the fill, because clipping affects only what is painted
    // afterwards.
    ExcludeClipRect(canvas.Handle(), TRect{5, 2, 8, 6});
    canvas.Brush()->SetColor(vcl::clBlack);
    canvas.FillRect(TRect{0, 0, 20, 10});
    const QImage& image = canvas.Image();
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) {
            // The right and bottom edges are not part of the rectangle, so x runs from 5 to 7 and
            // y from 2 to 5, which leaves 12 white pixels.
            const bool excluded = x >= 5 && x < 8 && y >= 2 && y < 6;
            // The mask drops the alpha byte of Qt's pixel, which would otherwise make the
            // comparison fail.
            EXPECT_EQ(image.pixel(x, y) & 0xFFFFFF, excluded ? 0xFFFFFFu : 0u) << x << "," << y;
        }
}

TEST(Regions, CreateRoundRectRgnIsTheRegionOfTheRectangle) {
    win::HRGN ours = CreateRoundRectRgn(TRect{2, 3, 30, 20}, 6, 8);
    win::HRGN plain = win::CreateRoundRectRgn(2, 3, 30, 20, 6, 8);
    // A non-fatal check, so that both regions are still deleted below when they differ.
    EXPECT_TRUE(win::EqualRgn(ours, plain));
    win::DeleteObject(ours);
    win::DeleteObject(plain);
}

// ---- Gradients ----------------------------------------------------------------------

struct Fill {
    TRect Rect;
    TColor Color;
    bool operator==(const Fill&) const = default;
};

// googletest uses this operator to print a Fill when a comparison fails; the colour is written in
// hexadecimal after a $, as Pascal writes it.
std::ostream& operator<<(std::ostream& os, const Fill& f) {
    return os << "(" << f.Rect.Left << "," << f.Rect.Top << "," << f.Rect.Right << "," << f.Rect.Bottom << ") $"
              << std::hex << f.Color << std::dec;
}

// Keeps the fills in the order they were made, so comparing two lists checks the painting order as
// well as the bands.
std::vector<Fill> Fills(vcl::TRecordingCanvas& canvas) {
    std::vector<Fill> out;
    for (const win::GdiCall& call : canvas.Recorder().Named("FillRect"))
        out.push_back({call.Rect, TColor(call.Brush.lbColor)});
    return out;
}

// Direction 0 runs from top to bottom and 1 is its reverse, 2 runs from left to right and 3 is its
// reverse. Steps is the wanted number of bands, where 0 stands for one band per pixel.
struct GradientCase {
    std::string Name;
    TRect Rect;
    TColor Begin;
    TColor End;
    int32_t Direction;
    int32_t Steps;
    std::vector<Fill> Expected;
};

// The expected bands for a rectangle at the origin that is 4 wide and has one row per band. The
// height must be at least 2, as Mixed divides by height - 1.
std::vector<Fill> OneRowBands(int height, TColor s, TColor f) {
    std::vector<Fill> out;
    for (int i = 0; i < height; ++i)
        out.push_back({{0, i, 4, i + 1}, Mixed(s, f, i, height)});
    return out;
}

class GradientCases : public ::testing::TestWithParam<GradientCase> {};

TEST_P(GradientCases, FillsTheBandsInOrder) {
    const GradientCase& c = GetParam();
    vcl::TRecordingCanvas canvas;
    GradientFillRect(&canvas, c.Rect, c.Begin, c.End, c.Direction, c.Steps);
    // Comparing the whole list also catches surplus fills, which matters for the cases that expect
    // one fill or none.
    EXPECT_EQ(Fills(canvas), c.Expected);
}

const TColor Black = 0x000000;
const TColor White = 0xFFFFFF;

// Ten rows in three steps give bands of 10 / 3 = 3 rows, and the row left over gets the end
// colour. LeftToRight has three columns, the middle one halfway: red falls from 255 to 127 and
// blue rises to 128, hence $80007F. More steps than pixels act like one band per pixel. A single
// pixel row is the odd case: without steps it takes the begin colour, with 5 steps the end colour.
INSTANTIATE_TEST_SUITE_P(
    Bands, GradientCases,
    ::testing::Values(
        GradientCase{"OnePixelBandsFromBeginToEnd", {0, 0, 4, 10}, Black, White, 0, 0, OneRowBands(10, Black, White)},
        GradientCase{
            "ThreeBandsAndARemainderRow",
            {0, 0, 4, 10},
            Black,
            White,
            0,
            3,
            {{{0, 0, 4, 3}, 0x000000}, {{0, 3, 4, 6}, 0x808080}, {{0, 6, 4, 9}, 0xFFFFFF}, {{0, 9, 4, 10}, 0xFFFFFF}}},
        GradientCase{
            "DirectionOneRunsFromEndToBegin", {0, 0, 4, 10}, Black, White, 1, 0, OneRowBands(10, White, Black)},
        GradientCase{"LeftToRight",
                     {2, 1, 5, 3},
                     0x0000FF,
                     0xFF0000,
                     2,
                     0,
                     {{{2, 1, 3, 3}, 0x0000FF}, {{3, 1, 4, 3}, 0x80007F}, {{4, 1, 5, 3}, 0xFF0000}}},
        GradientCase{"RightToLeft",
                     {0, 0, 2, 5},
                     0x0000FF,
                     0xFF0000,
                     3,
                     0,
                     {{{0, 0, 1, 5}, 0xFF0000}, {{1, 0, 2, 5}, 0x0000FF}}},
        GradientCase{"MoreStepsThanPixels", {0, 0, 4, 10}, Black, White, 0, 25, OneRowBands(10, Black, White)},
        GradientCase{"EqualColoursFillSolid", {0, 0, 4, 10}, 0x123456, 0x123456, 0, 0, {{{0, 0, 4, 10}, 0x123456}}},
        GradientCase{"OneStepFillsWithTheBeginColour", {0, 0, 4, 10}, Black, White, 1, 1, {{{0, 0, 4, 10}, Black}}},
        GradientCase{"ANegativeStepCountFillsSolid", {0, 0, 4, 10}, Black, White, 0, -3, {{{0, 0, 4, 10}, Black}}},
        GradientCase{
            "OnePixelWithoutStepsFillsWithTheBeginColour", {0, 0, 4, 1}, Black, White, 1, 0, {{{0, 0, 4, 1}, Black}}},
        GradientCase{
            "OnePixelWithStepsGetsTheFinishingColour", {0, 0, 4, 1}, Black, White, 0, 5, {{{0, 0, 4, 1}, White}}},
        GradientCase{"AnEmptyRectanglePaintsNothing", {0, 5, 4, 5}, Black, White, 0, 0, {}},
        GradientCase{"AnInvertedRectanglePaintsNothing", {4, 0, 0, 10}, Black, White, 2, 0, {}}),
    [](const ::testing::TestParamInfo<GradientCase>& info) { return info.param.Name; });

TEST(Gradient, SystemColoursGoThroughTheirRGBValues) {
    TLookProfile look(releases::Win7, true);
    vcl::TRecordingCanvas canvas;
    // Two rows give one band for each end, so both system colours appear unmixed and can be
    // compared directly.
    GradientFillRect(&canvas, TRect{0, 0, 1, 2}, vcl::clBtnFace, vcl::clWindow, 0, 0);
    const TColor face = TColor(win::GetSysColor(win::COLOR_BTNFACE));
    const TColor window = TColor(win::GetSysColor(win::COLOR_WINDOW));
    EXPECT_EQ(Fills(canvas), (std::vector<Fill>{{{0, 0, 1, 1}, face}, {{0, 1, 1, 2}, window}}));
}

TEST(Gradient, TheCornerFormHasOneBandPerPixel) {
    vcl::TRecordingCanvas a;
    vcl::TRecordingCanvas b;
    GradientFillRect(&a, 0, 0, 4, 10, Black, White, 0);
    GradientFillRect(&b, TRect{0, 0, 4, 10}, Black, White, 0, 0);
    EXPECT_EQ(Fills(a), Fills(b));
    // Equal lists alone would also pass if both calls painted nothing, so the number of bands is
    // checked as well.
    EXPECT_EQ(Fills(a).size(), 10u);
}

// ---- The dialog band ----------------------------------------------------------------

TColor PixelAt(const QImage& image, int x, int y) {
    const QRgb p = image.pixel(x, y);
    // Qt keeps red in the higher byte and TColor keeps it in the lowest, so the colour is rebuilt
    // from its channels and not copied as a number.
    return RGBOf(qRed(p), qGreen(p), qBlue(p));
}

struct BandCase {
    TRect Rect;
    int32_t Height;
};

class VistaBand : public ::testing::TestWithParam<BandCase> {};

// Works out the expected colour of each pixel from its position and compares the whole image. From
// the top there is one line at top - 5, four gradient rows with a corner pixel of their own, and
// then the band, whose last column has a vertical gradient instead of the horizontal one.
TEST_P(VistaBand, PaintsTheRowsTheBandAndItsRightColumn) {
    const TRect R = GetParam().Rect;
    const int height = GetParam().Height;
    // The image is 3 pixels larger to the right and below and starts out green, so painting beyond
    // the rectangle is noticed too.
    vcl::TImageCanvas canvas(R.Right + 3, R.Bottom + 3, 0x00FF00);
    PaintVistaThemeDialog(&canvas, R, height);
    const QImage& image = canvas.Image();
    const int top = R.Bottom - height;
    const int width = R.Width();
    const int last = R.Right - 1;
    const TColor rowBegin[] = {0xE8DED0, 0xEEE5D9, 0xF4EDE3, 0xF9F5EB};
    const TColor rowEnd[] = {0xDDC1A0, 0xE1C6A6, 0xE6CCAE, 0xEBD3B4};
    const TColor corner[] = {0xDABFA0, 0xDDC4A6, 0xE2CAAD, 0xE8D1B6}; // rows T-4 to T-1
    // The right column is built from two mirrored halves of this many rows. For a height of 11
    // that is 5 and 5, which leaves one row over. Mixed needs at least 2 rows in a half, so
    // heights in the table must be 4 or more.
    const int upper = height / 2;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Green stays the expectation wherever no branch below applies, which covers the area
            // above the line as well as the margins.
            TColor expected = 0x00FF00;
            const bool inside = x >= R.Left && x < R.Right;
            if (inside && y == top - 5)
                expected = 0xC3B195;
            else if (inside && y >= top - 4 && y < top)
                expected = x == last ? corner[y - (top - 4)]
                                     : Mixed(rowBegin[y - (top - 4)], rowEnd[y - (top - 4)], x - R.Left, width);
            else if (inside && y >= top && y < R.Bottom && x != last)
                expected = Mixed(0xFFFDF9, 0xF0D9BB, x - R.Left, width);
            else if (x == last && y >= top && y < top + upper)
                expected = Mixed(0xF2DFC5, 0xF9EFE3, y - top, upper);
            else if (x == last && y >= top + upper && y < top + 2 * upper)
                expected = Mixed(0xF9EFE3, 0xF2DFC5, y - top - upper, upper);
            else if (x == last && y >= top + 2 * upper && y < R.Bottom)
                expected = 0xF2DFC5; // the odd row left below the last band
            // A fatal check, so that a wrong gradient reports its first bad pixel and not
            // thousands of them.
            ASSERT_EQ(PixelAt(image, x, y), expected) << "x " << x << " y " << y;
        }
}

// The second case has both an offset origin and an odd height, so it reaches the left-over row and
// shows that the colours are counted from R.Left and not from 0.
INSTANTIATE_TEST_SUITE_P(Bands, VistaBand,
                         ::testing::Values(BandCase{{0, 0, 40, 30}, 10}, BandCase{{5, 2, 33, 40}, 11},
                                           BandCase{{0, 0, 300, 60}, 28}),
                         [](const auto& info) {
                             using namespace testnames;
                             const auto& c = info.param;
                             // Only the rectangle goes into the name, so two cases with the same
                             // rectangle and different heights would clash.
                             return Rect(c.Rect);
                         });

} // namespace

// ---- JPEG resources -----------------------------------------------------------------

namespace {

struct JpegResourceCase {
    std::string Name;
    int32_t Width;
    int32_t Height;
};

class JpegResources : public ::testing::TestWithParam<JpegResourceCase> {};

// The size tells which resource was loaded: 8 by 6 for a name that exists in both types shows that
// JPEG is tried first. The lower-case name finds the same picture.
TEST_P(JpegResources, AreLoadedFromTypeJPEGElseJPG) {
    std::unique_ptr<TJPGImage> picture = GetJPEGResource(GetParam().Name);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->Width(), GetParam().Width);
    EXPECT_EQ(picture->Height(), GetParam().Height);
    EXPECT_FALSE(picture->Empty());
}

// KXTESTPICTURE is a resource of both types; the JPEG one is 8 x 6, the JPG one 10 x 4.
INSTANTIATE_TEST_SUITE_P(Names, JpegResources,
                         ::testing::Values(JpegResourceCase{"KXTESTPICTURE", 8, 6},
                                           JpegResourceCase{"kxtestpicture", 8, 6},
                                           JpegResourceCase{"KXTESTJPGONLY", 12, 3}),
                         [](const auto& info) {
                             using namespace testnames;
                             const auto& c = info.param;
                             return Text(c.Name);
                         });

TEST(JpegResource, ANameOfNeitherTypeRaisesTheResourceError) {
    // When neither type has the name, the caller gets an exception and not a null pointer.
    EXPECT_THROW(GetJPEGResource("KXNOSUCHPICTURE"), vcl::EResNotFound);
}

TEST(JpegResource, AResourceThatIsNoJPEGRaisesThePicturesOwnError) {
    try {
        std::unique_ptr<TJPGImage> picture = GetJPEGResource("KXTESTBROKEN");
        // The error may come from loading or only when the bitmap is asked for, so both calls
        // stand inside the try block.
        picture->GetBitmap();
        FAIL() << "a broken picture was taken";
    } catch (const vcl::EResNotFound&) {
        FAIL() << "the broken picture counted as missing";
    } catch (const vcl::Exception&) {
    }
}

} // namespace

// Runs in the same suite as the other DefaultFont tests, so it shares their application and the
// restoring of DefaultFontProp.
TEST_F(DefaultFont, LoadDefaultFontsSetsEachFont) {
    DefaultFontProp = {"Tahoma", -11};
    vcl::TFont first, second;
    // Each font is changed in one property only, so the loop checks fonts that start out in
    // different states.
    first.SetName("Courier New");
    second.SetHeight(-30);
    LoadDefaultFonts({&first, &second});
    for (vcl::TFont* font : {&first, &second}) {
        EXPECT_EQ(font->Name(), "Tahoma");
        EXPECT_EQ(font->Height(), -11);
    }
    // An empty list is accepted and must simply do nothing.
    LoadDefaultFonts({});
}
