// Forms: built in code, entered in the window directory, closed through CloseQuery and
// OnClose, shown modally on a nested loop, placed, framed and activated.
#include "tests/fixtures/gui/GuiHarness.h"

#include "platform/vcl/StdCtrls.h"
#include "platform/win/Kernel.h"
#include "platform/win/SysInfo.h"
#include "platform/win/User.h"
#include "platform/win/Windows.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <memory>
#include <string>
#include <vector>

using namespace vcl;

// Records the order in which a form's activation and visibility hooks run. Each override notes its
// name before calling the inherited method, so an entry precedes whatever the base does in that
// step. The tests also look windows up by this class's name, so renaming it means changing those
// strings.
class TProbeForm : public TForm {
public:
    explicit TProbeForm(TComponent* AOwner) : TForm(AOwner) {}
    std::vector<std::string> Events;

protected:
    void Activate() override {
        Events.push_back("activate");
        TForm::Activate();
    }
    void Deactivate() override {
        Events.push_back("deactivate");
        TForm::Deactivate();
    }
    void DoShow() override {
        Events.push_back("show");
        TForm::DoShow();
    }
    void DoHide() override {
        Events.push_back("hide");
        TForm::DoHide();
    }
};

namespace {

std::string windowText(win::HWND window) {
    // Text beyond 255 characters would be cut to fit. The result holds the window's ANSI bytes,
    // not UTF-8.
    char buffer[256] = {};
    win::GetWindowTextA(window, buffer, sizeof(buffer));
    return buffer;
}

TEST(FormTest, ANewFormIsHiddenSizeableAndBtnFace) {
    TProbeForm form(nullptr);
    EXPECT_FALSE(form.Visible());
    EXPECT_EQ(form.Width(), 320);
    EXPECT_EQ(form.Height(), 240);
    EXPECT_EQ(form.Color(), clBtnFace);
    EXPECT_EQ(form.BorderStyle(), bsSizeable);
    // Constructing the form and reading its properties must not create a window; that waits until
    // a handle is needed.
    EXPECT_FALSE(form.HandleAllocated());
    EXPECT_EQ(Screen->CustomForms(Screen->CustomFormCount() - 1), &form);
}

TEST(FormTest, TheScreenCountsEveryFormAmongItsFormsUntilItIsFreed) {
    const int32_t before = Screen->FormCount();
    {
        TProbeForm first(nullptr);
        // A plain TCustomForm is left out of FormCount and Forms, so the form created after it
        // still takes the index before + 1.
        TCustomForm custom(nullptr);
        TProbeForm second(nullptr);
        EXPECT_EQ(Screen->FormCount(), before + 2);
        EXPECT_EQ(Screen->Forms(before), &first);
        EXPECT_EQ(Screen->Forms(before + 1), &second);
        // The index one past the last form raises instead of returning null.
        EXPECT_THROW(Screen->Forms(before + 2), EListError);
    }
    EXPECT_EQ(Screen->FormCount(), before);
}

TEST(FormTest, TheWindowIsEnteredWithTheClassNameAndItsCaptionStaysCurrent) {
    // Tests run side by side in processes of their own: the titles are this process's.
    std::string pid = " " + std::to_string(win::GetCurrentProcessId());
    auto form = std::make_unique<TProbeForm>(nullptr);
    form->SetCaption("Erster Titel" + pid);
    // Asking for the handle creates the window, under the caption set before. Later captions must
    // reach this same window, so the handle stays valid until the form is freed.
    win::HWND handle = form->Handle();
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(win::FindWindowA("TProbeForm", ("Erster Titel" + pid).c_str()), handle);
    // The byte 0x80 is the euro sign in the ANSI code page. The Windows calls give it back
    // unchanged, while the Qt title must hold it as U+20AC.
    form->SetCaption("Zweiter Titel \x80" + pid);
    EXPECT_EQ(windowText(handle), "Zweiter Titel \x80" + pid);
    EXPECT_EQ(win::FindWindowA("TProbeForm", ("Zweiter Titel \x80" + pid).c_str()), handle);
    EXPECT_EQ(form->Widget()->windowTitle(), QString::fromUtf8("Zweiter Titel \u20AC") + QString::fromStdString(pid));
    form.reset();
    EXPECT_FALSE(win::IsWindow(handle));
}

// The extras are what the frame adds to the client area. A sizeable form with a client area of 200
// x 100 is therefore 216 x 138 outside.
TEST(FormTest, ClientSizeLeavesOutTheFrameOfTheBorderStyle) {
    struct Case {
        TFormBorderStyle Style;
        int32_t ExtraWidth;
        int32_t ExtraHeight;
    };
    for (Case c : {Case{bsNone, 0, 0}, Case{bsSingle, 6, 28}, Case{bsSizeable, 16, 38}, Case{bsDialog, 6, 28},
                   Case{bsToolWindow, 6, 24}}) {
        TProbeForm form(nullptr);
        form.SetBorderStyle(c.Style);
        form.SetClientWidth(200);
        form.SetClientHeight(100);
        EXPECT_EQ(form.Width(), 200 + c.ExtraWidth) << int(c.Style);
        EXPECT_EQ(form.Height(), 100 + c.ExtraHeight) << int(c.Style);
        // The border width is taken from the client area on both sides: 200 - 2 * 2 = 196.
        form.SetBorderWidth(2);
        EXPECT_EQ(form.ClientWidth(), 196) << int(c.Style);
    }
}

// The expected position follows from a screen of 1024 x 768: (1024 - 300) / 2 = 362 and (768 -
// 200) / 2 = 284. Left and Top count from the outer frame, whereas Qt's geometry starts inside it,
// 8 to the right and 30 down, and is 16 narrower.
TEST(FormTest, ScreenCentreIsComputedOnTheScreenSize) {
    TProbeForm form(nullptr);
    form.SetBounds(0, 0, 300, 200);
    form.SetPosition(poScreenCenter);
    form.SetDefaultMonitor(dmPrimary);
    form.Show();
    EXPECT_EQ(form.Left(), 362);
    EXPECT_EQ(form.Top(), 284);
    QRect g = form.Widget()->geometry();
    EXPECT_EQ(g.left(), 362 + 8);
    EXPECT_EQ(g.top(), 284 + 30);
    EXPECT_EQ(g.width(), 300 - 16);
}

// In the first case the action alone would hide the form, so its staying visible shows that a
// refused query ends the close. OnClose starts out with caHide and may replace it.
TEST(FormTest, CloseAsksCloseQueryThenOnCloseWithTheAction) {
    struct Case {
        bool CanClose;
        TCloseAction Action;
        bool VisibleAfter;
        bool Freed;
    };
    for (Case c : {Case{false, caHide, true, false}, Case{true, caNone, true, false}, Case{true, caHide, false, false},
                   Case{true, caFree, false, true}}) {
        auto* form = new TProbeForm(nullptr);
        bool freed = false;
        // The marker is owned by the form and dies with it. Its removal notice sets the flag, so
        // the test learns of the free without touching a form that may be gone.
        auto* marker = new TComponent(form);
        struct Watch : TComponent {
            bool* Flag;
            Watch(bool* f) : TComponent(nullptr), Flag(f) {}
            // The component is not checked because the watch is registered with the marker alone.
            void Notification(TComponent*, TOperation Operation) override {
                if (Operation == opRemove)
                    *Flag = true;
            }
        } watch(&freed);
        marker->FreeNotification(&watch);
        form->OnCloseQuery = [&](TObject*, bool& CanClose) { CanClose = c.CanClose; };
        form->OnClose = [&](TObject*, TCloseAction& Action) {
            EXPECT_EQ(Action, caHide);
            Action = c.Action;
        };
        guitest::ShowAndActivate(form);
        form->Close();
        // Runs the queued events first, so that a free left to the message loop has happened
        // before the flag is read.
        guitest::ProcessEvents();
        EXPECT_EQ(freed, c.Freed) << int(c.Action);
        // Past this point the form may be used only if it was not freed. The other cases leave it
        // to the test to delete.
        if (!freed) {
            EXPECT_EQ(form->Visible(), c.VisibleAfter) << int(c.Action);
            delete form;
        }
    }
}

TEST(FormTest, TheMainFormsCloseTerminatesTheApplication) {
    // An application of its own: the harness's one must not end.
    TApplication* shared = Application;
    auto own = std::make_unique<TApplication>(nullptr);
    // The global is swapped for the whole test and put back at the end. The form is deleted while
    // its own application is still current, since that application must then drop it as main form.
    Application = own.get();
    // The first form made through CreateForm becomes the main form, which is why closing it ends
    // the application.
    auto* form = Application->CreateForm<TProbeForm>();
    EXPECT_EQ(Application->MainForm(), form);
    form->Show();
    form->Close();
    EXPECT_TRUE(Application->Terminated());
    delete form;
    EXPECT_EQ(Application->MainForm(), nullptr);
    Application = shared;
}

TEST(FormTest, TheWindowManagersCloseIsAskedLikeClose) {
    TProbeForm form(nullptr);
    int queries = 0;
    form.OnCloseQuery = [&](TObject*, bool& CanClose) {
        ++queries;
        CanClose = false;
    };
    guitest::ShowAndActivate(&form);
    // The event goes straight to the widget, as Qt delivers it when the user closes the window. It
    // must pass through OnCloseQuery, and a refusal keeps both the form and its widget visible.
    QCloseEvent close;
    QCoreApplication::sendEvent(form.Widget(), &close);
    EXPECT_EQ(queries, 1);
    EXPECT_TRUE(form.Visible());
    EXPECT_TRUE(form.Widget()->isVisible());
    // A greyed Close item ignores the window manager.
    win::EnableMenuItem(win::GetSystemMenu(form.Handle(), win::FALSE), 0xF060, win::MF_GRAYED);
    QCloseEvent again;
    QCoreApplication::sendEvent(form.Widget(), &again);
    // The count stays at one: with the item greyed the form is not even asked. The close button
    // goes from the window's flags as well.
    EXPECT_EQ(queries, 1);
    EXPECT_FALSE(form.Widget()->windowFlags() & Qt::WindowCloseButtonHint);
}

TEST(FormTest, ShowModalRunsUntilModalResultAndGivesItBack) {
    TProbeForm form(nullptr);
    auto* ok = new TButton(&form);
    ok->SetParent(&form);
    ok->SetModalResult(mrOk);
    // The answer has to be arranged before ShowModal, which does not return until the form has a
    // modal result. The callback runs inside the nested loop, so it sees the form in its modal
    // state.
    guitest::AnswerNextModal([&](TCustomForm* modal) {
        EXPECT_EQ(modal, &form);
        EXPECT_TRUE(form.Visible());
        EXPECT_TRUE(form.FormState().Contains(fsModal));
        EXPECT_EQ(form.Widget()->windowModality(), Qt::ApplicationModal);
        ok->Click();
    });
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_FALSE(form.Visible());
    EXPECT_FALSE(form.FormState().Contains(fsModal));
    // The form loses activation before it is hidden, and each hook runs once.
    EXPECT_EQ(form.Events, (std::vector<std::string>{"show", "activate", "deactivate", "hide"}));
}

TEST(FormTest, ARefusedCloseQueryKeepsTheModalLoopGoing) {
    TProbeForm form(nullptr);
    int asked = 0;
    // The first query counts to 1 and refuses, the second counts to 2 and agrees. Were the refused
    // mrYes kept, ShowModal would return it instead of mrNo.
    form.OnCloseQuery = [&](TObject*, bool& CanClose) { CanClose = ++asked > 1; };
    guitest::AnswerNextModal([&](TCustomForm*) {
        form.SetModalResult(mrYes);
        // The loop goes on after the refusal and stops at the second result.
        QTimer::singleShot(0, [&] { form.SetModalResult(mrNo); });
    });
    EXPECT_EQ(form.ShowModal(), mrNo);
    EXPECT_EQ(asked, 2);
}

TEST(FormTest, TimersKeepTickingInsideTheModalLoop) {
    guitest::ScopedManualClock clock;
    TProbeForm form(nullptr);
    TTimer timer(nullptr);
    timer.SetInterval(100);
    int ticks = 0;
    timer.OnTimer = [&](TObject*) {
        if (++ticks == 3)
            form.SetModalResult(mrAbort);
    };
    // The clock is advanced from within the modal loop. Ticks come at 100, 200 and 300, and the
    // third sets the result that ends the loop.
    guitest::AnswerNextModal([&](TCustomForm*) { clock.Clock.Advance(300); });
    EXPECT_EQ(form.ShowModal(), mrAbort);
    EXPECT_EQ(ticks, 3);
}

TEST(FormTest, ShowModalOfAVisibleFormRaises) {
    TProbeForm form(nullptr);
    form.Show();
    // No answer is arranged because the call must raise before it enters a loop; otherwise the
    // test would wait there.
    EXPECT_THROW(form.ShowModal(), EInvalidOperation);
}

TEST(FormTest, CloseOfAModalFormGivesCancel) {
    TProbeForm form(nullptr);
    // Close on a modal form ends the loop with mrCancel as its result, so the caller of ShowModal
    // still gets an answer.
    guitest::AnswerNextModal([&](TCustomForm*) { form.Close(); });
    EXPECT_EQ(form.ShowModal(), mrCancel);
}

TEST(FormTest, ActivationMovesBetweenFormsWithTheirEvents) {
    TProbeForm first(nullptr), second(nullptr);
    first.SetBounds(0, 0, 200, 200);
    second.SetBounds(300, 0, 200, 200);
    guitest::ShowAndActivate(&first);
    EXPECT_EQ(Screen->ActiveForm(), &first);
    guitest::ShowAndActivate(&second);
    EXPECT_EQ(Screen->ActiveForm(), &second);
    EXPECT_TRUE(second.Active());
    EXPECT_FALSE(first.Active());
    // Losing activation to another form does not hide the first one, so its list ends with the
    // deactivation.
    EXPECT_EQ(first.Events, (std::vector<std::string>{"show", "activate", "deactivate"}));
    EXPECT_EQ(second.Events, (std::vector<std::string>{"show", "activate"}));
    EXPECT_EQ(win::GetActiveWindow(), second.Handle());
}

TEST(FormTest, StayOnTopOpacityAndOwnerReachTheWindow) {
    TProbeForm owner(nullptr), form(nullptr);
    form.SetFormStyle(fsStayOnTop);
    form.SetAlphaBlend(true);
    form.SetAlphaBlendValue(128);
    form.SetPopupParent(&owner);
    // The properties are set before the window exists, so creating it has to apply them all at
    // once.
    form.HandleNeeded();
    EXPECT_TRUE(form.Widget()->windowFlags() & Qt::WindowStaysOnTopHint);
    // An alpha of 128 out of 255 is about 0.502; the tolerance leaves room for rounding in the
    // window's opacity.
    EXPECT_NEAR(form.Widget()->windowOpacity(), 128 / 255.0, 0.01);
    // A widget has no QWindow until its native window is created, so this is checked before the
    // pointer is used.
    ASSERT_TRUE(form.Widget()->windowHandle());
    EXPECT_EQ(form.Widget()->windowHandle()->transientParent(), owner.Widget()->windowHandle());
}

TEST(FormTest, ReleaseFreesTheFormAfterTheCurrentMessage) {
    auto* form = new TProbeForm(nullptr);
    bool freed = false;
    struct Watch : TComponent {
        bool* Flag;
        Watch(bool* f) : TComponent(nullptr), Flag(f) {}
        void Notification(TComponent*, TOperation Operation) override {
            if (Operation == opRemove)
                *Flag = true;
        }
    } watch(&freed);
    // Here the watch is registered with the form itself, so the flag is set when the form is
    // destroyed.
    form->FreeNotification(&watch);
    form->Release();
    // Release only queues the free. A handler of the form can call it and go on using the form
    // until the current message is done.
    EXPECT_FALSE(freed);
    guitest::ProcessEvents();
    EXPECT_TRUE(freed);
}

TEST(FormTest, BorderlessAndDialogFramesMapToQtWindowKinds) {
    TProbeForm none(nullptr), dialog(nullptr);
    none.SetBorderStyle(bsNone);
    dialog.SetBorderStyle(bsDialog);
    none.HandleNeeded();
    dialog.HandleNeeded();
    EXPECT_TRUE(none.Widget()->windowFlags() & Qt::FramelessWindowHint);
    // The window type shares its bits with other types, so it is masked out and compared whole;
    // testing for a single bit could match another kind of window.
    EXPECT_EQ(dialog.Widget()->windowFlags() & Qt::WindowType_Mask, Qt::Dialog);
    EXPECT_FALSE(dialog.Widget()->windowFlags() & Qt::WindowMinimizeButtonHint);
}

} // namespace

namespace {

TEST(FormTest, OnPaintDrawsOnTheFormsCanvas) {
    TProbeForm form(nullptr);
    form.SetBorderStyle(bsNone);
    form.SetBounds(0, 0, 60, 40);
    // The handler fills x and y from 10 up to but not including 20. The pixel at 15, 15 is
    // therefore blue, and the one at 5, 5 keeps the form's default background.
    form.OnPaint = [&](TObject*) {
        form.Canvas()->Brush()->SetColor(clBlue);
        form.Canvas()->FillRect(Rect(10, 10, 20, 20));
    };
    guitest::ShowAndActivate(&form);
    QImage image = form.Widget()->grab().toImage();
    EXPECT_EQ(image.pixel(15, 15) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(image.pixel(5, 5) & 0xFFFFFF, 0xF0F0F0u);
}

TEST(FormTest, ConstraintsBoundTheWindowManagersSizing) {
    TProbeForm form(nullptr);
    form.SetBounds(0, 0, 300, 200);
    form.HandleNeeded();
    // The window already exists, so each change must reach it at once. Constraints count the outer
    // size and Qt's limits the inner one: 300 - 16 = 284 wide and 200 - 38 = 162 high. The maximum
    // width is not set and stays unlimited.
    form.Constraints()->SetMinWidth(300);
    form.Constraints()->SetMinHeight(200);
    form.Constraints()->SetMaxHeight(200);
    EXPECT_EQ(form.Widget()->minimumSize(), QSize(300 - 16, 200 - 38));
    EXPECT_EQ(form.Widget()->maximumHeight(), 200 - 38);
    EXPECT_EQ(form.Widget()->maximumWidth(), QWIDGETSIZE_MAX);
}

TEST(FormTest, AMoveOfTheWindowAsksWmMovingWhichMayPutItBack) {
    class TKeptForm : public TProbeForm {
    public:
        using TProbeForm::TProbeForm;
        void Dispatch(TMessage& Message) override {
            if (Message.Msg == win::WM_MOVING) {
                // WM_MOVING carries the address of the proposed outer rectangle, and what the
                // handler writes there is where the window goes.
                auto* r = reinterpret_cast<win::RECT*>(Message.LParam);
                if (r->Left < 0) {
                    // Right is shifted before Left is cleared, as it needs the old value: from -50
                    // and 150 the rectangle becomes 0 and 200, and the width stays 200.
                    r->Right -= r->Left;
                    r->Left = 0;
                }
            }
            TProbeForm::Dispatch(Message);
        }
    } form(nullptr);
    // With a designed position the form appears at the bounds set next instead of where the window
    // system would put it.
    form.SetPosition(poDesigned);
    form.SetBounds(100, 100, 200, 100);
    guitest::ShowAndActivate(&form);
    // The widget is moved by its inner corner, so the frame's 8 and 30 are added to the outer
    // position of -50, 120 that is meant.
    form.Widget()->move(-50 + 8, 120 + 30);
    guitest::ProcessEvents();
    EXPECT_EQ(form.Left(), 0);
    EXPECT_EQ(form.Top(), 120);
}

TEST(FormTest, ATextSetByTheProgramPassesWmSetText) {
    class TTitled : public TProbeForm {
    public:
        using TProbeForm::TProbeForm;
        std::vector<std::string> Texts;
        void Dispatch(TMessage& Message) override {
            // The inherited dispatch goes first because it stores the text; Caption() read before
            // it would still give the old one.
            TProbeForm::Dispatch(Message);
            if (Message.Msg == win::WM_SETTEXT)
                Texts.push_back(Caption());
        }
    } form(nullptr);
    form.SetCaption("Neu");
    EXPECT_EQ(form.Texts, (std::vector<std::string>{"Neu"}));
}

TEST(ScreenshotTest, TheActiveFormIsSavedAndTheApplicationEnds) {
    guitest::ScopedManualClock clock;
    TApplication* shared = Application;
    auto own = std::make_unique<TApplication>(nullptr);
    // The screenshot ends the application it is scheduled on, so the shared one is kept out of it.
    Application = own.get();
    TProbeForm form(nullptr);
    form.SetBorderStyle(bsNone);
    form.SetBounds(0, 0, 40, 30);
    form.SetColor(clRed);
    QString file = QDir::temp().filePath("kx-screenshot-test.png");
    // A file left by an earlier run would pass for an early screenshot, so it is removed first.
    QFile::remove(file);
    Application->ScheduleScreenshot(file.toStdString(), 500);
    guitest::ShowAndActivate(&form);
    clock.Clock.Advance(499);
    EXPECT_FALSE(QFile::exists(file));
    clock.Clock.Advance(1);
    EXPECT_TRUE(Application->Terminated());
    // Put back before the ASSERT, which leaves the test when it fails and would otherwise leave
    // the global pointing at a destroyed application.
    Application = shared;
    QImage image(file);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(40, 30));
    EXPECT_EQ(image.pixel(20, 15) & 0xFFFFFF, 0xFF0000u);
    QFile::remove(file);
}

} // namespace

namespace {

TEST(FormTest, ADefaultPositionIsLeftToTheWindowSystemAndReadBack) {
    TProbeForm form(nullptr);
    EXPECT_EQ(form.Position(), poDefaultPosOnly);
    // With the default position only the size of these bounds holds. Left and Top are later read
    // back from where the window landed, less the frame's 8 and 30.
    form.SetBounds(500, 400, 200, 100);
    guitest::ShowAndActivate(&form);
    QRect g = form.Widget()->geometry();
    EXPECT_EQ(form.Left(), g.left() - 8);
    EXPECT_EQ(form.Top(), g.top() - 30);
    EXPECT_EQ(form.Width(), 200);
    // Once shown, the program places the form.
    form.SetBounds(300, 200, 200, 100);
    EXPECT_EQ(form.Widget()->geometry().topLeft(), QPoint(308, 230));
}

} // namespace

namespace {

// Counts the theme changes that reach it.
class TThemeForm : public vcl::TForm {
public:
    using vcl::TForm::TForm;
    void Dispatch(vcl::TMessage& Message) override {
        if (Message.Msg == win::WM_THEMECHANGED)
            ++ThemeChanges;
        vcl::TForm::Dispatch(Message);
    }
    int ThemeChanges = 0;
};

TEST(FormTest, AChangedLookReachesEveryFormAsAThemeChange) {
    const bool before = win::VisualStylesEnabled();
    TThemeForm shown(nullptr);
    TThemeForm hidden(nullptr);
    shown.Show();
    vcl::SetVisualStyles(!before);
    EXPECT_EQ(win::VisualStylesEnabled(), !before);
    EXPECT_EQ(shown.ThemeChanges, 1);
    // The form that was never shown is told as well, so it does not appear with the old look
    // later.
    EXPECT_EQ(hidden.ThemeChanges, 1);
    // Setting what is set already tells nobody.
    vcl::SetVisualStyles(!before);
    EXPECT_EQ(shown.ThemeChanges, 1);
    // Unlike SetVisualStyles, this tells the forms without any change of setting, so the count
    // rises to 2.
    vcl::NotifyThemeChanged();
    EXPECT_EQ(hidden.ThemeChanges, 2);
    // The setting is shared by the whole process, so it is put back for the tests that follow. The
    // forms still exist and are told once more, after the last count was checked.
    vcl::SetVisualStyles(before);
    win::ResetVisualStyles();
    shown.Hide();
}

} // namespace
