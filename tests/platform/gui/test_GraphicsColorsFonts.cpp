/*
 * Checks the conversions between colour texts, TColor values and RGB, then fonts, pens and
 * brushes. The object tests set properties on a local object and read the result back from the
 * record behind Handle(), from LogFont() or from QtFont(), so they cover both the property and its
 * translation. Handles are requested again after a change, because an earlier pointer may be out
 * of date by then. The scheme switch in win is shared by the whole process, so the test that sets
 * it also resets it.
 */
#include "platform/vcl/Graphics.h"

#include "tests/fixtures/CaseName.h"
#include "platform/win/SysInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace vcl;

namespace {

struct IdentCase {
    std::string Text;
    TColor Expected;
};

class StringToColorTest : public testing::TestWithParam<IdentCase> {};

TEST_P(StringToColorTest, ReadsIdentifiersAndNumbers) {
    EXPECT_EQ(StringToColor(GetParam().Text), GetParam().Expected) << GetParam().Text;
}

// The rows cover names in any letter case, hexadecimal after a dollar sign and signed decimals.
// The last row is the system colour as a negative number: -16777201 is 0xFF00000F in 32 bits, the
// value of clBtnFace.
INSTANTIATE_TEST_SUITE_P(Texts, StringToColorTest,
                         testing::Values(IdentCase{"clBtnFace", clBtnFace}, IdentCase{"CLBTNFACE", clBtnFace},
                                         IdentCase{"clskyblue", clSkyBlue}, IdentCase{"clNone", clNone},
                                         IdentCase{"clDefault", clDefault}, IdentCase{"$00FF00", 0x00FF00},
                                         IdentCase{"$FF000010", clBtnShadow}, IdentCase{"255", 255},
                                         IdentCase{"-16777201", clBtnFace}),
                         [](const auto& info) {
                             using namespace testnames;
                             const auto& c = info.param;
                             // GoogleTest wants unique names made of letters, digits and
                             // underscores, so a text such as $00FF00 cannot serve as a name
                             // unchanged.
                             return Text(c.Text);
                         });

TEST(ColorIdentTest, UnknownTextRaisesTheConversionError) {
    EXPECT_THROW(StringToColor("clNight"), EConvertError);
    EXPECT_THROW(StringToColor(""), EConvertError);
    int32_t c = 7;
    // IdentToColor knows names but no numbers, and on failure it leaves the output argument as it
    // was.
    EXPECT_FALSE(IdentToColor("$00FF00", c));
    EXPECT_EQ(c, 7);
}

TEST(ColorIdentTest, ColorToStringGivesTheIdentifierOrEightHexDigits) {
    EXPECT_EQ(ColorToString(clWindowText), "clWindowText");
    EXPECT_EQ(ColorToString(clLtGray), "clSilver"); // the first identifier of the value
    EXPECT_EQ(ColorToString(0x123456), "$00123456");
    // The high byte is set as in a system colour, but no identifier has this value, so the digits
    // are given instead.
    EXPECT_EQ(ColorToString(TColor(0xFF0000AB)), "$FF0000AB");
    std::vector<std::string> names;
    GetColorValues([&](const std::string& n) { names.push_back(n); });
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "clBlack");
    EXPECT_EQ(names.back(), "clWindowText");
}

TEST(ColorToRGBTest, SystemColoursFollowTheScheme) {
    // The same system colour gives different RGB values under the two settings, so the setting is
    // fixed before each check.
    win::SetVisualStyles(true);
    EXPECT_EQ(ColorToRGB(clBtnFace), 0xF0F0F0u);
    win::SetVisualStyles(false);
    EXPECT_EQ(ColorToRGB(clBtnFace), 0xC8D0D4u);
    win::ResetVisualStyles();
    EXPECT_EQ(ColorToRGB(clRed), 0x0000FFu);
    // The two special values are no real colours and come back unchanged, high bits included.
    EXPECT_EQ(ColorToRGB(clNone), 0x1FFFFFFFu);
    EXPECT_EQ(ColorToRGB(clDefault), 0x20000000u);
}

// ---- Fonts ----

TEST(FontTest, SizeAndHeightAtTheScreensDpi) {
    TFont f;
    // The numbers below hold at 96 dots per inch, where a size in points is the negated height *
    // 72 / 96: height -11 gives 8.25, rounded to 8, and size 9 gives -12.
    ASSERT_EQ(f.PixelsPerInch(), 96);
    EXPECT_EQ(f.Height(), -11);
    EXPECT_EQ(f.Size(), 8);
    f.SetSize(9);
    EXPECT_EQ(f.Height(), -12);
    f.SetHeight(-16);
    EXPECT_EQ(f.Size(), 12);
    f.SetPixelsPerInch(120);
    // At 120 dots per inch 8 points are 8 * 120 / 72 = 13.33 pixels, hence -13.
    f.SetSize(8);
    EXPECT_EQ(f.Height(), -13);
}

TEST(FontTest, ChangesAreToldOnceAndOnlyWhenSomethingChanges) {
    TFont f;
    int changes = 0;
    f.OnChange = [&](TObject*) { ++changes; };
    f.SetName("Tahoma");
    f.SetName("Tahoma");
    f.SetStyle(TFontStyles{fsBold, fsItalic});
    f.SetColor(clRed);
    f.SetColor(clRed);
    // Name, style and colour count once each; the repeated name and the repeated colour add
    // nothing.
    EXPECT_EQ(changes, 3);
    TFont g;
    g.Assign(&f);
    EXPECT_EQ(g.Name(), "Tahoma");
    EXPECT_EQ(g.Style(), (TFontStyles{fsBold, fsItalic}));
    EXPECT_EQ(g.Color(), clRed);
    // Assigning a font to itself must neither lose its values nor report a change.
    f.Assign(&f);
    EXPECT_EQ(changes, 3);
}

TEST(FontTest, LogFontDescribesTheFont) {
    TFont f;
    f.SetName("Segoe UI");
    f.SetHeight(-12);
    f.SetStyle(TFontStyles{fsBold, fsUnderline});
    // The angle is in tenths of a degree, so 900 is a quarter turn.
    f.SetOrientation(900);
    f.SetCharset(0);
    const win::LOGFONTA lf = f.LogFont();
    EXPECT_STREQ(lf.lfFaceName, "Segoe UI");
    EXPECT_EQ(lf.lfHeight, -12);
    EXPECT_EQ(lf.lfWeight, win::FW_BOLD);
    EXPECT_TRUE(lf.lfUnderline);
    EXPECT_FALSE(lf.lfItalic);
    EXPECT_EQ(lf.lfEscapement, 900);
    EXPECT_EQ(lf.lfCharSet, 0);
    // A face name longer than the record holds is cut, not overrun.
    f.SetName(std::string(40, 'x'));
    // One place stays reserved for the terminating zero, without which strlen would run past the
    // array.
    EXPECT_EQ(std::strlen(f.LogFont().lfFaceName), size_t(win::LF_FACESIZE - 1));
}

TEST(FontTest, HandleIsMadeAgainAfterAChangeButNotForTheColour) {
    TFont f;
    win::HFONT first = f.Handle();
    EXPECT_EQ(f.Handle(), first);
    f.SetColor(clBlue);
    // The colour is no part of the font record, so the handle can stay.
    EXPECT_EQ(f.Handle(), first);
    f.SetHeight(-20);
    win::HFONT second = f.Handle();
    // The record is compared and not the pointer, since a new object may be placed at the address
    // of the freed one.
    EXPECT_EQ(second->Log.lfHeight, -20);
}

TEST(FontTest, SetHandleTakesTheFontOver) {
    win::LOGFONTA lf;
    lf.lfHeight = -14;
    lf.lfWeight = win::FW_BOLD;
    lf.lfItalic = 1;
    lf.lfEscapement = 2700;
    std::strcpy(lf.lfFaceName, "Tahoma");
    win::HFONT rotated = win::CreateFontIndirectA(&lf);
    TFont f;
    int changes = 0;
    f.OnChange = [&](TObject*) { ++changes; };
    f.SetHandle(rotated);
    // The properties are all read from the record in one go, which counts as a single change.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(f.Handle(), rotated);
    EXPECT_EQ(f.Name(), "Tahoma");
    EXPECT_EQ(f.Height(), -14);
    EXPECT_EQ(f.Style(), (TFontStyles{fsBold, fsItalic}));
    EXPECT_EQ(f.Orientation(), 2700);
    // The font frees the object it took when it changes (ASan would see a leak otherwise).
    f.SetHeight(-15);
    EXPECT_NE(f.Handle()->Log.lfHeight, -14);
}

TEST(FontTest, QtFontCarriesTheStyleButNoRotation) {
    TFont f;
    f.SetName("DejaVu Sans");
    f.SetHeight(-13);
    f.SetStyle(TFontStyles{fsItalic, fsStrikeOut});
    f.SetOrientation(900);
    const QFont q = f.QtFont();
    // Qt wants a positive pixel size, so the sign of the height is dropped.
    EXPECT_EQ(q.pixelSize(), 13);
    EXPECT_TRUE(q.italic());
    EXPECT_TRUE(q.strikeOut());
    EXPECT_FALSE(q.bold());
    EXPECT_EQ(q.family(), QStringLiteral("DejaVu Sans"));
}

TEST(FontTest, FaceNamesConvertThroughWindows1252) {
    TFont f;
    f.SetName("Fr\xE4nkisch"); // ä in Windows-1252
    // The single byte E4 becomes the UTF-8 pair C3 A4. Both escapes end at the n, which is no
    // hexadecimal digit.
    EXPECT_EQ(f.QtFont().family(), QString::fromUtf8("Fr\xC3\xA4nkisch"));
}

// ---- Pens and brushes ----

TEST(PenBrushTest, HandlesFollowTheProperties) {
    TPen pen;
    pen.SetColor(clBtnShadow);
    pen.SetWidth(3);
    pen.SetStyle(psDot);
    EXPECT_EQ(pen.Handle()->Log.lopnColor, ColorToRGB(clBtnShadow));
    EXPECT_EQ(pen.Handle()->Log.lopnWidth.X, 3);
    EXPECT_EQ(pen.Handle()->Log.lopnStyle, win::PS_DOT);
    pen.SetStyle(psClear);
    EXPECT_EQ(pen.Handle()->Log.lopnStyle, win::PS_NULL);
    pen.SetMode(pmXor);
    // The mode is no part of the pen record; it is given separately as a raster operation.
    EXPECT_EQ(pen.Rop2(), win::R2_XORPEN);
    pen.SetMode(pmNotXor);
    EXPECT_EQ(pen.Rop2(), win::R2_NOTXORPEN);

    TBrush brush;
    EXPECT_EQ(brush.Handle()->Log.lbStyle, win::BS_SOLID);
    EXPECT_EQ(brush.Handle()->Log.lbColor, 0xFFFFFFu);
    brush.SetStyle(bsBDiagonal);
    EXPECT_EQ(brush.Handle()->Log.lbStyle, win::BS_HATCHED);
    EXPECT_EQ(brush.Handle()->Log.lbHatch, win::ULONG_PTR(win::HS_BDIAGONAL));
    brush.SetStyle(bsClear);
    EXPECT_EQ(brush.Handle()->Log.lbStyle, win::BS_NULL);
    // Giving a clear brush a colour makes it solid again.
    brush.SetColor(clWhite);
    EXPECT_EQ(brush.Style(), bsSolid);
}

TEST(PenBrushTest, PatternBitmapIsTheSharedCheckerOfTwoColours) {
    TBitmap* a = AllocPatternBitmap(clBtnFace, clBtnHighlight);
    EXPECT_EQ(AllocPatternBitmap(clBtnFace, clBtnHighlight), a);
    // The order of the two colours is part of the key, so swapping them gives a different bitmap.
    EXPECT_NE(AllocPatternBitmap(clBtnHighlight, clBtnFace), a);
    ASSERT_EQ(a->Width(), 8);
    // Pixels with an even x + y take the second colour, those with an odd sum the first.
    EXPECT_EQ(a->Canvas()->Pixels(0, 0), TColor(ColorToRGB(clBtnHighlight)));
    EXPECT_EQ(a->Canvas()->Pixels(1, 0), TColor(ColorToRGB(clBtnFace)));
    EXPECT_EQ(a->Canvas()->Pixels(1, 1), TColor(ColorToRGB(clBtnHighlight)));
    TBrush brush;
    brush.SetBitmap(a);
    EXPECT_EQ(brush.Handle()->Log.lbStyle, win::BS_PATTERN);
}

} // namespace
