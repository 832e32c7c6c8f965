// What the tests of the entity classes share: the probe put back after a test, the suite's
// meta connection with its catalogue and query definitions, and an instantiable class over
// each entity base.
#pragma once

#include "database/DVDBObject.h"
#include "database/DVMetaData.h"
#include "datamodel/vzbaseobj.h"
#include "datamodel/vzbldmQueries.h"

#include <string>
#include <vector>

namespace entitytest {

// Saves every probe variable and puts it back when it goes.
class ProbeGuard {
public:
    ProbeGuard() {
        for (const TCatalogTable& t : CatalogTables()) {
            FSaved.push_back({t.Exists, *t.Exists});
            for (const TCatalogColumn& c : t.Fields) {
                if (c.Deleted)
                    continue;
                FSaved.push_back({c.Exists, *c.Exists});
                if (c.UTF8)
                    FSaved.push_back({c.UTF8, *c.UTF8});
                if (c.SizeVariable)
                    FSizes.push_back({c.SizeVariable, *c.SizeVariable});
                if (c.DisplayLabel)
                    FLabels.push_back({c.DisplayLabel, *c.DisplayLabel});
            }
        }
    }
    ~ProbeGuard() {
        for (auto& [p, v] : FSaved)
            *p = v;
        for (auto& [p, v] : FSizes)
            *p = v;
        for (auto& [p, v] : FLabels)
            *p = v;
    }
    ProbeGuard(const ProbeGuard&) = delete;
    ProbeGuard& operator=(const ProbeGuard&) = delete;

private:
    std::vector<std::pair<bool*, bool>> FSaved;
    std::vector<std::pair<int32_t*, int32_t>> FSizes;
    std::vector<std::pair<std::string*, std::string>> FLabels;
};

// The column missing from the live database as the probe and the model's marking leave it.
inline void DropColumn(TDVMetaConnection& Connection, const std::string& Table, const std::string& Field) {
    const TCatalogTable* table = FindCatalogTable(Table);
    *table->FindField(Field)->Exists = false;
    Connection.MarkFieldMissing(Table, Field);
    Connection.MarkQueryFieldsMissing(Table, Field);
}

// An entity base made instantiable for tests that need no second object.
template <class B> class TTestEntity : public B {
public:
    using B::B;
    TDVDBObject* NewEditable() override { return nullptr; }
    TDVDBObject* NewReadOnly() override { return nullptr; }
};

template <class B> B* MakeEntity(TDVQuery* Query, TDVDBProvider* Provider, bool ReadOnly = false) {
    auto* object = new TTestEntity<B>(Query, Provider, nullptr, ReadOnly);
    try {
        object->AfterConstruction();
    } catch (...) {
        delete object;
        throw;
    }
    return object;
}

} // namespace entitytest
