#include "controls/kxVclUtils.h"

#include "tests/fixtures/gui/GuiHarness.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <thread>

namespace {

TEST(WaitCursor, NestedWaitsRestoreTheFirstCursorAtTheLastStop) {
    vcl::Screen->SetCursor(vcl::crDefault);
    StartWait(vcl::crHourGlass);
    EXPECT_EQ(vcl::Screen->Cursor(), vcl::crHourGlass);
    StartWait(vcl::crSQLWait);
    EXPECT_EQ(vcl::Screen->Cursor(), vcl::crHourGlass);
    EXPECT_FALSE(StopWait());
    EXPECT_EQ(vcl::Screen->Cursor(), vcl::crHourGlass);
    EXPECT_TRUE(StopWait());
    EXPECT_EQ(vcl::Screen->Cursor(), vcl::crDefault);
    // Unbalanced: nothing changes.
    vcl::Screen->SetCursor(vcl::crCross);
    EXPECT_TRUE(StopWait());
    EXPECT_EQ(vcl::Screen->Cursor(), vcl::crCross);
    vcl::Screen->SetCursor(vcl::crDefault);
}

TEST(WaitCursor, AnotherThreadOnlyCountsAndHandsTheCursorOver) {
    vcl::Screen->SetCursor(vcl::crDefault);
    std::thread([] { StartWait(vcl::crHourGlass); }).join();
    EXPECT_EQ(vcl::Screen->Cursor(), vcl::crDefault);
    guitest::ProcessEvents();
    EXPECT_EQ(vcl::Screen->Cursor(), vcl::crHourGlass);
    bool last = false;
    std::thread([&] { last = StopWait(); }).join();
    EXPECT_TRUE(last);
    guitest::ProcessEvents();
    EXPECT_EQ(vcl::Screen->Cursor(), vcl::crDefault);
}

struct CentreCase {
    const char* Name;
    vcl::TDefaultMonitor Monitor;
    int32_t Index;
    vcl::TPoint Expected;
};
void PrintTo(const CentreCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class Recentring : public ::testing::TestWithParam<CentreCase> {};

// The screen file gives one 1024 x 768 monitor.
TEST_P(Recentring, AFormGoesToTheCentreOfItsMonitor) {
    vcl::TForm form(nullptr);
    form.SetBounds(5, 5, 300, 200);
    form.SetDefaultMonitor(GetParam().Monitor);
    RecenterForm(&form, GetParam().Index);
    EXPECT_EQ(form.Left(), GetParam().Expected.X);
    EXPECT_EQ(form.Top(), GetParam().Expected.Y);
}

INSTANTIATE_TEST_SUITE_P(Monitors, Recentring,
                         ::testing::Values(CentreCase{"Primary", vcl::dmPrimary, 0, {362, 284}},
                                           CentreCase{"Desktop", vcl::dmDesktop, 0, {362, 284}},
                                           CentreCase{"NoMainForm", vcl::dmMainForm, 0, {362, 284}},
                                           CentreCase{"IndexBeyondTheMonitors", vcl::dmPrimary, 7, {362, 284}}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace
