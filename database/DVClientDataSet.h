// The framework's client data set: a second set of data-set events reserved for the business
// objects (each raised after the ordinary event, so a screen's handlers on the same data set
// never compete with them), and every failed fetch from the provider written to the
// diagnosis log before it is raised unchanged.
#pragma once

#include "platform/vcl/DBClient.h"

class TDVClientDataSet : public vcl::TClientDataSet {
public:
    explicit TDVClientDataSet(vcl::TComponent* AOwner) : vcl::TClientDataSet(AOwner) {}
    ~TDVClientDataSet() override { DestroyCursor(); }

    vcl::TDataSetNotifyEvent DVAfterOpen;
    vcl::TDataSetNotifyEvent DVBeforeInsert;
    vcl::TDataSetNotifyEvent DVBeforeEdit;
    vcl::TDataSetNotifyEvent DVAfterEdit;
    vcl::TDataSetNotifyEvent DVBeforePost;
    vcl::TDataSetNotifyEvent DVAfterPost;
    vcl::TDataSetNotifyEvent DVBeforeCancel;
    vcl::TDataSetNotifyEvent DVAfterCancel;
    vcl::TDataSetNotifyEvent DVBeforeDelete;
    vcl::TDataSetNotifyEvent DVAfterScroll;
    vcl::TDataSetNotifyEvent DVBeforeScroll;
    vcl::TDataSetNotifyEvent DVOnNewRecord;
    vcl::TDataSetNotifyEvent DVOnCalcFields;

protected:
    void DoAfterOpen() override;
    void DoBeforeInsert() override;
    void DoBeforeEdit() override;
    void DoAfterEdit() override;
    void DoBeforePost() override;
    void DoAfterPost() override;
    void DoBeforeCancel() override;
    void DoAfterCancel() override;
    void DoBeforeDelete() override;
    void DoAfterScroll() override;
    void DoBeforeScroll() override;
    void DoOnNewRecord() override;
    void DoOnCalcFields() override;

    vcl::TDataPacket DoGetRecords(int32_t Count, int32_t& RecsOut, int32_t Options, const std::string& CommandText,
                                  vcl::TParams* Params) override;
};
