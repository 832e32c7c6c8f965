/*
 * Draws the package's pictures in code, by name. PackagePicture looks the name up in a table and
 * runs that entry's function, so each successful call makes a fresh image and nothing is cached
 * here. Strips and glyphs start from NewStrip, filled with one key colour that stands for
 * transparency, and are plotted mainly through TCell in hard-edged pixels. The message-box icons
 * go through Icon32 instead, with an alpha channel and antialiased shapes. Within a strip the
 * cells follow the order of States, and code that picks a cell by its index relies on that order.
 */
#include "controls/kxResPictures.h"

#include <QBuffer>
#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// ---- Pixels of one cell -------------------------------------------------------------

const QRgb Transparent = qRgb(0xFF, 0x00, 0xFF);

// Draws into one square cell of a strip; coordinates are the cell's own.
class TCell {
public:
    // The cell keeps a reference, so the image must outlive it. Left is the cell's first column in
    // the strip: the third cell of a 14-pixel strip has Left 28.
    TCell(QImage& Image, int Left, int Size) : FImage(Image), FLeft(Left), FSize(Size) {}

    int Size() const { return FSize; }

    // All other drawing methods end here. The clip is to the cell and not to the image, so a shape
    // that runs too far cannot spill into the neighbouring state.
    void Pixel(int x, int y, QRgb c) {
        if (x >= 0 && y >= 0 && x < FSize && y < FSize)
            FImage.setPixel(FLeft + x, y, c);
    }
    // Right and bottom are exclusive, as in Frame and Gradient: Fill(4, 4, 9, 9) sets the 5 x 5
    // pixels from 4 to 8. An empty or reversed range draws nothing.
    void Fill(int l, int t, int r, int b, QRgb c) {
        for (int y = t; y < b; ++y)
            for (int x = l; x < r; ++x)
                Pixel(x, y, c);
    }
    void Frame(int l, int t, int r, int b, QRgb c) {
        for (int x = l; x < r; ++x) {
            Pixel(x, t, c);
            Pixel(x, b - 1, c);
        }
        for (int y = t; y < b; ++y) {
            Pixel(l, y, c);
            Pixel(r - 1, y, c);
        }
    }
    // Top to bottom from c1 to c2.
    void Gradient(int l, int t, int r, int b, QRgb c1, QRgb c2) {
        // Dividing by the rows less one gives the last row exactly c2. On the nine rows of a check
        // box face the fifth mixes at 4 / 8 = 0.5. A single row would divide by zero, so it takes
        // c1.
        for (int y = t; y < b; ++y)
            for (int x = l; x < r; ++x)
                Pixel(x, y, Mix(c1, c2, b - t > 1 ? double(y - t) / (b - t - 1) : 0.0));
    }
    // Pixels whose centres lie within the radius of (cx, cy); Shade picks the colour by the
    // offset from the centre.
    void Disk(double cx, double cy, double radius, const std::function<QRgb(double, double)>& Shade) {
        for (int y = 0; y < FSize; ++y)
            for (int x = 0; x < FSize; ++x) {
                // The half moves the test to the pixel's centre. With cx 6.5 and radius 2.6, row 6
                // gets columns 4 to 8: column 8 is 2 away, column 9 is 3 away and fails.
                const double dx = x + 0.5 - cx;
                const double dy = y + 0.5 - cy;
                if (dx * dx + dy * dy <= radius * radius)
                    Pixel(x, y, Shade(dx, dy));
            }
    }
    void Disk(double cx, double cy, double radius, QRgb c) {
        Disk(cx, cy, radius, [c](double, double) { return c; });
    }

    // Blends channel by channel, from a at t = 0 to b at t = 1, rounding to the nearest value. t
    // is not clamped, so callers keep it within 0 to 1. The result is opaque.
    static QRgb Mix(QRgb a, QRgb b, double t) {
        auto channel = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
        return qRgb(channel(qRed(a), qRed(b)), channel(qGreen(a), qGreen(b)), channel(qBlue(a), qBlue(b)));
    }

private:
    QImage& FImage;
    int FLeft;
    int FSize;
};

QImage NewStrip(int cells, int size) {
    QImage image(cells * size, size, QImage::Format_RGB32);
    // Cells need no clearing of their own: whatever a drawing function leaves untouched keeps the
    // key colour.
    image.fill(Transparent);
    return image;
}

// ---- States and looks ---------------------------------------------------------------

// The six images of one style, in the strips' order.
struct TState {
    bool Checked;
    bool Disabled;
    bool Hot;
};
// The index is the cell's place within its style's group: odd ones are checked, 2 and 3 disabled,
// 4 and 5 hot. No entry is both disabled and hot, so testing Disabled first hides nothing.
constexpr TState States[6] = {{false, false, false}, {true, false, false}, {false, true, false},
                              {true, true, false},   {false, false, true}, {true, false, true}};

enum class TLook { Classic, Flat, XP, Vista };

struct TBoxColors {
    // In the classic look this is the outer shadow, drawn only on the upper left side instead of
    // all round.
    QRgb Frame;
    QRgb Inner;   // ring just inside the frame
    QRgb FaceTop; // face gradient
    QRgb FaceBottom;
    QRgb Mark;
};

// Checked plays no part here; the callers decide whether to draw the mark. Within a look the
// mark's colour changes only when disabled. Equal FaceTop and FaceBottom give a plain face.
TBoxColors BoxColors(TLook look, const TState& s) {
    switch (look) {
    case TLook::Classic:
        if (s.Disabled)
            return {qRgb(128, 128, 128), qRgb(64, 64, 64), qRgb(212, 208, 200), qRgb(212, 208, 200),
                    qRgb(128, 128, 128)};
        if (s.Hot)
            return {qRgb(128, 128, 128), qRgb(64, 64, 64), qRgb(232, 240, 252), qRgb(232, 240, 252), qRgb(0, 0, 0)};
        return {qRgb(128, 128, 128), qRgb(64, 64, 64), qRgb(255, 255, 255), qRgb(255, 255, 255), qRgb(0, 0, 0)};
    case TLook::Flat:
        if (s.Disabled)
            return {qRgb(176, 176, 176), qRgb(244, 244, 244), qRgb(244, 244, 244), qRgb(244, 244, 244),
                    qRgb(160, 160, 160)};
        if (s.Hot)
            return {qRgb(51, 102, 204), qRgb(255, 255, 255), qRgb(255, 255, 255), qRgb(255, 255, 255),
                    qRgb(24, 24, 24)};
        return {qRgb(112, 112, 112), qRgb(255, 255, 255), qRgb(255, 255, 255), qRgb(255, 255, 255), qRgb(24, 24, 24)};
    case TLook::XP:
        if (s.Disabled)
            return {qRgb(202, 200, 187), qRgb(255, 255, 255), qRgb(255, 255, 255), qRgb(255, 255, 255),
                    qRgb(202, 200, 187)};
        if (s.Hot)
            return {qRgb(28, 81, 128), qRgb(250, 196, 90), qRgb(255, 240, 207), qRgb(248, 216, 140), qRgb(33, 161, 33)};
        return {qRgb(28, 81, 128), qRgb(222, 222, 214), qRgb(224, 224, 216), qRgb(255, 255, 255), qRgb(33, 161, 33)};
    case TLook::Vista:
        if (s.Disabled)
            return {qRgb(188, 188, 188), qRgb(246, 246, 246), qRgb(236, 236, 236), qRgb(246, 246, 246),
                    qRgb(150, 150, 150)};
        if (s.Hot)
            return {qRgb(60, 127, 177), qRgb(255, 255, 255), qRgb(186, 226, 248), qRgb(232, 246, 253),
                    qRgb(33, 54, 110)};
        return {qRgb(112, 112, 112), qRgb(255, 255, 255), qRgb(200, 204, 210), qRgb(244, 244, 246), qRgb(33, 54, 110)};
    }
    // Reached only by a value outside the enumeration, since the switch covers all four looks.
    return {};
}

// ---- Check boxes --------------------------------------------------------------------

// The box fills 13 x 13 of the 14-pixel cell; the last row and column stay transparent.
constexpr int BoxSize = 13;

void CheckBoxFrame(TCell& cell, TLook look, const TBoxColors& c) {
    if (look == TLook::Classic) {
        // Sunken: shadow above and left, highlight below and right.
        const QRgb highlight = qRgb(255, 255, 255);
        const QRgb light = qRgb(212, 208, 200);
        // The highlight floods the box first, and the lines after it are cut short to leave it
        // showing in row 12 and column 12. Painting it later would wipe out the shadow. The same
        // shortening lets the light line keep row 11 and column 11 next to the inner shadow.
        cell.Fill(0, 0, BoxSize, BoxSize, highlight);
        cell.Fill(0, 0, BoxSize - 1, 1, c.Frame);
        cell.Fill(0, 0, 1, BoxSize - 1, c.Frame);
        cell.Fill(1, BoxSize - 2, BoxSize - 1, BoxSize - 1, light);
        cell.Fill(BoxSize - 2, 1, BoxSize - 1, BoxSize - 1, light);
        cell.Fill(1, 1, BoxSize - 2, 2, c.Inner);
        cell.Fill(1, 1, 2, BoxSize - 2, c.Inner);
        cell.Gradient(2, 2, BoxSize - 2, BoxSize - 2, c.FaceTop, c.FaceBottom);
        return;
    }
    cell.Frame(0, 0, BoxSize, BoxSize, c.Frame);
    cell.Frame(1, 1, BoxSize - 1, BoxSize - 1, c.Inner);
    // Two rings of one pixel leave a face of 9 x 9, columns and rows 2 to 10, which is the room
    // CheckMark has.
    cell.Gradient(2, 2, BoxSize - 2, BoxSize - 2, c.FaceTop, c.FaceBottom);
}

// The marks of the four check box styles, inside the face (2..10).
void CheckMark(TCell& cell, int style, QRgb c) {
    switch (style) {
    case 1: // a tick: a short stroke down, a long one up
        // Each column is three pixels high. Its top goes 5, 6, 7 at columns 3 to 5, then 6, 5, 4,
        // 3 up to column 9, so the tick fills rows 3 to 9.
        for (int i = 0; i < 7; ++i) {
            const int x = 3 + i;
            const int y = i <= 2 ? 5 + i : 9 - i;
            cell.Fill(x, y, x + 1, y + 3, c);
        }
        break;
    case 2: // a cross
        // Both strokes are two pixels wide. Row 3 gets columns 3-4 and 8-9, rows 5 and 6 share
        // column 6, and row 9 gets 9-10 and 2-3, the full width of the face.
        for (int i = 0; i < 7; ++i) {
            cell.Fill(3 + i, 3 + i, 5 + i, 4 + i, c);
            cell.Fill(8 - i, 3 + i, 10 - i, 4 + i, c);
        }
        break;
    case 3: // a filled square
        cell.Fill(4, 4, 9, 9, c);
        break;
    default: // a dot
        // 6.5 is the middle of the 13-pixel box, not of the 14-pixel cell.
        cell.Disk(6.5, 6.5, 2.6, c);
        break;
    }
}

QImage CheckBoxStrip(TLook look) {
    const int size = 14;
    QImage image = NewStrip(24, size);
    for (int style = 1; style <= 4; ++style)
        for (int i = 0; i < 6; ++i) {
            // Cells are grouped by style, and styles count from 1. Style 2 checked is cell 1 * 6 +
            // 1 = 7 and starts at x = 98.
            TCell cell(image, ((style - 1) * 6 + i) * size, size);
            const TBoxColors c = BoxColors(look, States[i]);
            CheckBoxFrame(cell, look, c);
            // Only the mark depends on the style, so the unchecked cells look alike in all four
            // groups.
            if (States[i].Checked)
                CheckMark(cell, style, c.Mark);
        }
    return image;
}

// ---- Radio buttons ------------------------------------------------------------------

void RadioFrame(TCell& cell, TLook look, const TBoxColors& c) {
    const double centre = BoxSize / 2.0;
    if (look == TLook::Classic) {
        // Sunken ring: dark towards the upper left, light towards the lower right.
        cell.Disk(centre, centre, 6.5,
                  [&](double dx, double dy) { return dx + dy < 0 ? c.Frame : qRgb(255, 255, 255); });
        cell.Disk(centre, centre, 5.5,
                  [&](double dx, double dy) { return dx + dy < 0 ? c.Inner : qRgb(212, 208, 200); });
    } else {
        cell.Disk(centre, centre, 6.5, c.Frame);
        cell.Disk(centre, centre, 5.5, c.Inner);
    }
    // Within the radius dy stays between -4.5 and 4.5, which maps to 0 to 1. Rows are tested at
    // their centres, so the top row has dy = -4 and mixes at 0.5 / 9, just short of the pure
    // FaceTop.
    cell.Disk(centre, centre, 4.5,
              [&](double, double dy) { return TCell::Mix(c.FaceTop, c.FaceBottom, (dy + 4.5) / 9); });
}

// The marks of the five radio styles.
void RadioMark(TCell& cell, int style, QRgb c) {
    const double centre = BoxSize / 2.0;
    switch (style) {
    case 1:
        // Radius 2.6 gives a dot five pixels across; the 3.6 of the next style gives seven.
        cell.Disk(centre, centre, 2.6, c);
        break;
    case 2:
        cell.Disk(centre, centre, 3.6, c);
        break;
    case 3:
        cell.Fill(5, 5, 8, 8, c);
        break;
    case 4: // a ring
        cell.Disk(centre, centre, 3.6, c);
        // The inner disc covers the middle 3 x 3 pixels and has to follow the outer one. It is a
        // pale tint of the mark rather than the face colour: a channel of 0 becomes 217.
        cell.Disk(centre, centre, 1.6, TCell::Mix(c, qRgb(255, 255, 255), 0.85));
        break;
    default: // a diamond
        for (int y = 3; y <= 9; ++y) {
            // The half width grows from 0 at row 3 to 3 at row 6 and shrinks again, so the rows
            // are 1, 3, 5, 7, 5, 3 and 1 pixels wide around column 6.
            const int half = 3 - std::abs(y - 6);
            cell.Fill(6 - half, y, 7 + half, y + 1, c);
        }
        break;
    }
}

QImage RadioStrip(TLook look, int styles) {
    const int size = 14;
    // The layout is that of CheckBoxStrip, but the caller sets the number of styles: five make 30
    // cells, 420 pixels wide.
    QImage image = NewStrip(styles * 6, size);
    for (int style = 1; style <= styles; ++style)
        for (int i = 0; i < 6; ++i) {
            TCell cell(image, ((style - 1) * 6 + i) * size, size);
            const TBoxColors c = BoxColors(look, States[i]);
            RadioFrame(cell, look, c);
            if (States[i].Checked)
                RadioMark(cell, style, c.Mark);
        }
    return image;
}

// ---- Expand buttons -----------------------------------------------------------------

// Plus and minus boxes (classic and XP) on 11 x 11 cells: expanded is "checked".
void PlusMinusButton(TCell& cell, TLook look, const TState& s) {
    QRgb frame = look == TLook::XP ? qRgb(122, 152, 175) : qRgb(128, 128, 128);
    QRgb top = qRgb(255, 255, 255);
    QRgb bottom = look == TLook::XP ? qRgb(198, 198, 188) : qRgb(255, 255, 255);
    QRgb sign = qRgb(0, 0, 0);
    // A disabled button loses its gradient, because bottom is set to the same white as top.
    if (s.Disabled) {
        frame = qRgb(190, 190, 190);
        bottom = top;
        sign = qRgb(160, 160, 160);
    } else if (s.Hot) {
        frame = look == TLook::XP ? qRgb(50, 110, 200) : qRgb(64, 64, 64);
        sign = qRgb(0, 40, 140);
    }
    // The box takes pixels 1 to 9 of the cell and leaves a margin of one key-coloured pixel. Its
    // middle is 5, where the two bars of the sign cross.
    cell.Frame(1, 1, 10, 10, frame);
    cell.Gradient(2, 2, 9, 9, top, bottom);
    cell.Fill(3, 5, 8, 6, sign);
    // The horizontal bar is there in both states; adding the vertical one turns the minus into a
    // plus, the sign for collapsed.
    if (!s.Checked)
        cell.Fill(5, 3, 6, 8, sign);
}

// Triangles of the Vista look: an open one pointing right, a filled one pointing down
// and right when expanded.
void TriangleButton(TCell& cell, const TState& s) {
    QRgb outline = s.Disabled ? qRgb(200, 200, 200) : s.Hot ? qRgb(28, 160, 230) : qRgb(140, 140, 140);
    QRgb fill = s.Disabled ? qRgb(200, 200, 200) : s.Hot ? qRgb(60, 190, 245) : qRgb(60, 60, 60);
    if (!s.Checked) {
        // The two slanting edges start at rows 1 and 9 in column 3 and meet at the tip (7, 5). The
        // inside is left in the key colour.
        for (int x = 3; x <= 7; ++x) {
            const int half = 7 - x;
            cell.Pixel(x, 5 - half, outline);
            cell.Pixel(x, 5 + half, outline);
        }
        // Closes the triangle with its upright side, rows 1 to 9 of column 3.
        cell.Fill(3, 1, 4, 10, outline);
        return;
    }
    // Every row ends at column 8 and begins one pixel further left than the one above: row 3 has
    // one pixel, row 8 has six, columns 3 to 8.
    for (int y = 3; y <= 8; ++y)
        cell.Fill(8 - (y - 3), y, 9, y + 1, fill);
}

QImage ExpandStrip(TLook look) {
    const int size = 11;
    QImage image = NewStrip(6, size);
    for (int i = 0; i < 6; ++i) {
        TCell cell(image, i * size, size);
        // Only Vista gets triangles. PlusMinusButton tells XP from the rest, so another look comes
        // out as classic.
        if (look == TLook::Vista)
            TriangleButton(cell, States[i]);
        else
            PlusMinusButton(cell, look, States[i]);
    }
    return image;
}

// The details button of the dialogs: a round button with a chevron, down while the
// details are hidden and up while they show.
QImage DialogExpandStrip() {
    const int size = 15;
    QImage image = NewStrip(6, size);
    for (int i = 0; i < 6; ++i) {
        const TState& s = States[i];
        TCell cell(image, i * size, size);
        const QRgb ring = s.Disabled ? qRgb(200, 200, 200) : s.Hot ? qRgb(60, 127, 177) : qRgb(150, 150, 150);
        const QRgb top = s.Hot ? qRgb(232, 246, 253) : qRgb(255, 255, 255);
        const QRgb bottom = s.Disabled ? qRgb(244, 244, 244) : s.Hot ? qRgb(170, 218, 246) : qRgb(218, 218, 218);
        const QRgb chevron = s.Disabled ? qRgb(180, 180, 180) : qRgb(50, 50, 50);
        cell.Disk(7.5, 7.5, 7.2, ring);
        // 12.4 is twice the radius, so the face gradient runs from 0 to 1 over the disc. The ring
        // is what this smaller disc leaves uncovered of the one before.
        cell.Disk(7.5, 7.5, 6.2, [&](double, double dy) { return TCell::Mix(top, bottom, (dy + 6.2) / 12.4); });
        // Two chevrons, each two pixels thick.
        for (int y0 : {4, 8})
            for (int k = 0; k < 3; ++k) {
                // Unchecked, the arms start at columns 5 and 9 and meet at 7 two rows lower,
                // pointing down; checked, they start at 7 and spread, pointing up. With two pixels
                // per step the chevrons fill rows 4 to 7 and 8 to 11.
                const int y = y0 + k;
                const int left = s.Checked ? 7 - k : 5 + k;
                const int right = s.Checked ? 7 + k : 9 - k;
                cell.Fill(left, y, left + 1, y + 2, chevron);
                cell.Fill(right, y, right + 1, y + 2, chevron);
            }
    }
    return image;
}

// ---- Font-type glyphs ---------------------------------------------------------------

// Two offset letters T of an outline font.
QImage TrueFontGlyph() {
    // The size must stay 13, the cell size of the image list that GetFontTypeImages adds the font
    // glyphs to.
    QImage image = NewStrip(1, 13);
    TCell cell(image, 0, 13);
    const QRgb back = qRgb(128, 128, 128);
    const QRgb front = qRgb(0, 0, 0);
    cell.Fill(0, 1, 8, 3, back);
    cell.Fill(3, 1, 5, 10, back);
    // Drawn second so that the front letter's bar covers part of the back letter's stem.
    cell.Fill(4, 4, 12, 6, front);
    cell.Fill(7, 4, 9, 12, front);
    return image;
}

// A small printer for a device font.
QImage DeviceFontGlyph() {
    QImage image = NewStrip(1, 13);
    TCell cell(image, 0, 13);
    cell.Fill(3, 1, 10, 5, qRgb(255, 255, 255));
    cell.Frame(3, 1, 10, 5, qRgb(0, 0, 0));
    cell.Fill(1, 5, 12, 10, qRgb(128, 128, 128));
    cell.Frame(1, 5, 12, 10, qRgb(0, 0, 0));
    cell.Fill(9, 6, 11, 7, qRgb(0, 255, 0));
    cell.Fill(3, 10, 10, 12, qRgb(255, 255, 255));
    // The frame begins on row 9, the bottom edge of the printer's body, so the sheet and the body
    // share one line instead of showing a double one.
    cell.Frame(3, 9, 10, 12, qRgb(0, 0, 0));
    return image;
}

// The stock button pictures, 16 x 16: a red cross, a blue question mark and a door.
QImage CancelGlyph() {
    QImage image = NewStrip(1, 16);
    TCell cell(image, 0, 16);
    const QRgb red = qRgb(0xC0, 0x00, 0x00);
    // Each step sets two 2 x 2 blocks that overlap those of the step before, which makes thick
    // diagonals without gaps. At step 4 both blocks fall on columns 7 and 8, the crossing.
    for (int i = 0; i < 10; ++i) {
        cell.Fill(3 + i, 3 + i, 5 + i, 5 + i, red);
        cell.Fill(11 - i, 3 + i, 13 - i, 5 + i, red);
    }
    return image;
}

QImage HelpGlyph() {
    QImage image = NewStrip(1, 16);
    TCell cell(image, 0, 16);
    const QRgb blue = qRgb(0x00, 0x00, 0xC0);
    // Bars from top to bottom: the arch, its left end, its right side, the bend and the stem. Row
    // 11 stays empty to set the dot apart.
    cell.Fill(5, 2, 11, 4, blue);
    cell.Fill(3, 4, 5, 6, blue);
    cell.Fill(11, 4, 13, 8, blue);
    cell.Fill(8, 8, 11, 10, blue);
    cell.Fill(7, 10, 9, 11, blue);
    cell.Fill(7, 12, 9, 14, blue);
    return image;
}

QImage CloseGlyph() {
    QImage image = NewStrip(1, 16);
    TCell cell(image, 0, 16);
    // Each step covers part of the one before: the olive door frame, its black outline, the yellow
    // leaf and last the handle.
    cell.Fill(3, 1, 12, 15, qRgb(0x80, 0x80, 0x00));
    cell.Frame(3, 1, 12, 15, qRgb(0x00, 0x00, 0x00));
    cell.Fill(5, 3, 10, 13, qRgb(0xFF, 0xFF, 0x00));
    cell.Fill(8, 7, 9, 9, qRgb(0x00, 0x00, 0x00));
    return image;
}

// ---- The command-link arrow and the message-box pictures ---------------------------

// The command link's green arrow, 16 x 16, on the transparent colour.
QImage CommandLinkArrow() {
    QImage image = NewStrip(1, 16);
    QPainter p(&image);
    // Antialiasing has to stay off here: blended edge pixels would no longer equal the key colour
    // and would remain as a coloured fringe once it is masked out.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1E, 0x8C, 0x2E));
    const QPointF arrow[] = {{2, 6}, {8, 6}, {8, 2}, {14, 8}, {8, 14}, {8, 10}, {2, 10}};
    p.drawPolygon(arrow, 7);
    p.setBrush(QColor(0x7C, 0xD4, 0x6E));
    // A lighter streak along the second row of the shaft. Without a pen the rectangle fills just
    // its 5 x 1 pixels.
    p.drawRect(3, 7, 5, 1);
    return image;
}

// A 32 x 32 icon picture with a transparent background, drawn by Paint.
QImage Icon32(const std::function<void(QPainter&)>& Paint) {
    // The alpha channel takes the place of the key colour, so smooth edges can fade into any
    // background.
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    // Paint receives a painter with antialiasing on and the default pen and brush, so it sets its
    // own before it draws.
    Paint(p);
    return image;
}

QImage DebugIcon() {
    return Icon32([](QPainter& p) {
        p.setPen(QPen(QColor(0x30, 0x30, 0x30), 2));
        // Three pairs of legs, mirrored about x = 16. The inner ends are 6 apart and the outer
        // ones 7, which fans them out: the first leg rises by 2, the last is level.
        for (int i = 0; i < 3; ++i) {
            p.drawLine(QPointF(9, 12 + 6 * i), QPointF(3, 10 + 7 * i));
            p.drawLine(QPointF(23, 12 + 6 * i), QPointF(29, 10 + 7 * i));
        }
        p.drawLine(QPointF(13, 6), QPointF(10, 2));
        p.drawLine(QPointF(19, 6), QPointF(22, 2));
        p.setPen(QPen(QColor(0x20, 0x20, 0x20), 1));
        p.setBrush(QColor(0x40, 0x40, 0x40));
        // The head comes after the feelers and hides their inner ends; the body then overlaps the
        // lower edge of the head.
        p.drawEllipse(QRectF(11, 4, 10, 8));
        p.setBrush(QColor(0xC8, 0x20, 0x20));
        p.drawEllipse(QRectF(8, 9, 16, 21));
        p.drawLine(QPointF(16, 10), QPointF(16, 29));
        p.setBrush(Qt::black);
        p.drawEllipse(QRectF(10.5, 14, 4, 4));
        p.drawEllipse(QRectF(17.5, 19, 4, 4));
    });
}

QImage SmileIcon() {
    return Icon32([](QPainter& p) {
        p.setPen(QPen(QColor(0x80, 0x60, 0x00), 1.5));
        p.setBrush(QColor(0xFF, 0xD8, 0x20));
        p.drawEllipse(QRectF(2, 2, 28, 28));
        p.setBrush(Qt::black);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(10, 9, 4, 6));
        p.drawEllipse(QRectF(18, 9, 4, 6));
        p.setPen(QPen(Qt::black, 2));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock.
        // Starting at 200 degrees and sweeping 140 passes the bottom at 270 and ends at 340, which
        // gives the smile.
        p.drawArc(QRectF(8, 8, 16, 15), 200 * 16, 140 * 16);
    });
}

QImage NewMailIcon() {
    return Icon32([](QPainter& p) {
        p.setPen(QPen(QColor(0x50, 0x50, 0x50), 1));
        p.setBrush(QColor(0xFA, 0xFA, 0xF0));
        // The halves put the one-pixel pen on pixel centres, so the straight edges stay sharp
        // despite antialiasing.
        p.drawRect(QRectF(2.5, 9.5, 25, 18));
        p.drawLine(QPointF(2.5, 9.5), QPointF(15, 20));
        p.drawLine(QPointF(27.5, 9.5), QPointF(15, 20));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xE0, 0x20, 0x20));
        // The red badge is drawn after the envelope and hides its upper right corner; the two
        // white bars on it form an exclamation mark.
        p.drawEllipse(QRectF(20, 2, 11, 11));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(24.5, 4.5, 2, 4));
        p.drawRect(QRectF(24.5, 9.5, 2, 1.5));
    });
}

QImage SantaClausIcon() {
    return Icon32([](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xD0, 0x10, 0x10));
        const QPointF hat[] = {{6, 13}, {26, 13}, {22, 3}, {12, 1}};
        p.drawPolygon(hat, 4);
        p.setBrush(QColor(0xF6, 0xCF, 0xB0));
        p.drawEllipse(QRectF(8, 11, 16, 14));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(9, 0, 6, 6));
        // The brim goes over both the hat's lower edge and the top of the face, so it must follow
        // them.
        p.drawRoundedRect(QRectF(5, 11, 22, 4), 2, 2);
        QPainterPath beard;
        // Both curves join the same end points, and a quadratic curve gets only half way to its
        // control point. At x = 16 the lower edge is at y = 26.5 and the upper at 21.5, which
        // leaves a crescent.
        beard.moveTo(7, 19);
        beard.quadTo(16, 34, 25, 19);
        beard.quadTo(16, 24, 7, 19);
        p.drawPath(beard);
        p.setBrush(Qt::black);
        p.drawEllipse(QRectF(12, 15, 2.5, 2.5));
        p.drawEllipse(QRectF(17.5, 15, 2.5, 2.5));
    });
}

// Shared by both password icons, so a change here shows in each.
void PaintKey(QPainter& p) {
    p.setPen(QPen(QColor(0x80, 0x60, 0x00), 1));
    p.setBrush(QColor(0xF0, 0xC0, 0x30));
    p.drawEllipse(QRectF(2, 8, 13, 13));
    p.drawRect(QRectF(13, 12.5, 16, 4));
    p.drawRect(QRectF(22, 16.5, 3, 5));
    p.drawRect(QRectF(26, 16.5, 3, 4));
    p.setBrush(Qt::transparent);
    p.setBrush(QColor(0x60, 0x40, 0x00));
    // The hole in the key's head is a dark spot, not a transparent one.
    p.drawEllipse(QRectF(5.5, 12.5, 4, 4));
}

QImage PasswordIcon() {
    return Icon32(PaintKey);
}

QImage PasswordErrorIcon() {
    return Icon32([](QPainter& p) {
        PaintKey(p);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xD0, 0x10, 0x10));
        // The badge covers the key's lower right part, including the teeth, and so has to be
        // painted after PaintKey.
        p.drawEllipse(QRectF(16, 16, 15, 15));
        p.setPen(QPen(Qt::white, 2.5));
        p.drawLine(QPointF(20, 20), QPointF(27, 27));
        p.drawLine(QPointF(27, 20), QPointF(20, 27));
    });
}

QImage BirthdayIcon() {
    return Icon32([](QPainter& p) {
        p.setPen(QPen(QColor(0x70, 0x40, 0x20), 1));
        p.setBrush(QColor(0xF8, 0xE0, 0xC8));
        p.drawRect(QRectF(4.5, 16.5, 23, 12));
        p.setBrush(QColor(0xE0, 0x50, 0x90));
        p.drawRect(QRectF(4.5, 16.5, 23, 4));
        p.setPen(Qt::NoPen);
        // Candles stand 7 apart. Each flame starts half a pixel further left and is one pixel
        // wider, so both are centred on x = 9.25 + 7 * i, and the flame ends at y = 8, where the
        // candle begins.
        for (int i = 0; i < 3; ++i) {
            p.setBrush(QColor(0x40, 0x80, 0xE0));
            p.drawRect(QRectF(8 + 7 * i, 8, 2.5, 8));
            p.setBrush(QColor(0xFF, 0xA0, 0x10));
            p.drawEllipse(QRectF(7.5 + 7 * i, 3, 3.5, 5));
        }
    });
}

// The Christmas banner the Christmas box stands under: a night sky with stars, snow and
// a tree, 320 x 80, as JPEG.
QImage ChristmasPicture() {
    // The result is a plain image; the encoding happens in PackagePictureAsJPEG. A new QImage has
    // undefined pixels, so the sky must fill the whole rectangle before anything else is drawn.
    QImage image(320, 80, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    QLinearGradient sky(0, 0, 0, 80);
    sky.setColorAt(0, QColor(0x10, 0x1C, 0x48));
    sky.setColorAt(1, QColor(0x3A, 0x50, 0x8C));
    p.fillRect(image.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF, 0xF4, 0xC0));
    // The remainders scatter the stars in a fixed pattern, the same on each call: star 4 lies at x
    // = 332 % 320 = 12 and y = 4 + 148 % 44 = 20. All stay between y = 4 and 47.
    for (int i = 0; i < 24; ++i)
        p.drawEllipse(QPointF((i * 83) % 320, 4 + (i * 37) % 44), 1.2, 1.2);
    p.setBrush(QColor(0xF4, 0xF8, 0xFF));
    // The ellipse is wider and deeper than the picture, so only its gently curved top shows, as
    // snow from y = 62 down.
    p.drawEllipse(QRectF(-40, 62, 400, 60));
    p.setBrush(QColor(0x5A, 0x32, 0x18));
    p.drawRect(QRectF(152, 62, 16, 10));
    p.setBrush(QColor(0x1E, 0x7A, 0x32));
    // The layers start at y = 10, 26 and 42 and are 26 high, so each overlaps the one above by 10.
    // The lowest ends at 68 and hides the top of the trunk, which is drawn before.
    for (int i = 0; i < 3; ++i) {
        const double top = 10 + 16 * i;
        const double half = 16 + 9 * i;
        const QPointF layer[] = {{160, top}, {160 + half, top + 26}, {160 - half, top + 26}};
        p.drawPolygon(layer, 3);
    }
    p.setBrush(QColor(0xFF, 0xD0, 0x20));
    p.drawEllipse(QPointF(160, 10), 4, 4);
    const QColor balls[] = {QColor(0xE0, 0x20, 0x20), QColor(0x30, 0x60, 0xE0), QColor(0xF0, 0xC0, 0x20)};
    // Positions come from remainders as for the stars, and the three colours repeat in turn: ball
    // 3 is red again, at (143, 51).
    for (int i = 0; i < 9; ++i) {
        p.setBrush(balls[i % 3]);
        p.drawEllipse(QPointF(142 + (i * 13) % 38, 30 + (i * 7) % 30), 2.2, 2.2);
    }
    return image;
}

} // namespace

QImage PackagePicture(const std::string& ResName) {
    struct TPicture {
        const char* Name;
        QImage (*Draw)();
    };
    // Names here must be in upper case, because only the requested name is converted before the
    // comparison. Lambdas without captures turn into plain function pointers, which keeps the
    // table constant.
    static constexpr TPicture pictures[] = {
        {"KXCHECKBOXES", [] { return CheckBoxStrip(TLook::Classic); }},
        {"KXCHECKBOXES_FLAT", [] { return CheckBoxStrip(TLook::Flat); }},
        {"KXCHECKBOXES_XP", [] { return CheckBoxStrip(TLook::XP); }},
        {"KXCHECKBOXES_VISTA", [] { return CheckBoxStrip(TLook::Vista); }},
        {"KXRADIOBUTTONS", [] { return RadioStrip(TLook::Classic, 4); }},
        {"KXRADIOBUTTONS_FLAT", [] { return RadioStrip(TLook::Flat, 4); }},
        {"KXRADIOBUTTONS_XP", [] { return RadioStrip(TLook::XP, 5); }},
        {"KXRADIOBUTTONS_VISTA", [] { return RadioStrip(TLook::Vista, 4); }},
        {"KXEXPANDBUTTONS", [] { return ExpandStrip(TLook::Classic); }},
        {"KXEXPANDBUTTONS_XP", [] { return ExpandStrip(TLook::XP); }},
        {"KXEXPANDBUTTONS_VISTA", [] { return ExpandStrip(TLook::Vista); }},
        {"KXDLGEXPANDBTN", DialogExpandStrip},
        {"KXTRUEFONT", TrueFontGlyph},
        {"KXDEVICEFONT", DeviceFontGlyph},
        {"KXBBCANCEL", CancelGlyph},
        {"KXBBHELP", HelpGlyph},
        {"KXBBCLOSE", CloseGlyph},
        {"CMDBTM", CommandLinkArrow},
        {"MBICO_DEBUG", DebugIcon},
        {"MBICO_SMILE", SmileIcon},
        {"MBICO_NEWMAIL", NewMailIcon},
        {"MBICO_STCLAUS", SantaClausIcon},
        {"MBICO_PASSWORD", PasswordIcon},
        {"MBICO_PASSERROR", PasswordErrorIcon},
        {"MBICO_BIRTHDAY", BirthdayIcon},
        {"MBJPG_CHRISTMAS", ChristmasPicture},
    };
    // Resource names are found without regard to case.
    std::string name = ResName;
    // Converts only the letters a to z, independent of the locale.
    for (char& c : name)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    for (const TPicture& picture : pictures)
        if (name == picture.Name)
            return picture.Draw();
    // The null image is the sign for "no such name": LoadPackageBitmap then turns to the program's
    // resources and PackagePictureAsJPEG returns an empty array.
    return QImage();
}

QByteArray PackagePictureAsJPEG(const std::string& ResName) {
    const QImage picture = PackagePicture(ResName);
    if (picture.isNull())
        return {};
    // Declared before the buffer that writes into it, so that it outlives the buffer.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // JPEG has no alpha channel, so the picture is first brought to RGB32. The 90 is Qt's quality
    // setting on its scale from 0 to 100.
    picture.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPG", 90);
    return bytes;
}
