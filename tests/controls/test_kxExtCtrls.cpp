// Paint style from the user's registry, the control utilities, the message table of
// TkxCustomControl and the self-releasing reference count.
#include "controls/kxExtCtrls.h"

#include "tests/fixtures/CaseName.h"

#include "Runtime/kxRegistry.h"
#include "platform/win/CodePage.h"
#include "platform/win/Registry.h"
#include "platform/win/User.h"
#include "test_kxXPUtilsLook.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace vcl;

namespace {

namespace fs = std::filesystem;

// A user hive of the test's own, put back to the default when the test ends.
class PaintStyleTest : public ::testing::Test {
protected:
    // Each test gets a directory named after itself, so two tests never read each other's values.
    // It is removed before it is created because a run that ended early may have left a hive
    // behind, and the missing-value test needs an empty one. The location must be switched before
    // a test touches the registry, which is why it happens here and not in the tests.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        FDir = fs::temp_directory_path() / "kx-ctlbase-registry" / info->name();
        fs::remove_all(FDir);
        fs::create_directories(FDir);
        win::RegistryLocation loc;
        loc.UserDir = (FDir / "user").string();
        loc.MachineDir = (FDir / "machine").string();
        fs::create_directories(loc.UserDir);
        fs::create_directories(loc.MachineDir);
        win::SetRegistryLocation(loc);
    }
    void TearDown() override {
        // The default location is put back before the directory goes, so the registry is not left
        // pointing at a deleted path.
        win::SetRegistryLocation(win::DefaultRegistryLocation());
        fs::remove_all(FDir);
    }

    // ASSERT_TRUE needs a function returning void, and on failure it leaves this helper only; the
    // calling test goes on. The key is created if it does not exist.
    static void Store(const std::string& Value) {
        IkxRegistryPtr reg(new TkxRegistry());
        ASSERT_TRUE(reg->OpenKey("Software\\Kelvamix\\Components", true));
        reg->WriteString("PaintStyle", Value);
        reg->CloseKey();
    }
    // Opens the key without creating it, so looking does not change what is being checked. The
    // marker text keeps a missing value apart from an empty one, which is a legal stored text in
    // the table below.
    static std::string Stored() {
        IkxRegistryPtr reg(new TkxRegistry());
        if (!reg->OpenKey("Software\\Kelvamix\\Components", false) || !reg->ValueExists("PaintStyle"))
            return "<missing>";
        return reg->ReadString("PaintStyle", "");
    }

    fs::path FDir;
};

// The first call finds no value, gives 3 and writes "WinXP". The second call reads that text and
// gives 2, so the same user sees code 3 once and code 2 from then on.
TEST_F(PaintStyleTest, MissingValueIsWrittenAndCountsFromTheNextStart) {
    SetCustomPaintStyle();
    EXPECT_EQ(CustomPaintStyle(), 3);
    EXPECT_EQ(Stored(), "WinXP");
    SetCustomPaintStyle();
    EXPECT_EQ(CustomPaintStyle(), 2);
}

// Case is ignored but nothing is trimmed: "WinXP " with its trailing space falls to 3, like an
// empty or unknown text. The empty text follows a row that gives 1, so its 3 must have been set
// afresh and cannot be left over. Unknown texts are not overwritten; the default is written for a
// missing value.
TEST_F(PaintStyleTest, StoredTextsGiveTheirCodesInAnyCase) {
    const struct {
        const char* Text;
        int32_t Code;
    } cases[] = {{"WinXP", 2}, {"winxp", 2}, {"WINxp", 2}, {"Win9x", 1}, {"WIN9X", 1},
                 {"win9x", 1}, {"", 3},      {"Vista", 3}, {"WinXP ", 3}};
    for (const auto& c : cases) {
        Store(c.Text);
        SetCustomPaintStyle();
        EXPECT_EQ(CustomPaintStyle(), c.Code) << '"' << c.Text << '"';
        EXPECT_EQ(Stored(), c.Text) << "a stored value is left as the user set it";
    }
}

// A registry whose reads fail after the key has opened.
class FailingRegistry : public TkxRegistry {
public:
    std::string ReadString(const std::string&, const std::string&) override { throw EkxRegistryError("injected"); }
    bool Closed = false;
    // Notes the call and still closes the real key through the base class.
    void CloseKey() override {
        Closed = true;
        TkxRegistry::CloseKey();
    }
};

TEST_F(PaintStyleTest, RegistryErrorsAreSwallowedAndGiveTheVisualStyle) {
    // The key and value must exist so that the call gets as far as the failing read. "Win9x" would
    // give 1 if it were read, so the 3 expected below can only come from the error path.
    Store("Win9x");
    IkxRegistryPtr holder;
    auto* reg = new FailingRegistry();
    // The holder keeps the object alive to the end of the test, while the raw pointer is kept
    // because Closed belongs to the derived class and is not reachable through the interface.
    holder = IkxRegistryPtr(reg);
    EXPECT_NO_THROW(SetCustomPaintStyle(*reg));
    EXPECT_EQ(CustomPaintStyle(), 3);
    EXPECT_TRUE(reg->Closed);
}

// ---- Colours and characters by look ----

struct LookColours {
    // One row of expectations: a Windows release and the visual styles switch go in, the password
    // character and the two frame colours come out. TColor holds blue, green, red from the high
    // byte down, so 0x00AD7B3D is red 3D, green 7B, blue AD.
    std::string Release;
    bool Styles;
    char Password;
    TColor Focus;
    TColor FlatForm;
};

class ExtCtrlsByLook : public ::testing::TestWithParam<LookColours> {};

TEST_P(ExtCtrlsByLook, PasswordCharAndFrameColoursFollowTheScheme) {
    const LookColours& c = GetParam();
    // The functions below take no look as a parameter, so the profile has to be in place before
    // they are called and stay in scope until the last one. With false they give clBtnShadow in
    // every row, whatever the look.
    TLookProfile look(c.Release, c.Styles);
    EXPECT_EQ(C_PASSWORDCHAR(), c.Password);
    EXPECT_EQ(CL_FOCUSFRAMES(true), c.Focus);
    EXPECT_EQ(CL_FLATFORMFRAMES(true), c.FlatForm);
    EXPECT_EQ(CL_FOCUSFRAMES(false), clBtnShadow);
    EXPECT_EQ(CL_FLATFORMFRAMES(false), clBtnShadow);
}

INSTANTIATE_TEST_SUITE_P(
    Looks, ExtCtrlsByLook,
    ::testing::Values(LookColours{releases::Win7, true, '\x95', TColor(0x00AD7B3D), TColor(0x00D1B499)},
                      LookColours{releases::Vista, true, '\x95', TColor(0x00AD7B3D), TColor(0x00D1B499)},
                      LookColours{releases::WinXP, true, '\x95', TColor(0x00B99D7F), TColor(0x009C9B92)},
                      LookColours{releases::Win7, false, '*', clBtnShadow, clBtnShadow},
                      LookColours{releases::Win2000, true, '*', clBtnShadow, clBtnShadow}),
                         [](const auto& info) {
                             using namespace testnames;
                             // Test names must be unique and free of punctuation. Win7 occurs
                             // twice in the rows, so the release alone would clash and the styles
                             // flag is joined to it.
                             const auto& c = info.param;
                             return Join(Text(c.Release), Flag(c.Styles, "Styles", "Classic"));
                         });

// The password character is a single ANSI byte, so it is a bullet only where the code page maps
// 0x95 to U+2022, as Windows-1252 does.
TEST(ExtCtrlsText, PasswordCharIsTheBulletOfTheCodePage) {
    EXPECT_EQ(win::AnsiToWide(std::string(1, '\x95')), u"\u2022");
}

// ---- Key data, points and dialog codes ----

TEST(ExtCtrlsKeys, ShiftStateToKeyDataSetsOneBitPerKey) {
    // The bits add up without overlap: 0x08000000, 0x20000000 and 0x10000000 together give
    // 0x38000000. Mouse states such as ssLeft and ssDouble add nothing.
    const struct {
        TShiftState Shift;
        uint32_t Data;
    } cases[] = {{{}, 0},
                 {{ssShift}, 0x08000000},
                 {{ssAlt}, 0x20000000},
                 {{ssCtrl}, 0x10000000},
                 {{ssShift, ssAlt, ssCtrl}, 0x38000000},
                 {{ssLeft, ssDouble}, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ShiftStateToKeyData(c.Shift), c.Data) << c.Shift.Bits();
}

// X goes into the low half and Y into the high half. X must be cut to 16 bits before the halves
// are joined: -1 becomes FFFF and gives 0x0002FFFF with Y 2, whereas a sign-extended -1 would
// overwrite Y with ones.
TEST(ExtCtrlsKeys, SmallPointKeepsNegativeCoordinatesInTheirHalves) {
    EXPECT_EQ(SmallPointToLong({3, 5}), 0x00050003u);
    EXPECT_EQ(SmallPointToLong({-1, 2}), 0x0002FFFFu);
    EXPECT_EQ(SmallPointToLong({0, -2}), 0xFFFE0000u);
}

TEST(ExtCtrlsKeys, DialogCodesConvertBothWaysAndDropOtherBits) {
    const struct {
        LRESULT Dlgc;
        TkxDlgCodes Codes;
    } cases[] = {{win::DLGC_WANTALLKEYS, {dcWantAllKeys}},
                 {win::DLGC_WANTARROWS, {dcWantArrows}},
                 {win::DLGC_WANTCHARS, {dcWantChars}},
                 {win::DLGC_BUTTON, {dcButton}},
                 {win::DLGC_HASSETSEL, {dcHasSetSel}},
                 {win::DLGC_WANTTAB, {dcWantTab}},
                 {win::DLGC_WANTTAB | win::DLGC_WANTARROWS, {dcWantTab, dcWantArrows}}};
    for (const auto& c : cases) {
        EXPECT_EQ(DlgcToDlgCodes(c.Dlgc), c.Codes) << c.Dlgc;
        EXPECT_EQ(DlgCodesToDlgc(c.Codes), c.Dlgc) << c.Dlgc;
    }
    // Bits without a matching code are dropped, not reported. In the other direction dcNative has
    // no DLGC bit and therefore gives 0.
    EXPECT_EQ(DlgcToDlgCodes(win::DLGC_STATIC | win::DLGC_RADIOBUTTON | win::DLGC_DEFPUSHBUTTON), TkxDlgCodes{});
    EXPECT_EQ(DlgCodesToDlgc({dcNative}), 0);
}

TEST(ExtCtrlsMessages, CreateWMMessageStartsWithResultZero) {
    TMessage m;
    // A leftover result is planted first, so the zero checked later shows that the call cleared
    // it.
    m.Result = 77;
    CreateWMMessage(win::WM_SIZE, WPARAM(1), LPARAM(2), m);
    EXPECT_EQ(m.Msg, win::WM_SIZE);
    EXPECT_EQ(m.WParam, WPARAM(1));
    EXPECT_EQ(m.LParam, LPARAM(2));
    EXPECT_EQ(m.Result, 0);
    m.Result = 5;
    CreateWMMessage(uint32_t(win::WM_SETFOCUS), int32_t(-1), int32_t(3), m);
    EXPECT_EQ(m.Msg, win::WM_SETFOCUS);
    EXPECT_EQ(m.Result, 0);
}

TEST(ExtCtrlsMessages, NoMessageIsADesignMessage) {
    TMessage m;
    for (UINT msg : {win::WM_SETFOCUS, win::WM_PAINT, win::WM_SIZE, CM_BASE}) {
        CreateWMMessage(msg, 0, 0, m);
        EXPECT_FALSE(DispatchIsDesignMsg(nullptr, m));
    }
}

// ---- Controls ----

TEST(ExtCtrlsControls, SetAnchorsChangesEveryControlGiven) {
    TCustomControl a(nullptr), b(nullptr), c(nullptr);
    const TAnchors anchors{akRight, akBottom};
    SetAnchors({&a}, anchors);
    EXPECT_EQ(a.Anchors(), anchors);
    // Left and top are the anchors a new control starts with; b was not in the list and still has
    // them.
    EXPECT_EQ(b.Anchors(), (TAnchors{akLeft, akTop}));
    SetAnchors({&b, &c}, {akLeft});
    EXPECT_EQ(b.Anchors(), TAnchors{akLeft});
    EXPECT_EQ(c.Anchors(), TAnchors{akLeft});
}

TEST(ExtCtrlsControls, ParentFormAndFocusWithoutFormNeverRaise) {
    TCustomControl lone(nullptr);
    TkxParentFormInfo info;
    // Preset to true, so the false expected after the failed search must have been written by the
    // function.
    info.Found = true;
    EXPECT_FALSE(GetParentFormOf(&lone, true, info));
    EXPECT_FALSE(info.Found);
    EXPECT_EQ(info.Form, nullptr);
    EXPECT_FALSE(GetParentFormOf(nullptr, false, info));
    EXPECT_NO_THROW(FocusToCtrl(nullptr));
    // A hidden control cannot take the focus; the failure stays inside.
    EXPECT_NO_THROW(FocusToCtrl(&lone));
}

// Forms of the application: the foreground test and focusing through the form.
class ExtCtrlsForms : public ::testing::Test {
protected:
    // The application object is shared by the whole process and another suite may already have
    // made it. The flag remembers whether this suite did, so that the teardown ends only what was
    // started here.
    static void SetUpTestSuite() {
        if (vcl::Screen == nullptr) {
            vcl::InitApplication();
            FMadeApplication = true;
        }
    }
    static void TearDownTestSuite() {
        if (FMadeApplication)
            vcl::DoneApplication();
        FMadeApplication = false;
    }
    // Activation arrives through the event queue, so events are pumped until the form is active,
    // for at most 20 rounds. Running out of rounds is silent; a test that depends on activation
    // has to check it itself.
    static void ShowAndActivate(TCustomForm* Form) {
        Form->Show();
        for (int i = 0; i < 20 && !Form->Active(); ++i)
            QApplication::processEvents();
    }

private:
    static inline bool FMadeApplication = false;
};

TEST_F(ExtCtrlsForms, ForegroundTaskWhileOneOfOurWindowsIsActive) {
    {
        // The inner block destroys the form before the second half of the test, which needs a
        // process without an active window of its own.
        TForm form(nullptr);
        form.SetBounds(0, 0, 200, 100);
        ShowAndActivate(&form);
        ASSERT_TRUE(form.Active());
        EXPECT_TRUE(IsForegroundTask());
        form.Hide();
        QApplication::processEvents();
    }
    QApplication::processEvents();
    // With no window of ours left, nothing of ours is in front.
    EXPECT_EQ(win::GetActiveWindow(), 0u);
    EXPECT_FALSE(IsForegroundTask());
}

TEST_F(ExtCtrlsForms, FocusToCtrlMakesTheControlTheFormsActiveControl) {
    TForm form(nullptr);
    form.SetBounds(0, 0, 200, 100);
    // The form owns both controls and frees them, so the test does not delete them. SetParent is
    // still needed: ownership alone does not place a control in the form.
    auto* first = new TCustomControl(&form);
    auto* second = new TCustomControl(&form);
    for (TCustomControl* c : {first, second}) {
        c->SetParent(&form);
        c->SetTabStop(true);
    }
    ShowAndActivate(&form);
    FocusToCtrl(second);
    EXPECT_EQ(form.ActiveControl(), second);
    TkxParentFormInfo info;
    EXPECT_TRUE(GetParentFormOf(second, false, info));
    EXPECT_EQ(info.Form, &form);
    // A hidden control cannot be focused; the form's error stays inside.
    first->SetVisible(false);
    EXPECT_NO_THROW(FocusToCtrl(first));
}

// A control that records what its overridable methods were asked.
class RecordingControl : public TkxCustomControl {
public:
    using TkxCustomControl::TkxCustomControl;
    std::vector<std::string> Calls;
    TkxDlgCodes AddCodes;
    // While false, GetDialogCodes leaves the set as it received it, and the control keeps the
    // inherited answer. When true, dcNative is taken out and AddCodes put in, so the answer
    // consists of those codes alone.
    bool TouchCodes = false;
    bool AnswerDialogChar = false;
    uint16_t LastChar = 0;
    TShiftState LastShift;
    TControl* LastControl = nullptr;

protected:
    void Resized() override { Calls.push_back("Resized"); }
    void GetDialogCodes(TkxDlgCodes& Codes) override {
        Calls.push_back("GetDialogCodes");
        if (TouchCodes)
            Codes = (Codes - TkxDlgCodes{dcNative}) + AddCodes;
    }
    bool DialogChar(uint16_t CharCode, TShiftState Shift, const std::u16string&) override {
        LastChar = CharCode;
        LastShift = Shift;
        return AnswerDialogChar;
    }
    void TextChanged() override {
        Calls.push_back("TextChanged");
        TkxCustomControl::TextChanged();
    }
    void ControlListChanging(TControl* Control, bool Inserting) override {
        Calls.push_back(Inserting ? "Changing+" : "Changing-");
        LastControl = Control;
    }
    void ControlListChanged(TControl* Control, bool Inserting) override {
        Calls.push_back(Inserting ? "Changed+" : "Changed-");
        LastControl = Control;
    }
};

// Adds no method of its own; having IkxControlQuery as a base is the whole difference that makes
// CM_KXQUERYINTERFACE answer 1 instead of 0.
class QueryControl : public TkxCustomControl, public IkxControlQuery {
public:
    using TkxCustomControl::TkxCustomControl;
};

TEST(ExtCtrlsCustomControl, UntouchedDialogCodesKeepTheInheritedAnswer) {
    RecordingControl c(nullptr);
    const LRESULT inherited = c.Perform(win::WM_GETDLGCODE);
    EXPECT_EQ(c.Perform(win::WM_GETDLGCODE), inherited);
    c.TouchCodes = true;
    c.AddCodes = {dcWantArrows, dcWantTab};
    EXPECT_EQ(c.Perform(win::WM_GETDLGCODE), win::DLGC_WANTARROWS | win::DLGC_WANTTAB);
}

TEST(ExtCtrlsCustomControl, MessagesReachTheirMethods) {
    RecordingControl c(nullptr);
    c.Perform(win::WM_SIZE, 0, 0);
    c.Perform(CM_TEXTCHANGED);
    EXPECT_EQ(c.Calls, (std::vector<std::string>{"Resized", "TextChanged"}));

    c.Calls.clear();
    TCustomControl child(nullptr);
    // The child travels as a pointer in WParam and the inserting flag in LParam.
    const auto w = reinterpret_cast<WPARAM>(&child);
    c.Perform(CM_CONTROLLISTCHANGE, w, 1);
    c.Perform(CM_CONTROLLISTCHANGE, w, 0);
    c.Perform(CM_CONTROLCHANGE, w, 1);
    c.Perform(CM_CONTROLCHANGE, w, 0);
    // The two messages swap roles with the direction. On insertion the list change is the
    // "changing" step and the control change the "changed" one; on removal it is the reverse. This
    // follows the order in which the class library sends them around the real change of the list.
    EXPECT_EQ(c.Calls, (std::vector<std::string>{"Changing+", "Changed-", "Changed+", "Changing-"}));
    EXPECT_EQ(c.LastControl, &child);
}

TEST(ExtCtrlsCustomControl, DialogCharGetsTheShiftOfTheKeyDataAndAnswersIt) {
    RecordingControl c(nullptr);
    c.AnswerDialogChar = true;
    // 0x20000000 is the Alt bit of the key data, the same one ShiftStateToKeyData sets. The
    // method's bool comes back as 1 or 0.
    EXPECT_EQ(c.Perform(CM_DIALOGCHAR, 'A', LPARAM(0x20000000)), 1);
    EXPECT_EQ(c.LastChar, 'A');
    EXPECT_TRUE(c.LastShift.Contains(ssAlt));
    c.AnswerDialogChar = false;
    EXPECT_EQ(c.Perform(CM_DIALOGCHAR, 'b', 0), 0);
}

// The flag changes before the event fires: the enter handler already sees true and the leave
// handler already sees false. Handlers may rely on this, so the order must stay.
TEST(ExtCtrlsCustomControl, MouseEnterAndLeaveSetTheFlagAndFireInOrder) {
    TkxCustomControl c(nullptr);
    std::vector<std::string> events;
    c.OnMouseEnter = [&](TObject* Sender) {
        EXPECT_EQ(Sender, &c);
        EXPECT_TRUE(c.MouseInside());
        events.push_back("enter");
    };
    c.OnMouseLeave = [&](TObject*) {
        EXPECT_FALSE(c.MouseInside());
        events.push_back("leave");
    };
    c.Perform(CM_MOUSEENTER);
    EXPECT_TRUE(c.MouseInside());
    c.Perform(CM_MOUSELEAVE);
    EXPECT_FALSE(c.MouseInside());
    EXPECT_EQ(events, (std::vector<std::string>{"enter", "leave"}));
}

TEST(ExtCtrlsCustomControl, ParentColorChangeFiresItsEvent) {
    TkxCustomControl c(nullptr);
    int fired = 0;
    c.OnParentColorChange = [&](TObject*) { ++fired; };
    c.Perform(CM_PARENTCOLORCHANGED);
    EXPECT_EQ(fired, 1);
}

TEST(ExtCtrlsCustomControl, HitTestAndQueryAnswers) {
    TkxCustomControl plain(nullptr);
    QueryControl query(nullptr);
    EXPECT_EQ(plain.Perform(CM_KXQUERYINTERFACE), 0);
    EXPECT_EQ(query.Perform(CM_KXQUERYINTERFACE), 1);
    EXPECT_EQ(CM_KXQUERYINTERFACE, 0xB7D0u);
    // The class library's answer for a point comes back as true.
    EXPECT_EQ(plain.Perform(CM_HITTEST, 0, LPARAM(SmallPointToLong({2, 3}))), 1);
}

// Moves the origin of the DC it is given and answers as told.
class ErasingControl : public TkxCustomControl {
public:
    using TkxCustomControl::TkxCustomControl;
    bool Answer = true;
    bool Raise = false;
    win::HDC Seen = nullptr;
    LPARAM SeenParam = 0;

protected:
    bool EraseBackground(TCanvas* Canvas, LPARAM Param) override {
        Seen = Canvas->Handle();
        SeenParam = Param;
        // Shifts the origin on purpose, before any throw, so a caller that fails to restore the DC
        // state shows up as 7 and 9 instead of 0 and 0.
        win::SetWindowOrgEx(Seen, 7, 9, nullptr);
        if (Raise)
            throw Exception("erase failed");
        return Answer;
    }
};

TEST(ExtCtrlsCustomControl, EraseBackgroundGetsTheDCAndLeavesItsStateAsItWas) {
    win::HDC dc = win::CreateCompatibleDC(nullptr);
    // A new memory DC holds only a one-pixel bitmap, so an 8 by 8 one is selected. The old one is
    // kept because it has to go back before the DC is deleted.
    win::HGDIOBJ old = win::SelectObject(dc, win::CreateCompatibleBitmap(nullptr, 8, 8));
    ErasingControl c(nullptr);
    for (const bool answer : {true, false}) {
        c.Answer = answer;
        EXPECT_EQ(c.Perform(win::WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 42), answer ? 1 : 0);
        EXPECT_EQ(c.Seen, dc);
        EXPECT_EQ(c.SeenParam, 42);
        // Starts at -1 so that a query which wrote nothing cannot pass for the restored origin 0.
        win::POINT origin{-1, -1};
        win::GetWindowOrgEx(dc, &origin);
        EXPECT_EQ(origin.X, 0);
        EXPECT_EQ(origin.Y, 0);
    }
    c.Raise = true;
    // The exception must reach the caller of Perform, and the DC state must be restored on the way
    // out.
    EXPECT_THROW(c.Perform(win::WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0), Exception);
    win::POINT origin{-1, -1};
    win::GetWindowOrgEx(dc, &origin);
    EXPECT_EQ(origin.X, 0) << "restored on error too";
    // Selecting the old bitmap returns the test's own, now free of the DC and so ready to be
    // deleted. The DC goes last.
    win::DeleteObject(win::SelectObject(dc, old));
    win::DeleteDC(dc);
}

TEST(ExtCtrlsCustomControl, HintShowPassesTheInfoOn) {
    TkxCustomControl c(nullptr);
    THintInfo info;
    info.HintStr = "hint";
    const LRESULT r = c.Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info));
    // Zero lets the hint be shown; a nonzero result would suppress it.
    EXPECT_EQ(r, 0);
    EXPECT_EQ(info.HintStr, "hint");
}

// ---- Self-releasing reference count ----

class Counted : public TkxSelfReleasingInterfacedPersistent {
public:
    // The counter lives outside the object because it is read after the object is gone. It is
    // atomic because the freeing release may run on any thread.
    explicit Counted(std::atomic<int>* Freed) : FFreed(Freed) {}
    ~Counted() override { ++*FFreed; }

private:
    std::atomic<int>* FFreed;
};

TEST(SelfReleasing, StartsAtZeroAndTheLastReleaseFrees) {
    std::atomic<int> freed{0};
    // New hands out an object with no references. The first AddRef takes ownership, and the
    // Release that returns to 0 destroys the object, so c must not be used after that.
    Counted* c = TkxSelfReleasingInterfacedPersistent::New<Counted>(&freed);
    EXPECT_EQ(c->RefCount(), 0);
    EXPECT_EQ(c->AddRef(), 1);
    EXPECT_EQ(c->AddRef(), 2);
    EXPECT_EQ(c->Release(), 1);
    EXPECT_EQ(freed.load(), 0);
    EXPECT_EQ(c->Release(), 0);
    EXPECT_EQ(freed.load(), 1);
}

TEST(SelfReleasing, ReferencesFromManyThreadsFreeOnce) {
    std::atomic<int> freed{0};
    Counted* c = TkxSelfReleasingInterfacedPersistent::New<Counted>(&freed);
    // The test's own reference keeps the count at 1 or more while eight threads add and release.
    // Without it, one thread's Release could reach 0 and free the object while another is about to
    // call AddRef.
    c->AddRef();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([c] {
            for (int i = 0; i < 10000; ++i) {
                c->AddRef();
                c->Release();
            }
        });
    // All threads must be finished before the check, so that the last release below is certain to
    // be the one that frees.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(freed.load(), 0);
    c->Release();
    EXPECT_EQ(freed.load(), 1);
}

TEST(ExtCtrlsVariant, AssignCopiesTheValue) {
    TkxVariant a, b;
    a.SetValue("text");
    b.Assign(&a);
    EXPECT_EQ(b.Value(), "text");
}

} // namespace
