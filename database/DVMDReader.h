// The readers of the live schema: they fill the actual-state schema data from the system
// catalogues of Firebird/InterBase, MySQL and PostgreSQL. This part holds the base reader
// with its statement and the decoding routines the readers share.
#pragma once

#include "database/DVDBProvider.h"
#include "database/DVDBTypes.h"

#include <cstdint>
#include <memory>
#include <string>

class TDVMDBaseReader : public vcl::TInterfacedObject {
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

private:
    TDVDBProvider* FProvider;
    std::unique_ptr<TDVDBQuery> FQuery;
};
