/*
 * Opens one of two sources for a node's children and hands them out one by one, ending with a nil
 * node. Each constructor goes through Init, which takes the custom node's iterator when the node
 * has one and otherwise opens a library iterator. First and Next read from whichever source is
 * set, then pass over invisible children if Init asked for that. The position lives in the source,
 * so overlapping walks on one TRENodeIterator disturb each other. TOpenSyncCompletedObserver lets
 * a background thread sleep inside Init until the folder's open sync completes or the caller
 * cancels.
 */
#include "Nodes/TRENodeIterator.h"

#include "Nodes/TCustomNode.h"
#include "Shared/CallOnMainThread.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TRunSoon.h"

namespace {

// The poll interval of a wait that can be cancelled.
constexpr int64_t kOpenSyncPollMicroseconds = 10000;

NodeIteratorRef OpenLibraryIterator(const TRENode& node, NodeRequestRef request, NodeIteratorFlags flags) {
    NodeIteratorRef iterator = nullptr;
    if (NodeNewIterator(node.GetNodeRef(), request, flags, &iterator) != kNodeNoErr) {
        // An iterator handed back along with an error is still disposed here, since the caller
        // sees only null.
        if (iterator) DisposeNodeIterator(iterator);
        return nullptr;
    }
    return iterator;
}

} // namespace

TRENodeIterator::TRENodeIterator(const TRENode& node, FetchProperties fetch, IterateOver over,
                                 std::atomic<bool>* cancel) {
    Init(node, fetch, nullptr, over, cancel);
}

// With no cancel flag Init cannot take its waiting branch, so the listing is whatever the library
// has at once.
TRENodeIterator::TRENodeIterator(const TRENode& node, FetchProperties fetch, IterateOver over) {
    Init(node, fetch, nullptr, over, nullptr);
}

TRENodeIterator::TRENodeIterator(const TNodeObserver& observer, const TRENode& node, IterateOver over) {
    Init(node, 0, &observer, over, nullptr);
}

TRENodeIterator::TRENodeIterator(const TCustomNode& owner, const TRENode& node, IterateOver over) {
    Init(node, 0, &owner.ObserverAdaptor(), over, nullptr);
}

TRENodeIterator::TRENodeIterator(const TNodeObserver* observer, FetchProperties fetch, const TRENode& node,
                                 IterateOver over) {
    Init(node, fetch, observer, over, nullptr);
}

TRENodeIterator::~TRENodeIterator() {
    Reset();
}

void TRENodeIterator::Reset() {
    if (fLibraryIterator) DisposeNodeIterator(fLibraryIterator);
    // Cleared after disposal so that a second Reset does not dispose the same iterator twice.
    fLibraryIterator = nullptr;
    fCustomIterator.reset();
}

void TRENodeIterator::Init(const TRENode& node, FetchProperties fetch, const TNodeObserver* observer,
                           IterateOver over, std::atomic<bool>* cancel) {
    const bool showAll = RV_TUserDefaults::showAllFiles();
    // With all files shown, a request for visible children (1) becomes 0, except on a node with
    // kNodeHasNoSizes, which keeps 1. The custom branch below relies on the adjusted value.
    if (showAll && !node.NodeIsAll(kNodeHasNoSizes)) over = 0;
    fFullyPopulated = false;
    Reset();

    if (TCustomNode* custom = TCustomNode::Find(node)) {
        fCustomIterator = custom->NewIterator(observer, fetch, over, cancel);
        fFullyPopulated = fCustomIterator ? fCustomIterator->IsFullyPopulated() : false;
        fSkipInvisible = over == 1;
        return;
    }

    // Search results list their container for browsing, which is the node itself here: the
    // library makes no search-result nodes.
    const TRENode& listed = node;
    NodeIteratorFlags flags = kNodeIteratorStandard;
    // The library filters only while show-all is off.
    if (over == 1 && !showAll) flags |= kNodeIteratorVisibleOnly;
    if (fetch == 1) flags |= kNodeIteratorFetchProperties;
    // With show-all on, the library returns everything, so First and Next do the filtering when
    // system files are to stay hidden. With it off, this is false and kNodeIteratorVisibleOnly
    // does the work.
    fSkipInvisible = showAll && !RV_TUserDefaults::showSystemFiles();

    if (!observer && cancel && !IsMainThread()) {
        NodeRequestRef request = NodeCreateNewRequest();
        // Made before the iterator is opened, so a completion that arrives between opening and
        // waiting is remembered in fCompleted and the wait returns at once.
        std::shared_ptr<TOpenSyncCompletedObserver> waiter = MakeShared<TOpenSyncCompletedObserver>(listed);
        fLibraryIterator = OpenLibraryIterator(listed, request, flags);
        if (fLibraryIterator && !NodeIteratorFullyPopulated(fLibraryIterator)) {
            waiter->WaitForOpenSyncCompleted(cancel);
            DisposeNodeIterator(fLibraryIterator);
            // Opened afresh after the wait, because the first iterator dates from before the
            // folder was filled. A failure leaves null here, so the disposed iterator is not kept.
            fLibraryIterator = OpenLibraryIterator(listed, request, flags);
        }
        NodeDisposeRequest(request);
        // The observer stops observing on the main thread, where its events arrive.
        TRunSoon::Post([held = std::move(waiter)]() mutable { held.reset(); });
    } else {
        NodeRequestRef request = observer ? NodeCreateNewRequest() : nullptr;
        fLibraryIterator = OpenLibraryIterator(listed, request, flags);
        if (request) NodeDisposeRequest(request);
    }

    if (!fLibraryIterator) {
        fFullyPopulated = false;
        return;
    }
    fFullyPopulated = observer ? NodeIteratorFullyPopulated(fLibraryIterator) : true;
}

TRENode TRENodeIterator::UnFilteredFirst() const {
    if (fCustomIterator) return fCustomIterator->First();
    if (fLibraryIterator) return TRENode(NodeIteratorFirst(fLibraryIterator), true);
    return TRENode();
}

TRENode TRENodeIterator::UnFilteredNext() const {
    if (fCustomIterator) return fCustomIterator->Next();
    if (fLibraryIterator) return TRENode(NodeIteratorNext(fLibraryIterator), true);
    return TRENode();
}

void TRENodeIterator::FindNextVisible(TRENode& node) const {
    // A nil node ends the loop, so a folder with only invisible children yields nil.
    while (node && !node.IsVisible())
        node = UnFilteredNext();
}

TRENode TRENodeIterator::First() const {
    TRENode node = UnFilteredFirst();
    if (fSkipInvisible) FindNextVisible(node);
    return node;
}

TRENode TRENodeIterator::Next() const {
    TRENode node = UnFilteredNext();
    if (fSkipInvisible) FindNextVisible(node);
    return node;
}

size_t TRENodeIterator::EstimatedSize() const {
    if (fCustomIterator) return fCustomIterator->EstimatedSize();
    return fLibraryIterator ? NodeIteratorSize(fLibraryIterator) : 0;
}

// ---------------------------------------------------------------------------------------------

TOpenSyncCompletedObserver::TOpenSyncCompletedObserver(TMakeSharedSteps& steps, const TRENode& node)
    : TNodeObserver(steps), fNode(node) {
    // Queued as a step instead of called directly, so observing does not begin inside the
    // constructor.
    steps.push_back([this] { StartObservingNode(fNode, 3); });
}

TOpenSyncCompletedObserver::~TOpenSyncCompletedObserver() {
    StopObservingNode(fNode, 3);
}

void TOpenSyncCompletedObserver::WaitForOpenSyncCompleted(std::atomic<bool>* cancel) {
    std::lock_guard lock(fMutex);
    if (cancel) {
        // Setting the cancel flag does not signal the condition, hence the timed wait: a cancel is
        // noticed at the next wake, after about 10 ms at most. The loop tests both flags again
        // after each wake, so a wake without completion does no harm.
        while (!fCompleted && !cancel->load())
            fCondition.WaitWithTimeout(fMutex, kOpenSyncPollMicroseconds);
    } else {
        while (!fCompleted)
            fCondition.Wait(fMutex);
    }
}

bool TOpenSyncCompletedObserver::IsCompleted() const {
    std::lock_guard lock(fMutex);
    return fCompleted;
}

void TOpenSyncCompletedObserver::NodeOpenSyncCompleted(const TRENode&) {
    // Taking the mutex keeps the change from slipping in between a waiter's test of fCompleted and
    // its going to sleep, which would lose the signal.
    std::lock_guard lock(fMutex);
    fCompleted = true;
    fCondition.Signal();
}

void TOpenSyncCompletedObserver::NodeQueryStopped(const TRENode&) {}
