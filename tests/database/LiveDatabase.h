// The fixture of the tests that run the framework on every server kind through both
// providers: the scratch database with a raw connection beside the provider, and the tables
// of the test definitions made in each dialect.
#pragma once

#include "tests/database/DbProviders.h"
#include "tests/database/QueryDefinitions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace dbtest {

inline std::string ColumnType(db::Dialect dialect, const querytest::FieldDef& f) {
    switch (f.Type) {
    case dvftVarchar:
        return "varchar(" + std::to_string(f.Size) + ")";
    case dvftTimestamp:
        return SqlType(dialect, "timestamp");
    case dvftMemo:
        return SqlType(dialect, "memo");
    case dvftDecimal:
        return "decimal(15,2)";
    default:
        return "integer";
    }
}

inline void CreateTable(db::Connection& c, db::Dialect dialect, const std::string& name,
                        const std::vector<querytest::FieldDef>& fields) {
    std::string ddl = "create table " + name + " (";
    for (const querytest::FieldDef& f : fields)
        ddl += std::string(f.Name) + " " + ColumnType(dialect, f) + (f.Key ? " not null primary key" : "") + ", ";
    ddl.erase(ddl.size() - 2);
    Recreate(c, name, ddl + ")");
}

class LiveDatabase : public testing::TestWithParam<std::tuple<Server, Family>> {
protected:
    void SetUp() override {
        const auto [server, family] = GetParam();
        std::string why;
        bool broken = false;
        auto scratch = ScratchDatabase(server, why, broken, Charset::Win1252);
        if (!scratch) {
            if (broken || ServersRequired())
                FAIL() << why;
            GTEST_SKIP() << why;
        }
        params = *scratch;
        raw = Connect(server, params);
        DVDBTypesInitialization();
    }

    db::Dialect Dialect() const { return DialectOf(std::get<0>(GetParam())); }
    // The short mark of the family for table names.
    const char* FamilyMark() const { return std::get<1>(GetParam()) == Family::DBX ? "D" : "U"; }
    void OpenProvider() { provider = dbtest::OpenProvider(std::get<1>(GetParam()), std::get<0>(GetParam()), params); }

    // The first column of the first row of a select on the provider, as text.
    std::string One(const std::string& sql) {
        auto q = provider->CreateQuery(sql);
        q->Open();
        const std::string value = q->DataSet->Fields()->Fields(0)->AsString();
        q->DataSet->Close();
        return value;
    }

    db::ConnectParams params;
    std::unique_ptr<db::Connection> raw;
    std::unique_ptr<TDVDBProvider> provider;
};

// Every server kind with both providers, named "<server>_<family>".
#define KX_INSTANTIATE_LIVE(Fixture)                                                                                   \
    INSTANTIATE_TEST_SUITE_P(Servers, Fixture,                                                                         \
                             testing::Combine(testing::ValuesIn(dbtest::AllServers()),                                 \
                                              testing::Values(dbtest::Family::DBX, dbtest::Family::Uni)),              \
                             [](const auto& info) {                                                                    \
                                 return std::string(dbtest::ServerName(std::get<0>(info.param))) + "_" +               \
                                        dbtest::FamilyName(std::get<1>(info.param));                                   \
                             })

} // namespace dbtest
