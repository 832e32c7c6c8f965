// The business rules of addresses.
#pragma once

#include "datamodel/vzbaseobj.h"

class TCustomAdressen : public TBaseAdressen {
public:
    using TBaseAdressen::TBaseAdressen;
};
