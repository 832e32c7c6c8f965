// The query definitions of the suite data module that the entity classes, the call monitor and
// the data module itself use: what the module's form holds for them, made in code. Each
// definition registers with the meta connection, which frees it.
#pragma once

#include "database/DVQuery.h"

struct TSuiteQueryDefinitions {
    TDVQuery* dvqAdressen = nullptr;
    TDVQuery* dvqAnsprech = nullptr;
    TDVQuery* dvqKontakte = nullptr;
    TDVQuery* dvqGruppen = nullptr;
    TDVQuery* dvqLaender = nullptr;
    TDVQuery* dvqBenutzer = nullptr;
    TDVQuery* dvqBrAnrede = nullptr;
    TDVQuery* dvqKLWProtokoll = nullptr;
    TDVQuery* dvqQGrZuord = nullptr;
    TDVQuery* dvqAdressenEMailAdr = nullptr;
    TDVQuery* dvqAufgaben = nullptr;
};

// Makes the eleven definitions on the connection, owned by Owner (none: the connection frees
// them). The main tables' columns are the catalogue's (vzcatalog.def) in design order.
TSuiteQueryDefinitions CreateSuiteQueryDefinitions(vcl::TComponent* Owner, TDVMetaConnection* Connection);
