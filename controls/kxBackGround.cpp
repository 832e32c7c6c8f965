#include "controls/kxBackGround.h"

#include "platform/win/Gdi.h"

#include <algorithm>

using namespace vcl;

std::vector<TkxBkBand> BackGroundBands(TColor BeginColor, TColor EndColor, TkxFillStyle FillStyle, int32_t ClientWidth,
                                       int32_t ClientHeight) {
    std::vector<TkxBkBand> bands;
    if (ClientWidth <= 0 || ClientHeight <= 0)
        return bands;
    int32_t total = FillStyle == fsHorz ? ClientHeight : ClientWidth;
    int32_t size = std::max(total / 128, 1);
    win::COLORREF b = ColorToRGB(BeginColor), e = ColorToRGB(EndColor);
    auto channel = [total](int32_t from, int32_t to, int32_t p) { return from + p * (to - from) / total; };
    for (int32_t p = 0; p < total; p += size) {
        int32_t end = std::min(p + size, total);
        TkxBkBand band;
        band.Rect = FillStyle == fsHorz ? TRect{0, p, ClientWidth, end} : TRect{p, 0, end, ClientHeight};
        band.Color = TColor(win::RGB(win::BYTE(channel(win::GetRValue(b), win::GetRValue(e), p)),
                                     win::BYTE(channel(win::GetGValue(b), win::GetGValue(e), p)),
                                     win::BYTE(channel(win::GetBValue(b), win::GetBValue(e), p))));
        bands.push_back(band);
    }
    return bands;
}

// ---- TkxBkColor ---------------------------------------------------------------------

void TkxBkColor::Assign(const TPersistent* Source) {
    auto* other = dynamic_cast<const TkxBkColor*>(Source);
    if (!other) {
        TPersistent::Assign(Source);
        return;
    }
    FBeginColor = other->FBeginColor;
    FEndColor = other->FEndColor;
    FFillStyle = other->FFillStyle;
    Changed();
}

void TkxBkColor::SetBeginColor(TColor Value) {
    if (FBeginColor != Value) {
        FBeginColor = Value;
        Changed();
    }
}

void TkxBkColor::SetEndColor(TColor Value) {
    if (FEndColor != Value) {
        FEndColor = Value;
        Changed();
    }
}

void TkxBkColor::SetFillStyle(TkxFillStyle Value) {
    if (FFillStyle != Value) {
        FFillStyle = Value;
        Changed();
    }
}

void TkxBkColor::Changed() {
    if (OnChange)
        OnChange(this);
}

// ---- TkxBkAnimate -------------------------------------------------------------------

TkxBkAnimate::TkxBkAnimate(TkxBackGround* BackGround)
    : FBackGround(BackGround), FChangeLink(std::make_unique<TChangeLink>()), FFrame(std::make_unique<TBitmap>()) {
    FChangeLink->OnChange = [this](TObject*) {
        if (FBackGround)
            FBackGround->InvalidateForm();
    };
    if (FBackGround) {
        FTimer = std::make_unique<TTimer>(nullptr);
        FTimer->SetEnabled(false);
        FTimer->SetInterval(Interval());
        FTimer->OnTimer = [this](TObject*) { Tick(); };
    }
}

TkxBkAnimate::~TkxBkAnimate() {
    FTimer.reset();
    SetImageList(nullptr);
}

void TkxBkAnimate::Assign(const TPersistent* Source) {
    auto* other = dynamic_cast<const TkxBkAnimate*>(Source);
    if (!other) {
        TPersistent::Assign(Source);
        return;
    }
    SetSpeed(other->FSpeed);
    SetImageList(other->ImageList());
}

TCustomImageList* TkxBkAnimate::ImageList() const {
    // The list clears the link's sender when it goes.
    return FChangeLink->Sender();
}

void TkxBkAnimate::SetImageList(TCustomImageList* Value) {
    TCustomImageList* old = ImageList();
    if (old == Value)
        return;
    if (old)
        old->UnRegisterChanges(FChangeLink.get());
    FChangeLink->SetSender(nullptr);
    FFrameIndex = 0;
    if (Value) {
        Value->RegisterChanges(FChangeLink.get());
        if (FBackGround && FBackGround->Form()) {
            Value->SetBkColor(FBackGround->Form()->Color());
            Value->SetBlendColor(FBackGround->Form()->Color());
        }
    }
    if (FTimer)
        FTimer->SetEnabled(Value != nullptr);
}

void TkxBkAnimate::SetSpeed(int32_t Value) {
    FSpeed = std::clamp(Value, 1, 1000);
    if (FTimer)
        FTimer->SetInterval(Interval());
}

bool TkxBkAnimate::HasImages() const {
    TCustomImageList* list = ImageList();
    return list && list->Count() > 0;
}

void TkxBkAnimate::Tick() {
    if (!FBackGround || (FBackGround->ComponentState() & csDesigning) || !HasImages())
        return;
    FBackGround->InvalidateForm();
    FFrameIndex = (FFrameIndex + 1) % ImageList()->Count();
}

TBitmap* TkxBkAnimate::CurrentFrame() {
    TCustomImageList* list = ImageList();
    ImageList()->GetBitmap(FFrameIndex % list->Count(), FFrame.get());
    return FFrame.get();
}

// ---- TkxBackGround ------------------------------------------------------------------

// The form's handlers while the component has them: recognised again when it goes.
struct TkxBackGround::THandler {
    TkxBackGround* BackGround;
    bool PaintEvent;
    void operator()(TObject*) const {
        if (PaintEvent)
            BackGround->Paint();
        else
            BackGround->Resize();
    }
};

TkxBackGround::TkxBackGround(TComponent* AOwner)
    : TComponent(AOwner), FBkColor(std::make_unique<TkxBkColor>()), FBkPicture(std::make_unique<TPicture>()),
      FBkAnimate(std::make_unique<TkxBkAnimate>(this)) {
    FBkColor->OnChange = [this](TObject*) { Resize(); };
    FForm = dynamic_cast<TCustomForm*>(AOwner);
    if (!FForm)
        return;
    FFormPaint = std::move(FForm->OnPaint);
    FFormResize = std::move(FForm->OnResize);
    FForm->OnPaint = THandler{this, true};
    FForm->OnResize = THandler{this, false};
}

TkxBackGround::~TkxBackGround() {
    FBkAnimate.reset();
    if (!FForm)
        return;
    auto restore = [this](TNotifyEvent& Event, TNotifyEvent& Kept) {
        const THandler* held = Event.target<THandler>();
        if (held && held->BackGround == this)
            Event = std::move(Kept);
    };
    restore(FForm->OnPaint, FFormPaint);
    restore(FForm->OnResize, FFormResize);
}

void TkxBackGround::SetActive(bool Value) {
    if (FActive != Value) {
        FActive = Value;
        InvalidateForm();
    }
}

bool TkxBackGround::HasPicture() const {
    return FBkPicture->Graphic() && !FBkPicture->Graphic()->Empty();
}

void TkxBackGround::Tile(TGraphic* Graphic) {
    int32_t w = Graphic->Width(), h = Graphic->Height();
    if (w <= 0 || h <= 0)
        return;
    TCanvas* canvas = FForm->Canvas();
    for (int32_t y = 0; y < FForm->ClientHeight(); y += h)
        for (int32_t x = 0; x < FForm->ClientWidth(); x += w)
            canvas->Draw(x, y, Graphic);
}

void TkxBackGround::Paint() {
    if (FActive && FForm) {
        if (FBkAnimate->HasImages()) {
            Tile(FBkAnimate->CurrentFrame());
        } else if (HasPicture()) {
            Tile(FBkPicture->Graphic());
        } else {
            TCanvas* canvas = FForm->Canvas();
            for (const TkxBkBand& band : BackGroundBands(FBkColor->BeginColor(), FBkColor->EndColor(),
                                                         FBkColor->FillStyle(), FForm->ClientWidth(),
                                                         FForm->ClientHeight())) {
                canvas->Brush()->SetColor(band.Color);
                canvas->Pen()->SetColor(band.Color);
                canvas->FillRect(band.Rect);
            }
        }
    }
    if (FFormPaint)
        FFormPaint(FForm);
}

void TkxBackGround::Resize() {
    if (FFormResize)
        FFormResize(FForm);
    if (!HasPicture() && !FBkAnimate->HasImages())
        InvalidateForm();
}

void TkxBackGround::InvalidateForm() {
    if (FForm && !(FForm->ComponentState() & csDestroying))
        FForm->Invalidate();
}
