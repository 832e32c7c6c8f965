// The package's drawing basics: the default user-interface font, colour arithmetic and
// the package's colour identifiers, text measuring, two-colour gradients and the button
// band of the Vista-style dialogs.
#pragma once

#include <initializer_list>

#include "controls/kxJPEG.h"

#include "Runtime/kxSysUtils.h"

#include "platform/vcl/Graphics.h"
#include "platform/vcl/Types.h"
#include "platform/win/Gdi.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

// ---- Default font -------------------------------------------------------------------

struct TkxFontProp {
    std::string Name;
    // Logical units; negative values give the character height.
    int32_t Height = 0;

    // The point size at the screen's resolution.
    int32_t GetSize() const;
};

// The default dialog font, filled by SetupDefaultFont at start.
extern TkxFontProp DefaultFontProp;

// Fills DefaultFontProp from the system's message-box font (or, when the system does not
// tell, from the release) and gives the screen's icon font the same name and height.
void SetupDefaultFont();
// The font of a release whose system does not tell its message-box font: "Tahoma" -11
// before Vista, "Segoe UI" -12 from Vista on.
TkxFontProp DefaultFontOfRelease(TkxWindowsVersion Version);
// Name and height of DefaultFontProp.
void LoadDefaultFont(vcl::TFont* Font);
// LoadDefaultFont for each font, in order.
void LoadDefaultFonts(std::initializer_list<vcl::TFont*> Fonts);

// ---- Colours ------------------------------------------------------------------------

// The package's colours beside the class library's; clSkyBlue is the package's own value.
constexpr vcl::TColor clDarkGreen = 0x003000;
constexpr vcl::TColor clDarkOlive = 0x003030;
constexpr vcl::TColor clBrown = 0x003090;
constexpr vcl::TColor clOrange = 0x0068FF;
constexpr vcl::TColor clLightOrange = 0x0098FF;
constexpr vcl::TColor clGold = 0x00C8FF;
constexpr vcl::TColor clNight = 0x303030;
constexpr vcl::TColor clDarkTeal = 0x603000;
constexpr vcl::TColor clPlum = 0x603090;
constexpr vcl::TColor clSeaGreen = 0x609830;
constexpr vcl::TColor clIndigo = 0x903030;
constexpr vcl::TColor clBlueGray = 0x906060;
constexpr vcl::TColor clMetal = 0x909090;
constexpr vcl::TColor clLightYellow = 0x90FFFF;
constexpr vcl::TColor clTan = 0xA0C8FF;
constexpr vcl::TColor clCream2 = 0xF4F9FD;
constexpr vcl::TColor clIslandGreen = 0x00CC99;
constexpr vcl::TColor clRose = 0xD098FF;
constexpr vcl::TColor clLightGreen = 0xD0FFD0;
constexpr vcl::TColor clLightBlue = 0xFF6830;
constexpr vcl::TColor clLavender = 0xFF98C0;
constexpr vcl::TColor clSkyBlue = 0xFFC800;
constexpr vcl::TColor clPaleBlue = 0xFFC890;
constexpr vcl::TColor clLightTurquoise = 0xFFFFC0;
constexpr vcl::TColor clSoftYellow = 0xE1FFFF;
constexpr vcl::TColor clGray80 = 0x333333;
constexpr vcl::TColor clGray50 = 0x808080;
constexpr vcl::TColor clGray40 = 0x999999;
constexpr vcl::TColor clGray25 = 0xC0C0C0;
constexpr vcl::TColor clAquaMarine = 0xCCCC33;

struct TColorValues {
    vcl::TColor Value;
    const char* Name;
};

// The identifiers StringToColor knows, in their order (clSkyBlue twice).
extern const std::array<TColorValues, 82> ColorValues;

// Lightens towards white by Percent (0 leaves the colour, 100 and above give white;
// below 0 counts as 0).
vcl::TColor NewColor(vcl::TColor Color, int32_t Percent);
// Darkens: red and blue by Amount, green by Amount - 2, each kept in 0..255.
vcl::TColor ShadeColor(vcl::TColor Color, int32_t Amount);
// Compares the RGB values: 0 equal, -1 less, 1 greater.
int32_t CompareColors(vcl::TColor A, vcl::TColor B);
bool SameColors(vcl::TColor A, vcl::TColor B);
// An identifier of ColorValues (case ignored, the first match wins), else the class
// library's conversion (its identifiers and numbers; EConvertError for anything else).
vcl::TColor StringToColor(const std::string& Text);

// Begin and end of the themed form's gradient for a form that does not follow the theme.
vcl::TColor clThemedFormBeginUnknown();
vcl::TColor clThemedFormEndUnknown();

// ---- Text and drawing ---------------------------------------------------------------

// Measures Text as DrawTextEx with DT_CALCRECT lays it out: into a rectangle MaxWidth wide
// (without DT_WORDBREAK: MaxWidth when above 0, else half the screen's width), the right
// edge then 9 pixels further. An empty text gives (0, 0, 0, height of "Wg").
void CalcRect(const std::string& Text, vcl::TCanvas* Canvas, uint32_t Flags, int32_t MaxWidth, vcl::TRect& Rect);
// The same in Font, measured on the screen.
void CalcRect(const std::string& Text, const vcl::TFont* Font, uint32_t Flags, int32_t MaxWidth, vcl::TRect& Rect);

// Half the screen's width: the width the package's captions are measured in.
int32_t HalfScreenWidth();

// DrawTextA that never modifies the text (DT_MODIFYSTRING is taken out of the flags).
int DrawText(win::HDC DC, const std::string& Text, int Count, vcl::TRect& Rect, uint32_t Flags);
int DrawText(win::HDC DC, const std::string& Text, vcl::TRect& Rect, uint32_t Flags);

void Polyline(vcl::TCanvas* Canvas, vcl::TColor Color, std::span<const vcl::TPoint> Points);
void DrawLine(vcl::TCanvas* Canvas, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);
int ExcludeClipRect(win::HDC DC, const vcl::TRect& Rect);
win::HRGN CreateRoundRectRgn(const vcl::TRect& Rect, int32_t W, int32_t H);

// Direction 0 and 1 run from top to bottom, 2 and 3 from left to right; 1 and 3 from
// EndColor to BeginColor. Steps 0 means one band per pixel; below 2 bands, or with equal
// colours, the rectangle is filled with BeginColor. Each band is filled with a brush of
// its own, the last one exactly in the finishing colour, which also fills the rest that
// does not make up a whole band.
void GradientFillRect(vcl::TCanvas* Canvas, const vcl::TRect& Rect, vcl::TColor BeginColor, vcl::TColor EndColor,
                      int32_t Direction, int32_t Steps);
void GradientFillRect(vcl::TCanvas* Canvas, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom,
                      vcl::TColor BeginColor, vcl::TColor EndColor, int32_t Direction);

// The button band of Height pixels at the bottom of Rect, with the five shaded rows above.
void PaintVistaThemeDialog(vcl::TCanvas* Canvas, const vcl::TRect& Rect, int32_t Height);

// A new JPEG picture of the package's picture of that name (MBJPG_CHRISTMAS), else of the
// program's resource Name of type "JPEG", or of type "JPG" when there is none; the class
// library's EResNotFound when neither exists. Errors of the
// picture itself pass to the caller.
std::unique_ptr<TJPGImage> GetJPEGResource(const std::string& Name);
