/*
 * Buffers rows pulled on demand from a data source and keeps a log of local edits beside them.
 * Cursor moves go through Ensure, which calls FetchRecords until the wanted index exists or the
 * source runs dry. FCurrent indexes FRecords, with -1 for no current row, and FDropped counts rows
 * a unidirectional cursor has discarded, so their sum is the absolute zero-based position. Posts
 * and deletes stamp records with rising change ids. Changes lists the pending ones in that order,
 * and ChangesApplied, MergeChangeLog or CancelUpdates then settles them.
 */
#include "platform/vcl/DBBuffer.h"

#include <algorithm>

namespace vcl {

TBufferedDataSet::~TBufferedDataSet() {
    DestroyCursor();
}

void TBufferedDataSet::SetUnidirectional(bool Value) {
    CheckInactive();
    FUnidirectional = Value;
}

// FNextChangeId is not reset here, so ids handed out before a reopen are not reused after it.
void TBufferedDataSet::ClearStorage() {
    FRecords.clear();
    FDeleted.clear();
    FCurrent = -1;
    FDropped = 0;
    FExhausted = false;
}

void TBufferedDataSet::InternalOpen() {
    ClearStorage();
    OpenSource();
}

void TBufferedDataSet::InternalClose() {
    CloseSource();
    ClearStorage();
}

// Loops because one fetch may bring fewer rows than needed. The size is tested again at the end,
// so rows added by a final fetch that returned false still count.
bool TBufferedDataSet::Ensure(size_t Index) {
    while (Index >= FRecords.size() && !FExhausted)
        if (!FetchRecords())
            FExhausted = true;
    return Index < FRecords.size();
}

void TBufferedDataSet::FetchAll() {
    while (!FExhausted)
        if (!FetchRecords())
            FExhausted = true;
}

// SlotColumns gives the source column for each field slot. A slot with a negative or out-of-range
// column keeps its default-constructed value.
void TBufferedDataSet::AppendRecord(const std::vector<db::Value>& Columns) {
    TRecordBuffer values(static_cast<size_t>(RecordSize()));
    const std::vector<int32_t>& columns = SlotColumns();
    for (size_t slot = 0; slot < values.size() && slot < columns.size(); ++slot) {
        int32_t column = columns[slot];
        if (column >= 0 && size_t(column) < Columns.size())
            values[slot] = ConvertForField(Fields()->Fields(int32_t(slot)), Columns[size_t(column)]);
    }
    AppendStoredRecord(std::move(values));
}

void TBufferedDataSet::AppendStoredRecord(TRecordBuffer Values) {
    auto record = std::make_unique<TRecord>();
    Values.resize(size_t(RecordSize()));
    record->Values = std::move(Values);
    FRecords.push_back(std::move(record));
}

// Adds a row that already carries an update status. Original is kept only for usModified, the one
// status for which the other methods read it.
void TBufferedDataSet::AppendLoggedRecord(TRecordBuffer Values, TRecordBuffer Original, TUpdateStatus Status) {
    auto record = std::make_unique<TRecord>();
    Values.resize(size_t(RecordSize()));
    record->Values = std::move(Values);
    if (Status == usModified) {
        Original.resize(size_t(RecordSize()));
        record->Original = std::move(Original);
    }
    record->Status = Status;
    record->ChangeId = FNextChangeId++;
    FRecords.push_back(std::move(record));
}

bool TBufferedDataSet::CursorFirst() {
    // Once rows have been dropped, the first one is no longer in the buffer to return to.
    if (FDropped > 0)
        UnidirectionalError();
    FCurrent = Ensure(0) ? 0 : -1;
    return FCurrent >= 0;
}

bool TBufferedDataSet::CursorLast() {
    if (FUnidirectional)
        UnidirectionalError();
    FetchAll();
    FCurrent = int64_t(FRecords.size()) - 1;
    return FCurrent >= 0;
}

bool TBufferedDataSet::CursorNext() {
    // The next row is fetched before the current one is released, so a failed move at the end
    // leaves the cursor on the last row.
    if (FCurrent < 0 || !Ensure(size_t(FCurrent) + 1))
        return false;
    if (FUnidirectional) {
        // Dropping the front row moves the cursor while FCurrent stays put. After two moves from
        // the first row FDropped is 2 and FCurrent 0, so CursorRecNo gives 3.
        FRecords.pop_front();
        ++FDropped;
    } else {
        ++FCurrent;
    }
    return true;
}

bool TBufferedDataSet::CursorPrior() {
    if (FUnidirectional)
        UnidirectionalError();
    if (FCurrent <= 0)
        return false;
    --FCurrent;
    return true;
}

const TRecordBuffer* TBufferedDataSet::CursorRecord() const {
    if (FCurrent < 0 || size_t(FCurrent) >= FRecords.size())
        return nullptr;
    return &FRecords[size_t(FCurrent)]->Values;
}

// Without unidirectional mode this counts only the rows fetched so far, not the size of the
// source.
int32_t TBufferedDataSet::CursorRecordCount() const {
    return FUnidirectional ? -1 : int32_t(FRecords.size());
}

int32_t TBufferedDataSet::CursorRecNo() const {
    return FCurrent < 0 ? -1 : int32_t(FDropped + FCurrent + 1);
}

void TBufferedDataSet::CursorMoveTo(int32_t RecNo) {
    // RecNo is one-based and counts dropped rows: with FDropped 2, RecNo 4 becomes index 1. A
    // target already dropped or past the end leaves the cursor where it was.
    int64_t index = int64_t(RecNo) - 1 - FDropped;
    if (index < 0 || !Ensure(size_t(index)))
        return;
    FCurrent = index;
}

void TBufferedDataSet::InternalPost(const TRecordBuffer& Buffer, bool Inserting, bool Appending) {
    if (Inserting) {
        auto record = std::make_unique<TRecord>();
        record->Values = Buffer;
        record->Status = FLogChanges ? usInserted : usUnmodified;
        record->ChangeId = FNextChangeId++;
        if (Appending || FCurrent < 0) {
            // The remaining source rows must be loaded first, or later fetches would land after
            // the appended row.
            FetchAll();
            FRecords.push_back(std::move(record));
            FCurrent = int64_t(FRecords.size()) - 1;
        } else {
            // FCurrent needs no change, since the new row takes over that index and pushes the old
            // one back.
            FRecords.insert(FRecords.begin() + FCurrent, std::move(record));
        }
        return;
    }
    TRecord& record = *FRecords[size_t(FCurrent)];
    // Only the first edit saves Original, so repeated edits still compare with the source values.
    // An inserted row stays usInserted however often it is edited.
    if (FLogChanges && record.Status == usUnmodified) {
        record.Original = record.Values;
        record.Status = usModified;
    }
    record.Values = Buffer;
    // A fresh id moves the change to the end of the log, and keeps ChangesApplied from clearing
    // this edit on the strength of an earlier id.
    record.ChangeId = FNextChangeId++;
}

// Returns true when the removed row was the last, in which case the cursor steps back, to -1 if
// nothing is left. Otherwise FCurrent already points at the following row.
bool TBufferedDataSet::InternalDelete() {
    std::unique_ptr<TRecord> record = std::move(FRecords[size_t(FCurrent)]);
    FRecords.erase(FRecords.begin() + FCurrent);
    // A row inserted locally and then deleted leaves no trace in the log, as there is nothing to
    // delete at the source.
    if (FLogChanges && record->Status != usInserted) {
        if (record->Status == usModified)
            record->Values = record->Original;
        record->Original.clear();
        record->Status = usDeleted;
        record->ChangeId = FNextChangeId++;
        // Stored as an absolute position, so it stays meaningful when rows are dropped from the
        // front.
        record->Position = FDropped + FCurrent;
        FDeleted.push_back(std::move(record));
    }
    if (Ensure(size_t(FCurrent)))
        return false;
    FCurrent = int64_t(FRecords.size()) - 1;
    return true;
}

db::Value TBufferedDataSet::OldFieldValue(const TField* Field) const {
    // During an insert FCurrent still refers to a neighbouring row, whose values must not pass for
    // old values of the new one.
    if (State() == dsInsert || FCurrent < 0 || size_t(FCurrent) >= FRecords.size())
        return db::Value();
    const TRecord& record = *FRecords[size_t(FCurrent)];
    if (record.Status == usInserted)
        return db::Value();
    const TRecordBuffer& values = record.Status == usModified ? record.Original : record.Values;
    int32_t slot = Field->Index();
    return slot >= 0 && size_t(slot) < values.size() ? values[size_t(slot)] : db::Value();
}

int32_t TBufferedDataSet::ChangeCount() const {
    int32_t n = int32_t(FDeleted.size());
    for (const auto& r : FRecords)
        n += r->Status != usUnmodified;
    return n;
}

TUpdateStatus TBufferedDataSet::UpdateStatus() const {
    if (State() == dsInsert)
        return usInserted;
    if (FCurrent < 0 || size_t(FCurrent) >= FRecords.size())
        return usUnmodified;
    return FRecords[size_t(FCurrent)]->Status;
}

std::vector<TBufferedDataSet::TChange> TBufferedDataSet::Changes() const {
    std::vector<TChange> changes;
    for (const auto& r : FRecords) {
        if (r->Status == usModified)
            changes.push_back({r->ChangeId, ukModify, r->Values, r->Original});
        else if (r->Status == usInserted)
            changes.push_back({r->ChangeId, ukInsert, r->Values, {}});
    }
    // A deletion carries the same values as both new and old.
    for (const auto& r : FDeleted)
        changes.push_back({r->ChangeId, ukDelete, r->Values, r->Values});
    std::sort(changes.begin(), changes.end(), [](const TChange& a, const TChange& b) { return a.Id < b.Id; });
    return changes;
}

// Matches by id, so a record changed again since Changes was called has a newer id and remains
// pending.
void TBufferedDataSet::ChangesApplied(const std::vector<uint64_t>& Ids) {
    auto applied = [&](uint64_t id) { return std::find(Ids.begin(), Ids.end(), id) != Ids.end(); };
    for (auto& r : FRecords)
        if (r->Status != usUnmodified && applied(r->ChangeId)) {
            r->Status = usUnmodified;
            r->Original.clear();
        }
    FDeleted.erase(
        std::remove_if(FDeleted.begin(), FDeleted.end(), [&](const auto& r) { return applied(r->ChangeId); }),
        FDeleted.end());
}

// Makes the current values the new baseline: edits stay, deleted rows are gone for good, and
// CancelUpdates can no longer undo either.
void TBufferedDataSet::MergeChangeLog() {
    for (auto& r : FRecords) {
        r->Status = usUnmodified;
        r->Original.clear();
    }
    FDeleted.clear();
}

void TBufferedDataSet::CancelUpdates() {
    if (!Active())
        return;
    Cancel();
    for (size_t i = 0; i < FRecords.size();) {
        TRecord& r = *FRecords[i];
        if (r.Status == usInserted) {
            FRecords.erase(FRecords.begin() + int64_t(i));
            // The index is not advanced, because the erase has moved the next record into this
            // place.
            continue;
        }
        if (r.Status == usModified) {
            r.Values = r.Original;
            r.Original.clear();
            r.Status = usUnmodified;
        }
        ++i;
    }
    // Deleted records go back where they stood, the last deleted first.
    std::sort(FDeleted.begin(), FDeleted.end(), [](const auto& a, const auto& b) { return a->ChangeId > b->ChangeId; });
    for (auto& r : FDeleted) {
        // Clamped because the buffer may now be shorter than it was when the row was deleted.
        int64_t at = std::clamp<int64_t>(r->Position - FDropped, 0, int64_t(FRecords.size()));
        r->Status = usUnmodified;
        FRecords.insert(FRecords.begin() + at, std::move(r));
    }
    FDeleted.clear();
    // With no rows left the upper bound is -1, which gives the no-row state.
    FCurrent = std::min<int64_t>(std::max<int64_t>(FCurrent, 0), int64_t(FRecords.size()) - 1);
    Resync();
}

} // namespace vcl
