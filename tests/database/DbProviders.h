// The framework's providers on the scratch databases of the server fixtures.
#pragma once

#include "database/DVDBDBXProvider.h"
#include "database/DVDBUniProvider.h"
#include "tests/fixtures/db/DbServers.h"

#include <memory>
#include <string>

namespace dbtest {

enum class Family { DBX, Uni };

inline const char* FamilyName(Family family) {
    return family == Family::DBX ? "DBX" : "Uni";
}

inline TDBaseType DBaseTypeOf(Server server) {
    switch (DialectOf(server)) {
    case db::Dialect::PostgreSQL:
        return dbtPostgreSQL;
    case db::Dialect::MariaDB:
        return dbtMySQL;
    default:
        return dbtFirebird;
    }
}

// An unopened provider of the family, set up as the program's data module does it.
inline std::unique_ptr<TDVDBProvider> MakeProvider(Family family, Server server, const db::ConnectParams& params) {
    std::unique_ptr<TDVDBProvider> provider;
    if (family == Family::DBX) {
        auto dbx = std::make_unique<TDVDBDBXProvider>(nullptr);
        const char* drivers[] = {"DevartInterBase", "DevartPostgreSQL", "DevartMySQL"};
        dbx->SQLConnection()->SetDriverName(drivers[int(DialectOf(server))]);
        if (params.Port)
            dbx->SQLConnection()->Params()->SetValues("Port", std::to_string(params.Port));
        provider = std::move(dbx);
    } else {
        auto uni = std::make_unique<TDVDBUniProvider>(nullptr);
        uni->UniConnection()->SetPort(params.Port);
        provider = std::move(uni);
    }
    provider->SetDBaseType(DBaseTypeOf(server));
    // A Firebird server's database comes as "host:path" already.
    provider->SetHostName(params.Host);
    provider->SetDatabase(params.Database);
    provider->SetUserName(params.User);
    provider->SetPassword(params.Password);
    return provider;
}

inline std::unique_ptr<TDVDBProvider> OpenProvider(Family family, Server server, const db::ConnectParams& params) {
    auto provider = MakeProvider(family, server, params);
    provider->Open();
    return provider;
}

} // namespace dbtest
