/*
 * Does integer arithmetic on rectangles, picks system colours by Windows release, and creates,
 * describes and frees the heap objects that GDI handles point to. A handle is a plain pointer to a
 * GdiObject, whose kind tag decides how it may be cast and whose Stock flag decides whether
 * DeleteObject really frees it. The indirect creators feed the direct ones, so argument checks sit
 * in one place. Shared state is limited to the stock objects and system colour brushes, which are
 * built on first request and then kept. System colour brushes store an index instead of a colour,
 * which ties them to the scheme chosen in the colour section.
 */
#include "platform/win/Gdi.h"

#include "platform/win/CodePage.h"
#include "platform/win/SysInfo.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

namespace win {

// ---- Geometry -----------------------------------------------------------------------

BOOL SetRect(RECT* rect, int left, int top, int right, int bottom) {
    // Null pointers give FALSE throughout the rectangle functions instead of crashing. The sides
    // are stored as given, so a rectangle with left greater than right stays that way.
    if (!rect)
        return FALSE;
    *rect = RECT{left, top, right, bottom};
    return TRUE;
}

BOOL SetRectEmpty(RECT* rect) {
    return SetRect(rect, 0, 0, 0, 0);
}

BOOL CopyRect(RECT* dest, const RECT* source) {
    if (!dest || !source)
        return FALSE;
    *dest = *source;
    return TRUE;
}

// Each side moves outwards, so the width grows by 2 * dx and the height by 2 * dy. Negative
// amounts shrink without a limit: 0..4 inflated by -3 becomes 3..1, which IsRectEmpty then reports
// as empty.
BOOL InflateRect(RECT* rect, int dx, int dy) {
    if (!rect)
        return FALSE;
    rect->Left -= dx;
    rect->Top -= dy;
    rect->Right += dx;
    rect->Bottom += dy;
    return TRUE;
}

BOOL OffsetRect(RECT* rect, int dx, int dy) {
    if (!rect)
        return FALSE;
    rect->Left += dx;
    rect->Right += dx;
    rect->Top += dy;
    rect->Bottom += dy;
    return TRUE;
}

// Inverted rectangles count as empty, as does a null pointer. The set operations below rely on
// this to recognise a result without area.
BOOL IsRectEmpty(const RECT* rect) {
    return !rect || rect->Right <= rect->Left || rect->Bottom <= rect->Top;
}

BOOL IntersectRect(RECT* dest, const RECT* a, const RECT* b) {
    if (!dest || !a || !b)
        return FALSE;
    // The result is built in a local first, so dest may be the same rectangle as a or b.
    // Rectangles that only touch do not overlap: 0..10 and 10..20 give left 10 and right 10, which
    // is empty.
    RECT r{std::max(a->Left, b->Left), std::max(a->Top, b->Top), std::min(a->Right, b->Right),
           std::min(a->Bottom, b->Bottom)};
    if (IsRectEmpty(&r)) {
        *dest = RECT{};
        return FALSE;
    }
    *dest = r;
    return TRUE;
}

BOOL UnionRect(RECT* dest, const RECT* a, const RECT* b) {
    if (!dest || !a || !b)
        return FALSE;
    // Empty inputs are left out of the union, otherwise their coordinates would stretch it.
    // Joining 0,0,0,0 with 10,10,20,20 gives 10,10,20,20 and not 0,0,20,20.
    const bool ea = IsRectEmpty(a), eb = IsRectEmpty(b);
    if (ea && eb) {
        *dest = RECT{};
        return FALSE;
    }
    if (ea) {
        *dest = *b;
        return TRUE;
    }
    if (eb) {
        *dest = *a;
        return TRUE;
    }
    *dest = RECT{std::min(a->Left, b->Left), std::min(a->Top, b->Top), std::max(a->Right, b->Right),
                 std::max(a->Bottom, b->Bottom)};
    return TRUE;
}

// Windows subtracts only when b covers a whole side of a; otherwise dest is a.
BOOL SubtractRect(RECT* dest, const RECT* a, const RECT* b) {
    if (!dest || !a || !b)
        return FALSE;
    // Work happens on a copy of a, so dest may alias either input.
    RECT r = *a;
    RECT cut;
    if (IntersectRect(&cut, a, b)) {
        // The overlap spans the full height of a, so a vertical strip can come off the left or
        // right. With a = 0,0,10,10 and b = 6,-5,20,30 the overlap is 6,0,10,10 and the right side
        // moves to 6. A strip through the middle matches neither side and leaves a whole, since
        // the remainder would be two rectangles.
        if (cut.Top == r.Top && cut.Bottom == r.Bottom) {
            if (cut.Left == r.Left)
                r.Left = cut.Right;
            else if (cut.Right == r.Right)
                r.Right = cut.Left;
        } else if (cut.Left == r.Left && cut.Right == r.Right) {
            if (cut.Top == r.Top)
                r.Top = cut.Bottom;
            else if (cut.Bottom == r.Bottom)
                r.Bottom = cut.Top;
        }
    }
    // When b covers all of a, the left side has moved onto the right one above, so the remainder
    // ends up here as empty.
    if (IsRectEmpty(&r)) {
        *dest = RECT{};
        return FALSE;
    }
    *dest = r;
    return TRUE;
}

// Two null pointers are not equal; both must point to a rectangle.
BOOL EqualRect(const RECT* a, const RECT* b) {
    return a && b && *a == *b;
}

// Left and top belong to the rectangle, right and bottom do not: 0,0,10,10 contains (9,9) but not
// (10,10). Adjoining rectangles therefore never both claim a point.
BOOL PtInRect(const RECT* rect, POINT point) {
    return rect && point.X >= rect->Left && point.X < rect->Right && point.Y >= rect->Top && point.Y < rect->Bottom;
}

int MulDiv(int a, int b, int c) {
    // The value -1 also reports a result that does not fit 32 bits, so callers cannot tell either
    // case from a true result of -1.
    if (c == 0)
        return -1;
    int64_t p = int64_t(a) * int64_t(b);
    // The sign is set aside and the division done on magnitudes, because integer division
    // truncates towards zero and the rounding term would otherwise have to change with the sign.
    const bool negative = (p < 0) != (c < 0);
    const int64_t ap = p < 0 ? -p : p;
    // Widened before negating, as the smallest int has no positive counterpart in 32 bits.
    const int64_t ac = c < 0 ? -int64_t(c) : int64_t(c);
    // Adding half the divisor rounds to nearest: 5 * 1 / 2 becomes (5 + 1) / 2 = 3, and -5 * 1 / 2
    // gives -3 once the sign is back.
    const int64_t q = (ap + ac / 2) / ac;
    const int64_t r = negative ? -q : q;
    if (r > INT32_MAX || r < INT32_MIN)
        return -1;
    return int(r);
}

// ---- Colours ------------------------------------------------------------------------

namespace {

// Indices 0 to 30. The tables are positional and must follow the COLOR_ constants: index 25 has no
// constant but still needs its entry, or COLOR_HOTLIGHT (26) and those after it would shift.
constexpr int kSysColorCount = 31;
using SysColorTable = std::array<COLORREF, kSysColorCount>;

// Windows 2000 "Windows Standard".
constexpr SysColorTable kClassicColors = {
    RGB(212, 208, 200), RGB(58, 110, 165),  RGB(10, 36, 106),   RGB(128, 128, 128), RGB(212, 208, 200),
    RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(255, 255, 255),
    RGB(212, 208, 200), RGB(212, 208, 200), RGB(128, 128, 128), RGB(10, 36, 106),   RGB(255, 255, 255),
    RGB(212, 208, 200), RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(212, 208, 200),
    RGB(255, 255, 255), RGB(64, 64, 64),    RGB(212, 208, 200), RGB(0, 0, 0),       RGB(255, 255, 225),
    RGB(181, 181, 181), RGB(0, 0, 128),     RGB(166, 202, 240), RGB(192, 192, 192), RGB(10, 36, 106),
    RGB(212, 208, 200)};

// Windows XP, Luna blue.
constexpr SysColorTable kLunaColors = {RGB(212, 208, 200), RGB(0, 78, 152),    RGB(0, 84, 227),    RGB(122, 150, 223),
                                       RGB(255, 255, 255), RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),
                                       RGB(0, 0, 0),       RGB(255, 255, 255), RGB(212, 208, 200), RGB(212, 208, 200),
                                       RGB(128, 128, 128), RGB(49, 106, 197),  RGB(255, 255, 255), RGB(236, 233, 216),
                                       RGB(172, 168, 153), RGB(172, 168, 153), RGB(0, 0, 0),       RGB(216, 228, 248),
                                       RGB(255, 255, 255), RGB(113, 111, 100), RGB(241, 239, 226), RGB(0, 0, 0),
                                       RGB(255, 255, 225), RGB(181, 181, 181), RGB(0, 0, 128),     RGB(61, 149, 255),
                                       RGB(157, 185, 235), RGB(49, 106, 197),  RGB(236, 233, 216)};

// Windows Vista to 8 with Aero.
constexpr SysColorTable kAeroColors = {RGB(200, 200, 200), RGB(0, 0, 0),       RGB(153, 180, 209), RGB(191, 205, 219),
                                       RGB(240, 240, 240), RGB(255, 255, 255), RGB(100, 100, 100), RGB(0, 0, 0),
                                       RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(180, 180, 180), RGB(244, 247, 252),
                                       RGB(171, 171, 171), RGB(51, 153, 255),  RGB(255, 255, 255), RGB(240, 240, 240),
                                       RGB(160, 160, 160), RGB(109, 109, 109), RGB(0, 0, 0),       RGB(67, 78, 84),
                                       RGB(255, 255, 255), RGB(105, 105, 105), RGB(227, 227, 227), RGB(0, 0, 0),
                                       RGB(255, 255, 225), RGB(181, 181, 181), RGB(0, 102, 204),   RGB(185, 209, 234),
                                       RGB(215, 228, 242), RGB(51, 153, 255),  RGB(240, 240, 240)};

const SysColorTable& tableOf(SysColorScheme scheme) {
    switch (scheme) {
    case SysColorScheme::Classic:
        return kClassicColors;
    case SysColorScheme::Luna:
        return kLunaColors;
    case SysColorScheme::Aero:
        // Leaves the switch for the final return, so every path through the function yields a
        // table.
        break;
    }
    return kAeroColors;
}

} // namespace

// The visual-styles setting comes first: with styles off the release no longer matters. With them
// on, 5.0 and older or non-NT platforms stay classic, 5.1 gives Luna and 6.0 gives Aero.
SysColorScheme CurrentSysColorScheme() {
    if (!VisualStylesEnabled())
        return SysColorScheme::Classic;
    const WindowsRelease release = CurrentWindowsRelease();
    if (release.PlatformId != VER_PLATFORM_WIN32_NT || release.Major < 5 || (release.Major == 5 && release.Minor == 0))
        return SysColorScheme::Classic;
    return release.Major == 5 ? SysColorScheme::Luna : SysColorScheme::Aero;
}

COLORREF SysColorOf(SysColorScheme scheme, int index) {
    if (index < 0 || index >= kSysColorCount)
        return 0;
    return tableOf(scheme)[size_t(index)];
}

// The scheme is worked out anew on each call and nothing is cached here, so a changed release or
// style setting shows in the next colour asked for.
DWORD GetSysColor(int index) {
    return SysColorOf(CurrentSysColorScheme(), index);
}

// ---- Objects ------------------------------------------------------------------------

namespace {

// Marks an object as shared so that DeleteObject leaves it alone, and hands back the same pointer
// so it can wrap a creation inside an initializer.
template <class T> T* stock(T* object) {
    object->Stock = true;
    return object;
}

// Bit 0 is black and bit 1 is white; the order is what gives the bits of a monochrome image their
// meaning.
QVector<QRgb> monoTable() {
    return {qRgb(0, 0, 0), qRgb(255, 255, 255)};
}

// The colour table of 8-bit bitmaps without a palette of their own: the halftone palette.
std::vector<PALETTEENTRY> halftoneEntries() {
    // The order is fixed, since pixels refer to entries by position: 10 static colours, a 6 x 6 x
    // 6 colour cube, 20 greys and 10 more static colours, 256 in all.
    std::vector<PALETTEENTRY> e;
    e.reserve(256);
    // The static colours of the first half.
    const COLORREF statics[10] = {RGB(0, 0, 0),       RGB(128, 0, 0),    RGB(0, 128, 0),   RGB(128, 128, 0),
                                  RGB(0, 0, 128),     RGB(128, 0, 128),  RGB(0, 128, 128), RGB(192, 192, 192),
                                  RGB(192, 220, 192), RGB(166, 202, 240)};
    for (COLORREF c : statics)
        e.push_back({GetRValue(c), GetGValue(c), GetBValue(c), 0});
    // Six levels in steps of 51 cover 0 to 255. An entry sits at 10 + 36r + 6g + b, so r = 1, g =
    // 2, b = 3 is entry 61 with the colour 51, 102, 153.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                e.push_back({BYTE(r * 51), BYTE(g * 51), BYTE(b * 51), 0});
    // The cube ends at 226 entries, so this adds 20 greys from 8 to 160 and leaves exactly ten
    // places for the last colours.
    for (int i = 1; e.size() < 246; ++i)
        e.push_back({BYTE(i * 8), BYTE(i * 8), BYTE(i * 8), 0});
    const COLORREF last[10] = {RGB(255, 251, 240), RGB(160, 160, 164), RGB(128, 128, 128), RGB(255, 0, 0),
                               RGB(0, 255, 0),     RGB(255, 255, 0),   RGB(0, 0, 255),     RGB(255, 0, 255),
                               RGB(0, 255, 255),   RGB(255, 255, 255)};
    for (COLORREF c : last)
        e.push_back({GetRValue(c), GetGValue(c), GetBValue(c), 0});
    return e;
}

// Keeps the order of the entries, so a pixel index means the same in the palette and in the image.
// The flags are dropped.
QVector<QRgb> colorTableOf(const std::vector<PALETTEENTRY>& entries) {
    QVector<QRgb> t;
    t.reserve(qsizetype(entries.size()));
    for (const PALETTEENTRY& p : entries)
        t.push_back(qRgb(p.peRed, p.peGreen, p.peBlue));
    return t;
}

} // namespace

// A negative width is stored as 0. The style is kept unchecked, and only the X part of the width
// record carries a value.
HPEN CreatePen(int style, int width, COLORREF color) {
    auto* pen = new GdiPen;
    pen->Log.lopnStyle = UINT(style);
    pen->Log.lopnWidth = POINT{std::max(width, 0), 0};
    pen->Log.lopnColor = color;
    return pen;
}

HPEN CreatePenIndirect(const LOGPEN* logPen) {
    if (!logPen)
        return nullptr;
    return CreatePen(int(logPen->lopnStyle), logPen->lopnWidth.X, logPen->lopnColor);
}

HBRUSH CreateSolidBrush(COLORREF color) {
    auto* brush = new GdiBrush;
    brush->Log = LOGBRUSH{BS_SOLID, color, 0};
    return brush;
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
    // The hatch styles run without gaps from HS_HORIZONTAL (0) to HS_DIAGCROSS (5), so a range
    // check covers them.
    if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS)
        return nullptr;
    auto* brush = new GdiBrush;
    brush->Log = LOGBRUSH{BS_HATCHED, color, ULONG_PTR(hatch)};
    return brush;
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
    if (!bitmap || bitmap->Image.isNull())
        return nullptr;
    auto* brush = new GdiBrush;
    brush->Log = LOGBRUSH{BS_PATTERN, 0, 0};
    // QImage::copy makes a deep copy, so the caller may delete or repaint the bitmap while the
    // brush lives on.
    brush->Pattern = bitmap->Image.copy();
    return brush;
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* logBrush) {
    if (!logBrush)
        return nullptr;
    switch (logBrush->lbStyle) {
    case BS_SOLID:
        return CreateSolidBrush(logBrush->lbColor);
    case BS_NULL: {
        auto* brush = new GdiBrush;
        brush->Log = LOGBRUSH{BS_NULL, 0, 0};
        return brush;
    }
    case BS_HATCHED:
        return CreateHatchBrush(int(logBrush->lbHatch), logBrush->lbColor);
    case BS_PATTERN:
        // For pattern brushes lbHatch holds the bitmap handle itself instead of a hatch number,
        // hence the cast. It must point to a live GdiBitmap or be 0, which yields no brush.
        return CreatePatternBrush(reinterpret_cast<HBITMAP>(logBrush->lbHatch));
    default:
        return nullptr;
    }
}

HFONT CreateFontIndirectA(const LOGFONTA* logFont) {
    if (!logFont)
        return nullptr;
    auto* font = new GdiFont;
    font->Log = *logFont;
    // Forces an end to the face name, as a caller may have filled all 32 characters without a
    // terminator.
    font->Log.lfFaceName[LF_FACESIZE - 1] = '\0';
    return font;
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
    if (width < 0 || height < 0 || planes != 1)
        return nullptr;
    auto* bitmap = new GdiBitmap;
    // A bitmap without area becomes a 1 x 1 monochrome one, whatever depth was asked for, so the
    // handle always has a real image behind it.
    if (width == 0 || height == 0) {
        width = height = 1;
        bitsPerPixel = 1;
    }
    switch (bitsPerPixel) {
    case 1:
        bitmap->Image = QImage(width, height, QImage::Format_Mono);
        bitmap->Image.setColorTable(monoTable());
        break;
    // 4-bit pixels are stored one per byte, like 8-bit ones; the copy loop below splits the packed
    // pairs.
    case 4:
    case 8:
        bitmap->Image = QImage(width, height, QImage::Format_Indexed8);
        bitmap->Image.setColorTable(colorTableOf(halftoneEntries()));
        break;
    // Blue comes first in memory, as in Windows bitmap rows, so source rows can be copied byte for
    // byte.
    case 24:
        bitmap->Image = QImage(width, height, QImage::Format_BGR888);
        break;
    case 32:
        bitmap->Image = QImage(width, height, QImage::Format_RGB32);
        break;
    default:
        delete bitmap;
        return nullptr;
    }
    // QImage reports a size it cannot allocate as a null image. The half-built object is freed
    // here so that failure leaves nothing behind.
    if (bitmap->Image.isNull()) {
        delete bitmap;
        return nullptr;
    }
    // A new QImage has undefined pixels, so they are cleared for the case that no bits are passed.
    bitmap->Image.fill(0);
    if (bits) {
        // Rows of the source are word-aligned.
        const int srcBits = bitsPerPixel == 4 ? 4 : int(bitsPerPixel);
        // Bits per row rounded up to 16-bit words, in bytes: 3 pixels of 24 bits are 72 bits,
        // hence 5 words or 10 bytes.
        const int stride = ((width * srcBits + 15) / 16) * 2;
        const auto* src = static_cast<const uint8_t*>(bits);
        // Rows are copied one at a time because QImage pads its rows to 4 bytes and the source
        // pads to 2. In the 3-pixel example above the image row has 12 bytes against 10.
        for (int y = 0; y < height; ++y) {
            uint8_t* row = bitmap->Image.scanLine(y);
            const uint8_t* s = src + size_t(y) * size_t(stride);
            // The high half of each byte is the left pixel: 0x5A unpacks to 5 and then 10.
            if (bitsPerPixel == 4) {
                for (int x = 0; x < width; ++x)
                    row[x] = (x % 2 == 0) ? uint8_t(s[x / 2] >> 4) : uint8_t(s[x / 2] & 0x0F);
            } else {
                // Copies only the bytes that hold pixels, 9 of the 10 in the example, and leaves
                // out the row padding.
                std::memcpy(row, s, size_t((width * srcBits + 7) / 8));
            }
        }
    }
    return bitmap;
}

HPALETTE CreatePaletteFromEntries(const std::vector<PALETTEENTRY>& entries) {
    auto* palette = new GdiPalette;
    palette->Entries = entries;
    return palette;
}

// The device context has no influence: each call gives a new palette with the same 256 entries,
// which the caller owns.
HPALETTE CreateHalftonePalette(HDC) {
    return CreatePaletteFromEntries(halftoneEntries());
}

UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries) {
    if (!palette)
        return 0;
    const UINT size = UINT(palette->Entries.size());
    // Without a buffer the call is a size query, and start and count are ignored.
    if (!entries)
        return size;
    // Must come before the subtraction below, which is unsigned and would wrap round for a start
    // beyond the end. With 256 entries, start 250 and count 10 copy 6.
    if (start >= size)
        return 0;
    const UINT n = std::min(count, size - start);
    std::copy_n(palette->Entries.begin() + start, n, entries);
    return n;
}

BOOL DeleteObject(HGDIOBJ object) {
    if (!object)
        return FALSE;
    // Stock objects are shared by all callers and report success without being freed. Others are
    // deleted through the base pointer, which the virtual destructor of GdiObject makes correct
    // for every kind.
    if (!object->Stock)
        delete object;
    return TRUE;
}

int GetObjectA(HGDIOBJ object, int size, void* buffer) {
    if (!object)
        return 0;
    // Shared by all kinds: a null buffer returns the size needed, one that is too small returns 0
    // and stays untouched, so a record is never cut short.
    auto copy = [&](const auto& record) {
        const int need = int(sizeof(record));
        if (!buffer)
            return need;
        if (size < need)
            return 0;
        std::memcpy(buffer, &record, sizeof(record));
        return need;
    };
    // ObjectKind is set by each type's constructor, and the casts below depend on it matching the
    // real type.
    switch (object->ObjectKind) {
    case GdiObject::Kind::Pen:
        return copy(static_cast<GdiPen*>(object)->Log);
    case GdiObject::Kind::Brush:
        return copy(static_cast<GdiBrush*>(object)->Log);
    case GdiObject::Kind::Font:
        return copy(static_cast<GdiFont*>(object)->Log);
    case GdiObject::Kind::Bitmap: {
        QImage& image = static_cast<GdiBitmap*>(object)->Image;
        BITMAP bm;
        bm.bmWidth = image.width();
        bm.bmHeight = image.height();
        bm.bmBitsPixel = WORD(image.format() == QImage::Format_Mono       ? 1
                              : image.format() == QImage::Format_Indexed8 ? 8
                              : image.format() == QImage::Format_BGR888   ? 24
                                                                          : 32);
        bm.bmWidthBytes = LONG(image.bytesPerLine());
        // The pixels stay inside the image and are not exposed through the record.
        bm.bmBits = nullptr;
        return copy(bm);
    }
    case GdiObject::Kind::Palette: {
        // A palette describes itself by its number of entries only; GetPaletteEntries gives the
        // colours.
        const WORD n = WORD(static_cast<GdiPalette*>(object)->Entries.size());
        return copy(n);
    }
    case GdiObject::Kind::Region:
    case GdiObject::Kind::Icon:
        break;
    }
    return 0;
}

HGDIOBJ GetStockObject(int index) {
    // The function's static objects are built once, on the first call, and C++ makes that
    // initialization thread-safe. The order in the array must match WHITE_BRUSH (0) to NULL_BRUSH
    // (5), because the index is used directly.
    static GdiBrush* const brushes[6] = {stock(CreateSolidBrush(RGB(255, 255, 255))),
                                         stock(CreateSolidBrush(RGB(192, 192, 192))),
                                         stock(CreateSolidBrush(RGB(128, 128, 128))),
                                         stock(CreateSolidBrush(RGB(64, 64, 64))),
                                         stock(CreateSolidBrush(RGB(0, 0, 0))),
                                         [] {
                                             auto* b = new GdiBrush;
                                             b->Log = LOGBRUSH{BS_NULL, 0, 0};
                                             return stock(b);
                                         }()};
    // In the order WHITE_PEN, BLACK_PEN, NULL_PEN (6 to 8); the lookup subtracts WHITE_PEN to
    // reach places 0 to 2.
    static GdiPen* const pens[3] = {stock(CreatePen(PS_SOLID, 0, RGB(255, 255, 255))),
                                    stock(CreatePen(PS_SOLID, 0, RGB(0, 0, 0))), stock(CreatePen(PS_NULL, 0, 0))};
    static GdiFont* const guiFont = [] {
        LOGFONTA lf;
        // Negative, so it sets the character height in pixels, whereas the system font's 16 below
        // is a cell height.
        lf.lfHeight = -11;
        std::strcpy(lf.lfFaceName, "MS Shell Dlg");
        return stock(CreateFontIndirectA(&lf));
    }();
    static GdiFont* const systemFont = [] {
        LOGFONTA lf;
        lf.lfHeight = 16;
        lf.lfWeight = FW_BOLD;
        std::strcpy(lf.lfFaceName, "System");
        return stock(CreateFontIndirectA(&lf));
    }();
    // A separate object from the white stock brush, although both start out white, so the two
    // handles differ.
    static GdiBrush* const dcBrush = stock(CreateSolidBrush(RGB(255, 255, 255)));
    if (index >= WHITE_BRUSH && index <= NULL_BRUSH)
        return brushes[index];
    if (index >= WHITE_PEN && index <= NULL_PEN)
        return pens[index - WHITE_PEN];
    if (index == DEFAULT_GUI_FONT)
        return guiFont;
    if (index == SYSTEM_FONT)
        return systemFont;
    if (index == DC_BRUSH)
        return dcBrush;
    return nullptr;
}

HBRUSH GetSysColorBrush(int index) {
    // One shared brush per index, built on the first call. Each holds only its index, so the array
    // need not be rebuilt when the colour scheme changes, and repeated calls return the same
    // handle.
    static std::array<GdiBrush*, kSysColorCount> brushes = [] {
        std::array<GdiBrush*, kSysColorCount> b{};
        for (int i = 0; i < kSysColorCount; ++i) {
            b[size_t(i)] = stock(new GdiBrush);
            b[size_t(i)]->SysColorIndex = i;
        }
        return b;
    }();
    if (index < 0 || index >= kSysColorCount)
        return nullptr;
    return brushes[size_t(index)];
}

} // namespace win
