// The list view controller's header row: the header row view that floats, and the hand-over of
// the sort column and direction it shows.
#include "Browser/ListView/RV_TListHeaderRowView.h"
#include "Browser/ListView/RV_TListView.h"
#include "Browser/ListView/RV_TListViewController.h"
#include "Browser/RV_TNodeViewSettings.h"

void RV_TListViewController::setHeaderRowView(RV_TListHeaderRowView* rowView) {
    if (rowView && rowView != _headerRowView.get()) {
        if (_headerRowView) {
            // The new view shows what the one it replaces showed.
            rowView->setSortColumnIndex(_headerRowView->sortColumnIndex());
            rowView->setSortAscending(_headerRowView->isSortAscending());
        } else if (RV_TListView* outline = listView()) {
            const QOInteger index = outline->columnIndexWithColumnProperty(_sortColumn);
            if (index != -1) {
                rowView->setSortColumnIndex(index);
                RV_TNodeViewSettings* settings = viewSettings();
                rowView->setSortAscending(settings ? settings->columnSortOrderAscending(_sortColumn) : true);
            }
        }
    }
    _headerRowView = rowView;
}
