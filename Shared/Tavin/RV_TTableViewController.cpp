/*
 * Serves tables whose content, selection and sort order come from an array controller through
 * bindings. Configuring the view makes the data source, which then binds the table to itself;
 * replacing the view moves the delegate role and the bindings from the old table to the new one.
 * Row items and column bindings build their key paths with the same function, so the two stay in
 * step. Changes to the arranged objects reach the column fitting through an observer and a short
 * delay. The data source holds its table weakly, so the release code also handles a table that
 * went first.
 */
#include "Shared/Tavin/RV_TTableViewController.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOControl.h"
#include "Platform/Toolkit/QOObjectController.h"
#include "Platform/Toolkit/QOPopUpButton.h"
#include "Platform/Toolkit/QOTableCellView.h"
#include "Platform/Toolkit/QOTableColumn.h"
#include "Platform/Toolkit/QOTableHeaderView.h"
#include "Platform/Toolkit/QOTextField.h"
#include "Shared/Casts.h"
#include "Shared/Tavin/TViewUtils.h"

#include <algorithm>

const TString TTableViewDataSourceConstants::kArrangedObjectsKeyPath("arrangedObjects");

namespace {

// The content width of one cell of a view-based table: the fitting width under constraint
// layout, else the natural width of the cell behind the view.
double MeasureCellView(QOView* view, bool usesAutoLayout) {
    // A view the table could not supply counts as 0 and so never widens its column.
    if (!view) return 0;
    if (usesAutoLayout) return view->fittingSize().width;
    // Without constraint layout, a table cell view is judged by its text field alone and a control
    // by its own cell. Other views, and a cell view with no text field, give 0.
    QOCell* cell = nullptr;
    if (auto* cellView = qo_cast<QOTableCellView>(view)) {
        QOTextField* field = cellView->textField();
        cell = field ? field->cell() : nullptr;
    } else if (auto* control = qo_cast<QOControl>(view)) {
        cell = control->cell();
    }
    return cell ? cell->cellSize().width : 0;
}

// Whether a view vetoes the selection of its row: it answers isEnabled, with false.
bool VetoesSelection(QOView* view) {
    // The question goes through the selector because a plain view need not have isEnabled. A view
    // that does not answer, or a null one, leaves the row selectable.
    static const QOSel kIsEnabled("isEnabled");
    return view && view->respondsToSelector(kIsEnabled) && !view->performSelector(kIsEnabled).asBool();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// RV_IBaseTableViewController

QO_DEFINE_CLASS(RV_IBaseTableViewController, RV_TViewController)
QO_METHOD(arrangedObjectsChanged, "arrangedObjectsChanged")
QO_METHOD(updateColumnWidthsToFitContents, "updateColumnWidthsToFitContents")
QO_PROPERTY("columnIndexesToResizeToFitContents", columnIndexesToResizeToFitContents,
            setColumnIndexesToResizeToFitContents)
QO_END_CLASS

const QOClass* RV_IBaseTableViewController::dataSourceClass() const {
    return QOObjectController::Class();
}

QOTableView* RV_IBaseTableViewController::baseTableViewNoLoad() const {
    return qo_cast<QOTableView>(viewNoLoad());
}

void RV_IBaseTableViewController::configureView() {
    RV_TViewController::configureView();
    // A second configuration keeps the data source made by the first, together with the
    // observation and the bindings that already refer to it.
    if (fDataSource) return;
    const QOClass* cls = dataSourceClass();
    // The cast is unchecked, so an override of dataSourceClass must name QOObjectController or a
    // subclass of it. A null class ends in the fatal check below.
    auto* made = static_cast<QOObjectController*>(cls ? cls->createInstance() : nullptr);
    QO_FATAL_CHECK(made != nullptr, "table controller: the data source class makes no instances");
    TAutoRef<QOObjectController*> dataSource(made->initWithContent(nullptr));
    fDataSource = dataSource.get();
}

void RV_IBaseTableViewController::setView(QOView* view) {
    if (view == viewNoLoad()) return;
    if (auto* table = qo_cast<QOTableView>(view)) {
        table->setIntercellSpacing({0, table->intercellSpacing().height});
        if (QOTableHeaderView* header = table->headerView()) header->_setAlignTitleWithDataCell(true);
    }
    RV_TViewController::setView(view);
}

void RV_IBaseTableViewController::addColumn(QOTableColumn* column) {
    auto* table = qo_cast<QOTableView>(view());
    if (!table || !column) return;
    table->addTableColumn(column);
    // Asked by selector because the data source may be a plain object controller, which has no
    // such method. The column is then added without a binding.
    static const QOSel kBind("bindToTableColumn:");
    if (fDataSource && fDataSource->respondsToSelector(kBind))
        fDataSource->performSelector_withObject(kBind, column);
}

void RV_IBaseTableViewController::setColumnIndexesToResizeToFitContents(QOIndexSet* indexes) {
    if (indexes && _columnIndexesToResizeToFitContents &&
        indexes->isEqualToIndexSet(_columnIndexesToResizeToFitContents.get()))
        return;
    // Loads the view now, because the data source tested below exists only once the view has been
    // configured.
    view();
    // An earlier call started the observation under these same conditions, so a stop is paired
    // with a start.
    if (fDataSource && _columnIndexesToResizeToFitContents &&
        _columnIndexesToResizeToFitContents->count() > 0)
        _arrangedObjectsObserver.StopObserving();
    // The copy keeps a caller who later edits a mutable set from changing the columns behind the
    // controller, and keeps the equality test above meaningful.
    TAutoRef<QOIndexSet*> copy(indexes ? static_cast<QOIndexSet*>(indexes->copy()) : nullptr);
    _columnIndexesToResizeToFitContents = copy.get();
    if (!fDataSource || !indexes || indexes->count() == 0) return;
    // Autoresizing would share out the table's width among the columns again and undo the fitted
    // widths.
    if (QOTableView* table = baseTableViewNoLoad())
        table->setColumnAutoresizingStyle(QOTableViewNoColumnAutoresizing);
    // The controller owns the observer, so a strong capture in its callback would form a cycle and
    // neither would be freed.
    TQOWeakPtr<RV_IBaseTableViewController> weakThis(this);
    const TString& keyPath = TTableViewDataSourceConstants::kArrangedObjectsKeyPath;
    TQORef<RV_TKeyValueObserverGlue> glue = TKeyValueObserver::CreateObserver(
        [weakThis] {
            if (TQORef<RV_IBaseTableViewController> controller = weakThis.LockRef())
                controller->arrangedObjectsChanged();
        },
        {fDataSource.get()}, keyPath);
    // The initial option reports once at registration as well, so a delayed refit is posted
    // besides the immediate one below. The new set has to be stored by this point, since
    // arrangedObjectsChanged returns early when it finds none.
    _arrangedObjectsObserver.StartObservingPriv(glue, fDataSource, keyPath, QOKeyValueObservingOptionInitial);
    updateColumnWidthsToFitContents();
}

void RV_IBaseTableViewController::arrangedObjectsChanged() {
    if (!_columnIndexesToResizeToFitContents || _columnIndexesToResizeToFitContents->count() == 0) return;
    // Cancelling first leaves one refit for a burst: changes at 0, 0.05 and 0.12 s end in a single
    // refit at about 0.22 s, so a long table is not measured for every inserted row.
    TRunAfter::Cancel(_updateColumnWidthsToFitContentsToken, true);
    TQOWeakPtr<RV_IBaseTableViewController> weakThis(this);
    _updateColumnWidthsToFitContentsToken = TRunAfter::PostDetails(0.1, false, [weakThis] {
        if (TQORef<RV_IBaseTableViewController> controller = weakThis.LockRef())
            controller->updateColumnWidthsToFitContents();
    });
}

void RV_IBaseTableViewController::updateColumnWidthsToFitContents() {
    if (!_columnIndexesToResizeToFitContents || _columnIndexesToResizeToFitContents->count() == 0) return;
    // Taken without loading, so a late refit does nothing when there is no table instead of
    // creating a view.
    QOTableView* table = baseTableViewNoLoad();
    if (!table) return;
    // The set may change while cells are made; walk the one taken here.
    TQORef<QOIndexSet> indexes = _columnIndexesToResizeToFitContents;
    for (QOUInteger index : *indexes) {
        if (index >= static_cast<QOUInteger>(table->numberOfColumns())) break;
        // Measuring a long table can autorelease many views and cells. A pool for each column
        // frees them before the next column starts.
        QOAutoreleasePool pool;
        TQORef<QOTableColumn> column = table->_columnAtIndex(static_cast<QOInteger>(index));
        // Starting from the minimum means that a table with no rows shrinks the column to its
        // minimum width.
        double fitted = column->minWidth();
        const bool viewBased = table->isViewBased();
        const bool usesAutoLayout = IsViewUsingAutoLayout(table);
        const QOInteger position = table->columnWithIdentifier(column->identifier());
        const QOInteger rows = table->numberOfRows();
        for (QOInteger row = 0; row < rows; ++row) {
            double width;
            if (viewBased) {
                width = MeasureCellView(table->viewAtColumn_row_makeIfNecessary(position, row, true),
                                        usesAutoLayout);
            } else {
                // A cell-based column reuses its cell for many rows, so the table has to fill it
                // with this row's value before its size means anything.
                QOCell* cell = table->preparedCellAtColumn_row(position, row);
                width = cell ? cell->cellSize().width : 0;
            }
            fitted = std::max(fitted, width);
        }
        // With a minimum of 40 and a maximum of 200, a widest cell of 250 gives 200 and one of 30
        // gives 40. The minimum is applied last, so a minimum of 80 with a maximum of 60 gives 80.
        const double width = std::max(std::min(fitted, column->maxWidth()), column->minWidth());
        // Setting an equal width would make the table lay out its columns again for nothing.
        if (width != column->width()) column->setWidth(width);
    }
}

QOIndexSet* RV_IBaseTableViewController::selectionIndexesForProposedSelection(QOIndexSet* proposed) {
    if (!proposed || proposed->count() == 0) return proposed;
    QOTableView* table = baseTableViewNoLoad();
    if (!table) return proposed;
    const QOInteger rows = table->numberOfRows();
    const QOInteger columns = table->numberOfColumns();
    const bool viewBased = table->isViewBased();
    QOMutableIndexSet* kept = QOMutableIndexSet::indexSet();
    for (QOUInteger index : *proposed) {
        if (index >= static_cast<QOUInteger>(rows)) break; // ascending: every later row is past the end too
        const auto row = static_cast<QOInteger>(index);
        bool vetoed = false;
        // One refusal settles the row, so the cells of the columns after it are not made.
        for (QOInteger column = 0; column < columns && !vetoed; ++column) {
            if (viewBased) {
                // Views are made when needed, so a proposal that reaches rows scrolled out of
                // sight, such as select all, is tested there too.
                vetoed = VetoesSelection(table->viewAtColumn_row_makeIfNecessary(column, row, true));
            } else if (!table->_columnAtIndex(column)->isHidden()) {
                // A hidden column shows no cell, so it holds no control that could refuse.
                QOCell* cell = table->preparedCellAtColumn_row(column, row);
                vetoed = !cell || !cell->isEnabled();
            }
        }
        if (!vetoed) kept->addIndex(index);
    }
    // If rows 2 and 3 are proposed and 3 is refused, the result is row 2. If row 3 is proposed
    // alone, returning an empty set would clear the selection, so the current one is returned
    // instead. Deliberate deselection still works, because an empty proposal has already returned
    // above.
    return kept->count() == 0 ? table->selectedRowIndexes() : kept;
}

void RV_IBaseTableViewController::dealloc() {
    // The observer watches fDataSource, so it has to stop before that reference is dropped.
    _arrangedObjectsObserver.StopObserving();
    TRunAfter::Cancel(_updateColumnWidthsToFitContentsToken, true);
    fDataSource = nullptr;
    RV_TViewController::dealloc();
}

// ---------------------------------------------------------------------------------------------
// RV_TTableViewController

QO_DEFINE_CLASS(RV_TTableViewController, RV_IBaseTableViewController)
QO_ADOPTS(QOTableViewDelegate)
QO_METHOD(tableView_selectionIndexesForProposedSelection, "tableView:selectionIndexesForProposedSelection:")
QO_END_CLASS

const QOClass* RV_TTableViewController::dataSourceClass() const {
    return RV_TTableViewDataSource::Class();
}

RV_TTableViewDataSource* RV_TTableViewController::dataSource() const {
    // Null until the view has been configured, and also when a subclass names an unrelated data
    // source class, so callers test the result.
    return qo_cast<RV_TTableViewDataSource>(_dataSource());
}

RV_TTableView* RV_TTableViewController::tableView() {
    return qo_cast<RV_TTableView>(view());
}

RV_TTableView* RV_TTableViewController::tableViewNoLoad() const {
    return qo_cast<RV_TTableView>(viewNoLoad());
}

void RV_TTableViewController::configureView() {
    RV_IBaseTableViewController::configureView();
    // The base has to run first, since it makes the data source. A table set before that had no
    // data source to be handed to, and receives it here.
    if (RV_TTableViewDataSource* source = dataSource()) source->setTableView(tableViewNoLoad());
}

void RV_TTableViewController::setView(QOView* view) {
    // Held across the base call, which may let the old table go: the data source still has
    // bindings on it to remove.
    TQORef<RV_TTableView> oldTable = tableViewNoLoad();
    if (view == oldTable.get()) return;
    RV_TTableView* newTable = qo_cast<RV_TTableView>(view);
    if (newTable) newTable->setDelegate(this);
    if (oldTable) oldTable->setDelegate(nullptr);
    RV_IBaseTableViewController::setView(view);
    // A view that is not an RV_TTableView arrives here as null, which releases the old table and
    // leaves the data source serving none.
    if (RV_TTableViewDataSource* source = dataSource()) source->setTableView(newTable);
}

QOIndexSet* RV_TTableViewController::tableView_selectionIndexesForProposedSelection(QOTableView*,
                                                                                    QOIndexSet* proposed) {
    return selectionIndexesForProposedSelection(proposed);
}

void RV_TTableViewController::dealloc() {
    // A table does not own its delegate, so one kept alive elsewhere would go on calling a
    // destroyed controller. Both steps come before the base dealloc, which drops the data source.
    if (RV_TTableView* table = tableViewNoLoad()) table->setDelegate(nullptr);
    if (RV_TTableViewDataSource* source = dataSource()) source->setTableView(nullptr);
    RV_IBaseTableViewController::dealloc();
}

// ---------------------------------------------------------------------------------------------
// What the data sources share

namespace RV_TTableDataSourceCommon {

void ReleaseTable(QOTableView* oldTable, std::vector<TKeyValueBinder>& binders) {
    if (oldTable) {
        oldTable->setDataSource(nullptr);
    } else {
        // The table went before the data source: its bindings went with it.
        for (TKeyValueBinder& binder : binders)
            binder.Forget();
    }
    binders.clear();
}

void BindUnlessBound(std::vector<TKeyValueBinder>& binders, QOObject* receiver, QOString* binding,
                     QOObject* dataSource, const TString& keyPath) {
    // The observed object is compared by identity, and the key path is not looked at. A binding
    // found here adds no binder, so ReleaseTable leaves it to whoever made it.
    QODictionary* info = receiver->infoForBinding(binding);
    if (info && info->objectForKey(QOObservedObjectKey) == dataSource) return;
    TKeyValueBinder::Bind(binders, receiver, TString(binding), dataSource, keyPath, nullptr);
}

bool ChangesTable(QOTableView* current, QOTableView* table, const std::vector<TKeyValueBinder>& binders) {
    // Once the served table is destroyed, the weak reference reads null, and asking for null would
    // look like no change. Leftover binders show that there is still something to release.
    return current != table || (!table && !binders.empty());
}

void BindTable(std::vector<TKeyValueBinder>& binders, QOTableView* table, QOObject* dataSource,
               QOString* selectionBinding) {
    // Content is bound ahead of the selection, so the rows are there when the selected indexes
    // arrive.
    BindUnlessBound(binders, table, QOSTR("content"), dataSource,
                    TTableViewDataSourceConstants::kArrangedObjectsKeyPath);
    BindUnlessBound(binders, table, selectionBinding, dataSource, TString(selectionBinding));
    BindUnlessBound(binders, table, QOSTR("sortDescriptors"), dataSource, TString("sortDescriptors"));
}

TString ColumnKeyPath(QOTableColumn* column) {
    // For the identifier "name", keyPathForKey gives "data.name" and the result is
    // "arrangedObjects.data.name". A column without an identifier is treated as having an empty
    // one.
    QOString* identifier = column->identifier() ? column->identifier() : QOSTR("");
    return TString(
        QOSTR("arrangedObjects.")->stringByAppendingString(RV_TTableViewItem::keyPathForKey(identifier)));
}

} // namespace RV_TTableDataSourceCommon

// ---------------------------------------------------------------------------------------------
// RV_TTableViewDataSource

QO_DEFINE_CLASS(RV_TTableViewDataSource, QOArrayController)
QO_ADOPTS(QOTableViewDataSource)
QO_METHOD(bindToTableColumn, "bindToTableColumn:")
QO_METHOD(unbindFromTableColumn, "unbindFromTableColumn:")
QO_METHOD(clear, "clear")
QO_METHOD(tableView_validateDrop_proposedRow_proposedDropOperation,
          "tableView:validateDrop:proposedRow:proposedDropOperation:")
QO_METHOD(tableView_acceptDrop_row_dropOperation, "tableView:acceptDrop:row:dropOperation:")
QO_END_CLASS

RV_TTableViewDataSource* RV_TTableViewDataSource::initWithContent(QOObject* content) {
    TAutoRef<QOMutableArray*> empty(content ? nullptr : QOMutableArray::newMutableArray());
    QOArrayController::initWithContent(content ? content : empty.get());
    setAutomaticallyRearrangesObjects(true);
    // An object made in code gets no awakeFromNib, so both hooks run here, after the content is in
    // place.
    initCommon();
    awakeCommon();
    return this;
}

RV_TTableViewDataSource* RV_TTableViewDataSource::initWithCoder(QOCoder* coder) {
    QOArrayController::initWithCoder(coder);
    // Outlets are not connected while an archive is being decoded, so awakeCommon waits for
    // awakeFromNib.
    initCommon();
    return this;
}

void RV_TTableViewDataSource::awakeFromNib() {
    QOArrayController::awakeFromNib();
    awakeCommon();
}

void RV_TTableViewDataSource::setTableView(RV_TTableView* table) {
    // The strong reference keeps the old table alive while its bindings are undone, and is null if
    // the table has already gone.
    TQORef<RV_TTableView> old = _weakTableView.LockRef();
    if (!RV_TTableDataSourceCommon::ChangesTable(old, table, _keyValueBinders)) return;
    RV_TTableDataSourceCommon::ReleaseTable(old, _keyValueBinders);
    _weakTableView = table;
    if (!table) return;
    RV_TTableDataSourceCommon::BindTable(_keyValueBinders, table, this, QOSTR("selectionIndexes"));
    // A view-based table shows its values through its cell views, so column bindings are for
    // cell-based tables. The loop walks a copy holding strong references, so a change to the
    // table's column list during binding cannot disturb it.
    if (!table->isViewBased())
        for (const auto& column :
             std::vector<TQORef<QOTableColumn>>(table->_tableColumns().begin(), table->_tableColumns().end()))
            bindToTableColumn(column.get());
    // Comes after the bindings, so the table does not turn to this object while it is half set up.
    table->setDataSource(this);
}

namespace {

// A pop-up cell displays one of its own menu items, so its row stores the index of that item;
// other cells take the stored value itself.
QOString* ColumnBindingName(QOTableColumn* column) {
    return qo_cast<QOPopUpButtonCell>(column->dataCell()) ? QOSelectedIndexBinding : QOValueBinding;
}

} // namespace

void RV_TTableViewDataSource::bindToTableColumn(QOTableColumn* column) {
    if (!column) return;
    // The binding that would be made is the one tested, so a pop-up column is not bound twice
    // either.
    RV_TTableDataSourceCommon::BindUnlessBound(_keyValueBinders, column, ColumnBindingName(column), this,
                                               RV_TTableDataSourceCommon::ColumnKeyPath(column));
}

void RV_TTableViewDataSource::unbindFromTableColumn(QOTableColumn* column) {
    // The binding name is worked out afresh from the data cell, so the column needs the same kind
    // of cell it had when it was bound.
    if (column) column->unbind(ColumnBindingName(column));
}

void RV_TTableViewDataSource::clear() {
    // The present array may belong to the caller who supplied it, so it is replaced rather than
    // emptied.
    TAutoRef<QOMutableArray*> empty(QOMutableArray::newMutableArray());
    setContent(empty.get());
}

QODragOperation RV_TTableViewDataSource::tableView_validateDrop_proposedRow_proposedDropOperation(
    QOTableView*, QODraggingInfo*, QOInteger, QOTableViewDropOperation) {
    return QODragOperationNone;
}

bool RV_TTableViewDataSource::tableView_acceptDrop_row_dropOperation(QOTableView*, QODraggingInfo*, QOInteger,
                                                                     QOTableViewDropOperation) {
    return false;
}

void RV_TTableViewDataSource::dealloc() {
    // The bindings refer to this object, so they have to end while it is still whole, before the
    // base dealloc.
    setTableView(nullptr);
    QOArrayController::dealloc();
}

// ---------------------------------------------------------------------------------------------
// RV_TTableViewItem

QO_DEFINE_CLASS(RV_TTableViewItem, QOObject)
QO_READONLY_PROPERTY("data", data)
QO_END_CLASS

RV_TTableViewItem* RV_TTableViewItem::init() {
    TAutoRef<QOMutableDictionary*> data(QOMutableDictionary::newMutableDictionary());
    _data = data.get();
    return this;
}

QOObject* RV_TTableViewItem::copy() const {
    // Creating through qoClass lets a subclass copy as itself. Its own init runs first, and the
    // entries that init made are then replaced by this item's.
    auto* item = static_cast<RV_TTableViewItem*>(qoClass()->createInstance());
    item->init();
    item->_data->setDictionary(_data);
    return item;
}

QOObject* RV_TTableViewItem::objectForKey(const QOString* key) const {
    // A null key reads as no value, and in the two methods below it turns the call into a no-op.
    return key ? _data->objectForKey(key) : nullptr;
}

void RV_TTableViewItem::setObject_forKey(QOObject* object, const QOString* key) {
    if (key) _data->setObject_forKey(object, key);
}

void RV_TTableViewItem::removeObjectForKey(const QOString* key) {
    if (key) _data->removeObjectForKey(key);
}

QOString* RV_TTableViewItem::keyPathForKey(const QOString* key) {
    return QOSTR("data.")->stringByAppendingString(key ? key : QOSTR(""));
}
