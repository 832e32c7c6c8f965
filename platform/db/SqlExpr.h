// The dbExpress family on the native drivers: TSQLConnection with its parameter list, its
// transactions and direct execution, and the unidirectional SQL data sets (TSQLDataSet,
// TSQLQuery, TSQLStoredProc). The driver name chooses the back-end ("InterBase" and
// "DevartInterBase" Firebird, "MySQL"/"DevartMySQL" MariaDB, "DevartPostgreSQL"/
// "PostgreSQL" PostgreSQL); the Windows library names are kept as given and not used.
// Outside BeginTransaction every statement runs in autocommit.
#pragma once

#include "platform/db/DataSetCursor.h"
#include "platform/db/Driver.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/DBBuffer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace db {

class TSQLConnection;

struct TDBXIsolations {
    static constexpr int32_t ReadCommitted = 0;
    static constexpr int32_t RepeatableRead = 1;
    static constexpr int32_t DirtyRead = 2;
    static constexpr int32_t Serializable = 3;
};

// A transaction begun by BeginTransaction; ended and freed by CommitFreeAndNil or
// RollbackFreeAndNil.
class TDBXTransaction : public vcl::TObject {
public:
    TSQLConnection* Connection() const { return FConnection; }
    int32_t IsolationLevel() const { return FIsolation; }

private:
    friend class TSQLConnection;
    TDBXTransaction(TSQLConnection* Connection, int32_t Isolation) : FConnection(Connection), FIsolation(Isolation) {}

    TSQLConnection* FConnection;
    int32_t FIsolation;
};

class TSQLConnection : public vcl::TComponent {
public:
    explicit TSQLConnection(vcl::TComponent* AOwner);
    // Closes the data sets and the connection first.
    ~TSQLConnection() override;

    const std::string& DriverName() const { return FDriverName; }
    void SetDriverName(const std::string& Value);
    const std::string& GetDriverFunc() const { return FGetDriverFunc; }
    void SetGetDriverFunc(const std::string& Value) { FGetDriverFunc = Value; }
    const std::string& LibraryName() const { return FLibraryName; }
    void SetLibraryName(const std::string& Value) { FLibraryName = Value; }
    const std::string& VendorLib() const { return FVendorLib; }
    void SetVendorLib(const std::string& Value) { FVendorLib = Value; }
    bool KeepConnection() const { return FKeepConnection; }
    void SetKeepConnection(bool Value) { FKeepConnection = Value; }
    bool LoadParamsOnConnect() const { return FLoadParamsOnConnect; }
    void SetLoadParamsOnConnect(bool Value) { FLoadParamsOnConnect = Value; }
    bool LoginPrompt() const { return FLoginPrompt; }
    void SetLoginPrompt(bool Value) { FLoginPrompt = Value; }
    bool SQLHourGlass() const { return FSQLHourGlass; }
    void SetSQLHourGlass(bool Value) { FSQLHourGlass = Value; }
    uint32_t TableScope() const { return FTableScope; }
    void SetTableScope(uint32_t Value) { FTableScope = Value; }

    // Name=value lines, read at connect: Database ("host:path" or a path for Firebird),
    // HostName, Port, User_Name, Password, RoleName, ServerCharSet or Charset (the
    // client character set), SQLDialect (3 only), "<driver> TransIsolation" (ReadCommited
    // only), WaitOnLocks (True waits for locks; otherwise a lock fails at once),
    // CommitRetain (False only). Other lines are kept and change nothing.
    vcl::TStrings* Params() const { return FParams.get(); }

    bool Connected() const { return FConnection && FConnection->IsOpen(); }
    void SetConnected(bool Value);
    void Open() { SetConnected(true); }
    void Close() { SetConnected(false); }
    bool InTransaction() const { return Connected() && FConnection->InTransaction(); }
    // Read committed is the one isolation the drivers give; another raises.
    TDBXTransaction* BeginTransaction(int32_t Isolation = TDBXIsolations::ReadCommitted);
    void CommitFreeAndNil(TDBXTransaction*& Transaction);
    void RollbackFreeAndNil(TDBXTransaction*& Transaction);
    // Runs a text without parameters; connects first when needed.
    int32_t ExecuteDirect(const std::string& SQL);

    // The dialect of DriverName; EDatabaseError for a driver name that none serves.
    Dialect GetDialect() const;
    // The open native connection (connecting first when needed), for the data sets.
    Connection& NativeConnection();
    void RegisterClient(IConnectionClient* Client);
    void UnregisterClient(IConnectionClient* Client);

private:
    db::ConnectParams ConnectParamsOf() const;
    TxOptions TxOptionsOf() const;
    void CheckParams() const;
    TDBXTransaction* Own(TDBXTransaction* Transaction);
    void EndTransaction(TDBXTransaction*& Transaction, bool Commit);

    std::string FDriverName;
    std::string FGetDriverFunc;
    std::string FLibraryName;
    std::string FVendorLib;
    bool FKeepConnection = true;
    bool FLoadParamsOnConnect = false;
    bool FLoginPrompt = true;
    bool FSQLHourGlass = true;
    uint32_t FTableScope = 0;
    std::unique_ptr<vcl::TStringList> FParams;
    std::unique_ptr<Connection> FConnection;
    std::vector<std::unique_ptr<TDBXTransaction>> FTransactions;
    TConnectionClients FClients;
};

enum TSQLCommandType { ctQuery, ctTable, ctStoredProc };

// A unidirectional, read-only data set over one statement; its result is read whole when
// it opens. ExecSQL runs a statement without result set.
class TCustomSQLDataSet : public vcl::TBufferedDataSet, public IConnectionClient {
public:
    explicit TCustomSQLDataSet(vcl::TComponent* AOwner);
    ~TCustomSQLDataSet() override;

    TSQLConnection* SQLConnection() const { return FSQLConnection; }
    void SetSQLConnection(TSQLConnection* Value);
    TSQLCommandType CommandType() const { return FCommandType; }
    void SetCommandType(TSQLCommandType Value);
    const std::string& CommandText() const { return FCommandText; }
    // Closes and unprepares; with ParamCheck the parameters become those of the text
    // (keeping the values of the names that stay).
    void SetCommandText(const std::string& Value);
    vcl::TParams* Params() const { return FParams.get(); }
    bool ParamCheck() const { return FParamCheck; }
    void SetParamCheck(bool Value) { FParamCheck = Value; }
    bool GetMetadata() const { return FGetMetadata; }
    void SetGetMetadata(bool Value) { FGetMetadata = Value; }
    bool Prepared() const { return FCursor.IsPrepared(); }
    // True prepares at once (connecting when needed); false frees the statement.
    void SetPrepared(bool Value);
    // Runs the statement and returns the rows affected; ExecDirect sends the text as it is.
    virtual int32_t ExecSQL(bool ExecDirect = false);
    int32_t RowsAffected() const { return FRowsAffected; }
    // The server's plan of the prepared statement (Firebird), empty otherwise.
    std::string Plan() { return FCursor.Plan(); }

    vcl::TParams* PSGetParams() override { return FParams.get(); }
    void PSSetCommandText(const std::string& Value) override { SetCommandText(Value); }
    void ConnectionClosing() override;

protected:
    virtual void PrepareStatement();
    // The text the driver gets for the command type.
    std::string NativeCommand() const;

    void OpenSource() override;
    bool FetchRecords() override;
    void CloseSource() override;
    void Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) override;

private:
    TSQLConnection& CheckConnection();

    TSQLConnection* FSQLConnection = nullptr;
    TSQLCommandType FCommandType = ctQuery;
    std::string FCommandText;
    std::unique_ptr<vcl::TParams> FParams;
    bool FParamCheck = true;
    bool FGetMetadata = true;
    bool FKeepPrepared = false;
    int32_t FRowsAffected = 0;
    TStatementCursor FCursor;
    std::vector<std::vector<Value>> FRows;
};

class TSQLDataSet : public TCustomSQLDataSet {
public:
    explicit TSQLDataSet(vcl::TComponent* AOwner) : TCustomSQLDataSet(AOwner) {}
    ~TSQLDataSet() override { DestroyCursor(); }
};

// The text as lines of SQL.
class TSQLQuery : public TCustomSQLDataSet {
public:
    explicit TSQLQuery(vcl::TComponent* AOwner);
    ~TSQLQuery() override { DestroyCursor(); }
    vcl::TStrings* SQL() const { return FSQL.get(); }

private:
    std::unique_ptr<vcl::TStringList> FSQL;
};

// A stored procedure with the parameters the caller creates; outputs come from the row
// the procedure returns.
class TSQLStoredProc : public TCustomSQLDataSet {
public:
    explicit TSQLStoredProc(vcl::TComponent* AOwner);
    ~TSQLStoredProc() override { DestroyCursor(); }
    const std::string& StoredProcName() const { return CommandText(); }
    void SetStoredProcName(const std::string& Value) { SetCommandText(Value); }
    int32_t ExecProc() { return ExecSQL(); }
};

} // namespace db
