#include "Platform/Toolkit/QOBrowserTableView.h"

#include "Platform/Toolkit/QOBrowser.h"
#include "Platform/Toolkit/QOBrowserTableColumnViewController.h"

QO_DEFINE_CLASS(QOBrowserTableView, QOTableView)
QO_END_CLASS

QOBrowserTableView::QOBrowserTableView() = default;
QOBrowserTableView::~QOBrowserTableView() = default;
QOBrowserTableView* QOBrowserTableView::initWithFrame(QORect frame) {
    QOTableView::initWithFrame(frame);
    return this;
}
QOBrowserTableColumnViewController* QOBrowserTableView::columnController() const {
    return fColumnController.lock().get();
}
void QOBrowserTableView::setColumnController(QOBrowserTableColumnViewController* controller) {
    fColumnController = controller;
}
QOBrowser* QOBrowserTableView::browser() const { return fBrowser.lock().get(); }
void QOBrowserTableView::setBrowser(QOBrowser* browser) { fBrowser = browser; }
QOObject* QOBrowserTableView::itemAtRow(QOInteger) { return nullptr; }
QOInteger QOBrowserTableView::rowForItem(const QOObject*) { return -1; }
double QOBrowserTableView::_sizeToFitWidthOfColumn(QOInteger) { return 0; }
QOInteger QOBrowserTableView::_dropCandidateRow() const { return QOTableView::_dropCandidateRow(); }
QODragOperation QOBrowserTableView::draggingEntered(QODraggingInfo* info) { return QOTableView::draggingEntered(info); }
QODragOperation QOBrowserTableView::draggingUpdated(QODraggingInfo* info) { return QOTableView::draggingUpdated(info); }
void QOBrowserTableView::draggingExited(QODraggingInfo* info) { QOTableView::draggingExited(info); }
void QOBrowserTableView::draggingEnded(QODraggingInfo* info) { QOTableView::draggingEnded(info); }
bool QOBrowserTableView::canDragRowsWithIndexes_atPoint(QOIndexSet* rows, QOPoint point) {
    return QOTableView::canDragRowsWithIndexes_atPoint(rows, point);
}
QOPasteboard* QOBrowserTableView::_dragPasteboardForRecord(const QOTableViewDragRecord& record) {
    return QOTableView::_dragPasteboardForRecord(record);
}
void QOBrowserTableView::mouseDown(QOEvent* event) { QOTableView::mouseDown(event); }
QOMenu* QOBrowserTableView::menuForEvent(QOEvent* event) { return QOTableView::menuForEvent(event); }
bool QOBrowserTableView::becomeFirstResponder() { return QOTableView::becomeFirstResponder(); }
bool QOBrowserTableView::_handleHorizontalArrow(QOEvent* event, bool right) {
    return QOTableView::_handleHorizontalArrow(event, right);
}
QODragOperation QOBrowserTableView::_validateDrop_row_operation(QODraggingInfo* info, QOInteger row,
                                                                QOTableViewDropOperation operation) {
    return QOTableView::_validateDrop_row_operation(info, row, operation);
}
bool QOBrowserTableView::_acceptDrop_row_operation(QODraggingInfo* info, QOInteger row,
                                                   QOTableViewDropOperation operation) {
    return QOTableView::_acceptDrop_row_operation(info, row, operation);
}
bool QOBrowserTableView::_dataSourceWritesRows() const { return QOTableView::_dataSourceWritesRows(); }
bool QOBrowserTableView::_shouldTypeSelectForEvent_withString(QOEvent* event, QOString* string) {
    return QOTableView::_shouldTypeSelectForEvent_withString(event, string);
}
bool QOBrowserTableView::_shouldEditColumn_row(QOTableColumn* column, QOInteger row) {
    return QOTableView::_shouldEditColumn_row(column, row);
}
