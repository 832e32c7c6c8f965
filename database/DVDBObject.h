// The base of every business object: an object is bound to one query definition, reads its
// rows through its data set `ds` and writes every insert, update and delete itself with the
// statements of its query slave; the data set only holds the rows and the edit buffer.
// Objects are expensive to build, so they come from a pool per query definition
// (GetPoolObject) and go back to it (DropPool), reset for their next user.
//
// DVDBObject.cpp holds the lifecycle, the pool, the data set wiring, editing, posting, keys
// and transactions; DVDBObjectFilters.cpp the filter state, opening, counting, ordering and
// navigation.
#pragma once

#include "Runtime/kxClasses.h"
#include "database/DVDBGenerator.h"
#include "database/DVDBProvider.h"
#include "database/DVFilterItems.h"
#include "database/DVQuery.h"
#include "database/DVQueryFilter.h"
#include "database/DVQuerySlave.h"
#include "database/Observer.h"
#include "platform/vcl/DB.h"
#include "platform/vcl/Provider.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TDVClientDataSet;
class TDVDBObject;

// {ACBE4D91-5BB4-463D-8EE5-4C78C3E0CE74}
class IDVDBObject : public virtual vcl::IInterface {
public:
    virtual bool GetActive() = 0;
    virtual void SetActive(bool Value) = 0;
    virtual int32_t GetLfdnr() = 0;
    virtual void SetLfdnr(int32_t Value) = 0;
    virtual bool GetReadOnly() = 0;
    virtual TDVDBProvider* GetProvider() = 0;
    virtual void OpenEmpty() = 0;
    virtual void Append() = 0;
    virtual void Edit() = 0;
    virtual void Post() = 0;
    virtual void First() = 0;
    virtual void Next() = 0;
    virtual void Prior() = 0;
    virtual void Last() = 0;
    virtual bool Eof() = 0;
    virtual bool Bof() = 0;
    virtual int32_t ExecSQL(const std::string& SQL) = 0;
};

using TDVAfterWriteEvent = std::function<void(TDVDBObject* Sender, vcl::TDataSet* DataSet)>;
using TDVObjectEvent = std::function<void(TDVDBObject* Sender)>;

// A typed filter whose value is another business object (its LFDNR); never persisted.
class TDVQueryFilterLinkObjItem : public TDVQueryFilterBaseItem {
public:
    using TDVQueryFilterBaseItem::TDVQueryFilterBaseItem;

    TDVDBObject* LinkObject() const { return FLinkObject; }
    // Active exactly when an object is given; the list's SQL is built again.
    void SetLinkObject(TDVDBObject* Value);

    void AddSQL(uint8_t Mode, std::string& Text) override;
    void LoadFromStrings(const vcl::TStrings& Lines) override;
    void SetParams(vcl::TParams* Params, uint8_t Mode) override;
    void SaveToStrings(vcl::TStrings& Lines) const override;
    void ClearLinkObj() override;

private:
    TDVDBObject* FLinkObject = nullptr;
};

// The constructor a pool factory calls: (query, provider or none, generator or none, read-only).
using TDVDBObjectFactory = std::function<TDVDBObject*(TDVQuery* Query, TDVDBProvider* Provider,
                                                      vcl::IPtr<IDVDBGenerator> Generator, bool ReadOnly)>;

class TDVDBObject : public TkxInterfacedObject, public IDVDBObject {
public:
    // Create (query definition Q, provider P or none, generator G or none, read-only R).
    TDVDBObject(TDVQuery* Query, TDVDBProvider* AProvider, vcl::IPtr<IDVDBGenerator> AGenerator, bool AReadOnly);
    // Prepares the object for release as DropPool does, then frees what it owns.
    ~TDVDBObject() override;
    // The construction steps that call virtual operations (fields, slave, formats, events,
    // filters, reset); the factories run it right after the constructor.
    void AfterConstruction();

    // The class name of logs and texts (the final class's designed name).
    virtual std::string ClassName() const { return vcl::TObject::ClassName(); }

    // ---- Binding
    std::unique_ptr<TDVDBQuery> SelectQuery;
    vcl::TDataSet* ds = nullptr;
    std::unique_ptr<TDVClientDataSet> ClientDataSet;
    std::unique_ptr<vcl::TDataSetProvider> DataSetProvider;
    std::unique_ptr<TDVQuerySlave> Slave;
    std::unique_ptr<TSQLSingleDS> SingleDS;
    TDVDBProvider* Provider = nullptr;
    bool HasOwnProvider = false;
    bool ReadOnly = false;
    vcl::IPtr<IDVDBGenerator> Generator;
    int32_t PoolIndex = 0;
    TDVQuery* Query = nullptr;

    // ---- Identity and diagnosis
    int32_t ObjectID = 0;
    std::string CreatedBy;

    // ---- Schema
    std::string MainAlias;
    std::string MainTable;
    std::string DefaultOrderBy;
    vcl::TFieldClass TimeStampFieldClass = nullptr;
    vcl::TFieldClass BcdFieldClass = nullptr;
    vcl::TFieldClass TimeFieldClass = nullptr;
    bool FloatBcd = false;

    // ---- Common fields, set by CreateFields of the subclass (none when the table lacks them)
    vcl::TField* LfdnrField = nullptr;
    vcl::TField* GeaendertAmField = nullptr;
    vcl::TField* GeaendertVonField = nullptr;
    vcl::TField* AngelegtAmField = nullptr;
    vcl::TField* AngelegtVonField = nullptr;

    // ---- Filters and the filter state (DVDBObjectFilters.cpp)
    std::unique_ptr<TDVQueryFilterList> Filters;
    std::unique_ptr<TDVFilterItems> FilterItems;
    bool FilterEmpty = false;
    int64_t Lfdnr = 0;
    int64_t InvLfdnr = 0;
    int64_t MaxRows = 0;
    int64_t StartRow = 0;
    std::string Volltext;
    std::string FilterText;
    bool LfdnrOpen = false;
    // The standard MARK filter (created by CreateFilters).
    TDVQueryFilterBoolItem* MarkFilter = nullptr;

    // ---- Switches
    bool AutoTransaction = false;
    bool AutoLock = false;
    bool AutoRefresh = false;
    TDVLockHandling LockMode = lhAskAbort;
    bool ShowHourglass = true;
    std::string MarkLinkField;
    bool JoinUser = false;

    // ---- Transaction and run state
    bool OwnTransaction = false;
    bool AutoTransactionOpen = false;
    bool Opening = false;
    bool Posting = false;
    bool Refreshing = false;
    bool PacketLimited = false;
    int32_t ControlsDisabled = 0;
    int32_t DataChangeDepth = 0;
    int32_t DataChangeKind = 0;

    // ---- Events
    TDVObjectEvent OnNewRecord;
    TDVObjectEvent OnCalcFields;
    TDVObjectEvent OnBeforeEdit;
    TDVObjectEvent OnAfterEdit;
    TDVObjectEvent OnBeforePost;
    TDVAfterWriteEvent OnAfterWrite;
    TDVObjectEvent OnDataChange;

    std::unique_ptr<TDVObserver> Observer;

    // ---- Lifecycle (3.115)
    virtual void ResetState();
    virtual void InitFieldFormats();
    virtual TDVDBObject* NewEditable() = 0;
    virtual TDVDBObject* NewReadOnly() = 0;
    virtual void CreateFields() {}
    virtual void FreeFields() {}
    void ConnectDataSource(vcl::TDataSource* DataSource);
    std::string GetLogAttributes() const;
    void MsgDebug(const std::string& Text, bool Show);

    // ---- IDVDBObject
    bool GetActive() override;
    void SetActive(bool Value) override;
    int32_t GetLfdnr() override;
    void SetLfdnr(int32_t Value) override;
    bool GetReadOnly() override { return ReadOnly; }
    TDVDBProvider* GetProvider() override { return Provider; }
    void OpenEmpty() override;
    void Append() override;
    void Edit() override;
    void Post() override;
    void First() override;
    void Next() override;
    void Prior() override;
    void Last() override;
    bool Eof() override;
    bool Bof() override;
    int32_t ExecSQL(const std::string& SQL) override;

    // ---- Editing, posting, keys and transactions (3.116)
    virtual void Insert();
    void Cancel();
    void Lock();
    bool RefreshRecord();
    void RefreshJoinedTables();
    void Commit();
    void IntStartTransaction();
    void IntCommit();
    void IntRollback();

    // ---- Filters, opening and navigation (3.117, DVDBObjectFilters.cpp)
    virtual void CreateFilters();
    virtual std::string GetFullTextSQL();
    virtual void BuildWhere();
    virtual void SetFilterParams(vcl::TParams* Params);
    virtual void LoadFilter(const vcl::TStrings& Lines);
    virtual void SaveFilter(vcl::TStrings& Lines);
    virtual void ClearFilter();
    virtual void CopyFilter(TDVDBObject* Other);
    virtual void UseSingleDS();
    virtual void Open();
    virtual void OpenAll();
    virtual void Delete();
    bool OpenLfdnr(int64_t Key);
    int32_t GetCount();
    void Close();
    void PrepareDataset();
    void SetOrderBy(const std::vector<vcl::TField*>& Fields, bool Descending, const std::string& Collation);
    void FilterChanged();
    bool HasRecord();
    // The message with the object's context (prefix, class, creator, active form).
    std::string AddObjectInfo(const std::string& Prefix, const std::string& Message) const;
    void DoDataChange(int32_t Kind);

protected:
    // ---- Data set handlers (3.116)
    virtual void DoNewRecord();
    virtual void DoCalcFields();
    virtual void DoAfterWrite();
    virtual void DoBeforePost();
    void cbBeforeInsert();
    void cbBeforeEdit();
    void cbAfterEdit();
    void cbBeforePost();
    void cbAfterPost();
    void cbBeforeCancel();
    void cbAfterCancel();
    void cbBeforeDelete();
    void cbAfterOpen();
    void cbAfterScroll();
    void cbBeforeScroll();

    // The statement of GetCount, made once.
    std::unique_ptr<TDVDBQuery> FCountQuery;

private:
    friend void DropPoolObject(vcl::TObject* Object);
    friend TDVDBObject* GetPoolObject(const TDVDBObjectFactory& Create, TDVQuery* Query, TDVDBProvider* Provider,
                                      vcl::IPtr<IDVDBGenerator> Generator, int32_t PoolIndex, bool ReadOnly);

    void HookEvents();
    // Cancel, commit of an open own transaction after the report, close, observer code 10.
    void PrepareRelease();
    void Log(const char* Element, const std::string& Text) const;
    void WriteException(const std::exception& E, const std::string& Text) const;
    void RepairKeyAndInsert();
    void WriteRecord();
    void AutoStart();
    void AutoCommit();
    void AutoRollback();
    void EndOwnTransaction(const char* Element, bool CommitIt);

    vcl::IPtr<IDVDBGenerator> FGivenGenerator;
};

// The object to use: from the query's pool at that index and kind when no provider is
// given, else a new one made by Create; entered in the leak list when pooled.
TDVDBObject* GetPoolObject(const TDVDBObjectFactory& Create, TDVQuery* Query, TDVDBProvider* Provider,
                           vcl::IPtr<IDVDBGenerator> Generator, int32_t PoolIndex, bool ReadOnly);
template <class C>
C* GetPoolObject(TDVQuery* Query, TDVDBProvider* Provider, vcl::IPtr<IDVDBGenerator> Generator, int32_t PoolIndex,
                 bool ReadOnly) {
    return static_cast<C*>(GetPoolObject(
        [](TDVQuery* Q, TDVDBProvider* P, vcl::IPtr<IDVDBGenerator> G, bool R) -> TDVDBObject* {
            auto* object = new C(Q, P, G, R);
            try {
                object->AfterConstruction();
            } catch (...) {
                delete object;
                throw;
            }
            return object;
        },
        Query, Provider, Generator, PoolIndex, ReadOnly));
}

// Gives a business object back (to its pool, or frees it); any other object is freed.
void DropPoolObject(vcl::TObject* Object);
// DropPoolObject, with the variable set to none first.
template <class T> void DropPool(T*& Object) {
    T* object = Object;
    Object = nullptr;
    DropPoolObject(object);
}
// Reports the objects still handed out (under a debugger), then forgets them.
void TestLeak();
int32_t LeakPoolCount();

// The generator of objects without own provider (the data module's GEN_LFDNR).
void SetDefaultLfdnrGenerator(vcl::IPtr<IDVDBGenerator> Generator);
vcl::IPtr<IDVDBGenerator> DefaultLfdnrGenerator();
// The class name and "(ObjectID)" of the object whose own transaction is open.
const std::string& TransactionHolder();

// The class name of the active form, empty without one; tests set their own.
using TDVActiveFormName = std::function<std::string()>;
void SetDVActiveFormName(TDVActiveFormName Source);
std::string DVActiveFormName();
