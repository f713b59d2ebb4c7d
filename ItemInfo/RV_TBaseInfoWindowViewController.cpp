/*
 * Drives the information rows from the main thread: a change of target nodes flushes them, a
 * refresh warms the extractors' caches and then updates each row, and change batches are passed on
 * together with the current target nodes. All of this walks one array of rows, so replacing the
 * array decides which rows take part. Storing new target nodes neither flushes nor refreshes by
 * itself; targetNodesChanging has to come before the change and refresh after it.
 */
#include "ItemInfo/RV_TBaseInfoWindowViewController.h"

#include "ItemInfo/RV_IPropertyValueExtractor.h"
#include "ItemInfo/StIconFetcherHelper.h"
#include "Platform/RunLoop/QODispatch.h"
#include "Shared/Casts.h"
#include "Shared/TQOWeakPtr.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

QO_DEFINE_CLASS(RV_TBaseInfoWindowViewController, RV_TViewController)
QO_ADOPTS(TMarkTornDown)
QO_METHOD(isTornDown, "isTornDown")
QO_METHOD(setTornDown, "setTornDown:")
QO_METHOD(aboutToTearDown, "aboutToTearDown")
QO_END_CLASS

namespace {

// The longest the main thread waits for a prefetch pass.
constexpr double kPrefetchWaitSeconds = 0.010;

// The extra reference keeps the array alive while f runs, since a row's reaction may install
// another array and so release this one. A null array means no rows, and objects of another class
// are skipped.
template <class F> void ForEachRow(QOArray* rows, F&& f) {
    if (!rows) return;
    TQORef<QOArray> kept(rows);
    for (QOObject* o : *kept.get())
        if (auto* row = qo_cast<RV_IPropertyValueController>(o)) f(row);
}

} // namespace

void RV_TBaseInfoWindowViewController::configureView() {
    RV_TViewController::configureView();
    loadValueControllers();
}

void RV_TBaseInfoWindowViewController::setValueControllers(QOArray* controllers) {
    // Old rows are told before the member changes, so valueControllers still answers the old array
    // during their teardown. Going from [A, B] to [B, C] tears down A alone; a null array tears
    // down both.
    ForEachRow(_valueControllers.get(), [controllers](RV_IPropertyValueController* row) {
        if (!controllers || !controllers->containsObject(row)) row->aboutToTearDown();
    });
    _valueControllers = controllers;
}

void RV_TBaseInfoWindowViewController::aboutToTearDown() {
    // A second call ends here. After the first no rows are left, so a late refresh or change batch
    // finds nothing to do.
    if (MarkTornDown(this)) return;
    setValueControllers(nullptr);
}

void RV_TBaseInfoWindowViewController::targetNodesChanging() {
    ForEachRow(_valueControllers.get(), [](RV_IPropertyValueController* row) { row->flush(); });
}

void RV_TBaseInfoWindowViewController::prefetchValues(const TRENodeVector& nodes) {
    // What the pass shares with its block: either side may finish last.
    struct Pass {
        // Weak, so a late pass does not keep the extractors of discarded rows alive; the block
        // takes a strong reference to one at a time.
        std::vector<TQOWeakPtr<RV_IPropertyValueExtractor>> extractors;
        TRENodeVector nodes;
        std::atomic<bool> cancelled{false};
        TQORef<QOSemaphore> done;
    };
    auto pass = std::make_shared<Pass>();
    ForEachRow(_valueControllers.get(), [&](RV_IPropertyValueController* row) {
        RV_IPropertyValueExtractor* extractor = row->valueExtractor();
        if (extractor && extractor->shouldPrefetchValue() && row->isApplicableToNodes(nodes))
            pass->extractors.emplace_back(extractor);
    });
    if (pass->extractors.empty()) return;

    if (!_prefetchValuesQueue) {
        const std::string label = "-[" + std::string(qoClass()->name()) + " prefetchValues:]";
        _prefetchValuesQueue = TAutoRef<QODispatchQueue*>(
            QODispatchQueue::Create(label.c_str(), QODispatchQueueAttr::Concurrent()));
    }
    pass->done = AdoptQORef(QOSemaphore::Create(0));
    pass->nodes = nodes;
    _prefetchValuesQueue.get()->async([pass] {
        QOAutoreleasePool pool;
        for (const TQOWeakPtr<RV_IPropertyValueExtractor>& weak : pass->extractors) {
            if (pass->cancelled.load()) break;
            TQORef<RV_IPropertyValueExtractor> extractor = weak.LockRef();
            // The flag is looked at again because a late block of an earlier pass, running beside
            // this one on the concurrent queue, may have finished this extractor meanwhile.
            if (!extractor || !extractor->shouldPrefetchValue()) continue;
            extractor->prefetchValueOnSecondaryThread_cancelled(pass->nodes, &pass->cancelled);
            if (!pass->cancelled.load()) extractor->setShouldPrefetchValue(false);
        }
        pass->done->signal();
    });
    // The limit covers the whole pass, not each extractor. With three that take 4 ms each, two are
    // done after 8 ms; the third is cut off at 10 ms, keeps its flag and waits for the next pass.
    const bool timedOut = pass->done->wait(kPrefetchWaitSeconds) == kQOWaitTimedOut;
    pass->cancelled.store(timedOut);
}

void RV_TBaseInfoWindowViewController::refresh() {
    prefetchValues(_targetNodes);
    StIconFetcherHelper noIconsOnMainThread;
    ForEachRow(_valueControllers.get(),
               [this](RV_IPropertyValueController* row) { row->updateWithNodes(_targetNodes); });
}

uint32_t RV_TBaseInfoWindowViewController::notificationOptionsForNodes(const TRENodeVector&) {
    return 1;
}

void RV_TBaseInfoWindowViewController::bulkNodesChanged(const TNodePropertyChangedMap& changes) {
    StIconFetcherHelper noIconsOnMainThread;
    ForEachRow(_valueControllers.get(), [&](RV_IPropertyValueController* row) {
        row->handleBulkNodesChanged_observedNodes(changes, _targetNodes);
    });
}

void RV_TBaseInfoWindowViewController::bulkNodesDeleted(const TNodePropertyChangedMap& changes) {
    ForEachRow(_valueControllers.get(), [&](RV_IPropertyValueController* row) {
        row->handleBulkNodesDeleted_observedNodes(changes, _targetNodes);
    });
}

void RV_TBaseInfoWindowViewController::nodesGoingAway(const TRENodeVector& nodes) {
    ForEachRow(_valueControllers.get(),
               [&](RV_IPropertyValueController* row) { row->handleNodesGoingAway(nodes); });
}

void RV_TBaseInfoWindowViewController::nodeMDAttributeChanged_attributes_isDisplayAttributes(
    const TRENode& node, QODictionary* attributes, bool isDisplayAttributes) {
    StIconFetcherHelper noIconsOnMainThread;
    ForEachRow(_valueControllers.get(), [&](RV_IPropertyValueController* row) {
        row->handleNodeMDAttributesChanged_attributes_isDisplayAttributes(node, attributes,
                                                                          isDisplayAttributes);
    });
}
