/*
 * Makes one scratch database per server kind and test process and hands its connection settings to
 * the tests. The first request for a kind builds the database and stores the outcome in a
 * process-wide map; later requests get the stored outcome, so a kind that failed is not tried
 * again. A global test environment drops the databases after the tests and empties the map. The
 * map has no lock, so databases are to be requested from one thread at a time. The other functions
 * translate a server kind or dialect, open connections and rebuild tables.
 */
#include "DbServers.h"

#include "platform/db/Firebird.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

namespace dbtest {

namespace {

// An unset variable and an empty one look the same to the callers.
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// KEY=VALUE lines that a fixture wrote, or nothing when it is not running.
std::optional<std::map<std::string, std::string>> ReadServerFile(const std::string& kind, std::string& why) {
    std::string dir = Env("KX_DB_SERVER_DIR");
    std::string file = dir + "/" + kind + ".env";
    std::ifstream in(file);
    // The directory is tested by itself because an unset one would turn the name into
    // "/firebird.env", a path that could exist.
    if (dir.empty() || !in) {
        why = "the " + kind + " server fixture is not running (" + (dir.empty() ? "KX_DB_SERVER_DIR unset" : file) +
              " missing); run the tests through ctest";
        return std::nullopt;
    }
    std::map<std::string, std::string> out;
    std::string line;
    while (std::getline(in, line)) {
        // Splits at the first '=', so a value may contain more of them: "A=b=c" stores "b=c" under
        // A. Lines without one are passed over, and a repeated key keeps its last value.
        size_t eq = line.find('=');
        if (eq != std::string::npos)
            out[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return out;
}

// The process id keeps parallel test processes apart. The tag is lower case and needs no quotes:
// PostgreSQL folds an unquoted name to lower case, so the created name equals the one used to
// connect.
std::string ProcessTag() {
    return "kx" + std::to_string(::getpid());
}

// Three outcomes: Params set and Made true when the database is there; only Why filled when the
// server is not running; Why and Broken when making it raised.
struct Scratch {
    std::optional<db::ConnectParams> Params;
    std::string Why;
    db::ConnectParams Admin; // for the removal
    bool Made = false;
    bool Broken = false;
};

// A local static is built on first use, so it does not depend on the order in which the globals
// are initialised.
std::map<Server, Scratch>& Scratches() {
    static std::map<Server, Scratch> scratches;
    return scratches;
}

// Firebird keeps its lock files in the directory named by FIREBIRD_LOCK, so it is created before
// the first Firebird call.
std::string FirebirdLockDir() {
    std::string lock = Env("FIREBIRD_LOCK");
    if (!lock.empty())
        std::filesystem::create_directories(lock);
    return lock;
}

// Returns early with Made false when the fixture's settings are missing; a server that refuses a
// step raises through to ScratchDatabase.
Scratch MakeScratch(Server server) {
    Scratch s;
    std::string tag = ProcessTag();
    switch (server) {
    case Server::FirebirdEmbedded: {
        FirebirdLockDir();
        std::string dir = Env("HOME").empty() ? "/tmp" : Env("HOME");
        db::ConnectParams p;
        p.Database = dir + "/" + tag + ".fdb";
        p.User = "SYSDBA";
        // A file left by an earlier process with the same id would stand in the way of the new
        // database.
        std::filesystem::remove(p.Database);
        db::FirebirdConnection::CreateDatabase(p, "WIN1252", true);
        s.Params = p;
        s.Admin = p;
        break;
    }
    case Server::FirebirdServer: {
        auto env = ReadServerFile("firebird", s.Why);
        if (!env)
            return s;
        FirebirdLockDir();
        db::ConnectParams p;
        // Firebird's remote form, host:path. Host "db" and directory "/data" give
        // "db:/data/kx123.fdb" for process 123.
        p.Database = (*env)["KX_FB_HOST"] + ":" + (*env)["KX_FB_DATA"] + "/" + tag + ".fdb";
        p.User = (*env)["KX_FB_USER"];
        p.Password = (*env)["KX_FB_PASSWORD"];
        db::FirebirdConnection::CreateDatabase(p, "WIN1252", true);
        s.Params = p;
        s.Admin = p;
        break;
    }
    case Server::PostgreSQL: {
        auto env = ReadServerFile("postgresql", s.Why);
        if (!env)
            return s;
        db::ConnectParams admin;
        admin.Host = (*env)["KX_PG_HOST"];
        admin.Port = std::atoi((*env)["KX_PG_PORT"].c_str());
        admin.User = (*env)["KX_PG_USER"];
        // A database cannot be created or dropped from inside itself, so the administrative
        // connection goes to "postgres".
        admin.Database = "postgres";
        auto c = db::CreateConnection(db::Dialect::PostgreSQL);
        c->Open(admin);
        c->ExecuteDirect("DROP DATABASE IF EXISTS " + tag);
        // PostgreSQL accepts an encoding or locale other than the template's only from template0,
        // and the C locale goes with every encoding.
        c->ExecuteDirect("CREATE DATABASE " + tag +
                         " ENCODING 'WIN1252' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0");
        db::ConnectParams p = admin;
        p.Database = tag;
        s.Params = p;
        s.Admin = admin;
        break;
    }
    case Server::MariaDB: {
        auto env = ReadServerFile("mariadb", s.Why);
        if (!env)
            return s;
        db::ConnectParams admin;
        admin.Host = (*env)["KX_MY_SOCKET"];
        admin.User = (*env)["KX_MY_USER"];
        admin.Password = (*env)["KX_MY_PASSWORD"];
        auto c = db::CreateConnection(db::Dialect::MariaDB);
        c->Open(admin);
        c->ExecuteDirect("DROP DATABASE IF EXISTS " + tag);
        // MariaDB's latin1 is in fact Windows-1252, so it matches the WIN1252 of the other
        // servers.
        c->ExecuteDirect("CREATE DATABASE " + tag + " CHARACTER SET latin1");
        db::ConnectParams p = admin;
        p.Database = tag;
        s.Params = p;
        s.Admin = admin;
        break;
    }
    }
    // Reached only when every step succeeded, so the removal leaves alone what was never finished.
    s.Made = true;
    return s;
}

// Errors are printed and not passed on, so one server's failure does not keep the others from
// being cleaned up.
void DropScratch(Server server, const Scratch& s) {
    if (!s.Made || !s.Params)
        return;
    try {
        if (server == Server::FirebirdEmbedded || server == Server::FirebirdServer) {
            db::FirebirdConnection::DropDatabase(*s.Params);
        } else {
            auto c = db::CreateConnection(DialectOf(server));
            c->Open(s.Admin);
            // PostgreSQL refuses to drop a database that still has sessions; FORCE ends them
            // first.
            std::string force = server == Server::PostgreSQL ? " WITH (FORCE)" : "";
            c->ExecuteDirect("DROP DATABASE IF EXISTS " + s.Params->Database + force);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "could not remove the scratch database of %s: %s\n", ServerName(server), e.what());
    }
}

class ScratchCleanup : public ::testing::Environment {
public:
    void TearDown() override {
        for (auto& [server, scratch] : Scratches())
            DropScratch(server, scratch);
        Scratches().clear();
    }
};

// Runs before main, so the environment is registered before the tests start. The framework owns
// the object and deletes it.
const auto* registered = ::testing::AddGlobalTestEnvironment(new ScratchCleanup);

} // namespace

const char* ServerName(Server server) {
    switch (server) {
    case Server::FirebirdEmbedded:
        return "FirebirdEmbedded";
    case Server::FirebirdServer:
        return "FirebirdServer";
    case Server::PostgreSQL:
        return "PostgreSQL";
    case Server::MariaDB:
        return "MariaDB";
    }
    return "?";
}

db::Dialect DialectOf(Server server) {
    switch (server) {
    case Server::FirebirdEmbedded:
    case Server::FirebirdServer:
        return db::Dialect::Firebird;
    case Server::PostgreSQL:
        return db::Dialect::PostgreSQL;
    case Server::MariaDB:
        return db::Dialect::MariaDB;
    }
    return db::Dialect::Fake;
}

std::vector<Server> AllServers() {
    return {Server::FirebirdEmbedded, Server::FirebirdServer, Server::PostgreSQL, Server::MariaDB};
}

// Only the exact text "true" counts; "1" or "TRUE" leaves missing servers as skips.
bool ServersRequired() {
    return Env("CI") == "true";
}

std::optional<db::ConnectParams> ScratchDatabase(Server server, std::string& why, bool& broken) {
    (void)registered;
    auto it = Scratches().find(server);
    if (it == Scratches().end()) {
        Scratch s;
        try {
            s = MakeScratch(server);
        } catch (const std::exception& e) {
            // The server runs but refuses the scratch database: that is a failure, not a skip.
            s.Why = std::string("the scratch database could not be made: ") + e.what();
            // The assignment to s did not take place, so Params is still empty; this flag makes
            // KX_CONNECT_OR_SKIP fail where it would otherwise skip.
            s.Broken = true;
        }
        it = Scratches().emplace(server, s).first;
    }
    broken = it->second.Broken;
    why = it->second.Why;
    return it->second.Params;
}

std::unique_ptr<db::Connection> Connect(Server server, const db::ConnectParams& params) {
    auto c = db::CreateConnection(DialectOf(server));
    c->Open(params);
    return c;
}

// A name that is not in the table is returned unchanged. "timestamp" becomes "datetime(6)" on
// MariaDB, where the plain type would drop the fraction of a second.
std::string SqlType(db::Dialect dialect, const std::string& generic) {
    static const std::map<std::string, std::array<const char*, 3>> types = {
        // generic        Firebird                 PostgreSQL        MariaDB
        {"memo", {"blob sub_type text", "text", "longtext"}},           {"blob", {"blob", "bytea", "longblob"}},
        {"timestamp", {"timestamp", "timestamp(6)", "datetime(6)"}},    {"time", {"time", "time(6)", "time(6)"}},
        {"double", {"double precision", "double precision", "double"}}, {"boolean", {"boolean", "boolean", "boolean"}},
    };
    auto it = types.find(generic);
    if (it == types.end())
        return generic;
    switch (dialect) {
    case db::Dialect::Firebird:
        return it->second[0];
    case db::Dialect::PostgreSQL:
        return it->second[1];
    default:
        return it->second[2];
    }
}

// Every database error of the drop is ignored, not only a missing table; if the old table is still
// there, the create below reports it.
void Recreate(db::Connection& c, const std::string& table, const std::string& create) {
    try {
        c.ExecuteDirect("drop table " + table);
    } catch (const db::EDbError&) {
        // It did not exist.
    }
    c.ExecuteDirect(create);
}

} // namespace dbtest
