/*
 * Draws through the win GDI functions on small in-memory images and compares single pixels or
 * whole pixel sets with hand-worked results. Surface owns an image and its DC, box and frame build
 * the expected sets, and PenScope and BrushScope select an object and later put the old one back
 * and delete theirs. A scope must be declared after its Surface, so that it is destroyed while the
 * DC still exists. Other tests check regions, saved states, raster operations against a reference
 * truth table, and a recording DC that logs calls instead of painting.
 */
#include "platform/win/Gdi.h"

#include "tests/fixtures/CaseName.h"
#include "platform/win/SysInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace win;

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// An image DC on a white surface, read back as COLORREF values.
class Surface {
public:
    // The DC draws into FImage by pointer, so the image is built first and has to outlive the DC.
    Surface(int w, int h, COLORREF fill = kWhite) : FImage(w, h, QImage::Format_RGB32) {
        FImage.fill(QColor(GetRValue(fill), GetGValue(fill), GetBValue(fill)));
        FDC = CreateImageDC(&FImage);
    }
    // The destructor body runs before the members are destroyed, so the DC is gone before its
    // image.
    ~Surface() { DeleteDC(FDC); }
    HDC dc() const { return FDC; }
    COLORREF at(int x, int y) {
        const QImage* image = DCImage(FDC);
        // QRgb keeps red in the high colour byte and COLORREF keeps it in the low one, so the
        // channels are taken apart and repacked. The alpha byte is lost on the way.
        const QRgb c = image->pixel(x, y);
        return RGB(BYTE(qRed(c)), BYTE(qGreen(c)), BYTE(qBlue(c)));
    }
    // The set of pixels that are not of the background colour.
    std::set<std::pair<int, int>> painted(COLORREF background = kWhite) {
        // A pixel painted in the background colour itself cannot be told from an untouched one, so
        // figures need a different colour.
        std::set<std::pair<int, int>> out;
        const QImage* image = DCImage(FDC);
        for (int y = 0; y < image->height(); ++y)
            for (int x = 0; x < image->width(); ++x)
                if (at(x, y) != background)
                    out.insert({x, y});
        (void)image;
        return out;
    }

private:
    QImage FImage;
    HDC FDC;
};

using Pixels = std::set<std::pair<int, int>>;

// Right and bottom are exclusive, as in a RECT: box(1, 1, 6, 5) holds x 1 to 5 and y 1 to 4, 20
// pixels. If r <= l or b <= t the set is empty.
Pixels box(int l, int t, int r, int b) {
    Pixels p;
    for (int y = t; y < b; ++y)
        for (int x = l; x < r; ++x)
            p.insert({x, y});
    return p;
}

// Takes the box one pixel smaller on each side out of the full one: frame(0, 0, 4, 4) is 16 - 4 =
// 12 pixels.
Pixels frame(int l, int t, int r, int b) {
    Pixels p = box(l, t, r, b);
    for (const auto& q : box(l + 1, t + 1, r - 1, b - 1))
        p.erase(q);
    return p;
}

// Owns the pen it creates and keeps it selected in the DC for its own lifetime.
class PenScope {
public:
    PenScope(HDC dc, int style, int width, COLORREF color) : FDC(dc), FPen(CreatePen(style, width, color)) {
        FOld = SelectObject(dc, FPen);
    }
    ~PenScope() {
        // The old pen goes back first, because GDI objects must not be deleted while they are
        // selected into a DC.
        SelectObject(FDC, FOld);
        DeleteObject(FPen);
    }

private:
    HDC FDC;
    HPEN FPen;
    HGDIOBJ FOld;
};

// Takes over the brush it is given and deletes it at the end, so callers pass a newly created one
// and do not delete it themselves.
class BrushScope {
public:
    BrushScope(HDC dc, HBRUSH brush) : FDC(dc), FBrush(brush) { FOld = SelectObject(dc, brush); }
    ~BrushScope() {
        SelectObject(FDC, FOld);
        DeleteObject(FBrush);
    }

private:
    HDC FDC;
    HBRUSH FBrush;
    HGDIOBJ FOld;
};

// ---- Lines ----

struct LineCase {
    const char* Name;
    int X0, Y0, X1, Y1;
    std::vector<std::pair<int, int>> Expected;
};

class LineToTest : public testing::TestWithParam<LineCase> {};

// The pixels are compared as sets, so drawing direction shows only in which end is missing: from 7
// to 2 pixel 7 is painted and 2 is not. The current position still moves to the end point, even
// for a line of no length.
TEST_P(LineToTest, LeavesOutTheEndPoint) {
    const LineCase& c = GetParam();
    Surface s(12, 12);
    PenScope pen(s.dc(), PS_SOLID, 1, kBlack);
    MoveToEx(s.dc(), c.X0, c.Y0, nullptr);
    LineTo(s.dc(), c.X1, c.Y1);
    EXPECT_EQ(s.painted(), Pixels(c.Expected.begin(), c.Expected.end())) << c.Name;
    POINT pos;
    GetCurrentPositionEx(s.dc(), &pos);
    EXPECT_EQ(pos, (POINT{c.X1, c.Y1}));
}

// The steep line steps along y: at y = 1 x is 1.33 and rounds to 1, at y = 2 it is 1.67 and rounds
// to 2.
INSTANTIATE_TEST_SUITE_P(Lines, LineToTest,
                         testing::Values(LineCase{"horizontal", 2, 5, 7, 5, {{2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}}},
                                         LineCase{"leftwards", 7, 5, 2, 5, {{7, 5}, {6, 5}, {5, 5}, {4, 5}, {3, 5}}},
                                         LineCase{"vertical", 3, 1, 3, 4, {{3, 1}, {3, 2}, {3, 3}}},
                                         LineCase{"diagonal", 0, 0, 4, 4, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
                                         LineCase{"steep", 1, 0, 2, 3, {{1, 0}, {1, 1}, {2, 2}}},
                                         LineCase{"a point", 4, 4, 4, 4, {}}),
                         [](const auto& info) {
                             // gtest accepts only letters, digits and underscores in a test name,
                             // so the spaces are replaced.
                             std::string n = info.param.Name;
                             std::replace(n.begin(), n.end(), ' ', '_');
                             return n;
                         });

TEST(PolylineTest, PaintsEveryCornerOnceAndNotTheLastPoint) {
    // With an XOR pen a pixel painted twice would come back white.
    Surface s(8, 8);
    PenScope pen(s.dc(), PS_SOLID, 1, kWhite);
    // White XOR white is 0, so a pixel painted once turns black on this surface.
    SetROP2(s.dc(), R2_XORPEN);
    // The last point repeats the first. Pixel (1, 1) is painted by the first segment only, since
    // the last one stops before it.
    const POINT pts[] = {{1, 1}, {5, 1}, {5, 5}, {1, 5}, {1, 1}};
    Polyline(s.dc(), pts, 5);
    EXPECT_EQ(s.painted(), frame(1, 1, 6, 6));
    EXPECT_EQ(s.at(1, 1), kBlack);
    EXPECT_EQ(s.at(5, 1), kBlack);
}

TEST(PolylineTest, DottedPenLeavesGapsInTheBackgroundColourWhenOpaque) {
    Surface s(12, 1);
    PenScope pen(s.dc(), PS_DOT, 1, kBlack);
    SetBkColor(s.dc(), kRed);
    SetBkMode(s.dc(), OPAQUE);
    // The end point x = 12 is left out, so the line covers exactly the 12 columns.
    const POINT pts[] = {{0, 0}, {12, 0}};
    Polyline(s.dc(), pts, 2);
    // The pattern is three pixels on and three off, starting with on at the first point.
    const COLORREF expected[12] = {kBlack, kBlack, kBlack, kRed, kRed, kRed, kBlack, kBlack, kBlack, kRed, kRed, kRed};
    for (int x = 0; x < 12; ++x)
        EXPECT_EQ(s.at(x, 0), expected[x]) << x;
    Surface t(12, 1);
    PenScope pen2(t.dc(), PS_DOT, 1, kBlack);
    SetBkMode(t.dc(), TRANSPARENT);
    Polyline(t.dc(), pts, 2);
    // Column 4 lies in the first gap, columns 3 to 5, and keeps the surface colour when the mode
    // is transparent.
    EXPECT_EQ(t.at(4, 0), kWhite);
}

// ---- Figures ----

TEST(RectangleTest, OutlineOnTheLastColumnAndRowInsideTheBounds) {
    Surface s(10, 10);
    PenScope pen(s.dc(), PS_SOLID, 1, kBlack);
    BrushScope brush(s.dc(), CreateSolidBrush(kRed));
    Rectangle(s.dc(), 1, 1, 6, 5);
    // The right and bottom arguments are exclusive: the outline takes column 5 and row 4, and the
    // brush fills the 3 x 2 pixels inside.
    EXPECT_EQ(s.painted(), box(1, 1, 6, 5));
    for (const auto& [x, y] : frame(1, 1, 6, 5))
        EXPECT_EQ(s.at(x, y), kBlack) << x << "," << y;
    for (const auto& [x, y] : box(2, 2, 5, 4))
        EXPECT_EQ(s.at(x, y), kRed) << x << "," << y;
}

TEST(RectangleTest, NullPenLeavesTheRightColumnAndBottomRow) {
    Surface s(10, 10);
    // A stock pen is not the test's to delete, so it is selected directly and not through
    // PenScope.
    SelectObject(s.dc(), GetStockObject(NULL_PEN));
    BrushScope brush(s.dc(), CreateSolidBrush(kRed));
    Rectangle(s.dc(), 1, 1, 6, 5);
    // The same arguments with a black pen cover 5 x 4 pixels; without one the fill covers 4 x 3,
    // as the pen's last column and row are not given to the brush.
    EXPECT_EQ(s.painted(), box(1, 1, 5, 4));
}

TEST(RectangleTest, NullBrushPaintsTheOutlineOnly) {
    Surface s(10, 10);
    PenScope pen(s.dc(), PS_SOLID, 1, kBlack);
    SelectObject(s.dc(), GetStockObject(NULL_BRUSH));
    Rectangle(s.dc(), 0, 0, 4, 4);
    EXPECT_EQ(s.painted(), frame(0, 0, 4, 4));
}

TEST(FillRectTest, RightAndBottomExclusive) {
    Surface s(10, 10);
    HBRUSH brush = CreateSolidBrush(kBlue);
    // Covers x 2 to 4 and y 3 to 6, 12 pixels.
    const RECT r{2, 3, 5, 7};
    FillRect(s.dc(), &r, brush);
    EXPECT_EQ(s.painted(), box(2, 3, 5, 7));
    // A rectangle given the wrong way round paints nothing.
    Surface t(10, 10);
    const RECT back{5, 7, 2, 3};
    FillRect(t.dc(), &back, brush);
    EXPECT_TRUE(t.painted().empty());
    // The brush was only passed as an argument and never selected, so it can be deleted without
    // restoring anything.
    DeleteObject(brush);
}

TEST(FrameRectTest, OnePixelInsideTheRectangle) {
    Surface s(10, 10);
    HBRUSH brush = CreateSolidBrush(kBlue);
    const RECT r{1, 2, 7, 6};
    FrameRect(s.dc(), &r, brush);
    // The brush paints the border one pixel wide, with the outermost pixels at x 6 and y 5, inside
    // the exclusive edges.
    EXPECT_EQ(s.painted(), frame(1, 2, 7, 6));
    DeleteObject(brush);
}

TEST(EllipseTest, StaysInsideTheBoundsWithPenAndOneSmallerWithout) {
    Surface s(12, 12);
    PenScope pen(s.dc(), PS_SOLID, 1, kBlack);
    BrushScope brush(s.dc(), CreateSolidBrush(kRed));
    Ellipse(s.dc(), 1, 1, 11, 11);
    Pixels p = s.painted();
    // The starting values lie outside the 12 x 12 surface, so the checks below fail if nothing at
    // all was painted.
    int minX = 99, maxX = -1, minY = 99, maxY = -1;
    for (const auto& [x, y] : p) {
        minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
    EXPECT_EQ(minX, 1);
    // The right bound 11 is exclusive, so the outline reaches column 10.
    EXPECT_EQ(maxX, 10);
    EXPECT_EQ(minY, 1);
    EXPECT_EQ(maxY, 10);
    EXPECT_FALSE(p.count({1, 1})); // corners lie outside
    EXPECT_EQ(s.at(1, 5), kBlack);
    EXPECT_EQ(s.at(5, 5), kRed);

    Surface n(12, 12);
    SelectObject(n.dc(), GetStockObject(NULL_PEN));
    BrushScope brush2(n.dc(), CreateSolidBrush(kRed));
    Ellipse(n.dc(), 1, 1, 11, 11);
    for (const auto& [x, y] : n.painted()) {
        // Without a pen the figure ends one pixel earlier, at column and row 9 at the latest.
        EXPECT_LT(x, 10);
        EXPECT_LT(y, 10);
    }
}

TEST(RoundRectTest, RoundsTheCornersOnly) {
    Surface s(12, 12);
    PenScope pen(s.dc(), PS_SOLID, 1, kBlack);
    BrushScope brush(s.dc(), CreateSolidBrush(kRed));
    // The last two arguments are the full width and height of the corner ellipse, so each corner
    // curves over 3 pixels. The middle of each side stays straight.
    RoundRect(s.dc(), 0, 0, 10, 8, 6, 6);
    EXPECT_EQ(s.at(0, 0), kWhite);
    EXPECT_EQ(s.at(9, 7), kWhite);
    EXPECT_EQ(s.at(5, 0), kBlack);
    EXPECT_EQ(s.at(0, 4), kBlack);
    EXPECT_EQ(s.at(9, 4), kBlack);
    EXPECT_EQ(s.at(5, 4), kRed);
    EXPECT_EQ(s.at(10, 4), kWhite);
}

TEST(RegionTest, RoundRectRegionIsOneSmallerLikeANullPenFill) {
    HRGN r = CreateRoundRectRgn(0, 0, 10, 10, 4, 4);
    RECT box;
    // Rounded corners cannot be described by a single rectangle, hence COMPLEXREGION.
    EXPECT_EQ(GetRgnBox(r, &box), COMPLEXREGION);
    // Arguments up to 10 give a box up to 9, so column 8 is the last one inside and (9, 4) is
    // outside.
    EXPECT_EQ(box, (RECT{0, 0, 9, 9}));
    EXPECT_FALSE(PtInRegion(r, 0, 0));
    EXPECT_TRUE(PtInRegion(r, 4, 0));
    EXPECT_TRUE(PtInRegion(r, 0, 4));
    EXPECT_FALSE(PtInRegion(r, 9, 4));
    DeleteObject(r);
}

TEST(RegionTest, CombineModes) {
    // CombineRgn writes into an existing region, so d is created empty first and then reused for
    // each mode.
    HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(5, 0, 15, 10), d = CreateRectRgn(0, 0, 0, 0);
    struct Case {
        int Mode;
        int Kind;
        RECT Box;
        // Results for the probes (7, 5), which lies in both a and b, and (12, 5), which lies in b
        // only.
        bool Has7, Has12;
    };
    // XOR drops the shared part x 5 to 10 and leaves two pieces. The region is therefore complex
    // and misses 7, although its box still runs from 0 to 15. COPY takes a and ignores b.
    for (const Case& c : {Case{RGN_AND, SIMPLEREGION, {5, 0, 10, 10}, true, false},
                          Case{RGN_OR, SIMPLEREGION, {0, 0, 15, 10}, true, true},
                          Case{RGN_DIFF, SIMPLEREGION, {0, 0, 5, 10}, false, false},
                          Case{RGN_XOR, COMPLEXREGION, {0, 0, 15, 10}, false, true},
                          Case{RGN_COPY, SIMPLEREGION, {0, 0, 10, 10}, true, false}}) {
        EXPECT_EQ(CombineRgn(d, a, b, c.Mode), c.Kind) << c.Mode;
        RECT box;
        GetRgnBox(d, &box);
        EXPECT_EQ(box, c.Box) << c.Mode;
        // PtInRegion returns an integer BOOL, converted here so that any nonzero result equals
        // true.
        EXPECT_EQ(bool(PtInRegion(d, 7, 5)), c.Has7) << c.Mode;
        EXPECT_EQ(bool(PtInRegion(d, 12, 5)), c.Has12) << c.Mode;
    }
    EXPECT_EQ(CombineRgn(d, a, a, RGN_DIFF), NULLREGION);
    DeleteObject(a);
    DeleteObject(b);
    DeleteObject(d);
}

TEST(FocusRectTest, InvertsEveryOtherBorderPixelAndASecondCallRestores) {
    Surface s(8, 6);
    const RECT r{0, 0, 8, 6};
    // Inverting turns the white surface black, and inverting the same pixels again brings the
    // white back.
    DrawFocusRect(s.dc(), &r);
    Pixels expected;
    for (const auto& [x, y] : frame(0, 0, 8, 6))
        if ((x + y) % 2 == 0)
            expected.insert({x, y});
    EXPECT_EQ(s.painted(), expected);
    EXPECT_EQ(s.at(0, 0), kBlack);
    DrawFocusRect(s.dc(), &r);
    EXPECT_TRUE(s.painted().empty());
}

TEST(FocusRectTest, DotsStayOnTheDeviceGridWhenTheOriginMoves) {
    Surface s(8, 6);
    // Logical (1, 0) is now device (0, 0). Counted in logical coordinates 1 + 0 is odd and the
    // pixel would be skipped; in device coordinates the sum is even and it is painted.
    SetWindowOrgEx(s.dc(), 1, 0, nullptr);
    const RECT r{1, 0, 9, 6}; // device 0..8
    DrawFocusRect(s.dc(), &r);
    EXPECT_EQ(s.at(0, 0), kBlack);
    EXPECT_EQ(s.at(1, 0), kWhite);
}

// ---- Origins, clipping and saved states ----

TEST(OriginTest, WindowOriginShiftsLogicalCoordinates) {
    Surface s(10, 10);
    // The window origin is subtracted from logical coordinates: 10 - 10 = 0 and 20 - 20 = 0, so
    // the rectangle starts at the surface corner.
    SetWindowOrgEx(s.dc(), 10, 20, nullptr);
    HBRUSH brush = CreateSolidBrush(kBlack);
    const RECT r{10, 20, 12, 22};
    FillRect(s.dc(), &r, brush);
    EXPECT_EQ(s.painted(), box(0, 0, 2, 2));
    POINT old;
    // The offset is added to the present origin, which returns to 0, 0. The last argument receives
    // the origin from before the call.
    OffsetWindowOrgEx(s.dc(), -10, -20, &old);
    EXPECT_EQ(old, (POINT{10, 20}));
    // The viewport origin is added after the window origin is subtracted: 0 - 0 + 5 = 5.
    SetViewportOrgEx(s.dc(), 5, 5, nullptr);
    const RECT r2{0, 0, 1, 1};
    FillRect(s.dc(), &r2, brush);
    EXPECT_EQ(s.at(5, 5), kBlack);
    DeleteObject(brush);
}

TEST(ClipTest, ExcludedRectangleStaysUnpainted) {
    Surface s(10, 4);
    HBRUSH brush = CreateSolidBrush(kBlack);
    ExcludeClipRect(s.dc(), 2, 0, 4, 4);
    const RECT all{0, 0, 10, 4};
    FillRect(s.dc(), &all, brush);
    EXPECT_EQ(s.at(1, 0), kBlack);
    EXPECT_EQ(s.at(2, 0), kWhite);
    EXPECT_EQ(s.at(3, 3), kWhite);
    EXPECT_EQ(s.at(4, 0), kBlack);
    RECT clip;
    GetClipBox(s.dc(), &clip);
    // The clip box is the rectangle around all that remains, so the hole at columns 2 and 3 does
    // not show in it.
    EXPECT_EQ(clip, (RECT{0, 0, 10, 4}));
    DeleteObject(brush);
}

TEST(ClipTest, SelectedRegionIsInDeviceCoordinatesWhateverTheOrigin) {
    Surface s(10, 10);
    // Logical -3 becomes device 0, so the fill from -3 to 7 covers the whole surface and only the
    // region limits it.
    SetWindowOrgEx(s.dc(), -3, -3, nullptr);
    HRGN region = CreateRectRgn(0, 0, 2, 2);
    EXPECT_EQ(SelectClipRgn(s.dc(), region), SIMPLEREGION);
    DeleteObject(region); // the DC keeps a copy
    HBRUSH brush = CreateSolidBrush(kBlack);
    const RECT all{-3, -3, 7, 7};
    FillRect(s.dc(), &all, brush);
    EXPECT_EQ(s.painted(), box(0, 0, 2, 2));
    // The clip box is logical.
    RECT clip;
    GetClipBox(s.dc(), &clip);
    // The region's device edges 0 and 2 are converted back: 0 - 3 = -3 and 2 - 3 = -1.
    EXPECT_EQ(clip, (RECT{-3, -3, -1, -1}));
    // The intersected rectangle is logical too.
    IntersectClipRect(s.dc(), -3, -3, -2, -2);
    GetClipBox(s.dc(), &clip);
    EXPECT_EQ(clip, (RECT{-3, -3, -2, -2}));
    DeleteObject(brush);
}

TEST(ClipTest, GetClipRgnTellsWhetherThereIsOne) {
    Surface s(10, 10);
    // GetClipRgn copies into a region the caller already has, so an empty one is made to receive
    // it.
    HRGN out = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetClipRgn(s.dc(), out), 0);
    IntersectClipRect(s.dc(), 1, 1, 5, 5);
    EXPECT_EQ(GetClipRgn(s.dc(), out), 1);
    RECT box;
    GetRgnBox(out, &box);
    EXPECT_EQ(box, (RECT{1, 1, 5, 5}));
    // A null region removes the clipping altogether, unlike an empty region, which would shut out
    // all painting.
    SelectClipRgn(s.dc(), nullptr);
    EXPECT_EQ(GetClipRgn(s.dc(), out), 0);
    DeleteObject(out);
}

TEST(SaveDCTest, RestoresOriginClipColoursAndObjects) {
    Surface s(10, 10);
    HPEN pen = CreatePen(PS_SOLID, 1, kRed);
    // SaveDC returns the depth of the stack after the save, so the first level is 1.
    const int level = SaveDC(s.dc());
    EXPECT_EQ(level, 1);
    SetWindowOrgEx(s.dc(), 4, 4, nullptr);
    IntersectClipRect(s.dc(), 4, 4, 6, 6);
    SetTextColor(s.dc(), kRed);
    SetBkMode(s.dc(), TRANSPARENT);
    HGDIOBJ before = SelectObject(s.dc(), pen);
    EXPECT_EQ(SaveDC(s.dc()), 2);
    SetWindowOrgEx(s.dc(), 9, 9, nullptr);
    // A negative argument counts back from the top: -1 undoes the latest save only, and the origin
    // returns from 9, 9 to 4, 4.
    EXPECT_TRUE(RestoreDC(s.dc(), -1));
    POINT org;
    GetWindowOrgEx(s.dc(), &org);
    EXPECT_EQ(org, (POINT{4, 4}));
    // A positive argument names a level, and the DC returns to the state it had when that level
    // was saved.
    EXPECT_TRUE(RestoreDC(s.dc(), level));
    GetWindowOrgEx(s.dc(), &org);
    EXPECT_EQ(org, (POINT{0, 0}));
    // Black text, OPAQUE mode, the first pen and no clip region are the state of a fresh DC, since
    // level 1 was saved before any change.
    EXPECT_EQ(GetTextColor(s.dc()), kBlack);
    EXPECT_EQ(GetBkMode(s.dc()), OPAQUE);
    EXPECT_EQ(GetCurrentObject(s.dc(), OBJ_PEN), before);
    HRGN out = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetClipRgn(s.dc(), out), 0);
    // Nothing left to restore, and no level beyond the stack.
    EXPECT_FALSE(RestoreDC(s.dc(), -1));
    // One save makes a stack of depth 1, so level 2 does not exist.
    SaveDC(s.dc());
    EXPECT_FALSE(RestoreDC(s.dc(), 2));
    DeleteObject(out);
    // RestoreDC has already put the old pen back, so this one is no longer selected.
    DeleteObject(pen);
}

// ---- Edges ----

class EdgeTest : public testing::Test {
protected:
    // Fixes the release and the styles so that drawing and the expected GetSysColor values use the
    // same scheme on any machine.
    void SetUp() override {
        WindowsRelease r;
        SetWindowsRelease(r);
        SetVisualStyles(true);
    }
    void TearDown() override {
        ResetWindowsRelease();
        ResetVisualStyles();
    }
};

struct EdgeCase {
    const char* Name;
    UINT Edge, Flags;
    // An edge is up to two rings of one pixel, each with one colour for its top and left sides and
    // one for its bottom and right sides.
    int OuterTopLeft, OuterBottomRight, InnerTopLeft, InnerBottomRight; // COLOR_ indices, -1 for none
};

class EdgeColours : public EdgeTest, public testing::WithParamInterface<EdgeCase> {};

TEST_P(EdgeColours, RingsInTheirSystemColours) {
    const EdgeCase& c = GetParam();
    // The blue fill stands for "not painted" in the checks below.
    Surface s(10, 8, kBlue);
    RECT r{0, 0, 10, 8};
    // The cases list only the extra style flags; BF_RECT adds all four sides here.
    DrawEdge(s.dc(), &r, c.Edge, c.Flags | BF_RECT);
    // An index of -1 maps to the surface colour, so a missing ring is checked as pixels left
    // untouched.
    auto sys = [](int i) { return i < 0 ? kBlue : GetSysColor(i); };
    EXPECT_EQ(s.at(0, 0), sys(c.OuterTopLeft)) << c.Name;
    EXPECT_EQ(s.at(0, 6), sys(c.OuterTopLeft)) << c.Name;
    EXPECT_EQ(s.at(8, 0), sys(c.OuterTopLeft)) << c.Name;
    // The corners top right and bottom left belong to the bottom and right sides.
    EXPECT_EQ(s.at(9, 0), sys(c.OuterBottomRight)) << c.Name;
    EXPECT_EQ(s.at(0, 7), sys(c.OuterBottomRight)) << c.Name;
    EXPECT_EQ(s.at(9, 7), sys(c.OuterBottomRight)) << c.Name;
    const bool hasOuter = c.OuterTopLeft >= 0;
    // The inner ring lies one pixel further in when there is an outer one, so it is probed at (1,
    // 1) and (8, 6).
    const int i = hasOuter ? 1 : 0;
    EXPECT_EQ(s.at(i, i), sys(c.InnerTopLeft)) << c.Name;
    EXPECT_EQ(s.at(9 - i, 7 - i), sys(c.InnerBottomRight)) << c.Name;
}

// Soft swaps the top left colours of the two raised rings and leaves the bottom right ones alone.
// Etched is the sunken outer ring around a raised inner one.
INSTANTIATE_TEST_SUITE_P(
    Kinds, EdgeColours,
    testing::Values(
        EdgeCase{"raised", EDGE_RAISED, 0, COLOR_3DLIGHT, COLOR_3DDKSHADOW, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW},
        EdgeCase{"sunken", EDGE_SUNKEN, 0, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT, COLOR_3DDKSHADOW, COLOR_3DLIGHT},
        EdgeCase{"etched", EDGE_ETCHED, 0, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW},
        EdgeCase{"raised soft", EDGE_RAISED, BF_SOFT, COLOR_BTNHIGHLIGHT, COLOR_3DDKSHADOW, COLOR_3DLIGHT,
                 COLOR_BTNSHADOW},
        EdgeCase{"raised outer", BDR_RAISEDOUTER, 0, COLOR_3DLIGHT, COLOR_3DDKSHADOW, -1, -1},
        EdgeCase{"flat", EDGE_RAISED, BF_FLAT, COLOR_BTNSHADOW, COLOR_BTNSHADOW, COLOR_BTNFACE, COLOR_BTNFACE}),
    [](const auto& info) {
        std::string n = info.param.Name;
        std::replace(n.begin(), n.end(), ' ', '_');
        return n;
    });

TEST_F(EdgeTest, RaisedInnerAloneIsOneRing) {
    Surface s(6, 6, kBlue);
    RECT r{0, 0, 6, 6};
    // With no outer ring the inner one moves out to the rectangle's border, so (0, 0) is painted
    // and (1, 1) is not.
    DrawEdge(s.dc(), &r, BDR_RAISEDINNER, BF_RECT);
    EXPECT_EQ(s.at(0, 0), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(s.at(5, 5), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(s.at(1, 1), kBlue);
}

TEST_F(EdgeTest, MiddleFillsAndAdjustShrinksBySidesDrawn) {
    Surface s(10, 10, kBlue);
    RECT r{0, 0, 10, 10};
    DrawEdge(s.dc(), &r, EDGE_SUNKEN, BF_RECT | BF_MIDDLE | BF_ADJUST);
    // Both rings are drawn on all four sides, so each side moves in by 2 pixels.
    EXPECT_EQ(r, (RECT{2, 2, 8, 8}));
    EXPECT_EQ(s.at(5, 5), GetSysColor(COLOR_BTNFACE));
    RECT top{0, 0, 10, 10};
    DrawEdge(s.dc(), &top, EDGE_RAISED, BF_TOP | BF_ADJUST);
    // Only the top side was drawn, so only the top moves.
    EXPECT_EQ(top, (RECT{0, 2, 10, 10}));
}

// ---- Brushes ----

TEST(BrushTest, PatternAlignsToTheDeviceNotToTheFigure) {
    // A checkerboard: black where x + y is even, red where it is odd.
    QImage pattern(2, 2, QImage::Format_RGB32);
    pattern.setPixel(0, 0, qRgb(0, 0, 0));
    pattern.setPixel(1, 1, qRgb(0, 0, 0));
    pattern.setPixel(1, 0, qRgb(255, 0, 0));
    pattern.setPixel(0, 1, qRgb(255, 0, 0));
    GdiBitmap bits;
    bits.Image = pattern;
    HBRUSH brush = CreatePatternBrush(&bits);
    Surface s(6, 2);
    // The fill starts at x = 1, where the device grid gives red. A pattern aligned to the figure
    // would start with black.
    const RECT r{1, 0, 5, 2};
    FillRect(s.dc(), &r, brush);
    EXPECT_EQ(s.at(1, 0), kRed);
    EXPECT_EQ(s.at(2, 0), kBlack);
    EXPECT_EQ(s.at(1, 1), kBlack);
    // A window origin moves the figure but not the grid.
    Surface t(6, 2);
    SetWindowOrgEx(t.dc(), 1, 0, nullptr);
    const RECT r2{1, 0, 5, 2}; // device 0..4
    FillRect(t.dc(), &r2, brush);
    EXPECT_EQ(t.at(0, 0), kBlack);
    EXPECT_EQ(t.at(1, 0), kRed);
    DeleteObject(brush);
}

TEST(BrushTest, MonochromePatternTakesTextAndBackgroundColours) {
    HBITMAP mono = CreateBitmap(2, 1, 1, 1, nullptr);
    // Pixel 0 keeps bit 0 and takes the text colour; pixel 1 gets bit 1 and takes the background
    // colour.
    mono->Image.setPixel(1, 0, 1);
    HBRUSH brush = CreatePatternBrush(mono);
    Surface s(2, 1);
    SetTextColor(s.dc(), kRed);
    SetBkColor(s.dc(), kBlue);
    const RECT r{0, 0, 2, 1};
    FillRect(s.dc(), &r, brush);
    EXPECT_EQ(s.at(0, 0), kRed);
    EXPECT_EQ(s.at(1, 0), kBlue);
    DeleteObject(brush);
    DeleteObject(mono);
}

TEST(BrushTest, HatchGapsShowTheBackgroundOnlyWhenOpaque) {
    HBRUSH brush = CreateHatchBrush(HS_HORIZONTAL, kBlack);
    const RECT r{0, 0, 8, 8};
    Surface opaque(8, 8);
    // No SetBkMode call is needed here, since a fresh DC is already OPAQUE.
    SetBkColor(opaque.dc(), kRed);
    FillRect(opaque.dc(), &r, brush);
    // The hatch line lies on row 0, and row 1 belongs to the gap.
    EXPECT_EQ(opaque.at(3, 0), kBlack);
    EXPECT_EQ(opaque.at(3, 1), kRed);
    Surface clear(8, 8);
    SetBkMode(clear.dc(), TRANSPARENT);
    FillRect(clear.dc(), &r, brush);
    EXPECT_EQ(clear.at(3, 0), kBlack);
    EXPECT_EQ(clear.at(3, 1), kWhite);
    DeleteObject(brush);
}

// ---- Pixels ----

TEST(PixelTest, SetAndGetHonourOriginDeviceAndClip) {
    Surface s(4, 4);
    EXPECT_EQ(SetPixel(s.dc(), 1, 2, kRed), kRed);
    EXPECT_EQ(GetPixel(s.dc(), 1, 2), kRed);
    // The surface is 4 pixels wide, so column 4 is the first one outside it.
    EXPECT_EQ(GetPixel(s.dc(), 4, 0), CLR_INVALID);
    EXPECT_EQ(GetPixel(s.dc(), -1, 0), CLR_INVALID);
    SetWindowOrgEx(s.dc(), 1, 2, nullptr);
    // Logical (2, 4) minus the origin (1, 2) is device (1, 2), the pixel set above.
    EXPECT_EQ(GetPixel(s.dc(), 2, 4), kRed);
    ExcludeClipRect(s.dc(), 2, 4, 3, 5);
    // Clipping also stops reading: the pixel is still red, but it is no longer accessible through
    // this DC.
    EXPECT_EQ(GetPixel(s.dc(), 2, 4), CLR_INVALID);
}

// ---- Bitmaps and raster operations ----

// The reference: each bit of the result from the bits of pattern, source and destination.
COLORREF ropReference(DWORD rop, COLORREF p, COLORREF src, COLORREF d) {
    // Bits 16 to 23 of the operation code are a truth table with eight entries. Pattern, source
    // and destination bits form the index, with weights 4, 2 and 1. SRCCOPY has 0xCC, whose set
    // bits 2, 3, 6 and 7 are the entries with a source bit of 1.
    const unsigned code = (rop >> 16) & 0xFF;
    COLORREF out = 0;
    // Only the 24 colour bits are computed, so the high byte stays 0 as in the values read from a
    // Surface.
    for (int bit = 0; bit < 24; ++bit) {
        const unsigned pb = (p >> bit) & 1, sb = (src >> bit) & 1, db = (d >> bit) & 1;
        out |= COLORREF((code >> ((pb << 2) | (sb << 1) | db)) & 1) << bit;
    }
    return out;
}

class RopTest : public testing::TestWithParam<DWORD> {};

TEST_P(RopTest, MatchesTheTruthTableBitForBit) {
    const DWORD rop = GetParam();
    const COLORREF pattern = RGB(0x0F, 0xF0, 0x55), dest = RGB(0x33, 0xCC, 0xAA);
    // In the red channel pattern 0x0F and destination 0x33 give all four bit pairs. With source
    // 0xFF and then 0, every one of the eight table entries is used.
    const COLORREF sources[3] = {RGB(0xFF, 0x00, 0x0F), RGB(0x81, 0x7E, 0x3C), RGB(0, 0, 0)};
    Surface src(3, 1), dst(3, 1, dest);
    for (int x = 0; x < 3; ++x)
        SetPixel(src.dc(), x, 0, sources[x]);
    // The pattern comes from the brush selected in the destination DC.
    BrushScope brush(dst.dc(), CreateSolidBrush(pattern));
    EXPECT_TRUE(BitBlt(dst.dc(), 0, 0, 3, 1, src.dc(), 0, 0, rop));
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(dst.at(x, 0), ropReference(rop, pattern, sources[x], dest)) << std::hex << rop << " x=" << x;
}

// The two unnamed codes mix by the source bit. 0xE2 takes the pattern where it is 1 and keeps the
// destination where it is 0; 0xB8 does the reverse.
INSTANTIATE_TEST_SUITE_P(Operations, RopTest,
                         testing::Values(SRCCOPY, SRCPAINT, SRCAND, SRCINVERT, SRCERASE, NOTSRCCOPY, NOTSRCERASE,
                                         MERGECOPY, MERGEPAINT, PATCOPY, PATPAINT, PATINVERT, DSTINVERT, BLACKNESS,
                                         WHITENESS, DWORD(0x00E20746) /* DSPDxax */, DWORD(0x00B8074A) /* PSDPxax */),
                         [](const auto& info) {
                             using namespace testnames;
                             const auto& c = info.param;
                             return Hex(c);
                         });

TEST(BitBltTest, MonochromeSourcePaintsInTextAndBackgroundColours) {
    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP mono = CreateBitmap(2, 1, 1, 1, nullptr);
    mono->Image.setPixel(1, 0, 1);
    SelectObject(mem, mono);
    Surface dst(2, 1);
    // The two colours are set on the destination DC, which supplies them when a monochrome source
    // is expanded.
    SetTextColor(dst.dc(), kRed);
    SetBkColor(dst.dc(), kBlue);
    BitBlt(dst.dc(), 0, 0, 2, 1, mem, 0, 0, SRCCOPY);
    EXPECT_EQ(dst.at(0, 0), kRed);
    EXPECT_EQ(dst.at(1, 0), kBlue);
    // The DC goes first, because the bitmap is still selected into it.
    DeleteDC(mem);
    DeleteObject(mono);
}

TEST(BitBltTest, ColourToMonochromeMarksTheSourceBackgroundColour) {
    Surface src(3, 1);
    SetPixel(src.dc(), 0, 0, kRed);
    SetPixel(src.dc(), 1, 0, kBlue);
    // In this direction the source DC's background colour decides: pixels equal to it become 1,
    // all others 0. White therefore gives 0 here, so brightness plays no part.
    SetBkColor(src.dc(), kBlue);
    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP mono = CreateBitmap(3, 1, 1, 1, nullptr);
    SelectObject(mem, mono);
    BitBlt(mem, 0, 0, 3, 1, src.dc(), 0, 0, SRCCOPY);
    QImage* image = DCImage(mem);
    ASSERT_EQ(image->format(), QImage::Format_Mono);
    EXPECT_EQ(image->pixelIndex(0, 0), 0);
    EXPECT_EQ(image->pixelIndex(1, 0), 1);
    EXPECT_EQ(image->pixelIndex(2, 0), 0);
    DeleteDC(mem);
    DeleteObject(mono);
}

TEST(BitBltTest, StretchUsesNearestPixelsAndTransparentBltSkipsTheKey) {
    Surface src(2, 1);
    SetPixel(src.dc(), 0, 0, kRed);
    SetPixel(src.dc(), 1, 0, kBlue);
    Surface dst(4, 2);
    // Each source pixel covers 2 x 2 destination pixels: columns 0 and 1 are red, 2 and 3 blue,
    // with no mixed colours where they meet.
    StretchBlt(dst.dc(), 0, 0, 4, 2, src.dc(), 0, 0, 2, 1, SRCCOPY);
    EXPECT_EQ(dst.at(1, 1), kRed);
    EXPECT_EQ(dst.at(2, 0), kBlue);
    Surface keyed(2, 1, kBlack);
    // Blue is the key, so the second pixel keeps the black of the destination.
    TransparentBlt(keyed.dc(), 0, 0, 2, 1, src.dc(), 0, 0, 2, 1, kBlue);
    EXPECT_EQ(keyed.at(0, 0), kRed);
    EXPECT_EQ(keyed.at(1, 0), kBlack);
}

TEST(MemoryDCTest, CompatibleBitmapOfAFreshMemoryDCIsMonochrome) {
    // As on Windows: the memory DC starts with a 1 x 1 monochrome bitmap.
    HDC mem = CreateCompatibleDC(nullptr);
    // The new bitmap takes its format from the bitmap selected in the DC, so it has 1 bit per
    // pixel. With a null DC below it has 32.
    HBITMAP b = CreateCompatibleBitmap(mem, 4, 4);
    BITMAP info;
    ASSERT_EQ(GetObjectA(b, sizeof(info), &info), int(sizeof(info)));
    EXPECT_EQ(info.bmBitsPixel, 1);
    HBITMAP colour = CreateCompatibleBitmap(nullptr, 4, 4);
    GetObjectA(colour, sizeof(info), &info);
    EXPECT_EQ(info.bmBitsPixel, 32);
    DeleteObject(b);
    DeleteObject(colour);
    DeleteDC(mem);
}

TEST(MemoryDCTest, IndexedBitmapKeepsItsFormatAfterPainting) {
    HBITMAP indexed = CreateBitmap(4, 4, 1, 8, nullptr);
    HDC mem = CreateCompatibleDC(nullptr);
    SelectObject(mem, indexed);
    HBRUSH brush = CreateSolidBrush(kRed);
    const RECT r{0, 0, 2, 2};
    FillRect(mem, &r, brush);
    QImage* image = DCImage(mem);
    EXPECT_EQ(image->format(), QImage::Format_Indexed8);
    // Read through the colour table the fill is red, although the image stores only an index for
    // each pixel.
    EXPECT_EQ(image->pixel(0, 0) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(image->pixel(3, 3) & 0xFFFFFF, 0u);
    DeleteObject(brush);
    DeleteDC(mem);
    DeleteObject(indexed);
}

// ---- Recording ----

TEST(RecordingTest, CallsCarryTheStateTheyRanUnder) {
    // The DC is given the addresses of both objects, so they are declared before it and it is
    // deleted before they go out of scope.
    GdiRecorder rec;
    FixedAdvanceMeasurer measurer;
    HDC dc = CreateRecordingDC(&rec, &measurer);
    HPEN pen = CreatePen(PS_DASH, 1, kRed);
    SelectObject(dc, pen);
    SetWindowOrgEx(dc, 3, 4, nullptr);
    MoveToEx(dc, 1, 2, nullptr);
    LineTo(dc, 5, 6);
    HBRUSH brush = CreateSolidBrush(kBlue);
    const RECT r{0, 0, 4, 4};
    FillRect(dc, &r, brush);
    // Only LineTo and FillRect are logged. Selecting the pen, setting the origin and MoveToEx show
    // up only as state in later calls.
    ASSERT_EQ(rec.Calls.size(), 2u);
    EXPECT_EQ(rec.Calls[0].Name, "LineTo");
    // The points are kept as logical coordinates, not shifted by the origin (3, 4), which is
    // stored separately. The first point comes from MoveToEx.
    EXPECT_EQ(rec.Calls[0].Points, (std::vector<POINT>{{1, 2}, {5, 6}}));
    EXPECT_EQ(rec.Calls[0].Pen.lopnColor, kRed);
    EXPECT_EQ(rec.Calls[0].Pen.lopnStyle, UINT(PS_DASH));
    EXPECT_EQ(rec.Calls[0].WindowOrg, (POINT{3, 4}));
    EXPECT_EQ(rec.Calls[1].Name, "FillRect");
    EXPECT_EQ(rec.Calls[1].Brush.lbColor, kBlue);
    EXPECT_EQ(rec.Named("FillRect").size(), 1u);
    // A recording DC has no pixels.
    EXPECT_EQ(GetPixel(dc, 0, 0), CLR_INVALID);
    // The pen is still selected, so the DC has to go before it.
    DeleteDC(dc);
    DeleteObject(pen);
    DeleteObject(brush);
}

TEST(ObjectTest, GetObjectGivesTheDescriptionAndRefusesShortBuffers) {
    LOGFONTA lf;
    lf.lfHeight = -13;
    lf.lfEscapement = 900;
    std::strcpy(lf.lfFaceName, "Tahoma");
    HFONT font = CreateFontIndirectA(&lf);
    LOGFONTA back;
    EXPECT_EQ(GetObjectA(font, sizeof(back), &back), int(sizeof(LOGFONTA)));
    EXPECT_EQ(back.lfHeight, -13);
    EXPECT_EQ(back.lfEscapement, 900);
    EXPECT_STREQ(back.lfFaceName, "Tahoma");
    // A buffer of 10 bytes is too small for a LOGFONTA, so the call returns 0 instead of a partial
    // size.
    EXPECT_EQ(GetObjectA(font, 10, &back), 0);
    // With a null buffer the call only reports the size needed.
    EXPECT_EQ(GetObjectA(font, 0, nullptr), int(sizeof(LOGFONTA)));
    DeleteObject(font);
}

} // namespace
