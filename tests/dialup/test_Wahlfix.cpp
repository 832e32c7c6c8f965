// The dial-up manager: its commands and dialling on the simulated RAS (in this process),
// and the message protocol and single instance of the program (as a process).
#include "tests/fixtures/CaseName.h"
#include "tests/fixtures/RasOutsideDialer.h"
#include "tests/fixtures/gui/GuiHarness.h"

#include "Runtime/kxRegistry.h"
#include "dialup/RasDialDialog.h"
#include "dialup/WahlfixPackage.h"
#include "platform/ras/RasApi.h"
#include "platform/ras/RasDlg.h"
#include "platform/win/Registry.h"
#include "platform/win/User.h"
#include "platform/win/Windows.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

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
    void SetUp() override {
        FDir = (fs::path(std::getenv("HOME")) / ("dial-" + std::to_string(getpid()))).string();
        fs::remove_all(FDir);
        fs::create_directories(FDir + "/registry");
        FBook = FDir + "/rasphone.ini";
        setenv("KX_RAS_PHONEBOOK", FBook.c_str(), 1);
        auto location = win::DefaultRegistryLocation();
        location.UserDir = FDir + "/registry";
        win::SetRegistryLocation(location);
        ras::SetRasSleep([](uint32_t) {});
    }
    void TearDown() override {
        delete Form;
        ras::SetRasSleep(nullptr);
        win::SetRegistryLocation(win::DefaultRegistryLocation());
        fs::remove_all(FDir);
    }
    void Book(const std::string& text) { std::ofstream(FBook) << text; }
    TfrmRasDial* Make() {
        Form = new TfrmRasDial(nullptr);
        return Form;
    }
    std::string Log() const { return Form->memLog->Text(); }
    std::string FDir, FBook;
    TfrmRasDial* Form = nullptr;
};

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
    Book("[Zentrale]\nSimSteps=0,5,14,8192\n[B\xFCro]\nSimSteps=0,8192\n");
    Make();
    EXPECT_EQ(Form->ExecuteCommands("/CONNECT(b\xFCro)-a"), DIALRES_DONE);
    EXPECT_TRUE(Form->Connected());
    EXPECT_NE(Form->ConnHandle(), 0u);
    EXPECT_EQ(Form->DialHandle(), 0u);
    EXPECT_EQ(Form->GetSelectedEntry(), "B\xFCro");
    EXPECT_EQ(Form->GetCaption(), "DF\xDC-Verbindung - Online");
    const std::string log = Log();
    EXPECT_NE(log.find("Wahlvorgang...\r\nVersuche Verbindung zu \"B\xFCro\" herzustellen"), std::string::npos);
    EXPECT_NE(log.find("Verbunden"), std::string::npos);
    EXPECT_EQ(log.find("Aktive DF\xDC-Verbindung"), std::string::npos); // dialled here
    EXPECT_EQ(Form->btnHangup->Action(), Form->actRasDialDisconnect);
    EXPECT_FALSE(Form->actRasDialConnect->Enabled());

    // Connected: a connect answers at once, the check says so.
    EXPECT_EQ(Form->ExecuteCommands("/CONNECT(Zentrale)-A"), DIALRES_DONE);
    EXPECT_EQ(Form->ExecuteCommands("/CHECKCONNECTED"), DIALRES_CONNECTED);
    EXPECT_EQ(Form->ExecuteCommands("/DISCONNECT"), DIALRES_DONE);
    Form->UpdateStatus();
    EXPECT_FALSE(Form->Connected());
    EXPECT_EQ(Form->ConnHandle(), 0u);
    EXPECT_EQ(Form->btnHangup->Action(), Form->actRasDialHide);
    EXPECT_TRUE(Form->actRasDialConnect->Enabled());
    EXPECT_EQ(Form->GetCaption(), "DF\xDC-Verbindung - Offline");
}

TEST_F(DialTest, AFailingDialIsHungUpAndItsHiddenWaitEndsFailed) {
    Book("[Zentrale]\nSimSteps=0,5,14,8192\nSimFail=691@5\n");
    Make();
    EXPECT_EQ(Form->ExecuteCommands("/CONNECT(Zentrale)-A"), DIALRES_FAILED);
    EXPECT_FALSE(Form->Connected());
    EXPECT_EQ(Form->DialHandle(), 0u);
    EXPECT_EQ(Form->ConnHandle(), 0u);
    EXPECT_NE(Log().find("Benutzername oder Kennwort"), std::string::npos);
    EXPECT_EQ(Form->GetCaption(), "DF\xDC-Verbindung - Offline");
}

TEST_F(DialTest, AnUnknownEntryWarnsAndTheHiddenWaitEndsFailed) {
    Book("[Zentrale]\n");
    Make();
    std::string shown;
    guitest::AnswerNextModal([&](vcl::TCustomForm* box) {
        shown = box->Caption();
        box->SetModalResult(vcl::mrOk);
    });
    EXPECT_EQ(Form->ExecuteCommands("/CONNECT(Fehlt)-A"), DIALRES_FAILED);
    EXPECT_EQ(guitest::PendingAnswers(), 0u);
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
    ras::SetRasLibraryPresent(false);
    Make();
    ras::SetRasLibraryPresent(true);
    EXPECT_EQ(Log(), "RASAPI32.DLL ist nicht installiert.\r\n");
    EXPECT_EQ(Form->comRasAccounts->Items()->Count(), 0);
}

TEST_F(DialTest, AConnectionMadeOutsideIsTakenOverByThePoll) {
    Book("[Zentrale]\n[Alt]\n");
    Make();
    TRasOutsideDialer outside(KX_RAS_OUTSIDE_DIALER, "Zentrale");
    ASSERT_EQ(outside.Line, "connected\n");
    Form->UpdateStatus();
    EXPECT_TRUE(Form->Connected());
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
    Form->SelectEntry("zentrale");
    Form->comRasAccountsChange(Form->comRasAccounts);
    EXPECT_EQ(Form->edtUser->Text(), "anna");
    Form->edtPassword->SetText("geheim");
    Form->cbxSavePW->SetChecked(false);
    Form->SaveEntrySettings();
    EXPECT_EQ(Form->MagRasCon->Password(), "geheim"); // used by the next dial, not stored
    Form->MagRasCon->GetDialParams();
    EXPECT_FALSE(Form->MagRasCon->PasswordSaved());
    Form->cbxSavePW->SetChecked(true);
    Form->SaveEntrySettings();
    Form->MagRasCon->GetDialParams();
    EXPECT_TRUE(Form->MagRasCon->PasswordSaved());
    Form->WriteAutoConnect("Zentrale", true);
    EXPECT_TRUE(Form->ReadAutoConnect("Zentrale"));
    EXPECT_FALSE(Form->ReadAutoConnect(""));
    delete Form;
    Form = nullptr;

    TkxRegistry Reg(win::KEY_READ);
    EXPECT_EQ(Reg.ReadString(win::HKEY_CURRENT_USER, "RemoteAccess", "BrevalundeProfile", ""), "Zentrale");
    EXPECT_EQ(Reg.ReadString(win::HKEY_CURRENT_USER, "Software\\Velanti\\Brevalunde\\3.0\\RasDial", "WndRect", "")
                  .empty(),
              false);
    // The next start selects the profile's entry, and an auto-connect entry dials without
    // a mode.
    Make();
    EXPECT_EQ(Form->GetSelectedEntry(), "Zentrale");
    EXPECT_TRUE(Form->cbxAutoConnect->Checked());
    EXPECT_EQ(Form->ExecuteCommands("/CONNECT"), DIALRES_DONE);
    EXPECT_TRUE(Form->Connected());
    Form->HangUp();
}

TEST_F(DialTest, NewAndRenameGoThroughTheirDialogsAndSelectTheEntry) {
    Book("[Zentrale]\n");
    ras::RasDlgInitialization();
    Make();
    guitest::AnswerNextModal([](vcl::TCustomForm* form) {
        auto* dialog = dynamic_cast<ras::TRasEntryForm*>(form);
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
    Reg.WriteString("WndRect", " 0x20 ;x;-5;500");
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

TEST_P(Caption, PutsTheTitleInFront) {
    Book("");
    Make();
    Form->SetCaption(GetParam().Value);
    EXPECT_EQ(Form->GetCaption(), GetParam().Expected);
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

TEST(CompareLength, ComparesPlainOrTrimmedLengths) {
    EXPECT_EQ(wahlfix::CompareLength("ab", "abc", false), -1);
    EXPECT_EQ(wahlfix::CompareLength("abc", "ab", false), 1);
    EXPECT_EQ(wahlfix::CompareLength(" ab ", "ab", false), 1);
    EXPECT_EQ(wahlfix::CompareLength(" ab ", "ab", true), 0);
}

// ---- the program as a process -------------------------------------------------------

class WahlfixProcess : public DialTest {
protected:
    pid_t Start(std::vector<std::string> args) {
        const pid_t pid = fork();
        if (pid == 0) {
            std::vector<char*> argv{const_cast<char*>(KX_WAHLFIX)};
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(KX_WAHLFIX, argv.data());
            _exit(127);
        }
        return pid;
    }
    // The window, once its commands are served (its title comes before the form).
    win::HWND WaitForWindow() {
        for (int i = 0; i < 1000; ++i) {
            if (win::HWND h = win::FindWindowA("TApplication", kWahlfixTitle))
                if (Send(h, WMCD_COMMANDLINE, "/?") == DIALRES_DONE)
                    return h;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return 0;
    }
    int64_t Send(win::HWND h, uint64_t dwData, const std::string& text, bool withData = true) {
        std::vector<char> bytes(text.begin(), text.end());
        bytes.push_back('\0');
        win::COPYDATASTRUCT data{};
        data.dwData = dwData;
        data.cbData = withData ? win::DWORD(bytes.size()) : 0;
        data.lpData = withData ? bytes.data() : nullptr;
        return int64_t(win::SendMessageA(h, win::WM_COPYDATA, 0, win::LPARAM(&data)));
    }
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
    EXPECT_EQ(Send(h, 1041, ""), DIALRES_NOTCONNECTED); // "/DIALOG,/CHECKCONNECTED"
    EXPECT_EQ(Send(h, WMCD_COMMANDLINE, "", false), int64_t(h)); // nothing to execute
    EXPECT_EQ(Send(h, 1037 + 32, "", false), DIALRES_DONE);      // "/DIALOG,/QUIT"
    EXPECT_EQ(Exit(first), 0);

    // A second start with parameters: the first executes them (here: ends), the second
    // ends with 0.
    const pid_t again = Start({});
    ASSERT_NE(WaitForWindow(), 0u);
    const pid_t second = Start({"/QUIT"});
    EXPECT_EQ(Exit(second), 0);
    EXPECT_EQ(Exit(again), 0);
}

} // namespace
