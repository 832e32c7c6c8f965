// The drawing calls of the Windows API subset, with GDI's pixel rules on QPainter: line
// end points left out, rectangles right- and bottom-exclusive, the window origin, clip
// regions in device coordinates and saved states. A device context (HDC) draws on a
// painter handed in by a widget's paint, on an image of its own (bitmaps, memory DCs),
// or on nothing at all; any of them may also record its calls with the state they ran
// under, so that layouts and text-heavy paints can be tested without font pixels.
// Texts are measured by a text measurer: Qt's font metrics, or a fixed-advance one that
// tests install.
#pragma once

#include "platform/vcl/Types.h"
#include "platform/win/Types.h"

#include <QFont>
#include <QImage>
#include <QRegion>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QPainter;

namespace win {

// ---- Geometry -----------------------------------------------------------------------

// The class library's records, so that one rectangle type serves both layers.
using POINT = vcl::TPoint;
using SIZE = vcl::TSize;
using RECT = vcl::TRect;

BOOL SetRect(RECT* rect, int left, int top, int right, int bottom);
BOOL SetRectEmpty(RECT* rect);
BOOL CopyRect(RECT* dest, const RECT* source);
BOOL InflateRect(RECT* rect, int dx, int dy);
BOOL OffsetRect(RECT* rect, int dx, int dy);
// FALSE (and an empty dest) when the two do not overlap.
BOOL IntersectRect(RECT* dest, const RECT* a, const RECT* b);
BOOL UnionRect(RECT* dest, const RECT* a, const RECT* b);
BOOL SubtractRect(RECT* dest, const RECT* a, const RECT* b);
BOOL IsRectEmpty(const RECT* rect);
BOOL EqualRect(const RECT* a, const RECT* b);
BOOL PtInRect(const RECT* rect, POINT point);

// a * b / c with a 64-bit intermediate, rounded to nearest with halves away from zero;
// -1 when c is 0.
int MulDiv(int a, int b, int c);

// ---- Colours ------------------------------------------------------------------------

// $00BBGGRR.
using COLORREF = DWORD;

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
    return COLORREF(r) | (COLORREF(g) << 8) | (COLORREF(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) {
    return BYTE(c & 0xFF);
}
constexpr BYTE GetGValue(COLORREF c) {
    return BYTE((c >> 8) & 0xFF);
}
constexpr BYTE GetBValue(COLORREF c) {
    return BYTE((c >> 16) & 0xFF);
}
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

constexpr int COLOR_SCROLLBAR = 0;
constexpr int COLOR_BACKGROUND = 1;
constexpr int COLOR_ACTIVECAPTION = 2;
constexpr int COLOR_INACTIVECAPTION = 3;
constexpr int COLOR_MENU = 4;
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWFRAME = 6;
constexpr int COLOR_MENUTEXT = 7;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_CAPTIONTEXT = 9;
constexpr int COLOR_ACTIVEBORDER = 10;
constexpr int COLOR_INACTIVEBORDER = 11;
constexpr int COLOR_APPWORKSPACE = 12;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_INACTIVECAPTIONTEXT = 19;
constexpr int COLOR_BTNHIGHLIGHT = 20;
constexpr int COLOR_3DDKSHADOW = 21;
constexpr int COLOR_3DLIGHT = 22;
constexpr int COLOR_INFOTEXT = 23;
constexpr int COLOR_INFOBK = 24;
constexpr int COLOR_HOTLIGHT = 26;
constexpr int COLOR_GRADIENTACTIVECAPTION = 27;
constexpr int COLOR_GRADIENTINACTIVECAPTION = 28;
constexpr int COLOR_MENUHILIGHT = 29;
constexpr int COLOR_MENUBAR = 30;
constexpr int COLOR_DESKTOP = COLOR_BACKGROUND;
constexpr int COLOR_3DFACE = COLOR_BTNFACE;
constexpr int COLOR_3DSHADOW = COLOR_BTNSHADOW;
constexpr int COLOR_3DHIGHLIGHT = COLOR_BTNHIGHLIGHT;
constexpr int COLOR_3DHILIGHT = COLOR_BTNHIGHLIGHT;
constexpr int COLOR_BTNHILIGHT = COLOR_BTNHIGHLIGHT;

// The colour tables of the looks: the classic one (visual styles off), the one of
// Windows XP (Luna, releases 5.x with styles on) and the one of Windows Vista to 8.
enum class SysColorScheme { Classic, Luna, Aero };

// The scheme of the release and visual-styles setting in effect.
SysColorScheme CurrentSysColorScheme();
// The colour of an index (0..30) in a scheme; 0 for other indices.
COLORREF SysColorOf(SysColorScheme scheme, int index);
// The colour of the current scheme.
DWORD GetSysColor(int index);

// ---- Objects ------------------------------------------------------------------------

constexpr UINT PS_SOLID = 0;
constexpr UINT PS_DASH = 1;
constexpr UINT PS_DOT = 2;
constexpr UINT PS_DASHDOT = 3;
constexpr UINT PS_DASHDOTDOT = 4;
constexpr UINT PS_NULL = 5;
constexpr UINT PS_INSIDEFRAME = 6;
constexpr UINT PS_STYLE_MASK = 0x0F;

constexpr UINT BS_SOLID = 0;
constexpr UINT BS_NULL = 1;
constexpr UINT BS_HOLLOW = BS_NULL;
constexpr UINT BS_HATCHED = 2;
constexpr UINT BS_PATTERN = 3;

constexpr int HS_HORIZONTAL = 0;
constexpr int HS_VERTICAL = 1;
constexpr int HS_FDIAGONAL = 2;
constexpr int HS_BDIAGONAL = 3;
constexpr int HS_CROSS = 4;
constexpr int HS_DIAGCROSS = 5;

constexpr LONG FW_DONTCARE = 0;
constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_BOLD = 700;

constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE SYMBOL_CHARSET = 2;
constexpr BYTE OEM_CHARSET = 255;

constexpr BYTE OUT_DEFAULT_PRECIS = 0;
constexpr BYTE OUT_TT_ONLY_PRECIS = 7;
constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
constexpr BYTE DEFAULT_QUALITY = 0;
constexpr BYTE NONANTIALIASED_QUALITY = 3;
constexpr BYTE ANTIALIASED_QUALITY = 4;
constexpr BYTE DEFAULT_PITCH = 0;
constexpr BYTE FIXED_PITCH = 1;
constexpr BYTE VARIABLE_PITCH = 2;

constexpr int LF_FACESIZE = 32;

struct LOGPEN {
    UINT lopnStyle = PS_SOLID;
    POINT lopnWidth;
    COLORREF lopnColor = 0;
};

struct LOGBRUSH {
    UINT lbStyle = BS_SOLID;
    COLORREF lbColor = 0;
    ULONG_PTR lbHatch = 0;
};

struct LOGFONTA {
    LONG lfHeight = 0;
    LONG lfWidth = 0;
    // Tenths of a degree, counter-clockwise.
    LONG lfEscapement = 0;
    LONG lfOrientation = 0;
    LONG lfWeight = FW_NORMAL;
    BYTE lfItalic = 0;
    BYTE lfUnderline = 0;
    BYTE lfStrikeOut = 0;
    BYTE lfCharSet = DEFAULT_CHARSET;
    BYTE lfOutPrecision = OUT_DEFAULT_PRECIS;
    BYTE lfClipPrecision = CLIP_DEFAULT_PRECIS;
    BYTE lfQuality = DEFAULT_QUALITY;
    BYTE lfPitchAndFamily = DEFAULT_PITCH;
    char lfFaceName[LF_FACESIZE] = {};
};

struct TEXTMETRICA {
    LONG tmHeight = 0;
    LONG tmAscent = 0;
    LONG tmDescent = 0;
    LONG tmInternalLeading = 0;
    LONG tmExternalLeading = 0;
    LONG tmAveCharWidth = 0;
    LONG tmMaxCharWidth = 0;
    LONG tmWeight = 0;
    LONG tmOverhang = 0;
    BYTE tmItalic = 0;
    BYTE tmUnderlined = 0;
    BYTE tmStruckOut = 0;
    BYTE tmPitchAndFamily = 0;
    BYTE tmCharSet = 0;
};

struct PALETTEENTRY {
    BYTE peRed = 0;
    BYTE peGreen = 0;
    BYTE peBlue = 0;
    BYTE peFlags = 0;
};

// The objects behind the handles. A handle stays valid until DeleteObject; stock objects
// ignore DeleteObject. An object selected into a DC must outlive its selection, as on
// Windows.
struct GdiObject {
    enum class Kind { Pen, Brush, Font, Region, Bitmap, Palette, Icon };
    explicit GdiObject(Kind k) : ObjectKind(k) {}
    virtual ~GdiObject() = default;
    Kind ObjectKind;
    bool Stock = false;
};

struct GdiBitmap;

struct GdiPen : GdiObject {
    GdiPen() : GdiObject(Kind::Pen) {}
    LOGPEN Log;
};

struct GdiBrush : GdiObject {
    GdiBrush() : GdiObject(Kind::Brush) {}
    LOGBRUSH Log;
    // The pattern of a BS_PATTERN brush (a copy taken at creation).
    QImage Pattern;
    // A system colour brush follows the colour scheme: its colour is looked up at use.
    int SysColorIndex = -1;
};

struct GdiFont : GdiObject {
    GdiFont() : GdiObject(Kind::Font) {}
    LOGFONTA Log;
};

struct GdiRegion : GdiObject {
    GdiRegion() : GdiObject(Kind::Region) {}
    QRegion Region;
};

// A bitmap: its pixels in an image of the bitmap's format (Format_Mono for 1 bit per
// pixel, Format_Indexed8 with a colour table for 8 bits, Format_BGR888 for 24 and
// Format_RGB32/ARGB32 for 32).
struct GdiBitmap : GdiObject {
    GdiBitmap() : GdiObject(Kind::Bitmap) {}
    QImage Image;
};

struct GdiPalette : GdiObject {
    GdiPalette() : GdiObject(Kind::Palette) {}
    std::vector<PALETTEENTRY> Entries;
};

// An icon: its pixels with alpha (Format_ARGB32).
struct GdiIcon : GdiObject {
    GdiIcon() : GdiObject(Kind::Icon) {}
    QImage Image;
};

struct GdiDC;
using HDC = GdiDC*;

using HGDIOBJ = GdiObject*;
using HPEN = GdiPen*;
using HBRUSH = GdiBrush*;
using HFONT = GdiFont*;
using HRGN = GdiRegion*;
using HBITMAP = GdiBitmap*;
using HPALETTE = GdiPalette*;
using HICON = GdiIcon*;

HPEN CreatePen(int style, int width, COLORREF color);
HPEN CreatePenIndirect(const LOGPEN* logPen);
HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreateHatchBrush(int hatch, COLORREF color);
// The bitmap's pixels are copied; a monochrome pattern takes the DC's text colour for 0
// bits and its background colour for 1 bits when it is used.
HBRUSH CreatePatternBrush(HBITMAP bitmap);
HBRUSH CreateBrushIndirect(const LOGBRUSH* logBrush);
HFONT CreateFontIndirectA(const LOGFONTA* logFont);
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
HPALETTE CreateHalftonePalette(HDC dc);
HPALETTE CreatePaletteFromEntries(const std::vector<PALETTEENTRY>& entries);
UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries);
BOOL DeleteObject(HGDIOBJ object);
struct BITMAP {
    LONG bmType = 0;
    LONG bmWidth = 0;
    LONG bmHeight = 0;
    LONG bmWidthBytes = 0;
    WORD bmPlanes = 1;
    WORD bmBitsPixel = 0;
    void* bmBits = nullptr;
};

// Copies the object's LOGPEN, LOGBRUSH, LOGFONTA or BITMAP; returns the bytes copied, 0
// when the buffer is smaller than the record (a null buffer asks for the size).
int GetObjectA(HGDIOBJ object, int size, void* buffer);

constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int DEFAULT_GUI_FONT = 17;
constexpr int SYSTEM_FONT = 13;
constexpr int DC_BRUSH = 18;
HGDIOBJ GetStockObject(int index);
// The brush of a system colour (a stock object).
HBRUSH GetSysColorBrush(int index);

// ---- Regions ------------------------------------------------------------------------

constexpr int ERROR = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;

constexpr int RGN_AND = 1;
constexpr int RGN_OR = 2;
constexpr int RGN_XOR = 3;
constexpr int RGN_DIFF = 4;
constexpr int RGN_COPY = 5;

HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* rect);
// The pixels GDI's RoundRect of the same arguments fills (with a null pen).
HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int widthEllipse, int heightEllipse);
HRGN CreateEllipticRgn(int left, int top, int right, int bottom);
int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode);
BOOL EqualRgn(HRGN a, HRGN b);
int OffsetRgn(HRGN region, int dx, int dy);
BOOL PtInRegion(HRGN region, int x, int y);
int GetRgnBox(HRGN region, RECT* rect);

// ---- Device contexts ----------------------------------------------------------------

// The text measuring of a DC. Widths are advances of whole texts in pixels.
class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    virtual TEXTMETRICA Metrics(const LOGFONTA& font) const = 0;
    virtual int Width(const LOGFONTA& font, std::string_view text) const = 0;
    // The advance of one character, for estimates that Width then confirms (word wrap).
    virtual int CharWidth(const LOGFONTA& font, char c) const { return Width(font, std::string_view(&c, 1)); }
};

// Qt's font metrics of the font a LOGFONTA describes.
class QtTextMeasurer : public TextMeasurer {
public:
    TEXTMETRICA Metrics(const LOGFONTA& font) const override;
    int Width(const LOGFONTA& font, std::string_view text) const override;
    int CharWidth(const LOGFONTA& font, char c) const override;
};

// Every character is Advance pixels wide (a tab too), every line Height high with the
// baseline at Ascent; fonts make no difference. Layout tests use it for exact sizes.
class FixedAdvanceMeasurer : public TextMeasurer {
public:
    explicit FixedAdvanceMeasurer(int advance = 6, int height = 13, int ascent = 10)
        : FAdvance(advance), FHeight(height), FAscent(ascent) {}
    TEXTMETRICA Metrics(const LOGFONTA& font) const override;
    int Width(const LOGFONTA& font, std::string_view text) const override;

private:
    int FAdvance;
    int FHeight;
    int FAscent;
};

// The measurer of DCs made without one of their own: Qt's unless a test has set one
// (nullptr goes back to Qt's). The measurer must outlive its use.
void SetDefaultTextMeasurer(const TextMeasurer* measurer);
const TextMeasurer& DefaultTextMeasurer();

// The QFont a LOGFONTA describes: a negative height is the character (em) height in
// pixels, a positive one the cell height; 0 gives the default height.
QFont QFontFromLogFont(const LOGFONTA& font);

// One recorded call with the state it ran under. Points hold the call's coordinates
// (logical), Rect its rectangle, Text its text as given.
struct GdiCall {
    // "LineTo", "Polyline", "Polygon", "Rectangle", "RoundRect", "Ellipse", "FillRect",
    // "FrameRect", "InvertRect", "DrawFocusRect", "FillRgn", "SetPixel", "ExtTextOut",
    // "DrawText" (with one "DrawTextLine" per line drawn, at its top-left point),
    // "DrawEdge", "BitBlt", "StretchBlt", "PatBlt", "TransparentBlt", "DrawImage", "DrawIcon".
    std::string Name;
    std::vector<POINT> Points;
    RECT Rect;
    std::string Text;
    UINT Flags = 0;
    // DrawEdge: the edge kinds; blits: the raster operation.
    DWORD Extra = 0;
    // The pen, brush and font in effect.
    LOGPEN Pen;
    LOGBRUSH Brush; // for FillRect and FrameRect the brush passed
    LOGFONTA Font;
    COLORREF TextColor = 0;
    COLORREF BkColor = 0;
    int BkMode = 0;
    POINT WindowOrg;
};

class GdiRecorder {
public:
    std::vector<GdiCall> Calls;
    void Clear() { Calls.clear(); }
    // The calls of one name, in order.
    std::vector<GdiCall> Named(std::string_view name) const;
};

// A DC on a painter that someone else has begun (a widget's paint). The painter's own
// transform and clip at this moment are the DC's device: the clip bounds every later
// clip region. Each call sets the painter's transform, clip and composition mode for
// itself; DeleteDC leaves the painter alone.
HDC CreatePainterDC(QPainter* painter, const TextMeasurer* measurer = nullptr);
// A DC that paints on the image (which must outlive the DC), through a painter it
// opens on first use; ReleaseDCPainter ends that painter so the pixels can be read.
HDC CreateImageDC(QImage* image, const TextMeasurer* measurer = nullptr);
// A DC that paints nowhere; with a recorder it records, with a measurer it measures.
HDC CreateRecordingDC(GdiRecorder* recorder, const TextMeasurer* measurer = nullptr);
// A memory DC: it paints on the bitmap selected into it (a 1 x 1 monochrome one first).
HDC CreateCompatibleDC(HDC dc);
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
BOOL DeleteDC(HDC dc);
// Ends the painter a DC opened on its image or bitmap (a later call opens a new one).
void ReleaseDCPainter(HDC dc);
// Records every later call of the DC (nullptr stops).
void SetDCRecorder(HDC dc, GdiRecorder* recorder);
// The screen DC (window 0) for measuring: its drawing goes nowhere. As a copy source it
// shows this program's visible top-level windows at their places on a black screen.
HDC GetDC(uint32_t window);
int ReleaseDC(uint32_t window, HDC dc);

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
HGDIOBJ GetCurrentObject(HDC dc, UINT type);
constexpr UINT OBJ_PEN = 1;
constexpr UINT OBJ_BRUSH = 2;
constexpr UINT OBJ_PAL = 5;
constexpr UINT OBJ_FONT = 6;
constexpr UINT OBJ_BITMAP = 7;
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground);
UINT RealizePalette(HDC dc);

// Saved states: SaveDC returns the new depth; RestoreDC(dc, -1) goes back one level, a
// positive level to that state (and drops the ones above it).
int SaveDC(HDC dc);
BOOL RestoreDC(HDC dc, int savedDC);

constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetBkColor(HDC dc);
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);

constexpr int R2_BLACK = 1;
constexpr int R2_NOTMERGEPEN = 2;
constexpr int R2_MASKNOTPEN = 3;
constexpr int R2_NOTCOPYPEN = 4;
constexpr int R2_MASKPENNOT = 5;
constexpr int R2_NOT = 6;
constexpr int R2_XORPEN = 7;
constexpr int R2_NOTMASKPEN = 8;
constexpr int R2_MASKPEN = 9;
constexpr int R2_NOTXORPEN = 10;
constexpr int R2_NOP = 11;
constexpr int R2_MERGENOTPEN = 12;
constexpr int R2_COPYPEN = 13;
constexpr int R2_MERGEPENNOT = 14;
constexpr int R2_MERGEPEN = 15;
constexpr int R2_WHITE = 16;
int SetROP2(HDC dc, int mode);
int GetROP2(HDC dc);

constexpr UINT TA_LEFT = 0;
constexpr UINT TA_RIGHT = 2;
constexpr UINT TA_CENTER = 6;
constexpr UINT TA_TOP = 0;
constexpr UINT TA_BOTTOM = 8;
constexpr UINT TA_BASELINE = 24;
constexpr UINT TA_UPDATECP = 1;
UINT SetTextAlign(HDC dc, UINT align);
UINT GetTextAlign(HDC dc);

// Logical = device + window origin - viewport origin.
BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* previous);
BOOL GetWindowOrgEx(HDC dc, POINT* origin);
BOOL OffsetWindowOrgEx(HDC dc, int dx, int dy, POINT* previous);
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous);
BOOL GetViewportOrgEx(HDC dc, POINT* origin);
BOOL SetBrushOrgEx(HDC dc, int x, int y, POINT* previous);

// Clipping. Regions given to and taken from SelectClipRgn and GetClipRgn are in device
// coordinates; the rectangles of the other calls are logical.
int SelectClipRgn(HDC dc, HRGN region);
int ExtSelectClipRgn(HDC dc, HRGN region, int mode);
// 1 with a copy of the clip region in region, 0 when the DC has none, -1 on an error.
int GetClipRgn(HDC dc, HRGN region);
int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
int OffsetClipRgn(HDC dc, int dx, int dy);
// The logical bounds of what may be painted.
int GetClipBox(HDC dc, RECT* rect);
BOOL PtVisible(HDC dc, int x, int y);
BOOL RectVisible(HDC dc, const RECT* rect);

constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int NUMCOLORS = 24;
constexpr int RASTERCAPS = 38;
constexpr int SIZEPALETTE = 104;
constexpr int RC_PALETTE = 0x0100;
// The screen's logical dots per inch, 32 bits per pixel, 1 plane; the size of the
// screen for the screen DC, of the image otherwise.
int GetDeviceCaps(HDC dc, int index);

// ---- Lines and figures --------------------------------------------------------------

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous);
BOOL GetCurrentPositionEx(HDC dc, POINT* point);
// From the current position to (x, y), without the end point; the position moves there.
BOOL LineTo(HDC dc, int x, int y);
BOOL Polyline(HDC dc, const POINT* points, int count);
BOOL PolylineTo(HDC dc, const POINT* points, int count);
BOOL Polygon(HDC dc, const POINT* points, int count);
// Outline with the pen on left..right-1, top..bottom-1 and the inside with the brush; a
// null pen leaves the right column and the bottom row unpainted.
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height);
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
// left..right-1 and top..bottom-1 with the brush; the pen is not used.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
// A one-pixel frame just inside the rectangle in the brush.
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
BOOL InvertRect(HDC dc, const RECT* rect);
// Inverts every other pixel of the rectangle's border (on the brush grid of the
// device), so that a second call restores it.
BOOL DrawFocusRect(HDC dc, const RECT* rect);
BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush);
BOOL FrameRgn(HDC dc, HRGN region, HBRUSH brush, int width, int height);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);
// CLR_INVALID outside the device or the clip.
COLORREF GetPixel(HDC dc, int x, int y);

// ---- Edges --------------------------------------------------------------------------

constexpr UINT BDR_RAISEDOUTER = 0x0001;
constexpr UINT BDR_SUNKENOUTER = 0x0002;
constexpr UINT BDR_RAISEDINNER = 0x0004;
constexpr UINT BDR_SUNKENINNER = 0x0008;
constexpr UINT BDR_OUTER = 0x0003;
constexpr UINT BDR_INNER = 0x000C;
constexpr UINT BDR_RAISED = 0x0005;
constexpr UINT BDR_SUNKEN = 0x000A;
constexpr UINT EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER;
constexpr UINT EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER;
constexpr UINT EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER;
constexpr UINT EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER;

constexpr UINT BF_LEFT = 0x0001;
constexpr UINT BF_TOP = 0x0002;
constexpr UINT BF_RIGHT = 0x0004;
constexpr UINT BF_BOTTOM = 0x0008;
constexpr UINT BF_TOPLEFT = BF_TOP | BF_LEFT;
constexpr UINT BF_TOPRIGHT = BF_TOP | BF_RIGHT;
constexpr UINT BF_BOTTOMLEFT = BF_BOTTOM | BF_LEFT;
constexpr UINT BF_BOTTOMRIGHT = BF_BOTTOM | BF_RIGHT;
constexpr UINT BF_RECT = BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM;
constexpr UINT BF_DIAGONAL = 0x0010;
constexpr UINT BF_MIDDLE = 0x0800;
constexpr UINT BF_SOFT = 0x1000;
constexpr UINT BF_ADJUST = 0x2000;
constexpr UINT BF_FLAT = 0x4000;
constexpr UINT BF_MONO = 0x8000;

// The 3-D edges of the classic look in the system colours: the outer ring on the
// rectangle's border, the inner one inside it; BF_MIDDLE fills the rest with the face
// colour and BF_ADJUST shrinks the rectangle by the edges drawn.
BOOL DrawEdge(HDC dc, RECT* rect, UINT edge, UINT flags);

// ---- Text ---------------------------------------------------------------------------

constexpr UINT ETO_OPAQUE = 0x0002;
constexpr UINT ETO_CLIPPED = 0x0004;

// The text at (x, y) as the text alignment places it (top left by default); an opaque
// background fills the text cell with the background colour; with ETO_OPAQUE the rectangle
// is filled first and with ETO_CLIPPED the text is clipped to it.
BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, std::string_view text, const int* dx);
BOOL TextOutA(HDC dc, int x, int y, std::string_view text);
BOOL GetTextExtentPoint32A(HDC dc, std::string_view text, SIZE* size);
BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics);
int GetTextFaceA(HDC dc, int count, char* faceName);

constexpr UINT DT_TOP = 0x00000000;
constexpr UINT DT_LEFT = 0x00000000;
constexpr UINT DT_CENTER = 0x00000001;
constexpr UINT DT_RIGHT = 0x00000002;
constexpr UINT DT_VCENTER = 0x00000004;
constexpr UINT DT_BOTTOM = 0x00000008;
constexpr UINT DT_WORDBREAK = 0x00000010;
constexpr UINT DT_SINGLELINE = 0x00000020;
constexpr UINT DT_EXPANDTABS = 0x00000040;
constexpr UINT DT_TABSTOP = 0x00000080;
constexpr UINT DT_NOCLIP = 0x00000100;
constexpr UINT DT_EXTERNALLEADING = 0x00000200;
constexpr UINT DT_CALCRECT = 0x00000400;
constexpr UINT DT_NOPREFIX = 0x00000800;
constexpr UINT DT_INTERNAL = 0x00001000;
constexpr UINT DT_EDITCONTROL = 0x00002000;
constexpr UINT DT_PATH_ELLIPSIS = 0x00004000;
constexpr UINT DT_END_ELLIPSIS = 0x00008000;
constexpr UINT DT_MODIFYSTRING = 0x00010000;
constexpr UINT DT_RTLREADING = 0x00020000;
constexpr UINT DT_WORD_ELLIPSIS = 0x00040000;
constexpr UINT DT_NOFULLWIDTHCHARBREAK = 0x00080000;
constexpr UINT DT_HIDEPREFIX = 0x00100000;
constexpr UINT DT_PREFIXONLY = 0x00200000;

struct DRAWTEXTPARAMS {
    UINT cbSize = sizeof(DRAWTEXTPARAMS);
    int iTabLength = 0; // in average character widths
    int iLeftMargin = 0;
    int iRightMargin = 0;
    UINT uiLengthDrawn = 0;
};

// Formats the text in the rectangle. Lines break at CR, LF and CR LF (unless
// DT_SINGLELINE) and, with DT_WORDBREAK, between words; "&x" underlines x and "&&" is
// "&" unless DT_NOPREFIX; tabs go to every eighth average character width with
// DT_EXPANDTABS. DT_CALCRECT measures only: right and bottom are set to bound the text.
// The text is never modified (DT_MODIFYSTRING is ignored). A negative count means the
// whole text. Returns the text's height (from the rectangle's top to the bottom of the
// text with DT_VCENTER or DT_BOTTOM), 0 when nothing was drawn.
int DrawTextA(HDC dc, std::string_view text, int count, RECT* rect, UINT format);
int DrawTextExA(HDC dc, std::string_view text, int count, RECT* rect, UINT format, DRAWTEXTPARAMS* params);

// ---- Bitmaps ------------------------------------------------------------------------

constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD SRCPAINT = 0x00EE0086;
constexpr DWORD SRCAND = 0x008800C6;
constexpr DWORD SRCINVERT = 0x00660046;
constexpr DWORD SRCERASE = 0x00440328;
constexpr DWORD NOTSRCCOPY = 0x00330008;
constexpr DWORD NOTSRCERASE = 0x001100A6;
constexpr DWORD MERGECOPY = 0x00C000CA;
constexpr DWORD MERGEPAINT = 0x00BB0226;
constexpr DWORD PATCOPY = 0x00F00021;
constexpr DWORD PATPAINT = 0x00FB0A09;
constexpr DWORD PATINVERT = 0x005A0049;
constexpr DWORD DSTINVERT = 0x00550009;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;

// Copies with any raster operation of pattern (the selected brush), source and
// destination. A monochrome source paints its 0 bits in the destination's text colour and
// its 1 bits in its background colour; a colour source copied to a monochrome bitmap
// gives 1 where it has the source DC's background colour.
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop);
BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh, DWORD rop);
BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);
// Source pixels of the transparent colour are left out.
BOOL TransparentBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh,
                    UINT transparent);
// Paints an image (stretched to the rectangle) on the DC.
BOOL DrawImage(HDC dc, const RECT& rect, const QImage& image);

// ---- Icons ------------------------------------------------------------------------

// The system icons, drawn by us (32 x 32).
constexpr uintptr_t IDI_APPLICATION = 32512;
constexpr uintptr_t IDI_HAND = 32513;
constexpr uintptr_t IDI_ERROR = IDI_HAND;
constexpr uintptr_t IDI_QUESTION = 32514;
constexpr uintptr_t IDI_EXCLAMATION = 32515;
constexpr uintptr_t IDI_WARNING = IDI_EXCLAMATION;
constexpr uintptr_t IDI_ASTERISK = 32516;
constexpr uintptr_t IDI_INFORMATION = IDI_ASTERISK;
constexpr uintptr_t IDI_WINLOGO = 32517;

// A system icon by its IDI_ number (instance 0), or the program's icon resource of that
// name (":/ICON/<name>"); nullptr when there is none. System icons are shared and
// survive DestroyIcon.
HICON LoadIconA(uintptr_t instance, uintptr_t id);
HICON LoadIconA(uintptr_t instance, const char* name);
HICON CreateIconFromImage(const QImage& image);
HICON CopyIcon(HICON icon);
BOOL DestroyIcon(HICON icon);
BOOL DrawIcon(HDC dc, int x, int y, HICON icon);
constexpr UINT DI_MASK = 0x0001;
constexpr UINT DI_IMAGE = 0x0002;
constexpr UINT DI_NORMAL = 0x0003;
// Width or height 0 takes the icon's own size; a brush first fills the rectangle.
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT step, HBRUSH background, UINT flags);

// The image the DC paints on when it has one (image DCs and memory DCs), else nullptr.
// Reading it ends the DC's painter first.
QImage* DCImage(HDC dc);

} // namespace win
