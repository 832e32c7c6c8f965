// The UniDAC family on the scripted driver: connection settings, transactions, deferred
// prepares, the two cores of the query, cached updates and the command statements.
#include "platform/db/Fake.h"
#include "platform/db/Uni.h"

#include <gtest/gtest.h>

using namespace vcl;
using db::FakeOp;
using db::FakeResult;

namespace {

// A result column.
db::ColumnInfo Col(const std::string& name, db::ColumnType type, int size = 0, int precision = 0, int scale = 0,
                   bool nullable = true) {
    db::ColumnInfo c;
    c.Name = name;
    c.Type = type;
    c.Size = size;
    c.Precision = precision;
    c.Scale = scale;
    c.Nullable = nullable;
    return c;
}

// The script is created first and the query last, so members are destroyed in the order query,
// transaction, connection, script. The components therefore go before the connection they point
// to.
class Uni : public ::testing::Test {
protected:
    void SetUp() override {
        // The factory notes the dialect asked for and gives each new connection the same script.
        // Calls are therefore counted across reconnects within one test.
        db::SetConnectionFactory([this](db::Dialect d) {
            dialects.push_back(d);
            auto c = std::make_unique<db::FakeConnection>(script);
            // A plain pointer to the newest connection, whose ownership passes to the caller of
            // the factory. Read it after a connect and before that connection goes.
            last = c.get();
            return c;
        });
        conn.SetProviderName("InterBase");
        conn.SetServer("srv");
        conn.SetDatabase("/daten/suite.fdb");
        conn.SetUsername("SYSDBA");
        conn.SetPassword("geheim");
        // Decides the field class of decimal columns: TFMTBCDField when set, TFloatField when not.
        conn.Options().EnableFMTBCD = true;
        tx.SetDefaultConnection(&conn);
        query.SetConnection(&conn);
        query.SetTransaction(&tx);
        query.SetUpdateTransaction(&tx);
        // The text has to come before the parameter is set, because the entry MIN exists only once
        // the statement that names it has been assigned.
        query.SQL()->SetText("select * from KONTAKTE where LFDNR>:MIN");
        query.Params()->ParamByName("MIN")->SetAsInteger(0);
    }
    // The factory holds a pointer to this fixture, so it must not stay installed once the fixture
    // is destroyed.
    void TearDown() override { db::SetConnectionFactory(nullptr); }

    // Builds a result of n rows numbered from 1. The number is both the key and the fraction of
    // the time stamp, so Rows(2) gives keys 1 and 2 with fractions 1 and 2.
    static FakeResult Rows(int n) {
        FakeResult r;
        // The names are in lower case while the tests ask for LFDNR, DAUER and DATUM, so each
        // lookup also relies on field names ignoring case.
        r.Columns = {Col("lfdnr", db::ColumnType::Integer), Col("dauer", db::ColumnType::Decimal, 8, 15, 6),
                     Col("datum", db::ColumnType::TimeStamp)};
        for (int i = 1; i <= n; ++i)
            r.Rows.push_back({db::Value(i), db::Value(db::Decimal::Parse("1.5")),
                              db::Value(db::TimeStamp{2024, 1, 2, 3, 4, 5, uint32_t(i)})});
        return r;
    }
    // Counts over the whole script, not per connection, so tests that reconnect compare with an
    // earlier count or expect the running total.
    size_t Count(FakeOp op) const { return script->CallsOf(op).size(); }

    std::shared_ptr<db::FakeScript> script = std::make_shared<db::FakeScript>();
    std::vector<db::Dialect> dialects;
    db::FakeConnection* last = nullptr;
    db::TUniConnection conn{nullptr};
    db::TUniTransaction tx{nullptr};
    db::TUniQuery query{nullptr};
};

} // namespace

TEST_F(Uni, ConnectionSettingsByProvider) {
    conn.SpecificOptions()->SetValues("InterBase.Role", "Administrator");
    conn.SpecificOptions()->SetValues("Role", "Administrator");
    conn.SpecificOptions()->SetValues("InterBase.UseUnicode", "False");
    conn.SpecificOptions()->SetValues("InterBase.Charset", "WIN1252");
    conn.SetPort(3051);
    conn.Connect();
    // Server, port and path are joined into one string for this provider: srv, 3051 and the path
    // give srv/3051: followed by the path.
    EXPECT_EQ(last->Params().Database, "srv/3051:/daten/suite.fdb");
    EXPECT_EQ(last->Params().Role, "Administrator");
    EXPECT_EQ(last->Params().Charset, "WIN1252");
    EXPECT_EQ(last->Params().User, "SYSDBA");
    conn.Disconnect();
    // The port stays at 3051, yet without a server neither of them may appear in the database
    // string.
    conn.SetServer("");
    conn.Connect();
    EXPECT_EQ(last->Params().Database, "/daten/suite.fdb") << "no server: the embedded engine";
    conn.Disconnect();
    conn.SetProviderName("PostgreSQL");
    // For PostgreSQL host, port and database arrive as separate values instead of one joined
    // string.
    conn.SetServer("/tmp/pg");
    conn.SetPort(5433);
    conn.SetDatabase("suite");
    // InterBase.Role still holds Administrator here, so reading leser shows that an option
    // prefixed with another provider's name is passed over.
    conn.SpecificOptions()->SetValues("Role", "leser");
    conn.Connect();
    EXPECT_EQ(last->Params().Host, "/tmp/pg");
    EXPECT_EQ(last->Params().Port, 5433);
    EXPECT_EQ(last->Params().Database, "suite");
    EXPECT_EQ(last->Params().Role, "leser") << "without the provider's own option the plain one";
    EXPECT_EQ(dialects,
              (std::vector<db::Dialect>{db::Dialect::Firebird, db::Dialect::Firebird, db::Dialect::PostgreSQL}));
    // A provider name without a dialect is reported at Connect, not when the name is set.
    conn.SetProviderName("Oracle");
    EXPECT_THROW(conn.Connect(), EDatabaseError);
    db::TUniConnectionOptions copy = conn.Options();
    EXPECT_TRUE(copy == conn.Options());
}

TEST_F(Uni, TransactionsStartCommitAndRollBack) {
    EXPECT_FALSE(tx.Active());
    // Nothing has connected yet: starting the transaction opens the connection through the
    // factory, which is why last can be used below.
    tx.StartTransaction();
    EXPECT_TRUE(tx.Active());
    EXPECT_TRUE(conn.InTransaction());
    // No test code sets a wait mode, so this is the default of the transaction.
    EXPECT_EQ(last->LastTxOptions().Wait, db::LockWait::NoWait);
    EXPECT_THROW(tx.StartTransaction(), EDatabaseError);
    tx.Commit();
    EXPECT_FALSE(tx.Active());
    EXPECT_THROW(tx.Commit(), EDatabaseError);
    tx.StartTransaction();
    tx.Rollback();
    // Two begins for three start calls and one commit for two commit calls: the calls that threw
    // never reached the driver.
    EXPECT_EQ(Count(FakeOp::Begin), 2u);
    EXPECT_EQ(Count(FakeOp::Commit), 1u);
    EXPECT_EQ(Count(FakeOp::Rollback), 1u);
}

TEST_F(Uni, ARunningTransactionEndsByItsCloseActionAtDisconnect) {
    struct Case {
        db::TCRTransactionAction Action;
        FakeOp Op;
    } cases[] = {{db::taCommit, FakeOp::Commit}, {db::taRollback, FakeOp::Rollback}};
    for (const Case& c : cases) {
        tx.SetDefaultCloseAction(c.Action);
        // In the second round this also reconnects, since the first round ended with Disconnect.
        tx.StartTransaction();
        // The script keeps the calls of the earlier round, so the check is on the increase and not
        // on the total.
        size_t before = Count(c.Op);
        conn.Disconnect();
        EXPECT_EQ(Count(c.Op), before + 1);
        EXPECT_FALSE(tx.Active());
    }
}

TEST_F(Uni, PrepareIsDeferredToTheFirstRun) {
    script->On("from KONTAKTE", Rows(1), -1);
    // Prepare only notes the wish. The driver sees the statement at the first Open, and the runs
    // after it reuse that one prepare.
    query.Prepare();
    EXPECT_FALSE(query.Prepared());
    EXPECT_EQ(Count(FakeOp::Prepare), 0u);
    query.Open();
    EXPECT_TRUE(query.Prepared());
    query.Close();
    query.Open();
    query.Close();
    EXPECT_EQ(Count(FakeOp::Prepare), 1u);
    query.UnPrepare();
    EXPECT_FALSE(query.Prepared());
    // After UnPrepare each Open prepares for itself, so these two runs raise the count from 1 to
    // 3.
    query.Open();
    query.Close();
    query.Open();
    query.Close();
    EXPECT_EQ(Count(FakeOp::Prepare), 3u) << "unprepared: a prepare for every run";
    query.Prepare();
    query.Open();
    query.Close();
    // The new text has no :MIN, so the parameter list is rebuilt as empty along with the loss of
    // the prepared state.
    query.SQL()->SetText("select * from KONTAKTE");
    EXPECT_FALSE(query.Prepared()) << "a new text unprepares";
    EXPECT_EQ(query.Params()->Count(), 0);
}

TEST_F(Uni, TimeStampsAreDateTimeFieldsAndDecimalsFollowEnableFMTBCD) {
    script->On("from KONTAKTE", Rows(2), -1);
    query.Open();
    EXPECT_EQ(query.FieldByName("DATUM")->ClassName(), "TDateTimeField");
    // The first row carries fraction 1, the smallest step, which would be lost if the value passed
    // through a floating-point date on its way.
    EXPECT_EQ(query.FieldByName("DATUM")->AsSQLTimeStamp().Fractions, 1u) << "to the microsecond";
    EXPECT_EQ(query.FieldByName("DAUER")->ClassName(), "TFMTBCDField");
    EXPECT_EQ(query.FieldByName("DAUER")->AsBCD(), db::Decimal::Parse("1.5"));
    query.Close();
    // The option takes effect when the fields are built at Open, hence the close before it and the
    // open after it.
    conn.Options().EnableFMTBCD = false;
    query.Open();
    EXPECT_EQ(query.FieldByName("DAUER")->ClassName(), "TFloatField");
}

TEST_F(Uni, UniDirectionalAndReadOnlyChooseTheCore) {
    script->On("from KONTAKTE", Rows(3), -1);
    query.SetUniDirectional(true);
    query.SetReadOnly(true);
    query.Open();
    // Refused because of ReadOnly. The refusal of Prior below comes from UniDirectional, which can
    // only move forward.
    EXPECT_THROW(query.Edit(), EDatabaseError);
    query.Next();
    EXPECT_THROW(query.Prior(), EDatabaseError);
    EXPECT_THROW(query.SetUniDirectional(false), EDatabaseError) << "switchable only while closed";
    query.Close();
    query.SetUniDirectional(false);
    query.SetReadOnly(false);
    query.Open();
    // Last stands on key 3 and Prior steps back to key 2, which needs the rows to be kept in
    // memory.
    query.Last();
    query.Prior();
    EXPECT_EQ(query.FieldByName("LFDNR")->AsInteger(), 2);
    EXPECT_EQ(query.RecordCount(), 3);
}

TEST_F(Uni, EditsAreCachedAndAppliedByTheUpdateHandler) {
    script->On("from KONTAKTE", Rows(3), -1);
    query.Open();
    query.Edit();
    query.FieldByName("DAUER")->SetAsFloat(2.25);
    EXPECT_THROW(query.Post(), EDatabaseError) << "without cached updates nothing is written";
    // The failed Post leaves the record in edit state, so the edit is cancelled before cached
    // updates are switched on.
    query.Cancel();
    query.SetCachedUpdates(true);
    query.Edit();
    query.FieldByName("DAUER")->SetAsFloat(2.25);
    query.Post();
    query.Append();
    query.FieldByName("LFDNR")->SetAsInteger(9);
    query.Post();
    // First and Next lead to the row with key 2. The cache now holds a change of row 1, a new row
    // 9 and the deletion of row 2.
    query.First();
    query.Next();
    query.Delete();
    EXPECT_TRUE(query.UpdatesPending());
    std::vector<TUpdateKind> kinds;
    query.OnUpdateRecord = [&](TDataSet* ds, TUpdateKind kind, db::TUpdateAction& action) {
        EXPECT_EQ(ds, &query);
        kinds.push_back(kind);
        action = db::uaApplied;
    };
    query.ApplyUpdates();
    // The order is that in which the changes were made. Row order would have put the deletion of
    // row 2 before the appended row.
    EXPECT_EQ(kinds, (std::vector<TUpdateKind>{ukModify, ukInsert, ukDelete}));
    EXPECT_FALSE(query.UpdatesPending());
    EXPECT_EQ(Count(FakeOp::Execute), 1u) << "the handler writes; the query runs no SQL of its own";
    EXPECT_EQ(query.FieldByName("DAUER")->OldValue(), query.FieldByName("DAUER")->AsVariant());
}

TEST_F(Uni, ChangesNoHandlerAppliesStay) {
    script->On("from KONTAKTE", Rows(2), -1);
    query.SetCachedUpdates(true);
    query.Open();
    query.Edit();
    query.FieldByName("LFDNR")->SetAsInteger(5);
    query.Post();
    // Without a handler there is nobody to write the change. ApplyUpdates reports that and keeps
    // the change in the cache.
    EXPECT_THROW(query.ApplyUpdates(), EDatabaseError);
    EXPECT_TRUE(query.UpdatesPending());
    query.OnUpdateRecord = [](TDataSet*, TUpdateKind, db::TUpdateAction& action) { action = db::uaSkip; };
    query.ApplyUpdates();
    EXPECT_TRUE(query.UpdatesPending()) << "a skipped change stays";
    query.OnUpdateRecord = [](TDataSet*, TUpdateKind, db::TUpdateAction& action) { action = db::uaAbort; };
    // Aborting raises EAbort and also keeps the change, as the retries below still find it.
    EXPECT_THROW(query.ApplyUpdates(), EAbort);
    int tries = 0;
    query.OnUpdateRecord = [&](TDataSet*, TUpdateKind, db::TUpdateAction& action) {
        // A retry hands the same change to the handler again: calls 1 and 2 ask for a retry and
        // call 3 applies it, so tries ends at 3.
        action = ++tries < 3 ? db::uaRetry : db::uaApplied;
    };
    query.ApplyUpdates();
    EXPECT_EQ(tries, 3);
    EXPECT_FALSE(query.UpdatesPending());
    // Committing with nothing left in the cache must pass without an error.
    query.CommitUpdates();
}

TEST_F(Uni, ExecuteRunsCommandsOrOpensAResult) {
    FakeResult r;
    // This result has no columns, which marks the statement as a command: Execute reports the row
    // count and leaves the query closed.
    r.RowsAffected = 2;
    script->On("update", r);
    query.SQL()->SetText("update KONTAKTE set X=1");
    query.Execute();
    EXPECT_EQ(query.RowsAffected(), 2);
    EXPECT_FALSE(query.Active());
    script->On("select", Rows(1));
    query.SQL()->SetText("select * from KONTAKTE");
    query.Execute();
    EXPECT_TRUE(query.Active());
    EXPECT_EQ(Count(FakeOp::Execute), 2u) << "the result of Execute is the one opened";
}

TEST_F(Uni, TheCommandStatement) {
    db::TUniSQL sql(nullptr);
    sql.SetConnection(&conn);
    sql.SQL()->SetText("insert into T (A) values (:A)");
    sql.Params()->ParamByName("A")->SetAsString("x");
    FakeResult r;
    r.RowsAffected = 1;
    script->On("insert", r, -1);
    sql.Execute();
    EXPECT_EQ(sql.RowsAffected(), 1);
    EXPECT_FALSE(sql.Prepared()) << "prepared for the run only";
    sql.Execute();
    // Each run outside an explicit Prepare prepares anew, giving 2. The Prepare below adds one for
    // both of its runs, giving 3.
    EXPECT_EQ(Count(FakeOp::Prepare), 2u);
    sql.Prepare();
    sql.Execute();
    sql.Execute();
    EXPECT_EQ(Count(FakeOp::Prepare), 3u);
    // Set on the live driver connection, so it has to happen before the Disconnect below. The
    // statement passes the connection's value on.
    last->SetLastInsertId(77);
    EXPECT_EQ(sql.LastInsertId(), 77);
    conn.Disconnect();
    EXPECT_FALSE(sql.Prepared());
}

TEST_F(Uni, ParametersOfTheFamilyKeepTheirTypeForTexts) {
    TParam* p = query.Params()->ParamByName("MIN");
    EXPECT_NE(dynamic_cast<db::TUniParam*>(p), nullptr);
    p->SetDataType(ftBlob);
    // The length is given because the data is bytes, not text. The parameter keeps the type ftBlob
    // and stores them as Bytes.
    p->SetAsString(std::string("\x01\x02", 2));
    EXPECT_EQ(p->DataType(), ftBlob);
    EXPECT_EQ(p->Data(), db::Value(db::Bytes{std::string("\x01\x02", 2)}));
    p->SetDataType(ftFMTBcd);
    // A text given to a decimal parameter is parsed into a Decimal, and the trailing zeros make no
    // difference to the comparison.
    p->SetAsString("1.250000");
    EXPECT_EQ(p->Data(), db::Value(db::Decimal::Parse("1.25")));
    TParams plain;
    TParam* q = plain.CreateParam(ftFMTBcd, "Q", ptInput);
    q->SetAsString("1.250000");
    EXPECT_EQ(q->DataType(), ftString) << "a plain parameter becomes a text";
}

TEST_F(Uni, StoredProceduresReturnTheirOutputs) {
    conn.SetProviderName("MySQL");
    db::TUniStoredProc proc(nullptr);
    proc.SetConnection(&conn);
    proc.SetStoredProcName("P_ZAEHLE");
    proc.Params()->CreateParam(ftInteger, "A", ptInput)->SetAsInteger(1);
    // An output is left out of the call text, CALL P_ZAEHLE(:A), and filled from the returned row
    // instead: the 64-bit 12 is read back as an integer.
    TParam* out = proc.Params()->CreateParam(ftInteger, "ANZAHL", ptOutput);
    FakeResult r;
    r.Columns = {Col("anzahl", db::ColumnType::BigInt)};
    r.Rows = {{db::Value(int64_t(12))}};
    script->On("P_ZAEHLE", r);
    proc.ExecProc();
    EXPECT_EQ(script->CallsOf(FakeOp::Prepare).back().Sql, "CALL P_ZAEHLE(:A)");
    EXPECT_EQ(out->AsInteger(), 12);
    EXPECT_FALSE(proc.Active());
}

TEST_F(Uni, ComponentsForgetAConnectionThatGoes) {
    // Allocated on the heap so that it can be destroyed while the query, the statement and the
    // transaction still refer to it.
    auto* c = new db::TUniConnection(nullptr);
    c->SetProviderName("InterBase");
    db::TUniQuery q(nullptr);
    db::TUniSQL s(nullptr);
    db::TUniTransaction t(nullptr);
    q.SetConnection(c);
    s.SetConnection(c);
    t.SetDefaultConnection(c);
    script->On("select", Rows(1));
    q.SQL()->SetText("select 1 from X");
    q.Open();
    t.StartTransaction();
    // Destroying the connection must end the transaction, close the query and clear the three
    // references. Otherwise the destructors of q, s and t would work on a freed object.
    delete c;
    EXPECT_FALSE(q.Active());
    EXPECT_EQ(q.Connection(), nullptr);
    EXPECT_EQ(s.Connection(), nullptr);
    EXPECT_EQ(t.DefaultConnection(), nullptr);
    EXPECT_FALSE(t.Active());
    // No close action was set on t, so a commit is the default.
    EXPECT_EQ(Count(FakeOp::Commit), 1u) << "the running transaction ended by its close action";
}
