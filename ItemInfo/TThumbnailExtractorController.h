// TThumbnailExtractorController: a view's handle on thumbnail generation. The view asks it for a
// node's thumbnail at the view's thumbnail size and scale, and registers the containers it shows
// so that their cached thumbnails are kept.
//
// There is no thumbnail generator and no thumbnail cache: a request is counted and answers
// that nothing was found, nothing is queued (so nothing is ever pending), registrations are only
// counted, and the delegate is never called. The size rules are the real ones.
#pragma once

#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Object/QOObject.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TThreadSafeQueue.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

class TThumbnailExtractorData;

// The view's side of thumbnail generation; every operation is required.
class TThumbnailExtractorDelegate : public virtual QOProtocol {
    QO_PROTOCOL(TThumbnailExtractorDelegate)
public:
    // Whether thumbnails are made framed like an icon.
    virtual bool fetchIconifiedThumbnails() = 0;
    // The thumbnails of these key nodes changed: the view redraws them and asks again.
    virtual void invalidateThumbnailForKeyNodes(const TRENodeVector& nodes) = 0;
    // The node under which the thumbnail of a shown node is cached.
    virtual TRENode thumbnailTargetNodeForNode(const TRENode& node) = 0;
};

// The size a controller makes thumbnails at. Safe from any thread.
class TThumbnailExtractor {
public:
    static constexpr uint32_t kThumbnailSizeMin = 16;
    static constexpr uint32_t kThumbnailSizeMax = 512;

    // Clamped to 16..512, then raised to the next multiple of 4 (17 gives 20, 600 gives 512, 0
    // gives 16).
    static uint32_t NormalizeThumbnailSize(uint32_t size);

    uint32_t ThumbnailSize() const;
    // Stores the normalized size.
    void SetThumbnailSize(uint32_t size);

    TQueueStyle QueueStyle() const { return fQueueStyle; }
    int64_t PerThumbCoalesceCompletionDelay() const { return fPerThumbCoalesceCompletionDelay; }

protected:
    TThumbnailExtractor(TQueueStyle style, int64_t delayMilliseconds)
        : fQueueStyle(style), fPerThumbCoalesceCompletionDelay(delayMilliseconds) {}
    ~TThumbnailExtractor() = default;

    mutable std::mutex fLock;

private:
    const TQueueStyle fQueueStyle;
    uint32_t fThumbnailSize = kThumbnailSizeMin; // under fLock
    const int64_t fPerThumbCoalesceCompletionDelay;
};

class TThumbnailExtractorController : public TThumbnailExtractor {
public:
    // The delay per thumbnail in flight before results are delivered, for browser views (ms).
    static constexpr int64_t kDefaultPerThumbCoalesceCompletionDelay = 1;

    // A controller of the delegate (held weakly), with the queue order and the delivery delay in
    // milliseconds; its size starts at 16.
    static std::shared_ptr<TThumbnailExtractorController>
    MakeInstance(TThumbnailExtractorDelegate* delegate, TQueueStyle style, int64_t delayMilliseconds);
    ~TThumbnailExtractorController();
    TThumbnailExtractorController(const TThumbnailExtractorController&) = delete;
    TThumbnailExtractorController& operator=(const TThumbnailExtractorController&) = delete;

    // Whether a thumbnail record of the node was found (then in `out`). `out` is cleared first.
    // Without a cache nothing is ever found, and nothing is queued: answers false.
    bool GetOrCreateThumbnail(const TRENode& node, const TRENode& container, double scale,
                              QOImageInterpolation quality, TThumbnailExtractorData& out, bool lookupOnly);
    // Whether a thumbnail of the node is queued or being made: never, without a generator.
    bool IsPending(const TRENode& node) const;
    // Drops the node's queued or running request: nothing is ever queued without a generator,
    // so there is nothing to cancel.
    void CancelThumbnail(const TRENode& node);

    // A registered container's thumbnails are not purged from the cache. Registrations are
    // counted: a container stays registered until it is unregistered as often as it was
    // registered; unregistering a container that is not registered does nothing.
    void RegisterContainerWithThumbnailCache(const TRENode& container);
    void UnregisterContainerWithThumbnailCache(const TRENode& container);

    // The delegate while it lives (and is not torn down), else null.
    TThumbnailExtractorDelegate* Delegate() const { return fDelegate.Lock(); }

    // For tests: the number of GetOrCreateThumbnail calls, and a container's registration count
    // (0 when it is not registered) and the number of registered containers.
    uint64_t ThumbnailRequestCount() const;
    int RegistrationCount(const TRENode& container) const;
    size_t RegisteredContainerCount() const;

private:
    TThumbnailExtractorController(TThumbnailExtractorDelegate* delegate, TQueueStyle style, int64_t delay);

    TQOWeakPtr<TThumbnailExtractorDelegate> fDelegate;
    // Under fLock.
    uint64_t fRequestCount = 0;
    std::unordered_map<TRENode, int> fRegisteredContainers;
};
