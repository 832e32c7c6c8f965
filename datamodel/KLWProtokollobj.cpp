/*
 * Builds the caller's display text whenever the calculated fields are computed, from address
 * columns joined to the row.
 */
#include "datamodel/KLWProtokollobj.h"

#include "Runtime/kxStr.h"

namespace {

std::string TextOf(const TVZEntity& Entity, const char* OutputName) {
    const vcl::TField* field = Entity.Field(OutputName);
    return field ? field->AsString() : std::string();
}

} // namespace

void TCustomKLWProtokoll::DoCalcFields() {
    TBaseKLWProtokoll::DoCalcFields();
    // A row without address shows no name, whatever the joined columns hold.
    const vcl::TField* link = Entity.Field("ADRESSENLFDNR");
    if (!link || link->IsNull() || link->AsInteger() == 0) {
        SetclcADRNAME("");
        return;
    }
    const std::string name2 = TextOf(Entity, "ADRNAME2");
    const std::string ort = TextOf(Entity, "ADRORT");
    // ADRNAME2 "Firma", ADRVORNAME "Eva", ADRNAME "Muster" and ADRORT "Bonn" give "Firma, Eva
    // Muster, Bonn"; Trim drops the blank when a name is empty.
    std::string text = name2.empty() ? std::string() : name2 + ", ";
    text += Trim(TextOf(Entity, "ADRVORNAME") + " " + TextOf(Entity, "ADRNAME"));
    if (!ort.empty())
        text += ", " + ort;
    SetclcADRNAME(text);
}
