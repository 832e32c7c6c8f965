/*
 * Checks the routines that copy, compare and bind field values, using in-memory data sets and no
 * server. The cases are tables of setters, small functions that write one value into a field.
 * OneField applies such a setter while it builds a one-record data set, and leaves the record in
 * edit state with that value as both the current and the old one. A test then calls the routine
 * and looks at the modified flag, the field or the parameter.
 */
#include "database/DVDBTrace.h"

#include "database/DVDBTypes.h"
#include "platform/db/Uni.h"
#include "platform/vcl/DBClient.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using vcl::TField;
using vcl::TFieldType;

namespace {

// A one-record in-memory data set of one field, posted and back in edit state.
struct OneField {
    // The order matters: the field definition must exist before the data set is created, and the
    // value must be posted before the change log is merged. An empty setter leaves the field Null.
    OneField(TFieldType type, int32_t size, const std::function<void(TField*)>& value) {
        DVDBTypesInitialization();
        Data.FieldDefs()->Add("F", type, size);
        Data.CreateDataSet();
        Data.Append();
        if (value)
            value(Field());
        Data.Post();
        // The posted values become the record's old ones.
        Data.MergeChangeLog();
        // A fresh edit starts unmodified, so Modified() later tells whether the routine under test
        // wrote to the field, even if it wrote an equal value.
        Data.Edit();
    }
    // The field belongs to Data, so the pointer is good only as long as this object lives.
    TField* Field() const { return Data.FieldByName("F"); }
    vcl::TClientDataSet Data{nullptr};
};

using Setter = std::function<void(TField*)>;

struct AssignCase {
    const char* Name;
    TFieldType Type;
    int32_t Size;
    Setter Value;
    Setter Other; // a different value
    Setter Same;  // a value the routine must judge equal to Value
};

Setter Text(std::string v) {
    return [v](TField* f) { f->SetAsString(v); };
}
Setter Int(int32_t v) {
    return [v](TField* f) { f->SetAsInteger(v); };
}
// Only the pointer is captured and the text is parsed when the setter runs, so v must outlive the
// setter, as a string literal does.
Setter Bcd(const char* v) {
    return [v](TField* f) { f->SetAsBCD(vcl::TBcd::Parse(v)); };
}
Setter Stamp(vcl::TSQLTimeStamp v) {
    return [v](TField* f) { f->SetAsSQLTimeStamp(v); };
}
// Takes a string built with an explicit length, so zero bytes are part of the value.
Setter Bytes(std::string v) {
    return [v](TField* f) { f->SetAsBytes(v); };
}

class AssignFieldValueByType : public ::testing::TestWithParam<AssignCase> {};

// One source is assigned to three destinations: an equal one must stay untouched, a different one
// must take the value, and a Null one must not stay Null.
TEST_P(AssignFieldValueByType, CopiesOnlyWhatDiffers) {
    const AssignCase& c = GetParam();
    OneField source(c.Type, c.Size, c.Value);
    OneField same(c.Type, c.Size, c.Same);
    AssignFieldValue(same.Field(), source.Field());
    EXPECT_FALSE(same.Data.Modified()) << "an equal value was written";
    OneField other(c.Type, c.Size, c.Other);
    AssignFieldValue(other.Field(), source.Field());
    EXPECT_TRUE(other.Data.Modified());
    // The copy arrives without trailing nulls: the memo of six bytes is expected as "memo". The
    // other values do not end in a null, so trimming leaves them as they are.
    EXPECT_EQ(other.Field()->AsString(), TrimNullByteFromMemo(source.Field()->AsString()));
    OneField empty(c.Type, c.Size, nullptr);
    AssignFieldValue(empty.Field(), source.Field());
    EXPECT_FALSE(empty.Field()->IsNull());
}

// Several pairs lie close together on purpose. 9007199254740993 is 2^53 + 1, which a double would
// round to the 9007199254740992 of Other, so a comparison by double would miss the change. The
// decimal in Same has one more trailing zero and must still count as equal, as must the memo
// without its nulls. The blobs differ only after a zero byte, where a comparison of C strings
// would already have stopped.
INSTANTIATE_TEST_SUITE_P(
    Types, AssignFieldValueByType,
    ::testing::Values(
        AssignCase{"String", vcl::ftString, 20, Text("abc"), Text("abd"), Text("abc")},
        AssignCase{"Integer", vcl::ftInteger, 0, Int(42), Int(43), Int(42)},
        AssignCase{"Smallint", vcl::ftSmallint, 0, Int(-7), Int(7), Int(-7)},
        AssignCase{"LargeIntAsText", vcl::ftLargeint, 0, [](TField* f) { f->SetAsLargeInt(9007199254740993); },
                   [](TField* f) { f->SetAsLargeInt(9007199254740992); },
                   [](TField* f) { f->SetAsLargeInt(9007199254740993); }},
        AssignCase{"Float", vcl::ftFloat, 0, [](TField* f) { f->SetAsFloat(1.25); },
                   [](TField* f) { f->SetAsFloat(1.5); }, [](TField* f) { f->SetAsFloat(1.25); }},
        // Beyond what a double tells apart: compared exactly.
        AssignCase{"FmtBcdExactly", vcl::ftFMTBcd, 6, Bcd("12345678901.123457"), Bcd("12345678901.123456"),
                   Bcd("12345678901.1234570")},
        AssignCase{"Boolean", vcl::ftBoolean, 0, [](TField* f) { f->SetAsBoolean(true); },
                   [](TField* f) { f->SetAsBoolean(false); }, [](TField* f) { f->SetAsBoolean(true); }},
        AssignCase{"TimeStamp", vcl::ftTimeStamp, 0, Stamp({2024, 3, 12, 15, 30, 0, 0}),
                   Stamp({2024, 3, 12, 15, 31, 0, 0}), Stamp({2024, 3, 12, 15, 30, 0, 0})},
        AssignCase{"MemoWithTrailingNulls", vcl::ftMemo, 0, Text(std::string("memo\0\0", 6)),
                   Text("other"), Text("memo")},
        AssignCase{"BlobAsText", vcl::ftBlob, 0, Bytes(std::string("\x01\x00\x02", 3)),
                   Bytes(std::string("\x01\x00\x03", 3)), Bytes(std::string("\x01\x00\x02", 3))}),
    [](const auto& info) { return std::string(info.param.Name); });

// Null is carried over like a value: the 5 is cleared, and a destination that was Null already
// stays so.
TEST(AssignFieldValue, ANullSourceClearsEvenANullDestination) {
    OneField source(vcl::ftInteger, 0, nullptr);
    OneField dest(vcl::ftInteger, 0, Int(5));
    AssignFieldValue(dest.Field(), source.Field());
    EXPECT_TRUE(dest.Field()->IsNull());
    OneField null(vcl::ftInteger, 0, nullptr);
    AssignFieldValue(null.Field(), source.Field());
    EXPECT_TRUE(null.Field()->IsNull());
}

TEST(AssignFieldValue, ADateSourceGivesTheWholeDay) {
    OneField source(vcl::ftDate, 0, nullptr);
    source.Field()->SetAsDateTime(45363.0 + 15.5 / 24); // 12.03.2024 15:30, held whole by the field
    // The destination could hold a time of day, so the lost 15:30 comes from the type of the
    // source: 45363.6458 goes in and 45363.0 comes out.
    OneField dest(vcl::ftDateTime, 0, nullptr);
    AssignFieldValue(dest.Field(), source.Field());
    EXPECT_DOUBLE_EQ(dest.Field()->AsDateTime(), 45363.0);
}

// The lengths are explicit because a plain literal would end at its first null. Of the five bytes
// the last two go, while the null between a and b stays; a text of nothing but nulls becomes
// empty.
TEST(TrimNullByteFromMemo, DropsOnlyTrailingNulls) {
    EXPECT_EQ(TrimNullByteFromMemo(std::string("a\0b\0\0", 5)), std::string("a\0b", 3));
    EXPECT_EQ(TrimNullByteFromMemo(std::string("\0\0", 2)), "");
    EXPECT_EQ(TrimNullByteFromMemo("abc"), "abc");
}

// ---------------------------------------------------------------------------------------

struct ParamCase {
    const char* Name;
    TFieldType Type;
    int32_t Size;
    Setter Value;
    // The type expected after the call, which can differ from the field's own.
    TFieldType ParamType;
    int32_t NumericScale;
};

class AssignParamValueByField : public ::testing::TestWithParam<ParamCase> {};

// The parameter starts as ftUnknown, so the type found afterwards was set by the routine. Each
// case runs with a plain and a Uni collection, which must give the same result.
TEST_P(AssignParamValueByField, TypesSizesAndBindsTheParameter) {
    const ParamCase& c = GetParam();
    OneField f(c.Type, c.Size, c.Value);
    for (bool uni : {false, true}) {
        vcl::TParams plain;
        db::TUniParams uniParams;
        // Both branches are references to the base class, so CreateParam works on the chosen
        // collection itself and not on a copy.
        vcl::TParam* p = (uni ? static_cast<vcl::TParams&>(uniParams) : plain).CreateParam(vcl::ftUnknown, "P",
                                                                                             vcl::ptInput);
        AssignParamValue(p, f.Field());
        EXPECT_EQ(p->DataType(), c.ParamType) << (uni ? "Uni" : "plain");
        EXPECT_TRUE(p->Bound());
        EXPECT_EQ(p->IsNull(), f.Field()->IsNull());
        EXPECT_EQ(p->NumericScale(), c.NumericScale);
        if (!f.Field()->IsNull()) {
            // Compares the stored form and not a converted date, so that a zero date or 30
            // February can be checked as well.
            EXPECT_EQ(p->Data(), f.Field()->StoredValue()) << (uni ? "Uni" : "plain");
        }
    }
}

// A memo of size 1000 is bound as a string, one of size 100 stays a memo. Only the decimal case
// expects a scale, the 6 of its field.
INSTANTIATE_TEST_SUITE_P(
    Fields, AssignParamValueByField,
    ::testing::Values(ParamCase{"FixedChar", vcl::ftFixedChar, 4, Text("AB"), vcl::ftFixedChar, 0},
                      ParamCase{"LongMemoAsString", vcl::ftMemo, 1000, Text("long"), vcl::ftString, 0},
                      ParamCase{"ShortMemo", vcl::ftMemo, 100, Text("short"), vcl::ftMemo, 0},
                      ParamCase{"FmtBcdScale", vcl::ftFMTBcd, 6, Bcd("1.5"), vcl::ftFMTBcd, 6},
                      ParamCase{"NullInteger", vcl::ftInteger, 0, nullptr, vcl::ftInteger, 0},
                      // A MariaDB zero date goes back as it is, never as Null.
                      ParamCase{"ZeroDateAsStored", vcl::ftTimeStamp, 0, Stamp({0, 0, 0, 0, 0, 0, 0}),
                                vcl::ftTimeStamp, 0},
                      ParamCase{"ImpossibleDateAsStored", vcl::ftTimeStamp, 0, Stamp({2023, 2, 30, 1, 2, 3, 0}),
                                vcl::ftTimeStamp, 0}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(BlobToParam, TypesTheParameterBlobAndKeepsEveryByteInBothFamilies) {
    // Bytes that text handling tends to damage: a null that could cut the value short, a quote,
    // and two above the ASCII range.
    const TDVBytes bytes = {'a', 0, 0xFF, '\'', 0x80};
    for (bool uni : {false, true}) {
        vcl::TParams plain;
        db::TUniParams uniParams;
        vcl::TParam* p = (uni ? static_cast<vcl::TParams&>(uniParams) : plain).CreateParam(vcl::ftUnknown, "P",
                                                                                             vcl::ptInput);
        BlobToParam(p, bytes);
        EXPECT_EQ(p->DataType(), vcl::ftBlob) << (uni ? "Uni" : "plain");
        EXPECT_EQ(StrToBin(p->AsString()), bytes) << (uni ? "Uni" : "plain");
    }
}

// ---------------------------------------------------------------------------------------

struct ChangedCase {
    const char* Name;
    TFieldType Type;
    Setter Old;
    Setter Now;
    bool Changed;
};

class FieldChangedCases : public ::testing::TestWithParam<ChangedCase> {};

TEST_P(FieldChangedCases, ComparesTheCurrentWithTheOldValue) {
    const ChangedCase& c = GetParam();
    // The constructor merges Old into the record, so the setter applied next changes the current
    // value alone.
    OneField f(c.Type, 20, c.Old);
    if (c.Now)
        c.Now(f.Field());
    else
        f.Field()->Clear();
    EXPECT_EQ(FieldChanged(f.Field()), c.Changed);
}

// An empty setter: as Old it leaves the field Null, as Now it makes the test clear the field.
Setter Keep() {
    return nullptr;
}

// Null against Null is no change, but Null against a value is one in both directions. The blobs
// begin with a zero byte and differ in the second, so all bytes have to be compared. The two
// stamps differ only in their last member, 100 against 200, and still count as changed.
INSTANTIATE_TEST_SUITE_P(
    Values, FieldChangedCases,
    ::testing::Values(ChangedCase{"NullNull", vcl::ftInteger, Keep(), Keep(), false},
                      ChangedCase{"NullToValue", vcl::ftInteger, Keep(), Int(1), true},
                      ChangedCase{"ValueToNull", vcl::ftInteger, Int(1), Keep(), true},
                      ChangedCase{"Equal", vcl::ftString, Text("a"), Text("a"), false},
                      ChangedCase{"Different", vcl::ftString, Text("a"), Text("b"), true},
                      ChangedCase{"BlobBytes", vcl::ftBlob, Bytes(std::string("\0\1", 2)), Bytes(std::string("\0\2", 2)),
                                  true},
                      ChangedCase{"BlobSameBytes", vcl::ftBlob, Bytes(std::string("\0\1", 2)),
                                  Bytes(std::string("\0\1", 2)), false},
                      ChangedCase{"StampsApartBy100us", vcl::ftTimeStamp, Stamp({2024, 1, 1, 10, 0, 0, 100}),
                                  Stamp({2024, 1, 1, 10, 0, 0, 200}), true}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
