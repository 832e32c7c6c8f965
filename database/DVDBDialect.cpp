/*
 * Builds the pieces of SQL text that differ between the database kinds: text and time stamp
 * literals, searches, generator statements, row windows and collations. DVDBDialectOf picks one of
 * four shared objects without state, and callers work through the virtual methods of TDVDBDialect.
 * Its defaults for paging and collation are empty, so a dialect overrides only what its syntax
 * needs. Nothing is executed here, and the dialect methods insert names and expressions as they
 * are passed.
 */
#include "database/DVDBDialect.h"

#include <cctype>

// A Fractions value of 250000 is written as 250, giving for example '2024-03-05 07:08:09:250'.
// Below 1000000 the last group has three digits, on which TFunctionFormDialect relies when it
// counts back from the end.
std::string TDVDBDialect::TimeStampLiteral(const vcl::TSQLTimeStamp& Stamp) const {
    return vcl::Format("'%.4d-%.2d-%.2d %.2d:%.2d:%.2d:%.3d'",
                       {int32_t(Stamp.Year), int32_t(Stamp.Month), int32_t(Stamp.Day), int32_t(Stamp.Hour),
                        int32_t(Stamp.Minute), int32_t(Stamp.Second), int32_t(Stamp.Fractions / 1000)});
}

// Returns the text with its quotes: it's becomes 'it''s', and an empty text becomes ''. A zero
// character raises an error instead of being written.
std::string DVSQLLiteral(std::string_view Text) {
    if (Text.find('\0') != std::string_view::npos)
        throw vcl::EDatabaseError("Ein Text mit einem Nullzeichen kann nicht in eine SQL-Anweisung geschrieben werden.");
    std::string result = "'";
    for (char c : Text) {
        result += c;
        if (c == '\'')
            result += c;
    }
    return result + "'";
}

namespace {

// The upper bound for dialects whose syntax needs one even when only rows are to be skipped.
constexpr int64_t MaxRows = 2147483647;

// The expression without its " collate NAME" clauses outside quotes.
std::string WithoutCollate(const std::string& Expression) {
    std::string out;
    bool quoted = false;
    for (size_t i = 0; i < Expression.size(); ++i) {
        const char c = Expression[i];
        // A doubled quote inside a literal switches the flag twice, so the state is right again
        // after it.
        if (c == '\'')
            quoted = !quoted;
        // The blank and the seven letters of "collate" take 8 characters; more must remain for a
        // name to follow.
        if (!quoted && (c == ' ' || c == '\t') && Expression.size() - i > 8) {
            size_t j = i;
            while (j < Expression.size() && (Expression[j] == ' ' || Expression[j] == '\t'))
                ++j;
            std::string word;
            // Reads the whole run of letters, so that a longer word such as "collated" does not
            // match.
            for (size_t k = j; k < Expression.size() && std::isalpha(static_cast<unsigned char>(Expression[k])); ++k)
                word += char(std::tolower(static_cast<unsigned char>(Expression[k])));
            if (word == "collate") {
                j += 7;
                while (j < Expression.size() && (Expression[j] == ' ' || Expression[j] == '\t'))
                    ++j;
                while (j < Expression.size() && (std::isalnum(static_cast<unsigned char>(Expression[j])) ||
                                                 Expression[j] == '_' || Expression[j] == '$'))
                    ++j;
                // The loop's own increment then moves on to j. In "NAME collate DE_DE desc" the
                // blank at 4 starts the clause, j ends at 18 and i becomes 17, which leaves "NAME
                // desc".
                i = j - 1;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// PostgreSQL and MariaDB: exact function forms; "." before the milliseconds (PostgreSQL
// refuses the ":", MariaDB drops what follows it).
class TFunctionFormDialect : public TDVDBDialect {
public:
    // Value is a finished SQL expression and appears twice in the result. Unlike with LIKE, a % or
    // _ in it is an ordinary character.
    std::string StartingWithSQL(const std::string& Column, const std::string& Value) const override {
        return "left(" + Column + ", char_length(" + Value + ")) = " + Value;
    }
    // Both sides are upper-cased, so the search ignores case.
    std::string ContainingSQL(const std::string& Column, const std::string& Value) const override {
        return "position(upper(" + Value + ") in upper(" + Column + ")) > 0";
    }
    std::string TimeStampLiteral(const vcl::TSQLTimeStamp& Stamp) const override {
        std::string text = TDVDBDialect::TimeStampLiteral(Stamp);
        // The text ends in a colon, three digits and the closing quote, so the colon is the fifth
        // character from the end.
        text[text.size() - 5] = '.';
        return text;
    }
};

class TFirebirdDialect : public TDVDBDialect {
public:
    std::string GeneratorNextSQL(const std::string& G) const override {
        // RDB$DATABASE holds exactly one row, so the generator advances once and one value comes
        // back.
        return "select gen_id(" + G + ",1) ID from RDB$DATABASE";
    }
    std::string GeneratorNextValueSQL(const std::string& G) const override { return "gen_id(" + G + ",1)"; }
    std::string GeneratorPeekSQL(const std::string& G) const override {
        // A step of 0 reads the generator without advancing it. That is the last value given out,
        // hence the offset of 1 below to reach the next one.
        return "select gen_id(" + G + ",0) IDFREEZE from RDB$DATABASE";
    }
    int32_t GeneratorPeekOffset() const override { return 1; }
    std::string GeneratorSetSQL(const std::string& G, int64_t Next) const override {
        // gen_id adds 1 before it returns, so a Next of 100 is stored as 99.
        return "set generator " + G + " to " + std::to_string(Next - 1);
    }
    bool GeneratorSetIsSelect() const override { return false; }

    // Each part is left out when its number is not positive; First 10 and Skip 20 give " first 10
    // skip 20".
    std::string PagingPrefix(int64_t First, int64_t Skip) const override {
        std::string out;
        if (First > 0)
            out += " first " + std::to_string(First);
        if (Skip > 0)
            out += " skip " + std::to_string(Skip);
        return out;
    }
    std::string CollateSQL(const std::string& Name) const override { return " collate " + Name; }
    std::string SortExpressionSQL(const std::string& Expression) const override { return Expression; }
};

// InterBase counts the rows of its window from 1: passing over M rows starts at row M+1.
class TInterBaseDialect : public TFirebirdDialect {
public:
    // Cancels the inherited prefix, since the window is written as a suffix here.
    std::string PagingPrefix(int64_t, int64_t) const override { return {}; }
    std::string PagingSuffix(int64_t First, int64_t Skip) const override {
        if (First > 0 && Skip == 0)
            return " rows " + std::to_string(First);
        // First 10 and Skip 20 give " rows 21 to 30"; both ends are included.
        if (First > 0)
            return " rows " + std::to_string(Skip + 1) + " to " + std::to_string(Skip + First);
        if (Skip > 0)
            return " rows " + std::to_string(Skip + 1) + " to " + std::to_string(MaxRows);
        return {};
    }
};

class TPostgreSQLDialect : public TFunctionFormDialect {
public:
    std::string GeneratorNextSQL(const std::string& G) const override { return "select nextval('" + G + "') as ID"; }
    std::string GeneratorNextValueSQL(const std::string& G) const override { return "nextval('" + G + "')"; }
    std::string GeneratorPeekSQL(const std::string& G) const override {
        // While is_called is false, last_value has not been given out yet and is itself the next
        // one. A last_value of 7 therefore means 8 when is_called is true and 7 when it is false.
        return "select case when is_called then last_value + 1 else last_value end from " + G;
    }
    std::string GeneratorSetSQL(const std::string& G, int64_t Next) const override {
        // The false makes the next nextval return Next itself rather than the value after it.
        return "select setval('" + G + "', " + std::to_string(Next) + ", false)";
    }

    std::string PagingSuffix(int64_t First, int64_t Skip) const override {
        if (First > 0 && Skip == 0)
            return " limit " + std::to_string(First);
        if (First > 0)
            return " limit " + std::to_string(First) + " offset " + std::to_string(Skip);
        if (Skip > 0)
            return " offset " + std::to_string(Skip);
        return {};
    }
};

// setval moves a MariaDB sequence only forward; `alter sequence ... restart` would commit
// the running transaction.
class TMariaDBDialect : public TFunctionFormDialect {
public:
    std::string GeneratorNextSQL(const std::string& G) const override { return "select nextval(" + G + ") as ID"; }
    std::string GeneratorNextValueSQL(const std::string& G) const override { return "nextval(" + G + ")"; }
    std::string GeneratorPeekSQL(const std::string& G) const override {
        // Reads the sequence without using up a value. It is the first value outside the cache, so
        // it can lie ahead of what nextval returns next.
        return "select next_not_cached_value from " + G;
    }
    std::string GeneratorSetSQL(const std::string& G, int64_t Next) const override {
        // The 0 marks Next as not yet used, so nextval gives it out first.
        return "select setval(" + G + ", " + std::to_string(Next) + ", 0)";
    }

    std::string PagingSuffix(int64_t First, int64_t Skip) const override {
        if (First > 0 && Skip == 0)
            return " limit " + std::to_string(First);
        // In the comma form the offset comes first: First 10 and Skip 20 give " limit 20, 10".
        if (First > 0)
            return " limit " + std::to_string(Skip) + ", " + std::to_string(First);
        // MariaDB has no offset without a limit, so the row count is filled with MaxRows.
        if (Skip > 0)
            return " limit " + std::to_string(Skip) + ", " + std::to_string(MaxRows);
        return {};
    }
};

} // namespace

std::string TDVDBDialect::PagingPrefix(int64_t, int64_t) const {
    return {};
}

std::string TDVDBDialect::PagingSuffix(int64_t, int64_t) const {
    return {};
}

std::string TDVDBDialect::CollateSQL(const std::string&) const {
    return {};
}

// Matches the empty CollateSQL above: a dialect that adds no collation also drops one already in
// the expression. The Firebird dialect, and InterBase through it, overrides both.
std::string TDVDBDialect::SortExpressionSQL(const std::string& Expression) const {
    return WithoutCollate(Expression);
}

const TDVDBDialect& DVDBDialectOf(TDBaseType Type) {
    // The objects are built at the first call and live until the program ends, so the returned
    // reference can be kept.
    static const TFirebirdDialect firebird;
    static const TInterBaseDialect interbase;
    static const TPostgreSQLDialect postgresql;
    static const TMariaDBDialect mariadb;
    switch (Type) {
    case dbtMySQL:
        return mariadb;
    case dbtPostgreSQL:
        return postgresql;
    case dbtInterbase:
        return interbase;
    default:
        return firebird;
    }
}
