// Test data sets: records from rows the test gives, and a recorder of data-set events.
#pragma once

#include "platform/vcl/DBBuffer.h"

#include <string>
#include <vector>

namespace dbtest {

// A data set over the test's columns and rows, read `Batch` rows per fetch (0: all).
class TTableDataSet : public vcl::TBufferedDataSet {
public:
    struct TColumn {
        std::string Name;
        vcl::TFieldType Type;
        int32_t Size = 0;
    };

    explicit TTableDataSet(vcl::TComponent* AOwner = nullptr) : TBufferedDataSet(AOwner) {}
    ~TTableDataSet() override { DestroyCursor(); }

    std::vector<TColumn> Columns;
    std::vector<std::vector<db::Value>> Rows;
    size_t Batch = 0;
    int Fetches = 0;

    void SetUnidirectional(bool Value) { TBufferedDataSet::SetUnidirectional(Value); }

protected:
    void OpenSource() override {
        FieldDefs()->Clear();
        for (const TColumn& c : Columns)
            FieldDefs()->Add(c.Name, c.Type, c.Size);
        FNext = 0;
    }
    bool FetchRecords() override {
        if (FNext >= Rows.size())
            return false;
        ++Fetches;
        size_t end = Batch == 0 ? Rows.size() : std::min(Rows.size(), FNext + Batch);
        for (; FNext < end; ++FNext)
            AppendRecord(Rows[FNext]);
        return true;
    }

private:
    size_t FNext = 0;
};

// Records every event of a data set by its name ("BeforePost", ...) in the order raised.
inline void RecordEvents(vcl::TDataSet& ds, std::vector<std::string>& log) {
    auto on = [&log](const char* name) { return [&log, name](vcl::TDataSet*) { log.push_back(name); }; };
    ds.BeforeOpen = on("BeforeOpen");
    ds.AfterOpen = on("AfterOpen");
    ds.BeforeClose = on("BeforeClose");
    ds.AfterClose = on("AfterClose");
    ds.BeforeInsert = on("BeforeInsert");
    ds.AfterInsert = on("AfterInsert");
    ds.BeforeEdit = on("BeforeEdit");
    ds.AfterEdit = on("AfterEdit");
    ds.BeforePost = on("BeforePost");
    ds.AfterPost = on("AfterPost");
    ds.BeforeCancel = on("BeforeCancel");
    ds.AfterCancel = on("AfterCancel");
    ds.BeforeDelete = on("BeforeDelete");
    ds.AfterDelete = on("AfterDelete");
    ds.BeforeScroll = on("BeforeScroll");
    ds.AfterScroll = on("AfterScroll");
    ds.OnNewRecord = on("OnNewRecord");
}

// A table of ID (integer) and NAME (string) rows.
inline void FillNames(TTableDataSet& ds, const std::vector<std::pair<int, std::string>>& rows) {
    ds.Columns = {{"ID", vcl::ftInteger}, {"NAME", vcl::ftString, 30}};
    ds.Rows.clear();
    for (const auto& [id, name] : rows)
        ds.Rows.push_back({db::Value(id), db::Value(name)});
}

} // namespace dbtest
