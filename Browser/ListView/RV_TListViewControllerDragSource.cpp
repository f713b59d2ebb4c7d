// RV_TListViewController: rows dragged out of the list (the nodes, whether they all lie in the
// target, the placeholder on the outline's pasteboard), drops onto the list, and columns the user
// moves in the header row.
#include "Browser/ListView/RV_TListViewController.h"

bool RV_TListViewController::outlineView_writeItems_toPasteboard(QOOutlineView*, QOArray*, QOPasteboard*) {
    return false;
}

QODragOperation RV_TListViewController::outlineView_validateDrop_proposedItem_proposedChildIndex(
    QOOutlineView*, QODraggingInfo*, QOObject*, QOInteger) {
    return QODragOperationNone;
}

bool RV_TListViewController::outlineView_acceptDrop_item_childIndex(QOOutlineView*, QODraggingInfo*, QOObject*,
                                                                     QOInteger) {
    return false;
}

bool RV_TListViewController::outlineView_shouldReorderColumn_toColumn(QOOutlineView*, QOInteger, QOInteger) {
    return true;
}

void RV_TListViewController::outlineViewColumnDidMove(QONotification*) {}

void RV_TListViewController::outlineView_didDragTableColumn(QOOutlineView*, QOTableColumn*) {}
