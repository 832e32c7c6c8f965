// Lines, figures, edges and regions.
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

// ---- Regions ------------------------------------------------------------------------

namespace {

// The pixels whose centres lie inside the rectangle [left, right) x [top, bottom) with
// corners rounded by ellipses of the given width and height, row by row.
QRegion roundedRows(double left, double top, double right, double bottom, double ew, double eh) {
    QRegion region;
    // An empty or inverted box gives an empty region. Callers that pass right - 1 and bottom - 1
    // also end here for a figure one pixel wide or high.
    if (right <= left || bottom <= top)
        return region;
    // The corner radii are half the ellipse's size, held to the box. Ellipse relies on this with a
    // null pen: it passes its full size while the box is one pixel shorter, and the corners still
    // meet in the middle.
    const double a = std::min(ew, right - left) / 2.0;
    const double b = std::min(eh, bottom - top) / 2.0;
    std::vector<QRect> rects;
    // ceil(v - 0.5) is the first pixel whose centre is at or past v. Used for both ends, it gives
    // a half-open range: top 0 and bottom 4 give rows 0 to 3. The columns below are found the same
    // way.
    const int y0 = int(std::ceil(top - 0.5));
    const int y1 = int(std::ceil(bottom - 0.5));
    for (int y = y0; y < y1; ++y) {
        const double yc = y + 0.5;
        double inset = 0;
        // Without a corner height every row keeps its full width, and the division by b below is
        // not reached.
        if (b > 0) {
            double dy = 0;
            if (yc < top + b)
                dy = top + b - yc;
            else if (yc > bottom - b)
                dy = yc - (bottom - b);
            // dy is how far the row's centre lies inside a corner zone, measured from the line
            // where the curve starts. Rows between the two zones keep dy at 0 and are not
            // narrowed.
            if (dy > 0) {
                // The clamp keeps a rounding error at the very tip of the curve from handing sqrt
                // a negative number.
                const double t = std::max(0.0, 1.0 - (dy / b) * (dy / b));
                // For a 4 x 4 circle at 0, a and b are 2. Row 0 has dy 1.5, t 0.4375 and an inset
                // of about 0.68, which leaves columns 1 and 2. Row 1 has dy 0.5 and an inset of
                // about 0.06, which leaves all four.
                inset = a - a * std::sqrt(t);
            }
        }
        const int x0 = int(std::ceil(left + inset - 0.5));
        const int x1 = int(std::ceil(right - inset - 0.5));
        // A row so narrow that no pixel centre falls inside it adds nothing.
        if (x1 > x0)
            rects.emplace_back(x0, y, x1 - x0, 1);
    }
    // setRects takes the rectangles as they are and needs them sorted by row and free of overlap.
    // The loop meets this by adding at most one per row, from the top down; keep that order if it
    // changes.
    region.setRects(rects.data(), int(rects.size()));
    return region;
}

// Allocates the object behind the handle and hands it to the caller; nothing here keeps a pointer
// to it or frees it.
HRGN newRegion(const QRegion& r) {
    auto* region = new GdiRegion;
    region->Region = r;
    return region;
}

} // namespace

// The corners may come in either order: they are sorted before the rectangle is made.
HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    return newRegion(
        QRegion(qrectOf(std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom))));
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
    if (!rect)
        return nullptr;
    return CreateRectRgn(rect->Left, rect->Top, rect->Right, rect->Bottom);
}

// The shape ends one pixel short of right and bottom, the same box roundedFigure fills with a null
// pen. The signs of the ellipse's sizes are dropped.
HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int widthEllipse, int heightEllipse) {
    return newRegion(roundedRows(left, top, right - 1, bottom - 1, std::abs(widthEllipse), std::abs(heightEllipse)));
}

HRGN CreateEllipticRgn(int left, int top, int right, int bottom) {
    // The corner ellipse is as large as the shortened box itself, so the four corners meet and no
    // straight edge is left.
    return newRegion(roundedRows(left, top, right - 1, bottom - 1, right - left - 1, bottom - top - 1));
}

// Each result is computed in full before it is assigned, so dest may be the same region as a or b.
// An unknown mode returns ERROR and leaves dest as it was.
int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode) {
    // RGN_COPY reads only a, so b may be null for that mode alone.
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
    // A null handle equals nothing, not even another null handle.
    return a && b && a->Region == b->Region;
}

int OffsetRgn(HRGN region, int dx, int dy) {
    if (!region)
        return ERROR;
    // Moves the region in place, so every holder of this handle sees the new position.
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

namespace {

// ---- Lines --------------------------------------------------------------------------

// The on and off runs of the cosmetic pen styles (as Windows NT draws them).
std::vector<int> dashPattern(UINT style) {
    // Runs alternate on and off, starting with on, and each list has an even length, so the cycle
    // in strokePath wraps from an off run back to an on run. An empty list means an unbroken line.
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
    // From (0, 0) to (4, 2), err starts at 2 and drops by 2 a step; each time it falls below zero,
    // y moves on and err regains 4. The pixels are (0, 0), (1, 0), (2, 1) and (3, 1). Equal ends
    // give no pixels at all.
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

// Paints the logical pixels as rectangles, not as device points, so that on a scaled
// device each one covers all of its device pixels; runs along a row or a column become
// one rectangle.
void fillPixels(QPainter* p, const QPolygon& pixels, const QColor& color) {
    // Each pass takes the longest run from pixel i that keeps going one way, then continues behind
    // it. The points (0, 0), (1, 0), (2, 0), (2, 1), (2, 2) become a row of three and a column of
    // two, with the corner painted once. That matters when the mix mode reads the destination.
    for (qsizetype i = 0; i < pixels.size();) {
        const QPoint start = pixels[i];
        qsizetype j = i + 1;
        QPoint last = start;
        // The second pixel fixes the direction, left or right here and up or down below. A
        // diagonal neighbour, a gap or a repeated pixel matches neither branch and leaves a
        // rectangle of one pixel.
        if (j < pixels.size() && pixels[j].y() == start.y() && std::abs(pixels[j].x() - start.x()) == 1) {
            const int step = pixels[j].x() - start.x();
            while (j < pixels.size() && pixels[j].y() == start.y() && pixels[j].x() - last.x() == step)
                last = pixels[j++];
        } else if (j < pixels.size() && pixels[j].x() == start.x() && std::abs(pixels[j].y() - start.y()) == 1) {
            const int step = pixels[j].y() - start.y();
            while (j < pixels.size() && pixels[j].x() == start.x() && pixels[j].y() - last.y() == step)
                last = pixels[j++];
        }
        p->fillRect(QRect(QPoint(std::min(start.x(), last.x()), std::min(start.y(), last.y())),
                          QPoint(std::max(start.x(), last.x()), std::max(start.y(), last.y()))),
                    color);
        i = j;
    }
}

// Strokes the open path through the points with the DC's pen; a closed path repeats its
// first point at the end.
void strokePath(HDC dc, QPainter* p, const std::vector<QPoint>& pts) {
    const GdiPen* pen = dc->S.Pen;
    // applyRop2 comes last because it changes the painter; when it returns false, nothing is to be
    // painted.
    if (penIsNull(pen) || pts.size() < 2 || !applyRop2(dc, p))
        return;
    const QColor color = qcolor(pen->Log.lopnColor);
    // Wide pens are drawn solid whatever their style: the dash runs below are counted in single
    // pixels and apply to thin pens only.
    if (pen->Log.lopnWidth.X > 1) {
        QPen qp(color, pen->Log.lopnWidth.X, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p->setPen(qp);
        p->setBrush(Qt::NoBrush);
        QPolygonF poly;
        // The painter's whole coordinates lie on pixel edges, so half a pixel is added to run the
        // stroke through the pixels' centres.
        for (const QPoint& q : pts)
            poly << QPointF(q.x() + 0.5, q.y() + 0.5);
        p->drawPolyline(poly);
        return;
    }
    // Each segment leaves out its end point and the next one starts there, so a joint is collected
    // once. An open path lacks its very last point, and a closed one comes back to its first
    // without repeating it.
    std::vector<QPoint> pixels;
    for (size_t i = 0; i + 1 < pts.size(); ++i)
        linePixels(pts[i].x(), pts[i].y(), pts[i + 1].x(), pts[i + 1].y(), pixels);
    const std::vector<int> dashes = dashPattern(pen->Log.lopnStyle);
    QPolygon on, off;
    if (dashes.empty()) {
        on = QPolygon(qsizetype(pixels.size()));
        std::copy(pixels.begin(), pixels.end(), on.begin());
    } else {
        // The dash count runs on across the joints instead of starting anew at each segment. With
        // runs of 18 and 6, pixels 0 to 17 go to on, 18 to 23 to off, and 24 starts the next dash.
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
    fillPixels(p, on, color);
    // In the transparent mode the gaps are left untouched; in the opaque one they take the
    // background colour under the same mix mode as the dashes.
    if (!off.isEmpty() && dc->S.BkMode == OPAQUE)
        fillPixels(p, off, qcolor(dc->S.BkColor));
}

} // namespace

// ---- Lines and figures --------------------------------------------------------------

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous) {
    // This position is where LineTo and PolylineTo start; both move it on to their last point.
    return setPoint(dc, &DCState::Pos, x, y, previous);
}

BOOL GetCurrentPositionEx(HDC dc, POINT* point) {
    return getPoint(dc, &DCState::Pos, point);
}

BOOL LineTo(HDC dc, int x, int y) {
    if (!dc)
        return FALSE;
    // The start is copied before anything is recorded or painted, since the position is
    // overwritten at the end. That happens even when there is no painter, so a recording DC keeps
    // track of it too.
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
    // A negative count is raised to zero first; cast to size_t as it is, it would ask for an
    // enormous reserve.
    out.reserve(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        out.emplace_back(points[i].X, points[i].Y);
    return out;
}

} // namespace

// Neither reads nor moves the current position, unlike PolylineTo.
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
    // The current position becomes the first point, which is why one given point is enough. The
    // call is recorded as a plain Polyline with that start included, so replaying it needs no
    // earlier position.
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
        // The inside as whole logical pixels, which a scaled device cannot split.
        fillWithBrush(dc, p, QRegion(QPolygon(QList<QPoint>(pts.begin(), pts.end())), Qt::OddEvenFill));
        // strokePath does not close paths itself, so the first point is repeated. The outline is
        // stroked after the fill and stays on top of it.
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
    // A rectangle without area has been recorded by now and still counts as a success.
    if (!p || right == left || bottom == top)
        return TRUE;
    const GdiPen* pen = dc->S.Pen;
    if (penIsNull(pen)) {
        // With a null pen the last column and row stay empty: a 10 x 10 rectangle fills 9 x 9
        // pixels.
        fillWithBrush(dc, p, QRegion(qrectOf(left, top, right - 1, bottom - 1)));
        return TRUE;
    }
    const int w = penWidth(pen);
    if (w == 1) {
        fillWithBrush(dc, p, QRegion(qrectOf(left + 1, top + 1, right - 1, bottom - 1)));
        // The closed outline used for larger figures would run there and back over the same
        // pixels. One stroke to the exclusive edge is enough, since its end point is left out: top
        // 0 and bottom 5 give rows 0 to 4.
        if (right - left == 1 || bottom - top == 1) {
            // A figure one pixel thin: every pixel once.
            if (right - left == 1)
                strokePath(dc, p, {{left, top}, {left, bottom}});
            else
                strokePath(dc, p, {{left, top}, {right, top}});
        } else {
            // right and bottom are exclusive, so the outline runs through right - 1 and bottom -
            // 1. Each side leaves its end corner to the next side.
            strokePath(dc, p,
                       {{left, top}, {right - 1, top}, {right - 1, bottom - 1}, {left, bottom - 1}, {left, top}});
        }
        return TRUE;
    }
    // A wide pen lies inside the rectangle.
    fillWithBrush(dc, p, QRegion(qrectOf(left + w, top + w, right - w, bottom - w)));
    // The frame is filled as a region, not stroked, to keep it within the bounds. With a pen of 3
    // on a 10 x 10 rectangle the inside is columns and rows 3 to 6, and the rest is the frame.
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
    // The inner corners shrink by the pen's width on both sides, so the ring keeps its thickness
    // around the curve. Once eh - 2 * w is zero or less, the inner corners are square.
    const QRegion inner = roundedRows(left + w, top + w, right - w, bottom - w, ew - 2 * w, eh - 2 * w);
    // Brush and pen get separate pixels, since inner is taken out of the ring below. A mix mode
    // that combines with the destination therefore does not see the brush under the pen.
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
        // The corner size has no field of its own in the record and travels as a single point,
        // with its signs as given.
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
    // The corner ellipse is the whole bounding box, which turns the rounded rectangle into an
    // ellipse.
    roundedFigure(dc, left, top, right, bottom, right - left, bottom - top);
    return TRUE;
}

namespace {

// Returns the record so that callers can add to it: the region calls pass no rectangle and fill in
// the region's bounds themselves. It is null when the DC does not record.
GdiCall* recordBrushCall(HDC dc, const char* name, const RECT* rect, HBRUSH brush) {
    GdiCall* c = record(dc, name);
    if (c) {
        if (rect)
            c->Rect = *rect;
        if (brush) {
            c->Brush = brush->Log;
            // The colour stored is the one brushColor gives, which FillRect also paints with, in
            // place of the value in the brush's own description.
            c->Brush.lbColor = brushColor(brush);
        }
    }
    return c;
}

} // namespace

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    if (!dc || !rect || !brush)
        return 0;
    recordBrushCall(dc, "FillRect", rect, brush);
    // An empty or inverted rectangle paints nothing but still reports success, and it has been
    // recorded by now.
    if (rect->Right <= rect->Left || rect->Bottom <= rect->Top)
        return 1;
    if (QPainter* p = painterOf(dc)) {
        // A solid brush needs no brush object of Qt's: the common case goes straight.
        if (brush->Log.lbStyle == BS_SOLID)
            p->fillRect(qrectOf(*rect), qcolor(brushColor(brush)));
        else
            paintWithBrush(dc, p, QRegion(qrectOf(*rect)), brush);
    }
    return 1;
}

int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
    if (!dc || !rect || !brush)
        return 0;
    recordBrushCall(dc, "FrameRect", rect, brush);
    if (QPainter* p = painterOf(dc)) {
        const QRect outer = qrectOf(*rect);
        // The frame is one pixel thick and lies inside the rectangle. A rectangle two pixels wide
        // has no inside left and is painted whole.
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
        // This mode flips the bits of the destination and takes nothing from the source, so white
        // is only a placeholder. Inverting the same pixels again restores them.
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
        // The parity is taken in device coordinates, so the dots stay on the same device pixels
        // when the origin moves. A second call over the same place then hits the same dots and
        // erases them.
        if (((x + off.x() + y + off.y()) & 1) == 0)
            dots << QPoint(x, y);
    };
    const int l = r.left(), t = r.top(), rr = r.left() + r.width() - 1, b = r.top() + r.height() - 1;
    // The rows take the corners and the columns below leave them out. Together with the tests for
    // a single row or column this adds each dot once; a dot inverted twice would vanish.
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
    fillPixels(p, dots, Qt::white);
    return TRUE;
}

BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush) {
    if (!dc || !region || !brush)
        return FALSE;
    if (GdiCall* c = recordBrushCall(dc, "FillRgn", nullptr, brush))
        c->Rect = rectOf(region->Region.boundingRect());
    // The painter adds the DC's origin, so it is taken off first and the region's numbers end up
    // as device positions. With an offset of 10, column 15 is painted as 5 and lands on 15.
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
        // A pixel stays in inner only if its neighbours up to width away along the row and up to
        // height away along the column are in the region too. For columns 0 to 9 and a width of 2,
        // columns 2 to 7 stay. With both sizes zero, inner is the region itself and nothing is
        // painted.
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
    // The result is the colour asked for without its top byte; it is not read back from the
    // device, so it does not tell whether the clip let the pixel through.
    return color & 0xFFFFFF;
}

COLORREF GetPixel(HDC dc, int x, int y) {
    if (!dc)
        return CLR_INVALID;
    const QImage* pixels = pixelsOf(dc);
    // The image and the clip are both in device coordinates, so the point is converted once and
    // tested against both. Outside either of them there is no colour to report.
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
    // The top row and the left column stop one pixel short, which leaves the top right and bottom
    // left corners to the other colour.
    if (flags & BF_TOP)
        p->fillRect(qrectOf(r.Left, r.Top, r.Right - 1, r.Top + 1), tl);
    if (flags & BF_LEFT)
        p->fillRect(qrectOf(r.Left, r.Top, r.Left + 1, r.Bottom - 1), tl);
    if (flags & BF_BOTTOM)
        p->fillRect(qrectOf(r.Left, r.Bottom - 1, r.Right, r.Bottom), br);
    if (flags & BF_RIGHT)
        p->fillRect(qrectOf(r.Right - 1, r.Top, r.Right, r.Bottom), br);
}

// Only the sides named in flags move. Where a side has no edge, the next ring and the middle reach
// right up to the border.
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
    // Kept as a bool, not as the raw flag bit, because it is compared with isOuter below.
    const bool soft = flags & BF_SOFT;
    const bool outer = edge & BDR_OUTER, inner = edge & BDR_INNER;
    // Paints one ring and then shrinks r, so each call works inside the one before. BF_MONO is
    // tested before BF_FLAT and wins when both are set.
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
            // For sunken edges the swap concerns the two dark colours at the top left: a soft
            // outer ring gets COLOR_3DDKSHADOW and a soft inner one COLOR_BTNSHADOW.
            tl = GetSysColor(isOuter != soft ? COLOR_BTNSHADOW : COLOR_3DDKSHADOW);
            br = GetSysColor(isOuter ? COLOR_BTNHIGHLIGHT : COLOR_3DLIGHT);
        }
        if (p)
            edgeRing(p, r, flags, tl, br);
        // Runs without a painter too, so that BF_ADJUST gives the caller the same rectangle on a
        // DC that only records.
        shrinkBy(r, flags, 1);
    };
    // The outer ring must come first, since the inner one is placed by what it leaves of r. If
    // edge names no outer ring, the inner one lies on the rectangle's own border.
    if (outer)
        ring(edge & BDR_RAISEDOUTER, true);
    if (inner)
        ring(edge & BDR_RAISEDINNER, false);
    if ((flags & BF_MIDDLE) && p && !IsRectEmpty(&r))
        p->fillRect(qrectOf(r), qcolor(GetSysColor((flags & BF_MONO) ? COLOR_WINDOW : COLOR_BTNFACE)));
    // The caller gets back what the rings left over: with both rings on all four sides, a
    // rectangle from 0 to 20 becomes 2 to 18. The record above holds the rectangle as it came in.
    if (flags & BF_ADJUST)
        *rect = r;
    return TRUE;
}

} // namespace win
