/*
 * Drives both database providers on a scripted fake driver and checks how they retry locked
 * statements, handle transactions, clone themselves and turn settings into connection parameters.
 * The fixture installs hooks for the connection factory, the retry wait and the message box, opens
 * a provider and takes the hooks out again when it goes; they are shared by the whole process, so
 * two fixtures must not be alive together. A test queues results or errors for a piece of SQL,
 * runs a statement and compares the recorded calls, waits and boxes. Most suites run once for each
 * provider family.
 */
#include "database/DVDBDBXProvider.h"
#include "database/DVDBUniProvider.h"

#include "Runtime/kxMsgHook.h"
#include "TestLog.h"
#include "platform/db/Fake.h"
#include "platform/win/User.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

enum class Family { DBX, Uni };

const char* FamilyName(Family f) {
    return f == Family::DBX ? "DBX" : "Uni";
}

// Both are created without an owner, so the returned pointer alone frees them. The DBX provider
// needs a driver name before it can open, as it has to fit the database type.
std::unique_ptr<TDVDBProvider> MakeProvider(Family family) {
    if (family == Family::DBX) {
        auto p = std::make_unique<TDVDBDBXProvider>(nullptr);
        p->SQLConnection()->SetDriverName("InterBase");
        return p;
    }
    return std::make_unique<TDVDBUniProvider>(nullptr);
}

// What makes this a lock is the kind. The NotALock suite shows that neither text nor number of a
// driver error does.
db::EDbError LockError() {
    return db::EDbError("lock conflict on no wait transaction", db::ErrorKind::LockConflict, 335544345);
}

// Both providers on the fake driver, with the question answered from a script and the waits
// recorded instead of slept.
class FakeProviderFixture {
public:
    explicit FakeProviderFixture(Family family) {
        // The factory holds the script itself and not the fixture, and all connections it makes
        // share that one script, so their calls end up in one list.
        db::SetConnectionFactory(
            [script = Script](db::Dialect) { return std::make_unique<db::FakeConnection>(script); });
        SetDVRetrySleep([this](uint32_t ms) { Sleeps.push_back(ms); });
        SetMessageBoxHook([this](const std::string& text, const std::string&, uint32_t flags) {
            Boxes.push_back(text);
            // The lowest four bits of the flags choose the buttons and the next four the icon, so
            // each is masked out and compared by itself.
            EXPECT_EQ(flags & 0xF, win::MB_RETRYCANCEL);
            EXPECT_EQ(flags & 0xF0, win::MB_ICONWARNING);
            // Runs while the box counts as open, before its answer is known. Tests use it to
            // change things or to look at the log at that moment.
            if (OnQuestion)
                OnQuestion();
            // When the script of answers has run out the box is cancelled, so a statement that
            // stays locked cannot go on asking for ever.
            if (Answers.empty())
                return int32_t(win::IDCANCEL);
            int32_t answer = Answers.front();
            Answers.erase(Answers.begin());
            return answer;
        });
        Provider = MakeProvider(family);
        Provider->SetDatabase("/tmp/fake.fdb");
        Provider->Open();
    }
    ~FakeProviderFixture() {
        // The provider closes while the factory and the hooks are still in place; after that they
        // are removed, because two of them capture this fixture.
        Provider.reset();
        db::SetConnectionFactory({});
        SetDVRetrySleep({});
        SetMessageBoxHook({});
    }
    // Counts prepared and direct runs alike, so a test need not know which way a family takes.
    // Runs that failed count too.
    int Runs(const std::string& part) const {
        int n = 0;
        for (const auto& c : Script->Calls)
            if ((c.Op == db::FakeOp::Execute || c.Op == db::FakeOp::ExecuteDirect) &&
                c.Sql.find(part) != std::string::npos)
                ++n;
        return n;
    }

    std::shared_ptr<db::FakeScript> Script = std::make_shared<db::FakeScript>();
    std::unique_ptr<TDVDBProvider> Provider;
    std::vector<uint32_t> Sleeps;
    std::vector<std::string> Boxes;
    std::vector<int32_t> Answers;
    std::function<void()> OnQuestion;
};

// ---------------------------------------------------------------------------------------

enum class Outcome { Rows, Zero, Abort, LockRaised };

// The numbers follow one rule: 22 runs with a wait between each two make a round, then comes the
// question. Retry waits once more and starts the next round. So there is one wait less than there
// are runs, and a mode that does not ask stops after a single run without any wait.
struct RetryCase {
    const char* Name;
    TDVLockHandling Mode;
    int Locks; // failures before success, -1 for every run
    std::vector<int32_t> Answers;
    Outcome Expected;
    int Runs;
    std::vector<std::string> Boxes;
    size_t Sleeps;
};

// The texts as the system holds them (Windows-1252).
const std::string Long = "Der Datensatz wurde durch einen anderen Benutzer zur \xC4nderung gesperrt.\r\n\r\n"
                         "Bitte wiederholen Sie den Vorgang.\r\nAchtung: ein Abbruch kann zu Datenverlust f\xFChren!";
// The hex escape ends only because the n after it is no hex digit; a letter from a to f in that
// place would be read as part of the number. The short text is the first line of the long one,
// without the warning.
const std::string Short = "Der Datensatz wurde durch einen anderen Benutzer zur \xC4nderung gesperrt.";

class LockRetry : public ::testing::TestWithParam<std::tuple<Family, RetryCase>> {};

TEST_P(LockRetry, RunsAsTheModeSays) {
    const auto& [family, c] = GetParam();
    FakeProviderFixture f(family);
    db::FakeResult lock;
    lock.Error = LockError();
    // The lock is queued before the success, so it is used up first. With -1 it never runs out and
    // the success below is not reached.
    if (c.Locks != 0)
        f.Script->On("update T", lock, c.Locks);
    db::FakeResult done;
    // Three rows mark a real run, since an ignored lock returns 0.
    done.RowsAffected = 3;
    f.Script->On("update T", done, -1);
    f.Answers = c.Answers;
    auto q = f.Provider->CreateQuery("update T set A=1");
    Outcome outcome = Outcome::Rows;
    try {
        int32_t rows = q->ExecSQLRetry(c.Mode);
        outcome = rows == 3 ? Outcome::Rows : Outcome::Zero;
        EXPECT_TRUE(rows == 3 || rows == 0) << rows;
    } catch (const vcl::EAbort&) {
        // EAbort is the silent exception of the VCL: the user has already seen the box and gets no
        // second message.
        outcome = Outcome::Abort;
    } catch (const db::EDbError& e) {
        // The modes that raise pass on the driver's own error, with kind and text unchanged.
        EXPECT_EQ(e.Kind(), db::ErrorKind::LockConflict);
        EXPECT_STREQ(e.what(), "lock conflict on no wait transaction");
        outcome = Outcome::LockRaised;
    }
    EXPECT_EQ(outcome, c.Expected);
    EXPECT_EQ(f.Runs("update T"), c.Runs);
    EXPECT_EQ(f.Boxes, c.Boxes);
    // Compares the number of waits and their length at once: each is 100 milliseconds.
    EXPECT_EQ(f.Sleeps, std::vector<uint32_t>(c.Sleeps, 100));
}

constexpr int32_t Retry = win::IDRETRY;
constexpr int32_t Cancel = win::IDCANCEL;

// Lock44TimesRetryTwice as an example: runs 1 to 22 fail and the first box appears, Retry leads to
// runs 23 to 44 and the second box, and the next Retry to run 45, which succeeds. That makes 45
// runs, 44 waits and two boxes. Lock21TimesThenDone succeeds on the last run of the first round,
// just before a question would come.
INSTANTIATE_TEST_SUITE_P(
    Modes, LockRetry,
    ::testing::Combine(
        ::testing::Values(Family::DBX, Family::Uni),
        ::testing::Values(
            RetryCase{"Lock21TimesThenDone", lhAskAbort, 21, {}, Outcome::Rows, 22, {}, 21},
            RetryCase{"Lock22TimesAskRetryDone", lhAskAbort, 22, {Retry}, Outcome::Rows, 23, {Long}, 22},
            RetryCase{"Lock44TimesRetryTwice", lhAskRaise, 44, {Retry, Retry}, Outcome::Rows, 45, {Long, Long}, 44},
            RetryCase{"AskAbortCancel", lhAskAbort, -1, {Cancel}, Outcome::Abort, 22, {Long}, 21},
            RetryCase{"AskAbortShortCancel", lhAskAbortShort, -1, {Cancel}, Outcome::Abort, 22, {Short}, 21},
            RetryCase{"AskRaiseCancel", lhAskRaise, -1, {Cancel}, Outcome::LockRaised, 22, {Long}, 21},
            RetryCase{"AskIgnoreCancel", lhAskIgnore, -1, {Cancel}, Outcome::Zero, 22, {Long}, 21},
            RetryCase{"RaiseAtOnce", lhRaise, -1, {}, Outcome::LockRaised, 1, {}, 0},
            RetryCase{"IgnoreAtOnce", lhIgnore, -1, {}, Outcome::Zero, 1, {}, 0},
            RetryCase{"NoLock", lhAskAbort, 0, {}, Outcome::Rows, 1, {}, 0})),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores and must differ, so the Name of
        // a new case has to keep to that.
        return std::string(FamilyName(std::get<0>(info.param))) + "_" + std::get<1>(info.param).Name;
    });

// ---------------------------------------------------------------------------------------

struct NotALockCase {
    const char* Name;
    db::EDbError Error;
};

class NotALock : public ::testing::TestWithParam<std::tuple<Family, NotALockCase>> {};

// Only the kind of a driver error makes a lock: a key violation, a lost transaction or a
// message that merely names a table KLWBLOCK is raised after one run in every mode.
TEST_P(NotALock, IsRaisedAfterOneRunInEveryMode) {
    const auto& [family, c] = GetParam();
    for (TDVLockHandling mode : {lhAskAbort, lhAskAbortShort, lhRaise, lhAskRaise, lhIgnore, lhAskIgnore}) {
        // A new fixture for each mode starts the counts at zero.
        FakeProviderFixture f(family);
        db::FakeResult failure;
        failure.Error = c.Error;
        // The error comes back on each run, so a retry that should not happen shows up as a second
        // run and cannot pass as a success.
        f.Script->On("update T", failure, -1);
        auto q = f.Provider->CreateQuery("update T set A=1");
        try {
            q->ExecSQLRetry(mode);
            // Reached only when nothing was thrown. The two ignoring modes matter most here,
            // because they would turn a real lock into a result of 0.
            ADD_FAILURE() << "mode " << int(mode) << " did not raise";
        } catch (const db::EDbError& e) {
            EXPECT_EQ(e.Kind(), c.Error.Kind());
            EXPECT_STREQ(e.what(), c.Error.what());
        }
        EXPECT_EQ(f.Runs("update T"), 1) << "mode " << int(mode);
        EXPECT_TRUE(f.Boxes.empty());
        EXPECT_TRUE(f.Sleeps.empty());
    }
}

// Two of the messages contain the word lock without being a lock conflict, which would mislead a
// check that goes by the text.
INSTANTIATE_TEST_SUITE_P(
    Errors, NotALock,
    ::testing::Combine(
        ::testing::Values(Family::DBX, Family::Uni),
        ::testing::Values(
            NotALockCase{"PrimaryKey", db::EDbError("violation of PRIMARY or UNIQUE KEY constraint \"ARTIKEL_PK\"",
                                                    db::ErrorKind::PrimaryKeyViolation, 335544665)},
            NotALockCase{"TableNamedKLWBLOCK",
                         db::EDbError("Table unknown KLWBLOCK", db::ErrorKind::Other, 335544580)},
            NotALockCase{"TransactionLost", db::EDbError("Deadlock found when trying to get lock",
                                                         db::ErrorKind::TransactionLost, 1213)})),
    [](const auto& info) {
        return std::string(FamilyName(std::get<0>(info.param))) + "_" + std::get<1>(info.param).Name;
    });

// ---------------------------------------------------------------------------------------

// A statement whose runs throw what a script says, for the errors no driver raises.
class ScriptedQuery : public TDVDBQuery {
public:
    // There is no provider behind it; ExecSQLRetry of the base class is tested with nothing but
    // the ExecSQL below.
    explicit ScriptedQuery(std::vector<std::function<void()>> runs) : TDVDBQuery(nullptr, false), FRuns(runs) {}
    // Run number n uses entry n - 1 of the list. Once the list is used up, a run succeeds and
    // returns 7.
    int32_t ExecSQL() override {
        ++Runs;
        if (size_t(Runs) <= FRuns.size())
            FRuns[size_t(Runs) - 1]();
        return 7;
    }
    std::string GetSQL() const override { return "update X"; }
    void SetSQL(const std::string&) override {}
    bool GetPrepared() const override { return false; }
    void SetPrepared(bool) override {}
    bool GetParamCheck() const override { return true; }
    void SetParamCheck(bool) override {}
    void ApplyUpdates() override {}
    int Runs = 0;

private:
    std::vector<std::function<void()>> FRuns;
};

TEST(LockRetryText, AnExceptionThatIsNoDriverErrorIsALockByItsText) {
    // No fixture is used here, so the wait is replaced by hand and put back at the end.
    SetDVRetrySleep([](uint32_t) {});
    ScriptedQuery q({[] { throw vcl::Exception("record lock held by another user"); }});
    EXPECT_EQ(q.ExecSQLRetry(lhAskAbort), 7);
    // The first run throws the lock text and the second one returns 7.
    EXPECT_EQ(q.Runs, 2);
    ScriptedQuery other({[] { throw vcl::Exception("disk full"); }});
    // Ignoring applies to locks only: an error whose text speaks of none is raised even in this
    // mode, after one run.
    EXPECT_THROW(other.ExecSQLRetry(lhIgnore), vcl::Exception);
    EXPECT_EQ(other.Runs, 1);
    SetDVRetrySleep({});
}

TEST(LockRetryText, WhatIsNoExceptionObjectPassesUnchanged) {
    ScriptedQuery q({[] { throw 42; }});
    try {
        // A thrown int has neither kind nor text to judge by, so it must come out as it is,
        // without a retry and without being ignored.
        q.ExecSQLRetry(lhIgnore);
        ADD_FAILURE();
    } catch (int value) {
        EXPECT_EQ(value, 42);
    }
    EXPECT_EQ(q.Runs, 1);
}

// ---------------------------------------------------------------------------------------

class ProviderFamilies : public ::testing::TestWithParam<Family> {};

TEST_P(ProviderFamilies, ARetriedStatementRunsWithTheValuesItStartedWith) {
    FakeProviderFixture f(GetParam());
    db::FakeResult lock;
    lock.Error = LockError();
    // Exactly one full round of failures, so the question comes once and the run after it
    // succeeds.
    f.Script->On("update T", lock, 22);
    db::FakeResult done;
    done.RowsAffected = 1;
    f.Script->On("update T", done, -1);
    auto q = f.Provider->CreateQuery("update T set A=:A where K=:K");
    q->Params->ParamByName("A")->SetAsInteger(1);
    q->Params->ParamByName("K")->SetAsString("first");
    // Code running in the question's message loop reuses the shared statement.
    f.OnQuestion = [&] {
        // These values overwrite the parameters between run 22 and run 23.
        q->Params->ParamByName("A")->SetAsInteger(2);
        q->Params->ParamByName("K")->SetAsString("second");
    };
    f.Answers = {Retry};
    EXPECT_EQ(q->ExecSQLRetry(lhAskAbort), 1);
    auto runs = f.Script->CallsOf(db::FakeOp::Execute);
    ASSERT_EQ(runs.size(), 23u);
    // Run 23 is the one that matters: it comes after the overwriting and must still carry 1 and
    // "first". The retry therefore has to keep the starting values and set them again before it
    // runs.
    for (const auto& run : runs) {
        EXPECT_EQ(run.Params.at("A"), db::Value(int64_t(1)));
        EXPECT_EQ(run.Params.at("K"), db::Value("first"));
    }
}

TEST_P(ProviderFamilies, AFailedCommitRollsItsOwnTransactionBack) {
    FakeProviderFixture f(GetParam());
    // Only the first commit fails; the second one below goes through, which gives two commit calls
    // in the end.
    f.Script->Fail(db::FakeOp::Commit, db::EDbError("connection lost", db::ErrorKind::ConnectionLost));
    EXPECT_THROW(f.Provider->ExecSQLInTransaction("insert into T values (1)"), db::EDbError);
    // The caller did not start this transaction and could not know that it is still open, so the
    // failing call has to end it itself. A start time of 0 stands for no transaction.
    EXPECT_FALSE(f.Provider->InTransaction());
    EXPECT_EQ(f.Script->CallsOf(db::FakeOp::Rollback).size(), 1u);
    EXPECT_EQ(f.Provider->TransactionStart(), 0);
    // The next transaction starts and commits as usual.
    EXPECT_EQ(f.Provider->ExecSQLInTransaction("insert into T values (2)"), 0);
    EXPECT_EQ(f.Script->CallsOf(db::FakeOp::Commit).size(), 2u);
    EXPECT_FALSE(f.Provider->InTransaction());
}

TEST_P(ProviderFamilies, AFailedStatementRollsBackOnlyATransactionOfItsOwn) {
    FakeProviderFixture f(GetParam());
    db::FakeResult failure;
    failure.Error = db::EDbError("violation", db::ErrorKind::UniqueViolation);
    // Two failures, one for each of the two calls below.
    f.Script->On("insert", failure, 2);
    EXPECT_THROW(f.Provider->ExecSQLInTransaction("insert into T values (1)"), db::EDbError);
    EXPECT_EQ(f.Script->CallsOf(db::FakeOp::Rollback).size(), 1u);
    f.Provider->StartTransaction();
    EXPECT_THROW(f.Provider->ExecSQLInTransaction("insert into T values (1)"), db::EDbError);
    // Inside a transaction begun by the caller the error is passed on but the transaction stays
    // open, and the rollback count remains at the 1 of the first call. Ending it is left to the
    // caller.
    EXPECT_TRUE(f.Provider->InTransaction());
    EXPECT_EQ(f.Script->CallsOf(db::FakeOp::Rollback).size(), 1u);
    f.Provider->Rollback();
}

TEST_P(ProviderFamilies, TransactionEventsComeBeforeTheRealEnd) {
    FakeProviderFixture f(GetParam());
    std::vector<std::string> events;
    f.Provider->OnStartTransaction = [&](vcl::TObject* s) {
        EXPECT_EQ(s, f.Provider.get());
        events.push_back("start");
    };
    f.Provider->OnCommit = [&](vcl::TObject*) {
        // The provider still reports its transaction while the commit handler runs, so a handler
        // can do its last work inside it.
        events.push_back(f.Provider->InTransaction() ? "commit in transaction" : "commit after");
    };
    f.Provider->OnRollback = [&](vcl::TObject*) { events.push_back("rollback"); };
    f.Provider->StartTransaction();
    EXPECT_NE(f.Provider->TransactionStart(), 0);
    f.Provider->Commit();
    EXPECT_EQ(f.Provider->TransactionStart(), 0);
    f.Provider->StartTransaction();
    f.Provider->Rollback();
    EXPECT_EQ(events, (std::vector<std::string>{"start", "commit in transaction", "start", "rollback"}));
}

TEST_P(ProviderFamilies, CloneHasTheSettingsButNoConnectionAndNoOwner) {
    FakeProviderFixture f(GetParam());
    // The settings are changed on an open provider and the connection stays up, as the check after
    // Clone shows.
    f.Provider->SetDBaseType(dbtFirebird);
    f.Provider->SetHostName("srv");
    f.Provider->SetDatabase("/data/suite.fdb");
    f.Provider->SetUserName("SYSDBA");
    f.Provider->SetPassword("secret");
    f.Provider->SetRoleName("R1");
    auto clone = f.Provider->Clone();
    EXPECT_TRUE(f.Provider->GetConnected());
    EXPECT_FALSE(clone->GetConnected());
    EXPECT_EQ(clone->Owner(), nullptr);
    // Both sides are dereferenced, so their real classes are compared: a clone must be of the same
    // family and not merely some provider.
    EXPECT_EQ(typeid(*clone), typeid(*f.Provider));
    EXPECT_EQ(clone->GetHostName(), "srv");
    EXPECT_EQ(clone->GetDatabase(), "/data/suite.fdb");
    EXPECT_EQ(clone->GetUserName(), "SYSDBA");
    EXPECT_EQ(clone->GetPassword(), "secret");
    EXPECT_EQ(clone->GetRoleName(), "R1");
    EXPECT_EQ(clone->DBaseType(), dbtFirebird);
    // A clone takes a new instance number and does not copy that of its model.
    EXPECT_GT(clone->PID(), f.Provider->PID());
}

TEST_P(ProviderFamilies, AStatementOfTheOtherFamilyIsAnInvalidCast) {
    FakeProviderFixture f(GetParam());
    auto other = MakeProvider(GetParam() == Family::DBX ? Family::Uni : Family::DBX);
    // The class comes from the other family and the provider from this one. Creating the statement
    // must be refused here and not fail later, when it runs.
    TDVDBQueryClass wrong = other->QueryClass;
    EXPECT_THROW(wrong->Create(f.Provider.get(), "select 1", false), vcl::EInvalidCast);
}

TEST_P(ProviderFamilies, TheLockIsLoggedBeforeTheQuestionWhenTheLogIsActive) {
    FakeProviderFixture f(GetParam());
    db::FakeResult lock;
    lock.Error = LockError();
    f.Script->On("update T", lock, -1);
    TestLog log;
    // The log switches are global, so they are turned off again below for the tests that follow.
    DGS()->Active = true;
    DGS()->SQL = true;
    std::string before;
    // Keeps the log as it stands when the box appears. Finding the lock block in this copy, and
    // not just in the final log, proves the order.
    f.OnQuestion = [&] { before = log.Text(); };
    auto q = f.Provider->CreateQuery("update T set A=1");
    EXPECT_THROW(q->ExecSQLRetry(lhAskRaise), db::EDbError);
    DGS()->Active = false;
    DGS()->SQL = false;
    // ExecSQLRetry's element with the text; every failed run's entry; one block before the box.
    EXPECT_EQ(log.Count("<ExecSQL Zeit=\"") , 23);
    // One entry for each failed run of the round. No answers are scripted, so the box is cancelled
    // and the error raised after 22 runs.
    EXPECT_EQ(log.Count("<Bemerkung Zeit"), 22);
    EXPECT_EQ(log.Count("<LockException Zeit"), 1);
    // Each search starts at the block or at its SQL element, so entries of earlier runs with the
    // same text cannot satisfy it.
    const size_t block = before.find("<LockException Zeit");
    ASSERT_NE(block, std::string::npos);
    EXPECT_NE(before.find("<Classname Zeit=", block), std::string::npos);
    EXPECT_NE(before.find(">lock conflict on no wait transaction</Message>", block), std::string::npos);
    const size_t sql = before.find("<SQL Zeit=", block);
    ASSERT_NE(sql, std::string::npos);
    EXPECT_NE(before.find("update T set A=1", sql), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Families, ProviderFamilies, ::testing::Values(Family::DBX, Family::Uni),
                         [](const auto& info) { return std::string(FamilyName(info.param)); });

// ---------------------------------------------------------------------------------------

struct LocationCase {
    const char* Name;
    TDBaseType Type;
    const char* Host;
    const char* Database;
    const char* DatabaseParam;
    const char* HostParam;
};

class DBXLocation : public ::testing::TestWithParam<LocationCase> {};

TEST_P(DBXLocation, DatabaseAndHostBecomeTheConnectionsParameters) {
    const LocationCase& c = GetParam();
    TDVDBDBXProvider p(nullptr);
    // The type decides how host and database are stored. Firebird and InterBase join them, so
    // "srv" and "/data/a.fdb" become "srv:/data/a.fdb" with an empty HostName. MySQL and
    // PostgreSQL keep them apart. Without a host there is no colon; with a host and no database
    // the colon stays, as in "srv:".
    p.SetDBaseType(c.Type);
    p.SetHostName(c.Host);
    p.SetDatabase(c.Database);
    EXPECT_EQ(p.SQLConnection()->Params()->Values("Database"), c.DatabaseParam);
    EXPECT_EQ(p.SQLConnection()->Params()->Values("HostName"), c.HostParam);
    // Reading back gives the two parts as they were set, even where the parameter holds them
    // joined.
    EXPECT_EQ(p.GetDatabase(), c.Database);
    EXPECT_EQ(p.GetHostName(), c.Host);
}

INSTANTIATE_TEST_SUITE_P(
    Types, DBXLocation,
    ::testing::Values(LocationCase{"FirebirdRemote", dbtFirebird, "srv", "/data/a.fdb", "srv:/data/a.fdb", ""},
                      LocationCase{"FirebirdEmptyDatabase", dbtFirebird, "srv", "", "srv:", ""},
                      LocationCase{"FirebirdEmbedded", dbtFirebird, "", "/data/a.fdb", "/data/a.fdb", ""},
                      LocationCase{"InterBase", dbtInterbase, "h", "d", "h:d", ""},
                      LocationCase{"MySQL", dbtMySQL, "h", "suite", "suite", "h"},
                      LocationCase{"PostgreSQL", dbtPostgreSQL, "h", "suite", "suite", "h"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(DBXProvider, ADriverOfAnotherDialectIsRefusedAtOpen) {
    TDVDBDBXProvider p(nullptr);
    // The driver is one for PostgreSQL and the type says MySQL. Open compares the two and refuses,
    // and the provider stays unconnected.
    p.SQLConnection()->SetDriverName("DevartPostgreSQL");
    p.SetDBaseType(dbtMySQL);
    EXPECT_THROW(p.Open(), vcl::EDatabaseError);
    EXPECT_FALSE(p.GetConnected());
    EXPECT_EQ(p.SQLConnection()->Params()->Values("DevartInterBase TransIsolation"), "ReadCommited");
    EXPECT_EQ(p.QueryClass, DVDBQueryClassOf<TDVDBDBXQuery>());
    // Both class references must name the same statement class.
    EXPECT_EQ(p.SQLClass, p.QueryClass);
    EXPECT_EQ(p.BcdFieldClass, vcl::FieldClassOf<TDVFmtBcdField>());
}

// Option is the full key, which begins with the provider name. Firebird and InterBase share the
// provider "InterBase" and therefore the same key.
struct UniTypeCase {
    const char* Name;
    TDBaseType Type;
    const char* ProviderName;
    const char* Option;
};

class UniDBaseType : public ::testing::TestWithParam<UniTypeCase> {};

TEST_P(UniDBaseType, ChoosesTheProviderNameAndItsOption) {
    const UniTypeCase& c = GetParam();
    TDVDBUniProvider p(nullptr);
    p.SetDBaseType(c.Type);
    EXPECT_EQ(p.UniConnection()->ProviderName(), c.ProviderName);
    EXPECT_EQ(p.UniConnection()->SpecificOptions()->Values(c.Option), "False");
}

INSTANTIATE_TEST_SUITE_P(Types, UniDBaseType,
                         ::testing::Values(UniTypeCase{"Firebird", dbtFirebird, "InterBase", "InterBase.UseUnicode"},
                                           UniTypeCase{"InterBase", dbtInterbase, "InterBase", "InterBase.UseUnicode"},
                                           UniTypeCase{"MySQL", dbtMySQL, "MySQL", "MySQL.UseUnicode"},
                                           UniTypeCase{"PostgreSQL", dbtPostgreSQL, "PostgreSQL",
                                                       "PostgreSQL.UseUnicode"}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(UniProvider, TheRoleGoesIntoBothOptionsAndFmtBcdIsOn) {
    TDVDBUniProvider p(nullptr);
    p.SetRoleName("ADMIN");
    // The role is stored under two keys, with and without the prefix, and both have to follow the
    // setter.
    EXPECT_EQ(p.UniConnection()->SpecificOptions()->Values("InterBase.Role"), "ADMIN");
    EXPECT_EQ(p.UniConnection()->SpecificOptions()->Values("Role"), "ADMIN");
    EXPECT_TRUE(p.UniConnection()->Options().EnableFMTBCD);
    // A transaction still open when it is closed is committed, not rolled back.
    EXPECT_EQ(p.UniTransaction()->DefaultCloseAction(), db::taCommit);
    EXPECT_EQ(p.UniTransaction()->DefaultConnection(), p.UniConnection());
    EXPECT_EQ(p.UniConnection()->Name(), "InternalUniConnection");
}

TEST(Providers, EachTakesTheNextInstanceNumber) {
    TDVDBDBXProvider a(nullptr);
    TDVDBUniProvider b(nullptr);
    TDVDBDBXProvider c(nullptr);
    // Both families draw from one counter, so the numbers run on across them. No other provider
    // may be created between these three, or the differences would no longer be 1.
    EXPECT_EQ(b.PID(), a.PID() + 1);
    EXPECT_EQ(c.PID(), b.PID() + 1);
}

TEST(UniQuery, APrepareAskedForWaitsForTheRun) {
    FakeProviderFixture f(Family::Uni);
    auto q = f.Provider->CreateQuery("update T set A=1");
    // Only notes the wish: no Prepare reaches the driver and GetPrepared stays false until the
    // statement runs. The run then prepares exactly once.
    q->SetPrepared(true);
    EXPECT_FALSE(q->GetPrepared());
    EXPECT_TRUE(f.Script->CallsOf(db::FakeOp::Prepare).empty());
    q->ExecSQL();
    EXPECT_EQ(f.Script->CallsOf(db::FakeOp::Prepare).size(), 1u);
}

} // namespace
