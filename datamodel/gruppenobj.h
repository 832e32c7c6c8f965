// The business rules of address groups: the defaults of a new group, finding a group by its
// short name, and the five default groups of a new table.
#pragma once

#include "datamodel/vzbaseobj.h"

#include <string>

class TCustomGruppen : public TBaseGruppen {
public:
    using TBaseGruppen::TBaseGruppen;

    // The group whose KURZBEZ is the text (case ignored) becomes current.
    virtual bool LocateKurzbez(const std::string& Text);
    // OpenAll, then the default groups (not when OnlyIfEmpty and the table has a row; a group
    // that exists already is updated only with Overwrite).
    using TBaseGruppen::OpenAll;
    virtual void OpenAll(bool OnlyIfEmpty, bool Overwrite);

protected:
    void DoNewRecord() override;
};
