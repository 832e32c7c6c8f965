/*
 * Sets fonts throughout a control tree from values that are copied from DefaultFontProp once, when
 * the fontifier is made. FontifyControl recurses through the windowed controls and picks a rule by
 * control class. A later change of DefaultFontProp shows only after DVFontifierFinalization and
 * the next Fontifier() call.
 */
#include "database/DVFontifier.h"

#include "controls/kxGraphics.h"

#include "Runtime/kxStr.h"

#include "platform/vcl/StdCtrls.h"

#include <algorithm>
#include <memory>

namespace {

std::unique_ptr<TFontifier> gFontifier;

constexpr int32_t kCourierCap = 10;

} // namespace

TFontifier::TFontifier()
    : FFontName(DefaultFontProp.Name), FEditFontName(DefaultFontProp.Name), FFontSize(DefaultFontProp.GetSize()),
      FEditFontSize(FFontSize), FCourierSize(FFontSize + 1) {}

void TFontifier::PlainRule(vcl::TFont* Font) const {
    if (Font->Name().find("Courier") != std::string::npos)
        return;
    if (Font->Name() != FFontName)
        Font->SetName(FFontName);
    if (Font->Size() < FFontSize)
        Font->SetSize(FFontSize);
}

void TFontifier::EditRule(vcl::TFont* Font) const {
    if (AnsiUpperCase(Font->Name()).find("COURIER") == std::string::npos) {
        Font->SetName(FEditFontName);
        if (Font->Size() < FEditFontSize)
            Font->SetSize(FEditFontSize);
        return;
    }
    // The size is set even when the font is larger: a default size of 8 gives 9, a default of 12
    // gives min(13, 10) = 10.
    Font->SetSize(std::min(FCourierSize, kCourierCap));
}

void TFontifier::FontifyControl(vcl::TControl* Control) {
    if (!Control)
        return;
    // With the children done first, their parent-font flags are already off when this control's
    // own font changes.
    if (auto* windowed = dynamic_cast<vcl::TWinControl*>(Control))
        for (int32_t i = 0; i < windowed->ControlCount(); ++i)
            FontifyControl(windowed->Controls(i));
    Control->SetParentFont(false);
    if (dynamic_cast<vcl::TCustomEdit*>(Control))
        EditRule(Control->Font());
    else
        PlainRule(Control->Font());
}

TFontifier* Fontifier() {
    if (!gFontifier)
        gFontifier = std::make_unique<TFontifier>();
    return gFontifier.get();
}

void DVFontifierFinalization() {
    gFontifier.reset();
}
