// The business rules of salutations.
#pragma once

#include "datamodel/vzbaseobj.h"

class TCustomBrAnrede : public TBaseBrAnrede {
public:
    using TBaseBrAnrede::TBaseBrAnrede;
};
