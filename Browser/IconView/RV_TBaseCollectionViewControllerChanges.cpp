// RV_TBaseCollectionViewController: change application. Each change list of the data source
// becomes one batch of the collection view (see the header).
#include "Browser/IconView/RV_TBaseCollectionViewController.h"

#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Browser/RV_TBrowserContainerController.h"
#include "Browser/TSelectionPreserver.h"
#include "Platform/NodeServices/RVNode.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/Object/QOSet.h"
#include "Platform/RunLoop/QOLaterFreeing.h"
#include "Platform/Toolkit/QOView.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TThread.h"
#include "Shared/Tavin/StChangeValueForKeyHelper.h"

#include <algorithm>
#include <memory>
#include <vector>

// What a batch and its completion share.
struct TCollectionBatchState {
    // Set when the folder shown is itself among the changed containers; the completion then
    // decides again whether the "no documents" state is to be shown.
    bool targetChanged = false;
    // Set when at least one deleted item was selected, so that the completion reports a selection
    // change that the user did not make.
    bool selectionHit = false;
    // Set only when the view was really given sections or items to insert, not merely when the
    // change list named added nodes.
    bool inserted = false;
    // New groups and new items together. The map below keeps the items alone, by container, for
    // the icon prefetch after the batch.
    std::unordered_set<TRENode> insertedNodes;
    TInsertedNodesByContainer insertedByContainer;
    // The change list, borrowed for the update block only (the view runs it before
    // performBatchUpdates returns).
    const TDataSourceChangeList* changes = nullptr;
    // Announce "itemCount" and "selectedNodesCount" now and their change when the last holder
    // (the update or the completion) lets them go.
    std::shared_ptr<StChangeValueForKeyHelper> itemCountNotice;
    std::shared_ptr<StChangeValueForKeyHelper> selectedCountNotice;
    // The key under which the update block parks the property changes and the completion looks for
    // them.
    uint64_t propertiesIndex = 0;
    uint64_t itemCountBefore = 0;
};

namespace {

using WeakCollectionController = TQOWeakPtr<RV_TBaseCollectionViewController>;

// The nodes a change list adds or removes, and those it re-sorts.
struct TCollectionChangeCounts {
    // A node both removed and added counts twice, and containers the controller does not know
    // count too. That makes it an upper bound for reserving, while zero proves that the list
    // neither adds nor removes anything.
    size_t addedOrRemoved = 0;
    size_t resorted = 0;
};

// Sums the payload sizes over every batch and container without asking the data source, so it
// needs no lock.
TCollectionChangeCounts CollectionChangeNodeCounts(const TDataSourceChangeList& changes) {
    TCollectionChangeCounts counts;
    for (const TDataSourceChangeBatch& batch : changes)
        for (const auto& [container, payload] : batch) {
            counts.addedOrRemoved += payload.addedNodes.size() + payload.removedNodes.size();
            counts.resorted += payload.resortedNodes.size();
        }
    return counts;
}

// The object by which the view knows a node. An empty node gives null, and callers leave such a
// node out of the insertion.
QOObject* CollectionRepresentedObject(const TRENode& node) {
    return node ? node.GetRVNode() : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The build steps

void RV_TBaseCollectionViewController::dataSourceChanged_buildRemove(const TRENode& container,
                                                                     const TBVDSChangedPayload& payload,
                                                                     std::unordered_set<TRENode>& removedNodes,
                                                                     TCollectionRemovalMap& containerRemovals,
                                                                     std::unordered_set<QOInteger>& deletedSections) {
    // The paths gathered here are in old coordinates, because the view has not been told of any
    // deletion yet. Groups taken from a grouped target go to deletedSections; every other node
    // goes to containerRemovals with its path.
    if (payload.removedNodes.empty()) return;
    // Called before the first path lookup, while the view still has the items.
    aboutToRemoveNodes(payload.removedNodes);
    const bool sections = isGrouping() && container == target();
    containerRemovals.reserve(containerRemovals.size() + payload.removedNodes.size());
    RV_TCollectionView* view = collectionView();
    for (const TRENode& node : payload.removedNodes) {
        // Recorded before the lookup, so that a node without a path still loses its property
        // changes and moves later in the batch.
        removedNodes.insert(node);
        QOIndexPath* path = indexPathForNode(node);
        if (!path) {
            // An item a reload left unread is not found: the view reads its model again rather
            // than keep an item the data source no longer has.
            if (view) view->_noteUndescribedChangeInBatch();
            continue;
        }
        // A group is deleted as a whole section, so only the first index of its path matters, and
        // the set drops repeats.
        if (sections)
            deletedSections.insert(static_cast<QOInteger>(path->indexAtPosition(0)));
        else
            containerRemovals[node] = path;
    }
}

void RV_TBaseCollectionViewController::dataSourceChanged_buildInsert(const TRENode& container,
                                                                     const TBVDSChangedPayload& payload,
                                                                     TCollectionInsertionMap& containerInsertions,
                                                                     TCollectionInsertionMap& sectionInsertions) {
    // Indexes are asked of the data source, which already stands after the changes, so they are in
    // new coordinates. The maps are keyed by index: a second node reported at the same index would
    // replace the first.
    if (payload.addedNodes.empty()) return;
    RV_TBrowserViewDataSource* source = dataSource();
    if (!source) return;
    const bool sections = isGrouping() && container == target();
    // The offset shifts items only, never sections. With an offset of 1, a child at index 4 is
    // entered under 5, while a group at index 4 stays at 4.
    const QOInteger offset = insertOrResortIndexOffset();
    for (const TRENode& node : payload.addedNodes) {
        const int64_t index = sections ? source->indexForGroupNode_forContainerNode(node, container)
                                       : source->indexForChild_forContainerNode(node, container);
        // A node the data source no longer places in this container gets no insertion.
        if (index < 0 || index == kBrowserViewNodeNotFound) continue;
        if (sections)
            sectionInsertions[index] = node;
        else
            containerInsertions[index + offset] = node;
    }
}

void RV_TBaseCollectionViewController::dataSourceChanged_buildMove(const TRENode& container,
                                                                   const TBVDSChangedPayload& payload,
                                                                   TCollectionMoveMap& moves) {
    // Each move pairs the path the view has now with the path the data source gives after the
    // changes. Without keep-arranged no move is built.
    if (payload.resortedNodes.empty() || !isKeepArranged()) return;
    RV_TBrowserViewDataSource* source = dataSource();
    if (!source) return;
    const bool groupsOfTarget = isGrouping() && container == target();
    // Section 0 holds for an ungrouped view. With grouping, the items of a group move within the
    // section where that group stands after the changes, and a group the target no longer lists
    // ends the build.
    QOInteger section = 0;
    if (isGrouping() && container != target()) {
        const int64_t group = source->indexForGroupNode_forContainerNode(container, target());
        if (group < 0 || group == kBrowserViewNodeNotFound) return;
        section = group;
    }
    const QOInteger offset = groupsOfTarget ? 0 : insertOrResortIndexOffset();
    moves.reserve(moves.size() + payload.resortedNodes.size());
    RV_TCollectionView* view = collectionView();
    if (!view) return;
    for (const TRENode& node : payload.resortedNodes) {
        // The children of any container but a grouped target are items.
        QOIndexPath* current = groupsOfTarget ? view->indexPathForNode(node) : view->indexPathForItemNode(node);
        // A node the view does not show has no place to move from.
        if (!current) continue;
        const int64_t index = groupsOfTarget ? source->indexForGroupNode_forContainerNode(node, container)
                                             : source->indexForChild_forContainerNode(node, container);
        if (index < 0 || index == kBrowserViewNodeNotFound) continue;
        // A group at new index 3 goes to section 3, item 0. A child at new index 0 of the group in
        // section 2 goes to item 1 of section 2 when the offset is 1.
        TQORef<QOIndexPath> destination =
            groupsOfTarget ? QOIndexPath::indexPathForItem_inSection(0, index)
                           : QOIndexPath::indexPathForItem_inSection(index + offset, section);
        // Keyed by node, so a node re-sorted in several batches keeps one move. Every build reads
        // the same final state, so the last entry agrees with the earlier ones.
        moves[node] = {TQORef<QOIndexPath>(current), destination};
    }
}

bool RV_TBaseCollectionViewController::dataSourceChanged_buildWholeResort(
    const TRENode& container, const TBVDSChangedPayload& payload, QOUInteger& section,
    std::vector<std::pair<QOUInteger, QOUInteger>>& moves) {
    // The short way for a container whose children are all re-sorted: pairs of old and new item
    // index in place of a path pair per node. On false the caller falls back to
    // dataSourceChanged_buildMove.
    if (payload.resortedNodes.empty() || !isKeepArranged()) return false;
    // Groups of a grouped target are sections, not items of one section, so they take the node by
    // node way.
    if (isGrouping() && container == target()) return false;
    RV_TBrowserViewDataSource* source = dataSource();
    RV_TCollectionView* view = collectionView();
    if (!source || !view) return false;
    const TRENodeVector& children = source->sortedChildrenForContainerNode(container);
    // Only the numbers are compared: 500 children with 499 re-sorted nodes is not a whole re-sort.
    if (children.size() != payload.resortedNodes.size()) return false;
    QOUInteger shownSection = 0;
    if (isGrouping()) {
        const int64_t group = source->indexForGroupNode_forContainerNode(container, target());
        if (group < 0 || group == kBrowserViewNodeNotFound) return false;
        shownSection = static_cast<QOUInteger>(group);
    }
    // The offset is added to unsigned indexes, so a negative one is held at 0.
    const QOUInteger offset = static_cast<QOUInteger>(std::max<QOInteger>(0, insertOrResortIndexOffset()));
    // Built apart from the caller's vector, so that a return of false halfway leaves both outputs
    // as they were.
    std::vector<std::pair<QOUInteger, QOUInteger>> built;
    built.reserve(children.size());
    // The lookups' slots are fetched some children ahead of the one asked, and the objects they
    // compare half as far ahead.
    constexpr size_t kAhead = 16;
    for (size_t i = 0; i < children.size(); ++i) {
        // The bounds tests end the fetching near the tail. With 20 children, slots are fetched for
        // i from 0 to 3 and objects for i from 0 to 11.
        if (i + kAhead < children.size()) view->prefetchItemOfItemNode(children[i + kAhead]);
        if (i + kAhead / 2 < children.size()) view->prefetchItemObjectOfItemNode(children[i + kAhead / 2]);
        QOUInteger oldSection = 0, oldItem = 0;
        // A child the view does not show yet is passed over, but it still takes up its index in
        // the new order, since the new index comes from i.
        if (!view->itemOfItemNode(children[i], oldSection, oldItem)) continue;
        // One item shown in another section rules out the short way, because the pairs can only
        // describe moves inside one section.
        if (oldSection != shownSection) return false;
        // If the view shows A, B, C and the new order is C, A, B, the pairs are (2, 0), (0, 1),
        // (1, 2) with an offset of 0.
        built.emplace_back(oldItem, static_cast<QOUInteger>(i) + offset);
    }
    section = shownSection;
    moves = std::move(built);
    return true;
}

void RV_TBaseCollectionViewController::dataSourceChanged_buildPropChanged(const TRENode& container,
                                                                          const TBVDSChangedPayload& payload,
                                                                          TChangedPropertiesMap& properties) {
    (void)container;
    // Codes for one node are united over all batches and containers, so each node is updated once
    // with everything that changed.
    for (const auto& [node, codes] : payload.changedProperties) {
        // An empty code list must not create an entry, since one entry is enough for the batch to
        // be parked.
        if (codes.empty()) continue;
        properties[node].insert(codes.begin(), codes.end());
    }
}

// ---------------------------------------------------------------------------------------------
// The questions asked before a batch

bool RV_TBaseCollectionViewController::sectionsWillBeReloaded(const TDataSourceChangeList& changes) {
    // True when some known container has as many re-sorted nodes as sorted children, which means
    // its whole order may change. The answer goes to the selection preserver before the batch
    // starts.
    if (!isKeepArranged()) return false;
    RV_TBrowserViewDataSource* source = dataSource();
    if (!source) return false;
    // Held over all the counts, so that they are read from one state of the data source. It is
    // released on return, and the update block takes its own lock.
    StQOReadLock lock(source);
    for (const TDataSourceChangeBatch& batch : changes)
        for (const auto& [container, payload] : batch) {
            if (payload.resortedNodes.empty() || !isKnownContainer(container)) continue;
            if (payload.resortedNodes.size() == source->numberOfSortedChildrenForContainerNode(container))
                return true;
        }
    return false;
}

// One payload marked as an attribute sync re-sort is enough for the whole change list.
bool RV_TBaseCollectionViewController::shouldRevealSelection(const TDataSourceChangeList& changes) const {
    for (const TDataSourceChangeBatch& batch : changes)
        for (const auto& [container, payload] : batch)
            if (payload.isAttributeSyncResort) return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// The batch

void RV_TBaseCollectionViewController::dataSourceChanged(const TDataSourceChangeList& changes) {
    // Done before the view is asked for, so the container learns that its target is populated even
    // when there is no view to update.
    if (RV_TBrowserContainerController* container = containerController()) container->setTargetIsPopulated(true);
    RV_TCollectionView* view = collectionView();
    if (!view) return;
    // The data source already stands after the changes: the view reads nothing more of it for
    // the items it shows until the batch below.
    view->_dataSourceWillDescribeChanges();

    // Shared by both blocks, because the completion may run after this method has returned and
    // needs what the update found.
    auto state = std::make_shared<TCollectionBatchState>();
    state->changes = &changes;
    // Both notices are made before the batch, so observers hear of the coming change while the old
    // values still stand.
    state->itemCountNotice = std::make_shared<StChangeValueForKeyHelper>(this, "itemCount");
    state->selectedCountNotice = std::make_shared<StChangeValueForKeyHelper>(this, "selectedNodesCount");
    state->propertiesIndex = _pendingNodeToPropertiesToUpdateIndex;
    // Must be read before the batch changes the number of items.
    state->itemCountBefore = itemCount();

    const bool sectionsReloaded = sectionsWillBeReloaded(changes);
    const bool reveal = shouldRevealSelection(changes);
    // Set up before the batch and destroyed on return, so it spans the whole performBatchUpdates
    // call.
    TSelectionPreserver preserver(this, sectionsReloaded, false, reveal);

    // The blocks hold the controller weakly: a batch that outlives it does nothing, and a pending
    // completion does not keep it alive. Each block locks a strong reference for as long as it
    // runs.
    WeakCollectionController weakUpdate(this);
    WeakCollectionController weakCompletion(this);
    view->performBatchUpdates_completionHandler(
        [weakUpdate, state]() {
            if (TQORef<RV_TBaseCollectionViewController> self = weakUpdate.LockRef())
                self->applyDataSourceChangesInBatch(*state);
        },
        [weakCompletion, state](bool) {
            TQORef<RV_TBaseCollectionViewController> self = weakCompletion.LockRef();
            if (!self) return;
            auto parked = self->_pendingNodeToPropertiesToUpdateMaps.find(state->propertiesIndex);
            if (parked != self->_pendingNodeToPropertiesToUpdateMaps.end()) {
                // The map is moved out and its entry erased before the call, so that a change to
                // the parked maps made during the call cannot touch the properties in use.
                TChangedPropertiesMap properties = std::move(parked->second);
                self->_pendingNodeToPropertiesToUpdateMaps.erase(parked);
                self->dataSourceItemsDidChange(properties);
            }
            self->performBatchUpdatesCompletionHandler(state->insertedNodes, state->inserted,
                                                       state->insertedByContainer, state->targetChanged,
                                                       state->selectionHit, state->itemCountBefore);
        });
    // The list belongs to the caller and may be gone when the completion runs, so the borrowed
    // pointer is cleared here.
    state->changes = nullptr;
}

// Runs inside the view's update block. It first gathers everything into working sets, then settles
// nodes that stand in several of them, and only then tells the view. Deletions use old
// coordinates, insertions new ones, and a move goes from an old path to a new one.
void RV_TBaseCollectionViewController::applyDataSourceChangesInBatch(TCollectionBatchState& state) {
    RV_TCollectionView* view = collectionView();
    RV_TBrowserViewDataSource* source = dataSource();
    if (!view || !source || !state.changes) return;
    const TDataSourceChangeList& changes = *state.changes;
    // 1. One read lock from the first read to the last.
    StQOReadLock lock(source);
    const TRENode shownTarget = target();
    const bool grouping = isGrouping();

    // 2. The working sets, reserved to the number of nodes.
    const TCollectionChangeCounts counts = CollectionChangeNodeCounts(changes);
    std::unordered_set<TRENode> removedNodes;
    removedNodes.reserve(counts.addedOrRemoved);
    std::unordered_map<TRENode, TCollectionRemovalMap> removals;
    std::unordered_map<TRENode, TCollectionInsertionMap> insertions;
    // The containers with insertions, in the order they first had some.
    TRENodeVector insertingContainers;
    TCollectionInsertionMap sectionInsertions;
    TCollectionMoveMap moves;
    // Whole re-sorts of a section's items, in a change list that adds and removes nothing: their
    // moves by index, each section's in the new order.
    std::vector<std::pair<QOUInteger, std::vector<std::pair<QOUInteger, QOUInteger>>>> sectionResorts;
    TChangedPropertiesMap properties;
    std::unordered_set<QOInteger> deletedSections;

    // 3. The build steps of every known container.
    for (const TDataSourceChangeBatch& batch : changes)
        for (const auto& [container, payload] : batch) {
            // A container the controller does not show has no items in the view, so its payload is
            // left out entirely.
            if (!isKnownContainer(container)) continue;
            if (container == shownTarget) state.targetChanged = true;
            dataSourceChanged_buildRemove(container, payload, removedNodes, removals[container], deletedSections);
            // A container can occur in several batches. The flag is true on the first visit only,
            // so it enters the list once and later batches add to the same map. It enters even
            // with nothing to insert; the loops below skip empty maps.
            auto [slot, fresh] = insertions.try_emplace(container);
            dataSourceChanged_buildInsert(container, payload, slot->second, sectionInsertions);
            if (fresh) insertingContainers.push_back(container);
            QOUInteger resortedSection = 0;
            std::vector<std::pair<QOUInteger, QOUInteger>> resortMoves;
            // One addition or removal anywhere in the list rules out whole re-sorts, and each
            // container then gets node by node moves.
            if (counts.addedOrRemoved == 0 &&
                dataSourceChanged_buildWholeResort(container, payload, resortedSection, resortMoves))
                sectionResorts.emplace_back(resortedSection, std::move(resortMoves));
            else
                dataSourceChanged_buildMove(container, payload, moves);
            dataSourceChanged_buildPropChanged(container, payload, properties);
        }

    std::unordered_set<TRENode> insertedGroups;
    for (const auto& [index, group] : sectionInsertions) insertedGroups.insert(group);

    // 4. With grouping, a node taken from one group and put in another becomes a move, but only
    // where a move is built (keep-arranged): otherwise it stays a deletion and an insertion.
    if (grouping && isKeepArranged() && !removedNodes.empty() && !insertions.empty()) {
        for (const TRENode& container : insertingContainers) {
            TCollectionInsertionMap& inserted = insertions[container];
            if (inserted.empty()) continue;
            // The items of a newly inserted group reach the view with their section in step 11, so
            // they stay insertions.
            if (container != shownTarget && insertedGroups.count(container)) continue;
            TBVDSChangedPayload moved;
            for (auto entry = inserted.begin(); entry != inserted.end();) {
                // Copied, because the entry it comes from is erased below while the node is still
                // needed.
                const TRENode node = entry->second;
                bool accepted = false;
                for (auto& [from, removalMap] : removals) {
                    auto removal = removalMap.find(node);
                    if (removal == removalMap.end()) continue;
                    const int64_t index = source->indexForChild_forContainerNode(node, container);
                    if (index < 0 || index == kBrowserViewNodeNotFound) continue;
                    const QOInteger oldSection = static_cast<QOInteger>(removal->second->indexAtPosition(0));
                    // An item whose old section is deleted in this batch cannot serve as the start
                    // of a move, so its insertion stays.
                    if (deletedSections.count(oldSection)) continue;
                    removalMap.erase(removal);
                    accepted = true;
                    break;
                }
                if (!accepted) {
                    ++entry;
                    continue;
                }
                // The node leaves the removals, the insertions and removedNodes together. Left in
                // removedNodes, it would lose its property changes in step 5 and its move in step
                // 12.
                moved.resortedNodes.push_back(node);
                removedNodes.erase(node);
                entry = inserted.erase(entry);
            }
            // A payload holding only re-sorted nodes lets the ordinary move step do the work: the
            // old path comes from the view, the new one from the data source.
            if (!moved.resortedNodes.empty()) dataSourceChanged_buildMove(container, moved, moves);
        }
    }

    // 5. Removed nodes have no property changes to show, here or in any parked batch.
    if (!removedNodes.empty()) {
        // Earlier batches may still wait for their completion, so their parked maps are cleared of
        // these nodes as well.
        for (const TRENode& node : removedNodes) properties.erase(node);
        for (auto& [number, parked] : _pendingNodeToPropertiesToUpdateMaps)
            for (const TRENode& node : removedNodes) parked.erase(node);
    }

    // 6. The deleted items, in old coordinates.
    QOMutableSet* deletedItems = QOMutableSet::setWithCapacity(counts.addedOrRemoved);
    for (const auto& [container, removalMap] : removals)
        for (const auto& [node, path] : removalMap) deletedItems->addObject(path.get());

    // 7. Whether a deleted item was selected (the first hit ends the check).
    if (deletedItems->count()) {
        // Asked before the deletions are handed over, while the selection and the deleted paths
        // are both in old coordinates.
        QOSet* selection = view->selectionIndexPaths();
        if (selection && selection->count())
            for (QOObject* path : *deletedItems)
                if (selection->containsObject(path)) {
                    state.selectionHit = true;
                    break;
                }
    }

    // 8, 9. Deletions.
    if (deletedItems->count()) view->deleteItemsAtIndexPaths(deletedItems);
    if (!deletedSections.empty()) {
        QOMutableIndexSet* sections = QOMutableIndexSet::indexSet();
        for (const QOInteger section : deletedSections) sections->addIndex(static_cast<QOUInteger>(section));
        view->deleteSections(sections);
    }

    // 10. New sections, with their represented objects. A group removed and inserted again in
    // one delivery keeps both its deletion and its insertion.
    if (!sectionInsertions.empty()) {
        QOMutableIndexSet* indexes = QOMutableIndexSet::indexSet();
        QOMutableArray* objects = QOMutableArray::arrayWithCapacity(sectionInsertions.size());
        for (const auto& [index, group] : sectionInsertions) {
            QOObject* object = CollectionRepresentedObject(group);
            // Skipped for both collections at once, so that the objects stay in step with the
            // indexes: the first object belongs to the lowest index, and so on.
            if (!object) continue;
            objects->addObject(object);
            indexes->addIndex(static_cast<QOUInteger>(index));
            // A section that is inserted cannot also be moved, and it is shown with its current
            // values, so its pending changes are dropped.
            moves.erase(group);
            properties.erase(group);
            state.insertedNodes.insert(group);
        }
        if (indexes->count()) {
            state.inserted = true;
            view->_insertSections_representedObjects(indexes, objects);
        }
    }

    // 11. New items. A node removed from and inserted into the same container in one delivery
    // keeps its deletion (old path) and its insertion (new path), so that the view shows it where
    // the data source has it.
    for (const TRENode& container : insertingContainers) {
        const TCollectionInsertionMap& inserted = insertions[container];
        if (inserted.empty()) continue;
        // True when the container is a group whose own section is inserted in this batch. Its
        // items are then passed as a list of objects for that section, not as indexes.
        const bool newSection = grouping && container != shownTarget && insertedGroups.count(container);
        // Exactly one of the two is set. For a new section the run below stays empty, so the null
        // index set is never touched.
        QOMutableIndexSet* indexes = newSection ? nullptr : QOMutableIndexSet::indexSet();
        QOMutableArray* objects = newSection ? QOMutableArray::arrayWithCapacity(inserted.size()) : nullptr;
        TRENodeVector shownNodes;
        shownNodes.reserve(inserted.size());
        state.insertedNodes.reserve(state.insertedNodes.size() + inserted.size());
        // The indexes arrive sorted: each run of consecutive ones is added as one range.
        QORange run{0, 0};
        for (const auto& [index, node] : inserted) {
            if (newSection) {
                QOObject* object = CollectionRepresentedObject(node);
                if (!object) continue;
                objects->addObject(object);
            } else {
                const QOUInteger at = static_cast<QOUInteger>(index);
                // Indexes 3, 4, 5, 9 give two ranges: 3 to 5 is added when 9 breaks the run, and 9
                // is added after the loop.
                if (run.length && QOMaxRange(run) == at) {
                    ++run.length;
                } else {
                    if (run.length) indexes->addIndexesInRange(run);
                    run = {at, 1};
                }
            }
            // A node that is inserted gets neither a move nor a later property update in the same
            // batch.
            if (!moves.empty()) moves.erase(node);
            if (!properties.empty()) properties.erase(node);
            shownNodes.push_back(node);
            state.insertedNodes.insert(node);
        }
        if (run.length) indexes->addIndexesInRange(run);
        // Keeps the nodes in the order of their indexes for the icon prefetch of the completion.
        TRENodeOrderedSet& containerSet = state.insertedByContainer[container];
        containerSet.Reserve(containerSet.Size() + shownNodes.size());
        containerSet.Insert(shownNodes.cbegin(), shownNodes.cend());
        QOObject* sectionObject = CollectionRepresentedObject(container);
        if (indexes && indexes->count()) {
            state.inserted = true;
            view->insertItemsAtIndexes_inSectionObject(indexes, sectionObject);
        } else if (objects && objects->count()) {
            state.inserted = true;
            view->_setRepresentedObjects_forInsertedSection(objects, sectionObject);
        }
    }

    // 12. Moves, in new coordinates.
    for (const auto& [node, paths] : moves) {
        // One change list can both re-sort and remove a node. The deletion wins, as an item cannot
        // be deleted and moved in one batch.
        if (!removedNodes.empty() && removedNodes.count(node)) continue;
        if (nodeIsGroupNode(node))
            view->moveSection_toSection(static_cast<QOInteger>(paths.first->indexAtPosition(0)),
                                        static_cast<QOInteger>(paths.second->indexAtPosition(0)));
        else
            view->moveItemAtIndexPath_toIndexPath(paths.first.get(), paths.second.get());
    }
    // Filled only when nothing was added or removed, so these index pairs never meet an insertion
    // or a deletion.
    for (const auto& [section, sectionMoves] : sectionResorts) view->_moveItemsInSection(section, sectionMoves);

    // 13. The remaining property changes wait for the completion under the batch's number.
    if (!properties.empty()) {
        // Every parked batch gets a number of its own: with the counter at 7, the map is stored
        // under 7 and the next batch that parks takes 8.
        state.propertiesIndex = _pendingNodeToPropertiesToUpdateIndex++;
        _pendingNodeToPropertiesToUpdateMaps[state.propertiesIndex] = std::move(properties);
    }

    // 14. After insertions, the first change of the view's size updates the scroll position.
    if (state.inserted) {
        // The size at the time of the batch is what later notifications are compared with.
        const QOSize size = view->frame().size;
        WeakCollectionController weak(this);
        // Ends the watch left by an earlier batch, so that only the newest size counts.
        _sizeChangedObserver.StopObserving();
        _sizeChangedObserver.StartObservingPriv(
            TNotificationCenterObserver::CreateObserverGlue(rstd::unique_function<void(QONotification*)>(
                [weak, size](QONotification*) {
                    TQORef<RV_TBaseCollectionViewController> self = weak.LockRef();
                    if (!self) return;
                    RV_TCollectionView* shown = self->collectionView();
                    if (!shown) return;
                    const QOSize now = shown->frame().size;
                    // The notification also comes when only the origin moved; the watch then goes
                    // on.
                    if (now.width == size.width && now.height == size.height) return;
                    // Stopped before the scroll position is updated, so one change of size is
                    // answered once, even if the update changes the frame again.
                    self->_sizeChangedObserver.StopObserving();
                    self->updateScrollPosition();
                })),
            QOViewFrameDidChangeNotification, view);
    }

    // 15. The working sets of a large change are let go of over the next turns.
    QOLaterFreeing::Dispose(std::move(moves));
    for (auto& [container, removalMap] : removals) QOLaterFreeing::Dispose(std::move(removalMap));
    QOLaterFreeing::Dispose(std::move(removedNodes));
}

// ---------------------------------------------------------------------------------------------
// After a batch

void RV_TBaseCollectionViewController::performBatchUpdatesCompletionHandler(
    const std::unordered_set<TRENode>& insertedNodes, bool inserted, const TInsertedNodesByContainer& insertedByContainer,
    bool targetChanged, bool selectionHit, uint64_t itemCountBefore) {
    (void)insertedNodes;
    (void)itemCountBefore;
    // The steps run once the view has applied the batch, so pending nodes can be selected among
    // items that now exist. The selection change is reported last, after pending nodes had their
    // turn.
    if (targetChanged) configureForNoDocuments(shouldShowNoDocumentsUI());
    if (inserted) attemptToSelectPendingNodes();
    prefetchIconsForNewlyInsertedNodes(insertedByContainer);
    if (selectionHit) selectionChangedByUserAction(false);
}
