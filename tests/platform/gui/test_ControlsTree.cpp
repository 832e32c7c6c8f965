// The control tree: parents and their lists, the notifications of inserting and removing,
// the Parent- properties, the text, and the message dispatch that descendants override.
#include "tests/fixtures/gui/GuiHarness.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

using namespace vcl;

namespace {

// A windowed control that writes down the notifications it gets.
class TRecorder : public TCustomControl {
public:
    explicit TRecorder(TComponent* AOwner) : TCustomControl(AOwner) {
        TControlStyle style = ControlStyle();
        // Include keeps the other style flags and adds the one that lets this control be a parent.
        SetControlStyle(style.Include(csAcceptsControls));
    }
    struct Entry {
        UINT Msg;
        WPARAM WParam;
        LPARAM LParam;
    };
    std::vector<Entry> Seen;
    // Returns copies in order of arrival, so a result stays as it was when more messages come in.
    std::vector<Entry> Of(UINT msg) const {
        std::vector<Entry> out;
        for (auto& e : Seen)
            if (e.Msg == msg)
                out.push_back(e);
        return out;
    }
    // A class that handles one message itself and passes the rest to its base.
    LRESULT Answer = 0;
    void Dispatch(TMessage& Message) override {
        // Only the 200 numbers from CM_BASE are recorded, before the base class handles them.
        // CM_BASE + 2000, answered below, lies outside and never appears in Seen.
        if (Message.Msg >= CM_BASE && Message.Msg < CM_BASE + 200)
            Seen.push_back({Message.Msg, Message.WParam, Message.LParam});
        if (Message.Msg == CM_BASE + 2000) {
            Message.Result = Answer;
            return;
        }
        TCustomControl::Dispatch(Message);
    }
};

// Counts CM_DIALOGCHAR and replies with Answer without passing the message to its base. An Answer
// of 0 lets a broadcast go on to the next control, any other value ends it.
class TGraphicRecorder : public TGraphicControl {
public:
    explicit TGraphicRecorder(TComponent* AOwner) : TGraphicControl(AOwner) {}
    int DialogChars = 0;
    LRESULT Answer = 0;
    void Dispatch(TMessage& Message) override {
        if (Message.Msg == CM_DIALOGCHAR) {
            ++DialogChars;
            Message.Result = Answer;
            return;
        }
        TGraphicControl::Dispatch(Message);
    }
};

class TreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        Form = std::make_unique<TForm>(nullptr);
        Form->SetBounds(0, 0, 300, 200);
    }
    std::unique_ptr<TForm> Form;
};

TEST_F(TreeTest, InsertingAndRemovingTellTheParentBeforeAndAfter) {
    auto* parent = new TRecorder(Form.get());
    parent->SetParent(Form.get());
    auto* child = new TGraphicRecorder(Form.get());
    child->SetParent(parent);
    auto lists = parent->Of(CM_CONTROLLISTCHANGE);
    auto changes = parent->Of(CM_CONTROLCHANGE);
    ASSERT_EQ(lists.size(), 1u);
    ASSERT_EQ(changes.size(), 1u);
    // WParam carries the child. LParam is 1 for an insertion and 0 for a removal.
    EXPECT_EQ(lists[0].WParam, reinterpret_cast<WPARAM>(child));
    EXPECT_EQ(lists[0].LParam, 1);
    EXPECT_EQ(changes[0].LParam, 1);
    // Only takes the child out of its parent. It still exists and is still owned by the form,
    // until the delete at the end.
    child->SetParent(nullptr);
    lists = parent->Of(CM_CONTROLLISTCHANGE);
    changes = parent->Of(CM_CONTROLCHANGE);
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[1].LParam, 0);
    EXPECT_EQ(changes[1].LParam, 0);
    // Removing: CM_CONTROLCHANGE comes first, CM_CONTROLLISTCHANGE last.
    size_t change = 0, list = 0;
    // Goes through Seen itself, because Of would separate the two kinds of message and lose their
    // order. The test for LParam 0 skips the entries of the insertion.
    for (size_t i = 0; i < parent->Seen.size(); ++i) {
        if (parent->Seen[i].Msg == CM_CONTROLCHANGE && parent->Seen[i].LParam == 0)
            change = i;
        if (parent->Seen[i].Msg == CM_CONTROLLISTCHANGE && parent->Seen[i].LParam == 0)
            list = i;
    }
    EXPECT_LT(change, list);
    delete child;
}

TEST_F(TreeTest, ControlsListsTheGraphicChildrenBeforeTheWindowedOnes) {
    auto* windowed = new TRecorder(Form.get());
    windowed->SetParent(Form.get());
    auto* graphic = new TGraphicRecorder(Form.get());
    graphic->SetParent(Form.get());
    ASSERT_EQ(Form->ControlCount(), 2);
    // The windowed control was inserted first, yet the graphic one has index 0: the kind decides
    // before the order of insertion.
    EXPECT_EQ(Form->Controls(0), graphic);
    EXPECT_EQ(Form->Controls(1), windowed);
    // Valid indexes run from 0 to ControlCount - 1, so 2 is the first one out of range.
    EXPECT_THROW(Form->Controls(2), EListError);
}

TEST_F(TreeTest, AParentFreesItsChildrenWhoeverOwnsThem) {
    // The panel has a parent but no owner, while its child is owned by the form; that tells
    // freeing by the parent apart from freeing by the owner.
    auto* panel = new TRecorder(nullptr);
    panel->SetParent(Form.get());
    auto* owned = new TGraphicRecorder(Form.get());
    owned->SetParent(panel);
    int before = Form->ComponentCount();
    delete panel;
    // The panel was never among the form's components, so the one that is gone is the child. Its
    // destruction also took it off its owner's list.
    EXPECT_EQ(Form->ComponentCount(), before - 1);
    EXPECT_EQ(Form->ControlCount(), 0);
}

TEST_F(TreeTest, ParentFontAndColorFollowTheParentUntilSetOwn) {
    auto* panel = new TRecorder(Form.get());
    panel->SetParent(Form.get());
    auto* child = new TGraphicRecorder(Form.get());
    child->SetParent(panel);
    Form->Font()->SetHeight(-20);
    Form->SetColor(clRed);
    EXPECT_EQ(panel->Font()->Height(), -20);
    // The change passes through two levels, from the form over the panel to the child.
    EXPECT_EQ(child->Font()->Height(), -20);
    EXPECT_EQ(child->Color(), clRed);
    EXPECT_TRUE(child->ParentFont());
    // Changing the control's own font switches ParentFont off, so the form's later -30 does not
    // reach it.
    child->Font()->SetHeight(-9);
    EXPECT_FALSE(child->ParentFont());
    Form->Font()->SetHeight(-30);
    EXPECT_EQ(child->Font()->Height(), -9);
    // Switching it on again takes the parent's present font at once, not at its next change.
    child->SetParentFont(true);
    EXPECT_EQ(child->Font()->Height(), -30);
    child->SetColor(clLime);
    EXPECT_FALSE(child->ParentColor());
    Form->SetColor(clBlue);
    EXPECT_EQ(child->Color(), clLime);
    // The panel never had a colour of its own, so it still follows the form while the child keeps
    // clLime.
    EXPECT_EQ(panel->Color(), clBlue);
}

TEST_F(TreeTest, SettingADifferentTextTellsCmTextChangedOnce) {
    auto* control = new TRecorder(Form.get());
    control->SetParent(Form.get());
    control->SetCaption("Eins");
    control->SetCaption("Eins");
    control->SetText("Zwei");
    // The repeated "Eins" sends nothing. Caption and Text share one string, so SetText adds the
    // second message and Caption returns "Zwei".
    EXPECT_EQ(control->Of(CM_TEXTCHANGED).size(), 2u);
    EXPECT_EQ(control->Caption(), "Zwei");
}

TEST_F(TreeTest, AnOverriddenDispatchAnswersItsMessageAndPassesTheRest) {
    auto* control = new TRecorder(Form.get());
    control->SetParent(Form.get());
    control->Answer = 1;
    EXPECT_EQ(control->Perform(CM_BASE + 2000), 1);
    // Not the message the recorder answers itself, so it reaches the base class, which replies
    // HTCLIENT.
    EXPECT_EQ(control->Perform(CM_HITTEST, 0, 0), win::HTCLIENT);
}

TEST_F(TreeTest, BroadcastStopsAtTheFirstControlThatAnswers) {
    auto* a = new TGraphicRecorder(Form.get());
    a->SetParent(Form.get());
    auto* b = new TGraphicRecorder(Form.get());
    b->SetParent(Form.get());
    auto* c = new TGraphicRecorder(Form.get());
    c->SetParent(Form.get());
    // Only b answers with something other than 0: a is asked and lets the message pass, b ends the
    // broadcast, and c is never asked.
    b->Answer = 1;
    TMessage message{CM_DIALOGCHAR, 'x', 0, 0};
    Form->Broadcast(message);
    EXPECT_EQ(message.Result, 1);
    EXPECT_EQ(a->DialogChars, 1);
    EXPECT_EQ(b->DialogChars, 1);
    EXPECT_EQ(c->DialogChars, 0);
}

TEST_F(TreeTest, ChildWindowsAreMadeWhenTheFormShowsAndHiddenWithIt) {
    auto* panel = new TRecorder(Form.get());
    panel->SetParent(Form.get());
    panel->SetBounds(10, 20, 100, 50);
    // Having a parent does not make a window yet; that waits until the form is shown.
    EXPECT_FALSE(panel->HandleAllocated());
    Form->Show();
    ASSERT_TRUE(panel->HandleAllocated());
    EXPECT_TRUE(panel->Showing());
    EXPECT_TRUE(panel->Widget()->isVisible());
    // The geometry counts from the parent widget, so it equals the bounds given above.
    EXPECT_EQ(panel->Widget()->geometry(), QRect(10, 20, 100, 50));
    panel->SetVisible(false);
    EXPECT_FALSE(panel->Widget()->isVisible());
    EXPECT_FALSE(panel->Showing());
}

TEST_F(TreeTest, ActionsGiveTheirPropertiesToLinkedControls) {
    auto* control = new TRecorder(Form.get());
    control->SetParent(Form.get());
    TAction action(nullptr);
    action.SetCaption("&Speichern");
    action.SetHint("Speichert");
    control->SetAction(&action);
    EXPECT_EQ(control->Caption(), "&Speichern");
    EXPECT_EQ(control->Hint(), "Speichert");
    // The link stays live: a later change of the action reaches the control, not only the values
    // present at SetAction.
    action.SetEnabled(false);
    EXPECT_FALSE(control->Enabled());
    int runs = 0;
    TComponent* component = nullptr;
    action.SetEnabled(true);
    action.OnExecute = [&](TObject*) {
        ++runs;
        // Read while the action runs, when ActionComponent names the control that set it off.
        component = action.ActionComponent();
    };
    control->Click();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(component, control);
    // An OnClick of its own stands in for the action's.
    int own = 0;
    control->OnClick = [&](TObject*) { ++own; };
    control->Click();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(own, 1);
    // The action lives on the stack and ends before the fixture's form, so the control is unlinked
    // first.
    control->SetAction(nullptr);
}

TEST_F(TreeTest, AFreedActionLeavesItsControl) {
    auto* control = new TRecorder(Form.get());
    auto* action = new TAction(nullptr);
    control->SetAction(action);
    delete action;
    EXPECT_EQ(control->Action(), nullptr);
    // With neither an action nor an OnClick left, a click must pass without using the freed
    // action.
    control->Click();
}

} // namespace
