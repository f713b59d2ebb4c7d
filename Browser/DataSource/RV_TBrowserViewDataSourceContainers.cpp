// Opening, closing and re-listing containers, adjusting their observation, and the parking of
// requests while the container controller switches view styles.
#include "Browser/DataSource/RV_TBrowserViewDataSource.h"

#include "Browser/DataSource/RV_TBrowserViewDataSourceInternal.h"
#include "Browser/DataSource/TBVDSChangeProcessing.h"
#include "Nodes/TRENodeIterator.h"
#include "Platform/Object/QOCheck.h"

#include <unordered_set>

using namespace bvds_internal;

namespace {

// The open step's working record for one container.
struct TContainerNodeData {
    // Orders the container's direct children. Ungrouped, those are the listed nodes; in group mode
    // it is replaced by a group comparator and the original one moves into groupData as the member
    // comparator.
    std::shared_ptr<TRENodeComparator> containerComparator;
    // Stays without a manager when ungrouped. At install it is moved into the data source's group
    // map, so the record must not be read for it afterwards.
    TGroupModeData groupData;
    NodeNotificationOptions notificationOptions = 0;
    bool openTLStore = false;
    bool calculateFolderSizes = false;
};

// Drops repeated requests for a node and keeps the order of the rest: requests for A, B, A give A,
// B, with the options of the first A. The result is shared so that a scheduled closure can hold it
// after the caller's vector is gone.
template <class Request>
std::shared_ptr<std::vector<Request>> FirstRequestPerNode(const std::vector<Request>& requests) {
    auto kept = std::make_shared<std::vector<Request>>();
    std::unordered_set<TRENode> seen;
    for (const Request& request : requests) {
        // A close request is a pair and the other request types have a node field, so the choice
        // must be made at compile time. The explicit reference return type avoids copying the
        // node.
        const TRENode& node = [&]() -> const TRENode& {
            if constexpr (std::is_same_v<Request, TCloseContainerOptions>)
                return request.first;
            else
                return request.node;
        }();
        if (seen.insert(node).second) kept->push_back(request);
    }
    return kept;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Opening

void RV_TBrowserViewDataSource::openContainerNodes(const TOpenContainerOptionsVector& requests) {
    QO_DEBUG_CHECK(IsMainThread(), "main thread only");
    if (requests.empty()) return;
    TQORef<RV_TBVDSBusyStateIncrementer> token = _newBusyStateIncrementer();
    std::shared_ptr<TOpenContainerOptionsVector> kept = FirstRequestPerNode(requests);
    // Sampled here on the main thread and carried by value, so the step acts on the state at the
    // time of the request even if the switch begins or ends before the worker gets to it.
    const bool switching = isSwitchingViewStyles();
    // Scheduled even when torn down: the step then does nothing.
    ScheduleOnWorker([kept, token, switching](RV_TBrowserViewDataSource* self) {
        self->_openContainerNodesOnWorkerQueue_busyStateIncrementer_isSwitchingViewStyles(kept, token.get(),
                                                                                          switching);
    });
}

void RV_TBrowserViewDataSource::_openContainerNodesOnWorkerQueue_busyStateIncrementer_isSwitchingViewStyles(
    const std::shared_ptr<TOpenContainerOptionsVector>& requests, RV_TBVDSBusyStateIncrementer* /*token*/,
    bool switching) {
    // 1. Parking: only the effect of a node's last request during a switch remains.
    if (switching) {
        StQOWriteLock lock(this);
        if (!isTornDown()) {
            for (const TOpenContainerOptions& request : *requests) {
                // A later open cancels a parked close. If the container is still in the map
                // nothing else is needed: closing and then reopening an open container during a
                // switch leaves it open with nothing parked.
                _pendingNodeToCloseContainerOptions.erase(request.node);
                if (_nodeToChildrenDataMap.find(request.node) == _nodeToChildrenDataMap.end())
                    _pendingNodeToOpenContainerOptions.try_emplace(request.node, request);
            }
        }
    }

    TQORef<RV_TBVDSChangedNotificationData> changeData = AdoptQORef(new RV_TBVDSChangedNotificationData);
    // Private to this step until the main-thread block installs it, so it is filled without
    // holding the lock. In group mode it receives entries for the group nodes as well as for the
    // containers.
    TNodeToChildrenDataMap entries;
    // In request order, so that the first container opened is the one the flag-only batch names.
    std::vector<std::pair<TRENode, TContainerNodeData>> records;
    // Remembers what was observed and with which options, so that a teardown before the install
    // can undo exactly that.
    std::vector<std::pair<TRENode, NodeNotificationOptions>> started;
    bool grouped = false;

    if (!isTornDown() && !switching) {
        std::shared_ptr<const TAlwaysVisibleNodeSet> alwaysVisible;
        bool checkTags = false;
        {
            // Read lock for the lookups and the comparators. It is released before the containers
            // are listed, so a long listing does not keep writers waiting.
            StQOReadLock lock(this);
            grouped = isInGroupMode();
            checkTags = checkChildrenForTags();
            // Copying the pointer keeps this set alive for the listing even if a view-style switch
            // swaps in a new one meanwhile.
            alwaysVisible = _alwaysVisibleNodes;
            for (const TOpenContainerOptions& request : *requests) {
                // An already open container gets no record, so it is neither observed a second
                // time nor listed again.
                if (_nodeToChildrenDataMap.find(request.node) != _nodeToChildrenDataMap.end()) continue;
                TContainerNodeData record;
                record.containerComparator = _newSortComparatorForContainerNode_calculateFolderSizes(
                    request.node, request.calculateFolderSizes);
                record.notificationOptions = request.notificationOptions;
                record.openTLStore = request.openTLStore;
                record.calculateFolderSizes = request.calculateFolderSizes;
                if (grouped) {
                    record.groupData.groupManager =
                        _groupManagerForNode_calculateFolderSizes(request.node, request.calculateFolderSizes);
                    // Must come before the next assignment: the per-node comparator is saved for
                    // sorting members inside a group, then the container's own comparator is
                    // replaced by one that orders groups.
                    record.groupData.memberComparator = record.containerComparator;
                    record.containerComparator = _newGroupComparatorForContainerNode_withGroupManager(
                        request.node, record.groupData.groupManager);
                }
                records.emplace_back(request.node, std::move(record));
            }
        }

        TDataSourceChangeList& changes = changeData->mutableDataSourceChangedList();
        for (auto& [container, record] : records) {
            if (isTornDown()) break;
            // Observation starts before the listing. In the opposite order, a change made between
            // the two would be neither listed nor reported.
            _nodeObserver->StartObservingNode(container, record.notificationOptions);
            started.emplace_back(container, record.notificationOptions);

            TRENodeIterator iterator(container, 0, 0);
            const bool fullyPopulated = iterator.IsFullyPopulated();
            TRENodeVector children =
                TransformNodes(container, FilteredNodesFromIterator(container, iterator, *alwaysVisible));

            // The entry must be in the map, with its comparator set, before the nodes are
            // processed, because the processing below is handed the map and finds the container
            // there by key.
            TChildrenData entry(record.calculateFolderSizes, record.openTLStore);
            entry.sortedChildren = TRENodeSortedMap(record.containerComparator);
            entries.emplace(container, std::move(entry));
            ProcessNodesAddedToContainerNode(container, children, grouped, checkTags, entries,
                                             record.groupData, changes);
            UpdateFullyPopulatedState(ContainerAndGroupNodes(container, entries, grouped), entries, changes,
                                      fullyPopulated);
            // The first container always yields a notification, also for an empty folder.
            if (changes.empty()) {
                // The change list is shared by the whole request, so this branch cannot run again
                // once something is in it. With empty folders A and B, A adds this batch; when B
                // is reached the list is no longer empty and B is not named here.
                TBVDSChangedPayload payload;
                payload.isFullyPopulated = fullyPopulated;
                TDataSourceChangeBatch batch;
                batch.emplace(container, std::move(payload));
                changes.push_back(std::move(batch));
            }
        }
    }

    // Undoes the observations with the same options they were started with. Clearing the list
    // makes a second call harmless.
    auto stopStarted = [this, &started]() {
        for (const auto& [node, options] : started)
            _nodeObserver->StopObservingNode(node, options);
        started.clear();
    };

    // Teardown is tested again because it may have happened during the listing; the loop above
    // then stopped early and the partial result must not be installed.
    if (!isTornDown() && !switching) {
        // With no records, because the requested containers were open already, there is nothing to
        // install and the main-thread step is skipped.
        if (!records.empty()) {
            ModifyDataSourceOnMainThreadSync(this, changeData.get(), [&]() -> bool {
                // The block takes the lock itself, so the worker must not hold it when making this
                // call.
                StQOWriteLock lock(this);
                if (isTornDown()) {
                    // Torn down between the listing and the install: the observations go again
                    // and nothing is announced.
                    stopStarted();
                    return false;
                }
                for (auto& [node, entry] : entries) {
                    // try_emplace leaves the new entry untouched when the node already has one, so
                    // an entry installed in the meantime wins and this one stays behind to be
                    // destroyed.
                    const bool inserted = _nodeToChildrenDataMap.try_emplace(node, std::move(entry)).second;
                    if (!inserted || !grouped) continue;
                    // Group data belongs to containers, while the map also holds group nodes. A
                    // container with two groups gives three entries, and just the container's own
                    // matches a record here.
                    for (auto& [container, record] : records) {
                        if (container == node) {
                            _containerNodeToGroupDataMap.try_emplace(node, std::move(record.groupData));
                            break;
                        }
                    }
                }
                return true;
            });
        }
    } else {
        // Reached on teardown or while switching. In the switching case nothing was started, so
        // the call does nothing.
        stopStarted();
    }
    // Must follow the install, whose block uses these locals by reference. What was not moved into
    // the data source is handed over here instead of being freed by this step.
    DestroyOnBackgroundQueue(std::move(entries), std::move(records), std::move(started), requests);
}

// ---------------------------------------------------------------------------------------------
// Closing

void RV_TBrowserViewDataSource::closeContainerNodes(const TCloseContainerOptionsVector& requests) {
    QO_DEBUG_CHECK(IsMainThread(), "main thread only");
    if (requests.empty() || isTornDown()) return;
    TQORef<RV_TBVDSBusyStateIncrementer> token = _newBusyStateIncrementer();
    std::shared_ptr<TCloseContainerOptionsVector> kept = FirstRequestPerNode(requests);
    const bool switching = isSwitchingViewStyles();
    ScheduleOnWorker([kept, token, switching](RV_TBrowserViewDataSource* self) {
        self->_closeContainerNodesOnWorkerQueue_busyStateIncrementer_isSwitchingViewStyles(kept, token.get(),
                                                                                           switching);
    });
}

void RV_TBrowserViewDataSource::_closeContainerNodesOnWorkerQueue_busyStateIncrementer_isSwitchingViewStyles(
    const std::shared_ptr<TCloseContainerOptionsVector>& requests, RV_TBVDSBusyStateIncrementer* /*token*/,
    bool switching) {
    {
        // First pass, under one lock for the whole request: outside a switch it ends the
        // observations before the entries are removed below; during a switch it just updates the
        // parked requests.
        StQOWriteLock lock(this);
        if (!isTornDown()) {
            for (const auto& [node, options] : *requests) {
                const bool open = _nodeToChildrenDataMap.find(node) != _nodeToChildrenDataMap.end();
                if (!switching) {
                    // Skipped for a node that is not open, so a stray close does not end an
                    // observation.
                    if (open) _nodeObserver->StopObservingNode(node, options);
                } else {
                    // A close cancels a parked open, and is itself parked only if there is an open
                    // container to close. Opening and then closing a closed container during a
                    // switch therefore leaves nothing to replay.
                    _pendingNodeToOpenContainerOptions.erase(node);
                    if (open) _pendingNodeToCloseContainerOptions.try_emplace(node, options);
                }
            }
        }
    }
    if (isTornDown() || switching) return;

    TQORef<RV_TBVDSChangedNotificationData> changeData = AdoptQORef(new RV_TBVDSChangedNotificationData);
    // Entries are moved out of the data source into these maps, which keeps their destruction out
    // of the locked main-thread block.
    TNodeToChildrenDataMap removed;
    TContainerNodeToGroupDataMap removedGroupData;
    ModifyDataSourceOnMainThreadSync(this, changeData.get(), [&]() -> bool {
        StQOWriteLock lock(this);
        // The lock was released after the first pass, so teardown, the modes and the map lookups
        // are all evaluated afresh in this block.
        if (isTornDown()) return false;
        TDataSourceChangeList& changes = changeData->mutableDataSourceChangedList();
        const bool grouped = isInGroupMode();
        const bool checkTags = checkChildrenForTags();
        for (const auto& [container, options] : *requests) {
            (void)options;
            auto containerEntry = _nodeToChildrenDataMap.find(container);
            if (containerEntry == _nodeToChildrenDataMap.end()) continue;
            // Copied now because the payloads below need it after the map has been changed.
            const bool fullyPopulated = containerEntry->second.isFullyPopulated;
            bool tagged = false;
            if (grouped) {
                // In group mode the container's children are groups, and the real nodes sit in the
                // groups' own entries. Those entries have to be removed too, or they would stay in
                // the map without a container.
                TDataSourceChangeBatch members;
                for (const TRENode& group : containerEntry->second.sortedChildren.Order()) {
                    auto groupEntry = _nodeToChildrenDataMap.find(group);
                    if (groupEntry == _nodeToChildrenDataMap.end()) continue;
                    if (checkTags && !groupEntry->second.childrenWithColorTags.empty()) tagged = true;
                    TBVDSChangedPayload payload;
                    // Copies the member list for the notification; it must happen before the entry
                    // is moved away two statements later.
                    payload.removedNodes = groupEntry->second.sortedChildren.Order();
                    payload.isFullyPopulated = fullyPopulated;
                    members.emplace(group, std::move(payload));
                    removed.emplace(group, std::move(groupEntry->second));
                    _nodeToChildrenDataMap.erase(groupEntry);
                }
                if (auto groupData = _containerNodeToGroupDataMap.find(container);
                    groupData != _containerNodeToGroupDataMap.end()) {
                    removedGroupData.emplace(container, std::move(groupData->second));
                    _containerNodeToGroupDataMap.erase(groupData);
                }
                // The members' removal goes into the list ahead of the removal of the groups
                // themselves, so a consumer reading in order still knows a group when its members
                // go.
                if (!members.empty()) changes.push_back(std::move(members));
            }
            // Erasing group entries may have moved the container's entry.
            containerEntry = _nodeToChildrenDataMap.find(container);
            const TRENodeSortedMap& children = containerEntry->second.sortedChildren;
            if (!children.Empty()) {
                // In group mode the tags were already checked on the group entries, so the
                // container's own set counts only when ungrouped.
                if (!grouped && checkTags && !containerEntry->second.childrenWithColorTags.empty())
                    tagged = true;
                TBVDSChangedPayload payload;
                payload.removedNodes = children.Order();
                payload.isFullyPopulated = fullyPopulated;
                TDataSourceChangeBatch batch;
                batch.emplace(container, std::move(payload));
                changes.push_back(std::move(batch));
            }
            // A separate batch after the removals. Closing an ungrouped container with three
            // children, one of them tagged, gives one batch with three removed nodes and then one
            // with the tag flag; an empty, untagged container gives none.
            if (tagged) {
                TBVDSChangedPayload payload;
                payload.isFullyPopulated = fullyPopulated;
                payload.taggedChildrenChanged = true;
                TDataSourceChangeBatch batch;
                batch.emplace(container, std::move(payload));
                changes.push_back(std::move(batch));
            }
            // Needs the lock this block already holds.
            _removeFirstBVDSBusyStateIncrementerForNodeWhileLocked(container);
            // Move first, then erase: the children reference and the iterator are invalid after
            // the erase.
            removed.emplace(container, std::move(containerEntry->second));
            _nodeToChildrenDataMap.erase(containerEntry);
        }
        return true;
    });
    DestroyOnBackgroundQueue(std::move(removed), std::move(removedGroupData), requests);
}

// ---------------------------------------------------------------------------------------------
// Adjusting the observation

void RV_TBrowserViewDataSource::adjustContainerNodeObserverOptions(
    const TAdjustContainerOptionsVector& requests) {
    QO_DEBUG_CHECK(IsMainThread(), "main thread only");
    // The caller's vector may be gone when the worker runs, hence the copy. Duplicates are kept
    // here, so the last request for a node decides its options.
    auto kept = std::make_shared<TAdjustContainerOptionsVector>(requests);
    const bool switching = isSwitchingViewStyles();
    // No busy token: an adjustment that re-sorts makes its own.
    ScheduleOnWorker([kept, switching](RV_TBrowserViewDataSource* self) {
        bool changed = false;
        TSortBy sortKey = 0;
        {
            StQOWriteLock lock(self);
            if (self->isTornDown()) return;
            for (const TAdjustContainerOptions& request : *kept) {
                if (auto entry = self->_nodeToChildrenDataMap.find(request.node);
                    entry != self->_nodeToChildrenDataMap.end()) {
                    // Changes just the difference, so options wanted both before and after stay
                    // observed without a break. With old 0b0011 and wanted 0b0110, 0b0100 is
                    // started, 0b0001 is stopped and 0b0010 is left alone.
                    const NodeNotificationOptions old =
                        self->_nodeObserver->GetObservedNodeOptions(request.node);
                    const NodeNotificationOptions wanted = request.notificationOptions;
                    if (wanted & ~old) self->_nodeObserver->StartObservingNode(request.node, wanted & ~old);
                    if (old & ~wanted) self->_nodeObserver->StopObservingNode(request.node, old & ~wanted);
                    // The comparison must come before the assignment below, which would otherwise
                    // hide the change.
                    if (entry->second.calculateFolderSizes != request.calculateFolderSizes) changed = true;
                    entry->second.calculateFolderSizes = request.calculateFolderSizes;
                }
                if (switching) {
                    // Parked requests carry their own copy of the options, so they are updated
                    // too; the replay would otherwise use the values from before the adjustment.
                    if (auto open = self->_pendingNodeToOpenContainerOptions.find(request.node);
                        open != self->_pendingNodeToOpenContainerOptions.end()) {
                        open->second.notificationOptions = request.notificationOptions;
                        open->second.calculateFolderSizes = request.calculateFolderSizes;
                    }
                    if (auto close = self->_pendingNodeToCloseContainerOptions.find(request.node);
                        close != self->_pendingNodeToCloseContainerOptions.end())
                        close->second = request.notificationOptions;
                }
            }
            // Read while the lock is held; the re-sort itself runs after the lock has been
            // released.
            if (changed) sortKey = self->sortBy();
        }
        // Folder sizes decide the order only when sorting by size.
        if (changed && sortKey == 'logs') {
            TQORef<RV_TBVDSBusyStateIncrementer> token = self->_newBusyStateIncrementer();
            self->_resortOnWorkerQueue_completionHandler_forceResort(token.get(), std::function<void()>(),
                                                                     false);
        }
    });
}

// ---------------------------------------------------------------------------------------------
// View-style switching

void RV_TBrowserViewDataSource::setSwitchingViewStyles(bool switching) {
    QO_DEBUG_CHECK(IsMainThread(), "main thread only");
    // Setting the current value again does nothing, so parked requests are replayed once, on the
    // change from switching to not switching.
    if (switching == isSwitchingViewStyles()) return;
    _isSwitchingViewStyles = switching;
    if (switching) {
        std::shared_ptr<const TAlwaysVisibleNodeSet> replaced;
        {
            StQOWriteLock lock(this);
            // Starts the switch with an empty set. The old one is swapped into a variable declared
            // outside the locked scope, so if this was its last reference it is freed after the
            // lock is released.
            replaced = std::exchange(_alwaysVisibleNodes, std::make_shared<const TAlwaysVisibleNodeSet>());
        }
        return;
    }
    // Replays what was parked: opens first, then closes.
    TQORef<RV_TBVDSBusyStateIncrementer> token = _newBusyStateIncrementer();
    // Steps requested during the switch carry switching as true and may still be waiting to park
    // something. Scheduling the replay behind them, instead of reading the maps here, relies on
    // the worker running its steps in order.
    ScheduleOnWorker([token](RV_TBrowserViewDataSource* self) {
        auto opens = std::make_shared<TOpenContainerOptionsVector>();
        auto closes = std::make_shared<TCloseContainerOptionsVector>();
        {
            StQOWriteLock lock(self);
            for (auto& [node, options] : self->_pendingNodeToOpenContainerOptions) {
                TOpenContainerOptions request = options;
                request.node = node;
                opens->push_back(std::move(request));
            }
            // Emptied under the same lock that copied the requests, so none can be replayed twice
            // or lost in between.
            self->_pendingNodeToOpenContainerOptions.clear();
            for (auto& [node, options] : self->_pendingNodeToCloseContainerOptions)
                closes->emplace_back(node, options);
            self->_pendingNodeToCloseContainerOptions.clear();
        }
        // Called without the lock, which the step takes itself. Passing false makes it carry the
        // requests out instead of parking them again.
        if (!opens->empty())
            self->_openContainerNodesOnWorkerQueue_busyStateIncrementer_isSwitchingViewStyles(
                opens, token.get(), false);
        if (!closes->empty())
            self->_closeContainerNodesOnWorkerQueue_busyStateIncrementer_isSwitchingViewStyles(
                closes, token.get(), false);
    });
}

// ---------------------------------------------------------------------------------------------
// Re-listing after an open-sync completion or a child-list update

void RV_TBrowserViewDataSource::
    handleOpenSyncCompletedAndChildListUpdated_containerNodeSet_nodeToChildrenDataMapToModify_groupModeDataToModify_dataSourceChangedListToModify_isInGroupMode_checkChildrenForTags(
        const TRENode& container, const TAlwaysVisibleNodeSet& alwaysVisible, TNodeToChildrenDataMap& entries,
        TGroupModeData& groupData, TDataSourceChangeList& changes, bool grouped, bool checkTags) {
    // Lists the container afresh, compares the result with the recorded children and applies the
    // difference to the maps and change list passed in. No lock is taken here for those arguments,
    // so the caller must own them or guard them.
    TRENodeIterator iterator(*_nodeObserver, container, 0);
    const bool fullyPopulated = iterator.IsFullyPopulated();
    const TRENodeVector listed =
        TransformNodes(container, FilteredNodesFromIterator(container, iterator, alwaysVisible));

    auto containerEntry = entries.find(container);
    // The container may have no entry, for example after a close; there is then nothing to compare
    // with and the listing is dropped.
    if (containerEntry == entries.end()) return;

    TRENodeVector added;
    TRENodeVector removed;
    std::unordered_set<TRENode> listedSet;
    listedSet.reserve(listed.size());
    // Grouped, the recorded nodes are spread over the group entries, so they are first gathered
    // into one set. A group without an entry contributes nothing.
    if (grouped && groupData.groupManager) {
        std::unordered_set<TRENode> existing;
        for (const TRENode& group : groupData.groupToClientNodeMap.ClientNodes()) {
            if (auto entry = entries.find(group); entry != entries.end()) {
                const TRENodeVector& members = entry->second.sortedChildren.Order();
                existing.insert(members.begin(), members.end());
            }
        }
        for (const TRENode& node : listed) {
            if (!existing.count(node)) added.push_back(node);
            listedSet.insert(node);
        }
        // A member may be a replica of a listed node (one item in several groups).
        for (const TRENode& node : existing) {
            // The comparison uses the original, but the member itself is what gets removed. If X
            // has replicas in two groups and X is no longer listed, both replicas are collected.
            if (!listedSet.count(node.GetOriginalNodeForReplica())) removed.push_back(node);
        }
    } else {
        // Ungrouped, the entry holds the nodes directly. Recorded A, B, C against listed B, C, D
        // gives D as added and A as removed; B and C are left untouched.
        const TRENodeSortedMap& children = containerEntry->second.sortedChildren;
        for (const TRENode& node : listed) {
            if (!children.ContainsNode(node)) added.push_back(node);
            listedSet.insert(node);
        }
        for (const TRENode& node : children.Order()) {
            if (!listedSet.count(node)) removed.push_back(node);
        }
    }
    // Removals always before additions.
    if (!removed.empty() && !isTornDown())
        ProcessNodesDeletedFromContainerNode(container, removed, grouped, checkTags, entries, groupData,
                                             changes);
    if (!added.empty() && !isTornDown())
        ProcessNodesAddedToContainerNode(container, added, grouped, checkTags, entries, groupData, changes);
    // Runs even when nothing was added or removed, because the populated state can change while
    // the children stay the same.
    if (!isTornDown())
        UpdateFullyPopulatedState(ContainerAndGroupNodes(container, entries, grouped), entries, changes,
                                  fullyPopulated);
}
