// The record core beneath the client data set and the access families' data sets: records
// in memory, read from a source on demand, with the values each record had when it was
// read, so that a change log (inserts, changes, deletes in the order made) can be applied
// elsewhere and then merged. In unidirectional mode the core is forward-only: records
// behind the cursor are dropped, and going back raises.
#pragma once

#include "platform/vcl/DB.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace vcl {

class TBufferedDataSet : public TDataSet {
public:
    explicit TBufferedDataSet(TComponent* AOwner) : TDataSet(AOwner) {}
    ~TBufferedDataSet() override;

    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value) { FReadOnly = Value; }
    bool CanModify() const override { return !FReadOnly && !FUnidirectional; }

    // Off: every post and delete is merged at once.
    bool LogChanges() const { return FLogChanges; }
    void SetLogChanges(bool Value) { FLogChanges = Value; }
    int32_t ChangeCount() const;
    // The changes become the records' read values; the log is empty afterwards.
    void MergeChangeLog();
    // Undoes every change of the log (cancelling a pending edit first).
    void CancelUpdates();
    // Of the current record.
    TUpdateStatus UpdateStatus() const;

    // One entry of the change log.
    struct TChange {
        uint64_t Id = 0;
        TUpdateKind Kind = ukModify;
        TRecordBuffer Values;   // the record now (for a delete: as it was)
        TRecordBuffer Original; // as read (empty for an insert)
    };
    // The log in the order the changes were made.
    std::vector<TChange> Changes() const;
    // The changes of these ids leave the log as if merged.
    void ChangesApplied(const std::vector<uint64_t>& Ids);

protected:
    // Unidirectional: forward-only; switchable while closed.
    void SetUnidirectional(bool Value);
    bool GetUniDirectional() const override { return FUnidirectional; }

    // The source. OpenSource fills FieldDefs; FetchRecords appends the next records with
    // AppendRecord and returns false once it has none left; CloseSource lets it go.
    virtual void OpenSource() = 0;
    virtual bool FetchRecords() { return false; }
    virtual void CloseSource() {}
    // A record from column values in FieldDefs order, converted for the fields.
    void AppendRecord(const std::vector<db::Value>& Columns);
    // A record of values in field order, as they are.
    void AppendStoredRecord(TRecordBuffer Values);
    // A record that carries a change: its values, the values it was read with (for a
    // change) and its status; it is part of the change log.
    void AppendLoggedRecord(TRecordBuffer Values, TRecordBuffer Original, TUpdateStatus Status);
    // Reads the source to its end.
    void FetchAll();
    bool SourceExhausted() const { return FExhausted; }
    // The number of records held.
    int32_t BufferedCount() const { return int32_t(FRecords.size()); }

    void InternalOpen() override;
    void InternalClose() override;
    bool CursorFirst() override;
    bool CursorLast() override;
    bool CursorNext() override;
    bool CursorPrior() override;
    const TRecordBuffer* CursorRecord() const override;
    int32_t CursorRecordCount() const override;
    int32_t CursorRecNo() const override;
    void CursorMoveTo(int32_t RecNo) override;
    void InternalPost(const TRecordBuffer& Buffer, bool Inserting, bool Appending) override;
    bool InternalDelete() override;
    db::Value OldFieldValue(const TField* Field) const override;

private:
    struct TRecord {
        TRecordBuffer Values;
        TRecordBuffer Original; // set on the first change of a read record
        TUpdateStatus Status = usUnmodified;
        uint64_t ChangeId = 0;
        int64_t Position = 0; // where a deleted record stood
    };

    bool Ensure(size_t Index);
    void ClearStorage();

    std::deque<std::unique_ptr<TRecord>> FRecords;
    std::vector<std::unique_ptr<TRecord>> FDeleted;
    int64_t FCurrent = -1;
    int64_t FDropped = 0;
    bool FExhausted = false;
    bool FUnidirectional = false;
    bool FReadOnly = false;
    bool FLogChanges = true;
    uint64_t FNextChangeId = 1;
};

} // namespace vcl
