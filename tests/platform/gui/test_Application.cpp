// The application object: exception handling, the application window and its hooks,
// hints, help and modal counting; the screen's monitors; and the window and input calls
// of the Windows API subset on our windows.
#include "tests/fixtures/gui/GuiHarness.h"

#include "platform/win/Kernel.h"
#include "platform/win/User.h"
#include "platform/win/Windows.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace vcl;

namespace {

// A control that logs each hint offered to it and can turn it down, so the tests see both what was
// asked and what the application then did.
class THintTarget : public TGraphicControl {
public:
    explicit THintTarget(TComponent* AOwner) : TGraphicControl(AOwner) {}
    std::vector<std::string> Shown;
    bool Refuse = false;
    void Dispatch(TMessage& Message) override {
        if (Message.Msg == CM_HINTSHOW) {
            // The message carries a pointer to the hint's data in LParam, and a result other than
            // 0 refuses the hint. The return keeps the base class from handling the message and
            // changing that answer.
            auto* info = reinterpret_cast<THintInfo*>(Message.LParam);
            Shown.push_back(info->HintStr);
            EXPECT_EQ(info->HintControl, this);
            Message.Result = Refuse ? 1 : 0;
            return;
        }
        TGraphicControl::Dispatch(Message);
    }
};

TEST(ApplicationTest, AnAbortIsSilentAndAnyOtherExceptionIsShown) {
    try {
        throw EAbort(std::string("still"));
    } catch (...) {
        // HandleException picks up the exception being handled, so it is called from inside the
        // catch block.
        Application->HandleException(nullptr);
    }
    EXPECT_TRUE(guitest::MessageBoxes().empty());
    Application->SetTitle("Klingel(wa)rte 4.0");
    try {
        throw Exception(std::string("Die Datei fehlt"));
    } catch (...) {
        Application->HandleException(nullptr);
    }
    ASSERT_EQ(guitest::MessageBoxes().size(), 1u);
    // The box adds a full stop that the message itself lacks, and takes the application's title as
    // its caption.
    EXPECT_EQ(guitest::MessageBoxes()[0].Text, "Die Datei fehlt.");
    EXPECT_EQ(guitest::MessageBoxes()[0].Caption, "Klingel(wa)rte 4.0");
    EXPECT_EQ(guitest::MessageBoxes()[0].Flags, win::MB_OK | win::MB_ICONSTOP);
    try {
        throw std::runtime_error("fremd");
    } catch (...) {
        Application->HandleException(nullptr);
    }
    EXPECT_EQ(guitest::MessageBoxes().back().Text, "fremd.");
}

TEST(ApplicationTest, OnExceptionAndApplicationEventsTakeTheExceptionInsteadOfTheBox) {
    std::vector<std::string> seen;
    Application->OnException = [&](TObject*, const Exception& E) { seen.push_back("app " + E.Message()); };
    // The events object takes part just by existing. Both handlers run, the application's own
    // first, and they get the message as thrown, without the box's full stop.
    TApplicationEvents events(nullptr);
    events.OnException = [&](TObject*, const Exception& E) { seen.push_back("events " + E.Message()); };
    try {
        throw Exception(std::string("x"));
    } catch (...) {
        Application->HandleException(nullptr);
    }
    // Application outlives the test, while the handler refers to local variables; left in place it
    // would reach into a dead frame.
    Application->OnException = nullptr;
    EXPECT_EQ(seen, (std::vector<std::string>{"app x", "events x"}));
    EXPECT_TRUE(guitest::MessageBoxes().empty());
}

TEST(ApplicationTest, AFailingExceptionHandlerRaisesNothingFurther) {
    Application->OnException = [](TObject*, const Exception&) { throw Exception(std::string("noch einer")); };
    // This form takes the exception as an argument, so no catch block is needed. The handler's own
    // exception has to end inside HandleException, as there may be no one above to take it.
    EXPECT_NO_THROW(Application->HandleException(nullptr, std::make_exception_ptr(Exception(std::string("a")))));
    Application->OnException = nullptr;
}

TEST(ApplicationTest, TheApplicationWindowIsEnteredWithItsTitle) {
    // Tests run side by side in processes of their own: the title is this process's.
    std::string title = "Velanti Klingelwarte " + std::to_string(win::GetCurrentProcessId());
    Application->SetTitle(title);
    EXPECT_EQ(win::FindWindowA("TApplication", title.c_str()), Application->Handle());
}

TEST(ApplicationTest, HooksOfTheApplicationWindowSeeItsMessagesLastAddedFirst) {
    std::vector<std::string> seen;
    int32_t first = Application->HookMainWindow([&](TMessage& M) {
        seen.push_back("first");
        M.Result = 11;
        // Returning true ends the handling; false passes the message to the hook added before.
        return M.Msg == win::WM_USER + 1;
    });
    int32_t second = Application->HookMainWindow([&](TMessage& M) {
        seen.push_back("second");
        M.Result = 22;
        return M.Msg == win::WM_USER + 2;
    });
    EXPECT_EQ(win::SendMessageA(Application->Handle(), win::WM_USER + 2, 0, 0), 22);
    EXPECT_EQ(win::SendMessageA(Application->Handle(), win::WM_USER + 1, 0, 0), 11);
    // WM_USER + 2 stops at second and gives 22. WM_USER + 1 passes second, which sets 22 but
    // returns false, and then first overwrites the result with 11. Hence second appears twice.
    EXPECT_EQ(seen, (std::vector<std::string>{"second", "second", "first"}));
    Application->UnhookMainWindow(first);
    Application->UnhookMainWindow(second);
    EXPECT_EQ(win::SendMessageA(Application->Handle(), win::WM_USER + 1, 0, 0), 0);
}

TEST(ApplicationTest, AnExceptionInAFormsWindowProcedureGoesToTheHandler) {
    class TThrowing : public TForm {
    public:
        using TForm::TForm;
        void Dispatch(TMessage& Message) override {
            if (Message.Msg == win::WM_USER + 7)
                throw Exception(std::string("im Fenster"));
            TForm::Dispatch(Message);
        }
    } form(nullptr);
    std::vector<std::string> seen;
    Application->OnException = [&](TObject*, const Exception& E) { seen.push_back(E.Message()); };
    // The exception must not leave the window procedure: the sender just gets 0 and the handler
    // gets the exception.
    EXPECT_EQ(win::SendMessageA(form.Handle(), win::WM_USER + 7, 0, 0), 0);
    // A posted message is delivered only once the queue is worked off, so the exception then
    // arises with no sender above it; it must reach the handler all the same.
    win::PostMessageA(form.Handle(), win::WM_USER + 7, 0, 0);
    Application->ProcessMessages();
    guitest::ProcessEvents();
    Application->OnException = nullptr;
    EXPECT_EQ(seen, (std::vector<std::string>{"im Fenster", "im Fenster"}));
}

// Gives each hint test a visible form with one control that has a hint. The form owns the control,
// so Target is a plain pointer that is valid as long as Form.
class HintTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a pause the hint is due as soon as events are processed, so the tests need not
        // wait.
        Application->SetHintPause(0);
        Form = std::make_unique<TForm>(nullptr);
        Form->SetBounds(100, 100, 300, 200);
        Target = new THintTarget(Form.get());
        Target->SetParent(Form.get());
        Target->SetBounds(20, 20, 80, 30);
        // The part before the bar is the short hint shown at the control, the part after it the
        // long one that the application gives as Hint.
        Target->SetHint("Kurz|Eine lange Erkl\xE4rung");
        Target->SetShowHint(true);
        guitest::ShowAndActivate(Form.get());
    }
    void TearDown() override {
        // The hint is cancelled while the control still exists; pause and handler are reset
        // because Application is shared with other tests.
        Application->CancelHint();
        Application->SetHintPause(500);
        Application->OnShowHint = nullptr;
    }
    std::unique_ptr<TForm> Form;
    THintTarget* Target;
};

TEST_F(HintTest, TheShortHintShowsAfterThePauseAndTheLongOneIsTheApplicationsHint) {
    guitest::MouseMove(Target, 5, 5);
    guitest::ProcessEvents();
    EXPECT_EQ(Target->Shown, (std::vector<std::string>{"Kurz"}));
    EXPECT_EQ(Application->ShownHint(), "Kurz");
    EXPECT_EQ(Application->HintControl(), Target);
    EXPECT_EQ(Application->Hint(), "Eine lange Erkl\xE4rung");
    // This point lies on the form outside the target, which covers 20 to 100 across and 20 to 50
    // down, so the hint has to go.
    guitest::MouseMove(Form.get(), 250, 150);
    EXPECT_EQ(Application->ShownHint(), "");
}

TEST_F(HintTest, CmHintShowAndOnShowHintMayRefuseOrChangeTheHint) {
    Target->Refuse = true;
    guitest::MouseMove(Target, 5, 5);
    guitest::ProcessEvents();
    EXPECT_EQ(Application->ShownHint(), "");
    Target->Refuse = false;
    Application->OnShowHint = [](std::string& HintStr, bool&, THintInfo&) { HintStr = "Anders"; };
    // The pointer has to leave the control and come back: a hint is offered anew on entering, and
    // the first offer was refused.
    guitest::MouseMove(Form.get(), 250, 150);
    guitest::MouseMove(Target, 6, 6);
    guitest::ProcessEvents();
    EXPECT_EQ(Application->ShownHint(), "Anders");
}

TEST_F(HintTest, ParentShowHintPassesTheParentsSettingOn) {
    auto* plain = new THintTarget(Form.get());
    plain->SetParent(Form.get());
    plain->SetBounds(150, 20, 50, 30);
    plain->SetHint("Nachbar");
    // plain never gets a setting of its own, so it follows the form in both directions.
    Form->SetShowHint(false);
    EXPECT_FALSE(plain->ShowHint());
    Form->SetShowHint(true);
    EXPECT_TRUE(plain->ShowHint());
    EXPECT_TRUE(plain->ParentShowHint());
    guitest::MouseMove(plain, 5, 5);
    guitest::ProcessEvents();
    EXPECT_EQ(Application->ShownHint(), "Nachbar");
}

TEST(HelpTest, HelpContextAsksOnHelpAndThenTheSystemsHelp) {
    std::vector<std::string> calls;
    bool callHelp = true;
    Application->OnHelp = [&](uint16_t Command, intptr_t Data, bool& CallHelp) {
        calls.push_back("onhelp " + std::to_string(Command) + " " + std::to_string(Data));
        // OnHelp decides through this flag whether the system's help is asked as well; the return
        // value is the answer to the caller.
        CallHelp = callHelp;
        return true;
    };
    TApplication::SetHelpSystemHook([&](const std::string& File, uint16_t Command, intptr_t Data) {
        calls.push_back("system " + File + " " + std::to_string(Command) + " " + std::to_string(Data));
        return true;
    });
    Application->SetHelpFile("hilfe.chm");
    EXPECT_TRUE(Application->HelpContext(9400));
    callHelp = false;
    // With the flag off the system's help is skipped, so the log has only "onhelp 0 0" for this
    // call, yet it still succeeds.
    EXPECT_TRUE(Application->HelpCommand(0, 0));
    Application->OnHelp = nullptr;
    TApplication::SetHelpSystemHook(nullptr);
    // With both handler and hook gone there is no one to take the request, so the call has to
    // report failure.
    EXPECT_FALSE(Application->HelpContext(1));
    EXPECT_EQ(calls, (std::vector<std::string>{"onhelp 1 9400", "system hilfe.chm 1 9400", "onhelp 0 0"}));
}

TEST(ModalTest, ModalLevelsAreCountedAndTheOuterOneIsTold) {
    std::vector<std::string> seen;
    Application->OnModalBegin = [&](TObject*) { seen.push_back("begin"); };
    Application->OnModalEnd = [&](TObject*) { seen.push_back("end"); };
    TForm outer(nullptr), inner(nullptr);
    // ShowModal blocks until the form has a result, so the answer has to be registered beforehand.
    // The inner form is shown from inside the outer one's answer, which is what nests the levels.
    guitest::AnswerNextModal([&](TCustomForm*) {
        EXPECT_EQ(Application->ModalLevel(), 1);
        guitest::AnswerNextModal([&](TCustomForm*) {
            EXPECT_EQ(Application->ModalLevel(), 2);
            inner.SetModalResult(mrOk);
        });
        EXPECT_EQ(inner.ShowModal(), mrOk);
        outer.SetModalResult(mrNo);
    });
    EXPECT_EQ(outer.ShowModal(), mrNo);
    Application->OnModalBegin = nullptr;
    Application->OnModalEnd = nullptr;
    EXPECT_EQ(Application->ModalLevel(), 0);
    // Two forms were modal but there is just one pair: the events mark the change from level 0 to
    // 1 and back, not each dialog.
    EXPECT_EQ(seen, (std::vector<std::string>{"begin", "end"}));
}

TEST(ScreenTest, MonitorsAndTheWorkAreaComeFromTheScreens) {
    EXPECT_EQ(Screen->MonitorCount(), 1);
    EXPECT_EQ(Screen->Width(), 1024);
    EXPECT_EQ(Screen->Height(), 768);
    // Each monitor is given by its bounds, its work area and whether it is the primary one. The
    // first keeps 40 pixels at the bottom out of its work area, 768 less 728; the second starts at
    // its right edge, x = 1024.
    win::SetDisplayMonitorsForTesting(
        {{{0, 0, 1024, 768}, {0, 0, 1024, 728}, true}, {{1024, 0, 2304, 1024}, {1024, 0, 2304, 1024}, false}});
    EXPECT_EQ(Screen->MonitorCount(), 2);
    EXPECT_EQ(Screen->WorkAreaRect(), Rect(0, 0, 1024, 728));
    EXPECT_EQ(Screen->DesktopRect(), Rect(0, 0, 2304, 1024));
    EXPECT_EQ(Screen->MonitorFromPoint({1500, 10})->MonitorNum(), 1);
    // The rectangle lies across the border: 24 pixels of its width are on the first monitor and 76
    // on the second, and the larger share decides.
    EXPECT_EQ(Screen->MonitorFromRect(Rect(1000, 0, 1100, 100))->MonitorNum(), 1);
    win::RECT work;
    EXPECT_TRUE(win::SystemParametersInfoA(win::SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_EQ(work.Bottom, 728);
    TForm form(nullptr);
    form.SetBounds(1200, 100, 300, 200);
    EXPECT_EQ(form.Monitor()->MonitorNum(), 1);
    // An empty list brings back the real screens, so later tests do not see the made-up layout.
    win::SetDisplayMonitorsForTesting({});
    EXPECT_EQ(Screen->MonitorCount(), 1);
}

TEST(ScreenTest, TheScreenCursorIsTheApplicationsOverride) {
    int before = Screen->CursorCount();
    Screen->SetCursor(crHourGlass);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    Screen->SetCursor(crDefault);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The count rises with each SetCursor and does not fall when the default returns: two calls
    // add two, although no override is left.
    EXPECT_EQ(Screen->CursorCount(), before + 2);
}

TEST(UserTest, TheKeyboardStateFollowsTheKeysSeen) {
    TForm form(nullptr);
    guitest::ShowAndActivate(&form);
    guitest::KeyPress(Qt::Key_Shift);
    // GetKeyState reports a held key in the top bit of a signed value, so "down" reads as negative
    // and "up" as 0 or more.
    EXPECT_LT(win::GetKeyState(win::VK_SHIFT), 0);
    EXPECT_TRUE(KeyboardStateToShiftState().Contains(ssShift));
    guitest::KeyRelease(Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_GE(win::GetKeyState(win::VK_SHIFT), 0);
    EXPECT_GE(win::GetKeyState('A'), 0);
}

TEST(UserTest, TheActiveWindowAndTheThreadsWindowsAreOurForms) {
    TForm form(nullptr);
    guitest::ShowAndActivate(&form);
    EXPECT_EQ(win::GetActiveWindow(), form.Handle());
    std::vector<win::HWND> seen;
    // The callback is a plain function pointer, so its lambda cannot capture anything; it reaches
    // the vector through this static pointer, which is valid only while seen lives.
    static std::vector<win::HWND>* list;
    list = &seen;
    win::EnumThreadWindows(
        win::GetCurrentThreadId(),
        [](win::HWND window, win::LPARAM) -> win::BOOL {
            list->push_back(window);
            return win::TRUE;
        },
        0);
    EXPECT_NE(std::find(seen.begin(), seen.end(), form.Handle()), seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), Application->Handle()), seen.end());
    seen.clear();
    EXPECT_FALSE(win::EnumThreadWindows(
        win::GetCurrentThreadId(),
        [](win::HWND window, win::LPARAM) -> win::BOOL {
            list->push_back(window);
            // Returning FALSE stops the enumeration, so just one window is seen and the call
            // itself returns false.
            return win::FALSE;
        },
        0));
    EXPECT_EQ(seen.size(), 1u);
}

TEST(UserTest, ShowWindowActsOnTheFormsWidget) {
    TForm form(nullptr);
    form.Show();
    EXPECT_TRUE(win::IsWindowVisible(form.Handle()));
    // The result tells whether the window was visible before, not whether the call worked: true
    // for the form shown above, false for the application window below.
    EXPECT_TRUE(win::ShowWindow(form.Handle(), win::SW_HIDE));
    EXPECT_FALSE(form.Widget()->isVisible());
    EXPECT_FALSE(win::ShowWindow(Application->Handle(), win::SW_SHOW));
}

TEST(UserTest, TheSystemMenusCloseItemKeepsItsState) {
    TForm form(nullptr);
    win::HMENU menu = win::GetSystemMenu(form.Handle(), win::FALSE);
    ASSERT_NE(menu, 0u);
    // EnableMenuItem returns the state from before the call, so greying an enabled item gives
    // MF_ENABLED, and the call that enables it again gives MF_GRAYED. An item that the menu does
    // not know gives -1.
    EXPECT_EQ(win::EnableMenuItem(menu, 0xF060, win::MF_GRAYED), win::BOOL(win::MF_ENABLED));
    EXPECT_FALSE(win::IsSystemCloseEnabled(form.Handle()));
    EXPECT_EQ(win::EnableMenuItem(menu, 0xF060, win::MF_ENABLED), win::BOOL(win::MF_GRAYED));
    EXPECT_EQ(win::EnableMenuItem(menu, 0xF030, win::MF_GRAYED), -1);
}

TEST(UserTest, NonClientMetricsGiveTheDesktopFontAndCheckTheSize) {
    win::NONCLIENTMETRICSA metrics;
    // The caller states the structure's size before the call. 344 is refused and 340 accepted, so
    // a caller with another layout gets a failure instead of wrongly placed data.
    metrics.cbSize = 344;
    EXPECT_FALSE(win::SystemParametersInfoA(win::SPI_GETNONCLIENTMETRICS, 0, &metrics, 0));
    metrics.cbSize = 340;
    ASSERT_TRUE(win::SystemParametersInfoA(win::SPI_GETNONCLIENTMETRICS, 0, &metrics, 0));
    EXPECT_STREQ(metrics.lfMessageFont.lfFaceName, "DejaVu Sans");
    // A negative height in a LOGFONT means the height of the characters, here 11 pixels, not that
    // of the whole cell.
    EXPECT_EQ(metrics.lfMessageFont.lfHeight, -11);
}

TEST(UserTest, TextsCrossTheQtBoundaryAsWindows1252) {
    EXPECT_EQ(win::AnsiToQString("\x80\x95\x9F\xE4"), QString::fromUtf8("€•Ÿä"));
    // The check mark has no place in Windows-1252 and becomes a question mark; the other four
    // characters map back to the bytes of the line above.
    EXPECT_EQ(win::QStringToAnsi(QString::fromUtf8("€•Ÿä✓")), "\x80\x95\x9F\xE4?");
}

} // namespace

TEST(ApplicationTest, AForeignExceptionKeepsItsClassNameAndStaysTheCurrentException) {
    std::string className, message, current;
    Application->OnException = [&](TObject*, const Exception& E) {
        className = E.ClassName();
        message = E.Message();
        // The thrown object itself is still being handled: its kept stack can be looked up.
        try {
            // A bare throw raises the exception being handled again. That works because
            // HandleException is called inside the catch block below; with none being handled it
            // would end the program. Both catches keep it from leaving the handler.
            throw;
        } catch (const std::out_of_range& original) {
            current = original.what();
        } catch (...) {
        }
    };
    try {
        throw std::out_of_range("hinter dem Ende");
    } catch (...) {
        Application->HandleException(nullptr);
    }
    EXPECT_EQ(className, "out_of_range");
    EXPECT_EQ(message, "hinter dem Ende");
    EXPECT_EQ(current, "hinter dem Ende");
    try {
        // An int has no message, so the fixed German text stands in for it, while the class name
        // is still that of the thrown type.
        throw 42;
    } catch (...) {
        Application->HandleException(nullptr);
    }
    EXPECT_EQ(className, "int");
    EXPECT_EQ(message, "Unbekannte Ausnahme");
    Application->OnException = nullptr;
}
