/*
 * Keeps a list of equally sized pictures, cuts wider bitmaps into them, and paints them with mask,
 * disabled and blend effects. Bitmaps come in through cellsOf, which turns mask or key colour into
 * alpha, so the drawing code works from the stored ARGB cells alone. Edits finish in Change, which
 * tells the registered links and then OnChange, unless an update block holds the news back. Links
 * and list point at each other, so whichever is destroyed first detaches itself from the other.
 * Editing by index throws on a bad index, while drawing and reading quietly do nothing or return
 * an empty image.
 */
#include "platform/vcl/ImgList.h"

#include <QPainter>

#include <algorithm>

namespace vcl {

namespace {

const TResStringRec SImageIndexError("Ungültiger Index der Bilderliste");

// The channels are taken out one by one because COLORREF keeps red in the lowest byte, whereas
// QRgb keeps blue there.
QRgb rgbOf(TColor c) {
    const win::COLORREF v = ColorToRGB(c);
    return qRgb(win::GetRValue(v), win::GetGValue(v), win::GetBValue(v));
}

// Builds a one-bit mask that is white where a pixel has the key colour, since cellsOf treats white
// as transparent. Alpha is left out of the comparison.
QImage maskByColor(const QImage& image, QRgb key) {
    QImage mask(image.size(), QImage::Format_Mono);
    mask.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    // The 32-bit format is what allows each scan line to be read as an array of QRgb below.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            mask.setPixel(x, y, (row[x] & 0xFFFFFF) == (key & 0xFFFFFF) ? 1 : 0);
    }
    return mask;
}

// The pixels an image shows on white: the dark ones mark the shape of a disabled image.
std::vector<bool> shapeOf(const QImage& cell) {
    std::vector<bool> shape(size_t(cell.width() * cell.height()));
    for (int y = 0; y < cell.height(); ++y)
        for (int x = 0; x < cell.width(); ++x) {
            const QRgb p = cell.pixel(x, y);
            const int a = qAlpha(p);
            // Blends the channel over white by its alpha: black at alpha 128 gives (0 * 128 + 255
            // * 127) / 255 = 127 and counts as shape, while a fully transparent pixel gives 255
            // and does not.
            const int r = (qRed(p) * a + 255 * (255 - a)) / 255;
            const int g = (qGreen(p) * a + 255 * (255 - a)) / 255;
            const int b = (qBlue(p) * a + 255 * (255 - a)) / 255;
            shape[size_t(y * cell.width() + x)] = !(r == 255 && g == 255 && b == 255);
        }
    return shape;
}

// The shape is indexed row by row, so w and h must be the size of the cell that shapeOf read.
QImage tinted(const std::vector<bool>& shape, int w, int h, QRgb color) {
    QImage out(w, h, QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (shape[size_t(y * w + x)])
                out.setPixel(x, y, color | 0xFF000000);
    return out;
}

} // namespace

// Unregistering here keeps the list from calling a link that no longer exists.
TChangeLink::~TChangeLink() {
    if (FSender)
        FSender->UnRegisterChanges(this);
}

void TChangeLink::Change() {
    if (OnChange)
        OnChange(FSender);
}

TCustomImageList::TCustomImageList(TComponent* AOwner) : TComponent(AOwner) {}

TCustomImageList::TCustomImageList(TComponent* AOwner, int32_t AWidth, int32_t AHeight) : TComponent(AOwner) {
    // A size of at least 1 is an invariant: cellsOf divides by FWidth.
    FWidth = std::max(AWidth, 1);
    FHeight = std::max(AHeight, 1);
}

// The links outlive the list here, so their sender is cleared; otherwise their own destructors
// would call into a destroyed list.
TCustomImageList::~TCustomImageList() {
    for (TChangeLink* link : FChangeLinks)
        link->SetSender(nullptr);
}

// Copies pictures and settings but not the links, OnChange or the update count, so those who
// listen to this list stay attached and hear of the new content once.
void TCustomImageList::Assign(const TPersistent* Source) {
    if (auto* list = dynamic_cast<const TCustomImageList*>(Source)) {
        if (list == this)
            return;
        FWidth = list->FWidth;
        FHeight = list->FHeight;
        FImages = list->FImages;
        FBkColor = list->FBkColor;
        FBlendColor = list->FBlendColor;
        FDrawingStyle = list->FDrawingStyle;
        FImageType = list->FImageType;
        FMasked = list->FMasked;
        FAllocBy = list->FAllocBy;
        Change();
        return;
    }
    TComponent::Assign(Source);
}

// AllowEnd admits the position just past the last picture, which is valid for inserting only. With
// three pictures, 0 to 2 pass, and 3 passes only with AllowEnd.
void TCustomImageList::CheckIndex(int32_t Index, bool AllowEnd) const {
    if (Index < 0 || Index > Count() || (Index == Count() && !AllowEnd))
        throw EInvalidGraphicOperation(SImageIndexError);
}

// Cuts the image into cells of the list's size; a cell the image does not fill stays
// transparent there.
std::vector<QImage> TCustomImageList::cellsOf(const QImage& image, const QImage* mask) const {
    std::vector<QImage> cells;
    if (image.isNull())
        return cells;
    // This format drops the source's own alpha, so for bitmaps only the mask decides what is
    // transparent.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const QImage maskPixels = mask && !mask->isNull() ? mask->convertToFormat(QImage::Format_RGB32) : QImage();
    // Only whole cells count, but a narrow image still gives one. With FWidth 16, a width of 40
    // gives two cells and drops the last 8 columns; a width of 10 gives one cell whose last 6
    // columns stay transparent. Rows below FHeight are ignored.
    const int n = std::max(1, rgb.width() / FWidth);
    for (int i = 0; i < n; ++i) {
        QImage cell(FWidth, FHeight, QImage::Format_ARGB32);
        cell.fill(Qt::transparent);
        for (int y = 0; y < FHeight && y < rgb.height(); ++y)
            for (int x = 0; x < FWidth && i * FWidth + x < rgb.width(); ++x) {
                const int sx = i * FWidth + x;
                // White pixels of the mask are transparent.
                const bool hidden = FMasked && !maskPixels.isNull() && sx < maskPixels.width() &&
                                    y < maskPixels.height() && qGray(maskPixels.pixel(sx, y)) > 127;
                if (!hidden)
                    cell.setPixel(x, y, rgb.pixel(sx, y) | 0xFF000000);
            }
        cells.push_back(cell);
    }
    return cells;
}

// Returns the index of the first new picture, or -1 if nothing was added. A strip can add several:
// 48 pixels at FWidth 16 in a list of five returns 5 and leaves eight.
int32_t TCustomImageList::Add(TBitmap* Image, TBitmap* Mask) {
    if (!Image)
        return -1;
    const QImage mask = Mask ? Mask->Image() : QImage();
    std::vector<QImage> cells = cellsOf(Image->Image(), Mask ? &mask : nullptr);
    if (cells.empty())
        return -1;
    const int32_t first = Count();
    FImages.insert(FImages.end(), cells.begin(), cells.end());
    Change();
    return first;
}

int32_t TCustomImageList::AddMasked(TBitmap* Image, TColor MaskColor) {
    if (!Image)
        return -1;
    if (MaskColor == clNone)
        return Add(Image, nullptr);
    // clDefault takes the key from the bitmap itself; clNone, handled above, means no mask.
    const TColor key = MaskColor == clDefault ? Image->TransparentColor() : MaskColor;
    const QImage mask = maskByColor(Image->Image(), rgbOf(key));
    std::vector<QImage> cells = cellsOf(Image->Image(), &mask);
    if (cells.empty())
        return -1;
    const int32_t first = Count();
    FImages.insert(FImages.end(), cells.begin(), cells.end());
    Change();
    return first;
}

int32_t TCustomImageList::AddIcon(TIcon* Image) {
    if (!Image || Image->Empty())
        return -1;
    // Icons skip cellsOf and so keep their partial alpha; scaling stretches them to the cell size
    // without keeping proportions.
    FImages.push_back(Image->Image().scaled(FWidth, FHeight).convertToFormat(QImage::Format_ARGB32));
    Change();
    return Count() - 1;
}

void TCustomImageList::AddImages(TCustomImageList* Value) {
    // Adding a list to itself must be refused, because push_back would invalidate the iterators of
    // the loop below.
    if (!Value || Value == this)
        return;
    for (const QImage& image : Value->FImages)
        FImages.push_back(image.scaled(FWidth, FHeight));
    Change();
}

void TCustomImageList::Insert(int32_t Index, TBitmap* Image, TBitmap* Mask) {
    // The index is checked before the image, so a bad index throws even when there is nothing to
    // insert.
    CheckIndex(Index, true);
    if (!Image)
        return;
    const QImage mask = Mask ? Mask->Image() : QImage();
    std::vector<QImage> cells = cellsOf(Image->Image(), Mask ? &mask : nullptr);
    FImages.insert(FImages.begin() + Index, cells.begin(), cells.end());
    Change();
}

void TCustomImageList::InsertMasked(int32_t Index, TBitmap* Image, TColor MaskColor) {
    CheckIndex(Index, true);
    if (!Image)
        return;
    const TColor key = MaskColor == clDefault ? Image->TransparentColor() : MaskColor;
    const QImage mask = MaskColor == clNone ? QImage() : maskByColor(Image->Image(), rgbOf(key));
    std::vector<QImage> cells = cellsOf(Image->Image(), mask.isNull() ? nullptr : &mask);
    FImages.insert(FImages.begin() + Index, cells.begin(), cells.end());
    Change();
}

void TCustomImageList::Replace(int32_t Index, TBitmap* Image, TBitmap* Mask) {
    CheckIndex(Index);
    if (!Image)
        return;
    const QImage mask = Mask ? Mask->Image() : QImage();
    std::vector<QImage> cells = cellsOf(Image->Image(), Mask ? &mask : nullptr);
    if (cells.empty())
        return;
    // Only the first cell is used; the rest of a wider strip is dropped, so the count and the
    // other indexes stay as they are.
    FImages[size_t(Index)] = cells.front();
    Change();
}

void TCustomImageList::ReplaceMasked(int32_t Index, TBitmap* NewImage, TColor MaskColor) {
    CheckIndex(Index);
    if (!NewImage)
        return;
    const TColor key = MaskColor == clDefault ? NewImage->TransparentColor() : MaskColor;
    const QImage mask = MaskColor == clNone ? QImage() : maskByColor(NewImage->Image(), rgbOf(key));
    std::vector<QImage> cells = cellsOf(NewImage->Image(), mask.isNull() ? nullptr : &mask);
    if (cells.empty())
        return;
    FImages[size_t(Index)] = cells.front();
    Change();
}

void TCustomImageList::ReplaceIcon(int32_t Index, TIcon* Image) {
    CheckIndex(Index);
    if (!Image || Image->Empty())
        return;
    FImages[size_t(Index)] = Image->Image().scaled(FWidth, FHeight).convertToFormat(QImage::Format_ARGB32);
    Change();
}

void TCustomImageList::Delete(int32_t Index) {
    CheckIndex(Index);
    FImages.erase(FImages.begin() + Index);
    Change();
}

void TCustomImageList::Move(int32_t CurIndex, int32_t NewIndex) {
    CheckIndex(CurIndex);
    CheckIndex(NewIndex);
    if (CurIndex == NewIndex)
        return;
    // The copy must be taken before the erase. NewIndex then applies to the shortened list, which
    // makes it the final position: moving 0 to 2 in A B C D gives B C D, then B C A D.
    QImage image = FImages[size_t(CurIndex)];
    FImages.erase(FImages.begin() + CurIndex);
    FImages.insert(FImages.begin() + NewIndex, image);
    Change();
}

void TCustomImageList::Clear() {
    if (FImages.empty())
        return;
    FImages.clear();
    Change();
}

QImage TCustomImageList::ImageAt(int32_t Index) const {
    if (Index < 0 || Index >= Count())
        return QImage();
    return FImages[size_t(Index)];
}

void TCustomImageList::Draw(TCanvas* Canvas, int32_t X, int32_t Y, int32_t Index, bool Enabled) {
    Draw(Canvas, X, Y, Index, FDrawingStyle, FImageType, Enabled);
}

void TCustomImageList::Draw(TCanvas* Canvas, int32_t X, int32_t Y, int32_t Index, TDrawingStyle ADrawingStyle,
                            TImageType AImageType, bool Enabled) {
    // This check guards DoDraw, which uses the canvas and the index without testing them.
    if (!Canvas || Index < 0 || Index >= Count())
        return;
    DoDraw(Index, Canvas, X, Y, ADrawingStyle, AImageType, Enabled);
}

void TCustomImageList::DoDraw(int32_t Index, TCanvas* Canvas, int32_t X, int32_t Y, TDrawingStyle Style,
                              TImageType Type, bool Enabled) {
    const QImage& cell = FImages[size_t(Index)];
    win::HDC dc = Canvas->Handle();
    const TRect r{X, Y, X + FWidth, Y + FHeight};
    // The mask is painted as an opaque black and white square, black wherever alpha is not zero.
    // It comes first, so Enabled, the style and the background colour don't matter for it.
    if (Type == itMask) {
        QImage mask(cell.size(), QImage::Format_RGB32);
        for (int y = 0; y < cell.height(); ++y)
            for (int x = 0; x < cell.width(); ++x)
                mask.setPixel(x, y, qAlpha(cell.pixel(x, y)) ? 0xFF000000 : 0xFFFFFFFF);
        win::DrawImage(dc, r, mask);
        return;
    }
    if (!Enabled) {
        // Embossed: the shape in the highlight colour one pixel down and right, then in the
        // shadow colour in place.
        const std::vector<bool> shape = shapeOf(cell);
        // The highlight has to go first so that the shadow covers it where they overlap. It
        // reaches one pixel beyond the cell at the right and bottom.
        win::DrawImage(dc, TRect{X + 1, Y + 1, X + 1 + FWidth, Y + 1 + FHeight},
                       tinted(shape, FWidth, FHeight, rgbOf(clBtnHighlight)));
        win::DrawImage(dc, r, tinted(shape, FWidth, FHeight, rgbOf(clBtnShadow)));
        return;
    }
    // The blend works on a copy, so the stored picture keeps its colours.
    QImage image = cell;
    if ((Style == dsFocus || Style == dsSelected) && FBlendColor != clNone) {
        const QRgb blend = rgbOf(FBlendColor == clDefault ? clHighlight : FBlendColor);
        const int share = Style == dsFocus ? 64 : 128; // of 256
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                if (!qAlpha(p))
                    continue;
                // Weighted mean, rounded by the 128. For a = 200 and b = 100, dsFocus gives (200 *
                // 192 + 100 * 64 + 128) / 256 = 175 and dsSelected gives 150. Alpha is kept, so
                // edges stay soft.
                auto mix = [&](int a, int b) { return (a * (256 - share) + b * share + 128) / 256; };
                image.setPixel(x, y,
                               qRgba(mix(qRed(p), qRed(blend)), mix(qGreen(p), qGreen(blend)),
                                     mix(qBlue(p), qBlue(blend)), qAlpha(p)));
            }
    }
    // The background goes down before the picture so that it shows through the transparent pixels.
    if (Style != dsTransparent && FBkColor != clNone) {
        const win::COLORREF bk = ColorToRGB(FBkColor);
        win::HBRUSH brush = win::CreateSolidBrush(bk);
        win::FillRect(dc, &r, brush);
        win::DeleteObject(brush);
    }
    win::DrawImage(dc, r, image);
}

void TCustomImageList::GetBitmap(int32_t Index, TBitmap* Image) {
    if (!Image || Index < 0 || Index >= Count())
        return;
    Image->SetSize(FWidth, FHeight);
    TCanvas* canvas = Image->Canvas();
    // The bitmap is filled here, with white standing in for clNone, which is why Draw is then
    // asked for dsTransparent and paints no background of its own.
    canvas->Brush()->SetColor(FBkColor == clNone ? clWhite : FBkColor);
    canvas->FillRect(TRect{0, 0, FWidth, FHeight});
    Draw(canvas, 0, 0, Index, dsTransparent, itImage, true);
}

void TCustomImageList::GetIcon(int32_t Index, TIcon* Image) {
    if (!Image || Index < 0 || Index >= Count())
        return;
    Image->SetImage(FImages[size_t(Index)]);
}

void TCustomImageList::SetSize(int32_t AWidth, int32_t AHeight) {
    AWidth = std::max(AWidth, 1);
    AHeight = std::max(AHeight, 1);
    if (AWidth == FWidth && AHeight == FHeight)
        return;
    FWidth = AWidth;
    FHeight = AHeight;
    // The stored cells have the old size, so a real change of size empties the list; setting the
    // same size again keeps the pictures.
    FImages.clear();
    Change();
}

void TCustomImageList::SetBkColor(TColor Value) {
    if (Value != FBkColor) {
        FBkColor = Value;
        Change();
    }
}

void TCustomImageList::SetBlendColor(TColor Value) {
    if (Value != FBlendColor) {
        FBlendColor = Value;
        Change();
    }
}

void TCustomImageList::SetDrawingStyle(TDrawingStyle Value) {
    if (Value != FDrawingStyle) {
        FDrawingStyle = Value;
        Change();
    }
}

void TCustomImageList::SetImageType(TImageType Value) {
    if (Value != FImageType) {
        FImageType = Value;
        Change();
    }
}

// Affects only bitmaps cut from now on; pictures already stored keep the transparency they have.
void TCustomImageList::SetMasked(bool Value) {
    if (Value != FMasked) {
        FMasked = Value;
        Change();
    }
}

void TCustomImageList::RegisterChanges(TChangeLink* Value) {
    // A link is held once at most, so registering it again does not make it hear each change
    // twice.
    if (!Value || std::find(FChangeLinks.begin(), FChangeLinks.end(), Value) != FChangeLinks.end())
        return;
    Value->SetSender(this);
    FChangeLinks.push_back(Value);
}

void TCustomImageList::UnRegisterChanges(TChangeLink* Value) {
    auto it = std::find(FChangeLinks.begin(), FChangeLinks.end(), Value);
    if (it == FChangeLinks.end())
        return;
    (*it)->SetSender(nullptr);
    FChangeLinks.erase(it);
}

// Only the call that brings the count to zero notifies, so nested blocks give one notice. It is
// sent even if nothing changed, and a call without an open block does nothing.
void TCustomImageList::EndUpdate() {
    if (FUpdateCount > 0 && --FUpdateCount == 0)
        Change();
}

void TCustomImageList::Change() {
    if (FUpdateCount > 0)
        return;
    // A link may unregister itself while it is told.
    const std::vector<TChangeLink*> links = FChangeLinks;
    for (TChangeLink* link : links)
        if (std::find(FChangeLinks.begin(), FChangeLinks.end(), link) != FChangeLinks.end())
            link->Change();
    if (OnChange)
        OnChange(this);
}

} // namespace vcl
