// TThumbnailExtractorThread: the worker behind one thumbnail controller. It collects the
// controller's requests, and on the concurrent queue "TThumbnailExtractorThread" asks the
// controller's filter which of them the preview service can render, sends those in one batch per
// pass to its own preview-service queue (TOVThumbnailQueue.h), caches every answer and every
// refusal in the thumbnail cache, and hands the new thumbnails of the current size back in batches
// on the main thread: at once when nothing else is outstanding, else after min(most outstanding x
// per-thumbnail delay, 1000 ms). The loop ends after 250 ms without requests.
//
// Locks: the worker's lock (its request queue's mutex), then the preview-service queue's;
// deliveries run on the main thread with no lock held. Callbacks hold the worker weakly.
#pragma once

#include "ItemInfo/TOVThumbnailQueue.h"
#include "ItemInfo/TThumbnailExtractorData.h"
#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"
#include "Shared/TRef.h"
#include "Shared/TRunAfter.h"
#include "Shared/TThreadSafeQueue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QODispatchQueue;

class TThumbnailExtractorThread : public std::enable_shared_from_this<TThumbnailExtractorThread> {
public:
    using TFilterFunction = std::function<bool(const TRENode&, uint32_t)>;
    using TUpdateFunction = std::function<void(const std::vector<TThumbnailExtractorData>&)>;

    // One queued request; the same request (node, size and scale) is queued once.
    struct TThumbnailQueueData {
        TThumbnailQueueData() = default;
        TThumbnailQueueData(const TRENode& node, const TRENode& container, uint32_t size, double scale,
                            uint32_t interpolationQuality, bool lowQuality);
        friend bool operator==(const TThumbnailQueueData& a, const TThumbnailQueueData& b) {
            return a.fNode == b.fNode && a.fSize == b.fSize && a.fScale == b.fScale;
        }

        TRENode fNode;
        TRENode fContainer;
        uint32_t fSize = 16;
        double fScale = 1;
        uint32_t fInterpolationQuality = 0;
        bool fLowQuality = false;
    };
    using TThumbnailQueue = TThreadSafeQueue<TThumbnailQueueData>;

    static std::shared_ptr<TThumbnailExtractorThread> MakeInstance(const TFilterFunction& filter,
                                                                   const TUpdateFunction& update,
                                                                   TQueueStyle style, bool iconified);
    ~TThumbnailExtractorThread();
    TThumbnailExtractorThread(const TThumbnailExtractorThread&) = delete;
    TThumbnailExtractorThread& operator=(const TThumbnailExtractorThread&) = delete;

    void Enqueue(const TRENode& node, const TRENode& container, double scale, uint32_t interpolationQuality,
                 bool lowQuality);
    // Whether a request of the node is queued or in flight.
    bool IsPending(const TRENode& node);
    // Drops the nodes' queued requests, in-flight requests and pending results.
    void Cancel(const TRENodeVector& nodes);
    // For good: nothing more is sent, cached or delivered.
    void Quit();
    // A new size drops the work of every other size.
    void SetThumbnailSize(uint32_t size);
    void SetPerThumbCoalesceCompletionDelay(int64_t milliseconds);

    // Stores the record in the thumbnail cache when it has an entry at the size and scale; whether
    // it was stored.
    static bool AddThumbnailToCache(const TThumbnailExtractorData& data, const TRENode& container,
                                    uint32_t size, double scale);

    // -- Tests.
    size_t QueuedCountForTesting();
    size_t PendingResultCountForTesting();
    uint64_t MostInFlightForTesting();
    bool IsRunningForTesting();
    std::shared_ptr<TOVThumbnailQueue> ThumbnailQueueForTesting() const { return fThumbnailQueue; }
    // The delay of the delivery timer last posted, in milliseconds (-1 before any).
    int64_t LastDeliveryDelayForTesting();
    uint32_t ThumbnailSizeForTesting();

private:
    TThumbnailExtractorThread(const TFilterFunction& filter, const TUpdateFunction& update, TQueueStyle style,
                              bool iconified);

    void Main();
    void OVThumbnailCompletionCallback(const IOVThumbnailData& answer);
    void ProcessThumbnail(const TThumbnailExtractorData& record, const TRENode& container, uint32_t size,
                          double scale);
    // The caller holds the lock; answers the delivery to run after the lock is released (empty
    // when there is nothing to deliver).
    rstd::unique_function<void()> PrepareDeliveryPriv();
    void DeliveryTimerFired();
    void QuitPriv();
    void SetThumbnailSizePriv(uint32_t size);
    void PrunePriv();

    TAutoRef<QODispatchQueue*> fWorkerQueue;
    uint32_t fThumbnailSize;
    const bool fIconified;
    TThumbnailQueue fQueue;
    // Under the worker's lock (fQueue's mutex).
    bool fQuit = false;
    bool fNotRunning = true;
    std::shared_ptr<TOVThumbnailQueue> fThumbnailQueue;
    std::vector<TThumbnailExtractorData> fPendingResults;
    uint64_t fMostInFlight = 0;
    int64_t fPerThumbCoalesceCompletionDelay = 1;
    int64_t fLastDeliveryDelay = -1;
    TRunAfterToken fDeliveryTimer;
    TFilterFunction fFilter;
    TUpdateFunction fUpdate;
};
