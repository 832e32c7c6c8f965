/*
 * Binds two functions of uxtheme.dll at run time and turns the names of the active theme into a
 * small scheme number. GetWindowsScheme passes through XPTheme, InitUXTheme and LoadUXTheme, so a
 * caller needs no setup of its own. The theme's file and colour names are then upper-cased, hashed
 * and compared with known hashes. The library handle and the two function pointers are shared by
 * all these functions until FinalizeKxXPUtils clears them; a later call loads the library again.
 */
#include "controls/kxXPUtils.h"

#include "Runtime/kxStr.h"
#include "Runtime/kxSysUtils.h"

#include "platform/win/CodePage.h"
#include "platform/win/Module.h"

#include <string>

namespace {

using TIsThemeActive = win::BOOL (*)();
using TGetCurrentThemeName = win::HRESULT (*)(win::LPWSTR, int, win::LPWSTR, int, win::LPWSTR, int);

win::HMODULE FThemeLibrary = nullptr;
TIsThemeActive FIsThemeActive = nullptr;
TGetCurrentThemeName FGetCurrentThemeName = nullptr;

// HashOf of the upper-cased names the schemes are told apart by.
constexpr uint32_t HashAeroFile = 0x54657BC7;    // "AERO.MSSTYLES"
constexpr uint32_t HashLunaFile = 0x5C9D7BC7;    // "LUNA.MSSTYLES"
constexpr uint32_t HashNormalColor = 0x0598356E; // "NORMALCOLOR"
constexpr uint32_t HashHomestead = 0x005E4710;   // "HOMESTEAD"
constexpr uint32_t HashMetallic = 0x001617A7;    // "METALLIC"

constexpr int ThemeNameChars = 1024;

// A path without a delimiter is returned whole; "C:\Themes\Aero.msstyles" gives "Aero.msstyles".
std::u16string FileNamePart(const std::u16string& path) {
    const size_t delimiter = path.find_last_of(u"\\/:");
    return delimiter == std::u16string::npos ? path : path.substr(delimiter + 1);
}

// Upper-casing first makes the match independent of how the theme spells its names.
uint32_t UpperHash(const std::u16string& text) {
    return HashOf(AnsiUpperCase(win::WideToAnsi(text)));
}

// The text up to its terminating zero.
std::u16string Terminated(const std::u16string& buffer) {
    // Without a zero, find gives npos and substr keeps the whole buffer.
    return buffer.substr(0, buffer.find(u'\0'));
}

uint8_t SchemeOf(uint32_t fileHash, uint32_t colorHash) {
    if (fileHash == HashLunaFile) {
        switch (colorHash) {
        case HashNormalColor:
            return 1;
        case HashHomestead:
            return 2;
        case HashMetallic:
            return 3;
        default:
            return 0;
        }
    }
    if (fileHash == HashAeroFile && colorHash == HashNormalColor) {
        const TkxWindowsVersion version = GetWindowsVersion();
        // Relies on the order of the version constants; a version outside this range gets 4.
        return version >= wvWin7 && version <= wvWin8 ? 5 : 4;
    }
    return 0;
}

} // namespace

bool LoadUXTheme() {
    if (FThemeLibrary == nullptr)
        FThemeLibrary = win::LoadLibraryA("uxtheme.dll");
    return FThemeLibrary != nullptr;
}

bool InitUXTheme() {
    if (!LoadUXTheme())
        return false;
    FIsThemeActive = reinterpret_cast<TIsThemeActive>(win::GetProcAddress(FThemeLibrary, "IsThemeActive"));
    FGetCurrentThemeName =
        reinterpret_cast<TGetCurrentThemeName>(win::GetProcAddress(FThemeLibrary, "GetCurrentThemeName"));
    return true;
}

bool XPTheme() {
    // A library without the entry point counts as one without an active theme.
    return GetWindowsVersion() >= wvWinXP && InitUXTheme() && FIsThemeActive != nullptr && FIsThemeActive() != 0;
}

uint8_t GetWindowsScheme() {
    // XPTheme has to run first, since it also binds FGetCurrentThemeName.
    if (!XPTheme() || FGetCurrentThemeName == nullptr)
        return 0;
    std::u16string fileName(ThemeNameChars, u'\0');
    std::u16string colorName(ThemeNameChars, u'\0');
    std::u16string sizeName(ThemeNameChars, u'\0');
    // A negative HRESULT is a failure and counts as no scheme. The size name is fetched but does
    // not affect the result.
    if (FGetCurrentThemeName(fileName.data(), ThemeNameChars, colorName.data(), ThemeNameChars, sizeName.data(),
                             ThemeNameChars) < 0)
        return 0;
    return SchemeOf(UpperHash(FileNamePart(Terminated(fileName))), UpperHash(Terminated(colorName)));
}

void FinalizeKxXPUtils() {
    if (FThemeLibrary != nullptr)
        win::FreeLibrary(FThemeLibrary);
    // The pointers lead into the freed library, so they are cleared with the handle.
    FThemeLibrary = nullptr;
    FIsThemeActive = nullptr;
    FGetCurrentThemeName = nullptr;
}
