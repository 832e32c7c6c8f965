// The group box, panel and gradient, the page control, scroll box, size grip, frame shape
// and bevel of the extended controls, on real windows offscreen.
#include "controls/kxExtCtrls.h"

#include "LookCases.h"
#include "controls/kxGraphics.h"
#include "controls/kxThemes.h"
#include "tests/fixtures/CaseName.h"
#include "tests/fixtures/gui/GuiHarness.h"

#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <memory>

using namespace vcl;

namespace {

// A TColor holds red in its low byte, so 0x336699 comes out as red 0x99, green 0x66, blue 0x33.
// ColorToRGB first turns system colours such as clBtnFace into real values, which lets the tests
// pass either kind.
QRgb Rgb(TColor Color) {
    const win::COLORREF c = ColorToRGB(Color);
    return qRgb(win::GetRValue(c), win::GetGValue(c), win::GetBValue(c));
}

// Sets the alpha byte to 255 as qRgb does, so a comparison with Rgb depends on the three colour
// channels alone.
QRgb Opaque(QRgb Pixel) {
    return Pixel | 0xFF000000u;
}

// A form of 400 x 300 with the look of the case while it lives.
class FormTest : public ::testing::Test {
protected:
    // The client size is set after the bounds and so has the last word: whatever the window frame
    // takes, tests can count on 400 x 300 inside. The form stays hidden until a test calls Show,
    // which leaves time to build the controls first.
    void SetUp() override {
        Form = std::make_unique<TForm>(nullptr);
        Form->SetBounds(0, 0, 420, 320);
        Form->SetClientWidth(400);
        Form->SetClientHeight(300);
        Form->SetColor(clBtnFace);
    }
    // Frees the form and with it the controls it owns, so tests don't delete what Add returns.
    void TearDown() override { Form.reset(); }
    void Show() { guitest::ShowAndActivate(Form.get()); }
    // Goes through screen coordinates, so a control nested in a panel is found as well as one
    // directly on the form. The picture is grabbed from the form's widget: it includes what the
    // parent paints beneath, and the control needs no widget of its own. Pixel (0, 0) of the
    // result is the control's top left corner.
    QImage Area(TControl* C) {
        const TPoint p = Form->ScreenToClient(C->Parent()->ClientToScreen({C->Left(), C->Top()}));
        return Form->Widget()->grab(QRect(p.X, p.Y, C->Width(), C->Height())).toImage();
    }
    // The form is the owner even when Parent names another control, so lifetime hangs on the form
    // and only the position on the parent. The parent is set before the bounds, which therefore
    // already count in its client area. The top is called T_ because T is the type.
    template <class T> T* Add(int32_t L, int32_t T_, int32_t W, int32_t H, TWinControl* Parent = nullptr) {
        auto* c = new T(Form.get());
        c->SetParent(Parent ? Parent : Form.get());
        c->SetBounds(L, T_, W, H);
        return c;
    }
    std::unique_ptr<TForm> Form;
};

// Wraps a fixture so that it runs once per LookCase. Base must supply SetUp and TearDown; the look
// is put around both, so the form is created, shown and freed under the same look.
template <class Base> class LookTest : public Base, public ::testing::WithParamInterface<LookCase> {
protected:
    void SetUp() override {
        // The look has to be in force before Base creates the form, or the form would start under
        // the previous one.
        Look = std::make_unique<ScopedLook>(GetParam());
        Base::SetUp();
    }
    void TearDown() override {
        // Undone in reverse order: the form goes first, while its look still holds.
        Base::TearDown();
        Look.reset();
    }
    std::unique_ptr<ScopedLook> Look;
};

// ---- Gradients ----------------------------------------------------------------------

struct ColorCase {
    TColor Begin;
    TColor End;
    // Step out of Steps is the place on the way from Begin to End: 0 gives Begin, and Step equal
    // to Steps gives End.
    int32_t Step;
    int32_t Steps;
    TColor Expected;
};

class GradientColors : public ::testing::TestWithParam<ColorCase> {};

// Every channel moves by its own difference times Step / Steps. For red from 0 to 255 at step 1 of
// 3 that is 255 * 1 / 3 = 85, or 0x55; on the way down 255 - 85 = 170, or 0xAA.
TEST_P(GradientColors, GoFromBeginToEndPerChannelTruncated) {
    const ColorCase& c = GetParam();
    EXPECT_EQ(GetColor(c.Begin, c.End, c.Step, c.Steps), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Steps, GradientColors,
                         ::testing::Values(ColorCase{0x000000, 0xFFFFFF, 0, 10, 0x000000},
                                           ColorCase{0x000000, 0xFFFFFF, 10, 10, 0xFFFFFF},
                                           ColorCase{0x000000, 0x0000FF, 1, 3, 0x000055},
                                           // Downwards truncates towards zero: 255 - 85.
                                           ColorCase{0x0000FF, 0x000000, 1, 3, 0x0000AA},
                                           ColorCase{0x102030, 0x102030, 5, 7, 0x102030},
                                           // Steps 0 counts as 1.
                                           ColorCase{0x000000, 0x00FF00, 1, 0, 0x00FF00}),
                         [](const auto& info) {
                             using namespace testnames;
                             const auto& c = info.param;
                             // Google Test needs unique names within a suite, so all four inputs
                             // go into the name. Two cases that differ only in Expected would
                             // clash.
                             return Join(Hex(c.Begin), Hex(c.End), Number(c.Step), "of", Number(c.Steps));
                         });

// Paints into a 41 x 41 image, whose odd size gives it an exact middle at pixel 20 with 20 pixels
// on both sides. The black fill makes spots the gradient leaves out stand out, unless black is one
// of its colours.
QImage Gradient(TkxPBOrientation Orientation, TkxGradientPaintStyle Style, TColor Begin, TColor End) {
    TkxGradient gradient;
    gradient.SetActive(true);
    gradient.SetOrientation(Orientation);
    gradient.SetPaintStyle(Style);
    gradient.SetBeginColor(Begin);
    gradient.SetEndColor(End);
    QImage image(41, 41, QImage::Format_RGB32);
    image.fill(Qt::black);
    win::HDC dc = win::CreateImageDC(&image);
    PaintGradient(dc, {0, 0, 41, 41}, gradient);
    // The DC draws into the local image, so it is released before the image is handed back.
    win::DeleteDC(dc);
    return image;
}

TEST(PanelGradient, EqualColoursFillSolid) {
    const QImage image = Gradient(orVertical, gpsFluently, 0x336699, 0x336699);
    // Walks down the diagonal, so columns and rows are both sampled, from corner to corner.
    for (int x = 0; x < 41; x += 4)
        EXPECT_EQ(Opaque(image.pixel(x, x)), Rgb(0x336699));
}

TEST(PanelGradient, FluentlyShowsTheEndColourInTheMiddleAndTheBeginAtBothEdges) {
    // Vertical means that the colour bands stand upright: the colour changes with x and is the
    // same down a column. That is why x varies here, and y in the horizontal case below.
    const QImage vertical = Gradient(orVertical, gpsFluently, clWhite, clBlue);
    EXPECT_EQ(Opaque(vertical.pixel(20, 5)), Rgb(clBlue));
    EXPECT_EQ(Opaque(vertical.pixel(0, 5)), Rgb(clWhite));
    const QImage horizontal = Gradient(orHorizontal, gpsFluently, clWhite, clBlue);
    EXPECT_EQ(Opaque(horizontal.pixel(5, 20)), Rgb(clBlue));
    EXPECT_EQ(Opaque(horizontal.pixel(5, 0)), Rgb(clWhite));
}

TEST(PanelGradient, StraightRunsFromBeginToEnd) {
    const QImage vertical = Gradient(orVertical, gpsStraight, clBlack, clWhite);
    EXPECT_EQ(Opaque(vertical.pixel(0, 3)), Rgb(clBlack));
    // Only the growth is checked, not exact steps. On a black to white ramp the red channel alone
    // tells the brightness.
    EXPECT_GT(qRed(vertical.pixel(40, 3)), qRed(vertical.pixel(20, 3)));
    const QImage horizontal = Gradient(orHorizontal, gpsStraight, clBlack, clWhite);
    EXPECT_EQ(Opaque(horizontal.pixel(3, 0)), Rgb(clBlack));
    EXPECT_GT(qRed(horizontal.pixel(3, 40)), qRed(horizontal.pixel(3, 20)));
}

TEST(ChangeNotify, UpdatesCountDownToZeroAndTellOneChange) {
    TkxGradient gradient;
    int changes = 0;
    gradient.OnChange = [&](TObject*) { ++changes; };
    // An EndUpdate without a BeginUpdate must not push the count below 0, where a later
    // BeginUpdate would fail to hold back changes. It tells no change either: the counter is still
    // 0 further down.
    gradient.EndUpdate();
    EXPECT_EQ(gradient.UpdateCount(), 0);
    gradient.BeginUpdate();
    // Nested on purpose: the count is now 2, so the first EndUpdate below brings it to 1 and must
    // stay silent.
    gradient.BeginUpdate();
    gradient.SetActive(true);
    gradient.SetBeginColor(clRed);
    gradient.EndUpdate();
    EXPECT_EQ(changes, 0);
    // The count reaches 0 here, and the two property changes made in between arrive as a single
    // OnChange.
    gradient.EndUpdate();
    EXPECT_EQ(changes, 1);
    // Inactive, only Active itself tells of a change.
    gradient.SetActive(false);
    gradient.SetEndColor(clGreen);
    // The second change is the switch to inactive. The new end colour was stored silently, and the
    // copy below shows that it was not lost.
    EXPECT_EQ(changes, 2);
    TkxGradient copy;
    int copies = 0;
    copy.OnChange = [&](TObject*) { ++copies; };
    gradient.SetActive(true);
    // Assign carries over several properties but calls the target's handler once. The counter
    // belongs to copy, so the SetActive on the source does not count here.
    copy.Assign(&gradient);
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(copy.EndColor(), clGreen);
}

struct ThemeKeyCase {
    int32_t Key;
    bool Active;
    TColor Begin;
    TColor End;
};

class ThemeGradients : public ::testing::TestWithParam<ThemeKeyCase> {};

// Runs SetupThemeGradient on a gradient with known colours and checks all five fields. Orientation
// and paint style are expected to be the same for all keys, even for one that gives no colours.
TEST_P(ThemeGradients, GiveTheKeysColours) {
    TkxThemeGradient gradient;
    // Marker values no theme in the list uses. If they are still there afterwards, the key left
    // the colours alone, as expected for keys 0 and 42.
    gradient.BeginColor = 1;
    gradient.EndColor = 2;
    SetupThemeGradient(gradient, GetParam().Key);
    EXPECT_EQ(gradient.Active, GetParam().Active);
    EXPECT_EQ(gradient.BeginColor, GetParam().Begin);
    EXPECT_EQ(gradient.EndColor, GetParam().End);
    EXPECT_EQ(gradient.Orientation, orHorizontal);
    EXPECT_EQ(gradient.PaintStyle, gpsStraight);
}

// Key 0 turns the gradient off. Key 42 has no colours of its own: the gradient is active but keeps
// the markers 1 and 2, so being active does not prove that the colours were set. Two of the keys
// share one pair of colours.
INSTANTIATE_TEST_SUITE_P(Keys, ThemeGradients,
                         ::testing::Values(ThemeKeyCase{1063315866, true, 0x00FBEADD, 0x00F1B98F},
                                           ThemeKeyCase{-41735547, true, clThemedFormBeginUnknown(),
                                                        clThemedFormEndUnknown()},
                                           ThemeKeyCase{1559906064, true, 0x00D9F5F0, 0x0091C6B7},
                                           ThemeKeyCase{390010791, true, 0x00F7F3F3, 0x00CDBABB},
                                           ThemeKeyCase{121355380, true, 0x00FEFDFC, 0x00F6E6E1},
                                           ThemeKeyCase{352795595, true, 0x00FEFDFC, 0x00F6E6E1},
                                           ThemeKeyCase{0, false, 1, 2}, ThemeKeyCase{42, true, 1, 2}),
                         [](const auto& info) { return testnames::Number(info.param.Key); });

struct StripCase {
    std::string Name;
    // Old and New are sizes held in points: X is the width and Y the height.
    TPoint Old;
    TPoint New;
    int32_t Frame;
    std::vector<TRect> Expected;
};

class ResizeStrips : public ::testing::TestWithParam<StripCase> {};

// A strip begins at the smaller of the two sizes less the frame and one more pixel, and ends at
// the new size. From width 100 to 120 with frame 2 that is 100 - 2 - 1 = 97 up to 120; from height
// 50 to 40 with frame 1 it is 40 - 1 - 1 = 38 up to 40. The strip for the width comes first, and
// the order counts in the comparison.
TEST_P(ResizeStrips, AreTheFrameAlongTheEdgesThatMoved) {
    EXPECT_EQ(PanelResizeStrips(GetParam().Old, GetParam().New, GetParam().Frame), GetParam().Expected);
}

// In "Both" the strips span the new size, 90 x 60, and overlap in the corner. Without a frame the
// list is empty although both sizes changed.
INSTANTIATE_TEST_SUITE_P(Sizes, ResizeStrips,
                         ::testing::Values(StripCase{"Wider", {100, 50}, {120, 50}, 2, {{97, 0, 120, 50}}},
                                           StripCase{"Lower", {100, 50}, {100, 40}, 1, {{0, 38, 100, 40}}},
                                           StripCase{
                                               "Both", {100, 50}, {90, 60}, 1, {{88, 0, 90, 60}, {0, 48, 90, 60}}},
                                           StripCase{"NoFrame", {100, 50}, {120, 60}, 0, {}}),
                         [](const auto& info) { return info.param.Name; });

// ---- Frames -------------------------------------------------------------------------

TEST(Frame3D, DrawsWidthRingsTopLeftInOneColourAndBottomRightInTheOther) {
    QImage image(20, 12, QImage::Format_RGB32);
    image.fill(Qt::black);
    TCanvas canvas;
    win::HDC dc = win::CreateImageDC(&image);
    canvas.SetHandle(dc);
    TRect r{0, 0, 20, 12};
    // The rectangle is passed by reference and shrinks by the width on all four sides, so the
    // caller gets the inner area back: 20 x 12 with width 2 leaves {2, 2, 18, 10}.
    Frame3D(&canvas, {beLeft, beTop, beRight, beBottom}, r, clRed, clBlue, 2);
    // The canvas lets go of the DC before it is deleted, so it does not keep a dead handle.
    canvas.SetHandle(nullptr);
    win::DeleteDC(dc);
    EXPECT_EQ(r, (TRect{2, 2, 18, 10}));
    // Ring 0 is the outer one. The far sides are counted from the last pixel, 19 across and 11
    // down, so ring 1 lies at 18 and 10.
    for (int ring = 0; ring < 2; ++ring) {
        EXPECT_EQ(Opaque(image.pixel(10, ring)), Rgb(clRed));
        EXPECT_EQ(Opaque(image.pixel(ring, 6)), Rgb(clRed));
        EXPECT_EQ(Opaque(image.pixel(10, 11 - ring)), Rgb(clBlue));
        EXPECT_EQ(Opaque(image.pixel(19 - ring, 6)), Rgb(clBlue));
        // Closed corners.
        EXPECT_EQ(Opaque(image.pixel(ring, ring)), Rgb(clRed));
        EXPECT_EQ(Opaque(image.pixel(19 - ring, 11 - ring)), Rgb(clBlue));
    }
    // The middle keeps the black of the fill: only the frame is drawn, not the area inside it.
    EXPECT_EQ(Opaque(image.pixel(10, 6)), qRgb(0, 0, 0));
}

TEST(Frame3D, EdgesPresentStayClosedAtTheirCorners) {
    QImage image(20, 12, QImage::Format_RGB32);
    image.fill(Qt::black);
    TCanvas canvas;
    win::HDC dc = win::CreateImageDC(&image);
    canvas.SetHandle(dc);
    TRect r{0, 0, 20, 12};
    // Left and bottom are the only edges here. The left line must still reach up to row 0 and the
    // bottom line across to column 19, where the missing edges would have met them.
    Frame3D(&canvas, {beLeft, beBottom}, r, clRed, clBlue, 1);
    canvas.SetHandle(nullptr);
    win::DeleteDC(dc);
    EXPECT_EQ(Opaque(image.pixel(0, 0)), Rgb(clRed));
    // Both lines cover this corner, and the bottom colour wins.
    EXPECT_EQ(Opaque(image.pixel(0, 11)), Rgb(clBlue));
    EXPECT_EQ(Opaque(image.pixel(19, 11)), Rgb(clBlue));
    EXPECT_EQ(Opaque(image.pixel(10, 0)), qRgb(0, 0, 0));
    EXPECT_EQ(Opaque(image.pixel(19, 5)), qRgb(0, 0, 0));
}

TEST(DrawAngleText, MeasuresTheWholeTextHoweverLong) {
    // Fixed text metrics of 6 per character and a height of 13 make the result independent of the
    // installed fonts.
    guitest::ScopedFixedMeasurer measurer(6, 13, 10);
    TBitmap bitmap;
    bitmap.SetSize(10, 10);
    for (const int32_t length : {10, 4096, 5000}) {
        const std::string text(size_t(length), 'x');
        TRect r{0, 0, 0, 0};
        // With DT_CALCRECT the call writes the needed size into r instead of drawing, so the 10 x
        // 10 bitmap is big enough even for 5000 characters, which measure 5000 * 6 = 30000.
        DrawAngleText(bitmap.Canvas(), text, r, win::DT_CALCRECT, 90);
        // Turned by 90 degrees the text's width is the box's height.
        EXPECT_EQ(r.Height(), length * 6) << length;
        EXPECT_EQ(r.Width(), 13) << length;
    }
}

// ---- Panels -------------------------------------------------------------------------

using PanelLooks = LookTest<FormTest>;

TEST_P(PanelLooks, ALoweredBevelUsesTheSchemesShadowUnlessAColourIsSet) {
    auto* panel = Add<TkxPanel>(10, 10, 100, 40);
    // The panel paints its own background rather than the parent's.
    panel->SetParentBackground(false);
    Show();
    // The expected shadow: the system colour without visual styles, otherwise one of two fixed
    // colours, chosen by whether the scheme number is at least 4.
    const TColor shadow = !GetParam().VisualStyles ? TColor(clBtnShadow)
                          : GetParam().Scheme >= 4 ? TColor(0x00D1B499)
                                                   : TColor(0x009C9B92);
    QImage image = Area(panel);
    // A lowered bevel is dark at the top and light at the bottom. Row 39 is the last of the
    // panel's 40.
    EXPECT_EQ(Opaque(image.pixel(50, 0)), Rgb(shadow));
    EXPECT_EQ(Opaque(image.pixel(50, 39)), Rgb(clBtnHighlight));
    // This red must not appear: the bevel becomes raised next, and then only the raised colour
    // counts. A colour that has been set also replaces the shadow and highlight pair, so top and
    // bottom are both lime.
    panel->BevelColors()->SetLoweredColor(clRed);
    panel->SetBevelOuter(bvRaised);
    panel->BevelColors()->SetRaisedColor(clLime);
    panel->Repaint();
    image = Area(panel);
    EXPECT_EQ(Opaque(image.pixel(50, 0)), Rgb(clLime));
    EXPECT_EQ(Opaque(image.pixel(50, 39)), Rgb(clLime));
}

INSTANTIATE_TEST_SUITE_P(Looks, PanelLooks, ::testing::ValuesIn(Looks()), LookName);

TEST_F(FormTest, APanelsBevelWidthIsAlwaysOneAndItsClientAreaShrinksByTheFrames) {
    auto* panel = Add<TkxPanel>(10, 10, 100, 40);
    // The setter accepts 5 but the width stays 1, and the child positions below depend on that.
    panel->SetBevelWidth(5);
    EXPECT_EQ(panel->BevelWidth(), 1);
    panel->SetBevelInner(bvRaised);
    panel->SetBorderWidth(2);
    auto* child = Add<TkxPanel>(0, 0, 10, 10, panel);
    child->SetAlign(alClient);
    // Outer bevel 1, inner bevel 1 and border 2 make 4 on all sides, so 100 x 40 leaves {4, 4, 96,
    // 36}.
    EXPECT_EQ(child->BoundsRect(), (TRect{4, 4, 96, 36}));
    panel->SetBevelEdges({beLeft, beTop});
    // Without right and bottom edges the two bevels take no room there and only the border of 2
    // remains: 100 - 2 = 98 and 40 - 2 = 38. The child follows without being aligned again by the
    // test.
    EXPECT_EQ(child->BoundsRect(), (TRect{4, 4, 98, 38}));
}

TEST_F(FormTest, APanelTellsMouseEnterAndLeaveOncePerVisit) {
    auto* panel = Add<TkxPanel>(10, 10, 100, 40);
    int enters = 0, leaves = 0;
    panel->OnMouseEnter = [&](TObject*) { ++enters; };
    panel->OnMouseLeave = [&](TObject*) { ++leaves; };
    Show();
    guitest::MouseMove(panel, 10, 10);
    // Still inside the panel, so this second move must not count as another enter.
    guitest::MouseMove(panel, 20, 10);
    guitest::MouseMoveAway(panel);
    guitest::ProcessEvents();
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(leaves, 1);
    EXPECT_FALSE(panel->MouseInside());
}

TEST_F(FormTest, AGradientPanelPaintsItsGradientUnderTheBevel) {
    // The odd width of 101 puts the middle of the gradient, where the end colour is, exactly at x
    // = 50.
    auto* panel = Add<TkxPanel>(10, 10, 101, 40);
    panel->SetParentBackground(false);
    panel->Gradient()->SetOrientation(orVertical);
    panel->Gradient()->SetPaintStyle(gpsFluently);
    panel->Gradient()->SetBeginColor(clWhite);
    panel->Gradient()->SetEndColor(clNavy);
    panel->Gradient()->SetActive(true);
    Show();
    const QImage image = Area(panel);
    EXPECT_EQ(Opaque(image.pixel(50, 20)), Rgb(clNavy));
    // Same column as the navy pixel above: if the gradient covered the bevel, this one would be
    // navy too.
    EXPECT_EQ(Opaque(image.pixel(50, 0)), Rgb(SchemeShadowColor()));
}

// ---- Group boxes --------------------------------------------------------------------

TEST_F(FormTest, ACustomGroupBoxReadsThePaintStyleAndDrawsASquareFrame) {
    // This look starts after SetUp has made the form and, being a local, ends before TearDown
    // frees it. The box is created and painted inside it.
    TLookProfile look(releases::WinXP, false);
    auto* box = Add<TkxGroupBox>(10, 10, 100, 60);
    box->SetBorderStyle(gbsCustom);
    // An assertion, since the next line rests on it: with paint style 1 the getter reports
    // gbsSingle, not the gbsCustom that was set.
    ASSERT_EQ(CustomPaintStyle(), 1);
    EXPECT_EQ(box->BorderStyle(), gbsSingle);
    Show();
    const QImage image = Area(box);
    // Works out to 1, so the frame's top line runs in row 1 and not in row 0.
    const int top = 2 / 2 - 1 + 1;
    EXPECT_EQ(Opaque(image.pixel(1, top)), Rgb(clBtnShadow));
    EXPECT_EQ(Opaque(image.pixel(1, 30)), Rgb(clBtnShadow));
    // The full shadow colour halfway along shows that this line does not fade, unlike the one
    // drawn with the top edge alone.
    EXPECT_EQ(Opaque(image.pixel(50, top)), Rgb(clBtnShadow));
}

TEST_F(FormTest, AGroupBoxWithTheTopEdgeOnlyDrawsAFadingLine) {
    TLookProfile look(releases::WinXP, false);
    auto* box = Add<TkxGroupBox>(10, 10, 100, 60);
    box->SetBorderStyle(gbsSingle);
    box->SetEdgeBorders({ebTop});
    Show();
    const QImage image = Area(box);
    const int top = 2 / 2 - 1 + 1;
    EXPECT_EQ(Opaque(image.pixel(1, top)), Rgb(clBtnShadow));
    // The left side is not drawn, so the form's colour is seen there.
    EXPECT_EQ(Opaque(image.pixel(1, 30)), Rgb(clBtnFace));
    // The line starts in the shadow colour and gets lighter to the right, hence more red at x = 80
    // than at x = 10.
    EXPECT_GT(qRed(image.pixel(80, top)), qRed(image.pixel(10, top)));
}

struct GroupClientCase {
    std::string Name;
    TgbxBorderStyle Style;
    bool Ctl3D;
    TRect Expected;
};

class GroupBoxClient : public FormTest, public ::testing::WithParamInterface<GroupClientCase> {};

TEST_P(GroupBoxClient, LeavesRoomForCaptionAndFrame) {
    // The expected tops depend on the height of the caption text, so it is fixed at 13 here.
    guitest::ScopedFixedMeasurer measurer(6, 13, 10);
    TLookProfile look(releases::WinXP, false);
    auto* box = Add<TkxGroupBox>(10, 10, 100, 60);
    box->SetBorderStyle(GetParam().Style);
    box->SetCtl3D(GetParam().Ctl3D);
    auto* child = Add<TkxPanel>(0, 0, 10, 10, box);
    child->SetAlign(alClient);
    EXPECT_EQ(child->BoundsRect(), GetParam().Expected);
}

// Ctl3D costs one more pixel on all four sides: left 5 instead of 4, top 16 instead of 15, right
// 95 instead of 96, bottom 56 instead of 57. Without a border 2 pixels remain at the left, right
// and bottom, while the caption still keeps its room at the top.
INSTANTIATE_TEST_SUITE_P(Looks, GroupBoxClient,
                         ::testing::Values(GroupClientCase{"SingleCtl3D", gbsSingle, true, {5, 16, 95, 56}},
                                           GroupClientCase{"SingleFlat", gbsSingle, false, {4, 15, 96, 57}},
                                           GroupClientCase{"None", gbsNone, true, {2, 15, 98, 58}}),
                         [](const auto& info) { return info.param.Name; });

// ---- Bevels and margins -------------------------------------------------------------

TEST(Margins, EqualValuesTellNothingAndOneChangeTellsOnce) {
    TkxMargins margins, other;
    int changes = 0;
    margins.OnChange = [&](TObject*, int32_t) { ++changes; };
    margins.Assign(&other);
    // A margin starts at 0, so this sets the value it already has.
    margins.SetLeft(0);
    EXPECT_EQ(changes, 0);
    margins.SetTop(3);
    EXPECT_EQ(changes, 1);
    other.SetLeft(1);
    other.SetRight(2);
    other.SetTop(3);
    // Left and right differ now while top is already 3. Two values change, but the handler is
    // called once.
    margins.Assign(&other);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(margins.Right(), 2);
}

struct BevelCase {
    std::string Name;
    TBevelShape Shape;
    // Points in the first colour, points in the second.
    std::vector<TPoint> First;
    std::vector<TPoint> Second;
    // Points that must keep the form's colour, in the margin or inside the shape.
    std::vector<TPoint> Untouched;
};

// Points are counted from the corner of the 50 x 40 control, margins included. With left 5 and top
// 2 the shape fills columns 5 to 49 and rows 2 to 39.
class Bevels : public FormTest, public ::testing::WithParamInterface<BevelCase> {};

TEST_P(Bevels, DrawTheirShapeInsideTheMargins) {
    TLookProfile look(releases::WinXP, false);
    auto* bevel = Add<TkxBevel>(10, 10, 50, 40);
    bevel->SetShape(GetParam().Shape);
    bevel->MarginsEx()->SetLeft(5);
    bevel->MarginsEx()->SetTop(2);
    Show();
    const QImage image = Area(bevel);
    for (const TPoint& p : GetParam().First)
        EXPECT_EQ(Opaque(image.pixel(p.X, p.Y)), Rgb(clBtnShadow)) << p.X << "," << p.Y;
    for (const TPoint& p : GetParam().Second)
        EXPECT_EQ(Opaque(image.pixel(p.X, p.Y)), Rgb(clBtnHighlight)) << p.X << "," << p.Y;
    for (const TPoint& p : GetParam().Untouched)
        EXPECT_EQ(Opaque(image.pixel(p.X, p.Y)), Rgb(clBtnFace)) << p.X << "," << p.Y;
}

// A line is two pixels thick, shadow first and highlight after it: rows 2 and 3 for the top line,
// columns 48 and 49 for the right one. The box has shadow at the left and top and highlight at the
// right and bottom. The frame is two rectangles one pixel apart, so its left side has shadow at 5
// and highlight at 6, its right side 48 and 49. The spacer draws nothing.
INSTANTIATE_TEST_SUITE_P(
    Shapes, Bevels,
    ::testing::Values(BevelCase{"TopLine", bsTopLine, {{5, 2}, {49, 2}}, {{5, 3}, {30, 3}}, {{4, 2}, {30, 4}}},
                      BevelCase{"BottomLine", bsBottomLine, {{5, 38}}, {{5, 39}}, {{5, 2}}},
                      BevelCase{"LeftLine", bsLeftLine, {{5, 2}, {5, 39}}, {{6, 20}}, {{4, 20}, {7, 20}}},
                      BevelCase{"RightLine", bsRightLine, {{48, 2}}, {{49, 20}}, {{47, 20}}},
                      BevelCase{"Box", bsBox, {{5, 20}, {20, 2}}, {{49, 20}, {20, 39}}, {{20, 20}}},
                      BevelCase{"Frame", bsFrame, {{5, 20}, {20, 2}, {48, 20}}, {{49, 20}, {6, 20}}, {{20, 20}}},
                      BevelCase{"Spacer", bsSpacer, {}, {}, {{5, 2}, {20, 20}}}),
    [](const auto& info) { return info.param.Name; });

using GroupAndBevelLooks = LookTest<FormTest>;

TEST_P(GroupAndBevelLooks, AnAutoGroupBoxIsRoundedWithVisualStylesAndSquareWithout) {
    auto* box = Add<TkxGroupBox>(10, 10, 100, 60);
    Show();
    const QImage image = Area(box);
    EXPECT_EQ(box->PaintLook(), GetParam().VisualStyles ? gbsWinXP : gbsSingle);
    EXPECT_EQ(Opaque(image.pixel(50, 1)), Rgb(clBtnShadow));
    // Compares two truth values: the corner pixel has the line's colour exactly when visual styles
    // are off. A rounded corner leaves it out, while the line itself is there in both cases, as
    // checked above.
    EXPECT_EQ(Opaque(image.pixel(1, 1)) == Rgb(clBtnShadow), !GetParam().VisualStyles);
}

TEST_P(GroupAndBevelLooks, ABevelsShadowIsTheSchemesUnlessItsThemesAreOff) {
    auto* themed = Add<TkxBevel>(10, 10, 50, 40);
    auto* plain = Add<TkxBevel>(70, 10, 50, 40);
    // Placed beside the first under the same look, so a difference between the two comes from
    // ThemesEnabled alone.
    plain->SetThemesEnabled(false);
    Show();
    EXPECT_EQ(Opaque(Area(themed).pixel(0, 20)), Rgb(SchemeShadowColor()));
    EXPECT_EQ(Opaque(Area(plain).pixel(0, 20)), Rgb(clBtnShadow));
    EXPECT_EQ(SchemeShadowColor(), !GetParam().VisualStyles ? TColor(clBtnShadow)
                                   : GetParam().Scheme >= 4 ? TColor(0x00D1B499)
                                                            : TColor(0x009C9B92));
}

INSTANTIATE_TEST_SUITE_P(Looks, GroupAndBevelLooks, ::testing::ValuesIn(Looks()), LookName);

// ---- Size grips ---------------------------------------------------------------------

// A form that records the system commands it gets.
class TCommandForm : public TForm {
public:
    using TForm::TForm;
    std::vector<WPARAM> Commands;
    void WndProc(TMessage& Message) override {
        // The command is recorded before the base class sees it, so it is kept whatever the base
        // does with the message.
        if (Message.Msg == win::WM_SYSCOMMAND)
            Commands.push_back(Message.WParam);
        TForm::WndProc(Message);
    }
};

TEST_F(FormTest, ASizeGripSitsAtTheBottomRightFollowsTheParentAndDrawsItsDots) {
    auto* panel = Add<TkxPanel>(10, 10, 100, 60);
    panel->SetBevelOuter(bvNone);
    // Made without Add, which would set bounds: the grip has to find its own size and place when
    // it gets its parent.
    auto* grip = new TkxSizer(Form.get());
    grip->SetParent(panel);
    // The grip is 11 x 11 and touches the corner: 100 - 11 = 89 and 60 - 11 = 49. After the panel
    // grows to 150 x 80 the same sum gives 139 and 69.
    EXPECT_EQ(grip->BoundsRect(), (TRect{89, 49, 100, 60}));
    EXPECT_EQ(grip->Anchors(), (TAnchors{akRight, akBottom}));
    EXPECT_EQ(grip->Cursor(), crSizeNWSE);
    Show();
    panel->SetBounds(10, 10, 150, 80);
    EXPECT_EQ(grip->BoundsRect(), (TRect{139, 69, 150, 80}));
    const QImage image = Area(grip);
    // Six dots, 4 pixels apart, form a triangle that fills towards the bottom right corner. White
    // is expected 2 pixels right of and below a dot; for the last one that is (10, 10), still
    // inside the 11 pixels.
    for (const TPoint dot : {TPoint{8, 0}, TPoint{8, 4}, TPoint{4, 4}, TPoint{8, 8}, TPoint{4, 8}, TPoint{0, 8}}) {
        EXPECT_EQ(Opaque(image.pixel(dot.X, dot.Y)), Rgb(grip->DotColor())) << dot.X << "," << dot.Y;
        EXPECT_EQ(Opaque(image.pixel(dot.X + 2, dot.Y + 2)), qRgb(255, 255, 255));
    }
}

using SizerLooks = LookTest<FormTest>;

TEST_P(SizerLooks, TakesTheSchemesDotColourOnAThemedPanelUnlessChanged) {
    auto* panel = Add<TkxPanel>(10, 10, 100, 60);
    auto* grip = new TkxSizer(Form.get());
    grip->SetParent(panel);
    const TColor expected = !GetParam().VisualStyles ? TColor(clBtnShadow)
                            : GetParam().Scheme >= 4 ? TColor(0x00D1B499)
                                                     : TColor(0x009C9B92);
    EXPECT_EQ(grip->DotColor(), expected);
    auto* other = new TkxSizer(Form.get());
    // Set before the parent, so that joining the panel gets its chance to overwrite it with the
    // scheme's colour, which it must not do.
    other->SetDotColor(clRed);
    other->SetParent(panel);
    EXPECT_EQ(other->DotColor(), clRed);
    auto* onForm = new TkxSizer(Form.get());
    onForm->SetParent(Form.get());
    // Directly on the form the grip keeps the system colour, even in looks where a panel would
    // give it the scheme's.
    EXPECT_EQ(onForm->DotColor(), clBtnShadow);
}

INSTANTIATE_TEST_SUITE_P(Looks, SizerLooks, ::testing::ValuesIn(Looks()), LookName);

TEST(SizeGrip, APressHandsTheFormToTheSystemsSizingFromTheBottomRight) {
    TCommandForm form(nullptr);
    form.SetBounds(0, 0, 200, 150);
    auto* grip = new TkxSizer(&form);
    grip->SetParent(&form);
    guitest::ShowAndActivate(&form);
    guitest::MousePress(grip, 5, 5);
    guitest::MouseRelease(grip, 5, 5);
    // Stops here if nothing was recorded, as front() must not be called on an empty vector.
    ASSERT_FALSE(form.Commands.empty());
    // In Windows the low digits of SC_SIZE name the edge to drag, and 8 is the bottom right
    // corner. Only the first command is compared, so later ones do no harm.
    EXPECT_EQ(form.Commands.front(), win::SC_SIZE + 8);
}

// ---- Frame shapes -------------------------------------------------------------------

struct FrameCase {
    // Must match the Name of one of the cases in Looks().
    std::string Look;
    bool Focused;
    TColor Top;
    TColor Others;
};

class FrameShapeColors : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameShapeColors, FollowSchemeAndFocus) {
    const LookCase* look = nullptr;
    for (const LookCase& c : Looks())
        if (c.Name == GetParam().Look)
            look = &c;
    // Ends the test when a case names a look that is not in the list, before the pointer is used.
    ASSERT_NE(look, nullptr);
    ScopedLook scoped(*look);
    // Needs neither owner nor parent: the colours are worked out without a window.
    TkxFrameShape shape(nullptr);
    shape.SetFocusedLook(GetParam().Focused);
    TColor top, others;
    shape.EdgeColors(top, others);
    EXPECT_EQ(top, GetParam().Top);
    EXPECT_EQ(others, GetParam().Others);
    // Both defaults are set so that the wrong choice would show: a focused shape must take the red
    // and ignore the lime, an unfocused one the reverse.
    shape.FocusedColors()->SetDefaultColor(clRed);
    shape.NormalColors()->SetDefaultColor(clLime);
    shape.EdgeColors(top, others);
    EXPECT_EQ(others, GetParam().Focused ? clRed : clLime);
}

// Focus makes no difference in the classic look. In the last two cases the top edge has a darker
// colour than the other three, so top and others are checked apart.
INSTANTIATE_TEST_SUITE_P(Looks, FrameShapeColors,
                         ::testing::Values(FrameCase{"Classic", false, clBtnShadow, clBtnShadow},
                                           FrameCase{"Classic", true, clBtnShadow, clBtnShadow},
                                           FrameCase{"LunaBlue", true, 0x00B99D7F, 0x00B99D7F},
                                           FrameCase{"LunaOlive", false, clBtnShadow, clBtnShadow},
                                           FrameCase{"Vista", true, 0x00AD7B3D, 0x00E7CEB5},
                                           FrameCase{"Windows7", false, 0x00B3ADAB, 0x00EAE3E2}),
                         [](const auto& info) {
                             return info.param.Look + (info.param.Focused ? "_Focused" : "_Normal");
                         });

TEST_F(FormTest, AFrameShapeDrawsOnlyItsBordersOnTheWindowColour) {
    TLookProfile look(releases::WinXP, false);
    auto* shape = Add<TkxFrameShape>(10, 10, 60, 20);
    shape->SetFrameBorders({fbTop, fbLeft});
    Show();
    const QImage image = Area(shape);
    EXPECT_EQ(Opaque(image.pixel(30, 0)), Rgb(clBtnShadow));
    EXPECT_EQ(Opaque(image.pixel(0, 10)), Rgb(clBtnShadow));
    // Column 59 and row 19 are the last ones, where the right and bottom borders would be. They
    // show the shape's own background, clWindow, not the form's clBtnFace.
    EXPECT_EQ(Opaque(image.pixel(59, 10)), Rgb(clWindow));
    EXPECT_EQ(Opaque(image.pixel(30, 19)), Rgb(clWindow));
}

TEST_F(FormTest, InvalidateFrameShapeGivesThePairedShapeTheEditsFocus) {
    auto* edit = Add<TEdit>(10, 10, 100, 21);
    // The pair is found by name: edtName and shpName differ only in their three-letter prefix.
    edit->SetName("edtName");
    auto* other = Add<TEdit>(10, 40, 100, 21);
    other->SetName("edtOther");
    auto* shape = Add<TkxFrameShape>(8, 8, 104, 25);
    shape->SetName("shpName");
    // A component of the paired name that is no frame shape, and names too short to pair.
    auto* notAShape = Add<TkxPanel>(200, 10, 50, 20);
    notAShape->SetName("shpOther");
    auto* shortName = Add<TEdit>(10, 70, 100, 21);
    shortName->SetName("edt");
    Show();
    edit->SetFocus();
    guitest::ProcessEvents();
    // The shape does not pick up the focus here by itself; the call carries the edit's current
    // state over to it.
    InvalidateFrameShape(Form.get(), edit);
    EXPECT_TRUE(shape->FocusedLook());
    other->SetFocus();
    guitest::ProcessEvents();
    // Finds a panel under the paired name and must leave it alone. The next call has a name with
    // nothing after the prefix. Neither may fail or touch shpName.
    InvalidateFrameShape(Form.get(), other);
    InvalidateFrameShape(Form.get(), shortName);
    // The edit has lost the focus by now, so the same call as before switches the focused look off
    // again.
    InvalidateFrameShape(Form.get(), edit);
    EXPECT_FALSE(shape->FocusedLook());
}

// ---- Page controls ------------------------------------------------------------------

class PageControlTest : public FormTest {
protected:
    void SetUp() override {
        // The base comes first, since Add needs the form.
        FormTest::SetUp();
        Pages = Add<TkxPageControl>(10, 10, 300, 200);
        for (const char* caption : {"&Allgemein", "&Filter", "&Versteckt"}) {
            auto* sheet = new ::TTabSheet(Form.get());
            // Joins the sheet to the control, so the order of this loop is the order of the tabs
            // and Sheets[1] belongs to TabRect(1).
            sheet->SetPageControl(Pages);
            sheet->SetCaption(caption);
            Sheets.push_back(sheet);
        }
    }
    // Owned by the form like the sheets, so these pointers are good only until TearDown.
    TkxPageControl* Pages;
    std::vector<::TTabSheet*> Sheets;
};

TEST_F(PageControlTest, ATheClientBorderWidthSetsThePagesDistanceWithoutVisualStyles) {
    TLookProfile look(releases::Win2000, false);
    Pages->SetClientBorderWidth(4);
    const TRect standard = Sheets[0]->BoundsRect();
    Pages->SetClientBorderWidth(0);
    const TRect wide = Sheets[0]->BoundsRect();
    // Going from a border of 4 to 0 moves all four sides of the page outwards by those 4 pixels.
    // Comparing the two keeps the test free of the height of the tabs.
    EXPECT_EQ(wide.Left, standard.Left - 4);
    EXPECT_EQ(wide.Top, standard.Top - 4);
    EXPECT_EQ(wide.Right, standard.Right + 4);
    EXPECT_EQ(wide.Bottom, standard.Bottom + 4);
}

TEST_F(PageControlTest, AltWithTheAcceleratorOfAHiddenTabDoesNotSelectIt) {
    Sheets[2]->SetTabVisible(false);
    int changes = 0;
    Pages->OnChange = [&](TObject*) { ++changes; };
    Show();
    guitest::KeyClick(Qt::Key_V, Qt::AltModifier);
    EXPECT_EQ(Pages->ActivePage(), Sheets[0]);
    guitest::KeyClick(Qt::Key_F, Qt::AltModifier);
    EXPECT_EQ(Pages->ActivePage(), Sheets[1]);
    // One change for two key presses: Alt+V, the letter of the hidden tab, did not even trigger
    // OnChange.
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(Sheets[1]->Visible());
    EXPECT_FALSE(Sheets[0]->Visible());
}

TEST_F(PageControlTest, ClickingATabChangesThePageUnlessOnChangingRefuses) {
    bool allow = false;
    // Holds allow by reference, so changing the variable between the two clicks changes the
    // answer.
    Pages->OnChanging = [&](TObject*, bool& Allow) { Allow = allow; };
    Show();
    const TRect tab = Pages->TabRect(1);
    guitest::MouseClick(Pages, tab.Left + 3, tab.Top + 3);
    EXPECT_EQ(Pages->ActivePage(), Sheets[0]);
    allow = true;
    guitest::MouseClick(Pages, tab.Left + 3, tab.Top + 3);
    EXPECT_EQ(Pages->ActivePage(), Sheets[1]);
    EXPECT_EQ(Pages->IndexOfTabAt(tab.Left + 3, tab.Top + 3), 1);
    // A point in the page area below the tabs belongs to no tab.
    EXPECT_EQ(Pages->IndexOfTabAt(5, 150), -1);
}

TEST_F(PageControlTest, MovingFromTabToTabShowsTheNextHintAtOnce) {
    Sheets[0]->SetHint("Allgemeine Einstellungen");
    Sheets[1]->SetHint("Filter der Anrufe");
    Pages->SetShowHint(true);
    Show();
    const TRect first = Pages->TabRect(0), second = Pages->TabRect(1);
    guitest::MouseMove(Pages, first.Left + 3, first.Top + 3);
    EXPECT_EQ(Application->ShownHint(), "Allgemeine Einstellungen");
    // The mouse stays over the same control, so a hint tied to the control alone would keep the
    // first text.
    guitest::MouseMove(Pages, second.Left + 3, second.Top + 3);
    EXPECT_EQ(Application->ShownHint(), "Filter der Anrufe");
    EXPECT_EQ(Application->HintControl(), Pages);
    EXPECT_EQ(Pages->HintTabIndex(), 1);
    // Application outlives the test, so the hint is taken down before the next one runs.
    Application->CancelHint();
}

// ---- Scroll boxes -------------------------------------------------------------------

TEST_F(FormTest, AScrollBoxScrollsItsChildrenByTheScrollCodes) {
    auto* box = Add<TScrollBox>(10, 10, 200, 100);
    box->SetBorderStyle(bsNone);
    auto* child = Add<TkxPanel>(0, 0, 150, 300, box);
    Show();
    ASSERT_TRUE(box->VertScrollBar()->IsScrollBarVisible());
    // The range comes from the child's lower end, 0 + 300. Its width of 150 fits beside the
    // vertical bar, so no horizontal bar appears and the visible height stays 100.
    EXPECT_EQ(box->VertScrollBar()->Range(), 300);
    EXPECT_EQ(box->ClientWidth(), 200 - TControlScrollBar::Size());
    box->Perform(win::WM_VSCROLL, win::SB_LINEDOWN);
    EXPECT_EQ(box->VertScrollBar()->Position(), 8);
    // The child moves up by the scroll position, so its Top is the position with the sign turned.
    EXPECT_EQ(child->Top(), -8);
    box->Perform(win::WM_VSCROLL, win::SB_BOTTOM);
    // The furthest position is the range less the visible height: 300 - 100 = 200.
    EXPECT_EQ(box->VertScrollBar()->Position(), 200);
    EXPECT_EQ(child->Top(), -200);
    // The scroll code sits in the low word and the thumb's position in the high word.
    box->Perform(win::WM_VSCROLL, win::MAKEWPARAM(win::SB_THUMBPOSITION, 50));
    EXPECT_EQ(child->Top(), -50);
    box->Perform(win::WM_VSCROLL, win::SB_TOP);
    EXPECT_EQ(child->Top(), 0);
    EXPECT_FALSE(box->HorzScrollBar()->IsScrollBarVisible());
}

TEST_F(FormTest, AScrollBoxFrameIsAClientEdgeWithCtl3DAndTheTransparentBoxLetsTheParentShow) {
    auto* box = Add<TkxScrollBox>(10, 10, 100, 60);
    EXPECT_EQ(box->BorderStyle(), bsNone);
    EXPECT_EQ(box->ClientWidth(), 100);
    box->SetBorderStyle(bsSingle);
    // The client edge is 2 pixels wide on both sides, 100 - 4 = 96; the flat border below takes 1
    // on both, 100 - 2 = 98.
    EXPECT_EQ(box->ClientWidth(), 96);
    box->SetCtl3D(false);
    EXPECT_EQ(box->ClientWidth(), 98);
    // A colour unlike the form's, so it is plain whether the box paints itself or lets the parent
    // through.
    box->SetColor(clRed);
    box->SetTransparent(true);
    Show();
    const QImage image = Area(box);
    EXPECT_EQ(Opaque(image.pixel(50, 30)), Rgb(clBtnFace));
    box->SetTransparent(false);
    box->Repaint();
    EXPECT_EQ(Opaque(Area(box).pixel(50, 30)), Rgb(clRed));
}

} // namespace
