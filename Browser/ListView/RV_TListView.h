// RV_TListView: the outline of the list. The list view controller is its data source and its
// delegate; every decision the outline cannot take alone goes back to the controller through
// TListViewDelegate.
//
// Rows: ungrouped, the root has one child, the fake header row (row 0), whose children are the
// folder's items (level 1, their disclosed children deeper); grouped, the root's children are the
// group rows (level 0) and the items their children (level 1). The outline's own column header
// view is kept at zero height: the header row takes its place.
//
// The mirror map: for each parent whose children are shown (the nil node for the root), those
// children in row order. The controller fills it (buildBrowserParentToChildrenMap:
// forContainerNode:); the insert, remove and move operations below keep it in step with the
// outline, and a collapse drops the entries under the collapsed item. Row indexes of a change are
// computed from it, always from the entry of the parent the caller names, since one node can be
// shown under two parents (one item in two tag groups).
//
// Main thread only.
#pragma once

#include "Browser/DataSource/TSortBy.h"
#include "Browser/TableView_Common_Delegate.h"
#include "Nodes/TRENode.h"
#include "Nodes/TRENodeOrderedSet.h"
#include "Nodes/TRENodeVector.h"
#include "Platform/NodeServices/RVNode.h"
#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Toolkit/QOOutlineView.h"
#include "Platform/Toolkit/QOTableViewTypes.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"
#include "Shared/Tavin/RV_TShrinkToFitController.h"
#include "Shared/Tavin/TKeyValueObserver.h"
#include "Shared/Tavin/TNotificationCenterObserver.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class QOArray;
class QOCoder;
class QOEvent;
class QOImmediateActionGestureRecognizer;
class QOIndexSet;
class QOMenu;
class QOTableColumn;
class QOTableRowView;
class QOTextInputContext;
class QOWindow;
class RV_TBrowserImmediateActionGestureRecognizerDelegate;
class RV_TBrowserViewDataSource;
class RV_TListBaseCellView;
class RV_TListCellView;
class RV_TListNameCellView;
class RV_TListRowView;
class RV_TListTableColumn;
class RV_TRenameOperation;

// Parent item (the nil node for the root) to its shown children in row order.
using TListParentToChildrenMap = std::unordered_map<TRENode, TRENodeOrderedSet>;
// Parent item to the new order of its children after a re-sort, as their old indexes (per new
// position, the child's position before): the permutations the mirror map's entries took.
using TListChildOrders = std::unordered_map<TRENode, std::vector<size_t>>;
// The list's outline items by their node's reference (which each item holds): the items in a
// sequence, found through a flat table of positions keyed by the node's reference, so that an
// item kept costs no allocation beyond the item itself (a first population keeps 100,000 of
// them, one per row, in the turns that put the rows in). Removal moves the last item into the
// hole.
class TListItemMap {
public:
    // The item kept for the node of `ref`, or null.
    RVNode* find(NodeRef ref) const {
        const auto* slot = const_cast<TRENodeOrderedSet::PositionTable&>(fIndex).Find(reinterpret_cast<uintptr_t>(ref));
        return slot ? fItems[slot->position].get() : nullptr;
    }
    // The item kept for `node`, a null one put in its place when there was none (second: whether
    // it was put in).
    std::pair<TQORef<RVNode>&, bool> tryEmplace(const TRENode& node) {
        const auto [slot, fresh] = fIndex.Emplace(node, fItems.size());
        if (fresh) fItems.emplace_back();
        return {fItems[slot->position], fresh};
    }
    // Fetches the slot a lookup of `node` starts at (a pass over many nodes, some ahead).
    void prefetch(const TRENode& node) const { fIndex.Prefetch(node); }
    // Lets go of the item kept for `node`; answers whether there was one.
    bool erase(const TRENode& node);
    void reserve(size_t count) {
        fIndex.Reserve(count);
        fItems.reserve(count);
    }
    size_t size() const { return fItems.size(); }
    bool empty() const { return fItems.empty(); }
    void clear() {
        fIndex.Clear();
        fItems.clear();
    }
    // Takes every item out (the map is left empty), in no particular order.
    std::vector<TQORef<RVNode>> takeItems() {
        fIndex = {};
        return std::exchange(fItems, {});
    }

private:
    TRENodeOrderedSet::PositionTable fIndex;
    std::vector<TQORef<RVNode>> fItems;
};
// Let go of mirror entries and of item objects: a few at once, long ones over the next turns of
// the main run loop (QOLaterFreeing), so that the turn that shows the next rows does not also pay
// for letting go of the last ones (their nodes are the ones the next rows take references of, so
// a worker thread doing it at the same time would fight over them).
void DisposeListMirrorEntries(TListParentToChildrenMap&& entries);
void DisposeListItems(TListItemMap&& items);

// What the outline asks of its controller. Every operation has a neutral answer here; the list
// view controller overrides those it answers. Where one of the controller's bases already keeps
// the answer (grouping, the data source, the selection, the node being edited, the mouse-down
// event of a drag, the user's interaction), its override forwards to that base: C++ does not let
// a base's member stand in for a protocol's.
class TListViewDelegate : public virtual TableView_Common_Delegate {
    QO_PROTOCOL(TListViewDelegate)
public:
    // -- Rows and the mirror map.
    // "headerRowView": the header row view (the row view of the fake header row, or of the group
    // header that floats at the top); null while there is none.
    virtual QOTableRowView* headerRowView() const { return nullptr; }
    // "buildBrowserParentToChildrenMap:forContainerNode:": fills the map for the container (the
    // nil node: the whole outline).
    virtual void buildBrowserParentToChildrenMap_forContainerNode(TListParentToChildrenMap& map,
                                                                  const TRENode& container) {
        (void)map;
        (void)container;
    }
    // "isFakeHeaderNode:": whether the node is the fake header row's.
    virtual bool isFakeHeaderNode(const TRENode& node) const {
        (void)node;
        return false;
    }
    // "isGrouping", "setGrouping:": whether group rows are shown.
    virtual bool isGrouping() const { return false; }
    // Whether the delegate's heights and group rows make every row after row 0 (the fake header
    // row) an ordinary row of the outline's row height: the outline then asks them of row 0
    // only, however many rows a batch adds.
    virtual bool rowsAfterTheHeaderRowAreOrdinary() const { return false; }
    virtual void setGrouping(bool grouping) { (void)grouping; }
    // "groupingByTag", "nodeIsGroupNode:": drop feedback on tag groups.
    virtual bool groupingByTag() { return false; }
    virtual bool nodeIsGroupNode(const TRENode& node) const {
        (void)node;
        return false;
    }
    // The drag destination's first stops, with the list as drop target; the list asks them
    // only when the delegate answers their selectors ("draggingEntered:dropTargetView:", …).
    virtual QODragOperation draggingEntered_dropTargetView(QODraggingInfo* info, QOView* view) {
        (void)info;
        (void)view;
        return QODragOperationNone;
    }
    virtual bool performDragOperation_dropTargetView(QODraggingInfo* info, QOView* view) {
        (void)info;
        (void)view;
        return false;
    }
    virtual void draggingExited_dropTargetView(QODraggingInfo* info, QOView* view) {
        (void)info;
        (void)view;
    }
    virtual void draggingEnded_dropTargetView(QODraggingInfo* info, QOView* view) {
        (void)info;
        (void)view;
    }
    virtual void updateDraggingItemsForDrag_dropTargetView(QODraggingInfo* info, QOView* view) {
        (void)info;
        (void)view;
    }
    // The rows may have changed (rowsChangeCount moved on); called before the outline changes.
    virtual void listViewRowsMayHaveChanged() {}
    // "nodeBeingReloaded", "setNodeBeingReloaded:": the node whose row is being reloaded.
    virtual const TRENode& nodeBeingReloaded() const { return TRENode::kNilNode; }
    virtual void setNodeBeingReloaded(const TRENode& node) { (void)node; }
    // "dataSource", "setDataSource:": the browser data source.
    virtual RV_TBrowserViewDataSource* dataSource() const { return nullptr; }
    virtual void setDataSource(RV_TBrowserViewDataSource* dataSource) { (void)dataSource; }

    // -- Expansion and columns.
    // "willExpandNode:recursively:", "willCollapseNode:recursively:": before the outline expands
    // or collapses the node's row.
    virtual void willExpandNode_recursively(const TRENode& node, bool recursively) {
        (void)node;
        (void)recursively;
    }
    virtual void willCollapseNode_recursively(const TRENode& node, bool recursively) {
        (void)node;
        (void)recursively;
    }
    // "adjustNameColumnWidth": after every expansion and collapse.
    virtual void adjustNameColumnWidth() {}
    // "didChangeColumnWidthForColumn:": after a live resize, for every column.
    virtual void didChangeColumnWidthForColumn(QOTableColumn* column) { (void)column; }
    // "menuForColumnHeaders": the column menu of the header rows.
    virtual QOMenu* menuForColumnHeaders() { return nullptr; }

    // -- Input.
    // "setUserHasInteractedWithView:": on every mouse down, key down and disclosure click.
    virtual void setUserHasInteractedWithView(bool interacted) { (void)interacted; }
    // "handleUnicodeTextInput:atTime:": type-select input; whether the text was consumed.
    virtual bool handleUnicodeTextInput_atTime(QOString* text, double timestamp) {
        (void)text;
        (void)timestamp;
        return false;
    }
    // "handleKeyDown:currentKey:": the controller's key handling; whether it consumed the event.
    virtual bool handleKeyDown_currentKey(QOEvent* event, uint16_t currentKey) {
        (void)event;
        (void)currentKey;
        return false;
    }
    // "handleOptivWithEvent:": the preview gesture; whether it was handled.
    virtual bool handleOptivWithEvent(QOEvent* event) {
        (void)event;
        return false;
    }
    // "commonPostMouseDown:": after the outline handled a mouse down.
    virtual void commonPostMouseDown(QOEvent* event) { (void)event; }
    // "mouseDownEventForDrag", "setMouseDownEventForDrag:": the mouse down a drag starts from.
    virtual QOEvent* mouseDownEventForDrag() const { return nullptr; }
    virtual void setMouseDownEventForDrag(QOEvent* event) { (void)event; }

    // -- Selection.
    // "selectAll:": after the outline selected everything.
    virtual void selectAll(QOObject* sender) { (void)sender; }
    // "getSelectedNodes:", "setSelectedNodes:byExtendingSelection:", "nodeIsSelected:",
    // "selectedNodesCount", "setSelectedNodeIfAllowed:".
    virtual uint64_t getSelectedNodes(TRENodeVector& outNodes) {
        outNodes.clear();
        return 0;
    }
    virtual void setSelectedNodes_byExtendingSelection(const TRENodeVector& nodes, bool extend) {
        (void)nodes;
        (void)extend;
    }
    virtual bool nodeIsSelected(const TRENode& node) const {
        (void)node;
        return false;
    }
    virtual uint64_t selectedNodesCount() { return 0; }
    // Whether a node was allowed.
    virtual bool setSelectedNodeIfAllowed(const TRENode& node) {
        (void)node;
        return false;
    }

    // -- Inline rename.
    // "nodeBeingEdited", "setNodeBeingEdited:", "originalEditedNameCellView",
    // "setOriginalEditedNameCellView:", "isEditing", "setEditing:", "titleOfNode:didChangeTo:
    // renameOp:".
    virtual const TRENode& nodeBeingEdited() const { return TRENode::kNilNode; }
    virtual void setNodeBeingEdited(const TRENode& node) { (void)node; }
    virtual RV_TListNameCellView* originalEditedNameCellView() const { return nullptr; }
    virtual void setOriginalEditedNameCellView(RV_TListNameCellView* cellView) { (void)cellView; }
    virtual bool isEditing() const { return false; }
    virtual void setEditing(bool editing) { (void)editing; }
    virtual void titleOfNode_didChangeTo_renameOp(const TRENode& node, const TString& name,
                                                  RV_TRenameOperation* renameOp) {
        (void)node;
        (void)name;
        (void)renameOp;
    }
    // -- begin: header delegate
    // -- end: header delegate

    // -- begin: selection delegate
    // -- end: selection delegate

    // -- begin: sizing delegate
    // -- end: sizing delegate

    // -- begin: rename delegate
    // -- end: rename delegate

    // -- begin: pressure delegate
    // -- end: pressure delegate

    // -- begin: columns delegate
    // -- end: columns delegate

};

class RV_TListViewClass;

class RV_TListView : public QOOutlineView,
                     public TShrinkToFitDelegateProtocol,
                     public TShrinkToFitEditorControllerAccessible,
                     public TShrinkToFitCellTitles {
    QO_CLASS(RV_TListView, QOOutlineView)
public:
    RV_TListView* initWithFrame(QORect frame) override;
    RV_TListView* initWithCoder(QOCoder* coder) override;

    // -- Delegate. The toolkit's delegate is set as well; ours is weak and reads as null once the
    // controller is torn down. Each change of the controller's "tornDown" announces "delegate".
    TListViewDelegate* delegate() const;
    void setDelegate(QOObject* delegate) override;
    // The same object seen through the table protocol.
    TableView_Common_Delegate* tvcDelegate() const;

    // -- Fixed answers.
    bool wantsUpdateLayer() const override { return true; }
    bool acceptsFirstResponder() override { return true; }
    bool _supportsTrackingAreasForCells() const override { return true; }
    bool _wantsLiveResizeToUseCachedImage() const override { return true; }
    bool _canUseWhiteDisclosureTriangles() const override { return true; }
    bool _canUseUpdatedIdentation() const override { return true; }
    bool wantsPeriodicDraggingUpdates() const override { return true; }
    bool _onlyAcceptRowDropOnContent() const override { return true; }
    void _drawDropHighlightOutlineForRow(QOInteger row) override;
    bool isLTRLocalization();
    QOTextInputContext* inputContext() const override;

    // -- The mirror map. All keyed by node; the nil node is the root.
    const TListParentToChildrenMap& parentToChildrenInTableMap() const { return _parentToChildrenInTableMap; }
    // While a re-sort rebuilds the mirror map, where the entries reordered in place note their
    // permutations (null otherwise): the outline is then handed them instead of asking for
    // every child.
    TListChildOrders* childOrdersBeingRecorded() const { return _childOrdersBeingRecorded; }
    void insertNodes_atIndexes_inParent_withAnimation(const TRENodeVector& nodes, QOIndexSet* indexes,
                                                      const TRENode& parent,
                                                      QOTableViewAnimationOptions options);
    // The same, the mirror taking the nodes' references when they go after the parent's last
    // child (what it does not take stays in `nodes`).
    void insertNodes_atIndexes_inParent_withAnimation(TRENodeVector&& nodes, QOIndexSet* indexes,
                                                      const TRENode& parent,
                                                      QOTableViewAnimationOptions options);
    void removeNodes_atIndexes_inParent_withAnimation(const TRENodeVector& nodes, QOIndexSet* indexes,
                                                      const TRENode& parent,
                                                      QOTableViewAnimationOptions options);
    void moveNode_fromIndex_inParent_toIndex_inParent(const TRENode& node, QOInteger fromIndex,
                                                      const TRENode& oldParent, QOInteger toIndex,
                                                      const TRENode& newParent);
    // The node at the index of the parent's entry; the nil node when the parent has no entry or
    // the index is outside it.
    TRENode nodeAtChildIndex_inParent(QOInteger index, const TRENode& parent) const;
    // The node's index in the entry of the parent the caller names; -1 when that parent has no
    // entry or the entry does not hold the node. (Not the first entry that holds it: a node can
    // stand under two parents.)
    QOInteger childIndexForNode_inParent(const TRENode& node, const TRENode& parent) const;
    // The number of nodes in the parent's entry (0 without an entry).
    QOInteger childCountInParent(const TRENode& parent) const;
    // Room in the parent's entry for `count` nodes, ahead of insertions in several batches.
    void reserveChildrenInParent(const TRENode& parent, size_t count);
    // The controller rebuilds the whole map, then the outline reloads.
    void reloadData() override;
    // Row 0 asked, the others answered at once when the delegate says they are ordinary rows.
    void _heightsOfRowsFromDelegate(QORange rows, double* heights) override;
    void _groupRowsFromDelegate(QORange rows, std::vector<QOInteger>& groupRows) override;
    // With children, a container item's entry is rebuilt first; the controller's
    // nodeBeingReloaded is the item for the length of the reload.
    void reloadItem_reloadChildren(QOObject* item, bool reloadChildren) override;
    // A re-sorted folder: the mirror map takes the data source's new order, then the outline puts
    // its rows in that order in place (as a reload of the children would, the node marked as the
    // one being reloaded meanwhile).
    void reorderChildrenOfItem(QOObject* item) override;
    void expandItem_expandChildren(QOObject* item, bool expandChildren) override;
    // After the collapse, the entries of the item and of every descendant that has one go.
    void collapseItem_collapseChildren(QOObject* item, bool collapseChildren) override;
    // Debug check of the map against the outline: for every expanded item shown (and the root)
    // the entry holds exactly the children the outline shows, in order, and no entry belongs to
    // an item that is not shown expanded. An empty text when they agree, else what differs.
    std::string mirrorMapInconsistency() const;
    // Moves on whenever the rows may have changed: each insertion, removal or move above, each
    // reload (of everything, or of an item with its children), expansion and collapse. What is
    // kept per row set (type-select's keys) is stale once it differs.
    uint64_t rowsChangeCount() const { return _rowsChangeCount; }

    // -- Columns and cells (a column is found by its sort key).
    RV_TListTableColumn* listTableColumnWithColumnProperty(TSortBy key) const;
    QOInteger columnIndexWithColumnProperty(TSortBy key) const;
    RV_TListRowView* listRowViewAtRow_makeIfNecessary(QOInteger row, bool makeIfNecessary);
    // The existing cell view (never made); null when the column is absent.
    RV_TListBaseCellView* baseCellViewForColumnProperty_row(TSortBy key, QOInteger row);
    RV_TListCellView* cellViewForColumnProperty_row(TSortBy key, QOInteger row);
    RV_TListNameCellView* nameCellViewAtRow(QOInteger row);
    // Every base cell view of every row view that exists, with its row and column.
    void enumerateAvailableBaseCellViewsUsingBlock(
        const std::function<void(RV_TListBaseCellView*, QOInteger, QOInteger)>& block);
    // The cell that draws the text of the cell view there (made when needed).
    QOCell* preparedCellAtColumn_row(QOInteger column, QOInteger row) override;
    // The last column that is not hidden; -1 when all are.
    QOInteger lastVisibleColumnIndex() const;

    // -- Geometry.
    // Column 0 starts 26 points from the leading edge, indented one step per level below the
    // first when not grouping; other columns as the toolkit places them.
    QORect frameOfCellAtColumn_row(QOInteger column, QOInteger row) override;
    // The toolkit's triangle, moved one indentation step toward the leading edge when not
    // grouping.
    QORect frameOfOutlineCellAtRow(QOInteger row) override;

    // -- Selection: only with a live delegate, announcing its "selectedNodesCount".
    void selectRowIndexes_byExtendingSelection(QOIndexSet* indexes, bool extend) override;
    // The outline selects everything it may, then the controller's select-all runs.
    void selectAll(QOObject* sender) override;

    // -- Keys. A key-down goes to the floating input window first, then to the controller's key
    // handling, then to the outline's; Left and Right reach the outline with Option as the only
    // modifier they may keep.
    void keyDown(QOEvent* event) override;
    // Left and Right never feed type-select; any other key's first character goes to the
    // controller's type-select.
    bool _typeSelectInterpretKeyEvent(QOEvent* event) override;
    // A drag inside the outline's own mouse-down tracking marks the drag as mouseDragged does.
    void _mouseDraggedInTrackingLoop(QOEvent* event) override;
    bool handleUnicodeTextInput_atTime(QOString* text, double timestamp);

    // -- Mouse.
    void mouseDown(QOEvent* event) override;
    // What every mouse-down does before the outline's own handling; true when the click is
    // finished (a secondary click, or a click on a dimmed row that was tracked here).
    bool commonMouseDownAndEarlyReturn(QOEvent* event);
    // Shows the dimmed row as pressed while the pointer is over its icon or name, until the
    // mouse-up (or until no more mouse events can come), and reports a release there.
    void _trackDisabledClickWithEvent(QOEvent* event);
    void mouseDragged(QOEvent* event) override;
    void _outlineControlClicked(QOObject* sender) override;
    // True unless Command alone is held.
    bool shouldDelayWindowOrderingForEvent(QOEvent* event) override;
    // A click in an inactive window acts, except on the header row.
    bool acceptsFirstMouse(QOEvent* event) override;
    QOMenu* menuForEvent(QOEvent* event) override;
    // The preview gesture: the controller's, else the outline's (which does nothing).
    void optivWithEvent(QOEvent* event);
    // Over the header row the header row sets the cursor.
    void cursorUpdate(QOEvent* event) override;
    // The header row never drags; an unselected row (or Command on a selected one) drags only
    // from the name or the icon.
    bool canDragRowsWithIndexes_atPoint(QOIndexSet* rows, QOPoint point) override;

    // -- Hit testing (QOCellHitResult bits).
    // What the event hits in column 0 of the row: the name field's own answer, 1 for the icon of
    // a name cell, else 0.
    QOUInteger hitTestForEvent_row(QOEvent* event, QOInteger row);
    // An image view inside a cell is content.
    QOUInteger _hitTestForEvent_atColumn_row(QOEvent* event, QOInteger column, QOInteger row) override;

    // -- Live resize: the columns keep their widths until the window's edge reaches the last
    // column's; after the resize every column's width goes to the controller.
    void viewWillStartLiveResize() override;
    void viewDidEndLiveResize() override;

    // -- Header row upkeep.
    void moveColumn_toColumn(QOInteger from, QOInteger to) override;
    void _setNeedsDisplayForColumn_draggedDelta(QOInteger column, double delta) override;
    void _sizeToFitForUserColumnResizeWithOriginalWidths(QOArray* widths) override;

    // -- Spring-loading: at most three levels below the level where it began.
    bool _shouldContinueExpandAtLevel_beganAtLevel(QOInteger level, QOInteger beganLevel) override;

    // -- Drag destination: the delegate first (with the list as drop target), then the
    // outline's own handling; a drag that leaves clears the drop node.
    QODragOperation draggingEntered(QODraggingInfo* info) override;
    bool performDragOperation(QODraggingInfo* info) override;
    void draggingExited(QODraggingInfo* info) override;
    void draggingEnded(QODraggingInfo* info) override;
    void updateDraggingItemsForDrag(QODraggingInfo* info) override;
    bool shouldCollapseAutoExpandedItemsForDeposited(bool deposited) override;

    // -- Drop feedback: a drop on a tag group highlights the group's header row and its rows.
    bool isDroppingOnTagNode();
    void addDropFeedbackViews() override;
    void prepareDraggingDestinationView_forRowIndexes_draggingStyle(QOView* view, QOIndexSet* rows,
                                                                    QOInteger style) override;

    // -- Moves between windows and superviews are announced as the library's views announce them;
    // the header view keeps zero height.
    void viewWillMoveToWindow(QOWindow* window) override;
    void viewDidMoveToWindow() override;
    void viewWillMoveToSuperview(QOView* superview) override;
    void viewDidMoveToSuperview() override;
    void viewDidChangeBackingProperties() override;

    // -- Drops.
    const TRENode& currentDropNode() const { return _currentDropNode; }
    void setCurrentDropNode(const TRENode& node);

    // -- State.
    bool isAutoSizingColumns() const { return _isAutoSizingColumns; }
    // The toolkit's column auto-sizing, with isAutoSizingColumns true while it runs (so that the
    // widths it sets are not taken for the user's and written to the view settings).
    void _autoresizeToFit() override;
    QOInteger disabledTrackingRow() const { return _disabledTrackingRow; }
    void setDisabledTrackingRow(QOInteger row);
    // The inline editor's controller while one is open.
    QOObject* stfEditorController() const override { return _stfController.get(); }
    // Where the editor goes over a cell: the name cell's title (RV_TListViewRename.cpp); other
    // cells have no title of their own.
    void stfTitleFontAndAlignment(QOInteger column, QOInteger row, QOFont*& font, long& alignment) override;
    bool stfTitleEditorFrameAndBaseline(QOInteger column, QOInteger row, QORect& frame,
                                        double& baseline) override;

    // -- The rename host (RV_TListViewRename.cpp): the editor follows its node's row, or cancels
    // when the node has none; stopEditing: ends an open editor (true cancels, false keeps the text).
    void updateSTFEditorLocation();
    void stopEditing(bool cancel);

    // -- begin: header
    // -- end: header

    // -- begin: selection
    // -- end: selection

    // -- begin: sizing
    // -- end: sizing

    // -- begin: rename
    // The inline rename host: the outline opens the editor over the name cell of a row, keeps it
    // on that row while rows move and the list scrolls (an editor under the header row or out of
    // view commits, one whose node left the list cancels), hides the cell's title under it, and
    // hands the typed name to the delegate's titleOfNode:didChangeTo:renameOp:.
    // The editor, typed (null while none is open).
    RV_TTableViewShrinkToFitController* stfController() const;
    // The rename command: exactly one selected node starts editing, with no rename operation.
    void renameSelectedItem();
    // The toolkit's request to edit a cell: the row's item, with no rename operation.
    void editColumn_row_withEvent_select(QOInteger column, QOInteger row, QOEvent* event, bool select) override;
    // Ends an open editor keeping its text, selects the node alone and opens the editor over its
    // name; false when the node has no row or there is no name column.
    bool startEditingWithNode_renameOp(const TRENode& node, RV_TRenameOperation* renameOp);
    // 0 without an editor, else the editor's (1 caret, 2 part, 3 all).
    unsigned editingSelectionType() const;
    bool shrinkToFitTextViewAboutToOpen() override;
    void shrinkToFitTextViewEditingComplete(QOString* name) override;
    void shrinkToFitTextViewAboutToClose() override;
    // The editor re-aimed at its row and column; it never floats over the header row.
    void scrollSTFEditorIntoView();
    // The cell now at the editor's row takes over the hidden title.
    void adjustForRowChangesDuringEditing();
    // -- end: rename

    // -- begin: pressure
    // -- Pressure clicks (RV_TListViewControllerPressure.cpp). Made once when the view is made: a
    // firm press previews the item under it or (where the managed policy allows renaming from
    // the name field) starts renaming it. Preferences 110 and 116 gate the preview press, 110 and
    // 117 the rename press.
    void _setUpImmediateActionGestureRecognizers();
    // Before the view goes: both recognizers lose their animation controller.
    void _tearDownImmediateActionGestureRecognizers();
    RV_TBrowserImmediateActionGestureRecognizerDelegate* immediateActionGestureRecognizerDelegate() const;
    // Null when its preferences leave it out.
    QOImmediateActionGestureRecognizer* optivImmediateActionGestureRecognizer() const;
    QOImmediateActionGestureRecognizer* renameImmediateActionGestureRecognizer() const;
    // Tests: in-memory tunables always read their defaults, so the set-up reads the three
    // through this function when one is given (an empty one: the registry again).
    static void _setPresselPreferenceReaderForTesting(std::function<bool(int32_t registryID)> reader);
    // -- end: pressure

    // -- begin: columns
    // -- end: columns

protected:
    ~RV_TListView() override;
    void dealloc() override;

private:
    void initCommon();
    // Drops the entry of the node after dropping, depth first, those of its children that have
    // one.
    void removeMapEntriesUnder(const TRENode& node);
    // Moves rowsChangeCount on and tells the delegate.
    void rowsMayHaveChanged();
    void observeDelegateTornDown(QOObject* delegateObject);
    // Ends the observation of the delegate's "tornDown"; a delegate that went away without
    // being torn down took its observations with it.
    void stopObservingDelegate();

    TListParentToChildrenMap _parentToChildrenInTableMap;
    TListChildOrders* _childOrdersBeingRecorded = nullptr;
    uint64_t _rowsChangeCount = 0;
    TQORef<QOObject> _stfController;
    TRENode _currentDropNode;
    QOInteger _disabledTrackingRow = -1;
    bool _shouldAutoResizeColumns = false;
    bool _visibleRectGreaterThanLastColumn = false;
    QOInteger _lastVisibleColumnIndex = -1;
    TQORef<QOObject> _immediateActionGestureRecognizerDelegate;
    TQORef<QOObject> _optivImmediateActionGestureRecognizer;
    TQORef<QOObject> _renameImmediateActionGestureRecognizer;
    TNotificationCenterObserver _clipViewBoundsChangedObserver;
    TKeyValueObserver _delegateTornDownObserver;
    TQORef<TQOWeakBox> fObservedDelegate; // the object _delegateTornDownObserver observes
    bool _isAutoSizingColumns = false;
    // While the outline handles a mouse-down: its row and whether that row was selected before
    // the click (the outline selects it before a drag can start; a drag asks about the row as
    // the user pressed on it).
    QOInteger fMouseDownRow = -1;
    bool fMouseDownRowWasSelected = false;
    // -- begin: header fields
    // -- end: header fields

    // -- begin: selection fields
    // -- end: selection fields

    // -- begin: sizing fields
    // -- end: sizing fields

    // -- begin: rename fields
    // -- end: rename fields

    // -- begin: pressure fields
    // -- end: pressure fields

    // -- begin: columns fields
    // -- end: columns fields

    TQOWeakPtr<TListViewDelegate> fDelegate;
};

// The class object: responsive scrolling follows the in-memory tunable of registry id 147.
class RV_TListViewClass : public QOTableViewClass {
public:
    using QOTableViewClass::QOTableViewClass;
    bool isCompatibleWithResponsiveScrolling() const override;
};

// The node of an outline item (the nil node for null or for an object that is not a node).
TRENode ListViewItemNode(const QOObject* item);
// The outline item of a node (autoreleased; null for the nil node, the root).
QOObject* ListViewItemForNode(const TRENode& node);
