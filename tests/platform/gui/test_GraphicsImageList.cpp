/*
 * Checks an image list of 4 x 4 cells by adding small drawn strips and reading pixels back, either
 * from the stored images or from a canvas the list has drawn on. Strip builds the input, and the
 * fixture gives each test a fresh, empty list. Stored images are read as QRgb, with red in the
 * high byte, while canvas pixels are TColor, with red in the low byte, so the same colour has
 * different numbers in the two kinds of check. The later tests cover editing by index, change
 * links and the export to bitmap and icon.
 */
#include "platform/vcl/ImgList.h"
#include "platform/win/SysInfo.h"

#include <gtest/gtest.h>

#include <memory>

using namespace vcl;

namespace {

// A strip of cells of 4 x 4, each filled with its colour and a fuchsia corner.
std::unique_ptr<TBitmap> Strip(std::initializer_list<TColor> colors) {
    auto b = std::make_unique<TBitmap>();
    b->SetSize(int(colors.size()) * 4, 4);
    int i = 0;
    for (TColor c : colors) {
        b->Canvas()->Brush()->SetColor(c);
        // Right and bottom are exclusive: cell 1 covers x from 4 to 7.
        b->Canvas()->FillRect(TRect{i * 4, 0, i * 4 + 4, 4});
        // The marked pixel is the bottom-left one of the cell, which the tests read as pixel (0,
        // 3) of an image.
        b->Canvas()->SetPixels(i * 4, 3, clFuchsia);
        ++i;
    }
    return b;
}

class ImageListTest : public testing::Test {
protected:
    TCustomImageList FList{nullptr, 4, 4};
};

TEST_F(ImageListTest, AddCutsTheStripIntoCells) {
    auto strip = Strip({clRed, clBlue, clLime});
    // The result is the index of the first new image: 0 for the empty list, then 3 after three
    // cells.
    EXPECT_EQ(FList.AddMasked(strip.get(), clFuchsia), 0);
    EXPECT_EQ(FList.Count(), 3);
    EXPECT_EQ(FList.AddMasked(strip.get(), clNone), 3);
    EXPECT_EQ(FList.Count(), 6);
    EXPECT_EQ(qAlpha(FList.ImageAt(1).pixel(0, 3)), 0);   // masked
    EXPECT_EQ(qAlpha(FList.ImageAt(4).pixel(0, 3)), 255); // clNone masks nothing
    // Blue is 0x0000FF here because this is a QRgb; the mask removes the alpha byte.
    EXPECT_EQ(FList.ImageAt(1).pixel(1, 1) & 0xFFFFFF, 0x0000FFu);
}

TEST_F(ImageListTest, DefaultMaskColourIsTheBitmapsTransparentColour) {
    auto strip = Strip({clRed});
    // The bottom-left pixel is fuchsia: the automatic transparent colour.
    FList.AddMasked(strip.get(), clDefault);
    EXPECT_EQ(qAlpha(FList.ImageAt(0).pixel(0, 3)), 0);
    // The neighbour in the same row is red and must stay opaque.
    EXPECT_EQ(qAlpha(FList.ImageAt(0).pixel(1, 3)), 255);
}

TEST_F(ImageListTest, DrawLeavesMaskedPixelsOrFillsThemWithTheBackground) {
    auto strip = Strip({clRed});
    FList.AddMasked(strip.get(), clFuchsia);
    TImageCanvas canvas(8, 8, clWhite);
    FList.Draw(&canvas, 2, 2, 0);
    // The image covers 2 to 5 in both directions. Canvas pixel (3, 3) is image pixel (1, 1), (2,
    // 5) is the masked corner (0, 3), and (6, 6) lies just outside.
    EXPECT_EQ(canvas.Pixels(3, 3), clRed);
    EXPECT_EQ(canvas.Pixels(2, 5), clWhite);
    EXPECT_EQ(canvas.Pixels(6, 6), clWhite);
    FList.SetBkColor(clBlue);
    FList.Draw(&canvas, 2, 2, 0);
    EXPECT_EQ(canvas.Pixels(2, 5), clBlue);
    FList.Draw(&canvas, 2, 2, 0, dsTransparent, itImage);
    EXPECT_EQ(canvas.Pixels(3, 3), clRed);
    // An index outside the list draws nothing.
    TImageCanvas blank(8, 8, clWhite);
    FList.Draw(&blank, 0, 0, 5);
    FList.Draw(&blank, 0, 0, -1);
    EXPECT_EQ(blank.Pixels(1, 1), clWhite);
}

TEST_F(ImageListTest, MaskImageTypeDrawsTheMask) {
    auto strip = Strip({clRed});
    FList.AddMasked(strip.get(), clFuchsia);
    TImageCanvas canvas(4, 4, clRed);
    FList.Draw(&canvas, 0, 0, 0, dsNormal, itMask);
    // Black stands for opaque and white for transparent. The canvas starts red, so both results
    // prove that something was painted.
    EXPECT_EQ(canvas.Pixels(1, 1), clBlack);
    EXPECT_EQ(canvas.Pixels(0, 3), clWhite);
}

TEST_F(ImageListTest, DisabledImagesAreEmbossedInTheSystemColours) {
    win::SetVisualStyles(true);
    auto b = std::make_unique<TBitmap>();
    b->SetSize(4, 4); // white
    b->Canvas()->SetPixels(1, 1, clBlack);
    FList.Add(b.get(), nullptr);
    TImageCanvas canvas(6, 6, clLime);
    // The last argument, false, asks for the disabled look. The black pixel is drawn in the shadow
    // colour at its own place and in the highlight colour one pixel further right and down.
    FList.Draw(&canvas, 0, 0, 0, false);
    EXPECT_EQ(canvas.Pixels(1, 1), TColor(ColorToRGB(clBtnShadow)));
    EXPECT_EQ(canvas.Pixels(2, 2), TColor(ColorToRGB(clBtnHighlight)));
    // White counts as background: nothing is drawn there.
    EXPECT_EQ(canvas.Pixels(3, 0), clLime);
    win::ResetVisualStyles();
}

TEST_F(ImageListTest, BlendingMixesTheBlendColour) {
    auto strip = Strip({clBlack});
    FList.AddMasked(strip.get(), clFuchsia);
    FList.SetBlendColor(clWhite);
    TImageCanvas canvas(4, 4, clRed);
    FList.Draw(&canvas, 0, 0, 0, dsSelected, itImage);
    // Selection mixes image and blend colour half and half: (0 + 255) / 2 is 127.5, rounded to
    // 128. Focus below takes a quarter of the blend colour, 63.75, rounded to 64.
    EXPECT_EQ(canvas.Pixels(1, 1), TColor(win::RGB(128, 128, 128)));
    FList.Draw(&canvas, 0, 0, 0, dsFocus, itImage);
    EXPECT_EQ(canvas.Pixels(1, 1), TColor(win::RGB(64, 64, 64)));
}

TEST_F(ImageListTest, ReplaceDeleteMoveAndIndexErrors) {
    auto strip = Strip({clRed, clBlue, clLime});
    FList.AddMasked(strip.get(), clFuchsia);
    auto one = Strip({clYellow});
    // The order goes from red, blue, lime to red, yellow, lime; the move makes it yellow, lime,
    // red, and the deletion leaves lime, red.
    FList.ReplaceMasked(1, one.get(), clFuchsia);
    EXPECT_EQ(FList.ImageAt(1).pixel(1, 1) & 0xFFFFFF, 0xFFFF00u);
    FList.Move(0, 2);
    EXPECT_EQ(FList.ImageAt(2).pixel(1, 1) & 0xFFFFFF, 0xFF0000u);
    FList.Delete(0);
    EXPECT_EQ(FList.Count(), 2);
    // With two images the valid indexes are 0 and 1.
    EXPECT_THROW(FList.Delete(2), EInvalidGraphicOperation);
    EXPECT_THROW(FList.Replace(-1, one.get(), nullptr), EInvalidGraphicOperation);
    // An insertion may name the index equal to the count, which appends.
    FList.Insert(2, one.get(), nullptr);
    EXPECT_EQ(FList.Count(), 3);
    FList.Clear();
    EXPECT_EQ(FList.Count(), 0);
}

TEST_F(ImageListTest, MaskBitmapWhitePixelsAreTransparent) {
    auto image = Strip({clRed});
    TBitmap mask;
    mask.SetSize(4, 4);
    mask.Canvas()->Brush()->SetColor(clBlack);
    // Only the left two columns turn black; the rest keeps the white of a new bitmap and so
    // becomes transparent.
    mask.Canvas()->FillRect(TRect{0, 0, 2, 4});
    FList.Add(image.get(), &mask);
    EXPECT_EQ(qAlpha(FList.ImageAt(0).pixel(0, 0)), 255);
    EXPECT_EQ(qAlpha(FList.ImageAt(0).pixel(3, 0)), 0);
    // Without masking the mask bitmap is ignored for new images, while the image already in the
    // list keeps its place at index 0.
    FList.SetMasked(false);
    FList.Add(image.get(), &mask);
    EXPECT_EQ(qAlpha(FList.ImageAt(1).pixel(3, 0)), 255);
}

TEST_F(ImageListTest, ChangeLinksHearOfChangesAndLetGoBothWays) {
    int heard = 0;
    {
        TChangeLink link;
        link.OnChange = [&](TObject* sender) {
            EXPECT_EQ(sender, &FList);
            ++heard;
        };
        FList.RegisterChanges(&link);
        EXPECT_EQ(link.Sender(), &FList);
        auto strip = Strip({clRed});
        FList.AddMasked(strip.get(), clFuchsia);
        EXPECT_EQ(heard, 1);
        FList.BeginUpdate();
        FList.Clear();
        FList.SetBkColor(clRed);
        // Changes inside an update are held back; the two of them arrive as one call when the
        // update ends.
        EXPECT_EQ(heard, 1);
        FList.EndUpdate();
        EXPECT_EQ(heard, 2);
    } // the link goes first and unregisters itself
    FList.SetBkColor(clBlue);
    // A list that still held the destroyed link would call into freed memory here.
    EXPECT_EQ(heard, 2);

    auto link = std::make_unique<TChangeLink>();
    {
        TCustomImageList list(nullptr, 8, 8);
        list.RegisterChanges(link.get());
    } // the list goes first
    // The list clears the link's pointer to it, so the link can be destroyed later without
    // reaching for a dead list.
    EXPECT_EQ(link->Sender(), nullptr);
}

TEST_F(ImageListTest, NewSizeEmptiesTheList) {
    auto strip = Strip({clRed});
    FList.AddMasked(strip.get(), clFuchsia);
    // Images of 4 x 4 do not fit cells of 16 x 16, so the old ones are dropped.
    FList.SetSize(16, 16);
    EXPECT_EQ(FList.Count(), 0);
    EXPECT_EQ(FList.Width(), 16);
}

TEST_F(ImageListTest, GetBitmapAndIcon) {
    auto strip = Strip({clRed});
    FList.AddMasked(strip.get(), clFuchsia);
    TBitmap b;
    FList.GetBitmap(0, &b);
    EXPECT_EQ(b.Width(), 4);
    EXPECT_EQ(b.Canvas()->Pixels(1, 1), clRed);
    // The bitmap shows the masked pixel as white, while the icon below keeps it transparent.
    EXPECT_EQ(b.Canvas()->Pixels(0, 3), clWhite);
    TIcon icon;
    FList.GetIcon(0, &icon);
    EXPECT_EQ(icon.Width(), 4);
    EXPECT_EQ(qAlpha(icon.Image().pixel(0, 3)), 0);
}

} // namespace
