/*
 * Checks the size, state, glyph, drawing and input handling of the check box, radio button and
 * expand buttons. Thin subclasses open protected members, and the fixture gives the control tests
 * a form, fixed text metrics and a sound recorder. Drawing is checked either by rendering into an
 * image and comparing pixels or by recording the drawing calls of one paint. Parameterised suites
 * cover the style limits, the choice of strip by Windows release and the vertical layout. A test
 * that needs another look makes its own look profile before the control it checks.
 */
#include "controls/kxCheckBox.h"

#include "test_kxXPUtilsLook.h"

#include "controls/kxRes.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Messages.h"
#include "platform/win/Gdi.h"
#include "platform/win/Sound.h"
#include "platform/win/User.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// The using declarations make these members public so that the tests can call them directly;
// nothing is overridden.
class TestCheckBox : public TkxCheckBox {
public:
    using TkxCheckBox::CaptionRect;
    using TkxCheckBox::GlyphStrip;
    using TkxCheckBox::Paint;
    using TkxCheckBox::TkxCheckBox;
};

class TestExpandButton : public TkxExpandButton {
public:
    using TkxExpandButton::GlyphStrip;
    using TkxExpandButton::TkxExpandButton;
};

class TestDialogExpandButton : public TkxDialogExpandButton {
public:
    using TkxDialogExpandButton::GlyphStrip;
    using TkxDialogExpandButton::TkxDialogExpandButton;
};

// One paint of the box into an image of its size.
QImage PaintedImage(TestCheckBox& Box) {
    QImage image(Box.Width(), Box.Height(), QImage::Format_RGB32);
    // A new QImage has undefined content, so it is filled first: a pixel the paint leaves out
    // reads as black rather than as chance data.
    image.fill(Qt::black);
    win::HDC dc = win::CreateImageDC(&image);
    // The canvas borrows the handle for this one paint and gives it up before the DC is deleted,
    // so it is not left holding a dead handle.
    Box.Canvas()->SetHandle(dc);
    Box.Paint();
    Box.Canvas()->SetHandle(nullptr);
    win::ReleaseDCPainter(dc);
    win::DeleteDC(dc);
    return image;
}

std::vector<win::GdiCall> PaintCalls(TestCheckBox& Box, const char* Name) {
    win::GdiRecorder recorder;
    // The recorder lives in this stack frame, so it has to be detached again before the function
    // returns.
    win::SetDCRecorder(Box.Canvas()->Handle(), &recorder);
    Box.Paint();
    win::SetDCRecorder(Box.Canvas()->Handle(), nullptr);
    return recorder.Named(Name);
}

// sendEvent delivers before it returns, so the event can live on the stack and the caller can
// check the result without running the event loop.
void SendKey(QWidget* Widget, QEvent::Type Type, Qt::Key Key, Qt::KeyboardModifiers Modifiers, const QString& Text) {
    QKeyEvent event(Type, Key, Modifiers, Text);
    QApplication::sendEvent(Widget, &event);
}

void KeyClick(vcl::TWinControl* Control, Qt::Key Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier,
              const QString& Text = {}) {
    SendKey(Control->Widget(), QEvent::KeyPress, Key, Modifiers, Text);
    SendKey(Control->Widget(), QEvent::KeyRelease, Key, Modifiers, Text);
}

// Boxes on a shown form, measured by fixed advances (6 pixels a character, 13 a line), on
// Windows 7 without visual styles: the flat strips.
class CheckBoxes : public ::testing::Test {
protected:
    // Google Test runs this once for each suite, so also for the parameterised suites derived from
    // this fixture. The application is made only if there is no Screen yet, and the flag records
    // that the teardown has to end it.
    static void SetUpTestSuite() {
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

    CheckBoxes() {
        win::SetDefaultTextMeasurer(&FMeasurer);
        win::SetSoundSink(&Sound);
        Form.SetBounds(0, 0, 300, 200);
    }
    // Order matters: the form is hidden and pending events are handled while the measurer and the
    // sink are still installed. Both are then withdrawn before the members they point to are
    // destroyed.
    ~CheckBoxes() override {
        Form.Hide();
        QApplication::processEvents();
        win::SetSoundSink(nullptr);
        win::SetDefaultTextMeasurer(nullptr);
    }

    // The form is both owner and parent, so the tests do not delete the box themselves. Tests with
    // several boxes pass different tops to keep them apart.
    TestCheckBox* NewBox(const std::string& Caption, int Top = 10) {
        auto* box = new TestCheckBox(&Form);
        box->SetParent(&Form);
        box->SetLeft(10);
        box->SetTop(Top);
        box->SetCaption(Caption);
        return box;
    }
    void ShowForm() {
        Form.Show();
        // Activation arrives through the event loop, so up to 20 rounds are tried; the limit keeps
        // a form that is not activated from hanging the test.
        for (int i = 0; i < 20 && !Form.Active(); ++i)
            QApplication::processEvents();
        ASSERT_TRUE(Form.Active());
    }

    TLookProfile Look{releases::Win7, false};
    win::FixedAdvanceMeasurer FMeasurer{6, 13, 10};
    win::RecordingSoundSink Sound;
    vcl::TForm Form{nullptr};

private:
    static inline bool FMadeApplication = false;
};

TEST_F(CheckBoxes, ANewBoxIsAnAutoSizedUncheckedTabStop) {
    TestCheckBox box(nullptr);
    EXPECT_FALSE(box.Checked());
    EXPECT_TRUE(box.AutoSize());
    EXPECT_TRUE(box.TabStop());
    EXPECT_TRUE(box.AllowAllUp());
    EXPECT_EQ(box.Alignment(), vcl::taRightJustify);
    EXPECT_EQ(box.Style(), 1);
    EXPECT_EQ(box.State(), cbsUnchecked);
    EXPECT_EQ(box.GlyphStrip(), GetBmpCbx_FLAT());
}

// Height: the larger of h + 3 and caption bottom + 4; width h - 1, plus caption right + 4.
TEST_F(CheckBoxes, AutoSizeFitsTheGlyphAndTheMeasuredCaption) {
    TestCheckBox* box = NewBox("Abc");
    box->HandleNeeded();
    // "Abc " is 4 characters of 6 pixels, one line of 13.
    EXPECT_EQ(box->CaptionRect(), (vcl::TRect{0, 0, 24, 13}));
    // Glyph part 14 - 1 = 13, caption 24, margin 4: 41 in all. The height is a tie, as 14 + 3 and
    // 13 + 4 both give 17.
    EXPECT_EQ(box->Width(), 13 + 24 + 4);
    EXPECT_EQ(box->Height(), 17);
    box->SetCaption("");
    EXPECT_EQ(box->Width(), 13);
    EXPECT_EQ(box->Height(), 17);
    box->SetCaption("Eins\r\nZwei");
    // Two lines of 13 put the caption bottom at 26, and 26 + 4 = 30 now beats the 17 of the glyph.
    EXPECT_EQ(box->Height(), 26 + 4);
}

TEST_F(CheckBoxes, CheckingARadioMemberUnchecksTheOtherWithoutItsClick) {
    TestCheckBox* first = NewBox("Eins");
    TestCheckBox* second = NewBox("Zwei", 40);
    TestCheckBox* other = NewBox("Andere Gruppe", 70);
    // The radio type brings group 1 with it and turns AllowAllUp off, so first and second exclude
    // each other without further setup.
    first->SetCheckType(ctRadioButton);
    second->SetCheckType(ctRadioButton);
    other->SetCheckType(ctRadioButton);
    other->SetGroupIndex(2);
    EXPECT_EQ(first->GroupIndex(), 1);
    EXPECT_FALSE(first->AllowAllUp());
    first->SetChecked(true);
    other->SetChecked(true);
    int firstClicks = 0, secondClicks = 0;
    first->OnClick = [&](vcl::TObject*) { ++firstClicks; };
    second->OnClick = [&](vcl::TObject*) { ++secondClicks; };

    second->SetChecked(true);
    EXPECT_TRUE(second->Checked());
    EXPECT_FALSE(first->Checked());
    EXPECT_TRUE(other->Checked());
    EXPECT_EQ(firstClicks, 0);
    EXPECT_EQ(secondClicks, 1);
}

// A refused uncheck still tells OnClick (the class library's behaviour callers rely on).
TEST_F(CheckBoxes, ACheckedRadioMemberStaysCheckedWhenClicked) {
    TestCheckBox* radio = NewBox("Eins");
    radio->SetCheckType(ctRadioButton);
    radio->SetChecked(true);
    int clicks = 0;
    radio->OnClick = [&](vcl::TObject*) { ++clicks; };
    radio->Click();
    EXPECT_TRUE(radio->Checked());
    EXPECT_EQ(clicks, 1);
    radio->SetChecked(false);
    EXPECT_TRUE(radio->Checked());
    EXPECT_EQ(clicks, 2);
    radio->SetAllowAllUp(true);
    radio->SetChecked(false);
    EXPECT_FALSE(radio->Checked());
}

TEST_F(CheckBoxes, AClickTogglesAndFiresOnClickOnce) {
    TestCheckBox* box = NewBox("Eins");
    int clicks = 0;
    box->OnClick = [&](vcl::TObject*) { ++clicks; };
    box->Click();
    EXPECT_TRUE(box->Checked());
    EXPECT_EQ(clicks, 1);
    box->Click();
    EXPECT_FALSE(box->Checked());
    EXPECT_EQ(clicks, 2);
    // Setting the value it has is no click.
    box->SetChecked(false);
    EXPECT_EQ(clicks, 2);
}

TEST_F(CheckBoxes, AReadOnlyBoxStaysAndBeepsTheWarningWhenAsked) {
    TestCheckBox* box = NewBox("Eins");
    box->SetReadOnly(true);
    int clicks = 0;
    box->OnClick = [&](vcl::TObject*) { ++clicks; };
    box->Click();
    EXPECT_FALSE(box->Checked());
    // The handler runs even though the state is kept, so OnClick is no proof of a change.
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(Sound.Entries.empty());
    box->SetReadOnlyBeep(true);
    box->Click();
    box->SetCheckedByUser(true);
    box->Toggle();
    EXPECT_FALSE(box->Checked());
    // Three attempts give two beeps, so one of the three calls is refused silently; the total is
    // checked, not which call it was.
    ASSERT_EQ(Sound.Entries.size(), 2u);
    EXPECT_TRUE(Sound.Entries[0].IsBeep);
    EXPECT_EQ(Sound.Entries[0].Type, win::MB_ICONWARNING);
    // The program may still set it.
    box->SetChecked(true);
    EXPECT_TRUE(box->Checked());
}

TEST_F(CheckBoxes, ADisabledBoxReadsGrayedAndDrawsTheCheckedDisabledCell) {
    TestCheckBox* box = NewBox("");
    box->SetColor(vcl::clWhite);
    box->SetChecked(true);
    box->SetEnabled(false);
    EXPECT_EQ(box->State(), cbsGrayed);
    EXPECT_TRUE(box->Checked());
    // The cells of one style as these tests use them: 0 plain, 1 checked, 3 checked and disabled,
    // 4 hot, 5 hot and checked.
    EXPECT_EQ(box->ImageIndex(), 3);

    const QImage painted = PaintedImage(*box);
    const QImage& strip = GetBmpCbx_FLAT()->Image();
    // Without a caption the glyph box runs from y 2 to h + 5: the 14-pixel cell is centred
    // at y 3, at x 0 of the 13-pixel wide box.
    const int top = 3;
    // Counting the compared pixels keeps a cell that is skipped entirely from passing as a match
    // of 0 out of 0.
    int same = 0, compared = 0;
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 13; ++x) {
            // Cell 3 begins at x 42 of the strip, 3 * 14. Only 13 of its 14 columns are read
            // because the box is 13 wide, and the mask drops the alpha byte, which may differ
            // between the two images.
            const QRgb cell = strip.pixel(3 * 14 + x, y) & 0xFFFFFF;
            if (cell == 0xFF00FF)
                continue;
            ++compared;
            if ((painted.pixel(x, top + y) & 0xFFFFFF) == cell)
                ++same;
        }
    ASSERT_GT(compared, 0);
    EXPECT_EQ(same, compared);
    box->SetState(cbsUnchecked);
    EXPECT_FALSE(box->Checked());
}

struct StyleCase {
    const char* Name;
    std::string Release;
    bool VisualStyles;
    TkxCheckType Type;
    int32_t Style;
    int32_t Expected;
};
// Google Test finds this through the namespace of the argument; without it a failing case would be
// printed as raw bytes.
void PrintTo(const StyleCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}


class CheckBoxStyles : public CheckBoxes, public ::testing::WithParamInterface<StyleCase> {};

TEST_P(CheckBoxStyles, AStyleBeyondTheStripFallsBackToOne) {
    const StyleCase& c = GetParam();
    TLookProfile look(c.Release, c.VisualStyles);
    TestCheckBox* box = NewBox("");
    // The type goes first, since it takes part in choosing the strip whose styles limit SetStyle.
    box->SetCheckType(c.Type);
    box->SetStyle(c.Style);
    EXPECT_EQ(box->Style(), c.Expected);
}

// The edges are covered: with four styles 4 is kept and 5 becomes 1, while the XP radio strip has
// a fifth style, so there 5 is kept and 6 becomes 1. Zero and negative numbers also end at 1.
INSTANTIATE_TEST_SUITE_P(
    Strips, CheckBoxStyles,
    ::testing::Values(StyleCase{"CheckBoxFourStyles", releases::Win7, false, ctCheckBox, 5, 1},
                      StyleCase{"CheckBoxFourth", releases::Win7, false, ctCheckBox, 4, 4},
                      StyleCase{"Zero", releases::Win7, false, ctCheckBox, 0, 1},
                      StyleCase{"Negative", releases::Win7, false, ctCheckBox, -3, 1},
                      StyleCase{"XPRadioFiveStyles", releases::WinXP, true, ctRadioButton, 5, 5},
                      StyleCase{"XPRadioSix", releases::WinXP, true, ctRadioButton, 6, 1},
                      StyleCase{"VistaRadioFourStyles", releases::Win7, true, ctRadioButton, 5, 1}),
    [](const auto& Info) { return std::string(Info.param.Name); });

struct StripCase {
    const char* Name;
    std::string Release;
    bool VisualStyles;
    bool Themed;
    bool Flat;
    TkxCheckType Type;
    // A getter and not the strip itself, so the bitmap is asked for inside the test and not while
    // the case list is put together.
    TkxTaggedBmp* (*Strip)();
};
void PrintTo(const StripCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}


class CheckBoxStrips : public CheckBoxes, public ::testing::WithParamInterface<StripCase> {};

// Pointers are compared, not pixels, so a getter must return the same object on repeated calls.
TEST_P(CheckBoxStrips, TheLookChoosesTheStrip) {
    const StripCase& c = GetParam();
    TLookProfile look(c.Release, c.VisualStyles);
    TestCheckBox box(nullptr);
    box.SetThemed(c.Themed);
    box.SetFlat(c.Flat);
    box.SetCheckType(c.Type);
    EXPECT_EQ(box.GlyphStrip(), c.Strip());
}

// Visual styles and Themed must both be on for a themed strip; if either is off, Flat picks
// between the plain pair. Among the themed looks XP, Server 2003 and Server 2008 R2 take the XP
// strip, Vista and Windows 7 the Vista one.
INSTANTIATE_TEST_SUITE_P(
    Looks, CheckBoxStrips,
    ::testing::Values(StripCase{"Classic", releases::Win7, false, true, false, ctCheckBox, &GetBmpCbx},
                      StripCase{"Flat", releases::Win7, false, true, true, ctCheckBox, &GetBmpCbx_FLAT},
                      StripCase{"NotThemed", releases::Win7, true, false, true, ctCheckBox, &GetBmpCbx_FLAT},
                      StripCase{"XP", releases::WinXP, true, true, true, ctCheckBox, &GetBmpCbx_XP},
                      StripCase{"Server2003", releases::Win2003, true, true, true, ctCheckBox, &GetBmpCbx_XP},
                      StripCase{"Vista", releases::Vista, true, true, true, ctCheckBox, &GetBmpCbx_Vista},
                      StripCase{"Seven", releases::Win7, true, true, true, ctCheckBox, &GetBmpCbx_Vista},
                      StripCase{"Server2008R2IsXP", releases::Server2008R2, true, true, true, ctCheckBox,
                                &GetBmpCbx_XP},
                      StripCase{"RadioClassic", releases::Win7, false, true, false, ctRadioButton, &GetBmpRbt},
                      StripCase{"RadioFlat", releases::Win7, false, true, true, ctRadioButton, &GetBmpRbt_FLAT},
                      StripCase{"RadioXP", releases::WinXP, true, true, true, ctRadioButton, &GetBmpRbt_XP},
                      StripCase{"RadioSeven", releases::Win7, true, true, true, ctRadioButton, &GetBmpRbt_Vista}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(CheckBoxes, ExpandButtonsFollowTheSchemeAndTheDialogOneKeepsItsStrip) {
    {
        TLookProfile look(releases::Win7, false);
        TestExpandButton button(nullptr);
        EXPECT_EQ(button.GlyphStrip(), GetBmpExpbtn());
        button.SetExpanded(true);
        EXPECT_TRUE(button.Checked());
    }
    {
        TLookProfile look(releases::WinXP, true);
        TFakeTheme luna(LunaThemeFile, u"NormalColor");
        TestExpandButton button(nullptr);
        EXPECT_EQ(button.GlyphStrip(), GetBmpExpbtn_XP());
        button.SetThemed(false);
        EXPECT_EQ(button.GlyphStrip(), GetBmpExpbtn());
        TestDialogExpandButton details(nullptr);
        EXPECT_EQ(details.GlyphStrip(), GetBmpDlgExpbtn());
    }
    {
        TLookProfile look(releases::Win7, true);
        TFakeTheme aero(AeroThemeFile, u"NormalColor");
        TestExpandButton button(nullptr);
        EXPECT_EQ(button.GlyphStrip(), GetBmpExpbtn_VISTA());
    }
}

TEST_F(CheckBoxes, AFocusedBoxWithoutCaptionIsDrawnHotWithoutFocusRectangle) {
    TestCheckBox* box = NewBox("");
    TestCheckBox* labelled = NewBox("Mit", 40);
    ShowForm();
    box->SetFocus();
    QApplication::processEvents();
    ASSERT_TRUE(box->Focused());
    // Without a caption the hot cell 4 is what shows the focus, and no rectangle is drawn.
    EXPECT_EQ(box->ImageIndex(), 4);
    EXPECT_TRUE(PaintCalls(*box, "DrawFocusRect").empty());

    labelled->SetFocus();
    QApplication::processEvents();
    EXPECT_EQ(labelled->ImageIndex(), 0);
    const auto focus = PaintCalls(*labelled, "DrawFocusRect");
    ASSERT_EQ(focus.size(), 1u);
    // taRightJustify: from h + 1 to h + caption right + 5, 1 pixel above and below.
    EXPECT_EQ(focus[0].Rect.Left, 15);
    // 14 + 24 + 5 = 43 would pass the right edge of the box, which autosizing made 13 + 24 + 4 =
    // 41 wide, so the rectangle ends at 41.
    EXPECT_EQ(focus[0].Rect.Right, std::min(14 + 24 + 5, labelled->Width()));
}

TEST_F(CheckBoxes, TheMouseOverTheBoxDrawsTheHotCell) {
    TestCheckBox* box = NewBox("Eins");
    box->SetChecked(true);
    box->Perform(vcl::CM_MOUSEENTER, 0, 0);
    EXPECT_EQ(box->ImageIndex(), 5);
    box->SetStyle(2);
    // A style takes six cells in a row, so style 2 starts at 6 and its hot checked cell is 11;
    // once the mouse leaves it is 7.
    EXPECT_EQ(box->ImageIndex(), 6 + 5);
    box->Perform(vcl::CM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(box->ImageIndex(), 6 + 1);
}

TEST_F(CheckBoxes, SpacePlusAndMinusWorkOnKeyUp) {
    TestCheckBox* box = NewBox("Eins");
    ShowForm();
    box->SetFocus();
    QApplication::processEvents();
    ASSERT_TRUE(box->Focused());
    int clicks = 0;
    box->OnClick = [&](vcl::TObject*) { ++clicks; };

    SendKey(box->Widget(), QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    EXPECT_FALSE(box->Checked());
    SendKey(box->Widget(), QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ");
    EXPECT_TRUE(box->Checked());
    EXPECT_EQ(clicks, 1);
    KeyClick(box, Qt::Key_Minus, Qt::KeypadModifier, "-");
    EXPECT_FALSE(box->Checked());
    KeyClick(box, Qt::Key_Plus, Qt::NoModifier, "+");
    EXPECT_TRUE(box->Checked());
    KeyClick(box, Qt::Key_Minus, Qt::NoModifier, "-");
    EXPECT_FALSE(box->Checked());
    KeyClick(box, Qt::Key_Equal, Qt::NoModifier, "=");
    EXPECT_TRUE(box->Checked());
    // Checking a checked box changes nothing and tells nobody.
    KeyClick(box, Qt::Key_Plus, Qt::KeypadModifier, "+");
    EXPECT_TRUE(box->Checked());
    // Space, minus, plus, minus and equals changed the state once each, which makes five; the last
    // plus added none.
    EXPECT_EQ(clicks, 5);
}

TEST_F(CheckBoxes, TheAcceleratorFocusesAndToggles) {
    TestCheckBox* first = NewBox("&Eins");
    TestCheckBox* second = NewBox("&Zwei", 40);
    ShowForm();
    first->SetFocus();
    QApplication::processEvents();
    // The result tells the sender whether the character was taken: 1 for a match, 0 for a foreign
    // letter or a disabled box. The lower-case z matches the marked Z in the caption.
    EXPECT_EQ(second->Perform(vcl::CM_DIALOGCHAR, 'z', 0), 1);
    QApplication::processEvents();
    EXPECT_TRUE(second->Focused());
    EXPECT_TRUE(second->Checked());
    EXPECT_EQ(second->Perform(vcl::CM_DIALOGCHAR, 'q', 0), 0);
    second->SetEnabled(false);
    EXPECT_EQ(second->Perform(vcl::CM_DIALOGCHAR, 'z', 0), 0);
    EXPECT_TRUE(second->Checked());
}

TEST_F(CheckBoxes, AMouseClickAndADoubleClickAreOneAndTwoClicks) {
    TestCheckBox* box = NewBox("Eins");
    TestCheckBox* other = NewBox("Zwei", 40);
    ShowForm();
    other->SetFocus();
    int clicks = 0;
    box->OnClick = [&](vcl::TObject*) { ++clicks; };
    box->Perform(win::WM_LBUTTONDOWN, win::MK_LBUTTON, win::MAKELPARAM(3, 3));
    EXPECT_TRUE(box->Focused());
    box->Perform(win::WM_LBUTTONUP, 0, win::MAKELPARAM(3, 3));
    EXPECT_EQ(clicks, 1);
    // Windows sends the double click message in place of the second button down, so the sequence
    // is down, up, double click, up. That counts as two clicks, and two toggles end unchecked.
    box->Perform(win::WM_LBUTTONDBLCLK, win::MK_LBUTTON, win::MAKELPARAM(3, 3));
    box->Perform(win::WM_LBUTTONUP, 0, win::MAKELPARAM(3, 3));
    EXPECT_EQ(clicks, 2);
    EXPECT_FALSE(box->Checked());
}

TEST_F(CheckBoxes, LayoutMovesNothing) {
    TestCheckBox* box = NewBox("Eins");
    const auto before = PaintCalls(*box, "DrawTextLine");
    box->SetLayout(vcl::tlBottom);
    const auto after = PaintCalls(*box, "DrawTextLine");
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(before[i].Points, after[i].Points);
    EXPECT_EQ(box->Layout(), vcl::tlBottom);
}

TEST_F(CheckBoxes, ADisabledCaptionIsEmbossed) {
    TestCheckBox* box = NewBox("Eins");
    box->SetEnabled(false);
    const auto lines = PaintCalls(*box, "DrawTextLine");
    // The caption is drawn twice: first in white, then in the grey text colour one pixel further
    // left and up, so the white stays visible as a lower right edge.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].TextColor, win::COLORREF(0xFFFFFF));
    EXPECT_EQ(lines[1].Points.at(0).X, lines[0].Points.at(0).X - 1);
    EXPECT_EQ(lines[1].Points.at(0).Y, lines[0].Points.at(0).Y - 1);
    EXPECT_EQ(lines[1].TextColor, win::GetSysColor(win::COLOR_GRAYTEXT));
}

// T is the height of "Wg", D = h + 3 with h = 14.
struct LayoutCase {
    const char* Name;
    bool HasCaption;
    int32_t T;
    TkxGlyphLayout Expected;
};
void PrintTo(const LayoutCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}


class CheckGlyphLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(CheckGlyphLayouts, GlyphAndCaptionTopsFollowTheFontHeight) {
    const LayoutCase& c = GetParam();
    const TkxGlyphLayout layout = CheckGlyphLayout(14, c.HasCaption, c.T);
    EXPECT_EQ(layout.GlyphTop, c.Expected.GlyphTop);
    EXPECT_EQ(layout.CaptionTop, c.Expected.CaptionTop);
    EXPECT_EQ(layout.GlyphBottom, c.Expected.GlyphBottom);
}

// The names give T minus D, with D = 14 + 3 = 17: 21 is larger by four, 10 smaller by seven. The
// last figure stays at 17 for the shorter fonts and reaches 22 at T = 21. The tops do not move
// evenly with T, so neighbouring heights have cases of their own.
INSTANTIATE_TEST_SUITE_P(Heights, CheckGlyphLayouts,
                         ::testing::Values(LayoutCase{"NoCaption", false, 0, {2, 2, 19}},
                                           LayoutCase{"Equal", true, 17, {3, 2, 20}},
                                           LayoutCase{"LargerByFour", true, 21, {5, 2, 22}},
                                           LayoutCase{"LargerByOne", true, 18, {3, 2, 20}},
                                           LayoutCase{"SmallerByOne", true, 16, {4, 3, 17}},
                                           LayoutCase{"SmallerByTwo", true, 15, {3, 2, 17}},
                                           LayoutCase{"SmallerByThree", true, 14, {1, 2, 17}},
                                           LayoutCase{"SmallerBySeven", true, 10, {1, 3, 17}}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace
