// RV_TColumnViewController: the data source's changes applied to the column tables (each
// container's payloads shared by every column that shows it, one row-update group per table, a
// fully re-sorted container reloaded instead of moved row by row, the selection repaired from the
// path, thumbnails prefetched for the rows in view), the data-source overrides and the column
// accessors.
#include "Browser/ColumnView/RV_TColumnViewController.h"

#include "Browser/BrowserContainerProtocols.h"
#include "Browser/ColumnView/RV_TBrowserTableView.h"
#include "Browser/ColumnView/RV_TColumnView.h"
#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Browser/DataSource/TBVDSChangedPayload.h"
#include "Browser/ListView/RV_TListNameCellView.h"
#include "Browser/RV_TBrowserContainerController.h"
#include "ItemInfo/TIconFetcher.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOIndexSet.h"
#include "Shared/TThread.h"
#include "Shared/Tavin/StChangeValueForKeyHelper.h"
#include "Shared/Tavin/StCoreAnimationGrouper.h"
#include "Shared/Tavin/StTableViewUpdateGrouper.h"
#include "Shared/Tavin/TViewUtils.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace {

// The table's slide-down row effect, and none for a container still being listed.
constexpr QOTableViewAnimationOptions kColumnChangeSlideAnimation = 0x20;
constexpr QOTableViewAnimationOptions kColumnChangeNoAnimation = 0;
// Rows above the first visible one whose inserted nodes still get their thumbnails ahead.
constexpr int64_t kColumnChangePrefetchMargin = 20;

// The payloads of one container, shared by every column that shows it: (group node or the nil
// node, payload) in the order of the batches.
struct TNodeAndPayloadData {
    // Key under which the record is filed. For a payload keyed by a group node this is the group's
    // parent, not the group itself.
    TRENode container;
    // The payload pointers refer into the change list handed to dataSourceChanged, so a record
    // must not outlive that call.
    std::vector<std::pair<TRENode, const TBVDSChangedPayload*>> payloads;
};

// Locks the weak pointer for use inside a delayed callback. A controller that is gone and one that
// is torn down both come back as an empty reference, so callers need a single test, and the
// returned strong reference keeps the controller alive while the callback runs.
TQORef<RV_TColumnViewController> ColumnChangesLiveController(const TQOWeakPtr<RV_TColumnViewController>& weak) {
    TQORef<RV_TColumnViewController> self = weak.LockRef();
    if (!self || self->isTornDown()) return {};
    return self;
}

// A null array counts as an empty one: null against an empty array is the same selection, null
// against two items is a change.
bool ColumnChangesSameItems(QOArray* a, QOArray* b) {
    if (!a || !b) return (a ? a->count() : 0) == (b ? b->count() : 0);
    return a->isEqualToArray(b);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Column accessors

RV_TBrowserTableView* RV_TColumnViewController::browserTableAt(int64_t column) const {
    // Negative columns are refused here, the upper bound is left to the column view. Callers must
    // expect null, also when there is no column view at all.
    RV_TColumnView* view = columnView();
    return view && column >= 0 ? view->browserTableViewAtIndex(column) : nullptr;
}

// Never returns null; a missing view, a negative column or a null selection all give an empty
// index set, so the result can be used without a test.
QOIndexSet* RV_TColumnViewController::selectedItemsForColumn(int64_t column) const {
    RV_TColumnView* view = columnView();
    if (column < 0 || !view) return QOIndexSet::indexSet();
    QOIndexSet* rows = view->selectedRowIndexesInColumn(column);
    return rows ? rows : QOIndexSet::indexSet();
}

// With no focused column the target itself stands in as the focus.
TRENode RV_TColumnViewController::focusNode() {
    const int64_t column = focusedColumn();
    if (column < 0) return target();
    return containerForColumn(column);
}

TRENode RV_TColumnViewController::rootNode() const {
    const TRENodeVector& path = targetPath();
    return path.empty() ? TRENode() : path.front();
}

QOObject* RV_TColumnViewController::rootItemForBrowser(QOBrowser*) {
    const TRENode root = rootNode();
    return root ? root.GetRVNode() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Data source overrides

void RV_TColumnViewController::reusingDataSource() {
    // The base class goes first. The container's data source is flushed only when the path holds
    // at least two nodes, that is, when there is a column beyond the root's.
    RV_TBrowserViewController::reusingDataSource();
    if (targetPath().size() >= 2)
        if (RV_TBrowserContainerController* container = containerController()) container->flushDatasource();
}

// Pending selections wait while an earlier column of the path is still unfilled. A call made too
// early is simply dropped, so it has to be repeated after rows arrive, as dataSourceChanged does.
void RV_TColumnViewController::attemptToSelectPendingNodes() {
    if (isInitialPopulationComplete()) RV_TBrowserViewController::attemptToSelectPendingNodes();
}

// Tells whether the columns before the last container column are filled. With the last container
// in column 2, columns 0 and 1 are checked; column 2 itself may still be empty. A missing table
// counts as unfilled, while a missing column view counts as complete.
bool RV_TColumnViewController::isInitialPopulationComplete() const {
    const int64_t lastContainer = lastContainerColumn();
    if (lastContainer <= 0) return true;
    RV_TColumnView* view = columnView();
    if (!view) return true;
    RV_TBrowserViewDataSource* source = dataSource();
    for (int64_t column = 0; column < lastContainer; ++column) {
        RV_TBrowserTableView* table = browserTableAt(column);
        if (!table) return false;
        if (table->numberOfRows() > 0) continue;
        // A folder of the path that may be passed through but not listed stays empty once its
        // listing ended.
        const TRENode container = containerForColumn(column);
        // Both conditions are needed: an empty ordinary folder keeps the answer false, and a
        // pass-through folder does so until its listing has ended.
        if (!source || !isPassThroughFolderOfPath(container) || !source->containerNodeIsPopulated(container))
            return false;
    }
    return true;
}

// Walks from the given column back to 0, so the result is in descending order: a container shown
// in columns 1 and 3, asked for up to column 3, gives {3, 1}. A negative column gives an empty
// list.
std::vector<int64_t> RV_TColumnViewController::columnsForContainer_upToColumn(const TRENode& container,
                                                                             int64_t column) {
    std::vector<int64_t> columns;
    for (int64_t c = column; c >= 0; --c)
        if (containerForColumn(c) == container) columns.push_back(c);
    return columns;
}

// Puts the added nodes into display order by walking the container's sorted children and keeping
// those that were added. Added {C, A} with children A, B, C gives {A, C}; an added node that is
// not among the children drops out. The group insertion in dataSourceChanged counts on this order
// when it offsets rows by position.
TRENodeVector RV_TColumnViewController::sortedGroups_forContainerNode(const TBVDSChangedPayload& payload,
                                                                      const TRENode& container) {
    TRENodeVector groups;
    RV_TBrowserViewDataSource* source = dataSource();
    if (!source || payload.addedNodes.empty()) return groups;
    const std::unordered_set<TRENode> added(payload.addedNodes.begin(), payload.addedNodes.end());
    for (const TRENode& child : source->sortedChildrenForContainerNode(container))
        if (added.count(child)) groups.push_back(child);
    return groups;
}

// ---------------------------------------------------------------------------------------------
// Applying a change list

void RV_TColumnViewController::dataSourceChanged(const TDataSourceChangeList& changes) {
    // Declared first and so destroyed last: the controller outlives the helpers below, whose
    // destructors still work on it when the method ends.
    TQORef<RV_TColumnViewController> keep(this);
    RV_TColumnView* view = columnView();
    RV_TBrowserViewDataSource* source = dataSource();

    // 1. The target has rows; the counts' did-change notices go out last.
    if (RV_TBrowserContainerController* container = containerController()) container->setTargetIsPopulated(true);
    // These two helpers must stay declared before the animation grouper. Locals are destroyed in
    // reverse order, so the animation group closes first and observers hear of the new counts
    // after that.
    StChangeValueForKeyHelper itemCountChange(this, TString("itemCount"));
    StChangeValueForKeyHelper selectedCountChange(this, TString("selectedNodesCount"));

    // 2. One change animates; its completion selects the pending nodes and moves the editor.
    const double duration = AnimationDurationForChanges(changes);
    // Stays empty when nothing animates; the same follow-up work is then done directly at the end
    // of the method.
    std::function<void()> completion;
    if (duration != 0) {
        suspendPendingNodeSelectionDuringAnimation();
        // The completion can run after the controller has gone, so it holds only a weak reference
        // and does nothing if the lock fails.
        TQOWeakPtr<RV_TColumnViewController> weakThis(this);
        completion = [weakThis] {
            TQORef<RV_TColumnViewController> self = ColumnChangesLiveController(weakThis);
            if (!self) return;
            self->attemptToSelectPendingNodes();
            if (const TRENode edited = self->nodeBeingEdited()) {
                // A node that lost its row during the change cannot keep its editor, so editing
                // ends; otherwise the editor is moved to the row's new place.
                if (self->indexForNode(edited) != kBrowserViewNodeNotFound)
                    self->updateSTFEditorLocation();
                else
                    self->stopEditing(true);
            }
        };
    }
    StCoreAnimationGrouper animation(duration, completion, false);
    StCoreAnimationGrouper::SetTimingFunction(TString("easeInEaseOut"));

    // 3. Which columns show which container.
    std::unordered_multimap<TRENode, int64_t> columnsByContainer;
    {
        // Position i in the path is column i. A multimap is used because two path entries can lead
        // to the same container, and both columns then need the same changes.
        const TRENodeVector path = resolvedTargetPath();
        columnsByContainer.reserve(path.size());
        for (size_t i = 0; i < path.size(); ++i)
            columnsByContainer.emplace(containerNodeForTarget(path[i]), static_cast<int64_t>(i));
    }

    // 4. The payloads over the columns, one record per container.
    std::map<int64_t, std::shared_ptr<TNodeAndPayloadData>> columnRecords;
    // Finds the record again when a later batch names the same container. The map by column above
    // is ordered, so the columns are later handled from left to right.
    std::unordered_map<TRENode, std::shared_ptr<TNodeAndPayloadData>> containerRecords;
    for (const TDataSourceChangeBatch& batch : changes) {
        for (const auto& [key, payload] : batch) {
            if (!key) continue;
            // A payload keyed by a group node belongs to the column of the group's parent and
            // remembers the group. Any other key is the container itself, and the group stays nil.
            const TRENode group = nodeIsGroupNode(key) ? key : TRENode();
            const TRENode container = group ? group.GetParent() : key;
            auto [first, last] = columnsByContainer.equal_range(container);
            if (first == last) continue;
            // The first payload for a container creates the record and files it under each column
            // showing that container. Later payloads are only appended and reach those columns
            // through the shared pointer.
            std::shared_ptr<TNodeAndPayloadData>& record = containerRecords[container];
            if (!record) {
                record = std::make_shared<TNodeAndPayloadData>();
                record->container = container;
                for (auto it = first; it != last; ++it) columnRecords[it->second] = record;
            }
            // The loop binds by reference, so this is the address of the payload inside the change
            // list and not of a temporary copy.
            record->payloads.emplace_back(group, &payload);
        }
    }

    // 5. - 6. Each column in turn.
    const bool previews = showIconPreview();
    const bool grouping = isGrouping();
    // One update group per table, held open across the whole loop and ended together in step 8.
    // Letting one go earlier would end that table's row updates before the other columns are done.
    std::unordered_map<QOTableView*, std::shared_ptr<StTableViewUpdateGrouper>> updateGroupers;
    std::unordered_map<TRENode, TRENodeOrderedSet> thumbnailSets;
    std::vector<TQORef<RV_TBrowserTableView>> fullReloads;
    std::vector<std::pair<TQORef<RV_TBrowserTableView>, TChangedPropertiesMap>> changedProperties;
    bool rowsInserted = false, selectionChanged = false;
    // A copy, because selecting rows during the loop may lead to changes of the path while the
    // repair still needs the one from before.
    const TRENodeVector unresolvedPath = targetPath();

    for (const auto& [column, record] : columnRecords) {
        const TRENode& container = record->container;
        // 6.1 - 6.2
        const TRENode thumbnailTarget = previews ? thumbnailTargetNodeFromContainerNode(container) : TRENode();
        RV_TBrowserTableView* table = browserTableAt(column);
        // A column without a table is passed over; its record may still be applied to other
        // columns that show the same container.
        if (!table) continue;
        TQORef<RV_TBrowserTableView> keepTable(table);
        // Read before any row is touched, so that the comparison at the end of the column sees
        // what the changes did to the selection.
        TQORef<QOArray> selectedBefore(table->selectedItems());
        // The test comes first because merely building a grouper opens an update group; a second
        // one for the same table must not be made just to be thrown away by emplace.
        if (!updateGroupers.count(table))
            updateGroupers.emplace(table, std::make_shared<StTableViewUpdateGrouper>(table));

        bool columnChanged = false;
        // The visible range is worked out once per column, at its first insertion of ordinary
        // rows, and reused for the column's other payloads.
        bool windowKnown = false;
        int64_t windowFirst = 0, windowCount = 0;
        TChangedPropertiesMap* propertyMap = nullptr;
        {
            // 6.3 The read lock for this column's payloads.
            std::optional<StQOReadLock> lock;
            // The lock lives only in this inner block. It covers all index lookups for the column
            // and is released before the selection repair, which calls back into the views.
            if (source) lock.emplace(source);
            for (const auto& [group, payload] : record->payloads) {
                // 6.4.1 - 6.4.2
                const bool groupLevel = grouping && !group;
                // Order matters: the inner update group is declared second and therefore ends
                // first, while the zero-duration animation group around it is still in force.
                std::unique_ptr<StCoreAnimationGrouper> quietGroup;
                std::optional<StTableViewUpdateGrouper> quietUpdates;
                if (!payload->isFullyPopulated) {
                    quietGroup = ConditionalAnimationGrouper(true, 0, false, TString("linear"), {});
                    quietUpdates.emplace(table);
                }
                const QOTableViewAnimationOptions rowAnimation =
                    payload->isFullyPopulated ? kColumnChangeSlideAnimation : kColumnChangeNoAnimation;

                // 6.4.3 Removals.
                if (!payload->removedNodes.empty()) {
                    // A node added by an earlier payload and removed by this one must not be
                    // prefetched any more.
                    if (auto found = thumbnailSets.find(thumbnailTarget); found != thumbnailSets.end())
                        found->second.RemoveNodes(payload->removedNodes);
                    QOMutableIndexSet* rows = QOMutableIndexSet::indexSet();
                    for (const TRENode& node : payload->removedNodes) {
                        // All rows are looked up before the first one is removed, so the indexes
                        // refer to one and the same state of the table. Nodes without a row are
                        // skipped, and nothing happens if none has one.
                        const int64_t row = table->rowForNode(node);
                        if (IsColumnRowFound(row)) rows->addIndex(static_cast<QOUInteger>(row));
                    }
                    if (rows->count() > 0) {
                        table->removeNodes_atIndexes_withAnimation(payload->removedNodes, rows, rowAnimation);
                        columnChanged = true;
                    }
                }

                // 6.4.4 Insertions.
                const TRENodeVector inserted =
                    groupLevel ? sortedGroups_forContainerNode(*payload, container) : payload->addedNodes;
                if (!inserted.empty() && source) {
                    if (!groupLevel && !windowKnown) {
                        windowKnown = true;
                        // With rows 20 high, a visible origin of 1000 and a visible height of 600,
                        // the window starts at 50 - 20 = 30 and holds 30 + 20 = 50 rows, so rows
                        // 30 to 79 qualify. Near the top the start is clamped to 0. A height of
                        // zero or one that is not finite leaves the window empty, and no thumbnail
                        // is requested for this column.
                        const QORect visible = table->visibleRect();
                        const double height = table->rowHeight();
                        if (height > 0 && std::isfinite(height)) {
                            windowFirst = std::max<int64_t>(
                                0, static_cast<int64_t>(std::floor(visible.origin.y / height)) -
                                       kColumnChangePrefetchMargin);
                            windowCount = static_cast<int64_t>(std::ceil(visible.size.height / height)) +
                                          kColumnChangePrefetchMargin;
                        }
                    }
                    TRENodeOrderedSet& thumbnails = thumbnailSets[thumbnailTarget];
                    QOMutableIndexSet* rows = QOMutableIndexSet::indexSet();
                    // Members start one row below their group's header: with the header in row 4,
                    // the member at index 2 goes to row 7. If the header has no row, the value is
                    // empty and the members are skipped.
                    std::optional<int64_t> baseRow = 0;
                    if (group) {
                        const int64_t headerRow = table->rowForNode(group);
                        baseRow = IsColumnRowFound(headerRow) ? std::optional<int64_t>(headerRow + 1) : std::nullopt;
                    }
                    // Taken before the insertion; new groups with no shown group after them are
                    // appended from here.
                    const int64_t rowCountBefore = table->numberOfRows();
                    for (size_t k = 0; k < inserted.size(); ++k) {
                        const TRENode& node = inserted[k];
                        int64_t row = -1;
                        // A new group goes in front of the next group that already has a row. With
                        // A in row 0 and D in row 5, adding B and C finds D for both, and k
                        // spreads them to rows 5 and 6. Groups also being added have no row yet,
                        // so the search passes over them.
                        if (grouping && groupLevel) {
                            const int64_t index = source->indexForChild_forContainerNode(node, container);
                            if (!IsColumnRowFound(index)) continue;
                            row = rowCountBefore + static_cast<int64_t>(k);
                            const size_t groupCount = source->numberOfGroupNodesForContainerNode(container);
                            for (size_t next = static_cast<size_t>(index) + 1; next < groupCount; ++next) {
                                const int64_t existing =
                                    table->rowForNode(source->childOfContainerNode_atIndex(container, next));
                                if (IsColumnRowFound(existing)) {
                                    row = existing + static_cast<int64_t>(k);
                                    break;
                                }
                            }
                        } else if (grouping) {
                            if (!baseRow) continue;
                            // The index counts within the group, so the row of the first member is
                            // added to it.
                            const int64_t index = source->indexForChild_forContainerNode(node, group);
                            if (!IsColumnRowFound(index)) continue;
                            row = index + *baseRow;
                        } else {
                            // Without grouping there are no header rows, and the index among the
                            // container's children is already the row.
                            row = source->indexForChild_forContainerNode(node, container);
                            if (!IsColumnRowFound(row)) continue;
                        }
                        // Group headers get no prefetch. The window is half open: a start of 30
                        // and a count of 50 take row 79 but not row 80.
                        if (!groupLevel && row >= windowFirst && row < windowFirst + windowCount)
                            thumbnails.AddNodes({node});
                        rows->addIndex(static_cast<QOUInteger>(row));
                    }
                    if (rows->count() > 0) {
                        table->insertSortedNodes_atIndexes_withAnimation(inserted, rows, rowAnimation);
                        columnChanged = true;
                        rowsInserted = true;
                    }
                }

                // 6.4.5 Moves; a container re-sorted whole is reloaded after the groups end.
                if (!payload->resortedNodes.empty() && source) {
                    // If as many nodes were re-sorted as the container has sorted children, say 5
                    // of 5, the table is noted for a reload; with 2 of 5 the rows are moved
                    // singly. A table is noted once, however many payloads ask for it.
                    if (payload->resortedNodes.size() == source->numberOfSortedChildrenForContainerNode(container)) {
                        if (std::find(fullReloads.begin(), fullReloads.end(), keepTable) == fullReloads.end())
                            fullReloads.push_back(keepTable);
                    } else if (moveResortedNodes_ofPayload_inTable(*payload, group, container, table)) {
                        columnChanged = true;
                    }
                }

                // 6.4.6 Changed properties, merged per table.
                for (const auto& [node, codes] : payload->changedProperties) {
                    if (codes.empty()) continue;
                    // The entry is looked up or made on the first changed property of this column.
                    // The pointer stays good for the rest of the column, because the vector grows
                    // only while the pointer is still null. Codes for a node named by several
                    // payloads are merged into one set.
                    if (!propertyMap) {
                        auto found = std::find_if(changedProperties.begin(), changedProperties.end(),
                                                  [&](const auto& entry) { return entry.first.get() == table; });
                        if (found == changedProperties.end()) {
                            changedProperties.emplace_back(keepTable, TChangedPropertiesMap());
                            found = std::prev(changedProperties.end());
                        }
                        propertyMap = &found->second;
                    }
                    (*propertyMap)[node].insert(codes.begin(), codes.end());
                }
            }
            // 6.5 The lock goes.
        }

        // 6.6 A column that lost its selection takes the path's next node again, or closes the
        // columns after it.
        if (columnChanged) {
            QOIndexSet* selected = table->selectedRowIndexes();
            if (!selected || selected->count() == 0) {
                // The path holds the container of column n at position n and the node chosen in it
                // at n + 1, so for column 1 the selection is restored from position 2. The last
                // node of the path has no successor and needs no repair.
                const size_t next = static_cast<size_t>(column) + 1;
                if (next < unresolvedPath.size()) {
                    const int64_t row = table->rowForNode(unresolvedPath[next]);
                    // The columns after it close only once the container is listed whole and
                    // still has rows: the node may come in a later batch, and a container listed
                    // again empties before its rows come back.
                    const bool listedWhole =
                        std::any_of(record->payloads.begin(), record->payloads.end(),
                                    [](const auto& entry) { return entry.second->isFullyPopulated; });
                    if (IsColumnRowFound(row))
                        table->selectRowIndexes_byExtendingSelection(
                            QOIndexSet::indexSetWithIndex(static_cast<QOUInteger>(row)), false);
                    else if (view && listedWhole && table->numberOfRows() > 0)
                        view->setLastColumn(table->columnIndex());
                }
            }
            // Runs after every row change, also when the selection survived, since the rows of the
            // selected nodes may have shifted.
            table->synchSelectionCache();
        }
        // 6.7
        if (!ColumnChangesSameItems(table->selectedItems(), selectedBefore.get())) selectionChanged = true;
    }

    // 7. One prefetch per thumbnail target, for the inserted rows in view.
    const uint32_t prefetchSize =
        std::isfinite(iconSize()) && iconSize() > 0 ? static_cast<uint32_t>(std::trunc(iconSize())) : 0;
    // The remembered sets describe the latest change only, so they are emptied even when nothing
    // is prefetched this time.
    _lastIconPrefetchSets.clear();
    for (auto& [thumbnailTarget, nodes] : thumbnailSets) {
        // Step 6 creates a set for each target that had insertions, so one may be empty if its
        // rows fell outside the window or were removed again.
        if (nodes.Empty()) continue;
        TQOWeakPtr<RV_TColumnViewController> weakThis(this);
        std::shared_ptr<TIconFetcher> fetcher = TIconFetcher::Prefetch(
            nodes.Nodes(), thumbnailTarget, prefetchSize, scaleFactor(), thumbnailTypeToPrefetch(),
            isDarkBackground(), true, false,
            [weakThis](std::shared_ptr<TIconFetcher> done, const TRENodeVector& fetched) {
                TQORef<RV_TColumnViewController> self = ColumnChangesLiveController(weakThis);
                if (!self) return;
                // Done before the cells are looked at, so the fetcher is taken off the pending
                // list even if none of its nodes is still shown.
                self->removePendingIconFetcher(done);
                for (const TRENode& node : fetched) {
                    int64_t column = -1;
                    // The rows are looked up afresh, since the columns may have changed while the
                    // icons were being fetched; nodes that have left are skipped.
                    const int64_t row = self->indexForNode_getColumn(node, &column);
                    if (!IsColumnRowFound(row) || column < 0) continue;
                    RV_TBrowserTableView* table = self->browserTableAt(column);
                    if (!table) continue;
                    // Passing false means no cell is created just to receive an icon; rows without
                    // a live cell are left alone.
                    if (auto* cell = qo_cast<RV_TColumnCellView>(table->viewAtColumn_row_makeIfNecessary(0, row, false)))
                        cell->setIconImage(self->iconImageForNode(node));
                }
            });
        addPendingIconFetcher(fetcher);
        prefetchEnableStates(nodes.Nodes());
        _lastIconPrefetchSets.emplace(thumbnailTarget, nodes);
    }

    // 8. The sets go, then every table's update group ends at once.
    thumbnailSets.clear();
    // Must come before the steps below: the reload, the property refresh and the scrolling all
    // work on tables whose row updates have ended.
    updateGroupers.clear();

    // 9. Re-sorted columns reload whole; the preview or the next column follows the selection.
    if (!fullReloads.empty()) {
        {
            // A zero duration keeps the reload out of the surrounding animation.
            StCoreAnimationGrouper reload(0, {}, false);
            for (const TQORef<RV_TBrowserTableView>& table : fullReloads)
                if (view) view->reloadColumn(table->columnIndex());
        }
        // A reload always reports the selection, even if the comparison found no difference. The
        // two branches exclude each other, so one change list reports at most once from here.
        selectionChangedByUserAction(false);
    } else if (selectionChanged) {
        selectionChangedByUserAction(false);
    }

    // 10. The property refresh, one pass per table.
    for (const auto& [table, properties] : changedProperties)
        handleNodeChangedPropertyMap_forBrowserTableView(properties, table.get());

    // 11. - 12.
    if (rowsInserted) {
        // Only for an unanimated change. When one animates, the selection was suspended at the
        // start and the completion takes care of it.
        if (duration == 0) attemptToSelectPendingNodes();
        updateScrollPosition();
    }
    if (duration == 0)
        if (const TRENode edited = nodeBeingEdited()) {
            // The counterpart of the completion for a change without animation: the editor follows
            // its node, or closes if the node has no row any more.
            if (indexForNode(edited) == kBrowserViewNodeNotFound)
                stopEditing(true);
            else
                updateSTFEditorLocation();
        }
    // 13. The outer group ends, then the did-change notices go out.
}

// Works out where each re-sorted node belongs and moves the rows one at a time. Returns true only
// if a row really moved, which tells the caller to check the column's selection. It relies on the
// caller's read lock and update group.
bool RV_TColumnViewController::moveResortedNodes_ofPayload_inTable(const TBVDSChangedPayload& payload,
                                                                   const TRENode& group, const TRENode& container,
                                                                   RV_TBrowserTableView* table) {
    RV_TBrowserViewDataSource* source = dataSource();
    if (!source || !table) return false;
    const bool grouping = isGrouping();
    const bool groupLevel = grouping && !group;

    // The start row of each group: its header, then its members.
    std::unordered_map<TRENode, int64_t> groupStarts;
    // Each group takes one header row plus its members. Three groups with 3, 2 and 4 members start
    // at rows 0, 4 and 7.
    if (grouping) {
        int64_t offset = 0;
        for (const TRENode& each : source->sortedGroupNodesForContainerNode(container)) {
            groupStarts.emplace(each, offset);
            offset += static_cast<int64_t>(source->numberOfSortedChildrenForContainerNode(each)) + 1;
        }
    }
    // The node whose children the indexes count: the group for a group's members, otherwise the
    // container.
    const TRENode scope = group ? group : container;
    int64_t baseRow = 0;
    if (group)
        if (auto found = groupStarts.find(group); found != groupStarts.end()) baseRow = found->second;
    // Steps over the header. For a group starting at row 4 the members begin at row 5, so the
    // member at index 1 belongs in row 6.
    if (grouping) baseRow += 1;

    // Target row → (node, index in the scope).
    std::map<int64_t, std::pair<TRENode, int64_t>> targets;
    // The map sorts the targets by row, so both loops below place nodes from top to bottom
    // whatever order the payload lists them in. Nodes that are no longer children of the scope are
    // left out.
    for (const TRENode& moved : payload.resortedNodes) {
        const int64_t index = source->indexForChild_forContainerNode(moved, scope);
        if (!IsColumnRowFound(index)) continue;
        if (groupLevel) {
            auto found = groupStarts.find(moved);
            if (found == groupStarts.end()) continue;
            const int64_t start = found->second;
            // A moved group brings its members along: starting at row 4 with two members, it
            // claims row 4 for the header and rows 5 and 6 for them.
            const TRENodeVector& members = source->sortedChildrenForContainerNode(moved);
            for (size_t j = 0; j < members.size(); ++j)
                targets.emplace(start + 1 + static_cast<int64_t>(j), std::make_pair(members[j], int64_t(j)));
            targets[start] = {moved, index};
        } else {
            targets[baseRow + index] = {moved, index};
        }
    }
    if (targets.empty()) return false;

    bool moved = false;
    // Read once, as moves do not alter the number of rows. A move with either end outside the
    // table is not made.
    const int64_t rowCount = table->numberOfRows();
    auto validRow = [rowCount](int64_t row) { return row >= 0 && row < rowCount; };
    if (groupLevel) {
        // Each moved group's header and members walked to their target rows in ascending order:
        // every row above the one being placed already holds its final node, so the move is to
        // the target row itself.
        for (const auto& [targetRow, entry] : targets) {
            const int64_t from = table->rowForNode(entry.first);
            if (from != targetRow && validRow(from) && validRow(targetRow)) {
                table->moveNode_atIndex_toIndex(entry.first, from, targetRow);
                moved = true;
            }
        }
        return moved;
    }
    for (const auto& [targetRow, entry] : targets) {
        const auto& [node, index] = entry;
        const int64_t from = table->rowForNode(node);
        int64_t to = targetRow;
        // With several nodes moving, rows that are still waiting make the computed target
        // unreliable, so a node is placed right after its predecessor in the sort order. A lone
        // node, or the first of its scope, goes straight to the target row.
        if (targets.size() > 1 && index > 0) {
            const int64_t predecessor =
                table->rowForNode(source->childOfContainerNode_atIndex(scope, static_cast<size_t>(index - 1)));
            // Without a shown predecessor there is nothing to place the node after, so it keeps
            // its row.
            if (!IsColumnRowFound(predecessor)) continue;
            // From row 7 with the predecessor in row 2, the node goes to row 3. From row 1 with
            // the predecessor in row 5, taking the node out shifts the predecessor up to row 4, so
            // row 5 is the place right after it.
            to = predecessor < from ? predecessor + 1 : predecessor;
        }
        if (from != to && validRow(from) && validRow(to)) {
            table->moveNode_atIndex_toIndex(node, from, to);
            moved = true;
        }
    }
    return moved;
}
