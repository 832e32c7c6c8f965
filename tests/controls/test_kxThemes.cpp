/*
 * Checks how a control gets its background: filled with a colour, or painted by its parent on the
 * control's DC with the origin moved and the clip set. Family pairs a child with a
 * TRecordingParent, which notes the DC's state for each erase or paint message. A typical test
 * calls the function on the child, then reads the parent's notes and checks that the DC is as it
 * was before. Other tests cover the two theme style bits and the life of the shared services
 * object. The last ones compare pixels of real widgets and need an application, which their
 * fixture provides.
 */
#include "controls/kxThemes.h"

#include "test_kxXPUtilsLook.h"

#include "controls/kxGraphics.h"

#include "platform/vcl/Forms.h"
#include "platform/vcl/Messages.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using vcl::TColor;
using vcl::TControlStyle;
using vcl::TRect;

namespace {

// ---- Controls that tell what reaches them -------------------------------------------

// What the parent saw of a DC when a message reached it.
struct Seen {
    win::UINT Msg;
    // The window origin, which decides where the parent's own coordinates land on the DC.
    win::POINT Origin;
    bool Clipped;
    TRect ClipBox; // device coordinates
};

// A parent that notes the state of the DC it is handed with each erase or paint message, and can
// be told to fail on the erase.
class TRecordingParent : public vcl::TWinControl {
public:
    explicit TRecordingParent(vcl::TComponent* AOwner) : vcl::TWinControl(AOwner) {}

    void Dispatch(vcl::TMessage& Message) override {
        if (Message.Msg == win::WM_ERASEBKGND || Message.Msg == win::WM_PAINT) {
            // The DC comes in WParam for both messages. Its state is noted before the base class
            // handles the message, so nothing done there can alter the record.
            auto dc = reinterpret_cast<win::HDC>(Message.WParam);
            Seen seen{Message.Msg, {}, false, {}};
            win::GetWindowOrgEx(dc, &seen.Origin);
            // GetClipRgn copies into a region that must already exist, so an empty one is made for
            // it. It returns 1 when the DC has a clip region and 0 when it has none.
            win::HRGN rgn = win::CreateRectRgn(0, 0, 0, 0);
            seen.Clipped = win::GetClipRgn(dc, rgn) == 1;
            if (seen.Clipped)
                win::GetRgnBox(rgn, &seen.ClipBox);
            // Freed before the exception below can leave the method, and the message is already in
            // the list by then.
            win::DeleteObject(rgn);
            Messages.push_back(seen);
            if (Message.Msg == win::WM_ERASEBKGND && RaiseOnErase)
                throw vcl::Exception(std::string("erase failed"));
        }
        vcl::TWinControl::Dispatch(Message);
    }

    std::vector<win::UINT> MessageNumbers() const {
        std::vector<win::UINT> out;
        for (const Seen& s : Messages)
            out.push_back(s.Msg);
        return out;
    }

    std::vector<Seen> Messages;
    bool RaiseOnErase = false;
};

// Counts the requests to repaint and still passes them on.
class TCountingWinControl : public vcl::TWinControl {
public:
    explicit TCountingWinControl(vcl::TComponent* AOwner) : vcl::TWinControl(AOwner) {}
    void Invalidate() override {
        ++Invalidations;
        vcl::TWinControl::Invalidate();
    }
    int Invalidations = 0;
};

class TPlainGraphicControl : public vcl::TGraphicControl {
public:
    explicit TPlainGraphicControl(vcl::TComponent* AOwner) : vcl::TGraphicControl(AOwner) {}
};

enum class Kind { Windowed, DoubleBuffered, Graphic };

// A parent with one child of the kind at (10, 20), 40 x 30; the parent frees the child.
struct Family {
    explicit Family(Kind kind) : Parent(std::make_unique<TRecordingParent>(nullptr)) {
        Parent->SetBounds(0, 0, 200, 100);
        if (kind == Kind::Graphic) {
            // Made without an owner, so only the parent frees the child. A test that takes the
            // child off its parent has to delete it itself.
            Child = new TPlainGraphicControl(nullptr);
        } else {
            auto* windowed = new vcl::TWinControl(nullptr);
            windowed->SetDoubleBuffered(kind == Kind::DoubleBuffered);
            Child = windowed;
        }
        Child->SetBounds(10, 20, 40, 30);
        Child->SetParent(Parent.get());
        // Both get the same colour because a control in another colour than its parent's is filled
        // and not themed. A TColor has red in its lowest byte, so this is red 0x99, green 0x66 and
        // blue 0x33.
        Parent->SetColor(0x336699);
        Child->SetColor(0x336699);
    }
    std::unique_ptr<TRecordingParent> Parent;
    vcl::TControl* Child;
};

// ---- Style bits ---------------------------------------------------------------------

struct StyleCase {
    // Before is the style at the start of both changes. Given is passed to the include and to the
    // exclude, and the two After sets are what each must leave behind.
    std::string Name;
    TControlStyle Before;
    TControlStyle Given;
    TControlStyle Read;
    TControlStyle AfterInclude;
    TControlStyle AfterExclude;
};

class ThemeStyleBits : public ::testing::TestWithParam<StyleCase> {};

TEST_P(ThemeStyleBits, OnlyTheTwoThemeBitsAreReadOrChanged) {
    const StyleCase& c = GetParam();
    vcl::TWinControl control(nullptr);
    control.SetControlStyle(c.Before);
    EXPECT_EQ(GetThemeStyle(&control), c.Read);
    IncludeThemeStyle(&control, c.Given);
    EXPECT_EQ(control.ControlStyle(), c.AfterInclude);
    // Put back so that the exclude starts from the same style and not from the result of the
    // include.
    control.SetControlStyle(c.Before);
    ExcludeThemeStyle(&control, c.Given);
    EXPECT_EQ(control.ControlStyle(), c.AfterExclude);
}

// The class library's names used here, one by one: the package's graphics unit has a
// StringToColor and a clSkyBlue of its own beside the class library's.
using vcl::csCaptureMouse;
using vcl::csClickEvents;
using vcl::csNeedsBorderPaint;
using vcl::csOpaque;
using vcl::csParentBackground;

// The two bits are csParentBackground and csNeedsBorderPaint. In the second case three styles are
// given, but only csNeedsBorderPaint is added, and csOpaque survives the exclude although it was
// given too.
INSTANTIATE_TEST_SUITE_P(
    Styles, ThemeStyleBits,
    ::testing::Values(
        StyleCase{"NoneSet", {csOpaque}, {csParentBackground}, {}, {csOpaque, csParentBackground}, {csOpaque}},
        StyleCase{"OthersGivenAreIgnored",
                  {csOpaque, csParentBackground},
                  {csCaptureMouse, csNeedsBorderPaint, csOpaque},
                  {csParentBackground},
                  {csOpaque, csParentBackground, csNeedsBorderPaint},
                  {csOpaque, csParentBackground}},
        StyleCase{"BothSet",
                  {csClickEvents, csNeedsBorderPaint, csParentBackground},
                  {csNeedsBorderPaint, csParentBackground},
                  {csNeedsBorderPaint, csParentBackground},
                  {csClickEvents, csNeedsBorderPaint, csParentBackground},
                  {csClickEvents}}),
    [](const ::testing::TestParamInfo<StyleCase>& info) { return info.param.Name; });

TEST(ParentBackground, IsChangedAndRepaintedOnlyWhenItChanges) {
    TCountingWinControl control(nullptr);
    control.SetControlStyle({csOpaque});
    EXPECT_FALSE(GetParentBackground(&control));
    // The bit is already clear, so nothing changes and no repaint is asked for. The count at 0
    // also shows that setting the style above asked for none.
    SetParentBackground(&control, false);
    EXPECT_EQ(control.Invalidations, 0);
    SetParentBackground(&control, true);
    EXPECT_TRUE(GetParentBackground(&control));
    EXPECT_EQ(control.ControlStyle(), (TControlStyle{csOpaque, csParentBackground}));
    EXPECT_EQ(control.Invalidations, 1);
    SetParentBackground(&control, true);
    EXPECT_EQ(control.Invalidations, 1);
    SetParentBackground(&control, false);
    EXPECT_EQ(control.ControlStyle(), (TControlStyle{csOpaque}));
    EXPECT_EQ(control.Invalidations, 2);
}

// ---- Themed backgrounds ---------------------------------------------------------------

enum class Path { Solid, ThemeServices, Erase };

// The flags up to ParentBackgroundStyle describe the control and the call, and Expected tells
// which way the background must take.
struct BackgroundCase {
    std::string Name;
    Kind ControlKind;
    bool HasParent;
    bool Designing;
    bool SameColor;
    bool VisualStyles;
    bool CheckParentBackground;
    bool ParentBackgroundStyle;
    Path Expected;
};

class ThemedBackground : public ::testing::TestWithParam<BackgroundCase> {};

TEST_P(ThemedBackground, FillsSolidOrLetsTheParentPaint) {
    const BackgroundCase& c = GetParam();
    TLookProfile look(releases::Win7, c.VisualStyles);
    Family family(c.ControlKind);
    vcl::TControl* control = family.Child;
    // Taken off its parent, the control belongs to the test, which deletes it at the end.
    if (!c.HasParent)
        control->SetParent(nullptr);
    control->SetDesigning(c.Designing);
    control->SetControlStyle(c.ParentBackgroundStyle ? TControlStyle{csParentBackground} : TControlStyle{});
    // The first colour is the one Family gave the parent, the second differs from it.
    const TColor color = c.SameColor ? TColor(0x336699) : TColor(0x0000FF);
    vcl::TRecordingCanvas canvas;
    // A colour used nowhere else here, so the check at the end shows that the brush was put back
    // after a fill.
    canvas.Brush()->SetColor(0x00FF00);
    DrawThemedBackground(control, &canvas, TRect{0, 0, 40, 30}, color, c.CheckParentBackground);
    const auto fills = canvas.Recorder().Named("FillRect");
    const std::vector<win::UINT> messages = family.Parent->MessageNumbers();
    switch (c.Expected) {
    // A solid fill covers the whole rectangle in the colour passed in, and the parent hears
    // nothing of it.
    case Path::Solid:
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_EQ(fills[0].Rect, (TRect{0, 0, 40, 30}));
        EXPECT_EQ(fills[0].Brush.lbColor, vcl::ColorToRGB(color));
        EXPECT_TRUE(messages.empty());
        break;
    // The theme services have the parent erase and then paint, in that order; the plain erase path
    // sends only the first message.
    case Path::ThemeServices:
        EXPECT_EQ(messages, (std::vector<win::UINT>{win::WM_ERASEBKGND, win::WM_PAINT}));
        break;
    case Path::Erase:
        EXPECT_EQ(messages, (std::vector<win::UINT>{win::WM_ERASEBKGND}));
        break;
    }
    EXPECT_EQ(canvas.Brush()->Color(), 0x00FF00);
    if (!c.HasParent)
        delete control;
}

// A missing parent, design mode, another colour than the parent's, themes off, or a style bit that
// is asked for but clear each lead to a solid fill on their own. Otherwise a windowed control goes
// through the theme services, and a graphic or double-buffered one through the parent's erase.
INSTANTIATE_TEST_SUITE_P(
    Decisions, ThemedBackground,
    ::testing::Values(
        BackgroundCase{"WindowedThroughTheThemeServices", Kind::Windowed, true, false, true, true, true, true,
                       Path::ThemeServices},
        BackgroundCase{"DoubleBufferedThroughTheParentsErase", Kind::DoubleBuffered, true, false, true, true, true,
                       true, Path::Erase},
        BackgroundCase{"GraphicThroughTheParentsErase", Kind::Graphic, true, false, true, true, true, true,
                       Path::Erase},
        BackgroundCase{"WithoutCheckTheStyleBitDoesNotMatter", Kind::Windowed, true, false, true, true, false, false,
                       Path::ThemeServices},
        BackgroundCase{"CheckedWithoutTheStyleBit", Kind::Windowed, true, false, true, true, true, false, Path::Solid},
        BackgroundCase{"ThemesOff", Kind::Windowed, true, false, true, false, true, true, Path::Solid},
        BackgroundCase{"ThemesOffForAGraphicControl", Kind::Graphic, true, false, true, false, true, true, Path::Solid},
        BackgroundCase{"AnotherColourThanTheParents", Kind::Windowed, true, false, false, true, true, true,
                       Path::Solid},
        BackgroundCase{"WithoutParent", Kind::Windowed, false, false, true, true, true, true, Path::Solid},
        BackgroundCase{"WhileDesigned", Kind::Graphic, true, true, true, true, true, true, Path::Solid}),
    [](const ::testing::TestParamInfo<BackgroundCase>& info) { return info.param.Name; });

TEST(ThemedBackgroundShortForm, TakesTheCanvasBrushColour) {
    TLookProfile look(releases::Win7, true);
    Family family(Kind::Graphic);
    family.Child->SetControlStyle({csParentBackground});
    vcl::TRecordingCanvas canvas;
    // The parent's colour, so the form without a colour argument takes the themed way and the
    // parent gets its erase.
    canvas.Brush()->SetColor(0x336699);
    DrawThemedBackground(family.Child, &canvas, TRect{0, 0, 40, 30});
    EXPECT_EQ(family.Parent->MessageNumbers(), (std::vector<win::UINT>{win::WM_ERASEBKGND}));
    canvas.Brush()->SetColor(0x654321);
    // The parent may have filled on this same canvas while erasing, so only the fills added after
    // this point are counted.
    const size_t before = canvas.Recorder().Named("FillRect").size();
    DrawThemedBackground(family.Child, &canvas, TRect{0, 0, 40, 30});
    const auto fills = canvas.Recorder().Named("FillRect");
    ASSERT_EQ(fills.size(), before + 1);
    EXPECT_EQ(fills.back().Brush.lbColor, 0x654321u);
    // Still the one message of the first call: the second was a plain fill.
    EXPECT_EQ(family.Parent->Messages.size(), 1u);
}

TEST(ThemedBackground, TheThemeServicesPaintTheParentUnderTheControl) {
    TLookProfile look(releases::Win7, true);
    Family family(Kind::Windowed);
    family.Child->SetControlStyle({csParentBackground});
    win::GdiRecorder recorder;
    win::HDC dc = win::CreateRecordingDC(&recorder);
    vcl::TCanvas canvas;
    canvas.SetHandle(dc);
    DrawThemedBackground(family.Child, &canvas, TRect{2, 3, 30, 25}, 0x336699);
    ASSERT_EQ(family.Parent->Messages.size(), 2u);
    for (const Seen& seen : family.Parent->Messages) {
        // The parent paints in its own coordinates, moved by the control's position.
        EXPECT_EQ(seen.Origin, (win::POINT{10, 20}));
        ASSERT_TRUE(seen.Clipped);
        // The clip box equals the rectangle passed in although the origin has moved, since a clip
        // region is kept in device coordinates.
        EXPECT_EQ(seen.ClipBox, (TRect{2, 3, 30, 25}));
    }
    win::POINT origin;
    win::GetWindowOrgEx(dc, &origin);
    // The caller's DC must come back with its old origin and without the clip region that the
    // painting set.
    EXPECT_EQ(origin, (win::POINT{0, 0}));
    win::HRGN rgn = win::CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(win::GetClipRgn(dc, rgn), 0);
    win::DeleteObject(rgn);
    // The canvas outlives the DC by a few lines, so it lets go of the handle before the DC is
    // deleted.
    canvas.SetHandle(nullptr);
    win::DeleteDC(dc);
}

// ---- Erasing through the parent ---------------------------------------------------------

constexpr int32_t NoClip = 0x7FFFFFFF;

// Offset and Rect go into the call; SeenOrigin and SeenClip are what the parent must find on the
// DC.
struct EraseCase {
    std::string Name;
    Kind ControlKind;
    vcl::TPoint Offset;
    TRect Rect;
    win::POINT SeenOrigin;
    bool SeenClip;
};

class EraseBackground : public ::testing::TestWithParam<EraseCase> {};

// The DC starts with the window origin (3, 4) and no clip region.
TEST_P(EraseBackground, MovesTheOriginAndClipsForTheParentAndPutsBothBack) {
    const EraseCase& c = GetParam();
    Family family(c.ControlKind);
    win::GdiRecorder recorder;
    win::HDC dc = win::CreateRecordingDC(&recorder);
    // An origin other than zero shows whether an offset is added to it or replaces it, and whether
    // the old value really returns.
    win::SetWindowOrgEx(dc, 3, 4, nullptr);
    PerformEraseBackground(family.Child, dc, c.Offset, c.Rect);
    ASSERT_EQ(family.Parent->Messages.size(), 1u);
    const Seen& seen = family.Parent->Messages[0];
    EXPECT_EQ(seen.Msg, win::WM_ERASEBKGND);
    EXPECT_EQ(seen.Origin, c.SeenOrigin);
    EXPECT_EQ(seen.Clipped, c.SeenClip);
    if (c.SeenClip) {
        EXPECT_EQ(seen.ClipBox, c.Rect);
    }
    win::POINT origin;
    win::GetWindowOrgEx(dc, &origin);
    EXPECT_EQ(origin, (win::POINT{3, 4}));
    win::HRGN rgn = win::CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(win::GetClipRgn(dc, rgn), 0) << "the DC keeps a clip region it did not have";
    win::DeleteObject(rgn);
    win::DeleteDC(dc);
}

// For a windowed control the offset is added, 3 + 5 = 8 and 4 + 12 = 16. For a graphic one the
// negated offset replaces the origin, so -5 and not 3 - 5 = -2. A zero in either coordinate leaves
// the origin alone, even when the other is not zero. NoClip on all four sides means that no clip
// is set.
INSTANTIATE_TEST_SUITE_P(
    Offsets, EraseBackground,
    ::testing::Values(
        EraseCase{"WindowedMovesByTheOffset", Kind::Windowed, {5, 12}, {0, 0, 40, 30}, {8, 16}, true},
        EraseCase{"GraphicGetsTheNegatedOffset", Kind::Graphic, {5, 12}, {0, 0, 40, 30}, {-5, -12}, true},
        EraseCase{"AZeroLeftLeavesTheOrigin", Kind::Windowed, {0, 12}, {1, 2, 30, 20}, {3, 4}, true},
        EraseCase{"AZeroTopLeavesTheOrigin", Kind::Graphic, {7, 0}, {1, 2, 30, 20}, {3, 4}, true},
        EraseCase{"NoClipRectangle", Kind::Windowed, {5, 12}, {NoClip, NoClip, NoClip, NoClip}, {8, 16}, false}),
    [](const ::testing::TestParamInfo<EraseCase>& info) { return info.param.Name; });

TEST(EraseBackgroundState, AClipRegionTheDCHadIsGivenBack) {
    Family family(Kind::Graphic);
    vcl::TImageCanvas canvas(100, 100);
    win::HDC dc = canvas.Handle();
    win::HRGN before = win::CreateRectRgn(5, 6, 50, 60);
    win::SelectClipRgn(dc, before);
    PerformEraseBackground(family.Child, dc, vcl::TPoint{0, 0}, TRect{1, 1, 20, 20});
    ASSERT_EQ(family.Parent->Messages.size(), 1u);
    // The given rectangle replaces the DC's region and is not cut down to it: the overlap of the
    // two would have begun at (5, 6).
    EXPECT_EQ(family.Parent->Messages[0].ClipBox, (TRect{1, 1, 20, 20}));
    win::HRGN after = win::CreateRectRgn(0, 0, 0, 0);
    ASSERT_EQ(win::GetClipRgn(dc, after), 1);
    EXPECT_TRUE(win::EqualRgn(before, after));
    // SelectClipRgn works with a copy, so the region stays the test's own to compare and to free.
    win::DeleteObject(before);
    win::DeleteObject(after);
}

TEST(EraseBackgroundState, OriginAndClipAreGivenBackWhenTheParentRaises) {
    Family family(Kind::Windowed);
    family.Parent->RaiseOnErase = true;
    win::GdiRecorder recorder;
    win::HDC dc = win::CreateRecordingDC(&recorder);
    // The parent throws while the origin is moved to (5, 6) and the clip is set. Both have to be
    // undone on the way out, and the exception still has to reach the caller.
    EXPECT_THROW(PerformEraseBackground(family.Child, dc, vcl::TPoint{5, 6}, TRect{0, 0, 10, 10}), vcl::Exception);
    win::POINT origin;
    win::GetWindowOrgEx(dc, &origin);
    EXPECT_EQ(origin, (win::POINT{0, 0}));
    win::HRGN rgn = win::CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(win::GetClipRgn(dc, rgn), 0);
    win::DeleteObject(rgn);
    win::DeleteDC(dc);
}

TEST(EraseBackgroundState, TheShortFormTakesTheControlsPosition) {
    Family family(Kind::Windowed);
    win::GdiRecorder recorder;
    win::HDC dc = win::CreateRecordingDC(&recorder);
    // Without an offset argument the control's Left and Top are taken, here (10, 20), added to an
    // origin of zero.
    PerformEraseBackground(family.Child, dc, TRect{NoClip, NoClip, NoClip, NoClip});
    ASSERT_EQ(family.Parent->Messages.size(), 1u);
    EXPECT_EQ(family.Parent->Messages[0].Origin, (win::POINT{10, 20}));
    win::DeleteDC(dc);
}

TEST(EraseBackgroundState, NothingHappensWithoutParent) {
    vcl::TWinControl orphan(nullptr);
    orphan.SetBounds(10, 20, 30, 40);
    win::GdiRecorder recorder;
    win::HDC dc = win::CreateRecordingDC(&recorder);
    PerformEraseBackground(&orphan, dc, vcl::TPoint{10, 20}, TRect{0, 0, 5, 5});
    win::POINT origin;
    win::GetWindowOrgEx(dc, &origin);
    EXPECT_EQ(origin, (win::POINT{0, 0}));
    // Without a parent there is nobody to paint, so not a single drawing call may reach the DC.
    EXPECT_TRUE(recorder.Calls.empty());
    win::DeleteDC(dc);
}

TEST(ThemeServicesObject, IsOneObjectUntilTheUnitEnds) {
    TThemeServices* services = ThemeServices();
    ASSERT_NE(services, nullptr);
    EXPECT_EQ(ThemeServices(), services);
    // Frees the object, so the pointer taken above must not be used from here on. The next call
    // makes a new one, which is not compared with the old because it may get the same address.
    FinalizeKxThemes();
    EXPECT_NE(ThemeServices(), nullptr);
    FinalizeKxThemes();
}

// ---- On real widgets -------------------------------------------------------------------

// A panel painted as a vertical gradient, and a control on it that paints its background
// themed.
class TGradientPanel : public vcl::TCustomControl {
public:
    explicit TGradientPanel(vcl::TComponent* AOwner) : vcl::TCustomControl(AOwner) {}

protected:
    // Runs from red at the top to blue at the bottom, both written with red in the lowest byte.
    // PanelRow works out the same colours.
    void Paint() override { GradientFillRect(Canvas(), ClientRect(), 0x0000FF, 0xFF0000, 0, 0); }
};

class TThemedChild : public vcl::TCustomControl {
public:
    explicit TThemedChild(vcl::TComponent* AOwner) : vcl::TCustomControl(AOwner) {
        // Without this bit the themed drawing may fall back to a solid fill and the gradient would
        // not show through.
        SetControlStyle(ControlStyle() + TControlStyle{csParentBackground});
    }

protected:
    void Paint() override { DrawThemedBackground(this, Canvas(), ClientRect(), Color()); }
};

class ThemedBackgroundOnWidgets : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The application is made only when no Screen exists yet, and the flag makes the teardown
        // end only what was made here.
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

private:
    static inline bool FMadeApplication = false;
};

// The band colour of row y of the panel's 150 rows (MulDiv rounds halves away from zero).
QRgb PanelRow(int y) {
    // Adding or taking off 149 before dividing by 2 * 149 rounds to the nearest value, as integer
    // division cuts towards zero. For y = 30 red is 255 + (-15300 - 149) / 298 = 255 - 51 = 204
    // and blue is 51.
    auto mix = [y](int s, int f) { return s + (2 * (f - s) * y + (f > s ? 149 : -149)) / (2 * 149); };
    return qRgb(mix(255, 0), 0, mix(0, 255));
}

TEST_F(ThemedBackgroundOnWidgets, AThemedControlShowsTheParentsPaintUnderIt) {
    TLookProfile look(releases::Win7, true);
    auto form = std::make_unique<vcl::TForm>(nullptr);
    form->SetBounds(0, 0, 240, 200);
    auto* panel = new TGradientPanel(form.get());
    panel->SetBounds(0, 0, 200, 150);
    panel->SetColor(0x336699);
    panel->SetParent(form.get());
    auto* child = new TThemedChild(form.get());
    child->SetBounds(20, 30, 50, 40);
    child->SetParent(panel);
    form->Show();
    // Lets the events of showing the form run before anything is grabbed.
    QApplication::processEvents();
    // The child was given no colour of its own and must have the panel's, as with another colour
    // it would be filled instead of themed.
    ASSERT_EQ(child->Color(), panel->Color());
    ASSERT_NE(child->Widget(), nullptr);
    const QImage image = child->Widget()->grab().toImage();
    ASSERT_EQ(image.size(), QSize(50, 40));
    // The child stands 30 pixels down the panel, so its row y must show the panel's row 30 + y.
    // Every row is checked but only each seventh column, because the gradient does not change from
    // left to right. The mask drops alpha.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; x += 7)
            ASSERT_EQ(image.pixel(x, y) & 0xFFFFFF, PanelRow(30 + y) & 0xFFFFFF) << x << "," << y;
    form->Hide();
}

TEST_F(ThemedBackgroundOnWidgets, WithThemesOffTheControlIsFilledWithItsColour) {
    TLookProfile look(releases::Win7, false);
    auto form = std::make_unique<vcl::TForm>(nullptr);
    form->SetBounds(0, 0, 240, 200);
    auto* panel = new TGradientPanel(form.get());
    panel->SetBounds(0, 0, 200, 150);
    panel->SetColor(0x336699);
    panel->SetParent(form.get());
    auto* child = new TThemedChild(form.get());
    child->SetBounds(20, 30, 50, 40);
    child->SetParent(panel);
    form->Show();
    QApplication::processEvents();
    const QImage image = child->Widget()->grab().toImage();
    // With themes off no trace of the gradient may show. The panel's colour 0x336699 reads as red
    // 0x99, green 0x66 and blue 0x33 once turned into a QRgb.
    for (int y = 0; y < 40; y += 5)
        for (int x = 0; x < 50; x += 7)
            ASSERT_EQ(image.pixel(x, y) & 0xFFFFFF, qRgb(0x99, 0x66, 0x33) & 0xFFFFFF) << x << "," << y;
    form->Hide();
}

} // namespace
