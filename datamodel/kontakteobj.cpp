/*
 * Presets new contact records, derives the displayed name and limits the query to one address.
 * BuildWhere records whether it wrote the address condition, and SetFilterParams relies on that
 * record when it fills the parameter. Columns are looked up before use, so a database without some
 * of them still works.
 */
#include "datamodel/kontakteobj.h"

#include "Runtime/kxStr.h"
#include "database/kxVZBLConnection.h"
#include "platform/vcl/SqlTimSt.h"
#include "platform/vcl/SysUtils.h"

namespace {

// Yields an empty text for a missing column, where the entity's GetText would raise an error.
std::string TextOf(const TVZEntity& Entity, const char* OutputName) {
    const vcl::TField* field = Entity.Field(OutputName);
    return field ? field->AsString() : std::string();
}

} // namespace

void TCustomKontakte::SetAdresse(TDVDBObject* Value) {
    FAdresse = Value;
    FilterChanged();
}

void TCustomKontakte::DoNewRecord() {
    TBaseKontakte::DoNewRecord();
    // Columns the live database lacks are left alone.
    if (Entity.Field("DATUM"))
        SetDATUM(vcl::Now());
    // Without program settings there is no user to take the initials from, so the column starts
    // empty.
    if (Entity.Field("MITARBEITER"))
        SetMITARBEITER(ProgramSettings ? GetKuerzel(ProgramSettings->GetUserInfo()) : std::string());
    if (Entity.Field("ERLEDIGT"))
        SetERLEDIGT(false);
    if (Entity.Field("PRIORITAET"))
        SetPRIORITAET(2);
    if (Entity.Field("MARK"))
        SetMARK(false);
}

void TCustomKontakte::DoCalcFields() {
    TBaseKontakte::DoCalcFields();
    // A name of blanks counts as empty: "  " with ADRNAME "Meier" shows "Meier".
    std::string name = Trim(TextOf(Entity, "NAME"));
    if (name.empty())
        name = TextOf(Entity, "ADRNAME");
    SetclcNAME(name);
}

void TCustomKontakte::ResetState() {
    TBaseKontakte::ResetState();
    MarkLinkField = "MKONTAKTELFDNR";
    FAdresse = nullptr;
}

void TCustomKontakte::BuildWhere() {
    TBaseKontakte::BuildWhere();
    FAdresseWritten = FAdresse != nullptr;
    if (FAdresseWritten)
        Slave->AddParamCondition(MainAlias, "ADRESSENLFDNR", "ADRESSENLFDNR");
}

void TCustomKontakte::SetFilterParams(vcl::TParams* Params) {
    TBaseKontakte::SetFilterParams(Params);
    // The address is read afresh for each fill, so its current LFDNR counts, not the one at
    // BuildWhere.
    if (FAdresseWritten && FAdresse)
        Params->ParamByName("ADRESSENLFDNR")->SetAsInteger(FAdresse->GetLfdnr());
}

void TCustomKontakte::InitFieldFormats() {
    TBaseKontakte::InitFieldFormats();
    vcl::TField* field = Entity.Field("DATUM");
    // In VCL formats nn stands for minutes; "dd.mm.yyyy" becomes "dd.mm.yyyy hh:nn".
    const std::string format = vcl::FormatSettings().ShortDateFormat + " hh:nn";
    // The field's class follows the column type, so both are tried; a missing DATUM gives a null
    // pointer that fails both casts.
    if (auto* stamp = dynamic_cast<vcl::TSQLTimeStampField*>(field))
        stamp->SetDisplayFormat(format);
    else if (auto* date = dynamic_cast<vcl::TDateTimeField*>(field))
        date->SetDisplayFormat(format);
}
