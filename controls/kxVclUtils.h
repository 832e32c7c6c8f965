// Small window helpers: a nested wait cursor and the centring of a form on a monitor.
#pragma once

#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"

#include <cstdint>

// The first level saves the screen cursor and shows Cursor; nested levels only count.
// From another thread the levels are counted at once and the cursor follows on the
// user-interface thread.
void StartWait(vcl::TCursor Cursor = vcl::crHourGlass);
// Closes one level (none when none is open); the last one restores the saved cursor.
// True when no level is left.
bool StopWait();
// The open levels.
int32_t WaitLevel();

// Centres the form on the monitor of that index; an index of 0 or less, or one beyond
// the monitors, chooses the monitor by the form's DefaultMonitor (dmDesktop: the whole
// desktop).
void RecenterForm(vcl::TCustomForm* Form, int32_t MonitorIndex = 0);

// Restores a minimised form, shows any other and brings it in front of its siblings;
// false when anything raised.
bool BringFormToFront(vcl::TCustomForm* Form);
// Makes the application window, then the main form (brought to the front first when
// BringMainForm), the foreground window. (No thread input is attached here: the
// foreground belongs to the desktop.)
void ShowApplication(bool BringMainForm);
