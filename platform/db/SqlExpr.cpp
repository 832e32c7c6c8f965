/*
 * Connects component-style data sets to a native database driver chosen by name. The connection
 * object turns its name=value list into driver options, creates the driver on demand and owns both
 * it and the transaction objects it hands out. A data set registers with its connection, prepares
 * its text through a statement cursor, and copies the whole result into memory on opening before
 * passing it to the buffered base class. Closing the connection therefore first tells the
 * registered data sets to close and drop their statements, while the native connection still
 * exists. A statement outlives one run only if it was explicitly prepared.
 */
#include "platform/db/SqlExpr.h"

#include "platform/db/Params.h"
#include "platform/vcl/DBConsts.h"

#include <algorithm>
#include <cstdlib>

namespace db {

using namespace vcl;

namespace {

// Searches a one-element list, so index 0 means a match; the comparison follows the same rule as
// parameter names.
bool SameAscii(const std::string& a, const std::string& b) {
    return FindParamName({a}, b) == 0;
}

bool EndsWithAscii(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && SameAscii(text.substr(text.size() - tail.size()), tail);
}

// The leading space matters: "Firebird TransIsolation" matches, while a bare "TransIsolation" is
// too short and is ignored.
constexpr const char* TransIsolationSuffix = " TransIsolation";

} // namespace

// ---------------------------------------------------------------------------------------
// TSQLConnection.

TSQLConnection::TSQLConnection(TComponent* AOwner) : TComponent(AOwner), FParams(std::make_unique<TStringList>()) {}

TSQLConnection::~TSQLConnection() {
    SetConnected(false);
}

// Closes under the old name before storing the new one. The comparison is exact, so even a change
// of case closes the connection.
void TSQLConnection::SetDriverName(const std::string& Value) {
    if (Value != FDriverName)
        Close();
    FDriverName = Value;
}

Dialect TSQLConnection::GetDialect() const {
    static const std::pair<const char*, Dialect> drivers[] = {
        {"InterBase", Dialect::Firebird},    {"DevartInterBase", Dialect::Firebird},
        {"Firebird", Dialect::Firebird},     {"DevartFirebird", Dialect::Firebird},
        {"MySQL", Dialect::MariaDB},         {"DevartMySQL", Dialect::MariaDB},
        {"PostgreSQL", Dialect::PostgreSQL}, {"DevartPostgreSQL", Dialect::PostgreSQL},
    };
    for (const auto& [name, dialect] : drivers)
        if (SameAscii(FDriverName, name))
            return dialect;
    DatabaseError("Unbekannter Treiber '" + FDriverName + "'", this);
}

// Runs before a driver object is created, so a rejected setting leaves nothing half open. Both
// spellings of read committed pass, as does an empty value.
void TSQLConnection::CheckParams() const {
    std::string dialect = FParams->Values("SQLDialect");
    if (!dialect.empty() && dialect != "3")
        DatabaseError("Nur SQL-Dialekt 3 wird unterst\xFCtzt, nicht " + dialect, this);
    for (int32_t i = 0; i < FParams->Count(); ++i) {
        std::string name = FParams->Names(i), value = FParams->ValueFromIndex(i);
        if (EndsWithAscii(name, TransIsolationSuffix) && !value.empty() && !SameAscii(value, "ReadCommited") &&
            !SameAscii(value, "ReadCommitted"))
            DatabaseError("Transaktionsisolation '" + value + "' wird nicht unterst\xFCtzt", this);
    }
    if (SameAscii(FParams->Values("CommitRetain"), "True"))
        DatabaseError("CommitRetain wird nicht unterst\xFCtzt", this);
}

ConnectParams TSQLConnection::ConnectParamsOf() const {
    ConnectParams p;
    p.Database = FParams->Values("Database");
    p.Host = FParams->Values("HostName");
    // An empty or non-numeric Port becomes 0.
    p.Port = std::atoi(FParams->Values("Port").c_str());
    p.User = FParams->Values("User_Name");
    p.Password = FParams->Values("Password");
    p.Role = FParams->Values("RoleName");
    p.Charset = FParams->Values("ServerCharSet");
    if (p.Charset.empty())
        p.Charset = FParams->Values("Charset");
    return p;
}

TxOptions TSQLConnection::TxOptionsOf() const {
    TxOptions options;
    if (SameAscii(FParams->Values("WaitOnLocks"), "True"))
        options.Wait = LockWait::Infinite;
    return options;
}

void TSQLConnection::SetConnected(bool Value) {
    if (Value == Connected())
        return;
    if (Value) {
        CheckParams();
        // The driver object stays local until Open succeeds; if Open raises, it is freed and
        // FConnection is left as it was.
        auto connection = CreateConnection(GetDialect());
        connection->Open(ConnectParamsOf());
        FConnection = std::move(connection);
        return;
    }
    // The order matters: clients release their statements while the connection is still open, then
    // the transaction objects are freed, which leaves pointers still held by callers dangling.
    // Moving the connection to a local makes Connected() false before Close runs, even if Close
    // raises.
    FClients.NotifyClosing();
    FTransactions.clear();
    std::unique_ptr<Connection> connection = std::move(FConnection);
    connection->Close();
}

Connection& TSQLConnection::NativeConnection() {
    if (!Connected())
        SetConnected(true);
    return *FConnection;
}

void TSQLConnection::RegisterClient(IConnectionClient* Client) {
    FClients.Register(Client);
}

void TSQLConnection::UnregisterClient(IConnectionClient* Client) {
    FClients.Unregister(Client);
}

TDBXTransaction* TSQLConnection::BeginTransaction(int32_t Isolation) {
    if (Isolation != TDBXIsolations::ReadCommitted)
        DatabaseError("Transaktionsisolation " + IntToStr(Isolation) + " wird nicht unterst\xFCtzt", this);
    // Begin comes first, so a failed start records no transaction object.
    NativeConnection().Begin(TxOptionsOf());
    FTransactions.push_back(std::unique_ptr<TDBXTransaction>(new TDBXTransaction(this, Isolation)));
    return FTransactions.back().get();
}

void TSQLConnection::EndTransaction(TDBXTransaction*& Transaction, bool Commit) {
    if (!Transaction)
        return;
    // Compares addresses only, so a stale pointer is never dereferenced here.
    auto it =
        std::find_if(FTransactions.begin(), FTransactions.end(), [&](const auto& t) { return t.get() == Transaction; });
    if (it == FTransactions.end() || !Connected())
        DatabaseError("Die Transaktion geh\xF6rt nicht zu dieser Verbindung oder ist beendet", this);
    // If the driver raises, the lines below are skipped: the object stays listed and the caller's
    // pointer stays set, so a rollback can still be requested with it. On success the object is
    // freed and the pointer becomes null.
    if (Commit)
        FConnection->Commit();
    else
        FConnection->Rollback();
    FTransactions.erase(it);
    Transaction = nullptr;
}

void TSQLConnection::CommitFreeAndNil(TDBXTransaction*& Transaction) {
    EndTransaction(Transaction, true);
}

void TSQLConnection::RollbackFreeAndNil(TDBXTransaction*& Transaction) {
    EndTransaction(Transaction, false);
}

int32_t TSQLConnection::ExecuteDirect(const std::string& SQL) {
    return int32_t(NativeConnection().ExecuteDirect(SQL));
}

// ---------------------------------------------------------------------------------------
// TCustomSQLDataSet.

TCustomSQLDataSet::TCustomSQLDataSet(TComponent* AOwner)
    : TBufferedDataSet(AOwner), FParams(std::make_unique<TParams>(this)) {
    SetUnidirectional(true);
}

TCustomSQLDataSet::~TCustomSQLDataSet() {
    // The cursor goes first because SetSQLConnection requires an inactive data set.
    DestroyCursor();
    SetSQLConnection(nullptr);
}

void TCustomSQLDataSet::SetSQLConnection(TSQLConnection* Value) {
    if (Value == FSQLConnection)
        return;
    CheckInactive();
    // The statement belongs to the old connection, so it is released before that link is cut.
    FCursor.Unprepare();
    FKeepPrepared = false;
    if (FSQLConnection) {
        FSQLConnection->UnregisterClient(this);
        RemoveFreeNotification(FSQLConnection);
    }
    FSQLConnection = Value;
    if (FSQLConnection) {
        FSQLConnection->RegisterClient(this);
        FreeNotification(FSQLConnection);
    }
}

void TCustomSQLDataSet::Notification(TComponent* AComponent, TOperation Operation) {
    TBufferedDataSet::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FSQLConnection)
        FSQLConnection = nullptr;
}

// Clearing the keep flag as well means a later open prepares afresh on the new connection, and
// again for one run only.
void TCustomSQLDataSet::ConnectionClosing() {
    Close();
    FCursor.Unprepare();
    FKeepPrepared = false;
}

void TCustomSQLDataSet::SetCommandType(TSQLCommandType Value) {
    if (Value == FCommandType)
        return;
    Close();
    FCommandType = Value;
    SetPrepared(false);
}

void TCustomSQLDataSet::SetCommandText(const std::string& Value) {
    if (Value == FCommandText)
        return;
    Close();
    SetPrepared(false);
    FCommandText = Value;
    // The new list is built aside and takes over values by name before replacing the old one:
    // going from :A, :B to :B, :C keeps the value of B and drops A. For tables and stored
    // procedures the existing list is left alone.
    if (FParamCheck && FCommandType == ctQuery) {
        TParams parsed;
        parsed.ParseSQL(Value, true);
        parsed.AssignValues(*FParams);
        FParams->Assign(&parsed);
    }
}

TSQLConnection& TCustomSQLDataSet::CheckConnection() {
    if (!FSQLConnection)
        DatabaseError("Keine SQL-Verbindung zugewiesen", this);
    return *FSQLConnection;
}

// The table name is inserted as given, without quoting. Without a connection, a procedure call is
// written in the Firebird form.
std::string TCustomSQLDataSet::NativeCommand() const {
    switch (FCommandType) {
    case ctTable:
        return "select * from " + FCommandText;
    case ctStoredProc:
        return StoredProcCall(FSQLConnection ? FSQLConnection->GetDialect() : Dialect::Firebird, FCommandText,
                              *FParams);
    default:
        return FCommandText;
    }
}

void TCustomSQLDataSet::PrepareStatement() {
    if (FCommandText.empty())
        DatabaseError("Keine SQL-Anweisung vorhanden", this);
    Connection& conn = CheckConnection().NativeConnection();
    FCursor.Prepare(conn, NativeCommand(), FParamCheck || FCommandType == ctStoredProc);
}

void TCustomSQLDataSet::SetPrepared(bool Value) {
    if (Value) {
        if (!FCursor.IsPrepared())
            PrepareStatement();
        // Set only after preparing has succeeded. It also turns a statement already prepared for
        // one run into a kept one.
        FKeepPrepared = true;
    } else {
        FCursor.Unprepare();
        FKeepPrepared = false;
    }
}

void TCustomSQLDataSet::OpenSource() {
    CheckConnection().NativeConnection();
    if (!FCursor.IsPrepared())
        PrepareStatement();
    // The rows are read completely into FRows here, so a statement that is not kept can be
    // released before the first record is fetched.
    ExecResult result = FCursor.Run(*FParams, this);
    if (!result.HasCursor)
        DatabaseError("Die Anweisung liefert keine Ergebnismenge", this);
    std::vector<ColumnInfo> columns;
    FCursor.ReadAll(columns, FRows);
    DescribeColumns(columns, *FieldDefs(), TColumnMapping{});
    if (!FKeepPrepared)
        FCursor.Unprepare();
}

// Hands over all rows in one call: with 500 rows the first call appends 500 and returns true, the
// next finds none and returns false. The source copy is freed at once, so the rows are not held
// twice.
bool TCustomSQLDataSet::FetchRecords() {
    if (FRows.empty())
        return false;
    for (const auto& row : FRows)
        AppendRecord(row);
    FRows.clear();
    FRows.shrink_to_fit();
    return true;
}

void TCustomSQLDataSet::CloseSource() {
    FRows.clear();
    if (FKeepPrepared)
        FCursor.CloseCursor();
    else
        FCursor.Unprepare();
}

int32_t TCustomSQLDataSet::ExecSQL(bool ExecDirect) {
    TSQLConnection& connection = CheckConnection();
    if (ExecDirect) {
        // The direct path bypasses the cursor, so no parameter values are bound and a kept
        // statement stays untouched.
        FRowsAffected = connection.ExecuteDirect(NativeCommand());
        return FRowsAffected;
    }
    connection.NativeConnection();
    if (!FCursor.IsPrepared())
        PrepareStatement();
    try {
        ExecResult result = FCursor.Run(*FParams, this);
        // A result set is read to its end whatever the command type, but only a stored procedure
        // uses it: its first row fills the output parameters and further rows are dropped.
        if (result.HasCursor) {
            std::vector<ColumnInfo> columns;
            std::vector<std::vector<Value>> rows;
            FCursor.ReadAll(columns, rows);
            if (FCommandType == ctStoredProc && !rows.empty())
                AssignOutputParams(columns, rows.front(), *FParams);
        }
        FRowsAffected = int32_t(result.RowsAffected);
    } catch (...) {
        // A one-run statement is released on failure too; a kept one stays prepared for another
        // try.
        if (!FKeepPrepared)
            FCursor.Unprepare();
        throw;
    }
    if (!FKeepPrepared)
        FCursor.Unprepare();
    return FRowsAffected;
}

TSQLQuery::TSQLQuery(TComponent* AOwner) : TCustomSQLDataSet(AOwner), FSQL(std::make_unique<TStringList>()) {
    // Each change event passes the whole text on, which closes the data set, unprepares it and
    // parses the parameters again if the text differs.
    FSQL->OnChange = [this](TObject*) { SetCommandText(FSQL->Text()); };
}

TSQLStoredProc::TSQLStoredProc(TComponent* AOwner) : TCustomSQLDataSet(AOwner) {
    // Setting the type before any text arrives keeps SetCommandText from parsing the procedure
    // name and replacing the caller's parameters.
    SetCommandType(ctStoredProc);
}

} // namespace db
