// Business objects on the real databases through both providers: writes with their audit
// stamps, keys from the generator and the repair of a lagging one, "Dataset changed" and row
// locks against a second connection, the object's transactions, the refresh of a row deleted
// elsewhere and the pool.
#include "database/DVDBObject.h"

#include "Runtime/kxMsgHook.h"
#include "database/DVDBGenerator.h"
#include "database/kxVZBLConnection.h"
#include "database/prgdataobj.h"
#include "platform/win/User.h"
#include "tests/database/LiveDatabase.h"
#include "tests/database/TestObject.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>

using dbtest::Family;
using dbtest::Server;
using objecttest::TTestObject;

namespace {

class LiveObject : public dbtest::LiveDatabase {
protected:
    void SetUp() override {
        dbtest::LiveDatabase::SetUp();
        // A skip or fatal failure in the base SetUp only leaves that function, so it has to be
        // asked for here before the hooks are installed.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Waits between lock retries cost no time, so a test that runs into a lock reaches the
        // question at once.
        SetDVRetrySleep([](uint32_t) {});
        // Each box is answered with 2, the IDCANCEL of Windows, so a lock question ends the
        // retries the first time it is asked. The hook captures the fixture and therefore has to
        // be taken out in TearDown.
        SetMessageBoxHook([this](const std::string& text, const std::string&, uint32_t) {
            boxes.push_back(text);
            return int32_t(2);
        });
    }

    void TearDown() override {
        // The object goes back before the pools are emptied. It can be null here, after a skip or
        // when the test itself gave it back, because DropPool clears the pointer it is handed.
        DropPool(object);
        connection.ClearPools();
        SetDefaultLfdnrGenerator(nullptr);
        // The hooks go last, since giving back an object with an open transaction still shows a
        // box.
        SetMessageBoxHook({});
        SetDVRetrySleep({});
    }

    // The table BO_<tag><family>, its generator and the definition on the program's provider.
    void Bind(const char* tag) {
        // The tag differs from test to test and the mark keeps the provider families apart, so no
        // two tests share a table or a generator. A new test needs a tag of its own.
        table = std::string("BO_") + tag + FamilyMark();
        dbtest::CreateTable(*raw, Dialect(), table, objecttest::TableFields());
        generator = "GEN_" + table;
        // Dropping and creating again restarts the numbering, which the tests with fixed keys rely
        // on. On a first run there is nothing to drop, and that error is swallowed.
        try {
            raw->ExecuteDirect("drop sequence " + generator);
        } catch (const db::EDbError&) {
        }
        // MariaDB reserves a block of sequence values by default; without the cache the numbers
        // advance one by one, as the tests that expect 4 and then 5 need.
        raw->ExecuteDirect("create sequence " + generator + (Dialect() == db::Dialect::MariaDB ? " nocache" : ""));
        OpenProvider();
        connection.SetDVDBProvider(provider.get());
        query = objecttest::AddDefinition(connection, table);
        SetDefaultLfdnrGenerator(GetDVDBGenerator(provider.get(), generator));
        object = Take();
    }

    // Neither a provider nor a generator is passed, so the object works with the connection's
    // provider and the default generator. Both have to be set before this is called.
    TTestObject* Take(bool readOnly = false) {
        return GetPoolObject<TTestObject>(query, nullptr, nullptr, 0, readOnly);
    }

    // Opens without loading rows, appends and posts with only NAME filled in; the key read back
    // afterwards is the one the post ended up with. The object is left open on that empty set, so
    // a test that wants to edit the stored row usually opens it again by its key.
    int32_t AddRow(const std::string& name) {
        object->OpenEmpty();
        object->Append();
        object->ds->FieldByName("NAME")->SetAsString(name);
        object->Post();
        return object->GetLfdnr();
    }

    std::string table, generator;
    std::vector<std::string> boxes;
    TDVMetaConnection connection{nullptr};
    TDVQuery* query = nullptr;
    TTestObject* object = nullptr;
};

TEST_P(LiveObject, InsertUpdateAndDeleteWriteTheirRowsWithStamps) {
    TBLProgramSettings settings(nullptr, TkxVersion("0.0"));
    // The user is looked up at the time of each write. The insert puts ABC into both stamps; after
    // the change to XYZ the update touches only GEAENDERTVON, which gives "ABC XYZ" below.
    settings.LastUser = "ABC";
    ProgramSettings = &settings;
    Bind("W");
    const int32_t key = AddRow("Meier");
    EXPECT_GT(key, 0);
    EXPECT_EQ(One("select NAME from " + table + " where LFDNR=" + std::to_string(key)), "Meier");
    // The table holds a single row, so these selects need no condition.
    EXPECT_FALSE(One("select ANGELEGTAM from " + table).empty());
    EXPECT_EQ(One("select ANGELEGTVON from " + table), "ABC");
    EXPECT_EQ(One("select GEAENDERTVON from " + table), "ABC");
    ASSERT_TRUE(object->OpenLfdnr(key));
    settings.LastUser = "XYZ";
    object->Edit();
    object->ds->FieldByName("NAME")->SetAsString("Schulz");
    object->Post();
    ProgramSettings = nullptr;
    EXPECT_EQ(One("select NAME from " + table), "Schulz");
    EXPECT_EQ(One("select ANGELEGTVON from " + table) + " " + One("select GEAENDERTVON from " + table), "ABC XYZ");
    // The object's select sees its own write; a second update after the first works too.
    object->Edit();
    object->ds->FieldByName("ORT")->SetAsString("Bonn");
    object->Post();
    EXPECT_EQ(One("select ORT from " + table), "Bonn");
    object->Delete();
    EXPECT_EQ(One("select count(*) from " + table), "0");
}

TEST_P(LiveObject, ALaggingGeneratorIsRepairedFromTheHighestKey) {
    Bind("K");
    // Rows 1 to 3 are written past the generator, which still starts at 1. The first key it hands
    // out is therefore taken, and the post has to get past all three to reach 4.
    for (int i = 1; i <= 3; ++i)
        raw->ExecuteDirect("insert into " + table + " (LFDNR, NAME) values (" + std::to_string(i) + ", 'alt')");
    const int32_t key = AddRow("neu");
    EXPECT_EQ(key, 4);
    EXPECT_EQ(One("select NAME from " + table + " where LFDNR=4"), "neu");
    // The 5 shows that the sequence itself moved on. Had only the record's key been corrected, the
    // next object would run into the same collision.
    EXPECT_EQ(GetDVDBGenerator(provider.get(), generator)->NextID(), 5);
}

enum class Action { Insert, Edit, Delete, Cancel, FailingPost };

// One row of the table below: the two switches that decide who owns the transaction, the action,
// and whether its change is expected to last.
struct TransactionCase {
    const char* Name;
    bool Auto;    // AutoTransaction
    bool Program; // the program holds a transaction on the provider
    Action Do;
    bool Written; // the change is in the database afterwards (before the program's rollback)
};

// The transaction rule: an object ends only the transaction it began; inside the program's
// transaction its writes stay the program's, to commit or roll back.
TEST_P(LiveObject, TheTransactionRule) {
    Bind("TR");
    static const TransactionCase cases[] = {
        {"insert", false, false, Action::Insert, true},       {"insert auto", true, false, Action::Insert, true},
        {"insert in program", true, true, Action::Insert, true}, {"edit", false, false, Action::Edit, true},
        {"edit auto", true, false, Action::Edit, true},       {"edit in program", true, true, Action::Edit, true},
        {"delete", false, false, Action::Delete, true},       {"delete auto", true, false, Action::Delete, true},
        {"delete in program", true, true, Action::Delete, true},
        {"cancel auto", true, false, Action::Cancel, false},  {"cancel in program", true, true, Action::Cancel, false},
        {"failing post auto", true, false, Action::FailingPost, false},
        {"failing post in program", true, true, Action::FailingPost, false},
    };
    // A lock conflict would raise at once instead of going through retries and a question.
    object->LockMode = lhRaise;
    for (const TransactionCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts from the one row 1 'alt', written by the other connection before the
        // program's transaction begins.
        raw->ExecuteDirect("delete from " + table);
        raw->ExecuteDirect("insert into " + table + " (LFDNR, NAME) values (1, 'alt')");
        object->AutoTransaction = c.Auto;
        if (c.Program)
            provider->StartTransaction();
        ASSERT_TRUE(object->OpenLfdnr(1));
        // Checked between the start of the change and its end. "edit auto" expects a transaction
        // that the object owns, "edit in program" one that it does not own, and plain "edit" none
        // at all. A delete has no such middle state and is checked only afterwards.
        const auto during = [&] {
            EXPECT_EQ(provider->InTransaction(), c.Auto || c.Program);
            EXPECT_EQ(object->OwnTransaction, c.Auto && !c.Program);
        };
        switch (c.Do) {
        case Action::Insert:
            object->Append();
            during();
            object->ds->FieldByName("NAME")->SetAsString("neu");
            object->Post();
            break;
        case Action::Edit:
        case Action::Cancel:
        case Action::FailingPost:
            object->Edit();
            during();
            // Sixty characters are what makes the post of the failing cases throw.
            object->ds->FieldByName("NAME")->SetAsString(c.Do == Action::FailingPost ? std::string(60, 'x') : "neu");
            if (c.Do == Action::Cancel) {
                object->Cancel();
            } else if (c.Do == Action::FailingPost) {
                EXPECT_ANY_THROW(object->Post());
                // The failed post does not give up the record; the cancel does, and only then are
                // the transactions compared.
                object->Cancel();
            } else {
                object->Post();
            }
            break;
        case Action::Delete:
            object->Delete();
            break;
        }
        // Whatever is still open now must be the program's transaction. The holder names objects
        // only, so it is empty even while that one runs.
        EXPECT_EQ(provider->InTransaction(), c.Program);
        EXPECT_FALSE(object->OwnTransaction);
        EXPECT_EQ(TransactionHolder(), "");
        // Count and smallest name together tell the outcomes apart. After an insert it is "2 alt",
        // because 'alt' sorts before 'neu'; after an edit "1 neu"; after a delete "0 " with
        // nothing behind the blank, because the minimum of no rows is null.
        const std::string state = One("select count(*) from " + table) + " " + One("select min(NAME) from " + table);
        const char* changed = c.Do == Action::Insert ? "2 alt" : c.Do == Action::Delete ? "0 " : "1 neu";
        EXPECT_EQ(state, c.Written ? changed : "1 alt");
        if (c.Program) {
            // Rolling back must bring back the starting row, which proves that the object did not
            // commit inside the program's transaction.
            provider->Rollback();
            EXPECT_EQ(One("select count(*) from " + table) + " " + One("select min(NAME) from " + table), "1 alt");
        }
        object->Close();
    }
}

TEST_P(LiveObject, TestLeakReportsWhatWasNotGivenBackUnderADebugger) {
    Bind("LK");
    TTestObject* forgotten = Take(true);
    forgotten->CreatedBy = "TfrmAdressen";
    std::vector<std::string> shown;
    // The leak report uses the Windows message box directly and not the hook of the fixture, so it
    // needs a hook of its own.
    win::SetMessageBoxAHook([&](win::HWND, const std::string& text, const std::string& caption, win::UINT) {
        shown.push_back(caption + "|" + text);
        return 1;
    });
    PrgData()->DebuggerAttached = false;
    TestLeak();
    EXPECT_TRUE(shown.empty()) << "only under a debugger";
    PrgData()->DebuggerAttached = true;
    TestLeak();
    PrgData()->DebuggerAttached = false;
    win::SetMessageBoxAHook({});
    ASSERT_EQ(shown.size(), 1u);
    // The fixture's object has no CreatedBy, which leaves three blanks between "von:" and "ID";
    // the forgotten one shows its creator there.
    EXPECT_EQ(shown[0], "Memoryleak|Memoryleak im Objektpool:\r\nTTestObject (von:   ID: " +
                            std::to_string(object->ObjectID) + ")\r\nTTestObject (von: TfrmAdressen  ID: " +
                            std::to_string(forgotten->ObjectID) + ")");
    EXPECT_EQ(LeakPoolCount(), 0) << "the count is reset";
    DropPool(forgotten);
}

TEST_P(LiveObject, APostErrorHandlerCanRetryTheWrite) {
    Bind("E");
    const int32_t key = AddRow("Meier");
    ASSERT_TRUE(object->OpenLfdnr(key));
    // With this mode the conflict reaches OnPostError at once, without retries or a question in
    // between.
    object->LockMode = lhRaise;
    object->AutoTransaction = true;
    int errors = 0;
    object->ds->OnPostError = [&](vcl::TDataSet*, vcl::EDatabaseError&, vcl::TDataAction& action) {
        ++errors;
        // The row has to be free before the retry is asked for, otherwise the second try meets the
        // same lock. One error in the count means that the second try went through.
        raw->Rollback(); // the other writer lets go
        action = vcl::daRetry;
    };
    // The edit comes before the other connection's update, so the conflict arises in the post and
    // not earlier.
    object->Edit();
    raw->Begin();
    raw->ExecuteDirect("update " + table + " set ORT='x'");
    object->ds->FieldByName("NAME")->SetAsString("nochmal");
    object->Post();
    EXPECT_EQ(errors, 1);
    EXPECT_FALSE(provider->InTransaction());
    EXPECT_EQ(One("select NAME from " + table), "nochmal");
    // The handler captures locals of this test, while the object lives on in the pool.
    object->ds->OnPostError = nullptr;
}

TEST_P(LiveObject, AFreshRecordDeletedBeforeItsPostWritesNothing) {
    Bind("F");
    AddRow("Meier");
    object->Append();
    object->ds->FieldByName("NAME")->SetAsString("nie");
    // This is the dataset's own Delete. On a record still being inserted it only drops the insert,
    // so the one row left is that of AddRow.
    object->ds->Delete();
    EXPECT_EQ(One("select count(*) from " + table), "1");
}

TEST_P(LiveObject, FormatsAndPacketsFollowTheSettings) {
    // Formats and settings are in place before Bind, because the object takes them over when it is
    // set up.
    PrgData()->MengeFormat = "#,##0.00";
    PrgData()->DateFormat = "dd.mm.yyyy";
    PrgData()->DateTimeFormat = "dd.mm.yyyy hh:nn";
    TBLProgramSettings settings(nullptr, TkxVersion("0.0"));
    settings.PacketRecords = 5;
    ProgramSettings = &settings;
    Bind("S");
    auto* menge = dynamic_cast<vcl::TNumericField*>(object->ds->FieldByName("MENGE"));
    ASSERT_NE(menge, nullptr);
    EXPECT_EQ(menge->DisplayFormat(), "#,##0.00");
    EXPECT_EQ(dynamic_cast<vcl::TSQLTimeStampField*>(object->ds->FieldByName("ANGELEGTAM"))->DisplayFormat(),
              "dd.mm.yyyy");
    EXPECT_EQ(dynamic_cast<vcl::TSQLTimeStampField*>(object->ds->FieldByName("GEAENDERTAM"))->DisplayFormat(),
              "dd.mm.yyyy hh:nn");
    // Not every provider gives the object a client dataset; without one there are no packets to
    // check.
    if (object->ClientDataSet) {
        EXPECT_TRUE(object->PacketLimited);
        // The setting of 5 is raised to 20. A setting of 0 becomes -1, which for a client dataset
        // means all records in one packet, and ResetState is enough to take it over.
        EXPECT_EQ(object->ClientDataSet->PacketRecords(), 20);
        settings.PacketRecords = 0;
        object->ResetState();
        EXPECT_EQ(object->ClientDataSet->PacketRecords(), -1);
    }
    // Typed numbers lose the thousands separators of the settings.
    object->OpenEmpty();
    object->Append();
    menge->SetEditText(" 1.234,5 ");
    EXPECT_EQ(menge->AsString(), "1234,5");
    // decimal(15,2): thirteen digits before the point fit, fourteen do not.
    menge->SetEditText("1.234.567.890.123,45");
    try {
        menge->SetEditText("12.345.678.901.234");
        FAIL() << "beyond the precision";
    } catch (const vcl::EDBClient& e) {
        EXPECT_EQ(e.ErrorCode(), 9985);
    }
    // The refused text leaves the field with the last value that fitted.
    EXPECT_EQ(menge->AsBCD(), vcl::TBcd::Parse("1234567890123.45"));
    object->Cancel();
    ProgramSettings = nullptr;
}

TEST_P(LiveObject, AFullPoolFreesTheObjectGivenBack) {
    Bind("Q");
    std::vector<TTestObject*> taken;
    for (int i = 0; i < 51; ++i)
        taken.push_back(Take(true));
    // The fifty-one taken here and the fixture's own object.
    EXPECT_EQ(LeakPoolCount(), 52);
    // The loop goes by reference so that DropPool can clear each pointer in the list.
    for (TTestObject*& t : taken)
        DropPool(t);
    // Fifty wait in the pool; the last one went.
    EXPECT_EQ(LeakPoolCount(), 1);
    int pooled = 0;
    // Asked for with the same read-only flag the objects were taken with. What comes out belongs
    // to the caller, hence the delete; null ends the loop.
    while (vcl::TObject* o = query->TakeFromPool(0, true)) {
        ++pooled;
        delete o;
    }
    EXPECT_EQ(pooled, 50);
}

TEST_P(LiveObject, AKeyErrorTheRepairCannotCureIsRaisedAfterAFewRounds) {
    if (dbtest::DialectOf(std::get<0>(GetParam())) != db::Dialect::Firebird)
        GTEST_SKIP() << "the trigger is written in Firebird's language";
    Bind("X");
    raw->ExecuteDirect("insert into " + table + " (LFDNR, NAME) values (1, 'alt')");
    // The trigger turns each new key into 1, which is taken, so no number from the generator can
    // help. The post has to give up instead of repairing for ever, and it leaves the record in
    // insert state for the cancel.
    raw->ExecuteDirect("create trigger " + table + "_BI for " + table +
                       " before insert as begin new.LFDNR = 1; end");
    object->OpenEmpty();
    object->Append();
    object->ds->FieldByName("NAME")->SetAsString("neu");
    EXPECT_THROW(object->Post(), std::exception);
    EXPECT_EQ(object->ds->State(), vcl::dsInsert);
    object->Cancel();
    EXPECT_EQ(One("select count(*) from " + table), "1");
}

TEST_P(LiveObject, AnotherConnectionsChangeMakesTheUpdateFail) {
    Bind("C");
    const int32_t key = AddRow("Meier");
    ASSERT_TRUE(object->OpenLfdnr(key));
    object->Edit();
    // Changes the stamp and also the very field being edited, after the object has read its row.
    // The post must notice this and not write over 'fremd'.
    raw->ExecuteDirect("update " + table + " set GEAENDERTAM=NULL, NAME='fremd'");
    object->ds->FieldByName("NAME")->SetAsString("meins");
    EXPECT_THROW(object->Post(), EDSChangedException);
    // The record stays in edit, so what was typed is still there until the cancel.
    EXPECT_EQ(object->ds->State(), vcl::dsEdit);
    object->Cancel();
    EXPECT_EQ(One("select NAME from " + table), "fremd");
}

TEST_P(LiveObject, AutoLockFailsAgainstARowAnotherConnectionHolds) {
    Bind("L");
    const int32_t key = AddRow("Meier");
    ASSERT_TRUE(object->OpenLfdnr(key));
    raw->Begin();
    raw->ExecuteDirect("update " + table + " set ORT='x'");
    object->AutoLock = true;
    // A row lock lasts as long as its transaction, so the automatic lock gets one to live in.
    object->AutoTransaction = true;
    object->LockMode = lhAskRaise;
    EXPECT_ANY_THROW(object->Edit());
    EXPECT_EQ(object->ds->State(), vcl::dsBrowse);
    EXPECT_FALSE(provider->InTransaction()) << "the failed lock rolled its transaction back";
    ASSERT_FALSE(boxes.empty()) << "the lock question was asked";
    raw->Rollback();
    // Released: the edit goes through.
    object->Edit();
    EXPECT_EQ(object->ds->State(), vcl::dsEdit);
    EXPECT_TRUE(provider->InTransaction());
    object->Cancel();
    EXPECT_FALSE(provider->InTransaction()) << "the cancel committed and so released the lock";
}

TEST_P(LiveObject, AutoTransactionsStartAndEndOnlyWhatTheObjectBegan) {
    Bind("T");
    object->AutoTransaction = true;
    const int32_t key = AddRow("eins");
    EXPECT_FALSE(provider->InTransaction());
    EXPECT_EQ(TransactionHolder(), "");
    ASSERT_TRUE(object->OpenLfdnr(key));
    object->Edit();
    EXPECT_TRUE(provider->InTransaction());
    EXPECT_TRUE(object->OwnTransaction);
    // The holder is named by class and object number, so two objects of the same class can be told
    // apart.
    EXPECT_EQ(TransactionHolder(), "TTestObject(" + std::to_string(object->ObjectID) + ")");
    EXPECT_NE(object->GetLogAttributes().find("TR=\"Auto\" ST=\"E\" AT=\"X\""), std::string::npos)
        << object->GetLogAttributes();
    object->ds->FieldByName("NAME")->SetAsString("zwei");
    object->Post();
    EXPECT_FALSE(provider->InTransaction());
    // The program's own transaction: the object writes inside it and leaves it open.
    provider->StartTransaction();
    object->Edit();
    EXPECT_FALSE(object->OwnTransaction);
    EXPECT_NE(object->GetLogAttributes().find("TR=\"Provider()\""), std::string::npos);
    object->ds->FieldByName("NAME")->SetAsString("drei");
    object->Post();
    EXPECT_TRUE(provider->InTransaction());
    // Takes back 'drei', which was written inside the program's transaction. 'zwei' had been
    // committed by the object's own transaction and stays.
    provider->Rollback();
    EXPECT_EQ(One("select NAME from " + table), "zwei");
}

TEST_P(LiveObject, RefreshOfARowDeletedElsewhereKeepsTheFields) {
    Bind("R");
    const int32_t key = AddRow("Meier");
    ASSERT_TRUE(object->OpenLfdnr(key));
    raw->ExecuteDirect("update " + table + " set NAME='neuer'");
    EXPECT_TRUE(object->RefreshRecord());
    EXPECT_EQ(object->ds->FieldByName("NAME")->AsString(), "neuer");
    raw->ExecuteDirect("delete from " + table);
    // A missing row is reported by the result and not by an exception. The fields still show the
    // last values read, so a caller has to look at the result before using them.
    EXPECT_FALSE(object->RefreshRecord());
    EXPECT_EQ(object->ds->FieldByName("NAME")->AsString(), "neuer");
    EXPECT_EQ(object->ds->State(), vcl::dsBrowse);
}

TEST_P(LiveObject, ThePoolReusesResetObjects) {
    Bind("P");
    TTestObject* second = Take(true);
    TTestObject* third = Take(true);
    EXPECT_NE(second, third);
    EXPECT_EQ(LeakPoolCount(), 3);
    // Everything set here must be gone when the object comes out of the pool again.
    second->AutoTransaction = true;
    second->LockMode = lhRaise;
    second->OnBeforePost = [](TDVDBObject*) {};
    second->Volltext = "x";
    TTestObject* keep = second;
    DropPool(second);
    EXPECT_EQ(second, nullptr);
    DropPool(third);
    EXPECT_EQ(LeakPoolCount(), 1);
    TTestObject* again = Take(true);
    // The one given back first is handed out first. The kept pointer is only compared, to show
    // that it is the same object.
    EXPECT_EQ(again, keep);
    EXPECT_FALSE(again->AutoTransaction);
    EXPECT_EQ(again->LockMode, lhAskAbort);
    EXPECT_FALSE(again->OnBeforePost);
    EXPECT_EQ(again->Volltext, "");
    DropPool(again);
    // An object with its own provider is freed, never listed.
    auto* own = GetPoolObject<TTestObject>(query, provider.get(), GetDVDBGenerator(provider.get(), generator), 0, false);
    // Such an object does not count as taken either: the number stays at the fixture's own one,
    // before and after it is given back.
    EXPECT_EQ(LeakPoolCount(), 1);
    DropPool(own);
    EXPECT_EQ(LeakPoolCount(), 1);
}

TEST_P(LiveObject, GivingBackAnOpenOwnTransactionReportsAndCommitsIt) {
    Bind("G");
    const int32_t key = AddRow("Meier");
    ASSERT_TRUE(object->OpenLfdnr(key));
    // Opens the object's transaction by hand, without AutoTransaction, and the object is then
    // given back in the middle of an edit.
    object->IntStartTransaction();
    object->Edit();
    object->ds->FieldByName("NAME")->SetAsString("ungespeichert");
    ASSERT_TRUE(provider->InTransaction());
    DropPool(object);
    EXPECT_FALSE(provider->InTransaction());
    ASSERT_EQ(boxes.size(), 1u);
    // Only the first sentence of the box is compared, which is 27 characters long.
    EXPECT_EQ(boxes[0].substr(0, 27), "Transaktion ist noch offen!");
    // The pending edit was cancelled, not written.
    EXPECT_EQ(One("select NAME from " + table), "Meier");
}

KX_INSTANTIATE_LIVE(LiveObject);

} // namespace
