// The looks the controls' paint paths are tested in: classic (visual styles off), the
// three Luna colours of XP through the test's visual-styles library, Vista and Windows 7.
#pragma once

#include "test_kxXPUtilsLook.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

struct LookCase {
    std::string Name;
    std::string Release;
    bool VisualStyles;
    // The theme of the test's visual-styles library; none for the platform's own.
    std::u16string File;
    std::u16string Color;
    // The scheme code the look gives.
    uint8_t Scheme;
};

inline const std::vector<LookCase>& Looks() {
    static const std::vector<LookCase> looks{{"Classic", releases::WinXP, false, u"", u"", 0},
                                             {"LunaBlue", releases::WinXP, true, u"", u"", 1},
                                             {"LunaOlive", releases::WinXP, true, LunaThemeFile, u"HomeStead", 2},
                                             {"LunaSilver", releases::WinXP, true, LunaThemeFile, u"Metallic", 3},
                                             {"Vista", releases::Vista, true, u"", u"", 4},
                                             {"Windows7", releases::Win7, true, u"", u"", 5}};
    return looks;
}

// The look in effect while it lives.
class ScopedLook {
public:
    explicit ScopedLook(const LookCase& Case) : FProfile(Case.Release, Case.VisualStyles) {
        if (!Case.File.empty())
            FTheme = std::make_unique<TFakeTheme>(Case.File, Case.Color);
    }

private:
    TLookProfile FProfile;
    std::unique_ptr<TFakeTheme> FTheme;
};

inline std::string LookName(const ::testing::TestParamInfo<LookCase>& Info) {
    return Info.param.Name;
}
