// The class library's save dialog on the unit's file dialog: default extension, filter,
// the overwrite prompt and a cancel that keeps the name.
#include "tests/fixtures/gui/GuiHarness.h"

#include "platform/vcl/Dialogs.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QFileDialog>

#include <unistd.h>

#include <filesystem>
#include <fstream>

using namespace vcl;

namespace {

// Runs the save dialog against a real temporary folder holding one file, alt.txt. Execute blocks
// while the dialog is open, so each test first installs a responder that picks a file and accepts
// or rejects, and then checks the result and FileName. TearDown removes the responder and the
// folder.
class SaveDialog : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time out of each other's folders.
        Folder = std::filesystem::temp_directory_path() / ("save-dialog-" + std::to_string(::getpid()));
        std::filesystem::remove_all(Folder);
        std::filesystem::create_directories(Folder);
        std::ofstream(Folder / "alt.txt") << "alt";
        Dialog.SetInitialDir(Folder.string());
        Dialog.SetDefaultExt("txt");
        Dialog.SetFilter("Debugmeldung (*.txt)|*.txt");
        Dialog.SetOptions({ofOverwritePrompt, ofHideReadOnly});
    }
    void TearDown() override {
        // The responders capture locals of their test by reference, so none may stay installed
        // after it.
        SetDialogResponder(nullptr);
        std::filesystem::remove_all(Folder);
    }
    std::string Path(const char* Name) const { return (Folder / Name).string(); }

    std::filesystem::path Folder;
    TSaveDialog Dialog{nullptr};
};

} // namespace

TEST_F(SaveDialog, ANameWithoutExtensionGetsTheDefaultOne) {
    SetDialogResponder([&](QDialog* d) {
        auto* files = qobject_cast<QFileDialog*>(d);
        ASSERT_NE(files, nullptr);
        EXPECT_EQ(files->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(files->nameFilters().size(), 1);
        files->selectFile(QString::fromStdString(Path("bericht")));
        d->accept();
    });
    ASSERT_TRUE(Dialog.Execute());
    EXPECT_EQ(Dialog.FileName(), Path("bericht.txt"));
    // Names and masks alternate between the bars, so the last type is B, and its two masks stay
    // together in one string.
    EXPECT_EQ(FileDialogTypes("A|*.a|B|*.b;*.c").back().Masks, "*.b;*.c");
}

TEST_F(SaveDialog, AnExistingFileIsNotTakenWithoutTheOverwriteQuestion) {
    Dialog.SetFileName("/vorher.txt");
    bool stayedOpen = false;
    SetDialogResponder([&](QDialog* d) {
        auto* files = qobject_cast<QFileDialog*>(d);
        files->selectFile(QString::fromStdString(Path("alt.txt")));
        d->accept(); // the question is declined in tests
        // Still visible after accept means that the declined question kept the dialog open; reject
        // then closes it, so that Execute can return false.
        stayedOpen = d->isVisible();
        d->reject();
    });
    EXPECT_FALSE(Dialog.Execute());
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(Dialog.FileName(), "/vorher.txt");
}
