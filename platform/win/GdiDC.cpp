// Device contexts: their making, their painter and state, and the DC calls.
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

// ---- Device contexts ----------------------------------------------------------------

QColor qcolor(COLORREF c) {
    // A COLORREF keeps red in its lowest byte and a QRgb keeps blue there, so the two cannot be
    // assigned to each other. COLORREF 0x0000FF is red, and its rgb() is 0xFFFF0000.
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

COLORREF colorref(QRgb c) {
    return RGB(BYTE(qRed(c)), BYTE(qGreen(c)), BYTE(qBlue(c)));
}

const TextMeasurer& measurerOf(HDC dc) {
    return dc->Measurer ? *dc->Measurer : DefaultTextMeasurer();
}

QImage* targetOf(HDC dc) {
    // This is the DC's real image, never the working copy. While a painter is open with OnWork
    // set, the pixels here are out of date until ReleaseDCPainter writes them back.
    if (dc->DCKind == GdiDC::Kind::Image)
        return dc->Target;
    if (dc->DCKind == GdiDC::Kind::Memory && dc->Bitmap)
        return &dc->Bitmap->Image;
    return nullptr;
}

bool paintsDirectly(QImage::Format f) {
    // Other formats, monochrome and indexed ones among them, are painted through a 32-bit copy;
    // see painterOf and ReleaseDCPainter.
    return f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 || f == QImage::Format_ARGB32_Premultiplied;
}

// Logical to device: + (viewport origin - window origin).
QPoint offsetOf(HDC dc) {
    // With a viewport origin of 10 and a window origin of 100 the offset is -90, so logical x 105
    // lands on device x 15.
    return QPoint(dc->S.ViewportOrg.X - dc->S.WindowOrg.X, dc->S.ViewportOrg.Y - dc->S.WindowOrg.Y);
}

QRect deviceBounds(HDC dc) {
    if (QImage* image = targetOf(dc))
        return image->rect();
    if (dc->External && dc->External->device()) {
        const QPaintDevice* d = dc->External->device();
        return QRect(0, 0, d->width(), d->height());
    }
    // DCs without a surface get a rectangle that stands for no limit, so that clip calls on them
    // still have something to work from.
    return kUnbounded;
}

// The device region painting may touch: device, system clip and clip region.
QRegion effectiveClip(HDC dc) {
    // The result is in device coordinates, and so are both clips. They stay put when the window or
    // viewport origin moves.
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
        // The DC's own painter is opened at the first need and stays open between calls. Code that
        // replaces the target or reads it directly must call ReleaseDCPainter first, as
        // SelectObject, DCImage and DeleteDC do.
        if (!dc->Own) {
            QImage* image = targetOf(dc);
            if (!image || image->isNull())
                return nullptr;
            QImage* device = image;
            // From here on drawing goes to the copy; the real image sees none of it until
            // ReleaseDCPainter converts it back.
            dc->OnWork = !paintsDirectly(image->format());
            if (dc->OnWork) {
                dc->Work = image->convertToFormat(QImage::Format_RGB32);
                device = &dc->Work;
            }
            dc->Own = std::make_unique<QPainter>(device);
        }
        p = dc->Own.get();
    }
    // An outside painter may have been ended by its owner, and one's own may have failed to start;
    // neither can be drawn with.
    if (!p->isActive())
        return nullptr;
    // The mix of the last call and anything a caller set between calls go back.
    if (p->testRenderHint(QPainter::Antialiasing))
        p->setRenderHint(QPainter::Antialiasing, false);
    if (p->compositionMode() != QPainter::CompositionMode_SourceOver)
        p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (p->opacity() != 1.0)
        p->setOpacity(1.0);
    // Origin, clip and brush origin only when they changed since this DC last put them on
    // this painter: putting a clip region costs more than most drawing calls.
    const QPoint off = offsetOf(dc);
    // Several DCs can share one outside painter. A DC's Applied record may then still look right
    // although another DC has since changed the painter, so the last one to apply its state on
    // this thread is remembered as well.
    thread_local const GdiDC* appliedBy = nullptr;
    if (appliedBy == dc && dc->Applied && dc->Applied->Matches(*dc, p, off))
        return p;
    // The offset is applied first and the transform the painter arrived with second, so DC
    // coordinates keep counting from the place the caller had set up.
    const QTransform transform = QTransform::fromTranslate(off.x(), off.y()) * dc->BaseTransform;
    p->setWorldTransform(transform);
    // QPainter takes the clip in logical coordinates under the transform just set, hence that
    // order and the shift by -off. With an offset of 10, a clip starting at device x 10 is passed
    // as 0. Clipping is turned off only for an outside painter with neither clip.
    if (dc->HasSystemClip || dc->S.HasClip || !dc->External)
        p->setClipRegion(effectiveClip(dc).translated(-off));
    else
        p->setClipping(false);
    // The brush origin is kept in device coordinates, so patterns stay fixed to the surface when
    // the origins move.
    p->setBrushOrigin(QPointF(dc->S.BrushOrg.X - off.x(), dc->S.BrushOrg.Y - off.y()));
    dc->Applied = GdiDC::AppliedState{p,      off,          transform, dc->HasSystemClip, dc->SystemClip,
                                      dc->S.HasClip, dc->S.Clip, dc->S.BrushOrg};
    appliedBy = dc;
    return p;
}

// The pixels the DC paints on as they are now (its painter keeps painting on them).
const QImage* pixelsOf(HDC dc) {
    // The screen is captured anew at each call into Work, so the picture returned earlier is
    // replaced.
    if (dc->DCKind == GdiDC::Kind::Screen) {
        dc->Work = screenPicture();
        return dc->Work.isNull() ? nullptr : &dc->Work;
    }
    // With an open painter the current pixels are in the copy or in the target, depending on which
    // one it was opened on. The painter need not be ended for reading.
    if (dc->Own)
        return dc->OnWork ? &dc->Work : targetOf(dc);
    if (QImage* image = targetOf(dc))
        return image;
    // An outside painter can be read back only when it paints on a QImage; the type check is what
    // makes the cast below valid.
    if (dc->External && dc->External->device() && dc->External->device()->devType() == QInternal::Image)
        return static_cast<const QImage*>(dc->External->device());
    return nullptr;
}

QPainter::CompositionMode modeOfRop2(int rop2) {
    // Source stands for the pen and Destination for the surface. MASK is an AND and MERGE an OR,
    // and NOT negates the name that follows it, or the whole when it comes first: R2_MASKPENNOT is
    // pen AND NOT surface.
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
        // R2_COPYPEN comes here. SourceOver instead of a plain copy keeps the gaps of a
        // transparent hatch unpainted.
        return QPainter::CompositionMode_SourceOver;
    }
}

// Applies the DC's mix mode for pens and figures; false for R2_NOP (paint nothing).
bool applyRop2(HDC dc, QPainter* p) {
    // Must follow painterOf, which sets the mode back to SourceOver at each call. For the same
    // reason nobody has to restore the mode afterwards.
    if (dc->S.Rop2 == R2_NOP)
        return false;
    p->setCompositionMode(modeOfRop2(dc->S.Rop2));
    return true;
}

COLORREF brushColor(const GdiBrush* b) {
    // An index of 0 or more names a system colour, which is looked up at each use and not fixed
    // when the brush is made.
    return b->SysColorIndex >= 0 ? GetSysColor(b->SysColorIndex) : b->Log.lbColor;
}

// The colour table of a monochrome image with its black entries in fg and its white
// ones in bg (whichever order the image's table has).
QVector<QRgb> monoColors(const QVector<QRgb>& table, QRgb fg, QRgb bg) {
    QVector<QRgb> out;
    // The order of the entries is kept, since the pixels hold indices: a table of white, black
    // becomes bg, fg. Gray values above 127 count as white.
    for (QRgb c : table)
        out.push_back(qGray(c) > 127 ? bg : fg);
    // Both pixel values need an entry. An empty table becomes fg, bg, so 0 is the text colour and
    // 1 the background.
    while (out.size() < 2)
        out.push_back(out.size() == 0 ? fg : bg);
    return out;
}

bool hatchBit(int hatch, int x, int y) {
    // Describes one 8 x 8 tile that repeats in both directions. The first diagonal falls from left
    // to right (x == y), the second from right to left (x + y == 7), and the cross styles join two
    // line sets.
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
    // Callers take an empty result as nothing to fill. The brush depends on the DC's current
    // colours and background mode, so it has to be made again for each drawing call.
    if (!b)
        return std::nullopt;
    switch (b->Log.lbStyle) {
    case BS_SOLID:
        return QBrush(qcolor(brushColor(b)));
    case BS_HATCHED: {
        // The tile needs alpha because in transparent mode the pixels between the lines must leave
        // the surface as it is.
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
            // Only this copy is recoloured. The brush's own pattern keeps its table and can be
            // used in other DCs with other colours.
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
    // The style is masked out first, as the same field can carry cap and join flags. No pen at all
    // counts as a null pen.
    return !pen || (pen->Log.lopnStyle & PS_STYLE_MASK) == PS_NULL;
}

int penWidth(const GdiPen* pen) {
    // Width 0 is GDI's one-pixel pen. The pen must not be null, so ask penIsNull first.
    return std::max(1, int(pen->Log.lopnWidth.X));
}

GdiCall* record(HDC dc, const char* name) {
    // Null means the DC does not record; callers test for it before adding their own details.
    if (!dc->Recorder)
        return nullptr;
    GdiCall c;
    c.Name = name;
    if (dc->S.Pen)
        c.Pen = dc->S.Pen->Log;
    if (dc->S.Brush) {
        c.Brush = dc->S.Brush->Log;
        // The copied brush gets its colour resolved now, so the entry holds the colour in force at
        // the time of the call, system colours included.
        c.Brush.lbColor = brushColor(dc->S.Brush);
    }
    if (dc->S.Font)
        c.Font = dc->S.Font->Log;
    c.TextColor = dc->S.TextColor;
    c.BkColor = dc->S.BkColor;
    c.BkMode = dc->S.BkMode;
    c.WindowOrg = dc->S.WindowOrg;
    dc->Recorder->Calls.push_back(std::move(c));
    // The pointer leads into the recorder's own list, so callers complete the entry at once,
    // before another call is recorded.
    return &dc->Recorder->Calls.back();
}

void fillRegion(QPainter* p, const QRegion& region, const QBrush& brush) {
    // The rectangles of a QRegion do not overlap, so each pixel is painted once. With an inverting
    // mix, a second pass would undo the first.
    for (const QRect& r : region)
        p->fillRect(r, brush);
}

void fillWithBrush(HDC dc, QPainter* p, const QRegion& region) {
    // The DC's own brush is used with its mix mode; a null brush or R2_NOP leaves the surface
    // alone. paintWithBrush, in contrast, takes a given brush and ignores the mix.
    const std::optional<QBrush> brush = qbrushOf(dc, dc->S.Brush);
    if (!brush || !applyRop2(dc, p))
        return;
    fillRegion(p, region, *brush);
}

void normalize(int& a, int& b) {
    if (a > b)
        std::swap(a, b);
}

QRect qrectOf(int left, int top, int right, int bottom) {
    // Edges in the wrong order give an empty rectangle, not a swapped one; callers that accept
    // either order use normalize first.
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
    // QRect::right() is the last column inside, one less than a RECT's right edge. A rectangle
    // from 10 that is 10 wide has right() 19 but must give 20, so the width is added instead.
    return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void paintWithBrush(HDC dc, QPainter* p, const QRegion& region, HBRUSH brush) {
    if (const std::optional<QBrush> b = qbrushOf(dc, brush))
        fillRegion(p, region, *b);
}

QString qstr(std::string_view text) {
    // The bytes are decoded by AnsiToWide first; passing them straight to QString would read them
    // as UTF-8.
    const std::u16string wide = AnsiToWide(text);
    return QString::fromUtf16(wide.data(), qsizetype(wide.size()));
}

BOOL setPoint(HDC dc, POINT DCState::*field, int x, int y, POINT* previous) {
    if (!dc)
        return FALSE;
    if (previous)
        *previous = dc->S.*field;
    // The painter is not touched here. The next painterOf compares the new offset and brush origin
    // with what it last applied.
    dc->S.*field = POINT{x, y};
    return TRUE;
}

BOOL getPoint(HDC dc, POINT DCState::*field, POINT* out) {
    if (!dc || !out)
        return FALSE;
    *out = dc->S.*field;
    return TRUE;
}

int regionKind(const QRegion& region) {
    if (region.isEmpty())
        return NULLREGION;
    // An empty region has been dealt with above, so the count is at least one here.
    return region.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

HDC CreatePainterDC(QPainter* painter, const TextMeasurer* measurer) {
    auto* dc = new GdiDC(GdiDC::Kind::Painter);
    dc->External = painter;
    dc->Measurer = measurer;
    if (painter) {
        // The painter's transform and clip are taken once, at creation. The origins set later
        // build on this transform, and the clip stays as an outer limit that even SelectClipRgn
        // with no region does not lift.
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
    // Just the pointer is kept, so the image has to outlive the DC. For a format that is painted
    // through a copy, the drawing arrives only with ReleaseDCPainter, DCImage or DeleteDC.
    dc->Target = image;
    dc->Measurer = measurer;
    return dc;
}

HDC CreateRecordingDC(GdiRecorder* recorder, const TextMeasurer* measurer) {
    // This kind has no image, so painterOf finds nothing to paint on and drawing calls are only
    // noted down. SetDCRecorder can instead add a recorder to a DC that also paints.
    auto* dc = new GdiDC(GdiDC::Kind::Recording);
    dc->Recorder = recorder;
    dc->Measurer = measurer;
    return dc;
}

HDC CreateCompatibleDC(HDC dc) {
    auto* mem = new GdiDC(GdiDC::Kind::Memory);
    // As on Windows, a new memory DC starts with a 1 x 1 monochrome bitmap. It is remembered apart
    // from the selected one so that DeleteDC can free it whatever is selected by then.
    mem->DefaultBitmap = CreateBitmap(1, 1, 1, 1, nullptr);
    mem->Bitmap = mem->DefaultBitmap;
    // Only the measurer is taken over; colours, origins and selected objects are not.
    if (dc)
        mem->Measurer = dc->Measurer;
    return mem;
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
    // As on Windows, a memory DC makes bitmaps like the one selected into it.
    if (dc && dc->DCKind == GdiDC::Kind::Memory && dc->Bitmap && dc->Bitmap->Image.format() == QImage::Format_Mono)
        return CreateBitmap(width, height, 1, 1, nullptr);
    // Other DCs, null included, give a 32-bit bitmap. For a colour bitmap, therefore, pass the
    // original DC and not a memory DC that still has a monochrome one selected.
    return CreateBitmap(width, height, 1, 32, nullptr);
}

void ReleaseDCPainter(HDC dc) {
    if (!dc || !dc->Own)
        return;
    // The painter has to be finished before its image is read or replaced.
    dc->Own->end();
    dc->Own.reset();
    // A later painter could be allocated at the same address and seem to have this state already,
    // so the record goes together with the painter.
    dc->Applied.reset();
    if (dc->OnWork) {
        // targetOf must still return the image the painter was opened on, which is why
        // SelectObject calls this before it changes the bitmap.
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
    // The drawing is written back first, since the target may be the default bitmap deleted next.
    // A bitmap the caller selected is not deleted and stays the caller's.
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
    // Each call makes a new DC, which the caller gives back through ReleaseDC. It has no target
    // image: it can be read through pixelsOf but not painted on.
    return new GdiDC(GdiDC::Kind::Screen);
}

int ReleaseDC(uint32_t, HDC dc) {
    return DeleteDC(dc) ? 1 : 0;
}

QImage* DCImage(HDC dc) {
    if (!dc)
        return nullptr;
    // Ending the painter brings the image up to date before the caller sees it; the next drawing
    // call opens a new one. DCs without an image of their own return null.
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
        // Bitmaps go into memory DCs only; the other kinds have a fixed surface or none.
        if (dc->DCKind != GdiDC::Kind::Memory)
            return nullptr;
        // Pending drawing belongs to the old bitmap, so it is written back while that one is still
        // selected.
        ReleaseDCPainter(dc);
        previous = std::exchange(dc->Bitmap, static_cast<HBITMAP>(object));
        break;
    case GdiObject::Kind::Region:
        SelectClipRgn(dc, static_cast<HRGN>(object));
        // For a region the result is the kind of the resulting clip dressed up as a handle. It
        // must not be used as an object.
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
    // Null is accepted here and deselects the palette, whereas SelectObject refuses a null object.
    return std::exchange(dc->S.Palette, palette);
}

UINT RealizePalette(HDC dc) {
    // Just reports the number of entries; no colours are mapped.
    return dc && dc->S.Palette ? UINT(dc->S.Palette->Entries.size()) : 0;
}

int SaveDC(HDC dc) {
    if (!dc)
        return 0;
    // Saves what is in DCState, such as pen, colours, origins and clip. The selected bitmap lies
    // outside it and is not brought back by RestoreDC. The number returned is the level to pass
    // there, counted from 1.
    dc->Saved.push_back(dc->S);
    return int(dc->Saved.size());
}

BOOL RestoreDC(HDC dc, int savedDC) {
    if (!dc || dc->Saved.empty())
        return FALSE;
    const int depth = int(dc->Saved.size());
    // Negative values count back from the newest: with three saved states, -1 means level 3 and -2
    // level 2.
    const int level = savedDC < 0 ? depth + 1 + savedDC : savedDC;
    if (level < 1 || level > depth)
        return FALSE;
    dc->S = dc->Saved[size_t(level - 1)];
    // The restored level is dropped together with those above it, so going back to level 2 of 3
    // leaves one saved state.
    dc->Saved.resize(size_t(level - 1));
    return TRUE;
}

int SetBkMode(HDC dc, int mode) {
    // An unknown mode changes nothing. The 0 returned is neither of the two valid modes, so
    // callers can tell it from a previous value.
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE))
        return 0;
    return std::exchange(dc->S.BkMode, mode);
}

int GetBkMode(HDC dc) {
    return dc ? dc->S.BkMode : 0;
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
    // The high byte is cut off, so a stored colour can never equal CLR_INVALID.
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
    // The mixes form one unbroken range from R2_BLACK to R2_WHITE, and 0 lies outside it as the
    // error value.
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

// A logical rectangle in device coordinates.
QRect toDevice(HDC dc, int left, int top, int right, int bottom) {
    // Corners may come in either order. Only the offset is applied, as there is no scaling between
    // logical and device units.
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
    // Moving the window origin to the right moves later drawing to the left, because offsetOf
    // subtracts it.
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
        // Removing the clip leaves the device bounds and the system clip in force.
        dc->S.Clip = QRegion();
    } else {
        dc->S.HasClip = true;
        // The region is copied, so the caller may change or delete it afterwards. It is taken as
        // device coordinates, without the offset.
        dc->S.Clip = region->Region;
    }
    // The answer describes what can really be painted: a simple region lying wholly outside the
    // device gives NULLREGION.
    return regionKind(effectiveClip(dc));
}

int ExtSelectClipRgn(HDC dc, HRGN region, int mode) {
    if (!dc)
        return ERROR;
    // RGN_COPY is the one mode in which a null region is allowed, and there it removes the clip.
    if (mode == RGN_COPY)
        return SelectClipRgn(dc, region);
    if (!region)
        return ERROR;
    // Without a clip the whole device is the starting point. Taking the left half away from an
    // unclipped 100 x 100 image by RGN_DIFF thus leaves the right 50 columns.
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
    // Returns 0 for no clip and leaves the region untouched, 1 when it was filled, and -1 for bad
    // arguments. Only the DC's own clip is reported, not the system clip.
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
    // The rectangle is logical, unlike the regions above, and is converted first. An empty one
    // excludes nothing.
    dc->S.Clip = current.subtracted(QRegion(toDevice(dc, left, top, right, bottom)));
    return regionKind(effectiveClip(dc));
}

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
    if (!dc)
        return ERROR;
    const QRegion current = dc->S.HasClip ? dc->S.Clip : QRegion(deviceBounds(dc));
    dc->S.HasClip = true;
    // An empty rectangle leaves an empty clip with HasClip set, so nothing is painted until the
    // clip is changed again.
    dc->S.Clip = current.intersected(QRegion(toDevice(dc, left, top, right, bottom)));
    return regionKind(effectiveClip(dc));
}

int OffsetClipRgn(HDC dc, int dx, int dy) {
    if (!dc)
        return ERROR;
    // With no clip set there is nothing to move, and the device bounds stay where they are.
    if (dc->S.HasClip)
        dc->S.Clip.translate(dx, dy);
    return regionKind(effectiveClip(dc));
}

int GetClipBox(HDC dc, RECT* rect) {
    if (!dc || !rect)
        return ERROR;
    // The clip is in device coordinates, so its box is shifted back to logical ones for the
    // caller. An empty clip gives a RECT of zeros.
    const QRegion clip = effectiveClip(dc);
    *rect = rectOf(clip.boundingRect().translated(-offsetOf(dc)));
    return regionKind(clip);
}

BOOL PtVisible(HDC dc, int x, int y) {
    return dc && effectiveClip(dc).contains(QPoint(x, y) + offsetOf(dc));
}

BOOL RectVisible(HDC dc, const RECT* rect) {
    // One shared pixel is enough; the rectangle need not be fully visible.
    return dc && rect && effectiveClip(dc).intersects(toDevice(dc, rect->Left, rect->Top, rect->Right, rect->Bottom));
}

int GetDeviceCaps(HDC dc, int index) {
    // Without a QGuiApplication or a screen the fixed values below are used: 96 dots per inch and
    // 1024 x 768.
    const QScreen* screen = qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
    const QImage* image = dc ? targetOf(dc) : nullptr;
    switch (index) {
    case LOGPIXELSX:
        // Resolution comes from the primary screen even for DCs that paint on an image, while size
        // and depth come from the image.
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
        // Only images of up to 8 bits have a countable colour table; -1 stands for more colours
        // than that.
        return image && image->depth() <= 8 ? int(image->colorCount()) : -1;
    case RASTERCAPS:
        return 0;
    case SIZEPALETTE:
        return 0;
    default:
        return 0;
    }
}

} // namespace win
