/*
 * Tests the canvas on three kinds of target: a recorder that keeps each GDI call with the state it
 * ran under, a plain DC, and an image. The recorder shows that changes to font, pen and brush
 * reach the next call, since those objects are set on the canvas and applied to the DC when it
 * draws. The image canvas shows the resulting pixels for fills, copies and drawn bitmaps. The
 * plain DC shows what happens without a handle, and what is left selected once the canvas is gone.
 */
#include "platform/vcl/Graphics.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vcl;

namespace {

// A QRgb has red in its high byte and a COLORREF in its low one, so comparing them directly would
// swap red and blue: pure red is 0xFF0000 in the first and 0x0000FF in the second.
win::COLORREF px(const QImage& image, int x, int y) {
    const QRgb c = image.pixel(x, y);
    return win::RGB(win::BYTE(qRed(c)), win::BYTE(qGreen(c)), win::BYTE(qBlue(c)));
}

class RecordingCanvasTest : public testing::Test {
protected:
    win::FixedAdvanceMeasurer FMeasurer{6, 13, 10};
    TRecordingCanvas FCanvas{&FMeasurer};
    // Needs at least one recorded call, since back() on an empty list is undefined.
    const win::GdiCall& Last() { return FCanvas.Calls().back(); }
};

TEST_F(RecordingCanvasTest, BrushDecidesBackgroundColourAndMode) {
    FCanvas.Brush()->SetColor(clBtnFace);
    FCanvas.TextOut(1, 2, "abc");
    EXPECT_EQ(Last().Name, "ExtTextOut");
    EXPECT_EQ(Last().BkMode, win::OPAQUE);
    EXPECT_EQ(Last().BkColor, ColorToRGB(clBtnFace));
    FCanvas.Brush()->SetStyle(bsClear);
    FCanvas.TextOut(1, 2, "abc");
    EXPECT_EQ(Last().BkMode, win::TRANSPARENT);
}

TEST_F(RecordingCanvasTest, FontChangesReachTheNextCall) {
    FCanvas.Font()->SetName("Tahoma");
    FCanvas.Font()->SetColor(clRed);
    FCanvas.TextOut(0, 0, "x");
    EXPECT_STREQ(Last().Font.lfFaceName, "Tahoma");
    EXPECT_EQ(Last().TextColor, ColorToRGB(clRed));
    FCanvas.Font()->SetStyle(TFontStyles{fsBold});
    FCanvas.Font()->SetColor(clBtnText);
    FCanvas.TextOut(0, 0, "x");
    EXPECT_EQ(Last().Font.lfWeight, win::FW_BOLD);
    EXPECT_EQ(Last().TextColor, ColorToRGB(clBtnText));
    // What the handle's user draws runs under the canvas's state too.
    FCanvas.Font()->SetHeight(-20);
    win::RECT r{0, 0, 100, 0};
    // Goes to the DC directly, past the canvas's own drawing methods, so the new font must already
    // be in effect when Handle() returns.
    win::DrawTextA(FCanvas.Handle(), "abc", -1, &r, win::DT_CALCRECT);
    win::TEXTMETRICA tm;
    win::GetTextMetricsA(FCanvas.Handle(), &tm);
    EXPECT_EQ(FCanvas.Calls().back().Font.lfHeight, -20);
}

TEST_F(RecordingCanvasTest, TextOutMovesThePenToTheTextsEnd) {
    FCanvas.TextOut(10, 5, "abcd");
    // Four characters of 6 pixels move the pen from 10 to 34; y stays at the top of the text.
    EXPECT_EQ(FCanvas.PenPos(), (TPoint{34, 5}));
    EXPECT_EQ(FCanvas.TextWidth("abcd"), 24);
    EXPECT_EQ(FCanvas.TextHeight("abcd"), 13);
    // An empty text has no width but still the height of a line.
    EXPECT_EQ(FCanvas.TextExtent(""), (TSize{0, 13}));
}

TEST_F(RecordingCanvasTest, TextRectClipsAndFillsUnlessTheBrushIsClear) {
    FCanvas.TextRect(TRect{0, 0, 10, 10}, 2, 3, "abc");
    EXPECT_EQ(Last().Flags, win::ETO_CLIPPED | win::ETO_OPAQUE);
    EXPECT_EQ(Last().Rect, (TRect{0, 0, 10, 10}));
    FCanvas.Brush()->SetStyle(bsClear);
    FCanvas.TextRect(TRect{0, 0, 10, 10}, 2, 3, "abc");
    EXPECT_EQ(Last().Flags, win::ETO_CLIPPED);
}

TEST_F(RecordingCanvasTest, FiguresRecordPenAndBrush) {
    FCanvas.Pen()->SetColor(clBlue);
    FCanvas.Pen()->SetWidth(2);
    FCanvas.Brush()->SetColor(clYellow);
    FCanvas.Rectangle(1, 2, 3, 4);
    EXPECT_EQ(Last().Name, "Rectangle");
    EXPECT_EQ(Last().Pen.lopnColor, ColorToRGB(clBlue));
    EXPECT_EQ(Last().Pen.lopnWidth.X, 2);
    EXPECT_EQ(Last().Brush.lbColor, ColorToRGB(clYellow));
    const TPoint pts[] = {{0, 0}, {5, 0}, {5, 5}};
    FCanvas.Polyline(pts);
    // The three points are recorded as given; a polyline is not closed back to its start.
    EXPECT_EQ(Last().Points.size(), 3u);
    FCanvas.FillRect(TRect{0, 0, 2, 2});
    EXPECT_EQ(Last().Brush.lbColor, ColorToRGB(clYellow));
}

TEST_F(RecordingCanvasTest, ChangeEventsSurroundEveryDrawingCall) {
    std::vector<std::string> log;
    FCanvas.OnChanging = [&](TObject*) { log.push_back("changing"); };
    FCanvas.OnChange = [&](TObject*) { log.push_back("changed"); };
    FCanvas.FillRect(TRect{0, 0, 1, 1});
    // Exact equality also rules out a second pair of events for one call.
    EXPECT_EQ(log, (std::vector<std::string>{"changing", "changed"}));
}

TEST(CanvasTest, WithoutADCTheCanvasRefusesToDraw) {
    TCanvas canvas;
    EXPECT_FALSE(canvas.HandleAllocated());
    EXPECT_THROW(canvas.FillRect(TRect{0, 0, 1, 1}), EInvalidGraphicOperation);
}

TEST(CanvasTest, ADCOutlivingTheCanvasHoldsNoObjectOfIt) {
    QImage image(4, 4, QImage::Format_RGB32);
    win::HDC dc = win::CreateImageDC(&image);
    {
        TCanvas canvas;
        canvas.SetHandle(dc);
        // The new font, pen and brush matter only once they are selected into the DC, which the
        // two drawing calls below bring about. The empty text is there for the font alone.
        canvas.Font()->SetHeight(-30);
        canvas.Pen()->SetColor(clRed);
        canvas.Brush()->SetColor(clBlue);
        canvas.Rectangle(0, 0, 2, 2);
        canvas.TextOut(0, 0, "");
    }
    // The canvas's font, pen and brush are gone; the DC must not point at them.
    win::TEXTMETRICA tm;
    EXPECT_TRUE(win::GetTextMetricsA(dc, &tm));
    // The stock pen and brush are what a new DC starts with, so the canvas has to put them back
    // before its own objects go.
    EXPECT_EQ(win::GetCurrentObject(dc, win::OBJ_PEN), win::GetStockObject(win::BLACK_PEN));
    EXPECT_EQ(win::GetCurrentObject(dc, win::OBJ_BRUSH), win::GetStockObject(win::WHITE_BRUSH));
    win::DeleteDC(dc);
}

TEST(ImageCanvasTest, PixelsFillsAndCopies) {
    TImageCanvas canvas(10, 10, clWhite);
    canvas.Brush()->SetColor(clRed);
    // Right and bottom are not part of the rectangle: it covers 0 to 4, so (4, 4) is red and (5,
    // 5) still white.
    canvas.FillRect(TRect{0, 0, 5, 5});
    EXPECT_EQ(canvas.Pixels(4, 4), clRed);
    EXPECT_EQ(canvas.Pixels(5, 5), clWhite);
    canvas.SetPixels(9, 9, clBlue);
    EXPECT_EQ(px(canvas.Image(), 9, 9), win::COLORREF(clBlue));
    EXPECT_EQ(canvas.ClipRect(), (TRect{0, 0, 10, 10}));

    TImageCanvas copy(10, 10, clBlack);
    copy.CopyRect(TRect{0, 0, 10, 10}, &canvas, TRect{0, 0, 10, 10});
    EXPECT_EQ(px(copy.Image(), 0, 0), win::COLORREF(clRed));
    EXPECT_EQ(px(copy.Image(), 9, 9), win::COLORREF(clBlue));
    // A copy mode other than SRCCOPY combines.
    TImageCanvas inverted(10, 10, clWhite);
    inverted.SetCopyMode(cmSrcInvert);
    inverted.CopyRect(TRect{0, 0, 10, 10}, &canvas, TRect{0, 0, 10, 10});
    // As COLORREF values, 0xFFFFFF xor 0x0000FF is 0xFFFF00, which is cyan.
    EXPECT_EQ(px(inverted.Image(), 0, 0), 0xFFFF00u); // white xor red
}

TEST(ImageCanvasTest, DrawAndStretchDrawAGraphic) {
    TBitmap bitmap;
    bitmap.SetSize(2, 2);
    bitmap.Canvas()->SetPixels(0, 0, clRed);
    TImageCanvas canvas(6, 6, clWhite);
    // The 2 by 2 bitmap covers (1, 1) to (2, 2), with its red pixel at (1, 1).
    canvas.Draw(1, 1, &bitmap);
    EXPECT_EQ(canvas.Pixels(1, 1), clRed);
    EXPECT_EQ(canvas.Pixels(2, 2), clWhite);
    EXPECT_EQ(canvas.Pixels(3, 3), clWhite);
    // Each bitmap pixel becomes a 3 by 3 block, so red fills 0 to 2 in both directions and (3, 3)
    // belongs to the next, white pixel.
    canvas.StretchDraw(TRect{0, 0, 6, 6}, &bitmap);
    EXPECT_EQ(canvas.Pixels(2, 2), clRed);
    EXPECT_EQ(canvas.Pixels(3, 3), clWhite);
    // Nothing and empty graphics draw nothing.
    canvas.Draw(0, 0, nullptr);
    TBitmap empty;
    canvas.Draw(0, 0, &empty);
}

TEST(ImageCanvasTest, TransparentBitmapLeavesItsTransparentColourOut) {
    TBitmap bitmap;
    bitmap.SetSize(3, 1);
    bitmap.Canvas()->SetPixels(0, 0, clRed);
    bitmap.Canvas()->SetPixels(2, 0, clFuchsia); // bottom left is red: the automatic colour
    bitmap.SetTransparent(true);
    // Blue occurs nowhere in the bitmap, so a blue pixel after drawing is one that was left out.
    TImageCanvas canvas(3, 1, clBlue);
    canvas.Draw(0, 0, &bitmap);
    EXPECT_EQ(canvas.Pixels(0, 0), clBlue);
    EXPECT_EQ(canvas.Pixels(1, 0), clWhite);
    EXPECT_EQ(canvas.Pixels(2, 0), clFuchsia);
    // Fixing the colour to fuchsia ends the automatic choice, so the red pixel skipped before is
    // now drawn.
    bitmap.SetTransparentColor(clFuchsia);
    canvas.Draw(0, 0, &bitmap);
    EXPECT_EQ(canvas.Pixels(0, 0), clRed);
    EXPECT_EQ(canvas.Pixels(2, 0), clFuchsia); // the first drawing's pixel, not drawn over
}

} // namespace
