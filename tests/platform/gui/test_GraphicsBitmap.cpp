/*
 * Tests the bitmap class through its two views of the same pixels, the canvas and the raw scan
 * lines, which must agree whichever one was written. The tests cover resizing, pixel formats and
 * palettes, the transparent colour, masks, copies and change events. Bitmaps are also sent through
 * streams and the clipboard format and compared after loading. Bad input, such as a row out of
 * range, a cut stream or an impossible size, has to raise its particular exception.
 */
#include "platform/vcl/Graphics.h"

#include "tests/fixtures/CaseName.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include <cstring>
#include <string>

using namespace vcl;

namespace {

TEST(BitmapTest, NewPixelsAreWhiteAndOldOnesStay) {
    TBitmap b;
    EXPECT_TRUE(b.Empty());
    b.SetSize(2, 2);
    EXPECT_FALSE(b.Empty());
    EXPECT_EQ(b.Canvas()->Pixels(1, 1), clWhite);
    b.Canvas()->SetPixels(1, 1, clRed);
    // Growing keeps the old pixels at their coordinates; only columns 2 and 3 are new.
    b.SetWidth(4);
    EXPECT_EQ(b.Canvas()->Pixels(1, 1), clRed);
    EXPECT_EQ(b.Canvas()->Pixels(3, 1), clWhite);
    // With a canvas the new pixels take its brush colour.
    b.Canvas()->Brush()->SetColor(clBlue);
    b.SetHeight(3);
    EXPECT_EQ(b.Canvas()->Pixels(0, 2), clBlue);
    // One side of zero is enough to make the bitmap empty, even with a height of 3.
    b.SetSize(0, 3);
    EXPECT_TRUE(b.Empty());
    EXPECT_EQ(b.Width(), 0);
}

// One pixel format with the QImage layout it must be stored in. pfDevice and pf32bit share a
// layout, yet each must be reported back as itself.
struct FormatCase {
    TPixelFormat Format;
    int BytesForFourPixels; // at least this many bytes per row
    QImage::Format Layout;
};

// Indexed by the TPixelFormat value, so the order must follow the enum. Both parameterised suites
// take their test names from it.
constexpr const char* kFormatNames[] = {"Device", "1bit", "4bit", "8bit", "15bit", "16bit", "24bit", "32bit", "Custom"};

class PixelFormatTest : public testing::TestWithParam<FormatCase> {};

TEST_P(PixelFormatTest, ScanLinesHaveTheLayoutOfTheFormat) {
    TBitmap b;
    b.SetPixelFormat(GetParam().Format);
    b.SetSize(4, 2);
    EXPECT_EQ(b.PixelFormat(), GetParam().Format);
    EXPECT_EQ(b.Image().format(), GetParam().Layout);
    auto* row0 = static_cast<uint8_t*>(b.ScanLine(0));
    auto* row1 = static_cast<uint8_t*>(b.ScanLine(1));
    // The difference is also the row length in bytes, and being positive it shows that row 1 lies
    // after row 0 in memory. For pf1bit four pixels need one byte, but the alignment checked next
    // makes the row at least 4.
    EXPECT_GE(row1 - row0, GetParam().BytesForFourPixels);
    EXPECT_EQ((row1 - row0) % 4, 0); // rows are aligned to 32 bits
}

INSTANTIATE_TEST_SUITE_P(Formats, PixelFormatTest,
                         testing::Values(FormatCase{pf1bit, 1, QImage::Format_Mono},
                                         FormatCase{pf8bit, 4, QImage::Format_Indexed8},
                                         FormatCase{pf24bit, 12, QImage::Format_BGR888},
                                         FormatCase{pf32bit, 16, QImage::Format_RGB32},
                                         FormatCase{pfDevice, 16, QImage::Format_RGB32}),
                         [](const auto& info) {
                             using namespace testnames;
                             const auto& c = info.param;
                             return std::string(kFormatNames[c.Format]);
                         });

TEST(BitmapTest, TwentyFourBitScanLinesAreBlueGreenRed) {
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(2, 1);
    auto* row = static_cast<uint8_t*>(b.ScanLine(0));
    row[0] = 0x11; // blue
    row[1] = 0x22; // green
    row[2] = 0x33; // red
    EXPECT_EQ(b.Canvas()->Pixels(0, 0), TColor(win::RGB(0x33, 0x22, 0x11)));
    // Painting and scan lines see each other.
    b.Canvas()->SetPixels(1, 0, TColor(win::RGB(0xAA, 0xBB, 0xCC)));
    // The pointer is fetched again after drawing instead of reusing the old one. Pixel 1 starts at
    // byte 3, so its blue 0xCC is at 3 and its red 0xAA at 5.
    row = static_cast<uint8_t*>(b.ScanLine(0));
    EXPECT_EQ(row[3], 0xCC);
    EXPECT_EQ(row[5], 0xAA);
}

TEST(BitmapTest, SizeBeyondMemoryRaisesInsteadOfEmptying) {
    TBitmap b;
    b.SetSize(2, 2);
    // That is 40,000,000,000 pixels, or 160 GB at four bytes each. The failed call must leave the
    // old 2 by 2 bitmap in place.
    EXPECT_THROW(b.SetSize(200000, 200000), EOutOfMemory);
    EXPECT_EQ(b.Width(), 2);
}

TEST(BitmapTest, ScanLineOutsideTheBitmapRaises) {
    TBitmap b;
    b.SetSize(2, 2);
    // With a height of 2 the valid rows are 0 and 1, so 2 is the first one past the end. An empty
    // bitmap has no valid row at all.
    EXPECT_THROW(b.ScanLine(2), EInvalidGraphicOperation);
    EXPECT_THROW(b.ScanLine(-1), EInvalidGraphicOperation);
    TBitmap empty;
    EXPECT_THROW(empty.ScanLine(0), EInvalidGraphicOperation);
}

TEST(BitmapTest, MonochromeConversionKeepsBlackAndWhite) {
    TBitmap b;
    b.SetSize(2, 1);
    b.Canvas()->SetPixels(0, 0, clBlack);
    b.SetMonochrome(true);
    EXPECT_TRUE(b.Monochrome());
    EXPECT_EQ(b.Canvas()->Pixels(0, 0), clBlack);
    EXPECT_EQ(b.Canvas()->Pixels(1, 0), clWhite);
    // The leftmost pixel is the top bit, black is 0 and white is 1, so the byte starts with 01.
    // The mask 0xC0 keeps these two bits and ignores the unused six.
    EXPECT_EQ(static_cast<uint8_t*>(b.ScanLine(0))[0] & 0xC0, 0x40); // MSB first: 0, 1
}

TEST(BitmapTest, TransparentColourAutomaticAndFixed) {
    TBitmap b;
    b.SetSize(2, 2);
    // (0, 1) is the bottom left pixel of this 2 by 2 bitmap, the one the automatic mode takes its
    // colour from.
    b.Canvas()->SetPixels(0, 1, clLime);
    EXPECT_EQ(b.TransparentMode(), tmAuto);
    EXPECT_EQ(b.TransparentColor(), clLime);
    // Setting a colour also switches the mode to tmFixed; going back to tmAuto reads the pixel
    // again.
    b.SetTransparentColor(clRed);
    EXPECT_EQ(b.TransparentMode(), tmFixed);
    EXPECT_EQ(b.TransparentColor(), clRed);
    b.SetTransparentMode(tmAuto);
    EXPECT_EQ(b.TransparentColor(), clLime);
    // Fixing the mode keeps the colour that was automatic.
    b.SetTransparentMode(tmFixed);
    // In automatic mode this would turn the transparent colour blue. It stays lime because the
    // colour was stored when the mode became fixed.
    b.Canvas()->SetPixels(0, 1, clBlue);
    EXPECT_EQ(b.TransparentColor(), clLime);
    // A system colour is resolved to its RGB value when it is set, so what comes back is not
    // clBtnFace itself.
    b.SetTransparentColor(clBtnFace);
    EXPECT_EQ(b.TransparentColor(), TColor(ColorToRGB(clBtnFace)));
}

TEST(BitmapTest, MaskMarksTheTransparentColourWhite) {
    TBitmap b;
    b.SetSize(3, 1);
    b.Canvas()->SetPixels(1, 0, clRed);
    // Turns the bitmap itself into its mask: pixels of the given colour become white, and others,
    // like the red one, black.
    b.Mask(clWhite);
    EXPECT_TRUE(b.Monochrome());
    EXPECT_EQ(b.Canvas()->Pixels(0, 0), clWhite);
    EXPECT_EQ(b.Canvas()->Pixels(1, 0), clBlack);
}

TEST(BitmapTest, DrawingOnTheCanvasReportsAChange) {
    TBitmap b;
    b.SetSize(2, 2);
    int changes = 0;
    // Attached after SetSize, so that only the drawing is counted. One call must report exactly
    // one change.
    b.OnChange = [&](TObject*) { ++changes; };
    b.Canvas()->FillRect(TRect{0, 0, 1, 1});
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(b.Modified());
}

TEST(BitmapTest, AssignedCopiesAreIndependent) {
    TBitmap a;
    a.SetSize(2, 2);
    a.Canvas()->SetPixels(0, 0, clRed);
    a.SetTransparentColor(clRed);
    TBitmap b;
    b.Assign(&a);
    EXPECT_EQ(b.Width(), 2);
    EXPECT_EQ(b.TransparentColor(), clRed);
    EXPECT_EQ(b.Canvas()->Pixels(0, 0), clRed);
    b.Canvas()->SetPixels(0, 0, clBlue);
    // Writes through the second route, the raw memory of row 1. If the two bitmaps still shared
    // their pixels, the white at (0, 1) in a would lose one colour channel.
    static_cast<uint8_t*>(b.ScanLine(1))[0] = 0;
    EXPECT_EQ(a.Canvas()->Pixels(0, 0), clRed);
    EXPECT_EQ(a.Canvas()->Pixels(0, 1), clWhite);
    b.Assign(nullptr);
    EXPECT_TRUE(b.Empty());
    // Anything that is no graphic cannot be assigned.
    TFont font;
    EXPECT_THROW(b.Assign(&font), EConvertError);
}

struct RoundTripCase {
    TPixelFormat Format;
};

class BmpRoundTrip : public testing::TestWithParam<TPixelFormat> {};

TEST_P(BmpRoundTrip, KeepsFormatAndPixels) {
    TBitmap a;
    a.SetPixelFormat(GetParam());
    // A width of 5 forces padding at the end of the rows: 15 bytes become 16 at 24 bits. The black
    // pixels sit in opposite corners, so an image flipped in one direction would show white there.
    a.SetSize(5, 3);
    a.Canvas()->SetPixels(4, 2, clBlack);
    a.Canvas()->SetPixels(0, 0, clBlack);
    TMemoryStream stream;
    a.SaveToStream(&stream);
    // 54 bytes are the two headers of a BMP file, 14 and 40, so anything longer also carries data
    // after them.
    ASSERT_GT(stream.Size(), 54);
    EXPECT_EQ(std::string(static_cast<const char*>(static_cast<const void*>(stream.Memory())), 2), "BM");
    stream.SetPosition(0);
    TBitmap b;
    b.LoadFromStream(&stream);
    // A device bitmap is written with 24 bits and comes back as pf24bit. For that reason the
    // comparison at the end exempts pfDevice from Equals, though its pixels are still checked.
    EXPECT_EQ(b.PixelFormat(), GetParam() == pfDevice ? pf24bit : GetParam());
    EXPECT_EQ(b.Width(), 5);
    EXPECT_EQ(b.Height(), 3);
    EXPECT_EQ(b.Canvas()->Pixels(4, 2), clBlack);
    EXPECT_EQ(b.Canvas()->Pixels(0, 0), clBlack);
    EXPECT_EQ(b.Canvas()->Pixels(2, 1), clWhite);
    EXPECT_TRUE(a.Equals(&b) || GetParam() == pfDevice);
}

INSTANTIATE_TEST_SUITE_P(Formats, BmpRoundTrip, testing::Values(pf1bit, pf8bit, pf24bit, pfDevice),
                         [](const auto& info) {
                             using namespace testnames;
                             const auto& c = info.param;
                             return std::string(kFormatNames[c]);
                         });

TEST(BitmapStreamTest, ReadsOnlyTheBitmapOfALongerStream) {
    TBitmap a;
    a.SetSize(3, 3);
    TMemoryStream stream;
    a.SaveToStream(&stream);
    const int64_t size = stream.Size();
    stream.WriteBuffer("tail", 4);
    stream.SetPosition(0);
    TBitmap b;
    b.LoadFromStream(&stream);
    // Loading must stop at the end of the bitmap and not read to the end of the stream, so that
    // the four bytes of the tail remain for the next reader.
    EXPECT_EQ(stream.Position(), size);
    EXPECT_EQ(b.Width(), 3);
}

TEST(BitmapStreamTest, EmptyStreamGivesAnEmptyBitmapAndGarbageRaises) {
    TBitmap b;
    b.SetSize(2, 2);
    TMemoryStream empty;
    b.LoadFromStream(&empty);
    EXPECT_TRUE(b.Empty());
    TStringStream garbage("this is no bitmap at all, not even close");
    EXPECT_THROW(b.LoadFromStream(&garbage), EInvalidGraphic);
    // A header that claims more than there is.
    TBitmap a;
    a.SetSize(4, 4);
    TMemoryStream cut;
    a.SaveToStream(&cut);
    // 40 bytes end inside the 54 bytes of headers, although the signature at the start is still
    // intact.
    cut.SetSize(40);
    cut.SetPosition(0);
    EXPECT_THROW(b.LoadFromStream(&cut), EInvalidGraphic);
}

TEST(BitmapTest, MissingResourceRaisesResNotFound) {
    TBitmap b;
    try {
        b.LoadFromResourceName(0, "KXNOSUCHBITMAP");
        // Reached only if nothing was raised. The message is compared in full, so it must also
        // name the missing resource.
        FAIL();
    } catch (const EResNotFound& e) {
        EXPECT_EQ(e.Message(), "Ressource KXNOSUCHBITMAP wurde nicht gefunden");
    }
}

TEST(BitmapTest, ClipboardFormatRoundTrip) {
    TBitmap a;
    a.SetSize(3, 2);
    a.Canvas()->SetPixels(2, 1, clRed);
    uint16_t format = 0;
    win::HANDLE data = nullptr;
    win::HPALETTE palette = nullptr;
    // Fills all three variables. The bitmap handle then belongs to the caller, which is why the
    // test deletes it after loading.
    a.SaveToClipboardFormat(format, data, palette);
    EXPECT_EQ(format, CF_BITMAP);
    ASSERT_NE(data, nullptr);
    TBitmap b;
    b.LoadFromClipboardFormat(format, data, palette);
    EXPECT_EQ(b.Canvas()->Pixels(2, 1), clRed);
    win::DeleteObject(static_cast<win::HBITMAP>(data));
    // The format number decides here: one that is not a known bitmap format is refused.
    EXPECT_THROW(b.LoadFromClipboardFormat(49500, data, nullptr), EInvalidGraphic);
}

TEST(BitmapTest, IndexedBitmapsHaveAPalette) {
    TBitmap b;
    b.SetPixelFormat(pf8bit);
    b.SetSize(2, 2);
    win::HPALETTE p = b.Palette();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Entries.size(), 256u);
    std::vector<win::PALETTEENTRY> gray(256);
    for (int i = 0; i < 256; ++i)
        gray[size_t(i)] = {win::BYTE(i), win::BYTE(i), win::BYTE(i), 0};
    win::HPALETTE g = win::CreatePaletteFromEntries(gray);
    b.SetPalette(g);
    // The byte is an index, not a colour. Entry 200 of the gray palette is (200, 200, 200), which
    // is what the canvas must now report.
    static_cast<uint8_t*>(b.ScanLine(0))[0] = 200;
    EXPECT_EQ(b.Canvas()->Pixels(0, 0), TColor(win::RGB(200, 200, 200)));
    win::DeleteObject(g);
    TBitmap rgb;
    rgb.SetSize(1, 1);
    EXPECT_EQ(rgb.Palette(), nullptr);
}

} // namespace
