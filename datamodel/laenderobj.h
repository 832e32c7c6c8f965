// The business rules of countries: finding a country by its code, and the 35 default
// countries of a new table.
#pragma once

#include "datamodel/vzbaseobj.h"

#include <string>

class TCustomLaender : public TBaseLaender {
public:
    using TBaseLaender::TBaseLaender;

    // The country whose LANDESKUERZEL is the text (case ignored) becomes current.
    bool LocateLandeskuerzel(const std::string& Text);
    // OpenAll, then the default countries (not when OnlyIfEmpty and the table has a row; a
    // country that exists already is updated only with Overwrite).
    using TBaseLaender::OpenAll;
    virtual void OpenAll(bool OnlyIfEmpty, bool Overwrite);
};
