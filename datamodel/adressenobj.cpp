/*
 * Filters, fills and numbers address records on top of TBaseAdressen. The option setters store a
 * value and call FilterChanged; BuildWhere turns the options into SQL conditions with named
 * parameters and notes which it wrote, and SetFilterParams later fills just those, so the two must
 * be changed together. The record hooks set defaults, the phone match code and display texts for
 * the columns the query has. AppendWithNumber inserts a record, posts it under a generated number,
 * trying again on a duplicate, and can copy the group assignments of a template.
 */
#include "datamodel/adressenobj.h"

#include "Runtime/kxStr.h"
#include "database/DVDBDialect.h"
#include "database/DVDBTrace.h"
#include "database/DVMetaData.h"
#include "database/DVSoft.h"
#include "database/diagnosysobj.h"
#include "datamodel/vzobj.h"


namespace {

constexpr vcl::TResStringRec SNoDefinition{"Die Abfragedefinition %s fehlt."};
// The arguments must follow the order of the placeholders: first the number of attempts, then the
// text of the last error.
constexpr vcl::TResStringRec SNoFreeNumber{"Keine freie Nummer nach %d Versuchen, zuletzt: %s"};

// Another query definition of the same meta connection, by name.
TDVQuery* SiblingDefinition(const TDVQuery* Query, const std::string& Name) {
    // A null Query, a query without a meta connection and an unknown name all end at the throw
    // below, so callers use the result without a null test.
    if (TDVMetaConnection* connection = Query ? Query->MetaConnection() : nullptr)
        for (int32_t i = 0; i < connection->QueryCount(); ++i)
            if (SameText(connection->Queries(i)->Name(), Name, false))
                return connection->Queries(i);
    throw vcl::EDatabaseError(vcl::Format(vcl::LoadResString(SNoDefinition), {vcl::TVarRec(Name)}));
}

// Clause joined to Text by " or ".
void OrJoin(std::string& Text, const std::string& Clause) {
    // An empty clause leaves Text alone, and the first real one gets no operator: "a" and then "b"
    // give "a or b". No brackets are added, so a clause with a weaker inner structure must bring
    // its own.
    if (!Clause.empty())
        Text += (Text.empty() ? "" : " or ") + Clause;
}

// Gives a pooled object back on every path.
template <class T> struct TPooled {
    // Held from construction until the destructor hands it to DropPool, also when an exception or
    // an early return leaves the scope.
    T* Object;
    explicit TPooled(T* AObject) : Object(AObject) {}
    ~TPooled() { DropPool(Object); }
    // A copy would give the same object back to the pool twice.
    TPooled(const TPooled&) = delete;
    TPooled& operator=(const TPooled&) = delete;
    T* operator->() const { return Object; }
};

} // namespace

// ---- Options ------------------------------------------------------------------------------

void TCustomAdressen::SetArt(const std::string& Value) {
    // The value isn't compared with the old one, so setting an equal value calls FilterChanged as
    // well. The other option setters work the same way.
    FArt = Value;
    FilterChanged();
}

void TCustomAdressen::SetGruppeLfdnr(int64_t Value) {
    FGruppeLfdnr = Value;
    FilterChanged();
}

void TCustomAdressen::SetHasBank(bool Value) {
    FHasBank = Value;
    FilterChanged();
}

void TCustomAdressen::SetHasOrt(bool Value) {
    FHasOrt = Value;
    FilterChanged();
}

void TCustomAdressen::SetPrivatFilter(bool Value) {
    FPrivatFilter = Value;
    FilterChanged();
}

void TCustomAdressen::SetVolltextAP(const std::string& Value) {
    FVolltextAP = Value;
    FilterChanged();
}

void TCustomAdressen::SetMitGeloeschten(bool Value) {
    FMitGeloeschten = Value;
    FilterChanged();
}

void TCustomAdressen::SetVertreter(TDVDBObject* Value) {
    // Only the pointer is kept. SetFilterParams reads the object's Lfdnr later, so the object has
    // to outlive the queries run with this filter; null switches the filter off.
    FVertreter = Value;
    FilterChanged();
}

// ---- Rows ---------------------------------------------------------------------------------

std::string TCustomAdressen::TextOf(const char* OutputName) const {
    // A column the query doesn't select reads as an empty text, which lets the callers below join
    // texts without testing each column.
    const vcl::TField* field = Entity.Field(OutputName);
    return field ? field->AsString() : std::string();
}

void TCustomAdressen::DoNewRecord() {
    TBaseAdressen::DoNewRecord();
    // Queries may select different columns, so each default is set only where its field exists.
    auto has = [this](const char* column) { return Entity.Field(column) != nullptr; };
    // The new record takes the type being filtered for, so it meets the ART condition that
    // BuildWhere writes.
    if (has("ART"))
        SetART(FArt);
    if (has("STEUERINKL"))
        SetSTEUERINKL("N");
    if (has("PREISGRUPPE"))
        SetPREISGRUPPE("1");
    if (has("BANKEINZUG"))
        SetBANKEINZUG(false);
    if (has("STEUERAUSWEISEN"))
        SetSTEUERAUSWEISEN(true);
    // A provisional number taken from the record's own Lfdnr; AssignNextNumber replaces it when a
    // generator is used.
    if (has("NR"))
        SetNR(std::to_string(GetLfdnr()));
    if (has("PROVISIONSBASIS"))
        SetPROVISIONSBASIS("U");
    if (has("ABRECHNUNGSART"))
        SetABRECHNUNGSART("R");
    if (has("MAHNSPERRE"))
        SetMAHNSPERRE(false);
    if (has("AUFTRAGSSPERRE"))
        SetAUFTRAGSSPERRE(false);
    if (has("SERIENBRIEFSPERRE"))
        SetSERIENBRIEFSPERRE(false);
    if (has("SERIENEMAILSPERRE"))
        SetSERIENEMAILSPERRE(false);
}

void TCustomAdressen::DoBeforePost() {
    TBaseAdressen::DoBeforePost();
    // Rebuilt from the four numbers at each post, so the match code follows any change to them.
    // The result is made for the size of its column.
    if (Entity.Field("TELEFONMATCHCODE"))
        SetTELEFONMATCHCODE(GetTelefonMatchcode(TextOf("TELEFON1"), TextOf("TELEFON2"), TextOf("TELEFON3"),
                                                TextOf("FAX"), ADRESSEN_TELEFONMATCHCODE_Size));
    // The flag isn't cleared by the post: it goes on stamping today's date on later posts until it
    // is switched off or ResetState runs.
    if (SetLetzterKontakt && Entity.Field("LETZTERKONTAKT"))
        SetLETZTERKONTAKT(vcl::Date());
}

void TCustomAdressen::DoCalcFields() {
    TBaseAdressen::DoCalcFields();
    const std::string land = TextOf("LAND");
    // With D, 10115 and Berlin this gives "D-10115 Berlin", without a country "10115 Berlin". Trim
    // removes the joining blank when the postcode or the town is missing, as in "D-Berlin".
    SetclcLPLZORT((land.empty() ? "" : land + "-") + Trim(TextOf("PLZ") + " " + TextOf("ORT")));
    SetclcVORNAMENAME(Trim(TextOf("VORNAME") + " " + TextOf("NAME")));
}

// ---- Filter state -------------------------------------------------------------------------

void TCustomAdressen::ResetState() {
    TBaseAdressen::ResetState();
    if (vcl::TField* nr = Entity.Field("NR"))
        SetOrderBy({nr}, false, "ISO8859_1");
    MarkLinkField = "MADRESSENLFDNR";
    SetLetzterKontakt = false;
    // Drops the borrowed pointer, so that a reused object doesn't refer to a representative of its
    // former user.
    FVertreter = nullptr;
    FMitGeloeschten = false;
}

void TCustomAdressen::ClearFilter() {
    TBaseAdressen::ClearFilter();
    // FVertreter and FMitGeloeschten keep their values here; ResetState is what resets them.
    FArt.clear();
    FGruppeLfdnr = 0;
    FHasBank = FHasOrt = FPrivatFilter = false;
    FVolltextAP.clear();
}

void TCustomAdressen::CopyFilter(TDVDBObject* Other) {
    // The cast comes before any change, so a null or an object of another class raises the error
    // and leaves this filter as it was.
    auto* other = dynamic_cast<TCustomAdressen*>(Other);
    if (!other)
        throw vcl::EInvalidCast("Ungültige Typumwandlung");
    TBaseAdressen::CopyFilter(Other);
    FArt = other->FArt;
    FGruppeLfdnr = other->FGruppeLfdnr;
    FHasBank = other->FHasBank;
    FHasOrt = other->FHasOrt;
    FPrivatFilter = other->FPrivatFilter;
    FVolltextAP = other->FVolltextAP;
    FMitGeloeschten = other->FMitGeloeschten;
    // The fields are assigned directly and not through their setters, so this class reports the
    // change once, after all of them agree.
    FilterChanged();
}

void TCustomAdressen::SaveFilter(vcl::TStrings& Lines) {
    TBaseAdressen::SaveFilter(Lines);
    Lines.SetValues("Art", FArt);
    // Unset options are saved as empty texts: group 0 becomes "", which LoadFilter turns back into
    // 0 through the default of StrToIntDef.
    Lines.SetValues("GruppeLfdnr", FGruppeLfdnr ? std::to_string(FGruppeLfdnr) : "");
    Lines.SetValues("HasBank", FHasBank ? "J" : "");
    Lines.SetValues("HasOrt", FHasOrt ? "J" : "");
    Lines.SetValues("VolltextAP", FVolltextAP);
}

void TCustomAdressen::LoadFilter(const vcl::TStrings& Lines) {
    TBaseAdressen::LoadFilter(Lines);
    FArt = Lines.Values("Art");
    FGruppeLfdnr = vcl::StrToIntDef(Lines.Values("GruppeLfdnr"), 0);
    FHasBank = Lines.Values("HasBank") == "J";
    FHasOrt = Lines.Values("HasOrt") == "J";
    FVolltextAP = Lines.Values("VolltextAP");
    FilterChanged();
}

void TCustomAdressen::UseSingleDS() {
    TBaseAdressen::UseSingleDS();
    // Single records are looked up by NR, and a set type narrows the lookup to addresses of that
    // type.
    SingleDS->SetKeyField("NR");
    if (!FArt.empty())
        SingleDS->SetCondition("ART=" + DVSQLLiteral(FArt));
}

// ---- SQL ----------------------------------------------------------------------------------

std::string TCustomAdressen::GetFullTextSQL() {
    std::string clause = TBaseAdressen::GetFullTextSQL();
    const uint8_t mode = Slave->FilterMode();
    // The extra e-mail table is optional in the database, so its subselect is written only where
    // the table exists.
    if (ADRESSENEMAILADR_Exists) {
        const std::string x = SiblingDefinition(Query, "dvqAdressenEMailAdr")->FullTextSQL(Volltext, false, mode, 0);
        // The brackets around the search text are needed because it may hold several parts joined
        // by or; without them the link to the address row would bind only to the first part.
        if (!x.empty())
            OrJoin(clause, "exists (select LFDNR from ADRESSENEMAILADR where ADRESSENEMAILADR.ADRESSENLFDNR=" +
                               MainAlias + ".LFDNR and (" + x + "))");
    }
    // Contacts are searched for their own text, not for Volltext. Being joined by or, a hit in
    // either search is enough for the address to be found.
    if (!FVolltextAP.empty()) {
        const std::string y = SiblingDefinition(Query, "dvqAnsprech")->FullTextSQL(FVolltextAP, false, mode, 0);
        if (!y.empty())
            OrJoin(clause, "exists (select LFDNR from ANSPRECH where ANSPRECH.ADRESSENLFDNR=" + MainAlias +
                               ".LFDNR and (" + y + "))");
    }
    return clause;
}

std::string TCustomAdressen::StringCondition(const std::string& Column, int32_t Size, const std::string& ParamName,
                                             const std::string& Text, std::vector<TStringCondition>& Parts) const {
    TStringCondition part;
    part.ParamName = ParamName;
    const std::string sql =
        GetDVQueryFilterStringFilter(Slave->FilterMode(), Column, Size, ParamName, Text, true, fqutUpper, fputUpper,
                                     part.ValueKind, part.HasWildcard, false, Filters->DBaseType());
    // Stored after the call above, which fills in ValueKind and HasWildcard; SetSearchParams needs
    // both to give the parameter a value that suits the SQL.
    Parts.push_back(part);
    return sql;
}

void TCustomAdressen::AddSearch(const char* FilterName, TDVQueryFilterStringItem* Filter, const std::string& Column,
                                int32_t Size, int32_t ContactSize, int32_t EMailSize, TSearchConditions& Written) {
    // Without the address's column the search is not written: like every filter on a missing
    // column it has no effect.
    if (!Filter || !Filter->Active() || !Entity.FilterUsable(FilterName))
        return;
    Written.Written = true;
    // The text is kept as it was when the SQL was written, so the parameter values match the
    // conditions even if the filter item changes afterwards.
    Written.Text = Filter->Value();
    // Each branch has its own parameter name because column sizes differ. For EMAIL these are
    // EMAILWITHAP for the address, APEMAILWITHAP for the contacts and AEAEMAIL for the extra
    // addresses.
    const std::string c1 = StringCondition(MainAlias + "." + Column, Size, Column + "WITHAP", Written.Text, Written.Parts);
    const std::string c2 =
        StringCondition("ANSPRECH." + Column, ContactSize, "AP" + Column + "WITHAP", Written.Text, Written.Parts);
    std::string e;
    if (EMailSize > 0)
        e = " or exists (select LFDNR from ADRESSENEMAILADR where ADRESSENEMAILADR.ADRESSENLFDNR=K.LFDNR and " +
            StringCondition("ADRESSENEMAILADR.EMAIL", EMailSize, "AEAEMAIL", Written.Text, Written.Parts) + ")";
    // The outer brackets keep the or branches together as one condition beside the others. An
    // address is found if it matches itself or through one of its contacts or extra e-mail
    // addresses.
    Slave->AddCondition("(" + c1 + " or exists (select LFDNR from ANSPRECH where ANSPRECH.ADRESSENLFDNR=K.LFDNR and " +
                        c2 + ")" + e + ")");
}

void TCustomAdressen::ForgetWrittenConditions() {
    // Must run before the conditions are written again: AddSearch appends to Parts, so old entries
    // would name parameters that the new statement may not contain.
    FEMail = FName = FVorname = TSearchConditions();
    FGruppeWritten = FVertreterWritten = false;
    FPrivatWritten.reset();
}

void TCustomAdressen::BuildWhere() {
    TBaseAdressen::BuildWhere();
    ForgetWrittenConditions();
    const std::string& a = MainAlias;
    // Without FMitGeloeschten, the date test is written when FArt is empty or contains a
    // lower-case letter. For "K" it is left out, and the exact test ART='K' passes over rows
    // marked "k"; with FMitGeloeschten the test is upper(ART)='K', which takes in both.
    if (!FMitGeloeschten && ADRESSEN_GELOESCHTAM_Exists && (FArt.empty() || FArt != AnsiUpperCase(FArt)))
        Slave->AddCondition(a + ".GELOESCHTAM is NULL");
    if (!FArt.empty())
        Slave->AddCondition(FMitGeloeschten ? "upper(" + a + ".ART)=" + DVSQLLiteral(AnsiUpperCase(FArt))
                                            : a + ".ART=" + DVSQLLiteral(FArt));
    AddSearch("FltEMailWithAP", FltEMailWithAP, "EMAIL", ADRESSEN_EMAIL_Size, ANSPRECH_EMAIL_Size,
              ADRESSENEMAILADR_Exists ? ADRESSENEMAILADR_EMAIL_Size : 0, FEMail);
    AddSearch("FltNameWithAP", FltNameWithAP, "NAME", ADRESSEN_NAME_Size, ANSPRECH_NAME_Size, 0, FName);
    AddSearch("FltVornameWithAP", FltVornameWithAP, "VORNAME", ADRESSEN_VORNAME_Size, ANSPRECH_VORNAME_Size, 0, FVorname);
    if (FGruppeLfdnr != 0) {
        Slave->AddCondition("exists (select LFDNR from GRZUORD where GRZUORD.KUNDENLFDNR=K.LFDNR and "
                            "GRZUORD.GRUPPELFDNR=:GRUPPELFDNR)");
        FGruppeWritten = true;
    }
    if (FHasBank) {
        Slave->AddCondition(a + ".BANK<>''");
        Slave->AddCondition("not " + a + ".BANK is NULL");
    }
    if (FHasOrt) {
        Slave->AddCondition(a + ".ORT<>''");
        Slave->AddCondition("not " + a + ".ORT is NULL");
    }
    if (FPrivatFilter && ADRESSEN_PRIVATMODUS_Exists) {
        // The condition object is kept, not just its SQL, because SetFilterParams has it fill its
        // own parameters.
        FPrivatWritten = PrivatAdressenCondition(a);
        Slave->AddCondition(FPrivatWritten->SQL);
    }
    if (FVertreter) {
        Slave->AddParamCondition(a, "VERTRETERLFDNR", "VERTRETERLFDNR");
        FVertreterWritten = true;
    }
}

void TCustomAdressen::SetSearchParams(vcl::TParams* Params, const TSearchConditions& Search) const {
    if (!Search.Written)
        return;
    for (const TStringCondition& part : Search.Parts)
        SetDVQueryFilterStringParameter(Params, Slave->FilterMode(), part.ParamName, Search.Text, part.ValueKind,
                                        fputUpper, part.HasWildcard);
}

void TCustomAdressen::SetFilterParams(vcl::TParams* Params) {
    TBaseAdressen::SetFilterParams(Params);
    // ParamByName fails on a name the statement lacks, hence the Written flags. The Lfdnr is read
    // now, not when the SQL was built, so the representative's current record counts.
    if (FVertreterWritten && FVertreter)
        Params->ParamByName("VERTRETERLFDNR")->SetAsInteger(FVertreter->GetLfdnr());
    SetSearchParams(Params, FEMail);
    SetSearchParams(Params, FName);
    SetSearchParams(Params, FVorname);
    if (FGruppeWritten)
        Params->ParamByName("GRUPPELFDNR")->SetAsInteger(int32_t(FGruppeLfdnr));
    if (FPrivatWritten)
        FPrivatWritten->SetParams(Params);
}

// ---- Numbering ----------------------------------------------------------------------------

int64_t TCustomAdressen::GetTemplateLfdnr() {
    // 0 means no template, and AppendWithNumber then copies no groups.
    return 0;
}

int64_t TCustomAdressen::AppendWithNumber(const vcl::IPtr<IDVDBGenerator>& Generator, bool FromTemplate,
                                          bool CopyGroups) {
    Insert();
    const int64_t source = FromTemplate ? GetTemplateLfdnr() : 0;
    if (Generator)
        AssignNextNumber(Generator);
    // The copy comes after AssignNextNumber because that has posted the address, so the
    // assignments refer to a stored record. Without a generator nothing is posted here and nothing
    // is copied.
    if (Generator && CopyGroups && source != 0)
        CopyGroupAssignments(source);
    // The post ended the edit state; the caller gets the record open for further input.
    Edit();
    return source;
}

void TCustomAdressen::AssignNextNumber(const vcl::IPtr<IDVDBGenerator>& Generator) {
    for (int attempt = 1;; ++attempt) {
        // Needed in every round, since the number can be set only on a record being edited.
        Edit();
        SetNR(NumRight(std::to_string(Generator->NextID()), ADRESSEN_NR_Size));
        try {
            Post();
            return;
        } catch (const std::exception& e) {
            // Only a uniqueness error leads to another number; any other error goes straight to
            // the caller.
            if (!IsUniqueException(e))
                throw;
            // The attempt counts posts tried. With a limit of 3, two duplicates are retried, and
            // the third is logged and passed on as the original exception.
            if (attempt >= MaxNumberAttempts) {
                DGS()->Add("AssignNextNumber", GetLogAttributes(),
                           vcl::Format(vcl::LoadResString(SNoFreeNumber), {attempt, vcl::TVarRec(e.what())}));
                throw;
            }
        }
    }
}

void TCustomAdressen::CopyGroupAssignments(int64_t Source) {
    // From the pool of the group assignments' definition beside this object's (the data
    // module's dvqQGrZuord for its addresses).
    TDVQuery* definition = SiblingDefinition(Query, "dvqQGrZuord");
    TPooled<TQGrZuord> source(VZObject<TQGrZuord>(definition, nullptr, nullptr, false));
    // A second object is needed because the source is still being walked through while the target
    // inserts.
    TPooled<TQGrZuord> target(VZObject<TQGrZuord>(definition, nullptr, nullptr, false));
    source->FltKundenLfdnr->SetValue(Source);
    source->Open();
    // Nothing to copy; both objects still go back to the pool through their holders.
    if (!source->HasRecord())
        return;
    target->OpenEmpty();
    for (source->First(); !source->Eof(); source->Next()) {
        target->Insert();
        target->SetKUNDENLFDNR(GetLfdnr());
        target->SetGRUPPELFDNR(source->GetGRUPPELFDNR());
        // The value as it is: an assignment without a date keeps none.
        if (vcl::TField* date = target->Entity.Field("ZUORDNUNGSDATUM"))
            AssignFieldValue(date, source->Entity.Field("ZUORDNUNGSDATUM"));
        target->Post();
    }
}
