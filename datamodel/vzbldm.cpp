/*
 * Builds the suite's schema model and query definitions, keeps the two database providers and
 * holds one connection with a periodic heartbeat. Construction loads the catalogue, hooks the
 * handlers and makes generators and providers; nothing is connected yet. The order afterwards is
 * PrepareConnection, which closes what was open and binds model and generators to the chosen
 * provider, then Connect, then Heartbeat at intervals until Disconnect. Connect and Disconnect
 * find that provider through PrgData()->DBProvider, which is shared with the rest of the program.
 * The OnChanged handlers write the first rows of a new table through pooled objects.
 */
#include "datamodel/vzbldm.h"

#include "Runtime/kxDateUtils.h"
#include "Runtime/kxStr.h"
#include "database/DVDBObject.h"
#include "database/diagnosysobj.h"
#include "database/kxVZBLConnection.h"
#include "database/prgdataobj.h"
#include "datamodel/vzbaseobj.h"
#include "datamodel/vzbldmQueries.h"
#include "datamodel/vzcatalog.h"
#include "datamodel/vzobj.h"

#include <filesystem>

TdmVZBL* dmVZBL = nullptr;

namespace {

// Position i here and position i in Generators() must stand for the same generator, since
// DataModuleCreate pairs them by index: 0 is GEN_LFDNR, 16 is GEN_BSTERNR. Two swapped names would
// still compile. A further generator needs an entry in both lists and a higher GeneratorCount.
constexpr const char* GeneratorNames[TdmVZBL::GeneratorCount] = {
    "GEN_LFDNR",   "GEN_KUNNR",   "GEN_LFRNR",   "GEN_MABNR",   "GEN_ARTNR",   "GEN_ATRANNR",
    "GEN_ATRABNR", "GEN_ATRLSNR", "GEN_ATRRGNR", "GEN_ATRRBNR", "GEN_ATRGSNR", "GEN_BSTBANR",
    "GEN_BSTBENR", "GEN_BSTWENR", "GEN_BSTSTNR", "GEN_BSTSONR", "GEN_BSTERNR",
};

constexpr const char* HeartbeatSQL = "select LFDNR from ADRESSEN where LFDNR=";
constexpr int32_t HeartbeatMinutes = 5;

TDVMetaTable* CatalogueTable(TDVMetaConnection* Connection, const char* Name) {
    TDVMetaTable* table = Connection->FindTable(Name);
    if (!table)
        throw vcl::Exception(std::string("Die Tabelle ") + Name + " fehlt im Katalog");
    return table;
}

// Clears the table's NewTable on every way out of a handler.
class TNewTableDone {
public:
    explicit TNewTableDone(TDVMetaTable* Table) : FTable(Table) {}
    // Runs when the handler returns, after WithPooled has given its object back, so NewTable is
    // still set while the rows are written. It is cleared after an error too, so the rows are not
    // tried again unless NewTable is set anew.
    ~TNewTableDone() { FTable->NewTable = false; }
    TNewTableDone(const TNewTableDone&) = delete;
    TNewTableDone& operator=(const TNewTableDone&) = delete;

private:
    TDVMetaTable* FTable;
};

// Runs Fill on an editable object from the pool and gives it back on every way out; after
// an error of Fill a failing give-back is only logged, the first error is the one raised.
template <class T, class F> void WithPooled(F Fill) {
    T* object = T::PoolEditable();
    try {
        Fill(object);
    } catch (...) {
        try {
            DropPool(object);
        } catch (std::exception& E) {
            DGS()->AddException(E, "DropPool nach einem Fehler");
        }
        // Raises the error of Fill again, not the one from DropPool that was handled just above.
        throw;
    }
    DropPool(object);
}

// The default rows of a lookup table, each posted in a transaction of its own.
template <class T> void WriteDefaultRowsOf(TDVMetaTable* Table) {
    if (!Table->NewTable)
        return;
    TNewTableDone done(Table);
    WithPooled<T>([](T* Object) {
        Object->AutoLock = true;
        Object->AutoRefresh = true;
        Object->AutoTransaction = true;
        Object->OpenAll(true, false);
    });
}

} // namespace

TdmVZBL::TdmVZBL(vcl::TComponent* AOwner) : vcl::TComponent(AOwner) {
    dmVZBL = this;
    try {
        CreateComponents();
        DataModuleCreate();
    } catch (...) {
        // A constructor that throws gets no destructor call for its own class, so the global
        // pointer and the model are cleaned up here. The comparison leaves dmVZBL alone if it
        // points to another module by now.
        if (dmVZBL == this)
            dmVZBL = nullptr;
        FreeModel();
        throw;
    }
}

TdmVZBL::~TdmVZBL() {
    Destroying();
    try {
        DataModuleDestroy();
    } catch (...) {
        // A close that fails at the end of the program changes nothing any more.
    }
    // The model is freed by hand so that its place before the providers is certain;
    // DestroyComponents then takes what the module still owns. dmVZBL is cleared last, so code
    // running during the teardown can still reach the module.
    FreeModel();
    DestroyComponents();
    if (dmVZBL == this)
        dmVZBL = nullptr;
}

void TdmVZBL::FreeModel() {
    // The query definitions' statements and pooled objects live on the providers: they go first.
    delete dmcMain;
    dmcMain = nullptr;
    delete dvmMain;
    dvmMain = nullptr;
    delete dmdMain;
    dmdMain = nullptr;
}

// Gives the address of the member, so that the loops can fill, rebind and reset the generators in
// place. Index must lie in 0 to GeneratorCount - 1 and is not checked.
vcl::IPtr<IDVDBGenerator>* TdmVZBL::Generators(int Index) {
    vcl::IPtr<IDVDBGenerator>* const all[GeneratorCount] = {
        &GEN_LFDNR,   &GEN_KUNNR,   &GEN_LFRNR,   &GEN_MABNR,   &GEN_ARTNR,   &GEN_ATRANNR,
        &GEN_ATRABNR, &GEN_ATRLSNR, &GEN_ATRRGNR, &GEN_ATRRBNR, &GEN_ATRGSNR, &GEN_BSTBANR,
        &GEN_BSTBENR, &GEN_BSTWENR, &GEN_BSTSTNR, &GEN_BSTSONR, &GEN_BSTERNR,
    };
    return all[Index];
}

void TdmVZBL::CreateComponents() {
    dmcMain = new TDVMetaConnection(this);
    dmcMain->SetName("dmcMain");
    dmdMain = new TDVMetaData(this);
    dmdMain->SetName("dmdMain");
    dmcMain->SetDVMetaData(dmdMain);
    dvmMain = new TDVDBObjModeller(this);
    dvmMain->SetName("dvmMain");
    dvmMain->SetDVMetaConnection(dmcMain);
    LoadSuiteCatalogue(dmcMain);
    dmtLaender = CatalogueTable(dmcMain, "LAENDER");
    dmtGruppen = CatalogueTable(dmcMain, "GRUPPEN");
    dmtBrAnrede = CatalogueTable(dmcMain, "BRANREDE");
    dmtBenutzer = CatalogueTable(dmcMain, "BENUTZER");
    CreateQueryDefinitions();
    // Attached only when the four dmt pointers are set, because the handlers read these and not
    // their Sender. The captured this stays valid, as FreeModel deletes the meta connection with
    // its tables before the module is gone.
    dmtLaender->OnChanged = [this](vcl::TObject* Sender) { dmtLaenderChanged(Sender); };
    dmtGruppen->OnChanged = [this](vcl::TObject* Sender) { dmtGruppenChanged(Sender); };
    dmtBrAnrede->OnChanged = [this](vcl::TObject* Sender) { dmtBrAnredeChanged(Sender); };
    dmtBenutzer->OnChanged = [this](vcl::TObject* Sender) { dmtBenutzerChanged(Sender); };
    if (dvqAufgaben)
        dvqAufgaben->OnGenerate = [this](vcl::TObject* Sender, std::string& SelectCol, std::string& SelectFrom) {
            dvqAufgabenGenerate(Sender, SelectCol, SelectFrom);
        };
}

void TdmVZBL::CreateQueryDefinitions() {
    static_cast<TSuiteQueryDefinitions&>(*this) = CreateSuiteQueryDefinitions(this, dmcMain);
}

// The generators start with a null provider and get the real one in SetConnectionParams. The
// default generator can be set only after the loop has filled GEN_LFDNR.
void TdmVZBL::DataModuleCreate() {
    // The program data's DBXIniProtect asks for connection definitions held in memory; this
    // system has no connection files, so there is nothing to protect.
    for (int i = 0; i < GeneratorCount; ++i)
        *Generators(i) = GetDVDBGenerator(nullptr, GeneratorNames[i]);
    ndpUni = new TDVDBUniProvider(this);
    ndpDBX = new TDVDBDBXProvider(this);
    SetFixedProviderParams();
    SetDefaultLfdnrGenerator(GEN_LFDNR);
    vcl::Randomize();
}

// Holds the settings that do not depend on the mandator; server, database and login follow in
// SetConnectionParams. A reconnect does not run this again, so values that UseAlternativeDBXDriver
// has overwritten stay overwritten.
void TdmVZBL::SetFixedProviderParams() {
    ndpUni->SetName("ndpUni");
    ndpUni->SetDBaseType(dbtFirebird);
    TDVUniConnection* uni = ndpUni->UniConnection();
    uni->SetLoginPrompt(false);
    uni->Options().EnableFMTBCD = true;
    uni->SetProviderName("InterBase");
    uni->SpecificOptions()->SetValues("InterBase.UseUnicode", "False");
    // Every byte passes unchanged between the program and an ISO8859_1 database.
    uni->SpecificOptions()->SetValues("InterBase.Charset", "ISO8859_1");

    ndpDBX->SetName("ndpDBX");
    ndpDBX->SetDBaseType(dbtFirebird);
    db::TSQLConnection* dbx = ndpDBX->SQLConnection();
    dbx->SetLoginPrompt(false);
    dbx->SetDriverName("InterBase");
    dbx->SetLibraryName("dbxint30.dll");
    dbx->SetVendorLib("gds32.DLL");
    dbx->SetGetDriverFunc("getSQLDriverINTERBASE");
    vcl::TStrings* p = dbx->Params();
    p->SetValues("BlobSize", "-1");
    p->SetValues("CommitRetain", "False");
    p->SetValues("ErrorResourceFile", "");
    p->SetValues("LocaleCode", "0000");
    p->SetValues("ServerCharSet", "ISO8859_1");
    p->SetValues("SQLDialect", "3");
    p->SetValues("Interbase TransIsolation", "ReadCommited");
    p->SetValues("WaitOnLocks", "False");
    p->SetValues("Reconnect", "True");
    dbx->SetSQLHourGlass(false);
}

void TdmVZBL::UseAlternativeDBXDriver() {
    db::TSQLConnection* dbx = ndpDBX->SQLConnection();
    dbx->SetDriverName("DevartInterBase");
    dbx->SetLibraryName("dbexpida40.dll");
    dbx->SetVendorLib("gds32.DLL");
    dbx->SetGetDriverFunc("getSQLDriverInterBase");
    vcl::TStrings* p = dbx->Params();
    p->SetValues("DevartInterBase TransIsolation", "ReadCommited");
    p->SetValues("WaitOnLocks", "False");
    p->SetValues("Charset", "ISO8859_1");
    p->SetValues("CharLength", "1");
    p->SetValues("EnableBCD", "True");
    p->SetValues("OptimizedNumerics", "False");
    p->SetValues("UseUnicode", "False");
    p->SetValues("SQLDialect", "3");
    p->SetValues("BlobSize", "-1");
    p->SetValues("CommitRetain", "False");
    p->SetValues("Reconnect", "True");
}

void TdmVZBL::DataModuleDestroy() {
    // Nothing may draw from a generator of this module once its providers are gone.
    if (GEN_LFDNR && DefaultLfdnrGenerator() == GEN_LFDNR)
        SetDefaultLfdnrGenerator(nullptr);
    for (int i = 0; i < GeneratorCount; ++i)
        Generators(i)->reset();
    // Disconnect finds the connection to close through PrgData()->DBProvider, so that pointer may
    // be cleared only afterwards. The pools are emptied while dmcMain still exists; the destructor
    // deletes it next.
    Disconnect();
    dmcMain->ClearPools();
    TPrgData* prg = PrgData();
    // Only a provider of this module is taken out of the program data, because it will be
    // destroyed with the module; one set elsewhere stays.
    if (prg->DBProvider && (prg->DBProvider == ndpDBX || prg->DBProvider == ndpUni))
        prg->DBProvider = nullptr;
}

void TdmVZBL::SetConnectionParams(const std::string& Server, const std::string& Database, const std::string& User,
                                  const std::string& Password, const std::string& Role) {
    // Has to come first: it closes the old provider, which could no longer be found once the
    // switch below has replaced DBProvider.
    Disconnect();
    if (!ProgramSettings)
        throw vcl::Exception("Die Suite-Einstellungen fehlen: kein Datenbank-Provider w\xE4hlbar");
    TPrgData* prg = PrgData();
    // 0 chooses ndpDBX and 2 chooses ndpUni. Another value, such as 1, keeps the provider already
    // set, which may be null; the null is then passed on to the model and the generators, and
    // Connect raises an error for it.
    switch (ProgramSettings->ProviderTag) {
    case 0:
        prg->DBProvider = ndpDBX;
        break;
    case 2:
        prg->DBProvider = ndpUni;
        break;
    default:
        break;
    }
    TDVDBProvider* provider = prg->DBProvider;
    if (provider) {
        switch (ProgramSettings->DataBaseType) {
        case dbtFirebird:
        case dbtInterbase:
            provider->SetDBaseType(ProgramSettings->DataBaseType);
            break;
        default:
            break;
        }
        // Placed after the switch so that UsePGSQL wins: with DataBaseType dbtFirebird and
        // UsePGSQL set, the provider ends at dbtPostgreSQL.
        if (prg->UsePGSQL)
            provider->SetDBaseType(dbtPostgreSQL);
    }
    dmcMain->SetDVDBProvider(provider);
    dmdMain->DVDBProvider = provider;
    for (int i = 0; i < GeneratorCount; ++i)
        if (*Generators(i))
            (*Generators(i))->SetProvider(provider);
    if (std::filesystem::exists(AddPathDelim(prg->ExeFolder, '/') + "dbexpida40.dll"))
        UseAlternativeDBXDriver();
    ndpDBX->SetHostName(Server);
    ndpDBX->SetDatabase(Database);
    ndpDBX->SetUserName(User);
    ndpDBX->SetPassword(Password);
    ndpDBX->SetRoleName(Role);
    ndpUni->SetHostName(Server);
    ndpUni->SetDatabase(Database);
    ndpUni->SetUserName(prg->UsePGSQL ? AnsiUpperCase(User) : User);
    ndpUni->SetPassword(Password);
    ndpUni->SetRoleName(Role);
    db::TSQLConnection* dbx = ndpDBX->SQLConnection();
    // The driver choices of this module give dbxint30.dll or dbexpida40.dll, so this matches only
    // a library name that was set elsewhere.
    if (SameText(dbx->LibraryName(), "dbxup_fb.dll", false)) {
        dbx->SetLibraryName("dbxint30.dll");
        dbx->SetGetDriverFunc("getSQLDriverINTERBASE");
    }
}

void TdmVZBL::PrepareConnection() {
    if (!VZBLConnection)
        throw vcl::Exception("Die Suite-Verbindung fehlt: keine Datenbank des Mandanten bekannt");
    TPrgData* prg = PrgData();
    SetConnectionParams(VZBLConnection->GetMandatorValue(0), VZBLConnection->GetMandatorValue(1), prg->DBUser,
                        prg->DBPassword, prg->DBRole);
}

void TdmVZBL::Connect() {
    TDVDBProvider* provider = PrgData()->DBProvider;
    if (!provider)
        throw vcl::Exception("Kein Datenbank-Provider gew\xE4hlt (Suite-Einstellung ProviderTag)");
    // The due time is set last, so a failure of Open or CreateQuery leaves no new one behind. The
    // 0 in the statement is a filler that Heartbeat replaces before each run.
    provider->Open();
    HeartbeatQuery = provider->CreateQuery(std::string(HeartbeatSQL) + "0", false);
    ScheduleHeartbeat();
}

void TdmVZBL::ScheduleHeartbeat() {
    NextHeartbeat = IncMinute(HeartbeatMinutes, vcl::Now());
}

void TdmVZBL::CheckMetaData() {
    dmcMain->CheckDatabase();
    PrepareMetaFieldSize(dmdMain->IstData()->Tables(), dmcMain);
}

void TdmVZBL::Heartbeat() {
    if (NextHeartbeat == 0 || vcl::Now() < NextHeartbeat)
        return;
    try {
        DGS()->DebugAdd("Heartbeat", "", "Poch");
        // The random number varies the statement from beat to beat. It does not matter whether
        // such a row exists, since no result is read; only an error counts.
        HeartbeatQuery->SetSQL(HeartbeatSQL + std::to_string(vcl::Random(2147483647)));
        try {
            HeartbeatQuery->Open();
        } catch (...) {
            HeartbeatQuery->DataSet->Close();
            throw;
        }
        HeartbeatQuery->DataSet->Close();
        // Counted from the end of the query: a beat that starts at 10:00:00 and takes 3 seconds is
        // followed by the next at 10:05:03.
        ScheduleHeartbeat();
    } catch (std::exception& E) {
        // The connection is probably gone: say so before the heartbeat falls silent.
        NextHeartbeat = 0;
        DGS()->AddException(E, "Heartbeat fehlgeschlagen, angehalten bis zum n\xE4" "chsten Verbinden");
    } catch (...) {
        NextHeartbeat = 0;
        DGS()->Add("Heartbeat", "", "Heartbeat fehlgeschlagen, angehalten bis zum n\xE4" "chsten Verbinden");
    }
}

void TdmVZBL::Disconnect() {
    NextHeartbeat = 0;
    HeartbeatQuery.reset();
    if (TDVDBProvider* provider = PrgData()->DBProvider) {
        if (provider->InTransaction()) {
            try {
                provider->Commit();
            } catch (...) {
                // A commit the server refused may have ended the transaction already.
                if (provider->InTransaction())
                    provider->Rollback();
            }
        }
        provider->Close();
    }
    if (ndpDBX)
        ndpDBX->Close();
}

void TdmVZBL::dmtLaenderChanged(vcl::TObject*) {
    WriteDefaultRowsOf<TLaender>(dmtLaender);
}

void TdmVZBL::dmtGruppenChanged(vcl::TObject*) {
    WriteDefaultRowsOf<TGruppen>(dmtGruppen);
}

void TdmVZBL::dmtBrAnredeChanged(vcl::TObject*) {
    WriteDefaultRowsOf<TBrAnrede>(dmtBrAnrede);
}

void TdmVZBL::dmtBenutzerChanged(vcl::TObject*) {
    if (!dmtBenutzer->NewTable)
        return;
    TNewTableDone done(dmtBenutzer);
    WithPooled<TBenutzer>([](TBenutzer* User) {
        User->AutoLock = true;
        User->AutoTransaction = true;
        User->OpenEmpty();
        User->Append();
        // The number is fixed, not drawn from GEN_LFDNR. The fields are set between Append, which
        // starts the new row, and Post, which writes it.
        User->SetLfdnr(1);
        User->SetKUERZEL("ADM");
        User->SetISADMIN(true);
        User->SetPROGRAMM(TCustomBenutzer::ProgrammBoth);
        User->SetVORNAME("");
        User->SetNAME("Administrator");
        User->SetPASSWORT(Encrypt("", 0));
        User->SetPROTOKOLL(true);
        User->Post();
    });
}

void TdmVZBL::dvqAufgabenGenerate(vcl::TObject* Sender, std::string& SelectCol, std::string& SelectFrom) {
    auto* query = dynamic_cast<TDVQuery*>(Sender);
    if (!query)
        query = dvqAufgaben;
    const std::string alias = query && query->Tables.Count() > 0 ? query->Tables.GetItem(0)->SQLAlias() : "T";
    // Both texts are extended, so each piece needs its leading comma or blank. With the alias T
    // the clause is LEFT OUTER JOIN PRC_TERMINKATEGORIEN(T.LFDNR) ON 1=1: the task's number goes
    // in as the argument, so the join needs no real condition, and the outer join keeps a task for
    // which the procedure returns no row.
    SelectCol += ", PRC_TERMINKATEGORIEN.STERMINKATEGORIEN AS KATEGORIEN";
    SelectFrom += " LEFT OUTER JOIN PRC_TERMINKATEGORIEN(" + alias + ".LFDNR) ON 1=1";
}
