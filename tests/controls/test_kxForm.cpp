// The package's forms: bounds as a record, Alt with the keypad's Enter by real keys,
// caption changes, AfterShow, the modal show, moving inside the work area and the themed
// form's scheme and gradient in every look.
#include "controls/kxForm.h"

#include "LookCases.h"
#include "tests/fixtures/gui/GuiHarness.h"

#include "controls/kxGraphics.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/User.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace vcl;

namespace {

// Set is applied to a form already standing at 10, 20, 300, 200, and Expected is what GetBounds
// must return afterwards.
struct BoundsCase {
    const char* Name;
    TkxFormBounds Set;
    TkxFormBounds Expected;
};

class FormBoundsCases : public ::testing::TestWithParam<BoundsCase> {};

TEST_P(FormBoundsCases, KeepsWhatTheRecordMarks) {
    TkxForm form(nullptr);
    // The starting values differ from every new value in the cases, so a kept field can be told
    // from one taken out of the record.
    form.SetBounds(10, 20, 300, 200);
    form.SetBounds(GetParam().Set);
    TkxFormBounds b = form.GetBounds();
    const TkxFormBounds& e = GetParam().Expected;
    EXPECT_EQ(b.Left, e.Left);
    EXPECT_EQ(b.Top, e.Top);
    EXPECT_EQ(b.Width, e.Width);
    EXPECT_EQ(b.Height, e.Height);
}

// A position is kept at the exact mark, a size at a negative value: KeepSize passes -1 and -5 and
// still reads 300 by 200. Zero is taken as a size, so the last case ends at 0 by 0.
INSTANTIATE_TEST_SUITE_P(
    Records, FormBoundsCases,
    ::testing::Values(BoundsCase{"AllNew", {1, 2, 330, 220}, {1, 2, 330, 220}},
                      BoundsCase{"KeepLeft", {kxKeepPosition, 2, 330, 220}, {10, 2, 330, 220}},
                      BoundsCase{"KeepTop", {1, kxKeepPosition, 330, 220}, {1, 20, 330, 220}},
                      BoundsCase{"KeepSize", {1, 2, -1, -5}, {1, 2, 300, 200}},
                      BoundsCase{"KeepAll", {kxKeepPosition, kxKeepPosition, -1, -1}, {10, 20, 300, 200}},
                      // Only the exact mark keeps a position; other negative ones are places.
                      BoundsCase{"NegativePositionsAreTaken", {-40, -1, 0, 0}, {-40, -1, 0, 0}}),
    [](const ::testing::TestParamInfo<BoundsCase>& info) { return std::string(info.param.Name); });

// The setter accepts true but the getter goes on answering false, so a write has no visible
// effect.
TEST(kxFormTest, OldCreateOrderReadsFalseWhateverIsWritten) {
    TkxForm form(nullptr);
    form.SetOldCreateOrder(true);
    EXPECT_FALSE(form.GetOldCreateOrder());
    EXPECT_EQ(form.DefaultMonitor(), dmActiveForm);
}

// Makes two protected hooks observable: TextChanged stores its texts in call order and Initialize
// is counted, so a repeated run shows up as well as a missing one.
class CaptionRecorder : public TkxForm {
public:
    using TkxForm::TkxForm;
    std::vector<std::string> Captions;
    int Initialized = 0;

protected:
    void TextChanged(const std::string& NewCaption) override { Captions.push_back(NewCaption); }
    TkxCustomForm* Initialize() override {
        ++Initialized;
        return this;
    }
};

TEST(kxFormTest, TextChangedGetsTheNewCaptionAfterItIsSet) {
    // The form is built by kxCreateForm because the Initialize run counted below belongs to that
    // path. A base constructor could not reach this override, since virtual calls during
    // construction stop at the class being built.
    std::unique_ptr<CaptionRecorder> form(kxCreateForm<CaptionRecorder>(nullptr));
    EXPECT_EQ(form->Initialized, 1);
    form->SetCaption("Verbindung");
    form->SetCaption("Verbindung 2");
    // Exactly two entries mean that creation reported no caption and each SetCaption reported
    // once. The check is fatal because the indexing below needs both entries.
    ASSERT_EQ(form->Captions.size(), 2u);
    EXPECT_EQ(form->Captions[0], "Verbindung");
    EXPECT_EQ(form->Captions[1], "Verbindung 2");
    EXPECT_EQ(form->Caption(), "Verbindung 2");
}

TEST(kxFormTest, AfterShowComesOnceTheFormIsVisible) {
    TkxForm form(nullptr);
    std::vector<bool> visibleAtCall;
    // The handler stores Showing() at the moment of the call; a look after the show could not tell
    // whether the event came before or after the form became visible.
    form.AfterShow = [&](TObject* Sender) {
        EXPECT_EQ(Sender, &form);
        visibleAtCall.push_back(form.Showing());
    };
    guitest::ShowAndActivate(&form);
    ASSERT_EQ(visibleAtCall.size(), 1u);
    EXPECT_TRUE(visibleAtCall[0]);
    // Hiding must not raise the event again, so the count stays at 1.
    form.Hide();
    EXPECT_EQ(visibleAtCall.size(), 1u);
}

struct ModalCase {
    const char* Name;
    TFormBorderStyle Border;
    bool KeepsMinimize;
};

class ModalShowCases : public ::testing::TestWithParam<ModalCase> {};

TEST_P(ModalShowCases, ShowsAsPopupAndDropsTheMinimizeButtonOfNormalBorders) {
    TkxForm form(nullptr);
    form.SetBorderStyle(GetParam().Border);
    form.SetBorderIcons(TBorderIcons{biSystemMenu, biMinimize, biMaximize});
    EXPECT_FALSE(form.ShownModally());
    bool asked = false;
    // The answer is registered before ShowModal, because that call does not return until the form
    // has a modal result. The callback runs in between, so it can read the popup mode, and the
    // mrOk it sets becomes ShowModal's return value.
    guitest::AnswerNextModal([&](TCustomForm* Form) {
        asked = true;
        EXPECT_EQ(Form, &form);
        EXPECT_EQ(Form->PopupMode(), pmAuto);
        Form->SetModalResult(mrOk);
    });
    EXPECT_EQ(form.ShowModal(), mrOk);
    // Without this check, a callback that never ran would leave its expectations silently
    // untested.
    EXPECT_TRUE(asked);
    // The flag was false before the show and is still true after it has ended, so it says that the
    // form has been shown modally, not that it is modal now.
    EXPECT_TRUE(form.ShownModally());
    EXPECT_EQ(form.BorderIcons().Contains(biMinimize), GetParam().KeepsMinimize);
    EXPECT_TRUE(form.BorderIcons().Contains(biMaximize));
}

// Single and Sizeable lose biMinimize while Dialog and ToolWindow keep it; biMaximize survives in
// all four.
INSTANTIATE_TEST_SUITE_P(Borders, ModalShowCases,
                         ::testing::Values(ModalCase{"Single", bsSingle, false}, ModalCase{"Sizeable", bsSizeable, false},
                                           ModalCase{"Dialog", bsDialog, true},
                                           ModalCase{"ToolWindow", bsToolWindow, true}),
                         [](const ::testing::TestParamInfo<ModalCase>& info) { return std::string(info.param.Name); });

// A shown form with an edit that has the focus, keys as the user types them.
struct KeyCase {
    const char* Name;
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    bool Recentres;
};

class RecentreKeyCases : public ::testing::TestWithParam<KeyCase> {
protected:
    void SetUp() override {
        Form = std::make_unique<TkxForm>(nullptr);
        // poDesigned keeps the bounds set below when the form is shown; with a centring position
        // the form would already stand where the shortcut is to move it.
        Form->SetPosition(poDesigned);
        Form->SetBounds(10, 10, 300, 200);
        Form->SetDefaultMonitor(dmPrimary);
        // The form is passed as owner and frees the edit, so the fixture holds only a plain
        // pointer to it.
        Edit = new TEdit(Form.get());
        Edit->SetParent(Form.get());
        Edit->SetBounds(10, 10, 120, 21);
        guitest::ShowAndActivate(Form.get());
        // The edit takes the focus so that the key reaches the form by way of a focused child, as
        // it does for a user.
        Edit->SetFocus();
        guitest::ProcessEvents();
    }
    std::unique_ptr<TkxForm> Form;
    TEdit* Edit = nullptr;
};

TEST_P(RecentreKeyCases, OnlyAltWithTheKeypadsEnterRecentres) {
    // The starting place is checked first, since the cases that expect no move would prove nothing
    // on a form that was elsewhere.
    ASSERT_EQ(Form->Left(), 10);
    guitest::KeyClick(GetParam().Key, GetParam().Modifiers);
    guitest::ProcessEvents();
    if (GetParam().Recentres) {
        // The centre of a 1024 by 768 screen for a 300 by 200 form: (1024 - 300) / 2 = 362 and
        // (768 - 200) / 2 = 284.
        EXPECT_EQ(Form->Left(), 362);
        EXPECT_EQ(Form->Top(), 284);
    } else {
        EXPECT_EQ(Form->Left(), 10);
        EXPECT_EQ(Form->Top(), 10);
    }
}

// Qt reports the keypad's key as Key_Enter and the main one as Key_Return. Each negative case
// drops one half of the combination, so neither Alt nor the keypad key is enough alone.
INSTANTIATE_TEST_SUITE_P(
    Keys, RecentreKeyCases,
    ::testing::Values(KeyCase{"AltKeypadEnter", Qt::Key_Enter, Qt::AltModifier | Qt::KeypadModifier, true},
                      KeyCase{"AltMainEnter", Qt::Key_Return, Qt::AltModifier, false},
                      KeyCase{"KeypadEnterWithoutAlt", Qt::Key_Enter, Qt::KeypadModifier, false}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.Name); });

TEST(kxFormTest, AnInactiveOrDisabledFormTakesNoShortcut) {
    TkxForm form(nullptr);
    form.SetPosition(poDesigned);
    form.SetBounds(10, 10, 300, 200);
    form.SetDefaultMonitor(dmPrimary);
    // The message is handed straight to IsShortCut, so the form's own conditions are tested
    // without depending on where the system would deliver the key.
    TMessage key{win::WM_SYSKEYDOWN, win::VK_RETURN, LPARAM(kxAltKeypadEnterKeyData), 0};
    EXPECT_FALSE(form.IsShortCut(key));
    EXPECT_EQ(form.Left(), 10);
    guitest::ShowAndActivate(&form);
    // The form is active by now, so a refusal here can come only from its being disabled.
    form.SetEnabled(false);
    EXPECT_FALSE(form.IsShortCut(key));
    form.SetEnabled(true);
    EXPECT_TRUE(form.IsShortCut(key));
    EXPECT_EQ(form.Left(), 362);
}

// The primary work area leaves 30 pixels at the bottom; the second monitor lies right.
struct MovingCase {
    const char* Name;
    bool OnlyWorkArea;
    win::RECT Moving;
    win::RECT Expected;
};

class WorkAreaMovingCases : public ::testing::TestWithParam<MovingCase> {
protected:
    // Each entry gives the monitor's bounds, its work area and whether it is the primary one. The
    // second work area starts 60 pixels inside its monitor, at 1084.
    void SetUp() override {
        win::SetDisplayMonitorsForTesting({{win::RECT{0, 0, 1024, 768}, win::RECT{0, 0, 1024, 738}, true},
                                           {win::RECT{1024, 0, 2304, 1024}, win::RECT{1084, 0, 2304, 1024}, false}});
    }
    // The list is cleared after each case so that the two monitors do not carry over into other
    // tests.
    void TearDown() override { win::SetDisplayMonitorsForTesting({}); }
};

TEST_P(WorkAreaMovingCases, MovesTheRectangleBackWithoutResizing) {
    TkxForm form(nullptr);
    form.SetOnlyWorkAreaMoving(GetParam().OnlyWorkArea);
    win::RECT moving = GetParam().Moving;
    // WM_MOVING passes the address of the drag rectangle in lParam and the form corrects it in
    // place, so the result is read from the same variable.
    form.Perform(win::WM_MOVING, 0, reinterpret_cast<LPARAM>(&moving));
    const win::RECT& e = GetParam().Expected;
    EXPECT_EQ(moving.Left, e.Left);
    EXPECT_EQ(moving.Top, e.Top);
    EXPECT_EQ(moving.Right, e.Right);
    EXPECT_EQ(moving.Bottom, e.Bottom);
}

// A rectangle is shifted as a whole: BelowTheTaskBar ends 62 below 738, so 600 and 800 both drop
// by 62 to 538 and 738. In the wide case, fitting the right edge at 1024 would put the left at
// -76, so the left is held at 0 and the right runs over to 1100.
INSTANTIATE_TEST_SUITE_P(
    Rectangles, WorkAreaMovingCases,
    ::testing::Values(MovingCase{"Inside", true, {100, 100, 400, 300}, {100, 100, 400, 300}},
                      MovingCase{"LeftOut", true, {-50, 100, 250, 300}, {0, 100, 300, 300}},
                      MovingCase{"TopOut", true, {100, -20, 400, 180}, {100, 0, 400, 200}},
                      MovingCase{"BelowTheTaskBar", true, {100, 600, 400, 800}, {100, 538, 400, 738}},
                      MovingCase{"TopLeftCorner", true, {-5, -7, 295, 193}, {0, 0, 300, 200}},
                      // Wider than the area: the left edge wins.
                      MovingCase{"WiderThanTheArea", true, {-10, 100, 1090, 300}, {0, 100, 1100, 300}},
                      MovingCase{"SecondMonitorsOwnArea", true, {1500, 900, 1800, 1100}, {1500, 824, 1800, 1024}},
                      MovingCase{"SettingOff", false, {-50, 600, 250, 800}, {-50, 600, 250, 800}}),
    [](const ::testing::TestParamInfo<MovingCase>& info) { return std::string(info.param.Name); });

// ---- The themed form ----

class ThemedFormLooks : public ::testing::TestWithParam<LookCase> {};

TEST_P(ThemedFormLooks, TakesTheSchemeAndItsGradient) {
    // The look has to be in place before the form is created, because the form is expected to have
    // its scheme straight after creation.
    ScopedLook look(GetParam());
    std::unique_ptr<TkxThemedForm> form(kxCreateForm<TkxThemedForm>(nullptr));
    EXPECT_EQ(form->Scheme(), GetParam().Scheme);
    const TkxThemeGradient& g = form->ThemeGradient();
    // Scheme 0 has no active gradient, which is why the switch checks no colours for it.
    EXPECT_EQ(g.Active, GetParam().Scheme != 0);
    switch (GetParam().Scheme) {
    case 1:
        EXPECT_EQ(g.BeginColor, clThemedFormBeginUnknown());
        break;
    case 2:
        EXPECT_EQ(g.BeginColor, TColor(0x00D9F5F0));
        EXPECT_EQ(g.EndColor, TColor(0x0091C6B7));
        break;
    case 3:
        EXPECT_EQ(g.BeginColor, TColor(0x00F7F3F3));
        break;
    case 4:
    case 5:
        EXPECT_EQ(g.BeginColor, TColor(0x00FEFDFC));
        EXPECT_EQ(g.EndColor, TColor(0x00F6E6E1));
        break;
    default:
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Looks, ThemedFormLooks, ::testing::ValuesIn(Looks()), LookName);

TEST(kxThemedFormTest, NativeThemeGivesLunaBlueItsNativeColours) {
    ScopedLook look(Looks()[1]);
    std::unique_ptr<TkxThemedForm> form(kxCreateForm<TkxThemedForm>(nullptr));
    int changes = 0;
    form->OnThemeChanged = [&](TObject*) { ++changes; };
    form->SetNativeTheme(true);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(form->ThemeGradient().BeginColor, TColor(0x00FBEADD));
    EXPECT_EQ(form->ThemeGradient().EndColor, TColor(0x00F1B98F));
    // Writing the value it already has must not raise the event, so the count stays at 1.
    form->SetNativeTheme(true);
    EXPECT_EQ(changes, 1);
}

TEST(kxThemedFormTest, NativeThemeWhileLoadingWaits) {
    ScopedLook look(Looks()[1]);
    std::unique_ptr<TkxThemedForm> form(kxCreateForm<TkxThemedForm>(nullptr));
    int changes = 0;
    form->OnThemeChanged = [&](TObject*) { ++changes; };
    form->BeginLoading();
    form->SetNativeTheme(true);
    EXPECT_EQ(changes, 0);
    // The gradient still begins with the colour used without the native theme, so the write during
    // loading has changed neither colours nor event count.
    EXPECT_EQ(form->ThemeGradient().BeginColor, clThemedFormBeginUnknown());
    form->EndLoading();
}

TEST(kxThemedFormTest, FollowsASystemThemeChange) {
    // Held by pointer so that the first look can be ended in the middle of the test, before the
    // next one begins.
    auto classic = std::make_unique<ScopedLook>(Looks()[0]);
    std::unique_ptr<TkxThemedForm> form(kxCreateForm<TkxThemedForm>(nullptr));
    EXPECT_FALSE(form->ThemeGradient().Active);
    std::vector<uint8_t> seen;
    // The scheme is read inside the handler, which shows that the form has already updated itself
    // when the event is raised.
    form->OnThemeChanged = [&](TObject*) { seen.push_back(form->Scheme()); };
    classic.reset();
    ScopedLook seven(Looks()[5]);
    NotifyThemeChanged();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], 5);
    EXPECT_TRUE(form->ThemeGradient().Active);
}

} // namespace
