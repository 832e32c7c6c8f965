// Statement parameters: parsing, look-up, typed values and their conversions.
#include "platform/vcl/DB.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace vcl;

// A name counts only where the server would see a parameter. The parser skips quoted text in both
// styles, the double colon of a cast, and line and block comments. A repeated name is taken once,
// so A appears twice in the text but gives one entry, and names keep the spelling of their first
// occurrence.
TEST(Params, ParsedFromTheTextInOrderOfFirstOccurrence) {
    TParams params;
    // The line break ends the comment that hides :Y. Without it the second line would be part of
    // that comment and F would not be found.
    auto names = params.ParseSQL("update T set A=:A, B=:b where K=:Old_K and C=':X' and D::text=:A -- :Y\n"
                                 "and E=\"x:Z\" /* :W */ and F=:F",
                                 true);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "b", "Old_K", "F"}));
    ASSERT_EQ(params.Count(), 4);
    EXPECT_EQ(params[1]->Name(), "b");
    EXPECT_EQ(params[2]->ParamType(), ptInput);
    EXPECT_EQ(params.ParamByName("old_k"), params[2]);
    // FindParam answers an unknown name with a null pointer, ParamByName with an exception.
    EXPECT_EQ(params.FindParam("Y"), nullptr);
    try {
        params.ParamByName("Y");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Parameter 'Y' nicht gefunden");
    }
    params.ParseSQL("select :Q from X", false);
    EXPECT_EQ(params.Count(), 4) << "without DoCreate the list stays";
}

// Each typed setter replaces the type, stores the value and marks the parameter as bound, whatever
// type it had before. All cases run on the same parameter, so each also has to get rid of the
// previous type.
TEST(Params, TypedSettersSetTheTypeAndBind) {
    TParams params;
    TParam* p = params.CreateParam(ftUnknown, "P", ptInput);
    EXPECT_FALSE(p->Bound());
    struct Case {
        std::function<void()> Set;
        TFieldType Type;
        const char* Text;
    } cases[] = {
        {[&] { p->SetAsString("abc"); }, ftString, "abc"},
        {[&] { p->SetAsInteger(-5); }, ftInteger, "-5"},
        {[&] { p->SetAsLargeInt(int64_t(1) << 40); }, ftLargeint, "1099511627776"},
        {[&] { p->SetAsFloat(1.25); }, ftFloat, "1,25"},
        {[&] { p->SetAsFMTBCD(db::Decimal::Parse("12.500000")); }, ftFMTBcd, "12,5"},
        {[&] { p->SetAsBoolean(true); }, ftBoolean, "True"},
        {[&] { p->SetAsDateTime(EncodeDate(2024, 3, 12) + 0.5); }, ftDateTime, "12.03.2024 12:00:00"},
        {[&] {
             p->SetAsSQLTimeStamp({2024, 3, 12, 1, 2, 3, 456789});
         },
         ftTimeStamp, "12.03.2024 01:02:03"},
        {[&] { p->SetAsDate(EncodeDate(2024, 3, 12) + 0.5); }, ftDate, "12.03.2024"},
        {[&] { p->SetAsBlob(std::string("a\0b", 3)); }, ftBlob, "a"},
        {[&] { p->SetAsMemo("lang"); }, ftMemo, "lang"},
    };
    for (const Case& c : cases) {
        // The flag is cleared first because the setter before has already set it.
        p->SetBound(false);
        c.Set();
        EXPECT_EQ(p->DataType(), c.Type) << c.Text;
        EXPECT_TRUE(p->Bound()) << c.Text;
        // Only the length of the expected text is compared. The blob holds a zero byte after its
        // first letter, so its const char* entry ends at "a" and cannot describe the rest.
        EXPECT_EQ(p->AsString().substr(0, std::strlen(c.Text)), c.Text);
    }
    // The memo was the last case, so its value is the one left in the parameter.
    EXPECT_EQ(p->Data(), db::Value("lang"));
    p->SetAsSQLTimeStamp({2024, 3, 12, 1, 2, 3, 456789});
    EXPECT_EQ(p->AsSQLTimeStamp().Fractions, 456789u) << "time stamps stay exact";
    EXPECT_EQ(p->Data(), db::Value(db::TimeStamp{2024, 3, 12, 1, 2, 3, 456789}));
}

// SetDataType carries the present value over to the new type. For a decimal it reads both the
// machine form with a point and the local form with a comma. A text that is no number leaves a
// null behind without raising, and the parameter stays bound.
TEST(Params, ChangingTheTypeConvertsTheValueOrClearsIt) {
    TParam p;
    p.SetAsString("12.500000");
    p.SetDataType(ftFMTBcd);
    EXPECT_EQ(p.Data(), db::Value(db::Decimal::Parse("12.5"))) << "machine text reads back exactly";
    p.SetAsString("1,25");
    p.SetDataType(ftFMTBcd);
    EXPECT_EQ(p.AsFMTBCD(), db::Decimal::Parse("1.25"));
    p.SetAsString("kein Betrag");
    p.SetDataType(ftFMTBcd);
    EXPECT_TRUE(p.IsNull());
    EXPECT_TRUE(p.Bound());
    p.SetAsString("abc");
    p.SetDataType(ftBlob);
    EXPECT_EQ(p.Data(), db::Value(db::Bytes{"abc"}));
    p.SetAsDateTime(EncodeDate(2024, 1, 2));
    p.SetDataType(ftTimeStamp);
    // A date-time without a fraction is midnight, so the time parts are all zero.
    EXPECT_EQ(p.AsSQLTimeStamp(), (TSQLTimeStamp{2024, 1, 2, 0, 0, 0, 0}));
    p.SetAsInteger(7);
    p.SetDataType(ftString);
    EXPECT_EQ(p.Data(), db::Value("7"));
}

// An untyped parameter takes its type from the variant, while one with a type converts the variant
// to it. A fresh q per case keeps the type of one case from steering the next.
TEST(Params, ValueSetsAndReads) {
    TParam p;
    struct Case {
        Variant V;
        TFieldType Type;
    } cases[] = {{Variant(5), ftInteger},
                 {Variant(short(5)), ftSmallint},
                 {Variant(5LL), ftLargeint},
                 {Variant(2.5), ftFloat},
                 {Variant(true), ftBoolean},
                 {Variant("x"), ftString},
                 {Variant::FromDateTime(45000.25), ftDateTime}};
    for (const Case& c : cases) {
        TParam q;
        q.SetValue(c.V);
        EXPECT_EQ(q.DataType(), c.Type);
        EXPECT_TRUE(q.Value() == c.V);
        EXPECT_TRUE(q.Bound());
    }
    // A typed parameter takes the value in its type.
    p.SetDataType(ftFMTBcd);
    p.SetValue(Variant("3.25"));
    EXPECT_EQ(p.Data(), db::Value(db::Decimal::Parse("3.25")));
    // SetValue raises on a text it cannot convert, whereas SetDataType turns the same situation
    // into a null.
    EXPECT_THROW(p.SetValue(Variant("drei")), EDatabaseError);
    p.SetValue(Null());
    EXPECT_TRUE(p.IsNull());
    EXPECT_FALSE(p.Bound()) << "Null unbinds, as the class library does";
    // The assignment binds the parameter again after Null had unbound it, which Clear is then
    // shown to leave alone.
    p.SetAsInteger(3);
    p.Clear();
    EXPECT_TRUE(p.IsNull());
    EXPECT_TRUE(p.Bound()) << "Clear keeps the bound flag";
    EXPECT_EQ(p.DataType(), ftInteger);
    EXPECT_EQ(p.AsInteger(), 0);
}

// AssignValues only fills parameters that exist on both sides, matched without regard to case: Y
// takes 4 from y, X stays unbound and Z is not added. Assign on the other hand replaces the whole
// list.
TEST(Params, AssignValuesCopiesByName) {
    TParams a, b;
    a.ParseSQL(":X :Y", true);
    b.ParseSQL(":y :Z", true);
    b.ParamByName("Y")->SetAsInteger(4);
    b.ParamByName("Z")->SetAsInteger(5);
    a.AssignValues(b);
    EXPECT_EQ(a.ParamByName("Y")->AsInteger(), 4);
    EXPECT_FALSE(a.ParamByName("X")->Bound());
    EXPECT_EQ(a.FindParam("Z"), nullptr);
    TParams c;
    c.Assign(&b);
    ASSERT_EQ(c.Count(), 2);
    EXPECT_EQ(c[1]->AsInteger(), 5);
    // The copied list has parameter objects of its own, so changing one list does not touch the
    // other.
    EXPECT_NE(c[1], b[1]);
}
