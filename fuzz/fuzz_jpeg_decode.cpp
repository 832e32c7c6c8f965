// libFuzzer target of the JPEG decoder entry: bytes loaded as a JPEG picture and decoded
// with settings taken from the first byte. Any exception of the class library is a
// refusal; crashes, leaks and undefined behaviour are what the fuzzer looks for.
#include "controls/kxJPEG.h"

#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication app(*argc, *argv);
    // Big enough for every path, small enough that a claimed size costs little.
    JPEGPixelLimit = uint64_t(1) << 22;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 1)
        return 0;
    const uint8_t options = Data[0];
    try {
        TJPGImage image;
        image.SetScale(TJPEGScale(options & 3));
        image.SetGrayscale(options & 4);
        image.SetPixelFormat(options & 8 ? jf8Bit : jf24Bit);
        image.SetPerformance(options & 16 ? jpBestSpeed : jpBestQuality);
        image.SetProgressiveDisplay(options & 32);
        image.SetSmoothing(options & 64);
        vcl::TMemoryStream stream;
        stream.WriteBuffer(Data + 1, int32_t(Size - 1));
        stream.SetPosition(0);
        image.LoadFromStream(&stream);
        image.Width();
        image.GetBitmap();
    } catch (const vcl::Exception&) {
    }
    return 0;
}
