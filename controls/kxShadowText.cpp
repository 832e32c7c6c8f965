/*
 * Draws a caption over an offset copy of itself in another colour, and works out where a turned
 * caption has to start. DrawShadowText runs the same two DrawText calls for painting and for
 * measuring, so a measured size also covers the shadow. For turned text the canvas extent is split
 * into horizontal and vertical shares whose sums give the box, and the point that CalcAngleInfo
 * stores can then be handed to DoTextOut. No function here turns the font; that is left to the
 * caller.
 */
#include "controls/kxShadowText.h"

#include <cmath>
#include <numbers>

vcl::TRect ShadowRect(const vcl::TRect& Rect, TkxShadowPosition Position, int32_t Offset) {
    int32_t dx = 0;
    int32_t dy = 0;
    switch (Position) {
    case spLeftTop:
        dx = -Offset, dy = -Offset;
        break;
    case spLeftBottom:
        dx = -Offset, dy = Offset;
        break;
    case spRightBottom:
        dx = Offset, dy = Offset;
        break;
    case spRightTop:
        dx = Offset, dy = -Offset;
        break;
    case spNone:
        break;
    }
    return {Rect.Left + dx, Rect.Top + dy, Rect.Right + dx, Rect.Bottom + dy};
}

int DrawShadowText(win::HDC DC, const std::string& Text, int Length, TkxShadowPosition Position,
                   win::COLORREF ShadowColor, int32_t Offset, uint32_t Flags, vcl::TRect& Rect) {
    // DrawText rewrites its rectangle when measuring, so the shadow gets a rectangle of its own
    // and Rect stays untouched until the second call.
    vcl::TRect shadow = ShadowRect(Rect, Position, Offset);
    const win::COLORREF textColor = win::SetTextColor(DC, ShadowColor);
    win::DrawTextA(DC, Text, Length, &shadow, Flags);
    // The shadow goes first so that the text covers it where they overlap, and the DC's own colour
    // must be back before the second call.
    win::SetTextColor(DC, textColor);
    const int result = win::DrawTextA(DC, Text, Length, &Rect, Flags);
    if (Flags & win::DT_CALCRECT) {
        ++shadow.Right;
        ++Rect.Right;
        // The copy keeps the union's source apart from its destination. Text measured as (0, 0,
        // 50, 13) with a right-bottom shadow at offset 1 gives (1, 1, 51, 14) for the shadow;
        // after widening both, the union is (0, 0, 52, 14).
        const vcl::TRect text = Rect;
        win::UnionRect(&Rect, &text, &shadow);
    }
    return result;
}

namespace {

// Rounds to the nearest integer, halves to even (the current rounding mode's default).
int32_t RoundEven(double Value) {
    return int32_t(std::lrint(Value));
}

// The tilt from the vertical, in radians.
double Tilt(int32_t a) {
    // Folds the angle so that sine and cosine stay non-negative: 30 gives 60, 120 gives 30, 200
    // gives 70 and 300 gives 30. The result lies within 0 to 90 only for angles from 0 to 360.
    int32_t b;
    if (a < 90)
        b = 90 - a;
    else if (a < 180)
        b = a - 90;
    else if (a < 270)
        b = 270 - a;
    else
        b = a - 270;
    return b * std::numbers::pi / 180.0;
}

} // namespace

void CalcAngleInfo(vcl::TCanvas* Canvas, int32_t Degrees, const std::string& Text, vcl::TAlignment Alignment,
                   vcl::TTextLayout Layout, bool MeasureOnly, TkxAngleInfo& Info, const vcl::TRect& Rect) {
    const vcl::TSize size = Canvas->TextExtent(Text);
    const double w = size.cx;
    const double h = size.cy;
    const double b = Tilt(Degrees);
    // e and g are the horizontal and vertical shares of the text's length, f and c those of its
    // height. Text of 100 x 20 at 90 degrees has tilt 0, so e = 0, f = 20, g = 100 and c = 0, and
    // the box is 20 x 100.
    const int32_t e = RoundEven(w * std::sin(b));
    const int32_t f = RoundEven(h * std::cos(b));
    const int32_t g = RoundEven(w * std::cos(b));
    const int32_t c = RoundEven(h * std::sin(b));
    Info.Width = e + f;
    Info.Height = g + c;
    const int32_t a = Degrees;
    // Rect, Alignment and Layout play no part when measuring. The 100 x 20 text at 90 degrees
    // starts at (0, 100), the bottom of its box, because it runs upwards.
    if (MeasureOnly) {
        if (a < 90)
            Info.X = 0, Info.Y = g;
        else if (a < 180)
            Info.X = e, Info.Y = Info.Height;
        else if (a < 270)
            Info.X = Info.Width, Info.Y = c;
        else
            Info.X = f, Info.Y = 0;
        return;
    }
    // Halves are kept as doubles, so a height of 25 stays 12.5 until the final rounding.
    const double l = Rect.Height() / 2.0;
    const double m = Rect.Width() / 2.0;
    const double bw = Info.Width;
    const double bh = Info.Height;
    if (a < 90) {
        Info.X = Layout == vcl::tlTop ? RoundEven(2 * m - bw) : Layout == vcl::tlCenter ? RoundEven(m - bw / 2) : 0;
        Info.Y = RoundEven(l + (bh - 2 * c) / 2);
    } else if (a < 180) {
        // From here the text climbs, so Layout moves it sideways and Alignment moves it up or
        // down. At 90 degrees in a 40 wide rectangle, text 20 high starts at X = 0, 10 or 20 for
        // top, centre and bottom.
        Info.X = Layout == vcl::tlTop      ? e
                 : Layout == vcl::tlCenter ? RoundEven(m + (e - f) / 2.0)
                                           : RoundEven(2 * m - f);
        Info.Y = RoundEven(l + bh / 2);
        if (Alignment == vcl::taLeftJustify)
            Info.Y = Rect.Bottom - 1;
        else if (Alignment == vcl::taRightJustify)
            Info.Y = Rect.Top + g;
    } else if (a < 270) {
        Info.X = Alignment == vcl::taLeftJustify    ? RoundEven(2 * m)
                 : Alignment == vcl::taRightJustify ? Info.Width
                                                    : RoundEven(m + bw / 2);
        Info.Y = RoundEven(l - (bh - 2 * c) / 2);
        if (Layout == vcl::tlTop)
            Info.Y = Rect.Bottom;
        else if (Layout == vcl::tlBottom)
            Info.Y = Info.Height;
    } else {
        Info.X = Layout == vcl::tlTop      ? RoundEven(2 * m - e)
                 : Layout == vcl::tlCenter ? RoundEven(m - (e - f) / 2.0)
                                           : f;
        Info.Y = RoundEven(l - bh / 2);
        if (Alignment == vcl::taLeftJustify)
            Info.Y = Rect.Top;
        else if (Alignment == vcl::taRightJustify)
            Info.Y = Rect.Bottom - g;
    }
}

// The clear brush must be set before TextOut, or the text would fill its background. The brush
// style and font colour stay changed on the canvas afterwards.
void DoTextOut(vcl::TCanvas* Canvas, int32_t X, int32_t Y, const std::string& Text, vcl::TColor Color) {
    Canvas->Brush()->SetStyle(vcl::bsClear);
    Canvas->Font()->SetColor(Color);
    Canvas->TextOut(X, Y, Text);
}
