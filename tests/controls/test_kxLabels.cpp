/*
 * Checks how TkxLabel and TkxHtmlLabel measure, place and draw their text and how they answer the
 * mouse and accelerator keys. The Labels fixture installs a text measurer with fixed advances, so
 * the expected bounds can be worked out by hand. Drawing is checked by attaching a recorder to the
 * canvas's device context for one paint and looking at the calls it collected. The LabelMouse
 * cases also need a running application, and those that show a form wait until it is active.
 */
#include "controls/kxLabels.h"

#include "tests/fixtures/CaseName.h"

#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vcl::TRect;

namespace {

// Opens what the tests look at.
class TestLabel : public TkxLabel {
public:
    using TkxLabel::DoDrawText;
    using TkxLabel::FShadowSizeKept;
    using TkxLabel::FShadowSizeSet;
    using TkxLabel::MouseDown;
    using TkxLabel::MouseUp;
    using TkxLabel::Paint;
    using TkxLabel::TkxLabel;
};

class TestHtmlLabel : public TkxHtmlLabel {
public:
    using TkxHtmlLabel::Paint;
    using TkxHtmlLabel::TkxHtmlLabel;
};

// The calls of one paint of the control, by name.
template <class L> std::vector<win::GdiCall> PaintCalls(L& Label, const char* Name) {
    // The recorder is local, so it has to be detached again before this function returns;
    // otherwise the device context would keep a pointer to a dead object.
    win::GdiRecorder recorder;
    win::SetDCRecorder(Label.Canvas()->Handle(), &recorder);
    Label.Paint();
    win::SetDCRecorder(Label.Canvas()->Handle(), nullptr);
    return recorder.Named(Name);
}

// Labels measured by fixed advances: 6 pixels a character, 13 a line.
class Labels : public ::testing::Test {
protected:
    // FMeasurer is built before this body runs and is destroyed after the destructor's body, so
    // the global pointer is cleared while the measurer still exists.
    Labels() { win::SetDefaultTextMeasurer(&FMeasurer); }
    ~Labels() override { win::SetDefaultTextMeasurer(nullptr); }

    win::FixedAdvanceMeasurer FMeasurer{6, 13, 10};
};

TEST_F(Labels, ANewLabelIs65By17AutoSizedAndNotOpaque) {
    TestLabel label(nullptr);
    // The size holds although auto size is on, as no caption has been set to measure.
    EXPECT_EQ(label.Width(), 65);
    EXPECT_EQ(label.Height(), 17);
    EXPECT_TRUE(label.AutoSize());
    EXPECT_TRUE(label.Transparent());
    EXPECT_TRUE(label.ControlStyle().Contains(vcl::csReplicatable));
    EXPECT_EQ(label.ShadowSize(), 1);
    EXPECT_EQ(label.ShadowColor(), vcl::clBtnHighlight);
    label.SetTransparent(false);
    EXPECT_TRUE(label.ControlStyle().Contains(vcl::csOpaque));
}

// One step of a shadow sequence and the state after it.
struct ShadowStep {
    bool SetsPosition;
    int Value;
    // What ShadowSize() returns. In the rows below it equals Set while a position is in force and
    // Kept while there is none.
    int Size;
    int Set;
    int Kept;
};

class ShadowSequences : public Labels, public ::testing::WithParamInterface<std::vector<ShadowStep>> {};

TEST_P(ShadowSequences, TheTwoSizesFollowThePosition) {
    // One label goes through all steps, so each step starts from the state the one before left.
    TestLabel label(nullptr);
    int step = 0;
    for (const ShadowStep& s : GetParam()) {
        if (s.SetsPosition)
            label.SetShadowPos(TkxShadowPosition(s.Value));
        else
            label.SetShadowSize(uint8_t(s.Value));
        EXPECT_EQ(label.ShadowSize(), s.Size) << "step " << step;
        EXPECT_EQ(label.FShadowSizeSet, s.Set) << "step " << step;
        EXPECT_EQ(label.FShadowSizeKept, s.Kept) << "step " << step;
        ++step;
    }
}

// A row gives the setter, its value and then Size, Set and Kept. In the first sequence writing 3
// leaves Set at 0, the position copies the 3 into Set, and spNone puts Set back to 0 while Kept
// holds the 3 for the next position.
INSTANTIATE_TEST_SUITE_P(
    Steps, ShadowSequences,
    ::testing::Values(
        // A size written without a position is kept and taken over by the next position.
        std::vector<ShadowStep>{{false, 3, 3, 0, 3}, {true, spRightBottom, 3, 3, 3}, {true, spNone, 3, 0, 3}},
        // A size written with a position goes back into the kept one when it is cleared.
        std::vector<ShadowStep>{{true, spLeftTop, 1, 1, 1}, {false, 4, 4, 4, 1}, {true, spNone, 4, 0, 4}},
        // Writing the size in use is ignored; a cleared 0 comes back as 1.
        std::vector<ShadowStep>{{true, spRightTop, 1, 1, 1}, {false, 0, 0, 0, 1}, {true, spNone, 1, 0, 1}},
        // Without a position a 0 equals the unused size and is ignored.
        std::vector<ShadowStep>{{false, 0, 1, 0, 1}, {true, spLeftBottom, 1, 1, 1}},
        // Moving from one position to another keeps the size.
        std::vector<ShadowStep>{{false, 2, 2, 0, 2}, {true, spLeftTop, 2, 2, 2}, {true, spRightTop, 2, 2, 2}}),
                         [](const auto& info) { return testnames::Join("Sequence", testnames::Number(info.index)); });

TEST_F(Labels, EllipsisAndAutoSizeExcludeEachOther) {
    TestLabel label(nullptr);
    label.SetEllipsisPosition(epEndEllipsis);
    EXPECT_FALSE(label.AutoSize());
    label.SetAutoSize(true);
    EXPECT_EQ(label.EllipsisPosition(), epNone);
    // Clearing the ellipsis leaves auto size on; it is switched off by choosing a real ellipsis.
    label.SetEllipsisPosition(epNone);
    EXPECT_TRUE(label.AutoSize());
}

struct FitCase {
    TkxShadowPosition Position;
    int Size;
    int Width;
    int Height;
};

// Indexed by the TkxShadowPosition value, so the order has to follow that enumeration.
constexpr const char* kPositionNames[] = {"None", "LeftTop", "LeftBottom", "RightBottom", "RightTop"};

class AutoSizes : public Labels, public ::testing::WithParamInterface<FitCase> {};

// "abc" is 18 by 13 from x = 1; measuring adds 1 and the shadow's rectangle.
TEST_P(AutoSizes, TheBoundsHoldTheTextAndItsShadow) {
    TestLabel label(nullptr);
    label.SetShadowPos(GetParam().Position);
    label.SetShadowSize(uint8_t(GetParam().Size));
    label.SetCaption("abc");
    EXPECT_EQ(label.Width(), GetParam().Width);
    EXPECT_EQ(label.Height(), GetParam().Height);
}

// Without a shadow the width is 1 + 18 + 1 = 20. A shadow of 2 to the right and down makes that 22
// and the height 13 + 2 = 15, while one to the left and up adds nothing.
INSTANTIATE_TEST_SUITE_P(Shadows, AutoSizes,
                         ::testing::Values(FitCase{spNone, 1, 20, 13}, FitCase{spRightBottom, 2, 22, 15},
                                           FitCase{spLeftTop, 1, 20, 13}),
                         [](const auto& info) {
                             using namespace testnames;
                             const auto& c = info.param;
                             return Join(kPositionNames[c.Position], "Size", Number(c.Size));
                         });

TEST_F(Labels, AnEmptyCaptionMeasuresOneBlankLine) {
    TestLabel label(nullptr);
    // Sets a text first, so that the empty caption is a change and gets measured.
    label.SetCaption("x");
    label.SetCaption("");
    EXPECT_EQ(label.Width(), 1 + 6 + 1);
    EXPECT_EQ(label.Height(), 13);
}

TEST_F(Labels, RightAlignedAutoSizeKeepsTheRightEdge) {
    TestLabel label(nullptr);
    // The right edge is 100 + 65 = 165. At the new width of 20 the label has to move to 145 to
    // keep it.
    label.SetBounds(100, 5, 65, 17);
    label.SetAlignment(vcl::taRightJustify);
    label.SetCaption("abc");
    EXPECT_EQ(label.Left() + label.Width(), 165);
    EXPECT_EQ(label.Width(), 20);
}

TEST_F(Labels, AWrappingLabelFitsItsLinesInItsWidth) {
    TestLabel label(nullptr);
    // Auto size is off while the caption is set, so the label still has its 65 pixels when the
    // wrapped text is measured. "aaaa bbbb" takes 9 * 6 = 54, and the third word would need 84.
    label.SetAutoSize(false);
    label.SetWordWrap(true);
    label.SetCaption("aaaa bbbb cccc");
    label.SetAutoSize(true);
    // 63 pixels of room from x = 1: two lines, the widest 54.
    EXPECT_EQ(label.Width(), 1 + 54 + 1);
    EXPECT_EQ(label.Height(), 26);
}

TEST_F(Labels, WithoutAutoSizeTheBoundsStay) {
    TestLabel label(nullptr);
    label.SetAutoSize(false);
    // Fourteen characters take 84 pixels, so a label that fitted itself would change its width.
    label.SetCaption("a long caption");
    EXPECT_EQ(label.Width(), 65);
}

TEST_F(Labels, ADisabledLabelIsEmbossedGrayOnAWhiteCopyOnePixelRightAndDown) {
    TestLabel label(nullptr);
    label.SetAutoSize(false);
    label.SetCaption("Ab");
    label.SetEnabled(false);
    win::GdiRecorder recorder;
    win::SetDCRecorder(label.Canvas()->Handle(), &recorder);
    TRect r{1, 0, 64, 17};
    label.DoDrawText(r, win::DT_LEFT);
    win::SetDCRecorder(label.Canvas()->Handle(), nullptr);
    const auto calls = recorder.Named("DrawText");
    ASSERT_EQ(calls.size(), 2u);
    // The highlight copy comes first, moved by one pixel each way, so the gray text drawn after it
    // at the unmoved rectangle lies on top.
    EXPECT_EQ(calls[0].Rect, (TRect{2, 1, 65, 18}));
    EXPECT_EQ(calls[0].TextColor, vcl::ColorToRGB(vcl::clBtnHighlight));
    EXPECT_EQ(calls[1].Rect, (TRect{1, 0, 64, 17}));
    EXPECT_EQ(calls[1].TextColor, vcl::ColorToRGB(vcl::clGrayText));
}

TEST_F(Labels, FlagsFollowAccelCharAndEllipsis) {
    TestLabel label(nullptr);
    label.SetCaption("&Ab");
    label.SetShowAccelChar(false);
    label.SetEllipsisPosition(epPathEllipsis);
    win::GdiRecorder recorder;
    win::SetDCRecorder(label.Canvas()->Handle(), &recorder);
    TRect r{1, 0, 64, 17};
    label.DoDrawText(r, win::DT_LEFT);
    win::SetDCRecorder(label.Canvas()->Handle(), nullptr);
    const auto calls = recorder.Named("DrawText");
    ASSERT_FALSE(calls.empty());
    // With accelerators off the ampersand is ordinary text, which DT_NOPREFIX tells DrawText. The
    // last call is the one checked, as the text itself is drawn last.
    EXPECT_TRUE(calls.back().Flags & win::DT_NOPREFIX);
    EXPECT_TRUE(calls.back().Flags & win::DT_PATH_ELLIPSIS);
}

TEST_F(Labels, AnInvisibleFontColourDrawsNothing) {
    TestLabel label(nullptr);
    label.SetCaption("Ab");
    label.Font()->SetColor(vcl::clNone);
    win::GdiRecorder recorder;
    win::SetDCRecorder(label.Canvas()->Handle(), &recorder);
    TRect r{1, 0, 64, 17};
    label.DoDrawText(r, win::DT_LEFT);
    win::SetDCRecorder(label.Canvas()->Handle(), nullptr);
    EXPECT_TRUE(recorder.Named("DrawText").empty());
}

struct AngleFit {
    TkxAngle Angle;
    int Width;
    int Height;
};

class AngleSizes : public Labels, public ::testing::WithParamInterface<AngleFit> {};

TEST_P(AngleSizes, TurnedTextMeasuresItsTurnedBox) {
    TestLabel label(nullptr);
    label.SetAngle(GetParam().Angle);
    label.SetCaption("abcdefghij");
    EXPECT_EQ(label.Width(), GetParam().Width);
    EXPECT_EQ(label.Height(), GetParam().Height);
}

// Ten characters are 60 by 13. A quarter turn swaps the sides, a half turn keeps them, and the
// width gets 1 more in each case.
INSTANTIATE_TEST_SUITE_P(Angles, AngleSizes,
                         ::testing::Values(AngleFit{ang90, 1 + 13, 60}, AngleFit{ang180, 1 + 60, 13},
                                           AngleFit{ang270, 1 + 13, 60}),
                         [](const auto& info) {
                             using namespace testnames;
                             const auto& c = info.param;
                             // The enumerators count quarter turns, so ang270 is 3 and gives 270.
                             return Join("Angle", Number(90 * int(c.Angle)));
                         });

TEST_F(Labels, TheAcceleratorFallsBackToOnClick) {
    TestLabel label(nullptr);
    label.SetCaption("&Save");
    int clicks = 0;
    label.OnClick = [&](vcl::TObject*) { ++clicks; };
    // A result of 1 means the key was handled. With no focus control set, the label calls OnClick
    // instead; the two calls that return 0 must not add a click.
    EXPECT_EQ(label.Perform(vcl::CM_DIALOGCHAR, 'S', 0), 1);
    EXPECT_EQ(label.Perform(vcl::CM_DIALOGCHAR, 'x', 0), 0);
    label.SetShowAccelChar(false);
    EXPECT_EQ(label.Perform(vcl::CM_DIALOGCHAR, 'S', 0), 0);
    EXPECT_EQ(clicks, 1);
}

TEST_F(Labels, SetTextAndFitTakesTheMeasuredRectangleTwoPixelsWider) {
    TestLabel label(nullptr);
    TRect r{10, 20, 200, 100};
    label.SetTextAndFit(r, "abc", win::DT_LEFT);
    EXPECT_EQ(label.Caption(), "abc");
    // Left and top stay and the rest is measured anew: three characters are 18 wide, which gives
    // 30 on the right, and one line gives 33 at the bottom.
    EXPECT_EQ(r, (TRect{10, 20, 10 + 18 + 2, 20 + 13}));
    EXPECT_EQ(label.BoundsRect(), r);
}

TEST_F(Labels, TheFocusControlIsClearedWhenItGoes) {
    TestLabel label(nullptr);
    {
        // The control dies at the end of this block, and the label must drop its pointer by then.
        vcl::TWinControl edit(nullptr);
        label.SetFocusControl(&edit);
        EXPECT_EQ(label.FocusControl(), &edit);
    }
    EXPECT_EQ(label.FocusControl(), nullptr);
}

struct LayoutCase {
    vcl::TTextLayout Layout;
    int Top;
};

// Indexed by the TTextLayout value, so the order matters here too.
constexpr const char* kLayoutNames[] = {"Top", "Center", "Bottom"};

class LabelLayouts : public Labels, public ::testing::WithParamInterface<LayoutCase> {};

// A 40 pixel high label; one line is 13 high.
TEST_P(LabelLayouts, TheTextMovesDownByTheRoomTheLayoutGives) {
    TestLabel label(nullptr);
    label.SetAutoSize(false);
    label.SetBounds(0, 0, 80, 40);
    label.SetCaption("ab");
    label.SetLayout(GetParam().Layout);
    const auto calls = PaintCalls(label, "DrawText");
    ASSERT_FALSE(calls.empty());
    const win::GdiCall& drawn = calls.back();
    // The free height is 40 - 13 = 27, so the text starts at 0, at 27 / 2 = 13 or at 27. The whole
    // rectangle moves down and is not cut at the label's bottom edge. One pixel stays free on the
    // left and right.
    EXPECT_EQ(drawn.Rect, (TRect{1, GetParam().Top, 79, 40 + GetParam().Top}));
    // Measuring calls carry DT_CALCRECT and draw nothing; the last call must be the one that
    // writes.
    EXPECT_FALSE(drawn.Flags & win::DT_CALCRECT);
    EXPECT_TRUE(drawn.Flags & win::DT_EXPANDTABS);
}

INSTANTIATE_TEST_SUITE_P(Layouts, LabelLayouts,
                         ::testing::Values(LayoutCase{vcl::tlTop, 0}, LayoutCase{vcl::tlCenter, 13},
                                           LayoutCase{vcl::tlBottom, 27}),
                         [](const auto& info) {
                             using namespace testnames;
                             const auto& c = info.param;
                             return std::string(kLayoutNames[c.Layout]);
                         });

TEST_F(Labels, AnOpaqueLabelFillsItsClientAreaWithItsColour) {
    TestLabel label(nullptr);
    label.SetAutoSize(false);
    label.SetColor(vcl::clYellow);
    label.SetTransparent(false);
    const auto fills = PaintCalls(label, "FillRect");
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].Rect, (TRect{0, 0, 65, 17}));
    EXPECT_EQ(fills[0].Brush.lbColor, vcl::ColorToRGB(vcl::clYellow));
    label.SetTransparent(true);
    EXPECT_TRUE(PaintCalls(label, "FillRect").empty());
}

TEST_F(Labels, TurnedTextWritesTheShadowFirstAtTheMovedOrigin) {
    TestLabel label(nullptr);
    label.SetAutoSize(false);
    label.SetBounds(0, 0, 98, 80);
    label.SetCaption("abcdefghij");
    label.SetAngle(ang90);
    label.SetAlignment(vcl::taCenter);
    label.SetShadowPos(spRightBottom);
    label.SetShadowSize(2);
    label.SetShadowColor(vcl::clRed);
    label.Font()->SetColor(vcl::clBlue);
    const auto calls = PaintCalls(label, "ExtTextOut");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].Points.at(0), (vcl::TPoint{2, 72}));
    EXPECT_EQ(calls[0].TextColor, vcl::ColorToRGB(vcl::clRed));
    // At 90 degrees the text runs upwards. Centred in 80 pixels, 60 pixels of text start at (80 +
    // 60) / 2 = 70 and end at 10. The shadow of 2 to the right and down is written first, at (2,
    // 72), so that the text covers it.
    EXPECT_EQ(calls[1].Points.at(0), (vcl::TPoint{0, 70}));
    EXPECT_EQ(calls[1].TextColor, vcl::ColorToRGB(vcl::clBlue));
    // Escapement is given in tenths of a degree.
    EXPECT_EQ(calls[1].Font.lfEscapement, 900);
}

TEST_F(Labels, AnHtmlLabelPaintsFromOnePixelInWithEllipses) {
    TestHtmlLabel label(nullptr);
    label.SetAutoSize(false);
    // Ten characters need 60 pixels and the label has 30, so the text is cut and ends in a run of
    // three dots.
    label.SetBounds(0, 0, 30, 17);
    label.SetCaption("<b>abcdefghij</b>");
    const auto runs = PaintCalls(label, "ExtTextOut");
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.front().Points.at(0), (vcl::TPoint{1, 0}));
    EXPECT_GE(runs.front().Font.lfWeight, win::FW_BOLD);
    EXPECT_EQ(runs.back().Text, "...");
}

// ---- Mouse tracking on a shown form -------------------------------------------------

class LabelMouse : public Labels {
protected:
    static void SetUpTestSuite() {
        // An application that already exists is used as it is. The flag records that this suite
        // made its own, so the teardown ends no application it did not start.
        if (vcl::Screen == nullptr) {
            vcl::InitApplication();
            FMadeApplication = true;
        }
    }
    static void TearDownTestSuite() {
        if (FMadeApplication)
            vcl::DoneApplication();
        FMadeApplication = false;
    }

private:
    static inline bool FMadeApplication = false;
};

TEST_F(LabelMouse, LeavingWithTheButtonHeldWaitsForTheRelease) {
    vcl::TForm form(nullptr);
    form.SetBounds(0, 0, 200, 100);
    // Declared after the form that owns it, so the label is destroyed first.
    TestLabel label(&form);
    label.SetParent(&form);
    label.SetBounds(10, 10, 65, 17);
    int enters = 0;
    int leaves = 0;
    label.OnMouseEnter = [&](vcl::TObject*) { ++enters; };
    label.OnMouseLeave = [&](vcl::TObject*) { ++leaves; };
    form.Show();
    // Activation arrives through the event loop, so events are pumped for up to 20 rounds. Without
    // an active window the label would ignore the mouse entering.
    for (int i = 0; i < 20 && !form.Active(); ++i)
        QApplication::processEvents();
    ASSERT_TRUE(form.Active());

    label.Perform(vcl::CM_MOUSEENTER, 0, 0);
    EXPECT_EQ(enters, 1);
    EXPECT_TRUE(label.MouseOver());
    label.MouseDown(vcl::mbLeft, {}, 3, 3);
    label.Perform(vcl::CM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(leaves, 0);
    // Released away from the label: the state is looked at again.
    vcl::Mouse()->SetCursorPos(form.ClientToScreen(vcl::TPoint{150, 80}));
    // The position is relative to the label at (10, 10), so 140, 70 is the same point as 150, 80
    // on the form. The leave held back during the press is reported here.
    label.MouseUp(vcl::mbLeft, {}, 140, 70);
    EXPECT_EQ(leaves, 1);
    EXPECT_FALSE(label.MouseOver());
    // Back over the label: disabling it is a leave.
    label.Perform(vcl::CM_MOUSEENTER, 0, 0);
    EXPECT_EQ(enters, 2);
    label.SetEnabled(false);
    EXPECT_EQ(leaves, 2);
    form.Hide();
    QApplication::processEvents();
}

TEST_F(LabelMouse, TheAcceleratorFocusesTheFocusControl) {
    vcl::TForm form(nullptr);
    form.SetBounds(0, 0, 200, 100);
    vcl::TEdit edit(&form);
    edit.SetParent(&form);
    edit.SetBounds(80, 10, 100, 21);
    TestLabel label(&form);
    label.SetParent(&form);
    label.SetCaption("&Name");
    label.SetFocusControl(&edit);
    int clicks = 0;
    label.OnClick = [&](vcl::TObject*) { ++clicks; };
    form.Show();
    for (int i = 0; i < 20 && !form.Active(); ++i)
        QApplication::processEvents();
    ASSERT_TRUE(form.Active());
    EXPECT_EQ(label.Perform(vcl::CM_DIALOGCHAR, 'n', 0), 1);
    // The focus change may still be waiting in the event queue, so it is processed before the
    // check.
    QApplication::processEvents();
    EXPECT_TRUE(edit.Focused());
    // A focus control takes the key, and OnClick is not called as well.
    EXPECT_EQ(clicks, 0);
    // A focus control that cannot take the focus leaves the key unhandled.
    edit.SetEnabled(false);
    EXPECT_EQ(label.Perform(vcl::CM_DIALOGCHAR, 'n', 0), 0);
    form.Hide();
    QApplication::processEvents();
}

TEST_F(LabelMouse, NoEnterWhileDisabledOrInTheBackground) {
    TestLabel label(nullptr);
    int enters = 0;
    label.OnMouseEnter = [&](vcl::TObject*) { ++enters; };
    label.Perform(vcl::CM_MOUSEENTER, 0, 0); // no window of ours is active
    label.SetEnabled(false);
    label.Perform(vcl::CM_MOUSEENTER, 0, 0);
    EXPECT_EQ(enters, 0);
}

// ---- HTML label ---------------------------------------------------------------------

// An opaque HTML label of three lines, aligned right or centred, on a shown form: every
// line must reach the screen (measuring a line must not wipe the ones drawn before it).
class HtmlLabelLines : public LabelMouse, public ::testing::WithParamInterface<vcl::TAlignment> {};

TEST_P(HtmlLabelLines, EveryLineOfAnOpaqueAlignedLabelIsShown) {
    vcl::TForm form(nullptr);
    form.SetBounds(0, 0, 200, 100);
    TkxHtmlLabel label(&form);
    label.SetParent(&form);
    label.SetAutoSize(false);
    label.SetTransparent(false);
    label.SetColor(vcl::clYellow);
    label.Font()->SetColor(vcl::clBlack);
    label.SetAlignment(GetParam());
    // Three lines of 13 pixels and 4 more, which stay free of text below the last line.
    label.SetBounds(10, 10, 150, 3 * 13 + 4);
    label.SetCaption("<b>one</b>\r\ntwo\r\nthree");
    form.Show();
    for (int i = 0; i < 20 && !form.Active(); ++i)
        QApplication::processEvents();
    const QImage image = form.Widget()->grab().toImage();
    for (int line = 0; line < 3; ++line) {
        int dark = 0;
        for (int y = 10 + line * 13; y < 10 + (line + 1) * 13; ++y)
            for (int x = 10; x < 160; ++x)
                dark += qGray(image.pixel(x, y)) < 96;
        EXPECT_GT(dark, 0) << "line " << line;
    }
    // The label's colour is still behind the text.
    EXPECT_EQ(image.pixel(12, 10 + 3 * 13 + 1), qRgb(255, 255, 0));
    form.Hide();
    QApplication::processEvents();
}

INSTANTIATE_TEST_SUITE_P(Alignments, HtmlLabelLines, ::testing::Values(vcl::taRightJustify, vcl::taCenter),
                         [](const ::testing::TestParamInfo<vcl::TAlignment>& info) {
                             return std::string(info.param == vcl::taRightJustify ? "Right" : "Centred");
                         });

TEST_F(Labels, AnEmptyHtmlCaptionGetsNoWidthAndTheHeightOfWg) {
    TkxHtmlLabel label(nullptr);
    // Switching auto size off and on again makes the label measure itself without a change of
    // caption.
    label.SetAutoSize(false);
    label.SetAutoSize(true);
    EXPECT_EQ(label.Width(), 0);
    EXPECT_EQ(label.Height(), 13);
    EXPECT_EQ(label.TabWidth(), 10);
}

TEST_F(Labels, AnHtmlLabelFitsItsLines) {
    TkxHtmlLabel label(nullptr);
    label.SetCaption("<b>ab</b>\r\nabcd");
    // The longer line decides: "abcd" is 24 wide and 2 are added. Two lines of 13 make the height.
    EXPECT_EQ(label.Width(), 26);
    EXPECT_EQ(label.Height(), 26);
}

TEST_F(Labels, ARightAlignedHtmlLabelKeepsItsRightEdge) {
    TkxHtmlLabel label(nullptr);
    label.SetBounds(100, 0, 65, 17);
    label.SetAlignment(vcl::taRightJustify);
    label.SetCaption("ab");
    // Two characters give 12 + 2 = 14, so the left edge moves to 151.
    EXPECT_EQ(label.Left(), 100 + 65 - 14);
    EXPECT_EQ(label.Width(), 14);
}

struct PlainCase {
    std::string Caption;
    std::string Plain;
};

class HtmlPlainText : public ::testing::TestWithParam<PlainCase> {};

TEST_P(HtmlPlainText, TagsAreCutOut) {
    TkxHtmlLabel label(nullptr);
    label.SetAutoSize(false);
    label.SetCaption(GetParam().Caption);
    std::string text;
    TkxCustomHtmlLabel::GetPlainText(&label, text);
    EXPECT_EQ(text, GetParam().Plain);
}

// The tags b, i, u and c are cut out in either case, also a closing one that was never opened. An
// unknown tag such as <x> and a tag without its closing bracket stay in the text as they are.
INSTANTIATE_TEST_SUITE_P(Captions, HtmlPlainText,
                         ::testing::Values(PlainCase{"<b>Bold</b><c:red>Red</c>Plain", "BoldRedPlain"},
                                           PlainCase{"<I>a</i><U>b</U></C>", "ab"}, PlainCase{"<C:$0000FF>x", "x"},
                                           PlainCase{"a<x>b", "a<x>b"}, PlainCase{"a<c:red", "a<c:red"},
                                           PlainCase{"", ""}),
                         [](const auto& info) {
                             using namespace testnames;
                             const auto& c = info.param;
                             return Text(c.Caption);
                         });

} // namespace
