/*
 * Feeds the record core from a provider and hands the change log back to it. Opening asks for the
 * columns and the first packet in one request; its rows wait in FPending until FetchRecords passes
 * them on, and later calls request further packets. CreateDataSet and LoadDelta set FCreated
 * before Open, so the same opening path then runs without a provider. ApplyUpdates copies the log
 * into a temporary delta data set and matches the provider's results to the changes by position.
 */
#include "platform/vcl/DBClient.h"

#include "platform/vcl/DBConsts.h"
#include "platform/vcl/Provider.h"

namespace vcl {

TCustomClientDataSet::TCustomClientDataSet(TComponent* AOwner)
    : TBufferedDataSet(AOwner), FParams(std::make_unique<TParams>(this)) {}

TCustomClientDataSet::~TCustomClientDataSet() {
    // Virtual calls made from here still reach this class's overrides; from the base destructor
    // they no longer would.
    DestroyCursor();
    SetProvider(nullptr);
}

void TCustomClientDataSet::SetProviderName(const std::string& Value) {
    CheckInactive();
    FProviderName = Value;
}

void TCustomClientDataSet::SetProvider(TCustomProvider* Provider) {
    if (Provider == FProvider)
        return;
    if (FProvider)
        RemoveFreeNotification(FProvider);
    FProvider = Provider;
    if (FProvider)
        FreeNotification(FProvider);
}

void TCustomClientDataSet::Notification(TComponent* AComponent, TOperation Operation) {
    TBufferedDataSet::Notification(AComponent, Operation);
    // The bound provider is being freed. Clearing the pointer keeps it from dangling, and
    // Provider() falls back to the name.
    if (Operation == opRemove && AComponent == FProvider)
        FProvider = nullptr;
}

TCustomProvider* TCustomClientDataSet::Provider() const {
    if (FProvider)
        return FProvider;
    if (FProviderName.empty())
        DatabaseError(LoadResString(SNoDataProvider), this);
    // Without an owner, or when the component of that name is no provider, the lookup ends in the
    // same error as an unknown name.
    auto* provider = Owner() ? dynamic_cast<TCustomProvider*>(Owner()->FindComponent(FProviderName)) : nullptr;
    if (!provider)
        DatabaseErrorFmt(SProviderNotFound, {FProviderName}, this);
    return provider;
}

void TCustomClientDataSet::FetchParams() {
    Provider()->GetParams(*FParams);
}

TDataPacket TCustomClientDataSet::DoGetRecords(int32_t Count, int32_t& RecsOut, int32_t Options,
                                               const std::string& CommandText, TParams* Params) {
    return Provider()->GetRecords(Count, RecsOut, Options, CommandText, Params);
}

void TCustomClientDataSet::TakeColumns(const TDataPacket& Packet) {
    // Columns of an earlier opening go first, or reopening would add them a second time.
    FieldDefs()->Clear();
    for (const TDataPacket::TColumn& c : Packet.Columns) {
        TFieldDef* def = FieldDefs()->AddFieldDef();
        def->Name = c.Name;
        def->DataType = c.DataType;
        def->Size = c.Size;
        def->Precision = c.Precision;
        def->Required = c.Required;
    }
}

void TCustomClientDataSet::OpenSource() {
    FPending.clear();
    // The field definitions are already in place, so nothing is requested, and FetchRecords
    // returns false at once.
    if (FCreated) {
        FEndOfData = true;
        return;
    }
    int32_t recs = 0;
    TDataPacket packet = DoGetRecords(FPacketRecords, recs, grMetaData | grReset, FCommandText, FParams.get());
    TakeColumns(packet);
    FPending = std::move(packet.Rows);
    FEndOfData = packet.EndOfData;
}

bool TCustomClientDataSet::FetchRecords() {
    // With packets of 100 from a provider holding 250 rows, the first call passes on the 100 rows
    // that OpenSource left here; the next two request 100 and 50.
    if (FPending.empty()) {
        if (FEndOfData || FPacketRecords == 0)
            return false;
        int32_t recs = 0;
        TDataPacket packet = DoGetRecords(FPacketRecords, recs, 0, FCommandText, FParams.get());
        FPending = std::move(packet.Rows);
        // An empty packet counts as the end even if the provider did not say so; otherwise it
        // would be asked again on every call.
        FEndOfData = packet.EndOfData || FPending.empty();
        if (FPending.empty())
            return false;
    }
    for (const auto& row : FPending)
        AppendRecord(row);
    FPending.clear();
    return true;
}

void TCustomClientDataSet::CloseSource() {
    FPending.clear();
    FEndOfData = true;
    // The next Open goes to a provider again unless CreateDataSet is called first.
    FCreated = false;
}

void TCustomClientDataSet::CreateDataSet() {
    CheckInactive();
    if (FieldDefs()->Count() == 0) {
        for (int32_t i = 0; i < Fields()->Count(); ++i) {
            const TField* f = Fields()->Fields(i);
            if (f->FieldKind() != fkData)
                continue;
            TFieldDef* def = FieldDefs()->AddFieldDef();
            def->Name = f->FieldName();
            def->DataType = f->DataType();
            def->Size = f->Size();
            def->Required = f->Required();
            if (auto* d = dynamic_cast<const TDecimalField*>(f))
                def->Precision = d->Precision();
        }
    }
    FCreated = true;
    Open();
}

void TCustomClientDataSet::LoadDelta(const TCustomClientDataSet& Source, const std::vector<TChange>& Changes) {
    FieldDefs()->Assign(*Source.FieldDefs());
    FCreated = true;
    Open();
    // Maps each field of the delta to the source's field of the same name, since the order may
    // differ: source (Name, Id) and delta (Id, Name) give {1, 0}. A field the source lacks gets -1
    // and stays empty.
    std::vector<int32_t> from;
    for (int32_t i = 0; i < Fields()->Count(); ++i) {
        const TField* f = Source.FindField(Fields()->Fields(i)->FieldName());
        from.push_back(f ? f->Index() : -1);
    }
    auto pick = [&](const TRecordBuffer& values) {
        TRecordBuffer out(from.size());
        // The size test covers the empty Original of an insert: every field is then left at its
        // default.
        for (size_t i = 0; i < from.size(); ++i)
            if (from[i] >= 0 && size_t(from[i]) < values.size())
                out[i] = values[size_t(from[i])];
        return out;
    };
    for (const TChange& c : Changes) {
        TUpdateStatus status = c.Kind == ukInsert ? usInserted : c.Kind == ukDelete ? usDeleted : usModified;
        AppendLoggedRecord(pick(c.Values), pick(c.Original), status);
    }
    First();
}

int32_t TCustomClientDataSet::ApplyUpdates(int32_t MaxErrors) {
    CheckBrowseMode();
    std::vector<TChange> changes = Changes();
    if (changes.empty())
        return 0;
    TCustomProvider* provider = Provider();
    TClientDataSet delta(nullptr);
    delta.LoadDelta(*this, changes);
    int32_t errors = 0;
    std::vector<std::string> results = provider->ApplyUpdates(delta, MaxErrors, errors);
    std::vector<uint64_t> applied;
    std::string first;
    // An empty result means applied. With {"", "x"} for three changes the first is merged, while
    // the second and the third, which has no result, stay in the log.
    for (size_t i = 0; i < results.size() && i < changes.size(); ++i) {
        if (results[i].empty())
            applied.push_back(changes[i].Id);
        else if (first.empty())
            first = results[i];
    }
    // Merging comes before the raise, so that applied changes are not sent again by the next call.
    ChangesApplied(applied);
    if (errors > 0)
        throw EDatabaseError(first);
    return 0;
}

} // namespace vcl
