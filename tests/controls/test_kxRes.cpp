/*
 * Checks the shared bitmaps that the check box, radio button and expand button painters draw from.
 * One table of strips drives the parameterized cases: each reaches its strip through an accessor
 * function and checks size, sharing, background colour and the difference between cells. The
 * remaining cases load a bitmap by name, reuse the work bitmap and read the font type image list.
 * The accessors hand out shared objects that live until FinalizeKxRes, so each case that loads one
 * releases it at its end, and a pointer obtained before that call must not be used after it.
 */
#include "controls/kxRes.h"

#include "controls/kxResPictures.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One row of the strip table. The cells are square, so Height is also the cell width, and Width
// must equal Height * 6 * Styles: 14 * 6 * 4 = 336.
struct StripCase {
    std::string Name;
    // A plain function pointer, so that one test body can call any of the accessors.
    TkxTaggedBmp* (*Accessor)();
    int Width;
    int Height;
    // Images per style (six states), styles in the strip.
    int Styles;
};

class ResourceStrips : public ::testing::TestWithParam<StripCase> {
protected:
    // Drops the cached strips, so that the next case loads its own. One case has already called
    // FinalizeKxRes by then, so a second call in a row must do no harm.
    void TearDown() override { FinalizeKxRes(); }
};

TEST_P(ResourceStrips, HaveTheirSizeAndCellsInTwentyFourBits) {
    const StripCase& c = GetParam();
    TkxTaggedBmp* strip = c.Accessor();
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->Width(), c.Width);
    EXPECT_EQ(strip->Height(), c.Height);
    EXPECT_EQ(strip->PixelFormat(), vcl::pf24bit);
    // Derives the number of styles from the pixels: 420 / (14 * 6) = 5 for the XP radio buttons,
    // 66 / (11 * 6) = 1 for an expand button.
    EXPECT_EQ(strip->Width() / (strip->Height() * 6), c.Styles);
}

TEST_P(ResourceStrips, AreLoadedOnceAndSharedUntilTheUnitEnds) {
    const StripCase& c = GetParam();
    TkxTaggedBmp* first = c.Accessor();
    EXPECT_EQ(c.Accessor(), first);
    FinalizeKxRes();
    // Loading must work again after the release. The new pointer is not compared with the first
    // one, because a new object may get the old address.
    TkxTaggedBmp* again = c.Accessor();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Width(), c.Width);
}

TEST_P(ResourceStrips, LeaveTheirBackgroundInTheColourAutomaticTransparencyFinds) {
    TkxTaggedBmp* strip = GetParam().Accessor();
    EXPECT_EQ(strip->TransparentMode(), vcl::tmAuto);
    // Automatic transparency takes its colour from the bottom left pixel of the bitmap, so the
    // artwork itself has to keep that pixel in the agreed colour.
    EXPECT_EQ(uint32_t(strip->TransparentColor()), kxResTransparentColor);
    // Every cell keeps some background, so that its mask takes the control's colour.
    const QImage& image = strip->Image();
    const int size = image.height();
    for (int cell = 0; cell < image.width() / size; ++cell) {
        // The bottom left pixel of the cell: in a strip 14 high, cell 23 is read at x = 322, y =
        // 13.
        const QRgb corner = image.pixel(cell * size, size - 1);
        // Rebuilding the pixel from its three channels sets alpha to opaque, so only the colour is
        // compared.
        EXPECT_EQ(qRgb(qRed(corner), qGreen(corner), qBlue(corner)), qRgb(0xFF, 0x00, 0xFF)) << "cell " << cell;
    }
}

TEST_P(ResourceStrips, ShowEveryStateOfAStyleDifferently) {
    const QImage& image = GetParam().Accessor()->Image();
    const int size = image.height();
    for (int style = 0; style < GetParam().Styles; ++style)
        for (int a = 0; a < 6; ++a)
            for (int b = a + 1; b < 6; ++b) {
                // Cells run style by style with six states each: state 2 of the second style
                // starts at (1 * 6 + 2) * 14 = 112. Starting b at a + 1 compares each pair once,
                // 15 pairs a style.
                const QImage first = image.copy((style * 6 + a) * size, 0, size, size);
                const QImage second = image.copy((style * 6 + b) * size, 0, size, size);
                EXPECT_NE(first, second) << "style " << style + 1 << ", states " << a << " and " << b;
            }
}

TEST_P(ResourceStrips, ShowTheStylesDifferently) {
    const QImage& image = GetParam().Accessor()->Image();
    const int size = image.height();
    // A strip with a single style has no pair to compare, so the loop body does not run for the
    // expand buttons.
    for (int a = 0; a < GetParam().Styles; ++a)
        for (int b = a + 1; b < GetParam().Styles; ++b) {
            // The checked images carry the style's mark.
            const QImage first = image.copy((a * 6 + 1) * size, 0, size, size);
            // Cell 1 of each style is compared, which for the second style starts at (1 * 6 + 1) *
            // 14 = 98.
            const QImage second = image.copy((b * 6 + 1) * size, 0, size, size);
            EXPECT_NE(first, second) << "styles " << a + 1 << " and " << b + 1;
        }
}

// The resource name becomes the suffix of the test name, so it must be unique here and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Strips, ResourceStrips,
                         ::testing::Values(StripCase{"KXCHECKBOXES", &GetBmpCbx, 336, 14, 4},
                                           StripCase{"KXCHECKBOXES_FLAT", &GetBmpCbx_FLAT, 336, 14, 4},
                                           StripCase{"KXCHECKBOXES_XP", &GetBmpCbx_XP, 336, 14, 4},
                                           StripCase{"KXCHECKBOXES_VISTA", &GetBmpCbx_Vista, 336, 14, 4},
                                           StripCase{"KXRADIOBUTTONS", &GetBmpRbt, 336, 14, 4},
                                           StripCase{"KXRADIOBUTTONS_FLAT", &GetBmpRbt_FLAT, 336, 14, 4},
                                           StripCase{"KXRADIOBUTTONS_XP", &GetBmpRbt_XP, 420, 14, 5},
                                           StripCase{"KXRADIOBUTTONS_VISTA", &GetBmpRbt_Vista, 336, 14, 4},
                                           StripCase{"KXEXPANDBUTTONS", &GetBmpExpbtn, 66, 11, 1},
                                           StripCase{"KXEXPANDBUTTONS_XP", &GetBmpExpbtn_XP, 66, 11, 1},
                                           StripCase{"KXEXPANDBUTTONS_VISTA", &GetBmpExpbtn_VISTA, 66, 11, 1},
                                           StripCase{"KXDLGEXPANDBTN", &GetBmpDlgExpbtn, 90, 15, 1}),
                         [](const ::testing::TestParamInfo<StripCase>& info) { return info.param.Name; });

TEST(PackageBitmaps, AreFoundByNameInAnyCase) {
    vcl::TBitmap bitmap;
    // The mixed case is deliberate: the table above spells the same resource in capitals, and the
    // size must be that of its row.
    LoadPackageBitmap(&bitmap, "kxRadioButtons_xp");
    EXPECT_EQ(bitmap.Width(), 420);
    EXPECT_EQ(bitmap.Height(), 14);
}

TEST(PackageBitmaps, AMissingResourceRaisesTheClassLibrarysResourceError) {
    vcl::TBitmap bitmap;
    EXPECT_THROW(LoadPackageBitmap(&bitmap, "KXNOSUCHBITMAP"), vcl::EResNotFound);
    // A failed load must leave the caller's bitmap as it was, here still empty.
    EXPECT_TRUE(bitmap.Empty());
}

TEST(WorkBitmap, IsOneBitmapForEveryPainterUntilTheUnitEnds) {
    TkxTaggedBmp* work = GetWorkBmp();
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(GetWorkBmp(), work);
    work->SetSize(120, 30);
    // The size set through the first pointer shows through a new call, which proves that no copy
    // is handed out.
    EXPECT_EQ(GetWorkBmp()->Width(), 120);
    FinalizeKxRes();
    // After the release the next call gives a fresh bitmap without the 120 x 30 size. That call
    // creates one again, hence the second release below.
    EXPECT_TRUE(GetWorkBmp()->Empty());
    FinalizeKxRes();
}

TEST(FontTypeImages, HoldTheTwoGlyphsMaskedByTheirBackground) {
    vcl::TCustomImageList* list = GetFontTypeImages();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(GetFontTypeImages(), list);
    EXPECT_EQ(list->Count(), 2);
    EXPECT_EQ(list->Width(), 13);
    EXPECT_EQ(list->Height(), 13);
    for (int i = 0; i < 2; ++i) {
        const QImage glyph = list->ImageAt(i);
        // Pixel (0, 12) is the bottom left corner of a 13 x 13 glyph and must be masked out.
        EXPECT_EQ(qAlpha(glyph.pixel(0, 12)), 0) << "glyph " << i;
        // 1 - i picks the other glyph, so two copies of the same picture would fail.
        EXPECT_NE(glyph, list->ImageAt(1 - i));
    }
    // There is no fixture to release the list, so the test does it itself.
    FinalizeKxRes();
}

} // namespace
