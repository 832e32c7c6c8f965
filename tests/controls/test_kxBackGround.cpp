// The form background: the gradient's bands, painting on a real form, the handlers it
// takes over and gives back, copies on assignment and the animation on the manual clock.
#include "controls/kxBackGround.h"

#include "tests/fixtures/gui/GuiHarness.h"

#include "platform/win/Gdi.h"

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace vcl;

namespace {

// FirstSize is measured along the gradient: a width for fsVert, a height for fsHorz. The expected
// values fit a band size of the extent div 128, but at least 1. A width of 1000 gives 7, so 142
// full bands reach 994 and a 143rd takes the remaining 6 pixels; a width of 3 would give 0 and
// uses 1.
struct BandCase {
    const char* Name;
    TkxFillStyle Style;
    int32_t Width, Height;
    size_t Count;
    int32_t FirstSize;
    TRect Last;
};

class BandCases : public ::testing::TestWithParam<BandCase> {};

// Each band spans the full client across the gradient. An extent of 0 in either direction must
// give no bands at all, and the early return keeps front() and back() away from an empty vector.
TEST_P(BandCases, SplitTheExtentIntoBands) {
    const BandCase& c = GetParam();
    std::vector<TkxBkBand> bands = BackGroundBands(0xFF0000, 0, c.Style, c.Width, c.Height);
    ASSERT_EQ(bands.size(), c.Count);
    if (bands.empty())
        return;
    const TRect& first = bands.front().Rect;
    EXPECT_EQ(c.Style == fsVert ? first.Width() : first.Height(), c.FirstSize);
    EXPECT_EQ(c.Style == fsVert ? first.Height() : first.Width(), c.Style == fsVert ? c.Height : c.Width);
    EXPECT_EQ(bands.back().Rect, c.Last);
    // The bands follow each other without gaps.
    for (size_t i = 1; i < bands.size(); ++i)
        EXPECT_EQ(c.Style == fsVert ? bands[i].Rect.Left : bands[i].Rect.Top,
                  c.Style == fsVert ? bands[i - 1].Rect.Right : bands[i - 1].Rect.Bottom);
}

INSTANTIATE_TEST_SUITE_P(
    Clients, BandCases,
    ::testing::Values(BandCase{"Width100", fsVert, 100, 50, 100, 1, {99, 0, 100, 50}},
                      BandCase{"Width1000", fsVert, 1000, 50, 143, 7, {994, 0, 1000, 50}},
                      BandCase{"Height300Horizontal", fsHorz, 80, 300, 150, 2, {0, 298, 80, 300}},
                      BandCase{"NarrowerThan128", fsVert, 3, 10, 3, 1, {2, 0, 3, 10}},
                      BandCase{"NoWidth", fsVert, 0, 50, 0, 0, {}},
                      BandCase{"NoHeight", fsVert, 100, 0, 0, 0, {}},
                      BandCase{"NoHeightHorizontal", fsHorz, 100, 0, 0, 0, {}}),
    [](const ::testing::TestParamInfo<BandCase>& info) { return std::string(info.param.Name); });

// Band i of n has begin + i * (end - begin) / n in each channel, so the first band has the begin
// colour exactly while the last stops one step short of the end colour. TColor holds blue in the
// high byte, which makes 0xFF0000 blue.
TEST(BackGroundBandsTest, ColoursRunFromBeginTowardEndTruncatingTowardZero) {
    // Blue falls from 255 to 0, red rises from 0 to 200.
    std::vector<TkxBkBand> bands = BackGroundBands(0xFF0000, 0x0000C8, fsVert, 100, 10);
    ASSERT_EQ(bands.size(), 100u);
    EXPECT_EQ(bands[0].Color, TColor(0xFF0000));
    // 255 + 50 * -255 / 100 = 255 - 127; 50 * 200 / 100 = 100.
    EXPECT_EQ(bands[50].Color, TColor(win::RGB(100, 0, 128)));
    // 255 + 99 * -255 / 100 = 255 - 252; 99 * 200 / 100 = 198.
    EXPECT_EQ(bands[99].Color, TColor(win::RGB(198, 0, 3)));
}

// A system colour is an index and not a mix of channels, so calculating with it unconverted would
// give meaningless bands.
TEST(BackGroundBandsTest, SystemColoursAreConvertedFirst) {
    std::vector<TkxBkBand> bands = BackGroundBands(clBtnFace, clBtnFace, fsHorz, 10, 10);
    ASSERT_FALSE(bands.empty());
    EXPECT_EQ(bands[0].Color, TColor(ColorToRGB(clBtnFace)));
}

class BackGroundTest : public ::testing::Test {
protected:
    void SetUp() override {
        Form = std::make_unique<TForm>(nullptr);
        // With poDesigned the form keeps the bounds set here. The client of 100 x 60 gives
        // vertical bands of one pixel, so column x shows the colour of band x.
        Form->SetPosition(poDesigned);
        Form->SetBounds(20, 20, 300, 200);
        Form->SetClientWidth(100);
        Form->SetClientHeight(60);
    }
    QImage Grab() {
        QWidget* widget = guitest::WidgetOf(Form.get());
        return widget->grab().toImage();
    }
    // X and Y are client coordinates of the form. Every call grabs the widget again and so paints
    // it again, which is why the tests ask for at least one paint and not for an exact number.
    QRgb Pixel(int X, int Y) {
        QImage image = Grab();
        QPoint p = guitest::WidgetPoint(Form.get(), X, Y);
        return image.pixel(p);
    }
    std::unique_ptr<TForm> Form;
};

TEST_F(BackGroundTest, PaintsTheGradientAndThenTheFormsOwnPaint) {
    std::vector<std::string> order;
    Form->OnPaint = [&](TObject* Sender) {
        EXPECT_EQ(Sender, Form.get());
        order.push_back("form");
    };
    // The form's handlers are set before this line, because the background takes over those it
    // finds when it is created.
    auto* back = new TkxBackGround(Form.get());
    back->BkColor()->SetBeginColor(0xFF0000);
    back->BkColor()->SetEndColor(0x0000C8);
    guitest::ShowAndActivate(Form.get());
    ASSERT_EQ(Form->ClientWidth(), 100);
    // Column 0 is band 0, the pure begin colour. Column 50 is band 50: red 50 * 200 / 100 = 100
    // and blue 255 - 127 = 128.
    QRgb left = Pixel(0, 30), middle = Pixel(50, 30);
    EXPECT_EQ(left, qRgb(0, 0, 255));
    EXPECT_EQ(middle, qRgb(100, 0, 128));
    EXPECT_FALSE(order.empty());
}

TEST_F(BackGroundTest, AnInactiveBackgroundPaintsNothingButStillChains) {
    int formPaints = 0;
    Form->OnPaint = [&](TObject*) { ++formPaints; };
    Form->SetColor(TColor(0x00336699));
    auto* back = new TkxBackGround(Form.get());
    back->SetActive(false);
    guitest::ShowAndActivate(Form.get());
    // 0x00336699 is stored as blue, green, red, so the form's own colour reads 99, 66, 33 in hex
    // as red, green, blue. No gradient may cover it.
    EXPECT_EQ(Pixel(50, 30), qRgb(0x99, 0x66, 0x33));
    EXPECT_GT(formPaints, 0);
}

TEST_F(BackGroundTest, ResizeCallsTheFormsFormerHandler) {
    std::vector<TObject*> senders;
    Form->OnResize = [&](TObject* Sender) { senders.push_back(Sender); };
    auto* back = new TkxBackGround(Form.get());
    guitest::ShowAndActivate(Form.get());
    Form->SetBounds(20, 20, 320, 220);
    guitest::ProcessEvents();
    ASSERT_FALSE(senders.empty());
    // The former handler must see the form as Sender, as if the background were not in between.
    EXPECT_EQ(senders.back(), Form.get());
    // A colour change runs the resize path too.
    size_t before = senders.size();
    back->BkColor()->SetFillStyle(fsHorz);
    // The handler runs once, within the setter, so no events have to be processed before counting.
    EXPECT_EQ(senders.size(), before + 1);
}

TEST_F(BackGroundTest, FreedFirstItGivesTheFormItsHandlersBack) {
    int paints = 0, resizes = 0;
    Form->OnPaint = [&](TObject*) { ++paints; };
    Form->OnResize = [&](TObject*) { ++resizes; };
    auto* back = new TkxBackGround(Form.get());
    delete back;
    ASSERT_TRUE(Form->OnPaint);
    ASSERT_TRUE(Form->OnResize);
    // The form is never shown here, so these direct calls are the only source of the counts. A
    // handler lost on the way would leave 0, one chained to itself would give more than 1.
    Form->OnPaint(Form.get());
    Form->OnResize(Form.get());
    EXPECT_EQ(paints, 1);
    EXPECT_EQ(resizes, 1);
}

TEST_F(BackGroundTest, AHandlerSetAfterItIsLeftAlone) {
    auto* back = new TkxBackGround(Form.get());
    int later = 0;
    // This replaces the background's own handler. On destruction the background must notice that
    // OnPaint is no longer its own; putting the former, empty handler back regardless would drop
    // the later one. OnResize was not replaced and does return to empty.
    Form->OnPaint = [&](TObject*) { ++later; };
    delete back;
    ASSERT_TRUE(Form->OnPaint);
    Form->OnPaint(Form.get());
    EXPECT_EQ(later, 1);
    EXPECT_FALSE(Form->OnResize);
}

TEST_F(BackGroundTest, AssigningCopiesTheColoursAndTheAnimation) {
    auto* back = new TkxBackGround(Form.get());
    TCustomImageList images(nullptr, 8, 8);
    {
        TkxBkColor colours;
        colours.SetBeginColor(0x123456);
        colours.SetEndColor(0x654321);
        colours.SetFillStyle(fsHorz);
        // The sources die at the end of this block, so the values checked below must have been
        // copied and not referred to. The image list is the exception: it is passed on by pointer,
        // and the same address is expected back.
        back->SetBkColor(&colours);
        TkxBkAnimate animate;
        animate.SetSpeed(900);
        animate.SetImageList(&images);
        back->SetBkAnimate(&animate);
    }
    EXPECT_EQ(back->BkColor()->BeginColor(), TColor(0x123456));
    EXPECT_EQ(back->BkColor()->EndColor(), TColor(0x654321));
    EXPECT_EQ(back->BkColor()->FillStyle(), fsHorz);
    EXPECT_EQ(back->BkAnimate()->Speed(), 900);
    EXPECT_EQ(back->BkAnimate()->ImageList(), &images);
    // The list is a local and would die before the form, so the background that refers to it is
    // deleted first.
    delete back;
}

// Stored is the speed after limiting it to 1..1000, and Interval is 1001 less that value in
// milliseconds: 700 gives 301. Since the limit comes first, 0 and -5 both give 1000 and 1500 gives
// 1, so the interval never becomes zero or negative.
struct SpeedCase {
    const char* Name;
    int32_t Speed;
    int32_t Stored;
    uint32_t Interval;
};

class SpeedCases : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(SpeedCases, FrameTimeIs1001LessTheSpeed) {
    TkxBkAnimate animate;
    animate.SetSpeed(GetParam().Speed);
    EXPECT_EQ(animate.Speed(), GetParam().Stored);
    EXPECT_EQ(animate.Interval(), GetParam().Interval);
}

INSTANTIATE_TEST_SUITE_P(Speeds, SpeedCases,
                         ::testing::Values(SpeedCase{"Default", 700, 700, 301}, SpeedCase{"Slowest", 1, 1, 1000},
                                           SpeedCase{"Fastest", 1000, 1000, 1}, SpeedCase{"Zero", 0, 1, 1000},
                                           SpeedCase{"Negative", -5, 1, 1000}, SpeedCase{"TooFast", 1500, 1000, 1}),
                         [](const ::testing::TestParamInfo<SpeedCase>& info) { return std::string(info.param.Name); });

// Adds three 8 x 8 frames in red, green and blue and a clock that moves only when told. The clock
// is a member and therefore exists before SetUp creates the form. Images is destroyed before Form,
// which lies in the base class, so a background still alive at that point has to cope with the
// list going first.
class AnimationTest : public BackGroundTest {
protected:
    void SetUp() override {
        BackGroundTest::SetUp();
        Images = std::make_unique<TCustomImageList>(nullptr, 8, 8);
        for (TColor c : {TColor(0x0000FF), TColor(0x00FF00), TColor(0xFF0000)}) {
            TBitmap cell;
            cell.SetSize(8, 8);
            cell.Canvas()->Brush()->SetColor(c);
            cell.Canvas()->FillRect(TRect{0, 0, 8, 8});
            Images->Add(&cell, nullptr);
        }
    }
    guitest::ScopedManualClock Clock;
    std::unique_ptr<TCustomImageList> Images;
};

TEST_F(AnimationTest, FramesAdvanceAtTheSpeedAndWrap) {
    Form->SetColor(TColor(0x00336699));
    auto* back = new TkxBackGround(Form.get());
    back->BkAnimate()->SetImageList(Images.get());
    // Attaching the list also changes the list itself: its background and blend colours become
    // those of the form.
    EXPECT_EQ(Images->BkColor(), Form->Color());
    EXPECT_EQ(Images->BlendColor(), Form->Color());
    // The default speed of 700 means 301 ms a frame. After 300 ms frame 0 still shows, one more
    // brings frame 1, and 602 more bring two further steps, from 1 over 2 back to 0.
    Clock.Clock.Advance(300);
    EXPECT_EQ(back->BkAnimate()->FrameIndex(), 0);
    Clock.Clock.Advance(1);
    EXPECT_EQ(back->BkAnimate()->FrameIndex(), 1);
    Clock.Clock.Advance(2 * 301);
    EXPECT_EQ(back->BkAnimate()->FrameIndex(), 0);
}

TEST_F(AnimationTest, TheFrameIsTiledOverTheClient) {
    auto* back = new TkxBackGround(Form.get());
    back->BkAnimate()->SetImageList(Images.get());
    Clock.Clock.Advance(301);
    guitest::ShowAndActivate(Form.get());
    // Frame 1 is green, in every tile.
    EXPECT_EQ(Pixel(1, 1), qRgb(0, 255, 0));
    // With 8 x 8 tiles this point lies in column 11, row 6, far from the first tile. The clock
    // stands still after the advance, so both points are read in the same frame.
    EXPECT_EQ(Pixel(90, 50), qRgb(0, 255, 0));
}

TEST_F(AnimationTest, AFreedImageListIsForgotten) {
    auto* back = new TkxBackGround(Form.get());
    back->BkAnimate()->SetImageList(Images.get());
    Images.reset();
    EXPECT_EQ(back->BkAnimate()->ImageList(), nullptr);
    // More than three frame times pass; the index must stay at 0, as there is no list left to step
    // through.
    Clock.Clock.Advance(1000);
    EXPECT_EQ(back->BkAnimate()->FrameIndex(), 0);
    delete back;
}

} // namespace
