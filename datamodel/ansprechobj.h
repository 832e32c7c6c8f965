// The business rules of contact persons: the defaults of a new one, the phone search index on
// every write, the display name, and the selection of one address's contact persons.
#pragma once

#include "datamodel/vzbaseobj.h"

class TCustomAnsprech : public TBaseAnsprech {
public:
    using TBaseAnsprech::TBaseAnsprech;

    // Only the contact persons of this address (its LFDNR); none is off.
    TDVDBObject* Adresse() const { return FAdresse; }
    void SetAdresse(TDVDBObject* Value);

    void ResetState() override;
    void BuildWhere() override;
    void SetFilterParams(vcl::TParams* Params) override;

protected:
    void DoNewRecord() override;
    void DoCalcFields() override;
    void DoBeforePost() override;

private:
    // A column's text, empty when the live database lacks the column.
    std::string TextOf(const char* OutputName) const;

    TDVDBObject* FAdresse = nullptr;
    bool FAdresseWritten = false;
};
