// Every typed filter kind and every user filter operator, run on the real databases through
// both providers, fresh and after saving and loading.
#include "database/DVFilterItems.h"
#include "database/DVQueryFilter.h"

#include "database/prgdataobj.h"
#include "tests/database/DatabaseFixture.h"
#include "tests/database/DbProviders.h"
#include "tests/fixtures/CaseName.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using dbtest::Family;
using dbtest::Server;

namespace {

using Ids = std::vector<int32_t>;

vcl::TDateTime Moment(uint16_t y, uint16_t m, uint16_t d, uint16_t h = 0, uint16_t n = 0, uint16_t s = 0,
                      uint16_t ms = 0) {
    return vcl::EncodeDate(y, m, d) + vcl::EncodeTime(h, n, s, ms);
}

// Row 2 is stored in the last millisecond of 1 March: a whole-day bound must find it.
void MakeRows(db::Connection& c, Server server) {
    // Only the timestamp type is looked up per dialect; the other column types are written the
    // same for all three servers.
    const std::string stamp = dbtest::SqlType(dbtest::DialectOf(server), "timestamp");
    dbtest::Recreate(c, "FLT",
                     "create table FLT (ID integer not null primary key, NAME varchar(40), KURZ varchar(3), "
                     "N integer, F integer, B char(1), BETRAG decimal(15,2), T " +
                         stamp + ")");
    // The values are ready SQL text with apostrophes already doubled, so the data does not depend
    // on the literal code under test. Row 3 holds an apostrophe, row 4 has % and _ as ordinary
    // characters, and rows 5 and 6 separate NULL from an empty string. Row 5 also lies one second
    // before 1 March. The expected row numbers below all rest on this table, so a changed value
    // can affect many cases.
    const char* rows[] = {
        "1, 'Meier', 'MEI', 10, 1, 'J', 100.50, '2011-03-01 00:00:00'",
        "2, 'M\xFCller', 'M\xDCL', 20, 0, 'N', 200.00, '2011-03-01 23:59:59.9995'",
        "3, 'O''Neil', 'O''N', 30, 1, NULL, 0, '2011-03-02 12:00:00'",
        "4, '100%_x', 'P%_', NULL, NULL, 'J', NULL, NULL",
        "5, NULL, NULL, NULL, 0, NULL, NULL, '2011-02-28 23:59:59'",
        "6, '', '', 40, 1, 'N', -5, '2011-03-03 00:00:00'",
    };
    for (const char* row : rows)
        c.ExecuteDirect(std::string("insert into FLT (ID, NAME, KURZ, N, F, B, BETRAG, T) values (") + row + ")");
}

// Each test runs once for every pair of server and provider family.
class LiveFilters : public SuiteFolders, public ::testing::WithParamInterface<std::tuple<Server, Family>> {
protected:
    std::unique_ptr<TBLProgramSettings> settings;
    void SetUp() override {
        SuiteFolders::SetUp();
        DVDBTypesInitialization();
        // The clock is fixed at 3 March 2011, 10:00, because a free SQL case computes a date from
        // CURRENT_DATE and its expected rows depend on that day.
        vcl::SetNowSource([] { return vcl::EncodeDate(2011, 3, 3) + vcl::EncodeTime(10, 0, 0, 0); });
        settings = std::make_unique<TBLProgramSettings>(nullptr, TkxVersion("4.0"));
        // The free SQL case with the user macro expects this text in its place; it matches KURZ of
        // row 1.
        settings->LastUser = "MEI";
        ProgramSettings = settings.get();
    }
    void TearDown() override {
        // The global pointer does not own the settings, so it is cleared before the object it
        // points to is destroyed.
        ProgramSettings = nullptr;
        settings.reset();
        vcl::SetNowSource({});
        SuiteFolders::TearDown();
    }
    static dbtest::Charset CharsetOf(Server server) {
        // Upper-casing German letters needs a Unicode character type on PostgreSQL.
        return server == Server::PostgreSQL ? dbtest::Charset::Unicode : dbtest::Charset::Win1252;
    }
    static Ids Select(TDVDBProvider& provider, const std::string& where,
                      const std::function<void(vcl::TParams*)>& setParams) {
        // The table has the alias K because every filter in these tests is made for K. An empty
        // condition drops the where clause altogether, and the sort order lets the result be
        // compared with a plain list of ascending numbers.
        auto q = provider.CreateQuery("select K.ID from FLT K" + (where.empty() ? "" : " where " + where) +
                                          " order by K.ID",
                                      true);
        // The caller fills the parameters between creating and opening the query: their names come
        // from the SQL text, and their values must be in place when it runs.
        setParams(q->Params);
        q->Open();
        Ids ids;
        for (q->DataSet->First(); !q->DataSet->Eof(); q->DataSet->Next())
            ids.push_back(q->DataSet->FieldByName("ID")->AsInteger());
        q->DataSet->Close();
        return ids;
    }
};

// ---- Typed filters ---------------------------------------------------------------------

struct TypedCase {
    const char* Name;
    uint8_t Mode;
    // Makes the filters; with Set also gives them their values.
    std::function<void(TDVQueryFilterList&, bool Set)> Make;
    // In ascending order, as Select returns them; an empty list means that no row may match.
    Ids Expected;
    bool Saved = true; // the values survive saving (an active empty value does not)
};

TDVQueryFilterStringItem* NameFilter(TDVQueryFilterList& l, TFilterQueryUpperTrim q = fqutUpper,
                                     TFilterParamUpperTrim p = fputUpper) {
    return l.AddStringFilter("K", "NAME", 40, q, p);
}

std::vector<TypedCase> TypedCases() {
    auto string = [](const char* value, TFilterQueryUpperTrim q = fqutUpper, TFilterParamUpperTrim p = fputUpper) {
        // The closure outlives the helper call that makes it, so it captures by copy; a reference
        // to the helper's arguments would dangle. The text pointers stay valid because they refer
        // to string literals.
        return [=](TDVQueryFilterList& l, bool set) {
            auto* f = NameFilter(l, q, p);
            if (set)
                f->SetValue(value);
        };
    };
    auto kurz = [](const char* value) {
        return [=](TDVQueryFilterList& l, bool set) {
            // The width of 3 is the real width of KURZ. In the ending case "%O'N" has 4
            // characters, so the percent sign has to move from the parameter into the SQL.
            auto* f = l.AddStringFilter("K", "KURZ", 3, fqutNone, fputNone);
            if (set)
                f->SetValue(value);
        };
    };
    auto simple = [](const char* value) {
        return [=](TDVQueryFilterList& l, bool set) {
            auto* f = l.AddSimpleStringFilter("K", "KURZ", 3);
            if (set) {
                f->SetValue(value);
                // This comes after SetValue, which switches the filter off for an empty text; in
                // the other order the empty case would select all rows.
                f->SetActive(true);
            }
        };
    };
    auto integer = [](int64_t value, bool isNull, bool isNotNull) {
        return [=](TDVQueryFilterList& l, bool set) {
            auto* f = l.AddIntFilter("K", "N");
            if (set) {
                // A value of 0 keeps the filter inactive, so the cases with 0 test the null flags
                // alone.
                f->SetValue(value);
                f->SetIsNull(isNull);
                f->SetIsNotNull(isNotNull);
            }
        };
    };
    auto boolean = [](uint8_t state) {
        return [=](TDVQueryFilterList& l, bool set) {
            auto* f = l.AddBoolFilter("K", "B");
            if (set)
                f->SetState(state);
        };
    };
    // A bound of "0" stays inactive and leaves that side open: "150" with "0" is just a lower
    // bound and finds row 2 with 200.00.
    auto bcd = [](const char* from, const char* to) {
        return [=](TDVQueryFilterList& l, bool set) {
            auto* ge = l.AddGEBcdFilter("K", "BETRAG", "BETRAGVON");
            auto* le = l.AddLEBcdFilter("K", "BETRAG", "BETRAGBIS");
            if (set) {
                ge->SetValue(vcl::StrToBcd(from));
                le->SetValue(vcl::StrToBcd(to));
            }
        };
    };
    // As with the amounts, a date of 0 leaves its side open.
    auto date = [](vcl::TDateTime from, vcl::TDateTime to) {
        return [=](TDVQueryFilterList& l, bool set) {
            auto* ge = l.AddGEDateFilter("K", "T", "TVON");
            auto* le = l.AddLEDateFilter("K", "T", "TBIS");
            if (set) {
                ge->SetValue(from);
                le->SetValue(to);
            }
        };
    };
    // NULL fields fall out of comparisons: BcdTo finds 100.50, 0 and -5, but not rows 4 and 5. The
    // date bounds are exact moments. An upper bound of 1 March at midnight finds rows 1 and 5 but
    // not row 2, while a lower bound of 23:59:59.999 still finds row 2, stored half a millisecond
    // later. BoolNotTrue includes rows 3 and 5 because that state accepts NULL.
    return {
        {"StringExact", 0, string("meier"), {1}},
        {"StringStartingUpperUmlaut", 1, string("m\xFC"), {2}},
        {"StringContainingIgnoresCase", 2, string("EIE", fqutUpper, fputNone), {1}},
        {"StringContainingPercentIsText", 2, string("%", fqutNone, fputNone), {4}},
        {"StringContainingUnderscoreIsText", 2, string("_", fqutNone, fputNone), {4}},
        {"StringStartingPercentIsText", 1, string("1%", fqutNone, fputNone), {}},
        {"StringStartingWithPercent", 1, string("100%", fqutNone, fputNone), {4}},
        {"StringEnding", 3, string("neil"), {3}},
        {"StringDotsStart", 2, string("mei.."), {1}},
        {"StringApostropheParameter", 0, string("O'Neil", fqutNone, fputNone), {3}},
        {"StringApostropheStartingParameter", 1, string("o'n"), {3}},
        {"StringApostropheContainingParameter", 2, string("'NE"), {3}},
        {"StringEndingTooLongForTheColumn", 3, kurz("O'N"), {3}},
        {"StringEmptyIsEmptyOrNull", 0,
         [](TDVQueryFilterList& l, bool set) {
             // The filter is activated without any value, which asks for empty or NULL names: rows
             // 5 and 6.
             if (set)
                 NameFilter(l)->SetActive(true);
             else
                 NameFilter(l);
         },
         {5, 6},
         false},
        {"SimpleStringLiteral", 0, simple("MEI"), {1}},
        {"SimpleStringParameter", 0, simple("O'N"), {3}},
        {"SimpleStringEmpty", 0, simple(""), {5, 6}, false},
        {"IntValue", 0, integer(20, false, false), {2}},
        // Only active filters are saved, with their null flags.
        {"IntIsNull", 0, integer(0, true, false), {4, 5}, false},
        {"IntIsNotNull", 0, integer(0, false, true), {1, 2, 3, 6}, false},
        {"IntValueOrNotNull", 0, integer(10, false, true), {1, 2, 3, 6}},
        {"IntValueOrNull", 0, integer(10, true, false), {1, 4, 5}},
        {"BoolTrue", 0, boolean(1), {1, 4}},
        {"BoolFalse", 0, boolean(2), {2, 6}},
        {"BoolNotTrue", 0, boolean(3), {2, 3, 5, 6}},
        {"BoolNotFalse", 0, boolean(4), {1, 3, 4, 5}},
        {"BoolNull", 0, boolean(5), {3, 5}},
        {"BoolNotNull", 0, boolean(6), {1, 2, 4, 6}},
        {"BcdFrom", 0, bcd("150", "0"), {2}},
        {"BcdTo", 0, bcd("0", "100.5"), {1, 3, 6}},
        {"BcdRange", 0, bcd("-10", "0.5"), {3, 6}},
        {"DateFrom", 0, date(Moment(2011, 3, 1), 0), {1, 2, 3, 6}},
        {"DateToMidnight", 0, date(0, Moment(2011, 3, 1)), {1, 5}},
        {"DateToMoment", 0, date(0, Moment(2011, 3, 2, 12)), {1, 2, 3, 5}},
        {"DateFromLastMillisecond", 0, date(Moment(2011, 3, 1, 23, 59, 59, 999), 0), {2, 3, 6}},
        {"DateRange", 0, date(Moment(2011, 3, 1, 12), Moment(2011, 3, 2, 23)), {2, 3}},
        {"TwoKindsTogether", 2,
         [](TDVQueryFilterList& l, bool set) {
             auto* n = NameFilter(l);
             auto* b = l.AddBoolFilter("K", "B");
             if (set) {
                 // The two dots turn the containing mode into a starting search, which finds rows
                 // 1 and 2. The boolean filter finds 1 and 4, and the joining and leaves row 1.
                 n->SetValue("m..");
                 b->SetState(1);
             }
         },
         {1}},
    };
}

TEST_P(LiveFilters, EveryTypedFilterSelectsItsRowsAlsoAfterSavingAndLoading) {
    const auto [server, family] = GetParam();
    // The macro brings params and conn into scope for the lines below.
    KX_CONNECT_CHARSET_OR_SKIP(server, CharsetOf(server), params, conn);
    MakeRows(*conn, server);
    auto provider = dbtest::OpenProvider(family, server, params);
    // All cases share one test and one set of rows, which the filters only read; SCOPED_TRACE
    // names the case in a failure.
    for (const TypedCase& c : TypedCases()) {
        SCOPED_TRACE(c.Name);
        TDVQueryFilterList list;
        // The dialect comes from the opened provider and has to be set before FilterSQL, since
        // string conditions and date literals differ between servers.
        list.SetDBaseType(provider->DBaseType());
        c.Make(list, true);
        const std::string where = list.FilterSQL(c.Mode);
        // SetParams gets the same mode as FilterSQL, because the mode decides whether a parameter
        // value carries percent signs.
        EXPECT_EQ(Select(*provider, where, [&](vcl::TParams* p) { list.SetParams(p, c.Mode); }), c.Expected)
            << where;
        if (!c.Saved)
            continue;
        vcl::TStringList lines;
        list.SaveToStrings(lines);
        TDVQueryFilterList loaded;
        loaded.SetDBaseType(provider->DBaseType());
        // With false, Make adds the same filters but leaves them without values, so whatever the
        // second list selects comes from the saved lines.
        c.Make(loaded, false);
        loaded.LoadFromStrings(lines);
        EXPECT_EQ(loaded.FilterSQL(c.Mode), where) << lines.Text();
        // The first list's condition runs with the second list's parameters, so this also fails
        // when a value was altered by saving, even if the SQL text is equal.
        EXPECT_EQ(Select(*provider, where, [&](vcl::TParams* p) { loaded.SetParams(p, c.Mode); }), c.Expected);
    }
}

// ---- User filter rows ------------------------------------------------------------------

struct RowCase {
    std::string Field;
    // In the cases below 0 is text, 1 a date, 2 a boolean stored as letters, 3 a decimal number, 4
    // a text literal, 6 an integer and 7 a boolean stored as an integer.
    uint8_t ValueType;
    // Operators 0 to 5 are =, <>, >, <, >= and <=. Then follow 6 like, 7 begins with, 8 ends with,
    // 9 contains, 10 is NULL, and 11 empty or NULL.
    uint8_t Op;
    std::string Value;
    // Joins the row to the one before it: 0 is and, 1 or, 2 and not, 3 or not.
    uint8_t Link = 0;
    int32_t Begin = 0, End = 0;
    bool Negate = false, Upper = false;
};

struct UserCase {
    const char* Name;
    std::vector<RowCase> Rows;
    Ids Expected;
    std::string Sql = {}; // a free SQL row after the others, when set
};

std::string DateValue(vcl::TDateTime d) {
    // Date rows carry their value as the text of the day number, with the time of day as its
    // fraction.
    return DVDateTimeToFloatStr(d);
}

std::vector<UserCase> UserCases() {
    // The two values separate a whole day from a moment. At midnight, <= and < both take in all of
    // 1 March, so row 2 is found; at noon, <= stops there and finds rows 1 and 5. Equality covers
    // the whole day even when the value is noon.
    const std::string day = DateValue(Moment(2011, 3, 1));
    const std::string noon = DateValue(Moment(2011, 3, 1, 12));
    // NotEqual and Negated leave out row 5, because negating a comparison with NULL does not make
    // it true. In LinksAndBraces the braces hold "begins with M or N=30", which gives rows 1, 2
    // and 3; "and not B" then removes row 1 as true and row 3 as NULL. Without the braces row 1
    // would stay. In the last case 27 February plus 5 days is 4 March, so the bound is the end of
    // March and rows 3 and 6 both pass.
    return {
        {"Equal", {{"NAME", 0, 0, "Meier"}}, {1}},
        {"NotEqual", {{"NAME", 0, 1, "Meier"}}, {2, 3, 4, 6}},
        {"Greater", {{"NAME", 0, 2, "N"}}, {3}},
        {"Less", {{"N", 6, 3, "20"}}, {1}},
        {"GreaterOrEqual", {{"N", 6, 4, "20"}}, {2, 3, 6}},
        {"LessOrEqual", {{"N", 6, 5, "20"}}, {1, 2}},
        {"Like", {{"NAME", 0, 6, "M%"}}, {1, 2}},
        {"BeginsWith", {{"NAME", 0, 7, "Me"}}, {1}},
        {"EndsWith", {{"NAME", 0, 8, "er"}}, {1, 2}},
        {"Contains", {{"NAME", 0, 9, "ei"}}, {1, 3}},
        {"ContainsInUpperCase", {{"NAME", 0, 9, "\xFC", 0, 0, 0, false, true}}, {2}},
        {"IsNull", {{"N", 6, 10, ""}}, {4, 5}},
        {"EmptyOrNullText", {{"NAME", 0, 11, ""}}, {5, 6}},
        {"EmptyOrNullNumber", {{"N", 6, 11, ""}}, {4, 5}},
        {"DateIsTheWholeDay", {{"T", 1, 0, noon}}, {1, 2}},
        {"DateUpToTheDay", {{"T", 1, 5, day}}, {1, 2, 5}},
        {"DateBeforeTheDaysEnd", {{"T", 1, 3, day}}, {1, 2, 5}},
        {"DateUpToAMoment", {{"T", 1, 5, noon}}, {1, 5}},
        {"DateFromAMoment", {{"T", 1, 4, noon}}, {2, 3, 6}},
        {"BooleanLetters", {{"B", 2, 0, "1"}}, {1, 4}},
        {"BooleanLettersFalse", {{"B", 2, 0, "0"}}, {2, 6}},
        {"Number", {{"BETRAG", 3, 4, "150"}}, {2}},
        {"NumberWithComma", {{"BETRAG", 3, 5, "0,5"}}, {3, 6}},
        {"Literal", {{"NAME", 4, 0, "O'Neil"}}, {3}},
        {"LiteralBeginsWith", {{"NAME", 4, 7, "O'"}}, {3}},
        {"Integer", {{"N", 6, 0, "30"}}, {3}},
        {"IntegerBoolean", {{"F", 7, 0, "1"}}, {1, 3, 6}},
        {"Negated", {{"NAME", 0, 7, "M", 0, 0, 0, true}}, {3, 4, 6}},
        {"LinksAndBraces",
         {{"NAME", 0, 7, "M", 0, 1, 0}, {"N", 6, 0, "30", 1, 0, 1}, {"B", 2, 0, "1", 2}},
         {2}},
        {"OrNot", {{"N", 6, 0, "10"}, {"N", 6, 10, "", 3}}, {1, 2, 3, 6}},
        {"FreeSQLWithMacros", {}, {1, 3, 6}, "K.KURZ = '{$BenutzerKuerzel}'\r\nor K.T >= '{$DecDay(CURRENT_DATE, 1)}'"},
        {"FreeSQLAfterARow", {{"N", 6, 4, "30"}}, {3, 6}, "K.T < '{$MonthEndDateTime({$IncDay(2011-02-27, 5)})}'"},
    };
}

void Fill(TDVFilterItems& list, const UserCase& c) {
    for (const RowCase& r : c.Rows) {
        TDVFilterItem* row = list.Add();
        row->TableName = "K";
        row->FieldName = r.Field;
        row->ValueType = r.ValueType;
        row->Op = r.Op;
        row->Value = r.Value;
        row->Link = r.Link;
        row->BeginBraces = r.Begin;
        row->EndBraces = r.End;
        row->Negate = r.Negate;
        // One flag in the case sets both sides, since upper-casing just the field or just the
        // value would make the comparison miss.
        row->UpperField = row->UpperValue = r.Upper;
    }
    if (!c.Sql.empty()) {
        TDVFilterItem* row = list.Add();
        row->AsSQL = true;
        row->SQLText.SetText(c.Sql);
        // Link 0 joins the free SQL to the rows before it with and, so it narrows their result.
        row->Link = 0;
    }
}

TEST_P(LiveFilters, EveryUserFilterOperatorSelectsItsRowsAlsoAfterSavingAndLoading) {
    const auto [server, family] = GetParam();
    KX_CONNECT_CHARSET_OR_SKIP(server, CharsetOf(server), params, conn);
    MakeRows(*conn, server);
    auto provider = dbtest::OpenProvider(family, server, params);
    for (const UserCase& c : UserCases()) {
        SCOPED_TRACE(c.Name);
        TDVFilterItems list;
        Fill(list, c);
        // The brackets keep a condition with or in it together as one unit.
        const std::string where = "(" + list.FilterSQL() + ")";
        EXPECT_EQ(Select(*provider, where, [&](vcl::TParams* p) { list.SetParams(p); }), c.Expected) << where;
        TDVFilterItems loaded;
        // Unlike the typed lists, this one starts empty: the saved text describes the rows
        // completely, including field, operator, links and braces.
        loaded.LoadFromText(list.SaveToText());
        EXPECT_EQ("(" + loaded.FilterSQL() + ")", where);
        // The original condition runs with the loaded rows' parameters, so both the names and the
        // values have to survive the round trip.
        EXPECT_EQ(Select(*provider, where, [&](vcl::TParams* p) { loaded.SetParams(p); }), c.Expected);
    }
}

// Three servers with two provider families give six runs of each of the two tests.
INSTANTIATE_TEST_SUITE_P(Servers, LiveFilters,
                         ::testing::Combine(::testing::Values(Server::FirebirdEmbedded, Server::PostgreSQL,
                                                              Server::MariaDB),
                                            ::testing::Values(Family::DBX, Family::Uni)),
                         [](const auto& info) {
                             // GoogleTest requires the generated names to be unique and to consist
                             // of letters, digits and underscores, so both parts of the pair go
                             // into the name.
                             return testnames::Join(testnames::Text(dbtest::ServerName(std::get<0>(info.param))),
                                                    dbtest::FamilyName(std::get<1>(info.param)));
                         });

} // namespace
