// The data module of the suite database: the designed schema and the query definitions of the
// suite (meta connection, live schema holder, object modeller), the 17 number generators, the
// two database providers and the connection of the current mandator with its heartbeat.
//
// One instance per program, in dmVZBL; its constructor does what loading the module does (the
// components, the catalogue, the query definitions) and then DataModuleCreate, its destructor
// DataModuleDestroy. The business objects find their query definitions here.
#pragma once

#include "database/DVDBDBXProvider.h"
#include "database/DVDBGenerator.h"
#include "database/DVDBUniProvider.h"
#include "database/DVMetaData.h"
#include "database/DVQuery.h"
#include "datamodel/vzbldmQueries.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/SysUtils.h"

#include <memory>
#include <string>

class TdmVZBL : public vcl::TComponent, public TSuiteQueryDefinitions {
public:
    // Sets dmVZBL to the new module before anything of it runs (as a program's form
    // creation does), then loads the module and runs DataModuleCreate.
    explicit TdmVZBL(vcl::TComponent* AOwner);
    // DataModuleDestroy, then the model (query definitions and their statements) before the
    // providers; clears dmVZBL when it is this module.
    ~TdmVZBL() override;
    TdmVZBL(const TdmVZBL&) = delete;
    TdmVZBL& operator=(const TdmVZBL&) = delete;

    // ---- Schema and query model (owned by the module; the meta connection owns its meta
    // tables, procedures and query definitions)
    TDVMetaConnection* dmcMain = nullptr;
    TDVMetaData* dmdMain = nullptr;
    TDVDBObjModeller* dvmMain = nullptr;
    // The meta tables whose creation brings default rows (found in the catalogue).
    TDVMetaTable* dmtLaender = nullptr;
    TDVMetaTable* dmtGruppen = nullptr;
    TDVMetaTable* dmtBrAnrede = nullptr;
    TDVMetaTable* dmtBenutzer = nullptr;
    // The query definitions dvqAdressen ... dvqAufgaben are the members of the second base
    // (made by CreateQueryDefinitions, registered with dmcMain).

    // ---- Number generators, in the order of creation (made without provider)
    vcl::IPtr<IDVDBGenerator> GEN_LFDNR;
    vcl::IPtr<IDVDBGenerator> GEN_KUNNR;
    vcl::IPtr<IDVDBGenerator> GEN_LFRNR;
    vcl::IPtr<IDVDBGenerator> GEN_MABNR;
    vcl::IPtr<IDVDBGenerator> GEN_ARTNR;
    vcl::IPtr<IDVDBGenerator> GEN_ATRANNR;
    vcl::IPtr<IDVDBGenerator> GEN_ATRABNR;
    vcl::IPtr<IDVDBGenerator> GEN_ATRLSNR;
    vcl::IPtr<IDVDBGenerator> GEN_ATRRGNR;
    vcl::IPtr<IDVDBGenerator> GEN_ATRRBNR;
    vcl::IPtr<IDVDBGenerator> GEN_ATRGSNR;
    vcl::IPtr<IDVDBGenerator> GEN_BSTBANR;
    vcl::IPtr<IDVDBGenerator> GEN_BSTBENR;
    vcl::IPtr<IDVDBGenerator> GEN_BSTWENR;
    vcl::IPtr<IDVDBGenerator> GEN_BSTSTNR;
    vcl::IPtr<IDVDBGenerator> GEN_BSTSONR;
    vcl::IPtr<IDVDBGenerator> GEN_BSTERNR;
    static constexpr int GeneratorCount = 17;
    // The member of each generator, in the order of creation.
    vcl::IPtr<IDVDBGenerator>* Generators(int Index);

    // ---- Providers (owned by the module)
    TDVDBDBXProvider* ndpDBX = nullptr;
    TDVDBUniProvider* ndpUni = nullptr;

    // ---- Heartbeat
    std::unique_ptr<TDVDBQuery> HeartbeatQuery;
    // When the next heartbeat is due; 0 = off.
    vcl::TDateTime NextHeartbeat = 0;

    // ---- Handlers of the module and its components
    void DataModuleCreate();
    void DataModuleDestroy();
    // A new table's default rows (OnChanged of its meta table): each acts only when the meta
    // table's NewTable is set and clears it in every case; an error of a write reaches the
    // caller after the object went back to its pool.
    void dmtLaenderChanged(vcl::TObject* Sender);
    void dmtGruppenChanged(vcl::TObject* Sender);
    void dmtBrAnredeChanged(vcl::TObject* Sender);
    // The first user: the administrator ADM (LFDNR 1, every product, an empty password).
    void dmtBenutzerChanged(vcl::TObject* Sender);
    // Adds the appointment categories of each task (a selectable procedure) to the task query.
    void dvqAufgabenGenerate(vcl::TObject* Sender, std::string& SelectCol, std::string& SelectFrom);

    // ---- Connection of the current mandator
    // The mandator's server and database file and the program data's login onto both providers.
    void PrepareConnection();
    // Opens the program's provider and starts the heartbeat (due in five minutes).
    void Connect();
    // Compares the designed schema with the live one and sets the probe variables.
    void CheckMetaData();
    // Called every second; runs the heartbeat statement when it is due. Never raises: a
    // failure is logged and stops the heartbeat until the next Connect.
    void Heartbeat();
    // Stops the heartbeat, ends an open transaction (commit, else rollback), closes.
    void Disconnect();
    // Chooses the program's provider and its database kind by the suite settings, binds the
    // model and the generators to it and sets the parameters on both providers.
    void SetConnectionParams(const std::string& Server, const std::string& Database, const std::string& User,
                             const std::string& Password, const std::string& Role);

private:
    void CreateComponents();
    void FreeModel();
    // The query definitions of the suite (datamodel/vzbldmQueries), with this module as owner
    // on dmcMain, after the catalogue is loaded.
    void CreateQueryDefinitions();
    void SetFixedProviderParams();
    void UseAlternativeDBXDriver();
    void ScheduleHeartbeat();
};

// The program's one data module (set while a module exists).
extern TdmVZBL* dmVZBL;
