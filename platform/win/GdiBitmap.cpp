// Bitmaps, raster operations and icons.
#include "platform/win/GdiDC.h"

#include "platform/win/CodePage.h"
#include "platform/win/SysInfo.h"

#include <QFontMetrics>
#include <QGuiApplication>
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

// ---- Bitmaps ------------------------------------------------------------------------

namespace {

// A null image counts as colour. targetOf gives null for painter, screen and recording DCs, so
// sourcePixels treats those as 32-bit ends of a blit.
bool isMonoImage(const QImage* image) {
    return image && (image->format() == QImage::Format_Mono || image->format() == QImage::Format_MonoLSB);
}

// The source pixels of a logical rectangle of the source DC as they reach the
// destination: 32-bit colours, monochrome sources in the destination's text and
// background colours, and black and white for a monochrome destination.
std::optional<QImage> sourcePixels(HDC dest, HDC source, int sx, int sy, int sw, int sh) {
    // pixelsOf hands back the working copy while the source's painter is open, so drawing that has
    // not yet been written back to a bitmap is included. A source without readable pixels ends
    // here, and the blit fails.
    const QImage* pixels = pixelsOf(source);
    if (!pixels)
        return std::nullopt;
    // The copy always has the size asked for: QImage::copy fills the part outside the source with
    // pixel value 0. Being a copy, it also lets a DC be blitted onto itself with overlapping
    // areas.
    QImage part = pixels->copy(QRect(QPoint(sx, sy) + offsetOf(source), QSize(sw, sh)));
    // Depth is judged by the selected image, not by the pixels just read. A monochrome bitmap with
    // an open painter is held in a 32-bit working copy, yet it must still be recoloured like a
    // monochrome one.
    const bool sourceMono = isMonoImage(targetOf(source));
    const bool destMono = isMonoImage(targetOf(dest));
    if (sourceMono && !destMono) {
        const QRgb fg = qcolor(dest->S.TextColor).rgb(), bg = qcolor(dest->S.BkColor).rgb();
        // Still one bit deep: changing the colour table recolours the pixels without visiting
        // them.
        if (isMonoImage(&part)) {
            part.setColorTable(monoColors(part.colorTable(), fg, bg));
            return part.convertToFormat(QImage::Format_RGB32);
        }
        part = part.convertToFormat(QImage::Format_RGB32);
        // This is the working copy of a monochrome bitmap, so there is no table to change. Exact
        // white takes the background colour, everything else the text colour.
        for (int y = 0; y < part.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(part.scanLine(y));
            for (int x = 0; x < part.width(); ++x)
                row[x] = (row[x] & 0xFFFFFF) == 0xFFFFFF ? bg : fg;
        }
        return part;
    }
    part = part.convertToFormat(QImage::Format_RGB32);
    if (destMono && !sourceMono) {
        // Going from colour to monochrome, the source DC's background colour decides. With BkColor
        // 0xFFFFFF, white pixels become white and the rest, even 0xFEFEFE, become black.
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
    // Black is what remains where the brush paints nothing: everywhere for a null brush, and in
    // the gaps of a hatch in transparent mode.
    img.fill(0xFF000000);
    if (const std::optional<QBrush> brush = qbrushOf(dc, dc->S.Brush)) {
        QPainter p(&img);
        const QPoint device = QPoint(x, y) + offsetOf(dc);
        // The brush origin is in device coordinates while this image starts at the area's own
        // corner, so the corner is subtracted. For an area at device x 10 and BrushOrg.X 0 the
        // origin is -10, and an 8-pixel tile begins at its column 2, just as it would in a direct
        // fill.
        p.setBrushOrigin(QPointF(dc->S.BrushOrg.X - device.x(), dc->S.BrushOrg.Y - device.y()));
        p.fillRect(img.rect(), *brush);
    }
    return img;
}

// Applies a ternary raster operation over the destination area. Every operation is, bit
// by bit, (D and A) xor B with A and B functions of pattern and source alone, so two
// raster passes compute it on any device.
void applyRop3(HDC dc, QPainter* p, int x, int y, int w, int h, const QImage* source, DWORD rop) {
    // This byte is the truth table of the operation: bit (P<<2 | S<<1 | D) is the result for those
    // three input bits. SRCCOPY has 0xCC, whose set bits are exactly those with S = 1.
    const unsigned code = (rop >> 16) & 0xFF;
    // An input matters only if switching it changes the table. P separates the high nibble from
    // the low one, D the odd bits from the even ones. For 0xCC both tests find equal halves, so
    // neither pattern nor destination is used.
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
            // Each of the four P and S pairs claims, through m, the bits where it occurs. f0 is
            // the result there for D = 0 and f1 for D = 1, so B = f0 and A = f0 xor f1 give the
            // right bit for both. For SRCINVERT (0x66), A becomes all ones and B equals S, which
            // leaves D xor S.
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
    // With A zero everywhere the destination drops out of the formula, and B alone is the finished
    // picture to copy.
    if (!usesD || !anyA) {
        p->setCompositionMode(QPainter::CompositionMode_Source);
        p->drawImage(QPoint(x, y), b);
        return;
    }
    // The AND pass has to come before the XOR pass. It is left out when A is all ones, since it
    // would change nothing: SRCINVERT needs only the XOR, SRCAND (0x88, A = S and B = 0) only the
    // AND.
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
    // Compares the table entries with S = 1 against those with S = 0. PATCOPY (0xF0) gives 0x30 on
    // both sides and needs no source, SRCCOPY (0xCC) gives 0x33 against 0.
    return ((code >> 2) & 0x33) != (code & 0x33);
}

GdiCall* recordBlit(HDC dc, const char* name, int x, int y, int w, int h, DWORD rop) {
    GdiCall* c = record(dc, name);
    if (c) {
        // Signs are kept as passed, so a negative width is recorded with the right edge left of
        // the left one. Extra holds the raster operation, or the transparent colour when
        // TransparentBlt calls this.
        c->Rect = RECT{x, y, x + w, y + h};
        c->Extra = rop;
    }
    return c;
}

} // namespace

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh, DWORD rop) {
    if (!dest || width == 0 || height == 0)
        return FALSE;
    // The call is recorded before the source is checked, so a blit that then fails still appears.
    // A blit at equal sizes, or without a source, is recorded under the name BitBlt.
    recordBlit(dest, source && (width != sw || height != sh) ? "StretchBlt" : "BitBlt", x, y, width, height, rop);
    QPainter* p = painterOf(dest);
    std::optional<QImage> pixels;
    if (usesSource(rop)) {
        if (!source || sw == 0 || sh == 0)
            return FALSE;
        // Negative extents run leftwards or upwards from the start point: sx 10 with sw -4 reads
        // the four columns from 6. Mirroring follows only where source and destination signs
        // differ, as two reversals cancel out.
        pixels = sourcePixels(dest, source, std::min(sx, sx + sw), std::min(sy, sy + sh), std::abs(sw), std::abs(sh));
        if (!pixels)
            return FALSE;
        *pixels = pixels->mirrored((sw < 0) != (width < 0), (sh < 0) != (height < 0));
        // applyRop3 reads the source row by row without checking its size, so it must match the
        // destination area exactly. Fast scaling repeats or drops pixels and blends no new colours
        // into the raster operation.
        if (std::abs(sw) != std::abs(width) || std::abs(sh) != std::abs(height))
            *pixels = pixels->scaled(std::abs(width), std::abs(height), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
    // A DC that paints nowhere still reports success, because the call has been recorded and the
    // source has been found usable.
    if (!p)
        return TRUE;
    applyRop3(dest, p, std::min(x, x + width), std::min(y, y + height), std::abs(width), std::abs(height),
              pixels ? &*pixels : nullptr, rop);
    return TRUE;
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop) {
    // The same extents go in for source and destination, so nothing is scaled, and a negative
    // width does not mirror.
    return StretchBlt(dest, x, y, width, height, source, sx, sy, width, height, rop);
}

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
    // Operations that need a source are refused, since applyRop3 would otherwise compute them with
    // S as 0.
    if (!dc || usesSource(rop))
        return FALSE;
    recordBlit(dc, "PatBlt", x, y, width, height, rop);
    // Unlike StretchBlt, an empty area counts as success here; it is recorded but paints nothing.
    if (QPainter* p = painterOf(dc); p && width != 0 && height != 0)
        applyRop3(dc, p, std::min(x, x + width), std::min(y, y + height), std::abs(width), std::abs(height), nullptr,
                  rop);
    return TRUE;
}

BOOL TransparentBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh,
                    UINT transparent) {
    // Negative extents are refused here instead of mirrored.
    if (!dest || !source || width <= 0 || height <= 0 || sw <= 0 || sh <= 0)
        return FALSE;
    recordBlit(dest, "TransparentBlt", x, y, width, height, transparent);
    std::optional<QImage> pixels = sourcePixels(dest, source, sx, sy, sw, sh);
    if (!pixels)
        return FALSE;
    QImage img = pixels->convertToFormat(QImage::Format_ARGB32);
    // The key is compared after sourcePixels has converted the colours. For a monochrome source on
    // a colour destination it is therefore matched against the destination's text and background
    // colours.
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
    // Pixels the drawing leaves uncovered keep alpha 0. DrawIconEx depends on that both for
    // blending and for its mask.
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
        // The one-pixel pen is centred on the edge, so a circle from 1.5 to 30.5 covers pixels 1
        // to 30 and stays inside the canvas.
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
        // drawPath fills open paths too, so the brush is taken off to leave just the stroke of the
        // hook.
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
    // A plain window with a title bar; IDI_APPLICATION, the lowest id LoadIconA passes on, ends up
    // here.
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
    // Drawn at the first request and kept, so asking again for the same id returns the same
    // handle.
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
    // Standard ids without an instance give a shared icon, other ids a new one from the resources.
    // Id 101, for instance, is looked up under the name "#101".
    if (instance == 0 && id >= IDI_APPLICATION && id <= IDI_WINLOGO)
        return systemIcon(id);
    return LoadIconA(instance, ("#" + std::to_string(id)).c_str());
}

HICON LoadIconA(uintptr_t, const char* name) {
    if (!name)
        return nullptr;
    QImage image(QStringLiteral(":/ICON/") + qstr(name));
    // A missing resource loads as a null image and gives no icon.
    if (image.isNull())
        return nullptr;
    return CreateIconFromImage(image);
}

HICON CreateIconFromImage(const QImage& image) {
    if (image.isNull())
        return nullptr;
    auto* icon = new GdiIcon;
    // Icons made here have an alpha channel, whatever the image had. An image without transparency
    // becomes opaque, and its mask in DrawIconEx is solid black.
    icon->Image = image.convertToFormat(QImage::Format_ARGB32);
    return icon;
}

HICON CopyIcon(HICON icon) {
    // The copy is an object of its own and is deleted separately, even when the original is a
    // shared system icon.
    return icon ? CreateIconFromImage(icon->Image) : nullptr;
}

BOOL DestroyIcon(HICON icon) {
    return DeleteObject(icon);
}

BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT, HBRUSH background, UINT flags) {
    if (!dc || !icon)
        return FALSE;
    // A size of zero or less means the icon's own size in that direction; DrawIcon relies on this
    // by passing zeros.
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
    // The background has to go down first, because the icon is then blended over it through its
    // alpha.
    if (background)
        paintWithBrush(dc, p, QRegion(target), background);
    // DI_NORMAL is DI_MASK and DI_IMAGE together, so this holds only when the mask bit is set
    // alone. Image alone, both bits and neither bit all take the other branch.
    if ((flags & DI_NORMAL) == DI_MASK) {
        // The mask alone: black where the icon is, white elsewhere.
        QImage mask(icon->Image.size(), QImage::Format_RGB32);
        // Alpha from 128 up counts as icon, which gives half-transparent edge pixels a definite
        // side.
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
