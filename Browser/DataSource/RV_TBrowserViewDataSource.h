// The browser data source: the model behind one browser (a window or a pane). For each container
// a view has opened it keeps the visible children in display order; in group mode it keeps the
// container's group nodes instead, each with its own sorted members.
//
// The maps never change in the caller's call. Every request (open, close, adjust, re-sort,
// regroup, tag recheck) and every batch of node events is worked out on the private serial worker
// queue and applied on the main thread under the write lock, while the worker waits; then
// "kBrowserViewDataSourceChangedNotification" is posted with the change record. Views read the
// model on the main thread while they hold the read lock.
//
// Layout in group mode: a container's entry holds its group nodes (ordered by the group
// comparator), each group node has an entry of its own holding its members (ordered by the
// member comparator), and only the container has group data. Outside group mode the group data
// map is empty and each container's entry holds its children.
//
// A main thread that blocks waiting for the data source must drain the callback queue
// (handlePendingCallBacks), since a waiting worker needs the main thread to run its install.
#pragma once

#include "Browser/DataSource/RV_TBVDSChangedNotificationData.h"
#include "Browser/DataSource/TBVDSChildListing.h"
#include "Browser/DataSource/TBlockingQueue.h"
#include "Browser/DataSource/TGroupBy.h"
#include "Browser/DataSource/TGroupManager.h"
#include "Browser/DataSource/TGroupToClientNodeMap.h"
#include "Browser/DataSource/TRENodeComparator.h"
#include "Browser/DataSource/TRENodeSortedMap.h"
#include "Browser/DataSource/TSortBy.h"
#include "Nodes/TNodeObserver.h"
#include "Nodes/TNodeObserverTavinBridge.h"
#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"
#include "Platform/Object/QOObject.h"
#include "Platform/RunLoop/QODispatch.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRef.h"
#include "Shared/TThread.h"
#include "Shared/unique_function.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class RV_TBrowserViewDataSource;

extern const char* const kBrowserViewDataSourceChangedNotification;
extern const char* const kBrowserViewDataSourceChangedNotificationDataKey;
extern const char* const kBrowserViewDataSourceBusyStateChangedNotification;

// The index a reader answers for a node that is not there.
inline constexpr int64_t kBVDSNotFound = 0x7fffffffffffffff;

// One entry of the model: an open container's children, or, in group mode, a container's group
// nodes or one group node's members.
struct TChildrenData {
    TChildrenData() = default;
    TChildrenData(bool calculateFolderSizes_, bool openTLStore_)
        : calculateFolderSizes(calculateFolderSizes_), openTLStore(openTLStore_) {}

    TRENodeSortedMap sortedChildren{nullptr};
    // The children whose cached colour label index is at least 1; kept only while the data
    // source checks children for tags.
    std::unordered_set<TRENode> childrenWithColorTags;
    // Turned on once the node-services library reports the child list complete; never off again
    // for the same entry.
    bool isFullyPopulated = false;
    bool calculateFolderSizes = false;
    bool openTLStore = false;
};

using TNodeToChildrenDataMap = std::unordered_map<TRENode, TChildrenData>;

// The group state of one open container in group mode.
struct TGroupModeData {
    // Not owned: managers live as long as the process.
    TGroupManager* groupManager = nullptr;
    TGroupToClientNodeMap groupToClientNodeMap;
    // The comparator with which each group's members are ordered.
    std::shared_ptr<TRENodeComparator> memberComparator;
};

using TContainerNodeToGroupDataMap = std::unordered_map<TRENode, TGroupModeData>;

// An open request for one container.
struct TOpenContainerOptions {
    TRENode node;
    NodeNotificationOptions notificationOptions = 0;
    bool openTLStore = false;
    bool calculateFolderSizes = false;
};

// A close request: the container and the option bits with which it was observed.
using TCloseContainerOptions = std::pair<TRENode, NodeNotificationOptions>;

struct TAdjustContainerOptions {
    TRENode node;
    NodeNotificationOptions notificationOptions = 0;
    bool calculateFolderSizes = false;
};

using TOpenContainerOptionsVector = std::vector<TOpenContainerOptions>;
using TCloseContainerOptionsVector = std::vector<TCloseContainerOptions>;
using TAdjustContainerOptionsVector = std::vector<TAdjustContainerOptions>;

// The function object of one change of one container's entries, called on the worker queue with
// no data-source lock held: (always-visible nodes, entries to edit, group data to edit, change
// list to append to, isInGroupMode, checkChildrenForTags).
using TBVDSChangeFunctor = std::function<void(const TAlwaysVisibleNodeSet&, TNodeToChildrenDataMap&,
                                              TGroupModeData&, TDataSourceChangeList&, bool, bool)>;

// A busy token: raises the data source's busy count when made and lowers it exactly once, at
// aboutToTearDown or at its destruction.
class RV_TBVDSBusyStateIncrementer final : public QOObject {
    QO_CLASS(RV_TBVDSBusyStateIncrementer, QOObject)
public:
    RV_TBVDSBusyStateIncrementer* initWithDataSource(RV_TBrowserViewDataSource* dataSource);
    void aboutToTearDown();

protected:
    ~RV_TBVDSBusyStateIncrementer() override;

private:
    // The data source (always an RV_TBrowserViewDataSource; the class is not complete here).
    TQOWeakPtr<QOObject> _weakDataSource;
};

// What a bulk configuration collected while it was in progress.
class RV_TBVDSBulkConfigChangedState final : public QOObject {
    QO_CLASS(RV_TBVDSBulkConfigChangedState, QOObject)
public:
    bool sortByChanged() const { return fSortByChanged; }
    void setSortByChanged(bool value) { fSortByChanged = value; }
    bool groupByChanged() const { return fGroupByChanged; }
    void setGroupByChanged(bool value) { fGroupByChanged = value; }
    bool checkChildrenForTagsChanged() const { return fCheckChildrenForTagsChanged; }
    void setCheckChildrenForTagsChanged(bool value) { fCheckChildrenForTagsChanged = value; }
    // Read and written as a whole.
    std::function<void()> sortByCompletionHandler() const;
    void setSortByCompletionHandler(const std::function<void()>& handler);

private:
    bool fSortByChanged = false;
    bool fGroupByChanged = false;
    bool fCheckChildrenForTagsChanged = false;
    mutable std::mutex fHandlerMutex;
    std::function<void()> fSortByCompletionHandler;
};

class RV_TBrowserViewDataSource final : public QOObject,
                                        public TReadWriteLockingProtocol,
                                        public Tavin::TCoalescingNodeObserverProtocol {
    QO_CLASS(RV_TBrowserViewDataSource, QOObject)
public:
    // -- Creation and end of life (main thread).
    RV_TBrowserViewDataSource* init();
    RV_TBrowserViewDataSource*
    initWithSortBy_sortInIncreasingOrder_sortFoldersFirst_groupBy_checkChildrenForTags(
        TSortBy sortBy, bool increasing, bool foldersFirst, TGroupBy groupBy, bool checkChildrenForTags);
    // Stops all work: later requests, steps and installs leave the maps alone; the teardown step
    // stops every observation and empties the maps. The object stays readable (and empty).
    void aboutToTearDown();
    bool isTornDown() const { return _isTornDown.load(std::memory_order_acquire); }

    // -- Readers: the caller holds the read lock for as long as it uses a returned reference.
    const TRENodeVector& sortedChildrenForContainerNode(const TRENode& container) const;
    size_t numberOfSortedChildrenForContainerNode(const TRENode& container) const;
    const TRENode& childOfContainerNode_atIndex(const TRENode& container, size_t index) const;
    // Constant time: the sorted map's index.
    int64_t indexForChild_forContainerNode(const TRENode& child, const TRENode& container) const;
    bool isNode_childOfContainerNode(const TRENode& child, const TRENode& container) const;
    bool isContainerNode(const TRENode& node) const;
    bool isInGroupMode() const { return groupBy() != 0; }
    const TRENodeVector& sortedGroupNodesForContainerNode(const TRENode& container) const;
    size_t numberOfGroupNodesForContainerNode(const TRENode& container) const;
    int64_t indexForGroupNode_forContainerNode(const TRENode& groupNode, const TRENode& container) const;
    const TRENode& groupNodeOfContainerNode_atIndex(const TRENode& container, size_t index) const;
    void getGroupedChildren_forContainerNode_countGroups(TRENodeVector& children, const TRENode& container,
                                                         bool countGroups) const;
    size_t numberOfGroupedChildrenForContainerNode_countGroups(const TRENode& container,
                                                               bool countGroups) const;
    const TRENode& groupedChildOfContainerNode_atIndex_countGroups(const TRENode& container, size_t index,
                                                                   bool countGroups) const;
    int64_t indexForGroupedChild_forContainerNode_countGroups(const TRENode& node, const TRENode& container,
                                                              bool countGroups) const;
    bool isNode_groupedChildOfContainerNode(const TRENode& node, const TRENode& container) const;
    bool isGroupNode_inContainerNode(const TRENode& node, const TRENode& container) const;
    TRENodeVector typeSelectCandidates() const;
    bool atLeastOneTaggedChildInContainerNode(const TRENode& container) const;
    // No first-population token is held for the container (also true for one never opened).
    bool containerNodeIsPopulated(const TRENode& container) const;
    bool isBusy() const { return _busyStateRefCount.load() != 0; }

    // Settings: written on the main thread, read from any thread.
    TSortBy sortBy() const { return _sortBy.load(std::memory_order_relaxed); }
    bool isSortInIncreasingOrder() const { return _isSortInIncreasingOrder.load(std::memory_order_relaxed); }
    bool isSortFoldersFirst() const { return _isSortFoldersFirst.load(std::memory_order_relaxed); }
    TGroupBy groupBy() const { return _groupBy.load(std::memory_order_relaxed); }
    bool checkChildrenForTags() const { return _checkChildrenForTags.load(std::memory_order_relaxed); }
    bool bulkConfigInProgress() const { return _bulkConfigChangedState != nullptr; }
    bool isSwitchingViewStyles() const { return _isSwitchingViewStyles.load(std::memory_order_relaxed); }
    bool handlingPendingCallbacks() const { return _handlingPendingCallbacks; }
    // The current always-visible set: an immutable snapshot, replaced as a whole under the write
    // lock (the caller holds the read lock while it copies the pointer).
    std::shared_ptr<const TAlwaysVisibleNodeSet> alwaysVisibleNodes() const;

    // -- Setters (main thread): each stores at once; the work it causes runs on the worker.
    // Nothing at all (the handler is not called either) when all three values are unchanged.
    void setSortBy_inIncreasingOrder_sortFoldersFirst_completionHandler(
        TSortBy sortBy, bool increasing, bool foldersFirst, const std::function<void()>& completion);
    void setGroupBy(TGroupBy groupBy);
    void setCheckChildrenForTags(bool check);
    void setBulkConfigInProgress(bool inProgress);
    void setSwitchingViewStyles(bool switching);
    void setAlwaysVisibleNodes(const TRENodeVector& nodes);
    void setHandlingPendingCallbacks(bool handling) { _handlingPendingCallbacks = handling; }

    // -- Requests (main thread; they only schedule).
    void openContainerNodes(const TOpenContainerOptionsVector& requests);
    void closeContainerNodes(const TCloseContainerOptionsVector& requests);
    void adjustContainerNodeObserverOptions(const TAdjustContainerOptionsVector& requests);

    // -- Event input (main thread, from the coalescing observer bridge).
    void coalescingNodeObserver_nodesAdded_toObservedNode(TCoalescingNodeObserver* observer,
                                                          const TRENodeVector* added,
                                                          const TRENode* container) override;
    void coalescingNodeObserver_nodesChanged_inObservedNode(TCoalescingNodeObserver* observer,
                                                            const TNodeChanges* changes,
                                                            const TRENode* container) override;
    void coalescingNodeObserver_nodesDeleted_fromObservedNode(TCoalescingNodeObserver* observer,
                                                              const TRENodeVector* deleted,
                                                              const TRENode* container) override;
    void coalescingNodeObserver_glimraAttrSyncCompleted(TCoalescingNodeObserver* observer,
                                                        const TRENode* container) override;
    void coalescingNodeObserver_groupDefinitionChanged(TCoalescingNodeObserver* observer,
                                                       const TRENode* container) override;
    void coalescingNodeObserver_openSyncStarted(TCoalescingNodeObserver* observer,
                                                const TRENode* container) override;
    void coalescingNodeObserver_openSyncCompleted(TCoalescingNodeObserver* observer,
                                                  const TRENode* container) override;
    void coalescingNodeObserver_openChildListUpdated(TCoalescingNodeObserver* observer,
                                                     const TRENode* container) override;

    // -- Flow control.
    // Delivers every pending event batch now; the completion (taken over, may be null) then runs
    // on the main thread after all of them were applied, never once torn down.
    void flushPendingEvents(rstd::unique_function<void()>* completion);
    void delayNodeEventHandling(double seconds);
    void cancelDelayedNodeEventHandling();
    // Main thread: runs the queued install closures, waiting at most `milliseconds` for the first.
    void handlePendingCallBacks(int64_t milliseconds);
    // Queues the closure (taken over) for the main thread and asks the main thread to drain.
    void callOnMainThread(rstd::unique_function<void()>* closure);

    // -- Locking.
    void lockForRead() override { _lock.LockForRead(); }
    void unlockForRead() override { _lock.UnlockForRead(); }
    void lockForWrite() override { _lock.LockForWrite(); }
    void unlockForWrite() override { _lock.UnlockForWrite(); }

    // The coalescing observer (for the views' observation helpers and tests).
    const std::shared_ptr<TCoalescingNodeObserverTavinBridge>& nodeObserver() const { return _nodeObserver; }

    // -- Worker machinery (used by the worker steps; public for the change processing and tests).
    void _incrementBusyStateRefCount();
    void _decrementBusyStateRefCount();
    TQORef<RV_TBVDSBusyStateIncrementer> _newBusyStateIncrementer();
    // Runs `install` on the main thread, waits until it ran, then lets the main thread post the
    // change notification for `changeData` (may be null). `install` answers whether it applied
    // the change: one that applied nothing (torn down, container closed) is not announced. Called
    // on the worker queue.
    static void ModifyDataSourceOnMainThreadSync(RV_TBrowserViewDataSource* dataSource,
                                                 RV_TBVDSChangedNotificationData* changeData,
                                                 const std::function<bool()>& install);
    void _modifyChildrenOfContainerAsync_withUnlockedFunctor(const TRENode& container,
                                                             const TBVDSChangeFunctor& functor);

    void _addFirstBVDSBusyStateIncrementerForNode(const TRENode& container);
    void _removeFirstBVDSBusyStateIncrementerForNode(const TRENode& container);
    void _removeFirstBVDSBusyStateIncrementerForNodeWhileLocked(const TRENode& container);
    void _removeAllFirstBVDSBusyStateIncrementers();
    void _removeAllFirstBVDSBusyStateIncrementersWhileLocked();

    bool _isContainerNode(const TRENode& node) const;
    bool _isGroupNode(const TRENode& node) const;
    TGroupManager* _groupManagerForNode_calculateFolderSizes(const TRENode& node,
                                                             bool calculateFolderSizes) const;
    std::shared_ptr<TRENodeComparator>
    _newSortComparatorForContainerNode_calculateFolderSizes(const TRENode& container,
                                                            bool calculateFolderSizes) const;
    std::shared_ptr<TRENodeComparator>
    _newGroupComparatorForContainerNode_withGroupManager(const TRENode& container,
                                                         TGroupManager* groupManager) const;

    // Worker steps (worker queue only).
    void _openContainerNodesOnWorkerQueue_busyStateIncrementer_isSwitchingViewStyles(
        const std::shared_ptr<TOpenContainerOptionsVector>& requests, RV_TBVDSBusyStateIncrementer* token,
        bool isSwitchingViewStyles);
    void _closeContainerNodesOnWorkerQueue_busyStateIncrementer_isSwitchingViewStyles(
        const std::shared_ptr<TCloseContainerOptionsVector>& requests, RV_TBVDSBusyStateIncrementer* token,
        bool isSwitchingViewStyles);
    void _resortOnWorkerQueue_completionHandler_forceResort(RV_TBVDSBusyStateIncrementer* token,
                                                            const std::function<void()>& completion,
                                                            bool force);
    void _rebuildOnWorkerQueue(RV_TBVDSBusyStateIncrementer* token);
    void _recheckChildrenForTagsOnWorkerQueue(RV_TBVDSBusyStateIncrementer* token);
    // The re-listing after an open-sync completion or a child-list update, on the change step's
    // copies.
    void
    handleOpenSyncCompletedAndChildListUpdated_containerNodeSet_nodeToChildrenDataMapToModify_groupModeDataToModify_dataSourceChangedListToModify_isInGroupMode_checkChildrenForTags(
        const TRENode& container, const TAlwaysVisibleNodeSet& alwaysVisible, TNodeToChildrenDataMap& entries,
        TGroupModeData& groupData, TDataSourceChangeList& changes, bool isInGroupMode,
        bool checkChildrenForTags);

    // For tests: the number of outstanding busy tokens.
    uint64_t busyStateRefCountForTesting() const { return _busyStateRefCount.load(); }
    QODispatchQueue* workerQueueForTesting() const { return _workerSerialQueue.get(); }

protected:
    ~RV_TBrowserViewDataSource() override;

private:
    // Dispatches `step` on the worker queue holding only a weak pointer; the step runs with the
    // data source held strongly, and not at all once it is gone.
    void ScheduleOnWorker(std::function<void(RV_TBrowserViewDataSource*)> step);
    void PostChangedNotification(RV_TBVDSChangedNotificationData* changeData);
    static void
    SendBrowserViewDataSourceBusyStateChangedNotificationSoon(RV_TBrowserViewDataSource* dataSource);
    // The re-sort that follows a child-list update, scheduled as a step of its own behind the
    // change step's install.
    void ScheduleForcedResortAfterChildListUpdate();
    void RunChangeStep(const TRENode& container, const TBVDSChangeFunctor& functor);
    void RunTeardownStep();

    TReadWriteLock _lock;
    // Adopted from its create call; never retained.
    TRef<QODispatchQueue*> _workerSerialQueue;
    std::unique_ptr<TBlockingQueue> _callBackQueue;
    std::atomic<bool> _isTornDown{false};
    TQORef<RV_TBVDSBulkConfigChangedState> _bulkConfigChangedState;
    TNodeToChildrenDataMap _nodeToChildrenDataMap;
    std::atomic<bool> _checkChildrenForTags{false};
    std::atomic<TSortBy> _sortBy{'dnam'};
    std::atomic<bool> _isSortInIncreasingOrder{true};
    std::atomic<bool> _isSortFoldersFirst{false};
    TContainerNodeToGroupDataMap _containerNodeToGroupDataMap;
    std::atomic<TGroupBy> _groupBy{0};
    std::unordered_map<TRENode, TQORef<RV_TBVDSBusyStateIncrementer>> _firstPopBusyStateIncrementers;
    std::atomic<uint64_t> _busyStateRefCount{0};
    std::shared_ptr<TCoalescingNodeObserverTavinBridge> _nodeObserver;
    // Never null. Replaced as a whole under the write lock; readers copy the pointer under the
    // read lock.
    std::shared_ptr<const TAlwaysVisibleNodeSet> _alwaysVisibleNodes;
    std::atomic<bool> _isSwitchingViewStyles{false};
    std::unordered_map<TRENode, TOpenContainerOptions> _pendingNodeToOpenContainerOptions;
    std::unordered_map<TRENode, NodeNotificationOptions> _pendingNodeToCloseContainerOptions;
    bool _handlingPendingCallbacks = false;
};
