// The package's action classes: an action that tells its speed buttons how many glyph
// images they show, and the control action link that carries that number.
#pragma once

#include "platform/vcl/ActnList.h"
#include "platform/vcl/Controls.h"

#include <cstdint>

// An action with a glyph count for linked speed buttons; it is disabled while it has no
// OnExecute handler.
class TkxCustomAction : public vcl::TCustomAction {
public:
    explicit TkxCustomAction(vcl::TComponent* AOwner);

    uint8_t NumGlyphs() const { return FNumGlyphs; }
    void SetNumGlyphs(uint8_t Value) { FNumGlyphs = Value; }

private:
    uint8_t FNumGlyphs;
};

// The link of a control to an action; links of controls with glyphs build on both
// operations.
class TkxControlActionLink : public vcl::TControlActionLink {
public:
    using vcl::TControlActionLink::TControlActionLink;

    // True when the linked action is a TkxCustomAction.
    virtual bool IsNumGlyphsLinked();
    // Nothing here.
    virtual void SetNumGlyphs(int32_t Value);
};
