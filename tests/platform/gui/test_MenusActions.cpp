// Menu items and shortcuts, and actions with their links to controls and menu items.
#include "tests/fixtures/gui/GuiHarness.h"

#include "platform/vcl/ActnList.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMenu>

#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace vcl;

namespace {

// Each row is followed in both directions: key and modifiers to shortcut, shortcut to text, text
// to shortcut, and shortcut to key and modifiers. The texts are the German key names, with the
// modifiers in a fixed order, Umsch before Strg.
TEST(ShortCutTest, KeysAndModifiersMakeShortcutsAndTheirGermanTexts) {
    struct Case {
        uint16_t Key;
        TShiftState Shift;
        TShortCut Expected;
        const char* Text;
    };
    // The modifiers are flag bits joined to the key code. The function keys are numbered in
    // sequence, so VK_F1 + 4 is F5.
    for (Case c :
         {Case{'S', {ssCtrl}, TShortCut(scCtrl | 'S'), "Strg+S"},
          Case{uint16_t(win::VK_F1 + 4), {}, TShortCut(win::VK_F1 + 4), "F5"},
          Case{win::VK_DELETE, {ssShift, ssCtrl}, TShortCut(scShift | scCtrl | win::VK_DELETE), "Umsch+Strg+Entf"},
          Case{'X', {ssAlt}, TShortCut(scAlt | 'X'), "Alt+X"}, Case{win::VK_RETURN, {}, win::VK_RETURN, "Eingabe"}}) {
        TShortCut s = ShortCut(c.Key, c.Shift);
        EXPECT_EQ(s, c.Expected) << c.Text;
        EXPECT_EQ(ShortCutToText(s), c.Text);
        EXPECT_EQ(TextToShortCut(c.Text), s) << c.Text;
        uint16_t key = 0;
        TShiftState shift;
        ShortCutToKey(s, key, shift);
        EXPECT_EQ(key, c.Key);
        EXPECT_EQ(shift, c.Shift);
    }
    // A key code above 0xFF does not fit beside the modifier bits and gives 0, the value for no
    // shortcut.
    EXPECT_EQ(ShortCut(0x100, {}), 0);
    EXPECT_EQ(ShortCutToText(0), "");
    EXPECT_EQ(TextToShortCut("strg+s"), TShortCut(scCtrl | 'S'));
    // An unknown text also gives 0, so callers cannot tell it from an empty shortcut.
    EXPECT_EQ(TextToShortCut("Unbekannt"), 0);
}

TEST(MenuTest, RadioItemsOfAGroupUncheckEachOther) {
    TPopupMenu menu(nullptr);
    std::vector<TMenuItem*> items;
    for (int i = 0; i < 3; ++i) {
        auto* item = new TMenuItem(&menu);
        item->SetRadioItem(true);
        // Items 0 and 1 share group 1, while item 2 is alone in group 2.
        item->SetGroupIndex(i < 2 ? 1 : 2);
        menu.Items()->Add(item);
        items.push_back(item);
    }
    items[0]->SetChecked(true);
    items[2]->SetChecked(true);
    // Checking item 1 releases item 0, but item 2 keeps its mark because its group differs.
    items[1]->SetChecked(true);
    EXPECT_FALSE(items[0]->Checked());
    EXPECT_TRUE(items[1]->Checked());
    EXPECT_TRUE(items[2]->Checked());
}

TEST(MenuTest, ItemsAreOwnedByTheirParentItem) {
    TPopupMenu menu(nullptr);
    // Both items are made without an owner component, so the parent item is the one that has to
    // look after them.
    auto* sub = new TMenuItem(nullptr);
    auto* leaf = new TMenuItem(nullptr);
    sub->Add(leaf);
    menu.Items()->Add(sub);
    EXPECT_EQ(leaf->Parent(), sub);
    // The menu is found by going up from leaf through sub and the root item.
    EXPECT_EQ(leaf->GetParentMenu(), &menu);
    // An item can have one parent at a time, and leaf already sits under sub.
    EXPECT_THROW(menu.Items()->Add(leaf), EMenuError);
    sub->SetCaption("&Datei");
    // The search ignores the ampersand of the access key and the letter case.
    EXPECT_EQ(menu.Items()->Find("datei"), sub);
    menu.Items()->Delete(0);
    EXPECT_EQ(menu.Items()->Count(), 0);
}

TEST(MenuTest, AutoCheckTogglesAndADisabledItemDoesNothing) {
    TMenuItem item(nullptr);
    int clicks = 0;
    item.OnClick = [&](TObject*) { ++clicks; };
    item.SetAutoCheck(true);
    item.Click();
    EXPECT_TRUE(item.Checked());
    EXPECT_EQ(clicks, 1);
    item.SetEnabled(false);
    // A disabled item neither runs its event nor toggles its mark.
    item.Click();
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(item.Checked());
}

TEST(MenuTest, PopupAlignsTheMenuToThePoint) {
    TPopupMenu menu(nullptr);
    auto* item = new TMenuItem(&menu);
    item->SetCaption("Eintrag mit langem Text");
    menu.Items()->Add(item);
    int left = 0, right = 0;
    // The answer has to be in place before Popup is called, because it runs while the menu is
    // open. CloseUp then ends the popup.
    guitest::AnswerNextPopup([&](TPopupMenu* m) {
        left = m->PopupPoint().X;
        m->CloseUp();
    });
    menu.Popup(500, 300);
    // With right alignment the given point is the right edge, so the left edge moves from 500 to
    // the left by the width of the menu. The long caption makes that width clearly visible.
    menu.SetAlignment(paRight);
    guitest::AnswerNextPopup([&](TPopupMenu* m) {
        right = m->PopupPoint().X;
        m->CloseUp();
    });
    menu.Popup(500, 300);
    EXPECT_EQ(left, 500);
    EXPECT_LT(right, 500);
    EXPECT_EQ(menu.PopupPoint().Y, 300);
}

// An owner-drawn popup: items with events are measured and painted by them, in the state
// of the moment; an item without them, and every item of a menu that is not owner-drawn,
// keeps the usual look.
TEST(MenuTest, OwnerDrawnItemsMeasureAndPaintThemselves) {
    TPopupMenu menu(nullptr);
    std::map<std::string, TOwnerDrawState> drawn;
    auto add = [&](const char* caption, bool events, bool enabled) {
        auto* item = new TMenuItem(&menu);
        item->SetCaption(caption);
        item->SetEnabled(enabled);
        if (events) {
            item->OnMeasureItem = [](TObject*, TCanvas*, int32_t& Width, int32_t& Height) {
                Width = 150;
                Height = 30;
            };
            // The caption is captured as a copy of the pointer, since the parameter of add is gone
            // when the event runs; the string literals it points to stay alive. The map is
            // captured by reference and records the last state painted for each caption.
            item->OnAdvancedDrawItem = [&drawn, caption](TObject*, TCanvas* Canvas, const TRect& R,
                                                         TOwnerDrawState State) {
                drawn[caption] = State;
                Canvas->Brush()->SetColor(State.Contains(odSelected) ? clRed : clYellow);
                Canvas->FillRect(R);
            };
        }
        menu.Items()->Add(item);
    };
    add("Eins", true, true);
    add("Plain", false, true);
    add("Aus", true, false);

    struct Seen {
        int Height[3] = {};
        QRgb Centre[3] = {};
    };
    // Reads height and centre colour of each entry from the open Qt menu. The checks inside need a
    // function returning void, and a failed one leaves just this lambda, so the caller still
    // closes the popup.
    auto look = [](Seen& seen) {
        auto* qmenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(qmenu, nullptr);
        const QList<QAction*> actions = qmenu->actions();
        ASSERT_EQ(actions.size(), 3);
        // The first entry is made active before the picture is taken, so that one item is painted
        // as selected.
        qmenu->setActiveAction(actions[0]);
        const QImage image = qmenu->grab().toImage();
        for (int i = 0; i < 3; ++i) {
            const QRect r = qmenu->actionGeometry(actions[i]);
            seen.Height[i] = r.height();
            // Alpha is masked off, and the order is that of QRgb: red is 0xFF0000 and yellow
            // 0xFFFF00.
            seen.Centre[i] = image.pixel(r.center()) & 0xFFFFFF;
        }
    };
    Seen owner, plain;
    menu.SetOwnerDraw(true);
    guitest::AnswerNextPopup([&](TPopupMenu* m) {
        look(owner);
        m->CloseUp();
    });
    menu.Popup(100, 100);
    EXPECT_EQ(owner.Height[0], 30);
    EXPECT_EQ(owner.Height[2], 30);
    // The item without events keeps its usual height, even though its neighbours measure 30.
    EXPECT_NE(owner.Height[1], 30);
    EXPECT_EQ(owner.Centre[0], 0xFF0000u); // selected
    EXPECT_EQ(owner.Centre[2], 0xFFFF00u);
    EXPECT_NE(owner.Centre[1], 0xFFFF00u);
    EXPECT_TRUE(drawn["Eins"].Contains(odSelected));
    EXPECT_TRUE(drawn["Aus"].Contains(odDisabled));
    EXPECT_FALSE(drawn["Aus"].Contains(odSelected));

    // Emptied so that an entry found later could come from the second popup alone.
    drawn.clear();
    menu.SetOwnerDraw(false);
    guitest::AnswerNextPopup([&](TPopupMenu* m) {
        look(plain);
        m->CloseUp();
    });
    menu.Popup(100, 100);
    EXPECT_TRUE(drawn.empty());
    // The measure event is still attached but must not be asked while the menu is not owner-drawn.
    EXPECT_NE(plain.Height[0], 30);
}

TEST(MenuTest, AnItemFreedWhileItsClickIsOnTheWayIsNotClicked) {
    TPopupMenu menu(nullptr);
    auto* item = new TMenuItem(&menu);
    item->SetCaption("Weg");
    menu.Items()->Add(item);
    bool clicked = false;
    item->OnClick = [&](TObject*) { clicked = true; };
    // Closing with an item chooses it, but its click is delivered later through the event queue.
    guitest::AnswerNextPopup([&](TPopupMenu* m) { m->CloseUp(item); });
    menu.Popup(10, 10);
    // The item goes before the events are processed. A delivery that kept the bare pointer would
    // use freed memory in the next line. Deleting the item also takes it out of the menu, which
    // would otherwise free it again at the end of the test.
    delete item;
    guitest::ProcessEvents();
    EXPECT_FALSE(clicked);
}

TEST(MenuTest, AControlsPopupMenuTakesItsShortcutsWhileTheControlHasTheFocus) {
    TForm form(nullptr);
    auto* edit = new TEdit(&form);
    edit->SetParent(&form);
    auto* menu = new TPopupMenu(&form);
    auto* item = new TMenuItem(&form);
    item->SetShortCut(TShortCut(scCtrl | 'D'));
    int clicks = 0;
    item->OnClick = [&](TObject*) { ++clicks; };
    menu->Items()->Add(item);
    edit->SetPopupMenu(menu);
    // Keys go to the focused control, so the form must be shown and active before any are sent.
    guitest::ShowAndActivate(&form);
    guitest::KeyClick(Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(clicks, 1);
    item->SetEnabled(false);
    // The same keys reach the disabled item's shortcut without causing a click.
    guitest::KeyClick(Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(clicks, 1);
}

TEST(ActionTest, CheckingAGroupMemberUnchecksTheOthersOfItsList) {
    TActionList list(nullptr);
    std::vector<std::unique_ptr<TAction>> actions;
    for (int i = 0; i < 3; ++i) {
        actions.push_back(std::make_unique<TAction>(nullptr));
        actions.back()->SetActionList(&list);
        // Group 0 means no group: the third action keeps its mark when the second one is checked.
        actions.back()->SetGroupIndex(i < 2 ? 5 : 0);
    }
    actions[0]->SetChecked(true);
    actions[2]->SetChecked(true);
    actions[1]->SetChecked(true);
    EXPECT_FALSE(actions[0]->Checked());
    EXPECT_TRUE(actions[1]->Checked());
    EXPECT_TRUE(actions[2]->Checked());
    EXPECT_EQ(list.ActionCount(), 3);
    // Each action leaves the list as it is destroyed, so the list holds no pointer to a freed one.
    actions.clear();
    EXPECT_EQ(list.ActionCount(), 0);
}

TEST(ActionTest, AutoCheckTogglesButACheckedGroupMemberStaysChecked) {
    TActionList list(nullptr);
    TAction solo(nullptr), member(nullptr);
    solo.SetActionList(&list);
    member.SetActionList(&list);
    solo.SetAutoCheck(true);
    member.SetAutoCheck(true);
    member.SetGroupIndex(1);
    solo.Execute();
    EXPECT_TRUE(solo.Checked());
    // An action outside any group toggles, so the second run clears the mark.
    solo.Execute();
    EXPECT_FALSE(solo.Checked());
    member.Execute();
    // A second run must not clear the mark, or the group would be left with no checked member.
    member.Execute();
    EXPECT_TRUE(member.Checked());
}

TEST(ActionTest, TheListMayHandleTheExecutionFirst) {
    TActionList list(nullptr);
    TAction action(nullptr);
    action.SetActionList(&list);
    int own = 0, listed = 0;
    action.OnExecute = [&](TObject*) { ++own; };
    list.OnExecute = [&](TBasicAction* a, bool& handled) {
        EXPECT_EQ(a, &action);
        ++listed;
        // The first run is claimed by the list and the second is not, so the action's own event
        // runs just once in the two calls.
        handled = listed == 1;
    };
    EXPECT_TRUE(action.Execute());
    // Execute reports true although the action's own event was skipped: being handled by the list
    // counts as executed.
    EXPECT_EQ(own, 0);
    EXPECT_TRUE(action.Execute());
    EXPECT_EQ(own, 1);
    action.SetEnabled(false);
    // A disabled action reports false and does not run its event.
    EXPECT_FALSE(action.Execute());
    EXPECT_EQ(own, 1);
}

TEST(ActionTest, MenuItemsFollowTheirActionAndRunIt) {
    TAction action(nullptr);
    action.SetCaption("&Neu");
    action.SetShortCut(TShortCut(scCtrl | 'N'));
    action.SetChecked(true);
    TMenuItem item(nullptr);
    // Linking copies caption, shortcut and checked state at once, and later changes of the action
    // are passed on too.
    item.SetAction(&action);
    EXPECT_EQ(item.Caption(), "&Neu");
    EXPECT_EQ(item.ShortCut(), TShortCut(scCtrl | 'N'));
    EXPECT_TRUE(item.Checked());
    action.SetCaption("N&eu");
    EXPECT_EQ(item.Caption(), "N&eu");
    int runs = 0;
    action.OnExecute = [&](TObject*) {
        ++runs;
        // The item that started the action is known during the run and is cleared again
        // afterwards.
        EXPECT_EQ(action.ActionComponent(), &item);
    };
    item.Click();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(action.ActionComponent(), nullptr);
}

TEST(ActionTest, AButtonRunsItsActionOnceForAClick) {
    TForm form(nullptr);
    auto* button = new TButton(&form);
    button->SetParent(&form);
    // The action is declared after the form and so is destroyed first, while the button is still
    // linked to it.
    TAction action(nullptr);
    action.SetCaption("&Los");
    int runs = 0;
    action.OnExecute = [&](TObject*) { ++runs; };
    button->SetAction(&action);
    EXPECT_EQ(button->Caption(), "&Los");
    guitest::ShowAndActivate(&form);
    // The access key comes from the caption taken over from the action: &Los reacts to Alt+L. The
    // button's click and the action's run are one event, so the counter must stop at 1.
    guitest::KeyClick(Qt::Key_L, Qt::AltModifier);
    EXPECT_EQ(runs, 1);
    action.SetVisible(false);
    EXPECT_FALSE(button->Visible());
}

} // namespace
