// The hooks of the forms unit for tests and tools: the responder that answers modal forms
// and the screenshot of the active form that a run can ask for (KX_SCREENSHOT).
#include "platform/vcl/FormsHooks.h"

#include "platform/vcl/ExtCtrls.h"

#include <QWidget>

namespace vcl {

TModalResponder& ModalResponder() {
    static TModalResponder responder;
    return responder;
}

void SetModalResponder(TModalResponder Responder) {
    ModalResponder() = std::move(Responder);
}

void ScheduleScreenshotFromEnvironment(TApplication& App) {
    if (qEnvironmentVariableIsSet("KX_SCREENSHOT")) {
        bool ok = false;
        int delay = qEnvironmentVariableIntValue("KX_SCREENSHOT_DELAY", &ok);
        App.ScheduleScreenshot(qEnvironmentVariable("KX_SCREENSHOT").toStdString(),
                               ok && delay >= 0 ? uint32_t(delay) : 1000);
    }
}

void TApplication::ScheduleScreenshot(const std::string& FileName, uint32_t DelayMs) {
    FScreenshotFile = FileName;
    TimerClock().Start(&FScreenshotFile, DelayMs, [this] {
        TimerClock().Stop(&FScreenshotFile);
        TCustomForm* form = Screen->ActiveCustomForm();
        if (!form || !form->Visible())
            form = FMainForm && FMainForm->Visible() ? FMainForm : nullptr;
        for (int32_t i = 0; !form && i < Screen->CustomFormCount(); ++i)
            if (Screen->CustomForms(i)->Visible())
                form = Screen->CustomForms(i);
        if (form && form->Widget())
            form->Widget()->grab().save(QString::fromStdString(FScreenshotFile), "PNG");
        Terminate();
    });
}

} // namespace vcl
