/*
 * Checks the framework's time stamp and decimal fields, and the free functions that round, print,
 * parse and bind decimal values, without a database server. FieldFixture supplies a client data
 * set in memory with one record being inserted, and tables of cases are written to its fields and
 * read back through their getters. The field classes have to be registered before the data set
 * creates its fields, which the fixture's constructor sees to. The parsing tests run under two
 * settings of the global separators, which are saved before each test and restored after it.
 */
#include "database/DVDBTypes.h"

#include "platform/db/Uni.h"
#include "platform/vcl/DBClient.h"
#include "tests/fixtures/CaseName.h"
#include "TestLog.h"

#include <gtest/gtest.h>

#include <memory>

using vcl::TBcd;
using vcl::TSQLTimeStamp;

namespace {

// Parsing from text keeps the decimal digits exact. A double such as 1.005 would already differ
// from the value written in the test.
TBcd Bcd(const char* text) {
    return TBcd::Parse(text);
}

// A client data set of its own fields (so the default field classes apply) with one record.
class FieldFixture {
public:
    // The order matters: CreateDataSet makes the fields from the default classes, so registration
    // has to come first or the casts below give null. Append opens a new record, so that the tests
    // can assign values. Registration runs again with each fixture and must bear being repeated.
    FieldFixture() {
        DVDBTypesInitialization();
        Data = std::make_unique<vcl::TClientDataSet>(nullptr);
        Data->FieldDefs()->Add("TS", vcl::ftTimeStamp);
        // For this type the last argument is the number of decimal places, so the two columns
        // differ only in where SetAsFloat rounds.
        Data->FieldDefs()->Add("AMOUNT", vcl::ftFMTBcd, 2);
        Data->FieldDefs()->Add("AMOUNT0", vcl::ftFMTBcd, 0);
        Data->CreateDataSet();
        Data->Append();
    }
    // The result is null when the column got a field of another class, which is how the test of
    // the default classes notices a missing registration.
    TDVSQLTimeStampField* Stamp() const { return dynamic_cast<TDVSQLTimeStampField*>(Data->FieldByName("TS")); }
    // Knows just two columns: 2 picks AMOUNT, and any other number falls to AMOUNT0.
    TDVFmtBcdField* Amount(int places) const {
        return dynamic_cast<TDVFmtBcdField*>(Data->FieldByName(places == 2 ? "AMOUNT" : "AMOUNT0"));
    }
    std::unique_ptr<vcl::TClientDataSet> Data;
};

// ---------------------------------------------------------------------------------------

struct StampCase {
    // Becomes part of the test's name and so may hold only letters, digits and underscores. The
    // same goes for the other case tables.
    const char* Name;
    TSQLTimeStamp Stamp;
    bool Valid;
};

class ValidStamp : public ::testing::TestWithParam<StampCase> {};

TEST_P(ValidStamp, FollowsTheCalendarAndTheClock) {
    FieldFixture f;
    EXPECT_EQ(f.Stamp()->IsValidStamp(GetParam().Stamp), GetParam().Valid);
}

// A stamp whose year, month and day are all zero counts as a time alone, and only its clock part
// is judged: 23:59:59 passes and hour 25 fails. With a month and a day set, year 0 is an ordinary
// date outside the range, which runs from 1 January of year 1 to the end of 9999.
INSTANTIATE_TEST_SUITE_P(
    Stamps, ValidStamp,
    ::testing::Values(StampCase{"Feb30", {2023, 2, 30, 0, 0, 0, 0}, false},
                      StampCase{"LeapDay2024", {2024, 2, 29, 0, 0, 0, 0}, true},
                      StampCase{"LeapDay2023", {2023, 2, 29, 0, 0, 0, 0}, false},
                      StampCase{"Year10000", {10000, 1, 1, 0, 0, 0, 0}, false},
                      StampCase{"LastDay", {9999, 12, 31, 23, 59, 59, 0}, true},
                      StampCase{"Year0Jan1", {0, 1, 1, 0, 0, 0, 0}, false},
                      StampCase{"Year1Jan1", {1, 1, 1, 0, 0, 0, 0}, true},
                      StampCase{"AllZeroWithFractions", {0, 0, 0, 0, 0, 0, 999}, true},
                      StampCase{"TimeOnlyHour25", {0, 0, 0, 25, 0, 0, 0}, false},
                      StampCase{"TimeOnly235959", {0, 0, 0, 23, 59, 59, 0}, true},
                      StampCase{"Minute60", {2024, 1, 1, 10, 60, 0, 0}, false},
                      StampCase{"Month13", {2024, 13, 1, 0, 0, 0, 0}, false}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------------------------------

struct ReadCase {
    const char* Name;
    // True leaves the field as Append made it; Stamp is then not used.
    bool Null;
    TSQLTimeStamp Stamp;
    // Days since 30 December 1899, with the time of day as the fraction.
    double DateTime;     // GetAsDateTime
    bool VariantNull;    // GetAsVariant
    bool NullStamp;      // GetAsSQLTimeStamp gives the null stamp
    const char* Text;    // GetText(false)
    const char* Display; // GetText(true) with the display format "yyyy-mm-dd hh:nn"
};

class StampReads : public ::testing::TestWithParam<ReadCase> {};

TEST_P(StampReads, NeverRaiseAndGiveTheStoredValueOnlyWhenItIsADate) {
    const ReadCase& c = GetParam();
    FieldFixture f;
    auto* field = f.Stamp();
    ASSERT_NE(field, nullptr);
    if (!c.Null)
        field->SetAsSQLTimeStamp(c.Stamp);
    // Times are binary fractions of a day and cannot be compared exactly. The tolerance of 1e-9
    // days is below a tenth of a millisecond.
    EXPECT_NEAR(field->AsDateTime(), c.DateTime, 1e-9);
    EXPECT_EQ(field->AsVariant().IsNull(), c.VariantNull);
    if (c.NullStamp)
        EXPECT_EQ(field->AsSQLTimeStamp(), vcl::NullSQLTimeStamp);
    else
        EXPECT_EQ(field->AsSQLTimeStamp(), c.Stamp);
    EXPECT_EQ(field->Text(), c.Text);
    // Set only after Text was read. Text keeps the standard form, and the format shows up in
    // DisplayText alone.
    field->SetDisplayFormat("yyyy-mm-dd hh:nn");
    EXPECT_EQ(field->DisplayText(), c.Display);
    // The stored parts stay as they came, whatever the getters answer.
    TSQLTimeStamp raw;
    EXPECT_EQ(field->GetStamp(raw), !c.Null);
    if (!c.Null) {
        EXPECT_EQ(raw, c.Stamp);
    }
}

// Impossible dates read as empty in each getter, while the all-zero stamp differs in one point:
// its variant is not null. For the valid case, 12 March 2024 is day 45363 and 15:30 adds 15.5 /
// 24. Before the epoch the time counts away from zero: 29 December 1899 is day -1, and 06:00 makes
// it -1.25, not -0.75.
INSTANTIATE_TEST_SUITE_P(
    States, StampReads,
    ::testing::Values(ReadCase{"Null", true, {}, 0, true, true, "", ""},
                      ReadCase{"Feb30", false, {2023, 2, 30, 10, 0, 0, 0}, 0, true, true, "", ""},
                      ReadCase{"ZeroDateHour25", false, {0, 0, 0, 25, 0, 0, 0}, 0, true, true, "", ""},
                      ReadCase{"ZeroDate", false, {0, 0, 0, 0, 0, 0, 0}, 0, false, true, "", ""},
                      ReadCase{"Valid", false, {2024, 3, 12, 15, 30, 0, 0}, 45363.0 + 15.5 / 24, false, false,
                               "12.03.2024 15:30:00", "2024-03-12 15:30"},
                      ReadCase{"BeforeTheEpoch", false, {1899, 12, 29, 6, 0, 0, 0}, -1.25, false, false,
                               "29.12.1899 06:00:00", "1899-12-29 06:00"}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------------------------------

struct RoundCase {
    const char* Name;
    double Value;
    // Also selects the column, so only 2 and 0 make sense here.
    int Places;
    const char* Expected;
};

class FloatRounding : public ::testing::TestWithParam<RoundCase> {};

TEST_P(FloatRounding, SetAsFloatRoundsHalvesAwayFromZeroAtTheFieldsSize) {
    const RoundCase& c = GetParam();
    FieldFixture f;
    f.Amount(c.Places)->SetAsFloat(c.Value);
    EXPECT_EQ(f.Amount(c.Places)->AsBCD(), Bcd(c.Expected)) << f.Amount(c.Places)->AsBCD().ToString();
}

// 0.125 and 2.5 are exact in binary, so they are true halves: 0.13 and 3, where rounding to even
// would give 0.12 and 2. 1.005 is stored as slightly less than written, about 1.00499999999999989,
// and so gives 1.00. 1e20 does not fit a 64-bit integer and must come through whole.
INSTANTIATE_TEST_SUITE_P(Values, FloatRounding,
                         ::testing::Values(RoundCase{"P2_345", 2.345, 2, "2.35"}, RoundCase{"M2_345", -2.345, 2, "-2.35"},
                                           RoundCase{"P0_125", 0.125, 2, "0.13"}, RoundCase{"M0_125", -0.125, 2, "-0.13"},
                                           RoundCase{"P2_5", 2.5, 0, "3"}, RoundCase{"M2_5", -2.5, 0, "-3"},
                                           RoundCase{"P1_005BelowTheHalf", 1.005, 2, "1.00"},
                                           RoundCase{"Zero", 0.0, 2, "0"},
                                           RoundCase{"P1e20", 1e20, 2, "100000000000000000000"}),
                         [](const auto& info) { return std::string(info.param.Name); });

// The input is decimal here, so 2.345 is a true half. 2.3449999 must go to 2.34 in a single step;
// rounding it first to 2.345 and then again would wrongly give 2.35. The last case shows that the
// result takes on the requested scale even when the value needs no decimals: 7 becomes 7.000.
TEST(MyRound, CutsAtTheHalfOfExactValues) {
    EXPECT_EQ(MyRound(Bcd("2.345"), 2), Bcd("2.35"));
    EXPECT_EQ(MyRound(Bcd("-2.345"), 2), Bcd("-2.35"));
    EXPECT_EQ(MyRound(Bcd("2.3449999"), 2), Bcd("2.34"));
    EXPECT_EQ(MyRound(Bcd("7"), 3).Scale(), 3);
}

// ---------------------------------------------------------------------------------------

struct TextCase {
    const char* Name;
    const char* Value;
    const char* Field; // TDVFmtBcdField::BcdToFieldStr
    const char* Param; // BcdToFieldStr
};

class FieldText : public ::testing::TestWithParam<TextCase> {};

TEST_P(FieldText, HasSixPlacesAndZeroIsZeroForParameters) {
    const TextCase& c = GetParam();
    EXPECT_EQ(TDVFmtBcdField::BcdToFieldStr(Bcd(c.Value)), c.Field);
    EXPECT_EQ(BcdToFieldStr(Bcd(c.Value)), c.Param);
}

// Zero is decided after rounding to six places: 0.0000004 becomes 0.000000, so the parameter text
// is the short "0" while the field text keeps its six places. One millionth with a minus is the
// smallest value that survives, and it keeps its sign.
INSTANTIATE_TEST_SUITE_P(Values, FieldText,
                         ::testing::Values(TextCase{"Zero", "0", "0.000000", "0"},
                                           TextCase{"OneAndAHalf", "1.5", "1.500000", "1.500000"},
                                           TextCase{"MinusOneMillionth", "-0.000001", "-0.000001", "-0.000001"},
                                           TextCase{"BelowSixPlaces", "0.0000004", "0.000000", "0"}),
                         [](const auto& info) { return std::string(info.param.Name); });

// The limit lies at half a millionth: 0.0000005 rounds up to 0.000001 and is no longer zero, and
// the same holds with a minus. The last value has 32 digits before the point, so the check must
// not go through a 64-bit integer.
TEST(IsZero, RoundsAtSixPlaces) {
    EXPECT_TRUE(IsZero(Bcd("0")));
    EXPECT_TRUE(IsZero(Bcd("0.0000004")));
    EXPECT_TRUE(IsZero(Bcd("-0.0000004999")));
    EXPECT_FALSE(IsZero(Bcd("0.0000005")));
    EXPECT_FALSE(IsZero(Bcd("-0.0000005")));
    EXPECT_FALSE(IsZero(Bcd("12345678901234567890123456789012.5")));
}

// ---------------------------------------------------------------------------------------

// Both settings, so that a mix-up of the decimal character shows.
class SeparatorSettings : public ::testing::TestWithParam<bool> {
protected:
    // The settings are global to the process, so a copy is kept for TearDown. Without it the
    // German separators would reach tests that run later.
    void SetUp() override {
        Saved = vcl::FormatSettings();
        if (GetParam())
            vcl::FormatSettings() = vcl::TFormatSettings::German();
        else {
            vcl::FormatSettings().DecimalSeparator = '.';
            vcl::FormatSettings().ThousandSeparator = ',';
        }
    }
    void TearDown() override { vcl::FormatSettings() = Saved; }
    vcl::TFormatSettings Saved;
};

TEST_P(SeparatorSettings, FieldTextsReadBackUnderEitherSettings) {
    TestLog log;
    EXPECT_EQ(FieldStrToBcd(""), TBcd());
    EXPECT_EQ(log.Text(), ""); // an empty text is no error
    // Text that cannot be read gives zero like the empty text, but leaves one entry in the log,
    // which is the only way to tell the two apart.
    EXPECT_EQ(FieldStrToBcd("abc"), TBcd());
    EXPECT_EQ(log.Count(">FieldStrToBcd(abc)</Bemerkung>"), 1);
    // Field texts use "." in either setting. Under the German one that character separates
    // thousands, so a conversion that followed the settings would misread this value.
    EXPECT_EQ(FieldStrToBcd("123456789.123456"), Bcd("123456789.123456"));
    EXPECT_EQ(FieldStrToBcd(BcdToFieldStr(Bcd("-0.13"))), Bcd("-0.13"));
    // The default is 7 and not 0, so that a returned default cannot be mistaken for a parsed zero.
    EXPECT_EQ(FmtStrToBcdDef("", TBcd(7)), TBcd(7));
    EXPECT_EQ(FmtStrToBcdDef("abc", TBcd(7)), TBcd(7));
    EXPECT_EQ(log.Count("<Exception Zeit"), 1); // FmtStrToBcdDef never logs
    // Unlike FieldStrToBcd, this function follows the settings, so the same amount is written in
    // the form that each of them expects.
    if (GetParam())
        EXPECT_EQ(FmtStrToBcdDef("1.234,56", TBcd(7)), Bcd("1234.56"));
    else
        EXPECT_EQ(FmtStrToBcdDef("1,234.56", TBcd(7)), Bcd("1234.56"));
}

TEST_P(SeparatorSettings, AFloatWrittenToAFieldIsStoredExactly) {
    FieldFixture f;
    // Here too the decimal character must have no influence: 0.125 is stored as 0.13 under both
    // settings.
    f.Amount(2)->SetAsFloat(0.125);
    EXPECT_EQ(f.Amount(2)->AsBCD(), Bcd("0.13"));
}

INSTANTIATE_TEST_SUITE_P(Settings, SeparatorSettings, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "German" : "C"); });

// ---------------------------------------------------------------------------------------

TEST(BcdToParam, BothFamiliesBindTheSameFormattedBcd) {
    for (const char* value : {"123456789.123456", "-0.000001", "0", "0.13"}) {
        vcl::TParams plain;
        db::TUniParams uni;
        // Both parameters start with an unknown type, so the type found afterwards was set by
        // BcdToParam. The Uni parameter is handed over as a plain TParam, which shows that one
        // function serves both families.
        vcl::TParam* p = plain.CreateParam(vcl::ftUnknown, "P", vcl::ptInput);
        vcl::TParam* u = uni.CreateParam(vcl::ftUnknown, "P", vcl::ptInput);
        BcdToParam(p, Bcd(value));
        BcdToParam(u, Bcd(value));
        EXPECT_EQ(p->DataType(), vcl::ftFMTBcd) << value;
        EXPECT_EQ(u->DataType(), vcl::ftFMTBcd) << value;
        EXPECT_EQ(p->AsFMTBCD(), Bcd(value)) << value;
        EXPECT_EQ(u->AsFMTBCD(), Bcd(value)) << value;
    }
}

TEST(DefaultFieldClasses, TimeStampAndFormattedBcdColumnsGetTheFrameworksClasses) {
    FieldFixture f;
    EXPECT_NE(f.Stamp(), nullptr);
    EXPECT_NE(f.Amount(2), nullptr);
    // Looks at the registry itself. The checks above show the effect on fields that a data set
    // creates, and these two show the entries behind it.
    EXPECT_EQ(vcl::DefaultFieldClasses()[vcl::ftTimeStamp], vcl::FieldClassOf<TDVSQLTimeStampField>());
    EXPECT_EQ(vcl::DefaultFieldClasses()[vcl::ftFMTBcd], vcl::FieldClassOf<TDVFmtBcdField>());
}

TEST(EDSChangedException, SaysTheDatasetChanged) {
    EXPECT_STREQ(EDSChangedException().what(), "Dataset changed");
}

} // namespace
