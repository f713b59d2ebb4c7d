// The column browser: its columns (made from the class object's classes), the selection that
// decides them, keys between columns, widths and their resizing, and the drop target.
#include "Platform/Toolkit/QOBrowser.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/RunLoop/QOClock.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOBrowserColumnView.h"
#include "Platform/Toolkit/QOBrowserTableColumnViewController.h"
#include "Platform/Toolkit/QOBrowserTableView.h"
#include "Platform/Toolkit/QOClipView.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOMenu.h"
#include "Platform/Toolkit/QOViewController.h"
#include "Platform/Toolkit/QOWindow.h"

#include <algorithm>
#include <cmath>

namespace {

// How long a drag must rest on one row before _dragHoverAtRow_column opens it.
constexpr QOTimeInterval kQOBrowserAutoExpandDelay = 1.0;

// Gives null for a delegate that does not implement the C++ protocol. The callers then reach it by
// selector instead, so both kinds of delegate work.
QOBrowserDelegate* QOBrowserDelegateOfObject(QOObject* object) {
    return object ? qo_protocol_cast<QOBrowserDelegate>(object) : nullptr;
}

// Asked before either route to the delegate is taken, so a method the delegate does not answer is
// left uncalled and the caller's default applies. A null delegate answers nothing.
bool QOBrowserDelegateAnswers(QOObject* object, const char* selector) {
    return object && object->respondsToSelector(QOSel(selector));
}

} // namespace

// The document view of the browser's scroll view: the columns side by side, from the top.
class QOBrowserColumnsDocumentView final : public QOView {
    QO_CLASS(QOBrowserColumnsDocumentView, QOView)
public:
    // With y 0 at the top, tile can place each column at y 0 and let it run down the full height.
    bool isFlipped() const override { return true; }

protected:
    ~QOBrowserColumnsDocumentView() override = default;
};

QO_DEFINE_CLASS(QOBrowserColumnsDocumentView, QOView)
QO_END_CLASS

// Above the scroll view: draws the browser's drop highlight, never takes events.
class QOBrowserHighlightOverlayView final : public QOView {
    QO_CLASS(QOBrowserHighlightOverlayView, QOView)
public:
    // The browser's destructor clears this, because the overlay may be held by someone else for
    // longer than the browser lives. The browser computes the highlight in its own coordinates and
    // it is drawn here unconverted, so the overlay has to keep covering the browser's bounds
    // exactly.
    QOBrowser* fBrowser = nullptr; // back-pointer: the browser holds this view
    bool isFlipped() const override { return true; }
    QOView* hitTest(QOPoint) override { return nullptr; }
    void drawRect(QORect) override {
        if (fBrowser) fBrowser->_drawDropHighlight();
    }

protected:
    ~QOBrowserHighlightOverlayView() override = default;
};

QO_DEFINE_CLASS(QOBrowserHighlightOverlayView, QOView)
QO_END_CLASS

QO_DEFINE_PROTOCOL(QOBrowserDelegate, {})

QOClass* QOBrowserClass::browserColumnViewClass() const {
    return QOBrowserColumnView::Class();
}
QOClass* QOBrowserClass::browserTableViewClass() const {
    return QOBrowserTableView::Class();
}
QOClass* QOBrowserClass::tableColumnViewControllerClass() const {
    return QOBrowserTableColumnViewController::Class();
}
// Walks up from the given class to the nearest class object that is a QOBrowserClass, so a browser
// subclass can supply its own column, table and controller classes. The accessors of QOBrowser use
// the result without a null check: the walk from a browser's class meets QOBrowser at the latest,
// whose class object is declared as a QOBrowserClass.
const QOBrowserClass* QOBrowserClass::Of(const QOClass* cls) {
    for (const QOClass* c = cls; c; c = c->superclass())
        if (auto* bc = dynamic_cast<const QOBrowserClass*>(c)) return bc;
    return nullptr;
}

// The method names must match the selectors used elsewhere: initWithFrame registers
// _outerScrollViewDidScroll: with the notification centre by that string.
QO_DEFINE_CLASS_META(QOBrowser, QOControl, QOBrowserClass, ::qo_detail::InheritTypeID)
QO_METHOD(doClick, "doClick:")
QO_METHOD(doDoubleClick, "doDoubleClick:")
QO_METHOD(moveLeft, "moveLeft:")
QO_METHOD(moveRight, "moveRight:")
QO_METHOD(_outerScrollViewDidScroll, "_outerScrollViewDidScroll:")
QO_PROPERTY("selectionIndexPaths", selectionIndexPaths, setSelectionIndexPaths)
QO_END_CLASS

struct QOBrowser::Impl {
    // A column is either a table of an item's children, with a controller and perhaps a header, or
    // the preview of a leaf, with a preview controller. addColumnForItem fills one kind or the
    // other, and a null controller is how the rest of the code recognises a preview.
    struct Column {
        QOStrong<QOBrowserColumnView> view;
        QOStrong<QOBrowserTableColumnViewController> controller; // none in a leaf's column
        QOStrong<QOViewController> header;
        QOStrong<QOViewController> preview;
        // The item whose children the column lists, or the item previewed. It is the selected
        // array when several rows lead to a preview, and may be null for column 0.
        QOStrong<QOObject> item;
        double width = 0;
    };
    std::vector<Column> columns;
    QOStrong<QOScrollView> scroll;
    QOStrong<QOBrowserColumnsDocumentView> document;
    QOStrong<QOBrowserHighlightOverlayView> overlay;
    // Weak, so the browser does not keep its delegate alive. Each use locks it into a strong
    // holder for the length of the call.
    QOWeak<QOObject> delegate;
    // The browser selects itself (no column update from the tables' reports).
    int selecting = 0;
    // The column whose table tracks a click; its selection change waits for doClick:.
    QOInteger trackingColumn = -1;
    // A selection change put off during a click, or -1. Whichever of doClick and
    // _tableDidTrackMouse comes first handles it and resets it.
    QOInteger pendingClickColumn = -1;
    // Hover of a drag for opening a row.
    QOInteger hoverRow = -1;
    QOInteger hoverColumn = -1;
    // When the drag came to the hovered row, in QOClockNow time.
    QOTimeInterval hoverSince = 0;
    // The first column a drag opened into, and the selection it had before.
    QOInteger autoExpandedColumn = -1;
    // The table a drag over the browser is handed to.
    QOWeak<QOBrowserTableView> dragTable;
    QOStrong<QOIndexSet> autoExpandedSelection;

    // Gives null outside 0 to lastColumn, so callers can pass -1 or an outdated index. The pointer
    // goes into the vector and is invalid once a column is added or removed; code that calls the
    // delegate or runs events in between has to look the column up again.
    Column* at(QOInteger c) {
        return c >= 0 && static_cast<size_t>(c) < columns.size() ? &columns[static_cast<size_t>(c)] : nullptr;
    }
    const Column* at(QOInteger c) const {
        return c >= 0 && static_cast<size_t>(c) < columns.size() ? &columns[static_cast<size_t>(c)] : nullptr;
    }
};

QOBrowser::QOBrowser() : fImpl(std::make_unique<Impl>()) {}

QOBrowser::~QOBrowser() {
    // The notification centre was given this browser as an observer, so it has to be taken off
    // before the object goes. There is no scroll view, and nothing to take off, if initWithFrame
    // did not run.
    if (fImpl->scroll)
        QONotificationCenter::defaultCenter()->removeObserver_name_object(
            this, QOViewBoundsDidChangeNotification, fImpl->scroll->contentView());
    if (fImpl->overlay) fImpl->overlay->fBrowser = nullptr;
}

QOBrowser* QOBrowser::initWithFrame(QORect frame) {
    QOControl::initWithFrame(frame);
    Impl& m = *fImpl;
    QORect b = bounds();
    m.scroll = QOStrong<QOScrollView>::Adopt((new QOScrollView)->initWithFrame(b));
    m.scroll->setHasHorizontalScroller(true);
    m.scroll->setHasVerticalScroller(false);
    m.scroll->setAutohidesScrollers(true);
    m.scroll->setDrawsBackground(false);
    m.scroll->setAutoresizingMask(QOViewWidthSizable | QOViewHeightSizable);
    m.document = QOStrong<QOBrowserColumnsDocumentView>::Adopt(
        static_cast<QOBrowserColumnsDocumentView*>((new QOBrowserColumnsDocumentView)->initWithFrame(b)));
    m.scroll->setDocumentView(m.document.get());
    addSubview(m.scroll.get());
    m.overlay = QOStrong<QOBrowserHighlightOverlayView>::Adopt(
        static_cast<QOBrowserHighlightOverlayView*>((new QOBrowserHighlightOverlayView)->initWithFrame(b)));
    m.overlay->fBrowser = this;
    m.overlay->setAutoresizingMask(QOViewWidthSizable | QOViewHeightSizable);
    // Added after the scroll view, so that it lies above the columns.
    addSubview(m.overlay.get());
    QOClipView* clip = m.scroll->contentView();
    // The clip view's bounds change whenever the columns scroll. Without this switch the observer
    // added next would hear nothing.
    clip->setPostsBoundsChangedNotifications(true);
    QONotificationCenter::defaultCenter()->addObserver_selector_name_object(
        this, QOSel("_outerScrollViewDidScroll:"), QOViewBoundsDidChangeNotification, clip);
    return this;
}

QOClass* QOBrowser::browserColumnViewClass() const {
    return QOBrowserClass::Of(qoClass())->browserColumnViewClass();
}
QOClass* QOBrowser::browserTableViewClass() const {
    return QOBrowserClass::Of(qoClass())->browserTableViewClass();
}
QOClass* QOBrowser::tableColumnViewControllerClass() const {
    return QOBrowserClass::Of(qoClass())->tableColumnViewControllerClass();
}

// ---------------------------------------------------------------------------------------------
// Delegate and the tree

QOObject* QOBrowser::delegate() const {
    return fImpl->delegate.lock().get();
}

void QOBrowser::setDelegate(QOObject* delegate) {
    // Setting the same delegate again keeps the columns and their selection. Another one rebuilds
    // everything from its root item, since the items on show belong to the old delegate's tree.
    if (delegate == fImpl->delegate.lock().get()) return;
    fImpl->delegate = delegate;
    loadColumnZero();
}

QOObject* QOBrowser::_rootItem() {
    // The strong holder keeps the delegate alive until the call returns, even if the delegate's
    // last other owner lets go during it. The same pattern stands in each method that asks the
    // delegate.
    QOStrong<QOObject> d = fImpl->delegate.lock();
    if (!QOBrowserDelegateAnswers(d.get(), "rootItemForBrowser:")) return nullptr;
    if (auto* p = QOBrowserDelegateOfObject(d.get())) return p->rootItemForBrowser(this);
    return d->performSelector_withObject(QOSel("rootItemForBrowser:"), this).asObject();
}

QOInteger QOBrowser::_numberOfChildrenOfItem(QOObject* item) {
    QOStrong<QOObject> d = fImpl->delegate.lock();
    QOInteger n = 0;
    if (!QOBrowserDelegateAnswers(d.get(), "browser:numberOfChildrenOfItem:")) return 0;
    if (auto* p = QOBrowserDelegateOfObject(d.get()))
        n = p->browser_numberOfChildrenOfItem(this, item);
    else
        n = d->performSelector_withObject_withObject(QOSel("browser:numberOfChildrenOfItem:"), this, item)
                .asInt();
    // A negative answer counts as no children, so callers can compare indexes with the count
    // without further checks.
    return std::max<QOInteger>(0, n);
}

QOObject* QOBrowser::_child_ofItem(QOInteger index, QOObject* item) {
    QOStrong<QOObject> d = fImpl->delegate.lock();
    if (!QOBrowserDelegateAnswers(d.get(), "browser:child:ofItem:")) return nullptr;
    if (auto* p = QOBrowserDelegateOfObject(d.get())) return p->browser_child_ofItem(this, index, item);
    QOArg args[] = {QOArg(this), QOArg(index), QOArg(item)};
    return d->performSelectorWithArguments(QOSel("browser:child:ofItem:"), args, 3).asObject();
}

bool QOBrowser::_isLeafItem(QOObject* item) {
    QOStrong<QOObject> d = fImpl->delegate.lock();
    // Without an answer of its own from the delegate, an item is a leaf when it has no children.
    if (!QOBrowserDelegateAnswers(d.get(), "browser:isLeafItem:")) return _numberOfChildrenOfItem(item) == 0;
    if (auto* p = QOBrowserDelegateOfObject(d.get())) return p->browser_isLeafItem(this, item);
    return d->performSelector_withObject_withObject(QOSel("browser:isLeafItem:"), this, item).asBool();
}

QOObject* QOBrowser::_objectValueForItem(QOObject* item) {
    QOStrong<QOObject> d = fImpl->delegate.lock();
    // Without this delegate method the item serves as its own display value.
    if (!QOBrowserDelegateAnswers(d.get(), "browser:objectValueForItem:")) return item;
    if (auto* p = QOBrowserDelegateOfObject(d.get())) return p->browser_objectValueForItem(this, item);
    return d->performSelector_withObject_withObject(QOSel("browser:objectValueForItem:"), this, item)
        .asObject();
}

// ---------------------------------------------------------------------------------------------
// Columns

QOInteger QOBrowser::lastColumn() const {
    return static_cast<QOInteger>(fImpl->columns.size()) - 1;
}

void QOBrowser::setLastColumn(QOInteger column) {
    Impl& m = *fImpl;
    // Anything below -1 means -1, which removes every column. The method only shortens the
    // browser: an index at or past the last column does nothing, and growing is left to addColumn.
    column = std::max<QOInteger>(-1, column);
    if (column >= lastColumn()) return;
    // Changing the views and the focus can run code that drops the last reference to the browser.
    // The holder keeps it alive until the method returns; other methods that change columns or
    // call out do the same.
    QOStrong<QOBrowser> keep(this);
    // A focused table that goes away hands the focus to the column left of it.
    QOInteger focused = _columnWithFirstResponder();
    while (lastColumn() > column) {
        // The column leaves the list before its views are taken apart, so whatever runs during the
        // removal sees the shortened browser. The local variable keeps controller and views alive
        // until the end of the pass.
        Impl::Column gone = std::move(m.columns.back());
        m.columns.pop_back();
        if (gone.controller) {
            if (QOBrowserTableView* table = gone.controller->tableView()) {
                // The table may outlive its column if something else holds it, so its links to the
                // delegate, data source and controller are cut while the controller still exists.
                table->setDelegate(nullptr);
                table->setDataSource(nullptr);
                table->setColumnController(nullptr);
            }
        }
        if (gone.view) gone.view->removeFromSuperview();
    }
    // The index right after the new last column is kept, because callers such as
    // selectRowIndexes_inColumn refill it through addColumn. When columns 0 to 4 are cut back to
    // 1, a remembered 3 is forgotten and a remembered 2 stays.
    if (m.autoExpandedColumn > column + 1) m.autoExpandedColumn = -1;
    // The focused column was read before the loop, as the search covers only columns still
    // present. With no column left the browser itself takes the focus, and keyDown passes the keys
    // on once there is a table again.
    if (focused > column) {
        if (column >= 0)
            _focusColumn(column);
        else if (QOWindow* w = window())
            w->makeFirstResponder(this);
    }
    tile();
}

void QOBrowser::addColumn() {
    // Extends the browser by one column from the selection of the last one. With no columns it
    // makes the root column. After a preview or an empty selection it adds nothing. One selected
    // row opens its item, and several open the array of their items if the controller agrees.
    // Callers therefore cut back with setLastColumn first, so that the column they mean is the
    // last.
    const QOInteger last = lastColumn();
    if (last < 0) return addColumnForItem(_rootItem());
    QOBrowserTableColumnViewController* controller = _columnControllerAtIndex(last);
    if (!controller) return;
    QOArray* selected = controller->selectedItems();
    if (!selected) return;
    if (selected->count() == 1) return addColumnForItem(selected->objectAtIndex(0));
    if (selected->count() >= 2 && controller->shouldAddColumnForSelection()) addColumnForItem(selected);
}

void QOBrowser::addColumnForItem(QOObject* item) {
    Impl& m = *fImpl;
    QOStrong<QOBrowser> keep(this);
    // The item may belong to a selection or a delegate that changes during the calls below, so it
    // is held here.
    QOStrong<QOObject> keepItem(item);
    const QOInteger index = lastColumn() + 1;
    // The item of column 0 is the root, whatever the delegate says of its leafness.
    const bool leaf =
        index > 0 && (item == nullptr || _isLeafItem(item) || item->isKindOfClass(QOArray::Class()));
    Impl::Column column;
    column.item = item;
    // Past column 0, a null item, a leaf and the array of a multiple selection can lead only to a
    // preview. If the delegate has no preview controller for it, no column is added and the
    // browser ends at the selected one.
    if (leaf) {
        QOStrong<QOObject> d = m.delegate.lock();
        QOViewController* preview = nullptr;
        if (QOBrowserDelegateAnswers(d.get(), "browser:previewViewControllerForLeafItem:")) {
            if (auto* p = QOBrowserDelegateOfObject(d.get()))
                preview = p->browser_previewViewControllerForLeafItem(this, item);
            else
                preview = QOAsKind<QOViewController>(
                    d->performSelector_withObject_withObject(
                         QOSel("browser:previewViewControllerForLeafItem:"), this, item)
                        .asObject());
        }
        if (!preview) return;
        column.preview = preview;
    } else {
        auto* controller =
            QOAsKind<QOBrowserTableColumnViewController>(tableColumnViewControllerClass()->createInstance());
        // A class object that names something other than a table column controller gives no
        // column.
        if (!controller) return;
        controller->init();
        column.controller = QOStrong<QOBrowserTableColumnViewController>::Adopt(controller);
        // The controller learns its browser, index and item before its view is first asked for
        // below, so they are in place when the table is loaded.
        controller->_setBrowser(this);
        controller->setColumnIndex(index);
        controller->setRepresentedObject(item);
        QOStrong<QOObject> d = m.delegate.lock();
        if (QOBrowserDelegateAnswers(d.get(), "browser:headerViewControllerForItem:")) {
            if (auto* p = QOBrowserDelegateOfObject(d.get()))
                column.header = p->browser_headerViewControllerForItem(this, item);
            else
                column.header =
                    QOAsKind<QOViewController>(d->performSelector_withObject_withObject(
                                                    QOSel("browser:headerViewControllerForItem:"), this, item)
                                                   .asObject());
        }
    }
    // The table is loaded before the delegate is asked for the width: a column of an item's
    // children has its table by then, which is how a delegate tells it from a preview column.
    QOScrollView* tableScroll = column.controller ? QOAsKind<QOScrollView>(column.controller->view()) : nullptr;
    // The width: the default, or the delegate's for a column the browser sizes itself.
    double width = fDefaultColumnWidth;
    {
        QOStrong<QOObject> d = m.delegate.lock();
        if (QOBrowserDelegateAnswers(d.get(), "browser:shouldSizeColumn:forUserResize:toWidth:")) {
            // The column must exist for the delegate to ask about it: it is sized once in place.
            m.columns.push_back(column);
            // While the delegate is asked, the column is in the list but has no view yet:
            // frameOfColumn gives a zero rectangle for it and tile skips it. It is taken out again
            // afterwards to get its final width and its view.
            double asked = width;
            if (auto* p = QOBrowserDelegateOfObject(d.get()))
                asked = p->browser_shouldSizeColumn_forUserResize_toWidth(this, index, false, width);
            else {
                QOArg args[] = {QOArg(this), QOArg(index), QOArg(false), QOArg(width)};
                asked = d->performSelectorWithArguments(
                             QOSel("browser:shouldSizeColumn:forUserResize:toWidth:"), args, 4)
                            .asDouble();
            }
            column = std::move(m.columns.back());
            m.columns.pop_back();
            // An answer that is zero, negative or not finite leaves the default width in place.
            if (std::isfinite(asked) && asked > 0) width = asked;
        }
    }
    // The minimum wins over both default and delegate: with a minimum of 100, an answer of 80
    // gives a column 100 wide.
    column.width = std::max(fMinColumnWidth, width);

    auto* view = QOAsKind<QOBrowserColumnView>(browserColumnViewClass()->createInstance());
    if (!view) return;
    view->initWithFrame({{0, 0}, {column.width, bounds().size.height}});
    column.view = QOStrong<QOBrowserColumnView>::Adopt(view);
    view->_setBrowser(this);
    view->setColumnIndex(index);
    if (column.header) view->setHeaderViewController(column.header.get());
    if (column.controller) {
        view->setScrollView(tableScroll);
    } else if (column.preview) {
        view->setContentView(column.preview->view());
    }
    // The column joins the list once it is complete, and tile then gives the new view its place
    // and height.
    m.document->addSubview(view);
    m.columns.push_back(std::move(column));
    tile();
}

void QOBrowser::loadColumnZero() {
    QOStrong<QOBrowser> keep(this);
    // Everything goes, the selection included. Column 0 is made even for a null root item, so a
    // browser without a delegate shows one column with no rows.
    setLastColumn(-1);
    addColumnForItem(_rootItem());
}

void QOBrowser::reloadColumn(QOInteger column) {
    Impl::Column* c = fImpl->at(column);
    if (!c || !c->controller) return;
    QOStrong<QOBrowser> keep(this);
    QOBrowserTableColumnViewController* controller = c->controller.get();
    // Reloading can move or drop rows, so the selection is carried over by item and not by row: an
    // item selected at row 2 that now stands at row 5 is selected at row 5. The array is held
    // because the controller may replace its own during the reload.
    QOStrong<QOArray> before(controller->selectedItems());
    // The reports of the table are muted while the old selection is being put back, otherwise a
    // half-restored selection would rebuild the columns to the right.
    ++fImpl->selecting;
    controller->reloadData();
    if (QOBrowserTableView* table = controller->tableView()) {
        QOMutableIndexSet* rows = QOMutableIndexSet::indexSet();
        // An item that is no longer in the column has row -1 and simply drops out of the
        // selection.
        if (before)
            for (QOObject* item : *before)
                if (QOInteger r = table->rowForItem(item); r >= 0) rows->addIndex(static_cast<QOUInteger>(r));
        table->selectRowIndexes_byExtendingSelection(rows, false);
    }
    controller->synchSelectionCache();
    --fImpl->selecting;
    // Checked after the selection is back: if a selected item has vanished, the columns that came
    // from it are cut here, and if nothing changed they all stay.
    _ensureValidSelection();
}

QOObject* QOBrowser::parentForItemsInColumn(QOInteger column) const {
    const Impl::Column* c = fImpl->at(column);
    return c ? c->item.get() : nullptr;
}

QOView* QOBrowser::_viewInColumn(QOInteger column) const {
    const Impl::Column* c = fImpl->at(column);
    if (!c) return nullptr;
    // The table itself is given and not the scroll view around it.
    if (c->controller) return c->controller->tableView();
    return c->preview ? c->preview->view() : nullptr;
}

QOBrowserTableView* QOBrowser::_tableViewInColumn(QOInteger column) const {
    const Impl::Column* c = fImpl->at(column);
    return c && c->controller ? c->controller->tableView() : nullptr;
}

QOBrowserColumnView* QOBrowser::_columnViewAtIndex(QOInteger column) const {
    const Impl::Column* c = fImpl->at(column);
    return c ? c->view.get() : nullptr;
}

QOBrowserTableColumnViewController* QOBrowser::_columnControllerAtIndex(QOInteger column) const {
    const Impl::Column* c = fImpl->at(column);
    return c ? c->controller.get() : nullptr;
}

QOViewController* QOBrowser::_headerViewControllerInColumn(QOInteger column) const {
    const Impl::Column* c = fImpl->at(column);
    return c ? c->header.get() : nullptr;
}

QOViewController* QOBrowser::_previewViewControllerInColumn(QOInteger column) const {
    const Impl::Column* c = fImpl->at(column);
    return c ? c->preview.get() : nullptr;
}

QOInteger QOBrowser::columnOfTableView(const QOView* table) const {
    // Needed because a preview column has no table: a null argument would otherwise match it.
    if (!table) return -1;
    for (QOInteger i = lastColumn(); i >= 0; --i)
        if (_tableViewInColumn(i) == table) return i;
    return -1;
}

QOScrollView* QOBrowser::_scrollView() const {
    return fImpl->scroll.get();
}

// ---------------------------------------------------------------------------------------------
// Selection

QOInteger QOBrowser::selectedColumn() const {
    // The rightmost column with a selection is the end of the path. Columns to the right of it may
    // exist, showing the children of the selected item, but have nothing selected.
    for (QOInteger i = lastColumn(); i >= 0; --i)
        if (QOBrowserTableView* t = _tableViewInColumn(i); t && t->numberOfSelectedRows() > 0) return i;
    return -1;
}

QOInteger QOBrowser::selectedRowInColumn(QOInteger column) const {
    QOBrowserTableView* t = _tableViewInColumn(column);
    return t ? t->selectedRow() : -1;
}

QOIndexSet* QOBrowser::selectedRowIndexesInColumn(QOInteger column) const {
    QOBrowserTableView* t = _tableViewInColumn(column);
    return t ? t->selectedRowIndexes() : QOIndexSet::indexSet();
}

QOArray* QOBrowser::selectionIndexPaths() const {
    QOMutableArray* paths = QOMutableArray::mutableArray();
    const QOInteger last = selectedColumn();
    if (last < 0) return paths;
    std::vector<QOUInteger> prefix;
    // Every column before the last selected one contributes its selected row to a common prefix,
    // and each row selected in the last one makes a path. Row 2 in column 0 with rows 1 and 3 in
    // column 1 gives {2, 1} and {2, 3}. If a column on the way has no selection, there is no path
    // and the result is empty.
    for (QOInteger i = 0; i < last; ++i) {
        const QOInteger r = selectedRowInColumn(i);
        if (r < 0) return paths;
        prefix.push_back(static_cast<QOUInteger>(r));
    }
    for (QOUInteger r : *selectedRowIndexesInColumn(last)) {
        std::vector<QOUInteger> path = prefix;
        path.push_back(r);
        paths->addObject(QOIndexPath::indexPathWithIndexes_length(path.data(), path.size()));
    }
    return paths;
}

void QOBrowser::setSelectionIndexPaths(QOArray* paths) {
    Impl& m = *fImpl;
    QOStrong<QOBrowser> keep(this);
    QOStrong<QOArray> keepPaths(paths);
    // The paths must share every index but their last; the first path decides the prefix.
    QOIndexPath* first = nullptr;
    // The first path that is not empty sets prefix and depth. Given {2, 1}, {2, 3}, {4, 0} and
    // {2}, rows 1 and 3 of column 1 are selected under row 2: the third path differs in its prefix
    // and the last in its length, so both are left out.
    if (paths)
        for (QOObject* o : *paths)
            if (auto* p = QOAsKind<QOIndexPath>(o); p && p->length() > 0) {
                first = p;
                break;
            }
    // The walk below needs a root column to start from.
    if (lastColumn() < 0) loadColumnZero();
    // No usable path means no selection: column 0 is cleared and becomes the last column.
    if (!first) {
        ++m.selecting;
        if (QOBrowserTableView* t = _tableViewInColumn(0))
            t->selectRowIndexes_byExtendingSelection(QOIndexSet::indexSet(), false);
        if (auto* c = _columnControllerAtIndex(0)) c->synchSelectionCache();
        --m.selecting;
        setLastColumn(0);
        return;
    }
    const QOUInteger depth = first->length();
    // Goes one level at a time, because the table of a level exists only after the row before it
    // has been selected and addColumn has opened its item. A level without a table, such as a
    // preview, ends the walk.
    for (QOUInteger level = 0; level < depth; ++level) {
        const QOInteger column = static_cast<QOInteger>(level);
        QOBrowserTableView* table = _tableViewInColumn(column);
        if (!table) break;
        QOMutableIndexSet* rows = QOMutableIndexSet::indexSet();
        if (level + 1 < depth) {
            rows->addIndex(first->indexAtPosition(level));
        } else {
            for (QOObject* o : *paths)
                if (auto* p = QOAsKind<QOIndexPath>(o); p && p->length() == depth) {
                    bool samePrefix = true;
                    for (QOUInteger k = 0; k + 1 < depth && samePrefix; ++k)
                        samePrefix = p->indexAtPosition(k) == first->indexAtPosition(k);
                    if (samePrefix) rows->addIndex(p->lastIndex());
                }
        }
        // Rows past the column's end are left out (the table logs them).
        QOMutableIndexSet* valid = QOMutableIndexSet::indexSet();
        for (QOUInteger r : *rows)
            if (static_cast<QOInteger>(r) < table->numberOfRows()) valid->addIndex(r);
        // When multiple selection is off, the lowest of the rows is kept, whatever the order of
        // the paths: rows 3 and 1 leave row 1.
        if (!fAllowsMultipleSelection && valid->count() > 1) {
            const QOUInteger keepRow = valid->firstIndex();
            valid = QOMutableIndexSet::indexSet();
            valid->addIndex(keepRow);
        }
        // Muted, because the steps that follow do the column work themselves. The delegate is not
        // told of a selection set this way.
        ++m.selecting;
        table->selectRowIndexes_byExtendingSelection(valid, false);
        if (auto* c = _columnControllerAtIndex(column)) c->synchSelectionCache();
        --m.selecting;
        // Drops the columns of the former choice, so that addColumn starts from this one.
        setLastColumn(column);
        // When no row of this level exists, the path ends at the last level that could be
        // selected.
        if (valid->count() == 0) break;
        addColumn();
        if (level + 1 < depth && valid->count() != 1) break;
    }
}

QOIndexPath* QOBrowser::selectionIndexPath() const {
    QOArray* paths = selectionIndexPaths();
    // With several rows selected this is the path of the first one only.
    return paths->count() ? static_cast<QOIndexPath*>(paths->objectAtIndex(0)) : nullptr;
}

void QOBrowser::setSelectionIndexPath(QOIndexPath* path) {
    // A null path becomes an empty array, which clears the selection.
    setSelectionIndexPaths(path ? QOArray::arrayWithObject(path) : QOArray::array());
}

void QOBrowser::selectRowIndexes_inColumn(QOIndexSet* indexes, QOInteger column) {
    QOBrowserTableView* table = _tableViewInColumn(column);
    if (!table) return;
    QOStrong<QOBrowser> keep(this);
    // The table's report is muted and the columns are brought in step here: everything right of
    // the column goes, and the new selection opens its own column. With an empty or null set,
    // addColumn finds nothing selected and this column stays the last. The delegate gets no
    // selection message, unlike for a choice made in the table.
    ++fImpl->selecting;
    table->selectRowIndexes_byExtendingSelection(indexes ? indexes : QOIndexSet::indexSet(), false);
    if (auto* c = _columnControllerAtIndex(column)) c->synchSelectionCache();
    --fImpl->selecting;
    setLastColumn(column);
    addColumn();
}

void QOBrowser::selectRow_inColumn(QOInteger row, QOInteger column) {
    // A negative row clears the column's selection.
    selectRowIndexes_inColumn(row >= 0 ? QOIndexSet::indexSetWithIndex(static_cast<QOUInteger>(row))
                                       : QOIndexSet::indexSet(),
                              column);
}

QOObject* QOBrowser::itemAtRow_inColumn(QOInteger row, QOInteger column) const {
    QOBrowserTableColumnViewController* c = _columnControllerAtIndex(column);
    return c ? c->itemAtRow(row) : nullptr;
}

QOObject* QOBrowser::itemAtIndexPath(QOIndexPath* path) {
    if (!path) return nullptr;
    // Walks the delegate's tree and not the columns, so the path need not be on show. An empty
    // path gives the root item, and an index past the children of its parent gives null.
    QOObject* item = _rootItem();
    for (QOUInteger i = 0; i < path->length(); ++i) {
        const QOInteger index = static_cast<QOInteger>(path->indexAtPosition(i));
        if (index >= _numberOfChildrenOfItem(item)) return nullptr;
        item = _child_ofItem(index, item);
    }
    return item;
}

bool QOBrowser::isItem_expandedAtRow_column(QOObject* item, QOInteger row, QOInteger column) {
    QOBrowserTableView* t = _tableViewInColumn(column);
    // Expanded means that this row alone is selected and its item can have children. With several
    // rows selected none of them counts as expanded.
    return t && t->numberOfSelectedRows() == 1 && t->selectedRow() == row && !_isLeafItem(item);
}

void QOBrowser::setAllowsMultipleSelection(bool flag) {
    fAllowsMultipleSelection = flag;
    for (QOInteger i = 0; i <= lastColumn(); ++i)
        if (QOBrowserTableView* t = _tableViewInColumn(i)) t->setAllowsMultipleSelection(flag);
}

void QOBrowser::setAllowsEmptySelection(bool flag) {
    fAllowsEmptySelection = flag;
    for (QOInteger i = 0; i <= lastColumn(); ++i)
        if (QOBrowserTableView* t = _tableViewInColumn(i)) t->setAllowsEmptySelection(flag);
}

void QOBrowser::setAllowsTypeSelect(bool flag) {
    fAllowsTypeSelect = flag;
    for (QOInteger i = 0; i <= lastColumn(); ++i)
        if (QOBrowserTableView* t = _tableViewInColumn(i)) t->setAllowsTypeSelect(flag);
}

bool QOBrowser::_selectionLeadsToNextColumn(QOInteger column) const {
    // The last column has nothing to lead to, so the answer is false there and a new choice in it
    // opens a column.
    if (column < 0 || column >= lastColumn()) return false;
    QOBrowserTableColumnViewController* c = _columnControllerAtIndex(column);
    if (!c) return false;
    QOArray* selected = c->selectedItems();
    QOObject* next = parentForItemsInColumn(column + 1);
    // Equality counts as well as identity, since a delegate may hand out a new but equal object
    // for the same item after a reload. A null next item matches by identity alone.
    if (selected && selected->count() == 1)
        return selected->objectAtIndex(0) == next || (next && selected->objectAtIndex(0)->isEqual(next));
    // Several rows lead only to a column that was made for an equal array of items.
    if (selected && selected->count() > 1)
        return next && next->isKindOfClass(QOArray::Class()) && next->isEqual(selected);
    return false;
}

void QOBrowser::_ensureValidSelection() {
    // The first column whose selection no longer leads to the next column's item ends the path.
    for (QOInteger i = 0; i < lastColumn(); ++i) {
        // A column without a controller is a preview and has no selection to check, so the path
        // ends there.
        if (!_columnControllerAtIndex(i)) return;
        if (!_selectionLeadsToNextColumn(i)) {
            QOStrong<QOBrowser> keep(this);
            // Cuts at the broken link and reopens one column from the current selection. Deeper
            // columns are not rebuilt, as their selection belonged to the path that is gone.
            setLastColumn(i);
            addColumn();
            return;
        }
    }
}

void QOBrowser::_selectionDidChangeInColumn(QOInteger column) {
    Impl& m = *fImpl;
    // Comes before every return, since the selected items read below and by later callers have to
    // match the table even when the report itself is ignored.
    if (auto* c = _columnControllerAtIndex(column)) c->synchSelectionCache();
    // Selected rows that went with a removal: the table corrected its selection, which leads to
    // the browser's own correction, not to the columns of a new choice.
    QOBrowserTableView* table = _tableViewInColumn(column);
    // Asked before the check for muted reports, so the table's note of a removal is taken up on
    // each report and not left for an unrelated one.
    const bool corrected = table && table->_takeSelectionLostToRemoval();
    if (m.selecting) return;
    if (corrected) {
        QOStrong<QOBrowser> keep(this);
        _ensureValidSelection();
        return;
    }
    // During a click in this column the change is only noted. The columns are rebuilt when doClick
    // arrives or the tracking ends, not in the middle of the table's mouse handling.
    if (m.trackingColumn == column) {
        m.pendingClickColumn = column;
        return;
    }
    QOStrong<QOBrowser> keep(this);
    // If the selection still leads to the next column, that column and the ones after it stay with
    // their own selections. The delegate is told in either case, and only after the columns are in
    // step, so it can read the new state.
    if (!_selectionLeadsToNextColumn(column)) {
        setLastColumn(column);
        addColumn();
        scrollColumnToVisible(lastColumn());
    }
    QOStrong<QOObject> d = m.delegate.lock();
    if (QOBrowserDelegateAnswers(d.get(), "browser:selectionChanged:inColumn:")) {
        QOIndexSet* rows = selectedRowIndexesInColumn(column);
        if (auto* p = QOBrowserDelegateOfObject(d.get()))
            p->browser_selectionChanged_inColumn(this, rows, column);
        else {
            QOArg args[] = {QOArg(this), QOArg(rows), QOArg(column)};
            d->performSelectorWithArguments(QOSel("browser:selectionChanged:inColumn:"), args, 3);
        }
    }
}

void QOBrowser::_tableWillTrackMouse(QOInteger column) {
    // Called before the table handles the mouse, and paired with _tableDidTrackMouse. A change
    // left over from an earlier click is discarded.
    fImpl->trackingColumn = column;
    fImpl->pendingClickColumn = -1;
}

void QOBrowser::_tableDidTrackMouse(QOInteger column) {
    Impl& m = *fImpl;
    // Reset before the pending change is handled: _selectionDidChangeInColumn would otherwise take
    // the click as still going on and put the change off again.
    if (m.trackingColumn == column) m.trackingColumn = -1;
    // A click whose table sent no action (no action set) still brings the columns in step.
    if (m.pendingClickColumn >= 0) {
        const QOInteger pending = m.pendingClickColumn;
        m.pendingClickColumn = -1;
        _selectionDidChangeInColumn(pending);
    }
}

// ---------------------------------------------------------------------------------------------
// Clicks

void QOBrowser::doClick(QOObject* sender) {
    Impl& m = *fImpl;
    QOStrong<QOBrowser> keep(this);
    auto* table = QOAsKind<QOBrowserTableView>(sender);
    // The clicked column and row are -1 when the sender is not a table of this browser, so an
    // action method can tell that there is no clicked row.
    const QOInteger column = table ? columnOfTableView(table) : -1;
    fClickedColumn = column;
    fClickedRow = table ? table->clickedRow() : -1;
    if (m.pendingClickColumn >= 0) {
        const QOInteger pending = m.pendingClickColumn;
        m.pendingClickColumn = -1;
        // The table is still tracking at this point. Its mark is lifted for the one call, so that
        // the change is carried out and not merely noted again, and put back afterwards for
        // _tableDidTrackMouse.
        const QOInteger tracking = m.trackingColumn;
        m.trackingColumn = -1;
        _selectionDidChangeInColumn(pending);
        m.trackingColumn = tracking;
    }
    // Sent last, so that the target finds the columns of the new selection already in place.
    if (action()) sendAction_to(action(), target());
}

void QOBrowser::doDoubleClick(QOObject* sender) {
    QOStrong<QOBrowser> keep(this);
    auto* table = QOAsKind<QOBrowserTableView>(sender);
    fClickedColumn = table ? columnOfTableView(table) : -1;
    fClickedRow = table ? table->clickedRow() : -1;
    // Unlike doClick, this does not handle a pending selection change. One that is still noted
    // waits for _tableDidTrackMouse.
    if (fDoubleAction) sendAction_to(fDoubleAction, target());
}

void QOBrowser::_collapseAutoExpandedItems() {
    Impl& m = *fImpl;
    m.hoverRow = m.hoverColumn = -1;
    if (m.autoExpandedColumn < 0) return;
    const QOInteger column = m.autoExpandedColumn;
    QOStrong<QOIndexSet> selection = m.autoExpandedSelection;
    // The memory is emptied before the selection is restored, with the old rows held in a local. A
    // second call then finds nothing to undo.
    m.autoExpandedColumn = -1;
    m.autoExpandedSelection.reset();
    QOStrong<QOBrowser> keep(this);
    // Suppose a drag opened row 3 of column 1 while row 0 was selected there. Row 0 is selected
    // again, the columns opened by the drag go, and the child column of row 0 comes back. Nothing
    // is done if the column itself no longer exists.
    if (column <= lastColumn()) selectRowIndexes_inColumn(selection.get(), column);
}

// ---------------------------------------------------------------------------------------------
// Rows

void QOBrowser::reloadDataForRowIndexes_inColumn(QOIndexSet* rows, QOInteger column) {
    if (QOBrowserTableView* t = _tableViewInColumn(column))
        t->reloadDataForRowIndexes_columnIndexes(rows, QOIndexSet::indexSetWithIndexesInRange({0, 2}));
}

void QOBrowser::noteHeightOfRowsWithIndexesChanged_inColumn(QOIndexSet* rows, QOInteger column) {
    if (QOBrowserTableView* t = _tableViewInColumn(column)) t->noteHeightOfRowsWithIndexesChanged(rows);
}

void QOBrowser::scrollRowToVisible_inColumn(QOInteger row, QOInteger column) {
    if (QOBrowserTableView* t = _tableViewInColumn(column)) t->scrollRowToVisible(row);
}

void QOBrowser::setRowHeight(double height) {
    // Written as a negated comparison so that NaN is refused along with zero and negative heights.
    if (!(height > 0) || !std::isfinite(height)) return;
    fRowHeight = height;
    for (QOInteger i = 0; i <= lastColumn(); ++i)
        if (QOBrowserTableView* t = _tableViewInColumn(i)) t->setRowHeight(height);
}

// ---------------------------------------------------------------------------------------------
// Keys

QOInteger QOBrowser::_columnWithFirstResponder() const {
    // Only a table that is itself the first responder counts, not a view inside it. The answer is
    // -1 outside a window or when the focus is elsewhere.
    QOWindow* w = window();
    if (!w) return -1;
    QOResponder* first = w->firstResponder();
    for (QOInteger i = lastColumn(); i >= 0; --i)
        if (QOBrowserTableView* t = _tableViewInColumn(i); t && static_cast<QOResponder*>(t) == first)
            return i;
    return -1;
}

void QOBrowser::_focusColumn(QOInteger column) {
    QOBrowserTableView* t = _tableViewInColumn(column);
    // A preview column has no table, so it neither takes the focus nor scrolls into view here.
    if (!t) return;
    if (QOWindow* w = t->window()) w->makeFirstResponder(t);
    scrollColumnToVisible(column);
}

// Toward the root: the column left loses its selection, the focus goes to its parent column.
static void QOBrowserFocusPrevious(QOBrowser* browser, QOInteger column) {
    if (column <= 0) return;
    // Clearing the selection also removes the columns to the right. The column left behind stays
    // on show as the children of its parent's selected row.
    browser->selectRowIndexes_inColumn(QOIndexSet::indexSet(), column);
    browser->_focusColumn(column - 1);
}

// Into the selected item: the next column takes the focus and, when it has none, its first row.
static void QOBrowserFocusNext(QOBrowser* browser, QOInteger column) {
    QOBrowserTableView* next = browser->_tableViewInColumn(column + 1);
    // A preview or a column without rows does not take the focus, so it stays where it was.
    if (!next || next->numberOfRows() == 0) return;
    browser->_focusColumn(column + 1);
    if (next->numberOfSelectedRows() == 0) {
        // As a user's choice: the column's filter may refuse the first row.
        QOBrowserTableColumnViewController* c = browser->_columnControllerAtIndex(column + 1);
        QOIndexSet* proposal = QOIndexSet::indexSetWithIndex(0);
        if (c) proposal = c->tableView_selectionIndexesForProposedSelection(next, proposal);
        // If the filter returns null or refuses the row, the column keeps the focus without a
        // selection.
        if (proposal && proposal->count()) browser->selectRowIndexes_inColumn(proposal, column + 1);
    }
}

void QOBrowser::moveLeft(QOObject*) {
    QOInteger column = _columnWithFirstResponder();
    // Without a focused table the key acts on the selected column, or on column 0 if nothing is
    // selected.
    if (column < 0) column = std::max<QOInteger>(0, selectedColumn());
    QOStrong<QOBrowser> keep(this);
    // Child columns lie to the left in a right-to-left layout, so there the left key goes into the
    // selected item and the right key goes back to the parent.
    if (userInterfaceLayoutDirection() == QOUserInterfaceLayoutDirectionRightToLeft)
        QOBrowserFocusNext(this, column);
    else
        QOBrowserFocusPrevious(this, column);
}

void QOBrowser::moveRight(QOObject*) {
    QOInteger column = _columnWithFirstResponder();
    if (column < 0) column = std::max<QOInteger>(0, selectedColumn());
    QOStrong<QOBrowser> keep(this);
    if (userInterfaceLayoutDirection() == QOUserInterfaceLayoutDirectionRightToLeft)
        QOBrowserFocusPrevious(this, column);
    else
        QOBrowserFocusNext(this, column);
}

void QOBrowser::keyDown(QOEvent* event) {
    // The browser itself has the keyboard: the selected column (else the first) takes the key.
    // (A key the focused table passes up the responder chain arrives here too: it goes on.)
    QOWindow* w = window();
    QOInteger column = selectedColumn();
    if (column < 0) column = 0;
    QOBrowserTableView* t = _tableViewInColumn(column);
    if (w && w->firstResponder() == static_cast<QOResponder*>(this) && t) {
        // The focus moves to the table before it gets the key. If the table passes the key back
        // up, the browser is no longer the first responder and hands it on to its superclass, so
        // the key does not circle between the two.
        _focusColumn(column);
        return t->keyDown(event);
    }
    QOControl::keyDown(event);
}

// ---------------------------------------------------------------------------------------------
// Widths

void QOBrowser::setMinColumnWidth(double width) {
    if (!std::isfinite(width) || width < 0) return;
    fMinColumnWidth = width;
    // Raising the minimum widens narrow columns, but lowering it shrinks none: a column 150 wide
    // grows to 200 under a minimum of 200 and stays 200 when the minimum falls to 100.
    for (Impl::Column& c : fImpl->columns)
        c.width = std::max(c.width, width);
    tile();
}

void QOBrowser::setDefaultColumnWidth(double width) {
    if (!std::isfinite(width) || width <= 0) return;
    // Applies to columns added from now on. Those on show keep their width.
    fDefaultColumnWidth = width;
}

double QOBrowser::widthOfColumn(QOInteger column) const {
    const Impl::Column* c = fImpl->at(column);
    return c ? c->width : 0;
}

void QOBrowser::setWidth_ofColumn(double width, QOInteger column) {
    Impl::Column* c = fImpl->at(column);
    if (!c || !std::isfinite(width)) return;
    // A width below the minimum is raised to it, zero and negative ones included.
    c->width = std::max(fMinColumnWidth, width);
    tile();
}

void QOBrowser::setColumnResizingType(QOBrowserColumnResizingType type) {
    if (type > QOBrowserUserColumnResizing) return;
    fResizingType = type;
}

double QOBrowser::columnWidthForColumnContentWidth(double contentWidth) const {
    // The inverse of columnContentWidthForColumnWidth for column widths of 1 and more: content of
    // 99 needs a column of 100. The other way round the result is held at 0, so a column 0.5 wide
    // has no content width.
    return contentWidth + 1;
}

double QOBrowser::columnContentWidthForColumnWidth(double width) const {
    return std::max(0.0, width - 1);
}

QORect QOBrowser::frameOfColumn(QOInteger column) const {
    const Impl::Column* c = fImpl->at(column);
    if (!c || !c->view) return QOZeroRect;
    // Column views live in the scrolled document view, so the frame is converted to browser
    // coordinates and changes as the browser scrolls. It can lie partly or wholly outside the
    // bounds.
    return convertRect_fromView(c->view->frame(), fImpl->document.get());
}

void QOBrowser::scrollColumnToVisible(QOInteger column) {
    const Impl::Column* c = fImpl->at(column);
    if (!c || !c->view) return;
    fImpl->document->scrollRectToVisible(c->view->frame());
}

void QOBrowser::_trackResizeOfColumn_withEvent(QOInteger column, QOEvent* event) {
    Impl::Column* c = fImpl->at(column);
    if (!c || !event || fResizingType != QOBrowserUserColumnResizing) return;
    QOStrong<QOBrowser> keep(this);
    // A double click on the divider fits the column to its content through the delegate and starts
    // no drag.
    if (event->clickCount() >= 2) return _sizeColumnToFit(column);
    const bool rtl = userInterfaceLayoutDirection() == QOUserInterfaceLayoutDirectionRightToLeft;
    // Measured in the browser and not in the column, because the column's own frame changes with
    // each step of the drag.
    const double startX = QOControlSupport::LocationInView(event, this).x;
    const double startWidth = c->width;
    for (;;) {
        QOEvent* next =
            QOControlSupport::NextTrackingEvent(this, QOEventMaskLeftMouseDragged | QOEventMaskLeftMouseUp);
        if (!next) break;
        const double dx = QOControlSupport::LocationInView(next, this).x - startX;
        // Reckoned from the width at the start and not from the last step, so limits leave no
        // lasting offset. From 200 with a minimum of 100, a drag to -150 gives 100 and going back
        // to -50 gives 150. In a right-to-left layout the column grows leftwards, so a dx of -30
        // adds 30.
        double proposed = startWidth + (rtl ? -dx : dx);
        proposed = std::max(fMinColumnWidth, proposed);
        if (fAllowsDelegateSizingForUserResize) {
            QOStrong<QOObject> d = fImpl->delegate.lock();
            if (QOBrowserDelegateAnswers(d.get(), "browser:shouldSizeColumn:forUserResize:toWidth:")) {
                double asked = proposed;
                if (auto* p = QOBrowserDelegateOfObject(d.get()))
                    asked = p->browser_shouldSizeColumn_forUserResize_toWidth(this, column, true, proposed);
                else {
                    QOArg args[] = {QOArg(this), QOArg(column), QOArg(true), QOArg(proposed)};
                    asked = d->performSelectorWithArguments(
                                 QOSel("browser:shouldSizeColumn:forUserResize:toWidth:"), args, 4)
                                .asDouble();
                }
                // The delegate's answer is held to the minimum too, and an answer that is not
                // finite leaves the proposed width.
                if (std::isfinite(asked)) proposed = std::max(fMinColumnWidth, asked);
            }
        }
        // Looked up afresh, since the delegate or the events in between may have changed the
        // columns and the pointer taken at the start may no longer be valid.
        if (Impl::Column* now = fImpl->at(column)) {
            now->width = proposed;
            tile();
        }
        // Tested after the width is applied, so the position of the mouse-up itself still counts.
        if (next->type() == QOEventTypeLeftMouseUp) break;
    }
    // The final width is recorded and announced once, after the drag, and not at all if the column
    // has gone in the meantime.
    if (const Impl::Column* now = fImpl->at(column)) {
        fPreferredColumnWidth = now->width;
        QONotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
            QOBrowserColumnConfigurationDidChangeNotification, this,
            QODictionary::dictionaryWithObject_forKey(QONumber::numberWithDouble(fPreferredColumnWidth),
                                                      QOBrowserPreferredColumnWidthKey));
    }
}

void QOBrowser::_sizeColumnToFit(QOInteger column) {
    if (!fImpl->at(column)) return;
    QOStrong<QOObject> d = fImpl->delegate.lock();
    if (!QOBrowserDelegateAnswers(d.get(), "browser:sizeToFitWidthOfColumn:")) return;
    double width = 0;
    if (auto* p = QOBrowserDelegateOfObject(d.get()))
        width = p->browser_sizeToFitWidthOfColumn(this, column);
    else
        width =
            d->performSelector_withObject_withObject(QOSel("browser:sizeToFitWidthOfColumn:"), this, column)
                .asDouble();
    // An unusable answer, like a delegate without this method, leaves the width as it is.
    // setWidth_ofColumn applies the minimum.
    if (std::isfinite(width) && width > 0) setWidth_ofColumn(width, column);
}

// ---------------------------------------------------------------------------------------------
// Drops

void QOBrowser::_setDropTargetColumn_targetRow_targetDropOperation_dragOperation(
    QOInteger column, QOInteger row, QOBrowserDropOperation op, QODragOperation dragOperation) {
    fDropColumn = column;
    fDropRow = row;
    fDropOperation = op;
    fDropDragOperation = dragOperation;
    // The highlight is drawn from these four values by the overlay, so each change to them has to
    // come through here to be seen.
    if (fImpl->overlay) fImpl->overlay->setNeedsDisplay(true);
}

void QOBrowser::_drawDropHighlight() {
    if (fDropDragOperation == QODragOperationNone || fDropColumn < 0) return;
    // A drop on a column's item (row -1) frames the whole column; row targets are the table's.
    if (fDropRow != -1 || fDropOperation != QOBrowserDropOn) return;
    const Impl::Column* c = fImpl->at(fDropColumn);
    if (!c || !c->view) return;
    QORect rect = convertRect_fromView(c->view->bounds(), c->view.get());
    // A column can be partly scrolled out of sight. The frame is drawn around its visible part,
    // and a column wholly out of sight gives an empty rectangle and no frame.
    _drawDropHighlightAroundColumnWithRect(QOIntersectionRect(rect, bounds()));
}

void QOBrowser::_drawDropHighlightAroundColumnWithRect(QORect rect) {
    if (QORectIsEmpty(rect)) return;
    QOControlSupport::StrokeRoundedRect(QOInsetRect(rect, 1.5, 1.5), 4, 2, QOColor::controlAccentColor());
}

QODragOperation QOBrowser::_validateDrop_row_column_operation(QODraggingInfo* info, QOInteger* row,
                                                              QOInteger* column, QOBrowserDropOperation* op) {
    QOStrong<QOObject> d = fImpl->delegate.lock();
    QODragOperation result = QODragOperationNone;
    if (QOBrowserDelegateAnswers(d.get(), "browser:validateDrop:proposedRow:column:dropOperation:"))
        if (auto* p = QOBrowserDelegateOfObject(d.get()))
            result = p->browser_validateDrop_proposedRow_column_dropOperation(this, info, row, column, op);
    // Row, column and operation are stored as the delegate left them, since it may redirect the
    // drop through the pointers: a row set to -1 with the operation on frames the whole column. A
    // refused drop is stored as well, which takes the old highlight away.
    _setDropTargetColumn_targetRow_targetDropOperation_dragOperation(*column, *row, *op, result);
    return result;
}

bool QOBrowser::_acceptDrop_row_column_operation(QODraggingInfo* info, QOInteger row, QOInteger column,
                                                 QOBrowserDropOperation op) {
    QOStrong<QOObject> d = fImpl->delegate.lock();
    // A drop is refused unless the delegate takes it.
    if (!QOBrowserDelegateAnswers(d.get(), "browser:acceptDrop:atRow:column:dropOperation:")) return false;
    if (auto* p = QOBrowserDelegateOfObject(d.get()))
        return p->browser_acceptDrop_atRow_column_dropOperation(this, info, row, column, op);
    QOArg args[] = {QOArg(this), QOArg(QOObjectOf(info)), QOArg(row), QOArg(column), QOArg(op)};
    return d->performSelectorWithArguments(QOSel("browser:acceptDrop:atRow:column:dropOperation:"), args, 5)
        .asBool();
}

void QOBrowser::_clearDropTarget() {
    fImpl->hoverRow = fImpl->hoverColumn = -1;
    // The target itself is kept. Setting the operation to none is enough for _drawDropHighlight to
    // draw nothing.
    _setDropTargetColumn_targetRow_targetDropOperation_dragOperation(fDropColumn, fDropRow, fDropOperation,
                                                                     QODragOperationNone);
}

void QOBrowser::_dragHoverAtRow_column(QOInteger row, QOInteger column) {
    Impl& m = *fImpl;
    const QOTimeInterval now = QOClockNow();
    // A move to another row or column starts the wait again. There is no timer: a row opens on the
    // first report that comes late enough. If a hover starts at 10.0, a report at 10.6 does
    // nothing and one at 11.0 opens the row.
    if (row != m.hoverRow || column != m.hoverColumn) {
        m.hoverRow = row;
        m.hoverColumn = column;
        m.hoverSince = now;
        return;
    }
    if (row < 0 || now - m.hoverSince < kQOBrowserAutoExpandDelay) return;
    // Forgotten before the checks, so that a row that cannot be opened, or has just been opened,
    // has to be hovered over for the full delay before it is tried again.
    m.hoverRow = m.hoverColumn = -1;
    QOObject* item = itemAtRow_inColumn(row, column);
    if (!item || _isLeafItem(item) || isItem_expandedAtRow_column(item, row, column)) return;
    QOStrong<QOObject> d = m.delegate.lock();
    if (QOBrowserDelegateAnswers(d.get(), "browser:shouldAutoExpandItem:")) {
        bool allowed = true;
        if (auto* p = QOBrowserDelegateOfObject(d.get()))
            allowed = p->browser_shouldAutoExpandItem(this, item);
        else
            allowed =
                d->performSelector_withObject_withObject(QOSel("browser:shouldAutoExpandItem:"), this, item)
                    .asBool();
        if (!allowed) return;
    }
    QOStrong<QOBrowser> keep(this);
    // The leftmost column opened by the drag is the one to restore, since putting back its
    // selection replaces all that lies to the right of it. Opening column 2 after column 1 keeps
    // the memory of column 1, while opening column 0 replaces it. The selection is read before
    // selectRow_inColumn changes it.
    if (m.autoExpandedColumn < 0 || column < m.autoExpandedColumn) {
        m.autoExpandedColumn = column;
        m.autoExpandedSelection = QOStrong<QOIndexSet>(selectedRowIndexesInColumn(column));
    }
    selectRow_inColumn(row, column);
}

QOBrowserTableView* QOBrowser::_tableViewAtWindowPoint(QOPoint point) const {
    for (QOInteger i = 0; i <= lastColumn(); ++i) {
        QOBrowserColumnView* view = _columnViewAtIndex(i);
        // The point is in window coordinates, which the null view stands for. A preview column
        // under the point gives null, so a drag over it has no target.
        if (view && QOPointInRect(view->convertPoint_fromView(point, nullptr), view->bounds()))
            return _tableViewInColumn(i);
    }
    return nullptr;
}

QODragOperation QOBrowser::draggingEntered(QODraggingInfo* info) {
    if (!info) return QODragOperationNone;
    QOStrong<QOBrowser> keep(this);
    QOBrowserTableView* table = _tableViewAtWindowPoint(info->draggingLocation());
    // The tables take the drags. The browser remembers which one it last handed the drag to and,
    // as the reference is weak, a table that goes when columns are rebuilt reads as null on the
    // next update.
    fImpl->dragTable = table;
    return table ? table->draggingEntered(info) : QODragOperationNone;
}

QODragOperation QOBrowser::draggingUpdated(QODraggingInfo* info) {
    if (!info) return QODragOperationNone;
    QOStrong<QOBrowser> keep(this);
    QOStrong<QOBrowserTableView> previous = fImpl->dragTable.lock();
    QOStrong<QOBrowserTableView> table(_tableViewAtWindowPoint(info->draggingLocation()));
    if (table == previous) return table ? table->draggingUpdated(info) : QODragOperationNone;
    // Going from one column to another looks to the tables like leaving one view and entering the
    // next: the old table hears its exit before the new one hears its entry. Both are held,
    // because either call may rebuild the columns.
    if (previous) previous->draggingExited(info);
    fImpl->dragTable = table.get();
    return table ? table->draggingEntered(info) : QODragOperationNone;
}

void QOBrowser::draggingExited(QODraggingInfo* info) {
    QOStrong<QOBrowser> keep(this);
    if (QOStrong<QOBrowserTableView> table = fImpl->dragTable.lock()) table->draggingExited(info);
    fImpl->dragTable = nullptr;
    // The columns opened by the drag stay for now, as the drag may come back. They are closed in
    // draggingEnded.
    _clearDropTarget();
}

bool QOBrowser::performDragOperation(QODraggingInfo* info) {
    QOStrong<QOBrowser> keep(this);
    // The drop goes to the table of the last update, without looking at the point again. The
    // reference stays set so that draggingEnded can reach the same table.
    QOStrong<QOBrowserTableView> table = fImpl->dragTable.lock();
    return table && table->performDragOperation(info);
}

void QOBrowser::draggingEnded(QODraggingInfo* info) {
    QOStrong<QOBrowser> keep(this);
    if (QOStrong<QOBrowserTableView> table = fImpl->dragTable.lock()) table->draggingEnded(info);
    fImpl->dragTable = nullptr;
    _clearDropTarget();
    // Comes last, because it changes the selection and removes columns, perhaps the one whose
    // table was told of the end just above.
    _collapseAutoExpandedItems();
}

// ---------------------------------------------------------------------------------------------
// Layout and drawing

void QOBrowser::setFrameSize(QOSize size) {
    QOControl::setFrameSize(size);
    // The column heights follow the scroll view, so a new size has to lay out the columns again.
    tile();
}

void QOBrowser::layout() {
    QOControl::layout();
    tile();
}

void QOBrowser::tile() {
    Impl& m = *fImpl;
    // A new size can arrive before initWithFrame has made these views.
    if (!m.scroll || !m.document) return;
    const double height = std::max(0.0, m.scroll->contentSize().height);
    double total = 0;
    for (const Impl::Column& c : m.columns)
        total += c.width;
    // The document is at least as wide as the visible part, so that a right-to-left layout starts
    // at the right edge. Widths of 200 and 150 in 500 visible points put the columns at x 0 and
    // 200, or at 300 and 150 from right to left.
    const double width = std::max(total, m.scroll->contentSize().width);
    m.document->setFrameSize({width, height});
    const bool rtl = userInterfaceLayoutDirection() == QOUserInterfaceLayoutDirectionRightToLeft;
    double x = rtl ? width : 0;
    for (size_t i = 0; i < m.columns.size(); ++i) {
        Impl::Column& c = m.columns[i];
        // A column has no view while the delegate is being asked for its first width.
        if (!c.view) continue;
        if (rtl) x -= c.width;
        c.view->setColumnIndex(static_cast<QOInteger>(i));
        c.view->setFrame({{x, 0}, {c.width, height}});
        if (!rtl) x += c.width;
    }
    // The drop highlight follows a column's frame, so it is drawn again whenever the columns move.
    if (m.overlay) m.overlay->setNeedsDisplay(true);
}

void QOBrowser::_outerScrollViewDidScroll(QONotification*) {
    QOStrong<QOObject> d = fImpl->delegate.lock();
    // Runs for any change of the clip view's bounds, so the delegate also hears of scrolling done
    // by the code, such as scrollColumnToVisible.
    if (!QOBrowserDelegateAnswers(d.get(), "browserDidScroll:")) return;
    if (auto* p = QOBrowserDelegateOfObject(d.get()))
        p->browserDidScroll(this);
    else
        d->performSelector_withObject(QOSel("browserDidScroll:"), this);
}

void QOBrowser::drawRect(QORect dirtyRect) {
    QOControl::drawRect(dirtyRect);
}
