// The progress bar on Qt's.
#include "platform/vcl/ComCtrls.h"

#include <QProgressBar>

#include <algorithm>

namespace vcl {

TProgressBar::TProgressBar(TComponent* AOwner) : TWinControl(AOwner) {
    SetBounds(Left(), Top(), 150, 16);
}

// The handle goes here, while the object is still a TProgressBar; inside the base destructor its
// overrides would no longer be reached.
TProgressBar::~TProgressBar() {
    DestroyHandle();
}

QWidget* TProgressBar::CreateWidget(const TCreateParams&) {
    auto* bar = new QProgressBar();
    bar->setTextVisible(false);
    bar->setFocusPolicy(Qt::NoFocus);
    return bar;
}

void TProgressBar::CreateWnd() {
    TWinControl::CreateWnd();
    // A new QProgressBar starts with Qt's own range and value, so the fields are copied in again
    // each time the window is created.
    ApplyToWidget();
}

void TProgressBar::ApplyToWidget() {
    if (auto* bar = qobject_cast<QProgressBar*>(Widget())) {
        // The range goes first because QProgressBar ignores a value outside its current range.
        bar->setRange(FMin, FMax);
        bar->setValue(FPosition);
    }
}

void TProgressBar::SetRange(int32_t AMin, int32_t AMax) {
    // The minimum wins a conflict: with 0 to 100, SetMin(150) gives 150 to 150 and pulls the
    // position to 150.
    if (AMax < AMin)
        AMax = AMin;
    FMin = AMin;
    FMax = AMax;
    FPosition = std::clamp(FPosition, FMin, FMax);
    ApplyToWidget();
}

void TProgressBar::SetPosition(int32_t Value) {
    FPosition = std::clamp(Value, FMin, FMax);
    ApplyToWidget();
}

void TProgressBar::StepIt() {
    // The sum is 64-bit so that a large step cannot overflow. With 0 to 100, position 95 and step
    // 10 give 105 and wrap to 5; position 5 and step -10 give -5 and wrap to 95. Landing exactly
    // on an end stays there, and an empty span would divide by zero, so it is handled first.
    int64_t next = int64_t(FPosition) + FStep;
    const int64_t span = int64_t(FMax) - FMin;
    if (span == 0)
        next = FMin;
    else if (next > FMax)
        next = FMin + (next - FMin) % span;
    else if (next < FMin)
        next = FMax - (FMin - next) % span;
    FPosition = int32_t(next);
    ApplyToWidget();
}

void TProgressBar::StepBy(int32_t Delta) {
    SetPosition(int32_t(std::clamp<int64_t>(int64_t(FPosition) + Delta, FMin, FMax)));
}

} // namespace vcl
