// The business rules of contact records: the defaults of a new record, the name shown (its
// own, else the address's), the selection of one address's records and the date's display.
#pragma once

#include "datamodel/vzbaseobj.h"

class TCustomKontakte : public TBaseKontakte {
public:
    using TBaseKontakte::TBaseKontakte;

    // Only the contact records of this address (its LFDNR); none is off.
    TDVDBObject* Adresse() const { return FAdresse; }
    void SetAdresse(TDVDBObject* Value);

    void ResetState() override;
    void BuildWhere() override;
    void SetFilterParams(vcl::TParams* Params) override;
    void InitFieldFormats() override;

protected:
    void DoNewRecord() override;
    void DoCalcFields() override;

private:
    TDVDBObject* FAdresse = nullptr;
    // Whether the last BuildWhere wrote the address condition.
    bool FAdresseWritten = false;
};
