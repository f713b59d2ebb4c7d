/*
 * Answers a view's thumbnail requests from the shared cache and queues work for what is missing,
 * stale or only substituted. GetOrCreateThumbnail looks up the record, picks the scales and
 * quality still wanted and passes them to Enqueue, which makes the worker on first need. Finished
 * results come back through UpdateThumbnailCallback, and changes seen by the cache through the
 * client callback; both end in InvalidateThumbnails, which tells the delegate to ask again. fLock
 * guards the worker, the size and the counters and is not recursive, so it must be released before
 * another locking method is called.
 */
#include "ItemInfo/TThumbnailExtractorController.h"

#include "Cloud/NimbraDrivePredicates.h"
#include "ItemInfo/TThumbnailCache.h"
#include "ItemInfo/TThumbnailExtractorData.h"
#include "ItemInfo/TThumbnailExtractorThread.h"
#include "Nodes/OptivAvailable.h"
#include "Platform/NodeServices/NodeServicesTypes.h"
#include "Platform/Preview/OVThumbnailGenerator.h"
#include "Shared/Tavin/RV_TScreen.h"

#include <algorithm>

QO_DEFINE_PROTOCOL(TThumbnailExtractorDelegate,
                   {"fetchIconifiedThumbnails",
                    "invalidateThumbnailForKeyNodes:", "thumbnailTargetNodeForNode:"})

namespace {

constexpr NodeKindFlags kApplicationKindFlag = 0x40;
constexpr NodeKindFlags kStorageProviderItemKindFlag = 0x20000000000000;

std::shared_ptr<TThumbnailCache> ThumbnailCache() {
    return TThumbnailCache::GlobalThumbnailCache(kThumbnailCacheTypeThumbnails);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TThumbnailExtractor

uint32_t TThumbnailExtractor::NormalizeThumbnailSize(uint32_t size) {
    // Clamping comes first so that adding 3 cannot wrap for a huge size. 511 becomes 514 / 4 * 4 =
    // 512.
    size = std::clamp(size, kThumbnailSizeMin, kThumbnailSizeMax);
    return (size + 3) / 4 * 4; // the bounds are multiples of 4, so this stays inside them
}

TThumbnailExtractor::~TThumbnailExtractor() {
    Quit();
}

uint32_t TThumbnailExtractor::ThumbnailSize() const {
    std::lock_guard lock(fLock);
    return fThumbnailSize;
}

void TThumbnailExtractor::SetThumbnailSize(uint32_t size) {
    const uint32_t normalized = NormalizeThumbnailSize(size);
    std::lock_guard lock(fLock);
    // Sizes are compared after rounding, so going from 17 to 20 changes nothing and leaves the
    // worker alone.
    if (normalized == fThumbnailSize) return;
    fThumbnailSize = normalized;
    if (fWorker) fWorker->SetThumbnailSize(normalized);
}

void TThumbnailExtractor::Enqueue(const TRENode& node, const TRENode& container,
                                  const std::set<double>& scales, uint32_t interpolationQuality,
                                  bool lowQuality) {
    // The lock is held throughout, so Quit cannot drop the worker between its creation and the
    // last request.
    std::lock_guard lock(fLock);
    if (!fWorker) {
        // The worker is handed the filter and the update function at this point, so both must be
        // set before the first request; MakeInstance does that.
        fWorker = TThumbnailExtractorThread::MakeInstance(fFilter, fUpdate, fQueueStyle, fIconified);
        fWorker->SetThumbnailSize(fThumbnailSize);
        fWorker->SetPerThumbCoalesceCompletionDelay(fPerThumbCoalesceCompletionDelay);
    }
    for (double scale : scales)
        fWorker->Enqueue(node, container, scale, interpolationQuality, lowQuality);
}

bool TThumbnailExtractor::IsPending(const TRENode& node) const {
    std::lock_guard lock(fLock);
    return fWorker && fWorker->IsPending(node);
}

void TThumbnailExtractor::Cancel(const TRENodeVector& nodes) {
    std::lock_guard lock(fLock);
    if (fWorker) fWorker->Cancel(nodes);
}

void TThumbnailExtractor::Quit() {
    // Declared before the lock and therefore destroyed after it is released, so the worker's
    // destructor never runs under fLock when this is the last reference.
    std::shared_ptr<TThumbnailExtractorThread> released; // destroyed after the lock
    std::lock_guard lock(fLock);
    // Makes repeated calls harmless: the controller's destructor quits, and the base destructor
    // then finds no worker.
    if (!fWorker) return;
    fWorker->Quit();
    released = std::move(fWorker);
}

std::shared_ptr<TThumbnailExtractorThread> TThumbnailExtractor::WorkerForTesting() const {
    std::lock_guard lock(fLock);
    return fWorker;
}

// ---------------------------------------------------------------------------------------------
// TThumbnailExtractorController

TThumbnailExtractorController::TThumbnailExtractorController(TThumbnailExtractorDelegate* delegate,
                                                             TQueueStyle style, int64_t delay)
    : TThumbnailExtractor(style, delay, delegate && delegate->fetchIconifiedThumbnails()),
      fDelegate(delegate) {}

// Built in two steps, because the callbacks capture a weak pointer that can exist only once a
// shared pointer owns the controller.
std::shared_ptr<TThumbnailExtractorController>
TThumbnailExtractorController::MakeInstance(TThumbnailExtractorDelegate* delegate, TQueueStyle style,
                                            int64_t delayMilliseconds) {
    std::shared_ptr<TThumbnailExtractorController> controller(
        new TThumbnailExtractorController(delegate, style, delayMilliseconds));
    std::weak_ptr<TThumbnailExtractorController> weak = controller;
    {
        std::lock_guard lock(controller->fLock);
        controller->fFilter = &TThumbnailExtractorController::FilterThumbnailCallback;
        // A strong capture would form a cycle, since the controller owns the worker and the worker
        // keeps this function. The filter is static and needs no such check.
        controller->fUpdate = [weak](const std::vector<TThumbnailExtractorData>& results) {
            if (auto living = weak.lock()) living->UpdateThumbnailCallback(results);
        };
    }
    // Without a cache, as before the library's set-up, the controller is made all the same but is
    // not registered as a client.
    if (std::shared_ptr<TThumbnailCache> cache = ThumbnailCache())
        cache->HandleClientRegistration(
            controller.get(),
            [weak](const TRENodeVector& nodes) {
                if (auto living = weak.lock()) {
                    // Old requests are cancelled before the delegate is told. In the other order,
                    // a request the delegate makes in reply could be cancelled with them.
                    living->TThumbnailExtractor::Cancel(nodes);
                    living->InvalidateThumbnails(nodes);
                }
            },
            true);
    return controller;
}

TThumbnailExtractorController::~TThumbnailExtractorController() {
    // Cleared first, so that nothing set off by the steps below can reach the delegate.
    fDelegate = TQOWeakPtr<TThumbnailExtractorDelegate>();
    if (std::shared_ptr<TThumbnailCache> cache = ThumbnailCache()) cache->UnregisterClient(this);
    Quit();
}

// The cache is searched under the key node, while the request is queued for the node as passed in.
// The result tells whether a record was found, even if its image is stale or a substitute, so a
// caller can get true and still have work queued.
bool TThumbnailExtractorController::GetOrCreateThumbnail(const TRENode& node, const TRENode& container,
                                                         double scale, QOImageInterpolation quality,
                                                         TThumbnailExtractorData& out, bool lookupOnly) {
    out.Clear();
    {
        // A scope of its own, because ThumbnailSize and Enqueue below take the same lock.
        std::lock_guard lock(fLock);
        ++fRequestCount;
    }
    if (!node.MightBeSupportedByOptiv()) return false;
    const TRENode key = node.GetNodeKeyNode();
    if (!key) return false;
    const bool skipQueueing = lookupOnly || !node.IsFullyFormed();

    std::set<double> scales;
    if (scale > 0)
        scales.insert(scale);
    else
        scales = RV_TScreen::availableScaleFactors();

    bool found = false;
    // The starting choice, kept when there is no record: a quick low-quality image is better than
    // none.
    bool lowQuality = true;
    if (std::shared_ptr<TThumbnailCache> cache = ThumbnailCache())
        found = cache->Retrieve(key, container, out);
    if (found) {
        // Read once, so that all the checks below judge the same size even if another thread
        // changes it.
        const uint32_t size = ThumbnailSize();
        const bool allInitialized =
            std::all_of(scales.begin(), scales.end(), [&](double s) { return out.IsInitialized(size, s); });
        const bool anyStale =
            std::any_of(scales.begin(), scales.end(), [&](double s) { return out.IsStale(size, s); });
        // Every scale has an entry but at least one is stale. There is already something to show,
        // so all the wanted scales are asked for again at full quality.
        if (allInitialized && anyStale) {
            lowQuality = false;
        } else if (allInitialized) {
            // Everything is present and fresh. With scales 1 and 2 wanted and both stored, the set
            // ends up empty and nothing is queued.
            for (double stored : out.ScaleFactors(size))
                scales.erase(stored);
            lowQuality = false;
        } else {
            bool substituted = false;
            for (double s : scales)
                if (out.NextClosestThumbnail(size, s)) {
                    // The substitute has been added to `out`, so the caller can draw it at once.
                    // One is enough to make the coming request a full-quality one; if no scale
                    // finds any, low quality is asked for first.
                    substituted = true;
                    break;
                }
            lowQuality = !substituted;
        }
    }
    if (!skipQueueing && !scales.empty())
        TThumbnailExtractor::Enqueue(node, container, scales, static_cast<uint32_t>(quality), lowQuality);
    return found;
}

void TThumbnailExtractorController::CancelThumbnail(const TRENode& node) {
    TThumbnailExtractor::Cancel(TRENodeVector{node});
}

void TThumbnailExtractorController::CancelThumbnails(const TRENodeVector& nodes) {
    TThumbnailExtractor::Cancel(nodes);
}

void TThumbnailExtractorController::RegisterContainerWithThumbnailCache(const TRENode& container) {
    if (!container) return;
    {
        std::lock_guard lock(fLock);
        // A count rather than a flag: a container registered twice stays registered until it has
        // been unregistered twice.
        ++fRegisteredContainers[container];
    }
    if (std::shared_ptr<TThumbnailCache> cache = ThumbnailCache())
        cache->HandleContainerRegistration(this, container, true);
}

void TThumbnailExtractorController::UnregisterContainerWithThumbnailCache(const TRENode& container) {
    {
        std::lock_guard lock(fLock);
        auto it = fRegisteredContainers.find(container);
        // The count drops only for a known container, and the entry goes at zero. The cache is
        // told and the worker ended in either case.
        if (it != fRegisteredContainers.end() && --it->second == 0) fRegisteredContainers.erase(it);
    }
    if (std::shared_ptr<TThumbnailCache> cache = ThumbnailCache())
        cache->HandleContainerRegistration(this, container, false);
    // Takes fLock itself, so it has to stay outside the scope above.
    Quit();
}

bool TThumbnailExtractorController::FilterThumbnailCallback(const TRENode& node, uint32_t size) {
    if (!node.IsFullyFormed()) return false;
    // A node with both flags is accepted before its type is looked at.
    if (node.NodeIsAll(kApplicationKindFlag | kStorageProviderItemKindFlag)) return true;
    // The type comes from the node that previewing resolves to, which can differ from the node
    // asked about. Without a type there is nothing to ask the service.
    const TString type = ResolveForPreview(node).GetTypeIdentifier(false);
    if (type.Length() == 0) return false;
    // Must come before the call below, which needs the service to be present.
    if (!OptivAvailable()) return false;
    return OVThumbnailSupportsContentUTIAtSize(type.StringRef(), QOSize{double(size), double(size)});
}

void TThumbnailExtractorController::UpdateThumbnailCallback(
    const std::vector<TThumbnailExtractorData>& results) {
    TRENodeVector nodes;
    nodes.reserve(results.size());
    for (const TThumbnailExtractorData& record : results)
        nodes.push_back(record.Node());
    InvalidateThumbnails(nodes);
}

void TThumbnailExtractorController::InvalidateThumbnails(const TRENodeVector& nodes) {
    if (TThumbnailExtractorDelegate* delegate = fDelegate.Lock())
        delegate->invalidateThumbnailForKeyNodes(nodes);
}

uint64_t TThumbnailExtractorController::ThumbnailRequestCount() const {
    std::lock_guard lock(fLock);
    return fRequestCount;
}

int TThumbnailExtractorController::RegistrationCount(const TRENode& container) const {
    std::lock_guard lock(fLock);
    // Looks up without indexing, so asking about an unknown container does not add it.
    auto it = fRegisteredContainers.find(container);
    return it == fRegisteredContainers.end() ? 0 : it->second;
}

size_t TThumbnailExtractorController::RegisteredContainerCount() const {
    std::lock_guard lock(fLock);
    return fRegisteredContainers.size();
}
