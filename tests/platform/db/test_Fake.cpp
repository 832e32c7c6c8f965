/*
 * Drives the scripted database connection the way a test of other code would: a FakeScript is
 * filled with rules keyed on a piece of SQL text, a FakeConnection runs statements against it, and
 * the script's call log is read back. The script sits in a shared_ptr, so test and connection work
 * on the same rules and the same log. Rules can be used up, so the order of runs is part of what
 * is expected. A connection must be opened before Begin, and a lost transaction must be rolled
 * back before the next one.
 */
#include "platform/db/Fake.h"

#include <gtest/gtest.h>

using namespace db;

namespace {

TEST(FakeDriver, GivesScriptedRowsAndRecordsTheBoundValues) {
    auto script = std::make_shared<FakeScript>();
    FakeResult rows;
    ColumnInfo id, name;
    id.Name = "ID";
    id.Type = ColumnType::Integer;
    name.Name = "NAME";
    name.Type = ColumnType::VarChar;
    rows.Columns = {id, name};
    rows.Rows = {{int64_t(1), "a"}, {int64_t(2), "b"}};
    script->On("from ADRESSEN", rows);
    FakeConnection c(script);
    c.Open({});
    // ID and id count as one name and the first spelling is kept, so three placeholders give two
    // names; the value bound below as "id" is found under "ID" in the log.
    auto s = c.Prepare("select ID, NAME from ADRESSEN where ID > :ID or NAME = :N or ID = :id");
    EXPECT_EQ(s->ParamNames(), (std::vector<std::string>{"ID", "N"}));
    s->Bind("id", int64_t(0));
    s->Bind("N", "x");
    EXPECT_TRUE(s->Execute().HasCursor);
    std::vector<Value> row;
    ASSERT_TRUE(s->Fetch(row));
    EXPECT_EQ(row[1], Value("a"));
    ASSERT_TRUE(s->Fetch(row));
    EXPECT_FALSE(s->Fetch(row));
    auto runs = script->CallsOf(FakeOp::Execute);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].Params.at("ID"), Value(int64_t(0)));
    EXPECT_EQ(runs[0].Params.at("N"), Value("x"));
    // The rule was used up: the next run gets the default, no cursor and no rows.
    EXPECT_FALSE(s->Execute().HasCursor);
}

TEST(FakeDriver, RaisesScriptedErrorsAsOftenAsAsked) {
    auto script = std::make_shared<FakeScript>();
    FakeResult locked;
    locked.Error = EDbError("lock conflict on no wait transaction", ErrorKind::LockConflict, 335544345);
    script->On("update", locked, 2);
    FakeResult done;
    done.RowsAffected = 1;
    // Both rules match the same text and the earlier one goes first: runs 1 and 2 raise the error,
    // after which this rule with count -1 answers runs 3 and 4. Failed runs are logged too, hence
    // four calls.
    script->On("update", done, -1);
    FakeConnection c(script);
    c.Open({});
    auto s = c.Prepare("update T set X = 1");
    for (int i = 0; i < 2; ++i) {
        try {
            s->Execute();
            FAIL() << "no lock error on run " << i;
        } catch (const EDbError& e) {
            EXPECT_EQ(e.Kind(), ErrorKind::LockConflict);
        }
    }
    EXPECT_EQ(s->Execute().RowsAffected, 1);
    EXPECT_EQ(s->Execute().RowsAffected, 1);
    EXPECT_EQ(script->CallsOf(FakeOp::Execute).size(), 4u);
}

TEST(FakeDriver, KeepsTheTransactionRulesOfTheRealBackEnds) {
    auto script = std::make_shared<FakeScript>();
    FakeResult deadlock;
    deadlock.Error = EDbError("Deadlock found", ErrorKind::TransactionLost, 1213);
    deadlock.LosesTransaction = true;
    script->On("insert", deadlock);
    script->Fail(FakeOp::Commit, EDbError("commit failed", ErrorKind::ConnectionLost));
    FakeConnection c(script);
    EXPECT_THROW(c.Begin(), EDbError); // not open
    c.Open({});
    c.Begin();
    EXPECT_THROW(c.Begin(), EDbError);
    EXPECT_THROW(c.ExecuteDirect("insert into T values (1)"), EDbError);
    EXPECT_TRUE(c.TransactionLost());
    try {
        c.ExecuteDirect("update T set X = 1");
        FAIL() << "ran in a lost transaction";
    } catch (const EDbError& e) {
        EXPECT_EQ(e.Kind(), ErrorKind::TransactionLost);
    }
    // This Commit is refused because the transaction is lost, yet it is logged; with the later
    // scripted failure that makes two Commit calls.
    EXPECT_THROW(c.Commit(), EDbError);
    c.Rollback();
    EXPECT_FALSE(c.InTransaction());
    c.Begin();
    EXPECT_THROW(c.Commit(), EDbError); // the scripted failure
    EXPECT_EQ(script->CallsOf(FakeOp::Commit).size(), 2u);
}

TEST(FakeDriver, StandsInForTheRealBackEndsThroughTheFactory) {
    auto script = std::make_shared<FakeScript>();
    SetConnectionFactory([script](Dialect) { return std::make_unique<FakeConnection>(script); });
    auto c = CreateConnection(Dialect::Firebird);
    // The factory is shared state, so it is cleared once the connection exists: c stays a fake,
    // while the last line gets a Firebird connection again.
    SetConnectionFactory({});
    ConnectParams p;
    p.Database = "db.fdb";
    c->Open(p);
    EXPECT_EQ(c->GetDialect(), Dialect::Fake);
    ASSERT_EQ(script->CallsOf(FakeOp::Open).size(), 1u);
    EXPECT_EQ(script->Calls[0].Sql, "db.fdb");
    EXPECT_EQ(CreateConnection(Dialect::Firebird)->GetDialect(), Dialect::Firebird);
}

} // namespace
