/*
 * Keeps one progress window behind the global ProgressForm, which the free functions create,
 * advance and free. The window is modeless, so clicks arrive while messages are processed; a click
 * merely sets FCancelled, and the caller learns of it by polling the result of StepProgressForm.
 * Text changes go through SetText, which measures the new caption and moves the bar and the button
 * below it.
 */
#include "database/DVProgressForm.h"

#include "controls/kxButtons.h"

#include "platform/win/Gdi.h"

TDVProgressForm* ProgressForm = nullptr;

namespace {

constexpr int32_t kMargin = 8;
constexpr int32_t kGap = 10;
constexpr int32_t kBarHeight = 18;

} // namespace

TDVProgressForm::TDVProgressForm() : FForm(std::make_unique<TDVProgressFormForm>(nullptr)) {
    TDVProgressFormForm* form = FForm.get();
    form->SetDefaultMonitor(vcl::dmMainForm);
    form->SetCaption("");
    form->SetBorderStyle(vcl::bsDialog);
    form->SetClientWidth(307);
    form->SetClientHeight(98);
    form->SetPosition(vcl::poScreenCenter);
    // The form is passed as owner of the label, the bar and the button and frees them with itself,
    // so plain pointers are enough here.
    FTextLabel = new vcl::TLabel(form);
    FTextLabel->SetParent(form);
    FTextLabel->SetAutoSize(false);
    FTextLabel->SetWordWrap(true);
    FTextLabel->SetCaption("");
    FBar = new vcl::TProgressBar(form);
    FBar->SetParent(form);
    FCancelButton = new TkxButton(form);
    FCancelButton->SetParent(form);
    FCancelButton->SetAutoSize(true);
    FCancelButton->SetCaption("&Abbruch");
    FCancelButton->OnClick = [this](vcl::TObject*) { FCancelled = true; };
    Layout();
    FCancelled = false;
    form->Show();
}

TDVProgressForm::~TDVProgressForm() = default;

void TDVProgressForm::SetButtonCaption(const std::string& Caption) {
    FCancelButton->SetCaption(Caption);
    Layout();
}

void TDVProgressForm::SetText(const std::string& Text) {
    FTextLabel->SetCaption(Text);
    Layout();
}

void TDVProgressForm::Layout() {
    const int32_t width = FForm->ClientWidth() - 2 * kMargin;
    vcl::TRect text{0, 0, width, 0};
    std::string caption = FTextLabel->Caption();
    vcl::TCanvas* canvas = FForm->Canvas();
    canvas->SetFont(FForm->Font());
    // DT_CALCRECT draws nothing and sets the height of the wrapped text in the rectangle. With a
    // client width of 307 the width is 307 - 16 = 291; a text 13 high puts the bar at 8 + 13 + 10
    // = 31 and the button at 31 + 18 + 10 = 59.
    win::DrawTextA(canvas->Handle(), caption, -1, &text, win::DT_CALCRECT | win::DT_WORDBREAK | win::DT_EXPANDTABS);
    FTextLabel->SetBounds(kMargin, kMargin, width, text.Height());
    FBar->SetBounds(kMargin, FTextLabel->Top() + FTextLabel->Height() + kGap, width, kBarHeight);
    FCancelButton->SetTop(FBar->Top() + FBar->Height() + kGap);
    FCancelButton->SetLeft((FForm->ClientWidth() - FCancelButton->Width()) / 2);
}

TDVProgressForm* StartProgressForm(const std::string& Caption, int32_t Max, int32_t Step) {
    StopProgressForm();
    ProgressForm = new TDVProgressForm();
    ProgressForm->Form()->SetCaption(Caption);
    vcl::TProgressBar* bar = ProgressForm->Bar();
    bar->SetMin(0);
    bar->SetPosition(0);
    bar->SetMax(Max);
    bar->SetStep(Step);
    vcl::Application->ProcessMessages();
    return ProgressForm;
}

bool StepProgressForm(const std::string& Text) {
    if (!ProgressForm)
        return true;
    if (!Text.empty())
        ProgressForm->SetText(Text);
    const bool result = !ProgressForm->Cancelled();
    ProgressForm->Bar()->StepIt();
    // Handlers run here may free the window; the answer is already in a local, so ProgressForm is
    // not read afterwards.
    vcl::Application->ProcessMessages();
    return result;
}

void StopProgressForm() {
    delete ProgressForm;
    ProgressForm = nullptr;
}
