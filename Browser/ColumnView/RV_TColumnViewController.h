// RV_TColumnViewController: the browser view controller of the column view. It shows the window's
// target path as a row of columns (RV_TColumnView), one table per container on the path, and keeps
// three things in step: the columns shown, the containers kept open for them (counted through
// the base controller and an alias table), and the target path handed to the window's container.
// Every change of columns is collected by a StColumnOptimizer scope and applied when the
// outermost scope ends; while the up or down arrow repeats in a column, opens wait until 0.3 s
// after the last key, so folders passed over are never read.
//
// The implementation is split by concern:
//   RV_TColumnViewController.cpp           set-up, settings, bindings, view state, geometry
//   RV_TColumnViewControllerLifecycle.cpp  the optimizer, delayed opening, target path,
//                                          column starts and stops, open, trim and close
//   RV_TColumnViewControllerAliases.cpp    which nodes show children, the alias table, opening
//                                          and closing through it
//   RV_TColumnViewControllerModel.cpp      the browser's data source, node lookups, selection,
//                                          commands and keys
//   RV_TColumnViewControllerChanges.cpp, ...Cells.cpp, ...Widths.cpp, ...Rename.cpp,
//   ...Drops.cpp                           data source changes, cells, widths, rename, menus and
//                                          drag and drop
//
// Main thread only. Every read of the data source's children holds its read lock; its write lock
// is taken only to set the always-visible nodes. Timers and deferred calls hold the controller
// weakly.
#pragma once

#include "Browser/ColumnView/RV_TColumnView.h"
#include "Browser/ColumnView/TAliasesTargets.h"
#include "Browser/ColumnView/TColumnOptimizer.h"
#include "Browser/DataSource/TBVDSChangedPayload.h"
#include "Platform/Toolkit/QOBrowser.h"
#include "Browser/RV_TBrowserViewController.h"
#include "Nodes/TAliasResolution.h"
#include "Nodes/TRENode.h"
#include "Nodes/TRENodeOrderedSet.h"
#include "Nodes/TRENodeVector.h"
#include "Platform/Object/QOGeometry.h"
#include "Platform/Toolkit/QOBrowser.h"
#include "Shared/TRef.h"
#include "Shared/TRunAfter.h"
#include "Shared/Tavin/TNotificationCenterObserver.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class GXImage;
class QOBrowser;
class QOBrowserTableView;
class QODraggingInfo;
class QODraggingSession;
class QOImage;
class QOLayoutGuide;
class QOMenu;
class QOPasteboard;
class QOEvent;
class QOFont;
class QOIndexSet;
class QOScrollView;
class QOTimer;
class QOView;
class QOViewController;
class RV_TBrowserTableView;
class RV_TColumnCellView;
class RV_TColumnGroupHeaderCellView;
class RV_TRenameOperation;
class RV_TColumnView;
class RV_TColumnViewController;
class RV_TPreviewPaneController;
class TColumnPreviewMVEjectHelper;

// Whether the node stands for another item: an alias, or a symbolic link.
inline bool ColumnNodeIsAlias(const TRENode& node) {
    return node.IsAlias() || node.IsSymLink();
}

// The process-wide column widths kept across a rebuild of the view.
std::vector<double>& gColumnWidths();

// Registers the builder of the interface "ColumnView" (once per process).
void RegisterColumnViewNib();

class RV_TColumnViewController : public RV_TBrowserViewController,
                                 public RVAliasResolution,
                                 public QOBrowserDelegate,
                                 public TColumnViewDelegate {
    QO_CLASS(RV_TColumnViewController, RV_TBrowserViewController)
public:
    // =========================================================================================
    // Set-up, settings and view state (RV_TColumnViewController.cpp)
    void initCommon() override;
    void configureView() override;
    void aboutToTearDown() override;
    const QOString* nibName() const override;
    TViewStyle viewStyle() const override { return 'clmv'; }
    QOView* viewToOverlayForLoadingUI() override;
    uint64_t itemCountForLoadingUI() override { return itemCount(); }
    bool makeBrowserViewFirstResponder() override;
    QODictionary* browserViewState() override;
    void restoreBrowserViewState(QODictionary* state) override;
    void saveTransientViewState() override;
    void restoreTransientViewState() override;
    void privateBindSettings() override;
    void setTextSize(double size) override;
    double calculateIconSize() const;
    bool showIcons() const { return _showIcons; }
    void setShowIcons(bool show);
    void setShowIconPreview(bool show) override;
    int32_t arrangeBy() const { return _arrangeBy; }
    void setArrangeBy(int32_t arrangeBy);
    void setGrouping(bool grouping) { RV_TBrowserViewController::setGrouping(grouping); }
    double rowHeightForVariableIconAndText() const { return iconSize() + 6.0; }
    bool updateRowHeights();
    void configureRowHeight();
    // Calls the function for every existing name cell of the columns 0 to lastContainerColumn.
    void enumerateAvailableCellViews(const std::function<void(QOBrowserTableView*, RV_TColumnCellView*, int64_t)>& fn);
    void reloadIconsInView() override;
    bool includeBadgeInIconImage() override { return false; }
    void invalidateThumbnailForKeyNodes(const TRENodeVector& nodes) override;
    QOSize minimumViewSize() override;
    void updateSubviewContentInsets(QOEdgeInsets insets) override;
    QOSize idealContentSize() override;
    QOFont* cellViewFont() const { return _cellViewFont.get(); }
    const std::shared_ptr<TColumnPreviewMVEjectHelper>& ejectHelper() const { return _ejectHelper; }
    int64_t columnIndexOriginatingDrag() const { return _columnIndexOriginatingDrag; }
    void setColumnIndexOriginatingDrag(int64_t column) { _columnIndexOriginatingDrag = column; }

    // -- The preview column: the flag is kept, no preview is made.
    bool showPreviewColumn() const { return _showPreviewColumn; }
    void setShowPreviewColumn(bool show);
    // Whether the column is the table-less column after the last container column.
    bool isPreviewColumn(int64_t column);
    // The preview column keeps the width of the columns.
    void adjustPreviewColumnWidth();
    RV_TPreviewPaneController* previewViewController() const { return nullptr; }
    bool _selectedItemNeedsPreviewView() const { return _selectedItemNeedsPreviewViewFlag; }
    void setSelectedItemNeedsPreviewView(bool needs) { _selectedItemNeedsPreviewViewFlag = needs; }
    void showDelayedPreview();
    QOViewController* browser_previewViewControllerForLeafItem(QOBrowser* browser, QOObject* item) override;

    // -- The column view and its columns. columnView is the browser view (null before it is
    // loaded); lastColumn is -1 without columns; lastContainerColumn leaves out a last column
    // without table.
    RV_TColumnView* columnView() const;
    int64_t lastColumn() const;
    int64_t lastContainerColumn() const;
    int64_t focusedColumn() const;
    // The column view as the toolkit's browser (null before it is loaded).
    QOBrowser* columnBrowser() const;
    // The table of a column; null for a column without table or out of range.
    QOBrowserTableView* tableViewForColumn(int64_t column) const;
    RV_TBrowserTableView* tableForColumn(int64_t column) const;
    // The path becomes the target path (aliases resolved through the table), the eject helper
    // reset when it changes.
    void setInternalTargetPath(const TRENodeVector& path);

    // =========================================================================================
    // Column lifecycle (RV_TColumnViewControllerLifecycle.cpp)
    StColumnOptimizer* optimizer() const { return _optimizer; }
    StColumnOptimizer* setOptimizer(StColumnOptimizer* optimizer);
    bool delayedOpening() const { return _delayedOpening; }
    void setDelayedOpening(bool delayed) { _delayedOpening = delayed; }
    virtual bool syncPathWithColumns_delayOpening_forwardKeydownsToNextColumn(const TColumnOptimizerContainers& containers,
                                                                      bool delayOpening, bool forward);
    void unwindOpenCloseContainers();
    void delayedContainerSynching();
    void killDelayedContainerSynchingTimer();
    bool syncTargetPath(bool force);
    bool shouldObserveOrUnobserveNode_forColumn(const TRENode& node, long column);
    void columnView_willStartUsingItem_forColumn(RV_TColumnView* view, QOObject* item, int64_t column) override;
    void columnView_willStartUsingNode_forColumn(RV_TColumnView* view, const TRENode& node, long column);
    void columnView_willStopUsingItem_forColumn(RV_TColumnView* view, QOObject* item, int64_t column) override;
    void columnView_willStopUsingNodes_forColumn(RV_TColumnView* view, const TRENodeVector& nodes, long column);
    void openTarget() override;
    void closeTarget() override;
    bool trimPath_forNode(TRENodeVector& path, const TRENode& node) override;
    void aboutToDestroyBrowserView() override;
    void setBrowserIsShowingNimbra();
    bool shouldDelayNextPreviewPaneRetargetForCurrentKey(uint16_t currentKey) override;
    const TColumnOptimizerContainers& delayedContainers() const { return _delayedContainers; }
    bool hasDelayedContainerSynchingTimer() const { return _delayedContainerSynchingTimer != nullptr; }
    bool forwardKeydownsToNextColumn() const { return _forwardKeydownsToNextColumn; }
    void setForwardKeydownsToNextColumn(bool forward) { _forwardKeydownsToNextColumn = forward; }
    bool configuring() const { return _configuring; }
    void setConfiguring(bool configuring) { _configuring = configuring; }
    // A third nested optimizer end hands its counts here; they apply on the next main run loop
    // turn (one post for any number of such ends).
    void deferOptimizerContainers(const TColumnOptimizerContainers& containers);
    bool deferredContainerSynchingPending() const { return _deferredContainerSynchingPending; }
    // The selection handler: under an optimizer only recorded, else the base's.
    void selectionChangedByUserAction(bool byUser) override;

    // =========================================================================================
    // Alias targets and columns of children (RV_TColumnViewControllerAliases.cpp)
    bool shouldShowChildrenForNode(const TRENode& node);
    // Whether a folder of the path, other than its last, may be passed through to the folders
    // below it: its traverse permission is granted (it may be searched, listed or not).
    bool isPassThroughFolderOfPath(const TRENode& target) const;
    TRENodeVector openContainers(const TRENodeVector& nodes) override;
    TRENodeVector closeContainers(const TRENodeVector& nodes) override;
    TRENode containerNodeForTarget(const TRENode& node) const;
    TRENode resolvedNodeForTarget(const TRENode& node);
    void computeTargetPathsFor(const TRENodeVector& path) override;
    void alias_resolvedAs_temporaryNode(const TRENode& alias, const TRENode& resolved,
                                        const TRENode& temporary) override;
    const TAliasesTargets& resolvedAliasTable() const { return _resolvedAliasTable; }
    const TRENode& brokenAlias() const { return _brokenAlias; }
    bool settingSelectionPath() const { return _settingSelectionPath; }

    // =========================================================================================
    // Column model, selection and keys (RV_TColumnViewControllerModel.cpp)
    int64_t browser_numberOfChildrenOfItem(QOBrowser* browser, QOObject* item) override;
    QOObject* browser_child_ofItem(QOBrowser* browser, int64_t index, QOObject* item) override;
    bool browser_isLeafItem(QOBrowser* browser, QOObject* item) override;
    QOObject* browser_objectValueForItem(QOBrowser* browser, QOObject* item) override;
    QOViewController* browser_headerViewControllerForItem(QOBrowser* browser, QOObject* item) override;
    bool browser_shouldTypeSelectForEvent_withCurrentSearchString(QOBrowser* browser, QOEvent* event,
                                                                  QOString* searchString) override;
    uint64_t childrenCountOfNode(const TRENode& container);
    TQORef<RVNode> childAtIndex_ofColumnContainer(int64_t index, const TRENode& container);
    TRENode parentNodeForColumn(int64_t column) const;
    TRENode containerForColumn(int64_t column) const;
    bool isGroupRow_inColumn(int64_t row, int64_t column) const;
    QOObject* itemAtIndex_inColumn(int64_t row, int64_t column) const;
    TRENode nodeAtIndex_inColumn(int64_t row, int64_t column) const;
    TRENode nodeOrContainerAtIndex_inColumn(int64_t row, int64_t column) const;
    TRENode nodeAtIndex(int64_t index) const override;
    TRENode currentNode() const;
    TRENode nodeAtPoint_includeTarget(QOPoint point, bool includeTarget) override;
    int64_t indexForNode_inColumn(const TRENode& node, int64_t column) const;
    int64_t indexForNode_getColumn(const TRENode& node, int64_t* outColumn) const;
    int64_t indexForNode(const TRENode& node) const override;
    bool containsNode(const TRENode& node) const override;
    bool isItem_expandedAtRow_column(QOObject* item, int64_t row, int64_t column);
    TRENodeVector nodesWithViews() const override;
    void getVisibleNodes(TRENodeVector& nodes) const override;
    uint64_t itemCount() override;
    uint64_t selectedNodesCount() override;
    uint64_t selectedNodesCountInFocus() override;
    QORect frameForNode(const TRENode& node) override;
    QORect iconFrameForNode(const TRENode& node) override;
    QOView* popoverAnchorViewForNode(const TRENode& node) override;
    QOImage* zoomImageForNode_contentRect(const TRENode& node, QORect* contentRect) override;

    void getNodes_fromSet_forColumn_upTo(TRENodeVector& out, QOIndexSet* indexes, int64_t column,
                                         uint64_t limit) const;
    uint64_t getSelectedNodesFromView_inColumn_upTo(TRENodeVector& out, int64_t column, uint64_t limit) const;
    uint64_t getSelectedNodesFromView_upTo(TRENodeVector& out, uint64_t limit) override;
    uint64_t getSelectedNodes_inColumn(TRENodeVector& out, int64_t column) const;
    uint64_t getSelectedNodes_forContainer_upTo(TRENodeVector& out, const TRENode& container,
                                                uint64_t limit) override;
    uint64_t getSelectedNodesInFocus_upTo(TRENodeVector& out, uint64_t limit) override;
    uint64_t getTargetSelection_includeTarget_upTo(TRENodeVector& out, bool includeTarget,
                                                   uint64_t limit) override;
    TriStateBool includeTargetForCommandSelector(QOSel command) override;
    uint64_t getCommandTarget_outNodes_upTo(QOSel command, TRENodeVector& out, uint64_t limit) override;
    bool nodeIsSelected(const TRENode& node) const override;
    void setSelectedItems_inColumn_byExtendingSelection(QOIndexSet* indexes, int64_t column, bool extend);
    void setSelectedNodes_byExtendingSelection(const TRENodeVector& nodes, bool extend) override;
    QOIndexSet* browser_selectionIndexesForProposedSelection_inColumn(QOBrowser* browser, QOIndexSet* proposed,
                                                                      int64_t column) override;
    void selectAll(QOObject* sender) override;
    void selectAllNodes() override;
    void deselectAllNodes() override;
    void revealNodes_select(const TRENodeVector& nodes, bool select) override;
    void itemSelection(QOObject* sender);
    void itemDoubleClick(QOObject* sender);
    void handleMoveToTrashCommand_immediately(const TRENodeVector& nodes, bool immediately) override;

    int64_t selectedColumn() const;
    int64_t columnWithKeyboardFocus() const;
    void setFocusToColumn(int64_t column);
    bool handleKeyDown_currentKey(QOEvent* event, uint16_t currentKey) override;
    TRENodeVector typeSelectCandidateNodes() override;
    TRENode nextNodeInViewAfter(const TRENodeVector& nodes) override;
    void updateScrollPosition() override;

    // -- data source changes, cells, widths, rename, menus and drag and drop
    // Whether a row or index the tables, the data source or the node lookups answered is one (they
    // answer the largest signed 64-bit value, or -1, for none).
    static bool IsColumnRowFound(int64_t row) { return row >= 0 && row != kBrowserViewNodeNotFound; }
    // Column accessors.
    // The selected rows of the column (autoreleased; empty for a negative column).
    QOIndexSet* selectedItemsForColumn(int64_t column) const;
    TRENode focusNode();
    TRENode rootNode() const;
    QOObject* rootItemForBrowser(QOBrowser* browser);

    // Data source changes: one update group per table, the rows the change names only.
    void dataSourceChanged(const TDataSourceChangeList& changes) override;
    TRENodeVector sortedGroups_forContainerNode(const TBVDSChangedPayload& payload, const TRENode& container);
    void reusingDataSource();
    void attemptToSelectPendingNodes() override;
    // Whether every column before the last container column has rows.
    bool isInitialPopulationComplete() const;
    // The columns from `column` down to 0 that show the container.
    std::vector<int64_t> columnsForContainer_upToColumn(const TRENode& container, int64_t column);
    // The thumbnail prefetch sets of the last change (target node → nodes).
    const std::unordered_map<TRENode, TRENodeOrderedSet>& lastIconPrefetchSets() const {
        return _lastIconPrefetchSets;
    }

    // Cells and property changes.
    static RV_TColumnCellView* makeColumnCellViewForBrowserTableView(RV_TBrowserTableView* table);
    void updateColumnCellView_browserTableView_masterLayoutGuide_node_row(RV_TColumnCellView* cell,
                                                                          RV_TBrowserTableView* table,
                                                                          QOLayoutGuide* guide, const TRENode& node,
                                                                          int64_t row);
    void updateHeaderCellView_node(RV_TColumnGroupHeaderCellView* cell, const TRENode& group);
    void updateDisabledStateForColumnCellView_browserTableView_node_row(RV_TColumnCellView* cell,
                                                                        RV_TBrowserTableView* table,
                                                                        const TRENode& node, int64_t row);
    void updateTitleForNode_node(RV_TColumnCellView* cell, const TRENode& node);
    void handleNodeChangedPropertyMap_forBrowserTableView(const TChangedPropertiesMap& properties,
                                                          RV_TBrowserTableView* table);
    double browser_heightOfRow_inColumn(QOBrowser* browser, QOInteger row, QOInteger column);
    bool shouldCalculateFolderSizesForContainer(const TRENode& container);
    TRENode thumbnailTargetNodeFromContainerNode(const TRENode& container) const override;
    TRENode thumbnailTargetNodeForNode(const TRENode& node) override;
    bool showsSize() const { return _showsSize; }
    void setShowsSize(bool shows) { _showsSize = shows; }

    // Widths.
    virtual double browser_sizeToFitWidthOfColumn(QOBrowser* browser, QOInteger column);
    double browser_shouldSizeColumn_forUserResize_toWidth(QOBrowser* browser, QOInteger column, bool userResize,
                                                          double proposed);
    double preferredColumnWidth() const;
    void setPreferredColumnWidth(double width);
    void columnViewConfigurationDidChange();
    void adjustColumnWidthAutomaticallyChanged();

    // Rename, menu and user actions.
    bool browser_shouldEditItem(QOBrowser* browser, QOObject* item);
    void startEditingSelectedRow();
    bool isEditing() const { return _editing; }
    void setEditing(bool editing) { _editing = editing; }
    bool startEditingWithNode_renameOp(const TRENode& node, RV_TRenameOperation* renameOp) override;
    void stopEditing(bool commit) override;
    void updateSTFEditorLocation() override;
    int32_t editingSelectionType();
    void browserDidScroll(QOBrowser* browser);
    void menuNeedsUpdate(QOMenu* menu);
    void browser_selectionChanged_inColumn(QOBrowser* browser, QOIndexSet* rows, QOInteger column);
    void reloadLastColumn();
    bool browser_shouldAutoExpandItem(QOBrowser* browser, QOObject* item);

    // Drag and drop.
    bool browser_canDragRowsWithIndexes_inColumn_withEvent(QOBrowser* browser, QOIndexSet* rows, QOInteger column,
                                                           QOEvent* event);
    bool browser_writeRowsWithIndexes_inColumn_toPasteboard(QOBrowser* browser, QOIndexSet* rows, QOInteger column,
                                                            QOPasteboard* pasteboard);
    QODragOperation browser_validateDrop_proposedRow_column_dropOperation(QOBrowser* browser, QODraggingInfo* info,
                                                                          QOInteger* row, QOInteger* column,
                                                                          QOBrowserDropOperation* dropOperation);
    bool browser_acceptDrop_atRow_column_dropOperation(QOBrowser* browser, QODraggingInfo* info, QOInteger row,
                                                       QOInteger column, QOBrowserDropOperation dropOperation);
    void draggingSession_endedAtPoint_operation(QODraggingSession* session, QOPoint point,
                                                QODragOperation operation) override;
    void updateDraggingItemsForDrag_dropTargetView(QODraggingInfo* info, QOView* view) override;
    RV_TColumnCellView* makeCellViewForDragImage_inBrowserTableView(const TRENode& node, RV_TBrowserTableView* table);
    QOImage* makeDragImageForNode_inView_includeIcon_includeText_outTextFrame(const TRENode& node, QOView* view,
                                                                             bool includeIcon, bool includeText,
                                                                             QORect* outTextFrame);
    QOImage* dragFlockLabelImageForNode_outFrame_inView(const TRENode& node, QORect* outFrame, QOView* view) override;
    QOImage* dragFlockIconImageForNode_atIconSize_inView(const TRENode& node, double iconSize, QOView* view) override;
    // A new image the caller releases, or null.
    GXImage* newRestoreImageForNode_outRect(const TRENode& node, QORect* outRect);
    const TRENode& draggingSourceContainer() const { return _draggingSourceContainer; }

    // Helpers of the change list, the property refresh and the rename routing.
    // The column view's table of a column (null for none, a table-less column or no view).
    RV_TBrowserTableView* browserTableAt(int64_t column) const;
    bool moveResortedNodes_ofPayload_inTable(const TBVDSChangedPayload& payload, const TRENode& group,
                                             const TRENode& container, RV_TBrowserTableView* table);
    bool columnsAfterNode_needRebuildInColumn_atRow(const TRENode& node, int64_t column, bool onlySelectedRow);
    RV_TBrowserTableView* tableOfEditedNode();


    // -- end of data source changes block

protected:
    ~RV_TColumnViewController() override;

    // -- Set-up and settings.
    bool _showIcons = false;
    bool _showPreviewColumn = false;
    int32_t _arrangeBy = 0;
    TQORef<QOFont> _cellViewFont;
    TNotificationCenterObserver _adjustColumnWidthAutomaticallyObserver;
    TNotificationCenterObserver _userDidResizeColumnsObserver;
    std::shared_ptr<TColumnPreviewMVEjectHelper> _ejectHelper;
    int64_t _columnIndexOriginatingDrag = 0x7FFFFFFFFFFFFFFF;
    // The preview column's neutral state.
    bool _selectedItemNeedsPreviewViewFlag = false;
    TRunAfterToken _showDelayedPreviewToken;

    // -- Column lifecycle.
    StColumnOptimizer* _optimizer = nullptr;
    TColumnOptimizerContainers _delayedContainers;
    TQORef<QOTimer> _delayedContainerSynchingTimer;
    bool _delayedOpening = false;
    bool _forwardKeydownsToNextColumn = false;
    bool _configuring = false;
    bool _settingSelectionPath = false;
    bool _deferredContainerSynchingPending = false;

    // -- Aliases.
    TAliasesTargets _resolvedAliasTable;
    TRENode _brokenAlias;

    // -- data source changes fields
    std::unordered_map<TRENode, TRENodeOrderedSet> _lastIconPrefetchSets;
    bool _resizingAllColumns = false;
    bool _bumpedIn = false;
    TRENode _draggingSourceContainer;
    bool _showsSize = false;
    bool _editing = false;

    // -- end of data source changes fields
};

// The column client's eject helper: the preview pane's eject button acts through it on the
// controller it is given. Its presence marks a controller that is not torn down.
class TColumnPreviewMVEjectHelper {
public:
    void SetClient(RV_TColumnViewController* client);
    RV_TColumnViewController* Client() const;
    // Forgets what the helper showed (the path changed).
    void Reset();
    uint64_t resetCountForTesting() const { return fResetCount; }

private:
    TQOWeakPtr<RV_TColumnViewController> fClient;
    uint64_t fResetCount = 0;
};
