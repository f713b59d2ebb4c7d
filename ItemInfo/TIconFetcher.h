// TIconFetcher: the background making of icons and thumbnails for the items a view is about to
// show, with a bounded wait when a row is drawn before its picture is ready.
//
// A view starts one for the items it is about to show (`Prefetch`). On its own queues the fetcher
// makes the icons of folders, packages and applications not made yet, asks the preview service
// for thumbnails of the items it may handle (stored in the type-0 thumbnail cache under the
// fetcher's container), and reads the items' tags once. For each item the view asks about it
// hands out a lazy image (`BlockingImageForNode`): the first time that image is drawn it waits,
// at most a budget that grows with the work left (8 ms an item plus 4 ms, at most 200 ms; 12 ms an
// item plus 4 ms, at most 300 ms with thumbnails), for all fetching to end, then draws the best
// picture there is. One expired wait ends waiting and thumbnailing for the whole fetcher. When
// all fetching has ended the completion is called on the main thread with the items whose lazy
// images were handed out, in the order they were first asked for.
//
// Threads: `Main` runs on the fetcher's serial base queue, icons and thumbnails on its concurrent
// group queue (thumbnail answers arrive there too), lazy images are drawn on the main thread. The
// mutex guards the flags, the node sets, the counts, the completion and the requested nodes;
// the queued blocks and the thumbnail queue's callback hold the fetcher weakly.
#pragma once

#include "Nodes/TRENode.h"
#include "Nodes/TRENodeOrderedSet.h"
#include "Nodes/TRENodeVector.h"
#include "Shared/TRef.h"
#include "Shared/TThread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_set>

class IOVThumbnailData;
class QODispatchQueue;
class QOImage;
class TOVThumbnailQueue;

class TIconFetcher : public std::enable_shared_from_this<TIconFetcher> {
public:
    // What a fetcher makes for the items the preview service may handle.
    enum ThumbnailType : uint32_t {
        kIconsOnly = 0,
        kIconModeThumbnails = 1, // thumbnails framed like icons
        kPlainThumbnails = 2,    // plain thumbnails, fitted inside the square when not square
    };

    // Called on the main thread with the fetcher (empty when it no longer exists) and the nodes
    // whose lazy images were handed out.
    using Completion = std::function<void(std::shared_ptr<TIconFetcher>, const TRENodeVector&)>;

    // A running fetcher of the nodes (without duplicates, in order), or an empty pointer for no
    // nodes. The flags are the first and third flags of TRENode::IconImage (a dark background,
    // the storage-provider badges).
    static std::shared_ptr<TIconFetcher> Prefetch(const TRENodeVector& nodes, const TRENode& container,
                                                  uint32_t iconSize, double scale, ThumbnailType type,
                                                  bool firstIconFlag, bool fetchTags, bool thirdIconFlag,
                                                  Completion completion);
    // Icons only: the nil container, type 0, no tags.
    static std::shared_ptr<TIconFetcher> PrefetchIconsOnly(const TRENodeVector& nodes, uint32_t iconSize,
                                                           double scale, bool firstIconFlag,
                                                           bool thirdIconFlag, Completion completion);
    // The fetcher, not started (empty for no nodes).
    static std::shared_ptr<TIconFetcher> MakeInstance(const TRENodeVector& nodes, const TRENode& container,
                                                      uint32_t iconSize, double scale, ThumbnailType type,
                                                      bool firstIconFlag, bool fetchTags, bool thirdIconFlag,
                                                      Completion completion);
    // Framework teardown: every fetcher stops at its next check; waits (polling every 10 ms, at
    // most 5 s) until none exists any more.
    static void Finalize();

    ~TIconFetcher();
    TIconFetcher(const TIconFetcher&) = delete;
    TIconFetcher& operator=(const TIconFetcher&) = delete;

    // A lazily drawn image of the node's icon or thumbnail, icon size by icon size points
    // (autoreleased); null when the fetcher does not cover the node. Main thread.
    QOImage* BlockingImageForNode(const TRENode& node);
    // Drops the completion, marks the fetcher done and stops thumbnailing; views call it when
    // they discard the fetcher.
    void AboutToTearDown();
    // Whether all fetching has ended or the fetcher was torn down.
    bool IsDone() const;

    // Tests: the budget of the last blocking wait (µs, 0 before any), the number of blocking waits,
    // whether a wait ran out, the icons and thumbnails made, and the number of fetchers alive.
    int64_t WaitBudgetForTesting() const;
    int WaitCountForTesting() const;
    bool TimedOutForTesting() const;
    uint64_t IconsMadeForTesting() const;
    uint64_t ThumbnailsMadeForTesting() const;
    static int32_t PendingFetcherCountForTesting() { return sPendingFetcherCount.load(); }
    // Tests: clears the finalized state (a later set-up of the library fetches again).
    static void ResetFinalizedForTesting() { sFinalized.store(false); }

private:
    TIconFetcher(const TRENodeVector& nodes, const TRENode& container, uint32_t iconSize, double scale,
                 ThumbnailType type, bool firstIconFlag, bool fetchTags, bool thirdIconFlag,
                 Completion completion);

    void Fetch();
    void Main();
    void FilterNodesToBeFetched();
    // 1 thumbnail, 2 icon, 0 nothing.
    int ShouldFetchForNode(const TRENode& node) const;
    bool ShouldFetchIconForNode(const TRENode& node) const;
    bool ThumbnailAlreadyFetchedForNode(const TRENode& node) const;
    void FetchIcons(const TRENodeVector& nodes);
    void FetchThumbnails();
    void FetchTagIndexes();
    void OVThumbnailCompletionCallback(const IOVThumbnailData& answer);
    void BlockUntilTimeoutOrDone(const TRENode& node);
    // Under fMutex.
    void QuitThumbnailingIfDone();
    // Whether fetching is to stop: finalized, timed out or done (takes the mutex; the second
    // form is for callers holding it).
    bool ShouldStop() const;
    bool ShouldStopLocked() const { return sFinalized.load() || fTimedOut || fDone; }

    // The parent AppCentricLibraryFolderIcon is asked with.
    TRENode LibraryIconParent(const TRENode& node) const;

    // Set by Finalize; read without the mutex by every loop.
    static std::atomic<bool> sFinalized;
    static std::atomic<int32_t> sPendingFetcherCount;

    mutable std::mutex fMutex;
    TConditionVariable fCondition;
    int64_t fWaitBudget = 0;
    int fWaitCount = 0;
    bool fTimedOut = false;
    bool fDone = false;
    const TRENodeOrderedSet fNodes;
    const ThumbnailType fThumbnailType;
    const bool fFetchTags;
    const bool fFirstIconFlag;
    const TRENode fContainer;
    const uint32_t fIconSize;
    const double fScale;
    const bool fThirdIconFlag;
    TRENodeOrderedSet fIconNodes;
    TRENodeOrderedSet fThumbnailNodes;
    std::unordered_set<TRENode> fFetchedNodes;
    bool fFiltered = false;
    uint64_t fThumbnailsMade = 0;
    uint64_t fIconsMade = 0;
    Completion fCompletion;
    TRENodeOrderedSet fRequestedNodes;
    TRef<QODispatchQueue*> fBaseQueue;
    const std::shared_ptr<TOVThumbnailQueue> fThumbnailQueue;
};
