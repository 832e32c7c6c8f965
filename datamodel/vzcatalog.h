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

// The 130 tables in catalogue order.
const std::vector<TCatalogTable>& CatalogTables();
// The table of that name (exact), nullptr when none.
const TCatalogTable* FindCatalogTable(const std::string& Name);
