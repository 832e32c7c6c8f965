// The inside of a device context and the helpers the GDI sources share: private to
// platform/win/Gdi*.cpp.
#pragma once

#include "platform/win/Gdi.h"

#include <QPainter>
#include <QRegion>

#include <optional>
#include <vector>

namespace win {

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
inline const QRect kUnbounded(-0x40000000, -0x40000000, 0x7FFFFFFF, 0x7FFFFFFF);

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
    // What painterOf last put on the painter, from what: the painter, the origin (and the
    // transform made of it), both clips and the brush origin.
    struct AppliedState {
        const QPainter* Painter;
        QPoint Offset;
        QTransform Transform;
        bool HasSystemClip;
        QRegion SystemClip;
        bool HasClip;
        QRegion Clip;
        POINT BrushOrg;
        // Still what the DC wants, and the painter's transform not changed behind its back.
        bool Matches(const GdiDC& dc, const QPainter* p, QPoint offset) const {
            return Painter == p && Offset == offset && HasSystemClip == dc.HasSystemClip &&
                   HasClip == dc.S.HasClip && BrushOrg.X == dc.S.BrushOrg.X && BrushOrg.Y == dc.S.BrushOrg.Y &&
                   (!HasClip || Clip == dc.S.Clip) && (!HasSystemClip || SystemClip == dc.SystemClip) &&
                   p->worldTransform() == Transform;
        }
    };
    std::optional<AppliedState> Applied;
};

QColor qcolor(COLORREF c);

COLORREF colorref(QRgb c);

const TextMeasurer& measurerOf(HDC dc);

QImage* targetOf(HDC dc);

bool paintsDirectly(QImage::Format f);

// Logical to device: + (viewport origin - window origin).
QPoint offsetOf(HDC dc);

QRect deviceBounds(HDC dc);

// The device region painting may touch: device, system clip and clip region.
QRegion effectiveClip(HDC dc);

// The painter of a DC with the DC's origin and clip applied, or nullptr for DCs that
// paint nowhere.
QPainter* painterOf(HDC dc);

// The pixels the DC paints on as they are now (its painter keeps painting on them); for
// the screen DC the screen as it is now (kept in the DC's working copy).
const QImage* pixelsOf(HDC dc);

// The screen as copy sources see it: this program's visible top-level windows at their
// places, on black (GdiScreen.cpp).
QImage screenPicture();

QPainter::CompositionMode modeOfRop2(int rop2);

// Applies the DC's mix mode for pens and figures; false for R2_NOP (paint nothing).
bool applyRop2(HDC dc, QPainter* p);

COLORREF brushColor(const GdiBrush* b);

// The colour table of a monochrome image with its black entries in fg and its white
// ones in bg (whichever order the image's table has).
QVector<QRgb> monoColors(const QVector<QRgb>& table, QRgb fg, QRgb bg);

bool hatchBit(int hatch, int x, int y);

// The brush as Qt paints it in this DC (hatches on the background colour when opaque,
// monochrome patterns in the text and background colours); nullopt for a null brush.
std::optional<QBrush> qbrushOf(HDC dc, const GdiBrush* b);

bool penIsNull(const GdiPen* pen);

int penWidth(const GdiPen* pen);

GdiCall* record(HDC dc, const char* name);

void fillRegion(QPainter* p, const QRegion& region, const QBrush& brush);

void fillWithBrush(HDC dc, QPainter* p, const QRegion& region);

void normalize(int& a, int& b);

QRect qrectOf(int left, int top, int right, int bottom);

QRect qrectOf(const RECT& r);

RECT rectOf(const QRect& r);

void paintWithBrush(HDC dc, QPainter* p, const QRegion& region, HBRUSH brush);

QString qstr(std::string_view text);

BOOL setPoint(HDC dc, POINT DCState::*field, int x, int y, POINT* previous);

BOOL getPoint(HDC dc, POINT DCState::*field, POINT* out);

int regionKind(const QRegion& region);

} // namespace win
