// The updater's window: its parameters, its handlers of the update's events, and whole
// runs against a loopback HTTPS server with a caller window in a second process.
#include "tests/fixtures/CaseName.h"
#include "tests/fixtures/gui/GuiHarness.h"
#include "tests/fixtures/webupdate/UpdateSite.h"

#include "Runtime/kxStr.h"
#include "platform/win/CodePage.h"
#include "platform/win/Kernel.h"
#include "platform/win/User.h"
#include "updater/mainfrm.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace updatetest;
using webupdate::TWebUpdateConnect;

// The window's texts are in the ANSI code page while the literals here are UTF-8, so expected
// texts with umlauts go through this first.
std::string Ansi(const char* utf8) {
    return win::Utf8ToAnsi(utf8);
}

// The number is above 65535 on purpose of the check on CallerWnd: a handle cut to 16 bits would
// come out as 4464 (70000 - 65536).
constexpr const char* kCaller = "PID=70000";

class UpdaterTest : public ::testing::Test {
protected:
    // The form goes first, while the hooks it may use are still set. Both hooks are then cleared
    // because they can refer to things of one test: argument memory local to a test body, and a
    // sleep function that captures the fixture. Form is null when Start did not run, which delete
    // accepts.
    void TearDown() override {
        delete Form;
        SetArgumentMemory(0, nullptr);
        SetUpdaterSleep(nullptr);
    }
    // Makes the window with these parameters and shows it (FormShow reads them).
    TfrmMain* Start(std::vector<std::string> params) {
        // Element 0 stands for the program name, so the parameters begin at index 1 as in a real
        // argv.
        Args = {"VelantiUpdater"};
        Args.insert(Args.end(), params.begin(), params.end());
        std::vector<const char*> argv;
        // The pointers lead into the strings of Args, which is a member and so outlives this call;
        // Args must not change while they are in use.
        for (const auto& a : Args)
            argv.push_back(a.c_str());
        win::SetCommandLine(int(argv.size()), argv.data());
        Form = new TfrmMain(nullptr);
        // Form is already set here but not yet shown, so an override can still change what
        // FormShow and the update will work with.
        Prepare();
        Form->Show();
        guitest::ProcessEvents();
        return Form;
    }
    virtual void Prepare() {}
    std::vector<std::string> Args;
    TfrmMain* Form = nullptr;
};

// ---- parameters ----------------------------------------------------------------------

struct ParamCase {
    const char* Name = "";
    std::vector<std::string> Params; // the caller's handle is added
    TWebUpdateConnect Connect = webupdate::wucNoConnect;
    bool AutoClose = false;
    std::string URL, UserID, Password, Proxy, ProxyUserID, ProxyPassword;

    // Each setter assigns one expected value and, through the comma operator, returns the case
    // itself, so a table row can chain them. What a row does not set stays at its default and is
    // checked as well: a parameter that leaks into another property fails the row.
    ParamCase& Con(TWebUpdateConnect V) { return Connect = V, *this; }
    ParamCase& Auto() { return AutoClose = true, *this; }
    ParamCase& Url(std::string V) { return URL = std::move(V), *this; }
    ParamCase& User(std::string V) { return UserID = std::move(V), *this; }
    ParamCase& Pass(std::string V) { return Password = std::move(V), *this; }
    ParamCase& Prox(std::string V, std::string U, std::string P) {
        Proxy = std::move(V), ProxyUserID = std::move(U), ProxyPassword = std::move(P);
        return *this;
    }
};

ParamCase Case(const char* name, std::vector<std::string> params) {
    ParamCase c;
    c.Name = name;
    c.Params = std::move(params);
    return c;
}

class Parameters : public UpdaterTest, public ::testing::WithParamInterface<ParamCase> {};

TEST_P(Parameters, SetTheUpdate) {
    // GetParam is const, so the list is copied before the caller's handle is added. Without that
    // handle the window would refuse to run and close, as the WithoutCaller cases show.
    auto params = GetParam().Params;
    params.push_back(kCaller);
    Start(params);
    const auto* wu = Form->wuMain;
    EXPECT_EQ(wu->UpdateConnect(), GetParam().Connect);
    EXPECT_EQ(Form->AutoClose(), GetParam().AutoClose);
    EXPECT_EQ(wu->URL(), GetParam().URL);
    EXPECT_EQ(wu->UserID(), GetParam().UserID);
    EXPECT_EQ(wu->Password(), GetParam().Password);
    EXPECT_EQ(wu->Proxy(), GetParam().Proxy);
    EXPECT_EQ(wu->ProxyUserID(), GetParam().ProxyUserID);
    EXPECT_EQ(wu->ProxyPassword(), GetParam().ProxyPassword);
    EXPECT_EQ(Form->CallerWnd(), win::HWND(70000));
    // An enabled timer means the window accepted its parameters and will start the update. The
    // time is not advanced here, so no update runs.
    EXPECT_TRUE(Form->timMain->Enabled());
    EXPECT_TRUE(guitest::MessageBoxes().empty());
}

ParamCase Connect(const char* name, const char* value, TWebUpdateConnect mode) {
    return Case(name, {std::string("Con=") + value}).Con(mode);
}

// The scrambled form of a 255-character text fills all 128 groups; groups beyond are not read.
const std::string kLongText = std::string(250, 'x') + "12345";

// The lambda at the end makes each row's Name part of the test name, so names must be unique in
// the table and consist of letters and digits. The five-digit row computes 34464 + 1 + 65 * 256 =
// 51105. In the row for 128 groups, the length and 255 characters make 256 bytes, or 128 words of
// five digits each; the ten zeros add two groups that must be ignored. ProxyPW is expected back in
// its scrambled form, unlike WP, so Encrypt must give the same text for the same input.
INSTANTIATE_TEST_SUITE_P(
    Table, Parameters,
    ::testing::Values(
        Connect("ConLowerN", "n", webupdate::wucConnectSilent), Connect("ConS", "S", webupdate::wucConnectSilent),
        Connect("ConNC", "nc", webupdate::wucNoConnect), Connect("ConP", "p", webupdate::wucConnectPrompt),
        Connect("ConPH", "PH", webupdate::wucConnectPromptHangup),
        Connect("ConSH", "sh", webupdate::wucConnectSilentHangup), Connect("ConX", "X", webupdate::wucNoConnect),
        Connect("ConEmpty", "", webupdate::wucNoConnect),
        Case("AWZeroClosesAutomatically", {"AW=0"}).Auto(), Case("AWEmptyDoesNot", {"AW="}),
        Case("PlainAddressAndTextsAsTheyAre", {"WU=https://h/u.ini", "WI=hans", "WP=geheim"})
            .Url("https://h/u.ini")
            .User("hans")
            .Pass("geheim"),
        Case("ScrambledValuesDecoded",
             {"WU=" + Encrypt("https://h/u.ini"), "WI=" + Encrypt("hans"), "WP=" + Encrypt("geheim", 40)})
            .Url("https://h/u.ini")
            .User("hans")
            .Pass("geheim"),
        // Digits that are no scrambled form (a numeric password) stay as they are.
        Case("PlainDigitsAsTheyAre", {"WP=12345678"}).Pass("12345678"),
        // Five digits (one word: the length 1 and "A") are shorter than any scrambled
        // form: unchanged.
        Case("FiveDigitsAsTheyAre", {"WI=" + std::to_string(34464 + 1 + 65 * 256)})
            .User(std::to_string(34464 + 1 + 65 * 256)),
        Case("GroupsBeyond128Ignored", {"WP=" + Encrypt(kLongText) + "0000000000"}).Pass(kLongText),
        Case("NamesIgnoreCaseAndTheFirstCounts", {"wu=https://a/u.ini", "WU=https://b/u.ini", "proxy=p:3128",
                                                  "PROXYUID=12345", "ProxyPW=" + Encrypt("x"), "PN=Brevalunde"})
            .Url("https://a/u.ini")
            .Prox("p:3128", "12345", Encrypt("x")),
        Case("ValueIsAllAfterTheFirstEquals", {"WU=https://h/u.ini?a=b"}).Url("https://h/u.ini?a=b")),
    [](const auto& info) { return std::string(info.param.Name); });

struct RefusalCase {
    const char* Name;
    std::vector<std::string> Params;
};

// The window is the program's main form here, whose closing ends the program.
class WithoutCaller : public UpdaterTest, public ::testing::WithParamInterface<RefusalCase> {
protected:
    // Closing a form ends the application if it is the main form. It has to be made so before
    // Show, since FormShow is where the refusal closes it.
    void Prepare() override { vcl::Application->SetMainForm(Form); }
    void TearDown() override {
        // The application must let go of the form before the base class deletes it, or it would
        // keep a pointer to a deleted form.
        vcl::Application->SetMainForm(nullptr);
        UpdaterTest::TearDown();
    }
};

TEST_P(WithoutCaller, TheWindowSaysSoAndCloses) {
    Start(GetParam().Params);
    // An ASSERT, because the next line takes element 0, which an empty list does not have.
    ASSERT_EQ(guitest::MessageBoxes().size(), 1u);
    const auto& box = guitest::MessageBoxes()[0];
    EXPECT_EQ(box.Caption, "Velanti Updater");
    EXPECT_EQ(box.Flags, win::MB_OK);
    EXPECT_EQ(box.Text, Ansi("Der Velanti Updater kann nicht direkt gestartet werden.\r\nBitte aktualisieren Sie die "
                             "Anwendung über \"Hilfe/Programm aktualisieren\"."));
    EXPECT_TRUE(vcl::Application->Terminated());
    EXPECT_FALSE(Form->timMain->Enabled());
}

INSTANTIATE_TEST_SUITE_P(Table, WithoutCaller,
                         ::testing::Values(RefusalCase{"NoPID", {"WU=https://h/u.ini"}},
                                           RefusalCase{"PIDZero", {"PID=0"}},
                                           RefusalCase{"PIDNotANumber", {"PID=Fenster"}}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Other users read the process's arguments: the credentials are gone from them once read.
TEST_F(UpdaterTest, CredentialsAreBlankedInTheArgumentMemory) {
    std::vector<std::string> texts{"VelantiUpdater", "WU=https://h/u.ini", "wi=hans", "WP=geheim",
                                   "ProxyUID=pu", "ProxyPW=pp", kCaller};
    // Writable, zero-terminated copies that play the part of the process's argument memory. The
    // pointers are collected in a second loop, when each buffer has its final size, because
    // appending the zero can move a buffer.
    std::vector<std::vector<char>> memory;
    std::vector<char*> argv;
    for (const auto& t : texts) {
        memory.emplace_back(t.begin(), t.end());
        memory.back().push_back('\0');
    }
    for (auto& m : memory)
        argv.push_back(m.data());
    // Has to come before Start, which shows the window and thereby reads and blanks the
    // parameters. Start adds a program name of its own, so the first text is left out there and
    // index i means the same parameter in both lists.
    SetArgumentMemory(int(argv.size()), argv.data());
    Start({texts.begin() + 1, texts.end()});
    EXPECT_EQ(Form->wuMain->UserID(), "hans");
    EXPECT_EQ(Form->wuMain->Password(), "geheim");
    EXPECT_EQ(Form->wuMain->ProxyPassword(), "pp");
    // The names and equals signs stay, also the lower-case "wi", and only the values of the four
    // credentials go. The address and the caller's handle must remain as they were.
    const std::vector<std::pair<size_t, const char*>> shown{{1, "WU=https://h/u.ini"}, {2, "wi="}, {3, "WP="},
                                                            {4, "ProxyUID="}, {5, "ProxyPW="}, {6, kCaller}};
    for (const auto& [i, expected] : shown) {
        EXPECT_STREQ(argv[i], expected);
        EXPECT_EQ(memory[i].size(), texts[i].size() + 1); // the same memory, its value zeroed
    }
}

// ---- the window ----------------------------------------------------------------------

TEST_F(UpdaterTest, TheWindowStacksItsRowsAsDesigned) {
    Start({kCaller});
    EXPECT_EQ(Form->Caption(), "Webupdate");
    EXPECT_EQ(Form->ClientWidth(), 544);
    EXPECT_EQ(Form->ClientHeight(), 371);
    // The rows fill the height of 371 from the bottom up: status bar 19 (352 to 371), buttons 39
    // (313 to 352), progress 44 (269 to 313), and the log takes the remaining 269.
    EXPECT_EQ(Form->stbMain->BoundsRect(), (vcl::TRect{0, 352, 544, 371}));
    EXPECT_TRUE(Form->stbMain->SimplePanel());
    EXPECT_FALSE(Form->stbMain->SizeGrip());
    EXPECT_EQ(Form->pnlButtons->BoundsRect(), (vcl::TRect{0, 313, 544, 352}));
    EXPECT_EQ(Form->btnClose->BoundsRect(), (vcl::TRect{460, 8, 535, 33}));
    EXPECT_EQ(Form->btnClose->Caption(), Ansi("&Schließen"));
    EXPECT_FALSE(Form->btnClose->Enabled());
    EXPECT_EQ(Form->gbxFortschritt->BoundsRect(), (vcl::TRect{0, 269, 544, 313}));
    EXPECT_EQ(Form->pgbMain->Parent(), Form->pnlFortschritt);
    EXPECT_EQ(Form->pnlFortschritt->BorderWidth(), 5);
    EXPECT_EQ(Form->gbxLog->BoundsRect(), (vcl::TRect{0, 0, 544, 269}));
    EXPECT_FALSE(Form->gbxWasistneu->Visible());
    EXPECT_TRUE(Form->memLog->ReadOnly());
    EXPECT_EQ(Form->memLog->ScrollBars(), vcl::ssVertical);

    // The what's-new box appears at the top with a height of 105 and takes it from the log, which
    // shrinks from 269 to 164; the lower rows keep their places.
    bool res = true;
    Form->wuMainDownloadedWhatsNew(Form->wuMain, "Neu", res);
    guitest::ProcessEvents();
    EXPECT_EQ(Form->gbxWasistneu->BoundsRect(), (vcl::TRect{0, 0, 544, 105}));
    EXPECT_EQ(Form->gbxLog->BoundsRect(), (vcl::TRect{0, 105, 544, 269}));
    EXPECT_EQ(Form->memWasistneu->Parent(), Form->gbxWasistneu);
    EXPECT_EQ(Form->memWasistneu->Align(), vcl::alClient);
}

// ---- handlers ------------------------------------------------------------------------

TEST_F(UpdaterTest, StatusTextsThatContainTheAddressAreNeitherShownNorLogged) {
    // The address is given in mixed case and comes back in capitals, so the comparison has to
    // ignore case. A different address on the same server is not hidden, which shows that the
    // whole address is compared and not just the host.
    Start({"WU=https://Server/Update.ini", kCaller});
    Form->wuMainStatus(Form->wuMain, "Verbindung mit HTTPS://SERVER/UPDATE.INI wird hergestellt", 1, 0);
    EXPECT_EQ(Form->memLog->Lines()->Count(), 0);
    EXPECT_EQ(Form->stbMain->SimpleText(), "");
    Form->wuMainStatus(Form->wuMain, "Datei 1 von 2 wird geladen", 5, 0);
    Form->wuMainStatus(Form->wuMain, "https://server/other.ini", 5, 0);
    ASSERT_EQ(Form->memLog->Lines()->Count(), 2);
    EXPECT_EQ((*Form->memLog->Lines())[1], "https://server/other.ini");
    EXPECT_EQ(Form->stbMain->SimpleText(), "https://server/other.ini");
}

TEST_F(UpdaterTest, ProgressWhatsNewRestartAndMessageBoxesReachTheWindow) {
    Start({kCaller});
    Form->wuMainFileProgress(Form->wuMain, "app.cab", 30, 120);
    EXPECT_EQ(Form->pgbMain->Max(), 120);
    EXPECT_EQ(Form->pgbMain->Position(), 30);
    EXPECT_FALSE(Form->gbxWasistneu->Visible());
    bool res = true;
    Form->wuMainDownloadedWhatsNew(Form->wuMain, "Neu\r\nBesser", res);
    EXPECT_TRUE(res);
    EXPECT_TRUE(Form->gbxWasistneu->Visible());
    EXPECT_EQ(Form->memWasistneu->Lines()->Count(), 2);
    // Starts as true so that the handler has to change it: it refuses the restart to the component
    // and remembers the need for it in RestartNeeded, which later decides whether the window may
    // close by itself.
    bool allow = true;
    Form->wuMainAppRestart(Form->wuMain, allow);
    EXPECT_FALSE(allow);
    EXPECT_TRUE(Form->RestartNeeded());
    // The harness returns this answer from the next box; the handler must hand it on unchanged,
    // with the flags, and add the caption.
    guitest::MessageBoxAnswer() = win::IDNO;
    EXPECT_EQ(Form->wuMainMessageBox(Form->wuMain, "Frage?", win::MB_YESNO | win::MB_ICONQUESTION), win::IDNO);
    ASSERT_EQ(guitest::MessageBoxes().size(), 1u);
    EXPECT_EQ(guitest::MessageBoxes()[0].Caption, "Velanti Updater");
    EXPECT_EQ(guitest::MessageBoxes()[0].Flags, win::MB_YESNO | win::MB_ICONQUESTION);
}

// The opener is a script on PATH that records its argument.
TEST_F(UpdaterTest, OnlyWebPagesAreOpened) {
    // The process id keeps test programs that run at the same time from sharing a record.
    const fs::path bin = fs::path(std::getenv("HOME")) / ("opener-" + std::to_string(getpid()));
    const fs::path record = bin / "opened.txt";
    fs::create_directories(bin);
    WriteFile(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + record.string() + "'\n");
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const std::string path = std::getenv("PATH");
    // The script's directory goes in front of the old PATH, so its xdg-open is found before an
    // installed one and no browser starts.
    setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
    Start({kCaller});
    // The first three links must be dropped and the last one opened. useDefault has to be false
    // for all four, also for the dropped ones, or the component would go on to open the link in
    // its own way.
    for (const char* link : {"file:///etc/passwd", "javascript:alert(1)", "/usr/bin/xterm", "https://h/neu.html"}) {
        bool useDefault = true;
        Form->wuMainUrlOpen(Form->wuMain, link, useDefault);
        EXPECT_FALSE(useDefault) << link;
    }
    // The opener runs in its own process and may write after the handler has returned, so the
    // record is awaited for up to 500 times 10 ms, or 5 seconds. The file must then hold exactly
    // the one line.
    for (int i = 0; i < 500 && !fs::exists(record); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(ReadFile(record), "https://h/neu.html\n");
    fs::remove_all(bin);
}

// ---- whole runs ----------------------------------------------------------------------

// The caller's window in a process of its own.
class TCallerProcess {
public:
    TCallerProcess(const fs::path& out, const fs::path& requestLog) {
        int in[2], back[2];
        // Close-on-exec matters beyond tidiness: the forked child also holds a copy of the write
        // end of its own standard input. If that survived exec, the child would not see the end of
        // input when the destructor closes this side, and the wait there would not return.
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(back, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        FPid = ::fork();
        if (FPid == 0) {
            ::dup2(in[0], 0);
            ::dup2(back[1], 1);
            ::execl(KX_UPDATER_CALLER, KX_UPDATER_CALLER, out.c_str(), requestLog.c_str(), nullptr);
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(back[1]);
        FStdin = in[1];
        // Reads byte by byte up to the newline of "ready <window>". The limit of size minus one
        // keeps a zero at the end of the buffer.
        char line[64] = {};
        size_t got = 0;
        while (got < sizeof line - 1 && ::read(back[0], line + got, 1) == 1 && line[got] != '\n')
            ++got;
        ::close(back[0]);
        // "ready " is six characters long, so the number starts at offset 6. If the program ended
        // without a line, the zeroed buffer gives 0; the updater then gets "PID=0", refuses to
        // run, and the timer check in Run fails.
        FWindow = win::HWND(std::strtoul(line + 6, nullptr, 10));
    }
    // Closing the pipe is what ends the caller's loop, so it has to happen before waitpid. The
    // wait also makes sure that the caller has finished before the test goes on to read its file.
    ~TCallerProcess() {
        ::close(FStdin);
        int status = 0;
        ::waitpid(FPid, &status, 0);
    }
    win::HWND Window() const { return FWindow; }

private:
    pid_t FPid = -1;
    int FStdin = -1;
    win::HWND FWindow = 0;
};

class UpdateRun : public UpdaterTest {
protected:
    void SetUp() override {
        Site.UseForUpdates();
        // The updater's pauses are recorded instead of waited out. The function captures this
        // fixture, so TearDown has to clear it.
        SetUpdaterSleep([this](uint32_t ms) { Sleeps.push_back(ms); });
        guitest::MessageBoxAnswer() = win::IDYES;
    }
    // Directs the installation into the site's own directory, before the window is shown and the
    // update can start.
    void Prepare() override { Form->wuMain->SetTargetDirectory(Site.AppDir().string()); }

    // A cabinet over the program and a plain file; the what's-new text; Restart as given.
    std::vector<TFileSpec> Publish(bool restart, const std::function<void(std::vector<TFileSpec>&)>& spoil = {}) {
        // "aaaevil.txt" has eleven characters, as many as "../evil.txt", so a fault case can
        // overwrite the name inside the cabinet without moving any byte after it.
        std::string cab = Site.Cabinet({{"prog.bin", "new program"}, {"aaaevil.txt", "helper"}});
        Site.Put("app.cab", cab);
        Site.Put("readme.txt", "read me");
        std::vector<TFileSpec> files{{"app.cab", ".", cab, true, "Programm"},
                                     {"readme.txt", "doc/readme.txt", "read me", false, "Hilfe"}};
        // Runs after the good files are on the server and before the control file is built. So a
        // case can change the served bytes alone, which then disagree with the control file, or
        // the entries in the list too, which the control file is made from.
        if (spoil)
            spoil(files);
        // The size and hash below are computed from this text (12 bytes with the line end), so it
        // can be changed without touching them.
        const std::string news = "Neu: alles\r\n";
        Site.Put("whatsnew.txt", news);
        Site.Publish(TUpdateSite::Control(files, "WhatsNew=whatsnew.txt\r\nWhatsNewSize=" +
                                                     std::to_string(news.size()) + "\r\nWhatsNewSHA256=" +
                                                     Sha256(news) + "\r\nRestart=" + (restart ? "1" : "0") + "\r\n"));
        return files;
    }
    // Runs the window with the caller and the parameters until the update has run.
    void Run(std::vector<std::string> params) {
        // Returns when the caller has reported its window, so the handle below is valid. The
        // process lives until Run ends and can therefore answer the quit request during the
        // update.
        TCallerProcess caller(Quits(), Site.LogFile());
        params.push_back("WU=" + Site.Url("update.ini"));
        params.push_back("PID=" + std::to_string(caller.Window()));
        // Must exist before Start, so that the window's timer is set on the manual clock.
        // Advancing it by 1000 ms fires the timer, and the update has run when Advance returns;
        // the tests read their results right after it.
        guitest::ScopedManualClock clock;
        Start(params);
        // A failed ASSERT leaves Run but not the test that called it, so the checks after Run
        // still execute.
        ASSERT_TRUE(Form->timMain->Enabled());
        clock.Clock.Advance(1000);
        EXPECT_FALSE(Form->timMain->Enabled());
        EXPECT_TRUE(Form->btnClose->Enabled());
    }
    fs::path Quits() const { return Site.Dir() / "quits.txt"; }
    std::string Log() const { return Form->memLog->Text(); }
    // The site starts with an "old program", which must be untouched even if a later file caused
    // the failure. The last check is for the file that the "../evil.txt" entry would write outside
    // the target directory.
    void ExpectNothingInstalled() {
        EXPECT_EQ(ReadFile(Site.AppDir() / "prog.bin"), "old program");
        EXPECT_FALSE(fs::exists(Site.AppDir() / "aaaevil.txt"));
        EXPECT_FALSE(fs::exists(Site.AppDir() / "doc"));
        EXPECT_FALSE(fs::exists(Site.Dir() / "evil.txt"));
    }

    TUpdateSite Site;
    std::vector<uint32_t> Sleeps;
};

TEST_F(UpdateRun, AsksTheCallerToQuitOnceBeforeTheFirstDownloadAndInstalls) {
    Publish(true);
    // The password is given scrambled; the log is searched for its plain form further down.
    Run({"AW=1", "Con=S", "WI=hans", "WP=" + Encrypt("geheim")});

    // Sent once, when the server had served the control file, its signature and the
    // what's-new text only.
    EXPECT_EQ(ReadFile(Quits()), "/QuitForUpdate 3\n");
    EXPECT_TRUE(Form->QuitSent());
    EXPECT_EQ(Sleeps, (std::vector<uint32_t>{2000}));
    // The three requests before the quit message plus the two files, app.cab and readme.txt;
    // nothing is fetched twice.
    EXPECT_EQ(Site.Requests().size(), 5u);
    EXPECT_EQ(ReadFile(Site.AppDir() / "prog.bin"), "new program");
    EXPECT_EQ(ReadFile(Site.AppDir() / "doc" / "readme.txt"), "read me");
    EXPECT_TRUE(Form->gbxWasistneu->Visible());
    EXPECT_EQ(Form->memWasistneu->Text(), "Neu: alles\r\n");
    ASSERT_EQ(guitest::MessageBoxes().size(), 1u); // the one question
    EXPECT_EQ(guitest::MessageBoxes()[0].Caption, "Velanti Updater");
    // A restart is needed: the window stays open although AW is set, and the log ends
    // with an empty line and the completion text.
    EXPECT_TRUE(Form->Visible());
    // The first line end closes the line before, the second makes the empty line.
    const std::string end =
        Ansi("\r\n\r\nDie Aktualisierung wurde abgeschlossen.\r\nSie können das Programm nun neu starten.\r\n");
    // An ASSERT, because with a shorter log the subtraction below would wrap around and substr
    // would throw.
    ASSERT_GE(Log().size(), end.size());
    EXPECT_EQ(Log().substr(Log().size() - end.size()), end);
    EXPECT_EQ(Log().find(Site.Url("update.ini")), std::string::npos);
    EXPECT_EQ(Log().find("hans"), std::string::npos);
    EXPECT_EQ(Log().find("geheim"), std::string::npos);
    EXPECT_NE(Log().find("Einwahl"), std::string::npos);
    EXPECT_NE(Log().find(Ansi("Die Aktualisierung ist abgeschlossen.")), std::string::npos);
}

// The counterpart of the run above: the same AW parameter, but with Restart=0 nothing keeps the
// window open.
TEST_F(UpdateRun, ClosesByItselfWhenNoRestartIsNeeded) {
    Publish(false);
    Run({"AW=1"});
    EXPECT_EQ(ReadFile(Site.AppDir() / "prog.bin"), "new program");
    EXPECT_FALSE(Form->RestartNeeded());
    EXPECT_FALSE(Form->Visible());
}

struct FaultCase {
    const char* Name;
    // Gets the site, to change what is served, and the file list, to change what the control file
    // says.
    std::function<void(TUpdateSite&, std::vector<TFileSpec>&)> Spoil;
};

class FaultyRun : public UpdateRun, public ::testing::WithParamInterface<FaultCase> {};

// The quit request went out before the first download; the window stays open with the
// error in its log.
TEST_P(FaultyRun, InstallsNothingAndStaysOpen) {
    // The list is handed on by reference, so a case's changes reach the control file that Publish
    // builds next.
    Publish(false, [this](auto& files) { GetParam().Spoil(Site, files); });
    Run({});
    ExpectNothingInstalled();
    EXPECT_EQ(ReadFile(Quits()), "/QuitForUpdate 3\n");
    EXPECT_TRUE(Form->Visible());
    EXPECT_NE(Log().find(Ansi("Die Aktualisierung ist fehlgeschlagen")), std::string::npos);
    ASSERT_EQ(guitest::MessageBoxes().size(), 2u); // the question, then the error
    EXPECT_EQ(guitest::MessageBoxes()[1].Flags, win::MB_OK | win::MB_ICONERROR);
}

// TamperedFile keeps the length of seven bytes, so the size alone cannot give it away.
// TraversalEntry changes the served cabinet and its list entry alike, so the two agree and the
// entry's name has to be what is refused. SecondFileFails lets the first file pass and breaks the
// second by its target; the old program must still be in place afterwards.
INSTANTIATE_TEST_SUITE_P(
    Table, FaultyRun,
    ::testing::Values(FaultCase{"TamperedFile", [](TUpdateSite& s, auto&) { s.Put("readme.txt", "read mE"); }},
                      FaultCase{"TraversalEntry",
                                [](TUpdateSite& s, auto& f) {
                                    std::string cab = f[0].Bytes;
                                    cab.replace(cab.find("aaaevil.txt"), 11, "../evil.txt");
                                    s.Put("app.cab", cab);
                                    f[0].Bytes = cab;
                                }},
                      FaultCase{"SecondFileFails", [](TUpdateSite&, auto& f) { f[1].Target = "data"; }}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
