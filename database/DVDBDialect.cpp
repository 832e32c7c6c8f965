#include "database/DVDBDialect.h"


std::string TDVDBDialect::TimeStampLiteral(const vcl::TSQLTimeStamp& Stamp) const {
    return vcl::Format("'%.4d-%.2d-%.2d %.2d:%.2d:%.2d:%.3d'",
                       {int32_t(Stamp.Year), int32_t(Stamp.Month), int32_t(Stamp.Day), int32_t(Stamp.Hour),
                        int32_t(Stamp.Minute), int32_t(Stamp.Second), int32_t(Stamp.Fractions / 1000)});
}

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

// PostgreSQL and MariaDB: exact function forms; "." before the milliseconds (PostgreSQL
// refuses the ":", MariaDB drops what follows it).
class TFunctionFormDialect : public TDVDBDialect {
public:
    std::string StartingWithSQL(const std::string& Column, const std::string& Value) const override {
        return "left(" + Column + ", char_length(" + Value + ")) = " + Value;
    }
    std::string ContainingSQL(const std::string& Column, const std::string& Value) const override {
        return "position(upper(" + Value + ") in upper(" + Column + ")) > 0";
    }
    std::string TimeStampLiteral(const vcl::TSQLTimeStamp& Stamp) const override {
        std::string text = TDVDBDialect::TimeStampLiteral(Stamp);
        text[text.size() - 5] = '.';
        return text;
    }
};

class TFirebirdDialect : public TDVDBDialect {
public:
    std::string GeneratorNextSQL(const std::string& G) const override {
        return "select gen_id(" + G + ",1) ID from RDB$DATABASE";
    }
    std::string GeneratorPeekSQL(const std::string& G) const override {
        return "select gen_id(" + G + ",0) IDFREEZE from RDB$DATABASE";
    }
    int32_t GeneratorPeekOffset() const override { return 1; }
    std::string GeneratorSetSQL(const std::string& G, int64_t Next) const override {
        return "set generator " + G + " to " + std::to_string(Next - 1);
    }
    bool GeneratorSetIsSelect() const override { return false; }
};

class TPostgreSQLDialect : public TFunctionFormDialect {
public:
    std::string GeneratorNextSQL(const std::string& G) const override { return "select nextval('" + G + "') as ID"; }
    std::string GeneratorPeekSQL(const std::string& G) const override {
        return "select case when is_called then last_value + 1 else last_value end from " + G;
    }
    std::string GeneratorSetSQL(const std::string& G, int64_t Next) const override {
        return "select setval('" + G + "', " + std::to_string(Next) + ", false)";
    }
};

// setval moves a MariaDB sequence only forward; `alter sequence ... restart` would commit
// the running transaction.
class TMariaDBDialect : public TFunctionFormDialect {
public:
    std::string GeneratorNextSQL(const std::string& G) const override { return "select nextval(" + G + ") as ID"; }
    std::string GeneratorPeekSQL(const std::string& G) const override {
        return "select next_not_cached_value from " + G;
    }
    std::string GeneratorSetSQL(const std::string& G, int64_t Next) const override {
        return "select setval(" + G + ", " + std::to_string(Next) + ", 0)";
    }
};

} // namespace

const TDVDBDialect& DVDBDialectOf(TDBaseType Type) {
    static const TFirebirdDialect firebird;
    static const TPostgreSQLDialect postgresql;
    static const TMariaDBDialect mariadb;
    switch (Type) {
    case dbtMySQL:
        return mariadb;
    case dbtPostgreSQL:
        return postgresql;
    default:
        return firebird;
    }
}
