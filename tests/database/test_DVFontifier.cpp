// The fontifier's rules on a small control tree: plain and edit rule, the Courier
// exceptions with their cap, children first, the parent font switched off.
#include "tests/fixtures/gui/GuiHarness.h"

#include "controls/kxExtCtrls.h"
#include "controls/kxGraphics.h"
#include "database/DVFontifier.h"
#include "platform/vcl/StdCtrls.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class FontRules : public ::testing::Test {
protected:
    // The default font is one global value, so it is saved here and put back in TearDown; without
    // that, a size set by one test would carry over to the next.
    void SetUp() override {
        Saved = DefaultFontProp;
        // For 8 points the height is -(8 * 96 + 36) / 72 = -(804 / 72) = -11 pixels; the 36 is
        // half the divisor and rounds to the nearest pixel.
        UseDefault(8);
        Form = std::make_unique<vcl::TForm>(nullptr);
        Panel = new TkxPanel(Form.get());
        Panel->SetParent(Form.get());
    }
    void TearDown() override { DefaultFontProp = Saved; }
    // The default font "Tahoma" at Points (96 dpi).
    static void UseDefault(int32_t Points) { DefaultFontProp = {"Tahoma", -(Points * 96 + 36) / 72}; }
    // The form owns the control while the panel is its parent, so a test gets a plain pointer and
    // must not delete it. The font is written after the parent is set, so that nothing taken over
    // from the panel replaces it.
    template <class T> T* Add(const char* FontName, int32_t Size) {
        auto* control = new T(Form.get());
        control->SetParent(Panel);
        control->Font()->SetName(FontName);
        control->Font()->SetSize(Size);
        return control;
    }
    static std::string FontOf(const vcl::TControl* Control) {
        return Control->Font()->Name() + " " + std::to_string(Control->Font()->Size());
    }

    TkxFontProp Saved;
    std::unique_ptr<vcl::TForm> Form;
    TkxPanel* Panel = nullptr;
};

} // namespace

TEST_F(FontRules, PlainAndEditRulesWithTheCourierExceptions) {
    TFontifier fontifier;
    EXPECT_EQ(fontifier.FontSize(), 8);
    EXPECT_EQ(fontifier.CourierSize(), 9);
    auto* small = Add<vcl::TLabel>("Arial", 7);
    auto* courier = Add<vcl::TLabel>("Courier New", 8);
    auto* lowerCourier = Add<vcl::TLabel>("courier new", 8);
    auto* large = Add<vcl::TLabel>("Arial", 12);
    auto* edit = Add<vcl::TEdit>("Courier New", 8);
    auto* bigEdit = Add<vcl::TEdit>("Arial", 12);
    auto* memo = Add<vcl::TMemo>("COURIER", 14);
    // One call on the form has to reach controls two levels down, through the panel.
    fontifier.FontifyControl(Form.get());
    EXPECT_EQ(FontOf(small), "Tahoma 8");
    EXPECT_EQ(FontOf(courier), "Courier New 8");
    EXPECT_EQ(FontOf(lowerCourier), "Tahoma 8"); // the plain rule's check is case-sensitive
    // The default size works as a lower limit in the plain rule: Arial 7 rises to 8, while 12
    // stays and just the name changes.
    EXPECT_EQ(FontOf(large), "Tahoma 12");
    EXPECT_EQ(FontOf(edit), "Courier New 9");
    EXPECT_EQ(FontOf(bigEdit), "Tahoma 12");
    EXPECT_EQ(FontOf(memo), "COURIER 9"); // a memo is an edit; Courier is set, even smaller
}

TEST_F(FontRules, TheCourierSizeOfEditsIsCappedAtTen) {
    // This must come before the fontifier is built: SetUp's 8 points would give a Courier size of
    // 9, and 10 points give 11, the first value above the cap.
    UseDefault(10);
    TFontifier fontifier;
    EXPECT_EQ(fontifier.CourierSize(), 11);
    auto* edit = Add<vcl::TEdit>("courier new", 8);
    fontifier.FontifyControl(edit);
    // CourierSize() still reports 11, so the cap takes effect when the edit's font is set. Unlike
    // the plain rule, the edit rule accepts the lower-case name and keeps its spelling.
    EXPECT_EQ(FontOf(edit), "courier new 10");
}

TEST_F(FontRules, ChildrenComeFirstAndKeepTheirFontWhenTheParentChangesLater) {
    TFontifier fontifier;
    auto* label = Add<vcl::TLabel>("Arial", 7);
    Panel->Font()->SetName("Times");
    Panel->Font()->SetSize(6);
    fontifier.FontifyControl(Panel);
    EXPECT_FALSE(Panel->ParentFont());
    EXPECT_FALSE(label->ParentFont());
    EXPECT_EQ(FontOf(Panel), "Tahoma 8");
    EXPECT_EQ(FontOf(label), "Tahoma 8");
    // With its parent font switched off, the label must not follow the panel to 20.
    Panel->Font()->SetSize(20);
    EXPECT_EQ(FontOf(label), "Tahoma 8");
    // The accessor's one fontifier.
    EXPECT_EQ(Fontifier(), Fontifier());
    DVFontifierFinalization();
}
