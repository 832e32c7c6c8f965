// The sending side of the suite command protocol (a text to another program's window as
// WM_COPYDATA) and the file version reader.
#pragma once

#include "platform/vcl/Classes.h"
#include "platform/win/Windows.h"

#include <cstdint>
#include <string>

// dwData of a suite command text.
constexpr win::ULONG_PTR WMCD_COMMANDLINE = 1036;

// The comma text of a command list: an item with a comma, a quote or a byte 1-32 is
// quoted (inner quotes doubled); an empty item among others is nothing between commas,
// a lone empty item "".
std::string SuiteCommaText(const vcl::TStrings* Items);

// How long a sender waits for the receiver's answer, in milliseconds: the installation
// setting [Suite] SendTimeout, 10000 without one; a test may set another (0: the setting).
uint32_t SuiteSendTimeout();
void SetSuiteSendTimeout(uint32_t Milliseconds);

// True only when the receiver answers 1 in time. A text holding a zero byte is refused.
bool SendStringWithWMCopyData(win::HWND Window, const std::string& Text);
bool SendStringsWithWMCopyData(win::HWND Window, const vcl::TStrings* Items);
// The program's parameters 1 to ParamCount.
bool SendParamStrWithWMCopyData(win::HWND Window);

// The four parts of the file version. False with zeros for a file without version
// information; true (zeros too) when its root block has no fixed version record.
bool GetBuildInfo(const std::string& FileName, uint16_t& Major, uint16_t& Minor, uint16_t& Release, uint16_t& Build);
