#include "Platform/Toolkit/QOBrowserTableColumnViewController.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Toolkit/QOBrowser.h"
#include "Platform/Toolkit/QOBrowserTableView.h"

QO_DEFINE_CLASS(QOBrowserTableColumnViewController, QOViewController)
QO_ADOPTS(QOTableViewDataSource)
QO_ADOPTS(QOTableViewDelegate)
QO_END_CLASS

QOBrowserTableColumnViewController::QOBrowserTableColumnViewController() = default;
QOBrowserTableColumnViewController::~QOBrowserTableColumnViewController() = default;
QOBrowserTableColumnViewController* QOBrowserTableColumnViewController::init() {
    QOViewController::initWithNibName_bundle(nullptr, nullptr);
    return this;
}
QOBrowser* QOBrowserTableColumnViewController::browser() const { return fBrowser.lock().get(); }
void QOBrowserTableColumnViewController::_setBrowser(QOBrowser* browser) { fBrowser = browser; }
void QOBrowserTableColumnViewController::setColumnIndex(QOInteger index) { fColumnIndex = index; }
void QOBrowserTableColumnViewController::loadView() {}
void QOBrowserTableColumnViewController::viewDidLoad() {}
QOBrowserTableView* QOBrowserTableColumnViewController::tableView() const { return nullptr; }
QOBundle* QOBrowserTableColumnViewController::nibBundle() const { return nullptr; }
void QOBrowserTableColumnViewController::setRepresentedObject(QOObject* object) {
    QOViewController::setRepresentedObject(object);
}
QOObject* QOBrowserTableColumnViewController::itemAtRow(QOInteger) { return nullptr; }
QOInteger QOBrowserTableColumnViewController::rowForItem(const QOObject*) { return -1; }
void QOBrowserTableColumnViewController::reloadData() {}
QOArray* QOBrowserTableColumnViewController::selectedItems() { return QOArray::array(); }
void QOBrowserTableColumnViewController::synchSelectionCache() {}
bool QOBrowserTableColumnViewController::shouldAddColumnForSelection() { return false; }
QOInteger QOBrowserTableColumnViewController::numberOfRowsInTableView(QOTableView*) { return 0; }
QOObject* QOBrowserTableColumnViewController::tableView_objectValueForTableColumn_row(QOTableView*, QOTableColumn*,
                                                                                     QOInteger) {
    return nullptr;
}
QOView* QOBrowserTableColumnViewController::tableView_viewForTableColumn_row(QOTableView*, QOTableColumn*, QOInteger) {
    return nullptr;
}
QOTableRowView* QOBrowserTableColumnViewController::tableView_rowViewForRow(QOTableView*, QOInteger) { return nullptr; }
double QOBrowserTableColumnViewController::tableView_heightOfRow(QOTableView*, QOInteger) { return 17; }
bool QOBrowserTableColumnViewController::selectionShouldChangeInTableView(QOTableView*) { return true; }
QOIndexSet* QOBrowserTableColumnViewController::tableView_selectionIndexesForProposedSelection(QOTableView*,
                                                                                             QOIndexSet* proposed) {
    return proposed;
}
QOString* QOBrowserTableColumnViewController::tableView_typeSelectStringForTableColumn_row(QOTableView*,
                                                                                         QOTableColumn*, QOInteger) {
    return nullptr;
}
void QOBrowserTableColumnViewController::tableViewSelectionDidChange(QONotification*) {}
bool QOBrowserTableColumnViewController::respondsToSelector(QOSel selector) const {
    return QOViewController::respondsToSelector(selector);
}
void QOBrowserTableColumnViewController::_fetchChildCount() {}
