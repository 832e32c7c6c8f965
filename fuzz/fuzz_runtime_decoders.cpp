// libFuzzer target of the runtime's decoders of outside text: the content-transfer
// decoders (Base64 fed in two calls, UUencode and XXencode lines, quoted-printable), the
// Japanese mail decoder, the UTF-8 coders with buffers of any size and the code-page
// reading of mail bodies. The first byte picks the decoder, the second a split point or a
// buffer size. None of them may raise on bad input; crashes, over-reads and undefined
// behaviour are what the fuzzer looks for.
#include "Runtime/kxCodepageTranslation.h"
#include "Runtime/kxCoder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

template <class TDecoder> void decodeInTwoCalls(std::string_view Text, size_t Split) {
    TDecoder decoder;
    vcl::TMemoryStream out;
    Split = std::min(Split, Text.size());
    decoder.DecodeToStream(Text.substr(0, Split), &out);
    decoder.DecodeToStream(Text.substr(Split), &out);
}

std::u16string wideOf(std::string_view Bytes) {
    std::u16string wide(Bytes.size() / 2, u'\0');
    for (size_t i = 0; i < wide.size(); ++i)
        wide[i] = char16_t(uint8_t(Bytes[2 * i]) | uint8_t(Bytes[2 * i + 1]) << 8);
    return wide;
}

constexpr uint32_t kCodePages[] = {0, 1252, 1250, 28592, 28605, 20866, 932, 50220, 51932, 65000, 65001, 1200, 99999};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 2)
        return 0;
    const uint8_t kind = Data[0];
    const size_t extra = Data[1];
    const std::string_view text(reinterpret_cast<const char*>(Data + 2), Size - 2);
    switch (kind % 9) {
    case 0:
        decodeInTwoCalls<TkxB64Decoder>(text, extra);
        break;
    case 1:
        decodeInTwoCalls<TkxUUEDecoder>(text, extra);
        break;
    case 2:
        decodeInTwoCalls<TkxXXEDecoder>(text, extra);
        break;
    case 3:
        decodeInTwoCalls<TkxQPDecoder>(text, extra);
        break;
    case 4:
        ShiftJISDecode(text);
        break;
    case 5: {
        std::vector<char16_t> buffer(extra + 1);
        Utf8ToUnicode(buffer.data(), uint32_t(extra), text.data(), uint32_t(text.size()));
        Utf8ToUnicode(nullptr, 0, text.data(), uint32_t(text.size()));
        break;
    }
    case 6: {
        const std::u16string wide = wideOf(text);
        std::vector<char> buffer(extra + 1);
        UnicodeToUtf8(buffer.data(), uint32_t(extra), wide.data(), uint32_t(wide.size()));
        UTF8Encode(wide);
        break;
    }
    case 7:
        UTF8Decode(text);
        break;
    default:
        TranslateString(text, kCodePages[extra % std::size(kCodePages)]);
        break;
    }
    return 0;
}
