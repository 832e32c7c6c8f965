// The modeless progress window with a cancel button, built in code: one at a time, the
// global ProgressForm.
#pragma once

#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

#include <cstdint>
#include <memory>
#include <string>

class TkxButton;

// The progress window's form (built without resource).
class TDVProgressFormForm : public vcl::TForm {
public:
    using vcl::TForm::TForm;
};

class TDVProgressForm : public vcl::TObject {
public:
    // Builds the window (client 307 x 98, dialog border, centred, on the main form's
    // monitor) and shows it modeless. Its top may be set afterwards (Form()->SetTop).
    TDVProgressForm();
    ~TDVProgressForm() override;
    TDVProgressForm(const TDVProgressForm&) = delete;
    TDVProgressForm& operator=(const TDVProgressForm&) = delete;

    TDVProgressFormForm* Form() const { return FForm.get(); }
    vcl::TProgressBar* Bar() const { return FBar; }
    vcl::TLabel* TextLabel() const { return FTextLabel; }
    TkxButton* CancelButton() const { return FCancelButton; }
    // The cancel button was clicked.
    bool Cancelled() const { return FCancelled; }

    // Each lays the window out again.
    void SetButtonCaption(const std::string& Caption);
    void SetText(const std::string& Text);

private:
    // The label's text height decides where the bar and the button go; the window keeps
    // its size.
    void Layout();

    std::unique_ptr<TDVProgressFormForm> FForm;
    vcl::TProgressBar* FBar = nullptr;
    vcl::TLabel* FTextLabel = nullptr;
    TkxButton* FCancelButton = nullptr;
    bool FCancelled = false;
};

// The progress window shown now, or nullptr.
extern TDVProgressForm* ProgressForm;

// Frees a shown progress window, shows a new one with the caption and the bar from 0 to
// Max by Step, lets pending messages run and returns it.
TDVProgressForm* StartProgressForm(const std::string& Caption, int32_t Max, int32_t Step);
// Without a progress window: true. Otherwise sets the text (when not empty), advances the
// bar, lets pending messages run and answers false when the cancel button had been clicked
// before this call (a click handled during the call is reported by the next one).
bool StepProgressForm(const std::string& Text);
void StopProgressForm();
