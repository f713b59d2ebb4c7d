// Small pieces that drawing code shares: the legacy 16-bit colour record and its conversion to
// and from double-precision components, flipping a drawing context inside a rectangle, and the
// frame interval that paces animations.
#pragma once

#include "Platform/Graphics/GXBase.h"
#include "Platform/Object/QOGeometry.h"

#include <cstdint>

// The legacy colour record; 0xFFFF is full intensity.
struct RGBColor {
    uint16_t red = 0;
    uint16_t green = 0;
    uint16_t blue = 0;
    friend bool operator==(const RGBColor&, const RGBColor&) = default;
};

// Colour components, each 0 to 1.
struct TColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 0;
    friend bool operator==(const TColor&, const TColor&) = default;
};

// Each component divided by 65535; the alpha as given.
TColor FromRGBColor(const RGBColor& color, double alpha);
// Each of red, green and blue times 65535, truncated; the alpha is dropped. Components outside
// 0 to 1 are held at the nearer end (NaN gives 0).
RGBColor AsRGBColor(const TColor& color);

// Mirrors the context top to bottom within the rectangle: translates by (0, minY + maxY), then
// scales by (1, -1).
void FlipContext(GXContextRef context, const QORect& rect);

// The frame interval at 60 frames per second, in microseconds.
inline constexpr uint32_t GetIdealFrameRateMicroseconds() {
    return 16666;
}
