// The value type at the driver boundary: what a parameter takes and a column gives.
// Texts are Windows-1252 bytes, blobs raw bytes; time stamps keep every part as the
// server sent it (down to the microsecond), so a value read and written back is unchanged.
#pragma once

#include "platform/db/Decimal.h"

#include <cstdint>
#include <string>
#include <variant>

namespace db {

struct Date {
    int16_t Year = 0;
    uint16_t Month = 0, Day = 0;
    friend bool operator==(const Date&, const Date&) = default;
};

struct Time {
    uint16_t Hour = 0, Minute = 0, Second = 0;
    uint32_t Microsecond = 0;
    friend bool operator==(const Time&, const Time&) = default;
};

struct TimeStamp {
    int16_t Year = 0;
    uint16_t Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
    uint32_t Microsecond = 0;
    friend bool operator==(const TimeStamp&, const TimeStamp&) = default;
};

// Binary data, kept apart from text so that a blob is bound and compared as bytes.
struct Bytes {
    std::string Data;
    friend bool operator==(const Bytes&, const Bytes&) = default;
};

class Value {
public:
    enum class Kind { Null, Bool, Integer, Double, Decimal, Text, Blob, Date, Time, TimeStamp };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool v) : FData(v) {}
    Value(int v) : FData(int64_t(v)) {}
    Value(int64_t v) : FData(v) {}
    Value(double v) : FData(v) {}
    Value(const Decimal& v) : FData(v) {}
    Value(std::string v) : FData(std::move(v)) {}
    Value(const char* v) : FData(std::string(v)) {}
    Value(Bytes v) : FData(std::move(v)) {}
    Value(const Date& v) : FData(v) {}
    Value(const Time& v) : FData(v) {}
    Value(const TimeStamp& v) : FData(v) {}

    Kind GetKind() const { return Kind(FData.index()); }
    bool IsNull() const { return FData.index() == 0; }

    // Typed access; each raises EConvertError when the value is of another kind.
    bool AsBool() const;
    int64_t AsInteger() const;
    double AsDouble() const;
    const Decimal& AsDecimal() const;
    const std::string& AsText() const;
    const Bytes& AsBytes() const;
    const db::Date& AsDate() const;
    const db::Time& AsTime() const;
    const db::TimeStamp& AsTimeStamp() const;

    // Same kind and same value; decimals compare by value.
    friend bool operator==(const Value& a, const Value& b) { return a.FData == b.FData; }
    // A readable form for messages and test output.
    std::string ToString() const;

private:
    std::variant<std::monostate, bool, int64_t, double, Decimal, std::string, Bytes, db::Date, db::Time, db::TimeStamp>
        FData;
};

const char* KindName(Value::Kind kind);

} // namespace db
