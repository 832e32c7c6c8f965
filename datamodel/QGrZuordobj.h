// The business rules of group assignments.
#pragma once

#include "datamodel/vzbaseobj.h"

class TCustomQGrZuord : public TBaseQGrZuord {
public:
    using TBaseQGrZuord::TBaseQGrZuord;
};
