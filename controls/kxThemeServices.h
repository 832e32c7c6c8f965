// The theme services the controls draw their themed parts with. There are no Windows
// visual styles here: the visual-styles library is the platform's built-in
// "uxtheme.dll" (active by the release and visual-styles setting), and the elements
// are drawn by our own painter in the look of the current scheme (Luna in its three
// colours for schemes 1 to 3, Aero otherwise), pixel for pixel the same at every call.
#pragma once

#include "platform/vcl/Controls.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Types.h"
#include "platform/win/Gdi.h"

#include <cstdint>

enum TThemedElement : uint8_t { teButton, teComboBox, teToolBar };

enum TThemedButton : uint8_t {
    tbButtonDontCare,
    tbPushButtonNormal,
    tbPushButtonHot,
    tbPushButtonPressed,
    tbPushButtonDisabled,
    tbPushButtonDefaulted
};

enum TThemedToolBar : uint8_t {
    ttbToolBarDontCare,
    ttbButtonNormal,
    ttbButtonHot,
    ttbButtonPressed,
    ttbButtonDisabled,
    ttbButtonChecked,
    ttbButtonCheckedHot
};

enum TThemedComboBox : uint8_t {
    tcComboBoxDontCare,
    tcDropDownButtonNormal,
    tcDropDownButtonHot,
    tcDropDownButtonPressed,
    tcDropDownButtonDisabled
};

// An element in one of its states (State is the value of the element's enumeration).
struct TThemedElementDetails {
    TThemedElement Element = teButton;
    int32_t State = 0;
    bool operator==(const TThemedElementDetails&) const = default;
};

class TThemeServices {
public:
    // The visual-styles library is there.
    bool ThemesAvailable() const;
    // And a visual style is active.
    bool ThemesEnabled() const;

    TThemedElementDetails GetElementDetails(TThemedButton Detail) const;
    TThemedElementDetails GetElementDetails(TThemedToolBar Detail) const;
    TThemedElementDetails GetElementDetails(TThemedComboBox Detail) const;

    // Paints the element into R; its transparent parts (rounded corners, an idle tool-bar
    // button) leave what is there.
    void DrawElement(win::HDC DC, const TThemedElementDetails& Details, const vcl::TRect& R) const;
    // The part of BoundingRect inside the element's frame, where picture and caption go.
    vcl::TRect ContentRect(win::HDC DC, const TThemedElementDetails& Details, const vcl::TRect& BoundingRect) const;
    // Draws the image of the list into R as the element's icon, unchanged in every state
    // (a disabled picture is made disabled already).
    void DrawIcon(win::HDC DC, const TThemedElementDetails& Details, const vcl::TRect& R,
                  const vcl::TCustomImageList* Images, int32_t Index) const;
    bool HasTransparentParts(const TThemedElementDetails& Details) const;
    // Paints the parent's background and paint under Window into DC (the window's own
    // coordinates), within Bounds when given (else the window's client area). With
    // OnlyIfTransparent it does so only for an element with transparent parts.
    void DrawParentBackground(vcl::TWinControl* Window, win::HDC DC, const TThemedElementDetails* Details,
                              bool OnlyIfTransparent, const vcl::TRect* Bounds = nullptr) const;
};
