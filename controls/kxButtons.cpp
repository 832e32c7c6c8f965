#include "controls/kxButtons.h"

#include "Runtime/kxStr.h"
#include "controls/kxGraphics.h"
#include "controls/kxHtmlText.h"
#include "controls/kxRes.h"
#include "controls/kxThemeServices.h"
#include "controls/kxThemes.h"
#include "controls/kxXPUtils.h"

#include "platform/vcl/Forms.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/Gdi.h"
#include "platform/win/User.h"

#include <QImage>

#include <algorithm>
#include <array>

using vcl::akLeft;
using vcl::akTop;
using vcl::alBottom;
using vcl::alClient;
using vcl::alLeft;
using vcl::AllocPatternBitmap;
using vcl::alRight;
using vcl::alTop;
using vcl::Application;
using vcl::bkClose;
using vcl::bkCustom;
using vcl::bkHelp;
using vcl::bsClear;
using vcl::bsDisabled;
using vcl::bsDown;
using vcl::bsExclusive;
using vcl::bsSolid;
using vcl::bsUp;
using vcl::cl3DDkShadow;
using vcl::clBlack;
using vcl::clBtnFace;
using vcl::clBtnHighlight;
using vcl::clBtnShadow;
using vcl::clBtnText;
using vcl::clDefault;
using vcl::clFuchsia;
using vcl::clGray;
using vcl::clGrayText;
using vcl::clHighlightText;
using vcl::clWhite;
using vcl::clWindow;
using vcl::clWindowFrame;
using vcl::CM_DIALOGCHAR;
using vcl::CM_DIALOGKEY;
using vcl::CM_ENABLEDCHANGED;
using vcl::CM_ENTER;
using vcl::CM_EXIT;
using vcl::CM_FOCUSCHANGED;
using vcl::CM_FONTCHANGED;
using vcl::CM_MOUSEENTER;
using vcl::CM_MOUSELEAVE;
using vcl::CM_SYSCOLORCHANGE;
using vcl::CM_TEXTCHANGED;
using vcl::CN_DRAWITEM;
using vcl::CN_MEASUREITEM;
using vcl::ColorToRGB;
using vcl::csCaptureMouse;
using vcl::csClickEvents;
using vcl::csDesigning;
using vcl::csDoubleClicks;
using vcl::csLoading;
using vcl::csOpaque;
using vcl::csSetCaption;
using vcl::dmAutomatic;
using vcl::FindDragTarget;
using vcl::GetCaptureControl;
using vcl::IsAccel;
using vcl::KeyDataToShiftState;
using vcl::LPARAM;
using vcl::MakeActionLink;
using vcl::mbLeft;
using vcl::mbMiddle;
using vcl::Mouse;
using vcl::mrAbort;
using vcl::mrAll;
using vcl::mrCancel;
using vcl::mrIgnore;
using vcl::mrNo;
using vcl::mrNone;
using vcl::mrOk;
using vcl::mrRetry;
using vcl::mrYes;
using vcl::opRemove;
using vcl::paCenter;
using vcl::paRight;
using vcl::TAnchors;
using vcl::TBitBtnKind;
using vcl::TBitmap;
using vcl::TButtonState;
using vcl::TCanvas;
using vcl::TChangeLink;
using vcl::TColor;
using vcl::TComponent;
using vcl::TControl;
using vcl::TControlActionLinkClass;
using vcl::TControlCanvas;
using vcl::TControlStyle;
using vcl::TCreateParams;
using vcl::TCustomAction;
using vcl::TCustomForm;
using vcl::TCustomImageList;
using vcl::TDragState;
using vcl::TDrawItemStruct;
using vcl::TFont;
using vcl::TImageIndex;
using vcl::tlBottom;
using vcl::tlCenter;
using vcl::tlTop;
using vcl::TMeasureItemStruct;
using vcl::TMessage;
using vcl::tmFixed;
using vcl::TModalResult;
using vcl::TMouseButton;
using vcl::TObject;
using vcl::TOperation;
using vcl::TPoint;
using vcl::TPopupMenu;
using vcl::TResStringRec;
using vcl::TShiftState;
using vcl::TTextLayout;
using vcl::TWinControl;
using vcl::UINT;
using vcl::WPARAM;

namespace {

bool VisualStyles() {
    return ThemeServices()->ThemesEnabled();
}

QRgb QRgbOf(TColor Color) {
    const win::COLORREF c = ColorToRGB(Color);
    return qRgb(win::GetRValue(c), win::GetGValue(c), win::GetBValue(c));
}

void Line(TCanvas* Canvas, TColor Color, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
    Canvas->Pen()->SetColor(Color);
    Canvas->MoveTo(X1, Y1);
    Canvas->LineTo(X2, Y2);
}

void Edge(TCanvas* Canvas, TRect R, win::UINT EdgeKind, win::UINT Flags) {
    win::RECT r{R.Left, R.Top, R.Right, R.Bottom};
    win::DrawEdge(Canvas->Handle(), &r, EdgeKind, Flags);
}

TRect Shrunk(TRect R, int32_t By) {
    return {R.Left + By, R.Top + By, R.Right - By, R.Bottom - By};
}

// The cache lives while any glyph does, or any list in it.
TGlyphCache* GlyphCache = nullptr;
int32_t GlyphCount = 0;

} // namespace

void PerformEraseBackground(TControl* Control, win::HDC DC) {
    TWinControl* parent = Control->Parent();
    if (!parent)
        return;
    win::POINT last{};
    win::GetWindowOrgEx(DC, &last);
    win::SetWindowOrgEx(DC, last.X + Control->Left(), last.Y + Control->Top(), nullptr);
    parent->Perform(win::WM_ERASEBKGND, reinterpret_cast<WPARAM>(DC), reinterpret_cast<LPARAM>(DC));
    win::SetWindowOrgEx(DC, last.X, last.Y, nullptr);
}

// ---- TGlyphList, TGlyphCache --------------------------------------------------------

TGlyphList::TGlyphList(int32_t AWidth, int32_t AHeight) : TCustomImageList(nullptr, AWidth, AHeight) {}

int32_t TGlyphList::AllocateSlot() {
    auto free = std::find(FUsed.begin(), FUsed.end(), false);
    int32_t index = int32_t(free - FUsed.begin());
    if (free == FUsed.end()) {
        TBitmap empty;
        empty.SetSize(Width(), Height());
        index = Add(&empty, nullptr);
        FUsed.resize(size_t(index) + 1, false);
    }
    FUsed[size_t(index)] = true;
    return index;
}

int32_t TGlyphList::AddImage(TBitmap* Image, TColor MaskColor) {
    const int32_t index = AllocateSlot();
    try {
        ReplaceMasked(index, Image, MaskColor);
    } catch (...) {
        FUsed[size_t(index)] = false;
        throw;
    }
    ++FUsedCount;
    return index;
}

void TGlyphList::RemoveImage(int32_t Index) {
    if (Index < 0 || size_t(Index) >= FUsed.size() || !FUsed[size_t(Index)])
        return;
    FUsed[size_t(Index)] = false;
    --FUsedCount;
}

TGlyphList* TGlyphCache::ListFor(int32_t AWidth, int32_t AHeight) {
    for (auto it = FLists.rbegin(); it != FLists.rend(); ++it)
        if ((*it)->Width() == AWidth && (*it)->Height() == AHeight)
            return it->get();
    FLists.push_back(std::make_unique<TGlyphList>(AWidth, AHeight));
    return FLists.back().get();
}

void TGlyphCache::ReleaseList(TGlyphList* List) {
    auto it = std::find_if(FLists.begin(), FLists.end(), [List](const auto& l) { return l.get() == List; });
    if (it != FLists.end() && List->UsedCount() == 0 && List->Holders() == 0)
        FLists.erase(it);
}

TGlyphCache* SharedGlyphCache() {
    return GlyphCache;
}

// ---- TButtonGlyph -------------------------------------------------------------------

TButtonGlyph::TButtonGlyph() : FSource(std::make_unique<TBitmap>()) {
    FSource->OnChange = [this](TObject* Sender) { SourceChanged(Sender); };
    if (!GlyphCache)
        GlyphCache = new TGlyphCache();
    ++GlyphCount;
}

TButtonGlyph::~TButtonGlyph() {
    FSource->OnChange = nullptr;
    FSource.reset();
    DropImages();
    --GlyphCount;
    if (GlyphCache && GlyphCache->IsEmpty()) {
        delete GlyphCache;
        GlyphCache = nullptr;
    }
}

TPoint TButtonGlyph::CellSize() const {
    if (!FSource || FSource->Width() == 0 || FSource->Height() == 0)
        return {0, 0};
    return {FSource->Width() / FCellCount, FSource->Height()};
}

void TButtonGlyph::DropImages() {
    for (int32_t& index : FStateIndex) {
        if (index != -1 && FList)
            FList->RemoveImage(index);
        index = -1;
    }
    if (FList) {
        TGlyphList* list = FList;
        FList = nullptr;
        list->Unhold();
        if (GlyphCache)
            GlyphCache->ReleaseList(list);
    }
}

void TButtonGlyph::SourceChanged(TObject* Sender) {
    if (Sender != FSource.get())
        return;
    FMaskColor = FSource->TransparentColor();
    DropImages();
    if (OnGlyphChange)
        OnGlyphChange();
}

void TButtonGlyph::SetSource(TBitmap* Bitmap) {
    DropImages();
    if (Bitmap)
        FSource->Assign(Bitmap);
    else
        FSource->SetSize(0, 0);
    if (Bitmap && Bitmap->Height() > 0) {
        FMaskColor = Bitmap->TransparentColor();
        if (Bitmap->Width() % Bitmap->Height() == 0) {
            const int32_t cells = Bitmap->Width() / Bitmap->Height();
            FCellCount = cells > 4 ? 1 : std::max(cells, 1);
        }
    }
}

void TButtonGlyph::SetCellCount(int32_t Value) {
    if (Value == FCellCount || Value == 0)
        return;
    DropImages();
    FCellCount = std::clamp(Value, 1, 4);
    SourceChanged(FSource.get());
}

int32_t TButtonGlyph::StateImage(TButtonState State) {
    if (FCellCount < 3 && State == bsDown)
        State = bsUp;
    if (FStateIndex[State] != -1)
        return FStateIndex[State];
    if (FSource->Width() == 0 || FSource->Height() == 0)
        return -1;
    const int32_t w = FSource->Width() / FCellCount, h = FSource->Height();
    if (w == 0)
        return -1;
    if (!GlyphCache)
        GlyphCache = new TGlyphCache();
    if (!FList) {
        FList = GlyphCache->ListFor(w, h);
        FList->Hold();
    }
    TBitmap work;
    work.SetSize(w, h);
    work.SetPalette(FSource->Palette());
    work.Canvas()->Brush()->SetColor(clBtnFace);
    const int32_t cell = int32_t(State) < FCellCount ? int32_t(State) : 0;
    if (State == bsDisabled)
        MakeDisabledImage(&work, cell);
    else
        MakeImage(State, &work, cell);
    FSource->Dormant();
    return FStateIndex[State];
}

void TButtonGlyph::MakeImage(TButtonState State, TBitmap* Work, int32_t Cell) {
    const int32_t w = Work->Width();
    Work->SetImage(FSource->Image().copy(Cell * w, 0, w, Work->Height()));
    FStateIndex[State] = FList->AddImage(Work, FSource->TransparentMode() == tmFixed ? FMaskColor : clDefault);
}

void TButtonGlyph::MakeDisabledImage(TBitmap* Work, int32_t Cell) {
    if (FCellCount == 1) {
        QImage image = FSource->Image().convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const int g = ((qRed(line[x]) + qGreen(line[x]) + qBlue(line[x])) / 3) / 2 + 96;
                line[x] = qRgb(g, g, g);
            }
        }
        Work->SetImage(image);
    } else {
        const int32_t w = Work->Width();
        QImage image = FSource->Image().copy(Cell * w, 0, w, Work->Height()).convertToFormat(QImage::Format_RGB32);
        const QRgb white = qRgb(255, 255, 255), gray = QRgbOf(clGray),
                   transparent = QRgbOf(FSource->TransparentColor());
        const QRgb highlight = QRgbOf(clBtnHighlight), shadow = QRgbOf(clBtnShadow), face = QRgbOf(clBtnFace);
        for (int y = 0; y < image.height(); ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = line[x] | 0xFF000000u;
                if (p == white)
                    line[x] = highlight;
                else if (p == gray)
                    line[x] = shadow;
                else if (p == transparent)
                    line[x] = face;
            }
        }
        Work->SetImage(image);
    }
    FStateIndex[bsDisabled] = FList->AddImage(Work, clDefault);
}

void TButtonGlyph::PaintGlyph(TCanvas* Canvas, const TPoint& GlyphPos, TButtonState State, bool Transparent,
                              bool Themed) {
    if (FSource->Width() == 0 || FSource->Height() == 0)
        return;
    const int32_t index = StateImage(State);
    if (index < 0 || !FList)
        return;
    const TPoint size = CellSize();
    const TRect r{GlyphPos.X, GlyphPos.Y, GlyphPos.X + size.X, GlyphPos.Y + size.Y};
    if (Themed && VisualStyles()) {
        const TThemedButton element = State == bsDisabled                         ? tbPushButtonDisabled
                                      : (State == bsDown || State == bsExclusive) ? tbPushButtonPressed
                                                                                  : tbPushButtonNormal;
        ThemeServices()->DrawIcon(Canvas->Handle(), ThemeServices()->GetElementDetails(element), r, FList, index);
        return;
    }
    if (!Transparent && State != bsExclusive)
        Canvas->FillRect(r);
    FList->Draw(Canvas, GlyphPos.X, GlyphPos.Y, index, true);
}

void TButtonGlyph::PaintCaption(TCanvas* Canvas, const std::string& Caption, bool Html, const TRect& TextBounds,
                                TButtonState State, uint32_t BiDiFlags, bool Themed) {
    Canvas->Brush()->SetStyle(bsClear);
    if (Caption.empty())
        return;
    auto draw = [&](const TRect& Bounds) {
        TRect r = Bounds;
        if (Html)
            DrawHtmText(Canvas, Caption, r, 0, 10, 0, 1);
        else
            ::DrawText(Canvas->Handle(), Caption, r, BiDiFlags | win::DT_CENTER | win::DT_VCENTER);
    };
    TFont* font = Canvas->Font();
    if (State == bsDisabled) {
        TRect moved = TextBounds;
        moved.Left += 1;
        moved.Top += 1;
        moved.Right += 1;
        moved.Bottom += 1;
        font->SetColor(clBtnHighlight);
        draw(moved);
        font->SetColor(clBtnShadow);
        draw(TextBounds);
    } else if (Themed) {
        const TColor color = font->Color();
        font->SetColor(color == clWhite ? clBlack : clWhite);
        draw(TextBounds);
        font->SetColor(color);
        draw(TextBounds);
    } else
        draw(TextBounds);
}

void TButtonGlyph::ComputeLayout(TCanvas* Canvas, const TRect& Client, const TPoint& Offset, const std::string& Caption,
                                 bool Html, TkxButtonLayout Layout, TTextLayout TextLayout, int32_t Margin,
                                 int32_t Spacing, TPoint& GlyphPos, TRect& TextBounds, uint32_t BiDiFlags) {
    if (BiDiFlags & win::DT_RIGHT) {
        if (Layout == blGlyphLeft)
            Layout = blGlyphRight;
        else if (Layout == blGlyphRight)
            Layout = blGlyphLeft;
    }
    const TPoint c{Client.Width(), Client.Height()};
    const TPoint p = CellSize();
    TPoint t{0, 0};
    if (!Caption.empty()) {
        TextBounds = {0, 0, Client.Width(), 0};
        if (Html) {
            CalcHtmText(Canvas, Caption, TextBounds, 10, false);
            TextBounds.Top -= 4;
        } else
            ::DrawText(Canvas->Handle(), Caption, TextBounds, win::DT_CALCRECT | BiDiFlags);
        t = {TextBounds.Width(), TextBounds.Height()};
    } else
        TextBounds = {0, 0, 0, 0};
    TPoint glyph{0, 0}, text{0, 0};
    const bool horizontal = Layout == blGlyphLeft || Layout == blGlyphRight;
    if (horizontal) {
        switch (TextLayout) {
        case tlTop:
            glyph.Y = 0;
            text.Y = (p.Y - t.Y) / 2 + 1;
            break;
        case tlCenter:
            glyph.Y = (c.Y - p.Y + 1) / 2;
            text.Y = (c.Y - t.Y + 1) / 2;
            break;
        case tlBottom:
            glyph.Y = c.Y - p.Y - 2;
            text.Y = glyph.Y + (p.Y - t.Y) / 2 + 1;
            break;
        }
    } else {
        glyph.X = (c.X - p.X + 1) / 2;
        text.X = (c.X - t.X + 1) / 2;
    }
    if (t.X == 0 || p.X == 0)
        Spacing = 0;
    const int32_t cm = horizontal ? c.X : c.Y, pm = horizontal ? p.X : p.Y, tm = horizontal ? t.X : t.Y;
    if (Margin == -1 && Spacing == -1) {
        Margin = (cm - (pm + tm)) / 3;
        Spacing = Margin;
    } else if (Margin == -1)
        Margin = (cm - (pm + Spacing + tm) + 1) / 2;
    else if (Spacing == -1)
        Spacing = (cm - (Margin + pm) - tm) / 2;
    switch (Layout) {
    case blGlyphLeft:
        glyph.X = Margin;
        text.X = glyph.X + p.X + Spacing;
        break;
    case blGlyphRight:
        glyph.X = c.X - Margin - p.X;
        text.X = glyph.X - Spacing - t.X;
        break;
    case blGlyphTop:
        glyph.Y = Margin;
        text.Y = glyph.Y + p.Y + Spacing;
        break;
    case blGlyphBottom:
        glyph.Y = c.Y - Margin - p.Y;
        text.Y = glyph.Y - Spacing - t.Y;
        break;
    }
    GlyphPos = {glyph.X + Client.Left + Offset.X, glyph.Y + Client.Top + Offset.Y};
    const int32_t dx = text.X + Client.Left + Offset.X, dy = text.Y + Client.Top + Offset.Y;
    TextBounds = {TextBounds.Left + dx, TextBounds.Top + dy, TextBounds.Right + dx, TextBounds.Bottom + dy};
}

void TButtonGlyph::PaintFace(TCanvas* Canvas, const TRect& Client, const TPoint& Offset, const std::string& Caption,
                             bool Html, TkxButtonLayout Layout, TTextLayout TextLayout, int32_t Margin, int32_t Spacing,
                             TButtonState State, bool Transparent, bool Themed, uint32_t BiDiFlags, TRect& TextBounds) {
    TPoint glyphPos;
    ComputeLayout(Canvas, Client, Offset, Caption, Html, Layout, TextLayout, Margin, Spacing, glyphPos, TextBounds,
                  BiDiFlags);
    PaintGlyph(Canvas, glyphPos, State, Transparent, Themed);
    PaintCaption(Canvas, Caption, Html, TextBounds, State, BiDiFlags, Themed);
}

// ---- Shared pieces ------------------------------------------------------------------

void DrawDropArrow(TCanvas* Canvas, int32_t W, int32_t D, int32_t Y) {
    for (int32_t i = 0; i < 3; ++i) {
        Canvas->MoveTo(W - D + i, Y + i);
        Canvas->LineTo(W - D + 5 - i, Y + i);
    }
}

bool ImageListGlyph(TCustomImageList* Images, int32_t Index, int32_t NumGlyphs, TBitmap* Glyph) {
    if (!Images || Index < 0 || Index > 255 || Index >= Images->Count())
        return false;
    const int32_t w = Images->Width();
    Glyph->SetSize(NumGlyphs * w, Images->Height());
    TCanvas* canvas = Glyph->Canvas();
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(clFuchsia);
    canvas->FillRect({0, 0, Glyph->Width(), Glyph->Height()});
    for (int32_t i = 0; i < NumGlyphs && Index + i < Images->Count(); ++i)
        Images->Draw(canvas, i * w, 0, Index + i, true);
    return true;
}

// ---- Stock pictures -----------------------------------------------------------------

namespace {

struct TKindInfo {
    const TResStringRec* Caption;
    TModalResult Result;
    bool Default;
    bool Cancel;
    const char* Picture;
};

const TResStringRec SOKButton("&OK");
const TResStringRec SCancelButton("&Abbrechen");
const TResStringRec SHelpButton("&Hilfe");
const TResStringRec SYesButton("&Ja");
const TResStringRec SNoButton("&Nein");
const TResStringRec SCloseButton("S&chließen");
const TResStringRec SAbortButton("&Abbrechen");
const TResStringRec SRetryButton("&Wiederholen");
const TResStringRec SIgnoreButton("&Ignorieren");
const TResStringRec SAllButton("A&lle");

const std::array<TKindInfo, 11> Kinds = {{
    {nullptr, mrNone, false, false, nullptr},
    {&SOKButton, mrOk, true, false, nullptr},
    {&SCancelButton, mrCancel, false, true, "KXBBCANCEL"},
    {&SHelpButton, mrNone, false, false, "KXBBHELP"},
    {&SYesButton, mrYes, true, false, nullptr},
    {&SNoButton, mrNo, false, true, nullptr},
    {&SCloseButton, mrNone, false, false, "KXBBCLOSE"},
    {&SAbortButton, mrAbort, false, false, "KXBBCANCEL"},
    {&SRetryButton, mrRetry, false, false, nullptr},
    {&SIgnoreButton, mrIgnore, false, false, nullptr},
    {&SAllButton, mrAll, false, false, nullptr},
}};

std::array<std::unique_ptr<TBitmap>, 11> StockGlyphs;

} // namespace

TBitmap* GetBitBtnGlyph(TBitBtnKind Kind) {
    const TKindInfo& info = Kinds[Kind];
    if (!info.Picture)
        return nullptr;
    if (!StockGlyphs[Kind]) {
        auto bitmap = std::make_unique<TBitmap>();
        LoadPackageBitmap(bitmap.get(), info.Picture);
        StockGlyphs[Kind] = std::move(bitmap);
    }
    return StockGlyphs[Kind].get();
}

void FinalizeKxButtons() {
    for (auto& glyph : StockGlyphs)
        glyph.reset();
}

// ---- TkxButtonPicture, TkxButtonFace ------------------------------------------------

TkxButtonPicture::TkxButtonPicture(TControl* Control)
    : FButton(Control), FGlyph(std::make_unique<TButtonGlyph>()), FImageChangeLink(std::make_unique<TChangeLink>()) {
    FGlyph->OnGlyphChange = [this] { FButton->Invalidate(); };
    FImageChangeLink->OnChange = [this](TObject*) { RebuildImageListGlyph(); };
}

TkxButtonPicture::~TkxButtonPicture() {
    if (FImageList)
        FImageList->UnRegisterChanges(FImageChangeLink.get());
}

void TkxButtonPicture::SetImageIndex(TImageIndex Value) {
    if (FImageIndex == Value)
        return;
    FImageIndex = Value;
    RebuildImageListGlyph();
}

void TkxButtonPicture::SetImageList(TCustomImageList* Value) {
    if (FImageList == Value)
        return;
    if (FImageList)
        FImageList->UnRegisterChanges(FImageChangeLink.get());
    FImageList = Value;
    if (Value) {
        Value->RegisterChanges(FImageChangeLink.get());
        Value->FreeNotification(FButton);
    }
    RebuildImageListGlyph();
}

void TkxButtonPicture::SetNumGlyphs(TkxNumGlyphs Value) {
    Value = std::min(Value, 4);
    if (Value == FGlyph->CellCount())
        return;
    FGlyph->SetCellCount(Value);
    if (FImageList && FImageIndex >= 0)
        RebuildImageListGlyph();
    else
        FButton->Invalidate();
}

void TkxButtonPicture::RebuildImageListGlyph() {
    TBitmap glyph;
    if (ImageListGlyph(FImageList, FImageIndex, FGlyph->CellCount(), &glyph))
        FGlyph->SetSource(&glyph);
    FButton->Invalidate();
}

void TkxButtonPicture::TakeActionImage(TObject* Sender) {
    auto* action = dynamic_cast<TCustomAction*>(Sender);
    if (!action || (FUseButtonGlyph && !FGlyph->Source()->Empty()))
        return;
    TCustomImageList* images = action->ActionList() ? action->ActionList()->Images() : nullptr;
    if (images && action->ImageIndex() >= 0 && action->ImageIndex() < images->Count() && images != FImageList) {
        SetImageIndex(action->ImageIndex());
        SetImageList(images);
    }
}

void TkxButtonPicture::PictureNotification(TComponent* AComponent, TOperation Operation) {
    if (Operation == opRemove && AComponent == FImageList) {
        FImageList = nullptr;
        FButton->Invalidate();
    }
}

void TkxButtonFace::SetButtonStyle(TkxButtonStyle Value) {
    if (vcl::ChangeValue(FButtonStyle, Value))
        FButton->Invalidate();
}

void TkxButtonFace::SetDrawStyle(TkxBtnDrawStyle Value) {
    if (vcl::ChangeValue(FDrawStyle, Value))
        FButton->Invalidate();
}

void TkxButtonFace::SetDropdownMenu(TPopupMenu* Value) {
    if (FDropdownMenu == Value)
        return;
    FDropdownMenu = Value;
    if (Value)
        Value->FreeNotification(FButton);
    FButton->Invalidate();
}

void TkxButtonFace::SetFlat(bool Value) {
    if (vcl::ChangeValue(FFlat, Value))
        FButton->Invalidate();
}

void TkxButtonFace::SetHtmlFormatted(bool Value) {
    if (vcl::ChangeValue(FHtmlFormatted, Value))
        FButton->Invalidate();
}

void TkxButtonFace::SetLayout(TkxButtonLayout Value) {
    if (vcl::ChangeValue(FLayout, Value))
        FButton->Invalidate();
}

void TkxButtonFace::SetMargin(int32_t Value) {
    if (FMargin == Value || Value < -1)
        return;
    FMargin = Value;
    FButton->Invalidate();
}

void TkxButtonFace::SetShowAccelChar(bool Value) {
    if (vcl::ChangeValue(FShowAccelChar, Value))
        FButton->Invalidate();
}

void TkxButtonFace::SetShowText(bool Value) {
    if (vcl::ChangeValue(FShowText, Value))
        FButton->Invalidate();
}

void TkxButtonFace::SetSpacing(int32_t Value) {
    if (vcl::ChangeValue(FSpacing, Value))
        FButton->Invalidate();
}

void TkxButtonFace::SetTextLayout(TTextLayout Value) {
    if (vcl::ChangeValue(FTextLayout, Value))
        FButton->Invalidate();
}

void TkxButtonFace::FaceNotification(TComponent* AComponent, TOperation Operation) {
    if (Operation == opRemove && AComponent == FDropdownMenu)
        FDropdownMenu = nullptr;
    PictureNotification(AComponent, Operation);
}

uint32_t TkxButtonFace::TextFlags() const {
    return uint32_t(FButton->DrawTextBiDiModeFlags(0)) | (FShowAccelChar ? 0 : win::DT_NOPREFIX);
}

int32_t TkxButtonFace::PictureWidth(const std::string& Caption) const {
    const TPoint cell = FGlyph->CellSize();
    if ((!FShowText || !Caption.empty() || FLayout == blGlyphLeft || FLayout == blGlyphRight) && cell.X > 0)
        return cell.X + 2 * std::max(FMargin, 2);
    return 0;
}

TRect TkxButtonFace::CaptionExtent(TCanvas* Canvas, const std::string& Caption) const {
    Canvas->SetFont(FButton->Font());
    TRect r{0, 0, 0, 0};
    if (FHtmlFormatted)
        CalcHtmText(Canvas, Caption, r, 10, false);
    else
        ::DrawText(Canvas->Handle(), Caption, r, win::DT_CALCRECT | win::DT_SINGLELINE | TextFlags());
    return r;
}

void TkxButtonFace::FitSize(int32_t W, int32_t H, int32_t MinWidth, int32_t MinHeight) {
    TControl* c = FButton;
    int32_t width = c->Width(), height = c->Height();
    if (c->Align() != alTop && c->Align() != alBottom && c->Align() != alClient)
        width = std::max({MinWidth, c->Constraints()->MinWidth(), W});
    if (c->Align() != alLeft && c->Align() != alRight && c->Align() != alClient)
        height = std::max({MinHeight, c->Constraints()->MinHeight(), H});
    c->SetBounds(c->Left(), c->Top(), width, height);
}

// ---- TkxButtonActionLink ------------------------------------------------------------

TkxButtonActionLink::TkxButtonActionLink(TControl* AClient) : TControlActionLink(AClient) {}

bool TkxButtonActionLink::IsImageIndexLinked() {
    auto* button = dynamic_cast<TkxCustomButton*>(Client());
    auto* action = CustomAction();
    return TControlActionLink::IsImageIndexLinked() && button && action && button->ImageIndex() == action->ImageIndex();
}

void TkxButtonActionLink::SetImageIndex(int32_t Value) {
    if (IsImageIndexLinked())
        if (auto* button = dynamic_cast<TkxCustomButton*>(Client()))
            button->SetImageIndex(Value);
}

// ---- TkxCustomButton ----------------------------------------------------------------

TkxCustomButton::TkxCustomButton(TComponent* AOwner)
    : TButton(AOwner), TkxButtonFace(this), FCanvas(std::make_unique<TControlCanvas>(this)) {
    SetBounds(Left(), Top(), Width(), 23);
    Font()->SetColor(clBtnText);
}

TkxCustomButton::~TkxCustomButton() {
    static_cast<TControlCanvas*>(FCanvas.get())->SetControl(nullptr);
}

void TkxCustomButton::CreateParams(TCreateParams& Params) {
    TButton::CreateParams(Params);
    Params.Style = (Params.Style & ~win::BS_TYPEMASK) | win::BS_OWNERDRAW;
}

void TkxCustomButton::CreateHandle() {
    TButton::CreateHandle();
    FGlyph->StateImage(Enabled() ? bsUp : bsDisabled);
}

void TkxCustomButton::SetButtonStyle(bool ADefault) {
    if (FDefaultLook != ADefault) {
        FDefaultLook = ADefault;
        Invalidate();
    }
}

void TkxCustomButton::SetDrawFocus(bool Value) {
    if (vcl::ChangeValue(FDrawFocus, Value))
        Invalidate();
}

void TkxCustomButton::SetGlyph(TBitmap* Value) {
    FGlyph->SetSource(Value);
    FUserGlyph = true;
    Invalidate();
}

TBitBtnKind TkxCustomButton::Kind() const {
    if (FKind == bkCustom)
        return bkCustom;
    const TKindInfo& info = Kinds[FKind];
    if (Default() == info.Default && Cancel() == info.Cancel && ModalResult() == info.Result && !FUserGlyph)
        return FKind;
    return bkCustom;
}

void TkxCustomButton::SetKind(TBitBtnKind Value) {
    if (Value == Kind())
        return;
    if (Value == bkCustom) {
        FKind = bkCustom;
        Invalidate();
        return;
    }
    const TKindInfo& info = Kinds[Value];
    SetDefault(info.Default);
    SetCancel(info.Cancel);
    if (!((ComponentState() & csLoading) && !Caption().empty()))
        SetCaption(LoadResString(*info.Caption));
    SetModalResult(info.Result);
    FGlyph->SetSource(GetBitBtnGlyph(Value));
    FGlyph->SetCellCount(1);
    FUserGlyph = false;
    FKind = Value;
    Invalidate();
}

void TkxCustomButton::SetAutoSize(bool Value) {
    TButton::SetAutoSize(Value);
    Invalidate();
}

void TkxCustomButton::AdjustSize() {
    const std::string caption = Caption();
    int32_t w = PictureWidth(caption), h = 0;
    if (FShowText && !caption.empty()) {
        w += w > 0 ? FSpacing : 8;
        TControlCanvas canvas(this);
        const TRect r = CaptionExtent(&canvas, caption);
        w += r.Width() + 13;
        h = r.Height() + 4;
    }
    if (FButtonStyle == bstDropDown)
        w += 16;
    FitSize(w, h, 75, 23);
}

void TkxCustomButton::Click() {
    if (FButtonStyle == bstButton && FDropdownMenu) {
        DropDownClick();
        return;
    }
    const TBitBtnKind kind = Kind();
    if (kind == bkHelp) {
        for (TControl* c = this; c; c = c->Parent())
            if (c->HelpContext() != 0) {
                Application->HelpContext(c->HelpContext());
                return;
            }
    } else if (kind == bkClose) {
        if (TCustomForm* form = GetParentForm(this)) {
            form->Close();
            return;
        }
    }
    TButton::Click();
}

void TkxCustomButton::UpdateTracking() {
    const bool inside = Enabled() && Showing() && FindDragTarget(Mouse()->CursorPos(), true) == this;
    if (inside != FMouseInControl) {
        FMouseInControl = inside;
        Invalidate();
    }
}

void TkxCustomButton::DropDown() {
    if (!FDropdownMenu || !Parent()) {
        if (OnDropMenuDown)
            OnDropMenuDown(this);
        return;
    }
    if (OnDropMenuDown)
        OnDropMenuDown(this);
    TPoint p{Left(), Top() + Height() - 1};
    if (FDropdownMenu->Alignment() == paRight)
        p.X = Left() + Width();
    else if (FDropdownMenu->Alignment() == paCenter)
        p.X = Left() + Width() / 2 - 1;
    p = Parent()->ClientToScreen(p);
    FDropdownMenu->SetPopupComponent(this);
    FDropdownMenu->Popup(p.X, p.Y);
    // Qt's menu takes the click that closes it; the capture holder is told the mode ended.
    if (TControl* capture = GetCaptureControl())
        capture->Perform(win::WM_CANCELMODE, 0, 0);
    UpdateTracking();
}

void TkxCustomButton::DropDownClick() {
    FMouseInControl = true;
    FDropState = bsDown;
    Invalidate();
    try {
        DropDown();
    } catch (...) {
        FDropState = bsUp;
        Invalidate();
        throw;
    }
    FDropState = bsUp;
    Invalidate();
}

void TkxCustomButton::ActionChange(TObject* Sender, bool CheckDefaults) {
    TButton::ActionChange(Sender, CheckDefaults);
    TakeActionImage(Sender);
}

TControlActionLinkClass TkxCustomButton::GetActionLinkClass() const {
    return &MakeActionLink<TkxButtonActionLink>;
}

void TkxCustomButton::Notification(TComponent* AComponent, TOperation Operation) {
    TButton::Notification(AComponent, Operation);
    FaceNotification(AComponent, Operation);
}

void TkxCustomButton::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case CN_MEASUREITEM:
        if (auto* item = reinterpret_cast<TMeasureItemStruct*>(Message.LParam)) {
            item->itemWidth = UINT(Width());
            item->itemHeight = UINT(Height());
        }
        Message.Result = 1;
        break;
    case CN_DRAWITEM:
        if (auto* item = reinterpret_cast<TDrawItemStruct*>(Message.LParam))
            DrawItem(*item);
        Message.Result = 1;
        break;
    case CM_DIALOGCHAR:
        if (FShowAccelChar && IsAccel(uint16_t(Message.WParam), Caption()) && CanFocus()) {
            Click();
            Message.Result = 1;
        } else
            TButtonControl::Dispatch(Message);
        break;
    case CM_MOUSEENTER:
        if ((Message.LParam == 0 || Message.LParam == reinterpret_cast<LPARAM>(this)) && Enabled() &&
            !(ComponentState() & csDesigning)) {
            FMouseInControl = true;
            Invalidate();
        }
        TButton::Dispatch(Message);
        break;
    case CM_MOUSELEAVE:
        if ((Message.LParam == 0 || Message.LParam == reinterpret_cast<LPARAM>(this)) && Enabled()) {
            FMouseInControl = false;
            Invalidate();
        }
        TButton::Dispatch(Message);
        break;
    case CM_ENABLEDCHANGED:
        TButton::Dispatch(Message);
        FGlyph->StateImage(Enabled() ? bsUp : bsDisabled);
        Invalidate();
        break;
    case CM_FONTCHANGED:
        TButton::Dispatch(Message);
        Invalidate();
        break;
    case CM_SYSCOLORCHANGE:
        FGlyph->DropImages();
        TButton::Dispatch(Message);
        Invalidate();
        break;
    default:
        TButton::Dispatch(Message);
        break;
    }
}

void TkxCustomButton::DrawItem(const TDrawItemStruct& Item) {
    FCanvas->SetHandle(Item.hDC);
    try {
        if (AutoSize())
            AdjustSize();
        FCanvas->SetFont(Font());
        switch (FDrawStyle) {
        case bdsThemed:
            if (VisualStyles())
                PaintThemed(Item);
            else
                PaintClassic(Item);
            break;
        case bdsToolBtn:
            PaintToolButton(Item);
            break;
        default:
            PaintClassic(Item);
            break;
        }
    } catch (...) {
        FCanvas->SetHandle(nullptr);
        throw;
    }
    FCanvas->SetHandle(nullptr);
}

void TkxCustomButton::PaintClassic(const TDrawItemStruct& DrawItem) {
    TCanvas* canvas = FCanvas.get();
    const TRect client = ClientRect();
    const bool pressed = (DrawItem.itemState & win::ODS_SELECTED) != 0;
    const bool focused = (DrawItem.itemState & win::ODS_FOCUS) != 0;
    const TButtonState state = !Enabled() ? bsDisabled : pressed ? bsDown : bsUp;
    TRect r = client;
    if (!FFlat)
        Edge(canvas, r, pressed ? win::BDR_SUNKENOUTER : win::BDR_RAISEDINNER, win::BF_MIDDLE | win::BF_RECT);
    r = Shrunk(r, 1);
    const TPoint offset = pressed ? TPoint{1, 1} : TPoint{0, 0};
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(Color());
    canvas->FillRect(r);
    if (FButtonStyle == bstDropDown)
        r.Right = client.Width() - 16;
    TRect textBounds;
    FGlyph->PaintFace(canvas, r, offset, DisplayCaption(), FHtmlFormatted, FLayout, FTextLayout, FMargin, FSpacing,
                      state, false, false, TextFlags(), textBounds);
    if (focused && FDrawFocus) {
        canvas->Pen()->SetColor(clWindowFrame);
        canvas->Brush()->SetStyle(bsSolid);
        canvas->Brush()->SetColor(Color());
        canvas->DrawFocusRect(Shrunk(client, 3));
    }
    if (!pressed && Enabled()) {
        const win::UINT raised = FFlat ? win::BDR_RAISEDOUTER : win::EDGE_RAISED;
        if (FMouseInControl)
            Edge(canvas, FDefaultLook ? Shrunk(client, 1) : client, raised, win::BF_SOFT | win::BF_RECT);
        if (FDefaultLook)
            Edge(canvas, client, raised, win::BF_SOFT | win::BF_RECT);
        if (!FMouseInControl && !FDefaultLook && !FFlat)
            Edge(canvas, client, win::BDR_RAISEDOUTER, win::BF_SOFT | win::BF_RECT);
    }
    if (FButtonStyle == bstDropDown) {
        const int32_t w = client.Width(), h = client.Height();
        const bool dropped = FDropState == bsDown;
        canvas->Pen()->SetColor(Enabled() ? clBtnText : cl3DDkShadow);
        DrawDropArrow(canvas, w, 10, h / 2 - (dropped ? 2 : 4));
        if (FMouseInControl) {
            Line(canvas, dropped ? clBtnHighlight : clBtnShadow, w - 15, 1, w - 15, h - 2);
            Line(canvas, dropped ? clBtnShadow : clBtnHighlight, w - 14, 2, w - 14, h - 2);
        }
    }
}

void TkxCustomButton::PaintToolButton(const TDrawItemStruct& DrawItem) {
    PaintClassic(DrawItem);
}

void TkxCustomButton::PaintThemed(const TDrawItemStruct& DrawItem) {
    TCanvas* canvas = FCanvas.get();
    TThemeServices* themes = ThemeServices();
    const bool pressed = (DrawItem.itemState & win::ODS_SELECTED) != 0;
    const bool focused = (DrawItem.itemState & win::ODS_FOCUS) != 0;
    TThemedElementDetails details;
    if (!Enabled())
        details =
            FFlat ? themes->GetElementDetails(ttbButtonDisabled) : themes->GetElementDetails(tbPushButtonDisabled);
    else if (pressed)
        details = FFlat ? themes->GetElementDetails(ttbButtonPressed) : themes->GetElementDetails(tbPushButtonPressed);
    else if (FMouseInControl)
        details = FFlat ? themes->GetElementDetails(ttbButtonHot) : themes->GetElementDetails(tbPushButtonHot);
    else if (focused || FDefaultLook)
        details = themes->GetElementDetails(tbPushButtonDefaulted);
    else
        details = FFlat ? themes->GetElementDetails(ttbButtonNormal) : themes->GetElementDetails(tbPushButtonNormal);
    themes->DrawParentBackground(this, canvas->Handle(), &details, true);
    themes->DrawElement(canvas->Handle(), details, DrawItem.rcItem);
    const TRect r = themes->ContentRect(canvas->Handle(), details, DrawItem.rcItem);
    const TButtonState state = !Enabled() ? bsDisabled : pressed ? bsDown : bsUp;
    TRect textBounds;
    FGlyph->PaintFace(canvas, r, pressed ? TPoint{1, 0} : TPoint{0, 0}, DisplayCaption(), FHtmlFormatted, FLayout,
                      FTextLayout, FMargin, FSpacing, state, true, true, TextFlags(), textBounds);
}

// ---- TkxCustomCommandButton ---------------------------------------------------------

TkxCustomCommandButton::TkxCustomCommandButton(TComponent* AOwner)
    : TCustomControl(AOwner), TkxButtonPicture(this) {
    SetControlStyle({csCaptureMouse, csClickEvents, csSetCaption, csOpaque, csDoubleClicks});
    SetBounds(Left(), Top(), 370, 60);
    SetTabStop(true);
}

TkxCustomCommandButton::~TkxCustomCommandButton() = default;

void TkxCustomCommandButton::SetFlat(bool Value) {
    if (vcl::ChangeValue(FFlat, Value))
        Invalidate();
}

void TkxCustomCommandButton::SetDefault(bool Value) {
    FDefault = Value;
    TCustomForm* form = GetParentForm(this);
    TWinControl* focused = form ? form->ActiveControl() : nullptr;
    if (!dynamic_cast<TkxCustomCommandButton*>(focused))
        FActive = Value;
    Invalidate();
}

void TkxCustomCommandButton::SetGlyph(TBitmap* Value) {
    FGlyph->SetSource(Value);
    Invalidate();
}

void TkxCustomCommandButton::SetAutoSize(bool Value) {
    TCustomControl::SetAutoSize(Value);
    Invalidate();
}

void TkxCustomCommandButton::CreateHandle() {
    TCustomControl::CreateHandle();
    FGlyph->StateImage(Enabled() ? bsUp : bsDisabled);
}

void TkxCustomCommandButton::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomControl::Notification(AComponent, Operation);
    PictureNotification(AComponent, Operation);
}

void TkxCustomCommandButton::ActionChange(TObject* Sender, bool CheckDefaults) {
    TCustomControl::ActionChange(Sender, CheckDefaults);
    TakeActionImage(Sender);
}

void TkxCustomCommandButton::Click() {
    FInClick = true;
    try {
        if (FModalResult != mrNone)
            if (TCustomForm* form = GetParentForm(this))
                form->SetModalResult(FModalResult);
        TCustomControl::Click();
    } catch (...) {
        FInClick = false;
        Invalidate();
        throw;
    }
    FInClick = false;
    Invalidate();
}

void TkxCustomCommandButton::MouseEntered() {
    Invalidate();
}

void TkxCustomCommandButton::MouseLeft() {
    Invalidate();
}

void TkxCustomCommandButton::EnabledChanged() {
    Invalidate();
}

void TkxCustomCommandButton::Dispatch(TMessage& Message) {
    auto self = [&] { return Message.LParam == 0 || Message.LParam == reinterpret_cast<LPARAM>(this); };
    switch (Message.Msg) {
    case CM_TEXTCHANGED:
        SplitString(Caption(), "|", FTitle, FNote);
        Invalidate();
        TCustomControl::Dispatch(Message);
        break;
    case CM_FOCUSCHANGED: {
        auto* focused = reinterpret_cast<TWinControl*>(Message.LParam);
        FActive = dynamic_cast<TkxCustomCommandButton*>(focused) ? focused == this : FDefault;
        Invalidate();
        TCustomControl::Dispatch(Message);
        break;
    }
    case CM_DIALOGKEY: {
        const bool enter = Message.WParam == win::VK_RETURN && FActive;
        const bool escape = Message.WParam == win::VK_ESCAPE && FCancel;
        if ((enter || escape) && KeyDataToShiftState(uint32_t(Message.LParam)).Empty() && Enabled()) {
            Click();
            Message.Result = 1;
        } else
            TCustomControl::Dispatch(Message);
        break;
    }
    case CM_DIALOGCHAR:
        if (IsAccel(uint16_t(Message.WParam), Caption()) && Enabled() && Visible() && Parent() && Parent()->Showing()) {
            if (CanFocus())
                SetFocus();
            Click();
            Message.Result = 1;
        } else
            TCustomControl::Dispatch(Message);
        break;
    case win::WM_LBUTTONDOWN:
    case win::WM_LBUTTONDBLCLK:
        FPressed = true;
        if (CanFocus())
            SetFocus();
        TCustomControl::Dispatch(Message);
        Invalidate();
        break;
    case win::WM_LBUTTONUP:
        FPressed = false;
        TCustomControl::Dispatch(Message);
        Invalidate();
        break;
    case CM_MOUSEENTER:
        if (self()) {
            FMouseInControl = true;
            MouseEntered();
        }
        TCustomControl::Dispatch(Message);
        break;
    case CM_MOUSELEAVE:
        if (self()) {
            FMouseInControl = false;
            MouseLeft();
        }
        TCustomControl::Dispatch(Message);
        break;
    case CM_ENABLEDCHANGED:
        TCustomControl::Dispatch(Message);
        EnabledChanged();
        break;
    case win::WM_SETFOCUS:
    case win::WM_KILLFOCUS:
    case win::WM_SIZE:
        TCustomControl::Dispatch(Message);
        Invalidate();
        break;
    default:
        TCustomControl::Dispatch(Message);
        break;
    }
}

void TkxCustomCommandButton::MeasureTexts() {
    TCanvas* canvas = Canvas();
    const TPoint cell = FGlyph->CellSize();
    const int32_t x0 = cell.X == 0 ? 8 : cell.X + 16;
    canvas->SetFont(Font());
    // The face of the system's command links; fontconfig finds the nearest one.
    canvas->Font()->SetName("Segoe UI");
    canvas->Font()->SetHeight(-15);
    FDrawFlags = uint32_t(DrawTextBiDiModeFlags(int32_t(win::DT_EXPANDTABS)));
    FTitleRect = {x0, 3, 0, 0};
    ::DrawText(canvas->Handle(), FTitle, FTitleRect, FDrawFlags | win::DT_CALCRECT);
    canvas->Font()->SetHeight(-12);
    FNoteRect = {x0, FTitleRect.Bottom + 3, 0, 0};
    ::DrawText(canvas->Handle(), FNote, FNoteRect, FDrawFlags | win::DT_CALCRECT);
}

void TkxCustomCommandButton::AdjustSize() {
    MeasureTexts();
    int32_t height, width;
    if (!FNote.empty()) {
        height = std::max({28, FNoteRect.Bottom + 5, Constraints()->MinHeight()});
        width = std::max(std::max(FTitleRect.Right, FNoteRect.Right) + 8, Constraints()->MinWidth());
    } else {
        height = std::max({28, FTitleRect.Bottom + 5, Constraints()->MinHeight()});
        width = std::max(FTitleRect.Right + 8, Constraints()->MinWidth());
    }
    SetBounds(Left(), Top(), width, height);
}

void TkxCustomCommandButton::PaintBackground(uint8_t Scheme, bool Focused, const TRect& R) {
    const bool hot = FMouseInControl, aero7 = Scheme == 5;
    TColor from = clWhite, to = clWhite;
    if (FPressed) {
        from = aero7 ? 0xFDDCC2 : 0xDAE2E3;
        to = aero7 ? 0xFEF8F1 : 0xFFFFFF;
    } else if (Focused && hot) {
        from = aero7 ? 0xFDECDD : 0xFFFFFF;
        to = aero7 ? 0xFDDCC2 : 0xF6F6F6;
    } else if (Focused) {
        if (aero7) {
            from = 0xF9F9F9;
            to = 0xE6E6E6;
        }
    } else if (hot) {
        from = aero7 ? 0xFFFDFC : 0xFFFFFF;
        to = aero7 ? 0xFFF5ED : 0xF6F6F6;
    }
    GradientFillRect(Canvas(), R, from, to, 0, 0);
}

TColor TkxCustomCommandButton::FrameColor(uint8_t Scheme, bool Focused) const {
    const bool hot = FMouseInControl;
    if (ComponentState() & csDesigning)
        return clBtnShadow;
    if (Scheme == 5) {
        if (FPressed || (hot && Focused))
            return 0xCEA27D;
        if (hot)
            return 0xFCD7B9;
        if (Focused || !FFlat)
            return 0xDADADA;
        return clWhite;
    }
    if (hot || FInClick)
        return clBtnShadow;
    if (Focused)
        return Scheme >= 1 && Scheme <= 3 ? TColor(0xE4AD89) : Scheme == 4 ? TColor(0xFFE066) : cl3DDkShadow;
    if (!FFlat)
        return ShadeColor(clBtnFace, 20);
    return clWhite;
}

void TkxCustomCommandButton::DrawTextLine(const std::string& Text, TRect Rect, bool IsEnabled) {
    TCanvas* canvas = Canvas();
    if (!IsEnabled) {
        const TColor color = canvas->Font()->Color();
        TRect moved{Rect.Left + 1, Rect.Top + 1, Rect.Right + 1, Rect.Bottom + 1};
        canvas->Font()->SetColor(clWhite);
        ::DrawText(canvas->Handle(), Text, moved, FDrawFlags);
        canvas->Font()->SetColor(clGrayText);
        ::DrawText(canvas->Handle(), Text, Rect, FDrawFlags);
        canvas->Font()->SetColor(color);
        return;
    }
    ::DrawText(canvas->Handle(), Text, Rect, FDrawFlags);
}

void TkxCustomCommandButton::Paint() {
    if (AutoSize())
        AdjustSize();
    TCanvas* canvas = Canvas();
    const uint8_t scheme = GetWindowsScheme();
    const bool focused = Focused();
    const TRect r = ClientRect();
    win::HDC dc = canvas->Handle();
    if (scheme != 0) {
        win::HRGN region = CreateRoundRectRgn(r, 5, 5);
        win::SelectClipRgn(dc, region);
        win::DeleteObject(region);
    }
    PaintBackground(scheme, focused, r);
    win::SelectClipRgn(dc, nullptr);
    canvas->Pen()->SetColor(FrameColor(scheme, focused));
    canvas->Brush()->SetStyle(bsClear);
    if (scheme != 0)
        canvas->RoundRect(0, 0, Width(), Height(), 5, 5);
    else
        canvas->Rectangle(r);
    const TButtonState state = !Enabled() ? bsDisabled : FInClick ? bsDown : bsUp;
    FGlyph->PaintGlyph(canvas, FNote.empty() ? TPoint{8, 5} : TPoint{8, 8}, state, true, false);
    if (!AutoSize())
        MeasureTexts();
    canvas->Brush()->SetStyle(bsClear);
    canvas->Font()->SetHeight(-15);
    canvas->Font()->SetColor(scheme == 5                     ? TColor(0x804000)
                             : (FMouseInControl || FInClick) ? TColor(0xE54A07)
                                                             : TColor(0x800000));
    DrawTextLine(FTitle, FTitleRect, Enabled());
    if (!FNote.empty()) {
        canvas->Font()->SetHeight(-12);
        DrawTextLine(FNote, FNoteRect, Enabled());
    }
}

// ---- Button rows --------------------------------------------------------------------

int32_t RecalcBtnWidth(const TkxControls& Buttons, int32_t Extra) {
    int32_t widest = 0;
    for (TControl* c : Buttons)
        if (auto* button = dynamic_cast<TkxCustomButton*>(c)) {
            button->AdjustSize();
            widest = std::max(widest, button->Width());
        }
    for (TControl* c : Buttons)
        if (auto* button = dynamic_cast<TkxCustomButton*>(c))
            button->SetWidth(widest + Extra);
    return widest + Extra;
}

void AdjustButtonsL(const TkxControls& Buttons, int32_t Margin, int32_t Spacing) {
    TControl* previous = nullptr;
    for (TControl* c : Buttons) {
        if (!c || !c->Visible())
            continue;
        c->SetLeft(previous ? previous->Left() + previous->Width() + Spacing : Margin);
        previous = c;
    }
}

void AdjustButtonsR(const TkxControls& Buttons, int32_t Margin, int32_t Spacing) {
    TControl* next = nullptr;
    for (auto it = Buttons.rbegin(); it != Buttons.rend(); ++it) {
        TControl* c = *it;
        if (!c || !c->Visible())
            continue;
        if (next)
            c->SetLeft(next->Left() - c->Width() - Spacing);
        else if (c->Parent())
            c->SetLeft(c->Parent()->ClientWidth() - Margin - c->Width());
        next = c;
    }
}

void AdjustButtonsC(const TkxControls& Buttons, int32_t Width, int32_t Spacing) {
    if (Buttons.empty())
        return;
    if (Width == 0 && Buttons.front() && Buttons.front()->Parent())
        Width = Buttons.front()->Parent()->ClientWidth();
    int32_t total = 0, count = 0;
    for (TControl* c : Buttons)
        if (c && c->Visible()) {
            total += c->Width();
            ++count;
        }
    if (count == 0)
        return;
    total += (count - 1) * Spacing;
    AdjustButtonsL(Buttons, (Width - total) / 2, Spacing);
}

void AdjustButtons(int32_t Alignment, const TkxControls& Buttons, int32_t Margin, int32_t Spacing) {
    switch (Alignment) {
    case 0:
        AdjustButtonsL(Buttons, Margin, Spacing);
        break;
    case 1:
        AdjustButtonsR(Buttons, Margin, Spacing);
        break;
    case 2:
        AdjustButtonsC(Buttons, Margin, Spacing);
        break;
    default:
        break;
    }
}

void AdjustButtonsEx(int32_t Alignment, const TkxControls& Buttons, TAnchors Anchors, int32_t Margin, int32_t Spacing) {
    auto anchor = [&](TAnchors Value) {
        for (TControl* c : Buttons)
            if (c)
                c->SetAnchors(Value);
    };
    anchor({akLeft, akTop});
    RecalcBtnWidth(Buttons, 0);
    AdjustButtons(Alignment, Buttons, Margin, Spacing);
    anchor(Anchors);
}

void AdjustButtonsExR(const TkxControls& Buttons, TAnchors Anchors, int32_t Margin, int32_t Spacing) {
    AdjustButtonsEx(1, Buttons, Anchors, Margin, Spacing);
}

// ---- TkxSpeedButtonActionLink -------------------------------------------------------

TkxSpeedButtonActionLink::TkxSpeedButtonActionLink(TControl* AClient) : TControlActionLink(AClient) {}

bool TkxSpeedButtonActionLink::IsCheckedLinked() {
    auto* button = dynamic_cast<TkxSpeedButton*>(Client());
    auto* action = CustomAction();
    return TControlActionLink::IsCheckedLinked() && button && action && button->GroupIndex() != 0 &&
           action->Checked() == button->Down();
}

bool TkxSpeedButtonActionLink::IsGroupIndexLinked() {
    auto* button = dynamic_cast<TkxSpeedButton*>(Client());
    auto* action = CustomAction();
    return button && action && action->GroupIndex() == button->GroupIndex();
}

bool TkxSpeedButtonActionLink::IsImageIndexLinked() {
    auto* button = dynamic_cast<TkxSpeedButton*>(Client());
    auto* action = CustomAction();
    return button && action && action->ActionList() && action->ActionList()->Images() == button->ImageList() &&
           action->ImageIndex() == button->ImageIndex();
}

void TkxSpeedButtonActionLink::SetChecked(bool Value) {
    if (IsCheckedLinked())
        if (auto* button = dynamic_cast<TkxSpeedButton*>(Client()))
            button->SetDown(Value);
}

void TkxSpeedButtonActionLink::SetGroupIndex(int32_t Value) {
    if (IsGroupIndexLinked())
        if (auto* button = dynamic_cast<TkxSpeedButton*>(Client()))
            button->SetGroupIndex(Value);
}

// ---- TkxSpeedButton -----------------------------------------------------------------

namespace {

bool DownLike(TButtonState State) {
    return State == bsDown || State == bsExclusive;
}

bool Designing(const TComponent* Component) {
    return (Component->ComponentState() & csDesigning) != 0;
}

// The checkered fill of a button held down in a group.
void FillPattern(TCanvas* Canvas, const TRect& R) {
    TBitmap* pattern = AllocPatternBitmap(clBtnFace, clBtnHighlight);
    Canvas->Brush()->SetBitmap(pattern);
    Canvas->FillRect(R);
    Canvas->Brush()->SetBitmap(nullptr);
}

void FillSolid(TCanvas* Canvas, const TRect& R, TColor Color) {
    Canvas->Brush()->SetStyle(bsSolid);
    Canvas->Brush()->SetColor(Color);
    Canvas->FillRect(R);
}

} // namespace

TkxSpeedButton::TkxSpeedButton(TComponent* AOwner)
    : TGraphicControl(AOwner), TkxButtonFace(this) {
    SetControlStyle({csCaptureMouse, csDoubleClicks});
    SetBounds(0, 0, 22, 23);
    SetColor(clBtnFace);
    SetParentColor(false);
}

TkxSpeedButton::~TkxSpeedButton() = default;

void TkxSpeedButton::SetAllowAllUp(bool Value) {
    if (FAllowAllUp == Value)
        return;
    FAllowAllUp = Value;
    NotifyGroup();
}

void TkxSpeedButton::SetCaptionAdjust(bool Value) {
    if (vcl::ChangeValue(FCaptionAdjust, Value))
        Invalidate();
}

void TkxSpeedButton::SetDown(bool Value) {
    if (FGroupIndex == 0)
        Value = false;
    if (Value == FDown || (FDown && !FAllowAllUp))
        return;
    FDown = Value;
    if (Value) {
        Invalidate();
        FState = bsExclusive;
        NotifyGroup();
    } else {
        FState = bsUp;
        Repaint();
    }
}

void TkxSpeedButton::SetGlyph(TBitmap* Value) {
    FGlyph->SetSource(Value);
    Invalidate();
}

void TkxSpeedButton::SetGroupIndex(int32_t Value) {
    if (FGroupIndex == Value)
        return;
    FGroupIndex = Value;
    NotifyGroup();
}

void TkxSpeedButton::SetSeparators(TkxSeparators Value) {
    if (vcl::ChangeValue(FSeparators, Value))
        Invalidate();
}

void TkxSpeedButton::SetTransparent(bool Value) {
    if (FTransparent == Value)
        return;
    FTransparent = Value;
    TControlStyle style = ControlStyle();
    if (Value)
        style.Exclude(csOpaque);
    else
        style.Include(csOpaque);
    SetControlStyle(style);
    Invalidate();
}

void TkxSpeedButton::SetAutoSize(bool Value) {
    TGraphicControl::SetAutoSize(Value);
    Invalidate();
}

void TkxSpeedButton::NotifyGroup() {
    if (FGroupIndex == 0 || !Parent())
        return;
    TMessage message{CM_BUTTONGROUPCHANGED, WPARAM(FGroupIndex), reinterpret_cast<LPARAM>(this), 0};
    Parent()->Broadcast(message);
}

void TkxSpeedButton::GroupChanged(TMessage& Message) {
    auto* sender = reinterpret_cast<TkxSpeedButton*>(Message.LParam);
    if (int32_t(Message.WParam) != FGroupIndex || sender == this || !sender)
        return;
    if (sender->Down() && FDown) {
        FDown = false;
        FState = bsUp;
        Invalidate();
        GroupReleased();
    }
    FAllowAllUp = sender->AllowAllUp();
}

void TkxSpeedButton::AdjustCaption(const std::string& Text, std::string& Result) {
    TCanvas* canvas = Canvas();
    canvas->SetFont(Font());
    int32_t available = ClientWidth() - 2;
    const TPoint cell = FGlyph->CellSize();
    if ((FLayout == blGlyphLeft || FLayout == blGlyphRight) && cell.X > 0)
        available -= cell.X + 2 * std::max(FMargin, 2);
    for (TkxSeparator s : {spLeft, spRight})
        if (FSeparators.Contains(s))
            available -= 4;
    if (FButtonStyle == bstDropDown)
        available -= 16;
    auto width = [&](const std::string& t) {
        TRect r{0, 0, 0, 0};
        ::DrawText(canvas->Handle(), t, r, win::DT_CALCRECT | win::DT_SINGLELINE | TextFlags());
        return r.Width();
    };
    if (width(Text) <= available) {
        Result = Text;
        return;
    }
    std::string rest = Text;
    while (!rest.empty()) {
        rest.pop_back();
        if (width(rest + "...") <= available)
            break;
    }
    Result = rest + "...";
}

void TkxSpeedButton::GetDisplayCaption(std::string& Result) {
    if (!FShowText)
        Result.clear();
    else if (FCaptionAdjust)
        AdjustCaption(Caption(), Result);
    else
        Result = Caption();
}

void TkxSpeedButton::AdjustSize() {
    int32_t minWidth = FButtonStyle == bstDropDown ? 39 : 23;
    for (TkxSeparator s : {spLeft, spRight})
        if (FSeparators.Contains(s))
            minWidth += 2;
    const std::string caption = Caption();
    int32_t w = PictureWidth(caption), h = 0;
    if (FShowText && !caption.empty()) {
        w += w > 0 ? FSpacing : 4;
        for (TkxSeparator s : {spLeft, spRight})
            if (FSeparators.Contains(s))
                w += 2;
        const TRect r = CaptionExtent(Canvas(), caption);
        w += r.Width() + 3;
        h = r.Height() + 4;
    }
    if (FButtonStyle == bstDropDown)
        w += 16;
    FitSize(w, h, minWidth, 23);
}

void TkxSpeedButton::UpdateTracking() {
    if (!Enabled() || !TracksMouse())
        return;
    // Tracking is a nicety: nothing that goes wrong here may stop the click.
    try {
        if (FindDragTarget(Mouse()->CursorPos(), true) == this) {
            FMouseInControl = false;
            Perform(CM_MOUSEENTER);
        } else {
            FMouseInControl = true;
            Perform(CM_MOUSELEAVE);
        }
    } catch (...) {
    }
}

void TkxSpeedButton::DoVirtualUnfocus() {
    if (!FVirtualUnfocus)
        return;
    if (OnVirtualUnfocus) {
        bool done = false;
        OnVirtualUnfocus(this, done);
        if (done)
            return;
    }
    TCustomForm* form = GetParentForm(this);
    if (!form || !form->ActiveControl())
        return;
    TWinControl* active = form->ActiveControl();
    active->Perform(CM_EXIT);
    active->Perform(CM_ENTER);
}

void TkxSpeedButton::MiddleClick() {
    if (!OnMiddleClick)
        return;
    DoVirtualUnfocus();
    OnMiddleClick(this);
}

void TkxSpeedButton::Click() {
    if (FButtonStyle == bstButton && FDropdownMenu) {
        DropDownClick();
        return;
    }
    DoVirtualUnfocus();
    TGraphicControl::Click();
}

void TkxSpeedButton::DropDown() {
    DoVirtualUnfocus();
    if (OnDropMenuDown)
        OnDropMenuDown(this);
    if (!FDropdownMenu || !Parent())
        return;
    TPoint p{Left(), Top() + Height() - 1};
    if (FDropdownMenu->Alignment() == paRight)
        p.X = Left() + Width();
    else if (FDropdownMenu->Alignment() == paCenter)
        p.X = Left() + Width() / 2 - 1;
    p = Parent()->ClientToScreen(p);
    FDropdownMenu->SetPopupComponent(this);
    FInDropDown = true;
    try {
        FDropdownMenu->Popup(p.X, p.Y);
    } catch (...) {
        FInDropDown = false;
        throw;
    }
    FInDropDown = false;
    // The press that closed the menu over the button must not press it again.
    FPressing = false;
    if (TControl* capture = GetCaptureControl())
        capture->Perform(win::WM_CANCELMODE, 0, 0);
    UpdateTracking();
}

void TkxSpeedButton::DropDownClick() {
    if (!FDown) {
        FMouseInControl = true;
        FState = bsDown;
        Invalidate();
    }
    DropDown();
    if (!FDown) {
        FState = bsUp;
        Invalidate();
    }
}

void TkxSpeedButton::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    TGraphicControl::MouseDown(Button, Shift, X, Y);
    if (FInDropDown || !Enabled())
        return;
    if (Button == mbLeft || (Button == mbMiddle && OnMiddleClick)) {
        if (!FDown) {
            FState = bsDown;
            Invalidate();
        }
        FPressing = true;
    }
}

void TkxSpeedButton::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
    TGraphicControl::MouseMove(Shift, X, Y);
    if (FPressing) {
        const bool inside = X >= 0 && X < ClientWidth() && Y >= 0 && Y <= ClientHeight();
        const TButtonState state = FDown ? bsExclusive : inside ? bsDown : bsUp;
        if (state != FState) {
            FState = state;
            Invalidate();
        }
    } else if (!FMouseInControl)
        UpdateTracking();
}

void TkxSpeedButton::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    TGraphicControl::MouseUp(Button, Shift, X, Y);
    if (!FPressing || FInDropDown)
        return;
    FPressing = false;
    const bool inside = X >= 0 && X < ClientWidth() && Y >= 0 && Y <= ClientHeight();
    bool drop = false, click = false, middle = false;
    if (Button == mbLeft) {
        if (FButtonStyle == bstDropDown) {
            drop = inside && X >= ClientWidth() - 15;
            click = inside && !drop;
        } else
            click = inside;
    } else if (Button == mbMiddle)
        middle = OnMiddleClick && inside;
    if (FGroupIndex == 0) {
        FState = bsUp;
        Invalidate();
    } else if (click) {
        SetDown(!FDown);
        if (FDown)
            Repaint();
    } else {
        FState = FDown ? bsExclusive : bsUp;
        Repaint();
    }
    if (drop)
        DropDown();
    else if (click)
        Click();
    else if (middle)
        MiddleClick();
    UpdateTracking();
}

void TkxSpeedButton::Loaded() {
    TGraphicControl::Loaded();
    FGlyph->StateImage(Enabled() ? bsUp : bsDisabled);
}

void TkxSpeedButton::Notification(TComponent* AComponent, TOperation Operation) {
    TGraphicControl::Notification(AComponent, Operation);
    FaceNotification(AComponent, Operation);
}

void TkxSpeedButton::ActionChange(TObject* Sender, bool CheckDefaults) {
    TGraphicControl::ActionChange(Sender, CheckDefaults);
    TakeActionImage(Sender);
}

TControlActionLinkClass TkxSpeedButton::GetActionLinkClass() const {
    return &MakeActionLink<TkxSpeedButtonActionLink>;
}

void TkxSpeedButton::Dispatch(TMessage& Message) {
    auto self = [&] { return Message.LParam == 0 || Message.LParam == reinterpret_cast<LPARAM>(this); };
    switch (Message.Msg) {
    case CM_BUTTONGROUPCHANGED:
        GroupChanged(Message);
        break;
    case CM_DIALOGCHAR:
        if (FShowAccelChar && IsAccel(uint16_t(Message.WParam), Caption()) && Enabled() && Visible() && Parent() &&
            Parent()->Showing()) {
            Click();
            Message.Result = 1;
        } else
            TGraphicControl::Dispatch(Message);
        break;
    case CM_MOUSEENTER:
        if (self() && !Designing(this) && !FMouseInControl && Enabled() && DragMode() != dmAutomatic &&
            Mouse()->Capture() == 0) {
            FMouseInControl = true;
            Invalidate();
        }
        TGraphicControl::Dispatch(Message);
        break;
    case CM_MOUSELEAVE:
        if (self() && FMouseInControl && Enabled() && !FPressing) {
            FMouseInControl = false;
            Invalidate();
        }
        TGraphicControl::Dispatch(Message);
        break;
    case CM_ENABLEDCHANGED:
        TGraphicControl::Dispatch(Message);
        FGlyph->StateImage(Enabled() ? bsUp : bsDisabled);
        UpdateTracking();
        Repaint();
        break;
    case CM_SYSCOLORCHANGE:
        FGlyph->DropImages();
        FGlyph->StateImage(FState);
        TGraphicControl::Dispatch(Message);
        break;
    case CM_FONTCHANGED:
    case CM_TEXTCHANGED:
        TGraphicControl::Dispatch(Message);
        Invalidate();
        break;
    case win::WM_LBUTTONDBLCLK:
        TGraphicControl::Dispatch(Message);
        if (FDown && OnDblClick)
            OnDblClick(this);
        break;
    default:
        TGraphicControl::Dispatch(Message);
        break;
    }
}

void TkxSpeedButton::PreparePaint() {
    Canvas()->SetFont(Font());
    if (AutoSize())
        AdjustSize();
    if (!Enabled()) {
        FState = bsDisabled;
        FPressing = false;
    } else if (FState == bsDisabled)
        FState = FDown && FGroupIndex != 0 ? bsExclusive : bsUp;
}

void TkxSpeedButton::Paint() {
    switch (FDrawStyle) {
    case bdsDefault:
        PaintClassic();
        break;
    case bdsThemed:
        if (!VisualStyles() || (FFlat && FTransparent && !DownLike(FState) && !FMouseInControl && !FDown))
            PaintClassic();
        else
            PaintThemed();
        break;
    case bdsToolBtn:
        PaintToolButton();
        break;
    }
}

void TkxSpeedButton::PaintPictureAndCaption(TRect R, const TPoint& Offset, bool Transparent, bool Themed) {
    if (FButtonStyle == bstDropDown)
        R.Right = ClientWidth() - 16;
    std::string caption;
    GetDisplayCaption(caption);
    TRect textBounds;
    FGlyph->PaintFace(Canvas(), R, Offset, caption, FHtmlFormatted, FLayout, FTextLayout, FMargin, FSpacing, FState,
                      Transparent, Themed, TextFlags(), textBounds);
}

void TkxSpeedButton::PaintClassic() {
    PreparePaint();
    TCanvas* canvas = Canvas();
    const int32_t w = ClientWidth(), h = ClientHeight();
    const bool downLike = DownLike(FState), hot = FMouseInControl;
    TRect r{0, 0, w, h};
    if (FSeparators.Contains(spLeft)) {
        Line(canvas, clBtnShadow, 0, 1, 0, h - 1);
        Line(canvas, clBtnHighlight, 1, 1, 1, h - 1);
        r.Left += 2;
    }
    if (FSeparators.Contains(spRight)) {
        Line(canvas, clBtnShadow, w - 2, 1, w - 2, h - 1);
        Line(canvas, clBtnHighlight, w - 1, 1, w - 1, h - 1);
        r.Right -= 2;
    }
    const win::UINT edge = downLike ? win::BDR_SUNKENOUTER : win::BDR_RAISEDINNER;
    auto shrinkAndFill = [&] {
        if (!FTransparent) {
            r = Shrunk(r, 1);
            FillSolid(canvas, r, Color());
        }
    };
    if (FFlat) {
        if (downLike || (hot && FState != bsDisabled) || Designing(this)) {
            Edge(canvas, r, edge, win::BF_RECT | (FTransparent ? 0 : win::BF_MIDDLE));
            shrinkAndFill();
        } else if (!FTransparent)
            FillSolid(canvas, r, Color());
    } else {
        Edge(canvas, r, edge, win::BF_MIDDLE | win::BF_RECT);
        shrinkAndFill();
        if (hot && FState != bsDown) {
            Edge(canvas, r, FDown ? win::EDGE_ETCHED : win::EDGE_RAISED, win::BF_SOFT | win::BF_MIDDLE | win::BF_RECT);
            shrinkAndFill();
        }
    }
    r = Shrunk(r, 1);
    if (downLike && FState == bsExclusive && !(FFlat && hot))
        FillPattern(canvas, r);
    PaintPictureAndCaption(r, downLike ? TPoint{1, 1} : TPoint{0, 0}, FTransparent, false);
    if (FButtonStyle != bstDropDown)
        return;
    const int32_t extra = FSeparators.Contains(spRight) ? 2 : 0;
    Canvas()->Pen()->SetColor(Enabled() ? clBtnText : cl3DDkShadow);
    DrawDropArrow(canvas, w, (FFlat ? 9 : 10) + extra, h / 2 - (downLike ? 2 : 4));
    if (hot || Designing(this)) {
        const int32_t t = FFlat ? 1 : 2;
        Line(canvas, downLike ? clBtnHighlight : clBtnShadow, w - 15 - extra, 1, w - 15 - extra, h - t);
        Line(canvas, downLike ? clBtnShadow : clBtnHighlight, w - 14 - extra, 2, w - 14 - extra, h - t);
    }
}

void TkxSpeedButton::PaintToolButton() {
    PreparePaint();
    TCanvas* canvas = Canvas();
    const int32_t w = ClientWidth(), h = ClientHeight();
    const bool downLike = DownLike(FState), hot = FMouseInControl;
    TRect r{0, 0, w, h};
    const TColor separator = 0xCB8C6A;
    if (FSeparators.Contains(spLeft)) {
        Line(canvas, separator, 0, 2, 0, h - 2);
        r.Left += 1;
    }
    if (FSeparators.Contains(spRight)) {
        Line(canvas, separator, w - 2, 2, w - 2, h - 2);
        r.Right -= 1;
    }
    const uint8_t scheme = GetWindowsScheme();
    const TColor frame = scheme == 2 ? TColor(0x385D3F) : scheme == 3 ? TColor(0x6F4B4B) : TColor(0x800000);
    auto outline = [&](TColor color) {
        canvas->Brush()->SetStyle(bsSolid);
        canvas->Brush()->SetColor(color);
        canvas->FrameRect(r);
    };
    if (Designing(this))
        outline(0xF1B98F);
    else if (hot || downLike || !FFlat)
        outline(frame);
    r = Shrunk(r, 1);
    r.Bottom -= 1;
    switch (FState) {
    case bsDown:
        GradientFillRect(canvas, r, 0x4E91FE, 0x8ED3FF, 0, 0);
        break;
    case bsExclusive:
        if (hot)
            GradientFillRect(canvas, r, 0x4E91FE, 0x8ED3FF, 0, 0);
        else
            GradientFillRect(canvas, r, 0x8CD5FF, 0x55ADFF, 0, 0);
        break;
    case bsUp:
        if (hot)
            GradientFillRect(canvas, r, 0xCCF4FF, 0x91D0FF, 0, 0);
        else if (!FTransparent)
            FillSolid(canvas, r, Color());
        break;
    case bsDisabled:
        if (!FTransparent)
            FillSolid(canvas, r, Color());
        break;
    }
    PaintPictureAndCaption(r, {0, 0}, true, false);
    if (FButtonStyle != bstDropDown)
        return;
    const int32_t extra = FSeparators.Contains(spRight) ? 2 : 0;
    const TColor pen = Enabled() ? frame : cl3DDkShadow;
    canvas->Pen()->SetColor(pen);
    DrawDropArrow(canvas, w, 9 + extra, h / 2 - (downLike ? 2 : 4));
    if (hot || Designing(this))
        Line(canvas, pen, w - 15 - extra, 1, w - 15 - extra, h - 2);
}

void TkxSpeedButton::PaintThemed() {
    PreparePaint();
    TCanvas* canvas = Canvas();
    TThemeServices* themes = ThemeServices();
    const int32_t w = ClientWidth(), h = ClientHeight();
    const bool downLike = DownLike(FState), hot = FMouseInControl;
    const uint8_t scheme = GetWindowsScheme();
    PerformEraseBackground(this, canvas->Handle());
    canvas->Refresh();
    TRect r{0, 0, w, h};
    TPoint offset{0, 0};
    const TColor separator = scheme == 4 || scheme == 5 ? TColor(0xD1B499) : TColor(0x9C9B92);
    if (FSeparators.Contains(spLeft)) {
        Line(canvas, separator, 0, 1, 0, h - 1);
        Line(canvas, clBtnHighlight, 1, 1, 1, h - 1);
        r.Left += 2;
        offset.X += 1;
    }
    if (FSeparators.Contains(spRight)) {
        Line(canvas, separator, w - 2, 1, w - 2, h - 1);
        Line(canvas, clBtnHighlight, w - 1, 1, w - 1, h - 1);
        r.Right -= 2;
    }
    TThemedElementDetails details;
    bool toolBar = FFlat;
    if (FFlat) {
        const TThemedToolBar state = !Enabled() ? ttbButtonDisabled
                                     : downLike ? (FDown ? ttbButtonChecked : ttbButtonPressed)
                                     : hot      ? (FDown ? ttbButtonCheckedHot : ttbButtonHot)
                                                : ttbButtonNormal;
        details = themes->GetElementDetails(state);
    } else if (!Enabled())
        details = themes->GetElementDetails(tbPushButtonDisabled);
    else if (FDown) {
        toolBar = true;
        details = themes->GetElementDetails(hot ? ttbButtonCheckedHot : ttbButtonChecked);
    } else if (downLike)
        details = themes->GetElementDetails(tbPushButtonPressed);
    else if (hot)
        details = themes->GetElementDetails(tbPushButtonHot);
    else
        details = themes->GetElementDetails(tbPushButtonNormal);
    themes->DrawElement(canvas->Handle(), details, r);
    r = themes->ContentRect(canvas->Handle(), details, r);
    if (downLike || FDown)
        offset.X += 1;
    const TColor fontColor = Font()->Color();
    if (toolBar && downLike && !FDown)
        canvas->Font()->SetColor(clHighlightText);
    canvas->Refresh();
    PaintPictureAndCaption(r, offset, FTransparent, true);
    canvas->Font()->SetColor(fontColor);
    if (FButtonStyle != bstDropDown)
        return;
    const int32_t extra = FSeparators.Contains(spRight) ? 2 : 0;
    canvas->Pen()->SetColor(Enabled() ? clBtnText : cl3DDkShadow);
    DrawDropArrow(canvas, w, (FFlat ? 10 : 11) + extra, h / 2 - (downLike ? 2 : 4));
    if (hot || Designing(this)) {
        const int32_t t1 = FFlat ? 1 : 4, t2 = FFlat ? 2 : 4;
        const TColor first = downLike ? TColor(clBtnHighlight) : FFlat ? TColor(0xC3CECE) : TColor(clBtnShadow);
        const TColor second = !downLike                               ? TColor(clBtnHighlight)
                              : FFlat && (scheme == 4 || scheme == 5) ? TColor(0xD1B499)
                              : FFlat                                 ? TColor(0xC3CECE)
                                                                      : TColor(clBtnShadow);
        Line(canvas, first, w - 15 - extra, t1, w - 15 - extra, h - t1);
        Line(canvas, second, w - 14 - extra, t2, w - 14 - extra, h - t2);
    }
}

// ---- TkxTaskButton ------------------------------------------------------------------

TkxTaskButton::TkxTaskButton(TComponent* AOwner) : TkxSpeedButton(AOwner) {
    SetShowAccelChar(false);
    SetCaptionAdjust(true);
}

void TkxTaskButton::SetLinkedControl(TControl* Value) {
    if (FLinkedControl == Value)
        return;
    FLinkedControl = Value;
    if (Value)
        Value->FreeNotification(this);
}

void TkxTaskButton::Notification(TComponent* AComponent, TOperation Operation) {
    TkxSpeedButton::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FLinkedControl)
        FLinkedControl = nullptr;
}

void TkxTaskButton::DragOver(TObject* Source, int32_t X, int32_t Y, TDragState State, bool& Accept) {
    Accept = false;
    if (OnDragOver) {
        Accept = true;
        OnDragOver(this, Source, X, Y, State, Accept);
    } else if (FLinkedControl && OnClick) {
        Accept = true;
        Click();
    }
}

void TkxTaskButton::DragDrop(TObject* Source, int32_t X, int32_t Y) {
    if (OnDragDrop)
        OnDragDrop(this, Source, X, Y);
    else if (FLinkedControl && FLinkedControl->OnDragDrop)
        FLinkedControl->OnDragDrop(FLinkedControl, Source, X, Y);
}

// ---- TkxCustomComboButton -----------------------------------------------------------

TkxCustomComboButton::TkxCustomComboButton(TComponent* AOwner) : TkxSpeedButton(AOwner) {}

void TkxCustomComboButton::GroupReleased() {
    if (auto* action = dynamic_cast<TCustomAction*>(Action()))
        action->SetChecked(false);
}

void TkxCustomComboButton::ActionChange(TObject* Sender, bool CheckDefaults) {
    TGraphicControl::ActionChange(Sender, CheckDefaults);
    auto* action = dynamic_cast<TCustomAction*>(Sender);
    if (!action)
        return;
    if (!CheckDefaults || GroupIndex() == 0)
        SetGroupIndex(action->GroupIndex());
    TCustomImageList* images = action->ActionList() ? action->ActionList()->Images() : nullptr;
    TBitmap picture;
    if (Glyph()->Empty() && ImageListGlyph(images, action->ImageIndex(), 1, &picture))
        SetGlyph(&picture);
}

void TkxCustomComboButton::SetCustom(bool Value) {
    if (vcl::ChangeValue(FCustom, Value))
        Invalidate();
}

void TkxCustomComboButton::SetEllipsis(bool Value) {
    if (vcl::ChangeValue(FEllipsis, Value))
        Invalidate();
}

void TkxCustomComboButton::EllipsisSquares(const TRect& R, int32_t Width, TPoint (&Corners)[3], int32_t& Size) {
    Size = std::max(1, Width / 8);
    const int32_t cx = R.Left + R.Width() / 2 - 1, cy = R.Top + R.Height() / 2 - 1;
    Corners[0] = {cx, cy};
    Corners[1] = {cx - 2 * Size, cy};
    Corners[2] = {cx + 2 * Size, cy};
}

void TkxCustomComboButton::UpdateState() {
    Canvas()->SetFont(Font());
    if (!Enabled()) {
        // The state follows the enabled state as the speed button's paint prepares it.
        PreparePaint();
    } else if (State() == bsDisabled)
        PreparePaint();
}

void TkxCustomComboButton::PaintEllipsis(const TRect& R, TColor Color) {
    TPoint corners[3];
    int32_t size = 0;
    EllipsisSquares(R, ClientWidth(), corners, size);
    for (const TPoint& p : corners)
        FillSolid(Canvas(), {p.X, p.Y, p.X + size, p.Y + size}, Color);
}

void TkxCustomComboButton::PaintArrow(TColor Color, int32_t DX, int32_t DY) {
    const int32_t x = (ClientWidth() - 7) / 2 + DX, y = (ClientHeight() - 4) / 2 + DY;
    Canvas()->Pen()->SetColor(Color);
    for (int32_t i = 0; i < 4; ++i) {
        Canvas()->MoveTo(x + i, y + i);
        Canvas()->LineTo(x + 7 - i, y + i);
    }
}

void TkxCustomComboButton::Paint() {
    if (VisualStyles())
        PaintThemed();
    else
        PaintClassic();
}

void TkxCustomComboButton::PaintClassic() {
    UpdateState();
    TCanvas* canvas = Canvas();
    const int32_t w = ClientWidth(), h = ClientHeight();
    const bool downLike = DownLike(State()), hot = MouseInControl();
    TRect r{0, 1, w, h};
    const win::UINT edge = downLike ? win::BDR_SUNKENOUTER : win::BDR_RAISEDINNER;
    auto shrinkAndFill = [&] {
        if (!Transparent()) {
            r = Shrunk(r, 1);
            FillSolid(canvas, r, Color());
        }
    };
    if (Flat()) {
        if (downLike || (hot && State() != bsDisabled)) {
            Edge(canvas, r, edge, win::BF_RECT | (Transparent() ? 0 : win::BF_MIDDLE));
            shrinkAndFill();
        } else if (!Transparent())
            FillSolid(canvas, r, Color());
    } else {
        Edge(canvas, r, edge, win::BF_MIDDLE | win::BF_RECT);
        shrinkAndFill();
        if (hot && State() != bsDown) {
            Edge(canvas, r, Down() ? win::EDGE_ETCHED : win::EDGE_RAISED, win::BF_SOFT | win::BF_MIDDLE | win::BF_RECT);
            shrinkAndFill();
        }
    }
    r = Shrunk(r, 1);
    if (State() == bsExclusive && !(Flat() && hot))
        FillPattern(canvas, r);
    std::string caption;
    GetDisplayCaption(caption);
    TRect textBounds;
    ButtonGlyph()->PaintFace(canvas, r, downLike ? TPoint{1, 1} : TPoint{0, 0}, caption, false, Layout(), tlCenter,
                             Margin(), Spacing(), State(), Transparent(), false, TextFlags(), textBounds);
    if (FEllipsis) {
        if (Enabled())
            PaintEllipsis(r, clBlack);
        else {
            PaintEllipsis({r.Left + 1, r.Top + 1, r.Right + 1, r.Bottom + 1}, clBtnHighlight);
            PaintEllipsis(r, clBtnShadow);
        }
    } else if (!FCustom) {
        if (Enabled())
            PaintArrow(clBtnText, 0, 0);
        else {
            PaintArrow(clBtnHighlight, 1, 1);
            PaintArrow(clBtnShadow, 0, 0);
        }
    }
}

void TkxCustomComboButton::PaintThemed() {
    UpdateState();
    TCanvas* canvas = Canvas();
    TThemeServices* themes = ThemeServices();
    const bool downLike = DownLike(State()), hot = MouseInControl();
    PerformEraseBackground(this, canvas->Handle());
    canvas->Refresh();
    std::string caption;
    GetDisplayCaption(caption);
    TRect textBounds;
    if (FEllipsis || FCustom) {
        TRect r = ClientRect();
        r.Top += 1;
        if (downLike)
            themes->DrawElement(canvas->Handle(), themes->GetElementDetails(ttbButtonPressed), r);
        else if (hot)
            themes->DrawElement(canvas->Handle(), themes->GetElementDetails(ttbButtonHot), r);
        else {
            canvas->Brush()->SetStyle(bsClear);
            canvas->Pen()->SetColor(NewColor(0xC3CECE, 40));
            canvas->RoundRect(r.Left, r.Top, r.Right, r.Bottom, 4, 4);
            canvas->Pen()->SetColor(0xC3CECE);
            canvas->Brush()->SetStyle(bsSolid);
            canvas->Brush()->SetColor(clWindow);
            canvas->RoundRect(r.Left, r.Top, r.Right, r.Bottom, 5, 5);
            themes->DrawElement(canvas->Handle(), themes->GetElementDetails(ttbButtonNormal), r);
        }
        canvas->Refresh();
        if (FEllipsis)
            PaintEllipsis(r, 0x993300);
        if (FCustom) {
            if (State() == bsExclusive && !(Flat() && hot))
                FillPattern(canvas, Shrunk(r, 1));
            ButtonGlyph()->PaintFace(canvas, r, downLike ? TPoint{1, 1} : TPoint{0, 0}, caption, false, Layout(),
                                     tlCenter, Margin(), Spacing(), State(), Transparent(), true, TextFlags(),
                                     textBounds);
        }
        return;
    }
    const TThemedComboBox state = !Enabled() ? tcDropDownButtonDisabled
                                  : downLike ? tcDropDownButtonPressed
                                  : hot      ? tcDropDownButtonHot
                                             : tcDropDownButtonNormal;
    const TThemedElementDetails details = themes->GetElementDetails(state);
    const TRect client = ClientRect();
    const TRect r{client.Left - 1, client.Top - 1, client.Right + 1, client.Bottom + 1};
    themes->DrawElement(canvas->Handle(), details, r);
    canvas->Refresh();
    ButtonGlyph()->PaintFace(canvas, themes->ContentRect(canvas->Handle(), details, r), {0, 0}, caption, false,
                             Layout(), tlCenter, Margin(), Spacing(), State(), Transparent(), true, TextFlags(),
                             textBounds);
}
