/*
 * Holds the designed schema in memory and sets flags on it by comparison with the schema read from
 * the server. Tables, procedures and query definitions register with a TDVMetaConnection, which
 * keeps raw pointers to them, deletes those still registered in its destructor and drops a child
 * freed earlier. CheckDatabase makes the comparison: it needs a TDVMetaData with a provider, lets
 * it fill its live schema once through a reader, then looks up the table names. Column lists own
 * their fields and share a name index with them, which the fields update themselves when renamed
 * or destroyed.
 */
#include "database/DVMetaData.h"

#include "Runtime/kxStr.h"
#include "database/DVMDReader.h"
#include "database/DVQuery.h"

#include <algorithm>
#include <filesystem>

namespace {

// Every access to FIndex goes through this key; a lookup with the raw name would miss entries that
// differ only in case.
std::string NameKey(const std::string& Name) {
    return AnsiUpperCase(Name);
}

std::string Sized(const char* Type, int32_t Size) {
    return std::string(Type) + "(" + std::to_string(Size) + ")";
}

std::string Scaled(const char* Type, int32_t Precision, int32_t Scale) {
    return std::string(Type) + "(" + std::to_string(Precision) + "," + std::to_string(Scale) + ")";
}

} // namespace

// Geaendert can copy Erstellt because Erstellt is declared first and so is initialised first; a
// new item thus bears one identical time in both.
TDVMTItem::TDVMTItem() : Erstellt(vcl::Now()), Geaendert(Erstellt) {}

// ---- Fields ------------------------------------------------------------------------

TDVMTField::TDVMTField(TDVMTFields* Collection) : FCollection(Collection) {}

TDVMTField::~TDVMTField() {
    // A field built without a collection has no index entry to leave.
    if (FCollection)
        FCollection->IndexRemove(this);
}

void TDVMTField::SetFieldname(const std::string& Value) {
    // Must run before the name changes: IndexRemove looks the entry up under the current name, and
    // a stale pointer would stay behind under the old one.
    if (FCollection)
        FCollection->IndexRemove(this);
    FFieldname = Value;
    if (FCollection)
        FCollection->IndexAdd(this);
}

void TDVMTField::Assign(const TDVMTField& Source) {
    AfterCreateSQL = Source.AfterCreateSQL;
    // Goes through the setter so that this field's own collection indexes the new name.
    // FCollection itself is not copied: the field stays in the collection it was created for.
    SetFieldname(Source.FFieldname);
    Fieldtype = Source.Fieldtype;
    Size = Source.Size;
    Precision = Source.Precision;
    Scale = Source.Scale;
    isNotNull = Source.isNotNull;
    isBoolean = Source.isBoolean;
    autonull = Source.autonull;
    ver = Source.ver;
    Displaylabel = Source.Displaylabel;
    DisplayWidth = Source.DisplayWidth;
    Visible = Source.Visible;
    Verwendungszweck = Source.Verwendungszweck;
    Bemerkung = Source.Bemerkung;
    DefaultValue = Source.DefaultValue;
    Deleted = Source.Deleted;
    Erstellt = Source.Erstellt;
    isUnicode = Source.isUnicode;
    NichtInPV = Source.NichtInPV;
    NurInPV = Source.NurInPV;
    MissingInDB = Source.MissingInDB;
    Geaendert = vcl::Now();
}

// Sizes come from the field's own values: a varchar of Size 40 gives "varchar(40)", a numeric with
// Precision 15 and Scale 2 gives "numeric(15,2)". Only blob and memo differ by database kind; a
// type without a case, such as dvftNone, gives "-".
std::string TDVMTField::GetSQLType(TDBaseType DBaseType) const {
    const bool pg = DBaseType == dbtPostgreSQL;
    const bool my = DBaseType == dbtMySQL;
    switch (Fieldtype) {
    case dvftBlob:
        return pg ? "bytea" : my ? "longblob" : "blob";
    case dvftChar:
        return Sized("char", Size);
    case dvftDate:
        return "date";
    case dvftDecimal:
        return Scaled("decimal", Precision, Scale);
    case dvftDouble:
        return "double precision";
    case dvftFloat:
        return "float";
    case dvftInteger:
        return "integer";
    case dvftMemo:
        return pg ? "text" : my ? "longtext" : "blob sub_type 1";
    case dvftNumeric:
        return Scaled("numeric", Precision, Scale);
    case dvftSmallint:
        return "smallint";
    case dvftTime:
        return "time";
    case dvftTimestamp:
        return "timestamp";
    case dvftVarchar:
        return Sized("varchar", Size);
    case dvftBoolean:
        return "tinyint(1)";
    case dvftBigInt:
        return "bigint";
    default:
        return "-";
    }
}

std::string TDVMTField::DisplayName() const {
    return FFieldname + " " + GetSQLType(dbtFirebird);
}

TDVMTFields::~TDVMTFields() {
    // Needed although the members free themselves: FIndex is declared after FItems and would be
    // destroyed first, while the field destructors still reach into it.
    Clear();
}

TDVMTField* TDVMTFields::Add() {
    // The new field is in the list but not yet in the index; FindField sees it only after
    // SetFieldname. Growing the vector moves the owning pointers, not the fields, so indexed
    // addresses stay valid.
    FItems.push_back(std::make_unique<TDVMTField>(this));
    return FItems.back().get();
}

TDVMTField* TDVMTFields::Add(const std::string& Fieldname, TDVFieldTypes Fieldtype, int32_t Size) {
    TDVMTField* field = Add();
    field->SetFieldname(Fieldname);
    field->Fieldtype = Fieldtype;
    field->Size = Size;
    return field;
}

void TDVMTFields::Delete(int32_t Index) {
    // Destroying the field also removes its index entry. Index is not checked here and must lie
    // between 0 and Count() - 1.
    FItems.erase(FItems.begin() + Index);
}

void TDVMTFields::Clear() {
    FItems.clear();
}

TDVMTField* TDVMTFields::FindField(const std::string& Name) const {
    const auto it = FIndex.find(NameKey(Name));
    if (it == FIndex.end() || it->second.empty())
        return nullptr;
    // The first in design order when several bear the name.
    TDVMTField* first = nullptr;
    // The index lists fields in the order they were named, which can differ from design order. If
    // item 1 was named "ID" first and item 0 renamed to "id" later, the list holds items 1, 0; the
    // positions compared are 1, then 0, and item 0 is returned.
    size_t firstIndex = FItems.size();
    for (TDVMTField* f : it->second) {
        const auto pos = size_t(std::find_if(FItems.begin(), FItems.end(), [f](const auto& p) { return p.get() == f; }) -
                                FItems.begin());
        if (pos < firstIndex) {
            firstIndex = pos;
            first = f;
        }
    }
    return first;
}

void TDVMTFields::Assign(const TDVMTFields& Source) {
    Clear();
    // Each copy enters the index through its own Assign, so duplicates and their order carry over.
    for (const auto& item : Source.FItems)
        Add()->Assign(*item);
}

void TDVMTFields::IndexRemove(TDVMTField* Item) {
    const auto it = FIndex.find(NameKey(Item->FFieldname));
    if (it == FIndex.end())
        return;
    auto& list = it->second;
    list.erase(std::remove(list.begin(), list.end(), Item), list.end());
    // An emptied list is dropped so that renamed or deleted fields leave no keys behind.
    if (list.empty())
        FIndex.erase(it);
}

void TDVMTFields::IndexAdd(TDVMTField* Item) {
    FIndex[NameKey(Item->FFieldname)].push_back(Item);
}

// ---- Tables and procedures ----------------------------------------------------------

TDVMetaTable::TDVMetaTable(vcl::TComponent* AOwner, TDVMetaConnection* Connection)
    : TDVMetaChild(AOwner), Erstellt(vcl::Now()), Geaendert(Erstellt) {
    // FMetaConnection is still null here, so without a Connection this returns at once and the
    // table stays unregistered.
    SetMetaConnection(Connection);
}

TDVMetaTable::~TDVMetaTable() {
    // Unregisters while the object is still a complete table; the base class has only a pure
    // virtual SetMetaConnection.
    SetMetaConnection(nullptr);
}

void TDVMetaTable::SetMetaConnection(TDVMetaConnection* Value) {
    if (Value == FMetaConnection)
        return;
    // Leaves the old connection before joining the new one. FMetaConnection is not assigned here:
    // Unregister clears it and Register sets it, together with the free notification.
    if (FMetaConnection)
        FMetaConnection->UnregisterTable(this);
    if (Value)
        Value->RegisterTable(this);
}

TDVMetaProcedure::TDVMetaProcedure(vcl::TComponent* AOwner, TDVMetaConnection* Connection)
    : TDVMetaChild(AOwner), Erstellt(vcl::Now()), Geaendert(Erstellt) {
    SetMetaConnection(Connection);
}

TDVMetaProcedure::~TDVMetaProcedure() {
    SetMetaConnection(nullptr);
}

void TDVMetaProcedure::SetMetaConnection(TDVMetaConnection* Value) {
    if (Value == FMetaConnection)
        return;
    if (FMetaConnection)
        FMetaConnection->UnregisterProcedure(this);
    if (Value)
        Value->RegisterProcedure(this);
}

// ---- Live schema --------------------------------------------------------------------

TDVMetaData::TDVMetaData(vcl::TComponent* AOwner) : vcl::TComponent(AOwner), FIstData(new TDVMDIstData) {}

bool TDVMetaData::ReadActual() {
    if (FRead)
        return true;
    if (!DVDBProvider)
        throw vcl::Exception("DVDBProvider fehlt!");
    // A Reader that is set replaces the catalogue reader entirely, but a provider is required in
    // both cases.
    if (Reader)
        Reader(DVDBProvider, FIstData.get());
    else
        GetDVMDReader(DVDBProvider)->ReadMetaData(FIstData.get());
    // Set only after the reader has returned, so an exception leaves the schema unread and the
    // next call tries again.
    FRead = true;
    return true;
}

bool TDVMetaData::TableExists(const std::string& Name) const {
    // Looks only at what has been read so far and does not start a read; ReadActual has to come
    // first.
    return FIstData->Tables()->Find(Name) != nullptr;
}

// ---- Connection ---------------------------------------------------------------------

TDVMetaConnection::TDVMetaConnection(vcl::TComponent* AOwner) : vcl::TComponent(AOwner) {
    // With the error code the call does not throw; if the directory cannot be determined, the path
    // stays empty.
    std::error_code ec;
    TeXDokuPfad = std::filesystem::current_path(ec).string();
}

TDVMetaConnection::~TDVMetaConnection() {
    // Each child leaves its list while it is freed.
    while (!FQueries.empty())
        delete FQueries.back();
    while (!FTables.empty())
        delete FTables.back();
    while (!FProcedures.empty())
        delete FProcedures.back();
    // Provider and live schema are not owned. Setting them to null withdraws the free
    // notifications, so neither refers to this connection after it is gone.
    SetDVDBProvider(nullptr);
    SetDVMetaData(nullptr);
}

void TDVMetaConnection::SetDVDBProvider(TDVDBProvider* Value) {
    if (Value == FDVDBProvider)
        return;
    if (FDVDBProvider)
        FDVDBProvider->RemoveFreeNotification(this);
    FDVDBProvider = Value;
    if (Value)
        Value->FreeNotification(this);
}

void TDVMetaConnection::SetDVMetaData(TDVMetaData* Value) {
    if (Value == FDVMetaData)
        return;
    if (FDVMetaData)
        FDVMetaData->RemoveFreeNotification(this);
    FDVMetaData = Value;
    if (Value)
        Value->FreeNotification(this);
}

void TDVMetaConnection::Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) {
    vcl::TComponent::Notification(AComponent, Operation);
    if (Operation != vcl::opRemove)
        return;
    if (AComponent == FDVDBProvider)
        FDVDBProvider = nullptr;
    if (AComponent == FDVMetaData)
        FDVMetaData = nullptr;
    // Compares addresses only, without touching the component that is being freed. A child that
    // has already unregistered is simply not found.
    const auto same = [AComponent](const vcl::TComponent* c) { return c == AComponent; };
    std::erase_if(FTables, same);
    std::erase_if(FQueries, same);
    std::erase_if(FProcedures, same);
}

TDVMetaTable* TDVMetaConnection::FindTable(const std::string& Name) const {
    for (TDVMetaTable* table : FTables)
        if (AnsiSameText(table->TableName, Name))
            return table;
    return nullptr;
}

void TDVMetaConnection::CheckDatabase() {
    if (!FDVMetaData)
        throw vcl::Exception("Kein DVMetaData Verbindung!");
    // Comes before any flag is set, so a failed read leaves the flags as they were. Later calls
    // compare against the same schema read the first time.
    FDVMetaData->ReadActual();
    for (TDVMetaTable* table : FTables)
        table->ExistsInDB = FDVMetaData->TableExists(table->TableName);
    for (TDVQuery* query : FQueries) {
        // Starts as true, so a query definition without tables counts as usable. With tables A, B,
        // C and B absent, the flag turns false at B and C is not looked up.
        query->TablesExist = true;
        for (const auto& table : query->Tables) {
            if (!query->TablesExist)
                break;
            query->TablesExist = FDVMetaData->TableExists(table->TableName);
        }
    }
}

// An unknown table or column is ignored. The mark is only ever set here, not cleared.
void TDVMetaConnection::MarkFieldMissing(const std::string& TableName, const std::string& FieldName) {
    if (TDVMetaTable* table = FindTable(TableName))
        if (TDVMTField* field = table->Fields.FindField(FieldName))
            field->MissingInDB = true;
}

void TDVMetaConnection::MarkQueryFieldsMissing(const std::string& TableName, const std::string& FieldName) {
    for (TDVQuery* query : FQueries)
        for (const auto& table : query->Tables)
            if (AnsiSameText(table->TableName, TableName))
                if (TDVQueryField* field = table->Fields.FindField(FieldName))
                    field->MissingInDB = true;
}

void TDVMetaConnection::ClearPools() {
    for (TDVQuery* query : FQueries)
        query->ClearPool();
}

// Does not check for duplicates: the child must not be registered yet, which SetMetaConnection
// ensures by leaving the old connection first.
template <class T> void TDVMetaConnection::Register(std::vector<T*>& List, T* Child) {
    List.push_back(Child);
    Child->FMetaConnection = this;
    Child->FreeNotification(this);
}

template <class T> void TDVMetaConnection::Unregister(std::vector<T*>& List, T* Child) {
    const auto it = std::find(List.begin(), List.end(), Child);
    // A child that is not in this list keeps its FMetaConnection, which may point to another
    // connection.
    if (it == List.end())
        return;
    List.erase(it);
    Child->FMetaConnection = nullptr;
    Child->RemoveFreeNotification(this);
}

void TDVMetaConnection::RegisterTable(TDVMetaTable* Table) {
    Register(FTables, Table);
}
void TDVMetaConnection::UnregisterTable(TDVMetaTable* Table) {
    Unregister(FTables, Table);
}
void TDVMetaConnection::RegisterQuery(TDVQuery* Query) {
    Register(FQueries, Query);
}
void TDVMetaConnection::UnregisterQuery(TDVQuery* Query) {
    Unregister(FQueries, Query);
}
void TDVMetaConnection::RegisterProcedure(TDVMetaProcedure* Procedure) {
    Register(FProcedures, Procedure);
}
void TDVMetaConnection::UnregisterProcedure(TDVMetaProcedure* Procedure) {
    Unregister(FProcedures, Procedure);
}

// ---- Modeller -----------------------------------------------------------------------

TDVDBObjModeller::TDVDBObjModeller(vcl::TComponent* AOwner) : vcl::TComponent(AOwner) {
    // The owner's name is taken once, at construction: an owner named "dmMain" gives "dmMain.dvq",
    // and a later renaming does not change it.
    DefQueryPrefix = AOwner ? AOwner->Name() + ".dvq" : "dmDB.dvq";
}

void TDVDBObjModeller::SetDVMetaConnection(TDVMetaConnection* Value) {
    if (Value == FDVMetaConnection)
        return;
    if (FDVMetaConnection)
        FDVMetaConnection->RemoveFreeNotification(this);
    FDVMetaConnection = Value;
    if (Value)
        Value->FreeNotification(this);
}

void TDVDBObjModeller::Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) {
    vcl::TComponent::Notification(AComponent, Operation);
    // The connection is only referenced, so the pointer is cleared when it is freed elsewhere.
    if (Operation == vcl::opRemove && AComponent == FDVMetaConnection)
        FDVMetaConnection = nullptr;
}
