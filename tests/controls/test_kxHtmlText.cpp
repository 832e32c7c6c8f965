/*
 * Checks the drawing, measuring and splitting of text that carries simple style and colour tags.
 * The HtmlText fixture draws on a recording canvas with fixed character sizes, and Runs turns the
 * recorded text calls into positions, styles and colours to compare. Measuring functions are held
 * to writing no runs, though they may change the canvas font, which is state shared by successive
 * calls. Table-driven suites reuse the fixture for colours, tab stops, extents and placement,
 * while the tag and line helpers are tested without a canvas.
 */
#include "controls/kxHtmlText.h"

#include "tests/fixtures/CaseName.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vcl::TColor;
using vcl::TRect;

namespace {

// One written run as the canvas recorded it.
struct WrittenRun {
    std::string Text;
    int X;
    int Y;
    bool Bold;
    bool Italic;
    bool Underline;
    win::COLORREF Color;
};

// Six pixels a character, 13 a line.
class HtmlText : public ::testing::Test {
protected:
    // Black is also the default colour that DrawLine passes, so a colour tag that is not
    // understood shows up as 0.
    HtmlText() { FCanvas.Font()->SetColor(vcl::clBlack); }

    // Gives the runs in the order they were recorded, one for each text call, so a test can tell
    // where the text was split as well as how it looked.
    std::vector<WrittenRun> Runs() {
        std::vector<WrittenRun> runs;
        for (const win::GdiCall& c : FCanvas.Recorder().Named("ExtTextOut"))
            runs.push_back({c.Text, c.Points.at(0).X, c.Points.at(0).Y, c.Font.lfWeight >= win::FW_BOLD,
                            c.Font.lfItalic != 0, c.Font.lfUnderline != 0, c.TextColor});
        return runs;
    }

    // Draws one line in (0, 0, Right, 20) and returns its width.
    int DrawLine(const std::string& Text, int Right = 300, int TabWidth = 10, int DrawMode = 0) {
        int width = 0;
        ItemHtDrawEx(&FCanvas, TRect{0, 0, Right, 20}, vcl::clBlack, false, width, FPlain, TabWidth, Text, DrawMode);
        return width;
    }

    // The measurer is declared before the canvas that receives its address, so it is built first
    // and destroyed last.
    win::FixedAdvanceMeasurer FMeasurer{6, 13, 10};
    vcl::TRecordingCanvas FCanvas{&FMeasurer};
    std::string FPlain;
};

// Each run starts where the one before ended: 4 characters end at 24, 3 more at 42, 5 more at 72.
// The returned width is 2 more than the text, and tags take no room.
TEST_F(HtmlText, BoldRedAndPlainRunsKeepTheirStylesAndTheTextWithoutTags) {
    const int width = DrawLine("<b>Bold</b><c:red>Red</c>Plain");
    const auto runs = Runs();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].Text, "Bold");
    EXPECT_TRUE(runs[0].Bold);
    EXPECT_EQ(runs[0].Color, win::COLORREF(vcl::clBlack));
    EXPECT_EQ(runs[1].Text, "Red");
    EXPECT_EQ(runs[1].X, 24);
    EXPECT_FALSE(runs[1].Bold);
    EXPECT_EQ(runs[1].Color, win::COLORREF(vcl::clRed));
    EXPECT_EQ(runs[2].Text, "Plain");
    EXPECT_EQ(runs[2].X, 42);
    EXPECT_EQ(runs[2].Color, win::COLORREF(vcl::clBlack));
    EXPECT_EQ(FPlain, "BoldRedPlain");
    EXPECT_EQ(width, 72 + 2);
}

// The underline and bold tags are not closed, so both styles are still on the canvas font after
// the call; a later draw on the same canvas would start with them.
TEST_F(HtmlText, TagsAreMatchedWithoutRegardToCaseAndStylesStayOnTheFont) {
    DrawLine("<I>a</i><U>b<B>c");
    const auto runs = Runs();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_TRUE(runs[0].Italic);
    EXPECT_FALSE(runs[1].Italic);
    EXPECT_TRUE(runs[1].Underline);
    EXPECT_TRUE(runs[2].Underline && runs[2].Bold);
    EXPECT_TRUE(FCanvas.Font()->Style().Contains(vcl::fsBold));
    EXPECT_TRUE(FCanvas.Font()->Style().Contains(vcl::fsUnderline));
}

// An unknown tag, and a colour tag that has no closing angle, neither vanish nor split the text:
// the whole string comes out as one run.
TEST_F(HtmlText, UnknownTagsAndLoneAnglesAreText) {
    DrawLine("a<x>b<c:red c<");
    const auto runs = Runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].Text, "a<x>b<c:red c<");
}

// Expected is a COLORREF with red in the low byte, so pure red is 0x0000FF. Hexadecimal text is
// taken in that same order: $FF0000 gives 0xFF0000, which is blue.
struct ColorCase {
    std::string Name;
    win::COLORREF Expected;
};

// HtmlText already derives from ::testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would bring in a second Test base.
class HtmlColors : public HtmlText, public ::testing::WithParamInterface<ColorCase> {};

// Names match in either case and with or without the cl prefix. A decimal number, an unknown name
// and an empty one leave the default black, so "255" gives 0 and not red.
TEST_P(HtmlColors, TheColourTagTakesNamesAndHexadecimalButNotNumbers) {
    DrawLine("<c:" + GetParam().Name + ">x");
    const auto runs = Runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].Color, GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Names, HtmlColors,
                         ::testing::Values(ColorCase{"red", 0x0000FF}, ColorCase{"Maroon", 0x000080},
                                           ColorCase{"clNavy", 0x800000}, ColorCase{"CLnavy", 0x800000},
                                           ColorCase{"$FF0000", 0xFF0000}, ColorCase{"$0000FF", 0x0000FF},
                                           ColorCase{"255", 0}, ColorCase{"nosuchcolour", 0}, ColorCase{"", 0}),
                         [](const auto& info) {
                             using namespace testnames;
                             const auto& c = info.param;
                             // GoogleTest accepts only unique, non-empty names of letters, digits
                             // and underscores, so a raw value such as $FF0000 cannot serve as it
                             // stands.
                             return Text(c.Name);
                         });

TEST_F(HtmlText, TheColourClosingGoesBackToTheCallsDefault) {
    // Green on the font and blue in the call differ on purpose: the run after the closing tag
    // shows that the argument wins over the font's earlier colour.
    FCanvas.Font()->SetColor(vcl::clGreen);
    int width = 0;
    ItemHtDrawEx(&FCanvas, TRect{0, 0, 100, 20}, vcl::clBlue, false, width, FPlain, 10, "<c:red>a</c>b", 0);
    const auto runs = Runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].Color, win::COLORREF(vcl::clRed));
    EXPECT_EQ(runs[1].Color, win::COLORREF(vcl::clBlue));
}

struct TabCase {
    std::string Text;
    int Left;
    int LastX;
};

class HtmlTabs : public HtmlText, public ::testing::WithParamInterface<TabCase> {};

// Stops are multiples of 10 counted from x = 0, not from the rectangle's left edge: with Left 5
// the tab lands on 10, not 15. A tab that starts exactly on a stop moves on to the next one.
TEST_P(HtmlTabs, ATabGoesToTheNextStop) {
    int width = 0;
    ItemHtDrawEx(&FCanvas, TRect{GetParam().Left, 0, 300, 20}, vcl::clBlack, false, width, FPlain, 10, GetParam().Text,
                 0);
    const auto runs = Runs();
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.back().X, GetParam().LastX);
    EXPECT_EQ(runs.back().Text, "x");
}

INSTANTIATE_TEST_SUITE_P(Stops, HtmlTabs,
                         ::testing::Values(TabCase{"\tx", 0, 10},   // x mod T = 0: a whole stop
                                           TabCase{"a\tx", 0, 10},  // 6 -> 10
                                           TabCase{"ab\tx", 0, 20}, // 12 -> 20
                                           TabCase{"\t\tx", 0, 20}, // two stops
                                           TabCase{"\tx", 5, 10},   // stops count from 0
                                           TabCase{"<b>a</b>\tx", 0, 10}),
                         [](const auto& info) {
                             using namespace testnames;
                             const auto& c = info.param;
                             // Two cases have the same text and differ in Left alone, so Left must
                             // be part of the name to keep it unique.
                             return Join(Text(c.Text), "From", Number(c.Left));
                         });

// With a tab width of 0 the tab still splits the text into two runs, but the second starts at 6,
// right behind the first.
TEST_F(HtmlText, ATabWithoutStopsMovesNothing) {
    int width = 0;
    ItemHtDrawEx(&FCanvas, TRect{0, 0, 300, 20}, vcl::clBlack, false, width, FPlain, 0, "a\tx", 0);
    const auto runs = Runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].X, 6);
}

TEST_F(HtmlText, CrLfGoesBackToTheLeftAndDownByTheLastTextHeight) {
    int width = 0;
    // Left and Top are not zero, so the test can tell a return to the rectangle's edge (4) from a
    // return to 0. The break itself does not reach the plain text.
    ItemHtDrawEx(&FCanvas, TRect{4, 2, 300, 50}, vcl::clBlack, false, width, FPlain, 10, "ab\r\ncd", 0);
    const auto runs = Runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].X, 4);
    EXPECT_EQ(runs[1].Y, 2 + 13);
    EXPECT_EQ(FPlain, "abcd");
}

TEST_F(HtmlText, EllipsisModeCutsCharacterByCharacterBeforeTheDots) {
    // Right 30, "..." 18 wide: characters start below 12.
    const int width = DrawLine("abcdefghij", 30, 10, HtmlDrawEllipsis);
    const auto runs = Runs();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].Text, "a");
    EXPECT_EQ(runs[1].Text, "b");
    EXPECT_EQ(runs[1].X, 6);
    EXPECT_EQ(runs[2].Text, "...");
    EXPECT_EQ(runs[2].X, 12);
    // The width is that of the full text, 10 characters and 2 pixels, not of the shortened line
    // that was written.
    EXPECT_EQ(width, 60 + 2);
}

// The bold run ends at 24 and fits within 30, so it is written whole. The next run would reach 48,
// and its start at 24 is already past the limit of 30 - 18 = 12, so none of its characters are
// written. The dots still are, and end at 42, beyond the edge.
TEST_F(HtmlText, EllipsisModeWritesTheDotsAloneWhenNotEvenTheyFit) {
    DrawLine("<b>abcd</b>efgh", 30, 10, HtmlDrawEllipsis);
    const auto runs = Runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].Text, "abcd");
    EXPECT_EQ(runs[1].Text, "...");
    EXPECT_EQ(runs[1].X, 24);
}

TEST_F(HtmlText, WithoutEllipsisModeARunPastTheEdgeIsWrittenWhole) {
    DrawLine("abcdefghij", 30);
    const auto runs = Runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].Text, "abcdefghij");
}

TEST_F(HtmlText, MeasuringWritesNothing) {
    // Three characters give 18 + 2. Neither the left edge at 3 nor the right edge at 10 changes
    // the result.
    EXPECT_EQ(ItemHtWidth(&FCanvas, TRect{3, 0, 10, 0}, 10, "<b>ab</b>c"), 18 + 2);
    EXPECT_TRUE(Runs().empty());
}

struct ContainsCase {
    std::string Text;
    bool Expected;
};

class HtmlContains : public ::testing::TestWithParam<ContainsCase> {};

// An opening bold, italic or underline tag counts in either case, and so does a colour closing. An
// opening colour tag or a bold closing alone does not, so text with just those is reported as
// having no tags.
TEST_P(HtmlContains, OnlyStyleTagsAndColourClosingsCount) {
    EXPECT_EQ(ContainsHtmlTags(GetParam().Text), GetParam().Expected) << GetParam().Text;
}

INSTANTIATE_TEST_SUITE_P(Texts, HtmlContains,
                         ::testing::Values(ContainsCase{"", false}, ContainsCase{"plain", false},
                                           ContainsCase{"<c:red>red", false}, ContainsCase{"a</b>", false},
                                           ContainsCase{"<B>x", true}, ContainsCase{"x<i>", true},
                                           ContainsCase{"<U>", true}, ContainsCase{"<c:red>a</C>", true}),
                         [](const auto& info) {
                             using namespace testnames;
                             const auto& c = info.param;
                             return Text(c.Text);
                         });

// Positions count from 1: the first angle is at 2 and the y behind the bold tag at 5. A failed
// match leaves pos alone. Cmp1 moves past the closing angle, whereas CmpL1 moves past the prefix
// only, from 6 to 9, where the colour name begins. A position beyond the end is simply no match.
TEST(HtmlTags, TheOneFormsMovePastTheMatch) {
    const std::string text = "x<B>y<c:red>";
    int32_t pos = 2;
    EXPECT_TRUE(IsTag(text, pos));
    EXPECT_FALSE(Cmp1(text, pos, "i"));
    EXPECT_EQ(pos, 2);
    EXPECT_TRUE(Cmp1(text, pos, "b"));
    EXPECT_EQ(pos, 5);
    EXPECT_FALSE(IsTag(text, pos));
    ++pos;
    EXPECT_TRUE(IsTag(text, pos));
    EXPECT_TRUE(CmpL1(text, pos, "C:"));
    EXPECT_EQ(pos, 9);
    EXPECT_FALSE(Cmp(text, 40, "b"));
}

// CrLf is one break, not two, and an empty line between two breaks is kept. Empty text gives no
// lines at all, not one empty line.
TEST(HtmlLines, BreaksAreCrLfLfOrCrAndATrailingBreakStartsNoLine) {
    EXPECT_EQ(SplitHtmlLines(""), std::vector<std::string>{});
    EXPECT_EQ(SplitHtmlLines("a\r\nb\nc\rd"), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(SplitHtmlLines("a\r\n"), (std::vector<std::string>{"a"}));
    EXPECT_EQ(SplitHtmlLines("a\n\nb"), (std::vector<std::string>{"a", "", "b"}));
}

struct CalcCase {
    std::string Text;
    bool RightAligned;
    TRect Expected;
};

class HtmlCalc : public HtmlText, public ::testing::WithParamInterface<CalcCase> {};

// On return Right and Bottom hold a width and a height, not coordinates. The widest line gives 4 *
// 6 + 2 = 26 and two lines give 2 * 13 = 26. Right alignment also moves Left, to 5 + 100 - 26 =
// 79. Empty text has no extent, not even the extra 2.
TEST_P(HtmlCalc, GivesExtentsAndKeepsTopAndLeft) {
    TRect r{5, 7, 100, 0};
    CalcHtmText(&FCanvas, GetParam().Text, r, 10, GetParam().RightAligned);
    EXPECT_EQ(r, GetParam().Expected);
    EXPECT_TRUE(Runs().empty());
}

INSTANTIATE_TEST_SUITE_P(Texts, HtmlCalc,
                         ::testing::Values(CalcCase{"ab\r\n<b>abcd</b>", false, {5, 7, 26, 26}},
                                           CalcCase{"ab\r\n<b>abcd</b>", true, {79, 7, 26, 26}},
                                           CalcCase{"", false, {5, 7, 0, 0}}),
                         [](const auto& info) {
                             using namespace testnames;
                             const auto& c = info.param;
                             return Join(Text(c.Text), Flag(c.RightAligned, "Right", "Left"));
                         });

// Bold opened on the first line carries over the break, and both styles remain on the font. Code
// that measures and then draws has to put the style back in between.
TEST_F(HtmlText, MeasuringLeavesTheStylesOfTheTagsOnTheFont) {
    FCanvas.Font()->SetStyle({});
    TRect r{0, 0, 100, 0};
    CalcHtmText(&FCanvas, "<b>a\r\nb<i>c", r, 10, false);
    EXPECT_EQ(r.Right, 12 + 2);
    EXPECT_TRUE(FCanvas.Font()->Style().Contains(vcl::fsBold));
    EXPECT_TRUE(FCanvas.Font()->Style().Contains(vcl::fsItalic));
}

TEST_F(HtmlText, AnAlignedLineIsDrawnFromTheStateItWasMeasuredIn) {
    // Measuring for the alignment must not leave the line's closing style on its first run.
    FCanvas.Font()->SetStyle({});
    // Alignment 1 needs the line's width before its start is known, so the font must be put back
    // between measuring and drawing. Afterwards the font still ends up bold.
    DrawHtmText(&FCanvas, "a<b>b", TRect{0, 0, 100, 20}, 0, 10, 1, 0);
    const auto runs = Runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_FALSE(runs[0].Bold);
    EXPECT_TRUE(runs[1].Bold);
    EXPECT_TRUE(FCanvas.Font()->Style().Contains(vcl::fsBold));
}

// Alignment 0, 1 and 2 mean left, right and centred; Layout 0, 1 and 2 mean top, middle and
// bottom. First and Second are the starting points of the two lines.
struct PlaceCase {
    int Alignment;
    int Layout;
    vcl::TPoint First;
    vcl::TPoint Second;
};

class HtmlPlacement : public HtmlText, public ::testing::WithParamInterface<PlaceCase> {};

// Lines are aligned one by one but placed vertically as a block. Centred in 100, they start at
// (100 - 14) / 2 = 43 and (100 - 26) / 2 = 37. The block is 26 high, so in 50 it starts at 12 for
// the middle and 24 for the bottom.
TEST_P(HtmlPlacement, LinesGoByAlignmentAndLayout) {
    DrawHtmText(&FCanvas, "ab\r\nabcd", TRect{0, 0, 100, 50}, 0, 10, GetParam().Alignment, GetParam().Layout);
    const auto runs = Runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ((vcl::TPoint{runs[0].X, runs[0].Y}), GetParam().First);
    EXPECT_EQ((vcl::TPoint{runs[1].X, runs[1].Y}), GetParam().Second);
}

// Line widths 14 and 26 (text plus 2), line height 13.
INSTANTIATE_TEST_SUITE_P(Matrix, HtmlPlacement,
                         ::testing::Values(PlaceCase{0, 0, {0, 0}, {0, 13}}, PlaceCase{0, 1, {0, 12}, {0, 25}},
                                           PlaceCase{0, 2, {0, 24}, {0, 37}}, PlaceCase{1, 0, {86, 0}, {74, 13}},
                                           PlaceCase{2, 0, {43, 0}, {37, 13}}, PlaceCase{2, 2, {43, 24}, {37, 37}}),
                         [](const auto& info) {
                             using namespace testnames;
                             const auto& c = info.param;
                             return Join("Alignment", Number(c.Alignment), "Layout", Number(c.Layout));
                         });

TEST_F(HtmlText, DrawingFillsTheRectangleWithTheBrushAndKeepsTheEntryColourAsDefault) {
    FCanvas.Brush()->SetColor(vcl::clYellow);
    FCanvas.Font()->SetColor(vcl::clGreen);
    // DrawHtmText gets no colour argument, so the font's green on entry is what the closing tag
    // must bring back.
    DrawHtmText(&FCanvas, "<c:red>a</c>b", TRect{0, 0, 100, 50}, 0, 10, 0, 0);
    const auto fills = FCanvas.Recorder().Named("FillRect");
    ASSERT_FALSE(fills.empty());
    EXPECT_EQ(fills[0].Rect, (TRect{0, 0, 100, 50}));
    const auto runs = Runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].Color, win::COLORREF(vcl::clGreen));
}

} // namespace
