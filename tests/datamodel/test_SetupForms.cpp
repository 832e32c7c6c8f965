/*
 * Runs TSetup's control and form-placement calls against a settings table and checks both sides:
 * the control or form, and the row that Stored finds. Each test calls Open first and returns when
 * it fails, because store and form do not exist then. The first argument of a LoadSave call gives
 * the direction, true filling the control from the key and false writing the control to it.
 * SaveFormState and RestoreFormState do the same for a form's position, client size and window
 * state, under two keys built from the form's name.
 */
#include "datamodel/Setup.h"

#include "controls/kxCheckBox.h"
#include "database/DVSoft.h"
#include "tests/database/TestLog.h"
#include "tests/datamodel/SetupDatabase.h"
#include "tests/fixtures/gui/GuiHarness.h"

#include "platform/vcl/StdCtrls.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// A settings dialog's form; its placement is stored under "frmSetupProbe".
class TfrmSetupProbe : public vcl::TForm {
public:
    using vcl::TForm::TForm;
};

namespace {

// FStore is built on a raw pointer to FProvider, so the provider has to outlive it. FStore and
// FForm stay null until Open has made the database.
class SetupControls : public setuptest::SetupDatabase {
protected:
    bool Open() {
        if (!MakeDatabase())
            return false;
        FProvider = NewProvider();
        FStore = std::make_unique<TSetup>(FProvider.get());
        FStore->SetUser("ABC");
        // User and row are in place before Load, so the store loads settings of ABC and not an
        // empty set.
        Insert("ABC", "Loaded", "J");
        FStore->Load();
        FForm = std::make_unique<TfrmSetupProbe>(nullptr);
        // These are outer bounds; the client area is smaller by the border and caption.
        FForm->SetBounds(40, 30, 400, 300);
        return true;
    }
    // Releases in reverse order of creation: the store goes before the provider it points to, and
    // the database last. Resetting null pointers is harmless, so this also works after Open has
    // stopped early.
    void TearDown() override {
        FForm.reset();
        FStore.reset();
        FProvider.reset();
        SetupDatabase::TearDown();
    }

    std::unique_ptr<TDVDBProvider> FProvider;
    std::unique_ptr<TSetup> FStore;
    std::unique_ptr<TfrmSetupProbe> FForm;
};

TEST_P(SetupControls, ACheckBoxShowsAndSavesItsKey) {
    if (!Open())
        return;
    // The form owns the box and deletes it, so the plain new needs no matching delete.
    auto* box = new TkxCheckBox(FForm.get());
    box->SetParent(FForm.get());
    FStore->WriteString("KLWSymbol", "J");
    FStore->LoadSaveCheckBox(true, "KLWSymbol", box);
    EXPECT_TRUE(box->Checked());
    box->SetChecked(false);
    FStore->LoadSaveCheckBox(false, "KLWSymbol", box);
    // An unchecked box is stored as "N"; the key is not removed.
    EXPECT_EQ(Stored("ABC", "KLWSymbol"), "N");
}

TEST_P(SetupControls, AnEditSavesOnlyWhatTheUserChangedAndTracesASecretMasked) {
    if (!Open())
        return;
    auto* edit = new vcl::TEdit(FForm.get());
    edit->SetParent(FForm.get());
    edit->SetName("edtVorwahl");
    FStore->WriteString("KLWLandesvorwahl", "49");
    FStore->LoadSaveEdit(true, "KLWLandesvorwahl", edit);
    EXPECT_EQ(edit->Text(), "49");
    // Loading leaves Modified off, so a save straight after a load would write nothing.
    EXPECT_FALSE(edit->Modified());

    TestLog log;
    DGS()->Active = true;
    edit->SetText("43");
    // The flag is set by hand because no user types here. The text is already 43, yet the first
    // save must leave 49 in the table; only the second one, with the flag on, writes 43 and clears
    // the flag.
    edit->SetModified(false);
    FStore->LoadSaveEdit(false, "KLWLandesvorwahl", edit);
    EXPECT_EQ(Stored("ABC", "KLWLandesvorwahl"), "49");
    edit->SetModified(true);
    FStore->LoadSaveEdit(false, "KLWLandesvorwahl", edit);
    EXPECT_EQ(Stored("ABC", "KLWLandesvorwahl"), "43");
    EXPECT_FALSE(edit->Modified());

    auto* password = new vcl::TEdit(FForm.get());
    password->SetParent(FForm.get());
    password->SetName("edtKennung");
    password->SetPasswordChar('*');
    password->SetText("Streng9");
    password->SetModified(true);
    FStore->LoadSaveEdit(false, "EBayFTPUsername", password);
    DGS()->Active = false;
    // The log is closed before its text is counted.
    log.Close();
    EXPECT_EQ(log.Count("<LSS Ctrl=\"edtVorwahl\" Key=\"KLWLandesvorwahl\" Modified=\"N\""), 1) << log.Text();
    EXPECT_EQ(log.Count("<LSS Ctrl=\"edtVorwahl\" Key=\"KLWLandesvorwahl\" Modified=\"J\""), 1) << log.Text();
    // Both saves of 43 are traced, including the one that wrote nothing.
    EXPECT_EQ(log.Count(">43</LSS>"), 2) << log.Text();
    // The mask is three characters long for a text of seven, so the trace does not show the length
    // either. The table still receives the real text.
    EXPECT_EQ(log.Count(">***</LSS>"), 1) << log.Text();
    EXPECT_EQ(log.Count("Streng9"), 0) << log.Text();
    EXPECT_EQ(Stored("ABC", "EBayFTPUsername"), "Streng9");
}

TEST_P(SetupControls, ANumericEditReadsHexadecimalAndFocusesItselfForAnyOtherText) {
    if (!Open())
        return;
    auto* edit = new vcl::TEdit(FForm.get());
    edit->SetParent(FForm.get());
    auto* other = new vcl::TEdit(FForm.get());
    other->SetParent(FForm.get());
    other->SetTop(40);
    guitest::ShowAndActivate(FForm.get());
    // The focus starts on the other edit, so finding it on the first one later proves that the
    // failed save moved it.
    other->SetFocus();

    // The blanks are ignored and hexadecimal 10 is stored as decimal 16.
    edit->SetText(" 0x10 ");
    edit->SetModified(true);
    FStore->LoadSaveNumEdit(false, "KLWTimeForProtokoll", edit);
    EXPECT_EQ(Stored("ABC", "KLWTimeForProtokoll"), "16");
    EXPECT_TRUE(edit->Modified()); // left as it was

    edit->SetText("zehn");
    edit->SetModified(true);
    try {
        FStore->LoadSaveNumEdit(false, "KLWTimeForProtokoll", edit);
        ADD_FAILURE() << "no exception";
    } catch (const EDVControlException& e) {
        EXPECT_STREQ(e.what(), "Der Wert \"zehn\" muss numerisch sein!");
        EXPECT_EQ(e.Control(), edit);
    }
    // Pending messages are handled first, so a focus change that was only posted counts as well.
    guitest::ProcessEvents();
    EXPECT_TRUE(edit->Focused());
    EXPECT_EQ(Stored("ABC", "KLWTimeForProtokoll"), "16");

    // Loading replaces the rejected text with the last value that was stored.
    FStore->LoadSaveNumEdit(true, "KLWTimeForProtokoll", edit);
    EXPECT_EQ(edit->Text(), "16");
}

// ---- Placement -------------------------------------------------------------------------

TEST_P(SetupControls, SavingAMinimizedFormWritesNothingAndAMaximizedOneOnlyItsState) {
    if (!Open())
        return;
    // Setting the client size directly makes the stored text independent of border widths. Its
    // order is left, top, client width, client height: 40;30;380;260.
    FForm->SetClientWidth(380);
    FForm->SetClientHeight(260);
    FStore->SaveFormState(FForm.get());
    EXPECT_EQ(Stored("ABC", "frmSetupProbe"), "40;30;380;260");
    EXPECT_EQ(Stored("ABC", "frmSetupProbeState"), "0");

    // The left edge moves to 90 so that a placement written while minimized would show up as a
    // changed text.
    FForm->SetLeft(90);
    FForm->SetWindowState(vcl::wsMinimized);
    FStore->SaveFormState(FForm.get());
    EXPECT_EQ(Stored("ABC", "frmSetupProbe"), "40;30;380;260");

    FForm->SetWindowState(vcl::wsMaximized);
    FStore->SaveFormState(FForm.get());
    EXPECT_EQ(Stored("ABC", "frmSetupProbeState"), "2");
    EXPECT_EQ(Stored("ABC", "frmSetupProbe"), "40;30;380;260");
}

// Given and Applied use a rectangle as four plain numbers: Right and Bottom hold client width and
// height, not edges. Rect(100, 50, 300, 200) is therefore 300 wide, not 200. Negative numbers in
// Applied are markers that the test resolves.
struct RestoreCase {
    const char* Name;
    const char* Placement; // nullptr: none stored
    const char* State;     // nullptr: none stored
    vcl::TRect Given;      // R on entry
    bool KeepPosition;
    vcl::TFormBorderStyle Border;
    // Limits the outer width; 0 sets no limit.
    int32_t MinWidth;
    // Forms created besides the tested one and FForm. With two of them a stored state of 2 no
    // longer maximizes.
    int32_t OtherForms;
    vcl::TRect Applied; // Left, Top, ClientWidth, ClientHeight afterwards
    // True only for state 2 on a sizeable form that may move and has no extra forms beside it.
    bool Maximized;
};

// A width of 0 on entry means the caller has no placement to offer, so the form keeps its own.
const vcl::TRect Zero = vcl::Rect(0, 0, 0, 0);
constexpr vcl::TFormBorderStyle Sizeable = vcl::bsSizeable;

// The form starts at 40, 30 with the client size of 400 x 300 outer pixels.
const RestoreCase RestoreCases[] = {
    {"StoredPlacement", "100;50;300;200", "0", Zero, false, Sizeable, 0, 0, vcl::Rect(100, 50, 300, 200), false},
    {"StoredMaximized", "100;50;300;200", "2", Zero, false, Sizeable, 0, 0, vcl::Rect(100, 50, 300, 200), true},
    {"StateOneNeverMaximizes", "100;50;300;200", "1", Zero, false, Sizeable, 0, 0, vcl::Rect(100, 50, 300, 200), false},
    {"KeepPosition", "100;50;300;200", "2", Zero, true, Sizeable, 0, 0, vcl::Rect(40, 30, 300, 200), false},
    {"DialogKeepsItsSize", "100;50;300;200", "2", Zero, false, vcl::bsDialog, 0, 0, vcl::Rect(100, 50, -1, -1), false},
    {"LeftAndAboveTheMonitor", "-50;-20;300;200", "0", Zero, false, Sizeable, 0, 0, vcl::Rect(0, 0, 300, 200), false},
    {"BeyondEveryWorkArea", "5000;4000;300;200", "0", Zero, false, Sizeable, 0, 0, vcl::Rect(-2, -2, 300, 200), false},
    {"NothingStoredCallersPlacement", nullptr, nullptr, vcl::Rect(10, 20, 350, 250), false, Sizeable, 0, 0,
     vcl::Rect(10, 20, 350, 250), false},
    {"NothingStoredWidthZero", nullptr, nullptr, Zero, false, Sizeable, 0, 0, vcl::Rect(40, 30, -1, -1), false},
    {"MinimumWidth", "100;50;300;200", "0", Zero, false, Sizeable, 500, 0, vcl::Rect(100, 50, -3, 200), false},
    {"ThreeFormsOnTheScreen", "100;50;300;200", "2", Zero, false, Sizeable, 0, 2, vcl::Rect(100, 50, 300, 200), false},
};

TEST_P(SetupControls, RestoringAPlacementAsTheStoreAndTheFormSay) {
    if (!Open())
        return;
    for (const RestoreCase& c : RestoreCases) {
        SCOPED_TRACE(c.Name);
        auto form = std::make_unique<TfrmSetupProbe>(nullptr);
        form->SetBorderStyle(c.Border);
        form->SetBounds(40, 30, 400, 300);
        form->Constraints()->SetMinWidth(c.MinWidth);
        // Measured before the restore, since the client size that belongs to 400 x 300 depends on
        // the system's borders.
        const int32_t clientWidth = form->ClientWidth(), clientHeight = form->ClientHeight();
        std::vector<std::unique_ptr<vcl::TForm>> others;
        for (int32_t i = 0; i < c.OtherForms; ++i)
            others.push_back(std::make_unique<vcl::TForm>(nullptr));
        // All cases share one store. The rows are deleted behind its back, so without the time
        // step below it could still answer with the previous case's values.
        Delete("SETUP", "ABC", "frmSetupProbe");
        Delete("SETUP", "ABC", "frmSetupProbeState");
        Advance(61); // the store sees the deletions
        if (c.Placement)
            FStore->WriteString("frmSetupProbe", c.Placement);
        if (c.State)
            FStore->WriteString("frmSetupProbeState", c.State);
        vcl::TRect r = c.Given;
        FStore->RestoreFormState(form.get(), r, c.KeepPosition);

        // -1: the form's own client size stayed; -2: within the monitor's work area; -3:
        // widened to the minimum.
        const vcl::TRect area = vcl::Screen->PrimaryMonitor()->WorkareaRect();
        // Where a form from 5000;4000 ends up depends on the monitor, so only its lying inside the
        // work area is checked.
        if (c.Applied.Left == -2) {
            EXPECT_GE(form->Left(), area.Left);
            EXPECT_LE(form->Left() + form->Width(), area.Right);
            EXPECT_GE(form->Top(), area.Top);
            EXPECT_LE(form->Top() + form->Height(), area.Bottom);
        } else {
            EXPECT_EQ(form->Left(), c.Applied.Left);
            EXPECT_EQ(form->Top(), c.Applied.Top);
        }
        if (c.Applied.Right == -3)
            EXPECT_EQ(form->Width(), c.MinWidth);
        else
            EXPECT_EQ(form->ClientWidth(), c.Applied.Right == -1 ? clientWidth : c.Applied.Right);
        EXPECT_EQ(form->ClientHeight(), c.Applied.Bottom == -1 ? clientHeight : c.Applied.Bottom);
        // The rectangle is also a result: it returns what was really applied, even where that
        // differs from the stored text.
        EXPECT_EQ(r, vcl::Rect(form->Left(), form->Top(), form->ClientWidth(), form->ClientHeight()));
        EXPECT_EQ(form->WindowState() == vcl::wsMaximized, c.Maximized);
    }
}

TEST_P(SetupControls, AMaximizedFormIsLeftAlone) {
    if (!Open())
        return;
    // A placement is stored, so an unchanged rectangle cannot be explained by a missing one.
    FStore->WriteString("frmSetupProbe", "100;50;300;200");
    FForm->SetWindowState(vcl::wsMaximized);
    vcl::TRect r = vcl::Rect(1, 2, 3, 4);
    FStore->RestoreFormState(FForm.get(), r, false);
    EXPECT_EQ(r, vcl::Rect(1, 2, 3, 4));
    EXPECT_EQ(FForm->WindowState(), vcl::wsMaximized);
}

INSTANTIATE_TEST_SUITE_P(Embedded, SetupControls, ::testing::Values(dbtest::Server::FirebirdEmbedded),
                         setuptest::SetupCaseName);

} // namespace
