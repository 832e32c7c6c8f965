// The screen DC as a copy source: a screen-sized picture of this program's visible
// windows at their places, on black.
#include "tests/fixtures/gui/GuiHarness.h"

#include "platform/vcl/Forms.h"
#include "platform/win/Gdi.h"
#include "platform/win/SysInfo.h"

#include <gtest/gtest.h>

#include <memory>

using namespace vcl;

namespace {

constexpr win::COLORREF kBlack = win::RGB(0, 0, 0);

// A screen-sized memory bitmap with the screen copied into it.
class ScreenCopy {
public:
    // The picture is taken once, at construction, so windows have to be shown and their events
    // processed before the object is created. Later changes on the screen do not reach it.
    ScreenCopy() {
        win::HDC screen = win::GetDC(0);
        FWidth = win::GetDeviceCaps(screen, win::HORZRES);
        FHeight = win::GetDeviceCaps(screen, win::VERTRES);
        FDC = win::CreateCompatibleDC(screen);
        // The bitmap is made compatible with the screen, not with FDC: a fresh memory DC holds a
        // monochrome bitmap, and one compatible with it would lose the colours.
        FBitmap = win::CreateCompatibleBitmap(screen, FWidth, FHeight);
        FOld = win::SelectObject(FDC, FBitmap);
        FCopied = win::BitBlt(FDC, 0, 0, FWidth, FHeight, screen, 0, 0, win::SRCCOPY);
        win::ReleaseDC(0, screen);
    }
    // The bitmap has to leave the DC before it can be deleted, hence the old one is selected back
    // first.
    ~ScreenCopy() {
        win::SelectObject(FDC, FOld);
        win::DeleteObject(FBitmap);
        win::DeleteDC(FDC);
    }
    bool Copied() const { return FCopied; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    // The copy starts at (0, 0) on both sides, so screen coordinates are bitmap coordinates.
    win::COLORREF At(const TPoint& P) const { return win::GetPixel(FDC, P.X, P.Y); }

private:
    int FWidth = 0, FHeight = 0;
    win::HDC FDC = nullptr;
    win::HBITMAP FBitmap = nullptr;
    win::HGDIOBJ FOld = nullptr;
    bool FCopied = false;
};

// Builds the form without showing it. No border means the client area fills the whole 120 by 80
// bounds, and poDesigned keeps Left and Top as given, so the tests can work out its pixels. It has
// no owner, so the unique_ptr alone frees it.
std::unique_ptr<TForm> coloredForm(TColor Color, int Left, int Top) {
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetPosition(poDesigned);
    form->SetColor(Color);
    form->SetBounds(Left, Top, 120, 80);
    return form;
}

TEST(ScreenCopyTest, ShowsTheProgramsVisibleWindowsAtTheirPlacesOnBlack) {
    auto red = coloredForm(clRed, 40, 30);
    auto blue = coloredForm(clBlue, 400, 300);
    auto hidden = coloredForm(clLime, 700, 500);
    red->Show();
    guitest::ShowAndActivate(blue.get());
    // Lets the pending show and paint events run, so that the windows have their contents when the
    // copy is taken.
    guitest::ProcessEvents();

    ScreenCopy copy;
    ASSERT_TRUE(copy.Copied());
    EXPECT_EQ(copy.Width(), 1024);
    EXPECT_EQ(copy.Height(), 768);
    const TPoint redOrigin = red->ClientOrigin(), blueOrigin = blue->ClientOrigin();
    // This point and the next lie 5 pixels inside opposite corners of the 120 by 80 form, which
    // shows that it is copied in full size and not just in part.
    EXPECT_EQ(copy.At(TPoint(redOrigin.X + 5, redOrigin.Y + 5)), win::RGB(255, 0, 0));
    EXPECT_EQ(copy.At(TPoint(redOrigin.X + 115, redOrigin.Y + 75)), win::RGB(255, 0, 0));
    EXPECT_EQ(copy.At(TPoint(blueOrigin.X + 60, blueOrigin.Y + 40)), win::RGB(0, 0, 255));
    // (705, 505) would be 5 pixels inside the lime form, which was placed at (700, 500) but never
    // shown.
    EXPECT_EQ(copy.At(TPoint(705, 505)), kBlack) << "a hidden window is no part of the screen";
    // 5 pixels past the right edge of the red form, well short of the blue one at 400.
    EXPECT_EQ(copy.At(TPoint(redOrigin.X + 125, redOrigin.Y + 5)), kBlack);
    EXPECT_EQ(copy.At(TPoint(1020, 5)), kBlack);
}

// The red form spans 100..219 by 100..179 and the blue one starts at (150, 120), so the point
// tested, about (160, 130), belongs to both. Only the stacking order decides its colour.
TEST(ScreenCopyTest, TheActiveWindowLiesOverTheOthers) {
    auto below = coloredForm(clRed, 100, 100);
    auto above = coloredForm(clBlue, 150, 120);
    below->Show();
    guitest::ShowAndActivate(above.get());
    guitest::ProcessEvents();

    ScreenCopy copy;
    const TPoint overlap = above->ClientOrigin();
    EXPECT_EQ(copy.At(TPoint(overlap.X + 10, overlap.Y + 10)), win::RGB(0, 0, 255));
}

TEST(ScreenCopyTest, DrawingOnTheScreenGoesNowhere) {
    auto form = coloredForm(clRed, 40, 30);
    guitest::ShowAndActivate(form.get());
    win::HDC screen = win::GetDC(0);
    win::RECT all{0, 0, 1024, 768};
    win::FillRect(screen, &all, static_cast<win::HBRUSH>(win::GetStockObject(win::WHITE_BRUSH)));
    win::ReleaseDC(0, screen);

    ScreenCopy copy;
    const TPoint origin = form->ClientOrigin();
    // The fill covered the whole screen in white. The form must still be red here, and the empty
    // spot at (1000, 700) still black.
    EXPECT_EQ(copy.At(TPoint(origin.X + 5, origin.Y + 5)), win::RGB(255, 0, 0));
    EXPECT_EQ(copy.At(TPoint(1000, 700)), kBlack);
}

} // namespace
