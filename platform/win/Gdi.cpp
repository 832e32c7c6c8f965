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

BOOL IsRectEmpty(const RECT* rect) {
    return !rect || rect->Right <= rect->Left || rect->Bottom <= rect->Top;
}

BOOL IntersectRect(RECT* dest, const RECT* a, const RECT* b) {
    if (!dest || !a || !b)
        return FALSE;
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
    RECT r = *a;
    RECT cut;
    if (IntersectRect(&cut, a, b)) {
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
    if (IsRectEmpty(&r)) {
        *dest = RECT{};
        return FALSE;
    }
    *dest = r;
    return TRUE;
}

BOOL EqualRect(const RECT* a, const RECT* b) {
    return a && b && *a == *b;
}

BOOL PtInRect(const RECT* rect, POINT point) {
    return rect && point.X >= rect->Left && point.X < rect->Right && point.Y >= rect->Top && point.Y < rect->Bottom;
}

int MulDiv(int a, int b, int c) {
    if (c == 0)
        return -1;
    int64_t p = int64_t(a) * int64_t(b);
    const bool negative = (p < 0) != (c < 0);
    const int64_t ap = p < 0 ? -p : p;
    const int64_t ac = c < 0 ? -int64_t(c) : int64_t(c);
    const int64_t q = (ap + ac / 2) / ac;
    const int64_t r = negative ? -q : q;
    if (r > INT32_MAX || r < INT32_MIN)
        return -1;
    return int(r);
}

// ---- Colours ------------------------------------------------------------------------

namespace {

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
        break;
    }
    return kAeroColors;
}

} // namespace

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

DWORD GetSysColor(int index) {
    return SysColorOf(CurrentSysColorScheme(), index);
}

// ---- Objects ------------------------------------------------------------------------

namespace {

template <class T> T* stock(T* object) {
    object->Stock = true;
    return object;
}

QVector<QRgb> monoTable() {
    return {qRgb(0, 0, 0), qRgb(255, 255, 255)};
}

// The colour table of 8-bit bitmaps without a palette of their own: the halftone palette.
std::vector<PALETTEENTRY> halftoneEntries() {
    std::vector<PALETTEENTRY> e;
    e.reserve(256);
    // The static colours of the first half.
    const COLORREF statics[10] = {RGB(0, 0, 0),       RGB(128, 0, 0),    RGB(0, 128, 0),   RGB(128, 128, 0),
                                  RGB(0, 0, 128),     RGB(128, 0, 128),  RGB(0, 128, 128), RGB(192, 192, 192),
                                  RGB(192, 220, 192), RGB(166, 202, 240)};
    for (COLORREF c : statics)
        e.push_back({GetRValue(c), GetGValue(c), GetBValue(c), 0});
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                e.push_back({BYTE(r * 51), BYTE(g * 51), BYTE(b * 51), 0});
    for (int i = 1; e.size() < 246; ++i)
        e.push_back({BYTE(i * 8), BYTE(i * 8), BYTE(i * 8), 0});
    const COLORREF last[10] = {RGB(255, 251, 240), RGB(160, 160, 164), RGB(128, 128, 128), RGB(255, 0, 0),
                               RGB(0, 255, 0),     RGB(255, 255, 0),   RGB(0, 0, 255),     RGB(255, 0, 255),
                               RGB(0, 255, 255),   RGB(255, 255, 255)};
    for (COLORREF c : last)
        e.push_back({GetRValue(c), GetGValue(c), GetBValue(c), 0});
    return e;
}

QVector<QRgb> colorTableOf(const std::vector<PALETTEENTRY>& entries) {
    QVector<QRgb> t;
    t.reserve(qsizetype(entries.size()));
    for (const PALETTEENTRY& p : entries)
        t.push_back(qRgb(p.peRed, p.peGreen, p.peBlue));
    return t;
}

} // namespace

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
    font->Log.lfFaceName[LF_FACESIZE - 1] = '\0';
    return font;
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
    if (width < 0 || height < 0 || planes != 1)
        return nullptr;
    auto* bitmap = new GdiBitmap;
    if (width == 0 || height == 0) {
        width = height = 1;
        bitsPerPixel = 1;
    }
    switch (bitsPerPixel) {
    case 1:
        bitmap->Image = QImage(width, height, QImage::Format_Mono);
        bitmap->Image.setColorTable(monoTable());
        break;
    case 4:
    case 8:
        bitmap->Image = QImage(width, height, QImage::Format_Indexed8);
        bitmap->Image.setColorTable(colorTableOf(halftoneEntries()));
        break;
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
    if (bitmap->Image.isNull()) {
        delete bitmap;
        return nullptr;
    }
    bitmap->Image.fill(0);
    if (bits) {
        // Rows of the source are word-aligned.
        const int srcBits = bitsPerPixel == 4 ? 4 : int(bitsPerPixel);
        const int stride = ((width * srcBits + 15) / 16) * 2;
        const auto* src = static_cast<const uint8_t*>(bits);
        for (int y = 0; y < height; ++y) {
            uint8_t* row = bitmap->Image.scanLine(y);
            const uint8_t* s = src + size_t(y) * size_t(stride);
            if (bitsPerPixel == 4) {
                for (int x = 0; x < width; ++x)
                    row[x] = (x % 2 == 0) ? uint8_t(s[x / 2] >> 4) : uint8_t(s[x / 2] & 0x0F);
            } else {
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

HPALETTE CreateHalftonePalette(HDC) {
    return CreatePaletteFromEntries(halftoneEntries());
}

UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries) {
    if (!palette)
        return 0;
    const UINT size = UINT(palette->Entries.size());
    if (!entries)
        return size;
    if (start >= size)
        return 0;
    const UINT n = std::min(count, size - start);
    std::copy_n(palette->Entries.begin() + start, n, entries);
    return n;
}

BOOL DeleteObject(HGDIOBJ object) {
    if (!object)
        return FALSE;
    if (!object->Stock)
        delete object;
    return TRUE;
}

int GetObjectA(HGDIOBJ object, int size, void* buffer) {
    if (!object)
        return 0;
    auto copy = [&](const auto& record) {
        const int need = int(sizeof(record));
        if (!buffer)
            return need;
        if (size < need)
            return 0;
        std::memcpy(buffer, &record, sizeof(record));
        return need;
    };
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
        bm.bmBits = nullptr;
        return copy(bm);
    }
    case GdiObject::Kind::Palette: {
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
    static GdiPen* const pens[3] = {stock(CreatePen(PS_SOLID, 0, RGB(255, 255, 255))),
                                    stock(CreatePen(PS_SOLID, 0, RGB(0, 0, 0))), stock(CreatePen(PS_NULL, 0, 0))};
    static GdiFont* const guiFont = [] {
        LOGFONTA lf;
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

// ---- Regions ------------------------------------------------------------------------

namespace {

QRect qrectOf(int left, int top, int right, int bottom) {
    if (right <= left || bottom <= top)
        return QRect();
    return QRect(left, top, right - left, bottom - top);
}

QRect qrectOf(const RECT& r) {
    return qrectOf(r.Left, r.Top, r.Right, r.Bottom);
}

RECT rectOf(const QRect& r) {
    if (r.isEmpty())
        return RECT{};
    return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

int regionKind(const QRegion& region) {
    if (region.isEmpty())
        return NULLREGION;
    return region.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// The pixels whose centres lie inside the rectangle [left, right) x [top, bottom) with
// corners rounded by ellipses of the given width and height, row by row.
QRegion roundedRows(double left, double top, double right, double bottom, double ew, double eh) {
    QRegion region;
    if (right <= left || bottom <= top)
        return region;
    const double a = std::min(ew, right - left) / 2.0;
    const double b = std::min(eh, bottom - top) / 2.0;
    std::vector<QRect> rects;
    const int y0 = int(std::ceil(top - 0.5));
    const int y1 = int(std::ceil(bottom - 0.5));
    for (int y = y0; y < y1; ++y) {
        const double yc = y + 0.5;
        double inset = 0;
        if (b > 0) {
            double dy = 0;
            if (yc < top + b)
                dy = top + b - yc;
            else if (yc > bottom - b)
                dy = yc - (bottom - b);
            if (dy > 0) {
                const double t = std::max(0.0, 1.0 - (dy / b) * (dy / b));
                inset = a - a * std::sqrt(t);
            }
        }
        const int x0 = int(std::ceil(left + inset - 0.5));
        const int x1 = int(std::ceil(right - inset - 0.5));
        if (x1 > x0)
            rects.emplace_back(x0, y, x1 - x0, 1);
    }
    region.setRects(rects.data(), int(rects.size()));
    return region;
}

HRGN newRegion(const QRegion& r) {
    auto* region = new GdiRegion;
    region->Region = r;
    return region;
}

} // namespace

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    return newRegion(
        QRegion(qrectOf(std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom))));
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
    if (!rect)
        return nullptr;
    return CreateRectRgn(rect->Left, rect->Top, rect->Right, rect->Bottom);
}

HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int widthEllipse, int heightEllipse) {
    return newRegion(roundedRows(left, top, right - 1, bottom - 1, std::abs(widthEllipse), std::abs(heightEllipse)));
}

HRGN CreateEllipticRgn(int left, int top, int right, int bottom) {
    return newRegion(roundedRows(left, top, right - 1, bottom - 1, right - left - 1, bottom - top - 1));
}

int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode) {
    if (!dest || !a || (mode != RGN_COPY && !b))
        return ERROR;
    switch (mode) {
    case RGN_AND:
        dest->Region = a->Region.intersected(b->Region);
        break;
    case RGN_OR:
        dest->Region = a->Region.united(b->Region);
        break;
    case RGN_XOR:
        dest->Region = a->Region.xored(b->Region);
        break;
    case RGN_DIFF:
        dest->Region = a->Region.subtracted(b->Region);
        break;
    case RGN_COPY:
        dest->Region = a->Region;
        break;
    default:
        return ERROR;
    }
    return regionKind(dest->Region);
}

BOOL EqualRgn(HRGN a, HRGN b) {
    return a && b && a->Region == b->Region;
}

int OffsetRgn(HRGN region, int dx, int dy) {
    if (!region)
        return ERROR;
    region->Region.translate(dx, dy);
    return regionKind(region->Region);
}

BOOL PtInRegion(HRGN region, int x, int y) {
    return region && region->Region.contains(QPoint(x, y));
}

int GetRgnBox(HRGN region, RECT* rect) {
    if (!region || !rect)
        return ERROR;
    *rect = rectOf(region->Region.boundingRect());
    return regionKind(region->Region);
}

// ---- Fonts and text measuring -------------------------------------------------------

namespace {

QString qstr(std::string_view text) {
    const std::u16string wide = AnsiToWide(text);
    return QString::fromUtf16(wide.data(), qsizetype(wide.size()));
}

std::string fontKey(const LOGFONTA& font) {
    LOGFONTA copy = font;
    copy.lfFaceName[LF_FACESIZE - 1] = '\0';
    // The face name may carry garbage after its terminator.
    const size_t n = std::strlen(copy.lfFaceName);
    std::memset(copy.lfFaceName + n, 0, LF_FACESIZE - n);
    return std::string(reinterpret_cast<const char*>(&copy), sizeof(copy));
}

// The pixel size of a font whose cell (ascent + descent) is `cell` pixels high.
int pixelSizeForCell(QFont font, int cell) {
    font.setPixelSize(100);
    const QFontMetrics fm(font);
    const int h = fm.ascent() + fm.descent();
    if (h <= 0)
        return cell;
    return std::max(1, int(std::lround(cell * 100.0 / h)));
}

constexpr int kDefaultPixelSize = 13;

const QFontMetrics& metricsOf(const LOGFONTA& font) {
    static std::map<std::string, std::unique_ptr<QFontMetrics>> cache;
    const std::string key = fontKey(font);
    auto it = cache.find(key);
    if (it == cache.end()) {
        if (cache.size() > 256)
            cache.clear();
        it = cache.emplace(key, std::make_unique<QFontMetrics>(QFontFromLogFont(font))).first;
    }
    return *it->second;
}

// Without a GUI application Qt has no fonts: an estimate from the height.
FixedAdvanceMeasurer estimateFor(const LOGFONTA& font) {
    const int px = font.lfHeight < 0 ? -font.lfHeight : font.lfHeight > 0 ? font.lfHeight * 4 / 5 : kDefaultPixelSize;
    const int height = px + (px + 3) / 4;
    return FixedAdvanceMeasurer(std::max(1, px / 2), height, px);
}

const TextMeasurer* gDefaultMeasurer = nullptr;

} // namespace

QFont QFontFromLogFont(const LOGFONTA& font) {
    QFont f;
    char face[LF_FACESIZE];
    std::memcpy(face, font.lfFaceName, LF_FACESIZE);
    face[LF_FACESIZE - 1] = '\0';
    if (face[0])
        f.setFamily(qstr(face));
    if (font.lfPitchAndFamily & FIXED_PITCH) {
        f.setFixedPitch(true);
        f.setStyleHint(QFont::Monospace);
    }
    f.setWeight(font.lfWeight <= 0 ? QFont::Normal : QFont::Weight(std::clamp(int(font.lfWeight), 1, 1000)));
    f.setItalic(font.lfItalic != 0);
    f.setUnderline(font.lfUnderline != 0);
    f.setStrikeOut(font.lfStrikeOut != 0);
    f.setKerning(false);
    if (font.lfQuality == NONANTIALIASED_QUALITY)
        f.setStyleStrategy(QFont::NoAntialias);
    if (font.lfHeight < 0)
        f.setPixelSize(int(-font.lfHeight));
    else if (font.lfHeight > 0)
        f.setPixelSize(pixelSizeForCell(f, int(font.lfHeight)));
    else
        f.setPixelSize(kDefaultPixelSize);
    return f;
}

TEXTMETRICA QtTextMeasurer::Metrics(const LOGFONTA& font) const {
    if (!qGuiApp)
        return estimateFor(font).Metrics(font);
    const QFontMetrics& fm = metricsOf(font);
    TEXTMETRICA tm;
    tm.tmAscent = fm.ascent();
    tm.tmDescent = fm.descent();
    tm.tmHeight = tm.tmAscent + tm.tmDescent;
    const int em = QFontFromLogFont(font).pixelSize();
    tm.tmInternalLeading = std::max(0, int(tm.tmHeight) - em);
    tm.tmExternalLeading = std::max(0, fm.leading());
    tm.tmAveCharWidth = fm.averageCharWidth();
    tm.tmMaxCharWidth = fm.maxWidth();
    tm.tmWeight = font.lfWeight <= 0 ? FW_NORMAL : font.lfWeight;
    tm.tmItalic = font.lfItalic;
    tm.tmUnderlined = font.lfUnderline;
    tm.tmStruckOut = font.lfStrikeOut;
    tm.tmPitchAndFamily = font.lfPitchAndFamily;
    tm.tmCharSet = font.lfCharSet;
    return tm;
}

int QtTextMeasurer::Width(const LOGFONTA& font, std::string_view text) const {
    if (text.empty())
        return 0;
    if (!qGuiApp)
        return estimateFor(font).Width(font, text);
    return metricsOf(font).horizontalAdvance(qstr(text));
}

TEXTMETRICA FixedAdvanceMeasurer::Metrics(const LOGFONTA& font) const {
    TEXTMETRICA tm;
    tm.tmHeight = FHeight;
    tm.tmAscent = FAscent;
    tm.tmDescent = FHeight - FAscent;
    tm.tmAveCharWidth = FAdvance;
    tm.tmMaxCharWidth = FAdvance;
    tm.tmWeight = font.lfWeight <= 0 ? FW_NORMAL : font.lfWeight;
    tm.tmItalic = font.lfItalic;
    tm.tmUnderlined = font.lfUnderline;
    tm.tmStruckOut = font.lfStrikeOut;
    tm.tmPitchAndFamily = font.lfPitchAndFamily;
    tm.tmCharSet = font.lfCharSet;
    return tm;
}

int FixedAdvanceMeasurer::Width(const LOGFONTA&, std::string_view text) const {
    return FAdvance * int(text.size());
}

void SetDefaultTextMeasurer(const TextMeasurer* measurer) {
    gDefaultMeasurer = measurer;
}

const TextMeasurer& DefaultTextMeasurer() {
    static const QtTextMeasurer qt;
    return gDefaultMeasurer ? *gDefaultMeasurer : qt;
}

std::vector<GdiCall> GdiRecorder::Named(std::string_view name) const {
    std::vector<GdiCall> out;
    for (const GdiCall& c : Calls)
        if (c.Name == name)
            out.push_back(c);
    return out;
}

// ---- Device contexts ----------------------------------------------------------------

namespace {

struct DCState {
    HPEN Pen = static_cast<HPEN>(GetStockObject(BLACK_PEN));
    HBRUSH Brush = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    HFONT Font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    HPALETTE Palette = nullptr;
    COLORREF TextColor = RGB(0, 0, 0);
    COLORREF BkColor = RGB(255, 255, 255);
    int BkMode = OPAQUE;
    int Rop2 = R2_COPYPEN;
    UINT TextAlign = TA_LEFT | TA_TOP;
    POINT WindowOrg;
    POINT ViewportOrg;
    POINT BrushOrg;
    POINT Pos;
    bool HasClip = false;
    QRegion Clip; // device coordinates
};

// What a DC without a device of its own may paint on: everything.
const QRect kUnbounded(-0x40000000, -0x40000000, 0x7FFFFFFF, 0x7FFFFFFF);

} // namespace

struct GdiDC {
    enum class Kind { Painter, Image, Recording, Memory, Screen };
    explicit GdiDC(Kind k) : DCKind(k) {}

    Kind DCKind;
    // Painter DCs.
    QPainter* External = nullptr;
    QTransform BaseTransform;
    bool HasSystemClip = false;
    QRegion SystemClip;
    // Image DCs: the image; memory DCs: the selected bitmap (and the one they began with).
    QImage* Target = nullptr;
    HBITMAP Bitmap = nullptr;
    HBITMAP DefaultBitmap = nullptr;
    // The painter of image and memory DCs, on the target itself or on a 32-bit working
    // copy (Work) of a target that QPainter cannot paint or combine on.
    std::unique_ptr<QPainter> Own;
    QImage Work;
    bool OnWork = false;
    GdiRecorder* Recorder = nullptr;
    const TextMeasurer* Measurer = nullptr;
    DCState S;
    std::vector<DCState> Saved;
};

namespace {

QColor qcolor(COLORREF c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

COLORREF colorref(QRgb c) {
    return RGB(BYTE(qRed(c)), BYTE(qGreen(c)), BYTE(qBlue(c)));
}

const TextMeasurer& measurerOf(HDC dc) {
    return dc->Measurer ? *dc->Measurer : DefaultTextMeasurer();
}

QImage* targetOf(HDC dc) {
    if (dc->DCKind == GdiDC::Kind::Image)
        return dc->Target;
    if (dc->DCKind == GdiDC::Kind::Memory && dc->Bitmap)
        return &dc->Bitmap->Image;
    return nullptr;
}

bool paintsDirectly(QImage::Format f) {
    return f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 || f == QImage::Format_ARGB32_Premultiplied;
}

// Logical to device: + (viewport origin - window origin).
QPoint offsetOf(HDC dc) {
    return QPoint(dc->S.ViewportOrg.X - dc->S.WindowOrg.X, dc->S.ViewportOrg.Y - dc->S.WindowOrg.Y);
}

QRect deviceBounds(HDC dc) {
    if (QImage* image = targetOf(dc))
        return image->rect();
    if (dc->External && dc->External->device()) {
        const QPaintDevice* d = dc->External->device();
        return QRect(0, 0, d->width(), d->height());
    }
    return kUnbounded;
}

// The device region painting may touch: device, system clip and clip region.
QRegion effectiveClip(HDC dc) {
    QRegion r(deviceBounds(dc));
    if (dc->HasSystemClip)
        r &= dc->SystemClip;
    if (dc->S.HasClip)
        r &= dc->S.Clip;
    return r;
}

// The painter of a DC with the DC's origin and clip applied, or nullptr for DCs that
// paint nowhere.
QPainter* painterOf(HDC dc) {
    QPainter* p = dc->External;
    if (!p) {
        if (!dc->Own) {
            QImage* image = targetOf(dc);
            if (!image || image->isNull())
                return nullptr;
            QImage* device = image;
            dc->OnWork = !paintsDirectly(image->format());
            if (dc->OnWork) {
                dc->Work = image->convertToFormat(QImage::Format_RGB32);
                device = &dc->Work;
            }
            dc->Own = std::make_unique<QPainter>(device);
        }
        p = dc->Own.get();
    }
    if (!p->isActive())
        return nullptr;
    const QPoint off = offsetOf(dc);
    p->setWorldTransform(QTransform::fromTranslate(off.x(), off.y()) * dc->BaseTransform);
    p->setRenderHint(QPainter::Antialiasing, false);
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    p->setOpacity(1.0);
    if (dc->HasSystemClip || dc->S.HasClip || !dc->External)
        p->setClipRegion(effectiveClip(dc).translated(-off));
    else
        p->setClipping(false);
    p->setBrushOrigin(QPointF(dc->S.BrushOrg.X - off.x(), dc->S.BrushOrg.Y - off.y()));
    return p;
}

// The pixels the DC paints on as they are now (its painter keeps painting on them).
const QImage* pixelsOf(HDC dc) {
    if (dc->Own)
        return dc->OnWork ? &dc->Work : targetOf(dc);
    if (QImage* image = targetOf(dc))
        return image;
    if (dc->External && dc->External->device() && dc->External->device()->devType() == QInternal::Image)
        return static_cast<const QImage*>(dc->External->device());
    return nullptr;
}

QPainter::CompositionMode modeOfRop2(int rop2) {
    switch (rop2) {
    case R2_BLACK:
        return QPainter::RasterOp_ClearDestination;
    case R2_NOTMERGEPEN:
        return QPainter::RasterOp_NotSourceAndNotDestination;
    case R2_MASKNOTPEN:
        return QPainter::RasterOp_NotSourceAndDestination;
    case R2_NOTCOPYPEN:
        return QPainter::RasterOp_NotSource;
    case R2_MASKPENNOT:
        return QPainter::RasterOp_SourceAndNotDestination;
    case R2_NOT:
        return QPainter::RasterOp_NotDestination;
    case R2_XORPEN:
        return QPainter::RasterOp_SourceXorDestination;
    case R2_NOTMASKPEN:
        return QPainter::RasterOp_NotSourceOrNotDestination;
    case R2_MASKPEN:
        return QPainter::RasterOp_SourceAndDestination;
    case R2_NOTXORPEN:
        return QPainter::RasterOp_NotSourceXorDestination;
    case R2_MERGENOTPEN:
        return QPainter::RasterOp_NotSourceOrDestination;
    case R2_MERGEPENNOT:
        return QPainter::RasterOp_SourceOrNotDestination;
    case R2_MERGEPEN:
        return QPainter::RasterOp_SourceOrDestination;
    case R2_WHITE:
        return QPainter::RasterOp_SetDestination;
    default:
        return QPainter::CompositionMode_SourceOver;
    }
}

// Applies the DC's mix mode for pens and figures; false for R2_NOP (paint nothing).
bool applyRop2(HDC dc, QPainter* p) {
    if (dc->S.Rop2 == R2_NOP)
        return false;
    p->setCompositionMode(modeOfRop2(dc->S.Rop2));
    return true;
}

COLORREF brushColor(const GdiBrush* b) {
    return b->SysColorIndex >= 0 ? GetSysColor(b->SysColorIndex) : b->Log.lbColor;
}

// The colour table of a monochrome image with its black entries in fg and its white
// ones in bg (whichever order the image's table has).
QVector<QRgb> monoColors(const QVector<QRgb>& table, QRgb fg, QRgb bg) {
    QVector<QRgb> out;
    for (QRgb c : table)
        out.push_back(qGray(c) > 127 ? bg : fg);
    while (out.size() < 2)
        out.push_back(out.size() == 0 ? fg : bg);
    return out;
}

bool hatchBit(int hatch, int x, int y) {
    switch (hatch) {
    case HS_HORIZONTAL:
        return y == 0;
    case HS_VERTICAL:
        return x == 0;
    case HS_FDIAGONAL:
        return x == y;
    case HS_BDIAGONAL:
        return x + y == 7;
    case HS_CROSS:
        return x == 0 || y == 0;
    case HS_DIAGCROSS:
        return x == y || x + y == 7;
    default:
        return false;
    }
}

// The brush as Qt paints it in this DC (hatches on the background colour when opaque,
// monochrome patterns in the text and background colours); nullopt for a null brush.
std::optional<QBrush> qbrushOf(HDC dc, const GdiBrush* b) {
    if (!b)
        return std::nullopt;
    switch (b->Log.lbStyle) {
    case BS_SOLID:
        return QBrush(qcolor(brushColor(b)));
    case BS_HATCHED: {
        QImage tile(8, 8, QImage::Format_ARGB32);
        const QRgb bg = dc->S.BkMode == OPAQUE ? qcolor(dc->S.BkColor).rgb() : qRgba(0, 0, 0, 0);
        const QRgb fg = qcolor(b->Log.lbColor).rgb();
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                tile.setPixel(x, y, hatchBit(int(b->Log.lbHatch), x, y) ? fg : bg);
        return QBrush(tile);
    }
    case BS_PATTERN: {
        if (b->Pattern.format() == QImage::Format_Mono || b->Pattern.format() == QImage::Format_MonoLSB) {
            QImage mono = b->Pattern;
            mono.setColorTable(
                monoColors(mono.colorTable(), qcolor(dc->S.TextColor).rgb(), qcolor(dc->S.BkColor).rgb()));
            return QBrush(mono.convertToFormat(QImage::Format_RGB32));
        }
        return QBrush(b->Pattern.convertToFormat(QImage::Format_RGB32));
    }
    default:
        return std::nullopt;
    }
}

bool penIsNull(const GdiPen* pen) {
    return !pen || (pen->Log.lopnStyle & PS_STYLE_MASK) == PS_NULL;
}

int penWidth(const GdiPen* pen) {
    return std::max(1, int(pen->Log.lopnWidth.X));
}

GdiCall* record(HDC dc, const char* name) {
    if (!dc->Recorder)
        return nullptr;
    GdiCall c;
    c.Name = name;
    if (dc->S.Pen)
        c.Pen = dc->S.Pen->Log;
    if (dc->S.Brush) {
        c.Brush = dc->S.Brush->Log;
        c.Brush.lbColor = brushColor(dc->S.Brush);
    }
    if (dc->S.Font)
        c.Font = dc->S.Font->Log;
    c.TextColor = dc->S.TextColor;
    c.BkColor = dc->S.BkColor;
    c.BkMode = dc->S.BkMode;
    c.WindowOrg = dc->S.WindowOrg;
    dc->Recorder->Calls.push_back(std::move(c));
    return &dc->Recorder->Calls.back();
}

void fillRegion(QPainter* p, const QRegion& region, const QBrush& brush) {
    for (const QRect& r : region)
        p->fillRect(r, brush);
}

// ---- Lines --------------------------------------------------------------------------

// The on and off runs of the cosmetic pen styles (as Windows NT draws them).
std::vector<int> dashPattern(UINT style) {
    switch (style & PS_STYLE_MASK) {
    case PS_DASH:
        return {18, 6};
    case PS_DOT:
        return {3, 3};
    case PS_DASHDOT:
        return {9, 6, 3, 6};
    case PS_DASHDOTDOT:
        return {9, 3, 3, 3, 3, 3};
    default:
        return {};
    }
}

// Collects the pixels of a line from (x0, y0) to (x1, y1) without its end point, the way
// the cosmetic pen steps: along the major axis one pixel at a time.
void linePixels(int x0, int y0, int x1, int y1, std::vector<QPoint>& out) {
    const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    if (dx >= dy) {
        int err = dx / 2;
        int y = y0;
        for (int x = x0; x != x1; x += sx) {
            out.emplace_back(x, y);
            err -= dy;
            if (err < 0) {
                y += sy;
                err += dx;
            }
        }
    } else {
        int err = dy / 2;
        int x = x0;
        for (int y = y0; y != y1; y += sy) {
            out.emplace_back(x, y);
            err -= dx;
            if (err < 0) {
                x += sx;
                err += dy;
            }
        }
    }
}

// Strokes the open path through the points with the DC's pen; a closed path repeats its
// first point at the end.
void strokePath(HDC dc, QPainter* p, const std::vector<QPoint>& pts) {
    const GdiPen* pen = dc->S.Pen;
    if (penIsNull(pen) || pts.size() < 2 || !applyRop2(dc, p))
        return;
    const QColor color = qcolor(pen->Log.lopnColor);
    if (pen->Log.lopnWidth.X > 1) {
        QPen qp(color, pen->Log.lopnWidth.X, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p->setPen(qp);
        p->setBrush(Qt::NoBrush);
        QPolygonF poly;
        for (const QPoint& q : pts)
            poly << QPointF(q.x() + 0.5, q.y() + 0.5);
        p->drawPolyline(poly);
        return;
    }
    std::vector<QPoint> pixels;
    for (size_t i = 0; i + 1 < pts.size(); ++i)
        linePixels(pts[i].x(), pts[i].y(), pts[i + 1].x(), pts[i + 1].y(), pixels);
    const std::vector<int> dashes = dashPattern(pen->Log.lopnStyle);
    QPolygon on, off;
    if (dashes.empty()) {
        on = QPolygon(qsizetype(pixels.size()));
        std::copy(pixels.begin(), pixels.end(), on.begin());
    } else {
        size_t run = 0;
        int left = dashes[0];
        for (const QPoint& q : pixels) {
            if (run % 2 == 0)
                on << q;
            else
                off << q;
            if (--left == 0) {
                run = (run + 1) % dashes.size();
                left = dashes[run];
            }
        }
    }
    p->setPen(QPen(color, 0));
    p->drawPoints(on);
    if (!off.isEmpty() && dc->S.BkMode == OPAQUE) {
        p->setPen(QPen(qcolor(dc->S.BkColor), 0));
        p->drawPoints(off);
    }
}

void fillWithBrush(HDC dc, QPainter* p, const QRegion& region) {
    const std::optional<QBrush> brush = qbrushOf(dc, dc->S.Brush);
    if (!brush || !applyRop2(dc, p))
        return;
    fillRegion(p, region, *brush);
}

void normalize(int& a, int& b) {
    if (a > b)
        std::swap(a, b);
}

} // namespace

HDC CreatePainterDC(QPainter* painter, const TextMeasurer* measurer) {
    auto* dc = new GdiDC(GdiDC::Kind::Painter);
    dc->External = painter;
    dc->Measurer = measurer;
    if (painter) {
        dc->BaseTransform = painter->worldTransform();
        if (painter->hasClipping()) {
            dc->HasSystemClip = true;
            dc->SystemClip = painter->clipRegion();
        }
    }
    return dc;
}

HDC CreateImageDC(QImage* image, const TextMeasurer* measurer) {
    auto* dc = new GdiDC(GdiDC::Kind::Image);
    dc->Target = image;
    dc->Measurer = measurer;
    return dc;
}

HDC CreateRecordingDC(GdiRecorder* recorder, const TextMeasurer* measurer) {
    auto* dc = new GdiDC(GdiDC::Kind::Recording);
    dc->Recorder = recorder;
    dc->Measurer = measurer;
    return dc;
}

HDC CreateCompatibleDC(HDC dc) {
    auto* mem = new GdiDC(GdiDC::Kind::Memory);
    mem->DefaultBitmap = CreateBitmap(1, 1, 1, 1, nullptr);
    mem->Bitmap = mem->DefaultBitmap;
    if (dc)
        mem->Measurer = dc->Measurer;
    return mem;
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
    // As on Windows, a memory DC makes bitmaps like the one selected into it.
    if (dc && dc->DCKind == GdiDC::Kind::Memory && dc->Bitmap && dc->Bitmap->Image.format() == QImage::Format_Mono)
        return CreateBitmap(width, height, 1, 1, nullptr);
    return CreateBitmap(width, height, 1, 32, nullptr);
}

void ReleaseDCPainter(HDC dc) {
    if (!dc || !dc->Own)
        return;
    dc->Own->end();
    dc->Own.reset();
    if (dc->OnWork) {
        if (QImage* image = targetOf(dc)) {
            if (image->format() == QImage::Format_Mono || image->format() == QImage::Format_MonoLSB ||
                image->format() == QImage::Format_Indexed8)
                *image = dc->Work.convertToFormat(image->format(), image->colorTable(),
                                                  Qt::ThresholdDither | Qt::AvoidDither);
            else
                *image = dc->Work.convertToFormat(image->format());
        }
        dc->Work = QImage();
        dc->OnWork = false;
    }
}

BOOL DeleteDC(HDC dc) {
    if (!dc)
        return FALSE;
    ReleaseDCPainter(dc);
    if (dc->DefaultBitmap)
        DeleteObject(dc->DefaultBitmap);
    delete dc;
    return TRUE;
}

void SetDCRecorder(HDC dc, GdiRecorder* recorder) {
    if (dc)
        dc->Recorder = recorder;
}

HDC GetDC(uint32_t) {
    return new GdiDC(GdiDC::Kind::Screen);
}

int ReleaseDC(uint32_t, HDC dc) {
    return DeleteDC(dc) ? 1 : 0;
}

QImage* DCImage(HDC dc) {
    if (!dc)
        return nullptr;
    ReleaseDCPainter(dc);
    return targetOf(dc);
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    if (!dc || !object)
        return nullptr;
    HGDIOBJ previous = nullptr;
    switch (object->ObjectKind) {
    case GdiObject::Kind::Pen:
        previous = std::exchange(dc->S.Pen, static_cast<HPEN>(object));
        break;
    case GdiObject::Kind::Brush:
        previous = std::exchange(dc->S.Brush, static_cast<HBRUSH>(object));
        break;
    case GdiObject::Kind::Font:
        previous = std::exchange(dc->S.Font, static_cast<HFONT>(object));
        break;
    case GdiObject::Kind::Bitmap:
        if (dc->DCKind != GdiDC::Kind::Memory)
            return nullptr;
        ReleaseDCPainter(dc);
        previous = std::exchange(dc->Bitmap, static_cast<HBITMAP>(object));
        break;
    case GdiObject::Kind::Region:
        SelectClipRgn(dc, static_cast<HRGN>(object));
        return reinterpret_cast<HGDIOBJ>(intptr_t(regionKind(effectiveClip(dc))));
    case GdiObject::Kind::Palette:
        previous = std::exchange(dc->S.Palette, static_cast<HPALETTE>(object));
        break;
    case GdiObject::Kind::Icon:
        return nullptr;
    }
    return previous;
}

HGDIOBJ GetCurrentObject(HDC dc, UINT type) {
    if (!dc)
        return nullptr;
    switch (type) {
    case OBJ_PEN:
        return dc->S.Pen;
    case OBJ_BRUSH:
        return dc->S.Brush;
    case OBJ_FONT:
        return dc->S.Font;
    case OBJ_PAL:
        return dc->S.Palette;
    case OBJ_BITMAP:
        return dc->Bitmap;
    default:
        return nullptr;
    }
}

HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL) {
    if (!dc)
        return nullptr;
    return std::exchange(dc->S.Palette, palette);
}

UINT RealizePalette(HDC dc) {
    return dc && dc->S.Palette ? UINT(dc->S.Palette->Entries.size()) : 0;
}

int SaveDC(HDC dc) {
    if (!dc)
        return 0;
    dc->Saved.push_back(dc->S);
    return int(dc->Saved.size());
}

BOOL RestoreDC(HDC dc, int savedDC) {
    if (!dc || dc->Saved.empty())
        return FALSE;
    const int depth = int(dc->Saved.size());
    const int level = savedDC < 0 ? depth + 1 + savedDC : savedDC;
    if (level < 1 || level > depth)
        return FALSE;
    dc->S = dc->Saved[size_t(level - 1)];
    dc->Saved.resize(size_t(level - 1));
    return TRUE;
}

int SetBkMode(HDC dc, int mode) {
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE))
        return 0;
    return std::exchange(dc->S.BkMode, mode);
}

int GetBkMode(HDC dc) {
    return dc ? dc->S.BkMode : 0;
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
    return dc ? std::exchange(dc->S.BkColor, color & 0xFFFFFF) : CLR_INVALID;
}

COLORREF GetBkColor(HDC dc) {
    return dc ? dc->S.BkColor : CLR_INVALID;
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
    return dc ? std::exchange(dc->S.TextColor, color & 0xFFFFFF) : CLR_INVALID;
}

COLORREF GetTextColor(HDC dc) {
    return dc ? dc->S.TextColor : CLR_INVALID;
}

int SetROP2(HDC dc, int mode) {
    if (!dc || mode < R2_BLACK || mode > R2_WHITE)
        return 0;
    return std::exchange(dc->S.Rop2, mode);
}

int GetROP2(HDC dc) {
    return dc ? dc->S.Rop2 : 0;
}

UINT SetTextAlign(HDC dc, UINT align) {
    return dc ? std::exchange(dc->S.TextAlign, align) : 0xFFFFFFFF;
}

UINT GetTextAlign(HDC dc) {
    return dc ? dc->S.TextAlign : 0xFFFFFFFF;
}

namespace {

BOOL setPoint(HDC dc, POINT DCState::*field, int x, int y, POINT* previous) {
    if (!dc)
        return FALSE;
    if (previous)
        *previous = dc->S.*field;
    dc->S.*field = POINT{x, y};
    return TRUE;
}

BOOL getPoint(HDC dc, POINT DCState::*field, POINT* out) {
    if (!dc || !out)
        return FALSE;
    *out = dc->S.*field;
    return TRUE;
}

// A logical rectangle in device coordinates.
QRect toDevice(HDC dc, int left, int top, int right, int bottom) {
    normalize(left, right);
    normalize(top, bottom);
    return qrectOf(left, top, right, bottom).translated(offsetOf(dc));
}

} // namespace

BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* previous) {
    return setPoint(dc, &DCState::WindowOrg, x, y, previous);
}

BOOL GetWindowOrgEx(HDC dc, POINT* origin) {
    return getPoint(dc, &DCState::WindowOrg, origin);
}

BOOL OffsetWindowOrgEx(HDC dc, int dx, int dy, POINT* previous) {
    if (!dc)
        return FALSE;
    return SetWindowOrgEx(dc, dc->S.WindowOrg.X + dx, dc->S.WindowOrg.Y + dy, previous);
}

BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous) {
    return setPoint(dc, &DCState::ViewportOrg, x, y, previous);
}

BOOL GetViewportOrgEx(HDC dc, POINT* origin) {
    return getPoint(dc, &DCState::ViewportOrg, origin);
}

BOOL SetBrushOrgEx(HDC dc, int x, int y, POINT* previous) {
    return setPoint(dc, &DCState::BrushOrg, x, y, previous);
}

int SelectClipRgn(HDC dc, HRGN region) {
    if (!dc)
        return ERROR;
    if (!region) {
        dc->S.HasClip = false;
        dc->S.Clip = QRegion();
    } else {
        dc->S.HasClip = true;
        dc->S.Clip = region->Region;
    }
    return regionKind(effectiveClip(dc));
}

int ExtSelectClipRgn(HDC dc, HRGN region, int mode) {
    if (!dc)
        return ERROR;
    if (mode == RGN_COPY)
        return SelectClipRgn(dc, region);
    if (!region)
        return ERROR;
    const QRegion current = dc->S.HasClip ? dc->S.Clip : QRegion(deviceBounds(dc));
    QRegion r;
    switch (mode) {
    case RGN_AND:
        r = current.intersected(region->Region);
        break;
    case RGN_OR:
        r = current.united(region->Region);
        break;
    case RGN_XOR:
        r = current.xored(region->Region);
        break;
    case RGN_DIFF:
        r = current.subtracted(region->Region);
        break;
    default:
        return ERROR;
    }
    dc->S.HasClip = true;
    dc->S.Clip = r;
    return regionKind(effectiveClip(dc));
}

int GetClipRgn(HDC dc, HRGN region) {
    if (!dc || !region)
        return -1;
    if (!dc->S.HasClip)
        return 0;
    region->Region = dc->S.Clip;
    return 1;
}

int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom) {
    if (!dc)
        return ERROR;
    const QRegion current = dc->S.HasClip ? dc->S.Clip : QRegion(deviceBounds(dc));
    dc->S.HasClip = true;
    dc->S.Clip = current.subtracted(QRegion(toDevice(dc, left, top, right, bottom)));
    return regionKind(effectiveClip(dc));
}

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
    if (!dc)
        return ERROR;
    const QRegion current = dc->S.HasClip ? dc->S.Clip : QRegion(deviceBounds(dc));
    dc->S.HasClip = true;
    dc->S.Clip = current.intersected(QRegion(toDevice(dc, left, top, right, bottom)));
    return regionKind(effectiveClip(dc));
}

int OffsetClipRgn(HDC dc, int dx, int dy) {
    if (!dc)
        return ERROR;
    if (dc->S.HasClip)
        dc->S.Clip.translate(dx, dy);
    return regionKind(effectiveClip(dc));
}

int GetClipBox(HDC dc, RECT* rect) {
    if (!dc || !rect)
        return ERROR;
    const QRegion clip = effectiveClip(dc);
    *rect = rectOf(clip.boundingRect().translated(-offsetOf(dc)));
    return regionKind(clip);
}

BOOL PtVisible(HDC dc, int x, int y) {
    return dc && effectiveClip(dc).contains(QPoint(x, y) + offsetOf(dc));
}

BOOL RectVisible(HDC dc, const RECT* rect) {
    return dc && rect && effectiveClip(dc).intersects(toDevice(dc, rect->Left, rect->Top, rect->Right, rect->Bottom));
}

int GetDeviceCaps(HDC dc, int index) {
    const QScreen* screen = qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
    const QImage* image = dc ? targetOf(dc) : nullptr;
    switch (index) {
    case LOGPIXELSX:
        return screen ? int(std::lround(screen->logicalDotsPerInchX())) : 96;
    case LOGPIXELSY:
        return screen ? int(std::lround(screen->logicalDotsPerInchY())) : 96;
    case BITSPIXEL:
        return image ? image->depth() : 32;
    case PLANES:
        return 1;
    case HORZRES:
        return image ? image->width() : screen ? screen->geometry().width() : 1024;
    case VERTRES:
        return image ? image->height() : screen ? screen->geometry().height() : 768;
    case NUMCOLORS:
        return image && image->depth() <= 8 ? int(image->colorCount()) : -1;
    case RASTERCAPS:
        return 0;
    case SIZEPALETTE:
        return 0;
    default:
        return 0;
    }
}

// ---- Lines and figures --------------------------------------------------------------

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous) {
    return setPoint(dc, &DCState::Pos, x, y, previous);
}

BOOL GetCurrentPositionEx(HDC dc, POINT* point) {
    return getPoint(dc, &DCState::Pos, point);
}

BOOL LineTo(HDC dc, int x, int y) {
    if (!dc)
        return FALSE;
    const POINT from = dc->S.Pos;
    if (GdiCall* c = record(dc, "LineTo"))
        c->Points = {from, POINT{x, y}};
    if (QPainter* p = painterOf(dc))
        strokePath(dc, p, {QPoint(from.X, from.Y), QPoint(x, y)});
    dc->S.Pos = POINT{x, y};
    return TRUE;
}

namespace {

std::vector<QPoint> qpoints(const POINT* points, int count) {
    std::vector<QPoint> out;
    out.reserve(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        out.emplace_back(points[i].X, points[i].Y);
    return out;
}

} // namespace

BOOL Polyline(HDC dc, const POINT* points, int count) {
    if (!dc || !points || count < 2)
        return FALSE;
    if (GdiCall* c = record(dc, "Polyline"))
        c->Points.assign(points, points + count);
    if (QPainter* p = painterOf(dc))
        strokePath(dc, p, qpoints(points, count));
    return TRUE;
}

BOOL PolylineTo(HDC dc, const POINT* points, int count) {
    if (!dc || !points || count < 1)
        return FALSE;
    std::vector<POINT> all{dc->S.Pos};
    all.insert(all.end(), points, points + count);
    if (GdiCall* c = record(dc, "Polyline"))
        c->Points = all;
    if (QPainter* p = painterOf(dc))
        strokePath(dc, p, qpoints(all.data(), int(all.size())));
    dc->S.Pos = points[count - 1];
    return TRUE;
}

BOOL Polygon(HDC dc, const POINT* points, int count) {
    if (!dc || !points || count < 2)
        return FALSE;
    if (GdiCall* c = record(dc, "Polygon"))
        c->Points.assign(points, points + count);
    if (QPainter* p = painterOf(dc)) {
        std::vector<QPoint> pts = qpoints(points, count);
        if (const std::optional<QBrush> brush = qbrushOf(dc, dc->S.Brush); brush && applyRop2(dc, p)) {
            p->setPen(Qt::NoPen);
            p->setBrush(*brush);
            p->drawPolygon(pts.data(), int(pts.size()), Qt::OddEvenFill);
        }
        pts.push_back(pts.front());
        strokePath(dc, p, pts);
    }
    return TRUE;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
    if (!dc)
        return FALSE;
    normalize(left, right);
    normalize(top, bottom);
    if (GdiCall* c = record(dc, "Rectangle"))
        c->Rect = RECT{left, top, right, bottom};
    QPainter* p = painterOf(dc);
    if (!p || right == left || bottom == top)
        return TRUE;
    const GdiPen* pen = dc->S.Pen;
    if (penIsNull(pen)) {
        fillWithBrush(dc, p, QRegion(qrectOf(left, top, right - 1, bottom - 1)));
        return TRUE;
    }
    const int w = penWidth(pen);
    if (w == 1) {
        fillWithBrush(dc, p, QRegion(qrectOf(left + 1, top + 1, right - 1, bottom - 1)));
        if (right - left == 1 || bottom - top == 1) {
            // A figure one pixel thin: every pixel once.
            if (right - left == 1)
                strokePath(dc, p, {{left, top}, {left, bottom}});
            else
                strokePath(dc, p, {{left, top}, {right, top}});
        } else {
            strokePath(dc, p,
                       {{left, top}, {right - 1, top}, {right - 1, bottom - 1}, {left, bottom - 1}, {left, top}});
        }
        return TRUE;
    }
    // A wide pen lies inside the rectangle.
    fillWithBrush(dc, p, QRegion(qrectOf(left + w, top + w, right - w, bottom - w)));
    if (applyRop2(dc, p)) {
        const QBrush penBrush(qcolor(pen->Log.lopnColor));
        fillRegion(p,
                   QRegion(qrectOf(left, top, right, bottom))
                       .subtracted(QRegion(qrectOf(left + w, top + w, right - w, bottom - w))),
                   penBrush);
    }
    return TRUE;
}

namespace {

// A figure bounded by a rounded outline: the outline in the pen (inside the bounds) and
// the inside in the brush; with a null pen the right column and bottom row stay empty.
void roundedFigure(HDC dc, int left, int top, int right, int bottom, int ew, int eh) {
    QPainter* p = painterOf(dc);
    if (!p)
        return;
    const GdiPen* pen = dc->S.Pen;
    if (penIsNull(pen)) {
        fillWithBrush(dc, p, roundedRows(left, top, right - 1, bottom - 1, ew, eh));
        return;
    }
    const int w = penWidth(pen);
    const QRegion outer = roundedRows(left, top, right, bottom, ew, eh);
    const QRegion inner = roundedRows(left + w, top + w, right - w, bottom - w, ew - 2 * w, eh - 2 * w);
    fillWithBrush(dc, p, inner);
    if (applyRop2(dc, p))
        fillRegion(p, outer.subtracted(inner), QBrush(qcolor(pen->Log.lopnColor)));
}

} // namespace

BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height) {
    if (!dc)
        return FALSE;
    normalize(left, right);
    normalize(top, bottom);
    if (GdiCall* c = record(dc, "RoundRect")) {
        c->Rect = RECT{left, top, right, bottom};
        c->Points = {POINT{width, height}};
    }
    roundedFigure(dc, left, top, right, bottom, std::abs(width), std::abs(height));
    return TRUE;
}

BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
    if (!dc)
        return FALSE;
    normalize(left, right);
    normalize(top, bottom);
    if (GdiCall* c = record(dc, "Ellipse"))
        c->Rect = RECT{left, top, right, bottom};
    roundedFigure(dc, left, top, right, bottom, right - left, bottom - top);
    return TRUE;
}

namespace {

GdiCall* recordBrushCall(HDC dc, const char* name, const RECT* rect, HBRUSH brush) {
    GdiCall* c = record(dc, name);
    if (c) {
        if (rect)
            c->Rect = *rect;
        if (brush) {
            c->Brush = brush->Log;
            c->Brush.lbColor = brushColor(brush);
        }
    }
    return c;
}

void paintWithBrush(HDC dc, QPainter* p, const QRegion& region, HBRUSH brush) {
    if (const std::optional<QBrush> b = qbrushOf(dc, brush))
        fillRegion(p, region, *b);
}

} // namespace

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    if (!dc || !rect || !brush)
        return 0;
    recordBrushCall(dc, "FillRect", rect, brush);
    if (QPainter* p = painterOf(dc))
        paintWithBrush(dc, p, QRegion(qrectOf(*rect)), brush);
    return 1;
}

int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
    if (!dc || !rect || !brush)
        return 0;
    recordBrushCall(dc, "FrameRect", rect, brush);
    if (QPainter* p = painterOf(dc)) {
        const QRect outer = qrectOf(*rect);
        const QRegion frame = QRegion(outer).subtracted(
            QRegion(qrectOf(rect->Left + 1, rect->Top + 1, rect->Right - 1, rect->Bottom - 1)));
        paintWithBrush(dc, p, frame, brush);
    }
    return 1;
}

BOOL InvertRect(HDC dc, const RECT* rect) {
    if (!dc || !rect)
        return FALSE;
    if (GdiCall* c = record(dc, "InvertRect"))
        c->Rect = *rect;
    if (QPainter* p = painterOf(dc)) {
        p->setCompositionMode(QPainter::RasterOp_NotDestination);
        p->fillRect(qrectOf(*rect), Qt::white);
    }
    return TRUE;
}

BOOL DrawFocusRect(HDC dc, const RECT* rect) {
    if (!dc || !rect)
        return FALSE;
    if (GdiCall* c = record(dc, "DrawFocusRect"))
        c->Rect = *rect;
    QPainter* p = painterOf(dc);
    const QRect r = qrectOf(*rect);
    if (!p || r.isEmpty())
        return TRUE;
    const QPoint off = offsetOf(dc);
    QPolygon dots;
    auto dot = [&](int x, int y) {
        if (((x + off.x() + y + off.y()) & 1) == 0)
            dots << QPoint(x, y);
    };
    const int l = r.left(), t = r.top(), rr = r.left() + r.width() - 1, b = r.top() + r.height() - 1;
    for (int x = l; x <= rr; ++x) {
        dot(x, t);
        if (b != t)
            dot(x, b);
    }
    for (int y = t + 1; y < b; ++y) {
        dot(l, y);
        if (rr != l)
            dot(rr, y);
    }
    p->setCompositionMode(QPainter::RasterOp_NotDestination);
    p->setPen(QPen(Qt::white, 0));
    p->drawPoints(dots);
    return TRUE;
}

BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush) {
    if (!dc || !region || !brush)
        return FALSE;
    if (GdiCall* c = recordBrushCall(dc, "FillRgn", nullptr, brush))
        c->Rect = rectOf(region->Region.boundingRect());
    if (QPainter* p = painterOf(dc))
        paintWithBrush(dc, p, region->Region.translated(-offsetOf(dc)), brush);
    return TRUE;
}

BOOL FrameRgn(HDC dc, HRGN region, HBRUSH brush, int width, int height) {
    if (!dc || !region || !brush)
        return FALSE;
    if (GdiCall* c = recordBrushCall(dc, "FrameRgn", nullptr, brush))
        c->Rect = rectOf(region->Region.boundingRect());
    if (QPainter* p = painterOf(dc)) {
        // The region less the region shrunk by width and height on every side.
        const QRegion& r = region->Region;
        QRegion inner = r;
        for (int dx = -width; dx <= width; ++dx)
            inner &= r.translated(dx, 0);
        for (int dy = -height; dy <= height; ++dy)
            inner &= r.translated(0, dy);
        paintWithBrush(dc, p, r.subtracted(inner).translated(-offsetOf(dc)), brush);
    }
    return TRUE;
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color) {
    if (!dc)
        return CLR_INVALID;
    if (GdiCall* c = record(dc, "SetPixel")) {
        c->Points = {POINT{x, y}};
        c->TextColor = color;
    }
    if (QPainter* p = painterOf(dc))
        p->fillRect(QRect(x, y, 1, 1), qcolor(color));
    return color & 0xFFFFFF;
}

COLORREF GetPixel(HDC dc, int x, int y) {
    if (!dc)
        return CLR_INVALID;
    const QImage* pixels = pixelsOf(dc);
    const QPoint d = QPoint(x, y) + offsetOf(dc);
    if (!pixels || !pixels->rect().contains(d) || !effectiveClip(dc).contains(d))
        return CLR_INVALID;
    return colorref(pixels->pixel(d));
}

// ---- Edges --------------------------------------------------------------------------

namespace {

// One ring of an edge: top and left in one colour, bottom and right (with the corners
// top right and bottom left) in the other.
void edgeRing(QPainter* p, const RECT& r, UINT flags, COLORREF topLeft, COLORREF bottomRight) {
    if (IsRectEmpty(&r))
        return;
    const QColor tl = qcolor(topLeft), br = qcolor(bottomRight);
    if (flags & BF_TOP)
        p->fillRect(qrectOf(r.Left, r.Top, r.Right - 1, r.Top + 1), tl);
    if (flags & BF_LEFT)
        p->fillRect(qrectOf(r.Left, r.Top, r.Left + 1, r.Bottom - 1), tl);
    if (flags & BF_BOTTOM)
        p->fillRect(qrectOf(r.Left, r.Bottom - 1, r.Right, r.Bottom), br);
    if (flags & BF_RIGHT)
        p->fillRect(qrectOf(r.Right - 1, r.Top, r.Right, r.Bottom), br);
}

void shrinkBy(RECT& r, UINT flags, int n) {
    if (flags & BF_LEFT)
        r.Left += n;
    if (flags & BF_TOP)
        r.Top += n;
    if (flags & BF_RIGHT)
        r.Right -= n;
    if (flags & BF_BOTTOM)
        r.Bottom -= n;
}

} // namespace

BOOL DrawEdge(HDC dc, RECT* rect, UINT edge, UINT flags) {
    if (!dc || !rect)
        return FALSE;
    if (GdiCall* c = record(dc, "DrawEdge")) {
        c->Rect = *rect;
        c->Flags = flags;
        c->Extra = edge;
    }
    QPainter* p = painterOf(dc);
    RECT r = *rect;
    const bool soft = flags & BF_SOFT;
    const bool outer = edge & BDR_OUTER, inner = edge & BDR_INNER;
    auto ring = [&](bool raised, bool isOuter) {
        COLORREF tl, br;
        if (flags & BF_MONO) {
            tl = br = GetSysColor(isOuter ? COLOR_WINDOWFRAME : COLOR_WINDOW);
        } else if (flags & BF_FLAT) {
            tl = br = GetSysColor(isOuter ? COLOR_BTNSHADOW : COLOR_BTNFACE);
        } else if (raised) {
            // Soft edges swap the outer and inner light colours.
            tl = GetSysColor(isOuter != soft ? COLOR_3DLIGHT : COLOR_BTNHIGHLIGHT);
            br = GetSysColor(isOuter ? COLOR_3DDKSHADOW : COLOR_BTNSHADOW);
        } else {
            tl = GetSysColor(isOuter != soft ? COLOR_BTNSHADOW : COLOR_3DDKSHADOW);
            br = GetSysColor(isOuter ? COLOR_BTNHIGHLIGHT : COLOR_3DLIGHT);
        }
        if (p)
            edgeRing(p, r, flags, tl, br);
        shrinkBy(r, flags, 1);
    };
    if (outer)
        ring(edge & BDR_RAISEDOUTER, true);
    if (inner)
        ring(edge & BDR_RAISEDINNER, false);
    if ((flags & BF_MIDDLE) && p && !IsRectEmpty(&r))
        p->fillRect(qrectOf(r), qcolor(GetSysColor((flags & BF_MONO) ? COLOR_WINDOW : COLOR_BTNFACE)));
    if (flags & BF_ADJUST)
        *rect = r;
    return TRUE;
}

// ---- Text ---------------------------------------------------------------------------

namespace {

LOGFONTA fontOf(HDC dc) {
    return dc->S.Font ? dc->S.Font->Log : LOGFONTA{};
}

// Draws one line of text with its top-left corner at (left, top) in the DC's text
// colour (and on its background colour when opaque), turned by the font's escapement
// about (pivotX, pivotY), with the characters of the given indices underlined.
void paintText(HDC dc, QPainter* p, int pivotX, int pivotY, int left, int top, std::string_view text,
               const std::vector<size_t>& underlined = {}, const int* dx = nullptr) {
    const LOGFONTA lf = fontOf(dc);
    const TextMeasurer& m = measurerOf(dc);
    const TEXTMETRICA tm = m.Metrics(lf);
    LOGFONTA upright = lf;
    upright.lfEscapement = upright.lfOrientation = 0;
    p->save();
    if (lf.lfEscapement != 0) {
        p->translate(pivotX, pivotY);
        p->rotate(-lf.lfEscapement / 10.0);
        p->translate(-pivotX, -pivotY);
    }
    int width = m.Width(lf, text);
    if (dx) {
        width = 0;
        for (size_t i = 0; i < text.size(); ++i)
            width += dx[i];
    }
    const QColor color = qcolor(dc->S.TextColor);
    if (dc->S.BkMode == OPAQUE)
        p->fillRect(QRect(left, top, width, tm.tmHeight), qcolor(dc->S.BkColor));
    p->setFont(QFontFromLogFont(upright));
    p->setPen(color);
    const int baseline = top + tm.tmAscent;
    if (dx) {
        int cx = left;
        for (size_t i = 0; i < text.size(); ++i) {
            p->drawText(QPointF(cx, baseline), qstr(text.substr(i, 1)));
            cx += dx[i];
        }
    } else {
        p->drawText(QPointF(left, baseline), qstr(text));
    }
    for (size_t i : underlined) {
        if (i >= text.size())
            continue;
        const int ux = left + m.Width(lf, text.substr(0, i));
        const int uw = m.Width(lf, text.substr(i, 1));
        p->fillRect(QRect(ux, baseline + 1, std::max(uw, 1), 1), color);
    }
    p->restore();
}

} // namespace

BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, std::string_view text, const int* dx) {
    if (!dc)
        return FALSE;
    const bool updateCp = dc->S.TextAlign & TA_UPDATECP;
    if (updateCp) {
        x = dc->S.Pos.X;
        y = dc->S.Pos.Y;
    }
    if (GdiCall* c = record(dc, "ExtTextOut")) {
        c->Points = {POINT{x, y}};
        if (rect)
            c->Rect = *rect;
        c->Text = std::string(text);
        c->Flags = options;
    }
    const LOGFONTA lf = fontOf(dc);
    const TextMeasurer& m = measurerOf(dc);
    const TEXTMETRICA tm = m.Metrics(lf);
    int width = m.Width(lf, text);
    if (dx) {
        width = 0;
        for (size_t i = 0; i < text.size(); ++i)
            width += dx[i];
    }
    const UINT h = dc->S.TextAlign & (TA_LEFT | TA_RIGHT | TA_CENTER);
    const UINT v = dc->S.TextAlign & (TA_TOP | TA_BOTTOM | TA_BASELINE);
    int left = x, top = y;
    if (h == TA_RIGHT)
        left = x - width;
    else if (h == TA_CENTER)
        left = x - width / 2;
    if (v == TA_BOTTOM)
        top = y - tm.tmHeight;
    else if (v == TA_BASELINE)
        top = y - tm.tmAscent;
    if (QPainter* p = painterOf(dc)) {
        p->save();
        if (rect && (options & ETO_OPAQUE))
            p->fillRect(qrectOf(*rect), qcolor(dc->S.BkColor));
        if (rect && (options & ETO_CLIPPED))
            p->setClipRect(qrectOf(*rect), Qt::IntersectClip);
        paintText(dc, p, x, y, left, top, text, {}, dx);
        p->restore();
    }
    if (updateCp)
        dc->S.Pos.X += h == TA_RIGHT ? -width : width;
    return TRUE;
}

BOOL TextOutA(HDC dc, int x, int y, std::string_view text) {
    return ExtTextOutA(dc, x, y, 0, nullptr, text, nullptr);
}

BOOL GetTextExtentPoint32A(HDC dc, std::string_view text, SIZE* size) {
    if (!dc || !size)
        return FALSE;
    const LOGFONTA lf = fontOf(dc);
    const TextMeasurer& m = measurerOf(dc);
    size->cx = m.Width(lf, text);
    size->cy = m.Metrics(lf).tmHeight;
    return TRUE;
}

BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics) {
    if (!dc || !metrics)
        return FALSE;
    *metrics = measurerOf(dc).Metrics(fontOf(dc));
    return TRUE;
}

int GetTextFaceA(HDC dc, int count, char* faceName) {
    if (!dc)
        return 0;
    const LOGFONTA lf = fontOf(dc);
    const int n = int(strnlen(lf.lfFaceName, LF_FACESIZE));
    if (!faceName)
        return n + 1;
    if (count <= 0)
        return 0;
    const int k = std::min(n, count - 1);
    std::memcpy(faceName, lf.lfFaceName, size_t(k));
    faceName[k] = '\0';
    return k;
}

// ---- DrawText -----------------------------------------------------------------------

namespace {

// The text as shown: prefixes resolved, with the indices of the underlined characters.
struct ShownText {
    std::string Chars;
    std::vector<size_t> Underlined;
};

ShownText resolvePrefixes(std::string_view text, UINT format) {
    ShownText out;
    if (format & DT_NOPREFIX) {
        out.Chars = std::string(text);
        return out;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out.Chars += text[i];
            continue;
        }
        if (i + 1 == text.size())
            break; // a lone "&" at the end shows nothing
        ++i;
        if (text[i] != '&' && !(format & DT_HIDEPREFIX))
            out.Underlined.push_back(out.Chars.size());
        out.Chars += text[i];
    }
    return out;
}

// One line of the layout: a stretch of the shown text, possibly shortened by an ellipsis.
struct LaidLine {
    std::string Text;
    std::vector<size_t> Underlined;
    int Width = 0;
};

struct TextLayout {
    const TextMeasurer& M;
    LOGFONTA Font;
    UINT Format;
    int TabWidth; // pixels, 0 without tab expansion
    int Available;

    int width(std::string_view s) const {
        if (TabWidth <= 0 || s.find('\t') == std::string_view::npos)
            return M.Width(Font, s);
        int x = 0;
        size_t start = 0;
        for (;;) {
            const size_t tab = s.find('\t', start);
            x += M.Width(Font, s.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
            if (tab == std::string_view::npos)
                return x;
            x = (x / TabWidth + 1) * TabWidth;
            start = tab + 1;
        }
    }
};

bool isBreakSpace(char c) {
    return c == ' ' || c == '\t';
}

// The largest n in [lo, hi] for which fits(n) holds, given that fits is true up to some n
// and false after it (lo when none beyond it fits). Widths grow with the text, so the
// cuts below search instead of measuring every length.
template <class Fits> size_t largestFitting(size_t lo, size_t hi, Fits fits) {
    while (lo < hi) {
        const size_t mid = lo + (hi - lo + 1) / 2;
        if (fits(mid))
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

LaidLine makeLine(const TextLayout& L, const ShownText& shown, size_t begin, size_t end) {
    LaidLine line;
    line.Text = shown.Chars.substr(begin, end - begin);
    for (size_t u : shown.Underlined)
        if (u >= begin && u < end)
            line.Underlined.push_back(u - begin);
    line.Width = L.width(line.Text);
    return line;
}

// Breaks one paragraph [begin, end) of the shown text into lines at spaces; a word
// longer than the line stands alone (or is cut between characters for edit controls).
void wrapParagraph(const TextLayout& L, const ShownText& shown, size_t begin, size_t end,
                   std::vector<LaidLine>& lines) {
    const std::string& s = shown.Chars;
    size_t pos = begin;
    do {
        size_t lineEnd = pos;
        size_t j = pos;
        size_t firstWordEnd = end;
        bool first = true;
        while (j < end) {
            size_t we = j;
            while (we < end && isBreakSpace(s[we]))
                ++we;
            while (we < end && !isBreakSpace(s[we]))
                ++we;
            if (first)
                firstWordEnd = we;
            if (L.width(std::string_view(s).substr(pos, we - pos)) > L.Available)
                break;
            lineEnd = we;
            j = we;
            first = false;
        }
        if (lineEnd == pos && pos < end) {
            if (L.Format & DT_EDITCONTROL) {
                // At least one character per line.
                lineEnd = largestFitting(pos + 1, firstWordEnd, [&](size_t k) {
                    return L.width(std::string_view(s).substr(pos, k - pos)) <= L.Available;
                });
            } else {
                lineEnd = firstWordEnd;
            }
        }
        lines.push_back(makeLine(L, shown, pos, lineEnd));
        pos = lineEnd;
        while (pos < end && isBreakSpace(s[pos]))
            ++pos;
    } while (pos < end);
}

// The line shortened from its end so that it and "..." fit.
void endEllipsis(const TextLayout& L, LaidLine& line) {
    const std::string dots = "...";
    const size_t k = largestFitting(
        0, line.Text.size(), [&](size_t n) { return n == 0 || L.width(line.Text.substr(0, n) + dots) <= L.Available; });
    line.Text = line.Text.substr(0, k) + dots;
    std::erase_if(line.Underlined, [k](size_t u) { return u >= k; });
    line.Width = L.width(line.Text);
}

// The middle replaced by "...", keeping as much as possible of the part after the last
// backslash.
void pathEllipsis(const TextLayout& L, LaidLine& line) {
    const std::string dots = "...";
    const size_t slash = line.Text.rfind('\\');
    if (slash == std::string::npos || slash == 0) {
        endEllipsis(L, line);
        return;
    }
    const std::string head = line.Text.substr(0, slash);
    const std::string tail = line.Text.substr(slash);
    // First as much of the head as fits before "..." and the whole tail; when not even
    // the tail fits, as much of the tail's end as fits.
    const size_t keep = largestFitting(
        0, head.size(), [&](size_t n) { return n == 0 || L.width(head.substr(0, n) + dots + tail) <= L.Available; });
    std::string shownHead = head.substr(0, keep);
    std::string shownTail = tail;
    if (keep == 0 && L.width(dots + tail) > L.Available) {
        const size_t cut = tail.size() - largestFitting(1, tail.size(), [&](size_t n) {
                               return n == 1 || L.width(dots + tail.substr(tail.size() - n)) <= L.Available;
                           });
        shownTail = tail.substr(cut);
    }
    line.Text = shownHead + dots + shownTail;
    line.Underlined.clear();
    line.Width = L.width(line.Text);
}

void applyEllipsis(const TextLayout& L, LaidLine& line) {
    if (line.Width <= L.Available)
        return;
    if (L.Format & DT_PATH_ELLIPSIS)
        pathEllipsis(L, line);
    else if (L.Format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS))
        endEllipsis(L, line);
}

// Draws one laid-out line with its top-left corner at (x, y), tabs at their stops.
void paintLine(HDC dc, QPainter* p, const TextLayout& L, int x, int y, const LaidLine& line, bool prefixOnly) {
    const TEXTMETRICA tm = L.M.Metrics(L.Font);
    auto segment = [&](int sx, size_t from, size_t to) {
        std::vector<size_t> under;
        for (size_t u : line.Underlined)
            if (u >= from && u < to)
                under.push_back(u - from);
        const std::string_view text = std::string_view(line.Text).substr(from, to - from);
        if (prefixOnly) {
            for (size_t u : under) {
                const int ux = sx + L.M.Width(L.Font, text.substr(0, u));
                p->fillRect(QRect(ux, y + tm.tmAscent + 1, std::max(1, L.M.Width(L.Font, text.substr(u, 1))), 1),
                            qcolor(dc->S.TextColor));
            }
            return;
        }
        paintText(dc, p, sx, y, sx, y, text, under);
    };
    if (L.TabWidth <= 0) {
        segment(x, 0, line.Text.size());
        return;
    }
    int cx = 0;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.Text.find('\t', start);
        const size_t stop = tab == std::string::npos ? line.Text.size() : tab;
        segment(x + cx, start, stop);
        cx += L.M.Width(L.Font, std::string_view(line.Text).substr(start, stop - start));
        if (tab == std::string::npos)
            break;
        cx = (cx / L.TabWidth + 1) * L.TabWidth;
        start = tab + 1;
    }
}

} // namespace

int DrawTextExA(HDC dc, std::string_view text, int count, RECT* rect, UINT format, DRAWTEXTPARAMS* params) {
    if (!dc || !rect)
        return 0;
    if (count >= 0 && size_t(count) < text.size())
        text = text.substr(0, size_t(count));
    if (GdiCall* c = record(dc, "DrawText")) {
        c->Rect = *rect;
        c->Text = std::string(text);
        c->Flags = format;
    }
    const int leftMargin = params ? params->iLeftMargin : 0;
    const int rightMargin = params ? params->iRightMargin : 0;
    if (params)
        params->uiLengthDrawn = UINT(text.size());
    const TextMeasurer& m = measurerOf(dc);
    const LOGFONTA lf = fontOf(dc);
    const TEXTMETRICA tm = m.Metrics(lf);
    int tabChars = 8;
    if (params && params->iTabLength > 0)
        tabChars = params->iTabLength;
    else if (format & DT_TABSTOP)
        tabChars = int((format >> 8) & 0xFF);
    const UINT flags = (format & DT_TABSTOP) ? format & ~UINT(0xFF00) : format;
    const int tabWidth = (flags & DT_EXPANDTABS) ? std::max(1, tabChars) * std::max(1, int(tm.tmAveCharWidth)) : 0;
    TextLayout L{m, lf, flags, tabWidth, rect->Right - rect->Left - leftMargin - rightMargin};

    const ShownText shown = resolvePrefixes(text, flags);
    if (shown.Chars.empty()) {
        if (flags & DT_CALCRECT) {
            rect->Right = rect->Left;
            rect->Bottom = rect->Top;
        }
        return 0;
    }

    // Lines: hard breaks at CR LF, CR or LF (unless single-line), soft ones between words.
    std::vector<LaidLine> lines;
    const bool single = flags & DT_SINGLELINE;
    const bool wrap = !single && (flags & DT_WORDBREAK);
    if (single) {
        lines.push_back(makeLine(L, shown, 0, shown.Chars.size()));
    } else {
        size_t begin = 0;
        const std::string& s = shown.Chars;
        for (size_t i = 0; i <= s.size(); ++i) {
            if (i < s.size() && s[i] != '\r' && s[i] != '\n')
                continue;
            if (wrap && i > begin)
                wrapParagraph(L, shown, begin, i, lines);
            else
                lines.push_back(makeLine(L, shown, begin, i));
            if (i < s.size() && s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')
                ++i;
            begin = i + 1;
        }
    }
    const int lineHeight = int(tm.tmHeight) + ((flags & DT_EXTERNALLEADING) ? int(tm.tmExternalLeading) : 0);
    const bool ellipsis = flags & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS);
    if (ellipsis) {
        for (LaidLine& line : lines)
            applyEllipsis(L, line);
        // Edit controls end the last line that fits in height with "..." when more follows.
        const int fitting = std::max(1, (rect->Bottom - rect->Top) / std::max(1, lineHeight));
        if (!(flags & DT_CALCRECT) && wrap && (flags & DT_EDITCONTROL) && (flags & DT_END_ELLIPSIS) &&
            int(lines.size()) > fitting) {
            lines.resize(size_t(fitting));
            LaidLine& last = lines.back();
            last.Width = L.Available + 1; // force the ellipsis
            endEllipsis(L, last);
        }
    }

    int maxWidth = 0;
    for (const LaidLine& line : lines)
        maxWidth = std::max(maxWidth, line.Width);
    const int total = lineHeight * int(lines.size());
    int top = rect->Top;
    if (single && (flags & DT_VCENTER))
        top = rect->Top + (rect->Bottom - rect->Top - lineHeight) / 2;
    else if (single && (flags & DT_BOTTOM))
        top = rect->Bottom - lineHeight;

    if (flags & DT_CALCRECT) {
        rect->Right = rect->Left + leftMargin + maxWidth + rightMargin;
        rect->Bottom = rect->Top + total;
        return total;
    }

    QPainter* p = painterOf(dc);
    if (p) {
        p->save();
        if (!(flags & DT_NOCLIP))
            p->setClipRect(qrectOf(*rect), Qt::IntersectClip);
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        const LaidLine& line = lines[i];
        int x = rect->Left + leftMargin;
        if (flags & DT_CENTER)
            x = rect->Left + leftMargin + (L.Available - line.Width) / 2;
        else if (flags & DT_RIGHT)
            x = rect->Right - rightMargin - line.Width;
        const int y = top + int(i) * lineHeight;
        if (dc->Recorder) {
            GdiCall* c = record(dc, "DrawTextLine");
            c->Points = {POINT{x, y}};
            c->Rect = RECT{x, y, x + line.Width, y + lineHeight};
            c->Text = line.Text;
            c->Flags = flags;
        }
        if (p)
            paintLine(dc, p, L, x, y, line, flags & DT_PREFIXONLY);
    }
    if (p)
        p->restore();
    if (single && (flags & (DT_VCENTER | DT_BOTTOM)))
        return top + lineHeight - rect->Top;
    return total;
}

int DrawTextA(HDC dc, std::string_view text, int count, RECT* rect, UINT format) {
    return DrawTextExA(dc, text, count, rect, format, nullptr);
}

// ---- Bitmaps ------------------------------------------------------------------------

namespace {

bool isMonoImage(const QImage* image) {
    return image && (image->format() == QImage::Format_Mono || image->format() == QImage::Format_MonoLSB);
}

// The source pixels of a logical rectangle of the source DC as they reach the
// destination: 32-bit colours, monochrome sources in the destination's text and
// background colours, and black and white for a monochrome destination.
std::optional<QImage> sourcePixels(HDC dest, HDC source, int sx, int sy, int sw, int sh) {
    const QImage* pixels = pixelsOf(source);
    if (!pixels)
        return std::nullopt;
    QImage part = pixels->copy(QRect(QPoint(sx, sy) + offsetOf(source), QSize(sw, sh)));
    const bool sourceMono = isMonoImage(targetOf(source));
    const bool destMono = isMonoImage(targetOf(dest));
    if (sourceMono && !destMono) {
        const QRgb fg = qcolor(dest->S.TextColor).rgb(), bg = qcolor(dest->S.BkColor).rgb();
        if (isMonoImage(&part)) {
            part.setColorTable(monoColors(part.colorTable(), fg, bg));
            return part.convertToFormat(QImage::Format_RGB32);
        }
        part = part.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < part.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(part.scanLine(y));
            for (int x = 0; x < part.width(); ++x)
                row[x] = (row[x] & 0xFFFFFF) == 0xFFFFFF ? bg : fg;
        }
        return part;
    }
    part = part.convertToFormat(QImage::Format_RGB32);
    if (destMono && !sourceMono) {
        const QRgb key = qcolor(source->S.BkColor).rgb() & 0xFFFFFF;
        for (int y = 0; y < part.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(part.scanLine(y));
            for (int x = 0; x < part.width(); ++x)
                row[x] = (row[x] & 0xFFFFFF) == key ? 0xFFFFFFFF : 0xFF000000;
        }
    }
    return part;
}

// The pattern (the DC's brush) over a w x h destination area at logical (x, y).
QImage patternPixels(HDC dc, int x, int y, int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(0xFF000000);
    if (const std::optional<QBrush> brush = qbrushOf(dc, dc->S.Brush)) {
        QPainter p(&img);
        const QPoint device = QPoint(x, y) + offsetOf(dc);
        p.setBrushOrigin(QPointF(dc->S.BrushOrg.X - device.x(), dc->S.BrushOrg.Y - device.y()));
        p.fillRect(img.rect(), *brush);
    }
    return img;
}

// Applies a ternary raster operation over the destination area. Every operation is, bit
// by bit, (D and A) xor B with A and B functions of pattern and source alone, so two
// raster passes compute it on any device.
void applyRop3(HDC dc, QPainter* p, int x, int y, int w, int h, const QImage* source, DWORD rop) {
    const unsigned code = (rop >> 16) & 0xFF;
    const bool usesP = ((code >> 4) & 0x0F) != (code & 0x0F);
    const bool usesD = ((code >> 1) & 0x55) != (code & 0x55);
    const QImage pattern = usesP ? patternPixels(dc, x, y, w, h) : QImage();
    QImage a(w, h, QImage::Format_RGB32), b(w, h, QImage::Format_RGB32);
    bool anyA = false, anyB = false, allA = true;
    for (int row = 0; row < h; ++row) {
        const auto* sp = source ? reinterpret_cast<const QRgb*>(source->constScanLine(row)) : nullptr;
        const auto* pp = usesP ? reinterpret_cast<const QRgb*>(pattern.constScanLine(row)) : nullptr;
        auto* ap = reinterpret_cast<QRgb*>(a.scanLine(row));
        auto* bp = reinterpret_cast<QRgb*>(b.scanLine(row));
        for (int col = 0; col < w; ++col) {
            const uint32_t P = pp ? pp[col] & 0xFFFFFF : 0;
            const uint32_t S = sp ? sp[col] & 0xFFFFFF : 0;
            uint32_t A = 0, B = 0;
            for (unsigned ps = 0; ps < 4; ++ps) {
                const unsigned pb = ps >> 1, sb = ps & 1;
                const uint32_t m = (pb ? P : ~P) & (sb ? S : ~S) & 0xFFFFFF;
                const unsigned f0 = (code >> ((pb << 2) | (sb << 1))) & 1;
                const unsigned f1 = (code >> ((pb << 2) | (sb << 1) | 1)) & 1;
                if (f0)
                    B |= m;
                if (f0 ^ f1)
                    A |= m;
            }
            ap[col] = 0xFF000000 | A;
            bp[col] = 0xFF000000 | B;
            anyA |= A != 0;
            allA &= A == 0xFFFFFF;
            anyB |= B != 0;
        }
    }
    if (!usesD || !anyA) {
        p->setCompositionMode(QPainter::CompositionMode_Source);
        p->drawImage(QPoint(x, y), b);
        return;
    }
    if (!allA) {
        p->setCompositionMode(QPainter::RasterOp_SourceAndDestination);
        p->drawImage(QPoint(x, y), a);
    }
    if (anyB) {
        p->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p->drawImage(QPoint(x, y), b);
    }
}

bool usesSource(DWORD rop) {
    const unsigned code = (rop >> 16) & 0xFF;
    return ((code >> 2) & 0x33) != (code & 0x33);
}

GdiCall* recordBlit(HDC dc, const char* name, int x, int y, int w, int h, DWORD rop) {
    GdiCall* c = record(dc, name);
    if (c) {
        c->Rect = RECT{x, y, x + w, y + h};
        c->Extra = rop;
    }
    return c;
}

} // namespace

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh, DWORD rop) {
    if (!dest || width == 0 || height == 0)
        return FALSE;
    recordBlit(dest, source && (width != sw || height != sh) ? "StretchBlt" : "BitBlt", x, y, width, height, rop);
    QPainter* p = painterOf(dest);
    std::optional<QImage> pixels;
    if (usesSource(rop)) {
        if (!source || sw == 0 || sh == 0)
            return FALSE;
        pixels = sourcePixels(dest, source, std::min(sx, sx + sw), std::min(sy, sy + sh), std::abs(sw), std::abs(sh));
        if (!pixels)
            return FALSE;
        *pixels = pixels->mirrored((sw < 0) != (width < 0), (sh < 0) != (height < 0));
        if (std::abs(sw) != std::abs(width) || std::abs(sh) != std::abs(height))
            *pixels = pixels->scaled(std::abs(width), std::abs(height), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
    if (!p)
        return TRUE;
    applyRop3(dest, p, std::min(x, x + width), std::min(y, y + height), std::abs(width), std::abs(height),
              pixels ? &*pixels : nullptr, rop);
    return TRUE;
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop) {
    return StretchBlt(dest, x, y, width, height, source, sx, sy, width, height, rop);
}

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
    if (!dc || usesSource(rop))
        return FALSE;
    recordBlit(dc, "PatBlt", x, y, width, height, rop);
    if (QPainter* p = painterOf(dc); p && width != 0 && height != 0)
        applyRop3(dc, p, std::min(x, x + width), std::min(y, y + height), std::abs(width), std::abs(height), nullptr,
                  rop);
    return TRUE;
}

BOOL TransparentBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh,
                    UINT transparent) {
    if (!dest || !source || width <= 0 || height <= 0 || sw <= 0 || sh <= 0)
        return FALSE;
    recordBlit(dest, "TransparentBlt", x, y, width, height, transparent);
    std::optional<QImage> pixels = sourcePixels(dest, source, sx, sy, sw, sh);
    if (!pixels)
        return FALSE;
    QImage img = pixels->convertToFormat(QImage::Format_ARGB32);
    const QRgb key = qcolor(transparent).rgb() & 0xFFFFFF;
    for (int row = 0; row < img.height(); ++row) {
        auto* px = reinterpret_cast<QRgb*>(img.scanLine(row));
        for (int col = 0; col < img.width(); ++col)
            if ((px[col] & 0xFFFFFF) == key)
                px[col] = 0;
    }
    if (QPainter* p = painterOf(dest))
        p->drawImage(QRect(x, y, width, height), img);
    return TRUE;
}

BOOL DrawImage(HDC dc, const RECT& rect, const QImage& image) {
    if (!dc || image.isNull())
        return FALSE;
    if (GdiCall* c = record(dc, "DrawImage"))
        c->Rect = rect;
    if (QPainter* p = painterOf(dc))
        p->drawImage(qrectOf(rect), image);
    return TRUE;
}

// ---- Icons --------------------------------------------------------------------------

namespace {

QImage iconCanvas() {
    QImage img(32, 32, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    return img;
}

QImage drawSystemIcon(uintptr_t id) {
    QImage img = iconCanvas();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor white(255, 255, 255);
    switch (id) {
    case IDI_ERROR: {
        p.setPen(QPen(QColor(150, 20, 20), 1));
        p.setBrush(QColor(220, 40, 40));
        p.drawEllipse(QRectF(1.5, 1.5, 29, 29));
        p.setPen(QPen(white, 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(10, 10), QPointF(22, 22));
        p.drawLine(QPointF(22, 10), QPointF(10, 22));
        break;
    }
    case IDI_QUESTION: {
        p.setPen(QPen(QColor(20, 60, 140), 1));
        p.setBrush(QColor(40, 110, 210));
        p.drawEllipse(QRectF(1.5, 1.5, 29, 29));
        QPainterPath hook;
        hook.moveTo(11, 12);
        hook.cubicTo(11, 5, 22, 5, 22, 12);
        hook.cubicTo(22, 16, 16, 16, 16, 20);
        p.setPen(QPen(white, 3.5, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawPath(hook);
        p.setPen(Qt::NoPen);
        p.setBrush(white);
        p.drawEllipse(QRectF(14, 23, 4, 4));
        break;
    }
    case IDI_WARNING: {
        QPainterPath tri;
        tri.moveTo(16, 2);
        tri.lineTo(30.5, 29);
        tri.lineTo(1.5, 29);
        tri.closeSubpath();
        p.setPen(QPen(QColor(150, 110, 0), 1));
        p.setBrush(QColor(250, 200, 20));
        p.drawPath(tri);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0));
        p.drawRect(QRectF(14.5, 10, 3, 11));
        p.drawEllipse(QRectF(14, 23, 4, 4));
        break;
    }
    case IDI_INFORMATION: {
        p.setPen(QPen(QColor(20, 60, 140), 1));
        p.setBrush(QColor(40, 110, 210));
        p.drawEllipse(QRectF(1.5, 1.5, 29, 29));
        p.setPen(Qt::NoPen);
        p.setBrush(white);
        p.drawEllipse(QRectF(14, 6, 4, 4));
        p.drawRect(QRectF(14.5, 12, 3, 13));
        break;
    }
    case IDI_WINLOGO: {
        p.setPen(Qt::NoPen);
        p.fillRect(QRectF(3, 3, 12, 12), QColor(240, 80, 40));
        p.fillRect(QRectF(17, 3, 12, 12), QColor(120, 190, 40));
        p.fillRect(QRectF(3, 17, 12, 12), QColor(30, 150, 240));
        p.fillRect(QRectF(17, 17, 12, 12), QColor(250, 190, 20));
        break;
    }
    default: {
        p.setPen(QPen(QColor(90, 90, 90), 1));
        p.setBrush(white);
        p.drawRect(QRectF(2.5, 4.5, 27, 23));
        p.fillRect(QRectF(3, 5, 27, 5), QColor(40, 90, 180));
        break;
    }
    }
    return img;
}

HICON systemIcon(uintptr_t id) {
    // Shared for the life of the process, like the other stock objects.
    static auto* const icons = new std::map<uintptr_t, GdiIcon*>;
    auto it = icons->find(id);
    if (it == icons->end()) {
        auto* icon = new GdiIcon;
        icon->Stock = true;
        icon->Image = drawSystemIcon(id);
        it = icons->emplace(id, icon).first;
    }
    return it->second;
}

} // namespace

HICON LoadIconA(uintptr_t instance, uintptr_t id) {
    if (instance == 0 && id >= IDI_APPLICATION && id <= IDI_WINLOGO)
        return systemIcon(id);
    return LoadIconA(instance, ("#" + std::to_string(id)).c_str());
}

HICON LoadIconA(uintptr_t, const char* name) {
    if (!name)
        return nullptr;
    QImage image(QStringLiteral(":/ICON/") + qstr(name));
    if (image.isNull())
        return nullptr;
    return CreateIconFromImage(image);
}

HICON CreateIconFromImage(const QImage& image) {
    if (image.isNull())
        return nullptr;
    auto* icon = new GdiIcon;
    icon->Image = image.convertToFormat(QImage::Format_ARGB32);
    return icon;
}

HICON CopyIcon(HICON icon) {
    return icon ? CreateIconFromImage(icon->Image) : nullptr;
}

BOOL DestroyIcon(HICON icon) {
    return DeleteObject(icon);
}

BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT, HBRUSH background, UINT flags) {
    if (!dc || !icon)
        return FALSE;
    const int w = width > 0 ? width : icon->Image.width();
    const int h = height > 0 ? height : icon->Image.height();
    if (GdiCall* c = record(dc, "DrawIcon")) {
        c->Rect = RECT{x, y, x + w, y + h};
        c->Flags = flags;
    }
    QPainter* p = painterOf(dc);
    if (!p)
        return TRUE;
    const QRect target(x, y, w, h);
    if (background)
        paintWithBrush(dc, p, QRegion(target), background);
    if ((flags & DI_NORMAL) == DI_MASK) {
        // The mask alone: black where the icon is, white elsewhere.
        QImage mask(icon->Image.size(), QImage::Format_RGB32);
        for (int row = 0; row < mask.height(); ++row)
            for (int col = 0; col < mask.width(); ++col)
                mask.setPixel(col, row, qAlpha(icon->Image.pixel(col, row)) >= 128 ? 0xFF000000 : 0xFFFFFFFF);
        p->drawImage(target, mask);
    } else {
        p->drawImage(target, icon->Image);
    }
    return TRUE;
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon) {
    return DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL);
}

} // namespace win
