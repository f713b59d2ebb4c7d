// The list's inline rename, controller side: which cells may be edited, and the hand-over to the
// outline, which hosts the editor.
#include "Browser/ListView/RV_TListViewController.h"

#include "Browser/ListView/RV_TListNameCellView.h"

void RV_TListViewController::startEditingSelectedRow() {}

void RV_TListViewController::updateSTFEditorLocation() {}

bool RV_TListViewController::outlineView_shouldEditTableColumn_item(QOOutlineView*, QOTableColumn*, QOObject*) {
    return false;
}

bool RV_TListViewController::startEditingWithNode_renameOp(const TRENode& node, RV_TRenameOperation* renameOp) {
    (void)node;
    (void)renameOp;
    return false;
}

void RV_TListViewController::stopEditing(bool cancel) {
    (void)cancel;
}

int RV_TListViewController::editingSelectionType() const {
    return 0;
}

RV_TListNameCellView* RV_TListViewController::originalEditedNameCellView() const {
    return qo_cast<RV_TListNameCellView>(_originalEditedNameCellView.get());
}

void RV_TListViewController::setOriginalEditedNameCellView(RV_TListNameCellView* cellView) {
    _originalEditedNameCellView = cellView;
}
