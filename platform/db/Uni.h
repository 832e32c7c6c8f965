// The UniDAC family on the native drivers: TUniConnection (the provider name chooses the
// back-end: "InterBase" Firebird, "MySQL" MariaDB, "PostgreSQL" PostgreSQL), TUniTransaction,
// TUniQuery (forward-only or buffered, with cached updates), TUniSQL and TUniStoredProc.
// A prepare that is asked for happens at the first run. Strings are 8-bit whatever the
// "UseUnicode" options say. Outside a started transaction statements run in autocommit.
#pragma once

#include "platform/db/DataSetCursor.h"
#include "platform/db/Driver.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/DBBuffer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace db {

class TUniTransaction;

struct TUniConnectionOptions {
    bool EnableBCD = false;
    // Exact numerics as formatted-BCD fields; otherwise floats.
    bool EnableFMTBCD = false;
    bool KeepDesignConnected = true;
    bool DisconnectedMode = false;
    bool LocalFailover = false;
    friend bool operator==(const TUniConnectionOptions&, const TUniConnectionOptions&) = default;
};

class TUniConnection : public vcl::TComponent {
public:
    explicit TUniConnection(vcl::TComponent* AOwner);
    // Ends open transactions by their close action and disconnects first.
    ~TUniConnection() override;

    const std::string& ProviderName() const { return FProviderName; }
    void SetProviderName(const std::string& Value);
    // Firebird: the server (a database on it is "server:database"; empty: the embedded
    // engine). PostgreSQL, MariaDB: host name, or the socket folder or file.
    const std::string& Server() const { return FServer; }
    void SetServer(const std::string& Value) { FServer = Value; }
    int32_t Port() const { return FPort; }
    void SetPort(int32_t Value) { FPort = Value; }
    const std::string& Database() const { return FDatabase; }
    void SetDatabase(const std::string& Value) { FDatabase = Value; }
    const std::string& Username() const { return FUsername; }
    void SetUsername(const std::string& Value) { FUsername = Value; }
    const std::string& Password() const { return FPassword; }
    void SetPassword(const std::string& Value) { FPassword = Value; }
    // Name=value lines: "<provider>.Role" or "Role", "<provider>.Charset" or "Charset";
    // others ("*.UseUnicode", ...) are kept and change nothing.
    vcl::TStrings* SpecificOptions() const { return FSpecificOptions.get(); }
    TUniConnectionOptions& Options() { return FOptions; }
    const TUniConnectionOptions& Options() const { return FOptions; }
    bool LoginPrompt() const { return FLoginPrompt; }
    void SetLoginPrompt(bool Value) { FLoginPrompt = Value; }

    bool Connected() const { return FConnection && FConnection->IsOpen(); }
    void SetConnected(bool Value);
    void Connect() { SetConnected(true); }
    void Disconnect() { SetConnected(false); }
    void Open() { SetConnected(true); }
    void Close() { SetConnected(false); }
    bool InTransaction() const { return Connected() && FConnection->InTransaction(); }

    // The dialect of ProviderName; EDatabaseError for a name that none serves.
    Dialect GetDialect() const;
    // The open native connection (connecting first when needed).
    Connection& NativeConnection();
    void RegisterClient(IConnectionClient* Client);
    void UnregisterClient(IConnectionClient* Client);
    void RegisterTransaction(TUniTransaction* Transaction);
    void UnregisterTransaction(TUniTransaction* Transaction);

private:
    ConnectParams ConnectParamsOf() const;
    std::string SpecificOption(const std::string& Name) const;

    std::string FProviderName;
    std::string FServer;
    int32_t FPort = 0;
    std::string FDatabase;
    std::string FUsername;
    std::string FPassword;
    std::unique_ptr<vcl::TStringList> FSpecificOptions;
    TUniConnectionOptions FOptions;
    bool FLoginPrompt = true;
    std::unique_ptr<Connection> FConnection;
    TConnectionClients FClients;
    std::vector<TUniTransaction*> FTransactions;
};

enum TCRTransactionAction { taCommit, taRollback, taCommitRetaining, taRollbackRetaining };

// The transaction of one connection; locks fail at once (no wait).
class TUniTransaction : public vcl::TComponent {
public:
    explicit TUniTransaction(vcl::TComponent* AOwner) : TComponent(AOwner) {}
    // A running transaction ends by its close action.
    ~TUniTransaction() override;

    TUniConnection* DefaultConnection() const { return FDefaultConnection; }
    void SetDefaultConnection(TUniConnection* Value);
    TCRTransactionAction DefaultCloseAction() const { return FDefaultCloseAction; }
    void SetDefaultCloseAction(TCRTransactionAction Value) { FDefaultCloseAction = Value; }
    bool Active() const;
    void StartTransaction();
    void Commit();
    void Rollback();
    // Ends a running transaction by DefaultCloseAction (the connection does this before
    // it disconnects).
    void CloseByDefaultAction();

protected:
    void Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) override;

private:
    TUniConnection& CheckConnection() const;

    TUniConnection* FDefaultConnection = nullptr;
    TCRTransactionAction FDefaultCloseAction = taCommit;
    bool FActive = false;
};

// A parameter of the family: a text keeps the type the parameter already has.
class TUniParam : public vcl::TParam {
public:
    using TParam::TParam;
    void SetAsString(const std::string& Value) override;
};

class TUniParams : public vcl::TParams {
public:
    using TParams::TParams;

protected:
    std::unique_ptr<vcl::TParam> NewParam() override { return std::make_unique<TUniParam>(this); }
};

enum TUpdateAction { uaFail, uaAbort, uaSkip, uaRetry, uaApplied };
using TUpdateRecordEvent =
    std::function<void(vcl::TDataSet* DataSet, vcl::TUpdateKind UpdateKind, TUpdateAction& UpdateAction)>;

struct TUniQueryOptions {
    bool SetFieldsReadOnly = true;
    bool RequiredFields = true;
    bool StrictUpdate = true;
    bool QueryRecCount = false;
};

// The text, parameters and deferred prepare that the family's statements share.
class TUniStatementText {
public:
    explicit TUniStatementText(vcl::TPersistent* Owner);
    vcl::TStrings* SQL() const { return FSQL.get(); }
    vcl::TParams* Params() const { return FParams.get(); }
    bool ParamCheck() const { return FParamCheck; }
    void SetParamCheck(bool Value) { FParamCheck = Value; }
    // Set when the text changes.
    std::function<void()> OnTextChanged;

private:
    std::unique_ptr<vcl::TStringList> FSQL;
    std::unique_ptr<TUniParams> FParams;
    bool FParamCheck = true;
};

// The family's data set: a query, buffered or forward-only (UniDirectional), read-only or
// with cached updates; its result is read whole when it opens.
class TCustomUniDataSet : public vcl::TBufferedDataSet, public IConnectionClient {
public:
    explicit TCustomUniDataSet(vcl::TComponent* AOwner);
    ~TCustomUniDataSet() override;

    TUniConnection* Connection() const { return FConnection; }
    void SetConnection(TUniConnection* Value);
    TUniTransaction* Transaction() const { return FTransaction; }
    void SetTransaction(TUniTransaction* Value);
    TUniTransaction* UpdateTransaction() const { return FUpdateTransaction; }
    void SetUpdateTransaction(TUniTransaction* Value);

    vcl::TStrings* SQL() const { return FText.SQL(); }
    vcl::TParams* Params() const { return FText.Params(); }
    bool ParamCheck() const { return FText.ParamCheck(); }
    void SetParamCheck(bool Value) { FText.SetParamCheck(Value); }
    // Asks for a prepare; it happens at the first open or execute.
    void Prepare();
    void UnPrepare();
    bool Prepared() const { return FPrepareWanted && FCursor.IsPrepared(); }
    // Runs the statement: one with a result set opens the data set with it.
    virtual void Execute();
    int32_t RowsAffected() const { return FRowsAffected; }
    std::string Plan() { return FCursor.Plan(); }

    bool UniDirectional() const { return IsUniDirectional(); }
    void SetUniDirectional(bool Value) { SetUnidirectional(Value); }
    bool CachedUpdates() const { return FCachedUpdates; }
    void SetCachedUpdates(bool Value);
    bool UpdatesPending() const { return ChangeCount() > 0; }
    // Hands every cached change to OnUpdateRecord (in the order made); applied changes
    // leave the cache. Without a handler, or when it answers fail, EDatabaseError.
    void ApplyUpdates();
    void CommitUpdates() { MergeChangeLog(); }
    TUniQueryOptions& Options() { return FOptions; }

    TUpdateRecordEvent OnUpdateRecord;

    vcl::TParams* PSGetParams() override { return Params(); }
    void ConnectionClosing() override;

protected:
    // Prepares the driver statement (when it is not prepared yet).
    virtual void InternalPrepare();
    // The text the driver gets.
    virtual std::string NativeCommand() const;
    TUniConnection& CheckConnection() const;

    void OpenSource() override;
    bool FetchRecords() override;
    void CloseSource() override;
    void InternalPost(const vcl::TRecordBuffer& Buffer, bool Inserting, bool Appending) override;
    bool InternalDelete() override;
    void Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) override;

    TStatementCursor FCursor;
    TUniStatementText FText;

    // Runs the statement (prepared for the run when no prepare was asked for); a cursor's
    // columns and rows are kept for the open that follows.
    ExecResult Run();
    std::vector<ColumnInfo> FColumns;
    std::vector<std::vector<Value>> FRows;
    bool FHaveResult = false;

private:
    void TextChanged();

    TUniConnection* FConnection = nullptr;
    TUniTransaction* FTransaction = nullptr;
    TUniTransaction* FUpdateTransaction = nullptr;
    bool FPrepareWanted = false;
    bool FCachedUpdates = false;
    int32_t FRowsAffected = 0;
    TUniQueryOptions FOptions;
};

class TUniQuery : public TCustomUniDataSet {
public:
    explicit TUniQuery(vcl::TComponent* AOwner) : TCustomUniDataSet(AOwner) {}
    ~TUniQuery() override { DestroyCursor(); }
};

// A stored procedure with the parameters the caller creates; outputs come from the row the
// procedure returns.
class TUniStoredProc : public TCustomUniDataSet {
public:
    explicit TUniStoredProc(vcl::TComponent* AOwner) : TCustomUniDataSet(AOwner) {}
    ~TUniStoredProc() override { DestroyCursor(); }
    const std::string& StoredProcName() const { return FStoredProcName; }
    void SetStoredProcName(const std::string& Value);
    void ExecProc() { Execute(); }
    void Execute() override;

protected:
    std::string NativeCommand() const override;

private:
    std::string FStoredProcName;
};

// A statement without result set. Prepare prepares at once and keeps the statement;
// Execute prepares an unprepared one for the run (through Prepare) and lets it go after.
class TUniSQL : public vcl::TComponent, public IConnectionClient {
public:
    explicit TUniSQL(vcl::TComponent* AOwner);
    ~TUniSQL() override;

    TUniConnection* Connection() const { return FConnection; }
    void SetConnection(TUniConnection* Value);
    TUniTransaction* Transaction() const { return FTransaction; }
    void SetTransaction(TUniTransaction* Value) { FTransaction = Value; }
    vcl::TStrings* SQL() const { return FText.SQL(); }
    vcl::TParams* Params() const { return FText.Params(); }
    bool ParamCheck() const { return FText.ParamCheck(); }
    void SetParamCheck(bool Value) { FText.SetParamCheck(Value); }
    virtual void Prepare();
    void UnPrepare() { FCursor.Unprepare(); }
    bool Prepared() const { return FCursor.IsPrepared(); }
    virtual void Execute();
    int32_t RowsAffected() const { return FRowsAffected; }
    // The identity value of the last insert (MariaDB), the session's last sequence value
    // (PostgreSQL), 0 on Firebird; asked of the server when called.
    int64_t LastInsertId();
    std::string Plan() { return FCursor.Plan(); }

    void ConnectionClosing() override { UnPrepare(); }

protected:
    void Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) override;

private:
    TUniConnection& CheckConnection() const;

    TUniConnection* FConnection = nullptr;
    TUniTransaction* FTransaction = nullptr;
    TUniStatementText FText;
    TStatementCursor FCursor;
    int32_t FRowsAffected = 0;
};

} // namespace db
