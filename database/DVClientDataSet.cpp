#include "database/DVClientDataSet.h"

namespace {

void Raise(const vcl::TDataSetNotifyEvent& Event, vcl::TDataSet* Sender) {
    if (Event)
        Event(Sender);
}

} // namespace

// clang-format off
void TDVClientDataSet::DoAfterOpen() { TClientDataSet::DoAfterOpen(); Raise(DVAfterOpen, this); }
void TDVClientDataSet::DoBeforeInsert() { TClientDataSet::DoBeforeInsert(); Raise(DVBeforeInsert, this); }
void TDVClientDataSet::DoBeforeEdit() { TClientDataSet::DoBeforeEdit(); Raise(DVBeforeEdit, this); }
void TDVClientDataSet::DoAfterEdit() { TClientDataSet::DoAfterEdit(); Raise(DVAfterEdit, this); }
void TDVClientDataSet::DoBeforePost() { TClientDataSet::DoBeforePost(); Raise(DVBeforePost, this); }
void TDVClientDataSet::DoAfterPost() { TClientDataSet::DoAfterPost(); Raise(DVAfterPost, this); }
void TDVClientDataSet::DoBeforeCancel() { TClientDataSet::DoBeforeCancel(); Raise(DVBeforeCancel, this); }
void TDVClientDataSet::DoAfterCancel() { TClientDataSet::DoAfterCancel(); Raise(DVAfterCancel, this); }
void TDVClientDataSet::DoBeforeDelete() { TClientDataSet::DoBeforeDelete(); Raise(DVBeforeDelete, this); }
void TDVClientDataSet::DoAfterScroll() { TClientDataSet::DoAfterScroll(); Raise(DVAfterScroll, this); }
void TDVClientDataSet::DoBeforeScroll() { TClientDataSet::DoBeforeScroll(); Raise(DVBeforeScroll, this); }
void TDVClientDataSet::DoOnNewRecord() { TClientDataSet::DoOnNewRecord(); Raise(DVOnNewRecord, this); }
void TDVClientDataSet::DoOnCalcFields() { TClientDataSet::DoOnCalcFields(); Raise(DVOnCalcFields, this); }
// clang-format on

vcl::TDataPacket TDVClientDataSet::DoGetRecords(int32_t Count, int32_t& RecsOut, int32_t Options,
                                                const std::string& CommandText, vcl::TParams* Params) {
    return TClientDataSet::DoGetRecords(Count, RecsOut, Options, CommandText, Params);
}
