// The progress window: start, steps, the cancel button read one call late, the layout
// after a new text.
#include "tests/fixtures/gui/GuiHarness.h"

#include "controls/kxButtons.h"
#include "database/DVProgressForm.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>

namespace {

// Steps and stops work on the one global ProgressForm, so each test closes the window it may leave
// open; otherwise the check for no window in the first test could fail.
class ProgressWindow : public ::testing::Test {
protected:
    void TearDown() override { StopProgressForm(); }
    // Characters measure 6 by 13 pixels whatever the machine's fonts, which the layout sums below
    // rely on.
    guitest::ScopedFixedMeasurer Measurer{6, 13, 10};
};

} // namespace

TEST_F(ProgressWindow, WithoutAWindowAStepDoesNothing) {
    ASSERT_EQ(ProgressForm, nullptr);
    EXPECT_TRUE(StepProgressForm("Text"));
    EXPECT_EQ(ProgressForm, nullptr);
}

TEST_F(ProgressWindow, StartShowsTheBarFromZeroToMaxAndANewStartReplacesIt) {
    TDVProgressForm* first = StartProgressForm("Index", 10, 1);
    ASSERT_EQ(ProgressForm, first);
    EXPECT_EQ(first->Form()->Caption(), "Index");
    EXPECT_TRUE(first->Form()->Visible());
    EXPECT_EQ(first->Form()->ClientWidth(), 307);
    EXPECT_EQ(first->Form()->ClientHeight(), 98);
    EXPECT_EQ(first->Form()->BorderStyle(), vcl::bsDialog);
    EXPECT_EQ(first->Bar()->Min(), 0);
    EXPECT_EQ(first->Bar()->Max(), 10);
    EXPECT_EQ(first->Bar()->Step(), 1);
    EXPECT_EQ(first->Bar()->Position(), 0);
    EXPECT_EQ(first->CancelButton()->Caption(), "&Abbruch");
    EXPECT_TRUE(StepProgressForm(""));
    EXPECT_TRUE(StepProgressForm("zwei"));
    EXPECT_EQ(first->Bar()->Position(), 2);
    EXPECT_EQ(first->TextLabel()->Caption(), "zwei");
    EXPECT_TRUE(StepProgressForm(""));
    EXPECT_EQ(first->TextLabel()->Caption(), "zwei"); // an empty text keeps the last
    // The window's top may be set by its user.
    first->Form()->SetTop(40);
    EXPECT_EQ(first->Form()->Top(), 40);
    TDVProgressForm* second = StartProgressForm("Neu", 5, 2);
    EXPECT_EQ(ProgressForm, second);
    EXPECT_EQ(second->Bar()->Max(), 5);
    StopProgressForm();
    EXPECT_EQ(ProgressForm, nullptr);
}

TEST_F(ProgressWindow, TheCancelClickIsReportedByTheNextStepWhichStillAdvances) {
    TDVProgressForm* form = StartProgressForm("x", 10, 1);
    guitest::ShowAndActivate(form->Form());
    // The click only sets Cancelled. The next step returns false but still moves the bar from 0 to
    // 1.
    guitest::MouseClick(form->CancelButton(), 5, 5);
    EXPECT_TRUE(form->Cancelled());
    EXPECT_FALSE(StepProgressForm(""));
    EXPECT_EQ(form->Bar()->Position(), 1);
    // A click handled while a step lets the messages run is told by the step after it.
    StartProgressForm("y", 10, 1);
    TkxButton* button = ProgressForm->CancelButton();
    // The queued call runs only when messages are handled, which happens inside the next step.
    // That step has read the cancel flag before, so it returns true although Cancelled is set when
    // it ends; the second step returns false.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [button] { button->Click(); }, Qt::QueuedConnection);
    EXPECT_TRUE(StepProgressForm(""));
    EXPECT_TRUE(ProgressForm->Cancelled());
    EXPECT_FALSE(StepProgressForm(""));
    EXPECT_EQ(ProgressForm->Bar()->Position(), 2);
}

TEST_F(ProgressWindow, ALongTextPushesBarAndButtonDownInAWindowOfTheSameSize) {
    TDVProgressForm* form = StartProgressForm("x", 10, 1);
    // 291 pixels take 48 characters of 6 pixels.
    form->SetText("kurz");
    // Margins of 8 leave 307 - 16 = 291 pixels of width. Below the text (8 + 13 = 21) come a gap
    // of 10, the bar from 31 to 49 and again 10, which puts the button at 59.
    EXPECT_EQ(form->TextLabel()->BoundsRect(), (vcl::TRect{8, 8, 299, 8 + 13}));
    EXPECT_EQ(form->Bar()->BoundsRect(), (vcl::TRect{8, 31, 299, 49}));
    EXPECT_EQ(form->CancelButton()->Top(), 59);
    form->SetText("Dieser Text ist so lang, dass er in dem Fenster auf mehrere Zeilen umbrechen muss, "
                  "drei Zeilen sind es am Ende.");
    // The 111 characters wrap between words into lines of 47, 46 and 16, so the text is 39 high,
    // the bar starts at 57 and the button at 85.
    EXPECT_EQ(form->TextLabel()->Height(), 3 * 13);
    EXPECT_EQ(form->Bar()->Top(), 8 + 3 * 13 + 10);
    EXPECT_EQ(form->CancelButton()->Top(), form->Bar()->Top() + 18 + 10);
    const vcl::TCustomForm* window = form->Form();
    EXPECT_EQ(form->CancelButton()->Left(), (window->ClientWidth() - form->CancelButton()->Width()) / 2);
    EXPECT_EQ(window->ClientWidth(), 307);
    EXPECT_EQ(window->ClientHeight(), 98);
    form->SetButtonCaption("&Stopp");
    EXPECT_EQ(form->CancelButton()->Caption(), "&Stopp");
    // A new caption can change the button's width, so the centring is checked again with the
    // current width.
    EXPECT_EQ(form->CancelButton()->Left(), (window->ClientWidth() - form->CancelButton()->Width()) / 2);
}
