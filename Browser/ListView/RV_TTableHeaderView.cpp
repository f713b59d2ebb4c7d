/*
 * Takes the toolkit's header rectangles and replaces their height with that of the delegate's
 * header row, leaving position and width as they are.
 */
#include "Browser/ListView/RV_TTableHeaderView.h"

#include "Browser/ListView/RV_TListView.h"
#include "Platform/Toolkit/QOTableRowView.h"

QO_DEFINE_CLASS(RV_TTableHeaderView, QOTableHeaderView)
QO_END_CLASS

QORect RV_TTableHeaderView::headerRectOfColumn(QOInteger column) {
    QORect rect = QOTableHeaderView::headerRectOfColumn(column);
    RV_TListView* list = qo_cast<RV_TListView>(tableView());
    TListViewDelegate* delegate = list ? list->delegate() : nullptr;
    // A table that is not an RV_TListView also ends here and keeps the toolkit's height.
    if (!delegate) return rect;
    QOTableRowView* headerRow = delegate->headerRowView();
    rect.size.height = headerRow ? headerRow->frame().size.height : 0;
    return rect;
}

void RV_TTableHeaderView::_drawHeaderDragImageForColumn(QOInteger) {}
