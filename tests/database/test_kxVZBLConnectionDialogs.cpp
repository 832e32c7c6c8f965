// The Data.ini dialogs driven as a user would (offscreen, the harness answering the modal
// boxes and the file dialog): the server completion, the creation dialog's checks and
// write, the location dialog's checks, copy and browsing, the geometry in each look, and
// the command dialog's loop of the suite connection's asker.
#include "DatabaseFixture.h"
#include "tests/fixtures/CaseName.h"
#include "tests/fixtures/gui/GuiHarness.h"

#include "controls/kxButtons.h"
#include "controls/kxCheckBox.h"
#include "controls/kxDialogs.h"
#include "controls/kxExtCtrls.h"
#include "controls/kxForm.h"
#include "controls/kxLabels.h"
#include "database/kxVZBLConnectionDialogs.h"

#include "Runtime/kxSysUtils.h"

#include "platform/vcl/Dialogs.h"
#include "platform/win/File.h"
#include "platform/win/SysInfo.h"

#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>

#include <cerrno>
#include <memory>

namespace {

// The suite's folders with settings read from them (no suite ini: no current mandator).
class DataIniDialogs : public SuiteFolders {
protected:
    // The base comes first: it provides the folders that IniFolder() and root refer to. The ini
    // folder is pointed into them and created here, since tests write Data.ini there directly.
    void SetUp() override {
        SuiteFolders::SetUp();
        Settings = std::make_unique<TBLProgramSettings>(nullptr, TkxVersion("4.0"));
        Settings->IniFolder = IniFolder();
        std::filesystem::create_directories(Settings->IniFolder);
    }
    // The responder, the file fault and the drive mappings are global to the process, not members
    // of a dialog. Resetting them here also covers a test that an ASSERT ended early, so nothing
    // leaks into the next one. Settings goes before the base class tears down the folders it was
    // made on.
    void TearDown() override {
        vcl::SetDialogResponder(nullptr);
        win::SetFileFault({});
        win::ResetDriveMappings();
        Settings.reset();
        SuiteFolders::TearDown();
    }
    // The caller owns the form. It works on the raw Settings pointer, so it must be destroyed
    // before TearDown() releases Settings; a local variable in the test body ensures that.
    std::unique_ptr<TDataIniWizard_InputDlg> Wizard() {
        return std::unique_ptr<TDataIniWizard_InputDlg>(
            kxCreateForm<TDataIniWizard_InputDlg>(Settings->IniFolder + "Data.ini", Settings.get()));
    }
    std::unique_ptr<TDataIniInputDialog> Location() {
        return std::make_unique<TDataIniInputDialog>(0, Settings.get());
    }
    // Clicks OK on the shown dialog and answers the box that must come; its report (caption,
    // headline, text and details).
    static std::string ClickOKForBox(TkxButton* OK) {
        std::string shown;
        // Queued before the click, because Click() returns only after the modal box is closed. The
        // capture by reference is fine for the same reason: the answer runs while this function is
        // still on the stack.
        guitest::AnswerNextModal([&](vcl::TCustomForm* Form) {
            // The cast to a reference throws std::bad_cast if some other form comes up, so a wrong
            // dialog can't pass for the message box.
            shown = dynamic_cast<TfrmMsgBox&>(*Form).ReportCopy();
            Form->SetModalResult(vcl::mrOk);
        });
        OK->Click();
        return shown;
    }

    // Made anew for each test, so a mandator set by one test isn't current in the next.
    std::unique_ptr<TBLProgramSettings> Settings;
};

} // namespace

TEST_F(DataIniDialogs, TheServerCompletesAsTyped) {
    auto dialog = Wizard();
    guitest::ShowAndActivate(dialog.get());
    dialog->edtServer->SetFocus();
    auto* edit = qobject_cast<QLineEdit*>(dialog->edtServer->Widget());
    // One typed letter is completed to the whole name, and the added part "ocalhost" is left
    // selected, so that the next key replaces it.
    QTest::keyClicks(edit, "l");
    EXPECT_EQ(dialog->edtServer->Text(), "localhost");
    EXPECT_EQ(edit->selectedText(), "ocalhost");
    // The "a" overwrites the selected "ocalhost", giving "la". No proposal starts like that, so
    // the text stays as typed.
    QTest::keyClicks(edit, "a");
    EXPECT_EQ(dialog->edtServer->Text(), "la");
    dialog->edtServer->SetText("");
    // Four keys, each replacing whatever rest was proposed before it. In the end "127." is the
    // typed part and "0.0.1" the selected proposal.
    QTest::keyClicks(edit, "127.");
    EXPECT_EQ(dialog->edtServer->Text(), "127.0.0.1");
    EXPECT_EQ(edit->selectedText(), "0.0.1");
}

// ---- The creation dialog's checks --------------------------------------------------------

namespace {

// None belongs to the accepted rows, which return before the focus is compared.
enum class TFocus { None, Mandator, DBName };

// One row of the checks. Besides the placeholders named at File there is "<share>", a path on a
// mapped network share, and for Server "<computer>", replaced at run time because the computer's
// name can't be written into a table.
struct TCheckCase {
    const char* Name;
    const char* Mandator;
    std::string Server;
    std::string File; // "<missing>", "<present>" and "<denied>" stand for files made by the test
    const char* Warning; // nullptr: accepted
    TFocus Focus;
};

class CreationChecks : public DataIniDialogs, public ::testing::WithParamInterface<TCheckCase> {};

} // namespace

// Turns the row's placeholders into real files, faults or mappings first, then fills the dialog
// and clicks OK. A row with a warning expects a box, a dialog still open and the focus on the edit
// at fault; a row without one expects mrOk and no box.
TEST_P(CreationChecks, WarnAndFocusOrAccept) {
    const TCheckCase& c = GetParam();
    std::string file = c.File;
    const std::string folder = root + "/db";
    std::filesystem::create_directories(folder);
    if (file == "<missing>")
        file = folder + "/fehlt.fdb";
    else if (file == "<present>")
        Write(file = folder + "/da.fdb", "db");
    else if (file == "<denied>") {
        // The folder is never created. The fault makes the attribute query fail with EACCES for
        // paths below it and returns 0, no fault, for the rest. The row expects acceptance: a file
        // that can't be examined is not reported as missing.
        file = folder + "/gesperrt/x.fdb";
        win::SetFileFault([](std::string_view call, const std::string& path) {
            return call == "GetFileAttributesA" && path.find("/gesperrt/") != std::string::npos ? EACCES : 0;
        });
    } else if (file == "<share>") {
        std::filesystem::create_directories(root + "/share");
        // The UNC prefix leads to a real folder below root, so the share exists without a network.
        // The file x.fdb itself is not created; the warning expected is about the drive, not about
        // a missing file.
        win::SetDriveMapping("\\\\srv\\daten", root + "/share");
        file = "\\\\srv\\daten\\x.fdb";
    }
    auto dialog = Wizard();
    guitest::ShowAndActivate(dialog.get());
    dialog->edtMandator->SetText(c.Mandator);
    dialog->edtServer->SetText(c.Server == "<computer>" ? GetComputerName(true) : c.Server);
    dialog->edtDBName->SetText(file);
    // The focus is moved away from the edits, so that finding it on one of them afterwards proves
    // the dialog put it there.
    dialog->btnOK->SetFocus();
    if (!c.Warning) {
        dialog->btnOK->Click(); // a box would fail the test: no answer is given
        EXPECT_EQ(dialog->ModalResult(), vcl::mrOk);
        return;
    }
    const std::string shown = ClickOKForBox(dialog->btnOK);
    EXPECT_NE(shown.find(c.Warning), std::string::npos) << shown;
    // mrNone means the dialog stays open for a correction.
    EXPECT_EQ(dialog->ModalResult(), vcl::mrNone);
    EXPECT_EQ(dialog->ActiveControl(), c.Focus == TFocus::Mandator ? dialog->edtMandator : dialog->edtDBName);
    // A refused entry must not leave a Data.ini behind, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(Settings->IniFolder + "Data.ini"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, CreationChecks,
    ::testing::Values(
        TCheckCase{"BlankMandator", "  ", "", "<present>", "eindeutige Mandantenbezeichnung", TFocus::Mandator},
        TCheckCase{"LeadingBlanks", " Firma", "", "<present>", nullptr, TFocus::None},
        TCheckCase{"NoFile", "Firma", "srv1", "  ", "Verzeichnis und den Dateinamen", TFocus::DBName},
        TCheckCase{"LocalhostMissing", "Firma", "localhost", "<missing>", "lokale Datenbank-Datei", TFocus::DBName},
        TCheckCase{"ComputerMissing", "Firma", "<computer>", "<missing>", "lokale Datenbank-Datei", TFocus::DBName},
        TCheckCase{"LoopbackMissing", "Firma", "127.0.0.1", "<missing>", "lokale Datenbank-Datei", TFocus::DBName},
        TCheckCase{"EmptyServerMissing", "Firma", "", "<missing>", "lokale Datenbank-Datei", TFocus::DBName},
        TCheckCase{"RemoteServerMissing", "Firma", "srv1", "<missing>", nullptr, TFocus::None},
        TCheckCase{"LocalPresent", "Firma", "LOCALHOST", "<present>", nullptr, TFocus::None},
        TCheckCase{"LocalAliasWithoutPath", "Firma", "localhost", "kunden", nullptr, TFocus::None},
        TCheckCase{"LocalFileNotToBeExamined", "Firma", "localhost", "<denied>", nullptr, TFocus::None},
        TCheckCase{"NetworkDrive", "Firma", "srv1", "<share>", "verweist auf ein Netzlaufwerk", TFocus::DBName}),
    [](const auto& info) { return testnames::Text(info.param.Name); });

TEST_F(DataIniDialogs, OkAddsTheTrimmedSectionLeavesTheOthersAndMakesItTheMandator) {
    const std::string dataIni = Settings->IniFolder + "Data.ini";
    // The file starts with a comment line and a foreign section, so that rewriting or reordering
    // by the dialog would show in the comparison of the first bytes.
    const std::string before = "; vom Server\r\n[Net]\r\nDBServer=srv0\r\nDBName=/net.fdb\r\n\r\n[MD-A]\r\nDBName=/a.fdb\r\n";
    Write(dataIni, before);
    auto dialog = Wizard();
    guitest::ShowAndActivate(dialog.get());
    // Blanks at both ends, to be trimmed before the name goes into the section: "[MD-Mandant 2]".
    dialog->edtMandator->SetText("  Mandant 2 ");
    dialog->edtServer->SetText("srv1");
    dialog->edtDBName->SetText("C:\\db\\x.fdb");
    dialog->btnOK->Click();
    EXPECT_EQ(dialog->ModalResult(), vcl::mrOk);
    const std::string after = Read(dataIni);
    // The old content must be kept byte for byte, with the new section appended after it. ASSERT,
    // since the search below says little if this doesn't hold.
    ASSERT_EQ(after.substr(0, before.size()), before);
    EXPECT_NE(after.find("[MD-Mandant 2]\r\nDBServer=srv1\r\nDBName=C:\\db\\x.fdb\r\n"), std::string::npos) << after;
    // No current mandator: the new one is the workstation's now, and the settings know it.
    EXPECT_EQ(Settings->Mandator, "Mandant 2");
    const std::string suiteIni = Read(Settings->IniFolder + "Brevalunde.ini");
    EXPECT_NE(suiteIni.find("[" + Workstation() + "]\r\nMandator=Mandant 2\r\n"), std::string::npos) << suiteIni;
    // With a current mandator the suite ini is left alone.
    Settings->Mandator = "Firma";
    // Removed so that its mere existence at the end would reveal a write by the second dialog.
    std::filesystem::remove(Settings->IniFolder + "Brevalunde.ini");
    // The mandator edit keeps the name the dialog proposes; this run is about the settings, not
    // the section.
    auto second = Wizard();
    guitest::ShowAndActivate(second.get());
    second->edtServer->SetText("srv1");
    second->edtDBName->SetText("/b.fdb");
    second->btnOK->Click();
    EXPECT_EQ(second->ModalResult(), vcl::mrOk);
    EXPECT_EQ(Settings->Mandator, "Firma");
    EXPECT_FALSE(std::filesystem::exists(Settings->IniFolder + "Brevalunde.ini"));
}

TEST_F(DataIniDialogs, TheCreationDialogsAcceleratorsAndFrameFocus) {
    auto dialog = Wizard();
    // True when a picture was requested and taken; the test then has nothing more to check and is
    // skipped.
    if (guitest::ShowForScreenshot(dialog.get()))
        GTEST_SKIP() << "the picture for tools/screenshot is taken";
    guitest::ShowAndActivate(dialog.get());
    // The proposed name while there is no Data.ini yet.
    EXPECT_EQ(dialog->edtMandator->Text(), "Mandant 1");
    guitest::KeyClick(Qt::Key_S, Qt::AltModifier);
    EXPECT_EQ(dialog->ActiveControl(), dialog->edtServer);
    // The frame drawn around an edit is a shape of its own, so its focused look has to follow the
    // edit's focus, and the one left must lose it.
    EXPECT_TRUE(dialog->shpServer->FocusedLook());
    EXPECT_FALSE(dialog->shpMandator->FocusedLook());
    guitest::KeyClick(Qt::Key_M, Qt::AltModifier);
    EXPECT_EQ(dialog->ActiveControl(), dialog->edtMandator);
    // Escape cancels.
    guitest::KeyClick(Qt::Key_Escape);
    EXPECT_EQ(dialog->ModalResult(), vcl::mrCancel);
}

// ---- The location dialog -------------------------------------------------------------

TEST_F(DataIniDialogs, TheLocationDialogsChecks) {
    const std::string server = root + "/server/";
    Write(server + "data.ini", "[MD-A]\r\n");
    Write(server + "Data.txt", "x");
    // In order: blanks only, an existing file with the wrong name, and the right name in a folder
    // that doesn't exist. "\xFC" is the single ANSI byte of the u umlaut, as the report isn't
    // UTF-8; the escape ends there because "l" is no hex digit.
    struct Case {
        std::string Text;
        std::string Warning;
    } cases[] = {
        {"   ", "Speicherort der Datenbankverbindungs-"},
        {server + "Data.txt", "\"" + (server + "Data.txt") + "\" ist keine g\xFCltige"},
        {server + "fehlt/Data.ini", "konnte nicht gefunden werden"},
    };
    // A fresh dialog per case, so that the text and focus left by one refusal can't influence the
    // next.
    for (const Case& c : cases) {
        auto dialog = Location();
        guitest::ShowAndActivate(dialog.get());
        dialog->edtInput->SetText(c.Text);
        dialog->btnOK->SetFocus();
        const std::string shown = ClickOKForBox(dialog->btnOK);
        EXPECT_NE(shown.find(c.Warning), std::string::npos) << c.Text << ": " << shown;
        EXPECT_EQ(dialog->ModalResult(), vcl::mrNone) << c.Text;
        EXPECT_EQ(dialog->ActiveControl(), dialog->edtInput) << c.Text;
    }
    auto dialog = Location();
    EXPECT_EQ(dialog->cbxSaveInput->Caption(), "&Kopie der Konfigurationsdatei lokal speichern.");
    EXPECT_FALSE(dialog->cbxSaveInput->Checked());
    guitest::ShowAndActivate(dialog.get());
    // The file was written as "data.ini" above; the text must also come back unchanged, not
    // normalised to "Data.ini".
    dialog->edtInput->SetText(server + "data.ini"); // any case of the name
    dialog->btnOK->Click();
    EXPECT_EQ(dialog->ModalResult(), vcl::mrOk);
    EXPECT_EQ(dialog->edtInput->Text(), server + "data.ini");
}

TEST_F(DataIniDialogs, TheLocalCopyIsMadeOnlyWhereNoneIsYet) {
    const std::string source = root + "/server/Data.ini";
    Write(source, "[MD-A]\r\nDBName=/a.fdb\r\n");
    const std::string local = Settings->IniFolder + "Data.ini";
    auto dialog = Location();
    dialog->edtInput->SetText(source);
    if (guitest::ShowForScreenshot(dialog.get()))
        GTEST_SKIP() << "the picture for tools/screenshot is taken";
    guitest::ShowAndActivate(dialog.get());
    dialog->cbxSaveInput->SetChecked(true);
    dialog->btnOK->Click();
    EXPECT_EQ(dialog->ModalResult(), vcl::mrOk);
    // After copying, the edit holds the path of the copy, so whoever reads the result goes on with
    // the local file.
    EXPECT_EQ(dialog->edtInput->Text(), local);
    EXPECT_EQ(Read(local), Read(source));
    // A copy already there stays; the error box names both files.
    Write(local, "alt");
    auto again = Location();
    guitest::ShowAndActivate(again.get());
    again->edtInput->SetText(source);
    again->cbxSaveInput->SetChecked(true);
    const std::string shown = ClickOKForBox(again->btnOK);
    EXPECT_NE(shown.find("keine lokale Kopie"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Quelle: " + source), std::string::npos) << shown;
    EXPECT_NE(shown.find("Ziel: " + local), std::string::npos) << shown;
    // The failed copy keeps the dialog open with the source still entered, so the user can clear
    // the check box and go on without a copy.
    EXPECT_EQ(again->ModalResult(), vcl::mrNone);
    EXPECT_EQ(again->edtInput->Text(), source);
    EXPECT_EQ(Read(local), "alt");
}

TEST_F(DataIniDialogs, CtrlEnterAltDownAndTheButtonBrowse) {
    const std::string chosen = root + "/server/Data.ini";
    Write(chosen, "[MD-A]\r\n");
    auto dialog = Location();
    int opened = 0;
    // Answers the file dialog each time it opens and counts it, so that a key that opens none or
    // two is noticed. It stays set for all three browses; TearDown() removes it.
    vcl::SetDialogResponder([&](QDialog* d) {
        ++opened;
        auto* files = qobject_cast<QFileDialog*>(d);
        ASSERT_NE(files, nullptr);
        files->selectFile(QString::fromStdString(chosen));
        d->accept();
    });
    // This runs inside ExecuteResult() below, while the dialog is modal; hence it is queued first.
    guitest::AnswerNextModal([&](vcl::TCustomForm* Form) {
        guitest::ShowAndActivate(Form);
        EXPECT_EQ(Form->ActiveControl(), dialog->edtInput);
        EXPECT_EQ(dialog->odlDataIni, nullptr); // made at the first browse
        guitest::KeyClick(Qt::Key_Return, Qt::ControlModifier);
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(dialog->edtInput->Text(), chosen);
        EXPECT_EQ(Form->ModalResult(), vcl::mrNone); // Ctrl+Enter is no OK
        ASSERT_NE(dialog->odlDataIni, nullptr);
        EXPECT_EQ(dialog->odlDataIni->Filter(), "Datenbankverbindungs-Konfigurationsdatei|Data.ini");
        // Emptied before the next browse, or the old text would satisfy the check even if nothing
        // was taken over.
        dialog->edtInput->SetText("");
        guitest::ShowAndActivate(Form); // the file dialog had the focus
        guitest::KeyClick(Qt::Key_Down, Qt::AltModifier);
        EXPECT_EQ(opened, 2);
        EXPECT_EQ(dialog->edtInput->Text(), chosen);
        dialog->edtInput->SetText("");
        dialog->btnDirDlg->Click();
        EXPECT_EQ(opened, 3);
        EXPECT_EQ(Form->ActiveControl(), dialog->edtInput);
        guitest::ShowAndActivate(Form);
        guitest::KeyClick(Qt::Key_Return); // the default button: OK with its checks
    });
    // Returns once the Return key above has closed the dialog with OK, and carries the accepted
    // file name.
    const TFileExistsResult result = dialog->ExecuteResult();
    EXPECT_TRUE(result.Found);
    EXPECT_EQ(result.FileName, chosen);
}

// ---- Geometry in each look -------------------------------------------------------------

namespace {

// A Windows release with or without visual styles, and the scheme number the dialog must derive
// from the two.
struct TLook {
    const char* Name;
    const char* Release;
    bool VisualStyles;
    uint8_t Scheme;
};

class DataIniGeometry : public DataIniDialogs, public ::testing::WithParamInterface<TLook> {
protected:
    // The release and styles must be set before the dialog is created, as it picks its scheme from
    // them. The version is cached, so without the reset the values of an earlier test would still
    // apply.
    void SetUp() override {
        win::SetWindowsRelease(win::ParseWindowsRelease(GetParam().Release));
        win::SetVisualStyles(GetParam().VisualStyles);
        ResetWindowsVersionCache();
        DataIniDialogs::SetUp();
    }
    // The cache is cleared last, after the release is back to normal; cleared earlier, it could be
    // filled again with the simulated one.
    void TearDown() override {
        DataIniDialogs::TearDown();
        win::ResetWindowsRelease();
        win::ResetVisualStyles();
        ResetWindowsVersionCache();
    }
};

} // namespace

TEST_P(DataIniGeometry, OnlySidewaysGrowthAndTheBandOfTheAeroLook) {
    const TLook& look = GetParam();
    auto dialog = Wizard();
    EXPECT_EQ(dialog->Scheme(), look.Scheme);
    // Minimum and maximum equal the current height, which leaves the width as the one thing a user
    // can change.
    EXPECT_EQ(dialog->Constraints()->MinHeight(), dialog->Height());
    EXPECT_EQ(dialog->Constraints()->MaxHeight(), dialog->Height());
    EXPECT_LE(dialog->Constraints()->MinWidth(), dialog->Width());
    // A shape of 335 with a margin of 10 on both sides gives 355, the least client width.
    EXPECT_GE(dialog->ClientWidth(), 2 * 10 + 335);
    EXPECT_GE(dialog->ClientWidth(), 2 * dialog->lblHint->Left() + dialog->lblHint->Width());
    // Made 355 wide, then widened for the hint: the anchored shapes and edits took the rest.
    const int32_t wider = dialog->ClientWidth() - 355;
    // With a client width of 400, for example, wider is 45 and the shape must be 380.
    EXPECT_EQ(dialog->shpDBName->Width(), 335 + wider);
    EXPECT_EQ(dialog->shpMandator->Top(), dialog->lblMandator->Top() + dialog->lblMandator->Height() + 3);
    EXPECT_EQ(dialog->shpMandator->Height(), dialog->lblMandator->Height() + 5);
    // The edit lies inside its frame: 331 wide against 335, starting 2 below the frame's top and 3
    // less in height.
    EXPECT_EQ(dialog->edtDBName->BoundsRect(),
              (vcl::TRect{13, dialog->shpDBName->Top() + 2, 13 + 331 + wider,
                          dialog->shpDBName->Top() + 2 + dialog->shpDBName->Height() - 3}));
    EXPECT_EQ(dialog->btnOK->Top(), dialog->shpDBName->Top() + dialog->shpDBName->Height() + 15);
    EXPECT_EQ(dialog->ClientHeight(), dialog->btnOK->Top() + dialog->btnOK->Height() + 5);
    EXPECT_EQ(dialog->btnCancel->Left() + dialog->btnCancel->Width(), dialog->ClientWidth() - 21);
    const bool themed = look.Scheme == 4 || look.Scheme == 5;
    // The band reaches from 3 above the buttons to the bottom edge. As the client area ends 5
    // below btnOK, that is the button's height plus 8, so 33 for a button of 25.
    EXPECT_EQ(dialog->ButtonBandHeight(), themed ? dialog->ClientHeight() - dialog->btnOK->Top() + 3 : 0);
    EXPECT_EQ(dialog->lblHint->Font()->Style().Contains(vcl::fsBold), !themed);
    // Wider, the shapes and edits follow; the height stays.
    const int32_t height = dialog->Height();
    dialog->SetWidth(dialog->Width() + 100);
    // The constraints must swallow this change, while the 100 added to the width go fully to
    // shapes and edits: 335 becomes 435, 331 becomes 431.
    dialog->SetHeight(height + 50);
    EXPECT_EQ(dialog->Height(), height);
    EXPECT_EQ(dialog->shpDBName->Width(), 435 + wider);
    EXPECT_EQ(dialog->edtDBName->Width(), 431 + wider);
}

// Classic and Luna share one release and differ in the visual styles alone, which separates scheme
// 0 from 1. The two later releases get the band.
INSTANTIATE_TEST_SUITE_P(Looks, DataIniGeometry,
                         ::testing::Values(TLook{"Classic", "5.1.2600", false, 0}, TLook{"Luna", "5.1.2600", true, 1},
                                           TLook{"Vista", "6.0.6000", true, 4}, TLook{"Windows7", "6.1.7601", true, 5}),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---- The command dialog's loop ------------------------------------------------------------

TEST_F(DataIniDialogs, TheAskerLoopsUntilADialogSucceedsOrTheCommandDialogIsLeft) {
    // Builds the answer to one command dialog: the button to click, or a negative Index for
    // Escape. Index is captured by value, since the parameter is gone by the time the answer runs.
    auto command = [](int Index) {
        return [Index](vcl::TCustomForm* Form) {
            auto& dialog = dynamic_cast<TkxCommandDialog&>(*Form);
            // ASSERT rather than EXPECT, because the button is indexed below.
            ASSERT_EQ(dialog.CommandButtons().size(), 2u);
            EXPECT_NE(dialog.lblHeadline->Caption().find("DATA.INI konnte nicht"), std::string::npos);
            if (Index < 0) {
                guitest::ShowAndActivate(Form);
                guitest::KeyClick(Qt::Key_Escape);
            } else {
                dialog.CommandButtons()[size_t(Index)]->Click();
            }
        };
    };
    // 240, the location dialog cancelled: asked again; Escape: not found.
    guitest::AnswerNextModal(command(0));
    // Answers are used in the order they were queued, so this one meets the location dialog opened
    // by the first command button.
    guitest::AnswerNextModal([](vcl::TCustomForm* Form) {
        EXPECT_NE(dynamic_cast<TDataIniInputDialog*>(Form), nullptr);
        dynamic_cast<TDataIniInputDialog&>(*Form).btnCancel->Click();
    });
    guitest::AnswerNextModal(command(-1));
    EXPECT_FALSE(AskForDataIni(nullptr).Found);

    // 241 with the creation dialog's OK: the ini folder's Data.ini.
    guitest::AnswerNextModal(command(1));
    // The mandator edit isn't touched, so the proposed "Mandant 1" is what the connection finds
    // below.
    guitest::AnswerNextModal([](vcl::TCustomForm* Form) {
        auto& wizard = dynamic_cast<TDataIniWizard_InputDlg&>(*Form);
        wizard.edtServer->SetText("srv1");
        wizard.edtDBName->SetText("/db/suite.fdb");
        wizard.btnOK->Click();
    });
    kxVZBLConnectionDialogsInitialization();
    // The connection is given no file. The dialogs come up from within its own search for
    // Data.ini, so both answers had to be queued before this point.
    auto connection = std::make_unique<TVZBLConnection>(nullptr, Settings.get());
    EXPECT_EQ(connection->DataIniFile(), Settings->IniFolder + "Data.ini");
    EXPECT_EQ(connection->GetMandator(), "Mandant 1");
    // DBServer and DBName joined by a colon: "srv1" and "/db/suite.fdb".
    EXPECT_EQ(connection->GetMandatorValue(2), "srv1:/db/suite.fdb");
}
