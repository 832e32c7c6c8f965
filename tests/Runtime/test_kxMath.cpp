#include "Runtime/kxMath.h"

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
