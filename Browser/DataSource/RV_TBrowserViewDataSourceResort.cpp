// Re-sorting, regrouping and tag rechecks, and the bulk configuration that collects them.
#include "Browser/DataSource/RV_TBrowserViewDataSource.h"

#include "Browser/DataSource/RV_TBrowserViewDataSourceInternal.h"
#include "Browser/DataSource/TBVDSChangeProcessing.h"
#include "Nodes/TRENodeIterator.h"
#include "Platform/Object/QOCheck.h"

#include <unordered_set>

using namespace bvds_internal;

namespace {

// Wraps one payload in a batch of its own. Callers that find their changes node by node append one
// such batch per node, whereas the rebuild puts many nodes into one batch.
TDataSourceChangeBatch OnePayloadBatch(const TRENode& node, TBVDSChangedPayload&& payload) {
    TDataSourceChangeBatch batch;
    batch.emplace(node, std::move(payload));
    return batch;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Setters

void RV_TBrowserViewDataSource::setSortBy_inIncreasingOrder_sortFoldersFirst_completionHandler(
    TSortBy key, bool increasing, bool foldersFirst, const std::function<void()>& completion) {
    QO_DEBUG_CHECK(IsMainThread(), "main thread only");
    // Unchanged: nothing at all, and the handler is not called.
    if (key == sortBy() && increasing == isSortInIncreasingOrder() && foldersFirst == isSortFoldersFirst())
        return;
    // The new values are stored before any step is queued, and the step is handed only the token
    // and the handler. It builds its comparators when it runs, so two quick changes queue two
    // steps that both work from the settings in force by then.
    _sortBy = key;
    _isSortInIncreasingOrder = increasing;
    _isSortFoldersFirst = foldersFirst;
    // A non-null state object means a bulk configuration is open: the setter only leaves a mark,
    // and the step is queued once the bulk ends. The mark is never taken back, so changing the key
    // and changing it back within one bulk still leads to a re-sort.
    if (_bulkConfigChangedState) {
        // An earlier handler is replaced and never called.
        _bulkConfigChangedState->setSortByChanged(true);
        _bulkConfigChangedState->setSortByCompletionHandler(completion);
        return;
    }
    // The token is made here on the main thread and captured by the step, so it exists from this
    // call until the queued closure is destroyed, not only while the sorting runs.
    TQORef<RV_TBVDSBusyStateIncrementer> token = _newBusyStateIncrementer();
    ScheduleOnWorker([token, completion](RV_TBrowserViewDataSource* self) {
        self->_resortOnWorkerQueue_completionHandler_forceResort(token.get(), completion, false);
    });
}

// A new grouping replaces the group nodes and their entries, not just the order of children, so
// this queues a full rebuild instead of a re-sort.
void RV_TBrowserViewDataSource::setGroupBy(TGroupBy value) {
    QO_DEBUG_CHECK(IsMainThread(), "main thread only");
    if (value == groupBy()) return;
    _groupBy = value;
    if (_bulkConfigChangedState) {
        _bulkConfigChangedState->setGroupByChanged(true);
        return;
    }
    TQORef<RV_TBVDSBusyStateIncrementer> token = _newBusyStateIncrementer();
    ScheduleOnWorker([token](RV_TBrowserViewDataSource* self) { self->_rebuildOnWorkerQueue(token.get()); });
}

// Switching the check on needs a pass over the tag sets of the open entries, because nothing
// guarantees that they are current after a time in which they were not read.
void RV_TBrowserViewDataSource::setCheckChildrenForTags(bool check) {
    QO_DEBUG_CHECK(IsMainThread(), "main thread only");
    if (check == checkChildrenForTags()) return;
    _checkChildrenForTags = check;
    // Turned off: the stored sets are left as they are, and no longer read.
    if (!check) return;
    if (_bulkConfigChangedState) {
        _bulkConfigChangedState->setCheckChildrenForTagsChanged(true);
        return;
    }
    TQORef<RV_TBVDSBusyStateIncrementer> token = _newBusyStateIncrementer();
    ScheduleOnWorker([token](RV_TBrowserViewDataSource* self) {
        self->_recheckChildrenForTagsOnWorkerQueue(token.get());
    });
}

// Opening a bulk creates an empty record that the setters mark; closing it turns the marks into at
// most one worker step. Setting the same state twice returns early, so bulks do not nest: the
// first close ends the bulk however many opens came before it.
void RV_TBrowserViewDataSource::setBulkConfigInProgress(bool inProgress) {
    QO_DEBUG_CHECK(IsMainThread(), "main thread only");
    if (inProgress == bulkConfigInProgress()) return;
    if (inProgress) {
        _bulkConfigChangedState = AdoptQORef(new RV_TBVDSBulkConfigChangedState);
        return;
    }
    // The record is taken out of the member before anything is scheduled. From here on the setters
    // see no open bulk and queue their own steps again.
    TQORef<RV_TBVDSBulkConfigChangedState> state = std::move(_bulkConfigChangedState);
    _bulkConfigChangedState = nullptr;
    const bool sortChanged = state->sortByChanged();
    const bool groupChanged = state->groupByChanged();
    const bool tagsChanged = state->checkChildrenForTagsChanged();
    std::function<void()> completion = state->sortByCompletionHandler();
    // A bulk in which no setter changed a value ends without a step and without a busy token.
    if (!sortChanged && !groupChanged && !tagsChanged) return;
    TQORef<RV_TBVDSBusyStateIncrementer> token = _newBusyStateIncrementer();
    ScheduleOnWorker(
        [token, sortChanged, groupChanged, tagsChanged, completion](RV_TBrowserViewDataSource* self) {
            // With sort, group and tags all marked, only this branch runs: the rebuild re-lists
            // the containers with new comparators and passes the tag setting on, so separate
            // passes would repeat its work.
            if (groupChanged) {
                // A rebuild covers the rest; the sort's handler is not called.
                self->_rebuildOnWorkerQueue(token.get());
                return;
            }
            // Both passes run inside one step under one token. The re-sort has installed its map
            // before the recheck copies the tag sets, so the recheck starts from the re-sorted
            // entries.
            if (sortChanged)
                self->_resortOnWorkerQueue_completionHandler_forceResort(token.get(), completion, false);
            if (tagsChanged) self->_recheckChildrenForTagsOnWorkerQueue(token.get());
        });
}

// ---------------------------------------------------------------------------------------------
// Re-sort

void RV_TBrowserViewDataSource::_resortOnWorkerQueue_completionHandler_forceResort(
    RV_TBVDSBusyStateIncrementer* /*token*/, const std::function<void()>& completion, bool force) {
    // The re-sort works on a full copy of the map, so sorting needs no lock and readers keep the
    // old order until the swap. Swapping the whole map back is right only because the worker queue
    // is serial: no other step can install something between the copy and the swap.
    auto entries = std::make_shared<TNodeToChildrenDataMap>();
    // In group mode: the containers whose member comparator the re-sort replaces.
    auto memberComparators =
        std::make_shared<std::vector<std::pair<TRENode, std::shared_ptr<TRENodeComparator>>>>();
    // Pairs each node with the comparator its children get. A grouped container with three groups
    // adds three pairs that share one member comparator, and a fourth pair for the container
    // itself if the order of its groups may change.
    std::vector<std::pair<TRENode, std::shared_ptr<TRENodeComparator>>> comparators;
    bool proceed = false;
    {
        StQOReadLock lock(this);
        if (!isTornDown()) {
            proceed = true;
            *entries = _nodeToChildrenDataMap;
            const bool grouped = isInGroupMode();
            if (grouped) {
                for (const auto& [container, groupData] : _containerNodeToGroupDataMap) {
                    auto entry = _nodeToChildrenDataMap.find(container);
                    // A container that has group data but no entry is treated as not calculating
                    // folder sizes.
                    const bool folderSizes =
                        entry != _nodeToChildrenDataMap.end() && entry->second.calculateFolderSizes;
                    std::shared_ptr<TRENodeComparator> comparator =
                        _newSortComparatorForContainerNode_calculateFolderSizes(container, folderSizes);
                    for (const TRENode& group : groupData.groupToClientNodeMap.ClientNodes())
                        comparators.emplace_back(group, comparator);
                    memberComparators->emplace_back(container, comparator);
                }
            }
            for (const auto& [node, entry] : _nodeToChildrenDataMap) {
                if (grouped) {
                    // Group nodes already received their container's member comparator in the loop
                    // above; a second pair would sort them by the wrong rule.
                    if (IsGroupNode(node)) continue;
                    TGroupManager* manager =
                        _groupManagerForNode_calculateFolderSizes(node, entry.calculateFolderSizes);
                    // Where the order of the groups cannot change, the container keeps its present
                    // comparator and order, and only the members inside its groups are sorted
                    // again.
                    if (!manager || !manager->GroupOrderMayChange()) continue;
                    comparators.emplace_back(
                        node, _newGroupComparatorForContainerNode_withGroupManager(node, manager));
                } else {
                    comparators.emplace_back(node, _newSortComparatorForContainerNode_calculateFolderSizes(
                                                       node, entry.calculateFolderSizes));
                }
            }
        }
    }

    if (proceed) {
        TQORef<RV_TBVDSChangedNotificationData> changeData = AdoptQORef(new RV_TBVDSChangedNotificationData);
        TDataSourceChangeList& changes = changeData->mutableDataSourceChangedList();
        for (const auto& [node, comparator] : comparators) {
            if (isTornDown()) break;
            auto entry = entries->find(node);
            // The group list and the entry map are separate, so a listed group without an entry is
            // skipped.
            if (entry == entries->end()) continue;
            TRENodeSortedMap& children = entry->second.sortedChildren;
            // The comparator is applied first, even to an empty list, so that children added later
            // follow the new order. The empty check only holds back a notification that would have
            // no rows to move.
            if (children.ApplySortComparator(comparator, force) && !children.Empty()) {
                TBVDSChangedPayload payload;
                // The payload carries the complete new order, not the single moves.
                payload.resortedNodes = children.Order();
                payload.isFullyPopulated = entry->second.isFullyPopulated;
                changes.push_back(OnePayloadBatch(node, std::move(payload)));
            }
        }
        if (!isTornDown()) {
            // Tells an install that ran from one refused by a teardown. In the second case the
            // handler must not run, since the new order never reached the model.
            bool installed = false;
            ModifyDataSourceOnMainThreadSync(this, changeData.get(), [&]() -> bool {
                StQOWriteLock lock(this);
                if (isTornDown()) return false;
                // Swapping keeps the main thread's part short: the old map lands in the worker's
                // copy and is destroyed on a background queue at the end. This happens even when
                // no order changed; the change list is then empty and nothing is posted.
                _nodeToChildrenDataMap.swap(*entries);
                // Groups made later order their members by the new settings too.
                for (const auto& [container, comparator] : *memberComparators) {
                    if (auto groupData = _containerNodeToGroupDataMap.find(container);
                        groupData != _containerNodeToGroupDataMap.end())
                        groupData->second.memberComparator = comparator;
                }
                installed = true;
                return true;
            });
            // The handler goes through the same callback queue as the install and is queued after
            // it, so it finds the new order in place.
            if (installed && !isTornDown() && completion) {
                rstd::unique_function<void()> handler(completion);
                callOnMainThread(&handler);
            }
        }
    }
    DestroyOnBackgroundQueue(std::move(entries), std::move(memberComparators), std::move(comparators));
}

// ---------------------------------------------------------------------------------------------
// Rebuild

namespace {

// What the rebuild needs to know about one container. It is collected under the read lock so that
// listing the folders afterwards can run without the lock.
struct TContainerNodeToGroupDataAndSort {
    TGroupModeData groupData;
    // Orders the direct children of the container: the groups when grouping is on, the nodes
    // themselves when it is off. In group mode the order inside a group comes from the member
    // comparator in the group data.
    std::shared_ptr<TRENodeComparator> containerComparator;
    bool calculateFolderSizes = false;
    bool openTLStore = false;
};

} // namespace

// Reports every current child as removed, lists each container afresh into new maps, and then
// swaps both maps in together. The removals are put in the change list before the additions, so a
// view that applies the list in order clears the old rows first.
void RV_TBrowserViewDataSource::_rebuildOnWorkerQueue(RV_TBVDSBusyStateIncrementer* /*token*/) {
    TQORef<RV_TBVDSChangedNotificationData> changeData = AdoptQORef(new RV_TBVDSChangedNotificationData);
    TDataSourceChangeList& changes = changeData->mutableDataSourceChangedList();
    std::shared_ptr<const TAlwaysVisibleNodeSet> alwaysVisible;
    std::vector<std::pair<TRENode, TContainerNodeToGroupDataAndSort>> records;
    bool grouped = false;
    bool checkTags = false;
    bool proceed = false;
    {
        StQOReadLock lock(this);
        if (!isTornDown()) {
            proceed = true;
            grouped = isInGroupMode();
            checkTags = checkChildrenForTags();
            alwaysVisible = _alwaysVisibleNodes;
            // Entries that vanish and entries that are listed again go into separate batches.
            // After a switch between two groupings, a container with two groups puts both group
            // nodes into the first batch, and itself, with the two groups as removed children,
            // into the second.
            TDataSourceChangeBatch dropped;
            TDataSourceChangeBatch rebuilt;
            std::unordered_set<TRENode> recorded;
            for (const auto& [node, entry] : _nodeToChildrenDataMap) {
                TBVDSChangedPayload payload;
                payload.removedNodes = entry.sortedChildren.Order();
                payload.isFullyPopulated = entry.isFullyPopulated;
                // A group node of the previous grouping, or an entry made while grouping was off.
                if (grouped && !_isContainerNode(node)) {
                    dropped.emplace(node, std::move(payload));
                    continue;
                }
                if (recorded.insert(node).second) {
                    TContainerNodeToGroupDataAndSort record;
                    std::shared_ptr<TRENodeComparator> sortComparator =
                        _newSortComparatorForContainerNode_calculateFolderSizes(node,
                                                                                entry.calculateFolderSizes);
                    record.calculateFolderSizes = entry.calculateFolderSizes;
                    record.openTLStore = entry.openTLStore;
                    if (grouped) {
                        record.groupData.groupManager =
                            _groupManagerForNode_calculateFolderSizes(node, entry.calculateFolderSizes);
                        // The sort setting orders the members of each group here, while the
                        // container gets a comparator that orders the groups themselves.
                        record.groupData.memberComparator = sortComparator;
                        record.containerComparator = _newGroupComparatorForContainerNode_withGroupManager(
                            node, record.groupData.groupManager);
                    } else {
                        record.containerComparator = sortComparator;
                    }
                    records.emplace_back(node, std::move(record));
                }
                rebuilt.emplace(node, std::move(payload));
            }
            if (!dropped.empty()) changes.push_back(std::move(dropped));
            if (!rebuilt.empty()) changes.push_back(std::move(rebuilt));
        }
    }
    if (!proceed) return;

    auto entries = std::make_shared<TNodeToChildrenDataMap>();
    auto groupDataMap = std::make_shared<TContainerNodeToGroupDataMap>();
    for (auto& [container, record] : records) {
        // Leaving the loop early makes the new maps incomplete. They are not installed, because
        // the torn-down flag is never reset and the check after the loop sees it too.
        if (isTornDown()) break;
        TRENodeIterator iterator(*_nodeObserver, container, 0);
        const bool fullyPopulated = iterator.IsFullyPopulated();
        // The well-known folders are shown as their substitutes here as in every other listing.
        TRENodeVector children =
            TransformNodes(container, FilteredNodesFromIterator(container, iterator, *alwaysVisible));
        // The entry starts empty and takes over only the two options, so no child or tag state of
        // the old listing survives.
        TChildrenData entry(record.calculateFolderSizes, record.openTLStore);
        // The comparator must be in place before the children are added, as they are sorted into
        // this map.
        entry.sortedChildren = TRENodeSortedMap(record.containerComparator);
        entries->emplace(container, std::move(entry));
        ProcessNodesAddedToContainerNode(container, children, grouped, checkTags, *entries, record.groupData,
                                         changes);
        // Stored after the children were processed, so that the groups made on the way are
        // included. Without grouping the new map stays empty, and the swap below thereby clears
        // the group data of the earlier mode.
        if (grouped) (*groupDataMap)[container] = record.groupData;
        // Runs after the additions because the group entries it has to mark exist only then.
        UpdateFullyPopulatedState(ContainerAndGroupNodes(container, *entries, grouped), *entries, changes,
                                  fullyPopulated);
    }
    if (!isTornDown()) {
        ModifyDataSourceOnMainThreadSync(this, changeData.get(), [&]() -> bool {
            StQOWriteLock lock(this);
            if (isTornDown()) return false;
            // Both maps change under one write lock, so no reader sees groups of one mode beside
            // entries of the other.
            _nodeToChildrenDataMap.swap(*entries);
            _containerNodeToGroupDataMap.swap(*groupDataMap);
            return true;
        });
    }
    DestroyOnBackgroundQueue(std::move(entries), std::move(groupDataMap), std::move(records));
}

// ---------------------------------------------------------------------------------------------
// Tag recheck

void RV_TBrowserViewDataSource::_recheckChildrenForTagsOnWorkerQueue(
    RV_TBVDSBusyStateIncrementer* /*token*/) {
    // Holds a copy of the tag set of each entry. The filter corrects the copies, and the live sets
    // are replaced only if at least one of them changed.
    auto sets = std::make_shared<std::unordered_map<TRENode, std::unordered_set<TRENode>>>();
    TQORef<RV_TBVDSChangedNotificationData> changeData = AdoptQORef(new RV_TBVDSChangedNotificationData);
    {
        StQOReadLock lock(this);
        // The setting is read again because it may have been switched off while this step waited
        // in the queue.
        if (!isTornDown() && checkChildrenForTags()) {
            for (const auto& [node, entry] : _nodeToChildrenDataMap) {
                std::unordered_set<TRENode>& set = (*sets)[node] = entry.childrenWithColorTags;
                // Updates the copied set in place; a true result means that it now differs from
                // the stored one, and only such nodes are reported. The payload has just a flag
                // and lists no nodes.
                if (FilterNodesInChildrenWithColorTagsSet(set, entry.sortedChildren.Order())) {
                    TBVDSChangedPayload payload;
                    payload.isFullyPopulated = entry.isFullyPopulated;
                    payload.taggedChildrenChanged = true;
                    changeData->mutableDataSourceChangedList().push_back(
                        OnePayloadBatch(node, std::move(payload)));
                }
            }
        }
    }
    // Nothing flipped: the stored sets stay.
    if (!changeData->isEmpty() && !isTornDown()) {
        ModifyDataSourceOnMainThreadSync(this, changeData.get(), [&]() -> bool {
            StQOWriteLock lock(this);
            if (isTornDown()) return false;
            for (auto& [node, set] : *sets) {
                // An entry that is gone from the map is skipped rather than created again by the
                // lookup.
                if (auto entry = _nodeToChildrenDataMap.find(node); entry != _nodeToChildrenDataMap.end())
                    entry->second.childrenWithColorTags.swap(set);
            }
            return true;
        });
    }
    DestroyOnBackgroundQueue(std::move(sets));
}
