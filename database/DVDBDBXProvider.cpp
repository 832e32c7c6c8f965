/*
 * Carries out the database provider's operations on one dbExpress connection. Most settings live
 * in the connection's parameter list; host and database are also kept in fields, because their
 * parameter form depends on the database kind. Open compares the driver's dialect with that kind
 * before it connects, and the transaction object is held from StartTransaction to Commit or
 * Rollback. Queries and stored procedures take the connection from their provider when they are
 * built and forward their calls to a dbExpress data set.
 */
#include "database/DVDBDBXProvider.h"

namespace {

// Firebird and InterBase share one driver dialect, so both end in the default branch.
db::Dialect DialectOf(TDBaseType Type) {
    switch (Type) {
    case dbtMySQL:
        return db::Dialect::MariaDB;
    case dbtPostgreSQL:
        return db::Dialect::PostgreSQL;
    default:
        return db::Dialect::Firebird;
    }
}

} // namespace

TDVDBDBXProvider::TDVDBDBXProvider(vcl::TComponent* AOwner)
    : TDVDBProvider(AOwner), FSQLConnection(new db::TSQLConnection(this)) {
    // The provider is the connection's owner and frees it as a component, so this class does not
    // delete it.
    FSQLConnection->SetName("InternalSQLConnection");
    FSQLConnection->Params()->SetValues("DevartInterBase TransIsolation", "ReadCommited");
    // These statement classes read their connection from a TDVDBDBXProvider, so they belong to
    // this kind of provider.
    QueryClass = DVDBQueryClassOf<TDVDBDBXQuery>();
    SQLClass = QueryClass;
    StoredProcClass = DVDBStoredProcClassOf<TDVDBDBXStoredProc>();
    TimeStampFieldClass = vcl::DefaultFieldClasses()[vcl::ftTimeStamp];
    BcdFieldClass = vcl::FieldClassOf<TDVFmtBcdField>();
}

bool TDVDBDBXProvider::GetConnected() const {
    return FSQLConnection->Connected();
}

bool TDVDBDBXProvider::InTransaction() const {
    return FSQLConnection->InTransaction();
}

// Password, role and user name are read from the parameter list each time; no second copy has to
// be kept in step.
std::string TDVDBDBXProvider::GetPassword() const {
    return FSQLConnection->Params()->Values("Password");
}

std::string TDVDBDBXProvider::GetRoleName() const {
    return FSQLConnection->Params()->Values("RoleName");
}

std::string TDVDBDBXProvider::GetUserName() const {
    return FSQLConnection->Params()->Values("User_Name");
}

void TDVDBDBXProvider::SetDBaseType(TDBaseType Value) {
    TDVDBProvider::SetDBaseType(Value);
}

// Both name setters call this, so host and database may be set in either order. For Firebird and
// InterBase the host goes in front of the database: "srv" and "/data/a.fdb" make
// "srv:/data/a.fdb", while an empty host leaves the database name alone. MySQL and PostgreSQL take
// the two as separate parameters.
void TDVDBDBXProvider::UpdateLocation() {
    vcl::TStrings* params = FSQLConnection->Params();
    switch (DBaseType()) {
    case dbtFirebird:
    case dbtInterbase:
        params->SetValues("Database", FHostName.empty() ? FDatabase : FHostName + ":" + FDatabase);
        break;
    case dbtMySQL:
    case dbtPostgreSQL:
        params->SetValues("Database", FDatabase);
        params->SetValues("HostName", FHostName);
        break;
    }
}

void TDVDBDBXProvider::SetDatabase(const std::string& Value) {
    FDatabase = Value;
    UpdateLocation();
}

void TDVDBDBXProvider::SetHostName(const std::string& Value) {
    FHostName = Value;
    UpdateLocation();
}

void TDVDBDBXProvider::SetPassword(const std::string& Value) {
    FSQLConnection->Params()->SetValues("Password", Value);
}

void TDVDBDBXProvider::SetRoleName(const std::string& Value) {
    FSQLConnection->Params()->SetValues("RoleName", Value);
}

void TDVDBDBXProvider::SetUserName(const std::string& Value) {
    FSQLConnection->Params()->SetValues("User_Name", Value);
}

// Copies the settings, not the state: the clone is not opened here and has no transaction. It has
// no owner component, so the returned pointer alone owns it.
std::unique_ptr<TDVDBProvider> TDVDBDBXProvider::Clone() const {
    auto clone = std::make_unique<TDVDBDBXProvider>(nullptr);
    db::TSQLConnection* to = clone->FSQLConnection;
    to->SetDriverName(FSQLConnection->DriverName());
    to->SetGetDriverFunc(FSQLConnection->GetDriverFunc());
    to->SetKeepConnection(FSQLConnection->KeepConnection());
    to->SetLibraryName(FSQLConnection->LibraryName());
    to->SetLoadParamsOnConnect(FSQLConnection->LoadParamsOnConnect());
    to->SetLoginPrompt(FSQLConnection->LoginPrompt());
    // Brings over the user, password, role and location entries in one step.
    to->Params()->Assign(FSQLConnection->Params());
    to->SetSQLHourGlass(FSQLConnection->SQLHourGlass());
    to->SetTableScope(FSQLConnection->TableScope());
    to->SetVendorLib(FSQLConnection->VendorLib());
    clone->TDVDBProvider::SetDBaseType(DBaseType());
    // The fields are set directly, since the setters would run UpdateLocation and rewrite the
    // parameters just copied.
    clone->FDatabase = FDatabase;
    clone->FHostName = FHostName;
    return clone;
}

void TDVDBDBXProvider::Open() {
    TDVDBProvider::Open();
    // Checked before connecting, so that a mismatch raises without reaching a server. With
    // dbtMySQL, for instance, a driver of the Firebird dialect is refused, while dbtInterbase
    // accepts it.
    if (FSQLConnection->GetDialect() != DialectOf(DBaseType()))
        vcl::DatabaseError("Der Treiber '" + FSQLConnection->DriverName() +
                               "' passt nicht zur Datenbankart " + std::to_string(int(DBaseType())),
                           this);
    FSQLConnection->Open();
}

void TDVDBDBXProvider::Close() {
    TDVDBProvider::Close();
    FSQLConnection->Close();
}

void TDVDBDBXProvider::StartTransaction() {
    TDVDBProvider::StartTransaction();
    // Commit and Rollback need this object to end the transaction.
    FTransaction = FSQLConnection->BeginTransaction();
}

void TDVDBDBXProvider::Commit() {
    TDVDBProvider::Commit();
    // Frees the transaction object and sets FTransaction to null, as the rollback below does too.
    FSQLConnection->CommitFreeAndNil(FTransaction);
}

void TDVDBDBXProvider::Rollback() {
    TDVDBProvider::Rollback();
    FSQLConnection->RollbackFreeAndNil(FTransaction);
}

int32_t TDVDBDBXProvider::ExecSQL(const std::string& SQL) {
    return FSQLConnection->ExecuteDirect(SQL);
}

// ---------------------------------------------------------------------------------------
// TDVDBDBXQuery

TDVDBDBXQuery::TDVDBDBXQuery(TDVDBProvider* AProvider, const std::string& SQL, bool Bidirectional)
    : TDVDBQuery(AProvider, Bidirectional), FSQLDataSet(std::make_unique<TDVSQLDataSet>(nullptr)) {
    // AProvider has to be a TDVDBDBXProvider, because the statement runs on its connection.
    FSQLDataSet->SetSQLConnection(DVDBProviderAs<TDVDBDBXProvider>(AProvider)->SQLConnection());
    FSQLDataSet->SetGetMetadata(false);
    FSQLDataSet->SetCommandText(SQL);
    // The parameters come from the SQL data set even for a bidirectional query, because that is
    // where the statement is executed.
    Params = FSQLDataSet->Params();
    DataSet = FSQLDataSet.get();
    // A dbExpress data set only moves forward. The client data set buffers the rows it gets
    // through the provider, which allows moving back and editing.
    if (Bidirectional) {
        // The client data set looks for its provider by name among the components of its owner, so
        // both need this same owner and the name must match "prov". An owner for each query lets
        // every query use that name.
        FModule = std::make_unique<vcl::TComponent>(nullptr);
        auto* prov = new vcl::TDataSetProvider(FModule.get());
        prov->SetName("prov");
        prov->SetDataSet(FSQLDataSet.get());
        // Keeps the rows in the order the SQL statement delivers them.
        prov->SetOptions(vcl::poRetainServerOrder);
        FClient = new TDVClientDataSet(FModule.get());
        FClient->SetProviderName("prov");
        DataSet = FClient;
    }
    // Taken last, when DataSet is settled as either the SQL or the client data set.
    Fields = DataSet->Fields();
}

TDVDBDBXQuery::~TDVDBDBXQuery() {
    // Members are destroyed in reverse order of declaration, which would free the SQL data set
    // first. The explicit reset removes the provider and the client data set while the data set
    // they read still exists.
    FModule.reset();
}

int32_t TDVDBDBXQuery::ExecSQL() {
    return FSQLDataSet->ExecSQL();
}

std::string TDVDBDBXQuery::GetSQL() const {
    return FSQLDataSet->CommandText();
}

void TDVDBDBXQuery::SetSQL(const std::string& Value) {
    FSQLDataSet->SetCommandText(Value);
}

bool TDVDBDBXQuery::GetPrepared() const {
    return FSQLDataSet->Prepared();
}

void TDVDBDBXQuery::SetPrepared(bool Value) {
    FSQLDataSet->SetPrepared(Value);
}

bool TDVDBDBXQuery::GetParamCheck() const {
    return FSQLDataSet->ParamCheck();
}

void TDVDBDBXQuery::SetParamCheck(bool Value) {
    FSQLDataSet->SetParamCheck(Value);
}

void TDVDBDBXQuery::ApplyUpdates() {
    // A query that is not bidirectional has no client data set, so there is nothing to apply. The
    // 0 allows no errors: the update stops at the first one.
    if (FClient)
        FClient->ApplyUpdates(0);
}

// ---------------------------------------------------------------------------------------
// TDVDBDBXStoredProc

TDVDBDBXStoredProc::TDVDBDBXStoredProc(TDVDBProvider* AProvider, const std::string& ProcName)
    : TDVDBStoredProc(AProvider), FDataSet(std::make_unique<db::TSQLDataSet>(nullptr)) {
    FDataSet->SetSQLConnection(DVDBProviderAs<TDVDBDBXProvider>(AProvider)->SQLConnection());
    // Makes the command text count as a procedure name instead of an SQL statement.
    FDataSet->SetCommandType(db::ctStoredProc);
    FDataSet->SetCommandText(ProcName);
    Params = FDataSet->Params();
}

std::string TDVDBDBXStoredProc::GetProcName() const {
    return FDataSet->CommandText();
}

void TDVDBDBXStoredProc::SetProcName(const std::string& Value) {
    FDataSet->SetCommandText(Value);
}

bool TDVDBDBXStoredProc::GetPrepared() const {
    return FDataSet->Prepared();
}

void TDVDBDBXStoredProc::SetPrepared(bool Value) {
    FDataSet->SetPrepared(Value);
}

int32_t TDVDBDBXStoredProc::ExecProc() {
    // With the stored-procedure command type, ExecSQL calls the procedure.
    return FDataSet->ExecSQL();
}
