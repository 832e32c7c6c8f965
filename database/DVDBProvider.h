// The one connection object of a suite database: TDVDBProvider owns the connection and the
// single transaction, makes the statement wrappers in which all SQL runs and hides which
// access family is underneath (TDVDBDBXProvider on dbExpress, TDVDBUniProvider on UniDAC).
// Statements run through TDVDBQuery::ExecSQLRetry, the system's one answer to concurrent
// writers: a statement that fails on a record lock is run again 100 ms later, 22 runs in all,
// before the user is asked whether to try again.
#pragma once

#include "database/DVDBTypes.h"
#include "database/DVSoft.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/DB.h"
#include "platform/vcl/SysUtils.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

class TDVDBProvider;
class TDVDBQuery;
class TDVDBStoredProc;

// A statement wrapper class: its virtual constructor (provider, SQL text, bidirectional).
struct TDVDBQueryClassInfo {
    std::unique_ptr<TDVDBQuery> (*Create)(TDVDBProvider* Provider, const std::string& SQL, bool Bidirectional);
};
using TDVDBQueryClass = const TDVDBQueryClassInfo*;
template <class T> TDVDBQueryClass DVDBQueryClassOf() {
    static const TDVDBQueryClassInfo info{[](TDVDBProvider* Provider, const std::string& SQL,
                                             bool Bidirectional) -> std::unique_ptr<TDVDBQuery> {
        return std::make_unique<T>(Provider, SQL, Bidirectional);
    }};
    return &info;
}

struct TDVDBStoredProcClassInfo {
    std::unique_ptr<TDVDBStoredProc> (*Create)(TDVDBProvider* Provider, const std::string& ProcName);
};
using TDVDBStoredProcClass = const TDVDBStoredProcClassInfo*;
template <class T> TDVDBStoredProcClass DVDBStoredProcClassOf() {
    static const TDVDBStoredProcClassInfo info{
        [](TDVDBProvider* Provider, const std::string& ProcName) -> std::unique_ptr<TDVDBStoredProc> {
            return std::make_unique<T>(Provider, ProcName);
        }};
    return &info;
}

class TDVDBProvider : public vcl::TComponent {
public:
    explicit TDVDBProvider(vcl::TComponent* AOwner);

    TDBaseType DBaseType() const { return FDBaseType; }
    virtual void SetDBaseType(TDBaseType Value) { FDBaseType = Value; }
    vcl::TNotifyEvent OnStartTransaction;
    vcl::TNotifyEvent OnCommit;
    vcl::TNotifyEvent OnRollback;

    // The instance number from a process-wide counter (the first provider gets 1).
    int32_t PID() const { return FPID; }
    vcl::TDateTime TransactionStart() const { return FTransactionStart; }
    TDVDBQueryClass QueryClass = nullptr;
    TDVDBQueryClass SQLClass = nullptr;
    TDVDBStoredProcClass StoredProcClass = nullptr;
    vcl::TFieldClass TimeStampFieldClass = nullptr;
    vcl::TFieldClass BcdFieldClass = nullptr;

    virtual bool GetConnected() const = 0;
    virtual std::string GetDatabase() const = 0;
    virtual std::string GetHostName() const = 0;
    virtual bool InTransaction() const = 0;
    virtual std::string GetPassword() const = 0;
    virtual std::string GetRoleName() const = 0;
    virtual std::string GetUserName() const = 0;
    virtual void SetDatabase(const std::string& Value) = 0;
    virtual void SetHostName(const std::string& Value) = 0;
    virtual void SetPassword(const std::string& Value) = 0;
    virtual void SetRoleName(const std::string& Value) = 0;
    virtual void SetUserName(const std::string& Value) = 0;
    // A new, unconnected provider of the same class and settings, without owner.
    virtual std::unique_ptr<TDVDBProvider> Clone() const = 0;
    virtual void Open();
    virtual void Close();
    virtual void StartTransaction();
    virtual void Commit();
    virtual void Rollback();
    // Runs a text without parameters directly on the connection; the rows affected.
    virtual int32_t ExecSQL(const std::string& SQL) = 0;

    std::unique_ptr<TDVDBQuery> CreateQuery(const std::string& SQL = {}, bool Bidirectional = false);
    std::unique_ptr<TDVDBQuery> CreateSQL(const std::string& SQL = {}, bool Bidirectional = false);
    std::unique_ptr<TDVDBStoredProc> CreateStoredProc(const std::string& ProcName);
    // ExecSQL in a transaction of its own when none runs: a failed statement or commit rolls
    // that transaction back (a second error ignored) and is raised.
    int32_t ExecSQLInTransaction(const std::string& SQL);

private:
    // The log lines come before the real commit or rollback.
    void EndTransaction(const vcl::TNotifyEvent& Event, const char* Element);
    std::string PIDAttribute() const;

    TDBaseType FDBaseType = dbtFirebird;
    int32_t FPID;
    vcl::TDateTime FTransactionStart = 0;
    bool FTransactionLogged = false;
};

enum TDVLockHandling : uint8_t {
    lhAskAbort = 0,
    lhAskAbortShort = 1,
    lhRaise = 2,
    lhAskRaise = 3,
    lhIgnore = 4,
    lhAskIgnore = 5,
};

// The texts of the lock question.
extern const vcl::TResStringRec SDVRecordLockedShort;
extern const vcl::TResStringRec SDVRecordLocked;

// The waits between the runs of ExecSQLRetry; tests record them instead of waiting. An
// empty function restores the real sleep.
using TDVRetrySleep = std::function<void(uint32_t Milliseconds)>;
void SetDVRetrySleep(TDVRetrySleep Sleep);

// One SQL statement on a provider's connection; its creator frees it, and with it what it
// owns (the reference count is not used).
class TDVDBQuery : public TDVInterfacedObject {
public:
    TDVDBQuery(TDVDBProvider* AProvider, bool Bidirectional) : Provider(AProvider), Unidirectional(!Bidirectional) {}

    vcl::TFields* Fields = nullptr;
    vcl::TDataSet* DataSet = nullptr;
    TDVDBProvider* Provider;
    vcl::TParams* Params = nullptr;
    bool Unidirectional;

    virtual int32_t ExecSQL() = 0;
    virtual std::string GetSQL() const = 0;
    virtual void SetSQL(const std::string& Value) = 0;
    virtual bool GetPrepared() const = 0;
    virtual void SetPrepared(bool Value) = 0;
    virtual bool GetParamCheck() const = 0;
    virtual void SetParamCheck(bool Value) = 0;
    virtual void ApplyUpdates() = 0;
    virtual void MakeEditable() {}

    void Open();
    // Runs the statement, retrying a lock as `Mode` says; every run binds the values the
    // parameters had when it was called.
    int32_t ExecSQLRetry(TDVLockHandling Mode);

private:
    // The block the log gets (when active) before the user is asked.
    void LogLockException(const std::exception_ptr& LockError) const;
};

class TDVDBStoredProc : public TDVInterfacedObject {
public:
    explicit TDVDBStoredProc(TDVDBProvider* AProvider) : Provider(AProvider) {}

    TDVDBProvider* Provider;
    vcl::TParams* Params = nullptr;

    virtual std::string GetProcName() const = 0;
    virtual void SetProcName(const std::string& Value) = 0;
    virtual bool GetPrepared() const = 0;
    virtual void SetPrepared(bool Value) = 0;
    virtual int32_t ExecProc() = 0;
};

// The provider's class check of the statement constructors: EInvalidCast for a provider of
// another access family.
template <class T> T* DVDBProviderAs(TDVDBProvider* Provider) {
    auto* p = dynamic_cast<T*>(Provider);
    if (!p)
        throw vcl::EInvalidCast("Ungültige Typumwandlung");
    return p;
}
