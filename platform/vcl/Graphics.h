// The class library's graphics unit: colours, fonts, pens and brushes, the canvas on the
// GDI-style drawing calls, and the picture framework (graphics, bitmaps, icons, pictures
// with their file and clipboard formats).
#pragma once

#include "platform/vcl/Classes.h"
#include "platform/win/Gdi.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace vcl {

// ---- Errors -------------------------------------------------------------------------

class EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
};
class EInvalidGraphicOperation : public Exception {
public:
    using Exception::Exception;
};

// ---- Colours ------------------------------------------------------------------------

// $00BBGGRR, or a system colour (clSystemColor plus the COLOR_ index), clNone or clDefault.
using TColor = int32_t;

constexpr TColor clSystemColor = TColor(0xFF000000);
constexpr TColor clScrollBar = clSystemColor | win::COLOR_SCROLLBAR;
constexpr TColor clBackground = clSystemColor | win::COLOR_BACKGROUND;
constexpr TColor clActiveCaption = clSystemColor | win::COLOR_ACTIVECAPTION;
constexpr TColor clInactiveCaption = clSystemColor | win::COLOR_INACTIVECAPTION;
constexpr TColor clMenu = clSystemColor | win::COLOR_MENU;
constexpr TColor clWindow = clSystemColor | win::COLOR_WINDOW;
constexpr TColor clWindowFrame = clSystemColor | win::COLOR_WINDOWFRAME;
constexpr TColor clMenuText = clSystemColor | win::COLOR_MENUTEXT;
constexpr TColor clWindowText = clSystemColor | win::COLOR_WINDOWTEXT;
constexpr TColor clCaptionText = clSystemColor | win::COLOR_CAPTIONTEXT;
constexpr TColor clActiveBorder = clSystemColor | win::COLOR_ACTIVEBORDER;
constexpr TColor clInactiveBorder = clSystemColor | win::COLOR_INACTIVEBORDER;
constexpr TColor clAppWorkSpace = clSystemColor | win::COLOR_APPWORKSPACE;
constexpr TColor clHighlight = clSystemColor | win::COLOR_HIGHLIGHT;
constexpr TColor clHighlightText = clSystemColor | win::COLOR_HIGHLIGHTTEXT;
constexpr TColor clBtnFace = clSystemColor | win::COLOR_BTNFACE;
constexpr TColor clBtnShadow = clSystemColor | win::COLOR_BTNSHADOW;
constexpr TColor clGrayText = clSystemColor | win::COLOR_GRAYTEXT;
constexpr TColor clBtnText = clSystemColor | win::COLOR_BTNTEXT;
constexpr TColor clInactiveCaptionText = clSystemColor | win::COLOR_INACTIVECAPTIONTEXT;
constexpr TColor clBtnHighlight = clSystemColor | win::COLOR_BTNHIGHLIGHT;
constexpr TColor cl3DDkShadow = clSystemColor | win::COLOR_3DDKSHADOW;
constexpr TColor cl3DLight = clSystemColor | win::COLOR_3DLIGHT;
constexpr TColor clInfoText = clSystemColor | win::COLOR_INFOTEXT;
constexpr TColor clInfoBk = clSystemColor | win::COLOR_INFOBK;
constexpr TColor clHotLight = clSystemColor | win::COLOR_HOTLIGHT;
constexpr TColor clGradientActiveCaption = clSystemColor | win::COLOR_GRADIENTACTIVECAPTION;
constexpr TColor clGradientInactiveCaption = clSystemColor | win::COLOR_GRADIENTINACTIVECAPTION;
constexpr TColor clMenuHighlight = clSystemColor | win::COLOR_MENUHILIGHT;
constexpr TColor clMenuBar = clSystemColor | win::COLOR_MENUBAR;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clLtGray = 0xC0C0C0;
constexpr TColor clDkGray = 0x808080;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clMoneyGreen = 0xC0DCC0;
constexpr TColor clSkyBlue = 0xF0CAA6;
constexpr TColor clCream = 0xF0FBFF;
constexpr TColor clMedGray = 0xA4A0A0;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

// The RGB value: a system colour through the current colour scheme; any other value
// (clNone and clDefault too) as it stands.
win::COLORREF ColorToRGB(TColor Color);
// The identifiers of the class library ("clBtnFace") and their values.
bool ColorToIdent(int32_t Color, std::string& Ident);
bool IdentToColor(const std::string& Ident, int32_t& Color);
// The identifier, else "$" with eight hexadecimal digits.
std::string ColorToString(TColor Color);
// An identifier (case ignored) or a number ("$00FF00", "255", "-16777201"); EConvertError
// otherwise.
TColor StringToColor(const std::string& S);
// Calls Proc with every identifier, in the class library's order.
void GetColorValues(const std::function<void(const std::string&)>& Proc);

// ---- Pens, brushes and fonts --------------------------------------------------------

class TBitmap;
class TCanvas;

// The base of fonts, pens and brushes: they tell of every change.
class TGraphicsObject : public TPersistent {
public:
    TNotifyEvent OnChange;

protected:
    virtual void Changed();
};

enum TFontStyle : uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle>;
enum TFontPitch : uint8_t { fpDefault, fpVariable, fpFixed };
using TFontCharset = uint8_t;
enum TFontQuality : uint8_t { fqDefault, fqDraft, fqProof, fqNonAntialiased, fqAntialiased };

// The font of a canvas or control. Height < 0 is the character height in pixels, > 0 the
// cell height; Size is in points at PixelsPerInch (Height = -MulDiv(Size, PPI, 72)).
// Orientation turns the text, in tenths of a degree counter-clockwise.
class TFont : public TGraphicsObject {
public:
    TFont();
    ~TFont() override;

    void Assign(const TPersistent* Source) override;

    const std::string& Name() const { return FName; }
    void SetName(const std::string& Value);
    int32_t Height() const { return FHeight; }
    void SetHeight(int32_t Value);
    int32_t Size() const;
    void SetSize(int32_t Value);
    TFontStyles Style() const { return FStyle; }
    void SetStyle(TFontStyles Value);
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    TFontCharset Charset() const { return FCharset; }
    void SetCharset(TFontCharset Value);
    TFontPitch Pitch() const { return FPitch; }
    void SetPitch(TFontPitch Value);
    int32_t Orientation() const { return FOrientation; }
    void SetOrientation(int32_t Value);
    TFontQuality Quality() const { return FQuality; }
    void SetQuality(TFontQuality Value);
    int32_t PixelsPerInch() const { return FPixelsPerInch; }
    void SetPixelsPerInch(int32_t Value) { FPixelsPerInch = Value; }

    // The font's description, and the font object made of it (owned by the font, made
    // again after a change).
    win::LOGFONTA LogFont() const;
    win::HFONT Handle() const;
    // Takes name, height, style, charset, pitch and orientation from the object's LOGFONT.
    void SetHandle(win::HFONT Value);
    // The font for Qt widgets.
    QFont QtFont() const;

protected:
    void Changed() override;

private:
    void FreeHandle() const;

    std::string FName;
    int32_t FHeight;
    TFontStyles FStyle;
    TColor FColor = clWindowText;
    TFontCharset FCharset = win::DEFAULT_CHARSET;
    TFontPitch FPitch = fpDefault;
    int32_t FOrientation = 0;
    TFontQuality FQuality = fqDefault;
    int32_t FPixelsPerInch;
    mutable win::HFONT FHandle = nullptr;
};

enum TPenStyle : uint8_t { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum TPenMode : uint8_t {
    pmBlack,
    pmWhite,
    pmNop,
    pmNot,
    pmCopy,
    pmNotCopy,
    pmMergePenNot,
    pmMaskPenNot,
    pmMergeNotPen,
    pmMaskNotPen,
    pmMerge,
    pmNotMerge,
    pmMask,
    pmNotMask,
    pmXor,
    pmNotXor
};

class TPen : public TGraphicsObject {
public:
    TPen() = default;
    ~TPen() override;

    void Assign(const TPersistent* Source) override;

    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    int32_t Width() const { return FWidth; }
    void SetWidth(int32_t Value);
    TPenStyle Style() const { return FStyle; }
    void SetStyle(TPenStyle Value);
    TPenMode Mode() const { return FMode; }
    void SetMode(TPenMode Value);
    win::HPEN Handle() const;
    // The R2_ code of the mode.
    int Rop2() const;

private:
    void FreeHandle() const;

    TColor FColor = clBlack;
    int32_t FWidth = 1;
    TPenStyle FStyle = psSolid;
    TPenMode FMode = pmCopy;
    mutable win::HPEN FHandle = nullptr;
};

enum TBrushStyle : uint8_t {
    bsSolid,
    bsClear,
    bsHorizontal,
    bsVertical,
    bsFDiagonal,
    bsBDiagonal,
    bsCross,
    bsDiagCross
};

// A brush: a colour, a hatch on a colour, nothing (bsClear), or a pattern of a bitmap.
class TBrush : public TGraphicsObject {
public:
    TBrush() = default;
    ~TBrush() override;

    void Assign(const TPersistent* Source) override;

    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    TBrushStyle Style() const { return FStyle; }
    void SetStyle(TBrushStyle Value);
    // The pattern bitmap (not owned; nullptr for none). The pattern is taken from it
    // when the brush object is made.
    TBitmap* Bitmap() const { return FBitmap; }
    void SetBitmap(TBitmap* Value);
    win::HBRUSH Handle() const;

private:
    void FreeHandle() const;

    TColor FColor = clWhite;
    TBrushStyle FStyle = bsSolid;
    TBitmap* FBitmap = nullptr;
    mutable win::HBRUSH FHandle = nullptr;
};

// The class library's shared 8 x 8 checkered pattern of two colours (freed at exit).
TBitmap* AllocPatternBitmap(TColor BkColor, TColor FgColor);

// ---- The canvas ---------------------------------------------------------------------

class TGraphic;

using TCopyMode = uint32_t;
constexpr TCopyMode cmBlackness = win::BLACKNESS;
constexpr TCopyMode cmDstInvert = win::DSTINVERT;
constexpr TCopyMode cmMergeCopy = win::MERGECOPY;
constexpr TCopyMode cmMergePaint = win::MERGEPAINT;
constexpr TCopyMode cmNotSrcCopy = win::NOTSRCCOPY;
constexpr TCopyMode cmNotSrcErase = win::NOTSRCERASE;
constexpr TCopyMode cmPatCopy = win::PATCOPY;
constexpr TCopyMode cmPatInvert = win::PATINVERT;
constexpr TCopyMode cmPatPaint = win::PATPAINT;
constexpr TCopyMode cmSrcAnd = win::SRCAND;
constexpr TCopyMode cmSrcCopy = win::SRCCOPY;
constexpr TCopyMode cmSrcErase = win::SRCERASE;
constexpr TCopyMode cmSrcInvert = win::SRCINVERT;
constexpr TCopyMode cmSrcPaint = win::SRCPAINT;
constexpr TCopyMode cmWhiteness = win::WHITENESS;

// A drawing surface on a DC. The canvas selects its font, pen and brush into the DC
// before each call (and when Handle is read), sets the text colour from the font and,
// from the brush, the background colour and mode (opaque for a solid brush, transparent
// otherwise). The canvas does not own a DC given to SetHandle.
class TCanvas : public TPersistent {
public:
    TCanvas();
    ~TCanvas() override;

    void CopyRect(const TRect& Dest, TCanvas* Canvas, const TRect& Source);
    void Draw(int32_t X, int32_t Y, TGraphic* Graphic);
    void DrawFocusRect(const TRect& Rect);
    void Ellipse(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);
    void Ellipse(const TRect& Rect) { Ellipse(Rect.Left, Rect.Top, Rect.Right, Rect.Bottom); }
    void FillRect(const TRect& Rect);
    void FrameRect(const TRect& Rect);
    void LineTo(int32_t X, int32_t Y);
    void MoveTo(int32_t X, int32_t Y);
    void Polygon(std::span<const TPoint> Points);
    void Polyline(std::span<const TPoint> Points);
    void Rectangle(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);
    void Rectangle(const TRect& Rect) { Rectangle(Rect.Left, Rect.Top, Rect.Right, Rect.Bottom); }
    void RoundRect(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3, int32_t Y3);
    void StretchDraw(const TRect& Rect, TGraphic* Graphic);
    TSize TextExtent(const std::string& Text);
    int32_t TextHeight(const std::string& Text) { return TextExtent(Text).cy; }
    int32_t TextWidth(const std::string& Text) { return TextExtent(Text).cx; }
    // The text at (X, Y); the pen position moves to its end.
    void TextOut(int32_t X, int32_t Y, const std::string& Text);
    // The text at (X, Y), clipped to Rect, which a non-clear brush fills first.
    void TextRect(const TRect& Rect, int32_t X, int32_t Y, const std::string& Text);

    TColor Pixels(int32_t X, int32_t Y);
    void SetPixels(int32_t X, int32_t Y, TColor Value);
    // The logical bounds of what may be painted.
    TRect ClipRect();
    TPoint PenPos();
    void SetPenPos(const TPoint& Value) { MoveTo(Value.X, Value.Y); }
    TCopyMode CopyMode() const { return FCopyMode; }
    void SetCopyMode(TCopyMode Value) { FCopyMode = Value; }
    // ExtTextOut options of TextOut (ETO_ flags).
    int32_t TextFlags() const { return FTextFlags; }
    void SetTextFlags(int32_t Value) { FTextFlags = Value; }

    TFont* Font() const { return FFont.get(); }
    void SetFont(const TFont* Value) { FFont->Assign(Value); }
    TPen* Pen() const { return FPen.get(); }
    void SetPen(const TPen* Value) { FPen->Assign(Value); }
    TBrush* Brush() const { return FBrush.get(); }
    void SetBrush(const TBrush* Value) { FBrush->Assign(Value); }

    // The DC with the canvas's objects selected; made by CreateHandle when there is none.
    win::HDC Handle();
    void SetHandle(win::HDC Value);
    bool HandleAllocated() const { return FHandle != nullptr; }
    // Deselects the objects so that they can change; the next call selects them again.
    void Refresh();
    // The class library locks canvases between threads; ours are used by one thread.
    void Lock() { ++FLockCount; }
    void Unlock() { --FLockCount; }
    bool TryLock() {
        Lock();
        return true;
    }
    int32_t LockCount() const { return FLockCount; }

    TNotifyEvent OnChange;
    TNotifyEvent OnChanging;

protected:
    // Gives the canvas a DC when it has none; the base raises "the canvas does not allow
    // drawing".
    virtual void CreateHandle();
    virtual void Changing();
    virtual void Changed();
    // Selects the font, pen and brush that are not selected yet.
    void RequiredState();

private:
    void FontChanged();
    void PenChanged();
    void BrushChanged();
    // Selects stock objects, so that the DC never holds an object the canvas frees.
    void DeselectHandles();

    win::HDC FHandle = nullptr;
    std::unique_ptr<TFont> FFont;
    std::unique_ptr<TPen> FPen;
    std::unique_ptr<TBrush> FBrush;
    bool FFontValid = false;
    bool FPenValid = false;
    bool FBrushValid = false;
    TCopyMode FCopyMode = cmSrcCopy;
    int32_t FTextFlags = 0;
    int32_t FLockCount = 0;
};

// A canvas that paints nowhere and records every call, measuring text with the given
// measurer (the process default when none).
class TRecordingCanvas : public TCanvas {
public:
    explicit TRecordingCanvas(const win::TextMeasurer* Measurer = nullptr);
    ~TRecordingCanvas() override;

    win::GdiRecorder& Recorder() { return FRecorder; }
    const std::vector<win::GdiCall>& Calls() const { return FRecorder.Calls; }

private:
    win::GdiRecorder FRecorder;
    win::HDC FDC = nullptr;
};

// A canvas on an image of its own (for painting tests and off-screen work).
class TImageCanvas : public TCanvas {
public:
    TImageCanvas(int32_t Width, int32_t Height, TColor Background = clWhite);
    ~TImageCanvas() override;

    // The pixels so far.
    const QImage& Image();

private:
    QImage FImage;
    win::HDC FDC = nullptr;
};

// ---- Graphics -----------------------------------------------------------------------

enum TProgressStage : uint8_t { psStarting, psRunning, psEnding };
using TProgressEvent = std::function<void(TObject* Sender, TProgressStage Stage, uint8_t PercentDone, bool RedrawNow,
                                          const TRect& R, const std::string& Msg)>;

// Clipboard formats of pictures. A CF_BITMAP handle is a win::HBITMAP (owned by whoever
// holds the clipboard data); other formats carry their bytes in a std::string.
constexpr uint16_t CF_BITMAP = 2;
constexpr uint16_t CF_DIB = 8;
constexpr uint16_t CF_PALETTE = 9;

// The class of a graphic, for the picture framework's registrations.
struct TGraphicClassInfo {
    std::string ClassName;
    const std::type_info* Type;
    std::function<TGraphic*()> Create;
    std::function<bool(const TGraphic*)> IsInstance;
};
using TGraphicClass = const TGraphicClassInfo*;

// The class record of a graphic class (one per class).
template <class T> TGraphicClass GraphicClassOf(const char* className) {
    static const TGraphicClassInfo info{className, &typeid(T), [] { return static_cast<TGraphic*>(new T()); },
                                        [](const TGraphic* g) { return dynamic_cast<const T*>(g) != nullptr; }};
    return &info;
}

// The abstract picture.
class TGraphic : public TPersistent {
    friend class TCanvas;

public:
    TGraphic() = default;

    virtual bool Empty() const = 0;
    virtual int32_t Width() const = 0;
    virtual void SetWidth(int32_t Value) = 0;
    virtual int32_t Height() const = 0;
    virtual void SetHeight(int32_t Value) = 0;
    virtual win::HPALETTE Palette() const { return nullptr; }
    virtual void SetPalette(win::HPALETTE) {}
    virtual bool Transparent() const { return FTransparent; }
    virtual void SetTransparent(bool Value);
    bool Modified() const { return FModified; }
    void SetModified(bool Value);

    virtual void LoadFromStream(TStream* Stream) = 0;
    virtual void SaveToStream(TStream* Stream) = 0;
    virtual void LoadFromFile(const std::string& FileName);
    virtual void SaveToFile(const std::string& FileName);
    virtual void LoadFromClipboardFormat(uint16_t AFormat, win::HANDLE AData, win::HPALETTE APalette) = 0;
    virtual void SaveToClipboardFormat(uint16_t& AFormat, win::HANDLE& AData, win::HPALETTE& APalette) = 0;
    // Same class and the same saved bytes.
    virtual bool Equals(TGraphic* Graphic);

    // Form-streaming forms of the data: the base writes and reads the saved form.
    virtual void ReadData(TStream* Stream);
    virtual void WriteData(TStream* Stream);

    TNotifyEvent OnChange;
    TProgressEvent OnProgress;

protected:
    virtual void Changed(TObject* Sender);
    virtual void Draw(TCanvas* ACanvas, const TRect& Rect) = 0;
    virtual void Progress(TObject* Sender, TProgressStage Stage, uint8_t PercentDone, bool RedrawNow, const TRect& R,
                          const std::string& Msg);

private:
    bool FTransparent = false;
    bool FModified = false;
};

// Image data shared between graphics by reference count; the last release frees it.
class TSharedImage {
public:
    virtual ~TSharedImage() = default;
    void Reference() { ++FRefCount; }
    void Release();
    int32_t RefCount() const { return FRefCount; }

protected:
    virtual void FreeHandle() = 0;

private:
    int32_t FRefCount = 0;
};

enum TPixelFormat : uint8_t { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };
enum TTransparentMode : uint8_t { tmAuto, tmFixed };

// Pictures that a layer above draws in code for resource names of its own: the hook
// answers the picture of a resource type ("BITMAP", "ICON") and name, or a null image for
// a name it does not know; the resource loaders ask it before the program's resources.
using TResourcePictureHook = std::function<QImage(const std::string& Type, const std::string& Name)>;
void SetResourcePictureHook(TResourcePictureHook Hook);

// A bitmap on an image: pfDevice and pf32bit as 32-bit BGRX, pf24bit as 24-bit BGR, pf8bit
// (and pf4bit) with a colour table, pf1bit monochrome. Scan lines are laid out as the
// class library's device-independent bitmaps (top row first).
class TBitmap : public TGraphic {
public:
    TBitmap();
    ~TBitmap() override;

    void Assign(const TPersistent* Source) override;

    bool Empty() const override;
    int32_t Width() const override;
    void SetWidth(int32_t Value) override;
    int32_t Height() const override;
    void SetHeight(int32_t Value) override;
    void SetSize(int32_t AWidth, int32_t AHeight);
    TPixelFormat PixelFormat() const { return FPixelFormat; }
    void SetPixelFormat(TPixelFormat Value);
    bool Monochrome() const { return FPixelFormat == pf1bit; }
    void SetMonochrome(bool Value);
    // The row's bytes; EInvalidGraphicOperation for a row outside the bitmap.
    void* ScanLine(int32_t Row);

    // The colour left out when drawing a transparent bitmap: tmAuto takes the bottom-left
    // pixel, tmFixed the colour set (setting one switches to tmFixed).
    TColor TransparentColor();
    void SetTransparentColor(TColor Value);
    TTransparentMode TransparentMode() const { return FTransparentMode; }
    void SetTransparentMode(TTransparentMode Value);

    TCanvas* Canvas();
    win::HBITMAP Handle();
    // Takes over the bitmap object's pixels (the object is deleted).
    void SetHandle(win::HBITMAP Value);
    win::HPALETTE Palette() const override;
    void SetPalette(win::HPALETTE Value) override;
    // A monochrome bitmap: 1 where the pixel has the transparent colour, 0 elsewhere.
    void Mask(TColor TransparentColor);
    void Dormant() {}
    void FreeImage() {}

    // Windows BMP files (and whatever else Qt reads).
    void LoadFromStream(TStream* Stream) override;
    void SaveToStream(TStream* Stream) override;
    // The program's bitmap resource of that name (the resource picture hook's, else
    // ":/BITMAP/<name>"); EResNotFound when there is none.
    void LoadFromResourceName(uintptr_t Instance, const std::string& ResName);
    void LoadFromClipboardFormat(uint16_t AFormat, win::HANDLE AData, win::HPALETTE APalette) override;
    void SaveToClipboardFormat(uint16_t& AFormat, win::HANDLE& AData, win::HPALETTE& APalette) override;

    // The pixels as they are now (the canvas's painting finished).
    const QImage& Image();
    void SetImage(const QImage& Value);

protected:
    void Changed(TObject* Sender) override;
    void Draw(TCanvas* ACanvas, const TRect& Rect) override;

private:
    class TBitmapCanvas;
    friend class TBitmapCanvas;

    void FinishPainting();
    void Reformat(TPixelFormat Format);
    void Resize(int32_t AWidth, int32_t AHeight);

    win::HBITMAP FHandle;
    std::unique_ptr<TCanvas> FCanvas;
    TPixelFormat FPixelFormat = pfDevice;
    TTransparentMode FTransparentMode = tmAuto;
    TColor FTransparentColor = clDefault;
    mutable win::HPALETTE FPalette = nullptr;
};

// An icon on an image with an alpha channel.
class TIcon : public TGraphic {
public:
    TIcon();
    ~TIcon() override;

    void Assign(const TPersistent* Source) override;

    bool Empty() const override { return FImage.isNull(); }
    int32_t Width() const override { return FImage.width(); }
    void SetWidth(int32_t Value) override;
    int32_t Height() const override { return FImage.height(); }
    void SetHeight(int32_t Value) override;
    // Windows icon files.
    void LoadFromStream(TStream* Stream) override;
    void SaveToStream(TStream* Stream) override;
    void LoadFromClipboardFormat(uint16_t AFormat, win::HANDLE AData, win::HPALETTE APalette) override;
    void SaveToClipboardFormat(uint16_t& AFormat, win::HANDLE& AData, win::HPALETTE& APalette) override;
    // The program's icon resource of that name (the resource picture hook's, else
    // ":/ICON/<name>"); EResNotFound when none.
    void LoadFromResourceName(uintptr_t Instance, const std::string& ResName);

    // The icon object (owned by the icon, made again after a change).
    win::HICON Handle();
    // Takes the icon object's pixels; the icon takes the object over.
    void SetHandle(win::HICON Value);
    const QImage& Image() const { return FImage; }
    void SetImage(const QImage& Value);

protected:
    void Draw(TCanvas* ACanvas, const TRect& Rect) override;

private:
    void FreeHandle();

    QImage FImage;
    win::HICON FHandle = nullptr;
};

// A picture holding any registered graphic.
class TPicture : public TPersistent {
public:
    TPicture();
    ~TPicture() override;

    void Assign(const TPersistent* Source) override;

    TGraphic* Graphic() const { return FGraphic.get(); }
    // A copy of the graphic (nullptr clears).
    void SetGraphic(TGraphic* Value);
    // The graphic as a bitmap; a picture that holds another kind of graphic (or none)
    // gets a new empty bitmap.
    TBitmap* Bitmap();
    void SetBitmap(TBitmap* Value) { SetGraphic(Value); }
    TIcon* Icon();
    void SetIcon(TIcon* Value) { SetGraphic(Value); }
    int32_t Width() const;
    int32_t Height() const;

    // By the extension's registered class; EInvalidGraphic for an unknown extension.
    void LoadFromFile(const std::string& FileName);
    void SaveToFile(const std::string& FileName);
    // By the format's registered class; EInvalidGraphic for an unknown format.
    void LoadFromClipboardFormat(uint16_t AFormat, win::HANDLE AData, win::HPALETTE APalette);
    void SaveToClipboardFormat(uint16_t& AFormat, win::HANDLE& AData, win::HPALETTE& APalette);

    static bool SupportsClipboardFormat(uint16_t AFormat);
    // Extensions without the dot, case ignored; a later registration of the same
    // extension wins.
    static void RegisterFileFormat(const std::string& AExtension, const std::string& ADescription,
                                   TGraphicClass AGraphicClass);
    static void RegisterClipboardFormat(uint16_t AFormat, TGraphicClass AGraphicClass);
    static void UnregisterGraphicClass(TGraphicClass AClass);
    // The class registered for an extension, nullptr when none.
    static TGraphicClass FileFormatClass(const std::string& AExtension);

    TNotifyEvent OnChange;
    TProgressEvent OnProgress;

protected:
    void AssignTo(TPersistent* Dest) const override;
    virtual void Changed(TObject* Sender);

private:
    void SetOwnedGraphic(std::unique_ptr<TGraphic> Value);

    std::unique_ptr<TGraphic> FGraphic;
};

TGraphicClass BitmapClass();
TGraphicClass IconClass();

} // namespace vcl
