// RV_TListViewController: the browser view controller of the list. It shows the target folder's
// children, as the data source sorts and groups them, in an outline (RV_TListView), one row per
// item, and keeps the outline in step with every change the data source announces.
//
// The implementation is split by concern:
//   RV_TListViewController.cpp            data model, set-up, the outline's data source and row
//                                         views, change application and property refresh
//   RV_TListViewControllerColumns.cpp     columns and their settings, date and size columns,
//                                         sorting by column, column sizing
//   RV_TListViewControllerCells.cpp       cell population, name cell title and subtitle, icon and
//                                         text size, the master layout guide
//   RV_TListViewControllerNavigation.cpp  disclosure of subfolders, selection and navigation,
//                                         the selection filter and the view state
//
// Main thread only.
#pragma once

#include "Browser/RV_TBrowserViewController.h"

class RV_TListViewController : public RV_TBrowserViewController {
    QO_CLASS(RV_TListViewController, RV_TBrowserViewController)
public:
    // =========================================================================================
    // Data model, set-up, outline data source, row views, change application
    // -- begin: controller

    // -- end: controller

    // =========================================================================================
    // Columns, column settings, date and size columns, sorting by column, column sizing
    // -- begin: columns

    // -- end: columns

    // =========================================================================================
    // Cell population, name cell title and subtitle, icon and text size, master layout guide
    // -- begin: cells

    // -- end: cells

    // =========================================================================================
    // Disclosure, selection and navigation, selection filter, view state
    // -- begin: navigation
    // -- Disclosure of subfolders. A disclosed folder is opened in the data source like the
    // target; whether it is disclosed is the folder's 'fdsc' property (IsNodeDisclosed,
    // Browser/ListView/TListDisclosure.h).
    // Not when grouped, grouped by name ('pnam') or showing a search.
    bool shouldDiscloseSubFolderContents();
    // 15 points per level when subfolders can be disclosed, else 1.
    void configureIndentation();
    // Whether the node's row gets a disclosure triangle (the outline's isItemExpandable:).
    bool nodeCanBeDisclosed(const TRENode& node);
    // Never on the header row, and only where subfolders can be disclosed.
    bool outlineView_shouldShowOutlineCellForItem(class QOOutlineView* outlineView, QOObject* item);
    // Not for a group node; always for the target and the header row's item; otherwise while
    // the folder's data-source identity is open here.
    bool shouldCloseContainer(const TRENode& node);
    bool isRecursivelyExpanding() const { return !_nodesToRecursivelyExpand.empty(); }
    // Cloud-library folders are opened under their resolved folder, the header row's item as
    // the target; the depth cache follows what was opened or closed.
    TRENodeVector openContainers(const TRENodeVector& nodes) override;
    // Closes the folders and every open folder below them, deepest first.
    TRENodeVector closeContainers(const TRENodeVector& nodes) override;
    // The deepest outline level of an open container (cached).
    int64_t maximumDisclosedDepth();
    // The node the data source lists a shown folder under, and back; every other node maps to
    // itself.
    TRENode splitNodeGetDatasourceIdentity(const TRENode& node) const;
    TRENode splitNodeGetBrowserIdentity(const TRENode& node) const;
    // The node of an outline item: the target for the root (null) and for the header row's
    // item, else the item's data-source identity.
    TRENode outlineNodeFromRVNode(QOObject* item);

    // -- Identity and lookups.
    const QOString* nibName() const override;
    TViewStyle viewStyle() const override { return 'Nlsv'; }
    // 0 for the header row's item when not grouped; kBrowserViewNodeNotFound without a row.
    int64_t indexForNode(const TRENode& node) const override;
    TRENode nodeAtIndex(int64_t index) const override;
    TRENode nodeAtPoint_includeTarget(QOPoint point, bool includeTarget) override;
    bool containsNode(const TRENode& node) const override;
    bool isFakeHeaderNode(const TRENode& node) const;
    // Item rows only: without the header row, or without the target's group rows when grouped.
    uint64_t itemCount() override;

    // -- Selection.
    uint64_t selectedNodesCount() override;
    uint64_t getSelectedNodesFromView_upTo(TRENodeVector& outNodes, uint64_t limit) override;
    // The rows of those nodes that have one (autoreleased).
    QOIndexSet* indexSetForNodes(const TRENodeVector& nodes) const;
    // Nodes none of which has a row clear the selection, even when extending.
    void setSelectedNodes_byExtendingSelection(const TRENodeVector& nodes, bool extend) override;
    bool nodeIsSelected(const TRENode& node) const override;
    void deselectAllNodes() override;
    // With select, only the rows the selection filter allows are selected and revealed.
    void revealNodes_select(const TRENodeVector& nodes, bool select) override;
    void aboutToTearDown() override;

    // -- The selection filter: the header row and group rows are never selected, nor dimmed rows.
    QOIndexSet* outlineView_selectionIndexesForProposedSelection(class QOOutlineView* outlineView,
                                                                 QOIndexSet* proposed);
    bool outlineView_shouldSelectItem(class QOOutlineView* outlineView, QOObject* item);
    bool isGroupNode(const TRENode& node) const;

    // -- View state: the list keeps its scroll origin, "ListViewScrollOrigin" = "{x, y}".
    QODictionary* browserViewState() override;
    void restoreBrowserViewState(QODictionary* state) override;
    // Stored in the folder's view settings, except for searches.
    void saveScrollPosition() override;

    // -- Plain stored properties.
    bool isEditing() const { return _editing; }
    void setEditing(bool editing) { _editing = editing; }
    const TRENode& nodeBeingReloaded() const { return _nodeBeingReloaded; }
    void setNodeBeingReloaded(const TRENode& node) { _nodeBeingReloaded = node; }
    bool updatingColumns() const { return _updatingColumns; }
    void setUpdatingColumns(bool updating) { _updatingColumns = updating; }
    bool nodesBeingDraggedAreAllAtTheRootLevel() const { return _nodesBeingDraggedAreAllAtTheRootLevel; }
    void setNodesBeingDraggedAreAllAtTheRootLevel(bool atRoot) { _nodesBeingDraggedAreAllAtTheRootLevel = atRoot; }

    // -- end: navigation

protected:
    ~RV_TListViewController() override;

    // -- begin: controller fields

    // -- end: controller fields

    // -- begin: columns fields

    // -- end: columns fields

    // -- begin: cells fields

    // -- end: cells fields

    // -- begin: navigation fields
    // Folders the user expanded (one level, or with their subfolders) whose contents have not
    // fully arrived.
    std::unordered_set<TRENode> _nodesToExpand;
    std::unordered_set<TRENode> _nodesToRecursivelyExpand;
    // While the controller itself expands rows (hook-up, change application).
    bool _setupExpandingNodes = false;
    bool _isRecursivelyCollapsing = false;
    bool _ignoreIncomingCollapses = false;
    // (browser node, data-source node) of each disclosed cloud-library folder.
    std::vector<std::pair<TRENode, TRENode>> _disclosedAliasNodes;
    // The deepest outline level of an open container; -1 while it must be recomputed.
    int64_t _cachedMaximumDepth = 0;
    // The item the outline is reloading (set by the outline around its reload).
    TRENode _nodeBeingReloaded;
    bool _editing = false;
    bool _updatingColumns = false;
    bool _nodesBeingDraggedAreAllAtTheRootLevel = false;

    // -- end: navigation fields
};
