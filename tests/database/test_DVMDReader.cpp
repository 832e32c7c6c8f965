#include "database/DVMDReader.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct SourceCase {
    const char* Name;
    std::string Text;
    std::string Clean;
};

class CleanSource : public ::testing::TestWithParam<SourceCase> {};

TEST_P(CleanSource, DropsTheBlanksAtTheEndOfEveryLine) {
    EXPECT_EQ(TDVMDBaseReader::CleanSource(GetParam().Text), GetParam().Clean);
}

INSTANTIATE_TEST_SUITE_P(Texts, CleanSource,
                         ::testing::Values(SourceCase{"CrLf", "a  \r\nb", "a\r\nb"},
                                           SourceCase{"LineOfBlanks", "a\r\n   \r\nb", "a\r\n\r\nb"},
                                           SourceCase{"LfOnly", "begin  \n  x = 1;   \nend", "begin\n  x = 1;\nend"},
                                           SourceCase{"TabStays", "a\t\r\nb", "a\t\r\nb"},
                                           SourceCase{"BlankBeforeTabStays", "a \t\r\n", "a \t\r\n"},
                                           SourceCase{"NoTrailingBreak", "end  ", "end  "},
                                           SourceCase{"LongBlankRun", std::string(10000, ' ') + "\n", "\n"}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(FieldTypeOf, MapsEveryFirebirdCode) {
    const std::pair<int32_t, TDVFieldTypes> codes[] = {
        {7, dvftSmallint}, {8, dvftInteger},    {10, dvftFloat},    {12, dvftDate},   {13, dvftTime},
        {14, dvftChar},    {16, dvftBigInt},    {27, dvftDouble},   {35, dvftTimestamp}, {37, dvftVarchar},
        {261, dvftBlob},   {23, dvftNone},      {0, dvftNone},
    };
    for (const auto& [code, type] : codes)
        EXPECT_EQ(TDVMDBaseReader::FieldTypeOf(code), type) << code;
}

TEST(ReferenceRuleOf, ReadsTheTrimmedRule) {
    EXPECT_EQ(TDVMDBaseReader::ReferenceRuleOf(" CASCADE "), rrCascade);
    EXPECT_EQ(TDVMDBaseReader::ReferenceRuleOf("SET NULL"), rrSetNull);
    EXPECT_EQ(TDVMDBaseReader::ReferenceRuleOf("SET DEFAULT"), rrSetDefault);
    EXPECT_EQ(TDVMDBaseReader::ReferenceRuleOf("NO ACTION"), rrNone);
    EXPECT_EQ(TDVMDBaseReader::ReferenceRuleOf("RESTRICT"), rrNone);
}

struct TriggerCase {
    const char* Name;
    int32_t Type;
    TDVTriggerTypes Expected;
};

class TriggerTypes : public ::testing::TestWithParam<TriggerCase> {};

TEST_P(TriggerTypes, DecodeThePhaseAndTheActions) {
    EXPECT_EQ(TDVMDBaseReader::TriggerTypesOf(GetParam().Type), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, TriggerTypes,
    ::testing::Values(TriggerCase{"BeforeInsert", 1, {ttBeforeInsert}}, TriggerCase{"AfterInsert", 2, {ttAfterInsert}},
                      TriggerCase{"BeforeUpdate", 3, {ttBeforeUpdate}}, TriggerCase{"BeforeDelete", 5, {ttBeforeDelete}},
                      TriggerCase{"AfterDelete", 6, {ttAfterDelete}},
                      TriggerCase{"BeforeInsertOrUpdate", 17, {ttBeforeInsert, ttBeforeUpdate}},
                      TriggerCase{"BeforeAll", 113, {ttBeforeInsert, ttBeforeUpdate, ttBeforeDelete}}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
