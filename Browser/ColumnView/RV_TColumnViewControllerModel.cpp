// The column browser's data source, node lookups per column, selection, commands and keys.
#include "Browser/ColumnView/RV_TColumnViewController.h"

#include "Browser/ColumnView/RV_TBrowserTableView.h"
#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Browser/RV_TSharedServerViewController.h"
#include "Platform/NodeServices/RVNode.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/Toolkit/QOBrowser.h"
#include "Platform/Toolkit/QOBrowserTableView.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TRunAfter.h"
#include "Shared/TThread.h"
#include "Shared/Tavin/TViewUtils.h"

#include <chrono>

namespace {

constexpr uint16_t kColumnLeftArrowKey = 0xF702;
constexpr uint16_t kColumnRightArrowKey = 0xF703;
constexpr uint16_t kColumnReturnKey = 13;
constexpr uint16_t kColumnEnterKey = 3;

TRENode ColumnNodeOfItem(QOObject* item) {
    auto* nodeObject = qo_cast<RVNode>(item);
    return nodeObject ? TRENode(nodeObject->nodeRef(), true) : TRENode();
}

// Accepts a null table and the -1 that rowAtPoint gives for empty space; both give an empty node.
// The column's own tables answer by themselves, other tables through their row's item.
TRENode ColumnTableNodeAtRow(QOBrowserTableView* table, int64_t row) {
    if (!table || row < 0) return TRENode();
    if (auto* ours = qo_cast<RV_TBrowserTableView>(table)) return ours->nodeAtRow(row);
    return ColumnNodeOfItem(table->itemAtRow(row));
}

// O(1) on the column's own tables (their row map).
int64_t ColumnTableRowForNode(QOBrowserTableView* table, const TRENode& node) {
    if (!table || !node) return kBrowserViewNodeNotFound;
    if (auto* ours = qo_cast<RV_TBrowserTableView>(table)) {
        const int64_t row = ours->rowForNode(node);
        // A negative row becomes kBrowserViewNodeNotFound, because callers compare with that
        // constant and do not test the sign.
        return row < 0 ? kBrowserViewNodeNotFound : row;
    }
    const QOInteger row = table->rowForItem(node.GetRVNode());
    return row < 0 ? kBrowserViewNodeNotFound : row;
}

QOIndexSet* ColumnSelectedRows(QOBrowserTableView* table) {
    return table ? table->selectedRowIndexes() : nullptr;
}

uint64_t ColumnIndexCount(QOIndexSet* indexes) {
    return indexes ? indexes->count() : 0;
}

} // namespace

// -- The browser's data source.

int64_t RV_TColumnViewController::browser_numberOfChildrenOfItem(QOBrowser*, QOObject* item) {
    if (!qo_cast<RVNode>(item)) return 0;
    const TRENode container = containerNodeForTarget(ColumnNodeOfItem(item));
    RV_TBrowserViewDataSource* source = dataSource();
    if (!source) return 0;
    // childrenCountOfNode does not lock by itself, so the read lock is held here while the source
    // is asked.
    StQOReadLock lock(source);
    return static_cast<int64_t>(childrenCountOfNode(container));
}

// Returns the null object, not a null pointer, when the item, the source or the child is missing,
// for example if a row has vanished since the browser asked for the count.
QOObject* RV_TColumnViewController::browser_child_ofItem(QOBrowser*, int64_t index, QOObject* item) {
    if (!qo_cast<RVNode>(item)) return QONull::null();
    const TRENode container = containerNodeForTarget(ColumnNodeOfItem(item));
    RV_TBrowserViewDataSource* source = dataSource();
    if (!source) return QONull::null();
    StQOReadLock lock(source);
    TQORef<RVNode> child = childAtIndex_ofColumnContainer(index, container);
    if (!child) return QONull::null();
    // The local reference ends with this method; the extra autoreleased one keeps the child alive
    // for the browser.
    return child.get()->retain()->autorelease();
}

// Decides whether an item can have a column of its own. The tests run from special to general: a
// package on the target path, the broken alias, the rule on showing children, and last whether the
// node can be browsed.
bool RV_TColumnViewController::browser_isLeafItem(QOBrowser*, QOObject* item) {
    if (!qo_cast<RVNode>(item)) return true;
    const TRENode node = ColumnNodeOfItem(item);
    // A package that is part of the path is being shown like a folder, so it is judged by CanOpen
    // alone and skips the tests below.
    if (node.IsPackage() && std::find(_resolvedTargetPath.begin(), _resolvedTargetPath.end(), node) !=
                                _resolvedTargetPath.end())
        return !node.CanOpen();
    if (node == _brokenAlias) return true;
    if (!shouldShowChildrenForNode(node)) return true;
    if (canBrowseNode(node)) return false;
    // A folder of the path that may be searched but not listed keeps its (empty) column, so that
    // the columns of the path below it stay.
    const TRENode target = ColumnNodeIsAlias(node) ? containerNodeForTarget(node) : node;
    return !isPassThroughFolderOfPath(target);
}

QOObject* RV_TColumnViewController::browser_objectValueForItem(QOBrowser*, QOObject* item) { return item; }

QOViewController* RV_TColumnViewController::browser_headerViewControllerForItem(QOBrowser*, QOObject* item) {
    const TRENode node = ColumnNodeOfItem(item);
    if (!node || !node.IsSharedServer()) return nullptr;
    auto* controller = (new RV_TSharedServerViewController)->initAsSharedServerView();
    controller->setRepresentedObject(item);
    return static_cast<QOViewController*>(controller->autorelease());
}

bool RV_TColumnViewController::browser_shouldTypeSelectForEvent_withCurrentSearchString(QOBrowser*, QOEvent* event,
                                                                                        QOString* searchString) {
    return shouldTypeSelectForEvent_withCurrentSearchString(event, searchString);
}

// -- The column model.

uint64_t RV_TColumnViewController::childrenCountOfNode(const TRENode& container) {
    RV_TBrowserViewDataSource* source = dataSource();
    if (!source) return 0;
    // Group rows are counted as well, since they take up rows in the column.
    // childAtIndex_ofColumnContainer passes the same true; if the two disagreed, row numbers and
    // children would shift against each other.
    if (isGrouping()) return source->numberOfGroupedChildrenForContainerNode_countGroups(container, true);
    return source->numberOfSortedChildrenForContainerNode(container);
}

TQORef<RVNode> RV_TColumnViewController::childAtIndex_ofColumnContainer(int64_t index, const TRENode& container) {
    RV_TBrowserViewDataSource* source = dataSource();
    // A negative index is refused before the cast, as -1 would turn into the largest size_t.
    if (!source || index < 0) return {};
    const size_t at = static_cast<size_t>(index);
    if (isGrouping()) return source->groupedChildOfContainerNode_atIndex_countGroups(container, at, true).CopyRVNode();
    return source->childOfContainerNode_atIndex(container, at).CopyRVNode();
}

// Columns still to be made are answered from the target path. With column 0 as the last one and
// the path [root, A], column 1 gives A although the browser has no such column yet. Existing
// columns are answered by the browser.
TRENode RV_TColumnViewController::parentNodeForColumn(int64_t column) const {
    if (column > lastColumn() && column >= 0 && column < static_cast<int64_t>(_unResolvedTargetPath.size()))
        return _unResolvedTargetPath[static_cast<size_t>(column)];
    QOBrowser* browser = columnBrowser();
    if (!browser || column < 0) return TRENode();
    return ColumnNodeOfItem(browser->parentForItemsInColumn(column));
}

// Unlike parentNodeForColumn this follows an alias to the container it stands for, which is the
// node the data source is asked about.
TRENode RV_TColumnViewController::containerForColumn(int64_t column) const {
    return containerNodeForTarget(parentNodeForColumn(column));
}

bool RV_TColumnViewController::isGroupRow_inColumn(int64_t row, int64_t column) const {
    // Without grouping no row is a group row, and -1 or a row not found is none either, so callers
    // may pass a search result unchecked.
    if (!isGrouping() || row == kBrowserViewNodeNotFound || row == -1) return false;
    if (column < 0 || column > lastContainerColumn() || column >= static_cast<int64_t>(_resolvedTargetPath.size()))
        return false;
    return nodeIsGroupNode(nodeAtIndex_inColumn(row, column));
}

QOObject* RV_TColumnViewController::itemAtIndex_inColumn(int64_t row, int64_t column) const {
    QOBrowserTableView* table = tableViewForColumn(column);
    return table && row >= 0 ? table->itemAtRow(row) : nullptr;
}

TRENode RV_TColumnViewController::nodeAtIndex_inColumn(int64_t row, int64_t column) const {
    return ColumnNodeOfItem(itemAtIndex_inColumn(row, column));
}

// Row -1 stands for the column itself and gives its container; currentNode relies on this when a
// column has no selected row.
TRENode RV_TColumnViewController::nodeOrContainerAtIndex_inColumn(int64_t row, int64_t column) const {
    return row == -1 ? containerForColumn(column) : nodeAtIndex_inColumn(row, column);
}

// A row number says nothing without its column here, so the answer is an empty node for any index.
TRENode RV_TColumnViewController::nodeAtIndex(int64_t) const { return TRENode(); }

TRENode RV_TColumnViewController::currentNode() const {
    QOBrowser* browser = columnBrowser();
    if (!browser) return TRENode();
    const int64_t column = selectedColumn();
    return nodeOrContainerAtIndex_inColumn(browser->selectedRowInColumn(column), column);
}

// Finds the table under the point and then the row. Empty space below the rows gives the target if
// includeTarget is set; a point outside the tables gives an empty node in either case.
TRENode RV_TColumnViewController::nodeAtPoint_includeTarget(QOPoint point, bool includeTarget) {
    QOBrowser* browser = columnBrowser();
    if (!browser) return TRENode();
    // hitTest expects the superview's coordinates, while point is in the browser's own.
    QOView* hit = browser->hitTest(browser->superview() ? browser->convertPoint_toView(point, browser->superview())
                                                        : point);
    QOBrowserTableView* table = nullptr;
    // The hit can be a view deep inside a row, so the walk goes up to the nearest table.
    for (QOView* view = hit; view && !table; view = view->superview()) table = qo_cast<QOBrowserTableView>(view);
    if (!table) return TRENode();
    const QOPoint inTable = table->convertPoint_fromView(point, browser);
    const QOInteger row = table->rowAtPoint(inTable);
    if (row == -1) return includeTarget ? target() : TRENode();
    return ColumnTableNodeAtRow(table, row);
}

int64_t RV_TColumnViewController::indexForNode_inColumn(const TRENode& node, int64_t column) const {
    return ColumnTableRowForNode(tableViewForColumn(column), node);
}

// Searches from the last container column to the first, so a node listed in two columns is found
// in the deeper one. outColumn may be null; otherwise it is set to -1 when the node is in no
// column.
int64_t RV_TColumnViewController::indexForNode_getColumn(const TRENode& node, int64_t* outColumn) const {
    for (int64_t column = lastContainerColumn(); column >= 0; --column) {
        const int64_t row = indexForNode_inColumn(node, column);
        if (row != kBrowserViewNodeNotFound) {
            if (outColumn) *outColumn = column;
            return row;
        }
    }
    if (outColumn) *outColumn = -1;
    return kBrowserViewNodeNotFound;
}

int64_t RV_TColumnViewController::indexForNode(const TRENode& node) const { return indexForNode_getColumn(node, nullptr); }

bool RV_TColumnViewController::containsNode(const TRENode& node) const {
    return indexForNode_getColumn(node, nullptr) != kBrowserViewNodeNotFound;
}

// A row counts as expanded when it is the one selected row of its column and its item is no leaf.
// With rows 2 and 3 selected, neither is expanded.
bool RV_TColumnViewController::isItem_expandedAtRow_column(QOObject* item, int64_t row, int64_t column) {
    QOIndexSet* selected = ColumnSelectedRows(tableViewForColumn(column));
    if (ColumnIndexCount(selected) != 1 || static_cast<int64_t>(selected->firstIndex()) != row) return false;
    return !browser_isLeafItem(columnBrowser(), item);
}

TRENodeVector RV_TColumnViewController::nodesWithViews() const {
    TRENodeVector nodes;
    for (int64_t column = lastContainerColumn(); column >= 0; --column) {
        QOBrowserTableView* table = tableViewForColumn(column);
        if (!table) continue;
        table->enumerateAvailableRowViewsUsingBlock([&](QOTableRowView*, QOInteger row) {
            const TRENode node = ColumnTableNodeAtRow(table, row);
            if (node) nodes.push_back(node);
        });
    }
    return nodes;
}

void RV_TColumnViewController::getVisibleNodes(TRENodeVector& nodes) const {
    QOBrowserTableView* table = tableViewForColumn(lastContainerColumn());
    if (!table) return;
    const QORange rows = table->rowsInRect(table->visibleRect());
    // The end is exclusive: location 3 and length 2 give rows 3 and 4.
    for (QOUInteger row = rows.location; row < rows.location + rows.length; ++row)
        if (TRENode node = ColumnTableNodeAtRow(table, static_cast<int64_t>(row))) nodes.push_back(node);
}

// Counts the items of the last container column without its group rows: 12 rows with 3 groups give
// 9.
uint64_t RV_TColumnViewController::itemCount() {
    const int64_t column = lastContainerColumn();
    if (column == -1) return 0;
    QOBrowserTableView* table = tableViewForColumn(column);
    uint64_t rows = table ? static_cast<uint64_t>(table->numberOfRows()) : 0;
    if (isGrouping())
        if (RV_TBrowserViewDataSource* source = dataSource()) {
            StQOReadLock lock(source);
            const uint64_t groups = source->numberOfGroupNodesForContainerNode(containerForColumn(column));
            // Table and source are read separately and may disagree for a moment. An unsigned
            // result below zero would wrap to a huge count, so it stops at 0.
            rows = rows > groups ? rows - groups : 0;
        }
    return rows;
}

uint64_t RV_TColumnViewController::selectedNodesCount() {
    return ColumnIndexCount(ColumnSelectedRows(tableViewForColumn(lastContainerColumn())));
}

uint64_t RV_TColumnViewController::selectedNodesCountInFocus() {
    return ColumnIndexCount(ColumnSelectedRows(tableViewForColumn(focusedColumn())));
}

// Gives the row's frame in the browser's coordinates. The root, a node not listed and a group row
// give an empty rectangle.
QORect RV_TColumnViewController::frameForNode(const TRENode& node) {
    if (!node || node == browserRoot()) return QORect{};
    int64_t column = -1;
    const int64_t row = indexForNode_getColumn(node, &column);
    if (row == kBrowserViewNodeNotFound || isGroupRow_inColumn(row, column)) return QORect{};
    QOBrowserTableView* table = tableViewForColumn(column);
    QOBrowser* browser = columnBrowser();
    if (!table || !browser) return QORect{};
    return table->convertRect_toView(table->frameOfCellAtColumn_row(0, row), browser);
}

QORect RV_TColumnViewController::iconFrameForNode(const TRENode& node) {
    if (!node || node == browserRoot()) return QORect{};
    int64_t column = -1;
    const int64_t row = indexForNode_getColumn(node, &column);
    if (row == kBrowserViewNodeNotFound || isGroupRow_inColumn(row, column)) return QORect{};
    QOBrowserTableView* table = tableViewForColumn(column);
    QOBrowser* browser = columnBrowser();
    if (!table || !browser) return QORect{};
    const QORect cell = table->frameOfCellAtColumn_row(0, row);
    if (cell.size.width <= 0 || cell.size.height <= 0) return QORect{};
    // A square of iconSize() set in by 4 from the cell's left edge: a cell at (10, 40) with icon
    // size 16 gives the origin (14, 40) and a side of 16, before the conversion to the browser.
    const QORect icon{{cell.origin.x + 4.0, cell.origin.y}, {iconSize(), iconSize()}};
    return table->convertRect_toView(icon, browser);
}

QOView* RV_TColumnViewController::popoverAnchorViewForNode(const TRENode& node) {
    if (!node || node == browserRoot()) return nullptr;
    int64_t column = -1;
    const int64_t row = indexForNode_getColumn(node, &column);
    if (row == kBrowserViewNodeNotFound || isGroupRow_inColumn(row, column)) return nullptr;
    QOBrowserTableView* table = tableViewForColumn(column);
    // With false no view is made just to answer, so a row scrolled out of sight may give null.
    return table ? table->viewAtColumn_row_makeIfNecessary(0, row, false) : nullptr;
}

QOImage* RV_TColumnViewController::zoomImageForNode_contentRect(const TRENode& node, QORect* contentRect) {
    if (node && node == browserRoot()) return nullptr;
    return RV_TBrowserViewController::zoomImageForNode_contentRect(node, contentRect);
}

// -- Selection.

void RV_TColumnViewController::getNodes_fromSet_forColumn_upTo(TRENodeVector& out, QOIndexSet* indexes,
                                                               int64_t column, uint64_t limit) const {
    out.clear();
    if (!indexes) return;
    uint64_t taken = 0;
    // Takes the rows in ascending order and stops at the limit: rows 1, 4 and 7 with limit 2 give
    // the nodes of 1 and 4.
    for (QOUInteger index = indexes->firstIndex(); index != QOIndexSet::kNotFound && taken < limit;
         index = indexes->indexGreaterThanIndex(index), ++taken)
        out.push_back(nodeAtIndex_inColumn(static_cast<int64_t>(index), column));
}

uint64_t RV_TColumnViewController::getSelectedNodesFromView_inColumn_upTo(TRENodeVector& out, int64_t column,
                                                                          uint64_t limit) const {
    out.clear();
    if (column == -1) return 0;
    QOIndexSet* selected = ColumnSelectedRows(tableViewForColumn(column));
    getNodes_fromSet_forColumn_upTo(out, selected, column, limit);
    // The full number of selected rows, not the size of out: five selected rows with limit 1 put
    // one node into out and return 5.
    return ColumnIndexCount(selected);
}

uint64_t RV_TColumnViewController::getSelectedNodesFromView_upTo(TRENodeVector& out, uint64_t limit) {
    return getSelectedNodesFromView_inColumn_upTo(out, lastContainerColumn(), limit);
}

uint64_t RV_TColumnViewController::getSelectedNodes_inColumn(TRENodeVector& out, int64_t column) const {
    return getSelectedNodesFromView_inColumn_upTo(out, column, UINT64_MAX);
}

// Takes the first column from the left whose resolved container equals the one given, so an alias
// has to be passed as the container it leads to. No match gives 0 and an empty out.
uint64_t RV_TColumnViewController::getSelectedNodes_forContainer_upTo(TRENodeVector& out, const TRENode& container,
                                                                      uint64_t limit) {
    out.clear();
    const int64_t last = lastContainerColumn();
    for (int64_t column = 0; column <= last; ++column)
        if (containerForColumn(column) == container)
            return getSelectedNodesFromView_inColumn_upTo(out, column, limit);
    return 0;
}

uint64_t RV_TColumnViewController::getSelectedNodesInFocus_upTo(TRENodeVector& out, uint64_t limit) {
    return getSelectedNodesFromView_inColumn_upTo(out, focusedColumn(), limit);
}

// Tries three sources in turn: the base class without the target, the selection of the focused
// column, and the target itself. Without includeTarget the first answer stands. The later two
// return the size of out, not the full selection count.
uint64_t RV_TColumnViewController::getTargetSelection_includeTarget_upTo(TRENodeVector& out, bool includeTarget,
                                                                         uint64_t limit) {
    const uint64_t found = RV_TBrowserViewController::getTargetSelection_includeTarget_upTo(out, false, limit);
    if (!includeTarget || found != 0) return found;
    getSelectedNodesInFocus_upTo(out, limit);
    if (out.empty())
        if (TRENode shown = target()) out.push_back(shown);
    return out.size();
}

// The base's value 2 is taken as undecided; its other values stand. An undecided command is
// settled by the number of container columns: one gives 0, two or more give 1.
TriStateBool RV_TColumnViewController::includeTargetForCommandSelector(QOSel command) {
    const TriStateBool base = RV_TBrowserViewController::includeTargetForCommandSelector(command);
    if (base != TriStateBool(2)) return base;
    return lastContainerColumn() > 0 ? TriStateBool(1) : TriStateBool(0);
}

// For the trash, delete and cut commands a container being edited replaces the nodes found, unless
// it is already among them. With file A selected and folder B being edited, B alone is the target
// and 1 is returned.
uint64_t RV_TColumnViewController::getCommandTarget_outNodes_upTo(QOSel command, TRENodeVector& out, uint64_t limit) {
    const uint64_t count = RV_TBrowserViewController::getCommandTarget_outNodes_upTo(command, out, limit);
    if (command == QOSel("cmdMoveToTrash:") || command == QOSel("cmdMoveToTrashForwardDelete:") ||
        command == QOSel("cmdDeleteImmediately:") || command == QOSel("cut:")) {
        const TRENode& edited = nodeBeingEdited();
        if (edited && edited.IsContainer() && std::find(out.begin(), out.end(), edited) == out.end()) {
            out.assign(1, edited);
            return 1;
        }
    }
    return count;
}

bool RV_TColumnViewController::nodeIsSelected(const TRENode& node) const {
    int64_t column = -1;
    const int64_t row = indexForNode_getColumn(node, &column);
    if (row == kBrowserViewNodeNotFound) return false;
    QOBrowser* browser = columnBrowser();
    return browser && browser->selectedRowIndexesInColumn(column)->containsIndex(static_cast<QOUInteger>(row));
}

void RV_TColumnViewController::setSelectedItems_inColumn_byExtendingSelection(QOIndexSet* indexes, int64_t column,
                                                                             bool extend) {
    StColumnOptimizer optimizer(this, false, false);
    QOBrowser* browser = columnBrowser();
    if (!browser || column < 0) return;
    QOIndexSet* current = browser->selectedRowIndexesInColumn(column);
    TQORef<QOMutableIndexSet> wanted = AdoptQORef(QOMutableIndexSet::newMutableIndexSet());
    if (indexes) wanted->addIndexes(indexes);
    // Extending makes the union of both sets: {1, 2} extended by {2, 5} gives {1, 2, 5}.
    if (extend && current) wanted->addIndexes(current);
    // An unchanged selection is not set again, which spares the browser from reacting to it.
    if (current && wanted->isEqualToIndexSet(current)) return;
    browser->selectRowIndexes_inColumn(wanted.get(), column);
}

// Works on the last container column and passes over nodes it does not list. An empty list leaves
// the selection alone, but a list of which no node is found clears it if extend is false.
void RV_TColumnViewController::setSelectedNodes_byExtendingSelection(const TRENodeVector& nodes, bool extend) {
    if (nodes.empty()) return;
    const int64_t column = lastContainerColumn();
    if (column == -1) return;
    TQORef<QOMutableIndexSet> rows = AdoptQORef(QOMutableIndexSet::newMutableIndexSet());
    for (const TRENode& node : nodes) {
        const int64_t row = indexForNode_inColumn(node, column);
        if (row != kBrowserViewNodeNotFound) rows->addIndex(static_cast<QOUInteger>(row));
    }
    setSelectedItems_inColumn_byExtendingSelection(rows.get(), column, extend);
}

// Filters a proposed selection. Dimmed nodes and group rows are dropped in any case; canSelectNode
// is asked just for two or more rows, so a row it refuses can still be selected alone.
QOIndexSet* RV_TColumnViewController::browser_selectionIndexesForProposedSelection_inColumn(QOBrowser*,
                                                                                            QOIndexSet* proposed,
                                                                                            int64_t column) {
    QOMutableIndexSet* kept = QOMutableIndexSet::indexSet();
    if (!proposed) return kept;
    const bool single = proposed->count() == 1;
    for (QOUInteger row = proposed->firstIndex(); row != QOIndexSet::kNotFound;
         row = proposed->indexGreaterThanIndex(row)) {
        const TRENode node = nodeAtIndex_inColumn(static_cast<int64_t>(row), column);
        if (nodeIsDimmed(node)) continue;
        if (isGroupRow_inColumn(static_cast<int64_t>(row), column)) continue;
        if (!single && !canSelectNode(node)) continue;
        kept->addIndex(row);
    }
    return kept;
}

void RV_TColumnViewController::selectAll(QOObject* sender) {
    if (QOBrowserTableView* table = tableViewForColumn(focusedColumn())) table->selectAll(sender);
}

void RV_TColumnViewController::selectAllNodes() {
    TRENodeVector children;
    if (RV_TBrowserViewDataSource* source = dataSource()) {
        // The children are copied out and the lock ends with this block, before the selection
        // changes, since that can call back into delegate methods which take the lock themselves.
        StQOReadLock lock(source);
        children = source->sortedChildrenForContainerNode(target());
    }
    setSelectedNodes_byExtendingSelection(children, false);
}

void RV_TColumnViewController::deselectAllNodes() {
    StColumnOptimizer optimizer(this, false, false);
    QOBrowserTableView* table = tableViewForColumn(focusedColumn());
    QOBrowser* browser = columnBrowser();
    if (!table || !browser) return;
    table->deselectAll(nullptr);
    // Passes the change on to the browser as if the table had been clicked.
    browser->doClick(table);
}

// Reveals the first node and ignores the others. If it is in no column nothing happens, and the
// user's interaction is not noted either.
void RV_TColumnViewController::revealNodes_select(const TRENodeVector& nodes, bool select) {
    if (nodes.empty()) return;
    int64_t column = -1;
    const int64_t row = indexForNode_getColumn(nodes.front(), &column);
    if (row == kBrowserViewNodeNotFound) return;
    if (select) {
        setSelectedItems_inColumn_byExtendingSelection(QOIndexSet::indexSetWithIndex(static_cast<QOUInteger>(row)),
                                                        column, false);
    } else if (QOBrowserTableView* table = tableViewForColumn(column)) {
        table->scrollRowToVisible(row);
    }
    if (QOBrowser* browser = columnBrowser()) browser->scrollColumnToVisible(column);
    for (int64_t shown = lastContainerColumn(); shown >= 0; --shown)
        if (RV_TBrowserTableView* table = tableForColumn(shown)) table->scrollSelectedRowToVisible();
    setUserHasInteractedWithView(true);
}

void RV_TColumnViewController::itemSelection(QOObject*) { selectionChangedByUserAction(true); }

// Opens the selection if the clicked node is the one noted in nodeToDoubleClick, so two clicks
// that hit different nodes do not open anything.
void RV_TColumnViewController::itemDoubleClick(QOObject*) {
    QOBrowser* browser = columnBrowser();
    if (!browser) return;
    const int64_t row = browser->clickedRow();
    const int64_t column = browser->clickedColumn();
    if (row == -1 && column <= lastContainerColumn()) return;
    const TRENode node = nodeAtIndex_inColumn(row, column);
    if (node && node == nodeToDoubleClick() && canDoubleClick(node)) {
        TQOWeakPtr<RV_TColumnViewController> weakThis(this);
        // Opening is posted with no delay instead of called, so the browser can finish with its
        // click before the columns change. The weak pointer covers a controller that goes away
        // meanwhile.
        TRunAfter::Post(std::chrono::seconds(0), [weakThis] {
            if (TQORef<RV_TColumnViewController> self = weakThis.LockRef()) self->openSelection();
        });
    }
    setNodeToDoubleClick(nullptr);
}

void RV_TColumnViewController::handleMoveToTrashCommand_immediately(const TRENodeVector& nodes, bool immediately) {
    if (nodes.empty()) return;
    // The base class gets the nodes last first: A, B, C become C, B, A. The caller's vector stays
    // as it is.
    TRENodeVector reversed(nodes.rbegin(), nodes.rend());
    RV_TBrowserViewController::handleMoveToTrashCommand_immediately(reversed, immediately);
}

// -- Focus and keys.

int64_t RV_TColumnViewController::selectedColumn() const {
    QOBrowser* browser = columnBrowser();
    // No browser or no selected column gives column 0, so callers get an index they can use.
    const int64_t column = browser ? browser->selectedColumn() : 0;
    return column < 0 ? 0 : column;
}

// Compares the window's first responder with the table of each container column. When a text field
// or a view outside the columns has the focus the result is -1, and callers need their own
// fallback.
int64_t RV_TColumnViewController::columnWithKeyboardFocus() const {
    QOBrowser* browser = columnBrowser();
    QOWindow* window = browser ? browser->window() : nullptr;
    if (!window) return -1;
    QOResponder* first = window->firstResponder();
    for (int64_t column = lastContainerColumn(); column >= 0; --column)
        if (QOBrowserTableView* table = tableViewForColumn(column))
            if (static_cast<QOResponder*>(table) == first) return column;
    return -1;
}

// Does nothing for the column that already has the focus, so its type-select buffer survives.
void RV_TColumnViewController::setFocusToColumn(int64_t column) {
    if (column == columnWithKeyboardFocus()) return;
    QOBrowserTableView* table = tableViewForColumn(column);
    if (table && table->window()) table->window()->makeFirstResponder(table);
    if (QOBrowser* browser = columnBrowser()) browser->scrollColumnToVisible(column);
    // The letters typed so far were meant for the former column's rows.
    clearTypeSelectBuffer();
}

// The arrow that leads back, Return and Enter are reported as unhandled; the other keys go to the
// base class. The arrow that leads back is the left one in a left-to-right layout and the right
// one otherwise.
bool RV_TColumnViewController::handleKeyDown_currentKey(QOEvent* event, uint16_t currentKey) {
    StColumnOptimizer optimizer(this, false, false);
    QOBrowser* browser = columnBrowser();
    const bool ltr = browser ? IsLTRLocalization(browser) : true;
    bool handled = false;
    if ((currentKey == kColumnLeftArrowKey && ltr) || (currentKey == kColumnRightArrowKey && !ltr)) {
        handled = false;
    } else if (currentKey == kColumnReturnKey || currentKey == kColumnEnterKey) {
        handled = false;
    } else {
        // After a target has opened, the first such key moves the focus to the last container
        // column before the base class sees it, so it acts on the column just shown.
        if (_forwardKeydownsToNextColumn) {
            _forwardKeydownsToNextColumn = false;
            setFocusToColumn(lastContainerColumn());
        }
        handled = RV_TBrowserViewController::handleKeyDown_currentKey(event, currentKey);
    }
    // A key uses up the request even if it was the arrow that leads back, so a later key does not
    // pull the focus to the last column.
    _forwardKeydownsToNextColumn = false;
    return handled;
}

TRENodeVector RV_TColumnViewController::typeSelectCandidateNodes() {
    const int64_t column = columnWithKeyboardFocus();
    if (column < 0) return {};
    RV_TBrowserViewDataSource* source = dataSource();
    if (!source) return {};
    const TRENode container = containerForColumn(column);
    StQOReadLock lock(source);
    TRENodeVector children;
    // Group rows are left out here, unlike in childrenCountOfNode. Positions in this list are
    // therefore not row numbers: with a group at row 0, entry 0 is row 1.
    if (isGrouping())
        source->getGroupedChildren_forContainerNode_countGroups(children, container, false);
    else
        children = source->sortedChildrenForContainerNode(container);
    return children;
}

// Finds the next node below the given ones, judged by the first and the last of them. With those
// at rows 3 and 5 the search begins at row 6 and skips group rows. Without a focused column the
// selected one is used.
TRENode RV_TColumnViewController::nextNodeInViewAfter(const TRENodeVector& nodes) {
    if (nodes.empty()) return TRENode();
    int64_t column = columnWithKeyboardFocus();
    if (column < 0) column = selectedColumn();
    const uint64_t a = static_cast<uint64_t>(indexForNode_inColumn(nodes.front(), column));
    const uint64_t b = static_cast<uint64_t>(indexForNode_inColumn(nodes.back(), column));
    const uint64_t notFound = static_cast<uint64_t>(kBrowserViewNodeNotFound);
    const uint64_t start = a == notFound ? b : std::max(a, b);
    if (start == notFound) return TRENode();
    QOBrowserTableView* table = tableViewForColumn(column);
    if (!table) return TRENode();
    const int64_t rows = table->numberOfRows();
    // Reaching the end of the table gives an empty node; there is no search upwards.
    for (int64_t row = static_cast<int64_t>(start) + 1; row < rows; ++row)
        if (!isGroupRow_inColumn(row, column)) return ColumnTableNodeAtRow(table, row);
    return TRENode();
}

// Goes through the container columns alone; a column for which tableForColumn gives no table is
// skipped.
void RV_TColumnViewController::updateScrollPosition() {
    for (int64_t column = lastContainerColumn(); column >= 0; --column)
        if (RV_TBrowserTableView* table = tableForColumn(column)) table->scrollSelectedRowToVisible();
}
