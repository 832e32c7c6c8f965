// The class library's image lists: pictures of one size kept side by side with their
// masks, drawn normally, on a background colour, blended or disabled (embossed).
#pragma once

#include "platform/vcl/Graphics.h"

#include <QImage>

#include <cstdint>
#include <vector>

namespace vcl {

class TCustomImageList;

enum TDrawingStyle : uint8_t { dsFocus, dsSelected, dsNormal, dsTransparent };
enum TImageType : uint8_t { itImage, itMask };

// Tells its holder of every change of the image list it is registered with.
class TChangeLink : public TObject {
public:
    TChangeLink() = default;
    ~TChangeLink() override;

    TCustomImageList* Sender() const { return FSender; }
    void SetSender(TCustomImageList* Value) { FSender = Value; }
    virtual void Change();

    TNotifyEvent OnChange;

private:
    TCustomImageList* FSender = nullptr;
};

class TCustomImageList : public TComponent {
public:
    explicit TCustomImageList(TComponent* AOwner);
    // The class library's CreateSize.
    TCustomImageList(TComponent* AOwner, int32_t AWidth, int32_t AHeight);
    ~TCustomImageList() override;

    void Assign(const TPersistent* Source) override;

    // Adds the bitmap's cells (its width divided by Width, at least one); the mask's white
    // pixels are transparent. Returns the index of the first image added.
    int32_t Add(TBitmap* Image, TBitmap* Mask);
    // As Add with the pixels of MaskColor transparent: clDefault takes the bitmap's
    // transparent colour, clNone masks nothing.
    int32_t AddMasked(TBitmap* Image, TColor MaskColor);
    int32_t AddIcon(TIcon* Image);
    void AddImages(TCustomImageList* Value);
    void Insert(int32_t Index, TBitmap* Image, TBitmap* Mask);
    void InsertMasked(int32_t Index, TBitmap* Image, TColor MaskColor);
    void Replace(int32_t Index, TBitmap* Image, TBitmap* Mask);
    void ReplaceMasked(int32_t Index, TBitmap* NewImage, TColor MaskColor);
    void ReplaceIcon(int32_t Index, TIcon* Image);
    void Delete(int32_t Index);
    void Move(int32_t CurIndex, int32_t NewIndex);
    void Clear();

    // An index outside the list draws nothing.
    void Draw(TCanvas* Canvas, int32_t X, int32_t Y, int32_t Index, bool Enabled = true);
    void Draw(TCanvas* Canvas, int32_t X, int32_t Y, int32_t Index, TDrawingStyle ADrawingStyle, TImageType AImageType,
              bool Enabled = true);
    // The image on the background colour (white when none) in a bitmap of the list's size.
    void GetBitmap(int32_t Index, TBitmap* Image);
    void GetIcon(int32_t Index, TIcon* Image);
    // The image with its mask as transparency.
    QImage ImageAt(int32_t Index) const;

    int32_t Count() const { return int32_t(FImages.size()); }
    int32_t Width() const { return FWidth; }
    // A new size empties the list.
    void SetWidth(int32_t Value) { SetSize(Value, FHeight); }
    int32_t Height() const { return FHeight; }
    void SetHeight(int32_t Value) { SetSize(FWidth, Value); }
    void SetSize(int32_t AWidth, int32_t AHeight);
    // clNone draws transparently.
    TColor BkColor() const { return FBkColor; }
    void SetBkColor(TColor Value);
    // The colour of dsFocus (25 %) and dsSelected (50 %); clDefault is the highlight
    // colour, clNone blends nothing.
    TColor BlendColor() const { return FBlendColor; }
    void SetBlendColor(TColor Value);
    TDrawingStyle DrawingStyle() const { return FDrawingStyle; }
    void SetDrawingStyle(TDrawingStyle Value);
    TImageType ImageType() const { return FImageType; }
    void SetImageType(TImageType Value);
    // Without masks every pixel is drawn.
    bool Masked() const { return FMasked; }
    void SetMasked(bool Value);
    int32_t AllocBy() const { return FAllocBy; }
    void SetAllocBy(int32_t Value) { FAllocBy = Value; }

    void RegisterChanges(TChangeLink* Value);
    void UnRegisterChanges(TChangeLink* Value);
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();

    TNotifyEvent OnChange;

protected:
    virtual void Change();
    virtual void DoDraw(int32_t Index, TCanvas* Canvas, int32_t X, int32_t Y, TDrawingStyle Style, TImageType Type,
                        bool Enabled);

private:
    std::vector<QImage> cellsOf(const QImage& image, const QImage* mask) const;
    void CheckIndex(int32_t Index, bool AllowEnd = false) const;

    std::vector<QImage> FImages; // Width x Height, ARGB32, alpha 0 where masked
    std::vector<TChangeLink*> FChangeLinks;
    int32_t FWidth = 16;
    int32_t FHeight = 16;
    TColor FBkColor = clNone;
    TColor FBlendColor = clNone;
    TDrawingStyle FDrawingStyle = dsNormal;
    TImageType FImageType = itImage;
    bool FMasked = true;
    int32_t FAllocBy = 4;
    int32_t FUpdateCount = 0;
};

} // namespace vcl
