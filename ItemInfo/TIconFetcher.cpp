/*
 * Prepares thumbnails and icons for a batch of nodes, and hands out images that wait for a node's
 * result when they are drawn. Fetch starts Main on a serial queue; Main sorts the nodes, runs
 * thumbnail and icon work side by side on a group queue, reads tags meanwhile, waits for the group
 * and then sends the completion to the main thread. Thumbnails reach the drawings through the
 * shared cache, while icons are asked of the node again. fMutex guards the progress state, and
 * queued blocks and drawings hold the fetcher weakly.
 */
#include "ItemInfo/TIconFetcher.h"

#include "Cloud/NimbraFolderTypes.h"
#include "Cloud/NimbraLibraryIcons.h"
#include "ItemInfo/StIconFetcherHelper.h"
#include "ItemInfo/TOVThumbnailQueue.h"
#include "ItemInfo/TPreviewUtils.h"
#include "ItemInfo/TThumbnailCache.h"
#include "ItemInfo/TThumbnailExtractorController.h"
#include "ItemInfo/TThumbnailExtractorData.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/RunLoop/QODispatch.h"
#include "Shared/CallOnMainThread.h"
#include "Shared/TTime.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>

std::atomic<bool> TIconFetcher::sFinalized{false};
// Counts the fetchers that exist, not those at work: the constructor raises it, the destructor
// lowers it, and Finalize waits for it to reach zero.
std::atomic<int32_t> TIconFetcher::sPendingFetcherCount{0};

namespace {

// Folders, packages and applications are the items whose icons are prefetched.
constexpr NodeKindFlags kPrefetchedIconKinds = kNodeIsContainer | kNodeIsPackage | kNodeIsApplication;

// The format must hold exactly one %ld, which the cast to long matches. snprintf cuts a label that
// does not fit the buffer.
std::string QueueLabel(const char* format, size_t count) {
    char label[96];
    std::snprintf(label, sizeof label, format, static_cast<long>(count));
    return label;
}

// The thumbnail fitted inside the rectangle: a thumbnail relatively wider than the rectangle and
// wider than it takes its width, else one taller than it takes its height, the other side scaled
// with it; one that fits is never enlarged. Whole points, centred.
QORect FittedThumbnailRect(QOSize thumbnail, QORect rect) {
    QOSize fitted = thumbnail;
    // Positive sides keep the divisions below defined; a thumbnail or rectangle with an empty side
    // skips the scaling and is only rounded and centred.
    if (thumbnail.width > 0 && thumbnail.height > 0 && rect.size.width > 0 && rect.size.height > 0) {
        if (thumbnail.width / thumbnail.height > rect.size.width / rect.size.height &&
            thumbnail.width > rect.size.width) {
            // A 400 by 200 thumbnail in a 100 by 100 square becomes 100 by 50 and is then placed
            // 25 points in from the edge.
            fitted = {rect.size.width, thumbnail.height * rect.size.width / thumbnail.width};
        } else if (thumbnail.height > rect.size.height) {
            // A 200 by 400 thumbnail in the same square becomes 50 by 100.
            fitted = {thumbnail.width * rect.size.height / thumbnail.height, rect.size.height};
        }
    }
    fitted = {std::round(fitted.width), std::round(fitted.height)};
    // The margin is rounded on its own, after the size: 5 spare points give an offset of 3, as 2.5
    // rounds away from zero.
    return {{rect.origin.x + std::round((rect.size.width - fitted.width) / 2),
             rect.origin.y + std::round((rect.size.height - fitted.height) / 2)},
            fitted};
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Making and starting

std::shared_ptr<TIconFetcher> TIconFetcher::MakeInstance(const TRENodeVector& nodes, const TRENode& container,
                                                         uint32_t iconSize, double scale, ThumbnailType type,
                                                         bool firstIconFlag, bool fetchTags,
                                                         bool thirdIconFlag, Completion completion) {
    // For an empty list the caller gets null and the completion is dropped without being called.
    if (nodes.empty()) return nullptr;
    // The fetcher must be owned by a shared_ptr, because Fetch, Main and BlockingImageForNode rely
    // on weak_from_this.
    return std::shared_ptr<TIconFetcher>(new TIconFetcher(nodes, container, iconSize, scale, type,
                                                          firstIconFlag, fetchTags, thirdIconFlag,
                                                          std::move(completion)));
}

std::shared_ptr<TIconFetcher> TIconFetcher::Prefetch(const TRENodeVector& nodes, const TRENode& container,
                                                     uint32_t iconSize, double scale, ThumbnailType type,
                                                     bool firstIconFlag, bool fetchTags, bool thirdIconFlag,
                                                     Completion completion) {
    std::shared_ptr<TIconFetcher> fetcher =
        MakeInstance(nodes, container, iconSize, scale, type, firstIconFlag, fetchTags, thirdIconFlag,
                     std::move(completion));
    // The queued block holds the fetcher only weakly, so a caller that drops the result before
    // Main starts gets neither a fetch nor a completion.
    if (fetcher) fetcher->Fetch();
    return fetcher;
}

std::shared_ptr<TIconFetcher> TIconFetcher::PrefetchIconsOnly(const TRENodeVector& nodes, uint32_t iconSize,
                                                              double scale, bool firstIconFlag,
                                                              bool thirdIconFlag, Completion completion) {
    // With an empty container, LibraryIconParent falls back to each node's own parent.
    return Prefetch(nodes, TRENode(), iconSize, scale, kIconsOnly, firstIconFlag, false, thirdIconFlag,
                    std::move(completion));
}

TIconFetcher::TIconFetcher(const TRENodeVector& nodes, const TRENode& container, uint32_t iconSize,
                           double scale, ThumbnailType type, bool firstIconFlag, bool fetchTags,
                           bool thirdIconFlag, Completion completion)
    : fNodes(nodes), fThumbnailType(type), fFetchTags(fetchTags), fFirstIconFlag(firstIconFlag),
      fContainer(container), fIconSize(iconSize), fScale(scale), fThirdIconFlag(thirdIconFlag),
      fCompletion(std::move(completion)), fThumbnailQueue(TOVThumbnailQueue::MakeInstance()) {
    ++sPendingFetcherCount;
}

TIconFetcher::~TIconFetcher() {
    --sPendingFetcherCount;
}

void TIconFetcher::Fetch() {
    if (fNodes.Empty()) return;
    fBaseQueue = TAutoRef<QODispatchQueue*>(
        QODispatchQueue::Create(QueueLabel("TIconFetcher Base Queue: %ld nodes", fNodes.Size()).c_str(),
                                QODispatchQueueAttr::Serial(kQOQoSClassUserInitiated, -1)));
    std::weak_ptr<TIconFetcher> weak = weak_from_this();
    fBaseQueue.get()->async([weak] {
        // Once locked, the strong pointer keeps the fetcher alive until Main has returned.
        if (std::shared_ptr<TIconFetcher> fetcher = weak.lock()) fetcher->Main();
    });
}

void TIconFetcher::Finalize() {
    // The flag goes up first, so that running fetchers leave at their next ShouldStop check. The
    // wait below is bounded, so fetchers may still exist when this returns.
    sFinalized.store(true);
    const TStopWatchTimer timer;
    while (sPendingFetcherCount.load() > 0 && timer.ElapsedTime() < 5000000)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// ---------------------------------------------------------------------------------------------
// Fetching

void TIconFetcher::Main() {
    // Sorting must finish before the blocks are queued, because they read fThumbnailNodes and
    // fIconNodes without taking fMutex.
    FilterNodesToBeFetched();
    TQORef<QOGroup> group = AdoptQORef(QOGroup::Create());
    TRef<QODispatchQueue*> groupQueue = TAutoRef<QODispatchQueue*>(
        QODispatchQueue::Create(QueueLabel("TIconFetcher Group Queue: %ld nodes", fNodes.Size()).c_str(),
                                QODispatchQueueAttr::Concurrent(kQOQoSClassUserInitiated, -1)));
    // Only the base queue changes the two sets once filtering has run.
    if (!fThumbnailNodes.Empty()) {
        std::weak_ptr<TIconFetcher> weak = weak_from_this();
        group->async(groupQueue.get(), [weak] {
            if (std::shared_ptr<TIconFetcher> fetcher = weak.lock()) fetcher->FetchThumbnails();
        });
    }
    if (!fIconNodes.Empty()) {
        std::weak_ptr<TIconFetcher> weak = weak_from_this();
        group->async(groupQueue.get(), [weak] {
            if (std::shared_ptr<TIconFetcher> fetcher = weak.lock())
                fetcher->FetchIcons(fetcher->fIconNodes.Nodes());
        });
    }
    // Tags are read on the base queue itself while the group's blocks work.
    FetchTagIndexes();
    group->wait(kQOWaitForever);
    groupQueue = nullptr;

    Completion completion;
    TRENodeVector requested;
    {
        std::lock_guard lock(fMutex);
        // Moving the completion out under the lock makes sure that it is sent at most once and
        // that it is called without fMutex held.
        completion = std::move(fCompletion);
        fCompletion = nullptr;
        requested = fRequestedNodes.Nodes();
        // Set before the signal and under the same lock, so IsDone already answers true when a
        // waiting drawing wakes.
        fDone = true;
        QuitThumbnailingIfDone();
        fCondition.Signal();
    }
    if (completion) {
        std::weak_ptr<TIconFetcher> weak = weak_from_this();
        CallOnMainThreadHelper(rstd::unique_function<void()>([completion = std::move(completion), weak,
                                                              requested = std::move(requested)] {
                                   // The fetcher may be gone by the time the main thread gets
                                   // here, so the completion must accept a null pointer.
                                   completion(weak.lock(), requested);
                               }),
                               true);
    }
}

void TIconFetcher::FilterNodesToBeFetched() {
    // The lock is held for the whole sort, so ShouldFetchForNode and what it calls must not take
    // fMutex themselves.
    std::lock_guard lock(fMutex);
    for (const TRENode& node : fNodes.Nodes()) {
        switch (ShouldFetchForNode(node)) {
        case 1:
            fThumbnailNodes.AddNodes({node});
            break;
        case 2:
            fIconNodes.AddNodes({node});
            break;
        default:
            break;
        }
    }
    // Until this is set, BlockingImageForNode cannot rely on the two sets and judges the node
    // afresh.
    fFiltered = true;
}

// Answers 0 for nothing to fetch, 1 for a thumbnail and 2 for an icon. A node that could have a
// thumbnail never gets 2: if its thumbnail is already cached the answer is 0, even when its icon
// is missing.
int TIconFetcher::ShouldFetchForNode(const TRENode& node) const {
    if (fThumbnailType != kIconsOnly && node.MightBeSupportedByOptiv())
        return ThumbnailAlreadyFetchedForNode(node) ? 0 : 1;
    return ShouldFetchIconForNode(node) ? 2 : 0;
}

bool TIconFetcher::ShouldFetchIconForNode(const TRENode& node) const {
    if (!node) return false;
    // Library folders are taken even when the node has its icon, because FetchIcons composes a
    // separate picture for them.
    if (node.IconIsFetched() && !IsAppCentricLibraryFolder(node)) return false;
    // Plain files are never prefetched as icons.
    return node.NodeIsAny(kPrefetchedIconKinds);
}

bool TIconFetcher::ThumbnailAlreadyFetchedForNode(const TRENode& node) const {
    std::shared_ptr<TThumbnailCache> cache =
        TThumbnailCache::GlobalThumbnailCache(kThumbnailCacheTypeThumbnails);
    if (!cache) return false;
    TThumbnailExtractorData record;
    // A cached record counts only if it is initialized for this very size and scale; otherwise the
    // thumbnail is fetched again.
    return cache->Retrieve(node, fContainer, record) && record.IsInitialized(fIconSize, fScale);
}

bool TIconFetcher::ShouldStop() const {
    // The global flag is atomic and needs no lock. Code that already holds fMutex calls
    // ShouldStopLocked instead of this method.
    if (sFinalized.load()) return true;
    std::lock_guard lock(fMutex);
    return ShouldStopLocked();
}

TRENode TIconFetcher::LibraryIconParent(const TRENode& node) const {
    return fContainer ? fContainer : node.GetParent();
}

void TIconFetcher::FetchIcons(const TRENodeVector& nodes) {
    if (nodes.empty() || sFinalized.load()) return;
    for (const TRENode& node : nodes) {
        if (ShouldStop()) break;
        TQORef<QOImage> image;
        if (IsAppCentricLibraryFolder(node))
            image = AppCentricLibraryFolderIcon(node, LibraryIconParent(node), fIconSize, fScale,
                                                fFirstIconFlag, fThirdIconFlag);
        if (!image) {
            // Composing a library icon can take time, so the state is checked again before the
            // node is asked; the next pass then leaves the loop.
            if (ShouldStop()) continue;
            // The pool frees temporaries after each node, while image, declared outside it, keeps
            // its own reference.
            QOAutoreleasePool pool;
            image = TQORef<QOImage>(node.IconImage(fIconSize, fScale, fFirstIconFlag, false, fThirdIconFlag));
        }
        if (image) {
            std::lock_guard lock(fMutex);
            // Only the success is recorded; the picture itself is released at the end of the pass.
            // A node that gave no image is neither marked nor counted.
            fFetchedNodes.insert(node);
            ++fIconsMade;
        }
    }
}

void TIconFetcher::FetchThumbnails() {
    if (fThumbnailType == kIconsOnly || ShouldStop() || fThumbnailNodes.Empty()) return;
    std::weak_ptr<TIconFetcher> weak = weak_from_this();
    // The callback is installed before anything is enqueued, so that no answer can come without a
    // receiver.
    fThumbnailQueue->SetThumbnailCompletionCallback(
        [weak](const IOVThumbnailData& answer) {
            if (std::shared_ptr<TIconFetcher> fetcher = weak.lock())
                fetcher->OVThumbnailCompletionCallback(answer);
        },
        QODispatchQueue::currentQueue());
    TRENodeVector iconNodes;
    for (const TRENode& node : fThumbnailNodes.Nodes()) {
        if (ShouldStop()) break;
        if (TThumbnailExtractorController::FilterThumbnailCallback(node, fIconSize)) {
            fThumbnailQueue->Enqueue(TOVThumbnailData<void*>(node, fIconSize, fScale,
                                                             kQOImageInterpolationDefault, true,
                                                             fThumbnailType == kIconModeThumbnails, nullptr));
        } else if (ShouldFetchIconForNode(node)) {
            // Nodes the filter refuses are gathered and handled after the loop, so that icon work
            // does not hold up the enqueuing. Refused plain files get nothing.
            iconNodes.push_back(node);
        }
    }
    FetchIcons(iconNodes);
    fThumbnailQueue->RunUntilDone();
}

void TIconFetcher::OVThumbnailCompletionCallback(const IOVThumbnailData& answer) {
    QOAutoreleasePool pool;
    const TRENode& node = answer.Node();
    OVThumbnailRepresentation* representation = answer.OVThumbnailRep();
    // Stays null when the answer has no representation or its image cannot be turned into one;
    // both cases take the icon fallback below.
    TQORef<RV_TThumbnailImageRep> rep;
    if (representation)
        rep = TPreviewUtils::CreateThumbnailImageRepFromGXImage(representation->GXImage(), answer.Scale(),
                                                                answer.IconMode());
    if (rep) {
        std::lock_guard lock(fMutex);
        fFetchedNodes.insert(node);
        if (!ShouldStopLocked()) ++fThumbnailsMade;
    } else if (ShouldFetchIconForNode(node)) {
        // FetchIcons takes fMutex itself, so this branch must run without it. A success here
        // raises fIconsMade, not fThumbnailsMade.
        FetchIcons(TRENodeVector{node});
    }
    std::shared_ptr<TThumbnailCache> cache =
        TThumbnailCache::GlobalThumbnailCache(kThumbnailCacheTypeThumbnails);
    if (!cache) return;
    // The record is cached even when rep is null, so a node whose thumbnail failed gets an entry
    // too.
    TThumbnailExtractorData record(node, rep.get(), answer.Size(), answer.Scale());
    if (representation && node) {
        OVThumbnailGeneratedProperties* generated = representation->generatedProperties();
        record.SetClientProperties(generated ? generated->properties() : nullptr, answer.Size(),
                                   answer.Scale());
        record.SetContentRect(representation->contentRect(), answer.Size(), answer.Scale());
    }
    // A low-quality picture is still stored for drawing, but its record is marked stale.
    if (representation && representation->type() == kOVThumbnailRepresentationKindLowQualityThumbnail)
        record.MarkAsStale();
    cache->Add(node, fContainer, record);
}

void TIconFetcher::FetchTagIndexes() {
    if (!fFetchTags) return;
    for (const TRENode& node : fNodes.Nodes()) {
        if (ShouldStop()) break;
        (void)node.GetLabelIndexes(false, SIZE_MAX);
    }
}

// ---------------------------------------------------------------------------------------------
// Lazy images

QOImage* TIconFetcher::BlockingImageForNode(const TRENode& node) {
    {
        std::lock_guard lock(fMutex);
        // While the fetch runs, a node that was sorted but not yet fetched gets an image only if
        // it is in one of the sets. In the other cases, such as before sorting or after the fetch
        // has ended, the node must belong to the batch and still need something.
        if (!ShouldStopLocked() && fFiltered && fFetchedNodes.count(node) == 0) {
            if (!fIconNodes.ContainsNode(node) && !fThumbnailNodes.ContainsNode(node)) return nullptr;
        } else if (!fNodes.ContainsNode(node) || ShouldFetchForNode(node) == 0) {
            return nullptr;
        }
        // Main passes this list to the completion; nodes added after Main has taken it are not
        // reported.
        fRequestedNodes.AddNodes({node});
    }

    // What every drawing of the image shares: the picture it settled on.
    auto remembered = std::make_shared<TQORef<QOImage>>();
    // The handler may run long after the fetcher is gone, so it works from copies. The weak
    // pointer lets it wait while the fetcher lives without keeping it alive.
    const TRENode container = fContainer;
    const ThumbnailType type = fThumbnailType;
    const std::weak_ptr<TIconFetcher> weak = weak_from_this();
    const double scale = fScale;
    const bool firstIconFlag = fFirstIconFlag, thirdIconFlag = fThirdIconFlag;
    const uint32_t iconSize = fIconSize;
    auto handler = [node, container, type, weak, scale, firstIconFlag, thirdIconFlag, iconSize,
                    remembered](QORect rect) {
        // The wait comes first, so that a thumbnail still being made can reach the cache before it
        // is looked up.
        if (std::shared_ptr<TIconFetcher> fetcher = weak.lock()) fetcher->BlockUntilTimeoutOrDone(node);
        if (*remembered) {
            (*remembered)->drawInRect(rect);
            return true;
        }
        if (type != kIconsOnly) {
            if (std::shared_ptr<TThumbnailCache> cache =
                    TThumbnailCache::GlobalThumbnailCache(kThumbnailCacheTypeThumbnails)) {
                TThumbnailExtractorData record;
                if (cache->Retrieve(node, container, record))
                    *remembered = TQORef<QOImage>(record.Thumbnail(iconSize, scale));
            }
        }
        if (type == kPlainThumbnails && *remembered) {
            // Drawing into the full rectangle would distort a thumbnail that is not square, so it
            // is wrapped in an image of the rectangle's size that fits and centres it.
            const QOSize size = (*remembered)->size();
            if (size.width != size.height) {
                // The wrapper needs the inner picture by its own reference, since remembered is
                // about to be replaced by the wrapper itself.
                TQORef<QOImage> thumbnail = *remembered;
                *remembered = TQORef<QOImage>(QOImage::imageWithSize_flipped_drawingHandler(
                    rect.size, false, [thumbnail](QORect bounds) {
                        thumbnail->drawInRect(FittedThumbnailRect(thumbnail->size(), bounds));
                        return true;
                    }));
            }
        }
        if (*remembered) {
            (*remembered)->drawInRect(rect);
            return true;
        }
        // With no thumbnail to show, a library folder gets its composed icon; if that fails too,
        // the node's plain icon is tried below.
        if (IsAppCentricLibraryFolder(node)) {
            *remembered = AppCentricLibraryFolderIcon(node, container ? container : node.GetParent(),
                                                      iconSize, scale, firstIconFlag, thirdIconFlag);
            if (*remembered) {
                (*remembered)->drawInRect(rect);
                return true;
            }
        }
        {
            // In this scope a drawing on the main thread does not make an icon synchronously. If
            // the node gives none, nothing is drawn or remembered, and the next drawing tries
            // again.
            const StIconFetcherHelper noIconsMadeHere;
            *remembered =
                TQORef<QOImage>(node.IconImage(iconSize, scale, firstIconFlag, false, thirdIconFlag));
        }
        if (*remembered) (*remembered)->drawInRect(rect);
        return true;
    };
    return QOImage::imageWithSize_flipped_drawingHandler(QOSize{double(fIconSize), double(fIconSize)}, false,
                                                         std::move(handler));
}

void TIconFetcher::BlockUntilTimeoutOrDone(const TRENode& node) {
    std::unique_lock lock(fMutex);
    // A node that is already fetched, or a fetch that is stopping, leaves nothing to wait for.
    if (ShouldStopLocked() || fFetchedNodes.count(node) != 0) return;
    int64_t remaining;
    // Ten icon and five thumbnail nodes with three icons and two thumbnails made leave 10. While
    // both sets are empty, as before sorting, the whole batch counts.
    if (!fIconNodes.Empty() || !fThumbnailNodes.Empty())
        remaining =
            int64_t(fIconNodes.Size() + fThumbnailNodes.Size()) - int64_t(fIconsMade + fThumbnailsMade);
    else
        remaining = int64_t(fNodes.Size());
    // With 10 nodes remaining the budget is 124000 with thumbnails and 84000 for icons only. Both
    // limits take effect from 25 nodes, where the sums would be 304000 and 204000.
    fWaitBudget = fThumbnailType != kIconsOnly ? std::min<int64_t>(300000, 12000 * remaining + 4000)
                                               : std::min<int64_t>(200000, 8000 * remaining + 4000);
    ++fWaitCount;
    // The wait has to let go of fMutex, because Main takes it before signalling.
    if (fCondition.WaitWithTimeout(fMutex, fWaitBudget)) fTimedOut = true;
    QuitThumbnailingIfDone();
}

// The caller must hold fMutex, as Main, BlockUntilTimeoutOrDone and AboutToTearDown do.
void TIconFetcher::QuitThumbnailingIfDone() {
    if (ShouldStopLocked()) fThumbnailQueue->Quit();
}

void TIconFetcher::AboutToTearDown() {
    std::lock_guard lock(fMutex);
    // A completion that Main has not yet taken is dropped here; one already on its way to the main
    // thread still runs.
    fCompletion = nullptr;
    fDone = true;
    QuitThumbnailingIfDone();
}

bool TIconFetcher::IsDone() const {
    std::lock_guard lock(fMutex);
    return fDone;
}

int64_t TIconFetcher::WaitBudgetForTesting() const {
    std::lock_guard lock(fMutex);
    // Holds the budget of the latest wait only, since each new wait overwrites it.
    return fWaitBudget;
}

int TIconFetcher::WaitCountForTesting() const {
    std::lock_guard lock(fMutex);
    // Drawings that returned without waiting are not counted.
    return fWaitCount;
}

bool TIconFetcher::TimedOutForTesting() const {
    std::lock_guard lock(fMutex);
    // Stays true once any wait has run out, whatever later waits do.
    return fTimedOut;
}

uint64_t TIconFetcher::IconsMadeForTesting() const {
    std::lock_guard lock(fMutex);
    // Includes icons made in place of thumbnails that were refused or failed.
    return fIconsMade;
}

uint64_t TIconFetcher::ThumbnailsMadeForTesting() const {
    std::lock_guard lock(fMutex);
    // A thumbnail that arrives once the fetch is stopping is not counted, though it is still
    // marked as fetched.
    return fThumbnailsMade;
}
