// Keys as the class library routes them: the tab order, Enter and Escape as dialog keys
// for the Default and Cancel buttons, accelerators as dialog characters, key preview and
// form shortcuts, each acting once.
#include "tests/fixtures/gui/GuiHarness.h"

#include "platform/vcl/ActnList.h"
#include "platform/vcl/StdCtrls.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace vcl;

namespace {

// Sends keys to a form with two edits and two buttons and checks which control, button or action
// answers, using Clicks as the log of button presses. The creation order Edit1, Edit2, Ok, Cancel
// is also the tab order the tests count on. KeyboardTest shows and activates a new form for a
// test, with the focus on Edit1. The last part stands apart: it has a form of its own and an edit
// that records the key data of the messages it receives.
class TKeyForm : public TForm {
public:
    explicit TKeyForm(TComponent* AOwner) : TForm(AOwner) {
        SetBounds(100, 100, 400, 300);
        Edit1 = new TEdit(this);
        Edit1->SetParent(this);
        Edit1->SetBounds(10, 10, 120, 21);
        Edit2 = new TEdit(this);
        Edit2->SetParent(this);
        Edit2->SetBounds(10, 40, 120, 21);
        Ok = new TButton(this);
        Ok->SetParent(this);
        Ok->SetBounds(10, 100, 75, 25);
        // The ampersand marks the accelerator: O for this button, A for the other one.
        Ok->SetCaption("&OK");
        Ok->SetDefault(true);
        Cancel = new TButton(this);
        Cancel->SetParent(this);
        Cancel->SetBounds(100, 100, 75, 25);
        Cancel->SetCaption("&Abbrechen");
        Cancel->SetCancel(true);
        Ok->OnClick = [this](TObject*) { Clicks.push_back("ok"); };
        Cancel->OnClick = [this](TObject*) { Clicks.push_back("cancel"); };
    }
    TEdit* Edit1;
    TEdit* Edit2;
    TButton* Ok;
    TButton* Cancel;
    std::vector<std::string> Clicks;
};

class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        Form = std::make_unique<TKeyForm>(nullptr);
        guitest::ShowAndActivate(Form.get());
        // Keys go to the active window, so without activation the results would mean nothing; a
        // failure here keeps the test body from running.
        ASSERT_TRUE(Form->Active());
    }
    std::unique_ptr<TKeyForm> Form;
};

TEST_F(KeyboardTest, TheFirstTabStopHasTheFocusAndTabWalksTheTabOrder) {
    EXPECT_EQ(Form->ActiveControl(), Form->Edit1);
    EXPECT_TRUE(Form->Edit1->Focused());
    std::vector<TWinControl*> seen;
    // Four steps go once round, the last wrapping from Cancel to Edit1.
    for (int i = 0; i < 4; ++i) {
        guitest::KeyClick(Qt::Key_Tab);
        seen.push_back(Form->ActiveControl());
    }
    std::vector<TWinControl*> expected{Form->Edit2, Form->Ok, Form->Cancel, Form->Edit1};
    EXPECT_EQ(seen, expected);
    // Qt reports Shift+Tab as a key of its own, Key_Backtab.
    guitest::KeyClick(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(Form->ActiveControl(), Form->Cancel);
}

TEST_F(KeyboardTest, TabOrderAndTabStopDecideTheWay) {
    // The order becomes Cancel, Edit1, Edit2, Ok. Edit2 is no tab stop and is passed over, so Tab
    // leads from Edit1 to Ok, then wraps to Cancel.
    Form->Cancel->SetTabOrder(0);
    Form->Edit2->SetTabStop(false);
    Form->Edit1->SetFocus();
    guitest::KeyClick(Qt::Key_Tab);
    EXPECT_EQ(Form->ActiveControl(), Form->Ok);
    guitest::KeyClick(Qt::Key_Tab);
    EXPECT_EQ(Form->ActiveControl(), Form->Cancel);
    guitest::KeyClick(Qt::Key_Tab);
    EXPECT_EQ(Form->ActiveControl(), Form->Edit1);
}

TEST_F(KeyboardTest, EnterPressesTheDefaultButtonFromAnEditAndTheFocusedButtonOtherwise) {
    guitest::KeyClick(Qt::Key_Return);
    EXPECT_EQ(Form->Clicks, (std::vector<std::string>{"ok"}));
    Form->Cancel->SetFocus();
    guitest::KeyClick(Qt::Key_Return);
    EXPECT_EQ(Form->Clicks, (std::vector<std::string>{"ok", "cancel"}));
    // Active marks the button that Enter would press: a focused button takes that role from the
    // default one until the focus leaves the buttons.
    EXPECT_FALSE(Form->Ok->Active());
    EXPECT_TRUE(Form->Cancel->Active());
    // Back on an edit, the default button answers Enter again.
    Form->Edit2->SetFocus();
    EXPECT_TRUE(Form->Ok->Active());
    guitest::KeyClick(Qt::Key_Return);
    EXPECT_EQ(Form->Clicks.back(), "ok");
}

TEST_F(KeyboardTest, EscapePressesTheCancelButtonOnce) {
    guitest::KeyClick(Qt::Key_Escape);
    EXPECT_EQ(Form->Clicks, (std::vector<std::string>{"cancel"}));
}

TEST_F(KeyboardTest, EnterWithAModifierIsNoDialogKey) {
    guitest::KeyClick(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(Form->Clicks.empty());
}

TEST_F(KeyboardTest, AltAndTheAcceleratorClickTheButtonOnce) {
    guitest::KeyClick(Qt::Key_A, Qt::AltModifier);
    EXPECT_EQ(Form->Clicks, (std::vector<std::string>{"cancel"}));
    // The letter must not land in the edit as well as click the button.
    EXPECT_EQ(Form->Edit1->Text(), "");
}

TEST_F(KeyboardTest, APlainLetterIsTextInAnEditAndAnAcceleratorOnAButton) {
    guitest::KeyClick(Qt::Key_A);
    EXPECT_EQ(Form->Edit1->Text(), "a");
    EXPECT_TRUE(Form->Clicks.empty());
    Form->Ok->SetFocus();
    // A button wants no characters, so the letter counts as an accelerator even without Alt.
    guitest::KeyClick(Qt::Key_A);
    EXPECT_EQ(Form->Clicks, (std::vector<std::string>{"cancel"}));
}

TEST_F(KeyboardTest, SpaceClicksTheFocusedButton) {
    Form->Ok->SetFocus();
    guitest::KeyClick(Qt::Key_Space);
    EXPECT_EQ(Form->Clicks, (std::vector<std::string>{"ok"}));
}

TEST_F(KeyboardTest, KeyPreviewLetsTheFormSeeAndEatKeysFirst) {
    std::vector<uint16_t> formKeys, editKeys;
    Form->SetKeyPreview(true);
    Form->OnKeyDown = [&](TObject*, uint16_t& Key, TShiftState) {
        formKeys.push_back(Key);
        // Setting the key to zero ends its way here, so the edit's OnKeyDown sees A but not B.
        if (Key == 'B')
            Key = 0;
    };
    Form->Edit1->OnKeyDown = [&](TObject*, uint16_t& Key, TShiftState) { editKeys.push_back(Key); };
    guitest::KeyClick(Qt::Key_A);
    guitest::KeyClick(Qt::Key_B);
    EXPECT_EQ(formKeys, (std::vector<uint16_t>{'A', 'B'}));
    EXPECT_EQ(editKeys, (std::vector<uint16_t>{'A'}));
    // The eaten key's character still comes, as the system's message loop makes it.
    EXPECT_EQ(Form->Edit1->Text(), "ab");
}

TEST_F(KeyboardTest, KeyPressChangesOrEatsTheCharacterTheEditGets) {
    // The handler changes the character in place and zero drops it: "axb" becomes A, nothing, B.
    Form->Edit1->OnKeyPress = [](TObject*, char& Key) {
        if (Key == 'x')
            Key = 0;
        else if (Key >= 'a' && Key <= 'z')
            Key = char(Key - 'a' + 'A');
    };
    guitest::TypeText("axb");
    EXPECT_EQ(Form->Edit1->Text(), "AB");
}

TEST_F(KeyboardTest, FormShortcutsRunTheActionOfTheKey) {
    auto* list = new TActionList(Form.get());
    auto* action = new TAction(Form.get());
    action->SetActionList(list);
    action->SetShortCut(scCtrl | 'K');
    int runs = 0;
    action->OnExecute = [&](TObject*) { ++runs; };
    guitest::KeyClick(Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(runs, 1);
    // A key taken by a shortcut must not be typed too.
    EXPECT_EQ(Form->Edit1->Text(), "");
    // A disabled action keeps its shortcut but doesn't run.
    action->SetEnabled(false);
    guitest::KeyClick(Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(runs, 1);
}

TEST_F(KeyboardTest, OnShortCutMayTakeTheKeyBeforeTheControl) {
    std::vector<uint16_t> keys;
    Form->OnShortCut = [&](TMessage& Msg, bool& Handled) {
        keys.push_back(uint16_t(Msg.WParam));
        // VK_F1 + 4 is F5, the one key marked as handled. Z is seen here as well but goes on to
        // the edit and is typed.
        Handled = Msg.WParam == uint16_t(win::VK_F1 + 4);
    };
    guitest::KeyClick(Qt::Key_F5);
    guitest::KeyClick(Qt::Key_Z);
    EXPECT_EQ(keys, (std::vector<uint16_t>{uint16_t(win::VK_F1 + 4), 'Z'}));
    EXPECT_EQ(Form->Edit1->Text(), "z");
}

TEST_F(KeyboardTest, ArrowKeysMoveTheCaretInAnEditAndTheFocusOnAButton) {
    guitest::TypeText("ab");
    // The caret moves between a and b, so c lands there; in an edit the arrow leaves the focus
    // alone.
    guitest::KeyClick(Qt::Key_Left);
    guitest::TypeText("c");
    EXPECT_EQ(Form->Edit1->Text(), "acb");
    EXPECT_EQ(Form->ActiveControl(), Form->Edit1);
    Form->Ok->SetFocus();
    // On a button the arrow moves the focus to the next control instead.
    guitest::KeyClick(Qt::Key_Right);
    EXPECT_EQ(Form->ActiveControl(), Form->Cancel);
}

TEST_F(KeyboardTest, EnterAndExitFollowTheFocus) {
    std::vector<std::string> events;
    Form->Edit1->OnExit = [&](TObject*) { events.push_back("exit1"); };
    Form->Edit2->OnEnter = [&](TObject*) { events.push_back("enter2"); };
    Form->Edit2->OnExit = [&](TObject*) { events.push_back("exit2"); };
    guitest::KeyClick(Qt::Key_Tab);
    guitest::KeyClick(Qt::Key_Tab);
    // The control being left hears of it before the next one is entered. The second Tab moves on
    // to Ok, which adds exit2.
    EXPECT_EQ(events, (std::vector<std::string>{"exit1", "enter2", "exit2"}));
}

} // namespace

namespace {

// The key data of the key messages a control receives.
class TKeyDataEdit : public vcl::TEdit {
public:
    using vcl::TEdit::TEdit;
    // Notes the key data on the way in and then passes the message on, so the edit still behaves
    // as usual.
    void Dispatch(vcl::TMessage& Message) override {
        // Keys pressed with Alt held come as the WM_SYSKEY messages, which the Alt case below
        // depends on.
        const bool key = Message.Msg == win::WM_KEYDOWN || Message.Msg == win::WM_SYSKEYDOWN ||
                         Message.Msg == win::WM_KEYUP || Message.Msg == win::WM_SYSKEYUP;
        // The modifier keys' own messages are left out.
        const bool modifier =
            Message.WParam == win::VK_SHIFT || Message.WParam == win::VK_CONTROL || Message.WParam == win::VK_MENU;
        if (key && !modifier)
            Data.push_back(uint32_t(Message.LParam));
        vcl::TEdit::Dispatch(Message);
    }
    std::vector<uint32_t> Data;
};

struct KeyDataCase {
    const char* Name;
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    // The LParam expected on the press: repeat count in the low word, scan code in the next byte,
    // then the flags. 0x011C0001 is one press of scan code 0x1C with the extended bit 0x01000000;
    // 0x211C0001 adds 0x20000000 for Alt.
    uint32_t Down;
};
// Found by the test framework through the argument's type, so a failing case is printed by name
// and not as raw bytes.
void PrintTo(const KeyDataCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class KeyData : public ::testing::TestWithParam<KeyDataCase> {};

TEST_P(KeyData, CarriesTheScanCodeAndTheExtendedBit) {
    vcl::TForm form(nullptr);
    form.SetBounds(100, 100, 200, 100);
    auto* edit = new TKeyDataEdit(&form);
    edit->SetParent(&form);
    guitest::ShowAndActivate(&form);
    edit->SetFocus();
    guitest::ProcessEvents();
    guitest::KeyClick(GetParam().Key, GetParam().Modifiers);
    // One press and one release. Asserted because both entries are indexed below.
    ASSERT_EQ(edit->Data.size(), 2u);
    EXPECT_EQ(edit->Data[0], GetParam().Down) << std::hex << edit->Data[0];
    // The release: the same key with the previous-state and transition bits.
    EXPECT_EQ(edit->Data[1], GetParam().Down | 0xC0000000u) << std::hex << edit->Data[1];
}

// Some pairs differ just in the extended bit: it is set for the keypad's Enter but not the main
// one, and for the separate arrow but not the keypad's. Z has scan code 0x15 because the code
// follows the key's place on the German keyboard, not its letter.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyData,
    ::testing::Values(KeyDataCase{"AltKeypadEnter", Qt::Key_Enter, Qt::AltModifier | Qt::KeypadModifier, 0x211C0001u},
                      KeyDataCase{"Enter", Qt::Key_Return, Qt::NoModifier, 0x001C0001u},
                      KeyDataCase{"KeypadEnter", Qt::Key_Enter, Qt::KeypadModifier, 0x011C0001u},
                      KeyDataCase{"LetterA", Qt::Key_A, Qt::NoModifier, 0x001E0001u},
                      KeyDataCase{"LetterZOfTheGermanLayout", Qt::Key_Z, Qt::NoModifier, 0x00150001u},
                      KeyDataCase{"ArrowLeft", Qt::Key_Left, Qt::NoModifier, 0x014B0001u},
                      KeyDataCase{"KeypadLeft", Qt::Key_Left, Qt::KeypadModifier, 0x004B0001u},
                      KeyDataCase{"KeypadSeven", Qt::Key_7, Qt::KeypadModifier, 0x00470001u},
                      KeyDataCase{"F10", Qt::Key_F10, Qt::NoModifier, 0x00440001u}),
    [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace
