// The phonebook's entry dialog: name, phone number and device of an entry, as a form of
// the class library. RasDlgInitialization installs it as the dialog of the RAS calls.
#pragma once

#include "platform/ras/RasApi.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

namespace ras {

class TRasEntryForm : public vcl::TForm {
public:
    TRasEntryForm(const RASENTRYA& Entry, bool IsNew);

    // The entry as the fields hold it.
    RASENTRYA Entry() const;

    vcl::TLabel* lblName;
    vcl::TEdit* edtName;
    vcl::TLabel* lblPhoneNumber;
    vcl::TEdit* edtPhoneNumber;
    vcl::TLabel* lblDevice;
    vcl::TEdit* edtDevice;
    vcl::TButton* btnOK;
    vcl::TButton* btnCancel;
};

// Modal; false when cancelled, else Entry holds what was entered.
bool ShowRasEntryDialog(win::HWND Owner, RASENTRYA& Entry, bool IsNew);
void RasDlgInitialization();

} // namespace ras
