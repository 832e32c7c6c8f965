// The columns of the suite's designed schema catalogue (vzcatalog.def): every catalogue table in
// catalogue order with the columns the data model knows, in design order, each with its probe
// variables (vzbaseobj.h).
#pragma once

#include "database/DVDBTypes.h"

#include <cstdint>
#include <string>
#include <vector>

enum TCatalogFlags : uint8_t { cfNotNull = 1, cfAutonull = 2, cfBoolean = 4 };

struct TCatalogColumn {
    const char* Field;
    TDVFieldTypes Fieldtype;
    int32_t Size;        // designed length of a varchar or char, else 0
    int32_t InitialSize; // the start value of its size variable
    uint8_t Flags;
    bool Deleted;        // designed as removed: no probe variables
    bool* Exists;
    int32_t* SizeVariable; // varchar and char only
    bool* UTF8;            // varchar, char and memo only
    std::string* DisplayLabel; // free fields only
};

struct TCatalogTable {
    const char* TableName;
    bool* Exists;
    std::vector<TCatalogColumn> Fields;

    // The column of that name (exact), nullptr when the catalogue has none.
    const TCatalogColumn* FindField(const std::string& Name) const;
};

// Keys, indices and triggers of the tables the entity classes, the settings stores and the
// call monitor use; a foreign key points to its target's LFDNR.
struct TCatalogKey {
    const char* Table;
    const char* Keyname;
    TDVKeyTypes KeyType;
    const char* Fields; // comma-separated
    const char* Desttable;
    TDVReferenceRules OnDelete;
    TDVReferenceRules OnUpdate;
};
struct TCatalogIndex {
    const char* Table;
    const char* Indexname;
    const char* Field;
    bool Upper;    // UPPER(Field), computed
    bool Collated; // the upper-cased column in the collation ISO8859_1
    bool Descending;
};
struct TCatalogTrigger {
    const char* Table;
    const char* Triggername;
    TDVTriggerType TriggerType;
};
struct TCatalogGenerator {
    const char* Name;
    int64_t Start; // the value before the first one drawn
};

const std::vector<TCatalogKey>& CatalogKeys();
const std::vector<TCatalogIndex>& CatalogIndices();
// The six triggers that keep EMAIL in lower case.
const std::vector<TCatalogTrigger>& CatalogTriggers();
// The 17 generators in catalogue order.
const std::vector<TCatalogGenerator>& CatalogGenerators();
// The 23 stored procedures (PRC_MAILBAUMROOT has two definitions).
const std::vector<const char*>& CatalogProcedures();
// The index's column expression as the catalogue writes it: "UPPER(NAME)".
std::string IndexExpression(const TCatalogIndex& Index);

class TDVMetaConnection;
// Fills the meta connection with the catalogue: default version "VZ11", the generators (as
// name=start value), the four external functions, the 130 meta tables with their columns,
// keys, indices and triggers, and the procedures. The connection owns what it gets.
void LoadSuiteCatalogue(TDVMetaConnection* Connection);

// The 130 tables in catalogue order.
const std::vector<TCatalogTable>& CatalogTables();
// The table of that name (exact), nullptr when none.
const TCatalogTable* FindCatalogTable(const std::string& Name);
