// The SQL texts that differ by database kind, one object per dialect. Generators are native
// sequences named as the generator (unquoted on PostgreSQL; upper case and NOCACHE on
// MariaDB).
#pragma once

#include "database/DVDBTypes.h"

#include <cstdint>
#include <string>
#include <string_view>

class TDVDBDialect {
public:
    virtual ~TDVDBDialect() = default;

    // A select of one row whose first column is the generator's next value (it moves on).
    virtual std::string GeneratorNextSQL(const std::string& Generator) const = 0;
    // The generator's next value as an expression inside another statement (an insert's
    // values); it moves on.
    virtual std::string GeneratorNextValueSQL(const std::string& Generator) const = 0;
    // A select whose first column plus GeneratorPeekOffset is the value the next draw gives;
    // it moves nothing.
    virtual std::string GeneratorPeekSQL(const std::string& Generator) const = 0;
    virtual int32_t GeneratorPeekOffset() const { return 0; }
    // The statement that makes the next draw give `Next`. With a result (a select) its first
    // column is Null when the database refused the value.
    virtual std::string GeneratorSetSQL(const std::string& Generator, int64_t Next) const = 0;
    virtual bool GeneratorSetIsSelect() const { return true; }

    // ---- Filter conditions (Firebird's forms here) ----
    // Column begins with Value / holds Value, case-insensitive; Value is a literal, a
    // parameter or an expression. No LIKE outside Firebird, so that "%" and "_" stay literal.
    virtual std::string StartingWithSQL(const std::string& Column, const std::string& Value) const {
        return Column + " starting with " + Value;
    }
    virtual std::string ContainingSQL(const std::string& Column, const std::string& Value) const {
        return Column + " containing " + Value;
    }
    // A time stamp as a quoted literal, to the millisecond.
    virtual std::string TimeStampLiteral(const vcl::TSQLTimeStamp& Stamp) const;

    // Paging of a select: the text that follows "select" (Firebird's first and skip) and the
    // text after the order clause (the others). First rows are returned after Skip rows are
    // passed over; 0 means no limit.
    virtual std::string PagingPrefix(int64_t First, int64_t Skip) const;
    virtual std::string PagingSuffix(int64_t First, int64_t Skip) const;
    // The collation clause of a sort expression; collations are Firebird's names, so the
    // other kinds sort by their column's own collation.
    virtual std::string CollateSQL(const std::string& Name) const;
    // A sort expression of the catalogue with its collation clauses where they are valid.
    virtual std::string SortExpressionSQL(const std::string& Expression) const;
};

// The one way a text becomes an SQL literal: in single quotes, inner ones doubled. That is
// complete on every dialect, the sessions running with standard strings; a NUL byte, which
// no server keeps in a text, raises EDatabaseError.
std::string DVSQLLiteral(std::string_view Text);

// The dialect of a database kind (InterBase as Firebird but for paging).
const TDVDBDialect& DVDBDialectOf(TDBaseType Type);
