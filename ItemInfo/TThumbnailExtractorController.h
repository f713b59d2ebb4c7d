// TThumbnailExtractorController: a view's handle on thumbnail generation. The view asks it for a
// node's thumbnail at the view's thumbnail size and screen scale; it answers at once from the
// process-wide thumbnail cache (TThumbnailCache.h) and, when the cache holds nothing good enough,
// queues a request with its worker (TThumbnailExtractorThread.h), made at the first request. New
// thumbnails are announced to the delegate on the main thread; the view asks again and finds them
// in the cache. The view registers the containers it shows so that their thumbnails are kept.
//
// Locks: the controller's lock, then the worker's, then the preview-service queue's. Callbacks
// hold the controller and the delegate weakly.
#pragma once

#include "ItemInfo/TNodeKeyCache.h"
#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Object/QOObject.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TThreadSafeQueue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>
#include <vector>

class TThumbnailExtractorData;
class TThumbnailExtractorThread;

// The view's side of thumbnail generation; every operation is required.
class TThumbnailExtractorDelegate : public virtual QOProtocol {
    QO_PROTOCOL(TThumbnailExtractorDelegate)
public:
    // Whether thumbnails are made framed like an icon (asked once, when the controller is made).
    virtual bool fetchIconifiedThumbnails() = 0;
    // The thumbnails of these key nodes changed: the view redraws them and asks again.
    virtual void invalidateThumbnailForKeyNodes(const TRENodeVector& nodes) = 0;
    // The node under which the thumbnail of a shown node is cached.
    virtual TRENode thumbnailTargetNodeForNode(const TRENode& node) = 0;
};

// The size thumbnails are made at and the worker that makes them. Safe from any thread.
class TThumbnailExtractor {
public:
    using TFilterFunction = std::function<bool(const TRENode&, uint32_t)>;
    using TUpdateFunction = std::function<void(const std::vector<TThumbnailExtractorData>&)>;

    static constexpr uint32_t kThumbnailSizeMin = 16;
    static constexpr uint32_t kThumbnailSizeMax = 512;

    // Clamped to 16..512, then raised to the next multiple of 4 (17 gives 20, 600 gives 512, 0
    // gives 16).
    static uint32_t NormalizeThumbnailSize(uint32_t size);

    uint32_t ThumbnailSize() const;
    // Stores the normalized size and passes a change on to the worker.
    void SetThumbnailSize(uint32_t size);

    TQueueStyle QueueStyle() const { return fQueueStyle; }
    int64_t PerThumbCoalesceCompletionDelay() const { return fPerThumbCoalesceCompletionDelay; }
    bool Iconified() const { return fIconified; }

    // Makes the worker when there is none, then queues one request per scale, ascending.
    void Enqueue(const TRENode& node, const TRENode& container, const std::set<double>& scales,
                 uint32_t interpolationQuality, bool lowQuality);
    bool IsPending(const TRENode& node) const;
    void Cancel(const TRENodeVector& nodes);
    // Ends and drops the worker; the next request makes a new one.
    void Quit();

    // Tests: the worker, while there is one.
    std::shared_ptr<TThumbnailExtractorThread> WorkerForTesting() const;

protected:
    TThumbnailExtractor(TQueueStyle style, int64_t delayMilliseconds, bool iconified)
        : fQueueStyle(style), fPerThumbCoalesceCompletionDelay(delayMilliseconds), fIconified(iconified) {}
    ~TThumbnailExtractor();

    mutable std::mutex fLock;
    // Under fLock.
    TFilterFunction fFilter;
    TUpdateFunction fUpdate;

private:
    std::shared_ptr<TThumbnailExtractorThread> fWorker; // under fLock
    const TQueueStyle fQueueStyle;
    uint32_t fThumbnailSize = kThumbnailSizeMin; // under fLock
    const int64_t fPerThumbCoalesceCompletionDelay;
    const bool fIconified;
};

class TThumbnailExtractorController : public TThumbnailExtractor, public INodeKeyCachePerVolumeClient {
public:
    // The delay per thumbnail in flight before results are delivered, for browser views (ms).
    static constexpr int64_t kDefaultPerThumbCoalesceCompletionDelay = 1;

    // A controller of the delegate (held weakly), with the queue order and the delivery delay in
    // milliseconds; its size starts at 16. It is a client of the thumbnail cache while it lives.
    static std::shared_ptr<TThumbnailExtractorController>
    MakeInstance(TThumbnailExtractorDelegate* delegate, TQueueStyle style, int64_t delayMilliseconds);
    ~TThumbnailExtractorController() override;
    TThumbnailExtractorController(const TThumbnailExtractorController&) = delete;
    TThumbnailExtractorController& operator=(const TThumbnailExtractorController&) = delete;

    // Whether the cache holds a record of the node (then in `out`, which is cleared first). A
    // scale of 0 or less stands for every scale of the attached screens. Unless `lookupOnly` is
    // set or the node is not fully formed, queues what the record lacks at the current size: a
    // stale or missing entry at full quality when a substitute could be shown, else low quality.
    bool GetOrCreateThumbnail(const TRENode& node, const TRENode& container, double scale,
                              QOImageInterpolation quality, TThumbnailExtractorData& out, bool lookupOnly);
    bool IsPending(const TRENode& node) const { return TThumbnailExtractor::IsPending(node); }
    void CancelThumbnail(const TRENode& node);
    void CancelThumbnails(const TRENodeVector& nodes);

    // A registered container's thumbnails are not purged from the cache. Unregistering also ends
    // the worker, so the next request starts a fresh one.
    void RegisterContainerWithThumbnailCache(const TRENode& container);
    void UnregisterContainerWithThumbnailCache(const TRENode& container);

    // The worker's filter: whether the preview service may make a thumbnail of the node at the
    // size.
    static bool FilterThumbnailCallback(const TRENode& node, uint32_t size);
    // Main thread: the nodes of the delivered records, told to the delegate.
    void UpdateThumbnailCallback(const std::vector<TThumbnailExtractorData>& results);
    void InvalidateThumbnails(const TRENodeVector& nodes);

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
