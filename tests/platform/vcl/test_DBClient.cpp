// The client data set over a provider: packets, parameters, the change log and applying it.
#include "platform/vcl/Provider.h"
#include "test_DBSupport.h"

#include <gtest/gtest.h>

using namespace vcl;
using dbtest::TTableDataSet;

namespace {

// A source whose parameter MIN selects the rows with ID >= MIN.
class TParamTable : public TTableDataSet {
public:
    TParamTable() { FParams.CreateParam(ftInteger, "MIN", ptInput)->SetAsInteger(0); }
    // Runs while this class is still whole. In the base destructor FParams and AllRows are gone
    // and virtual calls no longer reach these overrides.
    ~TParamTable() override { DestroyCursor(); }
    TParams* PSGetParams() override { return &FParams; }
    // Counts reads of the source, so tests can tell a repeated read from packets served out of
    // one.
    int Opens = 0;

protected:
    // The base opens first; then Rows is rebuilt from AllRows with the rows that pass MIN. With
    // MIN at 4 the rows 4 and 5 remain. Filtering Rows in place would lose rows for a later open
    // with a lower MIN.
    void OpenSource() override {
        ++Opens;
        TTableDataSet::OpenSource();
        std::vector<std::vector<db::Value>> all = AllRows;
        Rows.clear();
        for (auto& r : all)
            if (r[0].AsInteger() >= FParams.ParamByName("MIN")->AsInteger())
                Rows.push_back(r);
    }

public:
    std::vector<std::vector<db::Value>> AllRows;

private:
    TParams FParams;
};

// A client data set that records its record requests, as a descendant may.
class TRecordingClient : public TClientDataSet {
public:
    using TClientDataSet::TClientDataSet;
    // As in TParamTable, the cursor goes before the overrides and the recording members do.
    ~TRecordingClient() override { DestroyCursor(); }
    std::vector<std::pair<int32_t, int32_t>> Requests; // count, options
    bool Fail = false;
    std::vector<std::string> Events;

protected:
    TDataPacket DoGetRecords(int32_t Count, int32_t& RecsOut, int32_t Options, const std::string& CommandText,
                             TParams* Params) override {
        // Logged ahead of the failure, so a refused request is recorded too.
        Requests.push_back({Count, Options});
        if (Fail)
            throw EDatabaseError("Verbindung verloren");
        return TClientDataSet::DoGetRecords(Count, RecsOut, Options, CommandText, Params);
    }
    void DoAfterPost() override {
        TClientDataSet::DoAfterPost();
        Events.push_back("second AfterPost");
    }
};

// Provider and client are given the same owner, and the client knows the provider by name alone.
// Members are destroyed in reverse order: the client goes first, then the provider, the source and
// last the owner.
class Client : public ::testing::Test {
protected:
    void SetUp() override {
        dbtest::FillNames(source, {{1, "Anna"}, {2, "Bert"}, {3, "Carl"}, {4, "Dora"}, {5, "Emil"}});
        source.AllRows = source.Rows;
        provider.SetName("prov");
        provider.SetDataSet(&source);
        provider.SetOptions(poRetainServerOrder);
        client.SetProviderName("prov");
    }
    // Walks to the end, which leaves the cursor on the last record and pulls in packets not yet
    // fetched.
    std::vector<int> Ids() {
        std::vector<int> ids;
        for (client.First(); !client.Eof(); client.Next())
            ids.push_back(client.FieldByName("ID")->AsInteger());
        return ids;
    }

    TComponent owner{nullptr};
    TParamTable source;
    TDataSetProvider provider{&owner};
    TRecordingClient client{&owner};
};

} // namespace

TEST_F(Client, OpensWithAllRecordsOfTheSourceFoundByProviderName) {
    client.Open();
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(client.FieldByName("NAME")->Size(), 30);
    EXPECT_FALSE(source.Active()) << "the provider read its source and let it go";
    ASSERT_EQ(client.Requests.size(), 1u);
    // The count is -1 when no packet size is set, and this one request brings all five records.
    EXPECT_EQ(client.Requests[0], (std::pair<int32_t, int32_t>{-1, grMetaData | grReset}));
    EXPECT_EQ(provider.Options(), poRetainServerOrder);
}

TEST_F(Client, FetchesInPacketsAsTheCursorMoves) {
    client.SetPacketRecords(2);
    client.Open();
    EXPECT_EQ(client.RecordCount(), 2);
    // Moving from record 1 to 3 needs a second packet of two. Last then gets record 5, and that
    // short packet ends the fetching, so three requests suffice.
    client.MoveBy(2);
    EXPECT_EQ(client.RecordCount(), 4);
    client.Last();
    EXPECT_EQ(client.RecordCount(), 5);
    EXPECT_EQ(source.Opens, 1) << "packets come from what the provider read once";
    std::vector<int32_t> options;
    for (auto& r : client.Requests)
        options.push_back(r.second);
    EXPECT_EQ(options, (std::vector<int32_t>{grMetaData | grReset, 0, 0}));
    client.Close();
    client.Open();
    EXPECT_EQ(source.Opens, 2) << "a new open reads the source anew";
}

TEST_F(Client, ParametersTravelToTheSource) {
    client.FetchParams();
    ASSERT_EQ(client.Params()->Count(), 1);
    EXPECT_EQ(client.Params()->Items(0)->Name(), "MIN");
    // Set on the client's copy; the open carries it through the provider into the source's own
    // parameter before the rows are filtered.
    client.Params()->ParamByName("MIN")->SetAsInteger(4);
    client.Open();
    EXPECT_EQ(Ids(), (std::vector<int>{4, 5}));
    EXPECT_EQ(source.PSGetParams()->ParamByName("MIN")->AsInteger(), 4);
}

TEST_F(Client, ProvidersAreFoundOrTheOpenFails) {
    TClientDataSet lone(nullptr);
    try {
        lone.Open();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Kein Datenprovider oder Datenpaket vorhanden");
    }
    TClientDataSet named(&owner);
    named.SetProviderName("nirgends");
    EXPECT_THROW(named.Open(), EDatabaseError);
    TClientDataSet bound(nullptr);
    {
        TDataSetProvider direct(nullptr);
        direct.SetDataSet(&source);
        bound.SetProvider(&direct);
        bound.Open();
        EXPECT_EQ(bound.RecordCount(), 5);
        bound.Close();
    }
    EXPECT_THROW(bound.Provider(), EDatabaseError) << "a freed provider is forgotten";
    // This provider can be found by name but has no data set to read, so the open fails at a later
    // step than with an unknown name.
    TDataSetProvider empty(&owner);
    empty.SetName("leer");
    TClientDataSet c(&owner);
    c.SetProviderName("leer");
    EXPECT_THROW(c.Open(), EDatabaseError);
}

TEST_F(Client, AFailingFetchLeavesItClosedAndPassesTheError) {
    client.Fail = true;
    try {
        client.Open();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Verbindung verloren");
    }
    EXPECT_FALSE(client.Active());
}

TEST_F(Client, AppliesChangesThroughBeforeUpdateRecordInTheirOrder) {
    std::vector<std::string> seen;
    provider.BeforeUpdateRecord = [&](TObject* sender, TDataSet* sourceDS, TCustomClientDataSet* delta,
                                      TUpdateKind kind, bool& applied) {
        EXPECT_EQ(sender, &provider);
        EXPECT_EQ(sourceDS, &source);
        std::string k = kind == ukInsert ? "insert" : kind == ukDelete ? "delete" : "modify";
        seen.push_back(k + " " + delta->FieldByName("ID")->AsString() + " " + delta->FieldByName("NAME")->AsString() +
                       " was " + VarToStr(delta->FieldByName("NAME")->OldValue()));
        // True tells the provider that the handler has dealt with the change, so it doesn't count
        // as failed. The handler itself writes nothing to the source here.
        applied = true;
    };
    client.Open();
    client.Edit();
    client.FieldByName("NAME")->SetAsString("Anne");
    client.Post();
    client.Next();
    client.Delete();
    client.Append();
    client.FieldByName("ID")->SetAsInteger(6);
    client.FieldByName("NAME")->SetAsString("Fritz");
    client.Post();
    EXPECT_EQ(client.ChangeCount(), 3);
    EXPECT_EQ(client.ApplyUpdates(0), 0);
    // An inserted record has no old value, and VarToStr turns that into an empty text after "was
    // ".
    EXPECT_EQ(seen,
              (std::vector<std::string>{"modify 1 Anne was Anna", "delete 2 Bert was Bert", "insert 6 Fritz was "}));
    EXPECT_EQ(client.ChangeCount(), 0);
    client.First();
    EXPECT_EQ(client.FieldByName("NAME")->OldValue(), Variant("Anne")) << "applied changes are merged";
    // The edit and the append both end in a Post; the delete does not, so there are two entries.
    EXPECT_EQ(client.Events, (std::vector<std::string>{"second AfterPost", "second AfterPost"}));
}

TEST_F(Client, ChangesNoHandlerAppliesStayAndRaise) {
    client.Open();
    client.Edit();
    client.FieldByName("NAME")->SetAsString("Anne");
    client.Post();
    try {
        client.ApplyUpdates(0);
        FAIL();
    } catch (const EDatabaseError& e) {
        // The literal is split after \xFC because a hex escape takes in the hex digits that follow
        // it, and the b of the next letters is one.
        EXPECT_EQ(e.Message(), "prov: \xC4nderung wurde nicht \xFC"
                               "bernommen: Aktualisieren ohne eigene Behandlung wird nicht unterst\xFCtzt");
    }
    EXPECT_EQ(client.ChangeCount(), 1);
    // Refusing inserts only: with no limit the others are applied, the insert stays.
    provider.BeforeUpdateRecord = [](TObject*, TDataSet*, TCustomClientDataSet*, TUpdateKind kind, bool& applied) {
        applied = kind != ukInsert;
    };
    client.Append();
    client.FieldByName("ID")->SetAsInteger(7);
    client.Post();
    client.First();
    // The cursor is on record 1, renamed before to Anne, so its deletion is now pending beside the
    // insert of 7.
    client.Delete();
    // No error limit still means an error at the end: the delete is applied, and the refused
    // insert is reported.
    EXPECT_THROW(client.ApplyUpdates(-1), EDatabaseError);
    EXPECT_EQ(client.ChangeCount(), 1);
    EXPECT_EQ(client.Changes()[0].Kind, ukInsert);
    // With MaxErrors 0 the first failure stops the rest.
    client.First();
    client.Edit();
    client.FieldByName("NAME")->SetAsString("x");
    client.Post();
    // The old insert of 7 is first in the log and is refused again, so the new change isn't tried
    // and both stay.
    EXPECT_THROW(client.ApplyUpdates(0), EDatabaseError);
    EXPECT_EQ(client.ChangeCount(), 2);
}

TEST(ClientCreated, CreateDataSetMakesAnEmptyTableOfItsFields) {
    TClientDataSet cds(nullptr);
    auto* id = new TIntegerField(nullptr);
    id->SetFieldName("ID");
    id->SetDataSet(&cds);
    auto* amount = new TFMTBCDField(nullptr);
    amount->SetFieldName("BETRAG");
    // Six places are needed for 12,345678; the text is read with the comma, and ToString writes a
    // point.
    amount->SetSize(6);
    amount->SetPrecision(15);
    amount->SetDataSet(&cds);
    cds.CreateDataSet();
    EXPECT_TRUE(cds.IsEmpty());
    cds.Append();
    id->SetAsInteger(1);
    amount->SetAsString("12,345678");
    cds.Post();
    EXPECT_EQ(amount->AsBCD().ToString(), "12.345678");
    EXPECT_EQ(cds.FieldDefs()->Find("BETRAG")->Precision, 15);
    cds.Close();
    EXPECT_THROW(cds.Open(), EDatabaseError) << "the records were in the data set only";
}

TEST(ClientErrors, ErrorsOfTheClientCarryTheirCode) {
    try {
        // Split because the e after \xDF would be read as a further hex digit.
        throw EDBClient("Die Zahl ist au\xDF"
                        "erhalb des g\xFCltigen Bereichs.",
                        9985);
    } catch (const EDatabaseError& e) {
        // Caught by reference, the object keeps its real type; the cast throws std::bad_cast if
        // that isn't EDBClient.
        EXPECT_EQ(dynamic_cast<const EDBClient&>(e).ErrorCode(), 9985);
    }
}
