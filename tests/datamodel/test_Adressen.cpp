/*
 * Checks how phone numbers are reduced to digits and how four of them are joined into a match
 * code, first without and then with a size limit. The limited cases also read the diagnosis log,
 * because a number left out of the code must be named there.
 */
#include "datamodel/Adressen.h"

#include "tests/database/TestLog.h"
#include "tests/fixtures/CaseName.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace {

struct NumberCase {
    const char* Name;
    const char* Number;
    const char* Digits;
};

class NumbersOnly : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumbersOnly, KeepsTheDigitsWithAPlusReadAs00) {
    EXPECT_EQ(TelefonNumbersonly(GetParam().Number), GetParam().Digits);
}

// Only a plus ahead of the first digit becomes 00: "+49 (0)30 / 123-45" gives 00, 49, 0, 30 and
// 12345, while "030+1" loses its plus. \xA0 is the non-breaking space of Windows-1252, passed over
// like a blank.
INSTANTIATE_TEST_SUITE_P(Numbers, NumbersOnly,
                         ::testing::Values(NumberCase{"Written", "+49 (0)30 / 123-45", "004903012345"},
                                           NumberCase{"ThreeBlanks", "   ", ""}, NumberCase{"LonePlus", "+", "00"},
                                           NumberCase{"NoDigits", "-", ""}, NumberCase{"Empty", "", ""},
                                           NumberCase{"PlusAfterBlanks", " \xA0+1", "001"},
                                           NumberCase{"PlusInside", "030+1", "0301"},
                                           NumberCase{"Letters", "0800 FLOWERS 1", "08001"}),
                         [](const auto& info) { return std::string(info.param.Name); });

// There are always five semicolons, so each number keeps its position: "-" has no digits and
// leaves its place empty, just as "" does.
TEST(GetTelefonMatchcode, EnclosesEveryNumberInSemicolons) {
    EXPECT_EQ(GetTelefonMatchcode("+1", "", "0/5", "-"), ";001;;05;;");
    EXPECT_EQ(GetTelefonMatchcode("0171 99", "", "", "(030) 12"), ";017199;;;03012;");
    EXPECT_EQ(GetTelefonMatchcode("", "", "", ""), ";;;;;");
}

} // namespace

namespace {

struct FitCase {
    const char* Name;
    const char* T1;
    const char* T2;
    const char* T3;
    const char* T4;
    int32_t MaxSize;
    const char* Code;
    const char* Logged; // what the diagnosis log names as left out, "" for no line
};

class MatchcodeWithinColumn : public ::testing::TestWithParam<FitCase> {};

TEST_P(MatchcodeWithinColumn, LeavesOutWholeNumbersFromTheLastAndSaysSo) {
    const FitCase& c = GetParam();
    TestLog log;
    const std::string code = GetTelefonMatchcode(c.T1, c.T2, c.T3, c.T4, c.MaxSize);
    EXPECT_EQ(code, c.Code);
    // The maximum keeps the bound at 0 should a case use a negative size.
    EXPECT_LE(int32_t(code.size()), std::max(c.MaxSize, 0));
    // The log is closed before its text is counted.
    log.Close();
    // The closing "<" pins the end of the list, so a further number logged after the expected ones
    // would fail the case.
    if (*c.Logged)
        EXPECT_EQ(log.Count(std::string("ausgelassen: ") + c.Logged + "<"), 1) << log.Text();
    else
        EXPECT_EQ(log.Count("TelefonMatchcode"), 0) << log.Text();
}

const std::string Thirty(30, '1');

// LastLeftOut needs 10 + 10 + 11 + 10 digits and 5 semicolons, 46 in all; without the last number
// 36 fit into 40. TwoLeftOutEmptySkipped goes from 35 over 25 to 15 for a limit of 20, and the log
// names both numbers in their original order. Below 5 not even the semicolons fit, so the code is
// empty.
INSTANTIATE_TEST_SUITE_P(
    Sizes, MatchcodeWithinColumn,
    ::testing::Values(FitCase{"Fits", "030 1", "", "0171 2", "030 9", 85, ";0301;;01712;0309;", ""},
                      FitCase{"ExactlyFits", "0301", "", "", "", 10, ";0301;;;;", ""},
                      FitCase{"LastLeftOut", "030 1234567", "030 7654321", "0171 1234567", "030 1234599", 40,
                              ";0301234567;0307654321;01711234567;;", "0301234599"},
                      FitCase{"TwoLeftOutEmptySkipped", "030 1234567", "030 7654321", "", "030 1234599", 20,
                              ";0301234567;;;;", "0307654321;0301234599"},
                      FitCase{"NoRoomForAny", "030 1", "", "", "", 5, ";;;;;", "0301"},
                      FitCase{"TooShortForTheForm", "030 1", "", "", "", 4, "", "0301"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(MatchcodeWithinColumn, FourFullNumbersInTheContactPersonsColumn) {
    // Three numbers of 30 digits and five semicolons are 95 characters, ANSPRECH's column 64:
    // two full numbers and the separators would need 65, so one number stays.
    TestLog log;
    EXPECT_EQ(GetTelefonMatchcode(Thirty, Thirty, "", Thirty, 64), ";" + Thirty + ";;;;");
    // With 85 the 95 characters are still too many, but two numbers with their separators take 65,
    // so only the last is left out.
    EXPECT_EQ(GetTelefonMatchcode(Thirty, Thirty, "", Thirty, 85), ";" + Thirty + ";" + Thirty + ";;;");
}

} // namespace
