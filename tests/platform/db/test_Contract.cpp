// The same contract on every back-end: embedded Firebird, a Firebird server, PostgreSQL
// and MariaDB.
#include "tests/fixtures/db/DbServers.h"

#include <gtest/gtest.h>

#include <thread>

using namespace db;
using dbtest::Server;

namespace {

// One instance per server kind. Each test opens its connection with KX_CONNECT_OR_SKIP in its own
// body, because the macro leaves the function it stands in when there is no database.
class Contract : public ::testing::TestWithParam<Server> {
protected:
    Dialect D() const { return dbtest::DialectOf(GetParam()); }
    std::string T(const std::string& generic) const { return dbtest::SqlType(D(), generic); }

    // The value of a one-row, one-column query.
    static Value One(Connection& c, const std::string& sql, std::vector<std::pair<std::string, Value>> binds = {}) {
        auto s = c.Prepare(sql);
        for (auto& [name, value] : binds)
            s->Bind(name, value);
        s->Execute();
        std::vector<Value> row;
        // A non-fatal check, since a fatal one cannot be used in a function that returns a value.
        // Without a row the caller gets a null Value, and its own comparison normally fails too.
        EXPECT_TRUE(s->Fetch(row)) << sql;
        // Only the first row was read, so the cursor may still be open and is closed here.
        s->CloseCursor();
        return row.empty() ? Value() : row[0];
    }

    // Prepares a new statement for each call and returns the rows the driver counted; errors pass
    // through to the caller.
    static int64_t Exec(Connection& c, const std::string& sql, std::vector<std::pair<std::string, Value>> binds = {}) {
        auto s = c.Prepare(sql);
        for (auto& [name, value] : binds)
            s->Bind(name, value);
        return s->Execute().RowsAffected;
    }

    static EDbError ErrorOf(Connection& c, const std::string& sql,
                            std::vector<std::pair<std::string, Value>> binds = {}) {
        try {
            Exec(c, sql, binds);
        } catch (const EDbError& e) {
            return e;
        }
        ADD_FAILURE() << "no error from: " << sql;
        return EDbError("", ErrorKind::Other);
    }

    // The constraint names follow from the table's: "KV" gets KV_PK and KV_UK, which the violation
    // test relies on. N may be null, and a unique constraint lets several nulls stand, so tests
    // can insert rows without it.
    void MakeKeyTable(Connection& c, const std::string& name) {
        dbtest::Recreate(c, name,
                         "create table " + name + " (ID integer not null, S varchar(40), N integer, constraint " +
                             name + "_PK primary key (ID), constraint " + name + "_UK unique (N))");
    }
};

// Gives 250 characters: the bytes 1 to 255 without the five that Windows-1252 leaves undefined.
// Zero is left out, as text columns do not take it on every server.
std::string EveryDefinedWindows1252Character() {
    std::string s;
    for (int c = 1; c < 256; ++c)
        if (c != 0x81 && c != 0x8D && c != 0x8F && c != 0x90 && c != 0x9D)
            s += char(c);
    return s;
}

TEST_P(Contract, TextKeepsEveryDefinedWindows1252Character) {
    KX_CONNECT_OR_SKIP(GetParam(), params, c);
    dbtest::Recreate(*c, "TXT",
                     "create table TXT (ID integer not null primary key, S varchar(300), C char(5), M " + T("memo") +
                         ")");
    const std::string all = EveryDefinedWindows1252Character();
    // C gets three characters for a char(5), so a server that pads adds two blanks.
    Exec(*c, "insert into TXT (ID, S, C, M) values (1, :S, :C, :M)", {{"S", all}, {"C", "\xC4\xD6\xDC"}, {"M", all}});
    auto s = c->Prepare("select S, C, M from TXT where ID = 1");
    s->Execute();
    std::vector<Value> row;
    ASSERT_TRUE(s->Fetch(row));
    EXPECT_EQ(row[0].AsText(), all);
    // CHAR comes padded to its length on every server but MariaDB, which strips the blanks.
    std::string fixed = row[1].AsText();
    EXPECT_EQ(fixed.substr(0, 3), "\xC4\xD6\xDC");
    // Finds no character other than a blank from position 3 on. It holds for the padded form and
    // also when the text ends there.
    EXPECT_EQ(fixed.find_first_not_of(' ', 3), std::string::npos);
    EXPECT_EQ(row[2].AsText(), all);
    EXPECT_EQ(s->Columns()[2].Type, ColumnType::Memo);
    EXPECT_FALSE(s->Fetch(row));
}

TEST_P(Contract, DecimalsRoundTripExactly) {
    KX_CONNECT_OR_SKIP(GetParam(), params, c);
    dbtest::Recreate(*c, "DECI",
                     "create table DECI (ID integer not null primary key, V numeric(18,6), P numeric(15,2))");
    // The column has 12 digits before the point and 6 after, so the nines are its two limits and
    // -0.000001 its smallest step, with a sign that must survive a zero integer part. The last
    // value uses 18 digits, more than a double can carry.
    const char* values[] = {"0.000000", "-0.000001",          "999999999999.999999", "-999999999999.999999",
                            "1.005000", "123456789012.345678"};
    int id = 0;
    for (const char* v : values) {
        SCOPED_TRACE(v);
        ++id;
        Exec(*c, "insert into DECI (ID, V, P) values (:ID, :V, :P)",
             {{"ID", id}, {"V", Decimal::Parse(v)}, {"P", Decimal::Parse("1234567890123.45")}});
        auto s = c->Prepare("select V, P from DECI where ID = :ID");
        s->Bind("ID", id);
        s->Execute();
        std::vector<Value> row;
        ASSERT_TRUE(s->Fetch(row));
        // Checks the kind first: a driver that went through floating point could still print some
        // of these values correctly.
        ASSERT_EQ(row[0].GetKind(), Value::Kind::Decimal);
        // Rescaling brings back trailing zeros, so "1.005000" can be compared as text.
        EXPECT_EQ(row[0].AsDecimal().Rescale(6).ToString(), v);
        EXPECT_EQ(row[1].AsDecimal().Rescale(2).ToString(), "1234567890123.45");
        EXPECT_EQ(s->Columns()[0].Scale, 6);
    }
}

TEST_P(Contract, TimeStampsKeepTheServersFinestUnit) {
    KX_CONNECT_OR_SKIP(GetParam(), params, c);
    dbtest::Recreate(*c, "TS",
                     "create table TS (ID integer not null primary key, T " + T("timestamp") + ", D date, H " +
                         T("time") + ")");
    // Firebird counts in 1/10000 s, the others in microseconds.
    const uint32_t us = D() == Dialect::Firebird ? 123400 : 123456;
    // Each fraction is a whole number of the server's units: 123400 microseconds are 1234 of
    // Firebird's, and the 100 in the last stamp is exactly one. The dates cover day zero of the
    // VCL calendar, the last day of a four-digit year and a leap day in a year divisible by 100.
    const TimeStamp stamps[] = {{2024, 3, 12, 15, 30, 45, us},
                                {1899, 12, 30, 0, 0, 0, 0},
                                {9999, 12, 31, 23, 59, 59, us},
                                {2000, 2, 29, 0, 0, 0, 100}};
    int id = 0;
    for (const TimeStamp& t : stamps) {
        SCOPED_TRACE(Value(t).ToString());
        ++id;
        // The time column takes the fraction us and not the stamp's own, so it is tested with a
        // fraction in every row, the midnight one included.
        Exec(*c, "insert into TS (ID, T, D, H) values (:ID, :T, :D, :H)",
             {{"ID", id}, {"T", t}, {"D", Date{t.Year, t.Month, t.Day}}, {"H", Time{t.Hour, t.Minute, t.Second, us}}});
        auto s = c->Prepare("select T, D, H from TS where ID = :ID");
        s->Bind("ID", id);
        s->Execute();
        std::vector<Value> row;
        ASSERT_TRUE(s->Fetch(row));
        EXPECT_EQ(row[0], Value(t));
        EXPECT_EQ(row[1], Value(Date{t.Year, t.Month, t.Day}));
        EXPECT_EQ(row[2], Value(Time{t.Hour, t.Minute, t.Second, us}));
    }
}

TEST_P(Contract, BlobsKeepEveryByte) {
    KX_CONNECT_OR_SKIP(GetParam(), params, c);
    dbtest::Recreate(*c, "BL", "create table BL (ID integer not null primary key, B " + T("blob") + ")");
    std::string small, large;
    // All byte values once, among them zero, the quote and the backslash, which a text path would
    // cut or escape.
    for (int i = 0; i < 256; ++i)
        small += char(i);
    // Large enough that the value cannot pass in one 64 KB piece. The product stays below 1.6
    // billion and so within int; the cast keeps the low byte, which varies the pattern so that
    // swapped or repeated pieces show.
    for (int i = 0; i < 200000; ++i)
        large += char((i * 7919) >> 3);
    Exec(*c, "insert into BL (ID, B) values (1, :B)", {{"B", Bytes{small}}});
    Exec(*c, "insert into BL (ID, B) values (2, :B)", {{"B", Bytes{large}}});
    Exec(*c, "insert into BL (ID, B) values (3, :B)", {{"B", Value()}});
    auto s = c->Prepare("select B from BL order by ID");
    s->Execute();
    std::vector<Value> row;
    ASSERT_TRUE(s->Fetch(row));
    EXPECT_EQ(row[0].AsBytes().Data, small);
    ASSERT_TRUE(s->Fetch(row));
    EXPECT_EQ(row[0].AsBytes().Data.size(), large.size());
    // Compared as a plain truth value so that a mismatch does not print 200000 bytes; the size
    // check before it gives the first clue.
    EXPECT_TRUE(row[0].AsBytes().Data == large);
    ASSERT_TRUE(s->Fetch(row));
    // A null blob must stay null and not turn into an empty one.
    EXPECT_TRUE(row[0].IsNull());
    EXPECT_EQ(s->Columns()[0].Type, ColumnType::Blob);
}

TEST_P(Contract, ParametersSkipQuotesCommentsAndBindRepeatedNames) {
    KX_CONNECT_OR_SKIP(GetParam(), params, c);
    MakeKeyTable(*c, "PAR");
    // One binding for ID fills both ID and N with 7. The text bound to S holds a quote and ":S",
    // which must be stored as data and not be read as SQL or as a parameter.
    Exec(*c, "insert into PAR (ID, S, N) values (:ID, :S, :ID)", {{"ID", 7}, {"S", "it's :S"}});
    // A repeated name is bound at each of its places; a :NAME inside quotes or a comment is text.
    auto s = c->Prepare("select S, ':X' /* :Y */ from PAR -- :Z\n where ID = :K and N = :K");
    // Only K is left: :X stands in quotes, :Y in a block comment, and :Z in a line comment that
    // ends at the line break, so the where clause still counts.
    ASSERT_EQ(s->ParamNames(), std::vector<std::string>{"K"});
    s->Bind("K", 7);
    s->Execute();
    std::vector<Value> row;
    ASSERT_TRUE(s->Fetch(row));
    EXPECT_EQ(row[0].AsText(), "it's :S");
    EXPECT_EQ(row[1].AsText(), ":X");
    EXPECT_FALSE(s->Fetch(row));
    // The row's ID is 7, which is below the bound "8", so the sum is 41 + 7 = 48.
    if (D() == Dialect::PostgreSQL) {
        // The cast operator is no parameter; a string parameter compares with an integer.
        EXPECT_EQ(One(*c, "select '41'::integer + ID from PAR where ID < :K", {{"K", "8"}}), Value(int64_t(48)));
    }
}

TEST_P(Contract, AnUpdateThatChangesNothingCountsTheRowsMatched) {
    KX_CONNECT_OR_SKIP(GetParam(), params, c);
    MakeKeyTable(*c, "RM");
    Exec(*c, "insert into RM (ID, S) values (1, 'a')");
    Exec(*c, "insert into RM (ID, S) values (2, 'a')");
    // The row already holds 'a'. MariaDB by default counts only rows whose values really change
    // and would say 0 here; the contract asks for the rows matched, as the other servers count.
    EXPECT_EQ(Exec(*c, "update RM set S = 'a' where ID = 1"), 1);
    EXPECT_EQ(Exec(*c, "update RM set S = 'a'"), 2);
    // ExecuteDirect bypasses the prepared statement, so its count is checked separately.
    EXPECT_EQ(c->ExecuteDirect("update RM set S = 'a' where ID = 2"), 1);
    EXPECT_EQ(Exec(*c, "delete from RM where ID = 3"), 0);
    EXPECT_EQ(Exec(*c, "delete from RM where ID = 2"), 1);
}

TEST_P(Contract, KeyViolationsAreClassifiedWithTheConstraintName) {
    KX_CONNECT_OR_SKIP(GetParam(), params, c);
    MakeKeyTable(*c, "KV");
    Exec(*c, "insert into KV (ID, N) values (1, 1)");
    // N = 2 is still free, so only the primary key is violated. The insert further down does the
    // reverse, with a new ID and the used N = 1, so each error has one possible cause.
    EDbError pk = ErrorOf(*c, "insert into KV (ID, N) values (1, 2)");
    EXPECT_EQ(pk.Kind(), ErrorKind::PrimaryKeyViolation) << pk.Message();
    // MariaDB names every primary key PRIMARY.
    EXPECT_EQ(pk.ConstraintName(),
              D() == Dialect::MariaDB ? "PRIMARY" : (D() == Dialect::PostgreSQL ? "kv_pk" : "KV_PK"));
    // PostgreSQL has no error numbers of its own, only SQLSTATE.
    EXPECT_EQ(pk.NativeCode() != 0, D() != Dialect::PostgreSQL);
    // 23000 is the general SQLSTATE for integrity violations, 23505 PostgreSQL's own for a
    // duplicate key.
    EXPECT_TRUE(pk.SqlState() == "23000" || pk.SqlState() == "23505") << pk.SqlState();
    EDbError uk = ErrorOf(*c, "insert into KV (ID, N) values (2, 1)");
    EXPECT_EQ(uk.Kind(), ErrorKind::UniqueViolation) << uk.Message();
    EXPECT_EQ(uk.ConstraintName(), D() == Dialect::PostgreSQL ? "kv_uk" : "KV_UK");
    // The whole server text comes with it.
    EXPECT_NE(uk.Message().find(uk.ConstraintName()), std::string::npos) << uk.Message();
}

TEST_P(Contract, SyntaxErrorsCarryTheServersTextAndCodes) {
    KX_CONNECT_OR_SKIP(GetParam(), params, c);
    try {
        // Prepare and execute stand together because a server may report the mistake at either
        // step.
        c->Prepare("selec 1 from nowhere")->Execute();
        FAIL() << "no error";
    } catch (const EDbError& e) {
        EXPECT_EQ(e.Kind(), ErrorKind::Other);
        // An SQLSTATE has five characters by the standard.
        EXPECT_EQ(e.SqlState().size(), 5u);
        EXPECT_FALSE(e.Message().empty());
    }
}

TEST_P(Contract, AFailedStatementLeavesTheTransactionUsable) {
    KX_CONNECT_OR_SKIP(GetParam(), params, c);
    MakeKeyTable(*c, "FS");
    Exec(*c, "insert into FS (ID) values (1)");
    c->Begin();
    Exec(*c, "insert into FS (ID) values (2)");
    // PostgreSQL by itself refuses everything after an error until a rollback, so going on with
    // the next insert depends on the driver. The rows 1, 2 and 3 must all be there after the
    // commit.
    EXPECT_EQ(ErrorOf(*c, "insert into FS (ID) values (1)").Kind(), ErrorKind::PrimaryKeyViolation);
    Exec(*c, "insert into FS (ID) values (3)");
    c->Commit();
    EXPECT_EQ(One(*c, "select count(*) from FS"), Value(int64_t(3)));
}

TEST_P(Contract, StatementsOutsideATransactionCommitThemselves) {
    KX_CONNECT_OR_SKIP(GetParam(), params, c);
    MakeKeyTable(*c, "AC");
    auto other = dbtest::Connect(GetParam(), params);
    Exec(*c, "insert into AC (ID) values (1)");
    // The second connection can see the row only if the insert was committed without any call to
    // Commit.
    EXPECT_EQ(One(*other, "select count(*) from AC"), Value(int64_t(1)));
    c->Begin();
    EXPECT_TRUE(c->InTransaction());
    Exec(*c, "insert into AC (ID) values (2)");
    // Every statement of the connection runs in its transaction, a select too.
    EXPECT_EQ(One(*c, "select count(*) from AC"), Value(int64_t(2)));
    // Row 2 goes away and row 1 stays, as it was committed before the transaction began.
    c->Rollback();
    EXPECT_FALSE(c->InTransaction());
    EXPECT_EQ(One(*c, "select count(*) from AC"), Value(int64_t(1)));
}

TEST_P(Contract, CursorsReadEveryRowAndEndWithTheTransaction) {
    KX_CONNECT_OR_SKIP(GetParam(), params, c);
    MakeKeyTable(*c, "CU");
    c->Begin();
    // Prepared once and run 500 times with new bindings, all in one transaction.
    auto ins = c->Prepare("insert into CU (ID, S) values (:ID, :S)");
    for (int i = 1; i <= 500; ++i) {
        ins->Bind("ID", i);
        ins->Bind("S", "row " + std::to_string(i));
        ins->Execute();
    }
    c->Commit();
    auto s = c->Prepare("select ID, S from CU order by ID");
    EXPECT_TRUE(s->Execute().HasCursor);
    ASSERT_EQ(s->Columns().size(), 2u);
    std::vector<Value> row;
    int n = 0;
    while (s->Fetch(row)) {
        ++n;
        // Fatal, so a lost or repeated row stops the loop at the first wrong number and does not
        // report each row after it.
        ASSERT_EQ(row[0].AsInteger(), n);
    }
    EXPECT_EQ(n, 500);
    // The cursor closed itself when Fetch reached the end; no CloseCursor was called.
    EXPECT_FALSE(s->CursorOpen());
    // A statement runs again with new values; a cursor still open at commit is closed.
    c->Begin();
    s->Execute();
    // One of 500 rows is read, so the cursor is still in use when the commit comes.
    ASSERT_TRUE(s->Fetch(row));
    c->Commit();
    EXPECT_FALSE(s->CursorOpen());
}

TEST_P(Contract, ALockedRowFailsAtOnceAndTheTransactionGoesOn) {
    KX_CONNECT_OR_SKIP(GetParam(), params, first);
    MakeKeyTable(*first, "LK");
    Exec(*first, "insert into LK (ID, S) values (1, 'a')");
    Exec(*first, "insert into LK (ID, S) values (2, 'a')");
    auto second = dbtest::Connect(GetParam(), params);
    first->Begin();
    // From here until its commit the first transaction holds the lock on row 1.
    EXPECT_EQ(Exec(*first, "update LK set S = 'first' where ID = 1"), 1);
    // Begun without options: by default a locked row is an error at once and not a wait. With a
    // wait this single thread would block, since the commit that frees the row comes later in the
    // same test.
    second->Begin();
    auto update = second->Prepare("update LK set S = :S where ID = :ID");
    update->Bind("S", "second");
    update->Bind("ID", 1);
    try {
        update->Execute();
        FAIL() << "the locked row was written";
    } catch (const EDbError& e) {
        EXPECT_EQ(e.Kind(), ErrorKind::LockConflict) << e.Message();
    }
    // The second transaction is still usable.
    EXPECT_EQ(Exec(*second, "update LK set S = 'second' where ID = 2"), 1);
    first->Commit();
    // The same statement runs again with its bindings kept, "second" and 1. The transaction began
    // before the other one committed, so it must see rows committed since; with a fixed snapshot
    // Firebird and PostgreSQL would refuse the update.
    EXPECT_EQ(update->Execute().RowsAffected, 1);
    second->Commit();
    EXPECT_EQ(One(*first, "select S from LK where ID = 1"), Value("second"));
    EXPECT_EQ(One(*first, "select S from LK where ID = 2"), Value("second"));
}

TEST_P(Contract, ADeadlockIsReportedAndNeverLeavesHalfATransaction) {
    // Firebird's transactions here never wait (NO WAIT), so they meet no deadlock; a waiting one
    // ran into its lock time-out before the engine broke the cycle. The codes of a Firebird
    // deadlock are checked in the error-code table instead.
    if (dbtest::DialectOf(GetParam()) == Dialect::Firebird)
        GTEST_SKIP() << "Firebird reports no deadlock within a lock wait here";
    KX_CONNECT_OR_SKIP(GetParam(), params, a);
    MakeKeyTable(*a, "DL");
    Exec(*a, "insert into DL (ID, N) values (1, 1)");
    Exec(*a, "insert into DL (ID, N) values (2, 2)");
    auto b = dbtest::Connect(GetParam(), params);
    // Both sides must wait for locks: a transaction that gives up at once cannot become part of a
    // cycle.
    TxOptions wait{LockWait::Timeout, 20000, false};
    a->Begin(wait);
    b->Begin(wait);
    Exec(*a, "insert into DL (ID) values (10)");
    // Each side locks its own row before the threads start, so the cycle forms whichever thread
    // runs first.
    Exec(*a, "update DL set S = 'a' where ID = 1");
    Exec(*b, "update DL set S = 'b' where ID = 2");
    // Each now waits for the other's row: the server breaks the cycle with one victim, which
    // ends its transaction at once, as any caller does, so that the other goes on.
    struct Outcome {
        // Error stays empty for the winner. NextStatement and CommitRefused are filled only when
        // the transaction was lost and the further attempt was refused.
        std::optional<EDbError> Error;
        bool LostFlag = false;
        std::optional<ErrorKind> NextStatement;
        bool CommitRefused = false;
    };
    // Without an error the transaction is left open for the commit below. After one, the flag is
    // read first, then a lost transaction is tested with an insert and a commit, and the rollback
    // comes last, because it frees the locks the other side may be waiting for.
    auto run = [&](Connection& c, const char* sql, Outcome& out) {
        try {
            Exec(c, sql);
        } catch (const EDbError& e) {
            out.Error = e;
            out.LostFlag = c.TransactionLost();
            if (out.LostFlag) {
                try {
                    Exec(c, "insert into DL (ID) values (11)");
                } catch (const EDbError& next) {
                    out.NextStatement = next.Kind();
                }
                try {
                    c.Commit();
                } catch (const EDbError&) {
                    out.CommitRefused = true;
                }
            }
            c.Rollback();
        }
    };
    Outcome outA, outB;
    // Each update blocks, so each needs a thread of its own. A thread touches only its own
    // connection and Outcome, and the results are read after both joins.
    std::thread ta([&] { run(*a, "update DL set S = 'a' where ID = 2", outA); });
    std::thread tb([&] { run(*b, "update DL set S = 'b' where ID = 1", outB); });
    ta.join();
    tb.join();
    // The two must differ: no error would mean that no cycle arose, two errors that neither
    // transaction got through.
    ASSERT_NE(outA.Error.has_value(), outB.Error.has_value())
        << "exactly one victim: " << (outA.Error ? outA.Error->Message() : "-") << " / "
        << (outB.Error ? outB.Error->Message() : "-");
    const Outcome& victim = outA.Error ? outA : outB;
    Connection& winner = outA.Error ? *b : *a;
    const EDbError& e = *victim.Error;
    if (D() == Dialect::MariaDB) {
        // The server rolled the victim's whole transaction back: nothing may run as if it went on.
        EXPECT_EQ(e.Kind(), ErrorKind::TransactionLost) << e.Message();
        EXPECT_EQ(e.NativeCode(), 1213);
        EXPECT_TRUE(victim.LostFlag);
        EXPECT_EQ(victim.NextStatement, ErrorKind::TransactionLost);
        EXPECT_TRUE(victim.CommitRefused);
    } else {
        // Only the statement was undone; the transaction could have gone on.
        EXPECT_EQ(e.Kind(), ErrorKind::Deadlock) << e.Message();
        EXPECT_FALSE(victim.LostFlag);
    }
    // The rollback in run must have cleared the flag, so the connection can be used again.
    EXPECT_FALSE((outA.Error ? *a : *b).TransactionLost());
    winner.Commit();
    // The insert of row 11 was tried after the loss; a count of 0 shows that it was not written
    // outside the lost transaction either.
    EXPECT_EQ(One(*a, "select count(*) from DL where ID = 11"), Value(int64_t(0)));
}

TEST_P(Contract, PlansComeFromTheOwnPreparedStatement) {
    KX_CONNECT_OR_SKIP(GetParam(), params, c);
    MakeKeyTable(*c, "PL");
    // The plan is asked for without binding ID or executing, so it has to come from the
    // preparation alone.
    auto s = c->Prepare("select S from PL where ID = :ID");
    if (D() == Dialect::Firebird)
        EXPECT_NE(s->Plan().find("PLAN"), std::string::npos) << s->Plan();
    else
        EXPECT_EQ(s->Plan(), "");
}

TEST_P(Contract, ClosingTheConnectionLeavesStatementsThatRaise) {
    KX_CONNECT_OR_SKIP(GetParam(), params, c);
    // Firebird needs a table in every select, and RDB$DATABASE has exactly one row. The others
    // select from a subquery, which must carry an alias, here x.
    auto s = c->Prepare("select 1 from " + std::string(D() == Dialect::Firebird ? "RDB$DATABASE" : "(select 1) x"));
    c->Close();
    EXPECT_FALSE(c->IsOpen());
    try {
        // The statement object outlives its connection, so it has to notice the close and raise
        // the matching kind of error.
        s->Execute();
        FAIL() << "ran without a connection";
    } catch (const EDbError& e) {
        EXPECT_EQ(e.Kind(), ErrorKind::ConnectionLost);
    }
}

// Each test runs once per server, with the server's name as its suffix, such as "/MariaDB". The
// framework allows only letters, digits and underscores there, which the four names keep to.
INSTANTIATE_TEST_SUITE_P(Servers, Contract, ::testing::ValuesIn(dbtest::AllServers()),
                         [](const auto& info) { return std::string(dbtest::ServerName(info.param)); });

} // namespace
