/*
 * Checks how DrawText and DrawTextEx break, align, shorten and measure text, on a device context
 * that records calls instead of painting. A measurer with fixed character widths lets the expected
 * rectangles be worked out by hand. The fixture's Draw clears the recorder, makes the call and
 * returns the recorded lines, while Measure adds DT_CALCRECT and returns the changed rectangle.
 * Two tables of cases run on this fixture. The last test measures a real font, where only the
 * relations between sizes can be checked.
 */
#include "platform/win/Gdi.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

using namespace win;

namespace {

// Every character 6 pixels wide, lines 13 high.
class DrawTextTest : public testing::Test {
protected:
    // The context is given the addresses of the recorder and the measurer. FDC is therefore
    // declared after them, and the destructor deletes it while both still exist.
    DrawTextTest() : FDC(CreateRecordingDC(&FRec, &FMeasurer)) {}
    ~DrawTextTest() override { DeleteDC(FDC); }

    // The lines drawn: text and top-left corner.
    struct Line {
        std::string Text;
        POINT At;
        bool operator==(const Line&) const = default;
    };
    // The rectangle is passed by value, so callers can reuse theirs. The recorder is cleared
    // first, so only lines of this call come back; they stay recorded until the next clear for
    // tests that need more than text and position.
    std::vector<Line> Draw(const std::string& text, RECT r, UINT flags, int* height = nullptr,
                           DRAWTEXTPARAMS* params = nullptr) {
        FRec.Clear();
        const int h = DrawTextExA(FDC, text, -1, &r, flags, params);
        if (height)
            *height = h;
        std::vector<Line> out;
        for (const GdiCall& c : FRec.Named("DrawTextLine"))
            out.push_back(Line{c.Text, c.Points.at(0)});
        return out;
    }
    RECT Measure(const std::string& text, RECT r, UINT flags, int* height = nullptr) {
        const int h = DrawTextA(FDC, text, -1, &r, flags | DT_CALCRECT);
        if (height)
            *height = h;
        return r;
    }

    FixedAdvanceMeasurer FMeasurer{6, 13, 10};
    GdiRecorder FRec;
    HDC FDC;
};

struct MeasureCase {
    const char* Name;
    std::string Text;
    RECT In;
    UINT Flags;
    RECT Expected;
};

class MeasureTest : public DrawTextTest, public testing::WithParamInterface<MeasureCase> {};

TEST_P(MeasureTest, CalcRectBoundsTheText) {
    const MeasureCase& c = GetParam();
    int height = -1;
    EXPECT_EQ(Measure(c.Text, c.In, c.Flags, &height), c.Expected) << c.Name;
    // The returned height counts from the rectangle's own top, so it is 13 for one line even when
    // the top is at 7.
    EXPECT_EQ(height, c.Expected.Bottom - c.Expected.Top) << c.Name;
}

// Characters times 6 give the widths. In 45 pixels "aaa bbb" fits with 42, and "ccc" would make it
// 66, so it moves to a second line. A tab goes to the next multiple of 48: "a", tab, "b" ends at
// 54, and a tab already at 48 goes on to 96, which ends the text at 102.
INSTANTIATE_TEST_SUITE_P(
    Cases, MeasureTest,
    testing::Values(
        MeasureCase{"one line", "abc", {0, 0, 100, 0}, 0, {0, 0, 18, 13}},
        MeasureCase{"keeps the left and top", "abc", {5, 7, 100, 0}, 0, {5, 7, 23, 20}},
        MeasureCase{"empty measures nothing", "", {5, 7, 100, 50}, 0, {5, 7, 5, 7}},
        MeasureCase{"a lone ampersand shows nothing", "&", {0, 0, 100, 0}, 0, {0, 0, 0, 0}},
        MeasureCase{"CR LF", "a\r\nbcd", {0, 0, 100, 0}, 0, {0, 0, 18, 26}},
        MeasureCase{"LF alone", "ab\nc", {0, 0, 100, 0}, 0, {0, 0, 12, 26}},
        MeasureCase{"CR alone", "ab\rc", {0, 0, 100, 0}, 0, {0, 0, 12, 26}},
        MeasureCase{"empty lines count", "a\r\n\r\nb", {0, 0, 100, 0}, 0, {0, 0, 6, 39}},
        MeasureCase{"single line ignores breaks", "a\r\nb", {0, 0, 100, 0}, DT_SINGLELINE, {0, 0, 24, 13}},
        MeasureCase{"word break", "aaa bbb ccc", {0, 0, 45, 0}, DT_WORDBREAK, {0, 0, 42, 26}},
        MeasureCase{"word break shrinks the width", "aa bb", {0, 0, 200, 0}, DT_WORDBREAK, {0, 0, 30, 13}},
        MeasureCase{"a long word overflows", "abcdefghij", {0, 0, 30, 0}, DT_WORDBREAK, {0, 0, 60, 13}},
        MeasureCase{
            "edit controls cut long words", "abcdefghij", {0, 0, 30, 0}, DT_WORDBREAK | DT_EDITCONTROL, {0, 0, 30, 26}},
        MeasureCase{"prefix", "&File", {0, 0, 100, 0}, 0, {0, 0, 24, 13}},
        MeasureCase{"double ampersand", "a&&b", {0, 0, 100, 0}, 0, {0, 0, 18, 13}},
        MeasureCase{"no prefix", "&File", {0, 0, 100, 0}, DT_NOPREFIX, {0, 0, 30, 13}},
        MeasureCase{"tabs expand to eight characters", "a\tb", {0, 0, 100, 0}, DT_EXPANDTABS, {0, 0, 54, 13}},
        MeasureCase{"tab at a stop goes to the next", "abcdefgh\tb", {0, 0, 200, 0}, DT_EXPANDTABS, {0, 0, 102, 13}},
        MeasureCase{"end ellipsis cuts the measure",
                    "abcdefghij",
                    {0, 0, 36, 0},
                    DT_SINGLELINE | DT_END_ELLIPSIS,
                    {0, 0, 36, 13}},
        MeasureCase{"vertical centring does not move the measure",
                    "abc",
                    {0, 10, 100, 40},
                    DT_SINGLELINE | DT_VCENTER,
                    {0, 10, 18, 23}}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so the rest is replaced. Two
        // case names must not become equal this way, as names within a suite have to be unique.
        std::string n = info.param.Name;
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

TEST_F(DrawTextTest, WordBreakConsumesTheSpacesAtTheBreak) {
    // Five characters fit in 30 pixels. The three blanks at the break belong to neither line, so
    // "bbb" starts at the left edge.
    EXPECT_EQ(Draw("aaa   bbb", {0, 0, 30, 100}, DT_WORDBREAK), (std::vector<Line>{{"aaa", {0, 0}}, {"bbb", {0, 13}}}));
    // Leading blanks of a paragraph stay.
    EXPECT_EQ(Draw("  ab", {0, 0, 100, 100}, DT_WORDBREAK), (std::vector<Line>{{"  ab", {0, 0}}}));
}

TEST_F(DrawTextTest, HorizontalAlignment) {
    // "abc" is 18 wide: centred it starts at (100 - 18) / 2 = 41, and right-aligned at 82. The
    // single "a" starts at 100 - 6 = 94.
    const RECT r{0, 0, 100, 20};
    EXPECT_EQ(Draw("abc", r, 0), (std::vector<Line>{{"abc", {0, 0}}}));
    EXPECT_EQ(Draw("abc", r, DT_CENTER), (std::vector<Line>{{"abc", {41, 0}}}));
    EXPECT_EQ(Draw("abc", r, DT_RIGHT), (std::vector<Line>{{"abc", {82, 0}}}));
    // Each line on its own.
    EXPECT_EQ(Draw("a\nabc", r, DT_RIGHT), (std::vector<Line>{{"a", {94, 0}}, {"abc", {82, 13}}}));
}

TEST_F(DrawTextTest, VerticalPlacementOfASingleLineAndItsResult) {
    const RECT r{0, 10, 100, 30};
    int h = 0;
    EXPECT_EQ(Draw("abc", r, DT_SINGLELINE | DT_VCENTER, &h), (std::vector<Line>{{"abc", {0, 13}}}));
    EXPECT_EQ(h, 16); // from the top to the bottom of the text
    EXPECT_EQ(Draw("abc", r, DT_SINGLELINE | DT_BOTTOM, &h), (std::vector<Line>{{"abc", {0, 17}}}));
    EXPECT_EQ(h, 20);
    // Without DT_SINGLELINE the vertical flags do nothing.
    EXPECT_EQ(Draw("abc", r, DT_VCENTER, &h), (std::vector<Line>{{"abc", {0, 10}}}));
    EXPECT_EQ(h, 13);
}

struct EllipsisCase {
    const char* Name;
    std::string Text;
    int Width;
    UINT Flags;
    std::string Expected;
};

class EllipsisTest : public DrawTextTest, public testing::WithParamInterface<EllipsisCase> {};

TEST_P(EllipsisTest, ShortensToFit) {
    const EllipsisCase& c = GetParam();
    const std::vector<Line> lines = Draw(c.Text, {0, 0, c.Width, 20}, c.Flags);
    // Stops here when there is not exactly one line, as the next check reads the first.
    ASSERT_EQ(lines.size(), 1u) << c.Name;
    EXPECT_EQ(lines[0].Text, c.Expected) << c.Name;
}

// A width of 36 holds six characters; the dots take three, which leaves "abc". At 10 not even the
// dots fit, yet they are drawn. The path has room for 15 characters, just enough for the drive,
// the dots and the file name; where the file name alone is too long, its end is kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, EllipsisTest,
    testing::Values(EllipsisCase{"end", "abcdefghij", 36, DT_SINGLELINE | DT_END_ELLIPSIS, "abc..."},
                    EllipsisCase{"fits", "abcdef", 36, DT_SINGLELINE | DT_END_ELLIPSIS, "abcdef"},
                    EllipsisCase{"nothing fits", "abcdef", 10, DT_SINGLELINE | DT_END_ELLIPSIS, "..."},
                    EllipsisCase{"word", "abcdefghij", 36, DT_SINGLELINE | DT_WORD_ELLIPSIS, "abc..."},
                    EllipsisCase{"path keeps the file name", "c:\\dir\\sub\\file.txt", 90,
                                 DT_SINGLELINE | DT_PATH_ELLIPSIS, "c:\\...\\file.txt"},
                    EllipsisCase{"path without folders", "abcdefghij", 36, DT_SINGLELINE | DT_PATH_ELLIPSIS, "abc..."},
                    EllipsisCase{"the string is never modified", "abcdefghij", 36,
                                 DT_SINGLELINE | DT_END_ELLIPSIS | DT_MODIFYSTRING, "abc..."},
                    EllipsisCase{"a very long line", std::string(200000, 'a'), 36, DT_SINGLELINE | DT_END_ELLIPSIS,
                                 "aaa..."},
                    EllipsisCase{"path whose file name alone is too long", "c:\\x\\abcdefghij", 36,
                                 DT_SINGLELINE | DT_PATH_ELLIPSIS, "...hij"},
                    EllipsisCase{"prefix after the cut", "abc&defgh", 36, DT_SINGLELINE | DT_END_ELLIPSIS, "abc..."}),
    [](const auto& info) {
        std::string n = info.param.Name;
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

TEST_F(DrawTextTest, EditControlEndsTheLastVisibleLineWithAnEllipsis) {
    // Two lines of 13 fill the height of 26, so "ccc" has no room. The dots on the second line
    // stand for it, and "bbb" loses a character to keep within five.
    const std::vector<Line> lines =
        Draw("aaa bbb ccc", {0, 0, 30, 26}, DT_WORDBREAK | DT_EDITCONTROL | DT_END_ELLIPSIS);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].Text, "aaa");
    EXPECT_EQ(lines[1].Text, "bb...");
}

TEST_F(DrawTextTest, MarginsAndTabLengthOfDrawTextEx) {
    // Tab stops lie 2 characters apart, at 12, 24 and so on, so "b" ends at 18 and the margins
    // bring the width to 30. Right-aligned, "ab" starts at 100 - 7 - 12 = 81.
    DRAWTEXTPARAMS params;
    params.iLeftMargin = 5;
    params.iRightMargin = 7;
    params.iTabLength = 2;
    RECT r{0, 0, 100, 0};
    DrawTextExA(FDC, "a\tb", -1, &r, DT_CALCRECT | DT_EXPANDTABS, &params);
    EXPECT_EQ(r, (RECT{0, 0, 5 + 18 + 7, 13}));
    EXPECT_EQ(params.uiLengthDrawn, 3u);
    EXPECT_EQ(Draw("ab", {0, 0, 100, 20}, DT_RIGHT, nullptr, &params), (std::vector<Line>{{"ab", {81, 0}}}));
}

TEST_F(DrawTextTest, TabStopInTheFlagsTakesTheHighByte) {
    // The tab length shares its bits with other flags (DT_CALCRECT among them), as on Windows.
    Draw("a\tb", {0, 0, 100, 20}, DT_EXPANDTABS | DT_TABSTOP | (4u << 8));
    const std::vector<GdiCall> lines = FRec.Named("DrawTextLine");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].Rect.Right, 30);
}

TEST_F(DrawTextTest, CountLimitsTheText) {
    RECT r{0, 0, 100, 0};
    // The count takes only "ab", which is 12 wide, though the string goes on.
    DrawTextA(FDC, "abcd", 2, &r, DT_CALCRECT);
    EXPECT_EQ(r.Right, 12);
}

TEST_F(DrawTextTest, RecordsTheCallAsGiven) {
    // The call is recorded with its raw text, ampersand included, while the line holds what is
    // shown. A rectangle of 2 x 2 is far too small for the text but does not keep the line from
    // being recorded.
    Draw("&Datei", {1, 2, 3, 4}, DT_CENTER);
    const std::vector<GdiCall> calls = FRec.Named("DrawText");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Text, "&Datei");
    EXPECT_EQ(calls[0].Rect, (RECT{1, 2, 3, 4}));
    EXPECT_EQ(calls[0].Flags, DT_CENTER);
    EXPECT_EQ(FRec.Named("DrawTextLine").at(0).Text, "Datei");
}

TEST_F(DrawTextTest, MeasuringWithCalcRectDrawsNothing) {
    FRec.Clear();
    RECT r{0, 0, 100, 0};
    DrawTextA(FDC, "abc", -1, &r, DT_CALCRECT);
    EXPECT_TRUE(FRec.Named("DrawTextLine").empty());
}

// With Qt's measurer the same routine measures real fonts.
TEST(DrawTextQtTest, WiderTextMeasuresWider) {
    HDC dc = GetDC(0);
    LOGFONTA lf;
    // A negative height asks for the size of the characters themselves, without the leading above
    // them, so the line height may come out larger than 12.
    lf.lfHeight = -12;
    std::strcpy(lf.lfFaceName, "DejaVu Sans");
    HFONT font = CreateFontIndirectA(&lf);
    SelectObject(dc, font);
    RECT a{0, 0, 500, 0}, b{0, 0, 500, 0};
    DrawTextA(dc, "iii", -1, &a, DT_CALCRECT);
    DrawTextA(dc, "WWW", -1, &b, DT_CALCRECT);
    EXPECT_GT(a.Right, 0);
    EXPECT_GT(b.Right, a.Right);
    TEXTMETRICA tm;
    GetTextMetricsA(dc, &tm);
    EXPECT_EQ(a.Bottom, tm.tmHeight);
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    EXPECT_GE(tm.tmHeight, 12);
    // The font is still selected into the context, so the context is released before the font is
    // deleted.
    ReleaseDC(0, dc);
    DeleteObject(font);
}

} // namespace
