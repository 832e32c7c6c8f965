// libFuzzer target of the header layer: encoded-word decoding in both library profiles,
// and a header list built from the input's lines, asked for values, charset and code page.
#include "NetAcc/kxHeader.h"
#include "NetAcc/kxHeaderCoder.h"
#include "NetAcc/kxNetAccProfile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    std::string_view text(reinterpret_cast<const char*>(Data), Size);
    SetNetAccProfile(TkxNetAccProfile::CallMonitor);
    (void)DecodeHeader(text);
    SetNetAccProfile(TkxNetAccProfile::ComServer);
    (void)DecodeHeader(text);
    SetNetAccProfile(TkxNetAccProfile::CallMonitor);

    TkxHeaders headers;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        headers.Add(std::string(text.substr(start, end - start)));
        start = end + 1;
    }
    for (int32_t i = -1; i <= headers.Count(); ++i) {
        (void)headers.ValueFromLine(i);
        if (i >= 0 && i < headers.Count())
            (void)headers.HeaderValues(headers.NameFromLine(i));
    }
    if (!headers.ValueFromLine(headers.Count()).empty() || !headers.ValueFromLine(-1).empty())
        std::abort();
    (void)headers.ContentTransferEncoding();
    (void)headers.CharSet();
    (void)headers.CodePage();
    return 0;
}
