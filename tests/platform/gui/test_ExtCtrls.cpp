// The timer on the manual clock, the shape's pixels and the image's placement of its
// picture.
#include "tests/fixtures/gui/GuiHarness.h"

#include "platform/vcl/ExtCtrls.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <memory>
#include <vector>

using namespace vcl;

namespace {

// Time moves here only through Advance, so the tick times are exact. The first 350 give ticks at
// 100, 200 and 300. Another 500 pass with the interval at zero, which leaves the clock at 850, and
// an interval of 50 set there ticks at 900 and 950.
TEST(TimerTest, TicksEveryIntervalWhileEnabledAndStopsAtZero) {
    // Declared before the timer so that it is destroyed after it.
    guitest::ScopedManualClock clock;
    TTimer timer(nullptr);
    timer.SetInterval(100);
    std::vector<uint64_t> at;
    timer.OnTimer = [&](TObject* Sender) {
        EXPECT_EQ(Sender, &timer);
        at.push_back(clock.Clock.Now());
    };
    clock.Clock.Advance(350);
    EXPECT_EQ(at, (std::vector<uint64_t>{100, 200, 300}));
    timer.SetInterval(0);
    clock.Clock.Advance(500);
    EXPECT_EQ(at.size(), 3u);
    timer.SetInterval(50);
    clock.Clock.Advance(100);
    EXPECT_EQ(at, (std::vector<uint64_t>{100, 200, 300, 900, 950}));
    timer.SetEnabled(false);
    clock.Clock.Advance(1000);
    EXPECT_EQ(at.size(), 5u);
}

TEST(TimerTest, AChangedIntervalStartsTheCountAgain) {
    guitest::ScopedManualClock clock;
    TTimer timer(nullptr);
    timer.SetInterval(100);
    int ticks = 0;
    timer.OnTimer = [&](TObject*) { ++ticks; };
    clock.Clock.Advance(90);
    // Set at time 90, the new interval counts from there, so the tick is due at 290. Had the 90
    // already waited been credited, it would have come at 200, within the next 190.
    timer.SetInterval(200);
    clock.Clock.Advance(190);
    EXPECT_EQ(ticks, 0);
    clock.Clock.Advance(10);
    EXPECT_EQ(ticks, 1);
}

TEST(TimerTest, ATimerStopsWithItsOwnerAndNoTickReachesItAfterwards) {
    guitest::ScopedManualClock clock;
    auto owner = std::make_unique<TComponent>(nullptr);
    // The owner frees this timer, so the pointer dangles after owner.reset() and the test then
    // looks only at the clock and the counter.
    auto* timer = new TTimer(owner.get());
    timer->SetInterval(10);
    int ticks = 0;
    timer->OnTimer = [&](TObject*) { ++ticks; };
    clock.Clock.Advance(10);
    EXPECT_EQ(ticks, 1);
    owner.reset();
    EXPECT_EQ(clock.Clock.RunningCount(), 0u);
    clock.Clock.Advance(100);
    EXPECT_EQ(ticks, 1);
}

TEST(TimerTest, ATickMayFreeItsOwnTimer) {
    guitest::ScopedManualClock clock;
    auto* timer = new TTimer(nullptr);
    timer->SetInterval(10);
    int ticks = 0;
    // The count is raised before the delete because the handler belongs to the timer it destroys.
    // Advancing by 100 leaves room for ten ticks, but the clock must cope with the timer vanishing
    // during the first.
    timer->OnTimer = [&](TObject*) {
        ++ticks;
        delete timer;
    };
    clock.Clock.Advance(100);
    EXPECT_EQ(ticks, 1);
}

TEST(TimerTest, AnExceptionOfOnTimerGoesToTheApplicationAndTheTimerGoesOn) {
    guitest::ScopedManualClock clock;
    TTimer timer(nullptr);
    timer.SetInterval(10);
    int ticks = 0;
    timer.OnTimer = [&](TObject*) {
        ++ticks;
        throw Exception(std::string("Zeitfehler"));
    };
    std::vector<std::string> errors;
    // This handler captures locals by reference and hangs on the global Application, so it is
    // taken off again before the test ends.
    Application->OnException = [&](TObject* Sender, const Exception& E) {
        EXPECT_EQ(Sender, &timer);
        errors.push_back(E.Message());
    };
    // Two intervals pass in one call: the second tick shows that the throw at 10 neither escaped
    // from Advance nor stopped the timer.
    clock.Clock.Advance(20);
    Application->OnException = nullptr;
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(errors, (std::vector<std::string>{"Zeitfehler", "Zeitfehler"}));
}

TEST(TimerTest, TheProcessClockTicksOnQtTimers) {
    TTimer timer(nullptr);
    timer.SetInterval(1);
    int ticks = 0;
    timer.OnTimer = [&](TObject*) { ++ticks; };
    // Without a manual clock real time has to pass, so messages are pumped until the first tick. A
    // timer that never fired would hang here rather than fail.
    while (ticks == 0)
        Application->HandleMessage();
    EXPECT_GE(ticks, 1);
}

// The form has no border, so a child's coordinates are also the pixel coordinates of the grabbed
// image. Shapes created with the form as owner are freed with it.
class PaintTest : public ::testing::Test {
protected:
    void SetUp() override {
        Form = std::make_unique<TForm>(nullptr);
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(0, 0, 100, 80);
        Form->SetColor(clWhite);
    }
    QImage Grab() {
        guitest::ShowAndActivate(Form.get());
        return Form->Widget()->grab().toImage();
    }
    // Masks out the alpha byte so that pixels compare as plain 0xRRGGBB.
    static QRgb At(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }
    std::unique_ptr<TForm> Form;
};

TEST_F(PaintTest, AShapeDrawsItsPenInsideAndItsBrushWithin) {
    auto* shape = new TShape(Form.get());
    shape->SetParent(Form.get());
    // The bounds cover x 10 to 29 and y 10 to 19. The pen lies on the outermost pixels inside
    // them, so 30 and 9 already show the white form.
    shape->SetBounds(10, 10, 20, 10);
    shape->Brush()->SetColor(clRed);
    QImage image = Grab();
    EXPECT_EQ(At(image, 10, 10), 0x000000u);
    EXPECT_EQ(At(image, 29, 19), 0x000000u);
    EXPECT_EQ(At(image, 15, 15), 0xFF0000u);
    EXPECT_EQ(At(image, 30, 15), 0xFFFFFFu);
    EXPECT_EQ(At(image, 9, 10), 0xFFFFFFu);
}

TEST_F(PaintTest, ACircleIsCentredInTheShape) {
    auto* shape = new TShape(Form.get());
    shape->SetParent(Form.get());
    shape->SetBounds(0, 0, 60, 20);
    shape->SetShape(stCircle);
    shape->Pen()->SetColor(clBlue);
    QImage image = Grab();
    // A 20-pixel circle from x 20 to 40: its leftmost pen pixel on the middle row.
    EXPECT_EQ(At(image, 20, 10), 0x0000FFu);
    // This point lies within the shape's bounds but left of the circle, where the form must show
    // through.
    EXPECT_EQ(At(image, 10, 10), 0xFFFFFFu);
}

TEST_F(PaintTest, TheFormsColorFillsItsBackgroundAndAGraphicChildPaintsAboveIt) {
    Form->SetColor(clLime);
    auto* shape = new TShape(Form.get());
    shape->SetParent(Form.get());
    shape->SetBounds(50, 50, 10, 10);
    shape->Pen()->SetStyle(psClear);
    shape->Brush()->SetColor(clBlue);
    QImage image = Grab();
    EXPECT_EQ(At(image, 5, 5), 0x00FF00u);
    EXPECT_EQ(At(image, 55, 55), 0x0000FFu);
}

// Centring halves the spare room: (100 - 20) / 2 = 40 and (50 - 10) / 2 = 20. Stretched in
// proportion, 40 x 10 grows by 2.5 to 100 x 25 and its top is 25 / 2, rounded down to 12.
// Proportional without stretch only shrinks: 200 x 50 is halved, while 20 x 10 keeps its size.
TEST(ImageTest, DestRectPlacesThePictureAsAskedFor) {
    struct Case {
        bool Stretch;
        bool Proportional;
        bool Center;
        int32_t PictureW;
        int32_t PictureH;
        TRect Expected;
    };
    // In a 100 x 50 image.
    for (Case c :
         {Case{false, false, false, 20, 10, Rect(0, 0, 20, 10)}, Case{false, false, true, 20, 10, Rect(40, 20, 60, 30)},
          Case{true, false, false, 20, 10, Rect(0, 0, 100, 50)}, Case{true, true, false, 20, 20, Rect(0, 0, 50, 50)},
          Case{true, true, true, 40, 10, Rect(0, 12, 100, 37)}, Case{false, true, false, 200, 50, Rect(0, 0, 100, 25)},
          Case{false, true, false, 20, 10, Rect(0, 0, 20, 10)}}) {
        TImage image(nullptr);
        image.SetBounds(0, 0, 100, 50);
        TBitmap bitmap;
        bitmap.SetSize(c.PictureW, c.PictureH);
        image.Picture()->SetGraphic(&bitmap);
        image.SetStretch(c.Stretch);
        image.SetProportional(c.Proportional);
        image.SetCenter(c.Center);
        EXPECT_EQ(image.DestRect(), c.Expected) << c.PictureW << "x" << c.PictureH;
    }
}

TEST(ImageTest, AutoSizeTakesThePicturesSizeAndAFullOpaquePictureMakesTheImageOpaque) {
    TImage image(nullptr);
    image.SetAutoSize(true);
    EXPECT_FALSE(image.ControlStyle().Contains(csOpaque));
    TBitmap bitmap;
    bitmap.SetSize(32, 24);
    image.Picture()->SetGraphic(&bitmap);
    EXPECT_EQ(image.Width(), 32);
    EXPECT_EQ(image.Height(), 24);
    EXPECT_TRUE(image.ControlStyle().Contains(csOpaque));
    // Transparency is handed on to the graphic and takes csOpaque away again, although the picture
    // still fills the image.
    image.SetTransparent(true);
    EXPECT_TRUE(image.Picture()->Graphic()->Transparent());
    EXPECT_FALSE(image.ControlStyle().Contains(csOpaque));
}

TEST(ImageTest, TheCanvasOfAnEmptyImageIsANewBitmapOfItsSize) {
    TImage image(nullptr);
    image.SetBounds(0, 0, 30, 20);
    // Asking for the canvas is what creates the bitmap, so the drawing ends up in the picture and
    // can be read back through it.
    image.Canvas()->Brush()->SetColor(clRed);
    image.Canvas()->FillRect(Rect(0, 0, 30, 20));
    ASSERT_NE(dynamic_cast<TBitmap*>(image.Picture()->Graphic()), nullptr);
    EXPECT_EQ(image.Picture()->Width(), 30);
    EXPECT_EQ(image.Picture()->Bitmap()->Canvas()->Pixels(5, 5), clRed);
    TIcon icon;
    image.Picture()->SetGraphic(&icon);
    // An icon offers no canvas to draw on, and the image raises instead of replacing it with a
    // bitmap.
    EXPECT_THROW(image.Canvas(), EInvalidOperation);
}

} // namespace
