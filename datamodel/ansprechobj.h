// The business rules of contact persons.
#pragma once

#include "datamodel/vzbaseobj.h"

class TCustomAnsprech : public TBaseAnsprech {
public:
    using TBaseAnsprech::TBaseAnsprech;
};
