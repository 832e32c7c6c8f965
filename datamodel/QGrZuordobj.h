// The business rules of group assignments: a new assignment is dated now.
#pragma once

#include "datamodel/vzbaseobj.h"

class TCustomQGrZuord : public TBaseQGrZuord {
public:
    using TBaseQGrZuord::TBaseQGrZuord;

protected:
    void DoNewRecord() override;
};
