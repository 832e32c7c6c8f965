/*
 * Supplies fonts, colours, text measurements and gradient fills for drawing on a canvas or device
 * context. Colour arithmetic starts from ColorToRGB, so system colour identifiers are accepted as
 * input. Gradients are cut into solid bands, and the dialog's button band is put together from
 * such gradients and single pixels. SetupDefaultFont has to run before the functions that load the
 * default font, because they copy DefaultFontProp, which has no name and a height of 0 until then.
 * Pictures are looked up in the package first and in the program's resources after that.
 */
#include "controls/kxGraphics.h"

#include "controls/kxResPictures.h"

#include "Runtime/kxStr.h"

#include "platform/vcl/Forms.h"
#include "platform/win/User.h"

#include <QFile>

#include <algorithm>
#include <cstring>

using vcl::TCanvas;
using vcl::TColor;
using vcl::TRect;

TkxFontProp DefaultFontProp;

namespace {

// The class library's text for a resource the program does not carry.
const vcl::TResStringRec SResNotFound("Ressource %s wurde nicht gefunden");

// The screen DC for measuring, given back in every case.
class TScreenDC {
public:
    TScreenDC() : FDC(win::GetDC(0)) {}
    ~TScreenDC() { win::ReleaseDC(0, FDC); }
    // A copy would release the same DC a second time.
    TScreenDC(const TScreenDC&) = delete;
    TScreenDC& operator=(const TScreenDC&) = delete;
    win::HDC Handle() const { return FDC; }

private:
    win::HDC FDC;
};

// Clamps each channel before narrowing it to a byte; a bare cast would wrap and turn 260 into 4 or
// -5 into 251.
TColor RGBColor(int r, int g, int b) {
    auto channel = [](int v) { return win::BYTE(std::clamp(v, 0, 255)); };
    return TColor(win::RGB(channel(r), channel(g), channel(b)));
}

// Round(n / 100) for n >= 0, halves to even.
int RoundPercent(int n) {
    // For example 150 gives 2, since q is 1 and odd; 250 also gives 2, since q is already even;
    // 251 gives 3.
    const int q = n / 100;
    const int r = n % 100;
    return r > 50 || (r == 50 && q % 2 != 0) ? q + 1 : q;
}

// Fills R with a solid brush made for it alone.
void FillSolid(TCanvas* Canvas, const TRect& R, win::COLORREF Color) {
    // The brush goes straight to FillRect and is not selected into the DC, so it can be deleted at
    // once and the canvas keeps its own brush.
    win::HBRUSH brush = win::CreateSolidBrush(Color);
    win::FillRect(Canvas->Handle(), &R, brush);
    win::DeleteObject(brush);
}

// Any value other than 0 and 1 counts as horizontal, not just 2 and 3.
bool Vertical(int32_t Direction) {
    return Direction == 0 || Direction == 1;
}

// The band from Offset to Offset + Size along the running direction.
TRect Band(const TRect& R, bool vertical, int32_t Offset, int32_t Size) {
    // Right and bottom edges are exclusive, so a band starting where the previous one ends neither
    // overlaps it nor leaves a gap.
    if (vertical)
        return {R.Left, R.Top + Offset, R.Right, R.Top + Offset + Size};
    return {R.Left + Offset, R.Top, R.Left + Offset + Size, R.Bottom};
}

// Mixes each channel from S at i = 0 to F at i = n - 1, so n must be at least 2 or the divisor is
// zero. From 100 to 200 with n = 5, band 2 gets 100 + MulDiv(100, 2, 4) = 150. Falling channels
// work as well, as MulDiv accepts a negative difference.
win::COLORREF BandColor(win::COLORREF S, win::COLORREF F, int i, int n) {
    auto mix = [&](int s, int f) { return s + win::MulDiv(f - s, i, n - 1); };
    return win::RGB(win::BYTE(mix(win::GetRValue(S), win::GetRValue(F))),
                    win::BYTE(mix(win::GetGValue(S), win::GetGValue(F))),
                    win::BYTE(mix(win::GetBValue(S), win::GetBValue(F))));
}

// The bytes of the program's resource of that type and name (":/<type>/<name>", the name
// as given or upper-cased, as resource names are found on Windows); false when none.
bool ResourceBytes(const std::string& Type, const std::string& Name, QByteArray& Bytes) {
    // Bytes is written only when a file opens, so a failed lookup leaves the caller's value alone.
    // A resource that exists but is empty still counts as found.
    for (const std::string& candidate : {Name, AnsiUpperCase(Name)}) {
        QFile file(win::AnsiToQString(":/" + Type + "/" + candidate));
        if (file.open(QIODevice::ReadOnly)) {
            Bytes = file.readAll();
            return true;
        }
    }
    return false;
}

} // namespace

// ---- Default font -------------------------------------------------------------------

int32_t TkxFontProp::GetSize() const {
    TScreenDC screen;
    // At 96 dots per inch a height of -11 gives MulDiv(-11, 72, 96) = -8 and so 8 points; -12
    // gives 9. A positive height would come out as a negative size.
    return -win::MulDiv(Height, 72, win::GetDeviceCaps(screen.Handle(), win::LOGPIXELSY));
}

TkxFontProp DefaultFontOfRelease(TkxWindowsVersion Version) {
    if (Version < wvWinVista)
        return {"Tahoma", -11};
    return {"Segoe UI", -12};
}

void SetupDefaultFont() {
    win::NONCLIENTMETRICSA metrics;
    // The system checks this size and fails the call when it does not know it, which leads to the
    // else branch.
    metrics.cbSize = 340;
    if (win::SystemParametersInfoA(win::SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0)) {
        vcl::TFont font;
        font.SetHandle(win::CreateFontIndirectA(&metrics.lfMessageFont));
        DefaultFontProp.Name = font.Name();
        DefaultFontProp.Height = font.Height();
    } else {
        DefaultFontProp = DefaultFontOfRelease(GetWindowsVersion());
    }
    // Without a Screen object only DefaultFontProp is filled, and the icon font is left out.
    if (vcl::Screen != nullptr) {
        vcl::Screen->IconFont()->SetName(DefaultFontProp.Name);
        vcl::Screen->IconFont()->SetHeight(DefaultFontProp.Height);
    }
}

void LoadDefaultFont(vcl::TFont* Font) {
    // Only name and height are set; the font's style and colour stay as the caller had them.
    Font->SetName(DefaultFontProp.Name);
    Font->SetHeight(DefaultFontProp.Height);
}

void LoadDefaultFonts(std::initializer_list<vcl::TFont*> Fonts) {
    for (vcl::TFont* Font : Fonts)
        LoadDefaultFont(Font);
}

// ---- Colours ------------------------------------------------------------------------

const std::array<TColorValues, 82> ColorValues = {{
    {vcl::clBlack, "clBlack"},
    {vcl::clMaroon, "clMaroon"},
    {vcl::clGreen, "clGreen"},
    {vcl::clOlive, "clOlive"},
    {vcl::clNavy, "clNavy"},
    {vcl::clPurple, "clPurple"},
    {vcl::clTeal, "clTeal"},
    {vcl::clGray, "clGray"},
    {vcl::clSilver, "clSilver"},
    {vcl::clRed, "clRed"},
    {vcl::clLime, "clLime"},
    {vcl::clYellow, "clYellow"},
    {vcl::clBlue, "clBlue"},
    {vcl::clFuchsia, "clFuchsia"},
    {vcl::clAqua, "clAqua"},
    {vcl::clWhite, "clWhite"},
    {vcl::clMoneyGreen, "clMoneyGreen"},
    {clSkyBlue, "clSkyBlue"},
    {vcl::clCream, "clCream"},
    {vcl::clMedGray, "clMedGray"},
    {clDarkGreen, "clDarkGreen"},
    {clDarkOlive, "clDarkOlive"},
    {clBrown, "clBrown"},
    {clOrange, "clOrange"},
    {clLightOrange, "clLightOrange"},
    {clGold, "clGold"},
    {clNight, "clNight"},
    {clDarkTeal, "clDarkTeal"},
    {clPlum, "clPlum"},
    {clSeaGreen, "clSeaGreen"},
    {clIndigo, "clIndigo"},
    {clBlueGray, "clBlueGray"},
    {clMetal, "clMetal"},
    {clLightYellow, "clLightYellow"},
    {clTan, "clTan"},
    {clCream2, "clCream2"},
    {clIslandGreen, "clIslandGreen"},
    {clRose, "clRose"},
    {clLightGreen, "clLightGreen"},
    {clLightBlue, "clLightBlue"},
    {clLavender, "clLavender"},
    {clSkyBlue, "clSkyBlue"},
    {clPaleBlue, "clPaleBlue"},
    {clLightTurquoise, "clLightTurquoise"},
    {clSoftYellow, "clSoftYellow"},
    {clGray80, "clGray80"},
    {clGray50, "clGray50"},
    {clGray40, "clGray40"},
    {clGray25, "clGray25"},
    {clAquaMarine, "clAquaMarine"},
    {vcl::clActiveBorder, "clActiveBorder"},
    {vcl::clActiveCaption, "clActiveCaption"},
    {vcl::clAppWorkSpace, "clAppWorkSpace"},
    {vcl::clBackground, "clBackground"},
    {vcl::clBtnFace, "clBtnFace"},
    {vcl::clBtnHighlight, "clBtnHighlight"},
    {vcl::clBtnShadow, "clBtnShadow"},
    {vcl::clBtnText, "clBtnText"},
    {vcl::clCaptionText, "clCaptionText"},
    {vcl::clDefault, "clDefault"},
    {vcl::clGradientActiveCaption, "clGradientActiveCaption"},
    {vcl::clGradientInactiveCaption, "clGradientInactiveCaption"},
    {vcl::clGrayText, "clGrayText"},
    {vcl::clHighlight, "clHighlight"},
    {vcl::clHighlightText, "clHighlightText"},
    {vcl::clHotLight, "clHotLight"},
    {vcl::clInactiveBorder, "clInactiveBorder"},
    {vcl::clInactiveCaption, "clInactiveCaption"},
    {vcl::clInactiveCaptionText, "clInactiveCaptionText"},
    {vcl::clInfoBk, "clInfoBk"},
    {vcl::clInfoText, "clInfoText"},
    {vcl::clMenu, "clMenu"},
    {vcl::clMenuBar, "clMenuBar"},
    {vcl::clMenuHighlight, "clMenuHighlight"},
    {vcl::clMenuText, "clMenuText"},
    {vcl::clNone, "clNone"},
    {vcl::clScrollBar, "clScrollBar"},
    {vcl::cl3DDkShadow, "cl3DDkShadow"},
    {vcl::cl3DLight, "cl3DLight"},
    {vcl::clWindow, "clWindow"},
    {vcl::clWindowFrame, "clWindowFrame"},
    {vcl::clWindowText, "clWindowText"},
}};

TColor NewColor(TColor Color, int32_t Percent) {
    // A negative percentage would push channels below 0 and into their neighbours.
    const int percent = std::clamp(Percent, 0, 100);
    const win::COLORREF c = vcl::ColorToRGB(Color);
    // A channel of 100 at 60 percent gets RoundPercent(155 * 60) = 93 added and becomes 193. At
    // 100 percent each channel reaches exactly 255.
    auto lighten = [&](int v) { return v + RoundPercent((255 - v) * percent); };
    return RGBColor(lighten(win::GetRValue(c)), lighten(win::GetGValue(c)), lighten(win::GetBValue(c)));
}

TColor ShadeColor(TColor Color, int32_t Amount) {
    const win::COLORREF c = vcl::ColorToRGB(Color);
    // With an Amount of 20 a grey of 240 becomes red 220, green 222 and blue 220. Since green is
    // always 2 higher, an Amount of 0 still raises it by 2, up to the limit of 255.
    return RGBColor(win::GetRValue(c) - Amount, win::GetGValue(c) - Amount + 2, win::GetBValue(c) - Amount);
}

int32_t CompareColors(TColor A, TColor B) {
    // Both sides are resolved first, so a system colour equals a literal of the same RGB value.
    // The order is that of the COLORREF number, whose highest colour byte is blue: pure blue ranks
    // above pure red.
    const win::COLORREF a = vcl::ColorToRGB(A);
    const win::COLORREF b = vcl::ColorToRGB(B);
    return a == b ? 0 : (a < b ? -1 : 1);
}

bool SameColors(TColor A, TColor B) {
    return CompareColors(A, B) == 0;
}

TColor StringToColor(const std::string& Text) {
    // The table comes before the class library, so the package's own value wins where both know a
    // name.
    for (const TColorValues& entry : ColorValues)
        if (AnsiSameText(Text, entry.Name))
            return entry.Value;
    return vcl::StringToColor(Text);
}

// A function and not a constant, because clBtnFace is resolved anew on each call and so follows a
// change of the system colours.
TColor clThemedFormBeginUnknown() {
    return NewColor(vcl::clBtnFace, 60);
}

TColor clThemedFormEndUnknown() {
    return ShadeColor(vcl::clBtnFace, 20);
}

// ---- Text and drawing ---------------------------------------------------------------

void CalcRect(const std::string& Text, TCanvas* Canvas, uint32_t Flags, int32_t MaxWidth, TRect& Rect) {
    // An empty text still reserves the height of one line, but does not get the 9 extra pixels.
    if (Text.empty()) {
        Rect = TRect{0, 0, 0, Canvas->TextHeight("Wg")};
        return;
    }
    Flags |= win::DT_CALCRECT;
    int32_t width = MaxWidth;
    // With DT_WORDBREAK the caller's MaxWidth is taken as it is, even when it is 0 or negative;
    // the half-screen default is only for text that does not wrap.
    if ((Flags & win::DT_WORDBREAK) == 0 && MaxWidth <= 0) {
        TScreenDC screen;
        width = win::GetDeviceCaps(screen.Handle(), win::HORZRES) / 2;
    }
    Rect = TRect{0, 0, width, 0};
    // Because of DT_CALCRECT nothing is drawn; the call rewrites Rect to the extent of the text.
    win::DrawTextExA(Canvas->Handle(), Text, -1, &Rect, Flags, nullptr);
    Rect.Right += 9;
}

void CalcRect(const std::string& Text, const vcl::TFont* Font, uint32_t Flags, int32_t MaxWidth, TRect& Rect) {
    TScreenDC screen;
    TCanvas canvas;
    canvas.SetHandle(screen.Handle());
    canvas.SetFont(Font);
    // The canvas only borrows the screen DC and must let go of it before the DC is released. The
    // handle is therefore cleared on the normal path and on an exception, while screen, declared
    // first, is destroyed last.
    try {
        CalcRect(Text, &canvas, Flags, MaxWidth, Rect);
    } catch (...) {
        canvas.SetHandle(nullptr);
        throw;
    }
    canvas.SetHandle(nullptr);
}

int32_t HalfScreenWidth() {
    TScreenDC screen;
    return win::GetDeviceCaps(screen.Handle(), win::HORZRES) / 2;
}

int DrawText(win::HDC DC, const std::string& Text, int Count, TRect& Rect, uint32_t Flags) {
    // With DT_MODIFYSTRING and an ellipsis flag the API may write the shortened text back into its
    // buffer, which here is the caller's const string.
    return win::DrawTextA(DC, Text, Count, &Rect, Flags & ~win::DT_MODIFYSTRING);
}

int DrawText(win::HDC DC, const std::string& Text, TRect& Rect, uint32_t Flags) {
    return DrawText(DC, Text, int(Text.size()), Rect, Flags);
}

void Polyline(TCanvas* Canvas, TColor Color, std::span<const vcl::TPoint> Points) {
    // The pen keeps this colour after the call. DrawLine, in contrast, draws with whatever pen is
    // set.
    Canvas->Pen()->SetColor(Color);
    Canvas->Polyline(Points);
}

void DrawLine(TCanvas* Canvas, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
    Canvas->MoveTo(X1, Y1);
    // LineTo leaves out its end point, so the pixel at X2, Y2 is not painted.
    Canvas->LineTo(X2, Y2);
}

int ExcludeClipRect(win::HDC DC, const TRect& Rect) {
    return win::ExcludeClipRect(DC, Rect.Left, Rect.Top, Rect.Right, Rect.Bottom);
}

// W and H are the full width and height of the corner ellipse, not its radii. The region belongs
// to the caller, who deletes it unless a call such as SetWindowRgn takes it over.
win::HRGN CreateRoundRectRgn(const TRect& Rect, int32_t W, int32_t H) {
    return win::CreateRoundRectRgn(Rect.Left, Rect.Top, Rect.Right, Rect.Bottom, W, H);
}

void GradientFillRect(TCanvas* Canvas, const TRect& Rect, TColor BeginColor, TColor EndColor, int32_t Direction,
                      int32_t Steps) {
    // From here on the extent is at least 1 in both directions, which the divisions and bands
    // below build on.
    if (Rect.Right <= Rect.Left || Rect.Bottom <= Rect.Top)
        return;
    const win::COLORREF first = vcl::ColorToRGB(BeginColor);
    const win::COLORREF last = vcl::ColorToRGB(EndColor);
    const bool swapped = Direction == 1 || Direction == 3;
    const win::COLORREF S = swapped ? last : first;
    const win::COLORREF F = swapped ? first : last;
    const bool vertical = Vertical(Direction);
    const int32_t extent = vertical ? Rect.Height() : Rect.Width();
    if (Steps == 0)
        Steps = extent;
    // Negative Steps end here too, as does a rectangle one pixel long with Steps 0. The fill uses
    // first and not S, so a reversed direction makes no difference.
    if (Steps < 2 || first == last) {
        FillSolid(Canvas, Rect, first);
        return;
    }
    // Capping at the extent keeps each band at least one pixel wide. The exception is an extent of
    // 1 with Steps of 2 or more: n is 2 and size 0, the loop is skipped, and the rest of 1 pixel
    // is painted in F.
    const int32_t n = std::max(std::min(Steps, extent), 2);
    const int32_t size = extent / n;
    if (size > 0)
        for (int32_t i = 0; i < n; ++i)
            FillSolid(Canvas, Band(Rect, vertical, i * size, size), BandColor(S, F, i, n));
    // An extent of 103 in 10 steps gives ten bands of 10 pixels, and the last 3 pixels are filled
    // here.
    const int32_t rest = extent % n;
    if (rest > 0)
        FillSolid(Canvas, Band(Rect, vertical, extent - rest, rest), F);
}

void GradientFillRect(TCanvas* Canvas, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom, TColor BeginColor,
                      TColor EndColor, int32_t Direction) {
    GradientFillRect(Canvas, TRect{Left, Top, Right, Bottom}, BeginColor, EndColor, Direction, 0);
}

void PaintVistaThemeDialog(TCanvas* Canvas, const TRect& Rect, int32_t Height) {
    struct Row {
        TColor Begin;
        TColor End;
    };
    // Rows T-4 to T-1 above the band.
    static constexpr Row rows[] = {
        {0xE8DED0, 0xDDC1A0}, {0xEEE5D9, 0xE1C6A6}, {0xF4EDE3, 0xE6CCAE}, {0xF9F5EB, 0xEBD3B4}};
    // The right-most pixels of rows T-1 to T-4.
    static constexpr TColor corners[] = {0xE8D1B6, 0xE2CAAD, 0xDDC4A6, 0xDABFA0};

    // This is the T of the row comments. With Rect.Bottom at 400 and a Height of 40 it is 360: the
    // plain line lies at 355, the shaded rows at 356 to 359, and the band covers 360 to 399.
    const int32_t top = Rect.Bottom - Height;
    const int32_t width = Rect.Width();
    Canvas->Brush()->SetColor(0xC3B195);
    Canvas->FillRect(TRect{Rect.Left, top - 5, Rect.Right, top - 4});
    for (int32_t i = 0; i < 4; ++i)
        GradientFillRect(Canvas, TRect{Rect.Left, top - 4 + i, Rect.Right, top - 3 + i}, rows[i].Begin, rows[i].End, 2,
                         width);
    GradientFillRect(Canvas, TRect{Rect.Left, top, Rect.Right, Rect.Bottom}, 0xFFFDF9, 0xF0D9BB, 2, width);
    const int32_t x = Rect.Right - 1;
    // The right-most column is painted over the band in two gradients that meet here in the
    // lighter colour. With an odd Height the lower part is one pixel longer, and GradientFillRect
    // fills that pixel in the finishing colour.
    const int32_t middle = top + Height / 2;
    GradientFillRect(Canvas, TRect{x, top, x + 1, middle}, 0xF2DFC5, 0xF9EFE3, 0, Height / 2);
    GradientFillRect(Canvas, TRect{x, middle, x + 1, Rect.Bottom}, 0xF9EFE3, 0xF2DFC5, 0, Height / 2);
    // Comes last because the row gradients cover these pixels too. The index runs upwards from the
    // row just above the band, opposite to the order of rows.
    for (int32_t i = 0; i < 4; ++i)
        Canvas->SetPixels(x, top - 1 - i, corners[i]);
}

std::unique_ptr<TJPGImage> GetJPEGResource(const std::string& Name) {
    QByteArray bytes = PackagePictureAsJPEG(Name);
    // Each source is tried only while the ones before it had nothing.
    if (bytes.isEmpty() && !ResourceBytes("JPEG", Name, bytes) && !ResourceBytes("JPG", Name, bytes))
        throw vcl::EResNotFound(SResNotFound, {Name});
    vcl::TMemoryStream stream;
    stream.Write(bytes.constData(), int32_t(bytes.size()));
    // Writing leaves the position at the end, and loading reads from the current position.
    stream.SetPosition(0);
    // Held by the smart pointer before loading, so the picture is freed when LoadFromStream
    // throws.
    auto picture = std::make_unique<TJPGImage>();
    picture->LoadFromStream(&stream);
    return picture;
}
