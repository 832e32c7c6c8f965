// Gives the controls of a window the configured user-interface font (the package's
// default font): the plain rule for most controls, the edit rule for the class library's
// edits (TCustomEdit and its descendants, the memo among them). There are no tree-list or
// navigation-bar components in this build, so only the class library's controls are met.
#pragma once

#include "platform/vcl/Controls.h"

#include <cstdint>
#include <string>

class TFontifier : public vcl::TObject {
public:
    // Takes name and point size from DefaultFontProp.
    TFontifier();

    const std::string& FontName() const { return FFontName; }
    const std::string& EditFontName() const { return FEditFontName; }
    int32_t FontSize() const { return FFontSize; }
    int32_t EditFontSize() const { return FEditFontSize; }
    // The default size + 1: Courier fonts of edits get it, 10 points at most.
    int32_t CourierSize() const { return FCourierSize; }

    // The children first (in child order), then the control itself: its parent-font flag
    // off and the edit or plain rule on its font.
    void FontifyControl(vcl::TControl* Control);

private:
    // Fonts with "Courier" in the name (case-sensitive) stay; others take FontName and at
    // least FontSize.
    void PlainRule(vcl::TFont* Font) const;
    // Others than Courier (any case) take EditFontName and at least EditFontSize; Courier
    // takes CourierSize, 10 at most.
    void EditRule(vcl::TFont* Font) const;

    std::string FFontName;
    std::string FEditFontName;
    int32_t FFontSize = 0;
    int32_t FEditFontSize = 0;
    int32_t FCourierSize = 0;
};

// The one fontifier, made on first use.
TFontifier* Fontifier();
// Frees it (unit end).
void DVFontifierFinalization();
