#include "Shared/TRGXBitmapContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>

namespace {

TEST(TRGXBitmapContext, OwnsZeroedMemoryOfFourBytesPerPixel) {
    TRGXBitmapContext bitmap(10, 3, kGXImageAlphaPremultipliedLast);
    EXPECT_EQ(bitmap.Width(), 10u);
    EXPECT_EQ(bitmap.Height(), 3u);
    EXPECT_EQ(bitmap.BytesPerRow(), 40u);
    ASSERT_NE(bitmap.Bits(), nullptr);
    EXPECT_TRUE(std::all_of(bitmap.Bits(), bitmap.Bits() + 120, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(bitmap.Bounds(), QOMakeRect(0, 0, 10, 3));
    EXPECT_EQ(GXBitmapContextGetData(bitmap.Context()), bitmap.Bits());
    EXPECT_EQ(GXBitmapContextGetAlphaInfo(bitmap.Context()), kGXImageAlphaPremultipliedLast);
}

TEST(TRGXBitmapContext, DrawingLandsInItsOwnMemory) {
    TRGXBitmapContext bitmap(4, 2, kGXImageAlphaPremultipliedLast);
    GXContextSetRGBFillColor(bitmap.Context(), 1, 0, 0, 1);
    GXContextFillRect(bitmap.Context(), QOMakeRect(0, 0, 1, 1)); // the bottom-left pixel
    // Rows are stored top first, so the bottom row is the second one; R, G, B, A in memory.
    const uint8_t* pixel = bitmap.Bits() + bitmap.BytesPerRow();
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 0);
    EXPECT_EQ(pixel[3], 255);
    EXPECT_EQ(bitmap.Bits()[3], 0); // the top-left pixel is untouched
}

TEST(TRGXBitmapContext, AdjustOriginMovesThatPointOntoTheCorner) {
    TRGXBitmapContext bitmap(4, 4, kGXImageAlphaPremultipliedLast);
    bitmap.AdjustOrigin(QOMakePoint(10, 20), 5);
    EXPECT_EQ(bitmap.Bounds(), QOMakeRect(10, 20, 4, 4));
    GXAffineTransform ctm = GXContextGetCTM(bitmap.Context());
    EXPECT_EQ(ctm.tx, -10);
    EXPECT_EQ(ctm.ty, -25);
    // Adjusting again starts from the untranslated drawing, not from the previous adjustment.
    bitmap.AdjustOrigin(QOMakePoint(1, 2), 0);
    ctm = GXContextGetCTM(bitmap.Context());
    EXPECT_EQ(ctm.tx, -1);
    EXPECT_EQ(ctm.ty, -2);
    // A fill at (origin x, origin y) covers the corner pixel at (0, 0): the bottom-left one.
    GXContextSetRGBFillColor(bitmap.Context(), 0, 0, 1, 1);
    GXContextFillRect(bitmap.Context(), QOMakeRect(1, 2, 1, 1));
    EXPECT_EQ(bitmap.Bits()[3 * bitmap.BytesPerRow() + 2], 255);
}

TEST(TRGXBitmapContext, ACreationFailureThrowsOutOfMemory) {
    struct Case {
        const char* what;
        size_t width, height;
        uint32_t alpha;
    } cases[] = {
        {"unpremultiplied alpha", 4, 4, kGXImageAlphaLast},
        {"no pixels", 0, 4, kGXImageAlphaPremultipliedLast},
        {"too wide for the drawing engine", 1u << 20, 1, kGXImageAlphaPremultipliedLast},
        {"byte count past the address range", SIZE_MAX / 2, 3, kGXImageAlphaPremultipliedLast},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(TRGXBitmapContext(c.width, c.height, c.alpha), std::bad_alloc) << c.what;
        EXPECT_THROW(TRGXBitmapContext::CreateGXBitmapContext(c.width, c.height, nullptr, c.alpha),
                     std::bad_alloc)
            << c.what;
    }
}

} // namespace
