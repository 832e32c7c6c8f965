// A business object of the tests over one table with the audit columns, as the generated
// entity classes make them: its fields are created from the query definition, named by
// output name, with the common field objects set.
#pragma once

#include "database/DVDBObject.h"
#include "database/DVDBTypes.h"
#include "tests/database/QueryDefinitions.h"

#include <string>
#include <vector>

namespace objecttest {

inline const std::vector<querytest::FieldDef>& TableFields() {
    static const std::vector<querytest::FieldDef> fields{
        {"LFDNR", dvftInteger, 0, true},  {"NAME", dvftVarchar, 40},       {"ORT", dvftVarchar, 40},
        {"ANGELEGTAM", dvftTimestamp},    {"ANGELEGTVON", dvftVarchar, 3}, {"GEAENDERTAM", dvftTimestamp, 0, false, true},
        {"GEAENDERTVON", dvftVarchar, 3}, {"MENGE", dvftDecimal}};
    return fields;
}

// The designed table and a definition over it (alias K).
inline TDVQuery* AddDefinition(TDVMetaConnection& connection, const std::string& table) {
    auto* meta = querytest::AddMetaTable(connection, table.c_str(), TableFields());
    meta->Fields.FindField("MENGE")->Verwendungszweck = vzVZBLMenge;
    meta->Fields.FindField("ANGELEGTAM")->Verwendungszweck = vzDate;
    auto* query = new TDVQuery(nullptr, &connection);
    query->SetName("dvq" + table);
    querytest::AddQueryTable(*query, table.c_str(), "K", "", TableFields());
    return query;
}

class TTestObject : public TDVDBObject {
public:
    using TDVDBObject::TDVDBObject;

    std::string ClassName() const override { return "TTestObject"; }

    void CreateFields() override {
        Query->Generate();
        for (const auto& table : Query->Tables)
            for (const auto& f : table->Fields) {
                if (f->IsLeftOut())
                    continue;
                querytest::AddFieldFor(TableFields(), f->FieldName, f->OutputName, ds);
            }
        LfdnrField = ds->FindField("LFDNR");
        AngelegtAmField = ds->FindField("ANGELEGTAM");
        AngelegtVonField = ds->FindField("ANGELEGTVON");
        GeaendertAmField = ds->FindField("GEAENDERTAM");
        GeaendertVonField = ds->FindField("GEAENDERTVON");
    }

    TDVDBObject* NewEditable() override { return New(false); }
    TDVDBObject* NewReadOnly() override { return New(true); }

private:
    TDVDBObject* New(bool readOnly) {
        return GetPoolObject<TTestObject>(Query, HasOwnProvider ? Provider : nullptr,
                                          HasOwnProvider ? Generator : nullptr, PoolIndex, readOnly);
    }
};

} // namespace objecttest
