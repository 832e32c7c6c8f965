// The field family: typed access, texts, exact values, default classes and binding.
#include "platform/vcl/DBConsts.h"
#include "test_DBSupport.h"

#include <gtest/gtest.h>

using namespace vcl;
using dbtest::TTableDataSet;

namespace {

// One row of every kind of column.
class Fields : public ::testing::Test {
protected:
    void SetUp() override {
        // Later tests reach the decimal column as Columns[6] and Rows[0][6], so N has to stay the
        // seventh entry in both lists. DefaultFieldsHaveTheClassesOfTheirTypes also repeats this
        // order, and a new column needs a value at the same place in the row below.
        ds.Columns = {{"S", ftString, 10}, {"C", ftFixedChar, 6}, {"SI", ftSmallint}, {"I", ftInteger},
                      {"L", ftLargeint},   {"F", ftFloat},        {"N", ftFMTBcd, 2}, {"B", ftBoolean},
                      {"D", ftDate},       {"T", ftTime},         {"DT", ftDateTime}, {"TS", ftTimeStamp},
                      {"M", ftMemo},       {"BL", ftBlob}};
        // The values are picked for their edges: "AB" is padded to the six characters of C,
        // 9000000000 is too large for 32 bits, and the two time stamps carry microseconds that the
        // texts do not show. The blob is built with an explicit length of 3 because its first byte
        // is a zero, which would end a plain C string.
        ds.Rows = {{db::Value("Müller"), db::Value("AB    "), db::Value(-7), db::Value(123456),
                    db::Value(int64_t(9000000000)), db::Value(2.5), db::Value(db::Decimal::Parse("1234.50")),
                    db::Value(true), db::Value(db::Date{2024, 3, 12}), db::Value(db::Time{15, 30, 45, 250000}),
                    db::Value(db::TimeStamp{2024, 3, 12, 15, 30, 45, 123456}),
                    db::Value(db::TimeStamp{2024, 3, 12, 8, 0, 0, 100}), db::Value("Zeile 1\r\nZeile 2"),
                    db::Value(db::Bytes{std::string("\0\x01\xFF", 3)})}};
        // Columns and rows are filled in before the open because the default fields are made from
        // them at that point. A test that changes a column closes the data set first and opens it
        // again.
        ds.Open();
    }
    TField* F(const char* name) { return ds.FieldByName(name); }

    TTableDataSet ds;
};

} // namespace

// No field is created by hand here, so Open builds one per column, and each takes its class from
// the column's type. Two types can share a class: ftString and ftFixedChar both give TStringField,
// and only DataType tells them apart.
TEST_F(Fields, DefaultFieldsHaveTheClassesOfTheirTypes) {
    struct Case {
        const char* Name;
        const char* Class;
        TFieldType Type;
    } cases[] = {{"S", "TStringField", ftString},      {"C", "TStringField", ftFixedChar},
                 {"SI", "TSmallintField", ftSmallint}, {"I", "TIntegerField", ftInteger},
                 {"L", "TLargeintField", ftLargeint},  {"F", "TFloatField", ftFloat},
                 {"N", "TFMTBCDField", ftFMTBcd},      {"B", "TBooleanField", ftBoolean},
                 {"D", "TDateField", ftDate},          {"T", "TTimeField", ftTime},
                 {"DT", "TDateTimeField", ftDateTime}, {"TS", "TSQLTimeStampField", ftTimeStamp},
                 {"M", "TMemoField", ftMemo},          {"BL", "TBlobField", ftBlob}};
    EXPECT_TRUE(ds.DefaultFields());
    // A wrong count has to stop the test here, since the loop below indexes the fields by the
    // length of the table.
    ASSERT_EQ(ds.FieldCount(), int32_t(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        TField* f = ds.Fields()->Fields(int32_t(i));
        EXPECT_EQ(f->FieldName(), cases[i].Name);
        EXPECT_EQ(f->ClassName(), cases[i].Class) << cases[i].Name;
        EXPECT_EQ(f->DataType(), cases[i].Type) << cases[i].Name;
        // FieldNo counts columns from 1 while Fields() counts from 0, so S has index 0 and FieldNo
        // 1.
        EXPECT_EQ(f->FieldNo(), int32_t(i + 1));
    }
    EXPECT_EQ(F("S")->Size(), 10);
    // For a decimal column Size is the number of decimal places, not a length.
    EXPECT_EQ(F("N")->Size(), 2);
}

// One table covers the plain text, the display text and the variant type of each column. Texts
// follow German conventions, with a decimal comma and day before month. The padding of C is gone
// on reading, 1234.50 loses its last zero, and a memo shows a marker instead of its content. The
// decimal travels in a variant as a string, which spares it a detour through a double.
TEST_F(Fields, TypedReads) {
    struct Case {
        const char* Name;
        const char* AsString;
        const char* DisplayText;
        TVarType Variant;
    } cases[] = {
        {"S", "Müller", "Müller", varString},
        {"C", "AB", "AB", varString},
        {"SI", "-7", "-7", varSmallint},
        {"I", "123456", "123456", varInteger},
        {"L", "9000000000", "9000000000", varInt64},
        {"F", "2,5", "2,5", varDouble},
        {"N", "1234,5", "1234,5", varString},
        {"B", "True", "True", varBoolean},
        {"D", "12.03.2024", "12.03.2024", varDate},
        {"T", "15:30:45", "15:30:45", varDate},
        {"DT", "12.03.2024 15:30:45", "12.03.2024 15:30:45", varDate},
        {"TS", "12.03.2024 08:00:00", "12.03.2024 08:00:00", varDate},
        {"M", "Zeile 1\r\nZeile 2", "(MEMO)", varString},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(F(c.Name)->AsString(), c.AsString) << c.Name;
        EXPECT_EQ(F(c.Name)->DisplayText(), c.DisplayText) << c.Name;
        EXPECT_EQ(VarType(F(c.Name)->AsVariant()), c.Variant) << c.Name;
        EXPECT_FALSE(F(c.Name)->IsNull());
    }
    // The blob is left out of the table because its bytes include a zero, which the const char*
    // entries could not hold. Comparing with a string of length 3 covers the bytes behind it.
    EXPECT_EQ(F("BL")->AsBytes(), std::string("\0\x01\xFF", 3));
    EXPECT_EQ(F("BL")->DisplayText(), "(BLOB)");
    EXPECT_EQ(F("I")->AsFloat(), 123456.0);
    // The decimal 1234.50 gives 1234 while the float 2.5 two lines below gives 3, so the two
    // classes do not share one rounding rule for AsInteger.
    EXPECT_EQ(F("N")->AsInteger(), 1234);
    EXPECT_EQ(F("N")->AsBCD(), db::Decimal::Parse("1234.5"));
    EXPECT_EQ(F("F")->AsInteger(), 3) << "2.5 rounds";
    EXPECT_EQ(F("DT")->AsSQLTimeStamp(), (TSQLTimeStamp{2024, 3, 12, 15, 30, 45, 123456}));
    EXPECT_THROW(F("L")->AsInteger(), EDatabaseError) << "9000000000 has no 32-bit form";
}

// A conversion that a field class does not support raises EDatabaseError instead of returning a
// default, on reading and on writing alike. The message names both the field and the type asked
// for.
TEST_F(Fields, AccessTheTypeDoesNotOfferRaises) {
    try {
        F("B")->AsInteger();
        // FAIL ends the test when no exception came, so a silent success cannot slip past the
        // catch block.
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Auf Feld 'B' kann nicht als Typ Integer zugegriffen werden");
    }
    EXPECT_THROW(F("I")->AsBoolean(), EDatabaseError);
    EXPECT_THROW(F("M")->AsDateTime(), EDatabaseError);
    // Without the edit state any write would raise, and the next line would then pass for the
    // wrong reason.
    ds.Edit();
    EXPECT_THROW(F("D")->SetAsBoolean(true), EDatabaseError);
}

// Two separate conditions guard a write: the data set has to be in an edit state, and the field
// must not be read-only. The first write fails on the state, the second on the flag, and the last
// succeeds once both are met.
TEST_F(Fields, WritesNeedEditStateAndAWritableField) {
    EXPECT_THROW(F("S")->SetAsString("x"), EDatabaseError);
    ds.Edit();
    F("S")->SetReadOnly(true);
    try {
        F("S")->SetAsString("x");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Feld 'S' kann nicht ge\xE4ndert werden");
    }
    F("S")->SetReadOnly(false);
    F("S")->SetAsString("x");
    EXPECT_EQ(F("S")->AsString(), "x");
}

// Size is 10 and the text has 32 characters, yet neither the assignment nor Post cuts or rejects
// it. Size describes the column here and does not limit the value.
TEST_F(Fields, TextsLongerThanTheSizeAreKeptWhole) {
    ds.Edit();
    F("S")->SetAsString("ein Text l\xE4nger als zehn Zeichen");
    ds.Post();
    EXPECT_EQ(F("S")->AsString(), "ein Text l\xE4nger als zehn Zeichen");
}

// Text is converted to the field's own type when it is assigned, so reading it back shows the
// stored value and not the input. Blanks around an integer are dropped. A decimal accepts comma or
// point and is rounded to its two places, halves away from zero: 7,125 becomes 7,13 and -7,125
// becomes -7,13.
TEST_F(Fields, NumberConversionsOnWrite) {
    ds.Edit();
    struct Case {
        const char* Name;
        const char* Input;
        const char* Stored;
    } cases[] = {
        {"I", "  42 ", "42"},   {"L", "-9000000000", "-9000000000"},
        {"F", "1,25", "1,25"},  {"N", "7,125", "7,13"},
        {"N", "7.125", "7,13"}, {"N", "-7,125", "-7,13"},
    };
    for (const Case& c : cases) {
        F(c.Name)->SetAsString(c.Input);
        EXPECT_EQ(F(c.Name)->AsString(), c.Stored) << c.Name << " " << c.Input;
    }
    // For a number an empty text means null. A string field differs: there it is a value of its
    // own, as EmptyTextIsNotNull shows.
    F("I")->SetAsString("");
    EXPECT_TRUE(F("I")->IsNull()) << "an empty text clears";
    EXPECT_THROW(F("I")->SetAsString("abc"), EDatabaseError);
    // The limit is that of the field's type: 40000 is above the 32767 of a smallint, and 2 to the
    // power of 40 does not fit the 32 bits of an integer field. Both raise instead of wrapping
    // around.
    EXPECT_THROW(F("SI")->SetAsInteger(40000), EDatabaseError);
    EXPECT_THROW(F("I")->SetAsLargeInt(int64_t(1) << 40), EDatabaseError);
    F("I")->SetAsFloat(2.5);
    EXPECT_EQ(F("I")->AsInteger(), 3);
    try {
        F("I")->SetAsString("12a");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "'12a' ist kein g\xFCltiger Integerwert f\xFCr Feld 'I'");
    }
}

// A double is first written out with seventeen significant digits and then rounded to the field's
// places. 0.125 is exact in binary and goes up to 0.13, while 1.005 is really stored as about
// 1.0049999999999999 and so gives 1.00. Rounding from a shorter text such as 1.005 would give
// 1.01.
TEST_F(Fields, FormattedBcdRoundsFloatsAtItsPlacesFromSeventeenDigits) {
    ds.Edit();
    TField* n = F("N");
    struct Case {
        int32_t Size;
        double Value;
        const char* Stored;
    } cases[] = {{2, 0.125, "0.13"}, {2, -0.125, "-0.13"}, {0, 2.5, "3"}, {2, 1.005, "1.00"}, {2, 0.1, "0.10"}};
    for (const Case& c : cases) {
        // The pending edit is dropped and the data set closed so that the new Size can take effect
        // at the next open.
        ds.Cancel();
        ds.Close();
        ds.Columns[6].Size = c.Size;
        ds.Open();
        ds.Edit();
        // The field is looked up again after each open, because default fields are built anew from
        // the columns and the earlier pointer must not be used.
        n = F("N");
        n->SetAsFloat(c.Value);
        EXPECT_EQ(n->AsBCD().ToString(), c.Stored) << c.Value << " at " << c.Size;
    }
}

// Twelve digits before the point and six after it make eighteen, more than a double can hold
// reliably. The value therefore has to stay decimal on every path: reading, text in both
// directions, and the round trip through a variant.
TEST_F(Fields, FormattedBcdKeepsEighteenDigitsAndSixPlaces) {
    ds.Close();
    ds.Columns[6].Size = 6;
    ds.Rows[0][6] = db::Value(db::Decimal::Parse("123456789012.345678"));
    ds.Open();
    EXPECT_EQ(F("N")->AsBCD().ToString(), "123456789012.345678");
    EXPECT_EQ(F("N")->AsString(), "123456789012,345678");
    ds.Edit();
    F("N")->SetAsString("-999999999999.999999");
    EXPECT_EQ(F("N")->AsBCD().ToString(), "-999999999999.999999");
    // Writing the field's own variant back would lose the last digits if the variant held a
    // double. It holds a string, so all eighteen survive.
    F("N")->SetAsVariant(F("N")->AsVariant());
    EXPECT_EQ(F("N")->AsBCD().ToString(), "-999999999999.999999") << "the variant keeps every digit";
}

// DisplayText uses the display format and Text the edit format. In a pattern the comma and the
// point are placeholders for the grouping and decimal signs, so "#,##0.00" prints 1234.5 as
// 1.234,50.
TEST_F(Fields, DisplayAndEditFormats) {
    auto* n = dynamic_cast<TNumericField*>(F("N"));
    ASSERT_NE(n, nullptr);
    n->SetDisplayFormat("#,##0.00 \"EUR\"");
    EXPECT_EQ(n->DisplayText(), "1.234,50 EUR");
    EXPECT_EQ(n->Text(), "1.234,50 EUR") << "without an edit format the display format serves";
    n->SetEditFormat("0.000");
    EXPECT_EQ(n->Text(), "1234,500");
    auto* f = dynamic_cast<TNumericField*>(F("F"));
    f->SetDisplayFormat("0.00");
    EXPECT_EQ(f->DisplayText(), "2,50");
    auto* ts = dynamic_cast<TSQLTimeStampField*>(F("TS"));
    // In these patterns mm is the month and nn the minutes. The display format leaves Text alone
    // here, unlike in a numeric field, where it also serves for editing while no edit format is
    // set.
    ts->SetDisplayFormat("dd.mm.yy hh:nn");
    EXPECT_EQ(ts->DisplayText(), "12.03.24 08:00");
    EXPECT_EQ(ts->Text(), "12.03.2024 08:00:00");
    auto* dt = dynamic_cast<TDateTimeField*>(F("DT"));
    dt->SetDisplayFormat("hh:nn");
    EXPECT_EQ(dt->DisplayText(), "15:30");
}

// OnGetText replaces the text that DisplayText and Text return, and its Display argument tells the
// two apart. AsString does not go through the event, which is why the handler can call it on the
// sender without recursing.
TEST_F(Fields, GetAndSetTextEvents) {
    TField* s = F("S");
    s->OnGetText = [](TField* Sender, std::string& Text, bool Display) {
        Text = (Display ? "[" : "(") + Sender->AsString() + (Display ? "]" : ")");
    };
    EXPECT_EQ(s->DisplayText(), "[Müller]");
    EXPECT_EQ(s->Text(), "(Müller)");
    std::string seen;
    // With a handler set, SetEditText passes the text on and leaves the storing to the handler.
    // SetAsString does not raise the event again, so the call inside cannot loop.
    s->OnSetText = [&](TField* Sender, const std::string& Text) {
        seen = Text;
        Sender->SetAsString(Text + "!");
    };
    ds.Edit();
    s->SetEditText("Meier");
    EXPECT_EQ(seen, "Meier");
    // Removing the handler lets Text show the stored value, "Meier!", without the brackets.
    s->OnGetText = nullptr;
    EXPECT_EQ(s->Text(), "Meier!");
}

// A boolean text may be any beginning of one of the two display values, in any case: "f" matches
// False and "TR" matches True. A text that begins neither raises.
TEST_F(Fields, BooleanTexts) {
    auto* b = dynamic_cast<TBooleanField*>(F("B"));
    ds.Edit();
    struct Case {
        const char* Text;
        bool Value;
    } cases[] = {{"f", false}, {"TR", true}, {"False", false}, {"true", true}};
    for (const Case& c : cases) {
        b->SetAsString(c.Text);
        EXPECT_EQ(b->AsBoolean(), c.Value) << c.Text;
    }
    EXPECT_THROW(b->SetAsString("vielleicht"), EDatabaseError);
    // The part before the semicolon stands for true and the part after it for false. From here on
    // "n" is matched against Nein, and AsString answers with the full new word.
    b->SetDisplayValues("Ja;Nein");
    b->SetAsString("n");
    EXPECT_EQ(b->AsString(), "Nein");
}

// A time stamp is kept as separate parts and is not checked when assigned, so 30 February 2023 can
// be stored and read back. Only the conversion to a date-time has to find a real day, and there it
// raises EConvertError.
TEST_F(Fields, TimeStampsKeepTheirPartsEvenWhenTheyAreNoDate) {
    TField* ts = F("TS");
    ds.Edit();
    ts->SetAsSQLTimeStamp({2023, 2, 30, 10, 0, 0, 0});
    EXPECT_EQ(ts->AsSQLTimeStamp(), (TSQLTimeStamp{2023, 2, 30, 10, 0, 0, 0}));
    EXPECT_THROW(ts->AsDateTime(), EConvertError);
    ts->SetAsSQLTimeStamp({2024, 1, 2, 3, 4, 5, 678901});
    EXPECT_EQ(ts->AsSQLTimeStamp().Fractions, 678901u);
    // A date-time field holds a server's time stamp to the microsecond too.
    F("DT")->SetAsSQLTimeStamp({2024, 1, 2, 3, 4, 5, 678901});
    EXPECT_EQ(F("DT")->AsSQLTimeStamp(), (TSQLTimeStamp{2024, 1, 2, 3, 4, 5, 678901}));
    // A date-time counts in days, so adding 0.5 means noon. The date field keeps only the whole
    // day.
    F("D")->SetAsDateTime(EncodeDate(2024, 5, 6) + 0.5);
    EXPECT_EQ(F("D")->AsDateTime(), EncodeDate(2024, 5, 6)) << "a date field drops the time";
    F("TS")->SetAsString("01.02.2024 10:11:12");
    EXPECT_EQ(F("TS")->AsSQLTimeStamp(), (TSQLTimeStamp{2024, 2, 1, 10, 11, 12, 0}));
    F("TS")->SetAsString("");
    EXPECT_TRUE(F("TS")->IsNull());
    // A null time stamp reads as NullSQLTimeStamp and as an empty text, so callers that need to
    // know whether a value is there have to ask IsNull.
    EXPECT_EQ(F("TS")->AsSQLTimeStamp(), NullSQLTimeStamp);
    EXPECT_EQ(F("TS")->AsString(), "");
}

// Typed reads of a null do not raise: they give zero, false, an empty decimal or an empty text.
// Only IsNull and the variant keep the difference between null and zero.
TEST_F(Fields, NullsReadAsEmptyValues) {
    ds.Edit();
    for (int32_t i = 0; i < ds.FieldCount(); ++i)
        ds.Fields()->Fields(i)->Clear();
    ds.Post();
    for (int32_t i = 0; i < ds.FieldCount(); ++i) {
        TField* f = ds.Fields()->Fields(i);
        EXPECT_TRUE(f->IsNull()) << f->FieldName();
        EXPECT_TRUE(VarIsNull(f->AsVariant())) << f->FieldName();
        EXPECT_EQ(f->AsString(), "") << f->FieldName();
    }
    EXPECT_EQ(F("I")->AsInteger(), 0);
    EXPECT_EQ(F("N")->AsBCD(), db::Decimal());
    EXPECT_FALSE(F("B")->AsBoolean());
    EXPECT_EQ(F("DT")->AsDateTime(), 0);
    // A null memo shows "(Memo)" and a filled one "(MEMO)", so the case of the letters alone tells
    // a user whether there is content.
    EXPECT_EQ(F("M")->DisplayText(), "(Memo)");
}

// String fields keep null and empty apart, so assigning "" stores a value. Clear is the way to a
// null.
TEST_F(Fields, EmptyTextIsNotNull) {
    ds.Edit();
    F("S")->SetAsString("");
    EXPECT_FALSE(F("S")->IsNull());
    EXPECT_EQ(F("S")->AsString(), "");
}

// OldValue stays at the value first read, 123456, through the edit and the Post, because the
// change log still holds the original. Merging the log makes the current value, 1, the new
// original. An appended record has no original, so its old values are null.
TEST_F(Fields, OldValueIsTheValueAsRead) {
    ds.Edit();
    F("I")->SetAsInteger(1);
    EXPECT_EQ(F("I")->OldValue(), Variant(123456));
    EXPECT_EQ(F("I")->AsInteger(), 1);
    ds.Post();
    EXPECT_EQ(F("I")->OldValue(), Variant(123456)) << "until the change log is merged";
    ds.MergeChangeLog();
    EXPECT_EQ(F("I")->OldValue(), Variant(1));
    ds.Append();
    EXPECT_TRUE(VarIsNull(F("I")->OldValue()));
    EXPECT_TRUE(VarIsNull(F("N")->OldValue()));
}

// Fields attached before the open are used instead of default ones, and Open ties each to a column
// by its name without regard to case. Since any such field switches the default ones off, the
// column "extra" gets no field at all.
TEST(FieldsBinding, PersistentFieldsBindByNameCaseInsensitively) {
    TTableDataSet ds;
    ds.Columns = {{"lfdnr", ftInteger}, {"name", ftString, 20}, {"extra", ftString, 5}};
    ds.Rows = {{db::Value(5), db::Value("A"), db::Value("x")}};
    auto* name = new TStringField(nullptr);
    name->SetFieldName("NAME");
    name->SetDataSet(&ds);
    auto* id = new TIntegerField(nullptr);
    id->SetFieldName("LFDNR");
    id->SetDataSet(&ds);
    ds.Open();
    EXPECT_FALSE(ds.DefaultFields());
    ASSERT_EQ(ds.FieldCount(), 2) << "a column without a field is not exposed";
    EXPECT_EQ(ds.Fields()->Fields(0), name);
    EXPECT_EQ(name->AsString(), "A");
    EXPECT_EQ(id->AsInteger(), 5);
    EXPECT_EQ(ds.FieldByName("lfdNR"), id);
    // FieldNo follows the columns and Index the order in which the fields were attached. The first
    // column, lfdnr, therefore has FieldNo 1, although its field was attached second and name
    // holds index 0.
    EXPECT_EQ(id->FieldNo(), 1);
    EXPECT_EQ(name->Index(), 0);
    try {
        ds.FieldByName("NOPE");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Feld 'NOPE' nicht gefunden");
    }
    ds.Close();
    EXPECT_EQ(ds.FieldCount(), 2) << "persistent fields stay";
}

// Open checks every persistent field against the columns and stays closed when one has no column
// or an incompatible type. The data set's name stands in front of the message.
TEST(FieldsBinding, AFieldWithoutColumnOrOfTheWrongKindFailsTheOpen) {
    TTableDataSet ds;
    ds.Columns = {{"ID", ftInteger}};
    auto* missing = new TStringField(nullptr);
    missing->SetFieldName("GONE");
    missing->SetDataSet(&ds);
    ds.SetName("Query1");
    try {
        ds.Open();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Query1: Feld 'GONE' nicht gefunden");
    }
    EXPECT_FALSE(ds.Active());
    // The same field now finds a column, so the next open gets past the name check and fails on
    // String against Integer instead.
    missing->SetFieldName("ID");
    try {
        ds.Open();
        FAIL();
    } catch (const EDatabaseError& e) {
        // The literal is split after the escapes because a hexadecimal escape takes in every hex
        // digit that follows. Without the break, the b and e of "berein" and the c of "chlich"
        // would become part of the character code.
        EXPECT_EQ(e.Message(), "Query1: Typ f\xFCr Feld 'ID' stimmt nicht \xFC"
                               "berein. Erwartet: String, tats\xE4"
                               "chlich: Integer");
    }
    // Deleting the field takes it out of the data set. Left in place, it would make the open below
    // fail as well.
    delete missing;
    // A float field reads a decimal column, a large-integer field an integer one.
    ds.Columns = {{"N", ftFMTBcd, 2}, {"I", ftInteger}};
    ds.Rows = {{db::Value(db::Decimal::Parse("2.25")), db::Value(7)}};
    auto* f = new TFloatField(nullptr);
    f->SetFieldName("N");
    f->SetDataSet(&ds);
    auto* l = new TLargeintField(nullptr);
    l->SetFieldName("I");
    l->SetDataSet(&ds);
    ds.Open();
    EXPECT_DOUBLE_EQ(f->AsFloat(), 2.25);
    EXPECT_EQ(l->AsLargeInt(), 7);
}

// A data set frees the fields attached to it, so tests create them with new and never delete them
// at the end. Deleting a field early is allowed too: the field detaches itself and closes the data
// set first.
TEST(FieldsBinding, FieldsLeaveTheirDataSetWhenFreedAndAreFreedWithIt) {
    // The counter is static because a local struct cannot use the ordinary local variables of the
    // function around it.
    static int alive = 0;
    struct TCounted : TIntegerField {
        explicit TCounted(TComponent* o) : TIntegerField(o) { ++alive; }
        ~TCounted() override { --alive; }
    };
    {
        TTableDataSet ds;
        ds.Columns = {{"A", ftInteger}, {"B", ftInteger}};
        auto* a = new TCounted(nullptr);
        a->SetFieldName("A");
        a->SetDataSet(&ds);
        auto* b = new TCounted(nullptr);
        b->SetFieldName("B");
        b->SetDataSet(&ds);
        EXPECT_EQ(alive, 2);
        ds.Open();
        delete a;
        EXPECT_FALSE(ds.Active()) << "freeing a field closes its data set";
        EXPECT_EQ(ds.FieldCount(), 1);
        ds.Open();
        // The refused call leaves b attached, so the data set still frees it at the end of the
        // block and the counter gets back to zero.
        EXPECT_THROW(b->SetDataSet(nullptr), EDatabaseError) << "no field may leave an open data set";
    }
    EXPECT_EQ(alive, 0) << "the data set frees its fields";
}

// Default fields are created through a table that maps a column type to a field class. Replacing
// an entry changes what the next Open builds, without any change to the data set.
TEST(FieldsBinding, DefaultFieldClassesCanBeReplaced) {
    struct TMyStampField : TSQLTimeStampField {
        using TSQLTimeStampField::TSQLTimeStampField;
    };
    TFieldClass saved = DefaultFieldClasses()[ftTimeStamp];
    EXPECT_EQ(saved, FieldClassOf<TSQLTimeStampField>());
    EXPECT_EQ(saved->ClassName(), "TSQLTimeStampField");
    DefaultFieldClasses()[ftTimeStamp] = FieldClassOf<TMyStampField>();
    TTableDataSet ds;
    ds.Columns = {{"T", ftTimeStamp}};
    ds.Open();
    EXPECT_NE(dynamic_cast<TMyStampField*>(ds.FieldByName("T")), nullptr);
    // The table is shared by the whole process, so without this step later tests would get
    // TMyStampField for their time stamp columns.
    DefaultFieldClasses()[ftTimeStamp] = saved;
    // A class has one descriptor, so descriptors can be compared by address to find out which
    // class is registered.
    EXPECT_EQ(FieldClassOf<TMyStampField>(), FieldClassOf<TMyStampField>());
    EXPECT_NE(FieldClassOf<TMyStampField>(), saved);
    TFieldDef def;
    def.Name = "X";
    // No field class is registered for a cursor column, and asking for one raises instead of
    // giving a null pointer.
    def.DataType = ftCursor;
    EXPECT_THROW(def.FieldClass(), EDatabaseError);
}

// A calculated field has no column and gets its value from OnCalcFields. The handler runs for each
// record shown and again whenever a data field changes, so the label follows an edit before it is
// posted.
TEST(FieldsCalculated, CalculatedFieldsAreComputedPerRecordAndOnChange) {
    TTableDataSet ds;
    dbtest::FillNames(ds, {{1, "Anna"}, {2, "Bert"}});
    auto* id = new TIntegerField(nullptr);
    id->SetFieldName("ID");
    id->SetDataSet(&ds);
    auto* name = new TStringField(nullptr);
    name->SetFieldName("NAME");
    name->SetDataSet(&ds);
    auto* calc = new TStringField(nullptr);
    calc->SetFieldName("clcLABEL");
    // The kind has to be set before the open, since an ordinary field called clcLABEL would fail
    // there for want of a column.
    calc->SetFieldKind(fkCalculated);
    calc->SetSize(40);
    calc->SetDataSet(&ds);
    int calls = 0;
    // During the handler the state is dsCalcFields, in which only calculated fields accept a
    // value. The check on NAME makes sure that a handler cannot change the record it is computing
    // from.
    ds.OnCalcFields = [&](TDataSet* d) {
        ++calls;
        EXPECT_EQ(d->State(), dsCalcFields);
        EXPECT_THROW(d->FieldByName("NAME")->SetAsString("x"), EDatabaseError) << "data fields are not writable here";
        d->FieldByName("clcLABEL")
            ->SetAsString(IntToStr(d->FieldByName("ID")->AsInteger()) + ": " + d->FieldByName("NAME")->AsString());
    };
    ds.Open();
    EXPECT_EQ(calc->AsString(), "1: Anna");
    ds.Next();
    EXPECT_EQ(calc->AsString(), "2: Bert");
    int before = calls;
    ds.Edit();
    name->SetAsString("Berta");
    EXPECT_EQ(calc->AsString(), "2: Berta") << "a changed data field recalculates";
    EXPECT_GT(calls, before);
    // FieldNo is 0 because real columns count from 1 and this field has none.
    EXPECT_EQ(calc->FieldNo(), 0);
    // The handler ran in a state of its own, so the edit state has to be back afterwards or Post
    // would have nothing to end.
    EXPECT_EQ(ds.State(), dsEdit);
    ds.Post();
    EXPECT_EQ(calc->AsString(), "2: Berta");
}
