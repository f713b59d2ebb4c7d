/*
 * Implements the table of one column in column view, turning mouse, keyboard, drag and rename
 * input into calls on the column view controller. A mirror, _nodeToRowSet, records which node each
 * row shows: reloadData fills it, the row operations change it in step with the table, and lookups
 * in both directions read it. A rename runs from startEditingWithNode_renameOp through the
 * shrinkToFitTextView callbacks, which share _stfController and the controller's nodeBeingEdited;
 * the closing callback clears both. Mouse-downs first pass commonMouseDownAndEarlyReturn, which
 * sends clicks on dimmed rows into a tracking loop of their own.
 */
#include "Browser/ColumnView/RV_TBrowserTableView.h"
#include "Browser/TableView_Common_Delegate.h"

#include "Browser/ColumnView/RV_TColumnView.h"
#include "Browser/ColumnView/RV_TColumnViewController.h"
#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Browser/DataSource/RV_TColumnGroupHeaderCellView.h"
#include "Browser/ListView/RV_TListNameCellView.h"
#include "Browser/RV_TBrowserContainerController.h"
#include "Browser/StMouseDownEventForDrag.h"
#include "Commands/RV_TContextMenu.h"
#include "ItemInfo/TThumbnailExtractorController.h"
#include "Nodes/TProxyNode.h"
#include "Platform/NodeServices/RVNode.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QONull.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOCell.h"
#include "Platform/Toolkit/QOClipView.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOGestureRecognizer.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOTableCellView.h"
#include "Platform/Toolkit/QOTableRowView.h"
#include "Platform/Toolkit/QOTextField.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TSelectorValueSwitcher.h"
#include "Shared/TThread.h"
#include "Shared/TUIPolicyManager.h"
#include "Shared/Tavin/RV_TFloatingInputWindow.h"
#include "Shared/Tavin/RV_TImageView.h"
#include "Shared/Tavin/RV_TTableView.h"
#include "Shared/Tavin/RV_TView.h"
#include "Shared/Tavin/TEventUtils.h"
#include "Shared/Tavin/TPresselSupport.h"
#include "Shared/Tavin/TTrackingLoop.h"

#include <algorithm>
#include <unordered_set>

QO_DEFINE_CLASS(RV_TBrowserTableView, QOBrowserTableView)
QO_ADOPTS(TShrinkToFitDelegateProtocol)
QO_ADOPTS(TShrinkToFitEditorControllerAccessible)
QO_METHOD(reloadData, "reloadData")
QO_METHOD(shrinkToFitTextViewAboutToOpen, "shrinkToFitTextViewAboutToOpen")
QO_METHOD(shrinkToFitTextViewEditingComplete, "shrinkToFitTextViewEditingComplete:")
QO_METHOD(shrinkToFitTextViewAboutToClose, "shrinkToFitTextViewAboutToClose")
QO_METHOD(stfEditorController, "stfEditorController")
QO_METHOD(renameSelectedItem, "renameSelectedItem")
QO_METHOD(updateSTFEditorLocation, "updateSTFEditorLocation")
QO_METHOD(synchSelectionCache, "synchSelectionCache")
QO_METHOD(scrollSelectedRowToVisible, "scrollSelectedRowToVisible")
QO_END_CLASS

namespace {

constexpr QOEventModifierFlags kBrowserTableCommandKey = 0x100000;
// Compared with the character of the key event, as the Return and Enter constants are in keyDown.
constexpr uint16_t kBrowserTableEscapeKey = 0x1B;
// Shift, Control and Command: a click with any of them never arms the name for editing.
constexpr QOEventModifierFlags kBrowserTableNoEditModifiers = 0x160000;
// Keeps the upper 16 bits of the modifier flags. Flags of 0x100108 become 0x100000, so the low
// device-dependent bits cannot spoil an equality test.
constexpr QOEventModifierFlags kBrowserTableDeviceIndependentMask = 0xffff0000;
// Left mouse up and dragged, right mouse down and up.
constexpr QOEventMask kBrowserTableDimmedTrackingMask = 92;
// The editor controller's own mark for no row or column. It has to be translated on the way in and
// out, because the table uses kQONotFound for a failed lookup and -1 for no row.
constexpr uint64_t kBrowserTableEditorNotFound = RV_TTableViewShrinkToFitController::kNotFound;

// A null source view means window coordinates, which is what locationInWindow gives.
QOPoint BrowserTableLocationInView(QOEvent* event, QOView* view) {
    return view->convertPoint_fromView(event->locationInWindow(), nullptr);
}

} // namespace

// -- Life cycle.

RV_TBrowserTableView* RV_TBrowserTableView::initWithFrame(QORect frame) {
    if (!QOBrowserTableView::initWithFrame(frame)) return nullptr;
    setVerticalMotionCanBeginDrag(true);
    // Removes the horizontal gap between cells but keeps the vertical spacing the superclass
    // chose.
    setIntercellSpacing({0, intercellSpacing().height});
    setGroupRowStyle(2);
    // -1 means that no dimmed row is being tracked; setDisabledTrackingRow compares against it.
    _disabledTrackingRow = -1;
    _setUpImmediateActionGestureRecognizers();
    return this;
}

RV_TBrowserTableView::~RV_TBrowserTableView() = default;

void RV_TBrowserTableView::dealloc() {
    if (QOImmediateActionGestureRecognizer* r = optivImmediateActionGestureRecognizer())
        r->setAnimationController(nullptr);
    if (QOImmediateActionGestureRecognizer* r = renameImmediateActionGestureRecognizer())
        r->setAnimationController(nullptr);
    // Closing the editor and ending the observation use members and inherited methods, so both
    // come before the superclass's dealloc, after which the object may not be touched.
    stopEditing(false);
    _clipViewBoundsChangedObserver.StopObserving();
    QOBrowserTableView::dealloc();
}

// -- Related objects.

RV_TColumnView* RV_TBrowserTableView::columnView() const {
    return qo_cast<RV_TColumnView>(browser());
}

// Looks the controller up on every call instead of storing it: from the column controller's
// browser if there is a column controller, else from the table's own browser, and then that
// browser's delegate. The result is null when any link is missing or the delegate has another
// class, so callers check it and hold a reference while they use it.
RV_TColumnViewController* RV_TBrowserTableView::columnViewController() const {
    QOBrowserTableColumnViewController* columnController = this->columnController();
    QOBrowser* b = columnController ? columnController->browser() : browser();
    QOObject* d = b ? b->delegate() : nullptr;
    if (!d || d == QONull::null()) return nullptr;
    return qo_cast<RV_TColumnViewController>(d);
}

TableView_Common_Delegate* RV_TBrowserTableView::tvcDelegate() const {
    RV_TColumnViewController* c = columnViewController();
    return c ? qo_protocol_cast<TableView_Common_Delegate>(c) : nullptr;
}

// -- Rows.

void RV_TBrowserTableView::reloadData() {
    // The mirror is refilled before the superclass reloads, so that rows it asks about already
    // resolve to the new nodes through nodeAtRow.
    const TRENode target = targetNode();
    TQORef<RV_TColumnViewController> c(columnViewController());
    RV_TBrowserViewDataSource* dataSource = c ? c->dataSource() : nullptr;
    if (dataSource) {
        // The read lock covers fetching the children and copying them into the mirror, and ends
        // with this block, before the superclass reloads.
        StQOReadLock lock(dataSource);
        // With grouping on, group headers take rows of their own, so the mirror must hold their
        // nodes too; otherwise each row below a header would resolve to the wrong node.
        if (c->isGrouping()) {
            TRENodeVector children;
            dataSource->getGroupedChildren_forContainerNode_countGroups(children, target, true);
            _nodeToRowSet = TRENodeOrderedSet::FromDistinctNodes(children);
        } else {
            _nodeToRowSet = TRENodeOrderedSet::FromDistinctNodes(dataSource->sortedChildrenForContainerNode(target));
        }
    } else {
        // Without a data source the old nodes must not linger, or lookups would still find rows
        // for them.
        _nodeToRowSet.Clear();
    }
    QOBrowserTableView::reloadData();
}

// Returns a reference into the mirror, so a caller that goes on to change or reload the rows
// should copy the node first. Negative rows are caught here because the cast to size_t would turn
// -1 into a huge index.
const TRENode& RV_TBrowserTableView::nodeAtRow(int64_t row) const {
    if (row < 0) return TRENode::kNilNode;
    return _nodeToRowSet.NodeAtIndex(static_cast<size_t>(row));
}

// Translates the set's not-found value into kQONotFound, the value callers test for. A nil or
// unknown node thus gives a value that must not be used as a row.
int64_t RV_TBrowserTableView::rowForNode(const TRENode& node) const {
    const size_t index = _nodeToRowSet.IndexForNode(node);
    return index == TRENodeOrderedSet::kNotFound ? kQONotFound : static_cast<int64_t>(index);
}

RVNode* RV_TBrowserTableView::itemAtRow(QOInteger row) {
    const TRENode& node = nodeAtRow(row);
    return node ? node.GetRVNode() : nullptr;
}

// The three row operations change the mirror and the table together or not at all: a change
// that names a node already shown (or one twice), a node without a row, or indexes that do not
// fit the rows changes no row, so that row i keeps showing node i.
void RV_TBrowserTableView::insertSortedNodes_atIndexes_withAnimation(const TRENodeVector& nodes, QOIndexSet* indexes,
                                                                     QOTableViewAnimationOptions options) {
    // Nodes and indexes belong together one to one: three nodes with the indexes {1, 2} change
    // nothing.
    if (!indexes || indexes->count() == 0 || indexes->count() != nodes.size()) return;
    // A node named twice is found among the sorted references (one allocation, no node
    // retained for the check).
    std::vector<const void*> incoming;
    incoming.reserve(nodes.size());
    for (const TRENode& node : nodes) {
        // One nil or already shown node rejects the whole batch, before mirror or table has been
        // touched.
        if (!node || _nodeToRowSet.ContainsNode(node)) return;
        incoming.push_back(node.GetNodeRef());
    }
    // Sorting brings equal references side by side: p, q, p becomes p, p, q, and adjacent_find
    // reports the pair.
    std::sort(incoming.begin(), incoming.end());
    if (std::adjacent_find(incoming.begin(), incoming.end()) != incoming.end()) return;
    // The mirror goes first because it can still refuse the indexes; the table is told only after
    // it has accepted. Rows the table then asks for already have their nodes.
    if (!_nodeToRowSet.InsertNodes(nodes, indexes)) return;
    insertRowsAtIndexes_withAnimation(indexes, options);
}

void RV_TBrowserTableView::removeNodes_atIndexes_withAnimation(const TRENodeVector& nodes, QOIndexSet* indexes,
                                                               QOTableViewAnimationOptions options) {
    if (!indexes || indexes->count() == 0 || indexes->count() != nodes.size()) return;
    TRENodeVector shown;
    shown.reserve(nodes.size());
    // Collects what the indexes show at present, before anything is removed. An index with no node
    // behind it ends the operation.
    for (QOUInteger index : *indexes) {
        const TRENode& node = _nodeToRowSet.NodeAtIndex(static_cast<size_t>(index));
        if (!node) return;
        shown.push_back(node);
    }
    // Compares the two lists as sets, so the order of the nodes does not matter: nodes {B, A}
    // match indexes {1, 4} that show A and B. A node named twice, as in {A, A}, gives one name
    // against two rows and is refused.
    std::unordered_set<TRENode> named(nodes.begin(), nodes.end());
    if (named.size() != shown.size()) return;
    for (const TRENode& node : shown)
        if (!named.count(node)) return;
    _nodeToRowSet.RemoveNodes(shown);
    removeRowsAtIndexes_withAnimation(indexes, options);
}

void RV_TBrowserTableView::moveNode_atIndex_toIndex(const TRENode& node, int64_t from, int64_t to) {
    const int64_t count = static_cast<int64_t>(_nodeToRowSet.Size());
    // Both positions must be existing rows. With three rows the highest target is 2; 3 is refused
    // and does not mean the end.
    if (!node || from < 0 || to < 0 || from >= count || to >= count || from == to) return;
    // The caller's source row must agree with the mirror. If rows have shifted since the caller
    // looked, moving the row would separate table and mirror.
    if (rowForNode(node) != from) return;
    if (!_nodeToRowSet.MoveNodes(TRENodeVector{node}, QOIndexSet::indexSetWithIndex(static_cast<QOUInteger>(to))))
        return;
    moveRowAtIndex_toIndex(from, to);
}

// Finds the container whose children this column lists. The column's represented object is either
// a node or an array of nodes, in which case its first item is taken; the column view controller
// then maps that to the container. Anything else gives a nil node.
TRENode RV_TBrowserTableView::targetNode() const {
    TQORef<RV_TColumnViewController> c(columnViewController());
    QOBrowserTableColumnViewController* columnController = this->columnController();
    if (!c || !columnController) return TRENode();
    QOObject* represented = columnController->representedObject();
    RVNode* nodeObject = qo_cast<RVNode>(represented);
    if (!nodeObject) {
        if (QOArray* items = qo_cast<QOArray>(represented); items && items->count() > 0)
            nodeObject = qo_cast<RVNode>(items->objectAtIndex(0));
    }
    if (!nodeObject) return TRENode();
    return c->containerNodeForTarget(TRENode(nodeObject));
}

void RV_TBrowserTableView::synchSelectionCache() {
    if (QOBrowserTableColumnViewController* columnController = this->columnController())
        columnController->synchSelectionCache();
}

QOArray* RV_TBrowserTableView::selectedItems() const {
    QOBrowserTableColumnViewController* columnController = this->columnController();
    return columnController ? columnController->selectedItems() : nullptr;
}

// For a multiple selection this brings the highest selected index into view; an empty selection
// scrolls nothing.
void RV_TBrowserTableView::scrollSelectedRowToVisible() {
    QOIndexSet* selected = selectedRowIndexes();
    if (!selected || selected->count() == 0) return;
    scrollRowToVisible(static_cast<QOInteger>(selected->lastIndex()));
}

// Selecting through this method is reported to the controller as not caused by the user, after the
// superclass has changed the selection. The reference keeps the table alive if either step
// releases it.
void RV_TBrowserTableView::selectRowIndexes_byExtendingSelection(QOIndexSet* indexes, bool extend) {
    TQORef<RV_TBrowserTableView> keep(this);
    QOBrowserTableView::selectRowIndexes_byExtendingSelection(indexes, extend);
    if (TQORef<RV_TColumnViewController> c(columnViewController()); c) c->selectionChangedByUserAction(false);
}

// -- Cells and geometry.

QORect RV_TBrowserTableView::rectOfRow(int64_t row) const {
    QORect rect = QOBrowserTableView::rectOfRow(row);
    rect.origin.y += 1.0;
    return rect;
}

// Extends the cell frame upwards by one point while its lower edge stays put: y 40 with height 20
// becomes y 39 with height 21, and both end at 60.
QORect RV_TBrowserTableView::frameOfCellAtColumn_row(QOInteger column, QOInteger row) {
    QORect frame = QOBrowserTableView::frameOfCellAtColumn_row(column, row);
    frame.origin.y -= 1.0;
    frame.size.height += 1.0;
    return frame;
}

// Works from existing views only: the false argument stops the table from building a cell view for
// the request, so a row without one gives null.
QOCell* RV_TBrowserTableView::preparedCellAtColumn_row(QOInteger column, QOInteger row) {
    QOTableCellView* cellView = qo_cast<QOTableCellView>(viewAtColumn_row_makeIfNecessary(column, row, false));
    QOTextField* field = cellView ? cellView->textField() : nullptr;
    return field ? field->cell() : nullptr;
}

// Refreshes the icons of the given nodes in rows that have a cell at the moment. Other rows are
// skipped, as their icon is set when their cell is made.
void RV_TBrowserTableView::invalidateThumbnailForKeyNodes(const TRENodeVector& nodes) {
    TQORef<RV_TColumnViewController> c(columnViewController());
    if (!c || !c->showIconPreview()) return;
    const int64_t column = columnIndex();
    for (const TRENode& node : nodes) {
        TRENode shown = node;
        int64_t row = c->indexForNode_inColumn(node, column);
        if (row == kQONotFound || row < 0) {
            // A node may be shown through a proxy rather than itself. The row is then looked up
            // again for the proxy, and the icon is also asked for the proxy, since that is what
            // the row displays.
            const TRENode proxy = TProxyNode::FindProxyWithType<TProxyNode>(node).first;
            if (!proxy) continue;
            shown = proxy;
            row = c->indexForNode_inColumn(proxy, column);
        }
        if (row == kQONotFound || row < 0) continue;
        if (RV_TColumnCellView* cell = qo_cast<RV_TColumnCellView>(viewAtColumn_row_makeIfNecessary(0, row, false)))
            cell->setIconImage(c->iconImageForNode(shown));
    }
}

// -- Inline name editor.

RV_TTableViewShrinkToFitController* RV_TBrowserTableView::stfController() const {
    return qo_cast<RV_TTableViewShrinkToFitController>(_stfController.get());
}

// Opens the name editor on a node's row, ending any editor already open. Returns false when the
// node has no row here; in that case the earlier editor has been closed all the same.
bool RV_TBrowserTableView::startEditingWithNode_renameOp(const TRENode& node, RV_TRenameOperation* renameOp) {
    TQORef<RV_TBrowserTableView> keep(this);
    // Must come before nodeBeingEdited is set below: closing an editor runs
    // shrinkToFitTextViewAboutToClose, which resets that node to nil. The row is looked up
    // afterwards because finishing a rename can change the rows.
    if (TQORef<RV_TTableViewShrinkToFitController> open = stfController()) open->stopEditing(false);
    const int64_t row = rowForNode(node);
    if (row == kQONotFound || row < 0) return false;
    const int64_t column = columnIndex();
    if (TQORef<RV_TColumnView> view(columnView()); view) {
        view->scrollColumnToVisible(column);
        view->scrollRowToVisible_inColumn(row, column);
    }
    if (TQORef<RV_TColumnViewController> c(columnViewController()); c) {
        // The callbacks of the editor learn the node from here, so it has to be set before
        // startEditing; shrinkToFitTextViewAboutToOpen refuses to open without it.
        c->setNodeBeingEdited(node);
        c->setSelectedItems_inColumn_byExtendingSelection(QOIndexSet::indexSetWithIndex(static_cast<QOUInteger>(row)),
                                                         column, false);
    }
    TQORef<RV_TTableViewShrinkToFitController> controller =
        AdoptQORef(CreateTableViewSTFController(this, 0, row, this, renameOp));
    // Stored before startEditing, since shrinkToFitTextViewAboutToOpen also refuses when
    // stfController() is null. The local reference keeps the editor alive if it closes again
    // during the call and the member is cleared.
    _stfController = controller.get();
    controller->configureForNode(node);
    controller->startEditing(true);
    return true;
}

// The column, event and select arguments play no part: the name is the one thing edited here. A
// row without a node finds no row again and opens nothing.
void RV_TBrowserTableView::editColumn_row_withEvent_select(QOInteger, QOInteger row, QOEvent*, bool) {
    startEditingWithNode_renameOp(nodeAtRow(row), nullptr);
}

void RV_TBrowserTableView::renameSelectedItem() {
    QOApplication::sharedApplication()->preventWindowOrdering();
    TQORef<RV_TColumnViewController> c(columnViewController());
    if (!c) return;
    TRENodeVector nodes;
    c->getSelectedNodes_inColumn(nodes, columnIndex());
    // A rename needs exactly one selected node in this column; with none or several nothing opens.
    if (nodes.size() == 1) startEditingWithNode_renameOp(nodes.front(), nullptr);
}

// The local reference serves two ends: it keeps the editor alive while it closes, and it allows
// the comparison below. After a normal close the member is already null and the clean-up is not
// repeated.
void RV_TBrowserTableView::stopEditing(bool cancel) {
    TQORef<RV_TTableViewShrinkToFitController> controller = stfController();
    if (!controller) return;
    controller->stopEditing(cancel);
    // An editor whose close did not come back here (the table is going) is closed here, so that
    // no title stays hidden.
    if (_stfController.get() == controller.get()) shrinkToFitTextViewAboutToClose();
}

void RV_TBrowserTableView::updateSTFEditorLocation() {
    TQORef<RV_TTableViewShrinkToFitController> controller = stfController();
    TQORef<RV_TColumnViewController> c(columnViewController());
    if (!controller || !c) return;
    const TRENode node = c->nodeBeingEdited();
    if (!node) return;
    const int64_t row = rowForNode(node);
    // Rows may have moved since the editor opened, so its row is looked up anew from the node. A
    // node that has lost its row is passed on as the editor's own not-found value.
    controller->setRow(row == kQONotFound || row < 0 ? kBrowserTableEditorNotFound : static_cast<uint64_t>(row));
    ScrollSTFEditorIntoView(this);
}

unsigned RV_TBrowserTableView::editingSelectionType() const {
    RV_TTableViewShrinkToFitController* controller = stfController();
    return controller ? controller->editingSelectionType() : 0;
}

// Called as the editor is about to appear; false keeps it closed. There must be a node being
// edited, and the column view controller has to agree that it may be renamed.
bool RV_TBrowserTableView::shrinkToFitTextViewAboutToOpen() {
    TQORef<RV_TColumnViewController> c(columnViewController());
    TQORef<RV_TTableViewShrinkToFitController> controller = stfController();
    if (!c || !controller) return false;
    const TRENode node = c->nodeBeingEdited();
    if (!node || !c->browser_shouldEditItem(columnView(), node.GetRVNode())) return false;
    if (QOScrollView* scroll = enclosingScrollView()) {
        if (QOClipView* clip = scroll->contentView()) {
            TQOWeakPtr<RV_TBrowserTableView> weakSelf(this);
            // While the editor is open, each change of the clip view's bounds, such as a scroll,
            // brings it back into view. The callback holds the table weakly because the observer
            // is the table's own member.
            TQORef<RV_TNotificationCenterObserverGlue> glue = TNotificationCenterObserver::CreateObserverGlue(
                rstd::unique_function<void()>([weakSelf] {
                    if (TQORef<RV_TBrowserTableView> self = weakSelf.LockRef()) ScrollSTFEditorIntoView(self.get());
                }));
            _clipViewBoundsChangedObserver.StartObservingPriv(glue.get(), TString(QOViewBoundsDidChangeNotification),
                                                              clip);
        }
    }
    // The editor's not-found value becomes -1 for the row but 0 for the column, which is where the
    // names are.
    const QOInteger row =
        controller->row() == kBrowserTableEditorNotFound ? -1 : static_cast<QOInteger>(controller->row());
    const QOInteger column =
        controller->column() == kBrowserTableEditorNotFound ? 0 : static_cast<QOInteger>(controller->column());
    const bool canEdit = SetUpToEditRowAndColumn(this, row, column);
    if (RV_TListNameCellView* cell = qo_cast<RV_TListNameCellView>(viewAtColumn_row_makeIfNecessary(column, row, false)))
        cell->setTitleHidden(true);
    return canEdit;
}

// Takes the typed name when editing ends. nodeBeingEdited is still set at this point, as the
// closing callback has not yet cleared it.
void RV_TBrowserTableView::shrinkToFitTextViewEditingComplete(QOString* name) {
    TQORef<RV_TColumnViewController> c(columnViewController());
    if (!c || !name) return;
    const TRENode node = c->nodeBeingEdited();
    if (!node) return;
    const TString typed(name);
    const int64_t row = rowForNode(node);
    if (row != kQONotFound && row >= 0)
        if (RV_TListNameCellView* cell = qo_cast<RV_TListNameCellView>(viewAtColumn_row_makeIfNecessary(0, row, false)))
            cell->setTitleStr(typed);
    RV_TTableViewShrinkToFitController* controller = stfController();
    // Passes on the operation given to startEditingWithNode_renameOp, or null when the editor is
    // already gone.
    c->titleOfNode_didChangeTo_renameOp(node, typed, controller ? controller->renameOp() : nullptr);
}

void RV_TBrowserTableView::shrinkToFitTextViewAboutToClose() {
    TQORef<RV_TBrowserTableView> keep(this);
    _clipViewBoundsChangedObserver.StopObserving();
    if (TQORef<RV_TColumnViewController> c(columnViewController()); c) {
        // The node being edited is needed to find the cell whose title was hidden, so the title
        // comes back before the node is reset.
        const int64_t row = rowForNode(c->nodeBeingEdited());
        if (row != kQONotFound && row >= 0)
            if (RV_TListNameCellView* cell =
                    qo_cast<RV_TListNameCellView>(viewAtColumn_row_makeIfNecessary(0, row, false)))
                cell->setTitleHidden(false);
        c->setNodeBeingEdited(TRENode::kNilNode);
    }
    setVerticalMotionCanBeginDrag(true);
    if (TQORef<RV_TTableViewShrinkToFitController> controller = stfController()) {
        // Cutting the delegate first means an editor still held by a caller, as in stopEditing,
        // can no longer call this table. Clearing the member then tells stopEditing that the close
        // has been completed.
        controller->setDelegate(nullptr);
        _stfController = nullptr;
    }
}

// -- Input.

bool RV_TBrowserTableView::becomeFirstResponder() {
    const bool became = QOBrowserTableView::becomeFirstResponder();
    if (became)
        if (TQORef<RV_TColumnViewController> c(columnViewController()); c) c->clearTypeSelectBuffer();
    return became;
}

// Decides whether the click that activates the window also acts on what it hits. The view under
// the pointer answers first if it has its own method, then a control's cell; everything else,
// including a missing event, gives true.
bool RV_TBrowserTableView::acceptsFirstMouse(QOEvent* event) {
    if (!event) return true;
    QOView* container = superview();
    // hitTest expects a point in the superview's coordinates, so the location is converted to the
    // superview and not to the table.
    QOView* view =
        container ? hitTest(container->convertPoint_fromView(event->locationInWindow(), nullptr)) : nullptr;
    if (!view) return true;
    static const QOSel sAcceptsFirstMouse("acceptsFirstMouse");
    if (view->respondsToSelector(sAcceptsFirstMouse)) return view->performSelector(sAcceptsFirstMouse).asBool();
    if (QOControl* control = qo_cast<QOControl>(view); control && control->cell())
        return AcceptsFirstMouse(control->cell(), event, view->bounds(), view);
    return true;
}

bool RV_TBrowserTableView::shouldDelayWindowOrderingForEvent(QOEvent* event) {
    const QOEventModifierFlags flags = event ? event->modifierFlags() & kBrowserTableDeviceIndependentMask : 0;
    // False only when Command is the sole modifier. Command with Shift gives 0x120000, which
    // differs from 0x100000, so the ordering is still delayed, as it is without modifiers or
    // event.
    return flags != kBrowserTableCommandKey;
}

bool RV_TBrowserTableView::handleUnicodeTextInput_atTime(QOString* text, double timestamp) {
    TQORef<RV_TColumnViewController> c(columnViewController());
    return c ? c->handleUnicodeTextInput_atTime(text, timestamp) : false;
}

bool RV_TBrowserTableView::_typeSelectInterpretKeyEvent(QOEvent* event) {
    if (!event) return false;
    const uint16_t key = CurrentKeyDown(event);
    // Left and right arrows are not text for type selection, so they are declined here; any other
    // key is passed on as a string of one character.
    if (key == QOLeftArrowFunctionKey || key == QORightArrowFunctionKey) return false;
    const char16_t character = key;
    return handleUnicodeTextInput_atTime(QOString::stringWithCharacters(&character, 1), event->timestamp());
}

QOTextInputContext* RV_TBrowserTableView::inputContext() const {
    RV_TFloatingInputWindowController* input = RV_TFloatingInputWindowController::singleton();
    return input ? input->inputContext() : nullptr;
}

void RV_TBrowserTableView::optivWithEvent(QOEvent* event) {
    // The controller's preview gesture when it has one; the table has none of its own.
    static const QOSel sHandleOptiv("handleOptivWithEvent:");
    TQORef<RV_TColumnViewController> c(columnViewController());
    if (c && c->respondsToSelector(sHandleOptiv)) c->performSelector_withObject(sHandleOptiv, QOArg(event));
}

// Null means no menu. It is the answer while a sheet is attached, for an event the context menu
// code does not allow, and on a group header.
QOMenu* RV_TBrowserTableView::menuForEvent(QOEvent* event) {
    if (!event) return nullptr;
    if (QOWindow* w = window(); w && w->attachedSheet()) return nullptr;
    if (!RV_TContextMenu::allowContextualMenuForEvent(event)) return nullptr;
    TQORef<RV_TColumnViewController> c(columnViewController());
    const int64_t row = rowAtPoint(BrowserTableLocationInView(event, this));
    if (c && c->isGrouping() && row >= 0 && c->isGroupRow_inColumn(row, columnIndex())) return nullptr;
    return QOBrowserTableView::menuForEvent(event);
}

// A selected row dragged without Command follows the superclass's rule. In every other case the
// drag must start on the icon or the name, so that empty space in the row does not start one. The
// event comes from the application because the method is given just a point.
bool RV_TBrowserTableView::canDragRowsWithIndexes_atPoint(QOIndexSet* rows, QOPoint point) {
    QOEvent* event = QOApp ? QOApp->currentEvent() : nullptr;
    const int64_t row = rowAtPoint(point);
    const bool command = event && (event->modifierFlags() & kBrowserTableCommandKey);
    if (!command && row >= 0 && isRowSelected(row)) return QOBrowserTableView::canDragRowsWithIndexes_atPoint(rows, point);
    return event && hitTestForEvent_row(event, row) != QOCellHitNone;
}

QOUInteger RV_TBrowserTableView::_hitTestForEvent_atColumn_row(QOEvent* event, QOInteger column, QOInteger row) {
    if (event && row >= 0 && column >= 0) {
        QOView* cellView = viewAtColumn_row_makeIfNecessary(column, row, false);
        if (cellView && cellView->superview()) {
            QOView* hit = cellView->hitTest(BrowserTableLocationInView(event, cellView->superview()));
            // A hit on an image view counts as content, whatever the superclass would say; other
            // hits are left to it.
            if (qo_cast<RV_TBasicImageView>(hit)) return QOCellHitContentArea;
        }
    }
    return QOBrowserTableView::_hitTestForEvent_atColumn_row(event, column, row);
}

// Tells content from empty space in a row. The icon counts as content, the name field leaves the
// decision to its cell, and anything else in the cell view is no hit. In a group header the title
// field is the part that can be hit.
QOUInteger RV_TBrowserTableView::hitTestForEvent_row(QOEvent* event, int64_t row) {
    if (!event || row < 0) return QOCellHitNone;
    QOView* v = viewAtColumn_row_makeIfNecessary(0, row, false);
    if (!v || !v->superview()) return QOCellHitNone;
    QOView* hit = v->hitTest(BrowserTableLocationInView(event, v->superview()));
    if (!hit) return QOCellHitNone;
    auto fieldHit = [event](QOTextField* field) -> QOUInteger {
        QOCell* cell = field ? field->cell() : nullptr;
        return cell ? cell->hitTestForEvent_inRect_ofView(event, field->bounds(), field) : QOCellHitNone;
    };
    if (RV_TColumnCellView* cell = qo_cast<RV_TColumnCellView>(v)) {
        if (hit != cell->textField()) return hit == cell->iconImageView() ? QOCellHitContentArea : QOCellHitNone;
        return fieldHit(cell->textField());
    }
    if (RV_TColumnGroupHeaderCellView* header = qo_cast<RV_TColumnGroupHeaderCellView>(v);
        header && hit == header->textField())
        return fieldHit(header->textField());
    return QOCellHitNone;
}

// The steps shared by mouse-downs, returning true when the event has been used up and the caller
// must stop. An open editor is closed before the row is read, because finishing a rename can
// reorder the rows under the pointer.
bool RV_TBrowserTableView::commonMouseDownAndEarlyReturn(QOEvent* event) {
    if (RV_TContextMenu::handleMouseDownAsRightMouseDown(event)) return true;
    stopEditing(false);
    const int64_t row = rowAtPoint(BrowserTableLocationInView(event, this));
    const TRENode node = row >= 0 ? TRENode(nodeAtRow(row)) : TRENode();
    TQORef<RV_TColumnViewController> table(columnViewController());
    // Dimmed nodes get the separate tracking loop only if the controller lets them be clicked;
    // otherwise the click goes on like any other.
    if (node && table && table->canClickDimmedNodes() && table->nodeIsDimmed(node)) {
        _trackDisabledClickWithEvent(event);
        return true;
    }
    const bool wasSelected = row >= 0 && isRowSelected(row);
    if (event->clickCount() < 2) {
        // The first click records its node as the double-click target, or clears the target when
        // it lands on no node. mouseDragged clears it as well.
        if (table) table->setNodeToDoubleClick(node ? node.GetRVNode() : nullptr);
        return false;
    }
    // A Command double-click on a selected row sets the mark that makes
    // selectionShouldChangeInTableView refuse the next change, so the second click does not toggle
    // the row off.
    if (wasSelected && (event->modifierFlags() & kBrowserTableCommandKey) && table)
        table->setSelectionHasBeenHandled(true);
    return false;
}

void RV_TBrowserTableView::mouseDown(QOEvent* event) {
    if (!event) return;
    // Handling a click can close editors, reload rows or run a tracking loop; these references
    // keep the table and the event valid until the method ends.
    TQORef<RV_TBrowserTableView> keep(this);
    TQORef<QOEvent> held(event);
    TQORef<RV_TColumnViewController> c(columnViewController());
    StMouseDownEventForDrag<RV_TColumnViewController> dragEvent(c.get(), event);
    if (commonMouseDownAndEarlyReturn(event)) return;
    const int64_t row = rowAtPoint(BrowserTableLocationInView(event, this));
    // Read before the superclass handles the click and changes the selection. It makes the first
    // click on a row merely select it; a later click on the name, with the row already selected,
    // may arm editing.
    const bool wasSelected = row >= 0 && isRowSelected(row);
    const QOEventModifierFlags flags = event->modifierFlags();
    if (c && c->isGrouping() && row >= 0 && c->isGroupRow_inColumn(row, columnIndex())) {
        // Clicks on group headers never select.
        RV_TContextMenu::handleMouseDownAsRightMouseDown(event);
        return;
    }
    if (!DeviceSupportsForce(event)) setVerticalMotionCanBeginDrag(true);
    if (row >= 0) {
        if (RV_TColumnCellView* cell = qo_cast<RV_TColumnCellView>(viewAtColumn_row_makeIfNecessary(0, row, false))) {
            const bool shouldEdit = (flags & kBrowserTableNoEditModifiers) == 0 && nodeAtRow(row).CanRename() &&
                                    TUIPolicyManager::AllowRenameFromNameField() && wasSelected;
            cell->setTitleShouldEdit(shouldEdit);
        }
    }
    QOBrowserTableView::mouseDown(event);
    // Follows the superclass's handling, so the controller sees the selection as the click left
    // it.
    if (c) c->commonPostMouseDown(event);
}

void RV_TBrowserTableView::mouseDragged(QOEvent* event) {
    // Once the mouse is dragged, the press is no longer the first half of a double-click.
    if (TQORef<RV_TColumnViewController> c(columnViewController()); c) c->setNodeToDoubleClick(nullptr);
    QOBrowserTableView::mouseDragged(event);
}

void RV_TBrowserTableView::keyDown(QOEvent* event) {
    if (!event) return;
    TQORef<RV_TBrowserTableView> keep(this);
    TQORef<QOEvent> held(event);
    TQORef<RV_TColumnViewController> c(columnViewController());
    if (RV_TFloatingInputWindowController* input = RV_TFloatingInputWindowController::singleton()) {
        auto* inputDelegate = c ? qo_protocol_cast<TFloatingInputWindowDelegateProtocol>(c.get()) : nullptr;
        // The input method sees the key first. If it takes it, for example while composing a
        // character, the key must not also act as a shortcut or move the selection.
        if (input->preProcessedByInputMethod_forDelegate(event, inputDelegate)) return;
    }
    const uint16_t key = CurrentKeyDown(event);
    const bool delay = c && c->shouldDelayNextPreviewPaneRetargetForKeyDownEvent_currentKey(event, key);
    TQORef<RV_TBrowserContainerController> container(c ? c->containerController() : nullptr);
    // Offers the key to the column view controller, then sends the dialog keys past the column
    // view, and leaves the rest to the superclass. It is a lambda so that the same steps can run
    // with or without a container controller.
    auto handle = [&] {
        StColumnOptimizer optimizer(c.get(), delay, false);
        if (c && c->handleKeyDown_currentKey(event, key)) return;
        // Return, Enter and Escape go where the other views send them: past the column view, so
        // that a panel's default and cancel buttons get them.
        if (c && (key == QOCarriageReturnCharacter || key == QOEnterCharacter || key == kBrowserTableEscapeKey)) {
            QOView* view = c->browserView();
            if (QOResponder* next = view ? view->nextResponder() : nullptr) {
                next->keyDown(event);
                return;
            }
        }
        // A Command combination the controller did not want stops here and does not reach the
        // superclass.
        if (event->modifierFlags() & kBrowserTableCommandKey) return;
        QOIndexSet* selected = selectedRowIndexes();
        RV_TColumnCellView* cell = nullptr;
        if (selected && selected->count() == 1)
            cell = qo_cast<RV_TColumnCellView>(
                viewAtColumn_row_makeIfNecessary(0, static_cast<QOInteger>(selected->firstIndex()), false));
        // The superclass may change or reload rows while handling the key; the cell is used again
        // afterwards and therefore has to be held.
        TQORef<RV_TColumnCellView> heldCell(cell);
        // Disarms name editing before and after the superclass runs, so that neither a state left
        // by an earlier click nor one set during the key leads to an editor.
        if (cell) cell->setTitleShouldEdit(false);
        QOBrowserTableView::keyDown(event);
        if (cell) cell->setTitleShouldEdit(false);
    };
    if (container) {
        // Sets the container's flush permission to the opposite of delay while the key is handled:
        // a key that should delay the preview pane's retarget also holds back data source flushes.
        TSelectorValueSwitcher<bool> flush([&] { return container->flushDataSourceAllowed(); },
                                           [&](const bool& allowed) { container->setFlushDataSourceAllowed(allowed); },
                                           !delay);
        handle();
    } else {
        handle();
    }
}

// -- Dimmed rows.

void RV_TBrowserTableView::setDisabledTrackingRow(int64_t row) {
    // The tracking loop calls this for each event, so an unchanged row returns early and redraws
    // nothing.
    if (row == _disabledTrackingRow) return;
    const int64_t previous = _disabledTrackingRow;
    _disabledTrackingRow = row;
    // The callback tells whether a row is still a dimmed one. For -1 nodeAtRow gives the nil node,
    // so the answer is false.
    ShowTrackedDimmedRow(this, previous, row, [this](QOInteger r) {
        TQORef<RV_TColumnViewController> table(columnViewController());
        const TRENode& node = nodeAtRow(r);
        return table && node && table->nodeIsDimmed(node);
    });
}

// Follows a press on a dimmed row until the button is released. The row is fixed at the start and
// looks pressed while the pointer is over its icon or name; leaving them clears the look and
// coming back restores it.
void RV_TBrowserTableView::_trackDisabledClickWithEvent(QOEvent* event) {
    TQORef<RV_TBrowserTableView> keep(this);
    const int64_t row = rowAtPoint(BrowserTableLocationInView(event, this));
    TQORef<QOEvent> current(event);
    while (current->type() != QOEventTypeLeftMouseUp) {
        setDisabledTrackingRow(hitTestForEvent_row(current.get(), row) != QOCellHitNone ? row : -1);
        QOEvent* next = NextEventForTrackingLoop(this, kBrowserTableDimmedTrackingMask);
        if (!next) {
            // No mouse-up can come any more: the row goes back to its dimmed look, no click.
            setDisabledTrackingRow(-1);
            return;
        }
        current = next;
    }
    setDisabledTrackingRow(-1);
    // A release outside the icon and name cancels the click, as with a button.
    if (hitTestForEvent_row(current.get(), row) == QOCellHitNone) return;
    // Copied, not referenced, because the click handler may reload the table and change the
    // mirror.
    const TRENode node = nodeAtRow(row);
    if (TQORef<RV_TColumnViewController> c(columnViewController()); c) c->clickedOnDisabledNode(node);
}

// -- Drag destination.

QODragOperation RV_TBrowserTableView::draggingEntered(QODraggingInfo* info) {
    // The controller can refuse a drag here. Any answer other than none is not returned but leaves
    // the final operation to the superclass.
    if (TQORef<RV_TColumnViewController> c(columnViewController());
        c && c->respondsToSelector(QOSel("draggingEntered:dropTargetView:")) &&
        c->draggingEntered_dropTargetView(info, this) == QODragOperationNone)
        return QODragOperationNone;
    return QOBrowserTableView::draggingEntered(info);
}

void RV_TBrowserTableView::updateDraggingItemsForDrag(QODraggingInfo* info) {
    if (TQORef<RV_TColumnViewController> c(columnViewController());
        c && c->respondsToSelector(QOSel("updateDraggingItemsForDrag:dropTargetView:")))
        c->updateDraggingItemsForDrag_dropTargetView(info, this);
}

void RV_TBrowserTableView::draggingExited(QODraggingInfo* info) {
    if (TQORef<RV_TColumnViewController> c(columnViewController());
        c && c->respondsToSelector(QOSel("draggingExited:dropTargetView:")))
        c->draggingExited_dropTargetView(info, this);
    QOBrowserTableView::draggingExited(info);
    // Leaving one column's table also removes the drop feedback that the column view as a whole
    // may be showing.
    if (TQORef<RV_TColumnView> view(columnView()); view) view->cancelDropFeedback();
}

void RV_TBrowserTableView::draggingEnded(QODraggingInfo* info) {
    QOBrowserTableView::draggingEnded(info);
    if (TQORef<RV_TColumnView> view(columnView()); view) view->draggingEnded(info);
}

void RV_TBrowserTableView::_didRemoveRowView_forRow(QOTableRowView* rowView, QOInteger row) {
    TQORef<RV_TColumnViewController> c(columnViewController());
    // Thumbnail work for a row that has lost its view is cancelled. Row -1 stands for no row, so
    // there is no node to cancel for.
    if (c && c->showIconPreview() && row != -1)
        if (TThumbnailExtractorController* thumbnails = c->thumbnailController())
            thumbnails->CancelThumbnail(nodeAtRow(row));
    QOBrowserTableView::_didRemoveRowView_forRow(rowView, row);
}

// -- Moves.

void RV_TBrowserTableView::viewWillMoveToWindow(QOWindow* window) {
    // Notices of a coming move go out before the superclass acts and notices of a finished move
    // after it, so listeners find the old state in the first case and the new one in the second.
    // The four methods here keep that order.
    RV_TView::notifyView_willMoveToWindow(this, window);
    QOBrowserTableView::viewWillMoveToWindow(window);
}

void RV_TBrowserTableView::viewDidMoveToWindow() {
    QOBrowserTableView::viewDidMoveToWindow();
    RV_TView::notifyViewDidMoveToWindow(this);
}

void RV_TBrowserTableView::viewWillMoveToSuperview(QOView* superview) {
    // The column's controller listens for this table's move and detaches when the new superview is
    // null, so the notice has to go out for null as well.
    RV_TView::notifyView_willMoveToSuperview(this, superview);
    QOBrowserTableView::viewWillMoveToSuperview(superview);
}

void RV_TBrowserTableView::viewDidMoveToSuperview() {
    QOBrowserTableView::viewDidMoveToSuperview();
    RV_TView::notifyViewDidMoveToSuperview(this);
}
