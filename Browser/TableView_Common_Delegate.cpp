/*
 * Swaps the enabled look between two rows while a click on a dimmed row is tracked. The old row is
 * handled before the new one, so if both are the same row of a view-based table, it ends up
 * enabled.
 */
#include "Browser/TableView_Common_Delegate.h"

#include "Platform/Object/QOIndexSet.h"
#include "Platform/Toolkit/QOTableRowView.h"
#include "Platform/Toolkit/QOTableView.h"

QO_DEFINE_PROTOCOL(TableView_Common_Delegate, {})

void ShowTrackedDimmedRow(QOTableView* table, QOInteger previous, QOInteger row,
                          const std::function<bool(QOInteger)>& stillDimmed) {
    if (!table) return;
    auto setCellsEnabled = [table](QOInteger r, bool enabled) {
        // Passing false creates no row view, so a row that has none is skipped.
        QOTableRowView* rowView = table->rowViewAtRow_makeIfNecessary(r, false);
        if (!rowView) return;
        static const QOSel sSetEnabled("setEnabled:");
        for (QOInteger column = 0; column < rowView->numberOfColumns(); ++column) {
            QOView* cellView = rowView->viewAtColumn(column);
            if (cellView && cellView->respondsToSelector(sSetEnabled))
                cellView->performSelector_withObject(sSetEnabled, QOArg(enabled));
        }
    };
    auto reloadRow = [table](QOInteger r) {
        // A tracked index can lie past the end once the table has shrunk.
        if (r >= table->numberOfRows()) return;
        table->reloadDataForRowIndexes_columnIndexes(
            QOIndexSet::indexSetWithIndex(static_cast<QOUInteger>(r)),
            QOIndexSet::indexSetWithIndexesInRange({0, static_cast<QOUInteger>(table->numberOfColumns())}));
    };
    if (previous != -1) {
        // Without stillDimmed, a view-based table leaves the previous row's cells enabled.
        if (!table->isViewBased())
            reloadRow(previous);
        else if (stillDimmed && stillDimmed(previous))
            setCellsEnabled(previous, false);
    }
    if (row != -1) {
        if (table->isViewBased())
            setCellsEnabled(row, true);
        else
            reloadRow(row);
    }
}
