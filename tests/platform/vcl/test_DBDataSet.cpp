// TDataSet: states, event order, navigation, errors, data events and the change log.
#include "test_DBSupport.h"

#include <gtest/gtest.h>

using namespace vcl;
using dbtest::TTableDataSet;
using Log = std::vector<std::string>;

namespace {

// Three records, opened before the event handlers are attached, so a test starts at record 1 with
// an empty log. Ids moves the cursor to the end and adds scroll events on the way, so position and
// log checks belong ahead of it.
class DataSet : public ::testing::Test {
protected:
    void SetUp() override {
        dbtest::FillNames(ds, {{1, "Anna"}, {2, "Bert"}, {3, "Carl"}});
        ds.Open();
        dbtest::RecordEvents(ds, log);
    }
    int Id() { return ds.FieldByName("ID")->AsInteger(); }
    std::vector<int> Ids() {
        std::vector<int> ids;
        for (ds.First(); !ds.Eof(); ds.Next())
            ids.push_back(Id());
        return ids;
    }

    TTableDataSet ds;
    Log log;
};

} // namespace

TEST_F(DataSet, OpenAndCloseRaiseTheirEvents) {
    ds.Close();
    EXPECT_EQ(log, (Log{"BeforeClose", "AfterClose"}));
    log.clear();
    ds.Open();
    EXPECT_EQ(log, (Log{"BeforeOpen", "AfterOpen", "AfterScroll"}));
    EXPECT_TRUE(ds.Bof());
    EXPECT_FALSE(ds.Eof());
    EXPECT_EQ(Id(), 1);
    ds.Close();
    ds.Rows.clear();
    log.clear();
    ds.Open();
    EXPECT_EQ(log, (Log{"BeforeOpen", "AfterOpen"})) << "no scroll on an empty result";
    EXPECT_TRUE(ds.IsEmpty());
    EXPECT_TRUE(ds.Bof() && ds.Eof());
}

TEST_F(DataSet, AFailingBeforeOpenOrOpenLeavesItClosed) {
    ds.Close();
    ds.BeforeOpen = [](TDataSet*) { throw EDatabaseError("nein"); };
    EXPECT_THROW(ds.Open(), EDatabaseError);
    EXPECT_FALSE(ds.Active());
    ds.BeforeOpen = nullptr;
    ds.OnCalcFields = [](TDataSet*) { throw EDatabaseError("kaputt"); };
    // OnCalcFields runs for calculated fields, so this one makes Open fail while it is loading
    // records, later than the BeforeOpen failure above.
    auto* calc = new TStringField(nullptr);
    calc->SetFieldName("C");
    calc->SetFieldKind(fkCalculated);
    auto* id = new TIntegerField(nullptr);
    id->SetFieldName("ID");
    id->SetDataSet(&ds);
    calc->SetDataSet(&ds);
    EXPECT_THROW(ds.Open(), EDatabaseError);
    EXPECT_FALSE(ds.Active());
    EXPECT_EQ(ds.FieldCount(), 2);
}

TEST_F(DataSet, NavigationMovesAndScrollsAsTheClassLibraryDoes) {
    // Reaching the last record doesn't set Eof; the following Next, which can't move, does. Prior
    // from 3 then lands on 2 with both flags clear, while First sets Bof and Last sets Eof at
    // once.
    struct Step {
        const char* Op;
        int Id;
        bool Bof, Eof;
    } steps[] = {
        {"Next", 2, false, false},  {"Next", 3, false, false}, {"Next", 3, false, true},  {"Next", 3, false, true},
        {"Prior", 2, false, false}, {"First", 1, true, false}, {"Prior", 1, true, false}, {"Last", 3, false, true},
    };
    for (const Step& s : steps) {
        log.clear();
        std::string op = s.Op;
        if (op == "Next")
            ds.Next();
        else if (op == "Prior")
            ds.Prior();
        else if (op == "First")
            ds.First();
        else
            ds.Last();
        EXPECT_EQ(Id(), s.Id) << op;
        EXPECT_EQ(ds.Bof(), s.Bof) << op;
        EXPECT_EQ(ds.Eof(), s.Eof) << op;
        EXPECT_EQ(log, (Log{"BeforeScroll", "AfterScroll"})) << op << ": scroll events even without a move";
    }
    EXPECT_EQ(ds.RecordCount(), 3);
    EXPECT_EQ(ds.RecNo(), 3);
    // From record 3 two steps back are possible out of five; the result is the distance really
    // moved, with its sign.
    EXPECT_EQ(ds.MoveBy(-5), -2);
    EXPECT_EQ(Id(), 1);
}

TEST_F(DataSet, InsertRunsNewRecordInsideAndPostStoresBeforeTheCurrentRecord) {
    // Insert puts the new record ahead of the current one, record 2 here. The scroll pair of this
    // Next opens the log compared below.
    ds.Next();
    ds.OnNewRecord = [&](TDataSet* d) {
        log.push_back("OnNewRecord");
        EXPECT_EQ(d->State(), dsInsert);
        d->FieldByName("ID")->SetAsInteger(9);
    };
    ds.Insert();
    EXPECT_EQ(log, (Log{"BeforeScroll", "AfterScroll", "BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert",
                        "AfterScroll"}));
    EXPECT_FALSE(ds.Modified()) << "values of OnNewRecord do not count as a change";
    EXPECT_FALSE(ds.IsEmpty());
    EXPECT_EQ(ds.RecNo(), -1);
    ds.FieldByName("NAME")->SetAsString("Neu");
    EXPECT_TRUE(ds.Modified());
    log.clear();
    ds.Post();
    EXPECT_EQ(log, (Log{"BeforePost", "AfterPost"}));
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(Id(), 9);
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_EQ(Ids(), (std::vector<int>{1, 9, 2, 3}));
    // The handler still runs and puts 9 into ID; the 10 set afterwards overwrites it in the buffer
    // before Post.
    ds.Append();
    ds.FieldByName("ID")->SetAsInteger(10);
    ds.Post();
    EXPECT_EQ(Ids(), (std::vector<int>{1, 9, 2, 3, 10}));
}

TEST_F(DataSet, AFailingNewRecordCancelsTheInsert) {
    ds.OnNewRecord = [](TDataSet*) { throw EDatabaseError("kein Schl\xFCssel"); };
    EXPECT_THROW(ds.Insert(), EDatabaseError);
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(Id(), 1);
    EXPECT_EQ(ds.RecordCount(), 3);
}

TEST_F(DataSet, EditAndItsErrors) {
    ds.BeforeEdit = [&](TDataSet*) {
        log.push_back("BeforeEdit");
        throw EDatabaseError("gesperrt");
    };
    EXPECT_THROW(ds.Edit(), EDatabaseError);
    EXPECT_EQ(ds.State(), dsBrowse) << "an error in BeforeEdit keeps browse state";
    // Puts logging handlers back in place of the one that throws; the log is cleared because that
    // one had already written to it.
    dbtest::RecordEvents(ds, log);
    log.clear();
    ds.Edit();
    EXPECT_EQ(log, (Log{"BeforeEdit", "AfterEdit"}));
    EXPECT_EQ(ds.State(), dsEdit);
    log.clear();
    ds.Edit();
    EXPECT_TRUE(log.empty()) << "Edit in edit state does nothing";
    ds.FieldByName("NAME")->SetAsString("Anne");
    ds.BeforePost = [&](TDataSet*) { throw EDatabaseError("ung\xFCltig"); };
    EXPECT_THROW(ds.Post(), EDatabaseError);
    EXPECT_EQ(ds.State(), dsEdit) << "an error in BeforePost keeps edit state";
    // The buffer keeps the new value after the failed Post, so the input can be corrected and
    // posted again.
    EXPECT_EQ(ds.FieldByName("NAME")->AsString(), "Anne");
    dbtest::RecordEvents(ds, log);
    log.clear();
    ds.Cancel();
    EXPECT_EQ(log, (Log{"BeforeCancel", "AfterCancel"}));
    EXPECT_EQ(ds.FieldByName("NAME")->AsString(), "Anna") << "Cancel discards the buffer";
    EXPECT_THROW(ds.Post(), EDatabaseError) << "Post outside edit state";
}

// Without a record there is nothing to edit, so Edit takes the path of Insert: the events are
// those of an insert, and BeforeEdit isn't raised.
TEST_F(DataSet, EditOfAnEmptyDataSetInserts) {
    ds.Close();
    ds.Rows.clear();
    ds.Open();
    log.clear();
    ds.Edit();
    EXPECT_EQ(ds.State(), dsInsert);
    EXPECT_EQ(log, (Log{"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll"}));
    ds.Cancel();
    EXPECT_TRUE(ds.IsEmpty());
    EXPECT_TRUE(ds.Bof() && ds.Eof());
}

TEST_F(DataSet, ScrollingWhileEditingPostsOrCancels) {
    // An edit without changes simply ends in browse state when the cursor moves. One with a
    // changed field is posted first, and its events come ahead of the scroll.
    ds.Edit();
    ds.Next();
    EXPECT_EQ(ds.State(), dsBrowse);
    ds.Edit();
    ds.FieldByName("NAME")->SetAsString("Berti");
    log.clear();
    ds.Next();
    EXPECT_EQ(log, (Log{"BeforePost", "AfterPost", "BeforeScroll", "AfterScroll"}));
    ds.Prior();
    EXPECT_EQ(ds.FieldByName("NAME")->AsString(), "Berti");
}

TEST_F(DataSet, DeleteRemovesTheRecordAndMovesOn) {
    ds.Next();
    log.clear();
    ds.Delete();
    EXPECT_EQ(log, (Log{"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"}));
    EXPECT_EQ(Id(), 3);
    EXPECT_FALSE(ds.Eof());
    ds.Insert();
    log.clear();
    ds.Delete();
    EXPECT_EQ(log, (Log{"BeforeCancel", "AfterCancel"})) << "deleting an unposted insert cancels it";
    int n = 0;
    // The loop has no Next, because Delete already brings up the following record and a Next would
    // skip one. Records 1 and 3 are left at this point, so n ends at two.
    for (ds.First(); !ds.Eof(); ++n)
        ds.Delete();
    EXPECT_EQ(n, 2) << "deleting the last record sets Eof";
    EXPECT_TRUE(ds.IsEmpty());
    EXPECT_THROW(ds.Delete(), EDatabaseError);
}

TEST_F(DataSet, DeleteInEditStateRunsInEditState) {
    ds.Edit();
    TDataSetState seen = dsInactive;
    // The state is captured inside the handler, since Delete has returned to browse state by the
    // time it ends.
    ds.BeforeDelete = [&](TDataSet* d) { seen = d->State(); };
    ds.Delete();
    EXPECT_EQ(seen, dsEdit);
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(Id(), 2);
}

TEST_F(DataSet, CloseInEditStateDiscardsTheChange) {
    ds.Edit();
    ds.FieldByName("NAME")->SetAsString("weg");
    ds.Close();
    ds.Open();
    EXPECT_EQ(ds.FieldByName("NAME")->AsString(), "Anna");
}

TEST_F(DataSet, PostErrorHandlerDecidesFailAbortOrRetry) {
    ds.Close();
    auto* id = new TIntegerField(nullptr);
    id->SetFieldName("ID");
    // The required ID is left empty below, which makes Post fail with an error the handler can
    // decide on.
    id->SetRequired(true);
    id->SetDataSet(&ds);
    ds.Open();
    struct Case {
        TDataAction Action;
        const char* Outcome;
    } cases[] = {{daFail, "raised"}, {daAbort, "aborted"}, {daRetry, "posted"}};
    for (const Case& c : cases) {
        ds.Append();
        int calls = 0;
        // daFail lets the error out of Post, daAbort ends it with EAbort instead, and daRetry runs
        // the post again. The handler fills ID before a retry, so the second attempt succeeds and
        // calls stays at one.
        ds.OnPostError = [&](TDataSet* d, EDatabaseError& e, TDataAction& action) {
            ++calls;
            EXPECT_EQ(e.Message(), "Feld 'ID' muss einen Wert haben");
            action = c.Action;
            if (c.Action == daRetry)
                d->FieldByName("ID")->SetAsInteger(77);
        };
        std::string outcome = "posted";
        try {
            ds.Post();
        } catch (const EAbort&) {
            outcome = "aborted";
        } catch (const EDatabaseError&) {
            outcome = "raised";
        }
        EXPECT_EQ(outcome, c.Outcome);
        EXPECT_EQ(calls, 1);
        // Clears away the record that fail and abort left unposted. After the retry it was already
        // stored, so Cancel leaves 77 in place for the search below.
        ds.Cancel();
    }
    EXPECT_TRUE(ds.Locate("ID", 77, 0));
}

TEST_F(DataSet, ReadOnlyDataSetsRefuseChanges) {
    ds.SetReadOnly(true);
    EXPECT_THROW(ds.Edit(), EDatabaseError);
    EXPECT_THROW(ds.Insert(), EDatabaseError);
    EXPECT_THROW(ds.Delete(), EDatabaseError);
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_FALSE(ds.FieldByName("ID")->CanModify());
}

TEST(DataSetUnidirectional, GoesForwardOnly) {
    TTableDataSet ds;
    dbtest::FillNames(ds, {{1, "A"}, {2, "B"}, {3, "C"}});
    ds.Batch = 1;
    ds.SetUnidirectional(true);
    ds.Open();
    EXPECT_TRUE(ds.IsUniDirectional());
    // First is allowed as long as the cursor hasn't left the first record; after the walk the same
    // call throws.
    ds.First();
    std::vector<int> seen;
    for (; !ds.Eof(); ds.Next())
        seen.push_back(ds.FieldByName("ID")->AsInteger());
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(ds.RecNo(), 3);
    // The total is not known on a forward-only cursor, so -1 stands for it, while RecNo still
    // counts the records passed.
    EXPECT_EQ(ds.RecordCount(), -1);
    try {
        ds.First();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Operation bei unidirektionaler Datenmenge nicht erlaubt");
    }
    EXPECT_THROW(ds.Prior(), EDatabaseError);
    EXPECT_THROW(ds.Last(), EDatabaseError);
    EXPECT_THROW(ds.Edit(), EDatabaseError);
    EXPECT_THROW(ds.SetUnidirectional(false), EDatabaseError) << "switchable only while closed";
    ds.Close();
    ds.SetUnidirectional(false);
    ds.Open();
    ds.Last();
    EXPECT_EQ(ds.RecordCount(), 3);
}

TEST(DataSetFetching, RecordsComeFromTheSourceOnDemand) {
    TTableDataSet ds;
    std::vector<std::pair<int, std::string>> rows;
    for (int i = 1; i <= 10; ++i)
        rows.push_back({i, "n"});
    dbtest::FillNames(ds, rows);
    // Ten rows in batches of four: Open gets 4, moving to record 5 brings it to 8, and Last takes
    // the remaining 2 with the third fetch.
    ds.Batch = 4;
    ds.Open();
    EXPECT_EQ(ds.Fetches, 1);
    EXPECT_EQ(ds.RecordCount(), 4) << "the records fetched so far";
    ds.MoveBy(4);
    EXPECT_EQ(ds.Fetches, 2);
    ds.Last();
    EXPECT_EQ(ds.Fetches, 3);
    EXPECT_EQ(ds.RecordCount(), 10);
}

TEST_F(DataSet, LocateFindsByOneOrSeveralFields) {
    EXPECT_TRUE(ds.Locate("NAME", "bert", loCaseInsensitive));
    EXPECT_EQ(Id(), 2);
    EXPECT_FALSE(ds.Locate("NAME", "bert", 0));
    EXPECT_EQ(Id(), 2) << "a failed search keeps the record";
    // Field names match without regard to case, and loPartialKey lets C find Carl.
    EXPECT_TRUE(ds.Locate("name", "C", loPartialKey));
    EXPECT_EQ(Id(), 3);
    // Several fields need an array with one value for each, in the order of the names; a single
    // value for two fields throws, as checked below.
    EXPECT_TRUE(ds.Locate("ID;NAME", VarArrayOf({1, "Anna"}), 0));
    EXPECT_EQ(Id(), 1);
    EXPECT_FALSE(ds.Locate("ID;NAME", VarArrayOf({1, "Bert"}), 0));
    EXPECT_TRUE(ds.Locate("ID", Variant("3"), 0)) << "a text key for an integer field";
    EXPECT_THROW(ds.Locate("ID;NAME", 1, 0), EDatabaseError);
    EXPECT_THROW(ds.Locate("NOPE", 1, 0), EDatabaseError);
    // The cursor is still on record 3, since the two searches that throw did not move it, so
    // Carl's name is the one that becomes null and is found again.
    ds.Edit();
    ds.FieldByName("NAME")->Clear();
    ds.Post();
    ds.First();
    EXPECT_TRUE(ds.Locate("NAME", Null(), 0));
    EXPECT_EQ(Id(), 3);
}

TEST_F(DataSet, ChangeLogKeepsTheOrderAndCanBeMergedOrCancelled) {
    ds.Edit();
    ds.FieldByName("NAME")->SetAsString("Anne");
    ds.Post();
    ds.Append();
    ds.FieldByName("ID")->SetAsInteger(4);
    ds.Post();
    ds.First();
    ds.Next();
    ds.Delete();
    ds.First();
    ds.Edit();
    ds.FieldByName("NAME")->SetAsString("Annika");
    ds.Post();
    // Record 1 was changed twice but has one entry. The second change moves it behind the insert
    // and the delete, so the log is ordered by the last change to a record, while Original keeps
    // the value from before the first one: Anna, not Anne.
    EXPECT_EQ(ds.ChangeCount(), 3);
    EXPECT_EQ(ds.UpdateStatus(), usModified);
    auto changes = ds.Changes();
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].Kind, ukInsert);
    EXPECT_EQ(changes[0].Values[0], db::Value(4));
    EXPECT_EQ(changes[1].Kind, ukDelete);
    EXPECT_EQ(changes[1].Values[0], db::Value(2));
    EXPECT_EQ(changes[2].Kind, ukModify);
    EXPECT_EQ(changes[2].Values[1], db::Value("Annika"));
    EXPECT_EQ(changes[2].Original[1], db::Value("Anna"));
    ds.CancelUpdates();
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3}));
    ds.First();
    EXPECT_EQ(ds.FieldByName("NAME")->AsString(), "Anna");
    ds.Edit();
    ds.FieldByName("NAME")->SetAsString("Anne");
    ds.Post();
    // Takes the Ids of the entries to merge. The current value becomes the old value, so nothing
    // is left that could bring Anna back.
    ds.ChangesApplied({ds.Changes()[0].Id});
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_EQ(ds.FieldByName("NAME")->OldValue(), Variant("Anne"));
    // With logging off the delete takes effect without leaving an entry to apply or cancel.
    ds.SetLogChanges(false);
    ds.Delete();
    EXPECT_EQ(ds.ChangeCount(), 0);
}

namespace {

// Records what a data link learns.
class TRecordingLink : public TDataLink {
public:
    Log Events;

protected:
    void ActiveChanged() override { Events.push_back(Active() ? "active" : "inactive"); }
    void DataSetChanged() override { Events.push_back("changed"); }
    void DataSetScrolled(int32_t Distance) override { Events.push_back("scrolled " + IntToStr(Distance)); }
    void RecordChanged(TField* Field) override { Events.push_back("record " + (Field ? Field->FieldName() : "-")); }
    void EditingChanged() override { Events.push_back(Editing() ? "editing" : "browsing"); }
    void UpdateData() override { Events.push_back("update"); }
};

} // namespace

TEST_F(DataSet, DataLinksFollowTheDataSetUnlessControlsAreDisabled) {
    // Events pass from the data set through the source to the link. Declared in this order, the
    // link is destroyed before the source.
    TDataSource source(nullptr);
    TRecordingLink link;
    link.SetDataSource(&source);
    source.SetDataSet(&ds);
    EXPECT_EQ(link.Events, (Log{"active"}));
    Log states;
    source.OnStateChange = [&](TObject*) { states.push_back(IntToStr(source.State())); };
    link.Events.clear();
    ds.Next();
    ds.Edit();
    ds.FieldByName("NAME")->SetAsString("x");
    ds.Post();
    // Edit reports the new mode, then a record change without a field. Post asks for outstanding
    // control input with "update" before it leaves edit state, so late input still gets into the
    // stored record.
    EXPECT_EQ(link.Events, (Log{"scrolled 1", "editing", "record -", "record NAME", "update", "browsing", "changed"}));
    EXPECT_EQ(states, (Log{"2", "1"}));
    link.Events.clear();
    ds.DisableControls();
    // The calls nest, so two disables need two enables; the first EnableControls below still lets
    // nothing through.
    ds.DisableControls();
    EXPECT_TRUE(ds.ControlsDisabled());
    ds.First();
    ds.Next();
    ds.EnableControls();
    EXPECT_TRUE(link.Events.empty());
    ds.EnableControls();
    EXPECT_FALSE(ds.ControlsDisabled());
    EXPECT_EQ(link.Events, (Log{"changed"})) << "one change when the controls come back";
    link.Events.clear();
    ds.DisableControls();
    ds.Close();
    ds.EnableControls();
    EXPECT_EQ(link.Events, (Log{"inactive"}));
    source.SetDataSet(nullptr);
}

TEST(DataSetLifetime, DataSourceAndDataSetMayGoInEitherOrder) {
    auto* ds = new TTableDataSet();
    dbtest::FillNames(*ds, {{1, "A"}});
    ds->Open();
    TDataSource source(nullptr);
    TRecordingLink link;
    link.SetDataSource(&source);
    source.SetDataSet(ds);
    delete ds;
    EXPECT_EQ(source.DataSet(), nullptr);
    EXPECT_FALSE(link.Active());
    auto* source2 = new TDataSource(nullptr);
    TTableDataSet ds2;
    source2->SetDataSet(&ds2);
    link.SetDataSource(source2);
    // Now the source goes first, while the link and ds2 are still attached to it. The Open at the
    // end would send its events to a freed object if ds2 kept the pointer.
    delete source2;
    EXPECT_EQ(link.DataSource(), nullptr);
    ds2.Columns = {{"A", ftInteger}};
    ds2.Open();
}
