// The data source's worker queue and its hand-off to the main thread: scheduling, busy tokens, the
// synchronous install of one change, the callback queue and its drain, first-population tokens,
// the node-event entry points with the generic change step, flushing and the teardown.
//
// Order: the worker queue is serial and each step waits until its install ran on the main thread,
// so the maps change, and the change notifications are posted, in the order in which steps were
// scheduled. No code holds the data source's lock while it waits for the main thread.
#include "Browser/DataSource/RV_TBrowserViewDataSource.h"

#include "Browser/DataSource/RV_TBrowserViewDataSourceInternal.h"
#include "Browser/DataSource/TBVDSChangeProcessing.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QONotificationQueue.h"
#include "Platform/Object/QOString.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Shared/CallOnMainThread.h"
#include "Shared/TRunSoon.h"
#include "Shared/TSelectorValueSwitcher.h"

#include <chrono>

using namespace bvds_internal;

namespace {

// Posts at once on the calling thread's default queue, uncoalesced, in the common modes.
void PostNow(const char* name, RV_TBrowserViewDataSource* dataSource, const QODictionary* userInfo) {
    // Releases the temporary strings, array and notification on return instead of leaving them to
    // whatever pool the calling thread has.
    QOAutoreleasePool pool;
    const QOArray* modes = QOArray::arrayWithObject(QOString::stringWithUTF8String(kQORunLoopCommonModes));
    // Coalescing would merge notifications of the same name and sender. Each change notification
    // carries different data, so a merged one would lose rows.
    QONotificationQueue::defaultQueue()->enqueueNotification_postingStyle_coalesceMask_forModes(
        QONotification::notificationWithName_object_userInfo(QOString::stringWithUTF8String(name), dataSource,
                                                             userInfo),
        QOPostNow, QONotificationNoCoalescing, modes);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Scheduling and busy state

void RV_TBrowserViewDataSource::ScheduleOnWorker(std::function<void(RV_TBrowserViewDataSource*)> step) {
    // A queued step holds only a weak reference, so waiting work does not keep the data source
    // alive. Once the step starts, the locked reference keeps it alive until the step returns; if
    // it is already gone, the step is dropped without running.
    TQOWeakPtr<RV_TBrowserViewDataSource> weakThis(this);
    DispatchAsyncHelper(_workerSerialQueue.get(),
                        rstd::unique_function<void()>([weakThis, step = std::move(step)]() {
                            if (TQORef<RV_TBrowserViewDataSource> self = weakThis.LockRef()) step(self.get());
                        }));
}

TQORef<RV_TBVDSBusyStateIncrementer> RV_TBrowserViewDataSource::_newBusyStateIncrementer() {
    return AdoptQORef((new RV_TBVDSBusyStateIncrementer)->initWithDataSource(this));
}

// Only the change from idle to busy is announced. Two overlapping tokens take the count 0, 1, 2,
// 1, 0 and cause two notifications: one on the first increment and one on the last decrement.
void RV_TBrowserViewDataSource::_incrementBusyStateRefCount() {
    if (_busyStateRefCount.fetch_add(1) == 0) SendBrowserViewDataSourceBusyStateChangedNotificationSoon(this);
}

void RV_TBrowserViewDataSource::_decrementBusyStateRefCount() {
    // The value returned is the count before the subtraction, so 1 means that the last token has
    // just gone.
    const uint64_t before = _busyStateRefCount.fetch_sub(1);
    // The count is unsigned: one decrement too many would wrap to a huge number and the data
    // source would look busy from then on.
    QO_FATAL_CHECK(before != 0, "busy count below zero");
    if (before == 1) SendBrowserViewDataSourceBusyStateChangedNotificationSoon(this);
}

void RV_TBrowserViewDataSource::SendBrowserViewDataSourceBusyStateChangedNotificationSoon(
    RV_TBrowserViewDataSource* dataSource) {
    // Each transition posts one notification, a main-loop turn later; observers read isBusy then.
    TQOWeakPtr<RV_TBrowserViewDataSource> weakDataSource(dataSource);
    // Posting later also means that no observer runs inside the increment or decrement, which may
    // happen on the worker or under the data source's lock. If the count goes 0, 1, 0 before the
    // main loop turns, two notifications follow and both find the data source idle.
    TRunSoon::PostDetails(rstd::unique_function<void()>([weakDataSource]() {
                              if (TQORef<RV_TBrowserViewDataSource> self = weakDataSource.LockRef())
                                  PostNow(kBrowserViewDataSourceBusyStateChangedNotification, self.get(),
                                          nullptr);
                          }),
                          0, false);
}

// ---------------------------------------------------------------------------------------------
// The hand-off to the main thread

void RV_TBrowserViewDataSource::PostChangedNotification(RV_TBVDSChangedNotificationData* changeData) {
    // Called on the main thread right after the install. The next install needs the main thread as
    // well, so observers can normally read the maps as this change left them.
    QOAutoreleasePool pool;
    PostNow(
        kBrowserViewDataSourceChangedNotification, this,
        QODictionary::dictionaryWithObject_forKey(
            changeData, QOString::stringWithUTF8String(kBrowserViewDataSourceChangedNotificationDataKey)));
}

// Queues one closure for the main thread and sleeps until it has run the install. The install's
// result decides only whether the change is announced: after false the worker still wakes and the
// change data is still cleared. The caller must not hold the data source's lock, because the
// installs take it on the main thread while this thread waits.
void RV_TBrowserViewDataSource::ModifyDataSourceOnMainThreadSync(RV_TBrowserViewDataSource* dataSource,
                                                                 RV_TBVDSChangedNotificationData* changeData,
                                                                 const std::function<bool()>& install) {
    // The install runs on the main thread while this thread waits: waiting on the main thread
    // would never end.
    QO_FATAL_CHECK(!IsMainThread(), "the install is waited for off the main thread");
    std::mutex mutex;
    TConditionVariable condition;
    bool installed = false;
    // Taken before the closure is queued; the closure needs the same mutex, so it cannot finish
    // before this thread sleeps in the wait below.
    std::unique_lock<std::mutex> lock(mutex);

    TQOWeakPtr<RV_TBrowserViewDataSource> weakDataSource(dataSource);
    TQORef<RV_TBVDSChangedNotificationData> data(changeData);
    // The install, mutex, condition and flag are captured by reference. That holds because this
    // function cannot return before the flag is set. The change data is captured as a counted
    // reference, since it is used after the worker has moved on.
    rstd::unique_function<void()> handOff([&install, weakDataSource, data, &mutex, &condition, &installed]() {
        TQORef<RV_TBrowserViewDataSource> self = weakDataSource.LockRef();
        bool applied = false;
        {
            // The worker holds the mutex until it sleeps, so the signal cannot be lost.
            std::lock_guard<std::mutex> guard(mutex);
            // With the data source gone there is nothing to install into, but the flag is still
            // set below, as otherwise the worker would sleep forever.
            if (self) applied = install();
            installed = true;
            // Signalled with the mutex still held. The worker must get the mutex back before it
            // can return and destroy the condition, so the condition outlives this call.
            condition.Signal();
        }
        // From here on the worker runs on in parallel: nothing of its stack is touched again.
        if (data && !data->isEmpty()) {
            // Only a change that was applied is announced: views would otherwise insert or remove
            // rows the model does not have.
            if (self && applied) self->PostChangedNotification(data.get());
            // The observers have returned by now. Clearing the lists releases their nodes, which
            // for a large folder is too much work for the main thread.
            TQORef<RV_TBVDSChangedNotificationData> cleared = data;
            CallOnSecondaryThreadHelper(kReleaseQoSClass,
                                        rstd::unique_function<void()>([cleared]() { cleared->clear(); }));
        }
    });
    // Goes through the callback queue and not straight to the main queue, so that
    // handlePendingCallBacks can run the install from inside a main-thread call.
    dataSource->callOnMainThread(&handOff);
    // The flag and not the wake-up is what counts: a condition may wake without a signal, and then
    // the thread sleeps again.
    while (!installed)
        condition.Wait(mutex);
}

// Moves the closure out of the caller's variable, which must not be called afterwards. Null and
// empty closures are ignored.
void RV_TBrowserViewDataSource::callOnMainThread(rstd::unique_function<void()>* closure) {
    if (!closure || !*closure) return;
    // The closure is queued before the drain is requested, so the drain always finds it unless
    // something else ran it first.
    _callBackQueue->Enqueue(std::move(*closure));
    TQOWeakPtr<RV_TBrowserViewDataSource> weakThis(this);
    CallOnMainThreadHelper(rstd::unique_function<void()>([weakThis]() {
                               // A drain that finds the queue empty does nothing: another drain
                               // or handlePendingCallBacks ran the closures already.
                               if (TQORef<RV_TBrowserViewDataSource> self = weakThis.LockRef()) {
                                   // One drain empties the whole queue. If three closures were
                                   // queued before the main thread got to run, the first drain
                                   // runs all three and the other two find nothing.
                                   while (self->_callBackQueue->Dequeue(0)) {
                                   }
                               }
                           }),
                           true);
}

// Lets main-thread code that cannot return to its run loop run waiting installs and handlers. It
// waits up to the given time for the first closure and then takes whatever else is queued without
// waiting: with 50 and two closures queued both run at once, with none it returns after about 50
// milliseconds.
void RV_TBrowserViewDataSource::handlePendingCallBacks(int64_t milliseconds) {
    QO_DEBUG_CHECK(IsMainThread(), "main thread only");
    // A closure run from here may post to observers that call this method again; the nested call
    // returns at once instead of draining inside the drain.
    if (handlingPendingCallbacks()) return;
    // Sets the flag for the length of this scope, so that each way out ends the guarded state.
    TSelectorValueSwitcher<bool> switcher([this] { return handlingPendingCallbacks(); },
                                          [this](const bool& value) { setHandlingPendingCallbacks(value); },
                                          true);
    if (_callBackQueue->Dequeue(milliseconds)) {
        while (_callBackQueue->Dequeue(0)) {
        }
    }
}

// ---------------------------------------------------------------------------------------------
// First-population tokens

void RV_TBrowserViewDataSource::_addFirstBVDSBusyStateIncrementerForNode(const TRENode& container) {
    // The torn-down check is made under the write lock that the teardown also takes to remove the
    // tokens. As the flag is set before that removal, a token is either added in time to be
    // removed or not added at all.
    StQOWriteLock lock(this);
    // After the teardown removed every token, a late one would keep the data source busy for good.
    if (isTornDown()) return;
    // One token per container: a second start event keeps the first token, so a single removal is
    // enough to end it.
    if (_firstPopBusyStateIncrementers.find(container) == _firstPopBusyStateIncrementers.end())
        _firstPopBusyStateIncrementers.emplace(container, _newBusyStateIncrementer());
}

// The caller must hold the write lock. A container without a token is no error, which makes a
// repeated completion harmless.
void RV_TBrowserViewDataSource::_removeFirstBVDSBusyStateIncrementerForNodeWhileLocked(
    const TRENode& container) {
    auto it = _firstPopBusyStateIncrementers.find(container);
    if (it == _firstPopBusyStateIncrementers.end()) return;
    // The token is ended explicitly before its reference is dropped, so the order does not depend
    // on who else may hold it.
    it->second->aboutToTearDown();
    _firstPopBusyStateIncrementers.erase(it);
}

void RV_TBrowserViewDataSource::_removeFirstBVDSBusyStateIncrementerForNode(const TRENode& container) {
    StQOWriteLock lock(this);
    _removeFirstBVDSBusyStateIncrementerForNodeWhileLocked(container);
}

// The teardown calls this form because it already holds the write lock for its other changes; the
// variant below takes the lock itself.
void RV_TBrowserViewDataSource::_removeAllFirstBVDSBusyStateIncrementersWhileLocked() {
    for (auto& [container, token] : _firstPopBusyStateIncrementers) {
        (void)container;
        token->aboutToTearDown();
    }
    _firstPopBusyStateIncrementers.clear();
}

void RV_TBrowserViewDataSource::_removeAllFirstBVDSBusyStateIncrementers() {
    StQOWriteLock lock(this);
    _removeAllFirstBVDSBusyStateIncrementersWhileLocked();
}

// ---------------------------------------------------------------------------------------------
// The change step

void RV_TBrowserViewDataSource::_modifyChildrenOfContainerAsync_withUnlockedFunctor(
    const TRENode& container, const TBVDSChangeFunctor& functor) {
    // The token is created when the event arrives, so the data source counts as busy while the
    // step still waits. The container and the functor are copied into the step, since the
    // observer's arguments need not outlive the callback.
    TQORef<RV_TBVDSBusyStateIncrementer> token = _newBusyStateIncrementer();
    ScheduleOnWorker([token, container, functor](RV_TBrowserViewDataSource* self) {
        self->RunChangeStep(container, functor);
    });
}

// Copies the container's entry, and in group mode its groups, lets the functor edit the copies
// without a lock, and swaps the results into the live maps on the main thread. Readers see the old
// state until the swap, and a slow functor blocks neither them nor the main thread.
void RV_TBrowserViewDataSource::RunChangeStep(const TRENode& container, const TBVDSChangeFunctor& functor) {
    auto entries = std::make_shared<TNodeToChildrenDataMap>();
    auto groupData = std::make_shared<TGroupModeData>();
    std::shared_ptr<const TAlwaysVisibleNodeSet> alwaysVisible;
    bool grouped = false;
    bool checkTags = false;
    {
        StQOReadLock lock(this);
        if (!isTornDown()) {
            grouped = isInGroupMode();
            checkTags = checkChildrenForTags();
            alwaysVisible = _alwaysVisibleNodes;
            if (auto it = _nodeToChildrenDataMap.find(container); it != _nodeToChildrenDataMap.end())
                entries->emplace(container, it->second);
            if (grouped) {
                if (auto it = _containerNodeToGroupDataMap.find(container);
                    it != _containerNodeToGroupDataMap.end()) {
                    *groupData = it->second;
                    // Adding a child can change any group of the container, so the entries of all
                    // its groups are copied along with it.
                    for (const TRENode& group : groupData->groupToClientNodeMap.ClientNodes()) {
                        if (auto entry = _nodeToChildrenDataMap.find(group);
                            entry != _nodeToChildrenDataMap.end())
                            entries->emplace(group, entry->second);
                    }
                }
            }
        }
    }
    // Not open (or torn down): the event is dropped.
    if (entries->empty()) return;

    // Collects the entries of groups that disappear, so that they are destroyed on the background
    // queue and not during the install.
    auto dropped = std::make_shared<std::vector<TChildrenData>>();
    if (!isTornDown()) {
        TQORef<RV_TBVDSChangedNotificationData> changeData = AdoptQORef(new RV_TBVDSChangedNotificationData);
        // The pointer to the always-visible set can be dereferenced here: entries were copied only
        // in the block that also set it.
        functor(*alwaysVisible, *entries, *groupData, changeData->mutableDataSourceChangedList(), grouped,
                checkTags);
        // The change list decides whether the copies are installed. A functor that edits an entry
        // without recording a change has its edits thrown away.
        if (!changeData->isEmpty() && !isTornDown()) {
            ModifyDataSourceOnMainThreadSync(this, changeData.get(), [&]() -> bool {
                StQOWriteLock lock(this);
                // Closed (or torn down) since the copy: nothing is applied, nothing announced.
                if (isTornDown() || _nodeToChildrenDataMap.find(container) == _nodeToChildrenDataMap.end())
                    return false;
                for (auto& [node, entry] : *entries) {
                    // Groups that the functor created have no live entry yet and are added here
                    // with their options. For an existing entry the arguments are ignored: its two
                    // options stay as they are, and only the children, the tag set and the
                    // populated state are exchanged.
                    auto [it, added] = _nodeToChildrenDataMap.try_emplace(node, entry.calculateFolderSizes,
                                                                          entry.openTLStore);
                    (void)added;
                    it->second.sortedChildren.Swap(entry.sortedChildren);
                    std::swap(it->second.childrenWithColorTags, entry.childrenWithColorTags);
                    std::swap(it->second.isFullyPopulated, entry.isFullyPopulated);
                }
                if (grouped) {
                    // The copy's group list is the new truth. If the container had groups A, B and
                    // C and the functor removed B, the list holds A and C, and the live entry of B
                    // is taken out below. This follows the swap loop so that a copied entry of B
                    // cannot put it back.
                    const TRENodeVector current = groupData->groupToClientNodeMap.ClientNodes();
                    const std::unordered_set<TRENode> kept(current.begin(), current.end());
                    TGroupModeData& installed = _containerNodeToGroupDataMap[container];
                    for (const TRENode& group : installed.groupToClientNodeMap.ClientNodes()) {
                        if (kept.count(group)) continue;
                        if (auto it = _nodeToChildrenDataMap.find(group);
                            it != _nodeToChildrenDataMap.end()) {
                            // Moved out before the erase, so that only an empty shell is destroyed
                            // on the main thread.
                            dropped->push_back(std::move(it->second));
                            _nodeToChildrenDataMap.erase(it);
                        }
                    }
                    // Comes last because the loop above still needs the old group list.
                    std::swap(installed, *groupData);
                }
                return true;
            });
        }
    }
    DestroyOnBackgroundQueue(std::move(entries), std::move(groupData), std::move(dropped));
}

// ---------------------------------------------------------------------------------------------
// Node events

namespace {

using WeakDataSource = TQOWeakPtr<RV_TBrowserViewDataSource>;

} // namespace

// Like the other child events, this only queues a change step. The functor gets a weak reference,
// so a waiting event does not keep the data source alive.
void RV_TBrowserViewDataSource::coalescingNodeObserver_nodesAdded_toObservedNode(TCoalescingNodeObserver*,
                                                                                 const TRENodeVector* added,
                                                                                 const TRENode* container) {
    if (!added || !container) return;
    _modifyChildrenOfContainerAsync_withUnlockedFunctor(
        *container, MakeAddedChildrenFunctor(WeakDataSource(this), *container, *added));
}

void RV_TBrowserViewDataSource::coalescingNodeObserver_nodesChanged_inObservedNode(
    TCoalescingNodeObserver* observer, const TNodeChanges* changes, const TRENode* container) {
    if (!changes || !container) return;
    for (const auto& change : *changes) {
        // This change code on the container itself is handled like a finished open sync. Its
        // re-listing step is queued before the step for the changes, so the changes are applied to
        // the fresh listing. One match is enough, hence the break.
        if (change.first == *container && change.second == 'fpau') {
            coalescingNodeObserver_openSyncCompleted(observer, container);
            break;
        }
    }
    // The complete list is passed on, including the entry that caused the re-listing.
    _modifyChildrenOfContainerAsync_withUnlockedFunctor(
        *container, MakeChangedChildrenFunctor(WeakDataSource(this), *container, *changes));
}

void RV_TBrowserViewDataSource::coalescingNodeObserver_nodesDeleted_fromObservedNode(
    TCoalescingNodeObserver*, const TRENodeVector* deleted, const TRENode* container) {
    if (!deleted || !container) return;
    _modifyChildrenOfContainerAsync_withUnlockedFunctor(
        *container, MakeDeletedChildrenFunctor(WeakDataSource(this), *container, *deleted));
}

void RV_TBrowserViewDataSource::coalescingNodeObserver_glimraAttrSyncCompleted(TCoalescingNodeObserver*,
                                                                               const TRENode* container) {
    if (!container) return;
    _modifyChildrenOfContainerAsync_withUnlockedFunctor(
        *container, MakeMetadataSyncFunctor(WeakDataSource(this), *container));
}

void RV_TBrowserViewDataSource::coalescingNodeObserver_groupDefinitionChanged(TCoalescingNodeObserver*,
                                                                              const TRENode*) {
    // Every entry is rebuilt, whatever the container.
    StQOReadLock lock(this);
    TQORef<RV_TBVDSBusyStateIncrementer> token = _newBusyStateIncrementer();
    // This bypasses the change step, which copies just one container and its groups, whereas a new
    // group definition affects each open one.
    ScheduleOnWorker([token](RV_TBrowserViewDataSource* self) { self->_rebuildOnWorkerQueue(token.get()); });
}

void RV_TBrowserViewDataSource::coalescingNodeObserver_openSyncStarted(TCoalescingNodeObserver*,
                                                                       const TRENode* container) {
    if (!container) return;
    // Copied, because the pointer is valid only for the callback while the step runs later.
    TRENode node = *container;
    // The token is added on the worker and not at once, so that it stays in order with the
    // completion, which also removes it there. A start followed directly by its completion
    // therefore adds first and removes second.
    ScheduleOnWorker(
        [node](RV_TBrowserViewDataSource* self) { self->_addFirstBVDSBusyStateIncrementerForNode(node); });
}

namespace {

// The change functor of the open-sync events: re-lists the container on the step's copies, then
// runs `after` with the data source.
TBVDSChangeFunctor RelistingFunctor(RV_TBrowserViewDataSource* dataSource, const TRENode& container,
                                    std::function<void(RV_TBrowserViewDataSource*)> after) {
    // The functor may wait in the queue for long, so it holds the data source weakly and does
    // nothing once that is gone.
    return [weakThis = WeakDataSource(dataSource), container, after = std::move(after)](
               const TAlwaysVisibleNodeSet& alwaysVisible, TNodeToChildrenDataMap& entries,
               TGroupModeData& groupData, TDataSourceChangeList& changes, bool grouped, bool checkTags) {
        TQORef<RV_TBrowserViewDataSource> self = weakThis.LockRef();
        if (!self) return;
        self->handleOpenSyncCompletedAndChildListUpdated_containerNodeSet_nodeToChildrenDataMapToModify_groupModeDataToModify_dataSourceChangedListToModify_isInGroupMode_checkChildrenForTags(
            container, alwaysVisible, entries, groupData, changes, grouped, checkTags);
        // Runs while the step is still going, before its install. Work that must see the installed
        // entries has to be scheduled as a step of its own.
        after(self.get());
    };
}

} // namespace

void RV_TBrowserViewDataSource::coalescingNodeObserver_openSyncCompleted(TCoalescingNodeObserver*,
                                                                         const TRENode* container) {
    if (!container) return;
    const TRENode node = *container;
    _modifyChildrenOfContainerAsync_withUnlockedFunctor(
        node, RelistingFunctor(this, node, [node](RV_TBrowserViewDataSource* self) {
            // Ends the first-population token before the new listing is installed. The change
            // step's own token spans the install, so the data source does not turn idle in
            // between.
            self->_removeFirstBVDSBusyStateIncrementerForNode(node);
        }));
}

void RV_TBrowserViewDataSource::coalescingNodeObserver_openChildListUpdated(TCoalescingNodeObserver*,
                                                                            const TRENode* container) {
    if (!container) return;
    const TRENode node = *container;
    _modifyChildrenOfContainerAsync_withUnlockedFunctor(
        node, RelistingFunctor(this, node, [node](RV_TBrowserViewDataSource* self) {
            // Nodes that pass this test are re-listed without the forced re-sort.
            if (!node.NodeIsAll(0x10000)) self->ScheduleForcedResortAfterChildListUpdate();
        }));
}

void RV_TBrowserViewDataSource::ScheduleForcedResortAfterChildListUpdate() {
    // A step of its own, behind the change step that asks for it: run inside that step, its install
    // would be overwritten by the change step's install of the entries copied before the re-sort.
    TQORef<RV_TBVDSBusyStateIncrementer> token = _newBusyStateIncrementer();
    ScheduleOnWorker([token](RV_TBrowserViewDataSource* self) {
        // The last argument forces the sort, unlike in the setters, which pass false. There is no
        // handler to call.
        self->_resortOnWorkerQueue_completionHandler_forceResort(token.get(), std::function<void()>(), true);
    });
}

// ---------------------------------------------------------------------------------------------
// Flushing and delaying

void RV_TBrowserViewDataSource::flushPendingEvents(rstd::unique_function<void()>* completion) {
    QO_DEBUG_CHECK(IsMainThread(), "main thread only");
    // Must come before the completion is scheduled: the events delivered here queue their change
    // steps first, and the serial queue then runs the completion behind them.
    _nodeObserver->FlushEvents();
    if (!completion || !*completion) return;
    // The step is a std::function, which must be copyable, while the completion can only be moved.
    // The shared pointer makes it possible to capture it.
    auto held = std::make_shared<rstd::unique_function<void()>>(std::move(*completion));
    // Runs behind every change step the flush scheduled.
    ScheduleOnWorker([held](RV_TBrowserViewDataSource* self) {
        // After a teardown the completion is dropped without being called.
        if (!self->isTornDown()) self->callOnMainThread(held.get());
    });
}

void RV_TBrowserViewDataSource::delayNodeEventHandling(double seconds) {
    _nodeObserver->DelayNodeEventHandling(std::chrono::duration<double>(seconds));
}

void RV_TBrowserViewDataSource::cancelDelayedNodeEventHandling() {
    _nodeObserver->CancelDelayedNodeEventHandling();
}

// ---------------------------------------------------------------------------------------------
// Teardown

void RV_TBrowserViewDataSource::aboutToTearDown() {
    QO_DEBUG_CHECK(IsMainThread(), "main thread only");
    // The exchange makes a second call do nothing. The flag is set at once and not in the step, so
    // steps already queued see it and stop early, and the teardown step behind them gets its turn
    // soon.
    if (_isTornDown.exchange(true)) return;
    TQORef<RV_TBVDSBusyStateIncrementer> token = _newBusyStateIncrementer();
    ScheduleOnWorker([token](RV_TBrowserViewDataSource* self) { self->RunTeardownStep(); });
}

void RV_TBrowserViewDataSource::RunTeardownStep() {
    {
        StQOReadLock lock(this);
        // Only container nodes are considered for observation; group nodes are skipped. This is
        // done before the maps are emptied, since afterwards nothing would tell which nodes to
        // release.
        for (const auto& [node, entry] : _nodeToChildrenDataMap) {
            (void)entry;
            if (!_isContainerNode(node)) continue;
            // Zero options mean that the node is not observed. Otherwise the same options are
            // handed back, so that the whole observation ends.
            const NodeNotificationOptions options = _nodeObserver->GetObservedNodeOptions(node);
            if (options) _nodeObserver->StopObservingNode(node, options);
        }
    }
    // These locals receive the contents of the members, so the main thread only swaps and the
    // nodes are released in the background.
    TNodeToChildrenDataMap entries;
    TContainerNodeToGroupDataMap groupData;
    std::shared_ptr<const TAlwaysVisibleNodeSet> alwaysVisible;
    // No change data is passed, so the emptying is not announced to observers. Unlike the other
    // installs this one does not test the torn-down flag: it is already set, and testing it would
    // skip the cleanup.
    ModifyDataSourceOnMainThreadSync(this, nullptr, [&]() -> bool {
        // The bridge delivers on the main thread, so its controller is cleared there: no further
        // event reaches the data source.
        _nodeObserver->SetController(nullptr);
        StQOWriteLock lock(this);
        _removeAllFirstBVDSBusyStateIncrementersWhileLocked();
        entries.swap(_nodeToChildrenDataMap);
        groupData.swap(_containerNodeToGroupDataMap);
        // An empty set takes the place of the old one instead of a null pointer, so code that
        // still reads the member finds a valid set.
        alwaysVisible = std::exchange(_alwaysVisibleNodes, std::make_shared<const TAlwaysVisibleNodeSet>());
        // Requests to open or close containers that were still waiting are discarded, as there are
        // no entries left for them.
        _pendingNodeToOpenContainerOptions.clear();
        _pendingNodeToCloseContainerOptions.clear();
        return true;
    });
    DestroyOnBackgroundQueue(std::move(entries), std::move(groupData), std::move(alwaysVisible));
}
