// The combo box: items held on our side before and after the window exists, the selection,
// and OnChange for the user's choice only.
#include "tests/fixtures/gui/GuiHarness.h"

#include "platform/vcl/StdCtrls.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>

#include <memory>

using namespace vcl;

namespace {

class ComboBoxTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        Form = std::make_unique<TForm>(nullptr);
        Form->SetBounds(0, 0, 300, 200);
        Combo = new TComboBox(Form.get());
        Combo->SetParent(Form.get());
        Combo->SetStyle(csDropDownList);
        Combo->OnChange = [this](TObject*) { ++Changes; };
        if (GetParam())
            guitest::ShowAndActivate(Form.get());
    }
    QComboBox* Widget() const { return qobject_cast<QComboBox*>(Combo->Widget()); }
    std::unique_ptr<TForm> Form;
    TComboBox* Combo;
    int Changes = 0;
};

TEST_P(ComboBoxTest, ItemsAndSelectionHoldWithAndWithoutTheWindow) {
    Combo->Items()->Add("Zentrale");
    Combo->Items()->Add("B\xFCro ISDN");
    EXPECT_EQ(Combo->ItemIndex(), -1);
    EXPECT_EQ(Combo->Text(), "");
    Combo->SetItemIndex(1);
    EXPECT_EQ(Combo->ItemIndex(), 1);
    EXPECT_EQ(Combo->Text(), "B\xFCro ISDN");
    Combo->SetItemIndex(5); // out of range: nothing selected
    EXPECT_EQ(Combo->ItemIndex(), -1);
    Combo->SetText("zentrale"); // a drop-down list selects the item of that text
    EXPECT_EQ(Combo->ItemIndex(), 0);
    Combo->Items()->Delete(0);
    EXPECT_EQ(Combo->Items()->Count(), 1);
    Combo->Clear();
    EXPECT_EQ(Combo->Items()->Count(), 0);
    EXPECT_EQ(Combo->ItemIndex(), -1);
    EXPECT_EQ(Changes, 0); // the program's changes are not reported
}

TEST_P(ComboBoxTest, TheUsersChoiceIsReportedAndTheListShowsItsRows) {
    if (!GetParam())
        GTEST_SKIP() << "needs the window";
    Combo->Items()->Add("a");
    Combo->Items()->Add("b");
    Combo->SetDropDownCount(8);
    ASSERT_NE(Widget(), nullptr);
    EXPECT_EQ(Widget()->count(), 2);
    EXPECT_EQ(Widget()->maxVisibleItems(), 8);
    EXPECT_FALSE(Widget()->isEditable());
    Widget()->setCurrentIndex(1);
    emit Widget()->activated(1);
    EXPECT_EQ(Changes, 1);
    EXPECT_EQ(Combo->ItemIndex(), 1);
    EXPECT_EQ(Combo->Text(), "b");
}

// Qt paints the combo box: the selected item's text and the drop-down arrow show on it.
TEST_P(ComboBoxTest, TheWindowShowsTheSelectedItem) {
    if (!GetParam())
        GTEST_SKIP() << "needs the window";
    Combo->SetBounds(10, 10, 205, 17);
    Combo->Items()->Add("Zentrale");
    Combo->SetItemIndex(0);
    guitest::ProcessEvents();
    const QImage image = Widget()->grab().toImage();
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 128;
    EXPECT_GT(dark, 20);
}

INSTANTIATE_TEST_SUITE_P(Window, ComboBoxTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Shown" : "NotShown"; });

} // namespace
