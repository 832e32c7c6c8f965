// The settings stores' tests: an empty suite database per test on each server kind, opened
// with the programs' login through the framework's provider, a connection of its own beside
// it (another workstation), and the clock of the stores' age rules in the test's hand.
#pragma once

#include "database/DVDBProvider.h"
#include "tests/datamodel/SuiteDatabases.h"

#include <functional>
#include <memory>
#include <string>

namespace setuptest {

class SetupDatabase : public suitetest::SuiteTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes the database; false when the test is skipped (or failed) for want of a server.
    bool MakeDatabase();
    // A new provider, connected, as the data module makes it.
    std::unique_ptr<TDVDBProvider> NewProvider();

    // The rows of SETUP or SETUPBIN of a user, read on the other connection.
    int64_t Rows(const char* Table, const std::string& User);
    // The stored SETUP value, or "<none>" for a missing row.
    std::string Stored(const std::string& User, const std::string& Key);
    // A row written by another workstation (row number from the high range the stores'
    // generator never reaches in a test).
    void Insert(const std::string& User, const std::string& Key, const std::string& Value);
    void Delete(const char* Table, const std::string& User, const std::string& Key);
    // Another program takes the next Count row numbers past the generator GEN_LFDNR (rows of
    // the user "OTH" in Table).
    void TakeNextRowNumbers(const char* Table, int Count);
    // The other connection holds user ABC's row of Key in Table locked (its transaction open).
    void LockRow(const char* Table, const std::string& Key);

    // The clock of vcl::Now; moved by Advance.
    void Advance(double Seconds) { FNow += Seconds / 86400.0; }

    std::unique_ptr<db::Connection> FRaw;
    db::ConnectParams FParams;
    double FNow = 46000.5;
    int64_t FNextOtherLfdnr = 900000;
};

// The lock question of the stores' writes, answered by a function of the test.
struct LockQuestions {
    explicit LockQuestions(std::function<int32_t()> Answer);
    ~LockQuestions();
    int Asked = 0;
};

std::string SetupCaseName(const ::testing::TestParamInfo<dbtest::Server>& info);

} // namespace setuptest

#define SETUP_DATABASE_OR_SKIP()                                                                                       \
    if (!MakeDatabase())                                                                                               \
    return
