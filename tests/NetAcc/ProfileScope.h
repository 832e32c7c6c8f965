// Runs a test in one profile of the library and restores the call monitor's afterwards.
#pragma once

#include "NetAcc/kxNetAccProfile.h"

#include <string>

class TProfileScope {
public:
    explicit TProfileScope(TkxNetAccProfile Profile) { SetNetAccProfile(Profile); }
    ~TProfileScope() { SetNetAccProfile(TkxNetAccProfile::CallMonitor); }
    TProfileScope(const TProfileScope&) = delete;
    TProfileScope& operator=(const TProfileScope&) = delete;
};

inline std::string ProfileName(TkxNetAccProfile Profile) {
    return Profile == TkxNetAccProfile::ComServer ? "ComServer" : "CallMonitor";
}
