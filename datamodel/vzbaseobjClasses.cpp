// The nine entity base classes: their slots, and their filters bound to the members.
#include "datamodel/vzbaseobj.h"

// Expands to two complete member definitions, which is why its uses carry no semicolon. Both hand
// the work to the class's Entity member: its CreateFields builds the dataset fields from the query
// definition, and its FreeFields detaches and deletes them. CreateFilters stays outside the macro
// because the members to bind differ from class to class. A class used here must declare both
// methods and have an Entity member.
#define KX_VZ_ENTITY_FIELDS(C)                                                                                         \
    void C::CreateFields() {                                                                                           \
        Entity.CreateFields();                                                                                         \
    }                                                                                                                  \
    void C::FreeFields() {                                                                                             \
        Entity.FreeFields();                                                                                           \
    }
KX_VZ_ENTITY_FIELDS(TBaseAdressen)
void TBaseAdressen::CreateFilters() {
    // The inherited step comes before Entity.CreateFilters, which dereferences the owner's Filters
    // list and appends to it. All nine classes keep this order.
    TDVDBObject::CreateFilters();
    // Makes one filter item per definition in the query and registers it under its FilterName. It
    // must run before the bindings below, because Entity knows none of these names until then. It
    // reads the query and the catalogue, not the dataset fields, so it does not depend on
    // CreateFields.
    Entity.CreateFilters();
    // The string must equal the FilterName in the query definition, and the type argument must fit
    // the item made for that definition's FilterType, here mftString. Neither is checked against
    // the definition at compile time, so renaming or retyping a filter means changing both places
    // together.
    FltFreifeld1 = Entity.Filter<TDVQueryFilterStringItem>("FltFreifeld1");
    FltFreifeld2 = Entity.Filter<TDVQueryFilterStringItem>("FltFreifeld2");
    FltFreifeld3 = Entity.Filter<TDVQueryFilterStringItem>("FltFreifeld3");
    FltFreifeld4 = Entity.Filter<TDVQueryFilterStringItem>("FltFreifeld4");
    FltFreifeld5 = Entity.Filter<TDVQueryFilterStringItem>("FltFreifeld5");
    FltFreifeld6 = Entity.Filter<TDVQueryFilterStringItem>("FltFreifeld6");
    FltFreifeld7 = Entity.Filter<TDVQueryFilterStringItem>("FltFreifeld7");
    FltFreifeld8 = Entity.Filter<TDVQueryFilterStringItem>("FltFreifeld8");
    FltFreifeld9 = Entity.Filter<TDVQueryFilterStringItem>("FltFreifeld9");
    FltFreifeld10 = Entity.Filter<TDVQueryFilterStringItem>("FltFreifeld10");
    FltAuftragsSperre = Entity.Filter<TDVQueryFilterBoolItem>("FltAuftragsSperre");
    FltBlz = Entity.Filter<TDVQueryFilterStringItem>("FltBlz");
    FltEBayUsername = Entity.Filter<TDVQueryFilterStringItem>("FltEBayUsername");
    // A range is two separate filters, an LE item for Bis and a GE item for Von. Their parameter
    // names come from the filter names, GEBURTSTAGBIS and GEBURTSTAGVON, so they stay apart even
    // if both definitions name the same column.
    FltGeburtstagBis = Entity.Filter<TDVQueryFilterLEDateItem>("FltGeburtstagBis");
    FltGeburtstagVon = Entity.Filter<TDVQueryFilterGEDateItem>("FltGeburtstagVon");
    FltInternet = Entity.Filter<TDVQueryFilterStringItem>("FltInternet");
    FltLand = Entity.Filter<TDVQueryFilterStringItem>("FltLand");
    FltNName = Entity.Filter<TDVQueryFilterStringItem>("FltNName");
    FltNName2 = Entity.Filter<TDVQueryFilterStringItem>("FltNName2");
    FltNr = Entity.Filter<TDVQueryFilterStringItem>("FltNr");
    FltNrKto = Entity.Filter<TDVQueryFilterStringItem>("FltNrKto");
    FltOrt = Entity.Filter<TDVQueryFilterStringItem>("FltOrt");
    FltPLZ = Entity.Filter<TDVQueryFilterStringItem>("FltPLZ");
    FltSerienBriefLetzterBis = Entity.Filter<TDVQueryFilterLEDateItem>("FltSerienBriefLetzterBis");
    FltSerienBriefLetzterVon = Entity.Filter<TDVQueryFilterGEDateItem>("FltSerienBriefLetzterVon");
    FltSerienBriefSperre = Entity.Filter<TDVQueryFilterBoolItem>("FltSerienBriefSperre");
    FltSerienEMailLetzteBis = Entity.Filter<TDVQueryFilterLEDateItem>("FltSerienEMailLetzteBis");
    FltSerienEMailLetzteVon = Entity.Filter<TDVQueryFilterGEDateItem>("FltSerienEMailLetzteVon");
    FltSerienEMailSperre = Entity.Filter<TDVQueryFilterBoolItem>("FltSerienEMailSperre");
    FltStrasse = Entity.Filter<TDVQueryFilterStringItem>("FltStrasse");
    FltSuchbegriff = Entity.Filter<TDVQueryFilterStringItem>("FltSuchbegriff");
    FltTelefon1 = Entity.Filter<TDVQueryFilterStringItem>("FltTelefon1");
    FltTelefonMatchcode = Entity.Filter<TDVQueryFilterStringItem>("FltTelefonMatchcode");
    FltVertreterLfdnr = Entity.Filter<TDVQueryFilterIntItem>("FltVertreterLfdnr");
    // Only the upper side of this date is bound; there is no Von member beside it.
    FltVorlageAmBis = Entity.Filter<TDVQueryFilterLEDateItem>("FltVorlageAmBis");
    FltVorlagefuer = Entity.Filter<TDVQueryFilterStringItem>("FltVorlagefuer");
    FltVorname = Entity.Filter<TDVQueryFilterStringItem>("FltVorname");
    FltEMail = Entity.Filter<TDVQueryFilterStringItem>("FltEMail");
    FltVornameWithAP = Entity.Filter<TDVQueryFilterStringItem>("FltVornameWithAP");
    FltNameWithAP = Entity.Filter<TDVQueryFilterStringItem>("FltNameWithAP");
    FltEMailWithAP = Entity.Filter<TDVQueryFilterStringItem>("FltEMailWithAP");
}

KX_VZ_ENTITY_FIELDS(TBaseAnsprech)
void TBaseAnsprech::CreateFilters() {
    TDVDBObject::CreateFilters();
    Entity.CreateFilters();
    // TBaseKontakte binds a filter of the same name. That causes no clash, because each Entity
    // registers only the filters of its own owner's query.
    FltAdressenLfdnr = Entity.Filter<TDVQueryFilterIntItem>("FltAdressenLfdnr");
    FltName = Entity.Filter<TDVQueryFilterStringItem>("FltName");
    FltVorname = Entity.Filter<TDVQueryFilterStringItem>("FltVorname");
}

KX_VZ_ENTITY_FIELDS(TBaseKontakte)
void TBaseKontakte::CreateFilters() {
    TDVDBObject::CreateFilters();
    Entity.CreateFilters();
    FltAdressenLfdnr = Entity.Filter<TDVQueryFilterIntItem>("FltAdressenLfdnr");
    FltAnlass = Entity.Filter<TDVQueryFilterStringItem>("FltAnlass");
    // A simple string item is made with a size but without the two trim flags that the plain
    // string items receive.
    FltArt = Entity.Filter<TDVQueryFilterSimpleStringItem>("FltArt");
    FltEingangausgang = Entity.Filter<TDVQueryFilterStringItem>("FltEingangausgang");
    FltErledigt = Entity.Filter<TDVQueryFilterBoolItem>("FltErledigt");
    FltMitarbeiter = Entity.Filter<TDVQueryFilterStringItem>("FltMitarbeiter");
    FltPrioritaet = Entity.Filter<TDVQueryFilterIntItem>("FltPrioritaet");
    // Written with a small "am", unlike FltVorlageAmBis in TBaseAdressen. The spelling follows
    // this query's own definition, and FilterUsable compares names with case.
    FltVorlageamBis = Entity.Filter<TDVQueryFilterLEDateItem>("FltVorlageamBis");
    // A simple string item here, while TBaseAdressen binds the filter of this name as a plain
    // string item. The type belongs to each query's definition, so a binding cannot be copied
    // between classes unchecked.
    FltVorlagefuer = Entity.Filter<TDVQueryFilterSimpleStringItem>("FltVorlagefuer");
    FltDatumBis = Entity.Filter<TDVQueryFilterLEDateItem>("FltDatumBis");
    FltDatumVon = Entity.Filter<TDVQueryFilterGEDateItem>("FltDatumVon");
    FltDauerVon = Entity.Filter<TDVQueryFilterGEBcdItem>("FltDauerVon");
    FltDauerBis = Entity.Filter<TDVQueryFilterLEBcdItem>("FltDauerBis");
    FltAdrNr = Entity.Filter<TDVQueryFilterStringItem>("FltAdrNr");
    FltAdrName = Entity.Filter<TDVQueryFilterStringItem>("FltAdrName");
    FltAdrName2 = Entity.Filter<TDVQueryFilterStringItem>("FltAdrName2");
    FltAdrSuchbegriff = Entity.Filter<TDVQueryFilterStringItem>("FltAdrSuchbegriff");
}

KX_VZ_ENTITY_FIELDS(TBaseKLWProtokoll)
void TBaseKLWProtokoll::CreateFilters() {
    TDVDBObject::CreateFilters();
    Entity.CreateFilters();
    FltAnrufart = Entity.Filter<TDVQueryFilterSimpleStringItem>("FltAnrufart");
    FltBenutzerLfdnr = Entity.Filter<TDVQueryFilterIntItem>("FltBenutzerLfdnr");
}

KX_VZ_ENTITY_FIELDS(TBaseBenutzer)
void TBaseBenutzer::CreateFilters() {
    TDVDBObject::CreateFilters();
    // With no members to bind, the call still registers whatever filters the query defines, and
    // they can be reached by name through FindFilter.
    Entity.CreateFilters();
}

KX_VZ_ENTITY_FIELDS(TBaseGruppen)
void TBaseGruppen::CreateFilters() {
    TDVDBObject::CreateFilters();
    Entity.CreateFilters();
}

KX_VZ_ENTITY_FIELDS(TBaseQGrZuord)
void TBaseQGrZuord::CreateFilters() {
    TDVDBObject::CreateFilters();
    Entity.CreateFilters();
    FltGruppeLfdnr = Entity.Filter<TDVQueryFilterIntItem>("FltGruppeLfdnr");
    FltKundenLfdnr = Entity.Filter<TDVQueryFilterIntItem>("FltKundenLfdnr");
}

KX_VZ_ENTITY_FIELDS(TBaseLaender)
void TBaseLaender::CreateFilters() {
    TDVDBObject::CreateFilters();
    Entity.CreateFilters();
    // If the database lacks the column behind a filter, the item still exists to be bound, but it
    // is switched to manual and Entity.FilterUsable returns false for its name.
    FltLandeskuerzel = Entity.Filter<TDVQueryFilterStringItem>("FltLandeskuerzel");
}

KX_VZ_ENTITY_FIELDS(TBaseBrAnrede)
void TBaseBrAnrede::CreateFilters() {
    TDVDBObject::CreateFilters();
    Entity.CreateFilters();
}
