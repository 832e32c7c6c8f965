// The business rules of address groups.
#pragma once

#include "datamodel/vzbaseobj.h"

class TCustomGruppen : public TBaseGruppen {
public:
    using TBaseGruppen::TBaseGruppen;
};
