// A browser column's controller: the table in its scroll view, the column's items fetched row by
// row from the browser's delegate, the cells, and the selection's filter and cache.
#include "Platform/Toolkit/QOBrowserTableColumnViewController.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Toolkit/QOBrowser.h"
#include "Platform/Toolkit/QOBrowserTableView.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOTableCellView.h"
#include "Platform/Toolkit/QOTableSupport.h"
#include "Platform/Toolkit/QOTextField.h"

#include <algorithm>

namespace {

// The arrow of a row whose item has children, pointing into the next column (to the left right
// to left), centred in the rectangle of a flipped context.
void QOBrowserFillBranchArrow(QORect b, bool rtl) {
    QOGraphicsContext* ctx = QOGraphicsContext::currentContext();
    if (!ctx) return;
    GXContextRef gx = ctx->GXContext();
    // In a 14 by 14 rectangle the centre is (7, 7), so the corners are (5, 3), (5, 11) and the tip
    // (10, 7); right to left they are (9, 3), (9, 11) and (4, 7).
    const double cx = QORectGetMidX(b), cy = QORectGetMidY(b), s = 4;
    QOColor::secondaryLabelColor()->setFill();
    GXContextBeginPath(gx);
    if (rtl) {
        GXContextMoveToPoint(gx, cx + s / 2, cy - s);
        GXContextAddLineToPoint(gx, cx + s / 2, cy + s);
        GXContextAddLineToPoint(gx, cx - s / 2 - 1, cy);
    } else {
        GXContextMoveToPoint(gx, cx - s / 2, cy - s);
        GXContextAddLineToPoint(gx, cx - s / 2, cy + s);
        GXContextAddLineToPoint(gx, cx + s / 2 + 1, cy);
    }
    GXContextClosePath(gx);
    GXContextFillPath(gx);
}

} // namespace

// The arrow as a view, for the branch column of a browser whose delegate makes no view for it.
class QOBrowserBranchArrowView final : public QOView {
    QO_CLASS(QOBrowserBranchArrowView, QOView)
public:
    bool isFlipped() const override { return true; }
    // The arrow takes no part in hit testing, so a press on it goes to whatever lies behind it.
    QOView* hitTest(QOPoint) override { return nullptr; }
    void drawRect(QORect) override {
        QOBrowserFillBranchArrow(bounds(), userInterfaceLayoutDirection() == QOUserInterfaceLayoutDirectionRightToLeft);
    }

protected:
    ~QOBrowserBranchArrowView() override = default;
};

QO_DEFINE_CLASS(QOBrowserBranchArrowView, QOView)
QO_END_CLASS

QO_DEFINE_CLASS(QOBrowserTableColumnViewController, QOViewController)
QO_ADOPTS(QOTableViewDataSource)
QO_ADOPTS(QOTableViewDelegate)
QO_METHOD(numberOfRowsInTableView, "numberOfRowsInTableView:")
QO_METHOD(tableView_objectValueForTableColumn_row, "tableView:objectValueForTableColumn:row:")
QO_METHOD(tableView_viewForTableColumn_row, "tableView:viewForTableColumn:row:")
QO_METHOD(selectionShouldChangeInTableView, "selectionShouldChangeInTableView:")
QO_METHOD(tableView_selectionIndexesForProposedSelection, "tableView:selectionIndexesForProposedSelection:")
QO_METHOD(tableView_typeSelectStringForTableColumn_row, "tableView:typeSelectStringForTableColumn:row:")
QO_METHOD(tableViewSelectionDidChange, "tableViewSelectionDidChange:")
QO_RESPONDS("tableView:heightOfRow:")
QO_END_CLASS

QOBrowserTableColumnViewController::QOBrowserTableColumnViewController() = default;
QOBrowserTableColumnViewController::~QOBrowserTableColumnViewController() = default;

QOBrowserTableColumnViewController* QOBrowserTableColumnViewController::init() {
    QOViewController::init();
    return this;
}

// Gives a plain pointer, null once the browser is gone. A caller that needs the browser to outlast
// a callback holds its own reference, as tableViewSelectionDidChange() does.
QOBrowser* QOBrowserTableColumnViewController::browser() const {
    return fBrowser.lock().get();
}
void QOBrowserTableColumnViewController::_setBrowser(QOBrowser* browser) {
    fBrowser = browser;
}

// Before the view is loaded only the field changes; loadView() passes it to the table later. The
// index also goes to the delegate with row heights and proposed selections, so it has to follow
// the column's real place.
void QOBrowserTableColumnViewController::setColumnIndex(QOInteger index) {
    fColumnIndex = index;
    if (isViewLoaded())
        if (QOBrowserTableView* table = tableView()) table->setColumnIndex(index);
}

// Builds the table, configures it from the browser, wraps it in a scroll view and only then
// connects the data source and delegate. The browser's settings are copied once here; this method
// does not follow later changes to them.
void QOBrowserTableColumnViewController::loadView() {
    QOBrowser* owner = browser();
    QOClass* tableClass = owner ? owner->browserTableViewClass() : QOBrowserTableView::Class();
    auto* table = QOAsKind<QOBrowserTableView>(tableClass->createInstance());
    // The browser may name a class that is not a kind of browser table; the plain table then
    // stands in, so the code below has a table either way.
    if (!table) table = new QOBrowserTableView;
    const double width = owner ? owner->defaultColumnWidth() : 140;
    table->initWithFrame({{0, 0}, {width, 100}});
    auto keepTable = QOStrong<QOBrowserTableView>::Adopt(table);
    table->setColumnController(this);
    table->setBrowser(owner);
    table->setColumnIndex(fColumnIndex);
    if (owner) {
        table->setRowHeight(owner->rowHeight());
        table->setAllowsMultipleSelection(owner->allowsMultipleSelection());
        table->setAllowsEmptySelection(owner->allowsEmptySelection());
        table->setAllowsTypeSelect(owner->allowsTypeSelect());
        // Clicks go straight to the browser, not through this controller.
        table->setTarget(owner);
        table->setAction(QOSel("doClick:"));
        table->setDoubleAction(QOSel("doDoubleClick:"));
    }
    auto scroll = QOStrong<QOScrollView>::Adopt((new QOScrollView)->initWithFrame({{0, 0}, {width, 100}}));
    scroll->setHasVerticalScroller(true);
    scroll->setHasHorizontalScroller(false);
    scroll->setAutohidesScrollers(true);
    scroll->setDocumentView(table);
    // Has to come before the data source and delegate are set: tableView() finds the table only
    // through the loaded view, so a callback arriving earlier would see no table.
    setView(scroll.get());
    table->setDataSource(this);
    table->setDelegate(this);
}

void QOBrowserTableColumnViewController::viewDidLoad() {
    QOViewController::viewDidLoad();
}

// Derives the table from the scroll view on each call instead of storing it. The loaded check
// keeps this getter from building the view as a side effect; the cast is there because view() is
// not const.
QOBrowserTableView* QOBrowserTableColumnViewController::tableView() const {
    if (!isViewLoaded()) return nullptr;
    auto* scroll = QOAsKind<QOScrollView>(const_cast<QOBrowserTableColumnViewController*>(this)->view());
    return scroll ? QOAsKind<QOBrowserTableView>(scroll->documentView()) : nullptr;
}

QOBundle* QOBrowserTableColumnViewController::nibBundle() const {
    return QOViewController::nibBundle();
}

// ---------------------------------------------------------------------------------------------
// Items

void QOBrowserTableColumnViewController::setRepresentedObject(QOObject* object) {
    // The represented object is the item whose children fill the rows. It is stored first because
    // the fetches read it back, and the cache and count are dropped before the table reloads, or
    // the reload could show the former item's children.
    QOViewController::setRepresentedObject(object);
    _forgetFetchedItems();
    fChildCount = -1;
    if (QOBrowserTableView* table = tableView()) table->reloadData();
}

// The fetched rows are only those shown so far: forgetting them costs what was fetched, not the
// column's length.
void QOBrowserTableColumnViewController::_forgetFetchedItems() {
    // Swapping with an empty map also gives back the bucket storage, which clear() may keep. The
    // child count is left alone; callers that need it fetched again set it to -1 themselves.
    std::unordered_map<QOInteger, QOStrong<QOObject>>().swap(fChildren);
    fSelectedItems.reset();
}

// The fetched rows in ascending order, taken out of the map.
static std::vector<std::pair<QOInteger, QOStrong<QOObject>>> BrowserColumnTakeFetchedRows(
    std::unordered_map<QOInteger, QOStrong<QOObject>>& fetched) {
    // The map has no order, while the insertion walk below carries one running offset and so needs
    // ascending rows. Emptying the map before returning lets the caller put items back under new
    // rows without meeting old keys.
    std::vector<std::pair<QOInteger, QOStrong<QOObject>>> rows;
    rows.reserve(fetched.size());
    for (auto& entry : fetched) rows.emplace_back(entry.first, std::move(entry.second));
    std::unordered_map<QOInteger, QOStrong<QOObject>>().swap(fetched);
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return rows;
}

// Renumbers the cached items instead of fetching them again. The indexes are places after the
// insertion: with rows 0, 1 and 2 cached, inserting {1, 3} moves them to 0, 2 and 4. With a count
// of -1 nothing is done, since the next fetch asks the browser anyway.
void QOBrowserTableColumnViewController::_tableDidInsertRows(QOIndexSet* rows) {
    if (fChildCount < 0 || !rows || rows->count() == 0) return;
    std::vector<QOInteger> inserted;
    inserted.reserve(rows->count());
    for (QOUInteger r : *rows) inserted.push_back(static_cast<QOInteger>(r));
    // An old row moves down by the inserted rows that land at or above its new place.
    size_t below = 0;
    for (auto& [row, item] : BrowserColumnTakeFetchedRows(fChildren)) {
        while (below < inserted.size() && inserted[below] <= row + static_cast<QOInteger>(below)) ++below;
        fChildren.emplace(row + static_cast<QOInteger>(below), std::move(item));
    }
    // Keeping the count in step preserves the cache: _fetchChildCount() throws the rows away when
    // the browser's number differs from this one.
    fChildCount += static_cast<QOInteger>(inserted.size());
    fSelectedItems.reset();
}

// The indexes are places before the removal. With five rows cached, removing {1, 3} drops those
// two items and moves rows 2 and 4 to 1 and 2, leaving a count of 3.
void QOBrowserTableColumnViewController::_tableDidRemoveRows(QOIndexSet* rows) {
    if (fChildCount < 0 || !rows || rows->count() == 0) return;
    std::vector<QOInteger> removed;
    removed.reserve(rows->count());
    // Rows past the end are left out, so the count falls only by rows that existed. The binary
    // search below relies on the set giving its indexes in ascending order.
    for (QOUInteger r : *rows)
        if (static_cast<QOInteger>(r) < fChildCount) removed.push_back(static_cast<QOInteger>(r));
    // A removed row's item goes; the others move up by the removed rows above them.
    for (auto& [row, item] : BrowserColumnTakeFetchedRows(fChildren)) {
        // The position found is the number of removed rows above this one, which is how far it
        // moves up.
        const auto at = std::lower_bound(removed.begin(), removed.end(), row);
        if (at != removed.end() && *at == row) continue;
        fChildren.emplace(row - static_cast<QOInteger>(at - removed.begin()), std::move(item));
    }
    fChildCount -= static_cast<QOInteger>(removed.size());
    fSelectedItems.reset();
}

// Without a browser the column has no rows. An unchanged count keeps the cached items, so children
// replaced by an equal number of others are noticed only after reloadData() or a new represented
// object.
void QOBrowserTableColumnViewController::_fetchChildCount() {
    QOBrowser* owner = browser();
    const QOInteger n = owner ? owner->_numberOfChildrenOfItem(representedObject()) : 0;
    if (n != fChildCount) {
        std::unordered_map<QOInteger, QOStrong<QOObject>>().swap(fChildren);
        fChildCount = n;
    }
}

// Fetches an item on first use and keeps it. The pointer returned is held by the cache, so a
// caller needing it past a reload must retain it. A row outside the count gives null, and a null
// child is not stored, so it is asked for again next time.
QOObject* QOBrowserTableColumnViewController::itemAtRow(QOInteger row) {
    if (fChildCount < 0) _fetchChildCount();
    if (row < 0 || row >= fChildCount) return nullptr;
    if (auto found = fChildren.find(row); found != fChildren.end() && found->second) return found->second.get();
    QOBrowser* owner = browser();
    QOStrong<QOObject> item;
    if (owner) item = owner->_child_ofItem(row, representedObject());
    if (!item) return nullptr;
    return (fChildren[row] = std::move(item)).get();
}

// Compares by identity, then by isEqual(), and returns the first match among duplicates. The
// search fetches each row it passes: an item missing from a column of 10,000 rows costs up to
// 10,000 fetches.
QOInteger QOBrowserTableColumnViewController::rowForItem(const QOObject* item) {
    if (!item) return -1;
    if (fChildCount < 0) _fetchChildCount();
    for (QOInteger r = 0; r < fChildCount; ++r) {
        QOObject* at = itemAtRow(r);
        if (at == item || (at && at->isEqual(item))) return r;
    }
    return -1;
}

void QOBrowserTableColumnViewController::reloadData() {
    _forgetFetchedItems();
    fChildCount = -1;
    if (QOBrowserTableView* table = tableView()) table->reloadData();
}

// ---------------------------------------------------------------------------------------------
// Selection

QOArray* QOBrowserTableColumnViewController::selectedItems() {
    // The cache is filled on demand and dropped when the selection changes or rows are inserted,
    // removed or reloaded.
    if (!fSelectedItems) synchSelectionCache();
    return fSelectedItems ? fSelectedItems.get() : QOArray::array();
}

// Items come in the order of the selected row indexes. A row without an item is skipped, so the
// array can be shorter than the selection; without a loaded table it is empty.
void QOBrowserTableColumnViewController::synchSelectionCache() {
    QOMutableArray* items = QOMutableArray::mutableArray();
    if (QOBrowserTableView* table = tableView())
        for (QOUInteger r : *table->selectedRowIndexes())
            if (QOObject* item = itemAtRow(static_cast<QOInteger>(r))) items->addObject(item);
    fSelectedItems = QOStrong<QOArray>(items);
}

bool QOBrowserTableColumnViewController::shouldAddColumnForSelection() {
    return false;
}

// ---------------------------------------------------------------------------------------------
// Data source and delegate

QOInteger QOBrowserTableColumnViewController::numberOfRowsInTableView(QOTableView*) {
    _fetchChildCount();
    return fChildCount;
}

QOObject* QOBrowserTableColumnViewController::tableView_objectValueForTableColumn_row(QOTableView* table,
                                                                                      QOTableColumn* column,
                                                                                      QOInteger row) {
    if (column && column->identifier() &&
        column->identifier()->isEqual(QOBrowserTableViewBranchColumnIdentifier)) {
        // The arrow, for an image view a delegate makes in the branch column (it makes one only
        // for an item with children).
        const bool rtl =
            table && table->userInterfaceLayoutDirection() == QOUserInterfaceLayoutDirectionRightToLeft;
        // The handler captures only the direction, by value, so it needs neither the table nor
        // this controller when it draws.
        return QOImage::imageWithSize_flipped_drawingHandler({14, 14}, true, [rtl](QORect rect) {
            QOBrowserFillBranchArrow(rect, rtl);
            return true;
        });
    }
    QOBrowser* owner = browser();
    QOObject* item = itemAtRow(row);
    return owner && item ? owner->_objectValueForItem(item) : nullptr;
}

// Makes or reuses the view for one cell: an arrow in the branch column, otherwise a cell with a
// text field. A leaf gets no arrow, and a column without an identifier gets no view.
QOView* QOBrowserTableColumnViewController::tableView_viewForTableColumn_row(QOTableView* table,
                                                                             QOTableColumn* column,
                                                                             QOInteger row) {
    QOBrowser* owner = browser();
    QOObject* item = itemAtRow(row);
    if (!owner || !item || !column || !column->identifier()) return nullptr;
    if (column->identifier()->isEqual(QOBrowserTableViewBranchColumnIdentifier)) {
        if (owner->_isLeafItem(item)) return nullptr;
        QOView* arrow = table->makeViewWithIdentifier_owner(QOBrowserTableViewBranchColumnIdentifier, this);
        if (!arrow) {
            arrow = (new QOBrowserBranchArrowView)->initWithFrame({{0, 0}, {14, table->rowHeight()}});
            arrow->setIdentifier(QOBrowserTableViewBranchColumnIdentifier);
            // Balances the reference from new, so a fresh arrow is handed back on the same terms
            // as a reused one.
            arrow->autorelease();
        }
        return arrow;
    }
    auto* cell = QOAsKind<QOTableCellView>(
        table->makeViewWithIdentifier_owner(QOBrowserTableViewNameColumnIdentifier, this));
    if (!cell) {
        cell = static_cast<QOTableCellView*>(
            (new QOTableCellView)->initWithFrame({{0, 0}, {column->width(), table->rowHeight()}}));
        cell->setIdentifier(QOBrowserTableViewNameColumnIdentifier);
        cell->autorelease();
        QOTextField* field = QOTextField::labelWithString(QOString::emptyString());
        // Insets the label by 2 points on each side: a column of 186 gives a label of 182, and one
        // under 4 gives 0. The mask then lets it follow the cell's size.
        field->setFrame({{2, 0}, {std::max(0.0, column->width() - 4), table->rowHeight()}});
        field->setAutoresizingMask(QOViewWidthSizable | QOViewHeightSizable);
        cell->addSubview(field);
        cell->setTextField(field);
    }
    QOString* text = QOTableSupport::TextOfValue(owner->_objectValueForItem(item));
    // Set on reused cells too, since they still hold another row's text; a value without text
    // clears the field.
    if (QOTextField* field = cell->textField()) field->setStringValue(text ? text : QOString::emptyString());
    return cell;
}

QOTableRowView* QOBrowserTableColumnViewController::tableView_rowViewForRow(QOTableView*, QOInteger) {
    return nullptr;
}

double QOBrowserTableColumnViewController::tableView_heightOfRow(QOTableView* table, QOInteger row) {
    QOBrowser* owner = browser();
    QOObject* d = owner ? owner->delegate() : nullptr;
    if (!d || !d->respondsToSelector(QOSel("browser:heightOfRow:inColumn:"))) return table->rowHeight();
    double h = table->rowHeight();
    // A delegate that adopts the protocol is called directly; one that merely answers the selector
    // is reached by name with boxed arguments.
    if (auto* p = qo_protocol_cast<QOBrowserDelegate>(d))
        h = p->browser_heightOfRow_inColumn(owner, row, fColumnIndex);
    else {
        QOArg args[] = {QOArg(owner), QOArg(row), QOArg(fColumnIndex)};
        h = d->performSelectorWithArguments(QOSel("browser:heightOfRow:inColumn:"), args, 3).asDouble();
    }
    // Zero, negative, NaN and heights of a million or more fall back to the table's row height, so
    // a bad answer cannot upset the layout.
    return h > 0 && h < 1e6 ? h : table->rowHeight();
}

bool QOBrowserTableColumnViewController::respondsToSelector(QOSel selector) const {
    // The answer depends on the browser's delegate at the moment of asking: the table sees a row
    // height method only while the delegate has its counterpart.
    if (selector == QOSel("tableView:heightOfRow:")) {
        QOBrowser* owner = browser();
        QOObject* d = owner ? owner->delegate() : nullptr;
        return d && d->respondsToSelector(QOSel("browser:heightOfRow:inColumn:"));
    }
    return QOViewController::respondsToSelector(selector);
}

bool QOBrowserTableColumnViewController::selectionShouldChangeInTableView(QOTableView*) {
    return true;
}

// The delegate filters the proposal first and the single selection limit is applied last, so its
// answer cannot widen the selection: without multiple selection, {2, 5, 7} becomes {2}. With no
// browser the proposal passes unchanged.
QOIndexSet*
QOBrowserTableColumnViewController::tableView_selectionIndexesForProposedSelection(QOTableView*,
                                                                                   QOIndexSet* proposed) {
    QOBrowser* owner = browser();
    if (!owner || !proposed) return proposed;
    QOIndexSet* result = proposed;
    QOObject* d = owner->delegate();
    if (d && d->respondsToSelector(QOSel("browser:selectionIndexesForProposedSelection:inColumn:"))) {
        if (auto* p = qo_protocol_cast<QOBrowserDelegate>(d))
            result = p->browser_selectionIndexesForProposedSelection_inColumn(owner, proposed, fColumnIndex);
        else {
            QOArg args[] = {QOArg(owner), QOArg(proposed), QOArg(fColumnIndex)};
            result = QOAsKind<QOIndexSet>(
                d->performSelectorWithArguments(
                     QOSel("browser:selectionIndexesForProposedSelection:inColumn:"), args, 3)
                    .asObject());
        }
        // A null answer from the delegate counts as an empty selection.
        if (!result) result = QOIndexSet::indexSet();
    }
    if (!owner->allowsMultipleSelection() && result->count() > 1)
        result = QOIndexSet::indexSetWithIndex(result->firstIndex());
    return result;
}

// Uses the same text as the name cell, so typing matches what the row shows.
QOString* QOBrowserTableColumnViewController::tableView_typeSelectStringForTableColumn_row(QOTableView*,
                                                                                           QOTableColumn*,
                                                                                           QOInteger row) {
    QOBrowser* owner = browser();
    QOObject* item = itemAtRow(row);
    return owner && item ? QOTableSupport::TextOfValue(owner->_objectValueForItem(item)) : nullptr;
}

void QOBrowserTableColumnViewController::tableViewSelectionDidChange(QONotification*) {
    // Dropped before the browser is told, because it may ask for selectedItems() during the call
    // and must get the new selection.
    fSelectedItems.reset();
    if (QOBrowser* owner = browser()) {
        // The browser may rebuild its columns in response; both references keep it and this
        // controller alive until the call returns.
        QOStrong<QOBrowser> keep(owner);
        QOStrong<QOBrowserTableColumnViewController> keepSelf(this);
        owner->_selectionDidChangeInColumn(fColumnIndex);
    }
}
