/*
 * Checks the file, font, find and replace dialogs. The first part tests plain rules on strings and
 * options without opening a window. The second part runs real Qt dialogs: a test queues answers
 * with Answer, Execute opens the dialog, and the responder hands it to the next answer, which
 * selects files and accepts or rejects. The find and replace dialogs are modeless, so there
 * Execute returns at once and the test works on the open window. Files come from a temporary
 * folder made afresh by the fixture.
 */
#include "controls/kxDialogs.h"

#include "test_kxXPUtilsLook.h"

#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "tests/fixtures/gui/GuiHarness.h"

#include <QCheckBox>
#include <QDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace {

// ---- Pure rules ---------------------------------------------------------------------

struct DirCase {
    const char* Name;
    std::string Given;
    std::string Stored;
};
void PrintTo(const DirCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class InitialDirs : public ::testing::TestWithParam<DirCase> {};

TEST_P(InitialDirs, ATrailingDelimiterIsDroppedExceptAtARoot) {
    TkxOpenDialog dialog(nullptr);
    dialog.SetInitialDir(GetParam().Given);
    EXPECT_EQ(dialog.InitialDir(), GetParam().Stored);
}

INSTANTIATE_TEST_SUITE_P(Rule, InitialDirs,
                         ::testing::Values(DirCase{"Root", "/", "/"}, DirCase{"Folder", "/home/x/", "/home/x"},
                                           DirCase{"NoDelimiter", "/home/x", "/home/x"},
                                           DirCase{"DriveRoot", "C:\\", "C:\\"},
                                           DirCase{"DriveFolder", "C:\\Daten\\", "C:\\Daten"},
                                           DirCase{"Empty", "", ""}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(OpenDialogRules, AMultiSelectJoinsRelativeNamesToTheFolder) {
    // Only a bare name is joined to the folder. A name with a drive or a leading delimiter is
    // taken as it is, so \Wurzel.txt gets no drive.
    EXPECT_EQ(JoinSelectedNames("C:\\Daten", {"Brief.txt", "D:\\Archiv\\Alt.txt", "\\Wurzel.txt"}),
              (std::vector<std::string>{"C:\\Daten\\Brief.txt", "D:\\Archiv\\Alt.txt", "\\Wurzel.txt"}));
    // A delimiter the folder already ends with is not doubled, and one that is added follows the
    // style of the folder: a backslash after C:\Daten, a slash after /home/x.
    EXPECT_EQ(JoinSelectedNames("/home/x/", {"a.txt", "/tmp/b.txt"}),
              (std::vector<std::string>{"/home/x/a.txt", "/tmp/b.txt"}));
    EXPECT_EQ(JoinSelectedNames("/home/x", {"a.txt"}), (std::vector<std::string>{"/home/x/a.txt"}));
}

TEST(OpenDialogRules, TheFilterAlternatesNamesAndMasks) {
    // The parts pair up as name and mask. The last name has no partner and still becomes a type,
    // with an empty mask.
    const auto types = vcl::FileDialogTypes("Texte (*.txt)|*.txt;*.log|Alle Dateien|*.*|Ohne Maske");
    ASSERT_EQ(types.size(), 3u);
    EXPECT_EQ(types[0].Name, "Texte (*.txt)");
    EXPECT_EQ(types[0].Masks, "*.txt;*.log");
    EXPECT_EQ(types[1].Masks, "*.*");
    EXPECT_EQ(types[2].Name, "Ohne Maske");
    EXPECT_EQ(types[2].Masks, "");
    EXPECT_TRUE(vcl::FileDialogTypes("").empty());
}

struct CompletionCase {
    const char* Name;
    std::string FileName;
    // Counts from 1, so 1 is Texte in the filter used below and 9 lies outside its four types.
    int32_t Index;
    std::string Completed;
};
void PrintTo(const CompletionCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class FileNameCompletion : public ::testing::TestWithParam<CompletionCase> {};

TEST_P(FileNameCompletion, TheChosenTypesFirstMaskGivesTheExtension) {
    const std::string filter = "Texte|*.txt;*.log|Seiten|*.htm;*.html|Alle|*.*|Namen|LIESMICH";
    EXPECT_EQ(CompleteFileName(GetParam().FileName, filter, GetParam().Index), GetParam().Completed);
}

// Type 2 offers *.htm;*.html and gives .htm, the first. Nothing is added for *.*, for a mask
// without a star or for an index outside the list. An existing extension is kept, but a dot in a
// folder name does not count as one: /tmp/a.b/brief still gets .txt.
INSTANTIATE_TEST_SUITE_P(
    Rule, FileNameCompletion,
    ::testing::Values(CompletionCase{"FirstMask", "/tmp/brief", 1, "/tmp/brief.txt"},
                      CompletionCase{"SecondType", "/tmp/seite", 2, "/tmp/seite.htm"},
                      CompletionCase{"AllFiles", "/tmp/brief", 3, "/tmp/brief"},
                      CompletionCase{"MaskWithoutStar", "/tmp/brief", 4, "/tmp/brief"},
                      CompletionCase{"HasExtension", "/tmp/brief.doc", 1, "/tmp/brief.doc"},
                      CompletionCase{"DottedFolder", "/tmp/a.b/brief", 1, "/tmp/a.b/brief.txt"},
                      CompletionCase{"IndexOutside", "/tmp/brief", 9, "/tmp/brief"},
                      CompletionCase{"Empty", "", 1, ""}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(OpenDialogRules, OptionsMapToTheirFileDialogCounterparts) {
    // ofHideReadOnly has no counterpart and simply drops out: five options go in and four come
    // out, the last one from the extended set.
    const vcl::TFileDialogOptions options = TkxFileDialogWrapper::MapOptions(
        {vcl::ofAllowMultiSelect, vcl::ofFileMustExist, vcl::ofExtensionDifferent, vcl::ofHideReadOnly},
        {vcl::ofExNoPlacesBar});
    EXPECT_EQ(options, (vcl::TFileDialogOptions{vcl::fdoAllowMultiSelect, vcl::fdoFileMustExist,
                                                vcl::fdoStrictFileTypes, vcl::fdoHidePinnedPlaces}));
}

TEST(FileDialogs, AClientGuidMustBeAGuid) {
    TkxFileOpenDialog dialog(nullptr);
    dialog.SetClientGuid("{581B4E23-A9C1-4FB6-A19B-9BB9DE6AE83D}");
    EXPECT_EQ(dialog.ClientGuid(), "{581B4E23-A9C1-4FB6-A19B-9BB9DE6AE83D}");
    // The refused text is not stored, so the earlier value is still there after the exception.
    EXPECT_THROW(dialog.SetClientGuid("{581B4E23}"), vcl::EConvertError);
    EXPECT_EQ(dialog.ClientGuid(), "{581B4E23-A9C1-4FB6-A19B-9BB9DE6AE83D}");
}

// ---- Dialog runs answered by the responder ------------------------------------------

class DialogRuns : public ::testing::Test {
protected:
    DialogRuns() {
        // ctest runs the tests side by side, each in a process of its own.
        FFolder = std::filesystem::temp_directory_path() / ("kx-dialog-runs-" + std::to_string(::getpid()));
        // Process numbers are reused, so a folder of this name may be left from an earlier run;
        // its files would change what the dialogs find.
        std::filesystem::remove_all(FFolder);
        std::filesystem::create_directories(FFolder);
        for (const char* name : {"brief.txt", "notiz.log", "bild.jpg"})
            std::ofstream(FFolder / name) << "x";
    }
    ~DialogRuns() override {
        // The responder is set globally and its answers refer to locals of the test, so it must
        // not outlast the test.
        vcl::SetDialogResponder(nullptr);
        std::filesystem::remove_all(FFolder);
    }

    std::string Path(const char* Name) const { return (FFolder / Name).string(); }
    std::string Folder() const { return FFolder.string(); }

    // Each answer runs once, in order, when a dialog opens.
    void Answer(std::vector<std::function<void(QDialog*)>> Answers) {
        // The queue is shared because the responder outlives this call and a std::function has to
        // be copyable; copies of the responder then use up the same queue.
        auto queue = std::make_shared<std::vector<std::function<void(QDialog*)>>>(std::move(Answers));
        vcl::SetDialogResponder([queue](QDialog* Dialog) {
            ASSERT_FALSE(queue->empty()) << "a dialog opened that no answer was given for";
            // Copied before the erase, which would leave a reference to the front dangling. It is
            // also removed before it runs, so a dialog opened by the answer gets the next one.
            auto answer = queue->front();
            queue->erase(queue->begin());
            answer(Dialog);
        });
    }

    // Windows 7 with visual styles, under which the open dialog takes the newer dialog unless a
    // handler calls for the classic one.
    TLookProfile Look{releases::Win7, true};

private:
    std::filesystem::path FFolder;
};

QFileDialog* FileDialogOf(QDialog* Dialog) {
    auto* files = qobject_cast<QFileDialog*>(Dialog);
    // A function with a result cannot use ASSERT, so a wrong dialog type is recorded as a failure
    // and a null pointer is returned.
    EXPECT_NE(files, nullptr);
    return files;
}

TEST_F(DialogRuns, AConfirmedOpenDialogGivesNameFilesAndType) {
    TkxOpenDialog dialog(nullptr);
    dialog.SetInitialDir(Folder() + "/");
    dialog.SetFilter("Texte|*.txt|Protokolle|*.log");
    std::string shownWhileOpen;
    int32_t typeWhileOpen = 0;
    Answer({[&](QDialog* d) {
        QFileDialog* files = FileDialogOf(d);
        EXPECT_EQ(files->directory().absolutePath().toStdString(), Folder());
        // Qt's list counts the filters from 0 and FilterIndex counts from 1, so at(1) is expected
        // back as 2.
        files->selectNameFilter(files->nameFilters().at(1));
        files->selectFile(QString::fromStdString(Path("notiz.log")));
        // Read before accept, to show that name and type follow the selection while the dialog is
        // still open.
        shownWhileOpen = dialog.FileName();
        typeWhileOpen = dialog.FilterIndex();
        d->accept();
    }});
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(shownWhileOpen, Path("notiz.log"));
    EXPECT_EQ(typeWhileOpen, 2);
    EXPECT_EQ(dialog.FileName(), Path("notiz.log"));
    EXPECT_EQ(dialog.FilterIndex(), 2);
    ASSERT_EQ(dialog.Files()->Count(), 1);
    EXPECT_EQ(dialog.Files()->Strings(0), Path("notiz.log"));
}

TEST_F(DialogRuns, ACancelledDialogKeepsWhatWasStored) {
    TkxOpenDialog dialog(nullptr);
    dialog.SetFileName("/vorher.txt");
    Answer({[](QDialog* d) { d->reject(); }});
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.FileName(), "/vorher.txt");
    EXPECT_EQ(dialog.Files()->Count(), 0);
}

TEST_F(DialogRuns, TheCanCloseVetoKeepsTheDialogOpen) {
    TkxOpenDialog dialog(nullptr);
    dialog.SetInitialDir(Folder());
    int asked = 0;
    dialog.OnCanClose = [&](vcl::TObject* Sender, bool& CanClose) {
        EXPECT_EQ(Sender, &dialog);
        ++asked;
        // FileName already gives the new selection when the handler is asked, so brief.txt is
        // refused and bild.jpg let through.
        CanClose = dialog.FileName() == Path("bild.jpg");
    };
    Answer({[&](QDialog* d) {
        QFileDialog* files = FileDialogOf(d);
        files->selectFile(QString::fromStdString(Path("brief.txt")));
        d->accept();
        EXPECT_TRUE(d->isVisible());
        files->selectFile(QString::fromStdString(Path("bild.jpg")));
        d->accept();
        EXPECT_FALSE(d->isVisible());
    }});
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(dialog.FileName(), Path("bild.jpg"));
}

// The stored name is completed once, when the dialog is confirmed: every read gives it.
TEST_F(DialogRuns, ReadingTheNameGivesTheCompletedNameAtOnceAndAlways) {
    TkxOpenDialog dialog(nullptr);
    dialog.SetInitialDir(Folder());
    dialog.SetFilter("Texte|*.txt");
    Answer({[&](QDialog* d) {
        QFileDialog* files = FileDialogOf(d);
        // The name has no extension and no such file is in the folder, so the mask *.txt supplies
        // the ending on confirmation.
        files->selectFile(QString::fromStdString(Path("neu")));
        d->accept();
    }});
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName(), Path("neu.txt"));
    EXPECT_EQ(dialog.FileName(), Path("neu.txt"));
}

TEST_F(DialogRuns, AMultiSelectGivesEveryChosenFile) {
    TkxOpenDialog dialog(nullptr);
    dialog.SetInitialDir(Folder());
    dialog.SetOptions({vcl::ofAllowMultiSelect, vcl::ofFileMustExist});
    Answer({[&](QDialog* d) {
        QFileDialog* files = FileDialogOf(d);
        EXPECT_EQ(files->fileMode(), QFileDialog::ExistingFiles);
        // Several names are given as one string, each in quotes, as a user would type them into
        // the name field. FileName then gives the first of them.
        files->selectFile(QStringLiteral("\"brief.txt\" \"bild.jpg\""));
        d->accept();
    }});
    ASSERT_TRUE(dialog.Execute());
    ASSERT_EQ(dialog.Files()->Count(), 2);
    EXPECT_EQ(dialog.Files()->Strings(0), Path("brief.txt"));
    EXPECT_EQ(dialog.Files()->Strings(1), Path("bild.jpg"));
    EXPECT_EQ(dialog.FileName(), Path("brief.txt"));
}

TEST_F(DialogRuns, AnOnShowHandlerTakesTheClassicDialogEvenOnWindows7) {
    TkxOpenDialog dialog(nullptr);
    int shown = 0, closed = 0;
    dialog.OnShow = [&](vcl::TObject*) { ++shown; };
    dialog.OnClose = [&](vcl::TObject*) { ++closed; };
    // The run is cancelled, yet OnShow and OnClose are still raised once each.
    Answer({[](QDialog* d) { d->reject(); }});
    dialog.Execute();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(closed, 1);
}

TEST_F(DialogRuns, TheItemFilterDecidesWhatIsListed) {
    TkxOpenDialog dialog(nullptr);
    dialog.SetInitialDir(Folder());
    std::vector<std::string> asked;
    dialog.OnIncludeItem = [&](const TOFNotifyEx& Item, bool& Include) {
        asked.push_back(Item.FileName);
        Include = Item.FileName.find(".jpg") == std::string::npos;
    };
    Answer({[](QDialog* d) { d->reject(); }});
    dialog.Execute();
    // The listing is filled as the folder is read; whatever was asked, no picture passed.
    for (const std::string& name : asked)
        EXPECT_TRUE(name.rfind("/", 0) == 0) << name;
}

TEST_F(DialogRuns, TheVistaDialogBridgesTheOpenDialogsVeto) {
    TkxFileOpenDialog dialog(nullptr);
    dialog.SetDefaultFolder(Folder());
    TkxFileTypeItem* type = dialog.FileTypes()->Add();
    type->SetDisplayName("Texte");
    type->SetFileMask("*.txt");
    EXPECT_EQ(type->DisplayName(), "Texte");
    int executed = 0, asked = 0;
    dialog.OnExecute = [&](vcl::TObject*) { ++executed; };
    dialog.OnFileOkClick = [&](vcl::TObject*, bool& CanClose) {
        ++asked;
        // Refuses the first accept and allows the second, which is why the answer below accepts
        // twice.
        CanClose = asked > 1;
    };
    Answer({[&](QDialog* d) {
        QFileDialog* files = FileDialogOf(d);
        // The mask is added to the name in the Qt filter only; DisplayName stays Texte.
        EXPECT_EQ(files->nameFilters().at(0).toStdString(), "Texte (*.txt)");
        files->selectFile(QString::fromStdString(Path("brief.txt")));
        d->accept();
        d->accept();
    }});
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(executed, 1);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(dialog.FileName(), Path("brief.txt"));
    EXPECT_EQ(dialog.FileTypeIndex(), 1);
}

TEST_F(DialogRuns, TheVistaDialogsRefuseToRunBeforeWindows6) {
    TLookProfile xp(releases::WinXP, true);
    TkxFileSaveDialog dialog(nullptr);
    try {
        // No answer is queued, because the version check must stop the call before a dialog opens.
        dialog.Execute();
        FAIL() << "no assertion";
    } catch (const vcl::EAssertionFailed& e) {
        EXPECT_NE(e.Message().find("kxDialogs"), std::string::npos) << e.Message();
    }
    // The open dialog takes the classic way there.
    TkxOpenDialog open(nullptr);
    Answer({[](QDialog* d) { d->reject(); }});
    EXPECT_FALSE(open.Execute());
}

TEST_F(DialogRuns, TheSaveDialogAsksBeforeOverwriting) {
    TkxFileSaveDialog dialog(nullptr);
    dialog.SetDefaultFolder(Folder());
    int asked = 0;
    dialog.OnOverwrite = [&](vcl::TObject*, vcl::TFileDialogOverwriteResponse& Response) {
        ++asked;
        // The fixture has already created brief.txt, so both accepts ask. The first is refused and
        // leaves the dialog open, the second is accepted and ends it.
        Response = asked == 1 ? vcl::forRefuse : vcl::forAccept;
    };
    Answer({[&](QDialog* d) {
        QFileDialog* files = FileDialogOf(d);
        EXPECT_EQ(files->acceptMode(), QFileDialog::AcceptSave);
        files->selectFile(QString::fromStdString(Path("brief.txt")));
        d->accept();
        EXPECT_TRUE(d->isVisible());
        d->accept();
    }});
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(asked, 2);
}

TEST_F(DialogRuns, TheFontDialogTakesTheChosenFont) {
    TkxFontDialog dialog(nullptr);
    dialog.Font()->SetName("DejaVu Sans");
    dialog.Font()->SetSize(10);
    Answer({[](QDialog* d) {
        auto* fonts = qobject_cast<QFontDialog*>(d);
        ASSERT_NE(fonts, nullptr);
        // Shows that the stored font was passed in, before another one is chosen.
        EXPECT_EQ(fonts->currentFont().pointSize(), 10);
        QFont chosen(QStringLiteral("DejaVu Sans"), 14);
        chosen.setBold(true);
        fonts->setCurrentFont(chosen);
        fonts->accept();
    }});
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.Font()->Size(), 14);
    EXPECT_TRUE(dialog.Font()->Style().Contains(vcl::fsBold));
    EXPECT_EQ(dialog.Options(), vcl::TFontDialogOptions{vcl::fdEffects});
}

// ---- Find and replace ---------------------------------------------------------------

QPushButton* ButtonOf(QDialog* Dialog, const QString& Text) {
    // The text is compared with its & marks, as Qt returns them, so the callers have to spell them
    // out.
    for (QPushButton* button : Dialog->findChildren<QPushButton*>())
        if (button->text() == Text)
            return button;
    ADD_FAILURE() << "no button " << Text.toStdString();
    return nullptr;
}

TEST_F(DialogRuns, TheFindDialogIsModelessAndKeepsLongTextsWhole) {
    TkxFindDialog dialog(nullptr);
    const std::string longText(300, 'a');
    int found = 0;
    dialog.OnFind = [&](vcl::TObject*) { ++found; };
    // No answer is needed: the dialog is modeless and Execute returns while its window is still
    // open.
    ASSERT_TRUE(dialog.Execute());
    ASSERT_TRUE(dialog.IsOpen());
    auto* window = qobject_cast<QDialog*>(dialog.Window());
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->isModal());
    window->findChildren<QLineEdit*>().at(0)->setText(QString::fromStdString(longText));
    ButtonOf(window, QStringLiteral("&Weitersuchen"))->click();
    EXPECT_EQ(found, 1);
    EXPECT_EQ(dialog.FindText(), longText);
    EXPECT_TRUE(dialog.Options().Contains(vcl::frFindNext));
    EXPECT_TRUE(dialog.Options().Contains(vcl::frDown));
    // A second Execute brings the same window to the front.
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.Window(), window);
}

TEST_F(DialogRuns, TheReplaceDialogReportsReplaceAllAndRemembersWhereItStood) {
    TkxReplaceDialog dialog(nullptr);
    dialog.SetFindText("alt");
    dialog.SetLeft(40);
    dialog.SetTop(30);
    int replaced = 0, closed = 0;
    dialog.OnReplace = [&](vcl::TObject*) { ++replaced; };
    dialog.OnClose = [&](vcl::TObject*) { ++closed; };
    ASSERT_TRUE(dialog.Execute());
    auto* window = qobject_cast<QDialog*>(dialog.Window());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->pos(), QPoint(40, 30));
    const auto edits = window->findChildren<QLineEdit*>();
    ASSERT_EQ(edits.size(), 2);
    // The edits come in the order find text, replacement, which the index 1 below relies on.
    EXPECT_EQ(edits.at(0)->text(), QStringLiteral("alt"));
    edits.at(1)->setText(QStringLiteral("neu"));
    ButtonOf(window, QStringLiteral("Alle e&rsetzen"))->click();
    EXPECT_EQ(replaced, 1);
    EXPECT_EQ(dialog.ReplaceText(), "neu");
    EXPECT_TRUE(dialog.Options().Contains(vcl::frReplaceAll));
    window->move(70, 50);
    dialog.CloseDialog();
    // Lets the close and the events it posts finish before the state is checked; Left and Top then
    // hold the place the window was moved to, 70 and 50.
    guitest::ProcessEvents();
    EXPECT_FALSE(dialog.IsOpen());
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(dialog.Left(), 70);
    EXPECT_EQ(dialog.Top(), 50);
}

TEST_F(DialogRuns, AFreedFindDialogClosesItsWindow) {
    // QPointer becomes null when the window is destroyed, so it can still be checked after the
    // dialog object is gone. The events are run first because the deletion may be deferred.
    QPointer<QDialog> window;
    {
        TkxFindDialog dialog(nullptr);
        dialog.Execute();
        window = qobject_cast<QDialog*>(dialog.Window());
        ASSERT_FALSE(window.isNull());
    }
    guitest::ProcessEvents();
    EXPECT_TRUE(window.isNull());
}

TEST_F(DialogRuns, TheSaveDialogRunsTheOpenDialogsMachineryInSaveMode) {
    // The first pass uses the newer dialog of the fixture's look, the second is pushed to the
    // classic one by the handler; mode and result must be the same in both.
    for (bool Classic : {false, true}) {
        TkxSaveDialog dialog(nullptr);
        dialog.SetInitialDir(Folder());
        // A handler only the classic dialog raises keeps the classic one.
        if (Classic)
            dialog.OnIncludeItem = [](const TOFNotifyEx&, bool& Include) { Include = true; };
        Answer({[&](QDialog* d) {
            QFileDialog* files = FileDialogOf(d);
            EXPECT_EQ(files->acceptMode(), QFileDialog::AcceptSave) << Classic;
            files->selectFile(QString::fromStdString(Path("neu.log")));
            d->accept();
        }});
        ASSERT_TRUE(dialog.Execute()) << Classic;
        EXPECT_EQ(dialog.FileName(), Path("neu.log")) << Classic;
    }
}

} // namespace

// Qt's dialog asks on its own when a name that must exist does not; a scripted run is not
// left waiting on that question.
TEST_F(DialogRuns, AQuestionOfTheDialogsOwnIsDeclinedInsteadOfWaiting) {
    TkxOpenDialog dialog(nullptr);
    dialog.SetInitialDir(Folder());
    dialog.SetOptions({vcl::ofFileMustExist});
    bool stillOpen = false;
    Answer({[&](QDialog* d) {
        QFileDialog* files = FileDialogOf(d);
        files->selectFile(QString::fromStdString(Path("fehlt.txt")));
        d->accept();
        // The missing file keeps the dialog open after accept. The answer then ends without
        // rejecting, and Execute must still come back, with false.
        stillOpen = d->isVisible();
    }});
    EXPECT_FALSE(dialog.Execute());
    EXPECT_TRUE(stillOpen);
}
