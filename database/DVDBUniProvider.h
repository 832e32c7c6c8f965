// The provider on the UniDAC family: one connection and one transaction (closed by commit),
// and its statement wrappers (a traced query, a traced SQL statement, a stored procedure).
#pragma once

#include "database/DVDBProvider.h"
#include "database/DVDBTrace.h"
#include "platform/db/Uni.h"

#include <memory>
#include <string>

class TDVDBUniProvider : public TDVDBProvider {
public:
    explicit TDVDBUniProvider(vcl::TComponent* AOwner);

    TDVUniConnection* UniConnection() const { return FConnection; }
    TDVUniTransaction* UniTransaction() const { return FTransaction; }

    bool GetConnected() const override;
    std::string GetDatabase() const override;
    std::string GetHostName() const override;
    bool InTransaction() const override;
    std::string GetPassword() const override;
    std::string GetRoleName() const override;
    std::string GetUserName() const override;
    // Chooses the connection's provider name for the database kind.
    void SetDBaseType(TDBaseType Value) override;
    void SetDatabase(const std::string& Value) override;
    void SetHostName(const std::string& Value) override;
    void SetPassword(const std::string& Value) override;
    void SetRoleName(const std::string& Value) override;
    void SetUserName(const std::string& Value) override;
    std::unique_ptr<TDVDBProvider> Clone() const override;
    void Open() override;
    void Close() override;
    void StartTransaction() override;
    void Commit() override;
    void Rollback() override;
    int32_t ExecSQL(const std::string& SQL) override;

private:
    TDVUniConnection* FConnection;
    TDVUniTransaction* FTransaction;
};

// The component name of a new statement: "qry" and a packed GUID.
std::string NewDVQueryName();

class TDVDBUniQuery : public TDVDBQuery {
public:
    TDVDBUniQuery(TDVDBProvider* AProvider, const std::string& SQL, bool Bidirectional);

    TDVUniQuery* Query() const { return FQuery.get(); }

    int32_t ExecSQL() override;
    std::string GetSQL() const override;
    void SetSQL(const std::string& Value) override;
    bool GetPrepared() const override;
    // Only false is passed on: a prepare is asked for by the run itself.
    void SetPrepared(bool Value) override;
    bool GetParamCheck() const override;
    void SetParamCheck(bool Value) override;
    void ApplyUpdates() override;
    // Cached updates that are reported applied without being written.
    void MakeEditable() override;

private:
    std::unique_ptr<TDVUniQuery> FQuery;
};

class TDVDBUniSQL : public TDVDBQuery {
public:
    TDVDBUniSQL(TDVDBProvider* AProvider, const std::string& SQL, bool Bidirectional);

    TDVUniSQL* Statement() const { return FSQL.get(); }
    // The identity value the last insert generated.
    int64_t LastInsertId();

    int32_t ExecSQL() override;
    std::string GetSQL() const override;
    void SetSQL(const std::string& Value) override;
    bool GetPrepared() const override;
    void SetPrepared(bool Value) override;
    bool GetParamCheck() const override;
    void SetParamCheck(bool Value) override;
    void ApplyUpdates() override {}

private:
    std::unique_ptr<TDVUniSQL> FSQL;
};

class TDVDBUniStoredProc : public TDVDBStoredProc {
public:
    TDVDBUniStoredProc(TDVDBProvider* AProvider, const std::string& ProcName);

    std::string GetProcName() const override;
    void SetProcName(const std::string& Value) override;
    bool GetPrepared() const override;
    void SetPrepared(bool Value) override;
    int32_t ExecProc() override;

private:
    std::unique_ptr<db::TUniStoredProc> FProc;
};
