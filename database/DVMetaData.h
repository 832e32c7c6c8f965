// The metadata model: the designed schema held as data. A meta connection is the root; meta
// tables, meta procedures and the query definitions (DVQuery) register with it. At run time
// the model reads the live schema once and marks which designed tables exist and which
// query definitions can be used (CheckDatabase), marks designed columns that the live
// database lacks (MarkFieldMissing, MarkQueryFieldsMissing) and frees the business-object
// pools of all query definitions at shutdown (ClearPools).
//
// The components are plain classes filled in code. The schema-maintenance data (versions,
// dates, SQL to run around creation, sources, product-version sets) is kept and not evaluated.
#pragma once

#include "database/DVDBProvider.h"
#include "database/DVDBTypes.h"
#include "database/DVMDIstData.h"
#include "database/VelantiProducts.h"
#include "platform/vcl/Classes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>


class TDVMetaConnection;
class TDVMetaTable;
class TDVMTFields;
class TDVQuery;

using TTextNotify = std::function<void(vcl::TObject* Sender, const std::string& Text)>;
using TDVActiveFirebirdClientsEvent = std::function<void(vcl::TObject* Sender, bool& ADone)>;

// What every item of the model carries: the dates of creation and change.
struct TDVMTItem {
    TDVMTItem();
    virtual ~TDVMTItem() = default;
    vcl::TDateTime Erstellt;
    vcl::TDateTime Geaendert;
    TProduktVersionen NurInPV;
    TProduktVersionen NichtInPV;
    virtual std::string DisplayName() const = 0;
};

// A designed column.
class TDVMTField : public TDVMTItem {
public:
    explicit TDVMTField(TDVMTFields* Collection = nullptr);
    ~TDVMTField() override;
    TDVMTField(const TDVMTField&) = delete;
    TDVMTField& operator=(const TDVMTField&) = delete;

    const std::string& Fieldname() const { return FFieldname; }
    // Keeps the collection's name index current.
    void SetFieldname(const std::string& Value);

    std::string AfterCreateSQL;
    TDVFieldTypes Fieldtype = dvftNone;
    int32_t Size = 0;
    int32_t Precision = 0;
    int32_t Scale = 0;
    bool isNotNull = false;
    bool isBoolean = false;
    bool autonull = false;
    std::string ver;
    std::string Displaylabel;
    int32_t DisplayWidth = 0;
    bool Visible = true;
    TDVVerwendungszweck Verwendungszweck = vzNone;
    std::string Bemerkung;
    std::string DefaultValue;
    bool Deleted = false;
    bool isUnicode = false;
    // Not in the live database: left out of everything generated.
    bool MissingInDB = false;

    // Copies every property (MissingInDB too) except Geaendert, which becomes now.
    void Assign(const TDVMTField& Source);
    // The column's SQL type text for a database kind.
    std::string GetSQLType(TDBaseType DBaseType) const;
    // The field name, a blank and the Firebird type text.
    std::string DisplayName() const override;

private:
    friend class TDVMTFields;
    TDVMTFields* FCollection;
    std::string FFieldname;
};

// The columns of a meta table in design order, with a case-insensitive name index.
class TDVMTFields {
public:
    TDVMTFields() = default;
    ~TDVMTFields();
    TDVMTFields(const TDVMTFields&) = delete;
    TDVMTFields& operator=(const TDVMTFields&) = delete;

    int32_t Count() const { return int32_t(FItems.size()); }
    TDVMTField* Items(int32_t Index) const { return FItems.at(size_t(Index)).get(); }
    TDVMTField* Add();
    TDVMTField* Add(const std::string& Fieldname, TDVFieldTypes Fieldtype, int32_t Size = 0);
    void Delete(int32_t Index);
    void Clear();
    // The first item of that name (case ignored), nullptr when none.
    TDVMTField* FindField(const std::string& Name) const;
    // Copies the items.
    void Assign(const TDVMTFields& Source);

private:
    friend class TDVMTField;
    void IndexRemove(TDVMTField* Item);
    void IndexAdd(TDVMTField* Item);

    std::vector<std::unique_ptr<TDVMTField>> FItems;
    std::unordered_map<std::string, std::vector<TDVMTField*>> FIndex;
};

struct TDVMTIndex : TDVMTItem {
    std::string AfterCreateSQL;
    std::string Indexname;
    bool Descending = false;
    std::string Fields;
    std::string Bemerkung;
    bool ComputedBy = false;
    bool Deleted = false;
    std::string DisplayName() const override { return Indexname; }
};

struct TDVMTKey : TDVMTItem {
    std::string Keyname;
    TDVKeyTypes KeyType = ktNone;
    std::string Fields;
    std::string Desttable;
    std::string Destfields;
    TDVReferenceRules OnDelete = rrNone;
    TDVReferenceRules OnUpdate = rrNone;
    std::string Bemerkung;
    std::string BeforeCreateSQL;
    bool Deleted = false;
    std::string DisplayName() const override { return Keyname; }
};

struct TDVMTTrigger : TDVMTItem {
    bool Active = true;
    std::string AfterCreateSQL;
    std::string Triggername;
    std::string Bemerkung;
    bool Deleted = false;
    int32_t Position = 0;
    std::string Sourcecode;
    TDVTriggerTypes TriggerTypes;
    std::string DisplayName() const override { return Triggername; }
};

struct TDVMTUDF : TDVMTItem {
    std::string UDFName;
    std::string Sourcecode;
    std::string DisplayName() const override { return UDFName; }
};

// A component that registers with a meta connection (its parent in the designed schema):
// registration moves with the connection, destruction unregisters.
class TDVMetaChild : public vcl::TComponent {
public:
    explicit TDVMetaChild(vcl::TComponent* AOwner) : vcl::TComponent(AOwner) {}
    TDVMetaConnection* MetaConnection() const { return FMetaConnection; }
    // Moves the registration to Value (nothing when it is the same).
    virtual void SetMetaConnection(TDVMetaConnection* Value) = 0;

protected:
    friend class TDVMetaConnection;
    TDVMetaConnection* FMetaConnection = nullptr;
};

class TDVMetaTable : public TDVMetaChild {
public:
    explicit TDVMetaTable(vcl::TComponent* AOwner, TDVMetaConnection* Connection = nullptr);
    ~TDVMetaTable() override;

    void SetMetaConnection(TDVMetaConnection* Value) override;

    std::string TableName;
    TDVMTFields Fields;
    std::vector<std::unique_ptr<TDVMTIndex>> Indices;
    std::vector<std::unique_ptr<TDVMTKey>> Keys;
    std::vector<std::unique_ptr<TDVMTTrigger>> Triggers;
    std::string DefaultVer;
    std::string Bemerkung;
    vcl::TDateTime Erstellt;
    vcl::TDateTime Geaendert;
    int32_t MajorVersion = 1;
    int32_t MinorVersion = 0;
    std::string DBNickname;
    TProduktVersionen NurInPV;
    TProduktVersionen NichtInPV;
    vcl::TStringList STPBlacklist;
    vcl::TNotifyEvent OnChanged;
    // The table has just been created; whoever creates it sets this before raising OnChanged,
    // whose handler clears it again.
    bool NewTable = false;
    // Set by CheckDatabase.
    bool ExistsInDB = false;
};

class TDVMetaProcedure : public TDVMetaChild {
public:
    explicit TDVMetaProcedure(vcl::TComponent* AOwner, TDVMetaConnection* Connection = nullptr);
    ~TDVMetaProcedure() override;

    void SetMetaConnection(TDVMetaConnection* Value) override;

    std::string AfterCreateSQL;
    std::string Bemerkung;
    std::string DefaultVer;
    bool Deleted = false;
    vcl::TDateTime Erstellt;
    vcl::TDateTime Geaendert;
    int32_t MajorVersion = 1;
    int32_t MinorVersion = 0;
    TProduktVersionen NurInPV;
    TProduktVersionen NichtInPV;
    std::string Procedurename;
    std::string Sourcecode;
    std::string Parameter;
    std::string Returns;
    vcl::TStringList STPBlacklist;
};

// How the live schema is filled: by the schema reader of the provider's database kind
// unless a test gives its own.
using TDVMetaDataReader = std::function<void(TDVDBProvider* Provider, TDVMDIstData* Data)>;

// The holder of the live schema read back from the server.
class TDVMetaData : public vcl::TComponent {
public:
    explicit TDVMetaData(vcl::TComponent* AOwner);

    // Plain reference, no free notification.
    TDVDBProvider* DVDBProvider = nullptr;
    // Reads the live schema the first time; later calls return at once. "DVDBProvider fehlt!"
    // without provider (the schema stays unread, so a later call tries again).
    bool ReadActual();
    bool IsRead() const { return FRead; }
    TDVMDIstData* IstData() const { return FIstData.get(); }
    // The live schema holds a table of that name (case ignored).
    bool TableExists(const std::string& Name) const;
    TDVMetaDataReader Reader;

private:
    bool FRead = false;
    vcl::IPtr<TDVMDIstData> FIstData;
};

class TDVMetaConnection : public vcl::TComponent {
public:
    explicit TDVMetaConnection(vcl::TComponent* AOwner);
    // Frees every registered table, query definition and procedure.
    ~TDVMetaConnection() override;

    std::string DefaultVer;
    vcl::TStringList Generators;
    std::string IniFile;
    std::string ZuzePfad;
    std::string TeXDokuPfad;
    std::vector<std::unique_ptr<TDVMTUDF>> UDFs;
    TDVActiveFirebirdClientsEvent OnActiveFirebirdClients;
    TTextNotify OnDebug;
    TTextNotify OnProcess;

    TDVDBProvider* DVDBProvider() const { return FDVDBProvider; }
    void SetDVDBProvider(TDVDBProvider* Value);
    TDVMetaData* DVMetaData() const { return FDVMetaData; }
    void SetDVMetaData(TDVMetaData* Value);

    // The first registered table of that name (case ignored), nullptr when none.
    TDVMetaTable* FindTable(const std::string& Name) const;
    int32_t TableCount() const { return int32_t(FTables.size()); }
    TDVMetaTable* Tables(int32_t Index) const { return FTables.at(size_t(Index)); }
    int32_t QueryCount() const { return int32_t(FQueries.size()); }
    TDVQuery* Queries(int32_t Index) const { return FQueries.at(size_t(Index)); }
    int32_t ProcedureCount() const { return int32_t(FProcedures.size()); }
    TDVMetaProcedure* Procedures(int32_t Index) const { return FProcedures.at(size_t(Index)); }

    // Reads the live schema (once) and sets ExistsInDB of every table and TablesExist of
    // every query definition.
    void CheckDatabase();
    void MarkFieldMissing(const std::string& TableName, const std::string& FieldName);
    // Marks the column in every query definition that selects from the table (under any
    // alias, every occurrence).
    void MarkQueryFieldsMissing(const std::string& TableName, const std::string& FieldName);
    // Frees the pooled business objects of every query definition.
    void ClearPools();

    void RegisterTable(TDVMetaTable* Table);
    void UnregisterTable(TDVMetaTable* Table);
    void RegisterQuery(TDVQuery* Query);
    void UnregisterQuery(TDVQuery* Query);
    void RegisterProcedure(TDVMetaProcedure* Procedure);
    void UnregisterProcedure(TDVMetaProcedure* Procedure);

protected:
    void Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) override;

private:
    template <class T> void Register(std::vector<T*>& List, T* Child);
    template <class T> void Unregister(std::vector<T*>& List, T* Child);

    TDVDBProvider* FDVDBProvider = nullptr;
    TDVMetaData* FDVMetaData = nullptr;
    std::vector<TDVMetaTable*> FTables;
    std::vector<TDVQuery*> FQueries;
    std::vector<TDVMetaProcedure*> FProcedures;
};

// The settings with which the entity classes were generated; nothing reads them at run time.
struct TDVDBObjModellerItem {
    bool GenerateFramework = true;
    std::string ModellBasisKlasse;
    std::string ModellBasisInterface;
    std::string ModellKlasse;
    std::string ModellQuery;
    std::string ModellDataset;
    bool FldProperties = true;
    bool GenerateObjUnit = true;
    std::string ObjUnitname;
    bool GenerateStarter = true;
    bool NumProperties = false;
    bool BoolProperties = false;
    std::string StarterBasisKlasse;
    std::string StarterBasisInterface;
    std::string StarterKlasse;
    std::string StarterQuery;
    std::string StarterQueryPrefix;
    int32_t StarterQueryPool = 0;
    bool StarterVarObj = false;
    std::string DisplayName() const { return StarterKlasse + " (" + ModellQuery + ")"; }
};

class TDVDBObjModeller : public vcl::TComponent {
public:
    explicit TDVDBObjModeller(vcl::TComponent* AOwner);

    TDVMetaConnection* DVMetaConnection() const { return FDVMetaConnection; }
    void SetDVMetaConnection(TDVMetaConnection* Value);

    vcl::TStringList UsesModeller;
    vcl::TStringList UsesStarter;
    std::string Outputpath;
    std::string FileModeller;
    std::string FileStarter;
    std::string DefBasisKlasse = "TDVDBObject";
    std::string DefBasisInterface = "IID_IDVDBObject";
    std::string DefDataset = "ds";
    std::string DefQueryPrefix;
    vcl::TStringList Globals;
    std::string Benutzerkuerzel;
    std::vector<std::unique_ptr<TDVDBObjModellerItem>> Items;

protected:
    void Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) override;

private:
    TDVMetaConnection* FDVMetaConnection = nullptr;
};
