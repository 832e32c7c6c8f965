// Firebird specifics beside the contract: how error codes are classified, and what only
// the embedded engine shows.
#include "tests/fixtures/db/DbServers.h"

#include "platform/db/Firebird.h"

#include <gtest/gtest.h>

#include <ibase.h>

using namespace db;

namespace {

TEST(FirebirdErrors, CodesAreClassifiedAsTheLockRetryNeedsThem) {
    // The first rows fix which code decides when several come together: 335544336 stands in both
    // the first and the third, but with 335544345 beside it the result is a lock conflict, without
    // it a deadlock. Likewise 335544451 counts as an update conflict only when alone. An empty
    // list gives Other.
    const std::pair<std::vector<int64_t>, ErrorKind> cases[] = {
        {{335544345, 335544336, 335544451, 335544878}, ErrorKind::LockConflict}, // lock conflict on no wait
        {{335544510, 335544878}, ErrorKind::LockConflict},                       // lock time-out on wait
        {{335544336, 335544451, 335544878}, ErrorKind::Deadlock},                // as a waiting transaction sees it
        {{335544451}, ErrorKind::UpdateConflict},
        {{335544665}, ErrorKind::UniqueViolation},
        {{335544349}, ErrorKind::UniqueViolation},
        {{335544466}, ErrorKind::ForeignKeyViolation},
        {{335544565}, ErrorKind::Transliteration},
        {{335544849}, ErrorKind::Transliteration},
        {{335544726}, ErrorKind::ConnectionLost},
        {{335544721}, ErrorKind::ConnectionLost},
        {{335545030}, ErrorKind::Other}, // protected system table
        {{}, ErrorKind::Other},
    };
    for (const auto& [codes, kind] : cases)
        EXPECT_EQ(firebird::KindOfCodes(codes), kind)
            << codes.size() << " codes, first " << (codes.empty() ? 0 : codes[0]);
}

TEST(FirebirdErrors, TheStatusVectorGivesTextCodeStateAndConstraint) {
    const char* constraint = "ARTIKEL_UK";
    const char* table = "ARTIKEL";
    // A status vector is a run of tag and value pairs closed by isc_arg_end. Strings travel as
    // pointers cast to ISC_STATUS, so they must live until the vector has been read. The first
    // string belongs to the constraint, the second to the table.
    ISC_STATUS status[] = {isc_arg_gds,    335544665,         isc_arg_string, ISC_STATUS(constraint),
                           isc_arg_string, ISC_STATUS(table), isc_arg_end};
    EDbError e = firebird::ErrorFromStatus(status);
    EXPECT_EQ(e.Kind(), ErrorKind::UniqueViolation);
    EXPECT_EQ(e.NativeCode(), 335544665);
    EXPECT_EQ(e.ConstraintName(), "ARTIKEL_UK");
    EXPECT_EQ(e.SqlState(), "23000");
    EXPECT_NE(e.Message().find("ARTIKEL_UK"), std::string::npos) << e.Message();
    EXPECT_NE(e.Message().find("ARTIKEL"), std::string::npos);
}

TEST(FirebirdErrors, EveryLineOfTheServerTextIsKept) {
    // Each isc_arg_gds starts a new message, and the number after the third code is its argument:
    // three codes give three lines, the last ending in 85.
    ISC_STATUS status[] = {isc_arg_gds, 335544336,      isc_arg_gds, 335544451,  isc_arg_gds,
                           335544878,   isc_arg_number, 85,          isc_arg_end};
    EDbError e = firebird::ErrorFromStatus(status);
    EXPECT_EQ(e.Message(),
              "deadlock\r\nupdate conflicts with concurrent update\r\nconcurrent transaction number is 85");
}

TEST(FirebirdEmbedded, AutocommitCursorsKeepTheirTransactionUntilTheyEnd) {
    KX_CONNECT_OR_SKIP(dbtest::Server::FirebirdEmbedded, params, c);
    dbtest::Recreate(*c, "GEN_T", "create table GEN_T (ID integer)");
    c->ExecuteDirect("insert into GEN_T values (1)");
    c->ExecuteDirect("insert into GEN_T values (2)");
    auto s = c->Prepare("select ID from GEN_T order by ID");
    s->Execute();
    std::vector<Value> row;
    ASSERT_TRUE(s->Fetch(row));
    // Another statement commits meanwhile; the open cursor reads on.
    c->ExecuteDirect("insert into GEN_T values (3)");
    ASSERT_TRUE(s->Fetch(row));
    EXPECT_EQ(row[0], Value(int64_t(2)));
    // The cursor is closed before the next statements, which ends the read it kept open.
    s->CloseCursor();
    try {
        c->ExecuteDirect("create sequence GEN_KX");
    } catch (const EDbError&) {
        // Left from an earlier run of the same process number.
    }
    auto next = c->Prepare("select gen_id(GEN_KX, 1) from RDB$DATABASE");
    next->Execute();
    ASSERT_TRUE(next->Fetch(row));
    int64_t first = row[0].AsInteger();
    next->CloseCursor();
    next->Execute();
    ASSERT_TRUE(next->Fetch(row));
    // The sequence may exist from before, so its start is unknown and only the step of one can be
    // checked. It also shows that running the prepared statement again really executes it, not
    // replays the old row.
    EXPECT_EQ(row[0].AsInteger(), first + 1);
}

} // namespace
