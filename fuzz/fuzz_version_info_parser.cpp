// libFuzzer target of the service build's version block parser and the PE header check:
// the bytes are parsed as a raw VS_VERSIONINFO block (EkxFileVersionInfoError is an
// answer) and checked as a PE image. Over-reads and undefined behaviour are what the
// fuzzer looks for.
#include "Runtime/kxFileInfo.h"
#include "Runtime/kxPeImage.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    try {
        TkxFileVersionInfo Info(std::vector<uint8_t>(Data, Data + Size));
        Info.FileVersionText();
        for (int32_t I = 0; I < 12; ++I)
            Info.ItemByIndex(I);
    } catch (const EkxFileVersionInfoError&) {
    }
    TPeMapImgNtHeadersInfo Info;
    if (Get_PeMapImgNtHeaders(Data, Size, Info))
        PeMapImgPreferredBase(Info);
    return 0;
}
