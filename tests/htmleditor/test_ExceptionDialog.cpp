// The report dialog on real forms offscreen: the exception of a real click without the
// silent mode, the details built after the first paint and shown on demand, a second
// exception meanwhile, Ctrl+C, saving through the scripted save dialog with the folder
// kept in the registry, and a worker's exception on the user-interface thread.
#include "htmleditor/ExceptDlg.h"

#include "Runtime/kxException.h"
#include "Runtime/kxFileCtrl.h"
#include "Runtime/kxRegistry.h"
#include "controls/kxButtons.h"
#include "controls/kxExtCtrls.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/Kernel.h"
#include "platform/win/Registry.h"
#include "platform/win/User.h"
#include "tests/fixtures/gui/GuiHarness.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QFileDialog>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace vcl;

namespace {

// Must not be inlined: the tests look for this function's name in the first line below the stack
// heading, and without a frame of its own it would not appear there.
__attribute__((noinline)) void thrower_for_dialog(const std::string& Message) {
    throw EkxRegistryError(Message);
}

// Lets the exception escape from Execute, so that it is the thread class and not the test that has
// to pass it on.
class TFailingWorker : public TThread {
protected:
    void Execute() override { thrower_for_dialog("Im Hintergrund gescheitert"); }
};

bool contains(const std::string& Text, const std::string& Part) {
    return Text.find(Part) != std::string::npos;
}

// Binary, so that the line ends in a saved file can be compared with the report unchanged. A file
// that was not written reads as empty and so differs from the report.
std::string readFile(const std::string& Name) {
    std::ifstream in(Name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The dialog is modal, so the click that raises the exception does not return until the dialog is
// closed. Each test therefore queues its answer first, then clicks, and checks the collected
// values afterwards.
class ExceptionDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = (fs::path(std::getenv("HOME")) / ("exceptdlg-" + std::to_string(getpid()))).string();
        fs::remove_all(root);
        fs::create_directories(root);
        // Only the path is set; the folder is not created, because the save tests check that
        // saving makes it.
        logs = root + "/logs";
        SetApplicationLogPath(logs);
        // A folder stored by an earlier run would change where the save dialog starts.
        win::RegDeleteKeyA(win::HKEY_CURRENT_USER, ExceptionDialogRegKey);
        // The fixed time also decides the proposed file name: 14:35:12 on this day becomes "ERR
        // 2013-11-20 143512.log".
        SetNowSource([] { return EncodeDate(2013, 11, 20) + EncodeTime(14, 35, 12, 0); });
        InitializeHandler();
        TkxExceptionHandler::Silent = false;
        TkxExceptionHandler::BuildDate = EncodeDate(2013, 11, 20) + EncodeTime(16, 10, 7, 0);
        // The list of recorded boxes is shared by all tests, and several of them expect it to be
        // empty or to hold exactly one.
        guitest::MessageBoxes().clear();

        Host = std::make_unique<TForm>(nullptr);
        Host->SetName("HostForm");
        Host->SetBounds(100, 100, 300, 200);
        Button = new TButton(Host.get());
        Button->SetName("btnRun");
        Button->SetParent(Host.get());
        Button->SetBounds(10, 10, 75, 25);
        // The form has to be active for the clicked button to become the active control, which the
        // report lists together with its parents.
        guitest::ShowAndActivate(Host.get());
    }
    void TearDown() override {
        // Frees the button too, since the form owns it; the Button pointer is not valid after
        // this.
        Host.reset();
        UnInitializeHandler();
        TkxExceptionHandler::BuildDate = 0;
        SetDialogResponder(nullptr);
        SetNowSource(nullptr);
        SetApplicationLogPath("");
        win::RegDeleteKeyA(win::HKEY_CURRENT_USER, ExceptionDialogRegKey);
        fs::remove_all(root);
    }

    // A real click on the host's button, whose handler fails with Failure.
    void ClickFailing(std::function<void()> Failure) {
        Button->OnClick = [Failure](TObject*) { Failure(); };
        guitest::MouseClick(Button, 5, 5);
    }
    // The details are built only while events are processed, so this pumps them for at most 200
    // rounds. A failed ASSERT leaves just this function; the caller carries on.
    static void WaitForDetails(TExceptionDialog* Dialog) {
        for (int i = 0; i < 200 && !Dialog->DetailsBuilt(); ++i)
            guitest::ProcessEvents(1);
        ASSERT_TRUE(Dialog->DetailsBuilt());
    }
    // The next dialog: waits for its details, runs the check, then closes it with OK.
    static void AnswerDialog(std::function<void(TExceptionDialog*)> Check, bool Close = true) {
        guitest::AnswerNextModal([Check, Close](TCustomForm* Form) {
            auto* dialog = dynamic_cast<TExceptionDialog*>(Form);
            ASSERT_NE(dialog, nullptr) << Form->ClassName();
            WaitForDetails(dialog);
            Check(dialog);
            if (Close)
                guitest::MouseClick(dialog->btnOk, 5, 5);
        });
    }
    // Returns an empty text as long as no folder has been stored, which is how the cancelled save
    // is recognised.
    static std::string SavedPath() {
        return RegReadString(win::HKEY_CURRENT_USER, ExceptionDialogRegKey, "SavePath", "");
    }

    std::string root, logs;
    std::unique_ptr<TForm> Host;
    TButton* Button = nullptr;
};

// Everything is copied into locals while the dialog is open and compared after it has closed. A
// failing ASSERT inside the answer would return before the click on OK.
TEST_F(ExceptionDialogTest, AClickFailingOpensTheDialogWithTheDetailsHiddenUntilBuilt) {
    guitest::ScopedSoundRecorder sounds;
    bool unusableAtFirst = false;
    std::string caption, detailsCaption, label;
    int32_t clientHeight = 0, height = 0, minHeight = 0, maxHeight = 0, collapsed = 0;
    bool detailsVisible = true, shapeVisible = true, memoEnabled = true, usable = false;
    std::vector<std::string> lines;
    TModalResult result = mrNone;
    guitest::AnswerNextModal([&](TCustomForm* Form) {
        auto* dialog = dynamic_cast<TExceptionDialog*>(Form);
        ASSERT_NE(dialog, nullptr);
        // Has to be read before any events are processed, since the wait below is what lets the
        // details get built.
        unusableAtFirst = !dialog->DetailsBuilt() && !dialog->btnSave->Enabled() && !dialog->btnDetails->Enabled();
        WaitForDetails(dialog);
        usable = dialog->btnOk->Enabled() && dialog->btnSave->Enabled() && dialog->btnDetails->Enabled();
        caption = dialog->Caption();
        detailsCaption = dialog->btnDetails->Caption();
        label = dialog->TextLabel->Text();
        clientHeight = dialog->ClientHeight();
        height = dialog->Height();
        collapsed = dialog->CollapsedHeight;
        minHeight = dialog->Constraints()->MinHeight();
        maxHeight = dialog->Constraints()->MaxHeight();
        detailsVisible = dialog->DetailsVisible();
        shapeVisible = dialog->shpDetails->Visible();
        memoEnabled = dialog->memDetails->Enabled();
        lines = guitest::MemoLines(dialog->memDetails);
        guitest::MouseClick(dialog->btnOk, 5, 5);
        // Read directly after the click, inside the answer, where the dialog still exists.
        result = dialog->ModalResult();
    });
    ClickFailing([] { thrower_for_dialog("Schlüssel nicht gefunden"); });

    EXPECT_TRUE(unusableAtFirst);
    EXPECT_TRUE(usable);
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(caption, Application->Title() + " - Anwendungsfehler");
    EXPECT_EQ(detailsCaption, "&Details >>");
    EXPECT_EQ(label, "Schlüssel nicht gefunden.");
    // Collapsed below the buttons, the height held there.
    EXPECT_FALSE(detailsVisible);
    EXPECT_FALSE(shapeVisible);
    EXPECT_FALSE(memoEnabled);
    EXPECT_EQ(clientHeight, 60 + 25 + 5);
    // Minimum and maximum both equal the current height, so the collapsed dialog cannot be made
    // taller or lower by dragging.
    EXPECT_EQ(collapsed, height);
    EXPECT_EQ(minHeight, height);
    EXPECT_EQ(maxHeight, height);

    // The whole report, even while hidden: header, stack, system, modules, controls.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], Application->Title() + " vom 20.11.2013 16:10");
    EXPECT_EQ(lines[1], std::string(100, '-'));
    const size_t stack = guitest::LineStartingWith(lines, "Stackliste, erzeugt am ");
    const size_t system = guitest::LineStartingWith(lines, "System:     ");
    const size_t modules = guitest::LineStartingWith(lines, "Liste geladener Module:");
    const size_t controls = guitest::LineStartingWith(lines, "Hierarchie aktiver Controls:");
    ASSERT_NE(stack, std::string::npos);
    EXPECT_LT(stack, system);
    EXPECT_LT(system, modules);
    EXPECT_LT(modules, controls);
    ASSERT_LT(controls + 2, lines.size());
    // The first stack line is the function that threw, not the handler or the dialog code that ran
    // after it.
    EXPECT_TRUE(contains(lines[stack + 1], "thrower_for_dialog")) << lines[stack + 1];
    // Starts with the control that had the focus and goes outwards, ending with the form.
    EXPECT_EQ(lines[controls + 1], "TButton \"btnRun\"");
    EXPECT_EQ(lines[controls + 2], "TForm \"HostForm\"");

    EXPECT_TRUE(guitest::MessageBoxes().empty());
    ASSERT_FALSE(sounds.Sink.Entries.empty());
    EXPECT_TRUE(sounds.Sink.Entries.front().IsBeep);
    // The error sound comes first, before any other sound the dialog may cause.
    EXPECT_EQ(sounds.Sink.Entries.front().Type, win::MB_ICONERROR);
}

TEST_F(ExceptionDialogTest, DetailsOpenToTheRememberedHeightAndCloseToTheCollapsedOne) {
    // One snapshot for each click on the details button: opened, closed after a resize, and opened
    // again.
    struct Step {
        bool Visible;
        int32_t ClientHeight, Height, MemoHeight, ShapeHeight, MinHeight, MaxHeight;
        std::string Caption;
    };
    std::vector<Step> steps;
    int32_t collapsed = 0;
    const auto record = [&steps](TExceptionDialog* d) {
        steps.push_back({d->DetailsVisible(), d->ClientHeight(), d->Height(), d->memDetails->Height(),
                         d->shpDetails->Height(), d->Constraints()->MinHeight(), d->Constraints()->MaxHeight(),
                         d->btnDetails->Caption()});
    };
    // Acts in two places: the answer returns after the first snapshot, and AnswerDialog gets
    // false, so it does not click OK. With only one step recorded, the test must be skipped before
    // the step count is checked.
    const bool picture = qEnvironmentVariableIsSet("KX_SCREENSHOT");
    AnswerDialog(
        [&](TExceptionDialog* d) {
            // Taken before the first click, so the later heights are compared with the state the
            // dialog opened in.
            collapsed = d->CollapsedHeight;
            guitest::MouseClick(d->btnDetails, 5, 5);
            record(d);
            // Under tools/screenshot the dialog stays open with its details until the
            // picture is taken.
            if (picture)
                return;
            d->SetClientHeight(300); // the user makes it taller
            guitest::MouseClick(d->btnDetails, 5, 5);
            record(d);
            guitest::MouseClick(d->btnDetails, 5, 5);
            record(d);
        },
        !picture);
    ClickFailing([] { thrower_for_dialog("Der Server antwortet nicht"); });
    if (picture)
        GTEST_SKIP() << "the picture for tools/screenshot is taken";

    ASSERT_EQ(steps.size(), 3u);
    const int32_t screen = Screen->Height();
    EXPECT_TRUE(steps[0].Visible);
    EXPECT_EQ(steps[0].Caption, "<< &Details");
    EXPECT_EQ(steps[0].ClientHeight, 255);
    // The memo takes all of the height except a fixed 98: 157 of 255 here, and 202 of 300 after
    // the resize. The shape stays two taller than the memo.
    EXPECT_EQ(steps[0].MemoHeight, 255 - 93 - 5);
    EXPECT_EQ(steps[0].ShapeHeight, 255 - 93 - 5 + 2);
    // Opened, the height may vary between 100 above the collapsed height and the height of the
    // screen, unlike the single fixed value while closed.
    EXPECT_EQ(steps[0].MinHeight, collapsed + 100);
    EXPECT_EQ(steps[0].MaxHeight, screen);

    EXPECT_FALSE(steps[1].Visible);
    EXPECT_EQ(steps[1].Caption, "&Details >>");
    EXPECT_EQ(steps[1].Height, collapsed);
    EXPECT_EQ(steps[1].MinHeight, collapsed);
    EXPECT_EQ(steps[1].MaxHeight, collapsed);

    EXPECT_TRUE(steps[2].Visible);
    // Closing keeps the height the user chose, so opening again returns to 300 and not to the
    // first 255.
    EXPECT_EQ(steps[2].ClientHeight, 300);
    EXPECT_EQ(steps[2].MemoHeight, 300 - 93 - 5);
}

TEST_F(ExceptionDialogTest, AnExceptionWhileTheDialogIsOpenGetsThePlainBox) {
    int dialogs = 0;
    AnswerDialog([&](TExceptionDialog*) {
        ++dialogs;
        // Raised from inside the answer, so the first dialog is still open. No second answer is
        // queued: the exception has to end in a message box and must not open another dialog.
        try {
            throw EkxException("Zweiter Fehler");
        } catch (...) {
            Application->HandleException(nullptr);
        }
    });
    ClickFailing([] { thrower_for_dialog("Erster Fehler"); });
    EXPECT_EQ(dialogs, 1);
    ASSERT_EQ(guitest::MessageBoxes().size(), 1u);
    EXPECT_EQ(guitest::MessageBoxes()[0].Text, "Zweiter Fehler.");

    // The guard is down again: the next exception gets its dialog.
    AnswerDialog([&](TExceptionDialog*) { ++dialogs; });
    ClickFailing([] { thrower_for_dialog("Dritter Fehler"); });
    EXPECT_EQ(dialogs, 2);
    // Still the one box from before, so the third exception went to the dialog alone.
    EXPECT_EQ(guitest::MessageBoxes().size(), 1u);
}

TEST_F(ExceptionDialogTest, AControlFreedBeforeTheDetailsAreBuiltIsLeftOut) {
    std::vector<std::string> lines;
    guitest::AnswerNextModal([&](TCustomForm* Form) {
        auto* dialog = dynamic_cast<TExceptionDialog*>(Form);
        ASSERT_NE(dialog, nullptr);
        // The test means something only if the button goes before the report is built; otherwise
        // the report would already list it.
        ASSERT_FALSE(dialog->DetailsBuilt());
        EXPECT_EQ(dialog->ReportedControl(), Button);
        delete Button;
        // Cleared at once because the fixture's pointer would dangle; the form no longer frees a
        // button that is already gone.
        Button = nullptr;
        EXPECT_EQ(dialog->ReportedControl(), nullptr);
        WaitForDetails(dialog);
        lines = guitest::MemoLines(dialog->memDetails);
        guitest::MouseClick(dialog->btnOk, 5, 5);
    });
    ClickFailing([] { thrower_for_dialog("weg"); });
    EXPECT_NE(guitest::LineStartingWith(lines, "Liste geladener Module:"), std::string::npos);
    // The whole section is missing, heading included; the form is not listed in place of its
    // button.
    EXPECT_EQ(guitest::LineStartingWith(lines, "Hierarchie aktiver Controls:"), std::string::npos);
}

TEST_F(ExceptionDialogTest, CtrlCCopiesTheMessageAndTheReport) {
    guitest::ScopedSoundRecorder sounds;
    std::string report, copied, details;
    AnswerDialog([&](TExceptionDialog* d) {
        // With the label focused and its whole text selected, an ordinary copy would put only the
        // message on the clipboard. The dialog has to catch the key first.
        d->TextLabel->SetFocus();
        d->TextLabel->SelectAll();
        guitest::KeyClick(Qt::Key_C, Qt::ControlModifier);
        report = d->ReportText();
        details = d->memDetails->Text();
        copied = Clipboard()->AsText();
    });
    ClickFailing([] { thrower_for_dialog("kopieren"); });
    EXPECT_EQ(copied, report) << "the report, not the label's selection";
    // The copied text is the message, a blank line and then the content of the details memo,
    // although the details are still collapsed.
    EXPECT_EQ(report, "kopieren.\r\n\r\n" + details);
    ASSERT_FALSE(sounds.Sink.Entries.empty());
    EXPECT_TRUE(sounds.Sink.Entries.back().IsBeep);
    // Compares the last sound, because the error beep from opening the dialog comes before it.
    EXPECT_EQ(sounds.Sink.Entries.back().Type, win::MB_OK);
}

TEST_F(ExceptionDialogTest, SaveWritesTheReportAndKeepsItsFolderForTheNextSave) {
    const std::string chosen = root + "/berichte";
    fs::create_directories(chosen);
    std::vector<std::string> folders, proposed;
    // Installs a responder for the next save dialog. File is captured by value, as it is a
    // parameter that ends with this call, while the two lists are shared by all three saves.
    const auto answer = [&](const std::string& File) {
        SetDialogResponder([&, File](QDialog* d) {
            auto* files = qobject_cast<QFileDialog*>(d);
            ASSERT_NE(files, nullptr);
            EXPECT_EQ(files->acceptMode(), QFileDialog::AcceptSave);
            // Folder and proposed name are read before selectFile replaces them, so they show what
            // the dialog offered by itself.
            folders.push_back(files->directory().absolutePath().toStdString());
            proposed.push_back(files->selectedFiles().value(0).toStdString());
            files->selectFile(QString::fromStdString(File));
            d->accept();
        });
    };
    std::string report;
    // The save dialog opens and is answered within the click on Save. AnswerDialog then closes the
    // report dialog with OK, so one failing click covers the whole save.
    const auto save = [&](TExceptionDialog* d) {
        report = d->ReportText();
        guitest::MouseClick(d->btnSave, 5, 5);
    };

    // No folder stored yet: the log folder, made for it.
    answer(chosen + "/erster.log");
    AnswerDialog(save);
    ClickFailing([] { thrower_for_dialog("speichern"); });
    EXPECT_EQ(readFile(chosen + "/erster.log"), report);
    // What is stored is the folder of the file that was chosen, not the one the dialog proposed.
    EXPECT_EQ(SavedPath(), chosen);

    // The stored folder is where the next save starts.
    answer(chosen + "/zweiter.log");
    AnswerDialog(save);
    ClickFailing([] { thrower_for_dialog("noch einmal"); });
    EXPECT_EQ(readFile(chosen + "/zweiter.log"), report);

    // A stored folder that is gone gives way to the log folder again.
    RegWriteString(win::HKEY_CURRENT_USER, ExceptionDialogRegKey, "SavePath", root + "/geloescht");
    answer(chosen + "/dritter.log");
    AnswerDialog(save);
    ClickFailing([] { thrower_for_dialog("ohne Ordner"); });

    ASSERT_EQ(folders.size(), 3u);
    EXPECT_EQ(folders[0], logs);
    EXPECT_TRUE(fs::is_directory(logs));
    EXPECT_EQ(folders[1], chosen);
    EXPECT_EQ(folders[2], logs);
    // All three saves run under the same fixed clock, so the proposed names differ only in their
    // folder.
    EXPECT_EQ(proposed[0], logs + "/ERR 2013-11-20 143512.log");
    EXPECT_EQ(proposed[1], chosen + "/ERR 2013-11-20 143512.log");
    // rfind with position 0 tests for a prefix: the report must begin with the message and a blank
    // line, followed by the header.
    EXPECT_TRUE(report.rfind("ohne Ordner.\r\n\r\n" + Application->Title() + " vom ", 0) == 0) << report;
}

TEST_F(ExceptionDialogTest, ACancelledSaveWritesNothing) {
    SetDialogResponder([](QDialog* d) { d->reject(); });
    AnswerDialog([](TExceptionDialog* d) { guitest::MouseClick(d->btnSave, 5, 5); });
    ClickFailing([] { thrower_for_dialog("abgebrochen"); });
    EXPECT_EQ(SavedPath(), "");
    // is_empty throws for a path that does not exist, so this also shows that the log folder is
    // made before the save dialog is answered.
    EXPECT_TRUE(fs::is_empty(logs));
}

// One short line and seven lines of text, each in a dialog of its own; the list keeps the order,
// so the first must have no bar and the second a vertical one.
TEST_F(ExceptionDialogTest, OnlyAMessageTallerThanTheLabelGetsItsScrollBar) {
    std::vector<TScrollStyle> bars;
    const auto record = [&](TExceptionDialog* d) { bars.push_back(d->TextLabel->ScrollBars()); };
    AnswerDialog(record);
    ClickFailing([] { thrower_for_dialog("kurz"); });
    AnswerDialog(record);
    ClickFailing([] { thrower_for_dialog("Zeile 1\nZeile 2\nZeile 3\nZeile 4\nZeile 5\nZeile 6\nZeile 7"); });
    EXPECT_EQ(bars, (std::vector<TScrollStyle>{ssNone, ssVertical}));
}

// No click is needed here: the exception comes from the worker, and the queued answer runs while
// this thread waits for it.
TEST_F(ExceptionDialogTest, AWorkersExceptionReachesTheDialogOnTheUserInterfaceThread) {
    uint32_t shownOn = 0;
    bool inMainThread = false;
    std::vector<std::string> lines;
    std::string label;
    AnswerDialog([&](TExceptionDialog* d) {
        shownOn = win::GetCurrentThreadId();
        inMainThread = d->InMainThread;
        label = d->TextLabel->Text();
        lines = guitest::MemoLines(d->memDetails);
    });
    TFailingWorker worker;
    worker.Start();
    worker.WaitFor(); // the hand-over runs on this thread while it waits
    EXPECT_EQ(shownOn, win::MainThreadId());
    EXPECT_TRUE(inMainThread);
    EXPECT_EQ(label, "Im Hintergrund gescheitert.");
    const size_t stack = guitest::LineStartingWith(lines, "Stackliste, erzeugt am ");
    ASSERT_NE(stack, std::string::npos);
    // The stack is that of the worker at the throw, although the dialog is built and shown on
    // another thread.
    EXPECT_TRUE(contains(lines[stack + 1], "thrower_for_dialog")) << lines[stack + 1];
    EXPECT_TRUE(guitest::MessageBoxes().empty());
}

// Same exception class as in the test before; being on the ignore list is the only difference, and
// it turns the dialog into a plain message box.
TEST_F(ExceptionDialogTest, AWorkersExceptionOfAnIgnoredClassGetsThePlainBox) {
    jcl::AddIgnoredException("EkxRegistryError");
    TFailingWorker worker;
    worker.Start();
    worker.WaitFor();
    // The list outlives the test, so the entry is removed before the first ASSERT, which could
    // return early and leave it in place for the tests that expect a dialog.
    jcl::RemoveIgnoredException("EkxRegistryError");
    ASSERT_EQ(guitest::MessageBoxes().size(), 1u);
    EXPECT_EQ(guitest::MessageBoxes()[0].Text, "Im Hintergrund gescheitert.");
    EXPECT_EQ(guitest::PendingAnswers(), 0u);
}

} // namespace
