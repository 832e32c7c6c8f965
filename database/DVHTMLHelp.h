// The help component: opens the program's HTML help file at the help context of the
// focused control, through HtmlHelpA (platform/win/HtmlHelp).
#pragma once

#include "platform/vcl/Classes.h"

#include <cstdint>
#include <string>

class TDVHTMLHelp : public vcl::TComponent {
public:
    explicit TDVHTMLHelp(vcl::TComponent* AOwner);
    // Closes the help windows this program opened and uninitialises, when initialised.
    ~TDVHTMLHelp() override;

    const std::string& Helpfile() const { return FHelpfile; }
    void SetHelpfile(const std::string& Value) { FHelpfile = Value; }
    // Shows the topics when a context cannot be shown.
    bool AutoToc() const { return FAutoToc; }
    void SetAutoToc(bool Value) { FAutoToc = Value; }
    bool Initialized() const { return FInitialized; }
    uint32_t Cookie() const { return FCookie; }

    // The context of the focused control or the first of its parents that has one (its
    // absolute value), else the active form's; the topics when there is none.
    bool ShowActiveHelp();
    bool ShowContext(int32_t Context);
    bool ShowTopics();

private:
    void Initialize();
    // False (after the error box) when the help file is missing.
    bool CheckHelpfile();

    std::string FHelpfile;
    bool FAutoToc = true;
    bool FInitialized = false;
    uint32_t FCookie = 0;
};
