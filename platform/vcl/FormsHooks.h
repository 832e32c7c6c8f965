// The forms unit's hooks for tests and tools, private to the forms unit: the modal
// responder that SetModalResponder sets and the screenshot that KX_SCREENSHOT asks for.
#pragma once

#include "platform/vcl/Forms.h"

namespace vcl {

// The responder that answers modal forms instead of a user, empty when none is set.
TModalResponder& ModalResponder();

// Schedules the screenshot of KX_SCREENSHOT (after KX_SCREENSHOT_DELAY ms, 1000 by default)
// when the variable is set.
void ScheduleScreenshotFromEnvironment(TApplication& App);

} // namespace vcl
