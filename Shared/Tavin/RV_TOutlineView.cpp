#include "Shared/Tavin/RV_TOutlineView.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOTableColumn.h"
#include "Shared/Casts.h"

#include <functional>

// ---------------------------------------------------------------------------------------------
// RV_TOutlineView

QO_DEFINE_CLASS(RV_TOutlineView, QOOutlineView)
QO_END_CLASS

RV_TOutlineView* RV_TOutlineView::initWithFrame(QORect frame) {
    QOOutlineView::initWithFrame(frame);
    initCommon();
    awakeCommon();
    return this;
}

RV_TOutlineView* RV_TOutlineView::initWithCoder(QOCoder* coder) {
    QOOutlineView::initWithCoder(coder);
    initCommon();
    return this;
}

void RV_TOutlineView::awakeFromNib() {
    QOOutlineView::awakeFromNib();
    awakeCommon();
}

void RV_TOutlineView::initCommon() {
    _acceptsFirstMouse = true;
}

bool RV_TOutlineView::acceptsFirstMouse(QOEvent* event) {
    QOInteger row = -1, column = -1;
    if (!RV_TTableViewCommon::CellUnderEvent(this, event, &row, &column)) return _acceptsFirstMouse;
    return AcceptsFirstMouse(preparedCellAtColumn_row(column, row), event,
                             frameOfCellAtColumn_row(column, row), this);
}

bool RV_TOutlineView::autoforwardsScrollWheelEvents() const {
    return RV_TTableViewCommon::AutoforwardsScrollWheelEvents(this);
}

void RV_TOutlineView::setAutoforwardsScrollWheelEvents(bool flag) {
    RV_TTableViewCommon::SetAutoforwardsScrollWheelEvents(this, flag);
}

QOControlSize RV_TOutlineView::controlSize() const {
    return RV_TTableViewCommon::ControlSize(this);
}

void RV_TOutlineView::setControlSize(QOControlSize size) {
    RV_TTableViewCommon::SetControlSize(this, size);
}

void RV_TOutlineView::addTableColumn(QOTableColumn* column) {
    QOOutlineView::addTableColumn(column);
    RV_TTableViewCommon::DidAddTableColumn(this, column);
}

void RV_TOutlineView::_windowChangedKeyState() {
    QOOutlineView::_windowChangedKeyState();
    RV_TTableViewCommon::WindowChangedKeyState(this, _acceptsFirstMouse);
}

void RV_TOutlineView::drawRect(QORect dirtyRect) {
    RV_TTableViewCommon::DrawRect(this, _acceptsFirstMouse, [&] { QOOutlineView::drawRect(dirtyRect); });
}

// ---------------------------------------------------------------------------------------------
// RV_TOutlineViewController

QO_DEFINE_CLASS(RV_TOutlineViewController, RV_IBaseTableViewController)
QO_ADOPTS(QOOutlineViewDelegate)
QO_METHOD(outlineView_selectionIndexesForProposedSelection,
          "outlineView:selectionIndexesForProposedSelection:")
QO_METHOD(outlineViewItemDidExpand, "outlineViewItemDidExpand:")
QO_METHOD(outlineViewItemDidCollapse, "outlineViewItemDidCollapse:")
QO_END_CLASS

const QOClass* RV_TOutlineViewController::dataSourceClass() const {
    return RV_TOutlineViewDataSource::Class();
}

RV_TOutlineViewDataSource* RV_TOutlineViewController::dataSource() const {
    return qo_cast<RV_TOutlineViewDataSource>(_dataSource());
}

RV_TOutlineView* RV_TOutlineViewController::outlineView() {
    return qo_cast<RV_TOutlineView>(view());
}

RV_TOutlineView* RV_TOutlineViewController::outlineViewNoLoad() const {
    return qo_cast<RV_TOutlineView>(viewNoLoad());
}

void RV_TOutlineViewController::configureView() {
    RV_IBaseTableViewController::configureView();
    if (RV_TOutlineViewDataSource* source = dataSource()) source->setOutlineView(outlineViewNoLoad());
}

void RV_TOutlineViewController::setView(QOView* view) {
    // Held across the base call, which may let the old outline go (see the table controller).
    TQORef<RV_TOutlineView> oldOutline = outlineViewNoLoad();
    if (view == oldOutline.get()) return;
    RV_TOutlineView* newOutline = qo_cast<RV_TOutlineView>(view);
    if (newOutline) newOutline->setDelegate(this);
    if (oldOutline) oldOutline->setDelegate(nullptr);
    if (newOutline) newOutline->setAutoresizesOutlineColumn(false);
    RV_IBaseTableViewController::setView(view);
    if (RV_TOutlineViewDataSource* source = dataSource()) source->setOutlineView(newOutline);
}

QOIndexSet*
RV_TOutlineViewController::outlineView_selectionIndexesForProposedSelection(QOOutlineView*,
                                                                            QOIndexSet* proposed) {
    return selectionIndexesForProposedSelection(proposed);
}

void RV_TOutlineViewController::outlineViewItemDidExpand(QONotification*) {
    updateColumnWidthsToFitContents();
}

void RV_TOutlineViewController::outlineViewItemDidCollapse(QONotification*) {
    updateColumnWidthsToFitContents();
}

void RV_TOutlineViewController::dealloc() {
    if (RV_TOutlineView* outline = outlineViewNoLoad()) outline->setDelegate(nullptr);
    if (RV_TOutlineViewDataSource* source = dataSource()) source->setOutlineView(nullptr);
    RV_IBaseTableViewController::dealloc();
}

// ---------------------------------------------------------------------------------------------
// RV_TOutlineViewDataSource

QO_DEFINE_CLASS(RV_TOutlineViewDataSource, QOTreeController)
QO_ADOPTS(QOOutlineViewDataSource)
QO_METHOD(bindToTableColumn, "bindToTableColumn:")
QO_METHOD(unbindFromTableColumn, "unbindFromTableColumn:")
QO_METHOD(clear, "clear")
QO_METHOD(outlineView_validateDrop_proposedItem_proposedChildIndex,
          "outlineView:validateDrop:proposedItem:proposedChildIndex:")
QO_METHOD(outlineView_acceptDrop_item_childIndex, "outlineView:acceptDrop:item:childIndex:")
QO_END_CLASS

RV_TOutlineViewDataSource* RV_TOutlineViewDataSource::initWithContent(QOObject* content) {
    TAutoRef<QOMutableArray*> empty(content ? nullptr : QOMutableArray::newMutableArray());
    QOTreeController::initWithContent(content ? content : empty.get());
    initCommon();
    awakeCommon();
    return this;
}

RV_TOutlineViewDataSource* RV_TOutlineViewDataSource::initWithCoder(QOCoder* coder) {
    QOTreeController::initWithCoder(coder);
    initCommon();
    return this;
}

void RV_TOutlineViewDataSource::awakeFromNib() {
    QOTreeController::awakeFromNib();
    awakeCommon();
}

void RV_TOutlineViewDataSource::awakeCommon() {
    if (!childrenKeyPath()) setChildrenKeyPath(QOSTR("children"));
    if (!leafKeyPath()) setLeafKeyPath(QOSTR("isLeaf"));
}

void RV_TOutlineViewDataSource::setOutlineView(RV_TOutlineView* outline) {
    TQORef<RV_TOutlineView> old = _weakOutlineView.LockRef();
    if (!RV_TTableDataSourceCommon::ChangesTable(old, outline, _keyValueBinders)) return;
    RV_TTableDataSourceCommon::ReleaseTable(old, _keyValueBinders);
    _weakOutlineView = outline;
    if (!outline) return;
    RV_TTableDataSourceCommon::BindTable(_keyValueBinders, outline, this, QOSTR("selectionIndexPaths"));
    for (const auto& column :
         std::vector<TQORef<QOTableColumn>>(outline->_tableColumns().begin(), outline->_tableColumns().end()))
        bindToTableColumn(column.get());
    outline->setDataSource(this);
}

void RV_TOutlineViewDataSource::bindToTableColumn(QOTableColumn* column) {
    if (!column) return;
    RV_TTableDataSourceCommon::BindUnlessBound(_keyValueBinders, column, QOValueBinding, this,
                                               RV_TTableDataSourceCommon::ColumnKeyPath(column));
}

void RV_TOutlineViewDataSource::unbindFromTableColumn(QOTableColumn* column) {
    if (column) column->unbind(QOValueBinding);
}

void RV_TOutlineViewDataSource::clear() {
    TAutoRef<QOMutableArray*> empty(QOMutableArray::newMutableArray());
    setContent(empty.get());
}

namespace {

// Appends the items in depth-first pre-order; a leaf's children are not visited.
void AppendFlattened(QOMutableArray* out, QOArray* items) {
    if (!items) return;
    for (QOObject* object : *items) {
        out->addObject(object);
        auto* item = qo_cast<RV_TOutlineViewItem>(object);
        if (item && !item->isLeaf()) AppendFlattened(out, item->children());
    }
}

} // namespace

QOArray* RV_TOutlineViewDataSource::flattenedContent() const {
    QOMutableArray* out = QOMutableArray::mutableArray();
    AppendFlattened(out, qo_cast<QOArray>(content()));
    return out;
}

QODragOperation RV_TOutlineViewDataSource::outlineView_validateDrop_proposedItem_proposedChildIndex(
    QOOutlineView*, QODraggingInfo*, QOObject*, QOInteger) {
    return QODragOperationNone;
}

bool RV_TOutlineViewDataSource::outlineView_acceptDrop_item_childIndex(QOOutlineView*, QODraggingInfo*,
                                                                       QOObject*, QOInteger) {
    return false;
}

void RV_TOutlineViewDataSource::dealloc() {
    setOutlineView(nullptr);
    QOTreeController::dealloc();
}

// ---------------------------------------------------------------------------------------------
// RV_TOutlineViewItem

QO_DEFINE_CLASS(RV_TOutlineViewItem, RV_TTableViewItem)
QO_READONLY_PROPERTY("children", children)
QO_PROPERTY("isLeaf", isLeaf, setIsLeaf)
QO_END_CLASS

RV_TOutlineViewItem* RV_TOutlineViewItem::init() {
    RV_TTableViewItem::init();
    TAutoRef<QOMutableArray*> children(QOMutableArray::newMutableArray());
    _children = children.get();
    return this;
}

QOObject* RV_TOutlineViewItem::copy() const {
    auto* item = static_cast<RV_TOutlineViewItem*>(RV_TTableViewItem::copy());
    item->_children->setArray(_children);
    item->_isLeaf = _isLeaf;
    return item;
}

QOArray* RV_TOutlineViewItem::flattenedChildren() const {
    QOMutableArray* out = QOMutableArray::mutableArray();
    AppendFlattened(out, _children);
    return out;
}
