// The business rules of salutations: finding a salutation, and the seven default salutations
// of a new table with their letter salutations.
#pragma once

#include "datamodel/vzbaseobj.h"

#include <string>

class TCustomBrAnrede : public TBaseBrAnrede {
public:
    using TBaseBrAnrede::TBaseBrAnrede;

    // The salutation whose ANREDE is the text (case ignored) becomes current.
    bool LocateAnrede(const std::string& Text);
    // OpenAll, then the default salutations (not when OnlyIfEmpty and the table has a row; a
    // salutation that exists already is updated only with Overwrite).
    using TBaseBrAnrede::OpenAll;
    virtual void OpenAll(bool OnlyIfEmpty, bool Overwrite);
};
