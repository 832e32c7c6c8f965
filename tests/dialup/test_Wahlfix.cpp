// The dial-up manager: its commands and dialling on the simulated RAS (in this process),
// and the message protocol and single instance of the program (as a process).
#include "tests/fixtures/CaseName.h"
#include "tests/fixtures/RasOutsideDialer.h"
#include "tests/fixtures/gui/GuiHarness.h"

#include "Runtime/kxRegistry.h"
#include "controls/kxGraphics.h"
#include "dialup/RasDialDialog.h"
#include "dialup/WahlfixPackage.h"
#include "platform/ras/RasApi.h"
#include "platform/ras/RasDlg.h"
#include "platform/win/Registry.h"
#include "platform/win/User.h"
#include "platform/win/Windows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMenu>
#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A phonebook and registry of the test's own (named with the process id).
class DialTest : public ::testing::Test {
protected:
    // The order matters: the directory, phonebook path and registry location have to be in place
    // before a test builds the form, which reads them.
    void SetUp() override {
        FDir = (fs::path(std::getenv("HOME")) / ("dial-" + std::to_string(getpid()))).string();
        // Clears what an earlier run with the same process id may have left.
        fs::remove_all(FDir);
        fs::create_directories(FDir + "/registry");
        FBook = FDir + "/rasphone.ini";
        // An environment variable, so a program started by the process tests inherits the same
        // phonebook.
        setenv("KX_RAS_PHONEBOOK", FBook.c_str(), 1);
        // Starts from the default location and changes only the user's part.
        auto location = win::DefaultRegistryLocation();
        location.UserDir = FDir + "/registry";
        win::SetRegistryLocation(location);
        // Replaces the simulator's waiting by nothing, so the dialling steps take no time.
        ras::SetRasSleep([](uint32_t) {});
    }
    void TearDown() override {
        // Comes first, so that whatever the form still writes on its way out goes to the test's
        // own registry. Deleting null is harmless for tests without a form.
        delete Form;
        ras::SetRasSleep(nullptr);
        win::SetRegistryLocation(win::DefaultRegistryLocation());
        fs::remove_all(FDir);
    }
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before the form reads it. Each call replaces the whole phonebook.
    void Book(const std::string& text) { std::ofstream(FBook) << text; }
    // Call Book first, since the form lists the entries while it is built. A second form needs the
    // first one deleted, because the pointer is simply overwritten.
    TfrmRasDial* Make() {
        Form = new TfrmRasDial(nullptr);
        return Form;
    }
    std::string Log() const { return Form->memLog->Text(); }
    std::string FDir, FBook;
    TfrmRasDial* Form = nullptr;
};

// Shown is whether the window is visible after the commands have run, not during them.
struct CommandCase {
    const char* Name;
    const char* Text;
    int32_t Expected;
    bool Shown;
};

class Commands : public DialTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(Commands, AnswerTheirResultCode) {
    Book("[Zentrale]\n");
    Make();
    EXPECT_EQ(Form->ExecuteCommands(GetParam().Text), GetParam().Expected);
    EXPECT_EQ(Form->Visible(), GetParam().Shown);
}

// Items are separated by commas, may be quoted and ignore case. Of "/DIALOG,/CHECKCONNECTED" the
// answer is that of the check and the window stays hidden; only a /DIALOG at the end leaves it
// shown.
INSTANTIATE_TEST_SUITE_P(
    Items, Commands,
    ::testing::Values(CommandCase{"OnlyUnknownItems", "/FOO,bar", DIALRES_NONE, false},
                      CommandCase{"QuestionMark", "/?", DIALRES_DONE, false},
                      CommandCase{"CheckWithoutConnection", "\"/CHECKCONNECTED\"", DIALRES_NOTCONNECTED, false},
                      CommandCase{"LowerCase", "/checkconnected", DIALRES_NOTCONNECTED, false},
                      CommandCase{"DialogNotLastShowsNothing", "/DIALOG,/CHECKCONNECTED", DIALRES_NOTCONNECTED, false},
                      CommandCase{"DialogLastShows", "/?,/DIALOG", DIALRES_DONE, true},
                      CommandCase{"DialogThenHide", "/DIALOG,/HIDE", DIALRES_DONE, false},
                      CommandCase{"DisconnectWithoutConnection", "/DISCONNECT", DIALRES_DONE, false}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(DialTest, ConnectWithModeADialsAndAnswersWhenConnected) {
    // Umlauts are written as single Latin-1 bytes. A hex escape runs on as long as hex digits
    // follow, so it ends here only because the next letter is an r; before a letter from a to f
    // the literal would have to be split.
    Book("[Zentrale]\nSimSteps=0,5,14,8192\n[B\xFCro]\nSimSteps=0,8192\n");
    Make();
    // Entry and mode are both in the wrong case. The entry is found all the same, and the
    // selection below shows the phonebook's spelling.
    EXPECT_EQ(Form->ExecuteCommands("/CONNECT(b\xFCro)-a"), DIALRES_DONE);
    EXPECT_TRUE(Form->Connected());
    // Once connected, the dial handle is given up and the connection handle is the one that
    // counts.
    EXPECT_NE(Form->ConnHandle(), 0u);
    EXPECT_EQ(Form->DialHandle(), 0u);
    EXPECT_EQ(Form->GetSelectedEntry(), "B\xFCro");
    EXPECT_EQ(Form->GetCaption(), "DF\xDC-Verbindung - Online");
    const std::string log = Log();
    // Searched as one string, so the two lines have to follow each other directly.
    EXPECT_NE(log.find("Wahlvorgang...\r\nVersuche Verbindung zu \"B\xFCro\" herzustellen"), std::string::npos);
    EXPECT_NE(log.find("Verbunden"), std::string::npos);
    EXPECT_EQ(log.find("Aktive DF\xDC-Verbindung"), std::string::npos); // dialled here
    EXPECT_EQ(Form->btnHangup->Action(), Form->actRasDialDisconnect);
    EXPECT_FALSE(Form->actRasDialConnect->Enabled());

    // Connected: a connect answers at once, the check says so.
    EXPECT_EQ(Form->ExecuteCommands("/CONNECT(Zentrale)-A"), DIALRES_DONE);
    EXPECT_EQ(Form->ExecuteCommands("/CHECKCONNECTED"), DIALRES_CONNECTED);
    EXPECT_EQ(Form->ExecuteCommands("/DISCONNECT"), DIALRES_DONE);
    // Called by hand in place of the form's regular poll; the checks after it look at the state it
    // has refreshed.
    Form->UpdateStatus();
    EXPECT_FALSE(Form->Connected());
    EXPECT_EQ(Form->ConnHandle(), 0u);
    // One button serves both states: it hangs up while connected and hides the window otherwise.
    EXPECT_EQ(Form->btnHangup->Action(), Form->actRasDialHide);
    EXPECT_TRUE(Form->actRasDialConnect->Enabled());
    EXPECT_EQ(Form->GetCaption(), "DF\xDC-Verbindung - Offline");
}

TEST_F(DialTest, AFailingDialIsHungUpAndItsHiddenWaitEndsFailed) {
    // With the simulated error 691 the log has to speak of user name or password.
    Book("[Zentrale]\nSimSteps=0,5,14,8192\nSimFail=691@5\n");
    Make();
    EXPECT_EQ(Form->ExecuteCommands("/CONNECT(Zentrale)-A"), DIALRES_FAILED);
    EXPECT_FALSE(Form->Connected());
    // Both handles have to be zero: a failed dial leaves neither a pending call nor a connection
    // behind.
    EXPECT_EQ(Form->DialHandle(), 0u);
    EXPECT_EQ(Form->ConnHandle(), 0u);
    EXPECT_NE(Log().find("Benutzername oder Kennwort"), std::string::npos);
    EXPECT_EQ(Form->GetCaption(), "DF\xDC-Verbindung - Offline");
}

TEST_F(DialTest, AnUnknownEntryWarnsAndTheHiddenWaitEndsFailed) {
    Book("[Zentrale]\n");
    Make();
    std::string shown;
    // Registered before the command, because the warning is modal and the call would not return
    // until something closes it.
    guitest::AnswerNextModal([&](vcl::TCustomForm* box) {
        shown = box->Caption();
        box->SetModalResult(vcl::mrOk);
    });
    EXPECT_EQ(Form->ExecuteCommands("/CONNECT(Fehlt)-A"), DIALRES_FAILED);
    // No answer left over proves that the box really appeared.
    EXPECT_EQ(guitest::PendingAnswers(), 0u);
    // A failed search clears the selection instead of keeping the former entry.
    EXPECT_EQ(Form->GetSelectedEntry(), "");
    EXPECT_EQ(Form->DialHandle(), 0u);
}

TEST_F(DialTest, WithoutEntriesTheControlsAreOffAndTheLogSaysSo) {
    Book("");
    Make();
    EXPECT_FALSE(Form->comRasAccounts->Enabled());
    EXPECT_FALSE(Form->actRasDialConnect->Enabled());
    EXPECT_NE(Log().find("Es existiert keine DF\xDC-Verbindung."), std::string::npos);
}

TEST_F(DialTest, AMissingLibraryIsLogged) {
    Book("[Zentrale]\n");
    // The switch holds for the whole process, so it is set back straight after the form is built
    // and before any check.
    ras::SetRasLibraryPresent(false);
    Make();
    ras::SetRasLibraryPresent(true);
    // Compared as a whole: with the library absent, nothing else may be logged, and the list stays
    // empty although the phonebook has an entry.
    EXPECT_EQ(Log(), "RASAPI32.DLL ist nicht installiert.\r\n");
    EXPECT_EQ(Form->comRasAccounts->Items()->Count(), 0);
}

TEST_F(DialTest, AConnectionMadeOutsideIsTakenOverByThePoll) {
    Book("[Zentrale]\n[Alt]\n");
    Make();
    // The dialer reports "connected" once its connection stands, so the form's poll below cannot
    // run too early.
    TRasOutsideDialer outside(KX_RAS_OUTSIDE_DIALER, "Zentrale");
    ASSERT_EQ(outside.Line, "connected\n");
    Form->UpdateStatus();
    EXPECT_TRUE(Form->Connected());
    // Without a profile value the form started on "Alt", the last entry, so this proves that the
    // poll moved the selection.
    EXPECT_EQ(Form->GetSelectedEntry(), "Zentrale");
    EXPECT_NE(Log().find("Aktive DF\xDC-Verbindung: Zentrale"), std::string::npos);
    EXPECT_EQ(Form->btnHangup->Action(), Form->actRasDialDisconnect);
    outside.End();
    Form->UpdateStatus();
    EXPECT_FALSE(Form->Connected());
}

TEST_F(DialTest, EntrySettingsGoToTheRegistryAndPasswordsOnlyWhenSaved) {
    Book("[Zentrale]\nUserName=anna\n[Alt]\n");
    Make();
    // No profile value: the last entry is selected.
    EXPECT_EQ(Form->GetSelectedEntry(), "Alt");
    // The change handler is called by hand to bring the entry's stored user name into the edit
    // field.
    Form->SelectEntry("zentrale");
    Form->comRasAccountsChange(Form->comRasAccounts);
    EXPECT_EQ(Form->edtUser->Text(), "anna");
    Form->edtPassword->SetText("geheim");
    Form->cbxSavePW->SetChecked(false);
    Form->SaveEntrySettings();
    EXPECT_EQ(Form->MagRasCon->Password(), "geheim"); // used by the next dial, not stored
    // Reads the stored parameters again, so the check sees what was saved and not what is still in
    // memory.
    Form->MagRasCon->GetDialParams();
    EXPECT_FALSE(Form->MagRasCon->PasswordSaved());
    Form->cbxSavePW->SetChecked(true);
    Form->SaveEntrySettings();
    Form->MagRasCon->GetDialParams();
    EXPECT_TRUE(Form->MagRasCon->PasswordSaved());
    // The setting is kept for each entry by name; an empty name answers false.
    Form->WriteAutoConnect("Zentrale", true);
    EXPECT_TRUE(Form->ReadAutoConnect("Zentrale"));
    EXPECT_FALSE(Form->ReadAutoConnect(""));
    // Ends the form so that its settings can be read back below; the null keeps TearDown from
    // deleting it twice.
    delete Form;
    Form = nullptr;

    TkxRegistry Reg(win::KEY_READ);
    EXPECT_EQ(Reg.ReadString(win::HKEY_CURRENT_USER, "RemoteAccess", "BrevalundeProfile", ""), "Zentrale");
    // Only the presence of a stored rectangle is checked, since its numbers depend on the screen.
    EXPECT_EQ(Reg.ReadString(win::HKEY_CURRENT_USER, "Software\\Velanti\\Brevalunde\\3.0\\RasDial", "WndRect", "")
                  .empty(),
              false);
    // The next start selects the profile's entry, and an auto-connect entry dials without
    // a mode.
    Make();
    // The stored profile goes before the rule of the last entry, which would give "Alt".
    EXPECT_EQ(Form->GetSelectedEntry(), "Zentrale");
    EXPECT_TRUE(Form->cbxAutoConnect->Checked());
    // Neither entry nor mode is given: the selected entry is dialled because its auto-connect box
    // is set.
    EXPECT_EQ(Form->ExecuteCommands("/CONNECT"), DIALRES_DONE);
    EXPECT_TRUE(Form->Connected());
    Form->HangUp();
}

TEST_F(DialTest, NewAndRenameGoThroughTheirDialogsAndSelectTheEntry) {
    Book("[Zentrale]\n");
    // Installs the dialog for new entries; the last line of the test removes it again, as it is
    // set for the whole process.
    ras::RasDlgInitialization();
    Make();
    guitest::AnswerNextModal([](vcl::TCustomForm* form) {
        auto* dialog = dynamic_cast<ras::TRasEntryForm*>(form);
        // ASSERT leaves only this callback, not the test, and it needs a function returning void,
        // which the lambda is.
        ASSERT_NE(dialog, nullptr);
        dialog->edtName->SetText("Neu");
        dialog->edtPhoneNumber->SetText("0711");
        form->SetModalResult(vcl::mrOk);
    });
    Form->actNewRasConnExecute(nullptr);
    EXPECT_EQ(Form->GetSelectedEntry(), "Neu");
    EXPECT_EQ(Form->comRasAccounts->Items()->Count(), 2);

    // A name the check refuses: the error box, the list stays.
    guitest::AnswerNextModal([](vcl::TCustomForm* form) {
        auto* edit = dynamic_cast<vcl::TEdit*>(form->FindComponent("edtInput"));
        ASSERT_NE(edit, nullptr);
        edit->SetText("zentrale");
        form->SetModalResult(vcl::mrOk);
    });
    std::string error;
    guitest::AnswerNextModal([&](vcl::TCustomForm* form) {
        error = form->Caption();
        form->SetModalResult(vcl::mrOk);
    });
    Form->actRenameRasConnExecute(nullptr);
    EXPECT_EQ(guitest::PendingAnswers(), 0u);
    EXPECT_EQ(Form->GetSelectedEntry(), "Neu");
    ras::SetRasEntryDialog(nullptr);
}

TEST_F(DialTest, AStoredWindowRectangleChangesOnlyItsValidParts) {
    Book("[Zentrale]\n");
    TkxRegistry Reg;
    Reg.SetRootKey(win::HKEY_CURRENT_USER);
    ASSERT_TRUE(Reg.OpenKey("Software\\Velanti\\Brevalunde\\3.0\\RasDial", true));
    // Four parts separated by semicolons, each judged alone: " 0x20 " is trimmed and read as
    // hexadecimal, giving Left 32; x is no number; -5 is no usable width; 500 becomes the height.
    Reg.WriteString("WndRect", " 0x20 ;x;-5;500");
    // Closed before the form is built and reads the value.
    Reg.CloseKey();
    Make();
    EXPECT_EQ(Form->Left(), 32);
    EXPECT_EQ(Form->Height(), 500);
    EXPECT_GE(Form->Width(), Form->Constraints()->MinWidth());
}

struct CaptionCase {
    const char* Name;
    const char* Value;
    const char* Expected;
};

class Caption : public DialTest, public ::testing::WithParamInterface<CaptionCase> {};

// A value that already contains the title is taken as it is; otherwise the title and " - " go in
// front, and an empty value gives the title alone. The search respects case, so the lower-case
// form gets the title added.
TEST_P(Caption, PutsTheTitleInFront) {
    Book("");
    Make();
    Form->SetCaption(GetParam().Value);
    EXPECT_EQ(Form->GetCaption(), GetParam().Expected);
    // The label inside the window repeats the caption with one blank before it.
    EXPECT_EQ(Form->lblTitle->Caption(), std::string(" ") + GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, Caption,
    ::testing::Values(CaptionCase{"Empty", "", "DF\xDC-Verbindung"},
                      CaptionCase{"StateWord", "Online", "DF\xDC-Verbindung - Online"},
                      CaptionCase{"ContainsTheTitle", "Meine DF\xDC-Verbindung", "Meine DF\xDC-Verbindung"},
                      CaptionCase{"OtherCaseIsNotTheTitle", "df\xFC-verbindung", "DF\xDC-Verbindung - df\xFC-verbindung"}),
    [](const auto& info) { return std::string(info.param.Name); });

struct BracketCase {
    const char* Name;
    const char* Text;
    wahlfix::TBracket Index;
    const char* Expected;
};

class Bracketed : public ::testing::TestWithParam<BracketCase> {};

TEST_P(Bracketed, TextBetweenTheFirstPair) {
    EXPECT_EQ(wahlfix::GetBracketedText(GetParam().Text, GetParam().Index), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Bracketed,
    ::testing::Values(BracketCase{"Round", "/CONNECT(B\xFCro ISDN)-A", wahlfix::brRound, "B\xFCro ISDN"},
                      BracketCase{"NoClosing", "/CONNECT(B\xFCro", wahlfix::brRound, ""},
                      BracketCase{"NoOpening", "/CONNECT-A", wahlfix::brRound, ""},
                      BracketCase{"Comment", "a/*b*/c*/", wahlfix::brComment, "b"},
                      BracketCase{"PascalComment", "(*x*)", wahlfix::brPascalComment, "x"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Answers -1, 1 or 0 by length alone. " ab " has four characters against two and so is longer;
// trimmed, both have two and are equal.
TEST(CompareLength, ComparesPlainOrTrimmedLengths) {
    EXPECT_EQ(wahlfix::CompareLength("ab", "abc", false), -1);
    EXPECT_EQ(wahlfix::CompareLength("abc", "ab", false), 1);
    EXPECT_EQ(wahlfix::CompareLength(" ab ", "ab", false), 1);
    EXPECT_EQ(wahlfix::CompareLength(" ab ", "ab", true), 0);
}

// ---- the window's look (offscreen) -----------------------------------------------------

class WindowLook : public DialTest {
protected:
    // The base class prepares phonebook path and registry first. The form is then shown and
    // activated, since these tests read its pixels and click in it.
    void SetUp() override {
        DialTest::SetUp();
        Book("[Zentrale]\n[Alt]\n");
        Make();
        guitest::ShowAndActivate(Form);
    }
    // A colour may be a system colour such as clBtnFace, which ColorToRGB resolves first. qRgb
    // sets full opacity, so image pixels get the same alpha before they are compared.
    static QRgb Rgb(vcl::TColor Colour) {
        const win::COLORREF c = vcl::ColorToRGB(Colour);
        return qRgb(win::GetRValue(c), win::GetGValue(c), win::GetBValue(c));
    }
    QImage Grab() { return guitest::WidgetOf(Form)->grab().toImage(); }
    // Takes form coordinates and converts them to the grabbed widget's.
    QRgb FormPixel(const QImage& Image, int X, int Y) {
        return Image.pixel(guitest::WidgetPoint(Form, X, Y)) | 0xFF000000u;
    }
    // The pixels of the control's area that have the colour.
    int Count(const QImage& Image, vcl::TControl* Control, QRgb Colour) {
        // The image has to be one of the whole form: each point of the control is converted to the
        // form's widget.
        int n = 0;
        for (int y = 0; y < Control->Height(); ++y)
            for (int x = 0; x < Control->Width(); ++x) {
                const QPoint p = guitest::WidgetPoint(Control, x, y);
                n += (Image.pixel(p) | 0xFF000000u) == Colour;
            }
        return n;
    }
};

TEST_F(WindowLook, TheBackgroundRunsFromWhiteOnTheLeftToTheButtonFaceOnTheRight) {
    const QImage image = Grab();
    // The expected colours come from the band function itself, so this test is about what reaches
    // the screen.
    const auto bands = BackGroundBands(vcl::clWhite, vcl::clBtnFace, fsVert, Form->ClientWidth(), Form->ClientHeight());
    ASSERT_FALSE(bands.empty());
    // Left belongs to a band and Right to the next one, so neighbouring bands never both claim a
    // column.
    auto bandAt = [&](int X) {
        for (const auto& b : bands)
            if (X >= b.Rect.Left && X < b.Rect.Right)
                return Rgb(b.Color);
        // Fully transparent, so it equals no pixel from FormPixel, and a gap between the bands
        // fails the test.
        return QRgb(0);
    };
    const int y = 74; // a row without controls, between the hint and the entry list
    for (int x : {4, Form->ClientWidth() / 2, Form->ClientWidth() - 5})
        EXPECT_EQ(FormPixel(image, x, y), bandAt(x)) << "x " << x;
    // Fixed ends beside the computed bands, so that a picture of one colour cannot pass.
    EXPECT_EQ(FormPixel(image, 4, y), Rgb(vcl::clWhite));
    EXPECT_NE(FormPixel(image, Form->ClientWidth() - 5, y), Rgb(vcl::clWhite));
}

TEST_F(WindowLook, TheCloseButtonShowsItsCrossBlackAndGreyWhenDisabled) {
    const QRgb black = qRgb(0, 0, 0), shadow = Rgb(vcl::clBtnShadow);
    QImage image = Grab();
    // More than ten pixels are enough for the cross, whose exact shape is left open; the zero for
    // the other colour tells the two states apart.
    EXPECT_GT(Count(image, Form->btnXClose, black), 10);
    EXPECT_EQ(Count(image, Form->btnXClose, shadow), 0);

    // Connected, the close action is off: so is the button.
    Form->btnHangup->SetAction(Form->SetHangupAction(1));
    // Lets the changed state reach the button and be repainted before the picture is taken.
    guitest::ProcessEvents();
    image = Grab();
    EXPECT_FALSE(Form->btnXClose->Enabled());
    EXPECT_EQ(Count(image, Form->btnXClose, black), 0);
    EXPECT_GT(Count(image, Form->btnXClose, shadow), 10);
}

// The settings button: its arrow right of the text, its menu below it, drawn flat, and
// the chosen item's action.
TEST_F(WindowLook, TheSettingsButtonPopsItsFlatMenuUpBelowItself) {
    // The arrow: its tip, one black pixel below three and those below five (the widest row
    // may be cut where the caption in the test's font leaves too little room).
    const QImage image = guitest::WidgetOf(Form->btnSettings)->grab().toImage();
    // Points outside the picture count as not black, so the search below may look past the edges.
    auto black = [&](int X, int Y) {
        return X >= 0 && Y >= 0 && X < image.width() && Y < image.height() && (image.pixel(X, Y) & 0xFFFFFF) == 0;
    };
    // The run has to start exactly at From, as the pixel before it must not be black. Its end is
    // cut at the picture's width and not checked here; the caller does that for the two narrower
    // rows.
    auto blackRun = [&](int From, int To, int Y) {
        for (int x = From; x <= std::min(To, image.width() - 1); ++x)
            if (!black(x, Y))
                return false;
        return !black(From - 1, Y);
    };
    bool arrow = false;
    // Starts at row 2 because the pattern reaches two rows up, and in the right half because the
    // arrow stands right of the text. For a tip at x, the rows above run from x-1 to x+1 and from
    // x-2 to x+2.
    for (int y = 2; y < image.height() && !arrow; ++y)
        for (int x = image.width() / 2; x < image.width() && !arrow; ++x)
            arrow = blackRun(x, x, y) && !black(x + 1, y) && blackRun(x - 1, x + 1, y - 1) && !black(x + 2, y - 1) &&
                    blackRun(x - 2, x + 2, y - 2);
    EXPECT_TRUE(arrow);
    EXPECT_EQ(Form->btnSettings->Layout(), blGlyphRight);

    // Collects values while the menu is open; the checks follow once it has closed.
    struct Look {
        vcl::TPoint At;
        int Items = 0;
        QRgb Frame = 0, Selection = 0, Icon = 0, Back = 0;
    } look;
    // Both answers are registered before the click, since menu and dialog each wait for the user
    // inside that call.
    guitest::AnswerNextPopup([&](vcl::TPopupMenu* Menu) {
        look.At = Menu->PopupPoint();
        auto* qmenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(qmenu, nullptr);
        const QList<QAction*> actions = qmenu->actions();
        look.Items = int(actions.size());
        ASSERT_GE(actions.size(), 2);
        // The first item is made active before the picture is taken, so it shows the selection
        // while the second shows the plain look.
        qmenu->setActiveAction(actions[0]);
        const QImage menu = qmenu->grab().toImage();
        const QRect first = qmenu->actionGeometry(actions[0]), second = qmenu->actionGeometry(actions[1]);
        // Sample points: the corner of the active item for the frame, a point inside it for the
        // filling, then the icon column and the right end of the inactive item.
        look.Frame = menu.pixel(first.topLeft()) | 0xFF000000u;
        look.Selection = menu.pixel(first.left() + 24, first.top() + 2) | 0xFF000000u;
        look.Icon = menu.pixel(second.left() + 5, second.center().y()) | 0xFF000000u;
        look.Back = menu.pixel(second.right() - 2, second.center().y()) | 0xFF000000u;
        Menu->CloseUp(Menu->Items()->Items(3)); // "Umbenennen"
    });
    std::string asked;
    guitest::AnswerNextModal([&](vcl::TCustomForm* form) {
        auto* edit = dynamic_cast<vcl::TEdit*>(form->FindComponent("edtInput"));
        ASSERT_NE(edit, nullptr);
        asked = edit->Text();
        // Cancelled, so that the phonebook keeps its entry.
        form->SetModalResult(vcl::mrCancel);
    });
    guitest::MouseClick(Form->btnSettings, 10, 10);
    guitest::ProcessEvents();
    EXPECT_EQ(guitest::PendingAnswers(), 0u);

    // The last pixel row of the button, in screen coordinates: the menu overlaps the button by
    // that one row.
    const vcl::TPoint below = Form->ClientToScreen(
        vcl::TPoint{Form->btnSettings->Left(), Form->btnSettings->Top() + Form->btnSettings->Height() - 1});
    EXPECT_EQ(look.At.X, below.X);
    EXPECT_EQ(look.At.Y, below.Y);
    EXPECT_EQ(look.Items, 4); // "Kopieren" is hidden
    EXPECT_EQ(look.Frame, Rgb(vcl::clHighlight));
    EXPECT_EQ(look.Selection, Rgb(NewColor(vcl::clHighlight, 70)));
    EXPECT_EQ(look.Icon, Rgb(vcl::clBtnFace));
    EXPECT_EQ(look.Back, Rgb(vcl::clWindow));
    EXPECT_EQ(asked, Form->GetSelectedEntry()); // the rename asked for the selected entry's name
}

TEST_F(WindowLook, ShowApplicationBringsTheDialogForward) {
    QWidget other; // a window that is not one of the dialog's
    other.resize(100, 100);
    other.show();
    other.activateWindow();
    QElapsedTimer timer;
    timer.start();
    // Activation arrives through the event queue, so events are processed until it has happened or
    // five seconds are over.
    while (QApplication::activeWindow() != &other && timer.elapsed() < 5000)
        guitest::ProcessEvents();
    // Without the other window in front, the dialog might be active already and the check below
    // would prove nothing.
    ASSERT_EQ(QApplication::activeWindow(), &other);

    wahlfix::ShowApplication();
    timer.restart();
    while (QApplication::activeWindow() != guitest::WidgetOf(Form) && timer.elapsed() < 5000)
        guitest::ProcessEvents();
    EXPECT_EQ(QApplication::activeWindow(), guitest::WidgetOf(Form));
}

// ---- the program as a process -------------------------------------------------------

class WahlfixProcess : public DialTest {
protected:
    // The arguments are taken by value because the child points into them until execv replaces it.
    pid_t Start(std::vector<std::string> args) {
        const pid_t pid = fork();
        if (pid == 0) {
            std::vector<char*> argv{const_cast<char*>(KX_WAHLFIX)};
            for (auto& a : args)
                argv.push_back(a.data());
            // execv expects a null pointer at the end of the list.
            argv.push_back(nullptr);
            execv(KX_WAHLFIX, argv.data());
            // Reached only if execv failed. _exit skips the exit handlers and buffers copied from
            // the test process; 127 is the usual code for a program that could not be started.
            _exit(127);
        }
        return pid;
    }
    // The window, once its commands are served (its title comes before the form).
    win::HWND WaitForWindow() {
        // A thousand tries with 10 ms between them, so about ten seconds at least before it gives
        // up with 0.
        for (int i = 0; i < 1000; ++i) {
            if (win::HWND h = win::FindWindowA("TApplication", kWahlfixTitle))
                if (Send(h, WMCD_COMMANDLINE, "/?") == DIALRES_DONE)
                    return h;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return 0;
    }
    int64_t Send(win::HWND h, uint64_t dwData, const std::string& text, bool withData = true) {
        // A copy of its own, since the message structure takes a writable pointer; the closing
        // zero is counted in cbData.
        std::vector<char> bytes(text.begin(), text.end());
        bytes.push_back('\0');
        win::COPYDATASTRUCT data{};
        data.dwData = dwData;
        data.cbData = withData ? win::DWORD(bytes.size()) : 0;
        data.lpData = withData ? bytes.data() : nullptr;
        // SendMessage returns only when the receiver has answered, so the local buffer lives long
        // enough.
        return int64_t(win::SendMessageA(h, win::WM_COPYDATA, 0, win::LPARAM(&data)));
    }
    // Waits for the end and so also clears the child away. A program ended by a signal gives -1,
    // which no exit code can be.
    static int Exit(pid_t pid) {
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(WahlfixProcess, AnswersItsMessagesAndASecondStartHandsOverItsParameters) {
    Book("[Zentrale]\n");
    const pid_t first = Start({});
    const win::HWND h = WaitForWindow();
    ASSERT_NE(h, 0u);
    EXPECT_EQ(Send(h, WMCD_COMMANDLINE, "\"/CHECKCONNECTED\""), DIALRES_NOTCONNECTED);
    EXPECT_EQ(Send(h, WMCD_COMMANDLINE, "/?"), DIALRES_DONE);
    EXPECT_EQ(Send(h, WMCD_COMMANDLINE, "/FOO"), DIALRES_NONE);
    // The number in dwData chooses the commands here, and the text is not needed.
    EXPECT_EQ(Send(h, 1041, ""), DIALRES_NOTCONNECTED); // "/DIALOG,/CHECKCONNECTED"
    // Without data the answer is the window handle, which lets a caller tell this case from the
    // result codes.
    EXPECT_EQ(Send(h, WMCD_COMMANDLINE, "", false), int64_t(h)); // nothing to execute
    EXPECT_EQ(Send(h, 1037 + 32, "", false), DIALRES_DONE);      // "/DIALOG,/QUIT"
    // Waited for before the next start, so that WaitForWindow cannot find the first program's
    // window.
    EXPECT_EQ(Exit(first), 0);

    // A second start with parameters: the first executes them (here: ends), the second
    // ends with 0.
    const pid_t again = Start({});
    ASSERT_NE(WaitForWindow(), 0u);
    const pid_t second = Start({"/QUIT"});
    // The second program ends by itself after handing over; that the first ends too shows that it
    // received /QUIT.
    EXPECT_EQ(Exit(second), 0);
    EXPECT_EQ(Exit(again), 0);
}

} // namespace
