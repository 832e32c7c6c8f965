/*
 * Tests the drawing of numbers from database generators: the statement is prepared once, values
 * too large for 32 bits raise, and names are checked and put in upper case. Those tests use a
 * scripted driver or no provider at all. The live ones create a sequence on a real server, open a
 * provider of either family and check how SetValue, FreezeID and NextID work together, also after
 * errors and inside a transaction.
 */
#include "database/DVDBGenerator.h"

#include "platform/db/Fake.h"
#include "tests/database/DbProviders.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using dbtest::Family;
using dbtest::Server;

namespace {

// Builds the one-row answer to a draw. The column is BigInt so that a value beyond 32 bits can be
// delivered too.
db::FakeResult IdRow(int64_t value) {
    db::FakeResult r;
    db::ColumnInfo id;
    id.Name = "ID";
    id.Type = db::ColumnType::BigInt;
    r.Columns.push_back(id);
    r.Rows.push_back({db::Value(value)});
    return r;
}

struct FakeDriver {
    FakeDriver() {
        db::SetConnectionFactory([s = Script](db::Dialect) { return std::make_unique<db::FakeConnection>(s); });
    }
    // A test declares its FakeDriver first, so the provider made after it is destroyed before the
    // factory is emptied.
    ~FakeDriver() { db::SetConnectionFactory({}); }
    std::shared_ptr<db::FakeScript> Script = std::make_shared<db::FakeScript>();
};

TEST(Generator, AThousandDrawsPrepareTheStatementOnce) {
    FakeDriver fake;
    // One scripted answer for each draw, with rising values, so the loop below also notices a
    // skipped or repeated answer.
    for (int i = 1; i <= 1000; ++i)
        fake.Script->On("gen_id(GEN_LFDNR,1)", IdRow(i));
    TDVDBDBXProvider provider(nullptr);
    provider.SQLConnection()->SetDriverName("InterBase");
    provider.Open();
    auto generator = GetDVDBGenerator(&provider, "gen_lfdnr");
    for (int i = 1; i <= 1000; ++i)
        ASSERT_EQ(generator->NextID(), i);
    // A generator that prepared anew for each draw would show 1000 here as well.
    EXPECT_EQ(fake.Script->CallsOf(db::FakeOp::Prepare).size(), 1u);
    EXPECT_EQ(fake.Script->CallsOf(db::FakeOp::Execute).size(), 1000u);
    EXPECT_EQ(fake.Script->CallsOf(db::FakeOp::Execute)[0].Sql, "select gen_id(GEN_LFDNR,1) ID from RDB$DATABASE");
}

TEST(Generator, AValueBeyondAnIntegerRaises) {
    FakeDriver fake;
    // This is 2147483648, one more than the largest 32-bit integer. The cast comes before the
    // shift so that the shift is done in 64 bits.
    fake.Script->On("gen_id", IdRow(int64_t(1) << 31));
    TDVDBDBXProvider provider(nullptr);
    provider.SQLConnection()->SetDriverName("InterBase");
    provider.Open();
    EXPECT_THROW(GetDVDBGenerator(&provider, "GEN_LFDNR")->NextID(), vcl::EIntOverflow);
}

struct NameCase {
    const char* Name;
    const char* Given;
    const char* Stored; // nullptr: refused
};

class GeneratorNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(GeneratorNames, ArePlainIdentifiersInUpperCase) {
    const NameCase& c = GetParam();
    if (c.Stored) {
        // No provider is needed, because a name is checked when it is set and not when a value is
        // drawn.
        EXPECT_EQ(GetDVDBGenerator(nullptr, c.Given)->GetName(), c.Stored);
    } else {
        // A refused name must fail both on creation and on renaming, and a failed renaming must
        // keep the old name GEN_A.
        EXPECT_THROW(GetDVDBGenerator(nullptr, c.Given), vcl::EArgumentException);
        TDVDBGenerator g;
        g.SetName("GEN_A");
        EXPECT_THROW(g.SetName(c.Given), vcl::EArgumentException);
        EXPECT_EQ(g.GetName(), "GEN_A");
    }
}

// The name becomes part of the statement text, so only plain identifiers pass: gen$x1 is kept as
// GEN$X1, while a blank, a quote, a leading digit or an empty name is refused.
INSTANTIATE_TEST_SUITE_P(Names, GeneratorNames,
                         ::testing::Values(NameCase{"LowerCase", "gen_lfdnr", "GEN_LFDNR"},
                                           NameCase{"Dollar", "gen$x1", "GEN$X1"},
                                           NameCase{"Empty", "", nullptr},
                                           NameCase{"Blank", "GEN LFDNR", nullptr},
                                           NameCase{"Injection", "G,1) ID from RDB$DATABASE; drop table X; --", nullptr},
                                           NameCase{"Quote", "G'", nullptr},
                                           NameCase{"LeadingDigit", "1GEN", nullptr}),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------------------------------

std::string CreateSequence(Server server, const std::string& name) {
    switch (dbtest::DialectOf(server)) {
    case db::Dialect::PostgreSQL:
        return "create sequence " + name;
    case db::Dialect::MariaDB:
        // MariaDB reserves blocks of values by default; nocache makes it hand them out without
        // reserving any.
        return "create sequence " + name + " nocache";
    default:
        return "create sequence " + name;
    }
}

// Gives a test a fresh sequence even if an earlier run left one. Only the drop may fail; an error
// of the create reaches the test.
void MakeSequence(db::Connection& c, Server server, const std::string& name) {
    try {
        c.ExecuteDirect("drop sequence " + name);
    } catch (const db::EDbError&) {
        // It did not exist.
    }
    c.ExecuteDirect(CreateSequence(server, name));
}

class LiveGenerator : public ::testing::TestWithParam<std::tuple<Server, Family>> {};

TEST_P(LiveGenerator, SetFreezeAndDraw) {
    const auto [server, family] = GetParam();
    KX_CONNECT_OR_SKIP(server, params, conn);
    // The family is part of the name, so the runs of the two families do not share a sequence.
    const std::string name = std::string("GEN_A_") + (family == Family::DBX ? "DBX" : "UNI");
    MakeSequence(*conn, server, name);
    auto provider = dbtest::OpenProvider(family, server, params);
    auto generator = GetDVDBGenerator(provider.get(), name);
    generator->SetValue(100);
    // FreezeID shows what the next draw will return without using it up: 100 twice, then NextID
    // gives 100, and only now does FreezeID give 101. SetValue(100) thus makes 100 itself the next
    // value, not 101.
    EXPECT_EQ(generator->FreezeID(), 100);
    EXPECT_EQ(generator->FreezeID(), 100);
    EXPECT_EQ(generator->NextID(), 100);
    EXPECT_EQ(generator->FreezeID(), 101);
    EXPECT_EQ(generator->NextID(), 101);
    generator->SetValue(500);
    EXPECT_EQ(generator->NextID(), 500);
}

TEST_P(LiveGenerator, AMissingGeneratorRaisesAndLeavesNothingOpen) {
    const auto [server, family] = GetParam();
    KX_CONNECT_OR_SKIP(server, params, conn);
    const std::string name = std::string("GEN_B_") + (family == Family::DBX ? "DBX" : "UNI");
    MakeSequence(*conn, server, name);
    auto provider = dbtest::OpenProvider(family, server, params);
    TDVDBGenerator generator;
    generator.SetProvider(provider.get());
    generator.SetName("GEN_MISSING");
    EXPECT_THROW(generator.NextID(), db::EDbError);
    // The second failure shows that the first left the generator in a state where it can simply be
    // tried again.
    EXPECT_THROW(generator.NextID(), db::EDbError);
    // The same object must work once it has a valid name. Its first value is not assumed, only the
    // step of 1.
    generator.SetName(name);
    int32_t first = generator.NextID();
    EXPECT_EQ(generator.NextID(), first + 1);
}

TEST_P(LiveGenerator, TwoProvidersDrawingInTurnNeverGetAValueTwice) {
    const auto [server, family] = GetParam();
    KX_CONNECT_OR_SKIP(server, params, conn);
    const std::string name = std::string("GEN_C_") + (family == Family::DBX ? "DBX" : "UNI");
    MakeSequence(*conn, server, name);
    auto a = dbtest::OpenProvider(family, server, params);
    auto b = dbtest::OpenProvider(family, server, params);
    auto ga = GetDVDBGenerator(a.get(), name);
    auto gb = GetDVDBGenerator(b.get(), name);
    std::set<int32_t> seen;
    for (int i = 0; i < 500; ++i) {
        // insert().second is false for a value already in the set, so a duplicate from either
        // provider stops the test at once.
        ASSERT_TRUE(seen.insert(ga->NextID()).second);
        ASSERT_TRUE(seen.insert(gb->NextID()).second);
    }
    EXPECT_EQ(seen.size(), 1000u);
    // The values follow the provider a generator is bound to.
    ga->SetProvider(b.get());
    // Now both generators draw through provider b, and the value must still be new.
    EXPECT_TRUE(seen.insert(ga->NextID()).second);
}

INSTANTIATE_TEST_SUITE_P(Servers, LiveGenerator,
                         ::testing::Combine(::testing::ValuesIn(dbtest::AllServers()),
                                            ::testing::Values(Family::DBX, Family::Uni)),
                         [](const auto& info) {
                             return std::string(dbtest::ServerName(std::get<0>(info.param))) + "_" +
                                    dbtest::FamilyName(std::get<1>(info.param));
                         });

TEST(LiveGeneratorMariaDB, ABackwardSetValueRaisesAndLeavesTheTransactionRunning) {
    KX_CONNECT_OR_SKIP(Server::MariaDB, params, conn);
    MakeSequence(*conn, Server::MariaDB, "GEN_D");
    dbtest::Recreate(*conn, "GEN_D_ROWS", "create table GEN_D_ROWS (N integer)");
    for (Family family : {Family::DBX, Family::Uni}) {
        auto provider = dbtest::OpenProvider(family, Server::MariaDB, params);
        auto generator = GetDVDBGenerator(provider.get(), "gen_d");
        // Forward moves only: the second family starts above what the first one drew.
        const int32_t start = family == Family::DBX ? 50 : 100;
        generator->SetValue(start);
        EXPECT_EQ(generator->NextID(), start);
        provider->StartTransaction();
        provider->ExecSQL("insert into GEN_D_ROWS values (1)");
        // 10 lies below the value just drawn, and the refusal must not end the transaction that
        // holds the insert.
        EXPECT_THROW(generator->SetValue(10), vcl::EDatabaseError);
        EXPECT_TRUE(provider->InTransaction());
        provider->Rollback();
        // Run on the separate connection: 0 rows updated proves that the rollback removed the
        // insert. Had SetValue committed, the row would still be there and the result would be 1.
        EXPECT_EQ(conn->ExecuteDirect("update GEN_D_ROWS set N = 2"), 0) << dbtest::FamilyName(family);
    }
}

} // namespace
