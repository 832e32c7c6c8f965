// The live-schema probe: for every table and column of the designed catalogue, what the
// connected database has of it (exists, live length, UTF-8 character set) and the free
// fields' display labels, as process-wide variables named <TABLE>_Exists,
// <TABLE>_<FIELD>_Exists, _Size, _UTF8 and _DisplayLabel. They hold the designed schema
// until PrepareMetaFieldSize sets them from the live one, once, before any business object
// is made; afterwards they are only read, on the user-interface thread.
#pragma once

#include "database/DVDBObject.h"
#include "database/DVMDIstData.h"
#include "datamodel/vzcatalog.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#define KX_TABLE(T) extern bool T##_Exists;
#define KX_VARCHAR(T, F, Size, Flags)                                                                                  \
    extern bool T##_##F##_Exists;                                                                                      \
    extern int32_t T##_##F##_Size;                                                                                     \
    extern bool T##_##F##_UTF8;
#define KX_CHAR(T, F, Size, Flags) KX_VARCHAR(T, F, Size, Flags)
#define KX_ACCOUNT(T, F, Size, Initial, Flags) KX_VARCHAR(T, F, Size, Flags)
#define KX_MEMO(T, F, Flags)                                                                                           \
    extern bool T##_##F##_Exists;                                                                                      \
    extern bool T##_##F##_UTF8;
#define KX_COLUMN(T, F, Type, Flags) extern bool T##_##F##_Exists;
#define KX_LABEL(T, F) extern std::string T##_##F##_DisplayLabel;
#include "datamodel/vzcatalog.def"

// A marking operation of the metadata model: (table, column) as the catalogue spells them.
using TMarkFieldMissing = std::function<void(const std::string& Table, const std::string& Field)>;

// Visits every catalogue table in catalogue order and every column in design order: sets
// the flags from the live table list (found by name, case ignored), takes a text column's
// live length and whether its character set is exactly "UTF8", and for a column missing from
// a table that exists calls MarkFieldMissing, then MarkQueryFieldsMissing. A missing table
// clears its column flags and marks nothing (the model's own check has marked it absent).
void PrepareMetaFieldSize(TDVMDIstTableItems* Tables, const TMarkFieldMissing& MarkFieldMissing,
                          const TMarkFieldMissing& MarkQueryFieldsMissing);

// The same with the data module's meta connection (TDVMetaConnection: its MarkFieldMissing
// and MarkQueryFieldsMissing).
template <class TMetaConnection> void PrepareMetaFieldSize(TDVMDIstTableItems* Tables, TMetaConnection* MetaConnection) {
    PrepareMetaFieldSize(
        Tables, [MetaConnection](const std::string& T, const std::string& F) { MetaConnection->MarkFieldMissing(T, F); },
        [MetaConnection](const std::string& T, const std::string& F) { MetaConnection->MarkQueryFieldsMissing(T, F); });
}

// Whether the live database has the number table KLWRUFNUMMERN that the suite database tool
// adds beside the catalogue (the whole numbers of every TELEFONMATCHCODE entry, and the same
// reversed, indexed and kept current by triggers): the caller lookup's fast road.
bool HasKLWRufnummern(TDVMDIstTableItems* Tables);

// ---------------------------------------------------------------------------------------
// The entity base classes TBase<X>: each turns its query definition into field objects (one
// per column the live database has, named by output name), the typed filters of the
// definition's declarations and typed accessors. What they share is done by TVZEntity from the
// definition and the catalogue: the column's type and flags choose the field class and the
// conversions (Booleans "J"/"N", 0 stored as NULL for autonull columns, decimals as text with
// six places).

class TVZEntity {
public:
    explicit TVZEntity(TDVDBObject* Owner) : FOwner(Owner) {}
    TVZEntity(const TVZEntity&) = delete;
    TVZEntity& operator=(const TVZEntity&) = delete;

    // Creates the fields of the definition's columns whose probe flag is set, in query order,
    // then the calculated fields; sets the owner's common fields of the main table.
    void CreateFields();
    // Removes and frees what CreateFields made.
    void FreeFields();
    // One filter per declaration of the definition (main table first). A filter whose column
    // the live database lacks is made manual (the owner's where clause leaves it out) and
    // logged: it cannot select anything.
    void CreateFilters();

    // The field of the output name, nullptr when its column is missing from the live database.
    vcl::TField* Field(const std::string& OutputName) const;
    // The filter of that name as the kind its declaration made.
    template <class T> T* Filter(const std::string& FilterName) const {
        auto* item = dynamic_cast<T*>(FindFilter(FilterName));
        if (!item)
            NoFilter(FilterName);
        return item;
    }
    // False for a filter whose column the live database lacks.
    bool FilterUsable(const std::string& FilterName) const;

    // Typed access by output name. An accessor of a column missing from the live database
    // raises EDatabaseError naming table and column.
    std::string GetText(const std::string& Name) const;
    void SetText(const std::string& Name, const std::string& Value);
    // True exactly for "J".
    bool GetBoolean(const std::string& Name) const;
    void SetBoolean(const std::string& Name, bool Value);
    // 0 for NULL; a 0 stored into an autonull column stores NULL.
    int32_t GetInteger(const std::string& Name) const;
    void SetInteger(const std::string& Name, int32_t Value);
    vcl::TDateTime GetDateTime(const std::string& Name) const;
    void SetDateTime(const std::string& Name, vcl::TDateTime Value);
    // Through the field's text: empty or unreadable text reads 0; stored with six places, "0"
    // for zero.
    vcl::TBcd GetBcd(const std::string& Name) const;
    void SetBcd(const std::string& Name, const vcl::TBcd& Value);

private:
    struct TColumnRef {
        std::string OutputName; // as the complete designed schema names it
        std::string TableName;  // the real table (not its alias); empty for a calculated field
        std::string Column;
        const TCatalogColumn* Catalogue = nullptr;
        vcl::TField* Field = nullptr;
    };

    TDVQueryFilterBaseItem* FindFilter(const std::string& FilterName) const;
    [[noreturn]] void NoFilter(const std::string& FilterName) const;
    const TColumnRef& Ref(const std::string& Name) const;
    // The field of the column, or the error naming what is missing.
    vcl::TField* Require(const std::string& Name) const;
    void BuildRefs();
    vcl::TField* NewField(const TCatalogColumn& Column) const;

    TDVDBObject* FOwner;
    std::vector<TColumnRef> FRefs;
    std::unordered_map<std::string, size_t> FIndex;
    std::unordered_map<std::string, TDVQueryFilterBaseItem*> FFilters;
    std::vector<std::string> FUnusableFilters;
};

// The designed label of a free field: "Freifeld 3" for FREIFELD3, "Freifeld 1 Zahl" for
// FREIFELD1ZAHL; empty for other columns.
std::string FreeFieldLabel(const std::string& Column);

#define KX_VZ_ENTITY_SLOTS                                                                                             \
    using TDVDBObject::TDVDBObject;                                                                                    \
    void CreateFields() override;                                                                                      \
    void FreeFields() override;                                                                                        \
    void CreateFilters() override;                                                                                     \
    TVZEntity Entity{this}

// Addresses (dvqAdressen: ADRESSEN K with the second address L and the representative V).
class TBaseAdressen : public TDVDBObject {
public:
    KX_VZ_ENTITY_SLOTS;

    std::string GetVORNAME() const { return Entity.GetText("VORNAME"); }
    std::string GetNAME() const { return Entity.GetText("NAME"); }
    std::string GetLAND() const { return Entity.GetText("LAND"); }
    std::string GetPLZ() const { return Entity.GetText("PLZ"); }
    std::string GetORT() const { return Entity.GetText("ORT"); }
    std::string GetTELEFON1() const { return Entity.GetText("TELEFON1"); }
    std::string GetTELEFON2() const { return Entity.GetText("TELEFON2"); }
    std::string GetTELEFON3() const { return Entity.GetText("TELEFON3"); }
    std::string GetFAX() const { return Entity.GetText("FAX"); }
    std::string GetART() const { return Entity.GetText("ART"); }
    void SetNR(const std::string& Value) { Entity.SetText("NR", Value); }
    void SetART(const std::string& Value) { Entity.SetText("ART", Value); }
    void SetSTEUERINKL(const std::string& Value) { Entity.SetText("STEUERINKL", Value); }
    void SetPREISGRUPPE(const std::string& Value) { Entity.SetText("PREISGRUPPE", Value); }
    void SetTELEFONMATCHCODE(const std::string& Value) { Entity.SetText("TELEFONMATCHCODE", Value); }
    void SetPROVISIONSBASIS(const std::string& Value) { Entity.SetText("PROVISIONSBASIS", Value); }
    void SetABRECHNUNGSART(const std::string& Value) { Entity.SetText("ABRECHNUNGSART", Value); }
    void SetclcLPLZORT(const std::string& Value) { Entity.SetText("clcLPLZORT", Value); }
    void SetclcVORNAMENAME(const std::string& Value) { Entity.SetText("clcVORNAMENAME", Value); }
    void SetBANKEINZUG(bool Value) { Entity.SetBoolean("BANKEINZUG", Value); }
    void SetMAHNSPERRE(bool Value) { Entity.SetBoolean("MAHNSPERRE", Value); }
    void SetAUFTRAGSSPERRE(bool Value) { Entity.SetBoolean("AUFTRAGSSPERRE", Value); }
    void SetSERIENBRIEFSPERRE(bool Value) { Entity.SetBoolean("SERIENBRIEFSPERRE", Value); }
    void SetSERIENEMAILSPERRE(bool Value) { Entity.SetBoolean("SERIENEMAILSPERRE", Value); }
    void SetSTEUERAUSWEISEN(bool Value) { Entity.SetBoolean("STEUERAUSWEISEN", Value); }
    void SetLETZTERKONTAKT(vcl::TDateTime Value) { Entity.SetDateTime("LETZTERKONTAKT", Value); }

    TDVQueryFilterStringItem* FltFreifeld1 = nullptr;
    TDVQueryFilterStringItem* FltFreifeld2 = nullptr;
    TDVQueryFilterStringItem* FltFreifeld3 = nullptr;
    TDVQueryFilterStringItem* FltFreifeld4 = nullptr;
    TDVQueryFilterStringItem* FltFreifeld5 = nullptr;
    TDVQueryFilterStringItem* FltFreifeld6 = nullptr;
    TDVQueryFilterStringItem* FltFreifeld7 = nullptr;
    TDVQueryFilterStringItem* FltFreifeld8 = nullptr;
    TDVQueryFilterStringItem* FltFreifeld9 = nullptr;
    TDVQueryFilterStringItem* FltFreifeld10 = nullptr;
    TDVQueryFilterBoolItem* FltAuftragsSperre = nullptr;
    TDVQueryFilterStringItem* FltBlz = nullptr;
    TDVQueryFilterStringItem* FltEBayUsername = nullptr;
    TDVQueryFilterLEDateItem* FltGeburtstagBis = nullptr;
    TDVQueryFilterGEDateItem* FltGeburtstagVon = nullptr;
    TDVQueryFilterStringItem* FltInternet = nullptr;
    TDVQueryFilterStringItem* FltLand = nullptr;
    TDVQueryFilterStringItem* FltNName = nullptr;
    TDVQueryFilterStringItem* FltNName2 = nullptr;
    TDVQueryFilterStringItem* FltNr = nullptr;
    TDVQueryFilterStringItem* FltNrKto = nullptr;
    TDVQueryFilterStringItem* FltOrt = nullptr;
    TDVQueryFilterStringItem* FltPLZ = nullptr;
    TDVQueryFilterLEDateItem* FltSerienBriefLetzterBis = nullptr;
    TDVQueryFilterGEDateItem* FltSerienBriefLetzterVon = nullptr;
    TDVQueryFilterBoolItem* FltSerienBriefSperre = nullptr;
    TDVQueryFilterLEDateItem* FltSerienEMailLetzteBis = nullptr;
    TDVQueryFilterGEDateItem* FltSerienEMailLetzteVon = nullptr;
    TDVQueryFilterBoolItem* FltSerienEMailSperre = nullptr;
    TDVQueryFilterStringItem* FltStrasse = nullptr;
    TDVQueryFilterStringItem* FltSuchbegriff = nullptr;
    TDVQueryFilterStringItem* FltTelefon1 = nullptr;
    TDVQueryFilterStringItem* FltTelefonMatchcode = nullptr;
    TDVQueryFilterIntItem* FltVertreterLfdnr = nullptr;
    TDVQueryFilterLEDateItem* FltVorlageAmBis = nullptr;
    TDVQueryFilterStringItem* FltVorlagefuer = nullptr;
    TDVQueryFilterStringItem* FltVorname = nullptr;
    TDVQueryFilterStringItem* FltEMail = nullptr;
    TDVQueryFilterStringItem* FltVornameWithAP = nullptr;
    TDVQueryFilterStringItem* FltNameWithAP = nullptr;
    TDVQueryFilterStringItem* FltEMailWithAP = nullptr;
};

// Contact persons (dvqAnsprech: ANSPRECH with 116 columns of its address under ADR).
class TBaseAnsprech : public TDVDBObject {
public:
    KX_VZ_ENTITY_SLOTS;

    int32_t GetADRESSENLFDNR() const { return Entity.GetInteger("ADRESSENLFDNR"); }
    std::string GetNAME() const { return Entity.GetText("NAME"); }
    std::string GetVORNAME() const { return Entity.GetText("VORNAME"); }
    std::string GetANREDE() const { return Entity.GetText("ANREDE"); }
    std::string GetTITEL() const { return Entity.GetText("TITEL"); }
    std::string GetTELEFON1() const { return Entity.GetText("TELEFON1"); }
    std::string GetTELEFON2() const { return Entity.GetText("TELEFON2"); }
    std::string GetFAX() const { return Entity.GetText("FAX"); }
    std::string GetEMAIL() const { return Entity.GetText("EMAIL"); }
    std::string GetBEMERKUNG() const { return Entity.GetText("BEMERKUNG"); }
    void SetTELEFONMATCHCODE(const std::string& Value) { Entity.SetText("TELEFONMATCHCODE", Value); }
    void SetclcVORNAMENAME(const std::string& Value) { Entity.SetText("clcVORNAMENAME", Value); }
    void SetSERIENBRIEFSPERRE(bool Value) { Entity.SetBoolean("SERIENBRIEFSPERRE", Value); }
    void SetSERIENEMAILSPERRE(bool Value) { Entity.SetBoolean("SERIENEMAILSPERRE", Value); }
    void SetMARK(bool Value) { Entity.SetBoolean("MARK", Value); }

    TDVQueryFilterIntItem* FltAdressenLfdnr = nullptr;
    TDVQueryFilterStringItem* FltName = nullptr;
    TDVQueryFilterStringItem* FltVorname = nullptr;
};

// Contact records (dvqKontakte: KONTAKTE with the order document ATR and the address ADR).
class TBaseKontakte : public TDVDBObject {
public:
    KX_VZ_ENTITY_SLOTS;

    void SetART(const std::string& Value) { Entity.SetText("ART", Value); }
    void SetADRESSENLFDNR(int32_t Value) { Entity.SetInteger("ADRESSENLFDNR", Value); }
    std::string GetNAME() const { return Entity.GetText("NAME"); }
    int32_t GetPRIORITAET() const { return Entity.GetInteger("PRIORITAET"); }
    void SetPRIORITAET(int32_t Value) { Entity.SetInteger("PRIORITAET", Value); }
    bool GetERLEDIGT() const { return Entity.GetBoolean("ERLEDIGT"); }
    void SetERLEDIGT(bool Value) { Entity.SetBoolean("ERLEDIGT", Value); }
    vcl::TDateTime GetDATUM() const { return Entity.GetDateTime("DATUM"); }
    void SetDATUM(vcl::TDateTime Value) { Entity.SetDateTime("DATUM", Value); }
    vcl::TDateTime GetVORLAGEAM() const { return Entity.GetDateTime("VORLAGEAM"); }
    std::string GetMITARBEITER() const { return Entity.GetText("MITARBEITER"); }
    void SetMITARBEITER(const std::string& Value) { Entity.SetText("MITARBEITER", Value); }
    vcl::TBcd GetDAUER() const { return Entity.GetBcd("DAUER"); }
    void SetDAUER(const vcl::TBcd& Value) { Entity.SetBcd("DAUER", Value); }
    std::string GetKONTAKTMIT() const { return Entity.GetText("KONTAKTMIT"); }
    std::string GetKONTAKTART() const { return Entity.GetText("KONTAKTART"); }
    void SetKONTAKTART(const std::string& Value) { Entity.SetText("KONTAKTART", Value); }
    std::string GetEINGANGAUSGANG() const { return Entity.GetText("EINGANGAUSGANG"); }
    void SetEINGANGAUSGANG(const std::string& Value) { Entity.SetText("EINGANGAUSGANG", Value); }
    std::string GetANLASS() const { return Entity.GetText("ANLASS"); }
    std::string GetFREIFELD1() const { return Entity.GetText("FREIFELD1"); }
    std::string GetFREIFELD2() const { return Entity.GetText("FREIFELD2"); }
    std::string GetBEMERKUNG() const { return Entity.GetText("BEMERKUNG"); }
    void SetMARK(bool Value) { Entity.SetBoolean("MARK", Value); }
    std::string GetATRAUFTRAGNR() const { return Entity.GetText("ATRAUFTRAGNR"); }
    std::string GetADRNAME() const { return Entity.GetText("ADRNAME"); }
    std::string GetclcNAME() const { return Entity.GetText("clcNAME"); }
    void SetclcNAME(const std::string& Value) { Entity.SetText("clcNAME", Value); }

    TDVQueryFilterIntItem* FltAdressenLfdnr = nullptr;
    TDVQueryFilterStringItem* FltAnlass = nullptr;
    TDVQueryFilterSimpleStringItem* FltArt = nullptr;
    TDVQueryFilterStringItem* FltEingangausgang = nullptr;
    TDVQueryFilterBoolItem* FltErledigt = nullptr;
    TDVQueryFilterStringItem* FltMitarbeiter = nullptr;
    TDVQueryFilterIntItem* FltPrioritaet = nullptr;
    TDVQueryFilterLEDateItem* FltVorlageamBis = nullptr;
    TDVQueryFilterSimpleStringItem* FltVorlagefuer = nullptr;
    TDVQueryFilterLEDateItem* FltDatumBis = nullptr;
    TDVQueryFilterGEDateItem* FltDatumVon = nullptr;
    TDVQueryFilterGEBcdItem* FltDauerVon = nullptr;
    TDVQueryFilterLEBcdItem* FltDauerBis = nullptr;
    TDVQueryFilterStringItem* FltAdrNr = nullptr;
    TDVQueryFilterStringItem* FltAdrName = nullptr;
    TDVQueryFilterStringItem* FltAdrName2 = nullptr;
    TDVQueryFilterStringItem* FltAdrSuchbegriff = nullptr;
};

// The call log (dvqKLWProtokoll: KLWPROTOKOLL with the address ADR and the user BEN). DAUER is
// the call's duration as a time of day, so it wraps after 24 hours.
class TBaseKLWProtokoll : public TDVDBObject {
public:
    KX_VZ_ENTITY_SLOTS;

    void SetANRUFART(const std::string& Value) { Entity.SetText("ANRUFART", Value); }
    std::string GetTELEFONNUMMER() const { return Entity.GetText("TELEFONNUMMER"); }
    void SetTELEFONNUMMER(const std::string& Value) { Entity.SetText("TELEFONNUMMER", Value); }
    void SetZUGEORDNET(bool Value) { Entity.SetBoolean("ZUGEORDNET", Value); }
    void SetANGENOMMEN(bool Value) { Entity.SetBoolean("ANGENOMMEN", Value); }
    void SetWEITERGELEITET(bool Value) { Entity.SetBoolean("WEITERGELEITET", Value); }
    int32_t GetADRESSENLFDNR() const { return Entity.GetInteger("ADRESSENLFDNR"); }
    void SetADRESSENLFDNR(int32_t Value) { Entity.SetInteger("ADRESSENLFDNR", Value); }
    void SetANSPRECHLFDNR(int32_t Value) { Entity.SetInteger("ANSPRECHLFDNR", Value); }
    void SetBENUTZERLFDNR(int32_t Value) { Entity.SetInteger("BENUTZERLFDNR", Value); }
    vcl::TDateTime GetDAUER() const { return Entity.GetDateTime("DAUER"); }
    void SetDAUER(vcl::TDateTime Value) { Entity.SetDateTime("DAUER", Value); }
    void SetDATUM(vcl::TDateTime Value) { Entity.SetDateTime("DATUM", Value); }
    // Only when KLWPROTOKOLL_KONTAKTANGELEGT_Exists.
    void SetKONTAKTANGELEGT(bool Value) { Entity.SetBoolean("KONTAKTANGELEGT", Value); }
    std::string GetADRVORNAME() const { return Entity.GetText("ADRVORNAME"); }
    std::string GetADRNAME() const { return Entity.GetText("ADRNAME"); }
    std::string GetADRNAME2() const { return Entity.GetText("ADRNAME2"); }
    std::string GetADRORT() const { return Entity.GetText("ADRORT"); }
    void SetclcADRNAME(const std::string& Value) { Entity.SetText("clcADRNAME", Value); }

    TDVQueryFilterSimpleStringItem* FltAnrufart = nullptr;
    TDVQueryFilterIntItem* FltBenutzerLfdnr = nullptr;
};

// Users (dvqBenutzer).
class TBaseBenutzer : public TDVDBObject {
public:
    KX_VZ_ENTITY_SLOTS;

    std::string GetKUERZEL() const { return Entity.GetText("KUERZEL"); }
    void SetKUERZEL(const std::string& Value) { Entity.SetText("KUERZEL", Value); }
    bool GetISADMIN() const { return Entity.GetBoolean("ISADMIN"); }
    void SetISADMIN(bool Value) { Entity.SetBoolean("ISADMIN", Value); }
    void SetVORNAME(const std::string& Value) { Entity.SetText("VORNAME", Value); }
    void SetNAME(const std::string& Value) { Entity.SetText("NAME", Value); }
    void SetPASSWORT(const std::string& Value) { Entity.SetText("PASSWORT", Value); }
    void SetPROTOKOLL(bool Value) { Entity.SetBoolean("PROTOKOLL", Value); }
    void SetAKTIV(bool Value) { Entity.SetBoolean("AKTIV", Value); }
    void SetPROGRAMM(int32_t Value) { Entity.SetInteger("PROGRAMM", Value); }
};

// Address groups (dvqGruppen).
class TBaseGruppen : public TDVDBObject {
public:
    KX_VZ_ENTITY_SLOTS;

    void SetKURZBEZ(const std::string& Value) { Entity.SetText("KURZBEZ", Value); }
    void SetBEZEICHNUNG(const std::string& Value) { Entity.SetText("BEZEICHNUNG", Value); }
    void SetANZAHL(int32_t Value) { Entity.SetInteger("ANZAHL", Value); }
    void SetANZAHLVONDATUM(vcl::TDateTime Value) { Entity.SetDateTime("ANZAHLVONDATUM", Value); }
};

// Group assignments of addresses (dvqQGrZuord); both links are stored as given, 0 included.
class TBaseQGrZuord : public TDVDBObject {
public:
    KX_VZ_ENTITY_SLOTS;

    void SetKUNDENLFDNR(int32_t Value) { Entity.SetInteger("KUNDENLFDNR", Value); }
    int32_t GetGRUPPELFDNR() const { return Entity.GetInteger("GRUPPELFDNR"); }
    void SetGRUPPELFDNR(int32_t Value) { Entity.SetInteger("GRUPPELFDNR", Value); }
    vcl::TDateTime GetZUORDNUNGSDATUM() const { return Entity.GetDateTime("ZUORDNUNGSDATUM"); }
    void SetZUORDNUNGSDATUM(vcl::TDateTime Value) { Entity.SetDateTime("ZUORDNUNGSDATUM", Value); }

    TDVQueryFilterIntItem* FltGruppeLfdnr = nullptr;
    TDVQueryFilterIntItem* FltKundenLfdnr = nullptr;
};

// Countries (dvqLaender).
class TBaseLaender : public TDVDBObject {
public:
    KX_VZ_ENTITY_SLOTS;

    void SetLANDESKUERZEL(const std::string& Value) { Entity.SetText("LANDESKUERZEL", Value); }
    void SetLANDESVORWAHL(const std::string& Value) { Entity.SetText("LANDESVORWAHL", Value); }
    void SetLAND(const std::string& Value) { Entity.SetText("LAND", Value); }

    TDVQueryFilterStringItem* FltLandeskuerzel = nullptr;
};

// Salutations (dvqBrAnrede).
class TBaseBrAnrede : public TDVDBObject {
public:
    KX_VZ_ENTITY_SLOTS;

    void SetANREDE(const std::string& Value) { Entity.SetText("ANREDE", Value); }
    void SetBRIEFANREDE(const std::string& Value) { Entity.SetText("BRIEFANREDE", Value); }
};

#undef KX_VZ_ENTITY_SLOTS
