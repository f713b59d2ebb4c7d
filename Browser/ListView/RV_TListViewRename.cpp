// The list's inline rename host: the outline opens the editor over a row's name cell, keeps it on
// its row while rows move and the list scrolls, hides the cell's title under it, and hands the
// typed name to the controller, which renames the node.
//
// The edited node, the remembered name cell and the editing flag are the delegate's; the editor
// controller and the scroll observation are the outline's.
#include "Browser/ListView/RV_TListView.h"

#include "Browser/ListView/RV_TListNameCellView.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOClipView.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOTableColumn.h"
#include "Platform/Toolkit/QOTableRowView.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/Tavin/TViewUtils.h"

namespace {

constexpr uint64_t kNotFound = RV_TTableViewShrinkToFitController::kNotFound;

} // namespace

void RV_TListView::stfTitleFontAndAlignment(QOInteger column, QOInteger row, QOFont*& font, long& alignment) {
    font = nullptr;
    alignment = 0;
    if (RV_TListNameCellView* cell =
            qo_cast<RV_TListNameCellView>(viewAtColumn_row_makeIfNecessary(column, row, true))) {
        font = cell->titleFont();
        alignment = static_cast<long>(cell->titleAlignment());
    }
}

bool RV_TListView::stfTitleEditorFrameAndBaseline(QOInteger column, QOInteger row, QORect& frame,
                                                  double& baseline) {
    RV_TListNameCellView* cell =
        qo_cast<RV_TListNameCellView>(viewAtColumn_row_makeIfNecessary(column, row, true));
    if (!cell) return false;
    frame = convertRect_fromView(cell->titleEditorMaxFrame(), cell);
    baseline = convertPoint_fromView(QOPoint{1, cell->titleBaselineFromTop()}, cell).y;
    return true;
}

RV_TTableViewShrinkToFitController* RV_TListView::stfController() const {
    return qo_cast<RV_TTableViewShrinkToFitController>(_stfController.get());
}

// -- Starting and ending.

void RV_TListView::renameSelectedItem() {
    QOApplication::sharedApplication()->preventWindowOrdering();
    TQORef<TListViewDelegate> d = fDelegate.LockRef();
    if (!d) return;
    TRENodeVector nodes;
    d->getSelectedNodes(nodes);
    if (nodes.size() == 1) startEditingWithNode_renameOp(nodes.front(), nullptr);
}

void RV_TListView::editColumn_row_withEvent_select(QOInteger, QOInteger row, QOEvent*, bool) {
    startEditingWithNode_renameOp(ListViewItemNode(itemAtRow(row)), nullptr);
}

bool RV_TListView::startEditingWithNode_renameOp(const TRENode& node, RV_TRenameOperation* renameOp) {
    TQORef<RV_TListView> keep(this);
    if (TQORef<RV_TTableViewShrinkToFitController> open = stfController()) open->stopEditing(false);

    QOObject* item = ListViewItemForNode(node);
    const QOInteger row = item ? rowForItem(item) : -1;
    const QOInteger column = columnIndexWithColumnProperty('dnam');
    if (row < 0 || column < 0) return false;

    if (QOView* cell = viewAtColumn_row_makeIfNecessary(column, row, false)) cell->layoutSubtreeIfNeeded();
    scrollColumnToVisible(column);
    scrollRowToVisible(row);

    TQORef<TListViewDelegate> d = fDelegate.LockRef();
    if (d) {
        d->setNodeBeingEdited(node);
        d->setSelectedNodes_byExtendingSelection(TRENodeVector{node}, false);
    }

    TQORef<RV_TTableViewShrinkToFitController> controller =
        AdoptQORef(CreateTableViewSTFController(this, column, row, this, renameOp));
    _stfController = controller.get();
    controller->configureForNode(node);
    controller->startEditing(true);
    return true;
}

void RV_TListView::stopEditing(bool cancel) {
    TQORef<RV_TTableViewShrinkToFitController> controller = stfController();
    if (!controller) return;
    controller->stopEditing(cancel);
    // An editor whose close did not reach this outline (it is being freed, and the editor's weak
    // link to it no longer answers) is closed here, so that no title stays hidden and the
    // delegate does not stay in editing.
    if (_stfController.get() == controller.get()) shrinkToFitTextViewAboutToClose();
    if (TQORef<TListViewDelegate> d = fDelegate.LockRef()) d->setNodeBeingEdited(TRENode::kNilNode);
}

unsigned RV_TListView::editingSelectionType() const {
    RV_TTableViewShrinkToFitController* controller = stfController();
    return controller ? controller->editingSelectionType() : 0;
}

// -- The editor's delegate.

bool RV_TListView::shrinkToFitTextViewAboutToOpen() {
    TQORef<TListViewDelegate> d = fDelegate.LockRef();
    TQORef<RV_TTableViewShrinkToFitController> controller = stfController();
    if (!d || !controller) return false;
    const TRENode node = d->nodeBeingEdited();
    const QOInteger row = controller->row() == kNotFound ? -1 : static_cast<QOInteger>(controller->row());
    const QOInteger column =
        controller->column() == kNotFound ? -1 : static_cast<QOInteger>(controller->column());
    QOArray* columns = tableColumns();
    QOTableColumn* tableColumn =
        column >= 0 && static_cast<QOUInteger>(column) < columns->count()
            ? qo_cast<QOTableColumn>(columns->objectAtIndex(static_cast<QOUInteger>(column)))
            : nullptr;
    QOOutlineViewDelegate* outlineDelegate = qo_protocol_cast<QOOutlineViewDelegate>(d->qoObject());
    if (!node || row < 0 || !tableColumn || !outlineDelegate ||
        !outlineDelegate->outlineView_shouldEditTableColumn_item(this, tableColumn, ListViewItemForNode(node)))
        return false;

    if (QOScrollView* scroll = enclosingScrollView()) {
        if (QOClipView* clip = scroll->contentView()) {
            TQOWeakPtr<RV_TListView> weakSelf(this);
            TQORef<RV_TNotificationCenterObserverGlue> glue = TNotificationCenterObserver::CreateObserverGlue(
                rstd::unique_function<void()>([weakSelf] {
                    if (TQORef<RV_TListView> self = weakSelf.LockRef()) self->updateSTFEditorLocation();
                }));
            _clipViewBoundsChangedObserver.StartObservingPriv(glue.get(), TString(QOViewBoundsDidChangeNotification),
                                                              clip);
        }
    }
    d->setEditing(true);
    const bool canEdit = SetUpToEditRowAndColumn(this, row, column);
    RV_TListNameCellView* cell = qo_cast<RV_TListNameCellView>(viewAtColumn_row_makeIfNecessary(column, row, false));
    d->setOriginalEditedNameCellView(cell);
    if (cell) cell->setTitleHidden(true);
    return canEdit;
}

void RV_TListView::shrinkToFitTextViewEditingComplete(QOString* name) {
    TQORef<TListViewDelegate> d = fDelegate.LockRef();
    if (!d || !name) return;
    const TRENode node = d->nodeBeingEdited();
    if (!node) return;
    // Exactly what was typed, as a name: the rename checks it and works relative to the parent.
    const TString typed(name);
    QOObject* item = ListViewItemForNode(node);
    const QOInteger row = item ? rowForItem(item) : -1;
    if (row >= 0 && columnIndexWithColumnProperty('dnam') >= 0)
        if (RV_TListNameCellView* cell = nameCellViewAtRow(row)) cell->setTitleStr(typed);
    RV_TTableViewShrinkToFitController* controller = stfController();
    d->titleOfNode_didChangeTo_renameOp(node, typed, controller ? controller->renameOp() : nullptr);
}

void RV_TListView::shrinkToFitTextViewAboutToClose() {
    TQORef<RV_TListView> keep(this);
    _clipViewBoundsChangedObserver.StopObserving();
    if (TQORef<TListViewDelegate> d = fDelegate.LockRef()) {
        const TRENode node = d->nodeBeingEdited();
        QOObject* item = ListViewItemForNode(node);
        const QOInteger row = item ? rowForItem(item) : -1;
        if (row >= 0 && columnIndexWithColumnProperty('dnam') >= 0)
            if (RV_TListNameCellView* cell = nameCellViewAtRow(row)) cell->setTitleHidden(false);
        // Whether or not the node still has a row: the remembered cell (reused later for another
        // row) never keeps its title hidden.
        if (RV_TListNameCellView* original = d->originalEditedNameCellView()) original->setTitleHidden(false);
        d->setOriginalEditedNameCellView(nullptr);
        d->setEditing(false);
        d->setNodeBeingEdited(TRENode::kNilNode);
    }
    if (TQORef<RV_TTableViewShrinkToFitController> controller = stfController()) {
        controller->setDelegate(nullptr);
        _stfController = nullptr;
    }
}

// -- Following the rows.

void RV_TListView::updateSTFEditorLocation() {
    TQORef<RV_TTableViewShrinkToFitController> controller = stfController();
    TQORef<TListViewDelegate> d = fDelegate.LockRef();
    if (!controller || !d) return;
    const TRENode node = d->nodeBeingEdited();
    if (!node) return;
    QOObject* item = ListViewItemForNode(node);
    const QOInteger row = item ? rowForItem(item) : -1;
    if (row < 0) {
        controller->setRow(kNotFound);
        stopEditing(true);
        return;
    }
    controller->setRow(static_cast<uint64_t>(row));
    scrollSTFEditorIntoView();
    adjustForRowChangesDuringEditing();
}

void RV_TListView::scrollSTFEditorIntoView() {
    TQORef<RV_TListView> keep(this);
    ScrollSTFEditorIntoView(this);
    TQORef<RV_TTableViewShrinkToFitController> controller = stfController();
    if (!controller) return;
    TQORef<TListViewDelegate> d = fDelegate.LockRef();
    QOTableRowView* header = d ? d->headerRowView() : nullptr;
    if (!header) return;
    // The editor never floats over the header row. A scroll places the floating header row at
    // the next tiling, which may not have run when the scroll is announced: tile first.
    _tileIfNeeded();
    if (QOIntersectsRect(controller->globalFrame(), ConvertRectToScreen(header, header->bounds())))
        controller->stopEditing(false);
}

void RV_TListView::adjustForRowChangesDuringEditing() {
    TQORef<TListViewDelegate> d = fDelegate.LockRef();
    RV_TTableViewShrinkToFitController* controller = stfController();
    if (!d || !controller || controller->row() == kNotFound || controller->column() == kNotFound) return;
    RV_TListNameCellView* cell = qo_cast<RV_TListNameCellView>(viewAtColumn_row_makeIfNecessary(
        static_cast<QOInteger>(controller->column()), static_cast<QOInteger>(controller->row()), false));
    RV_TListNameCellView* original = d->originalEditedNameCellView();
    if (!cell || cell == original) return;
    if (original) original->setTitleHidden(false);
    cell->setTitleHidden(true);
    d->setOriginalEditedNameCellView(cell);
}
