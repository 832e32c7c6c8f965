// Providers: they hand the records of a source data set to client data sets in packets
// and take back the clients' changes. The provider reads its source completely at the
// first request and closes it, so that no server cursor has to outlive a commit; packets
// are cut from what it read. Changes are applied by BeforeUpdateRecord: a change that no
// handler applies is an error (no SQL of its own is generated).
#pragma once

#include "platform/vcl/DBClient.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vcl {

using TProviderOptions = uint32_t;
constexpr TProviderOptions poFetchBlobsOnDemand = 1u << 0;
constexpr TProviderOptions poFetchDetailsOnDemand = 1u << 1;
constexpr TProviderOptions poIncFieldProps = 1u << 2;
constexpr TProviderOptions poCascadeDeletes = 1u << 3;
constexpr TProviderOptions poCascadeUpdates = 1u << 4;
constexpr TProviderOptions poReadOnly = 1u << 5;
constexpr TProviderOptions poAllowMultiRecordUpdates = 1u << 6;
constexpr TProviderOptions poDisableInserts = 1u << 7;
constexpr TProviderOptions poDisableEdits = 1u << 8;
constexpr TProviderOptions poDisableDeletes = 1u << 9;
constexpr TProviderOptions poNoReset = 1u << 10;
constexpr TProviderOptions poAutoRefresh = 1u << 11;
constexpr TProviderOptions poPropogateChanges = 1u << 12;
constexpr TProviderOptions poAllowCommandText = 1u << 13;
constexpr TProviderOptions poRetainServerOrder = 1u << 14;
constexpr TProviderOptions poUseQuoteChar = 1u << 15;

using TBeforeUpdateRecordEvent = std::function<void(TObject* Sender, TDataSet* SourceDS, TCustomClientDataSet* DeltaDS,
                                                    TUpdateKind UpdateKind, bool& Applied)>;

class TCustomProvider : public TComponent {
public:
    explicit TCustomProvider(TComponent* AOwner) : TComponent(AOwner) {}

    // The next Count records (-1: all); with grReset the source is read anew.
    virtual TDataPacket GetRecords(int32_t Count, int32_t& RecsOut, int32_t Options, const std::string& CommandText,
                                   TParams* Params) = 0;
    // The parameters of the source with their values.
    virtual void GetParams(TParams& Params) = 0;
    // Applies the records of Delta (each with its update status) until more than
    // MaxErrors (-1: no limit) have failed; returns one text per record tried, empty for
    // an applied one.
    virtual std::vector<std::string> ApplyUpdates(TCustomClientDataSet& Delta, int32_t MaxErrors,
                                                  int32_t& ErrorCount) = 0;
};

class TDataSetProvider : public TCustomProvider {
public:
    explicit TDataSetProvider(TComponent* AOwner) : TCustomProvider(AOwner) {}

    TDataSet* DataSet() const { return FDataSet; }
    void SetDataSet(TDataSet* Value);
    TProviderOptions Options() const { return FOptions; }
    void SetOptions(TProviderOptions Value) { FOptions = Value; }

    TBeforeUpdateRecordEvent BeforeUpdateRecord;

    TDataPacket GetRecords(int32_t Count, int32_t& RecsOut, int32_t Options, const std::string& CommandText,
                           TParams* Params) override;
    void GetParams(TParams& Params) override;
    std::vector<std::string> ApplyUpdates(TCustomClientDataSet& Delta, int32_t MaxErrors, int32_t& ErrorCount) override;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    void ReadSource(int32_t Options, const std::string& CommandText, TParams* Params);
    TDataSet* CheckDataSet() const;

    TDataSet* FDataSet = nullptr;
    TProviderOptions FOptions = 0;
    std::vector<TDataPacket::TColumn> FColumns;
    std::vector<std::vector<db::Value>> FRows;
    size_t FNext = 0;
    bool FRead = false;
};

} // namespace vcl
