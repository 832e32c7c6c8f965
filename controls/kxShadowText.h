// Text with a shadow copy, and the placement of text turned by a multiple of 90 degrees;
// the labels and the panel draw their captions with these.
#pragma once

#include "platform/vcl/Controls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Types.h"
#include "platform/win/Gdi.h"

#include <cstdint>
#include <string>

enum TkxShadowPosition : uint8_t { spNone, spLeftTop, spLeftBottom, spRightBottom, spRightTop };

// The rectangle moved by the offset in the direction of the shadow position.
vcl::TRect ShadowRect(const vcl::TRect& Rect, TkxShadowPosition Position, int32_t Offset);

// Draws the text in the shadow colour into the moved rectangle, then in the DC's text
// colour into Rect; measuring (DT_CALCRECT), Rect becomes the union of both, one pixel
// wider. Returns the second DrawText's result.
int DrawShadowText(win::HDC DC, const std::string& Text, int Length, TkxShadowPosition Position,
                   win::COLORREF ShadowColor, int32_t Offset, uint32_t Flags, vcl::TRect& Rect);

// Where turned text goes: the reference point of TextOut and the box the text covers.
struct TkxAngleInfo {
    int32_t X = 0;
    int32_t Y = 0;
    int32_t Width = 0;
    int32_t Height = 0;
};

// The box and reference point of Text turned by Degrees counter-clockwise in the canvas
// font; measuring, the point is relative to the box, else placed in Rect by alignment
// and layout.
void CalcAngleInfo(vcl::TCanvas* Canvas, int32_t Degrees, const std::string& Text, vcl::TAlignment Alignment,
                   vcl::TTextLayout Layout, bool MeasureOnly, TkxAngleInfo& Info, const vcl::TRect& Rect);

// Writes the text at the point in the colour, leaving the background alone.
void DoTextOut(vcl::TCanvas* Canvas, int32_t X, int32_t Y, const std::string& Text, vcl::TColor Color);
