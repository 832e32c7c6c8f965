// Both access families run the same provider-facing checks on every server: values through
// parameters and fields, rows matched, transactions and readers across a commit, a real lock
// conflict, column names and key violations.
#include "tests/fixtures/db/DbServers.h"
#include "platform/db/Params.h"
#include "platform/db/SqlExpr.h"
#include "platform/db/Uni.h"
#include "platform/vcl/Provider.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vcl;
using dbtest::Server;

namespace {

// DbExpress goes through TSQLConnection and its data sets, UniDAC through TUniConnection with
// queries; the tests see neither, only TFamilyConnection.
enum class Family { DbExpress, UniDAC };

using Bind = std::pair<std::string, std::function<void(TParam&)>>;
using Binds = std::vector<Bind>;
using FieldMaker = std::function<void(TDataSet&)>;

// What the framework's providers do with a family: statements, readers and transactions.
class TFamilyConnection {
public:
    virtual ~TFamilyConnection() = default;
    // Returns the number of affected rows, on which the tests rely: 1 for a row matched, 0 for
    // none.
    virtual int64_t Exec(const std::string& sql, const Binds& binds) = 0;
    // A reader: forward-only, or editable (a client data set over a provider, a buffered
    // query with cached updates).
    virtual TDataSet& Open(const std::string& sql, const Binds& binds, bool editable,
                           const FieldMaker& fields = {}) = 0;
    // A statement prepared once and run again as it stands.
    virtual int64_t RunPrepared(const std::string& sql, const Binds& binds) = 0;
    virtual void Begin() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
};

// Binds go by name, so their order need not follow the SQL text. The callers set the text first,
// because the parameters looked up here come from it.
void Apply(TParams& params, const Binds& binds) {
    for (const auto& [name, set] : binds)
        set(*params.ParamByName(name));
}

class TDbxConnection : public TFamilyConnection {
public:
    // Whatever is neither PostgreSQL nor MariaDB falls to the last branch, so a Firebird server
    // takes the InterBase driver. A new kind of server would silently land there too.
    TDbxConnection(Server server, const db::ConnectParams& p) {
        const char* driver = server == Server::PostgreSQL ? "DevartPostgreSQL"
                             : server == Server::MariaDB  ? "DevartMySQL"
                                                          : "DevartInterBase";
        FConn.SetDriverName(driver);
        FConn.SetLibraryName("dbexpida40.dll");
        FConn.SetVendorLib("gds32.DLL");
        TStrings* params = FConn.Params();
        params->SetValues("Database", p.Database);
        params->SetValues("HostName", p.Host);
        // A port of 0 means none was given; the parameter is then left unset instead of being
        // written as "0".
        if (p.Port > 0)
            params->SetValues("Port", IntToStr(p.Port));
        params->SetValues("User_Name", p.User);
        params->SetValues("Password", p.Password);
        params->SetValues("SQLDialect", "3");
        params->SetValues("DevartInterBase TransIsolation", "ReadCommited");
        FConn.Open();
    }
    // Readers and the prepared statement hold a pointer to FConn, so they are let go while the
    // connection is still there.
    ~TDbxConnection() override {
        FReaders.clear();
        FPrepared.reset();
    }
    int64_t Exec(const std::string& sql, const Binds& binds) override {
        db::TSQLDataSet ds(nullptr);
        ds.SetSQLConnection(&FConn);
        ds.SetCommandText(sql);
        Apply(*ds.Params(), binds);
        return ds.ExecSQL();
    }
    // A forward-only reader is the bare source. An editable one is a chain: the client asks the
    // provider, which reads the source, and the client is what the caller gets. The binds go to
    // the source in both cases.
    TDataSet& Open(const std::string& sql, const Binds& binds, bool editable, const FieldMaker& fields) override {
        auto reader = std::make_unique<TReader>();
        reader->Source.SetSQLConnection(&FConn);
        reader->Source.SetGetMetadata(false);
        reader->Source.SetCommandText(sql);
        Apply(*reader->Source.Params(), binds);
        TDataSet* ds = &reader->Source;
        if (editable) {
            reader->Provider.SetDataSet(&reader->Source);
            reader->Provider.SetOptions(poRetainServerOrder);
            reader->Client.SetProvider(&reader->Provider);
            // With packets of five, the 30 rows of the commit test cannot arrive in one piece: the
            // client has to go back to the provider while the caller walks on with Next.
            reader->Client.SetPacketRecords(5);
            // Takes over the parameters from the provider's data set, so it has to follow both
            // Apply on the source and SetProvider.
            reader->Client.FetchParams();
            ds = &reader->Client;
        }
        // Persistent fields have to be there before Open, since a data set opened without fields
        // creates its own.
        if (fields)
            fields(*ds);
        ds->Open();
        // The reader stays in FReaders so that the returned reference lives as long as this
        // connection. Moving the unique_ptr does not move the TReader, so ds remains valid.
        FReaders.push_back(std::move(reader));
        return *ds;
    }
    int64_t RunPrepared(const std::string& sql, const Binds& binds) override {
        // The statement is kept as long as the text is the same and only the values change.
        // Another text replaces it, so just one prepared statement exists at a time.
        if (!FPrepared || FPrepared->CommandText() != sql) {
            FPrepared = std::make_unique<db::TSQLDataSet>(nullptr);
            FPrepared->SetSQLConnection(&FConn);
            FPrepared->SetCommandText(sql);
            FPrepared->SetPrepared(true);
        }
        Apply(*FPrepared->Params(), binds);
        return FPrepared->ExecSQL();
    }
    // FTx holds the one open transaction; commit and rollback take it by reference and free it, so
    // a second Begin before either would overwrite the pointer.
    void Begin() override { FTx = FConn.BeginTransaction(); }
    void Commit() override { FConn.CommitFreeAndNil(FTx); }
    void Rollback() override { FConn.RollbackFreeAndNil(FTx); }

private:
    struct TReader {
        // The members are declared in order of dependence and are destroyed in reverse. Closing
        // the client here happens while provider and source still exist.
        ~TReader() { Client.Close(); }
        db::TSQLDataSet Source{nullptr};
        TDataSetProvider Provider{nullptr};
        TClientDataSet Client{nullptr};
    };
    db::TSQLConnection FConn{nullptr};
    db::TDBXTransaction* FTx = nullptr;
    std::vector<std::unique_ptr<TReader>> FReaders;
    std::unique_ptr<db::TSQLDataSet> FPrepared;
};

class TUniFamilyConnection : public TFamilyConnection {
public:
    // As in TDbxConnection, every server other than PostgreSQL and MariaDB is taken as InterBase.
    // Only the two named ones get host and port; the other branch has just the database name to go
    // by.
    TUniFamilyConnection(Server server, const db::ConnectParams& p) {
        const char* provider = server == Server::PostgreSQL ? "PostgreSQL"
                               : server == Server::MariaDB  ? "MySQL"
                                                            : "InterBase";
        FConn.SetProviderName(provider);
        if (server == Server::PostgreSQL || server == Server::MariaDB) {
            FConn.SetServer(p.Host);
            FConn.SetPort(p.Port);
        }
        FConn.SetDatabase(p.Database);
        FConn.SetUsername(p.User);
        FConn.SetPassword(p.Password);
        // The option's key carries the provider's name in front, for example
        // "PostgreSQL.UseUnicode". The tests compare Windows-1252 bytes, so texts must not arrive
        // as Unicode.
        FConn.SpecificOptions()->SetValues(std::string(provider) + ".UseUnicode", "False");
        // Needed for the numeric(18,6) column to come as a TFMTBCDField, which the round-trip test
        // checks by class name.
        FConn.Options().EnableFMTBCD = true;
        FConn.SetLoginPrompt(false);
        FTx.SetDefaultConnection(&FConn);
        FTx.SetDefaultCloseAction(db::taCommit);
        FConn.Connect();
    }
    ~TUniFamilyConnection() override {
        FReaders.clear();
        FPrepared.reset();
    }
    // The statement is tied to FTx, so between Begin and Commit it belongs to that transaction and
    // a Rollback undoes it, as the row with ID 100 shows.
    int64_t Exec(const std::string& sql, const Binds& binds) override {
        db::TUniSQL s(nullptr);
        s.SetConnection(&FConn);
        s.SetTransaction(&FTx);
        s.SQL()->SetText(sql);
        Apply(*s.Params(), binds);
        s.Execute();
        return s.RowsAffected();
    }
    // One query serves both kinds of reader: editable turns off the unidirectional and read-only
    // modes together. Text comes before binds, and fields are made after Prepare but before Open.
    TDataSet& Open(const std::string& sql, const Binds& binds, bool editable, const FieldMaker& fields) override {
        auto q = std::make_unique<db::TUniQuery>(nullptr);
        q->SetConnection(&FConn);
        q->SetTransaction(&FTx);
        q->SetUpdateTransaction(&FTx);
        q->Options().SetFieldsReadOnly = false;
        q->SetUniDirectional(!editable);
        q->SetReadOnly(!editable);
        if (editable) {
            q->SetCachedUpdates(true);
            // Each changed record is reported as already applied, so applying the cached updates
            // makes the query send no statement of its own.
            q->OnUpdateRecord = [](TDataSet*, TUpdateKind, db::TUpdateAction& action) { action = db::uaApplied; };
        }
        q->SQL()->SetText(sql);
        Apply(*q->Params(), binds);
        q->Prepare();
        if (fields)
            fields(*q);
        q->Open();
        FReaders.push_back(std::move(q));
        // q is empty after the move, so the reference has to be taken from the vector's last
        // element.
        return *FReaders.back();
    }
    int64_t RunPrepared(const std::string& sql, const Binds& binds) override {
        // The string list ends its line with a line break when read back, so "X" returns as
        // "X\r\n". Without the added break the comparison would never match, and each run would
        // prepare anew. This holds for SQL on a single line.
        if (!FPrepared || FPrepared->SQL()->Text() != sql + "\r\n") {
            FPrepared = std::make_unique<db::TUniSQL>(nullptr);
            FPrepared->SetConnection(&FConn);
            FPrepared->SQL()->SetText(sql);
            FPrepared->Prepare();
        }
        Apply(*FPrepared->Params(), binds);
        FPrepared->Execute();
        return FPrepared->RowsAffected();
    }
    void Begin() override { FTx.StartTransaction(); }
    void Commit() override { FTx.Commit(); }
    void Rollback() override { FTx.Rollback(); }

private:
    // FConn comes first and is therefore destroyed last, after the transaction, readers and
    // statement that point to it.
    db::TUniConnection FConn{nullptr};
    db::TUniTransaction FTx{nullptr};
    std::vector<std::unique_ptr<db::TUniQuery>> FReaders;
    std::unique_ptr<db::TUniSQL> FPrepared;
};

struct FamilyCase {
    Family Kind;
    Server On;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FamilyCase; otherwise a failing case is printed as raw bytes.
void PrintTo(const FamilyCase& c, std::ostream* os) {
    *os << (c.Kind == Family::DbExpress ? "dbExpress on " : "UniDAC on ") << dbtest::ServerName(c.On);
}

class Families : public ::testing::TestWithParam<FamilyCase> {
protected:
    Server S() const { return GetParam().On; }
    bool Dbx() const { return GetParam().Kind == Family::DbExpress; }
    // Turns a generic type name such as "memo" into the one the current server uses, which lets
    // one create statement serve all servers.
    std::string T(const std::string& generic) const { return dbtest::SqlType(dbtest::DialectOf(S()), generic); }
    // Each call makes a connection of its own, with its own transaction; the lock test depends on
    // getting two independent ones.
    std::unique_ptr<TFamilyConnection> Make(const db::ConnectParams& p) const {
        if (Dbx())
            return std::make_unique<TDbxConnection>(S(), p);
        return std::make_unique<TUniFamilyConnection>(S(), p);
    }
    // The key gets a fixed name built from the table's, so FAM_K has FAM_K_PK, which the key
    // violation test looks for.
    void MakeKeyTable(db::Connection& c, const std::string& name) const {
        dbtest::Recreate(c, name,
                         "create table " + name + " (ID integer not null, S varchar(40), constraint " + name +
                             "_PK primary key (ID))");
    }
    static Bind Int(const std::string& name, int v) {
        // The value is captured by copy because the setter runs later, inside Apply.
        return {name, [v](TParam& p) { p.SetAsInteger(v); }};
    }
    static Bind Text(const std::string& name, const std::string& v) {
        return {name, [v](TParam& p) { p.SetAsString(v); }};
    }
};

// Codes 1 to 255 without the five that Windows-1252 leaves undefined make 250 characters, which
// fit the varchar(300) column. Zero is left out here and is covered by the blob instead.
std::string EveryDefinedWindows1252Character() {
    std::string s;
    for (int c = 1; c < 256; ++c)
        if (c != 0x81 && c != 0x8D && c != 0x8F && c != 0x90 && c != 0x9D)
            s += char(c);
    return s;
}

TEST_P(Families, ValuesRoundTripThroughParametersAndFields) {
    KX_CONNECT_OR_SKIP(S(), params, raw);
    dbtest::Recreate(*raw, "FAM_V",
                     "create table FAM_V (ID integer not null primary key, S varchar(300), C char(5), N numeric(18,6), "
                     "T " +
                         T("timestamp") + ", M " + T("memo") + ", B " + T("blob") + ")");
    auto fam = Make(params);
    const std::string text = EveryDefinedWindows1252Character();
    std::string bytes;
    // The blob holds all 256 byte values, including zero, so a value cut at the first zero or
    // changed by a character conversion would show.
    for (int c = 0; c < 256; ++c)
        bytes += char(c);
    const TSQLTimeStamp stamp{2024, 3, 12, 15, 30, 45, 123400};
    // Twelve digits before the point and six after fill numeric(18,6) completely. Eighteen
    // significant digits are more than a double carries, so a detour through floating point would
    // fail the comparison.
    const TBcd amount = TBcd::Parse("123456789012.345678");
    EXPECT_EQ(fam->Exec("insert into FAM_V (ID, S, C, N, T, M, B) values (:ID, :S, :C, :N, :T, :M, :B)",
                        {Int("ID", 1),
                         Text("S", text),
                         Text("C", "AB"),
                         {"N", [&](TParam& p) { p.SetAsFMTBCD(amount); }},
                         {"T", [&](TParam& p) { p.SetAsSQLTimeStamp(stamp); }},
                         {"M", [&](TParam& p) { p.SetAsMemo(text); }},
                         {"B", [&](TParam& p) { p.SetAsBlob(bytes); }}}),
              1);
    // The same row is read through both kinds of reader, since the editable one passes the values
    // through further layers.
    for (bool editable : {false, true}) {
        TDataSet& ds = fam->Open("select ID, S, C, N, T, M, B from FAM_V where ID = :ID", {Int("ID", 1)}, editable);
        ASSERT_FALSE(ds.IsEmpty());
        EXPECT_EQ(ds.FieldByName("S")->AsString(), text);
        // The server fills char(5) with blanks; the field has to give the text without them.
        EXPECT_EQ(ds.FieldByName("C")->AsString(), "AB");
        EXPECT_EQ(ds.FieldByName("N")->AsBCD(), amount);
        EXPECT_EQ(ds.FieldByName("N")->ClassName(), "TFMTBCDField");
        EXPECT_EQ(ds.FieldByName("T")->AsSQLTimeStamp(), stamp);
        // The families differ here: dbExpress gives the time stamp its own field class, UniDAC a
        // date-time field, though both have to return the same stamp.
        EXPECT_EQ(ds.FieldByName("T")->ClassName(), Dbx() ? "TSQLTimeStampField" : "TDateTimeField");
        EXPECT_EQ(ds.FieldByName("M")->AsString(), text);
        EXPECT_EQ(ds.FieldByName("B")->AsBytes(), bytes);
    }
    // A time stamp that went through a date-time value comes back to the server's unit.
    TDateTime dt = SQLTimeStampToDateTime(stamp);
    // Equality on T is the real check: if the converted value missed the stored one by a fraction,
    // no row would match and the count would be 0.
    EXPECT_EQ(fam->Exec("update FAM_V set S = 'x' where ID = :ID and T = :T",
                        {Int("ID", 1), {"T", [&](TParam& p) { p.SetAsDateTime(dt); }}}),
              1);
}

TEST_P(Families, AnUpdateThatChangesNothingCountsTheRowMatched) {
    KX_CONNECT_OR_SKIP(S(), params, raw);
    MakeKeyTable(*raw, "FAM_M");
    auto fam = Make(params);
    fam->Exec("insert into FAM_M (ID, S) values (1, 'a')", {});
    // The row already holds 'a'. MySQL-type servers by default count changed rows, which would
    // give 0 here, the same as the missing row below; callers could then not tell an unchanged row
    // from one that is gone.
    EXPECT_EQ(fam->Exec("update FAM_M set S = :S where ID = :ID", {Text("S", "a"), Int("ID", 1)}), 1);
    EXPECT_EQ(fam->Exec("update FAM_M set S = :S where ID = :ID", {Text("S", "a"), Int("ID", 2)}), 0);
}

TEST_P(Families, TransactionsAndReadersThatOutliveACommit) {
    KX_CONNECT_OR_SKIP(S(), params, raw);
    MakeKeyTable(*raw, "FAM_T");
    auto fam = Make(params);
    fam->Begin();
    // The text is the same in all 30 runs, so one prepared statement is run again with new values.
    for (int i = 1; i <= 30; ++i)
        fam->RunPrepared("insert into FAM_T (ID, S) values (:ID, :S)", {Int("ID", i), Text("S", "s")});
    fam->Commit();
    fam->Begin();
    fam->Exec("insert into FAM_T (ID, S) values (100, 'weg')", {});
    fam->Rollback();
    for (bool editable : {false, true}) {
        fam->Begin();
        TDataSet& ds = fam->Open("select ID from FAM_T order by ID", {}, editable);
        // The commit comes between Open and the first Next, so the remaining rows must still be
        // readable although the transaction they were opened in has ended.
        fam->Commit();
        int n = 0;
        // n is both the counter and the expected ID: the first row must be 1 and the last 30. The
        // rolled-back row 100 would fail the comparison as the 31st row.
        for (; !ds.Eof(); ds.Next())
            EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), ++n);
        EXPECT_EQ(n, 30) << (editable ? "editable" : "forward-only") << " reader after the commit";
    }
}

TEST_P(Families, ALockedRowFailsAtOnceAndTheSameStatementSucceedsLater) {
    KX_CONNECT_OR_SKIP(S(), params, raw);
    MakeKeyTable(*raw, "FAM_L");
    auto first = Make(params);
    auto second = Make(params);
    first->Exec("insert into FAM_L (ID, S) values (1, 'a')", {});
    first->Exec("insert into FAM_L (ID, S) values (2, 'a')", {});
    first->Begin();
    // The update stays uncommitted, so first holds the lock on row 1 until its Commit below.
    EXPECT_EQ(first->Exec("update FAM_L set S = 'first' where ID = 1", {}), 1);
    second->Begin();
    const std::string update = "update FAM_L set S = :S where ID = :ID";
    try {
        second->RunPrepared(update, {Text("S", "second"), Int("ID", 1)});
        FAIL() << "the locked row was written";
    } catch (const db::EDbError& e) {
        // The kind matters, not just the failure: a lock conflict is what tells the caller that
        // the statement may be tried again.
        EXPECT_EQ(e.Kind(), db::ErrorKind::LockConflict) << e.Message();
    }
    // Row 2 is not locked, so this has to work although a statement in the same transaction has
    // just failed. PostgreSQL refuses everything after an error until a rollback, at least to a
    // savepoint, so the failed statement must be undone by itself.
    EXPECT_EQ(second->Exec("update FAM_L set S = 'second' where ID = 2", {}), 1) << "the transaction goes on";
    first->Commit();
    // With the lock gone, the same text runs through the statement that failed before, still in
    // the transaction begun before first committed. It must act on the newly committed row and not
    // report a conflict with it.
    EXPECT_EQ(second->RunPrepared(update, {Text("S", "second"), Int("ID", 1)}), 1);
    second->Commit();
    TDataSet& ds = first->Open("select S from FAM_L order by ID", {}, false);
    EXPECT_EQ(ds.FieldByName("S")->AsString(), "second");
    ds.Next();
    EXPECT_EQ(ds.FieldByName("S")->AsString(), "second");
}

// Unquoted names come back in upper case from Firebird and in lower case from PostgreSQL, so
// fields named in upper case only bind everywhere if case is ignored.
TEST_P(Families, ColumnsBindToPersistentFieldsWhateverTheirCase) {
    KX_CONNECT_OR_SKIP(S(), params, raw);
    dbtest::Recreate(*raw, "FAM_N", "create table FAM_N (LFDNR integer not null, NAME varchar(20))");
    auto fam = Make(params);
    fam->Exec("insert into FAM_N (LFDNR, NAME) values (7, 'Anna')", {});
    std::vector<TField*> made;
    auto fields = [&](TDataSet& ds) {
        // The select yields two columns called LFDNR; the second is expected under the name
        // LFDNR_1.
        for (const char* name : {"LFDNR", "LFDNR_1", "NAME"}) {
            TField* f = std::string(name) == "NAME" ? static_cast<TField*>(new TStringField(nullptr))
                                                    : static_cast<TField*>(new TIntegerField(nullptr));
            f->SetFieldName(name);
            f->SetDataSet(&ds);
            made.push_back(f);
        }
    };
    for (bool editable : {false, true}) {
        // Only the current reader's fields may be in the vector, because the checks below address
        // them by index 0 to 2.
        made.clear();
        TDataSet& ds = fam->Open("select a.LFDNR, b.LFDNR, a.NAME from FAM_N a, FAM_N b where a.LFDNR = b.LFDNR", {},
                                 editable, fields);
        // Exactly three fields also shows that none were created beside the persistent ones.
        ASSERT_EQ(ds.FieldCount(), 3);
        EXPECT_EQ(made[0]->AsInteger(), 7);
        EXPECT_EQ(made[1]->AsInteger(), 7);
        EXPECT_EQ(made[2]->AsString(), "Anna");
    }
}

TEST_P(Families, KeyViolationsCarryTheirKindAndConstraint) {
    KX_CONNECT_OR_SKIP(S(), params, raw);
    MakeKeyTable(*raw, "FAM_K");
    auto fam = Make(params);
    fam->Exec("insert into FAM_K (ID, S) values (1, 'a')", {});
    try {
        fam->Exec("insert into FAM_K (ID, S) values (:ID, 'b')", {Int("ID", 1)});
        FAIL();
    } catch (const db::EDbError& e) {
        EXPECT_EQ(e.Kind(), db::ErrorKind::PrimaryKeyViolation) << e.Message();
        // MariaDB reports a primary key under a fixed name of its own, so the name given in the
        // create statement cannot be expected there.
        if (S() != Server::MariaDB) {
            // FindParamName serves as a comparison without regard to case: it gives 0, the index
            // of the only entry, for FAM_K_PK as well as fam_k_pk, and -1 for another name.
            EXPECT_TRUE(db::FindParamName({"FAM_K_PK"}, e.ConstraintName()) == 0) << e.Message();
        }
    }
}

// Pairs each family with each server, so a server added to AllServers is covered for both without
// a change here.
std::vector<FamilyCase> AllCases() {
    std::vector<FamilyCase> cases;
    for (Family f : {Family::DbExpress, Family::UniDAC})
        for (Server s : dbtest::AllServers())
            cases.push_back({f, s});
    return cases;
}

// The family goes into the name because every server occurs twice and GoogleTest requires unique
// names; they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Servers, Families, ::testing::ValuesIn(AllCases()), [](const auto& info) {
    return std::string(info.param.Kind == Family::DbExpress ? "dbExpress_" : "UniDAC_") +
           dbtest::ServerName(info.param.On);
});

} // namespace
