/*
 * Extends the toolkit's column browser so that adding, removing, clicking and dropping on columns
 * stay in step with the controller behind it. The view stores no controller pointer of its own: it
 * casts the browser's delegate whenever it needs one, so clearing the delegate also ends the
 * announcements and controller calls. Where an override wraps the browser's operation, the side of
 * that call a step stands on matters: removed columns are announced while they still exist, an
 * added one only once it is there. During a drag, the recorded target and operation decide which
 * group is outlined and redrawn.
 */
#include "Browser/ColumnView/RV_TColumnView.h"

#include "Browser/ColumnView/RV_TBrowserTableColumnViewController.h"
#include "Browser/ColumnView/RV_TBrowserTableView.h"
#include "Browser/ColumnView/RV_TColumnViewController.h"
#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Nodes/TRENodeVector.h"
#include "Platform/NodeServices/RVNode.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QONull.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TRef.h"
#include "Shared/TThread.h"
#include "Shared/Tavin/RV_TView.h"

#include <cmath>

QO_DEFINE_PROTOCOL(TColumnViewDelegate,
                   {"columnView:willStartUsingItem:forColumn:", "columnView:willStopUsingItem:forColumn:"})

QO_DEFINE_CLASS_META(RV_TColumnView, QOBrowser, RV_TColumnViewClass, ::qo_detail::InheritTypeID)
QO_METHOD(controller, "controller")
QO_METHOD(cancelDropFeedback, "cancelDropFeedback")
QO_METHOD(addColumn, "addColumn")
QO_METHOD(addColumnForItem, "addColumnForItem:")
QO_METHOD(setLastColumn, "setLastColumn:")
QO_METHOD(loadColumnZero, "loadColumnZero")
QO_METHOD(reloadColumn, "reloadColumn:")
QO_METHOD(doClick, "doClick:")
QO_METHOD(doDoubleClick, "doDoubleClick:")
QO_METHOD(setFocusOnColumn, "setFocusOnColumn:")
QO_METHOD(setColumnWidthToIdealWidth, "setColumnWidthToIdealWidth:")
QO_METHOD(idealWidthForColumn, "idealWidthForColumn:")
QO_END_CLASS

QO_DEFINE_CLASS(RV_TBrowserColumnView, QOBrowserColumnView)
QO_END_CLASS

namespace {

// The in-memory tunable of automatic column widths.
constexpr auto kColumnViewAutoWidthID = static_cast<UDefaults::RegistryID>(135);
// Command alone, among the device-independent modifier flags.
constexpr QOEventModifierFlags kColumnViewCommandOnly = 0x100000;
// Keeps the upper sixteen bits, so Command held together with another modifier recorded there no
// longer equals kColumnViewCommandOnly.
constexpr QOEventModifierFlags kColumnViewDeviceIndependentMask = 0xffff0000;

} // namespace

// These three answers name the classes columns are built from. browserTableViewAtIndex() depends
// on the table class: a table that is not an RV_TBrowserTableView is treated there as no table.
QOClass* RV_TColumnViewClass::browserColumnViewClass() const {
    return RV_TBrowserColumnView::Class();
}

QOClass* RV_TColumnViewClass::browserTableViewClass() const {
    return RV_TBrowserTableView::Class();
}

QOClass* RV_TColumnViewClass::tableColumnViewControllerClass() const {
    return RV_TViewBasedBrowserTableColumnViewController::Class();
}

RV_TColumnView::~RV_TColumnView() = default;

// -- Delegate and controller.

TColumnViewDelegate* RV_TColumnView::delegate() const {
    QOObject* d = QOBrowser::delegate();
    // An unset delegate may be null or the placeholder object, and both must end as nullptr. This
    // cast asks for the protocol while controller() asks for the class, so a delegate of another
    // class can receive announcements while controller() returns null.
    if (!d || d == QONull::null()) return nullptr;
    return qo_protocol_cast<TColumnViewDelegate>(d);
}

void RV_TColumnView::setDelegate(QOObject* delegate) {
    QOBrowser::setDelegate(delegate);
}

RV_TColumnViewController* RV_TColumnView::controller() const {
    QOObject* d = QOBrowser::delegate();
    if (!d || d == QONull::null()) return nullptr;
    return qo_cast<RV_TColumnViewController>(d);
}

// -- Tables.

RV_TBrowserTableView* RV_TColumnView::browserTableViewAtIndex(int64_t column) const {
    // _targetColumn starts at -1 and is passed here unchecked, so a negative column must give null
    // before the browser is asked.
    if (column < 0) return nullptr;
    return qo_cast<RV_TBrowserTableView>(_viewInColumn(column));
}

int64_t RV_TColumnView::indexForBrowserTableView(const QOTableView* table) const {
    if (!table) return kQONotFound;
    for (int64_t column = lastColumn(); column >= 0; --column)
        if (_viewInColumn(column) == table) return column;
    return kQONotFound;
}

void RV_TColumnView::setFocusOnColumn(int64_t column) {
    RV_TBrowserTableView* table = browserTableViewAtIndex(column);
    if (!table) return;
    if (QOWindow* w = table->window()) w->makeFirstResponder(table);
}

bool RV_TColumnView::isDropCandidateAtRow_column(int64_t row, int64_t column) const {
    RV_TBrowserTableView* table = browserTableViewAtIndex(column);
    return table && table->_dropCandidateRow() == row;
}

void RV_TColumnView::setColumnWidthToIdealWidth(int64_t column) {
    setWidth_ofColumn(static_cast<double>(idealWidthForColumn(column)), column);
}

int64_t RV_TColumnView::idealWidthForColumn(int64_t column) {
    const double least = minColumnWidth();
    RV_TBrowserTableView* table = browserTableViewAtIndex(column);
    if (!table || table->numberOfRows() == 0) return static_cast<int64_t>(std::trunc(least));
    // Column 0 gives its fitting width and column 1 its present width. With 180.5 and 15, the
    // content is 197.5 points; the browser then converts that to a column width. If the result
    // were 203.7 and the minimum 164, the answer would be 203. An empty table never gets here and
    // takes the truncated minimum.
    double width = table->_sizeToFitWidthOfColumn(0) + table->rectOfColumn(1).size.width + 2.0;
    width = columnWidthForColumnContentWidth(width);
    return static_cast<int64_t>(std::trunc(std::max(width, least)));
}

// -- Fixed answers.

void RV_TColumnView::_ensureValidSelection() {
    // The controller keeps the selection valid itself.
}

void RV_TColumnView::setFrame(QORect frame) {
    QOBrowser::setFrame(frame);
    // Runs after the browser has taken the new frame, because the preview column copies the width
    // of the column to its left.
    if (TQORef<RV_TColumnViewController> c(controller()); c) c->adjustPreviewColumnWidth();
}

bool RV_TColumnView::shouldDelayWindowOrderingForEvent(QOEvent* event) {
    // Without an event the flags are 0, which differs from Command alone, so the answer is true.
    // Command gives false, and Command with a second masked modifier gives true.
    const QOEventModifierFlags flags = event ? event->modifierFlags() & kColumnViewDeviceIndependentMask : 0;
    return flags != kColumnViewCommandOnly;
}

// -- Columns.

void RV_TColumnView::addColumn() {
    if (TQORef<RV_TColumnViewController> c(controller()); c) {
        TRENodeVector selected;
        c->getSelectedNodesForOptiv_includeTarget(selected, false);
        if (selected.size() >= 2 && c->showPreviewColumn()) {
            TQORef<QOMutableArray> items = TRENodeVector::ArrayOfRVNodes(selected);
            addColumnForItem(items.get());
            return;
        }
    }
    QOBrowser::addColumn();
}

void RV_TColumnView::addColumnForItem(QOObject* item) {
    TQORef<QOObject> shown(item);
    if (RVNode* nodeObject = qo_cast<RVNode>(item)) {
        const TRENode presentation = TRENode(nodeObject).PresentationNode();
        // A node without a presentation node is shown as itself. An item that is no node, such as
        // the array addColumn() builds for several selected items, skips this block and goes
        // through unchanged.
        shown = presentation ? static_cast<QOObject*>(presentation.GetRVNode()) : item;
    }
    const int64_t before = lastColumn();
    QOBrowser::addColumnForItem(shown.get());
    const int64_t after = lastColumn();
    // An unchanged last column means nothing was added, so nothing is announced. The announced
    // item is looked up from the browser, the same way setLastColumn() does it, so that start and
    // stop name a column's item by one rule.
    if (after == before) return;
    if (TQORef<TColumnViewDelegate> d(delegate()); d)
        d->columnView_willStartUsingItem_forColumn(this, parentForItemsInColumn(after), after);
}

void RV_TColumnView::setLastColumn(int64_t column) {
    // The delegate calls below could drop the last outside reference to this view, so it holds
    // itself until the method returns.
    TQORef<RV_TColumnView> keep(this);
    StColumnOptimizer optimizer(controller(), false, false);
    const int64_t last = lastColumn();
    TQORef<TColumnViewDelegate> d(delegate());
    if (!d) return;
    // With columns up to 4 and a new last column of 1, this announces 4, 3 and 2. It must run
    // before the browser's call at the end, since parentForItemsInColumn() can answer only for
    // columns that still exist.
    for (int64_t i = last; i > column; --i)
        d->columnView_willStopUsingItem_forColumn(this, parentForItemsInColumn(i), i);
    if (last != column) {
        if (TQORef<RV_TColumnViewController> c(controller()); c) c->stopEditing(false);
    }
    QOBrowser::setLastColumn(column);
}

void RV_TColumnView::loadColumnZero() {
    TQORef<RV_TColumnViewController> c(controller());
    if (c && c->closingTarget()) return;
    QOBrowser::loadColumnZero();
}

void RV_TColumnView::reloadColumn(int64_t column) {
    QOBrowser::reloadColumn(column);
    // Both steps need the reloaded rows: the editor is placed by its row, and the ideal width is
    // measured from the table's content.
    if (RV_TBrowserTableView* table = browserTableViewAtIndex(column)) table->updateSTFEditorLocation();
    if (RV_TUserDefaults::boolForRegID(kColumnViewAutoWidthID)) setColumnWidthToIdealWidth(column);
}

// -- Selection and expansion.

void RV_TColumnView::doClick(QOObject* sender) {
    if (_shouldIgnoreNextDoClick) return;
    QOEvent* current = QOApp ? QOApp->currentEvent() : nullptr;
    // True only when the click is handled during a left mouse-up; with no application object or no
    // current event it stays false.
    const bool mouseUp = current && current->type() == QOEventTypeLeftMouseUp;
    StColumnOptimizer optimizer(controller(), false, mouseUp);
    QOBrowser::doClick(sender);
}

void RV_TColumnView::doDoubleClick(QOObject* sender) {
    StColumnOptimizer optimizer(controller(), false, false);
    QOBrowser::doDoubleClick(sender);
}

void RV_TColumnView::selectRowIndexes_inColumn(QOIndexSet* indexes, int64_t column) {
    StColumnOptimizer optimizer(controller(), false, false);
    QOBrowser::selectRowIndexes_inColumn(indexes, column);
}

void RV_TColumnView::_collapseAutoExpandedItems() {
    StColumnOptimizer optimizer(controller(), false, false);
    QOBrowser::_collapseAutoExpandedItems();
}

// -- Drag destination.

QODragOperation RV_TColumnView::draggingEntered(QODraggingInfo* info) {
    if (TQORef<RV_TColumnViewController> c(controller());
        c && c->respondsToSelector(QOSel("draggingEntered:dropTargetView:"))) {
        // A refusal by the controller ends the matter before the browser sees the drag. Another
        // answer from it is not passed on: the browser's own result is returned.
        if (c->draggingEntered_dropTargetView(info, this) == QODragOperationNone) return QODragOperationNone;
    }
    return QOBrowser::draggingEntered(info);
}

void RV_TColumnView::updateDraggingItemsForDrag(QODraggingInfo* info) {
    if (TQORef<RV_TColumnViewController> c(controller());
        c && c->respondsToSelector(QOSel("updateDraggingItemsForDrag:dropTargetView:")))
        c->updateDraggingItemsForDrag_dropTargetView(info, this);
}

void RV_TColumnView::draggingExited(QODraggingInfo* info) {
    if (TQORef<RV_TColumnViewController> c(controller());
        c && c->respondsToSelector(QOSel("draggingExited:dropTargetView:")))
        c->draggingExited_dropTargetView(info, this);
    QOBrowser::draggingExited(info);
    cancelDropFeedback();
}

void RV_TColumnView::draggingEnded(QODraggingInfo* info) {
    if (TQORef<RV_TColumnViewController> c(controller());
        c && c->respondsToSelector(QOSel("draggingEnded:dropTargetView:")))
        c->draggingEnded_dropTargetView(info, this);
    QOBrowser::draggingEnded(info);
    cancelDropFeedback();
}

bool RV_TColumnView::isGroupRowAt(int64_t row, int64_t column) const {
    if (row < 0 || column < 0) return false;
    TQORef<RV_TColumnViewController> c(controller());
    return c && c->isGroupRow_inColumn(row, column);
}

void RV_TColumnView::cancelDropFeedback() {
    // Exit and end of a drag both come here, so a second call finds 0 and does nothing. The target
    // row and column are kept, and they are what finds the group table whose outline has to be
    // erased.
    if (_dragOperation == 0) return;
    _dragOperation = QODragOperationNone;
    if (isGroupRowAt(_targetRow, _targetColumn)) {
        if (RV_TBrowserTableView* table = browserTableViewAtIndex(_targetColumn)) table->setNeedsDisplay(true);
    }
}

void RV_TColumnView::_setDropTargetColumn_targetRow_targetDropOperation_dragOperation(
    QOInteger column, QOInteger row, QOBrowserDropOperation dropOperation, QODragOperation dragOperation) {
    // The old table and its group state must be read before the browser's call and before the
    // fields are overwritten, or the old outline could not be found for erasing. The reference
    // keeps that table alive through the call.
    TQORef<RV_TBrowserTableView> oldTable(browserTableViewAtIndex(_targetColumn));
    const bool oldWasGroup = isGroupRowAt(_targetRow, _targetColumn);
    QOBrowser::_setDropTargetColumn_targetRow_targetDropOperation_dragOperation(column, row, dropOperation,
                                                                               dragOperation);
    _targetColumn = column;
    _targetRow = row;
    _targetDropOperation = dropOperation;
    _dragOperation = dragOperation;
    RV_TBrowserTableView* newTable = browserTableViewAtIndex(column);
    const bool newIsGroup = isGroupRowAt(row, column);
    if (oldWasGroup && oldTable) oldTable->setNeedsDisplay(true);
    if (newIsGroup && newTable) newTable->setNeedsDisplay(true);
}

QORect RV_TColumnView::groupDropHighlightRect() {
    if (!isGroupRowAt(_targetRow, _targetColumn)) return QOZeroRect;
    TQORef<RV_TColumnViewController> c(controller());
    RV_TBrowserTableView* table = browserTableViewAtIndex(_targetColumn);
    if (!c || !table) return QOZeroRect;
    const TRENode group = c->nodeAtIndex_inColumn(_targetRow, _targetColumn);
    uint64_t members = 0;
    if (RV_TBrowserViewDataSource* dataSource = c->dataSource()) {
        StQOReadLock lock(dataSource);
        members = dataSource->numberOfSortedChildrenForContainerNode(group);
    }
    const QORect top = table->rectOfRow(_targetRow);
    // The first row after the group. A header at row 3 with 4 members gives 8, so the group covers
    // rows 3 to 7 and its bottom edge is the top of row 8.
    const uint64_t next = static_cast<uint64_t>(_targetRow) + members + 1;
    double bottom;
    if (next < static_cast<uint64_t>(table->numberOfRows())) {
        bottom = table->rectOfRow(static_cast<int64_t>(next)).origin.y;
    } else {
        // The group reaches the table's end, so there is no following row to measure from and the
        // bottom edge comes from the last member, or from the header itself if the group has no
        // members.
        const QORect last = table->rectOfRow(static_cast<int64_t>(next - 1));
        bottom = last.origin.y + last.size.height;
    }
    QORect highlight = top;
    highlight.size.height = bottom - top.origin.y;
    return convertRect_fromView(highlight, table);
}

void RV_TColumnView::_drawDropHighlight() {
    QOBrowser::_drawDropHighlight();
    if (_dragOperation == 0) return;
    const QORect rect = groupDropHighlightRect();
    // An empty rectangle covers the ordinary targets too: groupDropHighlightRect() returns zero
    // for a row that is no group header.
    if (QORectIsEmpty(rect)) return;
    // Inside the browser's display pass: the current context is this view's.
    _drawDropHighlightAroundColumnWithRect(rect);
}

// -- Moves and backing changes.

void RV_TColumnView::viewWillMoveToWindow(QOWindow* window) {
    // The "will" notifications go out before the browser's own handling and the "did" ones after
    // it, here and in the methods below, so listeners see the state the name promises.
    RV_TView::notifyView_willMoveToWindow(this, window);
    _setAllowsDelegateSizingForUserResize(true);
    QOBrowser::viewWillMoveToWindow(window);
}

void RV_TColumnView::viewDidMoveToWindow() {
    QOBrowser::viewDidMoveToWindow();
    RV_TView::notifyViewDidMoveToWindow(this);
}

void RV_TColumnView::viewWillMoveToSuperview(QOView* superview) {
    RV_TView::notifyView_willMoveToSuperview(this, superview);
    QOBrowser::viewWillMoveToSuperview(superview);
}

void RV_TColumnView::viewDidMoveToSuperview() {
    QOBrowser::viewDidMoveToSuperview();
    RV_TView::notifyViewDidMoveToSuperview(this);
}

void RV_TColumnView::viewDidChangeBackingProperties() {
    QOBrowser::viewDidChangeBackingProperties();
    RV_TView::notifyViewDidChangeBackingProperties(this);
}
