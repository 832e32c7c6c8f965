// Small arithmetic helpers.
#pragma once

#include <cstdint>

int32_t Max(int32_t A, int32_t B);

#include <string>

// Value with exactly Digits decimals ("%0.<Digits>f"), written with the format settings'
// decimal separator.
std::string FixedRound(int16_t Digits, double Value);
