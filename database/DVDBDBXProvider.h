// The provider on the dbExpress family: one TSQLConnection, the dbExpress transaction object
// between StartTransaction and Commit/Rollback, and its statement wrappers (a traced SQL data
// set; when bidirectional a client data set over it through a data-set provider "prov").
#pragma once

#include "database/DVClientDataSet.h"
#include "database/DVDBProvider.h"
#include "database/DVDBTrace.h"
#include "platform/db/SqlExpr.h"
#include "platform/vcl/Provider.h"

#include <memory>
#include <string>

class TDVDBDBXProvider : public TDVDBProvider {
public:
    explicit TDVDBDBXProvider(vcl::TComponent* AOwner);

    db::TSQLConnection* SQLConnection() const { return FSQLConnection; }

    bool GetConnected() const override;
    std::string GetDatabase() const override { return FDatabase; }
    std::string GetHostName() const override { return FHostName; }
    bool InTransaction() const override;
    std::string GetPassword() const override;
    std::string GetRoleName() const override;
    std::string GetUserName() const override;
    void SetDBaseType(TDBaseType Value) override;
    void SetDatabase(const std::string& Value) override;
    void SetHostName(const std::string& Value) override;
    void SetPassword(const std::string& Value) override;
    void SetRoleName(const std::string& Value) override;
    void SetUserName(const std::string& Value) override;
    std::unique_ptr<TDVDBProvider> Clone() const override;
    // Refuses a driver name of another dialect than DBaseType.
    void Open() override;
    void Close() override;
    void StartTransaction() override;
    void Commit() override;
    void Rollback() override;
    int32_t ExecSQL(const std::string& SQL) override;

private:
    // The connection parameters the database and host names make for the database kind.
    void UpdateLocation();

    db::TSQLConnection* FSQLConnection;
    std::string FDatabase;
    std::string FHostName;
    db::TDBXTransaction* FTransaction = nullptr;
};

class TDVDBDBXQuery : public TDVDBQuery {
public:
    TDVDBDBXQuery(TDVDBProvider* AProvider, const std::string& SQL, bool Bidirectional);
    ~TDVDBDBXQuery() override;

    TDVSQLDataSet* SQLDataSet() const { return FSQLDataSet.get(); }
    TDVClientDataSet* ClientDataSet() const { return FClient; }

    int32_t ExecSQL() override;
    std::string GetSQL() const override;
    void SetSQL(const std::string& Value) override;
    bool GetPrepared() const override;
    void SetPrepared(bool Value) override;
    bool GetParamCheck() const override;
    void SetParamCheck(bool Value) override;
    void ApplyUpdates() override;

private:
    // Owns "prov" and the client data set of a bidirectional query (freed before the SQL
    // data set they read).
    std::unique_ptr<vcl::TComponent> FModule;
    std::unique_ptr<TDVSQLDataSet> FSQLDataSet;
    TDVClientDataSet* FClient = nullptr;
};

class TDVDBDBXStoredProc : public TDVDBStoredProc {
public:
    TDVDBDBXStoredProc(TDVDBProvider* AProvider, const std::string& ProcName);

    std::string GetProcName() const override;
    void SetProcName(const std::string& Value) override;
    bool GetPrepared() const override;
    void SetPrepared(bool Value) override;
    int32_t ExecProc() override;

private:
    std::unique_ptr<db::TSQLDataSet> FDataSet;
};
