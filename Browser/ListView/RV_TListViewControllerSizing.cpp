// RV_TListViewController: resizing a column from its edge in the header row (a tracking loop of
// its own), the resize cursors, the fitting width of a column and the name column's minimum as
// subfolders are disclosed.
#include "Browser/ListView/RV_TListViewController.h"

void RV_TListViewController::resizeColumnFromRight_withEvent(QOTableColumn*, QOEvent*) {}

void RV_TListViewController::setResizeCursorForColumn(QOTableColumn*) {}

void RV_TListViewController::adjustNameColumnWidth() {}

double RV_TListViewController::outlineView_sizeToFitWidthOfColumn(QOOutlineView*, QOInteger) {
    return 0;
}
