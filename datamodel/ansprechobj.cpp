/*
 * Sets defaults and derived columns of contact persons after the base class's own handling, and
 * narrows the query to one address. The address takes two steps: BuildWhere writes a parameter
 * condition and remembers doing so, then SetFilterParams supplies the LFDNR. SetAdresse calls
 * FilterChanged because the condition depends on whether an address is set.
 */
#include "datamodel/ansprechobj.h"

#include "Runtime/kxStr.h"
#include "datamodel/Adressen.h"

void TCustomAnsprech::SetAdresse(TDVDBObject* Value) {
    FAdresse = Value;
    FilterChanged();
}

std::string TCustomAnsprech::TextOf(const char* OutputName) const {
    const vcl::TField* field = Entity.Field(OutputName);
    return field ? field->AsString() : std::string();
}

void TCustomAnsprech::DoNewRecord() {
    TBaseAnsprech::DoNewRecord();
    // The typed setters raise EDatabaseError for a column the live database lacks, hence the
    // lookup before each write.
    if (Entity.Field("SERIENBRIEFSPERRE"))
        SetSERIENBRIEFSPERRE(false);
    if (Entity.Field("SERIENEMAILSPERRE"))
        SetSERIENEMAILSPERRE(false);
    if (Entity.Field("MARK"))
        SetMARK(false);
}

void TCustomAnsprech::DoBeforePost() {
    TBaseAnsprech::DoBeforePost();
    if (Entity.Field("TELEFONMATCHCODE"))
        SetTELEFONMATCHCODE(
            GetTelefonMatchcode(TextOf("TELEFON1"), TextOf("TELEFON2"), "", TextOf("FAX"), ANSPRECH_TELEFONMATCHCODE_Size));
}

void TCustomAnsprech::DoCalcFields() {
    TBaseAnsprech::DoCalcFields();
    // Trim drops the joining blank when one part is empty: "" and "Meier" give "Meier", not "
    // Meier".
    SetclcVORNAMENAME(Trim(TextOf("VORNAME") + " " + TextOf("NAME")));
}

void TCustomAnsprech::ResetState() {
    TBaseAnsprech::ResetState();
    FAdresse = nullptr;
}

void TCustomAnsprech::BuildWhere() {
    TBaseAnsprech::BuildWhere();
    FAdresseWritten = FAdresse != nullptr;
    if (FAdresseWritten)
        Slave->AddParamCondition(MainAlias, "ADRESSENLFDNR", "ADRESSENLFDNR");
}

void TCustomAnsprech::SetFilterParams(vcl::TParams* Params) {
    TBaseAnsprech::SetFilterParams(Params);
    // The parameter exists only if BuildWhere wrote the condition, and the address may have been
    // cleared since, so both are tested.
    if (FAdresseWritten && FAdresse)
        Params->ParamByName("ADRESSENLFDNR")->SetAsInteger(FAdresse->GetLfdnr());
}
