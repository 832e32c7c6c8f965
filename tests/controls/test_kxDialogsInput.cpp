/*
 * Builds the text-input dialog and the command-link dialog under a chosen look and checks how the
 * flag word, the texts and the position turn into controls, focus and results. The look profile
 * has to exist before a dialog is constructed, so fixtures hold it as a member and the themed
 * tests declare it first. Layout tests construct a dialog and read its controls directly. Modal
 * tests queue an answer with AnswerNextModal before they call Execute or CmdDlg, because those
 * calls block until that answer has closed the dialog. Many positions are stated relative to a
 * neighbouring control, with the fixed margins as plain numbers.
 */
#include "controls/kxDialogs.h"

#include "test_kxXPUtilsLook.h"

#include "controls/kxButtons.h"
#include "controls/kxCheckBox.h"
#include "controls/kxExtCtrls.h"
#include "controls/kxLabels.h"
#include "controls/kxRes.h"
#include "tests/fixtures/gui/GuiHarness.h"

#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Messages.h"
#include "platform/win/User.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The defaults of -1 for X and Y ask for a dialog centred on the screen, and the leading 0 leaves
// the owner to the application window; PositionOwnerCaptionAndTheGreyedClose checks both. The
// dialog is built but not shown, and the caller owns it.
std::unique_ptr<TkxInputDialog> Input(uint32_t Flags, const std::string& Prompt = "Pfad:", int32_t X = -1,
                                      int32_t Y = -1) {
    return std::make_unique<TkxInputDialog>(0, "Eingabe", Prompt, Flags, X, Y);
}

// ---- The save box -------------------------------------------------------------------

struct SaveCase {
    const char* Name;
    // The top nibble and bit 0 are decoded independently of each other, so the cases combine them
    // freely.
    uint32_t Flags;
    bool Shown;
    std::string Caption;
    bool Checked;
    bool Password;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case name in a
// failure instead of the raw bytes of the struct.
void PrintTo(const SaveCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class InputSaveBox : public ::testing::TestWithParam<SaveCase> {
protected:
    // Constructed with the fixture, so it is in force before the test body builds its dialog and
    // is released after that dialog is gone.
    TLookProfile Look{releases::Win7, false};
};

// Checks the decoding function first and the built dialog second, so a failure tells whether the
// flags were misread or the layout ignored them.
TEST_P(InputSaveBox, TheTopNibbleDecidesTheBoxAndBitZeroThePassword) {
    const SaveCase& c = GetParam();
    const TInputQryTypeResult decided = MB_INPUTQRY_SAVEINPUT_OF(c.Flags);
    EXPECT_EQ(decided.Show, c.Shown);
    EXPECT_EQ(decided.Checked, c.Checked);
    auto dialog = Input(c.Flags);
    // Stops the test on a mismatch, since the branch below dereferences the box. The pointer has
    // to be null when no box is wanted, not merely hidden.
    ASSERT_EQ(dialog->cbxSaveInput != nullptr, c.Shown);
    EXPECT_EQ(dialog->FindComponent("cbxSaveInput") != nullptr, c.Shown);
    if (c.Shown) {
        EXPECT_EQ(dialog->cbxSaveInput->Caption(), c.Caption);
        EXPECT_EQ(dialog->cbxSaveInput->Checked(), c.Checked);
        // The vertical chain is input frame, 5 pixels, box, 20 pixels, OK button. Without a box
        // the OK button moves up to 20 pixels below the frame, leaving no gap where the box would
        // have been.
        EXPECT_EQ(dialog->cbxSaveInput->Top(), dialog->shpInput->Top() + dialog->shpInput->Height() + 5);
        EXPECT_EQ(dialog->btnOK->Top(), dialog->cbxSaveInput->Top() + dialog->cbxSaveInput->Height() + 20);
    } else {
        EXPECT_EQ(dialog->btnOK->Top(), dialog->shpInput->Top() + dialog->shpInput->Height() + 20);
    }
    // A password character of '\0' shows the text as typed. The expectation does not depend on the
    // box: flags 0x1 mask the input although no box is shown.
    EXPECT_EQ(dialog->edtInput->PasswordChar(), c.Password ? C_PASSWORDCHAR() : '\0');
}

// A top nibble of 2 shows the box unticked, 1 shows it ticked, and 0 or 0xF shows none. Bit 0
// masks the input and also changes the caption: 0x10000001 gives a ticked "&Passwort speichern"
// over a masked field. The names become part of the test names, so they must be unique and free of
// spaces.
INSTANTIATE_TEST_SUITE_P(
    Flags, InputSaveBox,
    ::testing::Values(SaveCase{"UntickedInput", 0x20000000, true, "&Eingabe speichern", false, false},
                      SaveCase{"TickedPassword", 0x10000001, true, "&Passwort speichern", true, true},
                      SaveCase{"UntickedPassword", 0x20000001, true, "&Passwort speichern", false, true},
                      SaveCase{"None", 0x0, false, "", false, false},
                      SaveCase{"PasswordWithoutBox", 0x1, false, "", false, true},
                      SaveCase{"OtherNibbleHidesIt", 0xF0000000, false, "", false, false}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// ---- Layout -------------------------------------------------------------------------

class InputLayout : public ::testing::Test {
protected:
    TLookProfile Look{releases::Win7, false};
};

// With flags 0 there is no picture, so the content starts at the plain margin of 10 pixels.
TEST_F(InputLayout, TheControlsStandBelowThePromptAndTheButtonsRight) {
    auto dialog = Input(0);
    EXPECT_EQ(dialog->imgMsg, nullptr);
    EXPECT_EQ(dialog->lblMsgText->Left(), 10);
    EXPECT_EQ(dialog->lblMsgText->Top(), 10);
    EXPECT_EQ(dialog->shpInput->Top(), dialog->lblMsgText->Top() + dialog->lblMsgText->Height() + 5);
    EXPECT_EQ(dialog->shpInput->Width(), 335);
    // The edit field sits inside the drawn frame: 3 pixels in from the frame's left edge at 10,
    // and 331 = 335 - 4 wide, so the frame stays visible around it.
    EXPECT_EQ(dialog->edtInput->Left(), 13);
    EXPECT_EQ(dialog->edtInput->Top(), dialog->shpInput->Top() + 2);
    EXPECT_EQ(dialog->edtInput->Width(), 331);
    EXPECT_EQ(dialog->edtInput->Height(), dialog->shpInput->Height() - 3);
    // The short prompt does not decide the width here: 10 + 335 + 10 = 355.
    EXPECT_EQ(dialog->ClientWidth(), 355);
    EXPECT_EQ(dialog->ClientHeight(), dialog->btnOK->Top() + dialog->btnOK->Height() + 5);
    // The row is placed from the right: Cancel ends 21 pixels before the client edge and OK ends 5
    // pixels before Cancel.
    EXPECT_EQ(dialog->btnCancel->Left() + dialog->btnCancel->Width(), dialog->ClientWidth() - 21);
    EXPECT_EQ(dialog->btnOK->Left() + dialog->btnOK->Width(), dialog->btnCancel->Left() - 5);
    EXPECT_EQ(dialog->btnOK->Caption(), "&OK");
    EXPECT_EQ(dialog->btnCancel->Caption(), "&Abbrechen");
    EXPECT_TRUE(dialog->btnOK->Default());
    EXPECT_TRUE(dialog->btnCancel->Cancel());
    EXPECT_EQ(dialog->ButtonBandHeight(), 0);
    EXPECT_EQ(dialog->FindComponent("edtInput"), dialog->edtInput);
}

// A picture moves the content's left edge from 10 to 55, and the edit field keeps its inset of 3,
// giving 58. The 120 wide letters make the prompt, not the input frame, decide the width.
TEST_F(InputLayout, APictureMovesTheContentRightAndALongPromptWidensTheDialog) {
    auto dialog = Input(MB_ICONWARNING, std::string(120, 'W'));
    ASSERT_NE(dialog->imgMsg, nullptr);
    EXPECT_EQ(dialog->imgMsg->Left(), 10);
    EXPECT_EQ(dialog->lblMsgText->Left(), 55);
    EXPECT_EQ(dialog->edtInput->Left(), 58);
    EXPECT_EQ(dialog->ClientWidth(), dialog->lblMsgText->Left() + dialog->lblMsgText->Width() + 10);
    // Guards the premise of the test: the result must exceed 2 * 55 + 335 = 445, otherwise the
    // prompt was not long enough to widen anything.
    EXPECT_GT(dialog->ClientWidth(), 2 * 55 + 335);
}

// Minimum and maximum height are both the initial height, while the width has just a minimum, so a
// resize can change the width alone.
TEST_F(InputLayout, TheDialogWidensButItsHeightIsFixed) {
    auto dialog = Input(0x20000000);
    const int32_t width = dialog->Width(), height = dialog->Height();
    EXPECT_EQ(dialog->Constraints()->MinWidth(), width);
    EXPECT_EQ(dialog->Constraints()->MinHeight(), height);
    EXPECT_EQ(dialog->Constraints()->MaxHeight(), height);
    guitest::ShowAndActivate(dialog.get());
    // Measured from the right edge, because the button has to keep this distance while the dialog
    // grows.
    const int32_t cancelRight = dialog->ClientWidth() - dialog->btnCancel->Left();
    dialog->SetBounds(dialog->Left(), dialog->Top(), width + 100, height + 80);
    EXPECT_EQ(dialog->Width(), width + 100);
    EXPECT_EQ(dialog->Height(), height);
    // The edit field takes the whole gain in width: 331 + 100 = 431.
    EXPECT_EQ(dialog->edtInput->Width(), 431);
    EXPECT_EQ(dialog->ClientWidth() - dialog->btnCancel->Left(), cancelRight);
    // Asking for less than the minimum brings back the initial size instead of the requested one.
    dialog->SetBounds(dialog->Left(), dialog->Top(), width - 50, height - 20);
    EXPECT_EQ(dialog->Width(), width);
    EXPECT_EQ(dialog->Height(), height);
    ASSERT_NE(dialog->Sizer, nullptr);
    EXPECT_EQ(dialog->Sizer->Left() + dialog->Sizer->Width(), dialog->ClientWidth());
}

TEST_F(InputLayout, PositionOwnerCaptionAndTheGreyedClose) {
    auto centred = Input(0);
    EXPECT_EQ(centred->Position(), vcl::poScreenCenter);
    EXPECT_EQ(centred->OwnerWindow(), vcl::Application->Handle());
    EXPECT_EQ(centred->FormStyle(), vcl::fsNormal);
    // An explicit position is clamped to the screen on the left: X = -5 becomes 0, while Y = 40 is
    // kept.
    auto placed = Input(MB_TOPMOST, "Pfad:", -5, 40);
    EXPECT_EQ(placed->Left(), 0);
    EXPECT_EQ(placed->Top(), 40);
    EXPECT_EQ(placed->FormStyle(), vcl::fsStayOnTop);
    EXPECT_FALSE(win::IsSystemCloseEnabled(placed->Handle()));
    // An empty caption falls back to the application's title.
    TkxInputDialog untitled(0, "", "Pfad:", 0, -1, -1);
    EXPECT_EQ(untitled.Caption(), vcl::Application->Title());
}

// Takes the system commands itself instead of handing them to the window manager.
class RecordingInputDialog : public TkxInputDialog {
public:
    using TkxInputDialog::TkxInputDialog;
    // Other messages go on to the base class, so the dialog still reacts to the mouse press that
    // the test sends.
    void Dispatch(vcl::TMessage& Message) override {
        if (Message.Msg == win::WM_SYSCOMMAND)
            Commands.push_back(Message.WParam);
        else
            TkxInputDialog::Dispatch(Message);
    }
    // Commands in order of arrival, so a test can check both what was sent and that nothing was
    // added later.
    std::vector<win::WPARAM> Commands;
};

// SC_MOVE + 2 is the system command that starts moving a window with the mouse, as if its title
// bar had been pressed.
TEST_F(InputLayout, APressOnThePictureMovesTheWindow) {
    RecordingInputDialog dialog(0, "", "Pfad:", MB_ICONQUESTION, -1, -1);
    guitest::ShowAndActivate(&dialog);
    guitest::MousePress(dialog.imgMsg, 5, 5);
    guitest::MouseRelease(dialog.imgMsg, 5, 5);
    EXPECT_EQ(dialog.Commands, std::vector<win::WPARAM>{win::SC_MOVE + 2});
    // The prompt is no drag handle: the count stays at the one command that the picture sent.
    guitest::MousePress(dialog.lblMsgText, 2, 2);
    EXPECT_EQ(dialog.Commands.size(), 1u);
}

// The profile and the fake theme are both set up before the dialog is built, because it picks its
// colours and band while it is constructed.
TEST(InputLook, TheAeroLookPaintsAButtonBandAndABlueLargePrompt) {
    TLookProfile look(releases::Win7, true);
    TFakeTheme aero(AeroThemeFile, u"NormalColor");
    auto dialog = Input(0);
    ASSERT_TRUE(dialog->IsThemed());
    // The band reaches from 3 pixels above the OK button down to the bottom of the client area.
    EXPECT_EQ(dialog->ButtonBandHeight(), dialog->ClientHeight() - dialog->btnOK->Top() + 3);
    EXPECT_EQ(dialog->Color(), vcl::clWindow);
    // A negative font height gives the character height in pixels without the internal leading.
    EXPECT_EQ(dialog->lblMsgText->Font()->Height(), -16);
    // TColor stores blue in the high byte, so 0x99362F is red 0x2F, green 0x36 and blue 0x99.
    EXPECT_EQ(dialog->lblMsgText->Font()->Color(), vcl::TColor(0x99362F));
    EXPECT_TRUE(dialog->lblMsgText->Font()->Style().Empty());
}

// ---- Modal runs ---------------------------------------------------------------------

class InputRuns : public ::testing::Test {
protected:
    TLookProfile Look{releases::Win7, false};
};

TEST_F(InputRuns, EnterTakesTheTextAndEscapeCancels) {
    auto dialog = Input(0x20000000);
    // The answer is queued first, since Execute does not return until the dialog has been closed
    // from inside its loop.
    guitest::AnswerNextModal([&](vcl::TCustomForm* Form) {
        guitest::ShowAndActivate(Form);
        // The field has the focus from the start, so the typed text lands in it without a click.
        EXPECT_EQ(Form->ActiveControl(), dialog->edtInput);
        EXPECT_TRUE(dialog->shpInput->FocusedLook());
        guitest::TypeText("C:\\Daten");
        dialog->cbxSaveInput->SetChecked(true);
        guitest::KeyClick(Qt::Key_Return);
    });
    // Execute returns true for Enter. The dialog object outlives its modal run, which is why text
    // and tick can still be read afterwards.
    EXPECT_TRUE(dialog->Execute());
    EXPECT_EQ(dialog->edtInput->Text(), "C:\\Daten");
    EXPECT_TRUE(dialog->cbxSaveInput->Checked());
    // The same object is run a second time, so a result left over from the first run would show up
    // as true here.
    guitest::AnswerNextModal([](vcl::TCustomForm* Form) {
        guitest::ShowAndActivate(Form);
        guitest::KeyClick(Qt::Key_Escape);
    });
    EXPECT_FALSE(dialog->Execute());
}

TEST_F(InputRuns, APasswordNeverReachesTheClipboard) {
    auto dialog = Input(0x1);
    // A known text is put on the clipboard first; if it is still there at the end, none of the
    // copy attempts got through.
    vcl::Clipboard()->SetAsText("vorher");
    guitest::AnswerNextModal([&](vcl::TCustomForm* Form) {
        guitest::ShowAndActivate(Form);
        guitest::TypeText("geheim");
        // Without a selection there would be nothing to copy and the test would prove nothing.
        dialog->edtInput->SelectAll();
        guitest::KeyClick(Qt::Key_C, Qt::ControlModifier);
        guitest::KeyClick(Qt::Key_Insert, Qt::ControlModifier);
        // The methods are called directly as well, so blocking the shortcuts alone would not pass.
        dialog->edtInput->CopyToClipboard();
        dialog->edtInput->CutToClipboard();
        // Cut comes last because a cut that worked would empty the field before the other
        // attempts.
        guitest::KeyClick(Qt::Key_X, Qt::ControlModifier);
        guitest::KeyClick(Qt::Key_Return);
    });
    EXPECT_TRUE(dialog->Execute());
    EXPECT_EQ(vcl::Clipboard()->AsText(), "vorher");
}

// ---- The command dialog -------------------------------------------------------------

const std::vector<std::string> kTwoWays{"Neu anlegen|Eine leere Konfiguration anlegen",
                                        "Suchen|Eine vorhandene Datei ausw\xE4hlen"};

// Initialises kxRes before the body and finalises it afterwards, around the test that expects a
// glyph on the links.
class CommandRuns : public ::testing::Test {
protected:
    void SetUp() override { kxResInitialization(); }
    void TearDown() override { FinalizeKxRes(); }
    TLookProfile Look{releases::Win7, false};
};

// Looks at the whole dialog from inside its modal loop and then leaves it by clicking the second
// link, so the layout and the returned value are checked in one run.
TEST_F(CommandRuns, TheWarningDialogOfTwoLinksAndACancelButton) {
    guitest::AnswerNextModal([](vcl::TCustomForm* Form) {
        auto* dialog = dynamic_cast<TkxCommandDialog*>(Form);
        ASSERT_NE(dialog, nullptr);
        guitest::ShowAndActivate(Form);
        EXPECT_EQ(Form->Caption(), vcl::Application->Title());
        EXPECT_EQ(Form->FormStyle(), vcl::fsNormal);
        ASSERT_NE(dialog->imgMsg, nullptr);
        EXPECT_EQ(dialog->lblHeadline->Caption(), "Keine Konfiguration");
        ASSERT_EQ(dialog->CommandButtons().size(), 2u);
        auto* first = dialog->CommandButtons()[0];
        auto* second = dialog->CommandButtons()[1];
        EXPECT_EQ(first->Name(), "cmdbtn0");
        EXPECT_EQ(second->Name(), "cmdbtn1");
        // The tag is 240 plus the link's index, and it is also the result CmdDlg returns for that
        // link.
        EXPECT_EQ(first->Tag(), 240);
        EXPECT_EQ(second->Tag(), 241);
        EXPECT_EQ(first->Title(), "Neu anlegen");
        EXPECT_FALSE(first->Glyph()->Empty());
        EXPECT_EQ(first->Left(), 55);
        // Links are stacked with 1 pixel between them. They start at 55, beside the picture, and
        // end 10 pixels before the right edge.
        EXPECT_EQ(second->Top(), first->Top() + first->Height() + 1);
        EXPECT_EQ(first->Width(), second->Width());
        EXPECT_EQ(first->Width(), Form->ClientWidth() - 55 - 10);
        ASSERT_NE(dialog->btnCancel, nullptr);
        EXPECT_EQ(dialog->btnCancel->Caption(), "Abbrechen");
        EXPECT_EQ(dialog->btnCancel->Left(), Form->ClientWidth() - 110);
        // Each link moves the next position on by its height plus 1, and a margin of 10 follows
        // the last one.
        EXPECT_EQ(dialog->btnCancel->Top(), second->Top() + second->Height() + 1 + 10);
        EXPECT_EQ(Form->ClientHeight(), dialog->btnCancel->Top() + 28);
        EXPECT_FALSE(dialog->btnCancel->TabStop());
        EXPECT_EQ(Form->ActiveControl(), first);
        EXPECT_FALSE(win::IsSystemCloseEnabled(Form->Handle()));
        guitest::MouseClick(second, 20, 10);
    });
    EXPECT_EQ(CmdDlg("Keine Konfiguration", "Wie soll es weitergehen?", kTwoWays, 0x4003E), 241);
}

// How the dialog is left, and with what result.
struct LeaveCase {
    const char* Name;
    uint32_t Flags;
    // How many entries of kTwoWays the dialog gets, counted from the front; 0 gives a dialog
    // without links.
    size_t Commands;
    // Runs inside the modal loop once the dialog is shown and active, and has to close it.
    std::function<void(TkxCommandDialog*)> Leave;
    // 240 plus the link's index, the same number negated when the never-show box is ticked, or 2
    // for a cancelled dialog.
    int32_t Result;
};
void PrintTo(const LeaveCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class CommandLeaving : public ::testing::TestWithParam<LeaveCase> {
protected:
    TLookProfile Look{releases::Win7, false};
};

TEST_P(CommandLeaving, TheResultOfTheWayOut) {
    const LeaveCase& c = GetParam();
    guitest::AnswerNextModal([&](vcl::TCustomForm* Form) {
        guitest::ShowAndActivate(Form);
        c.Leave(dynamic_cast<TkxCommandDialog*>(Form));
    });
    // The cast to a signed type suits the iterator arithmetic; with Commands = 0 both iterators
    // are equal and the list is empty.
    const std::vector<std::string> commands(kTwoWays.begin(), kTwoWays.begin() + long(c.Commands));
    EXPECT_EQ(CmdDlg("Frage", "", commands, c.Flags), c.Result);
}

// Escape returns 2 with a Cancel button, without one, and even with no links at all. Enter takes
// the focused link: 240 at the start, 241 after one Tab.
INSTANTIATE_TEST_SUITE_P(
    Ways, CommandLeaving,
    ::testing::Values(
        LeaveCase{"CancelButton", 0x4003E, 2, [](TkxCommandDialog* D) { D->btnCancel->Click(); }, 2},
        LeaveCase{"EscapeWithCancelButton", 0x4003E, 2, [](TkxCommandDialog*) { guitest::KeyClick(Qt::Key_Escape); },
                  2},
        LeaveCase{"EnterChoosesTheFocusedLink", 0x4003E, 2,
                  [](TkxCommandDialog*) { guitest::KeyClick(Qt::Key_Return); }, 240},
        LeaveCase{"TabThenEnterChoosesTheNextLink", 0x30, 2,
                  [](TkxCommandDialog*) {
                      guitest::KeyClick(Qt::Key_Tab);
                      guitest::KeyClick(Qt::Key_Return);
                  },
                  241},
        LeaveCase{"EscapeWithoutCancelButton", 0x30, 2, [](TkxCommandDialog*) { guitest::KeyClick(Qt::Key_Escape); },
                  2},
        LeaveCase{"EscapeWithNeitherCommandsNorCancel", 0x0, 0,
                  [](TkxCommandDialog*) { guitest::KeyClick(Qt::Key_Escape); }, 2},
        LeaveCase{"TickedNeverShowBoxNegates", 0xF0000000, 2,
                  [](TkxCommandDialog* D) {
                      // Ticked before the click, because the click ends the run and the result 240
                      // is turned into -240 from the state of the box.
                      D->cbxNeverShowAgain->SetChecked(true);
                      D->CommandButtons()[0]->Click();
                  },
                  -240},
        LeaveCase{"UntickedNeverShowBoxKeepsTheResult", 0xF0000000, 2,
                  [](TkxCommandDialog* D) { D->CommandButtons()[1]->Click(); }, 241}),
    [](const auto& Info) { return std::string(Info.param.Name); });

class CommandLayout : public ::testing::Test {
protected:
    TLookProfile Look{releases::Win7, false};
};

// Without a Cancel button the box takes the line under the links, 1 + 10 pixels below the last
// one, and the client area ends 5 pixels below the box.
TEST_F(CommandLayout, TheNeverShowBoxStandsUnderTheLastLinkInsideTheDialog) {
    TkxCommandDialog dialog(0, "Titel", "Frage", "Text", kTwoWays, 0, 0xF0000000);
    ASSERT_NE(dialog.cbxNeverShowAgain, nullptr);
    EXPECT_EQ(dialog.btnCancel, nullptr);
    TkxCheckBox* box = dialog.cbxNeverShowAgain;
    TkxCommandButton* last = dialog.CommandButtons().back();
    // The text is in a single-byte code page, where \xFC is the u umlaut. The escape ends at the
    // n, which is not a hexadecimal digit.
    EXPECT_EQ(box->Caption(), "&Diesen Dialog zuk\xFCnftig nicht mehr anzeigen");
    EXPECT_EQ(box->Left(), 10);
    EXPECT_EQ(box->Top(), last->Top() + last->Height() + 1 + 10);
    EXPECT_EQ(dialog.ClientHeight(), box->Top() + box->Height() + 5);
    EXPECT_LE(box->Left() + box->Width(), dialog.ClientWidth());
    EXPECT_EQ(dialog.Caption(), "Titel");
}

// With both present they share one line: the box starts 2 pixels lower than the button, ends
// before the button's left edge and comes after it in the tab order.
TEST_F(CommandLayout, WithACancelButtonTheNeverShowBoxSharesItsLineWithoutOverlap) {
    TkxCommandDialog dialog(0, "", "", "", {"A|a"}, 0, 0xF000000E);
    ASSERT_NE(dialog.cbxNeverShowAgain, nullptr);
    ASSERT_NE(dialog.btnCancel, nullptr);
    EXPECT_EQ(dialog.cbxNeverShowAgain->Top(), dialog.btnCancel->Top() + 2);
    EXPECT_LT(dialog.cbxNeverShowAgain->Left() + dialog.cbxNeverShowAgain->Width(), dialog.btnCancel->Left());
    EXPECT_TRUE(dialog.btnCancel->TabStop());
    EXPECT_GT(dialog.cbxNeverShowAgain->TabOrder(), dialog.btnCancel->TabOrder());
}

struct DefaultCase {
    const char* Name;
    // Zero-based index into the commands; a value outside the list is allowed.
    int32_t DefaultIndex;
    std::string Focused;
};
void PrintTo(const DefaultCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class CommandDefault : public ::testing::TestWithParam<DefaultCase> {
protected:
    TLookProfile Look{releases::Win7, false};
};

// The dialog is never shown here, so the focus must already be chosen during construction.
TEST_P(CommandDefault, TheFocusStartsOnTheDefaultCommandOrTheFirst) {
    TkxCommandDialog dialog(0, "", "", "", {"A|a", "B|b", "C|c"}, GetParam().DefaultIndex, 0x0);
    ASSERT_NE(dialog.ActiveControl(), nullptr);
    EXPECT_EQ(dialog.ActiveControl()->Name(), GetParam().Focused);
}

// With three commands the valid indexes are 0 to 2. Both 3 and -1 fall back to the first link
// instead of failing.
INSTANTIATE_TEST_SUITE_P(Indexes, CommandDefault,
                         ::testing::Values(DefaultCase{"First", 0, "cmdbtn0"}, DefaultCase{"Last", 2, "cmdbtn2"},
                                           DefaultCase{"BeyondTheEnd", 3, "cmdbtn0"},
                                           DefaultCase{"Negative", -1, "cmdbtn0"}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(CommandLook, TheAeroLookHasFlatLinksABandAndABlueHeadline) {
    TLookProfile look(releases::Win7, true);
    TFakeTheme aero(AeroThemeFile, u"NormalColor");
    TkxCommandDialog dialog(0, "", "Frage", "<b>fett</b> Text", kTwoWays, 0, MB_CANCELONLY | MB_HTMLMSG);
    ASSERT_TRUE(dialog.IsThemed());
    EXPECT_EQ(dialog.Color(), vcl::clWindow);
    EXPECT_EQ(dialog.ButtonBandHeight(), 28);
    EXPECT_TRUE(dialog.CommandButtons()[0]->Flat());
    EXPECT_EQ(dialog.lblHeadline->Font()->Height(), -16);
    // MB_HTMLMSG changes the class of the text label, not just its content; the cast gives null
    // for a plain label.
    EXPECT_NE(dynamic_cast<TkxHtmlLabel*>(dialog.lblText), nullptr);
}

// The counterpart of the Aero test: without a theme the headline stands out by bold type instead
// of size and colour, and the band height is 0.
TEST(CommandLook, TheClassicLookHasRaisedLinksNoBandAndABoldHeadline) {
    TLookProfile classic(releases::WinXP, false);
    TkxCommandDialog plain(0, "", "Frage", "Text", kTwoWays, 0, MB_CANCELONLY);
    EXPECT_FALSE(plain.CommandButtons()[0]->Flat());
    EXPECT_EQ(plain.ButtonBandHeight(), 0);
    EXPECT_TRUE(plain.lblHeadline->Font()->Style().Contains(vcl::fsBold));
}

} // namespace
