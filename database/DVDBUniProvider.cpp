/*
 * Carries the framework's connection, transaction and statement calls over to UniDAC components. A
 * provider creates one connection and one transaction, and each statement wrapper built for it
 * attaches its own component to both. The wrappers then publish that component's parameters, and
 * for a query also its data set and fields, through the base class pointers, so callers work
 * directly on the component. SetDBaseType picks the UniDAC driver by name, while Clone copies the
 * connection settings into a separate provider.
 */
#include "database/DVDBUniProvider.h"

#include "platform/vcl/SysUtils.h"


namespace {

// Firebird and InterBase share one UniDAC driver. A value outside the four kinds gives null, on
// which SetDBaseType leaves the connection as it was.
const char* ProviderNameOf(TDBaseType Type) {
    switch (Type) {
    case dbtMySQL:
        return "MySQL";
    case dbtPostgreSQL:
        return "PostgreSQL";
    case dbtFirebird:
    case dbtInterbase:
        return "InterBase";
    }
    return nullptr;
}

} // namespace

// Both components take the provider as their owner, which frees them; the raw pointers must not be
// deleted here.
TDVDBUniProvider::TDVDBUniProvider(vcl::TComponent* AOwner)
    : TDVDBProvider(AOwner), FConnection(new TDVUniConnection(this)), FTransaction(new TDVUniTransaction(this)) {
    FConnection->SetName("InternalUniConnection");
    FTransaction->SetName("InternalUniTransaction");
    FTransaction->SetDefaultConnection(FConnection);
    // A transaction still active when it is closed is committed, so work to be discarded needs an
    // explicit Rollback before Close.
    FTransaction->SetDefaultCloseAction(db::taCommit);
    FConnection->SetProviderName("InterBase");
    // Lets decimal columns arrive as formatted BCD, the column kind that BcdFieldClass below is
    // meant for.
    FConnection->Options().EnableFMTBCD = true;
    // SQLClass gets the query wrapper too, not TDVDBUniSQL, so a statement made through it has no
    // LastInsertId.
    QueryClass = DVDBQueryClassOf<TDVDBUniQuery>();
    SQLClass = QueryClass;
    StoredProcClass = DVDBStoredProcClassOf<TDVDBUniStoredProc>();
    // Read once from the process-wide table: a class entered there later does not reach this
    // provider.
    TimeStampFieldClass = vcl::DefaultFieldClasses()[vcl::ftDateTime];
    BcdFieldClass = vcl::FieldClassOf<TDVFmtBcdField>();
}

bool TDVDBUniProvider::GetConnected() const {
    return FConnection->Connected();
}

std::string TDVDBUniProvider::GetDatabase() const {
    return FConnection->Database();
}

std::string TDVDBUniProvider::GetHostName() const {
    return FConnection->Server();
}

bool TDVDBUniProvider::InTransaction() const {
    return FTransaction->Active();
}

std::string TDVDBUniProvider::GetPassword() const {
    return FConnection->Password();
}

std::string TDVDBUniProvider::GetRoleName() const {
    return FConnection->SpecificOptions()->Values("InterBase.Role");
}

std::string TDVDBUniProvider::GetUserName() const {
    return FConnection->Username();
}

// The driver name is also the prefix of its options: dbtMySQL sets the provider "MySQL" and the
// option "MySQL.UseUnicode" to "False".
void TDVDBUniProvider::SetDBaseType(TDBaseType Value) {
    TDVDBProvider::SetDBaseType(Value);
    const char* name = ProviderNameOf(Value);
    if (!name)
        return;
    FConnection->SetProviderName(name);
    FConnection->SpecificOptions()->SetValues(std::string(name) + ".UseUnicode", "False");
}

void TDVDBUniProvider::SetDatabase(const std::string& Value) {
    FConnection->SetDatabase(Value);
}

void TDVDBUniProvider::SetHostName(const std::string& Value) {
    FConnection->SetServer(Value);
}

void TDVDBUniProvider::SetPassword(const std::string& Value) {
    FConnection->SetPassword(Value);
}

// Writes the role under two option names; GetRoleName reads back the one with the "InterBase."
// prefix.
void TDVDBUniProvider::SetRoleName(const std::string& Value) {
    FConnection->SpecificOptions()->SetValues("InterBase.Role", Value);
    FConnection->SpecificOptions()->SetValues("Role", Value);
}

void TDVDBUniProvider::SetUserName(const std::string& Value) {
    FConnection->SetUsername(Value);
}

// The copy has no owner, belongs to the caller and starts with its own transaction; neither an
// open connection nor running work is carried over. The role travels with the specific options.
std::unique_ptr<TDVDBProvider> TDVDBUniProvider::Clone() const {
    auto clone = std::make_unique<TDVDBUniProvider>(nullptr);
    TDVUniConnection* to = clone->FConnection;
    to->SetServer(FConnection->Server());
    to->SetPort(FConnection->Port());
    to->SetDatabase(FConnection->Database());
    to->SetUsername(FConnection->Username());
    to->SetPassword(FConnection->Password());
    to->SetProviderName(FConnection->ProviderName());
    to->SpecificOptions()->Assign(FConnection->SpecificOptions());
    to->Options() = FConnection->Options();
    // The qualified call bypasses the override, which would set the provider name and UseUnicode
    // again over the values just copied.
    clone->TDVDBProvider::SetDBaseType(DBaseType());
    return clone;
}

// The base class goes first here, as in Close and the transaction methods: if it raises, the
// component is not touched.
void TDVDBUniProvider::Open() {
    TDVDBProvider::Open();
    FConnection->Open();
}

void TDVDBUniProvider::Close() {
    TDVDBProvider::Close();
    FConnection->Close();
}

void TDVDBUniProvider::StartTransaction() {
    TDVDBProvider::StartTransaction();
    FTransaction->StartTransaction();
}

void TDVDBUniProvider::Commit() {
    TDVDBProvider::Commit();
    FTransaction->Commit();
}

void TDVDBUniProvider::Rollback() {
    TDVDBProvider::Rollback();
    FTransaction->Rollback();
}

// Runs a text once in the provider's transaction, with a statement that lives just for this call.
int32_t TDVDBUniProvider::ExecSQL(const std::string& SQL) {
    db::TUniSQL statement(nullptr);
    statement.SetConnection(FConnection);
    statement.SetTransaction(FTransaction);
    // Must come before the text is set, because that is when parameters are looked for: a colon in
    // a literal or a trigger body would otherwise be taken for one.
    statement.SetParamCheck(false);
    statement.SQL()->SetText(SQL);
    statement.Execute();
    return statement.RowsAffected();
}

// ---------------------------------------------------------------------------------------

std::string NewDVQueryName() {
    // A component name must start with a letter, which the prefix ensures even if the GUID text
    // starts with a digit.
    return "qry" + PackedGUID();
}

TDVDBUniQuery::TDVDBUniQuery(TDVDBProvider* AProvider, const std::string& SQL, bool Bidirectional)
    : TDVDBQuery(AProvider, Bidirectional), FQuery(std::make_unique<TDVUniQuery>(nullptr)) {
    auto* provider = DVDBProviderAs<TDVDBUniProvider>(AProvider);
    FQuery->SetName(NewDVQueryName());
    FQuery->SetConnection(provider->UniConnection());
    // Sets the transaction for the query's writes; its reading transaction is not set here.
    FQuery->SetUpdateTransaction(provider->UniTransaction());
    // Otherwise UniDAC marks fields outside the updated table, such as those of a join, as
    // read-only.
    FQuery->Options().SetFieldsReadOnly = false;
    // Without Bidirectional the query runs forward only and read-only; MakeEditable undoes both.
    FQuery->SetUniDirectional(!Bidirectional);
    FQuery->SetReadOnly(!Bidirectional);
    FQuery->SQL()->SetText(SQL);
    // These are borrowed pointers into FQuery and end with this wrapper.
    DataSet = FQuery.get();
    Fields = FQuery->Fields();
    Params = FQuery->Params();
}

int32_t TDVDBUniQuery::ExecSQL() {
    FQuery->Execute();
    return FQuery->RowsAffected();
}

std::string TDVDBUniQuery::GetSQL() const {
    return FQuery->SQL()->Text();
}

void TDVDBUniQuery::SetSQL(const std::string& Value) {
    FQuery->SQL()->SetText(Value);
}

bool TDVDBUniQuery::GetPrepared() const {
    return FQuery->Prepared();
}

void TDVDBUniQuery::SetPrepared(bool Value) {
    if (!Value)
        FQuery->UnPrepare();
}

bool TDVDBUniQuery::GetParamCheck() const {
    return FQuery->ParamCheck();
}

void TDVDBUniQuery::SetParamCheck(bool Value) {
    FQuery->SetParamCheck(Value);
}

void TDVDBUniQuery::ApplyUpdates() {
    FQuery->ApplyUpdates();
}

// The handler answers each cached change with "applied", so ApplyUpdates settles the cache without
// sending a statement to the server. The base's Unidirectional flag is changed along with the
// component to keep the two in step.
void TDVDBUniQuery::MakeEditable() {
    FQuery->OnUpdateRecord = [](vcl::TDataSet*, vcl::TUpdateKind, db::TUpdateAction& Action) {
        Action = db::uaApplied;
    };
    FQuery->SetCachedUpdates(true);
    FQuery->SetUniDirectional(false);
    FQuery->SetReadOnly(false);
    Unidirectional = false;
}

// ---------------------------------------------------------------------------------------

TDVDBUniSQL::TDVDBUniSQL(TDVDBProvider* AProvider, const std::string& SQL, bool Bidirectional)
    : TDVDBQuery(AProvider, Bidirectional), FSQL(std::make_unique<TDVUniSQL>(nullptr)) {
    // DataSet and Fields are not set, since this component yields no rows to browse; parameters
    // are the one thing published.
    auto* provider = DVDBProviderAs<TDVDBUniProvider>(AProvider);
    FSQL->SetName(NewDVQueryName());
    FSQL->SetConnection(provider->UniConnection());
    FSQL->SetTransaction(provider->UniTransaction());
    FSQL->SQL()->SetText(SQL);
    Params = FSQL->Params();
}

// Belongs to this object's own statement, so ask after its ExecSQL and before running it again.
int64_t TDVDBUniSQL::LastInsertId() {
    return FSQL->LastInsertId();
}

int32_t TDVDBUniSQL::ExecSQL() {
    FSQL->Execute();
    return FSQL->RowsAffected();
}

std::string TDVDBUniSQL::GetSQL() const {
    return FSQL->SQL()->Text();
}

void TDVDBUniSQL::SetSQL(const std::string& Value) {
    FSQL->SQL()->SetText(Value);
}

bool TDVDBUniSQL::GetPrepared() const {
    return FSQL->Prepared();
}

void TDVDBUniSQL::SetPrepared(bool Value) {
    if (!Value)
        FSQL->UnPrepare();
}

bool TDVDBUniSQL::GetParamCheck() const {
    return FSQL->ParamCheck();
}

void TDVDBUniSQL::SetParamCheck(bool Value) {
    FSQL->SetParamCheck(Value);
}

// ---------------------------------------------------------------------------------------

TDVDBUniStoredProc::TDVDBUniStoredProc(TDVDBProvider* AProvider, const std::string& ProcName)
    : TDVDBStoredProc(AProvider), FProc(std::make_unique<db::TUniStoredProc>(nullptr)) {
    auto* provider = DVDBProviderAs<TDVDBUniProvider>(AProvider);
    FProc->SetConnection(provider->UniConnection());
    FProc->SetTransaction(provider->UniTransaction());
    FProc->SetStoredProcName(ProcName);
    Params = FProc->Params();
}

std::string TDVDBUniStoredProc::GetProcName() const {
    return FProc->StoredProcName();
}

void TDVDBUniStoredProc::SetProcName(const std::string& Value) {
    FProc->SetStoredProcName(Value);
}

bool TDVDBUniStoredProc::GetPrepared() const {
    return FProc->Prepared();
}

// Unlike the two wrappers above, passes on true as well and prepares the procedure at once.
void TDVDBUniStoredProc::SetPrepared(bool Value) {
    if (Value)
        FProc->Prepare();
    else
        FProc->UnPrepare();
}

// The row count is read after the run because it describes the latest execution.
int32_t TDVDBUniStoredProc::ExecProc() {
    FProc->ExecProc();
    return FProc->RowsAffected();
}
