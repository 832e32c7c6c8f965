#include "Runtime/kxMath.h"

int32_t Max(int32_t A, int32_t B) {
    return A > B ? A : B;
}
