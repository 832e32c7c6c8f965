// libFuzzer target of the file-name rules of mail parts: classification, the name from the
// disposition and content type, the encoded and percent forms; and the name a message
// stores an attachment under, which must be a bare name in its folder.
#include "NetAcc/kxMessage.h"
#include "NetAcc/kxMessageCoder.h"
#include "NetAcc/kxNetAccUnits.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>


// The units start from main, after every unit's own objects exist.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kxNetAccInitialization();
    std::atexit(kxNetAccFinalization);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    std::string_view all(reinterpret_cast<const char*>(Data), Size);
    size_t a = all.find('\n');
    size_t b = a == std::string_view::npos ? a : all.find('\n', a + 1);
    std::string disposition(all.substr(0, a));
    std::string type(a == std::string_view::npos ? std::string_view() : all.substr(a + 1, b - a - 1));
    std::string id(b == std::string_view::npos ? std::string_view() : all.substr(b + 1));
    (void)DetermineFilename(disposition, type, true);
    (void)DecodeFilenameHeader(disposition);
    (void)ConvertThunderbirdAttachment(type);
    TkxMessage message(nullptr);
    TkxMimeMsgDecoder decoder(&message);
    CheckAndSetType(&decoder, type, disposition, id);
    (void)TkxMimeBoundary::FindBoundary(type);
    return 0;
}
