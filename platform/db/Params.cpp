/*
 * Rewrites SQL text in one pass from left to right. At each position ParseParams finds where the
 * current run ends: a quoted run, a comment, a cast or a single character is copied unchanged,
 * while a parameter name is replaced by a placeholder. Callers look names up with the same
 * FindParamName that numbers them here, so both follow one case rule.
 */
#include "platform/db/Params.h"

namespace db {

namespace {

bool IsNameStart(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsNameChar(unsigned char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '$';
}

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

// End of a quoted run that starts at `i` with `quote`; a doubled quote stays inside.
size_t SkipQuoted(std::string_view s, size_t i, char quote) {
    for (++i; i < s.size(); ++i) {
        if (s[i] != quote)
            continue;
        // In 'it''s' the pair is stepped over as a whole, so only the last quote ends the run. An
        // unterminated run extends to the end of the text.
        if (i + 1 < s.size() && s[i + 1] == quote) {
            ++i;
            continue;
        }
        return i + 1;
    }
    return s.size();
}

} // namespace

int FindParamName(const std::vector<std::string>& names, std::string_view name) {
    for (size_t i = 0; i < names.size(); ++i)
        if (SameName(names[i], name))
            return int(i);
    return -1;
}

ParsedSql ParseParams(std::string_view s, PlaceholderStyle style) {
    ParsedSql out;
    out.Native.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        size_t end = i + 1;
        if (c == '\'' || c == '"' || c == '`') {
            end = SkipQuoted(s, i, c);
        } else if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
            end = s.find('\n', i);
            end = end == std::string_view::npos ? s.size() : end;
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            end = s.find("*/", i + 2);
            end = end == std::string_view::npos ? s.size() : end + 2;
        } else if (c == ':' && i + 1 < s.size() && s[i + 1] == ':') {
            // Both colons are taken together; otherwise the second one in x::int would start a
            // parameter named int.
            end = i + 2;
        } else if (c == ':' && i + 1 < s.size() && IsNameStart(static_cast<unsigned char>(s[i + 1]))) {
            end = i + 1;
            while (end < s.size() && IsNameChar(static_cast<unsigned char>(s[end])))
                ++end;
            std::string_view name = s.substr(i + 1, end - i - 1);
            int index = FindParamName(out.Names, name);
            if (index < 0) {
                // With Dollar style, "a = :ID or b = :id or c = :X" becomes "a = $1 or b = $1 or c
                // = $2", with Names {ID, X} and Positions {0, 0, 1}.
                index = int(out.Names.size());
                out.Names.emplace_back(name);
            }
            out.Positions.push_back(size_t(index));
            if (style == PlaceholderStyle::Question)
                out.Native += '?';
            else
                out.Native += "$" + std::to_string(index + 1);
            i = end;
            continue;
        }
        out.Native.append(s.substr(i, end - i));
        i = end;
    }
    return out;
}

} // namespace db
