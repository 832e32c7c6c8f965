// Writes the seed pictures of the JPEG fuzz target into the folder given: baseline,
// progressive and grayscale files, each behind the option byte the target reads first.
#include "controls/kxJPEG.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    struct Seed {
        const char* Name;
        bool Progressive, Grayscale;
        uint8_t Options;
    };
    // The last member is the byte the target reads first: 32 asks for progressive display, 8 for
    // 8-bit pixels, and 8 | 32 | 1 = 41 adds scale value 1.
    const Seed seeds[] = {{"baseline", false, false, 0},
                          {"progressive", true, false, 32},
                          {"grayscale", false, true, 8},
                          {"progressive-8bit", true, false, 8 | 32 | 1}};
    for (const Seed& s : seeds) {
        vcl::TBitmap bitmap;
        bitmap.SetPixelFormat(vcl::pf24bit);
        bitmap.SetSize(48, 32);
        for (int y = 0; y < 32; ++y) {
            // Each row holds 3 * 48 = 144 bytes, which the pf24bit format set above provides. The
            // cast wraps the gradient: x = 143, y = 31 gives 932, stored as 164.
            auto* row = static_cast<uint8_t*>(bitmap.ScanLine(y));
            for (int x = 0; x < 3 * 48; ++x)
                row[x] = uint8_t(x * 5 + y * 7);
        }
        TJPGImage image;
        image.Assign(&bitmap);
        image.SetProgressiveEncoding(s.Progressive);
        image.SetGrayscale(s.Grayscale);
        vcl::TMemoryStream out;
        // The option byte must go in before the picture, because the target decodes from its
        // second byte on.
        out.WriteBuffer(&s.Options, 1);
        image.SaveToStream(&out);
        out.SaveToFile(std::string(argv[1]) + "/" + s.Name);
    }
    return 0;
}
