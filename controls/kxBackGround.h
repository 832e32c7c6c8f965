// A form's background: a gradient of bands, a tiled picture or the frames of an image
// list tiled in turn. The component takes over its form's OnPaint and OnResize and calls
// the handlers the form had before after its own work.
#pragma once

#include "platform/vcl/Classes.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"

#include <cstdint>
#include <memory>
#include <vector>

class TkxBackGround;

enum TkxFillStyle : uint8_t { fsHorz, fsVert };

// One band of the gradient.
struct TkxBkBand {
    vcl::TRect Rect;
    vcl::TColor Color = 0;
};
// The gradient's bands over a client of that size: fsHorz stacks full-width bands from
// top to bottom, fsVert full-height ones from left to right, each 1/128 of the extent (at
// least 1 pixel; the last one ends at the edge). A band at p of the extent t takes, per
// channel, Begin + p * (End - Begin) / t. An empty client has no bands.
std::vector<TkxBkBand> BackGroundBands(vcl::TColor BeginColor, vcl::TColor EndColor, TkxFillStyle FillStyle,
                                       int32_t ClientWidth, int32_t ClientHeight);

class TkxBkColor : public vcl::TPersistent {
public:
    void Assign(const vcl::TPersistent* Source) override;

    vcl::TColor BeginColor() const { return FBeginColor; }
    void SetBeginColor(vcl::TColor Value);
    vcl::TColor EndColor() const { return FEndColor; }
    void SetEndColor(vcl::TColor Value);
    TkxFillStyle FillStyle() const { return FFillStyle; }
    void SetFillStyle(TkxFillStyle Value);

    vcl::TNotifyEvent OnChange;

private:
    void Changed();

    vcl::TColor FBeginColor = 0xFF0000;
    vcl::TColor FEndColor = 0;
    TkxFillStyle FFillStyle = fsVert;
};

class TkxBkAnimate : public vcl::TPersistent {
    friend class TkxBackGround;

public:
    // The frames are shown on the background's form; without one the object only holds
    // its settings.
    explicit TkxBkAnimate(TkxBackGround* BackGround = nullptr);
    ~TkxBkAnimate() override;

    // Takes the image list and the speed.
    void Assign(const vcl::TPersistent* Source) override;

    // Forgotten when the list is freed.
    vcl::TCustomImageList* ImageList() const;
    // Gives the list the form's colour as background and blend colour.
    void SetImageList(vcl::TCustomImageList* Value);
    // 1 to 1000 (others are clamped); a frame lasts 1001 - Speed milliseconds.
    int32_t Speed() const { return FSpeed; }
    void SetSpeed(int32_t Value);
    uint32_t Interval() const { return uint32_t(1001 - FSpeed); }
    int32_t FrameIndex() const { return FFrameIndex; }
    bool HasImages() const;

private:
    void Tick();
    vcl::TBitmap* CurrentFrame();

    TkxBackGround* FBackGround;
    std::unique_ptr<vcl::TChangeLink> FChangeLink;
    std::unique_ptr<vcl::TBitmap> FFrame;
    std::unique_ptr<vcl::TTimer> FTimer;
    int32_t FFrameIndex = 0;
    int32_t FSpeed = 700;
};

class TkxBackGround : public vcl::TComponent {
    friend class TkxBkAnimate;

public:
    // The owner is the form painted on; with another owner the component paints nothing.
    explicit TkxBackGround(vcl::TComponent* AOwner);
    // Gives the form back the paint and resize handlers it had, where it still holds
    // this component's.
    ~TkxBackGround() override;

    vcl::TCustomForm* Form() const { return FForm; }
    // The setters copy: the component only ever frees its own objects.
    TkxBkColor* BkColor() const { return FBkColor.get(); }
    void SetBkColor(const TkxBkColor* Value) { FBkColor->Assign(Value); }
    vcl::TPicture* BkPicture() const { return FBkPicture.get(); }
    void SetBkPicture(const vcl::TPicture* Value) { FBkPicture->Assign(Value); }
    TkxBkAnimate* BkAnimate() const { return FBkAnimate.get(); }
    void SetBkAnimate(const TkxBkAnimate* Value) { FBkAnimate->Assign(Value); }
    bool Active() const { return FActive; }
    void SetActive(bool Value);

protected:
    // The background on the form's canvas, then the form's former OnPaint.
    virtual void Paint();
    // The form's former OnResize, then a repaint of a gradient.
    virtual void Resize();

private:
    struct THandler;
    bool HasPicture() const;
    void Tile(vcl::TGraphic* Graphic);
    void InvalidateForm();

    vcl::TCustomForm* FForm = nullptr;
    vcl::TNotifyEvent FFormPaint;
    vcl::TNotifyEvent FFormResize;
    std::unique_ptr<TkxBkColor> FBkColor;
    std::unique_ptr<vcl::TPicture> FBkPicture;
    std::unique_ptr<TkxBkAnimate> FBkAnimate;
    bool FActive = true;
};
