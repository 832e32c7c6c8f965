// The business rules of the call log: the caller's address as one display text.
#pragma once

#include "datamodel/vzbaseobj.h"

class TCustomKLWProtokoll : public TBaseKLWProtokoll {
public:
    using TBaseKLWProtokoll::TBaseKLWProtokoll;

protected:
    void DoCalcFields() override;
};
