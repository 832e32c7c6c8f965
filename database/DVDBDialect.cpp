#include "database/DVDBDialect.h"

namespace {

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

class TPostgreSQLDialect : public TDVDBDialect {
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
class TMariaDBDialect : public TDVDBDialect {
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
