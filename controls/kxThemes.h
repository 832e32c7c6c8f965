// Backgrounds of the package's controls: a solid colour, or the parent's background
// painted under the control where the look lets the parent show through.
#pragma once

#include "controls/kxThemeServices.h"

#include "platform/vcl/Controls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Types.h"
#include "platform/win/Gdi.h"

// The process's theme services (made on first use, freed by FinalizeKxThemes).
TThemeServices* ThemeServices();

// The control's style bits among csNeedsBorderPaint and csParentBackground; the others
// are never read or changed here.
vcl::TControlStyle GetThemeStyle(const vcl::TControl* Control);
void IncludeThemeStyle(vcl::TControl* Control, vcl::TControlStyle Style);
void ExcludeThemeStyle(vcl::TControl* Control, vcl::TControlStyle Style);

bool GetParentBackground(const vcl::TControl* Control);
// Changes csParentBackground and repaints the control when the value changes.
void SetParentBackground(vcl::TControl* Control, bool Value);

// Fills Rect with Color, unless the parent's background may show through: then the
// parent paints it (a windowed control drawn directly through the theme services, a
// double-buffered one or a graphic control through the parent's WM_ERASEBKGND). The
// parent shows through only with themes on, a parent of the same colour and, with
// CheckParentBackground, csParentBackground set.
void DrawThemedBackground(vcl::TControl* Control, vcl::TCanvas* Canvas, const vcl::TRect& Rect, vcl::TColor Color,
                          bool CheckParentBackground = true);
// The same in the canvas's brush colour.
void DrawThemedBackground(vcl::TControl* Control, vcl::TCanvas* Canvas, const vcl::TRect& Rect,
                          bool CheckParentBackground = true);

// Lets the parent erase its background into DC. With both offsets non-zero the window
// origin is moved by Offset for that (for a graphic control set to -Offset); Rect clips
// unless all its fields are $7FFFFFFF. Origin and clipping are restored afterwards.
void PerformEraseBackground(vcl::TControl* Control, win::HDC DC, vcl::TPoint Offset, const vcl::TRect& Rect);
// With the control's position as the offset.
void PerformEraseBackground(vcl::TControl* Control, win::HDC DC, const vcl::TRect& Rect);

// Lets the parent erase and paint its background and graphic children into the DC of a
// control that stands on it: the window origin moved by the control's position, clipped
// to the parent's client area; origin and clipping are restored afterwards.
void PaintParentUnder(vcl::TControl* Control, win::HDC DC);

// Unit end: frees the theme services.
void FinalizeKxThemes();
