/*
 * Turns queued thumbnail requests into cached records and batched deliveries. Enqueue starts a
 * loop on the worker queue; each pass takes requests out, filters them and sends the accepted ones
 * to the preview-service queue. The answers return through a completion callback, become records,
 * go into the cache and gather as pending results until a delivery hands them to the update
 * function. Request queue, pending results, timer and flags share one mutex, which is released
 * before the filter, the cache or the update function is called. Methods ending in Priv expect the
 * caller to hold it.
 */
#include "ItemInfo/TThumbnailExtractorThread.h"

#include "ItemInfo/RV_TThumbnailImageRep.h"
#include "ItemInfo/TPreviewUtils.h"
#include "ItemInfo/TThumbnailCache.h"
#include "ItemInfo/TThumbnailExtractorController.h"
#include "Platform/RunLoop/QODispatch.h"
#include "Shared/CallOnMainThread.h"

#include <algorithm>
#include <chrono>
#include <unordered_set>

namespace {

// How long Main waits for requests before it ends.
constexpr int64_t kIdleWaitMicroseconds = 250000;
// The longest a result waits for its delivery.
constexpr int64_t kMaximumDeliveryDelay = 1000;

} // namespace

// The size is normalized here because pruning compares fSize with the worker's normalized size; an
// unnormalized value would be dropped as belonging to another size.
TThumbnailExtractorThread::TThumbnailQueueData::TThumbnailQueueData(const TRENode& node,
                                                                    const TRENode& container, uint32_t size,
                                                                    double scale,
                                                                    uint32_t interpolationQuality,
                                                                    bool lowQuality)
    : fNode(node), fContainer(container), fSize(TThumbnailExtractor::NormalizeThumbnailSize(size)),
      fScale(scale), fInterpolationQuality(interpolationQuality), fLowQuality(lowQuality) {}

std::shared_ptr<TThumbnailExtractorThread>
TThumbnailExtractorThread::MakeInstance(const TFilterFunction& filter, const TUpdateFunction& update,
                                        TQueueStyle style, bool iconified) {
    // The constructor is private, so std::make_shared could not reach it. Shared ownership must
    // exist before weak references to the worker can be made, hence the callback is connected here
    // and not in the constructor.
    std::shared_ptr<TThumbnailExtractorThread> worker(
        new TThumbnailExtractorThread(filter, update, style, iconified));
    std::weak_ptr<TThumbnailExtractorThread> weak = worker;
    // The worker owns the preview-service queue, which holds this callback. A strong reference in
    // it would form a cycle and the worker would never be destroyed.
    worker->fThumbnailQueue->SetThumbnailCompletionCallback(
        [weak](const IOVThumbnailData& answer) {
            if (auto living = weak.lock()) living->OVThumbnailCompletionCallback(answer);
        },
        worker->fWorkerQueue.get());
    return worker;
}

TThumbnailExtractorThread::TThumbnailExtractorThread(const TFilterFunction& filter,
                                                     const TUpdateFunction& update, TQueueStyle style,
                                                     bool iconified)
    : fWorkerQueue(QODispatchQueue::Create("TThumbnailExtractorThread",
                                           QODispatchQueueAttr::Concurrent(kQOQoSClassUserInitiated, -1))),
      fThumbnailSize(TThumbnailExtractor::NormalizeThumbnailSize(0)), fIconified(iconified), fQueue(style),
      fThumbnailQueue(TOVThumbnailQueue::MakeInstance()), fFilter(filter), fUpdate(update) {}

TThumbnailExtractorThread::~TThumbnailExtractorThread() {
    Quit();
}

// The size is not a parameter: a request takes the size current under the lock, so a size change
// either precedes it or prunes it.
void TThumbnailExtractorThread::Enqueue(const TRENode& node, const TRENode& container, double scale,
                                        uint32_t interpolationQuality, bool lowQuality) {
    std::lock_guard<std::mutex> lock(fQueue.Mutex());
    if (fQuit) return;
    fQueue.Enqueue(
        TThumbnailQueueData(node, container, fThumbnailSize, scale, interpolationQuality, lowQuality));
    // One loop serves all requests. The worker queue is concurrent, so without this flag, tested
    // and cleared under the lock, a second Enqueue could start a second Main beside the first.
    if (!fNotRunning) return;
    fNotRunning = false;
    std::weak_ptr<TThumbnailExtractorThread> weak = weak_from_this();
    // Until the block runs, the pending start does not keep the worker alive. Once it runs, its
    // strong reference holds the worker until Main returns, so the destructor cannot run under the
    // loop.
    fWorkerQueue.get()->async([weak] {
        if (auto worker = weak.lock()) worker->Main();
    });
}

// Each pass waits for requests, takes them under the lock, then filters them and sends the batch
// without it. The loop ends on Quit or after an idle wait, and the next Enqueue starts a new one.
void TThumbnailExtractorThread::Main() {
    TFilterFunction filter;
    bool filterCopied = false;
    for (;;) {
        QOAutoreleasePool pool;
        std::vector<TThumbnailQueueData> taken;
        {
            std::lock_guard<std::mutex> lock(fQueue.Mutex());
            if (fQuit) return;
            if (fQueue.Empty()) {
                const bool timedOut = fQueue.WaitForChange(kIdleWaitMicroseconds);
                // A request that came in as the wait timed out keeps the loop going: the next
                // Enqueue would not start one while the flag was still clear.
                fNotRunning = timedOut && fQueue.Empty();
                // Quit may have run during the wait, so the flag read before it no longer counts.
                if (fQuit) return;
            }
            if (fNotRunning) return;
            // The wait can end with nothing queued, for instance when a request was cancelled
            // right after it came in; the loop then waits afresh.
            if (fQueue.Empty()) continue;
            if (!filterCopied) {
                // Copied under the lock because QuitPriv clears fFilter. The local copy stays
                // callable without the lock for the rest of this loop.
                filter = fFilter;
                filterCopied = true;
            }
            fQueue.Dequeue(taken);
        }

        std::vector<std::unique_ptr<IOVThumbnailData>> batch;
        for (const TThumbnailQueueData& request : taken) {
            // A node that is not fully formed is dropped without a cache entry, so it is not
            // recorded as tried and can be requested again later.
            if (request.fNode.IsFullyFormed()) {
                if (filter && filter(request.fNode, request.fSize)) {
                    batch.push_back(std::make_unique<TOVThumbnailData<TRENode>>(
                        request.fNode, request.fSize, request.fScale, request.fInterpolationQuality,
                        request.fLowQuality, fIconified, request.fContainer));
                } else {
                    // Tried without result: not asked again at this size and scale while cached.
                    const TThumbnailExtractorData refused(request.fNode, nullptr, request.fSize,
                                                          request.fScale);
                    AddThumbnailToCache(refused, request.fContainer, request.fSize, request.fScale);
                }
            }
            // Filtering may take long, so Quit is looked for after each request; the batch
            // gathered so far is then discarded unsent.
            std::lock_guard<std::mutex> lock(fQueue.Mutex());
            if (fQuit) return;
        }
        if (!batch.empty()) fThumbnailQueue->Enqueue(std::move(batch));
    }
}

bool TThumbnailExtractorThread::AddThumbnailToCache(const TThumbnailExtractorData& data,
                                                    const TRENode& container, uint32_t size, double scale) {
    // An entry without a representation passes this test too, which is how refusals and failed
    // answers reach the cache.
    if (!data.IsInitialized(size, scale)) return false;
    std::shared_ptr<TThumbnailCache> cache =
        TThumbnailCache::GlobalThumbnailCache(kThumbnailCacheTypeThumbnails);
    if (!cache) return false;
    return cache->Add(data.Node(), container, data);
}

void TThumbnailExtractorThread::OVThumbnailCompletionCallback(const IOVThumbnailData& answer) {
    OVThumbnailRepresentation* rep = answer.OVThumbnailRep();
    TQORef<RV_TThumbnailImageRep> imageRep;
    if (rep && rep->GXImage())
        imageRep =
            TPreviewUtils::CreateThumbnailImageRepFromGXImage(rep->GXImage(), answer.Scale(), fIconified);
    // A failed answer still makes a record, with an entry but no representation, so the cache
    // remembers the attempt.
    TThumbnailExtractorData record(answer.Node(), imageRep.get(), answer.Size(), answer.Scale());
    if (answer.Node() && rep && imageRep) {
        if (OVThumbnailGeneratedProperties* generated = rep->generatedProperties())
            record.SetClientProperties(generated->properties(), answer.Size(), answer.Scale());
        const QORect pixels = rep->contentRect();
        // The content rectangle arrives in pixels and is stored in points: a width of 256 at scale
        // 2 becomes 128. A scale of 0 or less divides by 1.
        const double scale = answer.Scale() > 0 ? answer.Scale() : 1;
        record.SetContentRect(QORect{{pixels.origin.x / scale, pixels.origin.y / scale},
                                     {pixels.size.width / scale, pixels.size.height / scale}},
                              answer.Size(), answer.Scale());
        record.SetIconFlavor(rep->iconFlavor());
    }
    // A low-quality image is usable at once but stored as stale, so IsStale still answers true for
    // it. This must follow the constructor, which stores the entry as not stale.
    if (answer.LowQuality() && imageRep && rep->type() == kOVThumbnailRepresentationKindLowQualityThumbnail)
        record.MarkAsStale();
    // The container travels with the request as its user value; an answer of another type gets a
    // nil container.
    const auto* typed = dynamic_cast<const TOVThumbnailData<TRENode>*>(&answer);
    ProcessThumbnail(record, typed ? typed->UserValue() : TRENode(), answer.Size(), answer.Scale());
}

// A record the cache does not take is not delivered either. The delivery is prepared under the
// lock but started after its release, so the update function may call back into the worker.
void TThumbnailExtractorThread::ProcessThumbnail(const TThumbnailExtractorData& record,
                                                 const TRENode& container, uint32_t size, double scale) {
    if (!AddThumbnailToCache(record, container, size, scale)) return;
    rstd::unique_function<void()> delivery;
    {
        std::lock_guard<std::mutex> lock(fQueue.Mutex());
        if (fQuit) return;
        // An answer without an image, or for an earlier size, is cached but not delivered. It
        // still goes through the steps below, since it may be the last one that waiting results
        // depend on.
        if (record.Thumbnail(size, scale) && size == fThumbnailSize) fPendingResults.push_back(record);
        const uint64_t inFlight = fThumbnailQueue->Size();
        const uint64_t queued = fQueue.Size();
        // The extra 1 is the answer in hand: 3 in flight and 2 queued give 6. The peak is kept
        // until the next delivery, so the delay reflects the whole burst and not its tail.
        fMostInFlight = std::max<uint64_t>(fMostInFlight, inFlight + queued + 1);
        if (fPendingResults.empty()) return;
        if (inFlight == 0 && queued == 0) {
            delivery = PrepareDeliveryPriv();
        } else if (fDeliveryTimer.Expired()) {
            const int64_t delay = std::min<int64_t>(int64_t(fMostInFlight) * fPerThumbCoalesceCompletionDelay,
                                                    kMaximumDeliveryDelay);
            fLastDeliveryDelay = delay;
            std::weak_ptr<TThumbnailExtractorThread> weak = weak_from_this();
            fDeliveryTimer = TRunAfter::Post(std::chrono::duration<double>(double(delay) / 1000.0), [weak] {
                if (auto worker = weak.lock()) worker->DeliveryTimerFired();
            });
        }
    }
    if (delivery) CallOnMainThreadHelper(std::move(delivery), true);
}

rstd::unique_function<void()> TThumbnailExtractorThread::PrepareDeliveryPriv() {
    rstd::unique_function<void()> delivery;
    if (!fQuit && !fPendingResults.empty()) {
        std::vector<TThumbnailExtractorData> results = std::move(fPendingResults);
        fPendingResults.clear();
        // The delivery owns the results and a copy of the update function, so it touches no worker
        // state when it runs without the lock.
        delivery = [update = fUpdate, results = std::move(results)] {
            if (update) update(results);
        };
    }
    // The peak and timer belong to the burst just ended; the next one starts from zero and may
    // post its own timer.
    fMostInFlight = 0;
    TRunAfter::Cancel(fDeliveryTimer, true);
    fDeliveryTimer = TRunAfterToken();
    return delivery;
}

void TThumbnailExtractorThread::DeliveryTimerFired() {
    rstd::unique_function<void()> delivery;
    {
        std::lock_guard<std::mutex> lock(fQueue.Mutex());
        delivery = PrepareDeliveryPriv();
    }
    // Empty when Cancel, a size change or Quit removed the results before the timer fired.
    if (delivery) delivery();
}

void TThumbnailExtractorThread::SetThumbnailSize(uint32_t size) {
    std::lock_guard<std::mutex> lock(fQueue.Mutex());
    SetThumbnailSizePriv(size);
}

void TThumbnailExtractorThread::SetThumbnailSizePriv(uint32_t size) {
    const uint32_t normalized = TThumbnailExtractor::NormalizeThumbnailSize(size);
    // Sizes that normalize to the same value keep their outstanding work.
    if (normalized == fThumbnailSize) return;
    fThumbnailSize = normalized;
    PrunePriv();
}

void TThumbnailExtractorThread::PrunePriv() {
    if (fQuit) return;
    const uint32_t size = fThumbnailSize;
    // Work of an old size can sit in three places: in flight, queued, or answered and awaiting
    // delivery. Each is cleared under the same lock. Thumbnails already cached stay there.
    fThumbnailQueue->CancelMatching([size](const IOVThumbnailData& data) { return data.Size() != size; });
    fQueue.EraseIf([size](const TThumbnailQueueData& request) { return request.fSize != size; });
    std::erase_if(fPendingResults, [size](const TThumbnailExtractorData& record) {
        return record.ScaleFactors(size).empty();
    });
}

void TThumbnailExtractorThread::SetPerThumbCoalesceCompletionDelay(int64_t milliseconds) {
    std::lock_guard<std::mutex> lock(fQueue.Mutex());
    fPerThumbCoalesceCompletionDelay = milliseconds;
}

void TThumbnailExtractorThread::Cancel(const TRENodeVector& nodes) {
    std::lock_guard<std::mutex> lock(fQueue.Mutex());
    if (fQuit || nodes.empty()) return;
    // A set keeps each lookup short, as every outstanding item is checked against it.
    const std::unordered_set<TRENode> cancelled(nodes.begin(), nodes.end());
    fQueue.EraseIf([&](const TThumbnailQueueData& request) { return cancelled.count(request.fNode) != 0; });
    fThumbnailQueue->CancelMatching(
        [&](const IOVThumbnailData& data) { return cancelled.count(data.Node()) != 0; });
    std::erase_if(fPendingResults,
                  [&](const TThumbnailExtractorData& record) { return cancelled.count(record.Node()) != 0; });
}

bool TThumbnailExtractorThread::IsPending(const TRENode& node) {
    std::lock_guard<std::mutex> lock(fQueue.Mutex());
    if (fQuit) return false;
    if (fQueue.AnyOf([&](const TThumbnailQueueData& request) { return request.fNode == node; })) return true;
    return fThumbnailQueue->IsPendingMatching(
        [&](const IOVThumbnailData& data) { return data.Node() == node; });
}

void TThumbnailExtractorThread::Quit() {
    std::lock_guard<std::mutex> lock(fQueue.Mutex());
    QuitPriv();
}

// Repeated calls do nothing, so an explicit Quit followed by the destructor is fine. The flag
// makes Main return at its next check and stops Enqueue from starting another loop; dropping both
// functions releases what they captured.
void TThumbnailExtractorThread::QuitPriv() {
    if (fQuit) return;
    fQuit = true;
    fFilter = nullptr;
    fUpdate = nullptr;
    fThumbnailQueue->Quit();
    fQueue.Clear();
    fPendingResults.clear();
    fMostInFlight = 0;
    TRunAfter::Cancel(fDeliveryTimer, true);
    fDeliveryTimer = TRunAfterToken();
}

size_t TThumbnailExtractorThread::QueuedCountForTesting() {
    std::lock_guard<std::mutex> lock(fQueue.Mutex());
    return fQueue.Size();
}

size_t TThumbnailExtractorThread::PendingResultCountForTesting() {
    std::lock_guard<std::mutex> lock(fQueue.Mutex());
    return fPendingResults.size();
}

uint64_t TThumbnailExtractorThread::MostInFlightForTesting() {
    std::lock_guard<std::mutex> lock(fQueue.Mutex());
    return fMostInFlight;
}

// True from the Enqueue that schedules the loop, even before Main begins. It can stay true after
// Quit, whose early returns from Main leave the flag as it was.
bool TThumbnailExtractorThread::IsRunningForTesting() {
    std::lock_guard<std::mutex> lock(fQueue.Mutex());
    return !fNotRunning;
}

int64_t TThumbnailExtractorThread::LastDeliveryDelayForTesting() {
    std::lock_guard<std::mutex> lock(fQueue.Mutex());
    return fLastDeliveryDelay;
}

uint32_t TThumbnailExtractorThread::ThumbnailSizeForTesting() {
    std::lock_guard<std::mutex> lock(fQueue.Mutex());
    return fThumbnailSize;
}
