// The class library's small geometry records.
#pragma once

#include <cstdint>

namespace vcl {

struct TPoint {
    int32_t X = 0;
    int32_t Y = 0;

    bool operator==(const TPoint&) const = default;
};

struct TSize {
    int32_t cx = 0;
    int32_t cy = 0;

    bool operator==(const TSize&) const = default;
};

// A rectangle by its four edges; Right and Bottom lie just outside it.
struct TRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;

    int32_t Width() const { return Right - Left; }
    int32_t Height() const { return Bottom - Top; }
    bool operator==(const TRect&) const = default;
};

inline TRect Rect(int32_t left, int32_t top, int32_t right, int32_t bottom) { return {left, top, right, bottom}; }
inline TPoint Point(int32_t x, int32_t y) { return {x, y}; }

} // namespace vcl
