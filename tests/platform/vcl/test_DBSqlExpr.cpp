// The dbExpress family on the scripted driver: the parameter list, transactions, the SQL
// data sets and their statements.
#include "platform/db/Fake.h"
#include "platform/db/SqlExpr.h"
#include "platform/vcl/Provider.h"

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

class SqlExpr : public ::testing::Test {
protected:
    // Nothing connects here. The connection only gets its settings, so a test can still change
    // them before its first open.
    void SetUp() override {
        // Every connection that conn opens comes from this factory and shares one script, so calls
        // stay countable across reconnects. The dialect asked for is recorded as well.
        db::SetConnectionFactory([this](db::Dialect d) {
            dialects.push_back(d);
            auto c = std::make_unique<db::FakeConnection>(script);
            // Ownership passes to the caller with the return, so last is a plain pointer for
            // looking at the connection and holds good only while conn keeps it.
            last = c.get();
            return c;
        });
        conn.SetDriverName("DevartInterBase");
        conn.Params()->SetValues("Database", "srv:/daten/suite.fdb");
        conn.Params()->SetValues("User_Name", "SYSDBA");
        conn.Params()->SetValues("Password", "geheim");
        conn.Params()->SetValues("DevartInterBase TransIsolation", "ReadCommited");
        query.SetSQLConnection(&conn);
    }
    // The factory is global and its lambda captures this fixture, so it has to be removed before
    // the fixture goes away.
    void TearDown() override { db::SetConnectionFactory(nullptr); }

    // A result of LFDNR, NAME, BETRAG (decimal 15,2) and GEAENDERTAM.
    static FakeResult Rows(int n) {
        // Row i is built from its number so that expectations can be worked out: row 3 is 3, "N3",
        // 3.25 and 300 microseconds. LFDNR is the only column that does not allow null.
        FakeResult r;
        r.Columns = {Col("LFDNR", db::ColumnType::Integer, 4, 0, 0, false), Col("NAME", db::ColumnType::VarChar, 40),
                     Col("BETRAG", db::ColumnType::Decimal, 8, 15, 2), Col("GEAENDERTAM", db::ColumnType::TimeStamp)};
        for (int i = 1; i <= n; ++i)
            r.Rows.push_back({db::Value(i), db::Value("N" + std::to_string(i)),
                              db::Value(db::Decimal::Parse(std::to_string(i) + ".25")),
                              db::Value(db::TimeStamp{2024, 3, 12, 10, 0, 0, uint32_t(100 * i)})});
        return r;
    }
    size_t Count(FakeOp op) const { return script->CallsOf(op).size(); }

    std::shared_ptr<db::FakeScript> script = std::make_shared<db::FakeScript>();
    std::vector<db::Dialect> dialects;
    db::FakeConnection* last = nullptr;
    db::TSQLConnection conn{nullptr};
    // Declared after conn, so it is destroyed before the connection it points to.
    db::TSQLDataSet query{nullptr};
};

} // namespace

// The entries are plain name and value texts until Open turns them into the driver's connection
// parameters. The library names and LocaleCode may be set as well and do not hinder the connect.
TEST_F(SqlExpr, TheParameterListIsInterpretedAtConnect) {
    conn.Params()->SetValues("RoleName", "Administrator");
    conn.Params()->SetValues("ServerCharSet", "WIN1252");
    conn.Params()->SetValues("LocaleCode", "0000");
    conn.SetLibraryName("dbxint30.dll");
    conn.SetVendorLib("gds32.DLL");
    conn.Open();
    ASSERT_TRUE(conn.Connected());
    EXPECT_EQ(dialects, (std::vector<db::Dialect>{db::Dialect::Firebird}));
    EXPECT_EQ(last->Params().Database, "srv:/daten/suite.fdb");
    EXPECT_EQ(last->Params().User, "SYSDBA");
    EXPECT_EQ(last->Params().Password, "geheim");
    EXPECT_EQ(last->Params().Role, "Administrator");
    EXPECT_EQ(last->Params().Charset, "WIN1252");
    EXPECT_EQ(conn.LibraryName(), "dbxint30.dll");
    conn.Close();
    EXPECT_FALSE(conn.Connected());
}

// The driver name alone decides the dialect, without regard to case and without a connection. A
// name that is not known can be set, and raises only at Open.
TEST_F(SqlExpr, DriverNamesChooseTheBackEnd) {
    struct Case {
        const char* Driver;
        db::Dialect Dialect;
    } cases[] = {{"InterBase", db::Dialect::Firebird},
                 {"devartinterbase", db::Dialect::Firebird},
                 {"DevartMySQL", db::Dialect::MariaDB},
                 {"MySQL", db::Dialect::MariaDB},
                 {"DevartPostgreSQL", db::Dialect::PostgreSQL}};
    for (const Case& c : cases) {
        conn.SetDriverName(c.Driver);
        EXPECT_EQ(conn.GetDialect(), c.Dialect) << c.Driver;
    }
    conn.SetDriverName("Oracle");
    EXPECT_THROW(conn.Open(), EDatabaseError);
    conn.SetDriverName("DevartMySQL");
    // The host entry is handed on as it stands, here a socket path, while the port changes from
    // text to a number.
    conn.Params()->SetValues("HostName", "/run/mysqld.sock");
    conn.Params()->SetValues("Database", "suite");
    conn.Params()->SetValues("Port", "3307");
    conn.Open();
    EXPECT_EQ(last->Params().Host, "/run/mysqld.sock");
    EXPECT_EQ(last->Params().Database, "suite");
    EXPECT_EQ(last->Params().Port, 3307);
}

// A setting that cannot be fulfilled makes Open raise, so that a program does not run with another
// isolation or commit behaviour than it asked for.
TEST_F(SqlExpr, SettingsTheDriversCannotHonourAreRefused) {
    struct Case {
        const char* Name;
        const char* Value;
    } cases[] = {{"SQLDialect", "1"},
                 {"DevartInterBase TransIsolation", "RepeatableRead"},
                 {"Interbase TransIsolation", "DirtyRead"},
                 {"CommitRetain", "True"}};
    for (const Case& c : cases) {
        std::string saved = conn.Params()->Values(c.Name);
        conn.Params()->SetValues(c.Name, c.Value);
        EXPECT_THROW(conn.Open(), EDatabaseError) << c.Name;
        EXPECT_FALSE(conn.Connected());
        // Each setting is put back before the next is tried, otherwise the first refused one would
        // make every later open fail too.
        conn.Params()->SetValues(c.Name, saved);
    }
    // The same names are accepted with values the drivers do support, so it is the value that is
    // refused and not the entry.
    conn.Params()->SetValues("SQLDialect", "3");
    conn.Params()->SetValues("CommitRetain", "False");
    conn.Open();
    EXPECT_TRUE(conn.Connected());
}

TEST_F(SqlExpr, TransactionsBeginAndEndByTheirObject) {
    // The connection was never opened here. BeginTransaction does that itself, which is also what
    // gives last its value.
    db::TDBXTransaction* tx = conn.BeginTransaction();
    ASSERT_NE(tx, nullptr);
    EXPECT_TRUE(conn.InTransaction());
    EXPECT_EQ(last->LastTxOptions().Wait, db::LockWait::NoWait) << "a lock fails at once unless WaitOnLocks";
    // The pointer is passed by reference and set to null once the transaction has ended, so a
    // caller can tell from it whether there is still something to roll back.
    conn.CommitFreeAndNil(tx);
    EXPECT_EQ(tx, nullptr);
    EXPECT_FALSE(conn.InTransaction());
    tx = conn.BeginTransaction();
    conn.RollbackFreeAndNil(tx);
    EXPECT_EQ(Count(FakeOp::Commit), 1u);
    EXPECT_EQ(Count(FakeOp::Rollback), 1u);
    EXPECT_THROW(conn.BeginTransaction(db::TDBXIsolations::RepeatableRead), EDatabaseError);
    // A commit that fails leaves the transaction to be rolled back.
    tx = conn.BeginTransaction();
    // The script makes the commit fail with an update conflict. The transaction object has to
    // survive that, because the caller still needs it for the rollback.
    script->Fail(FakeOp::Commit, db::EDbError("Konflikt", db::ErrorKind::UpdateConflict));
    EXPECT_THROW(conn.CommitFreeAndNil(tx), db::EDbError);
    EXPECT_NE(tx, nullptr);
    conn.RollbackFreeAndNil(tx);
    EXPECT_EQ(tx, nullptr);
    // Settings are read at connect, so WaitOnLocks works only after the connection has been
    // closed. The BeginTransaction below opens it again.
    conn.Close();
    conn.Params()->SetValues("WaitOnLocks", "True");
    tx = conn.BeginTransaction();
    EXPECT_EQ(last->LastTxOptions().Wait, db::LockWait::Infinite);
}

// A direct statement goes to the driver without a data set or parameters, and opens the connection
// when needed. The number returned is the driver's count of affected rows.
TEST_F(SqlExpr, ExecuteDirectConnectsAndReturnsRowsAffected) {
    FakeResult r;
    r.RowsAffected = 3;
    script->On("delete from X", r);
    EXPECT_EQ(conn.ExecuteDirect("delete from X"), 3);
    EXPECT_EQ(script->CallsOf(FakeOp::ExecuteDirect).at(0).Sql, "delete from X");
}

// Field classes and sizes come from the result's column descriptions: BETRAG takes its two places
// from the scale, NAME its 40 from the length, and LFDNR is required because it does not allow
// null.
TEST_F(SqlExpr, ADataSetReadsItsResultWithExactValuesForwardOnly) {
    // The script picks its answer by a piece of the statement text, so this fragment has to occur
    // in the command set below.
    script->On("from ADRESSEN", Rows(3));
    query.SetCommandText("select * from ADRESSEN where LFDNR>:MIN");
    query.Params()->ParamByName("MIN")->SetAsInteger(0);
    query.Open();
    EXPECT_TRUE(query.IsUniDirectional());
    EXPECT_FALSE(query.CanModify());
    EXPECT_EQ(query.FieldByName("GEAENDERTAM")->ClassName(), "TSQLTimeStampField");
    EXPECT_EQ(query.FieldByName("BETRAG")->ClassName(), "TFMTBCDField");
    EXPECT_EQ(query.FieldByName("BETRAG")->Size(), 2);
    EXPECT_EQ(query.FieldByName("NAME")->Size(), 40);
    EXPECT_TRUE(query.FieldByName("LFDNR")->Required());
    std::vector<std::string> seen;
    for (; !query.Eof(); query.Next())
        seen.push_back(query.FieldByName("NAME")->AsString() + "/" + query.FieldByName("BETRAG")->AsBCD().ToString() +
                       "/" + std::to_string(query.FieldByName("GEAENDERTAM")->AsSQLTimeStamp().Fractions));
    EXPECT_EQ(seen, (std::vector<std::string>{"N1/1.25/100", "N2/2.25/200", "N3/3.25/300"}));
    // The result can only be read forward, so going back to the first record raises and does not
    // run the statement again. The single execute counted below confirms that.
    EXPECT_THROW(query.First(), EDatabaseError);
    auto executes = script->CallsOf(FakeOp::Execute);
    ASSERT_EQ(executes.size(), 1u);
    EXPECT_EQ(executes[0].Params.at("MIN"), db::Value(0));
}

// Field names have to be unique without regard to case, so a repeated one gets the first free
// number. The second column becomes lfdnr_1, the third finds that taken and becomes LFDNR_2, and
// the fourth, really called LFDNR_1, clashes with the second and becomes LFDNR_1_1.
TEST_F(SqlExpr, RepeatedColumnNamesAreNumbered) {
    FakeResult r;
    r.Columns = {Col("LFDNR", db::ColumnType::Integer), Col("lfdnr", db::ColumnType::Integer),
                 Col("LFDNR", db::ColumnType::Integer), Col("LFDNR_1", db::ColumnType::Integer)};
    r.Rows = {{db::Value(1), db::Value(2), db::Value(3), db::Value(4)}};
    script->On("select", r);
    query.SetCommandText("select K.LFDNR, V.LFDNR, X.LFDNR, LFDNR_1 from K, V, X");
    query.Open();
    std::vector<std::string> names;
    for (int i = 0; i < query.FieldCount(); ++i)
        names.push_back(query.Fields()->Fields(i)->FieldName() + "=" + query.Fields()->Fields(i)->AsString());
    EXPECT_EQ(names, (std::vector<std::string>{"LFDNR=1", "lfdnr_1=2", "LFDNR_2=3", "LFDNR_1_1=4"}));
}

// Setting the text rebuilds the parameter list from it, leaving out the quoted ':X'. ExecSQL
// refuses to run while a parameter is unbound and names it in the message, so a forgotten value
// does not reach the server as null.
TEST_F(SqlExpr, ParametersComeFromTheTextAndMustHaveValues) {
    query.SetCommandText("update T set A=:A where K=:Old_K and B=':X'");
    ASSERT_EQ(query.Params()->Count(), 2);
    query.Params()->ParamByName("A")->SetAsString("neu");
    try {
        query.ExecSQL();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Kein Wert f\xFCr Parameter 'Old_K'");
    }
    query.Params()->ParamByName("Old_K")->Clear();
    // Clear leaves the bound flag as it was, here false. Setting it states that null is meant, and
    // the statement may then run.
    query.Params()->ParamByName("Old_K")->SetBound(true);
    FakeResult r;
    r.RowsAffected = 1;
    script->On("update T", r);
    EXPECT_EQ(query.ExecSQL(), 1);
    EXPECT_EQ(query.RowsAffected(), 1);
    auto call = script->CallsOf(FakeOp::Execute).back();
    EXPECT_EQ(call.Params.at("A"), db::Value("neu"));
    EXPECT_TRUE(call.Params.at("Old_K").IsNull());
    // A new text keeps the values of the names that stay.
    query.SetCommandText("update T set A=:A, C=:C");
    EXPECT_EQ(query.Params()->ParamByName("A")->AsString(), "neu");
    EXPECT_FALSE(query.Params()->ParamByName("C")->Bound());
    query.SetParamCheck(false);
    query.SetCommandText("update T set D=':x'");
    // The two are still A and C from the text before.
    EXPECT_EQ(query.Params()->Count(), 2) << "without ParamCheck the list stays as it was";
}

// Without Prepared each open prepares the statement again, so two opens give two prepares.
// SetPrepared adds the third at once, and the two opens after it reuse that one.
TEST_F(SqlExpr, APreparedStatementIsPreparedOnceAnUnpreparedOneEachRun) {
    // One scripted answer has to serve all four opens of this test, hence the -1.
    script->On("select", Rows(1), -1);
    query.SetCommandText("select * from T");
    query.Open();
    query.Close();
    query.Open();
    query.Close();
    EXPECT_EQ(Count(FakeOp::Prepare), 2u);
    EXPECT_FALSE(query.Prepared());
    query.SetPrepared(true);
    EXPECT_TRUE(query.Prepared());
    EXPECT_EQ(Count(FakeOp::Prepare), 3u) << "dbExpress prepares at once";
    query.Open();
    query.Close();
    query.Open();
    EXPECT_EQ(Count(FakeOp::Prepare), 3u);
    query.Close();
    query.SetCommandText("select * from U");
    EXPECT_FALSE(query.Prepared()) << "a new text unprepares";
    query.SetPrepared(true);
    // The statement belongs to the connection, so the flag has to fall with it. Otherwise the next
    // open would use a statement that no longer exists.
    conn.Close();
    EXPECT_FALSE(query.Prepared()) << "closing the connection frees its statements";
}

// A data set reads its rows through the connection, so it cannot stay open without it. Closing the
// connection takes the open data sets along.
TEST_F(SqlExpr, ClosingTheConnectionClosesItsDataSets) {
    script->On("select", Rows(2));
    query.SetCommandText("select * from T");
    query.Open();
    conn.Close();
    EXPECT_FALSE(query.Active());
}

// Open needs columns to build its fields from, so a statement that returns none raises and leaves
// the data set closed. A data set without a connection fails as well.
TEST_F(SqlExpr, AnOpenWithoutResultSetFails) {
    query.SetCommandText("delete from T");
    EXPECT_THROW(query.Open(), EDatabaseError);
    EXPECT_FALSE(query.Active());
    db::TSQLDataSet lone(nullptr);
    lone.SetCommandText("select 1 from X");
    EXPECT_THROW(lone.Open(), EDatabaseError);
}

// An error from the driver arrives as the same EDbError, not wrapped in an EDatabaseError. Callers
// can therefore react to its kind, such as a lock conflict, and still read the server's own code
// and text.
TEST_F(SqlExpr, DriverErrorsPassUnchanged) {
    FakeResult r;
    r.Error = db::EDbError("lock conflict on no wait transaction", db::ErrorKind::LockConflict, 335544345);
    script->On("update", r);
    query.SetCommandText("update T set A=1");
    try {
        query.ExecSQL();
        FAIL();
    } catch (const db::EDbError& e) {
        EXPECT_EQ(e.Kind(), db::ErrorKind::LockConflict);
        EXPECT_EQ(e.NativeCode(), 335544345);
        EXPECT_EQ(e.Message(), "lock conflict on no wait transaction");
    }
}

// The call is built from the procedure's name and its input parameters in the form the dialect
// knows. Output parameters are not part of the argument list: NEWID gets its value from the result
// column of the same name.
TEST_F(SqlExpr, StoredProceduresAreCalledInTheDialectsForm) {
    struct Case {
        const char* Driver;
        const char* Call;
    } cases[] = {{"DevartInterBase", "EXECUTE PROCEDURE P_NEU (:A, :B)"},
                 {"DevartPostgreSQL", "SELECT * FROM P_NEU(:A, :B)"},
                 {"DevartMySQL", "CALL P_NEU(:A, :B)"}};
    for (const Case& c : cases) {
        // The driver name counts at the next connect, so the connection of the previous case is
        // closed before another is chosen.
        conn.Close();
        conn.SetDriverName(c.Driver);
        db::TSQLStoredProc proc(nullptr);
        proc.SetSQLConnection(&conn);
        proc.SetStoredProcName("P_NEU");
        proc.Params()->CreateParam(ftInteger, "A", ptInput)->SetAsInteger(1);
        proc.Params()->CreateParam(ftString, "B", ptInput)->SetAsString("x");
        TParam* out = proc.Params()->CreateParam(ftInteger, "NEWID", ptOutput);
        FakeResult r;
        r.Columns = {Col("NEWID", db::ColumnType::Integer)};
        r.Rows = {{db::Value(42)}};
        script->On("P_NEU", r);
        proc.ExecProc();
        EXPECT_EQ(script->CallsOf(FakeOp::Prepare).back().Sql, c.Call);
        EXPECT_EQ(out->AsInteger(), 42);
    }
}

// The client data set has no statement of its own. It asks the provider, which opens the query,
// passes its rows on in packets and leaves it closed in the end, while the client keeps an
// editable copy.
TEST_F(SqlExpr, AClientDataSetReadsThroughAProviderWithTheSourcesParameters) {
    script->On("from ADRESSEN", Rows(5));
    query.SetCommandText("select * from ADRESSEN where LFDNR=:LFDNR");
    query.SetGetMetadata(false);
    TDataSetProvider provider(nullptr);
    provider.SetDataSet(&query);
    TClientDataSet client(nullptr);
    client.SetProvider(&provider);
    // Open brings only two of the five rows. Moving to the last record has to fetch the remaining
    // packets, which takes RecordCount from 2 to 5.
    client.SetPacketRecords(2);
    // The parameters are taken over from the query first, so LFDNR exists on the client before it
    // is given a value. Open then sends the 7 back to the query, where it arrives in the execute
    // call.
    client.FetchParams();
    client.Params()->ParamByName("LFDNR")->SetAsInteger(7);
    client.Open();
    EXPECT_EQ(script->CallsOf(FakeOp::Execute).at(0).Params.at("LFDNR"), db::Value(7));
    EXPECT_EQ(client.RecordCount(), 2);
    client.Last();
    EXPECT_EQ(client.RecordCount(), 5);
    // The fifth row carries 5 times 100 microseconds, so the exact time stamp has come through the
    // provider unrounded.
    EXPECT_EQ(client.FieldByName("GEAENDERTAM")->AsSQLTimeStamp().Fractions, 500u);
    EXPECT_TRUE(client.CanModify()) << "the copy is editable although the source is not";
    EXPECT_FALSE(query.Active());
}
