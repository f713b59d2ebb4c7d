/*
 * Makes an opaque white PNG by filling a buffer of four bytes per pixel with 0xFF and writing it
 * through the graphics layer, failing the test if that does not work.
 */
#include "ItemInfoFiles.h"

#include "Platform/Graphics/GXImage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace iteminfotest {

void WriteWhitePNG(const std::filesystem::path& path, size_t width, size_t height) {
    std::vector<uint8_t> pixels(width * height * 4, 0xFF);
    GXImageRef image =
        GXImageCreateWithPixels(width, height, width * 4, kGXImageAlphaPremultipliedLast, pixels.data());
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(GXImageWritePNGToPath(image, path.c_str()), 0);
    GXImageRelease(image);
}

} // namespace iteminfotest
