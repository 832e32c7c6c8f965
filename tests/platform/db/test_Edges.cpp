// Values at the edges of what each server and our value types hold: each is read and written
// exactly, or raises a clear error that names the column, and never arrives changed. A value
// that raises on read leaves the cursor on the next row.
#include "tests/fixtures/db/DbServers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

using namespace db;
using dbtest::Server;

namespace {

// One value at an edge, with up to two independent checks. A Literal without Read expects the read
// to fail, an empty Literal skips the read, and an empty Write skips the write. A Write that is
// not refused needs a Literal too, because the stored value is compared with it.
struct Edge {
    const char* Name;
    const char* Type;    // the column type in the server's spelling
    const char* Literal; // the value as SQL text, stored by the server itself; "" for none
    // What the driver reads from the literal; none: an EDbError that names the column and says `Said`.
    std::optional<Value> Read;
    // Bound through a parameter, after which the server must hold the literal.
    std::optional<Value> Write;
    bool WriteRefused = false; // the bound value raises an EDbError and nothing is stored
    // Searched for in the error message with case respected. The empty default matches any
    // message, so only the column name is checked then.
    const char* Said = "";
};

// Parse throws on text wider than 38 digits, so values beyond that can stand in the tables only as
// a Literal, not as a Read or Write.
Value Dec(const char* text) {
    return Decimal::Parse(text);
}

const char* const k38Nines = "99999999999999999999999999999999999999";
// One more than k38Nines, and the smallest whole number that needs 39 digits.
const char* const k39Digits = "100000000000000000000000000000000000000";
const char* const k38Places = "0.00000000000000000000000000000000000001";
const char* const k39Places = "0.000000000000000000000000000000000000001";

// Firebird keeps times in ticks of 100 microseconds, and the Write values show that finer parts
// are cut, not rounded: 199 microseconds are stored as 100, and 23:59:59.999999 stays
// 23:59:59.9999 where rounding would run into the next day. A numeric(18,4) is a 64-bit integer
// with four places, so its edges are those of INT64 divided by 10000, and 9999999999999999.9999 no
// longer fits.
std::vector<Edge> FirebirdEdges() {
    const TimeStamp last{9999, 12, 31, 23, 59, 59, 999900};
    return {
        {"TimeLastTickOfTheDay", "time", "'23:59:59.9999'", Time{23, 59, 59, 999900}, Time{23, 59, 59, 999999}},
        {"TimeFirstTick", "time", "'00:00:00.0001'", Time{0, 0, 0, 100}, Time{0, 0, 0, 199}},
        {"TimePastTheDay", "time", "", std::nullopt, Time{24, 0, 0, 0}, true},
        {"TimeStampLastTickOfADay", "timestamp", "'2024-02-28 23:59:59.9999'",
         TimeStamp{2024, 2, 28, 23, 59, 59, 999900}, TimeStamp{2024, 2, 28, 23, 59, 59, 999950}},
        {"TimeStampLastMoment", "timestamp", "'9999-12-31 23:59:59.9999'", last,
         TimeStamp{9999, 12, 31, 23, 59, 59, 999999}},
        {"TimeStampFirstMoment", "timestamp", "'0001-01-01 00:00:00'", TimeStamp{1, 1, 1, 0, 0, 0, 0},
         TimeStamp{1, 1, 1, 0, 0, 0, 99}},
        {"DateFirst", "date", "'0001-01-01'", Date{1, 1, 1}, Date{1, 1, 1}},
        {"DateLast", "date", "'9999-12-31'", Date{9999, 12, 31}, Date{9999, 12, 31}},
        {"DatePastTheLast", "date", "", std::nullopt, Date{10000, 1, 1}, true},
        {"DateNotInTheCalendar", "date", "", std::nullopt, Date{2023, 2, 29}, true},
        {"TimeStampPastTheDay", "timestamp", "", std::nullopt, TimeStamp{2024, 1, 1, 24, 0, 0, 0}, true},
        {"BigIntLargest", "bigint", "9223372036854775807", Value(INT64_MAX), Value(INT64_MAX)},
        {"BigIntSmallest", "bigint", "-9223372036854775808", Value(INT64_MIN), Value(INT64_MIN)},
        {"NumericLargest", "numeric(18,4)", "922337203685477.5807", Dec("922337203685477.5807"),
         Dec("922337203685477.5807")},
        {"NumericSmallest", "numeric(18,4)", "-922337203685477.5808", Dec("-922337203685477.5808"),
         Dec("-922337203685477.5808")},
        {"NumericOneDigitMore", "numeric(18,4)", "", std::nullopt, Dec("9999999999999999.9999"), true},
        {"NumericSmallestPlace", "numeric(18,4)", "-0.0001", Dec("-0.0001"), Dec("-0.0001")},
    };
}

// PostgreSQL stores values that ours cannot hold, such as infinite dates, years past 9999 and
// numerics of 39 digits. Those rows have neither Read nor Write: the server stores the literal and
// the driver must refuse to read it. The end of the day differs from Firebird: 24:00:00 is a valid
// time here, and one microsecond more is refused.
std::vector<Edge> PostgreSQLEdges() {
    // The literal is split because a hex escape takes in as many hex digits as follow, and the e
    // of the second half is one. The message is compared byte by byte, so it must hold this
    // character as the single byte DF.
    const char* outside = "au\xDF"
                          "erhalb";
    return {
        {"NumericLargest", "numeric", k38Nines, Dec(k38Nines), Dec(k38Nines)},
        {"NumericSmallest", "numeric", "-99999999999999999999999999999999999999",
         Dec("-99999999999999999999999999999999999999"), Dec("-99999999999999999999999999999999999999")},
        {"NumericOneDigitMore", "numeric", k39Digits, std::nullopt, std::nullopt, false, "39 Stellen"},
        {"NumericSmallestPlace", "numeric", k38Places, Dec(k38Places), Dec(k38Places)},
        {"NumericOnePlaceMore", "numeric", k39Places, std::nullopt, std::nullopt, false, "39 Stellen"},
        // The server gives all 45 places; the zeros at the end give way.
        {"NumericWideScale", "numeric(50,45)", "1.5", Dec("1.5"), Dec("1.5")},
        // No decimal stands for it; a double does.
        {"NumericMinusInfinity", "numeric", "'-Infinity'", Value(-HUGE_VAL), Value(-HUGE_VAL)},
        {"BigIntLargest", "bigint", "9223372036854775807", Value(INT64_MAX), Value(INT64_MAX)},
        {"BigIntSmallest", "bigint", "-9223372036854775808", Value(INT64_MIN), Value(INT64_MIN)},
        {"UnsignedLargest", "numeric(20,0)", "18446744073709551615", Dec("18446744073709551615"),
         Dec("18446744073709551615")},
        {"DateFirst", "date", "'0001-01-01'", Date{1, 1, 1}, Date{1, 1, 1}},
        {"DateLast", "date", "'9999-12-31'", Date{9999, 12, 31}, Date{9999, 12, 31}},
        {"DateOneYearPastTheLast", "date", "'10000-01-01'", std::nullopt, std::nullopt, false, outside},
        {"DatePastSixteenBits", "date", "'40000-01-01'", std::nullopt, std::nullopt, false, "40000-01-01"},
        {"DateBeforeTheEra", "date", "'0001-12-31 BC'", std::nullopt, std::nullopt, false, outside},
        {"DateInfinity", "date", "'infinity'", std::nullopt, std::nullopt, false, "infinity"},
        {"DateMinusInfinity", "date", "'-infinity'", std::nullopt, std::nullopt, false, "-infinity"},
        {"TimeStampInfinity", "timestamp(6)", "'infinity'", std::nullopt, std::nullopt, false, "infinity"},
        {"TimeStampPastTheLastYear", "timestamp(6)", "'10000-01-01 00:00:00'", std::nullopt, std::nullopt, false,
         outside},
        {"TimeStampLastMoment", "timestamp(6)", "'9999-12-31 23:59:59.999999'",
         TimeStamp{9999, 12, 31, 23, 59, 59, 999999}, TimeStamp{9999, 12, 31, 23, 59, 59, 999999}},
        {"TimeLastTickOfTheDay", "time(6)", "'23:59:59.999999'", Time{23, 59, 59, 999999}, Time{23, 59, 59, 999999}},
        {"TimeEndOfTheDay", "time(6)", "'24:00:00'", Time{24, 0, 0, 0}, Time{24, 0, 0, 0}},
        {"TimePastTheEndOfTheDay", "time(6)", "", std::nullopt, Time{24, 0, 0, 1}, true},
        {"DatePastTheLast", "date", "", std::nullopt, Date{10000, 1, 1}, true},
        {"DateNotInTheCalendar", "date", "", std::nullopt, Date{2023, 2, 29}, true},
        {"TimeStampMicrosecondsPastTheSecond", "timestamp(6)", "", std::nullopt,
         TimeStamp{2024, 1, 1, 0, 0, 0, 1000000}, true},
    };
}

// MariaDB's decimal(65,30) reaches past our 38 digits: 8 digits before the point and 30 after just
// fit, 9 before the point make 39 and raise. A bigint unsigned is expected as an integer up to
// INT64_MAX and as a Decimal from 9223372036854775808 on. Times run to 838:59:59.999999, so hours
// above 23 are valid, while negative times are refused on reading.
std::vector<Edge> MariaDBEdges() {
    const char* negative = "negative Zeit";
    return {
        {"DecimalLargest", "decimal(65,0)", k38Nines, Dec(k38Nines), Dec(k38Nines)},
        {"DecimalOneDigitMore", "decimal(65,0)", k39Digits, std::nullopt, std::nullopt, false, "39 Stellen"},
        {"DecimalWideScaleLargest", "decimal(65,30)", "-99999999.999999999999999999999999999999",
         Dec("-99999999.999999999999999999999999999999"), Dec("-99999999.999999999999999999999999999999")},
        {"DecimalWideScaleOneDigitMore", "decimal(65,30)", "999999999.999999999999999999999999999999", std::nullopt,
         std::nullopt, false, "39 Stellen"},
        // The server gives all 30 places; the zeros at the end give way.
        {"DecimalWideScaleFewDigits", "decimal(65,30)", "12345678901234.5", Dec("12345678901234.5"),
         Dec("12345678901234.5")},
        {"DecimalSmallestPlace", "decimal(65,30)", "0.000000000000000000000000000001",
         Dec("0.000000000000000000000000000001"), Dec("0.000000000000000000000000000001")},
        {"BigIntLargest", "bigint", "9223372036854775807", Value(INT64_MAX), Value(INT64_MAX)},
        {"BigIntSmallest", "bigint", "-9223372036854775808", Value(INT64_MIN), Value(INT64_MIN)},
        {"UnsignedLargest", "bigint unsigned", "18446744073709551615", Dec("18446744073709551615"),
         Dec("18446744073709551615")},
        {"UnsignedOnePastTheSigned", "bigint unsigned", "9223372036854775808", Dec("9223372036854775808"),
         Dec("9223372036854775808")},
        {"UnsignedAtTheSignedLargest", "bigint unsigned", "9223372036854775807", Value(INT64_MAX), Value(INT64_MAX)},
        {"TimeNegative", "time(6)", "'-01:02:03.5'", std::nullopt, std::nullopt, false, "-01:02:03.500000"},
        {"TimeNegativeTick", "time(6)", "'-00:00:00.000001'", std::nullopt, std::nullopt, false, negative},
        {"TimeLongest", "time(6)", "'838:59:59.999999'", Time{838, 59, 59, 999999}, Time{838, 59, 59, 999999}},
        {"TimePastTheLongest", "time(6)", "", std::nullopt, Time{839, 0, 0, 0}, true},
        {"TimeLastTickOfTheDay", "time(6)", "'23:59:59.999999'", Time{23, 59, 59, 999999}, Time{23, 59, 59, 999999}},
        {"DateFirst", "date", "'0001-01-01'", Date{1, 1, 1}, Date{1, 1, 1}},
        {"DateLast", "date", "'9999-12-31'", Date{9999, 12, 31}, Date{9999, 12, 31}},
        {"TimeStampLastMoment", "datetime(6)", "'9999-12-31 23:59:59.999999'",
         TimeStamp{9999, 12, 31, 23, 59, 59, 999999}, TimeStamp{9999, 12, 31, 23, 59, 59, 999999}},
        {"TimeStampPastTheDay", "datetime(6)", "", std::nullopt, TimeStamp{2024, 1, 1, 24, 0, 0, 0}, true},
        {"DatePastTheLast", "date", "", std::nullopt, Date{10000, 1, 1}, true},
        {"DateNotInTheCalendar", "date", "", std::nullopt, Date{2023, 2, 29}, true},
        // The server's zero date stays what it is both ways.
        {"ZeroDate", "date", "'0000-00-00'", Date{0, 0, 0}, Date{0, 0, 0}},
        {"ZeroTimeStamp", "datetime(6)", "'0000-00-00 00:00:00'", TimeStamp{}, TimeStamp{}},
    };
}

// A dialect without a case of its own gets the MariaDB edges, so a new one needs a case here
// before its results mean anything.
std::vector<Edge> EdgesOf(Dialect dialect) {
    switch (dialect) {
    case Dialect::Firebird:
        return FirebirdEdges();
    case Dialect::PostgreSQL:
        return PostgreSQLEdges();
    default:
        return MariaDBEdges();
    }
}

// Name becomes part of the gtest name, so an edge name may hold only letters, digits and
// underscores and must be unique within its server's table. The same edge name may appear for
// several servers, because the server name comes first.
struct EdgeCase {
    Server Where;
    Edge What;
    std::string Name() const { return std::string(dbtest::ServerName(Where)) + "_" + What.Name; }
};

// gtest finds this overload through the namespace of EdgeCase and prints the name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const EdgeCase& c, std::ostream* os) {
    *os << c.Name();
}

// Servers that share a dialect each get their own copy of the same edges.
std::vector<EdgeCase> AllEdgeCases() {
    std::vector<EdgeCase> cases;
    for (Server server : dbtest::AllServers())
        for (const Edge& edge : EdgesOf(dbtest::DialectOf(server)))
            cases.push_back({server, edge});
    return cases;
}

// The kind goes in front because two values of different kinds can have the same text.
std::string Shown(const Value& v) {
    return std::string(KindName(v.GetKind())) + " " + v.ToString();
}

// The cast matters for bytes above 127, such as the DF in the German messages: where char is
// signed they would be negative, which tolower does not allow.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](char c) { return char(std::tolower((unsigned char)c)); });
    return s;
}

class Edges : public ::testing::TestWithParam<EdgeCase> {};

// The read half lets the server store the literal and fetches it through the driver; the write
// half binds a value and lets the server compare it with the literal. Keeping the two apart means
// that a driver error made the same way in both directions cannot cancel itself out.
TEST_P(Edges, AreExactOrAClearError) {
    const Server server = GetParam().Where;
    const Edge& edge = GetParam().What;
    KX_CONNECT_OR_SKIP(server, params, c);
    // The table is made anew for each case because its column type changes. The name is the same
    // for all of them, so two cases must not run at the same time in one database.
    dbtest::Recreate(*c, "EDGE",
                     std::string("create table EDGE (ID integer not null primary key, KANTE ") + edge.Type + ")");
    if (*edge.Literal) {
        // The server's own conversion of the text stores the value; the row after it is plain.
        c->ExecuteDirect(std::string("insert into EDGE (ID, KANTE) values (1, ") + edge.Literal + ")");
        // This row shows whether the cursor still works after the edge value was read or raised an
        // error. A null cannot be mistaken for the edge value.
        c->ExecuteDirect("insert into EDGE (ID, KANTE) values (2, null)");
        auto s = c->Prepare("select KANTE from EDGE order by ID");
        s->Execute();
        std::vector<Value> row;
        try {
            // Fetching belongs inside the try because a value that cannot be held raises here, not
            // in Execute.
            ASSERT_TRUE(s->Fetch(row));
            if (edge.Read)
                EXPECT_TRUE(row[0] == *edge.Read) << Shown(row[0]) << " read, " << Shown(*edge.Read) << " stored";
            else
                ADD_FAILURE() << Shown(row[0]) << " read where no value of ours holds " << edge.Literal;
        } catch (const EDbError& e) {
            // An error is right only for an edge without a Read; for the others this reports the
            // message as a failure.
            EXPECT_FALSE(edge.Read) << e.Message();
            // Servers fold unquoted names differently, Firebird to upper case and PostgreSQL to
            // lower case, so the column name is compared in lower case.
            EXPECT_NE(Lower(e.Message()).find("kante"), std::string::npos) << e.Message();
            EXPECT_NE(e.Message().find(edge.Said), std::string::npos) << e.Message();
        } catch (const vcl::Exception& e) {
            // This records the failure without leaving the test, so the cursor is still checked
            // below.
            ADD_FAILURE() << "no database error: " << e.Message();
        }
        // The cursor has moved on either way.
        ASSERT_TRUE(s->Fetch(row));
        EXPECT_TRUE(row[0].IsNull()) << Shown(row[0]);
        // Only rows 1 and 2 exist at this point. A third row would mean that the failed fetch had
        // not used up its row.
        EXPECT_FALSE(s->Fetch(row));
    }
    if (edge.Write) {
        auto insert = c->Prepare("insert into EDGE (ID, KANTE) values (3, :KANTE)");
        // Bind stands outside the EXPECT_THROW, so a refused value must pass here and raise only
        // in Execute.
        insert->Bind("KANTE", *edge.Write);
        if (edge.WriteRefused) {
            EXPECT_THROW(insert->Execute(), EDbError) << Shown(*edge.Write);
            // The error alone is not enough: the count shows that no changed value reached the
            // table either.
            auto count = c->Prepare("select count(*) from EDGE where ID = 3");
            count->Execute();
            std::vector<Value> row;
            ASSERT_TRUE(count->Fetch(row));
            EXPECT_EQ(row[0].AsInteger(), 0);
            // Refused edges have an empty Literal, so the comparison below would have nothing
            // after its equals sign.
            return;
        }
        insert->Execute();
        // The server compares with its own reading of the text.
        auto same = c->Prepare(std::string("select count(*) from EDGE where ID = 3 and KANTE = ") + edge.Literal);
        same->Execute();
        std::vector<Value> row;
        ASSERT_TRUE(same->Fetch(row));
        // Equality is judged after the column has cut the value. On Firebird, a bound time of
        // 0.000199 seconds must equal '00:00:00.0001'.
        EXPECT_EQ(row[0].AsInteger(), 1) << Shown(*edge.Write) << " was not stored as " << edge.Literal;
    }
}

// The last argument replaces gtest's running numbers with readable names, so a filter such as
// *_DateLast picks one edge on each server that has it.
INSTANTIATE_TEST_SUITE_P(Servers, Edges, ::testing::ValuesIn(AllEdgeCases()),
                         [](const auto& info) { return info.param.Name(); });

} // namespace
