/*
 * Drives TJPGImage through its public interface: pictures built in memory are compressed, loaded,
 * decoded under different settings, assigned, streamed and drawn, and the results are compared
 * with known sizes, pixels or messages. Most cases chain three helpers: TestBitmap makes the
 * picture, Encoded turns it into file bytes and Load feeds those bytes to an image. Decoding waits
 * for GetBitmap, so settings made after loading still shape the picture. The progress cases share
 * a counter that takes the place of the clock, so time moves by a chosen step at each reading.
 */
#include "controls/kxJPEG.h"

#include "Runtime/kxSysUtils.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <jpeglib.h>
// The codec's message codes.
#include <jerror.h>
}

namespace {

// A 24-bit picture with a gradient and a few blocks, so that coding has work to do.
std::unique_ptr<vcl::TBitmap> TestBitmap(int32_t W = 640, int32_t H = 480) {
    auto b = std::make_unique<vcl::TBitmap>();
    b->SetPixelFormat(vcl::pf24bit);
    b->SetSize(W, H);
    for (int32_t y = 0; y < H; ++y) {
        auto* row = static_cast<uint8_t*>(b->ScanLine(y));
        for (int32_t x = 0; x < W; ++x) {
            row[3 * x + 0] = uint8_t(x * 255 / W);               // blue
            row[3 * x + 1] = uint8_t(y * 255 / H);               // green
            // Squares of 40 pixels alternate: (40, 0) gives 1 + 0, odd, so 220, while (40, 40)
            // gives 2 and so 30. A picture no larger than 40 by 40 has 30 throughout.
            row[3 * x + 2] = ((x / 40 + y / 40) % 2) ? 220 : 30; // red
        }
    }
    return b;
}

// Saving makes an image that holds just a bitmap compress itself, so the call may change G. An
// empty image yields an empty string.
std::string Bytes(vcl::TGraphic& G) {
    vcl::TMemoryStream s;
    G.SaveToStream(&s);
    return std::string(reinterpret_cast<const char*>(s.Memory()), size_t(s.Size()));
}

std::string Encoded(bool Progressive = false, bool Grayscale = false, uint8_t Quality = 90, int32_t W = 640,
                    int32_t H = 480) {
    TJPGImage j;
    j.Assign(TestBitmap(W, H).get());
    // The settings must be in place before Bytes, because the compression happens there and not in
    // Assign.
    j.SetProgressiveEncoding(Progressive);
    j.SetGrayscale(Grayscale);
    j.SetQuality(Quality);
    return Bytes(j);
}

void Load(TJPGImage& J, const std::string& Data) {
    vcl::TStringStream s(Data);
    J.LoadFromStream(&s);
}

// Mean absolute difference of two 24-bit bitmaps of one size.
double MeanDifference(vcl::TBitmap& A, vcl::TBitmap& B) {
    // A sets the loop limits, so B must be at least as large, and both need three bytes a pixel.
    // Padding at the row ends is left out. A must not be empty, as the sum is divided by its
    // number of samples.
    double sum = 0;
    for (int32_t y = 0; y < A.Height(); ++y) {
        auto* a = static_cast<const uint8_t*>(A.ScanLine(y));
        auto* b = static_cast<const uint8_t*>(B.ScanLine(y));
        for (int32_t i = 0; i < 3 * A.Width(); ++i)
            sum += std::abs(int(a[i]) - int(b[i]));
    }
    return sum / (3.0 * A.Width() * A.Height());
}

// A JPEG in the CMYK colour space, which the decoder cannot turn into BGR.
std::string CmykJpeg() {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // The library allocates the buffer with malloc and has out and size ready once the compression
    // is finished; the caller frees it.
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = 16;
    c.image_height = 16;
    c.input_components = 4;
    c.in_color_space = JCS_CMYK;
    // The defaults depend on in_color_space, so that is set before. For CMYK input the file keeps
    // its four components.
    jpeg_set_defaults(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> row(16 * 4, 128);
    JSAMPROW p = row.data();
    while (c.next_scanline < c.image_height)
        jpeg_write_scanlines(&c, &p, 1);
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::string bytes(reinterpret_cast<char*>(out), size);
    std::free(out);
    return bytes;
}

// The same JPEG with the frame header claiming another size.
std::string WithClaimedSize(std::string Data, uint16_t W, uint16_t H) {
    // The search starts behind the two-byte start marker and stops at the first FF C0 (baseline)
    // or FF C2 (progressive). The limit i + 9 keeps the last byte written, i + 8, inside the data.
    for (size_t i = 2; i + 9 < Data.size(); ++i)
        if (uint8_t(Data[i]) == 0xFF && (uint8_t(Data[i + 1]) == 0xC0 || uint8_t(Data[i + 1]) == 0xC2)) {
            // Two bytes of length and one of precision follow the marker, so the height lies at
            // offset 5 and the width at 7, high byte first: 65500 is written as FF DC.
            Data[i + 5] = char(H >> 8), Data[i + 6] = char(H & 0xFF);
            Data[i + 7] = char(W >> 8), Data[i + 8] = char(W & 0xFF);
            return Data;
        }
    ADD_FAILURE() << "no frame header";
    return Data;
}

uint32_t fakeTicks = 0;
uint32_t fakeTickStep = 0;
uint32_t FakeTickSource() {
    // The step is added before the value is returned: a step of 500 gives 500, 1000, 1500, and a
    // step of 0 stops the clock.
    return fakeTicks += fakeTickStep;
}

struct ProgressEvent {
    vcl::TProgressStage Stage;
    uint8_t Percent;
    bool Redraw;
    vcl::TRect R;
};

// Progress events of an image, with the tick count under the test's control.
class JPEGProgressTest : public ::testing::Test {
protected:
    std::vector<ProgressEvent> Events;
    void SetUp() override {
        fakeTicks = 0;
        fakeTickStep = 0;
        SetTickSource(FakeTickSource);
    }
    // Detaches the counter, which would otherwise stay installed for the tests that follow.
    void TearDown() override { SetTickSource(nullptr); }
    // Called after loading or assigning, so that just the work under test is recorded. The handler
    // keeps a pointer to the fixture and replaces one set before.
    void Record(TJPGImage& J) {
        J.OnProgress = [this](vcl::TObject*, vcl::TProgressStage Stage, uint8_t Percent, bool Redraw,
                              const vcl::TRect& R, const std::string&) {
            Events.push_back({Stage, Percent, Redraw, R});
        };
    }
};

// ---- Coding -------------------------------------------------------------------------

TEST(JPEGImage, ABitmapCompressesOnceAndComesBack) {
    auto original = TestBitmap();
    TJPGImage j;
    j.Assign(original.get());
    EXPECT_FALSE(j.Empty());
    const std::string first = Bytes(j);
    // The data object is remembered between the two saves; a second compression would show as
    // another object.
    TJPGData* data = j.JPEGData();
    const std::string second = Bytes(j);
    EXPECT_EQ(j.JPEGData(), data) << "saved twice, compressed twice";
    EXPECT_EQ(first, second);
    ASSERT_GE(first.size(), 2u);
    EXPECT_EQ(uint8_t(first[0]), 0xFF);
    EXPECT_EQ(uint8_t(first[1]), 0xD8);
    EXPECT_EQ(j.Width(), 640);
    EXPECT_EQ(j.Height(), 480);

    TJPGImage back;
    Load(back, first);
    EXPECT_EQ(back.Width(), 640);
    EXPECT_EQ(back.Height(), 480);
    EXPECT_FALSE(back.ProgressiveEncoding());
    vcl::TBitmap* decoded = back.GetBitmap();
    // Format and size are asserted because MeanDifference relies on them: a mismatch would make it
    // read outside the rows.
    ASSERT_EQ(decoded->PixelFormat(), vcl::pf24bit);
    ASSERT_EQ(decoded->Width(), 640);
    ASSERT_EQ(decoded->Height(), 480);
    // The codec loses detail, so an exact match is out of reach. A mean of 6 out of 255 still
    // catches swapped colours or a picture upside down.
    EXPECT_LT(MeanDifference(*decoded, *original), 6.0);
}

TEST(JPEGImage, LowerQualityMakesFewerBytes) {
    EXPECT_LT(Encoded(false, false, 60).size(), Encoded(false, false, 90).size());
}

TEST(JPEGImage, ProgressiveEncodingIsReadBackFromTheFile) {
    for (bool progressive : {false, true}) {
        TJPGImage j;
        // Starts from the opposite value, so the expected one has to come from the file.
        j.SetProgressiveEncoding(!progressive);
        Load(j, Encoded(progressive));
        EXPECT_EQ(j.ProgressiveEncoding(), progressive);
    }
}

// The output is 8-bit (at most 236 colours) for a grayscale file, grayscale output or the
// 8-bit pixel format, else 24-bit; progressive display decodes to the same kind.
TEST(JPEGImage, OutputPixelFormat) {
    struct Case {
        bool GrayFile, GrayOutput;
        TJPEGPixelFormat Format;
        TJPEGPerformance Performance;
        bool ProgressiveFile, ProgressiveDisplay;
        vcl::TPixelFormat Expected;
    };
    // The first row is the plain 24-bit case. The next three each change one thing that leads to
    // 8-bit, the fifth repeats the 8-bit format at best speed, and the last three use progressive
    // display.
    const Case cases[] = {
        {false, false, jf24Bit, jpBestQuality, false, false, vcl::pf24bit},
        {true, false, jf24Bit, jpBestQuality, false, false, vcl::pf8bit},
        {false, true, jf24Bit, jpBestQuality, false, false, vcl::pf8bit},
        {false, false, jf8Bit, jpBestQuality, false, false, vcl::pf8bit},
        {false, false, jf8Bit, jpBestSpeed, false, false, vcl::pf8bit},
        {false, false, jf24Bit, jpBestSpeed, true, true, vcl::pf24bit},
        {false, false, jf8Bit, jpBestQuality, true, true, vcl::pf8bit},
        {true, false, jf24Bit, jpBestSpeed, true, true, vcl::pf8bit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.GrayFile << c.GrayOutput << int(c.Format) << int(c.Performance)
                                          << c.ProgressiveFile << c.ProgressiveDisplay);
        TJPGImage j;
        Load(j, Encoded(c.ProgressiveFile, c.GrayFile));
        EXPECT_EQ(j.JPEGData()->Grayscale(), c.GrayFile);
        // The settings come after Load, which overwrites some of them, as it does the progressive
        // flag, and before GetBitmap, which decodes with those in force at that moment.
        j.SetGrayscale(c.GrayOutput);
        j.SetPixelFormat(c.Format);
        j.SetPerformance(c.Performance);
        j.SetProgressiveDisplay(c.ProgressiveDisplay);
        vcl::TBitmap* b = j.GetBitmap();
        EXPECT_EQ(b->PixelFormat(), c.Expected);
        EXPECT_EQ(b->Width(), 640);
        EXPECT_EQ(b->Height(), 480);
        if (c.Expected == vcl::pf8bit) {
            ASSERT_NE(b->Palette(), nullptr);
            EXPECT_LE(b->Palette()->Entries.size(), 256u);
            EXPECT_TRUE(j.PaletteModified());
        }
    }
}

TEST(JPEGImage, ScaleGivesTheOutputSize) {
    struct Case {
        TJPEGScale Scale;
        int32_t W, H;
    };
    // Each step halves both sides, down to 640 / 8 = 80 and 480 / 8 = 60. The divisions come out
    // even, so rounding plays no part.
    const Case cases[] = {{jsFullSize, 640, 480}, {jsHalf, 320, 240}, {jsQuarter, 160, 120}, {jsEighth, 80, 60}};
    const std::string data = Encoded();
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.Scale));
        TJPGImage j;
        Load(j, data);
        j.SetScale(c.Scale);
        EXPECT_EQ(j.Width(), c.W); // computed from the header, before decoding
        EXPECT_EQ(j.Height(), c.H);
        EXPECT_EQ(j.GetBitmap()->Width(), c.W);
        EXPECT_EQ(j.GetBitmap()->Height(), c.H);
    }
}

TEST(JPEGImage, ASettingThatChangesTheDecodingDecodesAgain) {
    TJPGImage j;
    Load(j, Encoded());
    // This leaves a decoded bitmap in the image. The setters that follow must drop it, or the next
    // GetBitmap would still be 640 wide.
    EXPECT_EQ(j.GetBitmap()->Width(), 640);
    j.SetScale(jsHalf);
    EXPECT_EQ(j.GetBitmap()->Width(), 320);
    j.SetGrayscale(true);
    EXPECT_EQ(j.GetBitmap()->PixelFormat(), vcl::pf8bit);

    // Without bytes the bitmap is the picture itself and stays.
    TJPGImage only;
    only.Assign(TestBitmap(64, 48).get());
    // If the setting dropped this bitmap, there would be nothing to decode it from again; the
    // width stays 64 and does not become 32.
    only.SetScale(jsHalf);
    only.SetGrayscale(true);
    EXPECT_EQ(only.GetBitmap()->Width(), 64);
}

TEST(JPEGImage, SizeCannotBeSet) {
    TJPGImage j;
    Load(j, Encoded());
    for (bool width : {true, false}) {
        try {
            width ? j.SetWidth(10) : j.SetHeight(10);
            ADD_FAILURE() << "no exception";
        } catch (const vcl::EInvalidGraphicOperation& E) {
            // The text is in a one-byte code page. The literal is split after \xDF because the e
            // behind it is a hex digit and would become part of the escape.
            EXPECT_EQ(E.Message(), "Die Gr\xF6\xDF"
                                   "e einer JPEG-Grafik kann nicht ver\xE4ndert werden");
        }
    }
    EXPECT_EQ(j.Width(), 640);
}

TEST(JPEGImage, AStreamAtItsEndGivesAnEmptyImage) {
    TJPGImage j;
    EXPECT_TRUE(j.Empty());
    Load(j, Encoded());
    vcl::TStringStream s(Encoded());
    // No byte is left behind the position. That counts as an empty picture and raises nothing,
    // unlike data that is no JPEG, and it replaces the picture loaded before.
    s.Seek(0, vcl::soEnd);
    j.LoadFromStream(&s);
    EXPECT_TRUE(j.Empty());
    EXPECT_EQ(j.Width(), 0);
    EXPECT_TRUE(j.GetBitmap()->Empty());
    EXPECT_EQ(Bytes(j), "");
}

TEST(JPEGImage, LoadingTakesTheBytesFromThePosition) {
    const std::string data = Encoded(false, false, 90, 32, 16);
    vcl::TStringStream s("prefix" + data);
    s.SetPosition(6);
    TJPGImage j;
    j.LoadFromStream(&s);
    EXPECT_EQ(j.Width(), 32);
    // Loaded bytes are saved as they are, without compressing again, so the strings match exactly.
    EXPECT_EQ(Bytes(j), data);
}

// ---- Assignment and comparison ------------------------------------------------------

TEST(JPEGImage, AssigningAJPEGSharesItsData) {
    TJPGImage a, b;
    Load(a, Encoded());
    b.Assign(&a);
    EXPECT_EQ(a.JPEGData(), b.JPEGData());
    EXPECT_EQ(a.JPEGData()->RefCount(), 2);
    EXPECT_TRUE(a.Equals(&b));
    // Assigning null empties a and gives up its share; the count falls from 2 to 1 and b keeps the
    // data.
    a.Assign(nullptr);
    EXPECT_TRUE(a.Empty());
    EXPECT_EQ(b.JPEGData()->RefCount(), 1);
    EXPECT_EQ(b.Width(), 640);
}

TEST(JPEGImage, AssigningAJPEGWithoutBitmapReplacesTheDecodedPicture) {
    TJPGImage target, source;
    Load(target, Encoded(false, false, 90, 64, 32));
    // The target now holds a decoded bitmap, while the source is never decoded. The old bitmap
    // must go with the assignment, or the width would still be 64.
    EXPECT_EQ(target.GetBitmap()->Width(), 64);
    Load(source, Encoded(false, false, 90, 16, 8));
    target.Assign(&source);
    EXPECT_EQ(target.GetBitmap()->Width(), 16);
    EXPECT_EQ(target.GetBitmap()->Height(), 8);
}

TEST(JPEGImage, AssigningADecodedJPEGCopiesItsBitmap) {
    TJPGImage target, source;
    Load(source, Encoded(false, false, 90, 16, 8));
    vcl::TBitmap* decoded = source.GetBitmap();
    target.Assign(&source);
    EXPECT_NE(target.GetBitmap(), decoded);
    EXPECT_EQ(target.GetBitmap()->Width(), 16);
}

TEST(JPEGImage, AssigningOtherGraphicsDrawsThemIntoA24BitBitmap) {
    vcl::TIcon icon;
    QImage red(20, 10, QImage::Format_ARGB32);
    red.fill(QColor(255, 0, 0));
    icon.SetImage(red);
    TJPGImage j;
    Load(j, Encoded());
    j.Assign(&icon);
    EXPECT_FALSE(j.JPEGData()->HasBytes()); // the bytes of the picture before are gone
    EXPECT_EQ(j.Width(), 20);
    EXPECT_EQ(j.Height(), 10);
    EXPECT_EQ(j.GetBitmap()->PixelFormat(), vcl::pf24bit);
    // The red is exact because the icon was drawn into the bitmap and never went through the lossy
    // codec.
    EXPECT_EQ(j.GetBitmap()->Canvas()->Pixels(5, 5), vcl::clRed);
}

TEST(JPEGImage, AssignsItsBitmapToABitmap) {
    TJPGImage j;
    Load(j, Encoded(false, false, 90, 24, 12));
    vcl::TBitmap b;
    b.Assign(&j);
    EXPECT_EQ(b.Width(), 24);
    EXPECT_EQ(b.Height(), 12);
}

TEST(JPEGImage, Equality) {
    const std::string one = Encoded(false, false, 90, 16, 8), other = Encoded(false, false, 50, 16, 8);
    TJPGImage a, b, c;
    Load(a, one);
    Load(b, one);
    Load(c, other);
    EXPECT_TRUE(a.Equals(&b)); // same bytes
    EXPECT_FALSE(a.Equals(&c));
    vcl::TBitmap bitmap;
    EXPECT_FALSE(a.Equals(&bitmap));
    TJPGImage d, e;
    d.Assign(TestBitmap(8, 8).get());
    e.Assign(&d);
    EXPECT_TRUE(d.Equals(&e)); // no bytes: the same data object
    TJPGImage f;
    f.Assign(TestBitmap(8, 8).get());
    // The pixels equal those of d, but there are no bytes to compare and f has a data object of
    // its own, so the answer is false.
    EXPECT_FALSE(d.Equals(&f));
}

// ---- Streaming ----------------------------------------------------------------------

TEST(JPEGImage, DataWithItsLength) {
    TJPGImage j;
    Load(j, Encoded(false, false, 90, 16, 8));
    vcl::TMemoryStream s;
    j.WriteData(&s);
    // The stream starts with a four-byte length that counts the bytes after it and not itself,
    // hence the + 4.
    uint32_t length = 0;
    std::memcpy(&length, s.Memory(), 4);
    EXPECT_EQ(int64_t(length) + 4, s.Size());
    // WriteData leaves the position at the end, so these bytes follow the picture. ReadData must
    // stop in front of them, four bytes before the end.
    s.WriteBuffer("tail", 4);
    s.SetPosition(0);
    TJPGImage back;
    back.ReadData(&s);
    EXPECT_EQ(back.Width(), 16);
    EXPECT_EQ(s.Position(), s.Size() - 4);

    TJPGImage empty;
    vcl::TMemoryStream e;
    empty.WriteData(&e);
    EXPECT_EQ(e.Size(), 4);
}

TEST(JPEGImage, ALengthBeyondTheStreamIsRefused) {
    vcl::TMemoryStream s;
    // Claims 4294967280 bytes where two follow; read as a signed 32-bit number it would be -16.
    const uint32_t length = 0xFFFFFFF0u;
    s.WriteBuffer(&length, 4);
    s.WriteBuffer("\xFF\xD8", 2);
    s.SetPosition(0);
    TJPGImage j;
    EXPECT_THROW(j.ReadData(&s), vcl::EReadError);
}

// ---- Failures -----------------------------------------------------------------------

// Bytes that are no JPEG fail when they are loaded, with the codec's message code.
TEST(JPEGImage, DataThatIsNoJPEGRaisesTheCodecError) {
    const std::string good = Encoded(false, false, 90, 16, 8);
    // FF DA is the marker that starts the scan; cutting in front of it leaves the headers without
    // picture data.
    const size_t sos = good.find("\xFF\xDA");
    ASSERT_NE(sos, std::string::npos);
    struct Case {
        const char* Name;
        std::string Data;
        int Code;
    };
    const Case cases[] = {
        {"garbage", "this is no picture at all", JERR_NO_SOI},
        {"start marker only", "\xFF\xD8", JERR_NO_IMAGE},
        {"cut before the scan", good.substr(0, sos), JERR_SOF_NO_SOS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TJPGImage j;
        try {
            Load(j, c.Data);
            ADD_FAILURE() << "no exception";
        } catch (const EJPEG& E) {
            EXPECT_EQ(E.Message(), "JPEG-Fehler #" + std::to_string(c.Code));
        }
    }
}

// A decoding failure arrives as EkxJPEGException with the class and message of the cause.
TEST(JPEGImage, DecodingFailuresAreWrapped) {
    TJPGImage j;
    // Loading succeeds because the header can be read; the missing colour conversion comes up in
    // GetBitmap.
    Load(j, CmykJpeg());
    try {
        j.GetBitmap();
        FAIL() << "no exception";
    } catch (const EkxJPEGException& E) {
        EXPECT_EQ(E.Message(), "EJPEG\r\nJPEG-Fehler #" + std::to_string(JERR_CONVERSION_NOTIMPL));
    }
    EXPECT_THROW(j.GetBitmap(), EkxJPEGException); // and again: no half-decoded bitmap stays
}

// A header may claim a picture of billions of pixels; it is refused, not allocated.
TEST(JPEGImage, AHostileHeaderIsRefused) {
    TJPGImage j;
    // 65500 is the largest side libjpeg accepts, so the library would not object by itself. The
    // product is 4290250000 pixels, about 12.9 billion bytes at 24 bits.
    Load(j, WithClaimedSize(Encoded(false, false, 90, 16, 8), 65500, 65500));
    EXPECT_EQ(j.Width(), 65500);
    try {
        j.GetBitmap();
        FAIL() << "no exception";
    } catch (const EkxJPEGException& E) {
        EXPECT_EQ(E.Message(), "EInvalidGraphic\r\nDie JPEG-Grafik ist mit 65500 x 65500 Bildpunkten zu gro\xDF");
    }
}

// Data that ends inside the scan decodes to the full size; the missing part stays grey.
TEST(JPEGImage, DataCutInsideTheScanStillDecodes) {
    const std::string good = Encoded(false, false, 90, 64, 64);
    const size_t sos = good.find("\xFF\xDA");
    ASSERT_NE(sos, std::string::npos);
    ASSERT_GT(good.size(), sos + 100);
    TJPGImage j;
    // Keeps the headers and 100 bytes from the scan marker on, some of them coded picture data.
    Load(j, good.substr(0, sos + 100));
    EXPECT_EQ(j.GetBitmap()->Width(), 64);
    EXPECT_EQ(j.GetBitmap()->Height(), 64);
}

// ---- Progress -----------------------------------------------------------------------

TEST_F(JPEGProgressTest, WithinHalfASecondOnlyStartAndEndAreReported) {
    TJPGImage j;
    j.Assign(TestBitmap().get());
    Record(j);
    // The fixture left the step at 0, so by the clock no time passes and no report falls due in
    // between.
    j.Compress();
    ASSERT_EQ(Events.size(), 2u);
    EXPECT_EQ(Events[0].Stage, vcl::psStarting);
    EXPECT_EQ(Events[1].Stage, vcl::psEnding);
    EXPECT_EQ(Events[1].Percent, 100);
}

TEST_F(JPEGProgressTest, EncodingReportsRisingPercentsWithoutRectangle) {
    fakeTickStep = 500;
    TJPGImage j;
    j.Assign(TestBitmap().get());
    Record(j);
    j.Compress();
    ASSERT_GT(Events.size(), 3u);
    // Lets the first running report be 0 percent; after that each one has to be higher.
    int last = -1;
    for (size_t i = 1; i + 1 < Events.size(); ++i) {
        EXPECT_EQ(Events[i].Stage, vcl::psRunning);
        EXPECT_GT(Events[i].Percent, last);
        EXPECT_LE(Events[i].Percent, 100);
        EXPECT_TRUE(Events[i].R.Right == 0 && Events[i].R.Bottom == 0);
        last = Events[i].Percent;
    }
}

TEST_F(JPEGProgressTest, DecodingReportsTheLinesDoneSinceTheLastReport) {
    fakeTickStep = 1000;
    TJPGImage j;
    Load(j, Encoded());
    Record(j);
    j.GetBitmap();
    ASSERT_GT(Events.size(), 3u);
    // Bottom of the rectangle before. Each new one must begin there, so the strips join without
    // gap or overlap.
    int32_t line = 0;
    for (size_t i = 1; i + 1 < Events.size(); ++i) {
        const vcl::TRect& r = Events[i].R;
        EXPECT_EQ(r.Left, 0);
        EXPECT_EQ(r.Right, 640);
        EXPECT_EQ(r.Top, line);
        // A redraw is asked for when the strip has more than three lines: 3 gives false, 4 gives
        // true.
        EXPECT_EQ(Events[i].Redraw, r.Bottom - r.Top > 3);
        line = r.Bottom;
    }
    EXPECT_EQ(Events.back().Stage, vcl::psEnding);
}

TEST_F(JPEGProgressTest, AnAbortWhileEncodingLeavesNewEmptyData) {
    fakeTickStep = 1000;
    TJPGImage j;
    j.Assign(TestBitmap().get());
    // Gives the image bytes that the next Assign drops again, so Compress has real work to do.
    Load(j, Encoded(false, false, 90, 16, 8));
    j.Assign(TestBitmap().get());
    j.OnProgress = [](vcl::TObject*, vcl::TProgressStage Stage, uint8_t, bool, const vcl::TRect&, const std::string&) {
        if (Stage == vcl::psRunning)
            vcl::Abort();
    };
    // EAbort comes out as itself and is not wrapped, unlike the decoding failures above.
    EXPECT_THROW(j.Compress(), vcl::EAbort);
    EXPECT_FALSE(j.JPEGData()->HasBytes());
    EXPECT_EQ(j.GetBitmap()->Width(), 640); // the picture itself is still there
}

// A handler that raises inside the codec's callback: the exception comes out wrapped,
// never through the codec's own frames.
TEST_F(JPEGProgressTest, AnExceptionOfTheHandlerLeavesTheDecoderCleanly) {
    fakeTickStep = 1000;
    TJPGImage j;
    Load(j, Encoded(true));
    j.SetProgressiveDisplay(true);
    j.OnProgress = [](vcl::TObject*, vcl::TProgressStage Stage, uint8_t, bool, const vcl::TRect&, const std::string&) {
        if (Stage == vcl::psRunning)
            throw vcl::EConvertError("handler failed");
    };
    try {
        j.GetBitmap();
        FAIL() << "no exception";
    } catch (const EkxJPEGException& E) {
        EXPECT_EQ(E.Message(), "EConvertError\r\nhandler failed");
    }
    // Without the handler the same image decodes in full, so the failed run must leave no partial
    // bitmap behind.
    j.OnProgress = nullptr;
    EXPECT_EQ(j.GetBitmap()->Width(), 640);
}

// ---- Palette, clipboard, drawing and registration -----------------------------------

TEST(JPEGImage, ANewPaletteDropsABitmapThatCanBeDecodedAgain) {
    TJPGImage j;
    Load(j, Encoded());
    j.SetPixelFormat(jf8Bit);
    // This pointer is good until SetPalette, which drops the bitmap.
    vcl::TBitmap* first = j.GetBitmap();
    ASSERT_NE(first->Palette(), nullptr);
    int changes = 0;
    j.OnChange = [&](vcl::TObject*) { ++changes; };
    std::vector<win::PALETTEENTRY> gray;
    // A gray ramp in which entry i has the value i in all three channels, so entry 100 can be
    // recognised after decoding.
    for (int i = 0; i < 236; ++i)
        gray.push_back({win::BYTE(i), win::BYTE(i), win::BYTE(i), 0});
    win::HPALETTE palette = win::CreatePaletteFromEntries(gray);
    j.SetPalette(palette);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(j.Palette(), palette);
    vcl::TBitmap* again = j.GetBitmap(); // decoded with the given colour map
    ASSERT_NE(again->Palette(), nullptr);
    EXPECT_EQ(again->Palette()->Entries[100].peRed, 100);
    EXPECT_EQ(again->Palette()->Entries[100].peBlue, 100);

    // Without bytes the bitmap is the only picture and is kept.
    TJPGImage only;
    only.Assign(TestBitmap(16, 8).get());
    only.GetBitmap()->SetPixelFormat(vcl::pf8bit);
    only.SetPalette(win::CreatePaletteFromEntries(gray));
    EXPECT_EQ(only.GetBitmap()->Width(), 16);
}

// A picture from the clipboard replaces the bytes: saving writes that picture, not the
// one loaded before.
TEST(JPEGImage, AClipboardBitmapReplacesThePicture) {
    TJPGImage j;
    Load(j, Encoded(false, false, 90, 64, 32));
    auto other = TestBitmap(20, 10);
    uint16_t format = 0;
    win::HANDLE data = nullptr;
    win::HPALETTE palette = nullptr;
    other->SaveToClipboardFormat(format, data, palette);
    j.LoadFromClipboardFormat(format, data, palette);
    // The handles are deleted before the image is used again, so it must have its own copy by now.
    win::DeleteObject(static_cast<win::HGDIOBJ>(data));
    if (palette)
        win::DeleteObject(palette);
    EXPECT_EQ(j.Width(), 20);
    TJPGImage back;
    // Had the old bytes stayed, this would load the 64 by 32 picture.
    Load(back, Bytes(j));
    EXPECT_EQ(back.Width(), 20);
    EXPECT_EQ(back.Height(), 10);

    uint16_t outFormat = 0;
    win::HANDLE outData = nullptr;
    win::HPALETTE outPalette = nullptr;
    back.SaveToClipboardFormat(outFormat, outData, outPalette);
    EXPECT_EQ(outFormat, vcl::CF_BITMAP);
    ASSERT_NE(outData, nullptr);
    EXPECT_EQ(static_cast<win::HBITMAP>(outData)->Image.width(), 20);
    win::DeleteObject(static_cast<win::HGDIOBJ>(outData));
}

TEST(JPEGImage, DrawsStretchedIntoTheRectangle) {
    auto blue = std::make_unique<vcl::TBitmap>();
    blue->SetPixelFormat(vcl::pf24bit);
    blue->SetSize(8, 8);
    blue->Canvas()->Brush()->SetColor(vcl::clBlue);
    blue->Canvas()->FillRect(vcl::Rect(0, 0, 8, 8));
    TJPGImage j;
    j.Assign(blue.get());
    TJPGImage loaded;
    Load(loaded, Bytes(j));
    vcl::TImageCanvas canvas(40, 40, vcl::clWhite);
    canvas.StretchDraw(vcl::Rect(10, 10, 30, 30), &loaded);
    const QImage& image = canvas.Image();
    // (20, 20) is the middle of the target, while (5, 5) lies outside and must keep the white
    // background. The limits for the inside allow for small losses of the codec.
    const QColor inside = image.pixelColor(20, 20), outside = image.pixelColor(5, 5);
    EXPECT_LT(inside.red(), 16);
    EXPECT_GT(inside.blue(), 235);
    EXPECT_EQ(outside, QColor(255, 255, 255));
}

TEST(JPEGImage, RegisteredForItsFileExtensions) {
    kxJPEGInitialization();
    // The capital JPE checks that the lookup ignores case.
    for (const char* ext : {"jpeg", "jpg", "JPE", "jfif"})
        EXPECT_EQ(vcl::TPicture::FileFormatClass(ext), JPGImageClass()) << ext;

    const std::string file = std::string(std::getenv("HOME")) + "/picture.jpg";
    {
        // The stream closes at the end of the block, so the file is complete before the picture
        // loads it.
        vcl::TFileStream out(file, vcl::fmCreate);
        const std::string data = Encoded(false, false, 90, 32, 16);
        out.WriteBuffer(data.data(), int32_t(data.size()));
    }
    vcl::TPicture picture;
    picture.LoadFromFile(file);
    EXPECT_NE(dynamic_cast<TJPGImage*>(picture.Graphic()), nullptr);
    EXPECT_EQ(picture.Width(), 32);
    std::remove(file.c_str());

    kxJPEGFinalization();
    EXPECT_EQ(vcl::TPicture::FileFormatClass("jpg"), nullptr);
}

} // namespace
