/*
 * Checks how a list of filter rows becomes an SQL condition with its parameters, how it is stored
 * as text, and how macros in free SQL are replaced. Rows are built in a list, FilterSQL writes the
 * condition with parameter names numbered by row, ParseSQL creates parameters from that text, and
 * SetParams fills them; the last two must run in this order. SaveToText and LoadFromText must
 * bring back the same condition and values. The macro tests depend on a fixed clock and on global
 * program settings, which their fixture sets and clears. Free SQL rows join both halves, as their
 * macros are replaced when the condition is written.
 */
#include "database/DVFilterItems.h"

#include "Runtime/kxDateUtils.h"
#include "database/DVQueryFilter.h"
#include "database/kxVZBLConnection.h"
#include "database/prgdataobj.h"
#include "tests/database/DatabaseFixture.h"
#include "tests/fixtures/CaseName.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Midnight of the day. Tests add a fraction for the time, so 0.25 is 06:00 and 0.5 is noon.
vcl::TDateTime Day(uint16_t y, uint16_t m, uint16_t d) {
    return vcl::EncodeDate(y, m, d);
}

// Appends the row, so the order of the calls decides the number in its parameter name. The list
// keeps the row; the returned pointer is only for setting further fields.
TDVFilterItem* Row(TDVFilterItems& list, const std::string& table, const std::string& field, uint8_t valueType,
                   uint8_t op, const std::string& value) {
    TDVFilterItem* row = list.Add();
    row->TableName = table;
    row->FieldName = field;
    row->ValueType = valueType;
    row->Op = op;
    row->Value = value;
    return row;
}

// A row whose condition is written by hand. It takes no table, field or operator, and its text may
// span several lines.
TDVFilterItem* SqlRow(TDVFilterItems& list, const std::string& sql) {
    TDVFilterItem* row = list.Add();
    row->AsSQL = true;
    row->SQLText.SetText(sql);
    return row;
}

// ---- Row SQL ---------------------------------------------------------------------------

struct RowCase {
    const char* Name;
    uint8_t ValueType;
    uint8_t Op;
    // Upper and Trim wrap the field in the SQL, while UpperValue changes the compared value; the
    // two sides are independent.
    bool Upper, Trim, Negate, UpperValue;
    std::string Value;
    std::string Sql;
};

class FilterRow : public ::testing::TestWithParam<RowCase> {};

TEST_P(FilterRow, GivesItsCondition) {
    const RowCase& c = GetParam();
    TDVFilterItems list;
    list.Add(); // the case is row 1
    TDVFilterItem* row = Row(list, "K", "NAME", c.ValueType, c.Op, c.Value);
    row->UpperField = c.Upper;
    row->TrimField = c.Trim;
    row->Negate = c.Negate;
    row->UpperValue = c.UpperValue;
    EXPECT_EQ(row->FilterSQL(), c.Sql);
}

// Value type 4 writes the value into the SQL instead of a parameter: o'n is raised to O'N, its
// quote is doubled, and "contains" adds a percent sign on both sides, giving '%O''N%'. A date
// compared for equality needs two parameters, because a stored moment may lie anywhere in the day;
// "before" needs one. "Empty or null" compares with '' only for the text type, not for numbers.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilterRow,
    ::testing::Values(
        RowCase{"Equal", 0, 0, false, false, false, false, "x", "K.NAME=:DVFilter1"},
        RowCase{"NotUpperTrimmed", 0, 1, true, true, true, false, "x", "not trim(upper(K.NAME))<>:DVFilter1"},
        RowCase{"Like", 0, 6, false, false, false, false, "x", "K.NAME like :DVFilter1"},
        RowCase{"IsNull", 6, 10, false, false, false, false, "", "K.NAME is null"},
        RowCase{"EmptyOrNullOnText", 0, 11, true, false, false, false, "",
                "(upper(K.NAME) is null or K.NAME='')"},
        RowCase{"EmptyOrNullOnNumbers", 6, 11, false, false, false, false, "", "(K.NAME is null)"},
        RowCase{"DateEqualIsTheWholeDay", 1, 0, false, false, false, false, "40603",
                "K.NAME between :DVFilterVon1 and :DVFilterBis1"},
        RowCase{"DateBefore", 1, 3, false, false, false, false, "40603", "K.NAME<:DVFilter1"},
        RowCase{"LiteralContains", 4, 9, false, false, false, true, "o'n", "K.NAME like '%O''N%'"},
        RowCase{"LiteralBegins", 4, 7, false, false, false, false, "ab", "K.NAME like 'ab%'"},
        RowCase{"LiteralEnds", 4, 8, false, false, false, false, "ab", "K.NAME like '%ab'"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(FilterRows, InvalidRowsGiveNoTextButKeepTheirLinks) {
    TDVFilterItems list;
    // Neither row has a table name, so neither gives a condition, yet the second row's link 1 is
    // still written. The first row's link never is, as nothing stands before it.
    Row(list, "", "NAME", 0, 0, "a");
    Row(list, "", "ORT", 0, 0, "b")->Link = 1;
    EXPECT_EQ(list.FilterSQL(), " or ");
    SqlRow(list, "")->Link = 0;
    EXPECT_FALSE(list.Items(2)->IsValid()) << "free SQL without lines";
}

// Link 1 gives "or" and link 2 "and not". The row brackets enclose the first two conditions, and
// the free SQL gets a pair of its own, loses its final line break and keeps the inner one. Its ')'
// inside quotes is not counted as a bracket.
TEST(FilterRows, LinksBracesAndFreeSQLMakeOneCondition) {
    TDVFilterItems list;
    auto* a = Row(list, "K", "NAME", 0, 7, "Me");
    a->BeginBraces = 1;
    auto* b = Row(list, "K", "NR", 6, 4, "30");
    b->Link = 1;
    b->EndBraces = 1;
    SqlRow(list, "K.ORT = 'x'\r\n or K.ORT = ')'\r\n")->Link = 2;
    EXPECT_EQ(list.FilterSQL(),
              "(K.NAME like :DVFilter0 or K.NR>=:DVFilter1) and not (K.ORT = 'x'\r\n or K.ORT = ')')");
    // Switching the list off empties the condition although its rows are still there.
    list.Active = false;
    EXPECT_EQ(list.FilterSQL(), "");
}

TEST(FilterRows, ABracketClosedTooEarlyIsABraceError) {
    TDVFilterItems list;
    // The brackets balance in number, but the first one closes before any is open. Comparing the
    // totals would miss this, so the depth must be followed from left to right. The row's own
    // BeginBraces do not make up for it.
    auto* row = SqlRow(list, "a) or (b");
    row->BeginBraces = 2;
    row->EndBraces = 1;
    EXPECT_TRUE(row->HasBraceError());
    EXPECT_EQ(row->FilterSQL(), "Klammerfehler!)");
    // Two opened and one closed, with the quoted bracket ignored: the depth never falls below
    // zero, so this is no error for a single row.
    row->SQLText.SetText("((a) or ')'");
    EXPECT_FALSE(row->HasBraceError()) << "more opened than closed, and a bracket in a literal";
}

// ---- Row parameters --------------------------------------------------------------------

class FilterParams : public ::testing::Test {
protected:
    vcl::TParams params;
    TDVFilterItems list;
    // The parameters exist only after ParseSQL has found their names in the condition; SetParams
    // then gives them values. The reverse order would leave nothing to fill.
    void Set() {
        params.ParseSQL(list.FilterSQL(), true);
        list.SetParams(&params);
    }
    // ParamByName raises for an unknown name, so tests for a missing parameter use FindParam,
    // which gives null.
    vcl::TParam* P(const std::string& name) { return params.ParamByName(name); }
};

TEST_F(FilterParams, ADateEqualRowRunsToTheDaysLastMicrosecond) {
    // The value is noon, but equality means the whole day: the time is cut off for the lower bound
    // and replaced by the last microsecond for the upper one.
    Row(list, "K", "T", 1, 0, DVDateTimeToFloatStr(Day(2011, 3, 1) + 0.5));
    Set();
    EXPECT_EQ(P("DVFilterVon0")->AsDateTime(), Day(2011, 3, 1));
    EXPECT_EQ(P("DVFilterBis0")->AsSQLTimeStamp(), (vcl::TSQLTimeStamp{2011, 3, 1, 23, 59, 59, 999999}));
}

TEST_F(FilterParams, ADayBoundWithoutTimeTakesTheWholeDayAndAMomentStaysAMoment) {
    // Operators 5 and 3 move a value at midnight to the end of its day, so rows 0 and 1 give
    // 23:59:59.999999. Row 2 carries 06:00 and stays as it is. Row 3 has operator 4, a lower
    // bound, and keeps midnight.
    Row(list, "K", "T", 1, 5, DVDateTimeToFloatStr(Day(2011, 3, 1)));
    Row(list, "K", "T", 1, 3, DVDateTimeToFloatStr(Day(2011, 3, 1)));
    Row(list, "K", "T", 1, 5, DVDateTimeToFloatStr(Day(2011, 3, 1) + 0.25));
    Row(list, "K", "T", 1, 4, DVDateTimeToFloatStr(Day(2011, 3, 1)));
    Set();
    const vcl::TSQLTimeStamp endOfDay{2011, 3, 1, 23, 59, 59, 999999};
    EXPECT_EQ(P("DVFilter0")->AsSQLTimeStamp(), endOfDay);
    EXPECT_EQ(P("DVFilter1")->AsSQLTimeStamp(), endOfDay);
    EXPECT_EQ(P("DVFilter2")->AsDateTime(), Day(2011, 3, 1) + 0.25);
    EXPECT_EQ(P("DVFilter3")->AsDateTime(), Day(2011, 3, 1));
}

// Row 0 puts the percent signs into the parameter's value and raises the single-byte umlaut FC to
// DC. Type 2 turns 1 and 0 into J and N, type 3 reads a decimal comma, and type 7 takes an empty
// value as 0. Rows 7 and 9 have no parameter at all: one is a literal, the other an "is null"
// test.
TEST_F(FilterParams, EveryValueTypeSetsItsKind) {
    Row(list, "K", "A", 0, 9, "m\xFC")->UpperValue = true;
    Row(list, "K", "B", 2, 0, "1");
    Row(list, "K", "C", 2, 0, "0");
    Row(list, "K", "D", 3, 4, "12,5");
    Row(list, "K", "E", 6, 0, "-7");
    Row(list, "K", "F", 7, 0, "1");
    Row(list, "K", "G", 7, 0, "");
    Row(list, "K", "H", 4, 0, "lit");
    Row(list, "K", "I", 5, 0, "x");
    Row(list, "K", "J", 6, 10, "");
    Set();
    EXPECT_EQ(P("DVFilter0")->AsString(), "%M\xDC%");
    EXPECT_EQ(P("DVFilter1")->AsString(), "J");
    EXPECT_EQ(P("DVFilter2")->AsString(), "N");
    EXPECT_EQ(vcl::BcdCompare(P("DVFilter3")->AsFMTBCD(), vcl::StrToBcd("12.5")), 0);
    EXPECT_EQ(P("DVFilter4")->AsInteger(), -7);
    EXPECT_EQ(P("DVFilter5")->AsInteger(), 1);
    EXPECT_EQ(P("DVFilter6")->AsInteger(), 0);
    EXPECT_EQ(params.FindParam("DVFilter7"), nullptr) << "a literal";
    EXPECT_FALSE(P("DVFilter8")->Bound()) << "type 5 has no value";
    EXPECT_EQ(params.FindParam("DVFilter9"), nullptr);
}

TEST_F(FilterParams, AnIntegerBeyond32BitsIsARangeError) {
    // One more than 2147483647, the largest signed 32-bit number. It must raise and not wrap to a
    // negative value.
    Row(list, "K", "E", 6, 0, "2147483648");
    EXPECT_THROW(Set(), vcl::ERangeError);
}

// ---- Persistence -----------------------------------------------------------------------

TEST(FilterText, ThreeRowsComeBackWithTheSameSQLAndParameters) {
    TDVFilterItems list;
    // Comma, blank and quotes in the value, and a line break in the free SQL further down, are the
    // characters most likely to break a format of one line per field.
    auto* a = Row(list, "K", "NAME", 0, 7, "M, \"x\"");
    a->BeginBraces = 1;
    a->UpperField = a->TrimField = a->UpperValue = true;
    auto* b = Row(list, "K", "GEBURTSTAG", 1, 0, DVDateTimeToFloatStr(Day(1970, 5, 17)));
    b->Link = 1;
    b->Negate = true;
    b->EndBraces = 1;
    auto* c = SqlRow(list, "K.ORT = 'A, B'\r\nor K.ORT is null");
    c->Link = 1;
    Row(list, "K", "BETRAG", 3, 4, "12,5")->Link = 0;
    Row(list, "K", "NR", 6, 0, "42");
    Row(list, "K", "AKTIV", 7, 0, "1");
    const std::string text = list.SaveToText();
    TDVFilterItems loaded;
    loaded.LoadFromText(text);
    ASSERT_EQ(loaded.Count(), list.Count());
    EXPECT_EQ(loaded.FilterSQL(), list.FilterSQL());
    // Saving again catches a field that was lost in loading but does not show in the SQL.
    EXPECT_EQ(loaded.SaveToText(), text);
    // Values are not part of the SQL, so they are compared through two separate parameter sets.
    // The counts are asserted first because the loop reads both by one index.
    vcl::TParams p1, p2;
    p1.ParseSQL(list.FilterSQL(), true);
    p2.ParseSQL(loaded.FilterSQL(), true);
    list.SetParams(&p1);
    loaded.SetParams(&p2);
    ASSERT_EQ(p1.Count(), p2.Count());
    for (int32_t i = 0; i < p1.Count(); ++i)
        EXPECT_EQ(p1[i]->AsString(), p2[i]->AsString()) << p1[i]->Name();
}

// Fields at their default, such as Link0 or ValueType0, are not written. The value appears twice,
// as Value and again as SValue for text or IValue for integers. Level is the bracket depth in
// which the row stands: row 1 closes the bracket but is still inside it, so it has level 1.
TEST(FilterText, WritesTheNamedLines) {
    TDVFilterItems list;
    EXPECT_EQ(list.SaveToText(), "");
    auto* a = Row(list, "K", "NAME", 0, 0, "x");
    a->BeginBraces = 1;
    auto* b = Row(list, "K", "NR", 6, 0, "5");
    b->Link = 1;
    b->EndBraces = 1;
    EXPECT_EQ(list.SaveToText(), "Count=2\r\nActive=J\r\nBeginBraces0=1\r\nLevel0=1\r\nFieldName0=NAME\r\n"
                                 "TableName0=K\r\nValue0=x\r\nSValue0=x\r\nLevel1=1\r\nLink1=1\r\nFieldName1=NR\r\n"
                                 "TableName1=K\r\nValueType1=6\r\nValue1=5\r\nIValue1=5\r\nEndBraces1=1\r\n");
}

TEST(FilterText, AnOldLinkWithNotBecomesNegate) {
    TDVFilterItems list;
    // Link 3 means "or not" in older texts. It is split into link 1 and the Negate flag, and
    // saving then writes only the new form. A text without an Active line loads as active.
    list.LoadFromText("Count=2\r\nFieldName0=A\r\nTableName0=K\r\nFieldName1=B\r\nTableName1=K\r\nLink1=3\r\n");
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(int(list.Items(1)->Link), 1);
    EXPECT_TRUE(list.Items(1)->Negate);
    EXPECT_TRUE(list.Active);
    const std::string text = list.SaveToText();
    EXPECT_NE(text.find("Link1=1\r\n"), std::string::npos);
    EXPECT_NE(text.find("Not1=1\r\n"), std::string::npos);
}

TEST(FilterText, OldLevelLinesBecomeBraces) {
    TDVFilterItems list;
    // Brackets come from the change of level between rows. Level 1 on row 0 opens one, and row 2
    // falling back to 0 closes it at the end of row 1.
    list.LoadFromText("Count=3\r\nActive=N\r\nLevel0=1\r\nLevel1=1\r\nLevel2=0\r\n");
    ASSERT_EQ(list.Count(), 3);
    EXPECT_FALSE(list.Active);
    EXPECT_EQ(list.Items(0)->BeginBraces, 1);
    EXPECT_EQ(list.Items(0)->EndBraces, 0);
    EXPECT_EQ(list.Items(1)->BeginBraces, 0);
    EXPECT_EQ(list.Items(1)->EndBraces, 1);
    EXPECT_EQ(list.Items(2)->BeginBraces, 0);
    list.LoadFromText("Count=2\r\nLevel0=1\r\nLevel1=1\r\n");
    EXPECT_EQ(list.Items(1)->EndBraces, 1) << "what is still open closes after the last row";
}

TEST(FilterText, ACountBeyondTheLinesReadsNoMoreRowsThanLines) {
    TDVFilterItems list;
    // The text has three lines, so at most three rows are made. This bound keeps a damaged count
    // from creating two billion rows.
    list.LoadFromText("Count=2000000000\r\nFieldName0=A\r\nTableName0=K\r\n");
    EXPECT_EQ(list.Count(), 3);
    list.LoadFromText("Active=J\r\nFieldName0=A\r\n");
    EXPECT_EQ(list.Count(), 0) << "no Count: no filter";
    list.LoadFromText("Count=-5\r\n");
    EXPECT_EQ(list.Count(), 0);
}

TEST(FilterText, OutOfRangeNumbersLoadAsZero) {
    TDVFilterItems list;
    // Each number is higher than those the other tests use for its field. It falls back to 0 and
    // the row itself stays.
    list.LoadFromText("Count=1\r\nLink0=7\r\nValueType0=9\r\nOp0=12\r\n");
    EXPECT_EQ(int(list.Items(0)->Link), 0);
    EXPECT_EQ(int(list.Items(0)->ValueType), 0);
    EXPECT_EQ(int(list.Items(0)->Op), 0);
}

TEST(FilterText, AssignFromCopiesRowsAndActive) {
    TDVFilterItems a, b;
    SqlRow(a, "x = 1\r\ny")->EndBraces = 2;
    a.Active = false;
    // The target starts with a row and is active, which shows that assigning replaces the old
    // content and does not add to it.
    Row(b, "K", "X", 0, 0, "");
    b.AssignFrom(a);
    ASSERT_EQ(b.Count(), 1);
    EXPECT_FALSE(b.Active);
    EXPECT_EQ(b.Items(0)->SQLText.Text(), "x = 1\r\ny\r\n");
    EXPECT_EQ(b.Items(0)->EndBraces, 2);
    // The copied row must point to its new list; a pointer to the source would dangle once that
    // list is gone.
    EXPECT_EQ(b.Items(0)->List(), &b);
}

TEST(FilterCaptions, NameOperatorsAndLinks) {
    // E4 is the single-byte a-umlaut. The letter after it is no hexadecimal digit, so the escape
    // ends there.
    EXPECT_EQ(DVFilterOperatorCaption(9), " enth\xE4lt ");
    EXPECT_EQ(DVFilterOperatorCaption(4), ">=");
    EXPECT_EQ(DVFilterLinkCaption(3), "oder nicht");
    // EXPECT_STREQ compares the characters; EXPECT_EQ on C strings would compare their addresses.
    EXPECT_STREQ(DVFilterLinkSQL(2), "and not");
}

// ---- Macros ----------------------------------------------------------------------------

// Now is Wednesday, 2 March 2011, 10:30:15; the user is MEI with number 17.
class Macros : public SuiteFolders {
protected:
    std::unique_ptr<TBLProgramSettings> settings;
    void SetUp() override {
        SuiteFolders::SetUp();
        vcl::SetNowSource([] { return vcl::EncodeDate(2011, 3, 2) + vcl::EncodeTime(10, 30, 15, 0); });
        settings = std::make_unique<TBLProgramSettings>(nullptr, TkxVersion("4.0"));
        settings->LastUser = "MEI";
        // The global is a plain pointer and owns nothing; the fixture's settings object must live
        // as long as it is set.
        ProgramSettings = settings.get();
        PrgData()->UserLfdnr = 17;
    }
    void TearDown() override {
        PrgData()->UserLfdnr = 0;
        // Cleared before the object is destroyed, so the global never points to freed settings.
        ProgramSettings = nullptr;
        settings.reset();
        vcl::SetNowSource({});
        SuiteFolders::TearDown();
    }
};

struct MacroCase {
    const char* Name;
    std::string Text;
    std::string Result;
};

// Takes the parameter through WithParamInterface because the fixture already derives from the test
// class; TestWithParam would bring in a second one.
class MacroTable : public Macros, public ::testing::WithParamInterface<MacroCase> {};

TEST_P(MacroTable, Replaces) {
    EXPECT_EQ(ReplaceFilterFunctions(GetParam().Text), GetParam().Result);
}

// Adding months or years keeps to the month's length: 31 January plus a month is 28 February, and
// 29 February 2012 plus a year is 28 February 2013. Weeks run from Monday to Sunday, and 1 January
// 2011, a Saturday, still belongs to week 52 of the year before. In the nested case the inner
// macro gives 2011-03-01 first, and the outer one takes a month off. Unclosed or unknown macros
// stay as text without stopping later ones. Names and keywords ignore case.
INSTANTIATE_TEST_SUITE_P(
    Cases, MacroTable,
    ::testing::Values(
        MacroCase{"User", "K.V = '{$BenutzerKuerzel}' and K.L = {$benutzerlfdnr}", "K.V = 'MEI' and K.L = 17"},
        MacroCase{"IncDayCount", "{$IncDay(CURRENT_DATE, 7)}", "2011-03-09 00:00:00"},
        MacroCase{"IncDayDefaultCount", "{$IncDay(2011-02-28)}", "2011-03-01 00:00:00"},
        MacroCase{"DecDayNow", "{$DecDay()}", "2011-03-01 10:30:15"},
        MacroCase{"IncMonthEnd", "{$IncMonth(2011-01-31 08:00:00, 1)}", "2011-02-28 08:00:00"},
        MacroCase{"DecMonth", "{$DecMonth(current_date,2)}", "2011-01-02 00:00:00"},
        MacroCase{"IncYear", "{$IncYear(2012-02-29, 1)}", "2013-02-28 00:00:00"},
        MacroCase{"DecYear", "{$DecYear(CURRENT_DATE, 1)}", "2010-03-02 00:00:00"},
        MacroCase{"EndOfDay", "{$EndOfDay(CURRENT_DATE)}", "2011-03-02 23:59:59"},
        MacroCase{"WeekStart", "{$WeekStartDate(2011-03-02)}", "2011-02-28 00:00:00"},
        MacroCase{"WeekEnd", "{$WeekEndDate(2011-03-02)}", "2011-03-06 00:00:00"},
        MacroCase{"WeekEndDateTime", "{$WeekEndDateTime(2011-03-02)}", "2011-03-06 23:59:59"},
        MacroCase{"MonthStartOfNow", "{$MonthStartDate()}", "2011-03-01 00:00:00"},
        MacroCase{"MonthEnd", "{$MonthEndDate(2011-02-10)}", "2011-02-28 00:00:00"},
        MacroCase{"MonthEndDateTime", "{$MonthEndDateTime(2011-02-10)}", "2011-02-28 23:59:59"},
        MacroCase{"QuarterStart", "{$QuarterStartDate(2011-05-10)}", "2011-04-01 00:00:00"},
        MacroCase{"QuarterEnd", "{$QuarterEndDate(2011-05-10)}", "2011-06-30 00:00:00"},
        MacroCase{"QuarterEndDateTime", "{$QuarterEndDateTime(2011-05-10)}", "2011-06-30 23:59:59"},
        MacroCase{"YearStart", "{$YearStartDate(CURRENT_TIMESTAMP)}", "2011-01-01 00:00:00"},
        MacroCase{"YearEnd", "{$YearEndDate(CURRENT_DATE)}", "2011-12-31 00:00:00"},
        MacroCase{"YearEndDateTime", "{$YearEndDateTime()}", "2011-12-31 23:59:59"},
        MacroCase{"WeekOf", "{$WeekOf(2011-01-01)}", "52"},
        MacroCase{"MonthOf", "{$MonthOf()}", "3"},
        MacroCase{"YearOf", "{$YearOf(1999-12-31)}", "1999"},
        MacroCase{"Nested", "{$DecMonth({$MonthStartDate()}, 1)}", "2011-02-01 00:00:00"},
        MacroCase{"Unclosed", "a {$IncDay(CURRENT_DATE, 1) b {$BenutzerKuerzel}", "a {$IncDay(CURRENT_DATE, 1) b MEI"},
        MacroCase{"UnknownStays", "{$Tomorrow} {$EndOfDay(CURRENT_DATE)}", "{$Tomorrow} 2011-03-02 23:59:59"},
        MacroCase{"TwoOfOneKind", "{$MonthOf()}-{$MonthOf(2011-12-01)}", "3-12"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(Macros, AnEmptyShortNameStaysAndTheSearchGoesOn) {
    settings->LastUser = "";
    EXPECT_EQ(ReplaceFilterFunctions("{$BenutzerKuerzel} {$BenutzerKuerzel} {$BenutzerLfdnr}"),
              "{$BenutzerKuerzel} {$BenutzerKuerzel} 17");
    // The replacement contains the macro itself. Searching the inserted text again would never
    // end, so the search must go on behind it.
    settings->LastUser = "{$BenutzerKuerzel}";
    EXPECT_EQ(ReplaceFilterFunctions("{$BenutzerKuerzel}"), "{$BenutzerKuerzel}") << "a value naming the macro";
}

TEST_F(Macros, ADateArgumentThatIsNoDateRaises) {
    EXPECT_THROW(ReplaceFilterFunctions("{$IncDay(morgen, 1)}"), vcl::Exception);
    // Well formed, but February has no 30th day; the macro must raise and not move on to March.
    EXPECT_THROW(ReplaceFilterFunctions("{$MonthEndDate(2011-02-30)}"), vcl::Exception);
}

// An empty argument means now, which is why macros with empty brackets work. CURRENT_DATE gives
// the day without a time, and other text is returned unchanged; a wrong date is therefore not
// noticed here but where a macro reads it.
TEST_F(Macros, ParseDateKnowsTheTwoKeywords) {
    EXPECT_EQ(ParseDate(""), "2011-03-02 10:30:15");
    EXPECT_EQ(ParseDate("Current_Timestamp"), "2011-03-02 10:30:15");
    EXPECT_EQ(ParseDate("CURRENT_date"), "2011-03-02");
    EXPECT_EQ(ParseDate("2011-01-01"), "2011-01-01");
}

TEST_F(Macros, FreeSQLRowsReplaceTheirMacros) {
    TDVFilterItems list;
    // The leading blanks and the final line break must go before the brackets are put around the
    // text.
    SqlRow(list, "  K.V = '{$BenutzerKuerzel}'\r\n");
    EXPECT_EQ(list.FilterSQL(), "(K.V = 'MEI')");
}

} // namespace
