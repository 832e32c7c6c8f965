// What the lookup entities with default rows (groups, countries, salutations) share: finding a
// row by its key text, and writing the default rows into a table that lacks them.
#pragma once

#include "database/DVDBObject.h"

#include <cstddef>
#include <functional>
#include <string>

// Posts a pending edit or insert; false when the object shows no row; otherwise makes the
// first row whose KeyColumn equals Text (letter case ignored, whole text) current and tells
// whether there was one.
bool LocateKeyText(TDVDBObject& Object, const std::string& KeyColumn, const std::string& Text);

// After the object's OpenAll: nothing when OnlyIfEmpty is set and the object shows a row;
// otherwise for each of the Count default rows in order: Locate(row) finds it (then it is
// skipped, or edited when Overwrite is set) or a new row is inserted; Assign(row) sets its
// columns and the row is posted. An error of a post reaches the caller; the rows posted
// before stay written.
void WriteDefaultRows(TDVDBObject& Object, bool OnlyIfEmpty, bool Overwrite, size_t Count,
                      const std::function<bool(size_t Row)>& Locate, const std::function<void(size_t Row)>& Assign);
