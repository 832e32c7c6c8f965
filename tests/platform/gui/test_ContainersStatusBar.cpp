// The containers and the status bar: the group box's and the panel's client areas, where
// their aligned children go, the captions and panel texts they show, and the status bar's
// panels.
#include "tests/fixtures/CaseName.h"
#include "tests/fixtures/gui/GuiHarness.h"

#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <memory>
#include <optional>

using namespace vcl;

namespace {

// Places group boxes, panels and status bars on a form of 544 x 371 and checks their bounds and
// the pixels they paint. The form has no border, so its client area is as big as its bounds and
// the expected numbers can be worked out from them. Make gives a control the form as owner and any
// container as parent; Grab shows the form and takes the control's picture, in which InkIn looks
// for text. Rectangles are written left, top, right, bottom, with right and bottom lying just
// outside.
class ContainerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Form = std::make_unique<TForm>(nullptr);
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(0, 0, 544, 371);
    }
    template <class T> T* Make(TWinControl* Parent) {
        auto* control = new T(Form.get());
        control->SetParent(Parent);
        return control;
    }
    // The form is shown first so that layout and fonts are settled before the picture is taken.
    // Pixel positions in the result are relative to the control, not the form.
    QImage Grab(TWinControl* Control) {
        guitest::ShowAndActivate(Form.get());
        return Control->Widget()->grab().toImage();
    }
    std::unique_ptr<TForm> Form;
};

// The columns and rows of dark (text) pixels inside R.
struct Ink {
    // The four are set together by the first dark pixel, so Left alone tells whether there was
    // one. All are empty when nothing was found, and Right and Bottom are the last dark pixels
    // themselves, not one past them.
    std::optional<int> Left, Right, Top, Bottom;
    bool Any() const { return Left.has_value(); }
};
// Dark means a grey value below 80, which lets lighter frame lines and faces pass unseen. R must
// lie inside the image. A single dark pixel at (5, 7) gives Left and Right 5, Top and Bottom 7.
Ink InkIn(const QImage& Image, const TRect& R) {
    Ink ink;
    for (int y = R.Top; y < R.Bottom; ++y)
        for (int x = R.Left; x < R.Right; ++x)
            if (qGray(Image.pixel(x, y)) < 80) {
                ink.Left = ink.Left ? std::min(*ink.Left, x) : x;
                ink.Right = ink.Right ? std::max(*ink.Right, x) : x;
                ink.Top = ink.Top ? std::min(*ink.Top, y) : y;
                ink.Bottom = ink.Bottom ? std::max(*ink.Bottom, y) : y;
            }
    return ink;
}

// Measured with the control's own font, so the expectations hold for whatever font the system
// supplies.
int TextHeightOf(TControl* Control) {
    TBitmap bitmap;
    bitmap.Canvas()->SetFont(Control->Font());
    return bitmap.Canvas()->TextHeight("0");
}

TEST_F(ContainerTest, AGroupBoxsChildrenLieInsideTheFrameBelowTheCaption) {
    auto* box = Make<TGroupBox>(Form.get());
    box->SetCaption("Log");
    box->SetAlign(alClient);
    auto* memo = Make<TMemo>(box);
    memo->SetAlign(alClient);
    guitest::ShowAndActivate(Form.get());
    const int h = TextHeightOf(box);
    ASSERT_GT(h, 0);
    EXPECT_EQ(box->BoundsRect(), (TRect{0, 0, 544, 371}));
    // The frame takes 2 pixels at the left, right and bottom, 544 - 2 = 542 and 371 - 2 = 369; at
    // the top the caption's line comes on top of them.
    EXPECT_EQ(memo->BoundsRect(), (TRect{2, h + 2, 542, 369}));

    // A bigger font moves the children down with the caption's line.
    box->Font()->SetHeight(-24);
    const int bigger = TextHeightOf(box);
    ASSERT_GT(bigger, h);
    // No events are processed in between: the font change alone must realign the children.
    EXPECT_EQ(memo->Top(), bigger + 2);
    EXPECT_EQ(memo->Height(), 369 - bigger - 2);
}

TEST_F(ContainerTest, AGroupBoxShowsItsCaptionOnTheFramesTopLine) {
    auto* box = Make<TGroupBox>(Form.get());
    box->SetBounds(0, 0, 300, 105);
    box->SetCaption("Fortschritt");
    QImage image = Grab(box);
    const int h = TextHeightOf(box);
    const Ink caption = InkIn(image, {0, 0, 300, h});
    ASSERT_TRUE(caption.Any());
    // The caption begins a little way in from the corner and, ending in the left half, is neither
    // centred nor stretched.
    EXPECT_GE(*caption.Left, 8);
    EXPECT_LT(*caption.Left, 14);
    EXPECT_LT(*caption.Right, 150);
    // Nothing dark inside the frame, below the caption, where the children go.
    EXPECT_FALSE(InkIn(image, {3, h + 3, 297, 102}).Any());
    // The frame's top line runs on both sides of the caption, broken where the caption is.
    const int line = h / 2;
    // The line is told from the face by comparing with a pixel 4 rows below it. The mask drops the
    // alpha byte, leaving the colour.
    EXPECT_NE(image.pixel(4, line) & 0xFFFFFF, image.pixel(4, line + 4) & 0xFFFFFF);
    EXPECT_NE(image.pixel(250, line) & 0xFFFFFF, image.pixel(250, line + 4) & 0xFFFFFF);
    const QRgb face = image.pixel(250, line + 4) & 0xFFFFFF;
    // Column 8 lies in the gap: both rows that the line could cover there show the plain face.
    EXPECT_EQ(image.pixel(8, line) & 0xFFFFFF, face);
    EXPECT_EQ(image.pixel(8, line + 1) & 0xFFFFFF, face);
}

struct PanelFrameCase {
    TBevelCut Outer;
    TBevelCut Inner;
    int32_t BevelWidth;
    int32_t BorderWidth;
    TRect Child; // the alClient child in a 200 x 100 panel
};

// Anything but the first three cuts is named "Space".
std::string CutName(TBevelCut Cut) {
    return Cut == bvNone ? "None" : Cut == bvLowered ? "Lowered" : Cut == bvRaised ? "Raised" : "Space";
}

class PanelFrameTest : public ContainerTest, public ::testing::WithParamInterface<PanelFrameCase> {};

TEST_P(PanelFrameTest, AnAlignedChildFillsWhatTheBevelsAndBorderLeave) {
    const PanelFrameCase& c = GetParam();
    auto* panel = Make<TPanel>(Form.get());
    panel->SetBounds(10, 10, 200, 100);
    panel->SetBevelOuter(c.Outer);
    panel->SetBevelInner(c.Inner);
    panel->SetBevelWidth(c.BevelWidth);
    panel->SetBorderWidth(c.BorderWidth);
    auto* bar = Make<TProgressBar>(panel);
    bar->SetAlign(alClient);
    guitest::ShowAndActivate(Form.get());
    // The child's origin is the client area, which the border has already shrunk; each bevel
    // present then insets the child by BevelWidth. With border 5 and one bevel of 3, the client
    // area is 190 x 90 and the child {3, 3, 187, 87}. Two bevels of 2 inset it by 4.
    EXPECT_EQ(bar->BoundsRect(), c.Child);
    // Bevels that change afterwards move the child too.
    panel->SetBevelOuter(bvNone);
    panel->SetBevelInner(bvNone);
    // With both bevels gone, just the border counts, once for each side.
    EXPECT_EQ(bar->BoundsRect(), (TRect{0, 0, 200 - 2 * c.BorderWidth, 100 - 2 * c.BorderWidth}));
}

// One bevel alone, the border alone, both bevels, and a bevel together with the border.
INSTANTIATE_TEST_SUITE_P(Bevels, PanelFrameTest,
                         ::testing::Values(PanelFrameCase{bvRaised, bvNone, 1, 0, {1, 1, 199, 99}},
                                           PanelFrameCase{bvNone, bvNone, 1, 5, {0, 0, 190, 90}},
                                           PanelFrameCase{bvRaised, bvLowered, 2, 0, {4, 4, 196, 96}},
                                           PanelFrameCase{bvLowered, bvNone, 3, 5, {3, 3, 187, 87}}),
                         [](const auto& info) {
                             const PanelFrameCase& c = info.param;
                             return testnames::Join(CutName(c.Outer), CutName(c.Inner), testnames::Number(c.BevelWidth),
                                                    "Border", testnames::Number(c.BorderWidth));
                         });

TEST_F(ContainerTest, TheUpdatersBottomRowsStackInOrderWithTheirChildrenInPlace) {
    auto* status = Make<TStatusBar>(Form.get());
    auto* buttons = Make<TPanel>(Form.get());
    buttons->SetAlign(alBottom);
    buttons->SetHeight(39);
    buttons->SetBevelOuter(bvNone);
    auto* close = Make<TButton>(buttons);
    close->SetBounds(460, 8, 75, 25);
    auto* progress = Make<TGroupBox>(Form.get());
    progress->SetAlign(alBottom);
    progress->SetHeight(44);
    auto* log = Make<TGroupBox>(Form.get());
    log->SetAlign(alClient);
    guitest::ShowAndActivate(Form.get());
    EXPECT_EQ(status->Align(), alBottom);
    // Bottom rows stack upwards in the order they were made: the status bar, 19 high, starts at
    // 371 - 19 = 352, the buttons at 352 - 39 = 313, the progress box at 313 - 44 = 269. The
    // client-aligned log gets what is left.
    EXPECT_EQ(status->BoundsRect(), (TRect{0, 352, 544, 371}));
    EXPECT_EQ(buttons->BoundsRect(), (TRect{0, 313, 544, 352}));
    // A child without alignment keeps its bounds, counted from its panel and not from the form.
    EXPECT_EQ(close->BoundsRect(), (TRect{460, 8, 535, 33}));
    EXPECT_EQ(progress->BoundsRect(), (TRect{0, 269, 544, 313}));
    EXPECT_EQ(log->BoundsRect(), (TRect{0, 0, 544, 269}));
}

class PanelCaptionTest : public ContainerTest, public ::testing::WithParamInterface<TAlignment> {};

TEST_P(PanelCaptionTest, TheCaptionStandsWhereItsAlignmentSaysCentredVertically) {
    auto* panel = Make<TPanel>(Form.get());
    panel->SetBounds(0, 0, 300, 41);
    panel->SetCaption("Webupdate");
    panel->SetAlignment(GetParam());
    QImage image = Grab(panel);
    // The outermost pixel on each side is left out so that an edge drawn there isn't taken for
    // text.
    const Ink ink = InkIn(image, {1, 1, 299, 40});
    ASSERT_TRUE(ink.Any());
    const int middle = (*ink.Left + *ink.Right) / 2;
    switch (GetParam()) {
    case taLeftJustify:
        EXPECT_LE(*ink.Left, 6);
        break;
    case taRightJustify:
        EXPECT_GE(*ink.Right, 292);
        break;
    case taCenter:
        EXPECT_NEAR(middle, 150, 3);
        break;
    }
    // Half of the height 41 is 20; the tolerance allows for glyphs that don't fill their line
    // evenly.
    EXPECT_NEAR((*ink.Top + *ink.Bottom) / 2, 20, 3);
}

INSTANTIATE_TEST_SUITE_P(
    Alignments, PanelCaptionTest, ::testing::Values(taLeftJustify, taCenter, taRightJustify), [](const auto& info) {
        return std::string(info.param == taLeftJustify ? "Left" : info.param == taCenter ? "Center" : "Right");
    });

class StatusBarTest : public ContainerTest {
protected:
    void SetUp() override {
        // Must come first: it creates the form that Make needs as owner.
        ContainerTest::SetUp();
        Bar = Make<TStatusBar>(Form.get());
    }
    TStatusBar* Bar;
};

TEST_F(StatusBarTest, PanelsLieSideBySideAndTheLastReachesTheEdgeOrTheGrip) {
    for (auto [width, text] : {std::pair{100, "Bereit"}, std::pair{60, ""}, std::pair{80, "Zeile 3"}}) {
        TStatusPanel* panel = Bar->Panels()->Add();
        panel->SetWidth(width);
        panel->SetText(text);
    }
    guitest::ShowAndActivate(Form.get());
    EXPECT_EQ(Bar->PanelRect(0), (TRect{0, 2, 100, 19}));
    EXPECT_EQ(Bar->PanelRect(1), (TRect{102, 2, 162, 19}));
    // Panels are 2 pixels apart, so the third starts at 100 + 2 + 60 + 2 = 164. Being the last it
    // ignores its width of 80 and runs to the edge, less 19 for the grip.
    EXPECT_EQ(Bar->PanelRect(2), (TRect{164, 2, 544 - 19, 19}));
    Bar->SetSizeGrip(false);
    EXPECT_EQ(Bar->PanelRect(2), (TRect{164, 2, 544, 19}));
    Bar->Panels()->Items(0)->SetWidth(40);
    EXPECT_EQ(Bar->PanelRect(1), (TRect{42, 2, 102, 19}));
    // An index past the last panel gives an empty rectangle instead of failing.
    EXPECT_EQ(Bar->PanelRect(3), TRect{});

    // Each text is shown in its own panel, from its left; the empty one shows none.
    QImage image = Grab(Bar);
    for (int i = 0; i < 3; ++i) {
        TRect inner = Bar->PanelRect(i);
        // Shrinking by one keeps the panel's own edge out of the search for text.
        win::InflateRect(&inner, -1, -1);
        const Ink ink = InkIn(image, inner);
        EXPECT_EQ(ink.Any(), !Bar->Panels()->Items(i)->Text().empty()) << i;
        // Left holds no value for the empty panel and must not be read then.
        if (ink.Any()) {
            EXPECT_LE(*ink.Left, inner.Left + 4) << i;
        }
    }
}

TEST_F(StatusBarTest, ASimplePanelShowsTheSimpleTextOverTheWholeWidth) {
    Bar->Panels()->Add()->SetText("Panel");
    Bar->SetSimplePanel(true);
    Bar->SetSizeGrip(false);
    Bar->SetSimpleText("Verbindung wird hergestellt");
    QImage image = Grab(Bar);
    EXPECT_EQ(Bar->PanelRect(0), (TRect{0, 2, 544, 19}));
    // The simple panel's rectangle without its edge.
    const Ink shown = InkIn(image, {1, 3, 543, 18});
    ASSERT_TRUE(shown.Any());
    EXPECT_LE(*shown.Left, 5);
    EXPECT_GT(*shown.Right, 100); // the long text, not the panel's "Panel"

    Bar->SetSimpleText("");
    guitest::ProcessEvents();
    // An empty simple text shows nothing; the bar doesn't fall back to the panel's text while
    // SimplePanel is on.
    EXPECT_FALSE(InkIn(Bar->Widget()->grab().toImage(), {1, 3, 543, 18}).Any());
    // Back to the panels: their text again.
    Bar->SetSimplePanel(false);
    guitest::ProcessEvents();
    const Ink panel = InkIn(Bar->Widget()->grab().toImage(), {1, 3, 543, 18});
    ASSERT_TRUE(panel.Any());
    EXPECT_LT(*panel.Right, 100);
}

} // namespace
