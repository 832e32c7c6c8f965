// The progress bar: its range and position, and the system's step arithmetic.
#include "tests/fixtures/gui/GuiHarness.h"

#include "platform/vcl/ComCtrls.h"

#include <gtest/gtest.h>

#include <QProgressBar>

#include <memory>

using namespace vcl;

namespace {

// Sets a progress bar's range, position and step through the library and checks both the library's
// position and the Qt widget behind it. The form owns the bar, so the raw pointer Bar lasts as
// long as Form does. Qt() gives null when the bar's widget is no QProgressBar, so the first test
// asserts on it before reading values.
class ProgressBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        Form = std::make_unique<TForm>(nullptr);
        Form->SetBounds(0, 0, 300, 100);
        Bar = new TProgressBar(Form.get());
        Bar->SetParent(Form.get());
        Bar->SetBounds(8, 8, 200, 18);
    }
    QProgressBar* Qt() const { return qobject_cast<QProgressBar*>(Bar->Widget()); }
    std::unique_ptr<TForm> Form;
    TProgressBar* Bar;
};

TEST_F(ProgressBarTest, ThePositionStaysInTheRangeAndTheWidgetFollows) {
    Bar->SetMax(10);
    Bar->SetPosition(4);
    guitest::ShowAndActivate(Form.get());
    ASSERT_NE(Qt(), nullptr);
    EXPECT_EQ(Qt()->maximum(), 10);
    EXPECT_EQ(Qt()->value(), 4);
    EXPECT_FALSE(Qt()->isTextVisible());
    Bar->SetPosition(25);
    EXPECT_EQ(Bar->Position(), 10);
    Bar->SetPosition(-3);
    EXPECT_EQ(Bar->Position(), 0);
    Bar->SetPosition(8);
    Bar->SetMax(5); // a smaller range takes the position with it
    EXPECT_EQ(Bar->Position(), 5);
    EXPECT_EQ(Qt()->value(), 5);
    Bar->StepBy(-2);
    EXPECT_EQ(Bar->Position(), 3);
    // StepBy stops at the limit, 3 + 100 giving 5, whereas StepIt starts over.
    Bar->StepBy(100);
    EXPECT_EQ(Bar->Position(), 5);
}

TEST_F(ProgressBarTest, StepItAdvancesByTheStepAndStartsOverPastTheMaximum) {
    Bar->SetMax(10);
    Bar->SetStep(3);
    guitest::ShowAndActivate(Form.get());
    Bar->StepIt();
    Bar->StepIt();
    Bar->StepIt();
    EXPECT_EQ(Bar->Position(), 9);
    Bar->StepIt(); // 12 is past 10: it wraps to 2
    EXPECT_EQ(Bar->Position(), 2);
    EXPECT_EQ(Qt()->value(), 2);
    Bar->SetStep(1);
    Bar->SetPosition(10);
    // Wrapping takes the range off the sum: 10 + 1 is past 10 and leaves 1, not 0. The maximum
    // itself is still a valid position, and only the step beyond it wraps.
    Bar->StepIt();
    EXPECT_EQ(Bar->Position(), 1);
}

} // namespace
