// The business object's filter state, opening, counting, order and navigation on the real
// databases through both providers.
#include "database/DVDBObject.h"

#include "Runtime/kxMsgHook.h"
#include "database/DVDBDialect.h"
#include "database/kxVZBLConnection.h"
#include "tests/database/LiveDatabase.h"
#include "tests/database/TestObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using objecttest::TTestObject;

namespace {

using Keys = std::vector<int32_t>;

// Counts the where clauses it builds.
class TCountingObject : public TTestObject {
public:
    using TTestObject::TTestObject;
    // Compared before and after an open to tell whether the select was built anew or reused.
    int32_t Builds = 0;
    // Passes the call on to the base, so that counting does not change the object's behaviour.
    void BuildWhere() override {
        ++Builds;
        TTestObject::BuildWhere();
    }
};

TDVFilterItem* AddItem(TDVFilterItems& items, const char* field, uint8_t op, const char* value) {
    TDVFilterItem* row = items.Add();
    // K is the alias AddDefinition gives the table; conditions therefore read K.NAME and the like.
    row->TableName = "K";
    row->FieldName = field;
    row->Op = op;
    row->Value = value;
    return row;
}

class LiveFilterObject : public dbtest::LiveDatabase {
protected:
    void SetUp() override {
        dbtest::LiveDatabase::SetUp();
        // A skip or failure in the base's SetUp only returns to this point, so it has to be asked
        // for before going on.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Replaces the waiting between retries with nothing, so that a retry costs no time.
        SetDVRetrySleep([](uint32_t) {});
        // Message boxes are recorded and answered with 2 instead of being shown. The hook refers
        // to this fixture, so TearDown has to remove it.
        SetMessageBoxHook([this](const std::string& text, const std::string&, uint32_t) {
            boxes.push_back(text);
            return int32_t(2);
        });
        settings = std::make_unique<TBLProgramSettings>(nullptr, TkxVersion("0.0"));
        // The short name the mark filter compares with the user of a mark.
        settings->LastUser = "MEI";
        ProgramSettings = settings.get();
    }

    // The objects are dropped before the pools are cleared. The global settings pointer and the
    // message box hook lead into this fixture and would dangle in the next test if they stayed.
    void TearDown() override {
        DropPool(object);
        DropPool(other);
        connection.ClearPools();
        ProgramSettings = nullptr;
        SetMessageBoxHook({});
        SetDVRetrySleep({});
    }

    // The table FO_<tag><family> with five rows, and two objects on it.
    void Bind(const char* tag) {
        table = std::string("FO_") + tag + FamilyMark();
        dbtest::CreateTable(*raw, Dialect(), table, objecttest::TableFields());
        // The expected keys of the tests rest on these rows: Bonn for 1, 2 and 5, no place for 4,
        // and GEAENDERTVON is MEI for 1 and 3 only. Columns not listed in the insert stay null.
        const char* rows[] = {"1, 'Meier', 'Bonn', 'MEI'", "2, 'Mueller', 'Bonn', 'MUE'", "3, 'Schulz', 'Koeln', 'MEI'",
                              "4, 'Becker', NULL, NULL", "5, 'Meiering', 'Bonn', 'abc'"};
        for (const char* row : rows)
            raw->ExecuteDirect("insert into " + table + " (LFDNR, NAME, ORT, GEAENDERTVON) values (" + row + ")");
        OpenProvider();
        connection.SetDVDBProvider(provider.get());
        query = objecttest::AddDefinition(connection, table);
        object = GetPoolObject<TCountingObject>(query, nullptr, nullptr, 0, false);
        // A second object on the same definition; tests use it as the target of a loaded or copied
        // filter, or as the linked object.
        other = GetPoolObject<TCountingObject>(query, nullptr, nullptr, 0, false);
    }

    // The cast holds because Bind creates the object as a TCountingObject; call it only after
    // Bind.
    TCountingObject& Counting() const { return *static_cast<TCountingObject*>(object); }
    const TDVDBDialect& Dialect_() const { return DVDBDialectOf(provider->DBaseType()); }

    // The keys of the open data set, in its order.
    static Keys KeysOf(TDVDBObject* o) {
        // Moves the cursor to the end of the set, so the current record is a different one
        // afterwards.
        Keys keys;
        for (o->ds->First(); !o->ds->Eof(); o->ds->Next())
            keys.push_back(o->GetLfdnr());
        return keys;
    }
    // The rows the object selects when opened now, sorted.
    static Keys Selected(TDVDBObject* o) {
        // Sorted because the server may return rows in any order; a test that checks the order
        // itself calls KeysOf directly.
        o->Open();
        Keys keys = KeysOf(o);
        std::sort(keys.begin(), keys.end());
        return keys;
    }
    static void SetString(TDVDBObject* o, const char* name, const char* value) {
        // The name must be that of an existing string filter, as the result is cast and used
        // unchecked. The tests open or count straight after this, whereas after assigning
        // FilterText they call FilterChanged or BuildWhere first.
        static_cast<TDVQueryFilterStringItem*>(o->Filters->FindByName(name))->SetValue(value);
    }

    std::string table;
    std::vector<std::string> boxes;
    std::unique_ptr<TBLProgramSettings> settings;
    TDVMetaConnection connection{nullptr};
    TDVQuery* query = nullptr;
    TDVDBObject* object = nullptr;
    TDVDBObject* other = nullptr;
};

TEST_P(LiveFilterObject, BuildWhereJoinsTheFilterStateInOrder) {
    Bind("W");
    // With this mode InvLfdnr excludes its key, which removes row 2. Of the others, 4 falls to the
    // missing ORT, 3 to the name and 5 to GEAENDERTVON 'abc', so only 1 is left.
    object->Slave->SetFilterMode(2);
    object->InvLfdnr = 2;
    object->FilterText = "K.ORT is not null";
    AddItem(*object->FilterItems, "NAME", 7, "Mei");
    object->Volltext = "eie";
    SetString(object, "GEAENDERTVON", "mei");
    object->MaxRows = 10;
    object->StartRow = 0;
    object->BuildWhere();
    // The filter text stands in parentheses, so that an "or" inside it could not reach into the
    // neighbouring conditions. The value "mei" was set in lower case and is compared as 'MEI'.
    EXPECT_EQ(object->Slave->WhereBuild(),
              "K.LFDNR<>:INVLFDNR and (K.ORT is not null) and (K.NAME like :DVFilter0) and (" +
                  object->GetFullTextSQL() + ") and " + Dialect_().ContainingSQL("K.GEAENDERTVON", "'MEI'"));
    // MaxRows does not appear in the where clause; it is handed to the select as FirstRows.
    EXPECT_EQ(object->Slave->FirstRows, 10);
    EXPECT_EQ(Selected(object), Keys{1});
}

TEST_P(LiveFilterObject, TheMarkFilterSelectsTheRowsTheUserMarked) {
    Bind("M");
    dbtest::Recreate(*raw, "MARK",
                     "create table MARK (LFDNR integer not null primary key, MADRESSENLFDNR integer, "
                     "BENUTZERKUERZEL varchar(3))");
    // Row 3 is marked by MEI and row 4 by O'N, so each user must see only one marked row.
    raw->ExecuteDirect("insert into MARK values (1, 3, 'MEI')");
    raw->ExecuteDirect("insert into MARK values (2, 4, 'O''N')");
    object->MarkLinkField = "MADRESSENLFDNR";
    object->MarkFilter->SetState(1);
    object->BuildWhere();
    EXPECT_EQ(object->Slave->WhereBuild(), "exists (select mnew.lfdnr from MARK mnew where mnew.MADRESSENLFDNR=K.LFDNR "
                                           "and mnew.benutzerkuerzel='MEI')");
    EXPECT_EQ(Selected(object), Keys{3});
    // State 2 is the reverse of state 1: row 4 counts as unmarked here, since its mark belongs to
    // the other user.
    object->MarkFilter->SetState(2);
    EXPECT_EQ(Selected(object), (Keys{1, 2, 4, 5}));
    settings->LastUser = "O'N";
    object->MarkFilter->SetState(1);
    EXPECT_EQ(Selected(object), Keys{4}) << "the short name is a literal with its quote doubled";
}

TEST_P(LiveFilterObject, KeyAfterKeyReusesTheKeySelect) {
    Bind("L");
    EXPECT_TRUE(object->OpenLfdnr(3));
    EXPECT_EQ(KeysOf(object), Keys{3});
    // Taken after the first open by key, which may build the select; the next key must add nothing
    // to it.
    const int32_t builds = Counting().Builds;
    EXPECT_TRUE(object->OpenLfdnr(5));
    EXPECT_EQ(KeysOf(object), Keys{5});
    EXPECT_EQ(Counting().Builds, builds) << "only the parameter changed";
    EXPECT_FALSE(object->OpenLfdnr(99));
    // Discards the select, so the following open by key has to build exactly once more.
    object->FilterChanged();
    EXPECT_TRUE(object->OpenLfdnr(1));
    EXPECT_EQ(Counting().Builds, builds + 1);
    EXPECT_FALSE(object->OpenLfdnr(0)) << "key 0 opens empty";
    EXPECT_TRUE(object->ds->Active());
    EXPECT_TRUE(object->ds->IsEmpty());
    // The lower 32 bits of this key are all zero. Cut to 32 bits it would become key 0 and open
    // empty, without any error.
    EXPECT_THROW(object->OpenLfdnr(int64_t(1) << 33), vcl::ERangeError) << "a key beyond 32 bits is not cut";
}

TEST_P(LiveFilterObject, AnEmptyOpenLeavesNoEmptyConditionBehind) {
    Bind("E");
    object->OpenEmpty();
    EXPECT_TRUE(object->ds->IsEmpty());
    EXPECT_FALSE(object->HasRecord());
    // The condition that made the set empty must be gone at the next ordinary open.
    EXPECT_EQ(Selected(object), (Keys{1, 2, 3, 4, 5}));
    SetString(object, "GEAENDERTVON", "mei");
    EXPECT_EQ(Selected(object), (Keys{1, 3}));
    // Shows all five rows although the filter set just before selects only 1 and 3.
    object->OpenAll();
    EXPECT_EQ(KeysOf(object).size(), 5u);
}

TEST_P(LiveFilterObject, GetCountCountsWhatAnOpenWouldSelect) {
    Bind("C");
    EXPECT_EQ(object->GetCount(), 5);
    SetString(object, "GEAENDERTVON", "mei");
    EXPECT_EQ(object->GetCount(), 2);
    EXPECT_EQ(Selected(object), (Keys{1, 3})) << "the count leaves the object's select to be built";
    ASSERT_TRUE(object->OpenLfdnr(4));
    // The count follows the open by key: row 4 has no GEAENDERTVON and would fail the filter that
    // is still set, yet it is counted.
    EXPECT_EQ(object->GetCount(), 1);
    // An unknown column makes the server refuse the statement, so that the text of the error can
    // be checked for the statement, the method and the class.
    object->FilterText = "K.NOSUCHCOLUMN = 1";
    object->FilterChanged();
    try {
        object->GetCount();
        ADD_FAILURE() << "no error";
    } catch (const vcl::Exception& E) {
        EXPECT_NE(E.Message().find("select count(*) from "), std::string::npos) << E.Message();
        EXPECT_NE(E.Message().find("Fehler in GetCount aufgetreten:"), std::string::npos);
        EXPECT_NE(E.Message().find("\r\nObjekt: TTestObject"), std::string::npos);
    }
}

TEST_P(LiveFilterObject, GetCountOfADistinctDefinitionCountsDistinctRows) {
    Bind("D");
    auto* places = new TDVQuery(nullptr, &connection);
    places->SetName("dvqOrte" + table);
    places->Distinct = true;
    // ORT is the only column, so distinct rows are distinct places. The missing place counts as
    // one of the three; count(distinct ORT) would leave it out and give 2.
    querytest::AddQueryTable(*places, table.c_str(), "K", "", {{"ORT", dvftVarchar, 40}});
    TDVDBObject* distinct = GetPoolObject<TTestObject>(places, nullptr, nullptr, 0, true);
    EXPECT_EQ(distinct->GetCount(), 3) << "Bonn three times, Koeln, none";
    distinct->FilterText = "K.ORT = 'Bonn'";
    distinct->FilterChanged();
    EXPECT_EQ(distinct->GetCount(), 1);
    // TearDown drops only object and other, so this one has to be dropped here.
    DropPool(distinct);
}

TEST_P(LiveFilterObject, ASavedFilterLoadsBackIntoTheSameSelect) {
    Bind("S");
    object->Volltext = "eie";
    vcl::TStringList lines;
    object->SaveFilter(lines);
    // Only the part of the state that is set gets written; the rest adds no lines.
    EXPECT_EQ(lines.Text(), "Volltext=eie\r\n");
    object->Volltext.clear();
    object->Slave->SetFilterMode(1);
    object->InvLfdnr = 5;
    object->MaxRows = 3;
    object->FilterText = "K.ORT='Bonn'";
    AddItem(*object->FilterItems, "NAME", 9, "e");
    SetString(object, "GEAENDERTVON", "m");
    lines.Clear();
    // Now the other parts are set and the full text is empty. Bonn leaves 1, 2 and 5, and 5 goes
    // because 'abc' contains no m, so both objects must select 1 and 2.
    object->SaveFilter(lines);
    other->LoadFilter(lines);
    object->BuildWhere();
    other->BuildWhere();
    // Equal text alone would not show that the parameter values were loaded, so the selected rows
    // are compared as well.
    EXPECT_EQ(other->Slave->WhereBuild(), object->Slave->WhereBuild());
    EXPECT_EQ(other->Slave->FirstRows, 3);
    EXPECT_EQ(Selected(other), Selected(object));
    EXPECT_EQ(Selected(other), (Keys{1, 2}));
}

TEST_P(LiveFilterObject, CopyFilterTakesTheWholeFilterState) {
    Bind("K");
    object->Slave->SetFilterMode(2);
    object->InvLfdnr = 1;
    AddItem(*object->FilterItems, "ORT", 0, "Bonn");
    SetString(object, "GEAENDERTVON", "m");
    other->CopyFilter(object);
    // Bonn gives 1, 2 and 5; the excluded key removes 1 and the filter on "m" removes 5.
    EXPECT_EQ(Selected(other), (Keys{2}));
    EXPECT_TRUE(boxes.empty());
}

TEST_P(LiveFilterObject, ClosingAnEditPostsIt) {
    Bind("P");
    ASSERT_TRUE(object->OpenLfdnr(1));
    object->Edit();
    object->ds->FieldByName("NAME")->SetAsString("Maier");
    object->Close();
    EXPECT_FALSE(object->ds->Active());
    // Read from the table itself, so the name must really have been written by Close.
    EXPECT_EQ(One("select NAME from " + table + " where LFDNR=1"), "Maier");
}

TEST_P(LiveFilterObject, APostThatFailsOnCloseIsRaisedAndTheEditStays) {
    Bind("F");
    ASSERT_TRUE(object->OpenLfdnr(1));
    object->Edit();
    // Deleted behind the object's back, so that the post started by Close no longer finds its row.
    raw->ExecuteDirect("delete from " + table + " where LFDNR=1");
    object->ds->FieldByName("NAME")->SetAsString("Maier");
    EXPECT_THROW(object->Close(), vcl::Exception);
    EXPECT_EQ(object->ds->State(), vcl::dsEdit);
    // Ends the edit that the failed post left open, so that it is not still pending when TearDown
    // drops the object.
    object->Cancel();
}

// In the order of the names: Becker 4, Meier 1, Meiering 5, Mueller 2, Schulz 3.
TEST_P(LiveFilterObject, TheNavigatorStepsByKeyAndDeletesToANeighbour) {
    Bind("N");
    object->UseSingleDS();
    // The navigator's order follows this field, so its steps go through the names and not through
    // the keys.
    object->SingleDS->SetKeyField("NAME");
    object->First();
    EXPECT_EQ(object->GetLfdnr(), 4);
    object->Next();
    EXPECT_EQ(object->GetLfdnr(), 1);
    object->Last();
    EXPECT_EQ(object->GetLfdnr(), 3);
    object->Next();
    EXPECT_EQ(object->GetLfdnr(), 3) << "next on the last stays";
    object->Prior();
    EXPECT_EQ(object->GetLfdnr(), 2);
    // Stepping from row to row has no end to ask for: in this mode both questions raise an
    // assertion.
    EXPECT_THROW(object->Eof(), vcl::EAssertionFailed);
    EXPECT_THROW(object->Bof(), vcl::EAssertionFailed);
    // Deletes Mueller (2), whose predecessor by name is Meiering (5).
    object->Delete();
    EXPECT_EQ(object->GetLfdnr(), 5) << "the one before";
    object->First();
    object->Delete();
    EXPECT_EQ(object->GetLfdnr(), 1) << "the first goes to the next";
    // The object still stands on row 1 and has not been told that 3 and 5 are gone; its delete
    // must discover that no neighbour is left.
    raw->ExecuteDirect("delete from " + table + " where LFDNR<>1");
    object->Delete();
    EXPECT_FALSE(object->HasRecord()) << "the only row gone: opened empty";
    EXPECT_EQ(One("select count(*) from " + table), "0");
}

TEST_P(LiveFilterObject, SetOrderByOpensAgainInTheNewOrder) {
    Bind("O");
    object->OpenAll();
    object->SetOrderBy({object->ds->FieldByName("NAME")}, true, "");
    // Descending by name: Schulz, Mueller, Meiering, Meier, Becker. KeysOf does not open the set,
    // so SetOrderBy must have done it.
    EXPECT_EQ(KeysOf(object), (Keys{3, 2, 5, 1, 4}));
    // An empty field list brings back the default order.
    object->SetOrderBy({}, false, "");
    EXPECT_EQ(object->Slave->OrderBy, object->DefaultOrderBy);
}

TEST_P(LiveFilterObject, ALinkObjectFilterSelectsTheLinkedRowAndIsNeverSaved) {
    Bind("B");
    auto* link = object->Filters->Add(std::make_unique<TDVQueryFilterLinkObjItem>("LINKNR", "K.LFDNR"));
    ASSERT_TRUE(other->OpenLfdnr(4));
    // The filter takes the key of the linked object's current record, here 4, so other must be
    // open on a row.
    link->SetLinkObject(other);
    EXPECT_EQ(Selected(object), Keys{4});
    vcl::TStringList lines;
    object->SaveFilter(lines);
    EXPECT_EQ(lines.Count(), 0);
    // Removes the link but keeps the filter item in the list; the pointer link is still used on
    // the next line.
    object->Filters->ClearLinkObjFilters();
    EXPECT_EQ(link->LinkObject(), nullptr);
    EXPECT_EQ(Selected(object).size(), 5u);
}

// Where the server finds the error (preparing the select or running it) decides the prefix;
// an error of the open itself carries the statement too.
TEST_P(LiveFilterObject, AnOpenErrorCarriesTheObjectAndTheStatement) {
    Bind("X");
    object->FilterText = "K.NOSUCHCOLUMN = 1";
    object->FilterChanged();
    try {
        object->Open();
        ADD_FAILURE() << "no error";
    } catch (const vcl::Exception& E) {
        const std::string& m = E.Message();
        // The prefix names the step that failed. Only the message of the open is checked for the
        // statement below.
        const bool inOpen = m.rfind("Fehler in Open aufgetreten: ", 0) == 0;
        EXPECT_TRUE(inOpen || m.rfind("Fehler in PrepareDataset aufgetreten: ", 0) == 0) << m;
        EXPECT_NE(m.find("\r\nObjekt: TTestObject"), std::string::npos);
        if (inOpen) {
            EXPECT_NE(m.find("(K.NOSUCHCOLUMN = 1)"), std::string::npos) << m;
        }
    }
    // A failed open must reset this flag, or the object would go on counting as being opened.
    EXPECT_FALSE(object->Opening);
}

// GoogleTest runs the parameterised tests above only for the parameters instantiated here.
KX_INSTANTIATE_LIVE(LiveFilterObject);

} // namespace
