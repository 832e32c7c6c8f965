/*
 * Finds a place for a new suite database on each server kind, removes it afterwards, and reads
 * back the rows that tests compare. SuiteTest::Location asks NewLocation, which derives the place
 * from the server's scratch database, and notes the result in FMade; TearDown removes whatever is
 * noted there. Nothing here creates the database, so removal must also cope with one that was
 * never made. NumberRows and ExpectedNumberRows return sorted lists that can be compared directly.
 */
#include "tests/datamodel/SuiteDatabases.h"

#include "platform/db/Firebird.h"

#include <algorithm>
#include <filesystem>
#include <unistd.h>

namespace suitetest {

namespace {

// GTEST_SKIP returns from the function it stands in without a value, so it can't be used directly
// in Location, which returns an optional. It only marks the test as skipped; the test body still
// has to leave.
void Skip(const std::string& why) {
    GTEST_SKIP() << why;
}

} // namespace

suitedb::Target TargetOf(dbtest::Server server) {
    switch (server) {
    case dbtest::Server::FirebirdEmbedded:
        return suitedb::Target::FirebirdEmbedded;
    case dbtest::Server::FirebirdServer:
        return suitedb::Target::FirebirdServer;
    case dbtest::Server::PostgreSQL:
        return suitedb::Target::PostgreSQL;
    case dbtest::Server::MariaDB:
        return suitedb::Target::MariaDB;
    }
    // Reached only by a value outside the enumeration.
    return suitedb::Target::FirebirdEmbedded;
}

std::optional<suitedb::Location> NewLocation(dbtest::Server server, const std::string& tag, std::string& why,
                                             bool& broken) {
    // The scratch database tells where the server is and who administers it.
    auto scratch = dbtest::ScratchDatabase(server, why, broken);
    // ScratchDatabase has already set why and broken, which the caller uses to choose between skip
    // and failure.
    if (!scratch)
        return std::nullopt;
    suitedb::Location l;
    l.Kind = TargetOf(server);
    l.ServerUser = scratch->User;
    l.ServerPassword = scratch->Password;
    // Process id and tag keep parallel runs and several databases of one test apart: process 4711
    // with tag "setup" gives suite4711_setup.
    const std::string name = "suite" + std::to_string(::getpid()) + "_" + tag;
    switch (server) {
    case dbtest::Server::FirebirdEmbedded:
        l.Database = std::filesystem::path(scratch->Database).parent_path().string() + "/" + name + ".fdb";
        // A file left by an earlier process with the same id would be in the way.
        std::filesystem::remove(l.Database);
        break;
    case dbtest::Server::FirebirdServer: {
        // "host[/port]:folder/file"
        const size_t colon = scratch->Database.find(':');
        // Splits at the first colon, so later colons stay in the path.
        // "localhost/3051:/tmp/fb/scratch.fdb" gives host localhost, port 3051 and the folder
        // /tmp/fb for the new file; without a slash the port keeps its default.
        std::string hostPart = scratch->Database.substr(0, colon);
        const std::string path = scratch->Database.substr(colon + 1);
        const size_t slash = hostPart.find('/');
        if (slash != std::string::npos) {
            l.Port = std::stoi(hostPart.substr(slash + 1));
            hostPart.resize(slash);
        }
        l.Host = hostPart;
        l.Database = std::filesystem::path(path).parent_path().string() + "/" + name + ".fdb";
        break;
    }
    default:
        // PostgreSQL and MariaDB know databases by name, so no folder is needed.
        l.Host = scratch->Host;
        l.Port = scratch->Port;
        l.Database = name;
        break;
    }
    return l;
}

void Remove(const suitedb::Location& location) {
    // An exception must not leave here, or TearDown would skip the remaining databases.
    try {
        if (location.Kind == suitedb::Target::FirebirdEmbedded || location.Kind == suitedb::Target::FirebirdServer) {
            db::FirebirdConnection::DropDatabase(suitedb::AdminParams(location));
            return;
        }
        db::ConnectParams p = suitedb::AdminParams(location);
        const bool pg = location.Kind == suitedb::Target::PostgreSQL;
        // PostgreSQL can't drop the database a session is connected to, so the connection goes to
        // "postgres"; for MariaDB none is chosen.
        p.Database = pg ? "postgres" : "";
        auto c = db::CreateConnection(suitedb::DialectOf(location.Kind));
        c->Open(p);
        // FORCE ends sessions still open on the PostgreSQL database, which would otherwise block
        // the drop.
        c->ExecuteDirect(pg ? "DROP DATABASE IF EXISTS \"" + location.Database + "\" WITH (FORCE)"
                            : "DROP DATABASE IF EXISTS `" + location.Database + "`");
    } catch (const std::exception&) {
        // Never made, or made by nobody.
    }
}

suitedb::Login TestLogin() {
    // Logins belong to the server, not to one database, so the process id keeps parallel runs from
    // sharing one.
    const std::string pid = std::to_string(::getpid());
    return {"kxadm" + pid, "Ge'heim" + pid};
}

int64_t Scalar(db::Connection& connection, const std::string& sql, const std::vector<db::Value>& params) {
    auto s = connection.Prepare(sql);
    for (size_t i = 0; i < params.size(); ++i)
        s->Bind(i, params[i]);
    s->Execute();
    std::vector<db::Value> row;
    // No row and a NULL both count as 0, so a caller can't tell them from a stored 0. Fetch must
    // come first, as it fills row.
    const int64_t n = s->Fetch(row) && !row[0].IsNull() ? row[0].AsInteger() : 0;
    s->CloseCursor();
    return n;
}

std::vector<NumberRow> NumberRows(db::Connection& connection) {
    std::vector<NumberRow> out;
    auto s = connection.Prepare("SELECT EIGNERTABELLE, EIGNERLFDNR, NUMMER, NUMMERRUECKWAERTS FROM KLWRUFNUMMERN");
    s->Execute();
    std::vector<db::Value> row;
    while (s->Fetch(row))
        out.emplace_back(row[0].AsText(), row[1].AsInteger(), row[2].AsText(), row[3].AsText());
    // The server promises no row order without ORDER BY. Sorting keeps duplicates, so a row
    // written twice still shows up as a difference.
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<NumberRow> ExpectedNumberRows(db::Connection& connection) {
    std::vector<NumberRow> out;
    for (const char* owner : {"ADRESSEN", "ANSPRECH"}) {
        auto s = connection.Prepare(std::string("SELECT LFDNR, TELEFONMATCHCODE FROM ") + owner);
        s->Execute();
        std::vector<db::Value> row;
        // A NULL match code calls for no rows. Every entry of the others gives one row with the
        // number and its reverse, such as "0301" and "1030".
        while (s->Fetch(row))
            if (!row[1].IsNull())
                for (const std::string& n : suitedb::NumberEntries(row[1].AsText()))
                    out.emplace_back(owner, row[0].AsInteger(), n, std::string(n.rbegin(), n.rend()));
    }
    std::sort(out.begin(), out.end());
    return out;
}

void SuiteTest::TearDown() {
    for (const suitedb::Location& l : FMade)
        Remove(l);
}

std::optional<suitedb::Location> SuiteTest::Location(const std::string& tag) {
    std::string why;
    bool broken = false;
    auto l = NewLocation(GetParam(), tag, why, broken);
    if (!l) {
        // A missing server only skips the test, unless it is broken or servers are required; then
        // the test fails.
        if (broken || dbtest::ServersRequired())
            ADD_FAILURE() << why;
        else
            Skip(why);
        return std::nullopt;
    }
    // Noted before the caller creates the database, so one left half made by a failure is removed
    // too.
    FMade.push_back(*l);
    return l;
}

std::string ServerCaseName(const ::testing::TestParamInfo<dbtest::Server>& info) {
    return dbtest::ServerName(info.param);
}

} // namespace suitetest
