// The package's JPEG picture: a graphic of the picture framework that holds the compressed
// JPEG bytes, shared between images, and decodes them into a bitmap on demand. Coding is
// done by libjpeg (the classic release 6b interface of libjpeg-turbo); its errors are
// caught at the library's boundary and raised as EJPEG on our side.
#pragma once

#include "Runtime/kxException.h"
#include "platform/vcl/Graphics.h"

#include <cstdint>
#include <memory>

class EJPEG : public vcl::EInvalidGraphic {
public:
    using vcl::EInvalidGraphic::EInvalidGraphic;
};

enum TJPEGPerformance : uint8_t { jpBestQuality, jpBestSpeed };
enum TJPEGPixelFormat : uint8_t { jf24Bit, jf8Bit };
enum TJPEGScale : uint8_t { jsFullSize, jsHalf, jsQuarter, jsEighth };

// The settings a new image starts with.
struct TJPEGDefaults {
    uint8_t Quality = 90;
    bool Grayscale = false;
    TJPEGPerformance Performance = jpBestQuality;
    TJPEGPixelFormat PixelFormat = jf24Bit; // set by the unit start from the screen depth
    bool ProgressiveDisplay = false;
    bool ProgressiveEncoding = false;
    TJPEGScale Scale = jsFullSize;
    bool Smoothing = true;
};
extern TJPEGDefaults JPEGDefaults;

// The largest picture (width times height of the file) that is decoded; a header that
// claims more is refused rather than allocated.
extern uint64_t JPEGPixelLimit;

// The JPEG bytes with the size and colour space they describe, shared by reference count
// between the images that hold the same picture.
class TJPGData : public vcl::TSharedImage {
public:
    TJPGData() = default;
    ~TJPGData() override = default;

    vcl::TMemoryStream* Data() const { return FData.get(); }
    bool HasBytes() const { return FData && FData->Size() > 0; }
    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    bool Grayscale() const { return FGrayscale; }

protected:
    void FreeHandle() override {}

private:
    friend class TJPGImage;

    std::unique_ptr<vcl::TMemoryStream> FData;
    int32_t FHeight = 0;
    int32_t FWidth = 0;
    bool FGrayscale = false;
};

class TJPGImage : public vcl::TGraphic {
public:
    TJPGImage();
    ~TJPGImage() override;

    void Assign(const vcl::TPersistent* Source) override;

    // Encodes the decoded bitmap into new JPEG bytes.
    void Compress();
    // The decoded bitmap, decoded from the JPEG bytes first when there is none. Decoding
    // errors are raised as EkxJPEGException ("class" CR LF "message"); EAbort passes.
    vcl::TBitmap* GetBitmap();

    bool Empty() const override;
    int32_t Width() const override;
    void SetWidth(int32_t Value) override;
    int32_t Height() const override;
    void SetHeight(int32_t Value) override;
    win::HPALETTE Palette() const override;
    // Takes the palette over.
    void SetPalette(win::HPALETTE Value) override;
    bool PaletteModified() const { return FPaletteModified; }
    bool Equals(vcl::TGraphic* Graphic) override;

    void LoadFromStream(vcl::TStream* Stream) override;
    void SaveToStream(vcl::TStream* Stream) override;
    void ReadData(vcl::TStream* Stream) override;
    void WriteData(vcl::TStream* Stream) override;
    void LoadFromClipboardFormat(uint16_t AFormat, win::HANDLE AData, win::HPALETTE APalette) override;
    void SaveToClipboardFormat(uint16_t& AFormat, win::HANDLE& AData, win::HPALETTE& APalette) override;

    // The shared data (always present).
    TJPGData* JPEGData() const { return FImage; }

    uint8_t Quality() const { return FQuality; }
    void SetQuality(uint8_t Value);
    bool Grayscale() const { return FGrayscale; }
    void SetGrayscale(bool Value);
    TJPEGPerformance Performance() const { return FPerformance; }
    void SetPerformance(TJPEGPerformance Value);
    TJPEGPixelFormat PixelFormat() const { return FPixelFormat; }
    void SetPixelFormat(TJPEGPixelFormat Value);
    bool ProgressiveDisplay() const { return FProgressiveDisplay; }
    void SetProgressiveDisplay(bool Value) { FProgressiveDisplay = Value; }
    bool ProgressiveEncoding() const { return FProgressiveEncoding; }
    void SetProgressiveEncoding(bool Value) { FProgressiveEncoding = Value; }
    TJPEGScale Scale() const { return FScale; }
    void SetScale(TJPEGScale Value);
    bool Smoothing() const { return FSmoothing; }
    void SetSmoothing(bool Value);

    // The libjpeg side reports here (progress of a running codec).
    struct TCodecProgress;
    void CodecProgress(const TCodecProgress& P);

protected:
    void AssignTo(vcl::TPersistent* Dest) const override;
    void Draw(vcl::TCanvas* ACanvas, const vcl::TRect& Rect) override;

private:
    void NewImage();
    void NewBitmap();
    void FreeBitmap();
    void LoadBytes(vcl::TStream* Stream, int64_t Count);
    void Decode();
    void CalcOutputDimensions() const;
    // A setting that changes the decoded picture: the bitmap goes when it can be decoded
    // again from the bytes.
    void DecodingSettingChanged();
    void ResetProgress();

    TJPGData* FImage = nullptr;
    std::unique_ptr<vcl::TBitmap> FBitmap;
    mutable int32_t FScaledWidth = 0;
    mutable int32_t FScaledHeight = 0;
    mutable win::HPALETTE FTempPal = nullptr;
    uint8_t FQuality;
    bool FGrayscale;
    TJPEGPerformance FPerformance;
    TJPEGPixelFormat FPixelFormat;
    bool FProgressiveDisplay;
    mutable bool FProgressiveEncoding;
    TJPEGScale FScale;
    bool FSmoothing;
    mutable bool FNeedRecalc = true;
    bool FPaletteModified = false;

    // Progress of the running codec.
    bool FProgressStarted = false;
    uint32_t FLastTick = 0;
    int32_t FLastPercent = -1;
    int32_t FLastLine = 0;
    int32_t FLastPass = 0;
};

// What the codec tells of its progress.
struct TJPGImage::TCodecProgress {
    long PassCounter;
    long PassLimit;
    int CompletedPasses;
    int TotalPasses;
    bool Decoding;
    // Decoding only: the output lines done in the current pass, and the output size.
    int32_t OutputLine;
    int32_t OutputWidth;
    int32_t OutputHeight;
};

vcl::TGraphicClass JPGImageClass();

// Unit start and end: the file formats "jpeg", "jpg", "jpe" and "jfif", and the default
// pixel format from the screen's depth.
void kxJPEGInitialization();
void kxJPEGFinalization();
