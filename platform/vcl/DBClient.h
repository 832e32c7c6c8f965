// The client data set: records in memory, fetched in packets from a provider (bound
// directly or found by name among the owner's components), edited with a change log that
// ApplyUpdates hands to the provider and merges where it was applied.
#pragma once

#include "platform/vcl/DBBuffer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vcl {

class TCustomProvider;

// An error of the client data set with the library's error code.
class EDBClient : public EDatabaseError {
public:
    EDBClient(std::string Message, int32_t ErrorCode) : EDatabaseError(std::move(Message)), FErrorCode(ErrorCode) {}
    int32_t ErrorCode() const { return FErrorCode; }

private:
    int32_t FErrorCode;
};

// Options of a record request.
constexpr int32_t grMetaData = 1;
constexpr int32_t grReset = 2;

// What a provider hands out: the columns (with grMetaData) and the next records.
struct TDataPacket {
    struct TColumn {
        std::string Name;
        TFieldType DataType = ftUnknown;
        int32_t Size = 0;
        int32_t Precision = 0;
        bool Required = false;
    };
    std::vector<TColumn> Columns;
    std::vector<std::vector<db::Value>> Rows; // in column order
    bool EndOfData = true;
};

class TCustomClientDataSet : public TBufferedDataSet {
public:
    explicit TCustomClientDataSet(TComponent* AOwner);
    ~TCustomClientDataSet() override;

    const std::string& ProviderName() const { return FProviderName; }
    void SetProviderName(const std::string& Value);
    // Binds a provider directly (nullptr: by name again).
    void SetProvider(TCustomProvider* Provider);
    // The provider that requests go to: the bound one, else the owner's component of
    // ProviderName; EDatabaseError when there is none.
    TCustomProvider* Provider() const;

    // Records per packet: -1 all at once, 0 only the columns.
    int32_t PacketRecords() const { return FPacketRecords; }
    void SetPacketRecords(int32_t Value) { FPacketRecords = Value; }
    const std::string& CommandText() const { return FCommandText; }
    void SetCommandText(const std::string& Value) { FCommandText = Value; }
    // Sent to the provider (and so to its source) with every first request.
    TParams* Params() const { return FParams.get(); }
    // The parameters of the provider's source, with their values.
    void FetchParams();

    // An empty data set of FieldDefs (or of the persistent fields when there are none),
    // without a provider.
    void CreateDataSet();

    // Hands the change log to the provider, which stops after more than MaxErrors
    // failures (-1: never). Applied changes are merged; failed ones stay in the log and
    // the first failure is raised (no reconcile handler would report it otherwise), so
    // the result is 0 whenever it returns.
    int32_t ApplyUpdates(int32_t MaxErrors);

protected:
    // The record request; descendants add to it.
    virtual TDataPacket DoGetRecords(int32_t Count, int32_t& RecsOut, int32_t Options, const std::string& CommandText,
                                     TParams* Params);

    void OpenSource() override;
    bool FetchRecords() override;
    void CloseSource() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    void TakeColumns(const TDataPacket& Packet);
    // Opens this data set as the delta of `changes` of a data set with `Source` fields.
    void LoadDelta(const TCustomClientDataSet& Source, const std::vector<TChange>& Changes);

    std::string FProviderName;
    TCustomProvider* FProvider = nullptr;
    int32_t FPacketRecords = -1;
    std::string FCommandText;
    std::unique_ptr<TParams> FParams;
    bool FCreated = false;
    bool FEndOfData = true;
    std::vector<std::vector<db::Value>> FPending;
};

class TClientDataSet : public TCustomClientDataSet {
public:
    explicit TClientDataSet(TComponent* AOwner) : TCustomClientDataSet(AOwner) {}
    ~TClientDataSet() override { DestroyCursor(); }
};

} // namespace vcl
