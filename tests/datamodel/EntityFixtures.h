// Fixtures of the entity rule tests: the suite's query definitions on a scripted Firebird
// provider (for the SQL the rules build), the same on a suite database of each server kind
// (for the rows they write), and the parameter bookkeeping of a where clause.
#pragma once

#include "database/DVDBDBXProvider.h"
#include "database/DVDBGenerator.h"
#include "database/DVDBObject.h"
#include "database/DVMetaData.h"
#include "datamodel/vzbldmQueries.h"
#include "datamodel/vzcatalog.h"
#include "platform/db/Fake.h"
#include "tests/database/DbProviders.h"
#include "tests/datamodel/EntityTesting.h"
#include "tests/datamodel/SuiteDatabases.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace entitytest {

// The ":NAME" parameters of an SQL text.
inline std::set<std::string> ParamNames(const std::string& SQL) {
    vcl::TParams params;
    const std::vector<std::string> names = params.ParseSQL(SQL, false);
    return {names.begin(), names.end()};
}

// The parameters SetFilterParams binds for the where clause the object built last.
inline std::set<std::string> BoundNames(TDVDBObject& Object) {
    vcl::TParams params;
    params.ParseSQL(Object.Slave->WhereBuild(), true);
    Object.SetFilterParams(&params);
    std::set<std::string> bound;
    for (int32_t i = 0; i < params.Count(); ++i)
        if (params[i]->Bound())
            bound.insert(params[i]->Name());
    return bound;
}

// Every connection made meanwhile is a scripted one.
struct FakeDriver {
    FakeDriver() {
        db::SetConnectionFactory([s = Script](db::Dialect) { return std::make_unique<db::FakeConnection>(s); });
    }
    ~FakeDriver() { db::SetConnectionFactory({}); }
    FakeDriver(const FakeDriver&) = delete;
    FakeDriver& operator=(const FakeDriver&) = delete;
    std::shared_ptr<db::FakeScript> Script = std::make_shared<db::FakeScript>();
};

// The suite's meta connection with its definitions on a scripted Firebird provider.
class ScriptedSuite : public ::testing::Test {
protected:
    void SetUp() override {
        provider.SQLConnection()->SetDriverName("InterBase");
        provider.Open();
        LoadSuiteCatalogue(&connection);
        connection.SetDVDBProvider(&provider);
        queries = CreateSuiteQueryDefinitions(nullptr, &connection);
    }
    void TearDown() override {
        for (TDVDBObject* o : made)
            delete o;
        made.clear();
    }
    template <class B> B* Make(TDVQuery* query) {
        B* object = MakeEntity<B>(query, &provider);
        made.push_back(object);
        return object;
    }

    ProbeGuard probe;
    FakeDriver fake;
    TDVDBDBXProvider provider{nullptr};
    TDVMetaConnection connection{nullptr};
    TSuiteQueryDefinitions queries;
    std::vector<TDVDBObject*> made;
};

// The suite's definitions on a new, empty suite database of the test's server kind, with the
// server's administrator as login and GEN_LFDNR as generator.
class LiveSuite : public suitetest::SuiteTest {
protected:
    void TearDown() override {
        for (TDVDBObject* o : made)
            delete o;
        made.clear();
        generator = nullptr;
        provider.reset();
        suitetest::SuiteTest::TearDown();
    }

    // False when the test cannot run (skipped or failed already).
    bool Start(const std::string& tag) {
        auto location = Location(tag);
        if (!location)
            return false;
        suitedb::Create(*location, {suitedb::Content::Empty, {}}, {});
        raw = suitedb::OpenAdmin(*location);
        provider = dbtest::OpenProvider(dbtest::Family::Uni, GetParam(), suitedb::AdminParams(*location));
        LoadSuiteCatalogue(&connection);
        connection.SetDVDBProvider(provider.get());
        queries = CreateSuiteQueryDefinitions(nullptr, &connection);
        generator = GetDVDBGenerator(provider.get(), "GEN_LFDNR");
        return true;
    }

    template <class B> B* Make(TDVQuery* query) {
        auto* object = new TTestEntity<B>(query, provider.get(), generator, false);
        made.push_back(object);
        object->AfterConstruction();
        return object;
    }

    std::unique_ptr<db::Connection> raw;
    std::unique_ptr<TDVDBProvider> provider;
    vcl::IPtr<IDVDBGenerator> generator;
    ProbeGuard probe;
    TDVMetaConnection connection{nullptr};
    TSuiteQueryDefinitions queries;
    std::vector<TDVDBObject*> made;
};

} // namespace entitytest
