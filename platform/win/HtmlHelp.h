// HTML Help: the five commands the programs use, on a back end of this platform.
//
// The default back end is a folder of HTML pages beside the help file, named as the file
// without its extension ("/opt/x/brevalunde.chm" -> "/opt/x/brevalunde/"), holding
// "index.html" (the default topic) and "context.map", one line per help context:
// "<number>=<page>" with the page relative to the folder (lines starting with ";" or "#"
// are comments). A page is opened with the desktop's opener (ShellExecuteA, xdg-open).
// Without the folder, the page or the mapped context, a call answers 0, as when the help
// library is missing; pages outside the folder are never opened.
//
// A successful display answers the help window: a window of this process in the window
// directory (class "HH Parent"), made at the first display. HH_CLOSE_ALL closes it; the
// browser the opener started is not ours and is left alone.
#pragma once

#include "platform/win/Types.h"
#include "platform/win/Windows.h"

#include <string>

namespace win {

constexpr UINT HH_DISPLAY_TOPIC = 0x0000;
constexpr UINT HH_HELP_CONTEXT = 0x000F;
constexpr UINT HH_CLOSE_ALL = 0x0012;
constexpr UINT HH_INITIALIZE = 0x001C;
constexpr UINT HH_UNINITIALIZE = 0x001D;

// HH_DISPLAY_TOPIC: the file's default topic (dwData 0). HH_HELP_CONTEXT: the topic of the
// context number dwData. HH_INITIALIZE: dwData points at a DWORD that receives the cookie;
// HH_UNINITIALIZE takes the cookie as dwData. Other commands answer 0.
HWND HtmlHelpA(HWND hwndCaller, LPCSTR pszFile, UINT uCommand, DWORD_PTR dwData);

// What answers the calls; a test puts a recorder in its place.
class THtmlHelpBackEnd {
public:
    virtual ~THtmlHelpBackEnd() = default;
    virtual HWND Command(HWND Caller, const std::string& File, UINT Command, DWORD_PTR Data) = 0;
};

// nullptr gives the folder back end back.
void SetHtmlHelpBackEnd(THtmlHelpBackEnd* BackEnd);

} // namespace win
