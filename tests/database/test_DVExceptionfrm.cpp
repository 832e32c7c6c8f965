// The report dialog on real forms: the exception of a real click, the details after the
// first paint, re-entry and the plain box, the silent abort, OK and the log, Ctrl+C, save,
// a worker's exception on the user-interface thread and the mail through a fake xdg-email.
#include "DatabaseFixture.h"

#include "Runtime/kxException.h"
#include "Runtime/kxFileCtrl.h"
#include "controls/kxButtons.h"
#include "database/DVExceptionfrm.h"
#include "database/diagnosysobj.h"
#include "database/prgdataobj.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/Kernel.h"
#include "platform/win/User.h"
#include "tests/fixtures/gui/GuiHarness.h"

#include <QDialog>
#include <QFileDialog>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>

using namespace vcl;

namespace {

// Kept out of line so that it has a stack frame of its own. The tests look for its name in the
// first line of the stack list, and an inlined throw would show the caller instead.
__attribute__((noinline)) void thrower_for_test(const std::string& Message) {
    throw EkxRegistryError(Message);
}

class TReportWorker : public TThread {
protected:
    // The exception leaves Execute uncaught, so it is up to the thread class to hand it over for
    // reporting.
    void Execute() override { thrower_for_test("Im Hintergrund gescheitert"); }
};

class ReportDialogTest : public SuiteFolders {
protected:
    std::string logs;

    // The base comes first because it supplies root. The log folder and the clock are set before
    // the handlers are installed, so that entries go to the test's folder and carry the fixed time
    // 15.03.2024 10:20:30, which the saved report is checked against.
    void SetUp() override {
        SuiteFolders::SetUp();
        logs = root + "/logs";
        std::filesystem::create_directories(logs);
        TDiagnosys::SetLogFolder(logs);
        SetNowSource([] { return EncodeDate(2024, 3, 15) + EncodeTime(10, 20, 30, 0); });
        InitializeHandler();
        InitExceptionDialog();
        PrgData(); // the program data a running program has long made (its start may ask)
        // Making the program data may already have shown a box; the tests count from here.
        boxes.clear();

        Host = std::make_unique<TForm>(nullptr);
        // The names of the form and the button appear in the report's list of active controls and
        // are compared there.
        Host->SetName("HostForm");
        Host->SetBounds(100, 100, 300, 200);
        // The form owns the button, so the plain pointer is valid until Host is reset and must not
        // be deleted.
        Button = new TButton(Host.get());
        Button->SetName("btnRun");
        Button->SetParent(Host.get());
        Button->SetBounds(10, 10, 75, 25);
        guitest::ShowAndActivate(Host.get());
    }
    void TearDown() override {
        // The form goes first, while the exception handling is still in place. The log is finished
        // before its folder setting is cleared, and the base, which was set up first, is torn down
        // last.
        Host.reset();
        UnInitializeHandler();
        DGSFinalization();
        TDiagnosys::SetLogFolder("");
        SetNowSource(nullptr);
        SuiteFolders::TearDown();
    }

    // A real click on the host's button, whose handler fails with Failure.
    void ClickFailing(std::function<void()> Failure) {
        // The failure is captured by value because the handler stays on the button after this
        // function has returned.
        Button->OnClick = [Failure](TObject*) { Failure(); };
        // The report is modal and runs inside this click, so its answer has to be registered
        // before ClickFailing is called, and its results can be read right after.
        guitest::MouseClick(Button, 5, 5);
    }
    // The next report: waits for its details, runs the check, then closes it with Close.
    void AnswerReport(std::function<void(TDVException*)> Check,
                      std::function<void(TDVException*)> Close = [](TDVException* r) {
                          guitest::MouseClick(r->OKBtn, 5, 5);
                      }) {
        // This only registers the answer; it runs later, when the dialog is open. Check and Close
        // are therefore copied, as the parameters are gone by then.
        guitest::AnswerNextModal([Check, Close](TCustomForm* Form) {
            auto* report = dynamic_cast<TDVException*>(Form);
            ASSERT_NE(report, nullptr) << Form->ClassName();
            // The details are built after the first paint, so events have to be processed for them
            // to appear. The limit of 200 rounds turns a report that never finishes into a failed
            // test instead of a hang.
            for (int i = 0; i < 200 && !report->DetailsBuilt(); ++i)
                guitest::ProcessEvents(1);
            ASSERT_TRUE(report->DetailsBuilt());
            Check(report);
            Close(report);
        });
    }
    std::string LogText() { return Read(DGS()->LogFileName()); }

    std::unique_ptr<TForm> Host;
    TButton* Button = nullptr;
};

bool contains(const std::string& Text, const std::string& Part) {
    return Text.find(Part) != std::string::npos;
}

TEST_F(ReportDialogTest, TheExceptionOfARealClickIsReportedWithItsSectionsInOrder) {
    bool buttonsDisabledAtFirst = false;
    std::vector<std::string> lines;
    std::string label;
    // Does not use AnswerReport, because that waits for the details first and this test also needs
    // the state before them, when saving and mailing are still disabled.
    guitest::AnswerNextModal([&](TCustomForm* Form) {
        auto* report = dynamic_cast<TDVException*>(Form);
        ASSERT_NE(report, nullptr);
        buttonsDisabledAtFirst = !report->DetailsBuilt() && !report->btnSave->Enabled() && !report->btnEMail->Enabled();
        for (int i = 0; i < 200 && !report->DetailsBuilt(); ++i)
            guitest::ProcessEvents(1);
        EXPECT_TRUE(report->btnSave->Enabled());
        EXPECT_TRUE(report->btnEMail->Enabled());
        EXPECT_EQ(report->Caption(), Application->Title() + " - application error");
        EXPECT_EQ(report->ClientWidth(), 432);
        lines = guitest::MemoLines(report->DetailsMemo);
        label = report->TextLabel->Text();
        guitest::MouseClick(report->OKBtn, 5, 5);
    });
    ClickFailing([] { thrower_for_test("Schlüssel nicht gefunden"); });

    EXPECT_TRUE(buttonsDisabledAtFirst);
    // The dialog puts a full stop after the message; the thrown text has none.
    EXPECT_EQ(label, "Schlüssel nicht gefunden.");
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Exception class: EkxRegistryError");
    EXPECT_EQ(lines[1].rfind("Exception address: ", 0), 0u);
    // The address has a fixed width of 16 characters, whatever its value.
    EXPECT_EQ(lines[1].size(), std::string("Exception address: ").size() + 16);
    EXPECT_EQ(lines[2], std::string(100, '-'));
    // LineStartingWith gives npos for a missing section. As npos is the largest value, a missing
    // one in the middle fails the comparisons below, and the first and the last have checks of
    // their own.
    const size_t stack = guitest::LineStartingWith(lines, "Stack list, generated ");
    const size_t system = guitest::LineStartingWith(lines, "System   : ");
    const size_t modules = guitest::LineStartingWith(lines, "List of loaded modules:");
    const size_t controls = guitest::LineStartingWith(lines, "Active Controls hierarchy:");
    ASSERT_NE(stack, std::string::npos);
    EXPECT_LT(stack, system);
    EXPECT_LT(system, modules);
    EXPECT_LT(modules, controls);
    ASSERT_LT(controls, lines.size());
    // The first frame listed is the function that threw, so the list does not begin with the
    // frames of the exception machinery.
    EXPECT_TRUE(contains(lines[stack + 1], "thrower_for_test")) << lines[stack + 1];
    // The hierarchy runs from the focused control outwards to its form.
    EXPECT_EQ(lines[controls + 1], "TButton \"btnRun\"");
    EXPECT_EQ(lines[controls + 2], "TForm \"HostForm\"");
    EXPECT_TRUE(guitest::MessageBoxes().empty());
}

TEST_F(ReportDialogTest, OkWritesTheQuotedReportIntoTheLogAndTheCloseButtonNothing) {
    AnswerReport([](TDVException*) {}, [](TDVException* r) { r->Close(); });
    ClickFailing([] { thrower_for_test("geschlossen"); });
    // Checked before the second report, since both would write to the same log.
    EXPECT_FALSE(contains(LogText(), "Exception-Dialog"));

    std::string report;
    AnswerReport([&](TDVException* r) { report = r->ReportText(); });
    ClickFailing([] { thrower_for_test("Tabelle \"KUNDEN\" fehlt"); });
    const std::string log = LogText();
    EXPECT_TRUE(contains(report, "Tabelle \"KUNDEN\" fehlt.\r\n\r\nException class: EkxRegistryError\r\n"));
    EXPECT_TRUE(contains(log, "<Exception-Dialog")) << log;
    // The text is quoted twice over. The report is put in double quotes with its inner ones
    // doubled, giving "Tabelle ""KUNDEN"" fehlt., and each quote is then written as an XML entity.
    EXPECT_TRUE(contains(log, "&quot;Tabelle &quot;&quot;KUNDEN&quot;&quot; fehlt.")) << log;
}

TEST_F(ReportDialogTest, AnExceptionWhileTheReportIsOpenGetsThePlainBox) {
    int reports = 0;
    // The check runs while the first report is still open, so the exception handled in it arrives
    // nested, as one raised by a timer or a repaint would.
    AnswerReport([&](TDVException*) {
        ++reports;
        try {
            // Thrown and caught on the spot because HandleException is given only a sender and
            // takes the exception that is being handled, so it must be called inside a catch
            // block.
            throw EkxException("Zweiter Fehler");
        } catch (...) {
            Application->HandleException(nullptr);
        }
    });
    ClickFailing([] { thrower_for_test("Erster Fehler"); });
    EXPECT_EQ(reports, 1);
    ASSERT_EQ(guitest::MessageBoxes().size(), 1u);
    EXPECT_EQ(guitest::MessageBoxes()[0].Text, "Zweiter Fehler.");
}

TEST_F(ReportDialogTest, WhileThePlainBoxIsOpenFurtherExceptionsGoToTheLogOnly) {
    // The box of the second exception is still open when the third one comes.
    int boxes = 0;
    // Replaces the harness's hook but records the boxes in the same list, so that the usual check
    // still works.
    win::SetMessageBoxAHook([&](win::HWND, const std::string& text, const std::string& caption, win::UINT flags) {
        guitest::MessageBoxes().push_back({text, caption, flags});
        // Only the first box raises the third exception. If that one wrongly opened a box as well,
        // the test would fail on the count and not recurse without end.
        if (++boxes == 1) {
            try {
                throw EkxException("Dritter Fehler");
            } catch (...) {
                Application->HandleException(nullptr);
            }
        }
        return win::IDOK;
    });
    AnswerReport([&](TDVException*) {
        try {
            throw EkxException("Zweiter Fehler");
        } catch (...) {
            Application->HandleException(nullptr);
        }
    });
    ClickFailing([] { thrower_for_test("Erster Fehler"); });
    // Puts a plain recording hook back. The one above refers to the local counter, which is gone
    // when the test ends.
    win::SetMessageBoxAHook([](win::HWND, const std::string& text, const std::string& caption, win::UINT flags) {
        guitest::MessageBoxes().push_back({text, caption, flags});
        return guitest::MessageBoxAnswer();
    });
    ASSERT_EQ(guitest::MessageBoxes().size(), 1u);
    EXPECT_EQ(guitest::MessageBoxes()[0].Text, "Zweiter Fehler.");
    EXPECT_TRUE(contains(LogText(), "Dritter Fehler")) << LogText();
}

TEST_F(ReportDialogTest, TheSilentAbortShowsNothing) {
    ClickFailing([] { throw EAbort("still"); });
    // Gives a report that might have been posted for later the chance to appear before the checks.
    guitest::ProcessEvents();
    EXPECT_TRUE(guitest::MessageBoxes().empty());
    EXPECT_EQ(guitest::PendingAnswers(), 0u); // a modal report would have come without an answer
}

TEST_F(ReportDialogTest, CtrlCCopiesTheReportWithTheMemoFocused) {
    guitest::ScopedSoundRecorder sounds;
    std::string report, copied;
    AnswerReport([&](TDVException* r) {
        // The harder case: the memo has the focus and a full selection, so its own copy command
        // would take the keystroke and put only the details on the clipboard. The report also
        // contains the message.
        r->DetailsMemo->SetFocus();
        r->DetailsMemo->SelectAll();
        guitest::KeyClick(Qt::Key_C, Qt::ControlModifier);
        report = r->ReportText();
        copied = Clipboard()->AsText();
    });
    ClickFailing([] { thrower_for_test("kopieren"); });
    EXPECT_EQ(copied, report) << "the report, not the memo's selection";
    // A beep confirms the copy. It is the last sound recorded, and the list must not be empty
    // before back() is called.
    ASSERT_FALSE(sounds.Sink.Entries.empty());
    EXPECT_TRUE(sounds.Sink.Entries.back().IsBeep);
    EXPECT_EQ(sounds.Sink.Entries.back().Type, win::MB_OK);
}

TEST_F(ReportDialogTest, SaveWritesTheFullReport) {
    const std::string file = root + "/bericht.txt";
    std::string expected;
    // The responder is set before the click because the file dialog is answered while it is open.
    // It captures locals by reference and is removed again below.
    SetDialogResponder([&](QDialog* d) {
        auto* files = qobject_cast<QFileDialog*>(d);
        ASSERT_NE(files, nullptr);
        // The name is chosen without an ending, while the file is read back as "bericht.txt", so
        // the dialog has to add the ending itself.
        files->selectFile(QString::fromStdString(root + "/bericht"));
        d->accept();
    });
    AnswerReport([&](TDVException* r) {
        expected = r->FullReport();
        guitest::MouseClick(r->btnSave, 5, 5);
    });
    ClickFailing([] { thrower_for_test("speichern"); });
    SetDialogResponder(nullptr);
    // The date is the one of the fixed clock, so the beginning of the report can be compared
    // literally.
    EXPECT_TRUE(expected.rfind("Fehlerreport vom 15.03.2024 10:20:30:\r\nProgrammversion: ", 0) == 0) << expected;
    EXPECT_EQ(Read(file), expected);
}

TEST_F(ReportDialogTest, AWorkersExceptionIsReportedOnTheUserInterfaceThread) {
    uint32_t shownOn = 0;
    std::vector<std::string> lines;
    AnswerReport([&](TDVException* r) {
        shownOn = win::GetCurrentThreadId();
        lines = guitest::MemoLines(r->DetailsMemo);
    });
    TReportWorker worker;
    worker.Start();
    worker.WaitFor(); // the hand-over runs on this thread while it waits
    // The exception arose on the worker, but windows may only be used on the main thread, so the
    // report has to be shown there.
    EXPECT_EQ(shownOn, win::MainThreadId());
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Exception class: EkxRegistryError");
    // For a worker the second line names the thread, by its number and its class. The stack must
    // still be the one of the throw in the worker, not of the place where the report is shown.
    EXPECT_EQ(lines[1], "Thread: ID " + std::to_string(worker.ThreadID()) + ", name TReportWorker");
    const size_t stack = guitest::LineStartingWith(lines, "Stack list, generated ");
    ASSERT_NE(stack, std::string::npos);
    EXPECT_TRUE(contains(lines[stack + 1], "thrower_for_test"));
}

TEST_F(ReportDialogTest, OnlyAMessageTallerThanTheLabelGetsItsScrollBar) {
    const std::string tall = "Der Server antwortet nicht.\nZeile 2\nZeile 3\nZeile 4\nZeile 5\nZeile 6\nZeile 7";
    // Under tools/screenshot the report stays open until its picture is taken.
    if (qEnvironmentVariableIsSet("KX_SCREENSHOT")) {
        AnswerReport([](TDVException*) {}, [](TDVException*) {});
        ClickFailing([tall] { thrower_for_test(tall); });
        GTEST_SKIP() << "the picture for tools/screenshot is taken";
    }
    std::vector<TScrollStyle> bars;
    // Reads the scroll bars while the report is open, since it is gone after the click. The list
    // has the short message first and the tall one second.
    const auto record = [&](TDVException* r) { bars.push_back(r->TextLabel->ScrollBars()); };
    AnswerReport(record);
    ClickFailing([] { thrower_for_test("kurz"); });
    AnswerReport(record);
    ClickFailing([tall] { thrower_for_test(tall); });
    EXPECT_EQ(bars, (std::vector<TScrollStyle>{ssNone, ssVertical}));
}

// ---- The mail ----

class ReportMailTest : public ReportDialogTest {
protected:
    void SetUp() override {
        ReportDialogTest::SetUp();
        bin = root + "/bin";
        std::filesystem::create_directories(bin);
        const char* path = std::getenv("PATH");
        // Copied into a string at once, because the pointer from getenv need not survive the
        // setenv that follows. The fake program's folder goes in front, so that it is found before
        // an installed one.
        oldPath = path ? path : "/usr/bin:/bin";
        ::setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
        Write(root + "/settings.ini", "[Report]\r\nSupportMailAddress=support@example.org\r\n");
    }
    void TearDown() override {
        ::setenv("PATH", oldPath.c_str(), 1);
        // The attachments are written outside the test's own file list, so the paths noted by
        // AttachmentAfter are deleted here one by one.
        for (const std::string& file : made)
            std::filesystem::remove(file);
        ReportDialogTest::TearDown();
    }
    // xdg-email that records its arguments, one per line, and ends with ExitCode.
    void FakeMailer(int ExitCode) {
        const std::string file = bin + "/xdg-email";
        // The script writes to its own path plus ".args", which is where MailerArgs looks. The
        // temporary stream is closed at the end of this statement, before the file is made
        // executable and run; Linux refuses to start a file that is still open for writing.
        std::ofstream(file) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args\"\nexit "
                            << ExitCode << "\n";
        ::chmod(file.c_str(), 0755);
    }
    // If the mailer was not started, the file is missing and the list comes back empty, so callers
    // check for that first.
    std::vector<std::string> MailerArgs() const {
        std::vector<std::string> args;
        std::ifstream in(bin + "/xdg-email.args");
        for (std::string line; std::getline(in, line);)
            args.push_back(line);
        return args;
    }
    // Gives the first path after "--attach" with the wanted ending, or an empty text. The length
    // is compared before the subtraction, which would wrap around for a shorter argument. A path
    // that is found is also noted for deletion in TearDown.
    std::string AttachmentAfter(const std::vector<std::string>& Args, const std::string& Ending) {
        for (size_t i = 0; i + 1 < Args.size(); ++i)
            if (Args[i] == "--attach" && Args[i + 1].size() >= Ending.size() &&
                Args[i + 1].compare(Args[i + 1].size() - Ending.size(), Ending.size(), Ending) == 0) {
                made.push_back(Args[i + 1]);
                return Args[i + 1];
            }
        return {};
    }

    std::string bin, oldPath;
    std::vector<std::string> made;
};

TEST_F(ReportMailTest, TheMailCarriesTheReportAndThePictureAsAttachmentsNeverAsItsBody) {
    FakeMailer(0);
    std::string fullReport;
    AnswerReport([&](TDVException* r) {
        guitest::MouseClick(r->btnEMail, 5, 5);
        fullReport = r->FullReport();
    });
    // Single quotes, double quotes and an ampersand would each upset a command line put together
    // as text.
    ClickFailing([] { thrower_for_test("Kunde 'O''Brien' \"gesperrt\" & weg"); });

    const std::vector<std::string> args = MailerArgs();
    ASSERT_FALSE(args.empty());
    EXPECT_NE(std::find(args.begin(), args.end(), "Fehlerreport E-Mail"), args.end());
    EXPECT_EQ(args.back(), "support@example.org");
    // The arguments of a process can be seen by others on the machine, so the report may travel
    // only as a file. One word of the message stands for the whole text.
    for (const std::string& arg : args)
        EXPECT_FALSE(contains(arg, "gesperrt")) << "the report reached the command line: " << arg;
    const std::string reportFile = AttachmentAfter(args, ".txt");
    const std::string picture = AttachmentAfter(args, ".jpg");
    ASSERT_FALSE(reportFile.empty());
    ASSERT_FALSE(picture.empty());
    EXPECT_TRUE(contains(std::filesystem::path(reportFile).filename().string(), "Fehlerreport"));
    EXPECT_TRUE(contains(std::filesystem::path(picture).filename().string(), "screenshot"));
    EXPECT_EQ(Read(reportFile), fullReport);
    const std::string jpeg = Read(picture);
    ASSERT_GE(jpeg.size(), 2u);
    // The two bytes that begin each JPEG file show that a picture was written and not just a file
    // of that name.
    EXPECT_EQ(jpeg.substr(0, 2), "\xFF\xD8");
    EXPECT_LE(jpeg.size(), MaxScreenshotBytes);
    struct stat info {};
    ASSERT_EQ(::stat(picture.c_str(), &info), 0);
    // The mask removes the file type bits. What is left must be 0600, so only the owner can read
    // or write the screenshot.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(boxes.empty()) << boxes[0];
}

TEST_F(ReportMailTest, AFailingMailerNamesTheSupportAddressAndTheFolder) {
    FakeMailer(3);
    AnswerReport([&](TDVException* r) { guitest::MouseClick(r->btnEMail, 5, 5); });
    ClickFailing([] { thrower_for_test("kein Mailprogramm"); });
    const std::vector<std::string> args = MailerArgs();
    // Called for its side effect alone: the files stay behind after the failed mail, and this
    // notes them for deletion.
    AttachmentAfter(args, ".txt");
    AttachmentAfter(args, ".jpg");
    ASSERT_EQ(boxes.size(), 1u) << boxes[0];
    // The box names the address, the folder and the report, so the user can still send the files
    // by hand.
    EXPECT_TRUE(contains(boxes[0], "support@example.org")) << boxes[0];
    EXPECT_TRUE(contains(boxes[0], GetTmpDir())) << boxes[0];
    EXPECT_TRUE(contains(boxes[0], "Fehlerreport")) << boxes[0];
}

} // namespace
