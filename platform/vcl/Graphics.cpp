/*
 * Reproduces a GDI-style drawing model on top of QImage and a win layer: drawing tools, canvases,
 * bitmaps, icons and a picture that holds one graphic. Fonts, pens and brushes create their GDI
 * object on first request and drop it when a property changes; the change notice makes the canvas
 * deselect it, and RequiredState selects the current one before the next drawing call. A bitmap
 * keeps its pixels in a QImage that its canvas paints on, so painting must be finished before the
 * pixels are read or replaced. Change notices travel from canvas to graphic to picture to the
 * outside listener. Pictures find the class for a file or clipboard format in process-wide tables,
 * build and load a new graphic, and take it over once that has succeeded.
 */
#include "platform/vcl/Graphics.h"

#include "platform/vcl/SysConst.h"
#include "platform/win/CodePage.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cstring>
#include <utility>

namespace vcl {

namespace {

// A %s here is filled from the argument list passed where the exception is thrown, so a changed
// text has to keep the same placeholders.
const TResStringRec SUnknownExtension("Unbekannte Grafikdatei-Erweiterung (.%s)");
const TResStringRec SUnknownClipboardFormat("Nicht unterstütztes Zwischenablageformat");
const TResStringRec SInvalidBitmap("Bitmap-Grafik ist ungültig");
const TResStringRec SInvalidIcon("Symbol-Grafik ist ungültig");
const TResStringRec SScanLine("Zeilenindex außerhalb des gültigen Bereichs");
const TResStringRec SChangeIconSize("Die Größe eines Symbols kann nicht geändert werden");
const TResStringRec SNoCanvasHandle("Zeichenfläche erlaubt kein Zeichnen");
const TResStringRec SResNotFound("Ressource %s wurde nicht gefunden");
const TResStringRec SIconToClipboard("Die Zwischenablage unterstützt keine Symbole");
const TResStringRec SBitmapsDescription("Bitmaps");
const TResStringRec SIconsDescription("Symbole");

// Works byte by byte in code page 1252, so umlauts are folded too. The cast to unsigned char keeps
// bytes above 127 from turning into negative values.
std::string lowerCase(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = char(win::CharLower1252(static_cast<unsigned char>(c)));
    return out;
}

QString qstr(std::string_view text) {
    const std::u16string wide = win::AnsiToWide(text);
    return QString::fromUtf16(wide.data(), qsizetype(wide.size()));
}

// The bytes from the stream's position to its end.
QByteArray readRest(TStream* Stream) {
    // A short read does not end the loop, since a stream may deliver less than was asked for; only
    // a count of zero or below does.
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const int32_t n = Stream->Read(buffer, int32_t(sizeof(buffer)));
        if (n <= 0)
            break;
        bytes.append(buffer, n);
    }
    return bytes;
}

// Empty data is skipped altogether, so the stream sees no call for it.
void writeAll(TStream* Stream, const QByteArray& bytes) {
    if (!bytes.isEmpty())
        Stream->WriteBuffer(bytes.constData(), int32_t(bytes.size()));
}

// ---- Colour identifiers ---------------------------------------------------------------

struct ColorIdent {
    TColor Value;
    const char* Name;
};

// Lookups run from the top and stop at the first hit. Should two names share a value, the upper
// one is the name that ColorToIdent reports, while IdentToColor still accepts both.
constexpr ColorIdent kColors[] = {
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"},
    {clSkyBlue, "clSkyBlue"},
    {clCream, "clCream"},
    {clMedGray, "clMedGray"},
    {clActiveBorder, "clActiveBorder"},
    {clActiveCaption, "clActiveCaption"},
    {clAppWorkSpace, "clAppWorkSpace"},
    {clBackground, "clBackground"},
    {clBtnFace, "clBtnFace"},
    {clBtnHighlight, "clBtnHighlight"},
    {clBtnShadow, "clBtnShadow"},
    {clBtnText, "clBtnText"},
    {clCaptionText, "clCaptionText"},
    {clDefault, "clDefault"},
    {clGradientActiveCaption, "clGradientActiveCaption"},
    {clGradientInactiveCaption, "clGradientInactiveCaption"},
    {clGrayText, "clGrayText"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clHotLight, "clHotLight"},
    {clInactiveBorder, "clInactiveBorder"},
    {clInactiveCaption, "clInactiveCaption"},
    {clInactiveCaptionText, "clInactiveCaptionText"},
    {clInfoBk, "clInfoBk"},
    {clInfoText, "clInfoText"},
    {clMenu, "clMenu"},
    {clMenuBar, "clMenuBar"},
    {clMenuHighlight, "clMenuHighlight"},
    {clMenuText, "clMenuText"},
    {clNone, "clNone"},
    {clScrollBar, "clScrollBar"},
    {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clWindowText, "clWindowText"},
};

} // namespace

// A negative value has its top bit set and names a system colour by the index in its low byte:
// 0x8000000F asks for system colour 15. Other values already are a COLORREF, with red in the
// lowest byte, and pass through unchanged.
win::COLORREF ColorToRGB(TColor Color) {
    if (Color < 0)
        return win::GetSysColor(Color & 0xFF);
    return win::COLORREF(Color);
}

// Compares the value as given, without resolving system colours, so a system colour keeps its
// symbolic name. Ident is left untouched when nothing matches.
bool ColorToIdent(int32_t Color, std::string& Ident) {
    for (const ColorIdent& c : kColors)
        if (c.Value == Color) {
            Ident = c.Name;
            return true;
        }
    return false;
}

// Both sides are lowered before the comparison, so "CLRED" finds clRed. Color is written only on
// success, which StringToColor relies on with its uninitialised variable.
bool IdentToColor(const std::string& Ident, int32_t& Color) {
    const std::string wanted = lowerCase(Ident);
    for (const ColorIdent& c : kColors)
        if (lowerCase(c.Name) == wanted) {
            Color = c.Value;
            return true;
        }
    return false;
}

std::string ColorToString(TColor Color) {
    std::string ident;
    if (ColorToIdent(Color, ident))
        return ident;
    // Colours without a name become eight hex digits from the highest nibble down, so 0x0012AB34
    // gives "$0012AB34". The unsigned cast keeps negative values from shifting in sign bits.
    static const char digits[] = "0123456789ABCDEF";
    std::string out = "$";
    for (int shift = 28; shift >= 0; shift -= 4)
        out += digits[(uint32_t(Color) >> shift) & 0xF];
    return out;
}

// The counterpart of ColorToString: names are tried first, and other text is left to StrToInt,
// which also decides what happens when it is no number.
TColor StringToColor(const std::string& S) {
    int32_t color;
    if (IdentToColor(S, color))
        return color;
    return StrToInt(S);
}

void GetColorValues(const std::function<void(const std::string&)>& Proc) {
    for (const ColorIdent& c : kColors)
        Proc(c.Name);
}

// ---- Pens, brushes and fonts --------------------------------------------------------

void TGraphicsObject::Changed() {
    if (OnChange)
        OnChange(this);
}

namespace {

// The fallback to 96 also keeps zero out of FPixelsPerInch, which TFont::Size uses as a divisor.
int32_t screenPixelsPerInch() {
    win::HDC dc = win::GetDC(0);
    const int ppi = win::GetDeviceCaps(dc, win::LOGPIXELSY);
    win::ReleaseDC(0, dc);
    return ppi > 0 ? ppi : 96;
}

} // namespace

TFont::TFont() : FName("MS Sans Serif"), FPixelsPerInch(screenPixelsPerInch()) {
    // A negative height means character height without internal leading, as GDI defines it. Eight
    // points at 96 pixels per inch are 8 * 96 / 72 = 10.67, rounded by MulDiv to a height of -11.
    FHeight = -win::MulDiv(8, FPixelsPerInch, 72);
}

TFont::~TFont() {
    FreeHandle();
}

// Const because the handle is a cache that Handle() refills on demand. The member is emptied
// before the object is deleted, so no stale pointer remains.
void TFont::FreeHandle() const {
    if (FHandle)
        win::DeleteObject(std::exchange(FHandle, nullptr));
}

// The handle describes the old properties, so it goes before the listeners hear of the change;
// whoever asks for Handle() from then on gets a font built from the new values.
void TFont::Changed() {
    FreeHandle();
    TGraphicsObject::Changed();
}

// Copies the fields directly instead of through the setters, so listeners get one notice rather
// than one per property. The source's handle is not taken along; this font builds its own when
// needed.
void TFont::Assign(const TPersistent* Source) {
    if (auto* f = dynamic_cast<const TFont*>(Source)) {
        if (f == this)
            return;
        FName = f->FName;
        FHeight = f->FHeight;
        FStyle = f->FStyle;
        FColor = f->FColor;
        FCharset = f->FCharset;
        FPitch = f->FPitch;
        FOrientation = f->FOrientation;
        FQuality = f->FQuality;
        FPixelsPerInch = f->FPixelsPerInch;
        Changed();
        return;
    }
    TPersistent::Assign(Source);
}

void TFont::SetName(const std::string& Value) {
    if (ChangeValue(FName, Value))
        Changed();
}

void TFont::SetHeight(int32_t Value) {
    if (ChangeValue(FHeight, Value))
        Changed();
}

// Turns the height back into points: a height of -11 at 96 pixels per inch gives 11 * 72 / 96 =
// 8.25, rounded to 8. A positive height therefore reads as a negative size.
int32_t TFont::Size() const {
    return -win::MulDiv(FHeight, 72, FPixelsPerInch);
}

// The size is not stored but converted to a height, so SetHeight decides whether anything changed
// and two sizes that round to the same height count as equal.
void TFont::SetSize(int32_t Value) {
    SetHeight(-win::MulDiv(Value, FPixelsPerInch, 72));
}

void TFont::SetStyle(TFontStyles Value) {
    if (ChangeValue(FStyle, Value))
        Changed();
}

void TFont::SetColor(TColor Value) {
    // The colour is not part of the font object: only the listeners hear of it.
    if (ChangeValue(FColor, Value))
        TGraphicsObject::Changed();
}

void TFont::SetCharset(TFontCharset Value) {
    if (ChangeValue(FCharset, Value))
        Changed();
}

void TFont::SetPitch(TFontPitch Value) {
    if (ChangeValue(FPitch, Value))
        Changed();
}

void TFont::SetOrientation(int32_t Value) {
    if (ChangeValue(FOrientation, Value))
        Changed();
}

void TFont::SetQuality(TFontQuality Value) {
    if (ChangeValue(FQuality, Value))
        Changed();
}

// Maps the properties to the structure from which both the GDI font and the Qt font are made, so a
// new property has to be entered here to have an effect on either.
win::LOGFONTA TFont::LogFont() const {
    win::LOGFONTA lf;
    lf.lfHeight = FHeight;
    // Escapement and orientation get the same value, so the line of text and its characters turn
    // together.
    lf.lfEscapement = lf.lfOrientation = FOrientation;
    lf.lfWeight = FStyle.Contains(fsBold) ? win::FW_BOLD : win::FW_NORMAL;
    lf.lfItalic = FStyle.Contains(fsItalic);
    lf.lfUnderline = FStyle.Contains(fsUnderline);
    lf.lfStrikeOut = FStyle.Contains(fsStrikeOut);
    lf.lfCharSet = FCharset;
    lf.lfPitchAndFamily = FPitch == fpFixed ? win::FIXED_PITCH : FPitch == fpVariable ? win::VARIABLE_PITCH : 0;
    switch (FQuality) {
    case fqNonAntialiased:
        lf.lfQuality = win::NONANTIALIASED_QUALITY;
        break;
    case fqAntialiased:
        lf.lfQuality = win::ANTIALIASED_QUALITY;
        break;
    default:
        lf.lfQuality = win::DEFAULT_QUALITY;
        break;
    }
    // The face name field has a fixed length and needs room for the terminating zero, so longer
    // names are cut to LF_FACESIZE - 1 bytes.
    const size_t n = std::min(FName.size(), size_t(win::LF_FACESIZE - 1));
    std::memcpy(lf.lfFaceName, FName.data(), n);
    lf.lfFaceName[n] = '\0';
    return lf;
}

// The font keeps ownership of the returned handle. It stays valid until the next property change
// other than the colour, which leaves the handle alone.
win::HFONT TFont::Handle() const {
    if (!FHandle) {
        const win::LOGFONTA lf = LogFont();
        FHandle = win::CreateFontIndirectA(&lf);
    }
    return FHandle;
}

// Reads the properties back from a foreign font object, so that the getters agree with the handle.
// Null and the handle already held are ignored.
void TFont::SetHandle(win::HFONT Value) {
    if (!Value || Value == FHandle)
        return;
    const win::LOGFONTA lf = Value->Log;
    FreeHandle();
    // The length is bounded because the name may fill the whole array without a terminating zero.
    FName = std::string(lf.lfFaceName, strnlen(lf.lfFaceName, win::LF_FACESIZE));
    FHeight = lf.lfHeight;
    TFontStyles style;
    if (lf.lfWeight >= win::FW_BOLD)
        style.Include(fsBold);
    if (lf.lfItalic)
        style.Include(fsItalic);
    if (lf.lfUnderline)
        style.Include(fsUnderline);
    if (lf.lfStrikeOut)
        style.Include(fsStrikeOut);
    FStyle = style;
    FCharset = lf.lfCharSet;
    // The low two bits of the field hold the pitch; the bits above them hold the font family,
    // which is not kept.
    FPitch = (lf.lfPitchAndFamily & 3) == win::FIXED_PITCH      ? fpFixed
             : (lf.lfPitchAndFamily & 3) == win::VARIABLE_PITCH ? fpVariable
                                                                : fpDefault;
    FOrientation = lf.lfEscapement;
    // The font takes the object over (a stock object stays shared).
    FHandle = Value->Stock ? win::CreateFontIndirectA(&lf) : Value;
    // The base method is called on purpose: TFont::Changed would delete the handle that was just
    // taken over.
    TGraphicsObject::Changed();
}

// Orientation is cleared first, so the QFont describes the upright face and the caller has to
// apply a rotation itself.
QFont TFont::QtFont() const {
    win::LOGFONTA lf = LogFont();
    lf.lfEscapement = lf.lfOrientation = 0;
    return win::QFontFromLogFont(lf);
}

TPen::~TPen() {
    FreeHandle();
}

void TPen::FreeHandle() const {
    if (FHandle)
        win::DeleteObject(std::exchange(FHandle, nullptr));
}

// Fields are copied directly and the notice follows once, after the old handle is gone. The
// source's handle is not shared, so each pen deletes just what it created.
void TPen::Assign(const TPersistent* Source) {
    if (auto* p = dynamic_cast<const TPen*>(Source)) {
        if (p == this)
            return;
        FColor = p->FColor;
        FWidth = p->FWidth;
        FStyle = p->FStyle;
        FMode = p->FMode;
        FreeHandle();
        Changed();
        return;
    }
    TPersistent::Assign(Source);
}

void TPen::SetColor(TColor Value) {
    if (ChangeValue(FColor, Value)) {
        FreeHandle();
        Changed();
    }
}

void TPen::SetWidth(int32_t Value) {
    // Negative widths are ignored without an error; zero is accepted.
    if (Value >= 0 && ChangeValue(FWidth, Value)) {
        FreeHandle();
        Changed();
    }
}

void TPen::SetStyle(TPenStyle Value) {
    if (ChangeValue(FStyle, Value)) {
        FreeHandle();
        Changed();
    }
}

// The handle stays, because the mode is no part of the pen object. The notice is still needed: it
// makes the canvas run through RequiredState again, where the mode is set on the device context.
void TPen::SetMode(TPenMode Value) {
    if (ChangeValue(FMode, Value))
        Changed();
}

win::HPEN TPen::Handle() const {
    if (!FHandle) {
        // Indexed by the style's enum value, so the order here must match the declaration of
        // TPenStyle, and a new style needs an entry at its place.
        static constexpr int styles[] = {win::PS_SOLID,      win::PS_DASH, win::PS_DOT,        win::PS_DASHDOT,
                                         win::PS_DASHDOTDOT, win::PS_NULL, win::PS_INSIDEFRAME};
        FHandle = win::CreatePen(styles[FStyle], FWidth, ColorToRGB(FColor));
    }
    return FHandle;
}

int TPen::Rop2() const {
    // Indexed by the mode's enum value, with the same dependence on the order in which TPenMode is
    // declared.
    static constexpr int modes[] = {win::R2_BLACK,       win::R2_WHITE,      win::R2_NOP,         win::R2_NOT,
                                    win::R2_COPYPEN,     win::R2_NOTCOPYPEN, win::R2_MERGEPENNOT, win::R2_MASKPENNOT,
                                    win::R2_MERGENOTPEN, win::R2_MASKNOTPEN, win::R2_MERGEPEN,    win::R2_NOTMERGEPEN,
                                    win::R2_MASKPEN,     win::R2_NOTMASKPEN, win::R2_XORPEN,      win::R2_NOTXORPEN};
    return modes[FMode];
}

TBrush::~TBrush() {
    FreeHandle();
}

void TBrush::FreeHandle() const {
    if (FHandle)
        win::DeleteObject(std::exchange(FHandle, nullptr));
}

// FBitmap is copied as a plain pointer, so afterwards both brushes refer to the same bitmap, and
// it has to outlive them.
void TBrush::Assign(const TPersistent* Source) {
    if (auto* b = dynamic_cast<const TBrush*>(Source)) {
        if (b == this)
            return;
        FColor = b->FColor;
        FStyle = b->FStyle;
        FBitmap = b->FBitmap;
        FreeHandle();
        Changed();
        return;
    }
    TPersistent::Assign(Source);
}

// The early return leaves out clear brushes, so setting even the same colour on one still turns it
// solid. White on a clear white brush thus yields a solid white brush.
void TBrush::SetColor(TColor Value) {
    // A clear brush given a colour becomes solid, as in the class library.
    if (FColor == Value && FStyle != bsClear)
        return;
    FColor = Value;
    if (FStyle == bsClear)
        FStyle = bsSolid;
    FreeHandle();
    Changed();
}

void TBrush::SetStyle(TBrushStyle Value) {
    if (ChangeValue(FStyle, Value)) {
        FreeHandle();
        Changed();
    }
}

// The brush stores just the pointer and does not delete the bitmap. Passing the same pointer again
// changes nothing, so a handle already made from it stays in use.
void TBrush::SetBitmap(TBitmap* Value) {
    if (ChangeValue(FBitmap, Value)) {
        FreeHandle();
        Changed();
    }
}

// A non-empty bitmap takes precedence over style and colour. Without one, solid and clear are
// handled separately, and the remaining styles count as hatches.
win::HBRUSH TBrush::Handle() const {
    if (!FHandle) {
        if (FBitmap && !FBitmap->Empty()) {
            FHandle = win::CreatePatternBrush(FBitmap->Handle());
        } else if (FStyle == bsSolid) {
            FHandle = win::CreateSolidBrush(ColorToRGB(FColor));
        } else if (FStyle == bsClear) {
            const win::LOGBRUSH lb{win::BS_NULL, 0, 0};
            FHandle = win::CreateBrushIndirect(&lb);
        } else {
            // Hatch numbers start at zero while the styles have other entries before the hatches,
            // so the distance from bsHorizontal is passed: bsHorizontal gives 0, the style after
            // it 1. The hatch styles must stay consecutive and in GDI's order.
            FHandle = win::CreateHatchBrush(int(FStyle) - int(bsHorizontal), ColorToRGB(FColor));
        }
    }
    return FHandle;
}

// Returns an 8 by 8 checkerboard, the usual base for a dithered brush. The cache owns the bitmap,
// so callers must not delete it, and a change made to it shows up for each later caller with the
// same two colours.
TBitmap* AllocPatternBitmap(TColor BkColor, TColor FgColor) {
    struct Entry {
        TColor Bk, Fg;
        std::unique_ptr<TBitmap> Bitmap;
    };
    // Entries are keyed by the colours as passed in and stay for the life of the process, so a
    // system colour keeps the value it had on first use. Holding the bitmaps by pointer keeps
    // returned addresses valid when the vector grows.
    static std::vector<Entry> cache;
    for (const Entry& e : cache)
        if (e.Bk == BkColor && e.Fg == FgColor)
            return e.Bitmap.get();
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetSize(8, 8);
    QImage image(8, 8, QImage::Format_RGB32);
    const auto rgb = [](TColor c) {
        const win::COLORREF v = ColorToRGB(c);
        return qRgb(win::GetRValue(v), win::GetGValue(v), win::GetBValue(v));
    };
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            image.setPixel(x, y, (x % 2) == (y % 2) ? rgb(FgColor) : rgb(BkColor));
    bitmap->SetImage(image);
    cache.push_back(Entry{BkColor, FgColor, std::move(bitmap)});
    return cache.back().Bitmap.get();
}

// ---- The canvas ---------------------------------------------------------------------

TCanvas::TCanvas()
    : FFont(std::make_unique<TFont>()), FPen(std::make_unique<TPen>()), FBrush(std::make_unique<TBrush>()) {
    // The canvas occupies the OnChange slot of its three tools. Replacing one of these handlers
    // would cut the canvas off from changes, and it would go on drawing with the old selection.
    FFont->OnChange = [this](TObject*) { FontChanged(); };
    FPen->OnChange = [this](TObject*) { PenChanged(); };
    FBrush->OnChange = [this](TObject*) { BrushChanged(); };
}

TCanvas::~TCanvas() {
    DeselectHandles();
}

// Puts stock objects in place of the canvas's own, so that these can be deleted without still
// being selected. Clearing the flags makes RequiredState select everything afresh. A tool that was
// not selected is left alone.
void TCanvas::DeselectHandles() {
    if (!FHandle)
        return;
    if (FFontValid)
        win::SelectObject(FHandle, win::GetStockObject(win::SYSTEM_FONT));
    if (FPenValid)
        win::SelectObject(FHandle, win::GetStockObject(win::BLACK_PEN));
    if (FBrushValid)
        win::SelectObject(FHandle, win::GetStockObject(win::WHITE_BRUSH));
    FFontValid = FPenValid = FBrushValid = false;
}

// Only marks the font as outdated; the new one is selected by the next call that needs it. Several
// property changes in a row therefore cost a single selection.
void TCanvas::FontChanged() {
    if (FHandle && FFontValid) {
        win::SelectObject(FHandle, win::GetStockObject(win::SYSTEM_FONT));
        FFontValid = false;
    }
}

void TCanvas::PenChanged() {
    if (FHandle && FPenValid) {
        win::SelectObject(FHandle, win::GetStockObject(win::BLACK_PEN));
        FPenValid = false;
    }
}

void TCanvas::BrushChanged() {
    if (FHandle && FBrushValid) {
        win::SelectObject(FHandle, win::GetStockObject(win::WHITE_BRUSH));
        FBrushValid = false;
    }
}

// The base canvas has no device context of its own. A derived class that creates one late
// overrides this and calls SetHandle; otherwise the handle must be set before drawing, or
// RequiredState throws.
void TCanvas::CreateHandle() {}

void TCanvas::Changing() {
    if (OnChanging)
        OnChanging(this);
}

void TCanvas::Changed() {
    if (OnChange)
        OnChange(this);
}

// Must run before FHandle is used. It obtains a device context if there is none and then selects
// the tools whose flags are down, together with the settings kept on the context: text colour,
// raster operation, background colour and mode.
void TCanvas::RequiredState() {
    if (!FHandle) {
        CreateHandle();
        if (!FHandle)
            throw EInvalidGraphicOperation(SNoCanvasHandle);
    }
    if (!FFontValid) {
        win::SelectObject(FHandle, FFont->Handle());
        win::SetTextColor(FHandle, ColorToRGB(FFont->Color()));
        FFontValid = true;
    }
    if (!FPenValid) {
        win::SelectObject(FHandle, FPen->Handle());
        win::SetROP2(FHandle, FPen->Rop2());
        FPenValid = true;
    }
    if (!FBrushValid) {
        win::SelectObject(FHandle, FBrush->Handle());
        if (FBrush->Style() == bsSolid) {
            win::SetBkColor(FHandle, ColorToRGB(FBrush->Color()));
            win::SetBkMode(FHandle, win::OPAQUE);
        } else {
            // For hatched and clear brushes the background stays transparent, so the gaps show
            // what lies beneath. The inverted colour is sure to differ from the brush colour: red,
            // 0x000000FF, gives 0xFFFFFF00.
            win::SetBkColor(FHandle, ~ColorToRGB(FBrush->Color()));
            win::SetBkMode(FHandle, win::TRANSPARENT);
        }
        FBrushValid = true;
    }
}

// For callers that draw with GDI calls themselves. Changing is raised beforehand, but nothing
// reports the end of such drawing, so OnChange does not fire for it.
win::HDC TCanvas::Handle() {
    Changing();
    RequiredState();
    return FHandle;
}

// The old context gets its stock objects back before it is let go. The canvas does not delete it;
// that is up to whoever created it.
void TCanvas::SetHandle(win::HDC Value) {
    if (Value == FHandle)
        return;
    DeselectHandles();
    FHandle = Value;
}

// Forces the tools to be selected again before the next drawing, for use after foreign code has
// changed the selection in the context.
void TCanvas::Refresh() {
    DeselectHandles();
}

// The source context comes from Handle(), so the source canvas is made ready in the same way and
// raises its OnChanging too. Differing rectangle sizes stretch the image.
void TCanvas::CopyRect(const TRect& Dest, TCanvas* Canvas, const TRect& Source) {
    Changing();
    RequiredState();
    win::HDC source = Canvas->Handle();
    win::StretchBlt(FHandle, Dest.Left, Dest.Top, Dest.Right - Dest.Left, Dest.Bottom - Dest.Top, source, Source.Left,
                    Source.Top, Source.Right - Source.Left, Source.Bottom - Source.Top, FCopyMode);
    Changed();
}

// Draws at natural size and leaves out empty graphics, so these raise no notices either.
// StretchDraw leaves the check for emptiness to the graphic itself.
void TCanvas::Draw(int32_t X, int32_t Y, TGraphic* Graphic) {
    if (!Graphic || Graphic->Empty())
        return;
    Changing();
    RequiredState();
    Graphic->Draw(this, TRect{X, Y, X + Graphic->Width(), Y + Graphic->Height()});
    Changed();
}

void TCanvas::StretchDraw(const TRect& Rect, TGraphic* Graphic) {
    if (!Graphic)
        return;
    Changing();
    RequiredState();
    Graphic->Draw(this, Rect);
    Changed();
}

void TCanvas::DrawFocusRect(const TRect& Rect) {
    Changing();
    RequiredState();
    win::DrawFocusRect(FHandle, &Rect);
    Changed();
}

void TCanvas::Ellipse(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
    Changing();
    RequiredState();
    win::Ellipse(FHandle, X1, Y1, X2, Y2);
    Changed();
}

void TCanvas::FillRect(const TRect& Rect) {
    Changing();
    RequiredState();
    // The brush is passed explicitly, since FillRect and FrameRect take it as an argument and do
    // not use the one selected in the context.
    win::FillRect(FHandle, &Rect, FBrush->Handle());
    Changed();
}

void TCanvas::FrameRect(const TRect& Rect) {
    Changing();
    RequiredState();
    win::FrameRect(FHandle, &Rect, FBrush->Handle());
    Changed();
}

void TCanvas::LineTo(int32_t X, int32_t Y) {
    Changing();
    RequiredState();
    win::LineTo(FHandle, X, Y);
    Changed();
}

// Moves the position without drawing, so neither Changing nor Changed is raised; a bitmap does not
// count as modified through it.
void TCanvas::MoveTo(int32_t X, int32_t Y) {
    RequiredState();
    win::MoveToEx(FHandle, X, Y, nullptr);
}

void TCanvas::Polygon(std::span<const TPoint> Points) {
    Changing();
    RequiredState();
    win::Polygon(FHandle, Points.data(), int(Points.size()));
    Changed();
}

void TCanvas::Polyline(std::span<const TPoint> Points) {
    Changing();
    RequiredState();
    win::Polyline(FHandle, Points.data(), int(Points.size()));
    Changed();
}

void TCanvas::Rectangle(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
    Changing();
    RequiredState();
    win::Rectangle(FHandle, X1, Y1, X2, Y2);
    Changed();
}

void TCanvas::RoundRect(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3, int32_t Y3) {
    Changing();
    RequiredState();
    win::RoundRect(FHandle, X1, Y1, X2, Y2, X3, Y3);
    Changed();
}

TSize TCanvas::TextExtent(const std::string& Text) {
    RequiredState();
    TSize size;
    win::GetTextExtentPoint32A(FHandle, Text, &size);
    return size;
}

void TCanvas::TextOut(int32_t X, int32_t Y, const std::string& Text) {
    Changing();
    RequiredState();
    win::ExtTextOutA(FHandle, X, Y, win::UINT(FTextFlags), nullptr, Text, nullptr);
    // Leaves the pen position behind the text, so the next output can continue there: text 42
    // pixels wide drawn at X = 10 moves it to 52.
    win::MoveToEx(FHandle, X + TextWidth(Text), Y, nullptr);
    Changed();
}

void TCanvas::TextRect(const TRect& Rect, int32_t X, int32_t Y, const std::string& Text) {
    Changing();
    RequiredState();
    win::UINT options = win::ETO_CLIPPED | win::UINT(FTextFlags);
    // With any style but clear, the whole rectangle is filled with the background colour before
    // the text is drawn; a clear brush leaves the old content visible around the letters.
    if (FBrush->Style() != bsClear)
        options |= win::ETO_OPAQUE;
    win::ExtTextOutA(FHandle, X, Y, options, &Rect, Text, nullptr);
    Changed();
}

TColor TCanvas::Pixels(int32_t X, int32_t Y) {
    RequiredState();
    return TColor(win::GetPixel(FHandle, X, Y));
}

void TCanvas::SetPixels(int32_t X, int32_t Y, TColor Value) {
    Changing();
    RequiredState();
    win::SetPixel(FHandle, X, Y, ColorToRGB(Value));
    Changed();
}

TRect TCanvas::ClipRect() {
    RequiredState();
    TRect r;
    win::GetClipBox(FHandle, &r);
    return r;
}

TPoint TCanvas::PenPos() {
    RequiredState();
    TPoint p;
    win::GetCurrentPositionEx(FHandle, &p);
    return p;
}

// Drawing calls go to the recorder instead of to pixels. Since the context is created at once,
// CreateHandle is not needed here.
TRecordingCanvas::TRecordingCanvas(const win::TextMeasurer* Measurer) {
    FDC = win::CreateRecordingDC(&FRecorder, Measurer);
    SetHandle(FDC);
}

TRecordingCanvas::~TRecordingCanvas() {
    // The canvas has to let go of the context before it is deleted; otherwise the base destructor
    // would select stock objects into a context that no longer exists.
    SetHandle(nullptr);
    win::DeleteDC(FDC);
}

// Width and height are raised to at least 1, because a QImage without pixels is null and cannot be
// painted on. The context keeps the address of FImage, so that member has to stay in place while
// the context lives.
TImageCanvas::TImageCanvas(int32_t Width, int32_t Height, TColor Background)
    : FImage(std::max(Width, 1), std::max(Height, 1), QImage::Format_RGB32) {
    const win::COLORREF c = ColorToRGB(Background);
    FImage.fill(QColor(win::GetRValue(c), win::GetGValue(c), win::GetBValue(c)));
    FDC = win::CreateImageDC(&FImage);
    SetHandle(FDC);
}

TImageCanvas::~TImageCanvas() {
    SetHandle(nullptr);
    win::DeleteDC(FDC);
}

const QImage& TImageCanvas::Image() {
    // Qt may still have a painter active on the image. Ending it first makes the pixels complete
    // and leaves the image free for reading.
    win::ReleaseDCPainter(FDC);
    return FImage;
}

// ---- Graphics -----------------------------------------------------------------------

void TGraphic::SetTransparent(bool Value) {
    if (Value != FTransparent) {
        FTransparent = Value;
        Changed(this);
    }
}

// Setting the flag goes through Changed and so notifies listeners, whereas clearing it is silent.
void TGraphic::SetModified(bool Value) {
    if (Value)
        Changed(this);
    else
        FModified = false;
}

void TGraphic::Changed(TObject*) {
    FModified = true;
    if (OnChange)
        OnChange(this);
}

void TGraphic::Progress(TObject* Sender, TProgressStage Stage, uint8_t PercentDone, bool RedrawNow, const TRect& R,
                        const std::string& Msg) {
    if (OnProgress)
        OnProgress(Sender, Stage, PercentDone, RedrawNow, R, Msg);
}

// The file format is whatever LoadFromStream of the concrete class understands; the extension
// plays no part at this level.
void TGraphic::LoadFromFile(const std::string& FileName) {
    TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(&stream);
}

void TGraphic::SaveToFile(const std::string& FileName) {
    TFileStream stream(FileName, fmCreate);
    SaveToStream(&stream);
}

// Compares what the two graphics would write to a stream. Types must be identical, and two empty
// graphics of the same type are equal. Settings that are not written, such as a bitmap's
// transparent colour, do not count.
bool TGraphic::Equals(TGraphic* Graphic) {
    if (!Graphic || typeid(*Graphic) != typeid(*this))
        return false;
    if (Empty() || Graphic->Empty())
        return Empty() && Graphic->Empty();
    TMemoryStream mine, theirs;
    SaveToStream(&mine);
    Graphic->SaveToStream(&theirs);
    return mine.Size() == theirs.Size() && std::memcmp(mine.Memory(), theirs.Memory(), size_t(mine.Size())) == 0;
}

void TGraphic::ReadData(TStream* Stream) {
    LoadFromStream(Stream);
}

void TGraphic::WriteData(TStream* Stream) {
    SaveToStream(Stream);
}

// The last reference frees the handle and then the object itself, so a caller must not touch the
// pointer after giving up its reference.
void TSharedImage::Release() {
    if (--FRefCount <= 0) {
        FreeHandle();
        delete this;
    }
}

// ---- Bitmaps ------------------------------------------------------------------------

namespace {

// Index 0 is black and 1 is white. Mask writes its bits directly on this assumption, and
// blackAndWhite uses the table to recognise images that already fit.
QVector<QRgb> monoTable() {
    return {qRgb(0, 0, 0), qRgb(255, 255, 255)};
}

QVector<QRgb> halftoneTable() {
    win::HPALETTE palette = win::CreateHalftonePalette(nullptr);
    QVector<QRgb> table;
    for (const win::PALETTEENTRY& e : palette->Entries)
        table.push_back(qRgb(e.peRed, e.peGreen, e.peBlue));
    win::DeleteObject(palette);
    return table;
}

// Qt has no 4-bit layout, so pf4bit shares the one-byte-per-pixel format with pf8bit. Likewise
// pf32bit and pfDevice share RGB32. The layout alone therefore does not tell these pairs apart,
// and the bitmap keeps FPixelFormat beside the image.
QImage::Format imageFormatOf(TPixelFormat f) {
    switch (f) {
    case pf1bit:
        return QImage::Format_Mono;
    case pf4bit:
    case pf8bit:
        return QImage::Format_Indexed8;
    case pf15bit:
        return QImage::Format_RGB555;
    case pf16bit:
        return QImage::Format_RGB16;
    case pf24bit:
        return QImage::Format_BGR888;
    default:
        return QImage::Format_RGB32;
    }
}

// The image in the layout of the pixel format; indexed formats keep the colour table
// they have (or get the halftone one) and take the nearest colours.
// A monochrome image whose 0 bits are black and 1 bits white, as Windows lays them out.
QImage blackAndWhite(const QImage& image) {
    if (image.format() == QImage::Format_Mono && image.colorTable() == monoTable())
        return image;
    // The step through RGB32 resolves the source's own colour table into real colours before they
    // are compared with the threshold. An image whose 0 bits are white would otherwise risk ending
    // up inverted.
    return image.convertToFormat(QImage::Format_RGB32)
        .convertToFormat(QImage::Format_Mono, monoTable(), Qt::ThresholdDither | Qt::AvoidDither);
}

QImage convertImage(const QImage& source, TPixelFormat f) {
    const QImage::Format format = imageFormatOf(f);
    if (!source.isNull() && format == QImage::Format_Mono)
        return blackAndWhite(source);
    // Images already in the right layout come back untouched. A change between pf8bit and pf4bit
    // hence alters neither pixels nor colour table.
    if (source.isNull() || source.format() == format)
        return source;
    if (format == QImage::Format_Mono)
        return source.convertToFormat(QImage::Format_Mono, monoTable(), Qt::ThresholdDither | Qt::AvoidDither);
    if (format == QImage::Format_Indexed8) {
        QVector<QRgb> table = source.format() == QImage::Format_Indexed8 ? source.colorTable() : halftoneTable();
        return source.convertToFormat(QImage::Format_RGB32)
            .convertToFormat(QImage::Format_Indexed8, table, Qt::ThresholdDither | Qt::AvoidDither);
    }
    return source.convertToFormat(format);
}

// The current format settles the cases that the layout leaves open: Indexed8 stays pf4bit if it
// was that and is pf8bit otherwise; a 32-bit layout stays pf32bit or else becomes pfDevice.
TPixelFormat pixelFormatOf(const QImage& image, TPixelFormat current) {
    switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        return pf1bit;
    case QImage::Format_Indexed8:
        return current == pf4bit ? pf4bit : pf8bit;
    case QImage::Format_RGB555:
        return pf15bit;
    case QImage::Format_RGB16:
        return pf16bit;
    case QImage::Format_BGR888:
        return pf24bit;
    default:
        return current == pf32bit ? pf32bit : pfDevice;
    }
}

// An image in one of the layouts TBitmap keeps.
QImage normalized(const QImage& image, TPixelFormat& format) {
    format = pixelFormatOf(image, format);
    if (format == pf1bit)
        return blackAndWhite(image);
    if (image.format() != imageFormatOf(format))
        return image.convertToFormat(imageFormatOf(format));
    return image;
}

// Zeroes the bits and bytes of each row behind the last pixel: fresh images leave them
// as the allocator found them, and the BMP writer copies whole rows into the file.
void clearRowPadding(QImage& image) {
    // A monochrome row 10 pixels wide uses (10 + 7) / 8 = 2 bytes, with 2 bits in the last one.
    // The mask 0xFF << 6 keeps its two highest bits, where the leftmost pixels lie, and the rest
    // of the row is zeroed. Without this, equal bitmaps could give different streams and Equals
    // would fail.
    const int used = (image.width() * image.depth() + 7) / 8;
    const int spare = image.width() * image.depth() % 8;
    for (int y = 0; y < image.height(); ++y) {
        uint8_t* row = image.scanLine(y);
        if (spare)
            row[used - 1] &= uint8_t(0xFF << (8 - spare));
        std::memset(row + used, 0, size_t(image.bytesPerLine() - used));
    }
}

// Lowest byte first: 36 00 01 00 gives 0x00010036. The inner casts prevent sign extension of bytes
// above 127. The caller must make sure that four bytes exist from the given position.
uint32_t le32(const QByteArray& b, int at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

// A BMP file's image in the pixel format of its bit count (nullopt when unreadable).
std::optional<std::pair<QImage, TPixelFormat>> decodeBmp(const QByteArray& bytes) {
    // The bit count read further down sits at offsets 28 and 29, so fewer than 30 bytes cannot be
    // judged.
    if (bytes.size() < 30 || bytes[0] != 'B' || bytes[1] != 'M')
        return std::nullopt;
    QImage image;
    if (!image.loadFromData(bytes, "BMP") || image.isNull())
        return std::nullopt;
    // Qt's reader may widen the pixels while loading, so the original depth is taken from the
    // header and the image is converted back to it. Depths not listed, 16 for one, end up as
    // pfDevice.
    const int bits = uint8_t(bytes[28]) | (uint8_t(bytes[29]) << 8);
    TPixelFormat format = bits == 1    ? pf1bit
                          : bits == 4  ? pf4bit
                          : bits == 8  ? pf8bit
                          : bits == 24 ? pf24bit
                          : bits == 32 ? pf32bit
                                       : pfDevice;
    return std::make_pair(convertImage(image, format), format);
}

QColor qcolorOf(TColor c) {
    const win::COLORREF v = ColorToRGB(c);
    return QColor(win::GetRValue(v), win::GetGValue(v), win::GetBValue(v));
}

// The image with the pixels of the key colour made transparent.
QImage keyedOut(const QImage& image, win::COLORREF key) {
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb k = qRgb(win::GetRValue(key), win::GetGValue(key), win::GetBValue(key)) & 0xFFFFFF;
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if ((row[x] & 0xFFFFFF) == k)
                row[x] = 0;
    }
    return out;
}

// A local static comes into being on first use, so the hook can be set during start-up whatever
// the initialisation order of other files.
TResourcePictureHook& resourcePictureHook() {
    static TResourcePictureHook hook;
    return hook;
}

// A null image means that there is no hook or that it has nothing for this name; the loaders then
// turn to the built-in resources.
QImage hookedPicture(const char* type, const std::string& name) {
    return resourcePictureHook() ? resourcePictureHook()(type, name) : QImage();
}

QByteArray resourceBytes(const char* folder, const std::string& name) {
    // Qt resource paths are case-sensitive, so the name is tried as written and then in upper
    // case. A missing resource and an empty one both yield empty bytes, which callers report as
    // not found.
    for (const std::string& candidate : {name, std::string([&] {
                                             std::string u = name;
                                             for (char& c : u)
                                                 c = char(win::CharUpper1252(static_cast<unsigned char>(c)));
                                             return u;
                                         }())}) {
        QFile file(QString::fromLatin1(folder) + qstr(candidate));
        if (file.open(QIODevice::ReadOnly))
            return file.readAll();
    }
    return {};
}

} // namespace

// The bitmap's own canvas. Its context is created at the first drawing and has the bitmap's handle
// selected from then on, which works because TBitmap keeps the same handle object for life and
// just replaces the image inside it.
class TBitmap::TBitmapCanvas : public TCanvas {
public:
    explicit TBitmapCanvas(TBitmap* Bitmap) : FBitmap(Bitmap) {}
    ~TBitmapCanvas() override {
        // Detaching comes first, as the base destructor runs later and must not find the deleted
        // context.
        SetHandle(nullptr);
        if (FDC)
            win::DeleteDC(FDC);
    }
    // Ends painting but keeps the context, so the next drawing call can go on with it.
    void Finish() {
        if (FDC)
            win::ReleaseDCPainter(FDC);
    }

protected:
    void CreateHandle() override {
        if (!FDC) {
            FDC = win::CreateCompatibleDC(nullptr);
            win::SelectObject(FDC, FBitmap->FHandle);
        }
        SetHandle(FDC);
    }

private:
    TBitmap* FBitmap;
    win::HDC FDC = nullptr;
};

TBitmap::TBitmap() : FHandle(new win::GdiBitmap) {}

TBitmap::~TBitmap() {
    // The canvas goes first because its context still has FHandle selected.
    FCanvas.reset();
    win::DeleteObject(FHandle);
    if (FPalette)
        win::DeleteObject(FPalette);
}

// To be called before the image is read, replaced or handed out. An active painter could hold back
// output or keep the old pixels in use. Without a canvas there is nothing to finish.
void TBitmap::FinishPainting() {
    if (FCanvas)
        static_cast<TBitmapCanvas*>(FCanvas.get())->Finish();
}

// Created on first request and owned by the bitmap. Its OnChange leads to the bitmap's Changed, so
// drawing marks the bitmap as modified and informs the picture around it.
TCanvas* TBitmap::Canvas() {
    if (!FCanvas) {
        FCanvas = std::make_unique<TBitmapCanvas>(this);
        FCanvas->OnChange = [this](TObject*) { Changed(this); };
    }
    return FCanvas.get();
}

// The palette is derived from the image's colour table and may no longer fit it, so it is dropped
// here and rebuilt by Palette(). A palette handle obtained earlier is invalid after a change.
void TBitmap::Changed(TObject* Sender) {
    if (FPalette)
        win::DeleteObject(std::exchange(FPalette, nullptr));
    TGraphic::Changed(Sender);
}

void TBitmap::Assign(const TPersistent* Source) {
    if (!Source) {
        FinishPainting();
        FHandle->Image = QImage();
        Changed(this);
        return;
    }
    if (auto* b = dynamic_cast<const TBitmap*>(Source)) {
        if (b == this)
            return;
        // The source counts as const, yet output pending on its canvas has to be completed, or the
        // copy would miss it.
        const_cast<TBitmap*>(b)->FinishPainting();
        FinishPainting();
        // QImage shares pixels until one side writes, so the copy is cheap and the two bitmaps
        // remain independent.
        FHandle->Image = b->FHandle->Image;
        FPixelFormat = b->FPixelFormat;
        FTransparentMode = b->FTransparentMode;
        FTransparentColor = b->FTransparentColor;
        if (Transparent() != b->Transparent())
            SetTransparent(b->Transparent());
        Changed(this);
        return;
    }
    TGraphic::Assign(Source);
}

bool TBitmap::Empty() const {
    return FHandle->Image.isNull() || FHandle->Image.width() == 0 || FHandle->Image.height() == 0;
}

int32_t TBitmap::Width() const {
    return FHandle->Image.isNull() ? 0 : FHandle->Image.width();
}

int32_t TBitmap::Height() const {
    return FHandle->Image.isNull() ? 0 : FHandle->Image.height();
}

void TBitmap::SetWidth(int32_t Value) {
    Resize(Value, Height());
}

void TBitmap::SetHeight(int32_t Value) {
    Resize(Width(), Value);
}

void TBitmap::SetSize(int32_t AWidth, int32_t AHeight) {
    Resize(AWidth, AHeight);
}

void TBitmap::Resize(int32_t AWidth, int32_t AHeight) {
    // Negative sizes count as zero, and zero in either direction discards the image.
    AWidth = std::max(AWidth, 0);
    AHeight = std::max(AHeight, 0);
    if (AWidth == Width() && AHeight == Height())
        return;
    FinishPainting();
    if (AWidth == 0 || AHeight == 0) {
        FHandle->Image = QImage();
        Changed(this);
        return;
    }
    // New pixels take the canvas's brush colour (white without a canvas); the old ones
    // stay where they were.
    QImage fresh(AWidth, AHeight, QImage::Format_RGB32);
    if (fresh.isNull())
        throw EOutOfMemory(SOutOfMemory);
    fresh.fill(FCanvas ? qcolorOf(FCanvas->Brush()->Color()) : QColor(255, 255, 255));
    const QImage old = FHandle->Image;
    if (!old.isNull()) {
        QPainter p(&fresh);
        p.drawImage(0, 0, old.convertToFormat(QImage::Format_RGB32));
    }
    // An indexed bitmap keeps its own colours by reusing the old table. convertImage sees an RGB32
    // source here and would give it the halftone table instead.
    if (!old.isNull() && old.format() == QImage::Format_Indexed8)
        FHandle->Image =
            fresh.convertToFormat(QImage::Format_Indexed8, old.colorTable(), Qt::ThresholdDither | Qt::AvoidDither);
    else
        FHandle->Image = convertImage(fresh, FPixelFormat);
    Changed(this);
}

// On an empty bitmap the format is just noted and applied when Resize creates the pixels.
// Otherwise the pixels are converted at once, and colours lost to a smaller format do not return
// with a larger one.
void TBitmap::SetPixelFormat(TPixelFormat Value) {
    if (Value == FPixelFormat)
        return;
    FinishPainting();
    FPixelFormat = Value;
    if (!Empty())
        FHandle->Image = convertImage(FHandle->Image, Value);
    Changed(this);
}

void TBitmap::Reformat(TPixelFormat Format) {
    SetPixelFormat(Format);
}

void TBitmap::SetMonochrome(bool Value) {
    if (Value)
        SetPixelFormat(pf1bit);
    else if (FPixelFormat == pf1bit)
        SetPixelFormat(pfDevice);
}

// Row 0 is the top row. The layout follows imageFormatOf, so a pf4bit row has one byte per pixel.
// Writing through the pointer raises no notice, and the pointer is good only until the image is
// replaced or resized.
void* TBitmap::ScanLine(int32_t Row) {
    FinishPainting();
    if (Row < 0 || Row >= Height())
        throw EInvalidGraphicOperation(SScanLine);
    return FHandle->Image.scanLine(Row);
}

// With clDefault stored, the colour is worked out afresh on each call: white for monochrome
// bitmaps, otherwise the pixel in the bottom left corner. Drawing over that corner thus changes
// which colour is see-through.
TColor TBitmap::TransparentColor() {
    if (FTransparentColor == clDefault) {
        if (Empty())
            return clDefault;
        if (Monochrome())
            return clWhite;
        FinishPainting();
        const QRgb c = FHandle->Image.pixel(0, Height() - 1);
        return TColor(win::RGB(win::BYTE(qRed(c)), win::BYTE(qGreen(c)), win::BYTE(qBlue(c))));
    }
    return TColor(ColorToRGB(FTransparentColor));
}

// Colour and mode change together: clDefault means automatic, another colour means fixed.
// SetTransparentMode relies on this and does not set the mode itself.
void TBitmap::SetTransparentColor(TColor Value) {
    if (Value == FTransparentColor)
        return;
    FTransparentMode = Value == clDefault ? tmAuto : tmFixed;
    FTransparentColor = Value;
    Changed(this);
}

void TBitmap::SetTransparentMode(TTransparentMode Value) {
    if (Value == FTransparentMode)
        return;
    if (Value == tmAuto)
        SetTransparentColor(clDefault);
    else
        SetTransparentColor(TransparentColor());
}

// The bitmap remains the owner, so the caller must not delete the handle. Painting is finished
// first because the caller may read the pixels directly.
win::HBITMAP TBitmap::Handle() {
    FinishPainting();
    return FHandle;
}

// Takes over the image, not the handle: Value is deleted here and must not be used afterwards, and
// Handle() goes on returning the bitmap's own object. This keeps the selection in the canvas's
// context valid.
void TBitmap::SetHandle(win::HBITMAP Value) {
    if (!Value || Value == FHandle)
        return;
    FinishPainting();
    FHandle->Image = normalized(Value->Image, FPixelFormat);
    win::DeleteObject(Value);
    Changed(this);
}

// Built from the colour table when first asked for and kept until the next change. Bitmaps that
// are not indexed have none and give null.
win::HPALETTE TBitmap::Palette() const {
    if (!FPalette && FHandle->Image.format() == QImage::Format_Indexed8) {
        std::vector<win::PALETTEENTRY> entries;
        for (QRgb c : FHandle->Image.colorTable())
            entries.push_back({win::BYTE(qRed(c)), win::BYTE(qGreen(c)), win::BYTE(qBlue(c)), 0});
        FPalette = win::CreatePaletteFromEntries(entries);
    }
    return FPalette;
}

// Exchanges the colours behind the pixel values and leaves the values themselves alone, so the
// picture changes its look. Ignored unless the bitmap is indexed. The caller keeps the palette,
// since only its entries are copied.
void TBitmap::SetPalette(win::HPALETTE Value) {
    if (!Value || Value == FPalette || FHandle->Image.format() != QImage::Format_Indexed8)
        return;
    FinishPainting();
    QVector<QRgb> table;
    for (const win::PALETTEENTRY& e : Value->Entries)
        table.push_back(qRgb(e.peRed, e.peGreen, e.peBlue));
    // A pixel byte may hold values up to 255, so a shorter palette is filled up with black: 16
    // entries get 240 more.
    while (table.size() < 256)
        table.push_back(qRgb(0, 0, 0));
    FHandle->Image.setColorTable(table);
    Changed(this);
}

// Replaces the bitmap by its own mask: pixels of the given colour become 1, which is white, the
// others 0, which is black. The original colours are lost, and the bitmap is pf1bit afterwards.
void TBitmap::Mask(TColor TransparentColor) {
    FinishPainting();
    if (Empty())
        return;
    const QImage source = FHandle->Image.convertToFormat(QImage::Format_RGB32);
    const win::COLORREF key = ColorToRGB(TransparentColor);
    const QRgb k = qRgb(win::GetRValue(key), win::GetGValue(key), win::GetBValue(key)) & 0xFFFFFF;
    QImage mask(source.size(), QImage::Format_Mono);
    mask.setColorTable(monoTable());
    for (int y = 0; y < source.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < source.width(); ++x)
            mask.setPixel(x, y, (row[x] & 0xFFFFFF) == k ? 1 : 0);
    }
    FHandle->Image = mask;
    FPixelFormat = pf1bit;
    Changed(this);
}

void TBitmap::LoadFromStream(TStream* Stream) {
    char header[14];
    const int32_t got = Stream->Read(header, 14);
    // An empty stream gives an empty bitmap rather than an error, which matches SaveToStream
    // writing nothing for one.
    if (got <= 0) {
        Assign(nullptr);
        return;
    }
    QByteArray bytes(header, got);
    if (got == 14 && header[0] == 'B' && header[1] == 'M') {
        // The total length stands at offset 2 and includes the 14 bytes already read: for 118,
        // another 104 are fetched, and the stream is left at whatever follows the bitmap.
        const uint32_t size = le32(bytes, 2);
        if (size > 14) {
            // The file says how long it is; a stream may go on behind it.
            QByteArray rest(qsizetype(size - 14), '\0');
            const int32_t n = Stream->Read(rest.data(), int32_t(rest.size()));
            bytes.append(rest.constData(), std::max(n, 0));
        }
    } else {
        bytes.append(readRest(Stream));
    }
    // Decoding comes before the bitmap is touched, so an unreadable stream throws and leaves the
    // old image in place.
    auto decoded = decodeBmp(bytes);
    if (!decoded)
        throw EInvalidGraphic(SInvalidBitmap);
    FinishPainting();
    FHandle->Image = decoded->first;
    FPixelFormat = decoded->second;
    Changed(this);
}

void TBitmap::SaveToStream(TStream* Stream) {
    if (Empty())
        return;
    FinishPainting();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Works on a copy; clearRowPadding writes to it, and QImage then gives it its own pixels, so
    // the bitmap's image is not altered.
    QImage image = FHandle->Image;
    if (image.format() != QImage::Format_Mono && image.format() != QImage::Format_Indexed8)
        image = image.convertToFormat(QImage::Format_RGB32);
    clearRowPadding(image);
    image.save(&buffer, "BMP");
    writeAll(Stream, bytes);
}

// Sources are tried in order: the hook, a BMP resource in the pixel format of its header, then
// whatever else Qt recognises from the data. The module handle is ignored.
void TBitmap::LoadFromResourceName(uintptr_t, const std::string& ResName) {
    if (const QImage drawn = hookedPicture("BITMAP", ResName); !drawn.isNull()) {
        SetImage(drawn);
        return;
    }
    const QByteArray bytes = resourceBytes(":/BITMAP/", ResName);
    if (bytes.isEmpty())
        throw EResNotFound(SResNotFound, {ResName});
    if (auto decoded = decodeBmp(bytes)) {
        FinishPainting();
        FHandle->Image = decoded->first;
        FPixelFormat = decoded->second;
        Changed(this);
        return;
    }
    QImage image;
    if (!image.loadFromData(bytes))
        throw EInvalidGraphic(SInvalidBitmap);
    SetImage(image);
}

void TBitmap::LoadFromClipboardFormat(uint16_t AFormat, win::HANDLE AData, win::HPALETTE APalette) {
    if (AFormat != CF_BITMAP || !AData)
        throw EInvalidGraphic(SUnknownClipboardFormat);
    // The clipboard's handle is just read and remains the caller's. The palette comes after the
    // image because SetPalette has no effect unless an indexed image is present.
    SetImage(static_cast<win::HBITMAP>(AData)->Image);
    if (APalette)
        SetPalette(APalette);
}

// The receiver gets objects of its own and has to free them. The palette is duplicated too,
// because the bitmap deletes its own one at the next change.
void TBitmap::SaveToClipboardFormat(uint16_t& AFormat, win::HANDLE& AData, win::HPALETTE& APalette) {
    FinishPainting();
    auto* copy = new win::GdiBitmap;
    copy->Image = FHandle->Image.copy();
    AFormat = CF_BITMAP;
    AData = copy;
    APalette = nullptr;
    if (win::HPALETTE own = Palette())
        APalette = win::CreatePaletteFromEntries(own->Entries);
}

const QImage& TBitmap::Image() {
    FinishPainting();
    return FHandle->Image;
}

// The pixel format follows the image instead of the other way round. A null image empties the
// bitmap and leaves the format as it was.
void TBitmap::SetImage(const QImage& Value) {
    FinishPainting();
    FHandle->Image = Value.isNull() ? QImage() : normalized(Value, FPixelFormat);
    Changed(this);
}

// Chooses among three ways. A transparent bitmap is drawn with its key colour removed, and the
// canvas's copy mode is then disregarded. A plain copy of a coloured bitmap draws the image
// directly. Monochrome bitmaps and other copy modes go through StretchBlt, which needs the
// bitmap's own context and so may create its canvas.
void TBitmap::Draw(TCanvas* ACanvas, const TRect& Rect) {
    FinishPainting();
    if (Empty())
        return;
    win::HDC dest = ACanvas->Handle();
    if (Transparent()) {
        win::DrawImage(dest, Rect, keyedOut(FHandle->Image, win::COLORREF(TransparentColor())));
    } else if (ACanvas->CopyMode() == cmSrcCopy && !Monochrome()) {
        win::DrawImage(dest, Rect, FHandle->Image);
    } else {
        win::StretchBlt(dest, Rect.Left, Rect.Top, Rect.Right - Rect.Left, Rect.Bottom - Rect.Top, Canvas()->Handle(),
                        0, 0, Width(), Height(), ACanvas->CopyMode());
    }
}

// ---- Icons --------------------------------------------------------------------------

TIcon::TIcon() = default;

TIcon::~TIcon() {
    FreeHandle();
}

// The handle can be rebuilt from FImage, so dropping it loses nothing as long as the image stays.
void TIcon::FreeHandle() {
    if (FHandle)
        win::DestroyIcon(std::exchange(FHandle, nullptr));
}

void TIcon::Assign(const TPersistent* Source) {
    if (!Source) {
        SetImage(QImage());
        return;
    }
    if (auto* icon = dynamic_cast<const TIcon*>(Source)) {
        if (icon != this)
            SetImage(icon->FImage);
        return;
    }
    TGraphic::Assign(Source);
}

// An icon cannot be resized. Setting the size it already has is accepted, and on an empty icon the
// call has no effect.
void TIcon::SetWidth(int32_t Value) {
    if (!Empty() && Value != Width())
        throw EInvalidGraphicOperation(SChangeIconSize);
}

void TIcon::SetHeight(int32_t Value) {
    if (!Empty() && Value != Height())
        throw EInvalidGraphicOperation(SChangeIconSize);
}

void TIcon::LoadFromStream(TStream* Stream) {
    // Reads to the end of the stream, unlike a bitmap, so nothing that belongs to someone else may
    // follow an icon in it.
    const QByteArray bytes = readRest(Stream);
    QImage image;
    if (bytes.isEmpty() || !image.loadFromData(bytes, "ICO") || image.isNull())
        throw EInvalidGraphic(SInvalidIcon);
    SetImage(image);
}

void TIcon::SaveToStream(TStream* Stream) {
    if (Empty())
        return;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    FImage.save(&buffer, "ICO");
    writeAll(Stream, bytes);
}

void TIcon::LoadFromClipboardFormat(uint16_t, win::HANDLE, win::HPALETTE) {
    throw EInvalidGraphicOperation(SIconToClipboard);
}

void TIcon::SaveToClipboardFormat(uint16_t&, win::HANDLE&, win::HPALETTE&) {
    throw EInvalidGraphicOperation(SIconToClipboard);
}

// Replaces the previous hook. It applies to loads from then on; graphics already loaded keep their
// image.
void SetResourcePictureHook(TResourcePictureHook Hook) {
    resourcePictureHook() = std::move(Hook);
}

void TIcon::LoadFromResourceName(uintptr_t, const std::string& ResName) {
    if (const QImage drawn = hookedPicture("ICON", ResName); !drawn.isNull()) {
        SetImage(drawn);
        return;
    }
    const QByteArray bytes = resourceBytes(":/ICON/", ResName);
    QImage image;
    if (bytes.isEmpty())
        throw EResNotFound(SResNotFound, {ResName});
    if (!image.loadFromData(bytes))
        throw EInvalidGraphic(SInvalidIcon);
    SetImage(image);
}

// Created from the image on first request and owned by the icon. An empty icon gives null.
win::HICON TIcon::Handle() {
    if (!FHandle && !FImage.isNull())
        FHandle = win::CreateIconFromImage(FImage);
    return FHandle;
}

void TIcon::SetHandle(win::HICON Value) {
    if (Value == FHandle)
        return;
    FreeHandle();
    FImage = Value ? Value->Image : QImage();
    // A stock icon is shared, so just its image is taken and Handle() makes a separate one later.
    // Another handle is adopted and will be destroyed by this icon.
    if (Value && !Value->Stock)
        FHandle = Value;
    Changed(this);
}

void TIcon::SetImage(const QImage& Value) {
    FreeHandle();
    // ARGB32 keeps the transparency that an icon needs for its outline.
    FImage = Value.isNull() ? QImage() : Value.convertToFormat(QImage::Format_ARGB32);
    Changed(this);
}

void TIcon::Draw(TCanvas* ACanvas, const TRect& Rect) {
    if (Empty())
        return;
    win::DrawIconEx(ACanvas->Handle(), Rect.Left, Rect.Top, Handle(), Rect.Right - Rect.Left, Rect.Bottom - Rect.Top, 0,
                    nullptr, win::DI_NORMAL);
}

// ---- Pictures -----------------------------------------------------------------------

namespace {

// Extension is kept in lower case and without the dot; the lookups compare it exactly and depend
// on that.
struct FileFormat {
    std::string Extension;
    std::string Description;
    TGraphicClass Class;
};

std::vector<FileFormat>& fileFormats() {
    static std::vector<FileFormat> formats = {{"bmp", LoadResString(SBitmapsDescription), BitmapClass()},
                                              {"ico", LoadResString(SIconsDescription), IconClass()}};
    return formats;
}

std::vector<std::pair<uint16_t, TGraphicClass>>& clipboardFormats() {
    static std::vector<std::pair<uint16_t, TGraphicClass>> formats = {{CF_BITMAP, BitmapClass()}};
    return formats;
}

std::string extensionOf(const std::string& fileName) {
    const size_t dot = fileName.rfind('.');
    // A dot in a directory name is not an extension: "dir.v2/file" gives an empty result because a
    // slash follows the dot, while "a.BMP" gives "bmp".
    if (dot == std::string::npos || fileName.find('/', dot) != std::string::npos)
        return {};
    return lowerCase(fileName.substr(dot + 1));
}

// The registered class of a graphic's own type, else of a base type.
TGraphicClass classOf(const TGraphic* graphic) {
    std::vector<TGraphicClass> all;
    for (const FileFormat& f : fileFormats())
        all.push_back(f.Class);
    for (const auto& [format, cls] : clipboardFormats())
        all.push_back(cls);
    all.push_back(BitmapClass());
    all.push_back(IconClass());
    for (TGraphicClass c : all)
        if (*c->Type == typeid(*graphic))
            return c;
    for (TGraphicClass c : all)
        if (c->IsInstance(graphic))
            return c;
    return nullptr;
}

} // namespace

TGraphicClass BitmapClass() {
    return GraphicClassOf<TBitmap>("TBitmap");
}

TGraphicClass IconClass() {
    return GraphicClassOf<TIcon>("TIcon");
}

TPicture::TPicture() = default;

TPicture::~TPicture() = default;

void TPicture::Changed(TObject*) {
    if (OnChange)
        OnChange(this);
}

// Every change of the held graphic goes through here, so its notices are always wired to this
// picture. The handlers capture this, which fits because the picture owns the graphic. OnChange
// fires even when null replaces null.
void TPicture::SetOwnedGraphic(std::unique_ptr<TGraphic> Value) {
    FGraphic = std::move(Value);
    if (FGraphic) {
        FGraphic->OnChange = [this](TObject* Sender) { Changed(Sender); };
        FGraphic->OnProgress = [this](TObject* Sender, TProgressStage Stage, uint8_t PercentDone, bool RedrawNow,
                                      const TRect& R, const std::string& Msg) {
            // Looked up at the time of the call, so a handler assigned to the picture later still
            // receives the progress.
            if (OnProgress)
                OnProgress(Sender, Stage, PercentDone, RedrawNow, R, Msg);
        };
    }
    Changed(this);
}

// Stores a copy, so the caller keeps Value and later changes to it do not show here. The copy is
// complete before the old graphic is replaced; if copying throws, the picture stays as it was.
void TPicture::SetGraphic(TGraphic* Value) {
    if (Value == FGraphic.get())
        return;
    if (!Value) {
        SetOwnedGraphic(nullptr);
        return;
    }
    TGraphicClass cls = classOf(Value);
    if (!cls)
        throw EInvalidGraphic(SUnknownClipboardFormat);
    std::unique_ptr<TGraphic> copy(cls->Create());
    copy->Assign(Value);
    SetOwnedGraphic(std::move(copy));
}

void TPicture::Assign(const TPersistent* Source) {
    if (!Source) {
        SetGraphic(nullptr);
        return;
    }
    if (auto* picture = dynamic_cast<const TPicture*>(Source)) {
        if (picture != this)
            SetGraphic(picture->Graphic());
        return;
    }
    if (auto* graphic = dynamic_cast<const TGraphic*>(Source)) {
        // The cast only serves the parameter type: SetGraphic copies from the graphic and does not
        // store the pointer.
        SetGraphic(const_cast<TGraphic*>(graphic));
        return;
    }
    TPersistent::Assign(Source);
}

// Lets the destination take over the held graphic, so a picture can be assigned straight to a
// bitmap or an icon. Without a graphic, the base class decides what happens.
void TPicture::AssignTo(TPersistent* Dest) const {
    if (FGraphic) {
        Dest->Assign(FGraphic.get());
        return;
    }
    TPersistent::AssignTo(Dest);
}

// Not a mere getter: if the picture holds another kind of graphic or none, that is discarded in
// favour of an empty bitmap and OnChange fires. To look without altering anything, use Graphic().
TBitmap* TPicture::Bitmap() {
    if (!dynamic_cast<TBitmap*>(FGraphic.get()))
        SetOwnedGraphic(std::make_unique<TBitmap>());
    return static_cast<TBitmap*>(FGraphic.get());
}

TIcon* TPicture::Icon() {
    if (!dynamic_cast<TIcon*>(FGraphic.get()))
        SetOwnedGraphic(std::make_unique<TIcon>());
    return static_cast<TIcon*>(FGraphic.get());
}

int32_t TPicture::Width() const {
    return FGraphic ? FGraphic->Width() : 0;
}

int32_t TPicture::Height() const {
    return FGraphic ? FGraphic->Height() : 0;
}

// The extension alone decides the class; the content is not examined. The new graphic is loaded
// before it is taken over, so a failed load keeps the old picture.
void TPicture::LoadFromFile(const std::string& FileName) {
    const std::string ext = extensionOf(FileName);
    TGraphicClass cls = FileFormatClass(ext);
    if (!cls)
        throw EInvalidGraphic(SUnknownExtension, {ext});
    std::unique_ptr<TGraphic> graphic(cls->Create());
    // The graphic is not yet connected to the picture while it loads, so it gets the handler
    // directly; SetOwnedGraphic replaces it with the forwarding one.
    graphic->OnProgress = OnProgress;
    graphic->LoadFromFile(FileName);
    SetOwnedGraphic(std::move(graphic));
}

// Writes in the format of the held graphic, whatever extension the name has. Without a graphic no
// file is created.
void TPicture::SaveToFile(const std::string& FileName) {
    if (FGraphic)
        FGraphic->SaveToFile(FileName);
}

void TPicture::LoadFromClipboardFormat(uint16_t AFormat, win::HANDLE AData, win::HPALETTE APalette) {
    TGraphicClass cls = nullptr;
    for (const auto& [format, c] : clipboardFormats())
        if (format == AFormat) {
            cls = c;
            break;
        }
    if (!cls)
        throw EInvalidGraphic(SUnknownClipboardFormat);
    std::unique_ptr<TGraphic> graphic(cls->Create());
    graphic->LoadFromClipboardFormat(AFormat, AData, APalette);
    SetOwnedGraphic(std::move(graphic));
}

// Without a graphic the three output values stay untouched, so callers should set them beforehand.
void TPicture::SaveToClipboardFormat(uint16_t& AFormat, win::HANDLE& AData, win::HPALETTE& APalette) {
    if (FGraphic)
        FGraphic->SaveToClipboardFormat(AFormat, AData, APalette);
}

bool TPicture::SupportsClipboardFormat(uint16_t AFormat) {
    for (const auto& entry : clipboardFormats())
        if (entry.first == AFormat)
            return true;
    return false;
}

// A dot in front is accepted, so ".JPG" and "jpg" are the same entry. An earlier entry for the
// extension is removed, and the new one goes to the front, where classOf meets it first when it
// looks for base types.
void TPicture::RegisterFileFormat(const std::string& AExtension, const std::string& ADescription,
                                  TGraphicClass AGraphicClass) {
    std::string ext = lowerCase(AExtension);
    if (!ext.empty() && ext[0] == '.')
        ext.erase(0, 1);
    auto& formats = fileFormats();
    std::erase_if(formats, [&](const FileFormat& f) { return f.Extension == ext; });
    formats.insert(formats.begin(), FileFormat{ext, ADescription, AGraphicClass});
}

void TPicture::RegisterClipboardFormat(uint16_t AFormat, TGraphicClass AGraphicClass) {
    auto& formats = clipboardFormats();
    std::erase_if(formats, [&](const auto& f) { return f.first == AFormat; });
    formats.insert(formats.begin(), {AFormat, AGraphicClass});
}

// Removes the class from both tables, with each extension and clipboard format it was registered
// for. Graphics already created from it are not affected.
void TPicture::UnregisterGraphicClass(TGraphicClass AClass) {
    std::erase_if(fileFormats(), [&](const FileFormat& f) { return f.Class == AClass; });
    std::erase_if(clipboardFormats(), [&](const auto& f) { return f.second == AClass; });
}

// Normalises its argument just as RegisterFileFormat does, so both have to be changed together.
// Returns null for an unknown extension and leaves the error to the caller.
TGraphicClass TPicture::FileFormatClass(const std::string& AExtension) {
    std::string ext = lowerCase(AExtension);
    if (!ext.empty() && ext[0] == '.')
        ext.erase(0, 1);
    for (const FileFormat& f : fileFormats())
        if (f.Extension == ext)
            return f.Class;
    return nullptr;
}

} // namespace vcl
