/*
 * Checks that a client data set and a UniDAC query raise a second set of events after the ordinary
 * ones, and that applied changes leave the change log empty. Two fixtures supply the same rows, ID
 * 1 to 3 with a calculated field CALC, so that one table of cases drives both classes. A case
 * names an event, says whether the set is opened beforehand and gives the operation; the test
 * hooks both handlers and compares the order of their calls. The rows come from a provider in
 * memory or a scripted connection, so no server is needed.
 */
#include "database/DVClientDataSet.h"

#include "database/DVDBUniProvider.h"
#include "platform/db/Fake.h"
#include "platform/vcl/Provider.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

namespace {

// A provider of three rows in packets of `PacketSize`; the packet numbered `FailAt` raises.
class RowsProvider : public vcl::TCustomProvider {
public:
    RowsProvider() : vcl::TCustomProvider(nullptr) {}

    vcl::TDataPacket GetRecords(int32_t Count, int32_t& RecsOut, int32_t Options, const std::string&,
                                vcl::TParams*) override {
        // Counted before the comparison, so FailAt = 1 fails the first call, and the default 0
        // does not match because the count starts at 1.
        if (++Packets == FailAt)
            throw vcl::EDBClient("the connection was lost", 9985);
        // Without grReset, Next keeps its place, and a call goes on where the last packet ended.
        if (Options & vcl::grReset)
            Next = 0;
        vcl::TDataPacket packet;
        if (Options & vcl::grMetaData)
            packet.Columns.push_back({"ID", vcl::ftInteger, 0, 0, false});
        int32_t n = 0;
        // A negative Count sets no limit. With Count = 2 the first packet holds 1 and 2, the
        // second holds 3 and reports EndOfData.
        for (; Next < 3 && (Count < 0 || n < Count); ++n)
            packet.Rows.push_back({db::Value(int64_t(++Next))});
        RecsOut = n;
        packet.EndOfData = Next >= 3;
        return packet;
    }
    void GetParams(vcl::TParams& Params) override { Params.Clear(); }
    std::vector<std::string> ApplyUpdates(vcl::TCustomClientDataSet& Delta, int32_t, int32_t& ErrorCount) override {
        ErrorCount = 0;
        ++Applies;
        // One empty entry for each record of the delta, with an error count of zero: the changes
        // count as accepted.
        return std::vector<std::string>(size_t(Delta.RecordCount()));
    }

    int Packets = 0;
    int FailAt = 0;
    int Applies = 0;
    int32_t Next = 0;
};

// A client data set on that provider, with one calculated field.
struct ClientFixture {
    ClientFixture() {
        auto* id = new vcl::TIntegerField(&Client);
        id->SetFieldName("ID");
        id->SetDataSet(&Client);
        auto* calc = new vcl::TStringField(&Client);
        calc->SetFieldName("CALC");
        calc->SetFieldKind(vcl::fkCalculated);
        calc->SetDataSet(&Client);
        Client.SetProvider(&Provider);
    }
    // Client keeps using this provider, so it stands first and is destroyed after Client.
    RowsProvider Provider;
    TDVClientDataSet Client{nullptr};
};

// The same three rows in the framework's UniDAC query, made editable in memory, on the fake
// driver.
struct UniQueryFixture {
    UniQueryFixture() {
        // Must be set before Provider.Open(). The lambda holds its own shared pointer to the
        // script, so connections it makes stay valid independently of the fixture.
        db::SetConnectionFactory([s = Script](db::Dialect) { return std::make_unique<db::FakeConnection>(s); });
        db::FakeResult rows;
        db::ColumnInfo id;
        id.Name = "ID";
        id.Type = db::ColumnType::Integer;
        rows.Columns.push_back(id);
        for (int64_t i = 1; i <= 3; ++i)
            rows.Rows.push_back({db::Value(i)});
        // The scripted text is only the beginning of the statement created below.
        Script->On("select ID", rows, -1);
        Provider.SetDatabase("/tmp/fake.fdb");
        Provider.Open();
        Query = Provider.CreateQuery("select ID from T", true);
        Query->MakeEditable();
        vcl::TDataSet* ds = Query->DataSet;
        auto* field = new vcl::TIntegerField(ds);
        field->SetFieldName("ID");
        field->SetDataSet(ds);
        auto* calc = new vcl::TStringField(ds);
        calc->SetFieldName("CALC");
        calc->SetFieldKind(vcl::fkCalculated);
        calc->SetDataSet(ds);
    }
    // The query is released while its provider is still open. The factory is process-wide, so it
    // is emptied again for the tests that follow.
    ~UniQueryFixture() {
        Query.reset();
        Provider.Close();
        db::SetConnectionFactory({});
    }
    std::shared_ptr<db::FakeScript> Script = std::make_shared<db::FakeScript>();
    TDVDBUniProvider Provider{nullptr};
    std::unique_ptr<TDVDBQuery> Query;
};

// The event of the second set that belongs to an operation.
template <class T> vcl::TDataSetNotifyEvent& SecondEvent(T& d, const std::string& name) {
    // Both arrays run in parallel: events[i] belongs to names[i], so a new event needs the same
    // position in both.
    vcl::TDataSetNotifyEvent* events[] = {&d.DVAfterOpen,   &d.DVBeforeInsert, &d.DVBeforeEdit,   &d.DVAfterEdit,
                                          &d.DVBeforePost,  &d.DVAfterPost,    &d.DVBeforeCancel, &d.DVAfterCancel,
                                          &d.DVBeforeDelete, &d.DVAfterScroll, &d.DVBeforeScroll, &d.DVOnNewRecord,
                                          &d.DVOnCalcFields};
    const char* names[] = {"AfterOpen",   "BeforeInsert", "BeforeEdit",   "AfterEdit",   "BeforePost",
                           "AfterPost",   "BeforeCancel", "AfterCancel",  "BeforeDelete", "AfterScroll",
                           "BeforeScroll", "OnNewRecord", "OnCalcFields"};
    for (size_t i = 0; i < std::size(names); ++i)
        if (name == names[i])
            return *events[i];
    // An unknown name raises instead of yielding some other event, which would let a misspelt case
    // test the wrong thing.
    throw std::logic_error("no event " + name);
}

enum class Kind { ClientDataSet, UniQuery };

struct EventCase {
    // Looked up in SecondEvent and also part of the test's name, so it must match an entry there.
    const char* Name;
    // A member pointer of the common base, so one case fits both data sets.
    vcl::TDataSetNotifyEvent vcl::TDataSet::*Ordinary;
    // False where opening is itself the operation, as for AfterOpen: the handlers must then be in
    // place before the set opens.
    bool OpenFirst;
    std::function<void(vcl::TDataSet&)> Action;
};

class SecondEvents : public ::testing::TestWithParam<std::tuple<Kind, EventCase>> {};

TEST_P(SecondEvents, TheOrdinaryHandlerRunsBeforeTheSecondOne) {
    const auto& [kind, c] = GetParam();
    std::unique_ptr<ClientFixture> client;
    std::unique_ptr<UniQueryFixture> uni;
    vcl::TDataSet* ds;
    vcl::TDataSetNotifyEvent* second;
    if (kind == Kind::ClientDataSet) {
        client = std::make_unique<ClientFixture>();
        ds = &client->Client;
        // The second events are members of the concrete class, so this one is picked here, before
        // the test goes on through the base pointer.
        second = &SecondEvent(client->Client, c.Name);
    } else {
        uni = std::make_unique<UniQueryFixture>();
        auto* query = dynamic_cast<TDVUniQuery*>(uni->Query->DataSet);
        ASSERT_NE(query, nullptr);
        ds = query;
        second = &SecondEvent(*query, c.Name);
    }
    // Opened before the handlers are assigned, so that events raised by the opening do not get
    // into calls.
    if (c.OpenFirst)
        ds->Open();
    std::vector<std::string> calls;
    ds->*c.Ordinary = [&](vcl::TDataSet* sender) {
        EXPECT_EQ(sender, ds);
        calls.push_back("ordinary");
    };
    *second = [&](vcl::TDataSet* sender) {
        EXPECT_EQ(sender, ds);
        calls.push_back("second");
    };
    c.Action(*ds);
    // Stops the test here when a handler did not run; the next lines would otherwise read past the
    // end.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], "ordinary");
    EXPECT_EQ(calls[1], "second");
    // An operation may raise its event several times, as OnCalcFields can for several rows. Calls
    // must then alternate, with the ordinary one at 0, 2, 4 and so on.
    for (size_t i = 0; i + 1 < calls.size(); i += 2)
        EXPECT_EQ(calls[i], "ordinary") << "call " << i;
}

using DS = vcl::TDataSet;

// Really changes a value, so that the post has something to record; the change log test below
// depends on that.
void EditAndPost(DS& d) {
    d.Edit();
    d.FieldByName("ID")->SetAsInteger(9);
    d.Post();
}

void EditAndCancel(DS& d) {
    d.Edit();
    d.Cancel();
}

// Two kinds times thirteen events make 26 tests, named like Client_AfterOpen.
INSTANTIATE_TEST_SUITE_P(
    Operations, SecondEvents,
    ::testing::Combine(
        ::testing::Values(Kind::ClientDataSet, Kind::UniQuery),
        ::testing::Values(EventCase{"AfterOpen", &DS::AfterOpen, false, [](DS& d) { d.Open(); }},
                          EventCase{"BeforeInsert", &DS::BeforeInsert, true, [](DS& d) { d.Insert(); }},
                          EventCase{"BeforeEdit", &DS::BeforeEdit, true, [](DS& d) { d.Edit(); }},
                          EventCase{"AfterEdit", &DS::AfterEdit, true, [](DS& d) { d.Edit(); }},
                          EventCase{"BeforePost", &DS::BeforePost, true, EditAndPost},
                          EventCase{"AfterPost", &DS::AfterPost, true, EditAndPost},
                          EventCase{"BeforeCancel", &DS::BeforeCancel, true, EditAndCancel},
                          EventCase{"AfterCancel", &DS::AfterCancel, true, EditAndCancel},
                          EventCase{"BeforeDelete", &DS::BeforeDelete, true, [](DS& d) { d.Delete(); }},
                          EventCase{"AfterScroll", &DS::AfterScroll, true, [](DS& d) { d.Next(); }},
                          EventCase{"BeforeScroll", &DS::BeforeScroll, true, [](DS& d) { d.Next(); }},
                          EventCase{"OnNewRecord", &DS::OnNewRecord, true, [](DS& d) { d.Append(); }},
                          EventCase{"OnCalcFields", &DS::OnCalcFields, false, [](DS& d) { d.Open(); }})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param) == Kind::ClientDataSet ? "Client_" : "UniQuery_") +
               std::get<1>(info.param).Name;
    });

TEST(ClientDataSet, AppliedChangesLeaveAnEmptyChangeLog) {
    ClientFixture f;
    f.Client.Open();
    EditAndPost(f.Client);
    EXPECT_GT(f.Client.ChangeCount(), 0);
    EXPECT_EQ(f.Client.ApplyUpdates(0), 0);
    EXPECT_EQ(f.Client.ChangeCount(), 0);
}

} // namespace
