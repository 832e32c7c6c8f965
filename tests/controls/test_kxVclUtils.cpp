// The nested wait cursor (also from another thread) and the centring of a form on the
// monitors.
#include "controls/kxVclUtils.h"

#include "tests/fixtures/CaseName.h"
#include "tests/fixtures/gui/GuiHarness.h"

#include "platform/win/User.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using namespace vcl;

namespace {

// The wait level and the screen cursor are shared by the whole process, so each test starts from
// the default cursor and closes its open levels even after a failed expectation.
class WaitCursorTest : public ::testing::Test {
protected:
    void SetUp() override { Screen->SetCursor(crDefault); }
    void TearDown() override {
        while (WaitLevel() > 0)
            StopWait();
        // Cursor changes handed over from another thread may still be queued. They have to run
        // before the cursor is set back, or they could change it during the next test.
        guitest::ProcessEvents();
        Screen->SetCursor(crDefault);
    }
    // Joins before returning, so the work's count is in place for the caller while its cursor
    // change still waits for ProcessEvents. The plain function pointer accepts only lambdas
    // without captures.
    static void OnOtherThread(void (*Work)()) { std::thread(Work).join(); }
};

TEST_F(WaitCursorTest, TheFirstCursorStaysUntilTheLastLevelCloses) {
    Screen->SetCursor(crHandPoint);
    StartWait(crHourGlass);
    // Raises the level to 2 without showing crSQLWait. The first StopWait leaves level 1 and
    // returns false; the second reaches 0, returns true and restores the saved crHandPoint.
    StartWait(crSQLWait);
    EXPECT_EQ(Screen->Cursor(), crHourGlass);
    EXPECT_FALSE(StopWait());
    EXPECT_EQ(Screen->Cursor(), crHourGlass);
    EXPECT_TRUE(StopWait());
    EXPECT_EQ(Screen->Cursor(), crHandPoint);
    EXPECT_EQ(WaitLevel(), 0);
}

TEST_F(WaitCursorTest, AnUnbalancedStopChangesNothing) {
    Screen->SetCursor(crHandPoint);
    // At level 0 a stop also returns true, and the level stays at 0 instead of going to -1, so the
    // next StartWait still counts as the first.
    EXPECT_TRUE(StopWait());
    EXPECT_EQ(WaitLevel(), 0);
    EXPECT_EQ(Screen->Cursor(), crHandPoint);
    // The next wait still saves and restores as usual.
    StartWait();
    EXPECT_EQ(Screen->Cursor(), crHourGlass);
    EXPECT_TRUE(StopWait());
    EXPECT_EQ(Screen->Cursor(), crHandPoint);
}

TEST_F(WaitCursorTest, AnotherThreadCountsAndTheCursorFollowsOnTheInterfaceThread) {
    OnOtherThread([] { StartWait(crHourGlass); });
    EXPECT_EQ(WaitLevel(), 1);
    EXPECT_EQ(Screen->Cursor(), crDefault);
    guitest::ProcessEvents();
    EXPECT_EQ(Screen->Cursor(), crHourGlass);

    OnOtherThread([] { StopWait(); });
    EXPECT_EQ(WaitLevel(), 0);
    EXPECT_EQ(Screen->Cursor(), crHourGlass);
    guitest::ProcessEvents();
    EXPECT_EQ(Screen->Cursor(), crDefault);
}

// The stop comes while the start's cursor change is still queued. Once that change runs, the level
// is 0 again, so it must not show the hourglass: no later stop would remove it.
TEST_F(WaitCursorTest, AHandedOverStartThatIsClosedMeanwhileLeavesNoWaitCursor) {
    OnOtherThread([] { StartWait(crHourGlass); });
    EXPECT_TRUE(StopWait());
    guitest::ProcessEvents();
    EXPECT_EQ(Screen->Cursor(), crDefault);
    EXPECT_EQ(WaitLevel(), 0);
}

// Two monitors side by side: the primary 1024 x 768 and a second 1280 x 1024 right of it.
class RecenterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The primary's second rectangle is only 738 high. The expected top of 284 comes from the
        // full 768 (384 - 100); 738 would give 269.
        win::SetDisplayMonitorsForTesting({{win::RECT{0, 0, 1024, 768}, win::RECT{0, 0, 1024, 738}, true},
                                           {win::RECT{1024, 0, 2304, 1024}, win::RECT{1024, 0, 2304, 1024}, false}});
        SavedMainForm = Application->MainForm();
        Application->SetMainForm(nullptr);
    }
    void TearDown() override {
        Application->SetMainForm(SavedMainForm);
        win::SetDisplayMonitorsForTesting({});
    }
    TCustomForm* SavedMainForm = nullptr;
};

struct RecenterCase {
    const char* Name;
    TDefaultMonitor Monitor;
    // An index of 1 picks the second monitor whatever Monitor says; 0, or an index outside the
    // list, leaves the choice to Monitor.
    int32_t MonitorIndex;
    int32_t Width, Height;
    bool MainFormOnSecond;
    int32_t Left, Top;
};

class RecenterCases : public RecenterTest, public ::testing::WithParamInterface<RecenterCase> {};

TEST_P(RecenterCases, PlacesTheForm) {
    const RecenterCase& c = GetParam();
    std::unique_ptr<TForm> mainForm;
    if (c.MainFormOnSecond) {
        mainForm = std::make_unique<TForm>(nullptr);
        mainForm->SetBounds(1200, 100, 400, 300);
        Application->SetMainForm(mainForm.get());
    }
    TForm form(nullptr);
    // Starts away from every expected position, so a call that moves nothing fails. The size must
    // come through unchanged.
    form.SetBounds(5, 5, c.Width, c.Height);
    form.SetDefaultMonitor(c.Monitor);
    RecenterForm(&form, c.MonitorIndex);
    EXPECT_EQ(form.Left(), c.Left);
    EXPECT_EQ(form.Top(), c.Top);
    EXPECT_EQ(form.Width(), c.Width);
    EXPECT_EQ(form.Height(), c.Height);
}

// On the second monitor the left is 1024 + 640 - 150 = 1514 and the top 512 - 100 = 412. The whole
// desktop is 2304 x 1024, which gives 1152 - 150 = 1002 and again 412.
INSTANTIATE_TEST_SUITE_P(
    Monitors, RecenterCases,
    ::testing::Values(RecenterCase{"PrimaryMonitor", dmPrimary, 0, 300, 200, false, 362, 284},
                      // Each half is taken on its own: 512 - 150 and 384 - 100.
                      RecenterCase{"OddSizeHalvesEachPart", dmPrimary, 0, 301, 201, false, 362, 284},
                      RecenterCase{"SecondMonitorByIndex", dmPrimary, 1, 300, 200, false, 1514, 412},
                      RecenterCase{"IndexBeyondTheMonitorsAsForZero", dmPrimary, 7, 300, 200, false, 362, 284},
                      RecenterCase{"NegativeIndexAsForZero", dmPrimary, -1, 300, 200, false, 362, 284},
                      RecenterCase{"WholeDesktop", dmDesktop, 0, 300, 200, false, 1002, 412},
                      RecenterCase{"MainFormsMonitor", dmMainForm, 0, 300, 200, true, 1514, 412},
                      RecenterCase{"NoMainFormUsesTheScreenSize", dmMainForm, 0, 300, 200, false, 362, 284},
                      RecenterCase{"IndexWinsOverDesktop", dmDesktop, 1, 300, 200, false, 1514, 412}),
    [](const ::testing::TestParamInfo<RecenterCase>& info) { return std::string(info.param.Name); });

} // namespace
