// The business rules of countries.
#pragma once

#include "datamodel/vzbaseobj.h"

class TCustomLaender : public TBaseLaender {
public:
    using TBaseLaender::TBaseLaender;
};
