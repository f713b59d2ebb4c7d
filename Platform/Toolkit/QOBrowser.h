// The item-based column browser: a tree shown as a row of columns, one table per opened item.
//
// - Structure. The browser is a control holding a horizontal scroll view of its own; its
//   document view holds one QOBrowserColumnView per column, side by side (right to left, column
//   0 stands at the right edge). A column of an item that has children holds an optional header
//   view controller's view above a vertical scroll view holding the column's QOBrowserTableView,
//   driven by one QOBrowserTableColumnViewController (the table's data source and delegate, whose
//   represented object is the column's parent item). A leaf's column has no table: it shows the
//   view of the controller the delegate answers for `browser:previewViewControllerForLeafItem:`
//   (none: no column).
// - Items. Every question about the tree goes to the delegate by selector: the root item
//   (`rootItemForBrowser:`; none by default), children and child of an item, whether it is a
//   leaf, the value a row shows. Children are asked for the rows a table shows, never all at
//   once: a column of 100,000 items makes only its visible rows' views.
// - Columns. The columns follow the selection: after the user selects in column c, the columns
//   after c are removed (`setLastColumn:`) and the next one is added (`addColumn`) for a single
//   selected item, or for the selection when the column's controller asks for it
//   (`shouldAddColumnForSelection`). Every column is born through `addColumnForItem:` and dies
//   through `setLastColumn:`, both virtual, so a subclass hears each one. Setting
//   `selectionIndexPaths` (even to its own value) selects along the paths and rebuilds the
//   columns after the selection, asking again for the leaf's column.
// - Keys. Up, Down and type-select act in the focused column's table; Left and Right move the
//   focus to the previous and the next column (swapped right to left): Right selects the first
//   row of the next column when it has none selected; Left deselects the column it leaves.
// - Widths. Each column has its own width, new columns start at `defaultColumnWidth` (the
//   delegate's `browser:shouldSizeColumn:forUserResize:toWidth:` may change it). With the user
//   resizing type (2) the trailing edge of each column drags; each proposed width goes to that
//   delegate question when `_setAllowsDelegateSizingForUserResize:` is on, and at the end of the
//   drag the browser records the width as its preferred column width and posts
//   QOBrowserColumnConfigurationDidChangeNotification carrying it. With no resizing (0) only
//   `setWidth:ofColumn:` changes widths. No width is below `minColumnWidth`.
// - Drops. A column's table proposes, the delegate validates through
//   `browser:validateDrop:proposedRow:column:dropOperation:` (row, column and operation in and
//   out) and accepts through `browser:acceptDrop:atRow:column:dropOperation:`; the browser keeps
//   the target (`_setDropTargetColumn:targetRow:targetDropOperation:dragOperation:`) and draws
//   its highlight above the columns (`_drawDropHighlight`). The browser is the drop view of all
//   its columns (register it for the dragged types): it hands the drag to the table of the column
//   under the pointer, and moves it from table to table as the pointer crosses the columns.
// - Everything lives on the main thread.
#pragma once

#include "Platform/Object/QOIndexPath.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/Toolkit/QOControl.h"
#include "Platform/Toolkit/QODraggingInfo.h"
#include "Platform/Toolkit/QOScrollView.h"

#include <functional>
#include <memory>
#include <vector>

class QOArray;
class QOBrowser;
class QOBrowserColumnView;
class QOBrowserTableColumnViewController;
class QOBrowserTableView;
class QOEvent;
class QOMenu;
class QONotification;
class QOPasteboard;
class QOViewController;

// Posted by the browser when the user ended a resize of a column; the user info holds the width
// the browser recorded as its preferred column width under QOBrowserPreferredColumnWidthKey.
inline QOString* const QOBrowserColumnConfigurationDidChangeNotification =
    QOSTR("QOBrowserColumnConfigurationDidChangeNotification");
inline QOString* const QOBrowserPreferredColumnWidthKey = QOSTR("QOBrowserPreferredColumnWidth");

// Where a drop goes: on the row (or, for row -1, on the column's item) or above the row.
using QOBrowserDropOperation = QOUInteger;
inline constexpr QOBrowserDropOperation QOBrowserDropOn = 0;
inline constexpr QOBrowserDropOperation QOBrowserDropAbove = 1;

// How columns get their widths.
using QOBrowserColumnResizingType = QOUInteger;
inline constexpr QOBrowserColumnResizingType QOBrowserNoColumnResizing = 0;
inline constexpr QOBrowserColumnResizingType QOBrowserAutoColumnResizing = 1;
inline constexpr QOBrowserColumnResizingType QOBrowserUserColumnResizing = 2;

// The browser's delegate: every method optional, each asked only when the delegate answers its
// selector. Items are the delegate's own objects; the null item is the root unless
// `rootItemForBrowser:` answers one.
class QOBrowserDelegate : public virtual QOProtocol {
    QO_PROTOCOL(QOBrowserDelegate)
public:
    // -- The tree.
    virtual QOObject* rootItemForBrowser(QOBrowser*) { return nullptr; }
    virtual QOInteger browser_numberOfChildrenOfItem(QOBrowser*, QOObject*) { return 0; }
    virtual QOObject* browser_child_ofItem(QOBrowser*, QOInteger, QOObject*) { return nullptr; }
    virtual bool browser_isLeafItem(QOBrowser*, QOObject*) { return true; }
    virtual QOObject* browser_objectValueForItem(QOBrowser*, QOObject*) { return nullptr; }
    // -- Columns: a view controller whose view stands above the column of an item, and the
    // controller of a leaf's column (none: the leaf gets no column).
    virtual QOViewController* browser_headerViewControllerForItem(QOBrowser*, QOObject*) { return nullptr; }
    virtual QOViewController* browser_previewViewControllerForLeafItem(QOBrowser*, QOObject*) {
        return nullptr;
    }
    // -- Rows.
    virtual double browser_heightOfRow_inColumn(QOBrowser*, QOInteger, QOInteger) { return 17; }
    virtual bool browser_shouldTypeSelectForEvent_withCurrentSearchString(QOBrowser*, QOEvent*, QOString*) {
        return true;
    }
    virtual bool browser_shouldEditItem(QOBrowser*, QOObject*) { return true; }
    // -- Widths: the width that fits a column, and the width a column takes (proposed in, used
    // out) when the user drags its edge or the browser sizes it.
    virtual double browser_sizeToFitWidthOfColumn(QOBrowser*, QOInteger) { return 0; }
    virtual double browser_shouldSizeColumn_forUserResize_toWidth(QOBrowser*, QOInteger, bool, double width) {
        return width;
    }
    // -- Selection: the filter of a user's proposal, and the report after it changed.
    virtual QOIndexSet*
    browser_selectionIndexesForProposedSelection_inColumn(QOBrowser*, QOIndexSet* proposed, QOInteger) {
        return proposed;
    }
    virtual void browser_selectionChanged_inColumn(QOBrowser*, QOIndexSet*, QOInteger) {}
    // -- Drags from rows.
    virtual bool browser_canDragRowsWithIndexes_inColumn_withEvent(QOBrowser*, QOIndexSet*, QOInteger,
                                                                   QOEvent*) {
        return true;
    }
    virtual bool browser_writeRowsWithIndexes_inColumn_toPasteboard(QOBrowser*, QOIndexSet*, QOInteger,
                                                                    QOPasteboard*) {
        return false;
    }
    // -- Drops. The row, column and operation come in as proposed and go out as the delegate
    // retargets them.
    virtual QODragOperation
    browser_validateDrop_proposedRow_column_dropOperation(QOBrowser*, QODraggingInfo*, QOInteger* row,
                                                          QOInteger* column, QOBrowserDropOperation* op) {
        (void)row, (void)column, (void)op;
        return QODragOperationNone;
    }
    virtual bool browser_acceptDrop_atRow_column_dropOperation(QOBrowser*, QODraggingInfo*, QOInteger,
                                                               QOInteger, QOBrowserDropOperation) {
        return false;
    }
    // Whether a drag hovering over a non-leaf item opens its column.
    virtual bool browser_shouldAutoExpandItem(QOBrowser*, QOObject*) { return true; }
    // -- Scrolling and menus.
    virtual void browserDidScroll(QOBrowser*) {}
    virtual void menuNeedsUpdate(QOMenu*) {}
};

// The class object of browsers: the classes every column is built from.
class QOBrowserClass : public QOClass {
public:
    using QOClass::QOClass;
    virtual QOClass* browserColumnViewClass() const;
    virtual QOClass* browserTableViewClass() const;
    virtual QOClass* tableColumnViewControllerClass() const;
    // The nearest browser class object in the chain of `cls` (null when none).
    static const QOBrowserClass* Of(const QOClass* cls);
};

class QOBrowser : public QOControl {
    QO_CLASS(QOBrowser, QOControl)
public:
    // Out of line, so that the members' holders need only declarations here.
    QOBrowser();
    QOBrowser* initWithFrame(QORect frame) override;

    // -- The classes of the columns, from the class object.
    QOClass* browserColumnViewClass() const;
    QOClass* browserTableViewClass() const;
    QOClass* tableColumnViewControllerClass() const;

    // -- Delegate (weak). Setting it reloads column 0.
    QOObject* delegate() const;
    virtual void setDelegate(QOObject* delegate);

    // -- The tree, through the delegate.
    QOObject* _rootItem();
    QOInteger _numberOfChildrenOfItem(QOObject* item);
    QOObject* _child_ofItem(QOInteger index, QOObject* item);
    bool _isLeafItem(QOObject* item);
    QOObject* _objectValueForItem(QOObject* item);

    // -- Columns. `lastColumn` is -1 when there is none.
    QOInteger lastColumn() const;
    QOInteger numberOfColumns() const { return lastColumn() + 1; }
    // Removes the columns after `column` (-1 removes all).
    virtual void setLastColumn(QOInteger column);
    // Adds the column after the last one for the last column's selection (see above).
    virtual void addColumn();
    // Adds a column for the item after the last one: a table for an item with children, the
    // leaf's column (when the delegate answers one) for a leaf.
    virtual void addColumnForItem(QOObject* item);
    // Removes every column and adds column 0 for the root item.
    virtual void loadColumnZero();
    // Asks the column's item for its children again, keeping the selected items that remain.
    virtual void reloadColumn(QOInteger column);
    // The item a column shows the children of (or the leaf of a table-less column); null out of
    // range.
    QOObject* parentForItemsInColumn(QOInteger column) const;
    // The column's content view: its table, or the leaf column's view; null out of range.
    QOView* _viewInColumn(QOInteger column) const;
    QOBrowserTableView* _tableViewInColumn(QOInteger column) const;
    QOBrowserColumnView* _columnViewAtIndex(QOInteger column) const;
    QOBrowserTableColumnViewController* _columnControllerAtIndex(QOInteger column) const;
    QOViewController* _headerViewControllerInColumn(QOInteger column) const;
    QOViewController* _previewViewControllerInColumn(QOInteger column) const;
    // The column of a table of this browser; -1 for any other view.
    QOInteger columnOfTableView(const QOView* table) const;
    // The browser's horizontal scroll view (the one around the columns).
    QOScrollView* _scrollView() const;

    // -- Selection.
    // One path per selected item of the last column with a selection: the selected rows of the
    // columns before it, then the item's row.
    QOArray* selectionIndexPaths() const;
    virtual void setSelectionIndexPaths(QOArray* paths);
    QOIndexPath* selectionIndexPath() const;
    void setSelectionIndexPath(QOIndexPath* path);
    // The last column with a selected row, -1 when none.
    QOInteger selectedColumn() const;
    // The last selected row of a column, -1 when none.
    QOInteger selectedRowInColumn(QOInteger column) const;
    // Never null (empty for a column without a table).
    QOIndexSet* selectedRowIndexesInColumn(QOInteger column) const;
    // Selects the rows in the column, removes the columns after it and adds the next one.
    virtual void selectRowIndexes_inColumn(QOIndexSet* indexes, QOInteger column);
    void selectRow_inColumn(QOInteger row, QOInteger column);
    QOObject* itemAtRow_inColumn(QOInteger row, QOInteger column) const;
    QOObject* itemAtIndexPath(QOIndexPath* path);
    // Whether the item shows its children in the next column: it is the single selected row of
    // the column and no leaf.
    bool isItem_expandedAtRow_column(QOObject* item, QOInteger row, QOInteger column);
    bool allowsMultipleSelection() const { return fAllowsMultipleSelection; }
    void setAllowsMultipleSelection(bool flag);
    bool allowsEmptySelection() const { return fAllowsEmptySelection; }
    void setAllowsEmptySelection(bool flag);
    bool allowsTypeSelect() const { return fAllowsTypeSelect; }
    void setAllowsTypeSelect(bool flag);
    // The toolkit's own correction after a reload: a column whose selection lost its rows loses
    // the columns after it.
    virtual void _ensureValidSelection();
    // Whether the column's selection is the item the next column already shows (a single item,
    // or the items of a column made for several).
    bool _selectionLeadsToNextColumn(QOInteger column) const;

    // -- Clicks: the tables' action and double action. doClick: brings the columns in step with
    // the clicked column's selection, then sends the browser's action; doDoubleClick: sends the
    // double action.
    virtual void doClick(QOObject* sender);
    virtual void doDoubleClick(QOObject* sender);
    QOSel doubleAction() const { return fDoubleAction; }
    void setDoubleAction(QOSel action) { fDoubleAction = action; }
    // The row and column of the last click in a table (-1 when none).
    QOInteger clickedRow() const { return fClickedRow; }
    QOInteger clickedColumn() const { return fClickedColumn; }
    // Items opened while a drag hovered; they close again (their columns removed) when it ends.
    virtual void _collapseAutoExpandedItems();

    // -- Rows of a column.
    void reloadDataForRowIndexes_inColumn(QOIndexSet* rows, QOInteger column);
    void noteHeightOfRowsWithIndexesChanged_inColumn(QOIndexSet* rows, QOInteger column);
    void scrollRowToVisible_inColumn(QOInteger row, QOInteger column);
    double rowHeight() const { return fRowHeight; }
    void setRowHeight(double height);

    // -- Keys: the focus moves to the previous or next column (in reading order).
    void moveLeft(QOObject* sender);
    void moveRight(QOObject* sender);
    // Column c's table becomes its window's first responder.
    void _focusColumn(QOInteger column);
    // The column whose table is the first responder, -1 when none.
    QOInteger _columnWithFirstResponder() const;

    // -- Widths.
    double minColumnWidth() const { return fMinColumnWidth; }
    void setMinColumnWidth(double width);
    double defaultColumnWidth() const { return fDefaultColumnWidth; }
    void setDefaultColumnWidth(double width);
    double widthOfColumn(QOInteger column) const;
    void setWidth_ofColumn(double width, QOInteger column);
    QOBrowserColumnResizingType columnResizingType() const { return fResizingType; }
    void setColumnResizingType(QOBrowserColumnResizingType type);
    // A column is its content plus the trailing divider.
    double columnWidthForColumnContentWidth(double contentWidth) const;
    double columnContentWidthForColumnWidth(double width) const;
    // Whether user resizes ask the delegate's sizing question.
    void _setAllowsDelegateSizingForUserResize(bool flag) { fAllowsDelegateSizingForUserResize = flag; }
    bool _allowsDelegateSizingForUserResize() const { return fAllowsDelegateSizingForUserResize; }
    // The width recorded at the end of the user's last resize (the default width until one).
    double _preferredColumnWidth() const { return fPreferredColumnWidth; }
    // The column's frame in the browser's coordinates (zero out of range).
    QORect frameOfColumn(QOInteger column) const;
    void scrollColumnToVisible(QOInteger column);
    // The user's drag of a column's trailing edge, from its mouse-down (a nested tracking loop).
    void _trackResizeOfColumn_withEvent(QOInteger column, QOEvent* event);
    // A double click on that edge: the delegate's fitting width.
    void _sizeColumnToFit(QOInteger column);
    // The width of the band at a column's trailing edge that starts a resize.
    static constexpr double kResizeBandWidth = 4;

    // -- Drops.
    virtual void _setDropTargetColumn_targetRow_targetDropOperation_dragOperation(
        QOInteger column, QOInteger row, QOBrowserDropOperation op, QODragOperation dragOperation);
    QOInteger _dropTargetColumn() const { return fDropColumn; }
    QOInteger _dropTargetRow() const { return fDropRow; }
    QOBrowserDropOperation _dropTargetOperation() const { return fDropOperation; }
    QODragOperation _dropDragOperation() const { return fDropDragOperation; }
    // Draws the target's highlight (in the browser's coordinates, inside a display pass).
    virtual void _drawDropHighlight();
    // A highlight frame around the rectangle (browser coordinates), in the current context.
    virtual void _drawDropHighlightAroundColumnWithRect(QORect rect);
    // Asks the table of a column to validate a drop at a row: the delegate's answer, retargeting
    // row, column and operation; the target is recorded.
    QODragOperation _validateDrop_row_column_operation(QODraggingInfo* info, QOInteger* row,
                                                       QOInteger* column, QOBrowserDropOperation* op);
    bool _acceptDrop_row_column_operation(QODraggingInfo* info, QOInteger row, QOInteger column,
                                          QOBrowserDropOperation op);
    // The drag left the browser or ended: no target.
    void _clearDropTarget();
    // A drag hovers over a row: after the delay a non-leaf row opens (delegate permitting).
    void _dragHoverAtRow_column(QOInteger row, QOInteger column);

    // -- The drop view of the columns.
    QODragOperation draggingEntered(QODraggingInfo* info) override;
    QODragOperation draggingUpdated(QODraggingInfo* info) override;
    void draggingExited(QODraggingInfo* info) override;
    bool performDragOperation(QODraggingInfo* info) override;
    void draggingEnded(QODraggingInfo* info) override;
    // The table of the column under a point of the window (null over a leaf's column or none).
    QOBrowserTableView* _tableViewAtWindowPoint(QOPoint point) const;

    // -- Plumbing.
    bool isFlipped() const override { return true; }
    void setFrameSize(QOSize size) override;
    void layout() override;
    void keyDown(QOEvent* event) override;
    bool acceptsFirstResponder() override { return true; }
    // Lays the columns out side by side now.
    void tile();
    // The selection of a column's table changed (from its controller): brings the columns in
    // step unless a click is being tracked (doClick: does it then) or the browser itself selects.
    void _selectionDidChangeInColumn(QOInteger column);
    // A table began and ended tracking a click.
    void _tableWillTrackMouse(QOInteger column);
    void _tableDidTrackMouse(QOInteger column);
    // The outer scroll view scrolled.
    void _outerScrollViewDidScroll(QONotification* note);

protected:
    ~QOBrowser() override;
    void drawRect(QORect dirtyRect) override;

private:
    struct Impl;
    friend struct Impl;

    std::unique_ptr<Impl> fImpl;
    QOSel fDoubleAction;
    double fMinColumnWidth = 100;
    double fDefaultColumnWidth = 140;
    double fPreferredColumnWidth = 140;
    double fRowHeight = 17;
    QOInteger fClickedRow = -1;
    QOInteger fClickedColumn = -1;
    QOInteger fDropColumn = -1;
    QOInteger fDropRow = -1;
    QOBrowserDropOperation fDropOperation = QOBrowserDropOn;
    QODragOperation fDropDragOperation = QODragOperationNone;
    QOBrowserColumnResizingType fResizingType = QOBrowserUserColumnResizing;
    bool fAllowsMultipleSelection = true;
    bool fAllowsEmptySelection = true;
    bool fAllowsTypeSelect = true;
    bool fAllowsDelegateSizingForUserResize = false;
};
