// The business rules of users.
#pragma once

#include "datamodel/vzbaseobj.h"

class TCustomBenutzer : public TBaseBenutzer {
public:
    using TBaseBenutzer::TBaseBenutzer;
};
