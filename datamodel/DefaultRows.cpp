/*
 * Moves a data object to the row with a given key text and seeds a table with default rows:
 * callers supply how a row is found and filled, and each row is posted before the next is sought.
 */
#include "datamodel/DefaultRows.h"

bool LocateKeyText(TDVDBObject& Object, const std::string& KeyColumn, const std::string& Text) {
    Object.Post();
    if (!Object.HasRecord())
        return false;
    return Object.ds->Locate(KeyColumn, vcl::Variant(Text), vcl::loCaseInsensitive);
}

void WriteDefaultRows(TDVDBObject& Object, bool OnlyIfEmpty, bool Overwrite, size_t Count,
                      const std::function<bool(size_t Row)>& Locate, const std::function<void(size_t Row)>& Assign) {
    if (OnlyIfEmpty && Object.HasRecord())
        return;
    for (size_t row = 0; row < Count; ++row) {
        if (Locate(row)) {
            if (!Overwrite)
                continue;
            Object.Edit();
        } else {
            Object.Insert();
        }
        Assign(row);
        Object.Post();
    }
}
