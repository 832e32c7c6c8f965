// The schema that the connected database really has ("Ist"): tables with their columns,
// indices, keys and triggers, and the procedures, generators and UDFs, as the live-schema
// readers read them back from the system catalogues. Every list owns its items and finds
// them by name, case ignored.
#pragma once

#include "database/DVDBTypes.h"
#include "database/DVSoft.h"

#include <cstdint>
#include <string>

class TDVMDItem : public TDVItem {};

class TDVMDBaseFieldItem : public TDVMDItem {
public:
    std::string Name;
    TDVFieldTypes FieldType = dvftNone;
    bool NotNull = false;
    int32_t Precision = 0;
    int32_t Scale = 0;
    // In characters.
    int32_t Size = 0;
    std::string CharacterSet;
    std::string Collation;
};

class TDVMDBaseIndexItem : public TDVMDItem {
public:
    // An expression index: Fields holds the expression.
    bool Computed = false;
    bool Descending = false;
    // Comma-separated column names, or the expression.
    std::string Fields;
    std::string Name;
};

class TDVMDBaseKeyItem : public TDVMDItem {
public:
    std::string RefFields;
    std::string RefTable;
    std::string Fields;
    std::string Name;
    TDVKeyTypes KeyType = ktNone;
    TDVReferenceRules DeleteRule = rrNone;
    TDVReferenceRules UpdateRule = rrNone;
};

class TDVMDBaseTriggerItem : public TDVMDItem {
public:
    bool Active = true;
    TDVTriggerTypes TriggerTypes;
    int32_t Position = 0;
    std::string Source;
    std::string Name;
};

class TDVMDBaseProcedureItem : public TDVMDItem {
public:
    std::string InParams;
    std::string Name;
    std::string OutParams;
    std::string Source;
};

class TDVMDBaseTableItem : public TDVMDItem {
public:
    std::string Name;
};

class TDVMDBaseGeneratorItem : public TDVMDItem {
public:
    std::string Name;
};

class TDVMDBaseUDFItem : public TDVMDItem {
public:
    std::string Name;
};

class TDVMDIstFieldItem : public TDVMDBaseFieldItem {};
class TDVMDIstIndexItem : public TDVMDBaseIndexItem {};
class TDVMDIstKeyItem : public TDVMDBaseKeyItem {};
class TDVMDIstTriggerItem : public TDVMDBaseTriggerItem {};
class TDVMDIstProcedureItem : public TDVMDBaseProcedureItem {};
class TDVMDIstGeneratorItem : public TDVMDBaseGeneratorItem {};
class TDVMDIstUDFItem : public TDVMDBaseUDFItem {};

// A keyed list of one item class: items are made by the list under their name.
template <class T> class TDVMDIstItems : public TDVItemKeyList {
public:
    using Item = T;

    // A new item of that name, owned by the list.
    T* Add(const std::string& Name) {
        auto* item = new T;
        item->Name = Name;
        AddItem(Name, item);
        return item;
    }
    T* Items(int32_t Index) const { return static_cast<T*>(GetItem(Index)); }
    // The item of that name (case ignored), nullptr when none.
    T* Find(const std::string& Name) const { return static_cast<T*>(FindItem(Name)); }
};

class TDVMDIstFieldItems : public TDVMDIstItems<TDVMDIstFieldItem> {};
class TDVMDIstIndexItems : public TDVMDIstItems<TDVMDIstIndexItem> {};
class TDVMDIstKeyItems : public TDVMDIstItems<TDVMDIstKeyItem> {};
class TDVMDIstTriggerItems : public TDVMDIstItems<TDVMDIstTriggerItem> {};
class TDVMDIstProcedureItems : public TDVMDIstItems<TDVMDIstProcedureItem> {};
class TDVMDIstGeneratorItems : public TDVMDIstItems<TDVMDIstGeneratorItem> {};
class TDVMDIstUDFItems : public TDVMDIstItems<TDVMDIstUDFItem> {};

class TDVMDIstTableItem : public TDVMDBaseTableItem {
public:
    TDVMDIstFieldItems* Fields() { return &FFields; }
    TDVMDIstIndexItems* Indices() { return &FIndices; }
    TDVMDIstKeyItems* Keys() { return &FKeys; }
    TDVMDIstTriggerItems* Triggers() { return &FTriggers; }

private:
    TDVMDIstFieldItems FFields;
    TDVMDIstIndexItems FIndices;
    TDVMDIstKeyItems FKeys;
    TDVMDIstTriggerItems FTriggers;
};

class TDVMDIstTableItems : public TDVMDIstItems<TDVMDIstTableItem> {};

class TDVMDIstData : public TDVInterfacedObject {
public:
    TDVMDIstGeneratorItems* Generators() { return &FGenerators; }
    TDVMDIstProcedureItems* Procedures() { return &FProcedures; }
    TDVMDIstTableItems* Tables() { return &FTables; }
    TDVMDIstUDFItems* UDFs() { return &FUDFs; }

private:
    TDVMDIstGeneratorItems FGenerators;
    TDVMDIstProcedureItems FProcedures;
    TDVMDIstTableItems FTables;
    TDVMDIstUDFItems FUDFs;
};
