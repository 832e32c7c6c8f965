// The SQL texts that differ by database kind, one object per dialect. Generators are native
// sequences named as the generator (unquoted on PostgreSQL; upper case and NOCACHE on
// MariaDB).
#pragma once

#include "database/DVDBTypes.h"

#include <cstdint>
#include <string>

class TDVDBDialect {
public:
    virtual ~TDVDBDialect() = default;

    // A select of one row whose first column is the generator's next value (it moves on).
    virtual std::string GeneratorNextSQL(const std::string& Generator) const = 0;
    // A select whose first column plus GeneratorPeekOffset is the value the next draw gives;
    // it moves nothing.
    virtual std::string GeneratorPeekSQL(const std::string& Generator) const = 0;
    virtual int32_t GeneratorPeekOffset() const { return 0; }
    // The statement that makes the next draw give `Next`. With a result (a select) its first
    // column is Null when the database refused the value.
    virtual std::string GeneratorSetSQL(const std::string& Generator, int64_t Next) const = 0;
    virtual bool GeneratorSetIsSelect() const { return true; }
};

// The dialect of a database kind (InterBase as Firebird).
const TDVDBDialect& DVDBDialectOf(TDBaseType Type);
