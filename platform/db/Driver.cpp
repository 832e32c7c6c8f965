/*
 * Collects what the back-ends have in common: finding a parameter by its name, turning a server's
 * decimal text into a Decimal, refusing dates and times outside the calendar, and creating
 * connections. The checks return quietly or raise EDbError with an SQLSTATE, so a caller may
 * encode the value right after them. Connections come from one process-wide factory if it is set,
 * otherwise from the switch over the dialects.
 */
#include "platform/db/Driver.h"

#include "platform/db/Fake.h"
#include "platform/db/Firebird.h"
#include "platform/db/MariaDB.h"
#include "platform/db/Params.h"
#include "platform/db/PostgreSQL.h"

namespace db {

const char* ErrorKindName(ErrorKind kind) {
    switch (kind) {
    case ErrorKind::Other:
        return "Other";
    case ErrorKind::LockConflict:
        return "LockConflict";
    case ErrorKind::Deadlock:
        return "Deadlock";
    case ErrorKind::UpdateConflict:
        return "UpdateConflict";
    case ErrorKind::UniqueViolation:
        return "UniqueViolation";
    case ErrorKind::PrimaryKeyViolation:
        return "PrimaryKeyViolation";
    case ErrorKind::ForeignKeyViolation:
        return "ForeignKeyViolation";
    case ErrorKind::Transliteration:
        return "Transliteration";
    case ErrorKind::ConnectionLost:
        return "ConnectionLost";
    case ErrorKind::TransactionLost:
        return "TransactionLost";
    }
    return "?";
}

void Statement::Bind(const std::string& name, const Value& value) {
    int index = FindParamName(ParamNames(), name);
    if (index < 0)
        throw EDbError("Parameter '" + name + "' nicht gefunden", ErrorKind::Other);
    // The cast picks the overload by position, which the back-end implements.
    Bind(size_t(index), value);
}

void RaiseUnreadable(const std::string& column, const std::string& what, const char* sqlState) {
    throw EDbError("Spalte \"" + column + "\": " + what, ErrorKind::Other, 0, sqlState);
}

Decimal ReadDecimal(std::string_view text, const std::string& column) {
    Decimal value;
    int digits = 0;
    if (Decimal::TryParseFitting(text, value, digits))
        return value;
    // A count above zero means a number too wide, for example one of 45 integer digits; zero means
    // no number at all. The literal is split after \xF6 because the c that follows is a hex digit
    // and would be read into the escape.
    if (digits > 0)
        RaiseUnreadable(column,
                        "der Wert hat " + std::to_string(digits) +
                            " Stellen, eine Dezimalzahl fasst h\xF6"
                            "chstens " +
                            std::to_string(Decimal::MaxDigits),
                        "22003");
    RaiseUnreadable(column, "'" + std::string(text) + "' ist keine Dezimalzahl", "22018");
}

void CheckDate(const Date& date) {
    // The month is tested before it indexes MonthDays, and the year before it is narrowed to
    // uint16_t. 2023-02-29 is refused against 28 days, 2024-02-29 passes against 29.
    const bool valid = date.Year >= MinYear && date.Year <= MaxYear && date.Month >= 1 && date.Month <= 12 &&
                       date.Day >= 1 &&
                       date.Day <= vcl::MonthDays[vcl::IsLeapYear(uint16_t(date.Year))][date.Month - 1u];
    if (!valid)
        throw EDbError("Das Datum " + Value(date).ToString() + " gibt es nicht zwischen 0001-01-01 und 9999-12-31",
                       ErrorKind::Other, 0, "22008");
}

void CheckTime(const Time& time, unsigned maxHour) {
    if (time.Hour > maxHour || time.Minute > 59 || time.Second > 59 || time.Microsecond > 999999)
        throw EDbError("Die Zeit " + Value(time).ToString() +
                           " liegt au\xDF"
                           "erhalb von 00:00:00 bis " +
                           std::to_string(maxHour) + ":59:59.999999",
                       ErrorKind::Other, 0, "22008");
}

void CheckTimeStamp(const TimeStamp& stamp) {
    CheckDate({stamp.Year, stamp.Month, stamp.Day});
    CheckTime({stamp.Hour, stamp.Minute, stamp.Second, stamp.Microsecond}, 23);
}

namespace {

ConnectionFactory& Factory() {
    // Built on first use, so that a factory can be installed even while other static objects are
    // still being initialised.
    static ConnectionFactory factory;
    return factory;
}

} // namespace

void SetConnectionFactory(ConnectionFactory factory) {
    Factory() = std::move(factory);
}

std::unique_ptr<Connection> CreateConnection(Dialect dialect) {
    // An installed factory is asked for every dialect, Fake included.
    if (Factory())
        return Factory()(dialect);
    switch (dialect) {
    case Dialect::Firebird:
        return std::make_unique<FirebirdConnection>();
    case Dialect::PostgreSQL:
        return std::make_unique<PostgreSQLConnection>();
    case Dialect::MariaDB:
        return std::make_unique<MariaDBConnection>();
    case Dialect::Fake:
        // The new connection gets a script of its own, which the caller reaches through
        // FakeConnection::Script.
        return std::make_unique<FakeConnection>(std::make_shared<FakeScript>());
    }
    return nullptr;
}

} // namespace db
