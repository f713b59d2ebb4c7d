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

#include "Browser/DataSource/TBVDSChangedPayload.h"
#include "Browser/RV_TBrowserViewController.h"
#include "Nodes/TRENode.h"
#include "Nodes/TRENodeOrderedSet.h"
#include "Nodes/TRENodeVector.h"
#include "Platform/Toolkit/QOOutlineView.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/TKeyValueObserver.h"
#include "Shared/Tavin/TNotificationCenterObserver.h"

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class QOFont;
class QOLayoutGuide;
class QOTableRowView;
class RV_TListView;
class RV_TListRowView;
class RV_TListNameCellView;

// A parent item of the outline (the nil node for the root) to its children in row order.
using TListParentToChildrenMap = std::unordered_map<TRENode, TRENodeOrderedSet>;
// A thumbnail target to the added nodes whose icons a change application prefetches.
using TListIconPrefetchMap = std::unordered_map<TRENode, TRENodeOrderedSet>;

class RV_TListViewController : public RV_TBrowserViewController,
                               public QOOutlineViewDataSource,
                               public QOOutlineViewDelegate {
    QO_CLASS(RV_TListViewController, RV_TBrowserViewController)
public:
    // =========================================================================================
    // Data model, set-up, outline data source, row views, change application
    // -- begin: controller
    // -- Set-up and data-source hook-up.
    // The base's, then no sort column.
    void initCommon() override;
    // Set-up once the view is loaded: options from the view settings, the fake header row (not
    // grouped), observers, the outline's configuration and the scroller insets.
    void configureView() override;
    // Hooks controller and outline to the data source (nil unhooks) and expands the rows that
    // start expanded.
    void setDataSource(RV_TBrowserViewDataSource* dataSource) override;
    // The browser view as the list's outline (null before the view is loaded).
    RV_TListView* listView() const;

    // -- The item model.
    // Row 0's item when the list was not grouped at set-up; the nil node otherwise.
    const TRENode& fakeHeaderRowNode() const { return _fakeHeaderRowNode; }
    // The item the container's rows sit under: for the target the nil node when grouping, else
    // the fake header row item; any other container's browser identity.
    TRENode parentItemForContainer(const TRENode& container);

    // -- Change application.
    // Applies one change list of the data source to the outline's affected rows.
    void dataSourceChanged(const TDataSourceChangeList& changes) override;
    // Refreshes the cells of changed items that have rows (no row views are made).
    void dataSourceItemsDidChange(const TChangedPropertiesMap& changes);
    // Rebuilds the whole map (nil container or the fake header row item) or the part under one
    // container, from the data source's sorted children.
    void buildBrowserParentToChildrenMap_forContainerNode(TListParentToChildrenMap& map, const TRENode& container);
    // The prefetch sets the last change application built, by thumbnail target (the fetch
    // itself comes with the icon fetcher).
    const TListIconPrefetchMap& lastIconPrefetchSets() const { return _lastIconPrefetchSets; }

    // -- Rows.
    // The nodes of the outline's row views, without the fake header row and group rows.
    TRENodeVector nodesWithViews() const override;
    // The icon view of the node's name cell; nil without a row or a cell. Makes no view.
    QOView* popoverAnchorViewForNode(const TRENode& node);
    TRENode thumbnailTargetNodeForNode(const TRENode& node) override;
    TRENode thumbnailTargetNodeFromContainerNode(const TRENode& container) const override;
    // Dims the row's icon and text as the container asks.
    void updateCellViewsDisabledStateAtRow_node(RV_TListRowView* rowView, const TRENode& node);
    void updateTitleForNode_node(RV_TListNameCellView* cell, const TRENode& node);
    // Whether an ancestor of the node in the outline (the node itself not counted) is listed.
    bool node_isAChildInViewOfNodes(const TRENode& node, const TRENodeVector& nodes);
    double rowHeightForIconAndText();
    void configureRowHeight();

    // -- The outline's data source and delegate.
    QOInteger outlineView_numberOfChildrenOfItem(QOOutlineView* outline, QOObject* item) override;
    QOObject* outlineView_child_ofItem(QOOutlineView* outline, QOInteger index, QOObject* item) override;
    bool outlineView_isItemExpandable(QOOutlineView* outline, QOObject* item) override;
    QOObject* outlineView_objectValueForTableColumn_byItem(QOOutlineView* outline, QOTableColumn* column,
                                                           QOObject* item) override;
    QOTableRowView* outlineView_rowViewForItem(QOOutlineView* outline, QOObject* item) override;
    double outlineView_heightOfRowByItem(QOOutlineView* outline, QOObject* item) override;
    void outlineView_didRemoveRowView_forRow(QOOutlineView* outline, QOTableRowView* rowView,
                                             QOInteger row) override;
    bool outlineView_isGroupItem(QOOutlineView* outline, QOObject* item) override;

    // -- Not there yet (they come with the rename and opening): neutral.
    void startEditingSelectedRow() {}
    void handleDoubleClick(QOObject* /*sender*/) {}
    void updateSTFEditorLocation() {}
    // -- end: controller

    // =========================================================================================
    // Columns, column settings, date and size columns, sorting by column, column sizing
    // -- begin: columns

    // -- end: columns

    // =========================================================================================
    // Cell population, name cell title and subtitle, icon and text size, master layout guide
    // -- begin: cells
    // Which cell serves which column, what it shows for a node, and its refreshes.
    // (The outline's delegate question; the controller's class head adopts the delegate.)
    QOView* outlineView_viewForTableColumn_item(class QOOutlineView* outlineView, class QOTableColumn* column, QOObject* item);
    // A reused or new cell for the column (the node is not used).
    class RV_TListBaseCellView* makeCellViewWithColumn_node(class RV_TListTableColumn* column, const TRENode& node);
    void updateCellView_node(RV_TListBaseCellView* cell, const TRENode& node);
    void updateSizeForSizeCellView_node(class RV_TListSizeCellView* cell, const TRENode& node);
    void updateSyncBadgeForNimbraStatusCellView_node_font(class RV_TNimbraStatusCellView* cell, const TRENode& node,
                                                          class QOFont* font);
    // One row's badges or progress, for the property refresh and the status column's toggle.
    void updateSyncBadgeForRowView_node(class QOTableRowView* rowView, const TRENode& node);
    void updateProgressForRowView_node(QOTableRowView* rowView, const TRENode& node);

    // Class operations: the cell and the node are arguments.
    static void updateEjectButtonForNameCellView_node(class RV_TListNameCellView* cell, const TRENode& node);
    static void updateUsagardBadgeForNameCellView_node(RV_TListNameCellView* cell, const TRENode& node);
    static void updateTagsForNameCellView_node(RV_TListNameCellView* cell, const TRENode& node);
    static void updateVendorBadgeForNameCellView_node_scaleFactor_cloudMode_darkBackground(
        RV_TListNameCellView* cell, const TRENode& node, double scaleFactor, bool cloudMode, bool darkBackground);
    static void updateSyncBadgeForNameCellView_node_isVisible_forAccessibilityElement(RV_TListNameCellView* cell,
                                                                                      const TRENode& node,
                                                                                      bool visible, QOView* element);
    static void updateProgressForNameCellView_progressStatus_isVisible(RV_TListNameCellView* cell,
                                                                       const struct TNodeProgressStatus& status,
                                                                       bool visible);
    static void updateProgressForNimbraStatusCellView_progressStatus_isVisible(RV_TNimbraStatusCellView* cell,
                                                                               const TNodeProgressStatus& status,
                                                                               bool visible);
    static void updateProgressForSizeCellView_progressStatus_isVisible(RV_TListSizeCellView* cell,
                                                                       const TNodeProgressStatus& status,
                                                                       bool visible);
    static void updateKindForCellView_node(RV_TListBaseCellView* cell, const TRENode& node);
    static void updateTagsForCellView_node(RV_TListBaseCellView* cell, const TRENode& node);
    static void updateVersionForCellView_node(RV_TListBaseCellView* cell, const TRENode& node);
    static void updateProperty_cellView_node(TSortBy property, RV_TListBaseCellView* cell, const TRENode& node);
    // The progress status of a node as the cells read it.
    static TNodeProgressStatus ProgressStatusForNode(const TRENode& node);

    // The invitation status column's fetch. Tests replace the status function (an empty one
    // restores NodeShareInvitationStatusForListView) and the longest wait for one answer.
    using InvitationStatusFunction = std::function<TString(const TRENode&)>;
    static void SetInvitationStatusFunctionForTesting(InvitationStatusFunction function);
    static void SetInvitationStatusTimeoutForTesting(double seconds);

    // Name cell title and subtitle.
    static void updateTitleForNameCellView_node_font_isInNimbra_showSize_showSharedBy(
        RV_TListNameCellView* cell, const TRENode& node, QOFont* font, bool isInNimbra, bool showSize,
        bool showSharedBy);
    static TString firstAuthorOfNode(const TRENode& node);

    // Icon and text size.
    QOFont* nameCellViewFont() const { return _nameCellViewFont.get(); }
    QOFont* cellViewFont() const { return _cellViewFont.get(); }
    QOFont* monospacedDigitsCellViewFont() const { return _monospacedDigitsCellViewFont.get(); }
    void setIconSize(double size) override;
    void setTextSize(double size) override;
    void updateIconForNameCellView_node(RV_TListNameCellView* cell, const TRENode& node);
    bool includeBadgeInIconImage() override { return false; }

    // The layout guide the name cells line their badges up on.
    static void updateMasterLayoutGuide_containerView(class QOLayoutGuide* guide, QOView* containerView);
    // Tells the name cell of every realised row that the guide's frame changed.
    void nameCellViewMasterLayoutGuideFrameDidChange();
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
    bool outlineView_shouldShowOutlineCellForItem(QOOutlineView* outlineView, QOObject* item) override;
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
    QOIndexSet* outlineView_selectionIndexesForProposedSelection(QOOutlineView* outlineView,
                                                                 QOIndexSet* proposed) override;
    bool outlineView_shouldSelectItem(QOOutlineView* outlineView, QOObject* item) override;
    bool isGroupNode(const TRENode& node) const;

    // -- View state: the list keeps its scroll origin, "ListViewScrollOrigin" = "{x, y}".
    QODictionary* browserViewState() override;
    // Only a well-formed "{x, y}" of finite numbers is restored; anything else leaves the
    // scroll position alone.
    void restoreBrowserViewState(QODictionary* state) override;
    static std::optional<QOPoint> scrollOriginFromBrowserViewState(QODictionary* state);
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
    TSortBy _sortColumn = 'none';
    TRENode _fakeHeaderRowNode;
    TNotificationCenterObserver _dateTimeFormattersChangedObserver;
    TQORef<QOLayoutGuide> _nameCellViewMasterLayoutGuide;
    TKeyValueObserver _nameCellViewMasterLayoutGuideFrameDidChangeObserver;
    TListIconPrefetchMap _lastIconPrefetchSets;
    // -- end: controller fields

    // -- begin: columns fields

    // -- end: columns fields

    // -- begin: cells fields
    TQORef<QOFont> _cellViewFont;
    TQORef<QOFont> _nameCellViewFont;
    TQORef<QOFont> _monospacedDigitsCellViewFont;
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
