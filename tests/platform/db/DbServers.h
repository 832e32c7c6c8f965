// The databases the driver tests run on: a scratch database per test process on each
// server kind, made on first use and removed when the process ends. The servers come from
// the CTest fixtures (their settings in $KX_DB_SERVER_DIR/<kind>.env); embedded Firebird
// needs none.
#pragma once

#include "platform/db/Driver.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dbtest {

enum class Server { FirebirdEmbedded, FirebirdServer, PostgreSQL, MariaDB };

const char* ServerName(Server server);
db::Dialect DialectOf(Server server);
std::vector<Server> AllServers();

// The connection settings of this process's scratch database on `server`, or nothing with
// the reason in `why` when the server is not running (or, with `broken` set, when it runs
// but the database could not be made).
std::optional<db::ConnectParams> ScratchDatabase(Server server, std::string& why, bool& broken);

// Whether a missing server fails the test (in CI) instead of skipping it.
bool ServersRequired();

// An open connection to the scratch database.
std::unique_ptr<db::Connection> Connect(Server server, const db::ConnectParams& params);

// Column types by the dialect's spelling.
std::string SqlType(db::Dialect dialect, const std::string& generic);

// Drops `table` if it exists (errors ignored), then runs `create`.
void Recreate(db::Connection& c, const std::string& table, const std::string& create);

} // namespace dbtest

// Opens the scratch database of the test's server into `conn`, or skips (fails in CI).
#define KX_CONNECT_OR_SKIP(server, params, conn)                                                                       \
    std::string why_;                                                                                                  \
    bool broken_ = false;                                                                                              \
    auto params##_ = dbtest::ScratchDatabase(server, why_, broken_);                                                   \
    if (!params##_) {                                                                                                  \
        if (broken_ || dbtest::ServersRequired())                                                                      \
            FAIL() << why_;                                                                                            \
        GTEST_SKIP() << why_;                                                                                          \
    }                                                                                                                  \
    const db::ConnectParams params = *params##_;                                                                       \
    auto conn = dbtest::Connect(server, params)
