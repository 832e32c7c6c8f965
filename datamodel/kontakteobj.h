// The business rules of contact records.
#pragma once

#include "datamodel/vzbaseobj.h"

class TCustomKontakte : public TBaseKontakte {
public:
    using TBaseKontakte::TBaseKontakte;
};
