// A nested wait cursor and the centring of a form on a chosen monitor.
#pragma once

#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"

#include <cstdint>

// At nesting level 0 saves the screen's cursor and shows Cursor; counts one level up. From
// another thread it only counts and hands the cursor change to the user-interface thread.
void StartWait(vcl::TCursor Cursor = vcl::crHourGlass);
// Counts one level down when one is open; at level 0 the saved cursor comes back. True
// when no level is left (also for an unbalanced call at 0, which changes nothing).
bool StopWait();

// Centres the form on the monitor of that index (above 0 and within the monitors), else
// on the monitor its DefaultMonitor names: dmDesktop the whole desktop, dmPrimary the
// primary monitor, dmMainForm the main form's, dmActiveForm the active form's, else the
// main form's; without one on the screen's size from 0. Integer divisions throughout.
void RecenterForm(vcl::TCustomForm* Form, int32_t MonitorIndex = 0);
