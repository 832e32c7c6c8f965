// The :NAME parameter parser shared by every back-end. It skips '...' literals (doubled
// quotes inside), "..." and `...` identifiers, -- and /* */ comments and the :: cast, so that
// only real parameters become the server's placeholders.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace db {

enum class PlaceholderStyle {
    Question, // "?" for every occurrence (Firebird, MariaDB)
    Dollar,   // "$n" with n the number of the distinct name (PostgreSQL)
};

struct ParsedSql {
    std::string Native;
    // Distinct names in order of first occurrence, as written in the text.
    std::vector<std::string> Names;
    // For every placeholder in text order: its index in Names.
    std::vector<size_t> Positions;
};

// Names compare case-insensitively (ASCII), as the data-set layer looks them up.
ParsedSql ParseParams(std::string_view sql, PlaceholderStyle style);

// Index of `name` in `names` (case-insensitive), or -1.
int FindParamName(const std::vector<std::string>& names, std::string_view name);

} // namespace db
