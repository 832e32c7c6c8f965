// The live-schema probe: for every table and column of the designed catalogue, what the
// connected database has of it (exists, live length, UTF-8 character set) and the free
// fields' display labels, as process-wide variables named <TABLE>_Exists,
// <TABLE>_<FIELD>_Exists, _Size, _UTF8 and _DisplayLabel. They hold the designed schema
// until PrepareMetaFieldSize sets them from the live one, once, before any business object
// is made; afterwards they are only read, on the user-interface thread.
#pragma once

#include "database/DVMDIstData.h"
#include "datamodel/vzcatalog.h"

#include <cstdint>
#include <functional>
#include <string>

#define KX_TABLE(T) extern bool T##_Exists;
#define KX_VARCHAR(T, F, Size, Flags)                                                                                  \
    extern bool T##_##F##_Exists;                                                                                      \
    extern int32_t T##_##F##_Size;                                                                                     \
    extern bool T##_##F##_UTF8;
#define KX_CHAR(T, F, Size, Flags) KX_VARCHAR(T, F, Size, Flags)
#define KX_ACCOUNT(T, F, Size, Initial, Flags) KX_VARCHAR(T, F, Size, Flags)
#define KX_MEMO(T, F, Flags)                                                                                           \
    extern bool T##_##F##_Exists;                                                                                      \
    extern bool T##_##F##_UTF8;
#define KX_COLUMN(T, F, Type, Flags) extern bool T##_##F##_Exists;
#define KX_LABEL(T, F) extern std::string T##_##F##_DisplayLabel;
#include "datamodel/vzcatalog.def"

// A marking operation of the metadata model: (table, column) as the catalogue spells them.
using TMarkFieldMissing = std::function<void(const std::string& Table, const std::string& Field)>;

// Visits every catalogue table in catalogue order and every column in design order: sets
// the flags from the live table list (found by name, case ignored), takes a text column's
// live length and whether its character set is exactly "UTF8", and for a column missing from
// a table that exists calls MarkFieldMissing, then MarkQueryFieldsMissing. A missing table
// clears its column flags and marks nothing (the model's own check has marked it absent).
void PrepareMetaFieldSize(TDVMDIstTableItems* Tables, const TMarkFieldMissing& MarkFieldMissing,
                          const TMarkFieldMissing& MarkQueryFieldsMissing);

// The same with the data module's meta connection (TDVMetaConnection: its MarkFieldMissing
// and MarkQueryFieldsMissing).
template <class TMetaConnection> void PrepareMetaFieldSize(TDVMDIstTableItems* Tables, TMetaConnection* MetaConnection) {
    PrepareMetaFieldSize(
        Tables, [MetaConnection](const std::string& T, const std::string& F) { MetaConnection->MarkFieldMissing(T, F); },
        [MetaConnection](const std::string& T, const std::string& F) { MetaConnection->MarkQueryFieldsMissing(T, F); });
}

// Whether the live database has the number table KLWRUFNUMMERN that the suite database tool
// adds beside the catalogue (the whole numbers of every TELEFONMATCHCODE entry, and the same
// reversed, indexed and kept current by triggers): the caller lookup's fast road.
bool HasKLWRufnummern(TDVMDIstTableItems* Tables);
