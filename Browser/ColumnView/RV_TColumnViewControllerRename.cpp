// RV_TColumnViewController: what the user does in the columns apart from dragging. Inline rename
// routed to the table of the edited node's column (a package-backed folder's one turn later), the
// context menu's nodes for the clicked row, the user's selection changes deciding between the
// preview and a further column, and the last column rebuilt when its item changed kind.
#include "Browser/ColumnView/RV_TColumnViewController.h"

#include "Browser/ColumnView/RV_TBrowserTableColumnViewController.h"
#include "Browser/ColumnView/RV_TBrowserTableView.h"
#include "Browser/ColumnView/RV_TColumnView.h"
#include "Browser/RV_TBrowserContainerController.h"
#include "Commands/RV_TContextMenu.h"
#include "Platform/NodeServices/RVNode.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOMenu.h"
#include "Shared/TRunSoon.h"
#include "Shared/Tavin/RV_TShrinkToFitController.h"
#include "Shared/Tavin/TViewUtils.h"

namespace {

// A controller that is torn down but still referenced counts as gone, so posted work needs a
// single null test. The strong reference returned keeps the controller alive until the caller's
// block ends.
TQORef<RV_TColumnViewController> ColumnRenameLiveController(const TQOWeakPtr<RV_TColumnViewController>& weak) {
    TQORef<RV_TColumnViewController> self = weak.LockRef();
    if (!self || self->isTornDown()) return {};
    return self;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Rename

bool RV_TColumnViewController::browser_shouldEditItem(QOBrowser*, QOObject* item) {
    // An item of another class becomes the nil node, so the answer comes from CanRename in either
    // case.
    RVNode* object = qo_cast<RVNode>(item);
    const TRENode node = object ? TRENode(object) : TRENode();
    return node.CanRename();
}

// Needs exactly one selected row in the focused column: with none or several there is no single
// name to edit, and nothing happens. The node then takes the same route as any other rename, with
// no rename operation attached.
void RV_TColumnViewController::startEditingSelectedRow() {
    const int64_t column = focusedColumn();
    RV_TBrowserTableView* table = column >= 0 ? browserTableAt(column) : nullptr;
    if (!table) return;
    QOIndexSet* rows = table->selectedRowIndexes();
    if (!rows || rows->count() != 1) return;
    startEditingWithNode_renameOp(nodeAtIndex_inColumn(static_cast<int64_t>(rows->firstIndex()), column), nullptr);
}

// For a package-backed folder, true means only that the attempt was posted; the block can still
// give up without opening an editor. For other nodes the result is the table's own, or false when
// no column with a table has the node.
bool RV_TColumnViewController::startEditingWithNode_renameOp(const TRENode& node, RV_TRenameOperation* renameOp) {
    if (node.IsPBF()) {
        // One turn later, and only while it is still its column's one selected item.
        TQOWeakPtr<RV_TColumnViewController> weakThis(this);
        // The block runs after this call has returned, so it holds a counted reference to the
        // operation. The controller is captured weakly instead, so that a waiting block does not
        // keep a closed view's controller alive.
        TQORef<RV_TRenameOperation> operation(renameOp);
        TRunSoon::Post([weakThis, node, operation] {
            TQORef<RV_TColumnViewController> self = ColumnRenameLiveController(weakThis);
            if (!self || !QOApplication::sharedApplication()->isActive()) return;
            // The column is looked up inside the block because columns may have opened or closed
            // since the post. A negative index means the node is in none of them now.
            int64_t column = -1;
            self->indexForNode_getColumn(node, &column);
            if (column < 0) return;
            TRENodeVector selected;
            self->getSelectedNodes_inColumn(selected, column);
            // If the user has meanwhile picked another row, or extended the selection to two, the
            // edit is dropped and does not open on a row they have left.
            if (selected.size() != 1 || selected.front() != node) return;
            if (RV_TBrowserTableView* table = self->browserTableAt(column))
                table->startEditingWithNode_renameOp(node, operation.get());
        });
        return true;
    }
    int64_t column = -1;
    indexForNode_getColumn(node, &column);
    RV_TBrowserTableView* table = column >= 0 ? browserTableAt(column) : nullptr;
    return table ? table->startEditingWithNode_renameOp(node, renameOp) : false;
}

// Goes from the edited node to its column and that column's table, whichever column has the focus.
// Null means no edit is running or its column has no table, which makes stopEditing and
// updateSTFEditorLocation do nothing.
RV_TBrowserTableView* RV_TColumnViewController::tableOfEditedNode() {
    const TRENode edited = nodeBeingEdited();
    if (!edited) return nullptr;
    int64_t column = -1;
    indexForNode_getColumn(edited, &column);
    return column >= 0 ? browserTableAt(column) : nullptr;
}

void RV_TColumnViewController::stopEditing(bool commit) {
    if (RV_TBrowserTableView* table = tableOfEditedNode()) table->stopEditing(commit);
}

void RV_TColumnViewController::updateSTFEditorLocation() {
    if (RV_TBrowserTableView* table = tableOfEditedNode()) table->updateSTFEditorLocation();
}

// Asks the table of the last container column, with 0 as the answer when there is none.
int32_t RV_TColumnViewController::editingSelectionType() {
    RV_TBrowserTableView* table = browserTableAt(lastContainerColumn());
    return table ? table->editingSelectionType() : 0;
}

void RV_TColumnViewController::browserDidScroll(QOBrowser*) {
    if (!nodeBeingEdited()) return;
    if (RV_TBrowserTableView* table = browserTableAt(focusedColumn()))
        ScrollSTFEditorIntoView(table);
}

// ---------------------------------------------------------------------------------------------
// Menu and selection

void RV_TColumnViewController::menuNeedsUpdate(QOMenu* menu) {
    RV_TColumnView* view = columnView();
    if (!menu || !view) return;
    // 1. The browser records the rows of left clicks; a secondary click is the row under it.
    int64_t row = view->clickedRow();
    // Both values stand as the fallback: the loop below replaces them only when a secondary click
    // lies inside one of the tables.
    int64_t column = view->clickedColumn();
    QOEvent* event = QOApplication::sharedApplication()->currentEvent();
    // A left press with Control held counts as a secondary click, like the right button.
    if (event && (event->type() == QOEventTypeRightMouseDown ||
                  (event->type() == QOEventTypeLeftMouseDown && (event->modifierFlags() & QOEventModifierFlagControl)))) {
        for (int64_t c = 0; c <= lastContainerColumn(); ++c) {
            RV_TBrowserTableView* table = browserTableAt(c);
            // The event's location is in the coordinates of its own window, so converting it for a
            // table in another window would give a meaningless point.
            if (!table || !table->window() || event->window() != table->window()) continue;
            const QOPoint at = table->convertPoint_fromView(event->locationInWindow(), nullptr);
            if (!QOPointInRect(at, table->bounds())) continue;
            column = c;
            // A negative row, for a point on no row, replaces the recorded one too and ends at the
            // test in step 3, leaving the menu as it was.
            row = table->rowAtPoint(at);
            break;
        }
    }
    TRENodeVector nodes;
    if (isPreviewColumn(column)) {
        // 2. The items the preview pane shows: none without a pane.
    } else {
        // 3.
        if (row < 0) return;
        // A click inside the selection acts on all of it, a click outside only on the row hit.
        // With rows 2 to 4 selected, a click on 3 gives three nodes and a click on 7 gives one;
        // the selection itself does not change.
        QOIndexSet* selected = selectedItemsForColumn(column);
        if (selected && selected->containsIndex(static_cast<QOUInteger>(row))) {
            getSelectedNodes_inColumn(nodes, column);
        } else {
            const TRENode node = nodeOrContainerAtIndex_inColumn(row, column);
            RV_TBrowserContainerController* container = containerController();
            // An excluded node gets an emptied menu, since items left from an earlier click would
            // act on other nodes.
            if (container && container->nodeIsExcluded(node)) {
                menu->removeAllItems();
                return;
            }
            nodes.push_back(node);
        }
    }
    // 4.
    if (auto* contextMenu = qo_cast<RV_TContextMenu>(menu))
        contextMenu->configureFromMenuNeedsUpdate_clickedView_container_event_selectedNodes(
            this, browserView(), false, QOApplication::sharedApplication()->currentEvent(), nodes);
}

void RV_TColumnViewController::browser_selectionChanged_inColumn(QOBrowser*, QOIndexSet*, QOInteger column) {
    // A change reported for a column further left is not passed on from here.
    if (column == lastContainerColumn()) selectionChangedByUserAction(true);
}

void RV_TColumnViewController::reloadLastColumn() {
    RV_TColumnView* view = columnView();
    if (!view) return;
    // 1.
    const int64_t column = lastContainerColumn();
    RV_TBrowserTableView* table = browserTableAt(column);
    // A missing table reads as no selection, so one test covers both.
    const int64_t row = table ? table->selectedRow() : -1;
    if (row < 0) return;
    const TRENode node = nodeAtIndex_inColumn(row, column);
    if (!node) return;
    const bool showsChildren = shouldShowChildrenForNode(node);
    if (_showPreviewColumn) {
        // 2.
        const int64_t last = view->lastColumn();
        // The left side says whether a column stands behind the last container column. With
        // containers up to 2, a last column of 3 and an item that now shows children, both sides
        // are true and column 3 is dropped and made again. If the item shows no children, true
        // meets false and the columns stay.
        if ((column != last) == showsChildren) {
            {
                // The inner block ends this scope before the selection is handled. Its end brings
                // the path in line with the new columns, unless an outer scope is open and takes
                // the counts over.
                StColumnOptimizer optimizer(this, false, false);
                view->setLastColumn(last - 1);
                view->addColumn();
            }
            selectionChangedByUserAction(false);
        }
    } else if (showsChildren) {
        // 3.
        StColumnOptimizer optimizer(this, false, false);
        // With no preview column, an item without children needs nothing to its right, so only
        // this case adds one.
        view->addColumn();
    }
}

bool RV_TColumnViewController::browser_shouldAutoExpandItem(QOBrowser*, QOObject*) {
    return false;
}
