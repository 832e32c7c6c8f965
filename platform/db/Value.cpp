/*
 * Reads a Value back out, either as the one type it holds or as display text. The typed accessors
 * go through one checked lookup that either yields the stored alternative or raises an error
 * naming both kinds. ToString switches on the kind first and then calls the matching accessor, so
 * that check cannot fail there.
 */
#include "platform/db/Value.h"

#include "platform/vcl/SysUtils.h"

#include <cstdio>

namespace db {

namespace {

// Nothing is converted: AsDouble on an Integer raises "Wert vom Typ Integer ist nicht Double". The
// result refers into the variant itself, so it is valid only until the Value is changed or
// destroyed.
template <class T> const T& Get(const auto& data, Value::Kind wanted, Value::Kind actual) {
    if (const T* v = std::get_if<T>(&data))
        return *v;
    throw vcl::EConvertError(std::string("Wert vom Typ ") + KindName(actual) + " ist nicht " + KindName(wanted));
}

} // namespace

const char* KindName(Value::Kind kind) {
    switch (kind) {
    case Value::Kind::Null:
        return "Null";
    case Value::Kind::Bool:
        return "Bool";
    case Value::Kind::Integer:
        return "Integer";
    case Value::Kind::Double:
        return "Double";
    case Value::Kind::Decimal:
        return "Decimal";
    case Value::Kind::Text:
        return "Text";
    case Value::Kind::Blob:
        return "Blob";
    case Value::Kind::Date:
        return "Date";
    case Value::Kind::Time:
        return "Time";
    case Value::Kind::TimeStamp:
        return "TimeStamp";
    }
    // A variant left valueless by a failed assignment has an index that matches no enumerator and
    // ends here.
    return "?";
}

bool Value::AsBool() const {
    return Get<bool>(FData, Kind::Bool, GetKind());
}
int64_t Value::AsInteger() const {
    return Get<int64_t>(FData, Kind::Integer, GetKind());
}
double Value::AsDouble() const {
    return Get<double>(FData, Kind::Double, GetKind());
}
const Decimal& Value::AsDecimal() const {
    return Get<Decimal>(FData, Kind::Decimal, GetKind());
}
const std::string& Value::AsText() const {
    return Get<std::string>(FData, Kind::Text, GetKind());
}
const Bytes& Value::AsBytes() const {
    return Get<Bytes>(FData, Kind::Blob, GetKind());
}
const db::Date& Value::AsDate() const {
    return Get<db::Date>(FData, Kind::Date, GetKind());
}
const db::Time& Value::AsTime() const {
    return Get<db::Time>(FData, Kind::Time, GetKind());
}
const db::TimeStamp& Value::AsTimeStamp() const {
    return Get<db::TimeStamp>(FData, Kind::TimeStamp, GetKind());
}

std::string Value::ToString() const {
    char b[64];
    switch (GetKind()) {
    case Kind::Null:
        return "NULL";
    case Kind::Bool:
        return AsBool() ? "true" : "false";
    case Kind::Integer:
        return std::to_string(AsInteger());
    case Kind::Double:
        // Seventeen significant digits are enough to tell any two doubles apart; 0.1 therefore
        // shows as 0.10000000000000001.
        std::snprintf(b, sizeof b, "%.17g", AsDouble());
        return b;
    case Kind::Decimal:
        return AsDecimal().ToString();
    case Kind::Text:
        // The quotes keep the text 'NULL' distinct from a null value, which prints without them.
        return "'" + AsText() + "'";
    case Kind::Blob:
        return "<" + std::to_string(AsBytes().Data.size()) + " bytes>";
    case Kind::Date: {
        const auto& d = AsDate();
        // Zero padding keeps the widths fixed: year 2024, month 3, day 5 gives 2024-03-05.
        std::snprintf(b, sizeof b, "%04d-%02u-%02u", d.Year, d.Month, d.Day);
        return b;
    }
    case Kind::Time: {
        const auto& t = AsTime();
        std::snprintf(b, sizeof b, "%02u:%02u:%02u.%06u", t.Hour, t.Minute, t.Second, t.Microsecond);
        return b;
    }
    case Kind::TimeStamp: {
        const auto& t = AsTimeStamp();
        std::snprintf(b, sizeof b, "%04d-%02u-%02u %02u:%02u:%02u.%06u", t.Year, t.Month, t.Day, t.Hour, t.Minute,
                      t.Second, t.Microsecond);
        return b;
    }
    }
    return "?";
}

} // namespace db
