// The query slave binds the shared texts and statements of a business object's query
// definition to the object's data set: it builds the object's select (where clause, order,
// row window in the form of the database kind), runs the insert, update (full, with the
// optimistic check on the change-time column, or changed columns only), delete and lock
// statements with the object's lock handling, refetches the current row by key and refills
// the columns of joined tables when the column that links them changes.
//
// The single-table navigator (TSQLSingleDS) moves a business object through one table in the
// order of a key column with min/max sub-selects, without holding the whole result.
#pragma once

#include "database/DVDBProvider.h"
#include "database/DVQuery.h"
#include "platform/vcl/DB.h"
#include "platform/vcl/SqlTimSt.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern const vcl::TResStringRec SDVTimeFieldParam;
extern const vcl::TResStringRec SDVIDKeyIdentical;
extern const vcl::TResStringRec SDVFetchRowFieldCount;

class TDVQuerySlaveField {
public:
    vcl::TField* DataSetField = nullptr;
    std::string ColumnName;
};

class TDVQuerySlaveTable {
public:
    TDVDBProvider* OwnProvider = nullptr;
    // The query table's statement, or an own copy on OwnProvider.
    TDVDBQuery* TableSelectQuery = nullptr;
    vcl::TField* FillBackField = nullptr;
    std::string TableName;
    std::vector<TDVQuerySlaveField> Fields;

    // Binds to the query table: its statement (a copy with an own provider) and one slave
    // field per column that is not left out.
    void Bind(const TDVQueryTable& Table, bool First, TDVDBProvider* Provider, vcl::TDataSet* DataSet);
    // Rereads the columns by the fill-back field's value (clears them when it is Null or no
    // row is found).
    void Refill();

private:
    std::unique_ptr<TDVDBQuery> FOwnQuery;
};

// One entry of a sort order.
struct TDVOrderByEntry {
    vcl::TField* Field = nullptr;
    bool Descending = false;
    std::string Collation;
};

class TDVQuerySlave {
public:
    TDVQuerySlave() = default;
    ~TDVQuerySlave();
    TDVQuerySlave(const TDVQuerySlave&) = delete;
    TDVQuerySlave& operator=(const TDVQuerySlave&) = delete;

    // Set by the owner before Init.
    TDVQuery* Query = nullptr;
    TDVDBProvider* Provider = nullptr;
    TDVDBQuery* SelectQuery = nullptr;
    vcl::TDataSet* DataSet = nullptr;

    // Set by the owner before GenerateSelect.
    int64_t FirstRows = 0;
    int64_t SkipRows = 0;
    std::string OrderBy;

    void Init();
    void GenerateSelect();
    // The select text for the current settings, as GenerateSelect gives it to SelectQuery.
    std::string SelectText() const;

    void ClearWhere() { FWhereBuild.clear(); }
    void AddCondition(const std::string& Condition);
    void AddParamCondition(const std::string& Alias, const std::string& Column, const std::string& ParamName);
    void AddFieldCondition(const std::string& Alias, const std::string& Column, const std::string& Rest);
    void ApplyWhere() { FWhere = FWhereBuild; }
    const std::string& Where() const { return FWhere; }
    const std::string& WhereBuild() const { return FWhereBuild; }

    uint8_t FilterMode() const { return FFilterMode; }
    void SetFilterMode(uint8_t Mode) { FFilterMode = Mode; }
    void SetOrderBy(const std::vector<TDVOrderByEntry>& Entries);

    bool Distinct() const { return FDistinct; }
    const std::string& SelectCol() const { return FSelectCol; }
    const std::string& SelectFrom() const { return FSelectFrom; }
    vcl::TField* KeyField() const { return FKeyField; }
    const std::string& KeyFieldName() const { return FKeyFieldName; }
    bool KeyIsID() const { return FKeyIsID; }
    vcl::TField* TimeField() const { return FTimeField; }
    const vcl::TSQLTimeStamp& OldTime() const { return FOldTime; }
    const std::vector<vcl::TField*>& Fields() const { return FFields; }
    int32_t TableCount() const { return int32_t(FTables.size()); }
    TDVQuerySlaveTable* Tables(int32_t Index) const { return FTables.at(size_t(Index)).get(); }

    TDVDBQuery* SelectByKeyQuery() const { return FSelectByKeyQuery; }
    TDVDBQuery* InsertQuery() const { return FInsertQuery; }
    TDVDBQuery* UpdateQuery() const { return FUpdateQuery; }
    TDVDBQuery* DeleteQuery() const { return FDeleteQuery; }
    TDVDBQuery* LockQuery() const { return FLockQuery; }

    // Whether a row was written.
    bool Insert(TDVLockHandling LockMode);
    // Raises EDSChangedException when no row matched (changed or deleted by another user).
    void Update(TDVLockHandling LockMode);
    void Delete(TDVLockHandling LockMode);
    void Lock(TDVLockHandling LockMode);
    // Copies the row of that key into the object's fields; whether it was found. A key
    // beyond 32 bits raises ERangeError.
    bool FetchRow(const std::string& ParamName, int64_t Key);
    void RememberTime();
    void RefreshJoinedTables();

    bool ChangedOnly() const { return FChangedOnly; }
    void SetChangedOnly(bool Value);
    void PrepareChangedUpdate();
    TDVDBQuery* ChangedUpdateQuery() const { return FChangedUpdateQuery.get(); }
    const std::string& LastSetList() const { return FLastSetList; }
    const std::vector<bool>& ChangedFlags() const { return FChangedFlags; }

private:
    TDVDBProvider* EffectiveProvider() const;
    void FreeOwnStatements();
    void UpdateAll(TDVLockHandling LockMode);
    void UpdateChanged(TDVLockHandling LockMode);
    TDVDBQuery* NullTimeUpdateQuery();
    void CheckWritable(const TDVDBQuery* Statement, const char* What) const;

    bool FDistinct = false;
    std::string FSelectCol;
    std::string FSelectFrom;
    std::string FWhere;
    std::string FWhereBuild;
    uint8_t FFilterMode = 0;
    std::vector<vcl::TField*> FFields;
    vcl::TField* FKeyField = nullptr;
    std::string FKeyFieldName;
    bool FKeyIsID = false;
    vcl::TField* FTimeField = nullptr;
    std::string FTimeColumn;
    vcl::TSQLTimeStamp FOldTime;
    TDVDBQuery* FSelectByKeyQuery = nullptr;
    TDVDBQuery* FInsertQuery = nullptr;
    TDVDBQuery* FUpdateQuery = nullptr;
    TDVDBQuery* FDeleteQuery = nullptr;
    TDVDBQuery* FLockQuery = nullptr;
    std::vector<std::unique_ptr<TDVDBQuery>> FOwnStatements;
    // The update of a row whose change time is Null: "T is null" in place of "T=:Old_T".
    std::unique_ptr<TDVDBQuery> FNullTimeUpdateQuery;
    bool FChangedOnly = false;
    std::unique_ptr<TDVDBQuery> FChangedUpdateQuery;
    std::string FLastSetList;
    std::vector<bool> FChangedFlags;
    std::vector<std::unique_ptr<TDVQuerySlaveTable>> FTables;
};

class TSQLSingleDS {
public:
    TSQLSingleDS() = default;

    vcl::TDataSet* DataSet = nullptr;

    TDVDBProvider* Provider() const { return FProvider; }
    void SetProvider(TDVDBProvider* Value);
    const std::string& IDField() const { return FIDField; }
    void SetIDField(const std::string& Value);
    const std::string& KeyField() const { return FKeyField; }
    void SetKeyField(const std::string& Value);
    const std::string& TableName() const { return FTableName; }
    void SetTable(const std::string& Value);
    const std::string& Condition() const { return FCondition; }
    void SetCondition(const std::string& Value);

    int64_t First();
    int64_t Last();
    int64_t PriorOrFirst();
    int64_t NextOrLast();
    bool HasRecord() const;

    TDVDBQuery* FirstQuery() const { return FFirst.get(); }
    TDVDBQuery* PriorQuery() const { return FPrior.get(); }
    TDVDBQuery* NextQuery() const { return FNext.get(); }
    TDVDBQuery* LastQuery() const { return FLast.get(); }

private:
    void Rebuild();
    static int64_t ReadID(TDVDBQuery& Query);
    int64_t Neighbour(TDVDBQuery& Query);

    TDVDBProvider* FProvider = nullptr;
    std::string FIDField;
    std::string FKeyField;
    std::string FTableName;
    std::string FCondition;
    std::unique_ptr<TDVDBQuery> FFirst;
    std::unique_ptr<TDVDBQuery> FPrior;
    std::unique_ptr<TDVDBQuery> FNext;
    std::unique_ptr<TDVDBQuery> FLast;
};
