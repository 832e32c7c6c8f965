/*
 * Defines how the entity classes hand out their objects: each factory method takes the class's
 * query definition from the data module and passes it to VZObject with a provider, a generator and
 * a read-only flag. One macro writes the same six methods for every class, so a change to it
 * reaches all of them. The data module must exist before any of these methods is called.
 */
#include "datamodel/vzobj.h"

#include "datamodel/vzbldm.h"

namespace {

// Looks at the global pointer on every call and keeps no copy, so a module created or replaced
// later is picked up. DatabaseError throws, so the dereference is reached only with a module
// present. As callers use the result as an argument, the exception comes before VZObject is
// entered.
TdmVZBL& Module() {
    if (!dmVZBL)
        vcl::DatabaseError("Das Datenmodul dmVZBL fehlt");
    return *dmVZBL;
}

} // namespace

// An object on a provider of its own answers with new ones on that provider and generator,
// a pooled one with pooled ones.
#define KX_VZ_FINAL_BODY(X)                                                                                            \
    T##X* T##X::PoolEditable() {                                                                                       \
        return VZObject<T##X>(Module().dvq##X, nullptr, nullptr, false);                                               \
    }                                                                                                                  \
    T##X* T##X::PoolReadOnly() {                                                                                       \
        return VZObject<T##X>(Module().dvq##X, nullptr, nullptr, true);                                                \
    }                                                                                                                  \
    T##X* T##X::CreateEditable(TDVDBProvider* Provider, vcl::IPtr<IDVDBGenerator> Generator) {                        \
        return VZObject<T##X>(Module().dvq##X, Provider, Generator, false);                                            \
    }                                                                                                                  \
    T##X* T##X::CreateReadOnly(TDVDBProvider* Provider, vcl::IPtr<IDVDBGenerator> Generator) {                        \
        return VZObject<T##X>(Module().dvq##X, Provider, Generator, true);                                             \
    }                                                                                                                  \
    TDVDBObject* T##X::NewEditable() {                                                                                 \
        return HasOwnProvider ? static_cast<TDVDBObject*>(CreateEditable(Provider, Generator)) : PoolEditable();       \
    }                                                                                                                  \
    TDVDBObject* T##X::NewReadOnly() {                                                                                 \
        return HasOwnProvider ? static_cast<TDVDBObject*>(CreateReadOnly(Provider, Generator)) : PoolReadOnly();       \
    }

// The name is pasted into both the class and the definition: Adressen gives TAdressen and
// dvqAdressen, so the two must agree letter for letter. A further entity class needs its line here
// as well as a dvq member in the module.
KX_VZ_FINAL_BODY(Adressen)
KX_VZ_FINAL_BODY(Ansprech)
KX_VZ_FINAL_BODY(Gruppen)
KX_VZ_FINAL_BODY(Kontakte)
KX_VZ_FINAL_BODY(Laender)
KX_VZ_FINAL_BODY(Benutzer)
KX_VZ_FINAL_BODY(BrAnrede)
KX_VZ_FINAL_BODY(KLWProtokoll)
KX_VZ_FINAL_BODY(QGrZuord)
