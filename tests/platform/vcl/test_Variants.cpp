/*
 * Covers the Variant type from its type codes through conversion, comparison and dates to arrays.
 * Most tests run a table of rows through several access paths, so that members such as AsString
 * and free functions such as VarToStr are held to the same result. Failures come as distinct
 * exception types: a number outside the target's range, a value that cannot be converted, a bad
 * index and a bad argument are told apart. Text uses German conventions, with a decimal comma and
 * day.month.year. Arrays behave as values, so changing a copy leaves its source alone.
 */
#include "platform/vcl/Variants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace vcl;

TEST(Variant, TypeCodes) {
    struct Case {
        Variant value;
        TVarType type;
    };
    // An array's code is the flag 0x2000 joined with the code of its elements: 0x2003 is an array
    // of varInteger, which is 3, and 0x200C one of varVariant.
    const Case cases[] = {
        {Variant(), 0},
        {Null(), 1},
        {Variant(short(1)), 2},
        {Variant(1), 3},
        {Variant(1.5f), 4},
        {Variant(1.5), 5},
        {Variant::FromCurrency(1.5), 6},
        {VarFromDateTime(45000.25), 7},
        {Variant(u"wide"), 8},
        {Variant(true), 11},
        {Variant(static_cast<signed char>(-1)), 16},
        {Variant(static_cast<unsigned char>(1)), 17},
        {Variant(static_cast<unsigned short>(1)), 18},
        {Variant(1u), 19},
        {Variant(int64_t(1)), 20},
        {Variant(1LL), 20},
        {Variant(uint64_t(1)), 21},
        {Variant("text"), 256},
        {Variant(std::string("text")), 256},
        {Variant('c'), 256},
        {VarArrayCreate({0, 1}, varVariant), 0x200C},
        {VarArrayCreate({0, 1}, varInteger), 0x2003},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VarType(c.value), c.type) << VarTypeAsText(c.type);
    EXPECT_TRUE(VarIsEmpty(Unassigned()));
    EXPECT_TRUE(VarIsNull(Null()));
    // Null counts as clear, whereas a Variant that holds 0 does not.
    EXPECT_TRUE(VarIsClear(Null()));
    EXPECT_FALSE(VarIsClear(Variant(0)));
    EXPECT_EQ(VarTypeAsText(varString), "String");
    EXPECT_EQ(VarTypeAsText(varArray | varInteger), "Array Integer");
}

TEST(Variant, ConversionsToNumbersAndText) {
    struct Case {
        Variant value;
        int64_t asInt64;
        double asDouble;
        std::string asString;
        bool asBoolean;
    };
    // Halves round to the even neighbour: 1.5 and 2.5 both become 2, and the text 3,5 becomes 4.
    // True is -1 as a number. Currency keeps four decimals, so 12.34567 turns into 12,3457. Text
    // is trimmed for the number but returned unchanged, as the row with blanks around 12 shows.
    const Case cases[] = {
        {Variant(), 0, 0, "", false},
        {Variant(42), 42, 42, "42", true},
        {Variant(-7), -7, -7, "-7", true},
        {Variant(true), -1, -1, "True", true},
        {Variant(false), 0, 0, "False", false},
        {Variant(1.5), 2, 1.5, "1,5", true},
        {Variant(2.5), 2, 2.5, "2,5", true},
        {Variant(-2.5), -2, -2.5, "-2,5", true},
        {Variant(0.0), 0, 0, "0", false},
        {Variant("17"), 17, 17, "17", true},
        {Variant(" 12 "), 12, 12, " 12 ", true},
        {Variant("$1F"), 31, 31, "$1F", true},
        {Variant("3,5"), 4, 3.5, "3,5", true},
        {Variant(u"99"), 99, 99, "99", true},
        {Variant(uint64_t(18446744073709551615ULL)), 0, 18446744073709551615.0, "18446744073709551615", true},
        {Variant::FromCurrency(12.34567), 12, 12.3457, "12,3457", true},
        {Variant(static_cast<unsigned char>(200)), 200, 200, "200", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asString + " / " + VarTypeAsText(c.value.VType()));
        // The largest unsigned value does not fit int64, so the 0 in its row is no expected
        // result; such an overflow has its own row in the test of impossible conversions.
        if (c.value.VType() != varUInt64) {
            EXPECT_EQ(c.value.AsInt64(), c.asInt64);
        }
        EXPECT_DOUBLE_EQ(c.value.AsDouble(), c.asDouble);
        EXPECT_EQ(c.value.AsString(), c.asString);
        EXPECT_EQ(VarToStr(c.value), c.asString);
        // VarIsNumeric picks the rows that are read as Boolean here; the words True and false and
        // the text 0 are checked after the loop.
        if (VarIsNumeric(c.value) || c.value.IsEmpty()) {
            EXPECT_EQ(c.value.AsBoolean(), c.asBoolean);
        }
    }
    EXPECT_EQ(Variant("True").AsBoolean(), true);
    EXPECT_EQ(Variant("false").AsBoolean(), false);
    EXPECT_EQ(Variant("0").AsBoolean(), false);
    // The wide string holds ä as a UTF-16 unit, and the narrow one as the single ANSI byte E4; the
    // next line goes the other way.
    EXPECT_EQ(Variant(u"ä").AsString(), "\xE4");
    EXPECT_EQ(Variant("\xE4").AsWideString(), u"ä");
    EXPECT_EQ(Variant(3.5).AsInteger(), 4);
    EXPECT_EQ(Variant(uint64_t(5)).AsUInt64(), 5u);
}

TEST(Variant, ImpossibleConversionsRaise) {
    using Check = std::function<void()>;
    struct Case {
        const char* what;
        Check check;
        // True when the source is a number that the target cannot hold, which raises
        // EVariantOverflowError; false when there is nothing to convert, as with Null, an array or
        // unsuitable text, which raises EVariantTypeCastError. NaN belongs to the first group.
        bool overflow;
    };
    // The overflow rows lie beyond their target's range: 3000000000 is above 2147483647, 300 above
    // 255 and 40000 above 32767, and -1 has no unsigned form.
    const Case cases[] = {
        {"Null as integer", [] { (void)Null().AsInteger(); }, false},
        {"Null as text", [] { (void)Null().AsString(); }, false},
        {"Null as double", [] { (void)Null().AsDouble(); }, false},
        {"text as integer", [] { (void)Variant("abc").AsInteger(); }, false},
        {"text as double", [] { (void)Variant("1.5.5").AsDouble(); }, false},
        {"text as boolean", [] { (void)Variant("ja").AsBoolean(); }, false},
        {"array as integer",
         [] {
             (void)VarArrayOf({1, 2}).AsInteger();
         },
         false},
        {"array as text", [] { (void)VarArrayOf({1}).AsString(); }, false},
        {"Null to varInteger", [] { (void)VarAsType(Null(), varInteger); }, false},
        {"big as integer", [] { (void)Variant(int64_t(3000000000LL)).AsInteger(); }, true},
        {"double as integer", [] { (void)Variant(1e10).AsInteger(); }, true},
        {"huge double as int64", [] { (void)Variant(1e300).AsInt64(); }, true},
        {"NaN as int64", [] { (void)Variant(std::nan("")).AsInt64(); }, true},
        {"negative as uint64", [] { (void)Variant(-1).AsUInt64(); }, true},
        {"uint64 max as int64", [] { (void)Variant(uint64_t(1) << 63).AsInt64(); }, true},
        {"300 as byte", [] { (void)VarAsType(Variant(300), varByte); }, true},
        {"-1 as word", [] { (void)VarAsType(Variant(-1), varWord); }, true},
        {"40000 as smallint", [] { (void)VarAsType(Variant(40000), varSmallint); }, true},
        {"1e40 as single", [] { (void)VarAsType(Variant(1e40), varSingle); }, true},
        {"1e300 as currency", [] { (void)Variant::FromCurrency(1e300); }, true},
    };
    for (const auto& c : cases) {
        if (c.overflow) {
            EXPECT_THROW(c.check(), EVariantOverflowError) << c.what;
        } else {
            EXPECT_THROW(c.check(), EVariantTypeCastError) << c.what;
        }
    }
    try {
        (void)Variant("abc").AsInteger();
    } catch (const EVariantError& e) {
        // The message names the source and target types, not the text that failed to convert.
        EXPECT_EQ(e.Message(), "Variant des Typs (String) kann nicht in Typ (Integer) umgewandelt werden");
    }
    // VarToStr turns Null into an empty text, although AsString raises for the same value;
    // VarToStrDef returns its default instead.
    EXPECT_EQ(VarToStr(Null()), "");
    EXPECT_EQ(VarToStrDef(Null(), "-"), "-");
    EXPECT_EQ(VarToStrDef(Variant(5), "-"), "5");
}

TEST(Variant, VarAsTypeKeepsTheCode) {
    struct Case {
        Variant value;
        TVarType to;
        std::string text;
    };
    // Converting can change the text as well as the code: 2.5 as varInteger reads 2, because the
    // half goes to the even neighbour, and 1 as varBoolean reads True.
    const Case cases[] = {
        {Variant("12"), varSmallint, "12"}, {Variant(255), varByte, "255"},         {Variant(2.5), varInteger, "2"},
        {Variant(7), varCurrency, "7"},     {Variant("1,25"), varCurrency, "1,25"}, {Variant(1), varBoolean, "True"},
        {Variant(42), varString, "42"},     {Variant(42), varOleStr, "42"},         {Variant(42), varDouble, "42"},
        {Variant(0.5f), varDouble, "0,5"},  {Variant(5), varVariant, "5"},
    };
    for (const auto& c : cases) {
        Variant v = VarAsType(c.value, c.to);
        // varVariant is no type that a value can take on, so such a request keeps the value's own
        // code.
        EXPECT_EQ(v.VType(), c.to == varVariant ? c.value.VType() : c.to) << c.text;
        EXPECT_EQ(v.AsString(), c.text);
    }
    EXPECT_TRUE(VarIsNull(VarAsType(Variant(1), varNull)));
    EXPECT_TRUE(VarIsEmpty(VarAsType(Variant(1), varEmpty)));
    EXPECT_DOUBLE_EQ(Variant(7).AsCurrency(), 7);
    // Currency keeps four decimals exactly.
    EXPECT_EQ(Variant::FromCurrency(0.1).AsString(), "0,1");
    // Currency halves also go to the even side: 2.5 becomes 2 while 3.5 becomes 4.
    EXPECT_DOUBLE_EQ(VarAsType(Variant::FromCurrency(2.5), varInteger).AsDouble(), 2);
    EXPECT_DOUBLE_EQ(VarAsType(Variant::FromCurrency(3.5), varInteger).AsDouble(), 4);
}

// A date is a count of days with the time as its fraction: noon adds 0.5, and a whole day is
// written without a time.
TEST(Variant, Dates) {
    TDateTime day = EncodeDate(2024, 3, 1);
    Variant v = VarFromDateTime(day);
    EXPECT_EQ(v.AsString(), "01.03.2024");
    EXPECT_DOUBLE_EQ(VarToDateTime(v), day);
    EXPECT_DOUBLE_EQ(Variant("01.03.2024").AsDateTime(), day);
    EXPECT_DOUBLE_EQ(VarAsType(Variant("01.03.2024 12:00"), varDate).AsDouble(), day + 0.5);
    EXPECT_THROW((void)Variant("kein Datum").AsDateTime(), EVariantTypeCastError);
    EXPECT_THROW((void)Null().AsDateTime(), EVariantTypeCastError);
}

TEST(Variant, Comparisons) {
    struct Case {
        Variant a, b;
        TVariantRelationship relation;
    };
    // Signed and unsigned values are compared by value: -1 and the largest uint64 share one bit
    // pattern, yet -1 is less. 9007199254740993 is 2^53 + 1, which a double cannot hold, so int64
    // values must not be compared as doubles. Two texts compare as text, which puts 5 after 10,
    // but a number beside a text compares as a number. Lower case sorts before upper case and ä
    // before B, unlike their byte values. An empty Variant equals 0 and an empty text, whereas
    // Null equals just Null.
    const Case cases[] = {
        {Variant(1), Variant(1.0), vrEqual},
        {Variant(1), Variant(2), vrLessThan},
        {Variant(int64_t(-1)), Variant(uint64_t(18446744073709551615ULL)), vrLessThan},
        {Variant(uint64_t(18446744073709551615ULL)), Variant(uint64_t(18446744073709551614ULL)), vrGreaterThan},
        {Variant(int64_t(9007199254740993LL)), Variant(int64_t(9007199254740992LL)), vrGreaterThan},
        {Variant("abc"), Variant("abd"), vrLessThan},
        {Variant("abc"), Variant("ABC"), vrLessThan},
        {Variant("\xE4pfel"), Variant("Birne"), vrLessThan},
        {Variant("abc"), Variant(u"abc"), vrEqual},
        {Variant(5), Variant("10"), vrLessThan},
        {Variant("5"), Variant("10"), vrGreaterThan},
        {Variant(), Variant(0), vrEqual},
        {Variant(), Variant(""), vrEqual},
        {Variant(), Variant(), vrEqual},
        {Null(), Null(), vrEqual},
        {Null(), Variant(0), vrNotEqual},
        {Variant(), Null(), vrNotEqual},
        {Variant(true), Variant(-1), vrEqual},
        {Variant::FromCurrency(1.5), Variant(1.5), vrEqual},
        {VarArrayOf({1}), VarArrayOf({1}), vrNotEqual},
    };
    for (const auto& c : cases) {
        // The message is built only when the check fails, so the rows with Null and arrays, for
        // which AsString raises, run normally.
        EXPECT_EQ(VarCompareValue(c.a, c.b), c.relation) << c.a.AsString() << " ? " << c.b.AsString();
        EXPECT_EQ(c.a == c.b, c.relation == vrEqual);
    }
    EXPECT_TRUE(Variant(1) < Variant(2));
    EXPECT_TRUE(Variant("b") > Variant("a"));
    EXPECT_TRUE(Variant(2) >= Variant(2.0));
    EXPECT_TRUE(Variant(3) == 3);
    // Null has no order, so less-than is an invalid operation; in the next line it is the
    // conversion of the text to a number that fails.
    EXPECT_THROW((void)(Null() < Variant(1)), EVariantInvalidOpError);
    EXPECT_THROW((void)(Variant(1) == Variant("eins")), EVariantTypeCastError);
}

TEST(VariantArray, BoundsAndElements) {
    // Bounds come in pairs of low and high, both included, so this array has the three elements 1,
    // 2 and 3, which start at 0.
    Variant a = VarArrayCreate({1, 3}, varInteger);
    EXPECT_TRUE(VarIsArray(a));
    EXPECT_EQ(VarArrayDimCount(a), 1);
    EXPECT_EQ(VarArrayLowBound(a, 1), 1);
    EXPECT_EQ(VarArrayHighBound(a, 1), 3);
    EXPECT_EQ(a[1].VType(), varInteger);
    EXPECT_EQ(a[1].AsInteger(), 0);
    // Elements take the array's type.
    VarArrayPut(a, Variant("7"), {2});
    EXPECT_EQ(a[2].VType(), varInteger);
    EXPECT_EQ(VarArrayGet(a, {2}).AsInteger(), 7);
    // The text cannot become an integer, so the put raises instead of storing a text in an integer
    // array.
    EXPECT_THROW(VarArrayPut(a, Variant("x"), {1}), EVariantTypeCastError);

    // Three kinds of mistake raise the same error: an index outside 1 to 3, two indices for one
    // dimension, and a dimension number other than 1, since dimensions are counted from 1.
    const std::vector<std::function<void()>> outOfRange = {
        [&] { (void)a[0]; },
        [&] { (void)a[4]; },
        [&] {
            (void)a.GetElement({1, 1});
        },
        [&] { VarArrayPut(a, 1, {-5}); },
        [&] { (void)VarArrayLowBound(a, 2); },
        [&] { (void)VarArrayHighBound(a, 0); },
    };
    for (const auto& op : outOfRange)
        EXPECT_THROW(op(), EVariantBadIndexError);
    // Asking a plain value for bounds or elements is an argument error and not an index error,
    // while VarArrayDimCount simply answers 0.
    EXPECT_THROW((void)VarArrayLowBound(Variant(1), 1), EVariantInvalidArgError);
    EXPECT_THROW((void)Variant(1)[0], EVariantInvalidArgError);
    EXPECT_EQ(VarArrayDimCount(Variant(1)), 0);

    // Refused are a bound without its partner, a high bound well below the low one, Null as the
    // element type, an element type that carries the array flag, and a size of 100001 times
    // 100001, about ten billion bytes.
    EXPECT_THROW((void)VarArrayCreate({0}, varInteger), EVariantInvalidArgError);
    EXPECT_THROW((void)VarArrayCreate({5, 2}, varInteger), EVariantInvalidArgError);
    EXPECT_THROW((void)VarArrayCreate({0, 1}, varNull), EVariantInvalidArgError);
    EXPECT_THROW((void)VarArrayCreate({0, 1}, varArray | varInteger), EVariantInvalidArgError);
    EXPECT_THROW((void)VarArrayCreate({0, 100000, 0, 100000}, varByte), EVariantInvalidArgError);
    // A high bound one below the low bound is allowed and makes an empty array.
    EXPECT_EQ(VarArrayHighBound(VarArrayCreate({0, -1}, varVariant), 1), -1);
}

TEST(VariantArray, TwoDimensionsAndStartValues) {
    Variant grid = VarArrayCreate({1, 2, -1, 1}, varVariant);
    EXPECT_EQ(VarArrayDimCount(grid), 2);
    EXPECT_EQ(VarArrayLowBound(grid, 2), -1);
    for (int i = 1; i <= 2; ++i)
        for (int j = -1; j <= 1; ++j) {
            EXPECT_TRUE(VarIsEmpty(grid.GetElement({i, j})));
            // i * 10 + j differs for all six cells, running from 9 to 11 and from 19 to 21, so
            // mixed-up indices would show in the second loop.
            VarArrayPut(grid, i * 10 + j, {i, j});
        }
    for (int i = 1; i <= 2; ++i)
        for (int j = -1; j <= 1; ++j)
            EXPECT_EQ(VarArrayGet(grid, {i, j}).AsInteger(), i * 10 + j);
    // Indices counted at run time, one per dimension.
    std::vector<int32_t> at = {2, 1};
    EXPECT_EQ(VarArrayGet(grid, at).AsInteger(), 21);
    VarArrayPut(grid, 5, at);
    EXPECT_EQ(grid.GetElement({2, 1}).AsInteger(), 5);
    // One index is left for two dimensions, which is a bad index and not a whole row.
    at.pop_back();
    EXPECT_THROW((void)VarArrayGet(grid, at), EVariantBadIndexError);

    // A new element already has the array's type and that type's start value: an empty text, False
    // or zero. Elements of a varVariant array start empty instead.
    EXPECT_EQ(VarArrayCreate({0, 0}, varString)[0].VType(), varString);
    EXPECT_EQ(VarArrayCreate({0, 0}, varString)[0].AsString(), "");
    EXPECT_EQ(VarArrayCreate({0, 0}, varBoolean)[0].AsBoolean(), false);
    EXPECT_EQ(VarArrayCreate({0, 0}, varInt64)[0].VType(), varInt64);
}

TEST(VariantArray, CopiesAreIndependentValues) {
    Variant a = VarArrayOf({1, "zwei", 3.5});
    EXPECT_EQ(VarArrayHighBound(a, 1), 2);
    EXPECT_EQ(a[1].VType(), varString);
    // The copy is taken before either array changes, so the write to b must not reach a, and the
    // later write to a must not reach b.
    Variant b = a;
    VarArrayPut(b, 99, {0});
    EXPECT_EQ(a[0].AsInteger(), 1);
    EXPECT_EQ(b[0].AsInteger(), 99);
    // An element may itself be an array.
    VarArrayPut(a, VarArrayOf({7, 8}), {2});
    // The first index fetches the inner array and the second its element, here the 8.
    EXPECT_EQ(a[2][1].AsInteger(), 8);
    EXPECT_EQ(b[2].AsDouble(), 3.5);
}

TEST(VariantArray, RedimKeepsElements) {
    Variant a = VarArrayOf({1, 2, 3});
    Variant copy = a;
    // The second argument is the new high bound, not a count: 4 gives the five elements 0 to 4,
    // and the added ones are empty.
    VarArrayRedim(a, 4);
    EXPECT_EQ(VarArrayHighBound(a, 1), 4);
    EXPECT_EQ(a[2].AsInteger(), 3);
    EXPECT_TRUE(VarIsEmpty(a[4]));
    // Shrinking to high bound 0 leaves one element; the copy made before keeps its own high bound
    // of 2.
    VarArrayRedim(a, 0);
    EXPECT_EQ(VarArrayHighBound(a, 1), 0);
    EXPECT_EQ(a[0].AsInteger(), 1);
    EXPECT_EQ(VarArrayHighBound(copy, 1), 2);
    EXPECT_THROW(VarArrayRedim(a, -2), EVariantInvalidArgError);

    Variant grid = VarArrayCreate({0, 1, 0, 0}, varInteger);
    VarArrayPut(grid, 5, {1, 0});
    // With several dimensions the last one is resized, here from 0..0 to 0..2. The 5 must still be
    // found at {1, 0} whatever the new layout, and the added integer cells start at 0.
    VarArrayRedim(grid, 2);
    EXPECT_EQ(VarArrayGet(grid, {1, 0}).AsInteger(), 5);
    VarArrayPut(grid, 6, {1, 2});
    EXPECT_EQ(VarArrayGet(grid, {0, 2}).AsInteger(), 0);
}
