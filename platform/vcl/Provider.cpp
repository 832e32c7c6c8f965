/*
 * Reads a source data set into memory in one pass, closes it, and then serves the buffered rows in
 * packets, so later requests need no open source. The buffer, the read position and the read flag
 * carry over from one request to the next; a reset request or a new data set brings a fresh read.
 * Changes travel the other way, one delta record at a time through the BeforeUpdateRecord handler,
 * and each outcome is returned as a text.
 */
#include "platform/vcl/Provider.h"

#include "platform/vcl/DBConsts.h"

namespace vcl {

void TDataSetProvider::SetDataSet(TDataSet* Value) {
    if (Value == FDataSet)
        return;
    if (FDataSet)
        RemoveFreeNotification(FDataSet);
    FDataSet = Value;
    if (FDataSet)
        FreeNotification(FDataSet);
    // The buffered rows came from the former data set; clearing FRead makes the next GetRecords
    // read the new one.
    FRead = false;
    FRows.clear();
}

void TDataSetProvider::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomProvider::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FDataSet) {
        FDataSet = nullptr;
        FRead = false;
        FRows.clear();
    }
}

TDataSet* TDataSetProvider::CheckDataSet() const {
    if (!FDataSet)
        DatabaseErrorFmt(SNoDataSet, {Name()}, this);
    return FDataSet;
}

namespace {

TDataPacket::TColumn ColumnOf(const TField* f) {
    TDataPacket::TColumn c;
    c.Name = f->FieldName();
    c.DataType = f->DataType();
    db::Value::Kind kind = FieldStorageKind(f->DataType());
    if (kind == db::Value::Kind::Text || kind == db::Value::Kind::Blob || kind == db::Value::Kind::Decimal)
        c.Size = f->Size();
    if (auto* d = dynamic_cast<const TDecimalField*>(f))
        c.Precision = d->Precision();
    else if (auto* fl = dynamic_cast<const TFloatField*>(f))
        c.Precision = fl->Precision();
    c.Required = f->Required();
    return c;
}

} // namespace

void TDataSetProvider::ReadSource(int32_t, const std::string& CommandText, TParams* Params) {
    TDataSet* ds = CheckDataSet();
    FRead = false;
    FRows.clear();
    FColumns.clear();
    FNext = 0;
    ds->Close();
    // Command text and parameters are set while the data set is closed, the text first, so that
    // Open runs with both.
    if (!CommandText.empty())
        ds->PSSetCommandText(CommandText);
    if (Params && Params->Count() > 0)
        ds->PSSetParams(*Params);
    ds->Open();
    try {
        std::vector<const TField*> fields;
        for (int32_t i = 0; i < ds->FieldCount(); ++i) {
            const TField* f = ds->Fields()->Fields(i);
            if (f->FieldKind() == fkData || f->FieldKind() == fkInternalCalc) {
                fields.push_back(f);
                FColumns.push_back(ColumnOf(f));
            }
        }
        for (; !ds->Eof(); ds->Next()) {
            std::vector<db::Value> row;
            row.reserve(fields.size());
            for (const TField* f : fields)
                row.push_back(f->StoredValue());
            FRows.push_back(std::move(row));
        }
    } catch (...) {
        // FRead is still false here, so rows read before the failure are not served; the next
        // request starts a new read.
        ds->Close();
        throw;
    }
    ds->Close();
    FRead = true;
}

TDataPacket TDataSetProvider::GetRecords(int32_t Count, int32_t& RecsOut, int32_t Options,
                                         const std::string& CommandText, TParams* Params) {
    if ((Options & grReset) || !FRead)
        ReadSource(Options, CommandText, Params);
    TDataPacket packet;
    if (Options & grMetaData)
        packet.Columns = FColumns;
    size_t rest = FRows.size() - FNext;
    // With 10 rows, FNext 8 and Count 5, rest and n are both 2 and the packet ends the data. Count
    // 0 takes no rows and can fetch the column data alone.
    size_t n = Count < 0 ? rest : std::min(rest, size_t(Count));
    for (size_t i = 0; i < n; ++i)
        packet.Rows.push_back(std::move(FRows[FNext++]));
    RecsOut = int32_t(n);
    packet.EndOfData = FNext >= FRows.size();
    if (packet.EndOfData)
        FRows.clear();
    // The rows were moved out, not copied. After the end FRead stays true, so further requests get
    // empty packets marked as the end until a reset or a new data set.
    FNext = packet.EndOfData ? 0 : FNext;
    return packet;
}

void TDataSetProvider::GetParams(TParams& Params) {
    TParams* own = CheckDataSet()->PSGetParams();
    if (own)
        Params.Assign(own);
    else
        Params.Clear();
}

std::vector<std::string> TDataSetProvider::ApplyUpdates(TCustomClientDataSet& Delta, int32_t MaxErrors,
                                                        int32_t& ErrorCount) {
    ErrorCount = 0;
    std::vector<std::string> results;
    for (Delta.First(); !Delta.Eof(); Delta.Next()) {
        TUpdateStatus status = Delta.UpdateStatus();
        TUpdateKind kind = status == usInserted ? ukInsert : status == usDeleted ? ukDelete : ukModify;
        try {
            bool applied = false;
            if (BeforeUpdateRecord)
                BeforeUpdateRecord(this, FDataSet, &Delta, kind, applied);
            if (!applied)
                DatabaseError(LoadResString(SUpdateNotApplied), this);
            results.emplace_back();
        } catch (const Exception& e) {
            // An empty text stands for an applied record, so a failure without a message gets a
            // standard one.
            results.push_back(e.Message().empty() ? LoadResString(SUpdateNotApplied) : e.Message());
            ++ErrorCount;
            // MaxErrors 0 stops at the first failure, 2 at the third; records after it get no
            // entry in the results.
            if (MaxErrors >= 0 && ErrorCount > MaxErrors)
                break;
        }
    }
    return results;
}

} // namespace vcl
