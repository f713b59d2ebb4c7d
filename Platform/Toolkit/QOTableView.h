// Table views: rows of a data source (or of a "content" binding) in columns, view-based (row views
// holding cell views, reused through queues) or cell-based (a prepared copy of each column's data
// cell drawn per row).
//
// - Rows. The data source answers the number of rows and the values; a bound "content" array
//   stands in for it. Only what can be seen is realised: row views and cell views exist for the
//   rows that meet the visible rectangle plus two rows on each side; scrolling hands the rows
//   that leave to the reuse queues (one per identifier) and realises those that arrive. A view
//   asked for a row that is not visible stays out until the next tiling pass, and at most four
//   such rows stay out at once (the oldest goes back to its queue first).
// - Geometry. The table is flipped: rows run from the top. A row is rowHeight plus the vertical
//   intercell spacing high (O(1) lookups), unless the delegate answers heights: then each row's
//   height is asked once per reload (and again for the rows named by
//   noteHeightOfRowsWithIndexesChanged) and kept as running sums (O(log n) lookups). Hidden rows
//   take no height. Columns run from the left; right to left, column 0 stands at the right edge.
// - Row changes inside beginUpdates/endUpdates (nested) change the model at once and bring the
//   views up to date at the outermost end. Selection, clicked row, edited row and drop row follow
//   the changes. Inside an animation group with a duration, row views move to their new frames on
//   the run loop's clock and inserted and removed rows slide or fade (option 0 changes at once).
//   When the outermost batch ends with a row count that the data source does not answer, the
//   table logs an error and reloads.
// - Re-entry: the table holds no lock across a call out. A reload or row change asked for while
//   the table is making rows (inside a view, row view or height request) runs when that pass
//   ends; anywhere else it runs at once.
// - Delegate and data-source methods are answered by selector: the table tests respondsToSelector
//   when they are set (and again on reloadData) and calls the protocol member, or performs the
//   selector for an object that registers it without adopting the protocol. The delegate is
//   registered for the table's notifications it answers.
// - Mouse tracking (drag-selection, column resize and move) runs a nested loop in the
//   event-tracking mode through the window's nextEventMatchingMask…; a drag starts after 3 points.
#pragma once

#include "Platform/Object/QOIndexSet.h"
#include "Platform/Toolkit/QOControl.h"
#include "Platform/Toolkit/QODraggingInfo.h"
#include "Platform/Toolkit/QODraggingSession.h"
#include "Platform/Toolkit/QOTableColumn.h"
#include "Platform/Toolkit/QOTableRowView.h"
#include "Platform/Toolkit/QOTableViewTypes.h"

#include <functional>
#include <memory>
#include <vector>

class QOArray;
class QOClipView;
class QOColor;
class QODraggingSession;
class QOImage;
class QONotification;
class QOTableHeaderView;
class QOTableView;
struct QOTableRowRemap;

// The table's data source: every method optional.
class QOTableViewDataSource : public virtual QOProtocol {
    QO_PROTOCOL(QOTableViewDataSource)
public:
    virtual QOInteger numberOfRowsInTableView(QOTableView*) { return 0; }
    virtual QOObject* tableView_objectValueForTableColumn_row(QOTableView*, QOTableColumn*, QOInteger) {
        return nullptr;
    }
    virtual void tableView_setObjectValue_forTableColumn_row(QOTableView*, QOObject*, QOTableColumn*,
                                                             QOInteger) {}
    virtual void tableView_sortDescriptorsDidChange(QOTableView*, QOArray*) {}
    virtual QODragOperation
    tableView_validateDrop_proposedRow_proposedDropOperation(QOTableView*, QODraggingInfo*, QOInteger,
                                                             QOTableViewDropOperation) {
        return QODragOperationNone;
    }
    virtual bool tableView_acceptDrop_row_dropOperation(QOTableView*, QODraggingInfo*, QOInteger,
                                                        QOTableViewDropOperation) {
        return false;
    }
};

// The table's delegate: every method optional. The notification methods receive the notification
// the table posts.
class QOTableViewDelegate : public virtual QOProtocol {
    QO_PROTOCOL(QOTableViewDelegate)
public:
    // -- Views. A null column asks for the full-width view of a group row.
    virtual QOView* tableView_viewForTableColumn_row(QOTableView*, QOTableColumn*, QOInteger) {
        return nullptr;
    }
    virtual QOTableRowView* tableView_rowViewForRow(QOTableView*, QOInteger) { return nullptr; }
    virtual void tableView_didAddRowView_forRow(QOTableView*, QOTableRowView*, QOInteger) {}
    virtual void tableView_didRemoveRowView_forRow(QOTableView*, QOTableRowView*, QOInteger) {}
    virtual double tableView_heightOfRow(QOTableView*, QOInteger) { return 17; }
    virtual bool tableView_isGroupRow(QOTableView*, QOInteger) { return false; }
    // -- Cell-based rows.
    virtual void tableView_willDisplayCell_forTableColumn_row(QOTableView*, QOCell*, QOTableColumn*,
                                                              QOInteger) {}
    // -- Selection.
    virtual bool selectionShouldChangeInTableView(QOTableView*) { return true; }
    virtual bool tableView_shouldSelectRow(QOTableView*, QOInteger) { return true; }
    virtual QOIndexSet* tableView_selectionIndexesForProposedSelection(QOTableView*, QOIndexSet* proposed) {
        return proposed;
    }
    // -- Type-select.
    virtual QOString* tableView_typeSelectStringForTableColumn_row(QOTableView*, QOTableColumn*, QOInteger) {
        return nullptr;
    }
    virtual bool tableView_shouldTypeSelectForEvent_withCurrentSearchString(QOTableView*, QOEvent*,
                                                                            QOString*) {
        return true;
    }
    // -- Editing.
    virtual bool tableView_shouldEditTableColumn_row(QOTableView*, QOTableColumn*, QOInteger) { return true; }
    // -- Columns.
    virtual bool tableView_shouldReorderColumn_toColumn(QOTableView*, QOInteger, QOInteger) { return true; }
    virtual void tableView_didClickTableColumn(QOTableView*, QOTableColumn*) {}
    virtual void tableView_didDragTableColumn(QOTableView*, QOTableColumn*) {}
    virtual double tableView_sizeToFitWidthOfColumn(QOTableView*, QOInteger) { return 0; }
    // -- Notifications.
    virtual void tableViewSelectionDidChange(QONotification*) {}
    virtual void tableViewSelectionIsChanging(QONotification*) {}
    virtual void tableViewColumnDidMove(QONotification*) {}
    virtual void tableViewColumnDidResize(QONotification*) {}
};

// The class object of table views: class operations a subclass may answer differently.
class QOTableViewClass : public QOClass {
public:
    using QOClass::QOClass;
    // Whether scrolling may draw ahead of the visible rows (kept as a value; false here).
    virtual bool isCompatibleWithResponsiveScrolling() const { return false; }
    // The nearest table class object in the chain of `cls` (null when none).
    static const QOTableViewClass* Of(const QOClass* cls);
};

// The drag a gesture on rows starts. It is recorded, and a dragging session runs it: the runner
// set with `_setDraggingSessionRunner` when there is one, else one the data source began, else
// one the table begins over the pasteboard its data source wrote (the table is its source).
struct QOTableViewDragRecord {
    QOStrong<QOIndexSet> rows;
    QOPoint point{}; // where the drag began, in the table's coordinates
    QOStrong<QOEvent> event;
    // The data source agreed to the drag (an outline's "outlineView:writeItems:toPasteboard:")
    // and heard it begin; the session's moves and end go to it until it ended.
    bool began = false;
    bool ended = false;
    // What the data source answered when the drag failed (an outline's slide-back question).
    bool slidBack = false;
    // The dragging session the table began for the drag (none when another runs it).
    QOWeak<QODraggingSession> session;
};

class QOTableView : public QOControl, public QODraggingSource {
    QO_CLASS(QOTableView, QOControl)
public:
    // Out of line, so that the members' holders need only declarations here.
    QOTableView();
    QOTableView* initWithFrame(QORect frame) override;
    // Reads the view's keys and "rowHeight", "viewBased", "allowsMultipleSelection",
    // "allowsEmptySelection", "columns" (an array of QOTableColumn) when present.
    QOTableView* initWithCoder(QOCoder* coder) override;

    // Whether this table's class answers the responsive-scrolling question with true.
    bool _isCompatibleWithResponsiveScrolling() const;

    // -- Data source and delegate (weak).
    QOObject* dataSource() const;
    virtual void setDataSource(QOObject* dataSource);
    QOObject* delegate() const;
    virtual void setDelegate(QOObject* delegate);

    // -- Bindings. "content" (the rows' objects), "selectionIndexes" and "sortDescriptors" are
    // exposed; selection and sorting by the user write back.
    QOArray* content() const { return fContent.get(); }
    virtual void setContent(QOArray* content);
    QOIndexSet* selectionIndexes() const { return selectedRowIndexes(); }
    void setSelectionIndexes(QOIndexSet* indexes);
    // Never null.
    QOArray* sortDescriptors() const;
    virtual void setSortDescriptors(QOArray* descriptors);

    // -- Columns.
    QOArray* tableColumns() const;
    const std::vector<QOStrong<QOTableColumn>>& _tableColumns() const { return fColumns; }
    QOInteger numberOfColumns() const { return static_cast<QOInteger>(fColumns.size()); }
    QOTableColumn* _columnAtIndex(QOInteger column) const;
    // The width the shown columns take, and the width the table shows (its clip view's).
    double _columnsWidth() const;
    double _visibleWidth() const;
    virtual void addTableColumn(QOTableColumn* column);
    // A column that is not in the table is logged and left alone.
    virtual void removeTableColumn(QOTableColumn* column);
    // Moves a column (posting the column-move notification); indexes out of range are logged.
    virtual void moveColumn_toColumn(QOInteger from, QOInteger to);
    // -1 when none.
    QOInteger columnWithIdentifier(const QOString* identifier) const;
    QOTableColumn* tableColumnWithIdentifier(const QOString* identifier) const;
    QOTableViewColumnAutoresizingStyle columnAutoresizingStyle() const { return fAutoresizingStyle; }
    void setColumnAutoresizingStyle(QOTableViewColumnAutoresizingStyle style) { fAutoresizingStyle = style; }
    // The last shown column takes the width the others leave in the visible width.
    virtual void sizeLastColumnToFit();
    // The resizable columns share out the difference to the visible width evenly.
    void sizeToFit() override;
    bool allowsColumnReordering() const { return fAllowsColumnReordering; }
    void setAllowsColumnReordering(bool flag) { fAllowsColumnReordering = flag; }
    bool allowsColumnResizing() const { return fAllowsColumnResizing; }
    void setAllowsColumnResizing(bool flag) { fAllowsColumnResizing = flag; }
    QOTableHeaderView* headerView() const { return fHeaderView.get(); }
    virtual void setHeaderView(QOTableHeaderView* headerView);
    QOView* cornerView() const { return fCornerView.get(); }
    void setCornerView(QOView* view);

    // -- Rows.
    QOInteger numberOfRows() const { return fNumberOfRows; }
    virtual void reloadData();
    // Brings the realised cells of those rows and columns up to date; other rows are not touched.
    virtual void reloadDataForRowIndexes_columnIndexes(QOIndexSet* rows, QOIndexSet* columns);
    virtual void noteNumberOfRowsChanged();
    virtual void noteHeightOfRowsWithIndexesChanged(QOIndexSet* rows);
    virtual void beginUpdates();
    virtual void endUpdates();
    bool _inUpdateBatch() const { return fUpdateDepth > 0; }
    virtual void insertRowsAtIndexes_withAnimation(QOIndexSet* rows, QOTableViewAnimationOptions options);
    virtual void removeRowsAtIndexes_withAnimation(QOIndexSet* rows, QOTableViewAnimationOptions options);
    virtual void moveRowAtIndex_toIndex(QOInteger from, QOInteger to);
    virtual void hideRowsAtIndexes_withAnimation(QOIndexSet* rows, QOTableViewAnimationOptions options);
    virtual void unhideRowsAtIndexes_withAnimation(QOIndexSet* rows, QOTableViewAnimationOptions options);
    // Never null.
    QOIndexSet* hiddenRowIndexes() const { return fHiddenRows.get(); }

    // -- Geometry.
    double rowHeight() const { return fRowHeight; }
    virtual void setRowHeight(double height);
    QOSize intercellSpacing() const { return fIntercellSpacing; }
    void setIntercellSpacing(QOSize spacing);
    // The zero rectangle for a row or column out of range.
    QORect rectOfRow(QOInteger row) const;
    QORect rectOfColumn(QOInteger column) const;
    virtual QORect frameOfCellAtColumn_row(QOInteger column, QOInteger row);
    // -1 outside the rows or columns.
    QOInteger rowAtPoint(QOPoint point) const;
    QOInteger columnAtPoint(QOPoint point) const;
    QORange rowsInRect(QORect rect) const;
    QOIndexSet* columnIndexesInRect(QORect rect) const;
    QOTableViewGridLineStyle gridStyleMask() const { return fGridStyleMask; }
    void setGridStyleMask(QOTableViewGridLineStyle mask);
    QOColor* gridColor() const;
    void setGridColor(QOColor* color);
    QOColor* backgroundColor() const;
    void setBackgroundColor(QOColor* color);
    bool usesAlternatingRowBackgroundColors() const { return fAlternatingRows; }
    void setUsesAlternatingRowBackgroundColors(bool flag);
    QOTableViewRowSizeStyle rowSizeStyle() const { return fRowSizeStyle; }
    virtual void setRowSizeStyle(QOTableViewRowSizeStyle style);
    // The default style reads as medium.
    QOTableViewRowSizeStyle effectiveRowSizeStyle() const;
    // The look given to group row views (1 by default).
    QOInteger groupRowStyle() const { return fGroupRowStyle; }
    void setGroupRowStyle(QOInteger style);
    bool floatsGroupRows() const { return fFloatsGroupRows; }
    void setFloatsGroupRows(bool flag);
    QOTableViewSelectionHighlightStyle selectionHighlightStyle() const { return fHighlightStyle; }
    void setSelectionHighlightStyle(QOTableViewSelectionHighlightStyle style);
    QOTableViewDraggingDestinationFeedbackStyle draggingDestinationFeedbackStyle() const {
        return fFeedbackStyle;
    }
    void setDraggingDestinationFeedbackStyle(QOTableViewDraggingDestinationFeedbackStyle style);

    // -- Views.
    // True when set so (an interface file's "viewBased") or when the delegate answers the view
    // method; cell-based otherwise.
    bool isViewBased() const;
    void _setViewBased(bool flag) { fViewBasedFlag = flag; }
    // A view from the identifier's reuse queue (after prepareForReuse), else one made by the
    // builder registered under the identifier with QONibBuilderRegistry (the first view it
    // answers, given the identifier), else null. Autoreleased.
    virtual QOView* makeViewWithIdentifier_owner(const QOString* identifier, QOObject* owner);
    // The view of a cell; made (with its row) when asked to and the row exists.
    QOView* viewAtColumn_row_makeIfNecessary(QOInteger column, QOInteger row, bool makeIfNecessary);
    QOTableRowView* rowViewAtRow_makeIfNecessary(QOInteger row, bool makeIfNecessary);
    // The row or column of a realised view (or a view inside one); -1 otherwise.
    QOInteger rowForView(const QOView* view) const;
    QOInteger columnForView(const QOView* view) const;
    // Every realised row view with its row, in increasing row order.
    void enumerateAvailableRowViewsUsingBlock(const std::function<void(QOTableRowView*, QOInteger)>& block);
    // A copy of the column's data cell holding the row's value, shown to willDisplayCell (owned by
    // the table until the next call; null in a view-based table, out of range, or for a hidden
    // column).
    virtual QOCell* preparedCellAtColumn_row(QOInteger column, QOInteger row);

    // -- Selection (user changes run the delegate's filters; programmatic ones do not).
    // Never null.
    QOIndexSet* selectedRowIndexes() const { return fSelectedRows.get(); }
    // Indexes at or past the number of rows are dropped (and logged).
    virtual void selectRowIndexes_byExtendingSelection(QOIndexSet* indexes, bool extend);
    // The last selected row (the anchor), or -1.
    QOInteger selectedRow() const;
    QOInteger numberOfSelectedRows() const { return static_cast<QOInteger>(fSelectedRows->count()); }
    bool isRowSelected(QOInteger row) const;
    virtual void deselectRow(QOInteger row);
    virtual void selectAll(QOObject* sender);
    virtual void deselectAll(QOObject* sender);
    bool allowsMultipleSelection() const { return fAllowsMultipleSelection; }
    void setAllowsMultipleSelection(bool flag) { fAllowsMultipleSelection = flag; }
    bool allowsEmptySelection() const { return fAllowsEmptySelection; }
    void setAllowsEmptySelection(bool flag) { fAllowsEmptySelection = flag; }

    // -- Mouse and keys.
    // The row and column of the last click or menu request (-1 when none).
    QOInteger clickedRow() const { return fClickedRow; }
    QOInteger clickedColumn() const { return fClickedColumn; }
    QOSel doubleAction() const { return fDoubleAction; }
    void setDoubleAction(QOSel action) { fDoubleAction = action; }
    void mouseDown(QOEvent* event) override;
    void keyDown(QOEvent* event) override;
    QOMenu* menuForEvent(QOEvent* event) override;
    bool acceptsFirstResponder() override;
    bool acceptsFirstMouse(QOEvent* event) override;
    // Clicks inside a cell go to the control under them only when the cell's hit test reports a
    // trackable area; otherwise the table takes them.
    QOView* hitTest(QOPoint point) override;
    // Arrows, paging and select-all, also reachable as actions.
    void moveUp(QOObject* sender);
    void moveDown(QOObject* sender);
    void moveUpAndModifySelection(QOObject* sender);
    void moveDownAndModifySelection(QOObject* sender);
    void scrollPageUp(QOObject* sender);
    void scrollPageDown(QOObject* sender);
    void scrollToBeginningOfDocument(QOObject* sender);
    void scrollToEndOfDocument(QOObject* sender);
    void scrollRowToVisible(QOInteger row);
    void scrollColumnToVisible(QOInteger column);

    // -- Type-select.
    bool allowsTypeSelect() const { return fAllowsTypeSelect; }
    void setAllowsTypeSelect(bool flag) { fAllowsTypeSelect = flag; }
    // Answers whether the key was taken for type-select. The base gathers the typed text until a
    // pause of twice the key-repeat delay and selects the first row, from the selection on, whose
    // string starts with it (case-insensitive collation).
    virtual bool _typeSelectInterpretKeyEvent(QOEvent* event);
    // The text typed so far (empty when the buffer expired or none was typed).
    QOString* _typeSelectBuffer() const;

    // -- Editing.
    QOInteger editedRow() const { return fEditedRow; }
    QOInteger editedColumn() const { return fEditedColumn; }
    // Records the edited cell, shows it and gives the cell view's text field the keyboard when it
    // takes it; nothing for a cell out of range.
    virtual void editColumn_row_withEvent_select(QOInteger column, QOInteger row, QOEvent* event,
                                                 bool select);
    // Ends editing without taking the typed text (the edited field hears a cancel) and keeps the
    // keyboard in the table; answers whether a cell was being edited. A reload, a reload of the
    // edited cell and a removal of its row abort the edit; other row changes move it with its row.
    bool abortEditing();

    // -- Drags from rows.
    bool verticalMotionCanBeginDrag() const { return fVerticalMotionCanBeginDrag; }
    void setVerticalMotionCanBeginDrag(bool flag) { fVerticalMotionCanBeginDrag = flag; }
    // Whether a drag of those rows may start at the point: the data source writes rows
    // ("tableView:pasteboardWriterForRow:" or "tableView:writeRowsWithIndexes:toPasteboard:";
    // the outline's item forms for an outline).
    virtual bool canDragRowsWithIndexes_atPoint(QOIndexSet* rows, QOPoint point);
    // The mouse-down tracking loop takes the gesture's drag events itself: each one past the drag
    // threshold is shown to the view here, so a subclass learns the mouse was dragged. Nothing by
    // default (the event is not passed up the responder chain).
    virtual void _mouseDraggedInTrackingLoop(QOEvent* event) { (void)event; }
    void setDraggingSourceOperationMask_forLocal(QODragOperation mask, bool isLocal);
    QODragOperation draggingSourceOperationMaskForLocal(bool isLocal) const;
    // A picture of the rows (the given columns, all shown ones for null), autoreleased; the offset
    // from the event's location to the picture's origin goes to `offset` when not null.
    virtual QOImage* dragImageForRowsWithIndexes_tableColumns_event_offset(QOIndexSet* rows, QOArray* columns,
                                                                           QOEvent* event, QOPoint* offset);
    // The last drag a gesture on rows would have started (null until one).
    const QOTableViewDragRecord* _lastDragRecord() const { return fLastDrag.get(); }
    // The drag a gesture recorded is about to begin: answers whether the data source took it
    // (the base takes every drag; the outline asks its data source to write the items on the
    // drag pasteboard and tells it the drag begins). Called once per recorded drag.
    virtual bool _dragWillBeginWithRecord(QOTableViewDragRecord& record);
    // The dragging session's reports, in order, for a drag that began: each move, then the end
    // (screen coordinates). `operation` is what the destination did (none: the drag failed);
    // `userCancelled` says the user cancelled it, reported to the data source as 512 only when
    // `_wantsUserCancelledOperationForDraggingSession` answers true (else as none). The base
    // only marks the record ended; the outline tells its data source. Nothing for a drag that
    // did not begin or has ended.
    virtual void _draggingSessionMovedTo(QOPoint screenPoint);
    virtual void _draggingSessionEndedAt_operation(QOPoint screenPoint, QODragOperation operation,
                                                   bool userCancelled);
    // Whether the source hears a cancelled drag as its own operation (512); false here.
    virtual bool _wantsUserCancelledOperationForDraggingSession(QODraggingSession* session) const {
        (void)session;
        return false;
    }
    // The pasteboard a data source wrote the recorded drag's rows on, over which the table begins
    // its own dragging session (null: the data source wrote none, and the table begins none).
    virtual QOPasteboard* _dragPasteboardForRecord(const QOTableViewDragRecord& record);
    // The source of the session the table began for its recorded drag: the mask the table was
    // given for the context, and the moves and end go to the record's reports above.
    QODragOperation draggingSession_sourceOperationMaskForDraggingContext(QODraggingSession* session,
                                                                          QODraggingContext context) override;
    void draggingSession_movedToPoint(QODraggingSession* session, QOPoint screenPoint) override;
    void draggingSession_endedAtPoint_operation(QODraggingSession* session, QOPoint screenPoint,
                                                QODragOperation operation) override;
    // What runs a drag once it began, inside the gesture that started it, in place of a dragging
    // session (tests set their own). None by default.
    using DraggingSessionRunner = std::function<void(QOTableView*, QOTableViewDragRecord&)>;
    static void _setDraggingSessionRunner(DraggingSessionRunner runner);

    // -- Drops. From the drag's location the table proposes a row and an operation, asks the data
    // source to validate it (which may retarget it with setDropRow_dropOperation) and shows the
    // target; performDragOperation asks the data source to accept it.
    QODragOperation draggingEntered(QODraggingInfo* info) override;
    QODragOperation draggingUpdated(QODraggingInfo* info) override;
    void draggingExited(QODraggingInfo* info) override;
    bool performDragOperation(QODraggingInfo* info) override;
    void draggingEnded(QODraggingInfo* info) override;
    void updateDraggingItemsForDrag(QODraggingInfo* info) override;
    bool wantsPeriodicDraggingUpdates() const override { return true; }
    void setDropRow_dropOperation(QOInteger row, QOTableViewDropOperation operation);
    // The row a drag currently targets (-1: none, or the whole table for an "on" drop).
    virtual QOInteger _dropCandidateRow() const { return fDropRow; }
    QOInteger _dropRow() const { return fDropRow; }
    QOTableViewDropOperation _dropOperation() const { return fDropOperation; }
    bool _isDropTargetActive() const { return fDropActive; }
    // Whether a drop "on" a row needs the location over the row's content (not its empty part).
    virtual bool _onlyAcceptRowDropOnContent() const { return false; }
    // Shows the target of the current drop (virtual so subclasses change the feedback).
    virtual void addDropFeedbackViews();
    virtual void _drawDropHighlightOutlineForRow(QOInteger row);
    virtual QOView* _addDraggingDestinationViewForRowIndexes_draggingStyle(QOIndexSet* rows, QOInteger style);
    virtual void prepareDraggingDestinationView_forRowIndexes_draggingStyle(QOView* view, QOIndexSet* rows,
                                                                            QOInteger style);
    // The view that shows a drop target, or null; the row before which the gap stands, or -1.
    QOView* _draggingDestinationView() const { return fDestinationView.get(); }
    QOInteger _dropGapRow() const { return fGapRow; }

    // -- Hooks the subclasses override, each called at its point.
    // What the event hits in a cell (QOCellHitResult bits 1, 2, 4).
    virtual QOUInteger _hitTestForEvent_atColumn_row(QOEvent* event, QOInteger column, QOInteger row);
    // Column autoresizing after the visible width changed. An override that returns without
    // calling this holds the change back: the next change is measured from the width the columns
    // were last fitted to.
    virtual void _autoresizeToFit();
    // After the user resized a column (the widths before the resize, as numbers).
    virtual void _sizeToFitForUserColumnResizeWithOriginalWidths(QOArray* widths);
    virtual void _setColumnLayoutMinRequiredVisibleWidth(double width);
    // Set by an owner whose delegate's proposal filter (`…selectionIndexesForProposedSelection:`)
    // refuses every row its per-row question (`…shouldSelectRow:`) refuses: select-all then asks
    // the filter alone, once for the whole range, instead of the per-row question for every row.
    // Before the row views draw the selection: clears the selected rows' area in the dirty
    // rectangle (source-list style only, so the rounded highlight shows the window behind it).
    // A subclass skips it to keep what is drawn there (a picture taken of the view).
    virtual void _drawClearForSelectionArea(QORect dirtyRect);
    void _setSelectionFilterCoversShouldSelectRow(bool flag) { fSelectionFilterCoversShouldSelectRow = flag; }
    bool _selectionFilterCoversShouldSelectRow() const { return fSelectionFilterCoversShouldSelectRow; }
    double _columnLayoutMinRequiredVisibleWidth() const { return fMinRequiredVisibleWidth; }
    // While a column header is dragged: the column and how far it moved.
    virtual void _setNeedsDisplayForColumn_draggedDelta(QOInteger column, double delta);
    void _windowChangedKeyState() override;
    void viewWillStartLiveResize() override;
    void viewDidEndLiveResize() override;
    // Flags kept as values.
    virtual bool _supportsTrackingAreasForCells() const { return false; }
    virtual bool _wantsLiveResizeToUseCachedImage() const { return false; }
    virtual bool _canUseWhiteDisclosureTriangles() const { return false; }
    virtual bool _canUseUpdatedIdentation() const { return false; }

    // -- Accessibility as plain values.
    virtual QOString* _accessibilityRoleValue() const;
    QOInteger accessibilityRowCount() const { return fNumberOfRows; }
    QOIndexSet* accessibilitySelectedRows() const { return selectedRowIndexes(); }
    // A write by an assistive client: the selected rows (an array of the table's row views)
    // become the selection; a value that is no array is the toolkit's bad-argument report and
    // changes nothing. Other attributes are ignored.
    virtual void accessibilitySetValue_forAttribute(QOObject* value, QOString* attribute);

    // -- View plumbing.
    bool isFlipped() const override { return true; }
    bool isOpaque() const override;
    void drawRect(QORect dirtyRect) override;
    // The floating row's band: the rows pass under it.
    bool _subviewBand(QORect* band, QOView** owner) const override;
    void setFrameSize(QOSize size) override;
    void viewWillMoveToSuperview(QOView* superview) override;
    void viewDidMoveToSuperview() override;
    void viewDidMoveToWindow() override;
    void layout() override;
    // Realises and places the rows for the visible rectangle now, when anything changed.
    void _tileIfNeeded();
    // The rows realised now (for tests and diagnostics), in increasing order.
    std::vector<QOInteger> _realisedRows() const;
    // Views made since the table was made (cell views and row views), for tests and benchmarks.
    size_t _viewsMade() const { return fViewsMade; }
    // The number of views waiting in the reuse queues.
    size_t _queuedViewCount() const;
    // The notification hook of the clip view's bounds and frame changes.
    void _clipViewBoundsDidChange(QONotification* note);

protected:
    ~QOTableView() override;
    void dealloc() override;

    // -- The sources of rows, overridden by the outline view. Each answers from the delegate or
    // data source when it answers the method (or from the content binding).
    virtual QOInteger _numberOfRowsFromSource();
    virtual QOObject* _objectValueForColumn_row(QOTableColumn* column, QOInteger row);
    // The value a cell-based cell shows: the column's bound value, else the row's value.
    virtual QOObject* _cellValueForColumn_row(QOTableColumn* column, QOInteger row);
    virtual QOView* _viewForColumn_row(QOTableColumn* column, QOInteger row);
    virtual QOTableRowView* _rowViewForRow(QOInteger row);
    virtual void _didAddRowView_forRow(QOTableRowView* rowView, QOInteger row);
    virtual void _didRemoveRowView_forRow(QOTableRowView* rowView, QOInteger row);
    virtual bool _delegateAnswersHeights() const;
    virtual double _heightOfRowFromDelegate(QOInteger row);
    virtual bool _delegateAnswersGroupRows() const;
    virtual bool _isGroupRowFromDelegate(QOInteger row);
    // The same for a run of rows at once (the rows a batch inserted): `heights` receives one
    // height per row; `groupRows` has the run's group rows appended in order. By default each row
    // is asked through the single forms.
    virtual void _heightsOfRowsFromDelegate(QORange rows, double* heights);
    virtual void _groupRowsFromDelegate(QORange rows, std::vector<QOInteger>& groupRows);
    virtual bool _delegateAnswersViews() const;
    virtual void _willDisplayCell_forColumn_row(QOCell* cell, QOTableColumn* column, QOInteger row);
    virtual bool _selectionShouldChange();
    virtual bool _shouldSelectRow(QOInteger row);
    // Whether the delegate filters rows one by one (else the per-row filter is not asked).
    virtual bool _delegateAnswersShouldSelectRow() const;
    virtual QOIndexSet* _selectionIndexesForProposedSelection(QOIndexSet* proposed);
    virtual QOString* _typeSelectStringForColumn_row(QOTableColumn* column, QOInteger row);
    virtual bool _shouldTypeSelectForEvent_withString(QOEvent* event, QOString* string);
    virtual bool _shouldEditColumn_row(QOTableColumn* column, QOInteger row);
    virtual bool _shouldReorderColumn_toColumn(QOInteger from, QOInteger to);
    virtual void _didClickTableColumn(QOTableColumn* column);
    virtual void _didDragTableColumn(QOTableColumn* column);
    virtual double _sizeToFitWidthOfColumn(QOInteger column, bool* answered);
    virtual void _sortDescriptorsDidChange(QOArray* oldDescriptors);
    virtual QODragOperation _validateDrop_row_operation(QODraggingInfo* info, QOInteger row,
                                                        QOTableViewDropOperation operation);
    virtual bool _acceptDrop_row_operation(QODraggingInfo* info, QOInteger row,
                                           QOTableViewDropOperation operation);
    virtual bool _dataSourceWritesRows() const;
    // The names of the notifications and the delegate selectors they go to.
    virtual QOString* _selectionDidChangeNotificationName() const;
    virtual QOString* _selectionIsChangingNotificationName() const;
    virtual QOString* _columnDidMoveNotificationName() const;
    virtual QOString* _columnDidResizeNotificationName() const;
    // The delegate's notification registrations: (name, selector) pairs.
    virtual std::vector<std::pair<QOString*, const char*>> _delegateNotifications() const;
    // Re-reads which methods the delegate and data source answer.
    virtual void _cacheRespondsToSelectors();
    // The cell frame's leading inset in the outline column (0 here).
    virtual double _leadingInsetForColumn_row(QOInteger column, QOInteger row);
    // The leading room a group row keeps before its full-width view (0 here: the whole row).
    virtual double _leadingInsetForGroupRow(QOInteger row);
    // Extra views an outline puts into a realised row view (its disclosure triangle).
    virtual void _decorateRowView_forRow(QOTableRowView* rowView, QOInteger row);
    // Left and right arrows (the outline collapses and expands); answers whether it took the key.
    // A key taken never reaches type-select.
    virtual bool _handleHorizontalArrow(QOEvent* event, bool right);
    // Announces the selection to bindings ("selectionIndexes"; the outline adds its own key).
    virtual void _willChangeSelection();
    virtual void _didChangeSelection();
    // Called after the rows were re-read by reloadData (the outline rebuilds its rows first).
    virtual void _willReloadData() {}
    // The proposal for a drop at a point (table coordinates): a row and an operation.
    virtual void _proposeDropAtPoint(QOPoint point, QOInteger* row, QOTableViewDropOperation* operation);

    // Row changes for subclasses: the model of the table follows, views at the batch's end.
    void _insertRows(const std::vector<QORange>& ranges, QOTableViewAnimationOptions options);
    void _removeRows(const std::vector<QORange>& ranges, QOTableViewAnimationOptions options);
    // The rows from `first` on show the same rows in another order: new row first + i shows what
    // old row oldRows[i] showed (a permutation of [first, first + oldRows.size())). Heights,
    // selection, hidden rows, row marks and realised row views move with their rows; nothing is
    // asked again. Answers false (changing nothing) when `oldRows` is not such a permutation.
    bool _permuteRows(QOUInteger first, const std::vector<QOUInteger>& oldRows);
    // The single rows the table marks (clicked, drop, edited, anchor, cursor) moved as `remap`
    // says, for the moves that keep every row (an edited row follows its row).
    template <class Remap> void _remapRowMarks(const Remap& remap);
    void _noteRowsChanged();
    // Sends the selection-did-change notification when the selection differs from `before`.
    void _postSelectionDidChangeIfDifferent(QOIndexSet* before);
    // Applies a user's proposal through the delegate's filters; answers whether it changed.
    // `askEachRow` false leaves out the per-row filter (select-all, when the owner says the
    // proposal filter covers it).
    bool _applyUserSelection(QOIndexSet* proposed, bool postIsChanging, bool askEachRow = true);
    bool _makingRows() const { return fMakingRowsDepth > 0; }
    QOTableViewDragRecord* _mutableLastDragRecord() { return fLastDrag.get(); }
    // Hands every realised row back to the queues and realises the visible rows again.
    void _remakeRowViews();
    // Lays the realised rows out again now.
    void _retile();
    // After the outermost update batch: whether the source answers the row count the changes
    // left (logged when not; the table then reloads).
    virtual bool _verifyRowCount();

    // While rows are being made: queues `op` for the end of that pass and answers true.
    bool _deferWhileMakingRows(std::function<void()> op);
    // The opening of an update of rows (QOTableViewRowUpdates.cpp): the indexes copied, or the
    // update deferred while rows are being made (`again` then runs it with the copy at the end of
    // that pass). Null when there is nothing to update now (no index, or deferred).
    QOStrong<QOIndexSet> _openRowUpdate(QOIndexSet* indexes, std::function<void(QOIndexSet*)> again);

private:
    struct Impl;
    friend struct Impl;
    friend class QOTableColumn;
    friend class QOTableHeaderView;

    static DraggingSessionRunner& SessionRunner();
    // Begins the table's own dragging session for the recorded drag (see the record).
    void _beginDraggingSessionForRecord(QOTableViewDragRecord& record);
    void columnWidthDidChange(QOTableColumn* column, double oldWidth);
    void _trimToRowCount();
    // Replaces the selection (announced to bindings) and brings the row views up to date.
    void _replaceSelection(QOIndexSet* selection);
    // A double click on a column's divider: the delegate's fitting width, else the header's.
    void _sizeColumnToFit(QOInteger column);
    // A click on a column's header: sorts by the column's prototype, then tells the delegate.
    void _clickedHeaderOfColumn(QOInteger column);
    // The rows of a drag-selection from the anchor to a row, on top of the selection it began with.
    QOIndexSet* _dragSelection(QOIndexSet* base, QOInteger anchor, QOInteger row, bool toggle);
    // Up (-1) and Down (+1), extending with Shift: the next row in the direction whose filtered
    // proposal holds it.
    void _moveSelection(QOInteger direction, bool extend);
    void _clearDropFeedback();
    QOInteger _checkedRowCount(QOInteger answered);
    void _remapRowMarks(const QOTableRowRemap& remap, bool* selectionLostRows);
    void columnHiddenDidChange(QOTableColumn* column);
    void boundColumnContentDidChange(QOTableColumn* column);

    std::unique_ptr<Impl> fImpl;
    std::vector<QOStrong<QOTableColumn>> fColumns;
    QOStrong<QOTableHeaderView> fHeaderView;
    QOStrong<QOView> fCornerView;
    QOStrong<QOArray> fContent;
    QOStrong<QOArray> fSortDescriptors;
    QOStrong<QOIndexSet> fSelectedRows; // immutable: replaced as a whole on each change
    QOStrong<QOMutableIndexSet> fHiddenRows;
    QOStrong<QOColor> fGridColor;
    QOStrong<QOColor> fBackgroundColor;
    QOStrong<QOView> fDestinationView;
    std::unique_ptr<QOTableViewDragRecord> fLastDrag;
    QOWeak<QOObject> fDelegate;
    QOWeak<QOObject> fDataSource;
    QOSel fDoubleAction;
    QOSize fIntercellSpacing{3, 2};
    double fRowHeight = 17;
    double fMinRequiredVisibleWidth = 0;
    QOInteger fNumberOfRows = 0;
    QOInteger fClickedRow = -1;
    QOInteger fClickedColumn = -1;
    QOInteger fEditedRow = -1;
    QOInteger fEditedColumn = -1;
    QOInteger fDropRow = -1;
    QOInteger fGapRow = -1;
    QOInteger fGroupRowStyle = 1;
    QOInteger fUpdateDepth = 0;
    QOInteger fMakingRowsDepth = 0;
    size_t fViewsMade = 0;
    QODragOperation fLocalDragMask = QODragOperationEvery;
    QODragOperation fNonLocalDragMask = QODragOperationCopy;
    QOTableViewDropOperation fDropOperation = QOTableViewDropOn;
    QOTableViewColumnAutoresizingStyle fAutoresizingStyle = QOTableViewLastColumnOnlyAutoresizingStyle;
    QOTableViewGridLineStyle fGridStyleMask = QOTableViewGridNone;
    QOTableViewRowSizeStyle fRowSizeStyle = QOTableViewRowSizeStyleDefault;
    QOTableViewSelectionHighlightStyle fHighlightStyle = QOTableViewSelectionHighlightStyleRegular;
    QOTableViewDraggingDestinationFeedbackStyle fFeedbackStyle =
        QOTableViewDraggingDestinationFeedbackStyleRegular;
    bool fViewBasedFlag = false;
    bool fAllowsMultipleSelection = false;
    bool fAllowsEmptySelection = true;
    bool fAllowsColumnReordering = true;
    bool fAllowsColumnResizing = true;
    bool fAllowsTypeSelect = true;
    bool fAlternatingRows = false;
    bool fFloatsGroupRows = true;
    bool fVerticalMotionCanBeginDrag = true;
    bool fDropActive = false;
    bool fSelectionFilterCoversShouldSelectRow = false;
};
