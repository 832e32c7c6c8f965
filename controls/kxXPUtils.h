// The visual-styles library, bound by name at run time, and the visual scheme of the
// running system, on which the controls choose their colours and frames.
#pragma once

#include <cstdint>

// Loads "uxtheme.dll" unless it is loaded already; the handle stays for the process.
bool LoadUXTheme();
// LoadUXTheme, then the entry points by name (again at every call); False when the
// library is missing.
bool InitUXTheme();
// Windows XP or later with the visual-styles library loaded and a visual style active.
bool XPTheme();

// The visual scheme code of the theme active now: 0 none, 1 to 3 the Luna colours
// (normal, homestead, metallic), 4 Aero of Vista and Server 2008, 5 Aero of Windows 7
// and 8. Read at every call, so that a change of the theme is seen at once.
uint8_t GetWindowsScheme();

// Unit end: frees the library and clears the entry points.
void FinalizeKxXPUtils();
