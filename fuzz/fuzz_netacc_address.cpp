// libFuzzer target of the socket stack's text conversions: IPv4 addresses from text (four
// parts of 0 to 255, or the conversion error) and numeric service names. Only the
// documented exceptions may come out.
#include "NetAcc/kxBase.h"
#include "NetAcc/kxNetAccUnits.h"
#include "NetAcc/kxStack.h"
#include "Runtime/kxException.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

TkxNetAccComponent* GComponent = nullptr;

} // namespace

// The units start from main, after every unit's own objects exist; one component holds
// the stack for all inputs.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kxNetAccInitialization();
    GComponent = new TkxNetAccComponent(nullptr);
    std::atexit([] {
        delete GComponent;
        kxNetAccFinalization();
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    std::string text(reinterpret_cast<const char*>(Data), Size);
    try {
        TkxIPv4Address address = GStack->TextToAddress(text);
        if (GStack->TextToAddress(GStack->AddressToText(address)) != address)
            std::abort();
    } catch (const vcl::EConvertError&) {
    }
    if (text.find_first_not_of("0123456789xXabcdefABCDEF $ \t") == std::string::npos) {
        try {
            (void)GStack->ServiceToPort(text);
        } catch (const EkxInvalidServiceName&) {
        }
    }
    return 0;
}
