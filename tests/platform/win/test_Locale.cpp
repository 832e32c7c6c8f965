/*
 * Checks text comparison in German order and the few locale questions GetLocaleInfoA answers. The
 * order is tested first on CollateCompareAnsi itself, then through the Windows calls, which turn
 * it into their own result codes. The locale tests look at three things together: the returned
 * length, the buffer and the last error. The measurement system is a setting shared by the whole
 * process, so the test that changes it sets it back.
 */
#include "platform/win/Locale.h"

#include "platform/win/CodePage.h"
#include "platform/win/Kernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace win;

TEST(Locale, GermanOrderWithCodeUnitTieBreak) {
    // Umlauts sort beside their base letters, not after "z".
    EXPECT_LT(CollateCompareAnsi("M\xFCller", "Muster", false), 0);
    // By byte value C4 lies above every ASCII letter, so a plain byte comparison would put this
    // word after "Birne".
    EXPECT_LT(CollateCompareAnsi("\xC4pfel", "Birne", false), 0);
    // Different texts never compare equal, with or without case.
    EXPECT_NE(CollateCompareAnsi("abc", "ABC", false), 0);
    EXPECT_EQ(CollateCompareAnsi("abc", "ABC", true), 0);
    // Ignoring case drops nothing but case: a hyphen still counts, and sharp s stays different
    // from "ss".
    EXPECT_NE(CollateCompareAnsi("a-b", "ab", true), 0);
    EXPECT_NE(CollateCompareAnsi("\xDF", "ss", true), 0);
    EXPECT_EQ(CollateCompareAnsi("", "", false), 0);
    EXPECT_LT(CollateCompareAnsi("", "a", false), 0);
}

// Sorting relies on these rules. The 14 words give 2744 triples for each case setting, among them
// pairs that differ only in case, umlaut or punctuation, where a tie-break could contradict
// itself.
TEST(Locale, CompareIsATotalOrder) {
    std::vector<std::string> words = {"b",   "B",   "\xE4", "a",  "A",  "\xC4", "ab",
                                      "a b", "a-b", "\xDF", "ss", "SS", "1",    ""};
    for (bool ic : {false, true}) {
        for (const auto& x : words)
            for (const auto& y : words) {
                int xy = CollateCompareAnsi(x, y, ic), yx = CollateCompareAnsi(y, x, ic);
                // Swapped arguments must give the exact negative, not just the other sign. For a
                // word against itself this leaves only 0.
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
    // Zero is kept for failure, which is why a null text does not count as less than "b". The
    // comparison results themselves are 1, 2 and 3.
    EXPECT_EQ(CompareStringA(0, 0, nullptr, 0, "b", 1), 0);
}

TEST(Locale, AnsiCodePageOfALocale) {
    const struct {
        LCID locale;
        const char* codePage;
    } cases[] = {
        {0x0407, "1252"},
        {LOCALE_USER_DEFAULT, "1252"},
        {LOCALE_SYSTEM_DEFAULT, "1252"},
        {0x0415, "1250"},
        {0x0419, "1251"},
        {0x0411, "932"},
        {0x0804, "936"},
        {0x0404, "950"}, // whole identifier before the language
        {0x081A, "1250"},
        {0x0C1A, "1251"}, // Serbian in Latin and in Cyrillic script
        {0x0439, "0"},    // Hindi: Unicode only
    };
    for (const auto& c : cases) {
        // The filling shows whether the call wrote its own terminating zero: without it the text
        // would run on into the x characters.
        char buffer[6] = "xxxxx";
        const int n = GetLocaleInfoA(c.locale, LOCALE_IDEFAULTANSICODEPAGE, buffer, int(sizeof buffer));
        EXPECT_EQ(std::string(buffer), c.codePage) << std::hex << c.locale;
        // The returned length includes the zero, so "932" gives 4 and "0" gives 2.
        EXPECT_EQ(n, int(std::strlen(c.codePage)) + 1) << std::hex << c.locale;
    }
}

TEST(Locale, LocaleInfoBufferRulesAndRefusals) {
    char buffer[8] = "xxxxxxx";
    // Size 0 only asks for the length needed, so no buffer is required.
    EXPECT_EQ(GetLocaleInfoA(0x0407, LOCALE_IDEFAULTANSICODEPAGE, nullptr, 0), 5); // "1252" and its zero
    EXPECT_EQ(GetLocaleInfoA(0x0407, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_NOUSEROVERRIDE, buffer, 5), 5);
    EXPECT_STREQ(buffer, "1252");

    const struct {
        LCID locale;
        LCTYPE type;
        int size;
        DWORD error;
    } refused[] = {
        {0x0407, LOCALE_IDEFAULTANSICODEPAGE, 4, ERROR_INSUFFICIENT_BUFFER}, // nothing is cut
        {0x03FF, LOCALE_IDEFAULTANSICODEPAGE, 8, ERROR_INVALID_PARAMETER},   // no such language
        {0x0407, 0x0002, 8, ERROR_INVALID_FLAGS},                            // other information
    };
    for (const auto& r : refused) {
        std::memcpy(buffer, "xxxxxxx", 8);
        // Cleared in each round, so that the code of the previous refusal cannot pass for this
        // one.
        SetLastError(0);
        EXPECT_EQ(GetLocaleInfoA(r.locale, r.type, buffer, r.size), 0) << std::hex << r.locale << " " << r.type;
        EXPECT_EQ(GetLastError(), r.error) << std::hex << r.locale << " " << r.type;
        EXPECT_STREQ(buffer, "xxxxxxx");
    }
    SetLastError(0);
    // A null buffer is accepted only with size 0; with a size of 8 it is an invalid parameter.
    EXPECT_EQ(GetLocaleInfoA(0x0407, LOCALE_IDEFAULTANSICODEPAGE, nullptr, 8), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(Locale, TheMachineMeasuresMetricUnlessATestSaysOtherwise) {
    char buffer[10] = "xxxxxxxxx";
    // The result 2 is one digit and its zero.
    EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_IMEASURE, buffer, int(sizeof buffer)), 2);
    EXPECT_STREQ(buffer, "0");
    SetMeasurementSystemUS(true);
    EXPECT_EQ(GetLocaleInfoA(0x0409, LOCALE_IMEASURE | LOCALE_NOUSEROVERRIDE, buffer, int(sizeof buffer)), 2);
    EXPECT_STREQ(buffer, "1");
    // Later tests in the same process would otherwise measure in US units.
    SetMeasurementSystemUS(false);
    EXPECT_EQ(GetLocaleInfoA(0x03FF, LOCALE_IMEASURE, buffer, int(sizeof buffer)), 0); // no such language
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}
