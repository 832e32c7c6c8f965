// Small arithmetic helpers.
#pragma once

#include <cstdint>

int32_t Max(int32_t A, int32_t B);
