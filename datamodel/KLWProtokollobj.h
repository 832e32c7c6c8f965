// The business rules of the call log.
#pragma once

#include "datamodel/vzbaseobj.h"

class TCustomKLWProtokoll : public TBaseKLWProtokoll {
public:
    using TBaseKLWProtokoll::TBaseKLWProtokoll;
};
