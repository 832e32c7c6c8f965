// The readers of the live schema: they fill the actual-state schema data from the system
// catalogues of Firebird/InterBase, MySQL and PostgreSQL. They only read: a statement that
// fails raises, so that no empty or partial schema passes for the real one.
#pragma once

#include "database/DVDBProvider.h"
#include "database/DVDBTypes.h"
#include "database/DVMDIstData.h"
#include "database/DVSoft.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class IDVMDReader : public virtual vcl::IInterface {
public:
    virtual void ReadMetaData(TDVMDIstData* Data) = 0;
};

class TDVMDBaseReader : public TDVInterfacedObject, public IDVMDReader {
public:
    // Holds one unidirectional statement of the provider.
    explicit TDVMDBaseReader(TDVDBProvider* Provider);

    TDVDBProvider* Provider() const { return FProvider; }
    TDVDBQuery* Query() const { return FQuery.get(); }

    // The text without blanks at the end of its lines.
    static std::string CleanSource(const std::string& Text);
    // A Firebird/InterBase catalogue type code as a column type.
    static TDVFieldTypes FieldTypeOf(int32_t TypeCode);
    // A foreign key's update or delete rule.
    static TDVReferenceRules ReferenceRuleOf(const std::string& Text);
    // The events of a Firebird trigger type: T = type + 1, bit 0 the phase (before, after),
    // then three 2-bit actions (1 insert, 2 update, 3 delete, 0 none).
    static TDVTriggerTypes TriggerTypesOf(int32_t TriggerType);

protected:
    // Runs SQL on the statement and hands every row to Row; closed also after an error.
    void ReadRows(const std::string& SQL, const std::function<void()>& Row);
    // The trimmed text of the current row's column; empty for Null or a column the
    // statement does not have.
    std::string Text(const std::string& Column) const;
    int32_t Int(const std::string& Column) const;
    bool IsNull(const std::string& Column) const;
    // The provider's database name, upper case, quoted as an SQL string.
    std::string QuotedDatabase() const;

private:
    TDVDBProvider* FProvider;
    std::unique_ptr<TDVDBQuery> FQuery;
};

class TDVMDFirebirdReader : public TDVMDBaseReader {
public:
    using TDVMDBaseReader::TDVMDBaseReader;
    void ReadMetaData(TDVMDIstData* Data) override;

private:
    void ReadFields(TDVMDIstData* Data);
    void ReadIndices(TDVMDIstData* Data);
    void ReadKeys(TDVMDIstData* Data);
    void ReadTriggers(TDVMDIstData* Data, bool WithSource);
    void ReadProcedures(TDVMDIstData* Data, bool WithSource);
};

class TDVMDMySQLReader : public TDVMDBaseReader {
public:
    using TDVMDBaseReader::TDVMDBaseReader;
    void ReadMetaData(TDVMDIstData* Data) override;
};

class TDVMDPostgreSQLReader : public TDVMDBaseReader {
public:
    using TDVMDBaseReader::TDVMDBaseReader;
    void ReadMetaData(TDVMDIstData* Data) override;

private:
    void ReadFields(TDVMDIstData* Data);
    void ReadIndices(TDVMDIstData* Data);
    void ReadKeys(TDVMDIstData* Data);
};

// The reader for the provider's database kind; EDatabaseError for a kind without one.
vcl::IPtr<IDVMDReader> GetDVMDReader(TDVDBProvider* Provider);
