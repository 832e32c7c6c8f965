/*
 * Defines the probe variables by expanding the catalogue with one macro per column kind, then
 * overwrites them from the live schema. PrepareMetaFieldSize reaches them through the pointers
 * held in the catalogue's entries, so a new column needs no code here. Before that call they
 * describe the designed schema.
 */
#include "datamodel/vzbaseobj.h"

#include "platform/vcl/SysUtils.h"

#define KX_TABLE(T) bool T##_Exists = true;
#define KX_TEXT(T, F, Initial)                                                                                         \
    bool T##_##F##_Exists = true;                                                                                      \
    int32_t T##_##F##_Size = Initial;                                                                                  \
    bool T##_##F##_UTF8 = false;
#define KX_VARCHAR(T, F, Size, Flags) KX_TEXT(T, F, Size)
#define KX_CHAR(T, F, Size, Flags) KX_TEXT(T, F, Size)
// The length starts at Initial, not at the declared Size.
#define KX_ACCOUNT(T, F, Size, Initial, Flags) KX_TEXT(T, F, Initial)
#define KX_MEMO(T, F, Flags)                                                                                           \
    bool T##_##F##_Exists = true;                                                                                      \
    bool T##_##F##_UTF8 = false;
#define KX_COLUMN(T, F, Type, Flags) bool T##_##F##_Exists = true;
#define KX_LABEL(T, F) std::string T##_##F##_DisplayLabel;
#include "datamodel/vzcatalog.def"
#undef KX_TEXT

namespace {

constexpr vcl::TResStringRec SInvalidCast{"Ungültige Typumwandlung"};

// A live item found by name must be of the reader's class.
template <class T> T* LiveItem(TDVItemKeyList& List, const std::string& Name) {
    // A missing item is a normal answer, null; an item of another class raises an error instead of
    // passing as missing.
    vcl::TObject* item = List.FindItem(Name);
    if (!item)
        return nullptr;
    if (auto* typed = dynamic_cast<T*>(item))
        return typed;
    throw vcl::EInvalidCast(vcl::LoadResString(SInvalidCast));
}

} // namespace

void PrepareMetaFieldSize(TDVMDIstTableItems* Tables, const TMarkFieldMissing& MarkFieldMissing,
                          const TMarkFieldMissing& MarkQueryFieldsMissing) {
    for (const TCatalogTable& table : CatalogTables()) {
        TDVMDIstTableItem* live = LiveItem<TDVMDIstTableItem>(*Tables, table.TableName);
        *table.Exists = live != nullptr;
        for (const TCatalogColumn& column : table.Fields) {
            // Deleted columns are neither probed nor reported as missing.
            if (column.Deleted)
                continue;
            if (!live) {
                *column.Exists = false;
                continue;
            }
            const TDVMDIstFieldItem* field = LiveItem<TDVMDIstFieldItem>(*live->Fields(), column.Field);
            *column.Exists = field != nullptr;
            // Leaving here keeps the designed length and the UTF-8 flag; only the existence flag
            // changes.
            if (!field) {
                MarkFieldMissing(table.TableName, column.Field);
                MarkQueryFieldsMissing(table.TableName, column.Field);
                continue;
            }
            // Columns without a length have no size variable. A designed 40 with a live 60 becomes
            // 60, and code such as TCustomAnsprech::DoBeforePost then passes on the live length.
            if (column.SizeVariable)
                *column.SizeVariable = field->Size;
            if (column.UTF8)
                *column.UTF8 = field->CharacterSet == "UTF8";
        }
    }
}

// Searches the live list itself, since a table outside the catalogue has no _Exists variable.
bool HasKLWRufnummern(TDVMDIstTableItems* Tables) {
    return Tables->FindItem("KLWRUFNUMMERN") != nullptr;
}
