// The one library serves two programs whose builds differ in four behaviours: the call
// monitor's (the default) and the registration server's. The program sets its profile once,
// before the library's unit initialisations run.
#pragma once

enum class TkxNetAccProfile { CallMonitor, ComServer };

TkxNetAccProfile NetAccProfile();
void SetNetAccProfile(TkxNetAccProfile Profile);
inline bool IsComServerProfile() {
    return NetAccProfile() == TkxNetAccProfile::ComServer;
}
