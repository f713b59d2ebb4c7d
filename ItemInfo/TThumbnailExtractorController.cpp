#include "ItemInfo/TThumbnailExtractorController.h"

#include "ItemInfo/TThumbnailExtractorData.h"

#include <algorithm>

QO_DEFINE_PROTOCOL(TThumbnailExtractorDelegate,
                   {"fetchIconifiedThumbnails",
                    "invalidateThumbnailForKeyNodes:", "thumbnailTargetNodeForNode:"})

// ---------------------------------------------------------------------------------------------
// TThumbnailExtractor

uint32_t TThumbnailExtractor::NormalizeThumbnailSize(uint32_t size) {
    size = std::clamp(size, kThumbnailSizeMin, kThumbnailSizeMax);
    return (size + 3) / 4 * 4; // the bounds are multiples of 4, so this stays inside them
}

uint32_t TThumbnailExtractor::ThumbnailSize() const {
    std::lock_guard lock(fLock);
    return fThumbnailSize;
}

void TThumbnailExtractor::SetThumbnailSize(uint32_t size) {
    const uint32_t normalized = NormalizeThumbnailSize(size);
    std::lock_guard lock(fLock);
    fThumbnailSize = normalized; // no worker to pass it on to
}

// ---------------------------------------------------------------------------------------------
// TThumbnailExtractorController

TThumbnailExtractorController::TThumbnailExtractorController(TThumbnailExtractorDelegate* delegate,
                                                             TQueueStyle style, int64_t delay)
    : TThumbnailExtractor(style, delay), fDelegate(delegate) {}

std::shared_ptr<TThumbnailExtractorController>
TThumbnailExtractorController::MakeInstance(TThumbnailExtractorDelegate* delegate, TQueueStyle style,
                                            int64_t delayMilliseconds) {
    // There is no thumbnail cache to register with, and no worker that would ask the delegate
    // whether thumbnails are iconified.
    return std::shared_ptr<TThumbnailExtractorController>(
        new TThumbnailExtractorController(delegate, style, delayMilliseconds));
}

TThumbnailExtractorController::~TThumbnailExtractorController() = default;

bool TThumbnailExtractorController::GetOrCreateThumbnail(const TRENode&, const TRENode&, double,
                                                         QOImageInterpolation, TThumbnailExtractorData& out,
                                                         bool) {
    out.Clear();
    std::lock_guard lock(fLock);
    ++fRequestCount;
    return false;
}

bool TThumbnailExtractorController::IsPending(const TRENode&) const {
    return false;
}

void TThumbnailExtractorController::CancelThumbnail(const TRENode&) {}

void TThumbnailExtractorController::RegisterContainerWithThumbnailCache(const TRENode& container) {
    if (!container) return;
    std::lock_guard lock(fLock);
    ++fRegisteredContainers[container];
}

void TThumbnailExtractorController::UnregisterContainerWithThumbnailCache(const TRENode& container) {
    std::lock_guard lock(fLock);
    auto it = fRegisteredContainers.find(container);
    if (it == fRegisteredContainers.end()) return;
    if (--it->second == 0) fRegisteredContainers.erase(it);
}

uint64_t TThumbnailExtractorController::ThumbnailRequestCount() const {
    std::lock_guard lock(fLock);
    return fRequestCount;
}

int TThumbnailExtractorController::RegistrationCount(const TRENode& container) const {
    std::lock_guard lock(fLock);
    auto it = fRegisteredContainers.find(container);
    return it == fRegisteredContainers.end() ? 0 : it->second;
}

size_t TThumbnailExtractorController::RegisteredContainerCount() const {
    std::lock_guard lock(fLock);
    return fRegisteredContainers.size();
}
