#include "platform/db/Params.h"

#include <gtest/gtest.h>

using namespace db;

namespace {

struct ParamCase {
    const char* Sql;
    PlaceholderStyle Style;
    const char* Native;
    std::vector<std::string> Names;
    std::vector<size_t> Positions;
};

class ParseParamsCases : public ::testing::TestWithParam<ParamCase> {};

TEST_P(ParseParamsCases, GivesTheNativeTextAndTheNamesInTextOrder) {
    const ParamCase& c = GetParam();
    ParsedSql p = ParseParams(c.Sql, c.Style);
    EXPECT_EQ(p.Native, c.Native);
    EXPECT_EQ(p.Names, c.Names);
    EXPECT_EQ(p.Positions, c.Positions);
}

const auto Q = PlaceholderStyle::Question;
const auto D = PlaceholderStyle::Dollar;

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseParamsCases,
    ::testing::Values(
        ParamCase{
            "select * from T where A = :A and B = :B", Q, "select * from T where A = ? and B = ?", {"A", "B"}, {0, 1}},
        // A repeated name: one placeholder per place, the same number in the dollar style.
        ParamCase{"update T set X = :V where ID = :ID and Y <> :v",
                  Q,
                  "update T set X = ? where ID = ? and Y <> ?",
                  {"V", "ID"},
                  {0, 1, 0}},
        ParamCase{"update T set X = :V where ID = :ID and Y <> :v",
                  D,
                  "update T set X = $1 where ID = $2 and Y <> $1",
                  {"V", "ID"},
                  {0, 1, 0}},
        // Literals with doubled quotes, quoted identifiers and comments are not searched.
        ParamCase{"select ':A', 'it''s :B', \":C\", `:D` from T where E = :E",
                  Q,
                  "select ':A', 'it''s :B', \":C\", `:D` from T where E = ?",
                  {"E"},
                  {0}},
        ParamCase{"select 1 -- :A\nfrom T /* :B\n :C */ where X = :X",
                  Q,
                  "select 1 -- :A\nfrom T /* :B\n :C */ where X = ?",
                  {"X"},
                  {0}},
        // The PostgreSQL cast and MariaDB's := are no parameters.
        ParamCase{"select :A::integer, X::text from T", D, "select $1::integer, X::text from T", {"A"}, {0}},
        ParamCase{"set @x := 1", Q, "set @x := 1", {}, {}},
        // Names with digits, underscores and the framework's Old_ prefix; a time in quotes.
        ParamCase{"where T = :Old_T and K2 = :K_2 and Z = '12:30'",
                  Q,
                  "where T = ? and K2 = ? and Z = '12:30'",
                  {"Old_T", "K_2"},
                  {0, 1}},
        // An unterminated literal swallows the rest, never reads past the end.
        ParamCase{"select 'open :A", Q, "select 'open :A", {}, {}}, ParamCase{"select :", Q, "select :", {}, {}}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(FindParamName, IsCaseInsensitive) {
    std::vector<std::string> names{"Lfdnr", "OLD_T"};
    EXPECT_EQ(FindParamName(names, "LFDNR"), 0);
    EXPECT_EQ(FindParamName(names, "old_t"), 1);
    EXPECT_EQ(FindParamName(names, "OLD"), -1);
}

} // namespace
