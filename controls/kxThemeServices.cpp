/*
 * Paints push, tool-bar and drop-down buttons pixel by pixel into an off-screen image and then
 * puts that on the device context. DrawElement asks for the current look, lets the element's state
 * choose a TFace or none, and has PaintFace and PaintArrow turn the result into pixels. Look and
 * theme switch are asked for again at each call, so nothing here needs resetting when the scheme
 * changes. DrawParentBackground works separately: it makes the parent paint itself into the
 * child's device context.
 */
#include "controls/kxThemeServices.h"

#include "controls/kxXPUtils.h"

#include "platform/vcl/Messages.h"

#include <QColor>
#include <QImage>

#include <optional>

using vcl::TRect;

namespace {

// ---- Looks --------------------------------------------------------------------------

enum class TLook { LunaBlue, LunaOlive, LunaSilver, Aero };

TLook CurrentLook() {
    switch (GetWindowsScheme()) {
    case 1:
        return TLook::LunaBlue;
    case 2:
        return TLook::LunaOlive;
    case 3:
        return TLook::LunaSilver;
    default:
        return TLook::Aero;
    }
}

bool IsLuna(TLook look) {
    return look != TLook::Aero;
}

// A framed face: the border, an optional ring inside it, and the face in two halves,
// each a vertical gradient.
struct TFace {
    QRgb Border;
    // Without a ring the face reaches the border; with one it starts a pixel further in.
    std::optional<QRgb> Ring;
    // When UpperBottom equals LowerTop the two gradients join into one smooth run; when they
    // differ, a hard edge shows across the middle.
    QRgb UpperTop;
    QRgb UpperBottom;
    QRgb LowerTop;
    QRgb LowerBottom;
};

// Four equal colours turn both gradients into one flat fill.
TFace Solid(QRgb border, QRgb face) {
    return {border, std::nullopt, face, face, face, face};
}

// The border colour of Luna's push buttons in each colour.
QRgb LunaBorder(TLook look) {
    switch (look) {
    case TLook::LunaOlive:
        return qRgb(0x37, 0x62, 0x2E);
    case TLook::LunaSilver:
        return qRgb(0x2E, 0x3B, 0x4D);
    // The default branch serves the blue scheme, here and in the two ring functions below.
    default:
        return qRgb(0x00, 0x3C, 0x74);
    }
}

QRgb LunaHotRing(TLook look) {
    switch (look) {
    case TLook::LunaOlive:
        return qRgb(0xE2, 0xA9, 0x4B);
    case TLook::LunaSilver:
        return qRgb(0xFF, 0xC1, 0x6B);
    default:
        return qRgb(0xF8, 0xB3, 0x30);
    }
}

QRgb LunaDefaultRing(TLook look) {
    switch (look) {
    case TLook::LunaOlive:
        return qRgb(0xA2, 0xB8, 0x7A);
    case TLook::LunaSilver:
        return qRgb(0xA6, 0xA7, 0xC4);
    default:
        return qRgb(0x69, 0x82, 0xEE);
    }
}

TFace LunaPushButton(TLook look, TThemedButton state) {
    const QRgb border = LunaBorder(look);
    const QRgb top = qRgb(0xFF, 0xFF, 0xFF);
    // Silver gets a cooler grey for the middle and bottom, while blue and olive share the warmer
    // one. The middle colour ends the upper half and starts the lower one, so Luna faces show no
    // edge.
    const QRgb middle = look == TLook::LunaSilver ? qRgb(0xEE, 0xEE, 0xF2) : qRgb(0xF4, 0xF4, 0xF0);
    const QRgb bottom = look == TLook::LunaSilver ? qRgb(0xD4, 0xD3, 0xDC) : qRgb(0xD6, 0xD0, 0xC5);
    switch (state) {
    case tbPushButtonHot:
        return {border, LunaHotRing(look), top, middle, middle, bottom};
    case tbPushButtonPressed:
        // The pressed gradient runs the other way, darker at the top and lighter towards the
        // bottom, which makes the button look pushed in.
        return {border,
                std::nullopt,
                qRgb(0xE6, 0xE6, 0xDF),
                qRgb(0xEA, 0xEA, 0xE4),
                qRgb(0xEA, 0xEA, 0xE4),
                qRgb(0xF0, 0xF0, 0xEA)};
    case tbPushButtonDisabled:
        // A disabled button looks the same in all three Luna colours, border included.
        return Solid(qRgb(0xC9, 0xC7, 0xBA), qRgb(0xF5, 0xF4, 0xEA));
    case tbPushButtonDefaulted:
        return {border, LunaDefaultRing(look), top, middle, middle, bottom};
    // Besides the normal state this catches tbButtonDontCare and values outside the enumeration,
    // so there is a face for any number cast to the state.
    default:
        return {border, std::nullopt, top, middle, middle, bottom};
    }
}

// Unlike Luna, the idle, hot, pressed and defaulted faces jump in colour at the middle, idle from
// 0xEB to 0xDD, which gives the glossy two-part look. Every Aero state has a ring, so its face
// begins two pixels in.
TFace AeroPushButton(TThemedButton state) {
    const QRgb ring = qRgb(0xFC, 0xFC, 0xFC);
    switch (state) {
    case tbPushButtonHot:
        return {qRgb(0x3C, 0x7F, 0xB1), ring, qRgb(0xEA, 0xF6, 0xFD), qRgb(0xD9, 0xF0, 0xFC), qRgb(0xBE, 0xE6, 0xFD),
                qRgb(0xA7, 0xD9, 0xF5)};
    case tbPushButtonPressed:
        return {qRgb(0x2C, 0x62, 0x8B), qRgb(0x9E, 0xB0, 0xBA), qRgb(0xE5, 0xF4, 0xFC),
                qRgb(0xC4, 0xE5, 0xF6), qRgb(0x98, 0xD1, 0xEF), qRgb(0x68, 0xB3, 0xDB)};
    case tbPushButtonDisabled:
        return {qRgb(0xAD, 0xB2, 0xB5), ring, qRgb(0xF4, 0xF4, 0xF4), qRgb(0xF4, 0xF4, 0xF4), qRgb(0xF4, 0xF4, 0xF4),
                qRgb(0xF4, 0xF4, 0xF4)};
    case tbPushButtonDefaulted:
        return {qRgb(0x3C, 0x7F, 0xB1), qRgb(0x48, 0xD8, 0xFB), qRgb(0xF2, 0xF2, 0xF2),
                qRgb(0xEB, 0xEB, 0xEB), qRgb(0xDD, 0xDD, 0xDD), qRgb(0xCF, 0xCF, 0xCF)};
    default:
        return {qRgb(0x70, 0x70, 0x70), ring, qRgb(0xF2, 0xF2, 0xF2), qRgb(0xEB, 0xEB, 0xEB), qRgb(0xDD, 0xDD, 0xDD),
                qRgb(0xCF, 0xCF, 0xCF)};
    }
}

// Tool-bar buttons show no face while idle or disabled.
std::optional<TFace> ToolButton(TLook look, TThemedToolBar state) {
    if (IsLuna(look)) {
        // One border serves the three Luna colours, since this branch does not look at the colour
        // again.
        const QRgb border = qRgb(0x8E, 0x9A, 0xA8);
        switch (state) {
        case ttbButtonHot:
            return TFace{border,
                         std::nullopt,
                         qRgb(0xFF, 0xFF, 0xFF),
                         qRgb(0xF4, 0xF4, 0xF0),
                         qRgb(0xF4, 0xF4, 0xF0),
                         qRgb(0xE8, 0xE8, 0xE1)};
        case ttbButtonPressed:
            return TFace{border,
                         std::nullopt,
                         qRgb(0xDE, 0xDE, 0xD6),
                         qRgb(0xE6, 0xE6, 0xE0),
                         qRgb(0xE6, 0xE6, 0xE0),
                         qRgb(0xEF, 0xEF, 0xEA)};
        case ttbButtonChecked:
            return Solid(border, qRgb(0xFF, 0xFF, 0xFF));
        case ttbButtonCheckedHot:
            return Solid(border, qRgb(0xF5, 0xF5, 0xF1));
        // The empty result makes DrawElement return without drawing, so whatever lies behind the
        // button stays visible.
        default:
            return std::nullopt;
        }
    }
    switch (state) {
    case ttbButtonHot:
        return TFace{qRgb(0x7D, 0xA2, 0xCE), qRgb(0xFA, 0xFC, 0xFE), qRgb(0xEB, 0xF4, 0xFD),
                     qRgb(0xE3, 0xEF, 0xFC), qRgb(0xE3, 0xEF, 0xFC), qRgb(0xDB, 0xEA, 0xFC)};
    case ttbButtonPressed:
        return TFace{qRgb(0x6E, 0x8E, 0xB5), std::nullopt,           qRgb(0xC1, 0xD9, 0xF5),
                     qRgb(0xCB, 0xDF, 0xF7), qRgb(0xCB, 0xDF, 0xF7), qRgb(0xD6, 0xE6, 0xF9)};
    case ttbButtonChecked:
        return Solid(qRgb(0x7D, 0xA2, 0xCE), qRgb(0xD6, 0xE6, 0xF9));
    case ttbButtonCheckedHot:
        return TFace{qRgb(0x6E, 0x8E, 0xB5), std::nullopt,           qRgb(0xC4, 0xDA, 0xF5),
                     qRgb(0xBD, 0xD5, 0xF3), qRgb(0xBD, 0xD5, 0xF3), qRgb(0xB6, 0xD0, 0xF0)};
    default:
        return std::nullopt;
    }
}

// The drop-down button's face (none for Aero's idle and disabled button) and arrow.
std::optional<TFace> ComboButton(TLook look, TThemedComboBox state) {
    if (IsLuna(look)) {
        switch (state) {
        case tcDropDownButtonHot:
            return TFace{qRgb(0xB9, 0xCB, 0xF6), std::nullopt,           qRgb(0xD2, 0xDE, 0xFC),
                         qRgb(0xC5, 0xD5, 0xFB), qRgb(0xC5, 0xD5, 0xFB), qRgb(0xB8, 0xCD, 0xFA)};
        case tcDropDownButtonPressed:
            return TFace{qRgb(0xB9, 0xCB, 0xF6), std::nullopt,           qRgb(0x9C, 0xB6, 0xF4),
                         qRgb(0xB1, 0xC6, 0xF7), qRgb(0xB1, 0xC6, 0xF7), qRgb(0xC6, 0xD6, 0xFA)};
        case tcDropDownButtonDisabled:
            return Solid(qRgb(0xE3, 0xE1, 0xD5), qRgb(0xF5, 0xF4, 0xEA));
        // Luna's idle drop-down button keeps a face, unlike Aero's, and tcComboBoxDontCare gets
        // the same one.
        default:
            return TFace{qRgb(0xB9, 0xCB, 0xF6), std::nullopt,           qRgb(0xC1, 0xD3, 0xFB),
                         qRgb(0xB2, 0xC8, 0xF9), qRgb(0xB2, 0xC8, 0xF9), qRgb(0xA4, 0xBE, 0xF8)};
        }
    }
    switch (state) {
    case tcDropDownButtonHot:
        // The Aero faces are borrowed from the push button, ring included, so a change to those
        // colours shows up here too.
        return AeroPushButton(tbPushButtonHot);
    case tcDropDownButtonPressed:
        return AeroPushButton(tbPushButtonPressed);
    default:
        return std::nullopt;
    }
}

QRgb ComboArrow(TLook look, TThemedComboBox state) {
    // Only the disabled state changes the arrow; hot and pressed buttons show that state through
    // their face alone.
    if (state == tcDropDownButtonDisabled)
        return IsLuna(look) ? qRgb(0xC9, 0xC7, 0xBA) : qRgb(0xA0, 0xA0, 0xA0);
    return IsLuna(look) ? qRgb(0x4D, 0x61, 0x85) : qRgb(0x00, 0x00, 0x00);
}

// ---- Pixels -------------------------------------------------------------------------

QRgb Mix(QRgb a, QRgb b, int i, int n) {
    // i runs from 0 to n - 1, so both end colours are met exactly. From 255 to 244 over 5 rows,
    // row 2 gives 255 + (-11 * 2) / 4 = 250, the integer division dropping the fraction. A single
    // row takes the first colour, which also avoids dividing by zero.
    auto channel = [&](int x, int y) { return n > 1 ? x + (y - x) * i / (n - 1) : x; };
    return qRgb(channel(qRed(a), qRed(b)), channel(qGreen(a), qGreen(b)), channel(qBlue(a), qBlue(b)));
}

// Right and bottom are exclusive, and a range whose end is not beyond its start paints nothing;
// PaintFace relies on this for very low images.
void FillRows(QImage& image, int left, int right, int top, int bottom, QRgb from, QRgb to) {
    for (int y = top; y < bottom; ++y) {
        const QRgb c = Mix(from, to, y - top, bottom - top);
        for (int x = left; x < right; ++x)
            image.setPixel(x, y, c);
    }
}

// Draws a frame one pixel thick, inset pixels from the edge: 0 is the border, 1 the ring.
void FrameRing(QImage& image, int inset, QRgb c) {
    const int w = image.width();
    const int h = image.height();
    for (int x = inset; x < w - inset; ++x) {
        image.setPixel(x, inset, c);
        image.setPixel(x, h - 1 - inset, c);
    }
    for (int y = inset; y < h - inset; ++y) {
        image.setPixel(inset, y, c);
        image.setPixel(w - 1 - inset, y, c);
    }
}

// The face on a transparent image: rounded by leaving the four corner pixels out.
void PaintFace(QImage& image, const TFace& face) {
    const int w = image.width();
    const int h = image.height();
    // With a ring and a height of 21, the upper half fills rows 2 to 9 and the lower half rows 10
    // to 18, leaving rows 1 and 19 to the ring and 0 and 20 to the border. At a height of 3 both
    // halves are empty and the frames alone remain.
    const int inset = face.Ring ? 2 : 1;
    const int middle = h / 2;
    FillRows(image, inset, w - inset, inset, middle, face.UpperTop, face.UpperBottom);
    FillRows(image, inset, w - inset, std::max(middle, inset), h - inset, face.LowerTop, face.LowerBottom);
    if (face.Ring)
        FrameRing(image, 1, *face.Ring);
    FrameRing(image, 0, face.Border);
    // This has to come last, because the border has just coloured the corners. setPixel replaces
    // the pixel instead of blending, so a zero alpha really makes it transparent again.
    for (auto [x, y] : {std::pair{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}})
        image.setPixel(x, y, qRgba(0, 0, 0, 0));
}

// A downward arrow seven pixels wide, centred.
void PaintArrow(QImage& image, QRgb c) {
    // The four rows are 7, 5, 3 and 1 pixels wide. In a 17 x 21 image cx is 8 and top is 8, so the
    // first row covers x 5 to 11 and the tip lies at (8, 11). The bounds test in the loop is
    // needed for images smaller than the arrow.
    const int cx = image.width() / 2;
    const int top = (image.height() - 4) / 2;
    for (int k = 0; k < 4; ++k)
        for (int x = cx - 3 + k; x <= cx + 3 - k; ++x)
            if (x >= 0 && x < image.width() && top + k >= 0 && top + k < image.height())
                image.setPixel(x, top + k, c);
}

QImage Transparent(const TRect& R) {
    // The format needs an alpha channel for the cut corners, and a new QImage has undefined pixels
    // until it is filled.
    QImage image(R.Width(), R.Height(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// Three pixels each way is the least that leaves one face pixel inside a plain border. Empty
// rectangles fail as well, so no image is created for them.
bool Paintable(const TRect& R) {
    return R.Width() >= 3 && R.Height() >= 3;
}

// The frame width of each element, on every side.
int ContentInset(TThemedElement element) {
    switch (element) {
    case teButton:
        // Room for the border, a possible ring and one more pixel.
        return 3;
    case teToolBar:
        return 2;
    default:
        return 1;
    }
}

} // namespace

bool TThemeServices::ThemesAvailable() const {
    return InitUXTheme();
}

bool TThemeServices::ThemesEnabled() const {
    return XPTheme();
}

// The state is stored as a bare number that only has meaning together with the element: 5 is a
// defaulted push button but a checked tool-bar button. DrawElement picks the enumeration to cast
// back to by Element, so the two must be kept together.
TThemedElementDetails TThemeServices::GetElementDetails(TThemedButton Detail) const {
    return {teButton, int32_t(Detail)};
}

TThemedElementDetails TThemeServices::GetElementDetails(TThemedToolBar Detail) const {
    return {teToolBar, int32_t(Detail)};
}

TThemedElementDetails TThemeServices::GetElementDetails(TThemedComboBox Detail) const {
    return {teComboBox, int32_t(Detail)};
}

void TThemeServices::DrawElement(win::HDC DC, const TThemedElementDetails& Details, const TRect& R) const {
    // Without a visual style there is no element to paint: the caller draws the classic look.
    if (!ThemesEnabled() || !Paintable(R))
        return;
    // Read once, so that face and arrow of one drawing belong to the same look.
    const TLook look = CurrentLook();
    QImage image = Transparent(R);
    switch (Details.Element) {
    case teButton: {
        const auto state = TThemedButton(Details.State);
        PaintFace(image, IsLuna(look) ? LunaPushButton(look, state) : AeroPushButton(state));
        break;
    }
    case teToolBar:
        if (auto face = ToolButton(look, TThemedToolBar(Details.State)))
            PaintFace(image, *face);
        else
            return;
        break;
    case teComboBox: {
        const auto state = TThemedComboBox(Details.State);
        // A missing face does not end the drawing here as it does for the tool bar: Aero's idle
        // and disabled buttons still need their arrow.
        if (auto face = ComboButton(look, state))
            PaintFace(image, *face);
        PaintArrow(image, ComboArrow(look, state));
        break;
    }
    }
    win::DrawImage(DC, R, image);
}

TRect TThemeServices::ContentRect(win::HDC, const TThemedElementDetails& Details, const TRect& BoundingRect) const {
    // The inset depends on the element alone, not on its state, so a caption does not move when a
    // button becomes hot or pressed. A push button of (0, 0, 75, 25) leaves (3, 3, 72, 22).
    const int inset = ContentInset(Details.Element);
    return {BoundingRect.Left + inset, BoundingRect.Top + inset, BoundingRect.Right - inset,
            BoundingRect.Bottom - inset};
}

bool TThemeServices::HasTransparentParts(const TThemedElementDetails&) const {
    // Every element leaves its corners out, and the idle ones all of themselves.
    return true;
}

void TThemeServices::DrawIcon(win::HDC DC, const TThemedElementDetails&, const TRect& R,
                              const vcl::TCustomImageList* Images, int32_t Index) const {
    // A missing list or an index outside it, such as -1, draws nothing. The theme switch is not
    // consulted here, so the icon appears even where DrawElement would paint nothing.
    if (!Images || Index < 0 || Index >= Images->Count())
        return;
    win::DrawImage(DC, win::RECT{R.Left, R.Top, R.Right, R.Bottom}, Images->ImageAt(Index));
}

void TThemeServices::DrawParentBackground(vcl::TWinControl* Window, win::HDC DC, const TThemedElementDetails* Details,
                                          bool OnlyIfTransparent, const TRect* Bounds) const {
    if (Window == nullptr || Window->Parent() == nullptr || DC == nullptr)
        return;
    // Without Details there is no element to ask about, and the parent is painted regardless of
    // OnlyIfTransparent.
    if (OnlyIfTransparent && Details != nullptr && !HasTransparentParts(*Details))
        return;
    const TRect area = Bounds ? *Bounds : Window->ClientRect();
    // The destructor puts the clip region and window origin back on every way out, including an
    // exception from the parent's painting. The state must be saved before the clipping below and
    // stay alive until both messages have been handled.
    struct TSavedDC {
        win::HDC DC;
        int Level;
        ~TSavedDC() { win::RestoreDC(DC, Level); }
    } saved{DC, win::SaveDC(DC)};
    // Clipping comes before the origin is moved because area is in the window's own coordinates;
    // afterwards the same numbers would mean a different place.
    win::IntersectClipRect(DC, area.Left, area.Top, area.Right, area.Bottom);
    // The parent paints in its own coordinates: its point (Left, Top) is our (0, 0).
    win::POINT origin;
    win::GetWindowOrgEx(DC, &origin);
    // For a window at (10, 20) with origin (0, 0), the origin becomes (10, 20), so what the parent
    // draws at (10, 20) lands on the window's top-left corner. Adding to the present origin keeps
    // any shift the caller had already set.
    win::SetWindowOrgEx(DC, origin.X + Window->Left(), origin.Y + Window->Top(), nullptr);
    const auto dc = reinterpret_cast<win::WPARAM>(DC);
    // The background is erased first, since doing it after WM_PAINT would wipe out what the parent
    // had drawn. Both messages carry the device context, so the parent paints into it and not onto
    // its own surface.
    Window->Parent()->Perform(win::WM_ERASEBKGND, dc, win::LPARAM(dc));
    Window->Parent()->Perform(win::WM_PAINT, dc, 0);
}
