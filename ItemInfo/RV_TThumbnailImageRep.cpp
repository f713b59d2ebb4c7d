/*
 * Keeps a thumbnail's content rectangle and client properties in a separate data object guarded by
 * the representation's lock. The setters make that object on first use through EnsureDataLocked,
 * while the getters answer empty values when it is absent. The object has no lock of its own, so
 * the representation takes fMonitor around each use. A copied representation refers to the same
 * data object, so a value set through one afterwards shows in the other.
 */
#include "ItemInfo/RV_TThumbnailImageRep.h"

#include <cmath>

QO_DEFINE_CLASS(RV_TInlinePreviewData, QOObject)
QO_END_CLASS

QO_DEFINE_CLASS(RV_TThumbnailImageRep, QOBitmapImageRep)
QO_END_CLASS

namespace {

// Cut toward zero, low 16 bits kept (what is not a finite number reads as 0).
uint16_t Cut(double v) {
    // The bound lies just under 2^63 (about 9.22e18); converting a larger double to int64_t would
    // be undefined.
    if (!std::isfinite(v) || std::fabs(v) >= 9.2e18) return 0;
    // Going through int64_t makes values wrap modulo 65536: -1.5 becomes -1 and then 65535, and
    // 70000.9 becomes 4464.
    return static_cast<uint16_t>(static_cast<int64_t>(std::trunc(v)));
}

} // namespace

QOObject* RV_TInlinePreviewData::copy() const {
    auto* other = static_cast<RV_TInlinePreviewData*>(qoClass()->createInstance());
    if (!other) other = new RV_TInlinePreviewData;
    other->fX = fX, other->fY = fY, other->fWidth = fWidth, other->fHeight = fHeight;
    if (fClientProperties)
        other->fClientProperties =
            TAutoRef<QODictionary*>(static_cast<QODictionary*>(fClientProperties->copy()));
    return other;
}

QORect RV_TInlinePreviewData::contentRect() const {
    return {{double(fX), double(fY)}, {double(fWidth), double(fHeight)}};
}

// Origin and size are cut separately, so edges can move: x 10.7 with width 20.6 reads back as 10
// and 20, which shifts the right edge from 31.3 to 30.
void RV_TInlinePreviewData::setContentRect(const QORect& rect) {
    fX = Cut(rect.origin.x);
    fY = Cut(rect.origin.y);
    fWidth = Cut(rect.size.width);
    fHeight = Cut(rect.size.height);
}

void RV_TInlinePreviewData::setClientProperties(QODictionary* properties) {
    fClientProperties = TQORef<QODictionary>(properties);
}

RV_TThumbnailImageRep* RV_TThumbnailImageRep::initWithGXImage_scaleFactor(GXImageRef image, double scale) {
    if (!initWithGXImage(image)) return nullptr;
    // 512 pixels at scale 2 give 256 points, from which scaleFactor works out 2 again. A scale of
    // zero or less leaves the size as initWithGXImage set it.
    if (image && scale > 0) setSize({GXImageGetWidth(image) / scale, GXImageGetHeight(image) / scale});
    return this;
}

double RV_TThumbnailImageRep::scaleFactor() const {
    return size().width > 0 ? double(pixelsWide()) / size().width : 0;
}

// The caller must already hold fMonitor; a std::mutex cannot be locked twice by one thread, so
// this method does not lock it.
RV_TInlinePreviewData* RV_TThumbnailImageRep::EnsureDataLocked() {
    if (!fInlinePreviewData)
        fInlinePreviewData = TAutoRef<RV_TInlinePreviewData*>((new RV_TInlinePreviewData)->init());
    return fInlinePreviewData.get();
}

QORect RV_TThumbnailImageRep::contentRect() const {
    std::lock_guard<std::mutex> lock(fMonitor);
    return fInlinePreviewData ? fInlinePreviewData->contentRect() : QORect{};
}

void RV_TThumbnailImageRep::setContentRect(const QORect& rect) {
    std::lock_guard<std::mutex> lock(fMonitor);
    EnsureDataLocked()->setContentRect(rect);
}

QODictionary* RV_TThumbnailImageRep::clientProperties() const {
    std::lock_guard<std::mutex> lock(fMonitor);
    return fInlinePreviewData ? fInlinePreviewData->clientProperties() : nullptr;
}

void RV_TThumbnailImageRep::setClientProperties(QODictionary* properties) {
    std::lock_guard<std::mutex> lock(fMonitor);
    EnsureDataLocked()->setClientProperties(properties);
}

QOObject* RV_TThumbnailImageRep::copy() const {
    auto* other = static_cast<RV_TThumbnailImageRep*>(QOBitmapImageRep::copy());
    std::lock_guard<std::mutex> lock(fMonitor);
    // Without data here the copy has none either, and each representation then makes its own at
    // its first set.
    other->fInlinePreviewData = fInlinePreviewData;
    return other;
}
