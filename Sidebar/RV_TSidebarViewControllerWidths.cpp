// The sidebar's widths and height, as the window's split view sizes the column: a minimum width, an
// optimal width measured from the item rows (kept until the rows or their size style change), the
// optimal width of one zone, and the height the rows take.
#include "Sidebar/RV_TSidebarViewController.h"

#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOScroller.h"
#include "Sidebar/RV_TSidebarItemCell.h"
#include "Sidebar/RV_TSidebarView.h"

#include <algorithm>

namespace {

// The widest item row of the outline, as the outline would be wide to show it whole; only rows
// whose item `counts` are measured. 0 when none is. The room around a cell is read from the
// column's geometry, not from the cell's frame: a collapsed sidebar's outline is narrower than its
// indentation and gives its cells no width. Rows are not made for the measure: a row that is not
// shown is measured on the controller's measuring cell.
template <class Counts>
double SidebarWidestItemRow(RV_TSidebarViewController* controller, RV_TSidebarView* outline,
                            const Counts& counts) {
    double widest = 0;
    if (!outline) return widest;
    QOIndexSet* hidden = outline->hiddenRowIndexes();
    for (QOInteger row = 0; row < outline->numberOfRows(); ++row) {
        QOObject* item = outline->itemAtRow(row);
        if (!item || RV_TSidebarViewController::itemIsZoneHeader(item) || !counts(item)) continue;
        if (hidden && hidden->containsIndex(static_cast<QOUInteger>(row))) continue;
        const double candidate = outline->frame().size.width - outline->laidOutCellWidthAtRow(row) +
                                 controller->widthOfItemRow(item, row);
        widest = std::max(widest, candidate);
    }
    return widest;
}

} // namespace

double RV_TSidebarViewController::minimumSidebarWidth() {
    return optionalScrollbarWidth() + 128.0;
}

double RV_TSidebarViewController::optionalScrollbarWidth() {
    auto* scrollView = qo_cast<QOScrollView>(view());
    QOScroller* scroller = scrollView ? scrollView->verticalScroller() : nullptr;
    if (!scroller || scroller->scrollerStyle() == QOScrollerStyleOverlay) return 0.0;
    return QOScroller::scrollerWidthForControlSize_scrollerStyle(scroller->controlSize(),
                                                                 scroller->scrollerStyle());
}

double RV_TSidebarViewController::optimalWidthNoScrollbar() {
    RV_TSidebarView* outline = sidebar();
    if (!outline) return 0.0;
    if (_optimalWidthCache > 0 && outline->effectiveRowSizeStyle() == _rowSizeStyleForOptimalWidthCache)
        return _optimalWidthCache;
    _optimalWidthCache = 0;
    _optimalWidthCache = SidebarWidestItemRow(this, outline, [](QOObject*) { return true; });
    finishMeasuringItemRows();
    _rowSizeStyleForOptimalWidthCache = outline->effectiveRowSizeStyle();
    return _optimalWidthCache;
}

double RV_TSidebarViewController::optimalWidth() {
    return optimalWidthNoScrollbar() + optionalScrollbarWidth();
}

double RV_TSidebarViewController::optimalWidthForZone(TSidebarZone zone) {
    const double widest =
        SidebarWidestItemRow(this, sidebar(), [&](QOObject* item) { return zoneForItem(item) == zone; });
    finishMeasuringItemRows();
    return widest * 1.05 + optionalScrollbarWidth();
}

double RV_TSidebarViewController::optimalHeight() {
    QOOutlineView* outline = sidebar();
    const QOInteger rows = outline ? outline->numberOfRows() : 0;
    if (rows <= 0) return 2.0;
    const QORect last = outline->rectOfRow(rows - 1);
    return last.origin.y + last.size.height + 2.0;
}

QOSize RV_TSidebarViewController::idealContentSize() {
    return {optimalWidthNoScrollbar(), optimalHeight()};
}

double RV_TSidebarViewController::widthOfItemRow(QOObject* item, QOInteger row) {
    RV_TSidebarView* outline = sidebar();
    if (!outline || !item) return 0;
    const double height = outline->rowHeight();
    if (auto* shown = qo_cast<RV_TSidebarItemCell>(outline->viewAtColumn_row_makeIfNecessary(0, row, false)))
        return shown->optimalWidthForHeight(height);
    if (!_widthMeasuringCell) _widthMeasuringCell = RV_TSidebarItemCell::makeSidebarItemCellForView(outline);
    RV_TSidebarItemCell* cell = _widthMeasuringCell.get();
    // What the row's own cell would be given (outlineView:viewForTableColumn:item:), but its icon.
    const TRENode node = nodeForItem(item);
    const TSidebarActionKind kind = actionForNode_dimmed(node, isDimmed(item));
    cell->setRowSizeStyle(outline->effectiveRowSizeStyle());
    cell->finishMakingWithNode_actionKind_iconGetter(node, kind, {});
    finishUpdatingCell_forAction(cell, kind);
    return cell->optimalWidthForHeight_inWindow(height, outline->window());
}

void RV_TSidebarViewController::finishMeasuringItemRows() {
    // The measuring cell keeps no node alive.
    if (_widthMeasuringCell)
        _widthMeasuringCell->finishMakingWithNode_actionKind_iconGetter(TRENode(), 0, {});
}
