/*
 * Implements the controllers that sit between one column's table and the column view controller
 * that knows the nodes. loadView finds that controller and starts watching the table; when the
 * table loses its superview, the same observation leads to aboutToTearDown, which drops both. In
 * between, the table asks here which rows may be selected and which views to show, and the answers
 * come from the table's row-to-node mirror combined with the column view controller's view of each
 * node. The view-based subclass overrides the group-row test, which the base class's selection
 * filter then picks up through virtual dispatch.
 */
#include "Browser/ColumnView/RV_TBrowserTableColumnViewController.h"

#include "Browser/ColumnView/RV_TBrowserTableView.h"
#include "Browser/ColumnView/RV_TColumnViewController.h"
#include "Browser/DataSource/RV_TColumnGroupHeaderCellView.h"
#include "Browser/IconView/RV_TIconCollectionGroupHeaderView.h"
#include "Browser/ListView/RV_TGroupTitleTextField.h"
#include "Browser/ListView/RV_TListNameCellView.h"
#include "Browser/ListView/RV_TListViewController.h"
#include "Browser/RV_TNodeViewSettings.h"
#include "Browser/RV_TViewOptionsSettingsController.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOBundle.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QONull.h"
#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Platform/Toolkit/QOTableColumn.h"
#include "Platform/Toolkit/QOTableRowView.h"
#include "Platform/Toolkit/QOTableViewTypes.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/Tavin/RV_TImageView.h"

QO_DEFINE_CLASS(RV_TBrowserTableColumnViewController, QOBrowserTableColumnViewController)
QO_METHOD(aboutToTearDown, "aboutToTearDown")
QO_METHOD(tableView_isGroupRow, "tableView:isGroupRow:")
QO_END_CLASS

QO_DEFINE_CLASS(RV_TViewBasedBrowserTableColumnViewController, RV_TBrowserTableColumnViewController)
QO_METHOD(tableView_shouldSelectRow, "tableView:shouldSelectRow:")
QO_METHOD(tableView_rowViewForRow, "tableView:rowViewForRow:")
QO_END_CLASS

QO_DEFINE_CLASS(RV_TColumnRowView, QOTableRowView)
QO_END_CLASS

namespace {

// The two names keep header cells and header rows in separate reuse queues, so a lookup for one
// kind does not hand back the other.
QOString* const kColumnGroupHeaderCellViewIdentifier = QOSTR("TColumnGroupHeaderCellView");
QOString* const kColumnGroupHeaderRowViewIdentifier = QOSTR("TColumnGroupHeaderRowView");

} // namespace

// -- RV_TBrowserTableColumnViewController.

RV_TBrowserTableColumnViewController::~RV_TBrowserTableColumnViewController() = default;

void RV_TBrowserTableColumnViewController::loadView() {
    // The table realises the rows of a container listed already while it loads: its cells are
    // made by the column view controller, known from the browser's delegate before that.
    if (QOBrowser* owner = browser()) {
        // A delegate can be absent, the null object or of another class; in each case the
        // reference stays null and the methods below fall back to their answers without a
        // controller.
        QOObject* delegate = owner->delegate();
        _columnViewController = delegate && delegate != QONull::null() ? qo_cast<RV_TColumnViewController>(delegate) : nullptr;
    }
    QOBrowserTableColumnViewController::loadView();
    RV_TBrowserTableView* table = browserTableView();
    // Once the view is loaded, the table's own answer replaces the early one. Without a browser
    // table the reference is cleared and nothing is observed.
    _columnViewController = table ? table->columnViewController() : nullptr;
    // Ends an observation left from an earlier load before a new one starts, so that one move of
    // the table is not handled for two tables.
    _btvWillMoveToSuperviewObserver.StopObserving();
    if (!table) return;
    // The observer is a member of this controller, so a strong reference inside its callback would
    // let the controller keep itself alive. LockRef yields null once the controller is gone, and
    // the callback then does nothing.
    TQOWeakPtr<RV_TBrowserTableColumnViewController> weakThis(this);
    _btvWillMoveToSuperviewObserver.StartObservingPriv(
        TNotificationCenterObserver::CreateObserverGlue(rstd::unique_function<void(QONotification*)>(
            [weakThis](QONotification* note) {
                if (TQORef<RV_TBrowserTableColumnViewController> self = weakThis.LockRef())
                    self->tableWillMoveToSuperview(note);
            })),
        TString("ViewWillMoveToSuperviewNotification"), table);
}

void RV_TBrowserTableColumnViewController::tableWillMoveToSuperview(QONotification* note) {
    QODictionary* info = note ? note->userInfo() : nullptr;
    QOObject* superview = info ? info->objectForKey(QOSTR("New Superview")) : nullptr;
    // A real superview means the table is just being placed or moved, and the controller stays
    // attached. A missing note, missing user info, missing key or the null object all count as no
    // superview and lead to the detach below.
    if (superview && superview != QONull::null()) return;
    // Detaching drops references and ends the observation whose callback is running; this
    // reference keeps the object valid until the last statement.
    TQORef<RV_TBrowserTableColumnViewController> keep(this);
    aboutToTearDown();
    // The delegate is cleared only while it is still this controller, so a delegate set by someone
    // else in the meantime stays in place.
    if (RV_TBrowserTableView* table = browserTableView(); table && table->delegate() == this)
        table->setDelegate(nullptr);
}

// May run more than once: stopping an idle observer is also what loadView does on its first run,
// and clearing a null reference changes nothing. Afterwards columnViewController() returns null,
// so callers have to check it.
void RV_TBrowserTableColumnViewController::aboutToTearDown() {
    _btvWillMoveToSuperviewObserver.StopObserving();
    _columnViewController = nullptr;
}

RV_TBrowserTableView* RV_TBrowserTableColumnViewController::browserTableView() const {
    QOObject* table = tableView();
    if (!table || table == QONull::null()) return nullptr;
    return qo_cast<RV_TBrowserTableView>(table);
}

QOInteger RV_TBrowserTableColumnViewController::selectedRow() const {
    RV_TBrowserTableView* table = browserTableView();
    return table ? table->selectedRow() : -1;
}

// Reads the handled mark and clears it in the same call. RV_TBrowserTableView sets the mark on a
// Command double-click of a selected row: the next question is answered false, the one after it
// true again. Without a controller the change is allowed.
bool RV_TBrowserTableColumnViewController::selectionShouldChangeInTableView(QOTableView* table) {
    RV_TBrowserTableView* browserTable = qo_cast<RV_TBrowserTableView>(table);
    TQORef<RV_TColumnViewController> c(browserTable ? browserTable->columnViewController() : nullptr);
    if (!c) return true;
    const bool handled = c->selectionHasBeenHandled();
    c->setSelectionHasBeenHandled(false);
    return !handled;
}

// Plain columns have no group rows. The selection filter below calls this virtually, so the
// view-based subclass's answer applies there too.
bool RV_TBrowserTableColumnViewController::tableView_isGroupRow(QOTableView*, QOInteger) {
    return false;
}

// Builds a new index set from the acceptable rows. With multiple selection on, a proposal {2, 3,
// 5} whose row 3 is dimmed gives {2, 5} if the other two can be selected; with it off, the loop
// stops after its first accepted row and gives {2}.
QOIndexSet* RV_TBrowserTableColumnViewController::tableView_selectionIndexesForProposedSelection(QOTableView* table,
                                                                                                 QOIndexSet* proposed) {
    // An empty proposal passes unchanged, so clearing the selection still works; the fallback at
    // the end would otherwise bring the old selection back.
    if (!proposed || proposed->count() == 0) return proposed;
    RV_TBrowserTableView* browserTable = qo_cast<RV_TBrowserTableView>(table);
    TQORef<RV_TColumnViewController> c(_columnViewController);
    QOMutableIndexSet* result = QOMutableIndexSet::indexSet();
    // Without a table there are zero rows, so every proposed index counts as past the end.
    const QOInteger rows = table ? table->numberOfRows() : 0;
    const bool single = proposed->count() == 1;
    const bool multiple = c && c->allowsMultipleSelection();
    for (QOUInteger index : *proposed) {
        const QOInteger row = static_cast<QOInteger>(index);
        if (row >= rows || tableView_isGroupRow(table, row)) continue;
        const TRENode node = browserTable ? TRENode(browserTable->nodeAtRow(row)) : TRENode();
        if (!node) continue;
        const bool dimmed = c && c->nodeIsDimmed(node);
        // A proposal of one row is tested for dimming alone, while in a larger one each row must
        // also pass canSelectNode. Without a controller, therefore, a single row is accepted and a
        // larger proposal ends up empty.
        if (single ? dimmed : (dimmed || !(c && c->canSelectNode(node)))) continue;
        result->addIndex(index);
        if (!multiple) break;
    }
    // Nothing acceptable: the column keeps the selection it has.
    if (result->count() == 0) {
        // The column view controller's record of this column's selection is preferred; the table's
        // present selection serves when there is no controller or browser table.
        if (c && browserTable) return c->selectedItemsForColumn(browserTable->columnIndex());
        return table ? table->selectedRowIndexes() : QOIndexSet::indexSet();
    }
    return result;
}

// -- RV_TViewBasedBrowserTableColumnViewController.

RV_TViewBasedBrowserTableColumnViewController::~RV_TViewBasedBrowserTableColumnViewController() = default;

void RV_TViewBasedBrowserTableColumnViewController::loadView() {
    RV_TBrowserTableColumnViewController::loadView();
}

// The guide must exist before the observer is created, because the observation names it as its
// object. Cells receive the same guide later, in tableView_viewForTableColumn_row.
void RV_TViewBasedBrowserTableColumnViewController::viewDidLoad() {
    RV_TBrowserTableColumnViewController::viewDidLoad();
    RV_TBrowserTableView* table = browserTableView();
    if (!table) return;
    TAutoRef<QOLayoutGuide*> guide((new QOLayoutGuide)->init());
    // The member takes its own reference here, so the guide outlives the local one that ends with
    // this method.
    _masterLayoutGuide = guide.get();
    RV_TListViewController::updateMasterLayoutGuide_containerView(_masterLayoutGuide.get(), table);
    TQOWeakPtr<RV_TViewBasedBrowserTableColumnViewController> weakThis(this);
    _masterLayoutGuideFrameDidChangeObserver.StopObserving();
    _masterLayoutGuideFrameDidChangeObserver.StartObservingPriv(
        TKeyValueObserver::CreateObserver(rstd::unique_function<void()>([weakThis] {
                                              if (TQORef<RV_TViewBasedBrowserTableColumnViewController> self =
                                                      weakThis.LockRef())
                                                  self->masterLayoutGuideFrameDidChange();
                                          }),
                                          {_masterLayoutGuide.get()}, TString("frame")),
        _masterLayoutGuide.get(), TString("frame"), 0);
}

// Passes a change of the guide's frame on to the name cells in column 0 of the row views that
// exist at the moment. Cells of another class are skipped, and rows without a view get the guide
// when their cell is made.
void RV_TViewBasedBrowserTableColumnViewController::masterLayoutGuideFrameDidChange() {
    RV_TBrowserTableView* table = browserTableView();
    if (!table) return;
    table->enumerateAvailableRowViewsUsingBlock([](QOTableRowView* rowView, QOInteger) {
        if (RV_TListNameCellView* cell = qo_cast<RV_TListNameCellView>(rowView->viewAtColumn(0)))
            cell->masterLayoutGuideFrameDidChange();
    });
}

// Names this class explicitly rather than the object's own, so a subclass living in another bundle
// would still load its nib from here.
QOBundle* RV_TViewBasedBrowserTableColumnViewController::nibBundle() const {
    return QOBundle::bundleForClass(RV_TViewBasedBrowserTableColumnViewController::Class());
}

// The answer depends on the column as well as the row, since grouping is looked up per column.
// With the controller released or a foreign table the row counts as an ordinary one.
bool RV_TViewBasedBrowserTableColumnViewController::tableView_isGroupRow(QOTableView* table, QOInteger row) {
    RV_TBrowserTableView* browserTable = qo_cast<RV_TBrowserTableView>(table);
    TQORef<RV_TColumnViewController> c(columnViewController());
    return c && browserTable && c->isGroupRow_inColumn(row, browserTable->columnIndex());
}

bool RV_TViewBasedBrowserTableColumnViewController::tableView_shouldSelectRow(QOTableView* table, QOInteger row) {
    return !tableView_isGroupRow(table, row);
}

QOView* RV_TViewBasedBrowserTableColumnViewController::tableView_viewForTableColumn_row(QOTableView* table,
                                                                                        QOTableColumn* column,
                                                                                        QOInteger row) {
    TQORef<RV_TColumnViewController> c(columnViewController());
    RV_TBrowserTableView* browserTable = qo_cast<RV_TBrowserTableView>(table);
    if (!c || !browserTable) return nullptr;
    const TRENode node = browserTable->nodeAtRow(row);
    // Tested before the group-row case: the group test does not look at the table column, so a
    // header cell would otherwise be made for the branch column too.
    if (column && column->identifier() && column->identifier()->isEqualToString(QOBrowserTableViewBranchColumnIdentifier)) {
        if (!node.IsContainer()) return nullptr;
        return static_cast<QOView*>((new RV_TImageView)->initWithFrame(QOZeroRect)->autorelease());
    }
    if (tableView_isGroupRow(table, row)) {
        RV_TColumnGroupHeaderCellView* header = qo_cast<RV_TColumnGroupHeaderCellView>(
            table->makeViewWithIdentifier_owner(kColumnGroupHeaderCellViewIdentifier, this));
        // Nothing was available for reuse, or the view found had another class. The new cell gets
        // its identifier so that later lookups can find it.
        if (!header) {
            const QORect frame{{0, 0}, {table->frame().size.width, table->rowHeight()}};
            TAutoRef<RV_TGroupTitleTextField*> field(
                static_cast<RV_TGroupTitleTextField*>((new RV_TGroupTitleTextField)->initWithFrame(frame)));
            header = static_cast<RV_TColumnGroupHeaderCellView*>(
                (new RV_TColumnGroupHeaderCellView)->initWithFrame_withGroupTextField(frame, field.get())->autorelease());
            header->setIdentifier(kColumnGroupHeaderCellViewIdentifier);
        }
        // Runs for reused headers as well as new ones, since a reused cell still shows the group
        // it was last used for.
        c->updateHeaderCellView_node(header, node);
        return header;
    }
    RV_TColumnCellView* cell = RV_TColumnViewController::makeColumnCellViewForBrowserTableView(browserTable);
    if (cell)
        c->updateColumnCellView_browserTableView_masterLayoutGuide_node_row(cell, browserTable, _masterLayoutGuide.get(),
                                                                           node, row);
    return cell;
}

// Header rows and item rows use different identifiers, and the cast checks the class of what comes
// back. A view of the wrong class is passed over and a new one made, so an item never appears in a
// header's row view.
QOTableRowView* RV_TViewBasedBrowserTableColumnViewController::tableView_rowViewForRow(QOTableView* table,
                                                                                      QOInteger row) {
    if (!table) return nullptr;
    const bool group = tableView_isGroupRow(table, row);
    QOString* identifier = group ? kColumnGroupHeaderRowViewIdentifier : QOTableViewRowViewKey;
    QOView* reused = table->makeViewWithIdentifier_owner(identifier, this);
    if (group) {
        if (auto* rowView = qo_cast<RV_TColumnGroupHeaderRowView>(reused)) return rowView;
    } else if (auto* rowView = qo_cast<RV_TColumnRowView>(reused)) {
        return rowView;
    }
    const QORect frame{{0, 0}, {table->frame().size.width, table->rowHeight()}};
    QOTableRowView* made = group ? static_cast<QOTableRowView*>((new RV_TColumnGroupHeaderRowView)->initWithFrame(frame))
                                 : static_cast<QOTableRowView*>((new RV_TColumnRowView)->initWithFrame(frame));
    // Without the identifier the row view could not be found again by
    // makeViewWithIdentifier_owner, and each request would build another one.
    made->setIdentifier(identifier);
    return static_cast<QOTableRowView*>(made->autorelease());
}

// Only the positive case is decided here. With one selected item, no settings, or the preview
// column switched off, the inherited rule gives the answer.
bool RV_TViewBasedBrowserTableColumnViewController::shouldAddColumnForSelection() {
    QOArray* selected = selectedItems();
    if (selected && selected->count() >= 2) {
        RV_TViewOptionsSettingsController* settings = RV_TViewOptionsSettingsController::sharedController();
        RV_TNodeViewSettings* viewSettings = settings ? settings->targetedViewOptionsSettings() : nullptr;
        if (viewSettings && viewSettings->columnViewShowPreviewColumn()) return true;
    }
    return RV_TBrowserTableColumnViewController::shouldAddColumnForSelection();
}
