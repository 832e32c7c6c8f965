// The help component on a recording HTML Help back end (the context walk, the file check,
// the topics after a failed context, initialisation and its end) and on the folder back
// end with a fake opener.
#include "tests/fixtures/gui/GuiHarness.h"

#include "controls/kxDialogs.h"
#include "controls/kxExtCtrls.h"
#include "database/DVHTMLHelp.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/HtmlHelp.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Records "<command>:<data>" per call and answers from a script (default: a window).
class TRecordingHelp : public win::THtmlHelpBackEnd {
public:
    // Calls are logged with the command as a decimal number: 0 shows a topic, 15 a help context,
    // 18 closes all windows and 29 ends the session. For HH_INITIALIZE, Data is the address that
    // receives the cookie, which is why it is written through a pointer.
    win::HWND Command(win::HWND, const std::string&, win::UINT Command, win::DWORD_PTR Data) override {
        if (Command == win::HH_INITIALIZE) {
            // Logged before the possible exception, so that failed tries are counted as well.
            Calls.push_back("init");
            if (FailInits > 0) {
                --FailInits;
                throw std::runtime_error("hhctrl");
            }
            *reinterpret_cast<win::DWORD*>(Data) = 0xC00C1E;
            return 0;
        }
        Calls.push_back(std::to_string(Command) + ":" + std::to_string(Data));
        return Command == win::HH_HELP_CONTEXT ? ContextAnswer : 0x10001;
    }
    std::vector<std::string> Calls;
    // The number of coming initialisations that throw; it counts down, so 1 means that the first
    // try fails and the second succeeds.
    int FailInits = 0;
    // Zero plays a context that cannot be shown; other display commands go on answering with a
    // window.
    win::HWND ContextAnswer = 0x10001;
};

class HelpComponent : public ::testing::Test {
protected:
    void SetUp() override {
        // The back end is global and is set before the component exists, so that no command can
        // reach a real viewer.
        win::SetHtmlHelpBackEnd(&Recorder);
        // The process id keeps test processes running at the same time out of each other's folder.
        Dir = std::filesystem::temp_directory_path() / ("dvhelp-" + std::to_string(::getpid()));
        std::filesystem::create_directories(Dir);
        File = (Dir / "brevalunde.chm").string();
        // The content does not matter to the recorder; the file just has to exist for the
        // component's file check. The temporary stream closes it at the end of the statement.
        std::ofstream(File) << "chm";
        Help = std::make_unique<TDVHTMLHelp>(nullptr);
        Help->SetHelpfile(File);
    }
    // The order matters: the component sends its closing commands when it is destroyed, so it has
    // to go while the recorder is still installed, and the recorder must be uninstalled before the
    // fixture that holds it ends.
    void TearDown() override {
        Help.reset();
        win::SetHtmlHelpBackEnd(nullptr);
        std::filesystem::remove_all(Dir);
    }
    // A shown form with a panel (context 9420) holding an edit that has the focus.
    void FocusEditInPanel(int32_t EditContext, int32_t PanelContext, int32_t FormContext) {
        // A second call replaces the form of the first, and with it the panel and the edit it
        // owns.
        Form = std::make_unique<vcl::TForm>(nullptr);
        Form->SetHelpContext(FormContext);
        auto* panel = new TkxPanel(Form.get());
        panel->SetParent(Form.get());
        panel->SetHelpContext(PanelContext);
        auto* edit = new vcl::TEdit(Form.get());
        edit->SetParent(panel);
        edit->SetHelpContext(EditContext);
        // The form has to be visible before SetFocus, because a control in a hidden window cannot
        // take the focus.
        guitest::ShowAndActivate(Form.get());
        edit->SetFocus();
    }
    std::vector<std::string> Displays() const {
        std::vector<std::string> shown;
        for (const std::string& call : Recorder.Calls)
            if (call != "init")
                shown.push_back(call);
        return shown;
    }

    TRecordingHelp Recorder;
    std::filesystem::path Dir;
    std::string File;
    std::unique_ptr<TDVHTMLHelp> Help;
    std::unique_ptr<vcl::TForm> Form;
};

} // namespace

TEST_F(HelpComponent, TheActiveHelpWalksFromTheFocusedControlUpToTheForm) {
    // A context of 0 passes the search on to the parent, so {0, 9420, 77} stops at the panel. A
    // negative one counts as set and is shown without its sign, -5 as 5. When all three are 0, the
    // topics ("0:0") are shown instead.
    struct Case {
        int32_t Edit, Panel, Form;
        const char* Shown;
    } cases[] = {
        {0, 9420, 77, "15:9420"},
        {-5, 9420, 77, "15:5"},
        {0, 0, 77, "15:77"},
        {0, 0, 0, "0:0"},
    };
    for (const Case& c : cases) {
        FocusEditInPanel(c.Edit, c.Panel, c.Form);
        EXPECT_TRUE(Help->ShowActiveHelp()) << c.Shown;
        // The recorder keeps the calls of the earlier cases, so the last one is compared. The same
        // log then proves that four displays needed a single initialisation.
        EXPECT_EQ(Displays().back(), c.Shown);
    }
    EXPECT_TRUE(Help->Initialized());
    EXPECT_EQ(Recorder.Calls.front(), "init");
    EXPECT_EQ(std::count(Recorder.Calls.begin(), Recorder.Calls.end(), "init"), 1);
}

TEST_F(HelpComponent, AMissingFileShowsTheErrorBoxWithItsName) {
    Help->SetHelpfile((Dir / "fehlt.chm").string());
    std::string text;
    // The answer has to be registered before ShowContext, which does not return until the modal
    // box is closed. The cast to a reference throws if some other form appears.
    guitest::AnswerNextModal([&](vcl::TCustomForm* Form) {
        text = dynamic_cast<TfrmMsgBox&>(*Form).TextCopy();
        Form->SetModalResult(vcl::mrOk);
    });
    EXPECT_FALSE(Help->ShowContext(12));
    EXPECT_NE(text.find("Die Hilfedatei " + (Dir / "fehlt.chm").string() + " wurde nicht gefunden!"), std::string::npos)
        << text;
    EXPECT_TRUE(Displays().empty());
}

TEST_F(HelpComponent, AContextThatCannotBeShownFallsBackToTheTopicsButStaysAFailure) {
    Recorder.ContextAnswer = 0;
    EXPECT_FALSE(Help->ShowContext(12));
    // The topics did get a window (0x10001), yet the result stays false, since it reports on the
    // context that was asked for.
    EXPECT_EQ(Displays(), (std::vector<std::string>{"15:12", "0:0"}));
    Recorder.Calls.clear();
    Help->SetAutoToc(false);
    EXPECT_FALSE(Help->ShowContext(12));
    EXPECT_EQ(Displays(), std::vector<std::string>{"15:12"});
}

TEST_F(HelpComponent, InitialisationIsTriedTwiceAndEndsWithCloseAllAndTheCookie) {
    Recorder.FailInits = 1;
    EXPECT_TRUE(Help->ShowTopics());
    EXPECT_TRUE(Help->ShowTopics());
    EXPECT_TRUE(Help->Initialized());
    // The first call logs two tries, the failed and the successful one; the second call adds no
    // further "init".
    EXPECT_EQ(Recorder.Calls, (std::vector<std::string>{"init", "init", "0:0", "0:0"}));
    Recorder.Calls.clear();
    Help.reset();
    // The second number is the cookie the recorder handed out at initialisation, which has to come
    // back unchanged.
    EXPECT_EQ(Recorder.Calls, (std::vector<std::string>{"18:0", "29:" + std::to_string(0xC00C1E)}));
    // Both tries failing still counts as initialised; never initialised ends with no call.
    Recorder.FailInits = 2;
    TDVHTMLHelp failing(nullptr);
    failing.SetHelpfile(File);
    failing.ShowTopics();
    EXPECT_TRUE(failing.Initialized());
    // Cleared after the failing component's calls, so that an entry below could come just from the
    // unused one. The failing component itself is destroyed after the check.
    Recorder.Calls.clear();
    { TDVHTMLHelp unused(nullptr); }
    EXPECT_TRUE(Recorder.Calls.empty());
}

TEST_F(HelpComponent, TheFolderBackEndOpensTheMappedPageWithTheDesktopOpener) {
    // Null takes the recorder out and brings back the folder back end.
    win::SetHtmlHelpBackEnd(nullptr);
    const std::string bin = (Dir / "bin").string();
    std::filesystem::create_directories(bin);
    std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$0.log\"\n";
    ::chmod((bin + "/xdg-open").c_str(), 0755);
    // Copied into a string, because the pointer from getenv may no longer hold after setenv.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    ::setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
    // The pages lie in a folder beside the help file, named like it without ".chm"; context.map
    // assigns a page to a context number.
    std::filesystem::create_directories(Dir / "brevalunde");
    std::ofstream(Dir / "brevalunde" / "index.html") << "<p>Inhalt</p>";
    std::ofstream(Dir / "brevalunde" / "anrufe.html") << "<p>Anrufe</p>";
    std::ofstream(Dir / "brevalunde" / "context.map") << "9420=anrufe.html\n";
    EXPECT_TRUE(Help->ShowContext(9420));
    std::string line;
    // The opener may still be running when ShowContext returns, so its log is polled up to 500
    // times at 10 ms, about five seconds. A log that does not exist yet leaves the line empty.
    for (int i = 0; i < 500 && line.empty(); ++i) {
        std::ifstream(bin + "/xdg-open.log") >> line;
        if (line.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::setenv("PATH", oldPath.c_str(), 1);
    EXPECT_EQ(line, (Dir / "brevalunde" / "anrufe.html").string());
}
