/*
 * Draws text into a white 200 by 200 image through an image DC and checks the bounding box of
 * whatever is no longer white. The fixture owns the image, the DC and the fonts; a test picks a
 * font with UseFont, sets alignment or background, draws, and measures with Drawn. The bounds are
 * compared with the reference point and with the extent GDI reports, never with exact glyph
 * shapes. Drawn looks at the whole image, so earlier output counts in later measurements.
 */
#include "platform/win/Gdi.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace win;

// Text pixels depend on the font; these tests only look at where the ink lies.
namespace {

struct Ink {
    // The box starts inside out, so the first ink pixel sets all four sides. Right and Bottom lie
    // one past the last ink pixel: a single pixel at (5, 7) gives 5, 7, 6, 8. Right stays -1 only
    // when no ink was found.
    int Left = 1 << 30, Top = 1 << 30, Right = -1, Bottom = -1;
    bool Empty() const { return Right < 0; }
};

// The mask drops the alpha byte, so only colour counts. Any pixel that is not pure white is ink,
// including the pale edge pixels of smoothed glyphs.
Ink inkOf(const QImage& image) {
    Ink ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) {
                ink.Left = std::min(ink.Left, x);
                ink.Top = std::min(ink.Top, y);
                ink.Right = std::max(ink.Right, x + 1);
                ink.Bottom = std::max(ink.Bottom, y + 1);
            }
    return ink;
}

class TextTest : public testing::Test {
protected:
    TextTest() : FImage(200, 200, QImage::Format_RGB32) {
        FImage.fill(Qt::white);
        FDC = CreateImageDC(&FImage);
        SetBkMode(FDC, TRANSPARENT);
    }
    // The DC goes first, so that no font is still selected when it is deleted.
    ~TextTest() override {
        DeleteDC(FDC);
        for (HFONT f : FFonts)
            DeleteObject(f);
    }
    // A negative height asks for the character height rather than the cell height, and the
    // escapement is in tenths of a degree. The font stays in FFonts because it must live as long
    // as the DC may have it selected.
    void UseFont(int height, int escapement = 0) {
        LOGFONTA lf;
        lf.lfHeight = height;
        lf.lfEscapement = escapement;
        std::strcpy(lf.lfFaceName, "DejaVu Sans");
        FFonts.push_back(CreateFontIndirectA(&lf));
        SelectObject(FDC, FFonts.back());
    }
    Ink Drawn() { return inkOf(*DCImage(FDC)); }

    QImage FImage;
    HDC FDC;
    std::vector<HFONT> FFonts;
};

TEST_F(TextTest, ReferencePointIsTheTopLeftOfTheCell) {
    UseFont(-20);
    SIZE size;
    GetTextExtentPoint32A(FDC, "WWW", &size);
    TextOutA(FDC, 50, 40, "WWW");
    const Ink ink = Drawn();
    ASSERT_FALSE(ink.Empty());
    EXPECT_GE(ink.Left, 50);
    EXPECT_GE(ink.Top, 40);
    EXPECT_LE(ink.Right, 50 + size.cx + 1);
    EXPECT_LE(ink.Bottom, 40 + size.cy);
}

TEST_F(TextTest, RightAlignedTextEndsAtTheReferencePoint) {
    UseFont(-20);
    SetTextAlign(FDC, TA_RIGHT | TA_BASELINE);
    TextOutA(FDC, 150, 100, "WWW");
    const Ink ink = Drawn();
    ASSERT_FALSE(ink.Empty());
    EXPECT_LE(ink.Right, 151);
    EXPECT_LT(ink.Left, 150);
    // Capitals stand on the baseline.
    EXPECT_LE(ink.Bottom, 101);
    EXPECT_LT(ink.Top, 100);
}

TEST_F(TextTest, UpdateCpStartsAtAndMovesTheCurrentPosition) {
    UseFont(-20);
    SIZE size;
    GetTextExtentPoint32A(FDC, "ab", &size);
    SetTextAlign(FDC, TA_UPDATECP);
    // With TA_UPDATECP the coordinates passed to TextOutA are ignored, so the text starts at (30,
    // 30) and not at the (0, 0) given below. Afterwards the position has moved right by the text's
    // width, with y unchanged.
    MoveToEx(FDC, 30, 30, nullptr);
    TextOutA(FDC, 0, 0, "ab");
    POINT pos;
    GetCurrentPositionEx(FDC, &pos);
    EXPECT_EQ(pos, (POINT{30 + size.cx, 30}));
    EXPECT_GE(Drawn().Left, 30);
}

TEST_F(TextTest, EscapementTurnsTheTextCounterClockwise) {
    UseFont(-20, 900);
    // Five wide letters make the text much longer than it is high, so the factor of two below
    // tells upright from level text.
    TextOutA(FDC, 60, 150, "WWWWW");
    const Ink ink = Drawn();
    ASSERT_FALSE(ink.Empty());
    // Turned by 90 degrees the text runs upwards from the reference point.
    EXPECT_GT(ink.Bottom - ink.Top, 2 * (ink.Right - ink.Left));
    EXPECT_LE(ink.Bottom, 151);
    EXPECT_GE(ink.Left, 59);
    EXPECT_LE(ink.Right, 60 + 26);
}

TEST_F(TextTest, OpaqueBackgroundFillsTheCell) {
    UseFont(-20);
    SetBkMode(FDC, OPAQUE);
    SetBkColor(FDC, RGB(0, 0, 255));
    SIZE size;
    GetTextExtentPoint32A(FDC, "ab", &size);
    TextOutA(FDC, 10, 10, "ab");
    const QImage* image = DCImage(FDC);
    // The cell's corners are background, not ink.
    EXPECT_EQ(image->pixel(10, 10) & 0xFFFFFF, 0x0000FFu);
    // The last pixel inside the cell is filled, while the column at 10 + size.cx, just past it, is
    // still white: the fill is exactly as wide as the reported extent.
    EXPECT_EQ(image->pixel(10 + size.cx - 1, 10 + size.cy - 1) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(image->pixel(10 + size.cx, 10) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(TextTest, ClippedTextStaysInItsRectangle) {
    UseFont(-20);
    const RECT r{10, 10, 30, 40};
    // Eight letters at this size are far wider than the 20 pixel rectangle, so the clip really has
    // something to cut off.
    ExtTextOutA(FDC, 10, 10, ETO_CLIPPED, &r, "WWWWWWWW", nullptr);
    const Ink ink = Drawn();
    ASSERT_FALSE(ink.Empty());
    EXPECT_LE(ink.Right, 30);
    // The clip does not outlast the call.
    TextOutA(FDC, 100, 100, "W");
    // The clipped text ended by column 30, so ink beyond 100 can only come from the second call.
    EXPECT_GT(Drawn().Right, 100);
}

TEST_F(TextTest, DrawTextUnderlinesThePrefixCharacter) {
    UseFont(-20);
    RECT withPrefix{10, 10, 190, 60}, without{10, 100, 190, 150};
    DrawTextA(FDC, "&W", -1, &withPrefix, DT_SINGLELINE);
    // Measured before the second text is drawn, since Drawn would otherwise take in both.
    const Ink a = Drawn();
    DrawTextA(FDC, "W", -1, &without, DT_SINGLELINE);
    // Cuts out the lower half so that the first text is not counted. Rows now start from 0 instead
    // of 100, which does not matter because only heights are compared.
    QImage lower = DCImage(FDC)->copy(0, 100, 200, 100);
    const Ink b = inkOf(lower);
    // The same glyph, plus a line below it.
    EXPECT_GT(a.Bottom - a.Top, b.Bottom - b.Top);
}

} // namespace
