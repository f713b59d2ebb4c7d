#include "Platform/Toolkit/QOBrowser.h"

#include "Platform/Toolkit/QOBrowserColumnView.h"
#include "Platform/Toolkit/QOBrowserTableColumnViewController.h"
#include "Platform/Toolkit/QOBrowserTableView.h"
#include "Platform/Toolkit/QOViewController.h"

QO_DEFINE_PROTOCOL(QOBrowserDelegate, {})

QOClass* QOBrowserClass::browserColumnViewClass() const { return QOBrowserColumnView::Class(); }
QOClass* QOBrowserClass::browserTableViewClass() const { return QOBrowserTableView::Class(); }
QOClass* QOBrowserClass::tableColumnViewControllerClass() const {
    return QOBrowserTableColumnViewController::Class();
}
const QOBrowserClass* QOBrowserClass::Of(const QOClass* cls) {
    for (const QOClass* c = cls; c; c = c->superclass())
        if (auto* bc = dynamic_cast<const QOBrowserClass*>(c)) return bc;
    return nullptr;
}

QO_DEFINE_CLASS_META(QOBrowser, QOControl, QOBrowserClass, ::qo_detail::InheritTypeID)
QO_METHOD(doClick, "doClick:")
QO_METHOD(doDoubleClick, "doDoubleClick:")
QO_METHOD(moveLeft, "moveLeft:")
QO_METHOD(moveRight, "moveRight:")
QO_END_CLASS

struct QOBrowser::Impl {};

QOBrowser::QOBrowser() : fImpl(std::make_unique<Impl>()) {}
QOBrowser::~QOBrowser() = default;
QOBrowser* QOBrowser::initWithFrame(QORect frame) {
    QOControl::initWithFrame(frame);
    return this;
}
QOClass* QOBrowser::browserColumnViewClass() const { return QOBrowserClass::Of(qoClass())->browserColumnViewClass(); }
QOClass* QOBrowser::browserTableViewClass() const { return QOBrowserClass::Of(qoClass())->browserTableViewClass(); }
QOClass* QOBrowser::tableColumnViewControllerClass() const {
    return QOBrowserClass::Of(qoClass())->tableColumnViewControllerClass();
}
QOObject* QOBrowser::delegate() const { return nullptr; }
void QOBrowser::setDelegate(QOObject*) {}
QOObject* QOBrowser::_rootItem() { return nullptr; }
QOInteger QOBrowser::_numberOfChildrenOfItem(QOObject*) { return 0; }
QOObject* QOBrowser::_child_ofItem(QOInteger, QOObject*) { return nullptr; }
bool QOBrowser::_isLeafItem(QOObject*) { return true; }
QOObject* QOBrowser::_objectValueForItem(QOObject*) { return nullptr; }
QOInteger QOBrowser::lastColumn() const { return -1; }
void QOBrowser::setLastColumn(QOInteger) {}
void QOBrowser::addColumn() {}
void QOBrowser::addColumnForItem(QOObject*) {}
void QOBrowser::loadColumnZero() {}
void QOBrowser::reloadColumn(QOInteger) {}
QOObject* QOBrowser::parentForItemsInColumn(QOInteger) const { return nullptr; }
QOView* QOBrowser::_viewInColumn(QOInteger) const { return nullptr; }
QOBrowserTableView* QOBrowser::_tableViewInColumn(QOInteger) const { return nullptr; }
QOBrowserColumnView* QOBrowser::_columnViewAtIndex(QOInteger) const { return nullptr; }
QOBrowserTableColumnViewController* QOBrowser::_columnControllerAtIndex(QOInteger) const { return nullptr; }
QOViewController* QOBrowser::_headerViewControllerInColumn(QOInteger) const { return nullptr; }
QOViewController* QOBrowser::_previewViewControllerInColumn(QOInteger) const { return nullptr; }
QOInteger QOBrowser::columnOfTableView(const QOView*) const { return -1; }
QOScrollView* QOBrowser::_scrollView() const { return nullptr; }
QOArray* QOBrowser::selectionIndexPaths() const { return nullptr; }
void QOBrowser::setSelectionIndexPaths(QOArray*) {}
QOIndexPath* QOBrowser::selectionIndexPath() const { return nullptr; }
void QOBrowser::setSelectionIndexPath(QOIndexPath*) {}
QOInteger QOBrowser::selectedColumn() const { return -1; }
QOInteger QOBrowser::selectedRowInColumn(QOInteger) const { return -1; }
QOIndexSet* QOBrowser::selectedRowIndexesInColumn(QOInteger) const { return QOIndexSet::indexSet(); }
void QOBrowser::selectRowIndexes_inColumn(QOIndexSet*, QOInteger) {}
void QOBrowser::selectRow_inColumn(QOInteger, QOInteger) {}
QOObject* QOBrowser::itemAtRow_inColumn(QOInteger, QOInteger) const { return nullptr; }
QOObject* QOBrowser::itemAtIndexPath(QOIndexPath*) { return nullptr; }
bool QOBrowser::isItem_expandedAtRow_column(QOObject*, QOInteger, QOInteger) { return false; }
void QOBrowser::setAllowsMultipleSelection(bool flag) { fAllowsMultipleSelection = flag; }
void QOBrowser::setAllowsEmptySelection(bool flag) { fAllowsEmptySelection = flag; }
void QOBrowser::setAllowsTypeSelect(bool flag) { fAllowsTypeSelect = flag; }
void QOBrowser::_ensureValidSelection() {}
void QOBrowser::doClick(QOObject*) {}
void QOBrowser::doDoubleClick(QOObject*) {}
void QOBrowser::_collapseAutoExpandedItems() {}
void QOBrowser::reloadDataForRowIndexes_inColumn(QOIndexSet*, QOInteger) {}
void QOBrowser::noteHeightOfRowsWithIndexesChanged_inColumn(QOIndexSet*, QOInteger) {}
void QOBrowser::scrollRowToVisible_inColumn(QOInteger, QOInteger) {}
void QOBrowser::setRowHeight(double height) { fRowHeight = height; }
void QOBrowser::moveLeft(QOObject*) {}
void QOBrowser::moveRight(QOObject*) {}
void QOBrowser::_focusColumn(QOInteger) {}
QOInteger QOBrowser::_columnWithFirstResponder() const { return -1; }
void QOBrowser::setMinColumnWidth(double width) { fMinColumnWidth = width; }
void QOBrowser::setDefaultColumnWidth(double width) { fDefaultColumnWidth = width; }
double QOBrowser::widthOfColumn(QOInteger) const { return 0; }
void QOBrowser::setWidth_ofColumn(double, QOInteger) {}
void QOBrowser::setColumnResizingType(QOBrowserColumnResizingType type) { fResizingType = type; }
double QOBrowser::columnWidthForColumnContentWidth(double contentWidth) const { return contentWidth; }
double QOBrowser::columnContentWidthForColumnWidth(double width) const { return width; }
QORect QOBrowser::frameOfColumn(QOInteger) const { return {}; }
void QOBrowser::scrollColumnToVisible(QOInteger) {}
void QOBrowser::_trackResizeOfColumn_withEvent(QOInteger, QOEvent*) {}
void QOBrowser::_sizeColumnToFit(QOInteger) {}
void QOBrowser::_setDropTargetColumn_targetRow_targetDropOperation_dragOperation(QOInteger, QOInteger,
                                                                                 QOBrowserDropOperation,
                                                                                 QODragOperation) {}
void QOBrowser::_drawDropHighlight() {}
void QOBrowser::_drawDropHighlightAroundColumnWithRect(QORect) {}
QODragOperation QOBrowser::_validateDrop_row_column_operation(QODraggingInfo*, QOInteger*, QOInteger*,
                                                              QOBrowserDropOperation*) {
    return QODragOperationNone;
}
bool QOBrowser::_acceptDrop_row_column_operation(QODraggingInfo*, QOInteger, QOInteger, QOBrowserDropOperation) {
    return false;
}
void QOBrowser::_clearDropTarget() {}
void QOBrowser::_dragHoverAtRow_column(QOInteger, QOInteger) {}
void QOBrowser::setFrameSize(QOSize size) { QOControl::setFrameSize(size); }
void QOBrowser::layout() { QOControl::layout(); }
void QOBrowser::keyDown(QOEvent* event) { QOControl::keyDown(event); }
void QOBrowser::tile() {}
void QOBrowser::_selectionDidChangeInColumn(QOInteger) {}
void QOBrowser::_tableWillTrackMouse(QOInteger) {}
void QOBrowser::_tableDidTrackMouse(QOInteger) {}
void QOBrowser::_outerScrollViewDidScroll() {}
void QOBrowser::drawRect(QORect dirtyRect) { QOControl::drawRect(dirtyRect); }
