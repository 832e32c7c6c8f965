#include "database/DVClientDataSet.h"

#include "platform/vcl/Provider.h"

#include <gtest/gtest.h>

#include <functional>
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
        if (++Packets == FailAt)
            throw vcl::EDBClient("the connection was lost", 9985);
        if (Options & vcl::grReset)
            Next = 0;
        vcl::TDataPacket packet;
        if (Options & vcl::grMetaData)
            packet.Columns.push_back({"ID", vcl::ftInteger, 0, 0, false});
        int32_t n = 0;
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
    RowsProvider Provider;
    TDVClientDataSet Client{nullptr};
};

struct EventCase {
    const char* Name;
    vcl::TDataSetNotifyEvent vcl::TDataSet::*Ordinary;
    vcl::TDataSetNotifyEvent TDVClientDataSet::*Second;
    bool OpenFirst;
    std::function<void(TDVClientDataSet&)> Action;
};

class ClientEvents : public ::testing::TestWithParam<EventCase> {};

TEST_P(ClientEvents, TheOrdinaryHandlerRunsBeforeTheSecondOne) {
    const EventCase& c = GetParam();
    ClientFixture f;
    if (c.OpenFirst)
        f.Client.Open();
    std::vector<std::string> calls;
    f.Client.*c.Ordinary = [&](vcl::TDataSet* sender) {
        EXPECT_EQ(sender, &f.Client);
        calls.push_back("ordinary");
    };
    f.Client.*c.Second = [&](vcl::TDataSet* sender) {
        EXPECT_EQ(sender, &f.Client);
        calls.push_back("second");
    };
    c.Action(f.Client);
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], "ordinary");
    EXPECT_EQ(calls[1], "second");
    for (size_t i = 0; i + 1 < calls.size(); i += 2)
        EXPECT_EQ(calls[i], "ordinary") << "call " << i;
}

using DS = vcl::TDataSet;
using DV = TDVClientDataSet;

void EditAndPost(DV& d) {
    d.Edit();
    d.FieldByName("ID")->SetAsInteger(9);
    d.Post();
}

INSTANTIATE_TEST_SUITE_P(
    Operations, ClientEvents,
    ::testing::Values(EventCase{"AfterOpen", &DS::AfterOpen, &DV::DVAfterOpen, false, [](DV& d) { d.Open(); }},
                      EventCase{"BeforeInsert", &DS::BeforeInsert, &DV::DVBeforeInsert, true, [](DV& d) { d.Insert(); }},
                      EventCase{"BeforeEdit", &DS::BeforeEdit, &DV::DVBeforeEdit, true, [](DV& d) { d.Edit(); }},
                      EventCase{"AfterEdit", &DS::AfterEdit, &DV::DVAfterEdit, true, [](DV& d) { d.Edit(); }},
                      EventCase{"BeforePost", &DS::BeforePost, &DV::DVBeforePost, true, EditAndPost},
                      EventCase{"AfterPost", &DS::AfterPost, &DV::DVAfterPost, true, EditAndPost},
                      EventCase{"BeforeCancel", &DS::BeforeCancel, &DV::DVBeforeCancel, true,
                                [](DV& d) {
                                    d.Edit();
                                    d.Cancel();
                                }},
                      EventCase{"AfterCancel", &DS::AfterCancel, &DV::DVAfterCancel, true,
                                [](DV& d) {
                                    d.Edit();
                                    d.Cancel();
                                }},
                      EventCase{"BeforeDelete", &DS::BeforeDelete, &DV::DVBeforeDelete, true, [](DV& d) { d.Delete(); }},
                      EventCase{"AfterScroll", &DS::AfterScroll, &DV::DVAfterScroll, true, [](DV& d) { d.Next(); }},
                      EventCase{"BeforeScroll", &DS::BeforeScroll, &DV::DVBeforeScroll, true, [](DV& d) { d.Next(); }},
                      EventCase{"OnNewRecord", &DS::OnNewRecord, &DV::DVOnNewRecord, true, [](DV& d) { d.Append(); }},
                      EventCase{"OnCalcFields", &DS::OnCalcFields, &DV::DVOnCalcFields, false,
                                [](DV& d) { d.Open(); }}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(ClientDataSet, AppliedChangesLeaveAnEmptyChangeLog) {
    ClientFixture f;
    f.Client.Open();
    EditAndPost(f.Client);
    EXPECT_GT(f.Client.ChangeCount(), 0);
    EXPECT_EQ(f.Client.ApplyUpdates(0), 0);
    EXPECT_EQ(f.Client.ChangeCount(), 0);
}

} // namespace
