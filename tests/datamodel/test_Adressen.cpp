#include "datamodel/Adressen.h"

#include "tests/fixtures/CaseName.h"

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

INSTANTIATE_TEST_SUITE_P(Numbers, NumbersOnly,
                         ::testing::Values(NumberCase{"Written", "+49 (0)30 / 123-45", "004903012345"},
                                           NumberCase{"ThreeBlanks", "   ", ""}, NumberCase{"LonePlus", "+", "00"},
                                           NumberCase{"NoDigits", "-", ""}, NumberCase{"Empty", "", ""},
                                           NumberCase{"PlusAfterBlanks", " \xA0+1", "001"},
                                           NumberCase{"PlusInside", "030+1", "0301"},
                                           NumberCase{"Letters", "0800 FLOWERS 1", "08001"}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(GetTelefonMatchcode, EnclosesEveryNumberInSemicolons) {
    EXPECT_EQ(GetTelefonMatchcode("+1", "", "0/5", "-"), ";001;;05;;");
    EXPECT_EQ(GetTelefonMatchcode("0171 99", "", "", "(030) 12"), ";017199;;;03012;");
    EXPECT_EQ(GetTelefonMatchcode("", "", "", ""), ";;;;;");
}

} // namespace
