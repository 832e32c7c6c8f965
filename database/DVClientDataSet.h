// The framework's client data set: a second set of data-set events reserved for the business
// objects (each raised after the ordinary event, so a screen's handlers on the same data set
// never compete with them), and every failed fetch from the provider written to the
// diagnosis log before it is raised unchanged.
#pragma once

#include "platform/vcl/DBClient.h"

// The thirteen events of the second set over any data set class; the UniDAC query of the
// framework carries the same ones.
template <class Base> class TDVSecondEvents : public Base {
public:
    using Base::Base;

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
    // clang-format off
    void DoAfterOpen() override { Base::DoAfterOpen(); Fire(DVAfterOpen); }
    void DoBeforeInsert() override { Base::DoBeforeInsert(); Fire(DVBeforeInsert); }
    void DoBeforeEdit() override { Base::DoBeforeEdit(); Fire(DVBeforeEdit); }
    void DoAfterEdit() override { Base::DoAfterEdit(); Fire(DVAfterEdit); }
    void DoBeforePost() override { Base::DoBeforePost(); Fire(DVBeforePost); }
    void DoAfterPost() override { Base::DoAfterPost(); Fire(DVAfterPost); }
    void DoBeforeCancel() override { Base::DoBeforeCancel(); Fire(DVBeforeCancel); }
    void DoAfterCancel() override { Base::DoAfterCancel(); Fire(DVAfterCancel); }
    void DoBeforeDelete() override { Base::DoBeforeDelete(); Fire(DVBeforeDelete); }
    void DoAfterScroll() override { Base::DoAfterScroll(); Fire(DVAfterScroll); }
    void DoBeforeScroll() override { Base::DoBeforeScroll(); Fire(DVBeforeScroll); }
    void DoOnNewRecord() override { Base::DoOnNewRecord(); Fire(DVOnNewRecord); }
    void DoOnCalcFields() override { Base::DoOnCalcFields(); Fire(DVOnCalcFields); }
    // clang-format on

private:
    void Fire(const vcl::TDataSetNotifyEvent& Event) {
        if (Event)
            Event(this);
    }
};

class TDVClientDataSet : public TDVSecondEvents<vcl::TClientDataSet> {
public:
    explicit TDVClientDataSet(vcl::TComponent* AOwner) : TDVSecondEvents<vcl::TClientDataSet>(AOwner) {}
    ~TDVClientDataSet() override { DestroyCursor(); }

protected:
    vcl::TDataPacket DoGetRecords(int32_t Count, int32_t& RecsOut, int32_t Options, const std::string& CommandText,
                                  vcl::TParams* Params) override;
};
