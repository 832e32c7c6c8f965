/*
 * Checks how schema metadata is read, without a database server. The first half feeds the reader's
 * static converters with tables of inputs: source text, field type codes, referential rules and
 * trigger codes. The second half runs the Firebird reader through a provider whose connection is a
 * scripted fake: SQL fragments are matched to prepared cursors or errors, and the fake records
 * what was executed. A test puts its failures into the script before the standard answers, then
 * reads the schema and looks at the data, the log and the recorded statements.
 */
#include "database/DVMDReader.h"

#include "Runtime/kxStr.h"
#include "TestLog.h"
#include "database/DVDBDBXProvider.h"
#include "platform/db/Fake.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// Name becomes the last part of the test's name, so it has to be unique within the list and made
// of letters and digits.
struct SourceCase {
    const char* Name;
    std::string Text;
    std::string Clean;
};

class CleanSource : public ::testing::TestWithParam<SourceCase> {};

TEST_P(CleanSource, DropsTheBlanksAtTheEndOfEveryLine) {
    EXPECT_EQ(TDVMDBaseReader::CleanSource(GetParam().Text), GetParam().Clean);
}

// Blanks go just where a line break follows them directly. "end  " has no break and keeps them,
// and in "a \t\r\n" the tab stands between the blank and the break, so both stay. The run of 10000
// blanks checks that length is no obstacle.
INSTANTIATE_TEST_SUITE_P(Texts, CleanSource,
                         ::testing::Values(SourceCase{"CrLf", "a  \r\nb", "a\r\nb"},
                                           SourceCase{"LineOfBlanks", "a\r\n   \r\nb", "a\r\n\r\nb"},
                                           SourceCase{"LfOnly", "begin  \n  x = 1;   \nend", "begin\n  x = 1;\nend"},
                                           SourceCase{"TabStays", "a\t\r\nb", "a\t\r\nb"},
                                           SourceCase{"BlankBeforeTabStays", "a \t\r\n", "a \t\r\n"},
                                           SourceCase{"NoTrailingBreak", "end  ", "end  "},
                                           SourceCase{"LongBlankRun", std::string(10000, ' ') + "\n", "\n"}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A code outside the list, here 23 and 0, gives dvftNone instead of an exception.
TEST(FieldTypeOf, MapsEveryFirebirdCode) {
    const std::pair<int32_t, TDVFieldTypes> codes[] = {
        {7, dvftSmallint}, {8, dvftInteger},    {10, dvftFloat},    {12, dvftDate},   {13, dvftTime},
        {14, dvftChar},    {16, dvftBigInt},    {27, dvftDouble},   {35, dvftTimestamp}, {37, dvftVarchar},
        {261, dvftBlob},   {23, dvftNone},      {0, dvftNone},
    };
    for (const auto& [code, type] : codes)
        EXPECT_EQ(TDVMDBaseReader::FieldTypeOf(code), type) << code;
}

// The blanks around a rule are ignored. NO ACTION and RESTRICT both become rrNone, so the two
// cannot be told apart in the data afterwards.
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

// Add 1 to the code and read the bits: the lowest is the phase (0 before, 1 after), and each
// following pair is an action (1 insert, 2 update, 3 delete). 17 + 1 = 18 is binary 10 01 0:
// before, insert, update. 113 + 1 = 114 is 11 10 01 0: before, insert, update, delete.
INSTANTIATE_TEST_SUITE_P(
    Codes, TriggerTypes,
    ::testing::Values(TriggerCase{"BeforeInsert", 1, {ttBeforeInsert}}, TriggerCase{"AfterInsert", 2, {ttAfterInsert}},
                      TriggerCase{"BeforeUpdate", 3, {ttBeforeUpdate}}, TriggerCase{"BeforeDelete", 5, {ttBeforeDelete}},
                      TriggerCase{"AfterDelete", 6, {ttAfterDelete}},
                      TriggerCase{"BeforeInsertOrUpdate", 17, {ttBeforeInsert, ttBeforeUpdate}},
                      TriggerCase{"BeforeAll", 113, {ttBeforeInsert, ttBeforeUpdate, ttBeforeDelete}}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------------------------------
// The Firebird reader on the fake driver

// A cursor of the catalogue's columns, codes as integers and names as texts (Null where a row
// has no value).
db::FakeResult Cursor(std::vector<std::string> columns, std::vector<std::vector<db::Value>> rows = {}) {
    // Column names in this list become integer columns and the rest texts. A numeric catalogue
    // column used in a new cursor has to be added here, or it is announced as VARCHAR.
    static const std::vector<std::string> codes = {
        "RDB$NULL_FLAG",        "RDB$FIELD_TYPE",      "RDB$FIELD_SUB_TYPE", "RDB$CHARACTER_LENGTH",
        "RDB$FIELD_PRECISION",  "RDB$FIELD_SCALE",     "RDB$INDEX_TYPE",     "RDB$TRIGGER_SEQUENCE",
        "RDB$TRIGGER_TYPE",     "RDB$TRIGGER_INACTIVE", "RDB$PARAMETER_TYPE"};
    db::FakeResult r;
    for (const std::string& name : columns) {
        const bool code = std::find(codes.begin(), codes.end(), name) != codes.end();
        db::ColumnInfo column;
        column.Name = name;
        column.Type = code ? db::ColumnType::Integer : db::ColumnType::VarChar;
        column.Size = code ? 4 : 63;
        r.Columns.push_back(column);
    }
    // Rows may stop early: the missing values at the end are filled with Null. The field row in
    // Answer() gives 5 of 10 values, for instance, and so has Null from the length to the
    // character set.
    for (auto& row : rows)
        row.resize(columns.size());
    r.Rows = std::move(rows);
    return r;
}

// A result that carries an error instead of rows. The kind is the caller's choice, as the reader
// treats a transliteration failure differently from other errors.
db::FakeResult Failure(db::ErrorKind kind) {
    db::FakeResult r;
    r.Error = db::EDbError("Cannot transliterate character between character sets", kind, 335544565);
    return r;
}

struct FirebirdCatalogue {
    // Shared with the connections the factory makes, so a test can still add answers after the
    // provider is open and read the recorded calls afterwards.
    std::shared_ptr<db::FakeScript> Script = std::make_shared<db::FakeScript>();
    TDVDBDBXProvider Provider{nullptr};

    FirebirdCatalogue() {
        // The factory must be in place before Open, which asks it for the connection. It captures
        // its own copy of the shared pointer and gives the same fake for whichever dialect is
        // requested.
        db::SetConnectionFactory([script = Script](db::Dialect) { return std::make_unique<db::FakeConnection>(script); });
        // With this driver name GetDVMDReader yields the reader that queries the RDB$ tables.
        Provider.SQLConnection()->SetDriverName("InterBase");
        Provider.SetDatabase("/tmp/fake.fdb");
        Provider.Open();
    }
    // The factory is global; it is emptied after the provider has closed, so that later tests do
    // not get this fake.
    ~FirebirdCatalogue() {
        Provider.Close();
        db::SetConnectionFactory({});
    }
    // The statements' answers other than those a test puts first.
    void Answer() {
        // Answers are found by a fragment of the SQL text, and earlier entries win. This one
        // describes a table T with a nullable field A of type 8, an integer.
        Script->On("from RDB$RELATION_FIELDS",
                   Cursor({"RDB$FIELD_NAME", "RDB$RELATION_NAME", "RDB$NULL_FLAG", "RDB$FIELD_TYPE", "RDB$FIELD_SUB_TYPE",
                           "RDB$CHARACTER_LENGTH", "RDB$FIELD_PRECISION", "RDB$FIELD_SCALE", "RDB$COLLATION_NAME",
                           "RDB$CHARACTER_SET_NAME"},
                          {{db::Value("A"), db::Value("T"), db::Value(), db::Value(8), db::Value(0)}}),
                   -1);
        // Columns without rows: the statement succeeds and finds nothing, which is different from
        // a failure.
        Script->On("from RDB$INDICES", Cursor({"RDB$INDEX_NAME", "RDB$RELATION_NAME", "RDB$INDEX_TYPE",
                                               "RDB$FIELD_NAME", "RDB$EXPRESSION_SOURCE"}), -1);
        Script->On("from RDB$RELATION_CONSTRAINTS inner join",
                   Cursor({"RDB$CONSTRAINT_NAME", "RDB$CONSTRAINT_TYPE", "RDB$RELATION_NAME", "RDB$FIELD_NAME"}), -1);
        Script->On("from RDB$REF_CONSTRAINTS", Cursor({"RDB$CONSTRAINT_NAME", "RDB$CONST_NAME_UQ", "RDB$UPDATE_RULE",
                                                       "RDB$DELETE_RULE", "RDB$RELATION_NAME"}), -1);
        // Type 1 is before insert, and 0 in the inactive column means that the trigger is active.
        Script->On("from RDB$TRIGGERS",
                   Cursor({"RDB$TRIGGER_NAME", "RDB$RELATION_NAME", "RDB$TRIGGER_SEQUENCE", "RDB$TRIGGER_TYPE",
                           "RDB$TRIGGER_INACTIVE"},
                          {{db::Value("T_BI"), db::Value("T"), db::Value(0), db::Value(1), db::Value(0)}}),
                   -1);
        // Parameter type 0 marks an input, and field type 8 makes it the "X INTEGER" that the test
        // expects.
        Script->On("from RDB$PROCEDURES",
                   Cursor({"RDB$PROCEDURE_NAME", "RDB$PARAMETER_NAME", "RDB$PARAMETER_TYPE", "RDB$FIELD_TYPE",
                           "RDB$FIELD_SUB_TYPE", "RDB$CHARACTER_LENGTH", "RDB$FIELD_PRECISION", "RDB$FIELD_SCALE"},
                          {{db::Value("P"), db::Value("X"), db::Value(0), db::Value(8), db::Value(0)}}),
                   -1);
        Script->On("from RDB$GENERATORS", Cursor({"RDB$GENERATOR_NAME"}, {{db::Value("G")}}), -1);
        Script->On("from RDB$FUNCTIONS", Cursor({"RDB$FUNCTION_NAME"}), -1);
    }
    // Looks at executed statements and ignores other operations. Pos counts from 1, so a result
    // other than 1 means the text does not begin with "select"; such a statement counts as a
    // write.
    bool Wrote() const {
        for (const db::FakeCall& call : Script->Calls)
            if ((call.Op == db::FakeOp::Execute || call.Op == db::FakeOp::ExecuteDirect) &&
                Pos("select", call.Sql, false) != 1)
                return true;
        return false;
    }
};

TEST(FirebirdReader, SourcesThatCannotBeReadAreLeftOutWithOneEntryAndNoRepair) {
    FirebirdCatalogue f;
    // The comma ties the fragment to the column in a select list. The query that asks for the
    // source fails, while a repeat without that column misses this entry and gets the rows from
    // Answer().
    f.Script->On("RDB$TRIGGER_SOURCE,", Failure(db::ErrorKind::Transliteration));
    f.Script->On("RDB$PROCEDURES.RDB$PROCEDURE_SOURCE,", Failure(db::ErrorKind::Transliteration));
    // Must follow the two failures; put first, its broader "from RDB$TRIGGERS" would match the
    // source query as well.
    f.Answer();
    TestLog log;
    TDVMDIstData data;
    GetDVMDReader(&f.Provider)->ReadMetaData(&data);
    ASSERT_NE(data.Tables()->Find("T"), nullptr);
    TDVMDIstTriggerItem* trigger = data.Tables()->Find("T")->Triggers()->Find("T_BI");
    ASSERT_NE(trigger, nullptr);
    // Just the source is lost; the trigger's types, like the procedure's parameters below, still
    // come from the repeated query.
    EXPECT_EQ(trigger->Source, "");
    EXPECT_TRUE(trigger->TriggerTypes.Contains(ttBeforeInsert));
    ASSERT_NE(data.Procedures()->Find("P"), nullptr);
    EXPECT_EQ(data.Procedures()->Find("P")->InParams, "X INTEGER");
    EXPECT_NE(data.Generators()->Find("G"), nullptr);
    EXPECT_EQ(log.Count("ReadMetaData: Trigger ohne Quelltext gelesen"), 1);
    EXPECT_EQ(log.Count("ReadMetaData: Prozeduren ohne Quelltext gelesen"), 1);
    EXPECT_FALSE(f.Wrote());
}

// Any other failure of a step, the tables' among them, is raised: no partial schema passes.
TEST(FirebirdReader, AFailingStepRaisesInsteadOfHandingOnAPartialSchema) {
    for (const char* step : {"from RDB$RELATION_FIELDS", "from RDB$TRIGGERS", "from RDB$PROCEDURES",
                             "from RDB$GENERATORS"}) {
        // Built anew for each step, so that neither the failure nor the recorded calls of one step
        // reach the next.
        FirebirdCatalogue f;
        db::FakeResult lost;
        lost.Error = db::EDbError("connection lost", db::ErrorKind::ConnectionLost);
        // Registered before the standard answers, so this one step fails while the others could
        // succeed.
        f.Script->On(step, lost);
        f.Answer();
        TDVMDIstData data;
        EXPECT_THROW(GetDVMDReader(&f.Provider)->ReadMetaData(&data), db::EDbError) << step;
        EXPECT_FALSE(f.Wrote());
    }
}

} // namespace
