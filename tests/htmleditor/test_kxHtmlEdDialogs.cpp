// The editor's print, preview and page-setup dialogs on the real engine, answered by the
// GUI harness, and the owner form's watcher: caption and icon of the dialogs, the
// page-setup automation, OnShowDialog.
#include "htmleditor/kxHtmlEd.h"

#include "WebSupport.h"

#include "Runtime/kxRegistry.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Messages.h"
#include "platform/webbrowser/BrowserDialogs.h"
#include "platform/win/Locale.h"
#include "platform/win/User.h"

#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <vector>

using namespace webtest;

namespace {

std::string Setting(const std::string& Name) {
    return RegReadString(win::HKEY_CURRENT_USER, IEPageSetupKey, Name, "<none>");
}

// The zeroed buffer makes a failed call come back as an empty string. Names longer than 80
// characters are cut.
std::string ClassOf(win::HWND Window) {
    char Buffer[81] = {0};
    win::GetClassNameA(Window, Buffer, int(sizeof Buffer));
    return Buffer;
}

std::string CaptionOf(win::HWND Window) {
    char Buffer[256] = {0};
    win::GetWindowTextA(Window, Buffer, int(sizeof Buffer));
    return Buffer;
}

// A form that is never shown (as the editing service's) with the editor on it, its
// watcher installed, a page loaded, the page-setup values reset and a print folder.
class EditorDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        // A folder named after the running test keeps the printed files of different tests apart,
        // so Printed counts only its own.
        Dir = FreshFolder("dialogs-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::create_directories(Dir / "out");
        ::setenv("KX_PRINT_FOLDER", (Dir / "out").c_str(), 1);
        TkxRegistry Registry;
        // Without stored values the dialogs start from their defaults, whatever an earlier test
        // confirmed.
        Registry.DeleteKey(std::string("\\") + IEPageSetupKey);
        Owner = std::make_unique<vcl::TForm>(nullptr);
        Owner->SetBounds(100, 100, 400, 300);
        // The form owns the editor and frees it, so the fixture keeps only a plain pointer.
        Edit = new TkxHtmlEdit(Owner.get());
        Edit->SetParent(Owner.get());
        // Called by hand because the form is built in code and not streamed. It comes after
        // SetParent, when the editor already knows the form it belongs to.
        Edit->Loaded();
        // Creates the form's window without showing it.
        Owner->HandleNeeded();
    }
    void TearDown() override {
        ::unsetenv("KX_PRINT_FOLDER");
        // The flag is global to the process. If a test stops halfway, it must not make the next
        // test's dialog fill itself in.
        PageSetupAutomation() = false;
    }
    // The title matters: a printed file is named after it, Angebot.pdf. A failed wait ends only
    // this helper, and the calling test runs on.
    void LoadLines(int Lines) {
        std::string Body;
        for (int I = 0; I < Lines; ++I)
            Body += "<p>Zeile " + std::to_string(I) + "</p>";
        Edit->LoadFromFile(WritePage(Dir / "mail.htm", "<html><head><title>Angebot</title></head><body>" + Body +
                                                          "</body></html>"),
                           true);
        ASSERT_TRUE(WaitComplete(*Edit));
    }
    std::vector<fs::path> Printed() const {
        std::vector<fs::path> Files;
        for (const auto& Entry : fs::directory_iterator(Dir / "out"))
            Files.push_back(Entry.path());
        return Files;
    }

    fs::path Dir;
    std::unique_ptr<vcl::TForm> Owner;
    TkxHtmlEdit* Edit = nullptr;
};

TEST_F(EditorDialogs, ThePageSetupDialogShowsThePageSetupValuesInMillimetresAndWritesWhatIsConfirmed) {
    RegWriteString(win::HKEY_CURRENT_USER, IEPageSetupKey, "margin_left", "0.75000");
    RegWriteString(win::HKEY_CURRENT_USER, IEPageSetupKey, "header", "&w&bSeite &p von &P");
    LoadLines(3);
    vcl::TPageSetupDialog* Seen = nullptr;
    // The answer is set before the call that opens the dialog, because that call returns only once
    // the dialog has closed. An ASSERT in here leaves the lambda, not the test.
    guitest::AnswerNextModal([&](vcl::TCustomForm* Form) {
        Seen = dynamic_cast<vcl::TPageSetupDialog*>(Form);
        ASSERT_NE(Seen, nullptr);
        EXPECT_EQ(ClassOf(Form->Handle()), "#32770");
        EXPECT_EQ(win::GetParent(win::GetDlgItem(Form->Handle(), IDC_MARGIN_LEFT)), Form->Handle());
        // 0.75 * 25.4 = 19.05, shown with a decimal comma.
        EXPECT_EQ(Seen->edtMargins[0]->Text(), "19,05"); // 0.75 inch on the metric machine
        // 0.3937 * 25.4 = 9.99998, which is rounded to 10 for display.
        EXPECT_EQ(Seen->edtMargins[1]->Text(), "10");    // missing: 0.3937 inch
        EXPECT_EQ(Seen->edtHeader->Text(), "&w&bSeite &p von &P");
        EXPECT_EQ(Seen->cbxOrientation->ItemIndex(), 0);
        // A margin that is no number keeps the dialog open.
        Seen->edtMargins[2]->SetText("zwei");
        Seen->btnOK->Click();
        EXPECT_EQ(Form->ModalResult(), vcl::mrNone);
        // A decimal point is accepted as well as the comma shown; 25.4 mm is stored as 1.00000
        // inch below.
        Seen->edtMargins[2]->SetText("25.4");
        Seen->edtFooter->SetText("&u");
        Seen->btnOK->Click();
    });
    EXPECT_EQ(Edit->PageSetupDialog(false), win::S_OK);
    EXPECT_EQ(Setting("margin_left"), "0.75000");
    // The top margin had no stored value, but confirming writes every field: 10 / 25.4 = 0.39370.
    EXPECT_EQ(Setting("margin_top"), "0.39370");
    EXPECT_EQ(Setting("margin_right"), "1.00000");
    EXPECT_EQ(Setting("footer"), "&u");
    EXPECT_EQ(Setting("header"), "&w&bSeite &p von &P");

    // Cancel writes nothing.
    guitest::AnswerNextModal([](vcl::TCustomForm* Form) {
        static_cast<vcl::TPageSetupDialog*>(Form)->edtFooter->SetText("anders");
        Form->SetModalResult(vcl::mrCancel);
    });
    // Cancelling is no error for the caller, so the result is the same as after OK and only the
    // stored values tell the two apart.
    EXPECT_EQ(Edit->PageSetupDialog(false), win::S_OK);
    EXPECT_EQ(Setting("footer"), "&u");
}

TEST_F(EditorDialogs, TheAutomationFillsInAndConfirmsExactlyOneDialog) {
    LoadLines(3);
    // The automation takes its values from these options and not from the registry, which holds
    // none at this point.
    THtmlPrintOptions& Options = *Edit->PrintOptions();
    Options.SetHeader("Kopf");
    Options.SetFooter("Fuss");
    Options.SetOrientation(poLandscape);
    for (int32_t I = 0; I < 4; ++I)
        Options.Margins()->SetMargin(I, 10.0 * (I + 1)); // millimetres
    std::vector<win::HWND> Shown;
    Edit->OnShowDialog = [&](vcl::TObject* Sender, win::HWND Window) {
        EXPECT_EQ(Sender, Edit);
        Shown.push_back(Window);
    };
    // The fill-in confirms the dialog; the harness is asked first and leaves it alone.
    guitest::AnswerNextModal([](vcl::TCustomForm*) {});
    EXPECT_EQ(Edit->PageSetupDialog(true), win::S_OK);
    // The automation is switched off again by the time the call returns, so it covers exactly this
    // one dialog.
    EXPECT_FALSE(PageSetupAutomation());
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Setting("header"), "Kopf");
    EXPECT_EQ(Setting("footer"), "Fuss");
    // The margins run left, top, right, bottom with 10, 20, 30 and 40 mm. Divided by 25.4 they
    // give 0.39370, 0.78740, 1.18110 and 1.57480 inch.
    EXPECT_EQ(Setting("margin_left"), "0.39370");
    EXPECT_EQ(Setting("margin_top"), "0.78740");
    EXPECT_EQ(Setting("margin_right"), "1.18110");
    EXPECT_EQ(Setting("margin_bottom"), "1.57480");

    // The next page setup is the user's: it shows what the first one confirmed.
    guitest::AnswerNextModal([](vcl::TCustomForm* Form) {
        auto* Dialog = static_cast<vcl::TPageSetupDialog*>(Form);
        // Index 1 is landscape. The orientation survives from the first dialog, which is why it is
        // set back further down.
        EXPECT_EQ(Dialog->cbxOrientation->ItemIndex(), 1);
        EXPECT_EQ(Dialog->edtHeader->Text(), "Kopf");
        // 1.57480 * 25.4 = 39.99992, so the trip through inches still shows 40.
        EXPECT_EQ(Dialog->edtMargins[3]->Text(), "40");
        // Back to portrait for the program's later prints.
        Dialog->cbxOrientation->SetItemIndex(0);
        Dialog->btnOK->Click();
    });
    EXPECT_EQ(Edit->PageSetupDialog(false), win::S_OK);
    // The user's own dialog is reported to OnShowDialog too, once and with a window of its own.
    EXPECT_EQ(Shown.size(), 2u);
    EXPECT_NE(Shown[0], Shown[1]);
}

TEST_F(EditorDialogs, ThePrintDialogPrintsToTheChosenDestinationAndCancelPrintsNothing) {
    LoadLines(3);
    guitest::AnswerNextModal([](vcl::TCustomForm* Form) {
        Form->SetModalResult(vcl::mrCancel);
    });
    EXPECT_EQ(Edit->PrintDocument(true), win::S_OK);
    EXPECT_TRUE(Printed().empty());

    guitest::AnswerNextModal([&](vcl::TCustomForm* Form) {
        auto* Dialog = dynamic_cast<vcl::TPrintDialog*>(Form);
        ASSERT_NE(Dialog, nullptr);
        EXPECT_EQ(ClassOf(Form->Handle()), "#32770");
        // With KX_PRINT_FOLDER set, the folder is the only destination offered, so nothing can
        // reach a real printer.
        ASSERT_EQ(Dialog->cbxPrinter->Items()->Count(), 1);
        EXPECT_EQ(Dialog->cbxPrinter->Items()->Strings(0), "PDF-Ordner " + (Dir / "out").string());
        // Zero copies are refused: the dialog stays open without a modal result, and the number
        // can be corrected.
        Dialog->edtCopies->SetText("0");
        Dialog->btnOK->Click();
        EXPECT_EQ(Form->ModalResult(), vcl::mrNone);
        win::SetDlgItemTextA(Form->Handle(), 0, "ignored");
        Dialog->edtCopies->SetText("2");
        // Presses OK by control id and window message, the way a program outside the form's code
        // would, and not through the button object.
        win::SendMessageA(win::GetDlgItem(Form->Handle(), win::IDOK), win::BM_CLICK, 0, 0);
    });
    EXPECT_EQ(Edit->PrintDocument(true), win::S_OK);
    // Two copies still make one file.
    ASSERT_EQ(Printed().size(), 1u);
    // "Zeile 2" is the last of the three lines, so the document was printed to its end.
    EXPECT_NE(webtest::PdfText(Dir / "out" / "Angebot.pdf").find("Zeile 2"), std::string::npos);
}

TEST_F(EditorDialogs, ThePreviewShowsThePagesAndPrintsOnRequest) {
    RegWriteString(win::HKEY_CURRENT_USER, IEPageSetupKey, "footer", "Seite &p von &P");
    // 45 paragraphs are enough to run over onto a second page.
    LoadLines(45);
    int32_t Pages = 0;
    guitest::AnswerNextModal([&](vcl::TCustomForm* Form) {
        auto* Preview = dynamic_cast<vcl::TPrintPreviewDialog*>(Form);
        ASSERT_NE(Preview, nullptr);
        EXPECT_EQ(ClassOf(Form->Handle()), "#32770");
        // Kept in a variable of the test, because the dialog is only used while the answer runs.
        Pages = Preview->PageCount();
        EXPECT_EQ(Preview->lblPages->Caption(), "2 Seite(n)");
        // Pages are white paper with something printed on them.
        const QImage& Page = Preview->Page(0)->Picture()->Bitmap()->Image();
        // A pixel this close to the corner lies in the page margin, so it shows bare paper.
        EXPECT_EQ(Page.pixelColor(2, 2), QColor(Qt::white));
        Form->SetModalResult(vcl::mrCancel);
    });
    EXPECT_EQ(Edit->PrintPreview(), win::S_OK);
    EXPECT_EQ(Pages, 2);
    EXPECT_TRUE(Printed().empty());

    // "Drucken" goes on to the print dialog.
    guitest::AnswerNextModal([](vcl::TCustomForm* Form) {
        static_cast<vcl::TPrintPreviewDialog*>(Form)->btnPrint->Click();
    });
    guitest::AnswerNextModal([](vcl::TCustomForm* Form) {
        static_cast<vcl::TPrintDialog*>(Form)->btnOK->Click();
    });
    EXPECT_EQ(Edit->PrintPreview(), win::S_OK);
    ASSERT_EQ(Printed().size(), 1u);
    // The footer was stored as "Seite &p von &P"; on the second of two pages it becomes "Seite 2
    // von 2".
    EXPECT_NE(webtest::PdfText(Dir / "out" / "Angebot.pdf").find("Seite 2 von 2"), std::string::npos);
}

// ---- The owner form's watcher -----------------------------------------------------------

struct WatchCase {
    const char* Name;
    const char* ClassName;
    const char* Caption;
    bool ReplaceCaption;
    const char* Expected;
};

// Lets the test framework print a case by its name instead of its raw bytes.
std::ostream& operator<<(std::ostream& Out, const WatchCase& C) {
    return Out << C.Name;
}

class OwnerWatcher : public ::testing::TestWithParam<WatchCase> {};

TEST_P(OwnerWatcher, RenamesTheDialogsItWatchesAndReportsEveryWindow) {
    const WatchCase& C = GetParam();
    // The application object is shared by all tests of the process, so its title is saved here and
    // put back at the end.
    const std::string SavedTitle = vcl::Application->Title();
    vcl::Application->SetTitle("Seitenwirt");
    vcl::TForm Owner(nullptr);
    auto* Edit = new TkxHtmlEdit(&Owner);
    Edit->SetParent(&Owner);
    Edit->SetReplaceCaption(C.ReplaceCaption);
    Edit->Loaded();
    std::vector<win::HWND> Shown;
    Edit->OnShowDialog = [&](vcl::TObject*, win::HWND Window) { Shown.push_back(Window); };
    int32_t Passed = 0;
    auto Previous = Owner.WindowProc();
    // Installed before the editor's hook: every message still reaches it.
    const win::HWND Window = win::AllocateHWnd([](win::HWND, win::UINT, win::WPARAM, win::LPARAM) { return 0; },
                                               C.ClassName);
    win::SetWindowTextA(Window, C.Caption);
    // Counts the activations and hands each message on to the procedure found before. Without that
    // call the chain would end here and the rest of the form would see nothing.
    Owner.SetWindowProc([&](vcl::TMessage& Message) {
        if (Message.Msg == win::WM_ACTIVATE)
            ++Passed;
        Previous(Message);
    });
    // A form losing the activation gets the window that takes over in the last parameter; on
    // regaining it, the window that loses it. Both messages name the same window here.
    Owner.Perform(win::WM_ACTIVATE, win::WA_INACTIVE, win::LPARAM(Window));
    Owner.Perform(win::WM_ACTIVATE, win::WA_ACTIVE, win::LPARAM(Window));
    EXPECT_EQ(CaptionOf(Window), C.Expected);
    // Two activations pass through, but the window is reported only once.
    EXPECT_EQ(Shown, std::vector<win::HWND>{Window});
    EXPECT_EQ(Passed, 2);
    win::DeallocateHWnd(Window);
    vcl::Application->SetTitle(SavedTitle);
}

// The first caption holds the product name twice and only the first is replaced. A browser window
// needs the exact class name: with a small "i" its caption stays, just as it does for an unrelated
// class or with the replacement switched off.
INSTANTIATE_TEST_SUITE_P(
    Dialogs, OwnerWatcher,
    ::testing::Values(
        WatchCase{"DialogBoxGetsTheTitle", "#32770", "Microsoft Internet Explorer Microsoft Internet Explorer", true,
                  "Seitenwirt Microsoft Internet Explorer"},
        WatchCase{"DialogBoxWithoutReplaceCaption", "#32770", "Microsoft Internet Explorer", false,
                  "Microsoft Internet Explorer"},
        WatchCase{"BrowserWindowGetsTheTitle", "Internet Explorer_TridentDlgFrame", "Druckvorschau - Microsoft Internet Explorer",
                  true, "Druckvorschau - Seitenwirt"},
        WatchCase{"TheBrowserClassTestHeedsLetterCase", "internet explorer_TridentDlgFrame",
                  "Microsoft Internet Explorer", true, "Microsoft Internet Explorer"},
        WatchCase{"OtherWindowsKeepTheirCaption", "TfrmOther", "Microsoft Internet Explorer", true,
                  "Microsoft Internet Explorer"}),
    [](const ::testing::TestParamInfo<WatchCase>& Info) { return std::string(Info.param.Name); });

TEST(OwnerWatcherForms, AShownOwnerSeesItsDialogThroughTheActivationAndGetsItsProcedureBack) {
    vcl::TForm Owner(nullptr);
    Owner.SetBounds(50, 50, 300, 200);
    auto* Edit = new TkxHtmlEdit(&Owner);
    Edit->SetParent(&Owner);
    Edit->Loaded();
    std::vector<win::HWND> Shown;
    Edit->OnShowDialog = [&](vcl::TObject*, win::HWND Window) { Shown.push_back(Window); };
    // A plain red picture makes the icon easy to recognise later by a single pixel.
    QImage Picture(16, 16, QImage::Format_ARGB32);
    Picture.fill(Qt::red);
    vcl::Application->Icon()->SetImage(Picture);
    // The owner must be the active window first, otherwise opening the dialog would take no
    // activation away from it and the watcher would get no message.
    guitest::ShowAndActivate(&Owner);
    vcl::TPrintDialog Dialog(&Owner, {});
    win::HWND DialogWindow = 0;
    guitest::AnswerNextModal([&](vcl::TCustomForm* Form) {
        DialogWindow = Form->Handle();
        // Qt tells the owner once the dialog is the active window.
        WaitFor([&] { return !Shown.empty(); }, 5000);
        Form->SetModalResult(vcl::mrCancel);
    });
    Dialog.Execute();
    // One entry only: the real change of activation reports the dialog once, like the sent
    // messages in the cases above.
    EXPECT_EQ(Shown, std::vector<win::HWND>{DialogWindow});
    // The application's icon went to the dialog's window.
    ASSERT_NE(win::WindowWidget(DialogWindow), nullptr);
    EXPECT_EQ(win::WindowWidget(DialogWindow)->windowIcon().pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::red));
    // Takes the red icon away from the shared application object again.
    vcl::Application->Icon()->SetImage(QImage());
    // The editor goes before its owner, which then has to work without the watcher. Dialog still
    // exists, so the handle in the message below names a real window and only the missing watcher
    // keeps Shown empty.
    delete Edit;
    Shown.clear();
    Owner.Perform(win::WM_ACTIVATE, win::WA_INACTIVE, win::LPARAM(DialogWindow));
    EXPECT_TRUE(Shown.empty());
}

// ---- The dialogs on their own (also the pictures of tools/screenshot) --------------------

TEST(BrowserDialogForms, ThePageSetupDialogsAcceleratorsReachItsFieldsAndEscapeCancels) {
    vcl::TPrintPageSetup Setup;
    Setup.Header = "&u&b&d";
    Setup.Footer = "&w&bSeite &p von &P";
    // Takes its values straight from Setup, so no registry key has to be prepared for this test.
    vcl::TPageSetupDialog Dialog(nullptr, Setup, false);
    // In a screenshot run the dialog is only shown for the picture, and the checks below are
    // skipped.
    if (guitest::ShowForScreenshot(&Dialog))
        GTEST_SKIP() << "the picture for tools/screenshot is taken";
    guitest::ShowAndActivate(&Dialog);
    EXPECT_EQ(Dialog.edtMargins[0]->Text(), "19,05");
    // Alt+F moves to the footer and Alt+U to the bottom margin, the last of the four margin
    // fields.
    guitest::KeyClick(Qt::Key_F, Qt::AltModifier);
    EXPECT_EQ(Dialog.ActiveControl(), Dialog.edtFooter);
    guitest::KeyClick(Qt::Key_U, Qt::AltModifier);
    EXPECT_EQ(Dialog.ActiveControl(), Dialog.edtMargins[3]);
    guitest::KeyClick(Qt::Key_Escape);
    EXPECT_EQ(Dialog.ModalResult(), vcl::mrCancel);
}

TEST(BrowserDialogForms, ThePreviewsPagesLieOneBelowTheOtherInTheScrollBox) {
    const fs::path Dir = FreshFolder("preview-form");
    vcl::TWebBrowser Browser(nullptr);
    std::string Body;
    for (int I = 0; I < 45; ++I)
        Body += "<p>Zeile " + std::to_string(I) + "</p>";
    Browser.Navigate2(WritePage(Dir / "p.htm", "<html><body>" + Body + "</body></html>"));
    ASSERT_TRUE(WaitComplete(Browser));
    vcl::TPrintPageSetup Setup;
    Setup.Footer = "&bSeite &p von &P";
    vcl::TPrintTemplateValues Values;
    // The pages are printed first, and the header and footer are stamped onto the finished PDF.
    // Layout and stamp use the same Setup, so the text fits the margins the pages were laid out
    // with.
    const QByteArray Pdf = vcl::StampHeaderFooter(Browser.printToPdf(vcl::PageLayoutOf(Setup)), Setup, Values);
    vcl::TPrintPreviewDialog Dialog(nullptr, Pdf);
    if (guitest::ShowForScreenshot(&Dialog))
        GTEST_SKIP() << "the picture for tools/screenshot is taken";
    guitest::ShowAndActivate(&Dialog);
    ASSERT_EQ(Dialog.PageCount(), 2);
    // Strictly greater, so there is a gap between the two pages and they do not touch.
    EXPECT_GT(Dialog.Page(1)->Top(), Dialog.Page(0)->Top() + Dialog.Page(0)->Height());
    EXPECT_EQ(Dialog.Page(0)->Width(), 480);
    // The scroll range has to exceed the visible height, or the second page could not be reached.
    EXPECT_GT(Dialog.sbxPages->VertScrollBar()->Range(), Dialog.sbxPages->ClientHeight());
}

} // namespace
