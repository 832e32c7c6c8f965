/*
 * Adds user-specific filters and new-record defaults to the generated base class. Each filter
 * setter stores its value and calls FilterChanged; BuildWhere then writes the conditions and
 * SetFilterParams supplies their values, in that order. Every override runs the inherited step
 * first.
 */
#include "datamodel/Benutzerobj.h"

#include "Runtime/kxStr.h"
#include "database/prgdataobj.h"

void TCustomBenutzer::SetKuerzel(const std::string& Value) {
    FKuerzel = Value;
    FilterChanged();
}

void TCustomBenutzer::SetProgramm(int32_t Value) {
    FProgramm = Value;
    FilterChanged();
}

void TCustomBenutzer::SetInvoicingUsers(bool Value) {
    FInvoicingUsers = Value;
    FilterChanged();
}

void TCustomBenutzer::SetMailUsers(bool Value) {
    FMailUsers = Value;
    FilterChanged();
}

void TCustomBenutzer::SetFilterKuerzel(const std::string& Text) {
    SetKuerzel(Text);
}

void TCustomBenutzer::DoNewRecord() {
    TBaseBenutzer::DoNewRecord();
    // The invoicing product and the online synchronisation give 1, the mail product 16;
    // any other program (the call monitor) leaves PROGRAMM empty.
    const uint8_t product = PrgData()->ProductIndex;
    // Each default is set only if the entity has the field.
    if (Entity.Field("PROGRAMM")) {
        if (product == 1 || product == 6)
            SetPROGRAMM(ProgrammInvoicing);
        else if (product == 2)
            SetPROGRAMM(ProgrammMail);
    }
    if (Entity.Field("ISADMIN"))
        SetISADMIN(false);
    if (Entity.Field("PROTOKOLL"))
        SetPROTOKOLL(false);
    // The stored form of an empty password (the suite's scrambler; not a protection).
    if (Entity.Field("PASSWORT"))
        SetPASSWORT(Encrypt("", BENUTZER_PASSWORT_Size));
    if (Entity.Field("AKTIV"))
        SetAKTIV(true);
}

void TCustomBenutzer::BuildWhere() {
    TBaseBenutzer::BuildWhere();
    const std::string& a = MainAlias;
    // The flags record what the SQL contains. If a filter is changed afterwards, SetFilterParams
    // still binds just the parameters that exist in that SQL.
    FKuerzelWritten = !FKuerzel.empty();
    if (FKuerzelWritten)
        Slave->AddParamCondition(a, "KUERZEL", "KUERZEL");
    FProgrammWritten = FProgramm != 0;
    if (FProgrammWritten)
        Slave->AddParamCondition(a, "PROGRAMM", "PROGRAMM");
    // Only when exactly one is set does the selection narrow. Mail users alone give PROGRAMM=17 or
    // PROGRAMM=16, so users of both products are included.
    if (FInvoicingUsers != FMailUsers) {
        const int32_t one = FInvoicingUsers ? ProgrammInvoicing : ProgrammMail;
        Slave->AddCondition("(" + a + ".PROGRAMM=" + std::to_string(ProgrammBoth) + " or " + a +
                            ".PROGRAMM=" + std::to_string(one) + ")");
    }
}

void TCustomBenutzer::SetFilterParams(vcl::TParams* Params) {
    TBaseBenutzer::SetFilterParams(Params);
    if (FKuerzelWritten)
        Params->ParamByName("KUERZEL")->SetAsString(FKuerzel);
    if (FProgrammWritten)
        Params->ParamByName("PROGRAMM")->SetAsInteger(FProgramm);
}

// The written flags stay as they are, since they describe the SQL built last, not the options.
void TCustomBenutzer::ClearFilter() {
    TBaseBenutzer::ClearFilter();
    FInvoicingUsers = false;
    FKuerzel.clear();
    FMailUsers = false;
    FProgramm = 0;
}

void TCustomBenutzer::CopyFilter(TDVDBObject* Other) {
    auto* other = dynamic_cast<TCustomBenutzer*>(Other);
    // Checked before anything is copied, so a wrong object leaves this filter unchanged.
    if (!other)
        throw vcl::EInvalidCast("Ung\xFCltige Typumwandlung");
    TBaseBenutzer::CopyFilter(Other);
    FInvoicingUsers = other->FInvoicingUsers;
    FKuerzel = other->FKuerzel;
    FMailUsers = other->FMailUsers;
    FProgramm = other->FProgramm;
    // The fields were assigned directly, bypassing the setters, so the change is reported once
    // here.
    FilterChanged();
}
