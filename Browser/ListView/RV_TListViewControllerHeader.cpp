// The list view controller's header row: the hand-over of the sort indicator to the header row
// view that floats.
#include "Browser/ListView/RV_TListHeaderRowView.h"
#include "Browser/ListView/RV_TListViewController.h"

void RV_TListViewController::setHeaderRowView(RV_TListHeaderRowView* rowView) {
    _headerRowView = rowView;
}
