/*
 * Builds the modal form that edits a phonebook entry and offers it to the RAS calls.
 * RasDlgInitialization installs ShowRasEntryDialog through SetRasEntryDialog. Each call makes a
 * form of its own, fills its fields from the entry and copies them back only after OK, so a
 * cancelled dialog leaves the caller's entry untouched.
 */
#include "platform/ras/RasDlg.h"

#include "platform/win/CodePage.h"

namespace ras {
using namespace vcl;

TRasEntryForm::TRasEntryForm(const RASENTRYA& Entry, bool IsNew) : TForm(nullptr, 0) {
    SetCaption(win::Utf8ToAnsi(IsNew ? "Neue DFÜ-Verbindung" : "DFÜ-Verbindung bearbeiten"));
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetClientWidth(300);
    SetClientHeight(130);
    // The references store the controls in the form's members. The focus control lets Alt with the
    // caption's marked letter reach the edit.
    auto row = [this](const char* name, const std::string& caption, int32_t top, const std::string& text,
                      TLabel*& label, TEdit*& edit) {
        label = new TLabel(this);
        label->SetParent(this);
        label->SetBounds(10, top + 3, 90, 13);
        label->SetCaption(caption);
        edit = new TEdit(this);
        edit->SetName(name);
        edit->SetParent(this);
        edit->SetBounds(105, top, 185, 21);
        edit->SetText(text);
        label->SetFocusControl(edit);
    };
    row("edtName", "&Name", 10, Entry.Name, lblName, edtName);
    row("edtPhoneNumber", "&Rufnummer", 40, Entry.PhoneNumber, lblPhoneNumber, edtPhoneNumber);
    row("edtDevice", win::Utf8ToAnsi("&Gerät"), 70, Entry.Device, lblDevice, edtDevice);
    btnOK = new TButton(this);
    btnOK->SetName("btnOK");
    btnOK->SetParent(this);
    btnOK->SetBounds(134, 100, 75, 23);
    btnOK->SetCaption("OK");
    btnOK->SetDefault(true);
    btnOK->SetModalResult(mrOk);
    btnCancel = new TButton(this);
    btnCancel->SetName("btnCancel");
    btnCancel->SetParent(this);
    btnCancel->SetBounds(215, 100, 75, 23);
    btnCancel->SetCaption("Abbrechen");
    btnCancel->SetCancel(true);
    btnCancel->SetModalResult(mrCancel);
}

// Filled by position, so the order must match RASENTRYA: all three are strings and a swap would
// still compile.
RASENTRYA TRasEntryForm::Entry() const {
    return {edtName->Text(), edtPhoneNumber->Text(), edtDevice->Text()};
}

bool ShowRasEntryDialog(win::HWND, RASENTRYA& Entry, bool IsNew) {
    TRasEntryForm form(Entry, IsNew);
    if (form.ShowModal() != mrOk)
        return false;
    Entry = form.Entry();
    return true;
}

void RasDlgInitialization() {
    SetRasEntryDialog(&ShowRasEntryDialog);
}

} // namespace ras
