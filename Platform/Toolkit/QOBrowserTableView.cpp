// A browser column's table: its two table columns, the arrows between columns, clicks tracked
// for the browser, and drops and drags asked of the browser's delegate for this column.
#include "Platform/Toolkit/QOBrowserTableView.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOBrowser.h"
#include "Platform/Toolkit/QOBrowserTableColumnViewController.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QOMenu.h"
#include "Platform/Toolkit/QOPasteboard.h"
#include "Platform/Toolkit/QOTableColumn.h"

// Adapts a general table to one column of a browser. Questions about rows and their items go to
// the column controller, while drops, drags, menus, type-select and editing go to the browser or
// its delegate, with this table's column index where the call takes one. Controller and browser
// are held weakly, so methods look them up on each call and fall back to a plain answer or the
// base table when one is gone. Delegate calls try the typed protocol first and otherwise send a
// selector with boxed arguments. The validated drop target is read back from the browser, so
// validation has to come before acceptance and clearing after it.
QO_DEFINE_CLASS(QOBrowserTableView, QOTableView)
QO_END_CLASS

QOBrowserTableView::QOBrowserTableView() = default;
QOBrowserTableView::~QOBrowserTableView() = default;

// Controller, browser and column index are not set here. Until their setters run, the two lookups
// give null and the index stays -1.
QOBrowserTableView* QOBrowserTableView::initWithFrame(QORect frame) {
    QOTableView::initWithFrame(frame);
    _setViewBased(true);
    setHeaderView(nullptr);
    // Only the horizontal gap goes to zero, so the widths of the two columns add up to the full
    // row width; the vertical gap keeps its value.
    setIntercellSpacing({0, intercellSpacing().height});
    // The column view gives the name and branch columns their widths whenever it lays out: a
    // resizing of the table's own on a change of the visible width would come on top of them.
    setColumnAutoresizingStyle(QOTableViewNoColumnAutoresizing);
    // The arrow column has to stay behind the name column at the width it was given, so the user
    // may neither reorder nor resize.
    setAllowsColumnReordering(false);
    setAllowsColumnResizing(false);
    auto name = QOStrong<QOTableColumn>::Adopt(
        (new QOTableColumn)->initWithIdentifier(QOBrowserTableViewNameColumnIdentifier));
    auto branch = QOStrong<QOTableColumn>::Adopt(
        (new QOTableColumn)->initWithIdentifier(QOBrowserTableViewBranchColumnIdentifier));
    // The name column takes what the 14 points of the branch column leave: a frame 200 wide gives
    // 186, and one 10 wide gives 0 instead of -4.
    name->setWidth(std::max(0.0, frame.size.width - 14));
    branch->setWidth(14);
    branch->setMinWidth(14);
    // The order of adding sets the column indexes: name is 0, branch is 1.
    addTableColumn(name.get());
    addTableColumn(branch.get());
    return this;
}

QOBrowserTableColumnViewController* QOBrowserTableView::columnController() const {
    // The strong reference made by lock ends with this statement, so callers get a borrowed
    // pointer, or null once the controller is gone.
    return fColumnController.lock().get();
}

void QOBrowserTableView::setColumnController(QOBrowserTableColumnViewController* controller) {
    fColumnController = controller;
}

QOBrowser* QOBrowserTableView::browser() const {
    return fBrowser.lock().get();
}
void QOBrowserTableView::setBrowser(QOBrowser* browser) {
    fBrowser = browser;
}

// The range check comes before the controller is asked: with 5 rows only 0 to 4 reach it, and a
// row of -1 gives null.
QOObject* QOBrowserTableView::itemAtRow(QOInteger row) {
    QOBrowserTableColumnViewController* c = columnController();
    return c && row >= 0 && row < numberOfRows() ? c->itemAtRow(row) : nullptr;
}

QOInteger QOBrowserTableView::rowForItem(const QOObject* item) {
    QOBrowserTableColumnViewController* c = columnController();
    return c ? c->rowForItem(item) : -1;
}

double QOBrowserTableView::_sizeToFitWidthOfColumn(QOInteger column) {
    double widest = 0;
    enumerateAvailableRowViewsUsingBlock([&](QOTableRowView*, QOInteger row) {
        // Passing false measures only cells that already exist, so the result covers the rows
        // realised now and can differ after scrolling.
        if (QOView* cell = viewAtColumn_row_makeIfNecessary(column, row, false))
            widest = std::max(widest, cell->fittingSize().width);
    });
    return widest;
}

void QOBrowserTableView::moveRowAtIndex_toIndex(QOInteger from, QOInteger to) {
    // The controller keeps its children by row number, and a move changes the numbers of the rows
    // in between. Forgetting them first means that items asked for during the move are fetched for
    // the new order.
    if (QOBrowserTableColumnViewController* c = columnController()) c->_forgetFetchedItems();
    QOTableView::moveRowAtIndex_toIndex(from, to);
}

void QOBrowserTableView::insertRowsAtIndexes_withAnimation(QOIndexSet* rows, QOTableViewAnimationOptions options) {
    // The fetched children are shifted before the base class inserts, so a cell built during the
    // insertion finds the right item. Inserting at row 1 moves the child kept for row 1 to row 2.
    if (QOBrowserTableColumnViewController* c = columnController()) c->_tableDidInsertRows(rows);
    QOTableView::insertRowsAtIndexes_withAnimation(rows, options);
}

void QOBrowserTableView::removeRowsAtIndexes_withAnimation(QOIndexSet* rows, QOTableViewAnimationOptions options) {
    // These indexes count rows as they stood before the removal. Removing row 1 makes the child
    // kept for row 2 the child of row 1.
    if (QOBrowserTableColumnViewController* c = columnController()) c->_tableDidRemoveRows(rows);
    // The selection has to be read before the base class removes anything, since afterwards the
    // same indexes name other rows. One selected row among them is enough.
    if (rows)
        for (QOUInteger r : *rows)
            if (isRowSelected(static_cast<QOInteger>(r))) {
                // Nothing here sets the flag back to false, so it survives later removals of
                // unselected rows until _takeSelectionLostToRemoval reads it.
                fSelectionLostToRemoval = true;
                break;
            }
    QOTableView::removeRowsAtIndexes_withAnimation(rows, options);
}

bool QOBrowserTableView::_takeSelectionLostToRemoval() {
    const bool lost = fSelectionLostToRemoval;
    fSelectionLostToRemoval = false;
    return lost;
}

// ---------------------------------------------------------------------------------------------
// Drops

QOInteger QOBrowserTableView::_dropCandidateRow() const {
    // A drop between rows also gives -1, since only a drop on a row has a candidate.
    return _isDropTargetActive() && _dropOperation() == QOTableViewDropOn ? _dropRow() : -1;
}

QODragOperation QOBrowserTableView::_validateDrop_row_operation(QODraggingInfo* info, QOInteger row,
                                                                QOTableViewDropOperation operation) {
    QOBrowser* owner = browser();
    if (!owner) return QODragOperationNone;
    // The delegate's code runs during validation and could release the browser, so it is held
    // until the method returns.
    QOStrong<QOBrowser> keep(owner);
    // Row, column and operation go in as this table's proposal and may come back changed; the code
    // below uses the returned values.
    QOInteger outRow = row;
    QOInteger outColumn = fColumnIndex;
    QOBrowserDropOperation outOp = operation == QOTableViewDropOn ? QOBrowserDropOn : QOBrowserDropAbove;
    const QODragOperation result =
        owner->_validateDrop_row_column_operation(info, &outRow, &outColumn, &outOp);
    if (result == QODragOperationNone) return result;
    // If this is column 2 and the delegate answers column 1, the table of column 1 is redrawn and
    // this one drops its own target with row -1. The operation is still returned, so the drag
    // stays acceptable while the pointer is here.
    if (outColumn != fColumnIndex) {
        // Retargeted to another column: this table shows no target of its own.
        if (QOBrowserTableView* other = owner->_tableViewInColumn(outColumn); other && other != this)
            other->setNeedsDisplay(true);
        setDropRow_dropOperation(-1, QOTableViewDropOn);
        return result;
    }
    setDropRow_dropOperation(outRow, outOp == QOBrowserDropOn ? QOTableViewDropOn : QOTableViewDropAbove);
    return result;
}

bool QOBrowserTableView::_acceptDrop_row_operation(QODraggingInfo* info, QOInteger,
                                                   QOTableViewDropOperation) {
    QOBrowser* owner = browser();
    if (!owner) return false;
    QOStrong<QOBrowser> keep(owner);
    // The target as validated last (the delegate may have moved it to another column).
    return owner->_acceptDrop_row_column_operation(info, owner->_dropTargetRow(), owner->_dropTargetColumn(),
                                                   owner->_dropTargetOperation());
}

QODragOperation QOBrowserTableView::draggingEntered(QODraggingInfo* info) {
    // Entering counts as the first update, so validation and the hover report happen at once,
    // without waiting for the pointer to move.
    return draggingUpdated(info);
}

QODragOperation QOBrowserTableView::draggingUpdated(QODraggingInfo* info) {
    QOStrong<QOBrowserTableView> keep(this);
    const QODragOperation result = QOTableView::draggingUpdated(info);
    // The hover is reported whatever the validation answered, even for a refused drop. The null
    // view means that the location is converted from window coordinates.
    if (QOBrowser* owner = browser(); owner && info)
        owner->_dragHoverAtRow_column(rowAtPoint(convertPoint_fromView(info->draggingLocation(), nullptr)),
                                      fColumnIndex);
    return result;
}

void QOBrowserTableView::draggingExited(QODraggingInfo* info) {
    QOStrong<QOBrowserTableView> keep(this);
    QOTableView::draggingExited(info);
    // Only the target is cleared on leaving; collapsing auto-expanded items waits for
    // draggingEnded, as the drag may go on into another column.
    if (QOBrowser* owner = browser()) owner->_clearDropTarget();
}

void QOBrowserTableView::draggingEnded(QODraggingInfo* info) {
    QOStrong<QOBrowserTableView> keep(this);
    QOTableView::draggingEnded(info);
    if (QOBrowser* owner = browser()) {
        // Two calls follow on the browser, so it must outlive the first.
        QOStrong<QOBrowser> keepOwner(owner);
        owner->_clearDropTarget();
        owner->_collapseAutoExpandedItems();
    }
}

bool QOBrowserTableView::performDragOperation(QODraggingInfo* info) {
    QOStrong<QOBrowserTableView> keep(this);
    const bool accepted = QOTableView::performDragOperation(info);
    // _acceptDrop_row_operation reads the target from the browser, so it is cleared only after the
    // base class has finished the drop.
    if (QOBrowser* owner = browser()) owner->_clearDropTarget();
    return accepted;
}

// ---------------------------------------------------------------------------------------------
// Drags

bool QOBrowserTableView::_dataSourceWritesRows() const {
    QOBrowser* owner = browser();
    QOObject* d = owner ? owner->delegate() : nullptr;
    return d && d->respondsToSelector(QOSel("browser:writeRowsWithIndexes:inColumn:toPasteboard:"));
}

bool QOBrowserTableView::canDragRowsWithIndexes_atPoint(QOIndexSet* rows, QOPoint point) {
    // A refusal by the base class is final; the delegate can only narrow the answer, and one
    // without the method allows the drag.
    if (!QOTableView::canDragRowsWithIndexes_atPoint(rows, point)) return false;
    QOBrowser* owner = browser();
    QOObject* d = owner ? owner->delegate() : nullptr;
    if (!d || !d->respondsToSelector(QOSel("browser:canDragRowsWithIndexes:inColumn:withEvent:")))
        return true;
    // The delegate's method wants an event but this one is handed none, so the application's
    // current event stands in.
    QOEvent* event = QOApp->currentEvent();
    if (auto* p = qo_protocol_cast<QOBrowserDelegate>(d))
        return p->browser_canDragRowsWithIndexes_inColumn_withEvent(owner, rows, fColumnIndex, event);
    QOArg args[] = {QOArg(owner), QOArg(rows), QOArg(fColumnIndex), QOArg(event)};
    return d
        ->performSelectorWithArguments(QOSel("browser:canDragRowsWithIndexes:inColumn:withEvent:"), args, 4)
        .asBool();
}

bool QOBrowserTableView::_dragWillBeginWithRecord(QOTableViewDragRecord& record) {
    QOBrowser* owner = browser();
    QOObject* d = owner ? owner->delegate() : nullptr;
    if (!d || !record.rows) return false;
    QOStrong<QOBrowser> keep(owner);
    QOPasteboard* pasteboard = QOPasteboard::pasteboardWithName(QOPasteboardNameDrag);
    // Clearing comes before the delegate writes, so contents of an earlier drag do not mix with
    // the new rows.
    pasteboard->clearContents();
    if (auto* p = qo_protocol_cast<QOBrowserDelegate>(d))
        return p->browser_writeRowsWithIndexes_inColumn_toPasteboard(owner, record.rows.get(), fColumnIndex,
                                                                     pasteboard);
    QOArg args[] = {QOArg(owner), QOArg(record.rows.get()), QOArg(fColumnIndex), QOArg(pasteboard)};
    return d
        ->performSelectorWithArguments(QOSel("browser:writeRowsWithIndexes:inColumn:toPasteboard:"), args, 4)
        .asBool();
}

QOPasteboard* QOBrowserTableView::_dragPasteboardForRecord(const QOTableViewDragRecord& record) {
    // Before the drag has begun there is no pasteboard to hand out, so the answer is null.
    return record.began ? QOPasteboard::pasteboardWithName(QOPasteboardNameDrag) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Events

void QOBrowserTableView::mouseDown(QOEvent* event) {
    QOStrong<QOBrowserTableView> keep(this);
    QOStrong<QOBrowser> owner(browser());
    // Tracking can run code that changes this table or its browser. The copied index and the
    // strong reference make the closing call reach the same browser with the same column as the
    // opening one.
    const QOInteger column = fColumnIndex;
    if (owner) owner->_tableWillTrackMouse(column);
    QOTableView::mouseDown(event);
    if (owner) owner->_tableDidTrackMouse(column);
}

QOMenu* QOBrowserTableView::menuForEvent(QOEvent* event) {
    // The table's own menu wins over the browser's, and the delegate may update whichever was
    // chosen. Without a browser the table's menu is returned as it is.
    QOMenu* menu = QOTableView::menuForEvent(event);
    QOBrowser* owner = browser();
    if (!menu && owner) menu = owner->menu();
    if (!menu || !owner) return menu;
    QOObject* d = owner->delegate();
    if (d && d->respondsToSelector(QOSel("menuNeedsUpdate:"))) {
        QOStrong<QOMenu> keep(menu);
        if (auto* p = qo_protocol_cast<QOBrowserDelegate>(d))
            p->menuNeedsUpdate(menu);
        else
            d->performSelector_withObject(QOSel("menuNeedsUpdate:"), menu);
    }
    return menu;
}

bool QOBrowserTableView::becomeFirstResponder() {
    return QOTableView::becomeFirstResponder();
}

bool QOBrowserTableView::_handleHorizontalArrow(QOEvent* event, bool right) {
    QOBrowser* owner = browser();
    if (!owner) return QOTableView::_handleHorizontalArrow(event, right);
    QOStrong<QOBrowser> keep(owner);
    if (right)
        owner->moveRight(this);
    else
        owner->moveLeft(this);
    // The key counts as handled even if the browser had no column to move to.
    return true;
}

bool QOBrowserTableView::_shouldTypeSelectForEvent_withString(QOEvent* event, QOString* string) {
    QOBrowser* owner = browser();
    // A browser that turns type-select off decides alone; the delegate is not asked.
    if (owner && !owner->allowsTypeSelect()) return false;
    QOObject* d = owner ? owner->delegate() : nullptr;
    if (!d || !d->respondsToSelector(QOSel("browser:shouldTypeSelectForEvent:withCurrentSearchString:")))
        return QOTableView::_shouldTypeSelectForEvent_withString(event, string);
    if (auto* p = qo_protocol_cast<QOBrowserDelegate>(d))
        return p->browser_shouldTypeSelectForEvent_withCurrentSearchString(owner, event, string);
    QOArg args[] = {QOArg(owner), QOArg(event), QOArg(string)};
    return d
        ->performSelectorWithArguments(QOSel("browser:shouldTypeSelectForEvent:withCurrentSearchString:"),
                                       args, 3)
        .asBool();
}

bool QOBrowserTableView::_shouldEditColumn_row(QOTableColumn* column, QOInteger row) {
    QOBrowser* owner = browser();
    QOObject* d = owner ? owner->delegate() : nullptr;
    if (!d || !d->respondsToSelector(QOSel("browser:shouldEditItem:")))
        return QOTableView::_shouldEditColumn_row(column, row);
    // The delegate gets the item but not the table column, so its answer is the same for name and
    // branch. The item is null when the row is out of range or the controller is gone.
    QOObject* item = itemAtRow(row);
    if (auto* p = qo_protocol_cast<QOBrowserDelegate>(d)) return p->browser_shouldEditItem(owner, item);
    return d->performSelector_withObject_withObject(QOSel("browser:shouldEditItem:"), owner, item).asBool();
}
