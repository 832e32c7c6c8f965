// The speed, task and combo buttons on real windows offscreen: the harness's mouse, popup
// answers and a real drag.
#include "controls/kxButtons.h"

#include "LookCases.h"
#include "controls/kxThemeServices.h"
#include "controls/kxThemes.h"
#include "tests/fixtures/CaseName.h"
#include "tests/fixtures/gui/GuiHarness.h"

#include "platform/vcl/ActnList.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <memory>

using namespace vcl;

namespace {

// ColorToRGB first turns system colours such as clBtnFace into real ones. The parts are then
// repacked, because a COLORREF keeps red in its lowest byte and a QRgb keeps blue there. The
// result has full alpha, so compare it only with pixels that went through Opaque.
QRgb Rgb(TColor Color) {
    const win::COLORREF c = ColorToRGB(Color);
    return qRgb(win::GetRValue(c), win::GetGValue(c), win::GetBValue(c));
}

// Forces alpha to 255 so that two pixels compare by colour alone, whatever alpha the grabbed
// picture carries.
QRgb Opaque(QRgb Pixel) {
    return Pixel | 0xFF000000u;
}

// A form with an edit and a popup menu, to which each test adds its own buttons. The form owns all
// of them, so the raw pointers are good only while Form lives. Nothing is visible until Show,
// which lets a test set its properties first.
class SpeedButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        Form = std::make_unique<TForm>(nullptr);
        Form->SetBounds(0, 0, 420, 240);
        Form->SetColor(clBtnFace);
        Edit = new TEdit(Form.get());
        Edit->SetParent(Form.get());
        Edit->SetBounds(10, 10, 120, 21);
        Menu = new TPopupMenu(Form.get());
        Menu->Items()->Add(new TMenuItem(Menu));
    }
    // Makes a button of type T directly on the form, at top 60 and 23 pixels high. Every button
    // made here counts into the same Clicks, so a test with several buttons reads their sum.
    template <class T = TkxSpeedButton> T* NewButton(int32_t Left, int32_t Width = 60) {
        auto* button = new T(Form.get());
        button->SetParent(Form.get());
        button->SetBounds(Left, 60, Width, 23);
        button->OnClick = [this](TObject*) { ++Clicks; };
        return button;
    }
    void Show() { guitest::ShowAndActivate(Form.get()); }
    std::unique_ptr<TForm> Form;
    TEdit* Edit;
    TPopupMenu* Menu;
    int Clicks = 0;
};

TEST_F(SpeedButtonTest, TheDropPartShowsTheMenuAndTheRestClicks) {
    TkxSpeedButton* button = NewButton(100);
    button->SetButtonStyle(bstDropDown);
    button->SetDropdownMenu(Menu);
    Show();
    int popups = 0;
    // The answer is registered before the click because the menu opens, and has to be closed,
    // inside the MouseClick call: the counters are checked straight after it.
    guitest::AnswerNextPopup([&](TPopupMenu* m) {
        ++popups;
        m->CloseUp();
    });
    // Positions count from the button's own corner. On this button of width 60, x = 50 falls in
    // the drop part and x = 40 in the part that clicks, which agrees with the 16 pixels that the
    // drop-down style adds in the AutoSize cases.
    guitest::MouseClick(button, 60 - 10, 10);
    EXPECT_EQ(popups, 1);
    EXPECT_EQ(Clicks, 0);
    guitest::MouseClick(button, 60 - 20, 10);
    EXPECT_EQ(Clicks, 1);
    EXPECT_EQ(popups, 1);
}

TEST_F(SpeedButtonTest, AButtonWithAMenuShowsItOnAClickAndFromTheKeyboardLookingPressed) {
    TkxSpeedButton* button = NewButton(100);
    button->SetDropdownMenu(Menu);
    Show();
    // The state is noted inside the popup's answer, while the menu is open. Once the click returns
    // the button is bsUp again and nothing would be left to see.
    std::vector<TButtonState> during;
    // One answer is queued for the mouse click and one for the call of Click below.
    for (int i = 0; i < 2; ++i)
        guitest::AnswerNextPopup([&](TPopupMenu* m) {
            during.push_back(button->State());
            m->CloseUp();
        });
    guitest::MouseClick(button, 10, 10);
    button->Click();
    EXPECT_EQ(during, (std::vector<TButtonState>{bsDown, bsDown}));
    EXPECT_EQ(button->State(), bsUp);
    // With a menu and the plain button style the click goes to the menu alone, so OnClick does not
    // run for the mouse or for Click.
    EXPECT_EQ(Clicks, 0);
}

TEST_F(SpeedButtonTest, ThePressThatClosesTheMenuOverTheButtonNeitherClicksNorOpensItAgain) {
    TkxSpeedButton* button = NewButton(100);
    button->SetDropdownMenu(Menu);
    Show();
    guitest::AnswerNextPopup([&](TPopupMenu* m) {
        // This press reaches the button while its menu is still open, and the menu closes right
        // after it. The button has to tell it from a fresh press, or the same press would open the
        // menu a second time.
        guitest::MousePress(button, 10, 10);
        m->CloseUp();
    });
    guitest::MouseClick(button, 10, 10);
    // Ends the press made inside the answer; a button that had taken that press for its own would
    // click here.
    guitest::MouseRelease(button, 10, 10);
    guitest::ProcessEvents();
    EXPECT_EQ(Clicks, 0);
    EXPECT_EQ(guitest::PendingAnswers(), 0u);
}

TEST_F(SpeedButtonTest, OneButtonOfAGroupIsDownAndAllowAllUpLetsItGoUp) {
    TkxSpeedButton* a = NewButton(100, 30);
    TkxSpeedButton* b = NewButton(140, 30);
    TkxSpeedButton* c = NewButton(180, 30);
    for (TkxSpeedButton* button : {a, b, c})
        button->SetGroupIndex(1);
    Show();
    guitest::MouseClick(a, 5, 5);
    EXPECT_TRUE(a->Down());
    guitest::MouseClick(b, 5, 5);
    EXPECT_FALSE(a->Down());
    EXPECT_TRUE(b->Down());
    EXPECT_FALSE(c->Down());
    // A button held down by its group reports bsExclusive, not the bsDown of a button being
    // pressed.
    EXPECT_EQ(b->State(), bsExclusive);
    // Clicking the button that is already down changes nothing while the group must keep one
    // button down.
    guitest::MouseClick(b, 5, 5);
    EXPECT_TRUE(b->Down());
    // Set on b and read back from a: the setting spreads to the other buttons with the same group
    // index. After it, the next click on b leaves the whole group up.
    b->SetAllowAllUp(true);
    EXPECT_TRUE(a->AllowAllUp());
    guitest::MouseClick(b, 5, 5);
    EXPECT_FALSE(b->Down());
    EXPECT_EQ(b->State(), bsUp);
    // Without a group a button never stays down.
    TkxSpeedButton* single = NewButton(220, 30);
    single->SetDown(true);
    EXPECT_FALSE(single->Down());
}

// Exits is the expected number of OnExit calls and also of OnEnter calls of the edit, since the
// two come as a pair. Handled is the expected number of calls of the button's own handler.
struct UnfocusCase {
    std::string Name;
    bool VirtualUnfocus;
    bool Handler;
    bool Done;
    int Exits;
    int Handled;
};

class VirtualUnfocus : public SpeedButtonTest, public ::testing::WithParamInterface<UnfocusCase> {};

TEST_P(VirtualUnfocus, LetsTheFocusedControlFinishItsInputUnlessTheHandlerIsDone) {
    const UnfocusCase& c = GetParam();
    TkxSpeedButton* button = NewButton(100);
    button->SetVirtualUnfocus(c.VirtualUnfocus);
    int exits = 0, enters = 0, handled = 0;
    Edit->OnExit = [&](TObject*) { ++exits; };
    Edit->OnEnter = [&](TObject*) { ++enters; };
    if (c.Handler)
        button->OnVirtualUnfocus = [&](TObject*, bool& Done) {
            ++handled;
            // With Done set to true the button leaves out the edit's exit and enter; with false it
            // goes on as if there were no handler.
            Done = c.Done;
        };
    Show();
    Edit->SetFocus();
    guitest::ProcessEvents();
    // Focusing the edit may itself run its OnEnter, so the counters start again from zero once
    // those events are through. What they hold at the end comes from the click alone.
    exits = enters = 0;
    guitest::MouseClick(button, 10, 10);
    EXPECT_EQ(Clicks, 1);
    EXPECT_EQ(exits, c.Exits);
    EXPECT_EQ(enters, c.Exits);
    EXPECT_EQ(handled, c.Handled);
    // The edit got its exit and enter events without losing its place as the active control.
    EXPECT_EQ(Form->ActiveControl(), Edit);
}

// In "Off" a handler is attached and would report Done, yet it is expected to run 0 times: the
// property is looked at before the handler.
INSTANTIATE_TEST_SUITE_P(Cases, VirtualUnfocus,
                         ::testing::Values(UnfocusCase{"ExitAndEnter", true, false, false, 1, 0},
                                           UnfocusCase{"HandlerDone", true, true, true, 0, 1},
                                           UnfocusCase{"HandlerNotDone", true, true, false, 1, 1},
                                           UnfocusCase{"Off", false, true, true, 0, 0}),
                         [](const auto& info) { return info.param.Name; });

TEST_F(SpeedButtonTest, CaptionAdjustShowsTheLongestPrefixThatFitsWithDots) {
    // Each character is 6 pixels wide here. The 20 letters need 120 pixels, nine characters need
    // 54 and ten need 60, so nine is the most that 58 pixels can hold, and the three dots use up
    // three of them.
    guitest::ScopedFixedMeasurer measurer(6, 13, 10);
    TkxSpeedButton* button = NewButton(100, 60);
    button->SetCaption("ABCDEFGHIJKLMNOPQRST");
    button->SetCaptionAdjust(true);
    std::string shown;
    button->GetDisplayCaption(shown);
    // 58 pixels: six characters and the three dots.
    EXPECT_EQ(shown, "ABCDEF...");
    // At 18 pixels this caption fits, so it comes back whole and without dots.
    button->SetCaption("ABC");
    button->GetDisplayCaption(shown);
    EXPECT_EQ(shown, "ABC");
    button->SetShowText(false);
    button->GetDisplayCaption(shown);
    EXPECT_EQ(shown, "");
}

struct SpeedSizeCase {
    std::string Name;
    TkxButtonStyle Style;
    TkxSeparators Separators;
    std::string Caption;
    int32_t Width;
};

class SpeedButtonAutoSize : public SpeedButtonTest, public ::testing::WithParamInterface<SpeedSizeCase> {};

// NewButton gives a width of 60, so each expected width shows that AdjustSize really set it. The
// height stays at 23 in each case.
TEST_P(SpeedButtonAutoSize, GivesTheMinimumOrTheContent) {
    guitest::ScopedFixedMeasurer measurer(6, 13, 10);
    TkxSpeedButton* button = NewButton(100);
    TBitmap picture;
    picture.SetSize(16, 16);
    button->SetGlyph(&picture);
    button->SetButtonStyle(GetParam().Style);
    button->SetSeparators(GetParam().Separators);
    button->SetCaption(GetParam().Caption);
    button->AdjustSize();
    EXPECT_EQ(button->Width(), GetParam().Width);
    EXPECT_EQ(button->Height(), 23);
}

// The picture alone gives 23, which is 16 + 4 + 3. The drop-down style adds 16 to make 39, and the
// two separators add 2 each to make 27.
INSTANTIATE_TEST_SUITE_P(Cases, SpeedButtonAutoSize,
                         ::testing::Values(SpeedSizeCase{"PictureOnly", bstButton, {}, "", 23},
                                           SpeedSizeCase{"PictureOnlyDropDown", bstDropDown, {}, "", 39},
                                           SpeedSizeCase{"Separators", bstButton, {spLeft, spRight}, "", 27},
                                           // 16 + 4 margin + 4 spacing + 60 text + 3.
                                           SpeedSizeCase{"Caption", bstButton, {}, "ABCDEFGHIJ", 87}),
                         [](const auto& info) { return info.param.Name; });

// ---- Paint per look -----------------------------------------------------------------

class SpeedButtonLooks : public SpeedButtonTest, public ::testing::WithParamInterface<LookCase> {
protected:
    // The look has to be in force before the base class builds the form, so that the controls are
    // created under it.
    void SetUp() override {
        Look = std::make_unique<ScopedLook>(GetParam());
        SpeedButtonTest::SetUp();
    }
    // Runs in the reverse order of SetUp: the form and its controls go while their look still
    // holds, and only then is the look given back.
    void TearDown() override {
        Form.reset();
        Look.reset();
    }
    // Cuts the control's rectangle out of the form's picture. Left and Top are relative to the
    // parent, so this fits only controls placed directly on the form.
    QImage Area(TControl* C) {
        return Form->Widget()->grab(QRect(C->Left(), C->Top(), C->Width(), C->Height())).toImage();
    }
    std::unique_ptr<ScopedLook> Look;
};

TEST_P(SpeedButtonLooks, AFlatButtonIsPlainWhileIdleAndShowsItsHotFrameUnderTheMouse) {
    TkxSpeedButton* button = NewButton(100, 40);
    button->SetFlat(true);
    Show();
    const QImage idle = Area(button);
    // A frame would show in the top row, so an idle flat button must have the form's colour there.
    for (int x = 0; x < 40; x += 5)
        EXPECT_EQ(Opaque(idle.pixel(x, 0)), Rgb(clBtnFace)) << x;
    guitest::MouseMove(button, 10, 10);
    guitest::ProcessEvents();
    ASSERT_TRUE(button->MouseInControl());
    const QImage hot = Area(button);
    // The expected frame is drawn apart from the button, on a picture of the same size and
    // background: the hot tool button element with visual styles, a thin raised edge without them.
    QImage expected(40, 23, QImage::Format_RGB32);
    expected.fill(Rgb(clBtnFace));
    win::HDC dc = win::CreateImageDC(&expected);
    win::RECT r{0, 0, 40, 23};
    if (GetParam().VisualStyles)
        ThemeServices()->DrawElement(dc, ThemeServices()->GetElementDetails(ttbButtonHot), r);
    else
        win::DrawEdge(dc, &r, win::BDR_RAISEDINNER, win::BF_RECT);
    win::DeleteDC(dc);
    // Starts at 2 and stops before 38, which keeps the frame's corners out of the comparison.
    for (int x = 2; x < 38; x += 5)
        EXPECT_EQ(Opaque(hot.pixel(x, 0)), Opaque(expected.pixel(x, 0))) << x;
    EXPECT_NE(hot, idle);
}

TEST_P(SpeedButtonLooks, TheDropArrowIsThreeRowsOfFiveThreeAndOnePixels) {
    TkxSpeedButton* button = NewButton(100, 40);
    button->SetButtonStyle(bstDropDown);
    button->SetDrawStyle(bdsDefault);
    Show();
    const QImage image = Area(button);
    const QRgb pen = Rgb(clBtnText);
    // The arrow's top row is y = 11 - 4 = 7. With d = 10 the rows cover x = 30 to 34, 31 to 33 and
    // 32 alone.
    const int y = 23 / 2 - 4, d = 10;
    for (int row = 0; row < 3; ++row)
        for (int x = 40 - d - 1; x <= 40 - d + 5; ++x) {
            const bool inside = x >= 40 - d + row && x < 40 - d + 5 - row;
            EXPECT_EQ(Opaque(image.pixel(x, y + row)) == pen, inside) << x << "," << y + row;
        }
}

INSTANTIATE_TEST_SUITE_P(Looks, SpeedButtonLooks, ::testing::ValuesIn(Looks()), LookName);

// ---- Task buttons and drag and drop -------------------------------------------------

TEST_F(SpeedButtonTest, ATaskButtonWithALinkedControlClicksOnEveryDragOverAndPassesTheDrop) {
    auto* source = new TkxPanel(Form.get());
    source->SetParent(Form.get());
    source->SetBounds(10, 120, 80, 40);
    source->SetDragMode(dmAutomatic);
    auto* linked = new TkxPanel(Form.get());
    linked->SetParent(Form.get());
    linked->SetBounds(300, 120, 80, 40);
    TObject* dropped = nullptr;
    TObject* dropSender = nullptr;
    linked->OnDragDrop = [&](TObject* Sender, TObject* Source, int32_t, int32_t) {
        dropSender = Sender;
        dropped = Source;
    };
    TObject* endTarget = nullptr;
    source->OnEndDrag = [&](TObject*, TObject* Target, int32_t, int32_t) { endTarget = Target; };
    auto* task = NewButton<TkxTaskButton>(150, 80);
    task->SetLinkedControl(linked);
    EXPECT_FALSE(task->ShowAccelChar());
    EXPECT_TRUE(task->CaptionAdjust());
    Show();
    guitest::MousePress(source, 10, 10);
    guitest::MouseMove(source, 20, 10);
    // Positions count from the source at (10, 120), so this is (160, 70) on the form, inside the
    // task button that covers x 150 to 229 and y 60 to 82. The move before it stayed over the
    // source.
    guitest::MouseMove(source, 150, -50);
    EXPECT_TRUE(source->Dragging());
    // How many clicks the first moves give is left open, at least one. From here on a single
    // further move must add exactly one.
    const int afterFirst = Clicks;
    guitest::MouseMove(source, 160, -50);
    EXPECT_GE(afterFirst, 1);
    EXPECT_EQ(Clicks, afterFirst + 1);
    guitest::MouseRelease(source, 160, -50);
    EXPECT_FALSE(source->Dragging());
    EXPECT_EQ(dropped, source);
    // The linked control is the sender of its own drop event, while the source's OnEndDrag names
    // the task button as the target.
    EXPECT_EQ(dropSender, linked);
    EXPECT_EQ(endTarget, task);
}

TEST_F(SpeedButtonTest, ADragWhoseTargetOrSourceGoesMeanwhileEndsWithoutTouchingIt) {
    auto* source = new TkxPanel(Form.get());
    source->SetParent(Form.get());
    source->SetBounds(10, 120, 80, 40);
    source->SetDragMode(dmAutomatic);
    // Starts as something other than null, so that the null expected below can only have come from
    // the handler.
    TObject* endTarget = source;
    int ends = 0;
    source->OnEndDrag = [&](TObject*, TObject* Target, int32_t, int32_t) {
        endTarget = Target;
        ++ends;
    };
    auto* task = NewButton<TkxTaskButton>(150, 80);
    task->SetLinkedControl(Edit);
    Show();
    guitest::MousePress(source, 10, 10);
    guitest::MouseMove(source, 150, -50);
    ASSERT_GE(Clicks, 1);
    // The target goes in the middle of the drag. The next move must not reach the freed button,
    // and the drag then ends once with a null target.
    delete task;
    guitest::MouseMove(source, 155, -50);
    guitest::MouseRelease(source, 155, -50);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(endTarget, nullptr);
    // The source going away ends its drag; the release that follows finds nothing to do.
    auto* target = NewButton<TkxTaskButton>(150, 80);
    target->SetLinkedControl(Edit);
    guitest::MousePress(source, 10, 10);
    guitest::MouseMove(source, 150, -50);
    ASSERT_TRUE(source->Dragging());
    const int clicks = Clicks;
    // The drag dies with its source. The move and release over the target then count no further
    // click, though an ongoing drag would click on that move.
    delete source;
    guitest::MouseMove(target, 20, 10);
    guitest::MouseRelease(target, 20, 10);
    EXPECT_EQ(Clicks, clicks);
}

// ---- Combo buttons ------------------------------------------------------------------

TEST(ComboButton, TheEllipsisOfA24PixelButtonIsThreeSquaresOf3Pixels6Apart) {
    TPoint corners[3];
    int32_t size = 0;
    // The rectangle is 22 wide and 19 high, with halves 11 and 9. Corner 0 is the middle square at
    // (11, 10), corner 1 the left one at x = 5 and corner 2 the right one at x = 17.
    TkxCustomComboButton::EllipsisSquares({1, 2, 23, 21}, 24, corners, size);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(corners[0].X - corners[1].X, 6);
    EXPECT_EQ(corners[2].X - corners[0].X, 6);
    EXPECT_EQ(corners[0].X, 1 + 11 - 1);
    EXPECT_EQ(corners[0].Y, 2 + 9 - 1);
}

TEST_F(SpeedButtonTest, AComboButtonTakesItsActionsGroupAndPictureAndUnchecksItWhenReleased) {
    TCustomImageList images(Form.get(), 16, 16);
    TBitmap picture;
    picture.SetSize(16, 16);
    picture.Canvas()->Brush()->SetColor(clGreen);
    picture.Canvas()->FillRect({0, 0, 16, 16});
    images.Add(&picture, nullptr);
    TActionList list(Form.get());
    // The action finds its pictures through its list, so the images, the list and the image index
    // are all in place before SetAction, which hands the group and the picture to the button.
    list.SetImages(&images);
    auto* action = new TAction(Form.get());
    action->SetActionList(&list);
    action->SetGroupIndex(3);
    action->SetImageIndex(0);
    auto* combo = NewButton<TkxComboButton>(100, 24);
    combo->SetAction(action);
    EXPECT_EQ(combo->GroupIndex(), 3);
    ASSERT_FALSE(combo->Glyph()->Empty());
    EXPECT_EQ(combo->Glyph()->Width(), 16);
    auto* other = NewButton(140, 24);
    other->SetGroupIndex(3);
    combo->SetDown(true);
    action->SetChecked(true);
    // Putting the other button of group 3 down releases the combo button, and that in turn
    // unchecks its action, although the other button has no link to the action.
    other->SetDown(true);
    EXPECT_FALSE(combo->Down());
    EXPECT_FALSE(action->Checked());
}

TEST_F(SpeedButtonTest, AClassicEllipsisButtonPaintsItsThreeSquaresInBlack) {
    TLookProfile look(releases::Win2000, false);
    auto* combo = NewButton<TkxComboButton>(100, 24);
    combo->SetEllipsis(true);
    Show();
    const QImage image = Form->Widget()->grab(QRect(100, 60, 24, 23)).toImage();
    TPoint corners[3];
    int32_t size = 0;
    TkxCustomComboButton::EllipsisSquares({1, 2, 23, 22}, 24, corners, size);
    for (const TPoint& p : corners)
        for (int dy = 0; dy < size; ++dy)
            for (int dx = 0; dx < size; ++dx)
                EXPECT_EQ(Opaque(image.pixel(p.X + dx, p.Y + dy)), qRgb(0, 0, 0)) << p.X + dx << "," << p.Y + dy;
    // The pixel just right of the middle square must not be black, or a solid black bar would pass
    // the loop above.
    EXPECT_NE(Opaque(image.pixel(corners[0].X + size, corners[0].Y)), qRgb(0, 0, 0));
}

} // namespace
