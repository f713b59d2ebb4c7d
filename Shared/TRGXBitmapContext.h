// An offscreen bitmap of 32-bit RGB pixels (8 bits per component, width × 4 bytes per row) that
// owns its pixel memory. Image code draws into it and then scans the pixels, for example to find
// the baseline of an image.
#pragma once

#include "Platform/Graphics/GXColor.h"
#include "Platform/Graphics/GXContext.h"
#include "Platform/Object/QOGeometry.h"
#include "Shared/TRef.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class TRGXBitmapContext {
public:
    // A context of width × height pixels over zeroed memory of its own, in the device RGB colour
    // space, with `alphaInfo` as its bitmap information. Throws std::bad_alloc when the context
    // cannot be made; nothing is left allocated then.
    TRGXBitmapContext(size_t width, size_t height, uint32_t alphaInfo);
    TRGXBitmapContext(const TRGXBitmapContext&) = delete;
    TRGXBitmapContext& operator=(const TRGXBitmapContext&) = delete;

    struct ContextAndBits {
        TAutoRef<GXContextRef> context;
        std::unique_ptr<uint8_t[]> bits;
    };
    // Allocates width × 4 × height zero bytes and makes a bitmap context over them. Throws
    // std::bad_alloc (after freeing the memory) when the context cannot be made.
    static ContextAndBits CreateGXBitmapContext(size_t width, size_t height, GXColorSpaceRef colorSpace,
                                                uint32_t alphaInfo);

    // Stores the origin and moves the drawing so that, with an unscaled transformation, the point
    // (origin x, origin y + rowOffset) lands on the bitmap's corner at (0, 0).
    void AdjustOrigin(QOPoint origin, long rowOffset);

    size_t Width() const;
    size_t Height() const;
    size_t BytesPerRow() const;
    uint8_t* Bits() { return fBits.get(); }
    // The stored origin with the pixel width and height.
    QORect Bounds() const;

    GXContextRef Context() const { return fContext; }

private:
    // Destroyed in reverse order: the pixel memory, then the context, then the colour space.
    TRef<GXColorSpaceRef> fColorSpace;
    uint32_t fAlphaInfo = 0;
    TRef<GXContextRef> fContext;
    std::unique_ptr<uint8_t[]> fBits;
    QOPoint fOrigin{};
};
