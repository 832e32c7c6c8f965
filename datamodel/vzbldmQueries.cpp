// The query definitions of the suite data module (the part of its form the entity classes are
// bound to). Joined tables are left outer joins written main column = joined column; the
// columns of a joined table are given as "COLUMN" or "COLUMN=ALIAS", its key marked "*".
#include "datamodel/vzbldmQueries.h"

#include "Runtime/kxStr.h"
#include "datamodel/vzcatalog.h"

#include <initializer_list>
#include <sstream>

namespace {

// One entry of the filter lists below. Members with a default may be left off at the end, which
// gives Modes 0 and Manual false. To set Manual, Modes has to be written as well, as in mftString,
// 0, true.
struct TFilterDecl {
    const char* FilterName;
    const char* FieldName;
    TModellerFilterType FilterType;
    uint8_t Modes = 0; // parameter and query upper/trim mode (both alike here)
    bool Manual = false;
};

// AddFilters casts these numbers to both TFilterParamUpperTrim and TFilterQueryUpperTrim, so they
// have to agree with the numbering of both enums.
constexpr uint8_t Upper = 2;
constexpr uint8_t TrimUpper = 3;

TDVQuery* NewQuery(vcl::TComponent* Owner, TDVMetaConnection* Connection, const char* Name) {
    auto* query = new TDVQuery(Owner, Connection);
    query->SetName(Name);
    return query;
}

void AddFilters(TDVQueryTable* Table, std::initializer_list<TFilterDecl> Filters) {
    for (const TFilterDecl& d : Filters) {
        // A fresh filter for each entry, so no setting carries over to the next. Entries go behind
        // the filters the table already has, and a repeated name is not detected.
        TDVQueryFilter filter;
        filter.FilterName = d.FilterName;
        filter.FieldName = d.FieldName;
        filter.FilterType = d.FilterType;
        filter.ParamUpperTrim = TFilterParamUpperTrim(d.Modes);
        filter.QueryUpperTrim = TFilterQueryUpperTrim(d.Modes);
        filter.ManualFilter = d.Manual;
        Table->Filters.push_back(filter);
    }
}

// The columns of a query table ("COL", "COL=ALIAS", a trailing "*" marks the key).
void AddColumns(TDVQueryTable* Table, const char* Columns) {
    // Columns must not be null; AddMainTable tests its default before it calls. With
    // "LFDNR=LADRLFDNR*, ORT" the first piece loses its star and is cut into column LFDNR and
    // alias LADRLFDNR with the key set; the second gives column ORT without an alias and without
    // the key.
    std::istringstream in(Columns);
    std::string token;
    while (std::getline(in, token, ',')) {
        // Trimmed before the star is looked for, because a blank behind the star would hide the
        // key. Skipping empty pieces allows a trailing comma and keeps back() from being called on
        // an empty string.
        token = Trim(token);
        if (token.empty())
            continue;
        const bool key = token.back() == '*';
        if (key)
            token.pop_back();
        // Searched after the star is gone, so the star belongs behind the alias: "LFDNR*=X" would
        // give a column named LFDNR* and no key.
        const size_t eq = token.find('=');
        TDVQueryField* field =
            eq == std::string::npos ? Table->Fields.Add(token) : Table->Fields.Add(token.substr(0, eq), token.substr(eq + 1));
        field->PrimaryKey = key;
    }
}

// The first table: the columns given, else every catalogue column of the table in design
// order; LFDNR is the key.
TDVQueryTable* AddMainTable(TDVQuery* Query, const char* TableName, const char* Alias = "",
                            const char* Columns = nullptr) {
    // Has to be the first table added to the query: AddJoin takes item 0 as the left side of its
    // joins, and the handler of the task query reads the alias of item 0.
    TDVQueryTable* table = Query->Tables.Add();
    table->TableName = TableName;
    table->Aliasname = Alias;
    table->SelectType = stFrom;
    // Looked up even if Columns is given, so a table name the catalogue does not know fails at
    // once. The names in Columns are not compared with the catalogue.
    const TCatalogTable* catalogue = FindCatalogTable(TableName);
    if (!catalogue)
        throw vcl::Exception(std::string("Tabelle ") + TableName + " fehlt im Katalog");
    // An explicit list takes its key only from the star; the LFDNR rule below does not apply to
    // it. A column added to the catalogue later appears in such a query only after it is added to
    // the list too.
    if (Columns) {
        AddColumns(table, Columns);
        return table;
    }
    for (const TCatalogColumn& c : catalogue->Fields) {
        if (c.Deleted)
            continue;
        TDVQueryField* field = table->Fields.Add(c.Field);
        field->PrimaryKey = std::string(c.Field) == "LFDNR";
    }
    return table;
}

// A joined table with its columns, joined to the main table's MainField by its LFDNR.
TDVQueryTable* AddJoin(TDVQuery* Query, const char* TableName, const char* Alias, const char* Prefix,
                       const char* MainField, const char* Columns) {
    // Needs AddMainTable to have run on this query, since item 0 is used without a check.
    const TDVQueryTable* main = Query->Tables.GetItem(0);
    TDVQueryTable* table = Query->Tables.Add();
    table->TableName = TableName;
    table->Aliasname = Alias;
    table->Prefix = Prefix;
    // Keeps a main row whose MainField is null or finds no partner; its joined columns are then
    // null. An inner join would drop every address without a second address from dvqAdressen.
    table->SelectType = stLeftOuterJoin;
    // For the second address in dvqAdressen these four lines describe K.LFDNRZWEITADRESSE =
    // L.LFDNR. The right side is fixed to LFDNR, so a join to another column cannot be made with
    // this function.
    table->lonTable = main->SQLAlias();
    table->lonField = MainField;
    table->ronTable = table->SQLAlias();
    table->ronField = "LFDNR";
    AddColumns(table, Columns);
    return table;
}


// Adds a field that belongs to the query and not to one of its tables, so its size has to be
// stated by the caller; its type is dvftVarchar in every case.
void AddInternal(TDVQuery* Query, const char* Name, int32_t Size, const char* Label = "", const char* OrderBy = "") {
    TDVQueryInternalField f;
    f.FieldName = Name;
    f.Fieldtype = dvftVarchar;
    f.Size = Size;
    f.Displaylabel = Label;
    f.OrderBy = OrderBy;
    Query->InternalFields.push_back(f);
}

// The columns of the address that a contact person carries (116 of them).
constexpr const char* AnsprechAddressColumns =
    "LFDNR*, NR, ART, LFDNRZWEITADRESSE, NRKTO, SUCHBEGRIFF, ANREDE, TITEL, VORNAME, NAME, NAME2, NAME3, "
    "STRASSE, LAND, PLZ, ORT, TELEFON1, TELEFON2, TELEFON3, FAX, TELEFONMATCHCODE, EMAIL, INTERNET, "
    "BRIEFANREDE, GRUPPE, LETZTERECHNUNG, LETZTERKONTAKT, VORLAGEAM, VORLAGEFUER, GEBURTSTAG, STEUERINKL, "
    "PREISGRUPPE, BANKEINZUG, ZAHLUNGIN, SKONTO, SKONTOTAGE, MAHNTAGE1, MAHNTAGE2, MAHNTAGE3, MAHNTAGE4, "
    "MAHNSPERRE, AUFTRAGSSPERRE, SERIENBRIEFSPERRE, SERIENEMAILSPERRE, UMSATZ, BANK, BLZ, BANKKTONR, "
    "VERTRETERLFDNR, PROVISION, FREIFELD1, FREIFELD2, FREIFELD3, FREIFELD4, FREIFELD5, FREIFELD6, "
    "FREIFELD7, FREIFELD8, FREIFELD9, FREIFELD10, USTIDNR, STEUERNUMMER, RABATT, RABATTGR1, RABATTGR2, "
    "RABATTGR3, RABATTGR4, RABATTGR5, RABATTGR6, RABATTGR7, RABATTGR8, RABATTGR9, RABATTGR10, ZAHLWEISE, "
    "ZAHLBEDINGUNGEN, LIEFERART, GEHAELTERANZAHL, GEHALTPROMONAT, STUNDENLOHN, WOCHENSTUNDEN, "
    "URLAUBSTAGEIST, URLAUBSTAGESOLL, KRANKHEITSTAGE, AUSTRITT, FIXUM, GEBIET, STEUERAUSWEISEN, "
    "PROVISIONSBASIS, ABRECHNUNGSART, EIGENEKDNR, MINDESTBESTELLWERT, MINDERMENGENZUSCHLAG, BEMERKUNG, "
    "GEAENDERTAM, GEAENDERTVON, ANGELEGTAM, ANGELEGTVON, SERIENEMAILLETZTE, SERIENBRIEFLETZTER, MARK, "
    "BILD, BILDANZEIGE, BIC, IBAN, KONTOINHABER, TELEFONAKQUISESPERRE, EBAYUSERNAME, BEMERKUNGZEIGEN, "
    "SHOPKUNDE, EBAYKUNDE, SKYPEUSERNAME, XING, KREDITLIMIT, SHOPUSERNAME, LIEFERZEITTAGE, LIEFERZEITTEXT";

TDVQuery* MakeAdressen(vcl::TComponent* Owner, TDVMetaConnection* Connection) {
    TDVQuery* q = NewQuery(Owner, Connection, "dvqAdressen");
    q->PrepareOnLoad = true;
    // The alias K is written out in the sort expression of clcLPLZORT below, so the two have to
    // change together.
    TDVQueryTable* k = AddMainTable(q, "ADRESSEN", "K");
    // A range takes two filters on one column: FltGeburtstagVon is mftGEDate and FltGeburtstagBis
    // is mftLEDate, both on GEBURTSTAG. FltVorlageAmBis has no lower counterpart. The three
    // filters ending in WithAP repeat VORNAME, NAME and EMAIL under names of their own and are the
    // only manual ones.
    AddFilters(k, {{"FltFreifeld1", "FREIFELD1", mftString, Upper},
                   {"FltFreifeld2", "FREIFELD2", mftString, Upper},
                   {"FltFreifeld3", "FREIFELD3", mftString, Upper},
                   {"FltFreifeld4", "FREIFELD4", mftString, Upper},
                   {"FltFreifeld5", "FREIFELD5", mftString, Upper},
                   {"FltFreifeld6", "FREIFELD6", mftString, Upper},
                   {"FltFreifeld7", "FREIFELD7", mftString, Upper},
                   {"FltFreifeld8", "FREIFELD8", mftString, Upper},
                   {"FltFreifeld9", "FREIFELD9", mftString, Upper},
                   {"FltFreifeld10", "FREIFELD10", mftString, Upper},
                   {"FltAuftragsSperre", "AUFTRAGSSPERRE", mftBoolean},
                   {"FltBlz", "BLZ", mftString, Upper},
                   {"FltEBayUsername", "EBAYUSERNAME", mftString, Upper},
                   {"FltGeburtstagBis", "GEBURTSTAG", mftLEDate},
                   {"FltGeburtstagVon", "GEBURTSTAG", mftGEDate},
                   {"FltInternet", "INTERNET", mftString, Upper},
                   {"FltLand", "LAND", mftString, Upper},
                   {"FltNName", "NAME", mftString, Upper},
                   {"FltNName2", "NAME2", mftString, Upper},
                   {"FltNr", "NR", mftString, TrimUpper},
                   {"FltNrKto", "NRKTO", mftString},
                   {"FltOrt", "ORT", mftString, Upper},
                   {"FltPLZ", "PLZ", mftString, Upper},
                   {"FltSerienBriefLetzterBis", "SERIENBRIEFLETZTER", mftLEDate},
                   {"FltSerienBriefLetzterVon", "SERIENBRIEFLETZTER", mftGEDate},
                   {"FltSerienBriefSperre", "SERIENBRIEFSPERRE", mftBoolean},
                   {"FltSerienEMailLetzteBis", "SERIENEMAILLETZTE", mftLEDate},
                   {"FltSerienEMailLetzteVon", "SERIENEMAILLETZTE", mftGEDate},
                   {"FltSerienEMailSperre", "SERIENEMAILSPERRE", mftBoolean},
                   {"FltStrasse", "STRASSE", mftString, Upper},
                   {"FltSuchbegriff", "SUCHBEGRIFF", mftString, Upper},
                   {"FltTelefon1", "TELEFON1", mftString, Upper},
                   {"FltTelefonMatchcode", "TELEFONMATCHCODE", mftString, Upper},
                   {"FltVertreterLfdnr", "VERTRETERLFDNR", mftInteger},
                   {"FltVorlageAmBis", "VORLAGEAM", mftLEDate},
                   {"FltVorlagefuer", "VORLAGEFUER", mftString, Upper},
                   {"FltVorname", "VORNAME", mftString, Upper},
                   {"FltEMail", "EMAIL", mftString, Upper},
                   {"FltVornameWithAP", "VORNAME", mftString, 0, true},
                   {"FltNameWithAP", "NAME", mftString, 0, true},
                   {"FltEMailWithAP", "EMAIL", mftString, 0, true}});
    // ADRESSEN occurs three times in this query, so each use needs its own alias: K, L and V. This
    // join has no prefix, so its columns are renamed one by one; otherwise ORT of L would share
    // its name with ORT of K.
    AddJoin(q, "ADRESSEN", "L", "", "LFDNRZWEITADRESSE",
            "NR=NRZWEITADRESSE, LFDNR=LADRLFDNR*, ORT=LADRORT, VORNAME=LADRVORNAME, NAME=LADRNAME, NAME2=LADRNAME2, "
            "STRASSE=LADRSTRASSE, PLZ=LADRPLZ, LAND=LADRLAND");
    AddJoin(q, "ADRESSEN", "V", "", "VERTRETERLFDNR", "NR=VERTRETERNR, LFDNR*, PROVISIONSBASIS=VADRPROVISIONSBASIS");
    // Three sort expressions in one string, compared in the order LAND, PLZ, ORT. coalesce lets a
    // null sort as empty text, and upper makes ulm and Ulm sort alike.
    AddInternal(q, "clcLPLZORT", 100, "L-PLZ-Ort",
                "upper(coalesce(K.LAND, '')) collate ISO8859_1, upper(coalesce(K.PLZ, '')) collate ISO8859_1, "
                "upper(coalesce(K.ORT, '')) collate ISO8859_1");
    AddInternal(q, "clcVORNAMENAME", 71, "Vorname Name");
    return q;
}

TDVQuery* MakeAnsprech(vcl::TComponent* Owner, TDVMetaConnection* Connection) {
    TDVQuery* q = NewQuery(Owner, Connection, "dvqAnsprech");
    TDVQueryTable* main = AddMainTable(q, "ANSPRECH");
    AddFilters(main, {{"FltAdressenLfdnr", "ADRESSENLFDNR", mftInteger},
                      {"FltName", "NAME", mftString, Upper},
                      {"FltVorname", "VORNAME", mftString, Upper}});
    // NAME and VORNAME exist in the person and in the address; the prefix ADR tells those of the
    // address apart.
    AddJoin(q, "ADRESSEN", "ADR", "ADR", "ADRESSENLFDNR", AnsprechAddressColumns);
    AddInternal(q, "clcVORNAMENAME", 71);
    return q;
}

TDVQuery* MakeKontakte(vcl::TComponent* Owner, TDVMetaConnection* Connection) {
    TDVQuery* q = NewQuery(Owner, Connection, "dvqKontakte");
    TDVQueryTable* main = AddMainTable(q, "KONTAKTE");
    AddFilters(main, {{"FltAdressenLfdnr", "ADRESSENLFDNR", mftInteger},
                      {"FltAnlass", "ANLASS", mftString, Upper},
                      {"FltArt", "ART", mftSimpleString},
                      {"FltEingangausgang", "EINGANGAUSGANG", mftString, Upper},
                      {"FltErledigt", "ERLEDIGT", mftBoolean},
                      {"FltMitarbeiter", "MITARBEITER", mftString, Upper},
                      {"FltPrioritaet", "PRIORITAET", mftInteger},
                      {"FltVorlageamBis", "VORLAGEAM", mftLEDate},
                      {"FltVorlagefuer", "VORLAGEFUER", mftSimpleString},
                      {"FltDatumBis", "DATUM", mftLEDate},
                      {"FltDatumVon", "DATUM", mftGEDate},
                      {"FltDauerVon", "DAUER", mftGEBcd},
                      {"FltDauerBis", "DAUER", mftLEBcd}});
    AddJoin(q, "AUFTRAG", "ATR", "ATR", "AUFTRAGLFDNR", "LFDNR*, AUFTRAGNR, ART");
    // The result is kept because a filter belongs to the table whose column it tests: FltAdrName
    // is for NAME of the address. The join to AUFTRAG gets no filters, so its result is not
    // needed.
    TDVQueryTable* adr = AddJoin(q, "ADRESSEN", "ADR", "ADR", "ADRESSENLFDNR",
                                 "LFDNR*, NR, VORNAME, NAME, NAME2, ORT, SUCHBEGRIFF, LAND, PLZ, ART, TELEFON1, "
                                 "TELEFON2, TELEFON3, EMAIL");
    AddFilters(adr, {{"FltAdrNr", "NR", mftString, TrimUpper},
                     {"FltAdrName", "NAME", mftString, Upper},
                     {"FltAdrName2", "NAME2", mftString, Upper},
                     {"FltAdrSuchbegriff", "SUCHBEGRIFF", mftString, Upper}});
    AddInternal(q, "clcNAME", 60);
    return q;
}

TDVQuery* MakeKLWProtokoll(vcl::TComponent* Owner, TDVMetaConnection* Connection) {
    TDVQuery* q = NewQuery(Owner, Connection, "dvqKLWProtokoll");
    // The definition orders the call's duration before its user and date.
    TDVQueryTable* main = AddMainTable(q, "KLWPROTOKOLL", "",
                                       "LFDNR*, ANRUFART, TELEFONNUMMER, ZUGEORDNET, ANGENOMMEN, WEITERGELEITET, "
                                       "ADRESSENLFDNR, ANSPRECHLFDNR, ANGELEGTAM, ANGELEGTVON, DAUER, BENUTZERLFDNR, "
                                       "DATUM, KONTAKTANGELEGT");
    // The result of FindField is used without a check, so KONTAKTANGELEGT must stay in the column
    // list above.
    main->Fields.FindField("KONTAKTANGELEGT")->Displaylabel = "Kontakt angelegt";
    AddFilters(main, {{"FltAnrufart", "ANRUFART", mftSimpleString}, {"FltBenutzerLfdnr", "BENUTZERLFDNR", mftInteger}});
    TDVQueryTable* adr = AddJoin(q, "ADRESSEN", "", "ADR", "ADRESSENLFDNR", "LFDNR*, NR, VORNAME, NAME, NAME2, ORT");
    adr->Nickname = "Adresse";
    adr->FillBack = 1;
    AddJoin(q, "BENUTZER", "BEN", "BEN", "BENUTZERLFDNR", "LFDNR*, KUERZEL");
    AddInternal(q, "clcADRNAME", 100);
    return q;
}

TDVQuery* MakeSingle(vcl::TComponent* Owner, TDVMetaConnection* Connection, const char* Name, const char* Table,
                     std::initializer_list<TFilterDecl> Filters = {}) {
    TDVQuery* q = NewQuery(Owner, Connection, Name);
    // Without a column list the query takes the table's catalogue columns that are not marked
    // Deleted, with LFDNR as the key. An empty filter list adds nothing.
    AddFilters(AddMainTable(q, Table), Filters);
    return q;
}

TDVQuery* MakeAufgaben(vcl::TComponent* Owner, TDVMetaConnection* Connection) {
    TDVQuery* q = NewQuery(Owner, Connection, "dvqAufgaben");
    // TERMINE is joined to itself below, so the two uses need different aliases.
    // TdmVZBL::dvqAufgabenGenerate takes the alias of this table for the argument of its
    // procedure.
    TDVQueryTable* main = AddMainTable(q, "TERMINE", "T");
    AddFilters(main, {{"FltArt", "ART", mftInteger}, {"FltSynchID", "SYNCHID", mftSimpleString}});
    // Reads the parent of a task from the same table: T.VATERLFDNR = P.LFDNR. A task without a
    // parent stays in the result with null parent columns, and the prefix PARENT separates the
    // parent's BETREFF from the task's own.
    AddJoin(q, "TERMINE", "P", "PARENT", "VATERLFDNR",
            "LFDNR*, BETREFF, ORT, FARBWERT, BEMERKUNG, PRIVAT, ALARMZEIT, ALARMVORLAUFZEIT, TERMINSTATUS, STATUS, "
            "PRIORITAET, FREIFELD1, FREIFELD2, FREIFELD3");
    return q;
}

} // namespace

// The catalogue must know each main table named here: a missing one raises an error, and the
// caller gets no result. In TdmVZBL that error ends the construction, and FreeModel then deletes
// the meta connection together with the definitions made so far.
TSuiteQueryDefinitions CreateSuiteQueryDefinitions(vcl::TComponent* Owner, TDVMetaConnection* Connection) {
    TSuiteQueryDefinitions d;
    d.dvqAdressen = MakeAdressen(Owner, Connection);
    d.dvqAnsprech = MakeAnsprech(Owner, Connection);
    d.dvqKontakte = MakeKontakte(Owner, Connection);
    d.dvqGruppen = MakeSingle(Owner, Connection, "dvqGruppen", "GRUPPEN");
    d.dvqLaender = MakeSingle(Owner, Connection, "dvqLaender", "LAENDER",
                              {{"FltLandeskuerzel", "LANDESKUERZEL", mftString, Upper}});
    d.dvqBenutzer = MakeSingle(Owner, Connection, "dvqBenutzer", "BENUTZER");
    // MakeSingle has no parameter for internal fields, so these two are added to the finished
    // query.
    AddInternal(d.dvqBenutzer, "ClcLastChange", 30);
    AddInternal(d.dvqBenutzer, "ClcPassword", 10);
    d.dvqBrAnrede = MakeSingle(Owner, Connection, "dvqBrAnrede", "BRANREDE");
    d.dvqKLWProtokoll = MakeKLWProtokoll(Owner, Connection);
    d.dvqQGrZuord = MakeSingle(Owner, Connection, "dvqQGrZuord", "GRZUORD",
                               {{"FltGruppeLfdnr", "GRUPPELFDNR", mftInteger},
                                {"FltKundenLfdnr", "KUNDENLFDNR", mftInteger}});
    d.dvqAdressenEMailAdr = MakeSingle(Owner, Connection, "dvqAdressenEMailAdr", "ADRESSENEMAILADR",
                                       {{"FltAdressenLfdnr", "ADRESSENLFDNR", mftInteger},
                                        {"FltEMail", "EMAIL", mftString, Upper}});
    d.dvqAufgaben = MakeAufgaben(Owner, Connection);
    return d;
}
