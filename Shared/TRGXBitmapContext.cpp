/*
 * Allocates zeroed pixels, wraps a graphics context around them and keeps both together. The
 * constructor takes the pair from CreateGXBitmapContext, then has AdjustOrigin set the starting
 * translation. Sizes are read back from the context, and Bounds joins them to the stored origin.
 */
#include "Shared/TRGXBitmapContext.h"

#include <limits>
#include <new>
#include <utility>

TRGXBitmapContext::TRGXBitmapContext(size_t width, size_t height, uint32_t alphaInfo)
    : fColorSpace(TAutoRef<GXColorSpaceRef>(GXColorSpaceCreateDeviceRGB())), fAlphaInfo(alphaInfo) {
    ContextAndBits created = CreateGXBitmapContext(width, height, fColorSpace, fAlphaInfo);
    fContext = std::move(created.context);
    fBits = std::move(created.bits);
    AdjustOrigin(QOPoint{0, 0}, 0);
}

TRGXBitmapContext::ContextAndBits TRGXBitmapContext::CreateGXBitmapContext(size_t width, size_t height,
                                                                           GXColorSpaceRef colorSpace,
                                                                           uint32_t alphaInfo) {
    // A size whose byte count does not fit in memory's address range cannot be allocated.
    constexpr size_t kMax = std::numeric_limits<size_t>::max();
    // Dividing keeps the test itself from wrapping: the first half proves that width * 4 fits
    // before the second uses it, and a zero height skips the division.
    if (width > kMax / 4 || (height != 0 && width * 4 > kMax / height)) throw std::bad_alloc();
    const size_t bytesPerRow = width * 4;
    std::unique_ptr<uint8_t[]> bits(new uint8_t[bytesPerRow * height]());
    TAutoRef<GXContextRef> context(
        GXBitmapContextCreate(bits.get(), width, height, 8, bytesPerRow, colorSpace, alphaInfo));
    if (!context) throw std::bad_alloc(); // the memory goes with `bits`
    return ContextAndBits{std::move(context), std::move(bits)};
}

void TRGXBitmapContext::AdjustOrigin(QOPoint origin, long rowOffset) {
    fOrigin = origin;
    const double y = static_cast<double>(rowOffset) + origin.y;
    const GXAffineTransform ctm = GXContextGetCTM(fContext);
    // Cancelling the current translation makes the move absolute, so repeated calls do not add up:
    // with tx at -10 and a new origin x of 30, the shift is -20 and tx ends at -30.
    GXContextTranslateCTM(fContext, -ctm.tx - origin.x, -ctm.ty - y);
}

size_t TRGXBitmapContext::Width() const {
    return GXBitmapContextGetWidth(fContext);
}

size_t TRGXBitmapContext::Height() const {
    return GXBitmapContextGetHeight(fContext);
}

size_t TRGXBitmapContext::BytesPerRow() const {
    return GXBitmapContextGetBytesPerRow(fContext);
}

QORect TRGXBitmapContext::Bounds() const {
    return QOMakeRect(fOrigin.x, fOrigin.y, static_cast<double>(Width()), static_cast<double>(Height()));
}
