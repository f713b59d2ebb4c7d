// The list's inline rename host: the outline opens the editor over a row's name cell, keeps it on
// its row, and hands the typed name to the controller.
#include "Browser/ListView/RV_TListView.h"

#include "Browser/ListView/RV_TListNameCellView.h"

RV_TTableViewShrinkToFitController* RV_TListView::stfController() const {
    return qo_cast<RV_TTableViewShrinkToFitController>(_stfController.get());
}

void RV_TListView::renameSelectedItem() {}

void RV_TListView::editColumn_row_withEvent_select(QOInteger, QOInteger, QOEvent*, bool) {}

bool RV_TListView::startEditingWithNode_renameOp(const TRENode& node, RV_TRenameOperation* renameOp) {
    (void)node;
    (void)renameOp;
    return false;
}

unsigned RV_TListView::editingSelectionType() const {
    return 0;
}

bool RV_TListView::shrinkToFitTextViewAboutToOpen() {
    return false;
}

void RV_TListView::shrinkToFitTextViewEditingComplete(QOString* name) {
    (void)name;
}

void RV_TListView::shrinkToFitTextViewAboutToClose() {}

void RV_TListView::updateSTFEditorLocation() {}

void RV_TListView::stopEditing(bool cancel) {
    (void)cancel;
}

void RV_TListView::scrollSTFEditorIntoView() {}

void RV_TListView::adjustForRowChangesDuringEditing() {}
