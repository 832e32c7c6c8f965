/*
 * Checks how a TkxHotBox sizes, paints and answers mouse, keyboard and accelerator input. The
 * HotBoxes fixture puts boxes on a form, sends them messages or Qt key events, and reads the
 * outcome from their properties, a shared click counter, or the drawing calls recorded during one
 * direct Paint. A fixed text measurer turns the expected pixels into plain arithmetic. Tests that
 * need focus show the form first.
 */
#include "controls/kxHotStuff.h"

#include "platform/vcl/Forms.h"
#include "platform/vcl/Messages.h"
#include "platform/win/Gdi.h"
#include "platform/win/User.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class TestHotBox : public TkxHotBox {
public:
    using TkxHotBox::Paint;
    using TkxHotBox::TkxHotBox;
};

// Runs one Paint with a recorder on the canvas's device context and returns the calls recorded
// under Name. The recorder is a local, so it is detached before the return; otherwise the context
// would be left with a pointer to a dead object.
std::vector<win::GdiCall> PaintCalls(TestHotBox& Box, const char* Name) {
    win::GdiRecorder recorder;
    win::SetDCRecorder(Box.Canvas()->Handle(), &recorder);
    Box.Paint();
    win::SetDCRecorder(Box.Canvas()->Handle(), nullptr);
    return recorder.Named(Name);
}

void KeyRelease(vcl::TWinControl* Control, Qt::Key Key, const QString& Text) {
    QKeyEvent press(QEvent::KeyPress, Key, Qt::NoModifier, Text);
    QApplication::sendEvent(Control->Widget(), &press);
    QKeyEvent release(QEvent::KeyRelease, Key, Qt::NoModifier, Text);
    QApplication::sendEvent(Control->Widget(), &release);
}

// Hot boxes on a form, measured by fixed advances (6 pixels a character, 13 a line).
class HotBoxes : public ::testing::Test {
protected:
    // Makes an application only when no Screen exists yet; FMadeApplication then lets the teardown
    // end just the one made here.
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

    HotBoxes() {
        win::SetDefaultTextMeasurer(&FMeasurer);
        Form.SetBounds(0, 0, 300, 200);
    }
    // The order counts: pending events run while the measurer is still set, and the global pointer
    // is cleared before FMeasurer is destroyed.
    ~HotBoxes() override {
        Form.Hide();
        QApplication::processEvents();
        win::SetDefaultTextMeasurer(nullptr);
    }

    // The caption comes after the bounds, so automatic sizing replaces the 100 by 17 given here:
    // "Link" ends at 29 by 17.
    TestHotBox* NewBox(const std::string& Caption, int Top = 10) {
        auto* box = new TestHotBox(&Form);
        box->SetParent(&Form);
        box->SetBounds(10, Top, 100, 17);
        box->HandleNeeded();
        box->SetCaption(Caption);
        box->OnClick = [this](vcl::TObject*) { ++Clicks; };
        return box;
    }
    // Activation may take several rounds of events, so up to 20 are run. A failed assertion
    // returns from this helper alone: the test is marked as failed but goes on.
    void ShowForm() {
        Form.Show();
        for (int i = 0; i < 20 && !Form.Active(); ++i)
            QApplication::processEvents();
        ASSERT_TRUE(Form.Active());
    }

    win::FixedAdvanceMeasurer FMeasurer{6, 13, 10};
    vcl::TForm Form{nullptr};
    int Clicks = 0;

private:
    static inline bool FMadeApplication = false;
};

TEST_F(HotBoxes, ANewBoxIsALinkLikeTabStop) {
    TestHotBox box(nullptr);
    EXPECT_TRUE(box.AutoSize());
    EXPECT_TRUE(box.TabStop());
    EXPECT_TRUE(box.HotTrack());
    EXPECT_EQ(box.Cursor(), vcl::crHandPoint);
    EXPECT_FALSE(box.IsCursorStored());
    EXPECT_EQ(box.HotColor(), vcl::clHotLight);
    EXPECT_EQ(box.HotStyles(), vcl::TFontStyles{vcl::fsUnderline});
    box.SetHotTrack(false);
    EXPECT_EQ(box.Cursor(), vcl::crDefault);
    EXPECT_FALSE(box.IsCursorStored());
}

TEST_F(HotBoxes, AutoSizeIsTheMeasuredCaptionPlusFour) {
    TestHotBox* box = NewBox("");
    // An empty caption gets none of the 1 + 4 extra pixels in its width, while the height keeps
    // its 4.
    EXPECT_EQ(box->Width(), 0);
    EXPECT_EQ(box->Height(), 4);
    box->SetCaption("Link");
    // 24 pixels measured, one more, and 4 around.
    EXPECT_EQ(box->Width(), 24 + 1 + 4);
    EXPECT_EQ(box->Height(), 13 + 4);
}

// "Ab" needs 12 + 5 = 17 by 17, which fits in 80 by 30, so nothing changes. Twenty characters need
// 125 by 17, so the width alone grows.
TEST_F(HotBoxes, WithoutAutoSizeTheBoxOnlyGrows) {
    TestHotBox* box = NewBox("Link");
    box->SetAutoSize(false);
    box->SetBounds(10, 10, 80, 30);
    box->SetCaption("Ab");
    EXPECT_EQ(box->Width(), 80);
    EXPECT_EQ(box->Height(), 30);
    box->SetCaption(std::string(20, 'x'));
    EXPECT_EQ(box->Width(), 120 + 1 + 4);
    EXPECT_EQ(box->Height(), 30);
}

TEST_F(HotBoxes, HoveringUnderlinesInTheHotColourAndLeavingRestores) {
    TestHotBox* box = NewBox("Link");
    // ASSERT cannot be used in a lambda that returns a value, hence the EXPECT and the empty call
    // as fallback.
    auto line = [&] {
        const auto lines = PaintCalls(*box, "DrawTextLine");
        EXPECT_EQ(lines.size(), 1u);
        return lines.empty() ? win::GdiCall{} : lines[0];
    };
    EXPECT_FALSE(line().Font.lfUnderline);
    box->Perform(vcl::CM_MOUSEENTER, 0, 0);
    EXPECT_TRUE(box->MouseInside());
    const win::GdiCall hot = line();
    EXPECT_TRUE(hot.Font.lfUnderline);
    EXPECT_EQ(hot.TextColor, win::GetSysColor(win::COLOR_HOTLIGHT));
    EXPECT_EQ(hot.Points.at(0), (win::POINT{2, 2}));
    box->Perform(vcl::CM_MOUSELEAVE, 0, 0);
    const win::GdiCall plain = line();
    EXPECT_FALSE(plain.Font.lfUnderline);
    EXPECT_EQ(plain.TextColor, vcl::ColorToRGB(box->Font()->Color()));
    // The underline shows up in the recorded call, but the box's own Font is left without it.
    EXPECT_TRUE(box->Font()->Style().Empty());
}

TEST_F(HotBoxes, ADisabledBoxIsEmbossedAndIgnoresTheMouse) {
    TestHotBox* box = NewBox("Link");
    box->SetEnabled(false);
    box->Perform(vcl::CM_MOUSEENTER, 0, 0);
    const auto lines = PaintCalls(*box, "DrawTextLine");
    ASSERT_EQ(lines.size(), 2u);
    // The white copy, one pixel down and right, has to come first so that the grey text lies over
    // it.
    EXPECT_EQ(lines[0].Points.at(0), (win::POINT{3, 3}));
    EXPECT_EQ(lines[0].TextColor, win::COLORREF(0xFFFFFF));
    EXPECT_EQ(lines[1].Points.at(0), (win::POINT{2, 2}));
    EXPECT_EQ(lines[1].TextColor, win::GetSysColor(win::COLOR_GRAYTEXT));
    EXPECT_FALSE(lines[1].Font.lfUnderline);
}

TEST_F(HotBoxes, TheFocusedBoxIsHotAndFramed) {
    TestHotBox* box = NewBox("Link");
    TestHotBox* empty = NewBox("", 40);
    ShowForm();
    box->SetFocus();
    QApplication::processEvents();
    ASSERT_TRUE(box->Focused());
    const auto lines = PaintCalls(*box, "DrawTextLine");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].Font.lfUnderline);
    const auto focus = PaintCalls(*box, "DrawFocusRect");
    ASSERT_EQ(focus.size(), 1u);
    // The box is 29 wide (24 + 1 + 4), so the frame's right edge at 27 stops 2 pixels short of it.
    EXPECT_EQ(focus[0].Rect, (win::RECT{0, 0, 27, 17}));
    empty->SetFocus();
    QApplication::processEvents();
    EXPECT_TRUE(PaintCalls(*empty, "DrawFocusRect").empty());
}

TEST_F(HotBoxes, EnterAndSpaceReleasesClick) {
    TestHotBox* box = NewBox("Link");
    ShowForm();
    box->SetFocus();
    QApplication::processEvents();
    KeyRelease(box, Qt::Key_Space, " ");
    EXPECT_EQ(Clicks, 1);
    KeyRelease(box, Qt::Key_Return, "\r");
    EXPECT_EQ(Clicks, 2);
    KeyRelease(box, Qt::Key_A, "a");
    EXPECT_EQ(Clicks, 2);
}

TEST_F(HotBoxes, APressFocusesAndADoubleClickIsASecondClick) {
    TestHotBox* box = NewBox("Link");
    TestHotBox* other = NewBox("Andere", 40);
    ShowForm();
    // Focus starts on the other box, so the check below proves that the press itself moved it.
    other->SetFocus();
    box->Perform(win::WM_LBUTTONDOWN, win::MK_LBUTTON, win::MAKELPARAM(3, 3));
    EXPECT_TRUE(box->Focused());
    box->Perform(win::WM_LBUTTONUP, 0, win::MAKELPARAM(3, 3));
    // The second press of a double click arrives as its own message; with its release it must
    // count as click two.
    box->Perform(win::WM_LBUTTONDBLCLK, win::MK_LBUTTON, win::MAKELPARAM(3, 3));
    box->Perform(win::WM_LBUTTONUP, 0, win::MAKELPARAM(3, 3));
    EXPECT_EQ(Clicks, 2);
}

// Perform gives 1 when the box takes the character and 0 when it declines. One condition is broken
// at a time: parent not showing, wrong letter, disabled, hidden. That is why the box is enabled
// again before it is hidden.
TEST_F(HotBoxes, TheAcceleratorClicksOnlyAnEnabledVisibleBoxOnAShowingParent) {
    TestHotBox* box = NewBox("&Nummer");
    EXPECT_EQ(box->Perform(vcl::CM_DIALOGCHAR, 'n', 0), 0);
    ShowForm();
    EXPECT_EQ(box->Perform(vcl::CM_DIALOGCHAR, 'n', 0), 1);
    EXPECT_EQ(Clicks, 1);
    EXPECT_EQ(box->Perform(vcl::CM_DIALOGCHAR, 'x', 0), 0);
    box->SetEnabled(false);
    EXPECT_EQ(box->Perform(vcl::CM_DIALOGCHAR, 'n', 0), 0);
    box->SetEnabled(true);
    box->SetVisible(false);
    EXPECT_EQ(box->Perform(vcl::CM_DIALOGCHAR, 'n', 0), 0);
    EXPECT_EQ(Clicks, 1);
}

} // namespace
