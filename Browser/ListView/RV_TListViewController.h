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
//   RV_TListViewControllerSelection.cpp   the user's disclosure ('fdsc', expand and collapse
//                                         notices), selection requests, keys, double clicks,
//                                         type-select and spring-loading questions
//   RV_TListViewControllerIconSize.cpp    icon and text size after the set-up, the size
//                                         commands, icon previews
//
// Main thread only.
#pragma once

#include "Browser/DataSource/TBVDSChangedPayload.h"
#include "Browser/ListView/RV_TListHeaderRowView.h"
#include "Browser/ListView/RV_TListNameField.h"
#include "Browser/ListView/RV_TListRowView.h"
#include "Browser/ListView/RV_TListView.h"
#include "Browser/RV_TBrowserViewController.h"
#include "Nodes/TRENode.h"
#include "Nodes/TRENodeOrderedSet.h"
#include "Nodes/TRENodeVector.h"
#include "Platform/NodeServices/RVNode.h"
#include "Platform/Toolkit/QOOutlineView.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/TKeyValueObserver.h"
#include "Shared/Tavin/TNotificationCenterObserver.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class QOFont;
class QOLayoutGuide;
class QOMenu;
class QOPasteboard;
class QOTableRowView;
class RV_TListView;
class RV_TListRowView;
class RV_TListNameCellView;

// A thumbnail target to the added nodes whose icons a change application prefetches.
using TListIconPrefetchMap = std::unordered_map<TRENode, TRENodeOrderedSet>;

class RV_TListViewController : public RV_TBrowserViewController,
                               public QOOutlineViewDataSource,
                               public QOOutlineViewDelegate,
                               public TListViewDelegate,
                               public TListHeaderRowViewDelegate,
                               public TListNameFieldDelegate,
                               public TListRowViewDelegate {
    QO_CLASS(RV_TListViewController, RV_TBrowserViewController)
public:
    // -- The delegate protocols' operations that the browser view controller bases already
    // answer: each forwards to the base's answer, so that the protocols and the bases agree.
    RV_TBrowserViewDataSource* dataSource() const override { return RV_TBrowserViewController::dataSource(); }
    bool isGrouping() const override { return RV_TBrowserViewController::isGrouping(); }
    // Not grouped, only the fake header row differs from the others (its height, a group row).
    bool rowsAfterTheHeaderRowAreOrdinary() const override { return !isGrouping(); }
    void setGrouping(bool grouping) override { RV_TBrowserViewController::setGrouping(grouping); }
    bool groupingByTag() override { return RV_TBrowserViewController::groupingByTag(); }
    QODragOperation draggingEntered_dropTargetView(QODraggingInfo* info, QOView* view) override {
        return RV_TBrowserViewController::draggingEntered_dropTargetView(info, view);
    }
    bool performDragOperation_dropTargetView(QODraggingInfo* info, QOView* view) override {
        return RV_TBrowserViewController::performDragOperation_dropTargetView(info, view);
    }
    void draggingExited_dropTargetView(QODraggingInfo* info, QOView* view) override {
        RV_TBrowserViewController::draggingExited_dropTargetView(info, view);
    }
    void draggingEnded_dropTargetView(QODraggingInfo* info, QOView* view) override {
        RV_TBrowserViewController::draggingEnded_dropTargetView(info, view);
    }
    void updateDraggingItemsForDrag_dropTargetView(QODraggingInfo* info, QOView* view) override {
        RV_TBrowserViewController::updateDraggingItemsForDrag_dropTargetView(info, view);
    }
    bool nodeIsGroupNode(const TRENode& node) const override {
        return RV_TBrowserViewController::nodeIsGroupNode(node);
    }
    void setUserHasInteractedWithView(bool interacted) override {
        RV_TBrowserViewController::setUserHasInteractedWithView(interacted);
    }
    uint64_t getSelectedNodes(TRENodeVector& outNodes) override {
        return RV_TBrowserViewController::getSelectedNodes(outNodes);
    }
    QOEvent* mouseDownEventForDrag() const override { return RV_TBrowserViewController::mouseDownEventForDrag(); }
    const TRENode& nodeBeingEdited() const override { return RV_TBrowserViewController::nodeBeingEdited(); }
    void setNodeBeingEdited(const TRENode& node) override { RV_TBrowserViewController::setNodeBeingEdited(node); }
    void setMouseDownEventForDrag(QOEvent* event) override {
        RV_TBrowserViewController::setMouseDownEventForDrag(event);
    }
    void titleOfNode_didChangeTo_renameOp(const TRENode& node, const TString& name,
                                          RV_TRenameOperation* renameOp) override {
        RV_TBrowserViewController::titleOfNode_didChangeTo_renameOp(node, name, renameOp);
    }
    bool canClickDimmedNodes() override { return RV_TBrowserViewController::canClickDimmedNodes(); }
    void clickedOnDisabledNode(const TRENode& node) override {
        RV_TBrowserViewController::clickedOnDisabledNode(node);
    }
    bool nodeIsDimmed(const TRENode& node) override { return RV_TBrowserViewController::nodeIsDimmed(node); }
    void setSelectionHasBeenHandled(bool handled) override {
        RV_TBrowserViewController::setSelectionHasBeenHandled(handled);
    }
    void openSelection() override { RV_TBrowserViewController::openSelection(); }
    // The name fields ask through a non-const form.
    bool isEditing() override { return std::as_const(*this).isEditing(); }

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
    // Steps 3 to 5 of the hook-up: the outline's data source and the rows that start expanded;
    // run again by the set-up when the data source came before the view.
    void hookUpOutlineToDataSource();
    // The browser view as the list's outline (null before the view is loaded).
    RV_TListView* listView() const override;

    // -- The item model.
    // The outline item of a node: one object per node for the controller's life, made when the
    // outline first asks for the node as a child (`keptItemForNode`: the outline finds items by
    // equality, so it is only ever handed that one) and let go of when the node's row is removed
    // or the controller is torn down. `itemForNode` looks it up, answering an equal autoreleased
    // item for a node the outline was never handed. Borrowed; null for the nil node.
    QOObject* itemForNode(const TRENode& node);
    QOObject* keptItemForNode(const TRENode& node);
    // Lets go of every item object (the teardown): a long list's over later turns.
    void releaseItemObjects();
    // How many item objects the controller keeps.
    size_t itemObjectCountForTesting() const { return _itemsByNode.size(); }
    // Row 0's item when the list was not grouped at set-up; the nil node otherwise.
    const TRENode& fakeHeaderRowNode() const { return _fakeHeaderRowNode; }
    // The item the container's rows sit under: for the target the nil node when grouping, else
    // the fake header row item; any other container's browser identity.
    TRENode parentItemForContainer(const TRENode& container);

    // -- Change application.
    // Applies one change list of the data source to the outline's affected rows. The first
    // population of a large folder goes in slices, one per main run loop turn (below); a change
    // of rows arriving meanwhile first takes the rest of the population in at once.
    void dataSourceChanged(const TDataSourceChangeList& changes) override;
    // Whether the first population of the target is still going in, slice by slice. Meanwhile
    // the list answers the target's child count from the rows it has applied.
    bool populationSlicesPending() const { return _populationSlices != nullptr; }
    bool isTakingInPopulation() const override { return populationSlicesPending(); }
    // Whether the slices have started and the first of them (with the change list that started
    // them) waits for its turn: the list shows none of the target's rows yet.
    bool populationOpeningPending() const;
    // Applies the next slice at once (each runs on a turn of its own otherwise), the first one
    // with the change list that started the slices.
    void applyNextPopulationSlice();
    // A scheduled slice's turn has come: applies it.
    virtual void populationSliceIsDue() { applyNextPopulationSlice(); }
    // While the slices go in, a selection waits until all its rows are in (or the slices end),
    // as it would with the whole list in at once.
    void attemptToSelectPendingNodes() override;
    // Refreshes the cells of changed items that have rows (no row views are made).
    void dataSourceItemsDidChange(const TChangedPropertiesMap& changes);
    // The refresh of one property code of a row's node.
    void refreshProperty_ofNode_atRow(uint32_t code, const TRENode& node, QOInteger row);
    // Rebuilds the whole map (nil container or the fake header row item) or the part under one
    // container, from the data source's sorted children.
    void buildBrowserParentToChildrenMap_forContainerNode(TListParentToChildrenMap& map, const TRENode& container);
    // The prefetch sets the last change application built, by thumbnail target (no fetch is
    // started from them).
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

    // The outline's double action: opens the selection when the clicked row's node is the one
    // the mouse-down recorded and may be double-clicked.
    void handleDoubleClick(QOObject* sender);
    // -- The rename (RV_TListViewControllerRename.cpp). With exactly one row selected, edits its
    // node with no rename operation; otherwise nothing.
    void startEditingSelectedRow() override;
    // The outline re-aims the editor at the edited node's row, or cancels when it has none.
    void updateSTFEditorLocation() override;
    // -- end: controller

    // =========================================================================================
    // Columns, column settings, date and size columns, sorting by column, column sizing
    // -- begin: columns

    // -- Column settings: the view settings' "listViewColumnSettings" as last applied. Setting a
    // dictionary equal (by value) to the current one changes nothing; any other is applied to the
    // outline (visibility, order, widths, metadata columns made on demand).
    KFDictionaryRef columnSettings() const { return _columnSettings.get(); }
    void setColumnSettings(KFDictionaryRef settings);
    void columnSettingsDidChange();
    // Makes a metadata column for the key, once: nothing when the outline has one.
    void addGlimraColumnWithColumnPropertyIfNeeded_withSettings(TSortBy key, KFDictionaryRef settings);
    // The stored width, clamped to the column's limits.
    void updateWidthForColumn(QOTableColumn* column);
    // On: only the name column absorbs width changes and the header row resizes columns; off:
    // the user resizes columns freely.
    void setColumnAutoResizing(bool autoResizing);
    // Shows or hides the outline's column of the key (nothing without one); hiding the sort
    // column sorts by name.
    void setColumnVisibility_visible(TSortBy key, bool visible);
    bool isColumnVisible(TSortBy key);
    // Redraws one column's cells in every row when it is present and shown.
    void reloadColumnWithColumnProperty(TSortBy key);

    // -- The visibility switches, bound to the view settings' "listViewShow..." properties.
    bool showDateModified() const { return _showDateModified; }
    void setShowDateModified(bool show);
    bool showDateCreated() const { return _showDateCreated; }
    void setShowDateCreated(bool show);
    bool showDateLastOpened() const { return _showDateLastOpened; }
    void setShowDateLastOpened(bool show);
    bool showDateAdded() const { return _showDateAdded; }
    void setShowDateAdded(bool show);
    bool showSize() const { return _showSize; }
    void setShowSize(bool show);
    bool showKind() const { return _showKind; }
    void setShowKind(bool show);
    bool showVersion() const { return _showVersion; }
    void setShowVersion(bool show);
    bool showComments() const { return _showComments; }
    void setShowComments(bool show);
    bool showLabel() const { return _showLabel; }
    void setShowLabel(bool show);
    bool showNimbraStatus() const { return _showNimbraStatus; }
    void setShowNimbraStatus(bool show);
    bool showShareLastModifiedBy() const { return _showShareLastModifiedBy; }
    void setShowShareLastModifiedBy(bool show);
    // These two only store the flag: the column settings show and hide their columns.
    bool showShareOwner() const { return _showShareOwner; }
    void setShowShareOwner(bool show);
    bool showShareInvitationStatus() const { return _showShareInvitationStatus; }
    void setShowShareInvitationStatus(bool show);

    // -- The toggle commands (sender ignored): each flips its view-settings property; the binding
    // brings the change back.
    void cmdToggleDateModified(QOObject* sender);
    void cmdToggleDateCreated(QOObject* sender);
    void cmdToggleDateLastOpened(QOObject* sender);
    void cmdToggleDateAdded(QOObject* sender);
    void cmdToggleSize(QOObject* sender);
    void cmdToggleKind(QOObject* sender);
    void cmdToggleVersion(QOObject* sender);
    void cmdToggleComments(QOObject* sender);
    void cmdToggleLabels(QOObject* sender);
    void cmdToggleQuillfaneStatus(QOObject* sender);
    void cmdToggleShareOwner(QOObject* sender);
    void cmdToggleShareLastModifiedBy(QOObject* sender);
    void cmdToggleShareInvitationStatus(QOObject* sender);
    // Enabled only for a target in the cloud drive.
    bool validateToggleQuillfaneStatus(QOObject* item);

    void resetNimbraMode(bool nimbraMode) override;
    // At the end of the configuration: row height, observer options, then the column settings.
    void setInitialConfigInProgress(bool inProgress) override;
    // The twenty-one bindings to the view settings.
    void privateBindSettings() override;

    // -- Width write-back: a finished width change of the user goes to the view settings.
    void outlineViewColumnDidResize(QONotification* notification) override;
    void didChangeColumnWidthForColumn(QOTableColumn* column) override;

    // -- Date and size columns.
    // The selector the date cells share, made on first use.
    // (The class is named with its key word: the header's includes are not this section's.)
    const std::shared_ptr<class TBestFitFormatterSelector>& dateFormatterSelector();
    // Rebuilds the four date formatters with their attributes, then the date columns' limits.
    // While the text size and relative-dates bindings push their values it only marks the rebuild
    // wanted: it runs once after both (see privateBindSettings).
    void updateDateFormattersAndAttributes();
    bool useRelativeDates() const { return _useRelativeDates; }
    void setUseRelativeDates(bool use);
    // On "kRovanDateTimeFormattersChangedNotification": the date cells redraw; nothing is
    // measured again.
    void handleDateFormatterChange();
    bool calculateAllSizes() const { return _calculateAllSizes; }
    void setCalculateAllSizes(bool calculate);
    bool shouldCalculateFolderSizes(const TRENode& container);

    // -- Sorting by column.
    TSortBy sortColumn() const { return _sortColumn; }
    void setSortColumn(TSortBy key);
    bool isDateSortBy(TSortBy key) const;
    // A click on a column title: the sort column inverts its order, another becomes the sort
    // column in its stored direction.
    void outlineView_didClickTableColumn(QOOutlineView* outlineView, QOTableColumn* column) override;
    void invertSortOrder(QOTableColumn* column);

    // -- Column sizing.
    double minNameColumnWidth();
    void updateHeaderRowView();

    // -- end: columns

    // =========================================================================================
    // Cell population, name cell title and subtitle, icon and text size, master layout guide
    // -- begin: cells
    // Which cell serves which column, what it shows for a node, and its refreshes.
    // (The outline's delegate question; the controller's class head adopts the delegate.)
    QOView* outlineView_viewForTableColumn_item(QOOutlineView* outlineView, QOTableColumn* column,
                                                QOObject* item) override;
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

    // The invitation status column of a shared item: the status is fetched on the invitation
    // queue and lands only while the cell still shows what it showed when the fetch began (each
    // fill of the cell moves its fetch generation on). Tests replace the status function (an
    // empty one restores NodeShareInvitationStatusForListView) and the longest wait for one
    // answer (the default is 2 seconds).
    static void fetchInvitationStatusForCellView_node(class RV_TListCellView* cell, const TRENode& node);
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
    bool isFakeHeaderNode(const TRENode& node) const override;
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
    bool isEditing() const override { return _editing; }
    void setEditing(bool editing) override { _editing = editing; }
    const TRENode& nodeBeingReloaded() const override { return _nodeBeingReloaded; }
    void setNodeBeingReloaded(const TRENode& node) override { _nodeBeingReloaded = node; }
    bool updatingColumns() const { return _updatingColumns; }
    void setUpdatingColumns(bool updating) { _updatingColumns = updating; }
    bool nodesBeingDraggedAreAllAtTheRootLevel() const { return _nodesBeingDraggedAreAllAtTheRootLevel; }
    void setNodesBeingDraggedAreAllAtTheRootLevel(bool atRoot) {
        _nodesBeingDraggedAreAllAtTheRootLevel = atRoot;
    }

    // -- end: navigation

    // -- begin: header
    // -- The header row view: the row view of the fake header row, or the group header that
    // floats at the top.
    RV_TListHeaderRowView* headerRowView() const override { return _headerRowView.get(); }
    // A new view takes the sort column and direction: the old view's, or, when there was none,
    // those of the sort key.
    void setHeaderRowView(RV_TListHeaderRowView* rowView) override;
    // -- end: header

    // -- begin: outline
    // -- What the outline asks that the bases answer: type-select input and the double-click
    // bookkeeping.
    bool handleUnicodeTextInput_atTime(QOString* text, double timestamp) override {
        return RV_TBrowserViewController::handleUnicodeTextInput_atTime(text, timestamp);
    }
    TRENode nodeToDoubleClick() const override { return RV_TBrowserViewController::nodeToDoubleClick(); }
    void setNodeToDoubleClick(RVNode* nodeObject) override {
        RV_TBrowserViewController::setNodeToDoubleClick(nodeObject);
    }
    void commonPostMouseDown(QOEvent* event) override { RV_TBrowserViewController::commonPostMouseDown(event); }
    // -- end: outline

    // -- begin: selection
    // -- Disclosure by the user. Expansions and collapses the user asks for store the folder's
    // 'fdsc' state and open or close the folder in the data source; recursive expansions store
    // nothing, and items inside an item being reloaded are left alone.
    void willExpandNode_recursively(const TRENode& node, bool recursively) override;
    void willCollapseNode_recursively(const TRENode& node, bool recursively) override;
    void outlineViewItemWillExpand(QONotification* notification) override;
    void outlineViewItemDidExpand(QONotification* notification) override;
    void outlineViewItemWillCollapse(QONotification* notification) override;
    void outlineViewItemDidCollapse(QONotification* notification) override;
    // Not for group nodes, searches, the target, the header row's item and network places.
    bool shouldSaveDisclosureState(const TRENode& node);
    // The node of a notification's item; without one, the target when grouping, else the header
    // row's item.
    TRENode parentForNotificationHelper(QONotification* notification);
    // Whether the node or one of its ancestors in the outline is the item being reloaded.
    bool isNodeBeingReloaded(const TRENode& node);

    // -- Selection and navigation.
    // Proposes the node's row to the selection filter and selects at most one allowed node
    // (nothing allowed: nothing selected); whether a node was allowed.
    bool setSelectedNodeIfAllowed(const TRENode& node) override;
    // The outline's select-all, through the selection filter.
    void selectAllNodes() override;
    // The standard select-all action does nothing here: select-all goes through selectAllNodes.
    void selectAll(QOObject* sender) override;
    // The nodes of the rows meeting the visible rectangle, in row order (the header row's item
    // included when its row is visible).
    void getVisibleNodes(TRENodeVector& nodes) const override;
    void scrollToLeftMargin();
    // The base's key handling first; Tab, back tab and Escape leave the list; Left and Right go
    // to the outline only where subfolders can be disclosed.
    bool handleKeyDown_currentKey(QOEvent* event, uint16_t currentKey) override;
    // Up and down arrows: the preview pane waits while the user walks through rows.
    bool shouldDelayNextPreviewPaneRetargetForCurrentKey(uint16_t currentKey) override;

    // -- Selection, type-select and spring-loading questions of the outline.
    // The opposite of selectionHasBeenHandled, which it clears.
    bool selectionShouldChangeInOutlineView(QOOutlineView* outlineView) override;
    // Reported as the user's change.
    void outlineViewSelectionDidChange(QONotification* notification) override;
    // Grouped, the base's; else the nodes of rows 1 to the last, in row order.
    TRENodeVector typeSelectCandidateNodes() override;
    // Ungrouped, lends the items of rows 1 to the last (the outline holds them); grouped, none.
    bool typeSelectLendCandidateItems(std::vector<QOObject*>& items) override;
    // Ungrouped, the keys of the candidates, kept until the rows change (the outline's
    // rowsChangeCount) or a candidate's display name can change; grouped, none.
    TTypeSelectKeyCache* typeSelectKeyCache() override;
    // Once the rows have stopped changing for a moment (and no first population is still going
    // in), the kept keys are made ahead on a work queue, so the first keystroke finds them made.
    void listViewRowsMayHaveChanged() override;
    // Starts making the kept keys ahead now, when they are stale and none are being made: the
    // result is confirmed only if the rows have not changed when it arrives. Kept keys made from
    // exactly the rows now are confirmed instead.
    void buildTypeSelectKeysAhead();
    // A first population going in slices: the kept keys are made ahead for all its rows (in the
    // order they go in), so that a keystroke meanwhile finds them made for the rows so far.
    // `rows` is a copy of its own (moved in), which the build takes.
    void buildTypeSelectKeysForPopulation(TRENodeVector rows);
    // The first node after the last given one that is not a group node; nil without one.
    TRENode nextNodeInViewAfter(const TRENodeVector& nodes) override;
    // The display name for the name column, nil for the others.
    QOString* outlineView_typeSelectStringForTableColumn_item(QOOutlineView* outlineView, QOTableColumn* column,
                                                              QOObject* item) override;
    bool outlineView_shouldTypeSelectForEvent_withCurrentSearchString(QOOutlineView* outlineView, QOEvent* event,
                                                                      QOString* searchString) override;
    // Not when grouped, nor the target or the header row's item; else the node's own answer.
    bool nodeIsSpringable(const TRENode& node);
    bool outlineView_shouldAutoExpandItem(QOOutlineView* outlineView, QOObject* item) override;

    // -- Icon and text size after the configuration (setIconSize, setTextSize and
    // updateIconForNameCellView_node are declared with the cells).
    // Set the view settings' list icon size to 32 or 16; the binding brings it back.
    void cmdIncreaseIconSize(QOObject* sender);
    void cmdDecreaseIconSize(QOObject* sender);
    // Disabled while the preview panel shows, and at the limit.
    bool validateIncreaseIconSize(QOObject* item);
    bool validateDecreaseIconSize(QOObject* item);
    void setShowIconPreview(bool show) override;
    // The icon of every available name cell again.
    void reloadIconsInView() override;
    // After the base dropped the thumbnails: the icons of those nodes' name cells (a node shown
    // only through a proxy: the proxy's), without making cells.
    void invalidateThumbnailForKeyNodes(const TRENodeVector& nodes) override;
    // A restored window state's scroll position is applied once the rows reach it (or the
    // target is fully listed), unless the user scrolled or clicked first.
    void applyRestoredScrollPositionIfReachable();
    // -- end: selection

    // -- begin: sizing
    // -- Edge resizing from the header row (RV_TListViewControllerSizing.cpp). Tracks the drag
    // until the mouse-up (or until no event can come), the column held within its limits and
    // the outline's column autoresizing off meanwhile; the width is then written back once.
    void resizeColumnFromRight_withEvent(QOTableColumn* column, QOEvent* event) override;
    // The left-right resize cursor, or the one-way cursor of a column at a limit.
    void setResizeCursorForColumn(QOTableColumn* column) override;

    // -- Column sizing (RV_TListViewControllerSizing.cpp).
    // Not when grouped: the name column's minimum follows the disclosure depth, and a narrower
    // name column is widened to it.
    void adjustNameColumnWidth() override;
    // The width that fits the column's contents, within its limits.
    double outlineView_sizeToFitWidthOfColumn(QOOutlineView* outlineView, QOInteger column) override;

    // -- The header row's delegate (RV_TListViewControllerSizing.cpp): a new header cell per
    // column (the status column's titled with its badge image), the status column's title width,
    // and the outline's columns.
    RV_TListHeaderCellView* headerRowView_viewForTableColumn(RV_TListHeaderRowView* rowView,
                                                             QOTableColumn* column) override;
    void headerRowView_updateCellView_forTableColumn(RV_TListHeaderRowView* rowView,
                                                     RV_TListHeaderCellView* cellView,
                                                     QOTableColumn* column) override;
    std::vector<TQORef<QOTableColumn>> headerRowViewColumns() override;

    // -- The column menu of the header rows, and the context menu's nodes
    // (RV_TListViewControllerMenu.cpp).
    QOMenu* menuForColumnHeaders() override;
    // The metadata attributes suggested for the target folder (by its path).
    std::vector<TString> suggestedAttributes();
    // The action of the menu's metadata items: shows or hides (or adds) the item's column.
    void cmdGlimraAttribute(QOObject* sender);
    // As the menu's delegate: for the list's context menu, the nodes it is about.
    void menuNeedsUpdate(QOMenu* menu);
    // The nodes a context menu opened on `clickedRow` is about (-1: the target, as container).
    TRENodeVector contextMenuNodesForClickedRow(QOInteger clickedRow, bool* isContainer);

    // -- Drag source, drops and column moves (RV_TListViewControllerDragSource.cpp).
    // Records the dragged nodes and puts the file-URL placeholder on the pasteboard; no drag
    // session is begun (the answer is false).
    bool outlineView_writeItems_toPasteboard(QOOutlineView* outlineView, QOArray* items, QOPasteboard* pasteboard);
    QODragOperation outlineView_validateDrop_proposedItem_proposedChildIndex(QOOutlineView* outlineView,
                                                                             QODraggingInfo* info, QOObject* item,
                                                                             QOInteger childIndex) override;
    bool outlineView_acceptDrop_item_childIndex(QOOutlineView* outlineView, QODraggingInfo* info, QOObject* item,
                                                QOInteger childIndex) override;
    // The name column stays first.
    bool outlineView_shouldReorderColumn_toColumn(QOOutlineView* outlineView, QOInteger columnIndex,
                                                  QOInteger newColumnIndex) override;
    void outlineViewColumnDidMove(QONotification* notification) override;
    void outlineView_didDragTableColumn(QOOutlineView* outlineView, QOTableColumn* column) override;
    // -- end: sizing

    // -- begin: rename
    // -- Inline rename (RV_TListViewControllerRename.cpp); the outline hosts the editor.
    // Only a node's name column, and only when the node can be renamed.
    bool outlineView_shouldEditTableColumn_item(QOOutlineView* outlineView, QOTableColumn* column,
                                                QOObject* item) override;
    bool startEditingWithNode_renameOp(const TRENode& node, RV_TRenameOperation* renameOp) override;
    // True cancels, false keeps the text.
    void stopEditing(bool cancel) override;
    int editingSelectionType() const override;
    // The name cell whose title is hidden under the editor.
    RV_TListNameCellView* originalEditedNameCellView() const override;
    void setOriginalEditedNameCellView(RV_TListNameCellView* cellView) override;

    // -- Node geometry and drag images (RV_TListViewControllerGeometry.cpp), in the outline's
    // coordinates; the zero rectangle for a node without a row and for a group row.
    QORect frameForNode(const TRENode& node) override;
    QORect iconFrameForNode(const TRENode& node) override;
    // All columns at their fitting widths and all rows.
    QOSize idealContentSize() override;
    // A name cell in no view showing the node as a selected row does (autoreleased).
    RV_TListNameCellView* makeCellViewForDragImage(const TRENode& node);
    // The node's drag image: its icon, its name on a selection-coloured capsule, or both; nil for
    // a nil node or with neither. The text frame is the capsule's, relative to the icon's origin.
    QOImage* makeDragImageForNode_includeIcon_includeText_outTextFrame(const TRENode& node, bool includeIcon,
                                                                      bool includeText, QORect* outTextFrame);
    // The icon part and the label part of a dragged node's image (size and view unused).
    QOImage* dragFlockIconImageForNode_atIconSize_inView(const TRENode& node, double iconSize,
                                                         QOView* view) override;
    QOImage* dragFlockLabelImageForNode_outFrame_inView(const TRENode& node, QORect* outFrame,
                                                        QOView* view) override;
    // Bitmaps owned by the caller: the node's icon and label where its icon is, and a whole row
    // view (none for row -1, the rectangle then left as it was).
    class GXImage* newRestoreImageForNode_outRect(const TRENode& node, QORect* outRect);
    class GXImage* newImageForRow_outRect(QOInteger row, QORect* outRect);
    // -- end: rename

    // -- begin: pressure
    // -- end: pressure

protected:
    ~RV_TListViewController() override;

    // -- begin: controller fields
    TRENode _fakeHeaderRowNode;
    TListItemMap _itemsByNode;
    TNotificationCenterObserver _dateTimeFormattersChangedObserver;
    TQORef<QOLayoutGuide> _nameCellViewMasterLayoutGuide;
    TKeyValueObserver _nameCellViewMasterLayoutGuideFrameDidChangeObserver;
    TListIconPrefetchMap _lastIconPrefetchSets;
    // The first population of the target still being applied, slice by slice (null otherwise).
    struct PopulationSlices;
    std::shared_ptr<PopulationSlices> _populationSlices;
    // Inside a slice's application: the row index of the slice's first node, and the slice's
    // rows in its change list, whose references the mirror may take (the change list is the
    // slice's own).
    std::optional<int64_t> _populationSliceBase;
    TRENodeVector* _populationSliceRows = nullptr;
    // While the outline takes a slice's rows in: its parent item, the rows' kept items (made in
    // the slice's pass over its nodes) and the row index of the first, so that the outline's
    // child questions are answered from them directly.
    struct SliceInsertion {
        QOObject* parentItem = nullptr;
        const std::vector<QOObject*>* items = nullptr;
        int64_t base = 0;
    };
    std::optional<SliceInsertion> _sliceInsertion;
    // While the hook-up to an already populated data source sets the outline up: the target's
    // rows are left to the slices (the mirror and the outline start with none of them).
    bool _targetRowsAwaitSlices = false;
    // -- end: controller fields

    // -- begin: columns fields
    TRef<KFDictionaryRef> _columnSettings;
    std::shared_ptr<class TBestFitFormatterSelector> _dateFormatterSelector;
    // While binding the settings the date formatters' rebuild waits (and is wanted when marked).
    bool _dateFormattersUpdateDeferred = false;
    bool _dateFormattersUpdateWanted = false;
    // The key of the column marked as sort column; 'none' until set-up copies the folder's.
    TSortBy _sortColumn = 'none';
    bool _showDateModified = false;
    bool _showDateCreated = false;
    bool _showDateLastOpened = false;
    bool _showDateAdded = false;
    bool _showSize = false;
    bool _showKind = false;
    bool _showVersion = false;
    bool _showComments = false;
    bool _showLabel = false;
    bool _showNimbraStatus = false;
    bool _showShareOwner = false;
    bool _showShareLastModifiedBy = false;
    bool _showShareInvitationStatus = false;
    bool _useRelativeDates = false;
    bool _calculateAllSizes = false;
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
    // -- begin: header fields
    TQORef<RV_TListHeaderRowView> _headerRowView;
    // -- end: header fields

    // -- begin: outline fields
    // -- end: outline fields

    void typeSelectKeysSettleCheck();
    void scheduleTypeSelectKeysSettleCheck();
    void buildTypeSelectKeysAheadFor(TRENodeVector candidates);

    // -- begin: selection fields
    bool _restoredScrollPositionPending = false;
    TTypeSelectKeyCache _typeSelectKeys;
    uint64_t _typeSelectKeysRowsChangeCount = 0; // the outline's count the keys were made at
    bool _typeSelectKeysSettleCheckPending = false;
    uint64_t _typeSelectKeysSettleCount = UINT64_MAX; // the outline's count at the last check
    // -- end: selection fields

    // -- begin: sizing fields
    // -- end: sizing fields

    // -- begin: rename fields
    // (Held as a view: the cell's class is not complete here.)
    TQORef<QOView> _originalEditedNameCellView;
    // -- end: rename fields

    // -- begin: pressure fields
    // -- end: pressure fields

private:
    // The change application itself (dataSourceChanged decides what goes in now).
    void applyDataSourceChanges(const TDataSourceChangeList& changes);
    // Starts the sliced first population when `changes` is the first population of a large
    // target: takes the rows' snapshot and schedules the first slice (with the rest of `changes`)
    // for a turn of its own, or applies it at once when `openingNow`. False when the list goes in
    // whole. `ownRows`, when given, is the target's entry's own added nodes, which the slices may
    // take, and `ownKeyRows` a copy of them the type-select keys may take.
    bool startPopulationSlices(const TDataSourceChangeList& changes, TRENodeVector* ownRows = nullptr,
                               bool openingNow = false, TRENodeVector* ownKeyRows = nullptr);
    // Applies the change list that started the slices, with the first slice's rows.
    void applyOpeningPopulationSlice();
    // Whether `rows` rows of the target going into an empty list go in slices.
    bool populationOfRowsGoesInSlices(size_t rows) const;
    // Whether the outline's rows under `container` are the ones the slices have applied so far.
    bool childrenComeFromAppliedSlices(const TRENode& container);
    // Gives the mirror's entry, the items' map and the outline's item lookup room for all the
    // slices' rows (once, before the third slice).
    void makePopulationRoom(PopulationSlices& slices);
    // Applies one slice's change list, its rows ending at `end` (`rows`: the slice's rows in the
    // list), and sizes the next slice.
    void applyPopulationSlice(const TDataSourceChangeList& list, size_t end, TRENodeVector* rows);
    void schedulePopulationSlice();
    // Drops the slices still to come (a retarget, a reload of the whole list).
    void cancelPopulationSlices();
    // Ends the date formatters' wait while binding: rebuilds them once if asked meanwhile, and
    // refills the date cells from the new sizes.
    void finishDeferredDateFormattersUpdate();
    // Refills the cells of the date columns now made.
    void updateDateCellViews();
};
