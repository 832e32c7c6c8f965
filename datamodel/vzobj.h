// The final classes of the nine suite entities, the only ones that are instantiated. Each hands
// out objects bound to its query definition of the data module dmVZBL: from the definition's
// pool on the program's provider (PoolEditable, PoolReadOnly), or new on a provider and
// generator of the caller's (CreateEditable, CreateReadOnly). Every object so obtained goes
// back through DropPool.
#pragma once

#include "datamodel/BrAnredeobj.h"
#include "datamodel/Benutzerobj.h"
#include "datamodel/KLWProtokollobj.h"
#include "datamodel/QGrZuordobj.h"
#include "datamodel/adressenobj.h"
#include "datamodel/ansprechobj.h"
#include "datamodel/gruppenobj.h"
#include "datamodel/kontakteobj.h"
#include "datamodel/laenderobj.h"

#include <string>

// Takes an object through the framework's factory and checks that it is of class TX.
template <class TX>
TX* VZObject(TDVQuery* Query, TDVDBProvider* Provider, vcl::IPtr<IDVDBGenerator> Generator, bool ReadOnly) {
    TDVDBObject* object = GetPoolObject(
        [](TDVQuery* Q, TDVDBProvider* P, vcl::IPtr<IDVDBGenerator> G, bool R) -> TDVDBObject* {
            auto* made = new TX(Q, P, G, R);
            try {
                made->AfterConstruction();
            } catch (...) {
                delete made;
                throw;
            }
            return made;
        },
        Query, Provider, Generator, 0, ReadOnly);
    if (auto* typed = dynamic_cast<TX*>(object))
        return typed;
    DropPoolObject(object);
    throw vcl::EInvalidCast("Ungültige Typumwandlung");
}

#define KX_VZ_FINAL_CLASS(X)                                                                                           \
    class T##X : public TCustom##X {                                                                                   \
    public:                                                                                                            \
        using TCustom##X::TCustom##X;                                                                                  \
        std::string ClassName() const override { return "T" #X; }                                                      \
        static T##X* PoolEditable();                                                                                   \
        static T##X* PoolReadOnly();                                                                                   \
        static T##X* CreateEditable(TDVDBProvider* Provider, vcl::IPtr<IDVDBGenerator> Generator);                    \
        static T##X* CreateReadOnly(TDVDBProvider* Provider, vcl::IPtr<IDVDBGenerator> Generator);                    \
        TDVDBObject* NewEditable() override;                                                                           \
        TDVDBObject* NewReadOnly() override;                                                                           \
    }

KX_VZ_FINAL_CLASS(Adressen);
KX_VZ_FINAL_CLASS(Ansprech);
KX_VZ_FINAL_CLASS(Gruppen);
KX_VZ_FINAL_CLASS(Kontakte);
KX_VZ_FINAL_CLASS(Laender);
KX_VZ_FINAL_CLASS(Benutzer);
KX_VZ_FINAL_CLASS(BrAnrede);
KX_VZ_FINAL_CLASS(KLWProtokoll);
KX_VZ_FINAL_CLASS(QGrZuord);

#undef KX_VZ_FINAL_CLASS
