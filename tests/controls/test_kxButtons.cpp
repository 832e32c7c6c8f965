// The button glyph engine, the push and command-link buttons and the button rows, on real
// windows offscreen.
#include "controls/kxButtons.h"

#include "LookCases.h"
#include "controls/kxGraphics.h"
#include "controls/kxThemeServices.h"
#include "controls/kxThemes.h"
#include "tests/fixtures/CaseName.h"
#include "tests/fixtures/gui/GuiHarness.h"

#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <memory>

using namespace vcl;

namespace {

// A bitmap of W x H in one colour with a fuchsia bottom-left pixel.
std::unique_ptr<TBitmap> Picture(int32_t W, int32_t H, TColor Color = clRed) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetSize(W, H);
    TCanvas* c = bitmap->Canvas();
    c->Brush()->SetColor(Color);
    c->FillRect({0, 0, W, H});
    // The bottom-left pixel of a bitmap is taken as its transparent colour, so this keeps the
    // picture's main colour from becoming transparent.
    c->SetPixels(0, H - 1, clFuchsia);
    return bitmap;
}

// A canvas to measure on.
struct MeasureCanvas {
    MeasureCanvas() { Bitmap.SetSize(100, 50); }
    TCanvas* operator->() { return Bitmap.Canvas(); }
    TCanvas* get() { return Bitmap.Canvas(); }
    TBitmap Bitmap;
};

// ---- The glyph engine ---------------------------------------------------------------

struct CellCase {
    int32_t Width;
    int32_t Height;
    int32_t Expected;
};

class GlyphCells : public ::testing::TestWithParam<CellCase> {};

// The count of 2 set beforehand tells the outcomes apart. 64 / 16 gives 4 cells; 80 / 16 would be
// 5, which is too many and falls back to 1; 40 is no multiple of 16, so the earlier 2 stays.
TEST_P(GlyphCells, ComeFromTheWidthAsAMultipleOfTheHeight) {
    TButtonGlyph glyph;
    glyph.SetCellCount(2);
    auto bitmap = Picture(GetParam().Width, GetParam().Height);
    glyph.SetSource(bitmap.get());
    EXPECT_EQ(glyph.CellCount(), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Sizes, GlyphCells,
                         ::testing::Values(CellCase{64, 16, 4}, CellCase{80, 16, 1}, CellCase{40, 16, 2},
                                           CellCase{16, 16, 1}),
                         [](const auto& info) {
                             using namespace testnames;
                             return Join(Number(info.param.Width), "by", Number(info.param.Height));
                         });

TEST(ButtonGlyph, WithTwoCellsDownSharesTheUpImageAndExclusiveHasItsOwn) {
    TButtonGlyph glyph;
    auto bitmap = Picture(32, 16);
    glyph.SetSource(bitmap.get());
    ASSERT_EQ(glyph.CellCount(), 2);
    // StateImage returns an index into the glyph's list, not a picture. Equal indexes mean a
    // shared image, while different indexes can still hold equal pixels, as bsExclusive shows
    // below.
    const int32_t up = glyph.StateImage(bsUp);
    EXPECT_EQ(glyph.StateImage(bsDown), up);
    const int32_t exclusive = glyph.StateImage(bsExclusive);
    EXPECT_NE(exclusive, up);
    // Made from cell 0, as the state's number is not below the cell count.
    EXPECT_EQ(glyph.List()->ImageAt(exclusive), glyph.List()->ImageAt(up));
}

TEST(ButtonGlyph, AOneCellPictureIsDisabledInLightGrayLevels) {
    TButtonGlyph glyph;
    TBitmap bitmap;
    bitmap.SetSize(4, 4);
    // The four colours repeat along the diagonals, so each is tested in several places. Black and
    // white give the two ends of the gray range.
    const TColor colors[] = {clBlack, clWhite, clRed, TColor(0x204060)};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            bitmap.Canvas()->SetPixels(x, y, colors[(x + y) % 4]);
    bitmap.Canvas()->SetPixels(0, 3, clFuchsia);
    glyph.SetSource(&bitmap);
    const int32_t index = glyph.StateImage(bsDisabled);
    ASSERT_NE(glyph.List(), nullptr);
    const QImage image = glyph.List()->ImageAt(index);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // This is the fuchsia pixel, which is transparent and has no gray level to compare.
            if (x == 0 && y == 3)
                continue;
            const win::COLORREF c = ColorToRGB(colors[(x + y) % 4]);
            // Both divisions truncate. Black gives 0 / 2 + 96 = 96, white 255 / 2 + 96 = 223, red
            // 85 / 2 + 96 = 138 and 0x204060 gives 64 / 2 + 96 = 128. The result is never darker
            // than 96, so even a black picture looks faded.
            const int g = ((win::GetRValue(c) + win::GetGValue(c) + win::GetBValue(c)) / 3) / 2 + 96;
            EXPECT_EQ(image.pixel(x, y), qRgba(g, g, g, 255)) << x << "," << y;
            EXPECT_GE(g, 96);
            EXPECT_LE(g, 223);
        }
}

TEST(ButtonGlyph, AMultiCellDisabledImagePaintsWhiteAndGrayInTheButtonColours) {
    TButtonGlyph glyph;
    TBitmap bitmap;
    bitmap.SetSize(32, 16);
    bitmap.Canvas()->Brush()->SetColor(clFuchsia);
    bitmap.Canvas()->FillRect({0, 0, 32, 16});
    // The 32 x 16 bitmap has two cells, and the disabled picture is the second. Column 16 + 3 of
    // the bitmap is therefore column 3 of the finished image.
    bitmap.Canvas()->SetPixels(16 + 3, 3, clWhite);
    bitmap.Canvas()->SetPixels(16 + 4, 3, clGray);
    glyph.SetSource(&bitmap);
    const int32_t index = glyph.StateImage(bsDisabled);
    ASSERT_NE(glyph.List(), nullptr);
    const QImage image = glyph.List()->ImageAt(index);
    // TColor may be a system colour and holds blue in the high byte, whereas Qt wants red there,
    // so the channels are taken apart and put together again.
    auto rgb = [](TColor c) {
        const win::COLORREF v = ColorToRGB(c);
        return qRgb(win::GetRValue(v), win::GetGValue(v), win::GetBValue(v));
    };
    // Setting the alpha bits on the image's side limits the comparison to the colour.
    EXPECT_EQ(image.pixel(3, 3) | 0xFF000000u, rgb(clBtnHighlight));
    EXPECT_EQ(image.pixel(4, 3) | 0xFF000000u, rgb(clBtnShadow));
    // The transparent colour became the face colour, which the list leaves out.
    EXPECT_EQ(qAlpha(image.pixel(8, 8)), 0);
}

// A Margin or Spacing of -1 means automatic. GlyphX and TextLeft are the expected left edges of
// the picture and the caption.
struct LayoutCase {
    std::string Name;
    TkxButtonLayout Layout;
    int32_t Margin;
    int32_t Spacing;
    int32_t GlyphX;
    int32_t TextLeft;
};

class GlyphLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(GlyphLayout, PlacesPictureAndCaptionByMarginAndSpacing) {
    // Fixed text measures make the results independent of the installed fonts: 6 pixels a
    // character, so "ABCDE" is 30 wide.
    guitest::ScopedFixedMeasurer measurer(6, 13, 10);
    TButtonGlyph glyph;
    auto bitmap = Picture(16, 16);
    glyph.SetSource(bitmap.get());
    MeasureCanvas canvas;
    TPoint glyphPos;
    TRect text;
    const LayoutCase& c = GetParam();
    glyph.ComputeLayout(canvas.get(), {0, 0, 76, 23}, {0, 0}, "ABCDE", false, c.Layout, tlCenter, c.Margin, c.Spacing,
                        glyphPos, text, 0);
    EXPECT_EQ(glyphPos.X, c.GlyphX);
    EXPECT_EQ(text.Left, c.TextLeft);
    EXPECT_EQ(text.Width(), 30);
    // The picture is centred with the odd pixel rounded up: (23 - 16 + 1) / 2 = 4.
    EXPECT_EQ(glyphPos.Y, (23 - 16 + 1) / 2);
}

// The client is 76 wide, the picture 16 and the text 30. With both values automatic the free 30
// pixels are split into three gaps of 10, so the text starts at 10 + 16 + 10 = 36. With a margin
// of 2 the text is centred in the 58 pixels after the picture: 18 + 14 = 32. With a spacing of 4
// the block of 50 is centred: 13, then 33. On the right side the first case is mirrored: 76 - 10 -
// 16 = 50.
INSTANTIATE_TEST_SUITE_P(Settings, GlyphLayout,
                         ::testing::Values(LayoutCase{"BothAutomatic", blGlyphLeft, -1, -1, 10, 36},
                                           LayoutCase{"SpacingAutomatic", blGlyphLeft, 2, -1, 2, 32},
                                           LayoutCase{"MarginAutomatic", blGlyphLeft, -1, 4, 13, 33},
                                           LayoutCase{"Fixed", blGlyphLeft, 3, 4, 3, 23},
                                           LayoutCase{"RightBothAutomatic", blGlyphRight, -1, -1, 50, 10}),
                         [](const auto& info) { return info.param.Name; });

TEST(ButtonGlyph, AnHtmlCaptionIsPlacedAsIfFourPixelsTaller) {
    guitest::ScopedFixedMeasurer measurer(6, 13, 10);
    TButtonGlyph glyph;
    MeasureCanvas canvas;
    TPoint glyphPos;
    TRect plain, html;
    glyph.ComputeLayout(canvas.get(), {0, 0, 76, 41}, {0, 0}, "Text", false, blGlyphLeft, tlCenter, 0, 0, glyphPos,
                        plain, 0);
    glyph.ComputeLayout(canvas.get(), {0, 0, 76, 41}, {0, 0}, "<b>Text</b>", true, blGlyphLeft, tlCenter, 0, 0,
                        glyphPos, html, 0);
    // A rectangle that merely grew by 4 around its middle would keep that middle. The check after
    // this one shows that it is moved up as well.
    EXPECT_EQ(html.Height(), plain.Height() + 4);
    // Centred as the taller text, its lines come 4 pixels higher than plain text's.
    EXPECT_EQ((plain.Top + plain.Bottom) / 2 - (html.Top + html.Bottom) / 2, 4);
}

TEST(GlyphCache, ButtonsOfOneSizeShareAListThatGoesWithTheLastOfThem) {
    auto bitmap = Picture(16, 16);
    {
        TkxButton first(nullptr), second(nullptr);
        first.SetGlyph(bitmap.get());
        second.SetGlyph(bitmap.get());
        // Asking for a state's image is what brings the glyph into the shared list; setting the
        // picture alone is not relied on for that.
        first.ButtonGlyph()->StateImage(bsUp);
        second.ButtonGlyph()->StateImage(bsUp);
        ASSERT_NE(SharedGlyphCache(), nullptr);
        EXPECT_EQ(first.ButtonGlyph()->List(), second.ButtonGlyph()->List());
        EXPECT_EQ(SharedGlyphCache()->Count(), 1u);
        // Two buttons with the same picture still hold two images. They share the list because of
        // its size, not the entries in it.
        EXPECT_EQ(first.ButtonGlyph()->List()->UsedCount(), 2);
    }
    // Not only the list but the cache itself is gone once the last glyph has let go. This holds
    // only while no other glyph in the process is alive.
    EXPECT_EQ(SharedGlyphCache(), nullptr);
}

TEST(GlyphCache, AFreedSlotIsUsedAgainAndTheListNeverShrinks) {
    TGlyphList list(16, 16);
    auto a = Picture(16, 16, clRed), b = Picture(16, 16, clBlue);
    const int32_t first = list.AddImage(a.get(), clDefault);
    const int32_t second = list.AddImage(b.get(), clDefault);
    // Removing frees the slot without moving the others, so indexes already handed out stay valid.
    // Count still covers the freed slot while UsedCount does not.
    list.RemoveImage(first);
    EXPECT_EQ(list.UsedCount(), 1);
    EXPECT_EQ(list.Count(), 2);
    // The freed slot is filled before the list grows, so the same picture now sits at both indexes
    // and Count stays at 2.
    EXPECT_EQ(list.AddImage(b.get(), clDefault), first);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_NE(first, second);
}

TEST(GlyphCache, AListStaysWhileAGlyphStillHoldsIt) {
    auto bitmap = Picture(16, 16);
    TButtonGlyph keeper;
    keeper.SetSource(bitmap.get());
    keeper.StateImage(bsUp);
    {
        TButtonGlyph other;
        other.SetSource(bitmap.get());
        other.StateImage(bsUp);
        ASSERT_EQ(other.List(), keeper.List());
        // The other gives its image back: the list keeps the keeper's.
        other.DropImages();
        EXPECT_EQ(SharedGlyphCache()->Count(), 1u);
    }
    // The other glyph has been destroyed after already dropping its images. Giving them back a
    // second time would lower this count and could take the list away from the keeper.
    EXPECT_EQ(keeper.List()->UsedCount(), 1);
    // The index the keeper remembers is still good, so asking again does not produce another
    // image.
    EXPECT_EQ(keeper.StateImage(bsUp), keeper.StateIndex(bsUp));
}

// ---- Push buttons -------------------------------------------------------------------

class PushButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        Form = std::make_unique<TForm>(nullptr);
        Form->SetBounds(0, 0, 420, 240);
        // The row tests calculate with this client width of 400.
        Form->SetClientWidth(400);
        // The edit is owned by the form, so the plain pointer is never deleted here. It gives the
        // tests a control other than a button to hold the focus or to stand in a button row.
        Edit = new TEdit(Form.get());
        Edit->SetParent(Form.get());
        Edit->SetBounds(10, 10, 120, 21);
    }
    // The size of 75 x 23 and the top of 100 enter the expected positions and pixels of many tests
    // below. The form owns the button.
    TkxButton* NewButton(int32_t Left, const std::string& Caption = "OK") {
        auto* button = new TkxButton(Form.get());
        button->SetParent(Form.get());
        button->SetBounds(Left, 100, 75, 23);
        button->SetCaption(Caption);
        return button;
    }
    void Show() { guitest::ShowAndActivate(Form.get()); }
    std::unique_ptr<TForm> Form;
    TEdit* Edit;
};

// The values a kind brings along. Picture tells whether the kind comes with a glyph of its own,
// which several of them do not.
struct KindCase {
    TBitBtnKind Kind;
    const char* Caption;
    TModalResult Result;
    bool Default;
    bool Cancel;
    bool Picture;
};

std::string KindName(TBitBtnKind Kind) {
    // Indexed by the kind's value, so the names must stay in the order of TBitBtnKind.
    static const char* const names[] = {"Custom", "OK",    "Cancel", "Help",   "Yes", "No",
                                        "Close",  "Abort", "Retry",  "Ignore", "All"};
    return names[Kind];
}

class PushButtonKinds : public PushButtonTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(PushButtonKinds, SetCaptionResultKeysAndPicture) {
    // The button starts with another caption, so the test fails if SetKind leaves the old one
    // standing.
    TkxButton* button = NewButton(10, "Vorher");
    const KindCase& c = GetParam();
    button->SetKind(c.Kind);
    EXPECT_EQ(button->Kind(), c.Kind);
    EXPECT_EQ(button->Caption(), c.Caption);
    EXPECT_EQ(button->ModalResult(), c.Result);
    EXPECT_EQ(button->Default(), c.Default);
    EXPECT_EQ(button->Cancel(), c.Cancel);
    EXPECT_EQ(!button->Glyph()->Empty(), c.Picture);
    EXPECT_EQ(button->NumGlyphs(), 1);
}

// The captions use one-byte characters. The literal for bkClose is split after \xDF because a hex
// escape takes every hex digit that follows, and the next letter, e, is one.
INSTANTIATE_TEST_SUITE_P(Kinds, PushButtonKinds,
                         ::testing::Values(KindCase{bkOK, "&OK", mrOk, true, false, false},
                                           KindCase{bkCancel, "&Abbrechen", mrCancel, false, true, true},
                                           KindCase{bkHelp, "&Hilfe", mrNone, false, false, true},
                                           KindCase{bkYes, "&Ja", mrYes, true, false, false},
                                           KindCase{bkNo, "&Nein", mrNo, false, true, false},
                                           KindCase{bkClose,
                                                    "S&chlie\xDF"
                                                    "en",
                                                    mrNone, false, false, true},
                                           KindCase{bkAbort, "&Abbrechen", mrAbort, false, false, true},
                                           KindCase{bkRetry, "&Wiederholen", mrRetry, false, false, false},
                                           KindCase{bkIgnore, "&Ignorieren", mrIgnore, false, false, false},
                                           KindCase{bkAll, "A&lle", mrAll, false, false, false}),
                         [](const auto& info) { return KindName(info.param.Kind); });

TEST_F(PushButtonTest, AKindReadsCustomOnceItsValuesNoLongerMatch) {
    TkxButton* button = NewButton(10);
    button->SetKind(bkCancel);
    // Kind is not simply read back as it was set: bkCancel goes with mrCancel, so another result
    // turns it into bkCustom.
    button->SetModalResult(mrOk);
    EXPECT_EQ(button->Kind(), bkCustom);
    button->SetKind(bkOK);
    auto picture = Picture(16, 16);
    // bkOK has no picture of its own, so any glyph set by hand is a departure from it.
    button->SetGlyph(picture.get());
    EXPECT_EQ(button->Kind(), bkCustom);
}

TEST_F(PushButtonTest, AKindSetWhileTheFormIsLoadedKeepsTheStoredCaption) {
    TkxButton* button = NewButton(10, "Weg");
    // While loading, the caption counts as already stored and must win over the kind's default.
    // The modal result is still taken from the kind.
    button->BeginLoading();
    button->SetKind(bkCancel);
    button->EndLoading();
    EXPECT_EQ(button->Caption(), "Weg");
    EXPECT_EQ(button->ModalResult(), mrCancel);
}

// The width is the text plus 8 and 13, at least 75, and the drop-down style adds 16. Ten
// characters give 60 + 21 = 81, or 97 with the arrow, while "OK" would need only 33 and gets 75.
struct AutoSizeCase {
    std::string Caption;
    TkxButtonStyle Style;
    int32_t Width;
};

class PushButtonAutoSize : public PushButtonTest, public ::testing::WithParamInterface<AutoSizeCase> {};

TEST_P(PushButtonAutoSize, GivesAtLeast75By23) {
    guitest::ScopedFixedMeasurer measurer(6, 13, 10);
    TkxButton* button = NewButton(10, GetParam().Caption);
    button->SetButtonStyle(GetParam().Style);
    button->AdjustSize();
    EXPECT_EQ(button->Width(), GetParam().Width);
    EXPECT_EQ(button->Height(), 23);
}

INSTANTIATE_TEST_SUITE_P(Captions, PushButtonAutoSize,
                         ::testing::Values(AutoSizeCase{"OK", bstButton, 75},
                                           // 9 characters of 6 pixels: 54 + 8 + 13 is exactly 75.
                                           AutoSizeCase{"ABCDEFGHI", bstButton, 75},
                                           AutoSizeCase{"ABCDEFGHIJ", bstButton, 81},
                                           AutoSizeCase{"ABCDEFGHIJ", bstDropDown, 97}),
                         [](const auto& info) {
                             using namespace testnames;
                             return Join(Text(info.param.Caption), info.param.Style == bstDropDown ? "DropDown" : "");
                         });

TEST_F(PushButtonTest, RecalcBtnWidthGivesEveryButtonTheWidestWidthAndSkipsOtherControls) {
    guitest::ScopedFixedMeasurer measurer(6, 13, 10);
    TkxButton* a = NewButton(10);
    TkxButton* b = NewButton(100);
    TkxButton* c = NewButton(200);
    b->Constraints()->SetMinWidth(80);
    c->Constraints()->SetMinWidth(90);
    // The edit is 120 wide, more than any button, yet the result is 90. It is therefore left out
    // of the search for the widest as well as out of the resizing.
    EXPECT_EQ(RecalcBtnWidth({a, b, Edit, c}, 0), 90);
    EXPECT_EQ(a->Width(), 90);
    EXPECT_EQ(b->Width(), 90);
    EXPECT_EQ(c->Width(), 90);
    EXPECT_EQ(Edit->Width(), 120);
    // The second argument is added to the widest width: 90 + 4.
    EXPECT_EQ(RecalcBtnWidth({a, b, c}, 4), 94);
}

TEST_F(PushButtonTest, AdjustButtonsExRPlacesTheRowAtTheRightAndSkipsHiddenButtons) {
    guitest::ScopedFixedMeasurer measurer(6, 13, 10);
    TkxButton* left = NewButton(0);
    TkxButton* right = NewButton(0);
    // The row is built from the right edge: 400 - 21 - 75 = 304 for the last button, then 304 - 5
    // - 75 = 224 for the one before it. The anchors are set too, so the row follows the form's
    // corner.
    AdjustButtonsExR({left, right}, {akRight, akBottom}, 21, 5);
    EXPECT_EQ(right->Left(), 304);
    EXPECT_EQ(left->Left(), 224);
    EXPECT_EQ(left->Anchors(), (TAnchors{akRight, akBottom}));
    right->SetVisible(false);
    // A hidden button takes neither width nor gap, so the remaining one moves to the outer place.
    AdjustButtonsExR({left, right}, {akRight, akBottom}, 21, 5);
    EXPECT_EQ(left->Left(), 304);
}

TEST_F(PushButtonTest, AdjustButtonsCentresTheRowOrPlacesItLeft) {
    TkxButton* a = NewButton(0);
    TkxButton* b = NewButton(0);
    TkxButton* c = NewButton(0);
    // Three buttons and two gaps take 3 * 75 + 2 * 5 = 235. Half of the remaining 165 truncates to
    // 82, and each next button follows 80 further on.
    AdjustButtonsC({a, b, c}, 0, 5);
    EXPECT_EQ(a->Left(), 82);
    EXPECT_EQ(b->Left(), 162);
    EXPECT_EQ(c->Left(), 242);
    // An alignment of 0 places the row from the left margin: 21, 101, 181.
    AdjustButtons(0, {a, b, c}, 21, 5);
    EXPECT_EQ(a->Left(), 21);
    EXPECT_EQ(c->Left(), 181);
    // An alignment value it does not know moves nothing; a row placed from the left would now
    // start at 50.
    AdjustButtons(7, {a, b, c}, 50, 5);
    EXPECT_EQ(a->Left(), 21);
    // An empty row must be accepted without any effect.
    AdjustButtonsC({}, 0, 5);
}

TEST_F(PushButtonTest, AClickGivesTheFormItsModalResultThenOnClick) {
    TkxButton* button = NewButton(10);
    button->SetModalResult(mrRetry);
    TModalResult seen = mrNone;
    // The form's result is read inside the handler, because it has to be set before OnClick runs.
    // That order lets a handler see the result or replace it.
    button->OnClick = [&](TObject*) { seen = Form->ModalResult(); };
    button->Click();
    EXPECT_EQ(seen, mrRetry);
}

TEST_F(PushButtonTest, HelpAsksTheFirstHelpContextUpTheParents) {
    // The button sits on a panel inside the form, which gives the search for a help context more
    // than one level to climb.
    auto* panel = new TkxPanel(Form.get());
    panel->SetParent(Form.get());
    auto* button = new TkxButton(Form.get());
    button->SetParent(panel);
    button->SetKind(bkHelp);
    Form->SetHelpContext(77);
    std::vector<intptr_t> asked;
    // CallHelp is cleared so that the request ends here and no help viewer is started.
    Application->OnHelp = [&](uint16_t, intptr_t Data, bool& CallHelp) {
        asked.push_back(Data);
        CallHelp = false;
        return true;
    };
    int clicks = 0;
    button->OnClick = [&](TObject*) { ++clicks; };
    button->Click();
    // The panel is nearer to the button than the form, so its 12 now hides the form's 77.
    panel->SetHelpContext(12);
    button->Click();
    // Application outlives the test, and the handler refers to a local vector, so it must be
    // removed before the test ends.
    Application->OnHelp = nullptr;
    EXPECT_EQ(asked, (std::vector<intptr_t>{77, 12}));
    // A click that asks for help does not reach OnClick.
    EXPECT_EQ(clicks, 0);
    // Without any help context it is an ordinary click.
    Form->SetHelpContext(0);
    panel->SetHelpContext(0);
    button->Click();
    EXPECT_EQ(clicks, 1);
}

TEST_F(PushButtonTest, CloseClosesTheForm) {
    TkxButton* button = NewButton(10);
    button->SetKind(bkClose);
    Show();
    ASSERT_TRUE(Form->Visible());
    button->Click();
    // Lets a close that waits in the event queue finish before the form is looked at.
    guitest::ProcessEvents();
    EXPECT_FALSE(Form->Visible());
}

TEST_F(PushButtonTest, EnterPressesTheDefaultAndEscapeTheCancelButtonOnce) {
    TkxButton* ok = NewButton(100);
    TkxButton* cancel = NewButton(200);
    ok->SetKind(bkOK);
    cancel->SetKind(bkCancel);
    int oks = 0, cancels = 0;
    ok->OnClick = [&](TObject*) { ++oks; };
    cancel->OnClick = [&](TObject*) { ++cancels; };
    Show();
    // With the focus in the edit, the keys reach the buttons only by way of the form's default and
    // cancel handling, not as key presses on a focused button.
    Edit->SetFocus();
    guitest::ProcessEvents();
    guitest::KeyClick(Qt::Key_Return);
    EXPECT_EQ(oks, 1);
    // The form is not run modally, so the result is stored but does not end it, and Escape can
    // still be tried on the same form.
    EXPECT_EQ(Form->ModalResult(), mrOk);
    guitest::KeyClick(Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);
    // Escape must not press the default button as well.
    EXPECT_EQ(oks, 1);
}

TEST_F(PushButtonTest, TheDefaultLookFollowsTheFocus) {
    TkxButton* ok = NewButton(100);
    TkxButton* other = NewButton(200);
    ok->SetDefault(true);
    Show();
    Edit->SetFocus();
    guitest::ProcessEvents();
    EXPECT_TRUE(ok->DefaultLook());
    EXPECT_FALSE(other->DefaultLook());
    // Default remains set on the first button; only the look moves, to whichever button has the
    // focus. It stays with the default button while a control that is not a button, such as the
    // edit, has the focus.
    other->SetFocus();
    guitest::ProcessEvents();
    EXPECT_FALSE(ok->DefaultLook());
    EXPECT_TRUE(other->DefaultLook());
}

TEST_F(PushButtonTest, ADropDownMenuShowsOnAClickWhileTheButtonLooksDropped) {
    TkxButton* button = NewButton(100);
    TPopupMenu menu(Form.get());
    menu.Items()->Add(new TMenuItem(&menu));
    button->SetDropdownMenu(&menu);
    int clicks = 0, downs = 0;
    button->OnClick = [&](TObject*) { ++clicks; };
    button->OnDropMenuDown = [&](TObject*) { ++downs; };
    Show();
    TButtonState during = bsUp;
    TPoint at;
    // The answer has to be registered before the click, because the menu is shown during the
    // click. CloseUp ends the menu so that the click can return; the state is read in between,
    // while the menu is open.
    guitest::AnswerNextPopup([&](TPopupMenu* m) {
        during = button->DropState();
        at = m->PopupPoint();
        m->CloseUp();
    });
    guitest::MouseClick(button, 10, 10);
    EXPECT_EQ(during, bsDown);
    EXPECT_EQ(button->DropState(), bsUp);
    // The menu opens at the button's left edge on its last pixel row: 100 + 23 - 1 = 122.
    EXPECT_EQ(at, Form->ClientToScreen({100, 122}));
    // The menu replaces the click: OnDropMenuDown is called and OnClick is not.
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(downs, 1);
    // With the drop-down style a click is an ordinary click.
    button->SetButtonStyle(bstDropDown);
    guitest::MouseClick(button, 10, 10);
    EXPECT_EQ(clicks, 1);
}

// ---- Push button paint per look ------------------------------------------------------

class PushButtonLooks : public PushButtonTest, public ::testing::WithParamInterface<LookCase> {
protected:
    void SetUp() override {
        // The look must be in place before the form and its controls are created.
        Look = std::make_unique<ScopedLook>(GetParam());
        PushButtonTest::SetUp();
    }
    void TearDown() override {
        // The form goes before the look. Left to the destructors the order would be the reverse,
        // as Form belongs to the base class, and the look would change under a living form.
        Form.reset();
        Look.reset();
    }
    std::unique_ptr<ScopedLook> Look;
};

TEST_P(PushButtonLooks, TheFrameIsTheLooksOwn) {
    // The caption is empty so that no text is drawn over the frame.
    TkxButton* button = NewButton(100, "");
    Show();
    const QImage image = button->Widget()->grab().toImage();
    QImage expected(75, 23, QImage::Format_RGB32);
    expected.fill(Qt::black);
    win::HDC dc = win::CreateImageDC(&expected);
    win::RECT r{0, 0, 75, 23};
    // The expected frame is drawn with the same theme part or edge the look stands for, so no
    // colours have to be written down here.
    if (GetParam().VisualStyles)
        ThemeServices()->DrawElement(dc, ThemeServices()->GetElementDetails(tbPushButtonNormal), r);
    else
        win::DrawEdge(dc, &r, win::BDR_RAISEDOUTER, win::BF_SOFT | win::BF_RECT);
    win::DeleteDC(dc);
    // Samples the top and bottom rows and starts 3 pixels in, which keeps the corners out of the
    // comparison.
    for (int x = 3; x < 72; x += 7) {
        EXPECT_EQ(image.pixel(x, 0) | 0xFF000000u, expected.pixel(x, 0) | 0xFF000000u) << x;
        EXPECT_EQ(image.pixel(x, 22) | 0xFF000000u, expected.pixel(x, 22) | 0xFF000000u) << x;
    }
}

TEST_P(PushButtonLooks, TheDropArrowShowsInTheClassicLookOnly) {
    TkxButton* button = NewButton(100, "");
    button->SetButtonStyle(bstDropDown);
    Show();
    const QImage image = button->Widget()->grab().toImage();
    // The arrow's widest row: five pixels from W - 10 at H div 2 - 4.
    const win::COLORREF text = ColorToRGB(clBtnText);
    const QRgb arrow = qRgb(win::GetRValue(text), win::GetGValue(text), win::GetBValue(text));
    int arrowPixels = 0;
    // For a width of 75 these are columns 65 to 69, in row 11 - 4 = 7. All five must have the text
    // colour in the classic look, none of them with visual styles.
    for (int x = 65; x < 70; ++x)
        arrowPixels += (image.pixel(x, 23 / 2 - 4) | 0xFF000000u) == arrow;
    EXPECT_EQ(arrowPixels, GetParam().VisualStyles ? 0 : 5);
}

INSTANTIATE_TEST_SUITE_P(Looks, PushButtonLooks, ::testing::ValuesIn(Looks()), LookName);

// ---- Command links ------------------------------------------------------------------

class CommandLinkTest : public PushButtonTest {
protected:
    // The links are 370 x 60, so (185, 30) is the middle of one and (185, 0) the middle of its top
    // edge.
    TkxCommandButton* NewLink(int32_t Top, const std::string& Caption) {
        auto* link = new TkxCommandButton(Form.get());
        link->SetParent(Form.get());
        link->SetBounds(10, Top, 370, 60);
        link->SetCaption(Caption);
        return link;
    }
};

TEST_F(CommandLinkTest, ATitleAndANoteGiveTwoLinesTheNoteBelowInTheSmallerFont) {
    guitest::ScopedFixedMeasurer measurer(6, 13, 10);
    // The first part of the caption up to the bar is the title, the rest the note.
    TkxCommandButton* link = NewLink(40, "Speichern|Die \xC4nderungen bleiben erhalten");
    EXPECT_EQ(link->Title(), "Speichern");
    EXPECT_EQ(link->Note(), "Die \xC4nderungen bleiben erhalten");
    Show();
    // The link is painted before its title and note rectangles are read.
    link->Repaint();
    EXPECT_EQ(link->TitleRect().Left, 8);
    EXPECT_EQ(link->TitleRect().Top, 3);
    EXPECT_EQ(link->NoteRect().Top, link->TitleRect().Bottom + 3);
    EXPECT_GT(link->NoteRect().Width(), 0);
}

TEST_F(CommandLinkTest, WithoutANoteOnlyTheTitleShowsAndAutoSizeGivesAtLeast28) {
    guitest::ScopedFixedMeasurer measurer(6, 13, 10);
    TkxCommandButton* link = NewLink(40, "Nur ein Titel");
    EXPECT_TRUE(link->Note().empty());
    link->SetAutoSize(true);
    Show();
    link->Repaint();
    EXPECT_GE(link->Height(), 28);
    // The 8 pixels left of the title are repeated on its right, so the width follows the text and
    // not the 370 set before.
    EXPECT_EQ(link->Width(), link->TitleRect().Right + 8);
}

TEST_F(CommandLinkTest, TheDefaultLinkAnswersEnterUntilAnotherLinkHasTheFocus) {
    TkxCommandButton* first = NewLink(40, "Erster");
    TkxCommandButton* second = NewLink(110, "Zweiter");
    first->SetDefault(true);
    first->SetModalResult(mrYes);
    int firsts = 0, seconds = 0;
    first->OnClick = [&](TObject*) { ++firsts; };
    second->OnClick = [&](TObject*) { ++seconds; };
    Show();
    // The edit is no link, so Enter goes to the default one and sets the form's result along with
    // the click.
    Edit->SetFocus();
    guitest::ProcessEvents();
    guitest::KeyClick(Qt::Key_Return);
    EXPECT_EQ(firsts, 1);
    EXPECT_EQ(Form->ModalResult(), mrYes);
    second->SetFocus();
    guitest::ProcessEvents();
    EXPECT_FALSE(first->Active());
    // The second link is not the default, yet having the focus is enough to claim Enter. The first
    // must not be pressed a second time.
    guitest::KeyClick(Qt::Key_Return);
    EXPECT_EQ(firsts, 1);
    EXPECT_EQ(seconds, 1);
}

class CommandLinkLooks : public CommandLinkTest, public ::testing::WithParamInterface<LookCase> {
protected:
    void SetUp() override {
        Look = std::make_unique<ScopedLook>(GetParam());
        CommandLinkTest::SetUp();
    }
    void TearDown() override {
        // As with the push buttons, the form has to be gone before the former look comes back.
        Form.reset();
        Look.reset();
    }
    std::unique_ptr<ScopedLook> Look;
};

TEST_P(CommandLinkLooks, AnIdleFlatLinkIsWhiteWithItsFrameInTheSchemesColour) {
    TkxCommandButton* link = NewLink(40, "Titel|Notiz");
    Show();
    // A link with the focus would draw its frame differently, so the focus is moved to the edit
    // before the grab.
    Edit->SetFocus();
    guitest::ProcessEvents();
    const QImage image = link->Widget()->grab().toImage();
    EXPECT_EQ(image.pixel(185, 30) | 0xFF000000u, qRgb(255, 255, 255));
    // The top edge: white for a flat idle link in every scheme (not focused, not hot).
    EXPECT_EQ(image.pixel(185, 0) | 0xFF000000u, qRgb(255, 255, 255));
    // Without Flat the frame shows even on an idle link. Scheme 5 has a fixed gray; the other
    // looks shade the button face colour by 20, so the expected value follows the system colours.
    link->SetFlat(false);
    link->Repaint();
    const QImage framed = link->Widget()->grab().toImage();
    const TColor expected = GetParam().Scheme == 5 ? TColor(0xDADADA) : ShadeColor(clBtnFace, 20);
    const win::COLORREF c = ColorToRGB(expected);
    EXPECT_EQ(framed.pixel(185, 0) | 0xFF000000u, qRgb(win::GetRValue(c), win::GetGValue(c), win::GetBValue(c)));
}

INSTANTIATE_TEST_SUITE_P(Looks, CommandLinkLooks, ::testing::ValuesIn(Looks()), LookName);

} // namespace
