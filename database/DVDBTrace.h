// The framework's traced data sets over both access families (every statement opened,
// executed or prepared goes to the diagnosis log when its SQL switch is on, and every failing
// one with its text whatever the switches say), the empty connection and transaction classes
// of the UniDAC provider, the classification of database errors, and the routines that copy
// values between fields and parameters.
#pragma once

#include "database/DVClientDataSet.h"
#include "database/DVSoft.h"
#include "platform/db/SqlExpr.h"
#include "platform/db/Uni.h"
#include "platform/vcl/DB.h"

#include <exception>
#include <string>

// Errors of the drivers are classified by their kind; only other exceptions by their text.
bool IsPrimaryKeyException(const std::exception& E);
bool IsUniqueException(const std::exception& E);
bool IsLockException(const std::exception& E);

// Copies S's value into D only when it differs (so an unchanged record stays unmodified);
// a null S clears D.
void AssignFieldValue(vcl::TField* D, const vcl::TField* S);
// A field's type, value and size into a parameter, marked bound; nothing for no field. A
// date-time or time-stamp field binds its stored value as it is.
void AssignParamValue(vcl::TParam* P, const vcl::TField* F);
void DateTimeToParam(vcl::TParam* P, vcl::TDateTime Value);
// The bytes into a parameter typed blob.
void BlobToParam(vcl::TParam* P, const TDVBytes& Value);
void ParamDataType(vcl::TParam* P, vcl::TFieldType Type);
// Whether the field's value differs from its old value (an error while comparing counts as
// a change).
bool FieldChanged(const vcl::TField* F);
std::string TrimNullByteFromMemo(const std::string& Text);

// The plan the server reports for the prepared statement (Firebird; empty elsewhere and
// for an unprepared statement). A plan that cannot be read is logged, never raised.
std::string GetFBPlan(db::TCustomSQLDataSet& DataSet);
std::string GetFBPlan(db::TCustomUniDataSet& DataSet);
std::string GetFBPlan(db::TUniSQL& Statement);

// One traced operation: with the log's SQL switch on, its element (command, parameters,
// rows, time, plan) is open from Begin until the operation ends; a failure is logged with
// the statement text whatever the switches say, once however deeply the operations nest.
class TDVTracedOperation {
public:
    TDVTracedOperation(const char* Element, bool& InTrace);
    ~TDVTracedOperation();
    TDVTracedOperation(const TDVTracedOperation&) = delete;
    TDVTracedOperation& operator=(const TDVTracedOperation&) = delete;

    // Whether the log's SQL switch is on.
    static bool On();
    // Opens the element; the command is left out for a prepare inside a traced run.
    void Begin(const std::string& SQL, const vcl::TParams* Params);
    bool Begun() const { return FBegun; }
    // After Begin: rows (when given), the time and, with the SQLPlan switch, a plan that is
    // not empty.
    void Finish(const int32_t* Rows, const std::string& Plan);
    void Failed(std::exception& E, const std::string& SQL);
    // Whether the SQLPlan switch asks for plans.
    static bool WantsPlan();

private:
    const char* FElement;
    bool& FInTrace;
    bool FBegun = false;
    bool FOwnsTrace = false;
    double FStart = 0;
};

class TDVSQLDataSet : public db::TSQLDataSet {
public:
    explicit TDVSQLDataSet(vcl::TComponent* AOwner) : db::TSQLDataSet(AOwner) {}
    ~TDVSQLDataSet() override { DestroyCursor(); }

    bool InTrace = false;

    int32_t ExecSQL(bool ExecDirect = false) override;
    void SetActive(bool Value) override;

protected:
    void PrepareStatement() override;

private:
    std::string FPlan; // read at the last prepare
};

class TDVUniQuery : public TDVSecondEvents<db::TUniQuery> {
public:
    explicit TDVUniQuery(vcl::TComponent* AOwner) : TDVSecondEvents<db::TUniQuery>(AOwner) {}
    ~TDVUniQuery() override { DestroyCursor(); }

    bool InTrace = false;

    void Execute() override;
    void SetActive(bool Value) override;

protected:
    void InternalPrepare() override;

private:
    std::string FPlan;
};

class TDVUniSQL : public db::TUniSQL {
public:
    explicit TDVUniSQL(vcl::TComponent* AOwner) : db::TUniSQL(AOwner) {}

    bool InTrace = false;

    void Prepare() override;
    void Execute() override;

private:
    std::string FPlan;
};

class TDVUniConnection : public db::TUniConnection {
public:
    using db::TUniConnection::TUniConnection;
};

class TDVUniTransaction : public db::TUniTransaction {
public:
    using db::TUniTransaction::TUniTransaction;
};
