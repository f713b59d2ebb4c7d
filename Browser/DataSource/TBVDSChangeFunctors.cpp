/*
 * Builds closures that run later against the entries, group data and change list handed to them.
 * Each holds the data source weakly, does nothing once it is gone, and checks for teardown right
 * before it hands over to a processing function. Added and deleted children are filtered and
 * transformed, property changes are sorted into vanishing, appearing, resorted and changed nodes,
 * and a metadata sync becomes a last-opened change of the children held. The closures edit no
 * entry themselves; the processing functions do that and append the changes.
 */
#include "Browser/DataSource/TBVDSChangeProcessing.h"

#include "Browser/DataSource/TSortBy.h"
#include "Shared/TThread.h"

#include <unordered_set>
#include <utility>

// The change functors of the coalesced node events: each filters and prepares the event's data on
// the worker queue, then calls the processing functions (TBVDSChangeProcessing.cpp).

namespace {

constexpr uint32_t kVisibilityProperty = 'vsbl';
constexpr uint32_t kFolderSettingsProperty = 'fdsc';
constexpr uint32_t kRawNameProperty = 'pnam';
constexpr uint32_t kDisplayNameProperty = 'dnam';
constexpr uint32_t kDateLastOpenedProperty = 'ludt';

// Group mode counts only when there is a group manager; without one the children are looked for in
// the container's own entry.
bool UsesGroupProcessing(bool isInGroupMode, const TGroupModeData& groupData) {
    return isInGroupMode && groupData.groupManager != nullptr;
}

} // namespace

TBVDSChangeFunctor MakeAddedChildrenFunctor(const TQOWeakPtr<RV_TBrowserViewDataSource>& dataSource,
                                            const TRENode& container, const TRENodeVector& added) {
    // The container and the nodes are captured by value, as the caller's arguments may be gone
    // when the closure runs.
    return [dataSource, container, added](const TAlwaysVisibleNodeSet& alwaysVisible,
                                          TNodeToChildrenDataMap& entries, TGroupModeData& groupData,
                                          TDataSourceChangeList& changes, bool isInGroupMode,
                                          bool checkChildrenForTags) {
        // The strong reference keeps the data source alive until the closure returns.
        TQORef<RV_TBrowserViewDataSource> strong = dataSource.LockRef();
        if (!strong) return;
        // The captured vector is const in here, so a copy is filtered and the closure's own data
        // stays as it was.
        TRENodeVector nodes = added;
        // Visibility is tested on the nodes the event names, before they are replaced by the nodes
        // they are shown as.
        FilterInvisibleNodesAndObservedNode(nodes, container, alwaysVisible);
        nodes = TransformNodes(container, std::move(nodes));
        if (nodes.empty() || strong->isTornDown()) return;
        ProcessNodesAddedToContainerNode(container, nodes, isInGroupMode, checkChildrenForTags, entries,
                                         groupData, changes);
    };
}

TBVDSChangeFunctor MakeDeletedChildrenFunctor(const TQOWeakPtr<RV_TBrowserViewDataSource>& dataSource,
                                              const TRENode& container, const TRENodeVector& deleted) {
    return [dataSource, container, deleted](const TAlwaysVisibleNodeSet& alwaysVisible,
                                            TNodeToChildrenDataMap& entries, TGroupModeData& groupData,
                                            TDataSourceChangeList& changes, bool isInGroupMode,
                                            bool checkChildrenForTags) {
        TQORef<RV_TBrowserViewDataSource> strong = dataSource.LockRef();
        if (!strong) return;
        TRENodeVector nodes = deleted;
        // The same two steps as for an addition, so that the nodes are looked up in the form in
        // which they were added.
        FilterInvisibleNodesAndObservedNode(nodes, container, alwaysVisible);
        nodes = TransformNodes(container, std::move(nodes));
        if (nodes.empty() || strong->isTornDown()) return;
        ProcessNodesDeletedFromContainerNode(container, nodes, isInGroupMode, checkChildrenForTags, entries,
                                             groupData, changes);
    };
}

TBVDSChangeFunctor MakeChangedChildrenFunctor(const TQOWeakPtr<RV_TBrowserViewDataSource>& dataSource,
                                              const TRENode& container, const TNodeChanges& nodeChanges) {
    return [dataSource, container, nodeChanges](const TAlwaysVisibleNodeSet& alwaysVisible,
                                                TNodeToChildrenDataMap& entries, TGroupModeData& groupData,
                                                TDataSourceChangeList& changes, bool isInGroupMode,
                                                bool checkChildrenForTags) {
        TQORef<RV_TBrowserViewDataSource> strong = dataSource.LockRef();
        if (!strong) return;
        RV_TBrowserViewDataSource* source = strong.get();
        TSortBy sortBy;
        {
            // The lock covers only this read and is released before any processing.
            StQOReadLock lock(source);
            sortBy = source->sortBy();
        }
        const uint32_t sortProperty = SortByToProperty(sortBy);
        const bool inComputer = container.IsComputerNode();
        const bool hasShownAsOther = ChildrenNeedingTransformationForContainer(container).has_value();

        // Sets, because one node can come with several codes: a node with both a name and a date
        // change is resorted once.
        std::unordered_set<TRENode> appear, vanish, resort;
        TChangedPropertiesMap changed;
        changed.reserve(nodeChanges.size());
        for (const auto& change : nodeChanges) {
            const TRENode& node = change.first;
            const uint32_t code = change.second;
            // A change of the container itself concerns no child in its entry.
            if (code == kFolderSettingsProperty || node == container) continue;
            // A child shown as another node is followed through that node.
            if (hasShownAsOther && TransformNode(node) != node) continue;
            const bool visible = IsNodeVisibleInContainer(node, inComputer, alwaysVisible);
            // For a node in the always-visible set a visibility change neither inserts nor removes
            // a row.
            if (code == kVisibilityProperty && alwaysVisible.find(node) == alwaysVisible.end()) {
                bool listed;
                {
                    // In group mode a child sits under a group node and not directly under the
                    // container, hence the two questions.
                    StQOReadLock lock(source);
                    listed = isInGroupMode ? source->isNode_groupedChildOfContainerNode(node, container)
                                           : source->isNode_childOfContainerNode(node, container);
                }
                // Only a mismatch counts: a visible node already listed, or a hidden one not
                // listed, needs no row change.
                if (visible && !listed) appear.insert(node);
                if (listed && !visible) vanish.insert(node);
            }
            // A hidden node has no row to move or refresh; if it was listed, it is already in
            // `vanish`.
            if (!visible) continue;
            // The two names cause a resort whatever the sort property is: sorted by 'ludt', a
            // change of 'pnam' still moves the node into `resort`.
            if ((groupData.groupManager && groupData.groupManager->NodeMayHaveChangedGroup(node, code)) ||
                code == sortProperty || code == kRawNameProperty || code == kDisplayNameProperty)
                resort.insert(node);
            // Codes that cause a resort are collected too, so a renamed node is both resorted and
            // refreshed.
            changed[node].insert(code);
        }

        auto vectorOf = [](const std::unordered_set<TRENode>& set) {
            return TRENodeVector(set.begin(), set.end());
        };
        // Rows are removed and inserted before the resort and the refresh, since those two skip
        // children that no entry holds; a node that has just appeared is then found. Teardown is
        // checked again before each step, as it may come in between.
        if (!vanish.empty() && !source->isTornDown())
            ProcessNodesDeletedFromContainerNode(container, vectorOf(vanish), isInGroupMode,
                                                 checkChildrenForTags, entries, groupData, changes);
        if (!appear.empty() && !source->isTornDown())
            ProcessNodesAddedToContainerNode(container, vectorOf(appear), isInGroupMode, checkChildrenForTags,
                                             entries, groupData, changes);
        if (!resort.empty() && !source->isTornDown())
            ProcessNodesResortedInContainerNode(container, vectorOf(resort), isInGroupMode,
                                                checkChildrenForTags, entries, groupData, changes, false);
        if (!changed.empty() && !source->isTornDown())
            ProcessNodesChangedInContainerNode(container, changed, isInGroupMode, checkChildrenForTags,
                                               entries, groupData, changes);
    };
}

TBVDSChangeFunctor MakeMetadataSyncFunctor(const TQOWeakPtr<RV_TBrowserViewDataSource>& dataSource,
                                           const TRENode& container) {
    return [dataSource, container](const TAlwaysVisibleNodeSet&, TNodeToChildrenDataMap& entries,
                                   TGroupModeData& groupData, TDataSourceChangeList& changes,
                                   bool isInGroupMode, bool checkChildrenForTags) {
        TQORef<RV_TBrowserViewDataSource> strong = dataSource.LockRef();
        if (!strong) return;
        RV_TBrowserViewDataSource* source = strong.get();
        // A container without an entry has no children to refresh.
        if (entries.find(container) == entries.end()) return;
        TSortBy sortBy;
        TGroupBy groupBy;
        {
            StQOReadLock lock(source);
            sortBy = source->sortBy();
            groupBy = source->groupBy();
        }
        // With groups the children are in the entries of the group nodes, otherwise in the
        // container's own entry.
        const TRENodeVector refreshed = UsesGroupProcessing(isInGroupMode, groupData)
                                            ? groupData.groupToClientNodeMap.ClientNodes()
                                            : TRENodeVector{container};
        TChangedPropertiesMap changed;
        TRENodeVector all;
        for (const TRENode& node : refreshed) {
            auto found = entries.find(node);
            if (found == entries.end()) continue;
            const TRENodeSortedMap& children = found->second.sortedChildren;
            for (size_t index = 0, count = children.Size(); index < count; ++index) {
                const TRENode& child = children.NodeAtIndex(index);
                // try_emplace succeeds once for each child, so a child met under two group nodes
                // is still listed once in `all`.
                if (changed.try_emplace(child, TPropertyCodeSet{kDateLastOpenedProperty}).second)
                    all.push_back(child);
            }
        }
        if (all.empty() || source->isTornDown()) return;
        // The tag check is off because the only code here is the last-opened date, and the tag
        // sets follow the label code.
        ProcessNodesChangedInContainerNode(container, changed, isInGroupMode, false, entries, groupData,
                                           changes);
        // Positions can change only if the date decides the order or the grouping. The final true
        // marks the payloads as a resort caused by a sync.
        if ((sortBy == kDateLastOpenedProperty || groupBy == kDateLastOpenedProperty) &&
            !source->isTornDown())
            ProcessNodesResortedInContainerNode(container, all, isInGroupMode, checkChildrenForTags, entries,
                                                groupData, changes, true);
    };
}
