/*
 * Implements a JPEG graphic that holds a picture as compressed bytes, as a decoded bitmap, or
 * both, and makes one from the other on demand. Asking for the bitmap decodes the bytes once and
 * caches the result; saving without bytes compresses the bitmap. The bytes sit in a
 * reference-counted record that several images can share, so a change of picture starts a new
 * record instead of altering the old one. All work in libjpeg goes through codec records whose
 * steps run under Check, which turns library errors and exceptions of progress handlers into C++
 * exceptions.
 */
#include "controls/kxJPEG.h"

#include "Runtime/kxSysUtils.h"
#include "controls/kxClipBrd.h"
#include "platform/vcl/SysConst.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <exception>
#include <typeinfo>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

// Each new image copies these settings in its constructor; a later change affects only images
// created after it.
TJPEGDefaults JPEGDefaults;
// 134217728 pixels. The limit itself is allowed: 16384 x 8192 just passes.
uint64_t JPEGPixelLimit = uint64_t(1) << 27;

namespace {

const vcl::TResStringRec SJPEGError("JPEG-Fehler #%d");
const vcl::TResStringRec SChangeJPGSize("Die Größe einer JPEG-Grafik kann nicht verändert werden");
const vcl::TResStringRec SJPEGImageFile("JPEG-Grafikdatei");
const vcl::TResStringRec SJPEGTooLarge("Die JPEG-Grafik ist mit %d x %d Bildpunkten zu groß");

// Bits per pixel of the screen, as the unit start found them.
int screenBits = 32;

// ---- The libjpeg boundary ----------------------------------------------------------
//
// libjpeg reports a fatal error by calling error_exit, which must not return. No C++
// exception may pass through the library's C frames, so error_exit jumps back with
// longjmp to the step that called into the library (Run below). The steps and callbacks
// hold no objects with destructors while the library runs; everything that needs one
// lives in the codec record of the caller, which destroys the codec on every path.

struct TErrorMgr {
    // Has to stay the first member: the library knows only a pointer to Pub, and ErrorExit casts
    // that pointer back to the whole record.
    jpeg_error_mgr Pub;
    std::jmp_buf Jump;
};

// The library has stored its error number in msg_code before it calls this, and Check reads it
// from there after the jump.
[[noreturn]] void ErrorExit(j_common_ptr Info) {
    std::longjmp(reinterpret_cast<TErrorMgr*>(Info->err)->Jump, 1);
}
// Warnings and trace messages end here, so data the library can recover from is decoded without
// any notice.
void EmitMessage(j_common_ptr, int) {}
void OutputMessage(j_common_ptr) {}
void FormatMessage(j_common_ptr, char* Buffer) {
    Buffer[0] = '\0';
}
void ResetErrorMgr(j_common_ptr Info) {
    Info->err->num_warnings = 0;
    Info->err->msg_code = 0;
}

struct TCodec {
    TErrorMgr Err{};
    jpeg_progress_mgr ProgressMgr{};
    // Where progress goes; null when the image has no progress handler.
    TJPGImage* Image = nullptr;
    // An exception a callback raised; the step was left by longjmp after it was caught.
    std::exception_ptr Failure;

    TCodec() {
        // Fills in the library's default handlers, so it has to come before the replacements
        // below.
        jpeg_std_error(&Err.Pub);
        Err.Pub.error_exit = ErrorExit;
        Err.Pub.emit_message = EmitMessage;
        Err.Pub.output_message = OutputMessage;
        Err.Pub.format_message = FormatMessage;
        Err.Pub.reset_error_mgr = ResetErrorMgr;
    }
    // The library's record points to Err and ProgressMgr inside this object, so a copy would point
    // into the original.
    TCodec(const TCodec&) = delete;
    TCodec& operator=(const TCodec&) = delete;
    virtual ~TCodec() = default;
    virtual j_common_ptr Common() = 0;
    virtual TJPGImage::TCodecProgress State() = 0;
};

using TStep = void (*)(TCodec&);

// Runs one step inside the library; false when the library failed or a callback raised.
bool Run(TCodec& Codec, TStep Step) {
    // setjmp gives 0 when the point is set and 1 when ErrorExit or ProgressMonitor jumps back. The
    // point is set anew for every step, because a jump into a function that has already returned
    // is undefined.
    if (setjmp(Codec.Err.Jump))
        return false;
    Step(Codec);
    return true;
}

// Runs a step and turns its failure into an exception. A stored callback exception goes first,
// since msg_code says nothing about it; the exchange clears it so that it is raised once.
void Check(TCodec& Codec, TStep Step) {
    if (Run(Codec, Step))
        return;
    if (Codec.Failure)
        std::rethrow_exception(std::exchange(Codec.Failure, nullptr));
    throw EJPEG(SJPEGError, {int32_t(Codec.Err.Pub.msg_code)});
}

// Hands the library's progress to the image. Whatever the handler raises, an EAbort included, is
// kept in Failure and comes out of Check with its own type, which is how a handler can cancel a
// run.
void ProgressMonitor(j_common_ptr Info) {
    auto* codec = static_cast<TCodec*>(Info->client_data);
    bool failed = false;
    try {
        codec->Image->CodecProgress(codec->State());
    } catch (...) {
        codec->Failure = std::current_exception();
        failed = true;
    }
    // Only now, with the handler's frames and the caught exception finished.
    if (failed)
        std::longjmp(codec->Err.Jump, 1);
}

// Called from the bodies of the derived constructors, where Common already resolves to the derived
// class and its Info member exists.
void AttachProgress(TCodec& Codec, TJPGImage* Image) {
    Codec.Common()->client_data = &Codec;
    if (!Image)
        return;
    Codec.Image = Image;
    Codec.ProgressMgr.progress_monitor = ProgressMonitor;
    Codec.Common()->progress = &Codec.ProgressMgr;
}

struct TDecoder : TCodec {
    jpeg_decompress_struct Info{};
    const uint8_t* Source = nullptr;
    unsigned long SourceSize = 0;
    bool MultiScan = false;
    bool FinalPass = false;
    JSAMPROW Row = nullptr;
    // A colour map supplied by the caller: entries as red, green, blue.
    const win::PALETTEENTRY* MapEntries = nullptr;
    int MapCount = 0;

    // The decoder reads the stream's memory in place, so the stream must stay alive and unchanged
    // for as long as the decoder is used.
    TDecoder(TJPGImage* Image, vcl::TMemoryStream& Bytes) {
        Info.err = &Err.Pub;
        Source = Bytes.Memory();
        SourceSize = (unsigned long)Bytes.Size();
        AttachProgress(*this, Image);
    }
    // The library ignores a codec whose creation failed (no memory manager yet).
    ~TDecoder() override { jpeg_destroy_decompress(&Info); }
    j_common_ptr Common() override { return reinterpret_cast<j_common_ptr>(&Info); }
    TJPGImage::TCodecProgress State() override {
        return {ProgressMgr.pass_counter,
                ProgressMgr.pass_limit,
                ProgressMgr.completed_passes,
                ProgressMgr.total_passes,
                true,
                int32_t(Info.output_scanline),
                int32_t(Info.output_width),
                int32_t(Info.output_height)};
    }

    static TDecoder& Of(TCodec& C) { return static_cast<TDecoder&>(C); }

    static void Open(TCodec& C) {
        TDecoder& d = Of(C);
        // Creating the codec clears the record, the progress pointer included, so the pointer is
        // set again before the header is read.
        jpeg_create_decompress(&d.Info);
        d.Info.client_data = &d;
        if (d.Image)
            d.Info.progress = &d.ProgressMgr;
        jpeg_mem_src(&d.Info, d.Source, d.SourceSize);
        // Reading the header fills in the picture's size and the default output settings; a
        // caller's own settings therefore have to follow this step.
        jpeg_read_header(&d.Info, TRUE);
        d.MultiScan = jpeg_has_multiple_scans(&d.Info);
    }
    static void CalcOutputDimensions(TCodec& C) { jpeg_calc_output_dimensions(&Of(C).Info); }
    static void UseColorMap(TCodec& C) {
        TDecoder& d = Of(C);
        // One row each for red, green and blue. The memory comes from the library's image pool and
        // goes with it, so nobody frees it here. A map set before decompression starts makes the
        // library quantize to these colours instead of choosing its own.
        JSAMPARRAY map = (*d.Info.mem->alloc_sarray)(d.Common(), JPOOL_IMAGE, JDIMENSION(d.MapCount), 3);
        for (int i = 0; i < d.MapCount; ++i) {
            map[0][i] = d.MapEntries[i].peRed;
            map[1][i] = d.MapEntries[i].peGreen;
            map[2][i] = d.MapEntries[i].peBlue;
        }
        d.Info.colormap = map;
        d.Info.actual_number_of_colors = d.MapCount;
    }
    static void Start(TCodec& C) { jpeg_start_decompress(&Of(C).Info); }
    static void StartOutput(TCodec& C) {
        TDecoder& d = Of(C);
        // Shows the scan the input has reached, so each pass draws the newest data available.
        jpeg_start_output(&d.Info, d.Info.input_scan_number);
    }
    // Once the input is complete, the next output pass works on the whole picture and is the last
    // one.
    static void InputComplete(TCodec& C) { Of(C).FinalPass = jpeg_input_complete(&Of(C).Info); }
    static void ReadRow(TCodec& C) {
        TDecoder& d = Of(C);
        jpeg_read_scanlines(&d.Info, &d.Row, 1);
    }
    // Finishing a pass reads on to the next scan or the end of the image; this is what moves the
    // pass loop in Decode forward.
    static void FinishOutput(TCodec& C) { jpeg_finish_output(&Of(C).Info); }
    static void Finish(TCodec& C) { jpeg_finish_decompress(&Of(C).Info); }
};

struct TEncoder : TCodec {
    jpeg_compress_struct Info{};
    // Allocated by the memory destination, which replaces it with a larger buffer as the output
    // grows. Pointer and size are final only after Finish.
    unsigned char* Out = nullptr;
    unsigned long OutSize = 0;
    int Quality = 90;
    bool Grayscale = false;
    bool Progressive = false;
    JSAMPROW Row = nullptr;

    explicit TEncoder(TJPGImage* Image) {
        Info.err = &Err.Pub;
        AttachProgress(*this, Image);
    }
    // The memory destination's buffer is ours to free, whatever happened.
    ~TEncoder() override {
        jpeg_destroy_compress(&Info);
        std::free(Out);
    }
    j_common_ptr Common() override { return reinterpret_cast<j_common_ptr>(&Info); }
    TJPGImage::TCodecProgress State() override {
        return {ProgressMgr.pass_counter,
                ProgressMgr.pass_limit,
                ProgressMgr.completed_passes,
                ProgressMgr.total_passes,
                false,
                0,
                0,
                0};
    }

    static TEncoder& Of(TCodec& C) { return static_cast<TEncoder&>(C); }

    static void Open(TCodec& C) {
        TEncoder& e = Of(C);
        // The caller stores the size in Info beforehand, but creating the codec clears the record,
        // so both values are saved here and put back below.
        const JDIMENSION width = e.Info.image_width, height = e.Info.image_height;
        jpeg_create_compress(&e.Info);
        e.Info.client_data = &e;
        if (e.Image)
            e.Info.progress = &e.ProgressMgr;
        jpeg_mem_dest(&e.Info, &e.Out, &e.OutSize);
        e.Info.image_width = width;
        e.Info.image_height = height;
        e.Info.input_components = 3;
        // Matches the byte order of 24-bit bitmap rows, so they can be handed over without
        // conversion. It has to be set before jpeg_set_defaults, which derives the file's colour
        // space from it.
        e.Info.in_color_space = JCS_EXT_BGR;
        jpeg_set_defaults(&e.Info);
        jpeg_set_quality(&e.Info, e.Quality, TRUE);
        // The order matters: the defaults would undo the grey colour space, and the progressive
        // scan script depends on the number of components that colour space leaves.
        if (e.Grayscale)
            jpeg_set_colorspace(&e.Info, JCS_GRAYSCALE);
        if (e.Progressive)
            jpeg_simple_progression(&e.Info);
        jpeg_start_compress(&e.Info, TRUE);
    }
    static void WriteRow(TCodec& C) {
        TEncoder& e = Of(C);
        jpeg_write_scanlines(&e.Info, &e.Row, 1);
    }
    static void Finish(TCodec& C) { jpeg_finish_compress(&Of(C).Info); }
};

// ---- Helpers ------------------------------------------------------------------------

// The exception's own class name, without namespaces, as the class library names it.
std::string ClassNameOf(const std::exception& E) {
    // For vcl::EReadError the result is "EReadError". If demangling fails, the raw type name is
    // used instead.
    const char* mangled = typeid(E).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : mangled;
    std::free(demangled);
    const size_t cut = name.rfind("::");
    return cut == std::string::npos ? name : name.substr(cut + 2);
}

std::string MessageOf(const std::exception& E) {
    if (auto* v = dynamic_cast<const vcl::Exception*>(&E))
        return v->Message();
    return E.what();
}

void CheckPixelLimit(uint64_t Width, uint64_t Height) {
    // Both sides come from 32-bit fields, so the 64-bit product cannot overflow. They are capped
    // for the message because its arguments are signed 32-bit values.
    if (Width * Height > JPEGPixelLimit)
        throw vcl::EInvalidGraphic(SJPEGTooLarge, {int32_t(std::min<uint64_t>(Width, INT32_MAX)),
                                                   int32_t(std::min<uint64_t>(Height, INT32_MAX))});
}

win::HPALETTE PaletteFromColorMap(const jpeg_decompress_struct& Info) {
    std::vector<win::PALETTEENTRY> entries;
    for (int i = 0; i < Info.actual_number_of_colors; ++i) {
        // A grey map has a single row, which then serves as red, green and blue alike. The caller
        // owns the palette returned.
        const bool gray = Info.out_color_components == 1;
        entries.push_back({win::BYTE(Info.colormap[0][i]), win::BYTE(Info.colormap[gray ? 0 : 1][i]),
                           win::BYTE(Info.colormap[gray ? 0 : 2][i]), 0});
    }
    return win::CreatePaletteFromEntries(entries);
}

const vcl::TRect NoRect{0, 0, 0, 0};

} // namespace

// ---- TJPGImage ----------------------------------------------------------------------

TJPGImage::TJPGImage()
    : FQuality(JPEGDefaults.Quality), FGrayscale(JPEGDefaults.Grayscale), FPerformance(JPEGDefaults.Performance),
      FPixelFormat(JPEGDefaults.PixelFormat), FProgressiveDisplay(JPEGDefaults.ProgressiveDisplay),
      FProgressiveEncoding(JPEGDefaults.ProgressiveEncoding), FScale(JPEGDefaults.Scale),
      FSmoothing(JPEGDefaults.Smoothing) {
    // The methods below use FImage without a null test, so a record has to exist from construction
    // on.
    NewImage();
}

TJPGImage::~TJPGImage() {
    FreeBitmap();
    FImage->Release();
    if (FTempPal)
        win::DeleteObject(FTempPal);
}

void TJPGImage::NewImage() {
    // Only this image's reference is given up; images that share the old record through Assign
    // keep their bytes.
    if (FImage)
        FImage->Release();
    FImage = new TJPGData();
    FImage->Reference();
    FNeedRecalc = true;
}

void TJPGImage::NewBitmap() {
    FBitmap = std::make_unique<vcl::TBitmap>();
}

void TJPGImage::FreeBitmap() {
    FBitmap.reset();
}

void TJPGImage::Assign(const vcl::TPersistent* Source) {
    if (!Source) {
        NewImage();
        FreeBitmap();
        Changed(this);
        return;
    }
    if (auto* jpeg = dynamic_cast<const TJPGImage*>(Source)) {
        if (jpeg == this)
            return;
        // The compressed bytes are shared, while a decoded bitmap is assigned to a bitmap of this
        // image's own. Settings such as quality and scale are not taken over.
        jpeg->FImage->Reference();
        FImage->Release();
        FImage = jpeg->FImage;
        FNeedRecalc = true;
        FreeBitmap();
        if (jpeg->FBitmap) {
            NewBitmap();
            FBitmap->Assign(jpeg->FBitmap.get());
        }
        Changed(this);
        return;
    }
    if (auto* bitmap = dynamic_cast<const vcl::TBitmap*>(Source)) {
        // The new record has no bytes, so the next save compresses the assigned bitmap.
        NewImage();
        NewBitmap();
        FBitmap->Assign(bitmap);
        Changed(this);
        return;
    }
    // Has to follow the tests for JPEG images and bitmaps, which are graphics too. Any other
    // graphic is drawn onto a 24-bit bitmap of its own size.
    if (auto* graphic = dynamic_cast<const vcl::TGraphic*>(Source)) {
        NewImage();
        NewBitmap();
        FBitmap->SetPixelFormat(vcl::pf24bit);
        FBitmap->SetSize(graphic->Width(), graphic->Height());
        FBitmap->Canvas()->Draw(0, 0, const_cast<vcl::TGraphic*>(graphic));
        Changed(this);
        return;
    }
    auto* clipboard = dynamic_cast<vcl::TClipboard*>(const_cast<vcl::TPersistent*>(Source));
    // Compares the exact class name, so a descendant of the clipboard class goes on to the
    // inherited Assign. A null graphic in the picture would empty this image through the first
    // branch.
    if (clipboard && clipboard->ClassName() == "TClipboard") {
        vcl::TPicture picture;
        LoadPictureFromClipboard(clipboard, &picture);
        Assign(picture.Graphic());
        return;
    }
    vcl::TGraphic::Assign(Source);
}

void TJPGImage::AssignTo(vcl::TPersistent* Dest) const {
    if (auto* bitmap = dynamic_cast<vcl::TBitmap*>(Dest)) {
        // The const_cast is needed because asking for the bitmap may decode it and store it in the
        // image.
        bitmap->Assign(const_cast<TJPGImage*>(this)->GetBitmap());
        return;
    }
    vcl::TGraphic::AssignTo(Dest);
}

void TJPGImage::ResetProgress() {
    FProgressStarted = false;
    // -1 is no possible percentage, so a first report of 0 percent still gets through.
    FLastPercent = -1;
    FLastLine = 0;
    FLastPass = 0;
}

void TJPGImage::CodecProgress(const TCodecProgress& P) {
    const uint32_t now = GetTickCount();
    // The first call only starts the clock, and later ones pass at most every 500 ms, so a short
    // run reports nothing between its start and its end.
    if (!FProgressStarted) {
        FProgressStarted = true;
        FLastTick = now;
        return;
    }
    // The unsigned difference survives the wrap of the tick counter: a last tick of 4294967196 and
    // a current one of 100 give 200.
    if (now - FLastTick < 500)
        return;
    FLastTick = now;
    if (P.PassLimit <= 0 || P.TotalPasses <= 0)
        return;
    // Halfway through the second of four passes, with 50 of 100 counted and one pass completed,
    // this is (0.5 + 1) * 100 / 4 = 37.5, reported as 37.
    const double done = (double(P.PassCounter) / double(P.PassLimit) + P.CompletedPasses) * 100.0 / P.TotalPasses;
    const int32_t percent = std::clamp(int32_t(done), 0, 100);
    if (percent == FLastPercent)
        return;
    FLastPercent = percent;
    vcl::TRect r = NoRect;
    bool redraw = false;
    if (P.Decoding) {
        // The rectangle covers the rows added since the last report: from 40 to 100 if the line
        // moved from 40 to 100. When a new pass has begun in between, it reaches to the bottom of
        // the picture instead. A redraw is asked for only from 4 rows upwards.
        const int32_t bottom = P.CompletedPasses != FLastPass ? P.OutputHeight : P.OutputLine;
        r = vcl::Rect(0, FLastLine, P.OutputWidth, bottom);
        redraw = bottom - FLastLine > 3;
        FLastLine = P.OutputLine;
        FLastPass = P.CompletedPasses;
    }
    Progress(this, vcl::psRunning, uint8_t(percent), redraw, r, std::string());
}

void TJPGImage::Compress() {
    // A new record first, so that images sharing the old one are not affected. Without a usable
    // bitmap it is left with an empty stream.
    NewImage();
    FImage->FData = std::make_unique<vcl::TMemoryStream>();
    if (!FBitmap || FBitmap->Width() <= 0 || FBitmap->Height() <= 0)
        return;
    FImage->FWidth = FBitmap->Width();
    FImage->FHeight = FBitmap->Height();
    FImage->FGrayscale = FGrayscale;
    vcl::TBitmap copy;
    // The conversion to 24 bits is done on a copy; the image's own bitmap keeps its pixel format.
    copy.Assign(FBitmap.get());
    copy.SetPixelFormat(vcl::pf24bit);

    // Without a handler the library gets no progress hook at all.
    TEncoder e(OnProgress ? this : nullptr);
    e.Info.image_width = JDIMENSION(copy.Width());
    e.Info.image_height = JDIMENSION(copy.Height());
    // The setter limits the quality, but the constructor takes the default unchecked, so the range
    // is enforced here as well.
    e.Quality = std::clamp<int>(FQuality, 1, 100);
    e.Grayscale = FGrayscale;
    e.Progressive = FProgressiveEncoding;
    ResetProgress();
    Progress(this, vcl::psStarting, 0, false, NoRect, std::string());
    try {
        Check(e, TEncoder::Open);
        for (int32_t y = 0; y < copy.Height(); ++y) {
            e.Row = static_cast<JSAMPROW>(copy.ScanLine(y));
            Check(e, TEncoder::WriteRow);
        }
        Check(e, TEncoder::Finish);
        // Only after Finish does the memory destination hold the complete file and its size.
        FImage->FData->WriteBuffer(e.Out, int32_t(e.OutSize));
        FImage->FData->SetPosition(0);
    } catch (const vcl::EAbort&) {
        // A cancelled run leaves an empty record without a size. The bitmap stays, so a later save
        // can compress it again.
        NewImage();
        FImage->FData = std::make_unique<vcl::TMemoryStream>();
        Progress(this, vcl::psEnding, 0, false, NoRect, std::string());
        throw;
    } catch (...) {
        Progress(this, vcl::psEnding, 0, false, NoRect, std::string());
        throw;
    }
    Progress(this, vcl::psEnding, 100, false, NoRect, std::string());
}

// Decodes on first use. When it returns, the bitmap exists, though it is empty for an image
// without bytes. The image keeps ownership, and the pointer becomes invalid when a decoding
// setting or the picture changes.
vcl::TBitmap* TJPGImage::GetBitmap() {
    if (!FBitmap)
        Decode();
    return FBitmap.get();
}

void TJPGImage::Decode() {
    // Decoding fills a local bitmap that becomes FBitmap only at the end, so a failed run leaves
    // no half-drawn picture behind.
    auto bitmap = std::make_unique<vcl::TBitmap>();
    if (!FImage->HasBytes()) {
        FBitmap = std::move(bitmap);
        return;
    }
    TDecoder d(OnProgress ? this : nullptr, *FImage->FData);
    bool paletteChanged = false;
    ResetProgress();
    Progress(this, vcl::psStarting, 0, false, NoRect, std::string());
    try {
        Check(d, TDecoder::Open);
        // Checked right after the header, before memory is taken for the pixels.
        CheckPixelLimit(d.Info.image_width, d.Info.image_height);
        jpeg_decompress_struct& info = d.Info;
        info.scale_num = 1;
        // A scale value of 3 gives 1/8: a picture of 1000 x 600 comes out as 125 x 75.
        info.scale_denom = 1u << FScale;
        info.do_block_smoothing = FSmoothing;
        if (FGrayscale)
            info.out_color_space = JCS_GRAYSCALE;
        // A grey file already has a grey output colour space after its header, so it is decoded to
        // 8 bits even when 24 bits are set.
        const bool eightBit = FPixelFormat == jf8Bit || info.out_color_space == JCS_GRAYSCALE;
        if (eightBit) {
            // Gives the colour map the row order red, green, blue that PaletteFromColorMap reads.
            if (info.out_color_space != JCS_GRAYSCALE)
                info.out_color_space = JCS_RGB;
            // Grey output is quantized as well, so it also yields a colour map from which the
            // bitmap gets its palette.
            info.quantize_colors = TRUE;
            info.desired_number_of_colors = 236;
        } else {
            // The byte order of 24-bit bitmap rows, so each row can be copied as it is.
            info.out_color_space = JCS_EXT_BGR;
        }
        if (FPerformance == jpBestSpeed) {
            info.dct_method = JDCT_IFAST;
            info.two_pass_quantize = FALSE;
            info.dither_mode = JDITHER_ORDERED;
        }
        // Kept after the speed setting has been applied and before the progressive display
        // replaces them: early passes run with fast settings, the last one with these.
        const J_DCT_METHOD finalDct = info.dct_method;
        const J_DITHER_MODE finalDither = info.dither_mode;
        const boolean finalTwoPass = info.two_pass_quantize;
        const bool buffered = FProgressiveDisplay && d.MultiScan;
        if (buffered) {
            info.buffered_image = TRUE;
            // The library has to know before it starts that a later pass may switch to two-pass
            // quantization.
            info.enable_2pass_quant = eightBit && finalTwoPass;
            info.dct_method = JDCT_IFAST;
            info.two_pass_quantize = FALSE;
            info.dither_mode = JDITHER_ORDERED;
        }

        // A palette given beforehand is the colour map of 8-bit colour output.
        std::vector<win::PALETTEENTRY> supplied;
        if (FTempPal && eightBit && info.out_color_space == JCS_RGB && !FTempPal->Entries.empty()) {
            // At most 256 entries, as an 8-bit pixel cannot address more. The vector is declared
            // outside the block because the decoder keeps a pointer to its data, and a non-empty
            // one later marks the map as given.
            supplied = FTempPal->Entries;
            supplied.resize(std::min<size_t>(supplied.size(), 256));
            d.MapEntries = supplied.data();
            d.MapCount = int(supplied.size());
            Check(d, TDecoder::UseColorMap);
        } else if (FTempPal && !eightBit) {
            // 24-bit output has no use for a palette, so the image gives up the one it holds.
            win::DeleteObject(std::exchange(FTempPal, nullptr));
        }

        // Works out the scaled size, which the bitmap and the row buffer need before decompression
        // starts.
        Check(d, TDecoder::CalcOutputDimensions);
        CheckPixelLimit(info.output_width, info.output_height);
        bitmap->SetPixelFormat(eightBit ? vcl::pf8bit : vcl::pf24bit);
        bitmap->SetSize(int32_t(info.output_width), int32_t(info.output_height));
        if (!supplied.empty())
            bitmap->SetPalette(FTempPal);
        // One unpadded row: 303 bytes for 101 pixels at 24 bits, 101 bytes at 8. It lives here and
        // not in the step, since a longjmp would skip its destructor.
        std::vector<JSAMPLE> row(size_t(info.output_width) * (eightBit ? 1 : 3));
        d.Row = row.data();

        const auto readPass = [&] {
            while (info.output_scanline < info.output_height) {
                // Taken before the read, because the library advances output_scanline with every
                // row.
                const int32_t y = int32_t(info.output_scanline);
                Check(d, TDecoder::ReadRow);
                std::copy(row.begin(), row.end(), static_cast<JSAMPLE*>(bitmap->ScanLine(y)));
            }
        };
        const auto takeColorMap = [&] {
            // Nothing to take for 24-bit output, with a palette given beforehand, or before the
            // library has built a map.
            if (!eightBit || !supplied.empty() || !info.colormap)
                return;
            win::HPALETTE palette = PaletteFromColorMap(info);
            bitmap->SetPalette(palette);
            win::DeleteObject(palette);
            paletteChanged = true;
        };

        Check(d, TDecoder::Start);
        if (buffered) {
            bool first = true;
            do {
                // Asked before each pass: only when the whole input has been read does the pass
                // about to start become the final one.
                Check(d, TDecoder::InputComplete);
                if (d.FinalPass) {
                    info.dct_method = finalDct;
                    info.dither_mode = finalDither;
                    // Clearing the map makes the library compute a better one from the complete
                    // picture. A palette given beforehand must survive, hence the test for an
                    // empty vector.
                    if (eightBit && finalTwoPass && supplied.empty()) {
                        info.two_pass_quantize = TRUE;
                        info.colormap = nullptr;
                    }
                }
                Check(d, TDecoder::StartOutput);
                readPass();
                if (first)
                    takeColorMap();
                first = false;
                Check(d, TDecoder::FinishOutput);
            } while (!d.FinalPass);
        } else {
            readPass();
        }
        // Taken again because the last pass may have built another map. This has to come before
        // Finish, which releases the memory holding it.
        takeColorMap();
        Check(d, TDecoder::Finish);
    } catch (const vcl::EAbort&) {
        // A cancelled run keeps its EAbort, so callers can tell it from a real failure, which is
        // wrapped below.
        Progress(this, vcl::psEnding, 0, false, NoRect, std::string());
        throw;
    } catch (const std::exception& E) {
        Progress(this, vcl::psEnding, 0, false, NoRect, std::string());
        // The text has two lines: the class name of the original exception, such as
        // "EInvalidGraphic", then its message.
        throw EkxJPEGException(ClassNameOf(E) + "\r\n" + MessageOf(E));
    }
    // Stored before the notifications, so a handler that asks for the bitmap gets this one instead
    // of starting another decode.
    FBitmap = std::move(bitmap);
    Progress(this, vcl::psEnding, 100, paletteChanged, NoRect, std::string());
    if (paletteChanged) {
        FPaletteModified = true;
        Changed(this);
    }
}

void TJPGImage::Draw(vcl::TCanvas* ACanvas, const vcl::TRect& Rect) {
    ACanvas->StretchDraw(Rect, GetBitmap());
}

bool TJPGImage::Equals(vcl::TGraphic* Graphic) {
    auto* other = dynamic_cast<TJPGImage*>(Graphic);
    if (!other)
        return false;
    // With bytes on both sides the inherited comparison decides. Otherwise two images are equal
    // only when they share one record; their bitmaps are not compared.
    if (FImage->HasBytes() && other->FImage->HasBytes())
        return vcl::TGraphic::Equals(Graphic);
    return FImage == other->FImage;
}

bool TJPGImage::Empty() const {
    return !FImage->HasBytes() && (!FBitmap || FBitmap->Empty());
}

void TJPGImage::CalcOutputDimensions() const {
    // The scaled size is cached until a new record, an assigned JPEG or a new scale sets the flag
    // again.
    if (!FNeedRecalc)
        return;
    if (!FImage->HasBytes()) {
        FScaledWidth = FScaledHeight = 0;
        FNeedRecalc = false;
        return;
    }
    // Reads only the header and decodes no pixels. If it raises, the flag stays set and the next
    // call tries again.
    TDecoder d(nullptr, *FImage->FData);
    Check(d, TDecoder::Open);
    d.Info.scale_num = 1;
    d.Info.scale_denom = 1u << FScale;
    Check(d, TDecoder::CalcOutputDimensions);
    FScaledWidth = int32_t(d.Info.output_width);
    FScaledHeight = int32_t(d.Info.output_height);
    FProgressiveEncoding = d.MultiScan;
    FNeedRecalc = false;
}

int32_t TJPGImage::Width() const {
    // An existing bitmap decides, as it already has its scale applied. Without one the size comes
    // from the record or, for a reduced scale, from the header, so asking for it does not decode
    // the picture.
    if (FBitmap)
        return FBitmap->Width();
    if (FScale == jsFullSize)
        return FImage->FWidth;
    CalcOutputDimensions();
    return FScaledWidth;
}

int32_t TJPGImage::Height() const {
    if (FBitmap)
        return FBitmap->Height();
    if (FScale == jsFullSize)
        return FImage->FHeight;
    CalcOutputDimensions();
    return FScaledHeight;
}

void TJPGImage::SetWidth(int32_t) {
    throw vcl::EInvalidGraphicOperation(SChangeJPGSize);
}

void TJPGImage::SetHeight(int32_t) {
    throw vcl::EInvalidGraphicOperation(SChangeJPGSize);
}

win::HPALETTE TJPGImage::Palette() const {
    if (FBitmap)
        if (win::HPALETTE own = FBitmap->Palette())
            return own;
    if (FTempPal)
        return FTempPal;
    if (FPixelFormat == jf24Bit)
        return nullptr;
    // On a screen of at most 8 bits a halftone palette is made once and kept in FTempPal. The
    // image owns it, and Decode can use it as the colour map for 8-bit colour output.
    if (screenBits <= 8) {
        FTempPal = win::CreateHalftonePalette(nullptr);
        return FTempPal;
    }
    return nullptr;
}

void TJPGImage::SetPalette(win::HPALETTE Value) {
    // Without this test the handle would be deleted below and then kept. Otherwise the image takes
    // ownership of Value and deletes it when it is replaced or the image is destroyed.
    if (Value == FTempPal)
        return;
    // The bitmap can only go when the bytes can decode it again with the new palette.
    bool dropped = false;
    if (FBitmap && FImage->HasBytes()) {
        win::HPALETTE own = FBitmap->Palette();
        if (own && own != Value) {
            FreeBitmap();
            dropped = true;
        }
    }
    if (FTempPal)
        win::DeleteObject(FTempPal);
    FTempPal = Value;
    // Notifies only after the new palette is in place, so a handler that redraws decodes with it.
    if (dropped) {
        FPaletteModified = true;
        Changed(this);
    }
}

// Replaces the picture with Count bytes of the stream and reads just their header; the pixels wait
// for GetBitmap. A count of 0 leaves an empty image and still notifies.
void TJPGImage::LoadBytes(vcl::TStream* Stream, int64_t Count) {
    NewImage();
    FreeBitmap();
    auto bytes = std::make_unique<vcl::TMemoryStream>();
    if (Count > 0) {
        bytes->CopyFrom(Stream, Count);
        bytes->SetPosition(0);
    }
    FImage->FData = std::move(bytes);
    if (FImage->HasBytes()) {
        TDecoder d(nullptr, *FImage->FData);
        Check(d, TDecoder::Open);
        FImage->FWidth = int32_t(d.Info.image_width);
        FImage->FHeight = int32_t(d.Info.image_height);
        FImage->FGrayscale = d.Info.jpeg_color_space == JCS_GRAYSCALE;
        // Follows the file, so a picture compressed again later keeps its kind of encoding.
        FProgressiveEncoding = d.MultiScan;
    }
    FPaletteModified = true;
    Changed(this);
}

void TJPGImage::LoadFromStream(vcl::TStream* Stream) {
    // Takes everything from the current position to the end, so the JPEG has to be the last thing
    // in the stream.
    LoadBytes(Stream, Stream->Size() - Stream->Position());
}

void TJPGImage::ReadData(vcl::TStream* Stream) {
    uint32_t count = 0;
    // The 32-bit length that WriteData puts in front of the bytes; 0 stands for an image without
    // any.
    Stream->ReadBuffer(&count, sizeof count);
    // A length beyond the stream is refused before anything is allocated for it.
    if (int64_t(count) > Stream->Size() - Stream->Position())
        throw vcl::EReadError(vcl::SReadError);
    LoadBytes(Stream, count);
}

void TJPGImage::SaveToStream(vcl::TStream* Stream) {
    // Existing bytes are written unchanged, so loading and saving a file loses no quality. Quality
    // and encoding settings count only when there are no bytes and the bitmap is compressed.
    if (!FImage->HasBytes())
        Compress();
    if (FImage->HasBytes())
        FImage->FData->SaveToStream(Stream);
}

void TJPGImage::WriteData(vcl::TStream* Stream) {
    const uint32_t count = FImage->HasBytes() ? uint32_t(FImage->FData->Size()) : 0;
    Stream->WriteBuffer(&count, sizeof count);
    if (count)
        FImage->FData->SaveToStream(Stream);
}

void TJPGImage::LoadFromClipboardFormat(uint16_t AFormat, win::HANDLE AData, win::HPALETTE APalette) {
    if (!FBitmap)
        NewBitmap();
    FBitmap->LoadFromClipboardFormat(AFormat, AData, APalette);
    // The bytes held another picture: the next save compresses this one.
    NewImage();
    Changed(this);
}

void TJPGImage::SaveToClipboardFormat(uint16_t& AFormat, win::HANDLE& AData, win::HPALETTE& APalette) {
    GetBitmap()->SaveToClipboardFormat(AFormat, AData, APalette);
}

void TJPGImage::SetQuality(uint8_t Value) {
    // 0 becomes 1 and 200 becomes 100. Bytes already compressed are not touched.
    FQuality = std::clamp<uint8_t>(Value, 1, 100);
}

void TJPGImage::DecodingSettingChanged() {
    // The bitmap is dropped only when bytes are there to decode it again with the new setting.
    // Without them it is the only copy of the picture and has to stay.
    if (FBitmap && FImage->HasBytes()) {
        FreeBitmap();
        Changed(this);
    }
}

void TJPGImage::SetGrayscale(bool Value) {
    if (Value == FGrayscale)
        return;
    FGrayscale = Value;
    DecodingSettingChanged();
}

void TJPGImage::SetPerformance(TJPEGPerformance Value) {
    if (Value == FPerformance)
        return;
    FPerformance = Value;
    DecodingSettingChanged();
}

void TJPGImage::SetPixelFormat(TJPEGPixelFormat Value) {
    if (Value == FPixelFormat)
        return;
    FPixelFormat = Value;
    DecodingSettingChanged();
}

void TJPGImage::SetScale(TJPEGScale Value) {
    if (Value == FScale)
        return;
    FScale = Value;
    // Set before the notification below, so that a handler asking for the size gets the one for
    // the new scale.
    FNeedRecalc = true;
    DecodingSettingChanged();
}

void TJPGImage::SetSmoothing(bool Value) {
    if (Value == FSmoothing)
        return;
    FSmoothing = Value;
    DecodingSettingChanged();
}

vcl::TGraphicClass JPGImageClass() {
    return vcl::GraphicClassOf<TJPGImage>("TJPGImage");
}

void kxJPEGInitialization() {
    win::HDC dc = win::GetDC(0);
    // Depth per plane times planes: 8 bits on one plane make 8.
    screenBits = win::GetDeviceCaps(dc, win::BITSPIXEL) * win::GetDeviceCaps(dc, win::PLANES);
    win::ReleaseDC(0, dc);
    // Has to run before images are created, since their constructor copies this default.
    JPEGDefaults.PixelFormat = screenBits <= 8 ? jf8Bit : jf24Bit;
    const std::string& description = vcl::LoadResString(SJPEGImageFile);
    for (const char* extension : {"jpeg", "jpg", "jpe", "jfif"})
        vcl::TPicture::RegisterFileFormat(extension, description, JPGImageClass());
}

void kxJPEGFinalization() {
    // One call for the class removes all the extensions registered for it.
    vcl::TPicture::UnregisterGraphicClass(JPGImageClass());
}
