// The business rules of users: the defaults of a new user (an empty password in its stored
// form), and the selection by short name, by product and by the product kinds a user works
// with.
#pragma once

#include "datamodel/vzbaseobj.h"

#include <cstdint>
#include <string>

class TCustomBenutzer : public TBaseBenutzer {
public:
    using TBaseBenutzer::TBaseBenutzer;

    // ---- Filter options (a change makes the next open build its SQL again)
    // Only the user with this short name; empty is off.
    const std::string& Kuerzel() const { return FKuerzel; }
    void SetKuerzel(const std::string& Value);
    // Only users whose PROGRAMM is this value; 0 is off.
    int32_t Programm() const { return FProgramm; }
    void SetProgramm(int32_t Value);
    // Users of the invoicing product (PROGRAMM 1 or 17), or of the mail product (16 or 17);
    // both or neither select every user.
    bool InvoicingUsers() const { return FInvoicingUsers; }
    void SetInvoicingUsers(bool Value);
    bool MailUsers() const { return FMailUsers; }
    void SetMailUsers(bool Value);
    void SetFilterKuerzel(const std::string& Text);

    // PROGRAMM values: which suite products a user works with.
    static constexpr int32_t ProgrammInvoicing = 1;
    static constexpr int32_t ProgrammMail = 16;
    static constexpr int32_t ProgrammBoth = 17;

    void BuildWhere() override;
    void SetFilterParams(vcl::TParams* Params) override;
    void ClearFilter() override;
    // EInvalidCast for an object that is no user object.
    void CopyFilter(TDVDBObject* Other) override;

protected:
    void DoNewRecord() override;

private:
    std::string FKuerzel;
    int32_t FProgramm = 0;
    bool FInvoicingUsers = false;
    bool FMailUsers = false;
    // What the last BuildWhere wrote, for its parameters.
    bool FKuerzelWritten = false;
    bool FProgrammWritten = false;
};
