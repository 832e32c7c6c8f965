/*
 * Returns the larger integer, and formats doubles: Digits 2 builds "%0.2f" for vcl::Format.
 */
#include "Runtime/kxMath.h"

#include "platform/vcl/SysUtils.h"

int32_t Max(int32_t A, int32_t B) {
    return A > B ? A : B;
}

std::string FixedRound(int16_t Digits, double Value) {
    const std::string Format = "%0." + std::to_string(Digits) + "f";
    return vcl::Format(Format, {Value});
}
