// Table views, the model side: data source and delegate, columns, rows and their geometry, the
// realised rows and their reuse, tiling, and row changes with their animations. Selection, mouse,
// keys, type-select, drops and drawing are in QOTableViewEvents.cpp.
#include "Platform/Toolkit/QOTableView.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOSortDescriptor.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/Toolkit/QOAnimationContext.h"
#include "Platform/Toolkit/QOClipView.h"
#include "Platform/Toolkit/QOCoder.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOTableCellView.h"
#include "Platform/Toolkit/QOTableHeaderView.h"
#include "Platform/Toolkit/QOTableSupport.h"
#include "Platform/Toolkit/QOTableViewPrivate.h"
#include "Platform/Toolkit/QOTableViewRowUpdates.h"
#include "Platform/Toolkit/QOViewController.h"
#include "Platform/Toolkit/QOWindow.h"

#include <algorithm>
#include <cmath>

using QOTableSupport::Log;
using QOTableSupport::Text;

// Climbs from cls through its superclasses and returns the first class object that is a
// QOTableViewClass, so a subclass without a table class object of its own finds its ancestor's. A
// null class, or a chain with no such object, gives null, which the caller has to test.
const QOTableViewClass* QOTableViewClass::Of(const QOClass* cls) {
    for (const QOClass* c = cls; c; c = c->superclass())
        if (auto* tc = dynamic_cast<const QOTableViewClass*>(c)) return tc;
    return nullptr;
}

QO_DEFINE_PROTOCOL(QOTableViewDataSource, {})
QO_DEFINE_PROTOCOL(QOTableViewDelegate, {})

QO_DEFINE_CLASS_META(QOTableView, QOControl, QOTableViewClass, ::qo_detail::InheritTypeID)
QO_PROPERTY("content", content, setContent)
QO_PROPERTY("selectionIndexes", selectionIndexes, setSelectionIndexes)
QO_PROPERTY("sortDescriptors", sortDescriptors, setSortDescriptors)
QO_READONLY_PROPERTY("intercellSpacing", intercellSpacing)
QO_EXPOSED_BINDING("content")
QO_EDITABLE_BINDING("selectionIndexes")
QO_EDITABLE_BINDING("sortDescriptors")
QO_METHOD(moveUp, "moveUp:")
QO_METHOD(moveDown, "moveDown:")
QO_METHOD(moveUpAndModifySelection, "moveUpAndModifySelection:")
QO_METHOD(moveDownAndModifySelection, "moveDownAndModifySelection:")
QO_METHOD(scrollPageUp, "scrollPageUp:")
QO_METHOD(scrollPageDown, "scrollPageDown:")
QO_METHOD(scrollToBeginningOfDocument, "scrollToBeginningOfDocument:")
QO_METHOD(scrollToEndOfDocument, "scrollToEndOfDocument:")
QO_METHOD(selectAll, "selectAll:")
QO_METHOD(deselectAll, "deselectAll:")
QO_METHOD(_clipViewBoundsDidChange, "_clipViewBoundsDidChange:")
QO_END_CLASS

namespace {

// The shared selector table and protocol casts (QOTableViewRowUpdates.h), under this file's names.
constexpr auto S = &QOTableRowUpdates::TableSel;
// Both casts give null for an object that does not implement the C++ protocol. The calls further
// down then fall back to sending the selector by name, so a delegate or data source can take
// either form.
constexpr auto DelegateOf = &QOTableRowUpdates::TableDelegateOf;
constexpr auto DataSourceOf = &QOTableRowUpdates::TableDataSourceOf;

double Lerp(double a, double b, double t) {
    return a + (b - a) * t;
}

QORect LerpRect(QORect a, QORect b, double t) {
    return QOMakeRect(Lerp(a.origin.x, b.origin.x, t), Lerp(a.origin.y, b.origin.y, t),
                      Lerp(a.size.width, b.size.width, t), Lerp(a.size.height, b.size.height, t));
}

// The key of a reuse queue. It holds the characters and not the string object, so two equal
// identifiers share one queue.
std::u16string Key(const QOString* identifier) {
    return identifier ? std::u16string(identifier->view()) : std::u16string();
}

// Gives the animation context only while a grouping is open. Without one the result is null and
// moveRowView sets frames at once, so row changes animate just when the caller opened a group.
QOAnimationContext* OpenGroup() {
    return QOAnimationContext::groupingDepth() > 0 ? QOAnimationContext::currentContext() : nullptr;
}

// The ranges of an index set, in increasing order.
std::vector<QORange> RangesOf(const QOIndexSet* set) {
    // A null set counts as empty, so the callers can loop over the result without a test.
    return set ? set->ranges() : std::vector<QORange>{};
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Creation

QOTableView::QOTableView() : fImpl(std::make_unique<Impl>(this)) {
    // The sets are made here and not on first use because later code calls them without a null
    // test, for example fSelectedRows->lastIndex() in _trimToRowCount.
    fSelectedRows = QOIndexSet::indexSet();
    fHiddenRows = QOStrong<QOMutableIndexSet>::Adopt(QOMutableIndexSet::newMutableIndexSet());
    fImpl->unknownHeights = QOStrong<QOMutableIndexSet>::Adopt(QOMutableIndexSet::newMutableIndexSet());
    fImpl->groupRowsUnasked = QOStrong<QOMutableIndexSet>::Adopt(QOMutableIndexSet::newMutableIndexSet());
    fImpl->inserted = QOStrong<QOMutableIndexSet>::Adopt(QOMutableIndexSet::newMutableIndexSet());
    fSortDescriptors = QOArray::array();
}

QOTableView::~QOTableView() = default;

// Gives a new table its default header, as wide as the table and 24 points high. Going through
// setHeaderView sets the header's back-pointer; the header gets its place in a scroll view later,
// in viewDidMoveToSuperview.
static void CommonInit(QOTableView* table) {
    QORect frame = table->frame();
    auto header = QOStrong<QOTableHeaderView>::Adopt(static_cast<QOTableHeaderView*>(
        (new QOTableHeaderView)->initWithFrame({{0, 0}, {frame.size.width, 24}})));
    table->setHeaderView(header);
}

QOTableView* QOTableView::initWithFrame(QORect frame) {
    QOControl::initWithFrame(frame);
    CommonInit(this);
    return this;
}

QOTableView* QOTableView::initWithCoder(QOCoder* coder) {
    // The view's decoding runs initWithFrame (this class's), which makes the cell and header.
    QOView::initWithCoder(coder);
    // Past this point each key is optional, and a value that is absent leaves what initialisation
    // set. The values go through the setters, so a row height that is not positive is refused and
    // the columns get their back-pointer. Entries that are not table columns are skipped.
    if (!coder) return this;
    if (coder->containsValueForKey(QOSTR("rowHeight")))
        setRowHeight(coder->decodeDoubleForKey(QOSTR("rowHeight")));
    if (coder->containsValueForKey(QOSTR("viewBased")))
        _setViewBased(coder->decodeBoolForKey(QOSTR("viewBased")));
    if (coder->containsValueForKey(QOSTR("allowsMultipleSelection")))
        setAllowsMultipleSelection(coder->decodeBoolForKey(QOSTR("allowsMultipleSelection")));
    if (coder->containsValueForKey(QOSTR("allowsEmptySelection")))
        setAllowsEmptySelection(coder->decodeBoolForKey(QOSTR("allowsEmptySelection")));
    if (auto* columns = QOAsKind<QOArray>(coder->decodeObjectForKey(QOSTR("columns"))))
        for (QOUInteger i = 0; i < columns->count(); i++)
            if (auto* column = QOAsKind<QOTableColumn>(columns->objectAtIndex(i))) addTableColumn(column);
    return this;
}

// Cuts the links that point back at the table before the base class tears it down: the
// notifications it observes, the delegate's registration for its notifications, the running row
// animations, and the back-pointers of columns and header. A column or header may outlive the
// table through another holder, and it would otherwise keep a dangling pointer.
void QOTableView::dealloc() {
    QONotificationCenter* center = QONotificationCenter::defaultCenter();
    center->removeObserver(this);
    if (QOStrong<QOObject> d = fImpl->registeredDelegate.lock())
        center->removeObserver_name_object(d.get(), nullptr, this);
    for (auto& [view, run] : fImpl->runs)
        QOAnimationEngine::shared()->cancel(run.id);
    fImpl->runs.clear();
    // Walks a copy of the list, so the loop does not depend on fColumns staying unchanged while
    // the columns are detached.
    for (QOTableColumn* column : std::vector<QOTableColumn*>(fColumns.begin(), fColumns.end()))
        column->setTableView(nullptr);
    if (fHeaderView) fHeaderView->setTableView(nullptr);
    QOControl::dealloc();
}

bool QOTableView::_isCompatibleWithResponsiveScrolling() const {
    const QOTableViewClass* cls = QOTableViewClass::Of(qoClass());
    return cls && cls->isCompatibleWithResponsiveScrolling();
}

// ---------------------------------------------------------------------------------------------
// Data source and delegate

QOObject* QOTableView::dataSource() const {
    return fDataSource.lock().get();
}

QOObject* QOTableView::delegate() const {
    return fDelegate.lock().get();
}

// The cached answers are refreshed here although reloadData refreshes them too, because reloadData
// can be deferred until a row-making pass ends, and until then the table must not call the new
// source by the former one's answers. Setting the same object again does nothing. With a null
// source the rows come from the content array or the columns' bindings.
void QOTableView::setDataSource(QOObject* dataSource) {
    if (dataSource == this->dataSource()) return;
    fDataSource = dataSource;
    _cacheRespondsToSelectors();
    reloadData();
}

// Moves the notification registration from the old delegate to the new one, refreshes the cached
// answers, then throws away the realised views and the group-row answers, as both came from the
// old delegate. The order matters for the cache: recycling and reloading ask fImpl->answers what
// the delegate implements.
void QOTableView::setDelegate(QOObject* delegate) {
    QOStrong<QOObject> old = fDelegate.lock();
    if (delegate == old.get()) return;
    QONotificationCenter* center = QONotificationCenter::defaultCenter();
    // The null name covers every notification and the last argument limits the removal to those of
    // this table, so what the old delegate observes from other objects stays registered.
    if (QOStrong<QOObject> registered = fImpl->registeredDelegate.lock())
        center->removeObserver_name_object(registered.get(), nullptr, this);
    fDelegate = delegate;
    fImpl->registeredDelegate = delegate;
    // A delegate is registered just for the selectors it implements, since the centre sends the
    // selector without asking first. The table is the sender to listen to, so another table's
    // notifications do not reach this delegate through here.
    if (delegate)
        for (auto& [name, selector] : _delegateNotifications())
            if (delegate->respondsToSelector(QOSel(selector)))
                center->addObserver_selector_name_object(delegate, QOSel(selector), name, this);
    _cacheRespondsToSelectors();
    // The views came from the old delegate: make them again.
    fImpl->recycleAll();
    fImpl->groupRowsValid = false;
    reloadData();
}

// Pairs notification names with the delegate selectors that hear them. The names have to match
// what _selectionDidChangeNotificationName and its sibling methods return, because the table posts
// with those and setDelegate registers with these.
std::vector<std::pair<QOString*, const char*>> QOTableView::_delegateNotifications() const {
    return {{QOTableViewSelectionDidChangeNotification, "tableViewSelectionDidChange:"},
            {QOTableViewSelectionIsChangingNotification, "tableViewSelectionIsChanging:"},
            {QOTableViewColumnDidMoveNotification, "tableViewColumnDidMove:"},
            {QOTableViewColumnDidResizeNotification, "tableViewColumnDidResize:"}};
}

// Asks both objects once which selectors they answer and keeps the results, so that calls made per
// row or per cell test a flag. The flags are a snapshot: after an object changes they are wrong
// until this runs again, which is why both setters and reloadData call it. A null or released
// object answers false to everything.
void QOTableView::_cacheRespondsToSelectors() {
    QOStrong<QOObject> d = fDelegate.lock();
    QOStrong<QOObject> s = fDataSource.lock();
    const QOTableRowUpdates::TableSelectors& sel = S();
    QOTableViewAnswers& a = fImpl->answers;
    a.view = QOTableSupport::Answers(d, sel.view);
    a.rowView = QOTableSupport::Answers(d, sel.rowView);
    a.didAddRowView = QOTableSupport::Answers(d, sel.didAdd);
    a.didRemoveRowView = QOTableSupport::Answers(d, sel.didRemove);
    a.height = QOTableSupport::Answers(d, sel.height);
    a.groupRow = QOTableSupport::Answers(d, sel.groupRow);
    a.willDisplayCell = QOTableSupport::Answers(d, sel.willDisplay);
    a.selectionShouldChange = QOTableSupport::Answers(d, sel.selectionShouldChange);
    a.shouldSelect = QOTableSupport::Answers(d, sel.shouldSelect);
    a.selectionIndexes = QOTableSupport::Answers(d, sel.selectionIndexes);
    a.typeSelectString = QOTableSupport::Answers(d, sel.typeSelectString);
    a.shouldTypeSelect = QOTableSupport::Answers(d, sel.shouldTypeSelect);
    a.shouldEdit = QOTableSupport::Answers(d, sel.shouldEdit);
    a.shouldReorder = QOTableSupport::Answers(d, sel.shouldReorder);
    a.didClickColumn = QOTableSupport::Answers(d, sel.didClick);
    a.didDragColumn = QOTableSupport::Answers(d, sel.didDrag);
    a.sizeToFitColumn = QOTableSupport::Answers(d, sel.sizeToFit);
    a.rows = QOTableSupport::Answers(s, sel.rows);
    a.value = QOTableSupport::Answers(s, sel.value);
    a.setValue = QOTableSupport::Answers(s, sel.setValue);
    a.sortChanged = QOTableSupport::Answers(s, sel.sortChanged);
    a.validateDrop = QOTableSupport::Answers(s, sel.validateDrop);
    a.acceptDrop = QOTableSupport::Answers(s, sel.acceptDrop);
    // Either way of writing rows is enough, so one flag stands for both selectors.
    a.writesRows = QOTableSupport::Answers(s, sel.writer) || QOTableSupport::Answers(s, sel.writeRows);
}

// -- The sources of rows (the outline answers them from its tree).

QOInteger QOTableView::_numberOfRowsFromSource() {
    // The sources are tried in a fixed order: the content array, the data source, then the first
    // column whose binding gives a count of zero or more. A column without a bound count answers
    // below zero and is passed over. With none of them the table has no rows.
    if (fContent) return static_cast<QOInteger>(fContent->count());
    if (fImpl->answers.rows) {
        // The lock keeps the source alive for the length of the call. The weak reference can be
        // empty although the cached flag is still true, so the code tests the object again before
        // it sends the selector. The delegate and data source calls below follow the same pattern.
        QOStrong<QOObject> s = fDataSource.lock();
        if (auto* p = DataSourceOf(s)) return p->numberOfRowsInTableView(this);
        if (s) return s->performSelector_withObject(S().rows, this).asInt();
    }
    for (const QOStrong<QOTableColumn>& column : fColumns)
        if (QOInteger count = column->_boundRowCount(); count >= 0) return count;
    return 0;
}

QOObject* QOTableView::_objectValueForColumn_row(QOTableColumn* column, QOInteger row) {
    // Rows are checked against the count the table last took, so a source is not asked for a row
    // the table does not show.
    if (row < 0 || row >= fNumberOfRows) return nullptr;
    // The array is checked on its own as well, because it may hold fewer objects than
    // fNumberOfRows when it was changed without a reload.
    if (fContent)
        return static_cast<QOUInteger>(row) < fContent->count()
                   ? fContent->objectAtIndex(static_cast<QOUInteger>(row))
                   : nullptr;
    if (fImpl->answers.value) {
        QOStrong<QOObject> s = fDataSource.lock();
        if (auto* p = DataSourceOf(s)) return p->tableView_objectValueForTableColumn_row(this, column, row);
        QOArg args[] = {QOArg(this), QOArg(column), QOArg(row)};
        if (s) return s->performSelectorWithArguments(S().value, args, 3).asObject();
    }
    return column ? column->_boundValueForRow(row) : nullptr;
}

QOObject* QOTableView::_cellValueForColumn_row(QOTableColumn* column, QOInteger row) {
    // For drawing and type-select a column's own value binding wins over the content array and the
    // data source. Cell views get _objectValueForColumn_row instead, which puts the binding last.
    if (column && column->_hasValueBinding()) return column->_boundValueForRow(row);
    return _objectValueForColumn_row(column, row);
}

// A delegate that answers the view selector decides alone: its null means an empty cell, with no
// fall-back to the identifier. Without such a delegate the column's identifier names the queue or
// builder that supplies the view. The column is null when realise asks for the full-width view of
// a group row.
QOView* QOTableView::_viewForColumn_row(QOTableColumn* column, QOInteger row) {
    if (fImpl->answers.view) {
        QOStrong<QOObject> d = fDelegate.lock();
        if (auto* p = DelegateOf(d)) return p->tableView_viewForTableColumn_row(this, column, row);
        QOArg args[] = {QOArg(this), QOArg(column), QOArg(row)};
        if (d) return static_cast<QOView*>(d->performSelectorWithArguments(S().view, args, 3).asObject());
        return nullptr;
    }
    if (column && column->identifier()) return makeViewWithIdentifier_owner(column->identifier(), delegate());
    return nullptr;
}

// Null is an ordinary answer: realise then takes a row view from its own queue or makes one.
QOTableRowView* QOTableView::_rowViewForRow(QOInteger row) {
    if (!fImpl->answers.rowView) return nullptr;
    QOStrong<QOObject> d = fDelegate.lock();
    if (auto* p = DelegateOf(d)) return p->tableView_rowViewForRow(this, row);
    if (!d) return nullptr;
    return QOAsKind<QOTableRowView>(
        d->performSelector_withObject_withObject(S().rowView, this, row).asObject());
}

void QOTableView::_didAddRowView_forRow(QOTableRowView* rowView, QOInteger row) {
    if (!fImpl->answers.didAddRowView) return;
    QOStrong<QOObject> d = fDelegate.lock();
    if (auto* p = DelegateOf(d)) return p->tableView_didAddRowView_forRow(this, rowView, row);
    QOArg args[] = {QOArg(this), QOArg(rowView), QOArg(row)};
    if (d) d->performSelectorWithArguments(S().didAdd, args, 3);
}

void QOTableView::_didRemoveRowView_forRow(QOTableRowView* rowView, QOInteger row) {
    if (!fImpl->answers.didRemoveRowView) return;
    QOStrong<QOObject> d = fDelegate.lock();
    if (auto* p = DelegateOf(d)) return p->tableView_didRemoveRowView_forRow(this, rowView, row);
    QOArg args[] = {QOArg(this), QOArg(rowView), QOArg(row)};
    if (d) d->performSelectorWithArguments(S().didRemove, args, 3);
}

bool QOTableView::_delegateAnswersHeights() const {
    return fImpl->answers.height;
}

// Gives the delegate's answer unchecked; the callers raise negative heights to zero before they
// store them. If the delegate is gone the standard row height stands in.
double QOTableView::_heightOfRowFromDelegate(QOInteger row) {
    QOStrong<QOObject> d = fDelegate.lock();
    if (auto* p = DelegateOf(d)) return p->tableView_heightOfRow(this, row);
    if (!d) return fRowHeight;
    return d->performSelector_withObject_withObject(S().height, this, row).asDouble();
}

bool QOTableView::_delegateAnswersGroupRows() const {
    return fImpl->answers.groupRow;
}

bool QOTableView::_isGroupRowFromDelegate(QOInteger row) {
    QOStrong<QOObject> d = fDelegate.lock();
    if (auto* p = DelegateOf(d)) return p->tableView_isGroupRow(this, row);
    if (!d) return false;
    return d->performSelector_withObject_withObject(S().groupRow, this, row).asBool();
}

// Fills one value per row, counted from the start of the range: rows 5 to 7 go into heights[0] to
// heights[2]. The caller must provide room for rows.length values.
void QOTableView::_heightsOfRowsFromDelegate(QORange rows, double* heights) {
    for (QOUInteger r = rows.location; r < QOMaxRange(rows); r++)
        heights[r - rows.location] = _heightOfRowFromDelegate(static_cast<QOInteger>(r));
}

// Appends the group rows to what the list already holds, in ascending order. ensureGroupRows
// relies on that order when it merges the new part with the old one.
void QOTableView::_groupRowsFromDelegate(QORange rows, std::vector<QOInteger>& groupRows) {
    for (QOUInteger r = rows.location; r < QOMaxRange(rows); r++)
        if (_isGroupRowFromDelegate(static_cast<QOInteger>(r))) groupRows.push_back(static_cast<QOInteger>(r));
}

bool QOTableView::_delegateAnswersViews() const {
    return fImpl->answers.view;
}

void QOTableView::_willDisplayCell_forColumn_row(QOCell* cell, QOTableColumn* column, QOInteger row) {
    if (!fImpl->answers.willDisplayCell) return;
    QOStrong<QOObject> d = fDelegate.lock();
    if (auto* p = DelegateOf(d))
        return p->tableView_willDisplayCell_forTableColumn_row(this, cell, column, row);
    QOArg args[] = {QOArg(this), QOArg(cell), QOArg(column), QOArg(row)};
    if (d) d->performSelectorWithArguments(S().willDisplay, args, 4);
}

// Permission questions are answered yes when the delegate does not implement them or is gone, so a
// table without a delegate works normally. The same holds for the should-select, type-select, edit
// and reorder questions below.
bool QOTableView::_selectionShouldChange() {
    if (!fImpl->answers.selectionShouldChange) return true;
    QOStrong<QOObject> d = fDelegate.lock();
    if (auto* p = DelegateOf(d)) return p->selectionShouldChangeInTableView(this);
    return !d || d->performSelector_withObject(S().selectionShouldChange, this).asBool();
}

bool QOTableView::_delegateAnswersShouldSelectRow() const {
    return fImpl->answers.shouldSelect;
}

bool QOTableView::_shouldSelectRow(QOInteger row) {
    if (!fImpl->answers.shouldSelect) return true;
    QOStrong<QOObject> d = fDelegate.lock();
    if (auto* p = DelegateOf(d)) return p->tableView_shouldSelectRow(this, row);
    return !d || d->performSelector_withObject_withObject(S().shouldSelect, this, row).asBool();
}

// Without an answering delegate the proposal passes unchanged. The delegate's result may be null,
// also when it returns something that is not an index set, so the caller has to allow for that.
QOIndexSet* QOTableView::_selectionIndexesForProposedSelection(QOIndexSet* proposed) {
    if (!fImpl->answers.selectionIndexes) return proposed;
    QOStrong<QOObject> d = fDelegate.lock();
    if (auto* p = DelegateOf(d)) return p->tableView_selectionIndexesForProposedSelection(this, proposed);
    if (!d) return proposed;
    return QOAsKind<QOIndexSet>(
        d->performSelector_withObject_withObject(S().selectionIndexes, this, proposed).asObject());
}

QOString* QOTableView::_typeSelectStringForColumn_row(QOTableColumn* column, QOInteger row) {
    if (fImpl->answers.typeSelectString) {
        QOStrong<QOObject> d = fDelegate.lock();
        if (auto* p = DelegateOf(d))
            return p->tableView_typeSelectStringForTableColumn_row(this, column, row);
        QOArg args[] = {QOArg(this), QOArg(column), QOArg(row)};
        if (d)
            return QOAsKind<QOString>(
                d->performSelectorWithArguments(S().typeSelectString, args, 3).asObject());
        return nullptr;
    }
    // The cell's string: the row's value, else the text field of a realised cell view.
    if (QOString* text = QOTableSupport::TextOfValue(_cellValueForColumn_row(column, row))) return text;
    // A null column falls back to the first one. The view is looked up without being made, so
    // type-select does not realise rows: a row outside the realised ones that has no text value
    // gives null.
    QOInteger c = column ? columnWithIdentifier(column->identifier()) : 0;
    if (auto* cellView = QOAsKind<QOTableCellView>(viewAtColumn_row_makeIfNecessary(c, row, false)))
        if (QOControl* field = cellView->_textFieldControl()) return field->stringValue();
    return nullptr;
}

bool QOTableView::_shouldTypeSelectForEvent_withString(QOEvent* event, QOString* string) {
    if (!fImpl->answers.shouldTypeSelect) return true;
    QOStrong<QOObject> d = fDelegate.lock();
    if (auto* p = DelegateOf(d))
        return p->tableView_shouldTypeSelectForEvent_withCurrentSearchString(this, event, string);
    QOArg args[] = {QOArg(this), QOArg(event), QOArg(string)};
    return !d || d->performSelectorWithArguments(S().shouldTypeSelect, args, 3).asBool();
}

bool QOTableView::_shouldEditColumn_row(QOTableColumn* column, QOInteger row) {
    if (!fImpl->answers.shouldEdit) return true;
    QOStrong<QOObject> d = fDelegate.lock();
    if (auto* p = DelegateOf(d)) return p->tableView_shouldEditTableColumn_row(this, column, row);
    QOArg args[] = {QOArg(this), QOArg(column), QOArg(row)};
    return !d || d->performSelectorWithArguments(S().shouldEdit, args, 3).asBool();
}

bool QOTableView::_shouldReorderColumn_toColumn(QOInteger from, QOInteger to) {
    if (!fImpl->answers.shouldReorder) return true;
    QOStrong<QOObject> d = fDelegate.lock();
    if (auto* p = DelegateOf(d)) return p->tableView_shouldReorderColumn_toColumn(this, from, to);
    QOArg args[] = {QOArg(this), QOArg(from), QOArg(to)};
    return !d || d->performSelectorWithArguments(S().shouldReorder, args, 3).asBool();
}

void QOTableView::_didClickTableColumn(QOTableColumn* column) {
    if (!fImpl->answers.didClickColumn) return;
    QOStrong<QOObject> d = fDelegate.lock();
    if (auto* p = DelegateOf(d)) return p->tableView_didClickTableColumn(this, column);
    if (d) d->performSelector_withObject_withObject(S().didClick, this, column);
}

void QOTableView::_didDragTableColumn(QOTableColumn* column) {
    if (!fImpl->answers.didDragColumn) return;
    QOStrong<QOObject> d = fDelegate.lock();
    if (auto* p = DelegateOf(d)) return p->tableView_didDragTableColumn(this, column);
    if (d) d->performSelector_withObject_withObject(S().didDrag, this, column);
}

// The width alone cannot tell a delegate that said 0 from one that was not asked, so the flag
// reports which it was. It is set in both cases before the method returns.
double QOTableView::_sizeToFitWidthOfColumn(QOInteger column, bool* answered) {
    *answered = fImpl->answers.sizeToFitColumn;
    if (!*answered) return 0;
    QOStrong<QOObject> d = fDelegate.lock();
    if (auto* p = DelegateOf(d)) return p->tableView_sizeToFitWidthOfColumn(this, column);
    return d ? d->performSelector_withObject_withObject(S().sizeToFit, this, column).asDouble() : 0;
}

void QOTableView::_sortDescriptorsDidChange(QOArray* oldDescriptors) {
    if (!fImpl->answers.sortChanged) return;
    QOStrong<QOObject> s = fDataSource.lock();
    if (auto* p = DataSourceOf(s)) return p->tableView_sortDescriptorsDidChange(this, oldDescriptors);
    if (s) s->performSelector_withObject_withObject(S().sortChanged, this, oldDescriptors);
}

// A source that does not validate drops refuses them, the opposite default to the permission
// questions above: the table must not accept data that nothing is going to handle.
// _acceptDrop_row_operation follows with false.
QODragOperation QOTableView::_validateDrop_row_operation(QODraggingInfo* info, QOInteger row,
                                                         QOTableViewDropOperation operation) {
    if (!fImpl->answers.validateDrop) return QODragOperationNone;
    QOStrong<QOObject> s = fDataSource.lock();
    if (auto* p = DataSourceOf(s))
        return p->tableView_validateDrop_proposedRow_proposedDropOperation(this, info, row, operation);
    QOArg args[] = {QOArg(this), QOArg(QOObjectOf(info)), QOArg(row), QOArg(operation)};
    return s ? static_cast<QODragOperation>(
                   s->performSelectorWithArguments(S().validateDrop, args, 4).asInt())
             : QODragOperationNone;
}

bool QOTableView::_acceptDrop_row_operation(QODraggingInfo* info, QOInteger row,
                                            QOTableViewDropOperation operation) {
    if (!fImpl->answers.acceptDrop) return false;
    QOStrong<QOObject> s = fDataSource.lock();
    if (auto* p = DataSourceOf(s))
        return p->tableView_acceptDrop_row_dropOperation(this, info, row, operation);
    QOArg args[] = {QOArg(this), QOArg(QOObjectOf(info)), QOArg(row), QOArg(operation)};
    return s && s->performSelectorWithArguments(S().acceptDrop, args, 4).asBool();
}

bool QOTableView::_dataSourceWritesRows() const {
    return fImpl->answers.writesRows;
}

QOString* QOTableView::_selectionDidChangeNotificationName() const {
    return QOTableViewSelectionDidChangeNotification;
}
QOString* QOTableView::_selectionIsChangingNotificationName() const {
    return QOTableViewSelectionIsChangingNotification;
}
QOString* QOTableView::_columnDidMoveNotificationName() const {
    return QOTableViewColumnDidMoveNotification;
}
QOString* QOTableView::_columnDidResizeNotificationName() const {
    return QOTableViewColumnDidResizeNotification;
}

double QOTableView::_leadingInsetForColumn_row(QOInteger, QOInteger) {
    return 0;
}

double QOTableView::_leadingInsetForGroupRow(QOInteger) {
    return 0;
}

void QOTableView::_decorateRowView_forRow(QOTableRowView*, QOInteger) {}

bool QOTableView::_handleHorizontalArrow(QOEvent*, bool) {
    return false;
}

// Compares the source's count with the one the table reached by adding and removing rows.
// finishBatch reloads on false. For example, a table of 10 rows told to insert 2 expects 12; a
// source that still answers 10 gets the log message and a reload.
bool QOTableView::_verifyRowCount() {
    QOInteger answered = _numberOfRowsFromSource();
    if (answered == fNumberOfRows) return true;
    QOLogError(Log(), "The table's data source answers " + Text(answered) +
                          " rows after an update that leaves " + Text(fNumberOfRows) + "; the table reloads");
    return false;
}

// ---------------------------------------------------------------------------------------------
// Bindings

void QOTableView::setContent(QOArray* content) {
    // There is no test for the same array, so setting it again after changing it in place still
    // reloads the table.
    QOChangeValueForKey(this, QOSTR("content"), [&] { fContent = content; });
    reloadData();
}

void QOTableView::setSelectionIndexes(QOIndexSet* indexes) {
    // Null means an empty selection. Passing false replaces the current selection instead of
    // extending it.
    selectRowIndexes_byExtendingSelection(indexes ? indexes : QOIndexSet::indexSet(), false);
}

QOArray* QOTableView::sortDescriptors() const {
    return fSortDescriptors.get();
}

// Null becomes an empty array, so the stored value is not null and can be compared. Equal
// descriptors return early, which spares the data source a sort and ends a round trip through a
// two-way binding.
void QOTableView::setSortDescriptors(QOArray* descriptors) {
    QOArray* next = descriptors ? descriptors : QOArray::array();
    if (fSortDescriptors && fSortDescriptors->isEqual(next)) return;
    // Keeps the former array alive past the assignment, because the data source is handed it
    // afterwards to compare with the new one.
    QOStrong<QOArray> old = fSortDescriptors;
    QOChangeValueForKey(this, QOSTR("sortDescriptors"), [&] { fSortDescriptors = next; });
    if (fHeaderView) fHeaderView->setNeedsDisplay(true);
    _sortDescriptorsDidChange(old.get());
}

// ---------------------------------------------------------------------------------------------
// Columns

QOArray* QOTableView::tableColumns() const {
    return QOArrayOf(fColumns);
}

// An index out of range gives null, so the -1 of columnWithIdentifier can be passed straight in.
QOTableColumn* QOTableView::_columnAtIndex(QOInteger column) const {
    return column >= 0 && column < numberOfColumns() ? fColumns[static_cast<size_t>(column)].get() : nullptr;
}

// A column belongs to one table at a time: it is taken out of its former table first, and adding
// it twice is ignored. The realised rows are recycled because their slots are counted in columns
// and now are one short.
void QOTableView::addTableColumn(QOTableColumn* column) {
    if (!column) return;
    if (std::find(fColumns.begin(), fColumns.end(), column) != fColumns.end()) return;
    if (column->tableView() && column->tableView() != this) column->tableView()->removeTableColumn(column);
    column->setTableView(this);
    fColumns.emplace_back(column);
    fImpl->recycleAll();
    fImpl->needsTile = true;
    // Tiling is scheduled and not run, so adding ten columns in a row costs one pass.
    fImpl->scheduleTile();
    if (fHeaderView) fHeaderView->setNeedsDisplay(true);
    setNeedsDisplay(true);
}

// Takes a column out and moves the indexes that lie after it down by one. Removing column 2 while
// column 4 is being edited leaves column 3 as the edited one; removing the edited column itself
// ends the edit.
void QOTableView::removeTableColumn(QOTableColumn* column) {
    auto it = std::find(fColumns.begin(), fColumns.end(), column);
    if (!column || it == fColumns.end()) {
        QOLogError(Log(), "removeTableColumn: the column is not in the table; nothing is removed");
        return;
    }
    // The list may hold the last reference to the column, and it is still used after the erase.
    QOStrong<QOTableColumn> keep(column);
    const auto index = static_cast<QOInteger>(it - fColumns.begin());
    // The rows go back before the list changes, so that the delegate hears of their removal while
    // the column indexes still match the cell slots.
    fImpl->recycleAll();
    fColumns.erase(it);
    column->setTableView(nullptr);
    if (fEditedColumn == index)
        abortEditing();
    else if (fEditedColumn > index)
        fEditedColumn--;
    if (fClickedColumn == index)
        fClickedColumn = -1;
    else if (fClickedColumn > index)
        fClickedColumn--;
    fImpl->needsTile = true;
    fImpl->scheduleTile();
    if (fHeaderView) fHeaderView->setNeedsDisplay(true);
    setNeedsDisplay(true);
}

// Moves a column so that it ends up at index `to`, counted after the move. The cell views travel
// along with it and are not made again; frames come from the tiling pass at the end. The
// notification goes out last, when columns, marks and frames agree.
void QOTableView::moveColumn_toColumn(QOInteger from, QOInteger to) {
    const QOInteger count = numberOfColumns();
    if (from < 0 || from >= count || to < 0 || to >= count) {
        QOLogError(Log(), "moveColumn:toColumn: " + Text(from) + " to " + Text(to) + " is outside the " +
                              Text(count) + " columns; nothing moves");
        return;
    }
    if (from == to) return;
    auto moveSlot = [&](auto& list) {
        // The item is taken out before the insertion, so `to` is its final index in both
        // directions: moving 1 to 3 in a, b, c, d, e gives a, c, d, b, e.
        auto item = std::move(list[static_cast<size_t>(from)]);
        list.erase(list.begin() + from);
        list.insert(list.begin() + to, std::move(item));
    };
    moveSlot(fColumns);
    // Group rows have one full-width slot, and a row view with another number of slots does not
    // match the columns, so these are left alone.
    for (auto& [row, entry] : fImpl->rows)
        if (!entry.group && entry.view->numberOfColumns() == count) moveSlot(entry.view->_cellViews());
    // Gives the new index of a column by the same two steps: close the gap, then open one. For a
    // move from 1 to 3, column 2 becomes 1, column 3 becomes 2 and column 4 goes to 3 and back to
    // 4.
    auto remap = [&](QOInteger c) {
        if (c == from) return to;
        QOInteger d = c > from ? c - 1 : c;
        return d >= to ? d + 1 : d;
    };
    if (fEditedColumn >= 0) fEditedColumn = remap(fEditedColumn);
    if (fClickedColumn >= 0) fClickedColumn = remap(fClickedColumn);
    fImpl->needsTile = true;
    fImpl->tile();
    if (fHeaderView) fHeaderView->setNeedsDisplay(true);
    setNeedsDisplay(true);
    QOMutableDictionary* info = QOMutableDictionary::dictionary();
    info->setObject_forKey(QONumber::numberWithInteger(from), QOTableViewOldColumnKey);
    info->setObject_forKey(QONumber::numberWithInteger(to), QOTableViewNewColumnKey);
    QONotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
        _columnDidMoveNotificationName(), this, info);
}

QOInteger QOTableView::columnWithIdentifier(const QOString* identifier) const {
    if (!identifier) return -1;
    for (size_t i = 0; i < fColumns.size(); i++)
        if (fColumns[i]->identifier() && fColumns[i]->identifier()->isEqualToString(identifier))
            return static_cast<QOInteger>(i);
    return -1;
}

QOTableColumn* QOTableView::tableColumnWithIdentifier(const QOString* identifier) const {
    return _columnAtIndex(columnWithIdentifier(identifier));
}

// Reached whenever a column's width changes. The frame size is brought up to date at once, since
// the scroll view and header depend on it, while the cells wait for the scheduled pass.
void QOTableView::columnWidthDidChange(QOTableColumn* column, double oldWidth) {
    fImpl->needsTile = true;
    fImpl->updateFrameSize();
    fImpl->scheduleTile();
    if (fHeaderView) fHeaderView->setNeedsDisplay(true);
    setNeedsDisplay(true);
    // The counter silences the notification alone; the layout work above has been done either way.
    if (fImpl->suppressResizeNotes > 0) return;
    QOMutableDictionary* info = QOMutableDictionary::dictionary();
    info->setObject_forKey(column, QOTableViewColumnKey);
    info->setObject_forKey(QONumber::numberWithDouble(oldWidth), QOTableViewOldWidthKey);
    QONotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
        _columnDidResizeNotificationName(), this, info);
}

// A hidden column has no cell view in its slot, so showing or hiding one makes the realised rows
// wrong and they are all made again.
void QOTableView::columnHiddenDidChange(QOTableColumn*) {
    fImpl->recycleAll();
    fImpl->needsTile = true;
    fImpl->updateFrameSize();
    fImpl->scheduleTile();
    if (fHeaderView) fHeaderView->setNeedsDisplay(true);
    setNeedsDisplay(true);
}

void QOTableView::boundColumnContentDidChange(QOTableColumn*) {
    reloadData();
}

// The shown columns that autoresize, in order.
static std::vector<QOTableColumn*> AutoresizingColumns(const std::vector<QOStrong<QOTableColumn>>& columns) {
    std::vector<QOTableColumn*> out;
    for (const QOStrong<QOTableColumn>& c : columns)
        if (!c->isHidden() && (c->resizingMask() & QOTableColumnAutoresizingMask)) out.push_back(c.get());
    return out;
}

// Gives `delta` points to the columns, each in turn taking what its limits allow.
static double Sequentially(const std::vector<QOTableColumn*>& columns, double delta) {
    for (QOTableColumn* c : columns) {
        if (std::fabs(delta) < 1e-9) break;
        double before = c->width();
        // The width is read back after it is set, because the column may take less than it was
        // offered. What it refused goes on to the next column, and the rest that no column took is
        // returned.
        c->setWidth(before + delta);
        delta -= c->width() - before;
    }
    return delta;
}

// Shares `delta` out evenly, again and again while some columns can still take a share.
static double Uniformly(std::vector<QOTableColumn*> columns, double delta) {
    // Example: 90 points for three columns, one of which can take just 10. The share is 30, the
    // limited column takes 10 and the others 30 each, which leaves 20. The next round splits that
    // into 10 for each of the two.
    while (std::fabs(delta) > 1e-9 && !columns.empty()) {
        double share = delta / static_cast<double>(columns.size());
        std::vector<QOTableColumn*> still;
        for (QOTableColumn* c : columns) {
            double before = c->width();
            c->setWidth(before + share);
            double moved = c->width() - before;
            delta -= moved;
            // A column that moved by less than its share has hit a limit and drops out. The list
            // shrinks or the remainder reaches zero, and that ends the loop.
            if (std::fabs(moved - share) < 1e-9) still.push_back(c);
        }
        if (still.size() == columns.size() && std::fabs(delta) < 1e-9) break;
        columns.swap(still);
    }
    return delta;
}

// Spends the width change that tile left in pendingAutoresize. Clearing it first is part of the
// contract: tile looks at it afterwards and takes a value other than zero as a change that a
// subclass holds back. It is therefore cleared even when no column can autoresize.
void QOTableView::_autoresizeToFit() {
    double delta = fImpl->pendingAutoresize;
    fImpl->pendingAutoresize = 0;
    if (std::fabs(delta) < 1e-9) return;
    std::vector<QOTableColumn*> columns = AutoresizingColumns(fColumns);
    if (columns.empty()) return;
    switch (fAutoresizingStyle) {
    case QOTableViewNoColumnAutoresizing:
        return;
    case QOTableViewUniformColumnAutoresizingStyle:
        Uniformly(columns, delta);
        return;
    case QOTableViewSequentialColumnAutoresizingStyle:
        // The sequential style starts with the last column, the reverse one with the first, while
        // the list is in column order. Just the sequential case therefore turns it round.
        std::reverse(columns.begin(), columns.end());
        Sequentially(columns, delta);
        return;
    case QOTableViewReverseSequentialColumnAutoresizingStyle:
        Sequentially(columns, delta);
        return;
    case QOTableViewLastColumnOnlyAutoresizingStyle:
        Sequentially({columns.back()}, delta);
        return;
    case QOTableViewFirstColumnOnlyAutoresizingStyle:
        Sequentially({columns.front()}, delta);
        return;
    }
}

// A shown column counts its width and one spacing, the same sum rectOfColumn uses for its x
// positions. Three columns of 100 points with a spacing of 3 make 309.
double QOTableView::_columnsWidth() const {
    double total = 0;
    for (const QOStrong<QOTableColumn>& c : fColumns)
        if (!c->isHidden()) total += c->width() + fIntercellSpacing.width;
    return total;
}

// Inside a clip view this is the clip's width and not the table's, as the table may be wider than
// what shows.
double QOTableView::_visibleWidth() const {
    if (auto* clip = QOAsKind<QOClipView>(superview())) return clip->bounds().size.width;
    return frame().size.width;
}

// Runs after the user resized a column, with the widths from before. It compares the old total
// with the visible width to find out whether the columns used to fill the view, and if so lets the
// later columns make up the difference.
void QOTableView::_sizeToFitForUserColumnResizeWithOriginalWidths(QOArray* widths) {
    if (fAutoresizingStyle == QOTableViewNoColumnAutoresizing || !widths) return;
    double before = 0;
    for (QOUInteger i = 0; i < widths->count() && i < fColumns.size(); i++)
        if (!fColumns[i]->isHidden())
            if (auto* n = QOAsKind<QONumber>(widths->objectAtIndex(i)))
                before += n->doubleValue() + fIntercellSpacing.width;
    const double visible = _visibleWidth();
    const double now = _columnsWidth();
    // Columns that filled the visible width keep filling it: the columns after the resized one
    // (the last one first) give or take the difference.
    if (before + 0.5 < visible && now <= visible) return;
    // The columns are collected from the last one back to the one after the resized column, so the
    // resized column and those before it keep their widths. Without a header the index is -1 and
    // all columns count.
    QOInteger resized = fHeaderView ? fHeaderView->resizedColumn() : -1;
    std::vector<QOTableColumn*> after;
    for (size_t i = fColumns.size(); i-- > 0;) {
        if (static_cast<QOInteger>(i) <= resized) break;
        QOTableColumn* c = fColumns[i].get();
        if (!c->isHidden() && (c->resizingMask() & QOTableColumnAutoresizingMask)) after.push_back(c);
    }
    // Example: 400 points visible, and the columns filled them until the user narrowed one by 20.
    // The total is now 380, so 20 points go to the last column and on to earlier ones if it is at
    // its limit.
    Sequentially(after, visible - now);
}

void QOTableView::_setColumnLayoutMinRequiredVisibleWidth(double width) {
    fMinRequiredVisibleWidth = width;
}

void QOTableView::sizeLastColumnToFit() {
    // Looks for the last column that shows; hidden ones at the end are passed over.
    for (size_t i = fColumns.size(); i-- > 0;) {
        QOTableColumn* c = fColumns[i].get();
        if (c->isHidden()) continue;
        double others = _columnsWidth() - (c->width() + fIntercellSpacing.width);
        // With 500 points visible, 300 taken by the other columns and a spacing of 3, the column
        // is asked to be 197 wide. Its own limits may give another result.
        c->setWidth(_visibleWidth() - others - fIntercellSpacing.width);
        return;
    }
}

void QOTableView::sizeToFit() {
    std::vector<QOTableColumn*> columns;
    // Any column that can be resized takes part here, by the user or by autoresizing, whereas
    // _autoresizeToFit asks for the autoresizing bit.
    for (const QOStrong<QOTableColumn>& c : fColumns)
        if (!c->isHidden() && c->resizingMask() != QOTableColumnNoResizing) columns.push_back(c.get());
    Uniformly(columns, _visibleWidth() - _columnsWidth());
}

// The old header loses its back-pointer before it is let go, because another holder may keep it
// alive. The clip exists just when the table has been in a scroll view; the new header then takes
// the old one's place at once and the scroll view lays itself out again, as the header's height
// may differ.
void QOTableView::setHeaderView(QOTableHeaderView* headerView) {
    if (headerView == fHeaderView.get()) return;
    if (fHeaderView) {
        fHeaderView->setTableView(nullptr);
        fHeaderView->removeFromSuperview();
    }
    fHeaderView = headerView;
    if (headerView) headerView->setTableView(this);
    if (fImpl->headerClip) {
        fImpl->headerClip->setDocumentView(headerView);
        if (QOScrollView* sv = QOAsKind<QOScrollView>(fImpl->headerClip->superview())) sv->tile();
    }
}

void QOTableView::setCornerView(QOView* view) {
    if (view == fCornerView.get()) return;
    QOScrollView* sv = fImpl->headerClip ? QOAsKind<QOScrollView>(fImpl->headerClip->superview()) : nullptr;
    // Clears the corner only while it still is this table's view, so a corner that someone else
    // put there stays.
    if (sv && sv->_cornerView() == fCornerView.get()) sv->_setCornerView(nullptr);
    fCornerView = view;
    if (sv && view) sv->_setCornerView(view);
}

// ---------------------------------------------------------------------------------------------
// Geometry

double QOTableView::Impl::shownHeight(QOInteger row) const {
    // The height a row takes up, spacing included. A hidden row takes nothing, not even its
    // spacing, so the rows around it close up. A row that has no stored height yet counts with the
    // standard one.
    if (table->fHiddenRows->containsIndex(static_cast<QOUInteger>(row))) return 0;
    double h = delegateHeights && static_cast<size_t>(row) < heights.size()
                   ? heights[static_cast<size_t>(row)]
                   : table->fRowHeight;
    return h + table->fIntercellSpacing.height;
}

// Counts the heights in [from, to) that differ from the row height the count was made against.
// That is oddHeightsRowHeight and not the current fRowHeight, so that a part can be subtracted
// from an older total, as _removeRows does.
size_t QOTableView::Impl::oddHeightsIn(size_t from, size_t to) const {
    to = std::min(to, heights.size());
    const double standard = oddHeightsRowHeight;
    size_t odd = 0;
    for (size_t i = from; i < to; i++)
        odd += heights[i] != standard ? 1 : 0;
    return odd;
}

// Tells whether all rows have the standard height without walking them each time. The count of odd
// heights is cached and made again when it was marked invalid or the row height changed. The list
// must also cover all rows, since a missing height proves nothing.
bool QOTableView::Impl::uniformHeights() const {
    if (!oddHeightsValid || oddHeightsRowHeight != table->fRowHeight) {
        oddHeightsRowHeight = table->fRowHeight;
        oddHeights = oddHeightsIn(0, heights.size());
        oddHeightsValid = true;
    }
    return oddHeights == 0 && heights.size() >= static_cast<size_t>(rowCount());
}

// Brings the running sums up to row upTo and no further, so a change near the end of a long table
// costs little. tops has one entry more than there are rows; the last is the total height. Heights
// 20 and 30 with a spacing of 2 give 0, 22 and 54.
void QOTableView::Impl::ensureTops(size_t upTo) const {
    const auto n = static_cast<size_t>(rowCount());
    if (tops.size() != n + 1) {
        tops.resize(n + 1);
        // After rows went away, sums past the new end no longer exist and must not count as valid.
        if (topsValid > n) topsValid = n;
    }
    if (tops.empty()) return;
    tops[0] = 0;
    upTo = std::min(upTo, n);
    if (table->fHiddenRows->count() == 0) {
        // No hidden row: one pass over the heights (a row-count change near the top of a long
        // table renumbers every row after it).
        const double spacing = table->fIntercellSpacing.height;
        const double standard = table->fRowHeight + spacing;
        const size_t known = delegateHeights ? std::min(upTo, heights.size()) : 0;
        // Starts at topsValid, the last index whose sum still holds. Whoever changes a height or
        // hides a row must lower it through invalidateTops first, or the old sums stay in use.
        size_t i = topsValid;
        for (; i < known; i++)
            tops[i + 1] = tops[i] + heights[i] + spacing;
        for (; i < upTo; i++)
            tops[i + 1] = tops[i] + standard;
    } else {
        for (size_t i = topsValid; i < upTo; i++)
            tops[i + 1] = tops[i] + shownHeight(static_cast<QOInteger>(i));
    }
    topsValid = std::max(topsValid, upTo);
}

double QOTableView::Impl::rowTop(QOInteger row) const {
    // Rows of one height need no table: the top is a product. The sums are built just for tables
    // where heights vary.
    if (!variable()) return static_cast<double>(row) * rowStride();
    ensureTops(static_cast<size_t>(row));
    return tops[static_cast<size_t>(row)];
}

double QOTableView::Impl::totalHeight() const {
    if (!variable()) return static_cast<double>(rowCount()) * rowStride();
    ensureTops(static_cast<size_t>(rowCount()));
    return tops[static_cast<size_t>(rowCount())];
}

// Gives -1 above the first row and at or below the end of the last one. For equal heights it is a
// division: with a stride of 20, a y of 45 is in row 2.
QOInteger QOTableView::Impl::rowAtY(double y) const {
    const QOInteger n = rowCount();
    if (n <= 0 || y < 0) return -1;
    if (!variable()) {
        const double stride = rowStride();
        // A stride of zero would divide by zero.
        if (stride <= 0) return -1;
        auto row = static_cast<QOInteger>(std::floor(y / stride));
        return row < n ? row : -1;
    }
    ensureTops(static_cast<size_t>(n));
    if (y >= tops[static_cast<size_t>(n)]) return -1;
    // The search finds the first top greater than y, and the row before it holds y. Hidden rows
    // share their top with the next row and are passed over: with tops 0, 20, 20, 40 and row 1
    // hidden, a y of 20 gives row 2.
    auto it = std::upper_bound(tops.begin(), tops.begin() + n + 1, y);
    return static_cast<QOInteger>(it - tops.begin()) - 1;
}

void QOTableView::setRowHeight(double height) {
    // Written as a negated comparison so that a height that is not a number is refused along with
    // zero and negative ones.
    if (!(height > 0) || height == fRowHeight) return;
    fRowHeight = height;
    fImpl->invalidateTops(0);
    fImpl->needsTile = true;
    fImpl->tile();
    setNeedsDisplay(true);
}

void QOTableView::setIntercellSpacing(QOSize spacing) {
    if (spacing == fIntercellSpacing) return;
    // Negative spacing becomes zero, as it would make rows and columns overlap.
    fIntercellSpacing = {std::max(0.0, spacing.width), std::max(0.0, spacing.height)};
    fImpl->invalidateTops(0);
    fImpl->needsTile = true;
    fImpl->tile();
    setNeedsDisplay(true);
}

QORect QOTableView::rectOfRow(QOInteger row) const {
    // A row outside the table gives an empty rectangle, which the callers treat as nothing to draw
    // or place. The rectangle includes the row's spacing and, for a hidden row, has no height.
    if (row < 0 || row >= fNumberOfRows) return QOZeroRect;
    return {{0, fImpl->rowTop(row)}, {bounds().size.width, fImpl->shownHeight(row)}};
}

// Adds up the shown columns before this one, so it costs more the further back the column is. In a
// right-to-left layout the same distance is measured from the right edge: with bounds 300 wide, a
// first column of 100 starts at x 200. A hidden column gives the empty rectangle.
QORect QOTableView::rectOfColumn(QOInteger column) const {
    if (column < 0 || column >= numberOfColumns()) return QOZeroRect;
    if (fColumns[static_cast<size_t>(column)]->isHidden()) return QOZeroRect;
    double x = 0;
    for (QOInteger i = 0; i < column; i++)
        if (!fColumns[static_cast<size_t>(i)]->isHidden())
            x += fColumns[static_cast<size_t>(i)]->width() + fIntercellSpacing.width;
    const double w = fColumns[static_cast<size_t>(column)]->width() + fIntercellSpacing.width;
    const double h = bounds().size.height;
    if (userInterfaceLayoutDirection() == QOUserInterfaceLayoutDirectionRightToLeft)
        return {{bounds().size.width - x - w, 0}, {w, h}};
    return {{x, 0}, {w, h}};
}

// The cell is where the row and the column cross, less half the spacing on each side. A hidden row
// or column makes the result empty.
QORect QOTableView::frameOfCellAtColumn_row(QOInteger column, QOInteger row) {
    QORect r = rectOfRow(row);
    QORect c = rectOfColumn(column);
    if (QORectIsEmpty(r) || QORectIsEmpty(c)) return QOZeroRect;
    QORect cell{{c.origin.x + fIntercellSpacing.width / 2, r.origin.y + fIntercellSpacing.height / 2},
                {std::max(0.0, c.size.width - fIntercellSpacing.width),
                 std::max(0.0, r.size.height - fIntercellSpacing.height)}};
    // The inset cannot exceed the cell's width, so the width stays at zero or above. It is taken
    // from the leading side: left-to-right moves the origin as well, while in a right-to-left
    // layout the leading side is the right one and only the width shrinks.
    const double inset = std::min(cell.size.width, _leadingInsetForColumn_row(column, row));
    if (inset > 0) {
        if (userInterfaceLayoutDirection() != QOUserInterfaceLayoutDirectionRightToLeft)
            cell.origin.x += inset;
        cell.size.width -= inset;
    }
    return cell;
}

QOInteger QOTableView::rowAtPoint(QOPoint point) const {
    if (point.x < 0 || point.x >= bounds().size.width) return -1;
    return fImpl->rowAtY(point.y);
}

QOInteger QOTableView::columnAtPoint(QOPoint point) const {
    // The rows can be taller than the bounds before the frame size has followed them, so the
    // larger of the two counts as the table's height.
    if (point.y < 0 || point.y >= std::max(bounds().size.height, fImpl->totalHeight())) return -1;
    for (QOInteger i = 0; i < numberOfColumns(); i++) {
        QORect c = rectOfColumn(i);
        if (c.size.width > 0 && point.x >= c.origin.x && point.x < QORectGetMaxX(c)) return i;
    }
    return -1;
}

// Gives the rows that touch the rectangle as one range, with hidden rows inside it included. An
// empty rectangle, or one wholly above or below the rows, gives a range of length zero.
QORange QOTableView::rowsInRect(QORect rect) const {
    rect = QORectStandardize(rect);
    const QOInteger n = fNumberOfRows;
    const double total = fImpl->totalHeight();
    if (n <= 0 || QORectIsEmpty(rect) || rect.origin.y >= total || QORectGetMaxY(rect) <= 0) return {0, 0};
    QOInteger first = fImpl->rowAtY(std::max(0.0, rect.origin.y));
    // The bottom edge is moved up by a tiny amount because it does not belong to the rectangle:
    // with a stride of 20, a rectangle from 0 to 40 holds rows 0 and 1 and not row 2.
    QOInteger last = fImpl->rowAtY(std::min(total, QORectGetMaxY(rect)) - 1e-9);
    if (first < 0) first = 0;
    if (last < 0) last = n - 1;
    if (last < first) return {0, 0};
    return {static_cast<QOUInteger>(first), static_cast<QOUInteger>(last - first + 1)};
}

QOIndexSet* QOTableView::columnIndexesInRect(QORect rect) const {
    QOMutableIndexSet* set = QOMutableIndexSet::indexSet();
    rect = QORectStandardize(rect);
    for (QOInteger i = 0; i < numberOfColumns(); i++) {
        QORect c = rectOfColumn(i);
        if (c.size.width > 0 && c.origin.x < QORectGetMaxX(rect) && QORectGetMaxX(c) > rect.origin.x)
            set->addIndex(static_cast<QOUInteger>(i));
    }
    return set;
}

void QOTableView::setGridStyleMask(QOTableViewGridLineStyle mask) {
    fGridStyleMask = mask;
    setNeedsDisplay(true);
}

QOColor* QOTableView::gridColor() const {
    return fGridColor ? fGridColor.get() : QOColor::gridColor();
}

void QOTableView::setGridColor(QOColor* color) {
    fGridColor = color;
    setNeedsDisplay(true);
}

QOColor* QOTableView::backgroundColor() const {
    return fBackgroundColor ? fBackgroundColor.get() : QOColor::controlBackgroundColor();
}

void QOTableView::setBackgroundColor(QOColor* color) {
    fBackgroundColor = color;
    setNeedsDisplay(true);
}

void QOTableView::setUsesAlternatingRowBackgroundColors(bool flag) {
    if (flag == fAlternatingRows) return;
    fAlternatingRows = flag;
    // Row views carry their own background colour, so a redraw of the table alone would not change
    // them. The same goes for the other style setters that call updateSelectionViews.
    fImpl->updateSelectionViews();
    setNeedsDisplay(true);
}

void QOTableView::setRowSizeStyle(QOTableViewRowSizeStyle style) {
    if (style == fRowSizeStyle) return;
    fRowSizeStyle = style;
    fImpl->updateSelectionViews();
}

QOTableViewRowSizeStyle QOTableView::effectiveRowSizeStyle() const {
    return fRowSizeStyle == QOTableViewRowSizeStyleDefault ? QOTableViewRowSizeStyleMedium : fRowSizeStyle;
}

void QOTableView::setGroupRowStyle(QOInteger style) {
    fGroupRowStyle = style;
    fImpl->updateSelectionViews();
}

void QOTableView::setFloatsGroupRows(bool flag) {
    if (flag == fFloatsGroupRows) return;
    fFloatsGroupRows = flag;
    fImpl->needsTile = true;
    fImpl->tile();
}

void QOTableView::setSelectionHighlightStyle(QOTableViewSelectionHighlightStyle style) {
    fHighlightStyle = style;
    fImpl->updateSelectionViews();
    setNeedsDisplay(true);
}

void QOTableView::setDraggingDestinationFeedbackStyle(QOTableViewDraggingDestinationFeedbackStyle style) {
    fFeedbackStyle = style;
    fImpl->updateSelectionViews();
}

// ---------------------------------------------------------------------------------------------
// Views

bool QOTableView::isViewBased() const {
    // The flag set by the owner or a delegate that supplies views is enough. The answer can change
    // with the delegate, which is one reason why setDelegate makes all rows again.
    return fViewBasedFlag || _delegateAnswersViews();
}

// Takes a view from the identifier's queue if there is one, else has the registered builder make a
// new one. The result is null when there is no identifier, no builder or no view among what the
// builder made.
QOView* QOTableView::makeViewWithIdentifier_owner(const QOString* identifier, QOObject* owner) {
    if (!identifier) return nullptr;
    auto it = fImpl->queues.find(Key(identifier));
    if (it != fImpl->queues.end() && !it->second.empty()) {
        // The queue's reference is detached and handed to the autorelease pool, so the view
        // outlives its removal from the queue and the caller gets it without owning it. The reset
        // comes last, once the view is out of the queue.
        QOView* view = it->second.back().detach();
        it->second.pop_back();
        view->autorelease();
        view->prepareForReuse();
        return view;
    }
    QONibBuilder builder = QONibBuilderRegistry::Lookup(identifier->UTF8String());
    if (!builder) return nullptr;
    QOArray* objects = builder(owner, nullptr);
    if (!objects) return nullptr;
    QOView* made = nullptr;
    for (QOUInteger i = 0; i < objects->count() && !made; i++)
        made = QOAsKind<QOView>(objects->objectAtIndex(i));
    if (!made) {
        QOLogError(Log(), std::string("The builder for \"") + identifier->UTF8String() + "\" made no view");
        return nullptr;
    }
    // The identifier is what brings the view back into this queue when its row is recycled;
    // without it enqueue would let the view go.
    made->setIdentifier(identifier);
    // All objects of the builder are woken and not just the view, and this happens once for a new
    // view, not on reuse.
    for (QOUInteger i = 0; i < objects->count(); i++)
        if (auto* r = QOAsKind<QOResponder>(objects->objectAtIndex(i))) r->awakeFromNib();
    fViewsMade++;
    return made;
}

// A group row has a single view across its width, which is returned for any valid column.
QOView* QOTableView::viewAtColumn_row_makeIfNecessary(QOInteger column, QOInteger row, bool makeIfNecessary) {
    if (column < 0 || column >= numberOfColumns() || row < 0 || row >= fNumberOfRows) return nullptr;
    QOTableRowView* rowView = rowViewAtRow_makeIfNecessary(row, makeIfNecessary);
    if (!rowView) return nullptr;
    auto it = fImpl->rows.find(row);
    if (it != fImpl->rows.end() && it->second.group) return rowView->viewAtColumn(0);
    return rowView->viewAtColumn(column);
}

// Returns a realised row view directly. On request it makes one for a row outside the visible
// part, as an extra that trimExtras and the next tiling pass may take back. Hidden rows and
// cell-based tables have no row view to make.
QOTableRowView* QOTableView::rowViewAtRow_makeIfNecessary(QOInteger row, bool makeIfNecessary) {
    if (row < 0 || row >= fNumberOfRows) return nullptr;
    auto it = fImpl->rows.find(row);
    if (it != fImpl->rows.end()) return it->second.view.get();
    if (!makeIfNecessary || !isViewBased() || fHiddenRows->containsIndex(static_cast<QOUInteger>(row)))
        return nullptr;
    // While the depth is above zero, tile and reloadData put their work off. The delegate is
    // called inside realise, and a reload from there would remove the row that is being built.
    fMakingRowsDepth++;
    Impl::Row* entry = fImpl->realise(row, true);
    fMakingRowsDepth--;
    QOTableRowView* view = entry ? entry->view.get() : nullptr;
    if (entry) fImpl->placeRow(row, *entry, false);
    // Goes by age, and the row just made has the highest serial, so it is not the one to leave.
    fImpl->trimExtras();
    // The row goes back to its queue at the next tiling pass.
    fImpl->needsTile = true;
    fImpl->scheduleTile();
    // Runs what the delegate asked for during the call. The view was fetched before, and such work
    // may recycle its row.
    fImpl->runDeferred();
    return view;
}

// Climbs from the view to the row view directly below the table. A view outside the table gives
// -1, and so does one in a row that is sliding out, because that row is no longer in the map.
QOInteger QOTableView::rowForView(const QOView* view) const {
    for (const QOView* v = view; v && v != this; v = v->superview()) {
        if (!v->isKindOfClass(QOTableRowView::Class()) || v->superview() != this) continue;
        for (const auto& [row, entry] : fImpl->rows)
            if (entry.view.get() == v) return row;
        return -1;
    }
    return -1;
}

// `child` trails one step behind, so at the row view it is the direct subview the search came
// through, and that is what the slots hold. The row view itself gives -1, as does a subview that
// is not a cell.
QOInteger QOTableView::columnForView(const QOView* view) const {
    const QOView* child = nullptr;
    for (const QOView* v = view; v && v != this; child = v, v = v->superview()) {
        if (v->superview() != this || !v->isKindOfClass(QOTableRowView::Class())) continue;
        if (!child) return -1;
        auto* rowView = static_cast<const QOTableRowView*>(v);
        auto& cells = const_cast<QOTableRowView*>(rowView)->_cellViews();
        for (size_t i = 0; i < cells.size(); i++)
            if (cells[i].get() == child) return static_cast<QOInteger>(i);
        return -1;
    }
    return -1;
}

void QOTableView::enumerateAvailableRowViewsUsingBlock(
    const std::function<void(QOTableRowView*, QOInteger)>& block) {
    if (!block) return;
    // Works on a copy that holds the views, so the block may reload the table or change rows while
    // the loop goes on.
    std::vector<std::pair<QOInteger, QOStrong<QOTableRowView>>> rows;
    rows.reserve(fImpl->rows.size());
    for (auto& [row, entry] : fImpl->rows)
        rows.emplace_back(row, entry.view);
    for (auto& [row, view] : rows)
        block(view.get(), row);
}

// Sets up the cell that draws one place of a cell-based table; null in a view-based one. The
// value, highlight and background are set first and the delegate is told last, so it can override
// any of them.
QOCell* QOTableView::preparedCellAtColumn_row(QOInteger column, QOInteger row) {
    if (isViewBased()) return nullptr;
    QOTableColumn* tc = _columnAtIndex(column);
    if (!tc || tc->isHidden() || row < 0 || row >= fNumberOfRows) return nullptr;
    QOCell* prototype = tc->dataCellForRow(row);
    if (!prototype) return nullptr;
    // The column's prototype is copied, so the delegate's changes do not leak into other rows. The
    // table keeps one copy at a time: the next call replaces it, and a caller who wants the cell
    // longer must hold it.
    fImpl->preparedCell = QOStrong<QOCell>::Adopt(static_cast<QOCell*>(prototype->copy()));
    QOCell* cell = fImpl->preparedCell.get();
    QOObject* value = _cellValueForColumn_row(tc, row);
    cell->setObjectValue(value);
    cell->setControlView(this);
    cell->setHighlighted(isRowSelected(row) && fHighlightStyle != QOTableViewSelectionHighlightStyleNone);
    cell->setBackgroundStyle(isRowSelected(row) && window() && window()->isKeyWindow()
                                 ? QOBackgroundStyleEmphasized
                                 : QOBackgroundStyleNormal);
    _willDisplayCell_forColumn_row(cell, tc, row);
    return cell;
}

std::vector<QOInteger> QOTableView::_realisedRows() const {
    std::vector<QOInteger> out;
    for (const auto& [row, entry] : fImpl->rows)
        out.push_back(row);
    return out;
}

size_t QOTableView::_queuedViewCount() const {
    size_t n = fImpl->rowViewQueue.size();
    for (const auto& [key, list] : fImpl->queues)
        n += list.size();
    return n;
}

// ---------------------------------------------------------------------------------------------
// Tiling

QORect QOTableView::Impl::tilingRect() const {
    // The part of the table that needs row views. Outside a clip view and outside a window it is
    // empty, so a table that does not show yet makes no rows.
    if (auto* clip = QOAsKind<QOClipView>(table->superview())) return clip->documentVisibleRect();
    if (table->window()) return table->visibleRect();
    return QOZeroRect;
}

// Like tilingRect, but without the strips that bars cover. It places the floating group row, which
// would be hidden if it stood at the top of the full rectangle; rows are still made for all of
// tilingRect.
QORect QOTableView::Impl::unobscuredRect() const {
    auto* clip = QOAsKind<QOClipView>(table->superview());
    if (!clip) return tilingRect();
    const QORect shown = QOIntersectionRect(clip->insetBounds(), clip->documentRect());
    return table->convertRect_fromView(shown, clip);
}

// Puts one tiling pass on the main run loop however often it is called before that. The block
// holds the table weakly, so a pending pass does not keep it alive, and it checks needsTile again
// because a direct call to tile may have done the work already.
void QOTableView::Impl::scheduleTile() {
    if (tileScheduled) return;
    tileScheduled = true;
    QOWeak<QOTableView> weak(table);
    QORunLoop::mainRunLoop()->performBlock([weak] {
        QOStrong<QOTableView> t = weak.lock();
        if (!t) return;
        t->fImpl->tileScheduled = false;
        if (t->fImpl->needsTile) t->fImpl->tile();
    });
}

// Makes the table as large as its columns and rows, and at least as large as the clip view so that
// the empty part still belongs to it. The header follows in width and keeps its height.
void QOTableView::Impl::updateFrameSize() {
    auto* clip = QOAsKind<QOClipView>(table->superview());
    const double columns = table->_columnsWidth();
    double width = std::max(columns, clip ? clip->bounds().size.width : table->frame().size.width);
    double height = totalHeight();
    if (clip) height = std::max(height, clip->bounds().size.height);
    QOSize size{width, height};
    // Calls the base class method to pass by the table's own override, which would schedule
    // another tiling pass.
    if (table->frame().size != size) table->QOControl::setFrameSize(size);
    if (QOTableHeaderView* header = table->fHeaderView.get()) {
        QOSize hs{width, header->frame().size.height};
        if (header->frame().size != hs) header->setFrameSize(hs);
    }
}

// Brings the sorted list of group rows up to date. After a reload or a move all rows are asked;
// after insertions just the new ones, because remapGroupRows kept the others' answers under their
// new numbers. The list must stay sorted for the binary searches in isGroupRow and floatingRowFor.
void QOTableView::Impl::ensureGroupRows() {
    if (groupRowsValid && groupRowsUnasked->count() == 0) return;
    const bool whole = !groupRowsValid;
    groupRowsValid = true;
    // The set of open questions is replaced by an empty one before the delegate is asked; the loop
    // below works on the old set.
    QOStrong<QOMutableIndexSet> unasked = groupRowsUnasked;
    groupRowsUnasked = QOStrong<QOMutableIndexSet>::Adopt(QOMutableIndexSet::newMutableIndexSet());
    if (whole) groupRows.clear();
    if (!table->_delegateAnswersGroupRows()) {
        groupRows.clear();
        return;
    }
    table->fMakingRowsDepth++;
    // The rows asked a run at a time (the outline finds its delegate once per run, not per row).
    if (whole) {
        table->_groupRowsFromDelegate({0, static_cast<QOUInteger>(rowCount())}, groupRows);
    } else {
        // Only the rows inserted since: the others' answers were kept, renumbered.
        const size_t kept = groupRows.size();
        // The ranges are cut to the row count, so the delegate is not asked about rows past the
        // end.
        const auto count = static_cast<QOUInteger>(rowCount());
        for (const QORange& range : unasked->ranges())
            if (range.location < count)
                table->_groupRowsFromDelegate({range.location, std::min(QOMaxRange(range), count) - range.location},
                                              groupRows);
        // The kept part and the new answers are each sorted, so one merge restores the order: 2
        // and 9 followed by 4 and 5 become 2, 4, 5, 9.
        std::inplace_merge(groupRows.begin(), groupRows.begin() + static_cast<std::ptrdiff_t>(kept), groupRows.end());
    }
    table->fMakingRowsDepth--;
}

// Renumbers the known group rows after a batch of insertions or removals. An invalid list is left
// alone, since all its rows will be asked anyway.
void QOTableView::Impl::remapGroupRows(const QOTableRowRemap& remap) {
    if (!groupRowsValid || remap.ranges.empty()) return;
    const auto first =
        static_cast<QOInteger>(remap.insert ? remap.at.front() : remap.ranges.front().location);
    // Rows before the first change keep their numbers. The rest is rewritten in place and removed
    // rows drop out; renumbering does not change the order of the rows that stay, so the list
    // needs no sort.
    auto out = std::lower_bound(groupRows.begin(), groupRows.end(), first);
    for (auto it = out; it != groupRows.end(); ++it)
        if (const QOInteger to = remap.row(*it); to >= 0) *out++ = to;
    groupRows.erase(out, groupRows.end());
    if (groupRowsUnasked->count() != 0 && static_cast<QOInteger>(groupRowsUnasked->lastIndex()) >= first) {
        QOStrong<QOMutableIndexSet> next = remap.set(groupRowsUnasked);
        groupRowsUnasked = next;
    }
    if (remap.insert)
        for (const QORange& r : remap.ranges)
            groupRowsUnasked->addIndexesInRange(r);
}

// Uses the list when it has an answer for this row and asks the delegate otherwise. A single
// question does not fill the list, so a table that does not float its group rows asks just about
// the rows it realises.
bool QOTableView::Impl::isGroupRow(QOInteger row) {
    if (!table->_delegateAnswersGroupRows()) return false;
    if (groupRowsValid && !groupRowsUnasked->containsIndex(static_cast<QOUInteger>(row)))
        return std::binary_search(groupRows.begin(), groupRows.end(), row);
    return table->_isGroupRowFromDelegate(row);
}

// Builds one row: gets a row view, enters it in the map, fills and places its cells, applies the
// row's state and tells the delegate. The caller raises fMakingRowsDepth around it, because
// several of these steps call the delegate. With `extra` the row gets a serial number that marks
// it for trimExtras.
QOTableView::Impl::Row* QOTableView::Impl::realise(QOInteger row, bool extra) {
    QOStrong<QOTableView> keep(table);
    const bool group = isGroupRow(row);
    QOStrong<QOTableRowView> view(table->_rowViewForRow(row));
    bool madeHere = false;
    if (!view) {
        // Remembers that the table supplied the view. recycleRowView puts just such views into the
        // table's own queue; a delegate's view is reused through its identifier or not at all.
        madeHere = true;
        if (!rowViewQueue.empty()) {
            view = std::move(rowViewQueue.back());
            rowViewQueue.pop_back();
            view->prepareForReuse();
        } else {
            view = QOStrong<QOTableRowView>::Adopt(
                static_cast<QOTableRowView*>((new QOTableRowView)->initWithFrame(table->rectOfRow(row))));
            table->fViewsMade++;
        }
    }
    // A row view the delegate hands out again for another row leaves that row first.
    for (auto it = rows.begin(); it != rows.end(); ++it)
        if (it->second.view == view) {
            // One view cannot stand for two rows, so the old entry is taken out of the map and
            // recycled before the new one is made. The entry leaves the map first, and recycle
            // works on the extracted node.
            auto node = rows.extract(it);
            recycle(node.key(), node.mapped(), node.key());
            break;
        }
    // References into a std::map stay valid while other entries come and go, so `entry` can be
    // used across the delegate calls below.
    Row& entry = rows[row];
    entry.view = view;
    entry.group = group;
    entry.madeHere = madeHere;
    entry.extraSerial = extra ? ++extraSerial : 0;
    // A reused view may still have slots from another row. They are emptied before the count is
    // set, so no old cell shows up under a new column.
    view->_cellViews().clear();
    view->_setCellViewSlots(group ? 1 : static_cast<size_t>(table->numberOfColumns()));
    // The row view gets its frame before its cells are placed.
    view->setFrame(table->rectOfRow(row));
    if (view->superview() != table) table->addSubview(view);
    if (group) {
        QOView* full = table->_viewForColumn_row(nullptr, row);
        if (full) {
            // Held while it changes parents: removing a view from its old superview may drop the
            // last reference to it.
            QOStrong<QOView> keepFull(full);
            QOObject* value = table->_objectValueForColumn_row(nullptr, row);
            if (auto* cellView = QOAsKind<QOTableCellView>(full)) cellView->setObjectValue(value);
            if (full->superview() != view) {
                if (full->superview()) full->removeFromSuperview();
                view->addSubview(full);
            }
            view->_cellViews()[0] = full;
        } else {
            // No full-width view: the row shows its cells like any other.
            entry.group = false;
            view->_setCellViewSlots(static_cast<size_t>(table->numberOfColumns()));
        }
    }
    // Tests entry.group and not the local `group`, because a group row without a full-width view
    // was turned into an ordinary one above.
    if (!entry.group)
        for (QOInteger c = 0; c < table->numberOfColumns(); c++)
            fillCell(view, row, c);
    placeCells(row, entry);
    // Comes after the cells are in their slots, since it passes the background and size style on
    // to them.
    applyRowState(row, entry);
    table->_decorateRowView_forRow(view, row);
    table->_didAddRowView_forRow(view, row);
    // The delegate was just called and may have changed what the map holds, so the row is looked
    // up again. Null tells the caller that the view is no longer this row's.
    auto it = rows.find(row);
    return it != rows.end() && it->second.view == view ? &it->second : nullptr;
}

// Gets the view for one place, gives it its value, and puts it into the row view and the slot. A
// hidden column or a null answer leaves the slot empty, and the code that walks the slots tests
// for that.
void QOTableView::Impl::fillCell(QOTableRowView* rowView, QOInteger row, QOInteger column) {
    QOTableColumn* tc = table->fColumns[static_cast<size_t>(column)].get();
    if (tc->isHidden()) return;
    QOView* cell = table->_viewForColumn_row(tc, row);
    if (!cell) return;
    QOStrong<QOView> keep(cell);
    QOObject* value = table->_objectValueForColumn_row(tc, row);
    if (auto* cellView = QOAsKind<QOTableCellView>(cell))
        cellView->setObjectValue(value);
    else if (auto* control = QOAsKind<QOControl>(cell))
        control->setObjectValue(value);
    // A view that the delegate hands out again may still sit in another row, so it leaves its old
    // parent first. One that is already in this row is not moved.
    if (cell->superview() != rowView) {
        if (cell->superview()) cell->removeFromSuperview();
        rowView->addSubview(cell);
    }
    auto& slots = rowView->_cellViews();
    if (static_cast<size_t>(column) < slots.size()) slots[static_cast<size_t>(column)] = cell;
}

// Sets the frames of a row's cells relative to the row view. A group row gives its single view the
// whole width less the inset on the leading side, which in a right-to-left layout means a shorter
// view that starts at 0.
void QOTableView::Impl::placeCells(QOInteger row, Row& entry) {
    QOTableRowView* view = entry.view.get();
    auto& slots = view->_cellViews();
    const QORect rowRect = table->rectOfRow(row);
    if (entry.group) {
        if (!slots.empty() && slots[0]) {
            const double inset = std::clamp(table->_leadingInsetForGroupRow(row), 0.0, rowRect.size.width);
            const bool rtl = table->userInterfaceLayoutDirection() == QOUserInterfaceLayoutDirectionRightToLeft;
            slots[0]->setFrame({{rtl ? 0 : inset, 0}, {rowRect.size.width - inset, rowRect.size.height}});
        }
        return;
    }
    for (size_t c = 0; c < slots.size(); c++) {
        if (!slots[c]) continue;
        QORect f = table->frameOfCellAtColumn_row(static_cast<QOInteger>(c), row);
        // frameOfCellAtColumn_row answers in the table's coordinates, so the row's origin is taken
        // off: a cell at y 101 in a row that begins at 100 goes to y 1.
        slots[c]->setFrame({{f.origin.x - rowRect.origin.x, f.origin.y - rowRect.origin.y}, f.size});
    }
}

// Copies what the table knows about a row into its view. Since it sets everything from scratch, it
// can run again after any change, and updateSelectionViews does so for all realised rows. The
// setters skip unchanged values, which keeps the repeats cheap.
void QOTableView::Impl::applyRowState(QOInteger row, Row& entry) {
    QOTableRowView* view = entry.view.get();
    QOTableView* t = table;
    const bool selected = t->fSelectedRows->containsIndex(static_cast<QOUInteger>(row));
    view->setSelectionHighlightStyle(t->fHighlightStyle);
    view->setDraggingDestinationFeedbackStyle(t->fFeedbackStyle);
    view->setEmphasized(t->window() && t->window()->isKeyWindow());
    view->setSelected(selected);
    // A group row that shows ordinary cells for want of a full-width view still gets the group
    // look, hence the second test.
    view->setGroupRowStyle(entry.group || isGroupRow(row) ? t->fGroupRowStyle : 0);
    QOColor* background = nullptr;
    if (t->fAlternatingRows) {
        QOArray* colours = QOColor::alternatingContentBackgroundColors();
        // The colour goes by the row's number, so after an insertion the rows below change colour
        // and the state must be applied again.
        background = static_cast<QOColor*>(colours->objectAtIndex(static_cast<QOUInteger>(row) % 2));
    }
    view->setBackgroundColor(background);
    view->setTargetForDropOperation(t->fDropActive && t->fDropOperation == QOTableViewDropOn &&
                                    t->fDropRow == row);
    view->setAccessibilityIndex(row);
    // Read after selection, emphasis and highlight style are set, as the answer is made from these
    // three.
    const QOBackgroundStyle style = view->interiorBackgroundStyle();
    const QOTableViewRowSizeStyle sizeStyle = t->effectiveRowSizeStyle();
    for (const QOStrong<QOView>& cell : view->_cellViews())
        if (auto* cellView = QOAsKind<QOTableCellView>(cell.get())) {
            cellView->setBackgroundStyle(style);
            cellView->setRowSizeStyle(sizeStyle);
        }
}

void QOTableView::Impl::updateSelectionViews() {
    for (auto& [row, entry] : rows)
        applyRowState(row, entry);
}

// Keeps a view for reuse under its identifier. A view without one cannot be found again and is let
// go.
void QOTableView::Impl::enqueue(QOView* view) {
    if (!view || !view->identifier()) return;
    queues[Key(view->identifier())].emplace_back(view);
}

// Takes a row view out of the table and hands it and its cells to the queues. The caller has
// already removed the row's map entry. The row number is passed to the delegate; rows that left
// after a batch have no valid number any more and pass -1.
void QOTableView::Impl::recycleRowView(QOTableRowView* rowView, QOInteger rowForDelegate, bool madeHere) {
    QOStrong<QOTableRowView> view(rowView);
    // An animation still under way would go on setting the frame of a view that may soon stand for
    // another row.
    cancelRun(view);
    if (floatingView == view.get()) {
        floatingView = nullptr;
        floatingRow = -1;
        view->setFloating(false);
    }
    view->removeFromSuperview();
    // The delegate hears of the removal while the cells are still in their slots; they are taken
    // out just after.
    table->_didRemoveRowView_forRow(view, rowForDelegate);
    std::vector<QOStrong<QOView>> cells;
    // The slots are swapped into a local list, so the row view is empty when it goes into its
    // queue.
    cells.swap(view->_cellViews());
    for (QOStrong<QOView>& cell : cells) {
        if (!cell) continue;
        // A cell may have been moved elsewhere by its owner, and then it is not torn out of its
        // new place.
        if (cell->superview() == view.get()) cell->removeFromSuperview();
        enqueue(cell);
    }
    // A row that faded out ends at an alpha of 0 and would be invisible on reuse.
    view->setAlphaValue(1);
    if (view->identifier())
        enqueue(view);
    else if (madeHere)
        rowViewQueue.push_back(view);
}

void QOTableView::Impl::recycle(QOInteger row, Row& entry, QOInteger rowForDelegate) {
    (void)row;
    recycleRowView(entry.view, rowForDelegate, entry.madeHere);
}

void QOTableView::Impl::recycleAll() {
    // Both containers are emptied by a swap before any view is recycled. The delegate is called
    // for each one, and a question it asks the table then finds no half-removed rows.
    std::map<QOInteger, Row> all;
    all.swap(rows);
    for (auto& [row, entry] : all)
        recycle(row, entry, row);
    std::vector<Leaving> gone;
    // Rows on their way out after a removal are held here and not in the map, so they need their
    // own round.
    gone.swap(leaving);
    for (Leaving& l : gone)
        recycleRowView(l.view, -1, l.madeHere);
    floatingRow = -1;
    floatingView = nullptr;
}

void QOTableView::Impl::trimExtras() {
    // At most four rows made on request outside the visible ones stay out; the oldest goes back.
    constexpr size_t kExtras = 4;
    for (;;) {
        std::vector<std::pair<uint64_t, QOInteger>> extras;
        // A serial of zero marks a row that tiling placed, and such rows do not count. Of five
        // extras with serials 3 to 7, the one with 3 goes back.
        for (auto& [row, entry] : rows)
            if (entry.extraSerial) extras.emplace_back(entry.extraSerial, row);
        if (extras.size() <= kExtras) return;
        auto oldest = std::min_element(extras.begin(), extras.end());
        auto node = rows.extract(oldest->second);
        recycle(node.key(), node.mapped(), node.key());
    }
}

void QOTableView::Impl::cancelRun(QOTableRowView* view) {
    auto it = runs.find(view);
    if (it == runs.end()) return;
    QOAnimationEngine::RunID id = it->second.id;
    // The entry goes before the engine is told, so a completion that runs on the cancel finds
    // nothing to erase. The id is read first because the erase destroys it.
    runs.erase(it);
    QOAnimationEngine::shared()->cancel(id);
}

// Takes a row view from one frame and alpha to another, animated if a grouping is open and at once
// if not. At most one run per view is recorded. `done` is called in both cases, so a caller can
// recycle the view from it.
void QOTableView::Impl::moveRowView(QOTableRowView* rowView, QORect from, QORect to, double fromAlpha,
                                    double toAlpha, bool animate, std::function<void()> done) {
    QOStrong<QOTableRowView> view(rowView);
    auto running = runs.find(view.get());
    // A run that already heads for the same place is left alone; starting it anew at each tiling
    // pass would restart its timing and make the row stutter. With a `done` the call goes on,
    // because the new callback must be honoured.
    if (!done && running != runs.end() && running->second.to == to && running->second.alpha == toAlpha)
        return;
    cancelRun(view);
    QOAnimationContext* group = animate ? OpenGroup() : nullptr;
    if (!group || group->duration() <= 0) {
        view->setFrame(to);
        view->setAlphaValue(toAlpha);
        if (done) done();
        return;
    }
    view->setFrame(from);
    view->setAlphaValue(fromAlpha);
    QOWeak<QOTableView> weakTable(table);
    QOTableRowView* key = view.get();
    QOAnimationEngine::RunID id = QOAnimationEngine::shared()->run(
        group->duration(), group->timingFunction(),
        [view, from, to, fromAlpha, toAlpha](double t) {
            view->setFrame(t >= 1 ? to : LerpRect(from, to, t));
            view->setAlphaValue(t >= 1 ? toAlpha : Lerp(fromAlpha, toAlpha, t));
        },
        [weakTable, key, view, done = std::move(done)](bool) {
            // The table is held weakly, as it may be gone before the animation ends; `done` is
            // called regardless.
            if (QOStrong<QOTableView> t = weakTable.lock()) {
                auto it = t->fImpl->runs.find(key);
                if (it != t->fImpl->runs.end()) t->fImpl->runs.erase(it);
            }
            if (done) done();
        });
    // Recorded just while it is really running: a run that ended at once has already gone through
    // its completion, and an entry made now would stay behind.
    if (QOAnimationEngine::shared()->isRunning(id)) runs[key] = {id, to, toAlpha};
}

bool QOTableView::Impl::animating() const {
    return !runs.empty();
}

// Moves a row to where it belongs now, with its cells. Three things can change the target: the gap
// that shows a drop between rows pushes down the rows from fGapRow on, a floating group row goes
// to its floating frame, and a fresh inserted row starts beside its place or transparent.
void QOTableView::Impl::placeRow(QOInteger row, Row& entry, bool animate) {
    QORect target = table->rectOfRow(row);
    if (table->fGapRow >= 0 && row >= table->fGapRow) target.origin.y += gapHeight();
    if (entry.view.get() == floatingView && floatingRow == row) target = floatingFrame;
    QORect from = entry.view->frame();
    double fromAlpha = entry.view->alphaValue();
    // Just rows realised in this pass slide in. A row that was on screen before moves from its
    // present frame, even if it counts as inserted.
    if (animate && slideIn && inserted->containsIndex(static_cast<QOUInteger>(row)) && entry.fresh) {
        from = target;
        fromAlpha = 1;
        if (batchOptions & QOTableViewAnimationSlideDown) {
            from.origin.y -= target.size.height;
        } else if ((batchOptions & 0xF0) == QOTableViewAnimationSlideUp) {
            from.origin.y += target.size.height;
        } else {
            fromAlpha = 0;
        }
    }
    // Cleared here so the entrance happens once, at the first placement.
    entry.fresh = false;
    moveRowView(entry.view, from, target, fromAlpha, 1, animate, nullptr);
    placeCells(row, entry);
}

// The gap is as large as one standard row, whatever the height of the row being dragged.
double QOTableView::Impl::gapHeight() const {
    return rowStride();
}

// Finds the group row that has to float for the visible part and the frame it floats at, or -1 for
// none. It makes no views, so tile can ask before it decides which rows to keep.
QOInteger QOTableView::Impl::floatingRowFor(QORect visible, QORect* frame) {
    if (!table->fFloatsGroupRows || !table->isViewBased() || !table->_delegateAnswersGroupRows() ||
        rowCount() <= 0 || QORectIsEmpty(visible))
        return -1;
    ensureGroupRows();
    const double top = visible.origin.y;
    // The last group row whose top lies above the visible top floats there.
    auto it = std::lower_bound(groupRows.begin(), groupRows.end(), top,
                               [&](QOInteger r, double y) { return table->rectOfRow(r).origin.y < y; });
    if (it == groupRows.begin()) return -1;
    // The search stopped at the first group row at or below the visible top, so the one before it
    // has scrolled past the top. If there is none before it, nothing floats.
    QOInteger g = *(it - 1);
    QORect natural = table->rectOfRow(g);
    // A hidden group row has no height and does not float.
    if (natural.size.height <= 0) return -1;
    *frame = natural;
    frame->origin.y = top;
    // The next group row pushes it up.
    if (it != groupRows.end())
        frame->origin.y = std::min(top, table->rectOfRow(*it).origin.y - natural.size.height);
    return g;
}

// Reports the frame and view of the floating row, if it is in the table and shows. The outputs are
// left untouched when the answer is false.
bool QOTableView::_subviewBand(QORect* band, QOView** owner) const {
    QOTableRowView* floating = fImpl->floatingView;
    if (!floating || floating->superview() != this || floating->isHidden()) return false;
    *band = floating->frame();
    *owner = floating;
    return true;
}

// Makes the chosen row the floating one, or ends floating when it is -1. The row may lie above the
// visible rows, in which case it is realised here. Both views are told at the end and only if the
// view changed, so scrolling within a group does not repeat the call.
void QOTableView::Impl::updateFloating(QOInteger chosen, QORect frame) {
    QOTableRowView* previous = floatingView;
    floatingRow = -1;
    floatingView = nullptr;
    if (chosen >= 0) {
        auto found = rows.find(chosen);
        Row* entry = found != rows.end() ? &found->second : realise(chosen, false);
        if (entry) {
            floatingRow = chosen;
            floatingFrame = frame;
            floatingView = entry->view.get();
            // Above the other rows.
            if (table->_subviews().back().get() != floatingView)
                table->addSubview_positioned_relativeTo(floatingView, QOWindowAbove, nullptr);
        }
    }
    if (previous && previous != floatingView) previous->setFloating(false);
    if (floatingView && floatingView != previous) floatingView->setFloating(true);
}

// The one place that makes the realised rows match the visible part. In order: frame size, column
// widths, choice of rows, recycling, making, floating row, placing, and then the changes that were
// put off meanwhile. Recycling comes before making so that the freed views can be used again in
// the same pass.
void QOTableView::Impl::tile() {
    // Called from inside itself or from a delegate call while rows are made, it just leaves a
    // note. needsTile stays set for a later pass.
    if (table->fMakingRowsDepth > 0 || tiling) {
        needsTile = true;
        return;
    }
    QOStrong<QOTableView> keep(table);
    tiling = true;
    needsTile = false;
    updateFrameSize();
    // Column autoresizing follows changes of the visible width. Columns that already ran past
    // the old width grow only by what the new one leaves beyond them: a table first tiled
    // narrower than its columns' minimums does not hand all its later growth to them. A change
    // a subclass holds back (its `_autoresizeToFit` leaves the pending change untaken) is not
    // lost: the old width stays the one the columns were last fitted to, and once the subclass
    // takes a change, columns that stopped short of that width shrink only by what the new one
    // takes from them, as columns past it grow only by what it leaves.
    const double visibleWidth = table->_visibleWidth();
    if (QOAsKind<QOClipView>(table->superview())) {
        const double columnsWidth = table->_columnsWidth();
        // -1 stands for a table that has not been tiled in this clip view; its columns are fitted
        // to the whole width.
        if (lastVisibleWidth < 0)
            pendingAutoresize = visibleWidth - columnsWidth;
        else if (visibleWidth > lastVisibleWidth && columnsWidth > lastVisibleWidth)
            pendingAutoresize = std::max(0.0, visibleWidth - columnsWidth);
        else if (autoresizeHeldBack && visibleWidth < lastVisibleWidth &&
                 columnsWidth + 0.5 < lastVisibleWidth)
            pendingAutoresize = std::min(0.0, visibleWidth - columnsWidth);
        else
            pendingAutoresize = visibleWidth - lastVisibleWidth;
        bool heldBack = false;
        if (std::fabs(pendingAutoresize) > 1e-9) {
            table->_autoresizeToFit();
            // The table's own _autoresizeToFit clears the pending change even if no column can use
            // it, so a rest here means that an override left it.
            heldBack = std::fabs(pendingAutoresize) > 1e-9;
            updateFrameSize();
        }
        if (heldBack) {
            autoresizeHeldBack = true;
        } else {
            autoresizeHeldBack = false;
            // Moves on just when the change was taken. Until then later passes measure from the
            // last width the columns were fitted to.
            lastVisibleWidth = visibleWidth;
        }
        pendingAutoresize = 0;
    }
    const QORect visible = tilingRect();
    // An empty range from the start: with no visible rows or a cell-based table the loops below
    // recycle what is there and make nothing.
    QOInteger first = 0, last = -1;
    const bool viewBased = table->isViewBased();
    if (viewBased && !QORectIsEmpty(visible) && rowCount() > 0) {
        QORange r = table->rowsInRect(visible);
        if (r.length > 0) {
            // Two rows more on either side are kept ready, cut to the table's ends: with rows 10
            // to 19 visible, rows 8 to 21 are realised.
            constexpr QOInteger kMargin = 2;
            first = std::max<QOInteger>(0, static_cast<QOInteger>(r.location) - kMargin);
            last = std::min(rowCount() - 1, static_cast<QOInteger>(QOMaxRange(r)) - 1 + kMargin);
        }
    }
    // From here the delegate may be called for each row. Changes it asks for wait until the pass
    // is over, so the map and the row numbers hold still.
    table->fMakingRowsDepth++;
    QORect floatFrame{};
    // The floating group row stands at the top of the part clear of the bars.
    const QOInteger floating = viewBased ? floatingRowFor(unobscuredRect(), &floatFrame) : -1;
    std::vector<QOInteger> drop;
    // Rows to drop are collected first and taken out after, because recycling calls the delegate
    // and changes the map. The edited row stays even when it scrolls out of sight, or the edit
    // would lose its field.
    for (auto& [row, entry] : rows) {
        const bool wanted =
            row >= first && row <= last && !table->fHiddenRows->containsIndex(static_cast<QOUInteger>(row));
        // An extra row that has come into view is an ordinary row from now on and no longer counts
        // for trimExtras.
        if (wanted || row == floating)
            entry.extraSerial = 0;
        else if (row != table->fEditedRow)
            drop.push_back(row);
    }
    for (QOInteger row : drop) {
        auto node = rows.extract(row);
        recycle(node.key(), node.mapped(), node.key());
    }
    if (viewBased)
        for (QOInteger r = first; r <= last; r++) {
            if (table->fHiddenRows->containsIndex(static_cast<QOUInteger>(r)) || rows.count(r)) continue;
            // Marks the row as new for placeRow, which uses it to slide in inserted rows. Realise
            // may answer null, and then there is nothing to mark.
            if (Row* entry = realise(r, false)) entry->fresh = true;
        }
    // Has to come before the placing: placeRow reads floatingView, floatingRow and floatingFrame
    // to put that row at its floating place.
    if (viewBased) updateFloating(floating, floatFrame);
    for (auto& [row, entry] : rows)
        placeRow(row, entry, animateBatch);
    table->fMakingRowsDepth--;
    tiling = false;
    // Both guards are down by now, so the changes that delegates asked for during the pass can
    // run, and these may tile again.
    runDeferred();
}

void QOTableView::_remakeRowViews() {
    fImpl->recycleAll();
    fImpl->needsTile = true;
    fImpl->tile();
}

void QOTableView::_retile() {
    fImpl->needsTile = true;
    fImpl->tile();
}

void QOTableView::_tileIfNeeded() {
    if (fImpl->needsTile) fImpl->tile();
}

void QOTableView::layout() {
    QOControl::layout();
    _tileIfNeeded();
}

void QOTableView::setFrameSize(QOSize size) {
    QOControl::setFrameSize(size);
    // When tile itself changes the size it is already laying out, so just outside changes ask for
    // a new pass.
    if (!fImpl->tiling) {
        fImpl->needsTile = true;
        fImpl->scheduleTile();
    }
}

// Undoes what viewDidMoveToSuperview set up, as long as the old clip view can still be reached
// through watchedClip. Moving within the same clip view changes nothing.
void QOTableView::viewWillMoveToSuperview(QOView* superview) {
    QOControl::viewWillMoveToSuperview(superview);
    QOClipView* clip = fImpl->watchedClip;
    if (!clip || clip == superview) return;
    QONotificationCenter* center = QONotificationCenter::defaultCenter();
    center->removeObserver_name_object(this, QOViewBoundsDidChangeNotification, clip);
    center->removeObserver_name_object(this, QOViewFrameDidChangeNotification, clip);
    fImpl->watchedClip = nullptr;
    if (fImpl->headerClip) {
        if (auto* sv = QOAsKind<QOScrollView>(fImpl->headerClip->superview())) {
            // Header and corner are taken out only if they are still this table's; the scroll view
            // may have been given others.
            if (sv->_headerClipView() == fImpl->headerClip.get()) sv->_setHeaderClipView(nullptr);
            if (fCornerView && sv->_cornerView() == fCornerView.get()) sv->_setCornerView(nullptr);
        }
    }
    // Forgets the old width, so the columns are fitted afresh in the next clip view and not by the
    // difference between two unrelated widths.
    fImpl->lastVisibleWidth = -1;
    fImpl->autoresizeHeldBack = false;
}

// Starts to watch the clip view for scrolling and resizing and puts the header and corner into the
// scroll view. The pass is scheduled whatever the new parent is, because the visible part has
// changed.
void QOTableView::viewDidMoveToSuperview() {
    QOControl::viewDidMoveToSuperview();
    auto* clip = QOAsKind<QOClipView>(superview());
    if (clip && clip != fImpl->watchedClip) {
        QONotificationCenter* center = QONotificationCenter::defaultCenter();
        center->addObserver_selector_name_object(this, QOSel("_clipViewBoundsDidChange:"),
                                                 QOViewBoundsDidChangeNotification, clip);
        center->addObserver_selector_name_object(this, QOSel("_clipViewBoundsDidChange:"),
                                                 QOViewFrameDidChangeNotification, clip);
        // Remembered for the removal of the observers and as the mark that they are registered, so
        // they are not added twice for the same clip view.
        fImpl->watchedClip = clip;
        if (auto* sv = QOAsKind<QOScrollView>(clip->superview())) {
            if (fHeaderView) {
                // The clip for the header is made once and taken along when the table moves to
                // another scroll view.
                if (!fImpl->headerClip)
                    fImpl->headerClip = QOStrong<QOClipView>::Adopt(static_cast<QOClipView*>(
                        (new QOClipView)->initWithFrame({{0, 0}, fHeaderView->frame().size})));
                fImpl->headerClip->setDocumentView(fHeaderView);
                sv->_setHeaderClipView(fImpl->headerClip);
            }
            if (fCornerView) sv->_setCornerView(fCornerView);
        }
    }
    fImpl->needsTile = true;
    fImpl->scheduleTile();
}

void QOTableView::viewDidMoveToWindow() {
    QOControl::viewDidMoveToWindow();
    fImpl->updateSelectionViews();
    fImpl->needsTile = true;
    fImpl->scheduleTile();
}

void QOTableView::_clipViewBoundsDidChange(QONotification*) {
    if (fImpl->headerClip && fImpl->watchedClip) {
        // The header follows sideways at once, while the rows wait for the scheduled pass. Its y
        // stays 0, so it does not scroll away with the rows.
        QOPoint origin = fImpl->watchedClip->bounds().origin;
        fImpl->headerClip->scrollToPoint({origin.x, 0});
    }
    fImpl->needsTile = true;
    fImpl->scheduleTile();
}

// ---------------------------------------------------------------------------------------------
// Reloading and row changes

bool QOTableView::_deferWhileMakingRows(std::function<void()> op) {
    // Returns false when the change can run now. Otherwise it stores the change and returns true,
    // and the caller must return at once. The stored closure calls the same method again with the
    // same arguments, so it has to hold the table and any index set itself.
    if (fMakingRowsDepth == 0 && !fImpl->tiling) return false;
    fImpl->deferred.push_back(std::move(op));
    return true;
}

void QOTableView::Impl::runDeferred() {
    // Does nothing while rows are being made or a pass is on; the outermost one calls it again
    // when it ends.
    if (table->fMakingRowsDepth > 0 || tiling || deferred.empty()) return;
    QOStrong<QOTableView> keep(table);
    while (!deferred.empty() && table->fMakingRowsDepth == 0) {
        std::vector<std::function<void()>> ops;
        // The list is swapped out before it runs, since a change may put off another one. That one
        // lands in the fresh list and is run by the next round of the loop.
        ops.swap(deferred);
        for (auto& op : ops)
            op();
    }
}

// Drops the selection, hidden rows and marked rows at or past the row count.
void QOTableView::_trimToRowCount() {
    const auto n = static_cast<QOUInteger>(std::max<QOInteger>(0, fNumberOfRows));
    auto trim = [n](QOMutableIndexSet* set) {
        // With 5 rows left and a last index of 7, three indexes from 5 on are removed.
        if (set->lastIndex() != QOIndexSet::kNotFound && set->lastIndex() >= n)
            set->removeIndexesInRange({n, set->lastIndex() - n + 1});
    };
    if (fSelectedRows->lastIndex() != QOIndexSet::kNotFound && fSelectedRows->lastIndex() >= n) {
        // The former selection is held to compare it with the trimmed one, so observers are told
        // just if something changed.
        QOStrong<QOIndexSet> before = fSelectedRows;
        QOStrong<QOMutableIndexSet> next =
            QOStrong<QOMutableIndexSet>::Adopt(static_cast<QOMutableIndexSet*>(fSelectedRows->mutableCopy()));
        trim(next);
        _replaceSelection(next);
        _postSelectionDidChangeIfDifferent(before);
    }
    trim(fHiddenRows);
    trim(fImpl->unknownHeights);
    trim(fImpl->inserted);
    // A mark past the end becomes -1, the value for none. The edited row is treated apart below,
    // because its edit has to be ended and not just forgotten.
    auto clamp = [this](QOInteger& row) {
        if (row >= fNumberOfRows) row = -1;
    };
    clamp(fClickedRow);
    clamp(fDropRow);
    clamp(fImpl->anchorRow);
    clamp(fImpl->cursorRow);
    if (fEditedRow >= fNumberOfRows) abortEditing();
}

// A negative count would turn into a huge number in the unsigned conversions further on, so it is
// logged and taken as no rows.
QOInteger QOTableView::_checkedRowCount(QOInteger answered) {
    if (answered >= 0) return answered;
    QOLogError(Log(), "The table's data source answers a negative row count (" + Text(answered) +
                          "); it shows no rows");
    return 0;
}

// Starts over from the sources: ends the edit, recycles all rows, takes the count, asks all
// heights and tiles. The selection survives as far as its rows still exist; it goes by row number,
// so it may cover other items afterwards.
void QOTableView::reloadData() {
    if (_deferWhileMakingRows([keep = QOStrong<QOTableView>(this)] { keep->reloadData(); })) return;
    QOStrong<QOTableView> keep(this);
    // The edited row's view goes with the others: the edit ends unread first.
    if (fEditedRow >= 0) abortEditing();
    // The objects may answer other selectors than when they were set, and a reload is the moment
    // to notice.
    _cacheRespondsToSelectors();
    _willReloadData();
    // Comes before the new count, so the delegate hears of the removed rows under the numbers it
    // knew them by.
    fImpl->recycleAll();
    fNumberOfRows = _checkedRowCount(_numberOfRowsFromSource());
    fImpl->delegateHeights = _delegateAnswersHeights();
    fImpl->heights.clear();
    fImpl->oddHeightsValid = false;
    if (fImpl->delegateHeights) {
        // The depth keeps changes that the delegate asks for while answering heights from altering
        // the list it is filling.
        fMakingRowsDepth++;
        fImpl->heights.resize(static_cast<size_t>(fNumberOfRows));
        for (QOInteger r = 0; r < fNumberOfRows; r++)
            fImpl->heights[static_cast<size_t>(r)] = std::max(0.0, _heightOfRowFromDelegate(r));
        fMakingRowsDepth--;
    }
    fImpl->unknownHeights->removeAllIndexes();
    fImpl->inserted->removeAllIndexes();
    fImpl->topsValid = 0;
    fImpl->groupRowsValid = false;
    fImpl->preparedCell.reset();
    // After the new count and before tiling, so that no row is drawn selected or looked up past
    // the end.
    _trimToRowCount();
    fImpl->needsTile = true;
    fImpl->tile();
    setNeedsDisplay(true);
    fImpl->runDeferred();
}

// Replaces the views at the given rows and columns, and leaves the row count and heights alone. A
// cell-based table has no views and just redraws the rows.
void QOTableView::reloadDataForRowIndexes_columnIndexes(QOIndexSet* rows, QOIndexSet* columns) {
    if (!rows || !columns) return;
    QOStrong<QOIndexSet> keepRows(rows), keepColumns(columns);
    if (_deferWhileMakingRows([keep = QOStrong<QOTableView>(this), keepRows, keepColumns] {
            keep->reloadDataForRowIndexes_columnIndexes(keepRows, keepColumns);
        }))
        return;
    QOStrong<QOTableView> keep(this);
    if (!isViewBased()) {
        for (QOUInteger r : *rows)
            if (static_cast<QOInteger>(r) < fNumberOfRows)
                setNeedsDisplayInRect(rectOfRow(static_cast<QOInteger>(r)));
        return;
    }
    // Only realised rows are touched: a set larger than them (a column of every row, say) is
    // walked through the realised rows instead of its own indexes.
    std::vector<QOUInteger> touched;
    if (rows->count() > fImpl->rows.size()) {
        touched.reserve(fImpl->rows.size());
        for (const auto& [row, entry] : fImpl->rows)
            if (rows->containsIndex(static_cast<QOUInteger>(row)))
                touched.push_back(static_cast<QOUInteger>(row));
    } else {
        touched.reserve(rows->count());
        for (QOUInteger r : *rows)
            touched.push_back(r);
    }
    // A new view for the edited cell ends the edit unread.
    if (fEditedRow >= 0 && rows->containsIndex(static_cast<QOUInteger>(fEditedRow)) &&
        columns->containsIndex(static_cast<QOUInteger>(fEditedColumn)) && fImpl->rows.count(fEditedRow))
        abortEditing();
    // Held up while old cells go and new ones come. The loop also looks each row up again and
    // skips those that are not realised.
    fMakingRowsDepth++;
    for (QOUInteger r : touched) {
        auto it = fImpl->rows.find(static_cast<QOInteger>(r));
        if (it == fImpl->rows.end()) continue;
        Impl::Row& entry = it->second;
        QOTableRowView* view = entry.view.get();
        auto& slots = view->_cellViews();
        if (entry.group) {
            if (!slots.empty() && slots[0]) {
                QOStrong<QOView> old = std::move(slots[0]);
                // The old cell is queued before the new one is asked for, so the same view can
                // come back at once with a new value.
                old->removeFromSuperview();
                fImpl->enqueue(old);
            }
            if (QOView* full = _viewForColumn_row(nullptr, static_cast<QOInteger>(r))) {
                QOStrong<QOView> keepFull(full);
                if (auto* cellView = QOAsKind<QOTableCellView>(full))
                    cellView->setObjectValue(_objectValueForColumn_row(nullptr, static_cast<QOInteger>(r)));
                if (full->superview() != view) view->addSubview(full);
                if (!slots.empty()) slots[0] = full;
            }
        } else {
            for (QOUInteger c : *columns) {
                // Indexes past the last slot are ignored, so a column set larger than the table
                // does no harm.
                if (c >= slots.size()) continue;
                if (slots[c]) {
                    QOStrong<QOView> old = std::move(slots[c]);
                    old->removeFromSuperview();
                    fImpl->enqueue(old);
                }
                fImpl->fillCell(view, static_cast<QOInteger>(r), static_cast<QOInteger>(c));
            }
        }
        fImpl->placeCells(static_cast<QOInteger>(r), entry);
        fImpl->applyRowState(static_cast<QOInteger>(r), entry);
    }
    fMakingRowsDepth--;
    fImpl->runDeferred();
}

// For rows added or removed at the end: rows below the smaller of the two counts keep their views,
// heights and selection. When rows changed in the middle, the views would show old values, and
// reloadData or the insert and remove calls are the right ones.
void QOTableView::noteNumberOfRowsChanged() {
    if (_deferWhileMakingRows([keep = QOStrong<QOTableView>(this)] { keep->noteNumberOfRowsChanged(); }))
        return;
    QOStrong<QOTableView> keep(this);
    const QOInteger before = fNumberOfRows;
    const QOInteger n = _checkedRowCount(_numberOfRowsFromSource());
    if (n == before) return;
    fNumberOfRows = n;
    if (fImpl->delegateHeights) {
        fImpl->oddHeightsValid = false;
        // Cuts the list or fills it with the standard height, and the delegate is then asked just
        // about the new rows.
        fImpl->heights.resize(static_cast<size_t>(n), fRowHeight);
        fMakingRowsDepth++;
        for (QOInteger r = before; r < n; r++)
            fImpl->heights[static_cast<size_t>(r)] = std::max(0.0, _heightOfRowFromDelegate(r));
        fMakingRowsDepth--;
    }
    // Sums up to the smaller count still hold: going from 100 rows to 120 keeps the first 100.
    fImpl->invalidateTops(std::min(before, n));
    fImpl->groupRowsValid = false;
    std::vector<QOInteger> gone;
    // Collected first, since recycling calls the delegate and must not happen during the walk
    // through the map.
    for (auto& [row, entry] : fImpl->rows)
        if (row >= n) gone.push_back(row);
    for (QOInteger row : gone) {
        auto node = fImpl->rows.extract(row);
        fImpl->recycle(node.key(), node.mapped(), node.key());
    }
    _trimToRowCount();
    fImpl->needsTile = true;
    fImpl->tile();
    setNeedsDisplay(true);
}

void QOTableView::noteHeightOfRowsWithIndexesChanged(QOIndexSet* rows) {
    // Without heights from the delegate all rows have the row height, and there is nothing to ask
    // again.
    if (!rows || !fImpl->delegateHeights) return;
    QOStrong<QOIndexSet> keepRows(rows);
    if (_deferWhileMakingRows([keep = QOStrong<QOTableView>(this), keepRows] {
            keep->noteHeightOfRowsWithIndexesChanged(keepRows);
        }))
        return;
    QOStrong<QOTableView> keep(this);
    QOInteger first = -1;
    fMakingRowsDepth++;
    for (QOUInteger r : *rows) {
        // An index set runs in ascending order, so the first row past the end finishes the loop,
        // and the first row met is the lowest one, from which the tops have to be summed again.
        if (static_cast<QOInteger>(r) >= fNumberOfRows) break;
        if (first < 0) first = static_cast<QOInteger>(r);
        const double height = std::max(0.0, _heightOfRowFromDelegate(static_cast<QOInteger>(r)));
        if (r >= fImpl->heights.size()) continue;
        // Told the old and the new value before the height is overwritten, so that the cached
        // count of odd heights can follow without a new count.
        fImpl->noteHeightReplaced(fImpl->heights[r], height);
        fImpl->heights[r] = height;
    }
    fMakingRowsDepth--;
    if (first < 0) return;
    fImpl->invalidateTops(first);
    fImpl->needsTile = true;
    // Lets the rows glide to their new places if an animation grouping is open; switched off again
    // right after, as later passes for scrolling must not animate.
    fImpl->animateBatch = true;
    fImpl->tile();
    fImpl->animateBatch = false;
    setNeedsDisplay(true);
    fImpl->runDeferred();
}

// Opens a batch, and calls can be nested. Just the outermost one clears what the last batch left,
// so the changes of inner ones add up. Row numbers change at once within the batch, while views
// are placed when it ends.
void QOTableView::beginUpdates() {
    if (fUpdateDepth == 0) {
        fImpl->inserted->removeAllIndexes();
        fImpl->batchOptions = 0;
        fImpl->batchChangedRows = false;
        fImpl->batchMoved = false;
    }
    fUpdateDepth++;
}

void QOTableView::endUpdates() {
    if (fUpdateDepth == 0) {
        QOLogError(Log(), "endUpdates without beginUpdates; nothing to end");
        return;
    }
    // The batch is finished when the outermost call ends. Rows are tiled and the source's count is
    // checked then, so the source must have its final count by that time.
    if (--fUpdateDepth == 0) fImpl->finishBatch();
}

// ---------------------------------------------------------------------------------------------
// Renumbering rows after a batch of insertions or removals

QOTableRowRemap QOTableRowRemap::Insertion(const std::vector<QORange>& inserted) {
    // Takes the ranges as positions after the insertion and works out before which old row each
    // one goes. For ranges {2, 1} and {4, 2} the old positions are 2 and 4 - 1 = 3.
    QOTableRowRemap remap;
    remap.insert = true;
    QOUInteger before = 0; // rows inserted by the earlier ranges
    for (const QORange& r : inserted) {
        // Empty ranges are dropped, so callers can tell from an empty list that nothing changes,
        // and can use front() otherwise.
        if (r.length == 0) continue;
        if (!remap.ranges.empty() && QOMaxRange(remap.ranges.back()) == r.location) {
            remap.ranges.back().length += r.length; // touching ranges go before the same old row
        } else {
            remap.ranges.push_back(r);
            remap.at.push_back(r.location - before);
        }
        before += r.length;
    }
    remap.sums();
    return remap;
}

// The ranges are old row numbers in ascending order. Ranges that touch are joined, so that row()
// and set() meet each gap once.
QOTableRowRemap QOTableRowRemap::Removal(const std::vector<QORange>& removed) {
    QOTableRowRemap remap;
    remap.insert = false;
    for (const QORange& r : removed) {
        if (r.length == 0) continue;
        if (!remap.ranges.empty() && QOMaxRange(remap.ranges.back()) == r.location)
            remap.ranges.back().length += r.length;
        else
            remap.ranges.push_back(r);
    }
    remap.sums();
    return remap;
}

// sum[m] is the number of rows in the first m ranges, with a leading 0. Lengths 2 and 1 give 0, 2,
// 3, so a search result can be used as an index directly.
void QOTableRowRemap::sums() {
    sum.assign(1, 0);
    for (const QORange& r : ranges)
        sum.push_back(sum.back() + r.length);
}

QOUInteger QOTableRowRemap::total() const {
    return sum.empty() ? 0 : sum.back();
}

// Gives the new number of an old row, or -1 if it was removed. Negative numbers pass through, so
// marks that mean none stay as they are.
QOInteger QOTableRowRemap::row(QOInteger old) const {
    if (old < 0 || ranges.empty()) return old;
    const auto x = static_cast<QOUInteger>(old);
    if (insert) {
        // Every range that goes before x or a row above it moves x down.
        const auto m = static_cast<size_t>(std::upper_bound(at.begin(), at.end(), x) - at.begin());
        // With the insertions of 1 row before old row 2 and 2 rows before old row 3, old row 2
        // becomes 3 and old row 3 becomes 6.
        return static_cast<QOInteger>(x + sum[m]);
    }
    // The first range that does not end at or above x.
    const auto it = std::upper_bound(ranges.begin(), ranges.end(), x,
                                     [](QOUInteger v, const QORange& r) { return v < QOMaxRange(r); });
    // m counts the ranges that lie wholly above the row. With rows 1, 2 and 5 removed, old row 3
    // becomes 1, old row 5 lies in a range and gives -1, and old row 6 becomes 3.
    const auto m = static_cast<size_t>(it - ranges.begin());
    if (it != ranges.end() && it->location <= x) return -1;
    return static_cast<QOInteger>(x - sum[m]);
}

namespace {
// Builds an index set from ascending ranges, joining those that touch.
struct RangeAppender {
    QOStrong<QOMutableIndexSet> set = QOStrong<QOMutableIndexSet>::Adopt(new QOMutableIndexSet);
    void add(QOUInteger location, QOUInteger length) {
        if (length > 0) set->addIndexesInRange({location, length});
    }
};
} // namespace

// Renumbers a whole set in one pass over both lists, which are sorted. Doing it index by index
// would cost a search for every selected row of a long table. A null set gives an empty one.
QOStrong<QOMutableIndexSet> QOTableRowRemap::set(const QOIndexSet* old) const {
    RangeAppender out;
    if (!old) return out.set;
    const size_t n = ranges.size();
    size_t m = 0;
    QOUInteger shift = 0;
    if (insert) {
        for (const QORange& r : old->ranges()) {
            const QOUInteger e = QOMaxRange(r);
            while (m < n && at[m] <= r.location)
                shift += ranges[m++].length;
            QOUInteger cur = r.location;
            // An insertion inside a selected range splits it, and the new rows stay out. Rows 3 to
            // 5 with two rows inserted before row 4 become 3 and 6 to 7.
            while (m < n && at[m] < e) {
                out.add(cur + shift, at[m] - cur);
                cur = at[m];
                shift += ranges[m++].length;
            }
            out.add(cur + shift, e - cur);
        }
        return out.set;
    }
    for (const QORange& r : old->ranges()) {
        const QOUInteger e = QOMaxRange(r);
        // Removed ranges that end at or above this one are done with for later ranges too, so
        // their total is kept in `shift`.
        while (m < n && QOMaxRange(ranges[m]) <= r.location)
            shift += ranges[m++].length;
        QOUInteger cur = r.location, s = shift;
        // A removed range can reach into the next range of the set. The walk inside this one
        // therefore uses its own copies, and m and shift stay where the next one needs them.
        size_t j = m;
        while (cur < e) {
            if (j < n && ranges[j].location <= cur) {
                // Inside a removed range: skip to its end.
                const QOUInteger removedEnd = QOMaxRange(ranges[j]);
                if (removedEnd > e) break;
                cur = removedEnd;
                s += ranges[j++].length;
                continue;
            }
            const QOUInteger pieceEnd = j < n ? std::min(e, ranges[j].location) : e;
            // Rows 2 to 7 with rows 4 and 5 removed give the pieces 2 to 3 and, moved up by two, 4
            // to 5. They touch and become one range.
            out.add(cur - s, pieceEnd - cur);
            cur = pieceEnd;
        }
    }
    return out.set;
}

bool QOTableRowRemap::removesAnyOf(const QOIndexSet* set) const {
    // An insertion removes nothing, so the answer is false without looking.
    if (insert || !set || set->count() == 0) return false;
    for (const QORange& r : ranges)
        if (set->intersectsIndexesInRange(r)) return true;
    return false;
}

// Gives the realised rows their new keys, so their views stay in use and are moved instead of
// being made again. The views of removed rows have to be taken out before, as _removeRows does,
// because an entry without a new number is dropped here without being recycled.
void QOTableView::Impl::remapRealised(const QOTableRowRemap& remap) {
    if (remap.ranges.empty()) return;
    // Realised rows above the first change keep their numbers.
    const auto first =
        static_cast<QOInteger>(remap.insert ? remap.at.front() : remap.ranges.front().location);
    // The renumbered rows wait in a second map. Put back straight away, row 5 on its way to 6
    // would clash with the row 6 that has not moved yet.
    std::map<QOInteger, Row> moved;
    for (auto it = rows.lower_bound(first); it != rows.end();) {
        // The iterator steps on before its entry is extracted, since it would be invalid after
        // that.
        auto node = rows.extract(it++);
        const QOInteger to = remap.row(node.key());
        if (to < 0) continue; // a removed row's view was taken out before
        node.key() = to;
        moved.insert(std::move(node));
    }
    rows.merge(moved);
    if (floatingRow >= first) floatingRow = remap.row(floatingRow);
}

void QOTableView::_remapRowMarks(const QOTableRowRemap& remap, bool* selectionLostRows) {
    if (remap.ranges.empty()) return;
    // The first old row that is affected. Sets and marks that end above it are left alone, which
    // makes additions at the end of a table cheap.
    const QOUInteger first = remap.insert ? remap.at.front() : remap.ranges.front().location;
    if (fSelectedRows->lastIndex() != QOIndexSet::kNotFound && fSelectedRows->lastIndex() >= first) {
        // Noted and not announced here: the notification waits for finishBatch, when the rows are
        // in place. Selected rows that just got other numbers do not count as a loss.
        if (remap.removesAnyOf(fSelectedRows)) *selectionLostRows = true;
        _replaceSelection(remap.set(fSelectedRows));
    }
    auto remapSet = [&](QOMutableIndexSet* set) { // in place: others may hold the set
        if (set->count() == 0 || set->lastIndex() < first) return;
        QOStrong<QOMutableIndexSet> next = remap.set(set);
        set->removeAllIndexes();
        set->addIndexes(next);
    };
    remapSet(fHiddenRows);
    remapSet(fImpl->unknownHeights);
    remapSet(fImpl->inserted);
    fClickedRow = remap.row(fClickedRow);
    fDropRow = remap.row(fDropRow);
    fImpl->anchorRow = remap.row(fImpl->anchorRow);
    fImpl->cursorRow = remap.row(fImpl->cursorRow);
    // An edit whose row was removed is ended; otherwise it goes on under the new number. With no
    // edit both values are -1 and nothing happens.
    const QOInteger edited = remap.row(fEditedRow);
    if (edited < 0 && fEditedRow >= 0)
        abortEditing();
    else
        fEditedRow = edited;
}

// A batch of N row changes costs one pass over the heights, the row marks and the realised rows
// (plus the ranges' own work), however many ranges it holds.
void QOTableView::_insertRows(const std::vector<QORange>& ranges, QOTableViewAnimationOptions options) {
    // Changes the model side of an insertion: heights, realised rows, marks, row count and group
    // rows. No view is made here; finishBatch does that. The ranges are positions after the
    // insertion and must have been checked.
    const QOTableRowRemap remap = QOTableRowRemap::Insertion(ranges);
    if (!remap.ranges.empty()) {
        const QOUInteger added = remap.total();
        // The rows come in at the row height: no odd height while it is the one counted against.
        if (fImpl->oddHeightsRowHeight != fRowHeight) fImpl->oddHeightsValid = false;
        if (fImpl->delegateHeights && remap.at.front() >= fImpl->heights.size()) {
            // Rows added after the last: the heights above stay where they are.
            fImpl->heights.insert(fImpl->heights.end(), added, fRowHeight);
        } else if (fImpl->delegateHeights) {
            // In place, from the end: each old height moves down by the rows inserted above it
            // (a long table's heights are not copied into a new vector for each insertion).
            std::vector<double>& heights = fImpl->heights;
            const size_t oldSize = heights.size();
            heights.resize(oldSize + added);
            size_t write = heights.size(), read = oldSize;
            for (size_t m = remap.ranges.size(); m-- > 0;) {
                // Example: heights a, b, c with two rows inserted at 1. The list grows to five, b
                // and c move to places 3 and 4, and places 1 and 2 get the row height. Working
                // from the end, no value is overwritten before it has moved.
                const size_t at = std::min<size_t>(remap.at[m], oldSize);
                const size_t keep = read - at;
                std::move_backward(heights.begin() + static_cast<std::ptrdiff_t>(at),
                                   heights.begin() + static_cast<std::ptrdiff_t>(read),
                                   heights.begin() + static_cast<std::ptrdiff_t>(write));
                write -= keep;
                read = at;
                std::fill(heights.begin() + static_cast<std::ptrdiff_t>(write - remap.ranges[m].length),
                          heights.begin() + static_cast<std::ptrdiff_t>(write), fRowHeight);
                write -= remap.ranges[m].length;
            }
        }
        bool lost = false;
        fImpl->remapRealised(remap);
        // Runs before the new rows are put into `inserted` and `unknownHeights`, because those
        // sets are renumbered here and the new rows already have their final numbers.
        _remapRowMarks(remap, &lost);
        for (const QORange& r : remap.ranges) {
            if (fImpl->delegateHeights) fImpl->unknownHeights->addIndexesInRange(r);
            fImpl->inserted->addIndexesInRange(r);
        }
        fNumberOfRows += static_cast<QOInteger>(added);
        // The new position of the first inserted row equals its old one, so the tops above it are
        // still right.
        fImpl->invalidateTops(static_cast<QOInteger>(remap.ranges.front().location));
        fImpl->batchDelta += static_cast<QOInteger>(added);
        fImpl->remapGroupRows(remap);
    }
    fImpl->batchOptions |= options;
    fImpl->batchChangedRows = true;
}

void QOTableView::_removeRows(const std::vector<QORange>& ranges, QOTableViewAnimationOptions options) {
    // Changes the model side of a removal, in an order that depends on old numbers: the views of
    // removed rows leave first, then the heights are cut, then what is left is renumbered.
    const QOTableRowRemap remap = QOTableRowRemap::Removal(ranges);
    bool lost = false;
    if (!remap.ranges.empty()) {
        // Realised rows of the ranges leave (sliding out at the batch's end when it animates).
        for (const QORange& r : remap.ranges) {
            const auto at = static_cast<QOInteger>(r.location);
            const auto end = static_cast<QOInteger>(QOMaxRange(r));
            for (auto row = fImpl->rows.lower_bound(at); row != fImpl->rows.end() && row->first < end;) {
                auto node = fImpl->rows.extract(row++);
                // The leaving view stays in the table, with its present frame, until finishBatch
                // lets it slide or fade out. It is out of the map, so tiling and renumbering do
                // not touch it.
                Impl::Leaving leaving;
                leaving.view = node.mapped().view;
                leaving.madeHere = node.mapped().madeHere;
                leaving.to = leaving.view->frame();
                if (fImpl->floatingView == leaving.view.get()) {
                    fImpl->floatingView = nullptr;
                    fImpl->floatingRow = -1;
                    leaving.view->setFloating(false);
                }
                fImpl->leaving.push_back(std::move(leaving));
            }
        }
        if (fImpl->delegateHeights) {
            if (fImpl->oddHeightsValid)
                for (const QORange& r : remap.ranges)
                    fImpl->oddHeights -= fImpl->oddHeightsIn(static_cast<size_t>(r.location), static_cast<size_t>(QOMaxRange(r)));
            // Copies the stretches between the removed ranges in one pass. Erasing range by range
            // would move the tail of a long list each time.
            std::vector<double> heights;
            heights.reserve(fImpl->heights.size());
            size_t old = 0;
            for (const QORange& r : remap.ranges) {
                const size_t from = std::min<size_t>(r.location, fImpl->heights.size());
                heights.insert(heights.end(), fImpl->heights.begin() + static_cast<std::ptrdiff_t>(old),
                               fImpl->heights.begin() + static_cast<std::ptrdiff_t>(from));
                old = std::min<size_t>(QOMaxRange(r), fImpl->heights.size());
            }
            heights.insert(heights.end(), fImpl->heights.begin() + static_cast<std::ptrdiff_t>(old),
                           fImpl->heights.end());
            fImpl->heights.swap(heights);
        }
        // The views of removed rows are out of the map by now, and what remains has a new number.
        fImpl->remapRealised(remap);
        _remapRowMarks(remap, &lost);
        const auto removed = static_cast<QOInteger>(remap.total());
        fNumberOfRows -= removed;
        fImpl->invalidateTops(static_cast<QOInteger>(remap.ranges.front().location));
        fImpl->batchDelta -= removed;
        fImpl->remapGroupRows(remap);
    }
    fImpl->batchOptions |= options;
    fImpl->batchChangedRows = true;
    // Set and not assigned, so an earlier loss in the same batch is not forgotten.
    if (lost) fImpl->selectionLostRows = true;
}

// Whether the rows are all below the row count (logged when not).
static bool RowsWithin(const QOIndexSet* rows, QOInteger count, const char* what, const char* outcome) {
    // The set is sorted, so checking its last index covers all of them. The call is refused as a
    // whole and not carried out in part.
    if (static_cast<QOInteger>(rows->lastIndex()) < count) return true;
    QOLogError(Log(), std::string(what) + ": row " + Text(static_cast<QOInteger>(rows->lastIndex())) +
                          " is past the end of the " + Text(count) + " rows; " + outcome);
    return false;
}

// Whether the indexes of an insertion (positions after it) are all within the grown table.
static bool InsertIndexesValid(const QOIndexSet* set, QOInteger rowsBefore) {
    // The indexes are positions after the insertion, so each one may reach one further than the
    // one before. For 3 rows, 3 and 4 are valid, while 5 alone would leave a hole.
    QOInteger count = 0;
    for (QOUInteger i : *set) {
        if (static_cast<QOInteger>(i) > rowsBefore + count) return false;
        count++;
    }
    return true;
}

void QOTableView::insertRowsAtIndexes_withAnimation(QOIndexSet* rows, QOTableViewAnimationOptions options) {
    QOStrong<QOIndexSet> copy =
        _openRowUpdate(rows, [keep = QOStrong<QOTableView>(this), options](QOIndexSet* again) {
            keep->insertRowsAtIndexes_withAnimation(again, options);
        });
    if (!copy) return;
    // Checked before the batch is opened, so a refused call leaves no trace.
    if (!InsertIndexesValid(copy, fNumberOfRows)) {
        QOLogError(Log(), "insertRowsAtIndexes: the indexes reach past the end of the " +
                              Text(fNumberOfRows) + " rows; nothing is inserted");
        return;
    }
    QOStrong<QOTableView> keep(this);
    // Opening a batch here makes a single call finish by itself, while inside a caller's batch it
    // just adds to it.
    beginUpdates();
    _insertRows(RangesOf(copy), options);
    endUpdates();
}

void QOTableView::removeRowsAtIndexes_withAnimation(QOIndexSet* rows, QOTableViewAnimationOptions options) {
    QOStrong<QOIndexSet> copy =
        _openRowUpdate(rows, [keep = QOStrong<QOTableView>(this), options](QOIndexSet* again) {
            keep->removeRowsAtIndexes_withAnimation(again, options);
        });
    if (!copy) return;
    if (!RowsWithin(copy, fNumberOfRows, "removeRowsAtIndexes", "nothing is removed")) return;
    QOStrong<QOTableView> keep(this);
    beginUpdates();
    _removeRows(RangesOf(copy), options);
    endUpdates();
}

// For changes that move rows without removing any: all marks keep a row, and an edit goes on
// without being ended.
template <class Remap> void QOTableView::_remapRowMarks(const Remap& remap) {
    fClickedRow = remap(fClickedRow);
    fDropRow = remap(fDropRow);
    fEditedRow = remap(fEditedRow);
    fImpl->anchorRow = remap(fImpl->anchorRow);
    fImpl->cursorRow = remap(fImpl->cursorRow);
}

// Moves one row so that it ends up at `to`, counted after the move. Its view, height, selection
// and other marks go with it.
void QOTableView::moveRowAtIndex_toIndex(QOInteger from, QOInteger to) {
    if (_deferWhileMakingRows(
            [keep = QOStrong<QOTableView>(this), from, to] { keep->moveRowAtIndex_toIndex(from, to); }))
        return;
    if (from < 0 || from >= fNumberOfRows || to < 0 || to >= fNumberOfRows) {
        QOLogError(Log(), "moveRowAtIndex:toIndex: " + Text(from) + " to " + Text(to) + " is outside the " +
                              Text(fNumberOfRows) + " rows; nothing moves");
        return;
    }
    if (from == to) return;
    QOStrong<QOTableView> keep(this);
    beginUpdates();
    // Closes the gap at `from`, then opens one at `to`. For a move from 1 to 3, row 2 becomes 1,
    // row 3 becomes 2, and row 4 stays 4.
    auto remap = [from, to](QOInteger x) {
        if (x < 0) return x;
        if (x == from) return to;
        QOInteger y = x > from ? x - 1 : x;
        return y >= to ? y + 1 : y;
    };
    // Does the same to a set by two shifts. For a move from 1 to 3, the set 1, 4 loses 1, then 4
    // shifts to 3 and back to 4, and 3 is added for the moved row.
    auto moveIn = [&](QOMutableIndexSet* set) {
        const bool had = set->containsIndex(static_cast<QOUInteger>(from));
        set->removeIndex(static_cast<QOUInteger>(from));
        set->shiftIndexesStartingAtIndex_by(static_cast<QOUInteger>(from) + 1, -1);
        set->shiftIndexesStartingAtIndex_by(static_cast<QOUInteger>(to), 1);
        if (had) set->addIndex(static_cast<QOUInteger>(to));
    };
    if (fImpl->delegateHeights) {
        double h = fImpl->heights[static_cast<size_t>(from)];
        fImpl->heights.erase(fImpl->heights.begin() + from);
        fImpl->heights.insert(fImpl->heights.begin() + to, h);
    }
    {
        // The selection is changed on a copy and then replaced, whereas the sets below belong to
        // the table and change in place.
        QOStrong<QOMutableIndexSet> next =
            QOStrong<QOMutableIndexSet>::Adopt(static_cast<QOMutableIndexSet*>(fSelectedRows->mutableCopy()));
        moveIn(next);
        _replaceSelection(next);
    }
    moveIn(fHiddenRows);
    moveIn(fImpl->unknownHeights);
    moveIn(fImpl->inserted);
    _remapRowMarks(remap);
    // All entries go through a second map, since new keys may be ones that other rows still have.
    std::map<QOInteger, Impl::Row> moved;
    for (auto it = fImpl->rows.begin(); it != fImpl->rows.end();) {
        auto node = fImpl->rows.extract(it++);
        node.key() = remap(node.key());
        moved.insert(std::move(node));
    }
    fImpl->rows.swap(moved);
    if (fImpl->floatingRow >= 0) fImpl->floatingRow = remap(fImpl->floatingRow);
    fImpl->invalidateTops(std::min(from, to));
    // The whole list is asked again after a move, where _permuteRows carries it over.
    fImpl->groupRowsValid = false;
    fImpl->batchMoved = true;
    fImpl->batchChangedRows = true;
    endUpdates();
}

// Reorders n rows from `first` on; oldRows[i] is the old row that goes to place first + i. The
// order is checked in full before anything changes, so false means the table is as it was. An
// empty or unchanged order is a success without a batch.
bool QOTableView::_permuteRows(QOUInteger first, const std::vector<QOUInteger>& oldRows) {
    const size_t n = oldRows.size();
    if (n == 0) return true;
    if (first + n > static_cast<QOUInteger>(std::max<QOInteger>(fNumberOfRows, 0))) {
        QOLogError(Log(), "_permuteRows: the rows run past the end of the " + Text(fNumberOfRows) +
                              " rows; nothing moves");
        return false;
    }
    // newOf[k]: the new place of old row first + k.
    constexpr QOUInteger kUnset = ~QOUInteger(0);
    std::vector<QOUInteger> newOf(n, kUnset);
    bool identity = true;
    for (size_t i = 0; i < n; i++) {
        // A row below `first` wraps round to a large number here, and the test on the next line
        // catches it before it is used as an index. A place that is already filled means the row
        // was named twice.
        const QOUInteger k = oldRows[i] - first;
        if (oldRows[i] < first || k >= n || newOf[k] != kUnset) {
            QOLogError(Log(), "_permuteRows: the order is not a permutation of the rows; nothing moves");
            return false;
        }
        // Example: first 10 and the order 12, 10, 11. Old row 12 goes to 10, old row 10 to 11 and
        // old row 11 to 12, so newOf holds 1, 2, 0.
        newOf[k] = i;
        identity = identity && k == i;
    }
    if (identity) return true;
    const QOUInteger end = first + n;
    auto remap = [&](QOInteger x) {
        return x >= 0 && static_cast<QOUInteger>(x) >= first && static_cast<QOUInteger>(x) < end
                   ? static_cast<QOInteger>(first + newOf[static_cast<QOUInteger>(x) - first])
                   : x;
    };
    // A set's rows in the range, moved; a set holding the whole range or none of it stays.
    auto permuted = [&](const QOIndexSet* set) -> QOStrong<QOMutableIndexSet> {
        // If all rows of the range or none are in the set, the new order makes no difference to
        // it. Null then tells the caller to leave the set alone.
        const QOUInteger inRange = set->countOfIndexesInRange({first, n});
        if (inRange == 0 || inRange == n) return nullptr;
        // Marks the new places of the set's rows, and the loop below turns runs of marks back into
        // ranges. That yields ascending ranges without a sort.
        std::vector<bool> marks(n, false);
        for (const QORange& r : set->ranges()) {
            const QOUInteger from = std::max(r.location, first), to = std::min(QOMaxRange(r), end);
            for (QOUInteger x = from; x < to; x++)
                marks[newOf[x - first]] = true;
        }
        QOStrong<QOMutableIndexSet> next =
            QOStrong<QOMutableIndexSet>::Adopt(static_cast<QOMutableIndexSet*>(set->mutableCopy()));
        next->removeIndexesInRange({first, n});
        for (size_t i = 0; i < n;) {
            if (!marks[i]) {
                i++;
                continue;
            }
            size_t j = i;
            while (j < n && marks[j])
                j++;
            next->addIndexesInRange({first + i, j - i});
            i = j;
        }
        return next;
    };
    QOStrong<QOTableView> keep(this);
    beginUpdates();
    // Reads all the heights into a separate list before it writes, because places are read and
    // written in the same stretch.
    if (fImpl->delegateHeights && fImpl->heights.size() >= end) {
        // The rows' tops change only from the first row whose height changed (none when the
        // rows are all of one height).
        std::vector<double> heights(n);
        size_t firstChanged = n;
        for (size_t i = 0; i < n; i++) {
            heights[i] = fImpl->heights[oldRows[i]];
            if (firstChanged == n && heights[i] != fImpl->heights[first + i]) firstChanged = i;
        }
        if (firstChanged < n) {
            std::copy(heights.begin() + static_cast<std::ptrdiff_t>(firstChanged), heights.end(),
                      fImpl->heights.begin() + static_cast<std::ptrdiff_t>(first + firstChanged));
            fImpl->invalidateTops(static_cast<QOInteger>(first + firstChanged));
        }
    }
    if (QOStrong<QOMutableIndexSet> next = permuted(fSelectedRows)) _replaceSelection(next);
    auto permuteInPlace = [&](QOMutableIndexSet* set) { // in place: others may hold the set
        if (QOStrong<QOMutableIndexSet> next = permuted(set)) {
            set->removeAllIndexes();
            set->addIndexes(next);
        }
    };
    permuteInPlace(fHiddenRows);
    permuteInPlace(fImpl->unknownHeights);
    permuteInPlace(fImpl->inserted);
    _remapRowMarks(remap);
    // Realised row views go with their rows; those that leave the visible rows go back at the
    // batch's tiling pass.
    std::map<QOInteger, Impl::Row> moved;
    for (auto it = fImpl->rows.lower_bound(static_cast<QOInteger>(first));
         it != fImpl->rows.end() && it->first < static_cast<QOInteger>(end);) {
        auto node = fImpl->rows.extract(it++);
        node.key() = remap(node.key());
        moved.insert(std::move(node));
    }
    fImpl->rows.merge(moved);
    if (fImpl->floatingRow >= 0) fImpl->floatingRow = remap(fImpl->floatingRow);
    // The group rows go with their rows too: the question is asked again of no row.
    if (fImpl->groupRowsValid) {
        // Renumbering mixes up the order here, unlike with insertions and removals, so the list is
        // sorted again for the binary searches.
        for (QOInteger& row : fImpl->groupRows)
            row = remap(row);
        std::sort(fImpl->groupRows.begin(), fImpl->groupRows.end());
    }
    fImpl->batchMoved = true;
    fImpl->batchChangedRows = true;
    endUpdates();
    return true;
}

// Hidden rows keep their number, selection and height, and merely take up no room. Rows that are
// hidden already are skipped. The row count does not change, so batchChangedRows stays as it is
// and the source is not asked for its count on this account.
void QOTableView::hideRowsAtIndexes_withAnimation(QOIndexSet* rows, QOTableViewAnimationOptions options) {
    QOStrong<QOIndexSet> copy =
        _openRowUpdate(rows, [keep = QOStrong<QOTableView>(this), options](QOIndexSet* again) {
            keep->hideRowsAtIndexes_withAnimation(again, options);
        });
    if (!copy) return;
    if (!RowsWithin(copy, fNumberOfRows, "hideRowsAtIndexes", "nothing is hidden")) return;
    QOStrong<QOTableView> keep(this);
    beginUpdates();
    for (QOUInteger r : *copy) {
        if (fHiddenRows->containsIndex(r)) continue;
        fHiddenRows->addIndex(r);
        auto it = fImpl->rows.find(static_cast<QOInteger>(r));
        if (it != fImpl->rows.end()) {
            auto node = fImpl->rows.extract(it);
            // The view leaves the map and waits for the end of the batch, as with a removal, so it
            // can slide out.
            Impl::Leaving leaving;
            leaving.view = node.mapped().view;
            leaving.madeHere = node.mapped().madeHere;
            leaving.to = leaving.view->frame();
            fImpl->leaving.push_back(std::move(leaving));
        }
        fImpl->invalidateTops(static_cast<QOInteger>(r));
    }
    fImpl->batchOptions |= options;
    endUpdates();
}

// Shows hidden rows again. The tiling pass at the end of the batch makes the views of those that
// are visible.
void QOTableView::unhideRowsAtIndexes_withAnimation(QOIndexSet* rows, QOTableViewAnimationOptions options) {
    QOStrong<QOIndexSet> copy =
        _openRowUpdate(rows, [keep = QOStrong<QOTableView>(this), options](QOIndexSet* again) {
            keep->unhideRowsAtIndexes_withAnimation(again, options);
        });
    if (!copy) return;
    if (!RowsWithin(copy, fNumberOfRows, "unhideRowsAtIndexes", "nothing is shown")) return;
    QOStrong<QOTableView> keep(this);
    beginUpdates();
    for (QOUInteger r : *copy) {
        if (!fHiddenRows->containsIndex(r)) continue;
        fHiddenRows->removeIndex(r);
        // Counted as inserted, so placeRow lets them slide or fade in like new rows.
        fImpl->inserted->addIndex(r);
        fImpl->invalidateTops(static_cast<QOInteger>(r));
    }
    fImpl->batchOptions |= options;
    endUpdates();
}

void QOTableView::Impl::finishBatch() {
    // Ends a batch: asks the missing heights, checks the row count, sends off the leaving rows,
    // tiles, clears the batch and announces a changed selection. Callbacks may release the table,
    // hence the reference held here.
    QOStrong<QOTableView> keep(table);
    // Heights of the inserted rows, asked once the batch has settled the row numbers.
    if (delegateHeights && unknownHeights->count() > 0) {
        // Changes that the delegate asks for while it answers heights are put off.
        table->fMakingRowsDepth++;
        QOInteger first = static_cast<QOInteger>(unknownHeights->firstIndex());
        // A run at a time (the outline finds its delegate once per run, not per row); the
        // answers are copied in after, checked against the heights as they are then.
        QOStrong<QOIndexSet> asked = QOStrong<QOIndexSet>::Adopt(static_cast<QOIndexSet*>(unknownHeights->copy()));
        std::vector<double> answers;
        for (const QORange& range : asked->ranges()) {
            if (range.location >= heights.size()) break;
            const QORange run{range.location, std::min<QOUInteger>(QOMaxRange(range), heights.size()) - range.location};
            answers.assign(run.length, 0.0);
            table->_heightsOfRowsFromDelegate(run, answers.data());
            // Tested again for each value, since the list may have become shorter while the
            // delegate was answering.
            for (QOUInteger i = 0; i < run.length && run.location + i < heights.size(); i++) {
                const double height = std::max(0.0, answers[i]);
                noteHeightReplaced(heights[run.location + i], height);
                heights[run.location + i] = height;
            }
        }
        table->fMakingRowsDepth--;
        unknownHeights->removeAllIndexes();
        // Taken from the first asked row before the set was emptied: tops from there on rest on
        // the provisional row height.
        invalidateTops(first);
    }
    // If the source does not agree with the changes made, animating to a wrong state makes no
    // sense. The reload starts afresh and also recycles the leaving rows, so this batch ends here.
    if (batchChangedRows && !table->_verifyRowCount()) {
        batchChangedRows = false;
        selectionLostRows = false;
        table->reloadData();
        return;
    }
    QOAnimationContext* group = OpenGroup();
    // Besides an open grouping there must be something to animate: an option for rows that come or
    // go, or a move, which needs no option.
    const bool animate = group && group->duration() > 0 && (batchOptions != 0 || batchMoved);
    std::vector<Leaving> gone;
    // Swapped out first, since recycling calls the delegate, and new leaving rows must not be
    // added to the list in use.
    gone.swap(leaving);
    QOWeak<QOTableView> weak(table);
    for (Leaving& l : gone) {
        // A leaving row starts at its present frame. With a slide option it moves by its own
        // height, otherwise it stays in place and fades.
        QORect to = l.to;
        double alpha = 1;
        if (batchOptions & QOTableViewAnimationSlideDown)
            to.origin.y += to.size.height;
        else if ((batchOptions & 0xF0) == QOTableViewAnimationSlideUp)
            to.origin.y -= to.size.height;
        else
            alpha = 0;
        QOStrong<QOTableRowView> view = l.view;
        const bool madeHere = l.madeHere;
        if (animate) {
            // The view goes back to its queue when its animation ends, not before, as it would
            // vanish on the spot. The table is held weakly because it may be gone by then.
            moveRowView(view, view->frame(), to, view->alphaValue(), alpha, true, [weak, view, madeHere] {
                if (QOStrong<QOTableView> t = weak.lock()) t->fImpl->recycleRowView(view, -1, madeHere);
            });
        } else {
            recycleRowView(view, -1, madeHere);
        }
    }
    // Switched on for this one pass: the rows that stay glide to their new places, and new ones
    // slide or fade in.
    animateBatch = animate;
    slideIn = animate;
    needsTile = true;
    tile();
    animateBatch = false;
    slideIn = false;
    // Row numbers have changed, and with them alternating colours, selection and the accessibility
    // index of views that were not made again.
    updateSelectionViews();
    inserted->removeAllIndexes();
    batchOptions = 0;
    batchMoved = false;
    batchChangedRows = false;
    table->setNeedsDisplay(true);
    // Comes last, when the table is consistent and the batch is cleared, so an observer may read
    // the rows or open a new batch. The flag is reset before posting for the same reason.
    if (selectionLostRows) {
        selectionLostRows = false;
        QONotificationCenter::defaultCenter()->postNotificationName_object(
            table->_selectionDidChangeNotificationName(), table);
    }
}
