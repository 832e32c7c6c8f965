// The mouse: windowed parents hand mouse messages to their graphic children, a pressed
// control keeps the mouse until release, clicks need the release inside, the control
// under the mouse hears of entering and leaving, and popup menus come on a right click.
#include "tests/fixtures/gui/GuiHarness.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace vcl;

namespace {

// Drives mouse input at a graphic control that sits on a windowed panel in a shown form, and
// checks who hears of it and in what order. TTarget and TContainer record enter and leave messages
// in Dispatch and then pass them to their base, so normal handling goes on. The fixture's handlers
// write presses, releases and clicks to the same Log as the enter and leave entries, which lets a
// test compare the sequence. Coordinates given to the harness are relative to the control named.
class TTarget : public TGraphicControl {
public:
    explicit TTarget(TComponent* AOwner) : TGraphicControl(AOwner) {}
    std::vector<std::string> Log;
    std::vector<LPARAM> Enters;
    void Dispatch(TMessage& Message) override {
        if (Message.Msg == CM_MOUSEENTER) {
            Log.push_back("enter");
            // LParam is 0 when the control itself is entered; a parent told about a child gets the
            // child's pointer instead.
            Enters.push_back(Message.LParam);
        } else if (Message.Msg == CM_MOUSELEAVE) {
            Log.push_back("leave");
        }
        TGraphicControl::Dispatch(Message);
    }
};

class TContainer : public TCustomControl {
public:
    explicit TContainer(TComponent* AOwner) : TCustomControl(AOwner) {
        TControlStyle style = ControlStyle();
        SetControlStyle(style.Include(csAcceptsControls));
    }
    // Holds both kinds of entry, the panel's own with 0 and those of its children with their
    // pointer.
    std::vector<LPARAM> Enters;
    int Leaves = 0;
    void Dispatch(TMessage& Message) override {
        if (Message.Msg == CM_MOUSEENTER)
            Enters.push_back(Message.LParam);
        else if (Message.Msg == CM_MOUSELEAVE)
            ++Leaves;
        TCustomControl::Dispatch(Message);
    }
};

class MouseTest : public ::testing::Test {
protected:
    void SetUp() override {
        Form = std::make_unique<TForm>(nullptr);
        Form->SetPosition(poDesigned);
        Form->SetBounds(50, 50, 400, 300);
        Panel = new TContainer(Form.get());
        Panel->SetParent(Form.get());
        Panel->SetBounds(20, 20, 300, 200);
        Target = new TTarget(Form.get());
        // The form owns Target, but Panel is its parent, so Target's position (40, 30) counts from
        // the panel's client area.
        Target->SetParent(Panel);
        Target->SetBounds(40, 30, 100, 50);
        Target->OnClick = [this](TObject*) { Target->Log.push_back("click"); };
        Target->OnDblClick = [this](TObject*) { Target->Log.push_back("dblclick"); };
        // Entries read like "down 0 7,9", with the button's number first, then the position in
        // Target's coordinates, and " double" added for the second press of a double click.
        Target->OnMouseDown = [this](TObject*, TMouseButton b, TShiftState s, int32_t x, int32_t y) {
            Target->Log.push_back("down " + std::to_string(int(b)) + " " + std::to_string(x) + "," + std::to_string(y) +
                                  (s.Contains(ssDouble) ? " double" : ""));
        };
        Target->OnMouseUp = [this](TObject*, TMouseButton b, TShiftState, int32_t x, int32_t y) {
            Target->Log.push_back("up " + std::to_string(int(b)) + " " + std::to_string(x) + "," + std::to_string(y));
        };
        // Comes last, so that the controls and handlers are complete before the form is shown.
        guitest::ShowAndActivate(Form.get());
    }
    // Matches only at the start of an entry, so "click" does not pick up "dblclick". The order of
    // the log is kept.
    std::vector<std::string> Only(const std::vector<std::string>& log, const std::string& prefix) {
        std::vector<std::string> out;
        for (auto& e : log)
            if (e.rfind(prefix, 0) == 0)
                out.push_back(e);
        return out;
    }
    std::unique_ptr<TForm> Form;
    TContainer* Panel;
    TTarget* Target;
};

TEST_F(MouseTest, AClickOnAGraphicControlGoesToItInItsOwnCoordinates) {
    guitest::MouseClick(Target, 7, 9);
    // The click is told before the release: OnClick runs ahead of OnMouseUp.
    std::vector<std::string> expected{"down 0 7,9", "click", "up 0 7,9"};
    // The prefix "d" covers "down" and "dblclick", so one match also shows that no double click
    // was told.
    EXPECT_EQ(Only(Target->Log, "d").size(), 1u);
    auto clicks = Target->Log;
    // Enter and leave entries depend on the pointer's movement and not on the click, so they are
    // dropped before comparing.
    clicks.erase(
        std::remove_if(clicks.begin(), clicks.end(), [](const std::string& e) { return e == "enter" || e == "leave"; }),
        clicks.end());
    EXPECT_EQ(clicks, expected);
}

TEST_F(MouseTest, ReleasingOutsideTheControlIsNoClickButItStillGetsTheRelease) {
    guitest::MousePress(Target, 5, 5);
    // Target is 100 wide, so x = 150 lies outside it. The release is still reported in Target's
    // own coordinates.
    guitest::MouseMove(Target, 150, 5);
    guitest::MouseRelease(Target, 150, 5);
    EXPECT_TRUE(Only(Target->Log, "click").empty());
    EXPECT_EQ(Only(Target->Log, "up"), (std::vector<std::string>{"up 0 150,5"}));
}

TEST_F(MouseTest, ADoubleClickIsASecondPressWithTheDoubleFlag) {
    guitest::MouseDoubleClick(Target, 3, 4);
    EXPECT_EQ(Only(Target->Log, "down"), (std::vector<std::string>{"down 0 3,4", "down 0 3,4 double"}));
    EXPECT_EQ(Only(Target->Log, "dblclick").size(), 1u);
}

TEST_F(MouseTest, WithoutDoubleClicksInTheStyleADoubleClickIsTwoClicks) {
    TControlStyle style = Target->ControlStyle();
    // Without csDoubleClicks the second press counts as an ordinary one, so each press and release
    // pair gives its own click.
    Target->SetControlStyle(style.Exclude(csDoubleClicks));
    guitest::MouseDoubleClick(Target, 3, 4);
    EXPECT_EQ(Only(Target->Log, "click").size(), 2u);
    EXPECT_TRUE(Only(Target->Log, "dblclick").empty());
}

TEST_F(MouseTest, ADisabledGraphicControlLeavesTheMouseToItsParent) {
    Target->SetEnabled(false);
    int parentDowns = 0;
    // The panel gets the press in its own coordinates: Target's offset (40, 30) plus (5, 5) makes
    // (45, 35).
    Panel->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int32_t x, int32_t y) {
        ++parentDowns;
        EXPECT_EQ(x, 45);
        EXPECT_EQ(y, 35);
    };
    guitest::MouseClick(Target, 5, 5);
    EXPECT_EQ(parentDowns, 1);
    EXPECT_TRUE(Only(Target->Log, "down").empty());
    // The control under the mouse counts disabled ones too.
    EXPECT_EQ(FindDragTarget(Target->ClientToScreen({5, 5}), true), Target);
    // With false the disabled Target is passed over and the search ends at the panel beneath it.
    EXPECT_EQ(FindDragTarget(Target->ClientToScreen({5, 5}), false), Panel);
}

TEST_F(MouseTest, EnteringAndLeavingAreToldToTheControlAndItsParents) {
    // The point (5, 5) of the panel lies outside Target, which starts at (40, 30), so only the
    // panel is entered.
    guitest::MouseMove(Panel, 5, 5);
    EXPECT_EQ(Panel->Enters, (std::vector<LPARAM>{0}));
    guitest::MouseMove(Target, 5, 5);
    // Moving onto a child counts as leaving the panel, although the child lies within the panel's
    // bounds.
    EXPECT_EQ(Panel->Leaves, 1);
    EXPECT_EQ(Target->Enters, (std::vector<LPARAM>{0}));
    // The parent hears which child was entered.
    EXPECT_EQ(Panel->Enters, (std::vector<LPARAM>{0, reinterpret_cast<LPARAM>(Target)}));
    guitest::MouseMoveAway(Target);
    EXPECT_EQ(Only(Target->Log, "leave").size(), 1u);
}

TEST_F(MouseTest, LeavingWhilePressedIsToldToThePressedControl) {
    guitest::MouseMove(Target, 5, 5);
    guitest::MousePress(Target, 5, 5);
    // With the button held, x = 200 is outside the 100 wide Target. The leave must come now and
    // not wait for the release.
    guitest::MouseMove(Target, 200, 5);
    EXPECT_EQ(Only(Target->Log, "leave").size(), 1u);
    guitest::MouseRelease(Target, 200, 5);
}

TEST_F(MouseTest, ARightClickShowsThePopupMenuAndTheChosenItemClicksAfterwards) {
    TPopupMenu menu(nullptr);
    auto* first = new TMenuItem(&menu);
    first->SetCaption("&Erster");
    auto* second = new TMenuItem(&menu);
    second->SetCaption("&Zweiter");
    menu.Items()->Add(first);
    menu.Items()->Add(second);
    std::vector<std::string> clicks;
    first->OnClick = [&](TObject*) { clicks.push_back("first"); };
    second->OnClick = [&](TObject*) { clicks.push_back("second"); };
    Target->SetPopupMenu(&menu);
    // Has to be set up before the right click that opens the menu. Inside it no item has clicked
    // yet; CloseUp only chooses second.
    guitest::AnswerNextPopup([&](TPopupMenu* shown) {
        EXPECT_EQ(shown, &menu);
        EXPECT_EQ(shown->PopupComponent(), Target);
        EXPECT_TRUE(clicks.empty());
        shown->CloseUp(second);
    });
    guitest::MouseClick(Target, 10, 10, Qt::RightButton);
    // Lets the chosen item's click arrive if it is still waiting after the menu has closed.
    guitest::ProcessEvents();
    EXPECT_EQ(clicks, (std::vector<std::string>{"second"}));
    EXPECT_FALSE(menu.IsPopupOpen());
}

TEST_F(MouseTest, AnExceptionOfAClickGoesToTheApplicationsHandler) {
    std::vector<std::string> messages;
    Application->OnException = [&](TObject* Sender, const Exception& E) {
        // The sender is the windowed panel that received the mouse message, not the graphic
        // control whose handler threw.
        EXPECT_EQ(Sender, Panel);
        messages.push_back(E.Message());
    };
    Target->OnClick = [](TObject*) { throw Exception(std::string("Fehler beim Klick")); };
    guitest::MouseClick(Target, 10, 10);
    // The handler refers to the local messages, while Application outlives this test, so it must
    // be cleared here.
    Application->OnException = nullptr;
    EXPECT_EQ(messages, (std::vector<std::string>{"Fehler beim Klick"}));
}

TEST_F(MouseTest, TheWheelGoesToTheFocusedControlAndOnToItsParents) {
    std::vector<std::string> seen;
    Form->OnMouseWheel = [&](TObject*, TShiftState, int32_t delta, TPoint, bool& handled) {
        seen.push_back("form " + std::to_string(delta));
        // Marks the wheel as dealt with, so it goes no further.
        handled = true;
    };
    QWidget* widget = guitest::WidgetOf(Target);
    QPoint at = guitest::WidgetPoint(Target, 5, 5);
    // The pixel delta is empty and the angle delta is -120, one notch towards the user; the form
    // receives that number unchanged.
    QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(widget, &wheel);
    EXPECT_EQ(seen, (std::vector<std::string>{"form -120"}));
}

} // namespace
