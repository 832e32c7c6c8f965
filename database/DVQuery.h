// Query definitions: what a business object reads and writes. A definition lists query
// tables (the first is the edited table, the others are joined for lookup columns), their
// columns, calculated columns and filter declarations. From it come, once per definition,
// the texts its business objects share: the select list and the from clause with the joins,
// the select of one row by key, the insert, update, delete and lock statements of the first
// table and a per-table select by key for refilling joined columns. The definition prepares
// them on the meta connection's provider, names the output columns, links its fields to the
// meta fields, keeps the pool of its business objects and builds the full-text condition.
#pragma once

#include "database/DVDBProvider.h"
#include "database/DVDBTypes.h"
#include "database/DVMetaData.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TDVQuery;
class TDVQueryTable;

enum TDVSelectType : uint8_t { stNone = 0, stFrom = 1, stInnerJoin = 2, stLeftOuterJoin = 3, stRightOuterJoin = 4 };

// Captions of the enumerations for an editor.
std::string DVSelectTypeCaption(TDVSelectType Value);
std::string DVModellerFilterTypeCaption(TModellerFilterType Value);
std::string DVFilterUpperTrimCaption(uint8_t Value);

class TDVQueryField {
public:
    explicit TDVQueryField(TDVQueryTable* Table = nullptr) : FQueryTable(Table) {}

    std::string FieldName;
    std::string Aliasname;
    std::string Nickname;
    bool PrimaryKey = false;
    bool FieldChanged = false;
    bool Time = false;
    bool Mark = false;
    bool Inaktiv = false;
    std::string Displaylabel;
    int32_t DisplayWidth = 0;
    bool NoProperty = false;
    bool VirtualGetSet = false;
    bool Visible = true;

    // Built by BuildOutputNames.
    std::string OutputName;
    bool MissingInDB = false;
    TDVMTField* MetaField = nullptr;

    bool IsLeftOut() const { return Inaktiv || MissingInDB; }
    // The table's SQLAlias, ".", FieldName; the bare FieldName without table.
    std::string QualifiedName() const;
    TDVQueryTable* QueryTable() const { return FQueryTable; }
    std::string DisplayName() const { return QualifiedName(); }
    // Copies every property except NoProperty and VirtualGetSet, with OutputName and
    // MissingInDB.
    void Assign(const TDVQueryField& Source);

private:
    TDVQueryTable* FQueryTable;
};

class TDVQueryFields {
public:
    explicit TDVQueryFields(TDVQueryTable* Table = nullptr) : FTable(Table) {}

    int32_t Count() const { return int32_t(FItems.size()); }
    TDVQueryField* Items(int32_t Index) const { return FItems.at(size_t(Index)).get(); }
    TDVQueryField* Add();
    TDVQueryField* Add(const std::string& FieldName, const std::string& Aliasname = {});
    void Clear() { FItems.clear(); }
    // The first field of that name (case ignored), nullptr when none.
    TDVQueryField* FindField(const std::string& Name) const;
    // The fields that are not left out.
    int32_t ActiveCount() const;
    // The select entries of the fields with the prefix; ends with a blank, empty without
    // active fields.
    std::string SelectList(const std::string& Prefix) const;

    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

private:
    TDVQueryTable* FTable;
    std::vector<std::unique_ptr<TDVQueryField>> FItems;
};

// A filter declaration from which the entity-class generator made a typed filter.
struct TDVQueryFilter {
    std::string FieldName;
    std::string FilterName;
    TModellerFilterType FilterType = mftNone;
    bool ManualFilter = false;
    TFilterParamUpperTrim ParamUpperTrim = fputNone;
    TFilterQueryUpperTrim QueryUpperTrim = fqutNone;
    std::string DisplayName() const { return FilterName + " (" + FieldName + ")"; }
};

class TDVQueryTable {
public:
    explicit TDVQueryTable(TDVQuery* Query = nullptr) : Fields(this), FQuery(Query) {}

    std::string TableName;
    std::string Aliasname;
    std::string Nickname;
    std::string Prefix;
    TDVQueryFields Fields;
    TDVSelectType SelectType = stFrom;
    std::string lonTable;
    std::string lonField;
    std::string ronTable;
    std::string ronField;
    std::string JoinAddon;
    bool TabChanged = false;
    bool LookNewFields = false;
    bool LookAllFields = false;
    int32_t FillBack = 0;
    std::vector<TDVQueryFilter> Filters;

    std::string TableSelectSQL;
    std::unique_ptr<TDVDBQuery> TableSelectQuery;

    TDVQuery* Query() const { return FQuery; }
    // The Aliasname, else the TableName.
    const std::string& SQLAlias() const { return Aliasname.empty() ? TableName : Aliasname; }
    // The TableName, and with an alias a blank and the alias.
    std::string TableRef() const { return Aliasname.empty() ? TableName : TableName + " " + Aliasname; }
    std::string DisplayName() const { return TableRef(); }
    TDVQueryField* PrimaryKeyField() const;
    // The output name of the join column by which this table's columns are refilled.
    std::string FillBackFieldName() const;
    void BuildTableSelect();
    // Creates (or frees, without text) the per-table statement on the provider.
    void PrepareTableSelect(TDVDBProvider* Provider);
    // Copies the published properties except Filters, and TableSelectSQL; then prepares
    // the per-table statement on the meta connection's provider, or frees it.
    void Assign(const TDVQueryTable& Source);

private:
    TDVQuery* FQuery;
};

class TDVQueryTables {
public:
    explicit TDVQueryTables(TDVQuery* Query) : FQuery(Query) {}

    int32_t Count() const { return int32_t(FItems.size()); }
    TDVQueryTable* GetItem(int32_t Index) const { return FItems.at(size_t(Index)).get(); }
    TDVQueryTable* Add();
    // The first table whose Aliasname is the name, or whose TableName is when the alias
    // differs (case ignored).
    TDVQueryTable* FindByAlias(const std::string& Name) const;
    // The select list of the whole definition.
    std::string SelectList() const;

    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

private:
    TDVQuery* FQuery;
    std::vector<std::unique_ptr<TDVQueryTable>> FItems;
};

struct TDVQueryInternalField {
    std::string FieldName;
    TDVFieldTypes Fieldtype = dvftNone;
    bool InternalCalc = false;
    int32_t Size = 0;
    int32_t Precision = 0;
    int32_t Scale = 0;
    bool isBoolean = false;
    bool autonull = false;
    std::string ver;
    TDVVerwendungszweck Verwendungszweck = vzNone;
    std::string OrderBy;
    std::string Bemerkung;
    std::string Displaylabel;
    int32_t DisplayWidth = 0;
    bool Visible = true;
    vcl::TDateTime Erstellt = 0;
    vcl::TDateTime Geaendert = 0;
    std::string IfAnweisung;
    bool VirtualGetSet = false;
    std::string DisplayName() const { return FieldName; }
    // Copies FieldName through Visible.
    void Assign(const TDVQueryInternalField& Source);
};

using TDVQGenerateNotify = std::function<void(vcl::TObject* Sender, std::string& SelectCol, std::string& SelectFrom)>;

class TDVQuery : public TDVMetaChild {
public:
    static constexpr int32_t PoolCount = 5;
    static constexpr int32_t PoolSize = 50;

    explicit TDVQuery(vcl::TComponent* AOwner, TDVMetaConnection* Connection = nullptr);
    // Clears the pool, unregisters and frees the statements.
    ~TDVQuery() override;

    // Also frees the select-by-key statement.
    void SetMetaConnection(TDVMetaConnection* Value) override;

    TDVQueryTables Tables;
    std::vector<TDVQueryInternalField> InternalFields;
    std::string Bemerkung;
    bool PrepareOnLoad = false;
    std::string DBNickname;
    bool Distinct = false;
    TDVQGenerateNotify OnGenerate;
    vcl::TDateTime Erstellt;
    vcl::TDateTime Geaendert;

    // Set by CheckDatabase.
    bool TablesExist = true;

    const std::string& SelectCol() const { return FSelectCol; }
    const std::string& SelectFrom() const { return FSelectFrom; }
    const std::string& SelectByKeySQL() const { return FSelectByKeySQL; }
    const std::string& InsertSQL() const { return FInsertSQL; }
    const std::string& UpdateSQL() const { return FUpdateSQL; }
    const std::string& DeleteSQL() const { return FDeleteSQL; }
    const std::string& LockSQL() const { return FLockSQL; }

    TDVDBQuery* SelectByKeyQuery() const { return FSelectByKeyQuery.get(); }
    TDVDBQuery* InsertQuery() const { return FInsertQuery.get(); }
    TDVDBQuery* UpdateQuery() const { return FUpdateQuery.get(); }
    TDVDBQuery* DeleteQuery() const { return FDeleteQuery.get(); }
    TDVDBQuery* LockQuery() const { return FLockQuery.get(); }

    bool Prepared() const { return FPrepared; }
    bool MetaFieldsLinked() const { return FMetaFieldsLinked; }

    void BuildOutputNames();
    // Builds every text. Refuses (EDatabaseError) a definition whose first table is not
    // stFrom, or whose first table has fields but no primary key.
    void Generate();
    // Once per definition: Generate, then the statements on the meta connection's provider.
    void Prepare();
    void LinkMetaFields();
    // The full-text condition over the definition's columns (TableIndex -1: all tables);
    // the text goes in as literals, no parameter.
    std::string FullTextSQL(const std::string& Text, bool OnlyQueryFields, uint8_t Mode, int32_t TableIndex) const;

    // The pools hold business objects; the caller casts to its class.
    vcl::TObject* TakeFromPool(int32_t PoolNumber, bool ReadOnly);
    bool PutToPool(int32_t PoolNumber, vcl::TObject* Object, bool ReadOnly);
    void ClearPool();

private:
    TDVDBProvider* MetaProvider() const;
    void CheckDefinition() const;
    void BuildWriteTexts();
    static void CheckPoolNumber(int32_t PoolNumber);

    std::string FSelectCol;
    std::string FSelectFrom;
    std::string FSelectByKeySQL;
    std::string FInsertSQL;
    std::string FUpdateSQL;
    std::string FDeleteSQL;
    std::string FLockSQL;
    std::unique_ptr<TDVDBQuery> FSelectByKeyQuery;
    std::unique_ptr<TDVDBQuery> FInsertQuery;
    std::unique_ptr<TDVDBQuery> FUpdateQuery;
    std::unique_ptr<TDVDBQuery> FDeleteQuery;
    std::unique_ptr<TDVDBQuery> FLockQuery;
    bool FPrepared = false;
    bool FMetaFieldsLinked = false;
    // [pool][place] holding an editable and a read-only object.
    struct TPoolPlace {
        vcl::TObject* Editable = nullptr;
        vcl::TObject* ReadOnly = nullptr;
    };
    std::array<std::array<TPoolPlace, PoolSize>, PoolCount> FPool{};
};
