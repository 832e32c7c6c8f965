// The dial-up manager's own build of the package routines it uses: message boxes with an
// owner and the program's flag bits, the input query, recentring, the application window
// brought forward or hidden, the command-line comma text, bracketed text, length
// comparison, and the command-line sender (wParam: the module handle).
#pragma once

#include "platform/vcl/Forms.h"
#include "platform/win/Windows.h"

#include <cstdint>
#include <string>

namespace wahlfix {

// The program's message-box flags beside MB_*: HTML text, bold text, red text.
constexpr uint32_t MB_HTML = 0x2000000;
constexpr uint32_t MB_BOLD = 0x4000000;
constexpr uint32_t MB_RED = 0x8000000;

// The application title is the caption; Owner may be null.
int32_t MsgBox(vcl::TCustomForm* Owner, const std::string& Text, uint32_t Flags);
void MsgWarn(const std::string& Text);
// The package's input dialog; true on OK, with Value the text entered.
bool InputQuery(const std::string& Caption, const std::string& Prompt, std::string& Value);

// Centres the form on the primary screen.
void RecenterForm(vcl::TCustomForm* Form);
// Brings the application to the foreground: its active, else its main form is raised and
// activated.
void ShowApplication();
// Hides the application window, so that the program has no task-bar button.
void HideApplication();

// Parameters from Index (below 0: 1) to the last, each in double quotes (inner ones
// doubled), joined with ",".
std::string ParamsToCommaText(int32_t Index);

// The package's bracket pairs.
enum TBracket : uint8_t { brRound, brSquare, brCurly, brAngle, brComment, brPascalComment };
// What lies between the first opening text of the pair and the first closing text after
// it; empty when either is missing.
std::string GetBracketedText(const std::string& Text, TBracket Index);
// -1, 0 or 1 as A is shorter than, as long as or longer than B (trimmed lengths when
// Trimmed).
int32_t CompareLength(const std::string& A, const std::string& B, bool Trimmed);

// WM_COPYDATA 1036 with the text and its zero; wParam is the program's module handle.
bool SendStringWithWMCopyData(win::HWND Window, const std::string& Text);

} // namespace wahlfix
