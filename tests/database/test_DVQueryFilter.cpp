/*
 * Checks, without a database, the SQL text and the parameter values that the query filters
 * produce. The parameterised cases call the string condition builder directly and hand the kind
 * and wildcard flag it returns to the parameter setter, so the two halves are tested as a pair.
 * Most other tests work through a TDVQueryFilterList: they add filters, set values, compare the
 * joined condition and, where it names parameters, parse that text and let the list fill them in.
 * Saving goes through name=value lines, which are loaded into a second list that already holds
 * filters of the same names. The copy tests hook the message box, so that an error text is
 * captured rather than shown.
 */
#include "database/DVQueryFilter.h"

#include "Runtime/kxMsgHook.h"
#include "database/DVDBDialect.h"
#include "tests/fixtures/CaseName.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

vcl::TDateTime Stamp(uint16_t y, uint16_t m, uint16_t d, uint16_t h = 0, uint16_t n = 0, uint16_t s = 0,
                     uint16_t ms = 0) {
    // A TDateTime counts days and keeps the time of day as the fraction, so the two parts can be
    // added: noon is the date plus 0.5.
    return vcl::EncodeDate(y, m, d) + vcl::EncodeTime(h, n, s, ms);
}

// The parameters a condition names, set as the filter sets them.
struct ParamsOf {
    // The parameters come from the finished condition and not from the test case, so a name in the
    // SQL that differs from the one the filter sets shows up as a failure.
    explicit ParamsOf(const std::string& sql) { Params.ParseSQL(sql, true); }
    vcl::TParams Params;
};

// ---- The string condition builder ------------------------------------------------------

struct StringCase {
    const char* Name;
    TDBaseType Dialect;
    uint8_t Mode;
    std::string Text;
    // The column width that a parameter value has to fit together with its percent signs.
    // "%O'Neil" has 7 characters: it fits a width of 40, but not one of 5.
    int32_t Size;
    TFilterQueryUpperTrim Qut;
    TFilterParamUpperTrim Put;
    bool Wildcards;
    bool ForceLiteral;
    std::string Sql;
    // With 2 the value stands in the SQL as a literal. With 1 the parameter holds the finished
    // value, including any percent signs. With 0 that value would be too long for the column, so
    // the parameter holds the bare text and the SQL adds what belongs around it, as in '%'||(:P).
    uint8_t Kind;
    std::string Param; // the value of parameter P; unused for kind 2
};

class StringFilter : public ::testing::TestWithParam<StringCase> {};

TEST_P(StringFilter, GivesItsConditionAndParameter) {
    const StringCase& c = GetParam();
    // No case expects 9, so a builder that leaves the kind unset fails the comparison below.
    uint8_t kind = 9;
    bool wildcard = true;
    const std::string sql = GetDVQueryFilterStringFilter(c.Mode, "K.NAME", c.Size, "P", c.Text, c.Wildcards, c.Qut,
                                                         c.Put, kind, wildcard, c.ForceLiteral, c.Dialect);
    EXPECT_EQ(sql, c.Sql);
    EXPECT_EQ(int(kind), int(c.Kind));
    ParamsOf p(sql);
    // The setter needs the same mode, text and trim option as the builder, plus the kind and
    // wildcard flag the builder returned. Upper-casing is applied again here: O'Neil with
    // fputUpper arrives as O'NEIL. It also runs for kind 2, where there is no parameter to find.
    SetDVQueryFilterStringParameter(&p.Params, c.Mode, "P", c.Text, kind, c.Put, wildcard);
    if (c.Kind == 2) {
        EXPECT_EQ(p.Params.Count(), 0);
    } else {
        // ASSERT ends the test when the parameter is absent, because the next line reads it by
        // name.
        ASSERT_EQ(p.Params.Count(), 1);
        EXPECT_EQ(p.Params.ParamByName("P")->AsString(), c.Param);
    }
}

const TDBaseType FB = dbtFirebird, PG = dbtPostgreSQL, MY = dbtMySQL;

// Mode 0 is equality, 1 starting, 2 containing and 3 ending. Dots at the edge of a mode 2 text
// override the mode: "abc.." becomes a starting search and "abc." an equality. Firebird's
// containing ignores case by itself, so the column loses its upper() there but keeps a trim().
// PostgreSQL and MariaDB use left() and position() instead, with upper() on both sides of
// position(). Ending searches and permitted wildcards stay with like in each dialect shown.
INSTANTIATE_TEST_SUITE_P(
    Cases, StringFilter,
    ::testing::Values(
        StringCase{"ExactUpper", FB, 0, "Meier", 40, fqutUpper, fputUpper, false, false, "upper(K.NAME)='MEIER'", 2, ""},
        StringCase{"StartingUpper", FB, 1, "Meier", 40, fqutUpper, fputUpper, false, false,
                   "upper(K.NAME) starting with 'MEIER'", 2, ""},
        StringCase{"ContainingLeavesTheColumn", FB, 2, "Meier", 40, fqutUpper, fputUpper, false, false,
                   "K.NAME containing 'MEIER'", 2, ""},
        StringCase{"EndingIsLike", FB, 3, "Meier", 40, fqutUpper, fputUpper, false, false,
                   "upper(K.NAME) like '%MEIER'", 2, ""},
        StringCase{"ApostropheTakesAParameter", FB, 0, "O'Neil", 40, fqutUpper, fputUpper, false, false,
                   "upper(K.NAME)=:P", 1, "O'NEIL"},
        StringCase{"ApostropheEndingFits", FB, 3, "O'Neil", 40, fqutNone, fputNone, false, false, "K.NAME like :P", 1,
                   "%O'Neil"},
        StringCase{"ApostropheEndingTooLongForTheColumn", FB, 3, "O'Neil", 5, fqutNone, fputNone, false, false,
                   "K.NAME like '%'||(:P)", 0, "O'Neil"},
        StringCase{"ColonGraveAcuteAndDoubleQuoteTakeParameters", FB, 0, "a:`\xB4\"", 40, fqutNone, fputNone, false,
                   false, "K.NAME=:P", 1, "a:`\xB4\""},
        StringCase{"ForcedLiteralDoublesTheQuote", FB, 0, "O'Neil", 40, fqutNone, fputNone, false, true,
                   "K.NAME='O''Neil'", 2, ""},
        StringCase{"TwoDotsBehindStart", FB, 2, "abc..", 40, fqutNone, fputNone, false, false,
                   "K.NAME starting with 'abc'", 2, ""},
        StringCase{"TwoDotsInFrontEnd", FB, 2, "..abc", 40, fqutNone, fputNone, false, false, "K.NAME like '%abc'", 2,
                   ""},
        StringCase{"OneDotBehindIsExact", FB, 2, "abc.", 40, fqutNone, fputNone, false, false, "K.NAME='abc'", 2, ""},
        StringCase{"EmptyIsEmptyOrNull", FB, 1, "", 40, fqutUpper, fputUpper, false, false,
                   "(K.NAME='' or K.NAME is NULL)", 2, ""},
        StringCase{"DotsAloneAreEmpty", FB, 2, "..", 40, fqutUpper, fputUpper, false, false,
                   "(K.NAME='' or K.NAME is NULL)", 2, ""},
        StringCase{"TrimmedValueAndColumn", FB, 0, "  x ", 40, fqutTrim, fputTrim, false, false, "trim(K.NAME)='x'", 2,
                   ""},
        StringCase{"TrimUpperContainingTrimsOnly", FB, 2, " m\xFC ", 40, fqutTrimUpper, fputTrimUpper, false, false,
                   "trim(K.NAME) containing 'M\xDC'", 2, ""},
        StringCase{"TrimUpperStarting", FB, 1, "x", 40, fqutTrimUpper, fputNone, false, false,
                   "trim(upper(K.NAME)) starting with 'x'", 2, ""},
        StringCase{"WildcardContainingIsLike", FB, 2, "a%b", 40, fqutUpper, fputUpper, true, false,
                   "upper(K.NAME) like '%A%B%'", 2, ""},
        StringCase{"WildcardStartingParameterFits", FB, 1, "a_'", 4, fqutNone, fputNone, true, false,
                   "K.NAME like :P", 1, "a_'%"},
        StringCase{"WildcardContainingParameterTooLong", FB, 2, "a_'", 4, fqutNone, fputNone, true, false,
                   "K.NAME like '%'||(:P)||'%'", 0, "a_'"},
        StringCase{"WildcardsNotAllowedStayText", PG, 2, "a%b", 40, fqutNone, fputNone, false, false,
                   "position(upper('a%b') in upper(K.NAME)) > 0", 2, ""},
        StringCase{"PostgreSQLStarting", PG, 1, "Meier", 40, fqutUpper, fputUpper, false, false,
                   "left(upper(K.NAME), char_length('MEIER')) = 'MEIER'", 2, ""},
        StringCase{"PostgreSQLContaining", PG, 2, "Meier", 40, fqutUpper, fputUpper, false, false,
                   "position(upper('MEIER') in upper(K.NAME)) > 0", 2, ""},
        StringCase{"PostgreSQLEndingStaysLike", PG, 3, "Meier", 40, fqutUpper, fputUpper, false, false,
                   "upper(K.NAME) like '%MEIER'", 2, ""},
        StringCase{"MariaDBStartingParameter", MY, 1, "O'Neil", 40, fqutNone, fputNone, false, false,
                   "left(K.NAME, char_length(:P)) = :P", 1, "O'Neil"},
        StringCase{"MariaDBContainingTooLong", MY, 2, "O'Neil", 3, fqutNone, fputNone, false, false,
                   "position(upper((:P)) in upper(K.NAME)) > 0", 0, "O'Neil"},
        StringCase{"MariaDBWildcardStaysLike", MY, 1, "a%", 40, fqutNone, fputNone, true, false, "K.NAME like 'a%%'",
                   2, ""}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(SQLLiteral, DoublesQuotesAndRefusesNul) {
    // Each apostrophe is doubled on its own, even where two already stand together: the three in
    // the value become six inside the outer quotes.
    EXPECT_EQ(DVSQLLiteral("O'Ne''il"), "'O''Ne''''il'");
    EXPECT_EQ(DVSQLLiteral(""), "''");
    EXPECT_EQ(DVSQLLiteral("a\\"), "'a\\'");
    // The explicit length of 3 is needed, since a string built from the bare C literal would end
    // at the NUL and hold just "a".
    EXPECT_THROW(DVSQLLiteral(std::string("a\0b", 3)), vcl::EDatabaseError);
    uint8_t kind;
    bool wildcard;
    // The refusal must also come through the condition builder, here with the NUL as the last
    // character of the text.
    EXPECT_THROW(GetDVQueryFilterStringFilter(0, "F", 40, "P", std::string("a\0", 2), false, fqutNone, fputNone, kind,
                                              wildcard, false),
                 vcl::EDatabaseError);
}

TEST(DateLiteral, MillisecondsFollowAColonOnFirebirdAndAPointElsewhere) {
    // The last member counts millionths of a second, so 250000 is written as 250 milliseconds.
    const vcl::TSQLTimeStamp stamp{2011, 3, 1, 13, 5, 9, 250000};
    EXPECT_EQ(DVDBDialectOf(dbtFirebird).TimeStampLiteral(stamp), "'2011-03-01 13:05:09:250'");
    EXPECT_EQ(DVDBDialectOf(dbtInterbase).TimeStampLiteral(stamp), "'2011-03-01 13:05:09:250'");
    EXPECT_EQ(DVDBDialectOf(dbtPostgreSQL).TimeStampLiteral(stamp), "'2011-03-01 13:05:09.250'");
    EXPECT_EQ(DVDBDialectOf(dbtMySQL).TimeStampLiteral(stamp), "'2011-03-01 13:05:09.250'");
}

// ---- The filter kinds ------------------------------------------------------------------

class FilterList : public ::testing::Test {
protected:
    TDVQueryFilterList list;
    // The mode matters to the string filters; the integer, boolean and date conditions in these
    // tests are the same text whatever the search mode.
    std::string Sql(uint8_t mode = 0) const { return list.FilterSQL(mode); }
};

TEST_F(FilterList, NullConditionsStandBesideTheValue) {
    auto* f = list.AddIntFilter("K", "NUMMER");
    // The null flags work without a value: the filter remains inactive and still contributes its
    // condition.
    f->SetIsNull(true);
    EXPECT_EQ(Sql(), "K.NUMMER is NULL") << "inactive with IsNull";
    f->SetValue(5);
    EXPECT_EQ(Sql(), "(K.NUMMER is NULL or K.NUMMER=5)");
    // IsNull is still set at this point, and IsNotNull wins over it. The value stays joined with
    // or.
    f->SetIsNotNull(true);
    EXPECT_EQ(Sql(), "(not K.NUMMER is NULL or K.NUMMER=5)");
    // Zero makes an integer filter inactive, which removes the value half of the condition and the
    // brackets with it.
    f->SetValue(0);
    EXPECT_EQ(Sql(), "not K.NUMMER is NULL") << "both flags: the not-null test alone";
}

TEST_F(FilterList, SimpleStringsAreLiteralsUnlessTheyHoldAQuoteOrColon) {
    auto* f = list.AddSimpleStringFilter("K", "KURZ", 10, "KUERZEL");
    EXPECT_EQ(f->Name(), "KUERZEL");
    // An empty value does not activate the filter by itself. Activating it explicitly asks for the
    // rows whose field is empty, and NULL counts as empty.
    f->SetActive(true);
    EXPECT_EQ(Sql(), "(K.KURZ='' or K.KURZ is NULL)");
    f->SetValue("M\xFCl");
    EXPECT_EQ(Sql(), "K.KURZ='M\xFCl'");
    // The last value ends in the acute accent of Windows-1252. Like the apostrophe, the colon and
    // the grave accent, it moves the value out of the SQL text and into a parameter.
    for (const char* value : {"O'N", "a:b", "a`b", "a\xB4"}) {
        f->SetValue(value);
        const std::string sql = Sql();
        EXPECT_EQ(sql, "K.KURZ=:KUERZEL") << value;
        ParamsOf p(sql);
        list.SetParams(&p.Params, 0);
        EXPECT_EQ(p.Params.ParamByName("KUERZEL")->AsString(), value);
    }
    // Setting an empty value also switches the filter off, so code that looks for empty fields has
    // to call SetActive after SetValue.
    f->SetValue("");
    EXPECT_FALSE(f->Active());
    EXPECT_EQ(Sql(), "");
}

TEST_F(FilterList, IntegersAreWrittenInline) {
    auto* f = list.AddIntFilter("K", "NUMMER", "NR");
    EXPECT_FALSE(f->Active());
    // The number lies outside the 32-bit range, so the value must stay 64 bits wide all the way
    // into the text.
    f->SetValue(-9000000000LL);
    EXPECT_EQ(Sql(), "K.NUMMER=-9000000000");
    vcl::TStringList lines;
    lines.Add("NR=abc");
    f->LoadFromStrings(lines);
    EXPECT_FALSE(f->Active()) << "an unreadable number loads as 0";
}

struct BoolCase {
    // States 1 and 2 compare for equality, 3 and 4 are their negations, and 5 and 6 test for NULL.
    // The negations name NULL separately, because NULL<>'J' is not true in SQL and such rows would
    // otherwise drop out.
    uint8_t State;
    const char* Code;
    const char* Sql;
};

class BoolFilter : public ::testing::TestWithParam<BoolCase> {};

TEST_P(BoolFilter, StateGivesItsConditionAndCode) {
    const BoolCase& c = GetParam();
    TDVQueryFilterList list;
    auto* f = list.AddBoolFilter("K", "AKTIV");
    f->SetState(c.State);
    EXPECT_EQ(list.FilterSQL(0), c.Sql);
    vcl::TStringList lines;
    list.SaveToStrings(lines);
    // State 0 writes no line, and Values returns an empty string for a name it does not find,
    // which matches the empty code of that case.
    EXPECT_EQ(lines.Values("AKTIV"), c.Code);
    TDVQueryFilterList loaded;
    // The saved lines carry names and values but no table or field, so the filter has to be added
    // before loading.
    auto* g = loaded.AddBoolFilter("K", "AKTIV");
    loaded.LoadFromStrings(lines);
    EXPECT_EQ(int(g->State()), int(c.State));
    EXPECT_EQ(loaded.FilterSQL(0), c.Sql);
}

INSTANTIATE_TEST_SUITE_P(States, BoolFilter,
                         ::testing::Values(BoolCase{0, "", ""}, BoolCase{1, "J", "K.AKTIV='J'"},
                                           BoolCase{2, "N", "K.AKTIV='N'"},
                                           BoolCase{3, "NJ", "(K.AKTIV<>'J' or K.AKTIV is NULL)"},
                                           BoolCase{4, "NN", "(K.AKTIV<>'N' or K.AKTIV is NULL)"},
                                           BoolCase{5, "IN", "K.AKTIV is NULL"},
                                           BoolCase{6, "NIN", "not K.AKTIV is NULL"}),
                         [](const auto& info) { return "State" + testnames::Number(info.param.State); });

TEST_F(FilterList, ABooleanLoadedWithoutItsLiteralsComparesWithTheLetters) {
    auto* f = list.AddBoolFilter("K", "AKTIV");
    vcl::TStringList lines;
    lines.Add("AKTIV=J");
    // The literals are stored with their SQL quotes. Only the false one is given here, so the true
    // one has to fall back to 'J'.
    lines.Add("AKTIV.FalseValue='0'");
    list.LoadFromStrings(lines);
    EXPECT_EQ(f->TrueValue(), "'J'");
    EXPECT_EQ(f->FalseValue(), "'0'");
    EXPECT_EQ(Sql(), "K.AKTIV='J'");
    lines.Clear();
    // The filter is in state 1 from the load before, so this also shows that an unknown code
    // resets it.
    lines.Add("AKTIV=X");
    list.LoadFromStrings(lines);
    EXPECT_EQ(int(f->State()), 0) << "an unknown code";
}

TEST_F(FilterList, BcdBoundsUseNamedParametersAndCountFromTheSixthPlace) {
    auto* ge = list.AddGEBcdFilter("K", "BETRAG", "BETRAGVON");
    auto* le = list.AddLEBcdFilter("K", "BETRAG", "BETRAGBIS");
    // Amounts count as zero below half a unit of the sixth decimal place: 0.0000004 leaves the
    // filter inactive, while 0.0000005, which rounds to 0.000001, activates it.
    ge->SetValue(vcl::StrToBcd("0.0000004"));
    EXPECT_FALSE(ge->Active());
    ge->SetValue(vcl::StrToBcd("0.0000005"));
    EXPECT_TRUE(ge->Active());
    ge->SetValue(vcl::StrToBcd("10.5"));
    le->SetValue(vcl::StrToBcd("-3"));
    const std::string sql = Sql();
    // The parameter is VON or BIS followed by the filter name, while the saved line uses the name
    // followed by Von or Bis. Both bounds test one field, so their distinct filter names keep them
    // apart.
    EXPECT_EQ(sql, "K.BETRAG>=:VONBETRAGVON and K.BETRAG<=:BISBETRAGBIS");
    ParamsOf p(sql);
    list.SetParams(&p.Params, 0);
    // BcdCompare compares the numbers, so a different count of trailing zeros does not matter.
    EXPECT_EQ(vcl::BcdCompare(p.Params.ParamByName("VONBETRAGVON")->AsFMTBCD(), vcl::StrToBcd("10.5")), 0);
    EXPECT_EQ(vcl::BcdCompare(p.Params.ParamByName("BISBETRAGBIS")->AsFMTBCD(), vcl::StrToBcd("-3")), 0);
    vcl::TStringList lines;
    list.SaveToStrings(lines);
    EXPECT_EQ(lines.Values("BETRAGVONVon"), BcdToFieldStr(vcl::StrToBcd("10.5")));
    EXPECT_EQ(lines.Values("BETRAGBISBis"), BcdToFieldStr(vcl::StrToBcd("-3")));
}

TEST_F(FilterList, DateBoundsAreLiteralsOfTheDialect) {
    auto* ge = list.AddGEDateFilter("K", "GEBURTSTAG", "GEBURTSTAGVON");
    auto* le = list.AddLEDateFilter("K", "GEBURTSTAG", "GEBURTSTAGBIS");
    // 0.75 is 18:00 on day zero. Without a date part it is no bound, and the filter stays off.
    ge->SetValue(0.75);
    EXPECT_FALSE(ge->Active()) << "a time of day alone";
    ge->SetValue(Stamp(2011, 3, 1));
    le->SetValue(Stamp(2011, 3, 31, 23, 59, 59, 999));
    EXPECT_EQ(Sql(), "K.GEBURTSTAG>='2011-03-01 00:00:00:000' and K.GEBURTSTAG<='2011-03-31 23:59:59:999'");
    // The dialect changes after the values were set, and the next FilterSQL must already follow
    // it: the literals are written on each call and not stored.
    list.SetDBaseType(dbtPostgreSQL);
    EXPECT_EQ(Sql(), "K.GEBURTSTAG>='2011-03-01 00:00:00.000' and K.GEBURTSTAG<='2011-03-31 23:59:59.999'");
    vcl::TStringList lines;
    list.SaveToStrings(lines);
    TDVQueryFilterList loaded;
    loaded.SetDBaseType(dbtPostgreSQL);
    loaded.AddGEDateFilter("K", "GEBURTSTAG", "GEBURTSTAGVON");
    loaded.AddLEDateFilter("K", "GEBURTSTAG", "GEBURTSTAGBIS");
    loaded.LoadFromStrings(lines);
    EXPECT_EQ(loaded.FilterSQL(0), Sql());
}

TEST_F(FilterList, ManualFiltersAreKeptButNeverInTheSQL) {
    auto* mark = list.AddSimpleStringFilter("K", "MARK", 1);
    mark->SetManual(true);
    mark->SetValue("a'b");
    auto* name = list.AddStringFilter("K", "NAME", 40, fqutUpper, fputUpper);
    name->SetValue("x'y");
    const std::string sql = Sql(1);
    EXPECT_EQ(sql, "upper(K.NAME) starting with :NAME");
    ParamsOf p(sql);
    // Mode 1 must match the mode given to FilterSQL above.
    list.SetParams(&p.Params, 1); // would raise on the manual filter's missing parameter
    EXPECT_EQ(p.Params.ParamByName("NAME")->AsString(), "X'Y");
    vcl::TStringList lines;
    list.SaveToStrings(lines);
    EXPECT_EQ(lines.Values("MARK"), "a'b");
    TDVQueryFilterList loaded;
    auto* mark2 = loaded.AddSimpleStringFilter("K", "MARK", 1);
    loaded.LoadFromStrings(lines);
    EXPECT_EQ(mark2->Value(), "a'b");
}

TEST_F(FilterList, SavingWritesActiveFiltersOnly) {
    auto* a = list.AddStringFilter("K", "NAME", 40, fqutNone, fputNone);
    auto* b = list.AddIntFilter("K", "NR");
    // This filter would appear in the SQL as an IS NULL test, but saving looks at the active state
    // alone.
    b->SetIsNull(true); // inactive: not saved
    a->SetValue("x");
    a->SetIsNotNull(true);
    vcl::TStringList lines;
    list.SaveToStrings(lines);
    EXPECT_EQ(lines.Text(), "NAME.IsNotNull=J\r\nNAME=x\r\n");
}

TEST_F(FilterList, SettersMarkTheListChanged) {
    auto* f = list.AddIntFilter("K", "NR");
    EXPECT_FALSE(list.Changed());
    f->SetIsNull(false);
    EXPECT_FALSE(list.Changed()) << "no change";
    f->SetIsNull(true);
    EXPECT_TRUE(list.Changed());
    list.SetChanged(false);
    // The value was already 0. Unlike the flag setter above, a value setter marks the list even
    // when nothing differs.
    f->SetValue(0);
    EXPECT_TRUE(list.Changed()) << "every value setter";
    list.SetChanged(false);
    list.ClearAll();
    EXPECT_TRUE(list.Changed());
    EXPECT_FALSE(f->IsNull());
}

class CopyFilter : public ::testing::Test {
protected:
    void SetUp() override {
        // The hook captures this fixture, so TearDown has to remove it before the object goes
        // away. The 1 it returns is the answer the calling code sees as the pressed button.
        SetMessageBoxHook([this](const std::string& text, const std::string&, uint32_t) {
            boxes.push_back(text);
            return 1;
        });
    }
    void TearDown() override { SetMessageBoxHook({}); }
    std::vector<std::string> boxes;
};

TEST_F(CopyFilter, FindsFiltersByNameInAnotherOrder) {
    TDVQueryFilterList from, to;
    from.AddIntFilter("K", "NR")->SetValue(7);
    from.AddStringFilter("K", "NAME", 40, fqutNone, fputNone)->SetValue("x");
    from.AddBoolFilter("K", "AKTIV");
    // Table alias and order differ from the source list on purpose: only the filter name decides
    // which filters belong together.
    auto* name = to.AddStringFilter("A", "NAME", 40, fqutNone, fputNone);
    auto* nr = to.AddIntFilter("A", "NR");
    EXPECT_TRUE(to.CopyFrom(from)) << "the inactive AKTIV has no counterpart, and needs none";
    EXPECT_EQ(nr->Value(), 7);
    EXPECT_EQ(name->Value(), "x");
    EXPECT_TRUE(name->Active());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(CopyFilter, StopsAtAnActiveFilterWithoutCounterpart) {
    TDVQueryFilterList from, to;
    from.AddIntFilter("K", "NR")->SetValue(7);
    from.AddIntFilter("K", "FEHLT")->SetValue(1);
    from.AddIntFilter("K", "DANACH")->SetValue(2);
    auto* nr = to.AddIntFilter("K", "NR");
    auto* after = to.AddIntFilter("K", "DANACH");
    // Copying runs in the order of the source list and is not rolled back: NR before the gap keeps
    // its new 7, DANACH after it stays at 0.
    EXPECT_FALSE(to.CopyFrom(from));
    EXPECT_EQ(boxes, std::vector<std::string>{"CopyFilter: FEHLT nicht gefunden."});
    EXPECT_EQ(nr->Value(), 7);
    EXPECT_EQ(after->Value(), 0);
}

} // namespace
