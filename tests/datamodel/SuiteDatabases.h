// Suite databases for the data model's tests: a new database per test on each server kind,
// made by the suite database tool's library and removed when the test ends.
#pragma once

#include "tests/fixtures/db/DbServers.h"
#include "tests/fixtures/suitedb/SuiteDb.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace suitetest {

suitedb::Target TargetOf(dbtest::Server server);

// Where a new suite database of this process goes on `server` (`tag` tells the test's apart),
// or nothing with the reason in `why`.
std::optional<suitedb::Location> NewLocation(dbtest::Server server, const std::string& tag, std::string& why,
                                             bool& broken);
// Removes the database (errors ignored).
void Remove(const suitedb::Location& location);

// The programs' login of this process (a quote in the password on purpose).
suitedb::Login TestLogin();

int64_t Scalar(db::Connection& connection, const std::string& sql, const std::vector<db::Value>& params = {});

using NumberRow = std::tuple<std::string, int64_t, std::string, std::string>;
// The rows of the number table, and the rows the match codes of ADRESSEN and ANSPRECH call for.
std::vector<NumberRow> NumberRows(db::Connection& connection);
std::vector<NumberRow> ExpectedNumberRows(db::Connection& connection);

// A test on one server kind that removes the suite databases it made.
class SuiteTest : public ::testing::TestWithParam<dbtest::Server> {
protected:
    void TearDown() override;
    // A location for a new suite database; skips (fails in CI) when the server is missing.
    std::optional<suitedb::Location> Location(const std::string& tag);

    std::vector<suitedb::Location> FMade;
};

std::string ServerCaseName(const ::testing::TestParamInfo<dbtest::Server>& info);

} // namespace suitetest

// Puts a new location into `location`, or leaves the test (skipped or failed).
#define SUITE_LOCATION_OR_SKIP(location, tag)                                                                          \
    auto location##_ = Location(tag);                                                                                  \
    if (!location##_)                                                                                                  \
        return;                                                                                                        \
    const suitedb::Location location = *location##_
