// The runtime's one way to show a message box. The runtime sits below the control
// library, so it cannot build the package's box itself: it calls a hook (text, caption,
// flag word -> modal result) that the control library replaces with the real box at start
// and that tests replace with a recorder. Until then the default writes the text to
// stderr and answers with the result of the box's default button.
//
// The flag word is the package's (Windows values in the low bits: button set, icon kind,
// default button, help, stay-on-top); an empty caption asks for the application title.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The bits of the flag word that the runtime itself passes or reads.
constexpr uint32_t MB_BUTTONSETMASK = 0x0000000F;
constexpr uint32_t MB_ICONERROR = 0x00000010;
constexpr uint32_t MB_DEFBUTTONMASK = 0x00000F00;
constexpr uint32_t MB_HELPMASK = 0x0000F000;
constexpr uint32_t MB_HELP = 0x00004000;
constexpr uint32_t MB_TOPMOST = 0x00040000;

using TkxMessageBoxHook = std::function<int32_t(const std::string& Text, const std::string& Caption, uint32_t Flags)>;

// Installs the hook; an empty function restores the default.
void SetMessageBoxHook(TkxMessageBoxHook Hook);
// Shows a message box through the hook and returns its modal result.
int32_t RuntimeMessageBox(const std::string& Text, const std::string& Caption, uint32_t Flags);
// The result of the button that has the focus when a box of these flags opens: the
// button chosen by the default-button bits within the row of the button set (plus the
// help button when the help bits hold exactly MB_HELP), else the row's first button; 2
// for a box without buttons, which can only be closed.
int32_t DefaultButtonResult(uint32_t Flags);
