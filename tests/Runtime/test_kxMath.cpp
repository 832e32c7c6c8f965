/*
 * Checks Max on signed 32-bit integers and the text that FixedRound writes for a given number of
 * decimal places.
 */
#include "Runtime/kxMath.h"

#include "platform/vcl/SysUtils.h"

#include <gtest/gtest.h>

#include <limits>

TEST(kxMath, MaxOfSignedIntegers) {
    constexpr int32_t Lo = std::numeric_limits<int32_t>::min(), Hi = std::numeric_limits<int32_t>::max();
    const struct {
        int32_t A, B, Expected;
    } Cases[] = {{1, 2, 2}, {2, 1, 2}, {-5, -3, -3}, {-1, 0, 0}, {Lo, Hi, Hi}, {Hi, Lo, Hi}, {7, 7, 7}};
    for (const auto& C : Cases)
        EXPECT_EQ(Max(C.A, C.B), C.Expected) << C.A << ", " << C.B;
}

TEST(kxMath, FixedRoundWritesTheFormatSettingsSeparator) {
    vcl::TFormatSettings& Settings = vcl::FormatSettings();
    // The settings are reached by reference, so the old separator is put back at the end for tests
    // that run later.
    const char Saved = Settings.DecimalSeparator;
    Settings.DecimalSeparator = '.';
    EXPECT_EQ(FixedRound(5, 0.75), "0.75000");
    EXPECT_EQ(FixedRound(2, -1.25), "-1.25");
    EXPECT_EQ(FixedRound(0, 7.0), "7");
    Settings.DecimalSeparator = ',';
    EXPECT_EQ(FixedRound(5, 0.75), "0,75000");
    // 19.05 / 25.4 is 0.75 up to rounding error.
    EXPECT_EQ(FixedRound(5, 19.05 / 25.4), "0,75000");
    Settings.DecimalSeparator = Saved;
}
