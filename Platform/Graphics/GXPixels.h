// Pixel layouts: where the red, green, blue and alpha bytes of a 32-bit premultiplied pixel lie,
// and conversion of rows between layouts. Internal to the graphics layer.
#pragma once

#include "Platform/Graphics/GXBase.h"

#include <bit>

static_assert(std::endian::native == std::endian::little, "the pixel layouts assume a little-endian machine");

namespace gx_detail {

struct PixelOrder {
    uint8_t r, g, b, a;
    friend bool operator==(const PixelOrder&, const PixelOrder&) = default;
};

// The layout the drawing engine uses: B, G, R, A in memory.
inline constexpr PixelOrder kNativeOrder{2, 1, 0, 3};

// False for layouts other than the four premultiplied 32-bit ones.
bool PixelOrderForBitmapInfo(GXBitmapInfo info, PixelOrder* out);

// Converts `width` pixels from one layout to another (src and dst may be the same row).
void ConvertRow(const uint8_t* src, PixelOrder from, uint8_t* dst, PixelOrder to, size_t width);

} // namespace gx_detail
