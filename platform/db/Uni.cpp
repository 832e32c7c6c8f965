/*
 * Puts connections, transactions, data sets, stored procedures and plain statements on top of one
 * native driver connection, whose dialect follows from the provider name. The native connection
 * opens on first need, so running a statement or starting a transaction connects by itself. A
 * statement text feeds its parameter list and, on a change, drops what was prepared from it. A
 * data set run reads the result into memory, and the open that follows turns those rows into
 * records. Disconnecting goes in a fixed order: transactions end first, then the registered
 * clients release their statements, then the native connection closes.
 */
#include "platform/db/Uni.h"

#include "platform/db/Params.h"
#include "platform/vcl/DBConsts.h"

#include <algorithm>

namespace db {

using namespace vcl;

namespace {

// Looks b up in a list holding only a, so provider names match under the same rule as parameter
// names; 0 is the index of the only possible hit.
bool SameAscii(const std::string& a, const std::string& b) {
    return FindParamName({a}, b) == 0;
}

// The parameters of a new text, keeping the values of the names that stay.
void Reparse(TParams& Params, const std::string& Text) {
    TUniParams parsed;
    parsed.ParseSQL(Text, true);
    // The old values must be taken over before Assign replaces the old list, or they would be
    // lost.
    parsed.AssignValues(Params);
    Params.Assign(&parsed);
}

} // namespace

// ---------------------------------------------------------------------------------------
// TUniConnection.

TUniConnection::TUniConnection(TComponent* AOwner)
    : TComponent(AOwner), FSpecificOptions(std::make_unique<TStringList>()) {}

TUniConnection::~TUniConnection() {
    try {
        SetConnected(false);
    } catch (const Exception&) {
        // Nobody is left to tell; the connection is closed all the same.
    }
}

void TUniConnection::SetProviderName(const std::string& Value) {
    // An open native connection belongs to the old provider's dialect, so a real change closes it;
    // setting the same name again leaves it open.
    if (Value != FProviderName)
        Close();
    FProviderName = Value;
}

Dialect TUniConnection::GetDialect() const {
    if (SameAscii(FProviderName, "InterBase") || SameAscii(FProviderName, "Firebird"))
        return Dialect::Firebird;
    if (SameAscii(FProviderName, "MySQL"))
        return Dialect::MariaDB;
    if (SameAscii(FProviderName, "PostgreSQL"))
        return Dialect::PostgreSQL;
    DatabaseError("Unbekannter Provider '" + FProviderName + "'", this);
}

std::string TUniConnection::SpecificOption(const std::string& Name) const {
    // The provider's own entry wins over the general one: with provider MySQL, Charset is looked
    // up as "MySQL.Charset" and then as "Charset". An empty own entry counts as absent.
    std::string value = FSpecificOptions->Values(FProviderName + "." + Name);
    return value.empty() ? FSpecificOptions->Values(Name) : value;
}

ConnectParams TUniConnection::ConnectParamsOf() const {
    ConnectParams p;
    if (GetDialect() == Dialect::Firebird) {
        p.Database = FDatabase;
        // Firebird gets server and port inside the database string: server "srv", port 3051 and
        // database "a.fdb" give "srv/3051:a.fdb", and port 0 gives "srv:a.fdb". Without a server
        // the port is ignored.
        if (!FServer.empty())
            p.Database = FServer + (FPort > 0 ? "/" + IntToStr(FPort) : std::string()) + ":" + FDatabase;
    } else {
        p.Database = FDatabase;
        p.Host = FServer;
        p.Port = FPort;
    }
    p.User = FUsername;
    p.Password = FPassword;
    p.Role = SpecificOption("Role");
    p.Charset = SpecificOption("Charset");
    return p;
}

void TUniConnection::SetConnected(bool Value) {
    if (Value == Connected())
        return;
    if (Value) {
        // The new connection is stored only after Open has succeeded; if Open throws, FConnection
        // stays as it was.
        auto connection = CreateConnection(GetDialect());
        connection->Open(ConnectParamsOf());
        FConnection = std::move(connection);
        return;
    }
    try {
        // Runs over a copy, so a transaction that unregisters during the loop cannot invalidate
        // the iteration.
        for (TUniTransaction* t : std::vector<TUniTransaction*>(FTransactions))
            t->CloseByDefaultAction();
    } catch (...) {
        // A transaction that fails to end does not stop the disconnect: clients are told, the
        // connection closes, and only then does the error go on to the caller.
        FClients.NotifyClosing();
        std::unique_ptr<Connection> connection = std::move(FConnection);
        connection->Close();
        throw;
    }
    // Clients are told while FConnection is still set, so they can release their statements on a
    // live connection. Moving the pointer out before Close makes Connected() false already, and
    // the object is freed even if Close throws.
    FClients.NotifyClosing();
    std::unique_ptr<Connection> connection = std::move(FConnection);
    connection->Close();
}

// The reference holds only until the next disconnect, which destroys the object behind it; fetch
// it anew for each use.
Connection& TUniConnection::NativeConnection() {
    if (!Connected())
        SetConnected(true);
    return *FConnection;
}

void TUniConnection::RegisterClient(IConnectionClient* Client) {
    FClients.Register(Client);
}

void TUniConnection::UnregisterClient(IConnectionClient* Client) {
    FClients.Unregister(Client);
}

void TUniConnection::RegisterTransaction(TUniTransaction* Transaction) {
    FTransactions.push_back(Transaction);
}

void TUniConnection::UnregisterTransaction(TUniTransaction* Transaction) {
    FTransactions.erase(std::remove(FTransactions.begin(), FTransactions.end(), Transaction), FTransactions.end());
}

// ---------------------------------------------------------------------------------------
// TUniTransaction.

TUniTransaction::~TUniTransaction() {
    try {
        // Has to come before the connection is detached, because SetDefaultConnection refuses to
        // change it while the transaction is active.
        CloseByDefaultAction();
    } catch (const Exception&) {
        // Nobody is left to tell.
    }
    SetDefaultConnection(nullptr);
}

void TUniTransaction::SetDefaultConnection(TUniConnection* Value) {
    if (Value == FDefaultConnection)
        return;
    if (Active())
        DatabaseError("Die Verbindung einer laufenden Transaktion kann nicht wechseln", this);
    if (FDefaultConnection) {
        FDefaultConnection->UnregisterTransaction(this);
        RemoveFreeNotification(FDefaultConnection);
    }
    FDefaultConnection = Value;
    // The flag can still be set although Active() is false, for example after a disconnect. Left
    // set, it would make this object look active as soon as the new connection is in a
    // transaction.
    FActive = false;
    if (FDefaultConnection) {
        FDefaultConnection->RegisterTransaction(this);
        FreeNotification(FDefaultConnection);
    }
}

void TUniTransaction::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FDefaultConnection) {
        // The connection is being destroyed, so the pointer is only dropped and nothing is called
        // on it.
        FDefaultConnection = nullptr;
        FActive = false;
    }
}

TUniConnection& TUniTransaction::CheckConnection() const {
    if (!FDefaultConnection)
        DatabaseError("Keine Verbindung zugewiesen", this);
    return *FDefaultConnection;
}

bool TUniTransaction::Active() const {
    // The flag says that this object started a transaction, the connection says whether one is
    // still running; both are needed, since the connection may have closed in between.
    return FActive && FDefaultConnection && FDefaultConnection->InTransaction();
}

void TUniTransaction::StartTransaction() {
    if (Active())
        DatabaseError("Die Transaktion l\xE4uft bereits", this);
    CheckConnection().NativeConnection().Begin(TxOptions{});
    // Set only after Begin has succeeded, so a failed start leaves the object inactive.
    FActive = true;
}

void TUniTransaction::Commit() {
    if (!Active())
        DatabaseError("Keine Transaktion aktiv", this);
    // If the driver throws here, FActive stays set; CloseByDefaultAction relies on that to see
    // that a rollback is still due.
    FDefaultConnection->NativeConnection().Commit();
    FActive = false;
}

void TUniTransaction::Rollback() {
    if (!Active())
        DatabaseError("Keine Transaktion aktiv", this);
    FDefaultConnection->NativeConnection().Rollback();
    FActive = false;
}

void TUniTransaction::CloseByDefaultAction() {
    if (!Active()) {
        FActive = false;
        return;
    }
    // The retaining variants end the transaction just like the plain ones: taCommitRetaining
    // commits, taRollbackRetaining rolls back.
    if (FDefaultCloseAction == taCommit || FDefaultCloseAction == taCommitRetaining) {
        try {
            Commit();
        } catch (...) {
            // A failed commit may or may not have ended the transaction, so the rollback runs only
            // if it is still active. The commit's error is then passed on.
            if (Active())
                Rollback();
            throw;
        }
    } else {
        Rollback();
    }
}

// ---------------------------------------------------------------------------------------
// Parameters and statement texts.

void TUniParam::SetAsString(const std::string& Value) {
    // Only a parameter without a type takes one from the base setter; a typed one gets the text as
    // its value and keeps its type.
    if (DataType() == ftUnknown)
        TParam::SetAsString(Value);
    else
        SetValue(Variant(Value));
}

TUniStatementText::TUniStatementText(TPersistent* Owner)
    : FSQL(std::make_unique<TStringList>()), FParams(std::make_unique<TUniParams>(Owner)) {
    // The callback holds this, so the object must stay where it was built. Parameters are renewed
    // before OnTextChanged runs, so the listener sees the list that fits the new text. With
    // ParamCheck off, the list stays as the caller made it.
    FSQL->OnChange = [this](TObject*) {
        if (FParamCheck)
            Reparse(*FParams, FSQL->Text());
        if (OnTextChanged)
            OnTextChanged();
    };
}

// ---------------------------------------------------------------------------------------
// TCustomUniDataSet.

TCustomUniDataSet::TCustomUniDataSet(TComponent* AOwner) : TBufferedDataSet(AOwner), FText(this) {
    FText.OnTextChanged = [this] { TextChanged(); };
}

TCustomUniDataSet::~TCustomUniDataSet() {
    // The cursor goes first because SetConnection insists on an inactive data set. Derived classes
    // call DestroyCursor in their own destructors as well, while their overrides still exist.
    DestroyCursor();
    SetConnection(nullptr);
    SetTransaction(nullptr);
    SetUpdateTransaction(nullptr);
}

void TCustomUniDataSet::TextChanged() {
    Close();
    UnPrepare();
}

void TCustomUniDataSet::SetConnection(TUniConnection* Value) {
    if (Value == FConnection)
        return;
    CheckInactive();
    // Drops only the driver statement and keeps FPrepareWanted, so a requested prepare is carried
    // out on the new connection at the next run.
    FCursor.Unprepare();
    if (FConnection) {
        FConnection->UnregisterClient(this);
        RemoveFreeNotification(FConnection);
    }
    FConnection = Value;
    if (FConnection) {
        FConnection->RegisterClient(this);
        FreeNotification(FConnection);
    }
}

void TCustomUniDataSet::SetTransaction(TUniTransaction* Value) {
    // One component may serve as both transactions; its free notification must stay as long as the
    // other role still points to it.
    if (FTransaction && FTransaction != FUpdateTransaction)
        RemoveFreeNotification(FTransaction);
    FTransaction = Value;
    if (Value)
        FreeNotification(Value);
}

void TCustomUniDataSet::SetUpdateTransaction(TUniTransaction* Value) {
    if (FUpdateTransaction && FUpdateTransaction != FTransaction)
        RemoveFreeNotification(FUpdateTransaction);
    FUpdateTransaction = Value;
    if (Value)
        FreeNotification(Value);
}

void TCustomUniDataSet::Notification(TComponent* AComponent, TOperation Operation) {
    TBufferedDataSet::Notification(AComponent, Operation);
    if (Operation != opRemove)
        return;
    // The pointers are tested independently, since the same transaction can sit in both roles and
    // both must be cleared.
    if (AComponent == FConnection)
        FConnection = nullptr;
    if (AComponent == FTransaction)
        FTransaction = nullptr;
    if (AComponent == FUpdateTransaction)
        FUpdateTransaction = nullptr;
}

void TCustomUniDataSet::ConnectionClosing() {
    Close();
    UnPrepare();
}

TUniConnection& TCustomUniDataSet::CheckConnection() const {
    if (!FConnection)
        DatabaseError("Keine Verbindung zugewiesen", this);
    return *FConnection;
}

void TCustomUniDataSet::Prepare() {
    // Only records the wish. Run prepares the statement and reads this flag to decide whether to
    // keep it afterwards.
    FPrepareWanted = true;
}

void TCustomUniDataSet::UnPrepare() {
    FPrepareWanted = false;
    FCursor.Unprepare();
}

std::string TCustomUniDataSet::NativeCommand() const {
    std::string text = SQL()->Text();
    if (text.find_first_not_of(" \r\n\t") == std::string::npos)
        DatabaseError("Keine SQL-Anweisung vorhanden", this);
    return text;
}

void TCustomUniDataSet::InternalPrepare() {
    FCursor.Prepare(CheckConnection().NativeConnection(), NativeCommand(), ParamCheck());
}

ExecResult TCustomUniDataSet::Run() {
    CheckConnection().NativeConnection();
    // Goes through the virtual NativeCommand, so a stored procedure prepares its call here instead
    // of the SQL text.
    if (!FCursor.IsPrepared())
        InternalPrepare();
    ExecResult result;
    try {
        result = FCursor.Run(*Params(), this);
        FHaveResult = result.HasCursor;
        // All rows are read before the statement may be released below, so nothing depends on the
        // driver cursor afterwards.
        if (result.HasCursor)
            FCursor.ReadAll(FColumns, FRows);
        FRowsAffected = result.HasCursor ? 0 : int32_t(result.RowsAffected);
    } catch (...) {
        // Without a requested prepare the statement lives for this run only, and a failed run
        // releases it too.
        if (!FPrepareWanted)
            FCursor.Unprepare();
        throw;
    }
    if (!FPrepareWanted)
        FCursor.Unprepare();
    return result;
}

void TCustomUniDataSet::OpenSource() {
    // After Execute the result is already in memory and is used as it is, so the statement does
    // not run twice. Any other open runs it here.
    if (!FHaveResult && !Run().HasCursor)
        DatabaseError("Die Anweisung liefert keine Ergebnismenge", this);
    TColumnMapping mapping;
    mapping.TimeStampAsDateTime = true;
    mapping.DecimalAsFMTBcd = CheckConnection().Options().EnableFMTBCD;
    DescribeColumns(FColumns, *FieldDefs(), mapping);
    // The kept result serves one open; the next one runs the statement again.
    FHaveResult = false;
}

bool TCustomUniDataSet::FetchRecords() {
    if (FRows.empty())
        return false;
    // The first call hands over the whole result; the next finds FRows empty and reports the end.
    for (const auto& row : FRows)
        AppendRecord(row);
    FRows.clear();
    FRows.shrink_to_fit();
    return true;
}

void TCustomUniDataSet::CloseSource() {
    FRows.clear();
    FHaveResult = false;
    FCursor.CloseCursor();
}

void TCustomUniDataSet::Execute() {
    Close();
    // Open finds the result that Run has just kept. A statement without one leaves the data set
    // closed.
    if (Run().HasCursor)
        Open();
}

void TCustomUniDataSet::SetCachedUpdates(bool Value) {
    FCachedUpdates = Value;
}

void TCustomUniDataSet::InternalPost(const TRecordBuffer& Buffer, bool Inserting, bool Appending) {
    if (!FCachedUpdates)
        DatabaseError("Ohne zwischengespeicherte \xC4nderungen wird nicht geschrieben", this);
    TBufferedDataSet::InternalPost(Buffer, Inserting, Appending);
}

bool TCustomUniDataSet::InternalDelete() {
    if (!FCachedUpdates)
        DatabaseError("Ohne zwischengespeicherte \xC4nderungen wird nicht geschrieben", this);
    return TBufferedDataSet::InternalDelete();
}

void TCustomUniDataSet::ApplyUpdates() {
    // Settles a pending edit first, so that its change is among those handed out below.
    if (Active())
        CheckBrowseMode();
    // Applied ids are collected and removed from the log on every way out, so changes already
    // written are not sent again. With three changes answered applied, skip and fail, the first
    // leaves the cache, the other two stay, and an EDatabaseError follows.
    std::vector<uint64_t> applied;
    for (const TChange& change : Changes()) {
        TUpdateAction action = uaFail;
        do {
            // Checked only once there is a change, so applying an empty cache needs no handler.
            if (!OnUpdateRecord) {
                ChangesApplied(applied);
                DatabaseError(LoadResString(SUpdateNotApplied), this);
            }
            // Reset for each round: a handler that sets nothing counts as failed, and an earlier
            // uaRetry cannot repeat itself.
            action = uaFail;
            OnUpdateRecord(this, change.Kind, action);
        } while (action == uaRetry);
        if (action == uaApplied) {
            applied.push_back(change.Id);
        } else if (action == uaAbort) {
            ChangesApplied(applied);
            // Raises the silent abort exception, which ends the loop without an error message.
            Abort();
        } else if (action == uaFail) {
            ChangesApplied(applied);
            DatabaseError(LoadResString(SUpdateNotApplied), this);
        }
    }
    ChangesApplied(applied);
}

// ---------------------------------------------------------------------------------------
// TUniStoredProc.

void TUniStoredProc::SetStoredProcName(const std::string& Value) {
    Close();
    UnPrepare();
    FStoredProcName = Value;
}

std::string TUniStoredProc::NativeCommand() const {
    if (FStoredProcName.empty())
        DatabaseError("Kein Prozedurname angegeben", this);
    // The call is built from the parameters present when the statement is prepared, so they must
    // be in place before the first run.
    return StoredProcCall(CheckConnection().GetDialect(), FStoredProcName, *Params());
}

void TUniStoredProc::Execute() {
    Close();
    // Only the first row supplies output values; further rows are dropped. A result without rows
    // leaves the parameters untouched.
    if (Run().HasCursor && !FRows.empty())
        AssignOutputParams(FColumns, FRows.front(), *Params());
    FRows.clear();
    // The result is used up here and the data set stays closed, so a later Open calls the
    // procedure again.
    FHaveResult = false;
}

// ---------------------------------------------------------------------------------------
// TUniSQL.

TUniSQL::TUniSQL(TComponent* AOwner) : TComponent(AOwner), FText(this) {
    FText.OnTextChanged = [this] { UnPrepare(); };
}

TUniSQL::~TUniSQL() {
    SetConnection(nullptr);
}

void TUniSQL::SetConnection(TUniConnection* Value) {
    if (Value == FConnection)
        return;
    // The prepared statement belongs to the old connection and must go before that is let go.
    UnPrepare();
    if (FConnection) {
        FConnection->UnregisterClient(this);
        RemoveFreeNotification(FConnection);
    }
    FConnection = Value;
    if (FConnection) {
        FConnection->RegisterClient(this);
        FreeNotification(FConnection);
    }
}

void TUniSQL::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FConnection)
        FConnection = nullptr;
}

TUniConnection& TUniSQL::CheckConnection() const {
    if (!FConnection)
        DatabaseError("Keine Verbindung zugewiesen", this);
    return *FConnection;
}

void TUniSQL::Prepare() {
    std::string text = SQL()->Text();
    if (text.find_first_not_of(" \r\n\t") == std::string::npos)
        DatabaseError("Keine SQL-Anweisung vorhanden", this);
    FCursor.Prepare(CheckConnection().NativeConnection(), text, ParamCheck());
}

void TUniSQL::Execute() {
    CheckConnection().NativeConnection();
    // Remembers whether the caller had prepared the statement; such a one survives the run, even a
    // failed one.
    bool forThisRun = !FCursor.IsPrepared();
    if (forThisRun)
        Prepare();
    try {
        ExecResult result = FCursor.Run(*Params(), this);
        // Rows that the statement may return are not read; closing the cursor leaves a kept
        // statement ready for the next run.
        FCursor.CloseCursor();
        FRowsAffected = int32_t(result.RowsAffected);
    } catch (...) {
        if (forThisRun)
            UnPrepare();
        throw;
    }
    if (forThisRun)
        UnPrepare();
}

int64_t TUniSQL::LastInsertId() {
    return CheckConnection().NativeConnection().LastInsertId();
}

} // namespace db
