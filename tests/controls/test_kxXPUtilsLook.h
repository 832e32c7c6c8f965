// The look the controls' tests run under: a Windows release and the visual-styles
// setting, put back when the test ends.
#pragma once

#include "controls/kxXPUtils.h"

#include "Runtime/kxSysUtils.h"

#include "platform/win/Module.h"
#include "platform/win/SysInfo.h"

#include <algorithm>
#include <string>

class TLookProfile {
public:
    TLookProfile(const std::string& Release, bool VisualStyles) {
        win::SetWindowsRelease(win::ParseWindowsRelease(Release));
        win::SetVisualStyles(VisualStyles);
        ResetWindowsVersionCache();
    }
    ~TLookProfile() {
        win::ResetWindowsRelease();
        win::ResetVisualStyles();
        ResetWindowsVersionCache();
    }
    TLookProfile(const TLookProfile&) = delete;
    TLookProfile& operator=(const TLookProfile&) = delete;
};

// Releases by name, as KX_WINDOWS_RELEASE writes them.
namespace releases {
inline const std::string Win2000 = "5.0.2195";
inline const std::string WinXP = "5.1.2600";
inline const std::string Win2003 = "5.2.3790 server";
inline const std::string Vista = "6.0.6000";
inline const std::string Server2008 = "6.0.6001 server";
inline const std::string Win7 = "6.1.7601";
inline const std::string Server2008R2 = "6.1.7601 server r2";
inline const std::string Win8 = "6.2.9200";
} // namespace releases

// ---- A visual-styles library of the test's own ----

// What the test's library reports as the current theme.
struct TFakeThemeName {
    static inline std::u16string File;
    static inline std::u16string Color;
    static inline win::HRESULT Result = win::S_OK;
};

inline win::BOOL FakeIsThemeActive() {
    return win::TRUE;
}

inline win::HRESULT FakeGetCurrentThemeName(win::LPWSTR file, int fileChars, win::LPWSTR color, int colorChars,
                                            win::LPWSTR size, int sizeChars) {
    if (TFakeThemeName::Result < 0)
        return TFakeThemeName::Result;
    auto put = [](win::LPWSTR buffer, int chars, const std::u16string& text) {
        if (buffer == nullptr || chars <= int(text.size()))
            return;
        std::copy(text.begin(), text.end(), buffer);
        buffer[text.size()] = 0;
    };
    put(file, fileChars, TFakeThemeName::File);
    put(color, colorChars, TFakeThemeName::Color);
    put(size, sizeChars, u"NormalSize");
    return win::S_OK;
}

template <typename F> win::FARPROC ExportOf(F* f) {
    return reinterpret_cast<win::FARPROC>(f);
}

inline bool ThemeLibraryFromXP() {
    const win::WindowsRelease r = win::CurrentWindowsRelease();
    return r.PlatformId == win::VER_PLATFORM_WIN32_NT && (r.Major > 5 || (r.Major == 5 && r.Minor >= 1));
}

// Puts the test's "uxtheme.dll" in place of the platform's (available as given, always by
// default); the loaded library is dropped so that the next call loads this one.
inline void InstallFakeThemeLibrary(bool (*available)() = nullptr) {
    FinalizeKxXPUtils();
    win::RegisterBuiltinModule("uxtheme.dll",
                               {{"IsThemeActive", 0, ExportOf(&FakeIsThemeActive), nullptr},
                                {"GetCurrentThemeName", 0, ExportOf(&FakeGetCurrentThemeName), nullptr}},
                               available);
}

// The platform's own "uxtheme.dll" again.
inline void RestoreThemeLibrary() {
    FinalizeKxXPUtils();
    win::RegisterBuiltinModule("uxtheme.dll",
                               {{"IsThemeActive", 0, ExportOf(&win::IsThemeActive), nullptr},
                                {"IsAppThemed", 0, ExportOf(&win::IsAppThemed), nullptr},
                                {"GetCurrentThemeName", 0, ExportOf(&win::GetCurrentThemeName), nullptr}},
                               &ThemeLibraryFromXP);
    TFakeThemeName::Result = win::S_OK;
}

inline const std::u16string LunaThemeFile = u"C:\\WINDOWS\\resources\\Themes\\Luna\\Luna.msstyles";
inline const std::u16string AeroThemeFile = u"C:\\Windows\\resources\\themes\\Aero\\Aero.msstyles";

// The test's library reporting this theme while it lives.
class TFakeTheme {
public:
    TFakeTheme(const std::u16string& File, const std::u16string& Color) {
        TFakeThemeName::File = File;
        TFakeThemeName::Color = Color;
        InstallFakeThemeLibrary();
    }
    ~TFakeTheme() { RestoreThemeLibrary(); }
    TFakeTheme(const TFakeTheme&) = delete;
    TFakeTheme& operator=(const TFakeTheme&) = delete;
};
