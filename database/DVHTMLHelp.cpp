/*
 * Wraps HtmlHelpA in a component that initialises the help system on the first show call and
 * releases it in the destructor. ShowActiveHelp picks a context and hands over to ShowContext or
 * ShowTopics, which both initialise, check the file and then open the window over the active form.
 */
#include "database/DVHTMLHelp.h"

#include "controls/kxDialogs.h"

#include "platform/vcl/Forms.h"
#include "platform/win/File.h"
#include "platform/win/HtmlHelp.h"

#include <cstdlib>

namespace {

bool IsFile(const std::string& FileName) {
    const win::DWORD attributes = win::GetFileAttributesA(FileName.c_str());
    return attributes != win::INVALID_FILE_ATTRIBUTES && (attributes & win::FILE_ATTRIBUTE_DIRECTORY) == 0;
}

win::HWND CallerWindow() {
    vcl::TCustomForm* form = vcl::Screen ? vcl::Screen->ActiveCustomForm() : nullptr;
    // Handle() is asked only when the window handle exists already, so looking for a caller
    // creates none; 0 means no owner window.
    return form && form->HandleAllocated() ? form->Handle() : 0;
}

} // namespace

TDVHTMLHelp::TDVHTMLHelp(vcl::TComponent* AOwner) : vcl::TComponent(AOwner) {}

TDVHTMLHelp::~TDVHTMLHelp() {
    if (!FInitialized)
        return;
    try {
        win::HtmlHelpA(0, nullptr, win::HH_CLOSE_ALL, 0);
        win::HtmlHelpA(0, nullptr, win::HH_UNINITIALIZE, FCookie);
    } catch (...) {
        // A destructor gives no errors.
    }
}

// Once; a failing first try is repeated once, and its errors are ignored.
void TDVHTMLHelp::Initialize() {
    if (FInitialized)
        return;
    win::DWORD cookie = 0;
    auto initialize = [&] { win::HtmlHelpA(0, nullptr, win::HH_INITIALIZE, reinterpret_cast<win::DWORD_PTR>(&cookie)); };
    try {
        initialize();
    } catch (...) {
        try {
            initialize();
        } catch (...) {
        }
    }
    FCookie = cookie;
    // Set even when both tries failed, so later show calls do not try again; the cookie is then
    // usually still 0.
    FInitialized = true;
}

bool TDVHTMLHelp::CheckHelpfile() {
    if (!FHelpfile.empty() && IsFile(FHelpfile))
        return true;
    MsgError("Die Hilfedatei %s wurde nicht gefunden!", {FHelpfile});
    return false;
}

bool TDVHTMLHelp::ShowTopics() {
    Initialize();
    if (!CheckHelpfile())
        return false;
    return win::HtmlHelpA(CallerWindow(), FHelpfile.c_str(), win::HH_DISPLAY_TOPIC, 0) != 0;
}

bool TDVHTMLHelp::ShowContext(int32_t Context) {
    Initialize();
    if (!CheckHelpfile())
        return false;
    const bool shown =
        win::HtmlHelpA(CallerWindow(), FHelpfile.c_str(), win::HH_HELP_CONTEXT, win::DWORD_PTR(uint32_t(Context))) != 0;
    // The result stays false although the topics may now be open: it tells whether the context
    // itself was shown.
    if (!shown && FAutoToc)
        ShowTopics();
    return shown;
}

bool TDVHTMLHelp::ShowActiveHelp() {
    vcl::TCustomForm* form = vcl::Screen ? vcl::Screen->ActiveCustomForm() : nullptr;
    int32_t context = 0;
    // The walk ends at the first non-zero context, so a control with -12 under a panel with 40
    // gives 12.
    for (vcl::TControl* control = form ? form->ActiveControl() : nullptr; control && context == 0;
         control = control->Parent())
        context = std::abs(control->HelpContext());
    if (context == 0 && form)
        context = form->HelpContext();
    return context != 0 ? ShowContext(context) : ShowTopics();
}
