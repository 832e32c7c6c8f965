/*
 * Runs the data providers of both families against real servers and checks what reaches the
 * database, what is raised and how often the retry waits or asks. A test connects directly first
 * and builds its table there, then opens a provider with the same parameters. That makes two
 * sessions: the direct one sees just what the provider has committed, or holds the row locks the
 * provider runs into. RetryRecorder stands in for the sleep and the message box, so a lock test
 * takes no real waiting time and can release the lock at a chosen wait. The last two tests are
 * tied to one server each and loop over the families themselves.
 */
#include "database/DVDBTrace.h"

#include "Runtime/kxMsgHook.h"
#include "tests/database/DbProviders.h"
#include "tests/database/TestLog.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <optional>
#include <string>
#include <vector>

using dbtest::Family;
using dbtest::Server;

namespace {

// Gives the first column of the first row. A query without a row is recorded as a failure but does
// not end the test; if the row is left empty, a default value is returned instead of indexing into
// it. The cursor is closed first, so no open result stays on a connection the caller goes on
// using.
db::Value One(db::Connection& c, const std::string& sql) {
    auto s = c.Prepare(sql);
    s->Execute();
    std::vector<db::Value> row;
    EXPECT_TRUE(s->Fetch(row)) << sql;
    s->CloseCursor();
    return row.empty() ? db::Value() : row[0];
}

// Both rows start with the same S, so an update to 'a' matches two rows and changes none. The lock
// tests call this before their Begin, so the rows do not belong to the transaction they later roll
// back or commit.
void MakeRows(db::Connection& c, const std::string& table) {
    dbtest::Recreate(c, table, "create table " + table + " (ID integer not null primary key, S varchar(20))");
    c.ExecuteDirect("insert into " + table + " (ID, S) values (1, 'a')");
    c.ExecuteDirect("insert into " + table + " (ID, S) values (2, 'a')");
}

// The waits and questions of the retry, recorded; a question is answered with Cancel.
struct RetryRecorder {
    // Both hooks are global and capture this, so the recorder must stay where it was built and
    // just one may be active at a time.
    RetryRecorder() {
        SetDVRetrySleep([this](uint32_t) {
            // Counted before the callback runs, so OnWait(5) is called during the fifth wait,
            // ahead of the attempt that follows it.
            ++Waits;
            if (OnWait)
                OnWait(Waits);
        });
        SetMessageBoxHook([this](const std::string& text, const std::string&, uint32_t) {
            Boxes.push_back(text);
            return int32_t(2);
        });
    }
    // The hooks point into this object and must be emptied before it goes, also when an exception
    // leaves the test early.
    ~RetryRecorder() {
        SetDVRetrySleep({});
        SetMessageBoxHook({});
    }
    int Waits = 0;
    // Runs in the thread that retries, in place of the sleep, with the number of the wait starting
    // at 1. May stay empty.
    std::function<void(int)> OnWait;
    std::vector<std::string> Boxes;
};

class LiveProvider : public ::testing::TestWithParam<std::tuple<Server, Family>> {
protected:
    // A suffix for each family, as in PV_TX_DBX and PV_TX_UNI, keeps the runs of the two families
    // on one server from recreating each other's table.
    std::string Table(const char* base) const {
        return std::string(base) + (std::get<1>(GetParam()) == Family::DBX ? "_DBX" : "_UNI");
    }
};

// The count is read through the second session, so finding the row there proves a commit and not
// just an insert. After success and after failure alike, the provider must be left without an open
// transaction.
TEST_P(LiveProvider, AStatementInItsOwnTransactionIsCommittedOrRolledBack) {
    const auto [server, family] = GetParam();
    KX_CONNECT_OR_SKIP(server, params, conn);
    const std::string t = Table("PV_TX");
    MakeRows(*conn, t);
    auto provider = dbtest::OpenProvider(family, server, params);
    EXPECT_TRUE(provider->GetConnected());
    EXPECT_EQ(provider->ExecSQLInTransaction("insert into " + t + " (ID, S) values (3, 'b')"), 1);
    EXPECT_FALSE(provider->InTransaction());
    EXPECT_EQ(One(*conn, "select count(*) from " + t + " where ID = 3"), db::Value(int64_t(1)));
    // ID 3 exists by now, so the primary key refuses this insert. Its S is 'c' and not 'b', which
    // lets the count below tell the refused row from the committed one.
    EXPECT_THROW(provider->ExecSQLInTransaction("insert into " + t + " (ID, S) values (3, 'c')"), db::EDbError);
    EXPECT_FALSE(provider->InTransaction());
    EXPECT_EQ(One(*conn, "select count(*) from " + t + " where S = 'c'"), db::Value(int64_t(0)));
    provider->Close();
    EXPECT_FALSE(provider->GetConnected());
}

TEST_P(LiveProvider, RowsAffectedCountsTheRowsMatched) {
    const auto [server, family] = GetParam();
    KX_CONNECT_OR_SKIP(server, params, conn);
    const std::string t = Table("PV_RM");
    MakeRows(*conn, t);
    auto provider = dbtest::OpenProvider(family, server, params);
    // Both rows already hold 'a': nothing changes, two rows match.
    auto q = provider->CreateQuery("update " + t + " set S = :S");
    q->Params->ParamByName("S")->SetAsString("a");
    // The query with a parameter and the plain statement below must report the same count; a count
    // of changed rows would give 0 for both.
    EXPECT_EQ(q->ExecSQLRetry(lhRaise), 2);
    EXPECT_EQ(provider->ExecSQL("update " + t + " set S = 'a'"), 2);
}

TEST_P(LiveProvider, ALockedRowFailsAtOnceWithRaise) {
    const auto [server, family] = GetParam();
    KX_CONNECT_OR_SKIP(server, params, blocker);
    const std::string t = Table("PV_LK");
    MakeRows(*blocker, t);
    auto provider = dbtest::OpenProvider(family, server, params);
    blocker->Begin();
    // Left uncommitted, this update holds the lock on row 1 until the Rollback at the end of the
    // test.
    blocker->ExecuteDirect("update " + t + " set S = 'x' where ID = 1");
    RetryRecorder recorder;
    auto q = provider->CreateQuery("update " + t + " set S = 'y' where ID = 1");
    try {
        q->ExecSQLRetry(lhRaise);
        // Records the failure without throwing, so the handler below does not catch it and take it
        // for the lock error.
        ADD_FAILURE() << "the locked row was written";
    } catch (const std::exception& e) {
        EXPECT_TRUE(IsLockException(e)) << e.what();
    }
    // With lhRaise the first refusal is final: no wait comes before the exception.
    EXPECT_EQ(recorder.Waits, 0);
    blocker->Rollback();
}

TEST_P(LiveProvider, ALockReleasedDuringTheWaitsIsWrittenWithoutAQuestion) {
    const auto [server, family] = GetParam();
    KX_CONNECT_OR_SKIP(server, params, blocker);
    const std::string t = Table("PV_LW");
    MakeRows(*blocker, t);
    auto provider = dbtest::OpenProvider(family, server, params);
    blocker->Begin();
    blocker->ExecuteDirect("update " + t + " set S = 'x' where ID = 1");
    RetryRecorder recorder;
    // The callback refers to the blocker's connection, which is declared before the recorder and
    // therefore outlives it.
    recorder.OnWait = [&](int wait) {
        if (wait == 5)
            blocker->Commit();
    };
    auto q = provider->CreateQuery("update " + t + " set S = 'y' where ID = 1");
    EXPECT_EQ(q->ExecSQLRetry(lhAskAbort), 1);
    // The first attempt meets the lock, and the fifth wait commits the blocker. Exactly 5 waits
    // means that the attempt right after the release got the row, without a sixth wait.
    EXPECT_EQ(recorder.Waits, 5);
    EXPECT_TRUE(recorder.Boxes.empty());
    // The blocker committed 'x' before the provider could write, so 'y' shows that the provider's
    // update came last.
    EXPECT_EQ(One(*blocker, "select S from " + t + " where ID = 1"), db::Value("y"));
}

TEST_P(LiveProvider, ARetryInsideTheProvidersTransactionGoesOn) {
    const auto [server, family] = GetParam();
    KX_CONNECT_OR_SKIP(server, params, blocker);
    const std::string t = Table("PV_LT");
    MakeRows(*blocker, t);
    auto provider = dbtest::OpenProvider(family, server, params);
    provider->StartTransaction();
    // Earlier work in the same transaction, on a row the blocker never touches. It must survive
    // the failed attempts on row 1, so a retry may not roll the transaction back.
    provider->ExecSQL("update " + t + " set S = 'p' where ID = 2");
    blocker->Begin();
    blocker->ExecuteDirect("update " + t + " set S = 'x' where ID = 1");
    RetryRecorder recorder;
    recorder.OnWait = [&](int wait) {
        if (wait == 3)
            blocker->Commit();
    };
    auto q = provider->CreateQuery("update " + t + " set S = 'y' where ID = 1");
    EXPECT_EQ(q->ExecSQLRetry(lhAskAbort), 1);
    // The update has succeeded but is still private to the provider's session; the blocker can
    // read 'y' and 'p' only after this commit.
    provider->Commit();
    EXPECT_EQ(One(*blocker, "select S from " + t + " where ID = 1"), db::Value("y"));
    EXPECT_EQ(One(*blocker, "select S from " + t + " where ID = 2"), db::Value("p"));
}

// Each insert breaks one constraint only: (1, 'b') repeats the ID, (2, 'a') repeats C. A primary
// key is unique as well, yet the two tests must exclude each other, so that a caller can tell
// which key was hit.
TEST_P(LiveProvider, KeyViolationsAreClassifiedByTheirKind) {
    const auto [server, family] = GetParam();
    KX_CONNECT_OR_SKIP(server, params, conn);
    const std::string t = Table("PV_KY");
    dbtest::Recreate(*conn, t,
                     "create table " + t + " (ID integer not null, C varchar(10), constraint " + t +
                         "_PK primary key (ID), constraint " + t + "_UK unique (C))");
    conn->ExecuteDirect("insert into " + t + " (ID, C) values (1, 'a')");
    auto provider = dbtest::OpenProvider(family, server, params);
    try {
        provider->ExecSQL("insert into " + t + " (ID, C) values (1, 'b')");
        ADD_FAILURE();
    } catch (const std::exception& e) {
        EXPECT_TRUE(IsPrimaryKeyException(e)) << e.what();
        EXPECT_FALSE(IsUniqueException(e)) << e.what();
        EXPECT_FALSE(IsLockException(e)) << e.what();
    }
    try {
        provider->ExecSQL("insert into " + t + " (ID, C) values (2, 'a')");
        ADD_FAILURE();
    } catch (const std::exception& e) {
        EXPECT_TRUE(IsUniqueException(e)) << e.what();
        EXPECT_FALSE(IsPrimaryKeyException(e)) << e.what();
    }
}

TEST_P(LiveProvider, DecimalsGoThroughTheParameterExactly) {
    const auto [server, family] = GetParam();
    KX_CONNECT_OR_SKIP(server, params, conn);
    const std::string t = Table("PV_DC");
    dbtest::Recreate(*conn, t, "create table " + t + " (ID integer not null primary key, A decimal(15,6), B numeric(15,2))");
    auto provider = dbtest::OpenProvider(family, server, params);
    auto insert = provider->CreateQuery("insert into " + t + " (ID, A, B) values (:ID, :A, :B)");
    // A keeps six decimals, B two. So 123456789.123456 is stored whole in A and as 123456789.12 in
    // B, while -0.000001, the smallest step of A, becomes 0 in B.
    const char* values[] = {"123456789.123456", "-0.000001", "0", "0.13"};
    for (int i = 0; i < 4; ++i) {
        insert->Params->ParamByName("ID")->SetAsInteger(i);
        BcdToParam(insert->Params->ParamByName("A"), vcl::TBcd::Parse(values[i]));
        // Rounded before binding, so the value already fits the two decimals of B and the server
        // has nothing left to round.
        BcdToParam(insert->Params->ParamByName("B"), MyRound(vcl::TBcd::Parse(values[i]), 2));
        EXPECT_EQ(insert->ExecSQLRetry(lhRaise), 1);
    }
    // Comes before the open, since the data set opened below is expected to have a TDVFmtBcdField
    // for its decimal column.
    DVDBTypesInitialization();
    auto select = provider->CreateQuery("select A, B from " + t + " order by ID", true);
    select->Open();
    // The order by ID makes row i the one written from values[i].
    for (int i = 0; i < 4; ++i, select->DataSet->Next()) {
        vcl::TField* a = select->DataSet->FieldByName("A");
        EXPECT_NE(dynamic_cast<TDVFmtBcdField*>(a), nullptr) << "the framework's field class";
        EXPECT_EQ(a->AsBCD(), vcl::TBcd::Parse(values[i])) << values[i];
        EXPECT_EQ(select->DataSet->FieldByName("B")->AsBCD(), MyRound(vcl::TBcd::Parse(values[i]), 2));
    }
    select->DataSet->Close();
}

// Two sessions wait for each other's rows: MariaDB rolls the lighter transaction, the
// provider's, back whole, and its statement is raised as lost at once, never retried or asked
// about, while the other session goes on. The provider's session waits for locks here (as
// one without NO WAIT would): a session that never waits is never part of a cycle.
TEST(LiveDeadlock, AMariaDBDeadlockInsideATransactionIsRaisedAsLost) {
    KX_CONNECT_OR_SKIP(Server::MariaDB, params, other);
    for (Family family : {Family::DBX, Family::Uni}) {
        const std::string t = std::string("PV_DL_") + dbtest::FamilyName(family);
        MakeRows(*other, t);
        auto provider = dbtest::OpenProvider(family, Server::MariaDB, params);
        provider->StartTransaction();
        // In seconds: long enough for the other session to close the cycle before this wait runs
        // out.
        provider->ExecSQL("set session innodb_lock_wait_timeout = 20");
        auto first = provider->CreateQuery("update " + t + " set S = 'p' where ID = 1");
        // From here the provider holds row 1; the other session takes row 2 below, and then each
        // asks for the row the other one has.
        EXPECT_EQ(first->ExecSQLRetry(lhAskAbort), 1);
        other->Begin({db::LockWait::Timeout, 20000, false});
        // The heavier transaction: the server picks the provider's as its victim.
        for (int id = 10; id < 20; ++id)
            other->ExecuteDirect("insert into " + t + " (ID, S) values (" + std::to_string(id) + ", 'o')");
        // With the ten inserts this makes eleven changed rows against the provider's one.
        other->ExecuteDirect("update " + t + " set S = 'o' where ID = 2");
        // Installed before the thread starts, because the retry would call the hooks from there;
        // its counts are read only after the join.
        RetryRecorder recorder;
        // Stays empty if nothing is raised, and the comparison below then fails.
        std::optional<db::ErrorKind> lost;
        // Both requests can block, so they need two threads. Until the join the provider is used
        // by this thread alone, the other connection by the test's own.
        std::thread closing([&] {
            auto second = provider->CreateQuery("update " + t + " set S = 'p' where ID = 2");
            try {
                second->ExecSQLRetry(lhAskAbort);
            } catch (const db::EDbError& e) {
                lost = e.Kind();
            }
        });
        // Whichever of the two requests comes second closes the cycle.
        EXPECT_EQ(other->ExecuteDirect("update " + t + " set S = 'o' where ID = 1"), 1);
        closing.join();
        EXPECT_EQ(lost, db::ErrorKind::TransactionLost) << dbtest::FamilyName(family);
        EXPECT_EQ(recorder.Waits, 0);
        EXPECT_TRUE(recorder.Boxes.empty());
        provider->Rollback();
        other->Commit();
        EXPECT_EQ(One(*other, "select S from " + t + " where ID = 1"), db::Value("o"));
        EXPECT_EQ(One(*other, "select S from " + t + " where ID = 2"), db::Value("o"));
    }
}

// The server ends the session (an administrator, a restart) before the rows are fetched: the
// fetch raises the driver's error unchanged, and the client data set logs it once with what
// it asked for.
TEST(LiveFetch, AConnectionKilledBeforeTheFetchIsLoggedOnceAndRaisedUnchanged) {
    KX_CONNECT_OR_SKIP(Server::PostgreSQL, params, conn);
    dbtest::Recreate(*conn, "lf_t", "create table lf_t (k integer not null primary key)");
    conn->ExecuteDirect("insert into lf_t (k) values (1)");
    for (Family family : {Family::DBX, Family::Uni}) {
        TestLog log;
        auto provider = dbtest::OpenProvider(family, Server::PostgreSQL, params);
        auto pid = provider->CreateQuery("select pg_backend_pid() as p");
        pid->Open();
        // Asked through the provider's own session, so the id names the backend that is to serve
        // the select, not the one of conn.
        const std::string backend = pid->DataSet->FieldByName("p")->AsString();
        pid->DataSet->Close();
        auto select = provider->CreateQuery("select k from lf_t", true);
        // With a time-out the call waits until the session has really ended (else the open
        // could still be served by it).
        conn->ExecuteDirect("select pg_terminate_backend(" + backend + ", 30000)");
        try {
            select->Open();
            ADD_FAILURE() << "the fetch did not fail";
        } catch (const db::EDbError& e) {
            EXPECT_EQ(e.Kind(), db::ErrorKind::ConnectionLost) << e.what();
        }
        const std::string text = log.Text();
        // The families log differently: DBX writes one DoGetRecordsException block, Uni none but a
        // single line with the statement.
        EXPECT_EQ(log.Count("<DoGetRecordsException"), family == Family::DBX ? 1 : 0) << text;
        if (family == Family::DBX) {
            const size_t block = text.find("<DoGetRecordsException");
            // The searches start at the block, so an earlier entry of the same name cannot satisfy
            // them.
            EXPECT_NE(text.find(">DoGetRecords</Bemerkung>", block), std::string::npos) << text;
            EXPECT_NE(text.find("<Count Zeit=", block), std::string::npos);
            EXPECT_NE(text.find("<RecsOut Zeit=", block), std::string::npos);
            EXPECT_NE(text.find("<Options Zeit=", block), std::string::npos);
        } else {
            EXPECT_EQ(log.Count(">In OpenSQL: select k from lf_t</Bemerkung>"), 1) << text;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, LiveProvider,
                         ::testing::Combine(::testing::ValuesIn(dbtest::AllServers()),
                                            ::testing::Values(Family::DBX, Family::Uni)),
                         [](const auto& info) {
                             // Joined with an underscore, as test names may hold only letters,
                             // digits and underscores.
                             return std::string(dbtest::ServerName(std::get<0>(info.param))) + "_" +
                                    dbtest::FamilyName(std::get<1>(info.param));
                         });

} // namespace
