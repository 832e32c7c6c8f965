#include "platform/win/Locale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace win;

TEST(Locale, GermanOrderWithCodeUnitTieBreak) {
    // Umlauts sort beside their base letters, not after "z".
    EXPECT_LT(CollateCompareAnsi("M\xFCller", "Muster", false), 0);
    EXPECT_LT(CollateCompareAnsi("\xC4pfel", "Birne", false), 0);
    // Different texts never compare equal, with or without case.
    EXPECT_NE(CollateCompareAnsi("abc", "ABC", false), 0);
    EXPECT_EQ(CollateCompareAnsi("abc", "ABC", true), 0);
    EXPECT_NE(CollateCompareAnsi("a-b", "ab", true), 0);
    EXPECT_NE(CollateCompareAnsi("\xDF", "ss", true), 0);
    EXPECT_EQ(CollateCompareAnsi("", "", false), 0);
    EXPECT_LT(CollateCompareAnsi("", "a", false), 0);
}

TEST(Locale, CompareIsATotalOrder) {
    std::vector<std::string> words = {"b", "B", "\xE4", "a", "A", "\xC4", "ab", "a b", "a-b", "\xDF", "ss", "SS", "1", ""};
    for (bool ic : {false, true}) {
        for (const auto& x : words)
            for (const auto& y : words) {
                int xy = CollateCompareAnsi(x, y, ic), yx = CollateCompareAnsi(y, x, ic);
                EXPECT_EQ(xy, -yx) << x << " " << y;
                for (const auto& z : words)
                    if (xy < 0 && CollateCompareAnsi(y, z, ic) < 0) {
                        EXPECT_LT(CollateCompareAnsi(x, z, ic), 0) << x << " " << y << " " << z;
                    }
            }
    }
}

TEST(Locale, WindowsCallResults) {
    EXPECT_EQ(CompareStringA(0, NORM_IGNORECASE, "abc", -1, "ABC", -1), CSTR_EQUAL);
    EXPECT_EQ(CompareStringA(0, 0, "a", 1, "b", 1), CSTR_LESS_THAN);
    EXPECT_EQ(CompareStringW(0, 0, u"b", -1, u"a", -1), CSTR_GREATER_THAN);
    EXPECT_EQ(CompareStringA(0, 0, nullptr, 0, "b", 1), 0);
}
