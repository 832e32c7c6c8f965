/*
 * Checks the message box from its flag word to its result. The tables come first (button sets, tab
 * order, icon kinds, note colours), then constructed but mostly unshown boxes, then modal runs
 * through MsgBox or Execute. A modal run needs its answer queued beforehand, because the call
 * blocks until the box closes. Fades and display times run on a manual clock, so the tests move
 * time by exact milliseconds and read the opacity in between. As in the dialogs themselves, the
 * look profile must be in force before a box is built.
 */
#include "controls/kxDialogs.h"

#include "test_kxXPUtilsLook.h"

#include "controls/kxButtons.h"
#include "controls/kxCheckBox.h"
#include "controls/kxDialogStr.h"
#include "controls/kxExtCtrls.h"
#include "controls/kxLabels.h"
#include "controls/kxRes.h"
#include "tests/fixtures/gui/GuiHarness.h"
#include "tests/fixtures/gui/ManualTimerClock.h"

#include "Runtime/kxMsgHook.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Messages.h"
#include "platform/win/User.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Builds a box without showing it; the caller owns it and must already hold a look profile.
// Position -1, -1 and the last two arguments are the same for all boxes made here.
std::unique_ptr<TfrmMsgBox> Box(uint32_t Flags, const std::string& Text = "Text", const std::string& Caption = "Titel",
                                const std::string& Headline = "", const std::string& Details = "") {
    return std::make_unique<TfrmMsgBox>(0, Caption, Headline, Text, Details, Flags, -1, -1, 0, 5000);
}

// Keeps the order of the row, so comparing the result checks the sequence of the buttons as well
// as the set.
std::vector<std::string> Names(const TfrmMsgBox& Box) {
    std::vector<std::string> names;
    for (TkxButton* button : Box.Buttons())
        names.push_back(button->Name());
    return names;
}

// Names, results, the one button Escape presses and the one that has the focus.
struct SetCase {
    const char* Name;
    uint32_t Flags;
    std::vector<std::string> Buttons;
    // Modal results in the same order as Buttons; the help button has 0, so it does not close the
    // box through its modal result.
    std::vector<int32_t> Results;
    // Names of the buttons marked as Cancel, joined together; two marked buttons would give a
    // joined name and fail the comparison.
    std::string Escape;
    // Name of the button that starts with the focus, or empty if the active control is no button.
    std::string Focused;
};
void PrintTo(const SetCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class MsgBoxSets : public ::testing::TestWithParam<SetCase> {
protected:
    TLookProfile Look{releases::Win7, false};
};

// Builds one box per flag word and collects names, results, Escape button and focus into plain
// values, so a failure prints the whole row.
TEST_P(MsgBoxSets, TheButtonRowOfTheFlagWord) {
    const SetCase& c = GetParam();
    auto box = Box(c.Flags);
    EXPECT_EQ(Names(*box), c.Buttons);
    std::vector<int32_t> results;
    std::string escape, focused;
    for (TkxButton* button : box->Buttons()) {
        results.push_back(button->ModalResult());
        if (button->Cancel())
            escape += button->Name();
    }
    // The cast gives null when there is no active control or it is not a button, which leaves the
    // name empty, as the NoButtons case expects.
    if (auto* active = dynamic_cast<TkxButton*>(box->ActiveControl()))
        focused = active->Name();
    EXPECT_EQ(results, c.Results);
    EXPECT_EQ(escape, c.Escape);
    EXPECT_EQ(focused, c.Focused);
    // front() on an empty row would be undefined behaviour. The first button is the default one
    // even when the focus starts on another button.
    if (!box->Buttons().empty()) {
        EXPECT_TRUE(box->Buttons().front()->Default());
    }
}

// The low nibble picks the button set, the digit at 0x0F00 the focused button and 0x4000 adds
// Help, unless 0x2000 is set too. 0x4303 is set 3 plus Help with index 3, so the focus is on
// btnHelp. An index beyond the row falls back to the first button: 0x304 asks for index 3 of two
// buttons. Escape belongs to Cancel where the row has one; otherwise it depends on the set, btnNo
// in Set6 but btnNoToAll in Set7.
INSTANTIATE_TEST_SUITE_P(
    Sets, MsgBoxSets,
    ::testing::Values(
        SetCase{"Ok", 0x0, {"btnOK"}, {1}, "btnOK", "btnOK"},
        SetCase{"OkCancel", 0x1, {"btnOK", "btnCancel"}, {1, 2}, "btnCancel", "btnOK"},
        SetCase{"AbortRetryIgnore", 0x2, {"btnAbort", "btnRetry", "btnIgnore"}, {3, 4, 5}, "btnIgnore", "btnAbort"},
        SetCase{"YesNoCancel", 0x3, {"btnYes", "btnNo", "btnCancel"}, {6, 7, 2}, "btnCancel", "btnYes"},
        SetCase{"YesNo", 0x4, {"btnYes", "btnNo"}, {6, 7}, "btnNo", "btnYes"},
        SetCase{"RetryCancel", 0x5, {"btnRetry", "btnCancel"}, {4, 2}, "btnCancel", "btnRetry"},
        SetCase{"Set6", 0x6, {"btnYes", "btnYesToAll", "btnNo", "btnNoToAll"}, {6, 10, 7, 11}, "btnNo", "btnYes"},
        SetCase{"Set7", 0x7, {"btnYes", "btnNo", "btnNoToAll"}, {6, 7, 11}, "btnNoToAll", "btnYes"},
        SetCase{"Set8", 0x8, {"btnYes", "btnYesToAll", "btnNoToAll"}, {6, 10, 11}, "btnNoToAll", "btnYes"},
        SetCase{"Set9", 0x9, {"btnYes", "btnYesToAll", "btnNo"}, {6, 10, 7}, "btnNo", "btnYes"},
        SetCase{"Set10", 0xA, {"btnYes", "btnYesToAll", "btnNo", "btnNoToAll", "btnCancel"}, {6, 10, 7, 11, 2},
                "btnCancel", "btnYes"},
        SetCase{"Set11", 0xB, {"btnYes", "btnNo", "btnNoToAll", "btnCancel"}, {6, 7, 11, 2}, "btnCancel", "btnYes"},
        SetCase{"Set12", 0xC, {"btnYes", "btnYesToAll", "btnNoToAll", "btnCancel"}, {6, 10, 11, 2}, "btnCancel",
                "btnYes"},
        SetCase{"Set13", 0xD, {"btnYes", "btnYesAll", "btnNo", "btnCancel"}, {6, 10, 7, 2}, "btnCancel", "btnYes"},
        SetCase{"CancelOnly", 0xE, {"btnCancel"}, {2}, "btnCancel", "btnCancel"},
        SetCase{"NoButtons", 0xF, {}, {}, "", ""},
        SetCase{"HelpAfterCancel", 0x4003, {"btnYes", "btnNo", "btnCancel", "btnHelp"}, {6, 7, 2, 0}, "btnCancel",
                "btnYes"},
        SetCase{"TaskModalHasNoHelp", 0x6003, {"btnYes", "btnNo", "btnCancel"}, {6, 7, 2}, "btnCancel", "btnYes"},
        SetCase{"HelpAlone", 0x400F, {"btnHelp"}, {0}, "", "btnHelp"},
        SetCase{"SecondIsFocused", 0x103, {"btnYes", "btnNo", "btnCancel"}, {6, 7, 2}, "btnCancel", "btnNo"},
        SetCase{"ThirdIsFocused", 0x203, {"btnYes", "btnNo", "btnCancel"}, {6, 7, 2}, "btnCancel", "btnCancel"},
        SetCase{"FourthIsTheHelpButton", 0x4303, {"btnYes", "btnNo", "btnCancel", "btnHelp"}, {6, 7, 2, 0},
                "btnCancel", "btnHelp"},
        SetCase{"AButtonTheRowLacks", 0x304, {"btnYes", "btnNo"}, {6, 7}, "btnNo", "btnYes"},
        SetCase{"DefaultValueFive", 0x503, {"btnYes", "btnNo", "btnCancel"}, {6, 7, 2}, "btnCancel", "btnYes"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// The list holds button indexes in the order Tab visits them. For the five buttons of set 0xA,
// entry i is (first + i) mod 5, so 0x10A starts at 1 and wraps round to 0 at the end.
TEST(MsgBoxTables, TheTabOrderRotatesFromTheChosenButton) {
    EXPECT_EQ(MsgBoxTabOrder(0x10A), (std::vector<int32_t>{1, 2, 3, 4, 0}));
    EXPECT_EQ(MsgBoxTabOrder(0x40A), (std::vector<int32_t>{4, 0, 1, 2, 3}));
    EXPECT_EQ(MsgBoxTabOrder(0x00A), (std::vector<int32_t>{0, 1, 2, 3, 4}));
}

TEST(MsgBoxTables, CaptionsAreThePackagesTexts) {
    TLookProfile look(releases::Win7, false);
    auto ok = Box(0x0);
    EXPECT_EQ(ok->Buttons()[0]->Caption(), "OK");
    // A single button needs no tab stop, as there is nothing to tab to.
    EXPECT_FALSE(ok->Buttons()[0]->TabStop());
    auto cancel = Box(0xE);
    EXPECT_EQ(cancel->Buttons()[0]->Caption(), "Abbrechen");
    auto help = Box(0x4001);
    // OK has an accelerator once it shares the row with other buttons, while the lone OK above has
    // none.
    EXPECT_EQ(help->Buttons()[0]->Caption(), "&OK");
    // Index 2, because Help comes after OK and Cancel.
    EXPECT_EQ(help->Buttons()[2]->Caption(), "&Hilfe");
    EXPECT_EQ(DialogString(65007), "&Alle Nein");
}

// The nibble must be 0xF. The values 1 and 2, which bring up the save box in the input dialog,
// have no effect here.
TEST(MsgBoxTables, TheNeverShowBoxComesWithTheTopNibble) {
    TLookProfile look(releases::Win7, false);
    auto box = Box(0xF0000004);
    ASSERT_NE(box->NeverShowAgain(), nullptr);
    EXPECT_EQ(box->NeverShowAgain()->Caption(), "&Diesen Dialog zuk\xFCnftig nicht mehr anzeigen");
    EXPECT_FALSE(box->NeverShowAgain()->Checked());
    EXPECT_EQ(Box(0x10000004)->NeverShowAgain(), nullptr);
    EXPECT_EQ(Box(0x20000004)->NeverShowAgain(), nullptr);
}

struct TypeCase {
    const char* Name;
    vcl::TMsgDlgType Type;
    vcl::TMsgDlgButtons Buttons;
    uint32_t Flags;
};
void PrintTo(const TypeCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class MsgDlgTypes : public ::testing::TestWithParam<TypeCase> {};

// A pure conversion from the class library's type and button set to the flag word; no box is built
// and no look is needed.
TEST_P(MsgDlgTypes, TheClassLibrarysDialogBecomesAFlagWord) {
    EXPECT_EQ(_GetMsgBoxType(GetParam().Type, GetParam().Buttons), GetParam().Flags);
}

// The type gives the icon digit and the buttons give the low nibble: confirmation 0x20 plus Yes,
// No, Cancel as set 3 makes 0x23. Abort is treated like Cancel, so Abort alone becomes the Cancel
// set 0xE and Retry with Abort becomes set 5. Help leaves the flags unchanged, as 0x24 for Yes,
// No, Help shows, and an empty set gives 0xF, no buttons.
INSTANTIATE_TEST_SUITE_P(
    Rules, MsgDlgTypes,
    ::testing::Values(
        TypeCase{"YesNoCancelQuestion", vcl::mtConfirmation, {vcl::mbYes, vcl::mbNo, vcl::mbCancel}, 0x23},
        TypeCase{"AllFiveWarning",
                 vcl::mtWarning,
                 {vcl::mbYes, vcl::mbYesToAll, vcl::mbNo, vcl::mbNoToAll, vcl::mbCancel},
                 0x3A},
        TypeCase{"OkAlone", vcl::mtInformation, {vcl::mbOK}, 0x40},
        TypeCase{"AbortAlone", vcl::mtError, {vcl::mbAbort}, 0x1E},
        TypeCase{"Empty", vcl::mtCustom, {}, 0x8F},
        TypeCase{"AbortIgnore", vcl::mtError, {vcl::mbAbort, vcl::mbIgnore}, 0x15},
        TypeCase{"YesYesAllNoAbort", vcl::mtWarning, {vcl::mbYes, vcl::mbYesToAll, vcl::mbNo, vcl::mbAbort}, 0x3D},
        TypeCase{"YesNoNoAllCancel", vcl::mtWarning, {vcl::mbYes, vcl::mbNo, vcl::mbNoToAll, vcl::mbCancel}, 0x3B},
        TypeCase{"OkCancelHelp", vcl::mtWarning, {vcl::mbOK, vcl::mbCancel, vcl::mbHelp}, 0x31},
        TypeCase{"YesNoHelp", vcl::mtConfirmation, {vcl::mbYes, vcl::mbNo, vcl::mbHelp}, 0x24},
        TypeCase{"RetryAbort", vcl::mtError, {vcl::mbRetry, vcl::mbAbort}, 0x15},
        TypeCase{"CancelAlone", vcl::mtWarning, {vcl::mbCancel}, 0x3E}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(MsgBoxTables, IconKindsAndTheirSounds) {
    // The icon kind is the second hexadecimal digit, taken out of whatever surrounds it: 0x2123
    // gives 0x20 and 0x7F gives 0x70.
    EXPECT_EQ(GetMBIconType(0x2123), 0x20u);
    EXPECT_EQ(GetMBIconType(0x7F), 0x70u);
    // Records the requested sounds for the rest of the scope, so the test can read their types.
    guitest::ScopedSoundRecorder sound;
    MsgBeep(0x10);
    MsgBeep(0x70);
    MsgBeep(0xA0);
    // Stops here on a wrong count, since the lines below index the entries.
    ASSERT_EQ(sound.Sink.Entries.size(), 3u);
    EXPECT_EQ(sound.Sink.Entries[0].Type, win::MB_ICONERROR);
    EXPECT_EQ(sound.Sink.Entries[1].Type, win::MB_OK);
    // No mail sound is set: the beep of the default kind.
    EXPECT_EQ(sound.Sink.Entries[2].Type, win::MB_OK);
}

// Kind 0x70 is a valid icon digit without a picture, so the pointer is null instead of holding an
// empty image.
TEST(MsgBoxForm, AnIconOf70ShowsNoPictureAndTheTextStartsAtTheMargin) {
    TLookProfile look(releases::Win7, false);
    auto none = Box(0x70);
    EXPECT_EQ(none->Picture(), nullptr);
    // Initialised before the box of kind 0x90 is built, whose 32-pixel picture is checked below.
    kxResInitialization();
    auto smile = Box(0x90);
    ASSERT_NE(smile->Picture(), nullptr);
    EXPECT_EQ(smile->Picture()->Picture()->Width(), 32);
    FinalizeKxRes();
}

// The inner block ends the XP profile and its box before the Windows 7 profile begins, so each box
// is measured under a single look.
TEST(MsgBoxForm, TheButtonRowIsCentredOrInTheVistaLookRightAligned) {
    {
        TLookProfile look(releases::WinXP, false);
        auto box = Box(0x4, "Weiter?");
        ASSERT_EQ(box->ClientWidth(), 250);
        // Two buttons of 75 with a gap of 6 make 156, so centred in 250 the row starts at (250 -
        // 156) / 2 = 47 and the second button at 47 + 81 = 128.
        EXPECT_EQ(box->Buttons()[0]->Left(), (250 - (2 * 75 + 6)) / 2);
        EXPECT_EQ(box->Buttons()[1]->Left(), box->Buttons()[0]->Left() + 81);
    }
    TLookProfile look(releases::Win7, false);
    auto box = Box(0x4, "Weiter?");
    // The same row of 156 pixels now ends 10 pixels before the right edge.
    EXPECT_EQ(box->Buttons()[0]->Left(), box->ClientWidth() - (2 * 75 + 6) - 10);
    EXPECT_EQ(box->Buttons()[1]->Top(), box->ClientHeight() - 27 + 2);
}

TEST(MsgBoxForm, TheLooksFollowTheFlagsAndTheRelease) {
    TLookProfile look(releases::Win7, false);
    EXPECT_TRUE(Box(0x0)->IsVistaMsg());
    // The flat flag 0x01000000 switches the Vista look off even on a release that has it.
    EXPECT_FALSE(Box(0x01000000)->IsVistaMsg());
    EXPECT_TRUE(Box(0x01000000)->IsFlatMsg());
    EXPECT_TRUE(Box(0x02000000)->IsDesktopMsg());
    EXPECT_TRUE(Box(0xC0)->IsChristmasMsg());
    // Declared while the first profile is still alive; boxes built from here on follow this later
    // one.
    TLookProfile xp(releases::WinXP, false);
    EXPECT_FALSE(Box(0x0)->IsVistaMsg());
    EXPECT_EQ(Box(0x0)->ButtonBandHeight(), 0);
}

// ---- The flat look ------------------------------------------------------------------

struct NoteColorCase {
    const char* Name;
    uint32_t Flags;
    uint8_t Scheme;
    // TColor has blue in the high byte and red in the low one, so 0x0000FF is pure red.
    vcl::TColor Frame;
    bool Gradient;
    // Top and Bottom are compared just when Gradient is true; the case without a gradient leaves
    // them at 0.
    vcl::TColor Top;
    vcl::TColor Bottom;
};
void PrintTo(const NoteColorCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class NoteColors : public ::testing::TestWithParam<NoteColorCase> {};

// Asks for the colours directly by flags and scheme number, so no theme has to be installed for
// the schemes.
TEST_P(NoteColors, TheAlertFlagOrTheSchemeGivesFrameAndGradient) {
    const NoteColorCase& c = GetParam();
    const TkxNoteColors colors = DesktopNoteColors(c.Flags, c.Scheme);
    EXPECT_EQ(colors.Frame, c.Frame);
    EXPECT_EQ(colors.Gradient, c.Gradient);
    if (c.Gradient) {
        EXPECT_EQ(colors.Top, c.Top);
        EXPECT_EQ(colors.Bottom, c.Bottom);
    }
}

// The alert flag wins over the scheme: with scheme 5 it still gives the red frame instead of
// 0xCEA27D. Scheme 0 has no gradient and takes the frame colour of an active flat form.
INSTANTIATE_TEST_SUITE_P(
    Table, NoteColors,
    ::testing::Values(NoteColorCase{"AlertBeforeAnyScheme", MB_ALERTMSG, 5, 0x0000FF, true, 0xDFDFFF, 0x8282FF},
                      NoteColorCase{"LunaBlue", 0, 1, 0x800000, true, 0xFBEADD, 0xF1B98F},
                      NoteColorCase{"LunaOlive", 0, 2, 0x385D3F, true, 0xD9F5F0, 0x91C6B7},
                      NoteColorCase{"LunaSilver", 0, 3, 0x6F4B4B, true, 0xF7F3F3, 0xCDBABB},
                      NoteColorCase{"Aero", 0, 4, 0xEBD8A8, true, 0xFEFDFC, 0xF6E6E1},
                      NoteColorCase{"Aero7", 0, 5, 0xCEA27D, true, 0xFEFDFC, 0xF6E6E1},
                      NoteColorCase{"Classic", 0, 0, CL_FLATFORMFRAMES(true), false, 0, 0}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// Takes the system commands itself instead of handing them to the window manager.
class RecordingBox : public TfrmMsgBox {
public:
    using TfrmMsgBox::TfrmMsgBox;
    // Other messages are passed on to the box, so the mouse press on the title still reaches it.
    void Dispatch(vcl::TMessage& Message) override {
        if (Message.Msg == win::WM_SYSCOMMAND)
            Commands.push_back(Message.WParam);
        else
            TfrmMsgBox::Dispatch(Message);
    }
    std::vector<win::WPARAM> Commands;
};

// Built directly instead of through Box, because the drag check needs the recording subclass.
TEST(MsgBoxFlat, TitleFrameAndSeparatorFollowTheWidthAndTheTitleDrags) {
    TLookProfile look(releases::Win7, false);
    RecordingBox box(0, "Hinweis", "", "Ein flacher Hinweis", "", MB_FLATMSG, -1, -1, 0, 5000);
    EXPECT_EQ(box.BorderStyle(), vcl::bsNone);
    EXPECT_EQ(box.BorderWidth(), 1);
    TkxLabel* title = box.TitleLabel();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->Caption(), "Hinweis");
    EXPECT_EQ(title->Left(), 10);
    EXPECT_EQ(title->Top(), 4);
    // A margin of 10 on both sides, checked again after the box has been widened.
    EXPECT_EQ(title->Width(), box.ClientWidth() - 20);
    EXPECT_TRUE(title->Font()->Style().Contains(vcl::fsBold));
    ASSERT_NE(box.FrameShape(), nullptr);
    EXPECT_EQ(box.FrameShape()->Align(), vcl::alClient);
    EXPECT_EQ(box.FrameShape()->Pen()->Color(), box.FrameColor());
    vcl::TShape* separator = box.SeparatorShape();
    EXPECT_EQ(separator->Top(), title->Top() + title->Height() + 3);
    EXPECT_EQ(separator->Height(), 1);
    // One pixel less on each side than the frame shape, so the line does not run over the frame.
    EXPECT_EQ(separator->Width(), box.FrameShape()->Width() - 2);
    guitest::ShowAndActivate(&box);
    // Widened after showing, so the layout has to follow a live resize; the events are processed
    // before anything is measured again.
    box.SetClientWidth(box.ClientWidth() + 60);
    guitest::ProcessEvents();
    EXPECT_EQ(title->Width(), box.ClientWidth() - 20);
    EXPECT_EQ(separator->Width(), box.FrameShape()->Width() - 2);
    // Pressing the title sends the mouse-move command once. A borderless box has no system title
    // bar to drag it by.
    guitest::MousePress(title, 3, 3);
    guitest::MouseRelease(title, 3, 3);
    EXPECT_EQ(box.Commands, std::vector<win::WPARAM>{win::SC_MOVE + 2});
}

// Calls the handlers of the box's own application-events component, so the colour change is tested
// without really deactivating the application.
TEST(MsgBoxFlat, AnInactiveApplicationGreysTheTitleAndTheFrame) {
    TLookProfile look(releases::Win7, false);
    auto box = Box(MB_FLATMSG);
    vcl::TApplicationEvents* events = nullptr;
    // The component is looked up by type among those the box owns, as the search does not rely on
    // a name or a position in the list.
    for (int32_t i = 0; i < box->ComponentCount(); ++i)
        if (auto* e = dynamic_cast<vcl::TApplicationEvents*>(box->Components(i)))
            events = e;
    ASSERT_NE(events, nullptr);
    events->OnDeactivate(events);
    EXPECT_EQ(box->FrameShape()->Pen()->Color(), CL_FLATFORMFRAMES(false));
    EXPECT_EQ(box->SeparatorShape()->Pen()->Color(), CL_FLATFORMFRAMES(false));
    EXPECT_EQ(box->TitleLabel()->Font()->Color(), vcl::clGrayText);
    EXPECT_EQ(box->TitleLabel()->ShadowPos(), spRightBottom);
    // Activation has to restore the box's own frame colour, the text colour and the flat title
    // without a shadow.
    events->OnActivate(events);
    EXPECT_EQ(box->FrameShape()->Pen()->Color(), box->FrameColor());
    EXPECT_EQ(box->TitleLabel()->Font()->Color(), vcl::clWindowText);
    EXPECT_EQ(box->TitleLabel()->ShadowPos(), spNone);
}

TEST(MsgBoxFlat, EveryBoxGreysItsCloseItemAndOnlyTheFlatOnesHaveATitleLabel) {
    TLookProfile look(releases::Win7, false);
    auto box = Box(0x4);
    EXPECT_FALSE(win::IsSystemCloseEnabled(box->Handle()));
    EXPECT_EQ(box->TitleLabel(), nullptr);
    EXPECT_EQ(box->BorderWidth(), 0);
    // 0x200004F is the desktop flag 0x02000000, icon kind 0x40 and set 0xF without buttons. A
    // desktop note has the title label too, although the flat flag is not set.
    auto note = Box(0x200004F);
    EXPECT_NE(note->TitleLabel(), nullptr);
    EXPECT_FALSE(win::IsSystemCloseEnabled(note->Handle()));
}

TEST(MsgBoxForm, AThemedHtmlTextsBoldStartBecomesTheHeadlineOrIsSetApart) {
    TLookProfile look(releases::Win7, true);
    TFakeTheme aero(AeroThemeFile, u"NormalColor");
    // Bold text alone on the first lines becomes the headline. The nested tags in mixed case test
    // the matching: the inner closing tag must not end the bold part.
    auto split = Box(MB_HTMLMSG, "<b>Ti<B>t</B>el</b>\r\n\r\nDer <b>Inhalt</b>", "Titel");
    ASSERT_TRUE(split->IsThemedMsg());
    // Compares the part before the body: caption, rule, headline. The rule is 10 characters long,
    // as long as the longest line, "Der Inhalt".
    EXPECT_EQ(split->ReportCopy().substr(0, split->ReportCopy().find("Der")),
              "==========\r\nTitel\r\n----------\r\nTitel\r\n");
    // The headline has been taken out of the text, so the text copy holds the body alone, without
    // its tags.
    EXPECT_EQ(split->TextCopy(), "Der Inhalt");
    // Here more text follows on the same line, so the bold start stays in the text and is set
    // apart by an empty line.
    auto apart = Box(MB_HTMLMSG, "<b>Achtung</B> weiter");
    EXPECT_EQ(apart->TextCopy(), "Achtung\r\n\r\n weiter");
    // Without the themed look the text is not split; the tags are dropped and the line stays
    // whole.
    TLookProfile plain(releases::WinXP, false);
    auto classic = Box(MB_HTMLMSG, "<b>Achtung</b> weiter");
    EXPECT_EQ(classic->TextCopy(), "Achtung weiter");
}

// ---- Texts beyond the work area ------------------------------------------------------

std::string ManyLines(int Count) {
    std::string text;
    // Numbered from 1, and the last line ends with a line break as well.
    for (int i = 1; i <= Count; ++i)
        text += "Zeile " + std::to_string(i) + "\r\n";
    return text;
}

// 120 lines are meant to exceed the work area, so the box caps its height and moves the text into
// a scroll box.
TEST(MsgBoxScrolling, ATallTextScrollsInABoxOfTheWorkAreasHeightAndTheWheelMovesIt) {
    TLookProfile look(releases::Win7, false);
    auto box = Box(0x0, ManyLines(120), "Protokoll", "", "Stapel");
    const vcl::TRect work = vcl::Screen->WorkAreaRect();
    ASSERT_NE(box->ScrollBox(), nullptr);
    ASSERT_NE(box->Sizer(), nullptr);
    // The client area stays 70 pixels below the work area's height, which leaves room for the
    // window's frame and title.
    EXPECT_EQ(box->ClientHeight(), work.Height() - 70);
    EXPECT_LT(box->Height(), work.Height());
    // What remains after the margin of 10 at the top and the 37 pixels of the button row.
    EXPECT_EQ(box->ScrollBox()->Height(), box->ClientHeight() - 10 - 37);
    EXPECT_TRUE(box->ScrollBox()->AutoScroll());
    // The Vista look's row stands right, the details unfold inside the scroll box.
    EXPECT_EQ(box->Buttons()[0]->Left(), box->ClientWidth() - 85);
    const int32_t width = box->ClientWidth();
    box->ShowDetails(true);
    // Unfolding the details must not widen the box, as they have their place inside the scroll
    // box.
    EXPECT_EQ(box->ClientWidth(), width);
    box->ShowDetails(false);
    guitest::ShowAndActivate(box.get());
    vcl::TControlScrollBar* bar = box->ScrollBox()->VertScrollBar();
    // Makes sure there is something to scroll, otherwise the positions below would stay at 0.
    ASSERT_GT(bar->Range(), box->ScrollBox()->ClientHeight());
    EXPECT_EQ(bar->Position(), 0);
    // The wheel message goes to a button, not to the scroll box, so the box has to pass it on. The
    // distance is in the high word as a signed 16-bit value: -120 is one notch towards the user
    // and travels as 0xFF88.
    box->Buttons()[0]->Perform(win::WM_MOUSEWHEEL, win::MAKEWPARAM(0, uint16_t(-120)), 0);
    const int32_t down = bar->Position();
    EXPECT_GT(down, 0);
    box->Buttons()[0]->Perform(win::WM_MOUSEWHEEL, win::MAKEWPARAM(0, uint16_t(-120)), 0);
    // The second notch moves as far as the first, so the end of the range was not reached and the
    // next notch up returns to exactly one step.
    EXPECT_EQ(bar->Position(), 2 * down);
    box->Buttons()[0]->Perform(win::WM_MOUSEWHEEL, win::MAKEWPARAM(0, 120), 0);
    EXPECT_EQ(bar->Position(), down);
}

TEST(MsgBoxScrolling, AShortTextHasNoScrollBoxAndTheWheelIsLeftAlone) {
    TLookProfile look(releases::Win7, false);
    auto box = Box(0x0, ManyLines(5));
    EXPECT_EQ(box->ScrollBox(), nullptr);
    EXPECT_EQ(box->Sizer(), nullptr);
    // The handler is left unassigned when nothing scrolls.
    EXPECT_FALSE(box->OnMouseWheel);
}

// ---- Copies -------------------------------------------------------------------------

TEST(MsgBoxCopies, TheReportOfAYesNoBoxHasSevenLines) {
    TLookProfile look(releases::Win7, false);
    auto box = Box(0x4, "Weiter?", "Frage");
    // The rules are as long as the longest line of the report, here the button row: 4 characters
    // for [Ja], 3 spaces and 6 for [Nein] make 13.
    EXPECT_EQ(box->ReportCopy(), "=============\r\n"
                                 "Frage\r\n"
                                 "-------------\r\n"
                                 "Weiter?\r\n"
                                 "\r\n"
                                 "[Ja]   [Nein]\r\n"
                                 "=============\r\n");
}

TEST(MsgBoxCopies, TabColumnsArePaddedInTheTextCopy) {
    TLookProfile look(releases::Win7, false);
    // The flag 0x08000000 treats tabs as column breaks. The longest first cell, "Datum", has 5
    // characters, so the second column starts after 6 and "Zeit" is followed by two spaces.
    auto box = Box(0x08000000, "Datum\t1.1.\r\nZeit\t12:00");
    EXPECT_EQ(box->TextCopy(), "Datum 1.1.\r\nZeit  12:00");
}

// The prefix ":hidden:" keeps the expander invisible and is not part of the details. The button
// still exists, so the pointer is not null.
TEST(MsgBoxCopies, HiddenDetailsShowNoExpanderButUnfoldAndJoinTheCopy) {
    TLookProfile look(releases::Win7, false);
    auto box = Box(0x0, "Fehler.  ", "Titel", "", ":hidden:Stapel");
    ASSERT_NE(box->ExpandButton(), nullptr);
    EXPECT_FALSE(box->ExpandButton()->Visible());
    // Trailing spaces of the text are cut and the details follow after an empty line, although
    // they are not unfolded.
    EXPECT_EQ(box->TextCopy(), "Fehler.\r\n\r\nStapel");
    const int32_t height = box->ClientHeight();
    uint16_t key = win::VK_DOWN;
    box->Perform(win::WM_KEYDOWN, key, 0);
    // Unfolding by call works without a visible expander, and folding again must restore exactly
    // the height from before.
    box->ShowDetails(true);
    EXPECT_TRUE(box->DetailsShown());
    EXPECT_GT(box->ClientHeight(), height);
    box->ShowDetails(false);
    EXPECT_EQ(box->ClientHeight(), height);
}

TEST(MsgBoxCopies, TheCopyGoesToTheClipboardOrRaisesThePackagesText) {
    TLookProfile look(releases::Win7, false);
    auto box = Box(0x0, "Inhalt");
    box->CopyText();
    EXPECT_EQ(vcl::Clipboard()->AsText(), "Inhalt");
    // Makes opening the clipboard fail, to reach the error path. It is switched off again after
    // the catch block so that later tests can use the clipboard.
    win::SetClipboardOpenFailureForTesting(true);
    try {
        box->CopyReport();
        // Reached just when no exception came, which would otherwise pass unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const vcl::Exception& e) {
        EXPECT_EQ(e.Message(), DialogString(64984));
    }
    win::SetClipboardOpenFailureForTesting(false);
}

// ---- Modal runs ---------------------------------------------------------------------

// A key to the box once it is the active window.
void Press(vcl::TCustomForm* Form, Qt::Key Key) {
    guitest::ShowAndActivate(Form);
    guitest::KeyClick(Key);
}

class MsgBoxRuns : public ::testing::Test {
protected:
    TLookProfile Look{releases::Win7, false};
};

// The lone OK button is also the Cancel button, so Escape gives 1 and not 2.
TEST_F(MsgBoxRuns, AnOkBoxAnswersOneToEnterAndToEscape) {
    guitest::AnswerNextModal([](vcl::TCustomForm* Form) { Press(Form, Qt::Key_Return); });
    EXPECT_EQ(MsgBox("Hallo"), 1);
    guitest::AnswerNextModal([](vcl::TCustomForm* Form) { Press(Form, Qt::Key_Escape); });
    EXPECT_EQ(MsgBox("Hallo"), 1);
}

TEST_F(MsgBoxRuns, TheSecondButtonHasTheFocusAndEnterPressesIt) {
    guitest::AnswerNextModal([](vcl::TCustomForm* Form) { Press(Form, Qt::Key_Return); });
    // 0x103 puts the focus on the second button of set 3. Enter presses the focused No (7), not
    // the default button Yes (6).
    EXPECT_EQ(MsgBox("Speichern?", 0x103), 7);
}

// Set 0xA has a Cancel button, so Escape gives 2. Set 6 has none and Escape presses No, which
// gives 7.
TEST_F(MsgBoxRuns, EscapePressesTheExplicitCancelButton) {
    guitest::AnswerNextModal([](vcl::TCustomForm* Form) { Press(Form, Qt::Key_Escape); });
    EXPECT_EQ(MsgBox("Alle?", 0xA), 2);
    guitest::AnswerNextModal([](vcl::TCustomForm* Form) { Press(Form, Qt::Key_Escape); });
    EXPECT_EQ(MsgBox("Alle?", 0x6), 7);
}

TEST_F(MsgBoxRuns, ATickedNeverShowBoxNegatesTheResult) {
    guitest::AnswerNextModal([](vcl::TCustomForm* Form) {
        auto* box = dynamic_cast<TfrmMsgBox*>(Form);
        ASSERT_NE(box, nullptr);
        guitest::ShowAndActivate(Form);
        box->NeverShowAgain()->SetChecked(true);
        box->Buttons()[0]->Click();
    });
    // Yes would give 6; the ticked box turns it into -6, so one number carries both the answer and
    // the wish not to be asked again.
    EXPECT_EQ(MsgBox("Weiter?", 0xF0000004), -6);
}

// The help button's own modal result is 0, so the 9 comes from how the box handles the click. It
// is the last button, after OK.
TEST_F(MsgBoxRuns, TheHelpButtonWithoutContextClosesWithNine) {
    guitest::AnswerNextModal([](vcl::TCustomForm* Form) {
        auto* box = dynamic_cast<TfrmMsgBox*>(Form);
        guitest::ShowAndActivate(Form);
        box->Buttons().back()->Click();
    });
    EXPECT_EQ(MsgBox("Hilfe?", 0x4000), 9);
}

TEST_F(MsgBoxRuns, ABoxWithoutButtonsClosesWithEscape) {
    guitest::AnswerNextModal([](vcl::TCustomForm* Form) { Press(Form, Qt::Key_Escape); });
    // No button is there to take Escape, yet the box can still be left and answers like Cancel.
    EXPECT_EQ(MsgBox("Nur Text", 0xF), 2);
}

// Follows a note through its life on the manual clock. Fully opaque at 25 ms, it stays for 5000
// ms: at 5024 ms it is still open, at 5026 ms it is closing and the first fade step is done.
TEST_F(MsgBoxRuns, ADesktopNoteFadesInStaysItsDisplayTimeAndFadesOut) {
    guitest::TManualTime time;
    guitest::AnswerNextModal([&](vcl::TCustomForm* Form) {
        auto* box = dynamic_cast<TfrmMsgBox*>(Form);
        EXPECT_TRUE(box->IsDesktopMsg());
        const vcl::TRect work = vcl::Screen->WorkAreaRect();
        // The note stands in the lower right corner of the work area.
        EXPECT_EQ(box->Left() + box->Width(), work.Right);
        EXPECT_EQ(box->Top() + box->Height(), work.Bottom);
        EXPECT_TRUE(box->AlphaBlend());
        EXPECT_EQ(box->AlphaBlendValue(), 0);
        time.Advance(1);
        // The fade-in adds 10 per millisecond, starting from fully transparent.
        EXPECT_EQ(box->AlphaBlendValue(), 10);
        time.Advance(24);
        EXPECT_EQ(box->AlphaBlendValue(), 255);
        time.Advance(4999);
        EXPECT_EQ(box->AlphaBlendValue(), 255);
        EXPECT_FALSE(box->Closing());
        time.Advance(2);
        EXPECT_TRUE(box->Closing());
        EXPECT_EQ(box->AlphaBlendValue(), 245);
        // The modal result stays empty during the fade-out, otherwise the modal loop would end
        // while the note is still visible.
        EXPECT_EQ(box->ModalResult(), vcl::mrNone);
        time.Advance(25);
        // Another 25 steps of 10 from 245 pass zero, so the value stops at 0, and now the result
        // is set.
        EXPECT_EQ(box->AlphaBlendValue(), 0);
        EXPECT_EQ(box->ModalResult(), vcl::mrCancel);
    });
    EXPECT_EQ(MsgBox("Neue Nachricht", 0x200004F), 2);
}

// Runs a box modally while moving the manual clock in equal steps and recording the opacity after
// each step.
class NoteFades : public MsgBoxRuns {
protected:
    // Runs the box modally: Start inside the loop, then Step ms per turn until it closed.
    int32_t Run(TfrmMsgBox* Box, std::function<void()> Start, uint64_t Step, std::function<void(int)> Each) {
        // Captured by copy, since Turn passes the same values on to callbacks that run after this
        // one has returned.
        guitest::AnswerNextModal([=, this](vcl::TCustomForm*) {
            Start();
            Turn(Box, Step, Each);
        });
        const int32_t result = Box->Execute(false);
        // Lets the turn that is still queued run now: it finds the box hidden and stops. Left
        // pending, it would later use a box that the test may have freed.
        guitest::ProcessEvents();
        return result;
    }
    // Queues one turn on Qt's event loop and queues the next from inside it, so the modal loop
    // gets to work between the steps. The zero timer is independent of the manual clock.
    void Turn(TfrmMsgBox* Box, uint64_t Step, std::function<void(int)> Each) {
        QTimer::singleShot(0, qApp, [=, this] {
            if (!Box->Visible())
                return;
            // Gets the number of turns done so far, counted from 0, before the clock moves on.
            if (Each)
                Each(int(Seen.size()));
            Time.Advance(Step);
            Seen.push_back(Box->AlphaBlendValue());
            Turn(Box, Step, Each);
        });
    }
    guitest::TManualTime Time;
    // Opacity after each turn, in order; its size also serves as the turn counter.
    std::vector<int> Seen;
};

// Every step of the sequence lowers the opacity by 10 (or to the end value).
void ExpectFadesDownInTens(const std::vector<int>& Seen) {
    ASSERT_FALSE(Seen.empty());
    for (size_t i = 1; i < Seen.size(); ++i) {
        // Equal neighbours pass, as a turn may fall into a pause. A changed value must be exactly
        // 10 lower, which also rules out a jump back up.
        if (Seen[i] != Seen[i - 1]) {
            EXPECT_EQ(Seen[i], Seen[i - 1] - 10) << "step " << i;
        }
    }
    EXPECT_LE(Seen.back(), 10);
}

TEST_F(NoteFades, EscapeEndsANoteEarlyWithTheSlowFadeAndClosesItOnce) {
    auto box = Box(0x200004F);
    int closes = 0;
    // Counts the closes, to show that a second Escape during the fade does not close the note
    // again.
    box->OnClose = [&](vcl::TObject*, vcl::TCloseAction&) { ++closes; };
    const int32_t result = Run(
        box.get(),
        [&] {
            // 30 ms complete the fade-in, so the fade-out starts from 255.
            Time.Advance(30);
            EXPECT_EQ(box->AlphaBlendValue(), 255);
            Press(box.get(), Qt::Key_Escape);
        },
        30,
        [&](int Turn) {
            // Sent in the middle of the fade-out, when the note is already closing.
            if (Turn == 2)
                guitest::KeyClick(Qt::Key_Escape);
        });
    EXPECT_EQ(result, 2);
    EXPECT_EQ(closes, 1);
    ExpectFadesDownInTens(Seen);
    // Shows the slow pace: one step of 10 per turn of 30 ms needs about 25 turns from 255, while a
    // fade of 10 per millisecond would be over in a single turn.
    EXPECT_GE(Seen.size(), 24u);
}

// The click comes during the fade-in, so this covers the change of direction as well as the
// button's result.
TEST_F(NoteFades, AnAlertNoteWithAButtonIsRedSoundsAndFadesOutOnItsClick) {
    guitest::ScopedSoundRecorder sound;
    auto box = Box(0x2100010);
    EXPECT_EQ(box->FrameColor(), vcl::TColor(0x0000FF));
    ASSERT_EQ(box->Buttons().size(), 1u);
    // The sound has been requested by the time the constructor returns; the box has not been shown
    // yet.
    ASSERT_FALSE(sound.Sink.Entries.empty());
    EXPECT_EQ(sound.Sink.Entries[0].Type, win::MB_ICONERROR);
    int closes = 0;
    box->OnClose = [&](vcl::TObject*, vcl::TCloseAction&) { ++closes; };
    const int32_t result = Run(
        box.get(),
        [&] {
            Time.Advance(10);
            // 10 ms at 10 per millisecond, so the note is still fading in when the button is
            // clicked.
            EXPECT_EQ(box->AlphaBlendValue(), 100);
            box->Buttons()[0]->Click();
        },
        30,
        [&](int Turn) {
            if (Turn == 1) {
                EXPECT_TRUE(box->Closing());
                // A second click while the note is closing must change neither the result nor the
                // number of closes.
                box->Buttons()[0]->Click();
            }
        });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(closes, 1);
    // The fade-out starts where the fade-in stopped.
    ExpectFadesDownInTens(Seen);
    // A fade-out that first jumped to full opacity would begin above 100.
    EXPECT_LE(Seen.front(), 100);
}

TEST_F(MsgBoxRuns, TheRuntimesBoxIsTheRealBoxOnceTheUnitHasStarted) {
    // From here on the runtime's message function opens the real box, which the answer below can
    // then close.
    kxDialogsInitialization();
    std::string shown;
    guitest::AnswerNextModal([&](vcl::TCustomForm* Form) {
        shown = Form->Caption();
        Press(Form, Qt::Key_Escape);
    });
    // An icon flag alone means the set with the single OK button, so Escape gives 1.
    EXPECT_EQ(RuntimeMessageBox("Die Datei fehlt", "Einstellungen", MB_ICONERROR), 1);
    EXPECT_EQ(shown, "Einstellungen");
    // Takes the hook out again, as it would otherwise stay in force for the tests that follow.
    SetMessageBoxHook(nullptr);
}

TEST_F(MsgBoxRuns, TheGuardOpensNoSecondBoxWhileOneIsOpen) {
    TkxMsgBoxGuard guard;
    int inner = -1;
    guitest::AnswerNextModal([&](vcl::TCustomForm* Form) {
        // Asks from within the open box. The guard returns NotAsked at once without calling the
        // function, so no second modal loop starts.
        inner = guard.Ask([] { return MsgBox("zweimal"); });
        Press(Form, Qt::Key_Return);
    });
    EXPECT_EQ(guard.Ask([] { return MsgBox("einmal"); }), 1);
    EXPECT_EQ(inner, TkxMsgBoxGuard::NotAsked);
    // The guard is free again after the outer box has closed.
    EXPECT_FALSE(guard.Open());
}

TEST_F(MsgBoxRuns, AFormatErrorRaisesBeforeAnyBoxIsBuilt) {
    // %d gets a text as its argument, so formatting raises before there is a box to answer.
    EXPECT_THROW(MsgBox("%d Dateien", {"viele"}, 0), vcl::EConvertError);
    EXPECT_EQ(guitest::PendingAnswers(), 0u);
}

// Boxes freed while their fades or display time are still pending: nothing reaches them
// later (run under AddressSanitizer).
TEST_F(NoteFades, NoFadeReachesABoxThatClosedOrWasFreed) {
    {
        // Freed after 5 ms, in the middle of its fade-in.
        auto box = Box(0x200004F);
        box->Show();
        Time.Advance(5);
    }
    // Longer than the fades and the display time together, so a callback left behind by the freed
    // box would fire here.
    Time.Advance(10000);
    {
        // Freed when fully visible, with the end of its display time still to come.
        auto box = Box(0x200004F);
        box->Show();
        Time.Advance(100);
        EXPECT_EQ(box->AlphaBlendValue(), 255);
    }
    Time.Advance(10000);
    {
        auto box = Box(0x2000010);
        box->Show();
        Time.Advance(40);
        // Setting a result does not close a note at once: CloseQuery refuses and starts the
        // fade-out instead. The box is then freed during that fade.
        box->SetModalResult(vcl::mrOk);
        EXPECT_FALSE(box->CloseQuery());
        EXPECT_TRUE(box->Closing());
        Time.Advance(60);
    }
    Time.Advance(10000);
    // Closed early, its display time still pending, and kept: the late call does nothing.
    auto kept = Box(0x200004F);
    const int32_t result = Run(
        kept.get(),
        [&] {
            Time.Advance(30);
            Press(kept.get(), Qt::Key_Escape);
        },
        30, nullptr);
    EXPECT_EQ(result, 2);
    // The opacity at the end of the run; the display time that was cut short must not start
    // another fade on the hidden box.
    const uint8_t value = kept->AlphaBlendValue();
    Time.Advance(20000);
    EXPECT_EQ(kept->AlphaBlendValue(), value);
    EXPECT_FALSE(kept->Visible());
}

// The first fade needs 20000 ms without input. It then lowers the opacity by 10 every 30 ms and
// stops at 50, although the 900 ms advanced here would allow 30 steps.
TEST_F(NoteFades, TheIdleFadeHalvesTheBoxUntilTheMouseMovesOverIt) {
    auto box = Box(0x0, "Warte auf Antwort");
    guitest::AnswerNextModal([&](vcl::TCustomForm* Form) {
        guitest::ShowAndActivate(Form);
        Time.Advance(19999);
        EXPECT_FALSE(box->AlphaBlend());
        Time.Advance(1);
        EXPECT_TRUE(box->AlphaBlend());
        Time.Advance(30);
        EXPECT_EQ(box->AlphaBlendValue(), 245);
        Time.Advance(30 * 30);
        EXPECT_EQ(box->AlphaBlendValue(), 50);
        // One movement over the box makes it opaque at once, not step by step.
        guitest::MouseMove(box.get(), 20, 20);
        guitest::MouseMoveAway(box.get());
        EXPECT_FALSE(box->AlphaBlend());
        EXPECT_EQ(box->AlphaBlendValue(), 255);
        // After the mouse has been there the wait is 5000 ms instead of 20000: nothing at 4999,
        // and 31 ms later the first step of 30 ms is done.
        Time.Advance(4999);
        EXPECT_FALSE(box->AlphaBlend());
        Time.Advance(31);
        EXPECT_EQ(box->AlphaBlendValue(), 245);
        guitest::KeyClick(Qt::Key_Return);
    });
    // Run passes false to Execute; this test passes true and steps the clock itself. Enter still
    // presses OK on a half-faded box.
    EXPECT_EQ(box->Execute(true), 1);
    const uint8_t value = box->AlphaBlendValue();
    // The run has ended, so a minute more must not bring another fade step.
    Time.Advance(60000);
    EXPECT_EQ(box->AlphaBlendValue(), value);
}

} // namespace
