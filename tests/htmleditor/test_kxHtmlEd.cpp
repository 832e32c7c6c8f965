// The editor component: option masks, host calls and their defaults, the command target's
// groups, key filtering, and the documents on the real engine.
#include "htmleditor/kxHtmlEd.h"

#include "WebSupport.h"

#include "Runtime/kxFileCtrl.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/win/CodePage.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <cstdio>
#include <memory>

using namespace webtest;

namespace {

// Tests the editor at three levels: option sets turned into bit masks, host and command calls made
// directly on the object, and documents loaded, edited, saved and printed. The fixture gives a
// test its own folder and an editor that starts without a document. A load finishes some time
// after the call that starts it, so tests wait for completion before they work on the page. Marker
// differs from the default answers, so getting it back proves that an event was asked and its
// result passed on.
constexpr win::HRESULT Marker = 0x1234;

// A set numbers its members from bit 0, while the mask uses the browser's own flag values, so a
// set cannot simply be cast. Members 0 to 2, for example, are 7 as a set and 0x70 as a mask.
TEST(kxHtmlEdMasks, OptionSetsMapMemberByMember) {
    EXPECT_EQ(DownloadControlOptionsToInteger(0), 0u);
    EXPECT_EQ(DownloadControlConstant(DLCTL_DLIMAGES), 0x10u);
    EXPECT_EQ(DownloadControlConstant(DLCTL_URL_ENCODING_ENABLE_UTF8), 0x40000u);
    EXPECT_EQ(DownloadControlConstant(DLCTL_FORCEOFFLINE), 0x10000000u);
    EXPECT_EQ(DownloadControlConstant(DLCTL_OFFLINE), 0x80000000u);
    // 262527 is 0x4017F, nine members, and the mask has nine bits as well; the highest member
    // moves up to 0x80000000.
    EXPECT_EQ(DownloadControlOptionsToInteger(262527), 0x800017F0u);
    const TDownloadControlOptions Service = (1u << DLCTL_NO_SCRIPTS) | (1u << DLCTL_NO_JAVA) |
                                            (1u << DLCTL_NO_RUNACTIVEXCTLS) | (1u << DLCTL_NO_DLACTIVEXCTLS) |
                                            (1u << DLCTL_NO_FRAMEDOWNLOAD) | (1u << DLCTL_FORCEOFFLINE) |
                                            (1u << DLCTL_SILENT) | (1u << DLCTL_OFFLINE);
    // Eight members give eight bits: 0x1780 holds the five prohibitions, and 0xD0000000 holds the
    // forced offline, silent and offline flags.
    EXPECT_EQ(DownloadControlOptionsToInteger(Service), 0xD0001780u);
    EXPECT_EQ(UserInterfaceOptionsToInteger(0), 0u);
    EXPECT_EQ(HostFlagConstant(ENABLE_FORMS_AUTOCOMPLETE), 0x4000u);
    EXPECT_EQ(HostFlagConstant(ENABLE_INPLACE_NAVIGATION), 0x10000u);
    EXPECT_EQ(HostFlagConstant(ENABLE_ACTIVEX_INACTIVATE_MODE), 0x20000000u);
    // 49588 is 0xC1B4. Its bit 0x8000 appears in the mask as 0x10000, which a plain cast would
    // miss.
    EXPECT_EQ(UserInterfaceOptionsToInteger(49588), 0x141B4u);
}

TEST(kxHtmlEdMasks, TheServicesDownloadSetKeepsTheBrowserOfflineAndQuiet) {
    // The mask lacks the three download bits of 0x70, so images and media are off. Scripts and
    // frames are off for the opposite reason, because their prohibiting bits are set.
    const vcl::TWebBrowserSettings S = SettingsOfDownloadControl(0xD0001780);
    EXPECT_FALSE(S.PageScripts);
    EXPECT_FALSE(S.Images);
    EXPECT_FALSE(S.Media);
    EXPECT_FALSE(S.SubFrames);
    EXPECT_TRUE(S.Offline);
    EXPECT_TRUE(S.Silent);
    // With 0x70 alone images and media are allowed, and scripts and frames run because nothing
    // forbids them.
    const vcl::TWebBrowserSettings Open = SettingsOfDownloadControl(0x70);
    EXPECT_TRUE(Open.PageScripts && Open.Images && Open.Media && Open.SubFrames);
    EXPECT_FALSE(Open.Offline || Open.Silent);
}

class kxHtmlEdit : public ::testing::Test {
protected:
    // The test's name is part of the folder's name, so tests do not meet each other's files.
    void SetUp() override { Dir = FreshFolder("edit-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name())); }
    fs::path Dir;
    // Created without an owner, the editor is destroyed with the fixture, and the next test starts
    // with a new one.
    TkxHtmlEdit Edit{nullptr};
};

TEST_F(kxHtmlEdit, DefaultsOfBothClasses) {
    EXPECT_EQ(Edit.DownloadOptions(), 262527u);
    EXPECT_EQ(Edit.UserInterfaceOptions(), 49588u);
    EXPECT_TRUE(Edit.ReplaceCaption());
    EXPECT_FALSE(Edit.EnableDDE());
    EXPECT_TRUE(Edit.HelpFile().empty());
    TDocHostUIInfo Info;
    EXPECT_EQ(Edit.GetHostInfo(Info), win::S_OK);
    EXPECT_EQ(Info.cbSize, 20u);
    EXPECT_EQ(Info.dwFlags, 0x141B4u);
    EXPECT_EQ(Info.dwDoubleClick, 0u);
    vcl::Variant Ambient;
    EXPECT_EQ(Edit.Invoke(DISPID_AMBIENT_DLCONTROL, DISPATCH_PROPERTYGET, &Ambient), win::S_OK);
    // The variant holds a signed integer; the cast brings back the mask, whose top bit makes that
    // integer negative.
    EXPECT_EQ(uint32_t(Ambient.AsInteger()), 0x800017F0u);

    // The base class starts with less: three download members, no host flags and no caption
    // replacement.
    TkxCustomHtmlEdit Custom(nullptr);
    EXPECT_EQ(Custom.DownloadOptions(), 7u);
    EXPECT_EQ(Custom.DownloadControl(), 0x70u);
    EXPECT_EQ(Custom.HostFlags(), 0u);
    EXPECT_FALSE(Custom.ReplaceCaption());
}

TEST_F(kxHtmlEdit, ChangingEitherSetNotifiesTheBrowserOnce) {
    // The count is taken relative to this point, so notifications sent while the editor was being
    // built do not matter.
    const int32_t Before = Edit.AmbientNotifications();
    Edit.SetDownloadOptions(0xD0001780 == 0 ? 0 : (1u << DLCTL_SILENT));
    EXPECT_EQ(Edit.AmbientNotifications(), Before + 1);
    EXPECT_TRUE(Edit.Settings().Silent);
    // The default set included the offline flag. Its absence shows that the new set replaces the
    // old one and is not merged into it.
    EXPECT_FALSE(Edit.Settings().Offline);
    Edit.SetUserInterfaceOptions(1u << DIALOG);
    EXPECT_EQ(Edit.AmbientNotifications(), Before + 2);
    EXPECT_EQ(Edit.HostFlags(), 1u);
}

// One host call: how to make it, how to give it an event, and its answer without one.
struct HostCall {
    const char* Name;
    std::function<win::HRESULT(TkxCustomHtmlEdit&)> Call;
    std::function<void(TkxCustomHtmlEdit&)> SetEvent;
    win::HRESULT Default;
};

TEST_F(kxHtmlEdit, HostCallsAskTheirEventElseAnswerTheirDefault) {
    // Taking any number of arguments of any type, this one lambda fits the different event
    // signatures.
    const auto marker = [](auto&&...) { return Marker; };
    const std::vector<HostCall> Calls = {
        {"GetTypeInfoCount", [](auto& E) { int32_t C = 5; return E.GetTypeInfoCount(C); },
         [&](auto& E) { E.OnGetTypeInfoCount = marker; }, E_NOTIMPL},
        {"GetTypeInfo", [](auto& E) { void* T = &E; return E.GetTypeInfo(0, 0, T); },
         [&](auto& E) { E.OnGetTypeInfo = marker; }, E_NOTIMPL},
        {"GetIDsOfNames", [](auto& E) { std::vector<int32_t> I; return E.GetIDsOfNames({u"x"}, I); },
         [&](auto& E) { E.OnGetIDsOfNames = marker; }, E_NOTIMPL},
        {"ShowMessage", [](auto& E) { int32_t R = 0; return E.ShowMessage(0, u"t", u"c", 0, R); },
         [&](auto& E) { E.OnShowMessage = marker; }, win::S_FALSE},
        {"ShowHelp", [](auto& E) { return E.ShowHelp(0, u"", 0, 0); }, [&](auto& E) { E.OnShowHelp = marker; },
         win::S_FALSE},
        {"ShowContextMenu", [](auto& E) { return E.ShowContextMenu(0, vcl::TPoint{1, 2}); },
         [&](auto& E) { E.OnShowContextMenu = marker; }, win::S_FALSE},
        {"GetHostInfo", [](auto& E) { TDocHostUIInfo I; return E.GetHostInfo(I); },
         [&](auto& E) { E.OnGetHostInfo = marker; }, win::S_OK},
        {"ShowUI", [](auto& E) { return E.ShowUI(); }, [&](auto& E) { E.OnShowUI = marker; }, win::S_FALSE},
        {"HideUI", [](auto& E) { return E.HideUI(); }, [&](auto& E) { E.OnHideUI = marker; }, win::S_FALSE},
        {"UpdateUI", [](auto& E) { return E.UpdateUI(); }, [&](auto& E) { E.OnUpdateUI = marker; }, win::S_FALSE},
        {"EnableModeless", [](auto& E) { return E.EnableModeless(true); },
         [&](auto& E) { E.OnEnableModeless = marker; }, win::S_FALSE},
        {"OnDocWindowActivate", [](auto& E) { return E.OnDocWindowActivate(true); },
         [&](auto& E) { E.OnOnDocWindowActivate = marker; }, win::S_FALSE},
        {"OnFrameWindowActivate", [](auto& E) { return E.OnFrameWindowActivate(false); },
         [&](auto& E) { E.OnOnFrameWindowActivate = marker; }, win::S_FALSE},
        {"ResizeBorder", [](auto& E) { return E.ResizeBorder(vcl::TRect{}, true); },
         [&](auto& E) { E.OnResizeBorder = marker; }, win::S_FALSE},
        {"TranslateAccelerator", [](auto& E) { return E.TranslateAccelerator(TKeyMsg{}, nullptr, 0); },
         [&](auto& E) { E.OnTranslateAccelerator = marker; }, win::S_FALSE},
        {"GetOptionKeyPath", [](auto& E) { std::u16string K; return E.GetOptionKeyPath(K); },
         [&](auto& E) { E.OnGetOptionKeyPath = marker; }, win::S_FALSE},
        {"GetDropTarget", [](auto& E) { void* R = &E; return E.GetDropTarget(nullptr, R); },
         [&](auto& E) { E.OnGetDropTarget = marker; }, win::S_OK},
        {"GetExternal", [](auto& E) { void* R = &E; return E.GetExternal(R); },
         [&](auto& E) { E.OnGetExternal = marker; }, win::S_FALSE},
        {"TranslateUrl", [](auto& E) { std::u16string O; return E.TranslateUrl(0, u"file:///x", O); },
         [&](auto& E) { E.OnTranslateUrl = marker; }, win::S_FALSE},
        {"FilterDataObject", [](auto& E) { void* O = &E; return E.FilterDataObject(nullptr, O); },
         [&](auto& E) { E.OnFilterDataObject = marker; }, win::S_FALSE},
        {"GetOverrideKeyPath", [](auto& E) { std::u16string K; return E.GetOverrideKeyPath(K); },
         [&](auto& E) { E.OnGetOverrideKeyPath = marker; }, win::S_OK},
        {"QueryService", [](auto& E) { void* O = nullptr; return E.QueryService({}, {}, O); },
         [&](auto& E) { E.OnQueryService = marker; }, E_NOINTERFACE},
        {"Invoke", [](auto& E) { vcl::Variant R; return E.Invoke(1, DISPATCH_PROPERTYGET, &R); },
         [&](auto& E) { E.OnInvoke = marker; }, win::HRESULT(0x80020003)},
        {"QueryStatus", [](auto& E) { return E.QueryStatus(); }, [](auto&) {}, win::S_OK},
    };
    // The defaults have to be checked in a pass of their own, before the second loop assigns
    // events that then stay assigned.
    for (const HostCall& C : Calls)
        EXPECT_EQ(C.Call(Edit), C.Default) << C.Name;
    for (const HostCall& C : Calls) {
        C.SetEvent(Edit);
        // QueryStatus has no event to set, so Marker could not come back from it.
        if (std::string(C.Name) != "QueryStatus") {
            EXPECT_EQ(C.Call(Edit), Marker) << C.Name;
        }
    }
}

TEST_F(kxHtmlEdit, OutValuesAreClearedAndTheAmbientPropertyNeedsNoEvent) {
    // The variable's own address serves as a value that is certainly not null, so a null
    // afterwards must have been written by the call.
    void* Out = &Out;
    EXPECT_EQ(Edit.GetExternal(Out), win::S_FALSE);
    EXPECT_EQ(Out, nullptr);
    Out = &Out;
    Edit.GetDropTarget(&Out, Out);
    EXPECT_EQ(Out, nullptr);
    // A non-zero start again, to show that the count is written even though the call answers that
    // it is not implemented.
    int32_t Count = 9;
    Edit.GetTypeInfoCount(Count);
    EXPECT_EQ(Count, 0);
    // The ambient download-control property is answered before any event is asked.
    Edit.OnInvoke = [](auto&&...) { return Marker; };
    vcl::Variant Value;
    EXPECT_EQ(Edit.Invoke(DISPID_AMBIENT_DLCONTROL, DISPATCH_PROPERTYGET, &Value), win::S_OK);
    EXPECT_EQ(uint32_t(Value.AsInteger()), Edit.DownloadControl());
    // The same identifier with another flag is not a property read, so this time the event is
    // asked.
    EXPECT_EQ(Edit.Invoke(DISPID_AMBIENT_DLCONTROL, 1, &Value), Marker); // a method call
    // Help: without a help file the browser shows its own.
    EXPECT_EQ(Edit.ShowHelp(0, u"", 0, 0), win::S_FALSE);
}

TEST_F(kxHtmlEdit, ExecGroupsAndCommands) {
    vcl::Variant Out;
    // A null group has an error of its own; a group that is given but unknown is answered as not
    // supported instead.
    EXPECT_EQ(Edit.Exec(nullptr, 2300, 0, nullptr, &Out), OLECMDERR_E_UNKNOWNGROUP);
    const win::GUID Other{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(Edit.Exec(&Other, 1, 0, nullptr, &Out), OLECMDERR_E_NOTSUPPORTED);
    // Without a refresh event the refresh command is not supported either.
    EXPECT_EQ(Edit.Exec(&CGID_DocHostCommandHandler, 2300, 0, nullptr, &Out), OLECMDERR_E_NOTSUPPORTED);

    int Unloads = 0;
    Edit.OnUnload = [&](vcl::TObject*) { ++Unloads; };
    // The command raises OnUnload but is still answered as not supported: the event is told and
    // has no say in the result.
    EXPECT_EQ(Edit.Exec(&CGID_Explorer, 37, 0, nullptr, &Out), OLECMDERR_E_NOTSUPPORTED);
    EXPECT_EQ(Unloads, 1);

    std::vector<int32_t> Refreshes;
    bool CancelIt = true;
    // Cancel comes in as false, and the handler's choice decides the answer: cancelled counts as
    // handled, S_OK, otherwise the command is not supported.
    Edit.OnRefresh = [&](vcl::TObject*, int32_t Cmd, bool& Cancel) {
        EXPECT_FALSE(Cancel);
        Refreshes.push_back(Cmd);
        Cancel = CancelIt;
    };
    for (uint32_t Cmd : {2300u, 6041u, 6042u})
        EXPECT_EQ(Edit.Exec(&CGID_DocHostCommandHandler, Cmd, 0, nullptr, &Out), win::S_OK) << Cmd;
    CancelIt = false;
    EXPECT_EQ(Edit.Exec(&CGID_DocHostCommandHandler, 2300, 0, nullptr, &Out), OLECMDERR_E_NOTSUPPORTED);
    // The last 2300 was not cancelled and is in the list all the same, so the event is asked
    // whatever the outcome.
    EXPECT_EQ(Refreshes, (std::vector<int32_t>{2300, 6041, 6042, 2300}));
}

TEST_F(kxHtmlEdit, AScriptErrorWithoutDialogIsHandled) {
    std::string Seen;
    bool Show = false;
    Edit.OnScriptError = [&](vcl::TObject*, const std::string& Line, const std::string& Character,
                             const std::string& Code, const std::string& Message, const std::string& Url,
                             bool& Continue, bool& Showdialog) {
        EXPECT_TRUE(Continue);
        EXPECT_TRUE(Showdialog);
        Seen = Line + "|" + Character + "|" + Code + "|" + Message + "|" + Url;
        Continue = false;
        Showdialog = Show;
    };
    vcl::Variant Out;
    // No event object: nothing is asked.
    EXPECT_EQ(Edit.Exec(&CGID_DocHostCommandHandler, 40, 0, nullptr, &Out), OLECMDERR_E_NOTSUPPORTED);
    // Had the handler run, Seen would hold at least the four bars, even with every field empty.
    EXPECT_TRUE(Seen.empty());
}

TEST_F(kxHtmlEdit, KeysThatStayWithTheEditor) {
    std::vector<win::WPARAM> Translated;
    // Takes the place of the browser's own key translation and records which keys get that far.
    // Only A is accepted as an accelerator.
    Edit.InPlaceTranslateAccelerator = [&](const TKeyMsg& Msg) {
        Translated.push_back(Msg.WParam);
        EXPECT_EQ(Msg.X, 291365361);
        return Msg.WParam == 'A' ? win::S_OK : win::S_FALSE;
    };
    // Bit 24 of a key message marks an extended key. It tells the separate arrow keys, which stay
    // with the editor, from the keypad arrows with the same key code, which are passed on.
    const win::LPARAM ExtendedBit = win::LPARAM(1) << 24;
    const struct {
        const char* Name;
        win::UINT Msg;
        win::WPARAM Key;
        win::LPARAM LParam;
        bool Passed;
        win::LRESULT Result;
    } Cases[] = {
        {"Backspace", vcl::CN_KEYDOWN, 8, 0, false, 0},
        {"Enter", vcl::CN_CHAR, 13, 0, false, 0},
        {"ExtendedLeft", vcl::CN_KEYDOWN, 0x25, ExtendedBit, false, 0},
        {"ExtendedRight", vcl::CN_KEYUP, 0x27, ExtendedBit, false, 0},
        {"KeypadLeft", vcl::CN_KEYDOWN, 0x25, 0, true, 0},
        {"TranslatedA", vcl::CN_KEYDOWN, 'A', 0, true, 1},
        {"DeadChar", vcl::CN_BASE + 0x103, 'B', 0, true, 0},
    };
    for (const auto& C : Cases) {
        Translated.clear();
        // The result starts at 77, which is neither expected value, so a key that was passed on
        // must have had it overwritten: 1 after S_OK, 0 after S_FALSE.
        vcl::TMessage Message{C.Msg, C.Key, C.LParam, 77};
        Edit.WndProc(Message);
        EXPECT_EQ(!Translated.empty(), C.Passed) << C.Name;
        if (C.Passed) {
            EXPECT_EQ(Message.Result, C.Result) << C.Name;
        }
    }
    // An exception from the translation must not leave WndProc; the key then counts as not
    // translated.
    Edit.InPlaceTranslateAccelerator = [](const TKeyMsg&) -> win::HRESULT { throw std::runtime_error("x"); };
    vcl::TMessage Failing{vcl::CN_KEYDOWN, 'C', 0, 77};
    Edit.WndProc(Failing);
    EXPECT_EQ(Failing.Result, 0);
}

TEST_F(kxHtmlEdit, CloseQueryDecidesWhetherWmCloseGoesOn) {
    int Asked = 0;
    // Refusing the close lets the test go on using the editor, and the counter shows that the
    // question came exactly once.
    Edit.OnCloseQuery = [&](vcl::TObject*, bool& CanClose) {
        ++Asked;
        CanClose = false;
    };
    vcl::TMessage Close{win::WM_CLOSE, 0, 0, 0};
    Edit.WndProc(Close);
    EXPECT_EQ(Asked, 1);
}

TEST_F(kxHtmlEdit, PrintCommandsGoToTheCommandTargetWithTheirOptions) {
    std::vector<std::pair<uint32_t, uint32_t>> Commands;
    std::vector<std::string> Headers;
    // Receives the commands in place of the engine, so nothing is printed and no dialog opens.
    Edit.CommandTarget = [&](const win::GUID* Group, uint32_t Cmd, uint32_t Opt, const vcl::Variant& In,
                             vcl::Variant&) {
        // A null group stands for the standard commands.
        EXPECT_EQ(Group, nullptr);
        Commands.emplace_back(Cmd, Opt);
        // Only the print command's argument is read as an array here, with the header at index 0
        // and the footer at index 1.
        if (Cmd == OLECMDID_PRINT)
            Headers.push_back(In[0].AsString() + "|" + In[1].AsString());
        return win::S_OK;
    };
    // Without a document nothing is asked.
    EXPECT_EQ(Edit.PrintDocument(false), win::S_FALSE);
    EXPECT_TRUE(Commands.empty());
    Edit.Navigate2(WritePage(Dir / "p.htm", "<html><body>x</body></html>"));
    ASSERT_TRUE(WaitComplete(Edit));
    Edit.PrintOptions()->SetHeader("&w");
    Edit.PrintOptions()->SetFooter("&p");
    EXPECT_EQ(Edit.PrintDocument(false), win::S_OK);
    EXPECT_EQ(Edit.PrintDocument(true), win::S_OK);
    EXPECT_EQ(Edit.PrintPreview(), win::S_OK);
    EXPECT_EQ(Edit.PageSetupDialog(true), win::S_OK);
    EXPECT_TRUE(PageSetupAutomation());
    // The flag is process-wide and was left set by PageSetupDialog(true); it is cleared here so
    // that later tests do not inherit it.
    PageSetupAutomation() = false;
    // PrintDocument's argument selects the option: false sends 2, print without asking, and true
    // sends 1, ask the user. Preview and page setup go out with 0.
    EXPECT_EQ(Commands, (std::vector<std::pair<uint32_t, uint32_t>>{{6, 2}, {6, 1}, {7, 0}, {8, 0}}));
    EXPECT_EQ(Headers, (std::vector<std::string>{"&w|&p", "&w|&p"}));
    // A failing command target is dropped; the result stays S_FALSE.
    Edit.CommandTarget = [](auto&&...) -> win::HRESULT { throw std::runtime_error("x"); };
    EXPECT_EQ(Edit.PrintPreview(), win::S_FALSE);
}

TEST_F(kxHtmlEdit, WithoutDocument) {
    EXPECT_FALSE(Edit.IsDesignMode());
    // True means failure here: there is no document, and no file appears. A successful save of the
    // text returns false.
    EXPECT_TRUE(Edit.SaveBodyText((Dir / "t.txt").string()));
    // 1 is S_FALSE, which is not an error code, so callers have to compare with S_OK to know that
    // a file was written.
    EXPECT_EQ(Edit.SaveToFile((Dir / "s.htm").string()), 1);
    EXPECT_EQ(Edit.GetSelectionRange(), nullptr);
    EXPECT_FALSE(fs::exists(Dir / "t.txt"));
}

TEST_F(kxHtmlEdit, DesignModeOnAFreshEditorMakesTheBlankDocumentAndWaitsForIt) {
    const std::string Blank = ApplicationTempPath() + "VS_about_blank.htm";
    // The plain name has to be free, because a name already in use makes the editor move on to a
    // numbered one, as the second editor shows below.
    std::filesystem::remove(Blank);
    Edit.SetDesignMode(true);
    EXPECT_TRUE(fs::exists(Blank));
    EXPECT_EQ(ReadBytes(Blank), "<html><div>&nbsp;</div></html>");
    EXPECT_TRUE(Edit.HasDocument());
    // The document exists as soon as the call returns, but its load is still under way.
    EXPECT_NE(Edit.ReadyState(), vcl::READYSTATE_COMPLETE);
    ASSERT_TRUE(WaitComplete(Edit));
    EXPECT_FALSE(Edit.IsDesignMode()); // not switched before the document was complete
    // The first request came too early to switch the mode; repeated on the complete document, it
    // takes effect.
    Edit.SetDesignMode(true);
    EXPECT_TRUE(Edit.IsDesignMode());
    Edit.SetDesignMode(false);
    EXPECT_FALSE(Edit.IsDesignMode());

    // The next blank document takes the next free name; a load leaves design mode.
    TkxHtmlEdit Second(nullptr);
    Second.CreateBlankDocument();
    EXPECT_TRUE(fs::exists(ApplicationTempPath() + "VS_about_blank[1].htm"));
    ASSERT_TRUE(WaitComplete(Second));
    Second.SetDesignMode(true);
    Second.LoadFromFile(Blank, true);
    ASSERT_TRUE(WaitComplete(Second));
    EXPECT_FALSE(Second.IsDesignMode());
}

TEST_F(kxHtmlEdit, BoldOverTheWholeDocumentIsSaved) {
    Edit.LoadFromFile(WritePage(Dir / "b.htm", "<html><body><p>eins</p><p>zwei</p></body></html>"), true);
    ASSERT_TRUE(WaitComplete(Edit));
    Edit.SetDesignMode(true);
    // Formatting applies to the selection, so command 64, SelectAll, has to run before command 6,
    // Bold.
    EXPECT_TRUE(Edit.execCommand(IdentToCmd(64), false, 0));
    EXPECT_TRUE(Edit.execCommand(IdentToCmd(6), false, QVariant()));
    ASSERT_EQ(Edit.SaveToFile((Dir / "saved.htm").string()), win::S_OK);
    const std::string Saved = ReadBytes(Dir / "saved.htm");
    EXPECT_TRUE(Saved.find("<b>") != std::string::npos || Saved.find("font-weight") != std::string::npos) << Saved;
}

TEST_F(kxHtmlEdit, BodyTextInWindows1252WithCrLf) {
    Edit.LoadFromFile(WritePage(Dir / "t.htm", "<html><head><meta charset=utf-8></head><body><p>Gr\xC3\xBC\xC3\x9F"
                                               "e</p><p>\xE2\x82\xAC und \xC5\x82</p></body></html>"),
                      true);
    ASSERT_TRUE(WaitComplete(Edit));
    ASSERT_FALSE(Edit.SaveBodyText((Dir / "t.txt").string()));
    // The bytes FC, DF and 80 are the u with diaeresis, the sharp s and the euro sign in
    // Windows-1252. The Polish l has no place there and becomes a question mark. Paragraphs are
    // separated by an empty line, and nothing follows the last one.
    EXPECT_EQ(ReadBytes(Dir / "t.txt"), "Gr\xFC\xDF" "e\r\n\r\n\x80 und ?");
    // A file that cannot be created, here for want of its folder, is reported as a failure by the
    // return value.
    EXPECT_TRUE(Edit.SaveBodyText((Dir / "missing/t.txt").string()));
}

TEST_F(kxHtmlEdit, TheWaitForADocumentRunsOnTheTimerClockAndStopsItsTimer) {
    // With a clock moved by hand, a limit of 60000 ms can run out without the test waiting a
    // minute.
    vcl::TManualTimerClock Clock;
    vcl::SetTimerClock(&Clock);
    // A document whose load is still running when the clock moves past the limit.
    Edit.Navigate2(WritePage(Dir / "w.htm", "<html><body>w</body></html>"));
    // A zero timer fires once the event loop runs, so the clock jumps while WaitForDocument is
    // already waiting.
    QTimer::singleShot(0, [&] { Clock.Advance(60000); });
    const bool Complete = Edit.WaitForDocument(60000);
    // The clock is a local object, so it has to be taken out of use before it goes out of scope.
    vcl::SetTimerClock(nullptr);
    // Whether the load or the limit comes first is left open; the answer only has to agree with
    // the state of the document.
    EXPECT_EQ(Complete, Edit.ReadyState() == vcl::READYSTATE_COMPLETE);
    EXPECT_FALSE(Clock.Running(nullptr));
    // The wait must stop its timer however it ended.
    EXPECT_EQ(Clock.RunningCount(), 0u);
}

TEST_F(kxHtmlEdit, ASilentPrintGoesToThePrintFolderWithThePageSetupValues) {
    const fs::path Out = Dir / "out";
    fs::create_directories(Out);
    ::setenv("KX_PRINT_FOLDER", Out.c_str(), 1);
    THtmlPrintOptions Values;
    Values.SetHeader("&w&bSeite &p von &P");
    Values.SetFooter("&u&b&d");
    // 0.75 inch on the metric machine.
    for (int32_t I = 0; I < 4; ++I)
        Values.Margins()->SetMargin(I, 19.05);
    // The values reach the print through the registry. The editor's own print options are still
    // untouched at this point, so the first PDF shows the page setup at work.
    SetIEPrintValues(&Values, false);
    std::string Body;
    // Enough paragraphs to spill onto a second page, which the expected page count relies on.
    for (int I = 0; I < 45; ++I)
        Body += "<p>Zeile " + std::to_string(I) + "</p>";
    Edit.LoadFromFile(WritePage(Dir / "mail.htm", "<html><head><title>Angebot</title></head><body>" + Body +
                                                      "</body></html>"),
                      true);
    ASSERT_TRUE(WaitComplete(Edit));
    EXPECT_EQ(Edit.PrintDocument(false), win::S_OK);
    ::unsetenv("KX_PRINT_FOLDER");
    // The PDF is named after the page's title, not after mail.htm.
    ASSERT_TRUE(fs::exists(Out / "Angebot.pdf"));
    const std::string Text = webtest::PdfText(Out / "Angebot.pdf");
    // The codes &p and &P were replaced by the page number and the number of pages.
    EXPECT_NE(Text.find("Seite 1 von 2"), std::string::npos) << Text;
    EXPECT_NE(Text.find(vcl::FormatDateTime(vcl::FormatSettings().ShortDateFormat, vcl::Now())), std::string::npos);
    EXPECT_NE(Text.find("Angebot"), std::string::npos);
    // The file name comes from &u in the footer, the address of the page.
    EXPECT_NE(Text.find("mail.htm"), std::string::npos);
    // A call's own header wins over the page-setup value.
    Edit.PrintOptions()->SetHeader("Eigener Kopf");
    ::setenv("KX_PRINT_FOLDER", Out.c_str(), 1);
    EXPECT_EQ(Edit.PrintDocument(false), win::S_OK);
    ::unsetenv("KX_PRINT_FOLDER");
    // Angebot.pdf is already there, so the second print is placed beside it under a numbered name.
    EXPECT_NE(webtest::PdfText(Out / "Angebot[1].pdf").find("Eigener Kopf"), std::string::npos);
}

} // namespace
